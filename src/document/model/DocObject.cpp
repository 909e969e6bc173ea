#include "document/model/DocObject.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "document/model/TableRow.h"
#include "foundation/Constant.h"
#include "foundation/DateTime.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "foundation/TextUtils.h"

namespace qv {

namespace {

int32_t gDocSerial = 0;
TDoc* gSensitiveDoc = nullptr;
int32_t gSensitiveNesting = 0;

constexpr int32_t kInitialFlagSlots = 32;

TDateTime Now() {
  return CurrentDate() + CurrentTime();
}

const char* FormatExtension(int32_t formatCode) {
  static constexpr const char* kExtensions[] = {"rtf", "doc", "docx", "odt",
                                                "cod", "wri", "txt",  "rtf"};
  if (formatCode < 0 || formatCode > 7) return "rtf";
  return kExtensions[formatCode];
}

bool IsInvalidFileNameChar(unsigned char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

template <class T>
void DeleteItems(TList& list) {
  for (int32_t i = 0; i < list.Count(); ++i) delete static_cast<T*>(list.Get(i));
  list.Clear();
}

}  // namespace

// ---- Construction and destruction ----

TDoc::TDoc(bool noWindow)
    : Selection(nullptr),
      SelectionFragments{},
      SearchScope(nullptr),
      SearchOrigin(nullptr),
      PreviewFragments{} {
  try {
    // 1. Buffers, lists, the selection and the values of a new document.
    SetFlag(dfConstructing, true);
    Serial = ++gDocSerial;
    FlagStack.resize(kInitialFlagSlots);
    ScratchBuffer.SetCount(800);
    ScratchBuffer.SetCount(0);
    ScratchList.SetCapacity(50);
    Selection = GetFragment();
    for (auto*& f : SelectionFragments) f = GetFragment();
    if (IDocStyles* styles = DocStyles()) styles->CreateStyleList(*this);
    DefaultCharFormat = qv::DefaultCharFormat();
    CaretCharFormat = DefaultCharFormat;
    CurrentCharFormat = DefaultCharFormat;
    CurrentParFormat = DefaultParFormat();
    LastBackupTime = Now();
    // 2. One empty paragraph; its text comes from InitNewDocument or a reader.
    TPar* par = GetPar(this);
    par->Format = DefaultParFormat();
    par->Index = 0;
    Paragraphs.Add(par);
    StoryCounts = {1, 0, 0, 0};
    // 3. One default section.
    Sections.Add(new TSection(this));
    // 4. Formats of new note references.
    FootnoteRefFormat = MixedCharFormat();
    FootnoteRefFormat[caScript] = 1;
    EndnoteRefFormat = FootnoteRefFormat;
    // 6. The zoom and the window.
    SetFlag(dfNoWindowUpdate, true);
    SetZoom(100);
    if (noWindow) {
      SetFlag(dfNoWindow, true);
    } else {
      if (IDocShell* shell = DocShell()) Window = shell->CreateWindow(*this);
      SetFlag(dfNoWindowUpdate, false);
      SetFlag(dfFinalParMark, true);
    }
    // 7. The find origin and the remaining fragments.
    SearchScope = GetFragment();
    LockedRanges = GetFragment();
    MergedLockedRanges = GetFragment();
    SortedBookmarkNames.SetSorted(true);
    SearchOrigin = GetFragment();
    SearchOrigin->Range(0).Start.Par = kMixed;
    for (auto*& f : PreviewFragments) f = GetFragment();
    // 8. Indexes to be built.
    SetFlag(dfSectionIndexStale, true);
    SetFlag(dfPageMetricsStale, true);
    SetFlag(dfFieldIndexStale, true);
    SetFlag(dfMapStale, true);
    SetFlag(dfConstructing, false);
  } catch (...) {
    FreeContents();
    throw;
  }
}

TDoc::~TDoc() {
  FreeContents();
}

void TDoc::FreeContents() {
  IDocShell* shell = DocShell();
  const bool terminating = shell && shell->IsTerminating();
  // 1. The document's file and the temporary copy.
  if (FileHandle >= 0) {
    ::close(FileHandle);
    FileHandle = -1;
  }
  // A safe copy (restored from an earlier run, or written by the timed safe copies) goes
  // with the document.
  if (Flag(dfRestored) || Flag(dfSafeCopyExists)) {
    if (CopyFileHandle >= 0) ::close(CopyFileHandle);
    CopyFileHandle = -1;
    if (!CopyFileName.empty()) ::unlink(CopyFileName.c_str());
    CopyFileName.clear();
  }
  // 2. The sensitive-operation record.
  if (gSensitiveDoc == this) gSensitiveDoc = nullptr;
  // 3. The window.
  if (Window) {
    IDocWindow* window = Window;
    Window = nullptr;
    window->DocumentFreed(Flag(dfFreeWindow) || terminating);
  }
  // 4. Table bookkeeping.
  DeleteItems<TList>(CellLists);
  TableBuffer.Clear();
  DeleteItems<TTableRow>(TableRows);
  // 5. Paragraphs and pages go back to their pools, also while the program ends: it costs
  // little, and a run of the program inside a test goes on in the same process afterwards.
  // Each paragraph and its two blocks lie apart in the heap: those a few ahead are fetched
  // (the paragraph, and the heap's header in front of each block, which tells the block's
  // size to the kept blocks) while one is put back.
  const int32_t parCount = Paragraphs.Count();
  for (int32_t i = 0; i < parCount; ++i) {
    if (i + 8 < parCount) __builtin_prefetch(Paragraphs.Get(i + 8));
    if (i + 4 < parCount) {
      const auto* ahead = static_cast<const TPar*>(Paragraphs.Get(i + 4));
      for (const uint8_t* block : {ahead->Text.Data(), ahead->Codes.Data()})
        if (block) __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) - sizeof(size_t)));
    }
    PutPar(static_cast<TPar*>(Paragraphs.Get(i)));
  }
  if (Pages.Count() > 0)
    if (IDocLayout* layout = DocLayout()) layout->DropLinesAndPages(*this);
  Paragraphs.Clear();
  StoryCounts = {0, 0, 0, 0};
  // 6. Undo state and styles.
  if (UndoHistory.Count() > 0 || OperationStack.Count() > 0)
    if (TFreeUndoHistory hook = FreeUndoHistoryHook()) hook(*this);
  QV_MODEL_ASSERT(UndoHistory.Count() == 0 && OperationStack.Count() == 0);
  if (Styles)
    if (IDocStyles* styles = DocStyles()) styles->FreeStyleList(*this);
  // 7. Objects.
  DeleteItems<TDocObject>(Objects);
  // 8. Fields, list definitions and sections.
  for (int32_t i = 0; i < DeletedFields.Count(); ++i) {
    TField* field = static_cast<TField*>(DeletedFields.Get(i));
    Fields.Remove(field);
    delete field;
  }
  DeletedFields.Clear();
  for (TList* list : {&FieldEntries, &IndexEntries, &LockedEntries, &SelCodeFields, &SelHyperlinks,
                      &SelFootnotes, &SelEndnotes, &SelNotes, &SelTOCFields, &SelIndexFields})
    list->Clear();
  BookmarkNames.Clear();
  SortedBookmarkNames.Clear();
  DeleteItems<TField>(Fields);
  DeleteItems<TAutoList>(Lists);
  SectionIndex.Clear();
  DeleteItems<TSection>(Sections);
  HeaderFooterSection = nullptr;
  // 9. Fragments back to the pool.
  auto put = [](TCompoundFragment*& f) {
    if (f) PutFragment(f);
    f = nullptr;
  };
  put(Selection);
  for (auto*& f : SelectionFragments) put(f);
  put(SearchScope);
  put(LockedRanges);
  put(MergedLockedRanges);
  put(SearchOrigin);
  for (auto*& f : PreviewFragments) put(f);
}

// ---- Stories ----

int32_t TDoc::StoryOfParagraph(int32_t index) const {
  int32_t end = 0;
  for (int32_t s = 0; s < kStoryCount - 1; ++s) {
    end += StoryCounts[static_cast<size_t>(s)];
    if (index < end) return s;
  }
  return stHeadersFooters;
}

int32_t TDoc::StoryFirstParagraph(int32_t story) const {
  int32_t first = 0;
  for (int32_t s = 0; s < story && s < kStoryCount; ++s)
    first += StoryCounts[static_cast<size_t>(s)];
  return first;
}

int32_t TDoc::StoryLastParagraph(int32_t story) const {
  QV_MODEL_ASSERT(story >= 0 && story < kStoryCount);
  return StoryFirstParagraph(story) + StoryCounts[static_cast<size_t>(story)] - 1;
}

bool TDoc::IsInInactivePart(int32_t index) const {
  if (PrintPreview || Flag(dfPreviewRender)) return false;
  const bool inHeadersFooters = StoryOfParagraph(index) == stHeadersFooters;
  return IsHeaderFooterEdited() ? !inHeadersFooters : inHeadersFooters;
}

// ---- Flag stack ----

void TDoc::PushFlag(int32_t n, uint8_t value) {
  QV_MODEL_ASSERT(n >= 0 && n < kDocFlagCount);
  if (n < 0 || n >= kDocFlagCount) return;
  if (static_cast<size_t>(FlagStackDepth) == FlagStack.size())
    FlagStack.resize(FlagStack.empty() ? kInitialFlagSlots : FlagStack.size() * 2);
  const uint32_t saved = Flags[static_cast<size_t>(n)];
  FlagStack[static_cast<size_t>(FlagStackDepth++)] = static_cast<uint32_t>(n) | saved << 16;
  Flags[static_cast<size_t>(n)] = value;
}

void TDoc::PushFlagOn(int32_t n) {
  PushFlag(n, 1);
}

void TDoc::PushFlagOff(int32_t n) {
  PushFlag(n, 0);
}

void TDoc::PopFlag() {
  if (FlagStackDepth <= 0) return;
  const uint32_t entry = FlagStack[static_cast<size_t>(--FlagStackDepth)];
  Flags[entry & 0xFF] = static_cast<uint8_t>(entry >> 16);
}

void TDoc::PopFlags(int32_t k) {
  for (int32_t i = 0; i < k; ++i) PopFlag();
}

// ---- Sensitive operations ----

void TDoc::BeginSensitiveOperation() {
  gSensitiveDoc = this;
  ++gSensitiveNesting;
}

void TDoc::EndSensitiveOperation() {
  --gSensitiveNesting;
}

TDoc* SensitiveDocument() {
  return gSensitiveDoc;
}

int32_t SensitiveNesting() {
  return gSensitiveNesting;
}

void ResetSensitiveOperation() {
  gSensitiveNesting = 0;
}

TSensitiveOperation::TSensitiveOperation(TDoc& doc)
    : doc_(doc), exceptions_(std::uncaught_exceptions()), depth_(doc.FlagStackDepth) {
  doc_.BeginSensitiveOperation();
}

TSensitiveOperation::~TSensitiveOperation() {
  // The flag stack is restored in any case; an escaping exception leaves the counter raised
  // and the document recorded for the application's handler.
  doc_.PopFlags(doc_.FlagStackDepth - depth_);
  if (std::uncaught_exceptions() <= exceptions_) doc_.EndSensitiveOperation();
}

// ---- File state and names ----

void TDoc::SetModified(bool modified) {
  const uint8_t value = modified ? 1 : 0;
  if (Modified == value) return;
  Modified = value;
  if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
}

namespace {

// The path lies inside the folder: the folder's components (empty ones and "." ignored)
// begin the path's, compared exactly.
bool PathInsideFolder(const std::string& path, const std::string& folder) {
  auto parts = [](const std::string& p) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= p.size()) {
      const size_t j = p.find('/', i);
      const std::string part = p.substr(i, j == std::string::npos ? std::string::npos : j - i);
      if (!part.empty() && part != ".") out.push_back(part);
      if (j == std::string::npos) break;
      i = j + 1;
    }
    return out;
  };
  if (folder.empty() || folder[0] != '/' || path.empty() || path[0] != '/') return false;
  const std::vector<std::string> f = parts(folder);
  const std::vector<std::string> p = parts(path);
  return p.size() > f.size() && std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace

bool TDoc::IsInTempFolder() const {
  if (Flag(dfUntitled) || FileName.empty()) return false;
  if (IDocShell* shell = DocShell()) {
    std::string folder = shell->TempDocumentsFolder();
    if (!folder.empty()) {
      AddTrailingBackslash(folder);
      if (ExtractFilePathPart(FileName) == folder) return true;
    }
  }
  // The system's temporary folder and the program's own.
  const char* tmp = std::getenv("TMPDIR");
  const std::string systemTemp = tmp && *tmp ? tmp : "/tmp";
  return PathInsideFolder(FileName, systemTemp) || PathInsideFolder(FileName, TempFolder());
}

bool TDoc::NeedsSaving() const {
  return Modified || Flag(dfUntitled) || IsInTempFolder();
}

std::string TDoc::NewDocumentFileName() {
  IDocOptions& options = DocOptions();
  IDocShell* shell = DocShell();
  std::string folder = options.DefaultDocumentFolder();
  AddTrailingBackslash(folder);
  const std::string extension = FormatExtension(FormatCode);
  // A dispatcher holds at most 100 documents; the bound only guards against a broken one.
  constexpr int32_t kMaxAttempts = 100000;
  std::string name;
  for (int32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int32_t counter = options.NewDocIndex();
    if (counter < 1 || counter > 99) counter = 1;
    if (attempt < 100)
      name = std::string("Doc") + (counter < 10 ? "0" : "") + std::to_string(counter);
    else
      name = "Doc" + std::to_string(attempt);
    options.SetNewDocIndex(counter >= 99 ? 1 : counter + 1);
    name = folder + name + "." + extension;
    if (!shell || !shell->HasDocumentNamed(name)) break;
  }
  return name;
}

std::string CleanTitleText(const std::string& text, bool keepInvalid) {
  std::string result = text;
  for (char& c : result) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || (!keepInvalid && IsInvalidFileNameChar(u))) c = ' ';
  }
  TrimSpacesInPlace(result);
  return result;
}

std::string TDoc::TitleFromText(const std::string& defaultName, bool title) {
  std::string text;
  if (IDocTextUnits* units = DocTextUnits()) {
    const TCharTable& sentenceEnds = CharClasses().SentenceEnds;
    const int32_t last = MainLastParagraph();
    for (int32_t p = 0; p <= last && text.empty(); ++p) {
      if (Par(p)->Length() <= 1) continue;
      TDocPos start;
      MakeDocPos(p, 0, start);
      const TDocRange sentence = units->SentenceAt(*this, start);
      if (DocRangeIsEmpty(sentence)) continue;
      text = units->RangeText(*this, sentence);
      while (!text.empty() && sentenceEnds[static_cast<unsigned char>(text.back())])
        text.pop_back();
    }
  }
  text = CleanTitleText(text, title);
  if (text.empty()) return defaultName;
  if (!title) {
    if (text.size() > 100) text.resize(100);
    text = CleanTitleText(text, false);
    const size_t dot = defaultName.rfind('.');
    const size_t separator = defaultName.find_last_of("\\/:");
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
      text += defaultName.substr(dot);
  }
  return text;
}

void TDoc::InitNewDocument() {
  // 1. Properties.
  Properties.Author = DocOptions().UserName();
  Properties.LastAuthor = Properties.Author;
  Properties.CreationTime = Now();
  Properties.RevisionTime = Properties.CreationTime;
  Properties.PrintTime = Properties.CreationTime;
  // 2. Updates held off.
  SetFlag(dfRulersFollow, false);
  SetFlag(dfPaginated, false);
  for (int32_t n : {dfNoPaint, dfNoMeasure, dfNoZoomRepaint, dfNoWindowUpdate, dfKeepView})
    SetFlag(n, true);
  // 3. A 10-point paragraph mark.
  TPar* first = Par(0);
  if (first->Length() == 0) {
    AppendTag(first->Text, caSize, 20);
    AppendTag(first->Text, tcSpecial, pcParMark);
    first->Codes.SetCount(1);
    first->Codes.Data()[0] = pcParMark;
    first->Flags &= static_cast<uint16_t>(~(pfLinesBuilt | pfNormalized));
  }
  // 4. Layout, built-in styles and the caret.
  IDocLayout* layout = DocLayout();
  if (layout) layout->ResetLayout(*this);
  if (IDocStyles* styles = DocStyles()) styles->AddBuiltinStyles(*this);
  MakeDocPos(0, 0, Caret);
  Anchor = Caret;
  if (layout) layout->MoveCaretTo(*this, Caret);
  // 5. A new, untitled document.
  for (int32_t n :
       {dfNewDocument8, dfRulersFollow, dfUntouched, dfNewDocument6, dfUntitled, dfMadeNew})
    SetFlag(n, true);
  for (int32_t n : {dfNoPaint, dfNoMeasure, dfNoZoomRepaint, dfNoWindowUpdate, dfKeepView})
    SetFlag(n, false);
}

// ---- Process-wide start-up ----

void InitDocumentModel(int32_t userLanguage) {
  static bool done = false;
  if (done) return;
  done = true;
  InitFormatRecords(userLanguage);
  // The pools exist from the first use; touching them makes them now.
  (void)ParPoolSlotCount();
  (void)FragmentPoolSlotCount();
}

int32_t LastDocumentSerial() {
  return gDocSerial;
}

}  // namespace qv
