// The lower layers' calls that wait for the main window, answered by it. Calls that belong
// to the document dispatcher go to the shell installed before (none yet: the defaults).
#include <optional>

#include "document/editing/EditServices.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocFormHostChain.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/ProgramFolders.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogForms.h"
#include "platform/clipboard/DragDrop.h"

namespace qv {

namespace {

class TMainDocShell : public IDocShell {
 public:
  IDocShell* Previous = nullptr;
  IDocWindow* CreateWindow(TDoc& doc) override { return Previous ? Previous->CreateWindow(doc) : nullptr; }
  bool HasDocumentNamed(const std::string& fileName) const override {
    return Previous && Previous->HasDocumentNamed(fileName);
  }
  std::string TempDocumentsFolder() const override { return Previous ? Previous->TempDocumentsFolder() : std::string(); }
  bool IsTerminating() const override {
    TApp* app = Application();
    return app && app->Terminated();
  }
  bool FloatingToolbarBand(TRect& band) override {
    TMainForm* form = GetMainForm();
    if (form && form->FloatingBand) return form->FloatingBand(band);
    return Previous && Previous->FloatingToolbarBand(band);
  }
  void SetBusy(bool busy) override {
    if (TMainForm* form = GetMainForm()) busy ? form->ShowWaitCursor() : form->RestoreDocCursor();
  }
  void RefreshMainWindow() override {
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  }
  TDoc* SideBySidePartner(TDoc& doc, int32_t& distance) override {
    return Previous ? Previous->SideBySidePartner(doc, distance) : nullptr;
  }
  bool IsActiveDocument(const TDoc& doc) const override { return CommandShell().ActiveDoc() == &doc; }
  TDoc* ActiveDocument() override { return CommandShell().ActiveDoc(); }
  void UpdateUI() override {
    if (TMainForm* form = GetMainForm()) form->UpdateUI();
  }
  void SelectionChanged(TDoc& doc) override {
    (void)doc;
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
    CommandShell().CloseCompletionPopups();
  }
  int32_t StickyFormat(TCharFormat& format, int32_t& highlight, int32_t& color) override {
    TMainForm* form = GetMainForm();
    const int32_t mode = form ? form->MouseMode() : 0;
    if (mode != 2 && mode != 4 && mode != 5) return 0;
    format = form->StickyCharFormat;
    highlight = form->StickyHighlight;
    color = form->StickyColor;
    return mode;
  }
  void PushStatusMessage() override {
    if (TMainForm* form = GetMainForm()) form->PushStatusMessage();
  }
  void PopStatusMessage() override {
    if (TMainForm* form = GetMainForm()) form->PopStatusMessage();
  }
};

class TMainEditShell : public IEditShell {
 public:
  IEditShell* Previous = nullptr;
  bool HoldsDocument(const TDoc& doc) const override { return Previous && Previous->HoldsDocument(doc); }
  void MarkInterfaceForRefresh() override {
    if (TMainForm* form = GetMainForm()) {
      form->InvalidateUI();
      if (TDoc* doc = CommandShell().ActiveDoc()) RestartStatistics(*doc);
    }
  }
  bool ShowingProgress() const override {
    TMainForm* form = GetMainForm();
    return form ? form->ShowingProgress() : Previous && Previous->ShowingProgress();
  }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    if (TMainForm* form = GetMainForm()) form->BeginProgress(maximum, text);
  }
  void StepProgress() override {
    if (TMainForm* form = GetMainForm()) form->StepProgress();
  }
  void EndProgress(bool complete) override {
    if (TMainForm* form = GetMainForm()) form->EndProgress(complete);
  }
  void SetProgress(int32_t position) override {
    if (TMainForm* form = GetMainForm()) form->SetProgress(position);
  }
  void ShowStatusMessage(const std::string& text) override {
    if (TMainForm* form = GetMainForm()) form->ShowStatusMessage(text);
  }
  std::string FitPathToWidth(const std::string& path) override {
    TMainForm* form = GetMainForm();
    return form ? form->FitPathToWidth(path) : path;
  }
  void ActivateAtIdle(TDoc* doc) override {
    if (TMainForm* form = GetMainForm()) form->ActivateAtIdle(doc);
  }
  void InvalidateRulers(TDoc& doc) override {
    if (!doc.Window) return;
    doc.Window->ClearRulerStates();
    doc.Window->UpdateRulers();
  }
  void ClearStatusMessage() override {
    if (TMainForm* form = GetMainForm()) form->ClearStatusMessage();
  }
  void MarkListsChanged() override { ++ListsChanged; }
  void HideGoToAndOverusedWords() override {
    if (TMainForm* form = GetMainForm()) form->HideFloatingForms();
  }
  // The dialogs area answers below the main window.
  bool ExecutePageNumbersDialog(TPageNumberSettings& settings) override {
    return Previous && Previous->ExecutePageNumbersDialog(settings);
  }
  int32_t ListsChanged = 0;
};

class TMainFormatForm : public IFormatMainForm {
 public:
  bool CustomizingToolbars() const override { return MainWindowParts().CustomizingToolbars(); }
  bool ActivateDocumentWindow(TDoc& doc) override {
    auto* form = dynamic_cast<TDocForm*>(doc.Window);
    TMainForm* main = GetMainForm();
    if (!form || !main) return false;
    TForm* previous = main->GetActiveMDIChild();
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
    form->Show();
    return previous && previous != form;
  }
  void DocumentRenamed(TDoc& doc) override {
    (void)doc;
    if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
  }
  void UpdateCaptions() override {
    if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
  }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    if (TMainForm* form = GetMainForm()) form->BeginProgress(maximum, text);
  }
  void StepProgress() override {
    if (TMainForm* form = GetMainForm()) form->StepProgress();
  }
  void EndProgress(bool complete) override {
    if (TMainForm* form = GetMainForm()) form->EndProgress(complete);
  }
};

// The command manager's view of the main window; the dispatcher's and the document
// windows' calls go to the shell installed before (the defaults until the dispatcher lands).
class TMainCommandShell : public ICommandShell {
 public:
  ICommandShell* Previous = nullptr;
  ICommandShell& P() const {
    static ICommandShell defaults;
    return Previous ? *Previous : defaults;
  }
  // ---- The main window's own ----
  int32_t MouseMode() const override {
    TMainForm* form = GetMainForm();
    return form ? form->MouseMode() : 0;
  }
  void InvalidateUI() override {
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
    P().InvalidateUI();
  }
  void UpdateUI() override {
    if (TMainForm* form = GetMainForm()) form->UpdateUI();
    P().UpdateUI();
  }
  bool MainWindowEnabled() const override {
    TMainForm* form = GetMainForm();
    return form ? form->Enabled() && !form->ModalPopupShowing : P().MainWindowEnabled();
  }
  bool FullScreen() const override {
    TMainForm* form = GetMainForm();
    return form ? form->FullScreen() : P().FullScreen();
  }
  void BindAllMenus() override {
    if (TMainForm* form = GetMainForm()) form->BindAllMenus();
    P().BindAllMenus();
  }
  // The command bars are painted again (the Format Brush and parameter changes show on them).
  void RepaintCommandBars() override {
    if (TMainBars* bars = MainBars(); bars && bars->Band()) bars->Band()->Invalidate();
    P().RepaintCommandBars();
  }
  // The system-wide keys are held while the program is the active application.
  void UnregisterSystemHotKeys() override { HotKeys().UnregisterSystemKeys(); }
  void RegisterSystemHotKeys() override { RegisterProgramSystemKeys(); }
  // The Window menu lists the documents by their windows' captions.
  std::string DocumentCaption(TDoc& doc) const override {
    if (auto* form = dynamic_cast<TDocForm*>(doc.Window)) return form->GetCaption();
    return P().DocumentCaption(doc);
  }
  // The main window's Open Picture dialog: in the folder asked for (its file name cleared),
  // else in the fallback folder unless an earlier use left a file name; several files may
  // be chosen.
  bool ChoosePictureFiles(const std::string& initialFolder, const std::string& fallbackFolder,
                          std::vector<std::string>& files) override {
    TMainForm* form = GetMainForm();
    TOpenDialog* dialog = form ? form->OpenPicDlg : nullptr;
    if (!dialog) return P().ChoosePictureFiles(initialFolder, fallbackFolder, files);
    if (!initialFolder.empty()) {
      dialog->SetInitialDir(initialFolder);
      dialog->SetFileName("");
    } else if (dialog->FileNameProp().empty()) {
      dialog->SetInitialDir(fallbackFolder);
    }
    if (!dialog->Execute()) return false;
    files.clear();
    if (TStringList* list = dialog->Files(); list && list->GetCount() > 0)
      for (int32_t i = 0; i < list->GetCount(); ++i) files.push_back(list->Strings(i));
    else if (!dialog->GetFileName().empty())
      files.push_back(dialog->GetFileName());
    return !files.empty();
  }
  // ---- Passed on ----
  TDoc* ActiveDoc() override { return P().ActiveDoc(); }
  std::vector<TDoc*> Documents() override { return P().Documents(); }
  bool SideBySide() const override { return P().SideBySide(); }
  void SetSideBySide(bool on) override { P().SetSideBySide(on); }
  TDoc* SideBySideDoc(int32_t index) const override { return P().SideBySideDoc(index); }
  bool ProjectOpen() const override { return P().ProjectOpen(); }
  bool KeepsClosedWritingData() const override { return P().KeepsClosedWritingData(); }
  void MarkStyleBoxForRefresh() override { P().MarkStyleBoxForRefresh(); }
  void CloseCompletionPopups() override { P().CloseCompletionPopups(); }
  TViewFlags ViewFlags() const override { return P().ViewFlags(); }
  bool ThesaurusFound() const override { return P().ThesaurusFound(); }
  bool HttpLibraryLoaded() const override { return P().HttpLibraryLoaded(); }
  bool FontFormatCopied() const override { return P().FontFormatCopied(); }
  bool ParFormatCopied() const override { return P().ParFormatCopied(); }
  // The run-time switch of "Ravovi Rora Collects Clipboard Data" lives on the main window.
  bool RaviziBankCollecting() const override {
    TMainForm* form = GetMainForm();
    return form ? form->RaviziBankCollects : P().RaviziBankCollecting();
  }
  void SetRaviziBankCollecting(bool on) override {
    if (TMainForm* form = GetMainForm())
      form->RaviziBankCollects = on;
    else
      P().SetRaviziBankCollecting(on);
  }
  bool ExecutePasteSpecialDialog(uint32_t& format) override { return P().ExecutePasteSpecialDialog(format); }
  bool RaviziBankWindowVisible() const override { return P().RaviziBankWindowVisible(); }
  bool AnyDocWindowNotMinimized() const override { return P().AnyDocWindowNotMinimized(); }
  bool AnyDocWindowMinimizedByMinimizeAll() const override { return P().AnyDocWindowMinimizedByMinimizeAll(); }
  int32_t DocWindowShowState(TDoc& doc) const override { return P().DocWindowShowState(doc); }
  bool CheckSpellingAtCaret(TDoc& doc) override { return P().CheckSpellingAtCaret(doc); }
  void RefreshNavButtonHints() override { P().RefreshNavButtonHints(); }
  bool ExecuteHotKeysDialog() override { return P().ExecuteHotKeysDialog(); }
  void HideAllCommandExtHints() override { qv::HideAllCommandExtHints(); }
  bool DispatcherExists() const override { return P().DispatcherExists(); }
  std::vector<std::string> RecentDocuments() const override { return P().RecentDocuments(); }
  bool OpenByName(const std::string& path) override { return P().OpenByName(path); }
  bool OpenDocument(const std::string& path) override { return P().OpenDocument(path); }
  // The documents data folder's "Favorites".
  std::string FavouritesFolder() const override { return ProgramFolder(4) + "Favorites/"; }
  void ShowGoToWindow(uint8_t objectKind) override { P().ShowGoToWindow(objectKind); }
  bool ExecuteTabsDialog(TTabRequest& request, int32_t selectedStop) override {
    return P().ExecuteTabsDialog(request, selectedStop);
  }
};

// The document windows' view of the main window; the dispatcher's calls go to the host
// installed before.
class TMainDocFormHost : public TChainedDocFormHost {
 public:
  bool ControlBoardWheel(TMessageRecord& message) override {
    IControlBoardSeam* board = ControlBoardSeam();
    return board ? board->Wheel(message) : P().ControlBoardWheel(message);
  }
  TPopupMenu* ResourcePopupMenu(const std::string& name) override {
    TMainForm* form = GetMainForm();
    return form ? form->ResourcePopupMenu(name) : P().ResourcePopupMenu(name);
  }
  TSize DocumentAreaSize() override {
    TMainForm* form = GetMainForm();
    return form ? form->GetDocumentAreaSize() : P().DocumentAreaSize();
  }
  bool FullScreen() const override {
    TMainForm* form = GetMainForm();
    return form ? form->FullScreen() : P().FullScreen();
  }
  void InvalidateUI() override {
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  }
  void DrawRulerHighlight(gdi::HDC dc, int32_t width, int32_t height) override {
    if (PersonalizeHighlight() & kHighlightRulers) DrawHighlightFrame(dc, width, height);
  }
  void CloseDocument(TDoc& doc) override {
    ForgetStatistics(doc);
    P().CloseDocument(doc);
  }
  // The hot-key manager's entry of a character by its code with Alt held.
  bool AltNumPadMarked() override { return HotKeys().AltNumPadKey(); }
  void ClearAltNumPadMark() override { HotKeys().ClearAltNumPadKey(); }
  bool CollectingAltCode() override { return HotKeys().AltCodeActive(); }
  void AltCodeKeyUp(TMessageRecord& message) override { HotKeys().WMSysKeyUp(message); }
  bool SysKeyUp(TMessageRecord& message) override {
    HotKeys().WMSysKeyUp(message);
    return message.Result != 0;
  }
  // ---- Mouse input: the main window's mouse mode, status bar, timers and flags ----
  int32_t MouseTool() override {
    TMainForm* form = GetMainForm();
    return form ? form->MouseMode() : P().MouseTool();
  }
  void SetStatusMessage(const std::string& text) override {
    TMainForm* form = GetMainForm();
    if (!form) return P().SetStatusMessage(text);
    if (text.empty()) form->ClearStatusMessage();
    else form->ShowStatusMessage(text);
  }
  void SetMiddlePanTimer(TDocForm* docForm) override {
    if (TMainForm* form = GetMainForm()) {
      form->MiddlePanForm = docForm;
      form->KeepWorkTimers();
    } else {
      P().SetMiddlePanTimer(docForm);
    }
  }
  // The browse object of the navigation buttons is the option the browse commands keep.
  int32_t BrowseObject() override { return Options().Internal.NavObjType; }
  void SetBrowseObject(int32_t object) override {
    if (object >= 0 && object <= 0xFF) Options().Internal.NavObjType = static_cast<uint8_t>(object);
  }
  void RefreshCursorAtIdle() override {
    if (TMainForm* form = GetMainForm()) form->RestoreCursorAtIdle();
    else P().RefreshCursorAtIdle();
  }
  void SetSuggestionFlag() override {
    // Timer 9 starts now: the pop-up's menu loop runs no idle pass.
    if (TMainForm* form = GetMainForm()) {
      form->SpellSuggestionKeyPending = true;
      form->KeepWorkTimers();
    } else {
      P().SetSuggestionFlag();
    }
  }
  void RebuildMarkedCommandBars() override {
    TMainForm* form = GetMainForm();
    if (form && form->BarsRefresh) form->BarsRefresh();
    else if (!form) P().RebuildMarkedCommandBars();
  }
  // The pop-up sections, the spelling menu and the OLE drag keep the host's own handling,
  // which reaches the main window's menus through ResourcePopupMenu above.
};

TMainCommandShell gCommandShell;
TMainDocFormHost gDocFormHost;
TMainDocShell gDocShell;
TMainEditShell gEditShell;
TMainFormatForm gFormatForm;
IFormatMainForm* gPreviousFormatForm = nullptr;
bool gInstalled = false;

}  // namespace

int32_t MainWindowListsChanged() { return gEditShell.ListsChanged; }

void InstallMainWindowSeams(TMainForm& form) {
  if (gInstalled) return;
  gInstalled = true;
  gCommandShell.Previous = SetCommandShell(&gCommandShell);
  gDocFormHost.Previous = SetDocFormHost(&gDocFormHost);
  gDocShell.Previous = SetDocShell(&gDocShell);
  gEditShell.Previous = SetEditShell(&gEditShell);
  gPreviousFormatForm = SetFormatMainForm(&gFormatForm);
  InstallSpellRunWindow();
  MessageBoxHooks().AfterShow = [] {
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  TOptionsProgram& program = OptionsHolder().Program();
  program.RefreshInterface = [] {
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  // Every paint of a document window makes its view flags current again; only a change of
  // them is news for the interface (a refresh on every paint would repaint forever).
  program.ApplyViewState = [applied = std::optional<TViewFlags>()](const TViewFlags& flags) mutable {
    if (applied == flags) return;
    applied = flags;
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  program.ReapplyDocumentWindows = [] {
    if (TMainForm* main = GetMainForm()) main->UpdateDocCaptions();
  };
  program.PlaceMainWindow = [&form](const TMainWindowOptions& placement) {
    if (placement.Width > 0 && placement.Height > 0)
      form.SetBounds(placement.Left, placement.Top, placement.Width, placement.Height);
    if (placement.State == 2) form.SetWindowState(wsMaximized);
  };
  program.GetMainWindowPlacement = [&form](TMainWindowOptions& placement) {
    if (!form.HandleAllocated()) return false;
    win::WINDOWPLACEMENT wp;
    if (!win::GetWindowPlacement(form.Handle(), &wp)) return false;
    placement.Left = wp.rcNormalPosition.Left;
    placement.Top = wp.rcNormalPosition.Top;
    placement.Width = wp.rcNormalPosition.Width();
    placement.Height = wp.rcNormalPosition.Height();
    placement.State = form.PlacementState();
    return true;
  };
  // The scheme read from the settings or applied from the options reaches the palettes; the
  // document windows then apply their view settings again.
  program.LoadColorPalette = [](const std::string&) {
    if (ColorManagerExists()) ColorManager().ApplyScheme();
  };
  // (Only with documents open: the settings are read before the dispatcher's start-up, and
  // refreshing the interface then would ask the clip bank before its template is written.)
  SetColorSchemeAppliedHandler([] {
    if (TDocDispatcher* dispatcher = GetDocDispatcher(); dispatcher && !dispatcher->Documents.empty())
      dispatcher->ApplyViewSettings();
  });
  program.CurrentFolder = [] { return CurrentFolder(); };
  program.ShowError = [](const std::string& text) { ShowError(text); };
  // Floating windows are first placed centred at the main window's bottom.
  SetPlaceFormAtBottom([](TForm* floating, uint8_t rows) {
    if (TMainForm* main = GetMainForm(); main && floating) main->PlaceFormAtBottom(*floating, rows);
  });
  // Files dropped on the main window are taken while the option says so.
  program.AcceptDroppedFiles = [&form](bool accept) {
    if (form.HandleAllocated()) clip::DragAcceptFiles(form.Handle(), accept);
  };
}

void UninstallMainWindowSeams() {
  if (!gInstalled) return;
  gInstalled = false;
  SetCommandShell(gCommandShell.Previous);
  SetDocFormHost(gDocFormHost.Previous);
  SetDocShell(gDocShell.Previous);
  SetEditShell(gEditShell.Previous);
  SetFormatMainForm(gPreviousFormatForm);
  UninstallSpellRunWindow();
  MessageBoxHooks().AfterShow = nullptr;
  TOptionsProgram& program = OptionsHolder().Program();
  program.RefreshInterface = nullptr;
  program.ApplyViewState = nullptr;
  program.ReapplyDocumentWindows = nullptr;
  program.PlaceMainWindow = nullptr;
  program.GetMainWindowPlacement = nullptr;
  program.LoadColorPalette = nullptr;
  SetColorSchemeAppliedHandler(nullptr);
  SetPlaceFormAtBottom(nullptr);
  program.CurrentFolder = nullptr;
  program.ShowError = nullptr;
  program.AcceptDroppedFiles = nullptr;
}

}  // namespace qv
