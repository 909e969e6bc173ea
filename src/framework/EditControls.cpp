/*
 * Puts the system EDIT window class behind two controls, a single-line edit and a multi-line memo.
 * The setters for text limit, password character, read-only and scroll bars store the value first;
 * a live window is then told or made anew, while without one CreateParams and CreateWnd apply the
 * stored value later, so a new setting of this kind needs both paths. Text changes reach Change
 * either through CNCommand or through CMTextChanged, depending on the kind of window. The memo's
 * line operations turn a line index into character positions with EM_LINEINDEX and EM_LINELENGTH,
 * and the modifying ones finish in MemoReplace, which works through the selection.
 */
#include "framework/EditControls.h"

#include <algorithm>
#include <cstring>

#include "foundation/TextUtils.h"
#include "platform/window/EditClass.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Kept in the order of TScrollStyle, so that a value is the index of its name: ssVertical is 2 and
// stands third.
constexpr const char* kScrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

// The font's character height, measured on the shared screen context.
int32_t FontCharHeight(TFont& font) {
  const gdi::HDC dc = gdi::GetScreenDC();
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font.Handle());
  gdi::TEXTMETRICA tm;
  const bool ok = gdi::GetTextMetricsA(dc, &tm);
  // The screen context is shared, so the previous font must be selected again before anyone else
  // measures with it.
  gdi::SelectObject(dc, old);
  return ok ? tm.tmHeight : 0;
}

}  // namespace

// ---- Published tables and messages ----

const TClassInfo& TEdit::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TEdit::FontProp, &TEdit::SetFontProp>("Font"),
      Prop<&TEdit::MaxLength, &TEdit::SetMaxLength>("MaxLength"),
      Prop<&TEdit::PasswordChar, &TEdit::SetPasswordChar>("PasswordChar"),
      Prop<&TEdit::ReadOnly, &TEdit::SetReadOnly>("ReadOnly"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TEdit::TextProp, &TEdit::SetTextProp>("Text"),
      Prop<&TEdit::OnChange>("OnChange"),
  };
  static const TClassInfo info = ClassInfoOf<TEdit, TWinControl>("TEdit", props);
  return info;
}

const TMessageTable& TEdit::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SETFONT, TEdit, WMSetFont),
      QV_MESSAGE(CM_FONTCHANGED, TEdit, CMFontChanged),
      QV_MESSAGE(CM_TEXTCHANGED, TEdit, CMTextChanged),
      QV_MESSAGE(CM_ENTER, TEdit, CMEnter),
      QV_MESSAGE(CN_COMMAND, TEdit, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

const TClassInfo& TMemo::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TMemo::LinesProp, &TMemo::SetLinesProp>("Lines"),
      Prop<&TMemo::ScrollBars, &TMemo::SetScrollBars>("ScrollBars", kScrollStyleNames),
  };
  static const TClassInfo info = ClassInfoOf<TMemo, TEdit>("TMemo", props);
  return info;
}

const TMessageTable& TMemo::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_GETDLGCODE, TMemo, WMGetDlgCode),
  };
  static const TMessageTable table = MessageTableOf<TEdit>(entries);
  return table;
}

std::span<const TClassInfo* const> EditControlClasses() {
  static const TClassInfo* const classes[] = {&TEdit::StaticClass(), &TMemo::StaticClass()};
  return classes;
}

// The search starts with the control itself and climbs through the parents; a null control gives
// false.
bool HasPopupMenuInChain(TControl* control) {
  for (; control; control = control->Parent())
    if (control->PopupMenu()) return true;
  return false;
}

// ---- TEdit ----

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(csClickEvents | csDoubleClicks | csFixedHeight);
  SetHeight(25);
  SetTabStop(true);
  SetParentColor(false);
  // Replaces the provisional height of 25 with the one the font asks for.
  AdjustHeight();
}

void TEdit::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

// Without a window the limit is only remembered; CreateWnd sends it once the window exists.
void TEdit::SetMaxLength(int32_t value) {
  if (value == maxLength_) return;
  maxLength_ = value;
  if (HandleAllocated()) LimitText(value);
}

void TEdit::SetPasswordChar(char value) {
  if (value == passwordChar_) return;
  passwordChar_ = value;
  if (!HandleAllocated()) return;
  // The cast through uint8_t keeps a character above 0x7F from being sign-extended: 0xB7 must
  // arrive as 0xB7, not as a huge WPARAM.
  Perform(win::EM_SETPASSWORDCHAR, static_cast<uint8_t>(value));
  // Setting the text again redraws it in its new form.
  const std::string text = GetCaption();
  SetTextBuf(text.c_str());
}

void TEdit::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  if (HandleAllocated()) Perform(win::EM_SETREADONLY, value ? 1 : 0);
}

void TEdit::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  autoSize_ = value;
  UpdateHeight();
}

// A negative length is sent as 0, which the system edit takes as its own largest limit rather than
// as "no text".
void TEdit::LimitText(int32_t length) { Perform(win::EM_LIMITTEXT, static_cast<WPARAM>(std::max(length, 0))); }

// The positions are read through the two pointers because the message's return value has only 16
// bits for each of them.
int32_t TEdit::GetSelStart() {
  uint32_t start = 0, end = 0;
  Perform(win::EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int32_t>(start);
}

int32_t TEdit::GetSelLength() {
  uint32_t start = 0, end = 0;
  Perform(win::EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int32_t>(end) - static_cast<int32_t>(start);
}

std::string TEdit::GetSelText() {
  const int32_t length = GetSelLength();
  if (length <= 0) return {};
  const std::string text = GetCaption();
  const auto start = static_cast<size_t>(std::max(GetSelStart(), 0));
  // A start behind the text must be caught here, since substr throws for it. Otherwise substr cuts
  // a length that is too long: start 2 and length 3 in "abcdef" give "cde".
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<size_t>(length));
}

// Keeps the start and moves only the end: with the selection starting at 4, a length of 3 selects
// positions 4 to 7.
void TEdit::SetSelLength(int32_t length) {
  uint32_t start = 0, end = 0;
  Perform(win::EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  Perform(win::EM_SETSEL, start, static_cast<LPARAM>(static_cast<int64_t>(start) + length));
  Perform(win::EM_SCROLLCARET);
}

void TEdit::SetSelStart(int32_t position) {
  Perform(win::EM_SETSEL, static_cast<WPARAM>(position), static_cast<LPARAM>(position));
}

void TEdit::Clear() { SetCaption(""); }

void TEdit::SelectAll() { Perform(win::EM_SETSEL, 0, -1); }

void TEdit::Change() {
  Changed();
  if (OnChange) OnChange(this);
}

// A tmHeight of 13 with a border height of 1 gives 13 + 8 = 21. If the font cannot be measured,
// FontCharHeight returns 0 and only the border part is left.
void TEdit::AdjustHeight() {
  SetHeight(FontCharHeight(Font()) + 8 * win::GetSystemMetrics(win::SM_CYBORDER));
}

// csFixedHeight is what CMFontChanged tests, so the flag decides whether later font changes resize
// the edit. Switching AutoSize off leaves the present height as it is.
void TEdit::UpdateHeight() {
  if (autoSize_) {
    SetControlStyle(ControlStyle() | csFixedHeight);
    AdjustHeight();
  } else {
    SetControlStyle(ControlStyle() & ~csFixedHeight);
  }
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kEditClassName);
  // The sunken client edge added below is the only frame; keeping WS_BORDER would draw a second
  // line around it.
  params.Style &= ~win::WS_BORDER;
  params.Style |= win::ES_AUTOHSCROLL | win::ES_AUTOVSCROLL;
  if (passwordChar_) params.Style |= win::ES_PASSWORD;
  if (readOnly_) params.Style |= win::ES_READONLY;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

// The window's text limit and password character have no place in the creation parameters, so they
// are sent after the inherited call has made the window.
void TEdit::CreateWnd() {
  creating_ = true;
  try {
    TWinControl::CreateWnd();
  } catch (...) {
    // The flag must also fall when creation fails, or CNCommand would ignore every later
    // EN_CHANGE.
    creating_ = false;
    throw;
  }
  creating_ = false;
  if (!HandleAllocated()) return;
  LimitText(maxLength_);
  if (passwordChar_) Perform(win::EM_SETPASSWORDCHAR, static_cast<uint8_t>(passwordChar_));
  UpdateHeight();
}

void TEdit::DefaultHandler(TMessageRecord& message) {
  // The system edit's own menu never competes with a pop-up menu of the edit or its parents
  // (the keyboard's request as little as the mouse's).
  if ((message.Msg == win::WM_RBUTTONUP || message.Msg == win::WM_CONTEXTMENU) && HasPopupMenuInChain(this))
    return;
  TWinControl::DefaultHandler(message);
}

void TEdit::WMSetFont(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Runs after the inherited handler because the system edit may choose new margins when it takes
  // a font. Multi-line windows keep theirs.
  if (HandleAllocated() && !(win::GetWindowLongA(Handle(), win::GWL_STYLE) & win::ES_MULTILINE))
    Perform(win::EM_SETMARGINS, win::EC_LEFTMARGIN | win::EC_RIGHTMARGIN, 0);
}

void TEdit::CMFontChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // While csLoading is set, a font change leaves the height alone, so the height being loaded is
  // not overwritten.
  if ((ControlStyle() & csFixedHeight) && !(ComponentState() & csLoading)) AdjustHeight();
}

// For a single-line window nothing is called here: the same text also raises EN_CHANGE, and
// CNCommand would make OnChange run twice.
void TEdit::CMTextChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // A multi-line window reports no change for a text set as a whole.
  if (!HandleAllocated() || (win::GetWindowLongA(Handle(), win::GWL_STYLE) & win::ES_MULTILINE)) Change();
}

void TEdit::CMEnter(TMessageRecord& message) {
  // With the left button down the focus comes from a click that places the caret, and selecting
  // everything would work against it.
  if (AutoSelect && !(ControlState() & csLButtonDown)) SelectAll();
  Inherited(ClassMessages(), message);
}

void TEdit::CNCommand(TMessageRecord& message) {
  // The notification code is in the high word of WParam.
  if (((message.WParam >> 16) & 0xFFFF) == win::EN_CHANGE && !creating_) Change();
}

void TEdit::KeyDown(uint16_t& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // The inherited call comes first, so a handler that sets the key to 0 keeps the list from
  // moving. A key the list has used is set to 0 in turn.
  if (key != 0 && LinkedListBox && DriveLinkedList(key, shift)) key = 0;
}

// ---- TMemo ----

TMemo::TMemo(TComponent* owner) : TEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
  // A memo keeps the height it is given: without csFixedHeight, CMFontChanged does not shrink it
  // to a single line of text.
  SetAutoSize(false);
  SetControlStyle(ControlStyle() & ~csFixedHeight);
}

TMemo::~TMemo() { lines_.reset(); }

void TMemo::SetLines(TStrings* strings) {
  if (strings) lines_->Assign(*strings);
}

void TMemo::SetScrollBars(TScrollStyle value) {
  if (value == scrollBars_) return;
  scrollBars_ = value;
  // The scroll bars are window styles set in CreateParams, so a change needs a new window.
  RecreateWnd();
}

void TMemo::CreateParams(TCreateParams& params) {
  TEdit::CreateParams(params);
  // Without ES_AUTOHSCROLL a multi-line edit wraps long lines at its width, unless a horizontal
  // scroll bar lets it scroll instead.
  params.Style &= ~win::ES_AUTOHSCROLL;
  params.Style |= win::ES_MULTILINE;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= win::WS_HSCROLL;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= win::WS_VSCROLL;
}

// The window is made with an empty title and gets its text by WM_SETTEXT afterwards. The
// parameters are const, hence the copy; a null caption sends nothing.
void TMemo::CreateWindowHandle(const TCreateParams& params) {
  TCreateParams untitled = params;
  untitled.Caption = "";
  TWinControl::CreateWindowHandle(untitled);
  if (HandleAllocated() && params.Caption)
    win::SendMessageA(Handle(), win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(params.Caption));
}

void TMemo::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (ReadOnly() && key == '\r') key = 0;
}

void TMemo::WMGetDlgCode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  message.Result &= ~win::DLGC_WANTTAB;  // Tab always moves the focus on
  if (ReadOnly()) message.Result &= ~win::DLGC_WANTALLKEYS;
}

// ---- TMemoStrings ----

namespace {

// Makes the window if there is none, so even reading a line can create it. Callers that must not
// do so test HandleAllocated first, as GetCount does.
LRESULT MemoSend(TMemo* memo, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  memo->HandleNeeded();
  return memo->Perform(msg, wParam, lParam);
}

// Replaces the characters from "from" up to but not including "to"; equal positions insert. The
// user's selection is lost, and the 0 passed with EM_REPLACESEL means the edit cannot be undone.
void MemoReplace(TMemo* memo, intptr_t from, intptr_t to, const std::string& text) {
  MemoSend(memo, win::EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
  MemoSend(memo, win::EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

// An index below 0 names no line (the window would take -1 as the caret's line).
std::string TMemoStrings::Get(int32_t index) const {
  if (index < 0) return {};
  const LRESULT start = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index));
  if (start < 0) return {};
  // EM_LINELENGTH takes a character position in the line, not the line's index, so the start is
  // passed.
  const LRESULT length = MemoSend(memo_, win::EM_LINELENGTH, static_cast<WPARAM>(start));
  if (length <= 0) return {};
  // A character takes at most two bytes in the system code page; the buffer's size travels in
  // its first 16-bit word.
  const int64_t bytes = static_cast<int64_t>(length) * 2;
  // A line of 32767 characters needs 65534 bytes and still fits the 16-bit size; one of 32768
  // needs 65536 and goes to the branch below.
  if (bytes <= 0xFFFF) {
    std::string buffer(static_cast<size_t>(std::max<int64_t>(bytes, 2)), '\0');
    const auto size = static_cast<uint16_t>(bytes);
    std::memcpy(buffer.data(), &size, sizeof size);
    const LRESULT copied = MemoSend(memo_, win::EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    // EM_GETLINE adds no terminating zero, so the returned count alone says where the line ends.
    buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, static_cast<LRESULT>(buffer.size()))));
    return buffer;
  }
  // Longer than one buffer can say: cut from the whole text.
  const std::string text = memo_->GetCaption();
  if (static_cast<size_t>(start) >= text.size()) return {};
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

// The window counts lines as it shows them, wrapped ones included, and reports one line even when
// empty. "a\r\nb\r\n" is three lines there and 2 here; an empty memo gives 0.
int32_t TMemoStrings::GetCount() const {
  if (!memo_->HandleAllocated()) return 0;
  auto count = static_cast<int32_t>(MemoSend(memo_, win::EM_GETLINECOUNT));
  if (count <= 0) return 0;
  const LRESULT lastStart = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(count - 1));
  if (lastStart >= 0 && MemoSend(memo_, win::EM_LINELENGTH, static_cast<WPARAM>(lastStart)) == 0) --count;
  return count;
}

std::string TMemoStrings::GetText() const { return memo_->GetCaption(); }

// Only the characters of the line are replaced, its line break stays: start 5 and length 3 replace
// positions 5 to 8. An index past the last line does nothing.
void TMemoStrings::Put(int32_t index, std::string s) {
  if (index < 0) return;
  const LRESULT start = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index));
  if (start < 0) return;
  const LRESULT length = MemoSend(memo_, win::EM_LINELENGTH, static_cast<WPARAM>(start));
  MemoReplace(memo_, start, start + std::max<LRESULT>(length, 0), s);
}

void TMemoStrings::Insert(int32_t index, std::string s) {
  if (index < 0) return;
  LRESULT at = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index));
  std::string text;
  if (at >= 0) {
    text = s + "\r\n";
  } else {
    at = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index - 1));
    if (at < 0) return;
    const LRESULT length = MemoSend(memo_, win::EM_LINELENGTH, static_cast<WPARAM>(at));
    // An empty last line is not appended to: in "a\r\n" index 2 does nothing, while index 1, which
    // equals GetCount, fills that line through the branch above.
    if (length <= 0) return;
    at += length;
    text = "\r\n" + s;
  }
  MemoReplace(memo_, at, at, text);
}

void TMemoStrings::Delete(int32_t index) {
  if (index < 0) return;
  const LRESULT start = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index));
  if (start < 0) return;
  LRESULT end = MemoSend(memo_, win::EM_LINEINDEX, static_cast<WPARAM>(index + 1));
  if (end < 0) end = start + std::max<LRESULT>(MemoSend(memo_, win::EM_LINELENGTH, static_cast<WPARAM>(start)), 0);
  MemoReplace(memo_, start, end, "");
}

void TMemoStrings::Clear() { memo_->Clear(); }

void TMemoStrings::SetText(std::string_view text) {
  const std::string normal = NormalizeLineBreaks(std::string(text));
  // Equal text is not set again, so no change is reported for it. Comparing lengths first avoids
  // fetching the caption when they already differ.
  if (static_cast<int32_t>(normal.size()) == memo_->GetTextLen() && normal == memo_->GetCaption()) return;
  MemoSend(memo_, win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(normal.c_str()));
  // Leads through CMTextChanged to Change, because a multi-line window sends no EN_CHANGE for
  // WM_SETTEXT.
  memo_->Perform(CM_TEXTCHANGED);
}

void TMemoStrings::SetUpdateState(bool updating) {
  if (!memo_->HandleAllocated()) return;
  memo_->Perform(win::WM_SETREDRAW, updating ? 0 : 1);
  if (!updating) {
    // Switching redraw on also marks the window visible, so CM_SHOWINGCHANGED comes before the
    // repaint, which then draws what was held back.
    memo_->Perform(CM_SHOWINGCHANGED);
    memo_->Repaint();
  }
}

// ---- The hint of a clipped edit ----

int32_t TEditHintAdapter::TextWidth(const std::string& text) const {
  TApp* app = Application();
  // Falls back to the edit's own font both without an application and without a main form.
  TFont& font = app && app->MainForm() ? app->MainForm()->Font() : edit_.Font();
  const gdi::HDC dc = gdi::GetScreenDC();
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font.Handle());
  TSize size;
  const bool ok = gdi::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  gdi::SelectObject(dc, old);
  return ok ? size.cx : 0;
}

}  // namespace qv
