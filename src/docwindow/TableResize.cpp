// Row-format edits of the mouse resizing of tables (TableResize.h).
#include "docwindow/TableResize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

int32_t CellWidthOf(const TRowFormat& row, int32_t i) {
  return row.Cells[static_cast<size_t>(i)].RightEdge - row.CellLeft(i);
}

// A row without cells ends where it starts, giving it zero width.
int32_t RowRightEdge(const TRowFormat& row) {
  return row.CellCount > 0 ? row.Cells[static_cast<size_t>(row.CellCount - 1)].RightEdge : row.LeftEdge;
}

// Cells beyond the end of a shorter Selected list count as not selected.
bool IsSelectedCell(const TBorderRow& row, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < row.Selected.size() && row.Selected[static_cast<size_t>(i)];
}

// The cells of one side [from, to] that a proportional drag scales: every one in mode 2; in
// mode 3 the selected ones, or all when none of them is selected.
std::vector<int32_t> ScaledCellsOf(const TBorderRow& row, int32_t from, int32_t to, uint8_t mode) {
  // The result holds cell indexes of the row, not of the side, in ascending order. ScaledWidths
  // relies on that order when it gives the rounding to the last one.
  std::vector<int32_t> all;
  std::vector<int32_t> selected;
  for (int32_t i = from; i <= to; ++i) {
    all.push_back(i);
    if (IsSelectedCell(row, i)) selected.push_back(i);
  }
  if (mode == brmScaleSelected && !selected.empty()) return selected;
  return all;
}

// Scales the widths of the listed cells so that their sum changes by change; the last listed
// cell takes the rounding, so the side's total changes by exactly that.
std::vector<int32_t> ScaledWidths(const TRowFormat& row, int32_t from, int32_t to,
                                  const std::vector<int32_t>& scaled, int32_t change) {
  // Returns a width for each cell from from to to, stored at i - from; cells that are not listed
  // keep theirs.
  std::vector<int32_t> widths;
  for (int32_t i = from; i <= to; ++i) widths.push_back(CellWidthOf(row, i));
  int64_t sum = 0;
  for (const int32_t i : scaled) sum += widths[static_cast<size_t>(i - from)];
  // Without a positive sum there is no factor to compute, so the widths go back unchanged.
  if (sum <= 0 || scaled.empty()) return widths;
  const double factor = 1.0 + static_cast<double>(change) / static_cast<double>(sum);
  int64_t newSum = 0;
  for (const int32_t i : scaled) {
    int32_t& w = widths[static_cast<size_t>(i - from)];
    w = static_cast<int32_t>(std::lround(w * factor));
    newSum += w;
  }
  // Three cells of 1000 with a change of 100 round to 1033 each, 3099 together; the last becomes
  // 1034 so that the sum is exactly 3100.
  widths[static_cast<size_t>(scaled.back() - from)] += static_cast<int32_t>(sum + change - newSum);
  return widths;
}

}  // namespace

bool FindRowIndexes(const TRowFormat& row, int32_t border, int32_t& left, int32_t& right) {
  const int32_t n = std::clamp(row.CellCount, 0, kMaxCells);
  left = -1;
  right = -1;
  // The left edge is tried first, then the right edges from left to right, and the first one near
  // enough is taken. An empty row can match here alone, with no cell on either side.
  if (std::abs(row.LeftEdge - border) <= kBorderTolerance) {
    right = n > 0 ? 0 : -1;
    return true;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (std::abs(row.Cells[static_cast<size_t>(i)].RightEdge - border) > kBorderTolerance) continue;
    left = i;
    right = i + 1 < n ? i + 1 : -1;
    return true;
  }
  return false;
}

// The tightest row decides. If the left cells start at 1000 and 1200 and the right ones end at
// 3000, the border may move between 1380 and 2820. A side without cells leaves its limit at the
// end of the integer range, so test the flag before calculating with it.
void BorderDragRoom(const std::vector<TBorderRow>& rows, int32_t& minimum, int32_t& maximum,
                    bool& hasLeft, bool& hasRight) {
  minimum = std::numeric_limits<int32_t>::min();
  maximum = std::numeric_limits<int32_t>::max();
  hasLeft = false;
  hasRight = false;
  for (const TBorderRow& r : rows) {
    if (r.Left >= 0) {
      hasLeft = true;
      minimum = std::max(minimum, r.Format.CellLeft(r.Left) + kMinCellWidth);
    }
    if (r.Right >= 0) {
      hasRight = true;
      maximum = std::min(maximum, r.Format.Cells[static_cast<size_t>(r.Right)].RightEdge - kMinCellWidth);
    }
  }
}

// The first row's spans are the pattern, and the others must match it exactly, without tolerance.
// Spans are compared by edges, so rows with different cell counts can still agree.
uint8_t ScaleModeOfSelection(const std::vector<TBorderRow>& rows) {
  bool any = false;
  std::vector<std::pair<int32_t, int32_t>> first;
  for (size_t k = 0; k < rows.size(); ++k) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    const TRowFormat& f = rows[k].Format;
    for (int32_t i = 0; i < std::clamp(f.CellCount, 0, kMaxCells); ++i)
      if (IsSelectedCell(rows[k], i)) spans.emplace_back(f.CellLeft(i), f.Cells[static_cast<size_t>(i)].RightEdge);
    any = any || !spans.empty();
    if (k == 0)
      first = spans;
    else if (spans != first)
      return brmScaleSides;
  }
  // Rows that all have no selection match each other too, hence the separate test.
  return any ? brmScaleSelected : brmScaleSides;
}

bool CheckBorderResize(const std::vector<TBorderRow>& rows, const std::vector<int32_t>& rowIndexes,
                       int32_t tableRows, uint8_t mode, int32_t& delta) {
  // A plain move gets no check and leaves delta as it is; its limits come from BorderDragRoom.
  if (mode == brmBorder) return true;
  auto listed = [&](int32_t index) {
    return std::find(rowIndexes.begin(), rowIndexes.end(), index) != rowIndexes.end();
  };
  bool merged = false;
  for (size_t k = 0; k < rows.size(); ++k) {
    const TBorderRow& r = rows[k];
    const int32_t n = std::clamp(r.Format.CellCount, 0, kMaxCells);
    // Widening looks at the cells right of the border, and at none when there are none (from
    // equals n). The scaling modes look at the entire row, since both sides change.
    const int32_t from = mode == brmWidenRow ? (r.Right >= 0 ? r.Right : n) : 0;
    const int32_t index = k < rowIndexes.size() ? rowIndexes[k] : -1;
    for (int32_t i = from; i < n; ++i) {
      const TTableCell& c = r.Format.Cells[static_cast<size_t>(i)];
      if (c.MergeMember == 0) continue;
      merged = true;
      // The rows the merge spans beside this one must move with it.
      if (c.IsContinuation() && !listed(index - 1)) return false;
      if (c.IsGroupFirst() && index + 1 < tableRows && !listed(index + 1)) return false;
    }
  }
  if (mode == brmWidenRow) return true;
  // Merged cells span rows, and rows with different outer edges would scale them by different
  // factors. The edges must be equal exactly.
  if (mode == brmScaleSides && merged) {
    for (const TBorderRow& r : rows)
      if (r.Format.LeftEdge != rows.front().Format.LeftEdge ||
          RowRightEdge(r.Format) != RowRightEdge(rows.front().Format))
        return false;
  }
  // The narrowest scaled cell of the shrinking side keeps its minimum width.
  int64_t limit = std::numeric_limits<int32_t>::max();
  for (const TBorderRow& r : rows) {
    const int32_t n = std::clamp(r.Format.CellCount, 0, kMaxCells);
    std::vector<int32_t> cells;
    // A negative delta shrinks the left side, a positive one the right. A row without cells on
    // that side sets no limit.
    if (delta < 0 && r.Left >= 0)
      cells = ScaledCellsOf(r, 0, r.Left, mode);
    else if (delta > 0 && r.Right >= 0)
      cells = ScaledCellsOf(r, r.Right, n - 1, mode);
    if (cells.empty()) continue;
    int64_t sum = 0;
    int64_t smallest = std::numeric_limits<int32_t>::max();
    for (const int32_t i : cells) {
      const int32_t w = CellWidthOf(r.Format, i);
      sum += w;
      smallest = std::min<int64_t>(smallest, w);
    }
    // Scaling stops when the narrowest cell reaches the minimum: cells of 720 and 1440 sum to
    // 2160, may shrink to 540 and so have room for 1620. Multiplying first keeps the precision. A
    // cell already below the minimum gives no room.
    const int64_t room = smallest > 0 ? std::max<int64_t>(0, sum - sum * kMinCellWidth / smallest) : 0;
    limit = std::min(limit, room);
  }
  delta = static_cast<int32_t>(std::clamp<int64_t>(delta, -limit, limit));
  return true;
}

// Applies delta without testing it, so the limits must have been worked out before. A negative
// Left means that the border is the row's left edge.
void ApplyBorderResize(std::vector<TBorderRow>& rows, uint8_t mode, int32_t delta) {
  for (TBorderRow& r : rows) {
    TRowFormat& f = r.Format;
    const int32_t n = std::clamp(f.CellCount, 0, kMaxCells);
    if (mode == brmBorder || mode == brmWidenRow) {
      if (r.Left >= 0)
        f.Cells[static_cast<size_t>(r.Left)].RightEdge += delta;
      else
        f.LeftEdge += delta;
      // In a plain move the next cell absorbs the change. Widening shifts the later edges by the
      // same amount, so those cells keep their widths and the row's right edge moves.
      if (mode == brmWidenRow && r.Right >= 0)
        for (int32_t i = r.Right; i < n; ++i) f.Cells[static_cast<size_t>(i)].RightEdge += delta;
      continue;
    }
    // Proportional: the left side grows by delta from the row's left edge, the right side
    // shrinks by it towards the row's right edge, which stays. Both sides' widths are taken
    // before either changes.
    std::vector<int32_t> leftWidths;
    std::vector<int32_t> rightWidths;
    if (r.Left >= 0) leftWidths = ScaledWidths(f, 0, r.Left, ScaledCellsOf(r, 0, r.Left, mode), delta);
    if (r.Right >= 0) rightWidths = ScaledWidths(f, r.Right, n - 1, ScaledCellsOf(r, r.Right, n - 1, mode), -delta);
    // Edges are rebuilt from running sums. With edges 1000, 2000 and 4000 from 0, the border at
    // 2000 and a delta of 100, the left side becomes 1050 and 2100.
    if (r.Left >= 0) {
      int32_t edge = f.LeftEdge;
      for (int32_t i = 0; i <= r.Left; ++i) {
        edge += leftWidths[static_cast<size_t>(i)];
        f.Cells[static_cast<size_t>(i)].RightEdge = edge;
      }
    } else {
      f.LeftEdge += delta;
    }
    if (r.Right >= 0) {
      // Safe to read after the left side was rewritten, because the last cell belongs to the right
      // side here. Going backwards from 4000 with a width of 1900 meets the left side at 2100.
      int32_t edge = RowRightEdge(f);
      for (int32_t i = n - 1; i >= r.Right; --i) {
        f.Cells[static_cast<size_t>(i)].RightEdge = edge;
        edge -= rightWidths[static_cast<size_t>(i - r.Right)];
      }
    }
  }
}

// The sign of a height holds its rule: negative is exact, positive is at least, zero is automatic.
int32_t RowHeightAfterDrag(const TRowFormat& row, int32_t newHeight, bool downwards) {
  int32_t h = std::max(0, newHeight);
  const int32_t n = std::clamp(row.CellCount, 0, kMaxCells);
  bool allContinue = n > 0;
  for (int32_t i = 0; i < n && allContinue; ++i) allContinue = row.Cells[static_cast<size_t>(i)].IsContinuation();
  // Takes effect just when the row gets smaller: a height of 600 dragged to 50 becomes 180. An
  // automatic row has height 0 and cannot get smaller.
  if (allContinue && h < std::abs(row.Height)) h = std::max(h, kMinCellWidth);
  if (row.Height < 0) return -h;
  if (row.Height > 0) return h;
  return downwards ? h : 0;
}

void MoveTableRows(std::vector<TRowFormat>& rows, int32_t newLeft) {
  if (rows.empty()) return;
  int32_t reference = rows.front().LeftEdge;
  for (const TRowFormat& r : rows) reference = std::min(reference, r.LeftEdge);
  // One shift for the whole table keeps the rows' offsets: rows at 100 and 300 moved to 0 end up
  // at 0 and 200.
  const int32_t d = newLeft - reference;
  for (TRowFormat& r : rows) {
    r.LeftEdge += d;
    for (int32_t i = 0; i < std::clamp(r.CellCount, 0, kMaxCells); ++i) {
      TTableCell& c = r.Cells[static_cast<size_t>(i)];
      // A mixed edge is a marker and not a position, so shifting it would turn it into a false
      // length.
      if (c.RightEdge != kMixed) c.RightEdge += d;
    }
    r.RowAlignment = 0;
  }
}

void ScaleTableRows(std::vector<TRowFormat>& rows, double factorX, double factorY,
                    const std::vector<double>& heights, const std::vector<int32_t>& parts, int32_t maxHeight) {
  if (rows.empty()) return;
  // Found before any row changes, as it is the fixed point of the scaling for the whole table.
  int32_t reference = rows.front().LeftEdge;
  for (const TRowFormat& r : rows) reference = std::min(reference, r.LeftEdge);
  // Each edge is scaled by itself from the fixed point, so edges that were equal in different rows
  // stay equal. With the reference at 100 and a factor of 1.5, an edge at 1100 goes to 1600.
  auto scale = [&](int32_t edge) {
    return reference + static_cast<int32_t>(std::lround((edge - reference) * factorX));
  };
  for (size_t k = 0; k < rows.size(); ++k) {
    TRowFormat& r = rows[k];
    r.LeftEdge = scale(r.LeftEdge);
    for (int32_t i = 0; i < std::clamp(r.CellCount, 0, kMaxCells); ++i) {
      TTableCell& c = r.Cells[static_cast<size_t>(i)];
      if (c.RightEdge != kMixed) c.RightEdge = scale(c.RightEdge);
    }
    const int32_t p = k < parts.size() ? parts[k] : 0;
    // Rows without a part or a laid-out height keep their height; their edges have been scaled
    // already.
    if (p <= 0 || k >= heights.size()) continue;
    int32_t h = static_cast<int32_t>(std::lround(heights[k] * factorY / p));
    // The lower bound of 1 keeps the result from becoming 0, which means automatic. The inner
    // maximum keeps the bounds in order, as std::clamp requires.
    h = std::clamp(h, 1, std::max(1, maxHeight));
    // A laid-out height of 900 on two parts with a factor of 1.2 gives 540, stored as -540 for an
    // exact row. An automatic row becomes at least that high.
    r.Height = r.Height < 0 ? -h : h;
  }
}

}  // namespace qv
