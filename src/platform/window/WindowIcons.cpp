// Icons the program makes from pictures (CreateIconFromPixels, CreateIconIndirect), kept for
// the process with their pictures, and the icons of windows (WM_SETICON, WM_GETICON) that the
// backends publish. Drawing them is DrawIcon.cpp's.
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {

namespace {

// Made icons' handles count up from here, above every system icon's id and apart from the
// made cursors' range.
constexpr HICON kFirstMadeIcon = 0x40000000;

struct TMadeIcons {
  std::mutex Lock;
  std::map<HICON, TIconImage> Images;
  HICON Next = kFirstMadeIcon;
};

TMadeIcons& MadeIcons() {
  static TMadeIcons icons;
  return icons;
}

bool IconSizeValid(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxCreatedIconSize && height <= kMaxCreatedIconSize;
}

HICON AddMadeIcon(TIconImage image) {
  TMadeIcons& made = MadeIcons();
  std::lock_guard<std::mutex> lock(made.Lock);
  // The next free handle; after the last one the count starts again at the first.
  const auto after = [](HICON h) { return h == UINT32_MAX ? kFirstMadeIcon : h + 1; };
  while (made.Images.count(made.Next)) made.Next = after(made.Next);
  const HICON icon = made.Next;
  made.Next = after(icon);
  made.Images.emplace(icon, std::move(image));
  return icon;
}

// A bitmap's pixels as 32-bit values, rows top-down; false when it cannot be read or its size
// is not the one expected (0: any size of icons).
bool ReadIconBitmap(gdi::HBITMAP bitmap, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels) {
  gdi::BITMAP bm;
  if (gdi::GetObject(bitmap, sizeof(bm), &bm) == 0) return false;
  if (width == 0 && height == 0) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  if (!IconSizeValid(width, height) || bm.bmWidth != width || bm.bmHeight != height) return false;
  gdi::BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = gdi::BI_RGB;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const int rows = gdi::GetDIBits(dc, bitmap, 0, static_cast<uint32_t>(height), pixels.data(), &info, gdi::DIB_RGB_COLORS);
  gdi::DeleteDC(dc);
  return rows == height;
}

}  // namespace

namespace detail {

bool MadeIconImage(HICON icon, TIconImage& image) {
  TMadeIcons& made = MadeIcons();
  std::lock_guard<std::mutex> lock(made.Lock);
  const auto it = made.Images.find(icon);
  if (it == made.Images.end()) return false;
  image = it->second;
  return true;
}

bool IconMessage(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_GETICON) {
    result = static_cast<LRESULT>(wp == ICON_BIG ? w->BigIcon : w->SmallIcon);
    if (wp == ICON_SMALL2 && w->SmallIcon == 0) result = static_cast<LRESULT>(w->BigIcon);
    return true;
  }
  if (msg != WM_SETICON) return false;
  if (wp != ICON_SMALL && wp != ICON_BIG) {
    result = 0;
    return true;
  }
  HICON& slot = wp == ICON_BIG ? w->BigIcon : w->SmallIcon;
  const HICON icon = static_cast<HICON>(static_cast<uintptr_t>(lp));
  result = static_cast<LRESULT>(slot);
  if (slot == icon) return true;
  slot = icon;
  if (!w->Parent) WindowBackend().WindowIconsChanged(w->Handle.Value);
  return true;
}

}  // namespace detail

HICON CreateIconFromPixels(int32_t width, int32_t height, const uint32_t* argb) {
  if (!argb || !IconSizeValid(width, height)) return 0;
  TIconImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.assign(argb, argb + static_cast<size_t>(width) * height);
  return AddMadeIcon(std::move(image));
}

HICON CreateIconIndirect(const ICONINFO& info) {
  if (!info.hbmColor) return 0;
  TIconImage image;
  if (!ReadIconBitmap(info.hbmColor, image.Width, image.Height, image.Pixels)) return 0;
  bool alpha = false;
  for (uint32_t p : image.Pixels) alpha = alpha || (p >> 24) != 0;
  if (!alpha) {
    std::vector<uint32_t> mask;
    int32_t w = image.Width, h = image.Height;
    if (info.hbmMask && !ReadIconBitmap(info.hbmMask, w, h, mask)) return 0;
    for (size_t i = 0; i < image.Pixels.size(); ++i) {
      const bool transparent = !mask.empty() && (mask[i] & 0xFFFFFF) != 0;
      image.Pixels[i] = transparent ? 0 : (image.Pixels[i] | 0xFF000000);
    }
  }
  return AddMadeIcon(std::move(image));
}

bool DestroyIcon(HICON icon) {
  TMadeIcons& made = MadeIcons();
  std::lock_guard<std::mutex> lock(made.Lock);
  return made.Images.erase(icon) != 0;
}

bool GetWindowIconImage(HWND wnd, bool big, TIconImage& image) {
  image = TIconImage();
  const detail::TWindowPtr w = detail::Find(wnd);
  if (!w) return false;
  const HICON icon = big ? w->BigIcon : w->SmallIcon;
  return icon != 0 && GetIconImage(icon, big ? kIconSize : kSmallIconSize, image);
}

}  // namespace qv::win
