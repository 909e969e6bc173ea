// DrawEdge and DrawFrameControl (Draw.h), and the small shapes they share with the icons and
// the window frame (DrawInternal.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/window/Draw.h"
#include "platform/window/DrawInternal.h"

namespace qv::win {

namespace detail {

// Draws three-dimensional edges and the pictures of standard controls out of filled strips, small
// glyphs stored as rows of text, and single pixels for round or checkered faces. DrawFrameControl
// checks its arguments and hands over to one drawer per control type. The drawers take raised and
// sunken frames from DrawEdge, which lays up to two rings through Ring, and put glyphs on top with
// DrawPatternCentred. Nothing is remembered between calls, and the caller's rectangle changes only
// when an adjust flag asks for it.
void FillSolid(gdi::HDC dc, const TRect& rect, gdi::COLORREF color) {
  // An empty or inverted rectangle leaves before a brush is made, so there is nothing to delete on
  // this path.
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
  gdi::FillRect(dc, &rect, brush);
  gdi::DeleteObject(brush);
}

// Unlike FillSolid, this borrows the system's shared brush for the colour index, so it must not be
// deleted here.
void FillSysColor(gdi::HDC dc, const TRect& rect, int index) {
  if (rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  gdi::FillRect(dc, &rect, gdi::GetSysColorBrush(index));
}

// The longest row counts as the width, so rows of unequal length are allowed; the shorter ones are
// blank at their right end.
int32_t TPattern::Width() const {
  int32_t width = 0;
  for (int32_t i = 0; i < Height; ++i) width = std::max(width, static_cast<int32_t>(std::strlen(Rows[i])));
  return width;
}

// Each unbroken run of '#' becomes one filled rectangle, and other characters leave the background
// as it is. The row "##.###." at scale 2 gives two runs, from x to x + 4 and from x + 6 to x + 12.
// Setting col to end steps past the run just drawn.
void DrawPattern(gdi::HDC dc, const TPattern& pattern, int32_t x, int32_t y, int32_t scale,
                 gdi::COLORREF color) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
  for (int32_t row = 0; row < pattern.Height; ++row) {
    const char* line = pattern.Rows[row];
    for (int32_t col = 0; line[col];) {
      if (line[col] != '#') {
        ++col;
        continue;
      }
      int32_t end = col;
      while (line[end] == '#') ++end;
      const TRect run{x + col * scale, y + row * scale, x + end * scale, y + (row + 1) * scale};
      gdi::FillRect(dc, &run, brush);
      col = end;
    }
  }
  gdi::DeleteObject(brush);
}

// An odd remainder goes to the right and bottom: a glyph 7 wide in a rectangle 16 wide has 4
// pixels on its left and 5 on its right. Nothing is clipped here, so a glyph larger than the
// rectangle sticks out of it.
void DrawPatternCentred(gdi::HDC dc, const TPattern& pattern, const TRect& rect, int32_t scale,
                        gdi::COLORREF color) {
  const int32_t w = pattern.Width() * scale;
  const int32_t h = pattern.Height * scale;
  DrawPattern(dc, pattern, rect.Left + (rect.Width() - w) / 2, rect.Top + (rect.Height() - h) / 2,
              scale, color);
}

}  // namespace detail

namespace {

using detail::DrawPattern;
using detail::DrawPatternCentred;
using detail::FillSysColor;
using detail::TPattern;

gdi::COLORREF Sys(int index) { return gdi::GetSysColor(index); }

// One one-pixel ring of an edge on the flagged sides; the rectangle shrinks past it.
void Ring(gdi::HDC dc, TRect& r, UINT sides, int topLeft, int bottomRight) {
  // A rectangle used up by the outer ring gets no inner one: 2 x 2 shrinks to 0 x 0 after the
  // first ring with all four sides.
  if (r.Width() <= 0 || r.Height() <= 0) return;
  if (sides & BF_LEFT) FillSysColor(dc, {r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
  if (sides & BF_TOP) FillSysColor(dc, {r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
  // Right and bottom come after left and top so that they take the shared corners.
  if (sides & BF_RIGHT) FillSysColor(dc, {r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
  if (sides & BF_BOTTOM) FillSysColor(dc, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
  // The sides move in only after all four strips are drawn, since each strip is measured from the
  // full rectangle: (0, 0, 10, 10) becomes (1, 1, 9, 9).
  if (sides & BF_LEFT) ++r.Left;
  if (sides & BF_TOP) ++r.Top;
  if (sides & BF_RIGHT) --r.Right;
  if (sides & BF_BOTTOM) --r.Bottom;
}

// The classic check mark, 7 x 7.
constexpr const char* kCheckRows[] = {"......#", ".....##", "#...###", "##.###.",
                                      "#####..", ".###...", "..#...."};
// The number must match the count of rows, because Width and DrawPattern rely on it to know where
// the array ends.
constexpr TPattern kCheck{kCheckRows, 7};
constexpr const char* kBulletRows[] = {".##.", "####", "####", ".##."};
constexpr TPattern kBullet{kBulletRows, 4};
constexpr const char* kMenuArrowRows[] = {"#...", "##..", "###.", "####", "###.", "##..", "#..."};
constexpr TPattern kMenuArrow{kMenuArrowRows, 7};

constexpr const char* kCloseRows[] = {"##....##", ".##..##.", "..####..", "...##...",
                                      "..####..", ".##..##.", "##....##"};
// The blank rows count towards the height, so centring the glyph leaves its bar low on the button.
constexpr const char* kMinRows[] = {"........", "........", "........", "........",
                                    "........", ".######.", ".######."};
constexpr const char* kMaxRows[] = {"#########", "#########", "#.......#", "#.......#",
                                    "#.......#", "#.......#", "#.......#", "#########"};
constexpr const char* kRestoreRows[] = {"..######", "..######", "..#....#", "######.#", "######.#",
                                        "#....###", "#....#..", "#....#..", "######.."};
constexpr const char* kHelpRows[] = {"..####..", ".##..##.", ".....##.", "....##..",
                                     "...##...", "...##...", "........", "...##..."};
// Indexed by the DFCS_CAPTION* values, so the order must stay close, minimise, maximise, restore,
// help (0 to 4).
constexpr TPattern kCaptionGlyphs[] = {{kCloseRows, 7}, {kMinRows, 7}, {kMaxRows, 8},
                                       {kRestoreRows, 9}, {kHelpRows, 8}};

// A glyph in the button text colour, or embossed (highlight one pixel down-right under the
// shadow) when inactive.
void DrawGlyph(gdi::HDC dc, const TPattern& glyph, const TRect& area, int32_t scale, bool inactive) {
  if (inactive) {
    DrawPatternCentred(dc, glyph, {area.Left + 1, area.Top + 1, area.Right + 1, area.Bottom + 1}, scale,
                       Sys(gdi::COLOR_BTNHIGHLIGHT));
    // Drawn second, the shadow copy covers the overlap and leaves the highlight showing along the
    // lower right of each stroke.
    DrawPatternCentred(dc, glyph, area, scale, Sys(gdi::COLOR_BTNSHADOW));
  } else {
    DrawPatternCentred(dc, glyph, area, scale, Sys(gdi::COLOR_BTNTEXT));
  }
}

// The square of the rectangle's shorter side, centred.
TRect CentredSquare(const TRect& r) {
  // A rectangle 20 x 13 gives a square of 13, 3 pixels in from the left; a negative width or
  // height gives an empty square.
  const int32_t side = std::max(0, std::min(r.Width(), r.Height()));
  const int32_t left = r.Left + (r.Width() - side) / 2;
  const int32_t top = r.Top + (r.Height() - side) / 2;
  return {left, top, left + side, top + side};
}

// The face of a checked push button: face and highlight pixels alternating.
void FillCheckered(gdi::HDC dc, const TRect& r) {
  const gdi::COLORREF face = Sys(gdi::COLOR_BTNFACE);
  const gdi::COLORREF light = Sys(gdi::COLOR_BTNHIGHLIGHT);
  // The parity comes from the context's coordinates and not from the button's corner, so the
  // colour of a given pixel doesn't depend on where the rectangle starts.
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) gdi::SetPixelV(dc, x, y, ((x + y) & 1) ? face : light);
}

// The push flag is tested first and wins over the radio flag; with neither set the picture is a
// check box, whose own flag value is 0.
bool DrawButton(gdi::HDC dc, TRect* rect, UINT state) {
  const bool inactive = (state & DFCS_INACTIVE) != 0;
  const bool pushed = (state & DFCS_PUSHED) != 0;
  if (state & DFCS_BUTTONPUSH) {
    TRect r = *rect;
    // BF_ADJUST leaves r inside the two-pixel edge, so the checkered face doesn't overwrite it.
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    if (state & DFCS_CHECKED) FillCheckered(dc, r);
    if (state & DFCS_ADJUSTRECT) *rect = r;
    return true;
  }
  const TRect box = CentredSquare(*rect);
  if (box.Width() <= 0) return true;
  // The three-state flag counts only together with the checked flag; by itself it gives the same
  // empty box as a plain check box.
  const bool grayed = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED) && !(state & DFCS_BUTTONRADIO);
  const int face = (inactive || pushed || grayed) ? gdi::COLOR_BTNFACE : gdi::COLOR_WINDOW;
  const gdi::COLORREF mark = Sys((inactive || grayed) ? gdi::COLOR_BTNSHADOW : gdi::COLOR_WINDOWTEXT);
  if (state & DFCS_BUTTONRADIO) {
    // Rings by the distance of each pixel's centre from the circle's centre: the outer ring
    // shadow above the falling diagonal and highlight below, the next one dark shadow and
    // light, then the face and, when checked, a dot.
    const double radius = box.Width() / 2.0;
    // For a box 13 wide the radius is 6.5: the outer ring takes distances from 5.5 up to 6.5, the
    // next one from 4.5 up to 5.5, and the dot those below about 2.17. The leftmost pixel of the
    // middle row has dx = -6 and dy = 0, so it falls in the outer ring on the shadow side.
    const double cx = box.Left + radius;
    const double cy = box.Top + radius;
    const double dot = box.Width() / 6.0;
    for (int32_t y = box.Top; y < box.Bottom; ++y)
      for (int32_t x = box.Left; x < box.Right; ++x) {
        const double dx = x + 0.5 - cx;
        const double dy = y + 0.5 - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Pixels outside the circle aren't touched, so whatever was painted behind the corners
        // stays visible.
        if (d >= radius) continue;
        const bool upper = dx + dy < 0;
        int index;
        if (d >= radius - 1) {
          index = upper ? gdi::COLOR_BTNSHADOW : gdi::COLOR_BTNHIGHLIGHT;
        } else if (d >= radius - 2) {
          index = upper ? gdi::COLOR_3DDKSHADOW : gdi::COLOR_3DLIGHT;
        } else {
          index = face;
        }
        gdi::COLORREF color = Sys(index);
        if ((state & DFCS_CHECKED) && d < dot) color = mark;
        gdi::SetPixelV(dc, x, y, color);
      }
    return true;
  }
  TRect inner = box;
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // The face is filled apart from the edge because BF_MIDDLE would use the button face, while a
  // normal box needs the window colour.
  FillSysColor(dc, inner, face);
  if (state & DFCS_CHECKED) {
    // The edge takes 4 pixels of the width: a box of 13 leaves 9 and scale 1, a box of 26 leaves
    // 22 and scale 2, a mark of 14 x 14.
    const int32_t scale = std::max(1, inner.Width() / 9);
    DrawPatternCentred(dc, kCheck, inner, scale, mark);
  }
  return true;
}

// A scroll-bar arrow: a triangle of rows widening by two pixels, (side - 4) / 3 rows high.
bool DrawScrollArrow(gdi::HDC dc, const TRect* rect, UINT state) {
  TRect r = *rect;
  const bool pushed = (state & DFCS_PUSHED) != 0;
  if (pushed) {
    const gdi::HBRUSH shadow = gdi::GetSysColorBrush(gdi::COLOR_BTNSHADOW);
    gdi::FrameRect(dc, &r, shadow);
    FillSysColor(dc, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, gdi::COLOR_BTNFACE);
  } else {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  const UINT kind = state & 0xF;
  const int32_t side = std::min(rect->Width(), rect->Height());
  // A side of 16 gives 4 rows, 1, 3, 5 and 7 pixels wide; small buttons still get one row.
  const int32_t rows = std::max(1, (side - 4) / 3);
  const int32_t shift = pushed ? 1 : 0;
  const bool vertical = kind == DFCS_SCROLLUP || kind == DFCS_SCROLLDOWN;
  const int32_t cx = rect->Left + rect->Width() / 2 + shift;
  const int32_t cy = rect->Top + rect->Height() / 2 + shift;
  auto draw = [&](int32_t dx, int32_t dy, gdi::COLORREF color) {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
    for (int32_t i = 0; i < rows; ++i) {
      // Row i counts from the apex.
      const bool towardsStart = kind == DFCS_SCROLLUP || kind == DFCS_SCROLLLEFT;
      // The apex row is i = 0, and arrows pointing down or right place it last. For a down arrow
      // on a 16 x 16 button at the origin, cx is 8 and start is 6: the apex is the pixel at x 8, y
      // 9, and the widest row covers x 5 to 11 at y 6.
      const int32_t along = towardsStart ? i : rows - 1 - i;
      const int32_t start = (vertical ? cy : cx) - rows / 2;
      TRect bar = vertical ? TRect{cx - i, start + along, cx + i + 1, start + along + 1}
                           : TRect{start + along, cy - i, start + along + 1, cy + i + 1};
      bar.Left += dx;
      bar.Right += dx;
      bar.Top += dy;
      bar.Bottom += dy;
      gdi::FillRect(dc, &bar, brush);
    }
    gdi::DeleteObject(brush);
  };
  if (state & DFCS_INACTIVE) {
    // The offset highlight goes first so that the shadow arrow covers all but its lower right rim.
    draw(1, 1, Sys(gdi::COLOR_BTNHIGHLIGHT));
    draw(0, 0, Sys(gdi::COLOR_BTNSHADOW));
  } else {
    draw(0, 0, Sys(gdi::COLOR_BTNTEXT));
  }
  return true;
}

bool DrawCaptionButton(gdi::HDC dc, const TRect* rect, UINT state) {
  const UINT kind = state & 0xF;
  // The value indexes kCaptionGlyphs below, so anything past its last entry is refused before
  // drawing starts.
  if (kind > DFCS_CAPTIONHELP) return false;
  TRect r = *rect;
  const bool pushed = (state & DFCS_PUSHED) != 0;
  DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  const TPattern& glyph = kCaptionGlyphs[kind];
  // The added 3 columns and 1 row keep some face around the glyph. With r 28 x 24 the close glyph,
  // 8 x 7, allows 28 / 11 = 2 across and 24 / 8 = 3 down, so the scale is 2.
  const int32_t scale = std::max(1, std::min(r.Width() / (glyph.Width() + 3), r.Height() / (glyph.Height + 1)));
  if (pushed) {
    // All four sides move together, which shifts the glyph one pixel down and right without
    // changing its size.
    ++r.Left, ++r.Top, ++r.Right, ++r.Bottom;
  }
  const int saved = gdi::SaveDC(dc);
  // The scale is at least 1, so a glyph can be larger than a tiny button; the clip keeps it off
  // the two-pixel edge, and RestoreDC gives the caller its own clip region back.
  gdi::IntersectClipRect(dc, rect->Left + 2, rect->Top + 2, rect->Right - 2, rect->Bottom - 2);
  DrawGlyph(dc, glyph, r, scale, (state & DFCS_INACTIVE) != 0);
  gdi::RestoreDC(dc, saved);
  return true;
}

bool DrawMenuGlyph(gdi::HDC dc, const TRect* rect, UINT state) {
  const UINT kind = state & 0xF;
  const TPattern* glyph = kind == DFCS_MENUCHECK ? &kCheck : kind == DFCS_MENUBULLET ? &kBullet
                          : kind == DFCS_MENUARROW ? &kMenuArrow : nullptr;
  // An unknown kind returns before the white fill, so the context is left unchanged.
  if (!glyph) return false;
  detail::FillSolid(dc, *rect, gdi::RGB(255, 255, 255));
  // A shorter side of 13 up to 25 gives scale 1, and 26 gives scale 2.
  const int32_t scale = std::max(1, std::min(rect->Width(), rect->Height()) / 13);
  DrawPatternCentred(dc, *glyph, *rect, scale, gdi::RGB(0, 0, 0));
  return true;
}

}  // namespace

bool DrawEdge(gdi::HDC dc, TRect* rect, UINT edge, UINT flags) {
  if (!rect || gdi::GetObjectType(dc) == 0) return false;
  TRect r = *rect;
  const UINT sides = flags & BF_RECT;
  // If both outer bits are set the raised one wins, and the inner pair below works the same way;
  // with neither bit set that ring is left out and the next one starts at the same border.
  if (edge & BDR_RAISEDOUTER) {
    Ring(dc, r, sides, gdi::COLOR_3DLIGHT, gdi::COLOR_3DDKSHADOW);
  } else if (edge & BDR_SUNKENOUTER) {
    Ring(dc, r, sides, gdi::COLOR_BTNSHADOW, gdi::COLOR_BTNHIGHLIGHT);
  }
  if (edge & BDR_RAISEDINNER) {
    Ring(dc, r, sides, gdi::COLOR_BTNHIGHLIGHT, gdi::COLOR_BTNSHADOW);
  } else if (edge & BDR_SUNKENINNER) {
    Ring(dc, r, sides, gdi::COLOR_3DDKSHADOW, gdi::COLOR_3DLIGHT);
  }
  // By now r has shrunk past the rings on the drawn sides; on a side that wasn't asked for, the
  // face reaches the rectangle's border.
  if (flags & BF_MIDDLE) FillSysColor(dc, r, gdi::COLOR_BTNFACE);
  if (flags & BF_ADJUST) *rect = r;
  return true;
}

bool DrawFrameControl(gdi::HDC dc, TRect* rect, UINT type, UINT state) {
  // The drawers below use rect without testing it, so a null pointer has to stop here; type 0
  // means dc isn't a valid object.
  if (!rect || gdi::GetObjectType(dc) == 0) return false;
  switch (type) {
    case DFC_BUTTON: return DrawButton(dc, rect, state);
    // The low four bits pick the arrow, and values above 3 fail without drawing.
    case DFC_SCROLL: return (state & 0xF) <= DFCS_SCROLLRIGHT && DrawScrollArrow(dc, rect, state);
    case DFC_CAPTION: return DrawCaptionButton(dc, rect, state);
    case DFC_MENU: return DrawMenuGlyph(dc, rect, state);
    default: return false;
  }
}

}  // namespace qv::win
