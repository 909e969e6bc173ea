// The standard control classes: buttons, statics and scroll-bar controls on the headless
// backend with injected input and the fake font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Each test puts child controls into a logging parent window, injects mouse and key input through
// the headless backend, pumps the message queue and compares what the parent heard with the
// expected messages. Painting is checked by capturing a window into an image and examining its
// pixels. The parent's window procedure reaches the running fixture through a static pointer and
// appends to its log. Reading that log also empties it, so the order of input, pump and reading
// matters. Two tests put a forwarding procedure in front of a control's own and keep the original
// one in a global.
LPARAM Handle(HWND wnd) { return static_cast<LPARAM>(wnd.Value); }
// Packs the control id into the low word and the notification code into the high word, as
// WM_COMMAND carries them: id 7 with code 5 gives 0x00050007.
WPARAM Command(int id, UINT code) { return static_cast<WPARAM>(id) | (static_cast<WPARAM>(code) << 16); }

// A frameless top-level window at the screen's corner (client = screen coordinates) that logs
// what its controls tell it; it can answer the static colour message with a brush.
class ControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Set before the parent is created, so that ParentProc already has a fixture to log into when
    // the first messages arrive.
    self_ = this;
    // Tests start with the keyboard cues hidden; those that need them turn them on through
    // ShowCues.
    SetKeyboardCuesShown(false);
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    // A system colour given as a class brush is its index plus one, which keeps index 0 apart from
    // "no brush".
    wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_BTNFACE + 1);
    wc.lpszClassName = "CtlParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("CtlParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 300, 240});
  }
  void TearDown() override {
    // The base teardown runs first, while the class, the brush and self_ are still in place for
    // messages that reach the parent meanwhile.
    WindowTest::TearDown();
    UnregisterClassA("CtlParent", 0);
    if (staticBrush_) gdi::DeleteObject(staticBrush_);
    self_ = nullptr;
  }

  // The rectangle holds edges in the parent's client area and is turned into a size here: {10, 10,
  // 85, 33} makes a control of 75 x 23. For a child window the menu argument is the control id,
  // which comes back in WM_COMMAND. A failed creation is recorded but does not stop the test.
  HWND Control(const char* cls, uint32_t style, TRect r, const char* text = "", int id = 7) {
    const HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width(),
                                   r.Height(), parent_, static_cast<uintptr_t>(id), 0, nullptr);
    EXPECT_TRUE(h);
    return h;
  }
  // Returns once the queue is empty instead of waiting for more, so a test can check the results
  // directly afterwards.
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // Both clicks of a double click are injected before anything is dispatched, so nothing the
  // controls do can come between them.
  void ClickAt(TPoint p, bool twice = false) {
    Backend().Click(p);
    if (twice) Backend().Click(p);
    Pump();
  }
  // The messages of one kind the parent heard, then forgets them all.
  std::vector<TMsg> Take(UINT msg) {
    std::vector<TMsg> out;
    for (const TMsg& m : log_)
      if (m.Msg == msg) out.push_back(m);
    log_.clear();
    return out;
  }
  static TWindowImage Image(HWND wnd) {
    TWindowImage image;
    EXPECT_TRUE(CaptureWindow(wnd, true, image));
    return image;
  }
  // The columns and rows holding a pixel other than the colour (x: left, right; y: top, bottom).
  static TRect Extent(const TWindowImage& image, uint32_t background) {
    // Starts inside out, so the first differing pixel sets all four edges. Right and bottom are
    // exclusive: a single pixel at (5, 2) gives {5, 2, 6, 3}. If nothing differs the result stays
    // inside out, with a right edge of 0.
    TRect r{image.Width, image.Height, 0, 0};
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x)
        if (image.At(x, y) != background) {
          r.Left = std::min(r.Left, x);
          r.Top = std::min(r.Top, y);
          r.Right = std::max(r.Right, x + 1);
          r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
  static uint32_t Face() {
    const gdi::COLORREF c = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    // A COLORREF keeps red in its low byte while the images keep it in the high one, so red and
    // blue change places: 0x112233 becomes 0x332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  void ShowCues(HWND wnd, UINT cues) {
    // The UI state flags say what is hidden, so clearing them shows the cue. The action goes in
    // the low word and the flags in the high word; the pump afterwards lets the control repaint
    // before it is captured.
    SendMessageA(wnd, WM_CHANGEUISTATE, UIS_CLEAR | (static_cast<WPARAM>(cues) << 16), 0);
    Pump();
  }

  // As a member it keeps the fake font in place for the whole test, which the pixel widths and
  // golden image depend on.
  TFakeTextScope text_;
  HWND parent_;
  std::vector<TMsg> log_;
  // Once a test sets it, ParentProc answers WM_CTLCOLORSTATIC with it. The fixture owns it from
  // then on and deletes it in TearDown.
  gdi::HBRUSH staticBrush_;

 private:
  // Logs only the messages the tests ask about and still passes them on, so logging does not
  // change the default handling. The one exception is the static colour message while a brush is
  // set.
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    ControlsTest* self = self_;
    if (self && (msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL || msg == WM_CTLCOLORSTATIC ||
                 msg == WM_CTLCOLORBTN || msg == WM_LBUTTONDOWN)) {
      self->log_.push_back({msg, wp, lp});
      if (msg == WM_CTLCOLORSTATIC && self->staticBrush_) return static_cast<LRESULT>(self->staticBrush_.Value);
    }
    return DefWindowProcA(wnd, msg, wp, lp);
  }
  // A window procedure gets no object pointer, so the fixture is found here. This allows one live
  // fixture at a time; null turns the logging off.
  static inline ControlsTest* self_ = nullptr;
};

// ---- BUTTON ------------------------------------------------------------------------------------

TEST_F(ControlsTest, ButtonClicksAndTheSpaceBarNotifyTheParentOnlyWhenReleasedOverIt) {
  const HWND button = Control("BUTTON", BS_PUSHBUTTON | WS_TABSTOP, {10, 10, 85, 33}, "OK");
  const TMsg clicked{WM_COMMAND, Command(7, BN_CLICKED), Handle(button)};

  ClickAt({20, 20});
  EXPECT_EQ(Take(WM_COMMAND), std::vector<TMsg>{clicked});
  EXPECT_EQ(GetFocus(), button);  // a click takes the focus
  EXPECT_EQ(GetCapture(), HWND());

  // Pressed, dragged off and released outside: no click, capture given back.
  Backend().InjectMouseMove({20, 20});
  Backend().InjectMouseButton(VK_LBUTTON, true);
  Pump();
  EXPECT_EQ(GetCapture(), button);
  // This point lies outside the button, so the release reaches it only because it holds the
  // capture.
  Backend().InjectMouseMove({150, 150});
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  EXPECT_TRUE(Take(WM_COMMAND).empty());
  EXPECT_EQ(GetCapture(), HWND());

  // A double click on a push button is two clicks.
  ClickAt({20, 20}, true);
  EXPECT_EQ(Take(WM_COMMAND), (std::vector<TMsg>{clicked, clicked}));

  // The space bar clicks on its release; losing the focus in between drops the click.
  Backend().InjectKey(VK_SPACE, true);
  Pump();
  EXPECT_TRUE(Take(WM_COMMAND).empty());
  Backend().InjectKey(VK_SPACE, false);
  Pump();
  EXPECT_EQ(Take(WM_COMMAND), std::vector<TMsg>{clicked});
  Backend().InjectKey(VK_SPACE, true);
  Pump();
  // The focus comes back before the release, so the button does see the key go up. No click may
  // follow, because losing the focus has already dropped the pressed state.
  SetFocus(parent_);
  SetFocus(button);
  Backend().InjectKey(VK_SPACE, false);
  Pump();
  EXPECT_TRUE(Take(WM_COMMAND).empty());
}

// A class made from "BUTTON" the way a framework takes one over: its information copied, an
// ANSI registration with a procedure of its own that passes everything on.
WNDPROC gButtonProc;
// gButtonProc must be filled before the first window of the class is created, since creation
// messages already pass through here.
LRESULT TakenOverProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return CallWindowProcA(gButtonProc, wnd, msg, wp, lp); }

TEST_F(ControlsTest, TheClassesAreThereAtStartAndServeAnAnsiClassTakingThemOver) {
  WNDCLASSA info;
  // The three spellings differ in case on purpose: class names are looked up without regard to it.
  for (const char* name : {"button", "Static", "SCROLLBAR"}) EXPECT_TRUE(GetClassInfoA(0, name, info)) << name;
  ASSERT_TRUE(GetClassInfoA(0, "BUTTON", info));
  // The original procedure is saved before the next line overwrites it in the copied class
  // information.
  gButtonProc = info.lpfnWndProc;
  info.lpfnWndProc = &TakenOverProc;
  info.lpszClassName = "TakenOver";
  ASSERT_NE(RegisterClassA(info), 0);
  // The literal is split before the "e" because a hex escape takes every hex digit that follows;
  // unsplit, the "e" would become part of \xDF.
  const HWND b = Control("TakenOver", BS_3STATE, {10, 10, 110, 27}, "Gr\xFC\xDF" "e");
  EXPECT_FALSE(IsWindowUnicode(b));
  char16_t text[8] = {};
  // Text given as ANSI bytes is read back as UTF-16: bytes FC and DF must arrive as U+00FC and
  // U+00DF.
  GetWindowTextW(b, text, 8);
  EXPECT_EQ(std::u16string(text), u"Gr\u00FC\u00DFe");
  SendMessageA(b, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_INDETERMINATE));
  ClickAt({15, 18});
  EXPECT_EQ(Take(WM_COMMAND), (std::vector<TMsg>{{WM_COMMAND, Command(7, BN_CLICKED), Handle(b)}}));
  // The window goes first, as a class cannot be unregistered while a window of it exists.
  DestroyWindow(b);
  UnregisterClassA("TakenOver", 0);
}

TEST_F(ControlsTest, RadioButtonsAndCheckBoxesOnlyNotifyAndADoubleClickOnARadioButtonSaysSo) {
  const HWND radio = Control("BUTTON", BS_RADIOBUTTON, {10, 10, 110, 27}, "Radio", 8);
  const HWND check = Control("BUTTON", BS_3STATE, {10, 40, 110, 57}, "Check", 9);
  ClickAt({15, 18}, true);
  // The second press is reported as BN_DOUBLECLICKED in place of a second BN_CLICKED, unlike on a
  // push button.
  EXPECT_EQ(Take(WM_COMMAND), (std::vector<TMsg>{{WM_COMMAND, Command(8, BN_CLICKED), Handle(radio)},
                                                 {WM_COMMAND, Command(8, BN_DOUBLECLICKED), Handle(radio)}}));
  ClickAt({15, 48});
  EXPECT_EQ(Take(WM_COMMAND), (std::vector<TMsg>{{WM_COMMAND, Command(9, BN_CLICKED), Handle(check)}}));
  // Not automatic: the checks stay as they were.
  EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), 0);
}

TEST_F(ControlsTest, CheckStatesFollowTheButtonType) {
  struct TCase {
    uint32_t Style;
    WPARAM Set;
    LRESULT Got;
  };
  // A value beyond what the type can hold is cut to its highest state: 7 on a three-state box
  // reads back as indeterminate, indeterminate on a radio button as checked, and a push button
  // stays at 0.
  const TCase cases[] = {
      {BS_3STATE, BST_CHECKED, BST_CHECKED},         {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_3STATE, 7, BST_INDETERMINATE},             {BS_3STATE, BST_UNCHECKED, BST_UNCHECKED},
      {BS_RADIOBUTTON, BST_CHECKED, BST_CHECKED},    {BS_RADIOBUTTON, BST_INDETERMINATE, BST_CHECKED},
      {BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED}, {BS_PUSHBUTTON, BST_CHECKED, 0},
      {BS_DEFPUSHBUTTON, BST_CHECKED, 0},
  };
  for (const TCase& c : cases) {
    const HWND b = Control("BUTTON", c.Style, {0, 0, 80, 20}, "x");
    SendMessageA(b, BM_SETCHECK, c.Set, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), c.Got) << "style " << c.Style << " set " << c.Set;
    DestroyWindow(b);
  }
}

TEST_F(ControlsTest, DialogCodesAndSetStyleFollowTheType) {
  struct TCase {
    uint32_t Style;
    LRESULT Code;
  };
  // Only the default push button reports DLGC_DEFPUSHBUTTON, and a three-state box reports no more
  // than being a button.
  const TCase cases[] = {{BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                         {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                         {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                         {BS_3STATE, DLGC_BUTTON}};
  for (const TCase& c : cases) {
    const HWND b = Control("BUTTON", c.Style, {0, 0, 80, 20});
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.Code) << c.Style;
    DestroyWindow(b);
  }
  EXPECT_EQ(SendMessageA(Control("STATIC", 0, {0, 0, 10, 10}), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  EXPECT_EQ(SendMessageA(Control("SCROLLBAR", 0, {0, 0, 10, 10}), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);

  // BM_SETSTYLE changes the type only, and the default look with it: a frame of the window-frame
  // colour around the raised face.
  const HWND b = Control("BUTTON", BS_PUSHBUTTON | BS_MULTILINE, {10, 10, 85, 33}, "Go");
  Pump();
  // Kept from before the style change, to prove below that the black corner comes from the default
  // look and was not there already.
  const uint32_t plainCorner = Image(b).At(0, 0);
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  // BS_MULTILINE lies outside the type bits, so it must survive although the message named only
  // BS_DEFPUSHBUTTON.
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(b, GWL_STYLE)) & (BS_TYPEMASK | BS_MULTILINE),
            BS_DEFPUSHBUTTON | BS_MULTILINE);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  Pump();
  EXPECT_EQ(Image(b).At(0, 0), 0x000000u);
  EXPECT_NE(plainCorner, 0x000000u);
}

TEST_F(ControlsTest, FocusRectangleAndAcceleratorUnderlineShowOnlyWithTheirCues) {
  const HWND button = Control("BUTTON", BS_PUSHBUTTON, {10, 10, 110, 40}, "&Go");
  // The button has the focus before the first capture, so the three images differ only by the
  // cues, added one at a time.
  SetFocus(button);
  Pump();
  const TWindowImage hidden = Image(button);
  ShowCues(button, UISF_HIDEFOCUS);
  const TWindowImage focus = Image(button);
  ShowCues(button, UISF_HIDEACCEL);
  const TWindowImage both = Image(button);
  // The focus rectangle runs 3 pixels inside the edge: dotted, so some of its pixels change.
  auto row3Changed = [](const TWindowImage& a, const TWindowImage& b) {
    // Looks along the rectangle's top edge only. One changed pixel is enough, as a dotted line
    // leaves the others as they were.
    for (int32_t x = 3; x < a.Width - 3; ++x)
      if (a.At(x, 3) != b.At(x, 3)) return true;
    return false;
  };
  EXPECT_TRUE(row3Changed(hidden, focus));
  // The underline of "G" only with the accelerator cue: the text rows differ, the rest not.
  int32_t changedRows = 0;
  // Starts one pixel inside the focus rectangle. Each row with a difference counts once, however
  // many of its pixels changed, so the expected 1 means an underline one pixel high.
  for (int32_t y = 4; y < both.Height - 4; ++y) {
    bool changed = false;
    for (int32_t x = 4; x < both.Width - 4; ++x) changed |= both.At(x, y) != focus.At(x, y);
    changedRows += changed;
  }
  EXPECT_EQ(changedRows, 1);
  // Without the focus there is no rectangle, whatever the cues.
  SetFocus(parent_);
  Pump();
  // Both cues are still on here; row 3 must match the first image again because the focus has
  // gone.
  EXPECT_FALSE(row3Changed(Image(button), hidden));
}

TEST_F(ControlsTest, ButtonsAskTheirParentForColours) {
  const HWND push = Control("BUTTON", BS_PUSHBUTTON, {10, 10, 85, 33}, "OK");
  const HWND check = Control("BUTTON", BS_3STATE, {10, 40, 110, 57}, "Check");
  // Drops whatever the parent was asked while the controls were created, so that the counts below
  // cover one paint each.
  log_.clear();
  // UpdateWindow paints at once, without a pump, if part of the window is waiting to be painted.
  UpdateWindow(push);
  UpdateWindow(check);
  const auto btn = Take(WM_CTLCOLORBTN);
  ASSERT_EQ(btn.size(), 1u);
  EXPECT_EQ(btn[0].L, Handle(push));
  EXPECT_NE(btn[0].W, 0u);  // the painting context
  // The Take above also threw away the check box's colour message, so the box has to be painted
  // again to ask once more.
  InvalidateRect(check, nullptr, true);
  UpdateWindow(check);
  const auto st = Take(WM_CTLCOLORSTATIC);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].L, Handle(check));
}

// ---- STATIC ------------------------------------------------------------------------------------

TEST_F(ControlsTest, StaticTextIsAlignedWrappedAndPaintedOnTheParentsBrush) {
  staticBrush_ = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
  // The same red as the brush, in the byte order of the images.
  constexpr uint32_t kRed = 0xFF0000;
  struct TCase {
    uint32_t Style;
    // The first column the text may touch: centred (100 - 12) / 2 = 44, right-aligned 100 - 12 =
    // 88.
    int32_t Left;
  };
  // "ab" is 12 pixels wide in a 100-pixel static.
  for (const TCase& c : {TCase{SS_LEFT, 0}, TCase{SS_CENTER, 44}, TCase{SS_RIGHT, 88}}) {
    const HWND s = Control("STATIC", c.Style, {10, 10, 110, 40}, "ab");
    log_.clear();
    UpdateWindow(s);
    const auto asked = Take(WM_CTLCOLORSTATIC);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].L, Handle(s));
    const TWindowImage image = Image(s);
    // The last pixel of the 100 x 30 control, far from the text: the parent's brush must fill the
    // whole area and not just the part behind the letters.
    EXPECT_EQ(image.At(99, 29), kRed);
    const TRect text = Extent(image, kRed);
    EXPECT_EQ(text.Left, c.Left) << c.Style;
    // Only an upper limit, since the last column of a character cell may hold no ink.
    EXPECT_LE(text.Right, c.Left + 12) << c.Style;
    DestroyWindow(s);
  }
  // Words wrap at the width: two lines of 12 pixels.
  const HWND wrapped = Control("STATIC", SS_LEFT, {10, 10, 50, 50}, "aaaa bbbb");
  UpdateWindow(wrapped);
  const TRect text = Extent(Image(wrapped), kRed);
  EXPECT_GT(text.Bottom, kLineHeight);
  EXPECT_LE(text.Bottom, 2 * kLineHeight);
  // One word's width; a wider extent would mean that part of the second word stayed on the first
  // line.
  EXPECT_LE(text.Right, 24);
}

TEST_F(ControlsTest, StaticUnderlinesItsAcceleratorOnlyWithTheCue) {
  const HWND s = Control("STATIC", SS_LEFT, {10, 10, 110, 30}, "&Name");
  UpdateWindow(s);
  // No brush is set in this test, so the text is measured against the button-face colour as
  // background.
  const TRect hidden = Extent(Image(s), Face());
  ShowCues(s, UISF_HIDEACCEL);
  const TRect shown = Extent(Image(s), Face());
  EXPECT_GT(hidden.Right, 3 * kCharWidth);  // "Name", without the "&"
  // If the "&" were drawn, the ink would reach into a fifth character cell.
  EXPECT_LE(hidden.Right, 4 * kCharWidth);
  EXPECT_GT(shown.Bottom, hidden.Bottom);   // the underline below the "N"
}

TEST_F(ControlsTest, OnlyANotifyingStaticTakesTheMouseAndItsTextStaysUtf16) {
  const HWND plain = Control("STATIC", SS_LEFT, {10, 10, 60, 30}, "a");
  const HWND notify = Control("STATIC", SS_LEFT | SS_NOTIFY, {10, 50, 60, 70}, "b");
  // The point lies within the plain static, yet the hit test looks through it to the parent.
  EXPECT_EQ(WindowFromPoint({20, 20}), parent_);
  EXPECT_EQ(WindowFromPoint({20, 60}), notify);
  ClickAt({20, 20});
  EXPECT_EQ(Take(WM_LBUTTONDOWN).size(), 1u);  // the click went through to the parent
  // A Greek and a Chinese character together. The control was created through the ANSI call, so
  // this shows that its text is not squeezed through a code page.
  EXPECT_TRUE(SetWindowTextW(plain, u"\u03A9\u4E2D"));
  char16_t back[8] = {};
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(GetWindowTextW(plain, back, 8), 2);
  EXPECT_EQ(std::u16string(back), u"\u03A9\u4E2D");
}

// ---- SCROLLBAR ---------------------------------------------------------------------------------

// The bar's own messages of interest, logged through a procedure put in front of the class's.
std::vector<UINT>* gBarLog = nullptr;
WNDPROC gBarProc;
// Logs before passing on, and only while gBarLog points to a vector. gBarProc must hold the
// class's procedure before this one is installed.
LRESULT LoggedBarProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (gBarLog && msg == WM_CAPTURECHANGED) gBarLog->push_back(msg);
  return CallWindowProcW(gBarProc, wnd, msg, wp, lp);
}

TEST_F(ControlsTest, ScrollBarRangeAndPositionAreTheControlsOwn) {
  const HWND bar = Control("SCROLLBAR", SBS_VERT, {10, 10, 27, 150});
  int32_t min = -1, max = -1;
  ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &min, &max));
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0);  // empty until set
  ASSERT_TRUE(SetScrollRange(bar, SB_CTL, -10, 100, true));
  // The return value is the position before the call. The new one is limited to the range, so 150
  // becomes 100 and, below, -50 becomes -10.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 150, true), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  SetScrollPos(bar, SB_CTL, -50, true);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), -10);
  SCROLLINFO info;
  // The range is left out of the mask, so -10 to 100 stays in force and the position of 200 is
  // limited against it.
  info.fMask = SIF_PAGE | SIF_POS;
  info.nPage = 11;
  info.nPos = 200;
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, info, true), 90);  // 100 - (11 - 1)
  info = SCROLLINFO{};
  info.fMask = SIF_ALL;
  // Reads everything back in one go, to show that the page and the limited position were stored
  // and the range left alone.
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, info));
  EXPECT_EQ(info.nMin, -10);
  EXPECT_EQ(info.nMax, 100);
  EXPECT_EQ(info.nPage, 11u);
  EXPECT_EQ(info.nPos, 90);
  // The window keeps no bars of its own for it.
  EXPECT_EQ(GetWindowLongA(bar, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(ControlsTest, ScrollBarClicksAndThumbDragsTellTheParentWithTheBarInLParam) {
  const HWND bar = Control("SCROLLBAR", SBS_VERT, {10, 10, 27, 210});  // 17 x 200
  SetScrollRange(bar, SB_CTL, 0, 100, false);
  Pump();
  std::vector<UINT> barLog;
  gBarLog = &barLog;
  // Fetched before the next line replaces it; the other way round, LoggedBarProc would call itself
  // without end.
  gBarProc = GetWindowProc(bar);
  SetWindowLongPtrW(bar, GWL_WNDPROC, WndProcToLong(WNDPROC(&LoggedBarProc)));
  // Returns the full wParams of the scroll messages since the last reading, with the thumb
  // position still in the high word, and checks on the way that each one names the bar.
  auto codes = [&] {
    std::vector<WPARAM> out;
    for (const TMsg& m : Take(WM_VSCROLL)) {
      EXPECT_EQ(m.L, Handle(bar));
      out.push_back(m.W);
    }
    return out;
  };

  ClickAt({18, 205});  // the down arrow
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
  // Exactly one change of capture for a whole click: the bar must give it up once, not again while
  // handling the loss.
  EXPECT_EQ(barLog, std::vector<UINT>{WM_CAPTURECHANGED});
  EXPECT_EQ(GetCapture(), HWND());
  // The parent only logs and never sets a position, so after the arrow click the thumb is still at
  // the top and this point is below it.
  ClickAt({18, 150});  // below the thumb (at the top)
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_PAGEDOWN, SB_ENDSCROLL}));
  ClickAt({18, 12});  // the up arrow
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL}));

  // The thumb (just below the up arrow) dragged down to the middle.
  barLog.clear();
  // The whole drag is queued before the pump. Its single move is expected to give one
  // SB_THUMBTRACK, followed by the final position and the end.
  Backend().InjectMouseMove({18, 30});
  Backend().InjectMouseButton(VK_LBUTTON, true);
  Backend().InjectMouseMove({18, 110});
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  const std::vector<WPARAM> drag = codes();
  ASSERT_EQ(drag.size(), 3u);
  EXPECT_EQ(drag[0] & 0xFFFF, SB_THUMBTRACK);
  const WPARAM track = drag[0] >> 16;
  // The drag ends at y = 110, halfway along a bar from 10 to 210. The limits are loose because the
  // exact value depends on the sizes of the arrows and the thumb.
  EXPECT_GT(track, 30u);
  EXPECT_LT(track, 70u);
  // The final position must equal the last one tracked: a track of 50 is followed by
  // SB_THUMBPOSITION with 50 in the high word.
  EXPECT_EQ(drag[1], SB_THUMBPOSITION | (track << 16));
  EXPECT_EQ(drag[2], SB_ENDSCROLL);
  EXPECT_EQ(barLog, std::vector<UINT>{WM_CAPTURECHANGED});
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);  // the parent moves it, not the bar
  // barLog is a local of this test while the bar lives on until it is destroyed, so the logging
  // has to end here.
  gBarLog = nullptr;

  // A horizontal bar tells with WM_HSCROLL; a disabled one tells nothing.
  const HWND hbar = Control("SCROLLBAR", SBS_HORZ, {40, 10, 240, 27});
  SetScrollRange(hbar, SB_CTL, 0, 10, false);
  // Close to the right end at x = 240, so the click lands on the right arrow; it sends the same
  // code as the down arrow of a vertical bar.
  ClickAt({235, 18});
  const auto h = Take(WM_HSCROLL);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].W, SB_LINEDOWN);
  EXPECT_EQ(h[0].L, Handle(hbar));
  EnableWindow(hbar, false);
  ClickAt({235, 18});
  EXPECT_TRUE(Take(WM_HSCROLL).empty());
}

TEST_F(ControlsTest, ScrollBarKeysScrollAndEndOnRelease) {
  const HWND bar = Control("SCROLLBAR", SBS_VERT | WS_TABSTOP, {10, 10, 27, 210});
  const HWND hbar = Control("SCROLLBAR", SBS_HORZ, {40, 10, 240, 27});
  SetScrollRange(bar, SB_CTL, 0, 100, false);
  SetScrollRange(hbar, SB_CTL, 0, 100, false);
  struct TCase {
    uint8_t Key;
    WPARAM Code;
  };
  // The arrow keys of both directions work on either kind of bar: VK_LEFT scrolls a vertical one
  // up a line, just as VK_UP does.
  const TCase cases[] = {{VK_UP, SB_LINEUP},       {VK_LEFT, SB_LINEUP},     {VK_DOWN, SB_LINEDOWN},
                         {VK_RIGHT, SB_LINEDOWN},  {VK_PRIOR, SB_PAGEUP},    {VK_NEXT, SB_PAGEDOWN},
                         {VK_HOME, SB_TOP},        {VK_END, SB_BOTTOM}};
  SetFocus(bar);
  for (const TCase& c : cases) {
    Backend().PressKey(c.Key);
    Pump();
    // One key press gives exactly two messages, the scroll code and then the end that comes with
    // the release.
    EXPECT_EQ(Take(WM_VSCROLL), (std::vector<TMsg>{{WM_VSCROLL, c.Code, Handle(bar)},
                                                   {WM_VSCROLL, SB_ENDSCROLL, Handle(bar)}}))
        << int{c.Key};
  }
  // Without a tab stop the bar can still be given the focus by a direct call; only a mouse press
  // leaves it alone, as the end of the test shows.
  SetFocus(hbar);
  Backend().PressKey(VK_NEXT);
  Pump();
  EXPECT_EQ(Take(WM_HSCROLL), (std::vector<TMsg>{{WM_HSCROLL, SB_PAGEDOWN, Handle(hbar)},
                                                 {WM_HSCROLL, SB_ENDSCROLL, Handle(hbar)}}));
  // A press takes the focus only with a tab stop.
  ClickAt({18, 150});
  // The focus was on the horizontal bar until now, so this click really moved it.
  EXPECT_EQ(GetFocus(), bar);
  ClickAt({150, 18});
  EXPECT_EQ(GetFocus(), bar);
}

// ---- Together ----------------------------------------------------------------------------------

TEST_F(ControlsTest, ControlsMatchTheGolden) {
  const HWND plain = Control("BUTTON", BS_PUSHBUTTON, {10, 10, 85, 33}, "Plain");
  Control("BUTTON", BS_DEFPUSHBUTTON, {95, 10, 170, 33}, "Default");
  const char* names[] = {"Off", "On", "Grayed"};
  for (int i = 0; i < 3; ++i) {
    // The rows are 17 high and 20 apart, so the last box covers 85 to 102 and stays clear of the
    // radio button at 105.
    const HWND c = Control("BUTTON", BS_3STATE | BS_TOP, {10, 45 + i * 20, 110, 62 + i * 20}, names[i]);
    // The loop index doubles as the check state: 0 unchecked, 1 checked, 2 indeterminate, in the
    // order of the names.
    SendMessageA(c, BM_SETCHECK, static_cast<WPARAM>(i), 0);
  }
  const HWND radio = Control("BUTTON", BS_RADIOBUTTON, {10, 105, 110, 122}, "Radio");
  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  Control("STATIC", SS_LEFT, {10, 130, 110, 150}, "&Label");
  const HWND h = Control("SCROLLBAR", SBS_HORZ, {10, 160, 170, 177});
  SetScrollRange(h, SB_CTL, 0, 100, false);
  // The range has to come first: a new bar's range is 0 to 0, and a position set against that
  // would end up at 0.
  SetScrollPos(h, SB_CTL, 50, false);
  const HWND v = Control("SCROLLBAR", SBS_VERT, {200, 10, 217, 150});
  SetScrollRange(v, SB_CTL, 0, 10, false);
  // The end of the range, which puts this thumb at the bottom while the horizontal one sits in the
  // middle.
  SetScrollPos(v, SB_CTL, 10, false);
  SetFocus(plain);
  // Sent to the parent, from where the change spreads to its children, so one call shows the focus
  // rectangle and the underlines of all the controls.
  ShowCues(parent_, UISF_HIDEFOCUS | UISF_HIDEACCEL);
  Pump();
  const TWindowImage image = Image(parent_);
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/controls/controls");
}

}  // namespace
}  // namespace qv::win::test
