#include "TestSupport/PaintImages.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintTestSupport.h"

namespace qv::win::test {
namespace {

const uint32_t kInvBlue = Px(kBlue) ^ 0xFFFFFF;

TEST_F(PaintTest, CaretBlinksOnTheClockHidesWhilePaintingAndLeavesNoTrace) {
  RegisterPainted("Back", kBlue);
  const HWND top = Create("Back", kShownPopup, HWND(), {0, 0, 40, 40});
  Pump();
  TWindowImage clean, now;
  CaptureWindow(top, true, clean);
  ASSERT_TRUE(CreateCaret(top, gdi::HBITMAP(), 2, 10));
  SetCaretPos(5, 5);
  EXPECT_EQ(PixelAt(top, 5, 5), Px(kBlue));  // created hidden
  ShowCaret(top);
  EXPECT_EQ(PixelAt(top, 6, 14), kInvBlue);
  EXPECT_EQ(PixelAt(top, 7, 5), Px(kBlue));
  Backend().Advance(GetCaretBlinkTime());
  Pump();
  EXPECT_EQ(PixelAt(top, 5, 5), Px(kBlue));
  Backend().Advance(GetCaretBlinkTime());
  Pump();
  EXPECT_EQ(PixelAt(top, 5, 5), kInvBlue);
  // Counted: two hides need two shows.
  HideCaret(top);
  HideCaret(top);
  ShowCaret(top);
  EXPECT_EQ(PixelAt(top, 5, 5), Px(kBlue));
  ShowCaret(top);
  EXPECT_EQ(PixelAt(top, 5, 5), kInvBlue);
  // Taken away while the window paints, back afterwards.
  uint32_t during = 0;
  OnPaint = [&](HWND wnd, HDC, const PAINTSTRUCT&) { during = PixelAt(wnd, 5, 5); };
  InvalidateRect(top, nullptr, false);
  Pump();
  EXPECT_EQ(during, Px(kBlue));
  EXPECT_EQ(PixelAt(top, 5, 5), kInvBlue);
  DestroyCaret();
  CaptureWindow(top, true, now);
  EXPECT_TRUE(now == clean);

  // A bitmap caret inverts its set pixels only.
  const uint8_t rows[] = {0x80, 0, 0x40, 0};  // 2 x 2: the diagonal, rows of 2 bytes
  const gdi::HBITMAP bitmap = gdi::CreateBitmap(2, 2, 1, 1, rows);
  ASSERT_TRUE(CreateCaret(top, bitmap, 0, 0));
  gdi::DeleteObject(bitmap);
  SetCaretPos(20, 20);
  ShowCaret(top);
  EXPECT_EQ(PixelAt(top, 20, 20), kInvBlue);
  EXPECT_EQ(PixelAt(top, 21, 21), kInvBlue);
  EXPECT_EQ(PixelAt(top, 21, 20), Px(kBlue));
  ShowCaret(top);
  HideCaret(top);
  HideCaret(top);
  ShowCaret(top);
  HideCaret(top);
  CaptureWindow(top, true, now);
  EXPECT_TRUE(now == clean);
  DestroyCaret();
}

TEST_F(PaintTest, ScrollInfoClampsAndShowsOrHidesTheWindowBar) {
  RegisterPainted("Back", kBlue);
  const HWND top = Create("Back", kShownPopup, HWND(), {0, 0, 100, 120});
  Pump();
  Backend().Tracing = true;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = 99;
  info.nPage = 10;
  info.nPos = 95;
  EXPECT_EQ(SetScrollInfo(top, SB_VERT, info, true), 90);  // 99 - (10 - 1)
  EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & WS_VSCROLL);
  TRect client;
  GetClientRect(top, client);
  EXPECT_EQ(client.Width(), 100 - kScrollBarSize);
  bool sized = false;
  for (const auto& e : Backend().Trace) sized = sized || (e.Message == WM_SIZE && e.LParam == ((100 - kScrollBarSize) | (120 << 16)));
  EXPECT_TRUE(sized);
  EXPECT_EQ(ScrollBarRect(top, SB_VERT), (TRect{83, 0, 100, 120}));
  // Drawn in the frame: arrow glyph and track.
  Pump();
  EXPECT_EQ(PixelAt(top, 91, 60, false), Px(gdi::GetSysColor(gdi::COLOR_SCROLLBAR)));
  EXPECT_EQ(PixelAt(top, 91, 8, false), Px(gdi::GetSysColor(gdi::COLOR_BTNTEXT)));

  // A page as large as the range hides the bar, unless SIF_DISABLENOSCROLL keeps it.
  info.fMask = SIF_PAGE | SIF_DISABLENOSCROLL;
  info.nPage = 200;
  SetScrollInfo(top, SB_VERT, info, true);
  EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & WS_VSCROLL);
  info.fMask = SIF_PAGE;
  SetScrollInfo(top, SB_VERT, info, true);
  EXPECT_FALSE(GetWindowLongA(top, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(top, client);
  EXPECT_EQ(client.Width(), 100);
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(top, SB_VERT, info));
  EXPECT_EQ(info.nPage, 100u);  // at most the range
  EXPECT_EQ(info.nPos, 0);
  // Ranges and positions of the older calls; SetScrollPos gives the old position.
  ASSERT_TRUE(SetScrollRange(top, SB_HORZ, -50, 50, false));
  EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & WS_HSCROLL);
  EXPECT_EQ(SetScrollPos(top, SB_HORZ, 500, false), 0);
  EXPECT_EQ(GetScrollPos(top, SB_HORZ), 50);
  EXPECT_FALSE(SetScrollRange(top, SB_HORZ, INT32_MIN, INT32_MAX, false));
  EXPECT_TRUE(ShowScrollBar(top, SB_BOTH, false));
  EXPECT_FALSE(GetWindowLongA(top, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(PaintTest, PageClicksRepeatOnTheClockAndThumbDragsTrack32BitPositions) {
  RegisterPainted("Back", kBlue);
  const HWND top = Create("Back", kShownPopup, HWND(), {0, 0, 100, 200});
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = 1000000;
  info.nPage = 100000;
  SetScrollInfo(top, SB_VERT, info, true);
  Pump();
  const TRect bar = ScrollBarRect(top, SB_VERT);  // the window is at the screen's corner
  auto at = [](int32_t x, int32_t y) { return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); };
  const int32_t x = bar.Left + 8;

  // A press below the thumb: SB_PAGEDOWN at once, then after the first delay and each repeat.
  Backend().Script([&] { Backend().Advance(kScrollFirstDelay); });
  Backend().Script([&] { Backend().Advance(kScrollRepeatDelay); });
  Backend().Script([&] { PostMessageA(top, WM_LBUTTONUP, 0, at(x, bar.Bottom - 30)); });
  SendMessageA(top, WM_NCLBUTTONDOWN, HTVSCROLL, at(x, bar.Bottom - 30));
  std::vector<WPARAM> codes;
  for (const auto& s : Scrolls) codes.push_back(s.Code);
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetCapture(), HWND());

  // Dragging the thumb (at the top, 17 pixels down) 75 pixels.
  Scrolls.clear();
  Backend().Script([&] { PostMessageA(top, WM_MOUSEMOVE, 0, at(x, 25 + 75)); });
  Backend().Script([&] { PostMessageA(top, WM_LBUTTONUP, 0, at(x, 25 + 75)); });
  SendMessageA(top, WM_NCLBUTTONDOWN, HTVSCROLL, at(x, 25));
  ASSERT_EQ(Scrolls.size(), 3u);
  EXPECT_EQ(Scrolls[0].Code & 0xFFFF, SB_THUMBTRACK);
  const int32_t track = Scrolls[0].TrackPos;
  EXPECT_GT(track, 65535);
  EXPECT_EQ(Scrolls[0].Code >> 16, static_cast<WPARAM>(track & 0xFFFF));
  EXPECT_EQ(Scrolls[1].Code, SB_THUMBPOSITION | (static_cast<WPARAM>(track & 0xFFFF) << 16));
  EXPECT_EQ(Scrolls[1].TrackPos, track);
  EXPECT_EQ(Scrolls[2].Code, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(top, SB_VERT), 0);  // the window sets the position, not the bar

  // An arrow: SB_LINEUP; with its arrow disabled, nothing.
  Scrolls.clear();
  Backend().Script([&] { PostMessageA(top, WM_LBUTTONUP, 0, at(x, 3)); });
  SendMessageA(top, WM_NCLBUTTONDOWN, HTVSCROLL, at(x, 3));
  ASSERT_EQ(Scrolls.size(), 2u);
  EXPECT_EQ(Scrolls[0].Code, SB_LINEUP);
  EXPECT_EQ(Scrolls[1].Code, SB_ENDSCROLL);
  Scrolls.clear();
  EXPECT_TRUE(EnableScrollBar(top, SB_VERT, ESB_DISABLE_LTUP));
  SendMessageA(top, WM_NCLBUTTONDOWN, HTVSCROLL, at(x, 3));
  EXPECT_TRUE(Scrolls.empty());
  EXPECT_EQ(GetCapture(), HWND());
}

// The menu bar a menu host would draw: one row of a colour of its own.
int32_t TestMenuBarHeight(HWND, int32_t) { return kMenuBarHeight; }
void TestDrawMenuBar(HWND, gdi::HDC dc, const TRect& bar) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(kGreen);
  gdi::FillRect(dc, &bar, brush);
  gdi::DeleteObject(brush);
}

TEST_F(PaintTest, SavedImagesShowScrollBarsAndACaptionedWindowInsideItsFrame) {
  RegisterPainted("Back", 0xFFFFFF);
  RegisterPainted("Bars", 0xC0C0C0);
  const TNonClientHooks before = NonClientHooks();
  TNonClientHooks hooks = before;
  hooks.MenuBarHeight = &TestMenuBarHeight;
  hooks.DrawMenuBar = &TestDrawMenuBar;
  SetNonClientHooks(hooks);
  // A captioned top-level (the backend's frame) with a menu bar, holding a bordered child with
  // both scroll bars, one disabled, and the size box.
  const HWND top = Create("Back", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {50, 60, 330, 260});
  const HWND child = Create("Bars", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL, top,
                            {10, 10, 210, 150});
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 99;
  info.nPage = 25;
  info.nPos = 30;
  SetScrollInfo(child, SB_VERT, info, true);
  info.nPos = 0;
  SetScrollInfo(child, SB_HORZ, info, true);
  EnableScrollBar(child, SB_HORZ, ESB_DISABLE_BOTH);
  Pump();
  TWindowImage saved, client;
  ASSERT_TRUE(CaptureWindow(top, false, saved));
  ASSERT_TRUE(CaptureWindow(top, true, client));
  SetNonClientHooks(before);
  // Saved whole, the window is its menu bar above its client area: nothing of the frame.
  ASSERT_EQ(saved.Width, client.Width);
  ASSERT_EQ(saved.Height, client.Height + kMenuBarHeight);
  EXPECT_EQ(saved.At(0, 0), Px(kGreen));
  EXPECT_EQ(saved.At(0, kMenuBarHeight), Px(0xFFFFFF));
  qv::test::ExpectMatchesGolden(
      qv::test::ImageFromPixels(saved.Pixels.data(), saved.Width, saved.Width, saved.Height),
                      "golden/window/captioned-with-scroll-bars");
}

}  // namespace
}  // namespace qv::win::test
