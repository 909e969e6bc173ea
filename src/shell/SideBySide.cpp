// Side-by-side viewing of two document windows and the updates that concern every open
// document (view settings, reformatting, the palette and view flags of the document being
// painted). Also the default window arranger over the document windows.
#include <algorithm>
#include <map>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/layout/WindowPaint.h"
#include "document/model/ColorManager.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "platform/window/Mdi.h"
#include "shell/WindowArranging.h"

namespace qv {

namespace {

constexpr int32_t kSbsZoomCommand = 206100;
constexpr uint8_t kSbsRulersInFullScreen = 0x04;

TDocForm* SbsForm(TDoc& doc) { return dynamic_cast<TDocForm*>(doc.Window); }

// Activates the document's window without its activation sound (sounds are resumed also when
// the activation throws).
void SbsActivateQuietly(IDocWindowArranger& w, TDoc& doc) {
  TQuietSounds quiet;
  w.Activate(doc);
}

// The default: the document windows themselves.
class TDocFormArranger : public IDocWindowArranger {};

TDocFormArranger gSbsDefaultArranger;
IDocWindowArranger* gSbsArranger = nullptr;
// "Minimize all" bookkeeping of the default arranger: a bit of the window's state word
// (above the document window's own bits) tells that "Minimize all" minimised it, and the
// state it had is kept beside it; an entry counts only while its window has the bit, so a
// window made later at the same address never takes an old state.
constexpr uint32_t kSbsMinimizedByAll = 0x80000000u;
std::map<const TDoc*, int32_t> gSbsMinimizedByAll;

// Runs the Zoom command with a parameter for the document.
void SbsApplyZoom(TDoc& doc, int32_t percent, uint8_t kind) {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  if (!manager) return;
  TCommandParam param;
  const auto p = static_cast<uint16_t>(std::clamp(percent, 0, 0xFFFF));
  param.Bytes = {static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>(p >> 8), kind, 0};
  manager->PushTargetDoc(&doc);
  try {
    manager->ExecuteCommandWithParam(kSbsZoomCommand, param);
  } catch (...) {
    manager->PopTargetDoc();
    throw;
  }
  manager->PopTargetDoc();
}

bool SbsOpen(TDocDispatcher& d, TDoc* doc) { return doc && d.Holds(*doc); }

}  // namespace

// ---- The default arranger ----

bool IDocWindowArranger::HasWindow(TDoc& doc) { return SbsForm(doc) != nullptr; }
int32_t IDocWindowArranger::WindowState(TDoc& doc) {
  TDocForm* form = SbsForm(doc);
  return form ? static_cast<int32_t>(form->WindowState()) : 0;
}
void IDocWindowArranger::SetWindowState(TDoc& doc, int32_t state) {
  if (TDocForm* form = SbsForm(doc)) form->SetWindowState(static_cast<TWindowState>(std::clamp(state, 0, 2)));
}
TRect IDocWindowArranger::NormalRect(TDoc& doc) {
  TDocForm* form = SbsForm(doc);
  return form ? form->GetBoundsRect() : TRect{};
}
void IDocWindowArranger::SetNormalRect(TDoc& doc, const TRect& rect) {
  TDocForm* form = SbsForm(doc);
  if (!form) return;
  if (form->WindowState() != wsNormal) form->SetWindowState(wsNormal);
  form->SetBoundsRect(rect);
}
void IDocWindowArranger::BringToFront(TDoc& doc) {
  if (TDocForm* form = SbsForm(doc)) form->BringToFront();
}
void IDocWindowArranger::Activate(TDoc& doc) {
  if (TDocForm* form = SbsForm(doc)) form->SetFocus();
}
TSize IDocWindowArranger::DocumentArea() { return DocFormHost().DocumentAreaSize(); }
bool IDocWindowArranger::MinimizedByMinimizeAll(TDoc& doc) {
  TDocForm* form = SbsForm(doc);
  return form && form->HasState(kSbsMinimizedByAll);
}
void IDocWindowArranger::SetMinimizedByMinimizeAll(TDoc& doc, bool on, int32_t previousState) {
  TDocForm* form = SbsForm(doc);
  if (!form) return;
  form->SetState(kSbsMinimizedByAll, on);
  if (on)
    gSbsMinimizedByAll[&doc] = previousState;
  else
    gSbsMinimizedByAll.erase(&doc);
}
int32_t IDocWindowArranger::StateBeforeMinimizeAll(TDoc& doc) {
  const auto it = gSbsMinimizedByAll.find(&doc);
  return it == gSbsMinimizedByAll.end() || !MinimizedByMinimizeAll(doc) ? 0 : it->second;
}
bool IDocWindowArranger::FullScreen() { return CommandShell().FullScreen(); }

void IDocWindowArranger::Cascade() {
  TMainForm* form = GetMainForm();
  if (form && form->ClientHandle()) win::SendMessageA(form->ClientHandle(), win::WM_MDICASCADE, 0, 0);
}

void IDocWindowArranger::Tile(bool horizontal) {
  TMainForm* form = GetMainForm();
  if (form && form->ClientHandle()) win::SendMessageA(form->ClientHandle(), win::WM_MDITILE, horizontal ? 1 : 0, 0);
}

// The main window's placement before full screen.
TWindowPlacementRecord gSbsMainPlacement;

// Runs a change of the main window's border style, which makes its window again. The document
// windows are children of its MDI client window, which goes with it, so they let their windows
// go first (each keeping its placement) and get new ones in the new client window afterwards:
// the bottom of the z-order first, the active one activated last.
template <typename TChange>
void SbsRemakeMainWindow(TMainForm& form, TChange change) {
  struct TKept {
    TDocForm* Form;
    win::WINDOWPLACEMENT Placement;
  };
  std::vector<TKept> kept;
  TForm* active = form.GetActiveMDIChild();
  const win::HWND client = form.ClientHandle();
  for (win::HWND h = client ? win::GetWindow(client, win::GW_CHILD) : win::HWND(); h;
       h = win::GetWindow(h, win::GW_HWNDNEXT)) {
    auto* child = dynamic_cast<TDocForm*>(ControlFromWindow(h));
    TKept k{child, {}};
    if (child && child->FormStyle() == fsMDIChild && win::GetWindowPlacement(h, &k.Placement)) kept.push_back(k);
  }
  for (const TKept& k : kept) k.Form->DestroyHandle();
  change();
  if (!form.ClientHandle()) return;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    it->Form->UpdateControlState();
    if (it->Form->HandleAllocated()) win::SetWindowPlacement(it->Form->Handle(), &it->Placement);
  }
  if (active && active->HandleAllocated())
    win::SendMessageA(form.ClientHandle(), win::WM_MDIACTIVATE, active->Handle().Value, 0);
}

void IDocWindowArranger::EnterFullScreen() {
  TMainForm* form = GetMainForm();
  if (!form) return;
  gSbsMainPlacement = TWindowPlacementRecord{static_cast<int32_t>(form->WindowState()), form->GetBoundsRect()};
  if (form->HandleAllocated()) {
    win::WINDOWPLACEMENT placement;
    if (win::GetWindowPlacement(form->Handle(), &placement)) gSbsMainPlacement.Normal = placement.rcNormalPosition;
  }
  form->SetFullScreen(true);
  // Maximised without border: the main window's size limits put the frame off the monitor,
  // which the window system shows as full screen.
  SbsRemakeMainWindow(*form, [form] { form->SetBorderStyle(bsNone); });
  if (form->WindowState() == wsMaximized) form->SetWindowState(wsNormal);
  form->SetWindowState(wsMaximized);
}

void IDocWindowArranger::LeaveFullScreen() {
  TMainForm* form = GetMainForm();
  if (!form) return;
  form->SetFullScreen(false);
  SbsRemakeMainWindow(*form, [form] { form->SetBorderStyle(bsSizeable); });
  form->SetWindowState(wsNormal);
  form->SetBoundsRect(gSbsMainPlacement.Normal);
  form->SetWindowState(static_cast<TWindowState>(std::clamp(gSbsMainPlacement.State, 0, 2)));
}

IDocWindowArranger& DocWindowArranger() { return gSbsArranger ? *gSbsArranger : gSbsDefaultArranger; }
IDocWindowArranger* SetDocWindowArranger(IDocWindowArranger* arranger) {
  IDocWindowArranger* previous = gSbsArranger;
  gSbsArranger = arranger;
  return previous;
}

// ---- Side by side ----

void TDocDispatcher::SetSideBySide(TDoc* first, TDoc* second) {
  IDocWindowArranger& w = DocWindowArranger();
  if (first && second) {
    if (first == second || !Holds(*first) || !Holds(*second)) return;
    if (second->ViewMode != first->ViewMode) second->SetViewMode(first->ViewMode);
    SideBySideFirst = first;
    SideBySideSecond = second;
    SetFlag(dsSideBySideOn, true);
    const bool arrangedBefore = SideBySideArranged;
    if (!arrangedBefore) {
      TDoc* docs[2] = {first, second};
      const int32_t firstState = w.WindowState(*first);
      for (int i = 0; i < 2; ++i) {
        TSideBySideSaved& saved = SideBySideSaved[i];
        saved.State = i == 0 ? firstState : (firstState == 2 ? 2 : w.WindowState(*second));
        saved.Normal = w.NormalRect(*docs[i]);
        saved.Zoom = docs[i]->Zoom;
        saved.ZoomKind = docs[i]->ZoomMode;
        saved.SyncScrollOffset = 0;
      }
    }
    if (TDoc* active = GetActiveDoc(); active && active != first && active != second) w.SetWindowState(*active, 0);
    const TSize area = w.DocumentArea();
    const int32_t width = std::max(area.cx - 4, 0);
    const int32_t height = std::max(area.cy - 4, 0);
    if (!Options().Internal.SideBySide_Orientation) {
      w.SetNormalRect(*first, TRect{0, 0, width, height / 2});
      w.SetNormalRect(*second, TRect{0, height / 2, width, height / 2 + height / 2});
    } else {
      w.SetNormalRect(*first, TRect{0, 0, width / 2, height});
      w.SetNormalRect(*second, TRect{width / 2, 0, width / 2 + width / 2, height});
    }
    for (TDoc* doc : {first, second})
      SbsApplyZoom(*doc, Options().Internal.SideBySide_Zoom, Options().Internal.SideBySide_ZoomKind);
    w.BringToFront(*second);
    SbsActivateQuietly(w, *first);
    if (!arrangedBefore && Options().Internal.SideBySide_SyncScroll) second->ScrollTo(TPoint{second->ScrollX, first->ScrollY});
    SideBySideArranged = true;
    CommandShell().InvalidateUI();
    return;
  }
  SetFlag(dsSideBySideOn, false);
  TDoc* active = GetActiveDoc();
  TDoc* pair[2] = {SideBySideFirst, SideBySideSecond};
  for (int i = 1; i >= 0; --i) {
    TDoc* doc = pair[i];
    if (!SbsOpen(*this, doc)) continue;
    const TSideBySideSaved& saved = SideBySideSaved[i];
    w.SetNormalRect(*doc, saved.Normal);
    w.SetWindowState(*doc, saved.State == 0 ? 0 : saved.State == 1 ? 1 : 2);
    SbsApplyZoom(*doc, saved.Zoom, saved.ZoomKind);
  }
  if (active && Holds(*active)) SbsActivateQuietly(w, *active);
  SideBySideArranged = false;
  SideBySideFirst = nullptr;
  SideBySideSecond = nullptr;
  CommandShell().InvalidateUI();
}

void TDocDispatcher::SwapSideBySide() {
  if (!SideBySideOn() || !SideBySideFirst || !SideBySideSecond) return;
  IDocWindowArranger& w = DocWindowArranger();
  const TWindowPlacementRecord a = w.Placement(*SideBySideFirst);
  const TWindowPlacementRecord b = w.Placement(*SideBySideSecond);
  w.SetPlacement(*SideBySideFirst, b);
  w.SetPlacement(*SideBySideSecond, a);
  std::swap(SideBySideFirst, SideBySideSecond);
  std::swap(SideBySideSaved[0], SideBySideSaved[1]);
}

TDoc* TDocDispatcher::SideBySidePartner(TDoc& doc, int32_t& distance) {
  distance = 0;
  if (!SideBySideOn() || !Options().Internal.SideBySide_SyncScroll) return nullptr;
  if (&doc == SideBySideFirst && SbsOpen(*this, SideBySideSecond)) {
    distance = SideBySideSaved[0].SyncScrollOffset;
    return SideBySideSecond;
  }
  if (&doc == SideBySideSecond && SbsOpen(*this, SideBySideFirst)) {
    distance = SideBySideSaved[1].SyncScrollOffset;
    return SideBySideFirst;
  }
  return nullptr;
}

// ---- Document-wide updates ----

void TDocDispatcher::ApplyViewSettings() {
  IDocWindowArranger& w = DocWindowArranger();
  const bool fullScreen = CommandShell().FullScreen();
  for (TDoc* doc : Documents) {
    if (w.WindowState(*doc) == 1) continue;
    TDocForm* form = SbsForm(*doc);
    if (!form) continue;
    doc->PushFlagOff(dfRulersFollow);
    form->Relayout();
    doc->SetZoom(doc->Zoom);
    if (!fullScreen || (Options().View.FS_GUI & kSbsRulersInFullScreen) != 0) form->RefreshRulers();
    doc->PopFlag();
    form->UpdateCaret();
  }
  CommandShell().UpdateUI();
}

void TDocDispatcher::ReformatAll() {
  for (TDoc* doc : Documents) ::qv::ReformatAll(*doc);
}

void TDocDispatcher::ApplyDocColorScheme(TDoc* doc) {
  if (!doc) return;
  if (doc->PrintPreview)
    ColorManager().UseDefaultPalette();
  else
    ColorManager().UseSchemePalette();
}

void TDocDispatcher::ApplyDocViewFlags(TDoc* doc) {
  if (!doc) return;
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  if (manager) manager->PushTargetDoc(doc);
  try {
    OptionsHolder().ApplyViewFlags(doc->PrintPreview ? OptionsHolder().Data().Preview.Flags
                                                     : OptionsHolder().Data().NormalViewFlags);
  } catch (...) {
    if (manager) manager->PopTargetDoc();
    throw;
  }
  if (manager) manager->PopTargetDoc();
}

}  // namespace qv
