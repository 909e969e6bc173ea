// The index entry dialog: marks a new index entry (mode 0) or modifies one (mode 1) and
// hands back the XE instruction built from what the user chose.
#pragma once

#include <cstdint>
#include <string>

#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TDoc;

// The dialog's answers: Mark (or OK when modifying), Mark All, Cancel.
inline constexpr int32_t kXEMark = 1, kXEMarkAll = 8, kXECancel = 2;

inline constexpr const char* kXEOnlyCurrentPage =
    "This command is available only when the reference type is \"Current page\".";
inline constexpr const char* kXEEmpty = "The entry is empty.";
inline constexpr const char* kXEInvalid = "Invalid entry text.";
inline constexpr const char* kXECrossRefEmpty = "The cross-reference is empty.";
inline constexpr const char* kXENoBookmarkName = "No bookmark name.";
inline constexpr const char* kXEMissingBookmark =
    "There is no bookmark with name \"%s\" in the active document. Are you sure that you want "
    "the index entry to refer to this bookmark name?";

class TXEForm : public TFormEx {
 public:
  // doc (may be null) gives the bookmark names and answers the bookmark check.
  TXEForm(TComponent* owner, TDoc* doc, const std::u16string& instruction, int32_t mode);

  TEditW* XEEdt = nullptr;
  TRadioButton* Ref1Btn = nullptr;
  TRadioButton* Ref2Btn = nullptr;
  TRadioButton* Ref3Btn = nullptr;
  TEditW* CrossRefEdt = nullptr;
  TComboBox* BookmarkCmbBx = nullptr;
  TCheckBox* BChkBx = nullptr;
  TCheckBox* IChkBx = nullptr;
  TButton* MarkBtn = nullptr;
  TButton* MarkAllBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TDoc* Doc;
  int32_t Mode;

  // The checks of Mark (all false) and Mark All (all true), in order: false keeps the dialog
  // open with the focus on the control at fault.
  bool CanMark(bool all);
  // The XE instruction of the controls' values, every argument escaped.
  std::u16string BuildInstruction();
  void MarkBtnClick(bool all);
};

// Runs the dialog on the instruction: kXEMark, kXEMarkAll or kXECancel; on any answer but
// Cancel the instruction is replaced by the one the dialog built.
int32_t ExecuteIndexEntryDialog(TDoc* doc, std::u16string& instruction, int32_t mode);

}  // namespace qv
