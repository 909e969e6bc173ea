// The program's fixed tables shared by the foundation, the document model and the field
// machinery: Word field names and format switches, the built-in style names in English and
// French, the Word colour index, the underline kinds and a few small lists. Nothing in them
// changes at run time.
//
// Texts are 8-bit strings in the Windows-1252 code page (the accented letters of the French
// names and the Spanish switches are single bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace qv {

// ---- Word fields -------------------------------------------------------------------------

inline constexpr int kWordFieldTypeCount = 92;  // Word field type codes 0 to 91

// The field name of a Word field type code ("?" for codes without one and for codes outside
// 0-91).
const char* WordFieldName(int32_t fieldCode);

// The local names of a field type ("EX" and "E" for the index-entry field XE).
struct TLocalFieldCodeStr {
  int32_t FieldCode;
  const char* Name;
};
inline constexpr int kLocalFieldCodeCount = 2;
extern const std::array<TLocalFieldCodeStr, kLocalFieldCodeCount> LocalFieldCodeStrs;

// The general format switches of fields, each in English, French, German and Spanish.
inline constexpr int kFieldFormatSwitchCount = 12;
inline constexpr int kFieldSwitchLanguageCount = 4;
extern const std::array<std::array<const char*, kFieldSwitchLanguageCount>, kFieldFormatSwitchCount>
    FieldFormatSwitches;

// ---- Built-in styles -----------------------------------------------------------------------

inline constexpr int kBuiltinStyleCount = 92;  // built-in style ids 0 to 91

// The English names (also the names written to files) and their French translations, row i
// of one the translation of row i of the other.
extern const std::array<const char*, kBuiltinStyleCount> BuiltinStyleNames;
extern const std::array<const char*, kBuiltinStyleCount> BuiltinStyleNamesFrench;

// The English built-in style name whose French name equals name (both lower-cased in the
// comparison locale); empty when name is no French built-in style name.
std::string TranslateBuiltInStyleName(std::string_view name);

// ---- Colour index ----------------------------------------------------------------------------

inline constexpr TColorRef kAutomaticColor = 0xFF000000;

// Entry 0 is the automatic colour; 1 to 16 are the Word colour-index colours (COLORREF values):
// black, blue, cyan, green, magenta, red, yellow, white, dark blue, teal, dark green, violet,
// dark red, dark yellow, dark grey, light grey.
inline constexpr int kColorIndexCount = 17;
extern const std::array<TColorRef, kColorIndexCount> WordColorIndex;

// 0 for the automatic colour; otherwise the entry 1-16 with the smallest sum of the absolute
// differences of red, green and blue (the first on ties). An entry equal to excluded is passed
// over unless color itself equals it.
int NearestBasicColorIndex(TColorRef color, TColorRef excluded);
// The colour differs from the colour-index entry nearest to it.
bool IsNonBasicColor(TColorRef color);

// ---- Underline kinds -------------------------------------------------------------------------

struct TUnderlineKind {
  int32_t Code;  // Word underline code
  const char* Name;
};
inline constexpr int kUnderlineKindCount = 18;
// In display order: 0 "not underline", 1 "single underline", ... 55 "thick long dash underline".
extern const std::array<TUnderlineKind, kUnderlineKindCount> UnderlineKinds;
// Position 0-17 of a Word underline code in UnderlineKinds; -1 when it is not supported.
int UnderlineKindPosition(int32_t code);

// ---- Small lists -------------------------------------------------------------------------------

// Picture file extensions in picture-type order ("bmp" ... "tga").
inline constexpr int kPictureExtensionCount = 10;
extern const std::array<const char*, kPictureExtensionCount> PictureExtensions;

// Accent folding: the capital at position i of AccentedCapitals folds to UnaccentedCapitals[i].
extern const char* const AccentedCapitals;    // "ÀÁÂÈÉÊÌÍÎÒÓÔÙÚÛ" (Windows-1252)
extern const char* const UnaccentedCapitals;  // "AAAEEEIIIOOOUUU"

// The characters of custom note marks: "*", dagger, double dagger, section sign (42, 134, 135,
// 167 in Windows-1252).
inline constexpr int kCustomNoteMarkCount = 4;
extern const std::array<char, kCustomNoteMarkCount> CustomNoteMarks;

extern const char* const PictureBulletsGroupName;  // "_PictureBullets"
extern const char* const NormalTemplateName;       // "Normal.rtf"
extern const char* const PlainTemplateName;        // "Plain.rtf"

// Tab alignments in format descriptions, by tab kind 0 left to 4 bar ("%s", "%s centered" ...).
inline constexpr int kTabAlignWordCount = 5;
extern const std::array<const char*, kTabAlignWordCount> TabAlignWords;

// The fourteen screen elements of a colour scheme, in scheme order ("Auto Text" ...).
inline constexpr int kSchemeColorCount = 14;
extern const std::array<const char*, kSchemeColorCount> SchemeColorNames;

// Units of measurement by unit number ("Centimeters", "Inches", "Points", "Picas",
// "Millimeters").
inline constexpr int kUnitNameCount = 5;
extern const std::array<const char*, kUnitNameCount> UnitNames;

// Document formats by format code 0-6, and their file-dialog filters.
inline constexpr int kDocFormatCount = 7;
extern const std::array<const char*, kDocFormatCount> DocFormatNames;
extern const std::array<const char*, kDocFormatCount> DocFormatFilters;

// The six header and footer kinds ("Even Page Header" ... "First Page Footer").
inline constexpr int kHeaderFooterKindCount = 6;
extern const std::array<const char*, kHeaderFooterKindCount> HeaderFooterKindNames;

}  // namespace qv
