// "Table Properties": the form over TTablePropsModel with its six pages (Table, Row, Column,
// Cell, Borders with the border painter, Shading) and "Default...". A width typed into one of
// the three width boxes is applied once, before whatever the user does next (another
// control, the painter, OK); Previous and Next move the document's selection.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "dialogs/BorderPainter.h"
#include "dialogs/EditColPal.h"
#include "dialogs/TablePropsModel.h"
#include "foundation/Bitmap.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"

namespace qv {

class TDoc;

inline constexpr const char* kDefaultTableQuestion =
    "Do you want the current table properties to be used to create new tables?";

// Draws a toolbar image (by id) into a glyph; the shell installs it (no glyphs without one).
void SetTableGlyphHook(std::function<void(int32_t id, TBitmap& glyph)> hook);

// Writes the working rows as the default table ("Default Table.rtf"), each cell carrying the
// character formatting at the start of the document's corresponding cell; true when the file
// was written. Tests put another in (nullptr puts the program's back).
using TDefaultTableWriter = std::function<bool(TDoc& doc, const std::vector<TRowFormat>& rows)>;
void SetDefaultTableWriter(TDefaultTableWriter writer);

// What the dialog remembers while the program runs.
struct TTablePropsMemory {
  int32_t Page = 0;
  int32_t BorderScope = 0;
  int32_t ShadingScope = 0;
};
TTablePropsMemory& TablePropsMemory();

class TTablePropsForm : public TStdDlgForm {
 public:
  enum TPage : int32_t { tpTable, tpRow, tpColumn, tpCell, tpBorders, tpShading };

  // doc may be nullptr (no Previous/Next selection changes, no "Default...").
  TTablePropsForm(TComponent* owner, TDoc* doc, TTablePropsModel model);

  TTablePropsModel Model;
  TDoc* Doc = nullptr;
  TDlgFormManager DlgFormManager;
  TPageControl* PageControl = nullptr;
  std::vector<TTabSheet*> Pages;

  TUpDownEdit* TableWidthEdt = nullptr;
  TComboBox* TableWidthCmbBx = nullptr;  // "Percent", the unit's name
  TRadioButton* TableLAlignRadBtn = nullptr;
  TRadioButton* TableCAlignRadBtn = nullptr;
  TRadioButton* TableRAlignRadBtn = nullptr;
  TUpDownEdit* LeftIndentEdt = nullptr;
  TUpDownEdit* DefLMarginEdt = nullptr;
  TUpDownEdit* DefTMarginEdt = nullptr;
  TUpDownEdit* DefRMarginEdt = nullptr;
  TUpDownEdit* DefBMarginEdt = nullptr;

  TButton* PrevRowBtn = nullptr;
  TLabel* RowLbl = nullptr;
  TButton* NextRowBtn = nullptr;
  TCheckBox* RowHeightChkBx = nullptr;
  TComboBox* RowHeightCmbBx = nullptr;  // "at least", "exactly"
  TUpDownEdit* RowHeightEdt = nullptr;
  TCheckBox* CantSplitChkBx = nullptr;
  TCheckBox* HeaderRowChkBx = nullptr;

  TButton* PrevColBtn = nullptr;
  TLabel* ColLbl = nullptr;
  TButton* NextColBtn = nullptr;
  TUpDownEdit* ColWidthEdt = nullptr;
  TComboBox* ColWidthCmbBx = nullptr;

  TUpDownEdit* CellWidthEdt = nullptr;
  TComboBox* CellWidthCmbBx = nullptr;
  TRadioButton* CellTAlignRadBtn = nullptr;
  TRadioButton* CellCAlignRadBtn = nullptr;
  TRadioButton* CellBAlignRadBtn = nullptr;
  TCheckBox* SameAsTableChkBx = nullptr;
  TUpDownEdit* CellLMarginEdt = nullptr;
  TUpDownEdit* CellTMarginEdt = nullptr;
  TUpDownEdit* CellRMarginEdt = nullptr;
  TUpDownEdit* CellBMarginEdt = nullptr;

  TComboBox* BorderCmbBx = nullptr;
  TComboBox* BorderWidthCmbBx = nullptr;
  TColorPalComboBox* BorderColorCmbBx = nullptr;
  TPaintBox* BorderPaintBox = nullptr;
  std::array<TSpeedButton*, 4> BorderBtns{};
  TPopupMenu* BorderPopupMenu = nullptr;
  std::array<TMenuItem*, 5> BorderMenuItems{};

  TComboBox* ShadingCmbBx = nullptr;
  TColorPal* ShadingColorPal = nullptr;
  TColorPalComboBox* ShadingColorCmbBx = nullptr;

  TButton* DefBtn = nullptr;

  // The painter's state.
  TBorderSummary Summary;
  TBorderSample Sample;
  int32_t HoveredSlot = 255;
  uint32_t PressTime = 0;  // 0: no press recorded
  TBitmap Picture;
  std::function<uint32_t()> Clock;  // milliseconds; the system's tick count by default

  // The controls the user changed (checked at OK).
  std::set<TControl*> Changed;
  // A width edit changed but not yet applied.
  TValidationEdit* PendingWidthEdit = nullptr;

  void ControlChange(TControl* sender);
  void UpdateControls(TControl* sender);
  // Applies the pending width edit to the rows (when valid; the caller shows the result);
  // true when one was pending.
  bool ApplyPendingWidth();
  // The cells the Borders and Shading pages act on.
  std::vector<TCellRef> BorderScopeCells() const;
  bool BorderWholeTable() const { return BorderCmbBx->GetItemIndex() == 1; }
  bool ShadingWholeTable() const { return ShadingCmbBx->GetItemIndex() == 1; }
  // The width and colour to apply.
  int32_t ChosenBorderWidth() const;
  int32_t ChosenBorderColor() const;
  void DrawBorderPainterPreview();
  void BorderPaintBoxMouseMove(int32_t x, int32_t y);
  void BorderPaintBoxMouseDown();
  void BorderPaintBoxClick();
  void BorderButtonClick(int32_t tag);
  void BorderPopupMenuPopup();
  void BorderMenuItemClick(int32_t tag);
  std::string BorderPainterHint() const;
  void ShadingColorChosen(uint32_t color);
  // The OK checks (the pending width first); remembers the page and scopes when valid.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  void DefBtnClick(TControl* sender);

 private:
  void ApplyWidthEdit(TValidationEdit* edit);
  void MoveToRow(int32_t row);
  void MoveToColumn(int32_t column);
  void FillWidthBox(TUpDownEdit* edit, TComboBox* kind, const std::vector<TCellRef>& cells);
  bool filling_ = false;
  bool refreshRows_ = false;
};

// Runs the dialog on the table at the document's caret: rows are the working copies (one per
// row); true on OK with the changed copies in rows.
bool ExecuteTablePropertiesDialog(TDoc& doc, std::vector<TRowFormat>& rows);

}  // namespace qv
