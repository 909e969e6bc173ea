// The document window's messages of painting, focus and activation, and the caret: the
// update region handed to the document's painter, the print snapshot, the platform caret
// (which exists only while the window has the focus) and the MDI activation.
#include "docwindow/DocForm.h"
#include "document/layout/Caret.h"
#include "document/layout/WindowPaint.h"
#include "foundation/ICommandManager.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/Mdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The mouse states that a focus loss ends (a selection drag keeps them: OLE drags move the
// focus).
constexpr uint32_t kTransientMouseStates = dfsMouseSelecting | dfsBlockSelection | dfsPanning |
                                           dfsResizing | dfsCopyDrag | dfsDropCaretShown |
                                           dfsScrollTipShown | dfsEscHandled;

// The handle is taken by reference and cleared after the delete, so a second call on the same
// field finds null and does nothing. WMPaint relies on this when it drops the region after the
// painter may already have done so.
void DropRegion(gdi::HRGN& region) {
  if (region) gdi::DeleteObject(region);
  region = gdi::HRGN();
}

}  // namespace

const TMessageTable& TDocForm::ClassMessages() {
  // Both the entries and the table are function statics: they are built on the first call and live
  // until the program ends, so the returned reference stays valid however long a caller keeps it.
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SETFOCUS, TDocForm, WMSetFocus),
      QV_MESSAGE(win::WM_KILLFOCUS, TDocForm, WMKillFocus),
      QV_MESSAGE(win::WM_PAINT, TDocForm, WMPaint),
      QV_MESSAGE(win::WM_ERASEBKGND, TDocForm, WMEraseBkgnd),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGING, TDocForm, WMWindowPosChanging),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TDocForm, WMWindowPosChanged),
      QV_MESSAGE(win::WM_MDIACTIVATE, TDocForm, WMMDIActivate),
      QV_MESSAGE(CN_KEYDOWN, TDocForm, CNKeyDown),
      QV_MESSAGE(CN_CHAR, TDocForm, CNChar),
      QV_MESSAGE(win::WM_KEYDOWN, TDocForm, WMKeyDown),
      QV_MESSAGE(win::WM_KEYUP, TDocForm, WMKeyUp),
      QV_MESSAGE(win::WM_SYSKEYDOWN, TDocForm, WMSysKeyDown),
      QV_MESSAGE(win::WM_SYSKEYUP, TDocForm, WMSysKeyUp),
      QV_MESSAGE(win::WM_SYSCHAR, TDocForm, WMSysChar),
      QV_MESSAGE(win::WM_TIMER, TDocForm, WMTimer),
      QV_MESSAGE(win::WM_CANCELMODE, TDocForm, WMCancelMode),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TDocForm, WMLButtonDown),
      QV_MESSAGE(win::WM_LBUTTONUP, TDocForm, WMLButtonUp),
      QV_MESSAGE(win::WM_LBUTTONDBLCLK, TDocForm, WMLButtonDblClk),
      QV_MESSAGE(win::WM_MOUSEMOVE, TDocForm, WMMouseMove),
      QV_MESSAGE(win::WM_RBUTTONDOWN, TDocForm, WMRButtonDown),
      QV_MESSAGE(win::WM_RBUTTONUP, TDocForm, WMRButtonUp),
      QV_MESSAGE(win::WM_RBUTTONDBLCLK, TDocForm, WMRButtonDblClk),
      QV_MESSAGE(win::WM_MBUTTONDOWN, TDocForm, WMMButtonDown),
      QV_MESSAGE(win::WM_MBUTTONUP, TDocForm, WMMButtonUp),
      QV_MESSAGE(win::WM_MOUSEWHEEL, TDocForm, WMMouseWheel),
      QV_MESSAGE(win::WM_CONTEXTMENU, TDocForm, WMContextMenu),
      QV_MESSAGE(CM_HINTSHOW, TDocForm, CMHintShow),
  };
  static const TMessageTable table = MessageTableOf<TCommandForm>(entries);
  return table;
}

// ---- Painting ----

void TDocForm::WMEraseBkgnd(TMessageRecord& message) {
  // The painter covers the whole view; erasing first would only flicker.
  message.Result = 1;
}

void TDocForm::WMPaint(TMessageRecord& message) {
  if (!IsReady()) {
    Inherited(ClassMessages(), message);
    return;
  }
  TDoc& doc = *doc_;
  // A region still held from an earlier paint is deleted before the field is overwritten, or its
  // handle would leak.
  DropRegion(doc.UpdateRegion);
  // GetUpdateRgn copies into a region that must already exist, hence the empty one made first. The
  // copy has to be taken before the inherited handling, because BeginPaint validates the window
  // and the update region would then read as empty.
  gdi::HRGN region = gdi::CreateRectRgn(0, 0, 0, 0);
  win::GetUpdateRgn(Handle(), region, false);
  doc.UpdateRegion = region;
  try {
    Inherited(ClassMessages(), message);
  } catch (...) {
    // The member is tested again instead of using the local reference, since the document may be
    // gone once the inherited call has run.
    if (doc_) DropRegion(doc_->UpdateRegion);
    throw;
  }
  // The painter deletes the region when it paints; one left behind (painting suspended) goes.
  if (doc_) DropRegion(doc_->UpdateRegion);
}

void TDocForm::PaintWindow(gdi::HDC dc) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  // 1. Painting suspended: it is owed.
  if (doc.Flag(dfNoPainting)) {
    // Nothing is drawn here, although the system counts the area as painted after this message.
    // The flag is what remembers that a paint was skipped.
    doc.SetFlag(dfPaintPending, true);
    return;
  }
  // 2. A print job's snapshot of the main window stands for the window meanwhile.
  gdi::HDC snapshot;
  TPoint mainOrigin;
  if (DocFormHost().PrintSnapshot(snapshot, mainOrigin) && snapshot) {
    TPoint origin{0, 0};
    win::ClientToScreen(Handle(), origin);
    const TSize size = ClientSize();
    // The snapshot covers the main window, so the source offset is this window's client corner on
    // the screen less the main window's origin. With the client corner at (300, 200) and the
    // origin at (100, 50), copying starts at (200, 150) in the snapshot.
    gdi::BitBlt(dc, 0, 0, size.cx, size.cy, snapshot, origin.X - mainOrigin.X,
                origin.Y - mainOrigin.Y, gdi::SRCCOPY);
    return;
  }
  // 3.
  qv::Paint(doc, dc, nullptr);
}

// ---- What the painter asks ----

gdi::HDC TDocForm::GetDC() {
  // Without a window handle the result is a null DC, which ReleaseDC ignores, so callers can pair
  // the two calls without testing for a window.
  return HandleAllocated() ? win::GetDC(Handle()) : gdi::HDC();
}

void TDocForm::ReleaseDC(gdi::HDC dc) {
  if (dc && HandleAllocated()) win::ReleaseDC(Handle(), dc);
}

void TDocForm::InvalidateRect(const TRect* rect) {
  if (HandleAllocated()) win::InvalidateRect(Handle(), rect, false);
}

void TDocForm::Repaint() {
  // A null rectangle marks the whole client area. Drawing waits for the next WM_PAINT, unless
  // UpdateWindow forces it at once.
  InvalidateRect(nullptr);
}

void TDocForm::UpdateWindow() {
  if (HandleAllocated()) win::UpdateWindow(Handle());
}

bool TDocForm::HasFocus() const {
  return HandleAllocated() && win::GetFocus() == Handle();
}

// ---- The caret ----

void TDocForm::CreateCaret(gdi::HBITMAP bitmap, int32_t width, int32_t height) {
  // The platform keeps one caret per message queue, so creating one without the focus would take
  // it from the window that has it.
  if (!HasFocus()) return;
  win::CreateCaret(Handle(), bitmap, width, height);
  SetState(dfsCaretShown, false);  // a new caret starts hidden
}

void TDocForm::DestroyCaret() {
  // Without the focus, dfsCaretShown is the remaining sign that a caret of this window exists. If
  // that is off too, the platform caret may belong to another window and is left alone.
  if (!HasFocus() && !HasState(dfsCaretShown)) return;
  win::DestroyCaret();
  SetState(dfsCaretShown, false);
}

void TDocForm::SetCaretPos(int32_t x, int32_t y) {
  if (HasFocus()) win::SetCaretPos(x, y);
}

bool TDocForm::CanShowCaret() const {
  if (!doc_ || !HasFocus()) return false;
  return !doc_->HasSelection() && !InMouseDragState(*doc_) && !doc_->Flag(dfPreviewRender);
}

bool TDocForm::StoreCaretFlag() {
  const bool may = CanShowCaret();
  // ShowCaret clears this flag again, so after UpdateCaretFlag it stays set just where ShowCaret
  // turned back early, as while the toolbars are being customized.
  SetState(dfsCaretMayShow, may);
  return may;
}

void TDocForm::ShowCaret() {
  if (ToolbarCustomizing() || !HandleAllocated()) return;
  win::ShowCaret(Handle());
  SetState(dfsCaretMayShow, false);
  SetState(dfsCaretShown, true);
}

void TDocForm::HideCaret() {
  // Platform hides add up, and each needs its own show to undo it. The flag test keeps repeated
  // calls from hiding a caret twice.
  if (!HasState(dfsCaretShown)) return;
  if (HandleAllocated()) win::HideCaret(Handle());
  SetState(dfsCaretShown, false);
}

void TDocForm::UpdateCaretFlag() {
  if (StoreCaretFlag())
    ShowCaret();
  else
    HideCaret();
}

void TDocForm::UpdateCaret() {
  if (!IsReady() || doc_->Flag(dfNoPainting)) return;
  TDoc& doc = *doc_;
  const bool focus = HasFocus();
  if (focus) {
    // The old caret goes before the shape is computed anew. The new one starts hidden, is placed,
    // and is shown last, so it does not flash at the old position. Without the focus just the
    // shape and the point are brought up to date.
    HideCaret();
    DestroyCaret();
  }
  UpdateCaretShape(doc);
  // The qualified name selects the free function; unqualified, it would find the member
  // CreateCaret instead.
  if (focus) qv::CreateCaret(doc);
  ComputeCaretPoint(doc);
  if (focus) {
    PlaceCaret(doc);
    UpdateCaretFlag();
  }
}

// ---- Focus and activation ----

void TDocForm::WMSetFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  if (CanShowCaret()) UpdateCaret();
  DocFormHost().InvalidateUI();
}

void TDocForm::WMKillFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  const win::HWND next(static_cast<uint32_t>(message.WParam));
  HideCaret();
  // The platform call is made directly: HideCaret has just cleared dfsCaretShown and the focus is
  // leaving, so the member DestroyCaret could return at its first test and leave the caret alive.
  win::DestroyCaret();
  SetState(dfsCaretShown | dfsCaretMayShow, false);
  if (!HasState(dfsSelectionDrag)) SetState(kTransientMouseStates, false);
  // The capture is released just when this window holds it, so that another window's mouse
  // operation is not broken off.
  if (HandleAllocated() && win::GetCapture() == Handle()) win::ReleaseCapture();
  EndDragFeedback();
  IDocFormHost& host = DocFormHost();
  // When the focus moves into one of the host's own popups, they must stay open; closing them here
  // would take away the window the user has just entered.
  if (!host.IsPopupWindow(next)) {
    host.HideClipNamePopup();
    host.HideCompletionPopup();
  }
}

void TDocForm::WMMDIActivate(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // For a child window LParam names the window being activated. The window losing activation gets
  // this message too, so the code below runs on both sides and the handle comparison singles out
  // the one gaining it.
  const win::HWND activated(static_cast<uint32_t>(message.LParam));
  IDocFormHost& host = DocFormHost();
  if (IsReady()) {
    host.CancelFragmentPreview();
    if (HandleAllocated() && activated == Handle()) {
      TDoc& doc = *doc_;
      doc.SetFlag(dfMapStale, true);
      host.SetActivationFlag();
      host.InvalidateUI();
      host.ClearStatusMessage(doc);
      win::SetFocus(Handle());
      IDocOptions& options = DocOptions();
      // In print preview the option receives the view mode from before the preview, so that the
      // temporary preview mode is not stored as the user's choice. The zoom goes to a setting of
      // its own.
      if (doc.PrintPreview) {
        options.SetPrintPreviewZoom(doc.Zoom, doc.ZoomMode);
        options.SetViewModeOption(doc.ViewModeBeforePreview);
      } else {
        options.SetViewModeOption(doc.ViewMode);
      }
      CommandManager().AddFlags(cmfRecomputeStates);
    }
  }
  // The dispatcher's record of the active window's document, whatever the readiness.
  TDoc* active = nullptr;
  if (auto* form = dynamic_cast<TDocForm*>(ControlFromWindow(activated)))
    if (form->IsReady()) active = form->Document();
  // The record becomes null when the activated window is not a TDocForm or its form is not ready,
  // so the host does not keep pointing at the document of a window that was left.
  host.SetActiveWindowDocument(active);
}

}  // namespace qv
