// What lies under a point of a document window: the record that every mouse and keyboard
// gesture of the window starts from.
//
// The record is filled in one pass and in a fixed order: page, boxes, table zones, the caret
// position with the character under the point, a web address, an object with its resize
// handles, and the fields. A field that a step does not reach keeps its cleared value, so a
// point outside every page gives the cleared record with Pos.Par = kNoHitParagraph.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

class TBox;
class TCellBox;
class TTableBox;
class TDocObject;
class TField;
class TTableRow;

inline constexpr int32_t kNoHitParagraph = static_cast<int32_t>(0x80000000);
// The offset of the previous character when that character is a space.
inline constexpr int32_t kSpaceBeforePoint = static_cast<int32_t>(0x80000000);

// Resize handles of an object: 0 none, then top left, top, top right, left, right,
// bottom left, bottom, bottom right.
enum TObjectHandle : uint8_t {
  ohNone = 0,
  ohTopLeft = 1,
  ohTop = 2,
  ohTopRight = 3,
  ohLeft = 4,
  ohRight = 5,
  ohBottomLeft = 6,
  ohBottom = 7,
  ohBottomRight = 8,
};

// The cell border under a point.
enum TCellBorderHit : uint8_t { cbNone = 0, cbLeft = 4, cbRight = 5, cbBottom = 7 };

// A table insertion mark: kind 1 inserts a row, 2 a column.
enum TInsertionMarkKind : uint8_t { imNone = 0, imRow = 1, imColumn = 2 };

struct TInsertionMark {
  uint8_t Kind = imNone;
  TRect Extent{};  // window pixels: the limits a drag of the mark stays within
  TTableRow* Row = nullptr;
  int32_t MaxCellWidth = 0;  // pixels
  int32_t ColumnIndex = 0;   // index of the column boundary in the table's grid
};

struct THitTest {
  TBox* Box = nullptr;      // innermost layout box under the point
  TBox* TextBox = nullptr;  // box whose lines hold the point's text
  TDocPos Pos{kNoHitParagraph, 0, 0, 0};
  bool InSelectionBar = false;
  int32_t LineX = 0;  // the point's x less the line box's x
  TDocPos PrevChar{};
  bool InsideSelection = false;
  bool OnAddress = false;
  TDocPos AddressStart{};
  int32_t AddressLength = 0;
  bool OnObject = false;
  bool WithinLine = false;
  TDocObject* Object = nullptr;
  TDocPos Char{};
  TRect ObjectRect{};  // window pixels
  uint8_t ObjectHandle = ohNone;
  bool OnListLabel = false;
  bool AbovePage = false;
  TTableBox* Table = nullptr;
  bool OnMoveHandle = false;
  bool OnResizeHandle = false;
  bool InCellZone = false;
  bool InColumnZone = false;
  bool InRowZone = false;
  uint8_t CellBorder = cbNone;
  TPoint HandleOffset{};
  TCellBox* Cell = nullptr;
  TCellBox* BorderCell = nullptr;
  TInsertionMark InsertionMark{};
  TField* NoteRefField = nullptr;   // class 3
  TField* NoteField = nullptr;      // class 4
  TField* NoteTextField = nullptr;  // class 2
  TField* Field = nullptr;          // innermost class 0 field but INDEX, TOC and HYPERLINK
  TField* HyperlinkField = nullptr;
  // Outside the gesture record: the page the point lies on (-1 none).
  int32_t PageIndex = -1;

  bool HasPosition() const { return Pos.Par != kNoHitParagraph; }
};

// Story numbers as a set for the hit test: bit s for story s; 0 lets the document's editing
// state decide.
using TStorySet = uint32_t;
inline constexpr TStorySet StoryBit(int32_t story) {
  return story >= 0 && story < 32 ? 1u << story : 0u;
}

// Pixel distances of the hit test, at 96 dots per inch.
inline constexpr int32_t kAbovePageBand = 5;
inline constexpr int32_t kAbovePageBandAtTop = 10;
inline constexpr int32_t kCellZoneInset = 2;
inline constexpr int32_t kCellZoneWidth = 4;
inline constexpr int32_t kColumnZoneHeight = 4;
inline constexpr int32_t kRowZoneDistance = 5;
inline constexpr int32_t kBorderStrip = 4;
inline constexpr int32_t kTableHotDistanceX = 30;
inline constexpr int32_t kTableHotDistanceY = 15;
inline constexpr int32_t kRowMarkReach = 3;
inline constexpr int32_t kRowMarkLength = 20;
inline constexpr int32_t kColumnMarkReach = 4;
inline constexpr int32_t kColumnMarkWidth = 20;
inline constexpr int32_t kSelectionBarDistance = 10;

// The object handle half-size (6 pixels at 96 dpi), scaled at start-up.
int32_t ObjectHandleHalfSize();
void SetObjectHandleHalfSize(int32_t size);

}  // namespace qv
