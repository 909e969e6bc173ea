/*
 * Turns field and list numbers, dates and note references into the text that is shown, and reads
 * typed list labels back into number formats. For a field, the format comes first: a number style
 * or date picture is taken from the instruction, with a default when it names none, and the case
 * switches are applied to the finished text last. Notes take their format from the section's
 * settings instead. The only shared state is the date-format pointer, which has to be set before
 * dates are formatted if the built-in formats are not wanted.
 */
#include "document/model/FieldResults.h"

#include <algorithm>

#include "document/model/Sections.h"
#include "foundation/CompareText.h"
#include "foundation/DateFormats.h"
#include "foundation/NumberWords.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

// Not owned: whoever sets it must keep the object alive until it is replaced. While it is null,
// FormatFieldDate uses the built-in formats of the language.
TDateTimeFormatInfo* gDateFormats = nullptr;

// A symbol mark is never longer than this (a hostile number would ask for millions).
constexpr int32_t kMaxSymbolRepeat = 255;

bool Contains(const std::u16string& s, const char16_t* word) {
  return s.find(word) != std::u16string::npos;
}

}  // namespace

// The lower-case styles are the upper-case ones put through LowerCaseLocale. Any style outside the
// four letter and roman ones gives plain decimal digits.
std::string FormatNumberText(int32_t number, int32_t style) {
  switch (style) {
    case nsLowerLetters:
      return LowerCaseLocale(LetterNumberText(number));
    case nsUpperLetters:
      return LetterNumberText(number);
    case nsLowerRoman:
      return LowerCaseLocale(RomanNumeralText(number));
    case nsUpperRoman:
      return RomanNumeralText(number);
    default:
      return std::to_string(number);
  }
}

std::string ListNumberToText(int32_t number, int32_t formatCode) {
  if (number < 1) return "";
  // Format codes number the styles in a different order from TFieldNumberStyle, so a code must be
  // mapped through this table and not passed on directly.
  static const uint8_t kStyles[] = {nsArabic, nsUpperRoman, nsLowerRoman, nsUpperLetters,
                                    nsLowerLetters};
  if (formatCode >= 0 && formatCode <= 4) return FormatNumberText(number, kStyles[formatCode]);
  static const char kSymbols[] = {'\x2A', '\x86', '\x87', '\xA7'};
  // The four symbols are used in turn, and each full round adds one repetition: 1 gives the first
  // symbol once, 5 gives it twice, and 6 gives the second symbol twice.
  const int32_t repeat = std::min((number - 1) / 4 + 1, kMaxSymbolRepeat);
  return std::string(static_cast<size_t>(repeat), kSymbols[(number - 1) % 4]);
}

// In a level text, the characters 0 to 8 are placeholders for the numbers of those levels. The
// result lists their 1-based positions in level order: a text of character 0, a dot, character 1
// and a dot gives 1 and 3.
std::u16string BuildLevelNumbers(const std::u16string& levelText) {
  std::u16string result;
  for (char16_t level = 0; level <= 8; ++level) {
    const size_t at = levelText.find(level);
    if (at != std::u16string::npos) result.push_back(static_cast<char16_t>(at + 1));
  }
  return result;
}

// Formats and starts run in parallel, one pair for each possible reading, since a label can be
// ambiguous: "i)" is both lower-case roman 1 and the ninth letter. On false, all three outputs are
// empty.
bool ParseTypedListLabel(const std::u16string& label, std::u16string& levelText,
                         std::vector<int32_t>& formats, std::vector<int32_t>& starts) {
  formats.clear();
  starts.clear();
  levelText.clear();
  // 1. The shape: at least two characters ending with ")" or ".", brackets paired at the front.
  if (label.size() < 2) return false;
  const char16_t last = label.back();
  if (last != u')' && last != u'.') return false;
  const bool bracket = label.front() == u'(';
  // An opening bracket needs a closing one, so "(1)" passes and "(1." does not; "1)" is accepted
  // without the opening bracket.
  if (bracket && last != u')') return false;
  // 2. The core.
  const size_t coreStart = bracket ? 1 : 0;
  const std::u16string core = label.substr(coreStart, label.size() - 1 - coreStart);
  if (core.empty()) return false;
  // 3. A decimal number.
  const bool digits =
      std::all_of(core.begin(), core.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (digits) {
    int64_t n = 0;
    for (char16_t c : core) {
      n = n * 10 + (c - u'0');
      // Tested after every digit, so the 64-bit value cannot overflow on a long run of digits.
      if (n > INT32_MAX) return false;  // no list starts there
    }
    const auto start = static_cast<int32_t>(n);
    // Two digits with a leading zero, such as "05", can only be the zero-padded format. "12" looks
    // the same in both formats, so both are offered, and a single digit such as "5" is only plain
    // decimal.
    if (core.size() == 2 && core[0] == u'0') {
      formats.push_back(lnDecimalZero);
      starts.push_back(start);
    } else {
      formats.push_back(lnDecimal);
      starts.push_back(start);
      if (core.size() > 1) {
        formats.push_back(lnDecimalZero);
        starts.push_back(start);
      }
    }
  } else {
    // 4. A roman numeral, then a run of one letter.
    std::string upper;
    bool ascii = true;
    bool hasUpper = false;
    for (char16_t c : core) {
      // Narrowing to char below would cut such a character down to some other one, so a core that
      // holds one is not tried as a roman numeral.
      if (c > 127) ascii = false;
      if (c >= u'A' && c <= u'Z') hasUpper = true;
      upper.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c));
    }
    const int32_t roman = ascii ? ParseRomanNumeral(upper, 0) : 0;
    if (roman > 0) {
      formats.push_back(hasUpper ? lnUpperRoman : lnLowerRoman);
      starts.push_back(roman);
    }
    const char16_t c0 = core[0];
    const bool letter = (c0 >= u'A' && c0 <= u'Z') || (c0 >= u'a' && c0 <= u'z');
    if (letter && std::all_of(core.begin(), core.end(), [c0](char16_t c) { return c == c0; })) {
      const int64_t place = (c0 >= u'a' ? c0 - u'a' : c0 - u'A') + 1;
      // Repeated letters continue the count after z: "c" is 3 and "cc" is 3 + 26 = 29.
      const int64_t start = place + 26 * (static_cast<int64_t>(core.size()) - 1);
      if (start <= INT32_MAX) {
        formats.push_back(c0 >= u'a' ? lnLowerLetter : lnUpperLetter);
        starts.push_back(static_cast<int32_t>(start));
      }
    }
  }
  if (formats.empty()) return false;
  // 5. The level text.
  levelText =
      label.substr(0, coreStart) + std::u16string(1, u'\0') + label.substr(label.size() - 1);
  return true;
}

// The words are searched with case anywhere in the instruction, and the first match in this order
// decides. Text without a match comes back unchanged.
std::u16string ApplyCaseSwitches(const TField& field, const std::u16string& text) {
  if (text.empty()) return text;
  const std::u16string& ins = field.Instruction;
  if (Contains(ins, u"Upper")) return UpperCaseLocaleWide(text);
  if (Contains(ins, u"Lower")) return LowerCaseLocaleWide(text);
  if (Contains(ins, u"FirstCap")) {
    std::u16string s = LowerCaseLocaleWide(text);
    // Indexing is possible because empty text has already been returned above.
    s[0] = UpperWideCharLocale(s[0]);
    return s;
  }
  if (Contains(ins, u"Caps")) {
    std::u16string s = LowerCaseLocaleWide(text);
    bool inRun = false;
    for (char16_t& c : s) {
      // A word starts at each letter or digit that follows something else, so "well-known fact"
      // becomes "Well-Known Fact".
      const bool alnum = IsCharAlphaNumericW(c);
      if (alnum && !inRun) c = UpperWideCharLocale(c);
      inRun = alnum;
    }
    return s;
  }
  return text;
}

std::u16string FormatFieldNumber(const TField& field, int32_t number, uint8_t defaultStyle) {
  const uint8_t style = NumberFormatFromSwitch(field.Instruction, defaultStyle);
  return ApplyCaseSwitches(field, SystemToWide(FormatNumberText(number, style)));
}

// Returns the previous pointer so that a caller can put it back after a temporary change.
TDateTimeFormatInfo* SetFieldDateFormats(TDateTimeFormatInfo* formats) {
  TDateTimeFormatInfo* previous = gDateFormats;
  gDateFormats = formats;
  return previous;
}

std::u16string FormatFieldDate(const TField& field, uint32_t language, TDateTime date) {
  // Zero stands for no date and shows as empty text, not as the calendar day that zero would be.
  if (date == 0) return u"";
  std::string picture = WideToSystem(ParseDatePicture(field.Instruction));
  if (picture.empty()) {
    // Without a picture in the instruction, the first entry of the language's list is used: a time
    // picture for a time field, a date picture for other fields.
    const int kind = field.FieldCode == kFieldTime ? kPictureKindTimes : kPictureKindDates;
    std::unique_ptr<TStringList> list;
    if (gDateFormats) {
      list = BuildDateTimePictureList(gDateFormats->ForLanguage(language), kind, false);
    } else {
      const TLangDateTimeFormatInfo builtIn(language, "", -1, -1, -1);
      list = BuildDateTimePictureList(builtIn, kind, false);
    }
    if (list && list->GetCount() > 0) picture = list->Get(0);
  }
  return ApplyCaseSwitches(field, SystemToWide(FormatDateTimeWithPicture(picture, language, date)));
}

bool FieldHasHyperlinkSwitch(const TField& field) {
  if (field.EntryType != etField) return false;
  bool hyperlink = false;
  bool other = false;
  std::u16string bookmark;
  if (field.FieldCode == kFieldPageRef) {
    ParsePageRefInstruction(field.Instruction, hyperlink, other, bookmark);
  } else if (field.FieldCode == kFieldNoteRef) {
    // The two parsers return their flags in different order: hyperlink comes first for a page
    // reference and second here. Both are bool references, so a mix-up would still compile.
    ParseNoteRefInstruction(field.Instruction, other, hyperlink, bookmark);
  }
  return hyperlink;
}

// The number is stored in every case, while the result tells only whether the visible text
// changed, so a caller can tell when the displayed mark is different.
bool SetNoteReferenceNumber(TField& reference, const TSection& section, int32_t number) {
  reference.NoteNumber = number;
  const TField* text = reference.NoteTextField();
  // A reference without a note text field is formatted with the footnote settings.
  const TNoteSettings& settings =
      text && text->IsEndnote ? section.EndnoteSettings : section.FootnoteSettings;
  std::string shown = ListNumberToText(number, settings.NumberFormat);
  if (shown == reference.NumberText) return false;
  reference.NumberText = std::move(shown);
  return true;
}

}  // namespace qv
