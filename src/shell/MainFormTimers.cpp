// The main window's timers: background pagination and page fields (1), the font cache (2),
// background spellchecking, the suggestion key and the target blink (9), the spellcheck
// picture counter (10), panning and the stray file name (11), the character map (12), the
// document bar's drag activation (13), and the print dialog, backups, safe copies, the zoom
// buttons' repeat and the spellchecker download offer (100).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "document/content/FieldUpdate.h"
#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "docwindow/DocForm.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "framework/CommonDialogs.h"
#include "framework/Forms.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/BackgroundSpell.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "shell/StringListPopup.h"

namespace qv {

namespace {

constexpr uint32_t kPaginationIdleMs = 300;
constexpr uint32_t kPaginationSliceMs = 50;
constexpr int32_t kPaginationStep = 5;
constexpr int32_t kBackgroundPageLimit = 1000;
constexpr uint32_t kSuggestionKeyIdleMs = 100;
constexpr int32_t kPanDeadZone = 16;
constexpr int32_t kPanPercent = 5;
constexpr int32_t kTargetPanel = 13;

std::unordered_set<const TDoc*>& CutDocuments() {
  static std::unordered_set<const TDoc*> docs;
  return docs;
}
std::unordered_set<const TDoc*>& RepaginationRequests() {
  static std::unordered_set<const TDoc*> docs;
  return docs;
}

// A key press and release sent to the focused window.
void SendKeyToFocus(uint32_t key) {
  const win::HWND focus = win::GetFocus();
  if (!focus) return;
  win::PostMessageW(focus, win::WM_KEYDOWN, key, 1);
  win::PostMessageW(focus, win::WM_KEYUP, key, 0xC0000001u);
}

// The distance the pan moves for one axis: 5 percent (rounded) beyond 16 pixels, else 0.
int32_t PanDelta(int32_t distance) {
  if (std::abs(distance) <= kPanDeadZone) return 0;
  return (distance * kPanPercent + (distance >= 0 ? 50 : -50)) / 100;
}

const TMainTimer& MainTimer(uintptr_t id) {
  for (const TMainTimer& timer : kMainTimers)
    if (timer.Id == id) return timer;
  return kMainTimers.front();
}

}  // namespace

bool BackgroundPaginationSlice(TDoc& doc, IDocLayout& layout) {
  int32_t pages = layout.LaidOutPageCount(doc);
  const uint32_t start = CurrentTickCount();
  uint32_t now = start, longestStep = 0;
  while (!doc.Flag(dfPaginated) && pages < kBackgroundPageLimit) {
    const uint32_t stepStart = now;
    layout.PaginatePages(doc, pages, pages + kPaginationStep - 1);
    const int32_t after = layout.LaidOutPageCount(doc);
    // A layout that made no page ends the slice (the next tick tries again).
    if (after <= pages) break;
    pages = after;
    now = CurrentTickCount();
    longestStep = std::max(longestStep, now - stepStart);
    // The next step starts only when it should end inside the slice: the longest step so far
    // plus a tick of the clock's rounding on each reading.
    if (now - start + longestStep + 2 > kPaginationSliceMs) break;
  }
  return pages >= kBackgroundPageLimit && !doc.Flag(dfPaginated);
}

TTimedPasses& TimedPasses() {
  static TTimedPasses passes{&RunBackupPass, &RunSafeCopyPass};
  return passes;
}

bool TMainForm::PaginationCut(const TDoc& doc) const { return CutDocuments().count(&doc) != 0; }

void TMainForm::RequestFullRepagination(TDoc& doc) { RepaginationRequests().insert(&doc); }

int32_t TMainForm::DisplayedPageCount(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  const int32_t laidOut = layout ? layout->LaidOutPageCount(doc) : doc.Pages.Count();
  return std::max(laidOut, 1);
}

// ---- The tick ---------------------------------------------------------------------------------

void TMainForm::WMTimer(TMessageRecord& message) {
  TApp* app = Application();
  if ((app && app->Terminated()) || ExceptionGuard() || StartupFlag() ||
      CommandManager().HasFlag(cmfCancellable))
    return;
  ++timerTicks_;
  switch (message.WParam) {
    case 1: Timer1(); break;
    case 2:
      if (TFontManager* fonts = FontManager()) fonts->SortSharedFontsByUse();
      KeepWorkTimers();
      break;
    case 9: Timer9(); break;
    case 10:
      if (TDoc* doc = CommandShell().ActiveDoc()) {
        stateCounter_ = (stateCounter_ + 1) % 6;
        if (doc->SpellCheckState == 5) InvalidateUI();
      }
      KeepWorkTimers();
      break;
    case 11:
      if (MiddlePanForm) {
        // The window that pans with its middle button, while it is the active one.
        TDoc* doc = CommandShell().ActiveDoc();
        auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
        if (form && form == MiddlePanForm && form->HandleAllocated()) {
          TPoint mouse{};
          win::GetCursorPos(mouse);
          form->MiddlePanTick(form->ScreenToClient(mouse));
        } else {
          MiddlePanForm = nullptr;
        }
      } else {
        PanningTick();
      }
      if (ClearStrayFileName()) ClearStrayFileNameStep();
      KeepWorkTimers();
      break;
    case 12:
      if (Timer12Listener) Timer12Listener(message);
      KeepWorkTimers();
      break;
    case 13:
      KillTimer(13);
      if (Timer13Listener) Timer13Listener();
      UpdateUI();
      break;
    case 100: Timer100(); break;
    default: break;
  }
}

// ---- Timer 1: pagination and page fields --------------------------------------------------

void TMainForm::Timer1() {
  ICommandShell& shell = CommandShell();
  TDoc* active = shell.ActiveDoc();
  if (active) PaginationTick(*active);
  if (shell.SideBySide())
    for (int32_t i = 0; i < 2; ++i)
      if (TDoc* doc = shell.SideBySideDoc(i); doc && doc != active) PaginationTick(*doc);
  KeepWorkTimers();
}

uint32_t TMainForm::PaginationWorkDueIn(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  if (!layout) return 0;
  // A document cut at the page limit waits unless an edit took it back below it.
  if (RepaginationRequests().count(&doc) ||
      (!doc.Flag(dfPaginated) && (!PaginationCut(doc) || layout->LaidOutPageCount(doc) < kBackgroundPageLimit)))
    return MainTimer(1).Interval;
  // The page fields wait for the user's pause.
  if (PageFieldsRefreshPending(doc)) return std::max(TickTimerLeft(kPageFieldsQuietMs), MainTimer(1).Interval);
  return 0;
}

void TMainForm::PaginationTick(TDoc& doc) {
  const bool dragging = doc.Window && (doc.Window->StateFlags() & dwsDragStates) != 0;
  if (dragging || doc.Flag(dfSpellSlice)) return;
  IDocLayout* layout = DocLayout();
  if (!layout) return;
  if (RepaginationRequests().erase(&doc)) {
    CutDocuments().erase(&doc);
    layout->DropLinesAndPages(doc);
    doc.PushFlagOn(dfKeepView);
    layout->LocatePosition(doc, doc.Caret);
    layout->MoveCaretTo(doc, doc.Caret);
    doc.PopFlag();
    return;
  }
  int32_t pages = layout->LaidOutPageCount(doc);
  // A document that an edit took back below the limit is paginated again.
  if (pages < kBackgroundPageLimit) CutDocuments().erase(&doc);
  if (!doc.Flag(dfPaginated) && !PaginationCut(doc) && TickTimerElapsed(kPaginationIdleMs) &&
      BackgroundPaginationSlice(doc, *layout)) {
    CutDocuments().insert(&doc);
    InvalidateUI();
  }
  RefreshPageFieldsOnTick(doc);
}

// ---- Timer 9: spellchecking, the suggestion key, the target blink -----------------------------

bool TMainForm::TargetBlinks(const TDoc* doc) const {
  return doc && doc->WritingTarget > 0 && WritingTargetProgress(*doc) >= doc->WritingTarget &&
         (Options().View.SBarPanels3 & (1 << kTargetPanel)) && statusPanels_ && statusPanels_->Visible();
}

void TMainForm::Timer9() {
  // The timer stops for the tick, so that a message box shown by it cannot make ticks nest;
  // it starts again at the end when work is left.
  SetWorkTimer(MainTimer(9), 0);
  timer9Runs_ = true;
  struct TRestart {
    TMainForm& Form;
    ~TRestart() {
      Form.timer9Runs_ = false;
      Form.KeepWorkTimers();
    }
  } restart{*this};
  BackgroundSpellcheckTick();
  if (SpellSuggestionKeyPending && TickTimerElapsed(kSuggestionKeyIdleMs)) {
    SpellSuggestionKeyPending = false;
    SendKeyToFocus(VK_DOWN);
  }
  TDoc* doc = CommandShell().ActiveDoc();
  if (TargetBlinks(doc)) {
    const int32_t phase = statusPanels_->BlinkPhase();
    statusPanels_->BlinkTick(CurrentTickCount());
    if (phase != statusPanels_->BlinkPhase() && statusPanels_->HandleAllocated()) statusPanels_->Update();
  }
}

// ---- The timers that run while they have work ------------------------------------------------

uint32_t TMainForm::WorkTimerInterval(const TMainTimer& timer) {
  ICommandShell& shell = CommandShell();
  TDoc* doc = shell.ActiveDoc();
  bool work = true;
  switch (timer.Id) {
    case 1: {
      // The earliest of the active and side-by-side documents' work.
      uint32_t due = doc ? PaginationWorkDueIn(*doc) : 0;
      if (shell.SideBySide())
        for (int32_t i = 0; i < 2; ++i)
          if (TDoc* other = shell.SideBySideDoc(i); other && other != doc)
            if (const uint32_t next = PaginationWorkDueIn(*other); next && (!due || next < due)) due = next;
      return due;
    }
    case 2: {
      const TFontManager* fonts = FontManager();
      work = fonts && fonts->SharedFontsSortPending();
      break;
    }
    case 9: work = BackgroundSpellcheckHasWork() || SpellSuggestionKeyPending || TargetBlinks(doc); break;
    // The spellcheck picture moves while the check moves on.
    case 10: work = doc && doc->SpellCheckState == 5 && BackgroundSpellcheckHasWork(); break;
    case 11: {
      if (MiddlePanForm || ClearStrayFileName()) break;
      const auto* form = doc ? dynamic_cast<const TDocForm*>(doc->Window) : nullptr;
      work = form && (form->StateFlags() & dwsPanning);
      break;
    }
    case 12: work = static_cast<bool>(Timer12Listener); break;
    case 100: {
      ISpellHooks* hooks = SpellHooks();
      if ((PrintDialogShown && PrintDialogShown()) || (statusPanels_ && statusPanels_->RepeatPending()) ||
          (hooks && hooks->SpellcheckerDownloadPending()))
        break;
      // Backups and safe copies alone: one tick when the next pass is due (at most a minute
      // ahead, so that a changed clock is noticed).
      const uint32_t due = TimedCopiesDueIn();
      return due == 0 ? 0 : std::clamp<uint32_t>(due, timer.Interval, 60000);
    }
    default: break;
  }
  return work ? timer.Interval : 0;
}

bool TMainForm::WorkTimerRuns(uintptr_t id) const {
  for (size_t i = 0; i < kMainTimers.size(); ++i)
    if (kMainTimers[i].Id == id) return (workTimers_ & (1u << i)) != 0;
  return false;
}

void TMainForm::SetWorkTimer(const TMainTimer& timer, uint32_t interval) {
  const size_t index = static_cast<size_t>(&timer - kMainTimers.data());
  const uint32_t bit = 1u << index;
  const bool runs = (workTimers_ & bit) != 0;
  if (interval == 0) {
    if (!runs) return;
    KillTimer(timer.Id);
    workTimers_ &= ~bit;
    return;
  }
  if (runs && workTimerIntervals_[index] == interval) return;
  SetTimer(timer.Id, interval);
  workTimers_ |= bit;
  workTimerIntervals_[index] = interval;
}

void TMainForm::KeepWorkTimers() {
  if (!HandleAllocated()) return;
  for (const TMainTimer& timer : kMainTimers) {
    if (!timer.WhileWork || (timer.Id == 9 && timer9Runs_)) continue;
    SetWorkTimer(timer, WorkTimerInterval(timer));
  }
}

// ---- Timer 11: panning ------------------------------------------------------------------------

void TMainForm::PanningTick() {
  TDoc* doc = CommandShell().ActiveDoc();
  auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
  if (!form || !(form->StateFlags() & dwsPanning) || !form->HandleAllocated()) return;
  const TPoint origin = form->ClientToScreen(form->PanOrigin);
  TPoint mouse{};
  win::GetCursorPos(mouse);
  const int32_t dx = PanDelta(mouse.X - origin.X);
  const int32_t dy = PanDelta(mouse.Y - origin.Y);
  if (dx == 0 && dy == 0) return;
  const TRect view = form->ViewRect();
  const int32_t x = std::clamp(doc->ScrollX + dx, 0, std::max(0, doc->DocumentWidth - view.Width()));
  const int32_t y = std::clamp(doc->ScrollY + dy, 0, std::max(0, doc->DocumentHeight - view.Height()));
  if (x == doc->ScrollX && y == doc->ScrollY) return;
  const int32_t oldX = doc->ScrollX, oldY = doc->ScrollY;
  doc->ScrollX = x;
  doc->ScrollY = y;
  if (x != oldX) form->ScrollBy(x - oldX, 0);
  if (y != oldY) form->ScrollBy(0, y - oldY);
  form->SyncScrollBars();
}

// ---- Timer 100: print dialog, backups, safe copies, zoom repeat, download offer ---------------

void TMainForm::Timer100() {
  if (PrintDialogControlsTick) PrintDialogControlsTick();
  const TTimedPasses& passes = TimedPasses();
  if (passes.Backup) passes.Backup();
  // No outside thesaurus window exists to keep in front.
  if (passes.SafeCopy) passes.SafeCopy();
  if (statusPanels_) statusPanels_->RepeatTick(CurrentTickCount());
  if (TickTimerElapsed(5000) && Enabled() && !win::GetCapture() && !StringListPopupOpen())
    if (ISpellHooks* hooks = SpellHooks(); hooks && hooks->OfferSpellcheckerDownload()) {
      Close();
      return;
    }
  KeepWorkTimers();
}

}  // namespace qv
