/*
 * Carries one save request from checking to finished output. Write validates the request, fills a
 * TWriteContext with the notes and table handling, and runs a format writer taken from a table,
 * either straight into the caller's memory or into a replacement file. File output passes through
 * one process-wide buffer that is flushed at increasing positions, and the document's saved state
 * changes only after the replacement has been committed. Because the buffer is shared, two file
 * writes must not overlap. The format writer must flush its last bytes itself, since whatever is
 * still buffered when it returns is dropped.
 */
#include "formats/rtf/Writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>

#include "document/editing/EditServices.h"
#include "document/layout/LayoutScale.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/AtomicFile.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/RtfWriter.h"
#include "formats/word/DocxWriter.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/CompareText.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"

namespace qv {

const char* const kSErrorWritingFile = "Error writing file \"%s\".";
const char* const kSCannotCreateFile = "Cannot create file \"%s\".";
const char* const kSCreatingBackup = "Creating backup for \"%s\" ...";
const char* const kSCreatingSafeCopy = "Creating a Safe Copy for \"%s\" ...";
const char* const kSSavingDocument = "Saving document \"%s\" ...";
const char* const kSFormatNotSupported =
    "This version of Quorvane does not support saving documents in the \"%s\" format. Please "
    "choose another format.";
// The four placeholders are filled in order with the file name, the format name, the list of
// losses and the format name again. The third receives kSFollowingLost followed by the lines built
// in ListFormattingLosses.
const char* const kSFormattingLost =
    "\"%s\" contains formatting which will be lost as a result of converting to format "
    "\"%s\".%s\r\rPress \"Yes\" to save in format \"%s\".\rPress \"No\" to select another "
    "format.";
const char* const kSFollowingLost = "\rThe following formatting will be lost:\r";

namespace {

// The table is built on first use, so a writer can be installed during static initialisation
// whatever the order of the source files. A slot not named here, such as fcDoc, stays null until
// SetDocWriter fills it, and RunWriter answers 2 for it.
std::array<TDocWriter, kFormatCount>& Writers() {
  static std::array<TDocWriter, kFormatCount> writers = [] {
    std::array<TDocWriter, kFormatCount> w{};
    w[fcRtf] = WriteRtf;
    w[fcDocx] = WriteDocx;
    w[fcPlainText] = WritePlainText;
    return w;
  }();
  return writers;
}

TDocWriter& HtmlWriterSlot() {
  static TDocWriter writer = nullptr;
  return writer;
}

// The writer slot a format code uses: 3, 4 and 5 go through the RTF writer, 6 and above
// write plain text.
int32_t WriterSlotOf(int32_t format) {
  switch (format) {
    case fcDoc:
    case fcDocx:
      return format;
    case fcRtf:
    case fcOdt:
    case fcEncrypted:
    case fcWrite:
      return fcRtf;
    default:
      return fcPlainText;
  }
}

// The order of the tests matters: the first line proves both paragraph numbers valid before
// ParLength uses them. An offset equal to the paragraph length is allowed, and so is an empty
// range. A document without paragraphs fails every range, because End.Par can't be below 0 and
// also at or after Start.Par.
bool RangeIsSound(const TDoc& doc, const TDocRange& r) {
  const int32_t n = doc.ParCount();
  if (r.Start.Par < 0 || r.End.Par >= n || r.Start.Par > r.End.Par) return false;
  if (r.Start.Offset < 0 || r.Start.Offset > doc.ParLength(r.Start.Par)) return false;
  if (r.End.Offset < 0 || r.End.Offset > doc.ParLength(r.End.Par)) return false;
  return r.Start.Par < r.End.Par || r.Start.Offset <= r.End.Offset;
}

bool InCommandFlag(uint32_t bit) {
  return CommandManager().HasFlag(bit);
}

// Batch conversion and clipboard copies run without status text or progress steps. WriteToFile and
// ShowSaveProgress both ask here, so that a quiet write neither begins, advances nor ends a
// progress display.
bool QuietProgress() {
  return DocDispatcher().BatchConverting() || InCommandFlag(cmfClipboardCopy);
}

// The name begins with the folder, compared without regard to case over the folder's
// length; an empty folder (no clip library) holds nothing.
bool StartsWithFolder(const std::string& name, const std::string& folder) {
  if (folder.empty() || name.size() < folder.size()) return false;
  return LowerCaseBasic(name.substr(0, folder.size())) == LowerCaseBasic(folder);
}

void AddToRecentFiles(const std::string& name) {
  auto& lists = OptionsHolder().Data().RecentLists;
  if (!lists.empty()) lists[0].AddRecent(name, Options().General.DocsToKeep);
  CommandManager().AddFlags(cmfRecentListChanged);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

// The document's state after a successful write of its file.
void UpdateSavedState(TWriteContext& context) {
  TDoc& doc = context.Doc;
  // A rendering write only enters the file in the recent list; the modified flag, format code and
  // undo position stay as they were.
  if (doc.Flag(dfRendering)) {
    AddToRecentFiles(doc.FileName);
    return;
  }
  const bool clipBank = doc.Flag(dfInternal);
  const bool copy = (context.Options.Options & soCopy) != 0;
  // A copy normally stops here. The exception is a dfInternal document written with soCopy that is
  // neither a safe copy nor a backup: it goes on, so that the clip bank's own file can still be
  // marked as saved below.
  if (copy && !(clipBank && !doc.Flag(dfWritingSafeCopy) && !doc.Flag(dfWritingBackup))) return;
  const std::string clipBankFile = DocDispatcher().ClipBankFileName();
  const bool ownClipBankFile = clipBank && !clipBankFile.empty() && doc.FileName == clipBankFile;
  // Files inside the clip library folder stay out of the recent list and don't change the
  // untitled, restored or format state. An ordinary document saved there still has its modified
  // flag cleared further down.
  if (!StartsWithFolder(ExtractFilePathPart(doc.FileName), DocDispatcher().ClipLibraryFolder())) {
    if (!clipBank) {
      doc.SetFlag(dfUntitled, false);
      doc.SetFlag(dfRestoredCopy, false);
      doc.SetFlag(dfRestored, false);
      doc.FormatCode = context.Options.Format;
      doc.SetFlag(dfPropertyFieldsStale, true);
      AddToRecentFiles(doc.FileName);
    } else if (!ownClipBankFile) {
      AddToRecentFiles(doc.FileName);
    }
  }
  // An internal document counts as saved only when it was written to the clip bank's own file.
  // Written under another name, it stays modified.
  if (!clipBank || ownClipBankFile) {
    doc.SetModified(false);
    if (!EditOptions().UndoAfterSave()) doc.DropUndoHistory();
    // Read after the history may have been dropped, so that the saved position matches the undo
    // list as it now stands.
    doc.SavedUndoIndex = doc.UndoIndex;
  }
}

// The write of a document's own file keeps the new file's handle; copies do not.
bool KeepsNewHandle(const TWriteContext& context) {
  // When this is false, Commit receives no place for a handle and doc.FileHandle remains what it
  // was before the write.
  const TDoc& doc = context.Doc;
  return (context.Options.Options & (soCopy | soHtml)) == 0 && !doc.Flag(dfRendering) &&
         !doc.Flag(dfWritingSafeCopy) && !doc.Flag(dfWritingBackup) && !doc.Flag(dfInternal);
}

// Note presence over the range: a range other than the main text holds notes only when a
// note reference starts inside it.
void FindNotes(TWriteContext& context) {
  TDoc& doc = context.Doc;
  // The document-wide counts are a cheap first answer. They stand for the main-text range, and
  // when both are zero the field search is skipped.
  context.HasFootnotes = doc.StoryCounts[stFootnotes] > 0;
  context.HasEndnotes = doc.StoryCounts[stEndnotes] > 0;
  if (!(context.HasFootnotes || context.HasEndnotes)) return;
  const TDocRange& range = context.Options.Range;
  if (DocRangesEqual(range, GetMainTextRange(doc))) return;
  // For any other range the counts prove nothing, so both answers start again at false and are set
  // only by references found inside it. A selection holding one endnote reference gives
  // HasEndnotes true and HasFootnotes false, even if the document has footnotes elsewhere.
  context.HasFootnotes = false;
  context.HasEndnotes = false;
  TList fields;
  GetFieldsInRange(doc, range, fields);
  for (int32_t i = fields.Count() - 1; i >= 0; --i) {
    const auto* field = static_cast<const TField*>(fields.Get(i));
    // GetFieldsInRange may return fields that only overlap the range; the start position decides
    // whether a note belongs to it.
    if (!field || field->EntryType != etNoteReference || !DocPosInRange(field->Start, range))
      continue;
    const TField* text = field->NoteTextField();
    if (text && text->IsEndnote)
      context.HasEndnotes = true;
    else
      context.HasFootnotes = true;
  }
}

// All rows are measured against the text width of the first paragraph's section, whichever section
// they lie in. With a page width of 12000 and margins of 1000 and 1500, that width is 9500. The
// vector only borrows the row pointers from the document.
void FillTableBorders(TDoc& doc) {
  if (doc.TableRows.Count() == 0 || doc.ParCount() == 0) return;
  const TSection* section = doc.SectionOfParagraph(0);
  if (!section) return;
  const TPageSetup& page = section->PageSetup;
  std::vector<TTableRow*> rows;
  rows.reserve(static_cast<size_t>(doc.TableRows.Count()));
  for (int32_t i = 0; i < doc.TableRows.Count(); ++i)
    rows.push_back(static_cast<TTableRow*>(doc.TableRows.Get(i)));
  FillRowCellBorders(rows, page.PageWidth - page.MarginLeft - page.MarginRight, true);
}

// Picks the writer and reduces its outcome to 0 or 2. Exceptions end here, including the abort
// raised when the user cancels a write error, so callers can rely on their clean-up lines after
// the call being reached.
int32_t RunWriter(TWriteContext& context) {
  const TDocSavingOptions& options = context.Options;
  // The writers read the canonical tag streams. Loading normalises only the paragraphs with
  // field marks and line building the rest, so a document written before it is laid out
  // has its remaining paragraphs normalised here (one with lines is normalised already).
  TDoc& doc = context.Doc;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    if (!(par.Flags & (pfNormalized | pfLinesBuilt))) par.Normalize();
  }
  TDocWriter writer = nullptr;
  if (options.Options & soHtml) {
    writer = HtmlWriterSlot();
  } else {
    // The formats below plain text need the font, colour and list tables before their first byte
    // is written. HTML and plain-text writers get a context in which these have not been
    // collected.
    if (options.Format < fcPlainText) CollectUsedFormats(context);
    // Format 4 is looked up in slot 0, yet Options.Format keeps the value 4, which is how
    // FlushOutputBuffer knows that it must encipher.
    writer = Writers()[static_cast<size_t>(WriterSlotOf(options.Format))];
  }
  if (!writer) return 2;
  try {
    return writer(context) == 0 ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

// Begins the replacement of the document's file, asking Retry or Cancel while it cannot be
// created. False on Cancel.
bool BeginReplacement(TAtomicFile& file, const std::string& name) {
  while (!file.Begin(name)) {
    if (ShowMessageBox(FormatText(kSCannotCreateFile, {name}), mkError, kButtonsRetryCancel) !=
        mrRetry)
      return false;
  }
  return true;
}

// Runs the file branch in a fixed order: status, buffer, replacement, writer, commit, saved state.
// Each later step depends on the earlier one having succeeded, and cancelling in BeginReplacement
// leaves result at its initial 2.
int32_t WriteToFile(TWriteContext& context) {
  TDoc& doc = context.Doc;
  const TDocSavingOptions& options = context.Options;
  // Set before the writer runs, so that the output can carry the new time. Safe copies and soCopy
  // writes leave the document's revision time alone.
  if (!doc.Flag(dfWritingSafeCopy) && !(options.Options & soCopy))
    doc.Properties.RevisionTime = CurrentDateTime();
  const bool quiet = QuietProgress();
  if (!quiet) ShowSaveStatus(context);
  TMemory& buffer = OutputBuffer();
  if (buffer.Count() < kOutputBufferSize) buffer.SetCount(kOutputBufferSize);
  context.BufferedBytes = 0;
  context.BytesWritten = 0;

  int32_t result = 2;
  TAtomicFile file;
  if (BeginReplacement(file, doc.FileName)) {
    context.File = &file;
    const bool preview = doc.PrintPreview != 0;
    // The document is written with its normal zoom state, not that of the preview. The preview
    // state is put back after a failed write too, since RunWriter returns 2 instead of throwing.
    if (preview) doc.RestoreZoomState();
    result = RunWriter(context);
    if (preview) doc.SaveZoomStateForPreview();
    // The file pointer and the byte count are cleared together: bytes left by a failed write must
    // not reach the next one through the shared buffer.
    context.File = nullptr;
    context.BufferedBytes = 0;
    if (result == 0) {
      TFileHandle kept = kInvalidFileHandle;
      const bool keep = KeepsNewHandle(context);
      if (!file.Commit(keep ? &kept : nullptr)) {
        ShowError(FormatText(kSErrorWritingFile, {doc.FileName}));
        result = 2;
      } else if (keep) {
        // The old handle is released only once the commit has succeeded, so after a failed commit
        // the document still holds the handle it had.
        if (doc.FileHandle >= 0) CloseFileShared(doc.FileHandle);
        doc.FileHandle = kept;
      }
    } else {
      file.Abort();
    }
  }
  // An HTML write never counts as saving the document, so its modified flag and format code stay
  // unchanged.
  if (result == 0 && !(options.Options & soHtml)) UpdateSavedState(context);
  IEditShell* shell = EditShell();
  if (shell && !quiet) shell->EndProgress(result == 0);
  if (result == 0 && StartsWithFolder(doc.FileName, DocDispatcher().ClipLibraryFolder()))
    DocDispatcher().MarkClipLibraryChanged();
  if (shell) shell->MarkInterfaceForRefresh();
  return result;
}

}  // namespace

// Grows the marks on demand: marking font 5 in an empty vector makes six entries, with 0 to 4
// unused. Negative values and kMixed are no font indexes and are ignored, so callers can pass
// attribute values unchecked.
void TWriteContext::MarkFontUsed(int32_t font) {
  if (font < 0 || font == kMixed) return;
  if (static_cast<size_t>(font) >= UsedFonts.size()) UsedFonts.resize(static_cast<size_t>(font) + 1, 0);
  UsedFonts[static_cast<size_t>(font)] = 1;
}

// The code indexes the table directly, while RunWriter goes through WriterSlotOf. To replace the
// writer for formats 3, 4 and 5, install it under fcRtf. A null result means either an empty slot
// or a code out of range.
TDocWriter SetDocWriter(int32_t code, TDocWriter writer) {
  if (code < 0 || code >= kFormatCount) return nullptr;
  return std::exchange(Writers()[static_cast<size_t>(code)], writer);
}

TDocWriter DocWriter(int32_t code) {
  if (code < 0 || code >= kFormatCount) return nullptr;
  return Writers()[static_cast<size_t>(code)];
}

TDocWriter SetHtmlWriter(TDocWriter writer) {
  return std::exchange(HtmlWriterSlot(), writer);
}

int32_t Write(TDoc& doc, const TDocSavingOptions& options) {
  try {
    // Only negative format codes are refused. A code of 9 passes and is written as plain text by
    // WriterSlotOf.
    if (options.Format < 0 || !RangeIsSound(doc, options.Range)) return 2;
    if (options.ToMemory && !options.Target) return 2;
    TWriteContext context(doc, options);
    SetLoadProgressShown(true);
    FindNotes(context);
    TFlagScope flags(doc);
    flags.On(dfSaving);
    doc.Properties.LastAuthor = Options().General.UsrName;
    // Table structure is kept only if the format can express it and the range isn't confined to
    // part of one cell. Borders are filled in afterwards because only table output needs them.
    context.TablesAsTables = ((options.Options & soHtml) || options.Format < fcPlainText) &&
                             RangeLeavesCell(doc, options.Range);
    if (context.TablesAsTables) FillTableBorders(doc);
    // Memory output uses neither the shared buffer nor the saved state, and shows no save status.
    if (options.ToMemory) {
      const bool preview = doc.PrintPreview != 0;
      if (preview) doc.RestoreZoomState();
      const int32_t result = RunWriter(context);
      if (preview) doc.SaveZoomStateForPreview();
      return result;
    }
    return WriteToFile(context);
  } catch (...) {
    return 2;
  }
}

// ---- Output buffer ----

TMemory& OutputBuffer() {
  static TMemory buffer;
  return buffer;
}

// With 65536 bytes of room and 60000 waiting, a request for 6000 flushes but doesn't grow the
// buffer, while one for 70001 flushes and then grows it to 70002. Growth comes after the flush,
// when no waiting bytes depend on the old block. References from OutputBuffer().Data() must be
// taken again after this call.
void EnsureOutputRoom(TWriteContext& context, int32_t count) {
  if (count <= 0) return;
  TMemory& buffer = OutputBuffer();
  // The sum is formed in 64 bits, since two valid 32-bit counts can overflow when added.
  if (int64_t{buffer.Count()} >= int64_t{context.BufferedBytes} + count) return;
  FlushOutputBuffer(context);
  if (buffer.Count() < count) {
    const int64_t size = int64_t{count} + (count % 2);
    // Rounding up can leave the 32-bit range: a count of 2147483647 would become 2147483648 and is
    // refused here.
    if (size > std::numeric_limits<int32_t>::max()) throw Exception("The block is too large.");
    buffer.SetCount(static_cast<int32_t>(size));
  }
}

void WriteOutputBytes(TWriteContext& context, const void* data, int32_t count) {
  if (count <= 0) return;
  if (context.ToMemory()) {
    context.Options.Target->AppendBuffer(data, count);
    return;
  }
  EnsureOutputRoom(context, count);
  std::memcpy(OutputBuffer().Data() + context.BufferedBytes, data, static_cast<size_t>(count));
  context.BufferedBytes += count;
}

void WriteOutputByte(TWriteContext& context, uint8_t value) {
  WriteOutputBytes(context, &value, 1);
}

void WriteOutputWord(TWriteContext& context, uint16_t value) {
  // The bytes are split by hand so that the order in the file doesn't depend on the machine:
  // 0x1234 is written as 34 12.
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteOutputBytes(context, bytes, 2);
}

void FlushOutputBuffer(TWriteContext& context) {
  const int32_t count = context.BufferedBytes;
  // Without a file nothing is written and the buffered count stays as it is.
  if (count <= 0 || !context.File) return;
  uint8_t* data = OutputBuffer().Data();
  if (context.Options.Format == fcEncrypted && !(context.Options.Options & soHtml)) {
    // The exemption applies only to the flush at file position 0, so the whole header must be in
    // the buffer by then. A first flush of 65536 bytes enciphers 65494 of them, starting at byte
    // 42; later flushes encipher everything they hold.
    const int32_t header =
        context.BytesWritten == 0 ? std::min<int32_t>(count, int32_t{kCodHeaderSize}) : 0;
    // Works in place and stands outside the retry loop: enciphering again on a retry would change
    // bytes that may already be partly on disk.
    EncryptionManager().EncryptBuffer(data + header, static_cast<size_t>(count - header));
  }
  // Positioned writes: a retry after a partial write puts the same bytes at the same place.
  while (!context.File->WriteAt(static_cast<uint64_t>(context.BytesWritten), data,
                                static_cast<size_t>(count))) {
    if (ShowMessageBox(FormatText(kSErrorWritingFile, {context.Doc.FileName}), mkError,
                       kButtonsRetryCancel) != mrRetry)
      AbortOperation();
  }
  // Reached only after a complete write. An abort leaves both counters untouched, and the
  // replacement is then discarded by WriteToFile.
  context.BytesWritten += count;
  context.BufferedBytes = 0;
}

// ---- Status ----

void ShowSaveStatus(TWriteContext& context) {
  IEditShell* shell = EditShell();
  if (!shell) return;
  TDoc& doc = context.Doc;
  const char* format = kSSavingDocument;
  std::string name = doc.FileName;
  if (doc.Flag(dfWritingBackup)) {
    format = kSCreatingBackup;
    name = context.Options.FileName;
  } else if (doc.Flag(dfWritingSafeCopy)) {
    format = kSCreatingSafeCopy;
    name = context.Options.FileName;
  }
  const TDocRange& range = context.Options.Range;
  // The progress length is the number of paragraphs touched, both ends included: paragraphs 3 to 7
  // give 5.
  shell->BeginProgress(FormatText(format, {shell->FitPathToWidth(name)}),
                       range.End.Par - range.Start.Par + 1);
}

void ShowSaveProgress(TWriteContext& context) {
  if (context.ToMemory() || QuietProgress()) return;
  if (IEditShell* shell = EditShell()) shell->SetProgress(context.ParagraphsWritten);
}

// ---- Used formats ----

void AddUsedColor(TWriteContext& context, int32_t color) {
  // Keeps one entry for each value in order of first appearance. Values that are no real colour
  // may come in here; CollectUsedFormats removes them at the end.
  auto& colors = context.UsedColors;
  if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
}

// Gathers everything the header tables of the output need in one pass over styles, table rows,
// paragraphs and lists. Lists come last because only then is it known which of them are used, and
// their levels add further fonts and colours.
void CollectUsedFormats(TWriteContext& context) {
  TDoc& doc = context.Doc;
  const int32_t listCount = doc.Lists.Count();
  context.UsedFonts.clear();
  context.MarkFontUsed(doc.DefaultCharFormat[caFont]);
  std::vector<uint8_t> listUsed(static_cast<size_t>(listCount), 0);
  // Turns a list handle into its position in doc.Lists. 0 and kMixed name no list, and a handle
  // that matches none is ignored.
  auto markList = [&](int32_t handle) {
    if (handle == 0 || handle == kMixed) return;
    for (int32_t i = 0; i < listCount; ++i) {
      const auto* list = static_cast<const TAutoList*>(doc.Lists.Get(i));
      if (list && static_cast<int32_t>(list->Handle()) == handle) {
        listUsed[static_cast<size_t>(i)] = 1;
        return;
      }
    }
  };
  // Styles.
  if (doc.Styles) {
    for (int32_t i = 0; i < doc.Styles->Count(); ++i) {
      const TStyle& style = (*doc.Styles)[i];
      context.MarkFontUsed(style.CharDiff[caFont]);
      AddUsedColor(context, style.CharDiff[caUnderlineColor]);
      AddUsedColor(context, style.CharDiff[caColor]);
      AddUsedColor(context, style.CharDiff[caHighlight]);
      if (style.HasList()) markList(style.ParDiff[paList]);
    }
  }
  // Table rows.
  for (int32_t i = 0; i < doc.TableRows.Count(); ++i) {
    const auto* row = static_cast<const TTableRow*>(doc.TableRows.Get(i));
    if (!row) continue;
    // The stated cell count is held to the cells really present, so the loop can't index beyond
    // the vector.
    const int32_t cells = std::clamp(row->CellCount, 0, static_cast<int32_t>(row->Cells.size()));
    for (int32_t c = 0; c < cells; ++c) {
      const TTableCell& cell = row->Cells[static_cast<size_t>(c)];
      for (const TTableBorder& border : cell.Borders) AddUsedColor(context, border.Color);
      AddUsedColor(context, cell.BackColor);
    }
  }
  // Paragraphs: their lists, and the font and colour tags of their streams. A piece of text
  // copied as plain text into this document (a heading into its table of contents) is read
  // back at once by the same program: its tables need only the fonts and colours of the
  // paragraphs it copies, and reading every paragraph of a long document for each heading
  // made building a contents table grow with the square of the document.
  int32_t scanFirst = 0;
  int32_t scanLast = doc.ParCount() - 1;
  if ((context.Options.Options & soFieldsAsText) && context.ToMemory()) {
    scanFirst = std::max(scanFirst, context.Options.Range.Start.Par);
    scanLast = std::min(scanLast, context.Options.Range.End.Par);
  }
  const int32_t parCount = doc.ParCount();
  for (int32_t p = 0; p < parCount; ++p) {
    // Each paragraph's text is a block of its own, which the processor cannot guess: the
    // paragraphs a few ahead are fetched while this one is read.
    if (p + 16 < parCount) __builtin_prefetch(doc.Par(p + 16));
    if (p + 8 < parCount) PrefetchParagraphBlock(doc.Par(p + 8)->Text);
    const TPar& par = *doc.Par(p);
    // Lists are marked before the range test, so paragraphs outside the scanned part still keep
    // their lists in the output.
    markList(par.Format[paList]);
    if (p < scanFirst || p > scanLast) continue;
    const uint8_t* text = par.Text.Data();
    const int32_t n = par.Text.Count();
    int32_t i = 0;
    while (i < n) {
      if (text[i] != 0) {
        // A nonzero byte starts a run of text that is skipped whole. The minimum of 1 guarantees
        // progress even if the run length comes back as 0.
        i += std::max(1, TextRunLength(text + i, n - i));
        continue;
      }
      // A zero byte opens a tag of kTagSize bytes with its code in the second byte. A tag cut off
      // by the end of the block ends the scan before anything is read past it.
      if (i + kTagSize > n) break;
      const uint8_t code = text[i + 1];
      const auto value = static_cast<int32_t>(TagValue(text + i));
      if (code == caFont)
        context.MarkFontUsed(value);
      else if (code == caUnderlineColor || code == caColor || code == caHighlight)
        AddUsedColor(context, value);
      i += kTagSize;
    }
  }
  if (doc.Flag(dfWriteAllLists)) std::fill(listUsed.begin(), listUsed.end(), 1);
  // Output numbers, with the fonts and colours of the used lists' levels.
  context.ListNumbers.assign(static_cast<size_t>(listCount), 0);
  int32_t next = 0;
  for (int32_t i = 0; i < listCount; ++i) {
    if (!listUsed[static_cast<size_t>(i)]) continue;
    // Used lists are numbered without gaps from 1: with the first and third of three lists used,
    // the numbers are 1, 0, 2.
    context.ListNumbers[static_cast<size_t>(i)] = ++next;
    const auto* list = static_cast<const TAutoList*>(doc.Lists.Get(i));
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) {
      const TListLevel& level = list->Levels[static_cast<size_t>(l)];
      context.MarkFontUsed(level.CharFormat[caFont]);
      AddUsedColor(context, level.CharFormat[caUnderlineColor]);
      AddUsedColor(context, level.CharFormat[caColor]);
    }
  }
  if (context.Options.Format == fcDoc) {
    if (const TFontManager* fonts = FontManager()) {
      context.MarkFontUsed(fonts->TimesNewRomanIndex());
      context.MarkFontUsed(fonts->SymbolIndex());
    }
  }
  context.FarEastFonts = false;
  for (size_t f = 0; f < context.UsedFonts.size(); ++f) {
    if (!context.UsedFonts[f]) continue;
    const auto charset = static_cast<uint32_t>(FontIndexInfo().CharSet(static_cast<int32_t>(f)));
    for (uint32_t farEast : kFarEastCharsets)
      if (charset == farEast) context.FarEastFonts = true;
  }
  auto& colors = context.UsedColors;
  // kMixed is no colour and the automatic one must stand first, so both are removed before
  // kAutoColor is put in front. Collected values A, kMixed, kAutoColor, B become kAutoColor, A, B.
  // This has to follow the last AddUsedColor above.
  colors.erase(std::remove_if(colors.begin(), colors.end(),
                              [](int32_t c) { return c == kMixed || c == kAutoColor; }),
               colors.end());
  colors.insert(colors.begin(), kAutoColor);
}

uint32_t FontCodePage(int32_t fontIndex) {
  const int32_t charset = FontIndexInfo().CharSet(fontIndex);
  if (charset == kSymbolCharSet) return 1252;
  return CharsetToCodePage(static_cast<uint32_t>(charset));
}

bool IsEmptyParagraphField(const TDoc& doc, const TField& field) {
  const int32_t p = field.Start.Par;
  return p == field.End.Par && p >= 0 && p < doc.ParCount() && doc.ParLength(p) == 1;
}

// For a cell running from paragraph 4 to the end of paragraph 6, a range from inside paragraph 4
// to paragraph 5 gives false, so Write treats it as plain paragraphs. The full cell, or a range
// running on beyond it, gives true.
bool RangeLeavesCell(const TDoc& doc, const TDocRange& range) {
  if (range.Start.Par < 0 || range.Start.Par >= doc.ParCount()) return true;
  if (!IsTableParagraph(doc, range.Start.Par)) return true;
  TDocRange cell;
  GetCellRange(doc, range.Start.Par, cell);
  return !(CompareDocPos(range.Start, cell.Start) < 0 || CompareDocPos(range.End, cell.End) < 0);
}

// ---- The format question ----

bool ListFormattingLosses(TDoc& doc, const TDocRange* range, int32_t format, std::string& text) {
  text.clear();
  if (format == fcRtf || format == fcDoc || format == fcDocx || format == fcEncrypted)
    return false;
  TDocRange examined;
  if (range) {
    // A partial range is widened to whole paragraphs, so formatting just outside the selection but
    // in the same paragraph is counted as well.
    examined = *range;
    examined.Start.Offset = 0;
    examined.End.Offset = doc.ParLength(examined.End.Par);
  } else {
    examined = GetWholeDocumentRange(doc);
  }
  const TParFormat parFormat = GetFragmentParFormat(doc, examined);
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    // Only attributes that come back as kMixed count as a loss, and the first one found is enough:
    // each group adds at most one line. Widow control is left out of the comparison.
    if (a != paWidowControl && parFormat[static_cast<size_t>(a)] == kMixed) {
      text += "\r\n* Paragraph formatting.";
      break;
    }
  }
  const TCharFormat charFormat = GetFragmentCharFormat(doc, examined);
  for (int32_t a = 0; a < 22; ++a) {
    if (charFormat[static_cast<size_t>(a)] == kMixed) {
      text += "\r\n* Font formatting.";
      break;
    }
  }
  bool unicode = false;
  bool pictures = false;
  for (int32_t p = examined.Start.Par; p <= examined.End.Par && p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    const uint8_t* codes = par.Codes.Data();
    for (int32_t i = 0; i < par.Length(); ++i) {
      if (codes[i] == pcUtf16) unicode = true;
      if (codes[i] == pcPicture || codes[i] == pcObject) pictures = true;
    }
  }
  if (unicode) text += "\r\n* UNICODE characters that cannot be converted to ANSI.";
  if (pictures) text += "\r\n* Pictures.";
  return !text.empty();
}

bool ConfirmSaveFormat(TDoc& doc, const TDocRange* range, int32_t format) {
  if (!DocDispatcher().FormatCanBeSaved(format)) {
    // Answering true here sends the caller back to choose another format without a loss question.
    ShowInformation(FormatText(kSFormatNotSupported, {std::string(FormatDisplayName(format))}));
    return true;
  }
  std::string losses;
  if (doc.Flag(dfFormatLossAccepted) || !ListFormattingLosses(doc, range, format, losses))
    return false;
  // Set before the question and whatever the answer, so a document is asked at most once for
  // whole-document saves. Range saves don't set the flag, but they do honour it.
  if (!range) doc.SetFlag(dfFormatLossAccepted, true);
  const std::string name = FormatDisplayName(format);
  const std::string text = FormatText(
      kSFormattingLost, {doc.FileName, name, std::string(kSFollowingLost) + losses, name});
  // Only an explicit No asks for another format; any other answer lets the save go ahead.
  return ShowOptionalMessage(text, mkWarning, kFormatLossMessage) == mrNo;
}

void CloseFile(TDoc& doc) {
  if (doc.FileHandle >= 0) CloseFileShared(doc.FileHandle);
  // Resetting the handle makes a second call harmless and keeps WriteToFile from closing the same
  // handle again.
  doc.FileHandle = kInvalidFileHandle;
}

}  // namespace qv
