// The Clip Library Options dialog: the library's folder (opened in the desktop's file
// manager by "View...") and the "Replace clip names As-You-Type" option, stored at once.
#pragma once

#include <string>

#include "framework/DialogForms.h"

namespace qv {

class TEdit;

inline constexpr int32_t kClipLibraryOptionsHelpContext = 37200;

class TOrganizeClipLibForm : public TFormEx {
 public:
  // folder: the library folder shown (empty: the program's).
  explicit TOrganizeClipLibForm(TComponent* owner, const std::string& folder = std::string());

  TLabel* LocatLbl = nullptr;
  TEdit* LocatEdt = nullptr;
  TButton* ViewBtn = nullptr;
  TCheckBox* RplcChkBx = nullptr;
  TButton* CloseBtn = nullptr;
  std::string Folder;

  // Makes the folder with its missing parents and opens it.
  void ViewBtnClick();
  void RplcChkBxClick();

 private:
  bool ready_ = false;
};

// Command 5215: runs the dialog; afterwards, whatever the result, the library is marked for
// a rescan.
void ExecuteClipLibraryOptionsDialog();

}  // namespace qv
