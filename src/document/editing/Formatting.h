// Character, paragraph and tab formatting of the selection or of given ranges. In every
// request kMixed (0x80000000) leaves the attribute unchanged. A given range wins over the
// fragment; with neither, the document's selection is used.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

void FormatParagraphs(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                      const TParFormat& format);
// flags bit 0: empty the selection afterwards.
void FormatFont(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                const TCharFormat& format, uint8_t flags = 0);
// font true: characters back to their paragraph style's format; false: paragraphs.
void RemoveDirectFormatting(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                            bool font);
// defaultTabWidth kMixed: unchanged; tabTable kMixed: no tab table applied.
void FormatTabs(TDoc& doc, int32_t defaultTabWidth, int32_t tabTable);
void ChangeCharAttributeStep(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                             int32_t attribute, int32_t step);
void ApplyFormatBrush(TDoc& doc);
// The open operation's post-actions keep the document's selection and caret as they are.
void KeepSelectionAndCaret(TDoc& doc);
bool ShrinkPageCount(TDoc& doc);

// The new value of a character attribute stepped from x. Size (1): step -2000 / 2000 gives the
// next smaller / larger size of the "FontSizes" list (x when there is none), -1999 to 1999
// adds the step, any other step scales by (step - 2000) percent. Spacing (19): x rounded to
// an even number plus the step. Others: x plus the step.
int32_t StepCharAttribute(int32_t attribute, int32_t x, int32_t step);
// Size 2 to 2000, spacing -20000 to 20000, vertical offset -1000 to 1000.
int32_t ClampCharAttribute(int32_t attribute, int32_t value);

// The argument of action kind 6.
struct TTabRequest {
  int32_t DefaultTabWidth = kMixed;  // twips
  int32_t TabTable = kMixed;         // index of an interned tab table
};

// The format brush, filled by the copy-format command: a style name, or the character format
// with the paragraph format. Its table-row records live in the paragraph-format clipboard's
// row buffer (ParFormatClipboard().RowFormats, kRowBytes per row, TTableRow::WriteBytes).
struct TFormatBrush {
  bool HasStyle = false;
  std::string StyleName;  // a display name (TStyleList::FindByAlias)
  TCharFormat CharFormat = MixedCharFormat();
  TParFormat ParFormat = MixedParFormat();
  // The table selection the rows came from: 2 whole rows, 3 the whole table, else cells.
  uint8_t TableSelectionKind = 0;
  // The name of the Format Palette format the brush was loaded from ("" none).
  std::string Description;
  // Copy font format and Copy paragraph format filled the character or paragraph format
  // (what Paste font format and Paste paragraph format need).
  bool CharFormatCopied = false;
  bool ParFormatCopied = false;
};
TFormatBrush& FormatBrush();
// A brush cell whose Scratch2 word is not 0 passes its turn: its settings are not copied.
inline bool IsBrushCellSkipped(const TTableCell& cell) {
  return cell.Scratch2 != 0;
}

// Installs the workers of action kinds 1 to 7.
void RegisterFormattingWorkers();

}  // namespace qv
