// What the document object asks of the higher layers: the document window, layout, the
// options, the document dispatcher, the style manager and the text units. Each layer installs
// its implementation at start-up; tests install stand-ins. Without an installed
// implementation the model behaves as for a document without a window: nothing is laid out,
// nothing is shown, and the options have their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "document/model/Formats.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TDoc;
class TField;
class TSection;
class TTableBox;
class TTableRow;

// The document window's table hot state, which box painting draws the table handles from.
struct TTableHotState {
  TTableBox* Table = nullptr;  // the current table box (layout's), nullptr none
  int32_t HandleKind = 0;      // 0 none, 1 column handle, otherwise row handle
  TRect HandleRect{};          // document pixels
  TTableRow* Row = nullptr;    // the row under a column handle, or nullptr
  int32_t Extent = 0;          // pixels to the right of a column handle without a row
  int32_t HotX = 0;            // a cell boundary, twips
};

// The document's window, as the model sees it.
class IDocWindow {
 public:
  virtual ~IDocWindow() = default;
  // The client area in pixels.
  virtual TSize ClientSize() const = 0;
  // Measures the client area again with and without scroll bars.
  virtual void RemeasureClientArea() = 0;
  // Width of the draft views' left area (a setting of the window), in pixels.
  virtual int32_t DraftLeftAreaWidth() const = 0;
  // Width of the horizontal ruler's indent markers in pixels.
  virtual int32_t RulerMarkerWidth() const { return 9; }
  // The window adapts its rulers and scroll bars to the view mode.
  virtual void AdaptToViewMode() = 0;
  // Scrolls the window's pixels by the change of the scroll position (one of dx, dy is 0).
  virtual void ScrollBy(int32_t dx, int32_t dy) = 0;
  // Sets the scroll bars to the document's scroll position (without feeding back) and
  // updates the window's dependent parts.
  virtual void SyncScrollBars() = 0;
  virtual void UpdateRulers() = 0;
  // Forgets what both rulers last showed, so that the next refresh repaints them whole.
  virtual void ClearRulerStates() {}
  virtual void Repaint() = 0;
  // The two x positions of a block (column) selection gesture, zoomed window pixels; equal
  // when no block is being selected.
  virtual void BlockSelectionX(int32_t& x1, int32_t& x2) const {
    x1 = 0;
    x2 = 0;
  }
  // The document is being freed: free the window (free true) or detach it from the
  // document and ask it to close.
  virtual void DocumentFreed(bool free) = 0;
  // Page arrangement's calls. Places rulers, scroll bars and navigation buttons in the
  // client rectangle and returns the rectangle left for the view.
  virtual TRect LayoutControls(const TRect& client) { return client; }
  // Stores the view rectangle; the view rectangle stored last.
  virtual void SetViewRect(const TRect& view) { (void)view; }
  virtual TRect ViewRect() const {
    const TSize s = ClientSize();
    return {0, 0, s.cx, s.cy};
  }
  // Scroll-bar maxima and large steps (pixels); the page sizes become the view's width and
  // height (UpdateScrollPageSizes).
  virtual void SetScrollRanges(int32_t horzMax, int32_t horzStep, int32_t vertMax,
                               int32_t vertStep) {
    (void)horzMax;
    (void)horzStep;
    (void)vertMax;
    (void)vertStep;
  }
  virtual void UpdateScrollPageSizes() {}
  // Paints what is invalid at once.
  virtual void UpdateWindow() {}
  virtual bool HasFocus() const { return false; }
  // The horizontal ruler shows (in full-screen mode only when its layout keeps the ruler);
  // it follows the document.
  virtual bool HorizontalRulerVisible() const { return false; }
  virtual void RefreshHorizontalRuler() {}

  // Window painting and the caret. The client area's device context (GetDC; nullptr when the
  // window cannot paint) and its release.
  virtual gdi::HDC GetDC() { return gdi::HDC(); }
  virtual void ReleaseDC(gdi::HDC dc) { (void)dc; }
  // Marks the rectangle (client pixels) for painting; the whole client area with nullptr.
  virtual void InvalidateRect(const TRect* rect) {
    (void)rect;
    Repaint();
  }
  // The system caret of the window: made solid (no bitmap) or from the one-bit bitmap,
  // destroyed, moved (client pixels), hidden and shown. A window has one only while it has
  // the focus.
  virtual void CreateCaret(gdi::HBITMAP bitmap, int32_t width, int32_t height) {
    (void)bitmap;
    (void)width;
    (void)height;
  }
  virtual void DestroyCaret() {}
  virtual void SetCaretPos(int32_t x, int32_t y) {
    (void)x;
    (void)y;
  }
  virtual void HideCaret() {}
  // Whether the caret may be shown now (shows or hides it accordingly).
  virtual void UpdateCaretFlag() {}
  // Removes drop caret, drag frames and guide lines.
  virtual void EndDragFeedback() {}
  // WM_CANCELMODE: ends any mouse mode (capture, selecting, panning).
  virtual void CancelMode() {}
  // The window's state flags (1 full screen, 4 caret kept at break marks, 0x80 selecting with
  // the mouse, 0x100000 panning, further mouse-mode bits).
  virtual uint32_t StateFlags() const { return 0; }
  virtual void SetStateFlags(uint32_t flags) { (void)flags; }
  // Either ruler is being dragged.
  virtual bool RulerDragging() const { return false; }
  // The view's top-left corner in the main window's client coordinates.
  virtual TPoint ViewOriginInMainWindow() const {
    const TRect v = ViewRect();
    return {v.Left, v.Top};
  }
  // The table hot state (nothing hot by default).
  virtual TTableHotState TableHotState() const { return {}; }
};

// Bits of IDocWindow::StateFlags.
enum TDocWindowState : uint32_t {
  dwsFullScreen = 1,
  dwsCaretAtBreakMarks = 4,
  dwsMouseSelecting = 0x80,
  dwsPanning = 0x100000,
  dwsDragStates = 0x141A84,        // any mouse drag
  dwsCancelableStates = 0x41A04,  // the drags that WM_CANCELMODE ends
};

// Layout of a document.
class IDocLayout {
 public:
  virtual ~IDocLayout() = default;
  // Resets the layout state of a new document.
  virtual void ResetLayout(TDoc& doc) = 0;
  // Places the caret at the position.
  virtual void MoveCaretTo(TDoc& doc, const TDocPos& pos) = 0;
  // Drops all lines and pages (returned to their pools; rebuilt on demand).
  virtual void DropLinesAndPages(TDoc& doc) = 0;
  // Arranges the laid-out pages in the window again.
  virtual void ArrangePages(TDoc& doc) = 0;
  // Paginates the document to its end.
  virtual void PaginateToEnd(TDoc& doc) = 0;
  // Locates the caret (paginating as far as needed) and keeps its page in view.
  virtual void LocateCaret(TDoc& doc) = 0;
  // The page nearest to the window; -1 when nothing is laid out.
  virtual int32_t NearestPage(TDoc& doc) = 0;
  // The first visible page; -1 when nothing is laid out.
  virtual int32_t FirstVisiblePage(TDoc& doc) = 0;
  // Top-left corner of a laid-out page in view pixels.
  virtual TPoint PagePosition(TDoc& doc, int32_t page) = 0;
  // Left edge of the caret's page in view pixels and its left margin for the page's parity
  // in zoomed pixels; false when the caret's page is not laid out.
  virtual bool CaretPageLeft(TDoc& doc, int32_t& left, int32_t& leftMargin) = 0;
  // Fits every section's column settings to its page-setup section's text width.
  virtual void FitSectionColumns(TDoc& doc) = 0;
  // Laid-out pages, and the index in doc.Sections of the section a page belongs to (-1 when
  // the page is not laid out).
  virtual int32_t LaidOutPageCount(TDoc& doc) = 0;
  virtual int32_t SectionIndexOfPage(TDoc& doc, int32_t page) = 0;
  // Lowers FirstPage and raises LastPage of the sections whose paragraphs each laid-out page
  // shows (all sections, or only the given one).
  virtual void WidenSectionPageRanges(TDoc& doc, TSection* only) = 0;

  // What the table and selection operations ask. Without a layout nothing is laid out.
  // Paginates at least up to the paragraph; a table reached gets its rows' RowIndex and
  // ParRange.
  virtual void EnsureParagraphPaginated(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
  }
  // False when the paragraph is not placed; else the continuation flag of its cell box and
  // the merge top paragraph the layout stored (the paragraph itself outside merges).
  virtual bool PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop) {
    (void)doc;
    (void)par;
    (void)continuation;
    (void)mergeTop;
    return false;
  }
  // Repaints the laid-out lines of the range.
  virtual void RepaintRange(TDoc& doc, const TDocRange& range) {
    (void)doc;
    (void)range;
  }
  // An edit step changed the paragraph's text: re-break it, in place when its lines keep
  // their count and heights (the post-actions then repaint only the paragraph), else drop
  // its lines and note the repagination. False when the layout leaves that to the caller
  // (which then drops the lines and notes the repagination itself).
  virtual bool RebreakParagraph(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return false;
  }
  // What the post-actions of an edit ask. Without a layout nothing is laid out.
  // The page of the paragraph's first line; -1 when the paragraph is not laid out. A
  // paragraph whose lines an edit has just dropped answers the page of the nearest laid-out
  // paragraph before it in its story.
  virtual int32_t ParagraphPage(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return -1;
  }
  // The first page whose header or footer holds the header/footer paragraph; -1 none.
  virtual int32_t HeaderFooterPage(TDoc& doc, int32_t par) {
    (void)doc;
    (void)par;
    return -1;
  }
  // Either of the page's two carried fragments is not empty.
  virtual bool PageCarriesOver(TDoc& doc, int32_t page) {
    (void)doc;
    (void)page;
    return false;
  }
  // The last page visible in the window; -1 when nothing is laid out.
  virtual int32_t LastVisiblePage(TDoc& doc) {
    (void)doc;
    return -1;
  }
  // Paginates the pages from first to last (beyond the end: to the end).
  virtual void PaginatePages(TDoc& doc, int32_t first, int32_t last) {
    (void)doc;
    (void)first;
    (void)last;
  }
  // What the caret moves and the selection's visibility ask. Without a layout nothing is
  // laid out: positions stay unlocated, nothing scrolls and no range is on a visible page.
  // Fills in the position's Page and Line, paginating until its paragraph is laid out.
  virtual void LocatePosition(TDoc& doc, TDocPos& pos) {
    (void)doc;
    (void)pos;
  }
  // Scrolls so that the caret shows (modes 0 to 7; 0 the least scroll that shows it).
  virtual void ScrollToCaret(TDoc& doc, int32_t mode) {
    (void)doc;
    (void)mode;
  }
  // Some part of the range lies on a page visible in the window (paginating as needed).
  virtual bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range) {
    (void)doc;
    (void)range;
    return false;
  }
  // The caret rectangle in document pixels, widened by 14 pixels left and right and 2 above
  // and below; empty when the caret is not laid out.
  virtual TRect CaretRect(TDoc& doc) {
    (void)doc;
    return {};
  }
  // What line painting asks of the window paint in progress. The rectangle (window pixels)
  // meets the document's update region; true when there is none.
  virtual bool RectInUpdateRegion(TDoc& doc, const TRect& rect) {
    (void)doc;
    (void)rect;
    return true;
  }
  // Adds a selection rectangle (window pixels) to the current selection region.
  virtual void ClipToServiceArea(TDoc& doc, const TRect& rect) {
    (void)doc;
    (void)rect;
  }
  // Adds a rectangle (window pixels) to the document's repaint region: the piece of the
  // surface that the paint in progress copies to the window.
  virtual void AddToRepaintRegion(TDoc& doc, const TRect& rect) {
    (void)doc;
    (void)rect;
  }
  // The width in twips of the layout box of the caret paragraph's first line less that box's
  // left and right insets (a table cell's text width); false when the paragraph is not laid
  // out.
  virtual bool CaretLineTextWidth(TDoc& doc, int32_t& width) {
    (void)doc;
    (void)width;
    return false;
  }
  // What header/footer editing and the envelope and hyphenation commands ask. Without a
  // layout nothing is laid out: pages have no header or footer and hold no lines.
  // The laid-out page's header field (footer false) or footer field; nullptr when none.
  virtual TField* PageHeaderFooter(TDoc& doc, int32_t page, bool footer) {
    (void)doc;
    (void)page;
    (void)footer;
    return nullptr;
  }
  // The section of the page's first body, footnote or endnote line; nullptr when unknown.
  virtual TSection* PageFirstSection(TDoc& doc, int32_t page) {
    (void)doc;
    (void)page;
    return nullptr;
  }
  // The position at the start of the page's first body line; false when there is none.
  virtual bool PageBodyStart(TDoc& doc, int32_t page, TDocPos& pos) {
    (void)doc;
    (void)page;
    (void)pos;
    return false;
  }
  // Empties the page's box of the header or footer being edited.
  virtual void ClearHeaderFooterBox(TDoc& doc, int32_t page) {
    (void)doc;
    (void)page;
  }
  // Lays the page's header or footer (the field) out again for that page.
  virtual void RelayoutHeaderFooter(TDoc& doc, int32_t page, TField* field) {
    (void)doc;
    (void)page;
    (void)field;
  }
  // The rectangle of the page's header box (footer false) or footer box, moved to the page's
  // position in the view (document pixels); empty when there is none.
  virtual TRect HeaderFooterBoxRect(TDoc& doc, int32_t page, bool footer) {
    (void)doc;
    (void)page;
    (void)footer;
    return {};
  }
  // The scroll position that shows the rectangle (document pixels), by the least scroll;
  // false when there is nothing to scroll.
  virtual bool ScrollPositionToShow(TDoc& doc, const TRect& rect, TPoint& position) {
    (void)doc;
    (void)rect;
    (void)position;
    return false;
  }
  // The paragraphs that have a line in some layout box of the page (nested boxes included),
  // each once.
  virtual std::vector<int32_t> PageParagraphs(TDoc& doc, int32_t page) {
    (void)doc;
    (void)page;
    return {};
  }
  // The paragraphs' lines rebuilt for a text width (twips): their count and the height in
  // twips of the first paragraph's first line; false when nothing could be laid out.
  virtual bool CountLines(TDoc& doc, int32_t first, int32_t last, int32_t width, int32_t& lines,
                          int32_t& firstLineHeight) {
    (void)doc;
    (void)first;
    (void)last;
    (void)width;
    (void)lines;
    (void)firstLineHeight;
    return false;
  }
  // Drops all lines and pages, locates the caret and redraws (TDoc.ReformatAll).
  virtual void ReformatAll(TDoc& doc) { (void)doc; }
};

// Option values the document reads and writes.
class IDocOptions {
 public:
  virtual ~IDocOptions() = default;
  virtual std::string UserName() const = 0;  // "UsrName"
  virtual int32_t NewDocIndex() const = 0;   // "NewDoc_Index", 1 to 99
  virtual void SetNewDocIndex(int32_t index) = 0;
  virtual std::string DefaultDocumentFolder() const = 0;
  virtual void SetViewModeOption(uint8_t mode) = 0;  // "ViewMode" of new documents
  virtual bool HideWhiteSpace() const = 0;           // "HideWhiteSpace"
  virtual bool CenteredDraft() const { return false; }  // "CenteredDraft"
  // The print-preview zoom kept by the options holder.
  virtual void PrintPreviewZoom(int32_t& zoom, uint8_t& mode) const = 0;
  virtual void SetPrintPreviewZoom(int32_t zoom, uint8_t mode) = 0;
};

// The document dispatcher and the main window.
class IDocShell {
 public:
  virtual ~IDocShell() = default;
  // Creates the window of a new document (owned by the dispatcher).
  virtual IDocWindow* CreateWindow(TDoc& doc) = 0;
  // Some open document has this file name.
  virtual bool HasDocumentNamed(const std::string& fileName) const = 0;
  virtual std::string TempDocumentsFolder() const = 0;
  virtual bool IsTerminating() const = 0;
  virtual void SetBusy(bool busy) = 0;
  // Refreshes the main window's command state, menus and bars.
  virtual void RefreshMainWindow() = 0;
  // The other document shown side by side with synchronous scrolling, and the vertical
  // distance kept between the two; nullptr when there is none or this one is not shown so.
  virtual TDoc* SideBySidePartner(TDoc& doc, int32_t& distance) = 0;
  virtual bool IsActiveDocument(const TDoc& doc) const = 0;
  // Window painting. The dispatcher's painting flag (0x10: a document is being painted).
  virtual bool Painting() const { return false; }
  virtual void SetPainting(bool on) { (void)on; }
  // The dispatcher's preview-rendering flag (0x2000: backgrounds in the Page Background
  // colour).
  virtual bool RenderingPreview() const { return false; }
  // The document's own or the normal colour scheme becomes the active palette; the view
  // settings of the document's view mode apply.
  virtual void ApplyDocColorScheme(TDoc& doc) { (void)doc; }
  virtual void ApplyDocViewFlags(TDoc& doc) { (void)doc; }
  // The active document (nullptr none).
  virtual TDoc* ActiveDocument() { return nullptr; }
  // Refreshes menus, command bars, status bar and document windows now.
  virtual void UpdateUI() { RefreshMainWindow(); }
  // The floating toolbar band, when the toolbars float as a band over the document windows
  // and the band exists: its window rectangle in the main window's client coordinates.
  virtual bool FloatingToolbarBand(TRect& band) {
    (void)band;
    return false;
  }
  // The selection changed: mark the interface for refresh and close the completion pop-ups.
  virtual void SelectionChanged(TDoc& doc) { (void)doc; }
  // The main window's sticky formatting mode (0 none; 2 character format, 4 highlight, 5
  // colour) with its stored character format, highlight and colour.
  virtual int32_t StickyFormat(TCharFormat& format, int32_t& highlight, int32_t& color) {
    (void)format;
    (void)highlight;
    (void)color;
    return 0;
  }
  // The template of that name: an open document of that name, else the file from the
  // templates folder, else the built-in template; nullptr when there is none. The caller
  // frees it unless the dispatcher holds it (IEditShell::HoldsDocument).
  virtual TDoc* LoadTemplate(const std::string& name) {
    (void)name;
    return nullptr;
  }
  // The open document whose file is fileName; nullptr when none is open.
  virtual TDoc* FindDocument(const std::string& fileName) {
    (void)fileName;
    return nullptr;
  }
  // The dispatcher's per-file record of editing time (found by file name, created when
  // missing): seconds, the counter and the day number of the update.
  virtual void StoreEditingTime(const std::string& fileName, int32_t seconds, int32_t counter,
                                int32_t day) {
    (void)fileName;
    (void)seconds;
    (void)counter;
    (void)day;
  }
  // The main window's status-bar message, saved and put back around nested work (a
  // preview's load); pushes and pops pair up.
  virtual void PushStatusMessage() {}
  virtual void PopStatusMessage() {}
  // The name of the template that documents of a format code take ("" when none).
  virtual std::string TemplateNameForFormat(int32_t format) {
    (void)format;
    return std::string();
  }
};

// The style manager's part in a document's life.
class IDocStyles {
 public:
  virtual ~IDocStyles() = default;
  // Makes the document's (empty) style list.
  virtual void CreateStyleList(TDoc& doc) = 0;
  // Adds the built-in styles to the document's style list.
  virtual void AddBuiltinStyles(TDoc& doc) = 0;
  // Frees the document's style list.
  virtual void FreeStyleList(TDoc& doc) = 0;
};

// Sentences, text of ranges and note references.
class IDocTextUnits {
 public:
  virtual ~IDocTextUnits() = default;
  // The sentence at the position; empty when there is none.
  virtual TDocRange SentenceAt(TDoc& doc, const TDocPos& pos) = 0;
  // The range as 8-bit text.
  virtual std::string RangeText(TDoc& doc, const TDocRange& range) = 0;
  // The paragraph of the reference of the note whose text holds the paragraph; -1 when
  // unknown.
  virtual int32_t NoteReferenceParagraph(TDoc& doc, int32_t notePar) = 0;
};

// The installed implementations (nullptr when none) and their setters; each setter returns
// the previous one. Callers keep ownership.
IDocLayout* DocLayout();
IDocLayout* SetDocLayout(IDocLayout* layout);
IDocShell* DocShell();
IDocShell* SetDocShell(IDocShell* shell);
IDocStyles* DocStyles();
IDocStyles* SetDocStyles(IDocStyles* styles);
IDocTextUnits* DocTextUnits();
IDocTextUnits* SetDocTextUnits(IDocTextUnits* units);
// Never null: built-in defaults (empty user name, counter 1, no folder) when none is
// installed.
IDocOptions& DocOptions();
IDocOptions* SetDocOptions(IDocOptions* options);

// Gives a typing format the language and character-set font that typing would use;
// installed by the editing layer; nullptr (the format stays as it is) until then.
using TInputFontForText = void (*)(TDoc& doc, TCharFormat& format);
TInputFontForText InputFontForTextHook();
TInputFontForText SetInputFontForTextHook(TInputFontForText hook);
// Frees a document's undo history and open operations; installed by the editing layer
// (the document calls it when it is freed with a history).
using TFreeUndoHistory = void (*)(TDoc& doc);
TFreeUndoHistory FreeUndoHistoryHook();
TFreeUndoHistory SetFreeUndoHistoryHook(TFreeUndoHistory hook);

// Scales a dialog-font length for the screen's resolution (identity until installed).
using TScaleForDpi = int32_t (*)(int32_t value);
TScaleForDpi ScaleForDpiHook();
TScaleForDpi SetScaleForDpiHook(TScaleForDpi hook);

}  // namespace qv
