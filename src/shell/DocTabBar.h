// The document tab bar: one tab per open document in the dispatcher's order, docked on a
// side of the document area or living inside the band as toolbar 28 (with a second bar on
// that toolbar's overflow pop-up for the documents that do not fit).
//
// The placing arithmetic (rows, band, column), the caption cut, the drop point of a dragged
// tab and the row count of a resize are pure functions; TDocBar applies them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "shell/CommandBar.h"

namespace qv {

class TBitmap;
class TDoc;
class TDocBar;
class TDocBarDropTarget;

// Metrics at 96 pixels per inch. The tab sizes, the margin and the scroll buttons are scaled
// to the screen once at start-up (DocTabBar.cpp registers them); the side width and the
// band's tab width are scaled where they are used.
inline constexpr int32_t kDocBarMinSideWidth = 60;
inline int32_t kDocTabHeight = 26;
inline int32_t kDocBarMargin = 2;
inline constexpr int32_t kDocBarBandTabWidth = 120;
inline int32_t kDocTabWidth = 80;
inline int32_t kDocTabNarrowWidth = 60;
inline int32_t kDocTabMaxWidth = 160;
inline int32_t kDocBarScrollSize = 32;
inline constexpr int32_t kDocCaptionSlack = 35;
inline constexpr int32_t kDocCaptionCut = 45;
inline constexpr int32_t kDocBarCommand = 6100;
inline constexpr int32_t kActivateDocumentCommand = 90100;
inline constexpr uintptr_t kDocBarDragTimer = 13;
inline constexpr uint32_t kDocBarDragDelay = 1000;

// "DocBarAlign": 0 inside the band, 1 top, 2 bottom, 3 left, 4 right.
enum TDocBarPlace : uint8_t { dbInBand = 0, dbTop = 1, dbBottom = 2, dbLeft = 3, dbRight = 4 };

struct TDocTabPlace {
  bool Shown = false;
  TRect Bounds{};
  bool Down = false;
};
struct TDocTabLayout {
  int32_t TabColumns = 1;
  int32_t EmptyRows = 0;
  int32_t FirstTab = 0;
  int32_t TabWidth = 0;
  int32_t BarHeight = 0;
  bool Scrolling = false;
  TRect PrevButton{}, NextButton{};
  bool PrevEnabled = false, NextEnabled = false;
  std::vector<TDocTabPlace> Tabs;
  bool MoreShown = false;
  TRect MoreButton{};
};

// A bar docked at the top or bottom with the given rows.
TDocTabLayout LayoutDocTabRows(int32_t count, int32_t rows, int32_t barWidth, int32_t firstTab,
                               int32_t active, bool keepActiveVisible);
// A bar docked left or right (one column).
TDocTabLayout LayoutDocTabColumn(int32_t count, int32_t barWidth, int32_t barHeight, bool dockedLeft,
                                 int32_t firstTab, int32_t active, bool keepActiveVisible);
// Inside the band: columns fixed by the bar; B and M the toolbar metrics.
struct TDocBandInput {
  int32_t Count = 0;          // tabs on this bar
  int32_t TabColumns = 1;
  int32_t BarWidth = 0;
  int32_t ButtonSize = 30, Spacing = 2;
  bool SecondBar = false, DockedAtSide = false;
  int32_t Active = -1;
  int32_t TotalDocuments = 0, ShownOnBoth = 0;
};
TDocTabLayout LayoutDocTabBand(const TDocBandInput& in);
// How many documents each bar inside the band shows.
struct TDocBandSplit {
  int32_t Columns = 1, First = 0, SecondColumns = 0, Second = 0;
};
TDocBandSplit SplitDocBand(int32_t documents, int32_t barWidth, int32_t rows, int32_t workWidth,
                           int32_t workHeight, int32_t buttonSize, int32_t spacing, bool side);

// The caption that fits a tab of the width ("..." after a cut).
std::string FitDocTabCaption(const std::string& full, int32_t width,
                             const std::function<int32_t(const std::string&)>& textWidth);
// The rows a drag of the inner edge asks for (distance from the outer edge).
int32_t DocBarRowsForDrag(int32_t distance);
// A tab's document moved in the list: its new index, -1 when the drop is refused (its own place).
int32_t DocTabMoveTarget(int32_t from, int32_t dropPosition);
// The drop position in a row of tab rectangles at x (the first tab whose middle lies right of x).
int32_t DocTabDropInRow(const std::vector<TRect>& row, int32_t x, int32_t firstIndex);

// The insertion mark of a dragged tab at the mark point (the left top of the tab it goes
// before, or the right top / left bottom after the last): the rectangles to invert. In rows a
// 2-pixel vertical line over the tab height with a 6 x 2 bar at each end (docked: just outside
// the line's ends; inside the band the line is 2 pixels shorter at each end and the bars fill
// those pixels); in a column a 2-pixel horizontal line over the tab width with a 2 x 6 tick
// just outside each end.
std::vector<TRect> DocTabInsertionMark(TPoint mark, int32_t tabWidth, int32_t tabHeight, bool column, bool inBand);
// The glyph of a file's small icon by its extension: the document format code (0 to 6), else 7.
inline constexpr int32_t kDocTabGenericIcon = 7;
int32_t DocTabIconIndex(const std::string& path);
// The strip of those glyphs (cells of kDocTabIconCellSize on kGlyphStripTransparent), loaded on
// first use through the class registered for "png"; nullptr when there is none.
inline constexpr int32_t kDocTabIconCellSize = 16;
TBitmap* DocTabIconStrip();
// The cursors of a tab drag (indexes of the application's cursor table).
inline constexpr int32_t kDocBarCursorDefault = 1;
inline constexpr int32_t kDocBarCursorSizeNS = 3;
inline constexpr int32_t kDocBarCursorNoDrop = 7;
inline constexpr int32_t kDocBarCursorDragText = 8;
inline constexpr int32_t kDocBarCursorRemove = 40;
// The information shown at the next idle pass after something was dropped on a tab.
extern const char* const kDocTabDropRefusedText;

// Where a dragged tab would go.
struct TDocTabDropPoint {
  bool Found = false;
  bool Far = false;          // none found and more than 10 pixels outside both bars
  TDocBar* Bar = nullptr;    // the bar holding the mark
  int32_t DocPosition = -1;  // the dispatcher position it goes before (count: after the last)
  TPoint Mark{};             // in the bar's client coordinates
};

class TDocBarButton : public TCommandBarButton {
 public:
  explicit TDocBarButton(TComponent* owner);
  TPoint PressPos{};
  bool Dragging = false;
  TDocBar* OwnerDocBar = nullptr;
  std::string FullCaption;
  std::string Caption;  // what the tab shows
  TDoc* Doc = nullptr;
  std::string FilePath;
  TBitmap* IconBitmap = nullptr;  // the clip bank's picture icon (owned), else nullptr
  int32_t IconIndex = kDocTabGenericIcon;
  ~TDocBarButton() override;
  void UpdateCaption(int32_t width, bool force);
  void LoadIcon();
  void RefreshIcon();

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
};

class TDocBar : public TCustomControl {
 public:
  explicit TDocBar(TComponent* owner);
  ~TDocBar() override;

  TDocBar* LinkedBar = nullptr;
  bool IsSecondBar = false;
  int32_t ActiveIndex = -1;
  bool ResizingRows = false;
  std::vector<TDocBarButton*> Tabs;
  int32_t FirstTab = 0;
  TCommandBarButton* PrevButton = nullptr;
  TCommandBarButton* NextButton = nullptr;
  TDocBarButton* MoreButton = nullptr;
  int32_t TabColumns = 1;
  int32_t EmptyRows = 0;
  TDoc* DragDoc = nullptr;
  TCommandBarButton* CloseBox = nullptr;
  TDocBarButton* HoveredTab = nullptr;
  uint8_t Place = dbBottom;
  int32_t BandRows = 1;  // rows inside the band

  // The documents in their order (the dispatcher's by default) and the measure of captions.
  std::function<std::vector<TDoc*>&()> DocumentList;
  std::function<std::string(TDoc&)> DocumentPath;
  std::function<bool(TDoc&)> DocumentModified;
  std::function<int32_t(const std::string&)> TextWidth;
  // Runs a command (the command manager's by default).
  std::function<void(int32_t id)> RunCommand;
  // Activates a document.
  std::function<void(TDoc&)> ActivateDocument;
  // The main window's one-shot timer 13 (start or stop) and its firing target.
  std::function<void(bool start)> DragTimer;
  // Asks the main window to rebuild the bar at its next refresh.
  std::function<void()> RequestRebuild;

  void AddTab(TDoc& doc, const std::string& path);
  void RemoveTab(int32_t index);
  int32_t IndexOfDoc(const TDoc* doc) const;
  TDocBarButton* FindButton(const TDoc* doc) const;
  void SetActive(TDoc* doc, bool keepVisible);
  // The clip bank's document (its tab shows the collecting picture) and the collecting state.
  std::function<bool(TDoc&)> IsClipBankDocument;
  std::function<bool()> ClipCollecting;
  // Small icons by extension (".rtf" ..., "" none): the glyph of the file-type strip, kept for
  // the bar's life. IconFor gives the strip (nullptr when it cannot be had) and the glyph.
  std::map<std::string, int32_t> IconCache;
  TBitmap* IconFor(const std::string& path, int32_t& index);
  // A tab drag in progress: the mark inverted over the bar and the cursor shown.
  std::vector<TRect> Mark;
  int32_t DragCursorIndex = kDocBarCursorDefault;
  TDocTabDropPoint FindDropPoint(TPoint point, bool lookLinked);
  void DragTabTo(TDocBarButton& tab, TPoint point);
  void EndTabDrag();
  // The drop target of the bar's window (registered while the window exists).
  TDocBarDropTarget* DropTarget() const { return dropTarget_; }
  void Rebuild();
  void Layout(bool keepActiveVisible);
  void CheckHover();
  void ScrollClick(TControl* sender);
  void CloseHoveredDocument();
  // A tab under the pointer (client coordinates) starts or moves the close box.
  void HoverTab(TDocBarButton& tab);
  // A dragged tab released at a point of this bar's client area: moved, closed or refused.
  // Gives the new index (-1 refused, -2 closed).
  int32_t DropTab(TDocBarButton& tab, TPoint point);
  // The drop target's steps (a drag of other data over the bar).
  uint32_t DragEnterEffect(uint32_t allowed, bool ctrl, bool shift) const;
  void DragOverAt(TPoint point);
  void DragLeave();
  // The timer-13 firing: activates the document under the drag.
  void DragTimerFired();
  // The inner edge strip of a top or bottom bar.
  bool InResizeStrip(int32_t y) const;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DblClick() override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void DestroyWindowHandle() override;

 public:
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 private:
  std::vector<TDoc*>& Docs();
  int32_t RowsOption() const;
  void ShowDragCursor(int32_t index);
  void ReleaseDropTarget();
  void PaintMark(gdi::HDC dc);
  TPoint lastMouse_{};
  bool laying_ = false;
  TDocBarDropTarget* dropTarget_ = nullptr;
  win::HWND dropWnd_{};  // the handle the target is registered on (it may be gone)
};

}  // namespace qv
