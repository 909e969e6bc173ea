// The check list box.
#include "framework/CheckListBoxes.h"

#include "platform/window/Draw.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

// A list box that puts a check box in front of each item and keeps the check states by index in
// its own vector. Drawing and input share one strip, checkWidth_ + 2 pixels at the left of the
// row: CNDrawItem takes it off the item's rectangle, DrawItem steps back into it to paint the box,
// and MouseDown tests clicks against it. Clicks and Space both end in ToggleState, which stores
// through SetState and then fires OnClickCheck.
const TClassInfo& TCheckListBox::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TCheckListBox::OnClickCheck>("OnClickCheck"),
  };
  static const TClassInfo info = ClassInfoOf<TCheckListBox, TListBox>("TCheckListBox", props);
  return info;
}

const TMessageTable& TCheckListBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CN_DRAWITEM, TCheckListBox, CNDrawItem),
  };
  static const TMessageTable table = MessageTableOf<TListBox>(entries);
  return table;
}

TCheckListBox::TCheckListBox(TComponent* owner)
    : TListBox(owner),
      checkWidth_(win::GetSystemMetrics(win::SM_CXMENUCHECK)),
      checkHeight_(win::GetSystemMetrics(win::SM_CYMENUCHECK)) {}

// The fixed owner-draw bit is added only when neither owner-draw bit is set, so a variable-height
// list stays variable. Without one of them the window would ask for no drawing and show no check
// boxes.
void TCheckListBox::CreateParams(TCreateParams& params) {
  TListBox::CreateParams(params);
  if (!(params.Style & (win::LBS_OWNERDRAWFIXED | win::LBS_OWNERDRAWVARIABLE)))
    params.Style |= win::LBS_OWNERDRAWFIXED;
}

// ---- States ----

void TCheckListBox::ExtendStates(int32_t index) {
  // With 2 states stored, index 4 grows the vector to 5.
  if (index >= StateCount()) states_.resize(static_cast<size_t>(index) + 1, cbUnchecked);
}

int32_t TCheckListBox::GetState(int32_t index) {
  // An entry never stored reads as unchecked: nothing needs to be added to answer.
  if (index < 0 || index >= StateCount()) return cbUnchecked;
  return states_[static_cast<size_t>(index)];
}

void TCheckListBox::SetState(int32_t index, int32_t state) {
  if (index < 0) return;
  // Growing may move the vector's storage, so the reference is taken only afterwards.
  ExtendStates(index);
  int32_t& entry = states_[static_cast<size_t>(index)];
  if (entry == state) return;
  entry = state;
  InvalidateCheck(index);
}

void TCheckListBox::ToggleState(int32_t index) {
  SetState(index, GetState(index) == cbUnchecked ? cbChecked : cbUnchecked);
  // Fired after the store, so the handler reads the new state. SetState alone fires nothing.
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::InvalidateCheck(int32_t index) {
  if (!HandleAllocated()) return;
  TRect r = GetItemRect(index);
  r.Right = r.Left + checkWidth_ + 2;
  win::InvalidateRect(Handle(), &r, !(ControlStyle() & csOpaque));
  win::UpdateWindow(Handle());
}

// ---- Drawing ----

void TCheckListBox::CNDrawItem(TMessageRecord& message) {
  // The structure is changed in place, so the inherited handler sees the narrowed row.
  if (auto* item = reinterpret_cast<win::DRAWITEMSTRUCT*>(message.LParam))
    item->rcItem.Left += checkWidth_ + 2;
  Inherited(ClassMessages(), message);
}

void TCheckListBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  if (index < Items()->GetCount())
    DrawCheck(TRect{rect.Left - checkWidth_ - 2, rect.Top, rect.Left, rect.Bottom}, GetState(index));
  TListBox::DrawItem(index, rect, state);
}

void TCheckListBox::DrawCheck(const TRect& area, int32_t state) {
  TRect box;
  // A 13-pixel box in its 15-pixel strip starts (15 - 13) / 2 = 1 pixel in.
  box.Left = area.Left + (area.Width() - checkWidth_) / 2;
  box.Top = area.Top + (area.Height() - checkHeight_) / 2;
  box.Right = box.Left + checkWidth_;
  box.Bottom = box.Top + checkHeight_;
  win::UINT flags = win::DFCS_BUTTONCHECK;
  if (state == cbChecked || state == cbGrayed) flags |= win::DFCS_CHECKED;
  if (state == cbGrayed) flags |= win::DFCS_INACTIVE;
  win::DrawFrameControl(Canvas().ReadyHandle(), &box, win::DFC_BUTTON, flags);
}

// ---- Input ----

void TCheckListBox::KeyPress(char& key) {
  TListBox::KeyPress(key);
  if (key == ' ') {
    const int32_t index = GetItemIndex();
    if (index != -1) ToggleState(index);
  }
}

void TCheckListBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TListBox::MouseDown(button, shift, x, y);
  const int32_t index = ItemAtPos(TPoint{x, y});
  if (index == -1) return;
  // With a 13-pixel box, offsets below 15 from the row's left edge toggle; offset 15 only selects.
  if (x - GetItemRect(index).Left < checkWidth_ + 2) ToggleState(index);
}

std::span<const TClassInfo* const> CheckListBoxClasses() {
  static const TClassInfo* const classes[] = {&TCheckListBox::StaticClass()};
  return classes;
}

}  // namespace qv
