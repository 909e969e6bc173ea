/*
 * Converts lengths between twips and hundredths of a display unit, prints them as text, and
 * matches paper sizes against a fixed table. TwipsToUnit100 and Unit100ToTwips pick the conversion
 * for a unit, and TwipsToUnitText builds its digits from the first of them. Size lookups go
 * through FindRow, which scans a range of rows in table order.
 */
#include "foundation/Units.h"

#include <cstdlib>

#include "foundation/SysLocale.h"
#include "foundation/WinHelpers.h"

namespace qv {

// The header's row constants depend on this order: envelopes must fill rows 13 to 34 and "custom"
// must stay last. Each sized row needs exactly four "^" marks in its name, because
// PredefinedPageSizeName finds the two numbers by them.
const std::array<TPredefinedPageInfo, kPredefinedPageCount> PredefinedPages = {{
    {12240, 15840, 1, "US Letter, ^8 1/2^ x ^11^ in"},
    {12240, 20160, 5, "US Legal, ^8 1/2^ x ^14^ in"},
    {24480, 31680, 0, "C Sheet, ^17^ x ^22^ in"},
    {15840, 24480, 3, "Tabloid, ^11^ x ^17^ in"},
    {7920, 12240, 6, "Statement, ^5 1/2^ x ^8 1/2^ in"},
    {10440, 15120, 7, "Executive, ^7 1/4^ x ^10 1/2^ in"},
    {12240, 18720, 14, "Folio, ^8 1/2^ x ^13^ inch"},
    {12189, 15591, 15, "Quarto, ^215^ x ^275^ mm"},
    {16838, 23811, 8, "A3 sheet, ^297^ x ^420^ mm"},
    {11905, 16838, 9, "A4 Sheet, ^210^ x ^297^ mm"},
    {8391, 11905, 11, "A5 sheet, ^148^ x ^210^ mm"},
    {14173, 20069, 12, "B4 sheet, ^250^ x ^354^ mm"},
    {10318, 14570, 13, "B5 sheet, ^182^ x ^257^ mm"},
    {5580, 12780, 19, "#9 Envelope, ^3 7/8^ x ^8 7/8^ in"},
    {5940, 13680, 20, "#10 Envelope, ^4 1/8^ x ^9 1/2^ in"},
    {6480, 14940, 21, "#11 Envelope, ^4 1/2^ x ^10 3/8^ in"},
    {6840, 15840, 22, "#12 Envelope, ^4 3/4^ x ^11^ in"},
    {7200, 16560, 23, "#14 Envelope, ^5^ x ^11 1/2^ in"},
    {5220, 9360, 38, "6 3/4 Envelope, ^3 5/8^ x ^6 1/2^ in"},
    {5580, 10800, 37, "Monarch Envelope, ^3 7/8^ x ^7 1/2^ in"},
    {18369, 25965, 29, "C3 Envelope, ^324^ x ^458^ mm"},
    {12983, 18369, 30, "C4 Envelope, ^229^ x ^324^ mm"},
    {9184, 12983, 28, "C5 Envelope, ^162^ x ^229^ mm"},
    {6463, 9184, 31, "C6 Envelope, ^114^ x ^162^ mm"},
    {6463, 12983, 32, "C65 Envelope, ^114^ x ^229^ mm"},
    {14173, 20013, 33, "B4 Envelope, ^250^ x ^353^ mm"},
    {9978, 14173, 34, "B5 Envelope, ^176^ x ^250^ mm"},
    {7087, 9978, 35, "B6 Envelope, ^125^ x ^176^ mm"},
    {12472, 17575, 0, "E4 Envelope, ^220^ x ^310^ mm"},
    {8787, 12472, 0, "E5 Envelope, ^155^ x ^220^ mm"},
    {6236, 8787, 0, "E6 Envelope, ^110^ x ^155^ mm"},
    {6236, 12472, 27, "E65 (or DL) Envelope, ^110^ x ^220^ mm"},
    {8787, 12643, 0, "M5 Envelope, ^155^ x ^223^ mm"},
    {6350, 12643, 0, "M65 Envelope, ^112^ x ^223^ mm"},
    {6236, 13039, 36, "Italian Envelope, ^110^ x ^230^ mm"},
    {-1, -1, 0, "custom"},
}};

namespace {

// In twips, inclusive. The slack absorbs rounding: 210 mm is about 11905.5 twips but is stored as
// 11905.
constexpr int32_t kPageTolerance = 20;

// Multiplies a step count by 10 without leaving the 32-bit range.
int32_t TimesTen(int32_t v) {
  // The product is formed in 64 bits and then clamped; for points it leaves the 32-bit range above
  // about 429 million twips.
  const int64_t r = int64_t{v} * 10;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

bool Near(int64_t a, int64_t b) {
  return std::llabs(a - b) <= kPageTolerance;
}

// Both sides must fit in the same orientation: 16838 by 11905 matches the A4 row turned, but 11905
// by 11905 does not.
bool Matches(const TPredefinedPageInfo& row, int32_t width, int32_t height) {
  return (Near(width, row.Width) && Near(height, row.Height)) ||
         (Near(width, row.Height) && Near(height, row.Width));
}

int FindRow(int first, int last, int32_t width, int32_t height) {
  for (int row = first; row <= last; ++row)
    if (Matches(PredefinedPages[row], width, height)) return row;
  return -1;
}

}  // namespace

int32_t TwipsToCm100(int32_t twips) {
  return MulDiv(twips, 25400, 144000);
}
int32_t TwipsToInch100(int32_t twips) {
  return MulDiv(twips, 100, 1440);
}
int32_t TwipsToPt100(int32_t twips) {
  return TimesTen(MulDiv(twips, 100, 200));
}
int32_t TwipsToPica100(int32_t twips) {
  return MulDiv(twips, 600, 1440);
}
int32_t TwipsToMm100(int32_t twips) {
  return TimesTen(MulDiv(twips, 25400, 144000));
}
// A hundredth of a centimetre is about 5.7 twips, so a length converted from twips and back can
// come out slightly different.
int32_t Cm100ToTwips(int32_t value) {
  return MulDiv(value, 1440, 254);
}
int32_t Inch100ToTwips(int32_t value) {
  return MulDiv(value, 1440, 100);
}
int32_t Pt100ToTwips(int32_t value) {
  return MulDiv(value, 20, 100);
}
int32_t Pica100ToTwips(int32_t value) {
  return MulDiv(value, 1440, 600);
}
int32_t Mm100ToTwips(int32_t value) {
  return MulDiv(value, 1440, 2540);
}

// The cases must agree with those of Unit100ToTwips and UnitSuffix, or a number would get another
// unit's suffix or be read back at the wrong scale.
int32_t TwipsToUnit100(int32_t twips, int unit) {
  switch (unit) {
    case muCentimetres:
      return TwipsToCm100(twips);
    case muInches:
      return TwipsToInch100(twips);
    case muPoints:
      return TwipsToPt100(twips);
    case muPicas:
      return TwipsToPica100(twips);
    default:
      return TwipsToMm100(twips);
  }
}

int32_t Unit100ToTwips(int32_t value, int unit) {
  switch (unit) {
    case muCentimetres:
      return Cm100ToTwips(value);
    case muInches:
      return Inch100ToTwips(value);
    case muPoints:
      return Pt100ToTwips(value);
    case muPicas:
      return Pica100ToTwips(value);
    default:
      return Mm100ToTwips(value);
  }
}

std::string UnitSuffix(int unit) {
  switch (unit) {
    case muCentimetres:
      return " cm";
    case muInches:
      return "\"";
    case muPoints:
      return " pt";
    case muPicas:
      return " pi";
    default:
      return " mm";
  }
}

std::string TwipsToUnitText(int32_t twips, int unit) {
  // Held in 64 bits so that even the lowest 32-bit value can be negated.
  const int64_t hundredths = TwipsToUnit100(twips, unit);
  const bool negative = hundredths < 0;
  const int64_t magnitude = negative ? -hundredths : hundredths;
  std::string text;
  if (unit == muCentimetres || unit == muInches || unit == muPicas) {
    text = std::to_string(magnitude / 100);
    int64_t fraction = magnitude % 100;
    if (fraction != 0) {
      text += SysLocale().DecimalSeparator;
      // The first digit is written even when it is 0, the second only when it is not: 205 gives
      // 2.05 and 250 gives 2.5.
      text += static_cast<char>('0' + fraction / 10);
      if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
  } else {
    int64_t whole = magnitude / 100;  // rounded to the nearest, halves to even
    const int64_t rest = magnitude % 100;
    // Exact halves do occur, since points and millimetres come in steps of 10: 250 becomes 2 and
    // 350 becomes 4.
    if (rest > 50 || (rest == 50 && whole % 2 == 1)) ++whole;
    text = std::to_string(whole);
  }
  // Rounding can turn a small negative length into 0, such as -40 in millimetres, and that gets no
  // minus sign.
  if (negative && text != "0") text.insert(text.begin(), '-');
  return text + UnitSuffix(unit);
}

int32_t TwipsToScreenPixels(int32_t twips) {
  return MulDiv(twips, 96, 1440);
}

int PageSizeIndex(int32_t width, int32_t height) {
  // The search stops before the "custom" row, whose -1 by -1 is a marker and not a size.
  const int row = FindRow(0, kLastEnvelopeRow, width, height);
  return row >= 0 ? row : kCustomPageRow;
}

int EnvelopeSizeIndex(int32_t width, int32_t height) {
  return FindRow(kFirstEnvelopeRow, kLastEnvelopeRow, width, height);
}

int32_t PageSizePaperCode(int32_t width, int32_t height) {
  return PredefinedPages[PageSizeIndex(width, height)].PaperCode;
}

std::string PredefinedPageSizeName(int row, bool swapped) {
  if (row < 0 || row >= kPredefinedPageCount) return {};
  std::string name = PredefinedPages[row].Name;
  // Swapped, the A4 row reads "A4 Sheet, 297 x 210 mm"; a name without four marks, such as
  // "custom", keeps its order.
  if (swapped) {
    size_t marks[4];
    size_t found = 0;
    for (size_t i = 0; i < name.size() && found < 4; ++i)
      if (name[i] == '^') marks[found++] = i;
    if (found == 4) {
      // Both pieces keep their marks, which the last loop drops. They can differ in length, as "^8
      // 1/2^" and "^11^" do, so replacing the earlier one first would shift the later one's
      // position.
      const std::string first = name.substr(marks[0], marks[1] - marks[0] + 1);
      const std::string second = name.substr(marks[2], marks[3] - marks[2] + 1);
      name.replace(marks[2], second.size(), first);  // the later one first
      name.replace(marks[0], first.size(), second);
    }
  }
  std::string out;
  for (char c : name)
    if (c != '^') out += c;
  return out;
}

}  // namespace qv
