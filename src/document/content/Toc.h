// Tables of contents.
//
// A table of contents is generated text inside a TOC field (code 13) and a bookmark named
// "_Table_Of_Contents" (then "_Table_Of_Contents_2", ...): one paragraph per heading (a
// paragraph whose style has the built-in id 1 to 9), styled "TOC n" for a heading of level n,
// optionally led by a "TOC Title" paragraph. Each entry is one HYPERLINK field to a bookmark
// over its heading (the heading's first bookmark, or a new one) and, with page numbers, holds
// a PAGEREF field to that bookmark behind a tab or a blank. The page numbers start as "?";
// the action's follow-up paginates and updates the PAGEREF fields in the same undo step.
//
// Generating with the caret inside an existing table (the character before the caret decides)
// replaces it in place. Headings are looked for from the caret's paragraph down to the end of
// the main text or to the next table of contents.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "foundation/InternalOptions.h"

namespace qv {

// Action kinds of this unit.
inline constexpr uint8_t kGenerateTocAction = 38;
inline constexpr uint8_t kRemoveTocAction = 39;
// Caption overrides of the follow-ups: the page update and the bookmark removal.
inline constexpr uint8_t kTocPageUpdateCaption = 46;
inline constexpr uint8_t kTocBookmarkRemovalCaption = 48;
// The optional question of the removal.
inline constexpr uint8_t kRemoveTocBookmarksMessage = 16;
// Leader value of TGenerateTOC_Options::TabLeader that takes each entry's own last tab stop.
inline constexpr int8_t kTocLeaderFromParagraph = -1;
// Longest heading text an entry copies (positions).
inline constexpr int32_t kTocEntryTextLimit = 256;

extern const char* const kNoHeadingsMessage;

// What the TOC dialog asks for. Options.Template names a document or template whose TOC styles
// are imported ("" none); StyleSource is a document whose whole style list is imported.
struct TTocRequest {
  TGenerateTOC_Options Options;  // TabLeader kTocLeaderFromParagraph: the entry's own leader
  TDoc* StyleSource = nullptr;
  // Regenerate an existing table with its own instruction and its paragraphs' formatting.
  bool UseExistingSettings = false;
};

// Worker of action 38: the number of paragraphs made (title included); 0 when no heading
// was found.
int32_t GenerateTOC(TDoc& doc, const TTocRequest& request);

// A paragraph needs the right tab at width with that leader unless its tab table is exactly
// one right stop not beyond width with that leader.
bool NeedsTOCTab(const TPar& par, int32_t width, int32_t leader);

// Worker of action 39: the field's marks go, and so do those of every PAGEREF and HYPERLINK
// field that starts inside its range; the text stays.
void RemoveFieldAndInnerLinks(TDoc& doc, TField* field);

// Registers the workers of kinds 38 and 39 with their follow-ups. Arguments:
//   38  const TTocRequest [, int32_t* out: the count]
//   39  [TField: the table's field; nil or absent: the first of the selection's TOC fields]
void RegisterTocWorkers();

}  // namespace qv
