#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "framework/Menus.h"
#include "platform/window/Mdi.h"
#include "platform/window/MdiInternal.h"

namespace qv::test {
namespace {

class FormMdiTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    previousTranslator_ = SetMDIAccelTranslator(&win::TranslateMDISysAccel);
  }
  void TearDown() override {
    TearDownChildren();
    SetMDIAccelTranslator(previousTranslator_);
    AppFixture::TearDown();
  }
  // The main form as an MDI frame with a menu bar.
  TForm* Frame() {
    auto* frame = new TForm(nullptr);
    controls_.push_back(frame);
    frame->SetCaption("Frame");
    frame->SetBounds(50, 50, 800, 600);
    frame->SetFormStyle(fsMDIForm);
    menu_ = new TMainMenu(frame);
    win::AppendMenuA(menu_->Handle(), win::MF_STRING, 100, "&File");
    frame->SetMenu(menu_);
    app_->SetMainForm(frame);
    frame->Show();
    win::SetForegroundWindow(frame->Handle());
    Drain();
    return frame;
  }
  TForm* Child(const char* caption, TRect bounds) {
    auto* child = new TForm(nullptr);
    children_.push_back(child);
    child->SetCaption(caption);
    child->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    child->SetFormStyle(fsMDIChild);  // shown at once
    Drain();
    return child;
  }
  void TearDownChildren() {
    for (TForm* child : children_) delete child;
    children_.clear();
  }
  void Keys(std::vector<uint8_t> held, uint8_t key) {
    for (uint8_t k : held) backend_->InjectKey(k, true);
    backend_->PressKey(key);
    for (auto it = held.rbegin(); it != held.rend(); ++it) backend_->InjectKey(*it, false);
    Drain();
  }
  std::string TitleOf(win::HWND window) {
    char text[128] = {};
    win::GetWindowTextA(window, text, sizeof text);
    return text;
  }

  TMDIAccelTranslator previousTranslator_ = nullptr;
  TMainMenu* menu_ = nullptr;
  std::vector<TForm*> children_;
};

TEST_F(FormMdiTest, ChildrenArePlacedInTheClientWindowAndActivated) {
  TForm* frame = Frame();
  ASSERT_TRUE(frame->ClientHandle());
  char name[16] = {};
  win::GetClassNameA(frame->ClientHandle(), name, sizeof name);
  EXPECT_STREQ(name, "MDICLIENT");
  EXPECT_EQ(win::GetAncestorParent(frame->ClientHandle()), frame->Handle());
  // The client window fills the frame's client area and follows its size.
  auto clientSize = [&] {
    TRect outer;
    win::GetWindowRect(frame->ClientHandle(), outer);
    return TPoint{outer.Width(), outer.Height()};
  };
  EXPECT_EQ(clientSize(), (TPoint{frame->GetClientWidth(), frame->GetClientHeight()}));
  frame->SetBounds(50, 50, 700, 500);
  Drain();
  EXPECT_EQ(clientSize(), (TPoint{frame->GetClientWidth(), frame->GetClientHeight()}));

  TForm* one = Child("One", {10, 20, 310, 220});
  TForm* two = Child("Two", {40, 50, 340, 250});
  ASSERT_TRUE(one->HandleAllocated());
  EXPECT_TRUE(one->FormState() & fsCreatedMDIChild);
  EXPECT_EQ(win::GetAncestorParent(one->Handle()), frame->ClientHandle());
  EXPECT_TRUE(win::IsWindowVisible(two->Handle()));
  TRect placed;
  win::GetWindowRect(two->Handle(), placed);
  TPoint corner{placed.Left, placed.Top};
  win::ScreenToClient(frame->ClientHandle(), corner);
  EXPECT_EQ(corner, (TPoint{40, 50}));

  EXPECT_EQ(frame->GetActiveMDIChild(), two);
  EXPECT_EQ(frame->GetMDIChildCount(), 2);
  EXPECT_EQ(frame->GetMDIChild(2), nullptr);
  EXPECT_EQ(one->GetMDIChild(0), nullptr);  // only a frame has children
  EXPECT_EQ(app_->FocusedForm, two);
  EXPECT_EQ(win::GetFocus(), two->Handle());

  // The frame's focus goes on to its active child.
  win::SetFocus(frame->Handle());
  EXPECT_EQ(win::GetFocus(), two->Handle());

  // The frame's close query asks the children first.
  bool oneAgrees = false;
  int frameAsked = 0;
  one->OnCloseQuery = [&](TControl*, bool& canClose) { canClose = oneAgrees; };
  frame->OnCloseQuery = [&](TControl*, bool&) { ++frameAsked; };
  EXPECT_FALSE(frame->CloseQuery());
  EXPECT_EQ(frameAsked, 0);
  oneAgrees = true;
  EXPECT_TRUE(frame->CloseQuery());
  EXPECT_EQ(frameAsked, 1);
  TearDownChildren();
}

TEST_F(FormMdiTest, CtrlF6CyclesMaximisingJoinsTheBarAndCtrlF4Closes) {
  TForm* frame = Frame();
  TForm* one = Child("One", {10, 20, 310, 220});
  TForm* two = Child("Two", {40, 50, 340, 250});
  ASSERT_EQ(frame->GetActiveMDIChild(), two);

  Keys({VK_CONTROL}, VK_F6);
  EXPECT_EQ(frame->GetActiveMDIChild(), one);
  EXPECT_EQ(app_->FocusedForm, one);
  Keys({VK_CONTROL}, VK_F6);
  EXPECT_EQ(frame->GetActiveMDIChild(), two);

  // Maximised, the child gives the frame its buttons and its title.
  two->SetWindowState(wsMaximized);
  Drain();
  EXPECT_TRUE(win::IsZoomed(two->Handle()));
  EXPECT_EQ(two->WindowState(), wsMaximized);
  EXPECT_EQ(win::detail::MdiMaximizedChild(frame->Handle()), two->Handle());
  EXPECT_EQ(TitleOf(frame->Handle()), "Frame - [Two]");
  EXPECT_EQ(win::GetMenu(frame->Handle()), menu_->Handle());

  // Ctrl+F4 closes the active child; its close action frees it, and the other takes over.
  two->OnClose = [](TControl*, TCloseAction& action) { action = caFree; };
  Keys({VK_CONTROL}, VK_F4);
  EXPECT_EQ(app_->Forms().IndexOf(two), -1);
  std::erase(children_, two);
  EXPECT_EQ(frame->GetActiveMDIChild(), one);
  EXPECT_EQ(frame->GetMDIChildCount(), 1);
  TearDownChildren();
  EXPECT_EQ(frame->GetActiveMDIChild(), nullptr);
}

// A box over the frame takes the focus and the activation away; when it closes, the focus
// comes back into the active child, so typed keys are plain keys of that child and not the
// system keys of a frame without focus.
TEST_F(FormMdiTest, TheFocusComesBackToTheActiveChildWhenAModalBoxCloses) {
  TForm* frame = Frame();
  TForm* child = Child("Doc", {0, 0, 300, 200});
  ASSERT_EQ(frame->GetActiveMDIChild(), child);
  ASSERT_EQ(win::GetFocus(), child->Handle());
  std::vector<uint32_t> keys;
  child->OnKeyDown = [&](TControl*, uint16_t&, TShiftState) { keys.push_back(win::WM_KEYDOWN); };
  for (int run = 0; run < 2; ++run) {
    auto* box = new TForm(nullptr);
    controls_.push_back(box);
    box->SetBounds(100, 100, 200, 100);
    win::PostMessageA(box->GetHandle(), win::WM_CLOSE, 0, 0);
    EXPECT_EQ(box->ShowModal(), mrCancel);
    Drain();
    EXPECT_EQ(win::GetActiveWindow(), frame->Handle()) << run;
    EXPECT_EQ(win::GetFocus(), child->Handle()) << run;
  }
  keys.clear();
  Keys({}, 'W');
  EXPECT_EQ(keys, std::vector<uint32_t>{win::WM_KEYDOWN});
}

// While a modal box is up its owner's windows are disabled: a key never reaches them, also
// when the focus still lies there (the box not shown yet), and nothing of it comes later.
TEST_F(FormMdiTest, KeysNeverReachWindowsDisabledUnderAModalBox) {
  TForm* frame = Frame();
  TForm* child = Child("Doc", {0, 0, 300, 200});
  ASSERT_EQ(win::GetFocus(), child->Handle());
  std::vector<uint16_t> keys;
  child->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { keys.push_back(key); };
  frame->OnKeyDown = child->OnKeyDown;
  win::EnableWindow(frame->Handle(), false);
  Keys({}, 'W');
  Keys({VK_SHIFT}, 'H');
  EXPECT_TRUE(keys.empty());
  // Disabling took the focus away; a closing box gives it back (the case above tests that).
  win::EnableWindow(frame->Handle(), true);
  win::SetFocus(child->Handle());
  Drain();
  Keys({}, 'A');
  EXPECT_EQ(keys, std::vector<uint16_t>{'A'});
  EXPECT_FALSE(win::GetKeyState(VK_SHIFT) < 0);
}

}  // namespace
}  // namespace qv::test
