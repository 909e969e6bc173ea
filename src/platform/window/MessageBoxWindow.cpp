// The visible message box: a captioned pop-up with an icon, the text and a row of buttons, run
// in a modal loop of its own while the thread's other windows are disabled.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/NonClient.h"
#include "platform/window/StdControlsInternal.h"
#include "platform/window/WindowMetrics.h"

namespace qv::win {
namespace {

constexpr int32_t kMargin = 12;
constexpr int32_t kTextWidth = 400;  // the widest a line of text runs before it wraps
constexpr int32_t kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
constexpr int32_t kMinClientWidth = 160;

struct TBoxButton {
  int Id;
  const char16_t* Label;
};

std::vector<TBoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default: return {{IDOK, u"OK"}};
  }
}

uintptr_t IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
  }
}

// One open box: what its procedure and its loop share.
struct TBoxState {
  const TMessageBoxRequest* Request = nullptr;
  std::vector<HWND> Buttons;
  HICON Icon = 0;
  TRect TextRect;
  int Answer = 0;
  bool Ended = false;
};

TBoxState* StateOf(HWND box) { return reinterpret_cast<TBoxState*>(GetWindowLongPtrW(box, GWL_USERDATA)); }

// What Esc and the close command answer: Cancel when there is one, OK for a lone OK button,
// else nothing (0).
int EscapeAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return 0;
  }
}

void End(TBoxState& s, int answer) {
  if (answer == 0 || s.Ended) return;
  s.Answer = answer;
  s.Ended = true;
}

// Moves the focus and the default look to the button at index.
void FocusButton(TBoxState& s, size_t index) {
  for (size_t i = 0; i < s.Buttons.size(); ++i) {
    SendMessageW(s.Buttons[i], BM_SETSTYLE, i == index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
  }
  SetFocus(s.Buttons[index]);
}

LRESULT BoxProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TBoxState* s = StateOf(wnd);
  switch (msg) {
    case WM_COMMAND:
      if (s && ((wp >> 16) & 0xFFFF) == BN_CLICKED) End(*s, static_cast<int>(wp & 0xFFFF));
      return 0;
    case WM_CLOSE:
      if (s) End(*s, EscapeAnswer(s->Request->Type));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(wnd, ps);
      if (dc && s) {
        if (s->Icon) DrawIcon(dc, kMargin, kMargin, s->Icon);
        detail::TControlFont font(wnd, dc);
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
        TRect r = s->TextRect;
        const std::u16string& text = s->Request->Text;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      }
      EndPaint(wnd, ps);
      return 0;
    }
    default: return DefWindowProcW(wnd, msg, wp, lp);
  }
}

void EnsureBoxClass() {
  const std::u16string name(kMessageBoxClassName, kMessageBoxClassName + sizeof kMessageBoxClassName - 1);
  WNDCLASSW existing;
  if (GetClassInfoW(0, name.c_str(), existing)) return;
  WNDCLASSW wc;
  wc.lpfnWndProc = &BoxProc;
  wc.cbWndExtra = detail::kControlExtra;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  RegisterClassW(wc);
}

// The extent of the wrapped text in the box's font.
TRect MeasureText(const std::u16string& text) {
  TRect r{0, 0, kTextWidth, 0};
  const HDC dc = GetDC(HWND());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
  gdi::SelectObject(dc, old);
  ReleaseDC(HWND(), dc);
  return r;
}

bool CollectEnabled(HWND wnd, LPARAM list) {
  if (IsWindowEnabled(wnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
  return true;
}

// Tab, Shift+Tab and the arrows move between the buttons; Enter and Esc answer. True when the
// key was the box's.
bool BoxKey(TBoxState& s, const MSG& m) {
  const WPARAM vk = m.wParam;
  const HWND focus = GetFocus();
  const auto it = std::find(s.Buttons.begin(), s.Buttons.end(), focus);
  const size_t at = it == s.Buttons.end() ? 0 : static_cast<size_t>(it - s.Buttons.begin());
  const size_t n = s.Buttons.size();
  switch (vk) {
    case VK_RETURN: {
      // The focused button is the one drawn as default.
      HWND chosen = s.Buttons[at];
      for (HWND b : s.Buttons) {
        if ((static_cast<uint32_t>(GetWindowLongW(b, GWL_STYLE)) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) chosen = b;
      }
      End(s, GetDlgCtrlID(chosen));
      return true;
    }
    case VK_ESCAPE: End(s, EscapeAnswer(s.Request->Type)); return true;
    case VK_TAB: FocusButton(s, (GetKeyState(VK_SHIFT) < 0) ? (at + n - 1) % n : (at + 1) % n); return true;
    case VK_LEFT:
    case VK_UP: FocusButton(s, (at + n - 1) % n); return true;
    case VK_RIGHT:
    case VK_DOWN: FocusButton(s, (at + 1) % n); return true;
    default: return false;
  }
}

}  // namespace

int ShowMessageBoxWindow(const TMessageBoxRequest& request) {
  EnsureBoxClass();
  RegisterStandardControlClasses();
  TBoxState state;
  state.Request = &request;
  const std::vector<TBoxButton> buttons = ButtonsOf(request.Type);
  const uintptr_t iconId = IconOf(request.Type);
  state.Icon = iconId ? LoadIconW(0, MakeIntResourceW(iconId)) : 0;

  // Layout: the icon at the top left, the text beside it (centred against a taller icon), the
  // buttons centred in a row below.
  const TRect measured = MeasureText(request.Text);
  const int32_t textLeft = kMargin + (state.Icon ? kIconSize + kMargin : 0);
  const int32_t bodyHeight = std::max(measured.Height(), state.Icon ? kIconSize : 0);
  const int32_t textTop = kMargin + (bodyHeight - measured.Height()) / 2;
  state.TextRect = {textLeft, textTop, textLeft + measured.Width(), textTop + measured.Height()};
  const auto count = static_cast<int32_t>(buttons.size());
  const int32_t rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int32_t clientWidth = std::max({state.TextRect.Right + kMargin, rowWidth + 2 * kMargin, kMinClientWidth});
  const int32_t rowTop = kMargin + bodyHeight + kMargin;
  const int32_t clientHeight = rowTop + kButtonHeight + kMargin;

  const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  TRect frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, false, WS_EX_DLGMODALFRAME);
  const HWND owner = IsWindow(request.Owner) ? request.Owner : HWND();
  const TRect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  TRect around = screen;
  if (owner) GetWindowRect(owner, around);
  // Centred, but kept on the screen where it fits.
  const int32_t x = std::max(screen.Left, std::min(around.Left + (around.Width() - frame.Width()) / 2,
                                                   screen.Right - frame.Width()));
  const int32_t y = std::max(screen.Top, std::min(around.Top + (around.Height() - frame.Height()) / 2,
                                                  screen.Bottom - frame.Height()));

  // The thread's windows are disabled while the box is open, and enabled again however the
  // loop ends.
  struct TDisabled {
    std::vector<HWND> Windows;
    TDisabled() {
      EnumThreadWindows(&CollectEnabled, reinterpret_cast<LPARAM>(&Windows));
      for (HWND w : Windows) EnableWindow(w, false);
    }
    ~TDisabled() {
      for (HWND w : Windows) EnableWindow(w, true);
    }
    TDisabled(const TDisabled&) = delete;
    TDisabled& operator=(const TDisabled&) = delete;
  };
  std::optional<TDisabled> disabled(std::in_place);
  struct TBoxWindow {
    HWND Handle;
    ~TBoxWindow() {
      if (Handle) DestroyWindow(Handle);
    }
  };

  const TBoxWindow boxWindow{CreateWindowExW(WS_EX_DLGMODALFRAME, u"#32770", request.Caption.c_str(), style, x, y,
                                   frame.Width(), frame.Height(), owner, 0, 0, nullptr)};
  const HWND box = boxWindow.Handle;
  int answer = DefaultMessageBoxAnswer(request.Type);
  if (box) {
    SetWindowLongPtrW(box, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    const auto defIndex = static_cast<size_t>(std::min<int32_t>(static_cast<int32_t>((request.Type >> 8) & 0xF), count - 1));
    int32_t bx = (clientWidth - rowWidth) / 2;
    for (const TBoxButton& button : buttons) {
      const HWND b = CreateWindowExW(0, u"BUTTON", button.Label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                     bx, rowTop, kButtonWidth, kButtonHeight, box,
                                     static_cast<uintptr_t>(button.Id), 0, nullptr);
      state.Buttons.push_back(b);
      bx += kButtonWidth + kButtonGap;
    }
    ShowWindow(box, SW_SHOW);
    FocusButton(state, defIndex);
    MSG m;
    while (!state.Ended && IsWindow(box)) {
      const int got = GetMessageW(m, HWND(), 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      const bool inBox = m.hwnd == box || IsChild(box, m.hwnd);
      if (inBox && m.message == WM_KEYDOWN && BoxKey(state, m)) continue;
      TranslateMessage(m);
      DispatchMessageW(m);
    }
    if (state.Ended) answer = state.Answer;
  }
  // The owner is enabled before the box goes, so that the activation returns to it.
  if (box) SetWindowLongPtrW(box, GWL_USERDATA, 0);
  disabled.reset();
  return answer;
}

IMessageBoxHost& WindowMessageBoxHost() {
  class THost final : public IMessageBoxHost {
   public:
    int Show(const TMessageBoxRequest& request) override { return ShowMessageBoxWindow(request); }
    void Beep(UINT) override {}
  };
  static THost host;
  return host;
}

}  // namespace qv::win
