// The default window procedure's handling of activation, cursor, mouse and key messages: what
// the core's DefWindowProc leaves to it.
#include <atomic>

#include "platform/window/MenuInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win::detail {

namespace {

HWND DefParentOf(const TWindow& w) { return (w.Style & WS_CHILD) ? w.Parent : HWND(); }

LRESULT DefSendAs(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  return unicode ? SendMessageW(wnd, msg, wp, lp) : SendMessageA(wnd, msg, wp, lp);
}

// Virtual keys the default handling knows.
constexpr WPARAM kDefVkShift = 0x10, kDefVkControl = 0x11, kDefVkMenu = 0x12, kDefVkApps = 0x5D,
                 kDefVkF1 = 0x70, kDefVkF4 = 0x73, kDefVkF10 = 0x79;
// lParam bits of key messages: Alt held, the key down before.
constexpr LPARAM kDefAltBit = LPARAM(1) << 29, kDefRepeatBit = LPARAM(1) << 30;

std::atomic<TKeyDownQuery> gKeyDownQuery{nullptr};

bool KeyIsDown(int vk) {
  const TKeyDownQuery query = gKeyDownQuery.load();
  return query && query(vk);
}

// Alt went down and no other key since: its release opens the keyboard menu.
bool& AltAlone() {
  thread_local bool alone = false;
  return alone;
}

// F10 went down and no other key since: its release opens the keyboard menu, or with Shift the
// context menu, as the Menu key's release does. Which of the two is decided by the press, when
// Shift is held for certain: a user (or a tool) may let Shift go before F10.
enum class TF10Press { None, Alone, WithShift };
TF10Press& F10Press() {
  thread_local TF10Press press = TF10Press::None;
  return press;
}

LPARAM DefPackPoint(TPoint p) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(p.X)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16));
}

// The keyboard's context menu: no point.
constexpr LPARAM kNoPoint = static_cast<LPARAM>(0xFFFFFFFFu);

// The window that hears what a window's default handling passes on: a child's parent, a
// top-level window's owner (owner true) or nothing.
HWND PassedTo(const TWindow& w, bool owner) {
  if (w.Style & WS_CHILD) return w.Parent;
  return owner ? w.Owner : HWND();
}

// The context menu asked for at a point of the window's own caption or system-menu icon: the
// system menu opens there (its states refreshed as for Alt+Space; either button chooses) and
// the choice comes back as WM_SYSCOMMAND, with the point when the mouse chose. False when the
// point lies elsewhere (or came from the keyboard), so the request goes on as before.
bool ContextMenuOnCaption(const TWindowPtr& w, LPARAM lp) {
  if (lp == kNoPoint || !(w->Style & WS_SYSMENU)) return false;
  const HWND wnd = w->Handle;
  const LRESULT hit = SendMessageW(wnd, WM_NCHITTEST, 0, lp);
  if (hit != HTCAPTION && hit != HTSYSMENU) return false;
  const HMENU menu = GetSystemMenu(wnd, false);
  if (!menu) return false;
  const TPoint at{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  const int command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.X, at.Y, 0, wnd, nullptr);
  if (command == 0 || !IsWindow(wnd)) return true;
  const UINT last = CurrentQueue()->Last.message;
  const bool byKey = last >= WM_KEYFIRST && last <= WM_KEYLAST;
  LPARAM point = 0;
  if (!byKey) {
    TPoint p;
    GetCursorPos(p);
    point = DefPackPoint(p);
  }
  PostMessageW(wnd, WM_SYSCOMMAND, static_cast<WPARAM>(command), point);
  return true;
}

}  // namespace

bool DefaultHandlingMore(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool unicode,
                         LRESULT& result) {
  result = 0;
  if (IconMessage(w, msg, wp, lp, result)) return true;
  switch (msg) {
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE: return DefUiStateMessage(w, msg, wp, lp, unicode, result);
    case WM_ACTIVATE:
      DefaultActivate(w->Handle, wp);
      return true;
    case WM_NCACTIVATE:
      result = 1;
      return true;
    case WM_MOUSEACTIVATE:
      // The parents decide first.
      if (const HWND parent = DefParentOf(*w)) {
        result = DefSendAs(parent, WM_MOUSEACTIVATE, wp, lp, unicode);
        if (result) return true;
      }
      result = MA_ACTIVATE;
      return true;
    case WM_SETCURSOR: {
      // The parents decide first; then the class cursor in the client area, the sizing
      // cursors on a sizing border and the arrow elsewhere.
      if (const HWND parent = DefParentOf(*w)) {
        result = DefSendAs(parent, WM_SETCURSOR, wp, lp, unicode);
        if (result) return true;
      }
      const LRESULT hit = static_cast<int16_t>(lp & 0xFFFF);
      uintptr_t shape = IDC_ARROW;
      switch (hit) {
        case HTCLIENT: {
          const HCURSOR own = w->Class->Info.hCursor;
          if (!own) return true;
          SetCursor(own);
          result = 1;
          return true;
        }
        case HTERROR:
        case HTTRANSPARENT: return true;
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
      }
      SetCursor(LoadCursor(0, shape));
      result = 1;
      return true;
    }
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(w->Handle, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(w->Handle, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(w->Handle, SW_RESTORE); break;
        case SC_KEYMENU: {
          // The keyboard menu belongs to the top-level window; Alt+- opens a child's system
          // menu.
          const auto key = static_cast<char16_t>(lp & 0xFFFF);
          if (key == u'-' && (w->Style & WS_CHILD) && (w->Style & WS_SYSMENU)) {
            KeyboardMenu(w->Handle, u' ');
          } else if (const HWND parent = PassedTo(*w, false)) {
            DefSendAs(parent, msg, wp, lp, unicode);
          } else {
            KeyboardMenu(w->Handle, key);
          }
          break;
        }
        case SC_MOUSEMENU:
          MouseMenu(w->Handle, static_cast<LRESULT>(wp & 0xF),
                    {static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)});
          break;
        default: break;
      }
      return true;
    case WM_RBUTTONUP: {
      TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
      ClientToScreen(w->Handle, p);
      DefSendAs(w->Handle, WM_CONTEXTMENU, static_cast<WPARAM>(w->Handle.Value), DefPackPoint(p),
             unicode);
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (msg == WM_SYSKEYDOWN && wp == kDefVkMenu) {
        if (!(lp & (LPARAM(1) << 30))) AltAlone() = true;  // not a repeat
      } else {
        AltAlone() = false;
      }
      if (wp == kDefVkF10) {
        if (!(lp & kDefRepeatBit))
          F10Press() = KeyIsDown(static_cast<int>(kDefVkShift)) ? TF10Press::WithShift : TF10Press::Alone;
      } else {
        F10Press() = TF10Press::None;
      }
      // Alt+F4 closes the top-level window.
      if (msg == WM_SYSKEYDOWN && wp == kDefVkF4 && (lp & kDefAltBit) && !(lp & kDefRepeatBit) &&
          !KeyIsDown(static_cast<int>(kDefVkControl))) {
        HWND top = w->Handle;
        while (GetAncestorParent(top)) top = GetAncestorParent(top);
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      if (msg == WM_KEYDOWN && wp == kDefVkF1) {
        HELPINFO info;
        info.iCtrlId = GetDlgCtrlID(w->Handle);
        info.hItemHandle = w->Handle.Value;
        GetCursorPos(info.MousePos);
        DefSendAs(w->Handle, WM_HELP, 0, reinterpret_cast<LPARAM>(&info), unicode);
      }
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool altAlone = AltAlone();
      const TF10Press f10 = wp == kDefVkF10 ? F10Press() : TF10Press::None;
      AltAlone() = false;
      if (wp == kDefVkF10) F10Press() = TF10Press::None;
      if (wp == kDefVkApps || f10 == TF10Press::WithShift) {
        DefSendAs(w->Handle, WM_CONTEXTMENU, static_cast<WPARAM>(w->Handle.Value), kNoPoint, unicode);
      } else if (f10 == TF10Press::Alone || (wp == kDefVkMenu && altAlone)) {
        DefSendAs(w->Handle, WM_SYSCOMMAND, SC_KEYMENU, 0, unicode);
      }
      return true;
    }
    case WM_SYSCHAR: {
      // Alt+character opens the keyboard menu at that character (Alt+Space: the system menu).
      if (!(lp & kDefAltBit) || KeyIsDown(static_cast<int>(kDefVkControl))) return true;
      char16_t key = static_cast<char16_t>(wp & 0xFFFF);
      if (!unicode) {
        const std::u16string text = FromAnsi(std::string(1, static_cast<char>(wp & 0xFF)));
        key = text.empty() ? u'?' : text[0];
      }
      if (key >= 0x20) DefSendAs(w->Handle, WM_SYSCOMMAND, SC_KEYMENU, key, unicode);
      return true;
    }
    case WM_HELP:
      if (const HWND up = PassedTo(*w, true)) DefSendAs(up, msg, wp, lp, unicode);
      result = 1;
      return true;
    case WM_NCHITTEST: {
      const TPoint p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
      TRect r;
      GetWindowRect(w->Handle, r);
      TPoint c = p;
      ScreenToClient(w->Handle, c);
      const auto inside = [](const TRect& x, TPoint q) {
        return q.X >= x.Left && q.X < x.Right && q.Y >= x.Top && q.Y < x.Bottom;
      };
      result = inside({0, 0, w->Client.Width(), w->Client.Height()}, c) ? HTCLIENT
               : inside(r, p)                                            ? HTBORDER
                                                                         : HTNOWHERE;
      return true;
    }
    case WM_NCRBUTTONUP:
      // A right click on the caption or the system-menu icon asks for the window's context
      // menu at the (screen) point.
      if (wp == HTCAPTION || wp == HTSYSMENU)
        DefSendAs(w->Handle, WM_CONTEXTMENU, static_cast<WPARAM>(w->Handle.Value), lp, unicode);
      return true;
    case WM_CONTEXTMENU:
      if (ContextMenuOnCaption(w, lp)) return true;
      [[fallthrough]];
    case WM_MOUSEWHEEL:
      if (const HWND parent = PassedTo(*w, false)) result = DefSendAs(parent, msg, wp, lp, unicode);
      return true;
    default: return false;
  }
}

void SetKeyDownQuery(TKeyDownQuery query) { gKeyDownQuery.store(query); }

}  // namespace qv::win::detail
