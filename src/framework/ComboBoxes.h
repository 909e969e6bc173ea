// Combo boxes over the COMBOBOX window class.
//
// TComboBox's items live in its window only: TComboBoxStrings (its Items) reads and writes
// them through CB_ messages. When the window is re-created (a style change) the items with
// their objects are kept in a string list and put back into the new window, and the text is
// kept as every control keeps it.
//
// Beyond the system control it adds:
// - the edit child of csDropDown is subclassed through a bound procedure (EditWndProc), so its
//   keys pass the form's preview and the control's key events, its focus is the combo box's
//   focus, its mouse moves feed the hints, its right click shows the combo box's pop-up menu and
//   a paste calls OnPaste;
// - the open list is widened to the widest item (measured in the main form's font) plus
//   DropDownMargin, plus the scroll bar's width when there are more items than DropDownCount,
//   and at least the control's width, and it is DropDownCount rows high (AdjustDropDown);
// - notifications become OnChange (a typed change, a chosen item), OnClick (a chosen item),
//   OnDblClick and OnDropDown; a selection made with the arrow keys in the open list stays
//   chosen when the list is closed by a click elsewhere;
// - while the list is open the combo box asks for every key, so Enter closes the list and
//   never presses the dialog's default button;
// - owner drawing through OnDrawItem and OnMeasureItem with a canvas;
// - an item height read from a form description is scaled with the dialog font (Loaded).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/ListBoxes.h"

namespace qv {

class TComboBox;

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The items of a combo box: every operation goes to the combo box's window (made when
// needed).
class TComboBoxStrings : public TStrings {
 public:
  explicit TComboBoxStrings(TComboBox* comboBox) : comboBox_(comboBox) {}
  TComboBox* ComboBox() const { return comboBox_; }

  // Read with its length first, so an item of any length comes back whole; "" out of range.
  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  void* GetObject(int32_t index) const override;
  void PutObject(int32_t index, void* object) override;
  // The index the window gave the item (its sorted place in a sorted list).
  int32_t Add(std::string s) override;
  void Insert(int32_t index, std::string s) override;
  void Delete(int32_t index) override;
  // Empties the list and keeps the text.
  void Clear() override;

 protected:
  // Redraw off while updating; a repaint at the end.
  void SetUpdateState(bool updating) override;

 private:
  TComboBox* comboBox_;
};

class TComboBox : public TWinControl {
  QV_PUBLISHED(TComboBox)
  QV_MESSAGES(TComboBox)

 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TComboBoxStrings* Items() const { return items_.get(); }
  // Items.Assign(strings).
  void SetItems(TStrings* strings);
  TControlCanvas& Canvas() { return canvas_; }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TComboBoxStyle Style() const { return style_; }
  // When it differs: stored (csFixedHeight added) and the window made again.
  virtual void SetStyle(TComboBoxStyle style);
  // The stored height for the owner-drawn styles, else the window's item height.
  int32_t GetItemHeight();
  // Stored when above 0 (the next window uses it).
  void SetItemHeight(int32_t height);
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t value);
  int32_t DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int32_t value) { dropDownCount_ = value; }
  // The width the last DropDown gave the open list.
  int32_t DropDownWidth() const { return dropDownWidth_; }
  int32_t DropDownMargin = 10;

  bool GetDroppedDown();
  void SetDroppedDown(bool value);
  int32_t GetItemIndex();
  void SetItemIndex(int32_t index);
  int32_t GetSelStart();
  int32_t GetSelLength();
  // The edit selection from its start on for length characters.
  void SetSelLength(int32_t length);
  // Replaces the edit's selection (csDropDown and csSimple only).
  void SetSelText(const std::string& text);
  // The text and the items emptied.
  void Clear();
  // The subclassed edit child (csDropDown only; 0 otherwise).
  win::HWND EditHandle() const { return editHandle_; }
  bool HasFocus() const { return hasFocus_; }

  // CM_CHANGED, then OnChange.
  virtual void Change();
  // Measures the open list's width (see above), then OnDropDown.
  virtual void DropDown();
  // A message of a child window (the edit): descendants extend it.
  virtual void ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous);
  // OnDrawItem, else the rectangle filled and the item's text written at (left + 2, top).
  virtual void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
  // OnMeasureItem.
  virtual void MeasureItem(int32_t index, int32_t& height);

  bool IsInputControl() override { return style_ == csDropDown || style_ == csSimple; }
  void Loaded() override;
  void WndProc(TMessageRecord& message) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  // Called after the edit child pasted (set in code).
  TNotifyEvent OnPaste;

  // Published forms of properties.
  std::string TextProp() const { return const_cast<TComboBox*>(this)->GetCaption(); }
  void SetTextProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);
  TStrings* ItemsProp() const { return items_.get(); }
  void SetItemsProp(TStrings* strings) { SetItems(strings); }
  int32_t ItemHeightProp() const { return itemHeight_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // The open list as many rows high as DropDownCount allows (at least one).
  void AdjustDropDown();
  // The edit child's procedure (bound through EditInstance).
  void EditWndProc(TMessageRecord& message);

  void WMCreate(TMessageRecord& message);
  void WMDrawItem(TMessageRecord& message);
  void WMMeasureItem(TMessageRecord& message);
  void WMDeleteItem(TMessageRecord& message);
  void WMGetDlgCode(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void CMCancelMode(TMessageRecord& message);
  void CNDrawItem(TMessageRecord& message);
  void CNMeasureItem(TMessageRecord& message);
  void CNCommand(TMessageRecord& message);

  // The edit child's own procedure before the subclassing.
  const win::WNDPROC& DefEditProc() const { return defEditProc_; }

 private:
  friend class TComboBoxStrings;
  // A message to the window, made when needed.
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void ZeroEditMargins();

  std::unique_ptr<TComboBoxStrings> items_;
  TControlCanvas canvas_;
  bool sorted_ = false;
  TComboBoxStyle style_ = csDropDown;
  int32_t itemHeight_ = 16;
  int32_t maxLength_ = 0;
  int32_t dropDownCount_ = 8;
  bool hasFocus_ = false;
  bool focusChanged_ = false;
  bool keyedSelection_ = false;
  std::unique_ptr<TStringList> saveItems_;
  int32_t keyedIndex_ = -1;
  win::HWND editHandle_;
  win::WNDPROC editInstance_;
  win::WNDPROC defEditProc_;
  int32_t dropDownWidth_ = 0;
  TFontProperties fontProperties_{Font()};
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> ComboBoxClasses();

}  // namespace qv
