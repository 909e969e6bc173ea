// The Styles page: item texts and sizes, filling from the document (nothing refilled when
// nothing changed), the tree, hints, drops and selecting a style's paragraphs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "document/DocBuilder.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/SectionSteps.h"
#include "document/model/DocStandIns.h"
#include "document/model/Styles.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/TreeViews.h"
#include "panels/StylePanel.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandTestSupport.h"

namespace qv::test {
namespace {

class StylePanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    options_ = Options();
    savedWorker_ = SetActionWorker(10, {});
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("one"), TextPar("two"), TextPar("three")}, {3, 0, 0, 0});
    styles_ = std::make_unique<TStyleList>(doc_.get());
    doc_->Styles = styles_.get();
    for (auto [name, base] : std::vector<std::pair<const char*, int32_t>>{
             {"Normal", -1}, {"Heading 1", 0}, {"Body", 0}, {"Quote", 2}}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->Name = style->DisplayName = name;
      style->BasedOn = base;
      styles_->Add(std::move(style));
    }
    doc_->Par(0)->Format[paStyle] = 2;
    doc_->Par(1)->Format[paStyle] = 3;
    doc_->Par(2)->Format[paStyle] = 2;
    doc_->CurrentParFormat[paStyle] = 3;
    stand_.Shell.Held.insert(doc_.get());
    shell_.Active = doc_.get();
    shell_.Docs = {doc_.get()};
    previousShell_ = SetCommandShell(&shell_);
    TStyleServices services = StyleServices();
    services.HotKeyText = [](uint32_t key) { return key == 0x3104 ? std::string("Ctrl+1") : std::string(); };
    previousServices_ = SetStyleServices(services);
    TTestForm* form = Form({0, 0, 300, 400});
    panel_ = new TStylePanel(form);
    panel_->SetParent(form);
    panel_->SetBounds(0, 0, 240, 300);
  }
  void TearDown() override {
    SetStyleServices(previousServices_);
    SetCommandShell(previousShell_);
    AppFixture::TearDown();
    BoardDocState(*doc_) = TBoardDocState();
    doc_->Styles = nullptr;
    doc_.reset();
    styles_.reset();
    SetActionWorker(10, savedWorker_);
    Options() = options_;
    FreeStyleManager();
  }
  std::vector<std::string> ListTexts() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < panel_->StyleList->Items()->GetCount(); ++i)
      out.push_back(panel_->StyleList->Items()->Get(i));
    return out;
  }

  win::test::TFakeTextScope text_;
  TEditStandIns stand_;
  TFakeCommandShell shell_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TStyleList> styles_;
  TStylePanel* panel_ = nullptr;
  ICommandShell* previousShell_ = nullptr;
  TStyleServices previousServices_;
  TActionWorker savedWorker_;
  TOptions options_;
};

TEST_F(StylePanelTest, ItemsShowTheHotKeyAndDrawWithinFourToFourteenPoints) {
  TStyle& quote = (*styles_)[3];
  EXPECT_EQ(StylePageItemText(quote), "Quote");
  quote.HotKey = 0x3104;
  EXPECT_EQ(StylePageItemText(quote), "Quote (Ctrl+1)");
  struct {
    int32_t size, drawn;
  } cases[] = {{144, 28}, {kMixed, 24}, {20, 20}, {4, 8}};
  for (const auto& c : cases) {
    quote.CharDiff[caSize] = c.size;
    EXPECT_EQ(StylePageDrawSize(quote), c.drawn) << c.size;
  }
  // The size comes through the based-on chain.
  quote.CharDiff[caSize] = kMixed;
  (*styles_)[2].CharDiff[caSize] = 144;
  EXPECT_EQ(StylePageDrawSize(quote), 28);
}

TEST_F(StylePanelTest, TheListAndTreeFollowTheDocumentAndNothingIsRefilledWhenNothingChanged) {
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Body", "Heading 1", "Normal", "Quote"}));
  EXPECT_EQ(panel_->SelectedStyleName(), "Quote") << "the caret paragraph's style";
  EXPECT_EQ(panel_->RefillCount, 1);
  TTreeNode* root = panel_->StyleTree->Items()->GetFirstNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Text(), "Normal");
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Quote");
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 1);
  // The document remembers its highlight; a renamed style refills.
  RememberPanelStyle(*doc_, 1);
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 1);
  EXPECT_EQ(panel_->SelectedStyleName(), "Heading 1");
  (*styles_)[1].DisplayName = "Title";
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 2);
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Body", "Normal", "Quote", "Title"}));
  EXPECT_EQ(panel_->SelectedStyleName(), "Title");
}

TEST_F(StylePanelTest, TheForceFlagRefillsOnceAndTheTopItemIsKeptPerDocument) {
  for (int32_t i = 0; i < 20; ++i) {
    auto style = std::make_unique<TStyle>(styles_.get());
    style->Name = style->DisplayName = "Style " + std::string(1, static_cast<char>('a' + i));
    style->BasedOn = 0;
    styles_->Add(std::move(style));
  }
  Options().Internal.StyleManViewKind = 1;
  RememberPanelStyle(*doc_, 0);
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 1);
  ForceStylesPageRefresh();
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 2);
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->RefillCount, 2) << "the flag was cleared";
  // The list scrolled in this document; another document shows its own top, and this one's
  // comes back with it.
  panel_->StyleList->SetTopIndex(6);
  Drain();  // the items drawn remember the top
  EXPECT_EQ(BoardDocState(*doc_).StyleListTop, 6);
  TDoc other(false);
  TStyleList otherStyles(&other);
  other.Styles = &otherStyles;
  otherStyles.Assign(*styles_);
  panel_->RefreshStylesPage(&other);
  EXPECT_EQ(panel_->StyleList->TopIndex(), 0);
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->StyleList->TopIndex(), 6);
  EXPECT_EQ(panel_->SelectedStyleName(), "Normal") << "the remembered highlight, left out of view";
  // Without a remembered highlight the caret's style is scrolled into view: as the last whole
  // row when below, at the top when above.
  const int32_t rows = panel_->StyleList->GetClientHeight() / panel_->StyleList->GetItemHeight();
  RememberPanelStyle(*doc_, -1);
  BoardDocState(*doc_).StyleListTop = 0;
  doc_->CurrentParFormat[paStyle] = 4 + 19;  // "Style t", the last item
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->SelectedStyleName(), "Style t");
  EXPECT_EQ(panel_->StyleList->TopIndex(), 24 - rows);
  doc_->CurrentParFormat[paStyle] = 2;  // "Body", the first item
  panel_->RefreshStylesPage(doc_.get());
  EXPECT_EQ(panel_->StyleList->TopIndex(), 0);
  BoardDocState(other) = TBoardDocState();
  other.Styles = nullptr;
}

TEST_F(StylePanelTest, ADragBelowOrAboveTheTreeMovesItsSelection) {
  Options().Internal.StyleManViewKind = 0;
  RememberPanelStyle(*doc_, 2);  // Body
  panel_->RefreshStylesPage(doc_.get());
  ASSERT_TRUE(panel_->StyleTree->Visible());
  const int32_t below = panel_->StyleTree->Top() + panel_->StyleTree->Height() + 2;
  const int32_t above = panel_->StyleTree->Top() - 2;
  panel_->DragOverPage(below);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Body") << "no drag: nothing moves";
  panel_->BeginStyleDrag(3);
  panel_->DragOverPage(below);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Quote");
  EXPECT_EQ(RememberedPanelStyle(*doc_), 3);
  panel_->DragOverPage(panel_->StyleTree->Top() + 5);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Quote") << "over the tree itself";
  panel_->DragOverPage(above);
  panel_->DragOverPage(above);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Normal");  // the order: Normal, Body, Quote, Heading 1
  // Through the page's parts: the check box lies below the tree.
  bool accept = true;
  panel_->DescChkBx->OnDragOver(panel_->DescChkBx, nullptr, 2, 2, dsDragMove, accept);
  EXPECT_FALSE(accept);
  EXPECT_EQ(panel_->StyleTree->GetSelected()->Text(), "Body");
}

TEST_F(StylePanelTest, HintsOnlyWithDescriptionsOn) {
  Options().Internal.StyleManViewKind = 1;
  panel_->RefreshStylesPage(doc_.get());
  ASSERT_TRUE(panel_->StyleList->Visible());
  const TRect first = panel_->StyleList->GetItemRect(0);
  Options().Internal.StlPal_ShowDesc = false;
  EXPECT_EQ(panel_->HintAt(panel_->StyleList, first.Left + 3, first.Top + 3), "");
  Options().Internal.StlPal_ShowDesc = true;
  EXPECT_EQ(panel_->HintAt(panel_->StyleList, first.Left + 3, first.Top + 3).rfind("Body\r", 0), 0u);
  EXPECT_EQ(panel_->HintAt(panel_->StyleList, first.Left + 3, 2000), "");
  // The hint-show message of the list carries it, within one and a half list widths.
  THintInfo info;
  info.CursorPos = {first.Left + 3, first.Top + 3};
  EXPECT_EQ(panel_->StyleList->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr.substr(0, 5), u"Body\r");
  EXPECT_EQ(info.HintMaxWidth, panel_->StyleList->Width() * 3 / 2);
  Options().Internal.StlPal_ShowDesc = false;
  THintInfo none;
  none.CursorPos = info.CursorPos;
  EXPECT_EQ(panel_->StyleList->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&none)), 1);
}

TEST_F(StylePanelTest, TreeDropsOntoItselfOrItsBaseAreRefusedAndAnotherIsOneStep) {
  panel_->RefreshStylesPage(doc_.get());
  struct {
    int32_t dragged, target;
    bool accepted;
  } cases[] = {{3, 3, false}, {3, 2, false}, {2, 3, false}, {3, 1, true}, {3, 0, true}};
  for (const auto& c : cases)
    EXPECT_EQ(StylePageAcceptsDrop(*styles_, c.dragged, c.target), c.accepted) << c.dragged << c.target;
  std::vector<int32_t> changed;
  int32_t base = -2;
  SetActionWorker(10, TActionWorker([&](TActionCall& call) {
                    std::unique_ptr<TFormatStyleListInfo> info(&call.Args.Get<TFormatStyleListInfo>(0));
                    changed = info->Changed;
                    base = (*info->NewStyles)[3].BasedOn;
                    return true;
                  }));
  EXPECT_FALSE(panel_->DropStyleOn(3, 2));
  EXPECT_EQ(base, -2);
  EXPECT_TRUE(panel_->DropStyleOn(3, 1));
  EXPECT_EQ(base, 1);
  EXPECT_EQ(changed, std::vector<int32_t>{3});
  EXPECT_EQ(RememberedPanelStyle(*doc_), 3);
}

// The mouse drags Quote onto Heading 1 in the based-on tree: Quote is re-based in one step. A
// click before the drag (selecting a style) does not keep the next drag from starting; a drop
// on the style's own base changes nothing.
TEST_F(StylePanelTest, DraggingAStyleOntoAnotherInTheTreeReBasesIt) {
  Options().Internal.StyleManViewKind = 0;
  panel_->RefreshStylesPage(doc_.get());
  panel_->Parent()->Show();
  Drain();
  ASSERT_TRUE(panel_->StyleTree->Visible());
  std::vector<int32_t> changed;
  int32_t base = -2;
  SetActionWorker(10, TActionWorker([&](TActionCall& call) {
                    std::unique_ptr<TFormatStyleListInfo> info(&call.Args.Get<TFormatStyleListInfo>(0));
                    changed = info->Changed;
                    base = (*info->NewStyles)[3].BasedOn;
                    return true;
                  }));
  TTreeView* tree = panel_->StyleTree;
  auto on = [tree](const std::string& name) {
    for (TTreeNode* node = tree->Items()->GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == name) {
        const TRect r = node->DisplayRect(true);
        return tree->ClientToScreen({r.Left + 3, r.Top + r.Height() / 2});
      }
    ADD_FAILURE() << "no node " << name;
    return TPoint{};
  };
  auto drag = [this](TPoint from, TPoint to) {
    backend_->Advance(1000);
    backend_->InjectMouseMove(from);
    backend_->InjectMouseButton(VK_LBUTTON, true);
    backend_->InjectMouseMove({from.X + 8, from.Y + 4});
    Drain();
    backend_->InjectMouseMove(to);
    Drain();
    backend_->InjectMouseButton(VK_LBUTTON, false);
    Drain();
  };
  backend_->Advance(1000);
  backend_->Click(on("Body"));
  Drain();
  EXPECT_EQ(panel_->SelectedStyleName(), "Body");
  drag(on("Quote"), on("Body"));  // its own base: refused
  EXPECT_EQ(base, -2);
  drag(on("Quote"), on("Heading 1"));
  EXPECT_EQ(base, 1);
  EXPECT_EQ(changed, std::vector<int32_t>{3});
}

TEST_F(StylePanelTest, SelectingAStylesParagraphsCountsAndSelectsThem) {
  EXPECT_EQ(SelectStyleParagraphs(*doc_, 2, true), 2);
  EXPECT_EQ(SelectStyleParagraphs(*doc_, 1, true), 0);
  EXPECT_EQ(SelectStyleParagraphs(*doc_, 2, false), 2);
  ASSERT_EQ(doc_->Selection->Count(), 2);
  EXPECT_EQ(doc_->Selection->Range(0).Start.Par, 0);
  EXPECT_EQ(doc_->Selection->Range(1).Start.Par, 2);
  EXPECT_EQ(doc_->Caret.Par, 0);
}

TEST_F(StylePanelTest, InACellSharedWithAnotherStyleTheCellMarkStaysOutOfTheSelection) {
  TDocBuilder b;
  b.Par("intro");
  b.Row(0, {1440, 2880}, {{"a", "b"}, {"c"}});
  b.Par("after");
  b.Build(*doc_);
  for (int32_t p = 0; p < doc_->ParCount(); ++p) doc_->Par(p)->Format[paStyle] = 0;
  doc_->Par(1)->Format[paStyle] = 2;  // "a": Body, in the cell of "b"
  doc_->Par(2)->Format[paStyle] = 3;  // "b": Quote
  doc_->Par(3)->Format[paStyle] = 3;  // "c": Quote alone in its cell
  doc_->Par(4)->Format[paStyle] = 3;  // the row end is never counted
  EXPECT_EQ(SelectStyleParagraphs(*doc_, 3, true), 2);
  EXPECT_EQ(SelectStyleParagraphs(*doc_, 3, false), 2);
  ASSERT_EQ(doc_->Selection->Count(), 2);
  const TDocRange& shared = doc_->Selection->Range(0);
  const TDocRange& alone = doc_->Selection->Range(1);
  EXPECT_EQ(shared.Start.Par, 2);
  EXPECT_EQ(shared.End.Par, 2);
  EXPECT_EQ(shared.End.Offset, doc_->ParLength(2) - 1) << "the cell mark is left out";
  EXPECT_EQ(alone.Start.Par, 3);
  EXPECT_EQ(alone.End.Offset, doc_->ParLength(3)) << "a cell of its own keeps its mark";
}

TEST_F(StylePanelTest, GoldenListWithABigBoldStyle) {
  Options().Internal.StyleManViewKind = 1;
  (*styles_)[2].CharDiff[caSize] = 144;
  (*styles_)[2].CharDiff[caBold] = 1;
  (*styles_)[3].HotKey = 0x3104;
  panel_->RefreshStylesPage(doc_.get());
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(panel_->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/panels/styles-page");
}

}  // namespace
}  // namespace qv::test
