// Table rows. A table is a run of table paragraphs; the row-end mark of each row carries a
// TTableRow, the row's format. The format part of a row (TRowFormat) is a plain value: table
// operations copy it as a row image, change the copy and compare images word by word.
//
// Every row has a fixed serialised image of kRowWords 32-bit words, each field at a fixed
// word offset (the kw... constants), written and read field by field. A row image is the
// first kRowImageWords of it: everything before RowIndex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

#include "document/model/DocPos.h"
#include "document/model/Formats.h"
#include "document/model/Handles.h"

namespace qv {

inline constexpr int32_t kMaxCells = 63;
// Two border positions closer than this many twips are the same border.
inline constexpr int32_t kBorderTolerance = 4;
// Bounds of the row-end pseudo cell.
inline constexpr int32_t kRowEndBound = 0x3FFFFFFF;
inline constexpr int32_t kBorderNone = 255;  // border style "none"

struct TTableBorder {
  int32_t Width = 0;  // twips
  int32_t Style = kBorderNone;
  int32_t Color = kAutoColor;
  // Kept by the table layout.
  int32_t ResolvedWidth = 0;  // at the shared edge
  int32_t OwnWidth = 0;       // 0 for style 255 or width 0
  int32_t PixelWidth = 0;
};
inline constexpr int32_t kBorderWords = 6;

// The border of a new cell: width 10, single line, automatic colour.
TTableBorder DefaultCellBorder();

enum TBorderSide : int32_t { bsLeft = 0, bsTop = 1, bsRight = 2, bsBottom = 3 };

struct TTableCell {
  int32_t RightEdge = kMixed;  // kMixed: not yet set (the layout divides the width)
  uint8_t RelativeWidth = 0;
  int32_t PaddingTop = kMixed;  // kMixed: the row's
  int32_t PaddingLeft = kMixed;
  int32_t PaddingRight = kMixed;
  int32_t PaddingBottom = kMixed;
  uint8_t VerticalAlignment = 0;  // 0 top, 1 centre, 2 bottom
  uint8_t MergeFirst = 0;
  uint8_t MergeMember = 0;
  std::array<TTableBorder, 4> Borders{};  // left, top, right, bottom
  int32_t BackColor = kAutoColor;
  int32_t PatternColor = kMixed;
  int32_t Shading = kMixed;  // 0 to 10000
  // The reader sets the first to 1 for a cell it makes; both are scratch words of one
  // operation otherwise.
  uint32_t Scratch1 = 0;
  uint32_t Scratch2 = 0;

  bool IsContinuation() const { return MergeMember != 0 && MergeFirst == 0; }
  bool IsGroupFirst() const { return MergeMember != 0 && MergeFirst != 0; }
};

// The kMaxCells cells of a row, as an array of that size: a cell that was never written reads
// as a default cell and holds no memory, so that a row costs what its used cells need (a row
// of a few cells, not 63 cells of some 150 bytes). Cells are kept in blocks of
// kCellsPerBlock, made on the first write to one of their cells: a cell's address never
// changes while its row lives, as with an array.
class TCellArray {
 public:
  static constexpr size_t kCellsPerBlock = 4;

  template <bool Const>
  class TIterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TTableCell;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const TTableCell*, TTableCell*>;
    using reference = std::conditional_t<Const, const TTableCell&, TTableCell&>;
    using TOwner = std::conditional_t<Const, const TCellArray, TCellArray>;

    TIterator() = default;
    TIterator(TOwner* cells, std::ptrdiff_t index) : cells_(cells), index_(index) {}
    reference operator*() const { return (*cells_)[static_cast<size_t>(index_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](std::ptrdiff_t n) const { return *(*this + n); }
    TIterator& operator++() { ++index_; return *this; }
    TIterator operator++(int) { TIterator t = *this; ++index_; return t; }
    TIterator& operator--() { --index_; return *this; }
    TIterator operator--(int) { TIterator t = *this; --index_; return t; }
    TIterator& operator+=(std::ptrdiff_t n) { index_ += n; return *this; }
    TIterator& operator-=(std::ptrdiff_t n) { index_ -= n; return *this; }
    friend TIterator operator+(TIterator i, std::ptrdiff_t n) { return i += n; }
    friend TIterator operator+(std::ptrdiff_t n, TIterator i) { return i += n; }
    friend TIterator operator-(TIterator i, std::ptrdiff_t n) { return i -= n; }
    friend std::ptrdiff_t operator-(const TIterator& a, const TIterator& b) { return a.index_ - b.index_; }
    friend bool operator==(const TIterator& a, const TIterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const TIterator& a, const TIterator& b) { return a.index_ != b.index_; }
    friend bool operator<(const TIterator& a, const TIterator& b) { return a.index_ < b.index_; }
    friend bool operator>(const TIterator& a, const TIterator& b) { return a.index_ > b.index_; }
    friend bool operator<=(const TIterator& a, const TIterator& b) { return a.index_ <= b.index_; }
    friend bool operator>=(const TIterator& a, const TIterator& b) { return a.index_ >= b.index_; }

   private:
    TOwner* cells_ = nullptr;
    std::ptrdiff_t index_ = 0;
  };
  using iterator = TIterator<false>;
  using const_iterator = TIterator<true>;

  TCellArray() = default;
  TCellArray(const TCellArray& other) { *this = other; }
  TCellArray(TCellArray&&) noexcept = default;
  TCellArray& operator=(const TCellArray& other);
  TCellArray& operator=(TCellArray&&) noexcept = default;

  static constexpr size_t size() { return kMaxCells; }
  // Writing makes the cell's block; reading a cell never written gives a default cell.
  TTableCell& operator[](size_t i) {
    std::unique_ptr<TBlock>& block = blocks_[i / kCellsPerBlock];
    if (!block) block = std::make_unique<TBlock>();
    return (*block)[i % kCellsPerBlock];
  }
  const TTableCell& operator[](size_t i) const {
    const std::unique_ptr<TBlock>& block = blocks_[i / kCellsPerBlock];
    return block ? (*block)[i % kCellsPerBlock] : DefaultCell();
  }
  // True when the cell's block exists (the cell may still hold default values).
  bool Holds(size_t i) const { return blocks_[i / kCellsPerBlock] != nullptr; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, kMaxCells}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, kMaxCells}; }

 private:
  using TBlock = std::array<TTableCell, kCellsPerBlock>;
  static const TTableCell& DefaultCell();
  std::array<std::unique_ptr<TBlock>, (kMaxCells + kCellsPerBlock - 1) / kCellsPerBlock> blocks_;
};

// Words of one cell: RightEdge; the four bytes (RelativeWidth, VerticalAlignment,
// MergeFirst, MergeMember); four paddings; four borders; BackColor, PatternColor, Shading;
// two scratch words.
inline constexpr int32_t kCellWords = 2 + 4 + 4 * kBorderWords + 3 + 2;

// Word offsets of the serialised row.
inline constexpr int32_t kwRowBytes = 0;  // KeepTogether (byte 0), HeaderRow (byte 1)
inline constexpr int32_t kwRowAlignment = 1;
inline constexpr int32_t kwLeftEdge = 2;
inline constexpr int32_t kwHeight = 3;
inline constexpr int32_t kwPreferredWidth = 4;
inline constexpr int32_t kwPaddings = 5;  // left, top, right, bottom
inline constexpr int32_t kwRowBorders = 9;
inline constexpr int32_t kwRowBackColor = kwRowBorders + 6 * kBorderWords;
inline constexpr int32_t kwRowPatternColor = kwRowBackColor + 1;
inline constexpr int32_t kwRowShading = kwRowBackColor + 2;
inline constexpr int32_t kwCellCount = kwRowBackColor + 3;
inline constexpr int32_t kwCells = kwCellCount + 1;
inline constexpr int32_t kwWidthUnit = kwCells + kMaxCells * kCellWords;
inline constexpr int32_t kwReserved = kwWidthUnit + 1;
inline constexpr int32_t kRowWords = 2324;
inline constexpr int32_t kwParRange = kRowWords - 8;  // Start then End, 4 words each
inline constexpr int32_t kwRowIndex = kwParRange - 1;
inline constexpr int32_t kRowImageWords = kwRowIndex;
inline constexpr int32_t kReservedRowWords = kwRowIndex - kwReserved;
inline constexpr int32_t kRowBytes = kRowWords * 4;
static_assert(kwReserved <= kwRowIndex, "the row fields do not fit the row image");

// The format of a row: everything a row image holds.
struct TRowFormat {
  uint8_t KeepTogether = 0;
  uint8_t HeaderRow = 0;
  int32_t RowAlignment = 0;  // 0 left, 1 centred, 2 right
  int32_t LeftEdge = 0;
  int32_t Height = 0;          // 0 automatic, > 0 at least, < 0 exactly
  int32_t PreferredWidth = 0;  // fiftieths of a percent; 0 none
  int32_t PaddingLeft = 0;     // also the gap between cells
  int32_t PaddingTop = 0;
  int32_t PaddingRight = 0;
  int32_t PaddingBottom = 0;
  std::array<TTableBorder, 6> Borders{};
  int32_t BackColor = kAutoColor;
  int32_t PatternColor = kMixed;
  int32_t Shading = kMixed;
  int32_t CellCount = 0;  // 0 to 63
  TCellArray Cells;
  int32_t WidthUnit = 0;
  // Row words that the layout and the writers keep; carried unchanged.
  std::array<uint32_t, kReservedRowWords> Reserved{};

  // Left bound of cell i: the right edge of cell i - 1, or LeftEdge for cell 0.
  int32_t CellLeft(int32_t i) const {
    return i == 0 ? LeftEdge : Cells[static_cast<size_t>(i - 1)].RightEdge;
  }

  // The row image, field by field.
  void WriteImage(uint32_t* words) const;
  // Reads a row image. A cell count outside 0 .. 63 is clamped.
  void ReadImage(const uint32_t* words);
};

// Images compare word by word.
bool RowImagesEqual(const TRowFormat& a, const TRowFormat& b);

class TTableRow : public THandleObject, public TRowFormat {
 public:
  static constexpr THandleKind kKind = THandleKind::TableRow;
  TTableRow() : THandleObject(kKind) {}
  explicit TTableRow(const TRowFormat& format) : THandleObject(kKind), TRowFormat(format) {}

  // Kept by the layout.
  int32_t RowIndex = 0;  // index of the row in its table
  TDocRange ParRange{};  // the row's paragraphs
  int32_t LayoutWidth = 0;  // the width (twips) the cell boundaries were last fitted to
  int32_t ScaledWidth = 0;  // the target width of the last rescaling to a percentage width
  uint8_t Changed = 0;      // the row's format changed since its boundaries were fitted
  // The neighbouring rows of its table (handles, 0 at the table's ends) as the table layout
  // last linked them; a link that no longer matches makes the layout resolve borders anew.
  uint32_t PreviousRow = 0;
  uint32_t NextRow = 0;

  TRowFormat& Format() { return *this; }
  const TRowFormat& Format() const { return *this; }

  // The whole record, kRowWords words.
  void WriteWords(uint32_t* words) const;
  void ReadWords(const uint32_t* words);
  // The whole record as kRowBytes little-endian bytes; ReadBytes raises EConvertError when
  // the size is not kRowBytes.
  void WriteBytes(uint8_t* bytes) const;
  void ReadBytes(const uint8_t* bytes, int32_t size);
};

}  // namespace qv
