// Sections (page setup, columns, header and footer slots, note settings, section breaks)
// and the revealed-formatting container.
#pragma once

#include <array>
#include <cstdint>

#include "document/model/DocPos.h"
#include "document/model/Formats.h"
#include "document/model/Handles.h"
#include "foundation/List.h"

namespace qv {

class TDoc;

inline constexpr int32_t kMaxColumns = 64;

// Break kinds: how the section after the break starts.
enum TSectionBreakKind : uint8_t {
  sbContinuous = 0,  // same page; the next section takes this one's page setup
  sbNewPage = 1,
  sbEvenPage = 2,
  sbOddPage = 3,
};

// Twips. Only Width and SpaceAfter are stored settings (used without equal widths); layout
// computes the other three.
struct TColumnRecord {
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t SpaceAfter = 0;
  int32_t LeftBoundary = 0;
  int32_t RightBoundary = 0;
  friend bool operator==(const TColumnRecord&, const TColumnRecord&) = default;
};

// A section format: a plain record, copied whole by the undo steps that change sections.
struct TSectFormat {
  uint8_t BreakKind = sbNewPage;
  int32_t ColumnCount = 1;
  int32_t EqualWidths = 1;
  int32_t ColumnSpacing = 720;
  std::array<TColumnRecord, kMaxColumns> Columns{};
  int32_t LineBetween = 0;
};

// The process-wide default section format.
const TSectFormat& DefaultSectFormat();

// Equal column count, EqualWidths and ColumnSpacing and, without equal widths, equal width
// and space after of every column.
bool ColumnSettingsEqual(const TSectFormat& a, const TSectFormat& b);

// Footnote or endnote settings of a section.
struct TNoteSettings {
  int32_t Position;      // footnotes: 1 bottom of page, 2 below text; endnotes: 0 end of
                         // section, 3 end of document
  int32_t NumberFormat;  // number format code
  int32_t StartNumber;
  uint8_t Numbering;  // 0 continuous, 1 restart each section, 2 restart each page
  friend bool operator==(const TNoteSettings&, const TNoteSettings&) = default;
};

inline constexpr TNoteSettings kDefaultFootnoteSettings{1, 0, 1, 0};
inline constexpr TNoteSettings kDefaultEndnoteSettings{3, 2, 1, 0};

// Header/footer slots: 0, 1 and 4 are headers, 2, 3 and 5 footers; 4 and 5 serve the first
// page.
inline constexpr int32_t kHeaderFooterSlots = 6;

enum TPageNumberFormat : uint8_t {
  pnDecimal = 0,
  pnLowerLetter = 1,
  pnUpperLetter = 2,
  pnLowerRoman = 3,
  pnUpperRoman = 4,
};

// A section of the main text, ended by a section-break tag (the last section ends with the
// main text and has no break).
class TSection : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::Section;
  // Document set, PageCount 1, default settings.
  explicit TSection(TDoc* document = nullptr);

  TDoc* Document;
  int32_t Number = 0;  // 0-based index in the document
  int32_t FirstPar = 0;
  int32_t LastPar = 0;
  TSectFormat Format;
  TPageSetup PageSetup;
  std::array<uint32_t, kHeaderFooterSlots> HeaderFooters{};  // handles of TField, 0 none
  uint8_t PageNumberFormat = pnDecimal;
  int32_t PageNumberStart = -1;  // -1: continues from the previous section
  TNoteSettings FootnoteSettings = kDefaultFootnoteSettings;
  TNoteSettings EndnoteSettings = kDefaultEndnoteSettings;
  // The reader found page settings of the section's own in the file (inserting the document
  // into an empty one takes them over).
  uint8_t OwnPageSettings = 0;
  int32_t PageCount = 1;
  int32_t FirstPage = 0;
  int32_t LastPage = 0;

  // Default format, page setup, page numbering and note settings.
  void SetDefaults();
  // Copies format, page setup, page numbering and both note settings.
  void AssignFormat(const TSection& other);
  // The header/footer field of a slot, or nullptr.
  TField* HeaderFooter(int32_t slot) const;
};

// The position's paragraph is before the section's LastPar, or is LastPar and the offset
// equals that paragraph's length.
bool IsBeforeSectionEnd(const TSection& section, const TDocPos& pos);

// Scopes to which a page or section format applies.
enum TApplyTo : int32_t {
  atWholeDocument = 0,
  atThisPointForward = 1,
  atSelectedText = 2,
  atThisSection = 3,
  atSelectedSections = 4,
  atPreferFirst = 255,
};
// The item text of a scope ("Whole document", ...).
const char* ApplyToText(int32_t scope);

// Selector of TDoc::FormatSections.
enum TSectionFormatSelector : int32_t {
  sfPageSetup = 0,
  sfSectionFormat = 1,
  sfNoteSettings = 2,
};

// The runs of one kind of formatting, gathered for the revealed-formatting panel and the
// search for similarly formatted text. The third list holds pooled fragments, which the
// destructor returns to the pool.
class TRevealedFormatting {
 public:
  TRevealedFormatting() = default;
  ~TRevealedFormatting();
  TRevealedFormatting(const TRevealedFormatting&) = delete;
  TRevealedFormatting& operator=(const TRevealedFormatting&) = delete;

  TList Values;
  TList Counts;
  TList Fragments;  // TCompoundFragment from the fragment pool
};

}  // namespace qv
