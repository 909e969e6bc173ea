#include "dialogs/BorderPainter.h"

#include <algorithm>
#include <cstdio>

#include "document/layout/LayoutScale.h"
#include "document/model/ColorManager.h"
#include "document/structure/Tables.h"
#include "foundation/FormatText.h"

namespace qv {

namespace {

constexpr int32_t kOppositeSide[4] = {bsRight, bsBottom, bsLeft, bsTop};

// A cell of a set with its rows and edges.
struct TBpCell {
  int32_t FirstRow = 0;
  int32_t LastRow = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  bool Continuation = false;
};

int32_t BpLastRowOfSpan(const std::vector<TRowFormat>& rows, int32_t row, int32_t cell) {
  const TTableCell& c = rows[row].Cells[cell];
  if (!c.IsGroupFirst()) return row;
  const int32_t left = rows[row].CellLeft(cell), right = c.RightEdge;
  int32_t last = row;
  for (int32_t r = row + 1; r < static_cast<int32_t>(rows.size()); ++r) {
    bool continues = false;
    for (int32_t k = 0; k < rows[r].CellCount && !continues; ++k)
      continues = rows[r].Cells[k].IsContinuation() && CoordsWithinTolerance(rows[r].CellLeft(k), left) &&
                  CoordsWithinTolerance(rows[r].Cells[k].RightEdge, right);
    if (!continues) break;
    last = r;
  }
  return last;
}

bool BpOverlap(int32_t l1, int32_t r1, int32_t l2, int32_t r2) {
  return std::min(r1, r2) - std::max(l1, l2) >= kBorderTolerance;
}

TTableBorder& BpBorder(std::vector<TRowFormat>& rows, const TCellRef& c, int32_t side) {
  return rows[c.Row].Cells[c.Cell].Borders[static_cast<size_t>(side)];
}

const TTableBorder& BpBorder(const std::vector<TRowFormat>& rows, const TCellRef& c, int32_t side) {
  return rows[c.Row].Cells[c.Cell].Borders[static_cast<size_t>(side)];
}

// A border's width in screen pixels at 96 pixels per inch.
int32_t TwipsToScreenPixelsForSample(int32_t twips) { return (twips + 7) / 15; }

int BpCompare(const TTableBorder& a, const TTableBorder& b) { return CompareBorderPrecedence(a, b, nullptr, nullptr); }

// The index of each cell of the scope within the table's set (every cell of every row in
// order, as BpAllCells lists them); -1 for a cell the rows do not hold.
std::vector<int32_t> BpIndexesIn(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& part) {
  std::vector<int32_t> first(rows.size() + 1, 0);
  for (size_t r = 0; r < rows.size(); ++r) first[r + 1] = first[r] + std::max(0, rows[r].CellCount);
  std::vector<int32_t> indexes;
  indexes.reserve(part.size());
  for (const TCellRef& c : part) {
    const bool held = c.Row >= 0 && c.Row < static_cast<int32_t>(rows.size()) && c.Cell >= 0 && c.Cell < rows[c.Row].CellCount;
    indexes.push_back(held ? first[static_cast<size_t>(c.Row)] + c.Cell : -1);
  }
  return indexes;
}

std::vector<TCellRef> BpAllCells(const std::vector<TRowFormat>& rows) {
  std::vector<TCellRef> cells;
  for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r)
    for (int32_t c = 0; c < rows[r].CellCount; ++c) cells.push_back(TCellRef{r, c});
  return cells;
}

}  // namespace

void TCellNeighbors::Add(int32_t side, int32_t cell) {
  if (side < 0 || side > 3) return;
  Sides = static_cast<uint8_t>(Sides | (1u << side));
  Lists[static_cast<size_t>(side)].push_back(cell);
}

std::vector<TCellNeighbors> BuildCellNeighbours(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set) {
  const int32_t count = static_cast<int32_t>(set.size());
  std::vector<TCellNeighbors> result(set.size());
  std::vector<TBpCell> cells(set.size());
  // Each row lists the set's cells whose span covers it.
  std::vector<std::vector<int32_t>> covering(rows.size());
  for (int32_t i = 0; i < count; ++i) {
    const TCellRef& ref = set[static_cast<size_t>(i)];
    TBpCell& cell = cells[static_cast<size_t>(i)];
    cell.Continuation = rows[ref.Row].Cells[ref.Cell].IsContinuation();
    cell.FirstRow = ref.Row;
    cell.LastRow = cell.Continuation ? ref.Row : BpLastRowOfSpan(rows, ref.Row, ref.Cell);
    cell.Left = rows[ref.Row].CellLeft(ref.Cell);
    cell.Right = rows[ref.Row].Cells[ref.Cell].RightEdge;
    if (cell.Continuation) continue;
    for (int32_t r = cell.FirstRow; r <= cell.LastRow; ++r) covering[static_cast<size_t>(r)].push_back(i);
  }
  std::vector<int32_t> seen(set.size(), -1);
  for (int32_t i = 0; i < count; ++i) {
    const TBpCell& c = cells[static_cast<size_t>(i)];
    if (c.Continuation) continue;
    const int32_t from = std::max(0, c.FirstRow - 1);
    const int32_t to = std::min(static_cast<int32_t>(rows.size()) - 1, c.LastRow + 1);
    for (int32_t r = from; r <= to; ++r)
      for (int32_t j : covering[static_cast<size_t>(r)]) {
        if (j == i || seen[static_cast<size_t>(j)] == i) continue;
        seen[static_cast<size_t>(j)] = i;
        const TBpCell& d = cells[static_cast<size_t>(j)];
        const bool rowsOverlap = d.FirstRow <= c.LastRow && c.FirstRow <= d.LastRow;
        if (rowsOverlap) {
          if (CoordsWithinTolerance(d.Right, c.Left))
            result[static_cast<size_t>(i)].Add(bsLeft, j);
          else if (CoordsWithinTolerance(c.Right, d.Left))
            result[static_cast<size_t>(i)].Add(bsRight, j);
        } else if (BpOverlap(c.Left, c.Right, d.Left, d.Right)) {
          if (d.LastRow == c.FirstRow - 1)
            result[static_cast<size_t>(i)].Add(bsTop, j);
          else if (d.FirstRow == c.LastRow + 1)
            result[static_cast<size_t>(i)].Add(bsBottom, j);
        }
      }
  }
  return result;
}

bool SameBorder(const TTableBorder& a, const TTableBorder& b) {
  const bool noneA = a.Style == kBorderNone, noneB = b.Style == kBorderNone;
  if (noneA || noneB) return noneA == noneB;
  return a.Style == b.Style && a.Width == b.Width && a.Color == b.Color;
}

TBorderSummary SummarizeBorders(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& scope) {
  TBorderSummary summary;
  for (TTableBorder& slot : summary.Slots) slot = BorderOf(0, kSlotUnseen, kAutoColor);
  std::vector<TCellRef> s;
  for (const TCellRef& c : scope)
    if (!rows[c.Row].Cells[c.Cell].IsContinuation()) s.push_back(c);
  const std::vector<TCellNeighbors> sn = BuildCellNeighbours(rows, s);
  for (const TCellNeighbors& n : sn) {
    if (n.Has(bsTop) || n.Has(bsBottom)) summary.SampleRows = 2;
    if (n.Has(bsLeft) || n.Has(bsRight)) summary.SampleColumns = 2;
  }
  const std::vector<TCellRef> t = BpAllCells(rows);
  const std::vector<TCellNeighbors> tn = BuildCellNeighbours(rows, t);
  const std::vector<int32_t> inT = BpIndexesIn(rows, s);
  auto note = [](TTableBorder& slot, const TTableBorder& border) {
    if (slot.Style == kSlotUnseen)
      slot = border;
    else if (!SameBorder(slot, border))
      slot = BorderOf(0, kMixed, kAutoColor);
  };
  for (size_t i = 0; i < s.size(); ++i) {
    for (int32_t side = 0; side < 4; ++side) {
      const bool inner = sn[i].Has(side);
      const int32_t slotIndex = inner ? (side == bsTop || side == bsBottom ? 4 : 5) : side;
      TTableBorder& slot = summary.Slots[static_cast<size_t>(slotIndex)];
      if (slot.Style == kMixed) continue;
      const TTableBorder& own = BpBorder(rows, s[i], side);
      const int32_t ti = inT[i];
      const std::vector<int32_t> none;
      const std::vector<int32_t>& facing = ti >= 0 ? tn[static_cast<size_t>(ti)].Lists[static_cast<size_t>(side)] : none;
      if (facing.empty()) {
        note(slot, own);
        continue;
      }
      for (int32_t n : facing) {
        const TTableBorder& other = BpBorder(rows, t[static_cast<size_t>(n)], kOppositeSide[side]);
        note(slot, BpCompare(own, other) >= 0 ? own : other);
        if (slot.Style == kMixed) break;
      }
    }
  }
  return summary;
}

TBorderClipboard::TBorderClipboard() {
  for (TTableBorder& record : Records) record = BorderOf(0, kSlotUnseen, 0);
}

TBorderClipboard& BorderClipboard() {
  static TBorderClipboard clipboard;
  return clipboard;
}

void ApplyBorders(std::vector<TRowFormat>& rows, const std::vector<TCellRef>& scope, bool wholeTable,
                  const TBorderChange& change) {
  const std::vector<TCellRef> t = BpAllCells(rows);
  const std::vector<TCellRef>& s = wholeTable ? t : scope;
  const std::vector<TCellNeighbors> tn = BuildCellNeighbours(rows, t);
  const std::vector<TCellNeighbors> sn = BuildCellNeighbours(rows, s);
  const std::vector<int32_t> inT = BpIndexesIn(rows, s);
  std::vector<bool> inS(t.size(), false);
  for (int32_t i : inT)
    if (i >= 0) inS[static_cast<size_t>(i)] = true;

  // Writes b on side `side` of the table cell n, which faces a changed cell.
  auto writeFacing = [&](int32_t n, int32_t side, const TTableBorder& b) {
    const TCellRef& cell = t[static_cast<size_t>(n)];
    TTableBorder& present = BpBorder(rows, cell, side);
    bool write = wholeTable;
    const std::vector<int32_t>& facing = tn[static_cast<size_t>(n)].Lists[static_cast<size_t>(side)];
    if (!write) {
      bool allInScope = std::all_of(facing.begin(), facing.end(), [&](int32_t f) { return inS[static_cast<size_t>(f)]; });
      if (allInScope && (side == bsTop || side == bsBottom) && !facing.empty()) {
        int32_t leftmost = 0, rightmost = 0;
        for (size_t k = 0; k < facing.size(); ++k) {
          const TCellRef& f = t[static_cast<size_t>(facing[k])];
          const int32_t l = rows[f.Row].CellLeft(f.Cell), r = rows[f.Row].Cells[f.Cell].RightEdge;
          leftmost = k == 0 ? l : std::min(leftmost, l);
          rightmost = k == 0 ? r : std::max(rightmost, r);
        }
        const TRowFormat& row = rows[cell.Row];
        if (cell.Cell == 0 && row.CellLeft(0) < leftmost - 3) allInScope = false;
        if (cell.Cell == row.CellCount - 1 && row.Cells[cell.Cell].RightEdge > rightmost + 3) allInScope = false;
      }
      write = allInScope;
    }
    if (!write && BpCompare(b, present) < 0) {
      write = std::none_of(facing.begin(), facing.end(), [&](int32_t f) {
        return BpCompare(b, BpBorder(rows, t[static_cast<size_t>(f)], kOppositeSide[side])) > 0;
      });
    }
    if (write) present = b;
  };
  auto writeSide = [&](size_t i, int32_t side, const TTableBorder& b) {
    BpBorder(rows, s[i], side) = b;
    const int32_t ti = inT[i];
    if (ti < 0) return;
    for (int32_t n : tn[static_cast<size_t>(ti)].Lists[static_cast<size_t>(side)]) writeFacing(n, kOppositeSide[side], b);
  };

  const TBorderClipboard& clip = BorderClipboard();
  for (size_t i = s.size(); i-- > 0;) {
    for (int32_t slot = kSlotCount - 1; slot >= 0; --slot) {
      const uint32_t bit = 1u << slot;
      if (((change.Removed | change.Set) & bit) == 0) continue;
      TTableBorder b{0, kBorderNone, kAutoColor};
      if ((change.Removed & bit) == 0) {
        if (change.FromClipboard) {
          const TTableBorder& record = clip.Records[static_cast<size_t>(slot)];
          if (record.Style < 0) continue;
          if (record.Style != kBorderNone) b = BorderOf(record.Width, record.Style, record.Color);
        } else {
          b = BorderOf(change.Width, 1, change.Color);
        }
      }
      if (slot < 4) {
        if (!sn[i].Has(slot)) writeSide(i, slot, b);
      } else {
        const int32_t a = slot == 4 ? bsTop : bsLeft, z = slot == 4 ? bsBottom : bsRight;
        if (sn[i].Has(a)) writeSide(i, a, b);
        if (sn[i].Has(z)) writeSide(i, z, b);
      }
    }
  }
}

TBorderChange BorderButtonChange(int32_t tag) {
  TBorderChange change;
  switch (tag) {
    case 0: change.Removed = 0x3F; break;
    case 1: change.Removed = 0x0F; change.Set = 0x30; break;
    case 2: change.Removed = 0x30; change.Set = 0x0F; break;
    default: change.Set = 0x3F; break;
  }
  return change;
}

std::string BorderPointsText(int32_t twips) {
  if (twips % 5 != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", twips * 0.05);
    return text;
  }
  std::string result;
  if (twips >= 20) result = std::to_string(twips / 20);
  const int32_t rest = twips % 20;
  const char* fraction = rest == 10 ? "1/2" : rest == 5 ? "1/4" : rest == 15 ? "3/4" : "";
  if (fraction[0]) result += (result.empty() ? "" : " ") + std::string(fraction);
  return result;
}

std::string BorderSlotHint(const TTableBorder& summary) {
  if (summary.Style == kMixed) return "Mix of different border types";
  if (summary.Style == kBorderNone || summary.Style < 0) return "No border";
  return FormatText("Width: %s pt\rColor: %s",
                    {BorderPointsText(summary.Width), TColorManager::ColorName(static_cast<TColorRef>(summary.Color))});
}

const std::array<TBorderWidthItem, 9> kBorderWidths = {{{5, "\xC2\xBC pt"},
                                                        {10, "\xC2\xBD pt"},
                                                        {15, "\xC2\xBE pt"},
                                                        {20, "1 pt"},
                                                        {30, "1 \xC2\xBD pt"},
                                                        {45, "2 \xC2\xBC pt"},
                                                        {60, "3 pt"},
                                                        {90, "4 \xC2\xBD pt"},
                                                        {120, "6 pt"}}};

int32_t BorderButtonImage(int32_t tag, int32_t rows, int32_t columns) {
  const int32_t layout = rows == 1 ? (columns == 1 ? 0 : 2) : (columns == 1 ? 1 : 3);
  static constexpr int32_t kImages[4][4] = {{1000000001, 1000000002, 1000000006, 1000000003},
                                            {0, 1000000004, 1000000007, 1000000005},
                                            {0, 1000000009, 1000000013, 1000000010},
                                            {1000000008, 1000000011, 1000000014, 1000000012}};
  if (tag < 0 || tag > 3) return 0;
  return kImages[tag][layout];
}

// ---- The sample picture ----

namespace {

uint32_t BpPixelOf(uint32_t colorRef) {
  return (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | (colorRef >> 16 & 0xFF);
}

bool BpInside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

TBorderSample RenderBorderSample(int32_t width, int32_t height, const TBorderSummary& summary, int32_t hovered,
                                 const TBorderSampleColors& colors) {
  TBorderSample sample;
  sample.Width = std::max(0, width);
  sample.Height = std::max(0, height);
  sample.Pixels.assign(static_cast<size_t>(sample.Width) * sample.Height, BpPixelOf(colors.Background));
  if (sample.Width < 60 || sample.Height < 60) return sample;
  auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pixel) {
    x0 = std::clamp(x0, 0, sample.Width), x1 = std::clamp(x1, 0, sample.Width);
    y0 = std::clamp(y0, 0, sample.Height), y1 = std::clamp(y1, 0, sample.Height);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) sample.Pixels[static_cast<size_t>(y) * sample.Width + x] = pixel;
  };
  const int32_t rows = std::clamp(summary.SampleRows, 1, 2), columns = std::clamp(summary.SampleColumns, 1, 2);
  const int32_t rowHeight = (sample.Height - 50) / rows;
  const int32_t left = 25, right = sample.Width - 25, top = 25, bottom = 25 + rowHeight * rows;
  const int32_t middleX = left + (right - left) / 2, middleY = top + rowHeight;

  // An edge from its slot: horizontal (from x0 to x1 at y) or vertical (from y0 to y1 at x).
  auto edge = [&](int32_t slot, bool horizontal, int32_t at, int32_t from, int32_t to) {
    const TTableBorder& b = summary.Slots[static_cast<size_t>(slot)];
    int32_t thickness = 1;
    uint32_t pixel = BpPixelOf(colors.Grid);
    if (b.Style == kMixed) {
      pixel = BpPixelOf(colors.Frame);
    } else if (b.Style >= 0 && b.Style != kBorderNone) {
      thickness = std::max(1, TwipsToScreenPixelsForSample(b.Width));
      pixel = BpPixelOf(b.Color == kAutoColor ? colors.Text : static_cast<uint32_t>(b.Color));
    }
    const int32_t start = at - thickness / 2;
    if (horizontal)
      fill(from, start, to, start + thickness, pixel);
    else
      fill(start, from, start + thickness, to, pixel);
  };
  // Inner edges first, so that the outer frame lies on top where they meet.
  if (rows == 2) edge(4, true, middleY, left, right);
  if (columns == 2) edge(5, false, middleX, top, bottom);
  edge(0, false, left, top, bottom);
  edge(2, false, right, top, bottom);
  edge(1, true, top, left, right);
  edge(3, true, bottom, left, right);

  sample.Zones[0] = TRect{left - 5, top, left + 4, bottom};
  sample.Zones[1] = TRect{left, top - 5, right, top + 4};
  sample.Zones[2] = TRect{right - 5, top, right + 4, bottom};
  sample.Zones[3] = TRect{left, bottom - 5, right, bottom + 4};
  sample.Zones[4] = rows == 2 ? TRect{left - 1, middleY - 4, right, middleY + 5} : TRect{};
  sample.Zones[5] = columns == 2 ? TRect{middleX - 5, top, middleX + 4, bottom} : TRect{};

  if (hovered >= 0 && hovered < kSlotCount) {
    const TRect& zone = sample.Zones[static_cast<size_t>(hovered)];
    const uint8_t hr = colors.Highlight & 0xFF, hg = colors.Highlight >> 8 & 0xFF, hb = colors.Highlight >> 16 & 0xFF;
    for (int32_t y = std::max(0, zone.Top); y < std::min(sample.Height, zone.Bottom); ++y)
      for (int32_t x = std::max(0, zone.Left); x < std::min(sample.Width, zone.Right); ++x) {
        uint32_t& p = sample.Pixels[static_cast<size_t>(y) * sample.Width + x];
        p = uint32_t{TintChannel(p >> 16 & 0xFF, hr)} << 16 | uint32_t{TintChannel(p >> 8 & 0xFF, hg)} << 8 |
            TintChannel(p & 0xFF, hb);
      }
  }
  const uint32_t frame = BpPixelOf(colors.Frame);
  fill(0, 0, sample.Width, 1, frame);
  fill(0, sample.Height - 1, sample.Width, sample.Height, frame);
  fill(0, 0, 1, sample.Height, frame);
  fill(sample.Width - 1, 0, sample.Width, sample.Height, frame);
  return sample;
}

int32_t SlotUnderCursor(const std::array<TRect, kSlotCount>& zones, int32_t current, int32_t x, int32_t y) {
  if (current >= 0 && current < kSlotCount) {
    const TRect& z = zones[static_cast<size_t>(current)];
    if (z.Right > z.Left && BpInside(TRect{z.Left - 1, z.Top - 1, z.Right + 1, z.Bottom + 1}, x, y)) return current;
  }
  for (int32_t slot = 0; slot < kSlotCount; ++slot)
    if (BpInside(zones[static_cast<size_t>(slot)], x, y)) return slot;
  return 255;
}

}  // namespace qv
