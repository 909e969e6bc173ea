// Image lists: each image in its own device-compatible bitmap, each mask in a 1-bit bitmap;
// drawing goes through MaskBlt so clipping and the context's mapping apply as to any blit.
#include "platform/window/ImageListHandles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace qv::win {

namespace {

// Keeps image lists as pairs of GDI bitmaps and draws single images from them. One table maps
// handles to list data, and each call that is given a handle looks its list up there first. Added
// bitmaps are read into 32-bit pixel arrays, and from these a new image bitmap, plus a 1-bit mask
// where the list has masks, is built for each place, so the caller's bitmaps are only read.
// Drawing selects the stored image or mask into a temporary memory context and blits it to the
// target. Nothing here locks the table, so calls must not overlap on different threads.
constexpr uint32_t kImageListDstCopy = 0x00AA0029;

// Plain handles without a destructor: copying an entry copies the handles, so just one copy may be
// passed to FreeImageListEntry.
struct TImageListEntry {
  gdi::HBITMAP Image;
  gdi::HBITMAP Mask;  // 0 for a list without masks
};

struct TImageListData {
  int32_t Cx = 0;
  int32_t Cy = 0;
  uint32_t Flags = 0;
  int32_t Grow = 4;
  // Places reserved so far, counted apart from the vector's own capacity; removing images does not
  // lower it.
  size_t Capacity = 0;
  gdi::COLORREF BkColor = CLR_NONE;
  std::vector<TImageListEntry> Images;

  bool HasMasks() const { return (Flags & ILC_MASK) != 0; }
};

struct TImageListTable {
  std::map<HIMAGELIST, std::unique_ptr<TImageListData>> Lists;
  // Starts at 1 because 0 is what ImageList_Create returns on failure.
  HIMAGELIST Next = 1;
};

TImageListTable& ImageListTable() {
  static TImageListTable table;
  return table;
}

// The table owns the result, which is valid until ImageList_Destroy erases the list.
TImageListData* FindImageList(HIMAGELIST list) {
  auto& lists = ImageListTable().Lists;
  auto it = lists.find(list);
  return it == lists.end() ? nullptr : it->second.get();
}

// Clears the handles after deleting them, so a second call on the same entry deletes nothing.
void FreeImageListEntry(TImageListEntry& entry) {
  if (entry.Image) gdi::DeleteObject(entry.Image);
  if (entry.Mask) gdi::DeleteObject(entry.Mask);
  entry = {};
}

// The bitmap's pixels as top-down 0x00RRGGBB values (a 1-bit bitmap reads as black and
// white); empty when the handle is no bitmap.
struct TImageListPixels {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

TImageListPixels ReadImageListPixels(gdi::HBITMAP bitmap) {
  TImageListPixels out;
  gdi::BITMAP info;
  // The type is checked before GetObject, which fills a different structure for other kinds of
  // object.
  if (!bitmap || gdi::GetObjectType(bitmap) != gdi::OBJ_BITMAP ||
      gdi::GetObject(bitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 ||
      info.bmHeight <= 0)
    return out;
  gdi::BITMAPINFO bi;
  bi.bmiHeader.biWidth = info.bmWidth;
  // The negative height asks for top-down rows, so that pixel (x, y) lies at y * Width + x.
  bi.bmiHeader.biHeight = -info.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = gdi::BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  if (gdi::GetDIBits(gdi::GetScreenDC(), bitmap, 0, static_cast<uint32_t>(info.bmHeight),
                     pixels.data(), &bi, gdi::DIB_RGB_COLORS) == 0)
    return out;
  // The fourth byte of a 32-bit BI_RGB pixel carries no colour; it is cleared because
  // MaskFromColor compares whole values.
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  out.Width = info.bmWidth;
  out.Height = info.bmHeight;
  out.Pixels = std::move(pixels);
  return out;
}

// A screen-compatible cx x cy bitmap with the source's area at (srcX, 0) copied to its
// top-left; what the source does not cover stays black.
gdi::HBITMAP MakeImageListImage(const TImageListPixels& src, int32_t srcX, int32_t cx,
                                int32_t cy) {
  std::vector<uint32_t> pixels(static_cast<size_t>(cx) * cy, 0);
  for (int32_t y = 0; y < std::min(cy, src.Height); ++y)
    for (int32_t x = 0; x < cx && srcX + x < src.Width; ++x)
      pixels[static_cast<size_t>(y) * cx + x] =
          src.Pixels[static_cast<size_t>(y) * src.Width + srcX + x];
  // The bitmap is made compatible with the screen context; a fresh memory context would give a
  // monochrome one.
  const gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(gdi::GetScreenDC(), cx, cy);
  if (!bitmap) return bitmap;
  gdi::BITMAPINFO bi;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = gdi::BI_RGB;
  gdi::SetDIBits(gdi::GetScreenDC(), bitmap, 0, static_cast<uint32_t>(cy), pixels.data(), &bi,
                 gdi::DIB_RGB_COLORS);
  return bitmap;
}

// A 1-bit cx x cy mask: 1 where transparent(x, y) holds; outside the source, opaque.
template <class Transparent>
gdi::HBITMAP MakeImageListMask(int32_t cx, int32_t cy, Transparent transparent) {
  // CreateBitmap expects word-aligned rows: a width of 16 gives 2 bytes, a width of 17 gives 4.
  const int32_t stride = ((cx + 15) / 16) * 2;  // rows aligned to 2 bytes
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * cy, 0);
  // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in the row's byte 1.
  for (int32_t y = 0; y < cy; ++y)
    for (int32_t x = 0; x < cx; ++x)
      if (transparent(x, y))
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return gdi::CreateBitmap(cx, cy, 1, 1, bits.data());
}

gdi::HBITMAP MaskFromPixels(const TImageListPixels& mask, int32_t srcX, int32_t cx,
                            int32_t cy) {
  return MakeImageListMask(cx, cy, [&](int32_t x, int32_t y) {
    // A mask that could not be read has no width or height, so this test holds for every pixel and
    // the result is wholly opaque. That is how a mask handle of 0 works.
    if (y >= mask.Height || srcX + x >= mask.Width) return false;
    return mask.Pixels[static_cast<size_t>(y) * mask.Width + srcX + x] != 0;
  });
}

// Swaps the red and blue bytes once, before the pixels are compared: 0x00102030 becomes
// 0x00302010. The colour's top byte is ignored.
gdi::HBITMAP MaskFromColor(const TImageListPixels& image, int32_t srcX, int32_t cx, int32_t cy,
                           gdi::COLORREF color) {
  // Pixels read as 0x00RRGGBB; the colour is 0x00BBGGRR.
  const uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
  return MakeImageListMask(cx, cy, [&](int32_t x, int32_t y) {
    // Places beyond the source stay opaque even when the mask colour is black, the colour the
    // image is filled with there.
    if (y >= image.Height || srcX + x >= image.Width) return false;
    return image.Pixels[static_cast<size_t>(y) * image.Width + srcX + x] == rgb;
  });
}

// Called before each push, so one step is enough. With 4 places and a Grow of 4 the fifth image
// raises Capacity to 8; a Grow of 0 still adds one place.
void ReserveImageListPlace(TImageListData& data) {
  if (data.Images.size() < data.Capacity) return;
  data.Capacity += static_cast<size_t>(std::max(1, data.Grow));
  data.Images.reserve(data.Capacity);
}

// Appends the images cut from the source; maskOf makes each one's mask from its x offset.
template <class MaskOf>
int32_t AppendImageListImages(TImageListData& data, const TImageListPixels& image,
                              MaskOf maskOf) {
  // Only whole images are cut: a width of 40 with Cx 16 gives 2 and drops the last 8 columns,
  // while a width of 10 gives 0, raised to 1.
  const int32_t count = std::max(1, image.Width / data.Cx);
  const int32_t first = static_cast<int32_t>(data.Images.size());
  for (int32_t i = 0; i < count; ++i) {
    TImageListEntry entry;
    entry.Image = MakeImageListImage(image, i * data.Cx, data.Cx, data.Cy);
    if (data.HasMasks()) entry.Mask = maskOf(i * data.Cx);
    // All or nothing: if one bitmap cannot be made, the images this call has already appended are
    // freed too, and the list has its earlier images again.
    if (!entry.Image || (data.HasMasks() && !entry.Mask)) {
      FreeImageListEntry(entry);
      while (static_cast<int32_t>(data.Images.size()) > first) {
        FreeImageListEntry(data.Images.back());
        data.Images.pop_back();
      }
      return -1;
    }
    ReserveImageListPlace(data);
    // The list's copy owns the bitmaps from here on; the local entry must not be freed.
    data.Images.push_back(entry);
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial,
                            int32_t grow) {
  // Negative counts are refused here because the cast to size_t below would turn them into huge
  // reservations.
  if (cx <= 0 || cy <= 0 || initial < 0 || grow < 0) return 0;
  auto data = std::make_unique<TImageListData>();
  data->Cx = cx;
  data->Cy = cy;
  // Only the ILC_MASK bit is ever looked at; the colour depth flags do not change how images are
  // stored.
  data->Flags = flags;
  data->Grow = grow;
  data->Capacity = static_cast<size_t>(initial);
  data->Images.reserve(data->Capacity);
  auto& table = ImageListTable();
  const HIMAGELIST handle = table.Next++;
  table.Lists.emplace(handle, std::move(data));
  return handle;
}

bool ImageList_Destroy(HIMAGELIST list) {
  auto& lists = ImageListTable().Lists;
  auto it = lists.find(list);
  if (it == lists.end()) return false;
  // Erasing the list would not delete the bitmaps, since the entries hold bare handles.
  for (auto& entry : it->second->Images) FreeImageListEntry(entry);
  lists.erase(it);
  return true;
}

int32_t ImageList_Add(HIMAGELIST list, gdi::HBITMAP image, gdi::HBITMAP mask) {
  TImageListData* data = FindImageList(list);
  if (!data) return -1;
  const TImageListPixels pixels = ReadImageListPixels(image);
  if (pixels.Pixels.empty()) return -1;
  // An unreadable mask is no failure, unlike an unreadable image: the new images are just opaque.
  const TImageListPixels maskPixels = ReadImageListPixels(mask);
  return AppendImageListImages(*data, pixels, [&](int32_t x) {
    return MaskFromPixels(maskPixels, x, data->Cx, data->Cy);
  });
}

int32_t ImageList_AddMasked(HIMAGELIST list, gdi::HBITMAP image, gdi::COLORREF maskColor) {
  TImageListData* data = FindImageList(list);
  if (!data) return -1;
  const TImageListPixels pixels = ReadImageListPixels(image);
  if (pixels.Pixels.empty()) return -1;
  // The callback runs only for a list with masks; without ILC_MASK the colour has no effect.
  return AppendImageListImages(*data, pixels, [&](int32_t x) {
    return MaskFromColor(pixels, x, data->Cx, data->Cy, maskColor);
  });
}

bool ImageList_Replace(HIMAGELIST list, int32_t index, gdi::HBITMAP image, gdi::HBITMAP mask) {
  TImageListData* data = FindImageList(list);
  if (!data || index < 0 || index >= static_cast<int32_t>(data->Images.size())) return false;
  const TImageListPixels pixels = ReadImageListPixels(image);
  if (pixels.Pixels.empty()) return false;
  TImageListEntry entry;
  entry.Image = MakeImageListImage(pixels, 0, data->Cx, data->Cy);
  if (data->HasMasks())
    entry.Mask = MaskFromPixels(ReadImageListPixels(mask), 0, data->Cx, data->Cy);
  // The new pair must be complete before the old one is freed, so a failure leaves the image at
  // index as it was.
  if (!entry.Image || (data->HasMasks() && !entry.Mask)) {
    FreeImageListEntry(entry);
    return false;
  }
  FreeImageListEntry(data->Images[static_cast<size_t>(index)]);
  data->Images[static_cast<size_t>(index)] = entry;
  return true;
}

bool ImageList_Remove(HIMAGELIST list, int32_t index) {
  TImageListData* data = FindImageList(list);
  if (!data) return false;
  // Tested before the range check, which would refuse -1.
  if (index == -1) {
    for (auto& entry : data->Images) FreeImageListEntry(entry);
    data->Images.clear();
    return true;
  }
  if (index < 0 || index >= static_cast<int32_t>(data->Images.size())) return false;
  FreeImageListEntry(data->Images[static_cast<size_t>(index)]);
  data->Images.erase(data->Images.begin() + index);
  return true;
}

int32_t ImageList_GetImageCount(HIMAGELIST list) {
  const TImageListData* data = FindImageList(list);
  return data ? static_cast<int32_t>(data->Images.size()) : -1;
}

bool ImageList_SetIconSize(HIMAGELIST list, int32_t cx, int32_t cy) {
  TImageListData* data = FindImageList(list);
  if (!data || cx <= 0 || cy <= 0) return false;
  // Stored bitmaps have the old size and drawing relies on Cx and Cy matching them, so they go
  // even if the size given is the same.
  for (auto& entry : data->Images) FreeImageListEntry(entry);
  data->Images.clear();
  data->Cx = cx;
  data->Cy = cy;
  return true;
}

bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy) {
  const TImageListData* data = FindImageList(list);
  if (!data) return false;
  if (cx) *cx = data->Cx;
  if (cy) *cy = data->Cy;
  return true;
}

gdi::COLORREF ImageList_SetBkColor(HIMAGELIST list, gdi::COLORREF color) {
  TImageListData* data = FindImageList(list);
  if (!data) return CLR_NONE;
  const gdi::COLORREF old = data->BkColor;
  data->BkColor = color;
  return old;
}

gdi::COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  const TImageListData* data = FindImageList(list);
  return data ? data->BkColor : CLR_NONE;
}

bool ImageList_DrawEx(HIMAGELIST list, int32_t index, gdi::HDC dc, int32_t x, int32_t y,
                      int32_t dx, int32_t dy, gdi::COLORREF background,
                      gdi::COLORREF foreground, uint32_t style) {
  (void)foreground;
  const TImageListData* data = FindImageList(list);
  if (!data || index < 0 || index >= static_cast<int32_t>(data->Images.size()) || !dc)
    return false;
  const TImageListEntry& entry = data->Images[static_cast<size_t>(index)];
  // A part can be smaller than the image but not larger: with Cx 16, a dx of 5 draws 5 columns, 40
  // draws 16, and 0 or less draws 16.
  const int32_t width = dx > 0 ? std::min(dx, data->Cx) : data->Cx;
  const int32_t height = dy > 0 ? std::min(dy, data->Cy) : data->Cy;
  const gdi::HDC source = gdi::CreateCompatibleDC(gdi::GetScreenDC());
  if (!source) return false;
  bool ok = false;
  if ((style & ILD_MASK) != 0) {
    // Black where opaque, white where transparent; a list without masks is opaque throughout.
    if (entry.Mask) {
      const gdi::HGDIOBJ old = gdi::SelectObject(source, entry.Mask);
      // A 1-bit source takes the target's text colour for 0 bits and its background colour for 1
      // bits, so both are set for the blit and put back afterwards.
      const gdi::COLORREF oldText = gdi::SetTextColor(dc, 0x000000);
      const gdi::COLORREF oldBk = gdi::SetBkColor(dc, 0xFFFFFF);
      ok = gdi::BitBlt(dc, x, y, width, height, source, 0, 0, gdi::SRCCOPY);
      gdi::SetTextColor(dc, oldText);
      gdi::SetBkColor(dc, oldBk);
      gdi::SelectObject(source, old);
    } else {
      ok = gdi::PatBlt(dc, x, y, width, height, gdi::BLACKNESS);
    }
    gdi::DeleteDC(source);
    return ok;
  }
  const gdi::HGDIOBJ old = gdi::SelectObject(source, entry.Image);
  gdi::COLORREF bk = background == CLR_DEFAULT ? data->BkColor : background;
  // ILD_TRANSPARENT wins over any background, whether passed in or set on the list.
  if ((style & ILD_TRANSPARENT) != 0) bk = CLR_NONE;
  if (!entry.Mask) {
    ok = gdi::BitBlt(dc, x, y, width, height, source, 0, 0, gdi::SRCCOPY);
  } else if (bk == CLR_NONE || bk == CLR_DEFAULT) {
    // Mask bits of 1 use the first operation, which keeps the target, and bits of 0 use the
    // second, which copies the image.
    ok = gdi::MaskBlt(dc, x, y, width, height, source, 0, 0, entry.Mask, 0, 0,
                      gdi::MAKEROP4(kImageListDstCopy, gdi::SRCCOPY));
  } else {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(bk & 0x00FFFFFF);
    const gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, brush);
    ok = gdi::MaskBlt(dc, x, y, width, height, source, 0, 0, entry.Mask, 0, 0,
                      gdi::MAKEROP4(gdi::PATCOPY, gdi::SRCCOPY));
    // The brush has to leave the context before it is deleted.
    gdi::SelectObject(dc, oldBrush);
    gdi::DeleteObject(brush);
  }
  // The bitmap belongs to the list and can be selected into only one context at a time, so it is
  // released before the context goes.
  gdi::SelectObject(source, old);
  gdi::DeleteDC(source);
  return ok;
}

bool ImageList_Draw(HIMAGELIST list, int32_t index, gdi::HDC dc, int32_t x, int32_t y,
                    uint32_t style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

int32_t ImageListsAlive() { return static_cast<int32_t>(ImageListTable().Lists.size()); }

}  // namespace qv::win
