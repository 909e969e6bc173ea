// Month and day names, morning and afternoon markers and the date and time pictures of a
// locale, taken from ICU. Pictures use the Windows-style letters (d, M, y, h, H, m, s, tt)
// and single-quoted literal text. Texts come in an 8-bit code page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

struct TLocaleDateInfo {
  std::array<std::string, 12> MonthNames;       // January first
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 7> DayNames;          // Sunday first
  std::array<std::string, 7> ShortDayNames;     // Sunday first
  std::string AmText;
  std::string PmText;
  std::string ShortDatePicture;  // numeric date, four-digit year
  std::string LongDatePicture;   // with day and month names
  std::string TimePicture;       // hours, minutes and seconds
  std::string DateSeparator;     // first separator of the short date picture ("/" when none)
  std::string TimeSeparator;     // separator between hours and minutes (":" when none)
};

// Fills info for a Windows locale id, with every text converted to the 8-bit code page
// codePage (characters it lacks become "?"). Returns false, leaving info unchanged, when
// the locale id or the code page is unknown.
bool GetLocaleDateInfo(uint32_t localeId, uint32_t codePage, TLocaleDateInfo& info);


// Turns an ICU date pattern into a Windows-style picture (y -> yyyy, yy -> yy, E -> ddd
// or dddd, a -> tt, k and K like H and h; fields without a counterpart are dropped).
// With fourDigitYear a two-letter year becomes yyyy as well.
std::u16string IcuPatternToPicture(const std::u16string& pattern, bool fourDigitYear);

}  // namespace qv
