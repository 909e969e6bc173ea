// Putting paragraphs into lists and taking them out, changing a list definition, and the
// neighbour search that lets pasted or new list paragraphs continue an equal list nearby.
//
// A paragraph is in a list when its attribute 17 holds the handle of a TAutoList (0 none);
// attribute 18 is its level. A list is style-controlled when the paragraph's style links a
// list (TStyle::HasList): the workers here pass such paragraphs over. Every change goes through
// the paragraph-format and delete primitives and TFormatAutoListOperation, so it is undoable;
// numbers and labels follow from the renumbering pass after the edit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/model/Document.h"

namespace qv {

// Story selectors of GetListParagraphs.
inline constexpr int32_t kListStoriesOutsideHeaders = 0;  // main text and notes
inline constexpr int32_t kListStoryHeaders = 3;           // headers and footers only
inline constexpr int32_t kListAllStories = -1;            // any other value: every story

// One range per paragraph of the list (offset 0 to the paragraph's length), in paragraph
// order; the reset fragment (one empty range) when there is none. From the fragment pool: the
// caller returns it (PutFragment).
TCompoundFragment* GetListParagraphs(const TDoc& doc, const TAutoList& list, int32_t selector);

// Action 51: applies the list to the selected paragraphs (or the caret's): automatic levels
// from the indents (outline lists), typed labels removed, indents from the paragraphs of the
// story that already use the list at that level, else the level's own.
void ApplyListFormat(TDoc& doc, TAutoList& list);
// Action 52: takes the selected paragraphs out of their lists (style-controlled ones stay),
// giving them the indents of the nearest paragraph of their style outside any list.
void RemoveListFromSelection(TDoc& doc);
// Action 58: the list takes the definition's contents (one undoable step), its paragraphs get
// the list again, and levels whose indents changed give their paragraph format.
void FormatList(TDoc& doc, TAutoList& list, const TAutoList& definition);

// A list of a paragraph near the fragment (the selected paragraphs when it is nil or a bare
// caret) that the list can join: an equal definition that no style links and that lies close
// enough (see the .cpp). Lists in `skip` are never the answer. nullptr when there is none.
TAutoList* FindAdjacentMatchingList(TDoc& doc, const TAutoList& list,
                                    const TCompoundFragment* fragment,
                                    const std::vector<const TAutoList*>* skip = nullptr);
// After a paste: each pending list (TDoc::PendingLists) whose paragraphs sit next to an equal
// list joins it; then PendingLists is emptied (the definitions stay in TDoc::Lists).
void MergePendingLists(TDoc& doc);

// Where the list gallery comes from: the dialogs install it at start-up; tests give one made
// in memory. nullptr: no gallery.
class IListGallery {
 public:
  virtual ~IListGallery() = default;
  // A fresh windowless document holding the gallery's list definitions, or nullptr.
  virtual std::unique_ptr<TDoc> LoadGalleryDocument() = 0;
};
IListGallery* ListGallery();
IListGallery* SetListGallery(IListGallery* gallery);

// A copy, made in doc, of the gallery's first outline list whose nine levels are all bullets
// (bullets true) or all numbered; nullptr when there is none or no gallery.
std::unique_ptr<TAutoList> LoadGalleryList(TDoc& doc, bool bullets);

}  // namespace qv
