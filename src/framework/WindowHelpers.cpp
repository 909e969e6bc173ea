// The small window helpers the framework shares: the thread's windows disabled around modal
// work, the front window, focus notifications, utility windows, shift states, the accelerator
// test, and where the pointer is.
#include <string_view>

#include "foundation/CompareText.h"
#include "framework/Forms.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

// DisableThreadWindows's state: the window to keep and the list so far. An enclosing call's
// state is saved and restored around a nested one.
struct TDisableState {
  win::HWND Keep;
  TDisabledWindows* List = nullptr;
};
// DisableOne finds its state here, not through its LPARAM, which is passed as 0. The pointer must
// therefore stay set for the whole enumeration.
TDisableState*& CurrentDisable() {
  static TDisableState* state = nullptr;
  return state;
}

bool DisableOne(win::HWND window, LPARAM) {
  TDisableState& state = *CurrentDisable();
  // Windows that are already disabled are left off the list, so EnableThreadWindows does not
  // enable something that was disabled before the call.
  if (window != state.Keep && win::IsWindowVisible(window) && win::IsWindowEnabled(window)) {
    auto* entry = new TDisabledWindows;
    entry->Next = state.List;
    entry->Window = window;
    // The entry is linked before the window is disabled, so the list already covers the window if
    // the enumeration is abandoned by an exception.
    state.List = entry;
    win::EnableWindow(window, false);
  }
  return true;
}

uint32_t& FocusChanges() {
  static uint32_t count = 0;
  return count;
}

// FirstNonTopmostWindow's search.
struct TFrontSearch {
  win::HWND Skip;
  win::HWND App;
  win::HWND Topmost;
  win::HWND Found;
};

bool FindFront(win::HWND window, LPARAM param) {
  auto& s = *reinterpret_cast<TFrontSearch*>(param);
  if (window == s.Skip || window == s.App || !win::IsWindowVisible(window) ||
      !win::IsWindowEnabled(window))
    return true;
  if (static_cast<uint32_t>(win::GetWindowLongA(window, win::GWL_EXSTYLE)) & win::WS_EX_TOPMOST) {
    // The first usable topmost window is only a fallback. The search goes on until an ordinary
    // window is found, and returning false then ends the enumeration.
    if (!s.Topmost) s.Topmost = window;
    return true;
  }
  s.Found = window;
  return false;
}

struct TThreadSearch {
  win::HWND Wanted;
  bool Found = false;
};

bool FindThreadWindow(win::HWND window, LPARAM param) {
  auto& s = *reinterpret_cast<TThreadSearch*>(param);
  if (window != s.Wanted) return true;
  s.Found = true;
  return false;
}

constexpr const char* kUtilWindowClass = "TPUtilWindow";

}  // namespace

// ---- Disabling the thread's windows ----

TDisabledWindows* DisableThreadWindows(win::HWND keep) {
  // The state lives on this call's stack, so the shared pointer is put back on both ways out. The
  // caller owns the returned list and hands it to EnableThreadWindows, which also frees it;
  // nullptr means no window was disabled.
  TDisableState state;
  state.Keep = keep;
  TDisableState* enclosing = CurrentDisable();
  CurrentDisable() = &state;
  try {
    win::EnumThreadWindows(&DisableOne, 0);
  } catch (...) {
    CurrentDisable() = enclosing;
    // Windows disabled before the failure are enabled again, since the caller never receives the
    // list.
    EnableThreadWindows(state.List);
    throw;
  }
  CurrentDisable() = enclosing;
  return state.List;
}

void EnableThreadWindows(TDisabledWindows* list) {
  while (list) {
    TDisabledWindows* next = list->Next;
    // A window may have been destroyed while the list was held; its entry is still freed.
    if (win::IsWindow(list->Window)) win::EnableWindow(list->Window, true);
    delete list;
    list = next;
  }
}

win::HWND FirstNonTopmostWindow(win::HWND skip) {
  TFrontSearch search;
  search.Skip = skip;
  if (TApp* app = Application()) search.App = app->Handle();
  win::EnumThreadWindows(&FindFront, reinterpret_cast<LPARAM>(&search));
  // The result is a null handle when neither kind of window was found.
  return search.Found ? search.Found : search.Topmost;
}

// ---- Focus ----

uint32_t FocusChangeCount() { return FocusChanges(); }
void NoteFocusChange() { ++FocusChanges(); }
void SetFocusChangeCount(uint32_t count) { FocusChanges() = count; }

bool SendFocusNotification(win::HWND window, uint32_t msg) {
  // The count tells whether focus moved while the message was handled. If it was 7 and a handler's
  // focus change calls NoteFocusChange, it is 8 afterwards and the result is false.
  // SetFocusChangeCount can put an earlier count back, which hides the changes made in between.
  const uint32_t before = FocusChanges();
  win::SendMessageA(window, msg, 0, 0);
  return FocusChanges() == before;
}

bool IsActiveWindowOfThread() {
  TThreadSearch search;
  search.Wanted = win::GetForegroundWindow();
  // There may be no foreground window at all, for instance while activation is passing between
  // windows. One that belongs to another thread is not met by the enumeration and also gives
  // false.
  if (!search.Wanted) return false;
  win::EnumThreadWindows(&FindThreadWindow, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// ---- Utility windows ----

win::HWND CreateUtilityWindow(TMessageMethod method) {
  win::WNDCLASSA existing;
  const bool registered = win::GetClassInfoA(0, kUtilWindowClass, existing);
  // The class must carry the default procedure, because each window gets its own method procedure
  // later. A class registered under this name with another procedure is replaced.
  if (!registered || existing.lpfnWndProc != win::WNDPROC(&win::DefWindowProcA)) {
    if (registered) win::UnregisterClassA(kUtilWindowClass, 0);
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = kUtilWindowClass;
    win::RegisterClassA(wc);
  }
  const win::HWND window = win::CreateWindowExA(win::WS_EX_TOOLWINDOW, kUtilWindowClass, "",
                                                win::WS_POPUP, 0, 0, 0, 0, win::HWND(), 0, 0,
                                                nullptr);
  // The method is attached after creation, so it does not see creation messages such as WM_CREATE.
  // Without a method the window keeps the default procedure.
  if (window && method.Fn)
    win::SetWindowLongPtrA(window, win::GWL_WNDPROC, win::WndProcToLong(CreateMethodThunk(method)));
  return window;
}

void DestroyUtilityWindow(win::HWND window) {
  if (!win::IsWindow(window)) return;
  // The order matters: the procedure is read while the window still exists, the default one is put
  // back so that the messages of destruction do not reach the method, and the thunk is released
  // once no window uses it.
  const win::WNDPROC thunk = win::GetWindowProc(window);
  win::SetWindowLongPtrA(window, win::GWL_WNDPROC,
                         win::WndProcToLong(win::WNDPROC(&win::DefWindowProcA)));
  win::DestroyWindow(window);
  ReleaseMethodThunk(thunk);  // nothing for a procedure that is not a method procedure
}

// ---- Shift states and accelerators ----

TShiftState MouseKeysToShiftState(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & win::MK_SHIFT) shift |= ssShift;
  if (keys & win::MK_CONTROL) shift |= ssCtrl;
  if (keys & win::MK_LBUTTON) shift |= ssLeft;
  if (keys & win::MK_RBUTTON) shift |= ssRight;
  if (keys & win::MK_MBUTTON) shift |= ssMiddle;
  // The mouse message's key flags do not include Alt, so it is read from the key state, where a
  // negative value means the key is down.
  if (win::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

TShiftState KeyFlagsToShiftState(LPARAM keyData) {
  TShiftState shift = 0;
  if (win::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (win::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  // Alt comes from the key message itself, while Shift and Ctrl come from the key state.
  if (keyData & 0x20000000) shift |= ssAlt;
  return shift;
}

bool HasAccelerator(char key, std::string_view caption) {
  const size_t amp = caption.find('&');
  // An ampersand at the very end marks no character. In "Save &As" the ampersand is at 5, so 'A'
  // at 6 is compared, and both 'a' and 'A' match.
  if (amp == std::string_view::npos || amp + 1 >= caption.size()) return false;
  return UpperCharLocale(caption[amp + 1]) == UpperCharLocale(key);
}

// ---- Where the pointer is ----

TRect MainScreenRect() {
  win::HWND window;
  if (TApp* app = Application()) {
    if (app->MainForm() && app->MainForm()->HandleAllocated())
      window = app->MainForm()->Handle();
    else
      window = app->Handle();
  }
  // The monitor of the main form's window is preferred, then that of the application's window,
  // then the primary one. If its details cannot be read, the system's screen size stands in.
  win::HMONITOR monitor = window ? win::MonitorFromWindow(window, win::MONITOR_DEFAULTTONEAREST) : 0;
  if (!monitor) monitor = win::MonitorFromPoint(TPoint{0, 0}, win::MONITOR_DEFAULTTOPRIMARY);
  win::MONITORINFO info;
  if (!win::GetMonitorInfoA(monitor, &info))
    return TRect{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                 win::GetSystemMetrics(win::SM_CYSCREEN)};
  return info.rcMonitor;
}

TPoint GetCursorPoint() {
  TPoint point;
  win::GetCursorPos(point);
  return point;
}

TPoint GetCursorPointInControl(TWinControl* control) {
  TPoint point = GetCursorPoint();
  // Without a control the point stays in screen coordinates.
  return control ? control->ScreenToClient(point) : point;
}

bool IsCursorOverControl(TControl* control) {
  if (!control) return false;
  const TPoint origin = control->GetClientOrigin();
  const TPoint point = GetCursorPoint();
  // The right and bottom edges are excluded: with an origin of 100 and a width of 50, x from 100
  // to 149 is inside.
  return point.X >= origin.X && point.X < origin.X + control->Width() && point.Y >= origin.Y &&
         point.Y < origin.Y + control->Height();
}

TRect NormalPositionToWindowRect(win::HWND window, const TRect& rect) {
  TRect current;
  win::WINDOWPLACEMENT placement;
  if (!win::GetWindowRect(window, current) || !win::GetWindowPlacement(window, &placement))
    return rect;
  // The offset between the two coordinate systems is taken from the window itself. If it stands at
  // Top 140 and its normal position says 100, dy is 40, and a rectangle from 10 to 60 becomes 50
  // to 100.
  const int32_t dx = current.Left - placement.rcNormalPosition.Left;
  const int32_t dy = current.Top - placement.rcNormalPosition.Top;
  return TRect{rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
}

}  // namespace qv
