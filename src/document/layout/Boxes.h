// Layout boxes: the tree that laid-out text lives in. A page is the root; below it lie
// section areas, columns, area boxes (body, footnotes, endnotes), paragraph-flow boxes that
// list lines, and table boxes holding cell boxes, which again hold flow boxes. Headers and
// footers have boxes of their own on the page.
//
// Rectangles are twips relative to the parent's top-left corner; pixel rectangles are the
// same edges in zoomed pixels (UpdatePixelRect). Boxes come from per-kind process-wide pools
// (GetBox, PutBox) and only list their lines: a line belongs to its paragraph. A page keeps a
// stack of saved layout states, so that box layout can take back tentative placements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/layout/Lines.h"
#include "document/model/Document.h"

namespace qv {

class TPage;

enum TBoxKind : uint8_t { bkBox = 0, bkCell = 1, bkTable = 2, bkPage = 3 };
inline constexpr int32_t kBoxKindCount = 4;

// TBox::Flags.
enum TBoxFlag : uint16_t {
  bfSectionArea = 0x0001,
  bfColumn = 0x0002,
  bfArea = 0x0004,  // holds one area kind inside a column
  bfFlow = 0x0008,  // paragraph-flow box: holds lines
  bfTable = 0x0010,
  bfCell = 0x0020,
  bfCellFirstPart = 0x0040,  // no part of the cell lies in the preceding row part
  bfCellComplete = 0x0080,
  bfFirstRow = 0x0100,  // a cell of the first row in its table box
  bfRowEnd = 0x0200,
  bfMergeContinuation = 0x0400,  // continuation part of a vertically merged cell
  bfTableStart = 0x0800,         // the table box starts its table
  bfTableEnd = 0x1000,           // the table box ends its table
};

// TBox::AreaKind.
enum TAreaKind : uint8_t {
  akBody = 0,
  akFootnotes = 1,
  akEndnotes = 2,
  akHeaderFooter = 3,
  akNone = 255,
};
// A set of area kinds: bit k for kind k; 0 is the empty set.
using TAreaSet = uint32_t;
inline constexpr TAreaSet AreaBit(uint8_t kind) { return kind < 32 ? 1u << kind : 0u; }

inline constexpr int32_t kUnlimitedHeight = 0x7FFFFFFF;
inline constexpr int32_t kNoCellBound = 0x3FFFFFFF;

class TBox {
 public:
  explicit TBox(TBox* parent);
  virtual ~TBox();
  TBox(const TBox&) = delete;
  TBox& operator=(const TBox&) = delete;

  TDoc* Document = nullptr;
  uint8_t Kind = bkBox;
  TBox* Parent = nullptr;
  TPage* Page = nullptr;
  uint16_t Flags = 0;
  uint8_t AreaKind = akNone;
  TList Children;  // TBox, in reading order
  TList Lines;     // TLine, a slot is nil when its line went back to the pool
  TRect Rect{};    // twips, relative to the parent
  TRect PixelRect{};
  int32_t MaxHeight = kUnlimitedHeight;
  TRect Margins{};  // inner margins (left, top, right, bottom), twips
  TRect PixelMargins{};
  int32_t ContentBottom = 0;
  int32_t ColumnIndex = -1;
  int32_t ExtraBottom = 0;
  int32_t UsedHeight = 0;  // twips taken by the lines placed so far: the next line's top
  // Hit-test scratch.
  int32_t HitDx = 0;
  int32_t HitDy = 0;
  int32_t HitDepth = 0;

  int32_t Width() const { return Rect.Right - Rect.Left; }
  int32_t Height() const { return Rect.Bottom - Rect.Top; }
  int32_t ChildCount() const { return Children.Count(); }
  TBox* Child(int32_t i) const { return static_cast<TBox*>(Children.Get(i)); }
  TBox* LastChild() const { return Children.Count() ? Child(Children.Count() - 1) : nullptr; }
  void AddChild(TBox* box) { Children.Add(box); }
  int32_t LineCount() const { return Lines.Count(); }
  TLine* Line(int32_t i) const { return static_cast<TLine*>(Lines.Get(i)); }
  bool Is(uint16_t flag) const { return (Flags & flag) != 0; }
  // A cell box that is neither a row-end box nor a merge continuation part.
  bool IsPlainCell() const {
    return (Flags & (bfCell | bfRowEnd | bfMergeContinuation)) == bfCell;
  }

  // PutBox for every child, then empties the list.
  void ReleaseChildren();
  // No line in the box or below it.
  bool IsEmpty() const;
  bool IsAtTop() const;
  // The candidate is the box's parent or a parent of it.
  bool HasAncestor(const TBox* candidate) const;
  TBox* FindColumnBox();
  // The column box, else the nearest box that is an area box and neither table nor cell.
  TBox* FindColumnOrFlowBox();
  class TCellBox* EnclosingCell();
  class TTableBox* EnclosingTable();
  // The first or last line of the tree in reading order; see the set rule in Boxes.cpp.
  TLine* FirstLine(TAreaSet set) const;
  TLine* LastLine(TAreaSet set) const;
  // All lines in reading order; boxes whose area kind is neither 255 nor in the set are
  // skipped with their subtrees.
  std::vector<TLine*> CollectLines(TAreaSet set) const;
  int32_t CountLines(TAreaSet set) const;
  // Lines before the line in reading order over the page (the status bar shows it + 1).
  int32_t LineNumber(const TLine* line) const;
  bool CellFullySelected();
  TColorRef CellShadingColor();
  void UpdatePixelRect();
};

class TTableBox : public TBox {
 public:
  using TBox::TBox;
  int32_t FirstPar = 0;
  TRect Bounds{};  // union of the plain cell boxes, twips
  TRect PixelBounds{};
  TRect SelectHandle{};  // pixels, relative to the table box (flag bfTableStart)
  TRect ResizeHandle{};  // pixels, relative to the table box (flag bfTableEnd)
  int32_t HeaderRows = 0;
  int32_t HeaderHeight = 0;
  int32_t LastHeaderPar = 0;
};

class TCellBox : public TBox {
 public:
  using TBox::TBox;
  int32_t CellIndex = -1;  // -1 for a row-end box
  TDocRange CellRange{};
  TTableCell* Cell = nullptr;  // the cell record in the row format
  int32_t MergeEnd = 0;        // row counter up to which the merge runs
  TTableRow* Row = nullptr;
  TDocRange RowRange{};
  // Counter of the row part that made the box (a merged cell continued from an earlier page
  // keeps the merge's first row in Row).
  int32_t PartRow = -1;
};

// One saved layout state of a page.
struct TBoxState {
  TBox* Box;
  int32_t LineCount;
  int32_t Bottom;
  int32_t UsedHeight;
};
struct TLayoutState {
  std::vector<TBoxState> Boxes;
  int32_t NextFootnote = 0;
  int32_t NextEndnote = 0;
  TCompoundFragment* PendingFootnotes = nullptr;  // copies, from the fragment pool
  TCompoundFragment* PendingEndnotes = nullptr;
};

class TPage : public TBox {
 public:
  explicit TPage(TDoc* doc);
  ~TPage() override;

  int32_t PageIndex = 0;
  TSection* Section = nullptr;
  TField* HeaderField = nullptr;
  TField* FooterField = nullptr;
  TBox* HeaderBox = nullptr;
  TBox* FooterBox = nullptr;
  int32_t NextFootnote = 1;
  int32_t NextEndnote = 1;
  TCompoundFragment* PendingFootnotes;  // note texts whose references lie on the page
  TCompoundFragment* PendingEndnotes;
  std::vector<std::unique_ptr<TLayoutState>> SavedStates;
  // The pixel key (PagePixelKey) for which the pixel rectangles of the page's boxes were last
  // computed by the page arrangement; 0 when a layout change since then left them stale.
  uint64_t PixelKey = 0;

  TLayoutState* PushLayoutState();
  // Puts the top record back; the record stays on the stack.
  void RestoreLayoutState();
  void DropLayoutState(TLayoutState* state);
  void DropTopLayoutState();
  int32_t SavedStateCount() const { return static_cast<int32_t>(SavedStates.size()); }
  // Section of the paragraph of the page's first body, footnote or endnote line.
  TSection* FirstSection() const;
  // Returns the children of the header or footer box that is being edited on this page.
  void ClearHeaderFooterBox();
  // Lays the header/footer text into its box again (page fields are refreshed by the hook).
  void RelayoutHeaderFooter(TField* field);
};

// What the pixel rectangles of a page's boxes depend on besides their twips: the zoomed
// resolutions, the view mode and the table handle size (never 0).
uint64_t PagePixelKey(const TDoc& doc);

// Takes a box of the kind from its pool (or makes one) under the parent (a page: nullptr
// parent, the document given).
TBox* GetBox(TBox* parent, uint8_t kind, TDoc* doc = nullptr);
TPage* GetPage(TDoc& doc);
void PutBox(TBox* box);
int32_t BoxPoolCount(uint8_t kind);
int32_t BoxPoolCapacity(uint8_t kind);
// Frees the pooled boxes (shut-down and tests).
void FreeBoxPools();

// In the box's column, the child of that area kind, or a new area box appended to it.
TBox* GetAreaBox(TBox* box, uint8_t areaKind);
// Adds the pixel left and top of the box and each parent below the ancestor to the origin.
void BoxOffsetTo(const TBox* box, TPoint& origin, const TBox* ancestor);
TPoint BoxOrigin(const TBox* box);
TPoint BoxOriginOnPage(const TBox* box);

// The box's bottom grows by up to extra twips, its parents as far as needed.
bool TryGrowBox(TBox* parent, TBox* box, int32_t extra, bool force, int32_t& granted);

void AlignChildrenTop(TBox* box);
void AlignChildrenMiddle(TBox* box);
void AlignChildrenBottom(TBox* box);
// By the cell record's vertical alignment when the box has children.
void AlignCellContent(TCellBox* box);
// The cell's left and right boundary (twips); kNoCellBound twice without a cell index.
void CellGridPoint(const TCellBox* box, int32_t& left, int32_t& right);

// The box under the pixel point (relative to the page), see Boxes.cpp.
TBox* HitTestBox(TPage* page, int32_t x, int32_t y, const TAreaSet* set, bool anyBox);

// The framework's handle size of tables (odd, scaled to the screen at start-up).
int32_t TableHandleSize();
void SetTableHandleSize(int32_t size);

// A deterministic text dump of the tree: one line per box and per line.
std::string DumpBoxTree(const TBox& box);

}  // namespace qv
