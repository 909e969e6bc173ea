/*
 * Checks the conversions between twips, 1440 to the inch, and hundredths of a display unit, the
 * text made from them, and the matching of page sizes against a predefined table. Most tests run
 * rows of inputs and expected results through the functions, so a failing row is named by the
 * values streamed after the check. The unit text depends on the shared locale settings, which one
 * test changes while it runs. Page sizes are looked up by width and height in twips, and names by
 * row number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "foundation/SysLocale.h"
#include "foundation/Units.h"

namespace qv {
namespace {

TEST(Units, OneInchInEveryUnitAndBack) {
  struct Case {
    int unit;
    int32_t hundredths;
  };
  // All rows are one inch. An unknown unit such as 99 gives the millimetre figure, in both
  // directions.
  const Case cases[] = {{muCentimetres, 254}, {muInches, 100},       {muPoints, 7200},
                        {muPicas, 600},       {muMillimetres, 2540}, {99, 2540}};
  for (const Case& c : cases) {
    EXPECT_EQ(TwipsToUnit100(1440, c.unit), c.hundredths) << "unit " << c.unit;
    EXPECT_EQ(Unit100ToTwips(c.hundredths, c.unit), 1440) << "unit " << c.unit;
  }
}

TEST(Units, StepsAndRounding) {
  EXPECT_EQ(TwipsToPt100(21), 110);  // 10.5 rounds to 11 before the factor 10
  // Halves go away from zero on the negative side too: -10.5 becomes -11, then -110.
  EXPECT_EQ(TwipsToPt100(-21), -110);
  EXPECT_EQ(TwipsToMm100(567), 1000);  // 100.0125 hundredths of a cm
  EXPECT_EQ(Cm100ToTwips(1), 6);       // 5.67
  EXPECT_EQ(Pt100ToTwips(1250), 250);
  // The factor 10 does not leave the 32-bit range.
  EXPECT_EQ(TwipsToPt100(INT32_MAX), INT32_MAX);
  // -2147483648 * 254 / 1440 is about -379 million; times 10 it would pass the lower limit, so the
  // result is held at INT32_MIN.
  EXPECT_EQ(TwipsToMm100(INT32_MIN), INT32_MIN);
  EXPECT_EQ(TwipsToScreenPixels(1440), 96);
  EXPECT_EQ(TwipsToScreenPixels(22), 1);  // 1.47
}

TEST(Units, TextInTheUnit) {
  // Stands first so that it spans the change to the shared decimal separator below.
  TSysLocaleScope keep;
  struct Case {
    int32_t twips;
    int unit;
    const char* expected;
  };
  // Points are shown whole, and halves go to the even number: 1.5 and 2.5 both give 2, 3.5 gives
  // 4. A value that rounds to zero loses its minus sign, as -0.25 does.
  const Case cases[] = {
      {1440, muCentimetres, "2.54 cm"}, {1440, muInches, "1\""},        {1440, muPoints, "72 pt"},
      {1440, muPicas, "6 pi"},          {1440, muMillimetres, "25 mm"}, {720, muInches, "0.5\""},
      {0, muCentimetres, "0 cm"},       {-1440, muInches, "-1\""},      {30, muPoints, "2 pt"},
      {50, muPoints, "2 pt"},           {70, muPoints, "4 pt"},         {-30, muPoints, "-2 pt"},
      {-5, muPoints, "0 pt"},           {15, muInches, "0.01\""}};
  for (const Case& c : cases)
    EXPECT_EQ(TwipsToUnitText(c.twips, c.unit), c.expected) << c.twips << " in " << c.unit;
  SysLocale().DecimalSeparator = ',';
  EXPECT_EQ(TwipsToUnitText(1440, muCentimetres), "2,54 cm");
}

TEST(Units, PageSizeMatching) {
  struct Case {
    int32_t width, height;
    int page, envelope;
    int32_t paperCode;
  };
  // Either orientation matches, with up to 20 twips of difference on a side; 21 is too much.
  // Without a match the page is the custom row 35, the envelope -1 and the paper code 0.
  const Case cases[] = {
      {11906, 16838, 9, -1, 9},  // A4, one twip off
      {16838, 11906, 9, -1, 9},  // A4 landscape
      {11905 + 20, 16838 - 20, 9, -1, 9},
      {11905 + 21, 16838, 35, -1, 0},
      {12240, 15840, 0, -1, 1},   // US Letter
      {6236, 12472, 31, 31, 27},  // DL envelope
      {5580, 12780, 13, 13, 19},
      {100, 100, 35, -1, 0},
      {-1, -1, 35, -1, 0},  // "custom" itself matches nothing
      {INT32_MIN, INT32_MAX, 35, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageSizeIndex(c.width, c.height), c.page) << c.width << " x " << c.height;
    EXPECT_EQ(EnvelopeSizeIndex(c.width, c.height), c.envelope) << c.width << " x " << c.height;
    EXPECT_EQ(PageSizePaperCode(c.width, c.height), c.paperCode) << c.width << " x " << c.height;
  }
}

TEST(Units, PageSizeNames) {
  EXPECT_EQ(PredefinedPageSizeName(9, false), "A4 Sheet, 210 x 297 mm");
  // The flag swaps the two measures in the name; the custom row has none to swap. Row numbers
  // outside the table give an empty name.
  EXPECT_EQ(PredefinedPageSizeName(9, true), "A4 Sheet, 297 x 210 mm");
  EXPECT_EQ(PredefinedPageSizeName(0, true), "US Letter, 11 x 8 1/2 in");
  EXPECT_EQ(PredefinedPageSizeName(31, true), "E65 (or DL) Envelope, 220 x 110 mm");
  EXPECT_EQ(PredefinedPageSizeName(35, true), "custom");
  EXPECT_EQ(PredefinedPageSizeName(36, false), "");
  EXPECT_EQ(PredefinedPageSizeName(-1, false), "");
  // Every named row has its two marked numbers.
  for (int row = 0; row < kCustomPageRow; ++row) {
    const std::string name = PredefinedPages[row].Name;
    EXPECT_EQ(std::count(name.begin(), name.end(), '^'), 4) << row;
  }
}

}  // namespace
}  // namespace qv
