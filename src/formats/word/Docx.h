// The value tables that the DOCX reader and writer share, and the names of the program's own
// extension items.
//
// Each table maps a WordprocessingML attribute value to the program's code. Look-ups are
// linear in table order: by name the first row whose name equals it exactly, by value the
// first row with that value (so "nil" comes before "none" among the borders, and a writer
// writes "nil" for "no border").
//
// Extension items carry what the format has no place for. In a file each is the comment
// "<!-- qvr:name=value -->" inside the element it belongs to; the XML layer reads such a
// comment back as a child node whose Name is the item's name and whose Text is its value, so
// readers find items like elements.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// One row of a value table.
struct TDocxValueName {
  std::string_view Name;
  int32_t Value;
};

// w:val of borders -> border kind (255 no border). 27 rows.
std::span<const TDocxValueName> DocxBorderTypes();
// w:val of w:u -> underline kind (character attribute 6). 18 rows.
std::span<const TDocxValueName> DocxUnderlineTypes();
// w:val of w:highlight -> colour 0x00BBGGRR; "none" is the automatic colour. 17 rows.
std::span<const TDocxValueName> DocxHighlightColors();

// The first row of the table with exactly that name; nullptr when none.
const TDocxValueName* FindDocxValue(std::span<const TDocxValueName> table, std::string_view name);
// The name of the first row with that value; empty when none.
std::string_view FindDocxName(std::span<const TDocxValueName> table, int32_t value);

// The w:type values of the conditional formats of a table style, indexes 0 to 12.
inline constexpr int32_t kDocxTableConditionCount = 13;
enum TDocxTableCondition : int32_t {
  dtcBand1Horz = 0,
  dtcBand1Vert = 1,
  dtcBand2Horz = 2,
  dtcBand2Vert = 3,
  dtcFirstCol = 4,
  dtcFirstRow = 5,
  dtcLastCol = 6,
  dtcLastRow = 7,
  dtcNeCell = 8,
  dtcNwCell = 9,
  dtcSeCell = 10,
  dtcSwCell = 11,
  dtcWholeTable = 12,
};
std::span<const std::string_view, kDocxTableConditionCount> DocxTableConditions();
// The index of a condition name; -1 when none.
int32_t FindDocxTableCondition(std::string_view name);
// A w:cnfStyle mask has 12 characters, one per condition in this order (the whole table has
// none).
inline constexpr int32_t kDocxCnfStyleLength = 12;
std::span<const int32_t, kDocxCnfStyleLength> DocxCnfStyleConditions();

// Extension item names.
inline constexpr std::string_view kQvrAppVersion = "qvr:appVersion";
inline constexpr std::string_view kQvrCaretPosPar = "qvr:caretPosPar";
inline constexpr std::string_view kQvrCaretPosChar = "qvr:caretPosChar";
inline constexpr std::string_view kQvrWritingTargetType = "qvr:wrtTargType";
inline constexpr std::string_view kQvrWritingTarget = "qvr:wrtTarg";
inline constexpr std::string_view kQvrWritingTargetRelTo = "qvr:wrtTargRelTo";
inline constexpr std::string_view kQvrTableSelectionType = "qvr:tblSelType";
inline constexpr std::string_view kQvrDefaultLanguage = "qvr:defLang";
inline constexpr std::string_view kQvrHotKey = "qvr:hotKey";
inline constexpr std::string_view kQvrCellRelativeWidth = "qvr:tcRelativeWidth";
inline constexpr std::string_view kQvrZoomToFitPage = "qvr:zoomToFitPage";
inline constexpr std::string_view kQvrHighlight = "qvr:hilite";
// The version text written as kQvrAppVersion.
inline constexpr std::string_view kQvrAppVersionText = "3.2.9.0";

}  // namespace qv
