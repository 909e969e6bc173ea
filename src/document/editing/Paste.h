// The paste engine, internal transfers and the clip containers.
//
// Every paste is one request (TPasteData) run by action kind 14: the source (the clipboard or
// a drop, a clip-history item, a file, RTF in memory, one character) is read into a scratch
// document T without a window, the mode is settled from the request, the target's selection
// and what T holds, and T's content is inserted with that mode. Copies, moves, the clip bank
// and the "^c" of a replacement all travel as RTF in memory through the same path.
//
// Outside bytes enter only through the document loader (RTF, text), the platform's checked
// clipboard readers (DIB, bitmap, metafile) and the picture-file loader. The one outside text
// read here is the "HTML Format" block: only its first " src=\"" address is used, cut at the
// first character that ends an address (HtmlPictureAddress). A local picture is read only from
// a regular file; a web picture only over "http", with "DnldImgsFromWeb" on, through the
// download slot (time-out, size cap) into a private temporary file that is deleted at once.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Memory.h"

namespace qv {

namespace clip {
struct TClipData;
}
class TClipboardManager;

// Paste sources.
enum TPasteSource : uint8_t {
  psClipboard = 0,  // the clipboard, or the data object of a drop
  psHistory = 1,    // the clipboard manager's history item to paste
  psFile = 2,
  psMemory = 3,     // RTF in memory
  psCharacter = 4,
};

// Paste modes (command numbers).
enum TPasteMode : int32_t {
  pmPaste = 3360,            // the content with its formatting
  pmEnvironment = 3380,      // plain text in the formatting of the insertion point
  pmNewRows = 3381,
  pmNewColumns = 3382,
  pmCells = 3383,
  pmCellContents = 3384,
  pmIntoCells = 3390,        // into the selected cells
  pmTabbedIntoCells = 3391,  // tab-separated text into the selected cells
  pmEachRange = 3392,        // into each range of a multiple selection
  pmColumnBlock = 3399,
};

// TPasteData::Flags.
enum : uint8_t {
  pfInternal = 0x01,       // the data comes from the program's own container
  pfNotWholeWords = 0x02,  // the data is not whole words
};

// Special clipboard format values of a request and of a result.
inline constexpr uint32_t kPasteAnyFormat = 0;

struct TPasteData {
  uint8_t Source = psClipboard;
  int32_t Mode = pmPaste;
  uint8_t Flags = 0;
  uint32_t Format = kPasteAnyFormat;  // clipboard format to read; 0 chooses
  std::string FileName;               // source 2
  int32_t FileFormat = 7;             // source 2: document format code, 7 detects
  const TMemory* Memory = nullptr;    // source 3: the RTF, not owned
  char16_t Character = 0;             // source 4: a UTF-16 unit or an 8-bit byte
  std::string FontName;               // source 4: may be empty
  uint8_t EightBit = 0;               // source 4: Character is a byte of the layout's code page
};

struct TPasteResult {
  bool Nothing = false;       // nothing to paste
  int32_t ParEnds = 0;        // paragraph ends read (the loader's count)
  uint32_t Format = 0;        // the clipboard format read
  bool Picture = false;       // one picture, or read through the picture reader
  bool HasTableRows = false;
  bool OneWholeTable = false;  // exactly one table, first paragraph to last
};


// What the paste engine asks of layers above editing and of workers built elsewhere. Each
// default does nothing (or declines), so a paste without them still inserts its content.
class IPasteServices {
 public:
  virtual ~IPasteServices() = default;
  // Updates the fields of those codes in the current story.
  virtual void UpdateFields(TDoc& doc, const TFieldCodeSet& codes) {
    (void)doc;
    (void)codes;
  }
  // Inserts a HYPERLINK field to the address showing text, at the caret.
  virtual bool InsertHyperlink(TDoc& doc, const std::u16string& address, const std::u16string& text) {
    (void)doc;
    (void)address;
    (void)text;
    return false;
  }
  // Deletes the selected cells of the document (mode 1: delete the cells; 2 rows; 3 table).
  virtual bool DeleteCells(TDoc& doc, int32_t mode) {
    (void)doc;
    (void)mode;
    return false;
  }
  // Hands CF_HDROP data to the dispatcher (mode 1: insert into the document).
  virtual void OpenDroppedFiles(TDoc& doc, const std::vector<uint8_t>& drop, int32_t mode) {
    (void)doc;
    (void)drop;
    (void)mode;
  }
  // Renders the container's range as a clipboard web page (the page of a CF_HTML block,
  // with its fragment markers); false when there is no web-page writer.
  virtual bool WriteHtmlClip(TDoc& container, const TDocRange& range, std::string& page) {
    (void)container;
    (void)range;
    (void)page;
    return false;
  }
  // Saves the document (the clip bank at exit); false when it was not saved.
  virtual bool SaveDocument(TDoc& doc) {
    (void)doc;
    return false;
  }
  // A file read by a paste is added to the recent documents.
  virtual void AddRecentDocument(const std::string& fileName) { (void)fileName; }
  // The page-dependent field codes (Word field codes whose result depends on the page).
  virtual bool IsPageDependentField(int32_t code) const {
    return code == 33 || code == 26 || code == 37 || code == 72 || code == 13;
  }
};
IPasteServices& PasteServices();  // never null: the defaults when none is installed
IPasteServices* SetPasteServices(IPasteServices* services);

// What a paste reads into its scratch document: bytes in memory (Bytes set) or a file, in a
// format (0 RTF, 6 plain text, 7 detect: files only); UTF-16 plain text when the document's
// flag 135 is set. parEnds receives the paragraph ends before the main text's last paragraph.
struct TPasteLoad {
  int32_t Format = 0;
  const std::string* Bytes = nullptr;
  std::string FileName;
  // The target's bookmark names: a bookmark read under one of them is left out, so that a
  // paste never gives the target two bookmarks of one name.
  const TStrings* NamesInUse = nullptr;
};
using TPasteLoader = bool (*)(TDoc& doc, const TPasteLoad& load, int32_t& parEnds);
// The document loader as the paste engine reads through it (start-up installs the formats'
// one). Without one, RTF bytes are read through the document-I/O seam and nothing else.
TPasteLoader PasteLoader();
TPasteLoader SetPasteLoader(TPasteLoader loader);
// Reads through the installed loader (or the fallback above).
bool LoadPasteSource(TDoc& doc, const TPasteLoad& load, int32_t& parEnds);

// The paragraph ends of the source to insert: the reader's count, or one more when the
// source's main text ends with a table row, whose end mark must come along (the rest of the
// target's paragraph then follows the table).
int32_t ParagraphEndsToInsert(const TDoc& source, int32_t parEnds);

// The worker of action kind 14. False when nothing was pasted.
bool Paste(TDoc& doc, const TPasteData& data);
// Action kind 14 with a file as source (mode 3360).
void InsertFile(TDoc& doc, const std::string& fileName, int32_t format);
// Pastes the clipboard at the caret with the plain paste (the "^c" of a replacement).
void PasteClipboard(TDoc& doc);
// Appends the picture (an object of doc) to the end of doc's last main paragraph, before its
// terminator when it has one. No step is recorded: for scratch documents only.
void AppendPicture(TDoc& doc, TDocObject& picture);

// Flags of MoveOrCopyFragment.
enum : uint16_t {
  mfSelectPasted = 0x0002,  // the pasted text is selected (a drop)
  mfWriterOption = 0x0200,  // passes option bit 0x40 to the writer
  mfMove = 0x2000,
};
// The worker of action kind 18: copies or moves the fragment (else start..end) to target.
bool MoveOrCopyFragment(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                        const TDocPos& end, const TDocPos& target, uint16_t flags);

// The first " src=\"" address of an "HTML Format" text, cut at the first character that ends
// an address, trimmed; empty when there is none.
std::string HtmlPictureAddress(const std::string& html);

// A container document for clipboard content: the clip bank (no source) or a temporary
// container into which a selection is copied.
class TRaviziBank {
 public:
  explicit TRaviziBank(TDoc* source);
  ~TRaviziBank();
  TRaviziBank(const TRaviziBank&) = delete;
  TRaviziBank& operator=(const TRaviziBank&) = delete;

  TDoc& Doc() { return *doc_; }
  TDoc* Source() const { return source_; }
  // Replaces the container document (the clip bank loaded from its file).
  void ReplaceDoc(std::unique_ptr<TDoc> doc);

  // One paragraph holding only its mark.
  bool IsEmpty() const;
  // False only when empty and that paragraph carries no list.
  bool HoldsContent() const;
  // Copies the selection of the source document into the container (one operation).
  void TakeSelection(TDoc& source);
  // Pastes the container over each range of the target's selection, last first, as one
  // operation (action kind 15 calls it). False when nothing was pasted.
  bool PasteInto(TDoc& target);
  // Empties the container to one paragraph in the template's formats, as one operation.
  void Clear();

 private:
  TDoc* source_;
  std::unique_ptr<TDoc> doc_;
};

// The clip bank's file: the documents data folder plus "Ravovi Rora.rtf".
std::string GetClipBankFileName();
inline constexpr const char* kClipBankTitle = "Ravovi Rora";

// Installs the workers of action kinds 14 (TPasteData), 15 (the clip bank) and 18 (fragment
// or nil, start, end, target, 16-bit flags).
void RegisterPasteWorkers();
// Installs MoveOrCopyFragment and the clipboard paste as the replacement's hooks (Search.h).
void InstallSearchPasteHooks();

}  // namespace qv
