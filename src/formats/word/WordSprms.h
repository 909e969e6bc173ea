// Property modifiers of Word binary documents: the interpreter that turns a list of
// modifiers (an opcode followed by an operand) into the reader's paragraph, table, character,
// section and picture property records.
//
// Two forms exist. Word 97 opcodes are 16-bit and carry their operand size in their top three
// bits (spra); Word 6 opcodes are one byte whose operand sizes come from a fixed table. Every
// opcode, honoured or not, is stepped over by WordSprmSize; a modifier whose operand would run
// past the end of its list ends the list. Operands are read through a bounded view, so a
// short operand reads zeros, never past its bytes.
//
// Table rows keep at most kWordMaxCells cells (kWordMaxCells + 1 boundaries); the cell-level
// modifiers only touch cells inside the row's current cell count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/model/Formats.h"

namespace qv {

class TCompoundStream;
class TDoc;
class TList;
class TPar;
class TStyle;
class TStyleList;
class TStyleNumberMap;
class TTabTable;

enum TWordVersion : uint8_t {
  wvWord6 = 0,
  wvWord97 = 1,
};

inline constexpr int32_t kWordMaxCells = 63;
inline constexpr int32_t kWordCellSlots = 64;
inline constexpr int32_t kWordSectColumns = 64;

// A border: width in twips, style (the Word border types 0..27, 255 nil), colour (a Windows
// colour value, kAutoColor automatic). kMixed when not set.
struct TWordBorder {
  int32_t Width = kMixed;
  int32_t Style = kMixed;
  int32_t Color = kMixed;
  friend bool operator==(const TWordBorder&, const TWordBorder&) = default;
};

enum TWordBorderSide : int32_t { wbTop = 0, wbLeft = 1, wbBottom = 2, wbRight = 3 };
enum TWordPadding : int32_t { wpLeft = 0, wpTop = 1, wpRight = 2, wpBottom = 3 };

struct TWordCell {
  int32_t VertMerged = kMixed;
  int32_t FirstMerged = kMixed;
  int32_t VertAlign = kMixed;  // 0 top, 1 centre, 2 bottom
  std::array<TWordBorder, 4> Borders{};  // top, left, bottom, right
  int32_t HideMark = kMixed;
};

// The row fields of the paragraph state, reset before each property list.
struct TWordRowProps {
  int32_t RowEnd = kMixed;
  int32_t Alignment = kMixed;
  int32_t GapHalf = kMixed;
  int32_t Height = kMixed;
  int32_t CantSplit = kMixed;
  int32_t Header = kMixed;
  int32_t Shading = kMixed;
  int32_t CellCount = kMixed;  // itcMac, at most kWordMaxCells
  std::array<int32_t, kWordCellSlots + 1> Bounds{};
  std::array<TWordCell, kWordCellSlots> Cells{};
  std::array<int32_t, kWordCellSlots> CellShading{};
  // Top, left, bottom, right, inside horizontal, inside vertical.
  std::array<TWordBorder, 6> TableBorders{};
  std::array<std::array<int32_t, 4>, kWordCellSlots> Paddings{};  // left, top, right, bottom
  std::array<int32_t, 4> DefaultPaddings{};
  int32_t PreferredWidth = kMixed;  // fiftieths of a percent

  TWordRowProps() { Reset(); }
  void Reset();
  int32_t Cells0() const { return CellCount == kMixed ? 0 : CellCount; }
};

struct TWordParProps {
  TParFormat Par{};
  TWordRowProps Row;
  TWordParProps() { Par.fill(kMixed); }
};

// The character state: a TCharFormat followed by eleven values of the reader's own.
enum TWordCharValue : int32_t {
  wcSpecial = 23,
  wcSymbol = 24,  // font number in the low 16 bits, character in the high 16 bits
  wcObject = 25,
  wcData = 26,
  wcOle2 = 27,
  wcPictureLocation = 28,
  wcObjectLocation = 29,
  wcReserved = 30,
  wcDeleted = 31,
  wcEastAsianFont = 32,
  wcFontHint = 33,
};
inline constexpr int32_t kWordCharValueCount = 34;
using TWordCharProps = std::array<int32_t, kWordCharValueCount>;

// All 34 values unset.
void ResetWordCharProps(TWordCharProps& props);
// The defaults a run starts from: the TCharFormat attributes as given, then 0 for the reader's
// values except picture location and East Asian font (-1).
void InitWordRunValues(TWordCharProps& props);
TCharFormat WordCharFormatPart(const TWordCharProps& props);

enum TWordSectValue : int32_t {
  wsOrientation = 0,
  wsPageWidth,
  wsPageHeight,
  wsMarginLeft,
  wsMarginRight,
  wsMarginTop,
  wsMarginBottom,
  wsHeaderDistance,
  wsFooterDistance,
  wsTitlePage,
  wsHeaderFooterBits,
  wsColumnCount,
  wsBreakKind,
  wsEvenlySpaced,
  wsColumnSpacing,
  wsLineBetween,
  wsPageNumberFormat,
  wsPageNumberStart,
  wsPageNumberRestart,
  wsFootnotePosition,
  wsFootnoteFormat,
  wsFootnoteStart,
  wsFootnoteRestart,
  wsEndnoteFormat,
  wsEndnoteStart,
  wsEndnoteRestart,
  wsEndnotesHere,
};
inline constexpr int32_t kWordSectValueCount = 27;

struct TWordSectColumn {
  int32_t Width = kMixed;
  int32_t Spacing = kMixed;
};

struct TWordSectProps {
  std::array<int32_t, kWordSectValueCount> Values{};
  std::array<TWordSectColumn, kWordSectColumns> Columns{};
};

// The 27 section defaults.
const std::array<int32_t, kWordSectValueCount>& WordSectionDefaults();

// What the modifiers need beyond their bytes. Every pointer may be null: the modifiers that
// need it then do nothing (or use the default stated with it).
struct TWordSprmContext {
  TWordVersion Version = wvWord97;
  TDoc* Doc = nullptr;                       // flags 59 and 65, list definitions
  const TStyleList* ParStyles = nullptr;     // the document's style list
  const TStyleList* CharStyles = nullptr;    // the reader's character styles
  const std::vector<int32_t>* Fonts = nullptr;  // registered font index by file font number
  int32_t DefaultFont = 0;
  TTabTable* Tabs = nullptr;                 // the working tab table
  const TCompoundStream* DataStream = nullptr;
  const TList* OpenFields = nullptr;         // fields open in the text (TField)
  TPar* CurrentParagraph = nullptr;          // receives an applied paragraph style
  bool FromPiece = false;                    // the list is a text run's own list (from the CLX)
  // Style mode: the based-on style of the style being read (nullptr none).
  const TStyle* BasedOn = nullptr;
  // The index of the current paragraph style in ParStyles; kMixed when none is current.
  int32_t CurrentParStyle = kMixed;
  // Word 6: the next numbering modifier is ignored (set by a level modifier of 12).
  bool IgnoreNextNumbering = false;
  // List levels being read: the picture-bullet flag and index met in the character list.
  int32_t PictureBulletFlag = 0;
  int32_t PictureBulletIndex = 0;
  bool InHugeList = false;  // no huge list is followed from inside another
  // The resolved formats of ParStyles by index, made in one linear pass on first use; whoever
  // changes the style list clears them.
  std::vector<TCharFormat> StyleChars;
  std::vector<TParFormat> StylePars;
  // Style numbers of ParStyles and CharStyles, mapped on first use; remade when a list's size
  // changed (the stylesheet reader clears them when it is done).
  std::shared_ptr<TStyleNumberMap> ParNumbers;
  std::shared_ptr<TStyleNumberMap> CharNumbers;
  int32_t ParNumbersCount = -1;
  int32_t CharNumbersCount = -1;
  // Bytes of huge paragraph lists that one read may still follow; past it they are skipped,
  // so that a file cannot make the reader copy the same data stream bytes without end.
  int64_t HugeListBudget = int64_t{64} << 20;
};

// The index of the last style of ParStyles / CharStyles with that number in the file; 0 when
// none (as FindStyleByNumber), through maps made once.
int32_t FindWordParStyle(TWordSprmContext& context, int32_t number);
int32_t FindWordCharStyle(TWordSprmContext& context, int32_t number);

// The resolved formats of the paragraph style of that index (nullptr outside the list).
bool ResolvedWordStyle(TWordSprmContext& context, int32_t index, const TCharFormat*& chars,
                       const TParFormat*& pars);

// Total length of the modifier at p (opcode and operand) in the context's form. A value
// above available means the modifier runs past its list (also when its header is cut).
size_t WordSprmSize(const uint8_t* p, size_t available, TWordVersion version);
// The operand size of a Word 6 opcode: 0..12, or 255 for "a length byte follows".
uint8_t Word6OperandSize(uint8_t opcode);

void ApplyWordParSprm(const uint8_t* sprm, size_t size, TWordParProps& props, TWordSprmContext& context,
                      bool styleMode);
void ApplyWordCharSprm(const uint8_t* sprm, size_t size, TWordCharProps& props, TWordSprmContext& context);
void ApplyWordSectSprm(const uint8_t* sprm, size_t size, TWordSectProps& props, TWordSprmContext& context);

// A paragraph property list: its style number first (Word 97 two bytes, Word 6 one byte
// and a spare one), the modifiers from byte 2.
void ApplyWordPapx(const uint8_t* grpprl, size_t length, TWordParProps& props, TWordSprmContext& context,
                   bool styleMode);
// Modifiers from byte 0 (no style number) over the state as it is.
void ApplyWordParSprmList(const uint8_t* grpprl, size_t length, TWordParProps& props, TWordSprmContext& context,
                          bool styleMode);
// A character property list, from the all-unset state.
void ApplyWordChpx(const uint8_t* grpprl, size_t length, TWordCharProps& props, TWordSprmContext& context);
// A section property list: the values unset, the modifiers, then the defaults for what is
// still unset.
void ApplyWordSepx(const uint8_t* grpprl, size_t length, TWordSectProps& props, TWordSprmContext& context);

// sprmPicScale: the horizontal and vertical scale in tenths of a percent; false for any other
// modifier.
bool WordPicScale(const uint8_t* sprm, size_t size, TWordVersion version, int32_t& scaleX, int32_t& scaleY);

// Conversions.
int32_t WordIcoColor(uint32_t ico);          // above 16: automatic
int32_t WordUnderlineKind(uint32_t kul);     // kinds the model does not know give 1
TWordBorder WordBorder16(uint16_t brc);      // Word 6
TWordBorder WordBorder80(uint32_t brc);      // Word 97 BRC80
TWordBorder WordBorder(const uint8_t* brc);  // 8-byte BRC
int32_t WordShd80Color(uint16_t shd);

// Toggle values: 0 off, 1 on, 128 as the style, 129 the opposite of the style. Two 129 in a
// row cancel.
void ApplyWordToggle(int32_t& slot, int32_t value);
// Whether the character attribute is a toggle (bold, italic, strike, double strike, small
// caps, caps, shadow, outline, emboss, engrave).
bool IsWordToggleAttr(int32_t attr);
// A toggle value over the value underneath: 128 takes it, 129 its opposite.
int32_t ResolveWordToggle(int32_t value, int32_t underneath);

// The style's resolved paragraph format replaces the paragraph's, and the paragraph's text
// stream gets the style's character attributes 0-21 at its start in place of its own
// attribute tags 0-21 (language tags stay).
void ApplyWordParagraphStyle(TPar* paragraph, const TCharFormat& chars, const TParFormat& pars,
                             TWordParProps& props);

// sprmPIlfo: the list whose override numbers hold ilfo - 1 becomes the paragraph's list,
// with its level's paragraph format laid over the paragraph state.
void ApplyWordListReference(int32_t ilfo, TWordParProps& props, TWordSprmContext& context);

}  // namespace qv
