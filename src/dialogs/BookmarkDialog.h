// The Bookmarks dialog: a modal chooser of one of the document's bookmark names.
#pragma once

#include <cstdint>
#include <string>

#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

inline constexpr const char* kBookmarkNameMissing = "Please specify a name for the bookmark.";
inline constexpr const char* kBookmarkNotFound = "The \"%s\" bookmark could not be found in this document.";

class TBookmarkForm : public TStdDlgForm {
 public:
  // The list shows the document's bookmarks with name highlighted (the first when absent).
  TBookmarkForm(TComponent* owner, TDoc& doc, const std::string& name);

  TEdit* NameEdt = nullptr;
  TListBox* NameLstBx = nullptr;
  TRadioButton* SortByNameRadBtn = nullptr;
  TRadioButton* SortByLocatRadBtn = nullptr;
  TDoc& Doc;
  std::string ChosenName;

  // Fills the list in the chosen order, highlighting name; OK only with names.
  void FillList(const std::string& name);
  // The first name that begins with the edit's text becomes the top row.
  void NameEdtChange();
  // Up (-1) or Down (+1) in the edit: the neighbour is highlighted and copied to the edit.
  void MoveHighlight(int32_t delta);
  void NameLstBxClick();
  // A sort button: the sort command, the list refilled keeping the highlighted name.
  void SortClick(bool byName);
  // The OK checks; ChosenName on success.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};

// True and the chosen name on OK.
bool ShowBookmarkDialog(TDoc& doc, std::string& name);

}  // namespace qv
