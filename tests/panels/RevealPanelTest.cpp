// The Reveal formatting page on a small document: its report and scope, the fragment links
// (select, then scroll; Ctrl locks), the comparison's OK and Apply, removing direct formatting,
// and hover previews.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "document/content/IndexGen.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/Editing.h"
#include "document/editing/PageWorkersScope.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/DocStandIns.h"
#include "document/model/Handles.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "foundation/KeyState.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "framework/StandardControls.h"
#include "panels/HyperBox.h"
#include "panels/RevealPanel.h"
#include "panels/RevealReport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "shell/CommandTestSupport.h"
#include "shell/FormatCommands.h"

namespace qv::test {
namespace {

class TRevealAnswers : public IMessageBoxView {
 public:
  std::vector<std::string> Asked;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Asked.push_back(request.Text);
    TMessageAnswer a;
    a.Result = mrOk;
    return a;
  }
};

class TRevealKeys : public IKeyState {
 public:
  bool IsKeyDown(int32_t key) const override { return Ctrl && key == VK_CONTROL; }
  bool Ctrl = false;
};

class RevealPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    saved_ = Options();
    RegisterEditingWorkers();
    RegisterIndexWorkers();
    previousLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
    doc_ = std::make_unique<TDoc>(false);
    TStreamBuilder p0, p1;
    p0.Run("alpha ").Attr(caSize, 48).Run("big").Attr(caSize, kDefaultFontSizeForTest()).Run(" end").Mark();
    p1.Run("gamma delta").Mark();
    SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
    shell_.Active = doc_.get();
    shell_.Docs = {doc_.get()};
    previousShell_ = SetCommandShell(&shell_);
    previousView_ = SetMessageBoxView(&answers_);
    previousKeys_ = SetKeyState(&keys_);
    Options().Internal.RevealCategories = 0xFF;
    Options().Internal.RevealForDoc = true;
    Options().Internal.RevealDirect = true;
    TTestForm* form = Form({0, 0, 300, 600});
    panel_ = new TRevealPanel(form);
    panel_->SetParent(form);
    panel_->SetBounds(0, 0, 240, 500);
    doc_->Caret = {1, 0};
    doc_->Selection->SetSingle(1, 0, 1, 0);
  }
  void TearDown() override {
    ForgetCompareFormatting(*doc_);
    SetKeyState(previousKeys_);
    SetMessageBoxView(previousView_);
    SetCommandShell(previousShell_);
    AppFixture::TearDown();
    Options() = saved_;
    doc_.reset();
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousLayout_);
    FreeBoxPools();
  }
  static int32_t kDefaultFontSizeForTest() { return DefaultCharFormat()[caSize]; }
  void Click(int32_t id, int32_t id2) {
    THyperBoxHLink link;
    link.Id = id;
    link.Id2 = id2;
    panel_->LinkClick(link, {10, 10});
  }
  int32_t LockedRegions() const {
    int32_t n = 0;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i)
      if (static_cast<TField*>(doc_->Fields.Get(i))->EntryType == etLockedRegion) ++n;
    return n;
  }
  bool SelectionIs(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset) const {
    if (!doc_->HasSelection() || doc_->Selection->Count() != 1) return false;
    const TDocRange& r = doc_->Selection->Range(0);
    return r.Start.Par == startPar && r.Start.Offset == startOffset && r.End.Par == endPar && r.End.Offset == endOffset;
  }

  TEditStandIns stand_;
  TPageWorkersScope workers_;
  TFakeCommandShell shell_;
  TRevealAnswers answers_;
  TRevealKeys keys_;
  std::unique_ptr<TDoc> doc_;
  TRevealPanel* panel_ = nullptr;
  TOptions saved_;
  IParLayout* previousLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
  ICommandShell* previousShell_ = nullptr;
  IMessageBoxView* previousView_ = nullptr;
  IKeyState* previousKeys_ = nullptr;
};

TEST_F(RevealPanelTest, TheReportFollowsTheScopeAndIsKeptWhileNothingChanges) {
  panel_->RefreshFormattingPage(doc_.get());
  const std::string whole = panel_->ReportBox->Text;
  EXPECT_EQ(whole.rfind("\x01\x02" "50\x03\x09", 0), 0u);  // the checked "only direct formatting" box first
  EXPECT_NE(whole.find("Font formatting"), std::string::npos);
  EXPECT_EQ(panel_->ScopeBox->GetItemIndex(), 1);
  EXPECT_EQ(panel_->ScopeBox->Items()->Get(1), "of whole document");
  panel_->RefreshFormattingPage(doc_.get());
  EXPECT_EQ(panel_->ReportBox->Text, whole);
  // The cursor position: one character on each side.
  Options().Internal.RevealForDoc = false;
  panel_->RefreshFormattingPage(doc_.get());
  EXPECT_EQ(panel_->ScopeBox->Items()->Get(0), "at current cursor position");
  EXPECT_NE(panel_->ReportBox->Text.find("The text at the current cursor position is formatted with the"),
            std::string::npos);
  // A comparison hides the scope box.
  SetCompareFormattingState(*doc_, 1);
  panel_->RefreshFormattingPage(doc_.get());
  EXPECT_FALSE(panel_->ScopeBox->Visible());
  EXPECT_TRUE(panel_->CompareLabel->Visible());
}

TEST_F(RevealPanelTest, TwoClicksOnAFragmentLinkSelectThenScroll) {
  const int32_t id2 = panel_->Fragments.Add({TDocRange{{0, 6}, {0, 9}}});
  Click(kRevealLinkFragment, id2);
  EXPECT_TRUE(SelectionIs(0, 6, 0, 9));
  EXPECT_EQ(doc_->Caret.Offset, 6);
  Click(kRevealLinkFragment, id2);  // already the selection: kept (scrolled into view)
  EXPECT_TRUE(SelectionIs(0, 6, 0, 9));
  EXPECT_EQ(LockedRegions(), 0);
}

TEST_F(RevealPanelTest, CtrlClickLocksEveryRangeAndKeepsTheSelection) {
  const int32_t id2 = panel_->Fragments.Add({TDocRange{{0, 0}, {0, 5}}, TDocRange{{1, 0}, {1, 5}}});
  doc_->Selection->SetSingle(1, 6, 1, 11);
  keys_.Ctrl = true;
  Click(kRevealLinkFragment, id2);
  EXPECT_EQ(LockedRegions(), 2);
  EXPECT_TRUE(SelectionIs(1, 6, 1, 11));
}

TEST_F(RevealPanelTest, OkTwiceOnTheSameSelectionSaysSo) {
  SetCompareFormattingState(*doc_, 1);
  doc_->Selection->SetSingle(0, 0, 0, 5);
  Click(kRevealLinkOk, 0);
  EXPECT_EQ(CompareFormattingState(*doc_), 2);
  EXPECT_FALSE(doc_->HasSelection());
  doc_->Selection->SetSingle(0, 0, 0, 5);
  Click(kRevealLinkOk, 0);
  EXPECT_EQ(answers_.Asked, std::vector<std::string>{kSameCompareSelection});
  EXPECT_EQ(CompareFormattingState(*doc_), 2);
  doc_->Selection->SetSingle(1, 0, 1, 5);
  Click(kRevealLinkOk, 0);
  EXPECT_EQ(CompareFormattingState(*doc_), 3);
  Click(kRevealLinkCancel, 0);
  EXPECT_EQ(CompareFormattingState(*doc_), 0);
}

TEST_F(RevealPanelTest, ApplyingTheComparedFormattingUndoesInOneStep) {
  doc_->Par(1)->Format[paAlignment] = 1;
  TCompoundFragment first, second;
  first.SetSingle(0, 6, 0, 9);   // "big": 24 points, left
  second.SetSingle(1, 0, 1, 5);  // "gamma": default size, centred
  RecordCompareFormattingFragment(*doc_, 0, first);
  RecordCompareFormattingFragment(*doc_, 1, second);
  SetCompareFormattingState(*doc_, 3);
  const int32_t steps = doc_->UndoHistory.Count();
  Click(kRevealLinkApply, 1);
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 1)[caSize], 48);
  EXPECT_EQ(doc_->Par(1)->Format[paAlignment], 0);
  ASSERT_EQ(doc_->UndoHistory.Count(), steps + 2);
  auto* last = doc_->UndoHistory.GetAs<TOperation>(doc_->UndoHistory.Count() - 1);
  EXPECT_EQ(last->CaptionIndex, 14);  // "paste all formatting"
  EXPECT_EQ(last->JoinedToPrevious, 1);
  doc_->Undo(true);
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 1)[caSize], kDefaultFontSizeForTest());
  EXPECT_EQ(doc_->Par(1)->Format[paAlignment], 1);
}

// Removing a run's direct formatting sets back the attributes whose runs cover just that
// text: the colour of a word inside a bold stretch goes and the bold stays; a size only the
// size. One listed range of a run is done alone, with the attributes of its run.
TEST_F(RevealPanelTest, RemovingDirectFormattingTakesOnlyTheRunsOwnAttributes) {
  const int32_t blue = 0xC07000;
  TStreamBuilder p0, p1;
  p0.Run("alpha ").Attr(caSize, 48).Run("big").Attr(caSize, kDefaultFontSizeForTest()).Run(" end").Mark();
  p1.Run("so ").Attr(caBold, 1).Run("bold ").Attr(caColor, blue).Run("blue").Attr(caColor, kAutoColor);
  p1.Run(" text").Attr(caBold, 0).Run(" and ").Attr(caColor, blue).Run("more").Attr(caColor, kAutoColor).Mark();
  SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
  panel_->RefreshFormattingPage(doc_.get());
  auto runOf = [this](int32_t attribute) {
    const auto& runs = panel_->Fragments.RunAttributes;
    for (size_t i = 0; i < runs.size(); ++i)
      if (runs[i].Font && runs[i].Attribute == attribute) return static_cast<int32_t>(i);
    ADD_FAILURE() << "no run of attribute " << attribute;
    return -1;
  };
  const int32_t colour = runOf(caColor), size = runOf(caSize);
  ASSERT_EQ(panel_->Fragments.At(colour)->size(), 2u);
  const TCharFormat bigBefore = CharFormatAtOffset(*doc_, 0, 7);
  ASSERT_EQ(bigBefore[caSize], 48);
  ASSERT_EQ(CharFormatAtOffset(*doc_, 1, 10)[caBold], 1);

  // One of the two blue words, from the run's list.
  const int32_t second = panel_->Fragments.Add({TDocRange{{1, 22}, {1, 26}}});
  Click(kRevealLinkOneRemoveFont, second);
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 24)[caColor], DefaultCharFormat()[caColor]);
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 10)[caColor], blue);

  panel_->RefreshFormattingPage(doc_.get());
  Click(kRevealLinkRemoveFont, runOf(caColor));
  const TCharFormat word = CharFormatAtOffset(*doc_, 1, 10);
  EXPECT_EQ(word[caColor], DefaultCharFormat()[caColor]);
  EXPECT_EQ(word[caBold], 1);

  panel_->RefreshFormattingPage(doc_.get());
  Click(kRevealLinkRemoveFont, runOf(caSize));
  TCharFormat after = CharFormatAtOffset(*doc_, 0, 7);
  EXPECT_EQ(after[caSize], kDefaultFontSizeForTest());
  after[caSize] = 48;
  EXPECT_TRUE(after == bigBefore);
  (void)size;
}

// With every formatting reported (not only direct), each run's line names what it is
// formatted with: off values, the absence of tab stops and the styles have words or no line.
TEST_F(RevealPanelTest, EveryRunLineOfTheFullReportIsComplete) {
  TStreamBuilder p0, p1;
  p0.Run("plain ").Attr(caStrike, 1).Run("struck").Attr(caStrike, 0).Run(" end").Mark();
  p1.Run("second").Mark();
  SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
  doc_->Par(1)->Format[paTabs] = -1;
  Options().Internal.RevealDirect = false;
  panel_->RefreshFormattingPage(doc_.get());
  const std::string& text = panel_->ReportBox->Text;
  const std::string with = " formatted with \x01\x02";
  size_t lines = 0;
  for (size_t at = text.find(with); at != std::string::npos; at = text.find(with, at + 1)) {
    ++lines;
    const size_t close = text.find('\x03', at + with.size());
    ASSERT_NE(close, std::string::npos);
    EXPECT_NE(text[close + 1], '\x01') << "a line ends at \"formatted with\" near " << at;
  }
  EXPECT_GT(lines, 3u);
  EXPECT_NE(text.find("not strike"), std::string::npos);
}

// Deleting an unused style takes the styles based on it along, in one undoable step.
TEST_F(RevealPanelTest, UnusedStylesAreDeletedWithTheirDescendants) {
  struct TRealStyles {
    IDocStyles* Previous = SetDocStyles(&StyleManagerDocStyles());
    ~TRealStyles() { SetDocStyles(Previous); }
  } styles;
  TDoc doc(false);
  stand_.Shell.Held.insert(&doc);
  SetParagraphs(doc, {TextPar("text")}, {1, 0, 0, 0});
  ASSERT_NE(doc.Styles, nullptr);
  auto add = [&](const std::string& name, int32_t basedOn) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->Name = style->DisplayName = name;
    style->BasedOn = basedOn;
    return doc.Styles->Add(std::move(style));
  };
  if (doc.Styles->Count() == 0) add("Normal", -1);
  const int32_t count = doc.Styles->Count();
  const int32_t quote = add("Quote", 0);
  add("Quote Inner", quote);
  add("Other", 0);
  shell_.Active = &doc;
  THyperBoxHLink link;
  link.Id = kRevealLinkDeleteUnused;
  link.Id2 = quote;
  panel_->LinkClick(link, {0, 0});
  EXPECT_EQ(doc.Styles->Count(), count + 1);
  EXPECT_EQ(doc.Styles->FindByName("Quote Inner"), -1);
  EXPECT_GE(doc.Styles->FindByName("Other"), 0);
  doc.Undo(true);
  EXPECT_EQ(doc.Styles->Count(), count + 3);
  // "Normal" is never deleted.
  link.Id2 = 0;
  panel_->LinkClick(link, {0, 0});
  EXPECT_EQ(doc.Styles->Count(), count + 3);
  shell_.Active = doc_.get();
  stand_.Shell.Held.erase(&doc);
}

TEST_F(RevealPanelTest, HoverPreviewsFollowTheOption) {
  THyperBoxHLink link;
  link.Id = kRevealLinkFragment;
  link.Id2 = panel_->Fragments.Add({TDocRange{{1, 0}, {1, 5}}});
  win::SendMessageA(Application()->Handle(), win::WM_ACTIVATEAPP, 1, 0);  // the program is active
  Options().View.ControlBoardPreviews = false;
  panel_->PreviewLink(&link);
  EXPECT_EQ(doc_->PreviewState, 0);
  Options().View.ControlBoardPreviews = true;
  panel_->PreviewLink(&link);
  EXPECT_NE(doc_->PreviewState, 0);
  panel_->PreviewLink(nullptr);  // off the link
  EXPECT_EQ(doc_->PreviewState, 0);
  // A link that stands for no fragment previews nothing.
  link.Id = kRevealLinkListFragments;
  panel_->PreviewLink(&link);
  EXPECT_EQ(doc_->PreviewState, 0);
}

}  // namespace
}  // namespace qv::test
