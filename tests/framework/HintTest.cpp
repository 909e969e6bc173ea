/*
 * Checks hints at two levels. The first group drives the application's cycle on a virtual clock:
 * hovering picks a hint control and starts a timer, the timer leads to a request the control can
 * alter or refuse, and an accepted request shows the hint window until a timeout or an input
 * message ends it. The second group uses a hint window alone, with a fake font of fixed width, to
 * check placement, repainting, text measuring and the messages that close it. Times are tested on
 * both sides of their limit, one millisecond apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "foundation/LocaleInfo.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test {
namespace {

// ---- The application's hint cycle on the virtual clock ----

class HintCycleTest : public AppFixture {};

TEST_F(HintCycleTest, ShowsAfterTheLongPauseMovesOnAfterTheShortOneAndHides) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  TTrackedControl* b = Tracked(form, {10, 100, 110, 150}, "Beta");

  HoverOver(a, {130, 130});
  EXPECT_EQ(app_->HintControl(), a);
  // The first hint is due at exactly 500 ms: nothing at 499, shown one millisecond later.
  Pass(499);
  EXPECT_FALSE(HintShown());
  Pass(1);
  ASSERT_TRUE(HintShown());
  EXPECT_EQ(app_->HintWindow()->WideText(), u"Alpha");
  EXPECT_TRUE(app_->HintActive());
  // The request: below the pointer by 3/5 of the cursor height, 4/10 of the screen wide.
  EXPECT_EQ(a->LastInfo.HintPos.X, 130);
  EXPECT_EQ(a->LastInfo.HintPos.Y, 130 + win::GetSystemMetrics(win::SM_CYCURSOR) * 3 / 5);
  // On the 1920 pixel wide screen this is 768. The control starts at (110, 110) on the screen, so
  // the pointer at (130, 130) is reported to it as (20, 20).
  EXPECT_EQ(a->LastInfo.HintMaxWidth, 1920 * 4 / 10);
  EXPECT_EQ(a->LastInfo.CursorPos.X, 20);
  EXPECT_EQ(a->LastInfo.CursorPos.Y, 20);
  EXPECT_EQ(a->LastInfo.HideTimeout, 15000);
  TRect shown;
  win::GetWindowRect(app_->HintWindow()->Handle(), shown);
  EXPECT_EQ(shown.Left, a->LastInfo.HintPos.X);
  EXPECT_EQ(shown.Top, a->LastInfo.HintPos.Y);
  // The hint never takes the activation.
  EXPECT_EQ(win::GetForegroundWindow(), form->Handle());

  // Moving on while a hint is up: the next one after the short pause.
  HoverOver(b, {130, 230});
  // Reaching another control takes the old hint down at once; the new one follows after 50 ms
  // instead of 500.
  EXPECT_FALSE(HintShown());
  Pass(49);
  EXPECT_FALSE(HintShown());
  Pass(1);
  ASSERT_TRUE(HintShown());
  EXPECT_EQ(app_->HintWindow()->WideText(), u"Beta");

  // The hint lasts for the 15000 ms given as HideTimeout in the request, counted from when it was
  // shown.
  Pass(14999);
  EXPECT_TRUE(HintShown());
  Pass(1);
  EXPECT_FALSE(HintShown());

  // A key press ends the hint cycle.
  HoverOver(a, {130, 130});
  // The key is posted, so ProcessMessage has to take it from the queue before the cycle ends.
  // Clearing the timer as well as the control means that no hint can follow later.
  win::PostMessageA(form->Handle(), win::WM_KEYDOWN, 'A', 1);
  app_->ProcessMessage();
  EXPECT_EQ(app_->HintControl(), nullptr);
  EXPECT_EQ(app_->HintTimer(), 0u);
}

TEST_F(HintCycleTest, ARefusedRequestWithAReshowTimeoutAsksAgain) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  // A non-zero answer refuses the hint. With a reshow timeout the control stays the hint control
  // and is asked again, here at 500 and 700 ms.
  a->HintAnswer = 1;
  a->ReshowTimeout = 200;
  HoverOver(a, {130, 130});
  Pass(500);
  EXPECT_EQ(a->HintRequests, 1);
  EXPECT_FALSE(HintShown());
  EXPECT_FALSE(app_->HintActive());
  Pass(199);
  EXPECT_EQ(a->HintRequests, 1);
  Pass(1);
  EXPECT_EQ(a->HintRequests, 2);
  // Without the timeout a refusal ends the cycle.
  a->ReshowTimeout = 0;
  // The second refusal had already started a 200 ms wait, so a third request still comes. That one
  // is refused with no timeout, which ends the cycle, and the further 1000 ms bring no request.
  Pass(200);
  EXPECT_EQ(a->HintRequests, 3);
  EXPECT_EQ(app_->HintControl(), nullptr);
  Pass(1000);
  EXPECT_EQ(a->HintRequests, 3);
}

TEST_F(HintCycleTest, TheMainFormsOwnHintNeverShowsOverItsClientArea) {
  TTestForm* form = Form();
  form->SetHint("Main");
  HoverOver(form, {300, 300});
  EXPECT_EQ(app_->HintControl(), form);
  // The form does become the hint control, but when the pause is over the cycle is dropped instead
  // of showing its hint.
  Pass(500);
  EXPECT_FALSE(HintShown());
  EXPECT_EQ(app_->HintControl(), nullptr);
}

TEST_F(HintCycleTest, NoHintWhileTheCaptureIsHeldOrThePointerLeftTheControl) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  HoverOver(a, {130, 130});
  // The capture is taken after the hover began, so it has to be noticed when the pause ends: the
  // control is not even asked, and the cycle ends.
  win::SetCapture(form->Handle());
  Pass(500);
  EXPECT_EQ(a->HintRequests, 0);
  EXPECT_EQ(app_->HintControl(), nullptr);
  win::ReleaseCapture();

  HoverOver(a, {130, 130});
  // On the screen the control reaches from 110 to 160 vertically, so 300 lies well outside it.
  win::SetCursorPos(130, 300);  // gone from a when the timer fires
  Pass(500);
  EXPECT_EQ(a->HintRequests, 0);
  EXPECT_FALSE(HintShown());
}

TEST_F(HintCycleTest, AnEmptyHintCancelsAnotherControlsHint) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  TTrackedControl* quiet = Tracked(form, {10, 100, 110, 150}, "");
  HoverOver(a, {130, 130});
  HoverOver(quiet, {130, 230});
  // A control with an empty hint ends the pending cycle of the other one without becoming the hint
  // control in the same step. It takes a second hover to get there.
  EXPECT_EQ(app_->HintControl(), nullptr);
  EXPECT_EQ(app_->HintTimer(), 0u);
  // With no hint control it takes the place, and its request shows nothing.
  HoverOver(quiet, {130, 230});
  EXPECT_EQ(app_->HintControl(), quiet);
  Pass(500);
  EXPECT_EQ(quiet->HintRequests, 1);
  EXPECT_FALSE(HintShown());
}

// A hint window class of its own, as a rich hint would be.
class TOtherHint : public THintWindow {
  QV_PUBLISHED(TOtherHint)

 public:
  explicit TOtherHint(TComponent* owner) : THintWindow(owner) {}
};
const TClassInfo& TOtherHint::StaticClass() {
  // The static local is built on the first call and stays the same object afterwards, so classes
  // can be compared by the address of their info, as the test below does.
  static const TClassInfo info = ClassInfoOf<TOtherHint, THintWindow>("TOtherHint");
  return info;
}

TEST_F(HintCycleTest, TheSameHintDataIsNotShownAgainAndAnotherClassReplacesTheWindow) {
  TTestForm* form = Form();
  TTrackedControl* a = Tracked(form, {10, 10, 110, 60}, "Alpha");
  a->HintData = 7;
  HoverOver(a, {130, 130});
  Pass(500);
  ASSERT_TRUE(HintShown());
  EXPECT_EQ(app_->HintWindow()->Tag, 7);
  // The same non-zero data again: the shown hint stays as it is.
  a->SetHint("Changed");
  // Calling ActivateHint directly skips the pauses. The window's Tag holds the data of the hint on
  // show, and equal non-zero data counts as the same hint even though the text has changed.
  app_->ActivateHint(TPoint{130, 130});
  EXPECT_EQ(app_->HintWindow()->WideText(), u"Alpha");
  // Other data shows the new text.
  a->HintData = 8;
  app_->ActivateHint(TPoint{130, 130});
  EXPECT_EQ(app_->HintWindow()->WideText(), u"Changed");

  // A request naming another hint window class gets a window of that class.
  a->HintWindowClass = &TOtherHint::StaticClass();
  a->HintData = 9;
  app_->ActivateHint(TPoint{130, 130});
  EXPECT_EQ(&app_->HintWindow()->ClassType(), &TOtherHint::StaticClass());
  EXPECT_TRUE(HintShown());
  app_->HideHint();
  EXPECT_FALSE(HintShown());
  // Hiding resets the Tag, so the data of the hidden hint is no longer taken for that of a hint on
  // show.
  EXPECT_EQ(app_->HintWindow()->Tag, 0);
}

// ---- The hint window ----

class HintWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    // Every character 6 pixels wide.
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    face.Advance = 6;
    fonts_.System().DefaultSpec = face;
    hint_ = new TCountingHint(nullptr);
  }
  // The hint goes first, while the backend holding its window and the renderer it draws with are
  // still in place. Installing a new backend then leaves nothing of this test's windows to the
  // next.
  void TearDown() override {
    delete hint_;
    gdi::SetTextRenderer(oldRenderer_);
    win::InstallHeadlessBackend();
  }
  // Counts the paints and still runs the real one, so a test can tell a repaint from a call that
  // changed nothing.
  struct TCountingHint : THintWindow {
    using THintWindow::THintWindow;
    void Paint() override {
      ++Paints;
      THintWindow::Paint();
    }
    int Paints = 0;
  };
  TRect Bounds() const {
    TRect r;
    win::GetWindowRect(hint_->Handle(), r);
    return r;
  }
  // Measures with the hint's own canvas and therefore its own font. This call gives ampersands no
  // special meaning, so each one counts towards the width.
  int32_t TextWidth(const std::u16string& text) {
    TSize size;
    gdi::GetTextExtentPoint32W(hint_->Canvas().ReadyHandle(), text.data(),
                               static_cast<int>(text.size()), &size);
    return size.cx;
  }

  win::THeadlessBackend* backend_ = nullptr;
  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TCountingHint* hint_ = nullptr;
};

TEST_F(HintWindowTest, IsATransparentToolPopupWithTheStatusFont) {
  hint_->HandleNeeded();
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(hint_->Handle(), win::GWL_STYLE)) &
                ~win::WS_VISIBLE,
            win::WS_POPUP | win::WS_BORDER);
  EXPECT_EQ(static_cast<uint32_t>(win::GetWindowLongA(hint_->Handle(), win::GWL_EXSTYLE)),
            win::WS_EX_TOOLWINDOW);
  const auto classStyle =
      static_cast<uint32_t>(win::GetClassLongPtr(hint_->Handle(), win::GCL_STYLE));
  EXPECT_EQ(classStyle & (win::CS_SAVEBITS | win::CS_DROPSHADOW),
            win::CS_SAVEBITS | win::CS_DROPSHADOW);
  win::NONCLIENTMETRICSA metrics;
  // The size has to be filled in before the call, since it tells the system which form of the
  // structure it is given.
  metrics.cbSize = win::kNonClientMetricsSizeA;
  ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, 0, &metrics, 0));
  EXPECT_EQ(hint_->Canvas().Font().HeightValue(), metrics.lfStatusFont.lfHeight);
}

TEST_F(HintWindowTest, StaysOnTheScreen) {
  struct Case {
    TRect asked;
    // The asked size of 100 by 20 grows to 102 by 22, and the window is then moved, not shrunk, to
    // fit the 1920 by 1080 screen. At the right edge left is 1920 - 2 - 102 = 1816; at the bottom
    // top is 1080 - 2 - 22 = 1056.
    TRect want;
  } cases[] = {
      {{100, 100, 200, 120}, {100, 100, 202, 122}},        // two pixels for the border
      {{1900, 100, 2000, 120}, {1816, 100, 1918, 122}},    // ends 2 px before the right edge
      {{-50, 100, 50, 120}, {0, 100, 102, 122}},           // starts at the left edge
      {{100, 1070, 200, 1090}, {100, 1056, 202, 1078}},    // bottom 2 px above the edge
      {{-50, -30, 50, -10}, {0, 0, 102, 22}},
  };
  for (const Case& c : cases) {
    hint_->ActivateHint(c.asked, u"tip");
    EXPECT_EQ(Bounds(), c.want) << c.asked.Left << "," << c.asked.Top;
  }
}

TEST_F(HintWindowTest, TheSameHintIsNotRepaintedAndNeverTakesTheFocus) {
  const win::HWND before = win::GetForegroundWindow();
  hint_->ActivateHint({100, 100, 200, 120}, u"Save");
  ASSERT_TRUE(win::IsWindowVisible(hint_->Handle()));
  EXPECT_EQ(hint_->Paints, 1);
  EXPECT_EQ(win::GetForegroundWindow(), before);
  EXPECT_NE(win::GetFocus(), hint_->Handle());
  // Same text and same rectangle: nothing is painted again. A change of either one alone, as in
  // the next two calls, costs one paint each.
  hint_->ActivateHint({100, 100, 200, 120}, u"Save");
  EXPECT_EQ(hint_->Paints, 1);
  hint_->ActivateHint({100, 100, 200, 120}, u"Save as");
  EXPECT_EQ(hint_->Paints, 2);
  hint_->ActivateHint({110, 100, 210, 120}, u"Save as");
  EXPECT_EQ(hint_->Paints, 3);
  // Destroyed and shown again.
  hint_->ReleaseHandle();
  EXPECT_FALSE(hint_->HandleAllocated());
  // Text and rectangle equal the last ones, but the window is gone. The shortcut for an unchanged
  // hint must not apply here, or nothing would appear.
  hint_->ActivateHint({110, 100, 210, 120}, u"Save as");
  EXPECT_TRUE(win::IsWindowVisible(hint_->Handle()));
}

TEST_F(HintWindowTest, MeasuresAmpersandsAsTheyAre) {
  std::u16string text = u"Find && Replace";
  const TRect r = hint_->CalcHintRect(300, text);
  EXPECT_EQ(text, u"Find && Replace");
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  // At 6 pixels a character the 15 characters take 90 pixels plus a margin on both sides. Were the
  // pair drawn as one ampersand, the text would be 84 pixels wide and the hint too narrow.
  EXPECT_EQ(r.Right, TextWidth(u"Find && Replace") + 2 * HintMargin);
  EXPECT_GT(r.Right, TextWidth(u"Find & Replace") + 2 * HintMargin);
}

TEST_F(HintWindowTest, BreaksALongPathByInsertedSpaces) {
  // The path has 108 characters and no space, so at 6 pixels each it needs 648 pixels and has no
  // place where a line limited to 300 could break.
  const std::u16string path =
      u"C:\\Documents\\Projects\\Quarterly\\Reports\\Archive\\2026\\December\\"
      u"Final_version_of_the_summary_for_the_board.rtf";
  std::u16string text = path;
  const TRect r = hint_->CalcHintRect(300, text);
  ASSERT_NE(text, path);
  std::u16string joined;
  std::vector<std::u16string> pieces(1);
  // Since the path has no spaces of its own, each space found was inserted. Taking them out must
  // give the path back, and the pieces between them are the parts that may stand on a line.
  for (char16_t ch : text) {
    if (ch == u' ') {
      pieces.emplace_back();
    } else {
      joined.push_back(ch);
      pieces.back().push_back(ch);
    }
  }
  EXPECT_EQ(joined, path);
  EXPECT_GE(pieces.size(), 2u);
  for (const std::u16string& piece : pieces) {
    EXPECT_LE(TextWidth(piece), 300);
    // An empty piece would mean a space at either end of the text or two in a row.
    EXPECT_GE(piece.size(), 1u);
  }
  EXPECT_LE(r.Right, 300 + 2 * HintMargin);
  EXPECT_GT(r.Bottom, 2 * (r.Bottom - 2 * HintMargin) / static_cast<int32_t>(pieces.size()));

  // Short text is left alone.
  std::u16string shortText = u"Open";
  hint_->CalcHintRect(300, shortText);
  EXPECT_EQ(shortText, u"Open");
}

TEST_F(HintWindowTest, ClicksFallThroughToTheWindowBelow) {
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &win::DefWindowProcA;
  wc.lpszClassName = "QvHintBelow";
  win::RegisterClassA(wc);
  const win::HWND below = win::CreateWindowExA(0, "QvHintBelow", "", win::WS_POPUP | win::WS_VISIBLE,
                                               50, 50, 400, 400, win::HWND(), 0, 0, nullptr);
  hint_->ActivateHint({100, 100, 200, 120}, u"tip");
  // The point lies inside both windows and the hint is the one shown last, yet the lookup finds
  // the window underneath, so a click there would not land on the hint.
  EXPECT_EQ(win::WindowFromPoint(TPoint{150, 110}), below);
  win::DestroyWindow(below);
  win::UnregisterClassA("QvHintBelow", 0);
}

TEST_F(HintWindowTest, MessagesThatEndAHint) {
  // Keys, commands, activation changes and most mouse input end a hint; mouse movement, timers and
  // painting do not, as they occur while it is meant to stay up. The neighbours 0x108 and 0x109
  // pin down one limit exactly.
  struct Case {
    uint32_t msg;
    bool ends;
  } cases[] = {{win::WM_KEYDOWN, true},      {win::WM_SYSCHAR, true},
               {0x108, true},                {0x109, false},
               {win::WM_MOUSEMOVE, false},   {win::WM_LBUTTONDOWN, true},
               {win::WM_MOUSEWHEEL, true},   {win::WM_XBUTTONDOWN, false},
               {win::WM_COMMAND, true},      {CM_ACTIVATE, true},
               {CM_DEACTIVATE, true},        {CM_APPSYSCOMMAND, true},
               {win::WM_TIMER, false},       {win::WM_PAINT, false}};
  for (const Case& c : cases) {
    win::MSG msg;
    msg.message = c.msg;
    EXPECT_EQ(hint_->EndsHint(msg), c.ends) << std::hex << c.msg;
  }
}

}  // namespace
}  // namespace qv::test
