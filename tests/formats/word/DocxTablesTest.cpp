// The DOCX reader's tables: rows and cells into table paragraphs and row formats, grids,
// spans, row and cell properties, table styles with their conditional parts, and the bounds
// on hostile tables.
#include <gtest/gtest.h>

#include "DocxTestSupport.h"

namespace qv {
namespace {

using test::DocxMainPart;
using test::DocxStylesPart;
using test::MakeDocx;
using test::TDocxPart;

// Builds a cell of one paragraph with one run. Without properties the w:tcPr element is left out
// altogether, so such a cell tests the defaults. The text goes in unescaped and must be valid XML
// as it stands.
std::string DocxCell(const std::string& text, const std::string& tcPr = "") {
  return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + "<w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:tc>";
}

std::string DocxGrid(std::initializer_list<int> widths) {
  std::string grid = "<w:tblGrid>";
  for (int w : widths) grid += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  return grid + "</w:tblGrid>";
}

class DocxTablesTest : public test::DocxReadFixture {
 protected:
  // Loads a document with the given body and any further parts. The document is made here because
  // dfNoTables has to be set before the load, which decides by it how cells are read.
  std::unique_ptr<TDoc> Body(const std::string& body, std::vector<TDocxPart> more = {},
                             bool noTables = false) {
    more.push_back(DocxMainPart(body));
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfNoTables, noTables);
    EXPECT_TRUE(LoadDocxFromMemory(*doc, MakeDocx(more)));
    return doc;
  }
  // Gives the row's left edge followed by the right edge of each cell, so the list is one longer
  // than CellCount. Edges are running positions and not widths: columns of 1000 and 2000 give 0,
  // 1000, 3000.
  static std::vector<int32_t> Edges(const TTableRow& row) {
    std::vector<int32_t> edges{row.LeftEdge};
    for (int32_t i = 0; i < row.CellCount; ++i) edges.push_back(row.Cells[static_cast<size_t>(i)].RightEdge);
    return edges;
  }
  static const TTableRow& Row(const TDoc& doc, int32_t i) { return *doc.TableRows.GetAs<TTableRow>(i); }
};

TEST_F(DocxTablesTest, RowsCellsAndNesting) {
  auto doc = Body("<w:tbl>" + DocxGrid({1000, 2000}) + "<w:tr>" + DocxCell("a") +
                  "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p><w:tbl>" + DocxGrid({500}) + "<w:tr>" +
                  DocxCell("inner") + "</w:tr></w:tbl></w:tc></w:tr></w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>");
  // In the dump <c4> ends a cell and <c5> ends a row. The inner table makes no row of its own: its
  // text becomes a further paragraph of the outer cell, after "b", and its <c4> closes that cell.
  // Hence there is one row, and the nesting stays 1 throughout.
  const std::vector<std::string> expected = {"a<c4>", "b|", "inner<c4>", "<c5>", "after|"};
  EXPECT_EQ(test::Dump(*doc), expected);
  ASSERT_EQ(doc->TableRows.Count(), 1);
  EXPECT_EQ(Edges(Row(*doc, 0)), (std::vector<int32_t>{0, 1000, 3000}));
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(doc->Par(p)->Format[paTableNesting], 1) << p;
  EXPECT_EQ(doc->Par(4)->Format[paTableNesting], 0);
  EXPECT_TRUE(doc->Flag(dfHasTables));
}

TEST_F(DocxTablesTest, GridsSpansAndGridBefore) {
  struct TCase {
    std::string table;
    std::vector<int32_t> edges;
    int32_t preferredWidth;
  };
  // Edges are sums of grid columns. With 100, 200, 300, 400 a gridBefore of 2 puts the left edge
  // at 100 + 200 = 300 and the cell ends at 600, while a span of 3 ends at 600 and the next cell
  // at 1000. An indent of 144 moves every edge. Percentages count in fiftieths, so 5000 is the
  // full width and 2500 is half.
  const TCase cases[] = {
      // No grid: 180 twips a cell and the full width.
      {"<w:tr>" + DocxCell("a") + DocxCell("b") + "</w:tr>", {0, 180, 360}, 5000},
      {DocxGrid({100, 200, 300, 400}) + "<w:tr><w:trPr><w:gridBefore w:val=\"2\"/></w:trPr>" + DocxCell("a") + "</w:tr>",
       {300, 600}, 0},
      {DocxGrid({100, 200, 300, 400}) + "<w:tr>" + DocxCell("a", "<w:gridSpan w:val=\"3\"/>") + DocxCell("b") + "</w:tr>",
       {0, 600, 1000}, 0},
      // Beyond the grid each column is 180 twips; huge spans and edges stay bounded.
      {DocxGrid({100}) + "<w:tr>" + DocxCell("a") + DocxCell("b") + "</w:tr>", {0, 100, 280}, 0},
      {DocxGrid({30000}) + "<w:tr>" + DocxCell("a", "<w:gridSpan w:val=\"1000000000\"/>") + DocxCell("b") + "</w:tr>",
       {0, 31680, 31680}, 0},
      {DocxGrid({1000}) + "<w:tblPr><w:tblInd w:w=\"144\" w:type=\"dxa\"/><w:tblW w:w=\"2500\" w:type=\"pct\"/></w:tblPr>"
       "<w:tr>" + DocxCell("a") + "</w:tr>", {144, 1144}, 2500},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.table);
    auto doc = Body("<w:tbl>" + c.table + "</w:tbl>");
    ASSERT_EQ(doc->TableRows.Count(), 1);
    EXPECT_EQ(Edges(Row(*doc, 0)), c.edges);
    EXPECT_EQ(Row(*doc, 0).PreferredWidth, c.preferredWidth);
  }
}

TEST_F(DocxTablesTest, RowAndCellProperties) {
  auto doc = Body(
      "<w:tbl>" + DocxGrid({1000, 1000}) +
      "<w:tblPr><w:tblBorders><w:top w:val=\"double\" w:sz=\"12\" w:color=\"FF0000\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"bogus\" w:sz=\"x\"/>"
      "</w:tblBorders><w:jc w:val=\"center\"/><w:tblCellMar><w:left w:w=\"50\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
      "<w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:cantSplit/><w:tblHeader/></w:trPr>" +
      DocxCell("a", "<w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"bottom\"/><w:shd w:fill=\"00FF00\"/>"
                    "<w:tcBorders><w:left w:val=\"dotted\" w:sz=\"8\"/></w:tcBorders><!-- qvr:tcRelativeWidth= -->") +
      DocxCell("b", "<w:vMerge/><w:tcMar><w:top w:w=\"0\" w:type=\"nil\"/></w:tcMar>") +
      "</w:tr><w:tr><w:trPr/>" + DocxCell("c") + "</w:tr></w:tbl>");
  ASSERT_EQ(doc->TableRows.Count(), 2);
  const TTableRow& first = Row(*doc, 0);
  // An exact height is kept as a negative number, so the sign carries the rule and the amount is
  // still 400 twips.
  EXPECT_EQ(first.Height, -400);
  EXPECT_EQ(first.KeepTogether, 1);
  EXPECT_EQ(first.HeaderRow, 1);
  EXPECT_EQ(first.RowAlignment, 1);
  EXPECT_EQ(first.PaddingLeft, 50);
  EXPECT_EQ(first.Borders[1].Style, 1);  // after the load every drawn kind is a plain line
  // Border sizes come in eighths of a point and are kept in twips, so 12 gives 12 * 20 / 8 = 30.
  // In the same way the cell's 8 gives 20.
  EXPECT_EQ(first.Borders[1].Width, 30);
  // The file writes red first, as FF0000, but the stored colour has red in its lowest byte.
  EXPECT_EQ(first.Borders[1].Color, 0x0000FF);
  EXPECT_EQ(first.Borders[4].Style, kBorderNone);
  EXPECT_EQ(first.Borders[5].Style, kBorderNone);  // an unknown kind leaves it
  EXPECT_EQ(first.Borders[5].Width, 10);           // "x" is no size: 4 eighths
  EXPECT_EQ(first.Borders[0].Width, 10);           // the table's base
  const TTableCell& a = first.Cells[0];
  // A merge that restarts marks the cell as both first and member. The bare w:vMerge of the next
  // cell continues a merge, so that cell is a member only.
  EXPECT_EQ(a.MergeFirst, 1);
  EXPECT_EQ(a.MergeMember, 1);
  EXPECT_EQ(a.VerticalAlignment, 2);
  EXPECT_EQ(a.BackColor, 0x00FF00);
  EXPECT_EQ(a.Borders[0].Style, 1);
  EXPECT_EQ(a.Borders[0].Width, 20);
  EXPECT_EQ(a.RelativeWidth, 1);
  const TTableCell& b = first.Cells[1];
  EXPECT_EQ(b.MergeFirst, 0);
  EXPECT_EQ(b.MergeMember, 1);
  EXPECT_EQ(b.PaddingTop, 0);
  EXPECT_EQ(b.RelativeWidth, 0);
  // The second row has an empty w:trPr, so this shows that the height of the row before doesn't
  // carry over.
  EXPECT_EQ(Row(*doc, 1).Height, 0);
}

TEST_F(DocxTablesTest, TableStylesAndConditionalParts) {
  const std::string styles =
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"Plain\"><w:tblPr><w:tblCellMar>"
      "<w:left w:w=\"77\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Base\"><w:basedOn w:val=\"Grid\"/><w:rPr><w:i/></w:rPr>"
      "<w:tblPr><w:tblBorders><w:left w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:basedOn w:val=\"Base\"/><w:pPr><w:jc w:val=\"right\"/></w:pPr>"
      "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr><w:trPr><w:tblHeader/></w:trPr></w:tblStylePr></w:style>";
  // Grid and Base name each other: each is applied once.
  auto doc = Body("<w:tbl>" + DocxGrid({1000}) + "<w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr>"
                  "<w:tr><w:trPr><w:cnfStyle w:val=\"100000000000\"/></w:trPr>" + DocxCell("h") + "</w:tr>"
                  "<w:tr>" + DocxCell("d") + "</w:tr></w:tbl>"
                  "<w:tbl>" + DocxGrid({1000}) + "<w:tr>" + DocxCell("plain") + "</w:tr></w:tbl>",
                  {DocxStylesPart(styles)});
  ASSERT_EQ(doc->TableRows.Count(), 3);
  // The 1 at the first place of the first row's cnfStyle selects the style's firstRow part, which
  // brings the header flag. The second row has no cnfStyle and gets only the unconditional parts.
  EXPECT_EQ(Row(*doc, 0).HeaderRow, 1);
  EXPECT_EQ(Row(*doc, 1).HeaderRow, 0);
  // The left border is set in Base, so it arrives through Grid's basedOn.
  EXPECT_EQ(Row(*doc, 0).Borders[0].Style, 1);
  EXPECT_EQ(Row(*doc, 0).PaddingLeft, 77);  // the default style under the named one
  EXPECT_EQ(Row(*doc, 2).PaddingLeft, 77);  // a table naming no style
  EXPECT_EQ(Row(*doc, 2).Borders[0].Style, kBorderNone);
  // Looks for a format tag in a paragraph's text. The text is a run of units of kTagSize bytes,
  // and one whose first byte is 0 is a tag with the attribute in its second byte. Stepping by
  // whole units keeps a character's bytes from being taken for a tag, and the loop bound keeps the
  // last read inside the text.
  auto hasTag = [](const TPar& par, int32_t attr, uint32_t value) {
    const uint8_t* t = par.Text.Data();
    for (int32_t at = 0; at + kTagSize <= par.Text.Count(); at += kTagSize)
      if (t[at] == 0 && t[at + 1] == attr && TagValue(t + at) == value) return true;
    return false;
  };
  EXPECT_TRUE(hasTag(*doc->Par(0), caBold, 1));   // the first row's part
  EXPECT_TRUE(hasTag(*doc->Par(0), caItalic, 1));  // the style's own runs
  // Paragraph 1 is the end of the first row, so the second row's cell is paragraph 2.
  EXPECT_FALSE(hasTag(*doc->Par(2), caBold, 1));
  EXPECT_EQ(doc->Par(2)->Format[paAlignment], 2);
}

TEST_F(DocxTablesTest, WithoutTablesCellsArePlainParagraphs) {
  auto doc = Body("<w:tbl>" + DocxGrid({1000}) + "<w:tr>" + DocxCell("a") + DocxCell("b") + "</w:tr></w:tbl>", {}, true);
  // With tables switched off the cells end as ordinary paragraphs, and neither end marks for cells
  // and rows nor row formats are made.
  const std::vector<std::string> expected = {"a|", "b|"};
  EXPECT_EQ(test::Dump(*doc), expected);
  EXPECT_EQ(doc->TableRows.Count(), 0);
}

TEST_F(DocxTablesTest, MalformedAndOversizedRows) {
  std::string wide = "<w:tr>";
  for (int i = 0; i < 200; ++i) wide += DocxCell("c" + std::to_string(i));
  wide += "</w:tr>";
  auto doc = Body("<w:tbl>" + DocxGrid({100}) + wide +
                  "<w:tr></w:tr>"                                          // no cells: dropped
                  "<w:tr><w:tr>" + DocxCell("x") + "</w:tr>" + DocxCell("y") + "</w:tr>"  // a row in a row: skipped
                  "</w:tbl>" + DocxCell("loose") + "<w:p/>");
  // Two rows remain of the three directly in the table, as the empty one leaves no trace. In the
  // last, the inner row goes together with its "x", so only "y" counts as a cell.
  ASSERT_EQ(doc->TableRows.Count(), 2);
  EXPECT_EQ(Row(*doc, 0).CellCount, kMaxCells);
  EXPECT_EQ(Row(*doc, 1).CellCount, 1);
  const auto dump = test::Dump(*doc);
  // Every cell's text is kept: those beyond the last cell join it.
  ASSERT_EQ(dump.size(), 200u + 1 + 2 + 2);
  EXPECT_EQ(dump[61], "c61<c4>");
  // c0 to c61 fill 62 cells and c62 opens the last one allowed. From here to c198 the paragraphs
  // end plainly, and only c199 closes the cell.
  EXPECT_EQ(dump[62], "c62|");
  EXPECT_EQ(dump[199], "c199<c4>");
  EXPECT_EQ(dump[200], "<c5>");
  EXPECT_EQ(dump[201], "y<c4>");
  EXPECT_EQ(dump[202], "<c5>");
  EXPECT_EQ(dump[203], "loose|");  // a cell outside any table is read as its content
  EXPECT_EQ(dump[204], "|");
}

}  // namespace
}  // namespace qv
