// Save, Save As, Save Copy As, Save As Template, copies to a named file and the document
// properties asked before a save.
#include "formats/rtf/SaveCommands.h"

#include <unistd.h>

#include <string>

#include "document/editing/DocPasses.h"
#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/structure/Selection.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/SaveSupport.h"
#include "formats/rtf/Writer.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/DateTime.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/InternalOptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "platform/files/FileShare.h"

namespace qv {

// A namespace-scope const has internal linkage unless declared extern first, so the extern lines
// in the included header are what let other units link to these texts. Each "%s" takes one name or
// folder from the list given to FormatText.
const char* const kSFileUsedByAnother = "File \"%s\" is used by another program.";
const char* const kSEditedByAnother =
    "Document \"%s\" has been edited by another application. Saving will discard all changes "
    "made to that document by the other application. Save document?";
const char* const kSOpenedReadOnly = "Document \"%s\" was opened as read-only.";
const char* const kSCannotOverwriteOpen =
    "You cannot overwrite open documents. A document with same name (\"%s\") is already open "
    "from the same folder. You can either save the present document to a different name, or "
    "retain the same name for this second document by saving it to a different folder.";
const char* const kSCannotCreateFolder = "Cannot create folder \"%s\".";
const char* const kSTemplatesFolderOnly =
    "Document templates should be stored under this folder (or any of its subfolders):\r\r%s";

namespace {

// Indexed by format code, so the order is fixed: 0 gives "rtf", 3 gives "odt", 6 gives "txt". The
// range checks in SaveFormatExtension, DefaultSaveFormat and SelectionSaveFormat use a literal 7
// and must change together with this table.
constexpr const char* kSaveFormatExtensions[] = {"rtf", "doc", "docx", "odt", "cod", "wri", "txt"};

using TSaveDialog = IFormatDialogs::TSaveDialog;

// Either flag sends Save to the Save As dialog and keeps the document's own folder there, even
// when a default document folder is set.
bool IsRestoredCopy(const TDoc& doc) {
  return doc.Flag(dfRestoredCopy) || doc.Flag(dfRestored);
}

// Another open document has this name.
bool NameOfOtherOpenDocument(const TDoc& doc, const std::string& name) {
  // The search can return this very document; saving over its own name is no conflict, so that
  // result counts as none.
  TDoc* other = DocDispatcher().FindOpenDocument(name);
  return other != nullptr && other != &doc;
}

// Clears the Save As preview when the dialog closes.
class TSaveAsPreview {
 public:
  // The preview gets its own clone of the password, so the document's password stays where it is
  // while the dialog is open.
  explicit TSaveAsPreview(const TDoc& doc) { DocDispatcher().SetSaveAsPreview(doc.FileName, doc.Password.Clone()); }
  ~TSaveAsPreview() { DocDispatcher().SetSaveAsPreview({}, TSecretBytes()); }
  TSaveAsPreview(const TSaveAsPreview&) = delete;
  TSaveAsPreview& operator=(const TSaveAsPreview&) = delete;
};

// Puts the current folder back at the end of a command.
class TCurrentFolderScope {
 public:
  // The push is paired with a pop in the destructor, so early returns and cancelled dialogs also
  // put the folder back.
  TCurrentFolderScope() { PushCurrentFolder(); }
  ~TCurrentFolderScope() { PopCurrentFolder(); }
  TCurrentFolderScope(const TCurrentFolderScope&) = delete;
  TCurrentFolderScope& operator=(const TCurrentFolderScope&) = delete;
};

// Save step 3: a document opened from a copy of a locked file.
int32_t SaveOpenedFromCopy(TDoc& doc) {
  const std::string name = doc.FileName;
  // Only a probe: sharing for reading alone makes the open fail while another program holds the
  // file for writing. The handle is closed again before anything is saved.
  const TFileHandle h = CreateFileShared(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (h < 0) {
    const uint32_t error = LastFileError();
    ShowWarning(FormatText(error == ERROR_SHARING_VIOLATION ? kSFileUsedByAnother : kSCannotOpenFile,
                           {name}));
    // Whatever the error, the user goes on to the dialog, where AskSaveAsName refuses the present
    // name as long as dfOpenedFromCopy is set.
    return SaveAs(doc, name, true);
  }
  CloseFileShared(h);
  // Yes writes over the file without a dialog, No asks for another name, and any other answer
  // leaves the file alone. A successful write clears dfOpenedFromCopy in WriteUnderName, so later
  // saves skip this question.
  switch (ShowOptionalMessage(FormatText(kSEditedByAnother, {name}), mkConfirmation,
                              kEditedByAnotherMessage)) {
    case mrYes:
      return SaveAs(doc, name, false);
    case mrNo:
      return SaveAs(doc, name, true);
    default:
      return srNotSaved;
  }
}

// Save steps 3 to 7.
int32_t SaveSteps(TDoc& doc) {
  // The name is copied because the save below may assign doc.FileName.
  const std::string name = doc.FileName;
  if (doc.Flag(dfOpenedFromCopy)) return SaveOpenedFromCopy(doc);
  if (doc.Flag(dfReadOnlyOpen)) {
    ShowInformation(FormatText(kSOpenedReadOnly, {name}));
    return SaveAs(doc, name, true);
  }
  const bool inTemp = doc.IsInTempFolder();
  // None of these has a file of its own to rewrite, so the dialog must give the name.
  if (doc.Flag(dfUntitled) || IsRestoredCopy(doc) || inTemp) {
    std::string folder;
    // A document merely opened from the temporary folder is steered to a lasting folder. Untitled
    // and restored documents pass an empty folder, and AskSaveAsName then picks one by its own
    // rules.
    if (inTemp && !doc.Flag(dfUntitled) && !IsRestoredCopy(doc))
      folder = Options().LoadSave.UseDocFolder ? DefaultDocumentFolder(Options())
                                               : ProgramFolder(4);
    const int32_t result = SaveAs(doc, name, true, folder);
    if (result == srNotSaved) doc.SetFlag(dfFormatLossAccepted, false);
    return result;
  }
  // A true result means another format is to be used. The default format goes into the dialog's
  // filter, and dfFormatChosenByCheck stops AskSaveAsName from setting the filter back to the
  // document's format. With default 0, "a.doc" is offered as "a.rtf".
  if (ConfirmSaveFormat(doc, nullptr, doc.FormatCode)) {
    const int32_t format = save::DefaultSaveFormat();
    save::DialogState().DocumentFilter = format;
    doc.SetFlag(dfFormatChosenByCheck, true);
    const int32_t result = SaveAs(doc, save::WithFormatExtension(name, format), true);
    doc.SetFlag(dfFormatChosenByCheck, false);
    if (result == srNotSaved) doc.SetFlag(dfFormatLossAccepted, false);
    return result;
  }
  // Without a usable handle the save goes through SaveAs under the same name and without a dialog.
  // SaveAs makes its own backup, which is why the backup below comes after these two returns:
  // otherwise there would be two.
  if (doc.FileHandle < 0) return SaveAs(doc, name, false);
  if (!RewindFile(doc.FileHandle)) {
    CloseFile(doc);
    return SaveAs(doc, name, false);
  }
  // The backup must precede the write, while the file still has its previous content. False stops
  // the save before anything is written.
  if (!MakeBackup(doc, name, name)) return srNotSaved;
  TDocSavingOptions options;
  options.Range = save::MainTextRange(doc);
  options.Format = doc.FormatCode;
  if (Write(doc, options) != 0) return srFailed;
  StoreEditingTime(doc);
  // A negative size, as from a failed query, is stored as 0.
  doc.Properties.FileSize = std::max(FileSizeOf(name), 0);
  return srSaved;
}

// The Save As dialog loop (steps 2 and 3): the chosen name and format, or false on cancel.
bool AskSaveAsName(TDoc& doc, const std::string& fileName, const std::string& folder,
                   std::string& target, int32_t& format) {
  // Forced, so the properties are offered here even if they were offered before. Cancelling them
  // cancels the whole Save As.
  if (!OfferDocumentProperties(doc, true)) return false;
  save::TDialogState& state = save::DialogState();
  std::string name = fileName;
  // The filter is settled in one of three ways: the clip bank takes the remembered selection
  // format, a format chosen by the check stays as the caller set it, and otherwise the document's
  // own format is used if it can be saved. Failing that, the last filter or the default applies,
  // and the name's extension is changed to match.
  if (doc.Flag(dfInternal)) {
    state.DocumentFilter = save::SelectionSaveFormat();
    name = save::WithFormatExtension(doc.NewDocumentFileName(), state.DocumentFilter);
  } else if (!doc.Flag(dfFormatChosenByCheck)) {
    if (DocDispatcher().FormatCanBeSaved(doc.FormatCode)) {
      state.DocumentFilter = doc.FormatCode;
    } else {
      if (state.DocumentFilter < 0 || !DocDispatcher().FormatCanBeSaved(state.DocumentFilter))
        state.DocumentFilter = save::DefaultSaveFormat();
      name = save::WithFormatExtension(name, state.DocumentFilter);
    }
  }
  if (state.DocumentFilter < 0) state.DocumentFilter = doc.FormatCode;
  if (ExtractFileExtPart(ExtractFileNamePart(name)).empty()) name += ".";
  std::string namePart = ExtractFileNamePart(name);
  if (doc.Flag(dfUntitled) && Options().LoadSave.GetFileNameFromDoc)
    namePart = doc.TitleFromText(namePart, false);
  // The caller's folder wins, then the default document folder, then the folder already in the
  // name. Restored copies skip the second step.
  if (!folder.empty()) {
    std::string f = folder;
    AddTrailingBackslash(f);
    name = f + namePart;
  } else if (Options().LoadSave.UseDocFolder && !IsRestoredCopy(doc)) {
    std::string f = DefaultDocumentFolder(Options());
    AddTrailingBackslash(f);
    name = f + namePart;
  } else {
    name = save::FolderOf(name) + namePart;
  }
  TSaveDialog dialog;
  dialog.Kind = TSaveDialog::sdDocument;
  dialog.Title = "Save Document As";
  dialog.FileName = name;
  dialog.Folder = save::FolderOf(name);
  dialog.Filter = state.DocumentFilter;
  // Declared before the loop so that it covers every showing of the dialog and is cleared on both
  // ways out.
  TSaveAsPreview preview(doc);
  // A refused name shows the dialog again with the user's last entries, since the same dialog
  // object is reused. Another open document's name is refused, and so is the document's own name
  // when it was opened from a copy or as read-only; otherwise its own name is accepted.
  for (;;) {
    if (!FormatDialogs().ExecuteSaveDialog(dialog)) return false;
    state.LastDocumentName = dialog.FileName;
    state.DocumentFilter = dialog.Filter;
    if (NameOfOtherOpenDocument(doc, dialog.FileName)) {
      save::WarnOpenDocument(dialog.FileName);
      continue;
    }
    if (dialog.FileName == doc.FileName && doc.Flag(dfOpenedFromCopy)) {
      ShowWarning(FormatText(kSFileUsedByAnother, {dialog.FileName}));
      continue;
    }
    if (dialog.FileName == doc.FileName && doc.Flag(dfReadOnlyOpen)) {
      ShowInformation(FormatText(kSOpenedReadOnly, {dialog.FileName}));
      continue;
    }
    break;
  }
  // The results are set only on acceptance; after a cancel the caller's target and format are
  // unchanged.
  target = dialog.FileName;
  format = dialog.Filter;
  return true;
}

// Save As steps 7 to 10: the write under the target name.
int32_t WriteUnderName(TDoc& doc, const std::string& target, int32_t format) {
  const bool batch = DocDispatcher().BatchConverting();
  const bool clipBank = doc.Flag(dfInternal);
  // A handle that cannot go back to the start is of no use for rewriting, so it is closed before
  // the write.
  if (doc.FileHandle >= 0 && !RewindFile(doc.FileHandle)) CloseFile(doc);
  const std::string oldName = doc.FileName;
  // Write finds its destination in doc.FileName, so the new name must be in place before the call.
  // A failed write puts the old one back.
  doc.FileName = target;
  TDocSavingOptions options;
  options.Range = save::MainTextRange(doc);
  options.Format = format;
  options.Options = clipBank ? soCopy : 0;
  const int32_t written = Write(doc, options);
  int32_t result = srSaved;
  if (written != 0) {
    doc.FileName = oldName;
    result = srFailed;
  } else if (batch) {
    CloseFile(doc);
  } else {
    const bool renamed = oldName != target;
    StoreEditingTime(doc);
    // The document's file is now one it has just written, so the limits that came with the opened
    // file no longer apply.
    doc.SetFlag(dfOpenedFromCopy, false);
    doc.SetFlag(dfReadOnlyOpen, false);
    doc.Properties.FileSize = std::max(FileSizeOf(target), 0);
    const TDateTime now = CurrentDateTime();
    doc.Properties.CreationTime = now;
    doc.Properties.RevisionTime = now;
    // The clip bank is only exported: it gets its own name back, and just the chosen format is
    // remembered for the next time.
    if (clipBank) {
      CloseFile(doc);
      doc.FileName = oldName;
      // A handle left open would keep a removable drive in use, so it is closed after the save.
      save::SetSelectionSaveFormat(format);
    } else if (IsRemovableDrive(target)) {
      CloseFile(doc);
    }
    if (renamed && !clipBank && doc.Window) FormatMainForm().DocumentRenamed(doc);
  }
  // This runs after a failed write too, but not in a batch.
  if (!batch) {
    FormatMainForm().UpdateCaptions();
    DocDispatcher().MarkClipLibraryChanged();
    save::RefreshInterface();
  }
  return result;
}

// Asks the copy's password when the format is 4, and puts the document's own format and
// password back at the end.
class TCopyFormatScope {
 public:
  explicit TCopyFormatScope(TDoc& doc) : doc_(doc), format_(doc.FormatCode), password_(doc.Password.Clone()) {}
  ~TCopyFormatScope() {
    doc_.FormatCode = format_;
    doc_.Password = std::move(password_);
  }
  TCopyFormatScope(const TCopyFormatScope&) = delete;
  TCopyFormatScope& operator=(const TCopyFormatScope&) = delete;
  // False on Cancel of the password dialog.
  bool Take(int32_t format) {
    // The password is asked before anything is changed, so Cancel leaves the document as it was.
    if (format == fcEncrypted) {
      TSecretBytes password;
      if (!save::AskSavingPassword(password)) return false;
      doc_.Password = std::move(password);
    }
    doc_.FormatCode = format;
    return true;
  }

 private:
  TDoc& doc_;
  int32_t format_;
  TSecretBytes password_;
};

}  // namespace

const char* SaveFormatExtension(int32_t format) {
  // Codes outside 0 to 6 never reach the array. WithFormatExtension turns the empty result into a
  // bare "." as the extension.
  return format >= 0 && format < 7 ? kSaveFormatExtensions[format] : "";
}

bool OfferDocumentProperties(TDoc& doc, bool force) {
  // True means "go on with the save", so it is also the answer when there is nothing to ask: the
  // option is off, or the format code is fcPlainText or above.
  if (!Options().LoadSave.OfferDocProp || doc.FormatCode >= fcPlainText) return true;
  if (!force && !doc.Flag(dfPropertiesNotOffered)) return true;
  // An empty title is filled from the text before the dialog opens, and it stays filled even if
  // the dialog is cancelled.
  if (doc.Properties.Title.empty()) doc.Properties.Title = Utf8ToWide(doc.TitleFromText("", true));
  const bool result = FormatDialogs().ExecuteDocPropertiesDialog(doc);
  // Cleared after Cancel as well, so the next plain Save does not ask again; only force does.
  doc.SetFlag(dfPropertiesNotOffered, false);
  return result;
}

int32_t Save(TDoc& doc) {
  if (doc.Flag(dfInternal)) {
    // The clip bank is written as a copy to the bank's file, without dialogs or backup. The
    // document's own name serves when no bank file name is known.
    std::string bank = DocDispatcher().ClipBankFileName();
    if (bank.empty()) bank = doc.FileName;
    // Raised only around the write and lowered again whatever its result.
    doc.SetFlag(dfSavingClipBank, true);
    const int32_t result = SaveCopyToFile(doc, bank, 0);
    doc.SetFlag(dfSavingClipBank, false);
    if (result == 0) StoreEditingTime(doc);
    return result == 0 ? srSaved : srFailed;
  }
  // Untitled documents are left out because their save goes through AskSaveAsName, which offers
  // the properties itself; asking here too would show the dialog twice.
  if (!doc.Flag(dfUntitled) && !OfferDocumentProperties(doc, false)) return srNotSaved;
  const bool hadSafeCopy = save::HasSafeCopy(doc);
  const int32_t result = SaveSteps(doc);
  // The safe copy goes only once the real file is written; after a failure or a cancel it is still
  // needed. If SaveAs has already dropped it, the second call finds no handle and no name and
  // deletes nothing.
  if (result == srSaved && hadSafeCopy) save::DropSafeCopy(doc);
  return result;
}

int32_t SaveAs(TDoc& doc, const std::string& fileName, bool ask, const std::string& folder) {
  std::string target = fileName;
  int32_t format = doc.FormatCode;
  // Without ask, the target stays fileName and the format stays the document's own.
  if (ask && !AskSaveAsName(doc, fileName, folder, target, format)) return srNotSaved;
  // A batch conversion converts without questions: its documents go into the chosen format.
  if (LoadProgressShown() && !DocDispatcher().BatchConverting() && ConfirmSaveFormat(doc, nullptr, format)) {
    const int32_t chosen = save::DefaultSaveFormat();
    save::DialogState().DocumentFilter = chosen;
    // SaveSteps may already have set this flag around its own call, so the earlier value is
    // restored rather than false.
    const bool wasChosen = doc.Flag(dfFormatChosenByCheck);
    doc.SetFlag(dfFormatChosenByCheck, true);
    const int32_t result = SaveAs(doc, save::WithFormatExtension(target, chosen), true, folder);
    doc.SetFlag(dfFormatChosenByCheck, wasChosen);
    if (result == srNotSaved) doc.SetFlag(dfFormatLossAccepted, false);
    return result;
  }
  // Only an existing target can lose content, so a new name needs no backup.
  if (!DocDispatcher().BatchConverting() && FileExistsPlain(target) &&
      !MakeBackup(doc, target, target))
    return srNotSaved;
  const bool hadSafeCopy = save::HasSafeCopy(doc);
  TSecretBytes oldPassword;
  bool passwordChanged = false;
  // A new password is asked only when the dialog was shown. An untitled document that is already
  // encrypted keeps the one it has, and so does a save without a dialog.
  if (ask && format == fcEncrypted && !(doc.Flag(dfUntitled) && doc.FormatCode == fcEncrypted)) {
    TSecretBytes password;
    if (!save::AskSavingPassword(password)) return srNotSaved;
    // The old password is kept until the write is known to have succeeded, so that a failure
    // leaves the document with the password matching its previous file.
    oldPassword = std::move(doc.Password);
    doc.Password = std::move(password);
    passwordChanged = true;
  }
  const int32_t result = WriteUnderName(doc, target, format);
  if (result != srSaved && passwordChanged) doc.Password = std::move(oldPassword);
  if (result == srSaved && hadSafeCopy) save::DropSafeCopy(doc);
  return result;
}

int32_t SaveCopyToFile(TDoc& doc, const std::string& fileName, uint32_t options) {
  const std::string oldName = doc.FileName;
  TDocSavingOptions o;
  // Only a clipboard copy with a selection writes the selection; in all other cases the copy holds
  // the whole main text.
  if (CommandManager().HasFlag(cmfClipboardCopy) && doc.HasSelection())
    doc.Selection->GetBounds(o.Range);
  else
    o.Range = save::MainTextRange(doc);
  o.Format = doc.FormatCode;
  o.Options = soCopy;
  // HTML has no format code of its own here: it is plain text with the soHtml bit added.
  if (options & kCopyAsHtml) {
    o.Format = fcPlainText;
    o.Options |= soHtml;
  }
  // The options carry the document's real name while doc.FileName briefly holds the copy's name as
  // the destination. It is put back after the write, so the document stays tied to its own file.
  o.FileName = oldName;
  doc.FileName = fileName;
  const int32_t result = Write(doc, o);
  doc.FileName = oldName;
  return result == 0 ? srSaved : srFailed;
}

int32_t SaveCopyAs(TDoc& doc) {
  TCurrentFolderScope folderScope;
  std::string folder = DefaultDocumentFolder(Options());
  AddTrailingBackslash(folder);
  TSaveDialog dialog;
  dialog.Kind = TSaveDialog::sdDocument;
  dialog.Title = "Save Copy As...";
  dialog.FileName = folder + ExtractFileNamePart(doc.Flag(dfInternal) ? doc.NewDocumentFileName()
                                                                        : doc.FileName);
  dialog.Folder = folder;
  dialog.Filter = doc.FormatCode;
  for (;;) {
    if (!FormatDialogs().ExecuteSaveDialog(dialog)) return srNotSaved;
    // Unlike Save As, this refuses the document's own name too, because any open document counts,
    // including this one.
    if (DocDispatcher().FindOpenDocument(dialog.FileName)) {
      save::WarnOpenDocument(dialog.FileName);
      continue;
    }
    break;
  }
  save::DialogState().LastDocumentName = dialog.FileName;
  // Created after the dialog loop, so the format and password differ from the document's own only
  // while the copy is written.
  TCopyFormatScope scope(doc);
  if (!scope.Take(dialog.Filter)) return srNotSaved;
  const int32_t result = SaveCopyToFile(doc, dialog.FileName, 0);
  if (result == srSaved) save::AddRecentFile(dialog.FileName);
  return result;
}

int32_t SaveAsTemplate(TDoc& doc) {
  IDocDispatcher& dispatcher = DocDispatcher();
  TCurrentFolderScope folderScope;
  std::string folder = dispatcher.TemplatesFolder();
  // Checked before the dialog opens, since there is nowhere to store a template without the
  // folder.
  if (!dispatcher.MakeTemplatesFolderCurrent()) {
    ShowError(FormatText(kSCannotCreateFolder, {folder}));
    return srFailed;
  }
  AddTrailingBackslash(folder);
  const int32_t format = save::DefaultSaveFormat();
  TSaveDialog dialog;
  dialog.Kind = TSaveDialog::sdTemplate;
  dialog.Title = "Save Document As Template...";
  dialog.FileName = folder + save::WithFormatExtension(ExtractFileNamePart(doc.FileName), format);
  dialog.Folder = folder;
  dialog.Filter = format;
  for (;;) {
    if (!FormatDialogs().ExecuteSaveDialog(dialog)) return srNotSaved;
    // The user may browse elsewhere in the dialog; a name outside the templates folder brings it
    // up again.
    if (!dispatcher.IsInTemplatesFolder(dialog.FileName)) {
      ShowInformation(FormatText(kSTemplatesFolderOnly, {folder}));
      continue;
    }
    // This must come before the open-document test, which would find this very document and refuse
    // the name. Saving a template under its own name is a plain Save.
    if (dialog.FileName == doc.FileName) return Save(doc);
    if (dispatcher.FindOpenDocument(dialog.FileName)) {
      save::WarnOpenDocument(dialog.FileName);
      continue;
    }
    break;
  }
  TCopyFormatScope scope(doc);
  if (!scope.Take(dialog.Filter)) return srNotSaved;
  return SaveCopyToFile(doc, dialog.FileName, 0);
}

void ActivateWindow(TDoc& doc) {
  IFormatMainForm& form = FormatMainForm();
  // Windows are not switched while the toolbars are being customized. The sound below plays only
  // if the activation took place.
  if (form.CustomizingToolbars()) return;
  if (form.ActivateDocumentWindow(doc)) PlayEventSound(kSoundWindowActivated);
}

// ---- Shared helpers ----

namespace save {

TDialogState& DialogState() {
  // One state for the whole run, made on first use, so the last filter and name carry over between
  // the save commands.
  static TDialogState state;
  return state;
}

bool HasSafeCopy(const TDoc& doc) {
  // A flag alone is not enough: without a file name there is nothing to delete.
  return (doc.Flag(dfSafeCopyExists) || doc.Flag(dfRestored)) && !doc.CopyFileName.empty();
}

void DropSafeCopy(TDoc& doc) {
  // The handle is closed and the file deleted before the fields are reset, and each step is
  // skipped when its field is empty, so a repeated call does no harm. Both flags read by
  // HasSafeCopy are cleared, so it then returns false.
  if (doc.CopyFileHandle >= 0) CloseFileShared(doc.CopyFileHandle);
  doc.CopyFileHandle = -1;
  if (!doc.CopyFileName.empty()) ::unlink(doc.CopyFileName.c_str());
  doc.CopyFileName.clear();
  doc.SafeCopyUndoIndex = kMixed;
  doc.SetFlag(dfSafeCopyExists, false);
  doc.SetFlag(dfRestored, false);
}

void WarnOpenDocument(const std::string& name) {
  ShowWarning(FormatText(kSCannotOverwriteOpen, {name}));
}

bool AskSavingPassword(TSecretBytes& scrambled) {
  // The plain password lives only in this local; the caller receives the enciphered form. On
  // Cancel the caller's value is not touched.
  TSecretBytes plain;
  if (!FormatDialogs().AskPasswordForSaving(plain)) return false;
  scrambled = EncryptionManager().EncryptText(plain.Span());
  return true;
}

void AddRecentFile(const std::string& name) {
  auto& lists = OptionsHolder().Data().RecentLists;
  // Documents use the first list. With no lists at all, only the refresh below happens.
  if (!lists.empty()) lists[0].AddRecent(name, Options().General.DocsToKeep);
  CommandManager().AddFlags(cmfRecentListChanged);
  RefreshInterface();
}

void RefreshInterface() {
  // Without a shell there is no interface to refresh, and the call does nothing.
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

int32_t DefaultSaveFormat() {
  const int32_t format = Options().General.DefDocTemplates.DefDocFmt;
  // The option is a stored number, so it is checked for range first and then for whether the
  // format can be saved. A value such as 9 gives RTF.
  return format >= 0 && format < 7 && DocDispatcher().FormatCanBeSaved(format) ? format : fcRtf;
}

int32_t SelectionSaveFormat() {
  // The option holds an extension, not a code, so it is translated through the dispatcher. An
  // extension without a code from 0 to 6 gives RTF.
  const int32_t format =
      DocDispatcher().FormatOfExtension(SavableFormatExtension(Options().Internal.SaveSelAs_DefDocFmt));
  return format >= 0 && format < 7 ? format : fcRtf;
}

void SetSelectionSaveFormat(int32_t format) {
  std::string ext = SaveFormatExtension(format);
  // The extension is stored in capitals: format 3 gives "odt", then "ODT", as 'o' (111) less 32 is
  // 'O' (79). Only a to z are changed, whatever the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // An unknown format leaves the remembered one in place.
  if (!ext.empty()) Options().Internal.SaveSelAs_DefDocFmt = ext;
}

std::string WithFormatExtension(const std::string& name, int32_t format) {
  // "a.doc" with format 3 becomes "a.odt"; the table's entries have no dot, so it is added here.
  return ReplaceFileExt(name, std::string(".") + SaveFormatExtension(format));
}

std::string FolderOf(const std::string& path) {
  return ExtractFilePathPart(path);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::string f = folder;
  // The trailing separator keeps out a sibling folder whose name merely begins the same, such as
  // "Letters2" for "Letters". The path must be longer than the prefix, so the folder itself is not
  // inside, and letter case counts.
  AddTrailingBackslash(f);
  return path.size() > f.size() && path.compare(0, f.size(), f) == 0;
}

TDocRange MainTextRange(const TDoc& doc) {
  return GetMainTextRange(doc);
}

}  // namespace save
}  // namespace qv
