// Lengths in the user's measurement unit (hundredths of centimetres, inches, points, picas
// or millimetres) and the table of predefined paper and envelope sizes. The model measures
// in twips (1440 per inch). The current unit is the value of the option "Measurements".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// Values of "Measurements"; any other value counts as millimetres.
enum TMeasureUnit : int {
  muCentimetres = 0,
  muInches = 1,
  muPoints = 2,
  muPicas = 3,
  muMillimetres = 4
};

int32_t TwipsToCm100(int32_t twips);
int32_t TwipsToInch100(int32_t twips);
int32_t TwipsToPt100(int32_t twips);  // in steps of 10
int32_t TwipsToPica100(int32_t twips);
int32_t TwipsToMm100(int32_t twips);  // in steps of 10
int32_t Cm100ToTwips(int32_t value);
int32_t Inch100ToTwips(int32_t value);
int32_t Pt100ToTwips(int32_t value);
int32_t Pica100ToTwips(int32_t value);
int32_t Mm100ToTwips(int32_t value);

// The pair of the given unit.
int32_t TwipsToUnit100(int32_t twips, int unit);
int32_t Unit100ToTwips(int32_t value, int unit);
// " cm", "\"", " pt", " pi" or " mm".
std::string UnitSuffix(int unit);
// Centimetres, inches and picas as a decimal number without trailing zeros ("2.54 cm"),
// points and millimetres rounded to whole numbers, halves to even ("25 mm"); the decimal
// separator is the user's.
std::string TwipsToUnitText(int32_t twips, int unit);
// The size at 96 pixels per inch.
int32_t TwipsToScreenPixels(int32_t twips);

struct TPredefinedPageInfo {
  int32_t Width;      // twips
  int32_t Height;     // twips
  int32_t PaperCode;  // the printer's paper number; 0 when printers have none
  const char* Name;   // the two numbers of the size each enclosed in "^"
};

inline constexpr int kPredefinedPageCount = 36;
inline constexpr int kFirstEnvelopeRow = 13;
inline constexpr int kLastEnvelopeRow = 34;
inline constexpr int kCustomPageRow = 35;

// Rows 0-12 paper, 13-34 envelopes, 35 "custom" (-1 by -1).
extern const std::array<TPredefinedPageInfo, kPredefinedPageCount> PredefinedPages;

// The first row 0-34 matching within 20 twips in either orientation; 35 when none does.
int PageSizeIndex(int32_t width, int32_t height);
// The same over the envelope rows 13-34; -1 when none matches.
int EnvelopeSizeIndex(int32_t width, int32_t height);
// The paper code of PageSizeIndex's row (0 for "custom").
int32_t PageSizePaperCode(int32_t width, int32_t height);
// The row's name without its "^" marks; with swapped the two numbers change places
// (landscape reads width first). "" for a row outside the table.
std::string PredefinedPageSizeName(int row, bool swapped);

}  // namespace qv
