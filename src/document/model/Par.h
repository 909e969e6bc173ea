// Paragraphs and their encoded text stream.
//
// A paragraph keeps its text in two buffers that are always changed together:
// - Text, the stream: runs of 8-bit characters (bytes 32 to 255, in the code page of the
//   font in force) interleaved with 8-byte tags [0][code][0][value, 32-bit little-endian,
//   unaligned][1]. Attribute tags (codes 0-22) and field tags (30, 31) take no position;
//   every run byte and every other tag (23-29) is one position.
// - Codes, one position code per position, so that position n is byte n of Codes.
// The last position is the terminator: a paragraph mark, section break, cell or row end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/model/Formats.h"
#include "document/model/Handles.h"
#include "document/model/ModelAssert.h"
#include "document/model/WordLists.h"
#include "foundation/List.h"
#include "foundation/Memory.h"

namespace qv {

class TDoc;
class TPar;
class TSection;

inline constexpr int32_t kTagSize = 8;

// Tag codes; 0 to 22 set character attribute n (TCharAttr).
enum TTagCode : uint8_t {
  tcLastAttr = 22,
  tcSpecial = 23,       // a position code (the special character itself)
  tcUtf16 = 24,         // one UTF-16 code unit in the low 16 bits
  tcSectionBreak = 25,  // handle of the TSection the break ends
  tcCellEnd = 26,       // value 0
  tcRowEnd = 27,        // handle of the TTableRow
  tcPicture = 28,       // handle of the TDocObject
  tcObject = 29,        // handle of the TDocObject
  tcFieldStart = 30,    // handle of the TField
  tcFieldEnd = 31,      // handle of the TField
};

// Position codes; 32 to 255 are the 8-bit characters of runs.
enum TPosCode : uint8_t {
  pcParMark = 2,
  pcSectionBreak = 3,
  pcCellEnd = 4,
  pcRowEnd = 5,
  pcColumnBreak = 6,
  pcLineBreak = 7,
  pcPageBreak = 8,
  pcTab = 9,
  pcPicture = 10,
  pcObject = 11,
  pcNbSpace = 12,
  pcNbHyphen = 13,
  pcEmDash = 14,
  pcEnDash = 15,
  pcOptHyphen = 16,
  pcNoteMark = 17,
  pcUtf16 = 18,
  pcEnSpace = 19,
  pcEmSpace = 20,
  pcQuarterEmSpace = 21,
};

// The codes that end a paragraph: paragraph mark, section break, cell end, row end.
inline constexpr bool IsTerminatorCode(uint8_t code) { return code >= pcParMark && code <= pcRowEnd; }

// TPar::Flags bits.
enum TParFlag : uint16_t {
  pfLinesBuilt = 0x0001,
  pfNormalized = 0x0002,
  pfListLabel = 0x0004,  // the paragraph is a list label (a label paragraph, LabelPar)
  pfSymbolText = 0x0008,  // symbol-font text, UTF-16 characters or a SYMBOL field
  pfPlainTextValid = 0x0010,
  pfWordListValid = 0x0020,
  pfRaisedText = 0x0040,  // text with a non-zero vertical offset
  pfHasObject = 0x0080,   // a picture or object other than a horizontal rule
  pfHasRule = 0x0100,     // a horizontal rule
};

// TPar::LayoutValues: what box layout stores in a paragraph as it places it.
enum TParLayoutValue : int32_t {
  lvSpaceBefore = 0,  // the effective space before, twips
  lvSpaceAfter = 1,   // the effective space after, twips
  lvMergeTop = 2,     // the first paragraph of the merged cell the paragraph continues
};

inline bool IsZeroWidthTag(uint8_t code) {
  return code <= tcLastAttr || code >= tcFieldStart;
}
inline bool IsAttributeTag(uint8_t code) {
  return code <= tcLastAttr;
}

inline uint32_t TagValue(const uint8_t* tag) {
  return uint32_t{tag[3]} | uint32_t{tag[4]} << 8 | uint32_t{tag[5]} << 16 | uint32_t{tag[6]} << 24;
}

inline void WriteTag(uint8_t* at, uint8_t code, uint32_t value) {
  at[0] = 0;
  at[1] = code;
  at[2] = 0;
  at[3] = static_cast<uint8_t>(value);
  at[4] = static_cast<uint8_t>(value >> 8);
  at[5] = static_cast<uint8_t>(value >> 16);
  at[6] = static_cast<uint8_t>(value >> 24);
  at[7] = 1;
}

// The eight bytes before the offset form a tag (run bytes are never 1).
inline bool TagEndsAt(const uint8_t* data, int32_t offset) {
  return offset >= kTagSize && data[offset - 1] == 1;
}

// Grows the buffer by 8 and writes the tag at its end.
void AppendTag(TMemory& buffer, uint8_t code, uint32_t value);
// Grows the buffer by 8, moves the bytes from the offset up and writes the tag there.
void InsertTag(TMemory& buffer, int32_t offset, uint8_t code, uint32_t value);
// Bytes before the first zero byte within the limit (the limit when there is none): inline,
// sixteen bytes at a time (runs between tags are mostly short, and a call costs more than
// the scan), never reading past the limit.
inline int32_t TextRunLength(const uint8_t* p, int32_t limit) {
  int32_t n = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; n + 16 <= limit; n += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)));
    if (mask != 0) return n + __builtin_ctz(mask);
  }
#endif
  while (n < limit && p[n] != 0) ++n;
  return n;
}

// The code page runs in this registered font are read in: its character set's code page
// (foundation CharsetToCodePage), except that a symbol font and code pages below 1250 read
// as 1252.
int32_t RunCodePage(int32_t fontIndex);

// Converts n bytes of 8-bit text to exactly n UTF-16 units.
using TRunDecoder = void (*)(int32_t codePage, const uint8_t* bytes, int32_t n, char16_t* out);
// Installs a converter (nullptr restores the default); returns the previous one.
TRunDecoder SetRunDecoder(TRunDecoder decoder);
// The default converter: the platform's code-page conversion of the whole run (an unknown
// code page reads as 1252); the units a double-byte run does not fill are 0.
void DecodeRun(int32_t codePage, const uint8_t* bytes, int32_t n, char16_t* out);

// What the text core asks of layout. Layout installs its implementation at start-up; tests
// install stand-ins.
class IParLayout {
 public:
  virtual ~IParLayout() = default;
  // Returns every line of the paragraph to the line pool and empties its line list.
  virtual void ReleaseLines(TPar& par) = 0;
  // Builds the paragraph's lines from line firstLine on for the width in pixels.
  virtual void BuildLines(TPar& par, int32_t firstLine, int32_t widthPixels) = 0;
  // The document shows one of the two draft view modes.
  virtual bool IsDraftView(const TPar& par) const = 0;
  // Twips to pixels through the layout scale and the document's conversion at 100 %.
  virtual int32_t LayoutWidthPixels(const TPar& par, int32_t twips) const = 0;
};

IParLayout* ParLayout();
// Installs the layout (nullptr: none); returns the previous one. The caller keeps ownership.
IParLayout* SetParLayout(IParLayout* layout);

// A paragraph's layout put aside while its text is laid out elsewhere (a header or footer
// being edited during pagination): its lines, copies of its text and codes, and its flags.
struct TParLayoutRecord {
  TList* Lines = nullptr;  // owned while held
  TMemory Text;
  TMemory Codes;
  uint16_t Flags = 0;
  bool Held = false;
};

// What proofing and the word passes keep on a paragraph. Most paragraphs of a long document
// never carry any of it, so a paragraph makes the record on first use (TPar::ProofingData) and
// holds one pointer meanwhile; a record's fields start at the values a paragraph without one
// reads.
struct TParProofingData {
  // Spelling state, kept by proofing.
  uint32_t SpellStamp = 0;
  int32_t SpellFrom = 0;
  int32_t SpellTo = 0;
  std::unique_ptr<TMemory> SpellMarks;
  int32_t SpellMarkCount = 0;
  uint8_t HasMarksOfKind1 = 0;
  uint8_t HasMarksOfKind2 = 0;
  std::vector<uint32_t> SpellLanguageWords[2];
  // The words and phrases of the paragraph (valid while pfWordListValid is set).
  TParWordList Words;
};
inline const TParProofingData kNoParProofingData{};

class TPar {
 public:
  TPar();
  ~TPar();
  TPar(const TPar&) = delete;
  TPar& operator=(const TPar&) = delete;

  TDoc* Document = nullptr;
  uint16_t Flags = 0;
  TList* Lines = nullptr;  // the laid-out lines (layout's TLine objects), made by layout
  int32_t Index = 0;       // index in the document's paragraph list
  TParFormat Format;
  TMemory Text;                        // the text stream
  TMemory Codes;                       // one position code per position
  std::unique_ptr<TMemory> PlainText;  // UTF-16 cache, one unit per position
  int32_t LayoutValues[3] = {0, 0, 0};  // kept by layout (TParLayoutValue)
  TPar* LabelPar = nullptr;             // the list label paragraph, owned
  // On a list paragraph, written by list numbering: the level used (0 in a simple list) and
  // the number.
  int32_t EffectiveListLevel = 0;
  int32_t ListNumber = 0;
  // On a label paragraph: its list paragraph, the label's shift in layout units and the
  // scale (percent) of a picture bullet.
  TPar* OwnerPar = nullptr;
  int32_t LabelShift = 0;
  uint8_t LabelAlignment = 0;  // the level's alignment the label was made for
  int32_t BulletScaleX = 100;
  int32_t BulletScaleY = 100;

  // The spelling state and word list, made on first use (see TParProofingData).
  TParProofingData& ProofingData() {
    if (!proofing_) proofing_ = std::make_unique<TParProofingData>();
    return *proofing_;
  }
  // The record when one was made, else an empty one (all fields at their defaults).
  const TParProofingData& ProofingData() const { return proofing_ ? *proofing_ : kNoParProofingData; }
  // The record when one was made, else nullptr: resetting a field to its default needs none.
  TParProofingData* ProofingDataIfMade() { return proofing_.get(); }
  // Drops the record (every field back to its default).
  void DropProofingData() { proofing_.reset(); }

  // Length in positions.
  int32_t Length() const { return Codes.Count(); }

  // Byte offset in Text of the position (clamped to 0 .. Length - 1): the character itself,
  // behind the zero-width tags in front of it.
  int32_t StreamOffset(int32_t pos) const;

  // Moves field marks in front of attribute tags, removes redundant attribute tags, puts the
  // attribute tags before each position in ascending attribute order, removes trailing
  // attribute tags, and recomputes Flags bits 3 to 8. Runs only when bit 1 is clear. The
  // result is the stream's canonical form (same reading, same bytes).
  void Normalize();

  // Fills PlainText (normalising first) unless it is valid.
  void BuildPlainText();
  const char16_t* PlainChars() const {
    return PlainText ? reinterpret_cast<const char16_t*>(PlainText->Data()) : nullptr;
  }

  // The section that the paragraph's break ends, or nullptr.
  TSection* SectionBreak() const;
  // Positions of symbol-font characters and UTF-16 characters (normalising first).
  std::vector<int32_t> SymbolRunPositions();
  bool ContainsNoteMark() const;
  // The list (attribute 17) is set and its level (attribute 18) is numbered.
  bool IsInNumberedList() const;
  // Empty unless IsInNumberedList: the label paragraph's characters without the level's
  // follow character, then one blank when the level has a follow character and the
  // paragraph has more than one position.
  std::u16string ListLabelText() const;

  int32_t LineCount() const { return Lines ? Lines->Count() : 0; }
  // Returns the lines to the line pool. Without build, marks the paragraph for normalising
  // and layout; with build, normalises and lays it out for the width in twips.
  void RebuildLines(bool build, int32_t widthTwips);
  // Moves the lines into the record (the paragraph keeps none), copies Text, Codes and Flags
  // into it and clears the lines-built flag.
  void SaveLayout(TParLayoutRecord& record);
  // Returns the current lines to the line pool, takes the record's lines back, copies its
  // Text and Codes back (freeing the record's buffers) and restores its Flags. Nothing when
  // the record holds nothing.
  void RestoreLayout(TParLayoutRecord& record);

 private:
  std::unique_ptr<TParProofingData> proofing_;
};

// Takes a paragraph from the pool (or makes one) for the document.
TPar* GetPar(TDoc* document);
// Empties the paragraph and returns it to the pool, its label paragraph too.
void PutPar(TPar* par);
int32_t ParPoolCount();
int32_t ParPoolSlotCount();

// The text and code blocks of paragraphs put back. PutPar keeps them by size (blocks filled
// to their end, as readers make them, of up to kParBlockLargest bytes, kParBlockCacheLimit
// bytes in all; the rest are freed), and a reader that gives a finished paragraph a block of
// its exact size takes one of the size the heap would give for it: loading after closing a
// document then neither searches the heap for blocks nor files the closed document's blocks
// back into it one by one.
inline constexpr int32_t kParBlockLargest = 8192;
inline constexpr int64_t kParBlockCacheLimit = int64_t{32} << 20;
// A kept block of at least size bytes (1 .. kParBlockLargest) that the heap's own block for
// the size would not exceed, or nullptr when none is kept. The block belongs to the caller
// (std::free or TMemory::Adopt).
void* TakeParBlock(int32_t size);
// Keeps the buffer's block when it is full and fits the limits, else frees it; the buffer is
// left empty.
void KeepParBlock(TMemory& buffer);
// The bytes kept, and freeing them all (the program's memory back to the heap).
int64_t ParBlockCacheBytes();
void FreeParBlockCache();

// The gate for encoded text from outside (readers, pasted or stored content). Refused:
// - a tag cut short, without its closing 1, or with a code above 31; a run byte below 32;
// - a special character (23) outside 2..21, or one whose code belongs to a tag of its own
//   (section break 3, cell end 4, row end 5, picture 10, object 11, UTF-16 character 18);
// - a UTF-16 tag whose value does not fit 16 bits; a cell end whose value is not 0;
// - a section break, row end, picture, object or field mark whose handle names no live
//   object of that kind in the process-wide handle table;
// - a terminator (paragraph mark, section break, cell or row end) before the last position.
// Each returns nullptr when the text is sound, else the reason in one sentence.
//
// A whole paragraph: the checks above, the position codes matching the stream one for one,
// and a terminator as the last position.
const char* ParTextError(const uint8_t* text, int32_t textCount, const uint8_t* codes,
                         int32_t codeCount);
inline bool CheckParText(const uint8_t* text, int32_t textCount, const uint8_t* codes,
                         int32_t codeCount) {
  return ParTextError(text, textCount, codes, codeCount) == nullptr;
}
// A piece of encoded text without position codes (one paragraph's part of inserted content):
// with terminated, its last position is its one terminator; without, it holds none (and may
// hold no position at all).
const char* EncodedPieceError(const uint8_t* text, int32_t count, bool terminated);

}  // namespace qv
