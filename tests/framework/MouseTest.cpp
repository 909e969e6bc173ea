#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "AppTestSupport.h"
#include "framework/Menus.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::test {
namespace {

using TLog = std::vector<std::string>;

LPARAM PointParam(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) |
                             ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// Writes the mouse events of a control into a log that outlives it.
void RecordEvents(TControl* control, TLog& log) {
  auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
  auto where = [](TShiftState shift, int32_t x, int32_t y) {
    return " " + std::to_string(x) + "," + std::to_string(y) +
           ((shift & ssDouble) ? " double" : "");
  };
  control->OnMouseDown = [&log, button, where](TControl*, TMouseButton b, TShiftState s, int32_t x,
                                               int32_t y) {
    log.push_back(std::string("down ") + button(b) + where(s, x, y));
  };
  control->OnMouseUp = [&log, button, where](TControl*, TMouseButton b, TShiftState s, int32_t x,
                                             int32_t y) {
    log.push_back(std::string("up ") + button(b) + where(s, x, y));
  };
  control->OnClick = [&log](TControl*) { log.push_back("click"); };
  control->OnDblClick = [&log](TControl*) { log.push_back("dblclick"); };
}

// A windowed container that notes the WM_CONTEXTMENU messages its window receives.
class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* owner) : TCustomControl(owner) {}
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == win::WM_CONTEXTMENU) ContextMenus.push_back(message.LParam);
    TCustomControl::WndProc(message);
  }
  std::vector<LPARAM> ContextMenus;
};

// A scroll bar as the wheel sees it: one step moves it by its small change.
class TStandInScrollBar : public TWinControl, public TWheelScrollBar {
 public:
  explicit TStandInScrollBar(TComponent* owner) : TWinControl(owner) {}
  void WheelStep(int32_t direction) override { Position += SmallChange * direction; }
  int32_t Position = 0;
  int32_t SmallChange = 1;
};

template <class C>
C* Child(TWinControl* parent, TRect bounds) {
  auto* control = new C(nullptr);
  control->SetParent(parent);
  control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  if constexpr (std::is_base_of_v<TWinControl, C>) control->UpdateShowing();
  return control;
}

class MouseTest : public AppFixture {
 protected:
  void Move(TPoint screen) {
    backend_->InjectMouseMove(screen);
    Drain();
  }
  void Button(uint8_t button, bool down) {
    backend_->InjectMouseButton(button, down);
    Drain();
  }
  void ClickAt(TPoint screen, uint8_t button = VK_LBUTTON) {
    backend_->Click(screen, button);
    Drain();
  }
  // Whether anyone holds Escape as a hot key: a second holder is refused.
  bool EscapeHeld() {
    if (!win::RegisterHotKey(app_->Handle(), 99, 0, VK_ESCAPE)) return true;
    win::UnregisterHotKey(app_->Handle(), 99);
    return false;
  }
};

// ---- Clicks, releases and double clicks ----

TEST_F(MouseTest, ReleaseOutsideGivesMouseUpWithoutClickThroughTheCapture) {
  struct TCase {
    TPoint Release;
    TLog Expected;
  } cases[] = {
      {{130, 130}, {"down L 20,20", "click", "up L 20,20"}},
      // Outside the control and the form: the capture still routes it to the control.
      {{50, 60}, {"down L 20,20", "up L -60,-50"}},
  };
  for (const TCase& c : cases) {
    TTestForm* form = Form();
    auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
    TLog log;
    RecordEvents(control, log);
    Move({130, 130});
    Button(VK_LBUTTON, true);
    // The windowless control holds the capture through its parent's window.
    EXPECT_EQ(CaptureControl(), control);
    EXPECT_EQ(GetCaptureControl(), control);
    EXPECT_TRUE(control->MouseCapture());
    EXPECT_EQ(win::GetCapture(), form->Handle());
    EXPECT_TRUE(control->ControlState() & csLButtonDown);
    Move(c.Release);
    Button(VK_LBUTTON, false);
    EXPECT_EQ(log, c.Expected);
    EXPECT_EQ(CaptureControl(), nullptr);
    EXPECT_FALSE(win::GetCapture());
    EXPECT_FALSE(control->ControlState() & (csLButtonDown | csClicked));
    EXPECT_FALSE(EscapeHeld());
  }
}

TEST_F(MouseTest, AControlFreedInItsOwnClickGetsNoMouseUp) {
  TTestForm* form = Form();
  auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
  TLog log;
  RecordEvents(control, log);
  control->OnClick = [&](TControl* sender) {
    log.push_back("click");
    delete sender;
  };
  ClickAt({130, 130});
  EXPECT_EQ(log, (TLog{"down L 20,20", "click"}));
  EXPECT_EQ(form->GetControlCount(), 0);
  EXPECT_EQ(ClickGuard(), nullptr);
  EXPECT_EQ(CaptureControl(), nullptr);
}

TEST_F(MouseTest, DoubleClicksNeedCsDoubleClicks) {
  struct TCase {
    bool DoubleClicks;
    TLog Expected;
  } cases[] = {
      // The double click is no click of its own.
      {true,
       {"down L 20,20", "click", "up L 20,20", "dblclick", "down L 20,20 double", "up L 20,20"}},
      // A second press: no double flag, no DblClick, an ordinary click.
      {false, {"down L 20,20", "click", "up L 20,20", "down L 20,20", "click", "up L 20,20"}},
  };
  for (const TCase& c : cases) {
    TTestForm* form = Form();
    auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
    if (!c.DoubleClicks)
      control->SetControlStyle(control->ControlStyle() & static_cast<uint16_t>(~csDoubleClicks));
    TLog log;
    RecordEvents(control, log);
    ClickAt({130, 130});
    ClickAt({130, 130});
    EXPECT_EQ(log, c.Expected) << "csDoubleClicks " << c.DoubleClicks;
  }
}

TEST_F(MouseTest, CancelModeWithTheButtonDownEndsThePressOutside) {
  for (bool windowed : {false, true}) {
    TTestForm* form = Form();
    TControl* control = windowed ? static_cast<TControl*>(Child<TPanel>(form, {10, 10, 60, 60}))
                                 : Child<TGraphicControl>(form, {10, 10, 60, 60});
    TLog log;
    RecordEvents(control, log);
    Move({130, 130});
    Button(VK_LBUTTON, true);
    ASSERT_TRUE(control->MouseCapture()) << "windowed " << windowed;
    EXPECT_TRUE(EscapeHeld());
    win::SendMessageA(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    EXPECT_EQ(log, (TLog{"down L 20,20", "up L -1,-1"})) << "windowed " << windowed;
    EXPECT_FALSE(control->MouseCapture());
    EXPECT_FALSE(win::GetCapture());
    EXPECT_FALSE(EscapeHeld());
    // The real release that follows makes no click either.
    Button(VK_LBUTTON, false);
    EXPECT_EQ(log, (TLog{"down L 20,20", "up L -1,-1", "up L 20,20"})) << "windowed " << windowed;
  }
}

// ---- Pop-up menus ----

TEST_F(MouseTest, RightClickShowsTheNearestMenuUpToAPopupBoundary) {
  TTestForm* form = Form();
  auto* panel = Child<TPanel>(form, {0, 0, 300, 200});
  auto* inner = Child<TPanel>(panel, {10, 10, 210, 110});
  auto* control = Child<TGraphicControl>(inner, {10, 10, 60, 60});
  auto menu = std::make_unique<TPopupMenu>(nullptr);
  int popups = 0;
  menu->OnPopup = [&](TPopupMenu*) { ++popups; };
  panel->SetPopupMenu(menu.get());
  TLog log;
  RecordEvents(control, log);

  // The panel's menu for the child without one, at the click's screen point.
  ClickAt({125, 125}, VK_RBUTTON);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent, control);
  EXPECT_EQ(menu->PopupPoint, (TPoint{125, 125}));
  EXPECT_EQ(log, (TLog{"down R 5,5", "up R 5,5"}));
  EXPECT_TRUE(inner->ContextMenus.empty());

  // A boundary in between: no menu, and the window's default handling sends the system's
  // context-menu message with the screen point.
  menu->PopupComponent = nullptr;
  inner->SetControlStyle(inner->ControlStyle() | csPopupBoundary);
  ClickAt({126, 127}, VK_RBUTTON);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent, nullptr);
  EXPECT_EQ(inner->ContextMenus, (std::vector<LPARAM>{PointParam(126, 127)}));

  // A menu freed before its control is forgotten.
  menu.reset();
  EXPECT_EQ(panel->PopupMenu(), nullptr);
  ClickAt({125, 125}, VK_RBUTTON);
  EXPECT_EQ(inner->ContextMenus.size(), 2u);
}

// ---- The wheel ----

TEST_F(MouseTest, WheelStepsAScrollBarPerStartedNotch) {
  struct TCase {
    int16_t Delta;
    int32_t SmallChange;
    int32_t Position;
  } cases[] = {{120, 1, -3}, {-120, 1, 3}, {40, 1, -3}, {-240, 1, 6}, {-120, 5, 15}, {0, 1, 0}};
  for (const TCase& c : cases) {
    TTestForm* form = Form();
    auto* bar = Child<TStandInScrollBar>(form, {280, 0, 300, 200});
    bar->SmallChange = c.SmallChange;
    win::SetCursorPos(150, 150);  // over the bar's parent
    const LRESULT result = win::SendMessageA(
        bar->Handle(), win::WM_MOUSEWHEEL,
        static_cast<WPARAM>(static_cast<uint16_t>(c.Delta)) << 16, PointParam(150, 150));
    EXPECT_EQ(bar->Position, c.Position) << c.Delta;
    EXPECT_EQ(result, c.Delta != 0 ? 1 : 0) << c.Delta;
  }
}

TEST_F(MouseTest, WheelOverAWindowlessChildReachesItsWheelTarget) {
  TTestForm* form = Form();
  auto* bar = Child<TStandInScrollBar>(form, {280, 0, 300, 200});
  auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
  control->SetWheelTarget(bar);
  // The wheel's point is a screen point: (120, 120) lies over the child at client (20, 20).
  const WPARAM notch = static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16;
  win::SetCursorPos(120, 120);
  win::SendMessageA(form->Handle(), win::WM_MOUSEWHEEL, notch, PointParam(120, 120));
  EXPECT_EQ(bar->Position, 3);
  // The pointer away from the bar's parent: nothing moves.
  win::SetCursorPos(50, 50);
  win::SendMessageA(form->Handle(), win::WM_MOUSEWHEEL, notch, PointParam(120, 120));
  EXPECT_EQ(bar->Position, 3);
}

TEST_F(MouseTest, WheelScrollsAScrollingWindowByItsIncrement) {
  TTestForm* form = Form();
  auto* box = Child<TScrollBox>(form, {0, 0, 200, 100});
  box->VertScrollBar()->SetRange(1000);
  const WPARAM down = static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16;
  win::SetCursorPos(150, 150);
  win::SendMessageA(box->Handle(), win::WM_MOUSEWHEEL, down, PointParam(150, 150));
  EXPECT_EQ(box->VertScrollBar()->Position(), 3 * box->VertScrollBar()->Increment());
  // Over the form but not over the box: the box passes it on, and the form has nothing to
  // scroll.
  win::SetCursorPos(350, 150);
  win::SendMessageA(box->Handle(), win::WM_MOUSEWHEEL, down, PointParam(350, 150));
  EXPECT_EQ(box->VertScrollBar()->Position(), 3 * box->VertScrollBar()->Increment());
}

// ---- Capture and the Escape hot key ----

TEST_F(MouseTest, EscapeIsHeldOnceWhileTheCaptureLastsAndCancelsIt) {
  TTestForm* form = Form();
  auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
  auto* other = Child<TGraphicControl>(form, {100, 10, 160, 60});
  TLog log;
  RecordEvents(control, log);

  control->SetMouseCapture(true);
  EXPECT_TRUE(HotKeyManager().EscapeKeyRegistered());
  EXPECT_TRUE(EscapeHeld());
  // Another capture gives the key back and takes it again: still one registration.
  other->SetMouseCapture(true);
  EXPECT_EQ(GetCaptureControl(), other);
  EXPECT_FALSE(control->MouseCapture());
  SetCaptureControl(control);
  EXPECT_EQ(app_->WindowHookCount(), 1);

  // Escape cancels the capture through the application's window and gives the key back.
  backend_->PressKey(VK_ESCAPE);
  Drain();
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_FALSE(HotKeyManager().EscapeKeyRegistered());
  EXPECT_FALSE(EscapeHeld());
  EXPECT_EQ(app_->WindowHookCount(), 0);

  // A windowless control without a parent cannot take the capture; the old one is released.
  auto orphan = std::make_unique<TGraphicControl>(nullptr);
  control->SetMouseCapture(true);
  SetCaptureControl(orphan.get());
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_FALSE(win::GetCapture());
  EXPECT_FALSE(EscapeHeld());

  // A control freed while it holds the capture releases it.
  other->SetMouseCapture(true);
  delete other;
  EXPECT_EQ(CaptureControl(), nullptr);
  EXPECT_FALSE(win::GetCapture());
  EXPECT_FALSE(EscapeHeld());
  // Freed after the capture went to another window: that window keeps it.
  auto* panel = Child<TPanel>(form, {200, 10, 260, 60});
  control->SetMouseCapture(true);
  win::SetCapture(panel->Handle());
  delete control;
  EXPECT_EQ(CaptureControl(), nullptr);
  EXPECT_EQ(win::GetCapture(), panel->Handle());
  panel->ReleaseCapture();
  EXPECT_FALSE(win::GetCapture());
  EXPECT_FALSE(EscapeHeld());
}

TEST_F(MouseTest, EscapeHeldElsewhereIsLeftAlone) {
  TTestForm* form = Form();
  auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
  // Another part of the program holds Escape under the same id on the same window.
  ASSERT_TRUE(win::RegisterHotKey(app_->Handle(), kEscapeHotKeyId, 0, VK_ESCAPE));
  control->SetMouseCapture(true);
  EXPECT_EQ(GetCaptureControl(), control);
  EXPECT_FALSE(HotKeyManager().EscapeKeyRegistered());
  control->SetMouseCapture(false);
  // Its registration survived the capture.
  EXPECT_TRUE(win::UnregisterHotKey(app_->Handle(), kEscapeHotKeyId));

  // And the other way round: while the capture holds it, the other part is refused.
  control->SetMouseCapture(true);
  EXPECT_FALSE(win::RegisterHotKey(app_->Handle(), kEscapeHotKeyId, 0, VK_ESCAPE));
  EXPECT_TRUE(HotKeyManager().EscapeKeyRegistered());
  control->SetMouseCapture(false);
  EXPECT_FALSE(EscapeHeld());
}

// ---- Controls under points, the pointer shape ----

TEST_F(MouseTest, DisabledControlsAreFoundOnlyWhenAllowed) {
  TTestForm* form = Form();
  auto* windowless = Child<TGraphicControl>(form, {10, 10, 60, 60});
  auto* windowed = Child<TPanel>(form, {100, 10, 160, 60});
  auto* enabled = Child<TGraphicControl>(form, {200, 10, 260, 60});
  windowless->SetEnabled(false);
  windowed->SetEnabled(false);
  struct TCase {
    TPoint Screen;
    TControl* Allowed;
    TControl* NotAllowed;
  } cases[] = {
      {{120, 120}, windowless, form},
      {{220, 120}, windowed, form},
      {{320, 120}, enabled, enabled},
      {{400, 300}, form, form},
      // No window of the program there.
      {{50, 50}, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ControlAtPoint(c.Screen, true), c.Allowed) << c.Screen.X;
    EXPECT_EQ(ControlAtPoint(c.Screen, false), c.NotAllowed) << c.Screen.X;
  }
  EXPECT_EQ(WindowControlAtPoint({220, 120}), form);
  EXPECT_EQ(OwnWindowAtPoint({120, 120}), form->Handle());
  EXPECT_FALSE(OwnWindowAtPoint({50, 50}));
}

TEST_F(MouseTest, SetCursorShowsTheWindowlessChildsCursorElseTheControls) {
  TTestForm* form = Form();
  auto* control = Child<TGraphicControl>(form, {10, 10, 60, 60});
  control->SetCursor(3);
  const LPARAM client = win::HTCLIENT | (static_cast<LPARAM>(win::WM_MOUSEMOVE) << 16);
  const WPARAM own = static_cast<WPARAM>(form->Handle().Value);

  win::SetCursorPos(120, 120);
  EXPECT_EQ(win::SendMessageA(form->Handle(), win::WM_SETCURSOR, own, client), 1);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(3));
  // Elsewhere the form's own cursor; none set: the window class's.
  win::SetCursorPos(300, 200);
  EXPECT_EQ(win::SendMessageA(form->Handle(), win::WM_SETCURSOR, own, client), 1);
  EXPECT_EQ(win::GetCursor(), win::LoadCursor(0, win::IDC_ARROW));
  // A changed cursor under the pointer is shown at once.
  form->SetCursor(4);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(4));
}

LRESULT PlainWindowProc(win::HWND w, win::UINT msg, WPARAM wp, LPARAM lp) {
  return win::DefWindowProcA(w, msg, wp, lp);
}

TEST_F(MouseTest, APressOnADisabledFormBringsTheProgramsLastPopupToTheFront) {
  TTestForm* main = Form();
  TTestForm* dialog = Form({200, 200, 300, 300}, false);
  win::EnableWindow(main->Handle(), false);
  // Another program's window in front.
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &PlainWindowProc;
  wc.lpszClassName = "QvMouseTestForeign";
  win::RegisterClassA(wc);
  const win::HWND foreign =
      win::CreateWindowExA(0, "QvMouseTestForeign", "", win::WS_POPUP | win::WS_VISIBLE, 600, 600,
                           100, 100, win::HWND(), 0, 0, nullptr);
  win::SetForegroundWindow(foreign);
  ASSERT_EQ(win::GetLastActivePopup(app_->Handle()), dialog->Handle());

  const WPARAM own = static_cast<WPARAM>(main->Handle().Value);
  const LPARAM moved = (win::HTERROR & 0xFFFF) | (static_cast<LPARAM>(win::WM_MOUSEMOVE) << 16);
  win::SendMessageA(main->Handle(), win::WM_SETCURSOR, own, moved);
  EXPECT_EQ(win::GetForegroundWindow(), foreign);  // only a press does it
  const LPARAM pressed = (win::HTERROR & 0xFFFF) | (static_cast<LPARAM>(win::WM_LBUTTONDOWN) << 16);
  win::SendMessageA(main->Handle(), win::WM_SETCURSOR, own, pressed);
  EXPECT_EQ(win::GetForegroundWindow(), dialog->Handle());
  win::DestroyWindow(foreign);
  win::UnregisterClassA("QvMouseTestForeign", 0);
}

}  // namespace
}  // namespace qv::test
