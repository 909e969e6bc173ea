// "Paragraph Format": one paragraph format of 20 values (0x80000000 undefined) edited on two
// pages. Indents are shown in hundredths of the user's unit, spacing and line spacing in
// hundredths of a point; "&Left:" shows where an outdented first line starts.
#pragma once

#include <cstdint>
#include <functional>

#include "document/model/Formats.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/StandardControls.h"

namespace qv {

// Option bits: 1 undefined values allowed, 2 the outline level is fixed.
inline constexpr int32_t kParDlgUndefined = 1, kParDlgFixedOutline = 2;
inline constexpr int32_t kParDlgAutoSpacing = -20;  // "Auto" spacing, as the layout reads it

inline constexpr const char* kDefaultParagraphQuestion =
    "Do you want the current paragraph settings to become the default paragraph settings?";

enum TLineSpacingItem : int32_t { lsSingle, lsOneAndHalf, lsDouble, lsAtLeast, lsExactly, lsMultiple };

class TParFormatForm : public TStdDlgForm {
 public:
  TParFormatForm(TComponent* owner, const TParFormat& values, int32_t helpContext, int32_t options,
                 const TPageSetup& setup);

  TPageControl* PageControl = nullptr;
  TComboBox* AlignCmbBx = nullptr;
  TComboBox* OutlineLvlCmbBx = nullptr;
  TUpDownEdit* LIUpDnEdt = nullptr;
  TUpDownEdit* RIUpDnEdt = nullptr;
  TComboBox* FICmbBx = nullptr;
  TUpDownEdit* FIUpDnEdt = nullptr;
  TUpDownEdit* SpaceBeforeUpDnEdt = nullptr;
  TUpDownEdit* SpaceAfterUpDnEdt = nullptr;
  TComboBox* LineSpacingCmbBx = nullptr;
  TUpDownEdit* LineSpacingValUpDnEdt = nullptr;
  TCheckBox* ContextSpaceChkBx = nullptr;
  TCheckBox* KeepWithNextChkBx = nullptr;
  TCheckBox* KeepIntactChkBx = nullptr;
  TCheckBox* PageBreakChkBx = nullptr;
  TCheckBox* WidowOrphanChkBx = nullptr;
  TCheckBox* DontHyphChkBx = nullptr;
  TButton* DefBtn = nullptr;
  TButton* TabBtn = nullptr;
  TButton* CopyBtn = nullptr;
  TButton* PasteBtn = nullptr;
  TPopupMenu* SetUndefValPopupMenu = nullptr;
  TDlgFormManager DlgFormManager;

  TParFormat Values;
  TPageSetup Setup;
  int32_t Options = 0;
  // "Tabs..." asks through this (the default interval from the active document; tests answer
  // it themselves): the table (-1 none) in and out, true on OK.
  std::function<bool(int32_t& tabTable)> EditTabs;

  void DlgFormManagerGetDataFromControls(TControl* sender);
  void DlgFormManagerSetDataToControls();
  void ControlChange(TControl* sender);
  void FICmbBxChange(TControl* sender);
  void FIChanged(TControl* sender);
  void LineSpacingCmbBxChange(TControl* sender);
  // The value edited by the control (its tag) becomes undefined.
  void SetUndefValMenuItemClick(TControl* target);
  void DefBtnClick(TControl* sender);
  void TabBtnClick(TControl* sender);
  void CopyBtnClick(TControl* sender);
  void PasteBtnClick(TControl* sender);
  void DlgButtonClick(TControl* sender) override;

 private:
  void SetLineSpacingMode(bool points);
  int32_t ShownLeft() const;
  bool pointsMode_ = false;
  bool fiChanging_ = false;
  TControl* undefTarget_ = nullptr;
};

// On OK the 20 values are written back.
bool ExecuteParagraphFormatDialog(TParFormat& values, const TPageSetup& setup, int32_t options, int32_t helpContext,
                                  std::function<bool(int32_t& tabTable)> editTabs = {});

}  // namespace qv
