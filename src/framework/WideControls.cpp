// The UTF-16 variants of the edit, memo, combo box, list box and label, and their trap.
#include "framework/WideControls.h"

#include <algorithm>
#include <cstring>

#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/EditClass.h"
#include "platform/window/ListBoxClass.h"

namespace qv {

namespace {

// The control whose wide window is being made (windows are made one at a time).
TWinControl* gCreatingWideControl = nullptr;

// The framework's own requests with 8-bit text that the window system converts.
bool IsTextMessage(uint32_t msg) {
  // EM_GETLINE is missing here because its buffer states its own size, so it can't simply be sent
  // through the 8-bit function; TrapWindowProc gives it to EightBitLine instead.
  return msg == win::WM_SETTEXT || msg == win::WM_GETTEXT || msg == win::WM_GETTEXTLENGTH ||
         msg == win::EM_REPLACESEL;
}

// A memo's line for the framework's 8-bit buffer (its size in bytes in its first 16-bit word),
// read in UTF-16 and given in the code page.
LRESULT EightBitLine(win::HWND window, WPARAM line, LPARAM buffer) {
  // Without a buffer there is no size word to read, so the request goes on unchanged.
  if (!buffer) return win::SendMessageW(window, win::EM_GETLINE, line, 0);
  uint16_t room = 0;
  std::memcpy(&room, reinterpret_cast<const void*>(buffer), sizeof room);
  // The byte count is reused as a count of UTF-16 units: room 10 gives a 10-unit buffer. At least
  // one unit is needed, since the next step writes a 16-bit word into it even when room is 0.
  std::u16string wide(std::max<size_t>(room, 1), u'\0');
  // EM_GETLINE takes the capacity from the first word of the buffer, so it must be there before
  // the message is sent.
  std::memcpy(wide.data(), &room, sizeof room);
  const LRESULT got = win::SendMessageW(window, win::EM_GETLINE, line, reinterpret_cast<LPARAM>(wide.data()));
  if (got < 0) return got;
  wide.resize(static_cast<size_t>(std::min<LRESULT>(got, static_cast<LRESULT>(wide.size()))));
  const std::string bytes = WideToAnsiInCodePage(wide, GetACP());
  // A character can take more than one byte in the code page, so the result is cut to the caller's
  // room: 6 characters that become 12 bytes with room 8 copy 8 and return 8. No terminator is
  // added, as is usual for EM_GETLINE; the caller goes by the returned count.
  const size_t n = std::min<size_t>(room, bytes.size());
  std::memcpy(reinterpret_cast<void*>(buffer), bytes.data(), n);
  return static_cast<LRESULT>(n);
}

// The first procedure of every new wide window: binds it to the control being made as every
// control's window is bound, then sets the control's procedure again through the UTF-16
// function, so the window is and stays a Unicode window, and hands it the first message.
LRESULT InitialWideWindowProc(win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  // With no control being made there is nothing to bind, so the message gets the default handling.
  if (!CreationControl()) return win::DefWindowProcW(window, msg, wParam, lParam);
  // WM_NULL is used only to trigger the binding. The message that really came first is passed on
  // below, after the procedure has been set again, so it is delivered once and by the final
  // procedure.
  InitialWindowProc(window, win::WM_NULL, 0, 0);
  win::SetWindowLongPtrW(window, win::GWL_WNDPROC, win::GetWindowLongPtrW(window, win::GWL_WNDPROC));
  return win::CallWindowProcW(win::GetWindowProc(window), window, msg, wParam, lParam);
}

// Widens byte by byte without a code page. The cast through unsigned char keeps a byte such as
// 0xE9 as U+00E9; a signed char would be extended to 0xFFE9.
std::u16string WideName(const char* name) {
  std::u16string out;
  for (const char* p = name; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

// The ".W" class of the params' class, registered with InitialWideWindowProc.
std::u16string RegisterWideClass(const TCreateParams& params) {
  const std::u16string name = WideName(params.WinClassName) + u".W";
  win::WNDCLASSW existing;
  // A class of this name is reused only if it still has our first procedure. Otherwise it is
  // unregistered, so that the registration below can take the name.
  if (win::GetClassInfoW(0, name.c_str(), existing)) {
    if (existing.lpfnWndProc == win::WNDPROC(&InitialWideWindowProc)) return name;
    win::UnregisterClassW(name.c_str(), 0);
  }
  // Everything but the procedure and the name is taken over from the 8-bit class. The name pointer
  // refers to the local string, which outlives the RegisterClassW call.
  win::WNDCLASSW wc;
  wc.style = params.WindowClass.style;
  wc.cbClsExtra = params.WindowClass.cbClsExtra;
  wc.cbWndExtra = params.WindowClass.cbWndExtra;
  wc.hIcon = params.WindowClass.hIcon;
  wc.hCursor = params.WindowClass.hCursor;
  wc.hbrBackground = params.WindowClass.hbrBackground;
  wc.lpfnWndProc = &InitialWideWindowProc;
  wc.lpszClassName = name.c_str();
  win::RegisterClassW(wc);
  return name;
}

// The UTF-16 form of the character a WM_CHAR came with when the 8-bit loop removed it: the
// application keeps the last WM_CHAR as it was queued, before the code page made it a byte.
void RecoverWideChar(win::HWND window, TMessageRecord& message) {
  const win::MSG& queued = LastWideCharMessage();
  const auto typed = static_cast<char16_t>(message.WParam & 0xFFFF);
  const auto wide = static_cast<char16_t>(queued.wParam & 0xFFFF);
  // Nothing to recover when the queued message is of another kind or for another window, when its
  // character is below 256, or when the character already arrived whole.
  if (queued.message != win::WM_CHAR || queued.hwnd != window || wide < 256 || wide == typed) return;
  // Only when this is that character as the code page gave it.
  const uint32_t acp = GetACP();
  // The queued character takes the same way through the code page and must end as the one
  // received. If the code page turns U+0416 into '?', a received '?' (0x3F) matches and becomes
  // 0x0416 again, while a received 'a' does not match and stays.
  const std::u16string roundTrip = AnsiToWideInCodePage(WideToAnsiInCodePage(std::u16string(1, wide), acp), acp);
  if (roundTrip.size() == 1 && roundTrip[0] == typed)
    message.WParam = (message.WParam & ~static_cast<WPARAM>(0xFFFF)) | wide;
}

std::u16string WindowTextW(TWinControl& control) {
  const win::HWND window = control.GetHandle();
  if (!window) return {};
  // One unit more than the reported length, for the terminator that GetWindowTextW writes.
  std::u16string text(static_cast<size_t>(std::max(0, win::GetWindowTextLengthW(window))) + 1, u'\0');
  const int copied = win::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  // The reported length may be larger than the text really copied, so the string is cut to the
  // copied count, which also drops the terminator. A failed call gives an empty string.
  text.resize(static_cast<size_t>(std::clamp(copied, 0, static_cast<int>(text.size()) - 1)));
  return text;
}

void SetWindowTextWide(TWinControl& control, const std::u16string& s) {
  // Equal text returns early, so setting the same text again neither touches the window nor sends
  // CM_TEXTCHANGED.
  if (WindowTextW(control) == s) return;
  const win::HWND window = control.GetHandle();
  if (!window) return;
  // The window gets the text before the change is announced, so a handler of CM_TEXTCHANGED that
  // reads it sees the new value.
  win::SetWindowTextW(window, s.c_str());
  control.Perform(CM_TEXTCHANGED);
}

// The items of a combo box (CB_) or list box (LB_) window in UTF-16 with their data.
struct TItemMessages {
  // Lets one reader and one writer serve both kinds of window, whose messages take the same
  // parameters. The two tables below are filled by position, so a change of the field order must
  // be made in them too.
  win::UINT Count, TextLength, Text, Data, SetData, Reset, Add;
};
constexpr TItemMessages kComboItemMessages{win::CB_GETCOUNT,   win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT,
                                           win::CB_GETITEMDATA, win::CB_SETITEMDATA, win::CB_RESETCONTENT,
                                           win::CB_ADDSTRING};
constexpr TItemMessages kListItemMessages{win::LB_GETCOUNT,    win::LB_GETTEXTLEN,   win::LB_GETTEXT,
                                          win::LB_GETITEMDATA, win::LB_SETITEMDATA, win::LB_RESETCONTENT,
                                          win::LB_ADDSTRING};

void ReadItemsW(win::HWND window, const TItemMessages& m, TWideStringList& list) {
  // Cleared before the window is tested: without a window the caller gets an empty list, not its
  // old content.
  list.Clear();
  if (!window) return;
  const LRESULT count = win::SendMessageW(window, m.Count, 0, 0);
  // An error result for the count is negative, so the loop then does not run.
  for (LRESULT i = 0; i < count; ++i) {
    const auto index = static_cast<WPARAM>(i);
    // An empty item or a failed length query gives an empty string, but the entry is still added,
    // so positions in the list stay equal to those in the window and the data stays with its item.
    const LRESULT length = win::SendMessageW(window, m.TextLength, index, 0);
    std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
    const LRESULT copied =
        length > 0 ? win::SendMessageW(window, m.Text, index, reinterpret_cast<LPARAM>(text.data())) : 0;
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, std::max<LRESULT>(length, 0))));
    list.AddObject(std::move(text), reinterpret_cast<void*>(win::SendMessageW(window, m.Data, index, 0)));
  }
}

void WriteItemsW(TStrings& items, win::HWND window, const TItemMessages& m, const TWideStringList& list) {
  // The items are filled by messages straight to the window; the update bracket on the framework's
  // own list object surrounds that work and is closed on the exception path as well.
  items.BeginUpdate();
  try {
    win::SendMessageW(window, m.Reset, 0, 0);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      // The data goes with the item where the window put it (its sorted place in a sorted list).
      const LRESULT index = win::SendMessageW(window, m.Add, 0, reinterpret_cast<LPARAM>(list.Strings(i).c_str()));
      // The window returns a negative value when it could not add the item, and then there is no
      // place to set data for. In a sorted list, adding "b" and then "a" returns 0 for the second,
      // so its data goes to 0 although i is 1.
      if (index >= 0)
        win::SendMessageW(window, m.SetData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(list.GetObject(i)));
    }
  } catch (...) {
    items.EndUpdate();
    throw;
  }
  items.EndUpdate();
}

// After a wide window was made: the text kept over a re-creation, else the 8-bit text the
// control had before its first window (converted by the window system).
void RestoreText(TWinControl& control, std::unique_ptr<std::u16string>& saved, const std::string& before) {
  if (!control.HandleAllocated()) return;
  // A saved text counts even when it is empty, so text that was cleared before a re-creation does
  // not give way to the 8-bit text.
  if (saved) {
    // Moved out first, so the saved text is used for one creation only; the next one needs a new
    // SaveText.
    const std::unique_ptr<std::u16string> text = std::move(saved);
    // Sets the window directly instead of through SetWindowTextWide: a re-creation is no change of
    // the text, so no CM_TEXTCHANGED is sent from here.
    if (WindowTextW(control) != *text) win::SetWindowTextW(control.Handle(), text->c_str());
  } else if (!before.empty()) {
    win::SendMessageA(control.Handle(), win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(before.c_str()));
  }
}

void SaveText(TWinControl& control, std::unique_ptr<std::u16string>& saved) {
  // Reads from the live window, so it must run before the inherited DestroyWnd. Without a window
  // an earlier saved text is kept.
  if (control.HandleAllocated()) saved = std::make_unique<std::u16string>(WindowTextW(control));
}

}  // namespace

// ---- Characters beyond the code page ----

void HideWideChar(TMessageRecord& message) {
  // Code that looks at the low word as an 8-bit key sees 255 while the real code waits in the high
  // word: 0x0416 becomes 0x041600FF. Codes below 256 stay as they are.
  const WPARAM code = message.WParam & 0xFFFF;
  if (code < 256) return;
  message.WParam = (code << 16) | 255;
}

void RestoreWideChar(TMessageRecord& message) {
  // An empty high word means that nothing was hidden, so a real 255 typed by the user passes
  // unchanged.
  const WPARAM kept = (message.WParam >> 16) & 0xFFFF;
  if (kept == 0) return;
  const WPARAM code = message.WParam & 0xFFFF;
  // A low word still at 255 means no handler replaced the key, and the kept code returns:
  // 0x041600FF gives 0x0416. If a handler set 'A', 0x04160041 gives 0x41, so its choice wins over
  // the original character.
  message.WParam = code == 255 ? kept : code;
}

LRESULT NotifyFormatFor(win::HWND window) {
  // During CreateWindowExW the question can come before the window is set up as a Unicode window,
  // so the control being made is answered for as Unicode too.
  const bool creating = gCreatingWideControl && gCreatingWideControl->HandleAllocated() &&
                        gCreatingWideControl->Handle() == window;
  return win::IsWindowUnicode(window) || creating ? win::NFR_UNICODE : win::NFR_ANSI;
}

// ---- The trap ----

TWinControlTrap::TWinControlTrap(TWinControl* control) : TComponent(control), control_(control) {
  // In front of the control's message chain for the control's life.
  savedWindowProc_ = control->WindowProc;
  // The old procedure must be copied before this assignment; otherwise the saved link would be the
  // trap itself and passing a message on would never end.
  control->WindowProc = [this](TMessageRecord& message) { TrapWindowProc(message); };
}

TWinControlTrap::~TWinControlTrap() = default;

void TWinControlTrap::Notification(TComponent* component, TNotifyOperation operation) {
  TComponent::Notification(component, operation);
  // The other methods test control_ for null, so once the control is removed the trap only passes
  // messages on.
  if (operation == TNotifyOperation::opRemove && component == control_) control_ = nullptr;
}

void TWinControlTrap::CreateWideWindow(const TCreateParams& params) {
  const std::u16string className = RegisterWideClass(params);
  // The outer control is put back after the call, so a wide control created while this one is
  // handling its creation messages does not lose the outer one's mark.
  TWinControl* const outer = gCreatingWideControl;
  gCreatingWideControl = control_;
  // No title: the wide text comes after creation.
  const win::HWND window =
      win::CreateWindowExW(params.ExStyle, className.c_str(), u"", params.Style, params.X, params.Y, params.Width,
                           params.Height, params.WndParent, 0, params.WindowClass.hInstance, params.Param);
  gCreatingWideControl = outer;
  // The entry is installed only if the window exists and was bound to this control; otherwise
  // window_ and the old procedure keep their previous values.
  if (!window || !control_ || control_->Handle() != window) return;
  // Every message the window system delivers now passes the entry first.
  window_ = window;
  // Read before the entry replaces it, since EntryProc passes each message on to this procedure.
  // Messages during creation came before this point, so TrapWindowProc gave them no special
  // treatment.
  oldWndProc_ = win::GetWindowProc(window);
  win::SetWindowLongPtrW(window, win::GWL_WNDPROC, win::WndProcToLong(win::WNDPROC::Bind(&EntryProc, this)));
}

LRESULT TWinControlTrap::EntryProc(void* object, win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* trap = static_cast<TWinControlTrap*>(object);
  // Tells the next TrapWindowProc call that its message came through the window and was not
  // performed directly on the control by the framework.
  trap->entered_ = true;
  return win::CallWindowProcW(trap->oldWndProc_, window, msg, wParam, lParam);
}

void TWinControlTrap::TrapWindowProc(TMessageRecord& message) {
  const bool fromWindow = entered_;
  // Cleared at once, so that requests the framework performs while this message is being handled
  // are not taken for messages from the window.
  entered_ = false;
  if (control_ && control_->HandleAllocated() && control_->Handle() == window_) {
    // The framework's own 8-bit text requests: the window system converts them and they come
    // back through the window.
    if (!fromWindow && IsTextMessage(message.Msg)) {
      // SendMessageA to a Unicode window converts the text. The message then returns through
      // EntryProc with the flag set, so it skips this branch and goes down the saved chain instead
      // of being sent again.
      message.Result = win::SendMessageA(window_, message.Msg, message.WParam, message.LParam);
      return;
    }
    if (!fromWindow && message.Msg == win::EM_GETLINE) {
      // The UTF-16 request made in there also comes back through EntryProc, so it does not reach
      // this branch a second time.
      message.Result = EightBitLine(window_, message.WParam, message.LParam);
      return;
    }
    if (message.Msg == win::WM_CHAR) {
      // Only a character from the window can be compared with the queued one; a WM_CHAR performed
      // by the framework has no queued message of its own. Recovery has to come before hiding,
      // which moves the code to the high word.
      if (fromWindow) RecoverWideChar(window_, message);
      HideWideChar(message);
    }
  }
  if (savedWindowProc_) savedWindowProc_(message);
}

// True means that the message is answered and the inherited handler must not run. WM_CHAR gives
// false on purpose: only its character is put back, the end of the path begun by HideWideChar in
// TrapWindowProc, and the inherited handler still has to deliver it.
bool TWinControlTrap::DefaultHandler(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_NOTIFYFORMAT:
      // WParam names the window that asks. Window handles have 32 significant bits, so the
      // narrowing loses nothing.
      message.Result = NotifyFormatFor(win::HWND(static_cast<uint32_t>(message.WParam)));
      return true;
    case win::WM_CHAR: RestoreWideChar(message); return false;
    default: return false;
  }
}

// ---- Published tables ----

const TClassInfo& TEditW::StaticClass() {
  // Built on the first call and kept for the program's life, so the returned reference stays valid
  // and each call gives the same object. The other StaticClass methods work alike.
  static const TClassInfo info = ClassInfoOf<TEditW, TEdit>("TEditW");
  return info;
}
const TClassInfo& TMemoW::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMemoW, TMemo>("TMemoW");
  return info;
}
const TClassInfo& TComboBoxW::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TComboBoxW, TComboBox>("TComboBoxW");
  return info;
}
const TClassInfo& TListBoxW::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TListBoxW, TListBox>("TListBoxW");
  return info;
}
const TClassInfo& TLabelW::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TLabelW, TLabel>("TLabelW");
  return info;
}

std::span<const TClassInfo* const> WideControlClasses() {
  // Static, because the returned span only points at this array.
  static const TClassInfo* const classes[] = {&TComboBoxW::StaticClass(), &TEditW::StaticClass(),
                                              &TLabelW::StaticClass(), &TListBoxW::StaticClass(),
                                              &TMemoW::StaticClass()};
  return classes;
}

// ---- TEditW ----

TEditW::TEditW(TComponent* owner) : TEdit(owner), trap_(new TWinControlTrap(this)) {}

std::u16string TEditW::GetTextW() { return WindowTextW(*this); }
void TEditW::SetTextW(const std::u16string& s) { SetWindowTextWide(*this, s); }

// Sent straight to the window in UTF-16, so it enters through EntryProc and is not taken for an
// 8-bit request. The 0 means that the replacement can't be undone.
void TEditW::ReplaceSelW(const std::u16string& s) {
  if (const win::HWND window = GetHandle())
    win::SendMessageW(window, win::EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TEditW::CreateWindowHandle(const TCreateParams& params) { trap_->CreateWideWindow(params); }

void TEditW::CreateWnd() {
  // Copied before the inherited creation, so that whatever happens to the field meanwhile does not
  // matter. It is used only when no wide text was saved.
  const std::string before = TextField();
  TEdit::CreateWnd();
  RestoreText(*this, savedText_, before);
}

void TEditW::DestroyWnd() {
  // The text has to be read while the window still exists.
  SaveText(*this, savedText_);
  TEdit::DestroyWnd();
}

void TEditW::DefaultHandler(TMessageRecord& message) {
  // The trap goes first, so that for WM_CHAR the inherited handler already sees the full
  // character.
  if (!trap_->DefaultHandler(message)) TEdit::DefaultHandler(message);
}

// ---- TMemoW ----

TMemoW::TMemoW(TComponent* owner) : TMemo(owner), trap_(new TWinControlTrap(this)) {}

std::u16string TMemoW::GetTextW() { return WindowTextW(*this); }
void TMemoW::SetTextW(const std::u16string& s) { SetWindowTextWide(*this, s); }

void TMemoW::ReplaceSelW(const std::u16string& s) {
  if (const win::HWND window = GetHandle())
    win::SendMessageW(window, win::EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TMemoW::CreateWindowHandle(const TCreateParams& params) { trap_->CreateWideWindow(params); }

void TMemoW::CreateWnd() {
  // The same order as in TEditW: copy the 8-bit text, create, then restore.
  const std::string before = TextField();
  TMemo::CreateWnd();
  RestoreText(*this, savedText_, before);
}

void TMemoW::DestroyWnd() {
  // Keeps the UTF-16 text over a re-creation, so characters outside the code page are not lost.
  SaveText(*this, savedText_);
  TMemo::DestroyWnd();
}

void TMemoW::DefaultHandler(TMessageRecord& message) {
  if (!trap_->DefaultHandler(message)) TMemo::DefaultHandler(message);
}

// ---- TComboBoxW ----

TComboBoxW::TComboBoxW(TComponent* owner) : TComboBox(owner), trap_(new TWinControlTrap(this)) {}

std::u16string TComboBoxW::GetTextW() { return WindowTextW(*this); }
void TComboBoxW::SetTextW(const std::u16string& s) { SetWindowTextWide(*this, s); }

void TComboBoxW::GetItemsW(TWideStringList& list) { ReadItemsW(GetHandle(), kComboItemMessages, list); }

void TComboBoxW::SetItemsW(const TWideStringList& list) {
  if (const win::HWND window = GetHandle()) WriteItemsW(*Items(), window, kComboItemMessages, list);
}

void TComboBoxW::CreateWindowHandle(const TCreateParams& params) { trap_->CreateWideWindow(params); }

void TComboBoxW::CreateWnd() {
  const std::string before = TextField();
  TComboBox::CreateWnd();
  if (!HandleAllocated()) return;
  // The edit child's procedure set again through the UTF-16 function: a Unicode window.
  if (const win::HWND edit = EditHandle())
    win::SetWindowLongPtrW(edit, win::GWL_WNDPROC, win::GetWindowLongPtrA(edit, win::GWL_WNDPROC));
  // Items come before the text, because resetting the content of a combo box also clears its edit
  // field; text restored earlier would be lost.
  if (savedItems_) {
    const std::unique_ptr<TWideStringList> items = std::move(savedItems_);
    SetItemsW(*items);
  }
  RestoreText(*this, savedText_, before);
}

void TComboBoxW::DestroyWnd() {
  if (HandleAllocated()) {
    // An empty list saves nothing, and CreateWnd then skips the refill. Items and text are both
    // read before the inherited call destroys the window.
    if (Items()->GetCount() > 0) {
      savedItems_ = std::make_unique<TWideStringList>();
      GetItemsW(*savedItems_);
    }
    SaveText(*this, savedText_);
  }
  TComboBox::DestroyWnd();
}

void TComboBoxW::DefaultHandler(TMessageRecord& message) {
  if (!trap_->DefaultHandler(message)) TComboBox::DefaultHandler(message);
}

void TComboBoxW::ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous) {
  // The edit child has its own procedure and its messages do not pass the trap, so the character
  // handling is repeated here. It depends on the child really being a Unicode window.
  const bool unicode = win::IsWindowUnicode(child);
  // The call must match the kind of window, since the A and W forms treat the character and text
  // parameters differently.
  auto callChild = [&] {
    message.Result = unicode ? win::CallWindowProcW(previous, child, message.Msg, message.WParam, message.LParam)
                             : win::CallWindowProcA(previous, child, message.Msg, message.WParam, message.LParam);
  };
  switch (message.Msg) {
    case win::WM_CHAR: {
      if (unicode) {
        RecoverWideChar(child, message);
        HideWideChar(message);
      }
      // The key handler sees the hidden form, with 255 in the low word for a wide character. If it
      // consumes the key, the child never gets the message.
      if (DoKeyPress(message)) return;
      // Must come after the key handler and before the child's call, so that the edit inserts the
      // real character or the handler's replacement.
      if (unicode) RestoreWideChar(message);
      const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
      // With the list open, Enter and Escape only close it and are not passed to the edit.
      if ((key == VK_RETURN || key == VK_ESCAPE) && GetDroppedDown()) {
        SetDroppedDown(false);
        return;
      }
      callChild();
      return;
    }
    case win::WM_SETTEXT:
    case win::WM_GETTEXT:
    case win::WM_GETTEXTLENGTH:
    case win::EM_REPLACESEL:
    case win::WM_IME_COMPOSITION:
      // For a Unicode child these go directly to its previous procedure, so their text does not
      // pass the inherited handling. Other children take the inherited way below.
      if (unicode) {
        callChild();
        return;
      }
      break;
    default: break;
  }
  TComboBox::ChildWndProc(message, child, previous);
}

// ---- TListBoxW ----

TListBoxW::TListBoxW(TComponent* owner) : TListBox(owner), trap_(new TWinControlTrap(this)) {}

void TListBoxW::SetItemsW(const TWideStringList& list) {
  if (const win::HWND window = GetHandle()) WriteItemsW(*Items(), window, kListItemMessages, list);
}

void TListBoxW::GetItemsW(TWideStringList& list) { ReadItemsW(GetHandle(), kListItemMessages, list); }

void TListBoxW::CreateWindowHandle(const TCreateParams& params) { trap_->CreateWideWindow(params); }

void TListBoxW::CreateWnd() {
  TListBox::CreateWnd();
  // Without saved items there is no index to restore either, since DestroyWnd saves the two
  // together.
  if (!HandleAllocated() || !savedItems_) return;
  const std::unique_ptr<TWideStringList> items = std::move(savedItems_);
  SetItemsW(*items);
  // The selection can be set only after the items are back, because filling the list starts by
  // emptying it.
  SetItemIndex(savedIndex_);
}

void TListBoxW::DestroyWnd() {
  // The index is taken with the items while the window still exists; an empty list leaves both
  // unsaved.
  if (HandleAllocated() && Items()->GetCount() > 0) {
    savedItems_ = std::make_unique<TWideStringList>();
    GetItemsW(*savedItems_);
    savedIndex_ = GetItemIndex();
  }
  TListBox::DestroyWnd();
}

void TListBoxW::DefaultHandler(TMessageRecord& message) {
  if (!trap_->DefaultHandler(message)) TListBox::DefaultHandler(message);
}

// ---- TLabelW ----

TLabelW::TLabelW(TComponent* owner) : TLabel(owner), trap_(new TWinControlTrap(this)) {}

std::u16string TLabelW::GetTextW() { return WindowTextW(*this); }
void TLabelW::SetTextW(const std::u16string& s) { SetWindowTextWide(*this, s); }

void TLabelW::CreateWindowHandle(const TCreateParams& params) { trap_->CreateWideWindow(params); }

void TLabelW::CreateWnd() {
  // A label goes through the same steps as the edit, since it too has a window made by the trap.
  const std::string before = TextField();
  TLabel::CreateWnd();
  RestoreText(*this, savedText_, before);
}

void TLabelW::DestroyWnd() {
  // Must precede the inherited call, after which there is no window to read from.
  SaveText(*this, savedText_);
  TLabel::DestroyWnd();
}

void TLabelW::DefaultHandler(TMessageRecord& message) {
  if (!trap_->DefaultHandler(message)) TLabel::DefaultHandler(message);
}

}  // namespace qv
