// The Headings page: an owner-painted outline of the active document's heading paragraphs
// that follows the caret, goes to a heading on a click, expands and collapses subtrees,
// selects several headings and runs the heading commands of its command bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "platform/WinTypes.h"

namespace qv {

class TCompoundFragment;
class TDoc;
class THintWindow;
class TPar;
class TScrollBar95;
struct TItemHint;

inline constexpr const char16_t* kNoHeadingText = u"<No heading in document>";
inline constexpr const char16_t* kTextlessHeading = u"_textless heading_";
// Geometry of the map (pixels).
inline constexpr int32_t kDocMapTopMargin = 5, kDocMapLeftMargin = 7, kDocMapIndent = 22;
// The point sizes of the five font size settings (Largest .. Smallest).
inline constexpr int32_t kDocMapFontSizes[5] = {16, 14, 11, 9, 8};
// The timer that scrolls the rows while a move drag points beyond them, and its interval.
inline constexpr uintptr_t kDocMapAutoScrollTimer = 7;
inline constexpr uint32_t kDocMapAutoScrollInterval = 200;
// The pointer shapes over a heading's text and of the drags (the program's cursors).
inline constexpr int32_t kDocMapMoveCursor = 8, kDocMapLevelCursor = 41, kDocMapFingerCursor = 20;

struct TDocMapItem {
  std::u16string Text;
  int32_t ParIndex = 0;
  TPar* Par = nullptr;
  std::string Codes;  // the paragraph's position codes, to notice edits
  uint8_t Level = 0;
  uint8_t Collapsed = 0;
  uint8_t Selected = 0;
  TRect Bounds{};  // the text row, unscrolled map coordinates
  uint8_t DragLevel = 0;
  int32_t BlockStart = 0, BlockCount = 0;
};

// The headings of one document with its collapsed and selected states and scroll places.
class TDocMapItems {
 public:
  std::vector<std::unique_ptr<TDocMapItem>> Items;
  int32_t CurrentIndex = -1;
  int32_t HScroll = 0;
  int32_t TopIndex = 0;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TDocMapItem& operator[](int32_t i) const { return *Items[static_cast<size_t>(i)]; }
};

// The list the map keeps for a document (made on first use) and its end (the document closes).
TDocMapItems& DocMapItemsOf(TDoc& doc);
void ForgetDocMapItems(TDoc& doc);

// The heading text of a paragraph: cut to 128 characters and trimmed when longer than 127,
// "_textless heading_" without text.
std::u16string DocMapHeadingText(std::u16string text);
// Collects the main story's paragraphs whose outline level is not body text; the list takes
// them only when something differs (count, a paragraph index or level, any codes), carrying
// the collapsed and selected flags of the items with the same paragraph and codes. True when
// the list changed. Clears the document's stale mark.
bool CollectDocMapHeadings(TDoc& doc, TDocMapItems& list);
// The item of paragraph par for the deepest shown level: the last item after the first whose
// paragraph is at or before par and whose level is within deepest; the first item when none
// (-1 when the first is deeper than deepest, or there are no items).
int32_t DocMapItemOfParagraph(const TDocMapItems& list, int32_t par, int32_t deepest);

// The rows the map shows and where: the result of a rebuild for the current item.
struct TDocMapRows {
  std::vector<int32_t> Rows;  // item indexes, top to bottom
  int32_t Current = -1;
};
// The rebuild's logic: the current item moves to its outermost collapsed ancestor; rows skip
// items deeper than deepest and the descendants of collapsed items; the top row is clamped
// and moved so that the current item's row shows among visibleRows; the selection rule
// (several stay, a single one is dropped when following the caret, none: the current one).
void RebuildDocMapRows(TDocMapItems& list, int32_t current, int32_t deepest, bool followCaret, int32_t visibleRows,
                       TDocMapRows& out);
// The outline of the rows as copied: "\r\n", a TAB per level and the text per row, the first
// "\r\n" dropped; "<No heading in document>" without rows.
std::u16string DocMapOutlineText(const TDocMapItems& list, const std::vector<int32_t>& rows);
// The selected items, with the hidden subtrees of selected collapsed items.
std::vector<int32_t> DocMapDraggedItems(const TDocMapItems& list);
// Every dragged item moved by delta stays within 0 .. deepest.
bool DocMapCanShiftLevels(const TDocMapItems& list, int32_t delta, int32_t deepest);
// The paragraph blocks a move drag moves, for the dragged items: each item's paragraph and the
// following main-story paragraphs up to the next heading-styled one or one whose outline level
// is below deepest. isBlockEnd(par) answers that test; lastPar is the main story's last.
struct TDocMapBlock {
  int32_t Start = 0, Count = 0;
};
std::vector<TDocMapBlock> DocMapBlocks(const TDocMapItems& list, const std::vector<int32_t>& dragged, int32_t lastPar,
                                       const std::function<bool(int32_t par)>& isBlockEnd);
// The moves of blocks (in order) to the target paragraph: a block that holds the target is
// skipped (the target moves to its end); the remaining starts and the target follow each move.
// Each move is (start, count, target); the result is empty when nothing moves.
struct TDocMapMove {
  int32_t Start = 0, Count = 0, Target = 0;
};
std::vector<TDocMapMove> PlanDocMapMoves(std::vector<TDocMapBlock> blocks, int32_t target);

// What a move of the pointer with the button held starts: 0 nothing yet, 1 a sideways level
// drag (horizontal movement over 4 pixels with the vertical below 5, or fewer than 2 rows,
// and shown levels beyond 0), 2 a move drag (vertical movement of 5 pixels with 2 rows or more).
int32_t DocMapDragKind(int32_t dx, int32_t dy, int32_t rows, int32_t deepest);
// The level change of a sideways drag dx pixels long: whole indents, half an indent rounding up.
int32_t DocMapLevelDelta(int32_t dx);

// The heading fragment of the dragged items: one range per item over its paragraph; with body
// also the paragraphs after it up to the next heading the map shows (a heading style whose
// level - 1, or an outline level, is within deepest). Normalised.
void DocMapHeadingFragment(TDoc& doc, const TDocMapItems& list, bool withBody, int32_t deepest, TCompoundFragment& out);

// Sets each paragraph's outline level (SetOutlineLevel) in one undoable operation of the
// caption (21 a level drag, 5 the promote, demote and body-text commands), caret and selection
// kept; an operation that changed nothing is dropped. True when one was recorded.
bool ApplyDocMapLevels(TDoc& doc, const std::vector<std::pair<int32_t, int32_t>>& parLevels, uint8_t caption);
// The planned moves in one undoable operation (caption 21); afterwards the main story never
// ends with a section break (an empty paragraph follows it). The caret goes to the start of
// the first moved paragraph without a selection. True when one was recorded.
bool MoveDocMapBlocks(TDoc& doc, const std::vector<TDocMapMove>& moves);

class TDocMap : public TCustomControl {
 public:
  explicit TDocMap(TComponent* owner);
  ~TDocMap() override;

  // The document shown and its list (null: none).
  TDoc* Doc() const { return doc_; }
  TDocMapItems* Items() const { return items_; }
  const std::vector<int32_t>& Rows() const { return rows_; }
  int32_t RowHeight() const { return rowHeight_; }
  // The refresh from the board: collects, takes the document's list and rebuilds for the
  // caret's heading when something changed.
  void RefreshHeadingsPage(TDoc* doc);
  void Rebuild(int32_t current);
  // A click at the map's client point (double: a double click).
  void ClickAt(int32_t x, int32_t y, bool doubleClick, TShiftState shift);
  // The text's left edge of an item at its level (scroll included).
  int32_t TextLeft(const TDocMapItem& item) const;
  // The page commands (6550, 6551, 6520-6528, 6560-6564, 6582, 6583, 6585).
  void DocMapCommand(int32_t id);
  void CopyOutline();
  // What the board asks for its command states.
  bool DocMapShown() const { return Visible() && items_ != nullptr; }
  int32_t DocMapItemCount() const { return items_ ? items_->Count() : 0; }
  bool CanShiftLevels(int32_t delta) const;
  int32_t DragKind() const { return dragKind_; }
  TScrollBar95* VertBar() const { return vbar_; }
  TScrollBar95* HorzBar() const { return hbar_; }
  int32_t ContentWidth() const { return contentWidth_; }
  int32_t DropRow() const { return dropRow_; }
  // During a sideways drag: the pointer kept to its band, and the "Level %d" hint while every
  // dragged heading has one level (null before the first).
  bool CursorConfined() const { return confined_; }
  THintWindow* LevelHint() const { return levelHint_; }
  // During a move drag: the rows scroll toward a pointer beyond them (timer 7).
  bool AutoScrolling() const { return autoScrolling_; }
  // The hint of an item's text (or of the empty map's text) at the client point when the map
  // cuts that text off; false otherwise.
  bool ClippedTextHint(TPoint point, TItemHint& out, int32_t& identity);
  // Forgets the list (the board hides).
  void ForgetItems();
  // A new size lays the rows and bars out again: at once while a document is active, else at
  // the next refresh.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  bool RebuildPending() const { return rebuildPending_; }

 protected:
  void WndProc(TMessageRecord& message) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DblClick() override;

 private:
  int32_t DeepestLevel() const;
  void ApplyFont();
  // The bars shown as the rows and their widths need, with their ranges and places.
  void LayoutScrollBars();
  // The height the rows have between the margins and above the horizontal bar.
  int32_t RowsAreaHeight();
  // The first steps of the two drags: the level drag confines the pointer to its band, the
  // move drag takes its cursor.
  void StartLevelDrag();
  void ShowLevelHint(int32_t level);
  void AutoScrollTick();
  void StopAutoScroll();
  // The pointer freed and its shape given back, the auto-scroll stopped, the level hint hidden.
  void ReleaseDragExtras();
  // Cancel mode (a right press, WM_CANCELMODE): the extras released and the drag ended
  // (repainted when it had a target); the next button up is no click.
  void CancelDragMode();
  TScrollBar95* vbar_ = nullptr;
  TScrollBar95* hbar_ = nullptr;
  TDoc* doc_ = nullptr;
  TDocMapItems* items_ = nullptr;
  std::vector<int32_t> rows_;
  int32_t rowHeight_ = 11;
  int32_t contentWidth_ = 0;
  bool followCaret_ = false;
  TPoint lastPress_{};
  // The drag: pressed on a row, its kind (0 none yet, 1 sideways, 2 move), the level change,
  // the row the move drops on (-1 none) and the dragged items.
  bool pressed_ = false;
  bool previewing_ = false;
  int32_t dragKind_ = 0;
  int32_t levelDelta_ = 0;
  int32_t dropRow_ = -1;
  bool ignoreUp_ = false;
  std::vector<int32_t> dragged_;
  bool sameLevel_ = false;
  bool confined_ = false;
  bool autoScrolling_ = false;
  int32_t autoScrollStep_ = 0;  // -1 up, 1 down
  THintWindow* levelHint_ = nullptr;
  int32_t cursorBeforeDrag_ = 0;
  bool rebuildPending_ = false;
};

}  // namespace qv
