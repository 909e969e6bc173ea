/*
 * Checks the conversions between a day-count value, whose fraction is the time of day, and
 * calendar fields, time stamps, packed values and formatted text. The steps that prepare a format
 * picture (expanding short forms, cutting out the time part, marking a French day) are tested one
 * by one, then the finished text. The user's locale is shared state, so tests that depend on it
 * set it first through a guard object that restores it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {

// Sets the user's locale for one test and puts the previous one back.
class DateTimeUserLocale {
 public:
  // The initialiser list runs before the body, so saved_ gets the old id. Guards may overlap in
  // one block: they are destroyed in reverse order, so the later one puts back the id of the
  // earlier one, which then puts back the original.
  explicit DateTimeUserLocale(uint32_t id) : saved_(UserDefaultLocaleId()) { SetUserDefaultLocaleId(id); }
  ~DateTimeUserLocale() { SetUserDefaultLocaleId(saved_); }

 private:
  uint32_t saved_;
};

struct Ymd {
  int year, month, day;
};

Ymd Split(TDateTime v) {
  Ymd r{};
  SplitDate(v, r.year, r.month, r.day);
  return r;
}

TEST(DateTime, TryMakeDate) {
  struct Case {
    int year, month, day;
    bool valid;
    double value;
  };
  // Values count days from 30 December 1899, so 29 December is -1 and 1 January 1900 is 2. Years
  // run from 1 to 9999, which gives the bounds -693593 and 2958465. A century year is a leap year
  // only when 400 divides it, so 1900 has no 29 February.
  const Case cases[] = {
      {2000, 2, 29, true, 36585},  {1900, 1, 1, true, 2},    {1899, 12, 30, true, 0},
      {1899, 12, 29, true, -1},    {1, 1, 1, true, -693593}, {9999, 12, 31, true, 2958465},
      {2024, 12, 31, true, 45657}, {1900, 2, 29, false, 0},  {2023, 2, 29, false, 0},
      {2023, 4, 31, false, 0},     {2024, 13, 1, false, 0},  {2024, 0, 1, false, 0},
      {2024, 1, 0, false, 0},      {0, 1, 1, false, 0},      {10000, 1, 1, false, 0},
      {-5, 1, 1, false, 0},        {2024, -1, 1, false, 0},  {2024, 1, 32, false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 12345, so a match below proves that TryMakeDate wrote v.
    TDateTime v = 12345;
    EXPECT_EQ(TryMakeDate(c.year, c.month, c.day, v), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
    if (c.valid) {
      EXPECT_EQ(v, c.value) << c.year << "-" << c.month << "-" << c.day;
      EXPECT_EQ(MakeDate(c.year, c.month, c.day), c.value);
    } else {
      EXPECT_THROW(MakeDate(c.year, c.month, c.day), EAbort);
    }
  }
}

TEST(DateTime, SplitDate) {
  struct Case {
    double value;
    int year, month, day;
  };
  // -693594 is the day before 1 January of year 1 and splits to zeros instead of raising.
  // 36585.999 keeps the day of 36585: the fraction is dropped, not rounded up.
  const Case cases[] = {{0, 1899, 12, 30},    {-1, 1899, 12, 29},      {2, 1900, 1, 1},
                        {36585, 2000, 2, 29}, {36891, 2000, 12, 31},   {36892, 2001, 1, 1},
                        {-693593, 1, 1, 1},   {2958465, 9999, 12, 31}, {-693594, 0, 0, 0},
                        {-1000000, 0, 0, 0},  {36585.999, 2000, 2, 29}};
  for (const Case& c : cases) {
    const Ymd r = Split(c.value);
    EXPECT_EQ(r.year, c.year) << c.value;
    EXPECT_EQ(r.month, c.month) << c.value;
    EXPECT_EQ(r.day, c.day) << c.value;
  }
  // Splitting and making agree over the whole calendar.
  for (int day = -693593; day <= 2958465; day += 263) {
    const Ymd r = Split(day);
    TDateTime back = 0;
    ASSERT_TRUE(TryMakeDate(r.year, r.month, r.day, back)) << day;
    ASSERT_EQ(back, day);
  }
}

TEST(DateTime, TimeStampsAndTimes) {
  // The fraction of a negative value still counts forward from midnight: -1.25 is day -1 plus a
  // quarter of a day, so 29 December 1899 at 06:00, not 28 December at 18:00. The stamp holds the
  // day as kDateDelta - 1 = 693593.
  const TTimeStamp ts = DateTimeToTimeStampValue(-1.25);
  EXPECT_EQ(ts.Date, 693593);
  EXPECT_EQ(ts.Time, 6 * 3600000);
  const TSystemTime st = DateTimeToSystemTimeValue(-1.25);
  EXPECT_EQ(st.Year, 1899);
  EXPECT_EQ(st.Month, 12);
  EXPECT_EQ(st.Day, 29);
  EXPECT_EQ(st.Hour, 6);
  EXPECT_EQ(st.Minute, 0);

  EXPECT_EQ(DateTimeToTimeStampValue(0).Date, kDateDelta);
  EXPECT_EQ(EncodeTimeValue(6, 0, 0, 0), 0.25);
  EXPECT_EQ(EncodeTimeValue(25, 0, 0, 0), 25.0 / 24);  // no range test
  int h, m, s, ms;
  // Added to a day number as large as 36585, the fraction loses some precision, so SplitTime has
  // to round to the nearest millisecond; cutting off could turn 999 into 998.
  SplitTime(36585 + EncodeTimeValue(23, 59, 59, 999), h, m, s, ms);
  EXPECT_EQ((std::array<int, 4>{h, m, s, ms}), (std::array<int, 4>{23, 59, 59, 999}));
  SplitTime(EncodeTimeValue(13, 7, 9, 5), h, m, s, ms);
  EXPECT_EQ((std::array<int, 4>{h, m, s, ms}), (std::array<int, 4>{13, 7, 9, 5}));

  for (int year : {1900, 2100, 2023}) EXPECT_FALSE(IsLeapYearValue(year)) << year;
  for (int year : {2000, 2024, 1600}) EXPECT_TRUE(IsLeapYearValue(year)) << year;
}

TEST(DateTime, ValuesOutsideTheCalendarRaiseOrGiveNothing) {
  // Comparisons with NaN are false, so a range test must be written so that NaN fails it. The
  // conversion raises for these values, while formatting returns an empty text.
  for (double v :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e12, -1e12}) {
    EXPECT_THROW(DateTimeToTimeStampValue(v), EConvertError) << v;
    EXPECT_EQ(FormatDateTimeLocale(v, "dd/MM/yyyy HH:mm", 1033), "") << v;
  }
  // Before 1 January of year 1 there is no date to show.
  EXPECT_EQ(FormatDateTimeLocale(-693594.5, "dd/MM/yyyy HH:mm", 1033), "");
}

TEST(DateTime, PackedDateTime) {
  // Fields from the top bit down: years since 1980, month, day, hour, minute and half the seconds.
  // Here 44 gives 2024 and 15 gives second 30, so odd seconds cannot be stored.
  const uint32_t packed = (44u << 25) | (5u << 21) | (1u << 16) | (13u << 11) | (45u << 5) | 15u;
  TDateTime v = PackedDateTimeToValue(packed);
  const TSystemTime st = DateTimeToSystemTimeValue(v);
  EXPECT_EQ(st.Year, 2024);
  EXPECT_EQ(st.Month, 5);
  EXPECT_EQ(st.Day, 1);
  EXPECT_EQ(st.Hour, 13);
  EXPECT_EQ(st.Minute, 45);
  EXPECT_EQ(st.Second, 30);
  EXPECT_THROW(PackedDateTimeToValue(0), EAbort);  // month 0
  EXPECT_THROW(PackedDateTimeToValue((44u << 25) | (13u << 21) | (1u << 16)), EAbort);
  EXPECT_THROW(PackedDateTimeToValue((44u << 25) | (2u << 21) | (30u << 16)), EAbort);
}

TEST(DateTime, CurrentDateAndTime) {
  const TDateTime now = CurrentDateTime();
  EXPECT_GT(now, 45000);  // after 2023
  EXPECT_EQ(CurrentDate(), std::floor(CurrentDate()));
  const TDateTime t = CurrentTime();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1);
}

TEST(DateTime, ExpandDatePictures) {
  DateTimeUserLocale german(1031);
  struct Case {
    const char* picture;
    const char* expected;
  };
  // Five d become the locale's short date, six its long date and five t its time; a slash outside
  // quotes becomes its date separator, a dot in German. Quoted text passes unchanged. A colon ends
  // a run, so dddddd: is expanded, while the letter in front of Xddddd prevents it.
  const Case cases[] = {
      {"ddddd", "dd.MM.yyyy"},
      {"dddddd", "dddd, d. MMMM yyyy"},
      {"ttttt", "HH:mm:ss"},
      {"ddddd ttttt", "dd.MM.yyyy HH:mm:ss"},
      {"dd/MM/yy", "dd.MM.yy"},
      {"'ddddd' ddddd", "'ddddd' dd.MM.yyyy"},
      {"'dd/MM'", "'dd/MM'"},
      {"Xddddd dddd", "Xddddd dddd"},  // only whole runs of letters count
      {"dddddd:", "dddd, d. MMMM yyyy:"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandDatePictures(c.picture), c.expected) << c.picture;

  DateTimeUserLocale american(1033);
  EXPECT_EQ(ExpandDatePictures("ttttt"), "h:mm:ss am/pm");
  EXPECT_EQ(ExpandDatePictures("tt"), "tt");  // only inserted text is changed
}

TEST(DateTime, SplitTimePicture) {
  struct Case {
    const char* picture;
    const char* time;
    const char* date;
  };
  // The cut runs from the first time field to the last, including quoted text between them, and a
  // quoted %s marks the place for the formatted time. Without time fields the time picture is
  // empty and the date picture is unchanged.
  const Case cases[] = {
      {"dd/MM/yyyy HH:mm tt", "HH:mm tt", "dd/MM/yyyy '%s'"},
      {"dddd, dd MMMM yyyy, hh:mm:ss tt", "hh:mm:ss tt", "dddd, dd MMMM yyyy, '%s'"},
      {"hh 'h' mm", "hh 'h' mm", "'%s'"},
      {"'le' d MMMM yyyy", "", "'le' d MMMM yyyy"},
      {"'hh' dd", "", "'hh' dd"},
      {"M/d/yyyy h:mm:ss am/pm", "h:mm:ss am/pm", "M/d/yyyy '%s'"},
      {"am/pm h:mm", "am/pm h:mm", "'%s'"},
      {"HH:mm, dddd", "HH:mm", "'%s', dddd"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string time = "x", date = "x";
    SplitTimePicture(c.picture, time, date);
    EXPECT_EQ(time, c.time) << c.picture;
    EXPECT_EQ(date, c.date) << c.picture;
  }
}

TEST(DateTime, FrenchDayOne) {
  // A lone d becomes the quoted mark '~d', which formatting passes through as plain text; dd and
  // dddd are left alone. ApplyFrenchDayOne then puts 1er or the day number in place of each mark.
  EXPECT_EQ(MarkFrenchDayOne("d MMMM yyyy"), "'~d' MMMM yyyy");
  EXPECT_EQ(MarkFrenchDayOne("dd d.M dddd"), "dd '~d'.M dddd");
  EXPECT_EQ(ApplyFrenchDayOne("~d mai", 1), "1er mai");
  EXPECT_EQ(ApplyFrenchDayOne("~d mai ~d", 12), "12 mai 12");

  DateTimeUserLocale american(1033);
  struct Case {
    const char* picture;
    uint32_t locale;
    int day;
    const char* expected;
  };
  const Case cases[] = {
      {"d MMMM yyyy", 1036, 1, "1er mai 2024"},
      {"d MMMM yyyy", 1036, 2, "2 mai 2024"},
      {"dd MMMM yyyy", 1036, 1, "01 mai 2024"},
      {"dd MMMM yyyy", 1036, 2, "02 mai 2024"},
      {"'le' d MMMM yyyy", 3084, 1, "le 1er mai 2024"},  // French (Canada)
      {"dddd d MMMM yyyy, hh:mm", 1036, 1, "mercredi 1er mai 2024, 06:30"},
      {"d MMMM yyyy", 1033, 1, "1 May 2024"},
  };
  // 0.2708333333 is a hair below 6.5 / 24, so the time has to be rounded to show 06:30; cutting
  // off would give 06:29.
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTimeLocale(MakeDate(2024, 5, c.day) + 0.2708333333, c.picture, c.locale),
              c.expected)
        << c.picture << " in " << c.locale;

  DateTimeUserLocale french(1036);
  EXPECT_EQ(FormatDateTimeLocale(MakeDate(2024, 5, 1), "d MMMM", kLocaleUserDefault), "1er mai");
}

TEST(DateTime, FormatWithPictures) {
  DateTimeUserLocale american(1033);
  // Wednesday 1 May 2024, 18:05:09
  const TDateTime v = MakeDate(2024, 5, 1) + EncodeTimeValue(18, 5, 9, 0);
  struct Case {
    const char* picture;
    const char* expected;
  };
  // dd pads to 01 while d gives 1; tt and am/pm both print PM, and t just P. A doubled quote
  // inside quoted text prints one quote, and an empty picture gives the short date.
  const Case cases[] = {
      {"dddd, MMMM dd, yyyy, hh:mm:ss tt", "Wednesday, May 01, 2024, 06:05:09 PM"},
      {"M/dd/yy", "5/01/24"},
      {"yyyy-MM-dd", "2024-05-01"},
      {"ddd d MMM y", "Wed 1 May 24"},
      {"H:m:s", "18:5:9"},
      {"h:mm t", "6:05 P"},
      {"h:mm am/pm", "6:05 PM"},
      {"'it''s' yy", "it's 24"},
      {"'HH' HH 'o''clock'", "HH 18 o'clock"},
      {"", "5/1/2024"},
      {"ddddd ttttt", "5/1/2024 6:05:09 PM"},
      {"dddddd", "Wednesday, May 1, 2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTimeWithPicture(c.picture, 1033, v), c.expected) << c.picture;

  EXPECT_EQ(FormatDateTimeLocale(MakeDate(2005, 1, 9), "d.M.y", 1033), "9.1.5");
  EXPECT_EQ(FormatDateTimeLocale(MakeDate(2024, 5, 1), "h:mm tt", 1033), "12:00 AM");
  EXPECT_EQ(FormatDateTimeLocale(MakeDate(2024, 5, 1) + 0.5, "h:mm tt", 1033), "12:00 PM");
  EXPECT_EQ(FormatDateShort(v), "5/1/2024");
  EXPECT_EQ(FormatDateTimeShort(v), "5/1/2024 6:05:09 PM");
  // Names come from the locale asked for; an unknown locale falls back to the user's.
  EXPECT_EQ(FormatDateTimeLocale(v, "dddd d MMMM", 1031), "Mittwoch 1 Mai");
  // This fallback belongs to formatting: GetLocaleText fails for the same id 0xFFFF.
  EXPECT_EQ(FormatDateTimeLocale(v, "dddd d MMMM", 0xFFFF), "Wednesday 1 May");
  EXPECT_EQ(FormatDateTimeLocale(v, "dddd d MMMM", 0), "Wednesday 1 May");
}

TEST(DateTime, LocaleTexts) {
  DateTimeUserLocale german(1031);
  std::string text = "unchanged";
  EXPECT_FALSE(GetLocaleText(0xFFFF, LOCALE_SSHORTDATE, text));
  EXPECT_FALSE(GetLocaleText(1033, 0x9999, text));
  EXPECT_EQ(text, "unchanged");
  ASSERT_TRUE(GetLocaleText(kLocaleUserDefault, LOCALE_SSHORTDATE, text));
  EXPECT_EQ(text, "dd.MM.yyyy");
  // Day names are numbered from Monday, so +6 is Sunday; month names from January, so +2 is March
  // and +11 December.
  ASSERT_TRUE(GetLocaleText(1033, LOCALE_SDAYNAME1, text));
  EXPECT_EQ(text, "Monday");
  ASSERT_TRUE(GetLocaleText(1033, LOCALE_SDAYNAME1 + 6, text));
  EXPECT_EQ(text, "Sunday");
  ASSERT_TRUE(GetLocaleText(1031, LOCALE_SMONTHNAME1 + 2, text));
  // The text is in a single-byte code page, where E4 is an a with umlaut. The escape ends before
  // r, which is not a hexadecimal digit.
  EXPECT_EQ(text, "M\xE4rz");
  ASSERT_TRUE(GetLocaleText(1033, LOCALE_SABBREVMONTHNAME1 + 11, text));
  EXPECT_EQ(text, "Dec");
  EXPECT_EQ(GetLocaleChar(kLocaleUserDefault, LOCALE_SDATE, '/'), '.');
  EXPECT_EQ(GetLocaleChar(1033, LOCALE_STIME, '?'), ':');
  EXPECT_EQ(GetLocaleChar(0xFFFF, LOCALE_SDATE, '/'), '/');
}

}  // namespace
}  // namespace qv
