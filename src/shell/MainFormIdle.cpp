// The main window's interface refresh, its idle handler and the application's exception
// handler.
#include <climits>
#include <unordered_map>

#include "document/editing/Clipboard.h"
#include "document/editing/DocPasses.h"
#include "document/editing/EditServices.h"
#include "document/model/Proofing.h"
#include "document/editing/Formatting.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/Paste.h"
#include "document/model/Styles.h"
#include "document/layout/Caret.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "docwindow/DocForm.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/EventSounds.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/KeyState.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/shell/Shell.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/CommandBarBand.h"
#include "shell/DocTabBar.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

bool gExceptionGuard = false;
bool gUpdatingUI = false;
uint32_t gLastStatisticsSlice = 0;
bool gStatisticsSliceRan = false;
uint32_t gLastUserInput = 0;

constexpr int32_t kBusyFlag = 120;
constexpr int32_t kRestoreSideBySide = 90405;
constexpr int32_t kShowClipBank = 6400;
constexpr int32_t kEnglishPrimary = 9;
constexpr uint32_t kFragmentPreviewStepMs = 500;
constexpr uint32_t kStatisticsPanels = (1u << 7) | (1u << 8) | (1u << 9);
constexpr int32_t kPaste = 3360;
constexpr int32_t kPasteAsEnvironment = 3380;
constexpr int32_t kClipBankAppendSound = 2380;
constexpr int32_t kStatisticsDone = -1;
constexpr int32_t kStatisticsRestart = INT32_MAX;
constexpr int32_t kTargetReached = INT32_MAX;
// The statistics pass's own wake-up of the loop (a main-window timer beside those of
// kMainTimers; its tick does nothing but bring the idle pass that runs the next slice or
// shows the totals). The pass sets it while it has work and kills it once it has none.
constexpr uintptr_t kStatisticsWakeTimer = 14;

// The statistics pass of one document: the countdown paragraph (kStatisticsRestart: start
// again from the end of the notes; below 0: done), the counts cached per paragraph (the
// first value 0 = not counted) and the writing target's progress.
struct TStatisticsState {
  int32_t Countdown = kStatisticsRestart;
  std::vector<std::array<int32_t, 3>> Cache;  // chars without blanks + 1, with blanks, words
  int32_t CharsWithoutBlanks = 0, CharsWithBlanks = 0, Words = 0;
  int32_t Progress = 0;
  // The first paragraph when the state was made: a new document at a freed one's address
  // starts afresh.
  const TPar* FirstPar = nullptr;
};
std::unordered_map<const TDoc*, TStatisticsState>& StatisticsStates() {
  static std::unordered_map<const TDoc*, TStatisticsState> states;
  return states;
}

// The statistics pass wants the loop back after delay ms (0: not at all).
void WakeForStatistics(TMainForm& form, uint32_t delay) {
  if (!form.HandleAllocated()) return;
  if (delay == 0)
    form.KillTimer(kStatisticsWakeTimer);
  else
    form.SetTimer(kStatisticsWakeTimer, delay);
}

// Characters without and with blanks and words of one paragraph (its mark not counted).
std::array<int32_t, 3> CountParagraph(TPar& par) {
  par.BuildPlainText();
  const char16_t* chars = par.PlainChars();
  int32_t without = 0, with = 0, words = 0;
  bool inWord = false;
  for (int32_t i = 0; chars && i < par.Length(); ++i) {
    const char16_t c = chars[i];
    if (c < 0x20 && c != 9) {
      inWord = false;
      continue;
    }
    ++with;
    const bool blank = c == ' ' || c == 9 || c == 0xA0;
    if (!blank) ++without;
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return {without + 1, with, words};
}

}  // namespace

bool ExceptionGuard() { return gExceptionGuard; }
uint32_t LastUserInputTick() { return gLastUserInput; }
void NoteUserInput() { gLastUserInput = StartTickTimer(); }

// ---- The refresh ----------------------------------------------------------------------------

void TMainForm::UpdateUI() {
  TApp* app = Application();
  ICommandShell& shell = CommandShell();
  TDoc* active = shell.ActiveDoc();
  if (gUpdatingUI || (app && app->Terminated()) || gExceptionGuard || uiBlocked_ ||
      (active && active->Flag(kBusyFlag)))
    return;
  gUpdatingUI = true;
  uiRequested_ = false;
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  if (manager) manager->PushTargetDoc(active);
  struct TEnd {
    TCommandManager* Manager;
    ~TEnd() {
      if (Manager) Manager->PopTargetDoc();
      gUpdatingUI = false;
    }
  } end{manager};
  ++updateCount_;
  DisableAlign();
  struct TAlignBack {
    TMainForm* Form;
    ~TAlignBack() { Form->EnableAlign(); }
  } alignBack{this};
  if (manager && mainMenu_) {
    manager->SetMainMenu(mainMenu_);
    manager->UpdateMenu(mainMenu_);
    manager->UpdateFavoritesMenu();
    manager->UpdateRecentDocumentsMenu();
    manager->UpdateWindowMenu();
  }
  if (active) {
    if (IDocShell* docShell = DocShell()) docShell->ApplyDocViewFlags(*active);
  }
  if (BarsRefresh) BarsRefresh();
  if (FloatingFormsRefresh) FloatingFormsRefresh();
  commandBarsBuilt_ = true;
  UpdateStatusBarContent();
}

// ---- The idle handler ------------------------------------------------------------------------

void TMainForm::IdleHandler() {
  TApp* app = Application();
  if (!app || app->Terminated() || !app->MainForm() || StartupFlag() || gExceptionGuard) return;
  // Results of programs this process started arrive here.
  shell::Shell().PollResults();
  ICommandShell& shell = CommandShell();
  // 1. Clipboard data: a history item when the content changed.
  if (clipboardChanged_ && TickTimerElapsed(50)) {
    if (TClipboardManager* clipboard = ClipboardManager(); clipboard && clipboard->Open(0)) {
      clipboardChanged_ = false;
      if (clipboard->CanPaste()) {
        const bool changed = clipboard->ContentChanged();
        if (Options().Edit.ClprdHstr && changed) clipboard->AddHistoryItem();
        if (shell.RaviziBankCollecting() && Enabled() && changed) CollectIntoClipBank(*clipboard);
      }
      clipboard->Close();
      InvalidateUI();
    }
  }
  // 2. A clipboard change that no notice reported re-joins the watch.
  IdleClipboardWatch();
  // 3. The documents' deferred window work.
  IdleDocuments();
  // 4. The refresh: when asked for, or when an auto-hidden band is not in the state it
  // should be in.
  TMainBars* bars = MainBars();
  bool refresh = uiRequested_;
  if (!refresh && bars && bars->Band() && bars->IsBandAutoHidden())
    refresh = bars->Band()->Visible() == bars->BandShouldHide();
  if (refresh && !PrintingRuns()) UpdateUI();
  // 5. The cursor.
  if (cursorRestore_) {
    cursorRestore_ = false;
    if (TDoc* doc = shell.ActiveDoc(); doc && !InMouseDragState(*doc)) RestoreDocCursor();
  }
  // 6. Side-by-side arrangement.
  if (SideBySidePending && !closeQueryRunning_) IdleSideBySide();
  // 7. The clip bank shown, then the document the dispatcher keeps for activation.
  if (ClipBankDisplayPending) IdleClipBankDisplay();
  // 8. The clip library's preview.
  if (ClipLibraryRefreshPending && MainWindowParts().ClipLibraryHasNodes()) {
    ClipLibraryRefreshPending = false;
    MainWindowParts().RefreshClipLibraryPreview();
  }
  // 9. One deferred message box.
  IdleDeferredMessage();
  // 10. The windows' view settings.
  if (ViewSettingsPending) {
    ViewSettingsPending = false;
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->ApplyViewSettings();
  }
  // 11. The progress shown flag goes with an enabled window.
  if (Enabled()) progressShown_ = false;
  // 12. The "Full preview" button: the bars chain it after this handler (MainBars.cpp).
  // 13. The next misspelling that command 845 asked for; asked again while the document's
  // check runs and nothing was found.
  if (NextMisspellingRequested && TickTimerElapsed(10)) {
    NextMisspellingRequested = false;
    if (TDoc* doc = shell.ActiveDoc(); doc && app->Active() && SpellHooks())
      if (!SpellHooks()->ShowNextMisspelling(*doc) && doc->SpellCheckState == 5) NextMisspellingRequested = true;
    StartTickTimer();
  }
  // 14. Statistics and the writing target.
  IdleStatistics();
  // 15. A document remembered for activation.
  if (activateAtIdle_) {
    TDoc* doc = activateAtIdle_;
    activateAtIdle_ = nullptr;
    for (TDoc* open : shell.Documents())
      if (open == doc) {
        if (doc->Window) FormatMainForm().ActivateDocumentWindow(*doc);
        break;
      }
  }
  // 16. The document bar drops the close box of a tab the pointer left.
  if (bars && bars->DocBar()) bars->DocBar()->CheckHover();
  // 17. Something dropped on a tab: the document bar queued its message box (step 9).
  // 18. The English overused-words data for word completion, once the user pauses.
  if (Options().Edit.PowerType && !Proofing().OverusedWordsReady(kEnglishPrimary) && TickTimerElapsed(5000))
    Proofing().PrepareOverusedWords(kEnglishPrimary);
  // 19. The Customize Toolbars dialog's idle step.
  if (MainWindowParts().CustomizingToolbars()) MainWindowParts().CustomizeToolbarsIdle();
  // 20. A changed selection of the Control Board's bookmark or index list.
  if (MainWindowParts().ControlBoardListSelectionChanged()) InvalidateUI();
  // 21. The active document's colour scheme, unless a print run uses the print palette.
  if (!PrintingRuns())
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->ApplyDocColorScheme(shell.ActiveDoc());
  // 22. The timers of work that comes and goes run while it is there: an edit, an opened or
  // activated document, an option switched on or a pan started wakes them here.
  KeepWorkTimers();
}

// Side by side again: in side-by-side view the pair is restored (command 90405); otherwise
// the pair viewed last starts again when both are still open. Either way the second of the
// pair keeps the focus when it had it.
void TMainForm::IdleSideBySide() {
  SideBySidePending = false;
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher) return;
  ICommandShell& shell = CommandShell();
  TDoc* second = nullptr;
  if (dispatcher->SideBySideOn()) {
    second = dispatcher->SideBySideSecond;
    CommandManager().ExecuteCommand(kRestoreSideBySide);
  } else {
    TDoc* first = dispatcher->LastSideBySideFirst;
    second = dispatcher->LastSideBySideSecond;
    const std::vector<TDoc*> open = shell.Documents();
    auto isOpen = [&](TDoc* doc) { return doc && std::find(open.begin(), open.end(), doc) != open.end(); };
    if (!isOpen(first) || !isOpen(second) || first == second) return;
    dispatcher->SetSideBySide(first, second);
  }
  if (second && shell.ActiveDoc() == second && second->Window) FormatMainForm().ActivateDocumentWindow(*second);
}

// The clip bank shown (command 6400), then the document the dispatcher keeps for activation
// comes to the front without its sounds.
void TMainForm::IdleClipBankDisplay() {
  ClipBankDisplayPending = false;
  CommandManager().ExecuteCommand(kShowClipBank);
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher || dispatcher->DocToActivate.empty()) return;
  TDoc* doc = dispatcher->FindDocument(dispatcher->DocToActivate, true);
  dispatcher->DocToActivate.clear();
  if (!doc || !doc->Window) return;
  TQuietSounds quiet;
  FormatMainForm().ActivateDocumentWindow(*doc);
}

// The new paragraph of the clip bank takes the formats of the default paragraph style of
// the template for the clipboard's kind of data, as part of the paragraph break's Undo step.
static void ApplyClipBankTemplateFormat(TDoc& doc, bool textOnly) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher) return;
  TDoc* templ = dispatcher->LoadTemplate(TemplateNameForFormat(textOnly ? 6 : 0));
  if (!templ) return;
  const bool owned = !dispatcher->Holds(*templ);
  TCharFormat chars = DefaultCharFormat();
  TParFormat pars = DefaultParFormat();
  const bool found = templ->Styles && templ->Styles->Count() > 0;
  if (found) ResolveStyleFormats((*templ->Styles)[0], &chars, &pars, 0);
  if (owned) delete templ;
  if (!found) return;
  pars[paStyle] = 0;
  const int32_t par = doc.Caret.Par;
  TDocRange paragraph, caret;
  MakeDocRange(par, 0, par, doc.ParLength(par), paragraph);
  caret.Start = caret.End = doc.Caret;
  const uint32_t serial = doc.LastOperationSerial();
  FormatParagraphs(doc, nullptr, &paragraph, pars);
  // An empty paragraph's mark carries the format the pasted text starts with.
  FormatFont(doc, nullptr, doc.ParLength(par) == 1 ? &paragraph : &caret, chars);
  if (doc.LastOperationSerial() == serial) return;
  // Every step after the paragraph break joins it.
  for (int32_t i = doc.UndoIndex; i > 0 && i < doc.UndoHistory.Count(); --i) {
    auto* step = static_cast<TOperation*>(doc.UndoHistory.Get(i));
    if (step->Serial <= serial) break;
    step->JoinedToPrevious = 1;
  }
}

// Clipboard data goes into the clip bank: after a paragraph break when the bank holds
// something, as plain text or with its formatting as the option says. Data the program
// copied out of the clip bank itself is not collected again.
void TMainForm::CollectIntoClipBank(TClipboardManager& clipboard) {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  TRaviziBank* bank = clipboard.GetClipBank();
  if (!manager || !bank) return;
  TDoc& doc = bank->Doc();
  if (TDoc* active = CommandShell().ActiveDoc();
      active == &doc && clip::Clipboard().Owner() == clipboard.OwnerWindow())
    return;
  {
    TQuietSounds quiet;
    const bool wasEmpty = bank->IsEmpty();
    const bool textOnly = clipboard.HoldsTextOnly();
    manager->PushTargetDoc(&doc);
    struct TPop {
      TCommandManager* Manager;
      ~TPop() { Manager->PopTargetDoc(); }
    } pop{manager};
    if (doc.IsHeaderFooterEdited()) EndHeaderFooterEditing(doc);
    if (!AskClipBankPaste()) return;
    if (!wasEmpty && !doc.HasSelection()) {
      TAutocorrectOptions& autocorrect = Options().Autocorrect;
      const bool asYouType = autocorrect.AsYouType;
      autocorrect.AsYouType = false;
      try {
        manager->ExecuteCommand(cmd::InsertParagraphEndMark);
      } catch (...) {
        autocorrect.AsYouType = asYouType;
        throw;
      }
      autocorrect.AsYouType = asYouType;
      if (!Options().Edit.RaviziBankCollectsPlainText) ApplyClipBankTemplateFormat(doc, textOnly);
    }
    manager->ExecuteCommand(Options().Edit.RaviziBankCollectsPlainText ? kPasteAsEnvironment : kPaste);
  }
  PlayEventSound(kClipBankAppendSound);
}

void TMainForm::IdleClipboardWatch() {
  const uint32_t sequence = clip::Clipboard().SequenceNumber();
  if (sequence != clipboardSequence_) {
    clipboardSequence_ = sequence;
    lastClipboardChange_ = CurrentTickCount();
    if (lastClipboardChange_ == 0) lastClipboardChange_ = 1;
  }
  if (lastClipboardChange_ != 0 && CurrentTickCount() - lastClipboardChange_ > 5000) {
    lastClipboardChange_ = 0;
    joiningChain_ = true;
    LeaveClipboardChain();
    JoinClipboardChain();
    joiningChain_ = false;
    clipboardChanged_ = true;
  }
}

void TMainForm::IdleDocuments() {
  std::vector<TDoc*> docs = CommandShell().Documents();
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    TDoc* doc = *it;
    // The windows' pending relayout, scroll-bar sizes and caret requests are the document
    // window's own (it runs them when it is shown and sized); a running fragment preview
    // advances one step every 500 ms.
    if (doc && doc->PreviewState != 0 && CurrentTickCount() - doc->PreviewTick > kFragmentPreviewStepMs)
      FragmentPreviewStep(*doc);
  }
}

void TMainForm::IdleDeferredMessage() {
  for (TQueuedMessage& queued : TakeQueuedMessages()) deferredMessages_.push_back(std::move(queued));
  if (deferredMessages_.empty() || showingDeferred_) return;
  showingDeferred_ = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{showingDeferred_};
  const TQueuedMessage message = deferredMessages_.front();
  deferredMessages_.erase(deferredMessages_.begin());
  ShowQueuedMessage(message);
}

// An edit restarts the countdown (RestartStatistics, from the edit shell's refresh mark); the
// idle pass that follows the edit finds the work here. Slices run at least 50 ms apart, and
// the loop must come back for each of them and, once the totals are summed, for the refresh
// that shows them: the pass keeps its own wake-up for that, since nothing else need wake an
// idle program.
void TMainForm::IdleStatistics() {
  TDoc* doc = CommandShell().ActiveDoc();
  auto& states = StatisticsStates();
  // States of documents that are no longer open go; the active document's stays whatever the
  // list says (dropped on every pass, its count would start again and refresh the interface
  // every 50 ms for ever).
  std::vector<TDoc*> open = CommandShell().Documents();
  for (auto it = states.begin(); it != states.end();) {
    if (it->first != doc && std::find(open.begin(), open.end(), it->first) == open.end())
      it = states.erase(it);
    else
      ++it;
  }
  if (!doc) return WakeForStatistics(*this, 0);
  TStatisticsState& state = states[doc];
  if (state.FirstPar != doc->Par(0)) {
    state = TStatisticsState();
    state.FirstPar = doc->Par(0);
  }
  const bool targetOpen = doc->WritingTarget > 0 && state.Progress != kTargetReached;
  const bool panelsShown = StatusBarWanted() && (static_cast<uint32_t>(Options().View.SBarPanels3) & kStatisticsPanels);
  if ((!targetOpen && !panelsShown) || state.Countdown < 0) return WakeForStatistics(*this, 0);
  const uint32_t now = CurrentTickCount();
  if (gStatisticsSliceRan && now - gLastStatisticsSlice <= kStatisticsGapMs)
    return WakeForStatistics(*this, kStatisticsGapMs + 1 - (now - gLastStatisticsSlice));
  gStatisticsSliceRan = true;
  gLastStatisticsSlice = now;
  const int32_t last = std::min(doc->StoryLastParagraph(stEndnotes), doc->ParCount() - 1);
  if (static_cast<int32_t>(state.Cache.size()) != doc->ParCount()) {
    state.Cache.assign(static_cast<size_t>(std::max(0, doc->ParCount())), {0, 0, 0});
    state.Countdown = kStatisticsRestart;
  }
  if (state.Countdown == kStatisticsRestart) state.Countdown = last;
  while (state.Countdown >= 0) {
    std::array<int32_t, 3>& cached = state.Cache[static_cast<size_t>(state.Countdown)];
    if (cached[0] == 0)
      if (TPar* par = doc->Par(state.Countdown)) cached = CountParagraph(*par);
    --state.Countdown;
    if (CurrentTickCount() - now > kStatisticsSliceMs) break;
  }
  if (state.Countdown >= 0) return WakeForStatistics(*this, kStatisticsGapMs + 1);
  state.CharsWithoutBlanks = state.CharsWithBlanks = state.Words = 0;
  for (int32_t i = 0; i <= last; ++i) {
    const auto& cached = state.Cache[static_cast<size_t>(i)];
    state.CharsWithoutBlanks += std::max(0, cached[0] - 1);
    state.CharsWithBlanks += cached[1];
    state.Words += cached[2];
  }
  const int32_t count = doc->WritingTargetUnit == 0   ? state.CharsWithoutBlanks
                        : doc->WritingTargetUnit == 1 ? state.CharsWithBlanks
                                                      : state.Words;
  if (targetOpen) {
    int32_t progress = count - doc->WritingTargetRelativeTo;
    if (progress < 0) progress = 0;
    if (progress >= doc->WritingTarget) {
      progress = kTargetReached;
      PlayEventSound(kWritingTargetSound);
    }
    state.Progress = progress;
  }
  InvalidateUI();
  // The refresh of this pass ran before the count ended: the next pass shows the totals.
  WakeForStatistics(*this, 1);
}

// The writing target's progress of a document (INT32_MAX reached), and the pass's restart
// after an edit (the cache of the document is counted again).
int32_t WritingTargetProgress(const TDoc& doc) {
  auto it = StatisticsStates().find(&doc);
  return it == StatisticsStates().end() ? 0 : it->second.Progress;
}
int32_t StatisticsCountdown(const TDoc& doc) {
  auto it = StatisticsStates().find(&doc);
  return it == StatisticsStates().end() ? kStatisticsRestart : it->second.Countdown;
}
void RestartStatistics(const TDoc& doc) {
  auto it = StatisticsStates().find(&doc);
  if (it == StatisticsStates().end()) return;
  it->second.Countdown = kStatisticsRestart;
  it->second.Cache.clear();
}
void ForgetStatistics(const TDoc& doc) { StatisticsStates().erase(&doc); }
bool StatisticsTotals(const TDoc& doc, int32_t& without, int32_t& with, int32_t& words) {
  auto it = StatisticsStates().find(&doc);
  if (it == StatisticsStates().end()) return false;
  without = it->second.CharsWithoutBlanks;
  with = it->second.CharsWithBlanks;
  words = it->second.Words;
  return true;
}
void ResetStatisticsClock() {
  gStatisticsSliceRan = false;
  gLastStatisticsSlice = 0;
}

// ---- Cursor and caret -------------------------------------------------------------------------

void TMainForm::ShowWaitCursor() {
  if (TApp* app = Application()) win::SetCursor(app->GetCursor(6));
  cursorRestore_ = true;
}

void TMainForm::RestoreDocCursor() {
  TPoint mouse{};
  win::GetCursorPos(mouse);
  win::HWND under = win::WindowFromPoint(mouse);
  if (!under || under == Handle()) return;
  for (TDoc* doc : CommandShell().Documents()) {
    auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
    if (!form || !form->HandleAllocated() || form->Handle() != under) continue;
    if (!TickTimerElapsed(50)) {
      cursorRestore_ = true;
      return;
    }
    const TPoint client = form->ScreenToClient(mouse);
    WPARAM keys = 0;
    if (KeyState() && KeyState()->IsKeyDown(VK_CONTROL)) keys |= win::MK_CONTROL;
    if (KeyState() && KeyState()->IsKeyDown(VK_SHIFT)) keys |= win::MK_SHIFT;
    if (KeyState() && KeyState()->IsAsyncKeyDown(VK_LBUTTON)) keys |= win::MK_LBUTTON;
    if (KeyState() && KeyState()->IsAsyncKeyDown(VK_RBUTTON)) keys |= win::MK_RBUTTON;
    win::SendMessageA(under, win::WM_MOUSEMOVE, keys,
                      static_cast<LPARAM>(static_cast<uint16_t>(client.X) |
                                          (static_cast<uint32_t>(static_cast<uint16_t>(client.Y)) << 16)));
    return;
  }
  cursorRestore_ = true;
}

void TMainForm::DrawDocCaret() {
  if (TDoc* doc = CommandShell().ActiveDoc()) {
    InvertCaret(*doc);
    docCaretDrawn_ = true;
  }
}

void TMainForm::EraseDocCaret() {
  if (!docCaretDrawn_) return;
  docCaretDrawn_ = false;
  if (TDoc* doc = CommandShell().ActiveDoc()) InvertCaret(*doc);
}

// ---- The exception handler ----------------------------------------------------------------

std::string EmergencySaveName(const std::string& fileName,
                              const std::function<bool(const std::string&)>& exists) {
  const std::string ext = ExtractFileExtPart(fileName);
  const std::string stem = fileName.substr(0, fileName.size() - ext.size()) + "_Emergency saving";
  std::string name = stem + ext;
  for (int32_t n = 2; exists && exists(name) && n < 10000; ++n) name = stem + " (" + std::to_string(n) + ")" + ext;
  return name;
}

void TMainForm::ExceptionHandler(void* sender, const std::exception& error) {
  (void)sender;
  if (dynamic_cast<const EAbort*>(&error)) return;
  const auto* own = dynamic_cast<const Exception*>(&error);
  const std::string message = own ? own->Message() : std::string(error.what());
  TDoc* doc = SensitiveDocument();
  if (gExceptionGuard || SensitiveNesting() <= 0 || !doc) {
    ShowError("Exception:\r" + message);
    return;
  }
  gExceptionGuard = true;
  const TWindowState state = WindowState();
  // Whatever fails below, the machinery is reset and the window comes back.
  struct TReset {
    TMainForm* Form;
    TWindowState State;
    ~TReset() {
      ResetSensitiveOperation();
      gExceptionGuard = false;
      Form->statusNesting_ = 0;
      try {
        Form->SetWindowState(State);
      } catch (...) {
      }
    }
  } reset{this, state};
  try {
    ClearAllLinesSafe(*doc);
  } catch (...) {
  }
  try {
    SetWindowState(wsMinimized);
  } catch (...) {
  }
  const std::string fileName = doc->FileName;
  ShowError("Exception with message\r\"" + message +
            "\"\rraised while executing sensitive operation. Document \"" + fileName +
            "\" will be closed.");
  const bool clipBank = DocFormHost().IsClipBank(*doc);
  if (doc->Modified && !clipBank &&
      ShowMessageBox("Document \"" + fileName +
                         "\" was modified. Quorvane could try to save it under a different name. "
                         "Would you like to save this document under a different name?",
                     mkError, kButtonsYesNo) == mrYes) {
    try {
      MainWindowParts().EmergencySave(*doc, EmergencySaveName(fileName, &FileExistsPlain));
    } catch (...) {
    }
  }
  try {
    DocFormHost().CloseDocument(*doc);
  } catch (...) {
  }
}

void IMainWindowParts::EmergencySave(TDoc& doc, const std::string& fileName) { SaveAs(doc, fileName, false); }

bool AskClipBankPaste() {
  TClipboardManager* clipboard = ClipboardManager();
  TRaviziBank* bank = clipboard ? clipboard->GetClipBank() : nullptr;
  if (!bank) return true;
  TDoc& doc = bank->Doc();
  const int32_t lastPar = doc.MainLastParagraph();
  TPar* par = doc.Par(lastPar);
  const int32_t end = par ? std::max(0, par->Length() - 1) : 0;
  if (doc.Caret.Par == lastPar && doc.Caret.Offset >= end) return true;
  const int32_t answer = ShowOptionalMessage(
      "Quorvane is about to paste clipboard data into the Ravovi Rora.\r\rPress \"Yes\" if you "
      "want the clipboard data to be appended to the current Ravovi Rora contents.\r\rPress "
      "\"No\" if you want the clipboard data to be inserted into the Ravovi Rora at its "
      "current insertion point.",
      mkConfirmation, 33);
  if (answer == mrCancel) return false;
  if (answer == mrYes) {
    doc.Caret.Par = lastPar;
    doc.Caret.Offset = end;
  }
  return true;
}

}  // namespace qv
