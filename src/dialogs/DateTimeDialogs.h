// "Date & Time": the date and time pictures of a language shown as samples of one moment, the
// capitalisation of the result, the language's default date and time pictures, the user's own
// wording of a picture ("Edit Date/Time Format", with a live sample and a legend) and the
// built-in wording back. The dialog works on a copy of the program's date-time record and
// hands it back on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/DateCase.h"
#include "foundation/DateFormats.h"
#include "foundation/DateTime.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;

inline constexpr const char* kDateFmtBlank = "Please specify a non-blank format.";
inline constexpr const char* kDateFmtRestoreQuestion =
    "Do you want to restore the original date/time formats for the selected language?";
inline constexpr const char* kDefaultDateHint = "Default date format for the selected language";
inline constexpr const char* kDefaultTimeHint = "Default time format for the selected language";
inline constexpr const char* kShortDateHint = "\"Short Date\" format from the Windows Regional Settings";
inline constexpr const char* kLongDateHint = "\"Long Date\" format from the Windows Regional Settings";
inline constexpr int32_t kDateFmtMaxLength = 100;

// The legend of the picture elements: the time group alone (a time picture) or the date and
// time groups, then the two closing notes.
std::string DateTimeLegend(bool timeOnly);

// ---- Edit Date/Time Format ----
class TEditDateFmtForm : public TStdDlgForm {
 public:
  TEditDateFmtForm(TComponent* owner, const std::string& picture, bool timePicture, uint32_t locale,
                   TDateTime sampleTime);
  TEdit* FormatEdt = nullptr;
  TEdit* PreviewEdt = nullptr;
  TMemo* LegendMemo = nullptr;
  uint32_t Locale;
  TDateTime SampleTime;
  // The sample moment in the typed picture (nothing for an empty one).
  void FormatEdtChange(TControl* sender);
  // OK needs a picture: else its message, and the focus back on the edit.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
bool ExecuteDateFormatEditor(std::string& picture, bool timePicture, uint32_t locale);

// ---- Date & Time ----
class TDateTimeForm : public TStdDlgForm {
 public:
  // language: the one to select (else the user's default language, else the first listed).
  TDateTimeForm(TComponent* owner, uint32_t language, TDateTime sampleTime);
  TListBox* FmtLstBx = nullptr;
  TButton* DefDateFmtBtn = nullptr;
  TButton* DefTimeFmtBtn = nullptr;
  TButton* EditBtn = nullptr;
  TButton* RestoreBtn = nullptr;
  TComboBox* LangCmbBx = nullptr;
  TListBox* CaseLstBx = nullptr;
  TCheckBox* AutoUpdateChkBx = nullptr;

  TDateTimeFormatInfo Formats;  // the work copy of the program's record
  TDateTime SampleTime;
  bool TimeSelected = false;
  // Edits one picture (the picture editor by default; tests script it).
  std::function<bool(std::string& picture, bool timePicture, uint32_t locale)> EditPicture = ExecuteDateFormatEditor;

  uint32_t Language() const;
  TLangDateTimeFormatInfo& Record();
  // The picture index of the selected item, -1 without one.
  int32_t SelectedPicture() const;
  // The picture of the index as the language words it (the user's wording first).
  std::string PictureText(int32_t index);
  // Fills the list with the samples in the chosen case, in place, and the buttons.
  void FillFormats();
  void UpdateButtons();
  // The list's hint over a point of an item.
  std::string ItemHint(int32_t item, int32_t x);

  void DefDateFmtBtnClick(TControl* sender);
  void DefTimeFmtBtnClick(TControl* sender);
  void EditBtnClick(TControl* sender);
  void RestoreBtnClick(TControl* sender);
  void LangCmbBxChange(TControl* sender);
  void FmtLstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, TOwnerDrawState state);
  void FmtLstBxMouseMove(TControl* sender, TShiftState shift, int32_t x, int32_t y);
  // OK: the selected picture becomes the language's last choice, and the copy with the case
  // and the update choice the program's record.
  void Accept();
};

// Runs the dialog from the language: on OK the program's record holds the choices, language
// the chosen language and pictureIndex the chosen picture.
bool ExecuteDateTimeDialog(uint32_t& language, int32_t& pictureIndex);

}  // namespace qv
