// The small dialogs about a document as a whole: "Document Properties", "Page Numbering
// Format", "Paste Special", the window list, "Zoom" and "Default Zoom". Each form keeps its
// rules in public handlers so that a test can drive it without the modal loop; one routine
// shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/editing/SectionSteps.h"
#include "document/model/DocObject.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TComboBox;
class TDoc;
class TClipboardManager;

// ---- Document Properties ----
inline constexpr int32_t kDocPropertyMaxLength = 2048;

class TDocPropsForm : public TStdDlgForm {
 public:
  TDocPropsForm(TComponent* owner, const TDocProps& props);
  TEditW* TitleEdt = nullptr;
  TEditW* SubjEdt = nullptr;
  TEditW* AuthorEdt = nullptr;
  TEditW* KeywordsEdt = nullptr;
  TMemoW* CommentMemo = nullptr;
  // The five texts into the record.
  void Store(TDocProps& props);
};
// True on OK, the title, subject, author, keywords and comments replaced.
bool ExecuteDocPropertiesDialog(TDocProps& props);

// ---- Page Numbering Format ----
class TPageNumFmtForm : public TStdDlgForm {
 public:
  TPageNumFmtForm(TComponent* owner, const TPageNumbering& numbering);
  TComboBox* NumFmtCmbBx = nullptr;
  TRadioButton* ContRadBtn = nullptr;
  TRadioButton* RestartRadBtn = nullptr;
  TUpDownEdit* InitNumUpDnEdt = nullptr;
  TPageNumbering Numbering;  // the working record
  void ContRadBtnClick(TControl* sender);
  void RestartRadBtnClick(TControl* sender);
  void InitNumChange(TControl* sender);
  void NumFmtChange(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  bool updating_ = false;
};
// The sample a format is listed with: "1, 2, 3, 4, 5, 6, 7, ..." in that format.
std::string PageNumberFormatSample(uint8_t format);
// True on OK; the record changes only when the format or the start number did.
bool ExecutePageNumberFormatDialog(TPageNumbering& numbering);

// ---- Paste Special ----
// The formats offered, in order, with their names ("Rich Text Format" is the registered one).
struct TPasteSpecialFormat {
  uint32_t Format;
  const char* Name;
};
std::vector<TPasteSpecialFormat> PasteSpecialFormats(const TClipboardManager& clipboard);

class TPasteSpecialForm : public TStdDlgForm {
 public:
  TPasteSpecialForm(TComponent* owner, TClipboardManager& clipboard);
  ~TPasteSpecialForm() override;
  TListBox* FmtLstBx = nullptr;
  TClipboardManager& Clipboard;
  // Lists what the clipboard offers now, the remembered format selected.
  void Fill();
  // The format of the selected item (0 none).
  uint32_t SelectedFormat() const;

 private:
  int32_t listener_ = -1;
};
// True on OK with the chosen format, which is remembered in "PasteSpec_Fmt".
bool ExecutePasteSpecialDialog(uint32_t& format);

// ---- Window list ----
struct TDocListEntry {
  TDoc* Doc = nullptr;
  std::string Caption;  // the document window's caption
};
// The caption shortened to fit width pixels of the canvas: folders from the second on are
// replaced by "..." one by one, keeping the first part and the file name.
std::string ShortenWindowCaption(const std::string& caption, int32_t width, const std::function<int32_t(const std::string&)>& measure);

class TDocListForm : public TStdDlgForm {
 public:
  // docs: the documents with windows in the dispatcher's order; leftOut is not listed.
  TDocListForm(TComponent* owner, const std::string& caption, const std::vector<TDocListEntry>& docs, TDoc* leftOut,
               TDoc* active, int32_t helpContext);
  TListBox* WndLstBx = nullptr;
  TDoc* SelectedDoc() const;
};
TDoc* ChooseDocumentWindow(const std::string& caption, const std::vector<TDocListEntry>& docs, TDoc* leftOut,
                           TDoc* active, int32_t helpContext);

// ---- Zoom ----
// The zoom state as command 206100 takes it: the percentage's two bytes, the mode, 0.
std::vector<uint8_t> ZoomCommandBytes(const TZoomState& state);

class TZoomForm : public TStdDlgForm {
 public:
  // apply: runs command 206100 with the state (the default runs the command manager).
  TZoomForm(TComponent* owner, TDoc& doc, std::function<void(const TZoomState&)> apply = {});
  TUpDownEdit* Edt = nullptr;
  TRadioButton* Btn200 = nullptr;
  TRadioButton* BTn100 = nullptr;
  TRadioButton* Btn75 = nullptr;
  TRadioButton* BtnPage = nullptr;
  TRadioButton* BtnText = nullptr;
  TRadioButton* BtnWhole = nullptr;
  TRadioButton* BtnTwo = nullptr;
  TButton* DefBtn = nullptr;
  TDoc& Doc;
  TZoomState Kept;  // the state when the dialog opened
  std::function<void(const TZoomState&)> Apply;
  // Shows the document's state in the controls.
  void ShowState();
  void EdtChange(TControl* sender);
  void ButtonClick(TControl* sender);
  void DefBtnClick(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void Choose(const TZoomState& state);
  bool updating_ = false;
};
void ExecuteZoomDialog(TDoc& doc);

class TDefZoomForm : public TStdDlgForm {
 public:
  explicit TDefZoomForm(TComponent* owner);
  TCheckBox* ChkBx = nullptr;
  TUpDownEdit* Edt = nullptr;
  TRadioButton* Btn200 = nullptr;
  TRadioButton* BTn100 = nullptr;
  TRadioButton* Btn75 = nullptr;
  TRadioButton* BtnPage = nullptr;
  TRadioButton* BtnText = nullptr;
  TRadioButton* BtnWhole = nullptr;
  TRadioButton* BtnTwo = nullptr;
  // "DefZoom" as the controls set it: 0 none, a percentage, -1 to -4 a mode.
  int32_t Value = 0;
  void ShowValue();
  void ChkBxClick(TControl* sender);
  void EdtChange(TControl* sender);
  void ButtonClick(TControl* sender);
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  bool updating_ = false;
};
// True on OK ("DefZoom" stored).
bool ExecuteDefaultZoomDialog();

}  // namespace qv
