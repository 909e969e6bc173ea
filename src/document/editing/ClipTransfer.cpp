// Internal transfers: the clip containers and the clip bank, copying the selection to the
// clipboard, moving and copying fragments, and the workers of kinds 14, 15 and 18.
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/EditServices.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/Paste.h"
#include "document/editing/PasteTables.h"
#include "document/editing/Search.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Bitmap.h"
#include "foundation/ICommandManager.h"
#include "foundation/Exceptions.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {

namespace {

// Caption numbers of the operations recorded on a container: 13 for the paste in TakeSelection, 20
// for Clear.
constexpr uint8_t kPasteCaption = 13;
constexpr uint8_t kDeleteTextCaption = 20;
// Bits of the command manager's flags. The first makes CopySelection leave out HTML and RTF; the
// second is set by MoveOrCopyFragment only while it pastes.
constexpr uint32_t kPlainTextCopyFlag = 0x08;
constexpr uint32_t kSelectPastedFlag = 0x02;
// Writer option for the pieces TakeSelection reads from the source; the scratch document is then
// written with option 0.
constexpr uint8_t kWriterCellEnds = 16;
constexpr uint32_t kSrcCopy = 0x00CC0020;

// The main text of the document with its end one position back (the container's last mark
// is not copied); an end at offset 0 moves to the end of the previous paragraph.
TDocRange MainTextLessLastMark(const TDoc& doc) {
  const int32_t last = doc.MainLastParagraph();
  TDocRange range{{0, 0}, {last, doc.ParLength(last) - 1}};
  if (range.End.Offset == 0 && range.End.Par > 0) {
    range.End.Par -= 1;
    range.End.Offset = doc.ParLength(range.End.Par);
  }
  return range;
}

void MemoryOf(const std::string& bytes, TMemory& m) {
  m.AppendBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Runs the paste of RTF in memory into a scratch document and moves its caret to the end of
// what was pasted (a document without a window applies no post-actions).
void PasteIntoScratch(TDoc& scratch, const std::string& rtf, uint8_t flags) {
  TMemory memory;
  MemoryOf(rtf, memory);
  TPasteData data;
  data.Source = psMemory;
  data.Mode = pmPaste;
  data.Flags = flags;
  data.Memory = &memory;
  Paste(scratch, data);
  // The new caret is only in the post-actions, so it is carried over by hand; the next piece
  // pasted then follows this one. A caret outside the document is ignored.
  const TDocPos caret = scratch.PostActions.Caret;
  if (caret.Par >= 0 && caret.Par < scratch.ParCount()) {
    scratch.Caret = caret;
    scratch.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
  }
}

// Row and cell index of every cell start of the table holding par.
struct TCellIndex {
  int32_t Row;
  int32_t Cell;
  int32_t Par;
};
// Lists each cell once, by its first paragraph: start is set only at the beginning of the table
// and after a cell mark or row end. If a two-paragraph cell and a one-paragraph cell fill
// paragraphs 5 to 7, the entries are for 5 and 7, and the row end at 8 raises the row number.
std::vector<TCellIndex> TableCells(TDoc& doc, int32_t par) {
  std::vector<TCellIndex> cells;
  TDocRange table{};
  GetTableRange(doc, par, table);
  int32_t row = 0;
  bool start = true;
  for (int32_t p = table.Start.Par; p <= table.End.Par && p < doc.ParCount(); ++p) {
    if (IsRowEndParagraph(doc, p)) {
      ++row;
      start = true;
      continue;
    }
    if (start) cells.push_back({row, GetCellIndex(doc, p), p});
    start = EndsWithCellMark(doc, p);
  }
  return cells;
}

// Starts from the mixed format so that the language is the one value set. Language 0 leaves the
// text as it is.
void ApplyLanguage(TDoc& doc, int32_t language) {
  if (language == 0) return;
  TCharFormat format = MixedCharFormat();
  format[caLanguage] = language;
  const int32_t last = doc.MainLastParagraph();
  const TDocRange all{{0, 0}, {last, doc.ParLength(last)}};
  FormatFont(doc, nullptr, &all, format);
}

std::unique_ptr<TDoc> NewScratch() {
  auto scratch = std::make_unique<TDoc>(true);
  scratch->InitNewDocument();
  scratch->SetFlag(dfInnerPaste, true);
  scratch->SetFlag(dfClipContainer, true);
  return scratch;
}

// Looks at the section of paragraph 0 only; a slot holding 0 has no header or footer.
bool SectionHasHeaders(TDoc& doc) {
  const TSection* section = doc.SectionOfParagraph(0);
  if (!section) return false;
  for (const uint32_t h : section->HeaderFooters)
    if (h != 0) return true;
  return false;
}

// Gives the container the template's first section format and page setup and a copy of its
// style list (with copies of the list definitions its styles use, each once); fills the
// first paragraph's and character formats to apply from the template's start.
void ApplyTemplate(TDoc& doc, TDoc& tpl, TParFormat& parFormat, TCharFormat& charFormat) {
  const int32_t last = doc.MainLastParagraph();
  if (const TSection* section = tpl.SectionCount() > 0 ? tpl.SectionAt(0) : nullptr) {
    SetSectionFormat(doc, 0, last, section->Format);
    ChangePageSettings(doc, section->PageSetup, 0, last);
  }
  if (tpl.Styles && tpl.Styles->Count() > 0) {
    auto styles = std::make_unique<TStyleList>(&doc);
    styles->Assign(*tpl.Styles);
    std::vector<std::pair<int32_t, int32_t>> copied;  // template list handle -> copy's handle
    for (int32_t i = 0; i < styles->Count(); ++i) {
      TStyle& style = (*styles)[i];
      if (!style.HasList()) continue;
      // Still the handle of the template's list definition. It has to be exchanged for one
      // belonging to doc, or the style would go on referring to the template's list.
      const int32_t handle = style.ParDiff[paList];
      auto it = std::find_if(copied.begin(), copied.end(),
                             [&](const auto& c) { return c.first == handle; });
      if (it == copied.end()) {
        const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(handle));
        if (!list) {
          // A handle that leads to no list definition leaves the style without a list instead of
          // with a dangling number.
          style.ParDiff[paList] = 0;
          continue;
        }
        auto* copy = new TAutoList();
        copy->AssignToDocument(*list, doc);
        doc.Lists.Add(copy);
        // Remembering the pair keeps styles together that share a list: if two styles both carry
        // handle 40, the first makes the copy and the second finds it here and gets the same new
        // handle.
        copied.emplace_back(handle, static_cast<int32_t>(copy->Handle()));
        it = copied.end() - 1;
      }
      style.ParDiff[paList] = it->second;
    }
    auto* info = new TFormatStyleListInfo();
    info->NewStyles = std::move(styles);
    ReplaceStyleList(doc, nullptr, nullptr, info);
  }
  if (tpl.ParCount() > 0) {
    parFormat = tpl.Par(0)->Format;
    // Replaced by kMixed so that the table nesting of the template's paragraph is not carried
    // over.
    parFormat[paTableNesting] = kMixed;
    const int32_t index = parFormat[paStyle];
    const TStyle* own = doc.Styles ? doc.Styles->Item(index) : nullptr;
    const TStyle* theirs = tpl.Styles ? tpl.Styles->Item(index) : nullptr;
    // A style index means something only within its own list, so it is kept only when both lists
    // have a style of the same name there; otherwise style 0 is used.
    if (!own || !theirs || own->Name != theirs->Name) parFormat[paStyle] = 0;
    // The first paragraph's list is the copy the styles brought, or none.
    parFormat[paList] = 0;
    parFormat[paListLevel] = kMixed;
    if (own && own->HasList()) parFormat[paList] = own->ParDiff[paList];
    charFormat = CharFormatAtOffset(tpl, 0, 0);
  }
  // The container's own default language takes precedence over the one read from the template's
  // text.
  if (doc.DefaultLanguage != 0) charFormat[caLanguage] = doc.DefaultLanguage;
}

// A copy of the bitmap's picture in a new handle.
gdi::HBITMAP CopyOfBitmap(TBitmap& bitmap) {
  // The detour through a DIB gives a handle of its own, so the TBitmap keeps the one it has. An
  // empty DIB gives a null handle.
  const std::vector<uint8_t> dib = clip::DibFromBitmap(bitmap.HandleValue());
  return dib.empty() ? gdi::HBITMAP{} : clip::BitmapFromDib(dib.data(), dib.size());
}

gdi::HENHMETAFILE MetafileOfBitmap(TBitmap& bitmap) {
  // Without a file name the metafile is recorded in memory. The bitmap is selected into a second
  // device context and copied from there into the recording.
  gdi::HDC dc = gdi::CreateEnhMetaFileA(gdi::HDC{}, nullptr, nullptr, nullptr);
  if (!dc) return gdi::HENHMETAFILE{};
  gdi::HDC memory = gdi::CreateCompatibleDC(dc);
  const gdi::HGDIOBJ old = gdi::SelectObject(memory, bitmap.HandleValue());
  gdi::BitBlt(dc, 0, 0, bitmap.WidthValue(), bitmap.HeightValue(), memory, 0, 0, kSrcCopy);
  // The former object goes back before the context is deleted, which frees the bitmap from it.
  // CloseEnhMetaFile then ends the recording and hands the metafile to the caller.
  gdi::SelectObject(memory, old);
  gdi::DeleteDC(memory);
  return gdi::CloseEnhMetaFile(dc);
}

}  // namespace

// ---- The containers ----

TRaviziBank::TRaviziBank(TDoc* source) : source_(source), doc_(std::make_unique<TDoc>(false)) {
  doc_->ViewMode = static_cast<uint8_t>(Options().NewDoc.ViewMode);
  doc_->InitNewDocument();
  // A container with a source serves a single transfer and takes only a page setup from it. With
  // null it is the clip bank and starts with the template's text.
  if (source) {
    // The page setup of the section that holds the start of the selection, for the whole
    // container (a table copied keeps its widths against the same text width).
    const int32_t par =
        source->HasSelection() ? source->Selection->Range(0).Start.Par : source->Caret.Par;
    if (const TSection* section = source->SectionOfParagraph(par)) {
      TPageSetup setup = section->PageSetup;
      const TDocRange all{{0, 0}, {doc_->MainLastParagraph(), 0}};
      TActionArgs args;
      args.Add(&setup).Add(&all);
      doc_->PerformAction(0, args);
    }
  } else {
    // The clip bank: the template's main text.
    if (IDocShell* shell = DocShell()) {
      if (TDoc* tpl = shell->LoadTemplate(std::string(kClipBankTitle) + ".rtf")) {
        std::string rtf;
        IDocumentIO* io = DocumentIO();
        if (io && io->WriteToMemory(*tpl, TDocWriteValues{}, rtf)) {
          auto loaded = std::make_unique<TDoc>(false);
          // The blank document is given up only after the template's text has loaded; if an
          // earlier step fails, it stays as the contents.
          if (io->LoadFromMemory(*loaded, rtf)) {
            doc_->SetFlag(dfFreeWindow, true);
            doc_ = std::move(loaded);
          }
        }
        IEditShell* edit = EditShell();
        // The shell may already hold the loaded template as an open document, and then it must not
        // be deleted here. Otherwise this code owns it.
        if (!(edit && edit->HoldsDocument(*tpl))) delete tpl;
      }
    }
    doc_->SetFlag(dfUntitled, true);
  }
  doc_->Properties.Title = u"Ravovi Rora";
  doc_->SetFlag(dfInternal, true);
}

TRaviziBank::~TRaviziBank() {
  // The flag has to be set while the document still exists; ReplaceDoc and the constructor do the
  // same before they let a document go.
  if (doc_) doc_->SetFlag(dfFreeWindow, true);
}

// Takes ownership of a document that must not be null. The former one is destroyed, so a reference
// obtained from Doc() earlier is invalid afterwards. The internal mark belongs to the document and
// is set again on the new one.
void TRaviziBank::ReplaceDoc(std::unique_ptr<TDoc> doc) {
  if (doc_) doc_->SetFlag(dfFreeWindow, true);
  doc_ = std::move(doc);
  doc_->SetFlag(dfInternal, true);
}

// Length 1 is the paragraph mark alone, so a single bare paragraph counts as empty whatever its
// format.
bool TRaviziBank::IsEmpty() const {
  return doc_->MainLastParagraph() == 0 && doc_->ParLength(0) == 1;
}

// Differs from IsEmpty for a bare paragraph that belongs to a list: it counts as content here, so
// Clear still resets it, while PasteInto finds nothing to insert.
bool TRaviziBank::HoldsContent() const {
  return !(IsEmpty() && doc_->Par(0)->Format[paList] == 0);
}

void TRaviziBank::TakeSelection(TDoc& source) {
  // 1. The scratch document.
  std::unique_ptr<TDoc> scratch = NewScratch();
  const TCompoundFragment& selection = *source.Selection;
  const bool cellBlock = FragmentIsCellBlock(source, selection);
  // Only whole columns take the table path below. The other table kinds are copied range by range
  // like ordinary text.
  const uint8_t kind = cellBlock ? SelectionTableKind(source) : uint8_t{ctsNone};
  if (kind == ctsWholeColumns) {
    // 2. A block of cells: the whole table, less the cells not selected.
    const int32_t first = selection.Range(0).Start.Par;
    TDocRange table{};
    GetTableRange(source, first, table);
    // Extends the range over the whole last paragraph, so that the last row is copied complete.
    table.End.Offset = source.ParLength(table.End.Par);
    std::string rtf;
    if (!WriteRangeToMemory(source, table, fcRtf, kWriterCellEnds, rtf))
      throw Exception("The table could not be copied.");
    PasteIntoScratch(*scratch, rtf, pfInternal);
    std::vector<std::pair<int32_t, int32_t>> selected;
    // Translates the selected cells into row and cell indexes, which hold in the copied table too,
    // whereas paragraph numbers do not. With the second column of a 2 by 2 table selected, the
    // pairs are (0,1) and (1,1), and (0,0) and (1,0) are dropped from the copy.
    for (const int32_t p : SelectedCellStarts(source))
      for (const TCellIndex& c : TableCells(source, first))
        if (c.Par == p) selected.emplace_back(c.Row, c.Cell);
    TCompoundFragment drop;
    drop.SetCount(0);
    for (int32_t p = 0; p <= scratch->MainLastParagraph(); ++p) {
      if (!IsTableParagraph(*scratch, p)) continue;
      for (const TCellIndex& c : TableCells(*scratch, p)) {
        if (std::find(selected.begin(), selected.end(), std::make_pair(c.Row, c.Cell)) !=
            selected.end())
          continue;
        TDocRange cell{};
        GetCellRange(*scratch, c.Par, cell);
        drop.Insert(drop.Count(), cell);
      }
      // The scratch document received one table, so the first table paragraph found is enough.
      break;
    }
    if (drop.Count() > 0) {
      // DeleteCells is given no cells in its arguments; they are passed as the scratch document's
      // selection.
      scratch->Selection->Assign(drop);
      TFlagScope flags(*scratch);
      flags.On(dfNoTableNormalize);
      PasteServices().DeleteCells(*scratch, 1);
    }
  } else {
    // 3. Each range in order.
    for (int32_t i = 0; i < selection.Count(); ++i) {
      const TDocRange& range = selection.Range(i);
      // A range that lies in a row-end paragraph has no text of its own to copy.
      if (range.Start.Par == range.End.Par && IsTableParagraph(source, range.Start.Par) &&
          IsRowEndParagraph(source, range.Start.Par))
        continue;
      // Separates the pieces of a multiple selection. At offset 0 no break is added: the first
      // piece needs none, and neither does one that follows a piece ending in a new paragraph.
      if (selection.Count() > 1 && scratch->Caret.Offset > 0) {
        InsertPlainText(*scratch, "\r\n", scratch->Caret, 0);
        const TDocPos caret = scratch->PostActions.Caret;
        scratch->Caret = caret;
        scratch->Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
      }
      std::string rtf;
      if (!WriteRangeToMemory(source, range, fcRtf, kWriterCellEnds, rtf))
        throw Exception("The selection could not be copied.");
      PasteIntoScratch(*scratch, rtf, pfInternal);
    }
  }
  // 4. The language.
  ApplyLanguage(*scratch, doc_->DefaultLanguage);
  // 5. The scratch document as RTF, with the table-selection kind recorded.
  std::string rtf;
  {
    ICommandManager& commands = CommandManager();
    const uint32_t flags = commands.Flags();
    const uint8_t oldKind = commands.TableSelectionKind();
    // The clipboard flag and table kind reach the writer through the global command manager. Only
    // whole columns are recorded; another kind is written as ctsNone.
    commands.SetFlags(flags | cmfClipboardCopy);
    commands.SetTableSelectionKind(kind == ctsWholeColumns ? kind : uint8_t{ctsNone});
    const bool ok = WriteRangeToMemory(*scratch, MainTextLessLastMark(*scratch), fcRtf, 0, rtf);
    // Both values are put back before the result is tested, so the throw below does not leave them
    // changed.
    commands.SetFlags(flags);
    commands.SetTableSelectionKind(oldKind);
    if (!ok) throw Exception("The selection could not be copied.");
  }
  // 6. Into the container, as one operation.
  TMemory memory;
  MemoryOf(rtf, memory);
  TPasteData data;
  data.Source = psMemory;
  data.Memory = &memory;
  auto* operation = new TOperation(*doc_, kPasteCaption);
  doc_->BeginOperation(operation);
  try {
    Paste(*doc_, data);
  } catch (...) {
    doc_->EndOperation();
    delete operation;
    throw;
  }
  doc_->EndOperation();
  // An operation without steps, or one in a document without a window, is not kept for undo, and
  // the post-actions are not applied either.
  if (operation->IsEmpty() || doc_->Flag(dfNoWindow)) {
    delete operation;
  } else {
    doc_->ApplyPostActions();
    doc_->CommitOperation(operation);
  }
}

bool TRaviziBank::PasteInto(TDoc& target) {
  if (IsEmpty()) return false;
  IDocumentIO* io = DocumentIO();
  if (!io) return false;
  TCompoundFragment copied;
  // The ranges are copied first, because the target's selection is collapsed to the caret below
  // and changes again with each paste.
  copied.Assign(*target.Selection);
  const bool several = copied.Count() > 1;
  IEditShell* shell = EditShell();
  if (several) {
    const TDocPos caret = target.Caret;
    target.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
    if (shell) shell->BeginProgress("Performing paste ...", copied.Count());
  }
  bool pasted = false;
  // Works from the last range to the first. Text inserted at a later range does not move the
  // earlier ones, so the positions saved at the start stay usable.
  for (int32_t i = copied.Count() - 1; i >= 0; --i) {
    // 1.-2. The container through RTF into a scratch document.
    std::string rtf;
    // A failure here or in the load ends the loop. Ranges already handled keep their text, and the
    // result is true if there was at least one.
    if (!WriteRangeToMemory(*doc_, MainTextLessLastMark(*doc_), fcRtf, 0, rtf)) break;
    TDoc scratch(true);
    const int32_t story = target.StoryOfParagraph(target.Caret.Par);
    scratch.SetFlag(dfPasteOutsideMain, story != stMain);
    scratch.SetFlag(dfPasteHeaderFooter, story == stHeadersFooters);
    TPasteLoad values;
    values.Format = fcRtf;
    values.Bytes = &rtf;
    // The target's bookmark names stay unique (an earlier range may have added one).
    UpdateFieldIndex(target);
    values.NamesInUse = &target.SortedBookmarkNames;
    int32_t ends = 0;
    if (!LoadPasteSource(scratch, values, ends)) break;
    // 3.-4.
    ApplyLanguage(scratch, target.DefaultLanguage);
    ends = ParagraphEndsToInsert(scratch, ends);
    TMemory text;
    InsertDocument(target, scratch, ends, text);
    // 5. The range.
    const TDocRange& range = copied.Range(i);
    if (several) {
      // With several ranges each one is deleted by its saved positions, as the selection no longer
      // covers it; an empty range has nothing to delete.
      if (CompareDocPos(range.Start, range.End) < 0)
        DeleteFragment(target, nullptr, range.Start, range.End, 0);
      target.Caret = range.Start;
      target.Selection->SetSingle(range.Start.Par, range.Start.Offset, range.Start.Par,
                                  range.Start.Offset);
      UpdateTypingFormat(target, target.Caret, true);
    } else {
      UpdateTypingFormat(target, target.Caret, false);
    }
    // 6.
    {
      TFlagScope flags(target);
      flags.On(dfClipBankPaste);
      // Smart spacing applies only to a single insertion; with several ranges the text goes in
      // without it.
      TypeText(target, text, ends, Options().Edit.SmartCutPaste && !several ? ifSmartSpacing : 0);
    }
    MergePendingLists(target);
    pasted = true;
    if (several && shell) shell->StepProgress();
  }
  if (several && shell) shell->EndProgress(true);
  return pasted;
}

void TRaviziBank::Clear() {
  if (!HoldsContent()) return;
  TDoc& doc = *doc_;
  auto* operation = new TOperation(doc, kDeleteTextCaption);
  doc.BeginOperation(operation);
  try {
    // 1. All text of the main story.
    {
      TFlagScope flags(doc);
      flags.On(dfReplaceWholeStory);
      const int32_t last = doc.MainLastParagraph();
      // Stops in front of the last paragraph mark, so one paragraph is left to carry the
      // template's formats.
      DeleteFragment(doc, nullptr, TDocPos{0, 0}, TDocPos{last, doc.ParLength(last) - 1}, 0);
    }
    // 2. The template's section, styles and first formats.
    TParFormat parFormat = MixedParFormat();
    parFormat[paStyle] = 0;
    parFormat[paList] = 0;
    TCharFormat charFormat = MixedCharFormat();
    if (IDocShell* shell = DocShell()) {
      if (TDoc* tpl = shell->LoadTemplate(std::string(kClipBankTitle) + ".rtf")) {
        IEditShell* edit = EditShell();
        // Determined before the template is used, because both the normal and the exception path
        // must know whether to delete it.
        const bool open = edit && edit->HoldsDocument(*tpl);
        try {
          ApplyTemplate(doc, *tpl, parFormat, charFormat);
        } catch (...) {
          if (!open) delete tpl;
          throw;
        }
        if (!open) delete tpl;
      }
    }
    const TDocRange first{{0, 0}, {0, doc.ParLength(0) - 1}};
    FormatParagraphs(doc, nullptr, &first, parFormat);
    // Unlike the range for the paragraph format, this one includes the paragraph mark, so the mark
    // gets the character format as well.
    const TDocRange firstAll{{0, 0}, {0, doc.ParLength(0)}};
    FormatFont(doc, nullptr, &firstAll, charFormat);
    // 3. What is left past the first paragraph, and the section's headers and footers.
    if (doc.MainLastParagraph() > 0 || SectionHasHeaders(doc)) {
      // All slots are set to 0, the value SectionHasHeaders reads as no header or footer.
      if (TSection* section = doc.SectionOfParagraph(0); section && SectionHasHeaders(doc))
        ChangeSectionHeaders(doc, section, std::array<uint32_t, kHeaderFooterSlots>{});
      if (doc.MainLastParagraph() > 0) {
        const int32_t last = doc.MainLastParagraph();
        // Runs from the first paragraph's mark to just before the last mark. With two bare
        // paragraphs that is {0, 0} to {1, 0}, which takes one of the two marks and leaves a
        // single paragraph.
        DeleteFragment(doc, nullptr, TDocPos{0, doc.ParLength(0) - 1},
                       TDocPos{last, doc.ParLength(last) - 1}, ifMayTakeLastMark);
      }
    }
    // 4. Normal, unless the first paragraph's style is a built-in Normal.
    const TStyle* style = doc.Styles ? doc.Styles->Item(doc.Par(0)->Format[paStyle]) : nullptr;
    if (doc.Styles && doc.Styles->Count() > 0 && (!style || style->StyleId != 0)) {
      const TDocRange mark{{0, 0}, {0, doc.ParLength(0) - 1}};
      ApplyStyle(doc, nullptr, &mark, 0, true);
    }
    // 5. Fields and properties.
    for (int32_t i = doc.Fields.Count() - 1; i >= 0; --i) {
      TField* field = doc.Fields.GetAs<TField>(i);
      if (field->EntryType == etField || field->EntryType == etBookmark) RemoveField(doc, field);
    }
    doc.Properties.Title.clear();
    doc.Properties.Subject.clear();
    doc.Properties.Keywords.clear();
    doc.Properties.Comments.clear();
    if (!doc.Properties.Author.empty()) doc.Properties.Author = DocOptions().UserName();
    // 6.
    TPostActions& post = doc.CurrentPostActions();
    post.Caret = TDocPos{0, 0};
    post.Selection->SetSingle(0, 0, 0, 0);
  } catch (...) {
    doc.EndOperation();
    // Steps are undone newest first, as each one expects the document in the state it left behind.
    // The operation is closed before that.
    for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
    delete operation;
    throw;
  }
  doc.EndOperation();
  if (operation->IsEmpty() || doc.Flag(dfNoWindow)) {
    delete operation;
    return;
  }
  doc.ApplyPostActions();
  doc.CommitOperation(operation);
}

std::string GetClipBankFileName() {
  // No separator is added, so the folder setting has to end with one.
  return OptionsHolder().Environment().DocumentsDataFolder + kClipBankTitle + ".rtf";
}

// ---- The clipboard manager's copy and clip bank ----

TRaviziBank* TClipboardManager::GetClipBank() {
  // The bank is made at the first request and then kept. It is in place before the file is tried,
  // so a file that cannot be loaded leaves the bank as built from the template, and later calls do
  // not try again.
  if (clipBank_) return clipBank_.get();
  clipBank_ = std::make_unique<TRaviziBank>(nullptr);
  const std::string file = GetClipBankFileName();
  IDocumentIO* io = DocumentIO();
  // Only an existing file replaces the new container (no document, and no window, is made
  // for a file that is not there).
  if (io && !file.empty() && ::access(file.c_str(), R_OK) == 0) {
    auto loaded = std::make_unique<TDoc>(false);
    loaded->SetFlag(dfQuiet, true);
    TPasteLoad values;
    values.Format = 7;
    values.FileName = file;
    int32_t ends = 0;
    bool ok = false;
    try {
      ok = LoadPasteSource(*loaded, values, ends);
    } catch (const Exception&) {
      ok = false;
    }
    if (ok) {
      // These values are set on the loaded document before it takes the place of the current one,
      // as it brings its own title, format and read-only state from the file.
      loaded->Properties.Title = u"Ravovi Rora";
      loaded->FormatCode = fcRtf;
      loaded->SetFlag(dfReadOnlyOpen, false);
      clipBank_->ReplaceDoc(std::move(loaded));
    }
  }
  if (IEditShell* shell = EditShell()) shell->ClearStatusMessage();
  return clipBank_.get();
}

// Copies the selection into a temporary container and renders text, RTF, HTML and pictures from
// there, so that they all show the same content. With a medium only the requested format is
// rendered, and neither the clipboard nor copiedFormatKind_ changes.
void TClipboardManager::CopySelection(TDoc& doc, uint32_t format, clip::TClipData* medium) {
  // 1. The container.
  TRaviziBank container(&doc);
  TDoc& box = container.Doc();
  box.SetFlag(dfClipContainer, true);
  {
    // TakeSelection works by pasting, so smart spacing is switched off while it runs. The option
    // is global and is therefore restored on the exception path too.
    const bool smart = Options().Edit.SmartCutPaste;
    Options().Edit.SmartCutPaste = false;
    try {
      container.TakeSelection(doc);
    } catch (...) {
      Options().Edit.SmartCutPaste = smart;
      throw;
    }
    Options().Edit.SmartCutPaste = smart;
  }
  // 2. The range.
  const TDocRange range = MainTextLessLastMark(box);
  // The scope lasts to the end of the method and so covers the single-format case as well as the
  // full copy.
  TFlagScope rendering(box);
  rendering.On(dfRendering);
  const TCompoundFragment& selection = *doc.Selection;
  TDocObject* single = RangeIsSingleObject(box, range) ? ObjectAt(box, range.Start) : nullptr;
  // A horizontal rule is an object too, but is offered as text and not as a picture.
  if (single && single->IsHorizontalRule()) single = nullptr;
  bool rtfRendered = false;
  // 5. One format.
  const auto render = [&](uint32_t f) -> clip::TClipData {
    clip::TClipData data;
    if (f == clip::CF_TEXT || f == clip::CF_UNICODETEXT) {
      std::string text;
      if (!WriteRangeToMemory(box, range, fcPlainText, f == clip::CF_UNICODETEXT ? 8 : 0, text))
        throw EAbort();
      // Removes the byte order mark FF FE that the writer may put in front; the clipboard text
      // starts with its first character.
      if (f == clip::CF_UNICODETEXT && text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF &&
          static_cast<uint8_t>(text[1]) == 0xFE)
        text.erase(0, 2);
      // Tested before the terminator is added: empty text returns data of kind ckNone, and put
      // then leaves the format out.
      if (text.empty()) return data;
      // The terminator is one character wide: two zero bytes for UTF-16, one for 8-bit text.
      text.append(f == clip::CF_UNICODETEXT ? 2 : 1, '\0');
      return clip::TClipData::FromString(text);
    }
    if (f == rtfFormat_) {
      std::string rtf;
      if (!WriteRangeToMemory(box, range, fcRtf, 0, rtf))
        throw Exception("The selection could not be written as RTF.");
      rtf.push_back('\0');
      return clip::TClipData::FromString(rtf);
    }
    if (f == htmlFormat_) {
      std::string page;
      // HTML is optional. A failure returns empty data and the other formats still follow, while a
      // failed RTF ends the copy with an exception.
      if (!PasteServices().WriteHtmlClip(box, range, page)) return data;
      const std::string block = BuildHtmlClip(page);
      if (block.empty()) return data;
      return clip::TClipData::FromString(block);
    }
    if ((f == clip::CF_BITMAP || f == clip::CF_ENHMETAFILE) && single) {
      TDocObjectImage& image = single->Image();
      // A metafile picture is passed on as a metafile instead of being drawn to pixels. WmfBits
      // tells the old Windows format, which needs converting, from enhanced metafile bytes.
      if (f == clip::CF_ENHMETAFILE && image.Kind == ikMetafile) {
        const std::string bytes = image.ReadData();
        gdi::HENHMETAFILE emf =
            image.WmfBits ? gdi::SetWinMetaFileBits(static_cast<uint32_t>(bytes.size()),
                                                    reinterpret_cast<const uint8_t*>(bytes.data()),
                                                    gdi::HDC{}, nullptr)
                          : gdi::SetEnhMetaFileBits(static_cast<uint32_t>(bytes.size()),
                                                    reinterpret_cast<const uint8_t*>(bytes.data()));
        if (emf) data = clip::TClipData::FromMetafile(emf);
        return data;
      }
      // Divides by 15, rounded to the nearest pixel and at least 1: a width of 100 gives 107 / 15
      // = 7, one of 96 gives 103 / 15 = 6, and 0 becomes 1.
      const int32_t w = std::max(1, (single->Format.Width + 7) / 15);
      const int32_t h = std::max(1, (single->Format.Height + 7) / 15);
      std::unique_ptr<TBitmap> bitmap = image.RenderBitmap(w, h);
      if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
      if (!bitmap) return data;
      if (f == clip::CF_BITMAP) {
        if (gdi::HBITMAP copy = CopyOfBitmap(*bitmap)) data = clip::TClipData::FromBitmap(copy);
      } else if (gdi::HENHMETAFILE emf = MetafileOfBitmap(*bitmap)) {
        data = clip::TClipData::FromMetafile(emf);
      }
      return data;
    }
    if (f == columnBlockFormat_ || f == nonWholeWordsFormat_)
      return clip::TClipData::FromString(std::string(1, '\1'));
    // Asks the source document, because the table kind describes the user's selection and the
    // container has a selection of its own.
    if (f == tableSelectionFormat_)
      return clip::TClipData::FromString(
          std::string(1, static_cast<char>(SelectionTableKind(doc))));
    // A format not handled above, or a picture format without a single object, gives empty data.
    return data;
  };
  // 3. One format into a medium.
  if (medium) {
    *medium = render(format);
    return;
  }
  // 4. Every format, in order.
  clip::IClipboard& board = Board();
  board.Empty();
  const auto put = [&](uint32_t f) {
    clip::TClipData data = render(f);
    // Only formats with data are placed. The result tells the caller whether the format is now on
    // offer.
    if (data.Kind == clip::TClipData::ckNone) return false;
    board.SetData(f, std::move(data));
    return true;
  };
  // A plain-text copy leaves out HTML and RTF. rtfRendered then stays false, which also keeps the
  // table-selection format away.
  if (!CommandManager().HasFlag(kPlainTextCopyFlag)) {
    put(htmlFormat_);
    rtfRendered = put(rtfFormat_);
  }
  // A single object is offered as pictures and without plain text; everything else gets the two
  // text formats.
  if (single) {
    put(clip::CF_ENHMETAFILE);
    put(clip::CF_BITMAP);
  } else {
    put(clip::CF_UNICODETEXT);
    put(clip::CF_TEXT);
  }
  if (selection.ColumnBlock) put(columnBlockFormat_);
  // Whole words are assumed only for a single, ordinary range; a column block or several ranges
  // set the mark without looking at the word boundaries.
  if (selection.ColumnBlock || selection.Count() > 1 || !FragmentIsWholeWords(doc, selection))
    put(nonWholeWordsFormat_);
  // The table kind is offered only beside RTF, the form that carries the table.
  if (rtfRendered && FragmentIsCellBlock(doc, selection)) put(tableSelectionFormat_);
  // The clip history compares this value to decide whether an item must stay in memory instead of
  // going to a file.
  copiedFormatKind_ = doc.FormatCode;
}

// ---- Moving and copying fragments ----

bool MoveOrCopyFragment(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                        const TDocPos& end, const TDocPos& target, uint16_t flags) {
  // 1. The fragment.
  TCompoundFragment f;
  if (fragment) {
    f.Assign(*fragment);
  } else {
    f.SetSingle(start.Par, start.Offset, end.Par, end.Offset);
  }
  const bool move = (flags & mfMove) != 0;
  // 2. A move into itself.
  if (move && DocPosInFragmentInclusive(target, f)) return false;
  // 3.-6. The copied fragment as RTF.
  const uint8_t wordMode = static_cast<uint8_t>(
      (f.Count() <= 1 && FragmentIsWholeWords(doc, f)) ? pfInternal : pfInternal | pfNotWholeWords);
  // SelectionTableKind reads the document's selection, so its answer applies only if the fragment
  // equals that selection. Otherwise the fragment is treated as plain text.
  const bool isSelection = fragment && f.Equals(*doc.Selection);
  const uint8_t kind =
      isSelection && FragmentIsCellBlock(doc, f) ? SelectionTableKind(doc) : uint8_t{ctsNone};
  std::string rtf;
  {
    ICommandManager& commands = CommandManager();
    const uint32_t saved = commands.Flags();
    const uint8_t savedKind = commands.TableSelectionKind();
    commands.SetFlags(saved | cmfClipboardCopy);
    commands.SetTableSelectionKind(kind);
    bool ok = false;
    const uint8_t options = (flags & mfWriterOption) ? 0x40 : 0;
    if (f.Count() >= 2) {
      TRaviziBank container(&doc);
      container.Doc().SetFlag(dfClipContainer, true);
      container.TakeSelection(doc);
      TDoc& box = container.Doc();
      const int32_t last = box.MainLastParagraph();
      TDocRange range{{0, 0}, {last, box.ParLength(last) - 1}};
      // A bare last paragraph is left out together with the mark before it: with lengths 6 and 1
      // the range ends at {0, 5} instead of {1, 0}.
      if (last > 0 && box.ParLength(last) == 1)
        range.End = TDocPos{last - 1, box.ParLength(last - 1) - 1};
      ok = WriteRangeToMemory(box, range, fcRtf, options, rtf);
    } else {
      ok =
          WriteRangeToMemory(doc, TDocRange{f.Range(0).Start, f.Range(0).End}, fcRtf, options, rtf);
    }
    // The global flags and table kind go back before the result is tested, and before the source
    // is deleted.
    commands.SetFlags(saved);
    commands.SetTableSelectionKind(savedKind);
    if (!ok) return false;
  }
  // 7. The source goes; the placeholder keeps the target.
  TDocPos at = target;
  if (move) {
    // Deleting the source shifts a target that lies behind it, and the bookmark shifts with the
    // text: if 10 characters go in front of offset 30 in the same paragraph, its start becomes 20.
    // The RTF is already written, so the placeholder does not get into the copy.
    auto* placeholder = new TField(etBookmark, 0);
    placeholder->Instruction = u"\x01";
    InsertFieldMarks(doc, placeholder, target.Par, target.Offset, target.Par,
                     doc.ParLength(target.Par) - 1);
    // For these three kinds the cells themselves are removed; for other fragments only the text
    // goes.
    if (kind == ctsWholeColumns || kind == ctsWholeRows || kind == ctsWholeTable) {
      PasteServices().DeleteCells(doc, kind);
    } else {
      TFlagScope deleting(doc);
      deleting.On(dfDeleting);
      DeleteFragment(doc, &f, f.Range(0).Start, f.Last().End, flags);
    }
    // The deletion can take the placeholder along, and the original target is used then. If it is
    // still there, the index is brought up to date before its start is read, and the placeholder
    // is removed again.
    if (doc.Fields.IndexOf(placeholder) >= 0) {
      UpdateFieldIndex(doc);
      at = placeholder->Start;
      RemoveField(doc, placeholder);
    }
  }
  // Paste gets no position in its data, so the caret, the selection and the caret of the
  // post-actions are all set to the target.
  doc.Caret = at;
  doc.Selection->SetSingle(at.Par, at.Offset, at.Par, at.Offset);
  doc.CurrentPostActions().Caret = at;
  // 8. The paste.
  TMemory memory;
  MemoryOf(rtf, memory);
  TPasteData data;
  data.Source = psMemory;
  data.Mode = pmPaste;
  data.Flags = wordMode;
  data.Memory = &memory;
  ICommandManager& commands = CommandManager();
  const uint32_t saved = commands.Flags();
  // The request to select the pasted text travels in the global flags, which are restored whether
  // Paste returns or throws.
  if (flags & mfSelectPasted) commands.SetFlags(saved | kSelectPastedFlag);
  bool pasted = false;
  try {
    pasted = Paste(doc, data);
  } catch (...) {
    commands.SetFlags(saved);
    throw;
  }
  commands.SetFlags(saved);
  return pasted;
}

// ---- Workers ----

namespace {

// Adapts MoveOrCopyFragment to the search hook, which returns nothing, so the result is dropped.
void MoveOrCopyForSearch(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                         const TDocPos& end, const TDocPos& target, uint16_t flags) {
  MoveOrCopyFragment(doc, fragment, start, end, target, flags);
}

}  // namespace

void RegisterPasteWorkers() {
  SetActionWorker(14, TActionWorker([](TActionCall& call) {
                    return Paste(call.Doc, call.Args.Get<const TPasteData>(0));
                  }));
  SetActionWorker(15, TActionWorker([](TActionCall& call) {
                    // Having no manager, no bank or an empty bank is not an error: the action
                    // reports false and the document stays unchanged.
                    TClipboardManager* manager = ClipboardManager();
                    if (!manager) return false;
                    TRaviziBank* bank = manager->GetClipBank();
                    return bank && !bank->IsEmpty() && bank->PasteInto(call.Doc);
                  }));
  SetActionWorker(18, TActionWorker([](TActionCall& call) {
                    const TActionArgs& args = call.Args;
                    // The fragment is fetched with Find, as it may be absent; the range from the
                    // second to the third argument is moved or copied in that case.
                    return MoveOrCopyFragment(
                        call.Doc, args.Find<const TCompoundFragment>(0), args.Get<const TDocPos>(1),
                        args.Get<const TDocPos>(2), args.Get<const TDocPos>(3),
                        args.Get<const uint16_t>(4));
                  }));
}

void InstallSearchPasteHooks() {
  // Search reaches these two functions through hooks, so this has to run before a search action
  // needs them.
  SetMoveOrCopyFragmentHook(&MoveOrCopyForSearch);
  SetPasteClipboardHook(&PasteClipboard);
}

}  // namespace qv
