// The main window: the one top-level window of the program, a multi-document frame whose
// client area holds the document windows, framed by the command-bar band, the document bar
// and the status bar (empty panels until their own code lands). It owns the main menu and
// the pop-up menus built from menu resources, the file dialogs, and it is the program's
// clock (its timers), its idle handler and its exception handler.
//
// MainForm.cpp: creation, window handle, menus, window messages, captions, close query.
// MainFormIdle.cpp: the interface refresh, the idle handler, the exception handler.
// MainFormSeams.cpp: the main-window calls of the lower layers' service slots.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/model/Formats.h"
#include "foundation/MessageBoxes.h"
#include "framework/DialogForms.h"
#include "framework/Menus.h"
#include "platform/window/Window.h"

namespace qv {

class TClipboardManager;
class TComboBox;
class TCommonDialog;
class TDoc;
class TDocForm;
class TOpenDialog;
class TPanel;
class TSaveDialog;
class TStatusBar;

// The deferred start-up message, posted at the end of start-up.
inline constexpr uint32_t WM_STARTUPWORK = win::WM_USER + 1020;  // 0x7FC
// Files dropped on the main window: wParam points to the CF_HDROP bytes.
inline constexpr uint32_t WM_DROPFILES = 0x0233;
// The window property that marks a running instance.
inline constexpr const char* kInstanceProperty = "1.x Sorvith";

// The main window's timers and their intervals. A timer of work that comes and goes runs
// only while it has work: the idle pass starts it, and its tick stops it once the work is done
// (TMainForm::KeepWorkTimers).
struct TMainTimer {
  uintptr_t Id;
  uint32_t Interval;
  bool WhileWork = false;
};
inline constexpr std::array<TMainTimer, 7> kMainTimers{{{1, 100, true},
                                                        {2, 15000, true},
                                                        {9, 10, true},
                                                        {10, 300, true},
                                                        {11, 1, true},
                                                        {12, 150, true},
                                                        {100, 100, true}}};

// The number of pop-up menu slots of the main window, and the names of the first ones.
inline constexpr int32_t kPopupSlots = 27;

// The minimum size of the main window at 96 pixels per inch.
inline constexpr int32_t kMinMainWindowSize = 370;

// What the main window asks of services that land later (the dispatcher's documents, the
// band, the Control Board, Quick Personalization, the update check); a default stands in
// until they are installed.
class IMainWindowParts {
 public:
  virtual ~IMainWindowParts() = default;
  // The Customize Toolbars dialog is open (answered by the dialog, CustomizeToolbars.cpp).
  virtual bool CustomizingToolbars() const;
  // A document project is open; its file name ("" none); writing it (false: failed).
  virtual std::string ProjectFileName() const { return {}; }
  virtual bool WriteProject() { return true; }
  // A restart was requested (factory settings).
  virtual bool RestartRequested() const { return false; }
  // The update check, when it is due.
  virtual void RunUpdateCheckWhenDue() {}
  // Quick Personalization on the first run (the default runs the wizard).
  virtual void StartQuickPersonalization();
  // The captions of the open documents' windows (set by the dispatcher's windows).
  virtual void SetDocumentCaption(TDoc& doc, const std::string& caption) {
    (void)doc;
    (void)caption;
  }
  // The emergency copy of a document damaged by an exception (errors are the caller's).
  virtual void EmergencySave(TDoc& doc, const std::string& fileName);
  // The clip library panel's folder tree has nodes; its preview is shown again.
  virtual bool ClipLibraryHasNodes() { return false; }
  virtual void RefreshClipLibraryPreview() {}
  // The clip library looks at its folders again (the program became active).
  virtual void MarkClipLibraryForRescan() {}
  // The Customize Toolbars dialog's idle step (while it exists).
  virtual void CustomizeToolbarsIdle();
  // The Control Board shows its bookmarks or index page and that list's selection changed
  // since the last call.
  virtual bool ControlBoardListSelectionChanged() { return false; }
};
IMainWindowParts& MainWindowParts();
IMainWindowParts* SetMainWindowParts(IMainWindowParts* parts);

class TMainForm : public TCommandForm {
  QV_MESSAGES(TMainForm)

 public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  // ---- Dialogs (in their declaration order) ----
  TOpenDialog* OpenDocDlg = nullptr;
  TOpenDialog* OpenPicDlg = nullptr;
  TSaveDialog* SaveAsDlg = nullptr;
  TSaveDialog* SavePictDlg = nullptr;
  TSaveDialog* SaveAsZipDlg = nullptr;
  TSaveDialog* SaveAsWebDlg = nullptr;
  TSaveDialog* SaveAsEbookDlg = nullptr;
  TOpenDialog* OpenDocProjectDlg = nullptr;
  TSaveDialog* SaveDocProjectDlg = nullptr;

  // ---- Bars (empty until the band, document bar and status bar land) ----
  TPanel* Band() const { return band_; }
  TPanel* DocBar() const { return docBar_; }
  TPanel* StatusBar() const { return statusBar_; }

  // ---- Menus ----
  void CreateMenus();
  void BindAllMenus();
  TMainMenu* MainMenu() const { return mainMenu_; }
  // The slot's menu, made from the named resource on first use.
  TPopupMenu* GetResourcePopupMenu(TPopupMenu*& slot, const std::string& name);
  // The same by name: the slot that holds that resource, else the first free one; nullptr
  // when all are taken by other resources.
  TPopupMenu* ResourcePopupMenu(const std::string& name);
  TPopupMenu* PopupSlot(int32_t index) const;

  // ---- Refresh, idle and exceptions (MainFormIdle.cpp) ----
  void InvalidateUI() { uiRequested_ = true; }
  bool UIRequested() const { return uiRequested_; }
  void UpdateUI();
  // Batch work blocks the refresh; the requests wait until the block lifts.
  void SetRefreshBlocked(bool on) { uiBlocked_ = on; }
  bool RefreshBlocked() const { return uiBlocked_; }
  void IdleHandler();
  void ExceptionHandler(void* sender, const std::exception& error);
  void ShowWaitCursor();
  // The document window under the mouse sets its own cursor again at the next idle pass.
  void RestoreCursorAtIdle() { cursorRestore_ = true; }
  void RestoreDocCursor();
  void DrawDocCaret();
  void EraseDocCaret();
  // Messages shown one per idle pass.
  void QueueMessage(const TQueuedMessage& message) { deferredMessages_.push_back(message); }
  size_t QueuedMessageCount() const { return deferredMessages_.size(); }
  // A document to activate at the next idle pass.
  void ActivateAtIdle(TDoc* doc) { activateAtIdle_ = doc; }
  // How many refreshes ran (for tests and the seams' counters).
  int32_t UpdateCount() const { return updateCount_; }

  // ---- Captions and places ----
  void UpdateProjectCaption();
  void UpdateDocCaptions();
  std::string FitPathToWidth(const std::string& path);
  void SetBaseCaption(const std::string& caption) { baseCaption_ = caption; }
  const std::string& BaseCaption() const { return baseCaption_; }
  void PlaceFormAtBottom(TForm& form, int32_t rows);
  void HideFloatingForms();
  void DrawUnderlineStyleItem(TComboBox& combo, int32_t index, uint32_t state, const TRect& rect);
  // The size left for document windows (the whole client area until the bars land).
  TSize GetDocumentAreaSize();
  // The smallest window size, scaled to the screen's resolution.
  static int32_t MinimumWindowSize();

  // ---- State others read ----
  bool FullScreen() const { return fullScreen_; }
  void SetFullScreen(bool on) {
    fullScreen_ = on;
    maxInfoValid_ = false;
  }
  bool CloseAccepted() const { return closeAccepted_; }
  bool CloseQueryRunning() const { return closeQueryRunning_; }
  // A pop-up that asks and waits in its own loop (AutoCorrect's confirmation) is up: the
  // window counts as disabled, as under a modal dialog, and refuses to close.
  bool ModalPopupShowing = false;
  bool InsertMode() const { return insertMode_; }
  void SetInsertMode(bool on) { insertMode_ = on; }
  int32_t MouseMode() const { return mouseMode_; }
  // Command 845 asked for the next misspelling: the idle pass shows it after 10 ms of quiet.
  bool NextMisspellingRequested = false;
  // Work other units leave for the next idle pass: side-by-side arrangement, showing the clip
  // bank, the clip library's preview, the windows' view settings.
  bool SideBySidePending = false;
  bool ClipBankDisplayPending = false;
  bool ClipLibraryRefreshPending = false;
  // The clip library is read again at the Clip Library page's next refresh (a clip file was
  // written, the program became active); its folder tree is rebuilt even when the rescan
  // finds only clip lists changed.
  bool ClipLibraryDirty = false;
  bool ClipLibraryRebuild = false;
  bool ViewSettingsPending = false;
  // A print-to run (the "PrintTo" switch): the window state in force is kept and the window
  // minimised; the placement written to the settings at exit keeps the state kept here.
  void MinimiseForPrintTo();
  bool PrintToRun() const { return printToRun_; }
  // The state the settings keep: 0 normal, 1 minimised, 2 maximised.
  int32_t PlacementState() const;
  // The clip bank collects what other programs put on the clipboard (command 3485; not saved).
  bool RaviziBankCollects = false;
  // The sticky formatting of the Format Brush (mode 2), Highlight (4) and Font color (5)
  // modes: the stored character format, highlight and colour.
  TCharFormat StickyCharFormat;
  int32_t StickyHighlight = 0;
  int32_t StickyColor = 0;
  void SetMouseMode(int32_t mode) { mouseMode_ = mode; }
  TPoint ScreenOrigin() const { return screenOrigin_; }
  int32_t StatusNesting() const { return statusNesting_; }
  // The first of nested calls keeps the bar's message; the call that ends the nesting puts
  // it back (MainFormStatus.cpp).
  void PushStatusMessage();
  void PopStatusMessage();
  bool ClipboardChanged() const { return clipboardChanged_; }
  // The timer-12 listener (the character map's).
  std::function<void(TMessageRecord&)> Timer12Listener;
  // The Insert Symbol window: hidden with the floating windows; its font list and grid
  // follow a change of the installed fonts.
  std::function<void()> HideSymbolWindow;
  std::function<void()> SymbolWindowFontsChanged;
  // Counts of timer work that ran past the guards (for tests: the guards are what matters).
  int32_t TimerTicksHandled() const { return timerTicks_; }
  // Starts the timers that run while they have work and now have some, stops those whose
  // work is done: timer 1 while the active document (or a side-by-side one) has pages left
  // to lay out or a full repagination asked for, and once the user's pause is over when page
  // fields wait for their refresh; timer 9 while
  // background spelling or language detection has text to read, the suggestion key waits or
  // a reached writing target blinks; timer 10 while the check runs; timer 11 while a view
  // pans or a stray file name may need clearing; timer 12 while it has a listener; timer 100
  // while the print dialog is open, a zoom button is held or a spellchecker download is to be
  // offered, and else, while a document waits for its backup or safe copy, once when the next
  // pass is due; timer 2 while a font was used since the last sort. Run by every idle pass
  // and at the end of those timers' ticks.
  void KeepWorkTimers();
  bool WorkTimerRuns(uintptr_t id) const;
  // The first-run question was asked.
  int32_t PersonalizationQuestions() const { return personalizationAsked_; }

  // ---- Save dialogs' type changes ----
  void SaveAsDlgTypeChange(TCommonDialog* sender);
  void SavePictDlgTypeChange(TCommonDialog* sender);

  void WndProc(TMessageRecord& message) override;

  // ---- Timers, system messages and the status bar (MainFormTimers.cpp,
  // MainFormMessages.cpp, MainFormStatus.cpp; the bar itself is StatusBar.h) ----
  TStatusBar* StatusPanels() const { return statusPanels_; }
  // The bar follows the view's "StatusBar" (in full screen bit 6 of "FS_GUI") unless the
  // toolbars are being customised.
  bool StatusBarWanted() const;
  void UpdateStatusBarContent();
  // Progress and messages on the bar; all do nothing while the bar is hidden.
  bool ShowingProgress() const { return progressShown_; }
  void BeginProgress(int32_t maximum, const std::string& text);
  void StepProgress();
  void SetProgress(int32_t position);
  void EndProgress(bool complete);
  void SaveProgress();
  void RestoreProgress();
  void ShowStatusMessage(const std::string& text);
  void ClearStatusMessage();
  uint8_t RememberedViewMode() const { return rememberedViewMode_; }
  void RememberViewMode(uint8_t mode) { rememberedViewMode_ = mode; }
  // The page count panel 0 shows: the laid-out pages, kept while pagination runs.
  int32_t DisplayedPageCount(TDoc& doc);
  // Background pagination stopped the document at 1000 pages.
  bool PaginationCut(const TDoc& doc) const;
  // The next tick of timer 1 releases the document's pages and places the caret again.
  void RequestFullRepagination(TDoc& doc);
  // The spellcheck panel's picture index (state, plus the counter while checking runs).
  int32_t SpellPictureIndex(TDoc& doc) const;
  int32_t StateCounter() const { return stateCounter_; }
  // Set by the document window when its context menu opens with suggestions: timer 9 presses
  // Down once the user has been idle for 100 ms.
  bool SpellSuggestionKeyPending = false;
  // The document window whose middle button pans: timer 11 moves its view (nullptr none).
  TDocForm* MiddlePanForm = nullptr;
  // The timer-13 listener (the document bar's pending document) and the print dialog's
  // control refresh of timer 100.
  std::function<void()> Timer13Listener;
  std::function<void()> PrintDialogControlsTick;
  // The print dialog is open (timer 100 runs for its controls meanwhile).
  std::function<bool()> PrintDialogShown;
  // A print run is under way (installed by start-up from the printing unit): the refresh of
  // the idle pass and its colour scheme wait meanwhile.
  std::function<bool()> PrintingQuery;
  bool PrintingRuns() const { return PrintingQuery && PrintingQuery(); }
  // Hides the floating windows (find and replace ...) that the program made (HideFloatingForms).
  std::function<void()> HideFloatingFormsHook;
  // The toolbars were built anew (customisation): windows with bars of their own rebuild them.
  std::function<void()> ToolbarsRebuilt;
  // Timer 1's work for one document, and when it has some next (ms; 0 none).
  void PaginationTick(TDoc& doc);
  uint32_t PaginationWorkDueIn(TDoc& doc);
  void PanningTick();

  // ---- The command-bar band, document bar and their refresh (MainBars.cpp) ----
  // Run by UpdateUI when set: the bars' steps of the refresh.
  std::function<void()> BarsRefresh;
  // Gives the room of the document windows when set (false: the stand-in computation).
  std::function<bool(TSize& size)> DocumentAreaSize;
  // The band's window rectangle in client coordinates while it floats (auto-hiding) and is
  // shown; false otherwise.
  std::function<bool(TRect& band)> FloatingBand;
  // The floating windows of the dialogs area (Go To): refreshed by every UpdateUI while shown
  // (they hide through HideFloatingFormsHook).
  std::function<void()> FloatingFormsRefresh;

 protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  void DestroyWindowHandle() override;

 private:
  void FormCloseQuery(TControl* sender, bool& canClose);
  void ChooseFrameColor();
  void ThemeChanged();
  void JoinClipboardChain();
  void LeaveClipboardChain();
  void NoteClipboardChange();
  void ChangeDialogExtension(TCommonDialog* sender, const std::string& extension);

  void WMTimer(TMessageRecord& message);
  void WMStartupWork(TMessageRecord& message);
  void WMWindowPosChanging(TMessageRecord& message);
  void WMWindowPosChanged(TMessageRecord& message);
  void WMGetMinMaxInfo(TMessageRecord& message);
  void WMSysColorChange(TMessageRecord& message);
  void WMFontChange(TMessageRecord& message);
  void WMActivateApp(TMessageRecord& message);
  void WMDropFiles(TMessageRecord& message);
  void WMHotKey(TMessageRecord& message);
  void Timer1();
  void Timer9();
  void Timer100();
  // The interval a work timer runs at now: 0 while it has no work.
  uint32_t WorkTimerInterval(const TMainTimer& timer);
  // The active document reached its writing target, shown on the visible status bar.
  bool TargetBlinks(const TDoc* doc) const;
  void SetWorkTimer(const TMainTimer& timer, uint32_t interval);
  void CreateStatusPanels();
  void ForgetStatusPanels();
  void WMQueryEndSession(TMessageRecord& message);
  void AppMessage(win::MSG& message, bool& handled);

  // Idle steps (MainFormIdle.cpp).
  void IdleClipboardWatch();
  void CollectIntoClipBank(TClipboardManager& clipboard);
  void IdleDocuments();
  void IdleDeferredMessage();
  void IdleStatistics();
  void IdleSideBySide();
  void IdleClipBankDisplay();

  TPanel* band_ = nullptr;
  TPanel* docBar_ = nullptr;
  TPanel* statusBar_ = nullptr;
  TMainMenu* mainMenu_ = nullptr;
  std::array<TPopupMenu*, kPopupSlots> popups_{};
  std::array<std::string, kPopupSlots> popupNames_{};

  std::string baseCaption_;
  bool uiRequested_ = false;
  bool uiBlocked_ = false;
  bool commandBarsBuilt_ = false;
  bool cursorRestore_ = false;
  bool docCaretDrawn_ = false;
  bool showingDeferred_ = false;
  int32_t updateCount_ = 0;
  std::vector<TQueuedMessage> deferredMessages_;
  TDoc* activateAtIdle_ = nullptr;
  bool printToRun_ = false;
  int32_t printToState_ = 0;

  bool closeQueryRunning_ = false;
  bool closeAccepted_ = false;
  bool fullScreen_ = false;
  bool maxInfoValid_ = false;
  win::MINMAXINFO maxInfo_{};
  TPoint screenOrigin_{};

  int32_t stateCounter_ = 0;
  // The running timers of kMainTimers' work timers, one bit per entry of kMainTimers; timer 9
  // is not started again while its own tick runs (a message box in it must not make ticks
  // nest).
  uint32_t workTimers_ = 0;
  std::array<uint32_t, kMainTimers.size()> workTimerIntervals_{};
  bool timer9Runs_ = false;
  uint32_t lastAutoSaveTick_ = 0;
  int32_t timerTicks_ = 0;
  int32_t personalizationAsked_ = 0;
  bool insertMode_ = true;
  int32_t mouseMode_ = 0;
  int32_t statusNesting_ = 0;

  // The clipboard watch: the listener (the viewer chain's stand-in), the sequence number
  // seen last, the tick of a change no notice reported (0 none), the changed flag.
  int32_t clipboardListener_ = -1;

  // The status bar and the progress and message state kept with it.
  TStatusBar* statusPanels_ = nullptr;
  bool progressShown_ = false;
  uint8_t savedMessageMode_ = 0;
  std::string savedMessageText_;
  bool progressSaved_ = false;
  int32_t savedProgressPos_ = 0;
  int32_t savedProgressMax_ = 0;
  std::string savedProgressText_;
  uint8_t rememberedViewMode_ = 255;
  bool joiningChain_ = false;
  // The handle being destroyed is the one termination signals close.
  bool closesOnTermination_ = false;
  // A close was waiting in the queue for the handle being destroyed.
  bool closePosted_ = false;
  uint32_t clipboardSequence_ = 0;
  uint32_t lastClipboardChange_ = 0;
  bool clipboardChanged_ = false;
};

// The one main window; nullptr before it is made and after it is freed.
TMainForm* GetMainForm();

// The process-wide exception guard: set while the exception handler deals with an
// exception of a sensitive document operation.
bool ExceptionGuard();

// Installs the lower layers' main-window calls over the main window (the document shell,
// the edit shell, the save commands' main window, the message-box hook, the options
// holder's main-window hooks, the last-input tick); Uninstall puts the previous ones back.
void InstallMainWindowSeams(TMainForm& form);
void UninstallMainWindowSeams();
// How often the document layers reported changed list definitions to the main window
// (IEditShell::MarkListsChanged); the Lists page compares it with the count it last saw.
int32_t MainWindowListsChanged();
// The spellcheck runs' calls on the windows (SpellRunWindow.cpp): the spelling pop-up at
// the caret, scrolling the caret into view, the busy cursor and closing the main window for
// an update. The runs' dialogs stay with the answers installed before. Installed with the
// main window's seams.
void InstallSpellRunWindow();
void UninstallSpellRunWindow();

// The tick of the user's last key or mouse input (0 none), kept by the application's
// message hook.
uint32_t LastUserInputTick();
void NoteUserInput();

// Statistics slices of the idle handler: at most this long, at least that far apart.
inline constexpr uint32_t kStatisticsSliceMs = 10;
inline constexpr uint32_t kStatisticsGapMs = 50;
// The sound of a reached writing target.
inline constexpr int32_t kWritingTargetSound = 15000;

// The emergency copy's name for a document's file: "%s_Emergency saving" and the
// extension, the first of " (2)", " (3)"... before the extension when that file exists.
std::string EmergencySaveName(const std::string& fileName,
                              const std::function<bool(const std::string&)>& exists);

// The writing target's progress of a document (INT32_MAX: reached), the countdown of its
// statistics pass, its restart after an edit, and the slice clock's reset (tests).
int32_t WritingTargetProgress(const TDoc& doc);
int32_t StatisticsCountdown(const TDoc& doc);
void RestartStatistics(const TDoc& doc);
// The document closes: its statistics go.
void ForgetStatistics(const TDoc& doc);
void ResetStatisticsClock();

// The statistics totals of a document (characters without and with blanks, words); false
// when no pass has counted it yet.
bool StatisticsTotals(const TDoc& doc, int32_t& without, int32_t& with, int32_t& words);
// The file names of CF_HDROP data (a DROPFILES header, then names each ended by a NUL and
// the list by another); empty when the data is malformed.
std::vector<std::string> DroppedFileNames(const std::vector<uint8_t>& drop);
// One slice of background pagination: pages made five at a time from the laid-out count
// until the document is paginated, 50 ms passed or it holds 1000 pages; true when it stops
// there unfinished (the caller marks it cut).
class IDocLayout;
bool BackgroundPaginationSlice(TDoc& doc, IDocLayout& layout);
// The timed passes of timer 100 (tests replace them).
struct TTimedPasses {
  void (*Backup)() = nullptr;
  void (*SafeCopy)() = nullptr;
};
TTimedPasses& TimedPasses();

// Asks before clipboard data goes into the clip bank when its caret is not at its end: false
// on Cancel.
bool AskClipBankPaste();

}  // namespace qv
