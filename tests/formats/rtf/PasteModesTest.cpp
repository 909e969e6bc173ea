// The paste modes for tables, multiple ranges and column blocks, over the real RTF reader and
// writer and the in-memory clipboard.
#include "document/editing/PasteModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PasteFixture.h"
#include "document/editing/DocImage.h"
#include "document/editing/TableSteps.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/EditView.h"
#include "document/layout/Lines.h"
#include "document/layout/PageArrange.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::test {
namespace {

// A table of rows x cells, cells 100 twips wide, text(row, cell) in each, then "after".
std::string TableRtf(int32_t rows, int32_t cells, const std::string& prefix, bool trailer = true) {
  // TableRtf(1, 3, "t") gives one row with the cells t0.0, t0.1 and t0.2 and the right edges 100,
  // 200 and 300.
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}";
  for (int32_t r = 0; r < rows; ++r) {
    rtf += "\\trowd";
    // \cellx takes the cell's right edge and not its width, so the values rise along the row.
    for (int32_t c = 1; c <= cells; ++c) rtf += "\\cellx" + std::to_string(c * 100);
    for (int32_t c = 0; c < cells; ++c) rtf += "\\intbl " + prefix + std::to_string(r) + "." + std::to_string(c) + "\\cell ";
    rtf += "\\row ";
  }
  // \pard ends the in-table state, which puts "after" in a paragraph below the table. Clipboard
  // tables are mostly made without it, so that they hold nothing but rows.
  if (trailer) rtf += "\\pard after";
  return rtf + "}";
}

// Lines of ten positions, each position 10 pixels wide.
class TFixedWidthView : public TFakeEditView {
 public:
  void LineBounds(TDoc& doc, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) override {
    MakeDocPos(pos.Par, pos.Offset / 10 * 10, lineStart);
    lineStart.Line = pos.Offset / 10;
    // Paragraph -1 stands for no next line and stays unless the paragraph has more text. The
    // terminator does not count: ten characters are one line, twenty are two.
    MakeDocPos(-1, 0, nextLine);
    if (lineStart.Offset + 10 < doc.ParLength(pos.Par) - 1) {
      MakeDocPos(pos.Par, lineStart.Offset + 10, nextLine);
      nextLine.Line = lineStart.Line + 1;
    }
  }
  int32_t PositionX(TDoc&, const TDocPos& pos) override { return pos.Offset % 10 * 10; }
  int32_t CharIndexAtX(TDoc& doc, const TDocPos& lineStart, int32_t x) override {
    const int32_t last = std::min(lineStart.Offset + 10, doc.ParLength(lineStart.Par) - 1);
    // Adding 5 rounds to the nearest position, so x 50 means five positions into the line. In
    // "xyz" the clamp turns that into 3, the paragraph's end.
    return std::clamp(lineStart.Offset + (x + 5) / 10, lineStart.Offset, last);
  }
};

// Adds readers for the target's table and a common undo check to the paste fixture. Most tests
// follow one pattern: build a table, offer a clip, place the caret or selection, note the image,
// row edges and undo index, paste, compare the cells, and hand the noted values to
// ExpectOneStepUndo.
class PasteModesTest : public PasteTest {
 protected:
  // The cells' texts, row by row, of the target's table at the paragraph.
  std::vector<std::vector<std::string>> Cells(int32_t par = 0) {
    // Starts with one open row. Each row end opens another, so an empty row is left over after the
    // last one and is dropped at the end.
    std::vector<std::vector<std::string>> rows(1);
    TDocRange table{};
    GetTableRange(*target_, par, table);
    std::string cell;
    for (int32_t p = table.Start.Par; p <= table.End.Par; ++p) {
      if (IsRowEndParagraph(*target_, p)) {
        rows.emplace_back();
        continue;
      }
      cell += ParText(*target_, p);
      if (EndsWithCellMark(*target_, p)) {
        rows.back().push_back(cell);
        cell.clear();
      } else {
        // A cell may span paragraphs; they are joined with a slash, so P and Q in one cell read
        // "P/Q".
        cell += "/";
      }
    }
    rows.pop_back();
    return rows;
  }
  // The row formats of the target's table: cell counts and right edges.
  std::vector<std::vector<int32_t>> Edges(int32_t par = 0) {
    std::vector<TTableRow*> rows;
    TDocRange table{};
    GetTableRows(*target_, par, rows, table);
    std::vector<std::vector<int32_t>> out;
    for (TTableRow* row : rows) {
      out.emplace_back();
      for (int32_t c = 0; c < row->CellCount; ++c) out.back().push_back(row->Cells[static_cast<size_t>(c)].RightEdge);
    }
    return out;
  }
  // The first paragraph of cell c of row r.
  int32_t CellPar(int32_t r, int32_t c) {
    TDocRange table{};
    GetTableRange(*target_, 0, table);
    int32_t row = 0, cell = 0;
    for (int32_t p = table.Start.Par; p <= table.End.Par; ++p) {
      if (IsRowEndParagraph(*target_, p)) {
        ++row;
        cell = 0;
        continue;
      }
      // Tested before the cell count goes up, so a cell of several paragraphs gives its first one.
      if (row == r && cell == c) return p;
      if (EndsWithCellMark(*target_, p)) ++cell;
    }
    // The table has no such cell.
    return -1;
  }
  void OfferRtf(const std::string& rtf) { Offer({{clipboard_->RtfFormat(), clip::TClipData::FromString(Z(rtf))}}); }
  void OfferText(const std::string& text) { Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z(text))}}); }
  // The paste undoes in one step to the document before it.
  void ExpectOneStepUndo(const TDocImage& before, const std::vector<std::vector<int32_t>>& edges, int32_t undo) {
    // The index has grown by exactly one, so the whole paste is a single step however many cells
    // or ranges it changed.
    EXPECT_EQ(target_->UndoIndex, undo + 1);
    target_->Undo(false);
    EXPECT_TRUE(Image(*target_) == before);
    // An empty list skips the edge check, as for targets of plain paragraphs, where there is no
    // table to read.
    if (!edges.empty()) {
      EXPECT_EQ(Edges(), edges);
    }
  }
  std::vector<std::string>& Messages() { return edit_.Shell.Messages; }
};

// ---- New columns ----

TEST_F(PasteModesTest, NewColumnsStopAtSixtyThreeCellsAndChangeNothingBeyond) {
  struct TCase {
    int32_t targetCells;
    bool refused;
  };
  // 24 + 40 cells make 64, one over the limit, and 23 + 40 make exactly 63.
  for (const TCase& c : {TCase{24, true}, TCase{23, false}}) {
    SCOPED_TRACE(c.targetCells);
    NewTargetRtf(TableRtf(1, c.targetCells, "t"));
    // The shell lives through both cases, so the message of the refused one would otherwise still
    // be there in the second.
    Messages().clear();
    OfferRtf(TableRtf(1, 40, "p", false));
    Caret(0, 0);
    const TDocImage before = Image(*target_);
    const auto edges = Edges();
    const int32_t undo = target_->UndoIndex;
    PasteClipboard(pmNewColumns);
    if (c.refused) {
      // A refusal gives one message and leaves the text and the undo index untouched.
      EXPECT_EQ(Messages(), std::vector<std::string>{kTooManyColumnsText});
      EXPECT_TRUE(Image(*target_) == before);
      EXPECT_EQ(target_->UndoIndex, undo);
      continue;
    }
    EXPECT_TRUE(Messages().empty());
    const auto cells = Cells();
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_EQ(cells[0].size(), 63u);
    EXPECT_EQ(cells[0][0], "p0.0");
    EXPECT_EQ(cells[0][39], "p0.39");
    // The caret was in the first cell, so the 40 pasted cells take indexes 0 to 39 and the
    // target's own begin at 40.
    EXPECT_EQ(cells[0][40], "t0.0");
    // The pasted cells keep their widths, the target's move right by their total.
    const auto after = Edges();
    ASSERT_EQ(after[0].size(), 63u);
    EXPECT_EQ(after[0][0], 100);
    EXPECT_EQ(after[0][39], 4000);
    // The target's 23 cells ended at 2300; moved right by the pasted 4000 the last edge is 6300.
    EXPECT_EQ(after[0][62], 4000 + 2300);
    ExpectOneStepUndo(before, edges, undo);
  }
}

TEST_F(PasteModesTest, NewColumnsGoInAtTheCaretsColumnAndAppendMissingRows) {
  NewTargetRtf(TableRtf(1, 3, "t"));
  OfferRtf(TableRtf(2, 1, "p", false));
  // The caret is in the third cell, so the new column takes index 2 and t0.2 moves to index 3.
  Caret(CellPar(0, 2), 0);
  const TDocImage before = Image(*target_);
  const auto edges = Edges();
  const int32_t undo = target_->UndoIndex;
  PasteClipboard(pmNewColumns);
  // The clip has two rows and the target one, so a second row is added, empty outside the pasted
  // column.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"t0.0", "t0.1", "p0.0", "t0.2"},
                                                            {"", "", "p1.0", ""}}));
  // The pasted cell is 100 wide: it ends at 300 and pushes the last edge from 300 to 400. The
  // added row has the same edges.
  EXPECT_EQ(Edges(), (std::vector<std::vector<int32_t>>{{100, 200, 300, 400}, {100, 200, 300, 400}}));
  ExpectOneStepUndo(before, edges, undo);
}

// ---- Cells ----

TEST_F(PasteModesTest, PasteCellsAtTheLastRowAppendsRowsInItsFormatFirst) {
  NewTargetRtf(TableRtf(2, 3, "t"));
  OfferRtf(TableRtf(3, 2, "p", false));
  // The caret is inside the text of t1.0, yet the cell's whole text is replaced and not split
  // around the paste.
  Caret(CellPar(1, 0), 1);
  const TDocImage before = Image(*target_);
  const auto edges = Edges();
  const int32_t undo = target_->UndoIndex;
  PasteClipboard(pmCells);
  // Three pasted rows starting at row 1 of two need two more. The clip is two cells wide, so t1.2
  // stays and the third cell of the added rows is empty.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"t0.0", "t0.1", "t0.2"},
                                                            {"p0.0", "p0.1", "t1.2"},
                                                            {"p1.0", "p1.1", ""},
                                                            {"p2.0", "p2.1", ""}}));
  EXPECT_EQ(Edges(), std::vector<std::vector<int32_t>>(4, {100, 200, 300}));
  ExpectOneStepUndo(before, edges, undo);
}

TEST_F(PasteModesTest, PasteCellsBeyondTheRowsEndAddsCellsWithThePastedWidths) {
  NewTargetRtf(TableRtf(1, 3, "t"));
  // The edges 500 and 1500 make cells 500 and 1000 wide. "a" replaces t0.2 and "b" finds no cell,
  // so it is added with its own width: 300 + 1000 = 1300.
  OfferRtf("{\\rtf1\\trowd\\cellx500\\cellx1500\\intbl a\\cell b\\cell\\row}");
  Caret(CellPar(0, 2), 0);
  PasteClipboard(pmCells);
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"t0.0", "t0.1", "a", "b"}}));
  // The replaced cell keeps its right edge; the added one takes the pasted cell's width.
  EXPECT_EQ(Edges(), (std::vector<std::vector<int32_t>>{{100, 200, 300, 1300}}));
}

// ---- Rows and cell contents ----

TEST_F(PasteModesTest, NewRowsStandAboveTheCaretsRow) {
  NewTargetRtf(TableRtf(2, 2, "t"));
  OfferRtf(TableRtf(1, 2, "p", false));
  // The caret is in the second column, but the new row still starts at the first, and t1.0 and
  // t1.1 move down together.
  Caret(CellPar(1, 1), 0);
  const TDocImage before = Image(*target_);
  const auto edges = Edges();
  const int32_t undo = target_->UndoIndex;
  PasteClipboard(pmNewRows);
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"t0.0", "t0.1"}, {"p0.0", "p0.1"}, {"t1.0", "t1.1"}}));
  ExpectOneStepUndo(before, edges, undo);
}

TEST_F(PasteModesTest, CellContentsTakeATableAsTextIntoTheCaretsCell) {
  NewTargetRtf(TableRtf(1, 2, "t"));
  OfferRtf(TableRtf(1, 2, "p", false));
  Caret(CellPar(0, 1), 0);
  const TDocImage before = Image(*target_);
  const auto edges = Edges();
  const int32_t undo = target_->UndoIndex;
  PasteClipboard(pmCellContents);
  const auto cells = Cells();
  ASSERT_EQ(cells.size(), 1u);
  ASSERT_EQ(cells[0].size(), 2u);
  EXPECT_EQ(cells[0][0], "t0.0");
  // What separates the two pasted texts is left open: the cell has to begin with the first,
  // contain the second and end with its old text, which stood after the caret.
  EXPECT_EQ(cells[0][1].substr(0, 4), "p0.0");
  EXPECT_NE(cells[0][1].find("p0.1"), std::string::npos);
  EXPECT_EQ(cells[0][1].substr(cells[0][1].size() - 4), "t0.1");
  // No cell was added or resized, so the clip's table came in as text.
  EXPECT_EQ(Edges(), edges);
  ExpectOneStepUndo(before, edges, undo);
}

// ---- Selected cells ----

TEST_F(PasteModesTest, ATableFillsTheSelectedCellsOverAndOverKeepingTheirEdges) {
  NewTargetRtf(TableRtf(1, 5, "t"));
  // \clcbpat2 stands before the first \cellx and so colours only the first cell. The clip's edges
  // 700 and 1400 differ from the target's, which would show if they were taken over.
  OfferRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\\trowd\\clcbpat2\\cellx700\\cellx1400\\intbl first\\cell second\\cell\\row}");
  // The end offset is the paragraph's full length, cell mark included, so the last cell is
  // selected whole.
  Select(CellPar(0, 0), 0, CellPar(0, 4), target_->ParLength(CellPar(0, 4)));
  const TDocImage before = Image(*target_);
  const auto edges = Edges();
  const int32_t undo = target_->UndoIndex;
  PasteClipboard();
  // Five cells take the two sources in turn, so the fifth gets the first one again.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"first", "second", "first", "second", "first"}}));
  EXPECT_EQ(Edges(), edges);
  std::vector<TTableRow*> rows;
  TDocRange table{};
  GetTableRows(*target_, 0, rows, table);
  ASSERT_EQ(rows.size(), 1u);
  // The colour travels with the source cell: neighbours differ, while cells 0 and 4 both come from
  // "first".
  EXPECT_NE(rows[0]->Cells[0].BackColor, rows[0]->Cells[1].BackColor);
  EXPECT_EQ(rows[0]->Cells[0].BackColor, rows[0]->Cells[4].BackColor);
  ExpectOneStepUndo(before, edges, undo);
}

TEST_F(PasteModesTest, TabbedTextFillsABlockOfCellsInTurn) {
  NewTargetRtf(TableRtf(2, 3, "t"));
  OfferText("a\tb\tc");
  // A block of six cells for three values: each row takes a, b and c once.
  Select(CellPar(0, 0), 0, CellPar(1, 2), target_->ParLength(CellPar(1, 2)));
  const TDocImage before = Image(*target_);
  const int32_t undo = target_->UndoIndex;
  PasteClipboard();
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"a", "b", "c"}}));
  ExpectOneStepUndo(before, {}, undo);
  // Unless every line holds a tab, each line fills one cell, its tabs kept.
  OfferText("x\r\ny\tz");
  Select(CellPar(0, 0), 0, CellPar(1, 2), target_->ParLength(CellPar(1, 2)));
  PasteClipboard();
  // Two lines for six cells. The turn runs on across the row end, so the second row starts with
  // the second line and not with "x" again.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"x", "yz", "x"}, {"yz", "x", "yz"}}));
  // Inserting a clip: the cells are filled the same way and the switch is back on afterwards.
  edit_.Shell.ClipInsertion = true;
  OfferText("p\tq");
  Select(CellPar(0, 0), 0, CellPar(1, 2), target_->ParLength(CellPar(1, 2)));
  PasteClipboard();
  EXPECT_TRUE(edit_.Shell.ClipInsertion);
  edit_.Shell.ClipInsertion = false;
  // Two values in rows of three, so the second row starts with "q".
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"p", "q", "p"}, {"q", "p", "q"}}));
}

// ---- Multiple ranges ----

TEST_F(PasteModesTest, APasteOntoSeveralRangesReplacesEachTheLastFirst) {
  NewTarget({"one two three", "four"});
  OfferText("XY");
  Select(0, 0, 0, 3);
  // The ranges are given in offsets of the text before the paste. Replacing "one" with "XY"
  // shortens the paragraph by one, so going from the last range to the first keeps the offsets 4
  // and 7 right for "two".
  target_->Selection->Insert(1, TDocRange{{0, 4}, {0, 7}});
  target_->Selection->Insert(2, TDocRange{{1, 0}, {1, 4}});
  const TDocImage before = Image(*target_);
  const int32_t undo = target_->UndoIndex;
  PasteClipboard();
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"XY XY three|", "XY|"}));
  // Three ranges were replaced, but one undo brings them all back.
  ExpectOneStepUndo(before, {}, undo);
}

TEST_F(PasteModesTest, RangesGetNoSmartSpacingOfTheirOwn) {
  // Smart spacing belongs to a plain paste: each range takes the text as it is.
  Options().Edit.SmartCutPaste = true;
  NewTarget({"aMb cNd"});
  OfferText("XY");
  // Both ranges lie inside words, M at offset 1 and N at 5, so a space put in around the pasted
  // text would show in the result.
  Select(0, 1, 0, 2);
  target_->Selection->Insert(1, TDocRange{{0, 5}, {0, 6}});
  PasteClipboard();
  Options().Edit.SmartCutPaste = false;
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"aXYb cXYd|"}));
}

TEST_F(PasteModesTest, RangesInATableAreFilledCellByCellKeepingTheCells) {
  NewTargetRtf(TableRtf(1, 3, "t"));
  OfferText("XY");
  // Within one cell: only the range.
  Select(CellPar(0, 1), 1, CellPar(0, 1), 3);
  PasteClipboard();
  // Offsets 1 to 3 of "t0.1" hold "0.", so the "t" and the "1" around them stay.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"t0.0", "tXY1", "t0.2"}}));
  // A whole cell and a piece of another: the whole cell's text, then the piece's range.
  Select(CellPar(0, 0), 0, CellPar(0, 0), target_->ParLength(CellPar(0, 0)));
  // The first range covers its cell with the mark and the second only the "0." of "t0.2", so the
  // results are "XY" and "tXY2".
  target_->Selection->Insert(1, TDocRange{{CellPar(0, 2), 1}, {CellPar(0, 2), 3}});
  const TDocImage before = Image(*target_);
  const int32_t undo = target_->UndoIndex;
  PasteClipboard();
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"XY", "tXY1", "tXY2"}}));
  ExpectOneStepUndo(before, {}, undo);
  // Paragraphs pasted into cells stay in the table, each cell keeping its end.
  OfferRtf("{\\rtf1 P\\par Q\\par}");
  Select(CellPar(0, 0), 0, CellPar(0, 0), target_->ParLength(CellPar(0, 0)));
  // The last cell now reads "tXY2", so the same offsets cover the "XY" of the paste before.
  target_->Selection->Insert(1, TDocRange{{CellPar(0, 2), 1}, {CellPar(0, 2), 3}});
  PasteClipboard();
  // The clip's final \par makes no third paragraph: Q runs straight into the "2" that was left,
  // and the first cell ends after Q.
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"P/Q", "tXY1", "tP/Q2"}}));
}

// ---- Column blocks ----

TEST_F(PasteModesTest, AColumnBlockGoesLineByLineAtTheCaretsX) {
  TFixedWidthView view;
  // The view is a local object, so the former one must be set again before the test returns.
  IEditView* previous = SetEditView(&view);
  struct TCase {
    std::vector<std::string> texts;
    int32_t caret;
    std::vector<std::string> expected;
  };
  // In the last case the caret is at x 20, so BB belongs at offset 2 of the line starting at 10,
  // which is 12 and lies before "c". That counts in the text as it was before the paste: once AA
  // is in, the same place is 14.
  const TCase cases[] = {
      // The last one-line paragraph of the story: the other lines make paragraphs of their own.
      {{"0123456789"}, 8, {"01234567AA89|", "BB|", "CC|"}},
      // Lines below take the position nearest the x, never past a paragraph's end.
      {{"0123456789", "abcdefghij", "xyz"}, 5, {"01234AA56789|", "abcdeBBfghij|", "xyzCC|"}},
      // A paragraph of two lines takes two of them.
      {{"0123456789abcdefghij", "k"}, 2, {"01AA23456789abBBcdefghij|", "kCC|"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caret);
    NewTarget(c.texts);
    // The same text is offered in both formats; the expected results show that the column block
    // wins over the plain text.
    Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("AA\r\nBB\r\nCC"))},
           {clipboard_->ColumnBlockFormat(), clip::TClipData::FromString(Z("AA\r\nBB\r\nCC"))}});
    Caret(0, c.caret);
    const TDocImage before = Image(*target_);
    const int32_t undo = target_->UndoIndex;
    PasteClipboard();
    EXPECT_EQ(Main(*target_), c.expected);
    ExpectOneStepUndo(before, {}, undo);
  }
  SetEditView(previous);
}

TEST_F(PasteModesTest, AColumnBlockOnTheRealLayoutLandsAtTheCaretsXInEachLine) {
  // Every character of the fake face is equally wide.
  fonts::InstallFontRenderer();
  // Set before the target is made, so its text is measured with this width. With equal widths
  // offset 4 has the same x in both paragraphs.
  fonts_.System().DefaultSpec.Advance = 80;
  // The real layout objects are installed before the target is loaded, and the former ones are
  // kept for the end of the test.
  IParLayout* parLayout = SetParLayout(&LineLayout());
  IDocLayout* docLayout = SetDocLayout(&DocumentLayout());
  IEditView* view = SetEditView(&LayoutEditView());
  NewTarget({"0123456789", "abcdefghij"});
  Offer({{clip::CF_TEXT, clip::TClipData::FromString(Z("AA\r\nBB\r\nCC"))},
         {clipboard_->ColumnBlockFormat(), clip::TClipData::FromString(Z("AA\r\nBB\r\nCC"))}});
  Caret(0, 4);
  const TDocImage before = Image(*target_);
  const int32_t undo = target_->UndoIndex;
  PasteClipboard();
  // BB lands at offset 4, under AA. No line is left for CC, so it becomes a paragraph of its own,
  // starting at the left.
  EXPECT_EQ(Main(*target_), (std::vector<std::string>{"0123AA456789|", "abcdBBefghij|", "CC|"}));
  ExpectOneStepUndo(before, {}, undo);
  // Pages and target are released while the real layout is still installed, and only then are the
  // box pools freed and the former layout objects set again. TearDown then finds no target left to
  // destroy.
  ReleasePages(*target_);
  target_.reset();
  FreeBoxPools();
  SetEditView(view);
  SetDocLayout(docLayout);
  SetParLayout(parLayout);
}

}  // namespace
}  // namespace qv::test
