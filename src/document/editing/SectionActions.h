// Section and document actions: each records one step and sets the post-actions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"

namespace qv {

void SetSectionFormat(TDoc& doc, int32_t firstPar, int32_t lastPar, const TSectFormat& format);
// headers: handles of the six header/footer fields (0 none).
void ChangeSectionHeaders(TDoc& doc, TSection* section,
                          const std::array<uint32_t, kHeaderFooterSlots>& headers);
void FormatNotes(TDoc& doc, const TCharFormat& footnoteFormat, const TCharFormat& endnoteFormat,
                 const TNoteSettings& footnotes, const TNoteSettings& endnotes, int32_t firstPar,
                 int32_t lastPar);
void ChangeSectionBreak(TDoc& doc, int32_t par, uint8_t kind);
void AssignSection(TDoc& doc, TSection* target, TSection* source);
void SetDocumentProperties(TDoc& doc, const TDocProps& props);
// Gives each field of the document (the last first) the code and the instruction made of
// its keyword and the field's argument, then updates its result for that code through the
// content layer (EditContent); fields that are not the document's are passed over.
void SetFieldValues(TDoc& doc, const std::vector<TField*>& fields, uint8_t code,
                    const std::vector<std::string>& arguments);

// What FormatSections applies, by Selector (TSectionFormatSelector): the page setup (kMixed
// values unchanged), the section format, or the note settings with the reference formats.
struct TSectionsRequest {
  int32_t Selector = sfSectionFormat;
  TPageSetup PageSetup{};
  TSectFormat Format;
  TCharFormat FootnoteFormat{};
  TCharFormat EndnoteFormat{};
  TNoteSettings Footnotes = kDefaultFootnoteSettings;
  TNoteSettings Endnotes = kDefaultEndnoteSettings;
};
// Applies the request to a scope (TApplyTo) or to the given range, inserting the section
// breaks the scope needs, as one undoable operation. True when anything changed.
bool FormatSections(TDoc& doc, int32_t scope, const TDocRange* range,
                    const TSectionsRequest& request);

}  // namespace qv
