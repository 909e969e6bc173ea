// "Picture": the size of the selected pictures (absolute, or scaled in percent), the aspect
// lock and fitting to the page, with their formats and sizes; "Horizontal Line": a line's
// width (percent of the available width, or absolute), height, colour and alignment, and the
// default formatting of new lines ("HRProps").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Handles.h"
#include "framework/DialogForms.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;
class TColorPalComboBox;
class TDoc;
class TDocObject;

inline constexpr int32_t kMixedScale = static_cast<int32_t>(0x80000000);
inline constexpr int32_t kMaxAbsoluteLineWidth = 31680;  // twips
inline constexpr int32_t kMinAbsoluteLineWidth = 316;
inline constexpr int32_t kDefaultLineHeight = 30;        // 1.5 pt

inline constexpr const char* kHRDefaultQuestion = "Do you want the current horizontal line formatting to become default?";
inline constexpr const char* kHROmitNote =
    "From now on Quorvane will not display dialogs when creating horizontal lines. The current default formatting "
    "will automatically be used to create horizontal lines.\r\r"
    "To re-enable the dialog displayed to create horizontal lines, double-click any horizontal line in a document, "
    "then uncheck the relevant option in the \"Horizontal Line\" dialog.";

// ---- Picture ----
// What one picture contributes to the dialog's info.
struct TPictureInfo {
  int32_t Kind = 0;  // 0 metafile, 1 PNG, 2 JPEG
  int64_t FileSize = 0;
  int32_t PixelWidth = 0;  // 0 when unknown
  int32_t PixelHeight = 0;
};
// The info of an object: its kind from its image data, the data's size, and the pixel size
// of a PNG or JPEG picture.
TPictureInfo PictureInfoOf(TDocObject& object);
// A number without decimals, thousands separated by spaces ("1 234 567").
std::string SpacedNumber(int64_t value);

class TObjectFormatForm : public TStdDlgForm {
 public:
  TObjectFormatForm(TComponent* owner, const std::vector<TDocObjFormatParams>& params,
                    const std::vector<TPictureInfo>& infos);
  TUpDownEdit* WidthEdt = nullptr;
  TUpDownEdit* HeightEdt = nullptr;
  TUpDownEdit* ZoomWidthEdt = nullptr;
  TUpDownEdit* ZoomHeightEdt = nullptr;
  TCheckBox* LockAspectChkBx = nullptr;
  TCheckBox* FitPageChkBx = nullptr;
  TLabel* FormatLbl = nullptr;
  TLabel* FileSizeLbl = nullptr;
  TLabel* OrigSizeLbl = nullptr;
  // The working values: scales in thousandths of a percent (kMixedScale when the pictures
  // differ), the lock, the fit value (kMixedScale when mixed), the common natural size.
  int32_t ScaleX = 0, ScaleY = 0;
  bool Lock = true;
  int32_t Fit = 0;
  bool SameSize = true;
  int32_t NaturalWidth = 0, NaturalHeight = 0;  // twips, the first picture's

  void WidthChange(TControl* sender);
  void HeightChange(TControl* sender);
  void ZoomWidthChange(TControl* sender);
  void ZoomHeightChange(TControl* sender);
  void LockClick(TControl* sender);
  void FitClick(TControl* sender);
  // Shows the working values in the controls.
  void Refresh();
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  // Applies the working values to every picture's parameters.
  void Store(std::vector<TDocObjFormatParams>& params) const;

 private:
  bool updating_ = false;
};
bool ExecutePictureFormatDialog(TDoc& doc, const std::vector<TDocObject*>& objects,
                                std::vector<TDocObjFormatParams>& params);

// ---- Horizontal Line ----
// The line's stored fillColor, pctHR, alignHR, dxHeightHR and dxWidthHR as RTF shape groups.
std::string HorizontalLineDefaultText(const TDocObjFormatParams& params);

class THRForm : public TStdDlgForm {
 public:
  THRForm(TComponent* owner, TDocObjFormatParams& params, int32_t availableWidth);
  TUpDownEdit* WEdt = nullptr;
  TComboBox* WCmbBx = nullptr;
  TUpDownEdit* HEdt = nullptr;
  TColorPalComboBox* ColorBox = nullptr;
  TRadioButton* LBtn = nullptr;
  TRadioButton* CBtn = nullptr;
  TRadioButton* RBtn = nullptr;
  TCheckBox* OmitBox = nullptr;
  TButton* DefBtn = nullptr;
  TDocObjFormatParams& Params;  // changed while the user edits
  int32_t AvailableWidth;

  // pctHR into 10..1000, or 0 for an absolute width.
  void Normalize();
  void Refresh();
  void WEdtChange(TControl* sender);
  void WCmbBxChange(TControl* sender);
  void HEdtChange(TControl* sender);
  void ColorChange(TControl* sender);
  void AlignClick(TControl* sender);
  void OmitBoxClick(TControl* sender);
  void DefBtnClick(TControl* sender);
  bool ValidNumbers();
  void DlgButtonClick(TControl* sender) override;

 private:
  bool updating_ = false;
};
bool ExecuteHorizontalLineDialog(TDocObjFormatParams& params, int32_t availableWidth);

}  // namespace qv
