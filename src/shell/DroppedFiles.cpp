// Dropped files, zip archives of documents and sending documents by mail.

#include "shell/DroppedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Operations.h"
#include "document/editing/Paste.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ShellLinks.h"
#include "foundation/Urls.h"
#include "platform/clipboard/DragDrop.h"
#include "platform/shell/Shell.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"

namespace qv {

// Turns dropped-file data into names and opens them as documents, or inserts the files or links to
// them into a document; it also packs documents into a zip archive and hands them to the mail
// program. A drop runs from OpenDroppedFiles through GetDroppedFileNames to OpenDroppedNames.
// Zipping and mailing share PrepareFilesForSending, and DeleteTemporaryCopies has to follow it
// whether or not it succeeded. InstallDroppedFiles puts a wrapper around the current paste
// services so that their dropped-file requests arrive here, until UninstallDroppedFiles removes
// it.
const char* const kMailLaunchErrorText = "Error launching mail client.";
const char* const kMailProgram = "xdg-email";

namespace {

namespace fs = std::filesystem;

// The action kind that types a block of text at the caret.
constexpr uint8_t kDropTypeBlockAction = 13;
// The action kind of a paste.
constexpr uint8_t kDropPasteAction = 14;

// A new private temporary file holding the internet shortcut's address as text; empty when
// none could be made.
std::string InternetShortcutAsTextFile(const std::string& shortcut) {
  const std::string address = InternetShortcutUrl(shortcut, "");
  const std::string path = CreateUniqueTempFile(".URL");
  if (path.empty()) return {};
  // There is no O_CREAT, so the file made by CreateUniqueTempFile must still exist, and O_NOFOLLOW
  // makes the open fail if the path has become a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0;
  size_t done = 0;
  // A write may take only part of the data: if 20 of 30 bytes go first, the next round sends the
  // remaining 10. A result of zero or less ends the loop as a failure.
  while (ok && done < address.size()) {
    const ssize_t n = ::write(fd, address.data() + done, address.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // Closing can report a write error that came late, so it counts as a failure too and the file is
  // removed.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

// The most recent step of the document's undo history (nullptr none).
TOperation* DropLastUndoStep(TDoc& doc) {
  if (doc.UndoIndex < 0 || doc.UndoIndex >= doc.UndoHistory.Count()) return nullptr;
  return static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
}

// Runs one insertion; when it added an undo step and an earlier item did too, the step is
// joined to the one before. True when a step was added.
template <class F>
bool DropInsertJoined(TDoc& doc, bool joinToPrevious, F&& insert) {
  // A changed serial is the sign that the insertion recorded an undo step. Without that test, an
  // insertion that did nothing would mark an older, unrelated step as joined.
  const uint32_t serial = doc.LastOperationSerial();
  insert();
  if (doc.LastOperationSerial() == serial) return false;
  if (joinToPrevious) {
    if (TOperation* step = DropLastUndoStep(doc)) step->JoinedToPrevious = 1;
  }
  return true;
}

// A given document wins, then the command manager's target, then the active document, then the
// last in the list. A default document is created first if none is open, so the later choices have
// something to find. The result can still be nullptr.
TDoc* DropTargetDocument(TDocDispatcher& dispatcher, TDoc* given) {
  if (given) return given;
  if (dispatcher.Documents.empty()) dispatcher.NewDefaultDocument();
  if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) {
    if (TDoc* target = manager->GetTargetDoc()) return target;
  }
  return GetActiveDoc() ? GetActiveDoc() : (dispatcher.Documents.empty() ? nullptr : dispatcher.Documents.back());
}

void InsertDroppedNames(TDocDispatcher& dispatcher, const std::vector<std::string>& names, int32_t mode,
                        TDoc* given) {
  TDoc* target = DropTargetDocument(dispatcher, given);
  if (!target) return;
  TDoc& doc = *target;
  // Counts only the insertions that added an undo step. If the first of three names adds nothing,
  // the second is still treated as the first and is not joined to whatever the user did before the
  // drop.
  int32_t inserted = 0;
  for (const std::string& name : names) {
    TFlagScope flags(doc);
    flags.On(dfClipBankPaste);
    if (mode == dmInsertFiles) {
      const bool added = DropInsertJoined(doc, inserted > 0, [&] {
        TPasteData data;
        data.Source = psFile;
        data.Mode = pmPaste;
        data.Flags = pfInternal;
        data.FileName = name;
        data.FileFormat = 7;
        doc.PerformAction(kDropPasteAction, TActionArgs(data));
      });
      if (added) ++inserted;
      continue;
    }
    // Links: a space between two links, the first one replaces no selection.
    if (inserted > 0) {
      DropInsertJoined(doc, true, [&] {
        TFlagScope typing(doc);
        typing.On(dfKeepTypingFont);
        // The action receives the addresses of these two locals, so they need names and must live
        // until it returns.
        const std::string space = " ";
        const uint16_t none = 0;
        doc.PerformAction(kDropTypeBlockAction, TActionArgs().Add(&space).Add(&none));
      });
    } else {
      SetCaretPosition(doc, doc.Caret, scCollapse);
    }
    // The file name serves both as the address of the link and as its text.
    const std::u16string wide = Utf8ToWide(name);
    const std::u16string instruction = BuildHyperlinkInstruction(wide, u"", u"");
    const bool added = DropInsertJoined(doc, inserted > 0, [&] {
      doc.PerformAction(kEditHyperlinkAction, TActionArgs(instruction, wide));
    });
    if (added) ++inserted;
  }
}

}  // namespace

// The result can be shorter than the drop, since a shortcut that gives no target or an address
// file that cannot be made is left out. Shortcuts are resolved in every mode, but a ".url" file is
// replaced by a text file only when files are inserted. The caller must delete the paths put in
// temporaries.
std::vector<std::string> GetDroppedFileNames(const std::vector<uint8_t>& drop, int32_t mode,
                                             std::vector<std::string>* temporaries) {
  std::vector<std::string> raw;
  if (!clip::ReadDropFiles(drop.data(), drop.size(), raw)) return {};
  std::vector<std::string> names;
  names.reserve(raw.size());
  for (std::string& name : raw) {
    if (IsShortcutFile(name)) {
      name = ShortcutTarget(name);
    } else if (mode == dmInsertFiles && SameTextNoCase(ExtractFileExtPart(name), ".url")) {
      name = InternetShortcutAsTextFile(name);
      // Recorded here because the name is moved out at the end of the round.
      if (temporaries && !name.empty()) temporaries->push_back(name);
    }
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

void OpenDroppedNames(TDocDispatcher& dispatcher, const std::vector<std::string>& names, int32_t mode,
                      TDoc* doc) {
  if (mode == dmOpenDocuments) {
    for (const std::string& name : names) {
      // Asked again before each name, because every opened document may use up the last free
      // place; the remaining names are then skipped.
      if (!dispatcher.CanOpenMore()) break;
      dispatcher.OpenByName(name);
    }
  } else if (mode == dmInsertFiles || mode == dmInsertLinks) {
    // Without the empty test, a drop that gave no names could still create a new default document
    // while looking for a target.
    if (!names.empty()) InsertDroppedNames(dispatcher, names, mode, doc);
  }
}

void OpenDroppedFiles(TDocDispatcher& dispatcher, const std::vector<uint8_t>& drop, int32_t mode, TDoc* doc) {
  // Tested before the data is read, so an unknown mode creates no temporary files.
  if (mode < dmOpenDocuments || mode > dmInsertLinks) return;
  std::vector<std::string> temporaries;
  const std::vector<std::string> names = GetDroppedFileNames(drop, mode, &temporaries);
  // The address files served their insertion; they are never kept.
  struct TRemoveAddressFiles {
    // Refers to the caller's vector. The guard is declared after that vector, so it runs while the
    // paths still exist.
    std::vector<std::string>& Paths;
    ~TRemoveAddressFiles() {
      for (const std::string& path : Paths) ::unlink(path.c_str());
    }
  } remove{temporaries};
  OpenDroppedNames(dispatcher, names, mode, doc);
}

// ---- Sending ----

bool PrepareFilesForSending(const std::vector<TDoc*>& docs, std::vector<TSendFile>& files) {
  // The list gets one entry per document that is not null, in the same order, and callers pair
  // them up on that basis. After a failure it still names the copies made so far, which the caller
  // has to delete.
  files.clear();
  for (TDoc* doc : docs) {
    if (!doc) continue;
    // The document's own file is used only when it is open, unmodified and not opened from a copy;
    // otherwise a copy is saved from memory.
    if (doc->FileHandle >= 0 && !doc->Modified && !doc->Flag(dfOpenedFromCopy)) {
      files.push_back({doc->FileName, false});
      continue;
    }
    std::string copy = TempFolder() + ExtractFileNamePart(doc->FileName);
    // The plain name is kept if it is free. Of two documents called "a.rtf", the first copy takes
    // that name and the second finds it in use and gets a unique one. symlink_status looks at a
    // link itself, so a dangling link also counts as in use.
    if (ExtractFileNamePart(doc->FileName).empty() || fs::symlink_status(copy).type() != fs::file_type::not_found)
      copy = UniqueTempFileName(ExtractFileExtPart(doc->FileName));
    if (SaveCopyToFile(*doc, copy, 0) != srSaved) return false;
    files.push_back({copy, true});
  }
  return true;
}

void DeleteTemporaryCopies(const std::vector<TSendFile>& files) {
  // Counts down with the decrement inside the test, which keeps the unsigned index from wrapping
  // on an empty list.
  for (size_t i = files.size(); i-- > 0;) {
    if (files[i].TemporaryCopy) ::unlink(files[i].Path.c_str());
  }
}

bool ZipDocuments(const std::vector<TDoc*>& docs, const std::string& archiveName) {
  TZipFile zip;
  if (!zip.Open(archiveName)) return false;
  std::vector<TSendFile> files;
  bool ok = PrepareFilesForSending(docs, files);
  // Advances only for documents that are not null, as the list of files does. For A, null, B the
  // files are A and B, so B takes entry 1.
  size_t next = 0;
  for (TDoc* doc : docs) {
    if (!ok || next >= files.size()) break;
    if (!doc) continue;
    // The entry is named after the document, not after the temporary copy, whose name may be a
    // unique one.
    ok = zip.AddFile(files[next++].Path, ExtractFileNamePart(doc->FileName));
  }
  // Runs before Finish, so AddFile must be done with each path by the time it returns.
  DeleteTemporaryCopies(files);
  // An unfinished archive is abandoned by the writer: its temporary file goes, and the
  // archive's name is left as it was.
  if (!ok) return false;
  return zip.Finish() && !zip.Failed();
}

// Gives one name per input in the same order, which SendFilesByMail relies on when it indexes both
// lists. Three files called "x.rtf" from different folders become "x.rtf", "x (1).rtf" and "x
// (2).rtf". Names that differ only in case count as different.
std::vector<std::string> MailAttachmentNames(const std::vector<std::string>& displayNames) {
  std::vector<std::string> names;
  names.reserve(displayNames.size());
  const auto taken = [&names](const std::string& name) {
    for (const std::string& n : names) {
      if (n == name) return true;
    }
    return false;
  };
  for (const std::string& display : displayNames) {
    std::string name = ExtractFileNamePart(display);
    if (taken(name)) {
      const std::string ext = ExtractFileExtPart(name);
      const std::string stem = name.substr(0, name.size() - ext.size());
      for (int32_t counter = 1;; ++counter) {
        std::string candidate = stem + " (" + std::to_string(counter) + ")" + ext;
        if (!taken(candidate)) {
          name = std::move(candidate);
          break;
        }
      }
    }
    names.push_back(std::move(name));
  }
  return names;
}

// The mail program is given copies made here under the display names, so callers may delete their
// own files as soon as this returns.
void SendFilesByMail(const std::vector<std::string>& displayNames, const std::vector<std::string>& files) {
  const std::string folder = NewTempSubfolder();
  bool ok = !folder.empty() && displayNames.size() == files.size();
  std::vector<std::string> options;
  if (ok) {
    const std::vector<std::string> names = MailAttachmentNames(displayNames);
    for (size_t i = 0; ok && i < files.size(); ++i) {
      const std::string target = folder + "/" + names[i];
      std::error_code error;
      // An empty name stops the loop before the copy, since the target would then be the folder
      // itself.
      ok = !names[i].empty() && fs::copy_file(files[i], target, fs::copy_options::overwrite_existing, error) && !error;
      // Every path lies in the private temporary folder, so none can begin with "-".
      options.push_back("--attach");
      options.push_back(target);
    }
  }
  if (!ok) {
    ShowInformation(kMailLaunchErrorText);
    return;
  }
  // Results of 32 and below mean that the launch failed. The callback captures nothing, so it may
  // run after this function has returned.
  shell::Shell().Run(kMailProgram, options, {}, [](int32_t result) {
    if (result <= 32) ShowInformation(kMailLaunchErrorText);
  });
}

void MailDocuments(const std::vector<TDoc*>& docs) {
  std::vector<TSendFile> files;
  // When preparing fails nothing is mailed, but the copies already made are still deleted below.
  if (PrepareFilesForSending(docs, files)) {
    std::vector<std::string> displayNames, paths;
    size_t next = 0;
    for (TDoc* doc : docs) {
      if (!doc || next >= files.size()) continue;
      displayNames.push_back(doc->FileName);
      paths.push_back(files[next++].Path);
    }
    SendFilesByMail(displayNames, paths);
  }
  DeleteTemporaryCopies(files);
}

// ---- Start-up ----

namespace {

// The installed paste services with the dropped-file requests answered here.
class TDroppedFilesPasteServices final : public IPasteServices {
 public:
  // Not owned, and null until InstallDroppedFiles sets it. The forwarding methods use it without a
  // test, so the wrapper may only serve while it is set.
  IPasteServices* Inner = nullptr;
  void UpdateFields(TDoc& doc, const TFieldCodeSet& codes) override { Inner->UpdateFields(doc, codes); }
  bool InsertHyperlink(TDoc& doc, const std::u16string& address, const std::u16string& text) override {
    return Inner->InsertHyperlink(doc, address, text);
  }
  bool DeleteCells(TDoc& doc, int32_t mode) override { return Inner->DeleteCells(doc, mode); }
  void OpenDroppedFiles(TDoc& doc, const std::vector<uint8_t>& drop, int32_t mode) override {
    // The document is passed on, so no other target is looked for. The qv:: prefix is needed
    // because this method hides the free function of the same name.
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) qv::OpenDroppedFiles(*dispatcher, drop, mode, &doc);
  }
  bool WriteHtmlClip(TDoc& container, const TDocRange& range, std::string& page) override {
    (void)range;  // the container holds just the copied text
    return WriteClipboardWebPage(container, page);
  }
  bool SaveDocument(TDoc& doc) override { return Inner->SaveDocument(doc); }
  void AddRecentDocument(const std::string& fileName) override { Inner->AddRecentDocument(fileName); }
  bool IsPageDependentField(int32_t code) const override { return Inner->IsPageDependentField(code); }
};

TDroppedFilesPasteServices& DroppedFilesPasteServices() {
  // Built on first use and kept until the program ends, so the pointer given to SetPasteServices
  // does not go stale.
  static TDroppedFilesPasteServices services;
  return services;
}

}  // namespace

void InstallDroppedFiles() {
  TDroppedFilesPasteServices& wrapper = DroppedFilesPasteServices();
  // A second call must stop here: it would store the wrapper as its own Inner, and every forwarded
  // call would recurse without end.
  if (wrapper.Inner) return;
  wrapper.Inner = &PasteServices();
  SetPasteServices(&wrapper);
}

void UninstallDroppedFiles() {
  TDroppedFilesPasteServices& wrapper = DroppedFilesPasteServices();
  if (!wrapper.Inner) return;
  // Services that someone else has set since the installation are left in place.
  if (&PasteServices() == &wrapper) SetPasteServices(wrapper.Inner);
  wrapper.Inner = nullptr;
}

}  // namespace qv
