// The list box control over the LISTBOX window class.
//
// TListBox's items live in its window only: TListBoxStrings (its Items) reads and writes them
// through LB_ messages, creating the window when needed. When the window is re-created (a
// style change), the items with their objects, the top item and the selected item are kept in
// a string list and put back into the new window; further selections of a multi-select list
// are not carried over.
//
// Beyond the system control it adds: owner drawing through OnDrawItem and OnMeasureItem with
// a canvas, item data as the strings' objects, Ctrl+A (SelectAllKey), Enter as a double click
// (EnterIsDblClick), an automatic drag that keeps a multi-selection, column widths that follow
// the control's width ((Width - 4) div Columns) and an item height scaled with the dialog font
// when the control is loaded from a form description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/Forms.h"

namespace qv {

class TListBox;

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// The state bits of an owner-drawn item as the window system gives them (ODS_SELECTED,
// ODS_FOCUS, ... of ListBoxClass.h).
using TOwnerDrawState = uint32_t;
using TDrawItemEvent = std::function<void(TControl* sender, int32_t index, const TRect& rect,
                                          TOwnerDrawState state)>;
using TMeasureItemEvent = std::function<void(TControl* sender, int32_t index, int32_t& height)>;

// The items of a list box: every operation goes to the list box's window.
class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TListBox* listBox) : listBox_(listBox) {}
  TListBox* ListBox() const { return listBox_; }

  // Read with its length first, so an item of any length comes back whole; "" out of range.
  std::string Get(int32_t index) const override;
  int32_t GetCount() const override;
  void* GetObject(int32_t index) const override;
  // Replaces the string (object kept) and keeps ItemIndex.
  void Put(int32_t index, std::string s) override;
  void PutObject(int32_t index, void* object) override;
  // The index the window gave the item (its sorted place in a sorted list); -1 on failure.
  int32_t Add(std::string s) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, std::string s) override;

 protected:
  // Redraw off while updating; a repaint at the end.
  void SetUpdateState(bool updating) override;

 private:
  TListBox* listBox_;
};

class TListBox : public TWinControl {
  QV_PUBLISHED(TListBox)
  QV_MESSAGES(TListBox)

 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  TListBoxStrings* Items() const { return items_.get(); }
  // Items.Assign(strings).
  void SetItems(TStrings* strings);
  TControlCanvas& Canvas() { return canvas_; }

  int32_t Columns() const { return columns_; }
  void SetColumns(int32_t columns);
  // With a window and lbStandard, the height of item 0's rectangle; else the stored value.
  int32_t GetItemHeight() const;
  void SetItemHeight(int32_t height);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle style);
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool value);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool value);

  // The caret item of a multi-select list, the selected item of a single-select one (-1).
  int32_t GetItemIndex() const;
  // Nothing when index is the current one, unless the list is multi-select, index >= 0 and
  // nothing is selected; a multi-select list then gets exactly that item selected.
  void SetItemIndex(int32_t index);
  int32_t SelCount() const;
  bool Selected(int32_t index) const;
  void SetSelected(int32_t index, bool value);
  int32_t TopIndex() const;
  void SetTopIndex(int32_t index);
  // The item under a client point; -1 outside the client area or below the last item.
  int32_t ItemAtPos(TPoint point) const;
  // An item's rectangle; for index = count the free slot below the last item; beyond that
  // (or below 0) an empty rectangle.
  TRect GetItemRect(int32_t index) const;
  // LB_SETCOLUMNWIDTH with (Width - 4) div Columns when both are above 0.
  void UpdateColumnWidth();

  // Item data (the strings' objects) and deletion; descendants may keep data of their own.
  virtual void* GetItemData(int32_t index) const;
  virtual void SetItemData(int32_t index, void* data);
  virtual void DeleteString(int32_t index);

  // Owner drawing: DrawItem calls OnDrawItem, else fills the rectangle and writes the text;
  // MeasureItem calls OnMeasureItem.
  virtual void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
  virtual void MeasureItem(int32_t index, int32_t& height);

  bool IsInputControl() override { return true; }
  void Loaded() override;
  void WndProc(TMessageRecord& message) override;

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  // Set in code by the panels and dialogs that want them.
  bool SelectAllKey = false;     // Ctrl+A selects every item
  bool EnterIsDblClick = false;  // Enter acts as a double click
  bool NoFocusRect = false;      // owner drawing draws no focus rectangle

  // Published forms of properties.
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);
  TStrings* ItemsProp() const { return items_.get(); }
  void SetItemsProp(TStrings* strings) { SetItems(strings); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

  void WMSize(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void CNDrawItem(TMessageRecord& message);
  void CNMeasureItem(TMessageRecord& message);
  void CNKeyDown(TMessageRecord& message);
  void CNCommand(TMessageRecord& message);

 private:
  friend class TListBoxStrings;
  // A message to the window, made when needed.
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;

  std::unique_ptr<TListBoxStrings> items_;
  TControlCanvas canvas_;
  int32_t columns_ = 0;
  int32_t itemHeight_ = 16;
  TListBoxStyle style_ = lbStandard;
  bool integralHeight_ = false;
  bool multiSelect_ = false;
  bool sorted_ = false;
  bool extendedSelect_ = true;
  std::unique_ptr<TStringList> saveItems_;
  int32_t saveTopIndex_ = 0;
  int32_t saveItemIndex_ = -1;
  TFontProperties fontProperties_{Font()};
};

// One owner-drawn item of a list (the list box's, the combo box's): the canvas lent the item's
// context with the control's font and brush, a selected real item in the highlight colours;
// a real item drawn by draw, an index below 0 filled; the focus frame when the item has the
// focus and focusFrame allows it; the context given back. The item record may be null.
void DrawOwnerDrawnItem(TControlCanvas& canvas, TWinControl& control, const void* drawItemRecord,
                        bool focusFrame,
                        const std::function<void(int32_t index, const TRect& rect,
                                                 TOwnerDrawState state)>& draw);
// The default look of an item: the rectangle filled and the text written at (left + 2, top).
void DrawItemTextDefault(TControlCanvas& canvas, const TRect& rect, const std::string& text);

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> ListBoxClasses();

}  // namespace qv
