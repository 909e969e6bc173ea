// The handler of the File and Tools commands (ids 100 to 2999): new, open, close and save
// documents, the recent lists, exit, the mouse modes of the toolbars and the settings
// commands. Saving goes through the save commands of the formats; printing, mail, zip and
// the dialogs of later parts go through IFileCommandServices.
#include <filesystem>

#include "docwindow/DocForm.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Formatting.h"
#include "document/editing/Paste.h"
#include "document/model/Document.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/Links.h"
#include "foundation/Constant.h"
#include "foundation/EventSounds.h"
#include "foundation/ProgramFolders.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "foundation/FileUtils.h"
#include "foundation/OptionsHolder.h"
#include "shell/CustomizeToolbars.h"
#include "shell/FileDialogs.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/CommonDialogs.h"
#include "generated/CommandIds.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"
#include "shell/FactorySettings.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"
#include "shell/PersonalizeWizard.h"
#include "shell/StatusBar.h"

namespace qv {

namespace {

// Carries out the File and Tools commands. A single handler object, registered for block 100,
// takes the target document from the command manager, picks the action by id and works through the
// document dispatcher, the save commands or the replaceable services object. Dispatcher, main
// window and target document can each be absent, so the branches test for them before use. Shared
// state consists of the installed services pointer, the pending restart arguments and the format
// brush. A refused close travels as EAbort up to ExecuteCommand, which ends the command there.
constexpr int32_t kSoundNew = 2000;
constexpr int32_t kSoundOpen = 2020;
constexpr int32_t kSoundClose = 2040;
constexpr int32_t kSoundSave = 2060;
constexpr int32_t kSoundPrint = 2080;
constexpr int32_t kSoundPreview = 2100;
constexpr int32_t kSoundMail = 2120;

// Returned by reference so that SetFileCommandServices can assign through it. Null means that the
// built-in defaults serve; the pointer is not owned here.
IFileCommandServices*& InstalledFileServices() {
  static IFileCommandServices* services = nullptr;
  return services;
}

std::string NameWithoutFolder(const std::string& file) {
  return std::filesystem::path(file).filename().string();
}

std::string NameWithoutFolderAndExtension(const std::string& file) {
  return std::filesystem::path(file).stem().string();
}

// Only the last extension is exchanged and the folder is dropped: "C:\Docs\Plan.v2.rtf" gives
// "Plan.v2.zip".
std::string WithZipExtension(const std::string& file) {
  return std::filesystem::path(NameWithoutFolder(file)).replace_extension(".zip").string();
}

bool ClipBankDocument(const TDoc& doc) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  return dispatcher && dispatcher->IsClipBank(doc);
}

// The document's window agrees to close (it asks about saving).
bool WindowAgreesToClose(TDoc& doc) {
  // A window that is a form answers for itself. Otherwise the dispatcher's callback decides, and
  // with no dispatcher or no callback the answer is yes.
  if (auto* form = dynamic_cast<TForm*>(doc.Window)) return form->CloseQuery();
  TDocDispatcher* dispatcher = GetDocDispatcher();
  return !dispatcher || !dispatcher->CanCloseDocument || dispatcher->CanCloseDocument(doc);
}

// The list is returned by value, so a caller's loop keeps its own sequence of pointers even if the
// dispatcher's list changes meanwhile. The documents themselves are not kept alive by it.
std::vector<TDoc*> FileCommandDocuments() {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  return dispatcher ? dispatcher->Documents : CommandShell().Documents();
}

class TFileToolsCommands final : public ICommandBlockHandler {
 public:
  // EAbort skips the interface refresh as well as the rest of the command; other exceptions pass
  // on to the caller.
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    try {
      if (Run(id, manager)) CommandShell().InvalidateUI();
    } catch (const EAbort&) {
      // A document refused to close: the command ends silently.
    }
  }

 private:
  // False for the rows that leave without the interface refresh.
  bool Run(int32_t id, TCommandManager& manager) {
    TDoc* doc = manager.GetTargetDoc();
    TDocDispatcher* dispatcher = GetDocDispatcher();
    IFileCommandServices& services = FileCommandServices();
    switch (id) {
      case cmd::NewDocument:
        // CreateDocumentFromTemplate plays the sound itself, so only the default document needs it
        // here.
        if (Options().General.AlwaysShowTemplWnd)
          CreateDocumentFromTemplate();
        else if (dispatcher && dispatcher->NewDefaultDocument())
          PlayEventSound(kSoundNew);
        return true;
      case cmd::CreateNewDocumentFromTemplate:
        CreateDocumentFromTemplate();
        return true;
      case cmd::ViewBackups: {
        const std::string folder = BackupFolderSetting();
        ForceFolders(folder);
        ShowFolderInFileManager(folder);
        return true;
      }
      case cmd::SaveToBackups:
        if (doc) SaveToBackups(*doc);
        return true;
      case cmd::OpenDocument:
        OpenDocumentsWithDialog();
        return true;
      case cmd::CloseActiveDocument:
        // Consent is obtained before the close. After a refusal the document is still in the
        // dispatcher's list, so AskToCloseProject finds it not empty and asks nothing.
        if (doc && dispatcher && WindowAgreesToClose(*doc)) {
          dispatcher->CloseDocument(doc, true);
          PlayEventSound(kSoundClose);
        }
        AskToCloseProject(manager);
        return true;
      case cmd::CloseAllDocuments:
        // A refusal throws out of this call, so the project question is not reached.
        CloseAllDocuments(doc);
        AskToCloseProject(manager);
        return true;
      case cmd::SaveDocument:
        // Save reports its outcome, and anything but srSaved, such as a cancelled dialog, stays
        // silent. The next three commands follow the same rule.
        if (doc && Save(*doc) == srSaved) PlayEventSound(kSoundSave);
        return true;
      case cmd::SaveDocumentAs:
        if (doc && SaveAs(*doc, doc->FileName, true) == srSaved) PlayEventSound(kSoundSave);
        return true;
      case cmd::SaveCopyOfDocumentAs:
        if (doc && SaveCopyAs(*doc) == srSaved) PlayEventSound(kSoundSave);
        return true;
      case cmd::SaveDocumentAsTemplate:
        if (doc && SaveAsTemplate(*doc) == srSaved) PlayEventSound(kSoundSave);
        return true;
      case cmd::SaveAllDocuments:
        SaveAllDocuments();
        return true;
      case cmd::SaveDocumentAsZip:
      case cmd::SaveAllDocumentsAsZip:
        SaveDocumentsAsZip(id, doc);
        return true;
      case cmd::PrintDocument:
        PlayEventSound(kSoundPrint);
        if (doc) services.PrintDocument(*doc);
        return true;
      // Both ids run the same toggle: the new state comes from the document's current PrintPreview
      // value, not from the id.
      case cmd::PrintPreview:
      case cmd::ClosePrintPreview:
        if (doc) {
          // Header and footer editing ends before the preview starts.
          if (doc->PrintPreview == 0 && doc->IsHeaderFooterEdited()) manager.ExecuteCommand(cmd::HeaderAndFooter);
          doc->SetPrintPreview(doc->PrintPreview == 0);
          PlayEventSound(kSoundPreview);
        }
        return true;
      case cmd::SendDocumentByEmail:
        PlayEventSound(kSoundMail);
        if (doc) services.SendDocuments({doc});
        return true;
      case cmd::SendAllDocumentsByEmail:
        PlayEventSound(kSoundMail);
        services.SendDocuments(FileCommandDocuments());
        return true;
      case cmd::SendDocumentByEmailZipped:
      case cmd::SendAllDocumentsByEmailZipped:
        PlayEventSound(kSoundMail);
        SendDocumentsZipped(id, doc);
        return true;
      case cmd::Exit:
        if (TMainForm* form = GetMainForm()) form->Close();
        return true;
      case 340: case 343: case 345: case 346: case 349: case 350: case 351: case 352:
        if (dispatcher) TrimFileList(id, *dispatcher, manager);
        return true;
      case 1400:
        if (doc) {
          doc->EditingTime = 0;
          doc->TypedCharCount = 0;
        }
        return true;
      case 1401:
        for (TDoc* open : FileCommandDocuments()) {
          open->EditingTime = 0;
          open->TypedCharCount = 0;
        }
        // The clip bank's document is reset separately from the open ones, and its existence is
        // tested before GetClipBank is called.
        if (TClipboardManager* clipboard = ClipboardManager(); clipboard && clipboard->ClipBankExists()) {
          clipboard->GetClipBank()->Doc().EditingTime = 0;
          clipboard->GetClipBank()->Doc().TypedCharCount = 0;
        }
        return true;
      case cmd::FactorySettings:
        if (services.ConfirmFactorySettings()) {
          // The arguments are filed before the window is asked to close, so they are already
          // pending when the close is accepted. The empty list below clears them again.
          services.RequestRestart(FactorySettingsRestartArguments(SwitchPresent(swSaveSettingsToIni),
                                                                  SwitchValue(swSettingsFileName, "Quorvane.ini")));
          // The main window stays shown after an accepted close (the quit message ends the
          // run): a close its query turned down withdraws the restart.
          TMainForm* form = GetMainForm();
          if (form) form->Close();
          if (!form || !form->CloseAccepted()) services.RequestRestart({});
        }
        return true;
      case 700: case cmd::EasyHand: case cmd::FormatBrush: case 703: case cmd::Highlight:
      case cmd::FontColor: case cmd::PickNewFormatFromDocument:
        SetMouseMode(id, manager);
        return true;
      default: {
        // The id's distance from 1000 is passed on as the second argument of CreateDocument: 1003
        // passes 3.
        if (id >= 1000 && id <= 1099) {
          if (dispatcher && dispatcher->CreateDocument("", id - 1000, false)) PlayEventSound(kSoundNew);
          return true;
        }
        // RunToolsCommand may clear this flag, which is the one way for Run to return false and
        // suppress the refresh.
        bool refresh = true;
        RunToolsCommand(id, manager, refresh);
        return refresh;
      }
    }
  }

  static void CreateDocumentFromTemplate() {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    if (!dispatcher) return;
    std::string chosen;
    // The sound needs both a chosen template and a created document. The previewed file name is
    // cleared after a cancelled choice too.
    if (FileCommandServices().ChooseTemplate("Create Document From Template", chosen) &&
        dispatcher->CreateDocument(chosen, 7, true))
      PlayEventSound(kSoundNew);
    dispatcher->PreviewedFileName.clear();
  }

  // Remove Obsolete and Remove All of the recent documents, inserted files, inserted
  // pictures and the Open dialog's folders.
  static void TrimFileList(int32_t id, TDocDispatcher& dispatcher, TCommandManager& manager) {
    TDispatcherList which = flRecentDocs;
    bool removeAll = false;
    switch (id) {
      case 340: which = flRecentDocs; break;
      case 343: which = flRecentDocs; removeAll = true; break;
      case 345: which = flInsertDocFiles; break;
      case 346: which = flInsertDocFiles; removeAll = true; break;
      case 349: which = flInsertPictureFiles; break;
      case 350: which = flInsertPictureFiles; removeAll = true; break;
      case 351: which = flOpenDocFolders; break;
      // Run passes on eight ids and seven have their own case, so the default stands for 352.
      default: which = flOpenDocFolders; removeAll = true; break;
    }
    // The list is held by reference, so the trimming changes the dispatcher's own list.
    TFileList& list = dispatcher.List(which);
    if (removeAll)
      list.Truncate(0);
    else
      list.RemoveMissing();
    // Set after either kind of trimming, so that the command manager learns of the changed list.
    manager.AddFlags(cmfRecentListChanged);
  }

  // A copy of the document filed as its backup (the documents that cannot be written in
  // their own format are backed up as RTF).
  static void SaveToBackups(TDoc& doc) {
    // The extension and the save below use the same format code, 0, so the temporary file's name
    // matches its content.
    const std::string temp = UniqueTempFileName(std::string(".") + SaveFormatExtension(0));
    if (SaveCopyToFile(doc, temp, 0) != srSaved) return;
    // The backup is filed under a name of its own, not the temporary one. The clip bank gets a
    // fixed name, and a document with format code 3 or 5 changes extension, so "notes.abc" becomes
    // "notes.rtf".
    std::string name = doc.FileName;
    if (ClipBankDocument(doc))
      name = "Ravovi Rora.rtf";
    else if (doc.FormatCode == 3 || doc.FormatCode == 5)
      name = std::filesystem::path(doc.FileName).replace_extension(".rtf").string();
    MakeBackup(doc, name, temp);
    // With an error code the removal does not throw, so a temporary file that cannot be deleted
    // does not spoil a backup already made.
    std::error_code error;
    std::filesystem::remove(temp, error);
  }

  static void OpenDocumentsWithDialog() {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    // The limit is tested before the dialog, to spare the user a pointless choice, and again
    // before each file, since every opened document can use up the room.
    if (!dispatcher || !dispatcher->CanOpenMore()) return;
    std::vector<std::string> files;
    int32_t format = 7;
    bool readOnly = false;
    if (FileCommandServices().ChooseDocumentsToOpen(files, format, readOnly)) {
      // The ticked box opens every chosen file for reading only.
      if (readOnly) dispatcher->SetFlags(static_cast<uint16_t>(dispatcher->Flags() | dsOpenReadOnly));
      // The read-only flag belongs to the shared dispatcher and would affect later openings if it
      // stayed set. It is therefore cleared both on the normal way out and before an exception is
      // passed on.
      try {
        for (const std::string& file : files) {
          if (!dispatcher->CanOpenMore()) break;
          if (dispatcher->OpenDocument(file, format, 0)) PlayEventSound(kSoundOpen);
        }
      } catch (...) {
        dispatcher->SetFlags(static_cast<uint16_t>(dispatcher->Flags() & ~dsOpenReadOnly));
        throw;
      }
      dispatcher->SetFlags(static_cast<uint16_t>(dispatcher->Flags() & ~dsOpenReadOnly));
    }
    dispatcher->PreviewedFileName.clear();
    if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
  }

  // Every window is asked first; a refusal closes none.
  static void CloseAllDocuments(TDoc* target) {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    if (!dispatcher) return;
    // Holding Ctrl while choosing the command spares the target document. GetKeyState is negative
    // while the key is down; a hot key is excluded because its own Ctrl would otherwise count as
    // that wish.
    const bool keepTarget = win::GetKeyState(VK_CONTROL) < 0 && !HotKeys().DispatchingKey();
    // The documents are collected first because closing them alters the dispatcher's list, which
    // must not happen while it is being walked.
    std::vector<TDoc*> closing;
    for (TDoc* doc : dispatcher->Documents)
      if (!(keepTarget && doc == target)) closing.push_back(doc);
    // This loop has to finish before the first close: the EAbort thrown on a refusal then leaves
    // all windows open.
    for (TDoc* doc : closing)
      if (!WindowAgreesToClose(*doc)) throw EAbort("");
    // Closing runs from the last document to the first, and the interface is brought up to date
    // after each one.
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
      dispatcher->CloseDocument(*it, true);
      PlayEventSound(kSoundClose);
      CommandShell().UpdateUI();
    }
  }

  static void AskToCloseProject(TCommandManager& manager) {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    // The question makes sense only for an open project whose last document is gone; callers rely
    // on this test and call without checking.
    if (!dispatcher || !dispatcher->CurrentProject() || !dispatcher->Documents.empty()) return;
    const std::string text = FormatText("Would you like to close the active document project \"%s\"?",
                                        {NameWithoutFolderAndExtension(dispatcher->CurrentProject()->FileName)});
    if (ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) == mrYes)
      manager.ExecuteCommand(1315);
  }

  static void SaveDocumentsAsZip(int32_t id, TDoc* target) {
    const std::vector<TDoc*> all = FileCommandDocuments();
    const bool one = id == cmd::SaveDocumentAsZip;
    // The "all" command with a single open document also proposes the document's own name instead
    // of a count.
    std::string name = ZipNameForSaving(target ? target->FileName : std::string(),
                                        static_cast<int32_t>(all.size()), one || all.size() == 1);
    IFileCommandServices& services = FileCommandServices();
    // The name goes in as the proposal and comes back as the user's choice; a cancelled dialog
    // writes nothing.
    if (!services.ChooseZipFile(name)) return;
    if (one)
      services.WriteZip({target}, name);
    else
      services.WriteZip(all, name);
  }

  static void SendDocumentsZipped(int32_t id, TDoc* target) {
    const std::vector<TDoc*> all = FileCommandDocuments();
    const bool one = id == cmd::SendDocumentByEmailZipped;
    const std::string name = ZipNameForMailing(target ? target->FileName : std::string(),
                                               static_cast<int32_t>(all.size()), one || all.size() == 1);
    std::string path = (std::filesystem::path(TempFolder()) / name).string();
    std::error_code error;
    // A file of that name already in the temporary folder is left untouched by moving to a unique
    // path. The variable name keeps the readable form, which SendFiles receives beside the real
    // path.
    if (std::filesystem::exists(path, error)) path = UniqueTempFileName(".zip");
    IFileCommandServices& services = FileCommandServices();
    const std::vector<TDoc*> docs = one ? std::vector<TDoc*>{target} : all;
    if (!services.WriteZip(docs, path)) return;
    services.SendFiles({name}, {path});
    // The archive is deleted as soon as SendFiles returns, so an implementation must be finished
    // with the file, or have copied it, by then.
    std::filesystem::remove(path, error);
  }
};

// Adds nothing: it makes the interface's own default bodies usable as an object.
class TDefaultFileCommandServices final : public IFileCommandServices {};

}  // namespace

bool IFileCommandServices::ChooseDocumentsToOpen(std::vector<std::string>& files, int32_t& format,
                                                 bool& readOnly) {
  TMainForm* form = GetMainForm();
  auto* dialog = form ? dynamic_cast<TExOpenDialog*>(form->OpenDocDlg) : nullptr;
  if (!dialog) return false;
  // The field works in both directions: set before Execute it offers the box, and afterwards it
  // holds whether the box was ticked.
  dialog->ReadOnlyOffered = true;
  dialog->SetFileName("");
  const bool ok = dialog->Execute();
  if (ok) {
    RememberOpenDocumentRow(*dialog);
    files.clear();
    // The name list is preferred; when it is missing or empty, the dialog's single file name is
    // taken.
    if (TStringList* list = dialog->Files(); list && list->GetCount() > 0)
      for (int32_t i = 0; i < list->GetCount(); ++i) files.push_back(list->Strings(i));
    else
      files.push_back(dialog->GetFileName());
    // Filter rows count from 1 and format codes from 0, so the first row gives 0.
    format = dialog->GetFilterIndex() - 1;
    readOnly = dialog->ReadOnlyOffered;
  }
  // The dialog belongs to the main form and is used again, so the offer is withdrawn after a
  // cancel as well.
  dialog->ReadOnlyOffered = false;
  return ok;
}

namespace {
// An empty optional means that no restart is wanted; RequestRestart stores no empty argument list.
std::optional<std::vector<std::string>>& FileCmdPendingRestart() {
  static std::optional<std::vector<std::string>> restart;
  return restart;
}
}  // namespace

// The name is both proposal and result, and it is left unchanged when the function returns false.
bool IFileCommandServices::ChooseZipFile(std::string& fileName) {
  TMainForm* form = GetMainForm();
  TSaveDialog* dialog = form ? form->SaveAsZipDlg : nullptr;
  if (!dialog) return false;
  dialog->SetFileName(fileName);
  if (!dialog->Execute() || dialog->GetFileName().empty()) return false;
  fileName = dialog->GetFileName();
  return true;
}

// The status bar and hot key dialogs report whether they were accepted, while the personalization
// and toolbar windows count as done once opened. A command not handled here gives 0.
int32_t IFileCommandServices::ExecuteToolsDialog(int32_t command) {
  if (command == cmd::CustomizeStatusBar) return ExecuteCustomizeStatusBar() ? 1 : 0;
  if (command == cmd::HotKeys) return HotKeys().EditHotKeys() ? 1 : 0;
  if (command == cmd::QuickPersonalization) {
    ShowQuickPersonalization(false);
    return 1;
  }
  if (command == cmd::CustomizeToolbars || command == cmd::CustomizeToolbarsFromDocBar) {
    OpenCustomizeToolbars();
    return 1;
  }
  return 0;
}

bool IFileCommandServices::ConfirmFactorySettings() { return ExecuteFactorySettingsDialog(); }

// An empty list withdraws an earlier request, and a new list replaces it.
void IFileCommandServices::RequestRestart(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    FileCmdPendingRestart().reset();
  else
    FileCmdPendingRestart() = arguments;
}

const std::optional<std::vector<std::string>>& PendingRestart() { return FileCmdPendingRestart(); }

// The installed pointer is read at each call, so a replacement takes effect with the next call.
// References fetched earlier still lead to the old object.
IFileCommandServices& FileCommandServices() {
  static TDefaultFileCommandServices defaults;
  IFileCommandServices* installed = InstalledFileServices();
  return installed ? *installed : defaults;
}

// The previous pointer is returned for restoring later, and null returns to the defaults. The
// caller must keep the installed object alive while it is in place.
IFileCommandServices* SetFileCommandServices(IFileCommandServices* services) {
  IFileCommandServices* previous = InstalledFileServices();
  InstalledFileServices() = services;
  return previous;
}

// Three documents give "3_Documents.zip"; a single one lends its own name.
std::string ZipNameForSaving(const std::string& documentFile, int32_t documentCount, bool oneDocument) {
  if (oneDocument) return WithZipExtension(documentFile);
  return FormatText("%d_Documents.zip", {documentCount});
}

std::string ZipNameForMailing(const std::string& documentFile, int32_t documentCount, bool oneDocument) {
  if (oneDocument) return WithZipExtension(documentFile);
  return FormatText("%d_docs.zip", {documentCount});
}

// The file name follows "-sfn" as an element of its own, so it needs no joining or quoting here.
// Without an ini file the single argument "-dls" is enough.
std::vector<std::string> FactorySettingsRestartArguments(bool settingsInIni, const std::string& settingsFile) {
  if (!settingsInIni) return {"-dls"};
  return {"-dls", "-ssi", "-sfn", settingsFile};
}

void SetMouseMode(int32_t id, TCommandManager& manager) {
  TMainForm* form = GetMainForm();
  if (!form) return;
  const int32_t current = form->MouseMode();
  // In Format Brush mode, Highlight and Font color take their value out of the brush.
  if (current == 2 && (id == cmd::Highlight || id == cmd::FontColor)) {
    // The brush is changed in place: kMixed marks the attribute as having no single value. The
    // mode stays 2, so the user goes on painting with the remaining attributes.
    TCharFormat& brush = FormatBrush().CharFormat;
    const int32_t attribute = id == cmd::Highlight ? caHighlight : caColor;
    brush[attribute] = kMixed;
    form->UpdateUI();
    manager.RefreshToolbars();
    manager.NotifyFormatBrushChanged();
    return;
  }
  // The mode is the id's distance from 700, so 703 gives 3. Choosing the active mode again falls
  // back to 0, which makes each button a toggle.
  int32_t mode = id - 700;
  if (mode == current) mode = 0;
  TDoc* doc = manager.GetTargetDoc();
  if (mode == 2 && doc) {
    // The brush takes the document's formats: no palette item's any more.
    FormatBrush().Description.clear();
    FormatBrush().CharFormat = doc->CurrentCharFormat;
    FormatBrush().ParFormat = doc->CurrentParFormat;
    // Paragraph formats are kept in the brush only when some selected range reaches a paragraph's
    // end. In a paragraph of length 20, a range from 5 to 12 does not and one from 5 to 20 does; a
    // range across two paragraphs always does. Without a selection the flag stays false, so the
    // paragraph part becomes mixed.
    bool paragraphEnd = false;
    if (doc->HasSelection())
      for (int32_t i = 0; i < doc->Selection->Count(); ++i) {
        const TDocRange& r = doc->Selection->Range(i);
        if (r.Start.Par != r.End.Par || r.End.Offset >= doc->ParLength(r.End.Par)) paragraphEnd = true;
      }
    if (!paragraphEnd) FormatBrush().ParFormat = MixedParFormat();
  }
  form->SetMouseMode(mode);
  // With text already selected, the highlight or colour is applied at once, after the mode has
  // been set.
  if ((mode == 4 || mode == 5) && doc && doc->HasSelection())
    manager.ExecuteCommand(mode == 4 ? 12500 : cmd::ApplyFontColor);
  form->InvalidateUI();
  // The toolbars are refreshed when Format Brush mode is entered or left.
  if (current == 2 || mode == 2) manager.RefreshToolbars();
}

// Stops at the first document that is not saved and returns false. Documents saved before it stay
// saved, while the later ones, the clip bank and the project are not reached. True can also mean
// that nothing needed saving.
bool SaveAllDocuments() {
  bool saved = false;
  for (TDoc* doc : FileCommandDocuments()) {
    if (!doc->NeedsSaving()) continue;
    if (Save(*doc) != srSaved) return false;
    saved = true;
  }
  if (TClipboardManager* clipboard = ClipboardManager(); clipboard && clipboard->ClipBankExists()) {
    TDoc& bank = clipboard->GetClipBank()->Doc();
    if (bank.NeedsSaving()) {
      if (Save(bank) != srSaved) return false;
      saved = true;
    }
  }
  // The project is written under its own name even when no document needed saving, but that alone
  // does not bring the sound.
  if (TDocDispatcher* dispatcher = GetDocDispatcher(); dispatcher && dispatcher->CurrentProject())
    dispatcher->CurrentProject()->Save(dispatcher->CurrentProject()->FileName);
  if (saved) PlayEventSound(kSoundSave);
  return true;
}

// One static object serves all calls, so its address can be registered and later compared.
ICommandBlockHandler& FileToolsCommandHandler() {
  static TFileToolsCommands handler;
  return handler;
}

}  // namespace qv

namespace qv {

void RouteMainWindowKeys(TWinControl& mainWindow) { mainWindow.ForwardHotKeys = true; }

// The numbers are the keys of the command blocks; UninstallEditFileCommands must use the same
// ones.
void InstallEditFileCommands() {
  RegisterCommandBlockHandler(100, &FileToolsCommandHandler());
  RegisterCommandBlockHandler(3000, &EditCommandHandler());
}

// A block is emptied only while it still holds this handler, so one that has been registered over
// it stays in place.
void UninstallEditFileCommands() {
  if (CommandBlockHandler(100) == &FileToolsCommandHandler()) RegisterCommandBlockHandler(100, nullptr);
  if (CommandBlockHandler(3000) == &EditCommandHandler()) RegisterCommandBlockHandler(3000, nullptr);
}

}  // namespace qv
