// Golden box-tree dumps of whole documents laid into fixed columns. Set QV_UPDATE_GOLDENS=1
// to rewrite the files in tests/fixtures/layout/; review every rewritten file by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PagedLayout.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Deletion.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/BoxLayout.h"

namespace qv::test {
namespace {

class BoxDumpTest : public PagedLayoutTest {
 protected:

  // Lays the whole document into columns of the height, one page per column, and dumps
  // every page.
  std::string LayAndDump(int32_t height) {
    TDocRange range;
    const int32_t last = doc_->ParCount() - 1;
    MakeDocRange(0, 0, last, doc_->ParLength(last), range);
    std::string out;
    for (int page = 0; page < 20 && CompareDocPos(range.Start, range.End) < 0; ++page) {
      TPage* p = GetPage(*doc_);
      p->PageIndex = page;
      p->Rect = {0, 0, 12240, 15840};
      TBox* column = GetBox(p, bkBox);
      column->Flags = bfColumn;
      column->AreaKind = akBody;
      column->Rect = {1440, 1440, 10440, 1440 + height};
      column->MaxHeight = height;
      p->AddChild(column);
      const uint8_t r = LayoutRangeIntoBox(column, range);
      out += "page " + std::to_string(page) + " result " + std::to_string(r) + "\n";
      out += DumpBoxTree(*p);
      PutBox(p);
    }
    return out;
  }

  static void CheckGolden(const std::string& name, const std::string& dump) {
    const std::string path = std::string(QV_FIXTURES) + "/layout/" + name;
    if (std::getenv("QV_UPDATE_GOLDENS")) {
      std::ofstream(path, std::ios::binary) << dump;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden " << path;
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), dump) << "golden " << name;
  }
};

TEST_F(BoxDumpTest, ParagraphsListsAndKeeps) {
  TDocBuilder b;
  b.Par().Text("Heading").Para(paKeepNext, 1).Para(paSpaceAfter, 120).End();
  for (int i = 0; i < 3; ++i)
    b.Par().Text("item " + std::to_string(i)).Para(paList, 3).Para(paSpaceBefore, kAutoSpacing).End();
  b.Par().Text("one").LineBreak().Text("two").LineBreak().Text("three").Para(paWidowControl, 1)
      .Para(paSpaceBefore, 240).End();
  b.Par().Text("Second heading").Para(paKeepNext, 1).End();
  b.Par().Text("body").LineBreak().Text("more").End();
  b.Par().Text("end").PageBreak().End();
  b.Par("after the break");
  b.Build(*doc_);
  const std::string dump = LayAndDump(1700);
  CheckGolden("paragraphs.txt", dump);
  // Laying out again gives the same tree.
  EXPECT_EQ(LayAndDump(1700), dump);
}

// Paragraphs, a list with labels, a footnote, a table with a header row, borders, a
// three-row vertical merge that crosses a page, a row of exact height, a centred table and
// an endnote reference.
void BuildMixed(TDoc& doc) {
  TDocBuilder b;
  b.Par().Text("Tables and notes").Para(paKeepNext, 1).Para(paSpaceAfter, 120).End();
  for (int i = 0; i < 3; ++i)
    b.Par().Text("item " + std::to_string(i)).Para(paList, 3).Para(paSpaceBefore, kAutoSpacing)
        .Indents(720, -360).End();
  b.Note(b.Par().Text("A paragraph with a note"), "the first note").Para(paSpaceBefore, 120).End();
  RowBorders(b.Row(0, {3000, 6000}, {{"Head"}, {"Head two"}}), 20).HeaderRow = 1;
  RowBorders(MergeCell(b.Row(0, {3000, 6000}, {{"m1", "m2", "m3", "m4", "m5", "m6"}, {"x"}}), 0, true), 10);
  RowBorders(MergeCell(b.Row(0, {3000, 6000}, {{""}, {"y"}}), 0, false), 10);
  RowBorders(MergeCell(b.Row(0, {3000, 6000}, {{""}, {"z"}}), 0, false), 10);
  RowBorders(b.Row(0, {3000, 6000}), 10).Height = -480;
  b.Par("between the tables");
  TTableRow& centred = b.Row(0, {2000, 4000}, {{"left"}, {"right"}});
  centred.RowAlignment = 1;
  centred.PaddingLeft = 60;
  centred.PaddingRight = 60;
  b.Note(b.Par().Text("With an endnote"), "the endnote", true).End();
  b.Par().Text("one").LineBreak().Text("two").LineBreak().Text("three").Para(paWidowControl, 1).End();
  b.Par("last");
  b.Build(doc);
  const char* labels[] = {"1.", "2.", "3."};
  for (int i = 0; i < 3; ++i) MakeLabelPar(*doc.Par(1 + i), labels[i], 0);
}

TEST_F(BoxDumpTest, ParagraphsListsTablesAndNotes) {
  BuildMixed(*doc_);
  const std::string dump = LayPages(2400, Main());
  CheckGolden("mixed.txt", dump);
  ReleasePages();
  EXPECT_EQ(LayPages(2400, Main()), dump);  // the same again
}

TEST_F(BoxDumpTest, EditUndoAndRedoLayOutAlike) {
  TEditStandIns stand;
  stand.Shell.Held.insert(doc_.get());
  const TActionWorker saved = SetActionWorker(16, TActionWorker{});
  RegisterDeletionWorkers();
  BuildMixed(*doc_);
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->ScanFirstParagraph = kMixed;  // the whole index
  doc_->SetFlag(dfNoWindow, false);  // a document without a window keeps no undo history
  const std::string before = LayPages(2400, Main());
  ReleasePages();

  // Three of the merged cell's six paragraphs go: the table then fits on the first page.
  TDocPos start{10, 0, 0, 0};
  TDocPos end{12, 2, 0, 0};
  uint16_t flags = 0;
  TActionArgs args;
  args.AddNil().Add(&start).Add(&end).Add(&flags);
  doc_->PerformAction(16, args);
  const std::string edited = LayPages(2400, Main());
  ReleasePages();
  EXPECT_NE(edited, before);

  ASSERT_TRUE(doc_->CanUndo());
  doc_->Undo(true);
  EXPECT_EQ(LayPages(2400, Main()), before);
  ReleasePages();
  doc_->Redo();
  EXPECT_EQ(LayPages(2400, Main()), edited);
  SetActionWorker(16, saved);
}

}  // namespace
}  // namespace qv::test
