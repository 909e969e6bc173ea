// "Table Of Contents": the program's table-of-contents options (title, page numbers, their
// alignment and leader, depth, and the document or template whose TOC styles format the
// result) with a preview generated into a temporary document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/layout/DocPreviewer.h"
#include "foundation/InternalOptions.h"
#include "framework/DialogForms.h"
#include "framework/NumberEdits.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TComboBox;
class TDoc;
class TScrollBox;
class TStyleList;

// What the dialog asks of the program: the files of the templates folder (full names) and
// that folder.
struct TTocDialogHooks {
  std::function<std::vector<std::string>()> ListTemplates;
  std::function<std::string()> TemplatesFolder;
};
void SetTocDialogHooks(TTocDialogHooks hooks);

// The alignment and leader the TOC styles "TOC 1" to "TOC 9" of the list give: right aligned
// when every one of them that exists has a tab stop; the leader of their last stops when they
// agree, kTocLeaderFromParagraph when two differ; both unchanged when no style has a stop.
void TocStylesTabs(const TStyleList& styles, bool& rightAlign, int8_t& leader);

// The preview: the nine heading styles' names as headings of a temporary document whose page is
// the bitmap's width less 14 pixels, the table generated with the options (its TOC styles from
// the format source or the default template, the style source's whole list when given), and its
// first page painted at (7, 7) over the page background.
void RenderTocPreview(const TGenerateTOC_Options& options, TDoc* styleSource, TPreviewBitmap& bitmap);

class TTOCForm : public TStdDlgForm {
 public:
  explicit TTOCForm(TComponent* owner);
  ~TTOCForm() override;
  TScrollBox* ScrlBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TCheckBox* ShowTitleChkBx = nullptr;
  TEditW* TitleEdt = nullptr;
  TCheckBox* PageNumChkBx = nullptr;
  TCheckBox* RightAlignChkBx = nullptr;
  TComboBox* LeaderCmbBx = nullptr;
  TUpDownEdit* LevelUpDnEdt = nullptr;
  TComboBox* FormatCmbBx = nullptr;

  TGenerateTOC_Options TocOptions;
  std::vector<std::string> Templates;  // names below the templates folder, sorted
  TDoc* DefaultTemplate = nullptr;
  TDoc* FormatSource = nullptr;
  TPreviewBitmap PreviewBitmap;
  bool Updating = false;

  // The controls from the options, then the preview.
  void ShowOptions();
  void ControlChange(TControl* sender);
  void FormatCmbBxChange(TControl* sender);
  void RenderPreview();
  // OK: a valid depth (else the edit reports it), then the options become the program's.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void FreeLoaded(TDoc*& doc);
};

bool ExecuteTableOfContentsDialog();

}  // namespace qv
