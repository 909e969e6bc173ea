/*
 * Puts the document dialogs behind the services the rest of the program calls. Two process-wide
 * objects can be installed in front of the format services and the view services in force; each
 * answers the calls that have a dialog here and hands the others to the object it displaced, which
 * uninstalling puts back. The free functions each open one dialog or run and fill its hooks with
 * calls into the main window, the document dispatcher and the desktop shell. Those hooks look up
 * the main form or dispatcher when they are called and give up quietly if it is missing.
 */
#include "app/DocumentDialogSeams.h"
#include "app/Updates.h"

#include <memory>

#include "dialogs/AboutBox.h"
#include "dialogs/ApplyTemplate.h"
#include "dialogs/BatchConversion.h"
#include "dialogs/DocumentDialogs.h"
#include "dialogs/EbookDialogs.h"
#include "dialogs/PasswordDialogs.h"
#include "dialogs/SaveAsWebDialog.h"
#include "docwindow/DocForm.h"
#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadContext.h"
#include "formats/web/Ebook.h"
#include "foundation/MessageBoxes.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "framework/CommonDialogs.h"
#include "platform/shell/Shell.h"
#include "shell/EditFileCommands.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/InsertCommands.h"
#include "shell/MainForm.h"
#include "shell/ViewWindowCommands.h"

namespace qv {

namespace {

// The main window's open-picture dialog, its own file name kept; without a picture it starts
// in the user's pictures folder.
bool ChooseMainWindowPicture(std::string& name) {
  TMainForm* form = GetMainForm();
  if (!form || !form->OpenPicDlg) return false;
  TOpenDialog& dialog = *form->OpenPicDlg;
  // The dialog is shared with the main window, so its file name and folder are saved here and put
  // back below, after a cancel too.
  const std::string own = dialog.GetFileName(), ownFolder = dialog.InitialDir();
  dialog.SetFileName(name);
  if (name.empty()) dialog.SetInitialDir(SpecialFolderPath(39));
  const bool ok = dialog.Execute();
  // Must be read before the old file name is restored. After a cancel the caller's name stays as
  // it was.
  if (ok) name = dialog.GetFileName();
  dialog.SetFileName(own);
  dialog.SetInitialDir(ownFolder);
  return ok && !name.empty();
}

// The formats' dialogs the dialogs area gives, below the dispatcher's.
class TProgramFormatDialogs : public IFormatDialogs {
 public:
  // The services displaced by the install, null while not installed. The save dialog is the one
  // call passed on to them; with none it reports false, as a cancel would.
  IFormatDialogs* Previous = nullptr;
  // The qv:: is needed here and in the overrides below: the bare name would find this member first
  // and call itself without end.
  bool AskPasswordForOpening(TSecretBytes& password) override { return qv::AskPasswordForOpening(password); }
  bool AskPasswordForSaving(TSecretBytes& password) override { return qv::AskPasswordForSaving(password); }
  bool ExecuteDocPropertiesDialog(TDoc& doc) override { return qv::ExecuteDocPropertiesDialog(doc.Properties); }
  bool ExecuteSaveDialog(TSaveDialog& dialog) override { return Previous && Previous->ExecuteSaveDialog(dialog); }
  bool ExecuteEbookDialog(TDoc& doc, TEbookDialog& dialog) override {
    TEbookHooks hooks;
    hooks.ChoosePicture = [](std::string& file) { return ChooseMainWindowPicture(file); };
    hooks.Preview = [](TDoc& book, const TEbookDialog& choice) { return PreviewEbook(book, choice); };
    return qv::ExecuteEbookDialog(doc, dialog, hooks);
  }

 private:
  // The book written to a temporary ".epub" with the cover chosen (the document's cover
  // change undone again) and opened in the desktop's reader for its type.
  static bool PreviewEbook(TDoc& doc, const TEbookDialog& dialog) {
    const std::string file = CreateUniqueTempFile(".epub");
    if (file.empty()) return false;
    // The cover goes into the document itself because the writer takes it from there; the result
    // tells whether there is a change to undo.
    const bool changed = ApplyEbookCoverChoice(doc, dialog.Covers, dialog.CoverIndex, dialog.CoverFile);
    const bool written = WriteEbook(doc, file, dialog.Meta);
    // The result is only kept here, so that a failed write still passes through the undo below
    // before returning.
    if (changed) {
      doc.Undo(true);
      // Without this the preview's cover change would stay behind as a step the user could redo.
      doc.DropRedoHistory();
    }
    if (!written) return false;
    // The outcome arrives in the callback, so the true returned below means that the book was
    // written and handed over, not that a reader opened it.
    shell::Shell().Open(file, [](int32_t result) {
      if (result != shell::kOpenSucceeded) ShowInformation(kEbookNoReader);
    });
    return true;
  }
};

// The zoom and the window list, above the main window's view services; the rest passes on.
class TProgramViewDialogs : public IViewCommandServices {
 public:
  IViewCommandServices* Previous = nullptr;
  // Gives the forwarding methods a target at all times: the displaced services, or one shared
  // default object when there are none, so none of them needs a null check.
  IViewCommandServices& P() const {
    static IViewCommandServices none;
    return Previous ? *Previous : none;
  }
  void ExecuteZoomDialog() override {
    if (TDoc* doc = CommandShell().ActiveDoc()) qv::ExecuteZoomDialog(*doc);
  }
  TDoc* ChooseDocumentWindow(const std::string& caption, TDoc* leftOut, int32_t helpContext) override {
    std::vector<TDocListEntry> entries;
    if (TDocDispatcher* dispatcher = GetDocDispatcher())
      for (TDoc* doc : dispatcher->Documents)
        if (auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr)
          entries.push_back({doc, form->GetCaption()});
    return qv::ChooseDocumentWindow(caption, entries, leftOut, CommandShell().ActiveDoc(), helpContext);
  }
  // Everything else: the main window's.
  bool ControlBoardExists() override { return P().ControlBoardExists(); }
  void ArrangeControlBoard() override { P().ArrangeControlBoard(); }
  void ShowControlBoardPage(int32_t page) override { P().ShowControlBoardPage(page); }
  void RepaintControlBoardPage() override { P().RepaintControlBoardPage(); }
  void FocusActiveDocument() override { P().FocusActiveDocument(); }
  void DocMapCommand(int32_t id) override { P().DocMapCommand(id); }
  void RevealFormattingCommand(int32_t id) override { P().RevealFormattingCommand(id); }
  void ZoomAtCenter(TDoc& doc, bool in) override { P().ZoomAtCenter(doc, in); }
  void ShowHelpHome() override { P().ShowHelpHome(); }
  void ShowHelp(int32_t context) override { P().ShowHelp(context); }
  void RunUpdateCheck() override { RunProgramUpdateCheck(); }
  void ShowAboutBox() override { ExecuteAboutBox(); }
  void MarkDocBarForRebuild() override { P().MarkDocBarForRebuild(); }
  void RebuildToolbars() override { P().RebuildToolbars(); }
  bool CommandBarBandVisible() override { return P().CommandBarBandVisible(); }
  bool OpenCommandControl(int32_t command) override { return P().OpenCommandControl(command); }
  void RepaintCommandBarBand() override { P().RepaintCommandBarBand(); }
  void RefreshClipLibraryAtIdle() override { P().RefreshClipLibraryAtIdle(); }
  void ArrangeSideBySideAtIdle() override { P().ArrangeSideBySideAtIdle(); }
};

TProgramFormatDialogs gFormatDialogs;
TProgramViewDialogs gViewDialogs;
// Each flag guards its own pair of functions below, so the two sets of services can be installed
// and removed independently and repeated calls do nothing.
bool gFormatInstalled = false, gViewInstalled = false;

}  // namespace

void InstallDocumentFormatDialogs() {
  if (gFormatInstalled) return;
  // A second install without the guard above would get this same object back as Previous, and the
  // save dialog call would then recurse forever.
  gFormatDialogs.Previous = SetFormatDialogs(&gFormatDialogs);
  gFormatInstalled = true;
}

void UninstallDocumentFormatDialogs() {
  if (!gFormatInstalled) return;
  // Puts the old services back only while this object is still the one in front; services
  // installed over it later stay in place.
  if (&FormatDialogs() == &gFormatDialogs) SetFormatDialogs(gFormatDialogs.Previous);
  gFormatDialogs.Previous = nullptr;
  gFormatInstalled = false;
}

void InstallDocumentViewDialogs() {
  if (gViewInstalled) return;
  // As with the format dialogs, the guard keeps Previous from pointing at the object itself, which
  // would make each forwarded call endless.
  gViewDialogs.Previous = SetViewCommandServices(&gViewDialogs);
  gViewInstalled = true;
}

void UninstallDocumentViewDialogs() {
  if (!gViewInstalled) return;
  if (&ViewCommandServices() == &gViewDialogs) SetViewCommandServices(gViewDialogs.Previous);
  gViewDialogs.Previous = nullptr;
  gViewInstalled = false;
}

void RunApplyTemplateDialog(TDoc& doc) {
  TDocDispatcher* dispatcher = GetDocDispatcher();
  if (!dispatcher) return;
  // The templates of the folder and the open documents, less the document's own file.
  std::vector<TTemplateSource> sources;
  const std::string folder = dispatcher->GetTemplatesFolder();
  TStringList templates;
  dispatcher->ListTemplates(templates);
  for (int32_t i = 0; i < templates.GetCount(); ++i) {
    const std::string& file = templates.Get(i);
    if (file == doc.FileName) continue;
    TTemplateSource source;
    source.FileName = file;
    // Files in the templates folder are shown without it: with the folder "/t/", "/t/letter.rtf"
    // becomes "letter.rtf". A file elsewhere, or a name shorter than the folder's, fails the
    // comparison and keeps its full path.
    source.Name = file.compare(0, folder.size(), folder) == 0 ? file.substr(folder.size()) : file;
    source.IsTemplate = true;
    source.OpenDocument = dispatcher->FindDocument(file, false);
    sources.push_back(source);
  }
  for (TDoc* open : dispatcher->Documents) {
    // Documents never saved have no file name to be loaded by, so they are passed over, as are
    // this document, another window on its file and clip banks.
    if (!open || open == &doc || open->FileName.empty() || open->FileName == doc.FileName ||
        dispatcher->IsClipBank(*open))
      continue;
    TTemplateSource source;
    source.FileName = open->FileName;
    source.Name = open->FileName;
    source.OpenDocument = open;
    sources.push_back(source);
  }
  TApplyTemplateHooks hooks;
  hooks.Load = [](const TTemplateSource& source) -> std::unique_ptr<TDoc> {
    TDocDispatcher* d = GetDocDispatcher();
    TDoc* loaded = d ? d->LoadTemplate(source.Name) : nullptr;
    // A document the dispatcher holds must not go into the unique_ptr, which would delete it while
    // the dispatcher still lists it; the hook reports no document instead.
    if (!loaded || d->Holds(*loaded)) return nullptr;
    return std::unique_ptr<TDoc>(loaded);
  };
  ExecuteApplyTemplateDialog(doc, std::move(sources), hooks);
}

void RunSaveAsWebPage(TDoc& doc) {
  SaveDocumentAsWebPage(doc, [](TDoc& page, std::string& file) {
    TSaveAsWebHooks hooks;
    hooks.ChooseFile = [](std::string& name) {
      TMainForm* form = GetMainForm();
      // A false return leaves the name untouched; it is replaced only once the dialog was
      // accepted.
      if (!form || !form->SaveAsWebDlg) return false;
      form->SaveAsWebDlg->SetFileName(name);
      if (!form->SaveAsWebDlg->Execute()) return false;
      name = form->SaveAsWebDlg->GetFileName();
      return true;
    };
    hooks.ChoosePicture = [](std::string& name) { return ChooseMainWindowPicture(name); };
    // The browser preview: the page in a fresh temporary folder, the previous one removed.
    hooks.Preview = [](TDoc& doc, const std::string& name) {
      // Static, so the folder outlives the call and the browser can go on reading the page; it is
      // removed when the next preview starts.
      static std::string previewFolder;
      if (!previewFolder.empty()) DeleteFolderTree(previewFolder);
      previewFolder = NewTempSubfolder();
      // The variable is empty now, so after this failure the next preview has nothing to delete.
      if (previewFolder.empty()) return;
      const std::string pageFile = previewFolder + "/" + ExtractFileNamePart(name);
      if (WriteWebPage(doc, pageFile) != 0) return;
      shell::Shell().Open(pageFile, {});
    };
    return ExecuteSaveAsWebDialog(page, file, hooks);
  });
}

void RunProgramBatchConversion() {
  TBatchHooks hooks;
  hooks.ShowStatus = [](const std::string& text) {
    TMainForm* form = GetMainForm();
    if (!form) return;
    // An empty text ends the batch messages and brings back the status bar's usual content.
    if (text.empty()) {
      form->UpdateStatusBarContent();
      return;
    }
    form->ShowStatusMessage(text);
    form->Update();
  };
  hooks.SetRunning = [](bool running) {
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->BatchConverting = running;
  };
  hooks.Refresh = [] { CommandShell().InvalidateUI(); };
  hooks.BrowseForFolder = [](const std::string& title, std::string& folder) { return BrowseForFolder(title, folder); };
  RunBatchConversion(hooks);
}

THyperlinkHooks ProgramHyperlinkHooks() {
  THyperlinkHooks hooks;
  hooks.ChooseLinkFile = [](std::string& file) {
    TOpenDialog dialog(nullptr);
    dialog.SetTitle("Link to File");
    dialog.SetFilter("All Files (*.*)|*.*");
    dialog.SetOptions(ofPathMustExist | ofFileMustExist | ofHideReadOnly | ofNoChangeDir);
    if (!dialog.Execute()) return false;
    file = dialog.GetFileName();
    return !file.empty();
  };
  hooks.ChooseDocumentFile = [](std::string& file) { return InsertCommandServices().ChooseDocumentFile(file); };
  hooks.GetDocument = [](const std::string& file, bool& loaded) -> TDoc* {
    // Cleared first so that the open-document path and both failing paths report false; true marks
    // a document made here, which the caller must release.
    loaded = false;
    if (TDoc* open = DocDispatcher().FindOpenDocument(file)) return open;
    IDocumentIO* io = DocumentIO();
    if (!io) return nullptr;
    auto doc = std::make_unique<TDoc>(true);
    // Set before loading so that the flag is already in force while the file is read.
    doc->SetFlag(dfQuiet, true);
    // A failed load frees the half-read document through the unique_ptr.
    if (!io->LoadFile(*doc, file, kFormatDetect)) return nullptr;
    loaded = true;
    return doc.release();
  };
  // Fits only documents that GetDocument returned with loaded true; one found open is still in use
  // by the program and must not be deleted here.
  hooks.FreeDocument = [](TDoc* doc) { delete doc; };
  hooks.RefreshCaptions = [] { FormatMainForm().UpdateCaptions(); };
  return hooks;
}

}  // namespace qv
