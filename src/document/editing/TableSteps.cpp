// Row-format changes of tables and the normalisation that follows structural table edits.
#include "document/editing/TableSteps.h"

#include <algorithm>
#include <memory>

#include "document/editing/Formatting.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// The cells a row holds (a damaged count reads as what the record can hold).
int32_t CellsOf(const TRowFormat& row) {
  return std::clamp(row.CellCount, 0, kMaxCells);
}

// Changes only the image passed in; the row itself changes when the image is recorded through
// FormatRows.
void SnapToGrid(TRowFormat& image, const std::vector<int32_t>& grid) {
  image.LeftEdge = SnapToNearCoord(image.LeftEdge, grid);
  for (int32_t c = 0; c < CellsOf(image); ++c) {
    TTableCell& cell = image.Cells[static_cast<size_t>(c)];
    cell.RightEdge = SnapToNearCoord(cell.RightEdge, grid);
  }
}

// One row of a table: its format, its first paragraph, and the paragraphs of its cells.
struct TRowCells {
  TTableRow* Row = nullptr;
  int32_t FirstPar = 0;
  std::vector<std::pair<int32_t, int32_t>> Cells;  // first and last paragraph
};

// Splits the table's paragraphs at cell marks and row ends. If paragraphs 10 and 12 end with cell
// marks and 13 is the row end, the row starts at 10 with the cells 10..10 and 11..12, and the next
// row starts at 14.
std::vector<TRowCells> TableRowCells(TDoc& doc, int32_t par) {
  std::vector<TRowCells> rows;
  TDocRange table;
  GetTableRange(doc, par, table);
  TRowCells current;
  current.FirstPar = table.Start.Par;
  int32_t cellStart = table.Start.Par;
  for (int32_t p = table.Start.Par; p <= table.End.Par && p < doc.ParCount(); ++p) {
    if (IsRowEndParagraph(doc, p)) {
      current.Row = GetRowFormat(doc, p);
      // Rows without a format record are left out, so Row is not null in the result;
      // NormalizeTable relies on that when it dereferences it.
      if (current.Row) rows.push_back(current);
      current = TRowCells();
      current.FirstPar = p + 1;
      cellStart = p + 1;
    } else if (EndsWithCellMark(doc, p)) {
      current.Cells.push_back({cellStart, p});
      cellStart = p + 1;
    }
  }
  return rows;
}

// The cell of the row whose right edge matches within tolerance; -1 when none.
int32_t MatchingCell(const TRowFormat& row, int32_t rightEdge) {
  // Cells of different rows are paired by their right edge instead of their index, since rows may
  // be divided differently.
  for (int32_t c = 0; c < CellsOf(row); ++c)
    if (CoordsWithinTolerance(row.Cells[static_cast<size_t>(c)].RightEdge, rightEdge)) return c;
  return -1;
}

bool BordersEqual(const TTableBorder& a, const TTableBorder& b) {
  return a.Width == b.Width && a.Style == b.Style && a.Color == b.Color &&
         a.ResolvedWidth == b.ResolvedWidth && a.OwnWidth == b.OwnWidth &&
         a.PixelWidth == b.PixelWidth;
}

}  // namespace

bool NormalizeTable(TDoc& doc, int32_t par) {
  // The flag is set below for the whole run, so calls that come back here through FormatRows
  // return at once.
  if (doc.Flag(dfNoTableNormalize)) return false;
  if (par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return false;
  TFlagScope flags(doc);
  flags.On(dfNoTableNormalize);
  flags.On(dfTableEditing);
  TDocRange table;
  GetTableRange(doc, par, table);
  const int32_t tableStart = table.Start.Par;
  // 1. Rows made only of continuation cells go.
  bool deleted = false;
  {
    std::vector<TRowCells> rows = TableRowCells(doc, tableStart);
    // Goes from the last row up, so deleting a row leaves the paragraph numbers of the rows still
    // to be checked valid.
    for (size_t r = rows.size(); r-- > 0;) {
      const TTableRow& row = *rows[r].Row;
      bool allContinuations = true;
      for (int32_t c = 0; c < CellsOf(row); ++c)
        if (!row.Cells[static_cast<size_t>(c)].IsContinuation()) allContinuations = false;
      if (!allContinuations) continue;
      const int32_t endPar = r + 1 < rows.size() ? rows[r + 1].FirstPar - 1 : table.End.Par;
      TDocPos start;
      MakeDocPos(rows[r].FirstPar, 0, start);
      TDocPos end;
      MakeDocPos(endPar, doc.Par(endPar)->Length(), end);
      DeleteFragment(doc, nullptr, start, end, 0);
      deleted = true;
    }
  }
  // The cached table data still describes the deleted rows and must go before the rows are read
  // again.
  if (deleted) ClearTableCache(doc);
  // The deletions may have removed the whole table, leaving tableStart past the end or on ordinary
  // text.
  if (tableStart >= doc.ParCount() || !IsTableParagraph(doc, tableStart)) return deleted;
  const std::vector<TRowCells> rows = TableRowCells(doc, tableStart);
  if (rows.empty()) return deleted;
  // 2. to 4. on row images.
  const std::vector<int32_t> grid = GetTableColumnGrid(doc, tableStart, nullptr, true);
  std::vector<TRowFormat> images;
  // The changes are made on copies, so the final comparison can tell which rows really differ.
  for (const TRowCells& r : rows) images.push_back(r.Row->Format());
  // Rows are settled from top to bottom, because a continuation cell is judged by the finished
  // image of the row above. The rows below are not yet snapped, but matching by tolerance still
  // pairs their cells.
  for (size_t r = 0; r < images.size(); ++r) {
    TRowFormat& image = images[r];
    SnapToGrid(image, grid);
    // The first row's padding becomes that of the whole table.
    image.PaddingLeft = images[0].PaddingLeft;
    image.PaddingTop = images[0].PaddingTop;
    image.PaddingRight = images[0].PaddingRight;
    image.PaddingBottom = images[0].PaddingBottom;
    bool allMembers = CellsOf(image) > 0;
    for (int32_t c = 0; c < CellsOf(image); ++c)
      if (!image.Cells[static_cast<size_t>(c)].MergeMember) allMembers = false;
    if (image.Height == 0 && allMembers) image.Height = 360;
    for (int32_t c = CellsOf(image) - 1; c >= 0; --c) {
      TTableCell& cell = image.Cells[static_cast<size_t>(c)];
      if (cell.IsGroupFirst()) {
        // The group shows the bottom border of its last cell.
        for (size_t below = r + 1; below < images.size(); ++below) {
          const int32_t m = MatchingCell(images[below], cell.RightEdge);
          // The search ends at the first row that does not continue the group. For a group
          // starting in row 2 and continued in rows 3 and 4, the bottom border of row 4 is the one
          // that stays.
          if (m < 0 || !images[below].Cells[static_cast<size_t>(m)].IsContinuation()) break;
          cell.Borders[bsBottom] = images[below].Cells[static_cast<size_t>(m)].Borders[bsBottom];
        }
      } else if (cell.IsContinuation()) {
        bool stays = false;
        const size_t cellIndex = static_cast<size_t>(c);
        // The format may list more cells than the text has marks, so the index is checked first.
        if (r > 0 && cellIndex < rows[r].Cells.size()) {
          const auto [first, last] = rows[r].Cells[cellIndex];
          // A length of 1 leaves room for the cell mark alone. A continuation stays only when its
          // cell is empty like this and the matching cell above belongs to a group; it then takes
          // over that cell's borders.
          const bool emptyCell = first == last && doc.Par(first)->Length() == 1;
          const int32_t m = MatchingCell(images[r - 1], cell.RightEdge);
          if (emptyCell && m >= 0 && images[r - 1].Cells[static_cast<size_t>(m)].MergeMember) {
            stays = true;
            const TTableCell& above = images[r - 1].Cells[static_cast<size_t>(m)];
            for (size_t side = 0; side < 4; ++side)
              if (!BordersEqual(cell.Borders[side], above.Borders[side]))
                cell.Borders[side] = above.Borders[side];
          }
        }
        // A continuation that lost its group above becomes the first cell of a new one. The next
        // test keeps that group if the row below continues it.
        if (!stays) cell.MergeFirst = 1;
      }
      if (cell.IsGroupFirst()) {
        // A group needs at least one continuation below; a first cell without one becomes an
        // ordinary cell. This comes last so that it also covers cells made first just above.
        const int32_t m = r + 1 < images.size() ? MatchingCell(images[r + 1], cell.RightEdge) : -1;
        if (m < 0 || !images[r + 1].Cells[static_cast<size_t>(m)].IsContinuation()) {
          cell.MergeFirst = 0;
          cell.MergeMember = 0;
        }
      }
    }
  }
  // Header rows must form an unbroken block from the top, so flags 1, 0, 1 become 1, 0, 0. A row
  // that continues a merged cell of a header row joins the header, so the group is not divided.
  for (size_t r = 1; r < images.size(); ++r) {
    if (!images[r - 1].HeaderRow) {
      images[r].HeaderRow = 0;
    } else {
      for (int32_t c = 0; c < CellsOf(images[r]); ++c)
        if (images[r].Cells[static_cast<size_t>(c)].IsContinuation()) images[r].HeaderRow = 1;
    }
  }
  // 5.
  for (size_t r = 0; r < images.size(); ++r)
    if (!RowImagesEqual(images[r], rows[r].Row->Format()))
      ReplaceRowFormat(doc, rows[r].Row, rows[r].FirstPar, images[r]);
  // Tells only whether rows were deleted; changed row formats alone give false.
  return deleted;
}

void ReplaceRowFormat(TDoc& doc, TTableRow* row, int32_t firstPar, const TRowFormat& image) {
  TFormatRowsRequest request;
  request.Rows.push_back(row);
  request.Formats.push_back(image);
  request.Paragraph = firstPar;
  FormatRows(doc, request);
}

void FormatRows(TDoc& doc, const TFormatRowsRequest& request) {
  if (request.Rows.size() != request.Formats.size())
    throw Exception("The row request holds " + std::to_string(request.Formats.size()) +
                    " row formats for " + std::to_string(request.Rows.size()) + " rows.");
  if (request.Rows.empty()) return;
  // Null rows are rejected before the first change, so a bad request leaves the document as it
  // was.
  for (const TTableRow* row : request.Rows)
    if (!row) throw Exception("The row request names no row.");
  const int32_t par = std::clamp(request.Paragraph, 0, doc.ParCount() - 1);
  // 1. The paragraph alignment of the selected cells.
  if (request.Alignment != -1) {
    // Alignment is the only attribute given a value here; the others stay mixed.
    TParFormat format = MixedParFormat();
    format[paAlignment] = request.Alignment;
    if (doc.HasSelection()) {
      TCompoundFragment* cells = SplitFragmentByRows(doc, *doc.Selection);
      try {
        FormatParagraphs(doc, cells, nullptr, format);
      } catch (...) {
        // The borrowed fragment has to be handed back on the error path as well, before the
        // exception goes on.
        PutFragment(cells);
        throw;
      }
      PutFragment(cells);
    } else {
      TDocRange cell;
      // Without a selection the alignment goes to the cell that holds the caret.
      GetCellRange(doc, doc.Caret.Par, cell);
      FormatParagraphs(doc, nullptr, &cell, format);
    }
  }
  // 2. Edges snapped to the table's grid.
  TFormatRowsRequest snapped = request;
  if (IsTableParagraph(doc, par)) {
    const std::vector<int32_t> grid = GetTableColumnGrid(doc, par, nullptr, true);
    for (TRowFormat& image : snapped.Formats) SnapToGrid(image, grid);
  }
  // 3. Nothing is recorded when no row changes.
  bool same = true;
  // Comparing after the snapping means that edges which snap back to their present place record no
  // step. The alignment above has been applied by then in either case.
  for (size_t i = 0; i < snapped.Rows.size(); ++i)
    if (!RowImagesEqual(snapped.Formats[i], snapped.Rows[i]->Format())) same = false;
  if (same) return;
  auto step = std::make_unique<TFormatRowsOperation>(doc, snapped);
  RecordStep(doc, std::move(step));
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(*doc.Selection);
  post.Caret = doc.Caret;
  // The cached table data comes from the old row formats, so it is cleared before NormalizeTable
  // can read the table.
  ClearTableCache(doc);
  doc.SetFlag(dfListsStale, true);
  // NormalizeTable may call FormatRows again for rows it corrects; dfNoTableNormalize, which it
  // sets, keeps that from starting another round.
  if (doc.Flag(dfTableProperties)) NormalizeTable(doc, par);
}

}  // namespace qv
