// The document window: construction from the stored description, the window handle with its
// drop target and the stepped placement of new MDI children, the published handlers of the
// scroll bars and of closing, and what the document asks of its window besides layout and
// painting.
#include "docwindow/DocForm.h"

#include <algorithm>

#include "docwindow/Ruler.h"
#include "document/content/FieldUpdate.h"
#include "document/editing/Operations.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/GdiCache.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "framework/Menus.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

IDocFormHost* gDocFormHost = nullptr;
TDropTargetFactory gDropTargetFactory = nullptr;
bool gDocWindowsLocked = false;

// Undo captions that closing a document does not count as changes.
constexpr uint8_t kHeaderFooterCaption = 51;
constexpr uint8_t kLockSelectionCaption = 65;

// The glyphs' colours: the grey square (the glyph's transparent colour), the arrows in the
// button text colour and the circle in the window text colour.
constexpr TColorRef kNavGlyphBackground = 0x808080;  // clGray
constexpr TColorRef kNavArrowColor = 0x80000012;     // clBtnText
constexpr TColorRef kNavCircleColor = 0x80000008;    // clWindowText

// Steps of new MDI children; the space that must remain beyond the next position.
constexpr int32_t kPlacementReserve = 2 * kMinDocWindowWidth;
constexpr int32_t kPlacementInset = 6;

std::unique_ptr<IDocDropTarget> MakeDropTarget(TDocForm& form) {
  if (gDropTargetFactory) return gDropTargetFactory(form);
  return std::make_unique<IDocDropTarget>();
}

// The application's main form when it is an MDI frame with its client window.
TForm* MdiFrame() {
  TApp* app = Application();
  TForm* frame = app ? app->MainForm() : nullptr;
  return frame && frame->FormStyle() == fsMDIForm && frame->ClientHandle() ? frame : nullptr;
}

TOperation* UndoStep(const TDoc& doc, int32_t index) {
  if (index < 0 || index >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(index));
}

std::string DocumentTitle(const TDoc& doc) {
  const std::string name = ExtractFileNamePart(doc.FileName);
  return name.empty() ? doc.FileName : name;
}

}  // namespace

// ---- The host and the drop target ----

TSize IDocFormHost::DocumentAreaSize() {
  if (TForm* frame = MdiFrame()) {
    TRect r;
    win::GetClientRect(frame->ClientHandle(), r);
    return {r.Width(), r.Height()};
  }
  return {win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)};
}

bool IDocFormHost::IsClipBank(const TDoc& doc) const {
  return doc.Flag(dfInternal);
}

IDocFormHost& DocFormHost() {
  static IDocFormHost fallback;
  return gDocFormHost ? *gDocFormHost : fallback;
}

IDocFormHost* SetDocFormHost(IDocFormHost* host) {
  IDocFormHost* previous = gDocFormHost;
  gDocFormHost = host;
  return previous;
}

TDropTargetFactory SetDropTargetFactory(TDropTargetFactory factory) {
  const TDropTargetFactory previous = gDropTargetFactory;
  gDropTargetFactory = factory;
  return previous;
}

bool DocWindowsLocked() {
  return gDocWindowsLocked;
}

void SetDocWindowsLocked(bool locked) {
  gDocWindowsLocked = locked;
}

// ---- Published tables ----

const TClassInfo& TDocForm::StaticClass() {
  static const TFieldInfo fields[] = {
      Field<&TDocForm::Ruler>("Ruler"),
      Field<&TDocForm::VerRuler>("VerRuler"),
      Field<&TDocForm::HorScrlBar95>("HorScrlBar95"),
      Field<&TDocForm::VerScrlBar95>("VerScrlBar95"),
      Field<&TDocForm::NavPanel>("NavPanel"),
      Field<&TDocForm::NavPrevBtn>("NavPrevBtn"),
      Field<&TDocForm::NavObjBtn>("NavObjBtn"),
      Field<&TDocForm::NavNextBtn>("NavNextBtn"),
  };
  static const TMethodInfo methods[] = {
      Method<&TDocForm::FormCloseQuery>("FormCloseQuery"),
      Method<&TDocForm::FormClose>("FormClose"),
      Method<&TDocForm::ControlsEnter>("ControlsEnter"),
      Method<&TDocForm::HorScrlBar95Change>("HorScrlBar95Change"),
      Method<&TDocForm::VerScrlBar95Change>("VerScrlBar95Change"),
  };
  static const TClassInfo info =
      ClassInfoOf<TDocForm, TCommandForm>("TDocForm", {}, fields, methods);
  return info;
}

std::span<const TClassInfo* const> DocWindowClasses() {
  static const TClassInfo* const classes[] = {&TRuler::StaticClass(), &TDocForm::StaticClass()};
  return classes;
}

// ---- Construction and destruction ----

TDocForm* TDocForm::Make(TDoc& doc, bool previewSurface, bool mdiChild) {
  TDocForm* form = TForm::Create<TDocForm>(nullptr, &doc, previewSurface);
  try {
    form->SetUpControls();
    // A document's rulers and caret follow its window (the previewer turns this off again).
    if (!previewSurface) doc.SetFlag(dfRulersFollow, true);
    if (mdiChild && MdiFrame()) form->SetFormStyle(fsMDIChild);
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

TDocForm* TDocForm::CreateFor(TDoc& doc, bool previewSurface) {
  // A document window proper is an MDI child of the main window (made and shown at once);
  // a preview surface, and any window without a frame, stays a hidden pop-up.
  return Make(doc, previewSurface, !previewSurface);
}

TDocForm* TDocForm::CreateHiddenFor(TDoc& doc) { return Make(doc, false, false); }

void TDocForm::ShowAsDocumentWindow() {
  if (FormStyle() == fsMDIChild || !MdiFrame()) return;
  SetFormStyle(fsMDIChild);
  LoadFileIcon();
}

TDocForm::TDocForm(TComponent* owner, TDoc* doc, bool previewSurface)
    : TCommandForm(owner), doc_(doc) {
  if (previewSurface) state_ |= dfsPreviewSurface;
}

TDocForm::~TDocForm() {
  if (aliveFlag_) *aliveFlag_ = false;
  destroying_ = true;
  EndDragFeedback();
  Mouse.DragRows.Clear();
  if (doc_ && doc_->Window == this) doc_->Window = nullptr;
  doc_ = nullptr;
}

void TDocForm::SetUpControls() {
  if (!Ruler || !VerRuler || !HorScrlBar95 || !VerScrlBar95 || !NavPanel || !NavPrevBtn ||
      !NavObjBtn || !NavNextBtn)
    throw Exception("The document window's form description lacks its controls");
  // 2. Controls and view for the current client area; no active control.
  const TRect client = GetClientRect();
  LayoutControls(client);
  SetClientViewRect(client);
  SetActiveControl(nullptr);
  doc_->ClearGoalColumn();
  // 3. The main window's pop-up menus; the vertical ruler.
  IDocFormHost& host = DocFormHost();
  Ruler->SetPopupMenu(host.ResourcePopupMenu("RULER"));
  VerRuler->SetPopupMenu(host.ResourcePopupMenu("VERRULER"));
  HorScrlBar95->SetPopupMenu(host.ResourcePopupMenu("HSCRLBAR"));
  VerScrlBar95->SetPopupMenu(host.ResourcePopupMenu("VSCRLBAR"));
  VerRuler->SetVertical(true);
  // 4. Steps and thumb tracking.
  HorScrlBar95->SetSmallChange(16);
  VerScrlBar95->SetSmallChange(16);
  VerScrlBar95->OnThumbTrack = [this](TControl* sender, int32_t position) {
    ScrollTrackTip(sender, position);
  };
  VerScrlBar95->OnEndTrack = [this](TControl* sender) { FreeTrackTip(sender); };
  // 5. The navigation buttons run their commands.
  const int32_t side = std::max(1, win::GetSystemMetrics(win::SM_CXVSCROLL) - 6);
  const std::pair<TSpeedButton*, int32_t> buttons[] = {
      {NavPrevBtn, kCmdBrowsePrevious}, {NavObjBtn, kCmdSelectBrowseObject}, {NavNextBtn, kCmdBrowseNext}};
  for (const auto& [button, command] : buttons) {
    button->Tag = command;
    button->SetHint(CommandManager().CommandName(command));
    button->OnClick = [](TControl* sender) { CommandManager().ExecuteCommand(sender->Tag); };
    DrawNavigationGlyph(button->GetGlyph(), command, side);
  }
  NavPanel->SetParentBackground(false);
  // The rulers keep their thickness whatever the form font scaled.
  Ruler->SetHeight(kRulerThickness);
  VerRuler->SetWidth(kRulerThickness);
  LoadFileIcon();
}

void TDocForm::SetNavButtonHints() {
  if (NavPrevBtn) NavPrevBtn->SetHint(CommandManager().CommandName(kCmdBrowsePrevious));
  if (NavNextBtn) NavNextBtn->SetHint(CommandManager().CommandName(kCmdBrowseNext));
}

void DrawNavigationGlyph(TBitmap& glyph, int32_t command, int32_t side) {
  side = std::max(1, side);
  glyph.ApplyPixelFormat(pf24bit);
  glyph.ApplySize(side, side);
  TCanvas& canvas = glyph.Canvas();
  canvas.Brush().ApplyColor(kNavGlyphBackground);
  canvas.FillRectangle(TRect{0, 0, side, side});
  if (command == kCmdSelectBrowseObject) {
    const int32_t inset = std::max(2, side / 4);
    canvas.Pen().ApplyColor(ResolveSysColor(kNavCircleColor));
    canvas.Brush().ApplyStyle(bsClear);
    const gdi::HDC dc = canvas.ReadyHandle();
    gdi::Ellipse(dc, inset, inset, side - inset, side - inset);
    canvas.Changed();
    glyph.Changed();
    return;
  }
  // Two stacked triangles of one-pixel bars widening by two pixels a row.
  const int32_t rows = std::max(4, side / 3);
  const int32_t top = (side - 2 * rows) / 2;
  const int32_t centre = side / 2;
  const bool up = command == kCmdBrowsePrevious;
  canvas.Brush().ApplyColor(ResolveSysColor(kNavArrowColor));
  for (int32_t triangle = 0; triangle < 2; ++triangle)
    for (int32_t row = 0; row < rows; ++row) {
      const int32_t half = up ? row : rows - 1 - row;
      const int32_t y = top + triangle * rows + row;
      canvas.FillRectangle(TRect{centre - half, y, centre + half + 1, y + 1});
    }
  glyph.Changed();
}

void TDocForm::LoadFileIcon() {
  // The program's own small document icon stands for every document.
  SetIcon(win::LoadIconA(win::HINSTANCE(), reinterpret_cast<const char*>(win::IDI_APPLICATION)));
}

bool TDocForm::IsReady() const {
  TApp* app = Application();
  if (app && app->Terminated()) return false;
  if (destroying_ || (ComponentState() & csDestroying)) return false;
  if (gDocWindowsLocked) return false;
  return doc_ && doc_->Window == static_cast<const IDocWindow*>(this);
}

// ---- The window handle ----

void TDocForm::CreateParams(TCreateParams& params) {
  TCommandForm::CreateParams(params);
  if (formStyle_ != fsMDIChild) {
    // The hidden rendering surface: a pop-up of the application without frame.
    params.Style = win::WS_POPUP | win::WS_CLIPCHILDREN;
    params.ExStyle = 0;
  }
  params.Style |= win::WS_CLIPCHILDREN;
}

void TDocForm::CreateWindowHandle(const TCreateParams& params) {
  TCommandForm::CreateWindowHandle(params);
  if (!HandleAllocated()) return;
  dropTarget_ = MakeDropTarget(*this);
  dropTarget_->Register(Handle());
  if (formStyle_ == fsMDIChild) PlaceNewMDIChild();
}

void TDocForm::PlaceNewMDIChild() {
  TForm* frame = MdiFrame();
  if (!frame) return;
  IDocFormHost& host = DocFormHost();
  TPoint position = host.NextWindowPosition();
  if (frame->GetMDIChildCount() == 1) {
    position = {0, 0};
  } else {
    const int32_t step = win::GetSystemMetrics(win::SM_CYFRAME) + win::GetSystemMetrics(win::SM_CYSIZE);
    position.X += step;
    position.Y += step;
  }
  const TSize area = host.DocumentAreaSize();
  if (position.X + kPlacementReserve >= area.cx || position.Y + kPlacementReserve >= area.cy)
    position = {0, 0};
  host.SetNextWindowPosition(position);
  win::WINDOWPLACEMENT placement;
  win::GetWindowPlacement(Handle(), &placement);
  placement.rcNormalPosition = {position.X + kPlacementInset, position.Y + kPlacementInset,
                                area.cx - 2 * kPlacementInset, area.cy - 2 * kPlacementInset};
  // A tiny area still gives the window its minimum size.
  placement.rcNormalPosition.Right =
      std::max(placement.rcNormalPosition.Right, placement.rcNormalPosition.Left + kMinDocWindowWidth);
  placement.rcNormalPosition.Bottom =
      std::max(placement.rcNormalPosition.Bottom, placement.rcNormalPosition.Top + kMinDocWindowHeight);
  win::SetWindowPlacement(Handle(), &placement);
}

void TDocForm::DestroyWindowHandle() {
  if (dropTarget_) {
    dropTarget_->Revoke();
    dropTarget_.reset();
  }
  if (HasState(dfsAutoScrollTimer) && HandleAllocated()) {
    win::KillTimer(Handle(), kAutoScrollTimer);
    SetState(dfsAutoScrollTimer, false);
  }
  TCommandForm::DestroyWindowHandle();
}

// ---- What the document asks ----

TSize TDocForm::ClientSize() const {
  if (pendingClient_) return pendingClientSize_;
  const TRect r = const_cast<TDocForm*>(this)->GetClientRect();
  return {r.Width(), r.Height()};
}

void TDocForm::DocumentFreed(bool free) {
  if (doc_) DocFormHost().WindowDocumentFreed(*doc_);
  if (doc_ && doc_->Window == this) doc_->Window = nullptr;
  doc_ = nullptr;
  if (free && messageDepth_ == 0) {
    delete this;
    return;
  }
  // Detached (or freed from inside one of its own messages): the window closes and goes at
  // the next message loop pass, never under the handler that runs now.
  if (HandleAllocated()) win::ShowWindow(Handle(), win::SW_HIDE);
  Release();
}

void TDocForm::WndProc(TMessageRecord& message) {
  ++messageDepth_;
  bool alive = true;
  bool* const outer = aliveFlag_;
  aliveFlag_ = &alive;
  // Leaving a frame: unless the form was freed meanwhile, the depth and the flag go back;
  // when it was, the frames outside learn it too.
  const auto leave = [&] {
    if (!alive) {
      if (outer) *outer = false;
      return;
    }
    --messageDepth_;
    aliveFlag_ = outer;
  };
  try {
    TCommandForm::WndProc(message);
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

// ---- Published handlers ----

void TDocForm::ControlsEnter(TControl* sender) {
  (void)sender;
  SetActiveControl(nullptr);
  if (HandleAllocated()) win::SetFocus(Handle());
}

void TDocForm::HorScrlBar95Change(TControl* sender) {
  (void)sender;
  ScrollBarsChanged(false);
}

void TDocForm::VerScrlBar95Change(TControl* sender) {
  (void)sender;
  ScrollBarsChanged(true);
}

void TDocForm::ScrollBarsChanged(bool vertical) {
  if (!IsReady() || HasState(dfsWindowScrolling)) return;
  TDoc& doc = *doc_;
  if (vertical) {
    const int32_t position = VerScrlBar95->Position();
    ScrollVertTo(doc, position);
    // Past 90 % of an unfinished document: a quarter more pages.
    if (position > MulDiv(VerScrlBar95->Max(), 9, 10) && !PaginationFinished(doc)) {
      const int32_t n = LaidOutPages(doc);
      Paginate(doc, n, n + std::max(1, n / 4) - 1);
    }
  } else {
    ScrollHorzTo(doc, HorScrlBar95->Position());
  }
  IDocFormHost& host = DocFormHost();
  if (host.CompletionPopupShown()) host.HideCompletionPopup();
  StartTickTimer();
}

void TDocForm::FormCloseQuery(TControl* sender, bool& canClose) {
  (void)sender;
  if (ToolbarCustomizing()) {
    canClose = false;
    return;
  }
  canClose = true;
  if (!doc_) return;
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  if (!doc.Modified || host.IsClipBank(doc)) return;
  // A lone header/footer step, or a lock/unlock as the only change since the last save, is
  // no change worth a question.
  if (doc.UndoHistory.Count() == 1 && UndoStep(doc, 0)->CaptionIndex == kHeaderFooterCaption) return;
  if (doc.UndoIndex == doc.SavedUndoIndex + 1) {
    const TOperation* last = UndoStep(doc, doc.UndoIndex);
    if (last && last->CaptionIndex == kLockSelectionCaption) return;
  }
  if (IFieldShell* shell = FieldShell()) shell->ActivateWindow(doc);
  const std::string title = DocumentTitle(doc);
  const std::string text = FormatText(OptionalMessageText(kSaveChangesMessage), {title});
  switch (ShowOptionalMessage(text, mkConfirmation, kSaveChangesMessage)) {
    case mrYes:
      canClose = host.SaveDocument(doc);
      break;
    case mrNo:
      break;
    default:
      canClose = false;
      break;
  }
}

void TDocForm::FormClose(TControl* sender, TCloseAction& action) {
  (void)sender;
  action = caNone;
  TDoc* doc = doc_;
  if (doc) DocFormHost().CloseDocument(*doc);
  PlayEventSound(kCloseDocumentSound);
}

}  // namespace qv
