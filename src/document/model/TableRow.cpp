/*
 * Converts table rows between their fields and a fixed layout of 32-bit words, and between those
 * words and little-endian bytes. Small helpers handle borders, cells and positions; the row format
 * uses them for its image, and the full row adds its index and paragraph range behind that image.
 * Each write function has a read counterpart that must use the same word offsets, so a change to
 * one needs the same change in the other. The cell array's deep copy and shared default cell keep
 * unused cells free of memory throughout.
 */
#include "document/model/TableRow.h"

#include <algorithm>
#include <vector>

#include "foundation/Exceptions.h"

namespace qv {

namespace {

// U and S carry the bit pattern over unchanged, so negative values survive the round trip: -1 is
// written as 0xFFFFFFFF and read back as -1.
uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}
int32_t S(uint32_t v) {
  return static_cast<int32_t>(v);
}

void WriteBorder(const TTableBorder& b, uint32_t* w) {
  w[0] = U(b.Width);
  w[1] = U(b.Style);
  w[2] = U(b.Color);
  w[3] = U(b.ResolvedWidth);
  w[4] = U(b.OwnWidth);
  w[5] = U(b.PixelWidth);
}

void ReadBorder(TTableBorder& b, const uint32_t* w) {
  b.Width = S(w[0]);
  b.Style = S(w[1]);
  b.Color = S(w[2]);
  b.ResolvedWidth = S(w[3]);
  b.OwnWidth = S(w[4]);
  b.PixelWidth = S(w[5]);
}

void WriteCell(const TTableCell& c, uint32_t* w) {
  // Each byte is widened before the shift, so a high MergeMember value cannot run into the sign
  // bit of an int. Alignment 1 with both merge bytes 1 and relative width 0 gives 0x01010100.
  w[0] = U(c.RightEdge);
  w[1] = uint32_t{c.RelativeWidth} | uint32_t{c.VerticalAlignment} << 8 |
         uint32_t{c.MergeFirst} << 16 | uint32_t{c.MergeMember} << 24;
  w[2] = U(c.PaddingTop);
  w[3] = U(c.PaddingLeft);
  w[4] = U(c.PaddingRight);
  w[5] = U(c.PaddingBottom);
  // Borders fill words 6 to 29, six words each, which leaves words 30 to 34 for the colours,
  // shading and scratch words.
  for (size_t i = 0; i < 4; ++i) WriteBorder(c.Borders[i], w + 6 + i * kBorderWords);
  uint32_t* t = w + 6 + 4 * kBorderWords;
  t[0] = U(c.BackColor);
  t[1] = U(c.PatternColor);
  t[2] = U(c.Shading);
  t[3] = c.Scratch1;
  t[4] = c.Scratch2;
}

void ReadCell(TTableCell& c, const uint32_t* w) {
  c.RightEdge = S(w[0]);
  c.RelativeWidth = static_cast<uint8_t>(w[1]);
  c.VerticalAlignment = static_cast<uint8_t>(w[1] >> 8);
  c.MergeFirst = static_cast<uint8_t>(w[1] >> 16);
  c.MergeMember = static_cast<uint8_t>(w[1] >> 24);
  c.PaddingTop = S(w[2]);
  c.PaddingLeft = S(w[3]);
  c.PaddingRight = S(w[4]);
  c.PaddingBottom = S(w[5]);
  for (size_t i = 0; i < 4; ++i) ReadBorder(c.Borders[i], w + 6 + i * kBorderWords);
  const uint32_t* t = w + 6 + 4 * kBorderWords;
  c.BackColor = S(t[0]);
  c.PatternColor = S(t[1]);
  c.Shading = S(t[2]);
  c.Scratch1 = t[3];
  c.Scratch2 = t[4];
}

void WritePos(const TDocPos& p, uint32_t* w) {
  w[0] = U(p.Par);
  w[1] = U(p.Offset);
  w[2] = U(p.Page);
  w[3] = U(p.Line);
}

void ReadPos(TDocPos& p, const uint32_t* w) {
  p.Par = S(w[0]);
  p.Offset = S(w[1]);
  p.Page = S(w[2]);
  p.Line = S(w[3]);
}

// The words of a cell never written, for reading images without making blocks for them.
const std::array<uint32_t, kCellWords>& DefaultCellWords() {
  static const std::array<uint32_t, kCellWords> words = [] {
    std::array<uint32_t, kCellWords> w{};
    WriteCell(TTableCell{}, w.data());
    return w;
  }();
  return words;
}

}  // namespace

// Const reads of unwritten cells all return a reference to this one object, so its address does
// not identify a cell.
const TTableCell& TCellArray::DefaultCell() {
  static const TTableCell cell{};
  return cell;
}

TCellArray& TCellArray::operator=(const TCellArray& other) {
  if (&other == this) return *this;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    // Where both sides hold a block, the values are copied into the existing one, which keeps
    // references to its cells valid. A block the source lacks is freed, and references into it
    // die.
    if (!other.blocks_[b])
      blocks_[b].reset();
    else if (blocks_[b])
      *blocks_[b] = *other.blocks_[b];
    else
      blocks_[b] = std::make_unique<TBlock>(*other.blocks_[b]);
  }
  return *this;
}

TTableBorder DefaultCellBorder() {
  TTableBorder b;
  b.Width = 10;
  b.Style = 1;
  b.Color = kAutoColor;
  return b;
}

void TRowFormat::WriteImage(uint32_t* w) const {
  // The two upper bytes of this word are written as zero, and ReadImage ignores them.
  w[kwRowBytes] = uint32_t{KeepTogether} | uint32_t{HeaderRow} << 8;
  w[kwRowAlignment] = U(RowAlignment);
  w[kwLeftEdge] = U(LeftEdge);
  w[kwHeight] = U(Height);
  w[kwPreferredWidth] = U(PreferredWidth);
  w[kwPaddings] = U(PaddingLeft);
  w[kwPaddings + 1] = U(PaddingTop);
  w[kwPaddings + 2] = U(PaddingRight);
  w[kwPaddings + 3] = U(PaddingBottom);
  for (size_t i = 0; i < Borders.size(); ++i)
    WriteBorder(Borders[i], w + kwRowBorders + i * kBorderWords);
  w[kwRowBackColor] = U(BackColor);
  w[kwRowPatternColor] = U(PatternColor);
  w[kwRowShading] = U(Shading);
  w[kwCellCount] = U(CellCount);
  // All 63 cells are written whatever CellCount says. Access here is const, so cells without a
  // block come out as defaults and no memory is made for them.
  for (size_t i = 0; i < Cells.size(); ++i) WriteCell(Cells[i], w + kwCells + i * kCellWords);
  w[kwWidthUnit] = U(WidthUnit);
  std::copy(Reserved.begin(), Reserved.end(), w + kwReserved);
}

void TRowFormat::ReadImage(const uint32_t* w) {
  KeepTogether = static_cast<uint8_t>(w[kwRowBytes]);
  HeaderRow = static_cast<uint8_t>(w[kwRowBytes] >> 8);
  RowAlignment = S(w[kwRowAlignment]);
  LeftEdge = S(w[kwLeftEdge]);
  Height = S(w[kwHeight]);
  PreferredWidth = S(w[kwPreferredWidth]);
  PaddingLeft = S(w[kwPaddings]);
  PaddingTop = S(w[kwPaddings + 1]);
  PaddingRight = S(w[kwPaddings + 2]);
  PaddingBottom = S(w[kwPaddings + 3]);
  for (size_t i = 0; i < Borders.size(); ++i)
    ReadBorder(Borders[i], w + kwRowBorders + i * kBorderWords);
  BackColor = S(w[kwRowBackColor]);
  PatternColor = S(w[kwRowPatternColor]);
  Shading = S(w[kwRowShading]);
  // Keeps later indexing by the count inside the array: 200 becomes 63 and -1 becomes 0.
  CellCount = std::clamp(S(w[kwCellCount]), 0, kMaxCells);
  const std::array<uint32_t, kCellWords>& unused = DefaultCellWords();
  for (size_t i = 0; i < Cells.size(); ++i) {
    const uint32_t* cell = w + kwCells + i * kCellWords;
    // A cell never written stays so when the image holds a default cell there.
    if (!Cells.Holds(i) && std::equal(unused.begin(), unused.end(), cell)) continue;
    // The non-const access makes the whole block: a non-default cell 5 creates cells 4 to 7. Cells
    // in an existing block are read even when the image holds defaults, or a reused row would keep
    // its old values.
    ReadCell(Cells[i], cell);
  }
  WidthUnit = S(w[kwWidthUnit]);
  std::copy(w + kwReserved, w + kwRowIndex, Reserved.begin());
}

// Since whole images are compared, differences in cells beyond CellCount, in scratch words or in
// reserved words also count. An unwritten cell equals a written one that holds defaults.
bool RowImagesEqual(const TRowFormat& a, const TRowFormat& b) {
  std::vector<uint32_t> wa(kRowImageWords), wb(kRowImageWords);
  a.WriteImage(wa.data());
  b.WriteImage(wb.data());
  return wa == wb;
}

void TTableRow::WriteWords(uint32_t* w) const {
  WriteImage(w);
  w[kwRowIndex] = U(RowIndex);
  WritePos(ParRange.Start, w + kwParRange);
  WritePos(ParRange.End, w + kwParRange + 4);
}

// Layout widths, the Changed flag and the neighbour links are not part of the record, so they keep
// their present values.
void TTableRow::ReadWords(const uint32_t* w) {
  ReadImage(w);
  RowIndex = S(w[kwRowIndex]);
  ReadPos(ParRange.Start, w + kwParRange);
  ReadPos(ParRange.End, w + kwParRange + 4);
}

void TTableRow::WriteBytes(uint8_t* bytes) const {
  std::vector<uint32_t> w(kRowWords);
  WriteWords(w.data());
  // Shifting out the lowest byte first fixes the order on any host: 0x120 becomes the bytes 20 01
  // 00 00.
  for (size_t i = 0; i < w.size(); ++i)
    for (size_t k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<uint8_t>(w[i] >> (8 * k));
}

void TTableRow::ReadBytes(const uint8_t* bytes, int32_t size) {
  // Checked before anything is read, so the row is unchanged when this throws.
  if (size != kRowBytes) throw EConvertError("Table row record of wrong size");
  std::vector<uint32_t> w(kRowWords);
  // The bytes are combined with OR, which relies on the vector starting out zeroed.
  for (size_t i = 0; i < w.size(); ++i)
    for (size_t k = 0; k < 4; ++k) w[i] |= uint32_t{bytes[i * 4 + k]} << (8 * k);
  ReadWords(w.data());
}

}  // namespace qv
