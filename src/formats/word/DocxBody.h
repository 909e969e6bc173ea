// The DOCX reader's body: the main part, the note parts and the header/footer parts into
// paragraphs of the document (DocxBody.cpp: blocks, paragraphs, runs, text, fields, bookmarks
// and hyperlinks; DocxBodyParts.cpp: pictures, notes, headers and footers, text boxes and
// section properties; DocxTables.cpp: tables and table styles).
//
// Every element not known here is read as a container, so wrappers such as w:sdt, w:ins or
// w:smartTag pass their content through. Stories (notes, headers and footers) are read into
// paragraphs appended to the document and then moved to the load context's story lists; the
// state of the text being read is put aside meanwhile, so a story met in the middle of a run
// or of a table cell comes back to it unchanged.
//
// Bounds: complex fields nest at most kDocxMaxFieldDepth deep (a deeper "begin" makes no
// field); a row keeps at most kMaxCells cells (the paragraphs of further cells join the last
// one); cell edges stay within kDocxMaxCellEdge; and the text read may grow to
// kDocxOutputFactor times the package's uncompressed size (plus kDocxOutputAllowance) before
// the read stops with an error, because headers can be referenced again and again (a note is
// read at its first reference only).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/model/Document.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/DocxReaderImpl.h"

namespace qv {

inline constexpr int32_t kDocxMaxFieldDepth = 16;
inline constexpr int32_t kDocxMaxCellEdge = 31680;
inline constexpr int32_t kDocxDefaultGridColumn = 180;
inline constexpr int64_t kDocxOutputFactor = 64;
inline constexpr int64_t kDocxOutputAllowance = int64_t{16} << 20;
// Nested w:tblStyle references inside table styles' own properties are followed this deep.
inline constexpr int32_t kDocxMaxTableStyleNesting = 32;

// Property blocks of runs, paragraphs and (in the step-by-step read) table cells repeat byte
// for byte through a document; what one read to is kept by its bytes (the streamed body's
// memo, TXmlMemo), so a block met again is neither parsed nor read again. A block whose reading depends on more than its bytes and the
// styles, lists and fonts read before the body is never kept: one with section properties or
// a table style's condition mask (w:sectPr, w:cnfStyle), or East Asian font choices (which
// change the reader's state). At most kDocxMemoMaxEntries blocks of at most kDocxMemoMaxBytes
// in all are kept.
inline constexpr size_t kDocxMemoMaxEntries = 16384;
inline constexpr size_t kDocxMemoMaxBytes = size_t{4} << 20;
struct TDocxMemoEntry {
  std::string Bytes;
  // The run properties the block sets (for a paragraph: its mark's), in attribute order.
  std::vector<std::pair<int32_t, int32_t>> RunSets;
  // The font named last when it set the font: its registration is asked for again (its
  // answer may move while the document's fonts are registered).
  std::string FontName;
  TParFormat Own{};  // a paragraph's block: its own properties (ReadParagraphProperties)
  int32_t Tags = 0;  // the "<" in Bytes: at least the elements nested in the block
  // A cell's block (w:tcPr): the cell record it makes of a new cell. Kept and used only where
  // no table style's part applies to the cell (then the record follows from the bytes alone).
  TTableCell Cell{};
};

// A row format with what the reader keeps beside it: the table indent and the grid columns
// skipped before the first cell.
struct TDocxRow {
  std::unique_ptr<TTableRow> Row;
  int32_t Indent = 0;
  int32_t GridBefore = 0;
};

// An open complex field: its field once created, and where its result began.
struct TDocxOpenField {
  TField* Field = nullptr;
  uint8_t Locked = 0;  // w:fldLock of the "begin" mark
  TPar* ResultPar = nullptr;
  int32_t ResultLength = 0;
};

// The state of the text being read; a story starts a fresh one.
struct TDocxTextState {
  TCharFormat RunFormat{};
  TCharFormat ParagraphBaseFormat{};
  TCharFormat WrittenFormat{};
  bool InParagraph = false;
  // Complex fields.
  int32_t FieldDepth = 0;
  int32_t FieldOverflow = 0;  // "begin"s beyond the depth limit still open
  std::array<std::u16string, kDocxMaxFieldDepth + 1> FieldInstructions;
  std::array<uint8_t, kDocxMaxFieldDepth + 1> InInstruction{};
  std::vector<TDocxOpenField> FieldStack;
  TField* PendingNoteRef = nullptr;
  // Tables.
  int32_t TableDepth = 0;
  std::vector<int32_t> TableGrid;
  int32_t GridIndex = 0;
  TDocxRow* TableBaseRow = nullptr;
  std::unique_ptr<TDocxRow> CurrentRow;
  int32_t CellCount = 0;
  int32_t LastCellEndPar = -1;  // the paragraph holding the row's last cell-end mark
  std::vector<const TXML*> TableStyleChain;
  std::unordered_set<const TXML*> AppliedTableStyles;
  std::string CnfMask;
  // The first paragraph of the story (notes and headers: paragraphs before it are not theirs).
  int32_t StoryFirst = 0;
};

// What an element's reading keeps from its start to its end (the tree read holds it on the
// stack around the children; the step-by-step read around the steps of its content).
struct TDocxParagraphRead {
  std::string SavedMask;
  const TXML* PPr = nullptr;
  const TDocxMemoEntry* Kept = nullptr;
  TParFormat Own{};
};
struct TDocxFieldRead {
  TField* Field = nullptr;
  TPar* StartPar = nullptr;
  int32_t Length = 0;
};
struct TDocxTableRead {
  std::vector<const TXML*> SavedChain;
  std::unordered_set<const TXML*> SavedApplied;
  std::vector<int32_t> SavedGrid;
  int32_t SavedGridIndex = 0;
  std::unique_ptr<TDocxRow> SavedRow;
  TDocxRow* SavedBase = nullptr;
  int32_t SavedCells = 0;
  int32_t SavedLastCell = -1;
  TDocxRow Base;
  int32_t FirstPar = 0;
};
struct TDocxRowRead {
  size_t ChainLength = 0;
  std::string SavedMask;
};
struct TDocxCellRead {
  std::string SavedMask;
  bool Extra = false;
  int32_t ParsBefore = 0;
};

class TDocxBody {
 public:
  explicit TDocxBody(TDocxReader& reader);

  void ReadBody(const TXML* body);
  // The same over the main part's bytes as they come from the source (bytes: how many there
  // are, for the progress bar): each block of the body is parsed, read and freed in turn.
  void ReadStreamedBody(const TXmlByteSource& source, size_t bytes);
  // The same without a tree for each block: the body's elements are read step by step as
  // they come (TXmlPull), and only property blocks and the elements read from their
  // properties (pictures, symbols, field marks, bookmarks, sections, text boxes) are parsed
  // whole. An element whose properties do not come first (a paragraph whose w:pPr follows
  // other content, a table, row or cell likewise) is parsed whole and read as a tree.
  void ReadPulledBody(const TXmlByteSource& source, size_t bytes);

  // ---- Blocks, paragraphs and runs (DocxBody.cpp) ----
  void ReadDocxBlock(const TXML* element, bool progress);
  void StartBody();
  void EndBody();
  void ReadDocxElement(const TXML* element);
  void ReadDocxChildren(const TXML* element);
  void ReadParagraph(const TXML* p);
  void BeginParagraph(const TXML* p, TDocxParagraphRead& read);
  // The same from the paragraph's first w:pPr (EmptyXmlNode() when none) and, when the memo
  // knows that block, its entry (pPr may then stand for nothing).
  void BeginParagraphWith(const TXML* pPr, const TDocxMemoEntry* kept, TDocxParagraphRead& read);
  void EndParagraph(TDocxParagraphRead& read);
  void ReadRun(const TXML* r);
  void ReadRunChild(const TXML* child);
  void ReadText(const TXML* t);
  // The same for a text of those plain bytes (TXML::PlainText) or, without them, those units.
  void ReadTextOf(std::string_view plain, const std::u16string& text);
  void ReadSymbol(const TXML* sym);
  void ReadBreak(const TXML* br);
  void ReadComplexField(const TXML* fldChar);
  void ReadSimpleField(const TXML* fld);
  void BeginSimpleField(const TXML* fld, TDocxFieldRead& read);
  void EndSimpleField(const TDocxFieldRead& read);
  void ReadHyperlink(const TXML* link);
  void BeginHyperlink(const TXML* link, TDocxFieldRead& read);
  void EndHyperlink(const TDocxFieldRead& read);
  void ReadBookmarkStart(const TXML* element);
  void ReadBookmarkEnd(const TXML* element);
  void EmitRunFormat();
  // The current paragraph's characters: special codes, UTF-16 characters, 8-bit runs.
  void AppendSpecial(uint8_t code);
  void AppendUtf16(char16_t ch);
  void AppendBytes(const char* bytes, int32_t n);
  void AppendTagOnly(uint8_t code, uint32_t value);
  // Starts a new current paragraph after the one just finished.
  void NewParagraph();
  // The paragraph a field or bookmark ending now ends in: the current one when it holds
  // characters, else the story's previous one (the end tag then follows its mark).
  TPar* EndTargetParagraph(bool keepCurrent);
  void EndOpenField(TField* field);
  void AddOpenField(TField* field);
  // The story has grown: stops the read once the output passes its bound.
  void CountOutput(int64_t bytes);
  bool TocFieldOpen() const;
  bool InMainPart() const { return R.CurrentPart == R.MainPart; }

  // ---- Pictures, notes, headers and footers, text boxes, sections (DocxBodyParts.cpp) ----
  void ReadDrawing(const TXML* drawing);
  TDocObject* ReadDocxPicture(const TXML* element);
  TDocObject* ReadVmlPicture(const TXML* element);
  void ApplyPictureScale(TDocObject& picture);
  void AppendPicture(TDocObject* picture);
  void ReadNote(const TXML* reference, int32_t kind);
  void ReadHeaderFooter(int32_t slot, const std::string& id);
  void ReadTextBox(const TXML* content);
  void ReadSectionProperties(const TXML* sectPr);
  // Ends the fields that the story opened, in its last paragraph.
  void CloseStoryFields(int32_t openBefore);
  // The story's trailing open paragraph: one with characters gets a paragraph mark; an empty
  // one goes, its field tags moving behind the previous paragraph. False when the story has
  // no paragraph of its own but that one (then it is left as it is).
  bool FinishStoryParagraphs();
  void MoveToStory(int32_t first, int32_t story);
  // The w:footnote or w:endnote elements of a notes part by id, built once per part.
  const TXML* FindNote(const TXML* part, const std::string& id);
  // The relationship of CurrentPart with that id, EmptyXmlNode() when none (an index per
  // relationships tree, built once, so many links cost no search each).
  const TXML* FindRelation(const std::u16string& id);

  // ---- Tables (DocxTables.cpp) ----
  void ReadTable(const TXML* tbl);
  void BeginTable(const TXML* tbl, TDocxTableRead& read);
  void EndTable(TDocxTableRead& read);
  void ReadTableRow(const TXML* tr);
  void BeginTableRow(const TXML* tr, TDocxRowRead& read);
  void EndTableRow(const TDocxRowRead& read);
  void ReadTableCell(const TXML* tc);
  void BeginTableCell(const TXML* tc, TDocxCellRead& read);
  // The same from the cell's first w:tcPr (EmptyXmlNode() when none) and, when the memo knows
  // that block, its entry (tcPr may then stand for nothing).
  void BeginTableCellWith(const TXML* tcPr, const TDocxMemoEntry* kept, TDocxCellRead& read);
  void EndTableCell(const TDocxCellRead& read);

  // ---- Step by step (DocxBodyPull.cpp) ----
  // The open element's children, each read as ReadDocxElement reads it.
  void PullChildren();
  // The child the last step found, read as ReadDocxElement reads it.
  void PullElement();
  // The child parsed whole and read as a tree.
  void PullAsTree();
  // The child entered and its children read.
  void PullContainer();
  void PullParagraph();
  void PullText();
  // A run of the common shape read straight from the input; false (nothing read) otherwise.
  bool PullPlainRun();
  void PullSimpleField(bool hyperlink);
  void PullTable();
  void PullTableRow();
  void PullTableCell();
  // Captures the open element's leading children among names (each name's first one) before
  // its other content. True when every name whose child exists was found so (the element may
  // be read step by step); false when one follows other content (the element is then read
  // whole: Complete). held gets the children captured, in order.
  bool PullLeading(std::initializer_list<std::string_view> names, std::vector<TXML*>& held);
  void ReleaseHeld(std::vector<TXML*>& held);
  void ReadTableProperties(const TXML* element, TDocxRow& row);
  void ApplyTableStyle(const std::string& id, TDocxRow& row);
  void ReadRowProperties(const TXML* trPr, TDocxRow& row);
  void ReadCellProperties(const TXML* tcPr, TTableCell& cell);
  void AddCnfStyle(const TXML* element);
  std::vector<const TXML*> ConditionalTableParts() const;
  // The conditional parts' run and paragraph properties (only at table depth 1).
  void AddTableRunProperties(TCharFormat& format);
  void AddTableParagraphProperties(TParFormat& format);
  const TXML* FindTableStyle(const std::string& id);

  TDocxReader& R;
  TLoadContext& Context;
  TDoc& Doc;
  TDocxTextState S;

  bool InHeaderFooter = false;
  TXmlPull* Pull = nullptr;  // the step-by-step read under way
  // While a cell's leading properties are captured step by step where no table style applies:
  // a cell block (w:tcPr) met before may stand for itself (see TDocxMemoEntry::Cell).
  bool CellMemoOpen = false;
  int32_t PictureWidth = 0;  // EMU
  int32_t PictureHeight = 0;

 private:
  // The property memo (see TDocxMemoEntry).
  const TDocxMemoEntry* FindMemo(std::string_view bytes) const;
  // The block among those FindMemo found last whose bytes begin the input (a block's bytes
  // are one whole element, so at most one does); nullptr when none.
  const TDocxMemoEntry* RecentMemoAt(std::string_view input) const;
  // The run properties of rPr into format, from the memo when the node stands for a kept
  // block; a block read is kept when it may be.
  void ReadRunPropertiesKept(TCharFormat& format, const TXML* rPr);
  void ApplyRunSets(TCharFormat& format, const TDocxMemoEntry& entry) const;
  // Fills the entry's run part from rPr, read just before; false when it may not be kept.
  bool MemoRunSets(TDocxMemoEntry& entry, const TXML* rPr);
  void KeepMemo(std::unique_ptr<TDocxMemoEntry> entry);
  std::unordered_map<std::string_view, std::unique_ptr<TDocxMemoEntry>> memo_;
  // The entries FindMemo found last, the last found first (cleared with memo_): each with its
  // bytes' size and the eight bytes DocxMemoTail takes, compared before the bytes.
  struct TDocxRecentMemo {
    size_t Size = 0;
    uint64_t Tail = 0;
    const TDocxMemoEntry* Entry = nullptr;
  };
  mutable std::array<TDocxRecentMemo, 16> recentMemo_{};
  size_t memoBytes_ = 0;

  // Style formats, the whole list resolved at the first question (the body adds no style).
  const TCharFormat& StyleCharFormat(int32_t style);
  const TParFormat& StyleParFormat(int32_t style);
  void ResolveStyles();
  bool stylesResolved_ = false;
  std::vector<TCharFormat> styleChars_;
  std::vector<TParFormat> styleParFormats_;

  // The bytes of property blocks held over the steps of their element (Raw points here).
  // (The first pulledRawCount_ are in use; a deque, so that they stay where they are.)
  std::deque<std::string> pulledRaw_;
  size_t pulledRawCount_ = 0;
  std::unordered_map<const TField*, int32_t> openIndex_;
  std::unordered_set<std::string> bookmarkNames_;
  std::unordered_map<int32_t, std::vector<TField*>> openBookmarks_;
  std::unordered_map<const TXML*, std::unordered_map<std::string, const TXML*>> notesById_;
  // The ids of the footnotes (0) and endnotes (1) read so far: each note is read once.
  std::array<std::unordered_set<std::string>, 2> notesRead_;
  std::unordered_map<const TXML*, std::unordered_map<std::u16string, const TXML*>> relationsById_;
  std::unordered_map<std::string, const TXML*> tableStyles_;
  bool tableStylesIndexed_ = false;
  bool defaultTableStyleFound_ = false;
  const TXML* defaultTableStyle_ = nullptr;
  int32_t tableStyleNesting_ = 0;
  int64_t output_ = 0;
  int64_t outputLimit_ = 0;
  // The buffers body paragraphs grow in (NewParagraph).
  TReaderSpareBuffers spares_;
  // ReadText's scratch: the 8-bit form of a text and its code-page runs.
  std::string textBytes_;
  std::vector<int32_t> textEnds_;
  std::vector<uint32_t> textPages_;
  std::u16string textWide_;  // plain text widened, when the split must read it
  // ReadText's last font registration asked for: face, character set, answer.
  int32_t lastFace_ = -1;
  int32_t lastCharset_ = -1;
  int32_t lastFont_ = -1;
};

}  // namespace qv
