#include "document/editing/HeaderFooter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EditStandIns.h"
#include "PageWorkersScope.h"
#include "document/editing/Deletion.h"
#include "document/editing/DocActions.h"
#include "document/editing/TextInput.h"
#include "document/editing/SectionActions.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

// Pages show the header (slot 1) and footer (slot 3) that their section has or inherits.
class THeaderLayout : public TPagingLayout {
 public:
  int32_t LaidOutPageCount(TDoc&) override { return PageCount; }
  TField* PageHeaderFooter(TDoc& doc, int32_t page, bool footer) override {
    if (page < 0 || page >= PageCount) return nullptr;
    // Walks from the page's section back to section 0, so the nearest earlier section supplies a
    // slot that is empty. With PageSectionIndex {0, 1}, page 1 asks section 1 first and then
    // section 0.
    for (int32_t s = SectionOfPage(page); s >= 0; --s)
      if (TField* f = doc.SectionAt(s)->HeaderFooter(footer ? 3 : 1)) return f;
    return nullptr;
  }
  TSection* PageFirstSection(TDoc& doc, int32_t page) override {
    return page >= 0 && page < PageCount ? doc.SectionAt(SectionOfPage(page)) : nullptr;
  }
  void LocatePosition(TDoc& doc, TDocPos& pos) override {
    // Only a caret in the main story gets a page. Inside a header it is -1, since one header
    // paragraph can appear on several pages.
    pos.Page = doc.StoryOfParagraph(pos.Par) == stMain ? CaretPageIndex : -1;
  }
  void RelayoutHeaderFooter(TDoc&, int32_t page, TField*) override { Relayouts.push_back(page); }
  void ClearHeaderFooterBox(TDoc&, int32_t page) override { Cleared.push_back(page); }
  // Pages past the end of PageSectionIndex belong to section 0, so the empty default describes a
  // one-section document. The page must not be negative; both callers here check the range first.
  int32_t SectionOfPage(int32_t page) const {
    return page < static_cast<int32_t>(PageSectionIndex.size()) ? PageSectionIndex[static_cast<size_t>(page)] : 0;
  }

  int32_t PageCount = 2;
  int32_t CaretPageIndex = 0;
  std::vector<int32_t> PageSectionIndex;
  std::vector<int32_t> Relayouts;
  std::vector<int32_t> Cleared;
};

// Records the commands run; answers the state of "Same as Previous".
class TCommands : public ICommandManager {
 public:
  uint32_t CommandState(int32_t command) const override {
    // Answers 3 only for cmd::SameAsPrevious while the test has it checked, and 1 for all other
    // commands.
    return command == cmd::SameAsPrevious && SameAsPreviousChecked ? 3 : 1;
  }
  void ExecuteCommand(int32_t command) override { Run.push_back(command); }
  bool SameAsPreviousChecked = false;
  std::vector<int32_t> Run;
};

class TPageNumberShell : public TFakeEditShell {
 public:
  bool ExecutePageNumbersDialog(TPageNumberSettings& settings) override {
    // The settings are filled in before the answer is given, so they reach the caller even if
    // Confirm is false.
    settings = Settings;
    return Confirm;
  }
  TPageNumberSettings Settings;
  bool Confirm = true;
};

// Records the field updates and writes the page number into PAGE fields, as the field
// update does (with flag 94 the stored result text instead).
class TPageFieldContent : public IEditContent {
 public:
  void RenumberLists(TDoc&) override {}
  void ClearTableEditState(TDoc&) override {}
  void UpdateFields(TDoc& doc, const TDocRange& range, const std::vector<int32_t>& codes) override {
    // Recorded before the guard below, so a test without a PAGE field can still see that an update
    // was asked for.
    Updates.push_back({range.Start.Par, static_cast<int32_t>(codes.size())});
    if (!Page || !HeaderFooter || range.Start.Par != PagePar) return;
    // The paragraph is [entry][PAGE]result[/PAGE]rest<mark>[/entry]: the result is replaced.
    const std::string old = ParText(doc, PagePar);
    // ResultLength is the length written last time and marks where the rest begins: "1zx" with
    // length 1 leaves "zx". The std::min keeps substr from throwing when the paragraph has become
    // shorter than that.
    const std::string rest = old.substr(std::min(old.size(), ResultLength));
    // While the flag is set the text comes from Page->ResultText, so the field can show "1" even
    // though HeaderFooterPage is already 10.
    const std::string result = doc.Flag(dfUpdatingPageFields)
                                   ? std::string(Page->ResultText.begin(), Page->ResultText.end())
                                   : std::to_string(doc.HeaderFooterPage);
    TStreamBuilder b;
    b.FieldStart(*HeaderFooter).FieldStart(*Page).Run(result).FieldEnd(*Page).Run(rest).Mark().FieldEnd(*HeaderFooter);
    b.Into(*doc.Par(PagePar));
    // Must follow each rewrite, or the next update cuts at the wrong place: after "10zx" the
    // length has to be 2, otherwise the "0" would be kept as part of the rest.
    ResultLength = result.size();
    // The paragraph's stream was rebuilt behind the document's back, so positions in the field
    // index no longer hold.
    doc.SetFlag(dfFieldIndexStale, true);
  }
  std::vector<std::pair<int32_t, int32_t>> Updates;
  TField* Page = nullptr;
  TField* HeaderFooter = nullptr;
  int32_t PagePar = -1;
  size_t ResultLength = 0;
};

class HeaderFooterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLayout_ = SetDocLayout(&layout_);
    previousShell_ = SetEditShell(&shell_);
    previousCommands_ = SetCommandManager(&commands_);
    previousContent_ = SetEditContent(&content_);
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("body one"), TextPar("body two")}, {2, 0, 0, 0});
    shell_.Held.insert(doc_.get());
    // Empties each worker and keeps the earlier one at the same position in saved_. This has to
    // come before the Register calls, which would otherwise leave their own workers to be saved.
    for (uint8_t kind : kKinds) saved_.push_back(SetActionWorker(kind, {}));
    RegisterDocumentActionWorkers();
    RegisterTextInputWorkers();
    RegisterDeletionWorkers();
  }
  void TearDown() override {
    doc_.reset();
    for (size_t i = 0; i < kKinds.size(); ++i) SetActionWorker(kKinds[i], saved_[i]);
    SetDocLayout(previousLayout_);
    SetEditShell(previousShell_);
    SetCommandManager(previousCommands_);
    SetEditContent(previousContent_);
  }
  TSection& S(int32_t i) { return *doc_->SectionAt(i); }
  // Counts entries in the document's field list rather than in the text, so it also notices a
  // field left behind after its paragraph was removed.
  int32_t HeaderCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i)
      if (doc_->Fields.GetAs<TField>(i)->EntryType == etHeaderFooterText) ++n;
    return n;
  }
  // Works as a switch: called outside the mode it enters the page's header, called inside it
  // leaves. The kMixed paragraph stands for "no position given", so the page alone decides.
  void Enter(int32_t page = 0) {
    TDocPos none;
    none.Par = kMixed;
    EditHeaderFooter(*doc_, false, page, none);
  }

  // TearDown pairs this list with saved_ by index, so the order must not change in between.
  static constexpr std::array<uint8_t, 10> kKinds = {12, 13, 16, 17, 25, 44, 46, 47, 48, 49};
  std::vector<TActionWorker> saved_;
  TEditStandIns stand_;
  THeaderLayout layout_;
  TPageNumberShell shell_;
  TCommands commands_;
  TPageFieldContent content_;
  TPageWorkersScope workers_;
  std::unique_ptr<TDoc> doc_;

 private:
  IDocLayout* previousLayout_ = nullptr;
  IEditShell* previousShell_ = nullptr;
  ICommandManager* previousCommands_ = nullptr;
  IEditContent* previousContent_ = nullptr;
};

// Follows one document through enter, leave, enter again, undo and redo, so each block depends on
// the state left by the one before.
TEST_F(HeaderFooterTest, EnteringCreatesTheSixSlotsOnceAndLeavingRestoresTheCaret) {
  MakeDocPos(1, 3, doc_->Caret);
  Enter();
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(51, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  EXPECT_EQ(6, HeaderCount());
  EXPECT_EQ(6, doc_->StoryCounts[stHeadersFooters]);
  for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
    TField* f = S(0).HeaderFooter(slot);
    ASSERT_NE(nullptr, f) << slot;
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    // One empty paragraph each, slot 0 first in the story (inserted 5 down to 0).
    EXPECT_EQ(2 + slot, r.Start.Par) << slot;
    // Length 1 is the paragraph mark alone.
    EXPECT_EQ(1, doc_->ParLength(r.Start.Par)) << slot;
  }
  // The page's header is edited, the caret in it.
  ASSERT_TRUE(doc_->IsHeaderFooterEdited());
  EXPECT_EQ(S(0).HeaderFooters[1], doc_->EditedHeaderFooter);
  // The two body paragraphs are 0 and 1 and the slots follow from 2, so slot 1 is paragraph 3.
  // First and last are equal because the header has one paragraph.
  EXPECT_EQ(3, doc_->EditedFirstPar);
  EXPECT_EQ(3, doc_->EditedLastPar);
  EXPECT_EQ(3, doc_->Caret.Par);
  // The body caret is put aside on entry; leaving takes paragraph 1, offset 3 from here.
  EXPECT_EQ(1, doc_->SavedCaret.Par);
  EXPECT_FALSE(content_.Updates.empty());  // the page fields were brought up to date
  // Leaving: the caret comes back.
  Enter();
  EXPECT_FALSE(doc_->IsHeaderFooterEdited());
  EXPECT_EQ(-1, doc_->EditedFirstPar);
  EXPECT_EQ(1, doc_->Caret.Par);
  EXPECT_EQ(3, doc_->Caret.Offset);
  // Entering again makes nothing new.
  Enter();
  // The count stays at 1 because the slots exist already and entering alone records no operation.
  EXPECT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(6, HeaderCount());
  // Leaves the mode, so that the undo below does not remove a header that is being edited.
  Enter();
  // One undo removes all six.
  doc_->Undo(true);
  EXPECT_EQ(0, HeaderCount());
  EXPECT_EQ(0, doc_->StoryCounts[stHeadersFooters]);
  for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) EXPECT_EQ(nullptr, S(0).HeaderFooter(slot));
  doc_->Redo();
  EXPECT_EQ(6, HeaderCount());
}

TEST_F(HeaderFooterTest, EnteringClosesPreviewAndShowsWhiteSpace) {
  stand_.Model.Options.HideWhite = true;
  doc_->PrintPreview = 1;
  Enter();
  // The order counts: preview is closed before white space is shown. The commands are only
  // recorded here, so PrintPreview itself stays 1.
  EXPECT_EQ((std::vector<int32_t>{cmd::PrintPreview, cmd::HideShowWhiteSpace}), commands_.Run);
}

TEST_F(HeaderFooterTest, RepaginationThatRemovesTheEditedPageEndsTheMode) {
  layout_.PageCount = 3;
  layout_.CaretPageIndex = 2;
  Enter(2);
  ASSERT_TRUE(doc_->IsHeaderFooterEdited());
  EXPECT_EQ(2, doc_->EditedHeaderFooterPage);
  layout_.PageCount = 3;
  // Three pages still include page index 2, so the refresh has to keep the mode.
  RefreshHeaderFooterEditing(*doc_);
  EXPECT_TRUE(doc_->IsHeaderFooterEdited());
  // With two pages the valid indexes are 0 and 1, so the layout answers null for page 2 and the
  // refresh has nothing left to edit.
  layout_.PageCount = 2;
  RefreshHeaderFooterEditing(*doc_);
  EXPECT_FALSE(doc_->IsHeaderFooterEdited());
  EXPECT_EQ(-1, doc_->EditedFirstPar);
}

TEST_F(HeaderFooterTest, PageNumbersRefusedWhileAFooterHoldsText) {
  // Entering and leaving once is enough to create the six slots in section 0.
  Enter();
  Enter();
  // Text in the odd-page footer.
  TField* footer = S(0).HeaderFooter(3);
  TDocRange r;
  GetFieldRange(*doc_, *footer, r);
  {
    TOperation op(*doc_, 0);
    doc_->BeginOperation(&op);
    SetTextRecorded(*doc_, r.Start.Par, "Draft");
    doc_->EndOperation();
  }
  // (the test step replaced the paragraph's stream: give the entry its marks back)
  TStreamBuilder b;
  b.FieldStart(*footer).Run("Draft").Mark().FieldEnd(*footer);
  b.Into(*doc_->Par(r.Start.Par));
  doc_->SetFlag(dfFieldIndexStale, true);
  // Taken after the preparation, so an equal count later proves that the refused call recorded
  // nothing.
  const int32_t history = doc_->UndoHistory.Count();
  shell_.Settings.Position = 1;
  InsertPageNumbers(*doc_);
  ASSERT_EQ(1u, stand_.Shell.Messages.size());
  // A find result of 0 means the message begins with this text; what follows is left open.
  EXPECT_EQ(0u, stand_.Shell.Messages[0].find("This document contains one or more nonempty headers or footers."));
  EXPECT_EQ(history, doc_->UndoHistory.Count());
  // Headers are empty: numbers at the top are allowed.
  shell_.Settings.Position = 0;
  shell_.Settings.Alignment = 2;
  shell_.Settings.FirstPage = 0;
  InsertPageNumbers(*doc_);
  // Still one message, the one from the refused footer attempt. Only the slots at the chosen
  // position are tested for text.
  EXPECT_EQ(1u, stand_.Shell.Messages.size());
  EXPECT_EQ(1, S(0).PageSetup.TitlePage);  // no number on the first page
  EXPECT_EQ(0, S(0).PageSetup.OddEvenHeaders);
  // Slots 0 and 1 hold one PAGE field each, right-aligned; slot 4 none.
  for (int32_t slot : {0, 1, 4}) {
    GetFieldRange(*doc_, *S(0).HeaderFooter(slot), r);
    const TPar& par = *doc_->Par(r.Start.Par);
    EXPECT_EQ(slot == 4 ? 1 : 2, par.Length()) << slot;
    if (slot != 4) {
      EXPECT_EQ(2, par.Format[paAlignment]) << slot;
    }
  }
  // Both operations undo together; a second run is allowed over page numbers.
  InsertPageNumbers(*doc_);
  EXPECT_EQ(1u, stand_.Shell.Messages.size());
}

TEST_F(HeaderFooterTest, SameAsPreviousOnDeletesTheOwnTextAndEditsThePreviousSection) {
  // Two sections, each with its own header in slot 1.
  doc_->Sections.Add(new TSection(doc_.get()));
  SetParagraphs(*doc_, {BreakPar("one", S(0)), TextPar("two")}, {2, 0, 0, 0});
  layout_.PageSectionIndex = {0, 1};
  Enter();  // creates the first section's six
  Enter();
  auto* own = new TField(etHeaderFooterText, 0);
  {
    // The entry is built as raw stream bytes: start tag, text, paragraph mark, end tag. The tags
    // carry the field's handle, which is how text and field find each other.
    TMemory text;
    AppendTag(text, tcFieldStart, own->Handle());
    text.AppendBuffer(reinterpret_cast<const uint8_t*>("Own"), 3);
    AppendTag(text, tcSpecial, pcParMark);
    AppendTag(text, tcFieldEnd, own->Handle());
    text.AppendByte(29);
    TOperation op(*doc_, 0);
    doc_->BeginOperation(&op);
    // Goes in front of the first section's six paragraphs, so the new text is the first paragraph
    // of the story; ownPar below relies on that.
    InsertAtHeaderFooterStart(*doc_, text, 1);
    auto headers = S(1).HeaderFooters;
    // Slots hold field handles, and 0 means that the section has none of its own and inherits.
    headers[1] = own->Handle();
    ChangeSectionHeaders(*doc_, &S(1), headers);
    doc_->EndOperation();
  }
  const int32_t ownPar = doc_->StoryFirstParagraph(stHeadersFooters);
  ASSERT_EQ("Own", ParText(*doc_, ownPar));
  ActivateHeaderFooter(*doc_, own, 1);
  ASSERT_EQ(own->Handle(), doc_->EditedHeaderFooter);
  // "Same as Previous" is not checked: the header is the section's own.
  doc_->PerformAction(akSameAsPrevious, TActionArgs());
  EXPECT_EQ(0u, S(1).HeaderFooters[1]);
  // The mode stays on and moves to the header that section 1 now inherits.
  EXPECT_EQ(S(0).HeaderFooters[1], doc_->EditedHeaderFooter);
  EXPECT_EQ("", ParText(*doc_, ownPar));
  EXPECT_EQ(52, doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex)->CaptionIndex);
  TDocRange r;
  GetFieldRange(*doc_, *S(0).HeaderFooter(1), r);
  EXPECT_EQ(r.Start.Par, doc_->Caret.Par);
  doc_->Undo(true);
  // The same handle comes back, so the field has to outlive its deletion for as long as the
  // operation can be undone.
  EXPECT_EQ(own->Handle(), S(1).HeaderFooters[1]);
  EXPECT_EQ("Own", ParText(*doc_, ownPar));
  // Checked (inherited) without a document reader installed: nothing changes.
  commands_.SameAsPreviousChecked = true;
  // Cleared directly, outside an operation, so the history count taken next is not affected.
  S(1).HeaderFooters[1] = 0;
  const int32_t history = doc_->UndoHistory.Count();
  doc_->PerformAction(akSameAsPrevious, TActionArgs());
  EXPECT_EQ(history, doc_->UndoHistory.Count());
}

// A section typed between two others comes between them in the list too: switching "Same as
// Previous" on for the last section's own header goes on in the typed section's header.
TEST_F(HeaderFooterTest, SameAsPreviousFallsBackToTheSectionBeforeInTheDocument) {
  // The new section goes in at index 0 and takes the break of paragraph "one"; the section the
  // document began with becomes the last.
  doc_->Sections.Insert(0, new TSection(doc_.get()));
  SetParagraphs(*doc_, {BreakPar("one", S(0)), TextPar("two"), TextPar("three")}, {3, 0, 0, 0});
  doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  CollapseSelection(*doc_, 0);
  MakeDocPos(2, 0, doc_->Caret);
  // The length is given because the text contains a zero byte; without it the string would end
  // after the first character.
  std::string sectionBreak("\x0c\x00\x01", 3);
  uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(sectionBreak, flags));
  TSection* made = doc_->Par(2)->SectionBreak();
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(doc_->SectionCount(), 3);
  // Index 1 is the point of the test: had the typed section been appended, the one before the last
  // would not be its neighbour in the text.
  EXPECT_EQ(&S(1), made);
  layout_.PageCount = 3;
  layout_.PageSectionIndex = {0, 1, 2};
  Enter();  // creates the first section's six
  // Gives a section its own header in slot 1, by the same steps as the test above, and returns the
  // field.
  const auto ownHeader = [&](TSection& section, std::string_view text) {
    auto* field = new TField(etHeaderFooterText, 0);
    TMemory t;
    AppendTag(t, tcFieldStart, field->Handle());
    t.AppendBuffer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    AppendTag(t, tcSpecial, pcParMark);
    AppendTag(t, tcFieldEnd, field->Handle());
    t.AppendByte(29);
    TOperation op(*doc_, 0);
    doc_->BeginOperation(&op);
    InsertAtHeaderFooterStart(*doc_, t, 1);
    auto headers = section.HeaderFooters;
    headers[1] = field->Handle();
    ChangeSectionHeaders(*doc_, &section, headers);
    doc_->EndOperation();
    return field;
  };
  // Each insertion goes to the start of the story, so "Last" ends up before "Middle". Only the
  // section list, not the story order, gives the right predecessor.
  ownHeader(*made, "Middle");
  TField* last = ownHeader(S(2), "Last");
  ActivateHeaderFooter(*doc_, last, 2);
  ASSERT_EQ(last->Handle(), doc_->EditedHeaderFooter);
  doc_->PerformAction(akSameAsPrevious, TActionArgs());
  EXPECT_EQ(0u, S(2).HeaderFooters[1]);
  EXPECT_EQ(made->HeaderFooters[1], doc_->EditedHeaderFooter);
  // Rules out a fallback that goes straight to the first section, which has a header in this slot
  // too.
  EXPECT_NE(S(0).HeaderFooters[1], doc_->EditedHeaderFooter);
}

TEST_F(HeaderFooterTest, AStepRecordedUnderOnePageNumberUndoesAfterAnotherWasShown) {
  auto* header = new TField(etHeaderFooterText, 0);
  auto* page = new TField(etField, kPageFieldCode);
  page->Instruction = u"PAGE";
  TStreamBuilder b;
  b.FieldStart(*header).FieldStart(*page).Run("1").FieldEnd(*page).Run("z").Mark().FieldEnd(*header);
  // One body paragraph and one in the header story, so the header is paragraph 1.
  SetParagraphs(*doc_, {TextPar("body"), b}, {1, 0, 0, 1});
  doc_->Fields.Add(header);
  doc_->Fields.Add(page);
  doc_->SetFlag(dfFieldIndexStale, true);
  S(0).HeaderFooters[1] = header->Handle();
  content_.Page = page;
  content_.HeaderFooter = header;
  content_.PagePar = 1;
  // Matches the "1" written above; the first update cuts the old result off by this length.
  content_.ResultLength = 1;
  // Page index 9 has to exist for the two-digit number.
  layout_.PageCount = 12;
  ActivateHeaderFooter(*doc_, header, 0);
  ASSERT_EQ("1z", ParText(*doc_, 1));
  // Typed behind the "z" while the header shows page 1.
  MakeDocPos(1, 2, doc_->Caret);
  // Offset 2 lies behind "1" and "z"; the field marks do not count.
  doc_->Selection->SetSingle(1, 2, 1, 2);
  const std::string x = "x";
  const uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(x, flags));
  ASSERT_EQ("1zx", ParText(*doc_, 1));
  const TOperation* op = doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex);
  ASSERT_NE(nullptr, op->FieldResultsAfter);
  EXPECT_EQ(1, op->FieldResultsAfter->GetCount());
  // The header is shown on page 10: the result is two characters long now.
  ActivateHeaderFooter(*doc_, header, 9);
  // The typed "x" was recorded at offset 2, but here offset 2 is "z" and "x" is at 3. Undo on this
  // text would remove the wrong character.
  ASSERT_EQ("10zx", ParText(*doc_, 1));
  // Undo first gives the field the result the step was recorded with.
  doc_->Undo(true);
  EXPECT_EQ("1z", ParText(*doc_, 1));
  doc_->Redo();
  EXPECT_EQ("1zx", ParText(*doc_, 1));
}

}  // namespace
}  // namespace qv::test
