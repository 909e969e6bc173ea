// TComboBox and TComboBoxStrings over the COMBOBOX window class.
#include "framework/ComboBoxes.h"

#include <algorithm>

#include "foundation/CompareText.h"
#include "foundation/GdiCache.h"
#include "foundation/UiHelpers.h"
#include "framework/EditControls.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/EditClass.h"
#include "platform/window/ListBoxClass.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Wraps the system's combo box window, which holds the items itself: the strings class turns list
// operations into CB_ messages through Send, which makes the window when needed. DestroyWnd and
// CreateWnd carry the items across a re-created window in saveItems_. Input arrives by two paths:
// the combo box's own messages go to WndProc, while those of a csDropDown box's edit child go to
// EditWndProc and then ChildWndProc, which use the same key handlers. Notifications reach
// CNCommand, which sizes the opening list and raises the click and change events.
constexpr const char* kComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                               "csOwnerDrawVariable"};

// True while a combo box puts back a keyed selection after CBN_SELENDCANCEL: every combo box
// ignores CBN_SELENDOK meanwhile.
bool gSelEndCancelActive = false;

// The height of a horizontal scroll bar, read once.
int32_t ComboScrollBarHeight() {
  // A function-local static, so the system is asked on the first call only and later changes of
  // the metric are not seen.
  static const int32_t height = win::GetSystemMetrics(win::SM_CYHSCROLL);
  return height;
}

}  // namespace

// ---- TComboBoxStrings ----

int32_t TComboBoxStrings::GetCount() const {
  // Send answers CB_ERR, which is -1, when there is no window; the lower bound turns that into an
  // empty list.
  return static_cast<int32_t>(std::max<LRESULT>(0, comboBox_->Send(win::CB_GETCOUNT)));
}

std::string TComboBoxStrings::Get(int32_t index) const {
  // The length first: an item of any length comes back whole.
  const LRESULT length = comboBox_->Send(win::CB_GETLBTEXTLEN, static_cast<WPARAM>(static_cast<intptr_t>(index)));
  // The length does not count the terminating zero. For a 5-character item the buffer gets 6 bytes
  // and is cut back to 5 after the copy.
  if (index < 0 || length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = comboBox_->Send(win::CB_GETLBTEXT, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(text.data()));
  // A failed copy returns a negative value, which the clamp turns into an empty string.
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
  return text;
}

void* TComboBoxStrings::GetObject(int32_t index) const {
  // The range is tested first because the window reports a bad index as CB_ERR, which would
  // otherwise come back as a non-null pointer.
  if (index < 0 || index >= GetCount()) return nullptr;
  return reinterpret_cast<void*>(comboBox_->Send(win::CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

void TComboBoxStrings::PutObject(int32_t index, void* object) {
  comboBox_->Send(win::CB_SETITEMDATA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                  reinterpret_cast<LPARAM>(object));
}

// The pointer into s has to live only for the call: CBS_HASSTRINGS, set in CreateParams, makes the
// window keep its own copy of the text.
int32_t TComboBoxStrings::Add(std::string s) {
  return static_cast<int32_t>(comboBox_->Send(win::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())));
}

void TComboBoxStrings::Insert(int32_t index, std::string s) {
  comboBox_->Send(win::CB_INSERTSTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                  reinterpret_cast<LPARAM>(s.c_str()));
}

void TComboBoxStrings::Delete(int32_t index) {
  comboBox_->Send(win::CB_DELETESTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)));
}

void TComboBoxStrings::Clear() {
  // CB_RESETCONTENT also empties the edit field, so the caption is read before it and written back
  // after.
  const std::string text = comboBox_->GetCaption();
  comboBox_->Send(win::CB_RESETCONTENT);
  comboBox_->SetCaption(text);
  comboBox_->Update();
}

void TComboBoxStrings::SetUpdateState(bool updating) {
  comboBox_->Send(win::WM_SETREDRAW, updating ? 0 : 1);
  if (!updating) comboBox_->Repaint();
}

// ---- Published table and messages ----

const TClassInfo& TComboBox::StaticClass() {
  // The style names are matched to TComboBoxStyle by position, so kComboBoxStyleNames must keep
  // the order of that enumeration.
  static const TPropInfo props[] = {
      Prop<&TComboBox::DropDownCount, &TComboBox::SetDropDownCount>("DropDownCount"),
      Prop<&TComboBox::FontProp, &TComboBox::SetFontProp>("Font"),
      Prop<&TComboBox::ItemHeightProp, &TComboBox::SetItemHeight>("ItemHeight"),
      Prop<&TComboBox::ItemsProp, &TComboBox::SetItemsProp>("Items"),
      Prop<&TComboBox::MaxLength, &TComboBox::SetMaxLength>("MaxLength"),
      Prop<&TComboBox::Sorted, &TComboBox::SetSorted>("Sorted"),
      Prop<&TComboBox::Style, &TComboBox::SetStyle>("Style", kComboBoxStyleNames),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TComboBox::TextProp, &TComboBox::SetTextProp>("Text"),
      Prop<&TComboBox::OnChange>("OnChange"),
      Prop<&TComboBox::OnDrawItem>("OnDrawItem"),
      Prop<&TComboBox::OnDropDown>("OnDropDown"),
      Prop<&TComboBox::OnMeasureItem>("OnMeasureItem"),
  };
  static const TClassInfo info = ClassInfoOf<TComboBox, TWinControl>("TComboBox", props);
  return info;
}

const TMessageTable& TComboBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_CREATE, TComboBox, WMCreate),
      QV_MESSAGE(win::WM_DRAWITEM, TComboBox, WMDrawItem),
      QV_MESSAGE(win::WM_MEASUREITEM, TComboBox, WMMeasureItem),
      QV_MESSAGE(win::WM_DELETEITEM, TComboBox, WMDeleteItem),
      QV_MESSAGE(win::WM_GETDLGCODE, TComboBox, WMGetDlgCode),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TComboBox, WMLButtonDown),
      QV_MESSAGE(CM_CANCELMODE, TComboBox, CMCancelMode),
      QV_MESSAGE(CN_DRAWITEM, TComboBox, CNDrawItem),
      QV_MESSAGE(CN_MEASUREITEM, TComboBox, CNMeasureItem),
      QV_MESSAGE(CN_COMMAND, TComboBox, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

std::span<const TClassInfo* const> ComboBoxClasses() {
  static const TClassInfo* const classes[] = {&TComboBox::StaticClass()};
  return classes;
}

// ---- Construction ----

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TComboBoxStrings>(this)) {
  // Sorted lists compare in the process-wide comparison locale.
  static const bool compareInstalled = (win::SetListBoxTextCompare(&CompareWidePCharLocaleNoCase), true);
  (void)compareInstalled;
  // One control style word is set here for all combo box styles; SetStyle later only adds
  // csFixedHeight to it again.
  SetControlStyle(csCaptureMouse | csDoubleClicks | csFixedHeight);
  SetHeight(25);
  SetTabStop(true);
  SetParentColor(false);
  canvas_.SetControl(this);
  // The thunk binds this object to EditWndProc and is made once, before any window exists.
  // CreateWnd installs the same thunk in the edit child of each new window, and the destructor
  // releases it.
  editInstance_ = CreateMethodThunk(
      {[](void* object, TMessageRecord& message) { static_cast<TComboBox*>(object)->EditWndProc(message); }, this});
}

TComboBox::~TComboBox() {
  // The edit child must not reach its bound procedure once that is released.
  if (HandleAllocated()) DestroyWindowHandle();
  ReleaseMethodThunk(editInstance_);
  editInstance_ = win::WNDPROC();
  canvas_.SetControl(nullptr);
}

// Const because the reading methods of the strings use it too, yet it may create the window, hence
// the cast. CB_ERR is returned when no window could be made.
LRESULT TComboBox::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  auto* self = const_cast<TComboBox*>(this);
  self->HandleNeeded();
  if (!HandleAllocated()) return win::CB_ERR;
  return win::SendMessageA(Handle(), msg, wParam, lParam);
}

// ---- Properties ----

void TComboBox::SetItems(TStrings* strings) {
  if (strings) items_->Assign(*strings);
}

void TComboBox::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

// The caption is emptied separately because clearing the items deliberately preserves it.
void TComboBox::Clear() {
  SetCaption("");
  items_->Clear();
}

// Answers false without a window rather than creating one just to ask.
bool TComboBox::GetDroppedDown() { return HandleAllocated() && Perform(win::CB_GETDROPPEDSTATE) != 0; }

void TComboBox::SetDroppedDown(bool value) { Perform(win::CB_SHOWDROPDOWN, value ? 1 : 0); }

int32_t TComboBox::GetItemIndex() { return HandleAllocated() ? static_cast<int32_t>(Perform(win::CB_GETCURSEL)) : -1; }

// An index of -1 clears the selection. CB_SETCURSEL sends no selection notification, so neither
// OnClick nor OnChange follows from this call.
void TComboBox::SetItemIndex(int32_t index) {
  HandleNeeded();
  Perform(win::CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index)));
}

int32_t TComboBox::GetSelStart() {
  uint32_t start = 0, end = 0;
  Perform(win::CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int32_t>(start);
}

int32_t TComboBox::GetSelLength() {
  uint32_t start = 0, end = 0;
  Perform(win::CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int32_t>(end) - static_cast<int32_t>(start);
}

void TComboBox::SetSelLength(int32_t length) {
  uint32_t start = 0, end = 0;
  Perform(win::CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Computed in 64 bits so that the sum cannot overflow; a negative length that reaches before the
  // text's start stops at 0.
  const uint32_t last = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(start) + length));
  // The message takes both ends as 16-bit halves of one value: start 3 and length 4 give last 7,
  // packed as 0x00070003.
  Perform(win::CB_SETEDITSEL, 0, static_cast<LPARAM>((start & 0xFFFF) | ((last & 0xFFFF) << 16)));
}

void TComboBox::SetSelText(const std::string& text) {
  if (style_ != csDropDown && style_ != csSimple) return;
  HandleNeeded();
  const win::HWND edit = editHandle_ ? editHandle_ : win::GetWindow(Handle(), win::GW_CHILD);
  if (edit) win::SendMessageA(edit, win::EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TComboBox::SetMaxLength(int32_t value) {
  if (maxLength_ == value) return;
  maxLength_ = value;
  // A negative limit is sent as 0, which stands for the system's own maximum. Without a window the
  // value is only stored, and CreateWnd sends it later.
  if (HandleAllocated()) Perform(win::CB_LIMITTEXT, static_cast<WPARAM>(std::max(value, 0)));
}

void TComboBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  // Sorting is a creation style of the window, so the window is made again; DestroyWnd and
  // CreateWnd carry the items over.
  RecreateWnd();
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  SetControlStyle(ControlStyle() | csFixedHeight);
  RecreateWnd();
}

int32_t TComboBox::GetItemHeight() {
  // For the owner-drawn styles this is the stored base height, even when OnMeasureItem gave single
  // items another one.
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) return itemHeight_;
  return static_cast<int32_t>(Perform(win::CB_GETITEMHEIGHT, 0, 0));
}

void TComboBox::SetItemHeight(int32_t height) {
  if (height > 0) itemHeight_ = height;
}

void TComboBox::Loaded() {
  TWinControl::Loaded();
  // Applied to the current height whether or not the form description set one, so the default of
  // 16 is scaled as well. A height set in code after loading is taken as it is.
  itemHeight_ = ScaleForDpi(itemHeight_);
}

void TComboBox::Change() {
  Changed();
  if (OnChange) OnChange(this);
}

// ---- The open list ----

void TComboBox::DropDown() {
  dropDownWidth_ = 0;
  TApp* app = Application();
  TForm* mainForm = app ? app->MainForm() : nullptr;
  const int32_t count = items_->GetCount();
  for (int32_t i = count - 1; i >= 0; --i) {
    const std::string text = items_->Get(i);
    // The main form's canvas is preferred for measuring; the combo box's own canvas serves only
    // while there is no application or main form.
    const int32_t width = mainForm ? mainForm->GetCanvas().MeasureTextWidth(text) : canvas_.MeasureTextWidth(text);
    dropDownWidth_ = std::max(dropDownWidth_, width);
  }
  // With a widest item of 120, a margin of 10 and a 17-pixel scroll bar the list becomes 147 wide;
  // a control 200 wide raises that to 200.
  dropDownWidth_ += DropDownMargin;
  if (count > dropDownCount_) dropDownWidth_ += ComboScrollBarHeight();
  dropDownWidth_ = std::max(dropDownWidth_, Width());
  Perform(win::CB_SETDROPPEDWIDTH, static_cast<WPARAM>(dropDownWidth_));
  // The handler runs after the measuring, so items it adds do not widen the list this time.
  // AdjustDropDown runs later in CNCommand and does count them.
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::AdjustDropDown() {
  if (!HandleAllocated()) return;
  // An empty list still gets one row. Three items of height 16 under a control of height 25 give 3
  // * 16 + 25 + 2 = 75 pixels.
  const int32_t rows = std::max(1, std::min(items_->GetCount(), dropDownCount_));
  // The height given to a drop-down combo box includes its open list. The window is hidden while
  // it is resized and shown again by the second call, both without redrawing, position or
  // activation changes.
  win::SetWindowPos(Handle(), win::HWND(), 0, 0, Width(), rows * GetItemHeight() + Height() + 2,
                    win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOREDRAW |
                        win::SWP_HIDEWINDOW);
  win::SetWindowPos(Handle(), win::HWND(), 0, 0, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                        win::SWP_NOREDRAW | win::SWP_SHOWWINDOW);
}

// ---- Owner drawing ----

void TComboBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  (void)state;
  // A handler replaces the default drawing entirely, including the filling of the rectangle.
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  // An index past the last item is drawn with empty text instead of being asked of the window.
  DrawItemTextDefault(canvas_, rect, index < items_->GetCount() ? items_->Get(index) : std::string());
}

void TComboBox::MeasureItem(int32_t index, int32_t& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TComboBox::CNDrawItem(TMessageRecord& message) {
  if (!message.LParam) return;
  DrawOwnerDrawnItem(canvas_, *this, reinterpret_cast<const void*>(message.LParam), true,
                     [this](int32_t index, const TRect& rect, TOwnerDrawState state) {
                       DrawItem(index, rect, state);
                     });
  // A nonzero result tells the sender that the item was drawn.
  message.Result = 1;
}

void TComboBox::CNMeasureItem(TMessageRecord& message) {
  auto* item = reinterpret_cast<win::MEASUREITEMSTRUCT*>(message.LParam);
  if (!item) return;
  // The stored height is the starting value, so it stands when no handler is set or the handler
  // leaves it alone. A negative answer becomes 0 below.
  int32_t height = itemHeight_;
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)
    MeasureItem(static_cast<int32_t>(static_cast<int32_t>(item->itemID)), height);
  item->itemHeight = static_cast<win::UINT>(std::max(0, height));
  message.Result = 1;
}

// ---- Window ----

void TComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kComboBoxClassName);
  // CBS_HASSTRINGS makes the window store item texts even in the owner-drawn styles; the strings
  // class relies on it to read them back.
  params.Style |= win::WS_VSCROLL | win::CBS_HASSTRINGS | win::CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown: params.Style |= win::CBS_DROPDOWN; break;
    case csSimple: params.Style |= win::CBS_SIMPLE; break;
    case csDropDownList: params.Style |= win::CBS_DROPDOWNLIST; break;
    // Both owner-drawn styles are built on the drop-down list, which has no edit field, so
    // CreateWnd leaves editHandle_ empty for them.
    case csOwnerDrawFixed: params.Style |= win::CBS_DROPDOWNLIST | win::CBS_OWNERDRAWFIXED; break;
    case csOwnerDrawVariable: params.Style |= win::CBS_DROPDOWNLIST | win::CBS_OWNERDRAWVARIABLE; break;
  }
  if (sorted_) params.Style |= win::CBS_SORT;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TComboBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The text limit belongs to the window and is lost with it, so each new window is told again.
  Perform(win::CB_LIMITTEXT, static_cast<WPARAM>(std::max(maxLength_, 0)));
  if (saveItems_) {
    // Moved out before use, which leaves saveItems_ empty: the saved items go into one new window
    // only.
    const std::unique_ptr<TStringList> saved = std::move(saveItems_);
    items_->Assign(*saved);
  }
  editHandle_ = win::HWND();
  if (style_ == csDropDown) {
    editHandle_ = win::GetWindow(Handle(), win::GW_CHILD);
    if (editHandle_) {
      // The old procedure must be read before the thunk replaces it. In the other order
      // defEditProc_ would be the thunk itself, and each forwarded message would come straight
      // back.
      defEditProc_ = win::GetWindowProc(editHandle_);
      win::SetWindowLongPtrA(editHandle_, win::GWL_WNDPROC, win::WndProcToLong(editInstance_));
    }
  }
  if (editHandle_) ZeroEditMargins();
}

void TComboBox::DestroyWnd() {
  // The items exist only in the window, so they are copied before it goes. Asking for them
  // afterwards would make Send create a new window.
  if (items_->GetCount() > 0) {
    auto saved = std::make_unique<TStringList>();
    saved->Assign(*items_);
    saveItems_ = std::move(saved);
  }
  TWinControl::DestroyWnd();
  editHandle_ = win::HWND();
}

void TComboBox::ZeroEditMargins() {
  if (editHandle_)
    win::SendMessageA(editHandle_, win::EM_SETMARGINS, win::EC_LEFTMARGIN | win::EC_RIGHTMARGIN, 0);
}

void TComboBox::WMCreate(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The system combo box takes no text from its creation call.
  if (HandleAllocated() && !TextField().empty())
    win::SendMessageA(Handle(), win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TextField().c_str()));
}

// ---- The edit child ----

void TComboBox::EditWndProc(TMessageRecord& message) {
  // System commands sent to the edit are handled as the combo box's own and do not reach the
  // edit's procedure.
  if (message.Msg == win::WM_SYSCOMMAND) {
    WndProc(message);
    return;
  }
  // The span runs from WM_KEYDOWN (0x100) to 0x108 and so covers key presses, releases and
  // characters, with or without Alt. The form sees them first, and a key it wants goes no further.
  if (message.Msg >= win::WM_KEYDOWN && message.Msg <= win::WM_KEYDOWN + 8) {
    if (TForm* form = FindParentForm(this); form && form->WantsControlKey(this, message)) return;
  }
  // A copy is kept because a handler called from ChildWndProc may re-create the window. When the
  // handle has changed or is dead, the follow-up steps are skipped.
  const win::HWND edit = editHandle_;
  ChildWndProc(message, edit, defEditProc_);
  if (!edit || edit != editHandle_ || !win::IsWindow(edit)) return;
  // Done after the edit has handled its new font, so that the margins are zero whatever that
  // handling did to them.
  if (message.Msg == win::WM_SETFONT) ZeroEditMargins();
  if (message.Msg == win::WM_PASTE && OnPaste) OnPaste(this);
}

// A case that returns keeps the message from the edit; one that breaks passes it on to the
// previous procedure at the end. Descendants that override this must keep that forwarding, or the
// edit stops working.
void TComboBox::ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous) {
  switch (message.Msg) {
    case win::WM_SETFOCUS:
      // When the host form refuses to make this control the focused one, the edit is not told of
      // the focus.
      if (TForm* form = FindHostForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case win::WM_KILLFOCUS:
      if (ControlState() & csFocusing) return;
      break;
    case win::WM_GETDLGCODE:
      if (GetDroppedDown()) {
        message.Result = win::DLGC_WANTALLKEYS;
        return;
      }
      break;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      if (DoKeyDown(message)) return;
      break;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP:
      if (DoKeyUp(message)) return;
      break;
    case win::WM_CHAR: {
      if (DoKeyPress(message)) return;
      const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
      // Enter or Escape closes the open list and ends there, so the edit does not receive the
      // character.
      if ((key == VK_RETURN || key == VK_ESCAPE) && GetDroppedDown()) {
        SetDroppedDown(false);
        return;
      }
      break;
    }
    case win::WM_MOUSEMOVE:
      if (TApp* app = Application()) app->HintMouseMessage(this, message);
      break;
    case win::WM_RBUTTONUP:
      if (HasPopupMenuInChain(this)) {
        // The position is relative to the edit and must be relative to the combo box before
        // WndProc sees it. It is read as signed 16-bit halves, so negative positions survive. With
        // the edit at (3, 3), a click at (5, 4) becomes (8, 7), packed as 0x00070008.
        TPoint p{static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)};
        win::MapWindowPoints(child, Handle(), &p, 1);
        message.LParam = static_cast<LPARAM>(static_cast<uint16_t>(p.X) |
                                             (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16));
        WndProc(message);
        return;
      }
      break;
    case CN_KEYDOWN:
    case CN_CHAR:
    case CN_SYSKEYDOWN:
    case CN_SYSCHAR:
      // Reflected keys reach the focused window, the edit: they are the combo box's.
      WndProc(message);
      return;
    default: break;
  }
  message.Result = win::CallWindowProcA(previous, child, message.Msg, message.WParam, message.LParam);
  // Raised after the edit has processed the double click, so a handler finds any selection it
  // made.
  if (message.Msg == win::WM_LBUTTONDBLCLK && (ControlStyle() & csDoubleClicks)) DblClick();
}

// ---- Messages ----

void TComboBox::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_CHAR: {
      if (DoKeyPress(message)) return;
      const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
      if ((key == VK_RETURN || key == VK_ESCAPE) && GetDroppedDown()) {
        SetDroppedDown(false);
        return;
      }
      // The key events ran once: the rest is the window's default handling.
      if (!Dragging()) DefaultHandler(message);
      return;
    }
    case win::WM_CTLCOLORMSGBOX:
    case win::WM_CTLCOLOREDIT:
    case win::WM_CTLCOLORLISTBOX:
    case win::WM_CTLCOLORBTN:
    case win::WM_CTLCOLORDLG:
    case win::WM_CTLCOLORSCROLLBAR:
    case win::WM_CTLCOLORSTATIC: {
      // The edit child and the open list ask for their colours here.
      const gdi::HDC dc(static_cast<uint32_t>(message.WParam));
      // The window draws its text with the two colours set here and fills the rest with the
      // returned brush, so the background colour and the brush come from the same Brush().
      gdi::SetTextColor(dc, ResolveSysColor(Font().ColorValue()));
      gdi::SetBkColor(dc, ResolveSysColor(Brush().ColorValue()));
      message.Result = static_cast<LRESULT>(Brush().Handle().Value);
      return;
    }
    default: TWinControl::WndProc(message);
  }
}

// These three go straight to the default handling, past the inherited handlers. The control's own
// drawing and measuring come in through the reflected CN_ messages instead.
void TComboBox::WMDrawItem(TMessageRecord& message) { DefaultHandler(message); }
void TComboBox::WMMeasureItem(TMessageRecord& message) { DefaultHandler(message); }
void TComboBox::WMDeleteItem(TMessageRecord& message) { DefaultHandler(message); }

void TComboBox::WMGetDlgCode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The flag is added to the inherited answer, which stays in force. ChildWndProc gives a similar
  // answer for the edit child, since that is the window with the focus there.
  if (GetDroppedDown()) message.Result |= win::DLGC_WANTALLKEYS;
}

void TComboBox::CMCancelMode(TMessageRecord& message) {
  // The message carries the control concerned in LParam; the list stays open only when that is
  // this combo box, and a null value closes it.
  if (reinterpret_cast<TControl*>(message.LParam) != this) Perform(win::CB_SHOWDROPDOWN, 0);
}

void TComboBox::WMLButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Without the capture there is nothing to give back.
  if (!MouseCapture()) return;
  // The focus did not arrive: the capture taken for the press goes.
  TForm* form = FindHostForm(this);
  if (form && form->ActiveControl() != this) SetMouseCapture(false);
}

void TComboBox::CNCommand(TMessageRecord& message) {
  // The notification code is in the high 16 bits of WParam.
  switch ((message.WParam >> 16) & 0xFFFF) {
    case win::CBN_SELCHANGE:
      // A negative key state means the key is down. Only a selection changed by a navigation key
      // in the open list is remembered; a change made with the mouse does not count.
      if (GetDroppedDown() && (win::GetKeyState(VK_DOWN) < 0 || win::GetKeyState(VK_UP) < 0 ||
                               win::GetKeyState(VK_HOME) < 0 || win::GetKeyState(VK_END) < 0 ||
                               win::GetKeyState(VK_PRIOR) < 0 || win::GetKeyState(VK_NEXT) < 0)) {
        keyedSelection_ = true;
        keyedIndex_ = GetItemIndex();
      }
      break;
    case win::CBN_DBLCLK: DblClick(); break;
    case win::CBN_SETFOCUS:
      hasFocus_ = true;
      focusChanged_ = true;
      break;
    case win::CBN_KILLFOCUS:
      hasFocus_ = false;
      focusChanged_ = true;
      break;
    case win::CBN_EDITCHANGE: Change(); break;
    case win::CBN_DROPDOWN:
      // Cleared before the handler runs, so that a focus notification arriving during DropDown or
      // AdjustDropDown can be noticed afterwards.
      focusChanged_ = false;
      DropDown();
      AdjustDropDown();
      if (focusChanged_ && HandleAllocated()) {
        // The OnDropDown handler moved the focus.
        win::PostMessageA(Handle(), win::WM_CANCELMODE, 0, 0);
        // Posted rather than sent, so the list closes only after the system has finished opening
        // it. If the focus is back here by then, the list may stay open.
        if (!hasFocus_) win::PostMessageA(Handle(), win::CB_SHOWDROPDOWN, 0, 0);
      }
      // Each opening starts without a remembered key selection, so one from an earlier opening
      // cannot be restored.
      keyedSelection_ = false;
      break;
    case win::CBN_SELENDOK: {
      // Restoring a selection below runs the events itself; this keeps a confirmation arriving
      // meanwhile from running them a second time.
      if (gSelEndCancelActive) break;
      const int32_t index = GetItemIndex();
      if (index < 0) break;
      // The caption is set first, so the click and change handlers read the chosen item's text.
      SetCaption(items_->Get(index));
      Click();
      Change();
      break;
    }
    case win::CBN_SELENDCANCEL:
      // Both conditions matter: without a remembered key selection, or with the list already
      // closed, a cancel changes nothing and fires no events. The mark is cleared before the
      // handlers run, so a nested cancel cannot repeat them.
      if (keyedSelection_ && GetDroppedDown()) {
        keyedSelection_ = false;
        gSelEndCancelActive = true;
        try {
          SetItemIndex(keyedIndex_);
          Click();
          Change();
        } catch (...) {
          // The flag is shared by the whole process. If an exception from a handler left it set,
          // every combo box would go on ignoring chosen items.
          gSelEndCancelActive = false;
          throw;
        }
        gSelEndCancelActive = false;
      }
      break;
    default: break;
  }
}

}  // namespace qv
