#include "shell/DocDispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "docwindow/DocForm.h"
#include "document/layout/PageArrange.h"
#include "document/editing/Clipboard.h"
#include "document/editing/EditServices.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/model/DocPictures.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/LoadContext.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/process/GlobalMemory.h"
#include "platform/window/Mdi.h"
#include "shell/CommandManager.h"
#include "shell/DocTabBar.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"

namespace qv {

const char* const kTooManyDocumentsText =
    "In order to spare your system resources and to ensure that editing in Quorvane remains "
    "fluid, no more than %d documents can be opened together. Please close some of the "
    "presently opened documents before opening or creating any new document.";

namespace {

TDocDispatcher* gDispatcher = nullptr;
TDoc* gActiveDoc = nullptr;

constexpr uint8_t kRevertQuestion = 1;
constexpr const char* kRevertText =
    "You are trying to open \"%s\". This document is already being edited in Quorvane.\r"
    "Do you want to ignore all possible changes made to the currently open document and revert "
    "to the version of \"%s\" that was last saved on your hard drive?";

std::string FormatOne(const char* pattern, const std::string& a) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += a;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd') {
      out += a;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

bool DispatcherUntitled(const TDoc& doc) { return doc.Flag(dfUntitled); }

// The main window's captions and its document bar (marked for rebuilding: the bar itself
// lands later).
void RefreshCaptions() {
  if (TMainForm* form = GetMainForm()) {
    form->UpdateDocCaptions();
    form->InvalidateUI();
  }
}

// The document tab bar beside the documents takes a tab at once while it shows (a bar inside
// the command band, or one hidden by the full-screen mode, is rebuilt at the next interface
// update instead).
TDocBar* ShownDocTabBar(bool startingUp) {
  TMainForm* form = GetMainForm();
  TMainBars* bars = MainBars();
  if (!form || !bars || !bars->DocBar() || startingUp) return nullptr;
  const TViewOptions& view = Options().View;
  if (!view.DocBar || view.DocBarAlign == 0 || (form->FullScreen() && !(view.FS_GUI & 0x20))) return nullptr;
  return bars->DocBar();
}

void MarkDocTabsForRebuild() {
  if (TMainBars* bars = MainBars()) bars->DocBarRebuildPending = true;
}

void AddDocumentTab(TDoc& doc, bool startingUp) {
  if (TDocBar* bar = ShownDocTabBar(startingUp)) {
    bar->AddTab(doc, bar->DocumentPath ? bar->DocumentPath(doc) : doc.FileName);
    bar->Layout(false);
  } else {
    MarkDocTabsForRebuild();
  }
}

void RemoveDocumentTab(TDoc& doc, bool terminating) {
  // A bar that is not shown (hidden, in full screen, while the program ends) is rebuilt when it
  // shows again, but its buttons for the document go now: the document is freed next, and a
  // button may paint or take a click before the rebuild.
  TDocBar* shown = terminating ? nullptr : ShownDocTabBar(false);
  TMainBars* bars = MainBars();
  TDocBar* bar = shown ? shown : bars ? bars->DocBar() : nullptr;
  if (!shown) MarkDocTabsForRebuild();
  if (!bar) return;
  for (TDocBar* each : {bar, bar->LinkedBar}) {
    if (!each) continue;
    const int32_t index = each->IndexOfDoc(&doc);
    if (index < 0) continue;
    if (TApp* app = Application()) app->HideHint();
    each->RemoveTab(index);
    if (shown) each->Layout(false);
  }
}

// The tab bar brings the active document's tab into view at its next update.
void ShowActiveDocumentTab() {
  if (TMainBars* bars = MainBars()) bars->DocBarKeepActiveVisible = true;
}

// Maximises a new document's window with the main window's alignment held meanwhile, so that
// the bars are not laid out again for each step of the change.
void MaximiseDocumentWindow(TDocForm& form) {
  TMainForm* main = GetMainForm();
  if (main) main->DisableAlign();
  try {
    form.SetWindowState(wsMaximized);
  } catch (...) {
    if (main) main->EnableAlign();
    throw;
  }
  if (main) main->EnableAlign();
}

}  // namespace

const std::string& ClipBankRequestName() {
  static const std::string name = std::string(1, '\0') + "ravizibank";
  return name;
}

TDocDispatcher* GetDocDispatcher() { return gDispatcher; }
void SetDocDispatcherInstance(TDocDispatcher* dispatcher) { gDispatcher = dispatcher; }
TDoc* GetActiveDoc() { return gActiveDoc; }
void SetActiveDoc(TDoc* doc) { gActiveDoc = doc; }

int64_t PictureBudgetFor(uint64_t physicalMemory) {
  const uint64_t total = physicalMemory > uint64_t{INT32_MAX} ? uint64_t{INT32_MAX} : physicalMemory;
  return static_cast<int64_t>(total / 16);
}

TDocDispatcher::TDocDispatcher() {
  RunCommand = [](int32_t id) { CommandManager().ExecuteCommand(id); };
  PrintActive = [] { CommandManager().ExecuteCommand(cmd::PrintDocument); };
  Quit = [] { win::PostQuitMessage(0); };
  PastePictureFile = [](TDoc& doc, const std::string& fileName) {
    TPasteData data;
    data.Source = psFile;
    data.Mode = pmPaste;
    data.FileName = fileName;
    data.Format = kFormatDetect;
    return Paste(doc, data);
  };
  CanCloseDocument = [](TDoc& doc) {
    auto* form = dynamic_cast<TDocForm*>(doc.Window);
    return !form || form->CloseQuery();
  };
  // Every document with a window gets a hidden one; it becomes an MDI child only when the
  // document joins the list (OpenDocument, CreateDocument), so a document made elsewhere (the
  // clip bank made by a command's availability test, a clipboard container, a preview) never
  // turns into the active window that typing and commands reach.
  WindowFactory = [](TDoc& doc) -> IDocWindow* {
    if (!GetMainForm()) return nullptr;
    return TDocForm::CreateHiddenFor(doc);
  };
  PictureMemory().SetBudget(PictureBudgetFor(win::TotalPhysicalMemoryBytes()));
}

TDocDispatcher::~TDocDispatcher() {
  for (size_t i = Documents.size(); i-- > 0;)
    if (i < Documents.size()) CloseDocument(Documents[i], true);
}

uint16_t TDocDispatcher::Flags() const { return DocDispatcher().StateFlags(); }
void TDocDispatcher::SetFlags(uint16_t flags) { DocDispatcher().SetStateFlags(flags); }
void TDocDispatcher::SetFlag(uint16_t bit, bool on) {
  const uint16_t flags = Flags();
  SetFlags(on ? uint16_t(flags | bit) : uint16_t(flags & ~bit));
}

TFileList& TDocDispatcher::List(TDispatcherList which) {
  return OptionsHolder().Data().RecentLists[static_cast<size_t>(which)];
}

bool TDocDispatcher::Holds(const TDoc& doc) const {
  return std::find(Documents.begin(), Documents.end(), &doc) != Documents.end();
}

bool TDocDispatcher::IsClipBank(const TDoc& doc) const {
  TClipboardManager* clipboard = ClipboardManager();
  TRaviziBank* bank = clipboard && clipboard->ClipBankExists() ? clipboard->GetClipBank() : nullptr;
  return bank && &bank->Doc() == &doc;
}

TDoc* TDocDispatcher::FindDocument(const std::string& name, bool expand) {
  std::string key = name;
  if (expand && !key.empty()) key = PortableDrivePath(FullPathOf(key));
  for (size_t i = Documents.size(); i-- > 0;)
    if (Documents[i]->FileName == key) return Documents[i];
  return nullptr;
}

bool TDocDispatcher::CanOpenMore() {
  if (static_cast<int32_t>(Documents.size()) < kMaxOpenDocuments) return true;
  ShowInformation(FormatOne(kTooManyDocumentsText, std::to_string(kMaxOpenDocuments)));
  return false;
}

void TDocDispatcher::AddToRecent(const std::string& name) {
  const int32_t keep = Options().General.DocsToKeep;
  List(flRecentDocs).AddRecent(name, keep);
  List(flOpenDocFolders).AddRecent(ExtractFilePathPart(name), keep);
}

void TDocDispatcher::TabsAndCaptions() { RefreshCaptions(); }

TDoc* TDocDispatcher::NewDefaultDocument() {
  IEventSounds* sounds = EventSounds();
  if (sounds) sounds->SuspendSounds();
  bool& always = Options().General.AlwaysShowTemplWnd;
  const bool saved = always;
  always = false;
  // Command 100 with the template window off: an empty document of the default format.
  try {
    CreateDocument("", Options().General.DefDocTemplates.DefDocFmt, false);
  } catch (...) {
  }
  always = saved;
  if (sounds) sounds->ResumeSounds();
  return Documents.empty() ? nullptr : Documents.back();
}

bool TDocDispatcher::OpenByName(const std::string& given) {
  const bool project = IsProjectFile(given);
  if (!project && !CanOpenMore()) return false;
  const std::string name = PortableDrivePath(given);
  if (PictureTypeOfFile(name) != kNoPictureType) {
    const size_t before = Documents.size();
    TDoc* doc = NewDefaultDocument();
    // No new document (its template could not be loaded): nothing receives the picture.
    if (!doc || Documents.size() == before) return false;
    if (RunCommand) {
      RunCommand(cmd::CenteredAlign);
      RunCommand(cmd::CenterDocumentHorizontally);
    }
    if (PastePictureFile) PastePictureFile(*doc, name);
    doc->DropUndoHistory();
    doc->SetModified(false);
    const std::string& defaultName = doc->FileName;
    const std::string named = ExtractFilePathPart(defaultName) +
                              RemoveFileExt(ExtractFileNamePart(name)) +
                              ExtractFileExtPart(defaultName);
    if (!FindDocument(named, false)) {
      doc->FileName = named;
      TabsAndCaptions();
    }
    return true;
  }
  if (project) return OpenProject(name);
  return OpenDocument(name, kFormatDetect, HasFlag(dsReloading) ? odKeepRecentLists : 0);
}

void TDocDispatcher::ApplyWritingData(TDoc& doc, const std::string& key) {
  for (const TWritingDataEntry& entry : OptionsHolder().Data().WritingData) {
    if (entry.FileName != key) continue;
    auto field = [&](size_t at) {
      uint32_t v = 0;
      for (size_t i = 0; i < 4; ++i) v |= uint32_t{entry.Record[at + i]} << (8 * i);
      return static_cast<int32_t>(v);
    };
    doc.EditingTime = double(field(0)) * 1000.0;
    doc.TypedCharCount = field(4);
    return;
  }
}

bool TDocDispatcher::OpenDocument(const std::string& given, int32_t format, uint32_t options) {
  const bool hadActive = GetActiveDoc() != nullptr;
  const bool clipBank = given == ClipBankRequestName();
  std::string name = given;
  if (!clipBank && std::strlen(name.c_str()) != 0) name = FullPathOf(name);
  // 2. An open document is activated (after the revert question).
  if (!clipBank) {
    if (TDoc* open = FindDocument(name, true)) {
      FormatMainForm().ActivateDocumentWindow(*open);
      bool revert = false;
      if (!HasFlag(dsStartingUp) &&
          (open->Modified || DispatcherUntitled(*open) || open->Flag(dfRestoredCopy))) {
        std::string text = kRevertText;
        text = FormatOne(text.c_str(), name);
        revert = ShowOptionalMessage(text, mkConfirmation, kRevertQuestion) == mrYes;
      }
      if (!revert) {
        if (!(options & odKeepRecentLists)) AddToRecent(name);
        RefreshCaptions();
        return false;
      }
      try {
        CloseDocument(open, true);
      } catch (...) {
      }
    }
  }
  // 3. The limit (not for a restored safe copy or the clip bank).
  if (!(options & odRestoringSafeCopy) && !clipBank && !CanOpenMore()) return false;
  // 4. The document.
  TDoc* doc = nullptr;
  std::unique_ptr<TDoc> made;
  if (clipBank) {
    TClipboardManager* clipboard = ClipboardManager();
    TRaviziBank* bank = clipboard ? clipboard->GetClipBank() : nullptr;
    if (!bank) return false;
    doc = &bank->Doc();
    if (Holds(*doc)) {
      FormatMainForm().ActivateDocumentWindow(*doc);
      return false;
    }
  } else {
    made = std::make_unique<TDoc>(false);
    doc = made.get();
    doc->ViewMode = Options().NewDoc.ViewMode;
  }
  // 5.
  if (options & odRestoringSafeCopy) doc->SetFlag(dfRestoredCopy, true);
  // 6. The load.
  if (!clipBank) {
    SetFlag(dsOpening, true);
    bool loaded = false;
    try {
      if (FileExistsPlain(name) || !IsBuiltInTemplatePath(name)) {
        IDocumentIO* io = DocumentIO();
        loaded = io && io->LoadFile(*doc, name, format);
      } else {
        loaded = LoadBuiltInTemplate(name, *doc);
      }
    } catch (...) {
      loaded = false;
    }
    SetFlag(dsOpening, false);
    if (!loaded) return false;  // the loader reported why; the document goes
    if (doc->FileName.empty()) doc->FileName = name;
  }
  // 7. Writing data.
  ApplyWritingData(*doc, clipBank ? std::string(kClipBankTitle) : name);
  // 8. Recent lists.
  if (!clipBank && !(options & (odRestoringSafeCopy | odKeepRecentLists))) AddToRecent(name);
  doc->SetFlag(dfPropertiesNotOffered, true);
  auto* form = dynamic_cast<TDocForm*>(doc->Window);
  // 9. The clip bank's window is never maximised.
  if (clipBank && form && Options().NewDoc.Maximize) form->SetWindowState(wsNormal);
  // 10. The list, captions and tabs.
  Documents.push_back(made ? made.release() : doc);
  TabsAndCaptions();
  AddDocumentTab(*doc, HasFlag(dsStartingUp));
  // 11. The window: made hidden, it becomes an MDI child now (the clip bank's again, hidden as
  // a plain window when it closed), restored from the minimised state, maximised like the
  // windows before it.
  if (form) {
    form->ShowAsDocumentWindow();
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
    if (!clipBank && Options().NewDoc.Maximize && !hadActive) MaximiseDocumentWindow(*form);
  }
  // 12. The untouched empty document made at start-up goes with the first open.
  if (OpenCount == 1 && Options().General.NewDocAtStartUp && !clipBank && Documents.size() > 1) {
    TDoc* first = Documents.front();
    if (first != doc && DispatcherUntitled(*first) && !first->Modified && first->UndoHistory.Count() == 0) {
      try {
        CloseDocument(first, true);
      } catch (...) {
      }
    }
  }
  // 13.
  ++OpenCount;
  if (!HasFlag(dsReloading))
    if (IEditShell* shell = EditShell()) shell->ClearStatusMessage();
  ShowActiveDocumentTab();
  return true;
}

bool TDocDispatcher::CreateDocument(const std::string& templateName, int32_t format, bool templateGiven) {
  if (!CanOpenMore()) return false;
  // The new document's window becomes the active one when it joins the list.
  const bool hadActive = GetActiveDoc() != nullptr;
  std::unique_ptr<TDoc> doc;
  try {
    doc = std::make_unique<TDoc>(false);
    doc->ViewMode = Options().NewDoc.ViewMode;
    const std::string name = templateGiven ? templateName : TemplateNameForFormat(format);
    TDoc* templ = LoadTemplate(name);
    if (!templ) return false;
    std::string rtf;
    TDocWriteValues values;
    values.Format = 0;
    IDocumentIO* io = DocumentIO();
    const bool written = io && io->WriteToMemory(*templ, values, rtf);
    const int32_t templateFormat = templ->FormatCode;
    const std::string templateFile = templ->FileName;
    if (!Holds(*templ)) delete templ;
    if (!written || !io->LoadFromMemory(*doc, rtf)) return false;
    // 3. The format.
    if (!templateGiven) {
      doc->FormatCode = format;
    } else {
      doc->FormatCode = qv::FormatCanBeSaved(templateFormat) ? templateFormat
                                                             : Options().General.DefDocTemplates.DefDocFmt;
    }
    // 4. The name.
    doc->FileName = doc->NewDocumentFileName();
    if (templateGiven && templateFile == templateName)
      doc->FileName = ReplaceFileExt(doc->FileName, ExtractFileExtPart(templateName));
    // 5. An encrypted document asks for its password.
    if (doc->FormatCode == dfCOD) {
      TSecretBytes password;
      if (!FormatDialogs().AskPasswordForSaving(password)) return false;
      doc->Password = EncryptionManager().EncryptText(password.Span());
    }
    // 6, 7.
    doc->InitNewDocument();
    doc->SetFlag(dfPropertiesNotOffered, true);
    Documents.push_back(doc.get());
    TDoc* raw = doc.release();
    TabsAndCaptions();
    AddDocumentTab(*raw, HasFlag(dsStartingUp));
    raw->DropUndoHistory();
    raw->SavedUndoIndex = -1;
    raw->SetModified(false);
    if (auto* form = dynamic_cast<TDocForm*>(raw->Window)) {
      form->ShowAsDocumentWindow();
      if (Options().NewDoc.Maximize && !hadActive) MaximiseDocumentWindow(*form);
    }
    ++OpenCount;
    if (IEditShell* shell = EditShell()) shell->ClearStatusMessage();
    ShowActiveDocumentTab();
    return true;
  } catch (...) {
    if (doc && Holds(*doc)) std::erase(Documents, doc.get());
    return false;
  }
}

void TDocDispatcher::FreeDocument(TDoc* doc) {
  // The laid-out pages belong to the layout's pools, not to the document.
  if (doc) ReleasePages(*doc);
  delete doc;
}

void TDocDispatcher::CloseDocument(TDoc* doc, bool freeWindowNow) {
  if (!doc) return;
  // 1. Side by side ends.
  if ((doc == SideBySideFirst || doc == SideBySideSecond) && HasFlag(dsSideBySideOn)) SetSideBySide(nullptr, nullptr);
  TApp* app = Application();
  const bool terminating = app && app->Terminated();
  // 2. The last document's window state becomes the "Maximize" option.
  if (!terminating && Documents.size() == 1) {
    try {
      if (auto* form = dynamic_cast<TDocForm*>(doc->Window)) {
        if (doc->PrintPreview) doc->RestoreZoomState();
        Options().NewDoc.Maximize = form->WindowState() == wsMaximized;
      }
    } catch (...) {
    }
  }
  // 3 to 5.
  std::erase(Documents, doc);
  if (doc == gActiveDoc) gActiveDoc = nullptr;
  if (doc == LastSideBySideFirst) LastSideBySideFirst = nullptr;
  if (doc == LastSideBySideSecond) LastSideBySideSecond = nullptr;
  try {
    RemoveDocumentTab(*doc, terminating);
  } catch (...) {
  }
  try {
    if (IsClipBank(*doc)) {
      // The clip bank stays loaded: its window steps aside for the next document and hides as
      // a plain window until the clip bank is opened again.
      if (auto* form = dynamic_cast<TDocForm*>(doc->Window)) {
        TMainForm* main = GetMainForm();
        if (main && main->GetActiveMDIChild() == form) {
          if (main->ClientHandle()) win::SendMessageA(main->ClientHandle(), win::WM_MDINEXT, 0, 0);
          form->SetWindowState(wsMinimized);
        }
        form->Hide();
        if (form->FormStyle() == fsMDIChild) form->SetFormStyle(fsNormal);
      }
    } else {
      doc->SetFlag(dfFreeWindow, freeWindowNow);
      FreeDocument(doc);
    }
  } catch (...) {
  }
  // 6. No document remains.
  if (Documents.empty()) {
    gActiveDoc = nullptr;
    if (TMainForm* form = GetMainForm()) {
      form->UpdateUI();
      form->HideFloatingForms();
    }
  }
  // 7.
  ShowActiveDocumentTab();
  RefreshCaptions();
}

bool TDocDispatcher::PictureMemoryExceeded() const { return PictureMemory().Exceeded(); }

bool TDocDispatcher::ReleasePictureMemory(TDocObjectImage& picture) {
  IPictureMemory& memory = PictureMemory();
  if (picture.Unloaded || !memory.Exceeded()) return true;
  std::vector<TDocObject*> candidates(Documents.size(), nullptr);
  for (size_t i = Documents.size(); i-- > 0;) candidates[i] = Documents[i]->LeastUsedLoadedObject(picture.Owner);
  TDocObject* chosen = nullptr;
  for (TDocObject* candidate : candidates)
    if (candidate && (!chosen || candidate->Image().UseCount < chosen->Image().UseCount)) chosen = candidate;
  if (chosen && (memory.LastPainted() == &picture || chosen->Image().UseCount < picture.UseCount)) {
    chosen->Image().LoadOrUnload(true);
    return true;
  }
  return false;
}

void CloseCompletionPopups() {
  DocFormHost().HideClipNamePopup();
  DocFormHost().HideCompletionPopup();
}

}  // namespace qv
