// The one writer entry: every document, or range of one, leaves the model through Write
// (saves, safe copies, backups, selection files, the clipboard, the clip bank, the settings
// store) in any format.
//
// A write goes either to memory (appended to the caller's TMemory) or to a file. A file is
// never rewritten in place: the write begins a replacement of the file named by the
// document's file name (TAtomicFile: a new temporary file beside it), writes through the
// one output buffer, and commits the replacement only when the format writer succeeded. A
// failed or cancelled write removes the temporary file and leaves the old file as it was.
// After a successful write of the document's own file the document keeps the new file's
// handle (read-write, shared for reading, as the loader holds a file) and the old one is
// released; copies, safe copies, backups and selection files close theirs.
//
// The output buffer is one process-wide block whose count is its size: a write to a file
// raises it to at least kOutputBufferSize bytes; a block longer than the buffer flushes what
// is buffered and then grows it to the block's length rounded up to even; it never shrinks.
// An encrypted document (format 4) is enciphered in the buffer as it is flushed, except the
// 42 header bytes at the start of the file. A failed disk write asks Retry or Cancel; Retry
// writes the same (already enciphered) bytes again, Cancel is the silent abort.
//
// Format writers sit in a table by format code (as the readers do); a format whose writer
// is not installed fails the write (result 2). Plain text (6 and above) is installed from
// the start; 0, 3, 4 and 5 use the RTF writer's slot (0), installed from the start too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "foundation/Memory.h"

namespace qv {

class TAtomicFile;
class TDoc;
class TField;

// TDocSavingOptions::Options bits.
enum TSavingOption : uint8_t {
  soCopy = 0x01,            // the write leaves the document's saved state alone
  soBreaksAsSpaces = 0x02,  // plain text: breaks become spaces
  soHtml = 0x04,            // write HTML instead of Format
  soUtf16 = 0x08,           // plain text as UTF-16 little-endian
  soNoParAfterTable = 0x10, // output ending in a cell: no mark after the closed row
  soOpenLastRow = 0x20,     // RTF ending in a cell leaves the row open
  soFieldsAsText = 0x40,    // RTF without field, bookmark and note groups
};

// The request to the writer. Callers build it as a local value; the writer takes a copy.
struct TDocSavingOptions {
  bool ToMemory = false;  // append to Target instead of writing the document's file
  TDocRange Range{};      // what to write; the whole document is the main-text range
  int32_t Format = 0;     // format code 0-6 (7 and above write plain text)
  TMemory* Target = nullptr;  // receives the bytes when ToMemory (the caller owns it)
  std::string FileName;   // the name in the status text of a backup or safe copy
  uint8_t Options = 0;    // TSavingOption bits
};

inline constexpr int32_t kOutputBufferSize = 65536;
inline constexpr uint32_t kFarEastCharsets[] = {128, 134, 136};

// The state of one write, shared by the entry and the format writer it calls.
struct TWriteContext {
  TWriteContext(TDoc& doc, const TDocSavingOptions& options) : Doc(doc), Options(options) {}
  TWriteContext(const TWriteContext&) = delete;
  TWriteContext& operator=(const TWriteContext&) = delete;

  TDoc& Doc;
  TDocSavingOptions Options;
  // The replacement being written; nullptr when writing to memory.
  TAtomicFile* File = nullptr;
  int32_t BufferedBytes = 0;  // bytes waiting in the output buffer
  int64_t BytesWritten = 0;   // bytes flushed to the file before
  int32_t ParagraphsWritten = 0;  // progress counter
  bool HasFootnotes = false;
  bool HasEndnotes = false;
  bool TablesAsTables = true;  // tables keep their row and cell structure
  bool FarEastFonts = false;   // a used font has charset 128, 134 or 136
  // Colour values the output refers to; [0] is the automatic colour after CollectUsedFormats.
  std::vector<int32_t> UsedColors;
  // Used marks of the registered fonts, by font index.
  std::vector<uint8_t> UsedFonts;
  // Output numbers of the document's lists, parallel to TDoc::Lists (0: not used).
  std::vector<int32_t> ListNumbers;
  // The paragraph whose mark the plain-text writer left out (a file ends without a line
  // break); -1 none.
  int32_t MarkDroppedPar = -1;

  bool ToMemory() const { return Options.ToMemory; }
  bool FontUsed(int32_t font) const {
    return font >= 0 && static_cast<size_t>(font) < UsedFonts.size() &&
           UsedFonts[static_cast<size_t>(font)] != 0;
  }
  void MarkFontUsed(int32_t font);
};

// ---- The entry ----

// Writes the range in the format. 0 success, 2 failure; never raises. A failure has been
// shown to the user (or was a cancel) and leaves the saved state as it was.
int32_t Write(TDoc& doc, const TDocSavingOptions& options);

// A format writer: (context) -> 0 success, 2 failure; it catches its own exceptions.
using TDocWriter = int32_t (*)(TWriteContext& context);
// Installs the writer of a format code 0-6 (nullptr: none) and returns the previous one.
TDocWriter SetDocWriter(int32_t code, TDocWriter writer);
TDocWriter DocWriter(int32_t code);
// The HTML writer (the Html option).
TDocWriter SetHtmlWriter(TDocWriter writer);

// ---- The output buffer and byte writers ----

// The process-wide output buffer (its count is its size).
TMemory& OutputBuffer();
void WriteOutputBytes(TWriteContext& context, const void* data, int32_t count);
void WriteOutputByte(TWriteContext& context, uint8_t value);
void WriteOutputWord(TWriteContext& context, uint16_t value);  // low byte first
// Flushes when count bytes do not fit behind the buffered ones, then grows the buffer to
// count rounded up to even when it is still smaller.
void EnsureOutputRoom(TWriteContext& context, int32_t count);
// Writes the buffered bytes to the file (enciphering them first for format 4) and empties
// the buffer. Raises EAbort when the user cancels a write error.
void FlushOutputBuffer(TWriteContext& context);

// ---- Status and progress ----
void ShowSaveStatus(TWriteContext& context);
void ShowSaveProgress(TWriteContext& context);

// ---- What the output uses ----
// Asks the processor to fetch a paragraph's buffer (its first 4 KB) ahead of its use: each
// paragraph's text is a block of its own, whose lines no hardware prefetcher can guess.
inline void PrefetchParagraphBlock(const TMemory& block) {
  const uint8_t* data = block.Data();
  const int32_t count = block.Count() < 4096 ? block.Count() : 4096;
  for (int32_t at = 0; at < count; at += 64) __builtin_prefetch(data + at);
}
void CollectUsedFormats(TWriteContext& context);
void AddUsedColor(TWriteContext& context, int32_t color);
// The code page of a registered font's character set (1252 for the symbol set).
uint32_t FontCodePage(int32_t fontIndex);
// The field's range starts and ends in one paragraph that holds nothing but its mark.
bool IsEmptyParagraphField(const TDoc& doc, const TField& field);
// False when the range's first paragraph lies in a table cell and the range starts before
// that cell's first paragraph or ends before the cell's end; true otherwise.
bool RangeLeavesCell(const TDoc& doc, const TDocRange& range);

// ---- The format question ----
// True: do not save in this format (choose another); false: go ahead. range nullptr is a
// whole-document save.
bool ConfirmSaveFormat(TDoc& doc, const TDocRange* range, int32_t format);
// The lines of what the format loses ("\r\n* ..." each); false when nothing is lost.
bool ListFormattingLosses(TDoc& doc, const TDocRange* range, int32_t format, std::string& text);

// Closes the document's kept file handle, if any.
void CloseFile(TDoc& doc);

// Message texts.
extern const char* const kSErrorWritingFile;     // "Error writing file \"%s\"."
extern const char* const kSCannotCreateFile;     // "Cannot create file \"%s\"."
extern const char* const kSCreatingBackup;       // "Creating backup for \"%s\" ..."
extern const char* const kSCreatingSafeCopy;     // "Creating a Safe Copy for \"%s\" ..."
extern const char* const kSSavingDocument;       // "Saving document \"%s\" ..."
extern const char* const kSFormatNotSupported;   // "This version of Quorvane does not ..."
extern const char* const kSFormattingLost;       // "\"%s\" contains formatting which ..."
extern const char* const kSFollowingLost;        // "\rThe following formatting will be lost:\r"
inline constexpr uint8_t kFormatLossMessage = 2;  // the optional message of the question

// The plain-text writer (installed for format 6): 8-bit, or UTF-16 with soUtf16.
int32_t WritePlainText(TWriteContext& context);
// Writes positions [start, end) of the paragraph, with its list label first when the whole
// paragraph goes to a file.
void WriteTextOfParagraphRange(TWriteContext& context, int32_t par, int32_t start, int32_t end,
                               bool utf16);

}  // namespace qv
