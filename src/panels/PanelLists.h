// What the list pages share: the type-ahead search, the item kept highlighted after a
// deletion and the per-document places the pages remember.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TField;
class TWinControl;
struct TDocPos;
struct TDocRange;

// Type-ahead: the prefix with c added; the first item (of count) that begins with it
// (startsWith answers); with none the prefix restarts with c alone. found: the item (-1 none).
std::u16string TypeAheadPrefix(const std::u16string& prefix, char16_t c, int32_t count,
                               const std::function<bool(int32_t index, const std::u16string& prefix)>& startsWith,
                               int32_t& found);
// Case-blind (upper case of the comparison locale) beginning.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix);

// The item to highlight after the selected ones are deleted: the first unselected item after
// the highlighted one, else the nearest unselected before it, else -1. The index is the one
// the item has before the deletion.
int32_t HighlightAfterDeletion(const std::vector<bool>& selected, int32_t highlighted);

// Hover previews: switched on in the options, no window holds the mouse, the program active,
// the page enabled and no header or footer being edited.
bool PagePreviewAllowed(const TDoc* doc, TWinControl& page);
// An empty range widened by one character on each side where it can: its start back unless
// it stands at its line's start (atLineStart answers), its end on unless it stands at its
// paragraph's end. Other ranges stay.
TDocRange WidenEmptyRange(const TDoc& doc, TDocRange range, const std::function<bool(const TDocPos&)>& atLineStart);
// The range's fragment preview, unless the selection already is that range.
void PreviewPageRange(TDoc& doc, const TDocRange& range);

// What the pages remember of a document: the Bookmarks page's top (bitwise complement: the
// highlight is scrolled into view at the next refresh) and the index page's entry and top.
struct TPagePlaces {
  int32_t BookmarkTop = 0;
  TField* IndexEntry = nullptr;
  int32_t IndexTop = 0;
};
TPagePlaces& PagePlacesOf(TDoc& doc);

// Runs work as one undoable operation of the caption; an empty one is dropped. True when it
// was recorded. A failure takes the steps back and passes on.
bool RunPageOperation(TDoc& doc, uint8_t caption, const std::function<void()>& work);
void ForgetPagePlaces(TDoc& doc);

}  // namespace qv
