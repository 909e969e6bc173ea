// Tab controls and page controls: tabs kept in the window and over a re-creation, the sheets'
// tabs as TabVisible changes, the active page and its focus, paging with Ctrl+Tab, which
// changes fire OnChange, and the page added to a dialog's help context. The fake font makes
// every character 6 pixels wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "framework/DialogForms.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/TabControlClass.h"

namespace qv::test::page_control_test {

using ::qv::TPageControl;
using ::qv::TTabSheet;

class PageControls : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form({100, 100, 500, 400});
    Drain();
  }
  void TearDown() override {
    TControlCanvas::ReleaseAllCanvasDCs();
    AppFixture::TearDown();
  }
  // A page control on the parent with a sheet per caption; OnChange counted in changes_.
  TPageControl* Pages(std::initializer_list<const char*> captions, TWinControl* parent = nullptr) {
    TWinControl* on = parent ? parent : form_;
    auto* pages = new TPageControl(on);
    pages->SetBounds(0, 0, 200, 150);
    pages->SetParent(on);
    pages->OnChange = [this](TControl*) { ++changes_; };
    for (const char* caption : captions) {
      auto* sheet = new TTabSheet(on);
      sheet->SetCaption(caption);
      sheet->SetPageControl(pages);
    }
    return pages;
  }
  static std::string TabTexts(TPageControl* pages) {
    std::string out;
    for (int32_t i = 0; i < pages->Tabs()->GetCount(); ++i) out += pages->Tabs()->Get(i) + ";";
    return out;
  }
  void CtrlTab(TPageControl* pages, bool shift = false) {
    backend_->InjectKey(VK_CONTROL, true);
    if (shift) backend_->InjectKey(VK_SHIFT, true);
    Drain();
    EXPECT_EQ(pages->Perform(CM_DIALOGKEY, VK_TAB), 1);
    if (shift) backend_->InjectKey(VK_SHIFT, false);
    backend_->InjectKey(VK_CONTROL, false);
    Drain();
  }
  void ClickTab(TPageControl* pages, int32_t index) {
    TRect r;
    win::SendMessageA(pages->Handle(), win::TCM_GETITEMRECT, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(&r));
    TPoint p{r.Left + 4, r.Top + 4};
    win::ClientToScreen(pages->Handle(), p);
    backend_->Advance(1000);
    backend_->Click(p);
    Drain();
  }

  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
  int changes_ = 0;
};

TEST_F(PageControls, HidingATabDeletesOnlyItAndLaterTabsMoveDown) {
  TPageControl* pages = Pages({"A", "B", "C", "D"});
  EXPECT_EQ(TabTexts(pages), "A;B;C;D;");
  // The first tab was selected as it came: its sheet is shown, the others hidden.
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(0));
  EXPECT_TRUE(pages->GetPage(0)->Visible());
  EXPECT_FALSE(pages->GetPage(1)->Visible());

  TTabSheet* b = pages->GetPage(1);
  b->SetTabVisible(false);
  EXPECT_EQ(TabTexts(pages), "A;C;D;");
  EXPECT_FALSE(b->TabShowing());
  EXPECT_EQ(b->GetTabIndex(), -1);
  EXPECT_EQ(pages->GetPage(2)->GetTabIndex(), 1);
  EXPECT_EQ(pages->GetPage(3)->GetTabIndex(), 2);
  EXPECT_EQ(pages->GetPage(3)->GetPageIndex(), 3);
  EXPECT_EQ(pages->Tabs()->GetObject(1), pages->GetPage(2));

  // A caption change shows at once only on a showing tab.
  b->SetCaption("Bee");
  pages->GetPage(3)->SetCaption("Dee");
  EXPECT_EQ(TabTexts(pages), "A;C;Dee;");
  b->SetTabVisible(true);
  EXPECT_EQ(TabTexts(pages), "A;Bee;C;Dee;");
  EXPECT_EQ(pages->Tabs()->GetObject(1), b);
  EXPECT_EQ(changes_, 0);
}

TEST_F(PageControls, CtrlTabPagesThroughVisibleTabsWrapping) {
  TPageControl* pages = Pages({"A", "B", "C", "D"});
  pages->GetPage(1)->SetTabVisible(false);
  TTabSheet* seenInChange = nullptr;
  pages->OnChange = [&](TControl*) {
    ++changes_;
    seenInChange = pages->ActivePage();
  };
  CtrlTab(pages);  // A -> C, B skipped
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(2));
  EXPECT_EQ(seenInChange, pages->GetPage(2));
  EXPECT_EQ(pages->TabIndex(), 1);
  CtrlTab(pages);  // C -> D
  CtrlTab(pages);  // D, the last, -> A
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(0));
  CtrlTab(pages, true);  // back from the first to the last
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(3));
  EXPECT_EQ(changes_, 4);
  EXPECT_FALSE(pages->GetPage(0)->Visible());
  EXPECT_TRUE(pages->GetPage(3)->Visible());

  // Tab alone is not the control's.
  EXPECT_EQ(pages->Perform(CM_DIALOGKEY, VK_TAB), 0);

  // With one visible page nothing moves and nothing fires.
  TPageControl* single = Pages({"Only", "Hidden"}, form_);
  single->GetPage(1)->SetTabVisible(false);
  changes_ = 0;
  CtrlTab(single);
  CtrlTab(single, true);
  EXPECT_EQ(single->ActivePage(), single->GetPage(0));
  EXPECT_EQ(changes_, 0);
}

TEST_F(PageControls, CodeSelectsSilentlyWhileTheMouseFiresOnChange) {
  TPageControl* pages = Pages({"One", "Two", "Three"});
  pages->SetTabIndex(2);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(0));  // TabIndex alone moves no page
  pages->SetActivePage(pages->GetPage(1));
  EXPECT_EQ(pages->TabIndex(), 1);
  EXPECT_EQ(changes_, 0);

  ClickTab(pages, 2);
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(2));
  EXPECT_EQ(changes_, 1);

  // A sheet of another page control is ignored.
  TPageControl* other = Pages({"X"});
  pages->SetActivePage(other->GetPage(0));
  EXPECT_EQ(pages->ActivePage(), pages->GetPage(2));
}

// The tab strip and the frame are painted although the page control's sheets make the
// framework paint it through a context of its own (the window's paint message with a DC).
TEST_F(PageControls, TheStripAndFramePaintAroundTheSheets) {
  TPageControl* pages = Pages({"One", "Two"});
  // A windowless child of the page control itself paints too.
  auto* mark = new TPaintBox(form_);
  mark->SetBounds(150, 4, 10, 10);
  mark->OnPaint = [mark](TControl*) {
    mark->Canvas().Brush().ApplyColor(0x0000FF);
    mark->Canvas().FillRectangle({0, 0, 10, 10});
  };
  mark->SetParent(pages);
  Drain();
  win::UpdateWindow(form_->Handle());
  TRect one, two;
  win::SendMessageA(pages->Handle(), win::TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&one));
  win::SendMessageA(pages->Handle(), win::TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&two));
  EXPECT_EQ(one, (TRect{2, 2, 44, 20}));
  EXPECT_EQ(two, (TRect{44, 2, 86, 20}));
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(pages->Handle(), true, image));
  const uint32_t light = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
  const uint32_t face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
  auto rgb = [](uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); };
  const uint32_t shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
  // The unselected tab's top edge and right side, the selected tab's top raised by 2.
  EXPECT_EQ(image.At(two.Left + 10, two.Top), rgb(light));
  EXPECT_EQ(image.At(two.Right - 2, two.Top + 8), rgb(shadow));
  EXPECT_EQ(image.At(one.Left + 10, one.Top - 2), rgb(light));
  // Below the strip, the frame's raised top edge (its inner line) outside the selected tab.
  EXPECT_EQ(image.At(120, two.Bottom + 1), rgb(light));
  EXPECT_EQ(image.At(120, two.Bottom - 4), rgb(face));
  EXPECT_EQ(image.At(155, 9), 0xFF0000u);
}

TEST_F(PageControls, SheetsFillTheDisplayAreaBelowTheTabs) {
  TPageControl* pages = Pages({"One", "Two"});
  // One row of 18-pixel tabs from y 2, the frame's 4 pixels, then 2 more.
  EXPECT_EQ(pages->GetDisplayRect(), (TRect{4, 26, 196, 146}));
  EXPECT_EQ(pages->GetPage(0)->GetBoundsRect(), (TRect{4, 26, 196, 146}));
  // A tab too many for one row: the display area shrinks and the sheets follow.
  for (const char* caption : {"Three", "Four", "Five"}) {
    auto* sheet = new TTabSheet(form_);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  EXPECT_EQ(pages->GetDisplayRect().Top, 44);
  EXPECT_EQ(pages->GetPage(0)->GetBoundsRect().Top, 44);
}

TEST_F(PageControls, ANewWindowKeepsTheTabTextsAndData) {
  auto* tabs = new TTabControl(form_);
  tabs->SetBounds(0, 0, 200, 60);
  tabs->SetParent(form_);
  int data = 0;
  tabs->Tabs()->AddObject("First", &data);
  tabs->Tabs()->AddObject("Second", tabs);
  tabs->RecreateWnd();
  tabs->HandleNeeded();
  EXPECT_EQ(tabs->Tabs()->GetCount(), 2);
  EXPECT_EQ(tabs->Tabs()->Get(1), "Second");
  EXPECT_EQ(tabs->Tabs()->GetObject(0), &data);
  EXPECT_EQ(tabs->Tabs()->GetObject(1), tabs);
}

// A windowed control that counts as an input control (what SelectFirst looks for).
class TPageInput : public TWinControl {
 public:
  explicit TPageInput(TComponent* owner) : TWinControl(owner) {}
  bool IsInputControl() override { return true; }
};

TEST_F(PageControls, ChangingPagesTakesTheFocusAlong) {
  TPageControl* pages = Pages({"One", "Two"});
  auto* first = new TPageInput(form_);
  first->SetTabStop(true);
  first->SetBounds(4, 4, 40, 20);
  first->SetParent(pages->GetPage(0));
  auto* second = new TPageInput(form_);
  second->SetTabStop(true);
  second->SetBounds(4, 4, 40, 20);
  second->SetParent(pages->GetPage(1));
  form_->SetActiveControl(first);
  Drain();
  ASSERT_EQ(form_->ActiveControl(), first);
  pages->SetActivePage(pages->GetPage(1));
  Drain();
  EXPECT_EQ(form_->ActiveControl(), second);
  EXPECT_FALSE(pages->GetPage(0)->Visible());
}

TEST_F(PageControls, HelpOnTheThirdPageOfADialogAddsTwo) {
  struct THelpIds : IHelpManager {
    void ShowHelp(int32_t id) override { Ids.push_back(id); }
    std::vector<int32_t> Ids;
  } help;
  IHelpManager* previous = SetHelpManager(&help);
  auto* dialog = new TFormEx(nullptr);
  controls_.push_back(dialog);
  dialog->SetBounds(100, 100, 300, 250);
  dialog->SetHelpContext(500);
  TPageControl* pages = Pages({"One", "Two", "Three"}, dialog);
  pages->SetActivePage(pages->GetPage(2));
  dialog->Show();
  win::SendMessageA(dialog->Handle(), win::WM_SYSCOMMAND, win::SC_CONTEXTHELP, 0);
  EXPECT_EQ(help.Ids, (std::vector<int32_t>{502}));
  SetHelpManager(previous);
}

}  // namespace qv::test::page_control_test
