#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "foundation/Exceptions.h"
#include "framework/Menus.h"
#include "framework/StandardControls.h"
#include "platform/window/Mdi.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// A form that runs a step when its window's timer fires (the timer is killed first).
class TTimedForm : public TTestForm {
 public:
  using TTestForm::TTestForm;
  std::function<void()> OnTimer;
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == win::WM_TIMER && OnTimer) {
      KillTimer(message.WParam);
      OnTimer();
      return;
    }
    TTestForm::WndProc(message);
  }
};

// The window parameters a form asks for, without making its window.
class TParamsForm : public TForm {
 public:
  using TForm::TForm;
  TCreateParams Params() {
    TCreateParams params;
    CreateParams(params);
    return params;
  }
  void SetStyleOnly(TFormStyle style) { formStyle_ = style; }
};

// A windowed control that logs the focus notices it receives ("+name" entered, "-name" left)
// and may run a step when it is entered.
class TProbe : public TWinControl {
 public:
  TProbe(std::string name, std::vector<std::string>& log) : TWinControl(nullptr), name_(std::move(name)), log_(log) {}
  std::function<void()> OnEntered;
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == CM_ENTER) {
      log_.push_back("+" + name_);
      if (OnEntered) OnEntered();
    } else if (message.Msg == CM_EXIT) {
      log_.push_back("-" + name_);
    }
    TWinControl::WndProc(message);
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class FormTest : public AppFixture {
 protected:
  template <class F = TTestForm>
  F* Dialog(TRect bounds = {200, 200, 400, 350}) {
    auto* form = new F(nullptr);
    controls_.push_back(form);
    form->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    return form;
  }
  TProbe* Probe(TWinControl* parent, const char* name, TRect r, bool tabStop = true) {
    auto* probe = new TProbe(name, log_);
    probe->SetParent(parent);
    probe->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    probe->SetTabStop(tabStop);
    return probe;
  }
  bool QuitPosted() {
    win::MSG msg;
    return win::PeekMessageA(msg, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE);
  }
  std::vector<std::string> log_;
};

// ---- Creation and destruction ----

TEST_F(FormTest, ANewFormIsAHiddenDialogColouredFormInTheApplicationsList) {
  auto* form = new TForm(nullptr);
  EXPECT_EQ(form->GetBoundsRect(), (TRect{0, 0, 320, 240}));
  EXPECT_EQ(form->ControlStyle(), 0x17);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->ParentColor());
  EXPECT_EQ(form->Color(), clBtnFace);
  EXPECT_EQ(form->BorderStyle(), bsSizeable);
  EXPECT_EQ(form->BorderIcons(), biSystemMenu | biMinimize | biMaximize);
  EXPECT_EQ(form->Canvas().Control(), form);
  EXPECT_GE(app_->Forms().IndexOf(form), 0);

  // Gone, it leaves the lists; with no form left the hint window gives up its window.
  form->Show();
  app_->ModalStack().Add(form);
  app_->HintWindow()->HandleNeeded();
  const win::HWND window = form->Handle();
  delete form;
  EXPECT_FALSE(win::IsWindow(window));
  EXPECT_EQ(app_->Forms().Count(), 0);
  EXPECT_EQ(app_->ModalStack().Count(), 0);
  EXPECT_FALSE(app_->Visible());
  EXPECT_FALSE(app_->HintWindow()->HandleAllocated());
}

// ---- Window parameters ----

TEST_F(FormTest, WindowParametersFollowTheBorderStyleAndIcons) {
  constexpr uint32_t kStyles = win::WS_POPUP | win::WS_CHILD | win::WS_CAPTION | win::WS_THICKFRAME |
                               win::WS_SYSMENU | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX |
                               win::WS_MINIMIZE | win::WS_MAXIMIZE;
  constexpr uint32_t kExStyles = win::WS_EX_DLGMODALFRAME | win::WS_EX_WINDOWEDGE |
                                 win::WS_EX_TOOLWINDOW | win::WS_EX_CONTEXTHELP;
  constexpr TBorderIcons kAll = biSystemMenu | biMinimize | biMaximize | biHelp;
  constexpr uint32_t kBoxes = win::WS_SYSMENU | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
  struct Case {
    TFormBorderStyle border;
    TBorderIcons icons;
    TWindowState state;
    TFormStyle formStyle;
    uint32_t style;
    uint32_t exStyle;
    TWindowState stateAfter;
  } cases[] = {
      {bsNone, kAll, wsNormal, fsNormal, win::WS_POPUP, 0, wsNormal},
      {bsSingle, kAll, wsNormal, fsNormal, win::WS_CAPTION | kBoxes, win::WS_EX_CONTEXTHELP, wsNormal},
      {bsSizeable, biSystemMenu, wsMaximized, fsNormal,
       win::WS_CAPTION | win::WS_THICKFRAME | win::WS_SYSMENU | win::WS_MAXIMIZE, 0, wsMaximized},
      {bsSizeable, biSystemMenu | biMinimize, wsMinimized, fsNormal,
       win::WS_CAPTION | win::WS_THICKFRAME | win::WS_SYSMENU | win::WS_MINIMIZEBOX | win::WS_MINIMIZE, 0,
       wsMinimized},
      {bsDialog, kAll, wsMaximized, fsNormal, win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU,
       win::WS_EX_DLGMODALFRAME | win::WS_EX_WINDOWEDGE | win::WS_EX_CONTEXTHELP, wsNormal},
      {bsToolWindow, kAll, wsMaximized, fsNormal, win::WS_CAPTION | win::WS_SYSMENU, win::WS_EX_TOOLWINDOW,
       wsNormal},
      {bsSizeToolWin, kAll, wsNormal, fsNormal, win::WS_CAPTION | win::WS_THICKFRAME | win::WS_SYSMENU,
       win::WS_EX_TOOLWINDOW, wsNormal},
      // An MDI child is never without a border or a dialog, and has boxes only with a system menu.
      {bsDialog, kAll, wsNormal, fsMDIChild, win::WS_CAPTION | win::WS_THICKFRAME | kBoxes,
       win::WS_EX_CONTEXTHELP, wsNormal},
      {bsNone, biMinimize | biMaximize, wsNormal, fsMDIChild, win::WS_CAPTION | win::WS_THICKFRAME, 0,
       wsNormal},
  };
  for (const Case& c : cases) {
    TParamsForm form(nullptr);
    form.SetBorderStyle(c.border);
    form.SetBorderIcons(c.icons);
    form.SetWindowState(c.state);
    form.SetStyleOnly(c.formStyle);
    const TCreateParams p = form.Params();
    const std::string label = "border " + std::to_string(c.border) + " form style " + std::to_string(c.formStyle);
    EXPECT_EQ(p.Style & kStyles, c.style) << label;
    EXPECT_EQ(p.ExStyle & kExStyles, c.exStyle) << label;
    EXPECT_EQ(form.WindowState(), c.stateAfter) << label;
    EXPECT_EQ(p.WndParent, app_->Handle()) << label;
    EXPECT_EQ(p.WindowClass.style & (win::CS_HREDRAW | win::CS_VREDRAW), 0u) << label;
    EXPECT_TRUE(p.WindowClass.style & win::CS_DBLCLKS) << label;
    if (c.border == bsDialog && c.formStyle == fsNormal) {
      EXPECT_EQ(p.WindowClass.style, win::CS_DBLCLKS | win::CS_SAVEBITS | win::CS_BYTEALIGNWINDOW);
    }
    EXPECT_EQ(p.WindowClass.lpfnWndProc == win::WNDPROC(&win::DefMDIChildProcA), c.formStyle == fsMDIChild)
        << label;
  }
}

TEST_F(FormTest, ADialogsSystemMenuKeepsMoveAndCloseAndMissingBoxesAreGrayed) {
  auto* dialog = Dialog<TForm>();
  dialog->SetBorderStyle(bsDialog);
  const win::HMENU menu = win::GetSystemMenu(dialog->GetHandle(), false);
  ASSERT_EQ(win::GetMenuItemCount(menu), 2);
  EXPECT_EQ(win::GetMenuItemID(menu, 0), static_cast<win::UINT>(win::SC_MOVE));
  EXPECT_EQ(win::GetMenuItemID(menu, 1), static_cast<win::UINT>(win::SC_CLOSE));

  auto* single = Dialog<TForm>();
  single->SetBorderStyle(bsSingle);
  single->SetBorderIcons(biSystemMenu | biMinimize);
  const win::HMENU other = win::GetSystemMenu(single->GetHandle(), false);
  EXPECT_TRUE(win::GetMenuState(other, static_cast<win::UINT>(win::SC_MAXIMIZE), win::MF_BYCOMMAND) &
              win::MF_GRAYED);
  EXPECT_FALSE(win::GetMenuState(other, static_cast<win::UINT>(win::SC_MINIMIZE), win::MF_BYCOMMAND) &
               win::MF_GRAYED);
}

// ---- Showing ----

TEST_F(FormTest, ScreenCentringHalvesTowardZeroOnTheFirstShowingOnly) {
  const TRect screen = MainScreenRect();
  ASSERT_EQ(screen, (TRect{0, 0, 1920, 1080}));
  struct Case {
    int32_t width, height, left, top;
  } cases[] = {
      {301, 201, 809, 439},
      {2001, 1101, -40, -10},  // wider than the screen: -40.5 and -10.5 toward zero
  };
  for (const Case& c : cases) {
    auto* form = Dialog({5, 5, 5 + c.width, 5 + c.height});
    form->SetPosition(poScreenCenter);
    form->Show();
    EXPECT_EQ(form->Left(), c.left) << c.width;
    EXPECT_EQ(form->Top(), c.top) << c.width;
    EXPECT_EQ(form->Position(), poDesigned);
    form->Hide();
    form->SetBounds(5, 5, c.width, c.height);
    form->Show();
    EXPECT_EQ(form->Left(), 5);
  }
}

TEST_F(FormTest, FormsHiddenWithTheApplicationComeBackInTheirState) {
  Form();
  TTestForm* other = Form({600, 100, 800, 300}, false);
  other->SetWindowState(wsMaximized);
  Drain();
  ASSERT_TRUE(win::IsZoomed(other->Handle()));
  app_->Minimize();
  EXPECT_FALSE(win::IsWindowVisible(other->Handle()));
  EXPECT_EQ(other->ShowAction(), 3);
  app_->Restore();
  Drain();
  EXPECT_TRUE(win::IsWindowVisible(other->Handle()));
  EXPECT_TRUE(win::IsZoomed(other->Handle()));
  EXPECT_EQ(other->WindowState(), wsMaximized);
  EXPECT_EQ(other->ShowAction(), 0);
}

TEST_F(FormTest, ShowingWithoutActivationAndHidingTheActiveForm) {
  TTestForm* main = Form();
  Drain();
  ASSERT_EQ(win::GetActiveWindow(), main->Handle());
  auto* popup = Dialog();
  popup->ShowWithoutActivation = true;
  popup->Show();
  EXPECT_TRUE(win::IsWindowVisible(popup->Handle()));
  EXPECT_EQ(win::GetActiveWindow(), main->Handle());
  EXPECT_TRUE(static_cast<uint32_t>(win::GetWindowLongA(popup->Handle(), win::GWL_EXSTYLE)) &
              win::WS_EX_TOPMOST);

  // Hiding the active form hands the activation to the first normal window left.
  auto* other = Dialog();
  other->Show();
  Drain();
  ASSERT_EQ(win::GetActiveWindow(), other->Handle());
  other->Hide();
  EXPECT_FALSE(win::IsWindowVisible(other->Handle()));
  EXPECT_EQ(win::GetActiveWindow(), main->Handle());
}

TEST_F(FormTest, AFormPaintsThroughItsCanvasWithOrWithoutChildren) {
  TTestForm* form = Form();
  Drain();
  int paints = 0;
  form->OnPaint = [&](TControl*) {
    ++paints;
    EXPECT_TRUE(form->Canvas().HandleValue());
  };
  form->Invalidate();
  win::UpdateWindow(form->Handle());
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(form->Canvas().HandleValue());
  form->OnPaint = nullptr;
}

// ---- The modal loop ----

TEST_F(FormTest, TheCloseBoxOfAModalFormAsksTheCloseQueryTwice) {
  Form();
  Drain();
  // Each WM_CLOSE asks once in Close and once in CloseModal; a refusal in CloseModal keeps
  // the loop going.
  struct Case {
    int closes;
    std::vector<bool> answers;
  } cases[] = {{1, {true, true}}, {2, {true, false, true, true}}};
  for (const Case& c : cases) {
    auto* dialog = Dialog();
    size_t asked = 0;
    dialog->OnCloseQuery = [&](TControl*, bool& canClose) {
      canClose = asked < c.answers.size() && c.answers[asked];
      ++asked;
    };
    for (int i = 0; i < c.closes; ++i) win::PostMessageA(dialog->GetHandle(), win::WM_CLOSE, 0, 0);
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(asked, c.answers.size());
    EXPECT_FALSE(dialog->Visible());
    EXPECT_FALSE(dialog->FormState() & fsModal);
  }
}

// A dialog made in code and never given a place opens centred over the window it is modal to,
// kept on the screen; a dialog with a place of its own keeps it. The owner's bounds are the
// same after the dialog closed.
TEST_F(FormTest, AModalDialogWithoutAPlaceOpensCentredOverItsOwner) {
  const TRect screen = MainScreenRect();
  struct Case {
    const char* name;
    TRect owner;
    TRect dialog;  // its bounds before ShowModal
    TPoint expected;
  } cases[] = {
      {"centred over the owner", {100, 100, 700, 500}, {0, 0, 200, 100}, {300, 250}},
      {"an owner at the screen's edge: kept on the screen", {-300, -200, 100, 100}, {0, 0, 200, 100}, {0, 0}},
      {"a dialog placed by its maker stays", {100, 100, 700, 500}, {20, 30, 220, 130}, {20, 30}},
      {"a dialog wider than the screen starts at its left edge",
       {100, 100, 700, 500},
       {0, 0, screen.Width() + 100, 100},
       {screen.Left, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestForm* main = Form(c.owner);
    Drain();
    TRect ownerBefore;
    win::GetWindowRect(main->Handle(), ownerBefore);
    auto* dialog = Dialog<TTimedForm>(c.dialog);
    TPoint shownAt{-1, -1};
    dialog->OnTimer = [&] {
      TRect r;
      win::GetWindowRect(dialog->Handle(), r);
      shownAt = {r.Left, r.Top};
      dialog->SetModalResult(mrOk);
    };
    dialog->SetTimer(1, 10);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(shownAt.X, c.expected.X);
    EXPECT_EQ(shownAt.Y, c.expected.Y);
    TRect ownerAfter;
    win::GetWindowRect(main->Handle(), ownerAfter);
    EXPECT_EQ(ownerAfter, ownerBefore);
    app_->SetMainForm(nullptr);
  }
}

TEST_F(FormTest, TerminatingTheApplicationEndsAModalLoopWithCancel) {
  TTestForm* main = Form();
  Drain();
  auto* dialog = Dialog();
  dialog->SetModalResult(mrOk);  // the loop starts from none
  win::PostQuitMessage(0);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(app_->ActiveForm, main);
  EXPECT_TRUE(win::IsWindowEnabled(main->Handle()));
}

TEST_F(FormTest, NestedModalLoopsRestoreTheActiveFormInReverse) {
  TTestForm* main = Form();
  Drain();
  ASSERT_EQ(app_->ActiveForm, main);
  auto* outer = Dialog<TTimedForm>();
  auto* inner = Dialog();
  std::vector<TForm*> seen;
  inner->OnCloseQuery = [&](TControl*, bool&) { seen.push_back(app_->ActiveForm); };
  outer->OnTimer = [&] {
    seen.push_back(app_->ActiveForm);
    EXPECT_FALSE(win::IsWindowEnabled(main->Handle()));
    win::PostMessageA(inner->GetHandle(), win::WM_CLOSE, 0, 0);
    EXPECT_EQ(inner->ShowModal(), mrCancel);
    seen.push_back(app_->ActiveForm);
    EXPECT_EQ(app_->ModalStack().Count(), 1);
    outer->SetModalResult(mrOk);
  };
  outer->SetTimer(1, 10);
  EXPECT_EQ(outer->ShowModal(), mrOk);
  EXPECT_EQ(seen, (std::vector<TForm*>{outer, inner, inner, outer}));
  EXPECT_EQ(app_->ActiveForm, main);
  EXPECT_EQ(app_->ModalStack().Count(), 0);
  EXPECT_TRUE(win::IsWindowEnabled(main->Handle()));
}

TEST_F(FormTest, AFailedOnCloseKeepsTheModalFormOpenAndAnEscapingErrorStillCleansUp) {
  win::TMessageBoxRecorder boxes;
  TTestForm* main = Form();
  Drain();
  auto* dialog = Dialog();
  int closes = 0;
  dialog->OnClose = [&](TControl*, TCloseAction&) {
    if (closes++ == 0) throw Exception("cannot close yet");
  };
  win::PostMessageA(dialog->GetHandle(), win::WM_CLOSE, 0, 0);
  win::PostMessageA(dialog->GetHandle(), win::WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(closes, 2);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, u"cannot close yet");

  // Nothing can end this loop: the wait gives up, and the form is hidden, the windows enabled
  // and the active form back before the error leaves ShowModal.
  EXPECT_ANY_THROW(dialog->ShowModal());
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState() & fsModal);
  EXPECT_TRUE(win::IsWindowEnabled(main->Handle()));
  EXPECT_EQ(app_->ActiveForm, main);
  EXPECT_EQ(app_->ModalStack().Count(), 0);
}

// ---- Closing ----

TEST_F(FormTest, CloseActions) {
  // The main form ends the program for any action but none; other forms do what the action
  // says; an MDI child's default is to minimise when it can, else to stay.
  struct Case {
    bool main;
    TFormStyle style;
    TBorderIcons icons;
    int action;  // -1: the default
    bool quit;
    bool visible;
    TWindowState state;
    bool freed;
  } cases[] = {
      {true, fsNormal, biSystemMenu, caHide, true, true, wsNormal, false},
      {true, fsNormal, biSystemMenu, caFree, true, true, wsNormal, false},
      {true, fsNormal, biSystemMenu, caMinimize, true, true, wsNormal, false},
      {true, fsNormal, biSystemMenu, caNone, false, true, wsNormal, false},
      {false, fsNormal, biSystemMenu, -1, false, false, wsNormal, false},
      {false, fsNormal, biSystemMenu, caMinimize, false, true, wsMinimized, false},
      {false, fsNormal, biSystemMenu, caFree, false, false, wsNormal, true},
      {false, fsMDIChild, biSystemMenu | biMinimize, -1, false, true, wsMinimized, false},
      {false, fsMDIChild, biSystemMenu, -1, false, true, wsNormal, false},
  };
  for (const Case& c : cases) {
    const std::string label = "main " + std::to_string(c.main) + " action " + std::to_string(c.action);
    auto* form = new TTestForm(nullptr);
    if (!c.freed) controls_.push_back(form);
    form->SetBorderIcons(c.icons);
    form->Show();
    if (c.main) app_->SetMainForm(form);
    form->SetStyle(c.style);
    if (c.action >= 0) form->OnClose = [&c](TControl*, TCloseAction& a) { a = static_cast<TCloseAction>(c.action); };
    form->Close();
    EXPECT_EQ(QuitPosted(), c.quit) << label;
    if (c.freed) {
      EXPECT_GE(app_->Forms().IndexOf(form), 0) << "freed later, not at once";
      Drain();
      EXPECT_EQ(app_->Forms().IndexOf(form), -1) << label;
      continue;
    }
    Drain();
    EXPECT_EQ(form->Visible(), c.visible) << label;
    EXPECT_EQ(form->WindowState(), c.state) << label;
    if (c.main) app_->SetMainForm(nullptr);
  }
}

TEST_F(FormTest, ARefusedCloseQueryDoesNothingAndEndSessionAsksIt) {
  TTestForm* main = Form();
  bool allow = false;
  main->OnCloseQuery = [&](TControl*, bool& canClose) { canClose = allow; };
  win::SendMessageA(main->Handle(), win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(QuitPosted());
  EXPECT_EQ(win::SendMessageA(main->Handle(), win::WM_QUERYENDSESSION, 0, 0), 0);
  allow = true;
  EXPECT_EQ(win::SendMessageA(main->Handle(), win::WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_FALSE(QuitPosted());
}

// ---- System commands ----

TEST_F(FormTest, TheKeyboardMenuAndMinimisingGoThroughTheApplication) {
  TTestForm* main = Form();
  auto* tool = Dialog();
  tool->Show();
  Drain();
  // A form without a menu bar hands its keyboard menu to the application, which runs it on
  // the main form; a form with a menu bar keeps it.
  constexpr WPARAM kCommand = 0xF200;  // none the window system acts on
  TMessageRecord command{win::WM_SYSCOMMAND, kCommand, 0, 0};
  EXPECT_EQ(tool->Perform(CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&command)), 1);
  ASSERT_EQ(main->SysCommands.size(), 1u);
  EXPECT_EQ(main->SysCommands[0].Command, kCommand);
  TMainMenu menu(nullptr);
  tool->SetMenu(&menu);
  EXPECT_EQ(tool->Perform(CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&command)), 0);
  EXPECT_EQ(main->SysCommands.size(), 1u);
  tool->SetMenu(nullptr);

  // Minimising the main form minimises the application.
  win::SendMessageA(main->Handle(), win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  EXPECT_TRUE(win::IsIconic(app_->Handle()));
}

// ---- Focus ----

TEST_F(FormTest, AFocusChangeLeavesAndEntersAlongTheParentChain) {
  TTestForm* form = Form();
  TProbe* panelA = Probe(form, "A", {0, 0, 100, 100});
  TProbe* a1 = Probe(panelA, "a1", {5, 5, 50, 30});
  TProbe* panelB = Probe(form, "B", {100, 0, 200, 100});
  TProbe* b1 = Probe(panelB, "b1", {5, 5, 90, 90});
  TProbe* b11 = Probe(b1, "b11", {5, 5, 50, 30});
  Drain();
  ASSERT_TRUE(form->SetFocusedControl(a1));
  EXPECT_EQ(log_, (std::vector<std::string>{"+A", "+a1"}));
  log_.clear();
  const uint32_t counter = FocusChangeCount();
  ASSERT_TRUE(form->SetFocusedControl(b11));
  EXPECT_EQ(log_, (std::vector<std::string>{"-a1", "-A", "+B", "+b1", "+b11"}));
  EXPECT_EQ(FocusChangeCount(), counter + 1);
  EXPECT_EQ(form->ActiveControl(), b11);
  EXPECT_EQ(form->EnteredControl(), b11);
  EXPECT_EQ(app_->FocusedControl, b11);
  EXPECT_EQ(app_->FocusedForm, form);
  EXPECT_EQ(app_->ActiveForm, form);

  // Entering B moves the focus back to a1: the change to b11 stops there and gives false.
  log_.clear();
  ASSERT_TRUE(form->SetFocusedControl(form));
  EXPECT_EQ(form->ActiveControl(), nullptr);
  log_.clear();
  panelB->OnEntered = [&] { EXPECT_TRUE(form->SetFocusedControl(a1)); };
  EXPECT_FALSE(form->SetFocusedControl(b11));
  EXPECT_EQ(log_, (std::vector<std::string>{"+B", "-B", "+A", "+a1"}));
  EXPECT_EQ(form->EnteredControl(), a1);
  EXPECT_EQ(form->ActiveControl(), a1);
  EXPECT_FALSE(b11->ControlState() & csFocusing);

  // Removing the entered control moves the chain's end to its parent.
  panelB->OnEntered = nullptr;
  form->DefocusControl(panelA, true);
  EXPECT_EQ(form->EnteredControl(), form);
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(FormTest, AFocusChangeToAnotherFormDeactivatesTheOldOne) {
  TTestForm* first = Form();
  TTestForm* second = Form({600, 100, 800, 300}, false);
  std::vector<std::string> events;
  first->OnActivate = [&](TControl*) { events.push_back("+first"); };
  first->OnDeactivate = [&](TControl*) { events.push_back("-first"); };
  second->OnActivate = [&](TControl*) { events.push_back("+second"); };
  ASSERT_TRUE(first->SetFocusedControl(first));
  events.clear();
  ASSERT_TRUE(second->SetFocusedControl(second));
  EXPECT_EQ(events, (std::vector<std::string>{"-first", "+second"}));
  EXPECT_EQ(app_->ActiveForm, second);
  EXPECT_EQ(app_->Forms().IndexOf(second), 0);
  first->OnActivate = first->OnDeactivate = second->OnActivate = nullptr;  // events goes now
}

TEST_F(FormTest, DialogKeys) {
  TTestForm* form = Form();
  TProbe* panel1 = Probe(form, "p1", {0, 0, 200, 200}, false);
  TProbe* e11 = Probe(panel1, "e11", {5, 5, 100, 25});
  TProbe* e12 = Probe(panel1, "e12", {5, 35, 100, 55});
  TProbe* e13 = Probe(panel1, "e13", {5, 65, 100, 85}, false);
  TProbe* panel2 = Probe(form, "p2", {200, 0, 400, 200}, false);
  TProbe* e21 = Probe(panel2, "e21", {5, 5, 100, 25});
  Drain();
  // The held keys' messages are taken from the queue (so the key states follow) but not
  // handled: only the dialog key itself is.
  auto takeInput = [] {
    win::MSG msg;
    while (win::PeekMessageA(msg, win::HWND(), win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE)) {
    }
  };
  auto key = [&](WPARAM vk, std::vector<uint8_t> held = {}) {
    for (uint8_t k : held) backend_->InjectKey(k, true);
    takeInput();
    const LRESULT result = form->Perform(CM_DIALOGKEY, vk, 0);
    for (uint8_t k : held) backend_->InjectKey(k, false);
    takeInput();
    Drain();
    return result;
  };
  form->FocusControl(e11);
  ASSERT_EQ(form->ActiveControl(), e11);

  // The arrows go round the active control's siblings, tab stop or not.
  EXPECT_EQ(key(VK_DOWN), 1);
  EXPECT_EQ(form->ActiveControl(), e12);
  key(VK_RIGHT);
  EXPECT_EQ(form->ActiveControl(), e13);
  key(VK_DOWN);
  EXPECT_EQ(form->ActiveControl(), e11);
  key(VK_UP);
  EXPECT_EQ(form->ActiveControl(), e13);
  key(VK_LEFT);
  EXPECT_EQ(form->ActiveControl(), e12);

  // Tab goes on through the form's tab stops; with Ctrl held it is no tab move, and with
  // Alt held neither are the arrows.
  EXPECT_EQ(key(VK_TAB, {VK_CONTROL}), 0);
  EXPECT_EQ(form->ActiveControl(), e12);
  EXPECT_EQ(key(VK_DOWN, {VK_MENU}), 0);
  EXPECT_EQ(form->ActiveControl(), e12);
  EXPECT_EQ(key(VK_TAB), 1);
  EXPECT_EQ(form->ActiveControl(), e21);
  key(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(form->ActiveControl(), e12);
}

// The arrows between the radio buttons of a group take the one reached, as a click does, and
// pass over the labels beside them; the focus given otherwise takes nothing.
TEST_F(FormTest, ArrowsBetweenRadioButtonsTakeTheOneReached) {
  TTestForm* form = Form();
  std::vector<TRadioButton*> radios;
  for (int32_t i = 0; i < 3; ++i) {
    auto* radio = new TRadioButton(form);
    radio->SetParent(form);
    radio->SetBounds(8, 8 + i * 20, 17, 17);
    radios.push_back(radio);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(30, 8 + i * 20, 100, 17);
    label->SetCaption("Choice " + std::to_string(i));
  }
  int32_t clicks = 0;
  radios[2]->OnClick = [&](TControl*) { ++clicks; };
  radios[0]->SetChecked(true);
  Drain();
  form->FocusControl(radios[0]);
  ASSERT_EQ(form->ActiveControl(), radios[0]);
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_UP, 0), 1);  // round to the last
  Drain();
  EXPECT_EQ(form->ActiveControl(), radios[2]);
  EXPECT_TRUE(radios[2]->Checked());
  EXPECT_FALSE(radios[0]->Checked());
  EXPECT_EQ(clicks, 1);
  form->Perform(CM_DIALOGKEY, VK_DOWN, 0);
  Drain();
  EXPECT_EQ(form->ActiveControl(), radios[0]);
  EXPECT_TRUE(radios[0]->Checked());
  form->FocusControl(radios[1]);  // the focus alone takes nothing
  Drain();
  EXPECT_TRUE(radios[0]->Checked());
  EXPECT_FALSE(radios[1]->Checked());
}

// A push button as far as the form asks: it may be the default one.
class TDefaultButton : public TWinControl {
 public:
  explicit TDefaultButton(bool isDefault) : TWinControl(nullptr), default_(isDefault) {}
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == CM_ISDEFAULTBUTTON) {
      message.Result = default_ ? 1 : 0;
      return;
    }
    TWinControl::WndProc(message);
  }

 private:
  bool default_;
};

TEST_F(FormTest, ThePointerSnapsToTheDefaultButtonFoundLast) {
  TTestForm* form = Form();  // client area at (100, 100)
  auto add = [&](TWinControl* parent, bool isDefault, TRect r) {
    auto* button = new TDefaultButton(isDefault);
    button->SetParent(parent);
    button->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    return button;
  };
  TProbe* panel = Probe(form, "panel", {0, 100, 300, 200});
  add(form, true, {10, 10, 90, 30});
  add(form, false, {100, 10, 180, 30});
  add(panel, true, {20, 20, 100, 40});
  win::SetCursorPos(0, 0);
  // From the form's last child back: its first default button, then the panel (its first
  // child) and the default button inside it, found last.
  form->SnapCursorToDefaultButton();
  EXPECT_EQ(GetCursorPoint(), (TPoint{160, 230}));
}

}  // namespace
}  // namespace qv::test
