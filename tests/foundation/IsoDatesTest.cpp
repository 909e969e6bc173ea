// ISO date-time text in both directions, menu captions and dialog scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "foundation/DateTime.h"
#include "foundation/UiHelpers.h"

namespace qv {
namespace {

// In a TDateTime the fraction is the time of day counted forward even when the day is negative, so
// it is subtracted there: day -275664 at 62823 seconds is -275664.727, not -275663.273.
TDateTime ValueOf(int32_t days, int32_t seconds) {
  const double time = seconds / 86400.0;
  return days < 0 ? days - time : days + time;
}

TEST(IsoDateTime, TextOfFieldsMatchesReference) {
  EXPECT_EQ(IsoDateTimeText(MakeDate(2014, 5, 6) + EncodeTimeValue(7, 8, 9, 0)),
            "2014-05-06T07:08:09Z");
  // Days from 30 December 1899 and seconds of the day, with the text a reference calendar
  // gives for them.
  const struct {
    int32_t Days, Seconds;
    const char* Text;
  } kCases[] = {{1244089, 72184, "5306-03-13T20:03:04Z"}, {2512912, 65038, "8780-02-12T18:03:58Z"},
                {2342758, 8846, "8314-04-02T02:27:26Z"},  {-275664, 62823, "1145-04-03T17:27:03Z"},
                {2690052, 74437, "9265-02-08T20:40:37Z"}, {-323312, 43394, "1014-10-19T12:03:14Z"}};
  for (const auto& c : kCases) {
    const TDateTime value = ValueOf(c.Days, c.Seconds);
    EXPECT_EQ(IsoDateTimeText(value), c.Text) << c.Days;
    TDateTime back = 0;
    ASSERT_TRUE(ParseIsoDateTime(c.Text, back)) << c.Text;
    // A millionth of a day is about 0.09 seconds, so an error of one second would be seen.
    EXPECT_NEAR(back, value, 1e-6) << c.Text;
  }
  // Years before 1000 keep four digits, so that the text reads back.
  for (const auto& [date, text] : {std::pair{MakeDate(1, 1, 1), "0001-01-01T00:00:00Z"},
                                   std::pair{MakeDate(999, 12, 31), "0999-12-31T00:00:00Z"},
                                   std::pair{MakeDate(45, 6, 7), "0045-06-07T00:00:00Z"}}) {
    EXPECT_EQ(IsoDateTimeText(date), text);
    TDateTime back = 0;
    ASSERT_TRUE(ParseIsoDateTime(text, back)) << text;
    EXPECT_NEAR(back, date, 1e-6) << text;
  }
  EXPECT_EQ(IsoDateTimeText(NAN), "");
  // The first day of year 1 is day -693593, so this value lies before the range that four-digit
  // years can show.
  EXPECT_EQ(IsoDateTimeText(-700000), "");  // before year 1
}

TEST(IsoDateTime, AcceptanceRules) {
  // The accepted forms differ in separators, the final Z and a fraction. The fraction is dropped,
  // not rounded: with ".5" the value is still that of second 9, within about 0.1 milliseconds.
  const TDateTime expected = MakeDate(2014, 5, 6) + EncodeTimeValue(7, 8, 9, 0);
  for (const char* text : {"2014-05-06T07:08:09Z", "2014-05-06T07:08:09.5", "20140506T070809",
                           "2014-05-06T07:08:09.123Z"}) {
    TDateTime value = 0;
    ASSERT_TRUE(ParseIsoDateTime(text, value)) << text;
    EXPECT_NEAR(value, expected, 1e-9) << text;
  }
  for (const char* text : {"2014-05-06", "2014-5-6T7:8:9", "", "T", "2014-13-06T07:08:09",
                           "2014-02-30T07:08:09", "2014-05-06T24:00:00", "2014-05-06T07:60:09",
                           "2014-05-06T07:08:60", "0000-05-06T07:08:09", "+014-05-06T07:08:09",
                           "2014-05-06T07:08: 9", "2014-05-06t07:08:09"}) {
    // The 42 shows that a refused text leaves the caller's value untouched, even when its date
    // part was valid.
    TDateTime value = 42;
    EXPECT_FALSE(ParseIsoDateTime(text, value)) << text;
    EXPECT_EQ(value, 42) << text;
  }
}

// In a menu "&" marks the access key and has to be doubled to be shown. A lone "-" would become a
// separator line, so a space is added; "--" has no such meaning and stays.
TEST(UiHelpers, EscapeMenuCaption) {
  EXPECT_EQ(EscapeMenuCaption("R&D"), "R&&D");
  EXPECT_EQ(EscapeMenuCaption("-"), "- ");
  EXPECT_EQ(EscapeMenuCaption("--"), "--");
  EXPECT_EQ(EscapeMenuCaption("&&"), "&&&&");
  EXPECT_EQ(EscapeMenuCaption(""), "");
}

TEST(UiHelpers, ScaleForDpiMultipliesAndDividesRounded) {
  // The font height is a setting shared by the process, so it is saved here and put back at the
  // end.
  const int32_t saved = DialogFontHeight();
  const struct {
    int32_t Height, Pixels, Expected;
  } kCases[] = {{0, 100, 100},   {13, 100, 100},   {16, 100, 123},  {14, 6, 6},
                {14, 7, 8},      {16, -100, -123}, {26, 50, 100},   {20, 0, 0},
                {16, 2000000000, 2147483647}};
  for (const auto& c : kCases) {
    SetDialogFontHeight(c.Height);
    // The result is pixels * height / 13, rounded: 7 * 14 / 13 = 7.54 gives 8, and 6 * 14 / 13 =
    // 6.46 gives 6. Height 0 leaves the value unscaled. 2000000000 * 16 / 13 exceeds 32 bits and
    // is held at the largest value, so the product has to be formed in a wider type.
    EXPECT_EQ(ScaleForDpi(c.Pixels), c.Expected) << c.Height << " " << c.Pixels;
  }
  SetDialogFontHeight(saved);
}

}  // namespace
}  // namespace qv
