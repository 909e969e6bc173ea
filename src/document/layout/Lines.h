// Lines: one laid-out line of a paragraph, the process-wide line pool, the interned measuring
// formats and the line filler that turns a slice of a paragraph's text stream into a line.
//
// A line covers StreamLength bytes of its paragraph's text stream from StreamOffset, and
// Count positions from FirstPos. Positions[k] is the x (layout units) after k characters:
// Positions[0] is the line start, Count + 1 entries are valid. While a line is filled its
// positions are 32-bit entries of a buffer the filler lends; a kept line holds them as
// 16-bit offsets from a base when they all lie within 32767 units of it (nearly every line:
// half the bytes), else as 32-bit entries. Vertical metrics are layout
// units while the line is filled. The filler's measuring format, its break snapshot and the
// measuring font are process-wide: one filling at a time, on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/model/Document.h"

namespace qv {

class TBox;

// TLine::Flags.
enum TLineFlag : uint8_t {
  lfHyphenated = 0x01,      // ends at a hyphenation point (its hyphen is in the last position)
  lfPainting = 0x02,        // set by the line painter for the length of one paint
  lfFittedObject = 0x04,    // holds an object scaled to fit its area
  lfHorizontalRule = 0x08,  // holds a horizontal line alone
  lfFieldShading = 0x10,    // may carry field shading
  lfHighlight = 0x20,       // a highlight colour occurs on the line
};

inline constexpr uint32_t kNoZoomKey = 0x80000000u;
// Bytes of a positions array at the start of a filling.
inline constexpr int32_t kMinPositionBytes = 320;

// The x positions of one line: a block from the width-block pool holding either 32-bit
// entries or 16-bit offsets from a base. A plain handle: the line frees the block (Free).
// Writing an entry that does not fit as an offset turns the block into 32-bit entries.
class TLinePositions {
 public:
  class TRef;

  TLinePositions() = default;
  // 32-bit entries in a block of the given capacity (bytes).
  static TLinePositions Wide(int32_t* block, int32_t bytes) {
    TLinePositions p;
    p.block_ = block;
    p.bytes_ = block ? bytes & ~kNarrowBit : 0;
    return p;
  }
  // Entries 0 .. count of the 32-bit source in a new pooled block of their size: 16-bit
  // offsets when every entry lies within the range of one, else 32-bit.
  static TLinePositions Kept(const int32_t* source, int32_t count);

  int32_t operator[](int32_t k) const {
    return IsNarrow() ? base_ + static_cast<const int16_t*>(block_)[k] : static_cast<const int32_t*>(block_)[k];
  }
  inline TRef operator[](int32_t k);
  void Set(int32_t k, int32_t x) {
    if (!IsNarrow()) {
      static_cast<int32_t*>(block_)[k] = x;
      return;
    }
    const int64_t offset = int64_t{x} - base_;
    if (offset < INT16_MIN || offset > INT16_MAX) {
      Widen();
      static_cast<int32_t*>(block_)[k] = x;
      return;
    }
    static_cast<int16_t*>(block_)[k] = static_cast<int16_t>(offset);
  }
  // Copies entries 0 .. count - 1 out as 32-bit values.
  void CopyTo(int32_t* out, int32_t count) const;

  explicit operator bool() const { return block_ != nullptr; }
  // The 32-bit entries (nullptr while they are held as offsets or there is no block).
  int32_t* Buffer() const { return IsNarrow() ? nullptr : static_cast<int32_t*>(block_); }
  const void* Block() const { return block_; }
  // Capacity of the block in bytes.
  int32_t Bytes() const { return bytes_ & ~kNarrowBit; }
  bool IsNarrow() const { return (bytes_ & kNarrowBit) != 0; }
  // Returns the block to the pool; no positions are left.
  void Free();
  // Offsets become 32-bit entries in a block twice the size (nothing for 32-bit entries).
  void Widen();

 private:
  // Block capacities are whole multiples of 16 bytes, so the lowest bit of the capacity
  // field says whether the block holds offsets (it keeps the line record 8 bytes smaller).
  static constexpr int32_t kNarrowBit = 1;

  void* block_ = nullptr;
  int32_t bytes_ = 0;
  int32_t base_ = 0;
};

// One entry read and written through the line's positions (x = v, x += d, x -= d).
class TLinePositions::TRef {
 public:
  TRef(TLinePositions& positions, int32_t k) : positions_(positions), k_(k) {}
  operator int32_t() const { return static_cast<const TLinePositions&>(positions_)[k_]; }
  TRef& operator=(int32_t x) {
    positions_.Set(k_, x);
    return *this;
  }
  TRef& operator=(const TRef& other) { return *this = static_cast<int32_t>(other); }
  TRef& operator+=(int32_t d) { return *this = static_cast<int32_t>(int64_t{*this} + d); }
  TRef& operator-=(int32_t d) { return *this = static_cast<int32_t>(int64_t{*this} - d); }

 private:
  TLinePositions& positions_;
  int32_t k_;
};

inline TLinePositions::TRef TLinePositions::operator[](int32_t k) {
  return TRef(*this, k);
}

// The fields of a line that only some lines need, in a record of its own: the screen widths
// (lines painted or hit at a zoom), the field shading stamp (painted lines), the note
// references ending on the line and a label paragraph's own metrics. A long document's lines
// are mostly laid out and never painted, so a line holds one pointer until a field is set.
struct TLineExtras {
  int32_t* ScreenWidths = nullptr;  // zoomed pixels, one per character
  TField* FootnoteRef = nullptr;    // the last note references whose end tags lie on the line
  TField* EndnoteRef = nullptr;
  int32_t ScreenWidthBytes = 0;
  uint32_t ZoomKey = kNoZoomKey;  // the zoom pair the screen widths are valid for
  uint32_t FieldShadingStamp = 0;
  // On lines of a label paragraph: its own metrics before they were shared.
  int32_t LabelAscent = 0;
  int32_t LabelTextAscent = 0;
  int32_t LabelRawAscent = 0;
};
inline const TLineExtras kNoLineExtras{};

class TLine {
 public:
  TLine() = default;
  // Frees both arrays and clears the line's slot in its box.
  ~TLine();
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;

  // Pointers first, then the 32-bit fields, so that the record has no padding holes.
  TPar* Par = nullptr;
  TBox* Box = nullptr;
  TLinePositions Positions;  // layout units
  int32_t LeftEdge = 0;      // document pixels
  int32_t TextAscent = 0;    // the largest font ascent, objects not counted
  int32_t FormatIndex = 0;     // interned measuring format at the line start
  int32_t AvailableWidth = 0;  // layout units
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t RawAscent = 0;
  int32_t StreamOffset = 0;
  int32_t StreamLength = 0;
  int32_t Height = 0;  // document pixels
  int32_t Top = 0;     // twips from the top of the box
  int32_t FirstPos = 0;
  int32_t Count = 0;
  int32_t BoxIndex = 0;
  int32_t LineIndex = 0;
  uint8_t Flags = 0;

  // The fields only some lines need (TLineExtras), at their defaults while the line holds no
  // record: reading never makes one.
  const TLineExtras& Extras() const { return extras_ ? *extras_ : kNoLineExtras; }
  // The record, made on first use.
  TLineExtras& EditExtras() {
    if (!extras_) extras_ = std::make_unique<TLineExtras>();
    return *extras_;
  }
  // The note references (nullptr: none); a line without a record makes none for two nils.
  void SetNoteRefs(TField* footnote, TField* endnote) {
    if (!extras_ && !footnote && !endnote) return;
    TLineExtras& extras = EditExtras();
    extras.FootnoteRef = footnote;
    extras.EndnoteRef = endnote;
  }
  // The screen widths are measured again at the next need.
  void ForgetScreenWidths() {
    if (extras_) extras_->ZoomKey = kNoZoomKey;
  }
  // Returns the screen widths' block to the pool.
  void FreeScreenWidths();

  // Lines come from slabs of the line pool (no heap block per line); only the pool makes and
  // frees them.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size) noexcept;

  // Grows the positions array (32-bit entries) to the smallest 224 + 32k bytes (k >= 1)
  // that holds the request; raises EOutOfMemory when no memory is left.
  void GrowWidthArray(int32_t bytes);
  // Stores x as entry Count + 1 (the caller raises Count).
  void AppendPosition(int32_t x);
  // After a filling in a shared buffer (32-bit Positions): copies the Count + 1 positions
  // into a block of their size (TLinePositions::Kept), which the line keeps, and hands the
  // buffer (grown perhaps) back.
  void KeepPositions(int32_t*& buffer, int32_t& bufferBytes);
  // Fills the line from the slice of its paragraph's text stream and advances the slice past
  // the bytes the line took.
  void FillFromText(uint8_t*& slice, int32_t& remaining);
  // Looks for hyphen points in the word that overflows the line (the filler's break index
  // and the offset of the character being decided): true when the filler is to walk the
  // word again as a hyphenation pass.
  bool TryHyphenation(int32_t breakIndex, int32_t offset);

  // ---- Painting (LinePaint.h) ----
  // Draws the line at the pixel origin of its box's left edge (x) and its own top (y) on dc:
  // the screen surface's context when document flag 3 is clear, else any device.
  void Paint(gdi::HDC dc, int32_t x, int32_t y);

  // ---- Metrics and screen positions ----
  // Aligns the positions and turns ascent, descent and height into document pixels (line
  // spacing, space before and after included).
  void ComputeHeight();
  // Moves the positions for a centred, right or justified paragraph.
  void AlignPositions();
  // Makes ScreenWidths valid for the document's zoom pair (measuring the line at the zoom).
  void UpdateScreenWidths();
  // Document-pixel x of the boundary after n characters.
  int32_t CharX(int32_t n);
  // The boundary nearest the document-pixel x (the later one on a tie); never behind the
  // paragraph mark.
  int32_t CharIndexAtX(int32_t x);
  // The boundaries between the window's two block-selection x positions (both 0 when they
  // are equal).
  void CharsBetweenX(int32_t& first, int32_t& last);
  // Document pixels of the paragraph's effective space before that the line carries.
  int32_t SpaceBefore() const;
  // Zoomed pixels: the height, at least the distance to the next line of the box, at least 1.
  int32_t PixelHeight() const;
  // Appends the ranges of the note texts (kind 0 footnotes, else endnotes) whose references
  // end on the line.
  void CollectNoteRanges(int32_t kind, TCompoundFragment& fragment) const;

  // The paragraph has a label paragraph with a position, the line is the first or follows
  // only breaks, and it is not a lone column or page break.
  bool CarriesListLabel() const;
  // Every position of the paragraph before the line is a column or page break.
  bool FollowsOnlyBreaks() const;
  // The last character is a column, line or page break.
  bool EndsWithBreak() const;
  // The last character is a column or page break (or such a break followed by the paragraph's
  // mark), or a section break before a section that starts on a new page.
  bool EndsWithPageOrColumnBreak() const;
  // One character that is a page or column break (or such a section break), or such a break
  // and the paragraph's mark.
  bool IsLoneBreak() const;
  // The line ends with a page or column break and the paragraph's mark behind it.
  bool IsBreakBeforeMark() const;
  // The selection is one lone object in this paragraph at an offset of this line.
  bool HoldsSelectedObject() const;
  // The line is its paragraph's last.
  bool IsLastOfParagraph() const;
  // The line's x start (layout units) by the paragraph's indents.
  int32_t LineStartX() const;
  // The code of character i of the line (0 beyond the paragraph's positions).
  uint8_t CodeAt(int32_t i) const {
    const int32_t at = FirstPos + i;
    return at >= 0 && at < Par->Codes.Count() ? Par->Codes.Data()[at] : 0;
  }

 private:
  std::unique_ptr<TLineExtras> extras_;
};

// A line's placement, kept while its paragraph is broken again.
class TPaginatedLineInfo {
 public:
  explicit TPaginatedLineInfo(const TLine& line)
      : Box(line.Box), BoxIndex(line.BoxIndex), Top(line.Top), Flags(line.Flags),
        Height(line.Height), Count(line.Count) {}
  // Puts back the box, the index in it and the top.
  void Restore(TLine& line) const {
    line.Box = Box;
    line.BoxIndex = BoxIndex;
    line.Top = Top;
  }

  TBox* Box;
  int32_t BoxIndex;
  int32_t Top;
  uint8_t Flags;
  int32_t Height;
  int32_t Count;
};

// Blocks of the position and screen-width arrays: sizes in steps of 16 bytes (capacity
// receives the size given), small ones pooled by size and reused. Raises EOutOfMemory.
int32_t* TakeWidthBlock(int32_t bytes, int32_t& capacity);
void ReturnWidthBlock(int32_t* block, int32_t capacity);
// The bytes held by the pool's slabs (the benchmarks' memory figures).
int64_t WidthBlockSlabBytes();

// Takes a line from the pool (or makes one) for the paragraph, continuing after its last line,
// with the interned measuring format.
TLine* GetLine(TPar& par);
// Takes the line out of its box, frees its arrays and pools it.
void PutLine(TLine* line);
int32_t LinePoolCount();
// Frees the pooled lines (shut-down and tests).
void FreeLinePool();

// The index of the format in the document's table of interned formats (appended when new).
int32_t InternCharFormat(TDoc& doc, const TCharFormat& format);
// Entry index with size and a positive kerning threshold converted back from layout units;
// the default format for an index that is not in the table.
void GetInternedCharFormat(const TDoc& doc, TCharFormat& format, int32_t index);
int32_t InternedCharFormatCount(const TDoc& doc);

// The font of the measuring format's character set needs measuring through UTF-16.
bool NeedsWideMeasuring();

// Builds the paragraph's lines from line firstLine on for the width in layout units, then
// computes their heights, last line first.
void BuildLines(TPar& par, int32_t firstLine, int32_t width);
// widths[i] = positions[i + 1] - positions[i] for i below count.
void PositionsToWidths(const int32_t* positions, int32_t* widths, int32_t count);
// The screen widths (zoomed pixels) of a line from its layout positions, the widths measured
// at the zoom and its position codes (tabs take the rest up to their position): whole
// pixels with the remainders carried in 800ths and spread over the widest measured glyphs.
void SpreadScreenWidths(const int32_t* positions, const int32_t* measured, const uint8_t* codes,
                        int32_t count, int32_t layoutZoom, int32_t zoom, int32_t* widths);
// Selects the measuring format's font for the document's next filling (internal to layout).
void SelectMeasuringFont(TDoc& doc);
// Returns every line of the paragraph to the pool.
void ReleaseLines(TPar& par);
// The line holding position p (searching from line lowest); at a line's first position the
// previous line when preferPrevious or when that one does not end with a break; the last
// line examined when none holds it; -1 without lines.
int32_t LineAtOffset(const TPar& par, int32_t p, int32_t lowest, bool preferPrevious);
inline TLine* LineOf(const TPar& par, int32_t index) {
  return static_cast<TLine*>(par.Lines->Get(index));
}

// The paragraph layout the text core calls (TPar::RebuildLines); start-up installs it with
// SetParLayout.
IParLayout& LineLayout();

}  // namespace qv
