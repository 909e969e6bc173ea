// Date-time values and their formatting with Windows-style pictures in a locale.
//
// A date-time value counts days from 30 December 1899 (day 0, earlier days negative);
// its fraction is the time of day. Pictures: d dd ddd dddd, M MM MMM MMMM, y yy yyyy,
// h hh H HH m mm s ss t tt and "am/pm", text in single quotes, and the named pictures
// "ddddd" (short date), "dddddd" (long date), "ttttt" (time), "/" and ":" (separators).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

using TDateTime = double;

// Stands for the user's own locale wherever a locale id is asked for.
inline constexpr uint32_t kLocaleUserDefault = 0x0400;
// Days from 1 January of year 1 (day 1) to 30 December 1899.
inline constexpr int32_t kDateDelta = 693594;
inline constexpr int32_t kMSecsPerDay = 86400000;

// Locale information items (Windows numbers).
enum TLocaleItem : uint32_t {
  LOCALE_SDATE = 0x1D,
  LOCALE_STIME = 0x1E,
  LOCALE_SSHORTDATE = 0x1F,
  LOCALE_SLONGDATE = 0x20,
  LOCALE_S1159 = 0x28,
  LOCALE_S2359 = 0x29,
  LOCALE_SDAYNAME1 = 0x2A,          // Monday; to LOCALE_SDAYNAME7 (Sunday) = 0x30
  LOCALE_SABBREVDAYNAME1 = 0x31,    // to 0x37
  LOCALE_SMONTHNAME1 = 0x38,        // to 0x43
  LOCALE_SABBREVMONTHNAME1 = 0x44,  // to 0x4F
  LOCALE_STIMEFORMAT = 0x1003,
};

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // days since 1 January of year 1, counted from 1
};

// The operating system's date-time record; DayOfWeek is not set by the conversion.
struct TSystemTime {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t DayOfWeek = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t Milliseconds = 0;
};

// The locale id that kLocaleUserDefault stands for: the user's locale of the locale layer,
// unless start-up or a test set another (0 puts the user's locale back).
uint32_t UserDefaultLocaleId();
void SetUserDefaultLocaleId(uint32_t localeId);

// Raises EConvertError for a value that is not finite or lies more than a billion days
// from day 0.
TTimeStamp DateTimeToTimeStampValue(TDateTime value);
TDateTime EncodeTimeValue(uint16_t hours, uint16_t minutes, uint16_t seconds,
                          uint16_t milliseconds);
void SplitTime(TDateTime value, int& hours, int& minutes, int& seconds, int& milliseconds);
bool IsLeapYearValue(int year);
// False for year 0 or above 9999, month 0 or above 12, day 0 or beyond the month.
bool TryMakeDate(int year, int month, int day, TDateTime& value);
// TryMakeDate; an invalid date raises the silent abort (EAbort).
TDateTime MakeDate(int year, int month, int day);
// All 0 when the time stamp's Date is 0 or less.
void SplitDate(TDateTime value, int& year, int& month, int& day);
TSystemTime DateTimeToSystemTimeValue(TDateTime value);
TDateTime CurrentDate();
TDateTime CurrentTime();
TDateTime CurrentDateTime();
// Bits 25-31 year since 1980, 21-24 month, 16-20 day, 11-15 hours, 5-10 minutes, 0-4
// seconds / 2. An invalid date raises the silent abort.
TDateTime PackedDateTimeToValue(uint32_t packed);
// year * 365 + month * 31 + day: a coarse but increasing day count for ageing records.
// 0 for a value outside the calendar.
int32_t DayNumber(TDateTime value);

// ISO 8601 text of the value's own fields: "YYYY-MM-DDTHH:MM:SSZ", the year always of four
// digits (0045 for the year 45), so that it reads back (the value is not
// converted to UTC; the "Z" is written after its fields). "" for a value outside the calendar.
std::string IsoDateTimeText(TDateTime value);
// Reads "YYYY-MM-DDTHH:MM:SS" with or without the "-" and ":" separators, an optional
// fraction of the second (dropped) and an optional final "Z": after the separators and the
// "Z" are removed, the date part before "T" must be 8 digits and the time part 6 digits,
// and both a valid date and time. False (value untouched) for anything else.
bool ParseIsoDateTime(const std::string& text, TDateTime& value);

// The item's text for the locale (at most 255 characters, system code page); returns
// false and leaves text unchanged when the locale or the item is unknown.
bool GetLocaleText(uint32_t localeId, uint32_t item, std::string& text);
// The first character of the item, or fallback when there is none.
char GetLocaleChar(uint32_t localeId, uint32_t item, char fallback);

// The picture with its named pictures expanded outside quotes from the user's locale;
// "tt" in the inserted text becomes "am/pm".
std::string ExpandDatePictures(const std::string& picture);
// Cuts the time run out of the picture; datePart gets "'%s'" in its place. Without a time
// character timePart is empty and datePart is the picture.
void SplitTimePicture(const std::string& picture, std::string& timePart, std::string& datePart);
// Each lone "d" of a date picture becomes "'~d'"; after formatting, each "~d" becomes
// "1er" on the first of a month and the day number otherwise.
std::string MarkFrenchDayOne(const std::string& datePicture);
std::string ApplyFrenchDayOne(const std::string& text, int day);

// The date and time pictures applied to a record with a locale's names (no expansion of
// named pictures, no splitting). A date picture with no valid date gives "".
std::string FormatDatePicture(const TSystemTime& time, const std::string& picture,
                              uint32_t localeId);
std::string FormatTimePicture(const TSystemTime& time, const std::string& picture,
                              uint32_t localeId);

// The value formatted with the picture (empty: "ddddd") in the locale; a locale without
// date data falls back to the user's. Never raises: a value outside the calendar gives "".
std::string FormatDateTimeLocale(TDateTime value, const std::string& picture, uint32_t localeId);
std::string FormatDateShort(TDateTime value);
std::string FormatDateTimeShort(TDateTime value);
std::string FormatDateTimeWithPicture(const std::string& picture, uint32_t localeId,
                                      TDateTime value);

}  // namespace qv
