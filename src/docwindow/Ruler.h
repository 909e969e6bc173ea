// The rulers of the document window. The horizontal ruler shows the page's side margins, the
// columns of the caret's section, the indents and tab stops of the current paragraph, the
// default tab stops after the last one, the cell edges of the caret's table row and the tab
// selector; the vertical ruler shows the top and bottom margins (the header and footer
// distances while a header or footer is edited). Both carry a scale in the user's unit.
//
// A ruler copies what it shows from the document (TRulerModeInfo) on every refresh and paints
// only when the copy differs from the one shown. Painting goes into the shared off-screen
// surface and is copied to the window in one blit.
//
// Editing by mouse (RulerDrag.cpp): a press grabs a margin edge, an indent marker, a tab stop
// or a column gap, the drag shows the new value live with a tip and a dotted guide line
// across the document window, and the release hands the change to the document as one edit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "document/model/Document.h"
#include "framework/Controls.h"

namespace qv {

class TDoc;
class TServiceBitmap;

// Ruler part codes of HitTestPart.
enum TRulerPart : int32_t {
  rpNone = 0,
  rpTabSelector = 1,
  rpLeftMarginArea = 2,
  rpLeftMarginEdge = 3,
  rpBand = 4,
  rpRightMarginEdge = 5,
  rpRightMarginArea = 6,
  rpFirstLineMarker = 7,
  rpHangingMarker = 8,
  rpLeftBox = 9,
  rpRightMarker = 10,
  rpTabStop = 11,
  rpBandColumn = 12,
  rpTopMarginArea = 13,
  rpTopMarginEdge = 14,
  rpBottomMarginArea = 15,
  rpBottomMarginEdge = 16,
  rpColumnGap = 17,
  rpGapLeftEdge = 18,
  rpGapGrip = 19,
  rpGapRightEdge = 20,
  rpCellEdge = 21,
};

// Sound events of the rulers.
inline constexpr int32_t kRulerSoundTabSwitch = 11000;
inline constexpr int32_t kRulerSoundMargin = 11020;
inline constexpr int32_t kRulerSoundDragBox = 11040;
inline constexpr int32_t kRulerSoundPlaceTab = 11060;
inline constexpr int32_t kRulerSoundDragTab = 11080;

inline constexpr int32_t kMaxRulerCellEdges = 64;
// The tabs dialog on a tab stop (its index, or kMixed for none).
inline constexpr int32_t kCmdTabsAtStop = 209100;
inline constexpr const char* kTabLimitMessage =
    "The Number of Tab Positions in a Tab Table cannot exceed %d.";

// Indents of a paragraph as the ruler shows them (twips): the first line relative to the left
// indent, the left and the right indent; kMixed where selected paragraphs differ.
struct TRulerIndents {
  int32_t First = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  friend bool operator==(const TRulerIndents&, const TRulerIndents&) = default;
};

// What is edited: the main text, a header or a footer.
enum TRulerEditPart : uint8_t { repMain = 0, repHeader = 1, repFooter = 2 };

// The state a ruler shows, copied from the document.
struct TRulerModeInfo {
  bool Valid = false;
  TRulerIndents Indents;       // the caret's paragraph or the agreeing selection
  TRulerIndents FirstIndents;  // the selection's first paragraph
  int32_t TabTable = -1;       // interned tab table, -1 none
  int32_t DefaultTab = 720;
  // The caret page's setup with the shown margins (swapped on odd pages with mirror margins).
  TPageSetup Setup{};
  bool MarginsSwapped = false;
  bool MirrorMargins = false;
  int32_t PageIndex = 0;
  TRect PageRect{};  // the page in ruler pixels (horizontal: x; vertical: y)
  TRect TextArea{};  // the window's text area
  TPoint Scroll{};
  int32_t ZoomedDpiX = 96;
  int32_t ZoomedDpiY = 96;
  int32_t Unit = 0;
  uint8_t ViewMode = 0;
  bool Preview = false;
  bool HideWhiteSpace = false;
  uint8_t EditPart = repMain;
  int32_t HeaderBottom = 0;  // twips from the page top: the edited header's bottom
  int32_t FooterTop = 0;     // twips from the page top: the edited footer's top
  int32_t FooterHeight = 0;  // twips: the edited header's or footer's height
  TSectFormat Columns{};
  int32_t ColumnIndex = 0;  // -1 while a header or footer is edited
  int32_t CellOrigin = 0;   // twips: the indent origin's offset from the column's left edge
  int32_t CellWidth = 0;    // twips: the caret cell's text width (0 outside a table)
  bool NoParagraphMarks = false;
  std::array<std::array<int32_t, 2>, kMaxRulerCellEdges> CellEdges{};  // kMixed after the last
};

// Equal for what the ruler of the orientation shows.
bool RulerStateEqual(const TRulerModeInfo& a, const TRulerModeInfo& b, bool vertical);
// A new state from the document (for the window's text area, scroll and the ruler's offset
// from the window: the ruler's left or top in the window's client area).
void BuildRulerState(TDoc& doc, const TRect& textArea, int32_t rulerOffset, bool vertical,
                     TRulerModeInfo& out);

// The ruler metrics in pixels, scaled once from 96 dots per inch.
struct TRulerMetrics {
  bool Ready = false;
  std::array<int32_t, 5> TabWidth{};   // by kind
  std::array<int32_t, 5> TabHeight{};
  std::array<int32_t, 5> TabAnchor{};
  int32_t BandTop = 5;
  int32_t BandHeight = 13;
  int32_t BandWidth = 14;  // vertical
  int32_t GrabStrip = 3;
  int32_t MinorTick = 2;
  int32_t MiddleTick = 5;
  int32_t DefaultTick = 3;
  int32_t MarkerWidth = 9;
  int32_t MarkerHeight = 8;
  int32_t BoxHeight = 6;
  int32_t GapEdge = 2;
  int32_t Grip = 7;
  int32_t Selector = 24;
  int32_t SelectorFrame = 17;
  int32_t SelectorFrameAt = 3;
};
// Scales the metrics for the pixels per inch (once; later calls return the same record).
const TRulerMetrics& InitRulerMetrics(int32_t ppi);
const TRulerMetrics& RulerMetrics();
// Forgets the scaled metrics (tests at another resolution).
void ResetRulerMetrics();

// The scale of a unit at a zoomed resolution: the major step in hundredths of the unit, its
// pixel distance, the subdivisions and the minor pixel distance.
struct TRulerScale {
  int32_t MajorStep = 100;  // hundredths of the unit
  double MajorPixels = 0;
  int32_t Subdivisions = 8;
  double MinorPixels = 0;
};
TRulerScale ComputeRulerScale(int32_t unit, int32_t dpi);
// The unit's step of equal-width column spacing: the major step / (2 x subdivisions), twips.
int32_t RulerSpacingStep(int32_t unit);

// The program-wide kind of new tab stops (0 left ... 4 bar).
int32_t RulerTabKind();
void SetRulerTabKind(int32_t kind);

// The ruler's geometry, pixels.
struct TRulerGeometry {
  TRect Page{};          // the page's extent and the band's height
  TRect LeftMargin{};    // horizontal: the left margin area; vertical: the top margin area
  TRect RightMargin{};   // horizontal: the right margin area; vertical: the bottom margin area
  TRect Band{};
  TRect BandColumn{};    // the band's full height
  TRect TabZone{};       // the band's column widened to the right margin area's end
  int32_t Origin = 0;    // the zero point: the current column's left edge or the top margin
  int32_t ColumnLeft = 0;   // pixels of the current column
  int32_t ColumnRight = 0;
  int32_t ColumnWidth = 0;  // twips
};

// The hit-test result.
struct TRulerHit {
  int32_t Part = rpNone;
  int32_t Offset = 0;  // pointer less the element's reference point
  int32_t Column = -1;
  int32_t Tab = -1;
};

class TRuler : public TCustomControl {
  QV_PUBLISHED(TRuler)
  QV_MESSAGES(TRuler)

 public:
  explicit TRuler(TComponent* owner);
  ~TRuler() override;

  bool Vertical() const { return vertical_; }
  void SetVertical(bool value);
  // Builds the shown state from the document and repaints when it differs.
  void RefreshFromDocument(TDoc& doc);
  // Forgets the shown state (the next refresh repaints).
  void ClearState() { state_.Valid = false; }
  const TRulerModeInfo& State() const { return state_; }
  // A drag runs.
  bool Dragging() const { return drag_.Mode != 0; }
  // Counts the paints into the surface (tests).
  int32_t PaintCount() const { return paintCount_; }

  // Geometry of the shown state.
  TRulerGeometry Geometry() const;
  TRulerHit HitTestPart(TPoint point) const;
  // Pixel offsets of the current column from the text band's left and right edges, and its
  // width in twips.
  void GetColumnMargins(int32_t& left, int32_t& right, int32_t& widthTwips) const;
  // The tip of a part ("" none).
  std::string TipText(int32_t part, int32_t tab) const;
  // The cell-edge rectangles of the last paint.
  int32_t CellEdgeCount() const { return cellEdgeCount_; }
  TRect CellEdgeRect(int32_t i) const { return cellEdgeRects_[static_cast<size_t>(i)]; }
  bool PreviewTabShown() const { return previewShown_; }
  int32_t PreviewTabPosition() const { return previewPos_; }
  // The pixel distance of the dragged element from the ruler's first (left, top) or last end.
  int32_t MarginDistance(bool atEnd) const;
  // Cancels a running drag (WM_CANCELMODE's work).
  void CancelDrag();
  void EraseGuideLines();
  // The drag tip's text ("" when none shows).
  std::string DragTipText() const { return tipShown_ ? tipText_ : std::string(); }
  int32_t GuideLineCount() const { return guideCount_; }
  // Paints into the surface from the state (the working state while dragging) and copies the
  // surface to the window.
  void PaintRuler();

 protected:
  void Paint() override;
  int32_t GetCursorAt(int32_t x, int32_t y) override;

 private:
  friend class TRulerDragAccess;
  struct TDragState {
    uint8_t Mode = 0;  // 0 none, 1 margin, 2 indent, 3 tab stop, 4 column spacing, 5 column move
    int32_t GrabOffset = 0;
    int32_t Which = 0;  // margin 0-3, marker 0-3, gap edge 0 left 1 right
    int32_t StartValue = 0;
    int32_t Value = 0;
    int32_t PressDistance = 0;
    TRulerIndents Indents;
    int32_t TabIndex = -1;
    int32_t TabStart = 0;
    int32_t TabPos = 0;
    bool DraggedOff = false;
    int32_t Column = -1;
    int32_t Width = 0, Spacing = 0, NextWidth = 0;
    int32_t NewWidth = 0, NewSpacing = 0, NewNextWidth = 0;
    bool Applying = false;
  };

  void WMEraseBkgnd(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void WMLButtonUp(TMessageRecord& message);
  void WMLButtonDblClk(TMessageRecord& message);
  void WMRButtonDown(TMessageRecord& message);
  void WMMouseMove(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);
  void WMNCHitTest(TMessageRecord& message);
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);

  TDoc* Document() const;
  class TDocForm* Form() const;
  // A print job holds a frozen image of the main window, which the ruler shows meanwhile.
  bool FrozenScreenShown() const;
  // Pixels <-> twips along the ruler.
  int32_t ToPixels(int32_t twips) const;
  int32_t ToTwips(int32_t pixels) const;
  // The indent origin (pixels) and the column's width for indents and tabs (twips).
  int32_t IndentOrigin() const;
  int32_t IndentWidth() const;
  const TRulerIndents& ShownIndents() const;
  // The tab table shown (the working copy while a tab is dragged).
  std::vector<int32_t> TabPositions() const;
  void RemovePreviewTab();
  void UpdatePreviewTab(TPoint point);

  void PaintScale(TServiceBitmap& s, const TRulerGeometry& g);
  void PaintHorizontalParts(TServiceBitmap& s, const TRulerGeometry& g);
  void PaintMarkers(TServiceBitmap& s, const TRulerGeometry& g);
  void PaintTabs(TServiceBitmap& s, const TRulerGeometry& g);
  void PaintSelector(TServiceBitmap& s);

  // Drag steps (RulerDrag.cpp).
  void BeginDrag(const TRulerHit& hit, TPoint point);
  void DragTo(TPoint point, bool alt);
  void DragMargin(int32_t p);
  void DragIndent(int32_t p);
  void DragTab(TPoint point);
  void DragColumns(int32_t p);
  void ApplyDrag();
  void AddTabAt(int32_t x);
  void ToggleGuideLine(int32_t position, bool light);
  void ShowDragTip(int32_t position);
  void HideDragTip();
  void EndDocumentMouseMode();
  int32_t DragTipPosition() const;
  std::string DragValueText() const;

  bool vertical_ = false;
  bool painted_ = false;
  bool pointerInside_ = false;
  bool previewShown_ = false;
  int32_t previewPos_ = 0;
  int32_t paintCount_ = 0;
  TRulerModeInfo state_;
  TRulerModeInfo work_;  // the working state while dragging
  TDragState drag_;
  std::array<TRect, kMaxRulerCellEdges> cellEdgeRects_{};
  int32_t cellEdgeCount_ = 0;
  THintWindow* tip_ = nullptr;
  std::string tipText_;
  bool tipShown_ = false;
  int32_t tipPosition_ = INT32_MIN;
  std::array<int32_t, 3> guides_{};
  std::array<bool, 3> guideLight_{};
  int32_t guideCount_ = 0;
};

// Repaints the horizontal ruler of every document window and plays the tab switch's sound.
void RepaintAllRulers();

std::span<const TClassInfo* const> RulerClasses();

}  // namespace qv
