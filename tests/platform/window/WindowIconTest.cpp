// Icons made from pictures and the icons of windows: what WM_SETICON keeps, what the backend
// is given to publish, and how made icons are drawn.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// A 2 x 2 picture: opaque red, half-transparent green, transparent, opaque blue.
const uint32_t kIconPixels[] = {0xFFFF0000, 0x8000FF00, 0x00000000, 0xFF0000FF};

TEST_F(WindowTest, IconsAreMadeFromPixelsAndBitmapsWithinTheirLimits) {
  const HICON icon = CreateIconFromPixels(2, 2, kIconPixels);
  ASSERT_NE(icon, 0u);
  TIconImage image;
  ASSERT_TRUE(GetIconImage(icon, 0, image));
  EXPECT_EQ(image.Width, 2);
  EXPECT_EQ(image.Height, 2);
  EXPECT_EQ(image.Pixels, std::vector<uint32_t>(std::begin(kIconPixels), std::end(kIconPixels)));
  // Outside the sizes, or without pixels: no icon.
  const std::vector<uint32_t> big(size_t(257) * 257, 0xFF000000);
  EXPECT_EQ(CreateIconFromPixels(257, 257, big.data()), 0u);
  EXPECT_EQ(CreateIconFromPixels(0, 2, kIconPixels), 0u);
  EXPECT_EQ(CreateIconFromPixels(2, 2, nullptr), 0u);

  // A 32-bit DIB with alpha keeps it; the mask is not needed.
  gdi::BITMAPINFO info;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const gdi::HBITMAP dib = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(dib);
  std::copy(std::begin(kIconPixels), std::end(kIconPixels), static_cast<uint32_t*>(bits));
  ICONINFO ii;
  ii.hbmColor = dib;
  const HICON fromDib = CreateIconIndirect(ii);
  ASSERT_NE(fromDib, 0u);
  ASSERT_TRUE(GetIconImage(fromDib, 0, image));
  EXPECT_EQ(image.Pixels, std::vector<uint32_t>(std::begin(kIconPixels), std::end(kIconPixels)));

  // Without alpha the mask's set bits are transparent, the rest opaque.
  std::fill_n(static_cast<uint32_t*>(bits), 4, 0x00123456);
  const uint16_t maskRows[2] = {0x0040, 0x0000};  // row 0: the right pixel set (2-byte rows)
  const gdi::HBITMAP mask = gdi::CreateBitmap(2, 2, 1, 1, maskRows);
  ii.hbmMask = mask;
  const HICON masked = CreateIconIndirect(ii);
  ASSERT_NE(masked, 0u);
  ASSERT_TRUE(GetIconImage(masked, 0, image));
  EXPECT_EQ(image.Pixels, (std::vector<uint32_t>{0xFF123456, 0, 0xFF123456, 0xFF123456}));
  // A mask of another size, or no colour bitmap: refused.
  const gdi::HBITMAP otherMask = gdi::CreateBitmap(3, 2, 1, 1, maskRows);
  ii.hbmMask = otherMask;
  EXPECT_EQ(CreateIconIndirect(ii), 0u);
  ii.hbmColor = gdi::HBITMAP();
  EXPECT_EQ(CreateIconIndirect(ii), 0u);

  for (const HICON h : {icon, fromDib, masked}) EXPECT_TRUE(DestroyIcon(h));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(GetIconImage(icon, 0, image));
  EXPECT_TRUE(image.Empty());
  EXPECT_FALSE(DestroyIcon(static_cast<HICON>(IDI_APPLICATION)));
  gdi::DeleteObject(dib);
  gdi::DeleteObject(mask);
  gdi::DeleteObject(otherMask);
}

TEST_F(WindowTest, WmSetIconKeepsTheIconsAndTheBackendGetsTheirPictures) {
  Register("IconHost");
  const HWND top = Create("IconHost");
  const HWND child = Create("IconHost", WS_CHILD | WS_VISIBLE, top, {0, 0, 10, 10});
  const HICON icon = CreateIconFromPixels(2, 2, kIconPixels);
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(SendMessageA(top, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(Backend().Icons.count(top.Value), 0u);

  // The big icon alone: WM_GETICON's small-or-big asks fall back to it.
  EXPECT_EQ(SendMessageA(top, WM_SETICON, ICON_BIG, icon), 0);
  EXPECT_EQ(SendMessageA(top, WM_GETICON, ICON_BIG, 0), LRESULT(icon));
  EXPECT_EQ(SendMessageA(top, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(SendMessageA(top, WM_GETICON, ICON_SMALL2, 0), LRESULT(icon));
  ASSERT_EQ(Backend().Icons.count(top.Value), 1u);
  EXPECT_TRUE(Backend().Icons[top.Value].Small.Empty());
  EXPECT_EQ(Backend().Icons[top.Value].Big.Pixels,
            std::vector<uint32_t>(std::begin(kIconPixels), std::end(kIconPixels)));

  // A system icon as the small one: drawn at 16 x 16, its corners transparent, its inside
  // opaque. The answer is the icon replaced.
  const HICON app = LoadIconA(0, MakeIntResourceA(IDI_APPLICATION));
  EXPECT_EQ(SendMessageA(top, WM_SETICON, ICON_SMALL, app), 0);
  EXPECT_EQ(SendMessageA(top, WM_SETICON, ICON_SMALL, app), LRESULT(app));
  const TIconImage& small = Backend().Icons[top.Value].Small;
  ASSERT_EQ(small.Width, 16);
  ASSERT_EQ(small.Pixels.size(), 256u);
  EXPECT_EQ(small.Pixels[0], 0u);
  EXPECT_EQ(small.Pixels[8 * 16 + 8] >> 24, 0xFFu);

  // The picture was taken: destroying the icon leaves what the backend publishes.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(Backend().Icons[top.Value].Big.Width, 2);

  // A child's icons are its own business; clearing both icons clears the published ones, and
  // a destroyed window's go.
  SendMessageA(child, WM_SETICON, ICON_BIG, app);
  EXPECT_EQ(SendMessageA(child, WM_GETICON, ICON_BIG, 0), LRESULT(app));
  EXPECT_EQ(Backend().Icons.count(child.Value), 0u);
  SendMessageA(top, WM_SETICON, ICON_BIG, 0);
  SendMessageA(top, WM_SETICON, ICON_SMALL, 0);
  EXPECT_EQ(Backend().Icons.count(top.Value), 0u);
  SendMessageA(top, WM_SETICON, ICON_SMALL, app);
  EXPECT_EQ(Backend().Icons.count(top.Value), 1u);
  DestroyWindow(top);
  EXPECT_EQ(Backend().Icons.count(top.Value), 0u);
}

TEST_F(WindowTest, AMadeIconIsDrawnBlendedAndScaled) {
  gdi::BITMAPINFO info;
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const gdi::HBITMAP dib = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(dib);
  auto* px = static_cast<uint32_t*>(bits);
  std::fill_n(px, 16, 0x00FFFFFF);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, dib);
  const HICON icon = CreateIconFromPixels(2, 2, kIconPixels);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 4, 4));
  // Each source pixel covers 2 x 2: red, green at half over white, white (transparent), blue.
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[5] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[2] & 0xFFFFFF, 0x7FFF7Fu);
  EXPECT_EQ(px[8] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[15] & 0xFFFFFF, 0x0000FFu);
  EXPECT_FALSE(DrawIconEx(dc, 0, 0, 0x7FFFFFFF, 4, 4));
  DestroyIcon(icon);
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(dib);
}

}  // namespace
}  // namespace qv::win::test
