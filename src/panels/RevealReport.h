// The root of the Reveal formatting page's report: the steps of comparing two fragments'
// formatting, and, outside a comparison, the direct-formatting report of the scope or the line
// that says why there is none. Written for the report box (HyperBox.h); a pure function of
// the comparison state and the formats it compares.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "document/model/Formats.h"

namespace qv {

class TDoc;
struct TDocRange;

// Link ids of the root report.
inline constexpr int32_t kRevealLinkFragment = 200;  // id2: the fragment (1 or 2)
inline constexpr int32_t kRevealLinkDirectOnly = 50;
inline constexpr int32_t kRevealLinkFont = 5000, kRevealLinkParagraph = 6350, kRevealLinkStyle = 70;
inline constexpr int32_t kRevealLinkOk = 20000, kRevealLinkCancel = 20001, kRevealLinkApply = 20005;

// What the root report reads.
struct TCompareReportInput {
  uint8_t State = 0;  // 0 none, 1 waiting for the first fragment, 2 for the second, 3 both recorded
  // The document has a selection not made of table row-end marks only.
  bool UsableSelection = false;
  // "RevealForDoc" and "RevealDirect".
  bool ForDocument = true;
  bool DirectOnly = true;
  // State 3: the formats common to each fragment (kMixed where they differ inside it) and
  // their paragraph styles' names.
  std::array<TCharFormat, 2> Font{};
  std::array<TParFormat, 2> Paragraph{};
  std::array<std::string, 2> StyleName;
  // State 0: the direct-formatting report of the scope.
  std::string DirectReport;
};

// The fields the comparison leaves out (set to mixed in all four records before comparing):
// the character style and language; the paragraph style (compared by name), outline level,
// tab table, list, list level, table nesting, page break before and hyphenation switch.
void MaskUncomparedFields(TCharFormat& font, TParFormat& paragraph);

std::string BuildCompareFormattingReport(const TCompareReportInput& input);

// The fragment the report describes at a bare caret: one character on each side of it (none
// before it at a paragraph's start, none after it at a paragraph's end).
TDocRange RevealCaretRange(TDoc& doc);
// The selection is made only of table row-end marks.
bool SelectionIsRowEndsOnly(TDoc& doc);

}  // namespace qv
