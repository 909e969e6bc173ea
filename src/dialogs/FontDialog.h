// "Font Format": one character format of 23 values (0x80000000 undefined) on two pages. The
// language (22) is returned undefined and the character style (8) is carried through.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/EditColPal.h"
#include "document/layout/DocPreviewer.h"
#include "document/model/Formats.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

// Option bits: 1 undefined values allowed, 4 the highlight is fixed, 8 the highlight offers
// "(Any)".
inline constexpr int32_t kFontDlgUndefined = 1, kFontDlgFixedHighlight = 4, kFontDlgAnyHighlight = 8;

inline constexpr const char* kDefaultFontQuestion =
    "Do you want the current font settings to become the default font settings?";

// The underline kinds in the order of the style list.
inline constexpr int32_t kUnderlineKinds[18] = {0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};

// The program-wide text shown by the preview in place of the selection ("" none).
std::u16string& FontPreviewText();

// The preview's text: the program-wide text, else the active document's first selected range
// (at most kFontPreviewSourceChars characters of it; control characters as blanks) trimmed of
// blanks, else the font name, else "Preview"; framed by underscores, every blank a no-break
// space, so that it never breaks into a second line at a blank.
inline constexpr int32_t kFontPreviewSourceChars = 1000;
std::u16string FontPreviewSample(const std::string& fontName);

class TFontFormatForm : public TStdDlgForm {
 public:
  TFontFormatForm(TComponent* owner, const TCharFormat& values, int32_t helpContext, int32_t options);

  TPageControl* PageControl = nullptr;
  TEdit* FontNameEdt = nullptr;
  TListBox* FontNameLstBx = nullptr;
  TValidationEdit* FontSizeEdt = nullptr;
  TListBox* FontSizeLstBx = nullptr;
  // The colour boxes drop the program palette down; each holds its value as the palette's
  // current colour (0x80000000 undefined, 0xFF000000 automatic or none, 0xFE000000 any).
  TColorPalComboBox* ColorCmbBx = nullptr;
  TColorPalComboBox* HighlightCmbBx = nullptr;
  TComboBox* UStyleCmbBx = nullptr;
  TColorPalComboBox* UColorCmbBx = nullptr;
  TCheckBox* BoldChkBx = nullptr;
  TCheckBox* ItalicChkBx = nullptr;
  TCheckBox* StrikeChkBx = nullptr;
  TCheckBox* DblStrikeChkBx = nullptr;
  TCheckBox* SuperChkBx = nullptr;
  TCheckBox* SubChkBx = nullptr;
  TCheckBox* SmallCapsChkBx = nullptr;
  TCheckBox* AllCapsChkBx = nullptr;
  TCheckBox* ShadowChkBx = nullptr;
  TCheckBox* OutlineChkBx = nullptr;
  TCheckBox* EmbossChkBx = nullptr;
  TCheckBox* EngraveChkBx = nullptr;
  TUpDownEdit* CharScaleUpDnEdt = nullptr;
  TComboBox* IntervalTypeCmbBx = nullptr;
  TUpDownEdit* IntervalValUpDnEdt = nullptr;
  TComboBox* LocatTypeCmbBx = nullptr;
  TUpDownEdit* LocatValUpDnEdt = nullptr;
  TCheckBox* KerningChkBx = nullptr;
  TUpDownEdit* KerningUpDnEdt = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TButton* DefBtn = nullptr;
  TButton* CopyBtn = nullptr;
  TButton* PasteBtn = nullptr;
  TPopupMenu* SetUndefValPopupMenu = nullptr;
  TDlgFormManager DlgFormManager;

  TCharFormat Values;
  std::string FontName;
  int32_t Options = 0;

  void DlgFormManagerGetDataFromControls(TControl* sender);
  void DlgFormManagerSetDataToControls();
  void ControlChange(TControl* sender);
  void SetUndefValMenuItemClick(TControl* target);
  void DefBtnClick(TControl* sender);
  void CopyFrmtBtnClick(TControl* sender);
  void PasteFrmtBtnClick(TControl* sender);
  // The font name accepted (registered as value 0) and every bound edit empty or valid.
  bool InputValid();
  void DlgButtonClick(TControl* sender) override;

  // Draws the values into PreviewBitmap (the size of PreviewImg) through a temporary document
  // and repaints PreviewImg, which shows the bitmap.
  void RenderFontPreview();
  TPreviewBitmap PreviewBitmap;
  // The font the preview draws: value 0, or the font of a name typed into the name edit.
  int32_t PreviewFont() const;

 private:
  TCheckBox* Check(TWinControl* parent, int32_t left, int32_t top, const char* text, int32_t tag,
                   int32_t width = 96);
  int32_t ReadCheck(TCheckBox* box) const;
  bool typingName_ = false;
  TControl* undefTarget_ = nullptr;
};

// What OK gives the caller: the 23 values with the language undefined.
void TakeFontFormatValues(const TFontFormatForm& form, TCharFormat& values);
// On OK the 23 values are written back with the language undefined.
bool ExecuteFontFormatDialog(TCharFormat& values, int32_t options, int32_t helpContext);

}  // namespace qv
