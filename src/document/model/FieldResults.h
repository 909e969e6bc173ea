// Field results and number formats: number styles, list number formats with their symbol
// sequence, case switches, date pictures of fields, list labels typed by hand and the
// numbers of note references.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/FieldInstructions.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "foundation/DateTime.h"

namespace qv {

class TSection;
class TDateTimeFormatInfo;

// List number format codes (Word's numbering-format numbers).
enum TListNumberFormat : int32_t {
  lnDecimal = 0,
  lnUpperRoman = 1,
  lnLowerRoman = 2,
  lnUpperLetter = 3,
  lnLowerLetter = 4,
  lnDecimalZero = 22,  // decimal with a leading zero
  lnBullet = 23,       // 23 and above, except 255
  lnNone = 255,
};

// The number in a field number style (TFieldNumberStyle); letters 1 "A" .. 26 "Z", 27 "AA";
// lower-case forms in the comparison locale.
std::string FormatNumberText(int32_t number, int32_t style);
// Formats 0 to 4 as the field styles; every other code the symbol sequence "*", dagger,
// double dagger, section sign, each repeated (n + 3) / 4 times. Numbers below 1 give "".
std::string ListNumberToText(int32_t number, int32_t formatCode);
// IsBulletFormat and IsNumberedFormat: Lists.h.

// For each level 0 to 8 that has a placeholder (a character whose code is the level) in the
// level text: one character whose code is the 1-based position of the first such placeholder.
std::u16string BuildLevelNumbers(const std::u16string& levelText);

// A list label typed by hand ("1.", "(c)", "iv)", "aa."): true when it can start a list; the
// level text has the number replaced by the level-0 placeholder; formats and start values are
// the candidates in order.
bool ParseTypedListLabel(const std::u16string& label, std::u16string& levelText,
                         std::vector<int32_t>& formats, std::vector<int32_t>& starts);

// "Upper", "Lower", "FirstCap", "Caps": the first found in the instruction decides.
std::u16string ApplyCaseSwitches(const TField& field, const std::u16string& text);
std::u16string FormatFieldNumber(const TField& field, int32_t number, uint8_t defaultStyle);

// The user's own wording of date pictures (the options holder installs its record at
// start-up; nullptr: built-in pictures only). Returns the previous one.
TDateTimeFormatInfo* SetFieldDateFormats(TDateTimeFormatInfo* formats);
// "" for a date of 0; the instruction's date picture, else the language's first time (TIME
// fields) or date picture; then the case switches.
std::u16string FormatFieldDate(const TField& field, uint32_t language, TDateTime date);

// "\h" of a PAGEREF or NOTEREF field.
bool FieldHasHyperlinkSwitch(const TField& field);

// The reference takes the number and its text in the section's note number format; true
// when the shown text changed.
bool SetNoteReferenceNumber(TField& reference, const TSection& section, int32_t number);

}  // namespace qv
