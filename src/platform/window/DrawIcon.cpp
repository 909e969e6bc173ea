// The system icons, drawn by us at 32 x 32 and 16 x 16 (Draw.h). Each picture is computed
// pixel by pixel from its shape (disc, triangle, window) with a glyph pattern on top, so both
// sizes come from one description.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"

namespace qv::win {
namespace {

using detail::TPattern;

constexpr const char* kQuestionRows[] = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#.."};
// TPattern holds a pointer and a height, so the row count is written by hand and must follow the
// array: 8 here, 7 and 6 below.
constexpr TPattern kQuestion{kQuestionRows, 8};
constexpr const char* kInfoRows[] = {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"};
constexpr TPattern kInfo{kInfoRows, 7};
constexpr const char* kBangRows[] = {"##", "##", "##", "##", "..", "##"};
constexpr TPattern kBang{kBangRows, 6};

constexpr gdi::COLORREF kBlack = gdi::RGB(0, 0, 0);
constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);
constexpr gdi::COLORREF kRed = gdi::RGB(224, 0, 0);
constexpr gdi::COLORREF kDarkRed = gdi::RGB(128, 0, 0);
constexpr gdi::COLORREF kYellow = gdi::RGB(255, 224, 0);
constexpr gdi::COLORREF kBlue = gdi::RGB(0, 64, 192);
constexpr gdi::COLORREF kNavy = gdi::RGB(0, 0, 128);
constexpr gdi::COLORREF kGrey = gdi::RGB(128, 128, 128);

// A disc filling the icon less a one-pixel margin, with a one-pixel outline.
void Disc(gdi::HDC dc, int32_t x0, int32_t y0, int32_t size, gdi::COLORREF fill, gdi::COLORREF outline) {
  const double radius = size / 2.0 - 1;
  const double c = size / 2.0;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // Distances are taken at pixel centres, hence the 0.5. For an even size the middle lies
      // where four pixels meet, so the disc comes out symmetric.
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      // At size 16 the radius is 7, so distances from 6 up to 7 get the outline. Pixels outside
      // are not touched, which GetIconImage depends on to find the shape.
      if (d < radius) gdi::SetPixelV(dc, x0 + x, y0 + y, d >= radius - 1 ? outline : fill);
    }
}

// The cross of the error icon: two diagonal bars across the middle half of the disc.
void Cross(gdi::HDC dc, int32_t x0, int32_t y0, int32_t size) {
  const double c = size / 2.0;
  const double reach = size * 0.22;
  const double half = size / 16.0 + 0.25;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const double dx = x + 0.5 - c;
      const double dy = y + 0.5 - c;
      if (std::abs(dx) > reach + half || std::abs(dy) > reach + half) continue;
      // Both terms are whole numbers for an even size. At 16, half is 1.25 and the limit 1.875, so
      // a bar takes the values -1, 0 and 1: three pixels in a row.
      if (std::abs(dx - dy) <= half * 1.5 || std::abs(dx + dy) <= half * 1.5)
        gdi::SetPixelV(dc, x0 + x, y0 + y, kWhite);
    }
}

// The warning triangle, apex up, with a black outline.
void Triangle(gdi::HDC dc, int32_t x0, int32_t y0, int32_t size) {
  const double top = size / 16.0;
  const double bottom = size - size / 16.0;
  const double c = size / 2.0;
  const double slope = (c - 0.5) / (bottom - top);
  auto inside = [&](double x, double y, double inset) {
    // The apex moves down by twice the inset because the sloping sides, moved in by 1, meet about
    // 1.9 lower: at size 16 the slope is 7.5 / 14, or 0.536.
    return y >= top + inset * 2 && y <= bottom - inset && std::abs(x - c) <= (y - top) * slope - inset;
  };
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      if (!inside(px, py, 0)) continue;
      gdi::SetPixelV(dc, x0 + x, y0 + y, inside(px, py, 1) ? kYellow : kBlack);
    }
}

void Application(gdi::HDC dc, int32_t x0, int32_t y0, int32_t size) {
  const int32_t unit = size / 16;
  const TRect frame{x0 + unit, y0 + 2 * unit, x0 + size - unit, y0 + size - 2 * unit};
  detail::FillSolid(dc, frame, kBlack);
  const TRect inside{frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 1};
  detail::FillSolid(dc, inside, kWhite);
  detail::FillSolid(dc, {inside.Left, inside.Top, inside.Right, inside.Top + 2 * unit}, kNavy);
  // The halves are whole-number divisions: with unit 1 the box is 2 x 2 in the strip's corner,
  // with unit 2 it is 3 x 2 and one pixel in from the edge.
  detail::FillSolid(dc, {inside.Right - 2 * unit, inside.Top + unit / 2, inside.Right - unit / 2,
                         inside.Top + 2 * unit - unit / 2},
                    kGrey);
}

bool DrawSystemIcon(gdi::HDC dc, int32_t x, int32_t y, uintptr_t id, int32_t size) {
  const int32_t scale = size / kSmallIconSize;
  const TRect box{x, y, x + size, y + size};
  switch (id) {
    case IDI_HAND:
      Disc(dc, x, y, size, kRed, kDarkRed);
      Cross(dc, x, y, size);
      return true;
    case IDI_EXCLAMATION:
      Triangle(dc, x, y, size);
      // Taking 3 * scale off the top of the box moves the mark's centre down by half that, into
      // the wider part of the triangle.
      detail::DrawPatternCentred(dc, kBang, {box.Left, box.Top + 3 * scale, box.Right, box.Bottom}, scale, kBlack);
      return true;
    case IDI_ASTERISK:
      Disc(dc, x, y, size, kBlue, kNavy);
      detail::DrawPatternCentred(dc, kInfo, box, scale, kWhite);
      return true;
    case IDI_QUESTION:
      Disc(dc, x, y, size, kWhite, kGrey);
      detail::DrawPatternCentred(dc, kQuestion, box, scale, kBlue);
      return true;
    case IDI_APPLICATION:
      Application(dc, x, y, size);
      return true;
    default: return false;
  }
}

// The test is on the range alone; DrawSystemIcon still answers false for a number it has no case
// for.
bool IsSystemIcon(uintptr_t id) { return id >= IDI_APPLICATION && id <= IDI_ASTERISK; }

// A made icon's picture blended onto the context, scaled to width x height (nearest pixel).
void DrawIconImage(gdi::HDC dc, int32_t x, int32_t y, const TIconImage& image, int32_t width, int32_t height) {
  if (image.Empty() || width <= 0 || height <= 0) return;
  // Very large requests are cut to four times the largest made icon, width and height separately,
  // which bounds the pixel loop.
  width = std::min(width, 4 * kMaxCreatedIconSize);
  height = std::min(height, 4 * kMaxCreatedIconSize);
  for (int32_t dy = 0; dy < height; ++dy) {
    // The product is 64-bit so that it cannot overflow before the division, and dy < height keeps
    // the row inside the picture: 16 rows drawn at 32 take row 15 for dy 31.
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(dy) * image.Height / height);
    for (int32_t dx = 0; dx < width; ++dx) {
      const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(dx) * image.Width / width);
      const uint32_t p = image.Pixels[static_cast<size_t>(sy) * image.Width + sx];
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (a < 255) {
        const gdi::COLORREF under = gdi::GetPixel(dc, x + dx, y + dy);
        if (under == gdi::CLR_INVALID) continue;
        // Adding 127 rounds to the nearest: 255 at alpha 128 over 0 gives (32640 + 127) / 255 =
        // 128. A COLORREF has red in its low byte, the picture in bits 16 to 23, so the shifts
        // differ.
        r = (r * a + (under & 0xFF) * (255 - a) + 127) / 255;
        g = (g * a + ((under >> 8) & 0xFF) * (255 - a) + 127) / 255;
        b = (b * a + ((under >> 16) & 0xFF) * (255 - a) + 127) / 255;
      }
      gdi::SetPixelV(dc, x + dx, y + dy, gdi::RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
    }
  }
}

// A system icon drawn at side x side on a background colour, as 0x00RRGGBB rows top-down.
bool SystemIconPixels(uintptr_t id, int32_t side, gdi::COLORREF background, std::vector<uint32_t>& out) {
  gdi::BITMAPINFO info;
  info.bmiHeader.biWidth = side;
  // A negative height asks for a top-down bitmap, so the rows can be copied out in order.
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const gdi::HBITMAP dib = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
  if (!dib || !bits) return false;
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, dib);
  detail::FillSolid(dc, {0, 0, side, side}, background);
  DrawSystemIcon(dc, 0, 0, id, side);
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Rows of 32-bit pixels have no padding, so the picture is one run of side * side values. It is
  // copied before the bitmap that owns the memory is deleted.
  out.assign(pixels, pixels + static_cast<size_t>(side) * side);
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(dib);
  return true;
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, const char* name) {
  // The name is used as a number and never read as text. A system icon's handle is that same
  // number, so nothing is allocated and DrawIconEx knows it again by the same range test.
  const auto id = reinterpret_cast<uintptr_t>(name);
  return instance == 0 && IsSystemIcon(id) ? static_cast<HICON>(id) : 0;
}

HICON LoadIconW(HINSTANCE instance, const char16_t* name) {
  return LoadIconA(instance, reinterpret_cast<const char*>(name));
}

bool DrawIcon(gdi::HDC dc, int32_t x, int32_t y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0);
}

bool DrawIconEx(gdi::HDC dc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy) {
  if (gdi::GetObjectType(dc) == 0) return false;
  if (!IsSystemIcon(icon)) {
    TIconImage image;
    if (!detail::MadeIconImage(icon, image)) return false;
    DrawIconImage(dc, x, y, image, cx > 0 ? cx : image.Width, cy > 0 ? cy : image.Height);
    return true;
  }
  // System icons come in two sizes and are not stretched: 24 x 24 draws the large one, and so does
  // a zero width or height.
  const bool small = cx > 0 && cy > 0 && cx <= kSmallIconSize && cy <= kSmallIconSize;
  return DrawSystemIcon(dc, x, y, icon, small ? kSmallIconSize : kIconSize);
}

bool GetIconImage(HICON icon, int32_t size, TIconImage& image) {
  image = TIconImage();
  if (!IsSystemIcon(icon)) return detail::MadeIconImage(icon, image);
  const int32_t side = size <= kSmallIconSize ? kSmallIconSize : kIconSize;
  // Drawn on black and on white: what differs between the two is outside the shape.
  std::vector<uint32_t> onBlack, onWhite;
  for (const gdi::COLORREF background : {kBlack, kWhite}) {
    std::vector<uint32_t>& out = background == kBlack ? onBlack : onWhite;
    if (!SystemIconPixels(icon, side, background, out)) return false;
  }
  image.Width = side;
  image.Height = side;
  image.Pixels.resize(onBlack.size());
  // A pixel the shape covers has the same colour on both backgrounds and becomes opaque. One left
  // alone reads black in the first and white in the second, and becomes 0, fully transparent.
  for (size_t i = 0; i < onBlack.size(); ++i)
    image.Pixels[i] = onBlack[i] == onWhite[i] ? (0xFF000000 | (onBlack[i] & 0xFFFFFF)) : 0;
  return true;
}

}  // namespace qv::win
