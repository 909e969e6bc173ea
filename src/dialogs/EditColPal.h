// The program's colour choosers: TColorPal, a grid of the program-wide palette with optional
// bars, a custom-colour cell and the "More Colors..." and "Customize..." buttons;
// TColorPalForm, the pop-up that holds one; and TEditColPalFrm, the "Customize Colors" dialog
// that edits the palette (OptionsHolder().Data().Palette, entry 0 the automatic colour).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ComboBoxes.h"
#include "framework/Controls.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "framework/StandardControls.h"

namespace qv {

inline constexpr uint32_t kNoColor = 0x80000000;      // no current colour
inline constexpr uint32_t kNoSwatchColor = 0xFE000000;  // a display colour that draws no swatch

// The hot key text of command 704 or 705 applied with a colour ("" when none). Installed by
// the shell, which owns the hot-key table.
using TColorHotKeyHook = std::function<std::string(int32_t command, uint32_t color)>;
TColorHotKeyHook SetColorHotKeyHook(TColorHotKeyHook hook);

struct TColorPalSpecial {
  uint32_t Value = 0xFF000000;
  uint32_t Display = 0;
  std::string Caption = "Auto";
};

class TColorPal : public TCustomControl {
 public:
  static constexpr int32_t kCell = 21;  // at the design size

  explicit TColorPal(TComponent* owner);

  std::array<TColorPalSpecial, 2> Specials;
  std::array<bool, 2> ShowSpecial = {true, false};
  uint32_t CurrentColor = kNoColor;
  int32_t CommandId = 0;  // 704 or 705: hints carry the command's hot keys
  TNotifyEvent OnLayout, OnSelect, OnDialogDone, OnPaletteChange;

  TButton* MoreBtn = nullptr;
  TButton* CustomizeBtn = nullptr;
  TSpeedButton* AddBtn = nullptr;
  TLabel* CustomLbl = nullptr;
  TBevel* CustomBevel = nullptr;

  // Lays the control out for the palette and the current colour.
  void Rebuild();
  // The colours shown as swatches (the custom cell last when there is one).
  const std::vector<uint32_t>& Colors() const { return colors_; }
  bool HasCustomCell() const { return custom_; }
  int32_t BarCount() const;
  int32_t Rows() const { return (static_cast<int32_t>(colors_.size()) - (custom_ ? 1 : 0) + 7) / 8; }
  TRect CellRect(int32_t index) const;
  TRect BarRect(int32_t bar) const;  // bar: 0 or 1 among the shown bars
  std::string CellHint(int32_t index) const;
  std::string BarHint(int32_t bar) const;
  // The value of the cell or shown bar at a client point; false when none.
  bool ValueAt(int32_t x, int32_t y, uint32_t& value) const;
  bool IsDown(uint32_t value) const { return value == CurrentColor; }

  // ---- Handlers ----
  void Choose(uint32_t value);
  void AddBtnClick(TControl* sender);
  void MoreBtnClick(TControl* sender);
  void CustomizeBtnClick(TControl* sender);

 protected:
  void Paint() override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t Bars() const;
  std::vector<uint32_t> colors_;
  bool custom_ = false;
};

// Runs "Customize Colors" on the program palette; true when it was changed.
bool CustomizePalette();

// The borderless pop-up holding one palette: stays on top, does not take the activation from
// its owner window, hides on Esc or when it loses the focus.
// The top-left of a palette pop-up of that size opened for the control at that screen
// rectangle: under the control's left edge (2 pixels further right without visual themes),
// moved left so that it ends inside the work area, below the control when it fits above the
// work area's bottom, otherwise above it (never above the work area's top).
TPoint ColorPalPopupPlace(const TRect& control, TSize size, const TRect& workArea, bool themes);

class TColorPalForm : public TForm {
 public:
  explicit TColorPalForm(TComponent* owner, TWinControl* focusOwner = nullptr);
  TColorPal* Pal = nullptr;
  TWinControl* FocusOwner = nullptr;
  // Shown at a screen point below which it drops.
  void Popup(int32_t x, int32_t y);
  // Rebuilt and shown for the control at that screen rectangle, where ColorPalPopupPlace puts
  // it in the main monitor's work area.
  void PopupFor(const TRect& control);
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void Deactivate() override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

// An owner-drawn combo box that drops a palette pop-up down instead of a list: its edit part
// shows the current colour (a special entry's swatch and caption, or a bar of the colour);
// a choice hides the pop-up and fires OnChange. Callers set the palette's special entries and
// current colour through Pal().
//
// The box holds no items: its field is drawn from the current colour whatever the native list
// holds or selects.
class TColorPalComboBox : public TComboBox {
  QV_MESSAGES(TColorPalComboBox)

 public:
  explicit TColorPalComboBox(TComponent* owner);
  TColorPalForm* PalForm = nullptr;
  TColorPal& Pal() const { return *PalForm->Pal; }
  uint32_t Color() const { return PalForm->Pal->CurrentColor; }
  void DropDown() override;
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;

 protected:
  // The field's drawing (CN_DRAWITEM): DrawItem on the record's canvas, also for no item.
  void CNDrawField(TMessageRecord& message);
};

// "Customize Colors": edits a copy of the palette's colours after the automatic entry.
class TEditColPalFrm : public TStdDlgForm {
 public:
  explicit TEditColPalFrm(TComponent* owner);

  TLabel* ColorsLbl = nullptr;
  TListBox* LstBx = nullptr;
  TButton* NewBtn = nullptr;
  TButton* EditBtn = nullptr;
  TButton* DelBtn = nullptr;
  TButton* UpBtn = nullptr;
  TButton* DownBtn = nullptr;
  TButton* RestoreBtn = nullptr;
  // The colour dialog's answer; tests and callers may replace it.
  std::function<bool(uint32_t& color)> PickColor;

  std::vector<uint32_t> ListColors() const;
  void SetListColors(const std::vector<uint32_t>& colors, int32_t selected);

  // ---- Handlers ----
  void NewBtnClick(TControl* sender);
  void EditBtnClick(TControl* sender);
  void DelBtnClick(TControl* sender);
  void UpBtnClick(TControl* sender);
  void DownBtnClick(TControl* sender);
  void RestoreBtnClick(TControl* sender);
  void UpdateButtons();
};

}  // namespace qv
