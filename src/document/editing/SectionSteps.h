// Steps that change section formatting (page setup, section format, header/footer
// references, page numbering, note settings, break kinds), the note kind of notes, the
// document properties, the default language and the hyphenation settings; the step that
// exchanges the document's style list and the step that changes table row formats.
//
// All but TAssignSectOperation, TFormatStyleListOperation and TFormatRowsOperation are their
// own inverse: Undo exchanges the stored values with the document's. Sections, fields and
// rows are kept as handles, so that a step whose target has gone does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/editing/Operations.h"

namespace qv {

class TStyleList;

// Modes of TChangePageParamsOperation: 0 to 5 one value (left, right, top, bottom margin,
// header distance, footer distance), 6 the orientation, 7 the whole setup with the
// document-wide mirror and odd/even bytes; any other value the whole setup.
enum TPageParamsMode : int32_t {
  ppLeftMargin = 0,
  ppRightMargin = 1,
  ppTopMargin = 2,
  ppBottomMargin = 3,
  ppHeaderDistance = 4,
  ppFooterDistance = 5,
  ppOrientation = 6,
  ppWholeSetup = 7,
};

// The page-setup value a mode 0 to 5 changes.
int32_t& PageSetupValue(TPageSetup& setup, int32_t mode);

class TChangePageParamsOperation : public TSubOperation {
 public:
  explicit TChangePageParamsOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;

  std::vector<TPageSetup> PageSetups;  // one per section of the range, in order
  TDocRange Range{};
  int32_t Mode = ppWholeSetup;
};

// The sections of the range, from the one holding its first paragraph to the one holding
// its last paragraph.
std::vector<TSection*> SectionsOfRange(TDoc& doc, const TDocRange& range);

class TFormatSectOperation : public TSubOperation {
 public:
  // One record per section of the range: the request merged with the section's format.
  TFormatSectOperation(TDoc& doc, const TSectFormat& request, const TDocRange& range);
  void Undo() override;

  std::vector<TSectFormat> Formats;
  TDocRange Range;
};

// Column widths and spaces for equal columns over the setup's text width.
void EqualColumnWidths(TSectFormat& format, const TPageSetup& setup);

// Exchanges all formatting of two sections.
class TExchangeSectFormattingOperation : public TSubOperation {
 public:
  TExchangeSectFormattingOperation(TDoc& doc, TSection* a, TSection* b);
  void Undo() override;

  uint32_t SectionA;
  uint32_t SectionB;
};

// What TAssignSectOperation copies from one section to another.
struct TSectionFormatting {
  TSectFormat Format;
  TPageSetup PageSetup{};
  std::array<uint32_t, kHeaderFooterSlots> HeaderFooters{};
  uint8_t PageNumberFormat = pnDecimal;
  int32_t PageNumberStart = -1;
  TNoteSettings FootnoteSettings = kDefaultFootnoteSettings;
  TNoteSettings EndnoteSettings = kDefaultEndnoteSettings;

  static TSectionFormatting Of(const TSection& section);
  void Into(TSection& section) const;
};

// Gives the target section the source section's formatting; Undo gives back the target's.
class TAssignSectOperation : public TSubOperation {
 public:
  TAssignSectOperation(TDoc& doc, TSection* target, TSection* source);
  void Undo() override;
  void Redo() override;

  TSectionFormatting Saved;
  uint32_t Target;
  uint32_t Source;

 private:
  void NoteRepagination();
};

class TChangeSectHeadersOperation : public TSubOperation {
 public:
  TChangeSectHeadersOperation(TDoc& doc, TSection* section,
                              const std::array<uint32_t, kHeaderFooterSlots>& headers);
  void Undo() override;

  uint32_t Section;
  std::array<uint32_t, kHeaderFooterSlots> HeaderFooters;
};

// Exchanges the break kind of the section whose break ends the paragraph.
class TChangeSectBreakOperation : public TSubOperation {
 public:
  TChangeSectBreakOperation(TDoc& doc, uint8_t kind, int32_t par)
      : TSubOperation(doc), Paragraph(par), Kind(kind) {}
  void Undo() override;

  int32_t Paragraph;
  uint8_t Kind;
};

struct TPageNumbering {
  uint8_t Format = pnDecimal;
  int32_t Start = -1;
  friend bool operator==(const TPageNumbering&, const TPageNumbering&) = default;
};

class TFormatPageNumberOperation : public TSubOperation {
 public:
  TFormatPageNumberOperation(TDoc& doc, const TPageNumbering& numbering, const TDocRange& range);
  void Undo() override;

  std::vector<TPageNumbering> Numbering;  // one per section of the range
  TDocRange Range;
};

class TFormatNotesOperation : public TSubOperation {
 public:
  TFormatNotesOperation(TDoc& doc, const TCharFormat& footnoteFormat,
                        const TCharFormat& endnoteFormat, const TNoteSettings& footnotes,
                        const TNoteSettings& endnotes, const TDocRange& range);
  void Undo() override;

  uint8_t Changed = 0;
  std::vector<TNoteSettings> Footnotes;  // one per section of the range
  std::vector<TNoteSettings> Endnotes;
  TCharFormat FootnoteFormat;
  TCharFormat EndnoteFormat;
  TDocRange Range;
};

// Flips the footnote/endnote kind of notes (handles of their note-text or reference
// entries).
class TConvertNotesOperation : public TSubOperation {
 public:
  explicit TConvertNotesOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;

  std::vector<uint32_t> Notes;
};

class TChangeDocPropsOperation : public TSubOperation {
 public:
  TChangeDocPropsOperation(TDoc& doc, const TDocProps& props)
      : TSubOperation(doc), Properties(props) {}
  void Undo() override;

  TDocProps Properties;
};

class TChangeDefLangOperation : public TSubOperation {
 public:
  TChangeDefLangOperation(TDoc& doc, int32_t language) : TSubOperation(doc), Language(language) {}
  void Undo() override;

  int32_t Language;
};

class TChangeHyphOptionsOperation : public TSubOperation {
 public:
  TChangeHyphOptionsOperation(TDoc& doc, const THyphenationOptions& options)
      : TSubOperation(doc), Options(options) {}
  void Undo() override;

  THyphenationOptions Options;
};

// A request to exchange the document's style list.
class TFormatStyleListInfo {
 public:
  TFormatStyleListInfo();
  ~TFormatStyleListInfo();
  TFormatStyleListInfo(const TFormatStyleListInfo&) = delete;
  TFormatStyleListInfo& operator=(const TFormatStyleListInfo&) = delete;

  std::unique_ptr<TStyleList> NewStyles;  // nullptr: no new list
  std::vector<int32_t> Deleted;           // indexes (in the old list) of deleted styles
  std::vector<int32_t> Changed;           // indexes of changed styles
  int32_t Style = -1;                     // applied with its formats afterwards; -1 none
  uint8_t ApplyAfterwards = 0;            // redefine Style from the selection
  uint8_t KeepDirectFormatting = 0;
  // Replacement list definitions: ListReplacements[i] replaces the document's list whose
  // handle is ListTargets[i].
  std::vector<uint32_t> ListTargets;
  std::vector<std::unique_ptr<TAutoList>> ListReplacements;
};

class TFormatStyleListOperation : public TSubOperation {
 public:
  // Takes the info.
  TFormatStyleListOperation(TDoc& doc, TFormatStyleListInfo* info);
  ~TFormatStyleListOperation() override;
  void Undo() override;
  void Redo() override;

  std::unique_ptr<TOperation> Nested;
  uint8_t ExecutedOnce = 0;
  std::unique_ptr<TFormatStyleListInfo> Info;

 private:
  void ReapplyStyles();
};

// The request of FormatRows.
struct TFormatRowsRequest {
  std::vector<TTableRow*> Rows;     // the rows to change
  std::vector<TRowFormat> Formats;  // one new row image per row, same order
  int32_t Alignment = -1;           // paragraph alignment of the selected cells; -1 unchanged
  int32_t Paragraph = 0;            // first paragraph of the table (or of the first row)
  TPoint PointBefore{kMixed, 0};    // handed to the post-actions on undo (x kMixed none)
  TPoint PointAfter{kMixed, 0};     // and on redo
  TDocPos TargetPos{};              // the position whose line holds the point
};

// Changes row formats through the words that differ between the old and the new images.
class TFormatRowsOperation : public TSubOperation {
 public:
  TFormatRowsOperation(TDoc& doc, const TFormatRowsRequest& request);
  void Undo() override;

  std::vector<uint32_t> Rows;  // handles of the rows
  int32_t Paragraph;
  TPoint PointBefore;
  TPoint PointAfter;
  TDocPos TargetPos;
  // Pairs (value, byte offset) of each row's differing words, then (count, row index),
  // built from the last row to the first.
  std::vector<uint32_t> Differences;
  uint8_t Applied = 0;  // the new formats are in the rows

 private:
  void UpdateRelativeWidths(TDoc& doc);
};

}  // namespace qv
