// TCheckListBox on the headless backend with the fake font (items 12 pixels high): states by
// index, the check area's clicks, Space, and the look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/CheckListBoxes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/WindowSurfaces.h"
#include "TestSupport/PaintImages.h"

namespace qv::test {
namespace {

// Drives a three-item check list box with simulated mouse and keyboard input and checks the result
// through its states, its selection and a count of check clicks. SetUp puts the list on an active
// form and hooks OnClickCheck to clickChecks_, so a test can tell a user's toggle from a SetState
// call. Input goes through the backend and has to be drained before its effect is checked.
class CheckListBoxTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    list_ = new TCheckListBox(nullptr);
    list_->SetParent(form_);
    list_->SetBounds(10, 10, 150, 100);
    for (const char* s : {"Status bar", "Rulers", "Scroll bars"}) list_->Items()->Add(s);
    list_->OnClickCheck = [this](TControl*) { ++clickChecks_; };
    Drain();
  }
  // A press of a button at x pixels from an item's left edge.
  void Press(int32_t index, int32_t x, uint8_t button = VK_LBUTTON) {
    // The item rectangle is in client coordinates, so the point is converted to the screen for the
    // backend; the press lands at half the item's height.
    const TRect r = list_->GetItemRect(index);
    // Puts a second of virtual time between presses, so two on the same item are not close enough
    // to pair as a double click.
    backend_->Advance(1000);
    backend_->Click(list_->ClientToScreen({r.Left + x, r.Top + r.Height() / 2}), button);
    Drain();
  }

  // As a member it is in place before SetUp creates the list and lasts until after TearDown.
  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
  TCheckListBox* list_ = nullptr;
  int clickChecks_ = 0;
};

TEST_F(CheckListBoxTest, TheListIsAlwaysOwnerDrawn) {
  EXPECT_TRUE(win::GetWindowLongA(list_->Handle(), win::GWL_STYLE) & win::LBS_OWNERDRAWFIXED);
  list_->SetStyle(lbOwnerDrawVariable);
  const int32_t style = win::GetWindowLongA(list_->Handle(), win::GWL_STYLE);
  EXPECT_TRUE(style & win::LBS_OWNERDRAWVARIABLE);
  EXPECT_FALSE(style & win::LBS_OWNERDRAWFIXED);
}

TEST_F(CheckListBoxTest, StatesStayWithTheirIndexesAndUnsetOnesReadUnchecked) {
  EXPECT_EQ(list_->GetState(2), cbUnchecked);
  EXPECT_EQ(list_->GetState(1000000), cbUnchecked);
  EXPECT_EQ(list_->StateCount(), 0);  // reading adds nothing
  list_->SetState(1, cbChecked);
  list_->SetState(2, cbGrayed);
  // "Scroll bars" moves from index 2 to 1 and now reads checked, because the states do not shift
  // with the items.
  list_->Items()->Delete(0);
  EXPECT_EQ(list_->GetState(1), cbChecked);
  EXPECT_EQ(list_->GetState(2), cbGrayed);
  list_->Items()->Clear();
  EXPECT_EQ(list_->GetState(1), cbChecked);
  list_->SetState(-1, cbChecked);  // ignored
  EXPECT_EQ(clickChecks_, 0);      // setting is not a click
}

TEST_F(CheckListBoxTest, APressInTheCheckAreaTogglesAndAPressOnTheTextOnlySelects) {
  // The check area ends here, so area - 1 is its last pixel and area + 10 is on the text.
  const int32_t area = list_->CheckWidth() + 2;
  Press(1, 5);
  EXPECT_EQ(list_->GetState(1), cbChecked);
  EXPECT_EQ(clickChecks_, 1);
  Press(1, area - 1);
  EXPECT_EQ(list_->GetState(1), cbUnchecked);
  Press(2, area + 10);
  EXPECT_EQ(list_->GetItemIndex(), 2);
  EXPECT_EQ(list_->GetState(2), cbUnchecked);
  EXPECT_EQ(clickChecks_, 2);
  Press(0, 5, VK_RBUTTON);  // any button
  EXPECT_EQ(list_->GetState(0), cbChecked);
  EXPECT_EQ(clickChecks_, 3);
}

TEST_F(CheckListBoxTest, SpaceOnAGrayedItemUnchecksItThenChecksIt) {
  list_->SetState(1, cbGrayed);
  list_->SetItemIndex(1);
  // Key presses go to the focused window, so the list needs the focus first.
  list_->SetFocus();
  Drain();
  backend_->PressKey(VK_SPACE);
  Drain();
  EXPECT_EQ(list_->GetState(1), cbUnchecked);
  backend_->PressKey(VK_SPACE);
  Drain();
  EXPECT_EQ(list_->GetState(1), cbChecked);
  EXPECT_EQ(clickChecks_, 2);
}

TEST_F(CheckListBoxTest, TheChecksMatchTheGolden) {
  // Together with the untouched item 1, which is also selected, the image covers all three states.
  list_->SetState(0, cbChecked);
  list_->SetState(2, cbGrayed);
  list_->SetItemIndex(1);
  win::UpdateWindow(form_->Handle());
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(list_->Handle(), false, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/commdlg/check-list-box");
}

}  // namespace
}  // namespace qv::test
