/*
 * Checks the date and time texts of a locale and the translation of ICU patterns into
 * Windows-style pictures. GetLocaleDateInfo takes a numeric locale and a code page and fills one
 * structure with names, pictures and separators as bytes of that page. When it returns false, the
 * structure keeps its former contents.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/locale/DateNames.h"

namespace qv {
namespace {

TEST(DateNames, EnglishAndGermanInWindows1252) {
  TLocaleDateInfo en;
  ASSERT_TRUE(GetLocaleDateInfo(1033, 1252, en));
  EXPECT_EQ(en.MonthNames[0], "January");
  EXPECT_EQ(en.ShortMonthNames[8], "Sep");
  EXPECT_EQ(en.DayNames[0], "Sunday");
  EXPECT_EQ(en.ShortDayNames[6], "Sat");
  EXPECT_EQ(en.AmText, "AM");
  EXPECT_EQ(en.PmText, "PM");
  EXPECT_EQ(en.ShortDatePicture, "M/d/yyyy");
  EXPECT_EQ(en.LongDatePicture, "dddd, MMMM d, yyyy");
  EXPECT_EQ(en.TimePicture, "h:mm:ss tt");  // ICU's narrow space becomes a plain one
  EXPECT_EQ(en.DateSeparator, "/");
  EXPECT_EQ(en.TimeSeparator, ":");

  TLocaleDateInfo de;
  ASSERT_TRUE(GetLocaleDateInfo(1031, 1252, de));
  // The umlaut is the single Windows-1252 byte 0xE4, not a UTF-8 pair.
  EXPECT_EQ(de.MonthNames[2], "M\xE4rz");
  EXPECT_EQ(de.ShortDatePicture, "dd.MM.yyyy");
  EXPECT_EQ(de.TimePicture, "HH:mm:ss");
  EXPECT_EQ(de.DateSeparator, ".");
}

TEST(DateNames, TextsFollowTheCodePage) {
  TLocaleDateInfo ru;
  ASSERT_TRUE(GetLocaleDateInfo(1049, 1251, ru));
  EXPECT_EQ(ru.MonthNames[0], "\xFF\xED\xE2\xE0\xF0\xFF");  // of January
  // The same structure is filled again. Each of the six letters becomes one question mark, so the
  // length survives although the text does not.
  ASSERT_TRUE(GetLocaleDateInfo(1049, 1252, ru));
  EXPECT_EQ(ru.MonthNames[0], "??????");  // Windows-1252 has no Cyrillic letters
}

TEST(DateNames, UnknownLocaleOrCodePageFails) {
  TLocaleDateInfo info;
  info.AmText = "kept";
  // The default aliases 0, 0x0400 and 0x0800 are not resolved here; callers need a concrete id.
  for (uint32_t id : {0u, 0x0400u, 0x0800u, 0xFFFFu})
    EXPECT_FALSE(GetLocaleDateInfo(id, 1252, info)) << id;
  EXPECT_FALSE(GetLocaleDateInfo(1033, 99999, info));
  EXPECT_EQ(info.AmText, "kept");
}

// A lone y always becomes yyyy, while yy grows only when four digits are requested. The zone field
// is dropped but the blank before it stays, and an open quote gets closed.
TEST(DateNames, IcuPatternsBecomePictures) {
  struct Case {
    std::u16string pattern;
    bool fourDigitYear;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"EEEE, MMMM d, y", false, u"dddd, MMMM d, yyyy"},
      {u"EEE d LLL yy", false, u"ddd d MMM yy"},
      {u"dd.MM.yy", true, u"dd.MM.yyyy"},
      {u"h:mm:ss\u202Fa", false, u"h:mm:ss tt"},
      {u"HH:mm:ss zzzz", false, u"HH:mm:ss "},
      {u"EEEE, d 'de' MMMM 'de' y", false, u"dddd, d 'de' MMMM 'de' yyyy"},
      {u"h 'o''clock' a", false, u"h 'o''clock' tt"},
      {u"d 'unclosed", false, u"d 'unclosed'"},
      {u"k:mm", false, u"H:mm"},
      {u"y\u5E74M\u6708d\u65E5EEEE", false, u"yyyy\u5E74M\u6708d\u65E5dddd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IcuPatternToPicture(c.pattern, c.fourDigitYear), c.expected);
}

// Sets or clears one environment variable for a test and puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};


}  // namespace
}  // namespace qv
