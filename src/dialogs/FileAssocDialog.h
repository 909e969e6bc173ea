// The File Associations dialog (command 650): makes the program the desktop's default for file
// extensions and takes that back. The desktop work is foundation/FileAssoc.h's; an extension
// counts as associated when it is on the "FileAssoc" list and the program is still the default
// of its type.
#pragma once

#include <string>
#include <vector>

#include "foundation/FileAssoc.h"
#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TComboBox;
class TListBox;

// The extensions the drop-down offers (less those associated already).
inline constexpr const char* kOfferedAssocExtensions = "qvpj,cod,doc,docx,dot,ini,rtf,txt,wri";
inline constexpr const char* kNoExtensionGiven = "Please specify file extension.";

// The dialog's rules without a window; the questions and reports go through the message boxes.
class TAssociateModel {
 public:
  explicit TAssociateModel(TAssociationPaths paths) : paths_(std::move(paths)) { Fill(); }
  std::vector<std::string> Associated;  // without dots, sorted
  std::vector<std::string> Offered;

  // Step 1: both lists from the settings and the desktop as they are now.
  void Fill();
  // Step 4 for the typed text; true when the extension was associated.
  bool Associate(const std::string& typed);
  // Step 5 for a listed extension; true when it was dissociated.
  bool Dissociate(const std::string& extension);

 private:
  TAssociationPaths paths_;
};

class TAssociateForm : public TFormEx {
 public:
  TAssociateForm(TComponent* owner, const TAssociationPaths& paths);
  TComboBox* ExtCmbBx = nullptr;
  TButton* AssociateBtn = nullptr;
  TListBox* ExtLstBx = nullptr;
  TButton* DissociateBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TAssociateModel Model;

  void FillLists();
  void AssociateClick();
  void DissociateClick();
};

void ExecuteFileAssociationsDialog(const TAssociationPaths& paths);

}  // namespace qv
