// Character and paragraph attribute sets, the process-wide format records, the page setup
// record and the paragraph-format clipboard. kMixed (0x80000000) in an attribute means mixed
// (the selection holds different values) or not set (leave the attribute alone).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Memory.h"

namespace qv {

inline constexpr int32_t kMixed = INT32_MIN;  // 0x80000000

// A format value that is set: neither 0 nor mixed.
inline constexpr bool IsOn(int32_t value) { return value != 0 && value != kMixed; }
inline constexpr int32_t kAutoColor = static_cast<int32_t>(0xFF000000u);
inline constexpr int32_t kAnyHighlight = static_cast<int32_t>(0xFE000000u);

inline constexpr int32_t kCharAttrCount = 23;
inline constexpr int32_t kParAttrCount = 20;

using TCharFormat = std::array<int32_t, kCharAttrCount>;
using TParFormat = std::array<int32_t, kParAttrCount>;

// Character attributes (also the codes of the attribute tags of the text stream).
enum TCharAttr : int32_t {
  caFont = 0,  // registered font index
  caSize = 1,  // half-points
  caBold = 2,
  caItalic = 3,
  caStrike = 4,
  caDoubleStrike = 5,
  caUnderline = 6,  // underline kind
  caUnderlineColor = 7,
  caCharStyle = 8,  // -1 none
  caSmallCaps = 9,
  caAllCaps = 10,
  caShadow = 11,
  caOutline = 12,
  caEmboss = 13,
  caEngrave = 14,
  caColor = 15,
  caHighlight = 16,
  caScript = 17,      // 0 normal, 1 superscript, 2 subscript
  caHorzScale = 18,   // percent
  caSpacing = 19,     // twips
  caVertOffset = 20,  // whole points
  caKerning = 21,     // half-points, 0 none
  caLanguage = 22,
};

// Paragraph attributes.
enum TParAttr : int32_t {
  paFirstIndent = 0,
  paLeftIndent = 1,
  paLineSpacing = 2,
  paMultiple = 3,
  paRightIndent = 4,
  paAlignment = 5,  // 0 left, 1 centred, 2 right, 3 justified
  paKeepNext = 6,
  paKeepTogether = 7,
  paPageBreakBefore = 8,
  paWidowControl = 9,
  paNoHyphenate = 10,
  paSpaceBefore = 11,  // twips, -20 automatic
  paSpaceAfter = 12,
  paNoSpaceSameStyle = 13,
  paStyle = 14,
  paOutlineLevel = 15,  // 9 body text
  paTabs = 16,          // interned tab table, -1 none
  paList = 17,          // handle of a list definition, 0 none
  paListLevel = 18,
  paTableNesting = 19,
};

// The process-wide format records. InitFormatRecords makes them with the user's default
// language (start-up calls it once); a record read before that is made with language 1033.
void InitFormatRecords(int32_t userLanguage);
const TCharFormat& DefaultCharFormat();
const TCharFormat& MixedCharFormat();
const TCharFormat& CharWriterBase();  // defaults with font and size mixed
TCharFormat& MeasuringCharFormat();   // scratch copy of the defaults for layout
const TCharFormat& BoldDefaultCharFormat();
// Gives the default character format (and the records made from it) a font index; the font
// manager sets its "Times New Roman" registration at start-up.
void SetDefaultCharFormatFont(int32_t fontIndex);
const TParFormat& DefaultParFormat();
const TParFormat& MixedParFormat();
const TParFormat& ParWriterBaseWidowOn();
const TParFormat& ParWriterBaseWidowOff();
const TParFormat& DefaultCellParFormat();  // defaults with table nesting 1

// Equal attribute by attribute; two set fonts of one face also count as equal.
bool CharFormatsEqual(const TCharFormat& a, const TCharFormat& b);
// Every attribute of a that differs from b becomes mixed (two set fonts of one face keep a's).
void IntersectCharFormats(TCharFormat& a, const TCharFormat& b);
// Every mixed attribute of a that is set in b takes b's value.
void FillUnsetCharFormat(TCharFormat& a, const TCharFormat& b);
// Every attribute of a equal to base's (the font: of the same face) becomes mixed.
void ClearCharFormatDefaults(TCharFormat& a, const TCharFormat& base);
bool IsCharFormatAllMixed(const TCharFormat& a);
bool HasMixedCharFormatAttr(const TCharFormat& a);

void IntersectParFormats(TParFormat& a, const TParFormat& b);
void FillUnsetParFormat(TParFormat& a, const TParFormat& b);
// Keeps only a's differences from base; the indents and the line spacing with its multiple
// flag go in pairs.
void ClearParFormatDefaults(TParFormat& a, const TParFormat& base);
bool IsParFormatAllMixed(const TParFormat& a);
bool SameParFormat(const TParFormat& a, const TParFormat& b);

// Page setup of a section, in twips.
struct TPageSetup {
  int32_t PageWidth;
  int32_t PageHeight;
  uint8_t Landscape;
  int32_t TextHeightPixels;  // cache: PageHeight minus the top and bottom margins at 100 %
  int32_t MarginLeft;
  int32_t MarginRight;
  int32_t MarginTop;
  int32_t MarginBottom;
  int32_t HeaderDistance;
  int32_t FooterDistance;
  uint8_t MirrorMargins;
  uint8_t OddEvenHeaders;
  uint8_t TitlePage;
  uint8_t SuppressEndnotes;  // the section prints no endnotes of its own
  // Pixel caches filled by the view conversions.
  int32_t WidthPixels;
  int32_t HeightPixels;
  int32_t MarginLeftPixels;
  int32_t MarginRightPixels;
  int32_t MarginTopPixels;
  int32_t MarginBottomPixels;
  int32_t WidthZoomed;
  int32_t HeightZoomed;
  int32_t MarginLeftLayout;
  int32_t MarginRightLayout;
  int32_t MarginTopZoomed;
  int32_t MarginBottomZoomed;
  int32_t TextWidth;  // PageWidth minus both side margins
};

// Zero-fills the record and sets the defaults (12240 x 15840, margins 1800/1800/1440/1440,
// header and footer distances 720, text width 8640).
void InitPageSetup(TPageSetup& setup);
// Brings page size, margins and header/footer distances within their limits.
void ClampPageSetup(TPageSetup& setup);

// The process-wide paragraph-format clipboard of the format brush and the paragraph and
// style dialogs.
struct TParFormatClipboard {
  bool Full = false;
  TParFormat Format{};
  std::u16string Text;
  std::unique_ptr<TMemory> RowFormats;  // copied table-row formats
};

TParFormatClipboard& ParFormatClipboard();
// Keeps a copy of the format with style, outline level, list, list level and table nesting
// mixed, and the text; the row-format buffer is created when missing and emptied.
void StoreParFormatClipboard(const TParFormat& format, const std::u16string& text);

}  // namespace qv
