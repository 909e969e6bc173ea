/*
 * Turns 24-bit pixels into palette bitmaps and offers a few whole-bitmap edits. For a reduced
 * palette, pixels feed an octree that merges its deepest branches to stay within a colour limit;
 * the averages of its leaves become the palette, and a cached lookup, with or without error
 * diffusion, maps each pixel to an entry. Small palettes can instead be picked by counting exact
 * colours, with the octree path as the fallback when a bitmap has too many. Bitmaps of at most 256
 * colours can also be stored without loss by building a BMP image in memory and loading it back.
 * Pixel values carry blue in the low byte throughout.
 */
#include "foundation/ColorReduce.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "foundation/Lighten.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {

QV_SERVICE_SLOT(IStatusProgress*, StatusProgress)

namespace {

// When true, StoreAsPaletteBitmap stores images of 3 to 16 colours with 8 bits per pixel instead
// of 4.
bool gPaletteBitmapNo4Bit = false;

void ReportProgress(int32_t position) {
  if (IStatusProgress* p = StatusProgress()) p->SetProgress(position);
}

// A 24-bit row holds blue, green, red, so the result reads 0x00RRGGBB: bytes 10 20 30 give
// 0x302010.
uint32_t PixelAt(const uint8_t* row, int32_t x) {
  const uint8_t* p = row + 3 * x;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// The bitmap itself when it is 24-bit, else a 24-bit copy in holder.
TBitmap& As24Bit(TBitmap& bitmap, std::unique_ptr<TBitmap>& holder) {
  // The returned reference may point into holder, so holder must outlive it. The caller's bitmap
  // keeps its own format.
  if (bitmap.PixelFormatValue() == pf24bit) return bitmap;
  holder = std::make_unique<TBitmap>();
  holder->Assign(&bitmap);
  holder->ApplyPixelFormat(pf24bit);
  return *holder;
}

// A new bottom-up DIB bitmap of 8 bits or fewer with the colour table.
std::unique_ptr<TBitmap> NewPaletteBitmap(int32_t width, int32_t height, int bits,
                                          const std::vector<gdi::RGBQUAD>& table) {
  auto info = std::make_unique<gdi::BITMAPINFO>();
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  info->bmiHeader.biClrUsed = static_cast<uint32_t>(table.size());
  std::copy(table.begin(), table.end(), info->bmiColors);
  void* data = nullptr;
  const gdi::HBITMAP handle =
      gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &data);
  if (!handle) AbortOperation();
  auto result = std::make_unique<TBitmap>();
  result->ApplyHandle(handle);
  return result;
}

// Appends the value with its low byte first, as BMP headers need: 54 becomes 36 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool PaletteBitmapNo4Bit() {
  return gPaletteBitmapNo4Bit;
}

void SetPaletteBitmapNo4Bit(bool value) {
  gPaletteBitmapNo4Bit = value;
}

// Sums the absolute differences of the three low bytes and ignores the top one, so the result lies
// in 0 to 765. 0x102030 against 0x122F30 gives 2 + 15 + 0 = 17.
int32_t ColorDistance(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int s = 0; s < 24; s += 8)
    d += std::abs(static_cast<int32_t>((a >> s) & 0xFF) - static_cast<int32_t>((b >> s) & 0xFF));
  return d;
}

// Exchanges bytes 0 and 2 and keeps the other two: 0x112233 becomes 0x332211. Applying it twice
// restores the value.
uint32_t SwapRedBlue(uint32_t color) {
  return (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}

// ---- Octree ----

TOctreeNode::TOctreeNode(int level, int32_t& leafCount, TOctreeNode** reducible) {
  // Level 8 lies below the last colour bit, so a node there is a leaf from the start. Other nodes
  // go to the front of their level's list, where ReduceTree finds them.
  if (level == 8) {
    IsLeaf = true;
    ++leafCount;
  } else {
    Next = reducible[level];
    reducible[level] = this;
  }
}

TOctreeNode::~TOctreeNode() {
  for (TOctreeNode* child : Children) delete child;
}

TColorQuantizer::TColorQuantizer(int32_t maxColors) : MaxColors(maxColors) {}

TColorQuantizer::~TColorQuantizer() {
  delete Root;
}

// Walks down from the given node, creating missing nodes, until it meets a leaf, and adds the
// colour there. After a reduction that leaf may sit above level 8, so similar colours then share
// it.
void TColorQuantizer::AddColor(TOctreeNode*& node, uint32_t color, int level) {
  TOctreeNode** slot = &node;
  for (;;) {
    if (!*slot) *slot = new TOctreeNode(level, LeafCount, Reducible);
    TOctreeNode* n = *slot;
    if (n->IsLeaf) {
      ++n->PixelCount;
      n->RedSum += static_cast<int32_t>((color >> 16) & 0xFF);
      n->GreenSum += static_cast<int32_t>((color >> 8) & 0xFF);
      n->BlueSum += static_cast<int32_t>(color & 0xFF);
      return;
    }
    // Each level uses one bit of each channel, highest first, with red weighing 4, green 2 and
    // blue 1. For 0xFF8000, level 0 gives 4 + 2 + 0 = child 6 and level 1 gives 4 + 0 + 0 = child
    // 4.
    const uint32_t m = 0x80u >> level;
    const int s = 7 - level;
    const uint32_t index = ((((color >> 16) & 0xFF) & m) >> s) * 4 +
                           ((((color >> 8) & 0xFF) & m) >> s) * 2 + (((color & 0xFF) & m) >> s);
    slot = &n->Children[index];
    ++level;
  }
}

bool TColorQuantizer::ReduceTree() {
  // Starting at the deepest level that still has an inner node guarantees that the node's children
  // are all leaves. Their sums are therefore complete, and no deleted child is still linked in a
  // Reducible list.
  int level = 7;
  while (level > 0 && !Reducible[level]) --level;
  TOctreeNode* node = Reducible[level];
  // Nothing is left to merge once the root itself is a leaf; this ends the loop in AddPixel.
  if (!node) return false;
  Reducible[level] = node->Next;
  node->Next = nullptr;
  int32_t children = 0;
  for (TOctreeNode*& child : node->Children) {
    if (!child) continue;
    node->PixelCount += child->PixelCount;
    node->RedSum += child->RedSum;
    node->GreenSum += child->GreenSum;
    node->BlueSum += child->BlueSum;
    delete child;
    child = nullptr;
    ++children;
  }
  node->IsLeaf = true;
  // The children stop being leaves and the node becomes one: merging 3 children lowers the count
  // by 2, merging a single child leaves it unchanged.
  LeafCount += 1 - children;
  return true;
}

void TColorQuantizer::AddPixel(uint32_t color) {
  AddColor(Root, color, 0);
  // A node with one child frees no leaf: reduce until the count is within bounds.
  while (LeafCount > MaxColors && ReduceTree()) {
  }
}

void TColorQuantizer::AddBitmap(TBitmap& bitmap) {
  std::unique_ptr<TBitmap> holder;
  TBitmap& b = As24Bit(bitmap, holder);
  const int32_t width = b.WidthValue();
  // The order of pixels affects the palette, because ReduceTree runs between pixels and merges the
  // most recently created node of the deepest level first.
  for (int32_t y = b.HeightValue() - 1; y >= 0; --y) {
    const uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) AddPixel(PixelAt(row, x));
  }
}

std::vector<gdi::RGBQUAD> TColorQuantizer::GetPalette(size_t maxEntries) const {
  std::vector<gdi::RGBQUAD> out;
  std::vector<const TOctreeNode*> stack;
  if (Root) stack.push_back(Root);
  while (!stack.empty() && out.size() < maxEntries) {
    const TOctreeNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf) {
      gdi::RGBQUAD q;
      if (n->PixelCount > 0) {
        // The entry is the mean of the pixels merged into the leaf, rounded down: reds 10 and 13
        // give 23 / 2 = 11.
        q.rgbBlue = static_cast<uint8_t>(n->BlueSum / n->PixelCount);
        q.rgbGreen = static_cast<uint8_t>(n->GreenSum / n->PixelCount);
        q.rgbRed = static_cast<uint8_t>(n->RedSum / n->PixelCount);
      }
      out.push_back(q);
      continue;
    }
    // Pushed in reverse so that child 0 is popped first; entries come out in child order, the
    // darker octants before the brighter ones.
    for (int i = 7; i >= 0; --i)
      if (n->Children[i]) stack.push_back(n->Children[i]);
  }
  return out;
}

// ---- Lookup and ditherer ----

TColorLookup::TColorLookup(std::vector<gdi::RGBQUAD> palette)
    : palette_(std::move(palette)), cells_(32768, -1) {
  // The cells form a 32 x 32 x 32 grid over the top five bits of each channel; -1 marks a cell
  // without an answer yet. Each palette entry claims its own cell, and the first one wins when
  // several fall into the same cell.
  for (size_t i = 0; i < palette_.size(); ++i) {
    const gdi::RGBQUAD& q = palette_[i];
    const int cell = (q.rgbBlue >> 3) * 1024 + (q.rgbGreen >> 3) * 32 + (q.rgbRed >> 3);
    if (cells_[cell] < 0) cells_[cell] = static_cast<int16_t>(i);
  }
}

// Channels must be within 0 to 255, since they form the cell number: r 255, g 128, b 8 gives 1024
// + 512 + 31 = 1567. The answer is per cell, so colours that differ only in their low three bits
// share the entry found for the first of them.
int32_t TColorLookup::NearestIndex(int32_t r, int32_t g, int32_t b, gdi::RGBQUAD& out) {
  const int cell = (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3);
  int32_t index = cells_[cell];
  if (index < 0) {
    // Larger than any possible distance (765), so the first entry is always taken; on a tie the
    // lower index stays.
    int32_t best = 0x30000;
    index = 0;
    for (size_t i = 0; i < palette_.size(); ++i) {
      const gdi::RGBQUAD& q = palette_[i];
      const int32_t d = std::abs(r - q.rgbRed) + std::abs(g - q.rgbGreen) + std::abs(b - q.rgbBlue);
      if (d < best) {
        best = d;
        index = static_cast<int32_t>(i);
      }
    }
    cells_[cell] = static_cast<int16_t>(index);
  }
  // With an empty palette the index is 0 and out keeps its previous value.
  if (!palette_.empty()) out = palette_[static_cast<size_t>(index)];
  return index;
}

TDitherer::TDitherer(int32_t width, TColorLookup& lookup, bool plain)
    : lookup_(lookup), width_(width), plain_(plain) {
  // Three rows of pending error for each of three channels. The four extra cells, two at each end,
  // let the spreading reach two pixels past either edge without bounds checks.
  if (!plain_) errors_.assign(static_cast<size_t>(9) * (width_ + 4), 0);
}

// Handles the pixel at X and then moves X on, so call it once per pixel, in the order X dictates,
// and call NextRow after each row.
int32_t TDitherer::Dither(int32_t r, int32_t g, int32_t b, gdi::RGBQUAD& out) {
  if (plain_) {
    const int32_t index = lookup_.NearestIndex(r, g, b, out);
    X += Direction;
    return index;
  }
  // Position and direction are kept from before X moves, because the errors are spread around the
  // current pixel.
  const int32_t p = X + 2;
  const int32_t d = Direction;
  int32_t v[3] = {r, g, b};
  // Stored errors are in 1/32 units, and adding 16 rounds positive ones: 80 gives 96 / 32 = 3. The
  // clamp keeps the channels within the range NearestIndex needs.
  for (int c = 0; c < 3; ++c)
    v[c] = std::clamp(v[c] + (Row(c, first_)[p] + 16) / 32, 0, 255);
  const int32_t index = lookup_.NearestIndex(v[0], v[1], v[2], out);
  X += Direction;
  const int32_t chosen[3] = {out.rgbRed, out.rgbGreen, out.rgbBlue};
  const int next = (first_ + 1) % 3;
  const int after = (first_ + 2) % 3;
  for (int c = 0; c < 3; ++c) {
    // The ten weights below add up to 32, so the whole error is passed on. An error of 64 puts 320
    // on the next pixel, which raises it by 10. Offsets use d, so the pattern is mirrored on rows
    // that run leftwards.
    const int32_t e = v[c] - chosen[c];
    int32_t* cur = Row(c, first_);
    int32_t* nx = Row(c, next);
    int32_t* af = Row(c, after);
    cur[p + d] += 5 * e;
    cur[p + 2 * d] += 3 * e;
    nx[p - 2 * d] += 2 * e;
    nx[p - d] += 4 * e;
    nx[p] += 5 * e;
    nx[p + d] += 4 * e;
    nx[p + 2 * d] += 2 * e;
    af[p - d] += 2 * e;
    af[p] += 3 * e;
    af[p + d] += 2 * e;
  }
  return index;
}

void TDitherer::NextRow() {
  if (!plain_) {
    // The finished row is cleared because the rotation reuses it as the row two below the new
    // current one; old errors would otherwise be counted again.
    for (int c = 0; c < 3; ++c) std::fill_n(Row(c, first_), width_ + 4, 0);
    first_ = (first_ + 1) % 3;
  }
  // Rows alternate in direction, each starting at the side where the last one ended.
  if (Direction > 0) {
    X = width_ - 1;
    Direction = -1;
  } else {
    X = 0;
    Direction = 1;
  }
}

// ---- Reduction ----

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, int32_t n) {
  // The palette has 2^(n+1) entries: n = 0 gives 2, n = 3 gives 16, n = 7 gives 256.
  n = std::clamp(n, 0, 7);
  std::unique_ptr<TBitmap> holder;
  TBitmap& source = As24Bit(bitmap, holder);
  const size_t count = size_t{1} << (n + 1);
  std::vector<gdi::RGBQUAD> palette;
  if (n > 0) {
    TColorQuantizer quantizer(static_cast<int32_t>(count));
    quantizer.AddBitmap(source);
    palette = quantizer.GetPalette(count);
  } else {
    palette = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
  }
  // The octree may yield fewer colours than asked for; the table is filled up to its full size.
  palette.resize(count);
  const int32_t width = source.WidthValue();
  const int32_t height = source.HeightValue();
  TColorLookup lookup(palette);
  // Error diffusion is used from n = 5 (64 colours) upwards; smaller palettes take the plain
  // nearest entry.
  TDitherer ditherer(width, lookup, n < 5);
  std::unique_ptr<TBitmap> result = NewPaletteBitmap(width, height, 8, palette);
  gdi::RGBQUAD chosen;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = source.ScanLine(y);
    uint8_t* dst = result->ScanLine(y);
    for (int32_t i = 0; i < width; ++i) {
      // X is read before Dither moves it, and i only counts the pixels, since every second row
      // runs from right to left.
      const int32_t x = ditherer.X;
      const uint8_t* p = src + 3 * x;
      dst[x] = static_cast<uint8_t>(ditherer.Dither(p[2], p[1], p[0], chosen));
    }
    ReportProgress(y + 1);
    ditherer.NextRow();
  }
  return result;
}

std::unique_ptr<TBitmap> MakeCompactBitmap(TBitmap& bitmap, int32_t n) {
  n = std::clamp(n, 0, 7);
  // Converts the caller's bitmap itself, unlike ReduceBitmapColors, which works on a copy.
  bitmap.ApplyPixelFormat(pf24bit);
  if (n >= 4) return ReduceBitmapColors(bitmap, n);
  struct TCounted {
    uint32_t Color;
    int32_t Count;
    int32_t FirstSeen;
  };
  const int32_t width = bitmap.WidthValue();
  const int32_t height = bitmap.HeightValue();
  std::vector<std::vector<TCounted>> lists(256);
  int32_t seen = 0;
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int32_t x = width - 1; x >= 0; --x) {
      const uint32_t c = PixelAt(row, x);
      // Colours are split by their blue byte into 256 lists, each kept sorted by value so that the
      // binary search works.
      std::vector<TCounted>& list = lists[c & 0xFF];
      auto it = std::lower_bound(list.begin(), list.end(), c,
                                 [](const TCounted& e, uint32_t v) { return e.Color < v; });
      if (it != list.end() && it->Color == c) {
        ++it->Count;
        continue;
      }
      list.insert(it, {c, 1, seen++});
      // More than 256 colours sharing one blue value ends the exact count, and the octree takes
      // over.
      if (list.size() > 256) return ReduceBitmapColors(bitmap, n);
    }
    ReportProgress(height - y);
  }
  std::vector<TCounted> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  // Most frequent first; equal counts keep the order in which the colours were first met.
  std::sort(all.begin(), all.end(), [](const TCounted& a, const TCounted& b) {
    return a.Count != b.Count ? a.Count > b.Count : a.FirstSeen < b.FirstSeen;
  });
  const size_t count = size_t{1} << (n + 1);
  std::vector<gdi::RGBQUAD> palette(count);
  std::vector<uint32_t> values(count, 0);
  // Two-colour output is black and white whatever the counts say; otherwise the most frequent
  // colours are used, and entries left over stay black.
  if (n == 0) {
    values[1] = 0xFFFFFF;
  } else {
    for (size_t i = 0; i < count && i < all.size(); ++i) values[i] = all[i].Color;
  }
  for (size_t i = 0; i < count; ++i)
    palette[i] = {static_cast<uint8_t>(values[i]), static_cast<uint8_t>(values[i] >> 8),
                  static_cast<uint8_t>(values[i] >> 16), 0};
  std::unique_ptr<TBitmap> result = NewPaletteBitmap(width, height, 8, palette);
  // Remembers the entry chosen for each distinct colour, so the palette is searched once per
  // colour and not once per pixel.
  std::unordered_map<uint32_t, uint8_t> nearest;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = result->ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = PixelAt(src, x);
      auto it = nearest.find(c);
      if (it == nearest.end()) {
        int32_t best = INT32_MAX;
        size_t index = 0;
        // Runs from the last entry down with a strict comparison, so on a tie the highest index
        // wins.
        for (size_t i = count; i-- > 0;) {
          const int32_t d = ColorDistance(c, values[i]);
          if (d < best) {
            best = d;
            index = i;
          }
        }
        it = nearest.emplace(c, static_cast<uint8_t>(index)).first;
      }
      dst[x] = it->second;
    }
    // Continues from the counting pass, which reported 1 to height, so the whole job spans about
    // twice the height.
    ReportProgress(height + y);
  }
  return result;
}

// Appends the colours not yet in the list, in the order met, and keeps the existing entries. The
// sorted copy serves only to find duplicates quickly.
void CollectBitmapColors(TBitmap& bitmap, std::vector<uint32_t>& colors) {
  std::unique_ptr<TBitmap> holder;
  TBitmap& b = As24Bit(bitmap, holder);
  std::vector<uint32_t> sorted(colors.begin(), colors.end());
  std::sort(sorted.begin(), sorted.end());
  auto add = [&](uint32_t c) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), c);
    if (it != sorted.end() && *it == c) return;
    sorted.insert(it, c);
    colors.push_back(c);
  };
  const int32_t width = b.WidthValue();
  for (int32_t y = b.HeightValue() - 1; y >= 0; --y) {
    const uint8_t* row = b.ScanLine(y);
    for (int32_t x = width - 1; x >= 0; --x) add(PixelAt(row, x));
    // Tested once per row, so the list can end well above 256 and is then incomplete; a caller can
    // only conclude that there are too many colours.
    if (colors.size() > 256) break;
  }
  // StoreAsPaletteBitmap writes transparent pixels as white, so white must have an entry.
  if (bitmap.TransparentValue()) add(0xFFFFFF);
}

void StoreAsPaletteBitmap(TBitmap& bitmap) {
  bitmap.ApplyPixelFormat(pf24bit);
  std::vector<uint32_t> colors;
  CollectBitmapColors(bitmap, colors);
  // With too many colours the bitmap simply stays in 24-bit form.
  if (colors.size() > 256) return;
  if (PaletteBitmapNo4Bit() && colors.size() >= 3 && colors.size() <= 16) {
    // Padding with unused values up to 17 colours pushes the choice of bits below from 4 to 8.
    for (uint32_t v = 0; colors.size() < 17; ++v)
      if (std::find(colors.begin(), colors.end(), v) == colors.end()) colors.push_back(v);
  }
  // The order matters twice: indexOf searches the list by bisection, and the colour table is
  // written in the same order, so a position is also a palette index.
  std::sort(colors.begin(), colors.end());
  const int bits = colors.size() <= 2 ? 1 : colors.size() <= 16 ? 4 : 8;
  const int32_t width = bitmap.WidthValue();
  const int32_t height = bitmap.HeightValue();
  int32_t rowSize = bits == 1 ? width / 8 + (width % 8 ? 1 : 0)
                    : bits == 4 ? width / 2 + (width % 2)
                                : width;
  // BMP rows are padded to a multiple of four bytes: 10 pixels at 4 bits take 5 bytes, stored as
  // 8.
  rowSize = (rowSize + 3) / 4 * 4;
  // Four bytes for each of 2^bits entries: 8, 64 or 1024 bytes.
  const uint32_t tableSize = 4u << bits;
  const uint32_t imageSize = static_cast<uint32_t>(height) * static_cast<uint32_t>(rowSize);
  std::vector<uint8_t> bmp;
  bmp.reserve(54 + tableSize + imageSize);
  bmp.push_back('B');
  bmp.push_back('M');
  // The two headers take 14 + 40 = 54 bytes. A 10 x 10 image at 4 bits comes to 54 + 64 + 80 =
  // 198.
  Put32(bmp, 54 + tableSize + imageSize);
  Put32(bmp, 0);
  Put32(bmp, 54 + tableSize);
  Put32(bmp, 40);
  Put32(bmp, static_cast<uint32_t>(width));
  Put32(bmp, static_cast<uint32_t>(height));
  bmp.push_back(1);
  bmp.push_back(0);
  bmp.push_back(static_cast<uint8_t>(bits));
  bmp.push_back(0);
  Put32(bmp, 0);
  Put32(bmp, imageSize);
  // Resolution and colour counts stay zero. A zero count of used colours means a full table of
  // 2^bits entries, which is why the table below is filled up with zeros.
  for (int i = 0; i < 4; ++i) Put32(bmp, 0);
  for (uint32_t i = 0; i < (1u << bits); ++i)
    Put32(bmp, i < colors.size() ? colors[i] & 0xFFFFFF : 0);
  const bool transparent = bitmap.TransparentValue();
  // Swapped to match the byte order of PixelAt, as the two are compared directly.
  const uint32_t transparentColor = SwapRedBlue(bitmap.TransparentColorValue() & 0xFFFFFF);
  const auto indexOf = [&](uint32_t c) {
    if (transparent && c == transparentColor) c = 0xFFFFFF;
    return static_cast<uint8_t>(std::lower_bound(colors.begin(), colors.end(), c) - colors.begin());
  };
  std::vector<uint8_t> row(static_cast<size_t>(rowSize));
  // A positive height in the header means that the bottom row comes first.
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* src = bitmap.ScanLine(y);
    // The 1-bit and 4-bit cases combine pixels with OR, so the previous row's bits must be
    // cleared.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t index = indexOf(PixelAt(src, x));
      if (bits == 1) {
        // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, bit 5. With 4 bits,
        // even columns take the upper half of the byte.
        row[x / 8] |= static_cast<uint8_t>((index & 1) << (7 - x % 8));
      } else if (bits == 4) {
        row[x / 2] |= static_cast<uint8_t>(x % 2 ? index & 0x0F : index << 4);
      } else {
        row[x] = index;
      }
    }
    bmp.insert(bmp.end(), row.begin(), row.end());
  }
  TResourceStream stream(bmp.data(), static_cast<int32_t>(bmp.size()));
  // Only an exact TBitmap reads the BMP data itself; a derived class receives the result through
  // Assign from a plain one.
  if (&bitmap.ClassType() == &TBitmap::StaticClass()) {
    bitmap.LoadFromStream(stream);
  } else {
    TBitmap plain;
    plain.LoadFromStream(stream);
    bitmap.Assign(&plain);
  }
}

// Turns the image a quarter counter-clockwise: pixel (x, y) moves to column y, row width - 1 - x,
// so the top right corner becomes the top left. The caller's bitmap object is replaced, and raw
// pointers to the old one become invalid.
void RotateBitmap90(std::unique_ptr<TBitmap>& bitmap) {
  auto turned = std::make_unique<TBitmap>();
  turned->Assign(bitmap.get());
  const int32_t width = bitmap->WidthValue();
  const int32_t height = bitmap->HeightValue();
  turned->ApplySize(height, width);
  const TPixelFormat format = bitmap->PixelFormatValue();
  if (format == pf8bit || format == pf24bit) {
    const int bytes = format == pf8bit ? 1 : 3;
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* src = bitmap->ScanLine(y);
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* dst = turned->ScanLine(width - 1 - x) + static_cast<size_t>(y) * bytes;
        std::memcpy(dst, src + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
      }
    }
  }
  bitmap = std::move(turned);
}

// LightenChannel takes no step argument, so the step is set process-wide for the duration of the
// loop and the earlier value is put back afterwards. The bitmap stays 24-bit.
void LightenBitmap(TBitmap& bitmap, int32_t step) {
  const int32_t previous = LightenStep();
  SetLightenStep(step);
  bitmap.ApplyPixelFormat(pf24bit);
  // Covers the pixel bytes only, leaving out any padding at the end of the row; the three channels
  // are treated alike.
  const size_t rowBytes = static_cast<size_t>(bitmap.WidthValue()) * 3;
  for (int32_t y = 0; y < bitmap.HeightValue(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (size_t i = 0; i < rowBytes; ++i) row[i] = LightenChannel(row[i]);
  }
  SetLightenStep(previous);
}

}  // namespace qv
