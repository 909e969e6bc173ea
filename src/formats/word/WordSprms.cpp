/*
 * Decodes the packed formatting modifiers of Word 6 and Word 97 files and applies them to records
 * of paragraph, table row, character and section values. A list of modifiers is walked front to
 * back: each one is measured, then decoded to a Word 97 opcode with its operand, then handled by
 * one switch for its kind, so both file forms share the same handlers. The value kMixed marks what
 * no modifier has set, which keeps it apart from an explicit 0. The context passed along carries
 * the style tables, the fonts, the working tab table and a few flags from one modifier to the
 * next. Paragraph modifiers record the current paragraph style there, and character styles build
 * on it, so a paragraph's list has to be applied before those of its characters.
 */
#include "formats/word/WordSprms.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/model/Document.h"
#include "formats/rtf/ReaderSupport.h"
#include "foundation/ConstTables.h"
#include "platform/storage/CompoundFile.h"

namespace qv {

namespace {

// The largest fixed size in the table below is 12, so 255 cannot be mistaken for a real operand
// size.
constexpr uint8_t kSprmLengthByte = 255;

// Word 6 operand sizes as ranges of opcodes (first, last, size); 255: a length byte follows.
struct TWord6SizeRange {
  uint8_t First;
  uint8_t Last;
  uint8_t Size;
};
// The ranges cover 0 to 255 without gaps or overlaps; an overlapping range would silently
// overwrite the earlier one. A size of 0 means an opcode without operand, which still takes one
// byte in the list. Opcodes 23, 188 and 190 are listed with 255 but have their own length rules in
// WordSprmSize.
constexpr TWord6SizeRange kWord6SizeRanges[] = {
    {0, 1, 0},       {2, 2, 2},       {3, 3, 255},     {4, 11, 1},      {12, 12, 255},   {13, 14, 1},
    {15, 15, 255},   {16, 19, 2},     {20, 20, 4},     {21, 22, 2},     {23, 23, 255},   {24, 25, 1},
    {26, 28, 2},     {29, 29, 1},     {30, 36, 2},     {37, 37, 1},     {38, 43, 2},     {44, 44, 1},
    {45, 49, 2},     {50, 51, 1},     {52, 64, 0},     {65, 67, 1},     {68, 68, 255},   {69, 69, 2},
    {70, 70, 4},     {71, 71, 1},     {72, 72, 2},     {73, 73, 3},     {74, 74, 255},   {75, 75, 1},
    {76, 79, 0},     {80, 80, 2},     {81, 82, 255},   {83, 84, 0},     {85, 92, 1},     {93, 93, 2},
    {94, 94, 1},     {95, 95, 3},     {96, 97, 2},     {98, 98, 1},     {99, 99, 2},     {100, 102, 1},
    {103, 103, 255}, {104, 104, 1},   {105, 106, 255}, {107, 107, 2},   {108, 108, 255}, {109, 110, 2},
    {111, 116, 0},   {117, 119, 1},   {120, 120, 255}, {121, 124, 2},   {125, 130, 0},   {131, 132, 2},
    {133, 133, 255}, {134, 135, 0},   {136, 137, 3},   {138, 139, 1},   {140, 141, 2},   {142, 143, 1},
    {144, 145, 2},   {146, 147, 1},   {148, 149, 2},   {150, 153, 1},   {154, 157, 2},   {158, 159, 1},
    {160, 161, 2},   {162, 162, 1},   {163, 163, 0},   {164, 171, 2},   {172, 181, 0},   {182, 184, 2},
    {185, 186, 1},   {187, 187, 12},  {188, 188, 255}, {189, 189, 2},   {190, 191, 255}, {192, 192, 4},
    {193, 193, 5},   {194, 194, 4},   {195, 195, 2},   {196, 196, 4},   {197, 198, 2},   {199, 199, 5},
    {200, 200, 4},   {201, 255, 0},
};

// The loop counter is an int because the last range ends at 255; a uint8_t counter would wrap to 0
// there and the loop would never end.
constexpr std::array<uint8_t, 256> MakeWord6Sizes() {
  std::array<uint8_t, 256> sizes{};
  for (const TWord6SizeRange& r : kWord6SizeRanges)
    for (int op = r.First; op <= r.Last; ++op) sizes[static_cast<size_t>(op)] = r.Size;
  return sizes;
}
constexpr std::array<uint8_t, 256> kWord6Sizes = MakeWord6Sizes();

// Word 6 opcodes that stand for the Word 97 opcodes the interpreter switches on, and three
// of their own.
constexpr uint16_t kW6Anld = 0xFF0C;      // sprmPAnld
// These values are also possible 16-bit opcodes of a Word 97 file, so the handlers of all three
// test the version before acting.
constexpr uint16_t kW6NLvlAnm = 0xFF0D;   // sprmPNLvlAnm
constexpr uint16_t kW6GprfIhdt = 0xFF99;  // sprmSGprfIhdt

struct TWord6Opcode {
  uint8_t Opcode;
  uint16_t Word97;
};
// An opcode that is not listed maps to 0, which no switch handles, so it is measured and skipped.
// A shared Word 97 code does not promise the same operand layout: where the two forms differ, as
// for 0x6A03, 0x6A09, 0x4845 and 0xD605, the handler tests the version.
constexpr TWord6Opcode kWord6Opcodes[] = {
    // Paragraphs and tables.
    {2, 0x4600}, {5, 0x2403}, {7, 0x2405}, {8, 0x2406}, {9, 0x2407}, {12, kW6Anld}, {13, kW6NLvlAnm},
    {15, 0xC60D}, {16, 0x840E}, {17, 0x840F}, {19, 0x8411}, {20, 0x6412}, {21, 0xA413}, {22, 0xA414},
    {23, 0xC615}, {24, 0x2416}, {25, 0x2417}, {44, 0x242A}, {51, 0x2431}, {182, 0x5400}, {183, 0x9601},
    {184, 0x9602}, {185, 0x3403}, {186, 0x3404}, {187, 0xD605}, {189, 0x9407}, {190, 0xD608},
    {191, 0xD609}, {194, 0x7621}, {195, 0x5622}, {196, 0x7623},
    // Characters.
    {65, 0x0800}, {68, 0x6A03}, {71, 0x0806}, {74, 0x6A09}, {75, 0x080A}, {80, 0x4A30}, {85, 0x0835},
    {86, 0x0836}, {87, 0x0837}, {88, 0x0838}, {89, 0x0839}, {90, 0x083A}, {91, 0x083B}, {93, 0x4A4F},
    {94, 0x2A3E}, {96, 0x8840}, {97, 0x486D}, {98, 0x2A42}, {99, 0x4A43}, {101, 0x4845}, {104, 0x2A48},
    {107, 0x484B}, {117, 0x0855}, {118, 0x0856},
    // Sections.
    {136, 0xF203}, {137, 0xF204}, {138, 0x3005}, {142, 0x3009}, {143, 0x300A}, {144, 0x500B},
    {145, 0x900C}, {147, 0x300E}, {150, 0x3011}, {151, 0x3012}, {153, kW6GprfIhdt}, {156, 0xB017},
    {157, 0xB018}, {158, 0x3019}, {161, 0x501C}, {162, 0x301D}, {164, 0xB01F}, {165, 0xB020},
    {166, 0xB021}, {167, 0xB022}, {168, 0x9023}, {169, 0x9024},
};

constexpr std::array<uint16_t, 256> MakeWord6Map() {
  std::array<uint16_t, 256> map{};
  for (const TWord6Opcode& o : kWord6Opcodes) map[o.Opcode] = o.Word97;
  return map;
}
constexpr std::array<uint16_t, 256> kWord6Map = MakeWord6Map();

// Little-endian and without a bounds check; the caller makes sure that two bytes are there.
inline uint16_t SprmU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The operand of one modifier, read within its bytes (zeros beyond).
struct TSprmOperand {
  // Points into the caller's list and owns nothing, so an operand is good only while its modifier
  // is being applied.
  const uint8_t* P = nullptr;
  size_t N = 0;
  uint8_t B(size_t i) const { return i < N ? P[i] : 0; }
  uint16_t W(size_t i) const { return static_cast<uint16_t>(B(i) | B(i + 1) << 8); }
  // Sign-extends the word: the bytes 30 FD read as 0xFD30 and give -720.
  int16_t S(size_t i) const { return static_cast<int16_t>(W(i)); }
  uint32_t D(size_t i) const { return uint32_t{W(i)} | uint32_t{W(i + 2)} << 16; }
};

// The Word 97 opcode of the modifier and its operand (the bytes after the opcode).
struct TDecodedSprm {
  uint16_t Code = 0;
  TSprmOperand Op;
};

// A modifier too short for its opcode gives code 0 and an empty operand, which the switches
// ignore. Where a length byte follows the opcode it stays in the operand as byte 0 in both forms,
// so handlers can mostly use the same offsets for Word 6 and Word 97.
TDecodedSprm DecodeSprm(const uint8_t* sprm, size_t size, TWordVersion version) {
  TDecodedSprm d;
  if (version == wvWord97) {
    if (size < 2) return d;
    d.Code = SprmU16(sprm);
    d.Op = {sprm + 2, size - 2};
  } else {
    if (size < 1) return d;
    d.Code = kWord6Map[sprm[0]];
    d.Op = {sprm + 1, size - 1};
  }
  return d;
}

// The size of a tab-change operand that starts with its cb byte; SIZE_MAX when cut.
size_t TabRuleSize(const uint8_t* op, size_t available) {
  if (available < 1) return SIZE_MAX;
  // A length byte below 255 is the size of what follows it. With 255 the size comes from the
  // contents: the length byte, the deletion count d, 4 bytes per deletion, the addition count a,
  // and 3 bytes per addition. With d = 40 and a = 35 that is 160 + 105 + 3 = 268 bytes.
  if (op[0] != 255) return size_t{op[0]} + 1;
  if (available < 2) return SIZE_MAX;
  const size_t d = op[1];
  // The addition count sits at index 2 + 4d, so 3 + 4d bytes must be present before it can be
  // read.
  if (available < 3 + 4 * d) return SIZE_MAX;
  const size_t a = op[2 + 4 * d];
  return 4 * d + 3 * a + 3;
}

// The lower limit is one above INT32_MIN, so a clamped result is never INT32_MIN itself. Sums are
// made in 64 bits first and brought back here.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

// Lets an unset value take part in sums as 0, so that the kMixed marker never enters the
// arithmetic.
int32_t SetOr0(int32_t v) { return v == kMixed ? 0 : v; }

// ---- Tabs ----

void RegisterWorkingTabs(TTabTable& tabs, TWordParProps& props) {
  // The paragraph keeps only the index that Intern returns, not the stops. Sorting comes first so
  // that the same stops added in another order are interned in the same order.
  tabs.Sort();
  props.Par[paTabs] = TabManager().Intern(tabs);
}

// An unset, negative or unknown index leaves the table empty rather than with the stops of the
// previous paragraph.
void LoadTabs(TTabTable& tabs, int32_t index) {
  tabs.Clear();
  if (index == kMixed || index < 0) return;
  if (const TTabTable* t = TabManager().Table(index)) tabs.AssignFrom(*t);
}

// Both ends of the window are included and the sign of the tolerance is ignored: position 1440
// with tolerance 25 removes the stops from 1415 to 1465. The survivors are gathered in a second
// table, so the indexes do not shift during the loop.
void DeleteTabsNear(TTabTable& tabs, int32_t position, int32_t tolerance) {
  TTabTable kept;
  const int64_t lo = int64_t{position} - std::abs(tolerance);
  const int64_t hi = int64_t{position} + std::abs(tolerance);
  for (int32_t i = 0; i < tabs.Count(); ++i) {
    const int32_t at = TabStopPosition(tabs[i]);
    if (at < lo || at > hi) kept.Add(tabs[i]);
  }
  tabs.AssignFrom(kept);
}

// Applies one tab change to the working table of the context and stores the interned result in
// paTabs; without a working table nothing changes. The operand holds the length, a deletion count,
// the positions to delete (with withTolerance followed by as many tolerances), an addition count,
// the new positions, and one descriptor byte for each new position.
void ApplyTabChange(const TSprmOperand& op, bool withTolerance, TWordParProps& props, TWordSprmContext& context,
                    bool styleMode) {
  if (!context.Tabs) return;
  TTabTable& tabs = *context.Tabs;
  if (styleMode) {
    // A style's own tab table already holds what it took from its based-on style.
    LoadTabs(tabs, context.BasedOn ? context.BasedOn->ParDiff[paTabs] : kMixed);
  } else if (!withTolerance) {
    // A direct change is relative to the tabs of the paragraph's style; the paragraph's own table
    // is the start only when the style is unknown or has no tabs.
    int32_t index = kMixed;
    const TCharFormat* styleChars = nullptr;
    const TParFormat* stylePars = nullptr;
    if (props.Par[paStyle] != kMixed && ResolvedWordStyle(context, props.Par[paStyle], styleChars, stylePars))
      index = (*stylePars)[paTabs];
    if (index == kMixed || index < 0) index = props.Par[paTabs];
    LoadTabs(tabs, index);
  }
  // op[0] is cb; the deletions follow.
  size_t at = 1;
  const size_t deletions = op.B(at++);
  const size_t tolerances = at + 2 * deletions;
  for (size_t i = 0; i < deletions; ++i) {
    const int32_t position = op.S(at + 2 * i);
    if (withTolerance) {
      DeleteTabsNear(tabs, position, op.S(tolerances + 2 * i));
    } else {
      while (tabs.HasPosition(position)) tabs.Remove(position);
    }
  }
  at += (withTolerance ? 4 : 2) * deletions;
  // Traced without tolerances: the operand 07 01 D0 02 01 A0 05 0A deletes 720 (bytes 2-3), finds
  // one addition at byte 4, its position 1440 at bytes 5-6 and its descriptor 0A at byte 7, which
  // gives alignment 2 and leader 1.
  const size_t additions = op.B(at++);
  const size_t kinds = at + 2 * additions;
  for (size_t i = 0; i < additions; ++i) {
    // Bytes beyond the operand read as 0, so without this stop a cut operand would add tab stops
    // that the file does not contain.
    if (kinds + i >= op.N) break;
    const int32_t position = op.S(at + 2 * i);
    const uint8_t tbd = op.B(kinds + i);
    const int32_t jc = tbd & 7;
    if (jc == 6) continue;  // a list tab
    const int32_t tlc = (tbd >> 3) & 7;
    while (tabs.HasPosition(std::max(position, kMinTabPosition))) tabs.Remove(std::max(position, kMinTabPosition));
    // Alignments 5 and 7 become 0 and leaders above 3 become 3. Stops already at this position,
    // raised to kMinTabPosition if it is lower, were removed just before, so the new stop replaces
    // them instead of doubling them.
    tabs.Add(PackTabStop(position, jc <= 4 ? jc : 0, tlc >= 4 ? 3 : tlc));
  }
  RegisterWorkingTabs(tabs, props);
}

// ---- Table geometry ----

void ClearCell(TWordRowProps& row, int32_t i) {
  row.Cells[static_cast<size_t>(i)] = TWordCell{};
  row.CellShading[static_cast<size_t>(i)] = kMixed;
  row.Paddings[static_cast<size_t>(i)].fill(kMixed);
}

// A cell is spread over three parallel arrays that have to move together, or it would take the
// shading or padding of its neighbour. The source keeps its values, so the caller must overwrite
// or clear it.
void MoveCell(TWordRowProps& row, int32_t from, int32_t to) {
  row.Cells[static_cast<size_t>(to)] = row.Cells[static_cast<size_t>(from)];
  row.CellShading[static_cast<size_t>(to)] = row.CellShading[static_cast<size_t>(from)];
  row.Paddings[static_cast<size_t>(to)] = row.Paddings[static_cast<size_t>(from)];
}

// A row of n cells has n + 1 boundaries, and cell i lies between boundaries i and i + 1. The index
// is not checked.
int32_t& Bound(TWordRowProps& row, int32_t i) { return row.Bounds[static_cast<size_t>(i)]; }

// Fills the row from a table definition: the cell count, the boundaries, then one descriptor per
// cell with its merge flags and borders. The later cell modifiers are limited to the row's cell
// count, so they take effect only after this one.
void DefineTable(const TSprmOperand& op, TWordRowProps& row, TWordVersion version) {
  // op: u16 length, itcMac, the boundaries, then the cell descriptors.
  const int32_t fileCells = op.B(2);
  const int32_t cells = std::min(fileCells, kWordMaxCells);
  row.CellCount = cells;
  for (int32_t i = 0; i <= cells; ++i) Bound(row, i) = op.S(3 + 2 * static_cast<size_t>(i));
  // A Word 97 descriptor is 4 bytes and four 4-byte borders, a Word 6 one 2 bytes and four 2-byte
  // borders.
  const size_t tcSize = version == wvWord97 ? 20 : 10;
  // Uses the count of the file and not the clipped one, because the descriptors follow all the
  // boundaries the file wrote. With 2 cells the boundaries are at 3, 5 and 7 and the first
  // descriptor at 3 + 2 * 3 = 9.
  size_t at = 3 + 2 * (static_cast<size_t>(fileCells) + 1);
  // When the operand ends early, the cells without a full descriptor keep the values they had.
  for (int32_t i = 0; i < cells && at + tcSize <= op.N; ++i, at += tcSize) {
    TWordCell& cell = row.Cells[static_cast<size_t>(i)];
    if (version == wvWord97) {
      const uint16_t flags = op.W(at);
      // Flags of 0x0060 mark the first cell of a vertical merge, 0x0020 a cell that continues one.
      cell.VertMerged = (flags >> 5) & 1;
      cell.FirstMerged = (flags >> 6) & 1;
      cell.VertAlign = (flags >> 7) & 3;
      cell.HideMark = (flags >> 14) == 1 ? 1 : 0;
      for (size_t s = 0; s < 4; ++s) cell.Borders[s] = WordBorder80(op.D(at + 4 + 4 * s));
    } else {
      for (size_t s = 0; s < 4; ++s) cell.Borders[s] = WordBorder16(op.W(at + 2 + 2 * s));
    }
  }
}

// Moves the whole row so that the first boundary plus half the gap lands on x; the cell widths
// stay as they are. With x = 500, a half gap of 108 and boundaries 0 and 2000, the shift is 392
// and the boundaries become 392 and 2392.
void ShiftLeftEdge(int32_t x, TWordRowProps& row) {
  const int32_t cells = row.Cells0();
  const int64_t d = int64_t{x} - SetOr0(row.GapHalf) - SetOr0(row.Bounds[0]);
  for (int32_t i = 0; i <= cells; ++i) Bound(row, i) = Clamp32(SetOr0(Bound(row, i)) + d);
}

// Keeps the sum of the first boundary and the half gap constant: boundary 392 with half gap 108
// becomes 450 when the half gap changes to 50. The boundary has to be computed before GapHalf is
// overwritten. Only the first boundary moves, so the first cell changes width.
void SetGapHalf(int32_t g, TWordRowProps& row) {
  if (row.Bounds[0] != kMixed) row.Bounds[0] = Clamp32(int64_t{row.Bounds[0]} + SetOr0(row.GapHalf) - g);
  row.GapHalf = g;
}

// Inserts empty cells of the given width before cell first and pushes the rest right. Inserting
// one cell of 500 at index 1 into boundaries 0, 1000, 2000 gives 0, 1000, 1500, 2500. A position
// past the last cell is ignored, and the count is cut so that the row stays within kWordMaxCells.
void InsertCells(int32_t first, int32_t count, int32_t width, TWordRowProps& row) {
  const int32_t cells = row.Cells0();
  if (first > cells || count <= 0) return;
  const int32_t added = std::min(cells + count, kWordMaxCells) - cells;
  if (added <= 0) return;
  // Runs from the last cell down, since the target ranges overlap and a forward loop would
  // overwrite cells before they are moved.
  for (int32_t i = cells - 1; i >= first; --i) MoveCell(row, i, i + added);
  for (int32_t i = cells; i >= first; --i)
    Bound(row, i + added) = Clamp32(int64_t{SetOr0(Bound(row, i))} + int64_t{added} * width);
  const int64_t start = SetOr0(Bound(row, first));
  for (int32_t k = 0; k < added; ++k) {
    ClearCell(row, first + k);
    if (k > 0) Bound(row, first + k) = Clamp32(start + int64_t{k} * width);
  }
  row.CellCount = cells + added;
}

// Removes the cells from first up to but not including limit and closes the hole. Removing cell 1
// from boundaries 0, 1000, 1500, 2500 shifts the later ones left by 500 and gives 0, 1000, 2000.
// The freed slots at the end are cleared, so that a later insertion finds nothing stale there.
void DeleteCells(int32_t first, int32_t limit, TWordRowProps& row) {
  const int32_t cells = row.Cells0();
  limit = std::min(limit, cells);
  if (first >= limit) return;
  const int32_t n = limit - first;
  const int64_t width = int64_t{SetOr0(Bound(row, limit))} - SetOr0(Bound(row, first));
  for (int32_t i = limit; i < cells; ++i) MoveCell(row, i, i - n);
  for (int32_t i = limit; i <= cells; ++i) Bound(row, i - n) = Clamp32(SetOr0(Bound(row, i)) - width);
  for (int32_t i = cells - n + 1; i <= cells; ++i) Bound(row, i) = 0;
  for (int32_t i = cells - n; i < cells; ++i) ClearCell(row, i);
  row.CellCount = cells - n;
}

// Gives each cell from first up to limit the same width and shifts everything after them by the
// summed change. With boundaries 0, 1000, 2000, 3000 and a width of 1200 for cells 0 and 1, the
// running change is 200, then 400, and the result is 0, 1200, 2400, 3400.
void SetCellWidths(int32_t first, int32_t limit, int32_t width, TWordRowProps& row) {
  const int32_t cells = row.Cells0();
  limit = std::min(limit, cells);
  if (first >= limit) return;
  // The old widths are taken from this copy, because the loop rewrites a boundary that the next
  // cell still needs as its left edge.
  std::array<int32_t, kWordCellSlots + 1> original = row.Bounds;
  int64_t total = 0;
  for (int32_t i = first; i < limit; ++i) {
    const auto at = static_cast<size_t>(i);
    total += int64_t{width} - (int64_t{SetOr0(original[at + 1])} - SetOr0(original[at]));
    Bound(row, i + 1) = Clamp32(SetOr0(original[at + 1]) + total);
  }
  for (int32_t i = limit + 1; i <= cells; ++i) Bound(row, i) = Clamp32(SetOr0(original[static_cast<size_t>(i)]) + total);
}

// A shading takes 10 bytes: two 32-bit colours and a 16-bit pattern. Pattern 1 selects the first
// colour, every other pattern the second.
int32_t ShdColor(const TSprmOperand& op, size_t at) {
  return static_cast<int32_t>(op.W(at + 8) == 1 ? op.D(at) : op.D(at + 4));
}

// ---- Word 6 numbering ----

void ApplyWord6Numbering(const TSprmOperand& op, TWordParProps& props, TWordSprmContext& context) {
  // Set by a level modifier with the value 12 and used up here, so it suppresses exactly one
  // numbering.
  if (context.IgnoreNextNumbering) {
    context.IgnoreNextNumbering = false;
    return;
  }
  if (!context.Doc) return;
  // op[0] is the length byte; the ANLD follows.
  auto b = [&](size_t i) { return op.B(1 + i); };
  auto w = [&](size_t i) { return op.W(1 + i); };
  // Each numbering modifier makes a list of its own; no earlier list is searched for or shared.
  auto list = std::make_unique<TAutoList>();
  // The level comes from a level modifier applied earlier or from the style; unset it counts as
  // level 0.
  const int32_t levelIndex = props.Par[paListLevel] == kMixed ? 0 : std::clamp(props.Par[paListLevel], 0, 8);
  TListLevel& level = list->Levels[static_cast<size_t>(levelIndex)];
  level.NumberFormat = b(0);
  const uint8_t b3 = b(3), b4 = b(4), b5 = b(5);
  level.LevelSetting = std::min(b3 & 3, 2);
  const size_t before = b(1);
  const size_t after = b(2);
  std::string text;
  // The text before and the text after the number are stored back to back from byte 20, and at
  // most 32 characters are taken. Lengths 1 and 1 with the characters "(" and ")" give a
  // TextBefore of "(" and a TextAfter of ")".
  for (size_t i = 0; i < before + after && i < 32; ++i) text.push_back(static_cast<char>(b(20 + i)));
  level.TextBefore = text.substr(0, std::min(before, text.size()));
  level.TextAfter = before < text.size() ? text.substr(before) : std::string();
  // A following text that is a single zero byte is replaced by a full stop.
  if (level.TextAfter.size() == 1 && level.TextAfter[0] == '\0') level.TextAfter = ".";
  level.IncludePrevious = (b3 >> 2) & 1;
  TCharFormat& cf = level.CharFormat;
  // One bit says whether the attribute is given and another holds its value, so an explicit "off"
  // differs from "not given". With b3 = 0x10, b4 = 0x08 turns bold on and b4 = 0 turns it off;
  // without the bit in b3, bold is left alone.
  if (b3 & 0x10) cf[caBold] = (b4 >> 3) & 1;
  if (b3 & 0x20) cf[caItalic] = (b4 >> 4) & 1;
  if (b3 & 0x40) cf[caSmallCaps] = (b4 >> 5) & 1;
  if (b3 & 0x80) cf[caAllCaps] = (b4 >> 6) & 1;
  if (b4 & 0x01) cf[caStrike] = (b4 >> 7) & 1;
  if (b4 & 0x02) cf[caUnderline] = WordUnderlineKind(b5 & 7);
  const uint32_t ico = b5 >> 3;
  if (ico <= 16) cf[caColor] = WordIcoColor(ico);
  const uint16_t ftc = w(6);
  if (context.Fonts && ftc < context.Fonts->size()) cf[caFont] = (*context.Fonts)[ftc];
  if (const uint16_t hps = w(8)) cf[caSize] = hps;
  level.StartValue = w(10);
  // The indents are copied as they stand now; an indent modifier later in the same list changes
  // the paragraph but not this level.
  level.ParFormat[paFirstIndent] = props.Par[paFirstIndent];
  level.ParFormat[paLeftIndent] = props.Par[paLeftIndent];
  list->Simple = levelIndex == 0 ? 1 : 0;
  // The unique_ptr guards the list while it is being filled; from here on the pointer belongs with
  // the document's lists and is not freed here.
  TAutoList* made = list.release();
  context.Doc->Lists.Add(made);
  props.Par[paList] = static_cast<int32_t>(made->Handle());
}

// ---- Character style ----

bool TocFieldOpen(const TWordSprmContext& context) {
  if (!context.OpenFields) return false;
  for (int32_t i = 0; i < context.OpenFields->Count(); ++i) {
    const auto* field = static_cast<const TField*>(context.OpenFields->Get(i));
    if (field && field->EntryType == etField && field->FieldCode == kFieldToc) return true;
  }
  return false;
}

// Lays the character style over the resolved characters of the current paragraph style and writes
// every value that results into the properties. It therefore overwrites what earlier modifiers of
// the run set for those attributes, while later modifiers still win.
void ApplyCharStyle(int32_t number, TWordCharProps& props, TWordSprmContext& context) {
  if (!context.CharStyles || context.CharStyles->Count() == 0) return;
  const TStyle& style = (*context.CharStyles)[FindWordCharStyle(context, number)];
  // Inside an open field with the code kFieldToc, style 85 leaves the formatting alone; its number
  // is still recorded below.
  const bool skip = style.StyleId == 85 && TocFieldOpen(context);
  if (!skip) {
    TCharFormat base = style.CharDiff;
    const TCharFormat* parChars = nullptr;
    const TParFormat* parPars = nullptr;
    if (context.CurrentParStyle != kMixed && ResolvedWordStyle(context, context.CurrentParStyle, parChars, parPars)) {
      base = *parChars;
      MergeCharFormatDiff(base, style.CharDiff);
    }
    for (int32_t a = 0; a < kCharAttrCount; ++a) {
      const int32_t v = base[static_cast<size_t>(a)];
      if (v == kMixed) continue;
      // Toggle attributes go through ApplyWordToggle so that an inversion meeting an inversion
      // cancels out instead of being stored once.
      if (IsWordToggleAttr(a))
        ApplyWordToggle(props[static_cast<size_t>(a)], v);
      else
        props[static_cast<size_t>(a)] = v;
    }
  }
  // Stores the file's style number, not the index that the lookup returned; paStyle outside style
  // mode holds an index instead.
  props[caCharStyle] = number;
}

int32_t FontOf(const TWordSprmContext& context, uint32_t ftc) {
  if (context.Fonts && ftc < context.Fonts->size()) return (*context.Fonts)[ftc];
  return context.DefaultFont;
}

// Calls apply for each modifier with its bytes and full size. The size is the only way to find the
// next modifier, so the walk ends at the first one that is cut or longer than what remains; those
// before it stay applied.
template <class TApply>
void WalkSprms(const uint8_t* grpprl, size_t length, size_t start, TWordVersion version, TApply apply) {
  if (!grpprl) return;
  // A Word 97 opcode needs two bytes, so a single byte left at the end does not start a modifier.
  // The test for 0 keeps length - 1 from wrapping round.
  const size_t limit = version == wvWord97 ? (length == 0 ? 0 : length - 1) : length;
  size_t pos = start;
  while (pos < limit) {
    const size_t size = WordSprmSize(grpprl + pos, length - pos, version);
    if (size == 0 || size > length - pos) break;
    apply(grpprl + pos, size);
    pos += size;
  }
}

// Applies a modifier list kept in the data stream: a 16-bit length at the offset, then that many
// bytes. The flag refuses a list called from within another, since a list that names itself would
// recurse without end. The budget is charged for each list, which bounds the total read when many
// paragraphs name large ones.
void ApplyHugeList(uint32_t offset, TWordParProps& props, TWordSprmContext& context, bool styleMode) {
  if (context.InHugeList || !context.DataStream) return;
  const TCompoundStream& data = *context.DataStream;
  // Widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap round and
  // pass the check.
  if (uint64_t{offset} + 2 > data.Size()) return;
  uint8_t head[2];
  if (data.Read(offset, head, 2) != TStorageError::None) return;
  const size_t length = SprmU16(head);
  if (uint64_t{offset} + 2 + length > data.Size()) return;
  if (context.HugeListBudget < static_cast<int64_t>(length)) return;
  context.HugeListBudget -= static_cast<int64_t>(length) + 2;
  std::vector<uint8_t> bytes(length);
  if (length > 0 && data.Read(uint64_t{offset} + 2, bytes.data(), length) != TStorageError::None) return;
  context.InHugeList = true;
  WalkSprms(bytes.data(), length, 0, context.Version, [&](const uint8_t* s, size_t n) {
    ApplyWordParSprm(s, n, props, context, styleMode);
  });
  context.InHugeList = false;
}

}  // namespace

// ---- Records ----

void TWordRowProps::Reset() {
  // The cell count becomes unset too, so a row without a table definition can be told from one
  // that has been given a count.
  RowEnd = Alignment = GapHalf = Height = CantSplit = Header = Shading = CellCount = kMixed;
  Bounds.fill(kMixed);
  Cells.fill(TWordCell{});
  CellShading.fill(kMixed);
  TableBorders.fill(TWordBorder{});
  for (auto& p : Paddings) p.fill(kMixed);
  DefaultPaddings.fill(kMixed);
  PreferredWidth = kMixed;
}

void ResetWordCharProps(TWordCharProps& props) { props.fill(kMixed); }

// Touches only the values that follow the character attributes. The picture location and the East
// Asian font use -1 for "none", because 0 could be a real offset or font index.
void InitWordRunValues(TWordCharProps& props) {
  for (int32_t i = kCharAttrCount; i < kWordCharValueCount; ++i) props[static_cast<size_t>(i)] = 0;
  props[wcPictureLocation] = -1;
  props[wcEastAsianFont] = -1;
}

// Relies on the attributes coming first in the properties, in the order of TCharFormat.
TCharFormat WordCharFormatPart(const TWordCharProps& props) {
  TCharFormat f;
  std::copy_n(props.begin(), kCharAttrCount, f.begin());
  return f;
}

// The values are positional and must stay in the order of the section value indexes. Entries that
// are kMixed here stay unset after ApplyWordSepx as well.
const std::array<int32_t, kWordSectValueCount>& WordSectionDefaults() {
  static const std::array<int32_t, kWordSectValueCount> defaults = {
      1, 12240, 15840, 1800, 1800, 1440, 1440, 720, 720, 0, 0, 0, 2, 1, 720, 0, 0, 1, 0,
      kMixed, kMixed, kMixed, kMixed, kMixed, kMixed, kMixed, 1,
  };
  return defaults;
}

// ---- Sizes ----

uint8_t Word6OperandSize(uint8_t opcode) { return kWord6Sizes[opcode]; }

// Returns the size of the whole modifier, opcode included, or SIZE_MAX when the bytes that tell
// the size are missing. The result can exceed the available bytes, which the caller has to check.
size_t WordSprmSize(const uint8_t* p, size_t available, TWordVersion version) {
  constexpr size_t kCut = SIZE_MAX;
  if (version == wvWord97) {
    if (available < 2) return kCut;
    const uint16_t op = SprmU16(p);
    // The top three bits give the operand size: 0x2403 has 1 and takes 3 bytes in all, 0x840F has
    // 4 and takes 4, 0x6412 has 3 and takes 6. Only the value 6 has a variable length and goes on
    // below.
    switch (op >> 13) {
      case 0:
      case 1: return 3;
      case 2:
      case 4:
      case 5: return 4;
      case 3: return 6;
      case 7: return 5;
      default: break;
    }
    if (op == 0xC615) {
      const size_t rule = TabRuleSize(p + 2, available - 2);
      return rule == kCut ? kCut : rule + 2;
    }
    // The 16-bit length counts one more than the bytes after it. A definition of two cells has 1 +
    // 6 + 40 = 47 bytes there and stores 48, so the modifier takes 48 + 3 = 51 bytes.
    if (op == 0xD608 || op == 0xD606) return available < 4 ? kCut : size_t{SprmU16(p + 2)} + 3;
    return available < 3 ? kCut : size_t{p[2]} + 3;
  }
  if (available < 1) return kCut;
  const uint8_t op = p[0];
  if (op == 23) {
    const size_t rule = TabRuleSize(p + 1, available - 1);
    return rule == kCut ? kCut : rule + 1;
  }
  // These two carry a 16-bit length with the same extra one, so they must be caught before the
  // size table, which would read a single length byte.
  if (op == 188 || op == 190) return available < 3 ? kCut : size_t{SprmU16(p + 1)} + 2;
  const uint8_t s = kWord6Sizes[op];
  if (s == kSprmLengthByte) return available < 2 ? kCut : size_t{p[1]} + 2;
  return size_t{s} + 1;
}

// ---- Conversions ----

int32_t WordIcoColor(uint32_t ico) {
  // Index 0 and anything past the colour table mean the automatic colour.
  if (ico == 0 || ico >= static_cast<uint32_t>(kColorIndexCount)) return kAutoColor;
  return static_cast<int32_t>(WordColorIndex[ico]);
}

int32_t WordUnderlineKind(uint32_t kul) {
  // A kind that UnderlineKindPosition does not know becomes 1, so the text stays underlined.
  return UnderlineKindPosition(static_cast<int32_t>(kul)) >= 0 ? static_cast<int32_t>(kul) : 1;
}

// Bits 0-2 hold the width, 3-4 the style and 6-10 the colour index. 0x0049 gives width 15, style 1
// and colour index 1. All bits clear is no border, while all bits set is kept apart as style 255.
TWordBorder WordBorder16(uint16_t brc) {
  if (brc == 0) return {0, 0, 0};
  if (brc == 0xFFFF) return {0, 255, kAutoColor};
  TWordBorder b;
  const int32_t w = brc & 7;
  // Width codes 6 and 7 are not widths but line styles of their own, so the style bits are ignored
  // for them.
  if (w == 6) {
    b.Width = 15;
    b.Style = 6;
  } else if (w == 7) {
    b.Width = 15;
    b.Style = 22;
  } else {
    b.Width = 15 * w;
    b.Style = (brc >> 3) & 3;
  }
  b.Color = WordIcoColor((brc >> 6) & 31);
  return b;
}

// The low byte is the width in eighths of a point, turned into twentieths by * 20 / 8 and rounded
// down: 4 gives 10 and 3 gives 7. Styles above 27 become 1.
TWordBorder WordBorder80(uint32_t brc) {
  if (brc == 0) return {0, 0, 0};
  if (brc == 0xFFFFFFFFu) return {0, 255, kAutoColor};
  const int32_t style = static_cast<int32_t>((brc >> 8) & 0xFF);
  return {static_cast<int32_t>(((brc & 0xFF) * 20) >> 3), style > 27 ? 1 : style, WordIcoColor((brc >> 16) & 0xFF)};
}

// Needs 8 readable bytes: a full 32-bit colour first, then the width and the style. Only the
// second half decides between no border and style 255, so the colour does not matter in those
// cases.
TWordBorder WordBorder(const uint8_t* brc) {
  const uint32_t second = uint32_t{brc[4]} | uint32_t{brc[5]} << 8 | uint32_t{brc[6]} << 16 | uint32_t{brc[7]} << 24;
  if (second == 0) return {0, 0, 0};
  if (second == 0xFFFFFFFFu) return {0, 255, kAutoColor};
  const uint32_t cv = uint32_t{brc[0]} | uint32_t{brc[1]} << 8 | uint32_t{brc[2]} << 16 | uint32_t{brc[3]} << 24;
  const int32_t style = brc[5];
  return {static_cast<int32_t>((uint32_t{brc[4]} * 20) >> 3), style > 27 ? 1 : style, static_cast<int32_t>(cv)};
}

int32_t WordShd80Color(uint16_t shd) {
  // The top six bits are the pattern: 0x0405 has pattern 1 and takes colour 5 from the low bits,
  // while 0x00E0 has pattern 0 and takes colour 7 from bits 5-9.
  return (shd >> 10) == 1 ? WordIcoColor(shd & 31) : WordIcoColor((shd >> 5) & 31);
}

void ApplyWordToggle(int32_t& slot, int32_t value) {
  // 129 stands for "the opposite of what lies underneath", so a second 129 undoes the first and
  // leaves the slot unset. Any other value simply replaces the slot.
  slot = (value == 129 && slot == 129) ? kMixed : value;
}

bool IsWordToggleAttr(int32_t attr) {
  return (attr >= caBold && attr <= caDoubleStrike) || (attr >= caSmallCaps && attr <= caEngrave);
}

// Turns a stored toggle into a plain value: 128 takes the value underneath, 129 inverts it. With
// 129 a value of 1 becomes 0, and an unset one counts as 0 and becomes 1.
int32_t ResolveWordToggle(int32_t value, int32_t underneath) {
  if (value == 128) return underneath;
  if (value == 129) return ((underneath == kMixed ? 0 : underneath) & 0x7F) ^ 1;
  return value;
}

// ---- Paragraph and table modifiers ----

void ApplyWordParSprm(const uint8_t* sprm, size_t size, TWordParProps& props, TWordSprmContext& context,
                      bool styleMode) {
  // One switch serves paragraph and table row modifiers, as both come in the same lists. An
  // unknown opcode changes nothing.
  const TDecodedSprm d = DecodeSprm(sprm, size, context.Version);
  const TSprmOperand& op = d.Op;
  const bool w97 = context.Version == wvWord97;
  TParFormat& par = props.Par;
  TWordRowProps& row = props.Row;
  switch (d.Code) {
    case 0x4600: {
      const int32_t number = op.W(0);
      // In style mode the file's style number is kept as it is; otherwise it is replaced by an
      // index into the style table.
      if (styleMode || !context.ParStyles) {
        par[paStyle] = number;
        return;
      }
      par[paStyle] = FindWordParStyle(context, number);
      context.CurrentParStyle = par[paStyle];
      const TCharFormat* chars = nullptr;
      const TParFormat* pars = nullptr;
      // Changing the style replaces all the paragraph values collected so far, so only modifiers
      // after this one stay on top of the new style. For a modifier from a piece only the index
      // and the current style change.
      if (!context.FromPiece && ResolvedWordStyle(context, par[paStyle], chars, pars))
        ApplyWordParagraphStyle(context.CurrentParagraph, *chars, *pars, props);
      return;
    }
    case 0x2403:
    case 0x2461:
      if (d.Code == 0x2461 && !w97) return;
      par[paAlignment] = op.B(0);
      if (w97 && par[paAlignment] > 3) par[paAlignment] = 0;
      return;
    case 0x2405: par[paKeepTogether] = op.B(0); return;
    case 0x2406: par[paKeepNext] = op.B(0); return;
    case 0x2407: par[paPageBreakBefore] = op.B(0); return;
    case kW6Anld:
      if (!w97) ApplyWord6Numbering(op, props, context);
      return;
    case kW6NLvlAnm: {
      if (w97) return;
      const int32_t v = op.B(0);
      // Levels 1 to 9 are stored from 0, so 3 gives 2, and any other value gives level 0.
      par[paListLevel] = (v >= 1 && v <= 9) ? v - 1 : 0;
      if (v == 12) context.IgnoreNextNumbering = true;
      return;
    }
    case 0x260A: {
      const int32_t v = op.B(0);
      par[paListLevel] = v > 8 ? 0 : v;
      return;
    }
    case 0x460B: ApplyWordListReference(op.W(0), props, context); return;
    case 0xC60D: ApplyTabChange(op, false, props, context, styleMode); return;
    case 0xC615: ApplyTabChange(op, true, props, context, styleMode); return;
    case 0x840E:
    case 0x845D: par[paRightIndent] = op.S(0); return;
    case 0x840F:
    case 0x845E: par[paLeftIndent] = op.S(0); return;
    case 0x8411:
    case 0x8460: par[paFirstIndent] = op.S(0); return;
    case 0x6412:
      // The first word is signed, so 0xFF10 is a spacing of -240; the second word is kept
      // separately as the multiple flag.
      par[paLineSpacing] = op.S(0);
      par[paMultiple] = op.W(2);
      return;
    case 0xA413: par[paSpaceBefore] = op.W(0); return;
    case 0xA414: par[paSpaceAfter] = op.W(0); return;
    case 0x245B:
    case 0x245C: {
      // Automatic spacing is stored as -20. Switching it off clears only that marker: an explicit
      // 240 stays 240, while on followed by off gives 0.
      int32_t& slot = par[d.Code == 0x245B ? paSpaceBefore : paSpaceAfter];
      if (op.B(0) == 1)
        slot = -20;
      else if (slot == -20)
        slot = 0;
      return;
    }
    case 0x2416:
      // In a document with dfNoTables the nesting stays unset and the text is read as plain
      // paragraphs; otherwise the document is marked as having tables.
      if (context.Doc && context.Doc->Flag(dfNoTables)) return;
      par[paTableNesting] = op.B(0);
      if (context.Doc) context.Doc->SetFlag(dfHasTables, true);
      return;
    case 0x2417: row.RowEnd = op.B(0); return;
    case 0x242A: par[paNoHyphenate] = op.B(0); return;
    case 0x2431: par[paWidowControl] = op.B(0); return;
    case 0x246D: par[paNoSpaceSameStyle] = op.B(0); return;
    case 0x2640: par[paOutlineLevel] = op.B(0); return;
    case 0x6645:
    case 0x6646: ApplyHugeList(op.D(0), props, context, styleMode); return;
    case 0x5400: row.Alignment = op.W(0); return;
    case 0x9601: ShiftLeftEdge(op.S(0), row); return;
    case 0x9602: SetGapHalf(op.S(0), row); return;
    case 0x3403: row.CantSplit = op.B(0); return;
    case 0x3404: row.Header = op.B(0); return;
    case 0xD605:
      // The Word 97 operand starts with a length byte and so reads from offset 1; the Word 6 one
      // is a fixed 12 bytes that start with the first border.
      for (size_t i = 0; i < 6; ++i)
        row.TableBorders[i] = w97 ? WordBorder80(op.D(1 + 4 * i)) : WordBorder16(op.W(2 * i));
      return;
    case 0xD613:
      for (size_t i = 0; i < 6; ++i) {
        // The bytes are copied through the checked accessor because WordBorder reads all 8;
        // borders missing from a cut operand become zeros, which means none.
        uint8_t brc[8];
        for (size_t k = 0; k < 8; ++k) brc[k] = op.B(1 + 8 * i + k);
        row.TableBorders[i] = WordBorder(brc);
      }
      return;
    case 0x9407: row.Height = op.S(0); return;
    case 0xD608: DefineTable(op, row, context.Version); return;
    case 0xD609: {
      // The cell count follows from the length byte, 2 bytes per cell, and is capped so that a
      // large length cannot write past the array.
      const size_t n = std::min<size_t>(op.B(0) / 2, kWordCellSlots);
      for (size_t i = 0; i < n; ++i) row.CellShading[i] = WordShd80Color(op.W(1 + 2 * i));
      return;
    }
    case 0xD612: {
      const size_t n = std::min<size_t>(op.B(0) / 10, kWordCellSlots);
      for (size_t i = 0; i < n; ++i) row.CellShading[i] = ShdColor(op, 1 + 10 * i);
      return;
    }
    case 0xD660: row.Shading = ShdColor(op, 1); return;
    case 0x7621: InsertCells(op.B(0), op.B(1), op.W(2), row); return;
    case 0x5622: DeleteCells(op.B(0), op.B(1), row); return;
    case 0x7623: SetCellWidths(op.B(0), op.B(1), op.W(2), row); return;
    case 0xD61A:
    case 0xD61B:
    case 0xD61C:
    case 0xD61D: {
      // The four opcodes follow one another in the order of the cell's Borders, so the difference
      // is the side: 0xD61C gives 2. Only the colour changes; width and style stay.
      const size_t side = d.Code - 0xD61A;
      const size_t n = std::min<size_t>(op.B(0) / 4, static_cast<size_t>(row.Cells0()));
      for (size_t i = 0; i < n; ++i) row.Cells[i].Borders[side].Color = static_cast<int32_t>(op.D(1 + 4 * i));
      return;
    }
    case 0xD62B: {
      const int32_t itc = op.B(1);
      const int32_t v = op.B(2);
      // Accepts 0 for no merge, 1 for a continued cell and 3 for the first cell of a merge; any
      // other value, or a cell outside the row, is ignored.
      if (itc >= row.Cells0() || (v != 0 && v != 1 && v != 3)) return;
      TWordCell& cell = row.Cells[static_cast<size_t>(itc)];
      cell.VertMerged = v != 0 ? 1 : 0;
      cell.FirstMerged = v == 3 ? 1 : 0;
      return;
    }
    case 0xD62C: {
      // Byte 1 is the first cell and byte 2 the limit, which is itself excluded and cut to the
      // row.
      const int32_t lim = std::min<int32_t>(op.B(2), row.Cells0());
      for (int32_t i = op.B(1); i < lim; ++i) row.Cells[static_cast<size_t>(i)].VertAlign = op.B(3);
      return;
    }
    case 0xD632:
    case 0xD634: {
      // Each bit selects a side, so 0x0A sets left and right and leaves top and bottom as they
      // were. 0xD634 writes the defaults of the table, 0xD632 a range of cells.
      const uint8_t bits = op.B(3);
      const int32_t value = op.W(5);
      auto apply = [&](std::array<int32_t, 4>& p) {
        if (bits & 1) p[wpTop] = value;
        if (bits & 2) p[wpLeft] = value;
        if (bits & 4) p[wpBottom] = value;
        if (bits & 8) p[wpRight] = value;
      };
      if (d.Code == 0xD634) {
        apply(row.DefaultPaddings);
        return;
      }
      const int32_t lim = std::min<int32_t>(op.B(2), row.Cells0());
      for (int32_t i = op.B(1); i < lim; ++i) apply(row.Paddings[static_cast<size_t>(i)]);
      return;
    }
    case 0xD662: {
      const size_t n = std::min<size_t>(op.B(0) / 4, static_cast<size_t>(row.Cells0()));
      for (size_t i = 0; i < n; ++i)
        for (size_t s = 0; s < 4; ++s) {
          const int32_t style = op.B(1 + 4 * i + s);
          row.Cells[i].Borders[s].Style = style > 27 ? 1 : style;
        }
      return;
    }
    // The width is kept only when its type byte is 2; with any other type it is stored as 0, which
    // is different from unset.
    case 0xF614: row.PreferredWidth = op.B(0) == 2 ? op.W(1) : 0; return;
    default: return;
  }
}

// ---- Character modifiers ----

void ApplyWordCharSprm(const uint8_t* sprm, size_t size, TWordCharProps& props, TWordSprmContext& context) {
  // Toggles are stored as the file gives them, with 128 and 129 included, because their meaning
  // depends on the format underneath; ResolveWordToggle settles them.
  const TDecodedSprm d = DecodeSprm(sprm, size, context.Version);
  const TSprmOperand& op = d.Op;
  const bool w97 = context.Version == wvWord97;
  switch (d.Code) {
    case 0x0835: ApplyWordToggle(props[caBold], op.B(0)); return;
    case 0x0836: ApplyWordToggle(props[caItalic], op.B(0)); return;
    case 0x0837: ApplyWordToggle(props[caStrike], op.B(0)); return;
    case 0x2A53: ApplyWordToggle(props[caDoubleStrike], op.B(0)); return;
    case 0x083A: ApplyWordToggle(props[caSmallCaps], op.B(0)); return;
    case 0x083B: ApplyWordToggle(props[caAllCaps], op.B(0)); return;
    case 0x0839: ApplyWordToggle(props[caShadow], op.B(0)); return;
    case 0x0838: ApplyWordToggle(props[caOutline], op.B(0)); return;
    case 0x0858: ApplyWordToggle(props[caEmboss], op.B(0)); return;
    case 0x0854: ApplyWordToggle(props[caEngrave], op.B(0)); return;
    case 0x4A4F: props[caFont] = FontOf(context, op.W(0)); return;
    case 0x4A50: props[wcEastAsianFont] = FontOf(context, op.W(0)); return;
    case 0x4A43: props[caSize] = op.W(0); return;
    case 0x2A3E: props[caUnderline] = WordUnderlineKind(op.B(0)); return;
    case 0x6877: props[caUnderlineColor] = static_cast<int32_t>(op.D(0)); return;
    case 0x2A42: props[caColor] = WordIcoColor(op.B(0)); return;
    case 0x6870: props[caColor] = static_cast<int32_t>(op.D(0)); return;
    case 0x2A0C: props[caHighlight] = WordIcoColor(op.B(0) & 31); return;
    case 0xCA71:
      // Only a shading with an automatic first colour and pattern 0 is a plain background that can
      // serve as a highlight; others leave the highlight alone.
      if (op.D(1) == static_cast<uint32_t>(kAutoColor) && op.W(9) == 0) props[caHighlight] = static_cast<int32_t>(op.D(5));
      return;
    case 0x2A48: props[caScript] = op.B(0); return;
    // Word 6 stores a single signed byte, so it needs its own sign extension. The division by 2
    // rounds toward zero: -3 gives -1.
    case 0x4845: props[caVertOffset] = (w97 ? op.S(0) : static_cast<int8_t>(op.B(0))) / 2; return;
    case 0x484B: props[caKerning] = op.W(0); return;
    case 0x8840: props[caSpacing] = op.S(0); return;
    case 0x4852: {
      const int32_t v = op.W(0);
      // A scale outside 1 to 600 is dropped and an earlier one stays.
      if (v >= 1 && v <= 600) props[caHorzScale] = v;
      return;
    }
    case 0x486D: props[caLanguage] = MapWordLanguageId(op.W(0)); return;
    case 0x4A30: ApplyCharStyle(op.W(0), props, context); return;
    case 0x0855: props[wcSpecial] = op.B(0); return;
    case 0x0856: props[wcObject] = op.B(0); return;
    case 0x0806: props[wcData] = op.B(0); return;
    case 0x080A: props[wcOle2] = op.B(0); return;
    case 0x6A03:
      // The Word 6 operand begins with a length byte, so its offset starts at byte 1. A picture
      // location also makes the character a special one, whether or not a separate modifier says
      // so.
      props[wcPictureLocation] = static_cast<int32_t>(w97 ? op.D(0) : op.D(1));
      props[wcSpecial] = 1;
      return;
    case 0x680E: props[wcObjectLocation] = static_cast<int32_t>(op.D(0)); return;
    case 0x0800: props[wcDeleted] = op.B(0); return;
    case 0x6A09: {
      const uint32_t ftc = w97 ? op.W(0) : op.W(1);
      const uint32_t ch = w97 ? op.W(2) : op.B(3);
      // Packs the font number into the low half and the character into the high half: font 3 with
      // character 0xF0B7 gives 0xF0B70003. A font number outside the table leaves the font as it
      // was, instead of taking the default as FontOf does.
      props[wcSymbol] = static_cast<int32_t>(ftc | ch << 16);
      if (context.Fonts && ftc < context.Fonts->size()) props[caFont] = (*context.Fonts)[ftc];
      props[wcSpecial] = 1;
      return;
    }
    case 0x286F: props[wcFontHint] = op.B(0); return;
    // The picture bullet values go to the context and not to the run, so they outlast the
    // properties and are not cleared when those are reset.
    case 0x4888: context.PictureBulletFlag = op.W(0) & 1; return;
    case 0x6887: context.PictureBulletIndex = static_cast<int32_t>(op.D(0)); return;
    default: return;
  }
}

// ---- Section modifiers ----

void ApplyWordSectSprm(const uint8_t* sprm, size_t size, TWordSectProps& props, TWordSprmContext& context) {
  const TDecodedSprm d = DecodeSprm(sprm, size, context.Version);
  const TSprmOperand& op = d.Op;
  auto& v = props.Values;
  switch (d.Code) {
    case 0x301D: v[wsOrientation] = op.B(0); return;
    case 0xB01F: v[wsPageWidth] = op.W(0); return;
    case 0xB020: v[wsPageHeight] = op.W(0); return;
    case 0xB021: v[wsMarginLeft] = op.S(0); return;
    case 0xB022: v[wsMarginRight] = op.S(0); return;
    case 0x9023: v[wsMarginTop] = op.S(0); return;
    case 0x9024: v[wsMarginBottom] = op.S(0); return;
    case 0xB017: v[wsHeaderDistance] = op.W(0); return;
    case 0xB018: v[wsFooterDistance] = op.W(0); return;
    case 0x300A: v[wsTitlePage] = op.B(0); return;
    case kW6GprfIhdt:
      if (context.Version == wvWord6) v[wsHeaderFooterBits] = op.B(0);
      return;
    // The file stores the number of columns less one, so 1 means two columns; the result is capped
    // at the size of the column table.
    case 0x500B: v[wsColumnCount] = std::min<int32_t>(op.W(0) + 1, kWordSectColumns); return;
    case 0x3009: v[wsBreakKind] = op.B(0); return;
    case 0x3005: v[wsEvenlySpaced] = op.B(0); return;
    case 0x900C: v[wsColumnSpacing] = op.W(0); return;
    case 0x3019: v[wsLineBetween] = op.B(0); return;
    case 0x300E: v[wsPageNumberFormat] = op.B(0); return;
    case 0x501C: v[wsPageNumberStart] = op.W(0); return;
    case 0x3011: v[wsPageNumberRestart] = op.B(0); return;
    case 0x303B: v[wsFootnotePosition] = op.B(0); return;
    case 0x5040: v[wsFootnoteFormat] = op.W(0); return;
    case 0x503F: v[wsFootnoteStart] = op.W(0); return;
    case 0x303C: v[wsFootnoteRestart] = op.B(0); return;
    case 0x5042: v[wsEndnoteFormat] = op.W(0); return;
    case 0x5041: v[wsEndnoteStart] = op.W(0); return;
    case 0x303E: v[wsEndnoteRestart] = op.B(0); return;
    case 0x3012: v[wsEndnotesHere] = op.B(0); return;
    case 0xF203:
    case 0xF204: {
      // Byte 0 is the column and the next word its width or spacing; a column outside the table is
      // ignored.
      const size_t column = op.B(0);
      if (column >= static_cast<size_t>(kWordSectColumns)) return;
      (d.Code == 0xF203 ? props.Columns[column].Width : props.Columns[column].Spacing) = op.W(1);
      return;
    }
    default: return;
  }
}

// ---- Lists of modifiers ----

void ApplyWordPapx(const uint8_t* grpprl, size_t length, TWordParProps& props, TWordSprmContext& context,
                   bool styleMode) {
  // A style starts with everything unset, so that only its own differences are recorded. It takes
  // over the tabs of the style it is based on, since tab changes edit a whole table; a style based
  // on none gets widow control switched on.
  if (styleMode) {
    props.Par.fill(kMixed);
    if (context.BasedOn) {
      props.Par[paTabs] = context.BasedOn->ParDiff[paTabs];
    } else {
      props.Par[paWidowControl] = 1;
    }
  } else if (length >= 2 && context.ParStyles && context.ParStyles->Count() > 0) {
    // The first two bytes name the style and the modifiers start at byte 2 in both forms, but Word
    // 6 uses only the first of the two. The paragraph starts as a copy of the resolved style, over
    // which the modifiers are laid.
    const int32_t number = context.Version == wvWord97 ? SprmU16(grpprl) : grpprl[0];
    const int32_t index = FindWordParStyle(context, number);
    const TCharFormat* chars = nullptr;
    const TParFormat* pars = nullptr;
    if (ResolvedWordStyle(context, index, chars, pars)) props.Par = *pars;
    props.Par[paStyle] = index;
    context.CurrentParStyle = index;
  }
  props.Row.Reset();
  WalkSprms(grpprl, length, 2, context.Version,
            [&](const uint8_t* s, size_t n) { ApplyWordParSprm(s, n, props, context, styleMode); });
  // A first-line indent without any left indent implies a left indent of 0, so the two are not
  // left half set.
  if (!styleMode && props.Par[paFirstIndent] != kMixed && props.Par[paLeftIndent] == kMixed)
    props.Par[paLeftIndent] = 0;
}

void ApplyWordParSprmList(const uint8_t* grpprl, size_t length, TWordParProps& props, TWordSprmContext& context,
                          bool styleMode) {
  // Starts at byte 0 and resets nothing: the list has no leading style number and is laid over the
  // properties as they are.
  WalkSprms(grpprl, length, 0, context.Version,
            [&](const uint8_t* s, size_t n) { ApplyWordParSprm(s, n, props, context, styleMode); });
}

void ApplyWordChpx(const uint8_t* grpprl, size_t length, TWordCharProps& props, TWordSprmContext& context) {
  // Clears the run first, so the result holds only what this list sets and nothing from the run
  // before.
  ResetWordCharProps(props);
  WalkSprms(grpprl, length, 0, context.Version,
            [&](const uint8_t* s, size_t n) { ApplyWordCharSprm(s, n, props, context); });
}

void ApplyWordSepx(const uint8_t* grpprl, size_t length, TWordSectProps& props, TWordSprmContext& context) {
  props.Values.fill(kMixed);
  WalkSprms(grpprl, length, 0, context.Version,
            [&](const uint8_t* s, size_t n) { ApplyWordSectSprm(s, n, props, context); });
  // The defaults fill only what no modifier has set; an explicit 0 in the file is kept.
  const auto& defaults = WordSectionDefaults();
  for (size_t i = 0; i < props.Values.size(); ++i)
    if (props.Values[i] == kMixed) props.Values[i] = defaults[i];
}

bool WordPicScale(const uint8_t* sprm, size_t size, TWordVersion version, int32_t& scaleX, int32_t& scaleY) {
  const TDecodedSprm d = DecodeSprm(sprm, size, version);
  // The Word 6 opcode is compared directly, because 120 has no entry in the opcode map and decodes
  // to 0. When false is returned the two scales are left untouched.
  if (version == wvWord97 ? d.Code != 0xCE01 : (size < 1 || sprm[0] != 120)) return false;
  // Word 97: cb, then mx and my; Word 6: the length byte, then mx and my.
  scaleX = d.Op.W(1);
  scaleY = d.Op.W(3);
  return true;
}

// ---- Paragraph styles ----

int32_t FindWordParStyle(TWordSprmContext& context, int32_t number) {
  if (!context.ParStyles) return 0;
  // The number map is built on first use and again whenever the count of styles differs, so the
  // numbers must not change while the count stays the same.
  if (!context.ParNumbers || context.ParNumbersCount != context.ParStyles->Count()) {
    context.ParNumbers = std::make_shared<TStyleNumberMap>(*context.ParStyles);
    context.ParNumbersCount = context.ParStyles->Count();
  }
  return context.ParNumbers->Find(number);
}

int32_t FindWordCharStyle(TWordSprmContext& context, int32_t number) {
  if (!context.CharStyles) return 0;
  if (!context.CharNumbers || context.CharNumbersCount != context.CharStyles->Count()) {
    context.CharNumbers = std::make_shared<TStyleNumberMap>(*context.CharStyles);
    context.CharNumbersCount = context.CharStyles->Count();
  }
  return context.CharNumbers->Find(number);
}

bool ResolvedWordStyle(TWordSprmContext& context, int32_t index, const TCharFormat*& chars,
                       const TParFormat*& pars) {
  if (!context.ParStyles || index < 0 || index >= context.ParStyles->Count()) return false;
  // The formats of all styles are resolved together and kept until the count changes, so a later
  // edit of a single style is not seen. The pointers handed out lead into these vectors and stop
  // being valid when they are resolved again.
  if (context.StylePars.size() != static_cast<size_t>(context.ParStyles->Count()))
    ResolveStyleListFormats(*context.ParStyles, context.StyleChars, context.StylePars, 0);
  chars = &context.StyleChars[static_cast<size_t>(index)];
  pars = &context.StylePars[static_cast<size_t>(index)];
  return true;
}

// Replaces all paragraph values with those of the style except the style index, which is saved
// first because the copy would overwrite it. The paragraph's text is then rewritten in place;
// without a paragraph only the values change.
void ApplyWordParagraphStyle(TPar* paragraph, const TCharFormat& chars, const TParFormat& pars,
                             TWordParProps& props) {
  const int32_t index = props.Par[paStyle];
  props.Par = pars;
  props.Par[paStyle] = index;
  if (!paragraph) return;
  TMemory& text = paragraph->Text;
  // Drop the attribute tags 0-21 (the language tags stay), then put the style's in front.
  int32_t out = 0;
  const int32_t n = text.Count();
  uint8_t* data = text.Data();
  int32_t i = 0;
  while (i < n) {
    // A tag is kTagSize bytes that begin with 0 and end with 1, with its code in the second byte.
    // The length test keeps the look at the last byte inside the text.
    if (data[i] == 0 && i + kTagSize <= n && data[i + kTagSize - 1] == 1) {
      const uint8_t code = data[i + 1];
      if (code < tcLastAttr) {
        i += kTagSize;
        continue;
      }
      // A tag that stays is moved as a whole, so its value bytes are not examined as text or as
      // the start of another tag. The write position never passes the read position, and memmove
      // allows the two to overlap.
      std::memmove(data + out, data + i, kTagSize);
      out += kTagSize;
      i += kTagSize;
      continue;
    }
    data[out++] = data[i++];
  }
  text.SetCount(out);
  // Each tag is inserted at the very front, so counting down leaves them in ascending order. Unset
  // attributes get no tag.
  for (int32_t a = tcLastAttr - 1; a >= 0; --a) {
    const int32_t v = chars[static_cast<size_t>(a)];
    if (v == kMixed) continue;
    InsertTag(text, 0, static_cast<uint8_t>(a), static_cast<uint32_t>(v));
  }
  // The text bytes have changed, so the built lines, the plain text and the word list derived from
  // them must no longer count as valid.
  paragraph->Flags &= static_cast<uint16_t>(~(pfLinesBuilt | pfPlainTextValid | pfWordListValid));
}

}  // namespace qv
