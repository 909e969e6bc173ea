// The lower layers' dispatcher calls, answered by the document dispatcher. Each wraps the
// service installed before it (the main window's) and passes on what is not the
// dispatcher's.
#include <unistd.h>

#include <memory>

#include "docwindow/DocForm.h"
#include "docwindow/DocFormHostChain.h"
#include "document/editing/EditServices.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadContext.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/FileNames.h"
#include "foundation/GeneralOptions.h"
#include "foundation/Links.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/FileDialogs.h"
#include "shell/MainForm.h"
#include "shell/WindowArranging.h"

namespace qv {

namespace {

// Connects a document dispatcher to the service interfaces that lower layers call.
// CreateDocDispatcher builds one set of adapter objects, installs them in global service slots and
// keeps what each slot held before; FreeDocDispatcher puts those services back. A call into an
// adapter is answered from the registered dispatcher, from the main window, or by the service
// installed earlier, with a neutral value when there is nobody to ask. The adapters go in before
// the dispatcher is constructed, so they test GetDocDispatcher before using D(), which
// dereferences the pointer unchecked. ReloadValues turns the open documents into the strings
// handed out by the options' reload callback.
TDocDispatcher& D() { return *GetDocDispatcher(); }

// Has no link to an earlier service: without a dispatcher its queries answer false, null or empty
// instead of being passed on. The state flags are held here and not in the dispatcher, so they can
// be read and written before one exists.
class TDispatcherFormats : public IDocDispatcher {
 public:
  uint16_t StateFlags() const override { return flags_; }
  void SetStateFlags(uint16_t flags) override { flags_ = flags; }
  bool IsInTemplatesFolder(const std::string& fileName) const override {
    return GetDocDispatcher() && D().IsInTemplatesFolder(fileName);
  }
  bool FormatCanBeSaved(int32_t format) const override { return ::qv::FormatCanBeSaved(format); }
  bool BatchConverting() const override { return GetDocDispatcher() && D().BatchConverting; }
  std::string ClipBankFileName() const override { return GetClipBankFileName(); }
  TDoc* FindOpenDocument(const std::string& fileName) const override {
    return GetDocDispatcher() ? D().FindDocument(fileName, false) : nullptr;
  }
  // Returns a copy of the list, so a caller may open or close documents while walking it. The
  // pointers are still the dispatcher's, and one taken earlier must not be used after its document
  // has been closed.
  std::vector<TDoc*> OpenDocuments() const override {
    return GetDocDispatcher() ? D().Documents : std::vector<TDoc*>{};
  }
  // Searches the open documents on each call and returns the first that the dispatcher recognises,
  // so there is no cached pointer to reset when that document closes.
  TDoc* ClipBank() const override {
    if (!GetDocDispatcher()) return nullptr;
    for (TDoc* doc : D().Documents)
      if (D().IsClipBank(*doc)) return doc;
    return nullptr;
  }
  std::string TemplatesFolder() const override { return TemplatesFolderPath(); }
  // The folder is ensured first, and a failure there skips the chdir. On success the working
  // directory of the whole process has changed, which affects relative paths used anywhere
  // afterwards.
  bool MakeTemplatesFolderCurrent() override { return EnsureTemplatesFolder() && ::chdir(TemplatesFolderPath().c_str()) == 0; }
  // Name and password are replaced together, so a password held for one file is never left paired
  // with the name of the next. The dispatcher keeps its own clone and the caller's bytes stay with
  // the caller. Without a dispatcher the call is dropped.
  void SetSaveAsPreview(const std::string& fileName, const TSecretBytes& password) override {
    if (!GetDocDispatcher()) return;
    D().PreviewedFileName = fileName;
    D().PreviewedPassword = password.Clone();
  }
  // The file last previewed or being saved, while its password is held: the loader takes the
  // password when it opens that same file. A file previewed without a password gives nothing,
  // so that the loader's remembered opening password still applies to it.
  std::string SaveAsFileName() const override {
    if (!GetDocDispatcher() || D().PreviewedPassword.empty()) return {};
    return D().PreviewedFileName;
  }
  // The counterpart of SaveAsFileName: a password is given out only while a file name is held, and
  // the name only while a password is. The caller gets a clone, so clearing it does not disturb
  // the stored one.
  TSecretBytes SaveAsPassword() const override {
    if (!GetDocDispatcher() || D().PreviewedFileName.empty()) return {};
    return D().PreviewedPassword.Clone();
  }
  uint32_t LastUserActivityTick() const override { return LastUserInputTick(); }
  // The save commands and the writer put files into the clip library: its folder, and the
  // main window's flag that has it read again.
  std::string ClipLibraryFolder() const override { return ClipLibraryFolderPath(); }
  // Just sets a flag on the main form; no folder is read here, so marking the library several
  // times in a row costs nothing extra.
  void MarkClipLibraryChanged() override {
    if (TMainForm* form = GetMainForm()) form->ClipLibraryDirty = true;
  }

 private:
  uint16_t flags_ = 0;
};

class TDispatcherLinks : public ILinkDispatcher {
 public:
  // Returns false when the file is not among the open documents, and nothing is activated then, so
  // the caller can go on to open it another way.
  bool ActivateDocument(const std::string& fileName) override {
    TDoc* doc = GetDocDispatcher() ? D().FindDocument(fileName, true) : nullptr;
    if (!doc) return false;
    FormatMainForm().ActivateDocumentWindow(*doc);
    return true;
  }
  bool HasDocumentExtension(const std::string& fileName) const override {
    return ::qv::HasDocumentExtension(fileName);
  }
  void OpenByName(const std::string& fileName) override {
    if (GetDocDispatcher()) D().OpenByName(fileName);
  }
};

// Mixes three sources: document lookups go to the dispatcher, main window matters go to Previous,
// and the painting and preview states are bits in the flags of the installed IDocDispatcher.
// DocDispatcher() is that service, while D() is the dispatcher object itself; the two must not be
// confused.
class TDispatcherDocShell : public IDocShell {
 public:
  IDocShell* Previous = nullptr;
  // The factory is optional. When it is not set, or there is no dispatcher, the result is null and
  // the document has no window, which callers must allow for.
  IDocWindow* CreateWindow(TDoc& doc) override {
    return GetDocDispatcher() && D().WindowFactory ? D().WindowFactory(doc) : nullptr;
  }
  bool HasDocumentNamed(const std::string& fileName) const override {
    return GetDocDispatcher() && D().FindDocument(fileName, false) != nullptr;
  }
  std::string TempDocumentsFolder() const override { return TempFolder(); }
  bool IsTerminating() const override { return Previous && Previous->IsTerminating(); }
  void SetBusy(bool busy) override {
    if (Previous) Previous->SetBusy(busy);
  }
  void RefreshMainWindow() override {
    if (Previous) Previous->RefreshMainWindow();
  }
  // Once a dispatcher exists its answer is final, even when it is null, and Previous is not asked.
  // With neither of them, distance keeps the value the caller gave it.
  TDoc* SideBySidePartner(TDoc& doc, int32_t& distance) override {
    if (GetDocDispatcher()) return D().SideBySidePartner(doc, distance);
    return Previous ? Previous->SideBySidePartner(doc, distance) : nullptr;
  }
  bool IsActiveDocument(const TDoc& doc) const override { return GetActiveDoc() == &doc; }
  bool Painting() const override { return (DocDispatcher().StateFlags() & dsPainting) != 0; }
  // Reads the flags, changes one bit and writes them back, so the other state bits survive. The
  // operands are promoted to int by | and &, hence the casts back to 16 bits.
  void SetPainting(bool on) override {
    const uint16_t flags = DocDispatcher().StateFlags();
    DocDispatcher().SetStateFlags(on ? uint16_t(flags | dsPainting) : uint16_t(flags & ~dsPainting));
  }
  bool RenderingPreview() const override { return (DocDispatcher().StateFlags() & dsRenderingPreview) != 0; }
  void ApplyDocColorScheme(TDoc& doc) override {
    if (GetDocDispatcher())
      D().ApplyDocColorScheme(&doc);
    else if (Previous)
      Previous->ApplyDocColorScheme(doc);
  }
  void ApplyDocViewFlags(TDoc& doc) override {
    if (GetDocDispatcher())
      D().ApplyDocViewFlags(&doc);
    else if (Previous)
      Previous->ApplyDocViewFlags(doc);
  }
  TDoc* ActiveDocument() override { return GetActiveDoc(); }
  void UpdateUI() override {
    if (Previous) Previous->UpdateUI();
  }
  bool FloatingToolbarBand(TRect& band) override { return Previous && Previous->FloatingToolbarBand(band); }
  void SelectionChanged(TDoc& doc) override {
    if (Previous) Previous->SelectionChanged(doc);
  }
  // Without an earlier shell this returns 0 and leaves the three reference arguments as they were,
  // so a caller must look at the result before using them.
  int32_t StickyFormat(TCharFormat& format, int32_t& highlight, int32_t& color) override {
    return Previous ? Previous->StickyFormat(format, highlight, color) : 0;
  }
  TDoc* LoadTemplate(const std::string& name) override { return GetDocDispatcher() ? D().LoadTemplate(name) : nullptr; }
  TDoc* FindDocument(const std::string& fileName) override {
    return GetDocDispatcher() ? D().FindDocument(fileName, false) : nullptr;
  }
  // Keeps one record for a file name, overwriting the record of a known name and appending a new
  // one otherwise. Names are compared exactly, without normalising the path, so two spellings of
  // one path get two entries.
  void StoreEditingTime(const std::string& fileName, int32_t seconds, int32_t counter, int32_t day) override {
    std::vector<TWritingDataEntry>& data = OptionsHolder().Data().WritingData;
    TWritingDataEntry* entry = nullptr;
    // The loop does not stop at a match, so if a name occurs twice the last entry is the one
    // updated.
    for (TWritingDataEntry& e : data)
      if (e.FileName == fileName) entry = &e;
    if (!entry) {
      data.push_back(TWritingDataEntry{fileName, {}});
      // The pointer is taken after push_back, because growing the vector may move its elements; a
      // pointer obtained earlier could not be relied on.
      entry = &data.back();
    }
    // The record's first 12 bytes are three 32-bit numbers, lowest byte first: seconds at 0 to 3,
    // counter at 4 to 7, day at 8 to 11. For seconds = 300, which is 0x12C, bytes 0 to 3 become
    // 0x2C, 0x01, 0, 0. Converting to unsigned before shifting gives negative values a defined bit
    // pattern, so the layout does not depend on the machine's byte order.
    const int32_t values[3] = {seconds, counter, day};
    for (size_t v = 0; v < 3; ++v)
      for (size_t i = 0; i < 4; ++i)
        entry->Record[v * 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(values[v]) >> (8 * i));
  }
  void PushStatusMessage() override {
    if (Previous) Previous->PushStatusMessage();
  }
  void PopStatusMessage() override {
    if (Previous) Previous->PopStatusMessage();
  }
  std::string TemplateNameForFormat(int32_t format) override { return ::qv::TemplateNameForFormat(format); }
};

// Progress, status and ruler calls are relayed to Previous and do nothing without it, while the
// clip insertion settings live in the dispatcher. An editing command can therefore run without a
// main window, merely showing no progress.
class TDispatcherEditShell : public IEditShell {
 public:
  IEditShell* Previous = nullptr;
  bool HoldsDocument(const TDoc& doc) const override { return GetDocDispatcher() && D().Holds(doc); }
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
  void SetProgress(int32_t position) override {
    if (Previous) Previous->SetProgress(position);
  }
  // With no earlier shell to measure the text, the path comes back whole, so the caller still has
  // something to display.
  std::string FitPathToWidth(const std::string& path) override {
    return Previous ? Previous->FitPathToWidth(path) : path;
  }
  // Goes straight to the main form and not through Previous, so an earlier shell is not told of
  // it. A null document is handed on as it is.
  void ActivateAtIdle(TDoc* doc) override {
    if (TMainForm* form = GetMainForm()) form->ActivateAtIdle(doc);
  }
  void InvalidateRulers(TDoc& doc) override {
    if (Previous) Previous->InvalidateRulers(doc);
  }
  void ClearStatusMessage() override {
    if (Previous) Previous->ClearStatusMessage();
  }
  void MarkListsChanged() override {
    if (Previous) Previous->MarkListsChanged();
  }
  bool InsertingClip() const override { return GetDocDispatcher() && D().InsertingClip; }
  // The flag is stored in the dispatcher, where InsertingClip reads it back. It is a plain switch
  // and not a counter: after two calls with true, a single false clears it.
  void SetInsertingClip(bool on) override {
    if (GetDocDispatcher()) D().InsertingClip = on;
  }
  bool KeepClipFonts() const override { return GetDocDispatcher() && D().KeepClipFonts; }
  bool KeepClipFormatting() const override { return GetDocDispatcher() && D().KeepClipFormatting; }
  void ShowStatusMessage(const std::string& text) override {
    if (Previous) Previous->ShowStatusMessage(text);
  }
  void HideGoToAndOverusedWords() override {
    if (Previous) Previous->HideGoToAndOverusedWords();
  }
  bool ExecutePageNumbersDialog(TPageNumberSettings& settings) override {
    return Previous && Previous->ExecutePageNumbersDialog(settings);
  }
};

// The command manager's dispatcher calls; the rest goes to the shell installed before.
class TDispatcherCommandShell : public ICommandShell {
 public:
  ICommandShell* Previous = nullptr;
  // Falls back to one shared object of the base class, so the relaying methods below need no null
  // test of their own. This requires ICommandShell to be a class that can be instantiated; giving
  // it a pure virtual method would stop this from compiling.
  ICommandShell& P() const {
    static ICommandShell defaults;
    return Previous ? *Previous : defaults;
  }
  TDoc* ActiveDoc() override { return GetActiveDoc(); }
  std::vector<TDoc*> Documents() override { return GetDocDispatcher() ? D().Documents : std::vector<TDoc*>{}; }
  bool ProjectOpen() const override { return GetDocDispatcher() && D().CurrentProject(); }
  bool DispatcherExists() const override { return GetDocDispatcher() != nullptr; }
  // Copies the names in the order of the dispatcher's list. The result is a snapshot, so opening a
  // document afterwards does not alter what the caller holds.
  std::vector<std::string> RecentDocuments() const override {
    std::vector<std::string> names;
    if (!GetDocDispatcher()) return names;
    const TStringList& list = D().List(flRecentDocs).Names();
    for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.Get(i));
    return names;
  }
  bool OpenByName(const std::string& path) override { return GetDocDispatcher() && D().OpenByName(path); }
  bool OpenDocument(const std::string& path) override {
    return GetDocDispatcher() && D().OpenDocument(path, kFormatDetect, 0);
  }
  void CloseCompletionPopups() override { ::qv::CloseCompletionPopups(); }
  // ---- Passed on ----
  bool SideBySide() const override { return GetDocDispatcher() ? D().SideBySideOn() : P().SideBySide(); }
  // With a dispatcher only switching off acts, by clearing both documents of the pair. Switching
  // on does nothing here, since this call does not say which two documents to pair.
  void SetSideBySide(bool on) override {
    if (!GetDocDispatcher()) return P().SetSideBySide(on);
    if (!on) D().SetSideBySide(nullptr, nullptr);
  }
  TDoc* SideBySideDoc(int32_t index) const override {
    if (!GetDocDispatcher()) return P().SideBySideDoc(index);
    // Index 0 is the first document and 1 the second; any other index gives null.
    return index == 0 ? D().SideBySideFirst : index == 1 ? D().SideBySideSecond : nullptr;
  }
  bool KeepsClosedWritingData() const override { return P().KeepsClosedWritingData(); }
  int32_t MouseMode() const override { return P().MouseMode(); }
  void InvalidateUI() override { P().InvalidateUI(); }
  void UpdateUI() override { P().UpdateUI(); }
  void RepaintCommandBars() override { P().RepaintCommandBars(); }
  void MarkStyleBoxForRefresh() override { P().MarkStyleBoxForRefresh(); }
  bool MainWindowEnabled() const override { return P().MainWindowEnabled(); }
  bool FullScreen() const override { return P().FullScreen(); }
  TViewFlags ViewFlags() const override { return P().ViewFlags(); }
  bool ThesaurusFound() const override { return P().ThesaurusFound(); }
  bool HttpLibraryLoaded() const override { return P().HttpLibraryLoaded(); }
  bool FontFormatCopied() const override { return P().FontFormatCopied(); }
  bool ParFormatCopied() const override { return P().ParFormatCopied(); }
  bool RaviziBankCollecting() const override { return P().RaviziBankCollecting(); }
  void SetRaviziBankCollecting(bool on) override { P().SetRaviziBankCollecting(on); }
  bool RaviziBankWindowVisible() const override { return P().RaviziBankWindowVisible(); }
  // The document windows as the window arranger sees them.
  bool AnyDocWindowNotMinimized() const override {
    // With a dispatcher the window arranger decides, and HasWindow is asked before WindowState so
    // that a document without a window is not counted. An empty document list gives false.
    if (!GetDocDispatcher()) return P().AnyDocWindowNotMinimized();
    for (TDoc* doc : D().Documents)
      if (DocWindowArranger().HasWindow(*doc) && DocWindowArranger().WindowState(*doc) != dssMinimized) return true;
    return false;
  }
  bool AnyDocWindowMinimizedByMinimizeAll() const override {
    if (!GetDocDispatcher()) return P().AnyDocWindowMinimizedByMinimizeAll();
    for (TDoc* doc : D().Documents)
      if (DocWindowArranger().MinimizedByMinimizeAll(*doc)) return true;
    return false;
  }
  // The choice is made for each document: one that the arranger has no window for is looked up in
  // the earlier shell, even while a dispatcher exists.
  int32_t DocWindowShowState(TDoc& doc) const override {
    return DocWindowArranger().HasWindow(doc) ? DocWindowArranger().WindowState(doc) : P().DocWindowShowState(doc);
  }
  bool CheckSpellingAtCaret(TDoc& doc) override { return P().CheckSpellingAtCaret(doc); }
  void BindAllMenus() override { P().BindAllMenus(); }
  void RefreshNavButtonHints() override { P().RefreshNavButtonHints(); }
  void UnregisterSystemHotKeys() override { P().UnregisterSystemHotKeys(); }
  void RegisterSystemHotKeys() override { P().RegisterSystemHotKeys(); }
  bool ExecuteHotKeysDialog() override { return P().ExecuteHotKeysDialog(); }
  std::string DocumentCaption(TDoc& doc) const override { return P().DocumentCaption(doc); }
  std::string FavouritesFolder() const override { return P().FavouritesFolder(); }
  bool ExecutePasteSpecialDialog(uint32_t& format) override { return P().ExecutePasteSpecialDialog(format); }
  void HideAllCommandExtHints() override { P().HideAllCommandExtHints(); }
  bool ChoosePictureFiles(const std::string& initialFolder, const std::string& fallbackFolder,
                          std::vector<std::string>& files) override {
    return P().ChoosePictureFiles(initialFolder, fallbackFolder, files);
  }
  void ShowGoToWindow(uint8_t objectKind) override { P().ShowGoToWindow(objectKind); }
  bool ExecuteTabsDialog(TTabRequest& request, int32_t selectedStop) override {
    return P().ExecuteTabsDialog(request, selectedStop);
  }
};

// The document windows' dispatcher calls.
// The document windows' view of the dispatcher; everything else goes to the host installed
// before (the main window's).
class TDispatcherDocFormHost : public TChainedDocFormHost {
 public:
  // The active document is changed before the call is passed on, so code run by the earlier host
  // already gets the new one from GetActiveDoc. Null means that no document is active.
  void SetActiveWindowDocument(TDoc* doc) override {
    SetActiveDoc(doc);
    P().SetActiveWindowDocument(doc);
  }
  // Clears the active document if it is the one that went, so GetActiveDoc cannot return a pointer
  // to a freed object. Only addresses are compared here.
  void WindowDocumentFreed(const TDoc& doc) override {
    if (GetActiveDoc() == &doc) SetActiveDoc(nullptr);
    P().WindowDocumentFreed(doc);
  }
  // The earlier host goes first and the dispatcher is asked afterwards whether it still holds the
  // document. One that has left its list by then is not closed a second time.
  void CloseDocument(TDoc& doc) override {
    P().CloseDocument(doc);
    if (GetDocDispatcher() && D().Holds(doc)) D().CloseDocument(&doc, false);
  }
  bool IsClipBank(const TDoc& doc) const override { return GetDocDispatcher() && D().IsClipBank(doc); }
  // Yes to the close question saves (an untitled document through Save As); a failed or
  // cancelled save keeps the window open.
  bool SaveDocument(TDoc& doc) override { return Save(doc) == srSaved; }
};

// The formats' save dialog: the main window's extended save dialog.
class TDispatcherDialogs : public IFormatDialogs {
 public:
  IFormatDialogs* Previous = nullptr;
  bool AskPasswordForOpening(TSecretBytes& password) override {
    return Previous && Previous->AskPasswordForOpening(password);
  }
  bool AskPasswordForSaving(TSecretBytes& password) override {
    return Previous && Previous->AskPasswordForSaving(password);
  }
  bool ExecuteDocPropertiesDialog(TDoc& doc) override { return Previous && Previous->ExecuteDocPropertiesDialog(doc); }
  // The one dialog here that does not go to Previous, so it works even when no earlier dialogs
  // were installed. The password, properties and e-book questions answer false in that case, as if
  // cancelled.
  bool ExecuteSaveDialog(TSaveDialog& request) override { return ExecuteFormatSaveDialog(request); }
  bool ExecuteEbookDialog(TDoc& doc, TEbookDialog& dialog) override {
    return Previous && Previous->ExecuteEbookDialog(doc, dialog);
  }
};

// The main window's parts that the dispatcher owns: the document windows' captions and the
// open project (named in the main window's caption, saved when the program closes). The rest
// goes to the parts installed before.
class TDispatcherWindowParts : public IMainWindowParts {
 public:
  IMainWindowParts* Previous = nullptr;
  bool CustomizingToolbars() const override { return Previous && Previous->CustomizingToolbars(); }
  // The dispatcher's open project takes precedence. Only when there is none is the earlier part
  // asked, and an empty name means that no project is open.
  std::string ProjectFileName() const override {
    TDocProject* project = GetDocDispatcher() ? D().CurrentProject() : nullptr;
    if (project) return project->FileName;
    return Previous ? Previous->ProjectFileName() : std::string();
  }
  // Success is the default here: with no project and no earlier part there is nothing to write,
  // and the answer is true. False means that a save was attempted and did not succeed.
  bool WriteProject() override {
    TDocProject* project = GetDocDispatcher() ? D().CurrentProject() : nullptr;
    if (project) return project->Save(project->FileName);
    return !Previous || Previous->WriteProject();
  }
  bool RestartRequested() const override { return Previous && Previous->RestartRequested(); }
  void RunUpdateCheckWhenDue() override {
    if (Previous) Previous->RunUpdateCheckWhenDue();
  }
  // Without an earlier part the interface's own implementation runs, not an empty one.
  // EmergencySave below follows the same pattern.
  void StartQuickPersonalization() override {
    if (Previous)
      Previous->StartQuickPersonalization();
    else
      IMainWindowParts::StartQuickPersonalization();
  }
  // Does both steps, unlike methods that choose between dispatcher and Previous: the document's
  // own form gets the caption, then the earlier part hears of it too. The cast gives null when the
  // document has no window or a window of another class, and then just the second step happens.
  void SetDocumentCaption(TDoc& doc, const std::string& caption) override {
    if (auto* form = dynamic_cast<TDocForm*>(doc.Window)) form->SetCaption(caption);
    if (Previous) Previous->SetDocumentCaption(doc, caption);
  }
  void EmergencySave(TDoc& doc, const std::string& fileName) override {
    if (Previous)
      Previous->EmergencySave(doc, fileName);
    else
      IMainWindowParts::EmergencySave(doc, fileName);
  }
  // The program became active again: files of the clip library may have changed meanwhile.
  void MarkClipLibraryForRescan() override {
    if (TMainForm* form = GetMainForm()) form->ClipLibraryDirty = true;
    if (Previous) Previous->MarkClipLibraryForRescan();
  }
  bool ClipLibraryHasNodes() override { return Previous && Previous->ClipLibraryHasNodes(); }
  void RefreshClipLibraryPreview() override {
    if (Previous) Previous->RefreshClipLibraryPreview();
  }
  void CustomizeToolbarsIdle() override {
    if (Previous) Previous->CustomizeToolbarsIdle();
  }
  bool ControlBoardListSelectionChanged() override { return Previous && Previous->ControlBoardListSelectionChanged(); }
};

// Owns the adapters whose addresses sit in the global slots, so it must not move or be freed while
// installed. Formats and Links never forward calls and have no Previous member; their predecessors
// are kept here just to be restored.
struct TDispatcherSeamSet {
  TDispatcherWindowParts WindowParts;
  TDispatcherFormats Formats;
  TDispatcherLinks Links;
  TDispatcherDocShell DocShell;
  TDispatcherEditShell EditShell;
  TDispatcherCommandShell CommandShell;
  TDispatcherDocFormHost DocFormHost;
  TDispatcherDialogs Dialogs;
  IDocDispatcher* PreviousFormats = nullptr;
  ILinkDispatcher* PreviousLinks = nullptr;
};

// Also the sign that everything is installed: a second CreateDocDispatcher returns this object and
// leaves the slots alone. Repeating the installation would make the adapters their own
// predecessors.
std::unique_ptr<TDocDispatcher> gOwned;
std::unique_ptr<TDispatcherSeamSet> gSeams;

}  // namespace

// Safe to call repeatedly, since later calls return the existing dispatcher. The caller gets a
// reference and does not own the object; FreeDocDispatcher ends its life.
TDocDispatcher& CreateDocDispatcher() {
  if (gOwned) return *gOwned;
  gSeams = std::make_unique<TDispatcherSeamSet>();
  // Must come before the next line: DocDispatcher() is still the earlier service here, and after
  // the exchange it would be the new one with its flags at zero.
  gSeams->Formats.SetStateFlags(DocDispatcher().StateFlags());
  gSeams->PreviousFormats = SetDocDispatcher(&gSeams->Formats);
  gSeams->PreviousLinks = SetLinkDispatcher(&gSeams->Links);
  gSeams->DocShell.Previous = SetDocShell(&gSeams->DocShell);
  gSeams->EditShell.Previous = SetEditShell(&gSeams->EditShell);
  gSeams->CommandShell.Previous = SetCommandShell(&gSeams->CommandShell);
  gSeams->DocFormHost.Previous = SetDocFormHost(&gSeams->DocFormHost);
  gSeams->Dialogs.Previous = SetFormatDialogs(&gSeams->Dialogs);
  gSeams->WindowParts.Previous = SetMainWindowParts(&gSeams->WindowParts);
  // The constructor runs with the adapters in place but before the instance is registered below.
  // Calls it causes through the services thus take the branch for a missing dispatcher.
  gOwned = std::make_unique<TDocDispatcher>();
  SetDocDispatcherInstance(gOwned.get());
  // The folder histories of the main window's file dialogs.
  if (TMainForm* form = GetMainForm()) {
    TDocDispatcher& d = *gOwned;
    // The dialogs of one group share one folder list in the dispatcher: a folder recorded through
    // either opening dialog is offered in both. Saving and picture dialogs have lists of their
    // own.
    for (TOpenDialog* dialog : {form->OpenDocDlg, form->OpenDocProjectDlg})
      SetDialogFolderHistory(dialog, &d.List(flOpenDocFolders));
    // The casts bring the dialogs to one pointer type, because a braced list in a range loop needs
    // elements of a single type.
    for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(form->SaveAsDlg), static_cast<TOpenDialog*>(form->SaveAsZipDlg),
                                static_cast<TOpenDialog*>(form->SaveAsWebDlg), static_cast<TOpenDialog*>(form->SaveAsEbookDlg),
                                static_cast<TOpenDialog*>(form->SaveDocProjectDlg)})
      SetDialogFolderHistory(dialog, &d.List(flSaveDocFolders));
    for (TOpenDialog* dialog : {form->OpenPicDlg, static_cast<TOpenDialog*>(form->SavePictDlg)})
      SetDialogFolderHistory(dialog, &d.List(flInsertPictureFolders));
    // The document filters of the Open Document and Save As dialogs.
    SetDocumentDialogFilters(form->OpenDocDlg, form->SaveAsDlg);
  }
  TOptionsProgram& program = OptionsHolder().Program();
  // Returns false when the active document has no document form, and leaves maximized unchanged,
  // so the options can tell an unknown state from a window that is not maximized.
  program.NewDocumentsMaximized = [](bool& maximized) {
    TDoc* doc = GetActiveDoc();
    auto* form = doc ? dynamic_cast<TDocForm*>(doc->Window) : nullptr;
    if (!form) return false;
    maximized = form->WindowState() == wsMaximized;
    return true;
  };
  // Looks the dispatcher up at the time of the call instead of capturing it. With none registered
  // both strings keep what the caller put in them.
  program.GetReloadDocuments = [](std::string& documents, std::string& active) {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    if (!dispatcher) return;
    ReloadValues(*dispatcher, documents, active);
  };
  return *gOwned;
}

// Does nothing when no dispatcher was created, so a second call is harmless. Each slot gets back
// what it held at installation; a service installed over an adapter later would be displaced by
// this, so it has to be removed first.
void FreeDocDispatcher() {
  if (!gOwned) return;
  TOptionsProgram& program = OptionsHolder().Program();
  // The callbacks go first, so the options cannot ask for window states or document lists while
  // the dispatcher is being taken down.
  program.NewDocumentsMaximized = nullptr;
  program.GetReloadDocuments = nullptr;
  // The adapters are still installed while the dispatcher's destructor runs, so service calls made
  // from it find their usual receivers.
  gOwned.reset();
  SetDocDispatcherInstance(nullptr);
  SetActiveDoc(nullptr);
  SetFormatDialogs(gSeams->Dialogs.Previous);
  SetMainWindowParts(gSeams->WindowParts.Previous);
  SetDocFormHost(gSeams->DocFormHost.Previous);
  SetCommandShell(gSeams->CommandShell.Previous);
  SetEditShell(gSeams->EditShell.Previous);
  SetDocShell(gSeams->DocShell.Previous);
  SetLinkDispatcher(gSeams->PreviousLinks);
  SetDocDispatcher(gSeams->PreviousFormats);
  // Last of all, because the lines above read the predecessors out of this set and the slots
  // pointed into it until then.
  gSeams.reset();
}

// Writes either the project's file name or a list in which each path has a semicolon before it,
// the first included: /a/x.rtf and /a/y.rtf give ;/a/x.rtf;/a/y.rtf if no folder macro applies.
// Both strings are cleared first, so empty means nothing to reopen.
void ReloadValues(TDocDispatcher& dispatcher, std::string& documents, std::string& active) {
  documents.clear();
  active.clear();
  bool projectHasDocs = false;
  if (TDocProject* project = dispatcher.CurrentProject()) {
    // An untitled document is enough to make the project count, but the clip bank is not. A
    // project with no other document open falls through to the list, which then stays empty.
    for (TDoc* doc : dispatcher.Documents) projectHasDocs = projectHasDocs || !dispatcher.IsClipBank(*doc);
    if (projectHasDocs) documents = project->FileName;
  }
  if (!projectHasDocs) {
    for (TDoc* doc : dispatcher.Documents) {
      if (doc->Flag(dfUntitled) || dispatcher.IsClipBank(*doc)) continue;
      // A restored copy is listed only if a file exists under its name; otherwise there would be
      // nothing on disk to load.
      if (doc->Flag(dfRestoredCopy) && !FileExistsPlain(doc->FileName)) continue;
      documents += ";" + ApplyFolderMacros(doc->FileName);
    }
  }
  // Set in both cases, whether documents names a project or lists files. An untitled active
  // document leaves it empty, having no file to name.
  if (TDoc* doc = GetActiveDoc())
    if (!doc->Flag(dfUntitled)) active = ApplyFolderMacros(doc->FileName);
}

}  // namespace qv
