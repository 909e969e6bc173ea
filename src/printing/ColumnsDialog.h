// The Columns dialog: the newspaper columns of sections (count, equal or individual widths,
// spacing, a line between), five ready patterns and the scope, applied as one section-format
// change.
//
// The dialog edits a whole copy of a section format. Three rows show the width and spacing
// of three columns at a time; a scroll bar moves them over more columns when the widths are
// individual. Values mixed over the selected sections (INT32_MIN) show as an empty count or
// grey check boxes and are left unchanged by the change.
#pragma once

#include <array>
#include <cstdint>

#include "document/model/Document.h"
#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"

namespace qv {

class TBevel;
class TComboBox;
class TListBox;
class TPaintBox;
class TUpDownEdit;

inline constexpr int32_t kColumnsHelpContext = 15100;
inline constexpr int32_t kColumnPatternCount = 5;
inline constexpr int32_t kColumnRows = 3;
inline constexpr uint8_t kKeepSectionBreak = 255;

// The five patterns (One, Two, Three, Left, Right) for a text width: Left and Right split
// the text width less 720 twips of spacing into a third and two thirds.
std::array<TSectFormat, kColumnPatternCount> ColumnPatterns(int32_t textWidth);

// The scope chosen last (255 at start: the document proposes one).
int32_t ColumnsLastScope();
void SetColumnsLastScope(int32_t scope);

class TColumnEditForm : public TFormEx {
 public:
  TColumnEditForm(TComponent* owner, TDoc& doc);

  // ---- Controls ----
  std::array<TListBox*, kColumnPatternCount> PatternLists{};  // Preset1, 2, 3, L, R
  TUpDownEdit* ColCountUpDnEdt = nullptr;
  TCheckBox* LineBetweenChkBx = nullptr;
  TLabel* ColNoLbl = nullptr;
  TLabel* ColWidthLbl = nullptr;
  TLabel* ColSpacingLbl = nullptr;
  TScrollBar* ScrlBar = nullptr;
  std::array<TBevel*, kColumnRows> ColBevels{};
  std::array<TLabel*, kColumnRows> ColLbls{};
  std::array<TUpDownEdit*, kColumnRows> ColWidthEdits{};
  std::array<TUpDownEdit*, kColumnRows> ColSpacingEdits{};
  TCheckBox* EqualWidthChkBx = nullptr;
  TComboBox* ApplyToCmbBx = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TGroupBox* PreviewGrpBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TDlgFormManager DlgFormManager;

  // ---- State ----
  TDoc& Doc;
  TPageSetup CaretSetup{};
  TSectFormat Settings;
  std::array<TSectFormat, kColumnPatternCount> Patterns{};
  int32_t FirstShownColumn = 0;

  int32_t ChosenScope();

  // ---- Handlers ----
  void DlgFormManagerSetDataToControls();
  void DlgFormManagerGetDataFromControls();
  void ColCountUpDownEditValueChanged(TControl* sender);
  void EqualWidthChkBxClick(TControl* sender);
  void WidthEditChange(int32_t row);
  void SpacingEditChange(int32_t row);
  // The pattern replaces the settings except the line between.
  void PatternChosen(int32_t pattern);
  void OKBtnClick(TControl* sender);
  // The pattern equals the current settings (drawn with a highlight frame).
  bool PatternMatches(int32_t pattern) const;

 private:
  void ResetToEqualGeometry(int32_t count);
  void DrawPattern(int32_t pattern, TCanvas& canvas, const TRect& rect);
  void PaintPreview();
};

// Runs the dialog on the document: on OK the document goes to the print layout view, the
// scope is remembered, the break kind set to "unchanged", individual widths are fitted to
// the caret page's text width and the settings applied. True on OK.
bool ShowColumnsDialog(TDoc& doc);

}  // namespace qv
