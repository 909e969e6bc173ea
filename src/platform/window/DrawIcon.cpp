// The system icons, drawn by us at 32 x 32 and 16 x 16 (Draw.h). Each picture is computed
// pixel by pixel from its shape (disc, triangle, window) with a glyph pattern on top, so both
// sizes come from one description.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"

namespace qv::win {
namespace {

using detail::TPattern;

constexpr const char* kQuestionRows[] = {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#.."};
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
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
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

bool IsSystemIcon(uintptr_t id) { return id >= IDI_APPLICATION && id <= IDI_ASTERISK; }

}  // namespace

HICON LoadIconA(HINSTANCE instance, const char* name) {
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
  if (gdi::GetObjectType(dc) == 0 || !IsSystemIcon(icon)) return false;
  const bool small = cx > 0 && cy > 0 && cx <= kSmallIconSize && cy <= kSmallIconSize;
  return DrawSystemIcon(dc, x, y, icon, small ? kSmallIconSize : kIconSize);
}

}  // namespace qv::win
