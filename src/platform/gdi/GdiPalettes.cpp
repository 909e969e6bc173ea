// Logical palettes. The screen is a true-colour device, so realising a palette maps nothing;
// palettes serve as colour tables and for PALETTEINDEX colours.
#include <algorithm>
#include <climits>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {
namespace detail {
namespace {

PALETTEENTRY Entry(uint8_t r, uint8_t g, uint8_t b) {
  PALETTEENTRY e;
  e.peRed = r;
  e.peGreen = g;
  e.peBlue = b;
  return e;
}

}  // namespace

// The order matters to HalftoneEntries, which puts the first ten entries at the start of its table
// and the other ten at the end.
std::vector<PALETTEENTRY> DefaultPaletteEntries() {
  static const uint8_t kStatic[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::vector<PALETTEENTRY> entries;
  for (const auto& c : kStatic) entries.push_back(Entry(c[0], c[1], c[2]));
  return entries;
}

// Builds exactly 256 entries: 10 fixed, 6 * 6 * 6 = 216 of a colour cube, 20 greys and the last 10
// fixed ones. That is also the largest count CreatePalette accepts.
std::vector<PALETTEENTRY> HalftoneEntries() {
  const std::vector<PALETTEENTRY> fixed = DefaultPaletteEntries();
  std::vector<PALETTEENTRY> entries(fixed.begin(), fixed.begin() + 10);
  // Red runs fastest, so a cube colour sits at 10 + 36 * b + 6 * g + r. For r = 1, g = 2, b = 3
  // that is index 131, holding (51, 102, 153). Steps of 51 make level 5 exactly 255.
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        entries.push_back(Entry(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                static_cast<uint8_t>(b * 51)));
  // Dividing by 21 keeps the ramp off pure black and white, which the fixed entries already hold:
  // k = 1 gives 12 and k = 20 gives 242.
  for (int k = 1; k <= 20; ++k) {
    const uint8_t v = static_cast<uint8_t>(k * 255 / 21);
    entries.push_back(Entry(v, v, v));
  }
  entries.insert(entries.end(), fixed.begin() + 10, fixed.end());
  return entries;
}

// Turns a COLORREF, red in the low byte, into 0xRRGGBB. A high byte of 1 marks a palette index in
// the low 16 bits, looked up in the palette selected in dc at the time of the call; an index past
// its end gives black. With another high byte, that byte is dropped and the rest is read as plain
// RGB.
uint32_t ResolveColor(const Dc& dc, COLORREF color) {
  if ((color >> 24) == 0x01) {
    const Palette* p = FindPalette(dc.State.Palette.Value);
    const uint32_t index = color & 0xFFFF;
    if (p && index < p->Entries.size()) {
      const PALETTEENTRY& e = p->Entries[index];
      return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) |
             e.peBlue;
    }
    return 0;
  }
  return ColorRefToRgb(color & 0x00FFFFFF);
}

}  // namespace detail

using namespace detail;

// palPalEntry must be followed by palNumEntries entries in the caller's memory, as they are copied
// in one run. The new palette keeps its own copy.
HPALETTE CreatePalette(const LOGPALETTE* log) {
  if (!log || log->palNumEntries == 0 || log->palNumEntries > 256) return HPALETTE();
  auto p = std::make_unique<Palette>();
  p->Entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
  return HPALETTE(AddObject(std::move(p)));
}

// A null dc is accepted, since the entries do not depend on the device; a non-null handle must
// name a live context.
HPALETTE CreateHalftonePalette(HDC dc) {
  if (dc && !FindDc(dc.Value)) return HPALETTE();
  auto p = std::make_unique<Palette>();
  p->Entries = HalftoneEntries();
  return HPALETTE(AddObject(std::move(p)));
}

uint32_t GetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count, PALETTEENTRY* out) {
  const Palette* p = FindPalette(palette.Value);
  if (!p) return 0;
  const uint32_t size = static_cast<uint32_t>(p->Entries.size());
  // Without a buffer the answer is the size of the whole palette, whatever start and count say.
  if (!out) return size;
  if (start >= size) return 0;
  // Subtracting from size avoids the overflow that start + count could have. With 256 entries,
  // start 250 and count 10, n is 6.
  const uint32_t n = std::min(count, size - start);
  std::copy_n(p->Entries.begin() + start, n, out);
  return n;
}

uint32_t SetPaletteEntries(HPALETTE palette, uint32_t start, uint32_t count,
                           const PALETTEENTRY* entries) {
  Palette* p = FindPalette(palette.Value);
  // Stock palettes are shared by all their users, so they are never changed.
  if (!p || p->Stock || !entries) return 0;
  const uint32_t size = static_cast<uint32_t>(p->Entries.size());
  if (start >= size) return 0;
  const uint32_t n = std::min(count, size - start);
  std::copy_n(entries, n, p->Entries.begin() + start);
  return n;
}

// The smallest sum of squared channel differences wins. The strict comparison keeps the lowest
// index on a tie, so duplicate entries resolve to the first one. The high byte of color is
// ignored.
uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  const Palette* p = FindPalette(palette.Value);
  if (!p) return CLR_INVALID;
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  uint32_t best = 0;
  int bestDistance = INT_MAX;
  for (uint32_t i = 0; i < p->Entries.size(); ++i) {
    const PALETTEENTRY& e = p->Entries[i];
    const int d = (e.peRed - r) * (e.peRed - r) + (e.peGreen - g) * (e.peGreen - g) +
                  (e.peBlue - b) * (e.peBlue - b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint32_t GetSystemPaletteEntries(HDC, uint32_t, uint32_t, PALETTEENTRY*) {
  return 0;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
  if (IsRecording(dc.Value)) RecordSelect(dc.Value, palette);
  Dc* d = FindDc(dc.Value);
  Palette* p = FindPalette(palette.Value);
  if (!d || !p) return HPALETTE();
  const HPALETTE old = d->State.Palette;
  // The new palette is counted before the old one is released, so selecting the same palette again
  // never takes its count down to zero in between.
  ++p->Uses;
  if (Object* o = FindObject(old.Value)) --o->Uses;
  d->State.Palette = palette;
  return old;
}

// Record 52 is EMR_REALIZEPALETTE, which has no fields. The result 0 is the number of entries
// remapped, while CLR_INVALID reports a bad context.
uint32_t RealizePalette(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 52, {});
  return FindDc(dc.Value) ? 0 : CLR_INVALID;
}

// Nothing is reset, because realising keeps no state here; the result only tells whether the
// object is of a kind that can be unrealised.
bool UnrealizeObject(HGDIOBJ object) {
  const uint32_t type = GetObjectType(object);
  return type == OBJ_BRUSH || type == OBJ_PAL;
}

}  // namespace qv::gdi
