// "Insert Page Numbers": where the page number of the headers or footers goes (top or bottom,
// its alignment, whether the first page shows it), with a preview of the page at the caret.
#pragma once

#include <cstdint>

#include "document/editing/EditServices.h"
#include "framework/DialogForms.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;
class TDoc;

class TPageNumForm : public TStdDlgForm {
 public:
  // doc: the document whose caret's page the preview shows (nullptr: a letter-sized page).
  TPageNumForm(TComponent* owner, TDoc* doc, const TPageNumberSettings& settings);
  TComboBox* PosCmbBx = nullptr;
  TCheckBox* FirstPageChkBx = nullptr;
  TComboBox* AlignCmbBx = nullptr;
  TButton* FmtBtn = nullptr;
  TGroupBox* PreviewGrpBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TDoc* Doc;
  // The settings the controls show.
  TPageNumberSettings Settings() const;
  void ControlChange(TControl* sender);
  // Runs the page numbering format command; once it changed the document, Cancel reads
  // "Close".
  void FmtBtnClick(TControl* sender);
  void PaintPreview(TControl* sender);
};

// Shows the dialog; on OK the settings are replaced.
bool ExecutePageNumbersDialog(TDoc* doc, TPageNumberSettings& settings);

// The program's page-number settings as the dialog takes them: the stored choice, a damaged
// value falling back to the bottom, centred, on the first page too.
TPageNumberSettings StoredPageNumberSettings();
void StorePageNumberSettings(const TPageNumberSettings& settings);

}  // namespace qv
