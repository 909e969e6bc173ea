#include <utility>

#include "platform/window/PaintTestSupport.h"

namespace qv::win::test {
namespace {


TEST_F(PaintTest, ShownWindowsEraseWithTheClassBrushParentsFirstAndPresent) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Kid", kGreen);
  const HWND top = Create("Back", kShownPopup, HWND(), {100, 100, 200, 180});
  const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, top, {10, 10, 40, 30});
  Pump();
  const auto calls = TakeCalls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].Window, top);  // the parent paints before its child
  EXPECT_EQ(PixelAt(top, 5, 5), Px(kBlue));
  EXPECT_EQ(PixelAt(top, 10, 10), Px(kGreen));
  EXPECT_EQ(PixelAt(kid, 29, 19), Px(kGreen));
  EXPECT_EQ(PixelAt(top, 40, 30), Px(kBlue));
  ASSERT_FALSE(Backend().Presents.empty());
  EXPECT_EQ(Backend().Presents.back().Window, top.Value);
  // Nothing more to paint: no WM_PAINT.
  MSG m;
  EXPECT_FALSE(PeekMessageA(m, HWND(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(PaintTest, ContextsAreClippedToParentsSiblingsAndChildren) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Kid", kGreen);
  const HWND top = Create("Back", kShownPopup | WS_CLIPCHILDREN, HWND(), {0, 0, 100, 100});
  const HWND low = Create("Kid", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, top, {10, 10, 50, 50});
  const HWND high = Create("Kid", WS_CHILD | WS_VISIBLE, top, {30, 30, 70, 70});  // above low
  Pump();
  // The lower sibling's context cannot reach the one above it nor outside its parent.
  HDC dc = GetDC(low);
  Fill(dc, {-100, -100, 500, 500}, kRed);
  ReleaseDC(low, dc);
  EXPECT_EQ(PixelAt(top, 10, 10), Px(kRed));
  EXPECT_EQ(PixelAt(top, 35, 35), Px(kGreen));
  EXPECT_EQ(PixelAt(top, 55, 15), Px(kBlue));
  // The WS_CLIPCHILDREN parent's context leaves its children alone; a selected clipping
  // region cannot widen it, and device coordinates start at the client origin.
  dc = GetDC(top);
  gdi::SelectClipRgn(dc, HRGN());
  Fill(dc, {0, 0, 100, 100}, kBlue);
  TPoint p{5, 5};
  gdi::LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.X, 5);
  ReleaseDC(top, dc);
  EXPECT_EQ(PixelAt(top, 12, 12), Px(kRed));
  EXPECT_EQ(PixelAt(top, 60, 60), Px(kGreen));
  EXPECT_EQ(PixelAt(high, 0, 0), Px(kGreen));
  EXPECT_EQ(WindowFromDC(dc), HWND());  // released
  // A region given to GetDCEx narrows the context further (in its own coordinates).
  HRGN hole = gdi::CreateRectRgn(0, 0, 5, 5);
  dc = GetDCEx(top, hole, DCX_EXCLUDERGN);
  EXPECT_EQ(WindowFromDC(dc), top);
  Fill(dc, {0, 0, 100, 100}, kGreen);
  ReleaseDC(top, dc);
  dc = GetDCEx(top, hole, DCX_INTERSECTRGN);
  Fill(dc, {0, 0, 100, 100}, kRed);
  ReleaseDC(top, dc);
  gdi::DeleteObject(hole);
  EXPECT_EQ(PixelAt(top, 4, 4), Px(kRed));
  EXPECT_EQ(PixelAt(top, 5, 5), Px(kGreen));
  EXPECT_EQ(PixelAt(top, 12, 12), Px(kRed));  // the child's pixels stay
}

TEST_F(PaintTest, InvalidationRulesOfThePaintProtocol) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Kid", kGreen);
  const HWND top = Create("Back", kShownPopup | WS_CLIPCHILDREN, HWND(), {0, 0, 100, 100});
  const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, top, {10, 10, 50, 50});
  Pump();
  TakeCalls();
  // A child's invalidation never repaints the clipping parent under it.
  InvalidateRect(kid, nullptr, true);
  Pump();
  EXPECT_EQ(CountOf(top, WM_PAINT), 0);
  EXPECT_EQ(CountOf(kid, WM_PAINT), 1);
  EXPECT_EQ(CountOf(kid, WM_ERASEBKGND), 1);
  TakeCalls();
  // WM_ERASEBKGND only when asked.
  InvalidateRect(kid, nullptr, false);
  Pump();
  EXPECT_EQ(CountOf(kid, WM_PAINT), 1);
  EXPECT_EQ(CountOf(kid, WM_ERASEBKGND), 0);
  TakeCalls();
  // No WM_PAINT for an empty region: an empty rectangle, one outside the client area, or an
  // area validated again.
  const TRect empty{5, 5, 5, 20}, outside{200, 200, 300, 300}, part{0, 0, 8, 8};
  InvalidateRect(kid, &empty, true);
  InvalidateRect(kid, &outside, true);
  InvalidateRect(kid, &part, true);
  ValidateRect(kid, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessageA(m, HWND(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // A parent without WS_CLIPCHILDREN takes its children under the area along.
  SetWindowLongA(top, GWL_STYLE, static_cast<int32_t>(kShownPopup));
  const TRect corner{0, 0, 20, 20};
  InvalidateRect(top, &corner, false);
  TRect box;
  ASSERT_TRUE(GetUpdateRect(kid, &box, false));
  EXPECT_EQ(box, (TRect{0, 0, 10, 10}));
  HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(top, rgn, false), SIMPLEREGION);
  gdi::GetRgnBox(rgn, &box);
  EXPECT_EQ(box, corner);
  gdi::DeleteObject(rgn);
  Pump();
  EXPECT_EQ(CountOf(top, WM_PAINT), 1);
  EXPECT_EQ(CountOf(kid, WM_PAINT), 1);
}

TEST_F(PaintTest, BeginPaintClipsToTheUpdateRegionAndRedrawOffHoldsPaintingBack) {
  RegisterPainted("Back", kBlue);
  const HWND top = Create("Back", kShownPopup, HWND(), {0, 0, 60, 60});
  Pump();
  TRect seen;
  OnPaint = [&](HWND, HDC dc, const PAINTSTRUCT& ps) {
    seen = ps.rcPaint;
    Fill(dc, {0, 0, 60, 60}, kRed);
  };
  const TRect area{10, 10, 20, 30};
  InvalidateRect(top, &area, false);
  Pump();
  EXPECT_EQ(seen, area);
  EXPECT_EQ(PixelAt(top, 10, 10), Px(kRed));
  EXPECT_EQ(PixelAt(top, 20, 10), Px(kBlue));

  SendMessageA(top, WM_SETREDRAW, 0, 0);
  InvalidateRect(top, nullptr, true);
  MSG m;
  EXPECT_FALSE(PeekMessageA(m, HWND(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
  HDC dc = GetDC(top);
  Fill(dc, {0, 0, 60, 60}, kGreen);  // draws nothing while redraw is off
  ReleaseDC(top, dc);
  EXPECT_EQ(PixelAt(top, 40, 40), Px(kBlue));
  SendMessageA(top, WM_SETREDRAW, 1, 0);
  UpdateWindow(top);
  EXPECT_EQ(PixelAt(top, 40, 40), Px(kRed));
}

TEST_F(PaintTest, RedrawWindowFlags) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Kid", kGreen);
  const HWND top = Create("Back", kShownPopup | WS_CLIPCHILDREN | WS_BORDER, HWND(), {0, 0, 60, 60});
  const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, top, {0, 0, 20, 20});
  Pump();
  TakeCalls();
  // Painted now, frame included, children only when asked.
  RedrawWindow(top, nullptr, HRGN(), RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  EXPECT_EQ(CountOf(top, WM_NCPAINT), 1);
  EXPECT_EQ(CountOf(top, WM_PAINT), 1);
  EXPECT_EQ(CountOf(top, WM_ERASEBKGND), 0);
  EXPECT_EQ(CountOf(kid, WM_PAINT), 0);
  TakeCalls();
  RedrawWindow(top, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_ERASENOW);
  EXPECT_EQ(CountOf(top, WM_ERASEBKGND), 1);
  EXPECT_EQ(CountOf(kid, WM_ERASEBKGND), 1);
  EXPECT_EQ(CountOf(top, WM_PAINT), 0);
  Pump();
  EXPECT_EQ(CountOf(top, WM_PAINT), 1);
  EXPECT_EQ(CountOf(kid, WM_PAINT), 1);
  // A window DC starts at the window's corner: the 1-pixel border lies at 0, 0.
  HDC dc = GetWindowDC(top);
  Fill(dc, {0, 0, 1, 1}, kRed);
  ReleaseDC(top, dc);
  EXPECT_EQ(PixelAt(top, 0, 0, false), Px(kRed));
  EXPECT_EQ(PixelAt(top, 0, 0, true), Px(kGreen));
}

TEST_F(PaintTest, AWindowBeyondTheSurfaceLimitsPaintsNothing) {
  RegisterPainted("Back", kBlue);
  TakeCalls();
  const HWND huge = Create("Back", kShownPopup, HWND(), {0, 0, 70000, 100});
  ASSERT_TRUE(huge);
  Pump();
  HDC dc = GetDC(huge);
  ASSERT_TRUE(dc);
  Fill(dc, {0, 0, 100, 100}, kRed);
  EXPECT_EQ(ReleaseDC(huge, dc), 1);
  TWindowImage image;
  EXPECT_FALSE(CaptureWindow(huge, true, image));
  const HWND tall = Create("Back", kShownPopup, HWND(), {0, 0, 20000, 20000});  // 2^28 < 4 * 10^8
  Pump();
  EXPECT_FALSE(CaptureWindow(tall, true, image));
}

TEST_F(PaintTest, ScreenDrawingLandsInTheWindowsUnderEachPixel) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Over", kGreen);
  const HWND below = Create("Back", kShownPopup, HWND(), {100, 100, 200, 200});
  const HWND above = Create("Over", kShownPopup, HWND(), {150, 150, 250, 250});
  Pump();
  TWindowImage before, after;
  CaptureScreen(before);
  HDC dc = GetDC(HWND());
  const TRect r{140, 140, 160, 160};
  gdi::InvertRect(dc, &r);
  ReleaseDC(HWND(), dc);
  EXPECT_EQ(PixelAt(below, 40, 40), Px(kBlue) ^ 0xFFFFFF);
  EXPECT_EQ(PixelAt(above, 5, 5), Px(kGreen) ^ 0xFFFFFF);
  EXPECT_EQ(PixelAt(below, 55, 55), Px(kBlue));  // under the other window: untouched
  // XOR lines and inversions drawn twice leave the screen as it was.
  dc = GetDC(HWND());
  gdi::InvertRect(dc, &r);
  gdi::SetROP2(dc, gdi::R2_NOT);
  gdi::MoveToEx(dc, 90, 120, nullptr);
  gdi::LineTo(dc, 300, 190);
  ReleaseDC(HWND(), dc);
  dc = GetDC(HWND());
  gdi::SetROP2(dc, gdi::R2_NOT);
  gdi::MoveToEx(dc, 90, 120, nullptr);
  gdi::LineTo(dc, 300, 190);
  ReleaseDC(HWND(), dc);
  CaptureScreen(after);
  EXPECT_TRUE(before == after);
}

// A client area whose every pixel differs from the others.
void FillPattern(HWND wnd, int32_t w, int32_t h) {
  HDC dc = GetDC(wnd);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) gdi::SetPixelV(dc, x, y, static_cast<gdi::COLORREF>(x | (y << 8)));
  }
  ReleaseDC(wnd, dc);
}

TEST_F(PaintTest, ScrollWindowMovesBitsAndChildrenAndInvalidatesTheUncoveredStrip) {
  RegisterPainted("Back", kBlue);
  RegisterPainted("Kid", kGreen);
  const HWND top = Create("Back", kShownPopup, HWND(), {0, 0, 80, 60});
  const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, top, {40, 30, 50, 40});
  Pump();
  FillPattern(top, 80, 60);
  const uint32_t at = PixelAt(top, 20, 25);
  ASSERT_TRUE(ScrollWindow(top, 0, -10, nullptr, nullptr));
  EXPECT_EQ(PixelAt(top, 20, 15), at);
  TRect box;
  ASSERT_TRUE(GetUpdateRect(top, &box, false));
  EXPECT_EQ(box, (TRect{0, 50, 80, 60}));
  TRect kr;
  GetWindowRect(kid, kr);
  EXPECT_EQ(kr, (TRect{40, 20, 50, 30}));
  Pump();

  // Inside a scroll rectangle: only its pixels move, children stay, and exactly the strip it
  // uncovers is returned.
  FillPattern(top, 80, 60);
  const uint32_t inside = PixelAt(top, 5, 5), outside = PixelAt(top, 25, 5);
  const TRect scroll{0, 0, 20, 20};
  HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  TRect strip;
  EXPECT_EQ(ScrollWindowEx(top, 3, 0, &scroll, nullptr, rgn, &strip, 0), SIMPLEREGION);
  EXPECT_EQ(strip, (TRect{0, 0, 3, 20}));
  EXPECT_EQ(PixelAt(top, 8, 5), inside);
  EXPECT_EQ(PixelAt(top, 25, 5), outside);
  EXPECT_FALSE(GetUpdateRect(top, &box, false));  // no SW_INVALIDATE
  GetWindowRect(kid, kr);
  EXPECT_EQ(kr, (TRect{40, 20, 50, 30}));
  gdi::DeleteObject(rgn);

  // Amounts far beyond the surface uncover all of it.
  EXPECT_EQ(ScrollWindowEx(top, 0x7FFFFFFF, -0x7FFFFFFF, nullptr, nullptr, HRGN(), &strip, SW_INVALIDATE),
            SIMPLEREGION);
  EXPECT_EQ(strip, (TRect{0, 0, 80, 60}));
}

}  // namespace
}  // namespace qv::win::test
