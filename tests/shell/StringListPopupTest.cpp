// The pop-up list of strings: its layout and placement, the scroll buttons, the remembered
// top and selection, type-ahead and the keys that pick an item.
#include "shell/StringListPopup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessageBox.h"
#include "shell/MainWindowTestSupport.h"

namespace qv::test {
namespace {

TEST(BrowseListGeometry, ScrollModeStartsWithOneRowTooMany) {
  // Rows 20 high on a screen 1000 high: three quarters hold 37 rows and the frame.
  const TBrowseListLayout fits = LayoutBrowseList(37, 20, 100, 1000);
  EXPECT_FALSE(fits.ScrollMode);
  EXPECT_EQ(fits.VisibleRows, 37);
  EXPECT_EQ(fits.Height, 37 * 20 + 6);
  EXPECT_EQ(fits.Width, 140);
  EXPECT_EQ(fits.ItemArea, (TRect{3, 3, 137, 3 + 37 * 20}));
  const TBrowseListLayout over = LayoutBrowseList(38, 20, 100, 1000);
  ASSERT_TRUE(over.ScrollMode);
  EXPECT_EQ(over.VisibleRows, 35);
  EXPECT_EQ(over.Height, 37 * 20 + 6);
  const TRect expected[6] = {{3, 3, 23, 23},       {23, 3, 43, 23},       {43, 3, 137, 23},
                             {3, 723, 97, 743},    {97, 723, 117, 743},   {117, 723, 137, 743}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(over.Buttons[i], expected[i]) << i;
  EXPECT_EQ(over.ItemArea, (TRect{3, 23, 137, 23 + 35 * 20}));
  // A screen too small for rows still shows one.
  EXPECT_EQ(LayoutBrowseList(50, 20, 100, 40).VisibleRows, 1);
}

TEST(BrowseListGeometry, PlacementKeepsTheListOnTheWorkArea) {
  const TRect work{0, 0, 1000, 800}, main{100, 100, 500, 400};
  const TSize size{200, 300};
  const struct {
    std::optional<TPoint> point;
    TPoint at;
  } cases[] = {
      {std::nullopt, {200, 100}},  // centred over the main window
      {TPoint{50, 60}, {50, 60}},
      {TPoint{900, 60}, {800, 60}},   // moved left
      {TPoint{-30, 60}, {0, 60}},     // never left of 0
      {TPoint{50, 700}, {50, 400}},   // near the bottom: above the point
      {TPoint{50, 600}, {50, 300}},
      {TPoint{50, 520}, {50, 220}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceBrowseList(size, c.point, work, main), c.at);
  // Taller than the room above the point: bottom on the work area's bottom, never above 0.
  EXPECT_EQ(PlaceBrowseList({200, 700}, TPoint{50, 600}, work, main), (TPoint{50, 100}));
  EXPECT_EQ(PlaceBrowseList({200, 900}, TPoint{50, 600}, work, main), (TPoint{50, 0}));
}

TEST(BrowseListGeometry, ScrollButtonsMoveTheTopWithinTheList) {
  const int32_t visible = 10, count = 50;
  const int32_t cases[][3] = {  // button, top, new top
      {0, 20, 0},  {1, 20, 11}, {1, 5, 0},   {2, 20, 19}, {2, 0, 0},
      {3, 20, 21}, {3, 40, 40}, {4, 20, 29}, {4, 35, 40}, {5, 3, 40}};
  for (const auto& c : cases) EXPECT_EQ(BrowseListScrollTop(c[0], c[1], visible, count), c[2]) << c[0] << " " << c[1];
}

class StringListPopupTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    memory_ = BrowseListMemory();
    BrowseListMemory() = {};
    Main().SetBounds(0, 0, 800, 600);
    Main().Show();
  }
  void TearDown() override {
    BrowseListMemory() = memory_;
    MainWindowFixture::TearDown();
  }
  std::unique_ptr<TBrowseStrListForm> Make(const std::vector<std::string>& items) {
    return std::make_unique<TBrowseStrListForm>(items, [this](int32_t i) { picked_.push_back(i); }, TPoint{10, 10});
  }
  // Items enough for one more row than three quarters of the screen hold.
  std::vector<std::string> OneTooMany() {
    auto probe = Make({"x"});
    const int32_t h = probe->RowHeight();
    const int32_t fit = (win::GetSystemMetrics(win::SM_CYSCREEN) * 3 / 4 - 6) / h;
    std::vector<std::string> items;
    for (int32_t i = 0; i <= fit; ++i) items.push_back("item " + std::to_string(1000 + i));
    return items;
  }
  TBrowseListMemory memory_;
  std::vector<int32_t> picked_;
};

TEST_F(StringListPopupTest, OneItemTooManyShowsTheBarsWithTheUpwardButtonsUnavailable) {
  const std::vector<std::string> items = OneTooMany();
  auto list = Make(items);
  ASSERT_TRUE(list->Layout().ScrollMode);
  EXPECT_EQ(list->TopIndex(), 0);
  for (int32_t b = 0; b < 6; ++b) EXPECT_EQ(list->ButtonAvailable(b), b >= 3) << b;
  list->SelectIndex(static_cast<int32_t>(items.size()) - 1);  // the last row scrolls into view
  EXPECT_EQ(list->TopIndex(), static_cast<int32_t>(items.size()) - list->Layout().VisibleRows);
  for (int32_t b = 0; b < 6; ++b) EXPECT_EQ(list->ButtonAvailable(b), b < 3) << b;
  auto fits = Make({items.begin(), items.end() - 1});
  EXPECT_FALSE(fits->Layout().ScrollMode);
  EXPECT_FALSE(fits->ButtonAvailable(3));
}

TEST_F(StringListPopupTest, ScrollButtonsActOnReleaseAndRepeatWhileHeld) {
  std::vector<std::string> items = OneTooMany();
  for (int32_t i = 0; i < 10; ++i) items.push_back("more " + std::to_string(i));
  auto list = Make(items);
  list->Show();
  app_->ProcessMessages();
  const auto press = [&](int32_t button, int32_t ticks) {
    const TRect r = list->Layout().Buttons[button];
    backend_->InjectMouseMove(list->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
    backend_->InjectMouseButton(VK_LBUTTON, true);
    app_->ProcessMessages();
    EXPECT_EQ(list->HeldButton(), button);
    for (int32_t i = 0; i < ticks; ++i) list->RepeatStep();
    backend_->InjectMouseButton(VK_LBUTTON, false);
    app_->ProcessMessages();
  };
  press(3, 0);  // line down once on release
  EXPECT_EQ(list->TopIndex(), 1);
  press(3, 3);  // the first tick waits, two repeat; no step more on release
  EXPECT_EQ(list->TopIndex(), 3);
  press(0, 0);  // first page
  EXPECT_EQ(list->TopIndex(), 0);
  press(5, 0);  // last page
  EXPECT_EQ(list->TopIndex(), static_cast<int32_t>(items.size()) - list->Layout().VisibleRows);
  EXPECT_EQ(list->HeldButton(), kNoListButton);
}

// The list in scroll mode as drawn: the frame, the two bars with their arrows (the upward
// ones unavailable at the top), the selected row in the highlight colours.
TEST_F(StringListPopupTest, TheScrollingListAsDrawn) {
  win::test::TFakeTextScope text;
  std::vector<std::string> items = OneTooMany();
  auto list = Make(items);
  list->SelectIndex(2);
  list->Show();
  app_->ProcessMessages();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(list->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/shell/string-list-popup");
}

TEST_F(StringListPopupTest, TheSameListRestoresItsPlaceAndAChangedOneStartsAtTheTop) {
  const std::vector<std::string> items = OneTooMany();
  {
    auto list = Make(items);
    list->SetTopIndex(2);
    list->SelectIndex(8);
  }
  auto again = Make(items);
  EXPECT_EQ(again->TopIndex(), 2);
  EXPECT_EQ(again->SelIndex(), 8);
  again.reset();
  std::vector<std::string> changed = items;
  changed[2] = "renamed";
  changed[8] = "renamed too";
  auto other = Make(changed);
  EXPECT_EQ(other->TopIndex(), 0);
  EXPECT_EQ(other->SelIndex(), 0);
}

TEST_F(StringListPopupTest, TypeAheadSelectsByPrefixAndBeepsOnNoMatch) {
  win::TMessageBoxRecorder boxes;
  auto list = Make({"apple", "banana", "blueberry", "cherry"});
  list->TypeChar('b');
  EXPECT_EQ(list->SelIndex(), 1);
  list->TypeChar('l');
  EXPECT_EQ(list->SelIndex(), 2);
  EXPECT_EQ(list->TypedText(), "bl");
  EXPECT_TRUE(boxes.Beeps.empty());
  list->TypeChar('z');  // nothing starts with "blz"
  EXPECT_EQ(list->TypedText(), "");
  EXPECT_EQ(list->SelIndex(), 2);
  EXPECT_EQ(boxes.Beeps, std::vector<win::UINT>{win::MB_SIMPLEBEEP});
  EXPECT_EQ(list->CaretPoint().X, list->Layout().ItemArea.Left + 17);
  // Moving to an item the prefix does not begin empties it.
  list->TypeChar('b');
  list->HandleKey(VK_END);
  EXPECT_EQ(list->SelIndex(), 3);
  EXPECT_EQ(list->TypedText(), "");
  list->HandleKey(VK_HOME);
  list->HandleKey(VK_DOWN);
  list->HandleKey(VK_PRIOR);
  EXPECT_EQ(list->SelIndex(), 0);
}

TEST_F(StringListPopupTest, ALetterAndEnterPickThroughTheWindowAndAnEmptyListShowsNothing) {
  const win::HWND before = win::GetActiveWindow();
  ShowStringListPopup({}, [this](int32_t i) { picked_.push_back(i); });
  EXPECT_EQ(win::GetActiveWindow(), before);
  ShowStringListPopup({"Intro", "Q&A", "End"}, [this](int32_t i) { picked_.push_back(i); });
  app_->ProcessMessages();
  backend_->PressKey('E');
  backend_->PressKey(VK_RETURN);
  app_->ProcessMessages();
  EXPECT_EQ(picked_, std::vector<int32_t>{2});
  // Esc closes without a pick.
  ShowStringListPopup({"Intro", "End"}, [this](int32_t i) { picked_.push_back(i); }, TPoint{40, 50});
  app_->ProcessMessages();
  backend_->PressKey(VK_ESCAPE);
  app_->ProcessMessages();
  EXPECT_EQ(win::GetActiveWindow(), before);
  EXPECT_EQ(picked_, std::vector<int32_t>{2});
}

}  // namespace
}  // namespace qv::test
