// The program's entry. It starts the window system's backend, the foundation and the window
// framework's core (the application object with its hidden window), the command and hot-key
// managers and the services of the layers below the shell, then hands over to the main
// block (shell/ProgramBlock.h), which makes the main window, runs the message loop and
// frees everything again in its fixed order.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/FieldShell.h"
#include "document/content/ContentServices.h"
#include "document/content/FieldUpdate.h"
#include "document/content/IndexGen.h"
#include "document/content/ListOperations.h"
#include "document/content/Notes.h"
#include "document/content/TableCells.h"
#include "document/content/TableEditing.h"
#include "document/content/Toc.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocActions.h"
#include "document/editing/EditServices.h"
#include "document/editing/Editing.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/editing/KeyboardInput.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Boxes.h"
#include "document/layout/EditView.h"
#include "document/layout/Layout.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/WindowPaint.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/FormatWords.h"
#include "document/model/KerningManager.h"
#include "document/model/Languages.h"
#include "document/model/SharedResources.h"
#include "document/structure/DocTextUnits.h"
#include "document/structure/Tables.h"
#include "formats/rtf/DefaultTableFormat.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/web/HTML.h"
#include "formats/word/WordWriter.h"
#include "document/editing/Search.h"
#include "foundation/Constant.h"
#include "generated/CommandIds.h"
#include "foundation/Exceptions.h"
#include "foundation/GdiCache.h"
#include "foundation/KeyState.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MenuData.h"
#include "foundation/FileAssoc.h"
#include "platform/RegistryStore.h"
#include "platform/desktop/IconTheme.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Resample.h"
#include "foundation/Startup.h"
#include "foundation/SysLocale.h"
#include "foundation/UiHelpers.h"
#include "foundation/Urls.h"
#include "foundation/Version.h"
#include "platform/process/HeapPages.h"
#include "platform/sound/SoundOutput.h"
#include "platform/threads/TerminationSignals.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "framework/commdlg/CommDlg.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/StdControls.h"
#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "docwindow/DocFormDragDrop.h"
#include "framework/DialogForms.h"
#include "foundation/Links.h"
#include "shell/ViewWindowCommands.h"
#include "dialogs/InstallToForm.h"
#include "dialogs/SoundsDialog.h"
#include "services/InstallTo.h"
#include "dialogs/OptionsCompanions.h"
#include "dialogs/OptionsEditor.h"
#include "shell/CommandTable.h"
#include "shell/HotKeyDialogs.h"
#include "services/HelpPages.h"
#include "services/SoundManager.h"
#include "shell/CommandManager.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarDrops.h"
#include "document/editing/Formatting.h"
#include "document/model/ColorManager.h"
#include "document/structure/TableSelection.h"
#include "shell/MainForm.h"
#include "shell/MainSearchHost.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/DroppedFiles.h"
#include "shell/EnlargedPreview.h"
#include "shell/FloatingToolbar.h"
#include "shell/ProgramIcons.h"
#include "shell/InsertCommands.h"
#include "shell/InstanceHandover.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"
#include "shell/HotKeyManager.h"
#include "shell/PersonalizeWizard.h"
#include "shell/ProgramBlock.h"
#include "app/StyleDialogs.h"
#include "app/SymbolWindow.h"
#include "app/ToolsDialogs.h"
#include "app/Updates.h"
#include "foundation/Download.h"
#include "dialogs/DateTimeDialogs.h"
#include "app/DocumentDialogSeams.h"
#include "dialogs/BatchConversion.h"
#include "dialogs/DocumentDialogs.h"
#include "dialogs/EditStyleList.h"
#include "dialogs/AutocorrectDialogs.h"
#include "dialogs/EditColPal.h"
#include "dialogs/FieldDialog.h"
#include "dialogs/IndexDialog.h"
#include "dialogs/TocDialog.h"
#include "dialogs/FindForm.h"
#include "dialogs/GoToForm.h"
#include "dialogs/HyphenationDialogs.h"
#include "dialogs/IndexEntryDialog.h"
#include "dialogs/InsertSymbol.h"
#include "dialogs/OverusedWordsForm.h"
#include "dialogs/PowerType.h"
#include "dialogs/PageNumDialog.h"
#include "dialogs/PictureDialogs.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/SpellcheckDialog.h"
#include "dialogs/StrLstEdit.h"
#include "proofing/SpellcheckOffer.h"
#include "proofing/Thesaurus.h"
#include "proofing/SpellRuns.h"
#include "dialogs/FontDialog.h"
#include "foundation/CodePages.h"
#include "dialogs/ParagraphDialog.h"
#include "dialogs/TabDialogs.h"
#include "dialogs/TableDialogs.h"
#include "dialogs/TableProps.h"
#include "document/editing/Formatting.h"
#include "foundation/ClipThumbnailsHook.h"
#include "panels/BoardNavPages.h"
#include "panels/ClipLibPanel.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipLibraryOptions.h"
#include "panels/ClipNamePopup.h"
#include "panels/ClipPreviewCache.h"
#include "panels/PanelServices.h"
#include "shell/CommandCallbacks.h"
#include "printing/AddressBooks.h"
#include "printing/AddressWindows.h"
#include "printing/ColumnsDialog.h"
#include "printing/EnvelopeForm.h"
#include "printing/NotesDialog.h"
#include "printing/PageSettingsDialog.h"
#include "printing/PrintDialog.h"
#include "shell/FormatCommands.h"
#include "panels/ControlBoard.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalPage.h"
#include "panels/StylePanel.h"
#include "panels/SelPanel.h"
#include "printing/Printing.h"
#include "shell/EditFileCommands.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectDocument.h"
#include "proofing/AutocorrectRuns.h"
#include "proofing/DateAutocorrect.h"
#include "proofing/ListGallery.h"
#include "app/ListWindows.h"
#include "panels/ListManager.h"
#include "proofing/ProofingServices.h"
#include "proofing/SpellcheckManager.h"

namespace {

// The start benchmark's mark (QV_REPORT_FIRST_PAGE set): the first paint that puts a
// document's pages on its window writes one line to standard error with the monotonic clock
// and the process's CPU time (user and system, the heap's second start included) in
// microseconds, the pages laid out by then and whether they were all of the document's.
void ReportFirstPagePainted(const qv::TDoc& doc, int32_t first, int32_t last) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long long cpu = (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  std::fprintf(stderr, "first page painted: monotonic_us=%lld cpu_us=%lld pages=%d-%d laid_out=%d complete=%d\n",
               static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000, cpu, first, last,
               doc.Pages.Count(), doc.Flag(qv::dfPaginated) ? 1 : 0);
  std::fflush(stderr);
}

// The editing options over the options record.
class TRecordEditOptions : public qv::IEditOptions {
 public:
  bool GroupUndo() const override { return qv::Options().Edit.GroupUndo; }
  bool UndoAfterSave() const override { return qv::Options().Edit.UndoAfterSave; }
  bool SpellAsYouType() const override { return (qv::Options().Spellcheck.Flags2 & 0x80) != 0; }
  bool FmtWithoutSel() const override { return qv::Options().Edit.FmtWithoutSel; }
  std::vector<int32_t> FontSizes() const override {
    const std::vector<int32_t>& sizes = qv::OptionsHolder().Data().FontSizes;
    return sizes.empty() ? qv::IEditOptions::FontSizes() : sizes;
  }
};

// The document's option values over the options record.
class TRecordDocOptions : public qv::IDocOptions {
 public:
  std::string UserName() const override { return qv::Options().General.UsrName; }
  int32_t NewDocIndex() const override { return qv::Options().NewDoc.Index; }
  void SetNewDocIndex(int32_t index) override { qv::Options().NewDoc.Index = index; }
  std::string DefaultDocumentFolder() const override {
    return qv::DefaultDocumentFolder(qv::Options());
  }
  void SetViewModeOption(uint8_t mode) override { qv::Options().NewDoc.ViewMode = mode; }
  bool HideWhiteSpace() const override { return qv::Options().View.HideWhiteSpace; }
  bool CenteredDraft() const override { return qv::Options().View.CenteredDraft; }
  void PrintPreviewZoom(int32_t& zoom, uint8_t& mode) const override {
    const qv::TPreviewOptions& preview = qv::OptionsHolder().Data().Preview;
    zoom = preview.ZoomFactor;
    mode = static_cast<uint8_t>(preview.ZoomKind);
  }
  void SetPrintPreviewZoom(int32_t zoom, uint8_t mode) override {
    qv::TPreviewOptions& preview = qv::OptionsHolder().Data().Preview;
    preview.ZoomFactor = zoom;
    preview.ZoomKind = mode;
  }
};

// The key state over the window system's.
class TWindowKeyState : public qv::IKeyState {
 public:
  bool IsKeyDown(int32_t virtualKey) const override { return qv::win::GetKeyState(virtualKey) < 0; }
  bool IsAsyncKeyDown(int32_t virtualKey) const override {
    return qv::win::GetAsyncKeyState(virtualKey) < 0;
  }
  bool IsKeyToggled(int32_t virtualKey) const override { return (qv::win::GetKeyState(virtualKey) & 1) != 0; }
  void SwitchCapsLockOff() override { qv::win::SetCapsLockState(false); }
};

// A control's cursor, shown at once.
class TFrameworkControlHelpers : public qv::IControlHelpers {
 public:
  void SetControlAndScreenCursor(void* control, int32_t cursor) override {
    if (control) static_cast<qv::TControl*>(control)->SetCursor(cursor);
    if (qv::TApp* app = qv::Application()) qv::win::SetCursor(app->GetCursor(cursor));
  }
};

const std::vector<std::string>& HolderTopLevelDomains() {
  return qv::OptionsHolder().Data().TopLevelDomains;
}

void InstallServices() {
  static TRecordEditOptions editOptions;
  static TRecordDocOptions docOptions;
  static qv::TKeyboardTextInput keyboardInput;
  static TWindowKeyState keyState;
  static TFrameworkControlHelpers controlHelpers;
  qv::fonts::InstallFontRenderer();
  qv::SetDocStyles(&qv::StyleManagerDocStyles());
  qv::SetDefaultTableFormatLoader(&qv::ReadDefaultTableFormat);
  qv::SetDocumentIO(&qv::FormatsDocumentIO());
  qv::InstallHtmlWriter();  // web pages and the clipboard's HTML fragment
  qv::InstallWordWriter();  // Word 97 binary documents
  qv::SetPasteLoader(&qv::FormatsPasteLoader);
  qv::SetDocTextUnits(&qv::StructureDocTextUnits());
  qv::SetTopLevelDomainSource(&HolderTopLevelDomains);
  qv::SetEditOptions(&editOptions);
  qv::SetDocOptions(&docOptions);
  qv::SetTextInputSystem(&keyboardInput);
  qv::SetSearchHost(&qv::MainSearchHost());
  qv::SetKeyState(&keyState);
  qv::SetControlHelpers(&controlHelpers);
  qv::TStyleServices styles = qv::StyleServices();
  styles.AskReplace = [](const std::string& text) {
    return qv::ShowMessageBox(text, qv::mkConfirmation,
                              qv::MsgButtonBit(qv::mbYes) | qv::MsgButtonBit(qv::mbNo) |
                                  qv::MsgButtonBit(qv::mbYesToAll) |
                                  qv::MsgButtonBit(qv::mbNoToAll) | qv::MsgButtonBit(qv::mbCancel));
  };
  styles.DescribeFormat = &qv::DescribeFormat;
  qv::SetStyleServices(styles);
  // The font manager is made by InitSharedResources; its hooks follow it.
  if (qv::TFontManager* fonts = qv::FontManager()) {
    fonts->OnRefresh = [] { qv::KerningManager().Clear(); };
    fonts->Inform = [](const std::string& text) { qv::ShowInformation(text); };
    fonts->Ask = [](int32_t number, const std::string& text) {
      return qv::ShowOptionalMessage(text, qv::mkConfirmation, static_cast<uint8_t>(number)) ==
             qv::mrYes;
    };
  }
}

// The Overused Words window's calls on the main window, the commands and the documents.
qv::TOverusedWordsHooks OverusedWordsHooks() {
  qv::TOverusedWordsHooks hooks;
  hooks.ActiveDoc = [] { return qv::CommandShell().ActiveDoc(); };
  hooks.ClearStatus = [] {
    if (qv::TMainForm* form = qv::GetMainForm()) form->ClearStatusMessage();
  };
  hooks.RegisterEscapeKey = [] {
    qv::HotKeys().UnregisterEscapeKey();
    qv::HotKeys().RegisterEscapeKey();
  };
  hooks.LeaveHeaderFooter = [](qv::TDoc&) { qv::CommandManager().ExecuteCommand(7200); };
  hooks.MarkTablesStale = [] {
    if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher())
      for (qv::TDoc* doc : dispatcher->Documents)
        if (doc) doc->TableSerial = 0x80000000u;
  };
  return hooks;
}

// Quick Personalization's sound step over the program's sound manager: the "Basic.qvz" scheme
// of the documents data folder, switched on and off by the typewriter box.
qv::TPersonalizeHooks PersonalizeHooksWithSounds() {
  qv::TPersonalizeHooks hooks = qv::DefaultPersonalizeHooks();
  auto sounds = [] { return dynamic_cast<qv::TSoundManager*>(qv::EventSounds()); };
  hooks.SchemeFile = [sounds] {
    qv::TSoundManager* manager = sounds();
    return manager ? manager->Settings().SchemeFile : std::string();
  };
  hooks.BasicScheme = [sounds] {
    std::string folder = qv::ProgramFolder(4);
    qv::AddTrailingBackslash(folder);
    const std::string file = folder + "Basic.qvz";
    std::error_code error;
    return sounds() && std::filesystem::is_regular_file(file, error) ? file : std::string();
  };
  hooks.KeystrokeHasSound = [sounds] {
    qv::TSoundManager* manager = sounds();
    return manager && manager->HasSound(12000);
  };
  hooks.UseScheme = [sounds](const std::string& file) {
    qv::TSoundManager* manager = sounds();
    if (!manager) return;
    manager->Settings().SchemeFile = file;
    if (!file.empty()) manager->Settings().DisabledEvents.clear();
    manager->LoadScheme();
  };
  hooks.SaveSounds = [sounds] {
    qv::TSoundManager* manager = sounds();
    if (!manager) return std::function<void()>();
    return std::function<void()>([sounds, saved = manager->Settings()] {
      if (qv::TSoundManager* now = sounds()) {
        now->Settings() = saved;
        now->LoadScheme();
      }
    });
  };
  return hooks;
}

// The options editor's reach above the dialogs: the main window, its commands, the restart
// and the dialogs of other areas.
void InstallOptionsEditorHooks() {
  qv::TOptionsEditorHooks& hooks = qv::OptionsEditorHooks();
  // The companions work on the global data; the editor hands them its copy's groups.
  hooks.FontSizes = [] { return qv::ExecuteFontSizesDialog(); };
  hooks.OptionalMessages = [] { return qv::ExecuteOptionalMessagesDialog(); };
  hooks.DocumentFormats = [] { return qv::ExecuteDocumentFormatsDialog(); };
  hooks.BackupFiles = [] { return qv::ExecuteBackupOptionsDialog(); };
  hooks.AddressBooks = [] { qv::ShowAddressBooksDialog(); };
  hooks.EditName = [](std::string& text, const std::string& caption, std::function<bool(std::string&)> check) {
    return qv::EditString(text, caption, std::move(check));
  };
  hooks.RequestRestart = [](const std::vector<std::string>& arguments) {
    qv::FileCommandServices().RequestRestart(arguments);
  };
  hooks.ExecuteCommand = [](int32_t command) { qv::CommandManager().ExecuteCommand(command); };
  hooks.FullScreen = [] {
    qv::TMainForm* form = qv::GetMainForm();
    return form && form->FullScreen();
  };
  hooks.CommandHint = [](int32_t command) { return qv::SplitHelpContext(qv::CommandExtHint(command)).Text; };
}

// The main block's steps that need the layers below the shell.
// What the File and Tools commands reach beyond the shell: the dialogs of the printing area.
class TProgramFileServices : public qv::IFileCommandServices {
 public:
  // The Tools dialogs answered here; the rest go to the shell's own.
  int32_t ExecuteToolsDialog(int32_t command) override {
    if (command == qv::cmd::SoundSettings) {
      auto* sounds = dynamic_cast<qv::TSoundManager*>(qv::EventSounds());
      return sounds && qv::ExecuteSoundSettingsDialog(*sounds) ? 1 : 0;
    }
    if (command == 233) {
      qv::RunProgramBatchConversion();
      return 1;
    }
    // Install-to: never asks to close the program (an abort or failure answers 0).
    if (command == qv::cmd::InstallToDrive) return qv::ExecuteInstallToDialog();
    if (const int32_t options = qv::ExecuteOptionsCommand(command); options >= 0) return options;
    int32_t result = 0;
    if (qv::RunCompanionToolsDialog(command, result)) return result;
    return IFileCommandServices::ExecuteToolsDialog(command);
  }
  // Command 1260: the sub-folder choice, then command 200600.
  void AddToFavorites(const std::string& file) override { qv::AddFileToFavorites(file); }
  // Command 280: the print dialog and the print run on the main window.
  void PrintDocument(qv::TDoc& doc) override {
    qv::TPrintRunWindowHost host;
    host.PrintToPrinter = qv::CommandLinePrintToPrinter();
    host.ConfirmAtOnce = PrintingCommandLine && qv::SwitchPresent(qv::swNoPrintDialog);
    host.OnBeginProgress = [](int32_t maximum, const std::string& text) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->BeginProgress(maximum, text);
    };
    host.OnSetProgress = [](int32_t position) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->SetProgress(position);
    };
    host.OnEndProgress = [] {
      if (qv::TMainForm* form = qv::GetMainForm()) form->EndProgress(true);
    };
    host.OnInvalidateUI = [] { qv::CommandShell().InvalidateUI(); };
    host.OnFocusDocument = [](qv::TDoc& focused) { qv::FormatCommandServices().FocusDocumentWindow(focused); };
    host.OnApplyViewSettings = [](qv::TDoc&) {
      if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher()) dispatcher->ApplyViewSettings();
    };
    qv::PrintDocumentWithDialog(doc, host);
  }
  void ShowEnvelopes(qv::TDoc&) override { qv::ShowEnvelopesDialog(); }
  void SaveAsWebPage(qv::TDoc& doc) override { qv::RunSaveAsWebPage(doc); }
  // Command 233 is served here; the others go to the shell's default.
  bool EditDocumentProperties(qv::TDoc&, qv::TDocProps& props) override {
    return qv::ExecuteDocPropertiesDialog(props);
  }
  bool WriteZip(const std::vector<qv::TDoc*>& docs, const std::string& fileName) override {
    return qv::ZipDocuments(docs, fileName);
  }
  void SendFiles(const std::vector<std::string>& names, const std::vector<std::string>& files) override {
    qv::SendFilesByMail(names, files);
  }
  void SendDocuments(const std::vector<qv::TDoc*>& docs) override { qv::MailDocuments(docs); }
  void AutocorrectDocument(qv::TDoc& doc) override { qv::AutocorrectDocument(doc); }
  void ShowAutocorrectOptions(int32_t language, const std::string& replaceText) override {
    qv::ShowAutocorrectOptions(language, replaceText);
  }
  void ShowOverusedWords(qv::TDoc&) override { qv::ShowOverusedWordsForm(OverusedWordsHooks()); }
  int32_t ShowHyphenationOptions(qv::THyphenationOptions& options, int32_t language) override {
    return qv::ShowHyphenationOptions(options, language);
  }
  // The documents of the command line are being printed (the PrintTo and Print switches).
  bool PrintingCommandLine = false;
  bool EditPageSettings(qv::TDoc& doc, qv::TPageSetup& setup, int32_t& scope, qv::TDocRange& range,
                        int32_t tab) override {
    qv::TPageSettings settings;
    settings.Setup = setup;
    settings.SuppressEndnotes = setup.SuppressEndnotes;
    if (!qv::ShowPageSettingsDialog(doc, settings, scope, range, tab)) return false;
    setup = settings.Setup;
    setup.SuppressEndnotes = settings.SuppressEndnotes;
    return true;
  }
};

// The formatting commands' dialogs that the printing area gives.
class TProgramFormatServices : public qv::IFormatCommandServices {
 public:
  void ShowColumnsDialog(qv::TDoc& doc) override { qv::ShowColumnsDialog(doc); }
  void ExecuteApplyTemplateDialog(qv::TDoc& doc) override { qv::RunApplyTemplateDialog(doc); }
  bool ExecutePictureFormatDialog(qv::TDoc& doc, const std::vector<qv::TDocObject*>& objects,
                                  std::vector<qv::TDocObjFormatParams>& params) override {
    return qv::ExecutePictureFormatDialog(doc, objects, params);
  }
  bool ExecuteHorizontalLineDialog(qv::TDocObjFormatParams& params, int32_t width) override {
    return qv::ExecuteHorizontalLineDialog(params, width);
  }
  bool ExecutePageNumberFormatDialog(qv::TPageNumbering& numbering) override {
    return qv::ExecutePageNumberFormatDialog(numbering);
  }
  bool ExecuteScaleFontDialog(int32_t& percent) override { return qv::ExecuteScaleFontDialog(percent); }
  bool ExecuteParagraphFormatDialog(qv::TDoc& doc, qv::TParFormat& format, int32_t kind, int32_t helpContext) override {
    qv::TPageSetup setup;
    doc.GetCaretPageSetup(setup);
    // "Tabs..." edits the table only: the document's interval is shown by the Tabs command.
    auto editTabs = [&doc](int32_t& table) {
      qv::TTabSettings settings{doc.DefaultTabWidth, table, 0};
      if (!qv::ExecuteTabsDialog(settings, qv::TabManager(), qv::kNoTabStop, true)) return false;
      table = settings.TabTable;
      return true;
    };
    return qv::ExecuteParagraphFormatDialog(format, setup, kind, helpContext, editTabs);
  }
  bool ExecuteFontFormatDialog(qv::TDoc&, qv::TCharFormat& format, bool formatBrush, int32_t helpContext) override {
    return qv::ExecuteFontFormatDialog(format, formatBrush ? qv::kFontDlgUndefined : 0, helpContext);
  }
  bool EditStyleList(qv::TDoc& doc, qv::TFormatStyleListInfo& info) override {
    return doc.Styles && qv::EditStyleList(info, *doc.Styles);
  }
  // The Styles page's rows on its highlighted style.
  void ExecuteStyleCommand(int32_t id) override {
    qv::TDoc* doc = qv::CommandShell().ActiveDoc();
    qv::TStylePanel* page = qv::StylesPage();
    if (!doc) return;
    int32_t style = page ? page->SelectedStyle() : -1;
    if (qv::RunStylePageCommand(*doc, id, style)) qv::RememberPanelStyle(*doc, style);
  }
  void DeleteSelectedStyle() override {
    qv::TDoc* doc = qv::CommandShell().ActiveDoc();
    qv::TStylePanel* page = qv::StylesPage();
    if (!doc || !page) return;
    int32_t style = page->SelectedStyle();
    if (qv::DeleteDocumentStyle(*doc, style)) qv::RememberPanelStyle(*doc, style);
  }
  void SelectStyleParagraphs() override {
    qv::TDoc* doc = qv::CommandShell().ActiveDoc();
    if (qv::TStylePanel* page = qv::StylesPage(); doc && page) qv::SelectStyleParagraphs(*doc, page->SelectedStyle(), false);
  }
  void RememberPanelStyle(qv::TDoc& doc, int32_t style) override { qv::RememberPanelStyle(doc, style); }
  // The Format Palette's rows (its page, when shown, works on the same items).
  int32_t HighlightedPaletteItem() const override { return qv::PaletteHighlightedItem(); }
  void AddPaletteItem() override { qv::AddPaletteItem(nullptr); }
  void EditPaletteItem(int32_t id) override { qv::EditPaletteItem(id); }
  void DeletePaletteItem() override { qv::DeletePaletteItem(); }
  void RestorePaletteDefaults() override { qv::RestorePaletteDefaults(); }
  void ApplyPaletteItem(int32_t item) override { qv::ApplyPaletteItem(item); }
  void LoadFormatBrushFromPalette(int32_t item) override { qv::LoadFormatBrushFromPalette(item); }
  bool ChooseLanguage(int32_t& language, const std::string& caption, int32_t helpContext) override {
    return qv::ChooseLanguage(language, qv::kChooseLangOfferNone, caption, helpContext);
  }
  bool ChooseBullet(qv::TDoc& doc, qv::TAutoList& list, int32_t level, bool picture) override {
    return qv::ChooseListBullet(doc, list, level, picture);
  }
  // The Control Board's Lists page.
  void SelectListParagraphs(qv::TDoc&) override { qv::SelectListsPageParagraphs(); }
  void RemoveListHighlight() override { qv::RemoveListsPageHighlight(); }
  void ExecuteDefaultLanguageDialog() override {
    if (qv::TDoc* doc = qv::CommandShell().ActiveDoc()) qv::ExecuteDefaultLanguageDialog(*doc);
  }
  // The Control Board's Sections page.
  bool SectionsPanelCurrent() const override { return qv::BoardSectionsPageCurrent(); }
  void ShowControlBoardPage(int32_t page) override { qv::ShowBoardPage(page); }
  void RememberPanelSection(qv::TDoc& doc, qv::TSection* section) override { qv::RememberBoardSection(doc, section); }
  void RememberSelectedTable(qv::TDoc& doc, const qv::TDocRange& range) override { qv::RememberBoardTable(doc, range); }
  // The find form's patterns: 9301/9302 the style, 9001/9002 the paragraph, 12001/12002 the
  // font, 12441/12442 the language.
  void EditFindStyleName(bool replace) override {
    if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->EditPattern(9301 + (replace ? 1 : 0));
  }
  void EditFindFormat(int32_t kind, bool replace) override {
    static constexpr int32_t kCommands[] = {9001, 12001, 12441};
    if (kind < 0 || kind > 2) return;
    if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->EditPattern(kCommands[kind] + (replace ? 1 : 0));
  }
  // The table commands' dialogs.
  bool ExecuteInsertTableDialog(qv::TInsertTableRequest& request) override {
    qv::TInsTableValues values;
    values.ConvertMode = request.ConvertMode;
    values.Columns = request.Columns;
    values.Rows = request.Rows;
    values.Separator = request.Separator;
    values.DefaultPropertiesEnabled = request.DefaultPropertiesEnabled;
    values.RestoreEnabled = request.RestoreEnabled;
    const bool ok = qv::ExecuteInsertTableDialog(request.Doc, values);
    request.EditDefaultChosen = values.EditDefaultChosen;
    if (!ok) return false;
    request.Columns = values.Columns;
    request.Rows = values.Rows;
    request.Separator = values.Separator;
    return true;
  }
  bool ExecuteSplitCellsDialog(qv::TDoc& doc, int32_t& columns, int32_t& rows, int32_t maximum) override {
    return qv::ExecuteSplitCellsDialog(&doc, columns, rows, maximum);
  }
  bool ExecuteInsertCellsDialog(bool& down) override { return qv::ExecuteInsertCellsDialog(down); }
  bool ExecuteDeleteCellsDialog(bool& left) override { return qv::ExecuteDeleteCellsDialog(left); }
  bool ExecuteTableToTextDialog(int32_t& separator) override { return qv::ExecuteTableToTextDialog(separator); }
  bool ExecuteTablePropertiesDialog(qv::TDoc& doc, std::vector<qv::TRowFormat>& rows) override {
    return qv::ExecuteTablePropertiesDialog(doc, rows);
  }
};

// The editing operations' dialogs that the dialogs area gives, below the main window's edit
// shell: "Insert Page Numbers" starts from the stored choice and stores the one accepted.
class TProgramEditDialogs : public qv::IEditShell {
 public:
  qv::IEditShell* Previous = nullptr;
  // What every edit shell answers: passed on to the one installed before.
  bool HoldsDocument(const qv::TDoc& doc) const override { return Previous && Previous->HoldsDocument(doc); }
  void MarkInterfaceForRefresh() override {
    if (Previous) Previous->MarkInterfaceForRefresh();
  }
  bool ShowingProgress() const override { return Previous && Previous->ShowingProgress(); }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    if (Previous) Previous->BeginProgress(text, maximum);
  }
  void StepProgress() override {
    if (Previous) Previous->StepProgress();
  }
  void EndProgress(bool complete) override {
    if (Previous) Previous->EndProgress(complete);
  }
  void ActivateAtIdle(qv::TDoc* doc) override {
    if (Previous) Previous->ActivateAtIdle(doc);
  }
  void InvalidateRulers(qv::TDoc& doc) override {
    if (Previous) Previous->InvalidateRulers(doc);
  }
  void ClearStatusMessage() override {
    if (Previous) Previous->ClearStatusMessage();
  }
  bool ExecutePageNumbersDialog(qv::TPageNumberSettings& settings) override {
    settings = qv::StoredPageNumberSettings();
    if (!qv::ExecutePageNumbersDialog(qv::CommandShell().ActiveDoc(), settings)) return false;
    qv::StorePageNumberSettings(settings);
    return true;
  }
};

// The end of the command shells' chain (the main window's and the dispatcher's pass on what
// they do not answer): the dialogs of the dialogs area.
class TProgramCommandShell : public qv::ICommandShell {
 public:
  // The Go To window, centred over the main window one status-bar height above its bottom.
  void ShowGoToWindow(uint8_t objectKind) override {
    qv::TGoToHooks hooks;
    hooks.ActiveDoc = [] { return qv::CommandShell().ActiveDoc(); };
    hooks.DrawDocCaret = [] {
      if (qv::TMainForm* form = qv::GetMainForm()) form->DrawDocCaret();
    };
    hooks.EraseDocCaret = [] {
      if (qv::TMainForm* form = qv::GetMainForm()) form->EraseDocCaret();
    };
    hooks.Place = [](qv::TForm& window) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->PlaceFormAtBottom(window, 1);
    };
    qv::ShowGoToForm(hooks, objectKind);
  }
  bool ExecutePasteSpecialDialog(uint32_t& format) override { return qv::ExecutePasteSpecialDialog(format); }
  bool HttpLibraryLoaded() const override { return qv::Downloader() != nullptr; }
  bool ExecuteTabsDialog(qv::TTabRequest& request, int32_t selectedStop) override {
    qv::TTabSettings settings{request.DefaultTabWidth, request.TabTable == qv::kMixed ? -1 : request.TabTable, 0};
    if (!qv::ExecuteTabsDialog(settings, qv::TabManager(), selectedStop, false)) return false;
    request.DefaultTabWidth = settings.DefaultInterval;
    request.TabTable = settings.TabTable;
    return true;
  }
};

// The spellcheck run's language chooser, below the main window's spell-run window: it
// answers for the same language too.
class TProgramSpellRunUi : public qv::ISpellRunUi {
 public:
  qv::ISpellRunUi* Previous = nullptr;
  qv::TSpellDialogAnswer SpellcheckDialog(qv::TDoc&, const std::string& word, const qv::TStringList& suggestions,
                                          bool doubled, qv::TSpellchecker& checker) override {
    return qv::ShowSpellcheckDialog(word, suggestions, doubled, checker, checker.Language(),
                                    qv::SpellRunUi().SingleWordMode());
  }
  bool ChooseLanguage(const std::string& caption, uint32_t& lcid) override {
    int32_t language = static_cast<int32_t>(lcid);
    if (!qv::ChooseLanguage(language, qv::kChooseLangAlwaysAnswer, caption, 0)) return false;
    lcid = static_cast<uint32_t>(language);
    return true;
  }
};

// The colour buttons' palette (highlight 704, font colour 705, underline colour 12150, cell
// shading 16180): one pop-up made on first use, shown under the button until it hides.
class TProgramToolbarDrops : public qv::IToolbarDropServices {
 public:
  ~TProgramToolbarDrops() override { Free(); }
  void Free() {
    delete form_;
    form_ = nullptr;
  }
  // The Format Brush drop-down (702) lists the Format Palette's items.
  bool FillFormatBrushMenu(qv::TMenuItem& menu) override { return qv::FillFormatBrushMenu(menu); }
  bool ShowColorPalette(int32_t id, qv::TCommandBarButton& button) override {
    qv::TApp* app = qv::Application();
    qv::TMainForm* main = qv::GetMainForm();
    if (!app || !main) return false;
    if (!form_) {
      form_ = new qv::TColorPalForm(nullptr, main);
      form_->Pal->OnSelect = [this](qv::TControl*) {
        const uint32_t color = form_->Pal->CurrentColor;
        form_->Hide();
        Chosen(command_, color);
      };
    }
    command_ = id;
    Prepare(id);
    // Under the button, inside the work area (qv::ColorPalPopupPlace).
    const qv::TPoint topLeft = button.Parent() ? button.Parent()->ClientToScreen({button.Left(), button.Top()})
                                               : qv::TPoint{0, 0};
    form_->PopupFor({topLeft.X, topLeft.Y, topLeft.X + button.Width(), topLeft.Y + button.Height()});
    while (form_->Visible() && !app->Terminated()) app->HandleMessage();
    return true;
  }

 private:
  static bool BrushMode() { return qv::CommandShell().MouseMode() == 2; }

  // The extra button and the current colour of the command.
  void Prepare(int32_t id) {
    qv::TColorPal& pal = *form_->Pal;
    const qv::TColorScheme scheme = qv::CurrentColorScheme();
    const uint32_t page = scheme.GetColor(qv::cePageBackground), text = scheme.GetColor(qv::ceAutoText);
    const bool none = id == 704 || id == 16180;
    pal.Specials[0] = qv::TColorPalSpecial{0xFF000000, none ? page : text, none ? "(None)" : "Auto"};
    pal.ShowSpecial = {true, false};
    pal.CommandId = id;
    qv::TDoc* doc = qv::CommandShell().ActiveDoc();
    const qv::TCharFormat& brush = qv::FormatBrush().CharFormat;
    auto fromBrush = [&](int attribute, int32_t otherwise) {
      return static_cast<uint32_t>(BrushMode() && brush[attribute] != qv::kMixed ? brush[attribute] : otherwise);
    };
    switch (id) {
      case 704:
        pal.CurrentColor = fromBrush(qv::caHighlight, qv::Options().Internal.HiliteCol);
        break;
      case 705:
        pal.CurrentColor = fromBrush(qv::caColor, qv::Options().Internal.FontCol);
        break;
      case 12150: {
        int32_t current = doc ? doc->CurrentCharFormat[qv::caUnderlineColor] : qv::kMixed;
        if (current == qv::kMixed || static_cast<uint32_t>(current) == qv::kAutomaticColor)
          current = static_cast<int32_t>(text);
        pal.CurrentColor = fromBrush(qv::caUnderlineColor, current);
        break;
      }
      default:
        pal.CurrentColor = doc ? CommonCellShading(*doc) : qv::kNoColor;
        break;
    }
  }

  // The shading of the selected cells (the caret's cell without a selection); none when
  // they differ or no cell is there.
  static uint32_t CommonCellShading(qv::TDoc& doc) {
    std::vector<int32_t> starts = doc.HasSelection() ? qv::GetSelectedCellStarts(doc) : std::vector<int32_t>{};
    if (!doc.HasSelection() && qv::IsTableParagraph(doc, doc.Caret.Par)) {
      qv::TDocRange cell{};
      qv::GetCellRange(doc, doc.Caret.Par, cell);
      starts.push_back(cell.Start.Par);
    }
    bool any = false;
    uint32_t common = qv::kNoColor;
    for (int32_t start : starts) {
      qv::TTableRow* row = qv::GetRowFormat(doc, start);
      const int32_t cell = qv::GetCellIndex(doc, start);
      if (!row || cell < 0 || cell >= row->CellCount) continue;
      const auto color = static_cast<uint32_t>(row->Format().Cells[static_cast<size_t>(cell)].BackColor);
      if (any && color != common) return qv::kNoColor;
      common = color;
      any = true;
    }
    return common;
  }

  static void Chosen(int32_t id, uint32_t color) {
    qv::ICommandManager& manager = qv::CommandManager();
    qv::TDoc* doc = qv::CommandShell().ActiveDoc();
    const auto value = static_cast<int32_t>(color);
    qv::TCharFormat& brush = qv::FormatBrush().CharFormat;
    switch (id) {
      case 12150:
        if (BrushMode()) {
          brush[qv::caUnderlineColor] = value;
          if (color != qv::kAutomaticColor && (brush[qv::caUnderline] == qv::kMixed || brush[qv::caUnderline] == 0))
            brush[qv::caUnderline] = 1;
          qv::CommandShell().InvalidateUI();
          return;
        }
        manager.ExecuteCommandWithParam(212500, qv::TCommandParam::FromInt32(value));
        if (doc && !doc->HasSelection() && doc->CurrentCharFormat[qv::caUnderline] == 0)
          manager.ExecuteCommandWithParam(212400, qv::TCommandParam::FromInt32(1));
        return;
      case 16180:
        manager.ExecuteCommandWithParam(215100, qv::TCommandParam::FromInt32(value));
        return;
      default:
        break;
    }
    const bool highlight = id == 704;
    if (BrushMode()) {
      brush[highlight ? qv::caHighlight : qv::caColor] = value;
      qv::CommandShell().InvalidateUI();
      return;
    }
    (highlight ? qv::Options().Internal.HiliteCol : qv::Options().Internal.FontCol) = value;
    qv::CommandShell().InvalidateUI();
    // The colour pen of the command (mouse mode 4 highlight, 5 font colour).
    const bool penOn = qv::CommandShell().MouseMode() == (highlight ? 4 : 5);
    if (!penOn)
      manager.ExecuteCommand(id);
    else if (doc && doc->HasSelection())
      manager.ExecuteCommand(highlight ? 12500 : 12520);
  }

  qv::TColorPalForm* form_ = nullptr;
  int32_t command_ = 0;
};

// The insert commands' dialogs that the printing area gives.
class TProgramInsertServices : public qv::IInsertCommandServices {
 public:
  void OverusedWordsStep(int32_t kind, bool next) override { qv::OverusedWordsStep(OverusedWordsHooks(), kind, next); }
  std::vector<qv::TField*> SelectedLockedFragments(qv::TDoc& doc) override { return qv::BoardSelectedLockedFragments(doc); }
  int32_t ExecuteIndexEntryDialog(std::u16string& code) override {
    return qv::ExecuteIndexEntryDialog(qv::CommandShell().ActiveDoc(), code, 0);
  }
  bool ExecuteDateTimeDialog(uint32_t& language, int32_t& pictureIndex) override {
    return qv::ExecuteDateTimeDialog(language, pictureIndex);
  }
  // The field dialog on the command's document (-1: a new field).
  bool ExecuteFieldDialog(int32_t& kind, std::vector<std::u16string>& codes) override {
    auto* manager = dynamic_cast<qv::TCommandManager*>(&qv::CommandManager());
    qv::TDoc* doc = manager ? manager->GetTargetDoc() : qv::CommandShell().ActiveDoc();
    if (!doc) return false;
    int32_t type = kind < 0 ? qv::kNewFieldType : kind;
    const auto language = static_cast<uint32_t>(qv::LanguageAtCaret(*doc));
    if (!qv::ExecuteFieldDialog(*doc, type, codes, language)) return false;
    kind = type;
    return true;
  }
  // The table of contents dialog lists the dispatcher's templates.
  bool ExecuteTableOfContentsDialog() override {
    qv::TTocDialogHooks hooks;
    hooks.ListTemplates = [] {
      std::vector<std::string> files;
      if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher()) {
        qv::TStringList list;
        dispatcher->ListTemplates(list);
        for (int32_t i = 0; i < list.GetCount(); ++i) files.push_back(list.Get(i));
      }
      return files;
    };
    hooks.TemplatesFolder = [] { return qv::TemplatesFolderPath(); };
    qv::SetTocDialogHooks(std::move(hooks));
    return qv::ExecuteTableOfContentsDialog();
  }
  bool ExecuteIndexDialog(std::u16string& code, bool columnsEnabled) override {
    return qv::ExecuteIndexDialog(code, columnsEnabled);
  }
  // The date commands' AutoCorrect: the language's data and the ordinal rule.
  bool DateSpacesNonBreaking(uint32_t language) override {
    return qv::DateSpacesNonBreaking(static_cast<int32_t>(language));
  }
  bool FrenchDateAutocorrect(qv::TDoc& doc, const qv::TDocRange& range) override {
    return qv::AutocorrectInsertedDate(doc, range);
  }
  std::vector<std::string> ChooseAddresses() override { return qv::ChooseAddressesToInsert(); }
  bool ExecuteHorizontalLineDialog(qv::TDocObjFormatParams& params, int32_t availableWidth) override {
    return qv::ExecuteHorizontalLineDialog(params, availableWidth);
  }
  void ExecuteHyperlinkForm(qv::TDoc& doc, int32_t mode) override {
    qv::ExecuteHyperlinkDialog(doc, mode, qv::ProgramHyperlinkHooks());
  }
  void ShowAddressBooksDialog() override { qv::ShowAddressBooksDialog(); }
  void ShowBrowseToolbar(bool show) override { qv::ShowBrowseObjectToolbar(show); }
  void ShowInsertSymbolWindow() override { qv::ShowInsertSymbolWindow(); }
  void ShowFindReplaceForm(int32_t page) override {
    if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->ShowOnPage(page);
  }
  void RunFindCommand(int32_t kind) override {
    if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->RunFindCommand(kind);
  }
  bool RunFindStep(bool backward) override {
    qv::TFindReplaceForm* form = qv::FindReplaceForm();
    return form && form->RunFindStep(backward);
  }
  int32_t ShowNotesDialog(qv::TDoc& doc, int32_t mode, qv::TNotesDialogData& data) override {
    qv::TNoteDialogOptions options;
    options.FootnoteFormat = data.FootnoteFormat;
    options.EndnoteFormat = data.EndnoteFormat;
    options.NoteKind = data.Note.NoteKind;
    int32_t scope = data.Scope;
    const int32_t result =
        qv::ShowFootnoteDialog(&doc, data.Footnotes, data.Endnotes, mode == 1, false, options, scope);
    if (result != qv::ndInsert && result != qv::ndApply) return 0;
    data.FootnoteFormat = options.FootnoteFormat;
    data.EndnoteFormat = options.EndnoteFormat;
    data.Note.NoteKind = options.NoteKind;
    data.Note.CustomMark = options.CustomMark;
    data.Note.MarkFontName = options.MarkFontName;
    data.Scope = scope;
    return result == qv::ndInsert ? 1 : 2;
  }
  // The clip rows: the library's folder, the current clip ("RecentClip") and its folder's
  // clips, the changed flag and the options dialog.
  std::string ClipLibraryFolder() const override { return qv::ClipLibraryFolderPath(); }
  std::string SelectedClip() const override { return qv::Options().ClipLib.RecentClip; }
  std::vector<std::string> CurrentFolderClips() const override { return qv::CurrentFolderClipPaths(); }
  void SelectClip(const std::string& path) override { qv::Options().ClipLib.RecentClip = path; }
  void MarkClipLibraryChanged() override { qv::MarkClipLibraryDirty(); }
  void ExecuteClipLibraryOptionsDialog() override { qv::ExecuteClipLibraryOptionsDialog(); }
  // The Control Board shows its Clip Library page on the folder.
  void ShowClipLibraryFolder(const std::string& folder) override { qv::ShowClipLibraryPageFolder(folder); }
  // The Bookmarks and Index pages' rows and their highlight of a new item.
  void BookmarkPanelCommand(int32_t id) override { qv::BookmarkPageCommand(id); }
  void HighlightBookmark(const std::string& name) override { qv::HighlightBoardBookmark(name); }
  void IndexPanelCommand(int32_t id) override { qv::IndexPageCommand(id); }
  void HighlightIndexEntry(const std::u16string& code) override { qv::HighlightBoardIndexEntry(code); }
};

// The pages' name rules, and the rename check of the clip rows: the current clip and the
// files of its folder.
class TProgramCallbackServices : public qv::TPanelCallbackServices {
 public:
  std::string SelectedClip() const override { return qv::Options().ClipLib.RecentClip; }
  std::vector<std::string> CurrentFolderFiles() const override { return qv::CurrentFolderClipPaths(); }
};

// What the envelope windows reach on the main window.
qv::TEnvelopeWindowHooks EnvelopeWindowHooks() {
  qv::TEnvelopeWindowHooks hooks;
  hooks.EditCharFormat = [](qv::TCharFormat& format) {
    return qv::ExecuteFontFormatDialog(format, qv::kFontDlgUndefined, 9000);
  };
  hooks.ActiveDocument = [] { return qv::CommandShell().ActiveDoc(); };
  hooks.CreateDocument = [] {
    qv::CommandManager().ExecuteCommand(qv::cmd::NewDocument);
    return qv::CommandShell().ActiveDoc();
  };
  // The toolbar's own image size.
  hooks.DrawButtonImage = [](int32_t id, int32_t, int32_t, qv::TBitmap& bitmap) { qv::DrawToolbarImage(id, bitmap); };
  hooks.EnableMainWindow = [](bool enabled) {
    if (qv::TMainForm* form = qv::GetMainForm()) form->SetEnabled(enabled);
  };
  hooks.InvalidateUI = [] { qv::CommandShell().InvalidateUI(); };
  hooks.ApplyViewSettings = [](qv::TDoc&) {
    if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher()) dispatcher->ApplyViewSettings();
  };
  // The painted envelope in the enlarged picture window.
  hooks.ShowImagePreview = [](qv::TPreviewBitmap& bitmap) { qv::ShowPaintedPagePreview(bitmap); };
  hooks.FocusDocument = [](qv::TDoc& doc) { qv::FormatCommandServices().FocusDocumentWindow(doc); };
  return hooks;
}

// What the find-and-replace window reaches on the main window.
qv::TFindWindowHooks FindWindowHooks() {
  qv::TFindWindowHooks hooks;
  hooks.ActiveDocument = [] { return qv::CommandShell().ActiveDoc(); };
  hooks.OpenDocuments = [] {
    qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher();
    return dispatcher ? dispatcher->Documents : std::vector<qv::TDoc*>();
  };
  hooks.DrawButtonImage = [](int32_t id, int32_t, int32_t, qv::TBitmap& bitmap) { qv::DrawToolbarImage(id, bitmap); };
  hooks.EditCharFormat = [](qv::TCharFormat& format, int32_t options, int32_t helpContext) {
    return qv::ExecuteFontFormatDialog(format, options, helpContext);
  };
  hooks.EditParFormat = [](qv::TDoc& doc, qv::TParFormat& format, int32_t helpContext) {
    return qv::FormatCommandServices().ExecuteParagraphFormatDialog(doc, format, 1, helpContext);
  };
  hooks.EnableOtherWindows = [](bool enabled) {
    if (qv::TMainForm* form = qv::GetMainForm()) form->SetEnabled(enabled);
  };
  hooks.FocusDocument = [](qv::TDoc& doc) { qv::FormatCommandServices().FocusDocumentWindow(doc); };
  hooks.BeginProgress = [](int32_t maximum, const std::string& text) {
    if (qv::TMainForm* form = qv::GetMainForm()) form->BeginProgress(maximum, text);
  };
  hooks.EndProgress = [] {
    if (qv::TMainForm* form = qv::GetMainForm()) form->EndProgress(false);
  };
  return hooks;
}

class TProgramParts : public qv::IProgramParts {
 public:
  // Start-up step 8: the files a setup left for this user.
  void InstallUpdatedFiles() override { qv::FinishProgramUpdate(); }
  TProgramParts(int argc, char** argv, bool windowsSeen) : argc_(argc), windowsSeen_(windowsSeen), argv_(argv) {}
  bool WindowsSeen() const override { return windowsSeen_; }
  // The command line first: its switches choose the settings store.
  void InitStartupGlobals() override {
    qv::TStartupEnvironment env;
    env.Arguments.assign(argv_ + (argc_ > 0 ? 1 : 0), argv_ + argc_);
    env.ScreenWidth = qv::ScreenWidth();
    env.ScreenPixelsPerInch = qv::ScreenPixelsPerInch();
    env.UserDefaultLangId = static_cast<uint16_t>(qv::SysLocale().DefaultLCID & 0xFFFF);
    qv::InitStartupGlobals(env);
  }
  // Icon resources 1 (the program) and 8 (the uninstall run) are the one program picture;
  // every form shows the application's icon unless it has its own.
  void SetApplicationIcon(int32_t) override {
    if (qv::TApp* app = qv::Application(); app && !app->Icon) app->Icon = qv::ProgramIcon();
  }
  void InitSharedResources() override {
    qv::SetConfiguredKeyboardLayouts(qv::ReadKeyboardLayoutSetting(qv::OptionsHolder().ReadStorage()));
    qv::InitSharedResources();
  }
  // The clip thumbnails, kept for the whole run; the options' application clears them.
  void CreateInlinePreviewCache() override {
    previewCache_ = std::make_unique<qv::TInlinePreviewCache>();
    qv::SetInlinePreviewCache(previewCache_.get());
    qv::SetClearClipThumbnailsHook([] {
      if (qv::TInlinePreviewCache* cache = qv::InlinePreviewCache()) cache->Clear();
    });
  }
  void FreeInlinePreviewCache() override {
    qv::SetClearClipThumbnailsHook({});
    qv::FreeClipLibrary();
    qv::SetInlinePreviewCache(nullptr);
    previewCache_.reset();
  }
  // The event sounds: the settings read now, the sound output opened at the first sound.
  void CreateSoundManager() override {
    qv::TSoundManager::THooks hooks;
    hooks.MessageBeep = [](uint32_t iconFlag) { qv::MessageBeepForIcon(iconFlag); };
    hooks.KeyRepeatCount = [] {
      qv::TDoc* doc = qv::CommandShell().ActiveDoc();
      auto* form = doc ? dynamic_cast<qv::TDocForm*>(doc->Window) : nullptr;
      return form ? form->KeyRepeat : 0;
    };
    qv::TSettingsStorage* store =
        qv::SwitchPresent(qv::swDontLoadSettings) ? nullptr : &qv::OptionsHolder().ReadStorage();
    soundManager_ = std::make_unique<qv::TSoundManager>(&qv::platform::sound::OpenSoundOutput, hooks, store);
    qv::SetEventSounds(soundManager_.get());
    qv::OptionsHolder().RegisterWriter(qv::TSettingsWriterPoint::AfterBinaryValues, *soundManager_);
    CreateHelpManager();
  }
  // Web help: the pages of the help contexts under the help address ("Web Addresses" of the
  // settings: "Help" the pages' base, the Help menu's web commands by their ids).
  void CreateHelpManager() {
    qv::THelpPages::THooks hooks;
    hooks.ClockMs = [] {
      return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
    };
    hooks.Follow = [](const std::string& address) { qv::FollowLink(address); };
    hooks.Tell = [](const std::string& text) { qv::ShowInformation(text); };
    helpManager_.Pages = std::make_unique<qv::THelpPages>(hooks);
    if (!qv::SwitchPresent(qv::swDontLoadSettings)) {
      qv::TSettingsStorage& store = qv::OptionsHolder().ReadStorage();
      store.OpenSection("Web Addresses");
      helpManager_.Pages->BaseAddress = store.ReadString("Help", std::string());
      for (int32_t id : {100090, 101120, 101121, 101122, 101123, 101124})
        qv::HelpWebAddress(id) = store.ReadString(std::to_string(id), std::string());
    }
    qv::SetHelpManager(&helpManager_);
  }
  void FreeHelpManager() override {
    if (qv::HelpManager() == &helpManager_) qv::SetHelpManager(nullptr);
    helpManager_.Pages.reset();
  }
  void FreeSoundManager() override {
    if (!soundManager_) return;
    qv::OptionsHolder().UnregisterWriter(*soundManager_);
    if (qv::EventSounds() == soundManager_.get()) qv::SetEventSounds(nullptr);
    soundManager_.reset();
  }
  // The services of the lower layers, once the shared resources exist.
  void InstallServices() override {
    // Half-written rewrites of safe copies that a killed run left; the safe copies stay.
    qv::RemoveStaleTempReplacements();
    ::InstallServices();
    SetApplicationIcon(1);  // the picture classes exist now
    qv::SetScaleForDpiHook(&qv::ScaleForDpi);
    // The document windows: table and object handles at the screen's resolution, and the
    // field updates' view of the windows.
    qv::SetTableHandleSize(qv::ScaleByScreenDpi(qv::TableHandleSize()));
    qv::SetObjectHandleHalfSize(qv::ScaleByScreenDpi(qv::ObjectHandleHalfSize()));
    qv::SetFieldShell(&qv::DocFieldShell());
    qv::InstallDocFormDragDrop();  // document windows take drops and start drags
    qv::InstallFormatPalettePanels();  // the palette's answers, below the board's
    qv::InstallProgramDownloads();  // the downloader; the update check when closing
    qv::InstallControlBoard();  // the side panel, ahead of the main window's bars
    // The Index page edits an entry in the index entry dialog's modify mode.
    qv::SetIndexEntryEditHook([](qv::TDoc* doc, std::u16string& code) { return qv::ExecuteIndexEntryDialog(doc, code, 1); });
    qv::InstallPrinting();  // printers, their margins and the print jobs' worker
    qv::InstallProofing();  // spellcheckers, AutoCorrect data and the seams they fill
    qv::LoadThesaurusLibrary();  // the outside thesaurus, by the system's library search only
    InstallSpellOfferHooks();
    qv::SetProofingDialogs(&proofingDialogs_);  // the string-list editor
    editDialogs_.Previous = qv::SetEditShell(&editDialogs_);  // below the main window's shell
    spellRunUi_.Previous = qv::SetSpellRunUi(&spellRunUi_);  // below the spell-run window
    qv::InstallAutocorrectWordTest();  // AutoCorrect asks the spellcheckers whether a word is known
    qv::InstallListGallery();  // the bullets and numbering gallery
    qv::OptionsHolder().Program().GetListGalleryRtf = &qv::GetListGalleryRtf;
  }
  // The spellchecker download offer: its host (the downloads' "Web Addresses":
  // "SpellcheckerHost", read and checked with the downloader's, empty until a deployment sets
  // it) and the main window's status bar for the progress text.
  void InstallSpellOfferHooks() {
    qv::TSpellOfferHooks hooks;
    hooks.Host = qv::ProgramSpellcheckerHost();
    hooks.BeginProgress = [](const std::string& text) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->BeginProgress(0, text);
    };
    hooks.EndProgress = [] {
      if (qv::TMainForm* form = qv::GetMainForm()) form->EndProgress(true);
    };
    qv::SetSpellOfferHooks(std::move(hooks));
  }
  // The seams that point into the proofing objects go first.
  void FreeAutocorrectManager() override {
    qv::SetSpellRunUi(spellRunUi_.Previous);
    qv::SetEditShell(editDialogs_.Previous);
    qv::SetProofingDialogs(nullptr);
    qv::SetSpellOfferHooks({});
    qv::FreeThesaurusLibrary();
    qv::UninstallProofing();
    qv::FreeAutocorrectManager();
  }
  void FreeSpellcheckGlobals() override { qv::FreeSpellcheckGlobals(); }
  // The toolbars: the unit's start-up scaling and the manager, their settings once the
  // options are read, and the images at the chosen size.
  void CreateToolbarManager() override {
    qv::InitToolbarUnit();
    qv::CreateToolbarManager();
  }
  void SetToolbarImageSize() override {
    qv::LoadToolbarSettings();
    // The icon theme the user chose ("IconTheme" of "Internal"), tried after the desktop's.
    std::string theme;
    if (qv::RegReadStringAt(qv::HKEY_CURRENT_USER, "\\Software\\Quorvane Word Processor\\Internal", "IconTheme", &theme))
      qv::desktop::SetIconThemeSetting(theme);
    qv::SetToolbarImageSizeFromSettings();
  }
  void FreeToolbarManager() override {
    qv::DoneToolbarUnit();
    qv::FreeToolbarManager();
  }
  // The settings, then their starting folder ("InitDir", the documents folder at first) becomes
  // the current one, where the Open dialog starts; names from the command line were already
  // taken against the folder the program was started in.
  void LoadOptions() override {
    IProgramParts::LoadOptions();
    const std::string& folder = qv::Options().Internal.InitDir;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      // A folder that is gone or not ours leaves the current folder as it is.
    }
  }
  // The find-and-replace window, hidden until first shown; its settings come with the
  // options and go back with them.
  void CreateFindForm() override {
    qv::CreateFindReplaceForm(FindWindowHooks());
    qv::TOptionsProgram& program = qv::OptionsHolder().Program();
    program.FillFindHistories = [](const qv::TFindReplaceOptions& options) {
      if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->LoadSettings(options);
    };
    program.GetFindForm = [](qv::TFindReplaceOptions& options) {
      qv::TFindReplaceForm* form = qv::FindReplaceForm();
      if (!form) return false;
      form->SaveSettings(options);
      return true;
    };
    program.TruncateFindHistories = [](int32_t length) {
      if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->TruncateHistories(length);
    };
    if (qv::TMainForm* main = qv::GetMainForm()) {
      main->HideFloatingFormsHook = [] {
        if (qv::TFindReplaceForm* form = qv::FindReplaceForm(); form && form->Visible()) form->Hide();
        qv::HideGoToForm();
        qv::HideOverusedWordsForm();
      };
      main->ToolbarsRebuilt = [] {
        if (qv::TFindReplaceForm* form = qv::FindReplaceForm()) form->FreePatternBars();
      };
    }
  }
  void FreeFloatingForms() override {
    qv::TOptionsProgram& program = qv::OptionsHolder().Program();
    program.FillFindHistories = nullptr;
    program.GetFindForm = nullptr;
    program.TruncateFindHistories = nullptr;
    if (qv::TMainForm* main = qv::GetMainForm()) {
      main->HideFloatingFormsHook = nullptr;
      main->ToolbarsRebuilt = nullptr;
      main->FloatingFormsRefresh = nullptr;
    }
    qv::FreeFindReplaceForm();
    qv::FreeGoToForm();
    qv::FreeInsertSymbolWindow();
    qv::FreePowerTypeForm();
    qv::FreeBatchConversionForm();
    qv::FreeOverusedWordsForm();
  }
  // The document dispatcher: opening, creating and closing documents, templates, projects
  // and the documents of start-up.
  void CreateDispatcher() override {
    qv::InstallDocumentFormatDialogs();  // below the dispatcher's dialogs
    qv::CreateDocDispatcher();
    qv::InstallDocumentViewDialogs();
    qv::InstallSymbolWindow();
    qv::InstallToolsDialogHooks();
    qv::InstallStyleDialogs();
    qv::InstallListWindows();
    qv::InstallPowerTypePopup();
    // AutoCorrect's confirmation over the active document, placed like the Go To window.
    qv::TAutocorrectPopupHooks autocorrectHooks;
    autocorrectHooks.ActiveDoc = [] { return qv::CommandShell().ActiveDoc(); };
    autocorrectHooks.Place = [](qv::TForm& window) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->PlaceFormAtBottom(window, 1);
    };
    autocorrectHooks.ShowOptions = [](int32_t language) { qv::FileCommandServices().ShowAutocorrectOptions(language, ""); };
    autocorrectHooks.ModalPopup = [](bool asking) {
      if (qv::TMainForm* form = qv::GetMainForm()) form->ModalPopupShowing = asking;
    };
    qv::InstallAutocorrectPopup(autocorrectHooks);
    qv::SetFileCommandServices(&fileServices_);
    InstallOptionsEditorHooks();
    qv::SetFormatCommandServices(&formatServices_);
    personalizeHooks_ = PersonalizeHooksWithSounds();
    qv::SetPersonalizeHooks(&personalizeHooks_);
    // Restoring or rewriting the default table first closes its document when it is open.
    qv::SetCloseDefaultTableHook([] {
      qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher();
      if (!dispatcher) return;
      if (qv::TDoc* open = dispatcher->FindDocument(qv::DefaultTablePath(), true)) dispatcher->CloseDocument(open, true);
    });
    // The border painter's buttons show toolbar images.
    qv::SetTableGlyphHook([](int32_t id, qv::TBitmap& glyph) { qv::DrawToolbarImage(id, glyph); });
    qv::SetInsertCommandServices(&insertServices_);
    previousCallbacks_ = qv::SetCallbackServices(&callbackServices_);  // the pages' name rules, the clips
    qv::InstallClipNamePopupHost();  // over the dispatcher's document-window host
    qv::SetToolbarDropServices(&toolbarDrops_);
    // The palette's hints of 704 and 705 show the hot key that applies the colour.
    qv::SetColorHotKeyHook([](int32_t command, uint32_t color) -> std::string {
      int32_t line = -1;
      const uint32_t key = qv::HotKeys().GetComplexCommandKey(command == 704 ? 3 : 2,
                                                              qv::TVarCommandParam{{}, static_cast<int32_t>(color)}, line);
      return key ? qv::HotKeys().HotKeyToText(key) : std::string();
    });
    if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher())
      dispatcher->PrintActive = [this] {
        fileServices_.PrintingCommandLine = true;
        try {
          qv::CommandManager().ExecuteCommand(qv::cmd::PrintDocument);
        } catch (...) {
          fileServices_.PrintingCommandLine = false;
          throw;
        }
        fileServices_.PrintingCommandLine = false;
      };
    // The print dialog's timer work (collation and pages-per-sheet controls).
    if (qv::TMainForm* form = qv::GetMainForm()) {
      form->PrintDialogControlsTick = &qv::UpdatePrintDialogControls;
      form->PrintDialogShown = [] { return qv::OpenPrintDialog() != nullptr; };
      form->PrintingQuery = &qv::PrintingInProgress;  // idle and timer work wait for print runs
      form->FloatingFormsRefresh = &qv::RefreshGoToForm;
    }
    qv::InstallAddressBookWindows();
    qv::InstallEnvelopeWindows(EnvelopeWindowHooks());
    // The notes dialog's "Font..." shows its mark in the preview.
    qv::SetFontFormatDialogHook([](qv::TCharFormat& format, const std::string& sample, int32_t helpContext) {
      qv::FontPreviewText() = qv::Utf8ToWide(sample);
      const bool ok = qv::ExecuteFontFormatDialog(format, qv::kFontDlgUndefined, helpContext);
      qv::FontPreviewText().clear();
      return ok;
    });
    // The page settings' "Default..." button changes the default template through the
    // dispatcher.
    qv::SetApplyToDefaultTemplateHook(
        [](const std::string& question, const std::function<void(qv::TDoc&)>& apply) {
          if (qv::TDocDispatcher* dispatcher = qv::GetDocDispatcher()) dispatcher->ApplyToDefaultTemplate(question, apply);
        });
  }
  // A running instance takes the command line's documents; otherwise this one listens for
  // the next instances.
  bool PassFilesToRunningInstance() override {
    if (qv::PassFilesToRunningInstance()) return true;
    qv::InstallInstanceHandover();
    return false;
  }
  // The Associate switch's run.
  void AssociateExtensions(const std::string& value) override { qv::AssociateProgramExtensions(value); }
  // The uninstall run (refused while another instance runs).
  void Uninstall() override {
    qv::TUninstallContext context;
    context.ProgramPath = qv::ProgramPath();
    context.ProgramFolder = qv::ProgramDirectory();
    context.ProgramDataFolder = qv::ProgramFolder(0);
    context.DocumentsDataFolder = qv::ProgramFolder(4);
    context.ShortcutFolders = qv::InstallShortcutFolders();  // where install-to puts them
    qv::FillUninstallInstanceCheck(context);
    context.Confirm = [](const std::string& text) {
      return qv::ShowMessageBox(text, qv::mkConfirmation, qv::MsgButtonBit(qv::mbYes) | qv::MsgButtonBit(qv::mbNo)) ==
             qv::mrYes;
    };
    context.Inform = [](const std::string& text) { qv::ShowInformation(text); };
    context.ShowError = [](const std::string& text) {
      qv::ShowMessageBox(text, qv::mkError, qv::MsgButtonBit(qv::mbOK));
    };
    qv::UninstallProgram(context);
  }
  bool StartupHasDocuments() override { return qv::DispatcherStartupHasDocuments(); }
  void DispatcherStartUp() override { qv::RunDispatcherStartUp(); }
  void FreeDispatcher() override {
    qv::UninstallInstanceHandover();  // the lock goes before a restart
    qv::SetApplyToDefaultTemplateHook({});
    qv::SetFontFormatDialogHook({});
    qv::UninstallEnvelopeWindows();
    qv::UninstallAddressBookWindows();
    qv::SetColorHotKeyHook({});
    qv::SetToolbarDropServices(nullptr);
    toolbarDrops_.Free();
    qv::UninstallClipNamePopupHost();
    qv::SetCallbackServices(previousCallbacks_);
    qv::SetInsertCommandServices(nullptr);
    qv::SetCloseDefaultTableHook({});
    qv::SetTableGlyphHook({});
    qv::SetPersonalizeHooks(nullptr);
    qv::SetFormatCommandServices(nullptr);
    qv::SetFileCommandServices(nullptr);
    qv::UninstallAutocorrectPopup();
    qv::UninstallPowerTypePopup();
    qv::UninstallListWindows();
    qv::UninstallStyleDialogs();
    qv::UninstallSymbolWindow();
    qv::UninstallDocumentViewDialogs();
    qv::FreeDocDispatcher();
    qv::UninstallDocumentFormatDialogs();
  }
  void FreeSharedResources() override {
    qv::UninstallControlBoard();
    qv::UninstallFormatPalettePanels();
    if (qv::TApp* app = qv::Application()) app->Icon = 0;
    qv::FreeProgramIcons();
    qv::FinishPrinting();
    qv::FreeSharedResources();
    qv::SetFieldShell(nullptr);
  }

 private:
  int argc_;
  bool windowsSeen_;
  std::unique_ptr<qv::TSoundManager> soundManager_;
  // The dialogs' and the Help menu's help.
  struct THelp final : qv::IHelpManager {
    std::unique_ptr<qv::THelpPages> Pages;
    void ShowHelp(int32_t id) override {
      if (Pages) Pages->ShowHelp(id);
    }
    void ShowHelpHome() override {
      if (Pages) Pages->ShowHelpHome();
    }
  } helpManager_;
  char** argv_;
  TProgramFileServices fileServices_;
  qv::TPersonalizeHooks personalizeHooks_;
  TProgramFormatServices formatServices_;
  TProgramInsertServices insertServices_;
  TProgramCallbackServices callbackServices_;
  qv::ICallbackServices* previousCallbacks_ = nullptr;
  std::unique_ptr<qv::TInlinePreviewCache> previewCache_;
  TProgramToolbarDrops toolbarDrops_;
  qv::TProgramProofingDialogs proofingDialogs_;
  TProgramEditDialogs editDialogs_;
  TProgramSpellRunUi spellRunUi_;
};

}  // namespace

int main(int argc, char** argv) {
  // First of all: the heap on large pages (starts the program once more when it must).
  qv::platform::UseHugePagesForHeap();
  if (std::getenv("QV_REPORT_FIRST_PAGE")) qv::SetPagesPaintedProbe(&ReportFirstPagePainted);
  // Relative names (command-line documents, the hand-over, links) are taken from the folder the
  // program was started in, even after a file dialog made another current or it was removed.
  qv::RecordStartFolder();
  // Ctrl+C, SIGTERM and a hang-up close the main window through its close query; blocked
  // here, before any thread starts, so that only the watcher takes them.
  qv::platform::WatchTerminationSignals();
  // The window system's screen and clock serve the foundation and the drawing layer from the
  // start (FoundationInitialization reads the screen size).
  // X11 when DISPLAY is set (QV_WINDOW_BACKEND=x11|headless forces one); the clipboard follows.
  const bool onX11 = qv::win::InstallProgramBackend() == qv::win::TBackendKind::X11;
  // Documents of a later start go only to an instance on the same display (a headless run
  // has its own key).
  if (const char* display = std::getenv("DISPLAY"); onX11 && display) qv::SetHandoverDisplay(display);
  static std::unique_ptr<qv::clip::IClipboard> systemClipboard = onX11 ? qv::clip::MakeX11Clipboard(nullptr) : nullptr;
  if (systemClipboard) {
    qv::clip::SetClipboard(systemClipboard.get());
    // Other programs' copies are told of while the program idles, not only at the next open.
    qv::win::SetIdleCheck([] { qv::clip::Clipboard().PollChanges(); }, 500);
  }
  // On a display, message boxes are windows and an exception box is a task-modal error box
  // without owner; without one both go to standard error (nobody could answer a box), and so
  // does an exception box of any thread but this one (the windows are this thread's).
  if (onX11) {
    qv::win::SetMessageBoxHost(&qv::win::WindowMessageBoxHost());
    static const std::thread::id uiThread = std::this_thread::get_id();
    qv::SetExceptionBoxHook([](const std::string& text) {
      if (std::this_thread::get_id() != uiThread) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
      }
      qv::win::MessageBoxA(qv::win::HWND(), text.c_str(), nullptr,
                           qv::win::MB_OK | qv::win::MB_ICONERROR | qv::win::MB_TASKMODAL);
    });
  }
  qv::SetScreenSizeSource([] { return qv::win::WindowBackend().ScreenSize(); });
  const qv::TSize screen = qv::win::WindowBackend().ScreenSize();
  qv::gdi::SetScreenMetrics(screen.cx, screen.cy, qv::win::WindowBackend().PixelsPerInch());
  qv::SetTickSource(&qv::win::GetTickCount);
  // The control classes that form descriptions name are registered by the foundation's
  // start-up; the framework's core (the application object) follows it.
  static const std::vector<const qv::TClassInfo*> formClasses = [] {
    std::vector<const qv::TClassInfo*> all;
    for (auto list : {qv::ControlClasses(), qv::DocWindowClasses()}) all.insert(all.end(), list.begin(), list.end());
    return all;
  }();
  qv::SetControlClasses(formClasses);
  qv::FoundationInitialization();
  qv::ControlsStartup();
  // The framework's message box behind the central routine (a window only on a display;
  // without one boxes stay on standard error), and the routine's hooks.
  if (onX11) {
    qv::InstallMessageDialog();
    qv::commdlg::InstallFolderBrowser();  // nobody could answer it without a display
  } else {
    qv::InstallMessageBoxHooks();
  }
  qv::RegisterEditingWorkers();
  qv::InstallSearchPasteHooks();
  qv::RegisterListWorkers();
  qv::RegisterTableWorkers();
  qv::RegisterFieldWorkers();
  qv::RegisterIndexWorkers();
  qv::RegisterNoteWorkers();
  qv::RegisterTocWorkers();
  qv::RegisterTableCellWorkers();
  qv::RegisterAutocorrectWorkers();  // action kinds 26 and 27: AutoCorrect as you type
  qv::SetParLayout(&qv::LineLayout());
  qv::SetDocLayout(&qv::DocumentLayout());
  qv::SetEditView(&qv::LayoutEditView());
  qv::SetLayoutObjects(&qv::PictureLayoutObjects());
  qv::SetEditContent(&qv::ContentServices());
  qv::SetPasteServices(&qv::ContentPasteServices());
  qv::InstallDroppedFiles();  // the paste engine's dropped files go to the dispatcher
  qv::SetPasteCharacterHook(&qv::PasteCharacter);
  // Window painting and reformatting end header/footer editing by leaving the mode.
  qv::SetEndHeaderFooterEditHook([](qv::TDoc& doc) {
    qv::EditHeaderFooter(doc, false, 0, qv::TDocPos{qv::kMixed, 0});
  });
  // The picture classes of the formats layer, before the shared resources read the glyph
  // strip through "png".
  qv::RegisterPictureFormats();
  // The units' managers: hot keys and commands, before the main block.
  qv::InstallHotKeyManager();
  auto commandManager = std::make_unique<qv::TCommandManager>();
  qv::InstallCommandManager(commandManager.get());
  if (!onX11)
    std::fprintf(stderr,
                 "No display (DISPLAY is not set): the main window runs in memory only. Start the "
                 "program on an X display to see it (or with -ShutDown to end after start-up).\n");
  TProgramParts parts(argc, argv, onX11);
  TProgramCommandShell programShell;
  qv::ICommandShell* previousShell = qv::SetCommandShell(&programShell);
  qv::RunMainBlock(parts);
  qv::SetCommandShell(previousShell);
  qv::UninstallDroppedFiles();  // the mail copies' folder goes
  qv::InstallCommandManager(nullptr);
  commandManager.reset();
  qv::FreeHotKeys();
  qv::SetControlHelpers(nullptr);
  qv::SetKeyState(nullptr);
  qv::SetSearchHost(nullptr);
  // Boxes after the framework is gone go to standard error again.
  qv::SetMessageBoxView(nullptr);
  qv::ControlsFinalization();
  qv::FoundationFinalization();
  return 0;
}
