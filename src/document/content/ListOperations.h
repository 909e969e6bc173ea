// The list commands above the paragraph edits of editing/ListFormatting.h: the queries the
// commands, the lists page and the list dialog ask, deleting a list, starting a new list from
// an existing one, turning list labels into text, changing label sizes, the list format of a
// style, and the registration of the list action kinds (caption "Lists").
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "document/editing/ListFormatting.h"

namespace qv {

// For each level, the formatting all paragraphs of the list at that level share (all
// stories): paragraph formats intersected with style, list and level unset; the character
// values each paragraph's text has throughout and that differ from its mark, intersected.
// Levels without paragraphs stay wholly unset.
void CollectListLevelFormats(TDoc& doc, const TAutoList& list,
                             std::array<TParFormat, kListLevelCount>& parFormats,
                             std::array<TCharFormat, kListLevelCount>& charFormats);
// The list has paragraphs and each that counts (with a level given, in an outline list, only
// those of that level; kMixed for all) lies in the paragraph span of a selection range.
bool IsWholeListSelected(const TDoc& doc, const TAutoList& list, int32_t level);
bool IsListUsedByStyle(const TDoc& doc, const TAutoList& list);
// True when direct list formatting may go on: the current paragraph style is mixed or links no
// list. Otherwise asks whether to edit the style's list format (doing so on Yes) and returns
// false.
bool IsListFormatStyleControlled(TDoc& doc);
// The list dialog on the style's list; on OK the style gets the chosen list and level through
// the style-list replacement (action 10).
void EditStyleListFormat(TDoc& doc, int32_t style);

// Action 53: unlinks the list from its styles and takes all its paragraphs out of it, in one
// operation; the definition stays in TDoc::Lists.
void DeleteList(TDoc& doc, TAutoList& list);
// Action 54: a new list with the source's definition, applied to the selection; its paragraph
// marks take the look the source's paragraphs share.
void ApplyNewList(TDoc& doc, const TAutoList& source);
// Action 55: every label of the list becomes text at the start of its paragraph, then the
// list is deleted keeping the indents.
void ConvertListToText(TDoc& doc, TAutoList& list);
// Action 57 (perform true): labels of the selected list levels grow or shrink by 15 percent,
// at least 2 points, within 4 to 72 points. With perform false nothing changes; the result
// tells whether any size would.
bool ResizeListLabels(TDoc& doc, bool grow, bool perform);

// What the list dialog is asked and answers.
struct TListDialogRequest {
  TAutoList* List = nullptr;  // the list shown first, nullptr none
  // In: with List nullptr, the selection holds several lists (or lists and unlisted text).
  // Out: still set when nothing was chosen (Chosen nullptr then means "leave as it is").
  bool Mixed = false;
  int32_t Level = 0;          // the level shown first
  std::string Caption;
  int32_t PreviewStyle = -1;  // the style the preview names
  // On OK: the chosen list (one of the document's, or a new one made with new that the caller
  // takes), nullptr for none; and its level.
  TAutoList* Chosen = nullptr;
  int32_t ChosenLevel = 0;
  // The dialog's mode bits (set by the caller) and its answer that the whole list is to take
  // the chosen definition.
  int32_t Flags = 0;
  bool WholeList = false;
};
// The list dialog; the dialogs install it at start-up, tests script it. The dialog may change
// the document's list definitions; without a dialog nothing opens (Cancel).
class IListDialog {
 public:
  virtual ~IListDialog() = default;
  // true for OK.
  virtual bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request) = 0;
};
IListDialog* ListDialog();
IListDialog* SetListDialog(IListDialog* dialog);

// Installs the workers of action kinds 51 to 55, 57 and 58.
void RegisterListWorkers();

}  // namespace qv
