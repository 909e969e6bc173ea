// The report of the Sections page: the highlighted section's breaks, page settings, columns,
// page numbering, headers and footers, and notes, written for the report box (HyperBox.h) with
// link ids that the page's actions answer.
//
// BuildSectionReport is a pure function of plain records: TSectionReportInput holds what the
// report reads of each section and which headers and footers the laid-out pages use;
// SectionReportInputOf fills it from a document.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Sections.h"

namespace qv {

class TDoc;

// The report's groups (bit g of "SectMan_PropCategories" set: group g expanded).
enum TSectionReportGroup : int32_t {
  srgBreaks = 0,
  srgPageSettings = 1,
  srgColumns = 2,
  srgPageNumbering = 3,
  srgHeadersFooters = 4,
  srgNotes = 5,
};
inline constexpr int32_t kSectionReportGroups = 6;

// Link ids.
inline constexpr int32_t kSectLinkBreakBefore = 6, kSectLinkBreakAfter = 7, kSectLinkColumns = 8;
inline constexpr int32_t kSectLinkPaper = 9, kSectLinkMargins = 10, kSectLinkMirror = 11;
inline constexpr int32_t kSectLinkSuppressEndnotes = 12, kSectLinkNumbering = 13;
inline constexpr int32_t kSectLinkHeaderFooterFirst = 14, kSectLinkHeaderFooterLast = 37;
inline constexpr int32_t kSectLinkTitlePage = 38, kSectLinkOddEven = 39;
inline constexpr int32_t kSectLinkFootnotes = 40, kSectLinkEndnotes = 41, kSectLinkSectionFirst = 42;
// Header/footer link actions: (id - 14) mod 4; the slot is (id - 14) div 4.
enum THeaderFooterAction : int32_t { hfaCreate = 0, hfaView = 1, hfaCreateOwn = 2, hfaDelete = 3 };
inline int32_t HeaderFooterLinkId(int32_t slot, int32_t action) { return kSectLinkHeaderFooterFirst + slot * 4 + action; }

// A header or footer of a section as the report sees it.
struct TSectionHeaderFooterInfo {
  bool Own = false;    // the section has its own of that kind
  bool Empty = false;  // it holds one empty paragraph
  bool Used = false;   // a laid-out page uses it
};

// What the report reads of one section.
struct TSectionReportSection {
  uint8_t BreakKind = sbNewPage;  // of the break that ends the section
  TPageSetup PageSetup{};
  int32_t ColumnCount = 1;
  bool EqualWidths = true;
  bool LineBetween = false;
  uint8_t PageNumberFormat = pnDecimal;
  int32_t PageNumberStart = -1;
  std::array<TSectionHeaderFooterInfo, kHeaderFooterSlots> HeaderFooters{};
  TNoteSettings Footnotes = kDefaultFootnoteSettings;
  TNoteSettings Endnotes = kDefaultEndnoteSettings;
  bool SuppressEndnotes = false;
  bool BottomAlignedFootnotes = false;  // its last page has bottom-aligned footnotes
};

struct TSectionReportInput {
  std::vector<TSectionReportSection> Sections;
  int32_t Unit = 0;  // the measurement unit (TMeasureUnit)
};

// The text of one group for section s (a head, and when expanded its lines); what the group
// adds to report, which may be empty so far.
void AppendSectionReportGroup(std::string& report, const TSectionReportInput& input, int32_t s, int32_t group,
                              bool expanded);
// The whole report of section s: groups 0 (only with more than one section) to 5, then
// "\r\r". expandedGroups: bit g set when group g is expanded.
std::string BuildSectionReport(const TSectionReportInput& input, int32_t s, uint32_t expandedGroups);

// The report's input for a document: its sections, and the headers and footers its laid-out
// pages use.
TSectionReportInput SectionReportInputOf(TDoc& doc);

// The name of a break kind ("next page section break" ...).
const char* SectionBreakName(uint8_t kind);

}  // namespace qv
