// TListBox and TListBoxStrings over the LISTBOX window class.
#include "framework/ListBoxes.h"

#include <algorithm>

#include "foundation/CompareText.h"
#include "foundation/UiHelpers.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Drives a system list box whose window is the only store of the items while it exists.
// TListBoxStrings and the property getters talk to it through Send, which creates the window on
// demand. Setters for creation-time styles store a field and call RecreateWnd: DestroyWnd then
// saves the items, CreateParams turns the fields into style bits and CreateWnd puts the items
// back. Drawing, measuring, key and selection notifications return as CN_ messages and end in the
// virtual methods or events. The drawing helpers at the end do not depend on TListBox.
constexpr const char* kListBoxStyleNames[] = {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"};
// The selection colours of owner-drawn items (system colours).
constexpr TColorRef kListHighlight = 0x8000000D, kListHighlightText = 0x8000000E;

// The int16_t casts keep the sign, as a captured mouse can report points left of or above the
// window: 0x0005FFFE gives X = -2, Y = 5.
TPoint ListBoxMousePoint(LPARAM lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// Right and bottom edges are outside, so adjoining items never both claim a point: of rows 0 to 16
// and 16 to 32, Y = 16 belongs to the second.
bool ListRectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

// ---- TListBoxStrings ----

int32_t TListBoxStrings::GetCount() const {
  // Without a window Send answers LB_ERR (-1), which becomes a count of 0, so loops over the items
  // simply do not run.
  return static_cast<int32_t>(std::max<LRESULT>(0, listBox_->Send(win::LB_GETCOUNT)));
}

std::string TListBoxStrings::Get(int32_t index) const {
  // The length first: an item of any length comes back whole.
  const LRESULT length = listBox_->Send(win::LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (index < 0 || length <= 0) return {};
  // The extra byte takes the terminating zero that LB_GETTEXT writes. For "abc" the buffer has 4
  // bytes, and the resize below cuts it back to 3; an LB_ERR answer is clamped to 0 and gives an
  // empty string.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = listBox_->Send(win::LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
  return text;
}

void* TListBoxStrings::GetObject(int32_t index) const { return listBox_->GetItemData(index); }

void TListBoxStrings::Put(int32_t index, std::string s) {
  // Read before the base class replaces the string and put back afterwards. In a single-select
  // list SetItemIndex sends nothing when the selection survived.
  const int32_t selected = listBox_->GetItemIndex();
  TStrings::Put(index, std::move(s));
  listBox_->SetItemIndex(selected);
}

void TListBoxStrings::PutObject(int32_t index, void* object) { listBox_->SetItemData(index, object); }

int32_t TListBoxStrings::Add(std::string s) {
  return static_cast<int32_t>(listBox_->Send(win::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())));
}

// LB_INSERTSTRING does not sort, even in a sorted list, unlike the LB_ADDSTRING used by Add. An
// index of -1 appends.
void TListBoxStrings::Insert(int32_t index, std::string s) {
  listBox_->Send(win::LB_INSERTSTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                 reinterpret_cast<LPARAM>(s.c_str()));
}

void TListBoxStrings::Clear() { listBox_->Send(win::LB_RESETCONTENT); }

void TListBoxStrings::Delete(int32_t index) { listBox_->DeleteString(index); }

void TListBoxStrings::SetUpdateState(bool updating) {
  listBox_->Send(win::WM_SETREDRAW, updating ? 0 : 1);
  // Turning redraw back on does not paint what changed in the meantime, so the control is
  // repainted here.
  if (!updating) listBox_->Repaint();
}

// ---- TListBox: published table and messages ----

const TClassInfo& TListBox::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TListBox::Columns, &TListBox::SetColumns>("Columns"),
      Prop<&TListBox::ExtendedSelect, &TListBox::SetExtendedSelect>("ExtendedSelect"),
      Prop<&TListBox::FontProp, &TListBox::SetFontProp>("Font"),
      Prop<&TListBox::IntegralHeight, &TListBox::SetIntegralHeight>("IntegralHeight"),
      Prop<&TListBox::GetItemHeight, &TListBox::SetItemHeight>("ItemHeight"),
      Prop<&TListBox::GetItemIndex, &TListBox::SetItemIndex>("ItemIndex"),
      Prop<&TListBox::ItemsProp, &TListBox::SetItemsProp>("Items"),
      Prop<&TListBox::MultiSelect, &TListBox::SetMultiSelect>("MultiSelect"),
      Prop<&TListBox::Sorted, &TListBox::SetSorted>("Sorted"),
      Prop<&TListBox::Style, &TListBox::SetStyle>("Style", kListBoxStyleNames),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TListBox::OnDrawItem>("OnDrawItem"),
      Prop<&TListBox::OnMeasureItem>("OnMeasureItem"),
  };
  static const TClassInfo info = ClassInfoOf<TListBox, TWinControl>("TListBox", props);
  return info;
}

const TMessageTable& TListBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TListBox, WMSize),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TListBox, WMLButtonDown),
      QV_MESSAGE(CN_DRAWITEM, TListBox, CNDrawItem),
      QV_MESSAGE(CN_MEASUREITEM, TListBox, CNMeasureItem),
      QV_MESSAGE(CN_KEYDOWN, TListBox, CNKeyDown),
      QV_MESSAGE(CN_COMMAND, TListBox, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

// ---- Construction ----

TListBox::TListBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TListBoxStrings>(this)) {
  // Sorted lists compare in the process-wide comparison locale.
  static const bool compareInstalled = (win::SetListBoxTextCompare(&CompareWidePCharLocaleNoCase), true);
  (void)compareInstalled;
  SetControlStyle(csDoubleClicks);
  SetTabStop(true);
  SetParentColor(false);
  canvas_.SetControl(this);
}

TListBox::~TListBox() {
  canvas_.SetControl(nullptr);
}

// Const so that getters can use it, yet it may create the window: even reading the count or the
// selection can do so. If no window results, the answer is LB_ERR, which callers have to expect.
LRESULT TListBox::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  auto* self = const_cast<TListBox*>(this);
  self->HandleNeeded();
  if (!HandleAllocated()) return win::LB_ERR;
  return win::SendMessageA(Handle(), msg, wParam, lParam);
}

// ---- Properties ----

void TListBox::SetItems(TStrings* strings) {
  if (strings) items_->Assign(*strings);
}

void TListBox::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

void TListBox::SetColumns(int32_t columns) {
  if (columns_ == columns) return;
  // LBS_MULTICOLUMN is fixed when the window is created, so only a move between 0 and another
  // value needs a new window. Going from 0 to 2 re-creates it; going from 2 to 3 only resets the
  // column width.
  const bool keepWindow = columns_ != 0 && columns != 0;
  columns_ = columns;
  if (!keepWindow)
    RecreateWnd();
  else if (HandleAllocated())
    UpdateColumnWidth();
}

void TListBox::UpdateColumnWidth() {
  // A control 204 wide with 2 columns gets columns of (204 - 4) / 2 = 100. The test on columns_
  // also prevents a division by zero.
  if (columns_ > 0 && Width() > 0) Send(win::LB_SETCOLUMNWIDTH, static_cast<WPARAM>((Width() - 4) / columns_));
}

int32_t TListBox::GetItemHeight() const {
  // Asks the window directly and not through Send, so reading the height never creates one. If the
  // window gives no rectangle, the stored height is the answer.
  if (HandleAllocated() && style_ == lbStandard) {
    TRect r;
    if (win::SendMessageA(Handle(), win::LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) != win::LB_ERR)
      return r.Height();
  }
  return itemHeight_;
}

void TListBox::SetItemHeight(int32_t height) {
  if (itemHeight_ == height || height <= 0) return;
  itemHeight_ = height;
  RecreateWnd();
}

void TListBox::SetStyle(TListBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  // The system list box takes these styles at creation only, so this setter and the similar ones
  // below re-create the window. Their early return on an equal value spares a needless round of
  // saving and restoring the items.
  RecreateWnd();
}

void TListBox::SetIntegralHeight(bool value) {
  if (integralHeight_ == value) return;
  integralHeight_ = value;
  RecreateWnd();
}

void TListBox::SetMultiSelect(bool value) {
  if (multiSelect_ == value) return;
  multiSelect_ = value;
  RecreateWnd();
}

void TListBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  RecreateWnd();
}

void TListBox::SetExtendedSelect(bool value) {
  if (extendedSelect_ == value) return;
  extendedSelect_ = value;
  RecreateWnd();
}

int32_t TListBox::GetItemIndex() const { return static_cast<int32_t>(Send(win::LB_GETCURSEL)); }

void TListBox::SetItemIndex(int32_t index) {
  // In a multi-select list the current index is just the caret, which can stand on an item while
  // nothing is selected. An equal index is therefore not enough to return early.
  if (GetItemIndex() == index && !(multiSelect_ && index >= 0 && SelCount() == 0)) return;
  // LB_SETCURSEL works on single-select lists only, where -1 clears the selection; multi-select
  // lists need LB_SETSEL for each item.
  if (!multiSelect_) {
    Send(win::LB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index)));
    return;
  }
  // Exactly that item selected (selecting moves the caret; clearing leaves it).
  for (int32_t i = items_->GetCount() - 1; i >= 0; --i) Send(win::LB_SETSEL, i == index ? 1 : 0, i);
}

// The system answers LB_ERR (-1) for a single-select list, so this is not a count there.
int32_t TListBox::SelCount() const { return static_cast<int32_t>(Send(win::LB_GETSELCOUNT)); }

bool TListBox::Selected(int32_t index) const {
  // Compared with 0 because LB_ERR is -1 and would otherwise count as selected.
  return Send(win::LB_GETSEL, static_cast<WPARAM>(static_cast<intptr_t>(index))) > 0;
}

// LB_SETSEL takes the flag first and the index second, the reverse of most list box messages. It
// applies to multi-select lists only, and index -1 addresses every item.
void TListBox::SetSelected(int32_t index, bool value) { Send(win::LB_SETSEL, value ? 1 : 0, index); }

int32_t TListBox::TopIndex() const { return static_cast<int32_t>(Send(win::LB_GETTOPINDEX)); }

void TListBox::SetTopIndex(int32_t index) {
  if (TopIndex() != index) Send(win::LB_SETTOPINDEX, static_cast<WPARAM>(static_cast<intptr_t>(index)));
}

int32_t TListBox::ItemAtPos(TPoint point) const {
  const TRect client = const_cast<TListBox*>(this)->GetClientRect();
  if (!ListRectHolds(client, point)) return -1;
  const int32_t count = items_->GetCount();
  // Starts at the first visible item, as earlier ones cannot be under the point. With top item 10
  // and rows 16 high, Y = 20 misses item 10 (0 to 16) and hits item 11 (16 to 32).
  for (int32_t i = std::max(0, TopIndex()); i < count; ++i) {
    TRect r;
    if (Send(win::LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == win::LB_ERR) break;
    if (ListRectHolds(r, point)) return i;
    // Past the visible area no later item can match. With columns, an item below the bottom proves
    // nothing, since the next column starts at the top again, so only the right edge ends the
    // search.
    if (r.Left >= client.Right || (columns_ == 0 && r.Top >= client.Bottom)) break;
  }
  return -1;
}

TRect TListBox::GetItemRect(int32_t index) const {
  const int32_t count = items_->GetCount();
  TRect r;
  // Index 0 is let through even for an empty list, so the window itself decides whether there is a
  // rectangle for it.
  if (index == 0 || (index >= 0 && index < count)) {
    if (Send(win::LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == win::LB_ERR) return {};
    return r;
  }
  // Index 0 was dealt with above, so count is at least 1 here and count - 1 is a real item. If the
  // last item spans 32 to 48, the slot spans 48 to 64.
  if (index == count) {
    // The free slot below the last item.
    if (Send(win::LB_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&r)) == win::LB_ERR)
      return {};
    const int32_t height = r.Height();
    return {r.Left, r.Top + height, r.Right, r.Bottom + height};
  }
  return {};
}

void* TListBox::GetItemData(int32_t index) const {
  // A bad index answers LB_ERR, which is no object.
  if (index < 0 || index >= items_->GetCount()) return nullptr;
  return reinterpret_cast<void*>(Send(win::LB_GETITEMDATA, static_cast<WPARAM>(index)));
}

void TListBox::SetItemData(int32_t index, void* data) {
  Send(win::LB_SETITEMDATA, static_cast<WPARAM>(static_cast<intptr_t>(index)), reinterpret_cast<LPARAM>(data));
}

void TListBox::DeleteString(int32_t index) {
  Send(win::LB_DELETESTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)));
}

// ---- Owner drawing ----

void TListBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  // A handler replaces the default drawing entirely, background included.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  DrawItemTextDefault(canvas_, rect, index < items_->GetCount() ? items_->Get(index) : std::string());
}

void TListBox::MeasureItem(int32_t index, int32_t& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TListBox::CNDrawItem(TMessageRecord& message) {
  if (!message.LParam) return;
  DrawOwnerDrawnItem(canvas_, *this, reinterpret_cast<const void*>(message.LParam), !NoFocusRect,
                     [this](int32_t index, const TRect& rect, TOwnerDrawState state) {
                       DrawItem(index, rect, state);
                     });
  message.Result = 1;
}

void TListBox::CNMeasureItem(TMessageRecord& message) {
  auto* item = reinterpret_cast<win::MEASUREITEMSTRUCT*>(message.LParam);
  if (!item) return;
  // Fixed-height lists keep the stored height; only the variable style asks MeasureItem, which
  // starts from that height and may leave it alone.
  int32_t height = itemHeight_;
  if (style_ == lbOwnerDrawVariable) MeasureItem(static_cast<int32_t>(item->itemID), height);
  // Clamped before the unsigned conversion, as a handler's -3 would otherwise become a huge
  // height.
  item->itemHeight = static_cast<win::UINT>(std::max(0, height));
  message.Result = 1;
}

// ---- Window ----

void TListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kListBoxClassName);
  params.Style &= ~win::WS_BORDER;
  // LBS_HASSTRINGS makes the window keep the text even when owner-drawn, which Get relies on.
  // LBS_NOTIFY makes it send the selection and double-click codes that CNCommand handles.
  params.Style |= win::WS_HSCROLL | win::WS_VSCROLL | win::LBS_HASSTRINGS | win::LBS_NOTIFY;
  if (style_ == lbOwnerDrawFixed) params.Style |= win::LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) params.Style |= win::LBS_OWNERDRAWVARIABLE;
  if (sorted_) params.Style |= win::LBS_SORT;
  if (multiSelect_) params.Style |= extendedSelect_ ? win::LBS_EXTENDEDSEL : win::LBS_MULTIPLESEL;
  if (!integralHeight_) params.Style |= win::LBS_NOINTEGRALHEIGHT;
  if (columns_ != 0) params.Style |= win::LBS_MULTICOLUMN;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
  // Without these class styles a resize does not invalidate the whole client area, which reduces
  // flicker.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TListBox::CreateWnd() {
  // Taken before the base class creates the window, because the window's own fitting could change
  // them.
  const int32_t width = Width(), height = Height();
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The window may have fitted itself to whole items: the size asked for is put back.
  win::SetWindowPos(Handle(), win::HWND(), Left(), Top(), width, height, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  UpdateColumnWidth();
  if (saveItems_) {
    // Moved to a local first, so the member is already empty while the items are added and the
    // saved list is freed on leaving the block.
    const std::unique_ptr<TStringList> saved = std::move(saveItems_);
    items_->Assign(*saved);
    // The top item goes first; selecting afterwards may still scroll if the selected item would be
    // out of view.
    SetTopIndex(saveTopIndex_);
    SetItemIndex(saveItemIndex_);
  }
}

void TListBox::DestroyWnd() {
  // All of this must be read before the base class destroys the window, which takes the items with
  // it. An empty list saves nothing, and CreateWnd then skips the restore.
  if (items_->GetCount() > 0) {
    auto saved = std::make_unique<TStringList>();
    saved->Assign(*items_);
    saveTopIndex_ = TopIndex();
    saveItemIndex_ = GetItemIndex();
    saveItems_ = std::move(saved);
  }
  TWinControl::DestroyWnd();
}

void TListBox::Loaded() {
  TWinControl::Loaded();
  SetItemHeight(ScaleForDpi(GetItemHeight()));
}

// ---- Messages ----

void TListBox::WndProc(TMessageRecord& message) {
  // An automatic drag starts from the handler below, not at the press, so that the press
  // can still select (or keep a multi-selection).
  if ((message.Msg == win::WM_LBUTTONDOWN || message.Msg == win::WM_LBUTTONDBLCLK) && !Dragging() &&
      DragMode() == dmAutomatic) {
    if (!IsControlMouseMsg(message)) {
      // Dispatch goes straight to the message handlers, past TWinControl::WndProc, so the button
      // state is set here.
      SetControlState(ControlState() | csLButtonDown);
      Dispatch(message);
    }
    return;
  }
  TWinControl::WndProc(message);
}

void TListBox::WMLButtonDown(TMessageRecord& message) {
  const TShiftState shift = MouseKeysToShiftState(message.WParam);
  // Shift alone is left out because it extends the selection to the pressed item, which the system
  // list box must do itself.
  if (DragMode() == dmAutomatic && multiSelect_ && (!(shift & ssShift) || (shift & ssCtrl))) {
    // A press on a selected item drags the whole selection: the system list box never sees
    // it, so it cannot reduce the selection to that item.
    const int32_t index = ItemAtPos(ListBoxMousePoint(message.LParam));
    if (index >= 0 && Selected(index)) {
      BeginDrag(false);
      return;
    }
  }
  Inherited(ClassMessages(), message);
  // Runs after the system has handled the press, so the pressed item is already selected. In a
  // multi-select list a press with Ctrl or Shift edits the selection and starts no drag here.
  if (DragMode() == dmAutomatic && (!multiSelect_ || !(shift & (ssCtrl | ssShift)))) BeginDrag(false);
}

void TListBox::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  UpdateColumnWidth();
}

void TListBox::CNKeyDown(TMessageRecord& message) {
  const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
  const TShiftState shift = KeyFlagsToShiftState(message.LParam);
  // Ctrl must be the only one of the three modifiers held, so Ctrl+Shift+A and Ctrl+Alt+A pass on
  // to the inherited handler.
  if (SelectAllKey && key == 'A' && (shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) {
    const int32_t count = items_->GetCount();
    for (int32_t i = 0; i < count; ++i) Send(win::LB_SETSEL, 1, i);
    // LB_SETSEL sends no LBN_SELCHANGE, so Click is called here to let handlers know.
    Click();
    message.Result = 1;
    return;
  }
  if (EnterIsDblClick && key == VK_RETURN) {
    DblClick();
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

void TListBox::CNCommand(TMessageRecord& message) {
  // The notification code is in the high word and the control's id in the low one: 0x00010064 is
  // code 1, LBN_SELCHANGE, from control 0x64. The system sends it for user actions, not for
  // selections set by message.
  switch ((message.WParam >> 16) & 0xFFFF) {
    case win::LBN_SELCHANGE:
      Changed();
      Click();
      break;
    case win::LBN_DBLCLK: DblClick(); break;
    default: break;
  }
}

void DrawOwnerDrawnItem(TControlCanvas& canvas, TWinControl& control, const void* drawItemRecord,
                        bool focusFrame,
                        const std::function<void(int32_t index, const TRect& rect,
                                                 TOwnerDrawState state)>& draw) {
  const auto* item = static_cast<const win::DRAWITEMSTRUCT*>(drawItemRecord);
  if (!item) return;
  const TOwnerDrawState state = item->itemState;
  // The system gives an item number of all one bits for an empty list, which becomes -1 here and
  // leads to a plain fill below.
  const auto index = static_cast<int32_t>(item->itemID);
  const TRect rect = item->rcItem;
  // The context belongs to the system and is valid for this message only, so the canvas gives it
  // up again at the end.
  canvas.LendHandle(item->hDC);
  // Font and brush are taken afresh from the control for each item, so the highlight colours of a
  // selected item do not carry over to the next.
  canvas.AssignFont(&control.Font());
  canvas.AssignBrush(&control.Brush());
  if (index >= 0 && (state & win::ODS_SELECTED)) {
    canvas.Brush().ApplyColor(kListHighlight);
    canvas.Font().ApplyColor(kListHighlightText);
  }
  if (index >= 0)
    draw(index, rect, state);
  else
    canvas.FillRectangle(rect);
  // Drawn last, as the item's own fill would cover the frame.
  if ((state & win::ODS_FOCUS) && focusFrame) canvas.DrawFocusFrame(rect);
  canvas.LendHandle(gdi::HDC());
}

void DrawItemTextDefault(TControlCanvas& canvas, const TRect& rect, const std::string& text) {
  // Filled even without text, so that nothing of an earlier item shows through.
  canvas.FillRectangle(rect);
  if (!text.empty()) canvas.TextOutAnsi(rect.Left + 2, rect.Top, text);
}

std::span<const TClassInfo* const> ListBoxClasses() {
  // Static storage keeps the returned span valid after the call.
  static const TClassInfo* const classes[] = {&TListBox::StaticClass()};
  return classes;
}

}  // namespace qv
