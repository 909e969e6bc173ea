// Tables of the web page: rows and cells on the table's shared column grid, with row spans
// for vertical merges, column spans, filler cells where a row starts late or ends early,
// height keepers and a sizing row when no row has a cell for every grid column.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/structure/Tables.h"
#include "formats/web/HtmlWriter.h"

namespace qv {

namespace {

// Searching from the last grid position, the index of the first within tolerance; -1 none.
int32_t HtmlGridColumnIndex(const std::vector<int32_t>& grid, int32_t position) {
  // The test reads i before lowering it, so the unsigned counter stops after index 0 instead of
  // wrapping round. When two positions both lie within tolerance, the right one is returned.
  for (size_t i = grid.size(); i-- > 0;)
    if (CoordsWithinTolerance(grid[i], position)) return static_cast<int32_t>(i);
  return -1;
}

// The absolute value of INT32_MIN does not fit in an int32_t, so that input gives INT32_MAX
// instead of undefined behaviour.
int32_t HtmlAbsTwips(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

bool HtmlSameBorder(const TTableBorder& a, const TTableBorder& b) {
  return a.Width == b.Width && a.Style == b.Style && a.Color == b.Color;
}

}  // namespace

// In percent mode the share is rounded to two decimals: 1000 of 3000 twips gives round(3333.33) /
// 100 = 33.33%. The factor 10000.0 makes the product a double, so wide cells cannot overflow it. A
// table width of 0 or less falls back to points, which avoids the division by zero.
std::string THtmlWriter::CellWidthCss(int32_t width, bool percent, int32_t tableWidth) const {
  if (percent && tableWidth > 0) {
    const double share = std::round(10000.0 * width / tableWidth) / 100.0;
    return "width:" + CssNumber(share) + "%;";
  }
  return "width:" + TwipsToCssPt(width) + ";";
}

// CurrentPar is both input and output: it selects the table on entry, is moved from cell to cell
// while their text is written, and ends one past the last row's final paragraph. Cell content goes
// back through WriteParagraphs, the same method that writes the text when no table can be built.
void THtmlWriter::WriteTable() {
  const std::vector<TRowInfo> infos = TableRowInfos(Doc, CurrentPar);
  std::vector<TTableRow*> rows;
  for (const TRowInfo& info : infos)
    if (info.Row) rows.push_back(info.Row);
  // A row without a format makes the two lists differ in length. Past this check rows[i] and
  // infos[i] describe the same row, which the loop below relies on when it indexes spans by the
  // row number of infos.
  if (rows.empty() || rows.size() != infos.size()) {
    // Damaged structure: the paragraphs are written as they are.
    WriteParagraphs(CurrentPar);
    return;
  }
  const std::vector<int32_t> grid = GetTableColumnGrid(Doc, CurrentPar, &rows, false);
  // The grid holds column edges, so at least two are needed to form one column.
  if (grid.size() < 2) {
    WriteParagraphs(infos.back().EndPar);
    return;
  }
  const int32_t tableWidth = grid.back() - grid.front();
  const TTableRow& first = *rows.front();
  const bool percent = first.PreferredWidth > 0;

  // Row spans of the first cells of vertical merges.
  bool heightKeepers = false;
  const std::vector<std::vector<int32_t>> spans = TableRowSpans(rows, heightKeepers);
  const int32_t fullRow = FirstFullGridRow(rows, grid.size());

  std::string start = "<table style=\"border-spacing:0;border-collapse:collapse;";
  // The left margin applies to alignment 0 alone; alignments 1 and 2 set their own margins below,
  // where auto does the positioning.
  if (first.RowAlignment == 0 && grid.front() != 0) start += "margin-left:" + TwipsToCssPt(grid.front()) + ";";
  start += "width:";
  start += percent ? std::to_string(first.PreferredWidth / 50) + "%" : TwipsToCssPt(tableWidth);
  if (first.RowAlignment == 1) start += ";margin-left:auto;margin-right:auto";
  else if (first.RowAlignment == 2) start += ";margin-left:auto;margin-right:0";
  Write(start + "\">\r\n");

  const int32_t lastGrid = static_cast<int32_t>(grid.size()) - 1;
  // Writes one empty borderless cell covering the given number of grid columns; the width is
  // passed in twips.
  auto filler = [&](int32_t columns, int32_t width) {
    Write("<td colspan=\"" + std::to_string(columns) + "\" style=\"" + CellWidthCss(width, percent, tableWidth) +
          "border:none\"></td>\r\n");
  };
  for (size_t r = 0; r < infos.size(); ++r) {
    const TRowInfo& info = infos[r];
    const TTableRow& row = *info.Row;
    if (row.Height != 0) Write("<tr style=\"height:" + TwipsToCssPt(HtmlAbsTwips(row.Height)) + "\">\r\n");
    else Write("<tr>\r\n");
    // From here on, previous is the grid index of the left edge of the next cell. A row starting
    // at index 2 gets a filler over columns 0 and 1. A left edge that is not on the grid gives -1
    // and counts as the table's left edge.
    int32_t previous = HtmlGridColumnIndex(grid, row.LeftEdge);
    if (previous > 0) filler(previous, row.LeftEdge - grid.front());
    if (previous < 0) previous = 0;
    // The smaller of the two counts keeps c within both row.Cells and info.Cells.
    const int32_t cells = std::min(std::clamp(row.CellCount, 0, kMaxCells), info.CellCount());
    int32_t lastRight = row.LeftEdge;
    for (int32_t c = 0; c < cells; ++c) {
      const TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      int32_t index = HtmlGridColumnIndex(grid, cell.RightEdge);
      // A right edge that is missing from the grid is taken to be one column further on, but never
      // past the last grid position.
      if (index < 0) index = std::min(previous + 1, lastGrid);
      const int32_t span = index - previous;
      const int32_t left = lastRight;
      previous = index;
      lastRight = cell.RightEdge;
      // A continuation cell is covered by the rowspan of the cell above and gets no td. The skip
      // comes after previous and lastRight have moved on, so the next cell still starts at the
      // right column: with edges at indexes 1 and 3, its span is 3 - 1 = 2.
      if (cell.IsContinuation()) continue;
      std::string open = "<td";
      open += cell.VerticalAlignment == 0 ? " valign=\"top\"" : (cell.VerticalAlignment == 1 ? " valign=\"middle\"" : " valign=\"bottom\"");
      if (cell.IsGroupFirst()) open += " rowspan=\"" + std::to_string(spans[r][static_cast<size_t>(c)]) + "\"";
      if (span > 1) open += " colspan=\"" + std::to_string(span) + "\"";
      std::string style;
      // Widths are stated in one row alone, the first with a cell for each grid column; if there
      // is none, the sizing row at the end states them.
      if (static_cast<int32_t>(r) == fullRow) style += CellWidthCss(cell.RightEdge - left, percent, tableWidth);
      // kMixed in a cell means it has no padding of its own on that side, so the row's value is
      // used.
      const int32_t pl = cell.PaddingLeft != kMixed ? cell.PaddingLeft : row.PaddingLeft;
      const int32_t pr = cell.PaddingRight != kMixed ? cell.PaddingRight : row.PaddingRight;
      const int32_t pt = cell.PaddingTop != kMixed ? cell.PaddingTop : row.PaddingTop;
      const int32_t pb = cell.PaddingBottom != kMixed ? cell.PaddingBottom : row.PaddingBottom;
      if (pl == pr && pl == pt && pl == pb) {
        style += "padding:" + TwipsToCssPt(pl) + ";";
      } else {
        style += "padding-left:" + TwipsToCssPt(pl) + ";padding-right:" + TwipsToCssPt(pr) +
                 ";padding-top:" + TwipsToCssPt(pt) + ";padding-bottom:" + TwipsToCssPt(pb) + ";";
      }
      if (cell.BackColor != kAutoColor && cell.BackColor != kMixed) style += "background:" + HtmlColorName(cell.BackColor) + ";";
      const auto& b = cell.Borders;
      if (HtmlSameBorder(b[bsLeft], b[bsRight]) && HtmlSameBorder(b[bsLeft], b[bsTop]) &&
          HtmlSameBorder(b[bsLeft], b[bsBottom])) {
        style += BorderToCss(b[bsLeft], "border");
      } else {
        style += BorderToCss(b[bsLeft], "border-left") + BorderToCss(b[bsRight], "border-right") +
                 BorderToCss(b[bsTop], "border-top") + BorderToCss(b[bsBottom], "border-bottom");
      }
      Write(open + " style=\"" + style + "\">\r\n");
      const TDocRange& range = info.Cells[static_cast<size_t>(c)];
      // The start must be set before the call, because WriteParagraphs is given just the last
      // paragraph to write.
      CurrentPar = range.Start.Par;
      WriteParagraphs(range.End.Par);
      Write("</td>\r\n");
    }
    // If the row stops at grid index 3 of 5, the filler covers the remaining 2 columns up to the
    // table's right edge.
    if (previous < lastGrid) filler(lastGrid - previous, grid.back() - lastRight);
    // The keeper is an extra zero-width cell to the right of the grid that repeats the row's
    // height, so that a row whose cells are covered by a merge still has a cell carrying it.
    if (heightKeepers)
      Write("<td style=\"width:0;height:" + TwipsToCssPt(HtmlAbsTwips(row.Height)) + ";border:none\"></td>\r\n");
    Write("</tr>\r\n");
  }
  // Five grid positions give four sizing cells. With height keepers one more is added, to match
  // the extra cell at the end of the other rows.
  if (fullRow < 0) {
    Write("<tr style=\"height:0;border:none\">\r\n");
    for (size_t i = 0; i + 1 < grid.size(); ++i)
      Write("<td style=\"" + CellWidthCss(grid[i + 1] - grid[i], percent, tableWidth) + "border:none\"></td>\r\n");
    if (heightKeepers) Write("<td style=\"width:0;border:none\"></td>\r\n");
    Write("</tr>\r\n");
  }
  Write("</table>\r\n");
  CurrentPar = infos.back().EndPar + 1;
}

// For each first cell of a vertical merge, looks down the rows until one does not continue it. A
// first cell in row 0 with continuations in rows 1 and 2 and a plain cell in row 3 gets 3; other
// cells keep 1. The result has one entry per row and, inside it, one per cell.
std::vector<std::vector<int32_t>> TableRowSpans(const std::vector<TTableRow*>& rows, bool& heightKeepers) {
  std::vector<std::vector<int32_t>> spans(rows.size());
  heightKeepers = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    const TTableRow& row = *rows[r];
    const int32_t cells = std::clamp(row.CellCount, 0, kMaxCells);
    spans[r].assign(static_cast<size_t>(cells), 1);
    for (int32_t c = 0; c < cells; ++c) {
      const TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      if (!cell.IsGroupFirst()) continue;
      int32_t span = 1;
      for (size_t below = r + 1; below < rows.size(); ++below) {
        const TTableRow& next = *rows[below];
        bool continues = false;
        // Cells are matched by right edge and not by index, since rows may have different numbers
        // of cells. The first cell at that edge decides; a row with no such edge ends the merge.
        for (int32_t k = 0; k < std::clamp(next.CellCount, 0, kMaxCells); ++k) {
          const TTableCell& other = next.Cells[static_cast<size_t>(k)];
          if (CoordsWithinTolerance(other.RightEdge, cell.RightEdge)) {
            continues = other.IsContinuation();
            break;
          }
        }
        if (!continues) break;
        ++span;
      }
      spans[r][static_cast<size_t>(c)] = span;
      // Set by a first cell in a row with a height even when its span stays 1. The flag covers the
      // whole table, because WriteTable then adds a keeper to each row.
      if (row.Height != 0) heightKeepers = true;
    }
  }
  return spans;
}

// gridSize counts edges, one more than the columns, so a grid of 5 positions is matched by a row
// of 4 cells.
int32_t FirstFullGridRow(const std::vector<TTableRow*>& rows, size_t gridSize) {
  for (size_t r = 0; r < rows.size(); ++r)
    if (static_cast<size_t>(rows[r]->CellCount) + 1 == gridSize) return static_cast<int32_t>(r);
  return -1;
}

}  // namespace qv
