// The direct-formatting report of the Reveal formatting page: the groups of font and paragraph
// formatting, styles, languages, and objects and special characters (with the fields and the
// unused styles as subgroups), written for the report box (HyperBox.h). The report is a pure
// function of what the document's scope holds (TDirectReportInput); CollectDirectReport reads
// that from a document, numbering every fragment a link stands for in a table the page keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "document/model/Fragment.h"

namespace qv {

class TDoc;

// Groups of the report (bits of "RevealCategories").
enum TRevealGroup : int32_t {
  rgFont = 0,
  rgParagraph = 1,
  rgStyles = 2,
  rgLanguage = 3,
  rgObjects = 4,
  rgFields = 5,
  rgUnusedStyles = 6,
};
inline constexpr int32_t kRevealGroupCount = 7;

// The scope: 0 the document, 1 the active header, 2 the active footer, 3 the selection, 4 the
// text at the cursor position.
enum TRevealScope : int32_t { rsDocument = 0, rsHeader = 1, rsFooter = 2, rsSelection = 3, rsCaret = 4 };

// Link ids of the direct-formatting report.
inline constexpr int32_t kRevealLinkScopeFont = 4900, kRevealLinkRunFontOfStyle = 5100;
inline constexpr int32_t kRevealLinkScopeParagraph = 6250, kRevealLinkRunParagraphOfStyle = 6400;
inline constexpr int32_t kRevealLinkRemoveFont = 6000, kRevealLinkRemoveParagraph = 6100;
inline constexpr int32_t kRevealLinkFoldFont = 6200, kRevealLinkFoldParagraph = 6220;
inline constexpr int32_t kRevealLinkListFragments = 7000, kRevealLinkHideFragments = 7001;
inline constexpr int32_t kRevealLinkOneFragment = 8000, kRevealLinkOneFont = 9000;
inline constexpr int32_t kRevealLinkOneRemoveFont = 10000, kRevealLinkOneParagraph = 10100;
inline constexpr int32_t kRevealLinkOneRemoveParagraph = 10200;
inline constexpr int32_t kRevealLinkScopeLanguage = 11000, kRevealLinkRunLanguage = 12000;
inline constexpr int32_t kRevealLinkOneLanguage = 13000;
inline constexpr int32_t kRevealLinkCaretStyle = 60, kRevealLinkUnusedStyle = 61;
inline constexpr int32_t kRevealLinkFontRunStyle = 62, kRevealLinkParagraphRunStyle = 63;
inline constexpr int32_t kRevealLinkDeleteUnused = 65, kRevealLinkDeleteAllUnused = 66;
inline constexpr int32_t kRevealLinkStyleIcon = 71;
inline constexpr int32_t kRevealLinkObjectFirst = 1000, kRevealLinkFieldFirst = 3000;
inline constexpr int32_t kRevealLinkHyperlinks = 3088;
// Toolbar glyphs of the icon links.
inline constexpr int32_t kRevealGlyphLanguage = 18, kRevealGlyphRemove = 19, kRevealGlyphFragment = 20;
inline constexpr int32_t kRevealGlyphDeleteStyle = 21, kRevealGlyphFold = 22;
inline constexpr int32_t kRevealGlyphList = 23, kRevealGlyphHide = 24;

// One run of like formatting (or one style's paragraphs, or one language's text).
struct TRevealRun {
  int32_t Attribute = 0;    // runs of one attribute stand together
  std::string Description;  // the value in words (the link's text)
  std::string HintKey;      // carried by the run's count link
  int32_t Fragment = 0;     // id2 of the run's fragment
  int32_t Count = 1;        // its ranges
  bool Listed = false;      // the ranges are listed (7001 hides them)
  std::vector<int32_t> Ranges;  // id2 of each range, when listed
};

// The runs of direct formatting in the paragraphs of one style.
struct TRevealStyleRuns {
  int32_t Style = 0;
  std::string Name;
  int32_t Paragraphs = 0;  // id2 of the style's paragraphs in the scope
  std::vector<TRevealRun> Entire;  // over every paragraph of the style
  std::vector<TRevealRun> Partial;
};

// The font or the paragraph group.
struct TRevealFormatPart {
  bool HasCommon = false;   // the scope has one format (described when not only direct)
  std::string Common;
  std::string CommonNote;   // fonts: the unavailable-face note, or empty
  std::vector<TRevealRun> Runs;             // not only direct: every run
  std::vector<TRevealStyleRuns> ByStyle;    // only direct: the runs by paragraph style
};

struct TRevealStyleUse {
  int32_t Style = 0;
  std::string Name;
  TRevealRun Run;
};

struct TRevealLanguageUse {
  std::string Name;
  bool Spellchecker = false;
  TRevealRun Run;
};

struct TRevealCount {
  int32_t Id = 0;
  std::string Name;
  int32_t Count = 0;
};

struct TRevealUnusedStyle {
  int32_t Style = 0;
  std::string Name;
};

struct TDirectReportInput {
  int32_t Scope = rsDocument;
  bool DirectOnly = true;
  uint32_t Expanded = 0xFF;  // "RevealCategories"
  uint32_t Tint = 0;         // the tint and the panel background as colour numbers
  uint32_t Background = 0;
  TRevealFormatPart Font, Paragraph;
  std::vector<TRevealStyleUse> Styles;  // the paragraph styles used (document or selection)
  TRevealStyleUse CaretStyle;           // the style at the cursor position
  std::vector<TRevealUnusedStyle> Unused;  // sorted by name
  std::vector<TRevealLanguageUse> Languages;  // in name order
  std::vector<TRevealCount> Objects;   // in report order, found kinds only (hyperlinks last)
  std::vector<TRevealCount> Fields;    // by name
};

// The tint of the blocks: each channel of the panel colour at 97 %.
uint32_t RevealTint(uint32_t panelColor);

std::string BuildDirectFormattingReport(const TDirectReportInput& input);

// What the page keeps of the last report: the fragments its links stand for (id2 indexes
// them, as range lists), the fragments of the object kinds (link id - 1000) and the unused
// styles.
using TRevealRanges = std::vector<TDocRange>;
struct TRevealFragments {
  std::vector<TRevealRanges> Items;
  std::vector<std::string> RunKeys;  // per id2: the run's key ("" when not a run)
  // Per id2 of a font or paragraph run: its attribute and whether it is a font run.
  struct TRunAttribute {
    int32_t Attribute = -1;  // -1: not a font or paragraph run
    bool Font = false;
  };
  std::vector<TRunAttribute> RunAttributes;
  std::vector<TRevealRanges> Objects;
  std::vector<TRevealUnusedStyle> Unused;
  int32_t Add(TRevealRanges ranges);
  // The ranges of an id2 (nullptr out of range).
  const TRevealRanges* At(int32_t id2) const;
  void SetRunAttribute(int32_t id2, int32_t attribute, bool font);
  // The font (or paragraph) attributes whose runs cover exactly the ranges of the run id2 or,
  // when id2 is one listed range of a run, of the run that holds it. Empty when id2 belongs
  // to no such run.
  std::vector<int32_t> AttributesOfRun(int32_t id2, bool font) const;
};

// The scope fragment: the document's stories (or the edited header or footer), the selection,
// or the cursor with one character on each side.
int32_t RevealScopeOf(TDoc& doc, bool forDocument);
void RevealScopeFragment(TDoc& doc, int32_t scope, TCompoundFragment& out);
// Reads the report's input from the document's scope. expandedRuns: the hint keys of the
// runs whose ranges are listed.
TDirectReportInput CollectDirectReport(TDoc& doc, int32_t scope, bool directOnly, uint32_t expanded,
                                       const std::vector<std::string>& expandedRuns, uint32_t panelColor,
                                       TRevealFragments& fragments);

}  // namespace qv
