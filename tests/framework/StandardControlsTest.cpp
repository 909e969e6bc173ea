// The standard controls on a form of the headless window system with the fake font (every
// character 6 pixels wide, lines 12 high): clicks and their states, the default button and
// the dialog keys, accelerators and the hot-key edit rule, the scroll bar's range and
// scrolling, the label's size and focus control, reading from a form description, and the
// look of them all against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "framework/AppTestSupport.h"
#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "foundation/Resources.h"
#include "framework/HotKeyEdit.h"
#include "framework/StandardControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::standard_controls_test {

// A class derived from the hot-key edit under another name.
class TShortcutEdit : public THotKey {
  // The macro declares StaticClass, which is defined just below. A class using it has to supply
  // that definition, or the program does not link.
  QV_PUBLISHED(TShortcutEdit)

 public:
  explicit TShortcutEdit(TComponent* owner) : THotKey(owner) {}
};

// The second template argument makes THotKey the parent in the class information. The hot-key rule
// walks this chain, so TShortcutEdit counts as a hot-key edit although its own name is a different
// one. The local static is built on the first call, and later calls return the same object.
const TClassInfo& TShortcutEdit::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TShortcutEdit, THotKey>("TShortcutEdit");
  return info;
}

// Fixture for these tests. It holds the fake font for the whole test and turns keyboard cues off,
// so that a test wanting underlines and focus marks asks for them itself. The helpers place
// controls and send input through the backend, then drain the loop, so the effects can be checked
// as soon as a helper returns.
class StandardControls : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The cue setting is shared by the whole process, so the old value is kept and TearDown puts
    // it back for the tests that follow.
    cues_ = win::KeyboardCuesShown();
    win::SetKeyboardCuesShown(false);
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    AppFixture::TearDown();
  }

  // A control of class T placed on the parent; with a caption when one is given.
  template <class T>
  T* Add(TWinControl* parent, TRect r, const char* caption = nullptr, TComponent* owner = nullptr) {
    // The owner is null by default and is not the same thing as the parent. A test passes one only
    // when ownership matters, as for the button that sits on one form and belongs to another.
    auto* control = new T(owner);
    control->SetParent(parent);
    // The rectangle gives edges, not a size: {10, 10, 110, 27} makes a control 100 wide and 17
    // high.
    control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    // Set after the bounds, so an auto-sized label ends with the size of its text and not with the
    // size of the rectangle. This is why labels may be given zeros for right and bottom.
    if (caption) control->SetCaption(caption);
    return control;
  }
  // A press and release of the left button at a client point of the control (its middle by
  // default), handled through the application's loop.
  void ClickOn(TControl* control, TPoint at = {-1, -1}) {
    // Only X is tested, so a negative X replaces both coordinates. A control of 100 x 17 is
    // clicked at (50, 8).
    if (at.X < 0) at = {control->Width() / 2, control->Height() / 2};
    // The backend takes screen coordinates, so the client point is converted first.
    backend_->Click(control->ClientToScreen(at));
    Drain();
  }
  void Press(uint8_t vk) {
    backend_->PressKey(vk);
    Drain();
  }
  // The button type is just one part of the style word. Without the mask, bits such as visible or
  // disabled would make the comparisons with the BS_ values fail.
  static uint32_t WindowType(TWinControl* control) {
    return static_cast<uint32_t>(win::GetWindowLongA(control->Handle(), win::GWL_STYLE)) &
           win::BS_TYPEMASK;
  }
  // Asks the window and not the control object, so a test can tell when the two have drifted
  // apart.
  static LRESULT WindowCheck(TWinControl* control) {
    return win::SendMessageA(control->Handle(), win::BM_GETCHECK, 0, 0);
  }

  // As a member, it exists before SetUp runs and goes away after TearDown, so all text measured
  // during a test uses the fake font.
  win::test::TFakeTextScope text_;
  bool cues_ = false;
};

// ---- Check boxes and radio buttons ----

TEST_F(StandardControls, CheckBoxClicksCycleThroughTheStatesAndFireOnClickPerChange) {
  struct Case {
    bool allowGrayed;
    std::vector<TCheckBoxState> states;  // after each click
  };
  // A new box starts unchecked. With AllowGrayed the cycle is unchecked, grayed, checked,
  // unchecked, and the fourth click shows that it starts over. Without it the box just alternates.
  const Case cases[] = {
      {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
      {false, {cbChecked, cbUnchecked, cbChecked}},
  };
  TTestForm* form = Form();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowGrayed);
    auto* box = Add<TCheckBox>(form, {10, 10, 110, 27}, "&Check");
    box->SetAllowGrayed(c.allowGrayed);
    int clicks = 0;
    box->OnClick = [&](TControl*) { ++clicks; };
    for (size_t i = 0; i < c.states.size(); ++i) {
      ClickOn(box);
      EXPECT_EQ(box->State(), c.states[i]) << i;
      // The state is compared as a number, so the enumerators have to keep the values BM_GETCHECK
      // returns: 0 unchecked, 1 checked, 2 grayed.
      EXPECT_EQ(WindowCheck(box), static_cast<LRESULT>(c.states[i])) << i;
      EXPECT_EQ(clicks, static_cast<int>(i + 1));
    }
    // The next round places its box on the same rectangle, so this one has to go first. Its
    // OnClick also refers to the counter of this round, which ends here.
    delete box;
  }

  // In code: once per real change, nothing for the value it has.
  auto* box = Add<TCheckBox>(form, {10, 10, 110, 27}, "Code");
  int clicks = 0;
  box->OnClick = [&](TControl*) { ++clicks; };
  // The new box is already unchecked, so neither this call nor the next is a change.
  box->SetChecked(false);
  box->SetState(cbUnchecked);
  EXPECT_EQ(clicks, 0);
  box->SetState(cbGrayed);  // grayed in code even without AllowGrayed
  box->SetChecked(true);
  box->SetChecked(true);
  // The two changes are unchecked to grayed and grayed to checked. The repeated SetChecked(true)
  // adds nothing.
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(WindowCheck(box), win::BST_CHECKED);
}

TEST_F(StandardControls, CheckingARadioButtonUnchecksOnlyItsSiblings) {
  TTestForm* form = Form();
  // Siblings are the radio buttons with the same parent. Two parents on one form show that Far,
  // alone on the second, keeps its check whatever happens among A, B and C.
  auto* panel = Add<TWinControl>(form, {0, 0, 200, 100});
  auto* other = Add<TWinControl>(form, {0, 120, 200, 220});
  TRadioButton* a = Add<TRadioButton>(panel, {10, 10, 100, 27}, "A");
  TRadioButton* b = Add<TRadioButton>(panel, {10, 30, 100, 47}, "B");
  TRadioButton* c = Add<TRadioButton>(panel, {10, 50, 100, 67}, "C");
  TRadioButton* far = Add<TRadioButton>(other, {10, 10, 100, 27}, "Far");
  std::vector<std::string> clicks;
  // The button is captured by value because the loop variable is gone by the time the handler
  // runs. The shared log is captured by reference.
  for (TRadioButton* r : {a, b, c, far}) r->OnClick = [&clicks, r](TControl*) { clicks.push_back(r->GetCaption()); };
  far->SetChecked(true);
  a->SetChecked(true);
  // Checking in code fires OnClick too, so the entries made by the setup are dropped before the
  // part under test.
  clicks.clear();

  ClickOn(b);
  EXPECT_EQ(clicks, std::vector<std::string>{"B"});  // the unchecked one fires nothing
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(far->Checked());
  EXPECT_EQ(WindowCheck(a), 0);
  EXPECT_EQ(WindowCheck(b), 1);
  // The tab stop follows the check.
  EXPECT_FALSE(a->TabStop());
  EXPECT_TRUE(b->TabStop());
  // Clicking the checked one again changes nothing.
  ClickOn(b);
  EXPECT_EQ(clicks.size(), 1u);

  c->SetChecked(true);
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(far->Checked());
  c->SetChecked(false);  // unchecking fires nothing and checks no other
  EXPECT_EQ(clicks, (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(a->Checked() || b->Checked() || c->Checked());

  // A double click on a radio button is its OnDblClick.
  int doubles = 0;
  a->OnDblClick = [&](TControl*) { ++doubles; };
  // ClickOn is not used here because it drains after each click. Both clicks go to the same point
  // and are handled together, so the second can count as a double click.
  backend_->Click(a->ClientToScreen({5, 5}));
  backend_->Click(a->ClientToScreen({5, 5}));
  Drain();
  EXPECT_EQ(doubles, 1);
  EXPECT_TRUE(a->Checked());
}

// ---- Push buttons, the default button and the dialog keys ----

TEST_F(StandardControls, EnterClicksTheFocusedButtonElseTheDefaultAndEscTheCancelButton) {
  TTestForm* form = Form();
  auto* edit = Add<TWinControl>(form, {10, 10, 100, 30});
  edit->SetTabStop(true);
  TButton* ok = Add<TButton>(form, {10, 40, 85, 63}, "OK");
  TButton* other = Add<TButton>(form, {95, 40, 170, 63}, "Other");
  TButton* cancel = Add<TButton>(form, {180, 40, 255, 63}, "Cancel");
  // Default and Cancel name the buttons for Enter and Esc. ModalResult is what a click stores in
  // the form, and Other keeps 0 to show that a click stores that as well.
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<std::string> clicks;
  std::vector<bool> byKey;
  for (TButton* b : {ok, other, cancel})
    b->OnClick = [&, b](TControl*) {
      // DialogKeyClick has to be read inside the handler: it is true just while a click made by a
      // dialog key is running, and false again afterwards.
      clicks.push_back(b->GetCaption());
      byKey.push_back(b->DialogKeyClick());
    };
  EXPECT_EQ(WindowType(ok), win::BS_DEFPUSHBUTTON);
  // Asks each button whether it carries the Default mark. That is separate from DrawnAsDefault,
  // which moves with the focus.
  EXPECT_EQ(ok->Perform(CM_ISDEFAULTBUTTON), 1);
  EXPECT_EQ(other->Perform(CM_ISDEFAULTBUTTON), 0);

  edit->SetFocus();
  EXPECT_TRUE(ok->DrawnAsDefault());
  Press(VK_RETURN);
  EXPECT_EQ(clicks, std::vector<std::string>{"OK"});
  EXPECT_EQ(form->ModalResult(), mrOk);

  // The focused push button is the one drawn as default, and Enter clicks it.
  other->SetFocus();
  EXPECT_TRUE(other->DrawnAsDefault());
  EXPECT_FALSE(ok->DrawnAsDefault());
  EXPECT_EQ(WindowType(other), win::BS_DEFPUSHBUTTON);
  EXPECT_EQ(WindowType(ok), win::BS_PUSHBUTTON);
  Press(VK_RETURN);
  EXPECT_EQ(clicks.back(), "Other");
  EXPECT_EQ(form->ModalResult(), mrNone);  // its own result, 0 included

  // Back on another control, the default button is drawn so again.
  edit->SetFocus();
  EXPECT_EQ(WindowType(ok), win::BS_DEFPUSHBUTTON);
  EXPECT_EQ(WindowType(other), win::BS_PUSHBUTTON);
  Press(VK_ESCAPE);
  EXPECT_EQ(clicks.back(), "Cancel");
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // With Shift held, or with the default button disabled, Enter clicks nothing.
  backend_->InjectKey(VK_SHIFT, true);
  Press(VK_RETURN);
  // Shift is injected as held, so it has to be let go explicitly. Otherwise the next Enter would
  // also be ignored because of Shift, and the disabled button would not be what is tested.
  backend_->InjectKey(VK_SHIFT, false);
  ok->SetEnabled(false);
  Press(VK_RETURN);
  // Still the three clicks from before: OK, Other and Cancel.
  EXPECT_EQ(clicks.size(), 3u);
  ok->SetEnabled(true);

  // A mouse click is no dialog-key click.
  ClickOn(other);
  EXPECT_EQ(clicks.back(), "Other");
  // One entry per click in order: Enter on OK, Enter on Other, Esc on Cancel, then the mouse.
  EXPECT_EQ(byKey, (std::vector<bool>{true, true, true, false}));
  EXPECT_FALSE(other->DialogKeyClick());

  // Taking the mark away redraws it at once.
  edit->SetFocus();
  // The focus went back to the edit first. While Other was focused, OK was already drawn plain,
  // and removing its mark would have shown no difference.
  ok->SetDefault(false);
  EXPECT_EQ(WindowType(ok), win::BS_PUSHBUTTON);
  EXPECT_FALSE(ok->DrawnAsDefault());
}

// A press first tries to focus the button, and the click depends on that. Here the edit's OnExit
// takes the focus back, so the button does not have it after the press and the release clicks
// nothing.
TEST_F(StandardControls, APressOnAButtonWhoseFormKeepsTheFocusElsewhereClicksNothing) {
  TTestForm* form = Form();
  auto* edit = Add<TWinControl>(form, {10, 10, 100, 30});
  TButton* button = Add<TButton>(form, {10, 40, 85, 63}, "Go");
  int clicks = 0;
  button->OnClick = [&](TControl*) { ++clicks; };
  edit->SetFocus();
  // The edit refuses to let the focus go.
  edit->OnExit = [&](TControl*) { edit->SetFocus(); };
  ClickOn(button);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);

  // Once it lets go, the press focuses the button; a notification the focusing causes is
  // ignored and only the release clicks.
  edit->OnExit = nullptr;
  bool disabledWhileFocusing = false;
  button->OnEnter = [&](TControl*) {
    // ClicksDisabled is set while the press is moving the focus to the button. It is recorded here
    // because it is cleared again before ClickOn returns.
    disabledWhileFocusing = button->ClicksDisabled();
    // Imitates a click notification sent by the window during the focus change. The notification
    // code belongs in the high word of WPARAM, hence the shift by 16.
    button->Perform(CN_COMMAND, static_cast<WPARAM>(win::BN_CLICKED) << 16, 0);
  };
  ClickOn(button);
  EXPECT_TRUE(disabledWhileFocusing);
  EXPECT_FALSE(button->ClicksDisabled());
  // Just the release is counted. A value of 2 would mean that the notification sent from OnEnter
  // had come through.
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->Focused());
}

// ---- Accelerators and the hot-key edit ----

TEST_F(StandardControls, AHotKeyEditKeepsEnterEscAndAcceleratorsFromTheControls) {
  TTestForm* form = Form();
  auto* plain = Add<TWinControl>(form, {10, 10, 100, 30});
  auto* hotKey = Add<THotKey>(form, {110, 10, 200, 30});
  auto* derived = Add<TShortcutEdit>(form, {210, 10, 300, 30});
  TButton* ok = Add<TButton>(form, {10, 40, 85, 63}, "OK");
  // Enter and Esc each need a button that would react. Without one, the hot-key rounds would pass
  // even if the keys were not held back.
  ok->SetDefault(true);
  TButton* cancel = Add<TButton>(form, {95, 40, 170, 63}, "Cancel");
  cancel->SetCancel(true);
  TButton* go = Add<TButton>(form, {180, 40, 255, 63}, "&Go");
  TCheckBox* check = Add<TCheckBox>(form, {10, 70, 110, 87}, "&Check");
  TRadioButton* radio = Add<TRadioButton>(form, {10, 90, 110, 107}, "&Radio");
  TLabel* label = Add<TLabel>(form, {10, 110, 0, 0}, "&Name");
  auto* named = Add<TWinControl>(form, {60, 110, 160, 130});
  label->SetFocusControl(named);
  std::vector<std::string> clicks;
  for (TButton* b : {ok, cancel, go}) b->OnClick = [&, b](TControl*) { clicks.push_back(b->GetCaption()); };

  struct Case {
    uint8_t key;
    std::string click;     // the button it clicks, or ""
    TWinControl* focused;  // where the focus goes (nullptr: stays)
    TCheckBoxState state;  // the check box's state afterwards
  };
  // The rows run in order on the same controls, so the state column builds up: C checks the box,
  // and it is still checked for R and N. The row for G has no focus target because an accelerator
  // clicks a push button without moving the focus to it. Letters are virtual keys, whose codes are
  // those of the capitals.
  const Case cases[] = {
      {VK_RETURN, "OK", nullptr, cbUnchecked}, {VK_ESCAPE, "Cancel", nullptr, cbUnchecked},
      {'G', "&Go", nullptr, cbUnchecked},      {'C', "", check, cbChecked},
      {'R', "", radio, cbChecked},             {'N', "", named, cbChecked},
  };
  // The list needs a single element type. The three pointers have different classes, so each is
  // cast to the common base.
  for (TWinControl* start : {static_cast<TWinControl*>(plain), static_cast<TWinControl*>(hotKey),
                             static_cast<TWinControl*>(derived)}) {
    const bool typingHotKey = start != plain;
    // The plain round leaves the box and the radio button checked. Both are reset so that the next
    // round can show that nothing touched them.
    check->SetState(cbUnchecked);
    radio->SetChecked(false);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(start->ClassType().Name) + " key " + std::to_string(c.key));
      start->SetFocus();
      ASSERT_TRUE(start->Focused());
      // The question is put for the OK button, but the answer comes from the active control of the
      // form that owns it or holds it.
      EXPECT_EQ(HotKeyEditActive(ok), typingHotKey);
      clicks.clear();
      Press(c.key);
      // An empty list is expected in two cases: a hot-key edit has the focus, so the key stays
      // with it, or the key belongs to a control that is no push button.
      EXPECT_EQ(clicks, typingHotKey || c.click.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.click});
      EXPECT_TRUE((typingHotKey || !c.focused ? start : c.focused)->Focused());
      EXPECT_EQ(check->State(), typingHotKey ? cbUnchecked : c.state);
    }
    // A radio button's accelerator chooses it as well as focusing it.
    EXPECT_EQ(radio->Checked(), !typingHotKey);
  }
}

TEST_F(StandardControls, TheHotKeyRuleFollowsTheClassChainWithoutCaseAndTheOwnerForm) {
  // Class names are compared without regard to case, and the class itself counts as well as its
  // ancestors.
  EXPECT_TRUE(ClassIsOrDescendsFrom(TShortcutEdit::StaticClass(), "thotkey"));
  EXPECT_TRUE(ClassIsOrDescendsFrom(THotKey::StaticClass(), "THOTKEY"));
  EXPECT_FALSE(ClassIsOrDescendsFrom(TButton::StaticClass(), "THotKey"));
  EXPECT_FALSE(ClassIsOrDescendsFrom(TButton::StaticClass(), "THotKe"));

  // The owner form's active control decides, whatever form the control sits on.
  TTestForm* owner = Form({100, 100, 300, 300}, false);
  TTestForm* host = Form({400, 100, 600, 300});
  auto* hotKey = Add<THotKey>(owner, {0, 0, 50, 20});
  // The button sits on host but is owned by the other form. The hot-key edit is active on the
  // owner alone, so looking at the parent form would give the wrong answer.
  TButton* button = Add<TButton>(host, {0, 0, 75, 23}, "&Go", owner);
  owner->SetActiveControl(hotKey);
  EXPECT_TRUE(HotKeyEditActive(button));
  owner->SetActiveControl(nullptr);
  EXPECT_FALSE(HotKeyEditActive(button));
  // A null control is allowed and means that no hot-key edit is active.
  EXPECT_FALSE(HotKeyEditActive(nullptr));
}

// ---- The scroll bar ----

TEST_F(StandardControls, ScrollBarKeepsThePositionInTheRangeAndReportsOnlyRealChanges) {
  TTestForm* form = Form();
  auto* bar = Add<TScrollBar>(form, {10, 10, 210, 27});
  EXPECT_EQ(bar->Max(), 100);
  int changes = 0;
  bar->OnChange = [&](TControl*) { ++changes; };
  struct Case {
    const char* what;
    // A pointer to member lets one table drive SetPosition, SetMin and SetMax.
    void (TScrollBar::*set)(int32_t);
    int32_t value;
    int32_t position;
    int changes;  // OnChange calls so far
  };
  // The rows build on each other, position and count included. The position is raised to Min first
  // and then lowered to Max. With Min 90 and Max 80, 80 becomes 90 and then 80 again, which is no
  // change, so the count stays 4. Once Max is 120, the same 80 is raised to 90 and counts as the
  // fifth change.
  const Case cases[] = {
      {"below Min at Min", &TScrollBar::SetPosition, -5, 0, 0},
      {"inside", &TScrollBar::SetPosition, 50, 50, 1},
      {"below Min", &TScrollBar::SetPosition, -5, 0, 2},
      {"above Max", &TScrollBar::SetPosition, 500, 100, 3},
      {"Max pulls it down", &TScrollBar::SetMax, 80, 80, 4},
      {"Min pushes it up", &TScrollBar::SetMin, 90, 80, 4},  // Min 90 > Max 80: Max wins
      {"Max above again", &TScrollBar::SetMax, 120, 90, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (bar->*c.set)(c.value);
    EXPECT_EQ(bar->Position(), c.position);
    EXPECT_EQ(changes, c.changes);
    int32_t min = 0, max = 0;
    win::GetScrollRange(bar->Handle(), win::SB_CTL, &min, &max);
    EXPECT_EQ(min, bar->Min());
    // A window range cannot run backwards, so the upper end is never below Min. With Min 90 and
    // Max 80 the window gets 90 to 90.
    EXPECT_EQ(max, std::max(bar->Min(), bar->Max()));
    // With Min above Max the control is at 80 while the window's range is 90 to 90. The two
    // positions cannot agree then, so they are compared only for an ordered range.
    if (bar->Min() <= bar->Max()) {
      EXPECT_EQ(win::GetScrollPos(bar->Handle(), win::SB_CTL), c.position);
    }
  }
}

TEST_F(StandardControls, ScrollCodesMoveThePositionByTheirStepInsideTheRange) {
  TTestForm* form = Form();
  auto* bar = Add<TScrollBar>(form, {10, 10, 210, 27});
  bar->SetSmallChange(3);
  bar->SetLargeChange(20);
  struct Case {
    WPARAM code;
    int32_t from, to;
  };
  // With steps of 3 and 20, a line from 50 gives 47 or 53 and a page gives 30 or 70. The last two
  // rows pass the ends: 1 - 3 = -2 is held at 0, and 95 + 20 = 115 at 100.
  const Case cases[] = {
      {win::SB_LINEUP, 50, 47},   {win::SB_LINEDOWN, 50, 53},  {win::SB_PAGEUP, 50, 30},
      {win::SB_PAGEDOWN, 50, 70}, {win::SB_TOP, 50, 0},        {win::SB_BOTTOM, 50, 100},
      {win::SB_ENDSCROLL, 50, 50}, {win::SB_LINEUP, 1, 0},     {win::SB_PAGEDOWN, 95, 100},
  };
  std::vector<int32_t> offered;
  // Records the position as OnScroll receives it. It is already inside the range: for a line up
  // from 1 the handler sees 0 and not -2.
  bar->OnScroll = [&](TControl*, int32_t, int32_t& position) { offered.push_back(position); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    bar->SetPosition(c.from);
    offered.clear();
    // Sends the notification straight to the control, without a window message, so each code is
    // tested alone.
    bar->Perform(CN_HSCROLL, c.code, 0);
    EXPECT_EQ(bar->Position(), c.to);
    EXPECT_EQ(offered, std::vector<int32_t>{c.to});
  }
  // OnScroll may change where the scroll goes; the range still holds.
  bar->OnScroll = [](TControl*, int32_t, int32_t& position) { position = 500; };
  bar->Perform(CN_HSCROLL, win::SB_LINEDOWN, 0);
  EXPECT_EQ(bar->Position(), 100);
  // The handler forces every scroll to 500, which would spoil the steps below.
  bar->OnScroll = nullptr;

  // Steps at the ends of the 32-bit range stay there instead of wrapping.
  bar->SetMin(INT32_MIN);
  bar->SetMax(INT32_MAX);
  bar->SetSmallChange(5);
  // One below the top with a step of 5: a plain 32-bit sum would overflow and turn negative. The
  // expected result is the top itself.
  bar->SetPosition(INT32_MAX - 1);
  // The bar is horizontal here, yet it answers the vertical notification in the same way.
  bar->Perform(CN_VSCROLL, win::SB_LINEDOWN, 0);
  EXPECT_EQ(bar->Position(), INT32_MAX);
  bar->SetPosition(INT32_MIN + 1);
  bar->Perform(CN_VSCROLL, win::SB_LINEUP, 0);
  EXPECT_EQ(bar->Position(), INT32_MIN);
  // A wheel step moves by SmallChange in the direction of its sign. At the minimum, -1 has nowhere
  // to go, while 1 gives INT32_MIN + 5.
  static_cast<TWheelScrollBar*>(bar)->WheelStep(-1);
  EXPECT_EQ(bar->Position(), INT32_MIN);
  static_cast<TWheelScrollBar*>(bar)->WheelStep(1);
  EXPECT_EQ(bar->Position(), INT32_MIN + 5);
}

TEST_F(StandardControls, AClickOnTheBarsArrowReachesTheControlThroughItsParent) {
  TTestForm* form = Form();
  auto* bar = Add<TScrollBar>(form, {10, 10, 210, 27});
  bar->SetSmallChange(7);
  std::vector<int32_t> codes;
  bar->OnScroll = [&](TControl*, int32_t code, int32_t&) { codes.push_back(code); };
  // The bar is 200 wide, so the point is (197, 8), three pixels from the right edge.
  ClickOn(bar, {bar->Width() - 3, 8});  // the right arrow
  EXPECT_EQ(bar->Position(), 7);
  // The press scrolls by one line and the release ends the scroll. The end code reaches OnScroll
  // too but does not move the position, which stays at 7.
  EXPECT_EQ(codes, (std::vector<int32_t>{static_cast<int32_t>(win::SB_LINEDOWN),
                                         static_cast<int32_t>(win::SB_ENDSCROLL)}));
}

TEST_F(StandardControls, SetKindSwapsWidthAndHeightUnlessLoading) {
  TTestForm* form = Form();
  auto* bar = Add<TScrollBar>(form, {10, 10, 210, 27});
  // Set before the kind changes, to show that the position is carried over and not lost with the
  // old window.
  bar->SetPosition(30);
  bar->SetKind(sbVertical);
  EXPECT_EQ(bar->GetBoundsRect(), (TRect{10, 10, 27, 210}));
  ASSERT_TRUE(bar->HandleAllocated());
  EXPECT_NE(win::GetWindowLongA(bar->Handle(), win::GWL_STYLE) & win::SBS_VERT, 0);
  EXPECT_EQ(win::GetScrollPos(bar->Handle(), win::SB_CTL), 30);  // the new window has it

  // Set by hand to imitate reading a description. There the stored width and height already suit
  // the stored kind, and swapping them would turn the bar the wrong way round.
  bar->IncludeState(csLoading);
  bar->SetKind(sbHorizontal);
  EXPECT_EQ(bar->GetBoundsRect(), (TRect{10, 10, 27, 210}));
  bar->ExcludeState(csLoading);
}

// ---- The label and the group box ----

TEST_F(StandardControls, AnAutoSizedLabelFitsItsCaptionWithoutAmpersandsPlusBorders) {
  TTestForm* form = Form();
  // The label adds four border widths to its text in each direction. The ampersand is not
  // measured: "&Name" is 4 characters, so 24 pixels, and "Longer text" is 11, so 66.
  const int32_t bx = 4 * win::GetSystemMetrics(win::SM_CXBORDER);
  const int32_t by = 4 * win::GetSystemMetrics(win::SM_CYBORDER);
  TLabel* label = Add<TLabel>(form, {10, 10, 100, 40}, "&Name");
  EXPECT_EQ(label->GetBoundsRect(), (TRect{10, 10, 10 + 24 + bx, 10 + 12 + by}));
  label->SetCaption("Longer text");
  EXPECT_EQ(label->Width(), 66 + bx);
  // A font change measures again.
  label->SetBounds(10, 10, 100, 50);
  // The fake font measures the same at any height, so the text is still 66 x 12. The new
  // measurement shows in the bounds, which shrink from the 90 x 40 set just before.
  label->Font().ApplyHeight(-20);
  EXPECT_EQ(label->GetBoundsRect(), (TRect{10, 10, 10 + 66 + bx, 10 + 12 + by}));

  // Without AutoSize, or with an empty caption, the bounds stay.
  TLabel* fixed = Add<TLabel>(form, {10, 50, 100, 80});
  fixed->SetAutoSize(false);
  fixed->SetCaption("&Name");
  EXPECT_EQ(fixed->GetBoundsRect(), (TRect{10, 50, 100, 80}));
  // Turning AutoSize on measures at once, with no need for a new caption.
  fixed->SetAutoSize(true);
  EXPECT_EQ(fixed->Width(), 24 + bx);
  TLabel* empty = Add<TLabel>(form, {10, 90, 100, 120});
  EXPECT_EQ(empty->GetBoundsRect(), (TRect{10, 90, 100, 120}));

  // The alignment is the window's style.
  fixed->SetAlignment(taCenter);
  // The lowest two bits are enough to tell left, center and right apart: 0, 1 and 2.
  EXPECT_EQ(win::GetWindowLongA(fixed->Handle(), win::GWL_STYLE) & 0x3, static_cast<int32_t>(win::SS_CENTER));
  EXPECT_EQ(fixed->GetCaption(), "&Name");
  // The label takes its own clicks.
  int clicks = 0;
  fixed->OnClick = [&](TControl*) { ++clicks; };
  ClickOn(fixed);
  EXPECT_EQ(clicks, 1);
}

TEST_F(StandardControls, TheLabelsAcceleratorFocusesItsFocusControlAndForgetsAFreedOne) {
  TTestForm* form = Form();
  TLabel* label = Add<TLabel>(form, {10, 10, 0, 0}, "&Name");
  auto* start = Add<TWinControl>(form, {10, 40, 100, 60});
  auto* target = Add<TWinControl>(form, {10, 70, 100, 90});
  // Puts the focus back on start before each try, so that a moved focus can only come from this
  // key. The result is 1 when some control took the character and 0 when none did.
  auto dialogChar = [&](char key) {
    start->SetFocus();
    // Going through uint8_t keeps a character above 127 from being widened as a negative number.
    return form->Perform(CM_DIALOGCHAR, static_cast<uint8_t>(key), 0);
  };
  EXPECT_EQ(dialogChar('n'), 0);  // no focus control
  label->SetFocusControl(target);
  EXPECT_EQ(dialogChar('x'), 0);
  EXPECT_TRUE(start->Focused());
  // The lower-case key matches "&Name", so case does not count for accelerators.
  EXPECT_EQ(dialogChar('n'), 1);
  EXPECT_TRUE(target->Focused());
  // A disabled label ignores its accelerator even though its focus control could take the focus.
  label->SetEnabled(false);
  EXPECT_EQ(dialogChar('n'), 0);
  label->SetEnabled(true);
  target->SetEnabled(false);  // a focus control that cannot take the focus
  EXPECT_EQ(dialogChar('n'), 0);
  EXPECT_TRUE(start->Focused());

  delete target;
  // The label holds a plain pointer to a control it does not own. It has to drop it when that
  // control is destroyed, or the next accelerator would use freed memory.
  EXPECT_EQ(label->FocusControl(), nullptr);
  EXPECT_EQ(dialogChar('n'), 0);
}

TEST_F(StandardControls, AGroupBoxPlacesItsChildrenBelowTheCaptionLineInsideTheFrame) {
  TTestForm* form = Form();
  TGroupBox* group = Add<TGroupBox>(form, {10, 10, 210, 110}, "Group");
  auto* filler = Add<TWinControl>(group, {0, 0, 10, 10});
  filler->SetAlign(alClient);
  // The group is 200 x 100. The frame takes 2 on each side, and the caption line of 12 comes on
  // top of that above, which gives {2, 14, 198, 98}.
  EXPECT_EQ(filler->GetBoundsRect(), (TRect{2, 12 + 2, 200 - 2, 100 - 2}));
}

// ---- Reading from a form description ----

class TControlsDialog : public TTestForm {
  QV_PUBLISHED(TControlsDialog)

 public:
  explicit TControlsDialog(TComponent* owner) : TTestForm(owner) {}
  // Found by name: the description says OnClick = GoClick, and the method table below gives that
  // name to the reader.
  void GoClick(TControl*) { ++GoClicks; }
  // The reader fills these pointers with the objects of the same names. They start as null, so the
  // test can tell when one was not connected.
  TButton* Go = nullptr;
  TCheckBox* Check = nullptr;
  TScrollBar* Bar = nullptr;
  TLabel* NameLabel = nullptr;
  TWinControl* NameEdit = nullptr;
  int GoClicks = 0;
};

const TClassInfo& TControlsDialog::StaticClass() {
  // The strings have to equal the object names in the description. A member renamed on one side
  // only would stay null.
  static const TFieldInfo fields[] = {
      Field<&TControlsDialog::Go>("Go"),
      Field<&TControlsDialog::Check>("Check"),
      Field<&TControlsDialog::Bar>("Bar"),
      Field<&TControlsDialog::NameLabel>("NameLabel"),
      Field<&TControlsDialog::NameEdit>("NameEdit"),
  };
  static const TMethodInfo methods[] = {Method<&TControlsDialog::GoClick>("GoClick")};
  static const TClassInfo info =
      ClassInfoOf<TControlsDialog, TTestForm>("TControlsDialog", {}, fields, methods);
  return info;
}

class TBadControlsDialog : public TTestForm {
  QV_PUBLISHED(TBadControlsDialog)

 public:
  explicit TBadControlsDialog(TComponent* owner) : TTestForm(owner) {}
};

const TClassInfo& TBadControlsDialog::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TBadControlsDialog, TTestForm>("TBadControlsDialog");
  return info;
}

// Some values are chosen to catch mistakes of order. The tab orders are the reverse of the order
// of the objects, and FocusControl names an object that comes later in the text, so it can be
// resolved only once that object exists. Check has no Height, which leaves the constructor's value
// in place.
constexpr const char* kControlsText =
    "object ControlsDialog: TControlsDialog\n"
    "  object Go: TButton\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 75\n"
    "    Height = 23\n"
    "    Caption = '&Go'\n"
    "    Default = True\n"
    "    ModalResult = 6\n"
    "    TabOrder = 1\n"
    "    OnClick = GoClick\n"
    "  end\n"
    "  object Check: TCheckBox\n"
    "    Top = 40\n"
    "    Width = 100\n"
    "    AllowGrayed = True\n"
    "    State = cbGrayed\n"
    "    Font.Height = -20\n"
    "    TabOrder = 0\n"
    "  end\n"
    "  object Bar: TScrollBar\n"
    "    Top = 70\n"
    "    Width = 17\n"
    "    Height = 200\n"
    "    Kind = sbVertical\n"
    "    Min = 10\n"
    "    Max = 20\n"
    "    Position = 15\n"
    "    SmallChange = 2\n"
    "  end\n"
    "  object NameLabel: TLabel\n"
    "    Left = 100\n"
    "    Caption = '&Name'\n"
    "    Alignment = taRightJustify\n"
    "    FocusControl = NameEdit\n"
    "  end\n"
    "  object NameEdit: TWinControl\n"
    "    Left = 100\n"
    "    Top = 40\n"
    "  end\n"
    "end\n";

// The only fault is the state name, which is no value of the check box's state type, so the error
// has to come from that property.
constexpr const char* kBadControlsText =
    "object BadControlsDialog: TBadControlsDialog\n"
    "  object Check: TCheckBox\n"
    "    State = cbMaybe\n"
    "  end\n"
    "end\n";

// Makes form descriptions available as if they were resources of the program. Each text is
// compiled to bytes and listed in an extra resource table under its class name, which is where
// creating the form finds it.
class StandardControlsRead : public StandardControls {
 protected:
  void SetUp() override {
    StandardControls::SetUp();
    // The reader creates objects from the class names in the text, so those classes have to be
    // known before a form is read. TWinControl is added for NameEdit.
    RegisterPersistentClasses(StandardControlClasses());
    RegisterPersistentClass(TWinControl::StaticClass());
    // The scaling height is shared state like the cue setting, so the old value is kept for
    // TearDown.
    previousHeight_ = FormScalingHeight();
    ResetFormScaling(13);
    AddDescription("TControlsDialog", kControlsText);
    AddDescription("TBadControlsDialog", kBadControlsText);
    // The entries point into the strings and byte vectors, so they are made only after both
    // descriptions have been added. Adding another one later could move the strings and leave the
    // pointers dangling.
    for (size_t i = 0; i < names_.size(); ++i)
      entries_.push_back(TResourceEntry{"RCDATA", names_[i].c_str(), bytes_[i].data(),
                                        static_cast<uint32_t>(bytes_[i].size())});
    table_ = TResourceTable{entries_.data(), static_cast<int32_t>(entries_.size())};
    // The table is a member of the fixture and only its address is handed over, so TearDown has to
    // put the previous one back before the fixture goes away.
    previousResources_ = SetExtraResources(&table_);
  }
  void TearDown() override {
    SetExtraResources(previousResources_);
    ResetFormScaling(previousHeight_);
    StandardControls::TearDown();
  }
  void AddDescription(const char* name, const char* text) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The compiler's own message is printed on failure, so a mistake in a text is not mistaken for
    // a fault in the reader.
    EXPECT_TRUE(CompileFormText(text, bytes, error)) << error;
    names_.emplace_back(name);
    bytes_.push_back(std::move(bytes));
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<TResourceEntry> entries_;
  TResourceTable table_{};
  const TResourceTable* previousResources_ = nullptr;
  int32_t previousHeight_ = 0;
};

TEST_F(StandardControlsRead, AFormDescriptionSetsThePublishedValues) {
  auto* form = TForm::Create<TControlsDialog>(nullptr);
  // Done before the first ASSERT, which leaves the test when it fails and would skip this.
  controls_.push_back(form);
  ASSERT_TRUE(form->Go && form->Check && form->Bar && form->NameLabel && form->NameEdit);
  EXPECT_EQ(form->Go->GetCaption(), "&Go");
  EXPECT_TRUE(form->Go->Default());
  EXPECT_EQ(form->Go->ModalResult(), 6);
  EXPECT_EQ(form->Go->GetTabOrder(), 1);
  // One call tests both links: the handler found by name, and the 6 from the text, which arrives
  // in the form as mrYes.
  form->Go->Click();
  EXPECT_EQ(form->GoClicks, 1);
  EXPECT_EQ(form->ModalResult(), mrYes);
  EXPECT_EQ(form->Check->State(), cbGrayed);
  EXPECT_TRUE(form->Check->AllowGrayed());
  EXPECT_EQ(form->Check->Font().HeightValue(), -20);
  EXPECT_EQ(form->Check->Height(), 17);  // the constructor's
  EXPECT_EQ(form->Bar->Kind(), sbVertical);
  EXPECT_EQ(form->Bar->GetBoundsRect(), (TRect{0, 70, 17, 270}));  // not swapped while read
  EXPECT_EQ(form->Bar->Min(), 10);
  EXPECT_EQ(form->Bar->Max(), 20);
  EXPECT_EQ(form->Bar->Position(), 15);
  EXPECT_EQ(form->Bar->SmallChange(), 2);
  EXPECT_EQ(form->NameLabel->Alignment(), taRightJustify);
  EXPECT_EQ(form->NameLabel->FocusControl(), form->NameEdit);
  // Sized once loaded.
  EXPECT_EQ(form->NameLabel->Width(), 24 + 4 * win::GetSystemMetrics(win::SM_CXBORDER));
}

TEST_F(StandardControlsRead, AWrongValueFailsWithTheReadersError) {
  try {
    TForm::Create<TBadControlsDialog>(nullptr);
    // Reached only if no exception was thrown, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    // The message has to name the property, so that a bad description can be found from the error
    // alone.
    EXPECT_NE(e.Message().find("State"), std::string::npos) << e.Message();
  }
}

// ---- The look ----

TEST_F(StandardControls, NormalFocusedPressedAndDisabledControlsMatchTheGoldens) {
  // The fixture turned the cues off. They are needed here for the underlined accelerators and the
  // focus mark, and TearDown restores the earlier setting.
  win::SetKeyboardCuesShown(true);
  TTestForm* form = Form({0, 0, 300, 220});
  Add<TButton>(form, {10, 10, 85, 33}, "&Plain");
  Add<TButton>(form, {95, 10, 170, 33}, "&Default")->SetDefault(true);
  Add<TButton>(form, {180, 10, 255, 33}, "Disabled")->SetEnabled(false);
  TButton* pressed = Add<TButton>(form, {10, 40, 85, 63}, "P&ressed");
  TGroupBox* group = Add<TGroupBox>(form, {10, 70, 150, 170}, "&Group");
  Add<TCheckBox>(group, {8, 18, 130, 35}, "&Off");
  TCheckBox* on = Add<TCheckBox>(group, {8, 38, 130, 55}, "O&n");
  on->SetChecked(true);
  TCheckBox* grayed = Add<TCheckBox>(group, {8, 58, 130, 75}, "Gra&yed");
  grayed->SetState(cbGrayed);
  TCheckBox* offLimits = Add<TCheckBox>(group, {8, 78, 130, 95}, "Disabled");
  offLimits->SetChecked(true);
  offLimits->SetEnabled(false);
  Add<TRadioButton>(form, {160, 40, 290, 57}, "&One")->SetChecked(true);
  Add<TRadioButton>(form, {160, 60, 290, 77}, "&Two");
  Add<TRadioButton>(form, {160, 80, 290, 97}, "Three")->SetEnabled(false);
  Add<TScrollBar>(form, {160, 105, 290, 122})->SetPosition(30);
  TScrollBar* offBar = Add<TScrollBar>(form, {160, 127, 290, 144});
  offBar->SetEnabled(false);
  TScrollBar* vertical = Add<TScrollBar>(form, {270, 150, 335, 167});  // 17 x 65 once vertical
  vertical->SetKind(sbVertical);
  // The default Max, so the thumb is drawn at the very end of the bar.
  vertical->SetPosition(100);
  Add<TLabel>(form, {10, 180, 0, 0}, "&Name:");
  Add<TLabel>(form, {80, 180, 0, 0}, "Disabled")->SetEnabled(false);
  // Built without Add, because AutoSize has to be off before the caption is set. A label fitted to
  // its text would leave no free space, and right alignment could not be seen.
  auto* right = new TLabel(nullptr);
  right->SetAutoSize(false);
  right->SetAlignment(taRightJustify);
  right->SetParent(form);
  right->SetBounds(10, 198, 240, 16);
  right->SetCaption("Right");

  // The focused control is a check box, so the first image also shows a default button while no
  // push button has the focus.
  on->SetFocus();
  Drain();
  auto capture = [&](const char* name) {
    win::TWindowImage image;
    // A failed ASSERT leaves only this lambda, so the test goes on to the next picture.
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/framework-controls/") + name);
  };
  capture("focused");

  // A button held down (it takes the focus).
  backend_->InjectMouseMove(pressed->ClientToScreen({20, 10}));
  // Just the press is sent, since ClickOn would release the button before the picture is taken.
  backend_->InjectMouseButton(VK_LBUTTON, true);
  Drain();
  EXPECT_TRUE(pressed->Focused());
  capture("pressed");
  // The release comes after the picture, so the test does not end with the mouse button still
  // down.
  backend_->InjectMouseButton(VK_LBUTTON, false);
  Drain();
}

}  // namespace qv::test::standard_controls_test
