// Fixed interface data of the resources: the named colours, the display names of fields, the
// fields the field dialog inserts, the language-specific option flags and the built-in colour
// schemes. Texts are 8-bit strings in the Windows-1252 code page.
#pragma once

#include <array>
#include <cstdint>

#include "platform/WinTypes.h"

namespace qv {

// ---- Named colours ---------------------------------------------------------------------------

struct TPredefinedColor {
  TColorRef Color;  // COLORREF (0x00BBGGRR)
  const char* Name;
};
// The colour keywords of web pages, each value once, sorted by rising COLORREF value.
inline constexpr int kPredefinedColorCount = 139;
extern const std::array<TPredefinedColor, kPredefinedColorCount> PredefinedColors;

// ---- Fields ------------------------------------------------------------------------------------

// Display name of a Word field type code 0-91; empty when the type has none (or the code is
// outside 0-91).
const char* FieldDisplayName(int32_t fieldCode);

// Result kinds of insertable fields.
enum : int32_t {
  frkText = 0,
  frkNoteNumber = 1,
  frkNumber = 2,
  frkDate = 4,
  frkTime = 8,
  frkStyleReference = 48,
  frkBookmarkPage = 67,
};

struct TInsertableFieldInfo {
  int32_t FieldCode;        // Word field type code
  const char* Switch;       // may be empty
  int32_t ResultKind;       // frk...
  const char* Name;         // empty: the field type's display name is used
  const char* Description;  // shown in the field dialog
};
inline constexpr int kInsertableFieldCount = 25;
extern const std::array<TInsertableFieldInfo, kInsertableFieldCount> InsertableFields;

// ---- Language-specific flags -----------------------------------------------------------------

// A flag bit of a language's option word, with the text that describes it.
struct TLangFlagBit {
  int32_t PrimaryLanguage;
  int32_t FlagBit;
  const char* Description;
};
inline constexpr int kSpellLangFlagCount = 1;
inline constexpr int kAutoCorrectLangFlagCount = 2;
extern const std::array<TLangFlagBit, kSpellLangFlagCount> SpellLangFlags;
extern const std::array<TLangFlagBit, kAutoCorrectLangFlagCount> AutoCorrectLangFlags;

// ---- Built-in colour schemes -----------------------------------------------------------------

struct TBuiltinColorScheme {
  const char* Name;
  const char* Text;  // the scheme text: eight hexadecimal digits per colour, "" all defaults
};
inline constexpr int kBuiltinColorSchemeCount = 17;
extern const std::array<TBuiltinColorScheme, kBuiltinColorSchemeCount> BuiltinColorSchemes;

}  // namespace qv
