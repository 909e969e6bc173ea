// The working rows of the Table Properties dialog and every change its controls make to
// them: the table's width (in twips or as a percentage of the width available), alignment,
// indent and default margins; the selected rows' height, page breaks and header flag; the
// widths of the selected columns and cells with the percentage redistribution; vertical
// alignment, margins and shading of the selected cells. The form shows and edits this model;
// tests drive it over small tables without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/TableRow.h"

namespace qv {

class TDoc;

// A cell of the working rows.
struct TCellRef {
  int32_t Row = 0;
  int32_t Cell = 0;
  friend bool operator==(const TCellRef&, const TCellRef&) = default;
};

// A column: the extent of cells that share their left and right edges (within 3 twips).
struct TTableColumn {
  int32_t Left = 0;
  int32_t Right = 0;
};

// A check box's three states as the model keeps them.
enum TTriState : uint8_t { tsClear = 0, tsTicked = 1, tsGrey = 2 };

inline constexpr int32_t kMinCellWidth = 180;       // twips a cell keeps when others take space
inline constexpr int32_t kMaxTableLength = 31680;   // twips (22 inches)

class TTablePropsModel {
 public:
  // The rows as the document holds them, and the working copies the dialog edits.
  std::vector<TRowFormat> DocRows;
  std::vector<TRowFormat> Rows;
  // The width the table may take (twips): the text area that holds it.
  int32_t AvailableWidth = 9360;
  // Ascending row indexes; the selected cells completed by merge continuations.
  std::vector<int32_t> SelectedRows;
  std::vector<TCellRef> SelectedCells;
  // The selection is a block of cells / whole rows (the opening page follows it).
  bool CellBlockSelected = false;
  bool WholeRowsSelected = false;

  TTablePropsModel() = default;
  TTablePropsModel(std::vector<TRowFormat> docRows, std::vector<TRowFormat> rows);

  // The selection read from the document's table at its caret or selection (rows matched by
  // order with Rows); the caret's cell without a selection.
  void ReadSelection(TDoc& doc);
  // Selects the cells given (completed by their merge continuations) and their rows.
  void SelectCells(const std::vector<TCellRef>& cells);
  // The width available from the document's page at the caret (page width less margins).
  static int32_t AvailableWidthOf(TDoc& doc);

  // ---- Derived values ----
  int32_t TableLeft() const;
  int32_t TableWidth() const;
  int32_t CellLeft(int32_t row, int32_t cell) const { return Rows[row].CellLeft(cell); }
  int32_t CellWidth(int32_t row, int32_t cell) const;
  std::vector<TTableColumn> Columns() const;
  // Indexes into Columns(): those matching a selected cell, column 0 when none does.
  std::vector<int32_t> SelectedColumns() const;
  // The cells (not continuing a merge) of the selected columns in every row.
  std::vector<TCellRef> SelectedColumnCells() const;
  // The group-first cell's continuations below it, row by row.
  std::vector<TCellRef> MergeContinuations(const TCellRef& first) const;
  bool IsContinuation(const TCellRef& c) const { return Rows[c.Row].Cells[c.Cell].IsContinuation(); }

  // "Row %d", "Rows %d-%d" (adjacent) or "%d rows"; likewise for columns.
  std::string RowLabel() const;
  std::string ColumnLabel() const;
  // The header box: the selected rows are adjacent and start at the first row or below a
  // header row.
  bool HeaderRowEnabled() const;

  // ---- Table page ----
  bool PercentWidth() const { return !Rows.empty() && Rows[0].PreferredWidth != 0; }
  // The table width as tenths of a percent of the width available.
  int32_t TableWidthTenths() const;
  // The width kind: 0 for the unit kind, else half the width's hundredths of a percent.
  void SetWidthKind(bool percent);
  // The width in twips (unit kind) or tenths of a percent (percent kind): every row's left
  // edge and cell boundary scales about the table's left edge.
  void SetTableWidth(int32_t value, bool percent);
  void SetAlignment(int32_t alignment);
  // Moves the table so that its left edge is at the indent.
  void SetIndent(int32_t indent);
  // side: 0 left, 1 top, 2 right, 3 bottom.
  void SetDefaultMargin(int32_t side, int32_t value);
  static int32_t RowMargin(const TRowFormat& row, int32_t side);

  // ---- Row page ----
  // The selected rows' states: equal values or grey.
  TTriState HeightState() const;
  TTriState AllowBreakState() const;  // ticked: keep-together clear
  TTriState HeaderState() const;
  // The first selected row's height (0 when the heights differ).
  int32_t CommonHeight() const;
  // A grey state is offered only when the document rows differ in that value.
  bool DocRowsDiffer(int32_t field) const;  // 0 height, 1 keep together, 2 header
  void SetHeightState(TTriState state);
  void SetHeightExactly(bool exactly);
  void SetHeight(int32_t twips, bool exactly);
  void SetAllowBreak(TTriState state);
  void SetHeader(TTriState state);
  // The rows Previous and Next select: before the first selected row (the last from the
  // first), after the last (the first from the last).
  int32_t PreviousRow() const;
  int32_t NextRow() const;
  int32_t PreviousColumn() const;
  int32_t NextColumn() const;

  // ---- Column and Cell pages ----
  // -1 when the cells' width kinds differ, else 0 unit or 1 percent.
  static int32_t WidthKindOf(const TTablePropsModel& m, const std::vector<TCellRef>& cells);
  // The common width in twips, or kMixed.
  int32_t CommonWidth(const std::vector<TCellRef>& cells) const;
  // Tenths of a percent of the table width.
  int32_t WidthTenths(int32_t twips) const;
  void SetRelativeWidth(const std::vector<TCellRef>& cells, bool percent);
  // twips (unit kind) or tenths of a percent of the table width (percent kind).
  void SetCellWidths(const std::vector<TCellRef>& cells, int32_t value, bool percent);
  // -1 when the selected cells differ.
  int32_t CommonVerticalAlignment() const;
  void SetVerticalAlignment(int32_t alignment);
  TTriState SameAsTableState() const;
  // kMixed when the selected cells differ.
  int32_t CommonCellMargin(int32_t side) const;
  void SetSameAsTable(bool same);
  void SetCellMargin(int32_t side, int32_t value);
  static int32_t& CellMargin(TTableCell& cell, int32_t side);

  // ---- Shading ----
  // Every cell of the table (wholeTable) or the selected cells.
  std::vector<TCellRef> ScopeCells(bool wholeTable) const;
  // The scope's common colour, kMixed when they differ.
  int32_t CommonShading(bool wholeTable) const;
  // Rows of the scope hand their shading down to their unshaded cells, then the scope's
  // cells take the colour.
  void ApplyShading(int32_t color, bool wholeTable);

 private:
  void MoveEdges(int32_t delta);
  std::vector<int32_t> ColumnIndexesOf(const std::vector<TCellRef>& cells) const;
};

}  // namespace qv
