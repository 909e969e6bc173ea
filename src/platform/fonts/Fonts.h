// Fonts of the platform layer: fontconfig finds the faces, FreeType measures and renders them,
// with the semantics of the Windows font calls the rest of the program expects.
//
// - A font is asked for with a TFontDesc (the fields of a LOGFONT): a negative height is the
//   em size in pixels, a positive one the cell height (the em scaled so that the font's
//   Windows ascent + descent fill it), 0 the default of 16 pixels per em. Weight 600 and above
//   is bold (emboldened when the face has no bold), Italic slants a face that has no italic.
// - The usual Windows faces are mapped to installed ones (TrueTypeSubstitute); the font then
//   reports the requested Windows name as its face (GetTextFace). Family enumeration lists the
//   seven document faces as installed families whenever their substitutes are present.
// - Text metrics come from the OS/2 Windows ascent and descent. Advances are whole pixels,
//   rounded from the unhinted advance; a synthesised bold adds one pixel.
// - Symbol fonts: a face with a (3,0) symbol cmap maps code c to U+F000 + c. The faces behind
//   "Symbol" and "Wingdings" have none, so their codes go through a fixed code -> Unicode
//   table first (SymbolCodeToUnicode).
// - Everything goes through IFontSystem, so tests install a fake (FakeFonts.h).
// Used from the user-interface thread only; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace qv::fonts {

// tmPitchAndFamily / lfPitchAndFamily bits.
inline constexpr uint8_t TMPF_FIXED_PITCH = 0x01;  // set for a variable-pitch font
inline constexpr uint8_t TMPF_VECTOR = 0x02;
inline constexpr uint8_t TMPF_TRUETYPE = 0x04;
inline constexpr uint8_t FF_ROMAN = 0x10;
inline constexpr uint8_t FF_SWISS = 0x20;
inline constexpr uint8_t FF_MODERN = 0x30;
inline constexpr uint8_t FF_DECORATIVE = 0x50;

inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
inline constexpr int kMaxFaceName = 31;

constexpr uint32_t MakeTableTag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}
inline constexpr uint32_t kTableCmap = MakeTableTag('c', 'm', 'a', 'p');
inline constexpr uint32_t kTableName = MakeTableTag('n', 'a', 'm', 'e');
inline constexpr uint32_t kTableHead = MakeTableTag('h', 'e', 'a', 'd');
inline constexpr uint32_t kTableKern = MakeTableTag('k', 'e', 'r', 'n');
inline constexpr uint32_t kTableGpos = MakeTableTag('G', 'P', 'O', 'S');

// What a LOGFONT asks for.
struct TFontDesc {
  int32_t Height = 0;
  int32_t Width = 0;  // 0: natural width; else the average character width wanted
  int32_t Weight = FW_NORMAL;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t CharSet = 1;   // DEFAULT_CHARSET
  std::string FaceName;  // at most 31 bytes are used
  friend bool operator==(const TFontDesc&, const TFontDesc&) = default;
};

// TEXTMETRIC.
struct TFontMetrics {
  int32_t Height = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t InternalLeading = 0;
  int32_t ExternalLeading = 0;
  int32_t AveCharWidth = 0;
  int32_t MaxCharWidth = 0;
  int32_t Weight = FW_NORMAL;
  int32_t Overhang = 0;
  uint8_t FirstChar = 0x20;
  uint8_t LastChar = 0xFF;
  uint8_t DefaultChar = 0x1F;
  uint8_t BreakChar = 0x20;
  uint8_t Italic = 0;
  uint8_t Underlined = 0;
  uint8_t StruckOut = 0;
  uint8_t PitchAndFamily = 0;
  uint8_t CharSet = 0;
};

struct TAbcWidth {
  int32_t A = 0;
  uint32_t B = 0;
  int32_t C = 0;
};

// One kerning pair as GetKerningPairs gives it: the two characters as codes of the font's
// 8-bit code page, the amount in pixels at the font's size.
struct TKerningPair {
  uint16_t First = 0;
  uint16_t Second = 0;
  int32_t Amount = 0;
  friend bool operator==(const TKerningPair&, const TKerningPair&) = default;
};

// One entry of the family enumeration (EnumFontFamiliesEx with DEFAULT_CHARSET): a family
// appears once per character set it supports, its entries one after the other.
struct TFontFamilyInfo {
  std::string FaceName;
  uint8_t CharSet = 0;
  uint8_t PitchAndFamily = 0;  // TMPF_VECTOR | TMPF_TRUETYPE for outline fonts
  friend bool operator==(const TFontFamilyInfo&, const TFontFamilyInfo&) = default;
};

// Grey coverage of one glyph: Width x Height bytes, rows from the top, 0 none to 255 full.
// (Left, Top) is the offset of the top-left pixel from the pen position on the baseline; Top
// counts upwards.
struct TGlyphImage {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Coverage;
};

// Hits and misses of the per-font advance caches since the last reset.
struct TAdvanceCacheStats {
  uint64_t Hits = 0;
  uint64_t Misses = 0;
};

class IFont {
 public:
  virtual ~IFont() = default;
  // The description it was created from.
  virtual const TFontDesc& Desc() const = 0;
  // The face actually used (GetTextFace): the requested Windows name for a mapped face.
  virtual std::string FaceName() const = 0;
  virtual const TFontMetrics& Metrics() const = 0;
  // The font's 8-bit code page; CP_SYMBOL (42) for a symbol font.
  virtual uint32_t CodePage() const = 0;
  // The UTF-16 character that an 8-bit code of the font stands for (U+F000 + code in a
  // symbol font); 0 when the code page has none.
  virtual char16_t CodeToChar(uint8_t code) const = 0;
  // The character the face really draws for ch (after the symbol tables); 0 when none.
  virtual char32_t DrawnChar(char32_t ch) const = 0;
  // True when the face has a glyph for ch.
  virtual bool HasGlyph(char32_t ch) const = 0;
  // Advances of the 256 codes of the code page (GetCharWidth 0..255).
  virtual const std::array<int32_t, 256>& AnsiAdvances() = 0;
  // Advance of one character (a code point; a surrogate pair is one character).
  virtual int32_t CharAdvance(char32_t ch) = 0;
  virtual bool AbcWidths(char32_t ch, TAbcWidth& abc) = 0;
  // Kerning pairs sorted by first, then second character.
  virtual const std::vector<TKerningPair>& KerningPairs() = 0;
  // GetFontData: table 0 is the whole font file. With size 0 (or no buffer) returns the
  // length of the table from offset; else the bytes copied. GDI_ERROR when the table is
  // missing or offset lies beyond it.
  virtual uint32_t FontData(uint32_t table, uint32_t offset, void* buffer, uint32_t size) = 0;
  // Coverage of the glyph drawn for ch, underline and strike-out included across its
  // advance. False when nothing is drawn.
  virtual bool RenderGlyph(char32_t ch, TGlyphImage& glyph) = 0;

  // Advances of UTF-16 text, one per unit (a surrogate pair: all on its first unit).
  void Advances(std::u16string_view text, int32_t* out);
  // GetTextExtentPoint32: sum of the advances, by the font's height.
  TSize TextExtent(std::u16string_view text);
  // The same for 8-bit text in the font's code page (from AnsiAdvances).
  TSize TextExtentAnsi(std::string_view bytes);
};

class IFontSystem {
 public:
  virtual ~IFontSystem() = default;
  // The families in name order (see TFontFamilyInfo).
  virtual std::vector<TFontFamilyInfo> EnumFamilies() = 0;
  // A font for the description; equal descriptions give the same object until the next
  // Rescan. Never null: an unknown face gets the closest match.
  virtual std::shared_ptr<IFont> CreateFont(const TFontDesc& desc) = 0;
  // Paths of the installed font files (and of the private ones), sorted.
  virtual std::vector<std::string> FontFiles() = 0;
  // AddFontResource / RemoveFontResource for the running program; the family list changes
  // after the next Rescan.
  virtual bool AddFontFile(const std::string& path) = 0;
  virtual bool RemoveFontFile(const std::string& path) = 0;
  // Reads the installed fonts again and forgets every cached font (the stand-in for the
  // font-change broadcast). Fonts already handed out stay usable.
  virtual void Rescan() = 0;
  // Raised by every Rescan, so holders of fonts can tell theirs are stale.
  virtual uint32_t Generation() const = 0;
  virtual TAdvanceCacheStats CacheStats() const = 0;
  virtual void ResetCacheStats() = 0;
};

// The installed font system: the real one unless a test installed another.
IFontSystem& FontSystem();
// Installs a font system (not owned; nullptr restores the real one); returns the previous
// installed one (nullptr when it was the real one).
IFontSystem* SetFontSystem(IFontSystem* system);
// The fontconfig and FreeType one.
IFontSystem& SystemFontSystem();

// The family fontconfig is asked for in place of a Windows face name ("Times New Roman" ->
// "Liberation Serif", "MS Shell Dlg 2" -> "sans-serif"); "Symbol" and "Wingdings" give
// themselves (the font system picks the best symbol-capable face); empty when the name is not
// one of the mapped faces.
std::string TrueTypeSubstitute(std::string_view windowsFace);
// The seven document faces enumerated as installed families when their substitutes are.
const std::vector<std::string>& MappedDocumentFaces();

// The fixed code -> Unicode tables of the symbol faces without a symbol cmap.
enum class TSymbolTable { None, Symbol, Wingdings };
// The table for a face name ("Symbol", "Wingdings"; letters compared without case).
TSymbolTable SymbolTableOf(std::string_view face);
// The character of a code (0x20-0xFF) in the table; 0 when it has none.
char32_t SymbolCodeToUnicode(TSymbolTable table, uint8_t code);

}  // namespace qv::fonts
