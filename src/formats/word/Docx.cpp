/*
 * Holds the fixed tables that translate WordprocessingML attribute values to the program's codes
 * and back, with the linear searches over them. The arrays are compile-time constants handed out
 * as spans, so a span or a pointer to a found row stays valid for the whole run. Reading goes from
 * a name to a row, writing from a code to a name. The table conditions store no code: a name's
 * position in its array is the condition's index, and the mask order is a list of those indexes.
 */
#include "formats/word/Docx.h"

#include <array>

namespace qv {

namespace {

// Codes 4 and 5 have no row, so FindDocxName answers an empty name for them.
constexpr std::array<TDocxValueName, 27> kDocxBorderRows = {{
    {"dashDotStroked", 23},
    {"dashed", 7},
    {"dashSmallGap", 22},
    {"dotDash", 8},
    {"dotDotDash", 9},
    {"dotted", 6},
    {"double", 3},
    {"doubleWave", 21},
    {"inset", 27},
    {"nil", 255},
    {"none", 255},
    {"outset", 26},
    {"single", 1},
    {"thick", 2},
    {"thickThinLargeGap", 18},
    {"thickThinMediumGap", 15},
    {"thickThinSmallGap", 12},
    {"thinThickLargeGap", 17},
    {"thinThickMediumGap", 14},
    {"thinThickSmallGap", 11},
    {"thinThickThinLargeGap", 19},
    {"thinThickThinMediumGap", 16},
    {"thinThickThinSmallGap", 13},
    {"threeDEmboss", 24},
    {"threeDEngrave", 25},
    {"triple", 10},
    {"wave", 20},
}};

constexpr std::array<TDocxValueName, 18> kDocxUnderlineRows = {{
    {"dash", 7},
    {"dashDotDotHeavy", 26},
    {"dashDotHeavy", 25},
    {"dashedHeavy", 23},
    {"dashLong", 39},
    {"dashLongHeavy", 55},
    {"dotDash", 9},
    {"dotDotDash", 10},
    {"dotted", 4},
    {"dottedHeavy", 20},
    {"double", 3},
    {"none", 0},
    {"single", 1},
    {"thick", 6},
    {"wave", 11},
    {"wavyDouble", 43},
    {"wavyHeavy", 27},
    {"words", 2},
}};

// Red is the low byte: "darkRed" is 0x000080 and "blue" 0xFF0000. "none" has its high byte set,
// which keeps it apart from black, 0.
constexpr std::array<TDocxValueName, 17> kDocxHighlightRows = {{
    {"black", 0x000000},
    {"blue", 0xFF0000},
    {"cyan", 0xFFFF00},
    {"darkBlue", 0x800000},
    {"darkCyan", 0x808000},
    {"darkGray", 0x808080},
    {"darkGreen", 0x008000},
    {"darkMagenta", 0x800080},
    {"darkRed", 0x000080},
    {"darkYellow", 0x008080},
    {"green", 0x00FF00},
    {"lightGray", 0xC0C0C0},
    {"magenta", 0xFF00FF},
    {"none", static_cast<int32_t>(0xFF000000u)},
    {"red", 0x0000FF},
    {"white", 0xFFFFFF},
    {"yellow", 0x00FFFF},
}};

// The order must match TDocxTableCondition: "firstRow" stands at index 5, the value of
// dtcFirstRow.
constexpr std::array<std::string_view, kDocxTableConditionCount> kDocxConditionNames = {
    "band1Horz", "band1Vert", "band2Horz", "band2Vert", "firstCol", "firstRow", "lastCol",
    "lastRow",   "neCell",    "nwCell",    "seCell",    "swCell",   "wholeTable"};

// Maps a mask position to a condition index: a "1" as the fifth character (position 4) means
// dtcBand1Vert, index 1.
constexpr std::array<int32_t, kDocxCnfStyleLength> kDocxCnfStyleOrder = {
    dtcFirstRow,  dtcLastRow,   dtcFirstCol, dtcLastCol, dtcBand1Vert, dtcBand2Vert,
    dtcBand1Horz, dtcBand2Horz, dtcNeCell,   dtcNwCell,  dtcSeCell,    dtcSwCell};

}  // namespace

std::span<const TDocxValueName> DocxBorderTypes() { return kDocxBorderRows; }
std::span<const TDocxValueName> DocxUnderlineTypes() { return kDocxUnderlineRows; }
std::span<const TDocxValueName> DocxHighlightColors() { return kDocxHighlightRows; }

const TDocxValueName* FindDocxValue(std::span<const TDocxValueName> table, std::string_view name) {
  for (const TDocxValueName& row : table)
    if (row.Name == name) return &row;
  return nullptr;
}

std::string_view FindDocxName(std::span<const TDocxValueName> table, int32_t value) {
  for (const TDocxValueName& row : table)
    if (row.Value == value) return row.Name;
  return {};
}

std::span<const std::string_view, kDocxTableConditionCount> DocxTableConditions() {
  return kDocxConditionNames;
}

int32_t FindDocxTableCondition(std::string_view name) {
  for (int32_t i = 0; i < kDocxTableConditionCount; ++i)
    if (kDocxConditionNames[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::span<const int32_t, kDocxCnfStyleLength> DocxCnfStyleConditions() {
  return kDocxCnfStyleOrder;
}

}  // namespace qv
