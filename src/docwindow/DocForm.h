// The document window: the editing window of one document. It holds the two rulers, the two
// scroll bars, the navigation panel with its three buttons and, in what is left of its client
// area (the view rectangle), the laid-out pages that the layout engine paints.
//
// The window is an MDI child of the main window when the main window is an MDI frame, else
// (previews, tests without a frame) a hidden pop-up owned by the application's window. The
// document owns its window: the window never outlives it, and every handler does nothing
// while IsReady is false (shut-down, destruction, a global lock, a detached document).
//
// Coordinates: window points are client pixels of the form; document points are pixels of
// the document's laid-out space, which the view shows from the scroll position on:
//   document = window + scroll - view origin.
//
// State flags: one 32-bit set. The mouse-mode bits keep the values that layout reads through
// IDocWindow::StateFlags (TDocWindowState): 1 the preview surface, 4 caret kept at break
// marks, 0x80 selecting with the mouse, 0x100000 panning; the drag and cancelable masks
// 0x141A84 and 0x41A04 cover the mouse modes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "docwindow/HitTest.h"
#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "framework/DialogForms.h"

namespace qv {

class TBitmap;
class TRuler;
class TScrollBar95;
class TPanel;
class TSpeedButton;
class TPopupMenu;
class TMenuItem;
class TDocForm;
class TLine;
class TBox;

// The window's state flags.
enum TDocFormState : uint32_t {
  dfsPreviewSurface = 0x1,       // renders only: rulers and scroll bars are not subtracted
  dfsAutoScrollTimer = 0x2,      // timer 3 runs
  dfsCaretAtBreakMarks = 0x4,    // caret kept at break marks
  dfsCaretMayShow = 0x8,         // last CanShowCaret
  dfsCaretShown = 0x10,          // the system caret is visible
  dfsKeyboardExtension = 0x20,   // the current key extends the selection
  dfsWindowScrolling = 0x40,     // the document moves the bars: their changes are ignored
  dfsMouseSelecting = 0x80,      // selecting with the mouse
  dfsCapsLockPressed = 0x100,
  dfsBlockSelection = 0x200,
  dfsNumLockPressed = 0x400,
  dfsSelectionDrag = 0x800,
  dfsCopyDrag = 0x1000,
  dfsKeyboardContextMenu = 0x2000,  // a right-button press simulated from the keyboard
  dfsDropCaretShown = 0x4000,
  dfsScrollTipShown = 0x8000,
  dfsEscHandled = 0x10000,
  dfsResizing = 0x40000,  // a table, cell border or picture is resized by mouse
  dfsPanning = 0x100000,
};
static_assert(uint32_t{dfsPreviewSurface} == uint32_t{dwsFullScreen} &&
              uint32_t{dfsCaretAtBreakMarks} == uint32_t{dwsCaretAtBreakMarks} &&
              uint32_t{dfsMouseSelecting} == uint32_t{dwsMouseSelecting} &&
              uint32_t{dfsPanning} == uint32_t{dwsPanning});

// The minimum size of a document window, pixels.
inline constexpr int32_t kMinDocWindowWidth = 100;
inline constexpr int32_t kMinDocWindowHeight = 100;
// The auto-scroll timer of the form's window.
inline constexpr uintptr_t kAutoScrollTimer = 3;
// Ruler sizes until the rulers measure themselves.
inline constexpr int32_t kRulerThickness = 24;

// Navigation commands of the three buttons.
inline constexpr int32_t kCmdBrowsePrevious = 4225;
inline constexpr int32_t kCmdBrowseNext = 4226;
inline constexpr int32_t kCmdSelectBrowseObject = 4227;
// Sound event of closing a document; optional message that asks to save.
inline constexpr int32_t kCloseDocumentSound = 2040;
inline constexpr uint8_t kSaveChangesMessage = 6;

// What the window asks of the main window and the document dispatcher; the shell installs it
// (SetDocFormHost), tests install stand-ins. Without a host the window runs with the defaults
// below: no pop-up menus, no full screen, the document area from the MDI frame's client, and
// closing frees nothing.
// The word that the spelling pop-up was opened on (its range, language, flags and
// suggestions); the spelling commands of the pop-up work on it.
TSpellingContext& CurrentSpelling();

class IDocFormHost {
 public:
  virtual ~IDocFormHost() = default;
  // The main window's pop-up menu of a menu resource ("RULER" ...), made once per resource;
  // nullptr when there is none.
  virtual TPopupMenu* ResourcePopupMenu(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // The size of the main window's document area.
  virtual TSize DocumentAreaSize();
  // The main window's next-placement point of new document windows.
  virtual TPoint NextWindowPosition() const { return nextPosition_; }
  virtual void SetNextWindowPosition(TPoint position) { nextPosition_ = position; }
  virtual bool FullScreen() const { return false; }
  // Marks the main window's interface for one refresh at the next idle pass.
  virtual void InvalidateUI() {}
  // WM_MDIACTIVATE: the main window's activation flag, the status-bar message cleared unless
  // the document has its own status text, and the dispatcher's record of the document of the
  // active window (nullptr none).
  virtual void SetActivationFlag() {}
  virtual void ClearStatusMessage(TDoc& doc) { (void)doc; }
  virtual void SetActiveWindowDocument(TDoc* doc) { (void)doc; }
  // A document is freed and leaves its window: a record of it as the active window's
  // document is dropped (the window may still be activated on its way out).
  virtual void WindowDocumentFreed(const TDoc& doc) { (void)doc; }
  // The snapshot of the main window's client area that a print job holds: its context and
  // the main window's client origin on the screen; false when no print job holds one.
  virtual bool PrintSnapshot(gdi::HDC& dc, TPoint& mainClientOrigin) {
    (void)dc;
    (void)mainClientOrigin;
    return false;
  }
  // Quick Personalization: its highlight frame over a ruler of that size painted into the
  // context, while the rulers are the highlighted part; nothing otherwise.
  virtual void DrawRulerHighlight(gdi::HDC dc, int32_t width, int32_t height) {
    (void)dc;
    (void)width;
    (void)height;
  }
  // TDoc.Save: false when the save failed or was cancelled (it reports its own errors).
  virtual bool SaveDocument(TDoc& doc) {
    (void)doc;
    return false;
  }
  // The dispatcher closes the document (freeing it and with it its window).
  virtual void CloseDocument(TDoc& doc) { (void)doc; }
  // The document is the clip bank (closing it never asks).
  virtual bool IsClipBank(const TDoc& doc) const;
  // Cancels a fragment preview shown in the active document.
  virtual void CancelFragmentPreview() {}
  // The word-completion and clip-name pop-ups: shown, hidden, and whether the window is
  // theirs (focus moving to them keeps them open).
  virtual bool CompletionPopupShown() { return false; }
  virtual void HideCompletionPopup() {}
  virtual void HideClipNamePopup() {}
  virtual bool IsPopupWindow(win::HWND wnd) {
    (void)wnd;
    return false;
  }

  // ---- What the keyboard and mouse tracking ask (stand-ins until their owners land) ----
  // The clip-name pop-up: shown; the range of the typed clip-name prefix; opening a folder
  // of the clip library in it (empty: refreshed for the typed prefix); making an item the
  // clip library's current one.
  virtual bool ClipNamePopupShown() { return false; }
  virtual TDocRange ClipNamePrefixRange() { return {}; }
  virtual void ShowClipNamePopup(TDoc& doc, const std::string& folder) {
    (void)doc;
    (void)folder;
  }
  virtual void SetCurrentClip(const std::string& name) { (void)name; }
  // The list of the shown pop-up (clip names or completion candidates): items, selected
  // index, rows that fit its height.
  virtual std::vector<std::string> PopupItems() { return {}; }
  virtual int32_t PopupIndex() { return -1; }
  virtual void SetPopupIndex(int32_t index) { (void)index; }
  virtual int32_t PopupRows() { return 1; }
  // Word completion: the remembered completion text, and refreshing the candidates after a
  // typed character (true when there are some), then showing the pop-up.
  virtual std::string CompletionText() { return {}; }
  virtual void SetCompletionText(const std::string& text) { (void)text; }
  virtual bool RefreshCompletionCandidates(TDoc& doc);
  virtual void ShowCompletionPopup(TDoc& doc) { (void)doc; }
  // The hot-key manager's numeric entry: an Alt + numeric-pad key press marked (its code is
  // inserted when Alt is released), the mark cleared, an Alt+number code being collected,
  // its key-up handling, and the system key-up (false when not handled).
  virtual bool AltNumPadMarked() { return false; }
  virtual void ClearAltNumPadMark() {}
  virtual bool CollectingAltCode() { return false; }
  virtual void AltCodeKeyUp(TMessageRecord& message) { (void)message; }
  virtual bool SysKeyUp(TMessageRecord& message) {
    (void)message;
    return false;
  }
  // The main window: its mouse tool (0 the normal one), the document cursor refreshed at the
  // next idle pass, its page-navigation flag, the status bar's message slot.
  virtual int32_t MouseTool() { return 0; }
  virtual void RefreshCursorAtIdle() {}
  virtual void SetNavigationFlag(bool on) { (void)on; }
  virtual void SetStatusMessage(const std::string& text) { (void)text; }
  // The browse object of the navigation buttons (4 a page).
  virtual int32_t BrowseObject() { return 0; }
  virtual void SetBrowseObject(int32_t object) { (void)object; }
  // Rulers (until they track their own drags): a marker of the horizontal or vertical ruler
  // being dragged; the distance in pixels of the ruler's first (top, left) or last (bottom,
  // right) margin marker from that end of the ruler; the rulers cancel a drag and erase their
  // guide lines.
  virtual bool RulerDragged(bool vertical) {
    (void)vertical;
    return false;
  }
  virtual int32_t RulerMarginDistance(bool vertical, bool atEnd) {
    (void)vertical;
    (void)atEnd;
    return 0x7FFF;
  }
  virtual void CancelRulerDrags() {}
  virtual void EraseRulerGuides() {}

  // ---- Mouse input, scroll tips and context menus ----
  // Shows the merged pop-up of the main window's menus of those resource names (an empty
  // name: a separator) at the screen point, avoiding the exclusion rectangle when given.
  virtual void ShowPopupSections(const std::vector<std::string>& sections, TPoint screen, const TRect* exclude);
  // Adds the items of a menu resource to the item (the spelling menus).
  virtual void LoadMenuResource(TMenuItem* into, const std::string& name);
  // Tracks the spelling pop-up below the anchor, avoiding the exclusion rectangle.
  virtual void TrackSpellingMenu(TPopupMenu& menu, TPoint anchor, const TRect& exclude);
  // The drag of the window's selection out of it (DocFormDragDrop.cpp: StartDocFormDrag).
  virtual void StartOleDrag(TDocForm& form);
  // The Control Board takes the wheel message when shown under the pointer (true: taken).
  virtual bool ControlBoardWheel(TMessageRecord& message) {
    (void)message;
    return false;
  }
  // Format Picker: the character format joins the format palette.
  virtual void AddToFormatPalette(const TCharFormat& format) { (void)format; }
  // Insert Symbol window on the font and character of a SYMBOL field.
  virtual void ShowInsertSymbol(const std::string& font, int32_t code) {
    (void)font;
    (void)code;
  }
  // The main window's pan tick (timer 11) runs while the middle button pans.
  virtual void SetMiddlePanTimer(TDocForm* form) { (void)form; }
  // The caption override of the next command (0 none).
  virtual void SetCaptionOverride(int32_t caption) { (void)caption; }
  // A press's prologue: the main window rebuilds the command bars marked for rebuilding.
  virtual void RebuildMarkedCommandBars() {}
  // A spelling pop-up with suggestions opened: the main window's suggestion flag (its timer
  // then moves into the list once the user has been idle).
  virtual void SetSuggestionFlag() {}

 private:
  TPoint nextPosition_{};
};
// Never null: a default host when none is installed.
IDocFormHost& DocFormHost();
IDocFormHost* SetDocFormHost(IDocFormHost* host);

// The drop target of a window; registered with each new window handle and revoked with it.
// The drag-and-drop code installs the real one; until then it only records its window.
class IDocDropTarget {
 public:
  virtual ~IDocDropTarget() = default;
  virtual void Register(win::HWND wnd) { registered_ = wnd; }
  virtual void Revoke() { registered_ = win::HWND(); }
  win::HWND Registered() const { return registered_; }

 private:
  win::HWND registered_;
};
using TDropTargetFactory = std::unique_ptr<IDocDropTarget> (*)(TDocForm& form);
TDropTargetFactory SetDropTargetFactory(TDropTargetFactory factory);

// The transient states of mouse gestures (filled by the mouse code).
struct TDocMouseState {
  TDocPos Anchor{};
  TDocPos DropPos{};
  TPoint DownPoint{};
  TList DragRows;  // table rows a cell-border drag moves
};

class TDocForm : public TCommandForm, public IDocWindow {
  QV_PUBLISHED(TDocForm)
  QV_MESSAGES(TDocForm)

 public:
  // The window of a document, from its stored description. previewSurface: a window that
  // only renders (previews), hidden, without rulers or bars in its view.
  static TDocForm* CreateFor(TDoc& doc, bool previewSurface = false);
  // A document window proper that stays a hidden plain window until its owner shows it
  // (ShowAsDocumentWindow): documents that nobody opened in a window (the clip bank, clipboard
  // containers, previews) never become MDI children, so they never turn active and never
  // take the user's typing or commands.
  static TDocForm* CreateHiddenFor(TDoc& doc);
  // Makes the window an MDI child of the main window (shown, with the file's icon).
  void ShowAsDocumentWindow();
  TDocForm(TComponent* owner, TDoc* doc, bool previewSurface);
  ~TDocForm() override;

  TDoc* Document() const { return doc_; }
  // The application runs, the window is not being destroyed, no global lock is set and the
  // document is attached to this window.
  bool IsReady() const;

  // Lays out the controls for the client area, stores the view rectangle, applies the zoom
  // again (a fitted zoom is recomputed) and updates the caret.
  void Relayout();
  // Visibility and bounds of rulers, scroll bars and navigation panel for the client
  // rectangle; returns the view rectangle (IDocWindow).
  TRect LayoutControls(const TRect& client) override;
  // The text area for a client rectangle: the client less the visible rulers and bars; the
  // whole client for a preview surface.
  void CalcViewRect(const TRect& client, TRect& out) const;
  TRect CalcViewRect(const TRect& client) const;
  // Stores CalcViewRect of the client rectangle.
  void SetClientViewRect(const TRect& client);
  // Stores the view rectangle as given (IDocWindow).
  void SetViewRect(const TRect& view) override;
  TRect ViewRect() const override { return view_; }
  // The view's top-left corner in the main window's client coordinates (its own without one).
  TPoint ViewOriginInMainWindow() const override;
  void GetViewRect(TRect& out) const { out = view_; }
  int32_t ViewWidth() const { return viewWidth_; }
  int32_t ViewHeight() const { return viewHeight_; }
  TPoint ViewToDocPoint(TPoint window) const;
  TPoint DocToViewPoint(TPoint document) const;
  void UpdateScrollPageSizes() override;
  // Each visible ruler follows the document (repainting only what changed).
  void RefreshRulers();

  // The caret. CanShowCaret: focused, a bare caret, no mouse operation tracked and not a
  // rendering-only document. StoreCaretFlag keeps CanShowCaret in the flags and returns it.
  bool CanShowCaret() const;
  bool StoreCaretFlag();
  void ShowCaret();
  void HideCaret() override;
  void UpdateCaret();

  // The window's small icon: the program's own document icon.
  void LoadFileIcon();
  // Hints of the previous/next buttons from the current names of their commands.
  void SetNavButtonHints();

  // What lies under a window point; stories 0 lets the document's editing state decide.
  void HitTest(int32_t x, int32_t y, THitTest& out, TStorySet stories = 0);
  // The current table and its handles, which box painting draws.
  TTableHotState TableHot{};

  uint32_t State() const { return state_; }
  bool HasState(uint32_t bits) const { return (state_ & bits) != 0; }
  void SetState(uint32_t bits, bool on) { state_ = on ? (state_ | bits) : (state_ & ~bits); }

  // Published event handlers.
  void FormCloseQuery(TControl* sender, bool& canClose);
  void FormClose(TControl* sender, TCloseAction& action);
  void ControlsEnter(TControl* sender);
  void HorScrlBar95Change(TControl* sender);
  void VerScrlBar95Change(TControl* sender);
  // The vertical bar's thumb tracking and its end (the scroll tip; nothing yet).
  void ScrollTrackTip(TControl* sender, int32_t position);
  void FreeTrackTip(TControl* sender);

  // Controls from the stored description.
  TRuler* Ruler = nullptr;
  TRuler* VerRuler = nullptr;
  TScrollBar95* HorScrlBar95 = nullptr;
  TScrollBar95* VerScrlBar95 = nullptr;
  TPanel* NavPanel = nullptr;
  TSpeedButton* NavPrevBtn = nullptr;
  TSpeedButton* NavObjBtn = nullptr;
  TSpeedButton* NavNextBtn = nullptr;

  // Fields that the keyboard and mouse code keep.
  uint32_t LastKeyCode = 0;
  bool PanOriginShown = false;
  TPoint PanOrigin{};
  const TRect* KeyMenuCaretRect = nullptr;
  int32_t FailedKeySounds = 0;
  TRect PageMoveGoal{};
  TDocMouseState Mouse;
  int32_t KeyRepeat = 0;
  uint32_t LastTypedKey = 0;

  IDocDropTarget* DropTarget() const { return dropTarget_.get(); }
  // Counts the window's messages in progress, so that the window is never freed under one.
  void WndProc(TMessageRecord& message) override;

  // ---- IDocWindow ----
  TSize ClientSize() const override;
  void RemeasureClientArea() override;
  int32_t DraftLeftAreaWidth() const override { return 0; }
  void AdaptToViewMode() override;
  void ScrollBy(int32_t dx, int32_t dy) override;
  void SyncScrollBars() override;
  // ---- Rulers ----
  // The shell's ruler invalidation clears both rulers' shown state before refreshing them.
  void UpdateRulers() override { RefreshRulers(); }
  void RefreshHorizontalRuler() override;
  int32_t RulerMarkerWidth() const override;
  void ClearRulerStates() override;
  bool HorizontalRulerDragged() const;
  bool VerticalRulerDragged() const;
  int32_t VerticalRulerMarginDistance(bool atEnd) const;
  // ---- End of rulers ----
  void Repaint() override;
  void DocumentFreed(bool free) override;
  void SetScrollRanges(int32_t horzMax, int32_t horzStep, int32_t vertMax,
                       int32_t vertStep) override;
  void UpdateWindow() override;
  bool HasFocus() const override;
  bool HorizontalRulerVisible() const override;
  gdi::HDC GetDC() override;
  void ReleaseDC(gdi::HDC dc) override;
  void InvalidateRect(const TRect* rect) override;
  void CreateCaret(gdi::HBITMAP bitmap, int32_t width, int32_t height) override;
  void DestroyCaret() override;
  void SetCaretPos(int32_t x, int32_t y) override;
  // Keeps CanShowCaret and shows or hides the caret by it.
  void UpdateCaretFlag() override;
  // Erases every inverted feedback: the drop caret (as often as it was drawn, at most
  // twice), the picture and table resize frames, the rulers' guides and the pan origin.
  void EndDragFeedback() override;
  // Ends every mouse operation (WM_CANCELMODE's work without the inherited handling).
  void CancelMode() override;
  uint32_t StateFlags() const override { return state_; }
  void SetStateFlags(uint32_t flags) override { state_ = flags; }
  TTableHotState TableHotState() const override { return TableHot; }
  // Block selection's two x positions (line x of the anchor and of the end record).
  void BlockSelectionX(int32_t& x1, int32_t& x2) const override {
    x1 = BlockAnchor.LineX;
    x2 = BlockEnd.LineX;
  }
  bool RulerDragging() const override;

  // ---- The keyboard (DocFormKeys.cpp) ----
  // Inserts one character given by its code text: "X" then hexadecimal, else decimal; one
  // leading "0" the ANSI code page, two Unicode, none the OEM code page.
  void InsertCharByCode(const std::string& codeText);
  // Makes the position the caret (located, flag 38 on so that nothing scrolls).
  void SetCaretTo(TDocPos pos);
  // Takes the goal column from the caret unless one is kept.
  void RememberCaretX();
  // The offset in the line's paragraph nearest the goal column.
  int32_t LineEndTarget(TLine* line, bool extend);
  // The nearest line above or below the line (by boxes, then pages), in the story (-1 any).
  TLine* LineAbove(TLine* line, int32_t story);
  TLine* LineBelow(TLine* line, int32_t story);
  // Over the page's boxes, the nearest line on the wanted side of y (document pixels).
  TLine* FindLineInBox(TBox* page, int32_t story, int32_t yLimit, bool upward, bool inGoalCell);
  void CloseCompletionPopups();

  // ---- Selection extension, panning, auto-scroll and drag feedback (DocFormTracking.cpp) --
  struct TBlockEnd {
    TDocPos Pos{kNoHitParagraph, 0, 0, 0};
    int32_t LineX = 0;  // the hit test's line x
  };
  void ExtendSelectionTo(TDocPos pos, bool ctrl);
  void ExtendBlockSelection(const TBlockEnd& end);
  bool SameCellLevel(int32_t par) const;
  // mode 1 single click, 2 double, 3 triple; par kNoHitParagraph: none given.
  void SelectParagraphSet(TDocPos pos, int32_t mode, int32_t par);
  void BeginPan(int32_t x, int32_t y);
  void PanTo(int32_t x, int32_t y);
  // Starts timer 3 when the window point lies outside the text area less 10 pixels (or past
  // a dragged ruler's ends), else stops it.
  void CheckAutoScroll(int32_t x, int32_t y, bool ctrl);
  static int32_t AutoScrollStep(int32_t distance);
  void ShowDragStatus();
  void TogglePictureFrame();
  void ToggleResizeFrame();
  void DrawPanOrigin();
  void ErasePanOrigin();
  // Inverts the drop caret at Mouse.DropPos (drawn again: erased).
  void DrawDropCaret();
  // Picture resizing: the frame follows the pointer by the grabbed handle within the limits
  // (keeping the picture's proportions from a corner when it locks them) and the status bar
  // shows the new size in percent of the picture's own.
  void ShowPictureResizeTip(int32_t x, int32_t y);
  // x, y: window point, or x == kNoHitParagraph for the text area's centre.
  void ZoomAtPoint(int32_t x, int32_t y, bool zoomIn, uint32_t keyState);

  // Tracking state.
  TBlockEnd BlockAnchor{};
  TBlockEnd BlockEnd{};
  TPoint AutoScrollPoint{};   // window (or ruler) point, 16-bit values
  uint32_t AutoScrollStart = 0;
  uint32_t AutoScrollKeys = 0;  // MK_LBUTTON, plus MK_CONTROL
  TPoint PanStartScroll{};
  TPoint PanStartPoint{};
  bool DragAnnounced = false;
  bool DragFromOutside = false;
  bool DragInserts = false;  // a drag from outside whose effect is to insert
  bool WordMode = false;     // the selection began with a double click
  TDocRun WordAtPress{};
  TDocPos PressPos{kNoHitParagraph, 0, 0, 0};
  // Picture resizing: the object, the grabbed handle (TObjectHandle), the frame at the start
  // and the limits its sides stay within (window pixels), the frame now and whether it shows.
  TDocObject* ResizeObject = nullptr;
  uint8_t ResizeHandle = ohNone;
  TRect ResizeStart{};
  TRect ResizeLimits{};
  TRect PictureFrame{};
  bool PictureFrameShown = false;
  // Table resizing: kind 0 table move, 1 table scale, 2 cell border (border 7 a row border);
  // the frame (window pixels: the box, or the border's line at Left or Top) and whether it
  // shows.
  uint8_t TableResizeKind = 0;
  uint8_t TableResizeBorder = 0;
  TRect TableResizeFrame{};
  bool TableResizeFrameShown = false;
  int32_t DropCaretDraws = 0;

  // ---- Resizing tables, cell borders and pictures by mouse (DocFormResize.cpp) ----
  // The record of a table resize, filled at the press. Points are document pixels.
  struct TTableResizeRecord {
    TPoint Offset{};  // from the pointer to the exact edge
    TPoint Start{};   // the pointer at the press plus the offset
    int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    int32_t PlainMinX = 0, PlainMaxX = 0;  // a vertical border's limits before Shift or Ctrl
    TPoint Feedback{kUnsetResizePoint, kUnsetResizePoint};
    int32_t NewX = 0, NewY = 0;  // twips, snapped
    std::vector<TTableRow*> Rows;
    TRect Box{};  // the table box (kinds 0 and 1) or the border's cell box
    int32_t BorderTwips = 0;
    uint8_t Border = 0;      // 4 left, 5 right, 7 bottom border of a cell
    int32_t TablePar = 0;    // the table's first paragraph
    int32_t FlowLeft = 0;    // kind 0: the left edge of the table's column or flow box
    int32_t OldValue = 0;    // kind 0: the table's left in the flow box; border 7: the row height (twips)
    int32_t RowTop = 0;      // border 7
    TDocPos EndPos{};        // the position that ends the edit
    std::vector<int32_t> Grid;  // the table's column boundaries (vertical borders)
  };
  static constexpr int32_t kUnsetResizePoint = static_cast<int32_t>(0x80000000);
  TTableResizeRecord TableResize;
  // Picture resizing beside the fields above: the picture's position, the offsets from the
  // pointer to the grabbed edges, and the smallest frame (pixels).
  TDocPos ResizePos{};
  TPoint ResizeOffset{};
  TSize ResizeMinSize{};
  // A left press on a table handle or cell border: fills the record and, when there is
  // something to resize, captures the mouse with the resizing state. False otherwise.
  bool StartTableResize(const THitTest& hit, TPoint client, uint32_t keys);
  // A left press on a resize handle of the selected picture.
  bool StartPictureResize(const THitTest& hit, TPoint client);
  // Mouse moves while resizing (window points): the table or border feedback, or the picture's
  // frame.
  void TrackResize(int32_t x, int32_t y);
  void TrackPictureResize(int32_t x, int32_t y);
  // The left release after cancel mode removed the feedback: the change as one action (63 for
  // tables, 23 for pictures), with the keys held at the release.
  void FinishResize(uint32_t keys);

  // ---- Mouse input, scroll tips and context menus (DocFormMouse.cpp, DocFormMenus.cpp,
  // DocFormScrollTip.cpp) ----
  // Selection modes of a selection by mouse.
  enum TMouseSelMode : uint8_t {
    smChars = 0, smSentences = 1, smLines = 2, smParagraphs = 3, smWords = 4,
    smCells = 5, smColumns = 6, smRows = 7,
  };
  // What a mouse gesture keeps beside the state bits.
  struct TMouseGesture {
    uint8_t SelMode = smChars;
    bool PendingClick = false;    // a release before a 2-pixel move drops the selection
    bool LinkPressed = false;     // a release on LinkPoint follows the link
    bool OleDragRunning = false;  // the window's own mouse moves are ignored
    bool ExternalDrop = false;    // leaving the window starts no OLE drag
    bool MiddlePanning = false;   // with dfsPanning: the middle button pans
    bool DragPressed = false;     // with dfsSelectionDrag: a press inside the selection began it
    TPoint PressScreen{};         // screen point of a press inside the selection
    TPoint LinkPoint{};           // client point of a press on a link
    TPoint PanOrigin{};           // client point of the middle press
    uint32_t DoubleClickTick = 0; // 0: no double click to count a third click from
    int32_t TripleMoves = 0;      // mouse moves still allowed before a third click
    TPoint LastMovePoint{};       // where the last counted move went (repeats count once)
    TDocRange AnchorRange{};      // sentence, line or paragraph the selection started in
  };
  TMouseGesture Gesture;
  // The pointer shape the last mouse move chose; the wheel's scroll steps so far.
  int32_t MouseCursorIndex = 0;
  int32_t WheelScrolls = 0;
  // The sections of the last merged pop-up shown (an empty name: a separator).
  std::vector<std::string> PopupSections;
  // The word at the caret is flagged by the spellchecker (a bare caret, marks on).
  bool CheckSpellingAtCaret();
  // The spelling pop-up for the flagged word at the caret, for a press at the client point.
  void ContextPopup(TPoint client);
  // Menu builders of the spelling pop-up.
  TPopupMenu* BuildSpellingMenu(const std::string& name);
  void AddSpellingSuggestions(TPopupMenu& menu);
  void AddGrammarSuggestions(TPopupMenu& menu);
  void AddRecentLanguages(TPopupMenu& menu);
  void AddCommandItems(TPopupMenu& menu);
  void FixMenuItems(TPopupMenu& menu, const std::string& name);
  // The shared spelling pop-up (rebuilt for every spelling context menu).
  TPopupMenu* SpellingMenu() const { return spellingMenu_; }
  // One tick of middle-button panning: a twentieth of the distance on each axis where the
  // pointer is more than 16 pixels from the origin (pointer in client pixels).
  void MiddlePanTick(TPoint pointer);
  // The drag margin around the client area that a dragged selection may leave without
  // starting an OLE drag (2 pixels at 96 dpi).
  static int32_t DragMargin();
  // The scroll tip: its text, the window showing it (nullptr none) and its widest width.
  const std::u16string& ScrollTipText() const { return tipText_; }
  THintWindow* ScrollTipWindow() const { return tipWindow_; }
  int32_t ScrollTipWidth() const { return tipWidth_; }
  // The text of the tip for the thumb at the position (what ScrollTrackTip shows).
  std::u16string ScrollTipTextAt(int32_t position);
  // The header or footer field whose area on the hit page holds the hit box (nullptr none).
  TField* HeaderFooterAt(const THitTest& hit);

 private:
  void WMLButtonDown(TMessageRecord& message);
  void WMLButtonUp(TMessageRecord& message);
  void WMLButtonDblClk(TMessageRecord& message);
  void WMMouseMove(TMessageRecord& message);
  void WMRButtonDown(TMessageRecord& message);
  void WMRButtonUp(TMessageRecord& message);
  void WMRButtonDblClk(TMessageRecord& message);
  void WMMButtonDown(TMessageRecord& message);
  void WMMButtonUp(TMessageRecord& message);
  void WMMouseWheel(TMessageRecord& message);
  void WMContextMenu(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);
  bool MousePrologue(bool rightPress);
  void LeftPress(TMessageRecord& message, int32_t depth);
  void RightPress(TMessageRecord& message, int32_t depth);
  void DragSelection(int32_t x, int32_t y, const THitTest& hit, uint32_t keys);
  void ExtendByMode(const THitTest& hit, uint32_t keys);
  int32_t CaretCursorAt(const TDocPos& pos) const;
  void ForgetGoalColumn();
  TPopupMenu* spellingMenu_ = nullptr;  // owned by the form
  THintWindow* tipWindow_ = nullptr;    // owned by the form
  std::u16string tipText_;
  int32_t tipPage_ = static_cast<int32_t>(0x80000000);
  int32_t tipWidth_ = 0;
  std::u16string tipHeadings_[9];

 public:
  // ---- end of mouse input, scroll tips and context menus ----

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void DestroyWindowHandle() override;
  void PaintWindow(gdi::HDC dc) override;

 private:
  void WMSetFocus(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);
  void WMPaint(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);
  void WMWindowPosChanging(TMessageRecord& message);
  void RedrawInNewSize(TDoc& doc);
  void WMWindowPosChanged(TMessageRecord& message);
  void WMMDIActivate(TMessageRecord& message);
  void CNKeyDown(TMessageRecord& message);
  void CNChar(TMessageRecord& message);
  void WMKeyDown(TMessageRecord& message);
  void WMKeyUp(TMessageRecord& message);
  void WMSysKeyDown(TMessageRecord& message);
  void WMSysKeyUp(TMessageRecord& message);
  void WMSysChar(TMessageRecord& message);
  void WMTimer(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

  // Key-down steps (DocFormKeys.cpp).
  bool KeysIgnored() const;
  bool AcceptPopupOnEnter();
  bool EditingKey(uint16_t key, TShiftState shift);
  bool Navigate(uint16_t key, TShiftState shift);
  bool MovePopupSelection(uint16_t key);
  bool MoveByPage(uint16_t key, bool extend);
  bool MoveVertically(uint16_t key, bool extend, TDocPos& target);
  // Up or Down past an edited header's or footer's edge: the previous or next page's becomes
  // the edited one, the caret on its last or first line at the goal column.
  void SwitchHeaderFooterPage(bool up);
  bool CellBlockMove(uint16_t key);
  void TypedCharacter(uint8_t c);
  void KeystrokeSound(uint8_t c);
  bool InsertCodePoint(uint32_t code, uint8_t kind, const std::string& shown);
  void AutoScrollTick();

  static TDocForm* Make(TDoc& doc, bool previewSurface, bool mdiChild);
  void SetUpControls();
  void PlaceNewMDIChild();
  void ScrollBarsChanged(bool vertical);

  TDoc* doc_ = nullptr;
  uint32_t state_ = 0;
  TRect view_{};
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  bool destroying_ = false;
  int32_t messageDepth_ = 0;
  // The innermost running WndProc's flag, cleared when the form is freed under it (a CM_RELEASE
  // handled inside): the frames then touch nothing of the form on their way out.
  bool* aliveFlag_ = nullptr;
  // While a size change is being decided, the client size it will give.
  bool pendingClient_ = false;
  TSize pendingClientSize_{};
  std::unique_ptr<IDocDropTarget> dropTarget_;
  TRect dropCaretRect_{};     // window pixels of the drop caret drawn
  uint32_t lastKeyTick_ = 0;  // tick count of the last key-down
  uint32_t lastKeyData_ = 0;  // key data of the last plain key-down
};

// The document window layer's class list for reading form descriptions (ControlClasses adds
// it at start-up).
std::span<const TClassInfo* const> DocWindowClasses();

// The glyphs of the navigation buttons: a square of the side, grey, with two stacked
// triangles (up for previous, down for next) or a circle (select browse object).
void DrawNavigationGlyph(TBitmap& glyph, int32_t command, int32_t side);

// Whether the text area of the layout holds a global lock (set around modal work that must
// not see the document windows react).
bool DocWindowsLocked();
void SetDocWindowsLocked(bool locked);

}  // namespace qv
