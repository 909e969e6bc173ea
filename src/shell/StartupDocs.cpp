// The start-up opening: safe copies left by a run that ended abnormally, the documents of the
// last exit, the command-line documents (opened or printed), the association repair and the
// empty document.
#include <filesystem>

#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"
#include "document/editing/EditServices.h"
#include "foundation/Constant.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/GeneralOptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ShellLinks.h"
#include "generated/CommandIds.h"
#include "platform/files/FileShare.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr int32_t kFoundSafeCopiesSound = 2070;
constexpr int32_t kRestoredSafeCopiesSound = 2075;
constexpr uint8_t kRestoreQuestion = 4;

void ActivateStartupDocument(TDoc& doc) {
  FormatMainForm().ActivateDocumentWindow(doc);
  SetActiveDoc(&doc);
}

}  // namespace

bool IsSafeCopyName(const std::string& fileName) {
  const std::string ext = ExtractFileExtPart(fileName);
  return !fileName.empty() && fileName[0] != '.' && SameTextNoCase(ext, ".qvd");
}

namespace {

// A command-line name made absolute against the folder the program was started in.
std::string FromStartFolder(const std::string& name) {
  const std::string full = FullPathFrom(StartFolder(), name);
  return full.empty() ? name : full;
}

}  // namespace

std::string ResolveCommandLineName(const std::string& name) {
  const std::string given = FromStartFolder(name);
  return FromStartFolder(IsShortcutFile(given) ? ShortcutTarget(given) : given);
}

bool NeedsAssociationRepair(const std::vector<std::string>& names, std::string& extension) {
  if (names.size() != 2 || PortableMode()) return false;
  if (FileExistsPlain(FromStartFolder(names[0])) || FileExistsPlain(FromStartFolder(names[1]))) return false;
  if (!ExtractFileExtPart(names[0]).empty()) return false;
  const std::string ext = ExtractFileExtPart(names[1]);
  if (ext.size() < 2 || ext.size() > 261) return false;
  if (!IsDocumentExtensionName(ext.substr(1))) return false;
  extension = ext;
  return true;
}

bool TDocDispatcher::FindSafeCopies() {
  SafeCopies = std::make_unique<TStringList>();
  std::string folder = TempFolder();
  AddTrailingBackslash(folder);
  std::error_code error;
  std::vector<std::string> found;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (!IsSafeCopyName(file) || !it->is_regular_file(error) || it->is_symlink(error)) continue;
    found.push_back(folder + file);
  }
  std::sort(found.begin(), found.end());
  for (const std::string& path : found) {
    // Held by another running instance: neither offered nor deleted.
    if (IsFileInUse(path)) continue;
    if (FileSizeOf(path) == 0) {
      std::filesystem::remove(path, error);
      continue;
    }
    SafeCopies->Add(path);
  }
  return SafeCopies->GetCount() > 0;
}

void TDocDispatcher::RestoreSafeCopies() {
  if (!SafeCopies) return;
  bool last = false;
  for (int32_t i = 0; i < SafeCopies->GetCount(); ++i)
    last = OpenDocument(SafeCopies->Get(i), kFormatDetect, odRestoringSafeCopy);
  if (last) PlayEventSound(kRestoredSafeCopiesSound);
}

void TDocDispatcher::ReloadDocuments() {
  SetFlag(dsReloading, true);
  std::string rest = ReloadList;
  ReloadList.clear();
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    const std::string piece = rest.substr(0, semi);
    rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
    if (piece.empty()) continue;
    const std::string full = FullPathOf(ExpandFolderMacros(piece));
    OpenByName(full.empty() ? piece : full);
  }
  if (!DocToActivate.empty()) {
    if (TDoc* doc = FindDocument(DocToActivate, true)) {
      TQuietSounds quiet;
      ActivateStartupDocument(*doc);
    } else {
      DocToActivate.clear();
    }
  }
  if (IEditShell* shell = EditShell()) shell->ClearStatusMessage();
  SetFlag(dsReloading, false);
}

void TDocDispatcher::StartUp() {
  // 1, 2.
  SetFlag(dsStartingUp, true);
  WriteMissingTemplates();
  // 3. Safe copies.
  if (SafeCopies && SafeCopies->GetCount() > 0) {
    PlayEventSound(kFoundSafeCopiesSound);
    int32_t answer = mrNo;
    {
      TQuietSounds quiet;
      if (TMainForm* form = GetMainForm()) form->UpdateUI();
      answer = ShowOptionalMessage("Quorvane has found Safe Copies (" + std::to_string(SafeCopies->GetCount()) +
                                       "). Restore documents?",
                                   mkConfirmation, kRestoreQuestion);
    }
    if (answer == mrYes) {
      RestoreSafeCopies();
    } else {
      // They may be the only copy of unsaved work: they go to the trash, not away.
      for (int32_t i = 0; i < SafeCopies->GetCount(); ++i) DeleteToRecycleBin(SafeCopies->Get(i));
    }
  }
  SafeCopies.reset();
  // 4. The documents of the last exit.
  const int mode = StartupDocMode();
  if (mode == 0 || mode == 1) ReloadDocuments();
  // 5. The command-line documents.
  std::vector<std::string> names;
  const TStringList& files = StartupFileList();
  for (int32_t i = 0; i < files.GetCount(); ++i) names.push_back(files.Get(i));
  if (mode == 1 || mode == 2) {
    for (const std::string& name : names) {
      const std::string resolved = ResolveCommandLineName(name);
      if (!OpenByName(resolved)) break;
      DocToActivate = resolved;
    }
  }
  // 6. The association repair.
  std::string extension;
  if (NeedsAssociationRepair(names, extension)) {
    const std::string text =
        "Quorvane was not able to open documents from the command-line.\r\rIf you double-clicked a "
        "document in Windows Explorer or on the Desktop, it is probably that \"" +
        extension + "\" documents were not properly associated with Quorvane.\r\rQuorvane can fix this "
                    "problem.\r\rPress \"Yes\" to reassociate Quorvane with \"" +
        extension + "\" documents. Press \"No\" to make no changes.";
    if (ShowMessageBox(text, mkConfirmation, kButtonsYesNo) == mrYes && AssociateExtension)
      AssociateExtension(extension);
  }
  // 7. Print mode.
  if (mode == 2) {
    const std::vector<TDoc*> docs = Documents;
    for (TDoc* doc : docs) {
      if (!Holds(*doc)) continue;
      ActivateStartupDocument(*doc);
      if (PrintActive) PrintActive();
    }
    if (Quit) Quit();
  }
  // 8. The empty document.
  if (Documents.empty() && (mode == 0 || mode == 1) && Options().General.NewDocAtStartUp &&
      !SwitchPresent(swDontCreateNewDoc))
    NewDefaultDocument();
  // 9, 10.
  SetFlag(dsStartingUp, false);
  // The clip bank was open at the last exit: the main window shows it once the user pauses and
  // then brings the document named last back to the front (DocToActivate).
  if (TMainForm* form = GetMainForm(); form && Options().View.RaviziBank) form->ClipBankDisplayPending = true;
}

bool DispatcherStartupHasDocuments() {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher) return false;
  const TOptionsHolderData& data = OptionsHolder().Data();
  if (Options().LoadSave.ReloadDocs) {
    dispatcher->ReloadList = data.DocsToReload;
    dispatcher->DocToActivate = data.ReloadDocToActivate;
  }
  bool found = false;
  if (!SwitchPresent(swPrintTo)) found = dispatcher->FindSafeCopies();
  return found || !dispatcher->ReloadList.empty();
}

void RunDispatcherStartUp() {
  if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->StartUp();
}

}  // namespace qv
