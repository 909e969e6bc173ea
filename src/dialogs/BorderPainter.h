// The border painter of the Table Properties dialog, without its window: which cells face
// which (a border between two cells is stored on both), the six slots the picture offers
// (left, top, right and bottom outer edges, inner horizontal and inner vertical edges) and
// what each shows for a scope of cells, and how a slot's new border is written on both sides
// of every edge it covers while cells outside the scope keep theirs where they should.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/TablePropsModel.h"
#include "document/model/TableRow.h"
#include "platform/WinTypes.h"

namespace qv {

// The neighbours of one cell of a cell set: the sides (0 left, 1 top, 2 right, 3 bottom)
// that have any, and per side the indexes, within the set, of the neighbouring cells.
class TCellNeighbors {
 public:
  uint8_t Sides = 0;  // bit 1 << side
  std::array<std::vector<int32_t>, 4> Lists;
  void Add(int32_t side, int32_t cell);
  bool Has(int32_t side) const { return (Sides & (1u << side)) != 0; }
};

// One entry per cell of the set, in the set's order. Cells that continue a vertical merge get
// none; a merged cell spans the rows of its continuations.
std::vector<TCellNeighbors> BuildCellNeighbours(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set);

// A slot's summary border: style -1 while nothing was seen, kMixed when the edges differ.
inline constexpr int32_t kSlotUnseen = -1;
inline constexpr int32_t kSlotCount = 6;
using TSlotBorders = std::array<TTableBorder, kSlotCount>;

// A border of the width (twips), style and colour.
inline TTableBorder BorderOf(int32_t width, int32_t style, int32_t color) {
  TTableBorder border;
  border.Width = width;
  border.Style = style;
  border.Color = color;
  return border;
}

// Equal borders: both none, or the same style, width and colour.
bool SameBorder(const TTableBorder& a, const TTableBorder& b);

// The summaries of the scope (its cells without merge continuations), and the sample's rows
// and columns (1 or 2).
struct TBorderSummary {
  TSlotBorders Slots{};
  int32_t SampleRows = 1;
  int32_t SampleColumns = 1;
};
TBorderSummary SummarizeBorders(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& scope);

// The border clipboard of the run: six records (a single copy goes to record 0), every style
// -1 until the first copy.
struct TBorderClipboard {
  TSlotBorders Records;
  bool Single = false;
  TBorderClipboard();
};
TBorderClipboard& BorderClipboard();

// The change of the buttons, clicks and pastes on the rows. removed and set are slot masks
// (bit 1 << slot); the new border is a single line of the width and colour given, or, when
// pasting, the clipboard's record of the slot.
struct TBorderChange {
  uint32_t Removed = 0;
  uint32_t Set = 0;
  bool FromClipboard = false;
  int32_t Width = 10;
  int32_t Color = kAutoColor;
};
void ApplyBorders(std::vector<TRowFormat>& rows, const std::vector<TCellRef>& scope, bool wholeTable,
                  const TBorderChange& change);

// The removed and set slots of the four buttons (0 remove all, 1 inside, 2 outside, 3 all).
TBorderChange BorderButtonChange(int32_t tag);

// The hint of a slot: "Mix of different border types", "No border" or the width in points
// and the colour's name.
std::string BorderSlotHint(const TTableBorder& summary);
// A width in points as the hint writes it: "1 1/2", "3/4", "0.35".
std::string BorderPointsText(int32_t twips);

// The nine widths of the width list: twips and text.
struct TBorderWidthItem {
  int32_t Twips;
  const char* Text;
};
extern const std::array<TBorderWidthItem, 9> kBorderWidths;

// The toolbar image of a button (tag 0 to 3) for the sample's layout (rows, columns), 0 when
// the button is hidden.
int32_t BorderButtonImage(int32_t tag, int32_t rows, int32_t columns);

// ---- The sample picture ----

// The colours of the sample (Windows colour values 0x00BBGGRR).
struct TBorderSampleColors {
  uint32_t Background = 0xFFFFFF;  // the colour scheme's background
  uint32_t Highlight = 0xD77800;   // the hovered zone's tint
  uint32_t Frame = 0x808080;       // the picture's frame (grey text)
  uint32_t Grid = 0xC0C0C0;        // an edge without a border
  uint32_t Text = 0x000000;        // automatic border colour
};

// The sample table of the summaries: width x height pixels (0x00RRGGBB, rows top-down), a
// table of SampleRows x SampleColumns cells inside margins of 25 pixels, each edge drawn from
// its slot, the hot zones (bands 9 pixels wide; the missing inner slots empty), the hovered
// slot's zone tinted with the highlight colour, and a frame.
struct TBorderSample {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  std::array<TRect, kSlotCount> Zones{};
};
TBorderSample RenderBorderSample(int32_t width, int32_t height, const TBorderSummary& summary, int32_t hovered,
                                 const TBorderSampleColors& colors);
// The slot at a point: the current one while the point stays within its zone grown by a
// pixel, else the first zone holding it, else 255.
int32_t SlotUnderCursor(const std::array<TRect, kSlotCount>& zones, int32_t current, int32_t x, int32_t y);
// A tinted channel: max(0, h - 2 (255 - p) / 3).
inline uint8_t TintChannel(uint8_t p, uint8_t h) {
  const int32_t v = int32_t{h} - 2 * (255 - int32_t{p}) / 3;
  return static_cast<uint8_t>(v < 0 ? 0 : v);
}

}  // namespace qv
