// The document map's edits: level changes as one undo step (none when nothing changes) and
// block moves that never leave the main story ending with a section break.
#include <gtest/gtest.h>

#include <memory>

#include "document/editing/EditStandIns.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "document/model/Fragment.h"
#include "panels/DocMap.h"

namespace qv::test {
namespace {

class DocMapEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  void TearDown() override { doc_.reset(); }
  std::string Text(int32_t par) { return WideText(doc_->RangeTextInParagraphW({TDocPos{par, 0, 0, 0}, TDocPos{par, std::max(0, doc_->ParLength(par) - 1), 0, 0}}, 0)); }
  static std::string WideText(const std::u16string& w) { return std::string(w.begin(), w.end()); }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(DocMapEditsTest, ALevelChangeIsOneUndoStepAndAnEmptyOneNone) {
  SetParagraphs(*doc_, {TextPar("A"), TextPar("b"), TextPar("C")}, {3, 0, 0, 0});
  doc_->Par(0)->Format[paOutlineLevel] = 0;
  doc_->Par(2)->Format[paOutlineLevel] = 1;
  const int32_t steps = doc_->UndoHistory.Count();
  EXPECT_FALSE(ApplyDocMapLevels(*doc_, {{0, 0}, {2, 1}}, 21));
  EXPECT_EQ(doc_->UndoHistory.Count(), steps);
  EXPECT_TRUE(ApplyDocMapLevels(*doc_, {{0, 1}, {2, 2}}, 5));
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);
  EXPECT_EQ(doc_->Par(0)->Format[paOutlineLevel], 1);
  EXPECT_EQ(doc_->Par(2)->Format[paOutlineLevel], 2);
  doc_->Undo(false);
  EXPECT_EQ(doc_->Par(0)->Format[paOutlineLevel], 0);
  EXPECT_EQ(doc_->Par(2)->Format[paOutlineLevel], 1);
}

TEST_F(DocMapEditsTest, HeadingFragmentsCoverTheHeadingsOrTheirBodiesToo) {
  SetParagraphs(*doc_, {TextPar("A"), TextPar("x"), TextPar("a1"), TextPar("y"), TextPar("B"), TextPar("z")}, {6, 0, 0, 0});
  for (int32_t p : {0, 4}) doc_->Par(p)->Format[paOutlineLevel] = 0;
  doc_->Par(2)->Format[paOutlineLevel] = 1;
  TDocMapItems list;
  CollectDocMapHeadings(*doc_, list);
  list[0].Selected = list[2].Selected = 1;
  TCompoundFragment fragment;
  DocMapHeadingFragment(*doc_, list, false, 8, fragment);
  ASSERT_EQ(fragment.Count(), 2);
  EXPECT_EQ(fragment.Range(0).Start.Par, 0);
  EXPECT_EQ(fragment.Range(0).End.Par, 1);
  EXPECT_EQ(fragment.Range(1).Start.Par, 4);
  // With the body: to the next shown heading ("a1" ends "A"'s body), "B" to the story's end.
  DocMapHeadingFragment(*doc_, list, true, 8, fragment);
  ASSERT_EQ(fragment.Count(), 2);
  EXPECT_EQ(fragment.Range(0).End.Par, 2);
  EXPECT_EQ(fragment.Range(1).End.Par, 5);
  EXPECT_EQ(fragment.Range(1).End.Offset, doc_->ParLength(5));
  // With level 0 alone shown, "a1" belongs to "A"'s body.
  list[2].Selected = 0;
  DocMapHeadingFragment(*doc_, list, true, 0, fragment);
  EXPECT_EQ(fragment.Range(0).End.Par, 4);
}

TEST_F(DocMapEditsTest, AMoveLeavingASectionBreakLastAddsAnEmptyParagraph) {
  doc_->Sections.Add(new TSection(doc_.get()));
  SetParagraphs(*doc_, {TextPar("A"), BreakPar("brk", *doc_->SectionAt(0)), TextPar("B"), TextPar("end")}, {4, 0, 0, 0});
  doc_->RebuildSectionIndex();
  // Block "B", "end" above "A": "brk" would end the main story.
  EXPECT_TRUE(MoveDocMapBlocks(*doc_, PlanDocMapMoves({{2, 2}}, 0)));
  ASSERT_EQ(doc_->MainLastParagraph(), 4);
  EXPECT_EQ(Text(0), "B");
  EXPECT_EQ(Text(3), "brk");
  EXPECT_EQ(doc_->ParLength(4), 1);  // the empty paragraph after the break
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_FALSE(doc_->HasSelection());
  // A block dropped onto itself changes nothing.
  const int32_t steps = doc_->UndoHistory.Count();
  EXPECT_FALSE(MoveDocMapBlocks(*doc_, PlanDocMapMoves({{0, 2}}, 1)));
  EXPECT_EQ(doc_->UndoHistory.Count(), steps);
}

}  // namespace
}  // namespace qv::test

#include "document/content/Hyperlinks.h"
#include "document/model/FieldInstructions.h"
#include "panels/BookmarkPanel.h"

namespace qv::test {
namespace {

// The links of a renamed bookmark: found without regard to case (links to files left alone)
// and retargeted in one undo step with their screen tips.
TEST_F(DocMapEditsTest, LinksToARenamedBookmarkAreRetargetedInOneStep) {
  TField toOld(etField, kFieldHyperlink), toFile(etField, kFieldHyperlink), other(etField, kFieldHyperlink);
  toOld.Instruction = BuildHyperlinkInstruction(std::string(), "Old", u"tip");
  toFile.Instruction = BuildHyperlinkInstruction(std::string("/docs/a.rtf"), "old", u"");
  other.Instruction = BuildHyperlinkInstruction(std::string(), "Else", u"");
  TStreamBuilder p0;
  p0.Run("a").FieldStart(toOld).Run("b").FieldEnd(toOld).FieldStart(toFile).Run("c").FieldEnd(toFile);
  p0.FieldStart(other).Run("d").FieldEnd(other).Mark();
  SetParagraphs(*doc_, {p0}, {1, 0, 0, 0});
  doc_->SetFlag(dfFieldIndexStale, true);
  const std::vector<TField*> links = LinksToBookmark(*doc_, "OLD");
  ASSERT_EQ(links, std::vector<TField*>{&toOld});
  const int32_t steps = doc_->UndoHistory.Count();
  EXPECT_TRUE(RetargetLinks(*doc_, links, "New_name"));
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);
  std::u16string target, bookmark, tip;
  ParseHyperlinkInstruction(toOld.Instruction, target, bookmark, tip);
  EXPECT_EQ(bookmark, u"New_name");
  EXPECT_EQ(tip, u"tip");
  EXPECT_TRUE(target.empty());
  doc_->Undo(false);
  EXPECT_EQ(toOld.Instruction, BuildHyperlinkInstruction(std::string(), "Old", u"tip"));
  doc_.reset();  // before the fields
}

}  // namespace
}  // namespace qv::test
