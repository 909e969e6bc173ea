// "Index": the layout of a generated index (indented or run-in, right-aligned page numbers
// with their leader, columns, heading letters, sort language) turned into an INDEX field
// instruction, with a preview of a sample generated with it.
#pragma once

#include <cstdint>
#include <string>

#include "document/layout/DocPreviewer.h"
#include "framework/DialogForms.h"
#include "framework/NumberEdits.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;
class TScrollBox;

// What an INDEX instruction is built from.
struct TIndexChoices {
  bool RunIn = false;
  bool RightAlign = false;
  int32_t Leader = 1;  // 0 none, 1 dots, 2 hyphens, 3 underline
  bool ColumnsAllowed = true;
  int32_t Columns = 0;  // 0 automatic
  bool Headings = false;
  uint32_t Language = 0;
};

// The INDEX instruction: "INDEX", the columns (when allowed and not automatic; a preview gives
// automatic as the column count previewColumns), the heading letters, run-in or the tab with
// its leader, and the language.
std::u16string BuildIndexFieldCode(const TIndexChoices& choices, int32_t previewColumns = 0);

// The sample's entries (the resource "INDEXPREVIEW") indexed with the instruction: the index
// alone on a page as wide as the bitmap less 20 pixels, painted from the top over the page
// background.
void RenderIndexPreview(const std::u16string& instruction, TPreviewBitmap& bitmap);

class TIndexForm : public TStdDlgForm {
 public:
  TIndexForm(TComponent* owner, const std::u16string& instruction, bool columnsAllowed);
  TRadioButton* IndentedBtn = nullptr;
  TRadioButton* RunInBtn = nullptr;
  TCheckBox* AlignNumChkBx = nullptr;
  TComboBox* TabLeaderCmbBx = nullptr;
  TUpDownEdit* ColUpDnEdt = nullptr;
  TComboBox* LangCmbBx = nullptr;
  TCheckBox* HChkBx = nullptr;
  TScrollBox* PreviewBox = nullptr;
  TPaintBox* PreviewImg = nullptr;
  bool ColumnsAllowed;
  int32_t HistoryCount = 0;
  TPreviewBitmap PreviewBitmap;

  TIndexChoices Choices() const;
  // The instruction of the controls (for the preview: automatic columns as the active
  // document's).
  std::u16string BuildFieldCode(bool preview) const;
  void ControlChange(TControl* sender);
  void RenderPreview();
  // OK needs a valid column count (else the edit reports it).
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void ShowAuto();
  bool showingAuto_ = false;
};

bool ExecuteIndexDialog(std::u16string& instruction, bool columnsAllowed);

}  // namespace qv
