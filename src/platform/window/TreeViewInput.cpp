// The tree view's mouse tracking, keys, label editing and item tool tip (see TreeViewClass.h).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/locale/Collation.h"
#include "platform/window/EditClass.h"
#include "platform/window/TreeViewInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::win::detail::treeview {

namespace {

// ---- The item tool tip's window ----

LRESULT TipWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT: return SetControlFont(wnd, wp, lp);
    case WM_GETFONT: return static_cast<LRESULT>(GetWindowLongPtrW(wnd, kFontSlot));
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const gdi::HDC dc = BeginPaint(wnd, ps);
      if (dc) {
        TRect r;
        GetClientRect(wnd, r);
        gdi::FillRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_INFOBK));
        gdi::FrameRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_INFOTEXT));
        const std::u16string text = ControlText(wnd);
        TControlFont font(wnd, dc);
        gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_INFOTEXT));
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        TSize size{0, 0};
        gdi::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        gdi::TextOutW(dc, 1 + kLabelPadding, (r.Height() - size.cy) / 2, text.data(), static_cast<int>(text.size()));
      }
      EndPaint(wnd, ps);
      return 0;
    }
    default: return ControlDefProc(wnd, msg, wp, lp);
  }
}

const char16_t* TipClassName() {
  static const std::u16string name(kTreeViewTipClassName, kTreeViewTipClassName + sizeof kTreeViewTipClassName - 1);
  return name.c_str();
}

HWND MakeTipWindow(HWND tree) {
  WNDCLASSW existing;
  if (!GetClassInfoW(0, TipClassName(), existing)) {
    WNDCLASSW wc;
    wc.lpfnWndProc = &TipWindowProc;
    wc.cbWndExtra = kControlExtra;
    wc.style = CS_SAVEBITS;
    wc.lpszClassName = TipClassName();
    RegisterClassW(wc);
  }
  return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TipClassName(), u"", WS_POPUP, 0, 0, 0, 0, tree, 0, 0,
                         nullptr);
}

void ShowTip(HWND wnd, TTvState& s, TTvNode* node, const TRect& label, const std::u16string& text) {
  if (!s.Tip) s.Tip = MakeTipWindow(wnd);
  if (!s.Tip) return;
  SendMessageW(s.Tip, WM_SETFONT, static_cast<WPARAM>(GetWindowLongPtrW(wnd, kFontSlot)), 0);
  SetWindowTextW(s.Tip, text.c_str());
  TPoint corner{label.Left, label.Top};
  ClientToScreen(wnd, corner);
  // The frame's pixel around the label: the text stays where the label shows it.
  SetWindowPos(s.Tip, HWND_TOPMOST, corner.X - 1, corner.Y - 1, label.Width() + 2, label.Height() + 2,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(s.Tip, nullptr, true);
  s.Tipped = node;
  SetTimer(wnd, kTipTimer, kTipCheckMs, nullptr);
}

// The label under a client point that the client area cuts, or nullptr.
TTvNode* ClippedLabelAt(HWND wnd, TTvState& s, TPoint p, TRect& label, std::u16string& text) {
  UINT flags = 0;
  TTvNode* node = HitTest(wnd, s, p, flags);
  if (!node || !(flags & TVHT_ONITEMLABEL)) return nullptr;
  const HTREEITEM handle = node->Handle;
  const TTvRowGeometry g = RowGeometry(wnd, s, node);
  if (!Alive(s) || !NodeOf(s, handle)) return nullptr;
  TRect client;
  GetClientRect(wnd, client);
  if (g.Label.Right <= client.Right) return nullptr;
  label = g.Label;
  text = LabelOf(wnd, s, node);
  return Alive(s) && NodeOf(s, handle) ? node : nullptr;
}

// ---- Tracking a press ----

enum class TTrackEnd { Released, Dragged, Cancelled };

// Runs the press's own loop with the capture until the button is released, the pointer moves
// beyond the drag distance (when movesEnd is set) or the press is cancelled. The release is
// taken here, so the window procedure never sees it; after a move the button is still held.
TTrackEnd TrackPress(HWND wnd, TTvState& s, TPoint start, bool right, bool movesEnd) {
  const UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  const UINT otherDown = right ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  const int32_t dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  s.Tracking = true;
  SetCapture(wnd);
  TTrackEnd end = TTrackEnd::Cancelled;
  MSG msg;
  for (;;) {
    if (!Alive(s) || GetCapture() != wnd) break;
    const int got = GetMessageW(msg, HWND(), 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == up) {
      end = TTrackEnd::Released;
      break;
    }
    if (msg.message == WM_MOUSEMOVE && msg.hwnd == wnd) {
      const TPoint p = TvPointOfParam(msg.lParam);
      if (movesEnd && (std::abs(p.X - start.X) > dx || std::abs(p.Y - start.Y) > dy)) {
        end = TTrackEnd::Dragged;
        break;
      }
      continue;
    }
    if (msg.message == otherDown || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)) break;
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  if (Alive(s)) s.Tracking = false;
  if (GetCapture() == wnd) ReleaseCapture();
  return end;
}

void TakeFocus(HWND wnd, TTvState& s) {
  if (!s.Focused && GetFocus() != wnd) SetFocus(wnd);
}

// ---- Keys ----

TTvNode* RowNode(TTvState& s, int32_t row) {
  EnsureRows(s);
  if (s.Rows.empty()) return nullptr;
  row = std::clamp(row, 0, static_cast<int32_t>(s.Rows.size()) - 1);
  return s.Rows[static_cast<size_t>(row)];
}

void ExpandSubtree(HWND wnd, TTvState& s, TTvNode* node) {
  // Pre-order, by handles: expanding notifies, and the parent may change the tree meanwhile.
  std::vector<HTREEITEM> pending{node->Handle};
  while (!pending.empty()) {
    const HTREEITEM handle = pending.back();
    pending.pop_back();
    TTvNode* n = NodeOf(s, handle);
    if (!n) continue;
    ExpandNode(wnd, s, n, TVE_EXPAND);
    if (!Alive(s)) return;
    if (!(n = NodeOf(s, handle))) continue;
    for (TTvNode* c = n->Last; c; c = c->Prev) pending.push_back(c->Handle);
  }
}

bool LabelStartsWith(const std::u16string& label, char16_t c) {
  return !label.empty() &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &c, 1, label.data(), 1) == CSTR_EQUAL;
}

// ---- The label editor ----

LRESULT EditSubclassProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND tree = GetAncestorParent(edit);
  TTvState* s = tree ? TvStateOf(tree) : nullptr;
  if (!s || s->Edit != edit) {
    // An editor the view has let go of (it is being destroyed, or the view is gone): its
    // messages, WM_NCDESTROY above all, still reach the edit class, which frees its state then.
    WNDCLASSW editClass;
    if (GetClassInfoW(0, u"EDIT", editClass))
      return CallWindowProcW(editClass.lpfnWndProc, edit, msg, wp, lp);
    return DefWindowProcW(edit, msg, wp, lp);
  }
  TControlStateUse<TTvState> use(s);
  const WNDPROC own = s->EditProc;
  switch (msg) {
    case WM_GETDLGCODE: return CallWindowProcW(own, edit, msg, wp, lp) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_ESCAPE) {
        EndEdit(tree, *s, wp == VK_ESCAPE);
        return 0;
      }
      break;
    case WM_CHAR:
      // Enter and Esc end the edit above; their characters would only beep.
      if (wp == '\r' || wp == 27 || wp == '\n') return 0;
      break;
    default: break;
  }
  return CallWindowProcW(own, edit, msg, wp, lp);
}

template <typename Char>
LRESULT NotifyEditLabel(HWND wnd, TTvNode* node, UINT codeA, UINT codeW, Char* text, int32_t max) {
  TNmTvDispInfo<Char> info;
  info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_TEXT;
  info.item.hItem = node->Handle;
  info.item.state = node->State;
  info.item.stateMask = 0xFFFF;
  info.item.lParam = node->Param;
  info.item.pszText = text;
  info.item.cchTextMax = max;
  info.hdr.hwndFrom = wnd;
  info.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(wnd));
  info.hdr.code = sizeof(Char) == 1 ? codeA : codeW;
  const HWND parent = GetParent(wnd);
  return parent ? SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info)) : 0;
}

// The label notification in the window's kind, text given (nullptr: none).
LRESULT NotifyLabel(HWND wnd, TTvNode* node, UINT codeA, UINT codeW, const std::u16string* text) {
  if (UnicodeNotifications(wnd)) {
    std::u16string copy = text ? *text : std::u16string();
    return NotifyEditLabel<char16_t>(wnd, node, codeA, codeW, text ? copy.data() : nullptr,
                                     static_cast<int32_t>(copy.size() + 1));
  }
  std::string copy = text ? ToAnsi(*text) : std::string();
  return NotifyEditLabel<char>(wnd, node, codeA, codeW, text ? copy.data() : nullptr,
                               static_cast<int32_t>(copy.size() + 1));
}

}  // namespace

// ---- The mouse ----

void LeftPress(HWND wnd, TTvState& s, WPARAM keys, LPARAM lp, bool twice) {
  (void)keys;
  HideTip(wnd, s);
  KillTimer(wnd, kEditTimer);
  s.EditPending = nullptr;
  if (s.Editing) EndEdit(wnd, s, false);
  if (!Alive(s)) return;
  const TPoint p = TvPointOfParam(lp);
  UINT flags = 0;
  TTvNode* node = HitTest(wnd, s, p, flags);
  const bool hadFocus = s.Focused;
  TakeFocus(wnd, s);
  if (!Alive(s) || !node || !NodeOf(s, node->Handle)) return;
  if (flags & TVHT_ONITEMBUTTON) {
    ExpandNode(wnd, s, node, TVE_TOGGLE);
    return;
  }
  if (!(flags & TVHT_ONITEM)) return;
  const HTREEITEM handle = node->Handle;
  const bool wasSelected = hadFocus && node == s.Caret;
  const uint32_t style = TvStyle(wnd);
  // A move beyond the drag distance ends the press with the button still held, also where the
  // window starts no drag itself (TVS_DISABLEDRAGDROP): the node is then selected as by a
  // release, and the control that owns the window may start a drag of its own from the press.
  const TTrackEnd end = TrackPress(wnd, s, p, false, true);
  if (!Alive(s) || !(node = NodeOf(s, handle))) return;
  if (end == TTrackEnd::Dragged && !(style & TVS_DISABLEDRAGDROP)) {
    NotifyTreeView(wnd, TVN_BEGINDRAGA, TVN_BEGINDRAGW, 0, nullptr, node, p);
    return;
  }
  if (end == TTrackEnd::Cancelled) return;
  if (!SelectCaret(wnd, s, node, TVC_BYMOUSE)) {
    if (Alive(s)) NotifySimple(wnd, NM_CLICK);
    return;
  }
  if (NotifySimple(wnd, twice ? NM_DBLCLK : NM_CLICK) != 0 || !Alive(s) || !(node = NodeOf(s, handle))) return;
  if (twice) {
    ExpandNode(wnd, s, node, TVE_TOGGLE);
  } else if (wasSelected && (flags & TVHT_ONITEMLABEL) && (TvStyle(wnd) & TVS_EDITLABELS)) {
    s.EditPending = node;
    SetTimer(wnd, kEditTimer, GetDoubleClickTime(), nullptr);
  }
}

void RightPress(HWND wnd, TTvState& s, LPARAM lp) {
  HideTip(wnd, s);
  KillTimer(wnd, kEditTimer);
  s.EditPending = nullptr;
  if (s.Editing) EndEdit(wnd, s, false);
  if (!Alive(s)) return;
  const TPoint p = TvPointOfParam(lp);
  UINT flags = 0;
  TTvNode* node = HitTest(wnd, s, p, flags);
  if (node && !(flags & TVHT_ONITEM)) node = nullptr;
  const HTREEITEM handle = node ? node->Handle : 0;
  TakeFocus(wnd, s);
  if (!Alive(s)) return;
  const uint32_t style = TvStyle(wnd);
  const TTrackEnd end = TrackPress(wnd, s, p, true, node && !(style & TVS_DISABLEDRAGDROP));
  if (!Alive(s)) return;
  if (end == TTrackEnd::Dragged) {
    if ((node = NodeOf(s, handle)) != nullptr) NotifyTreeView(wnd, TVN_BEGINRDRAGA, TVN_BEGINRDRAGW, 0, nullptr, node, p);
    return;
  }
  if (end == TTrackEnd::Released) NotifySimple(wnd, NM_RCLICK);
}

void MouseMoved(HWND wnd, TTvState& s, LPARAM lp) {
  if ((TvStyle(wnd) & TVS_NOTOOLTIPS) || s.Editing || s.Tracking || GetCapture()) {
    HideTip(wnd, s);
    return;
  }
  TRect label;
  std::u16string text;
  TTvNode* node = ClippedLabelAt(wnd, s, TvPointOfParam(lp), label, text);
  if (!Alive(s)) return;
  if (!node) {
    HideTip(wnd, s);
    return;
  }
  if (node != s.Tipped) ShowTip(wnd, s, node, label, text);
}

void TimerFired(HWND wnd, TTvState& s, WPARAM id) {
  if (id == kEditTimer) {
    KillTimer(wnd, kEditTimer);
    TTvNode* node = s.EditPending;
    s.EditPending = nullptr;
    if (node && node == s.Caret && s.Focused && (TvStyle(wnd) & TVS_EDITLABELS)) BeginEdit(wnd, s, node);
    return;
  }
  if (id == kTipTimer) {
    if (!s.Tipped) {
      KillTimer(wnd, kTipTimer);
      return;
    }
    TPoint screen;
    GetCursorPos(screen);
    TPoint client = screen;
    ScreenToClient(wnd, client);
    TRect label;
    std::u16string text;
    if (WindowFromPoint(screen) != wnd || ClippedLabelAt(wnd, s, client, label, text) != s.Tipped) HideTip(wnd, s);
  }
}

void HideTip(HWND wnd, TTvState& s) {
  if (!s.Tipped) return;
  s.Tipped = nullptr;
  KillTimer(wnd, kTipTimer);
  if (s.Tip) ShowWindow(s.Tip, SW_HIDE);
}

// ---- Keys ----

LRESULT KeyDown(HWND wnd, TTvState& s, WPARAM vk, LPARAM lp) {
  NMTVKEYDOWN key;
  key.wVKey = static_cast<uint16_t>(vk);
  key.hdr.hwndFrom = wnd;
  key.hdr.idFrom = static_cast<uintptr_t>(GetDlgCtrlID(wnd));
  key.hdr.code = TVN_KEYDOWN;
  if (const HWND parent = GetParent(wnd)) SendMessageW(parent, WM_NOTIFY, key.hdr.idFrom, reinterpret_cast<LPARAM>(&key));
  if (!Alive(s)) return 0;
  HideTip(wnd, s);
  EnsureRows(s);
  TTvNode* caret = s.Caret;
  TTvNode* target = nullptr;
  const int32_t page = PageRows(wnd, s);
  const int32_t row = caret && IsShown(caret) ? caret->Row : -1;
  switch (vk) {
    case VK_UP: target = caret ? RowNode(s, row - 1) : RowNode(s, 0); break;
    case VK_DOWN: target = caret ? RowNode(s, row + 1) : RowNode(s, 0); break;
    case VK_PRIOR: target = RowNode(s, row - std::max(1, page - 1)); break;
    case VK_NEXT: target = RowNode(s, std::max(row, 0) + std::max(1, page - 1)); break;
    case VK_HOME: target = RowNode(s, 0); break;
    case VK_END: target = RowNode(s, static_cast<int32_t>(s.Rows.size()) - 1); break;
    case VK_LEFT:
      if (!caret) break;
      if ((caret->State & TVIS_EXPANDED) && caret->First)
        ExpandNode(wnd, s, caret, TVE_COLLAPSE);
      else
        target = caret->Parent;
      break;
    case VK_RIGHT:
      if (!caret) break;
      if (!(caret->State & TVIS_EXPANDED) && HasButton(wnd, s, caret))
        ExpandNode(wnd, s, caret, TVE_EXPAND);
      else if ((caret->State & TVIS_EXPANDED))
        target = caret->First;
      break;
    case VK_ADD:
      if (caret) ExpandNode(wnd, s, caret, TVE_EXPAND);
      break;
    case VK_SUBTRACT:
      if (caret) ExpandNode(wnd, s, caret, TVE_COLLAPSE);
      break;
    case VK_MULTIPLY:
      if (caret) ExpandSubtree(wnd, s, caret);
      break;
    case VK_BACK:
      if (caret) target = caret->Parent;
      break;
    case VK_F2:
      if (caret && (TvStyle(wnd) & TVS_EDITLABELS)) BeginEdit(wnd, s, caret);
      break;
    case VK_RETURN: NotifySimple(wnd, NM_RETURN); break;
    default: return ControlDefProc(wnd, WM_KEYDOWN, vk, lp);
  }
  if (target && Alive(s)) SelectCaret(wnd, s, target, TVC_BYKEYBOARD);
  return 0;
}

void CharTyped(HWND wnd, TTvState& s, WPARAM wp) {
  char16_t c = static_cast<char16_t>(wp);
  if (!IsWindowUnicode(wnd) && !MessageParamsUnicode()) {
    const char byte = static_cast<char>(wp & 0xFF);
    const std::u16string wide = FromAnsi(std::string_view(&byte, 1));
    if (wide.empty()) return;
    c = wide[0];
  }
  if (c <= u' ') return;
  EnsureRows(s);
  const int32_t n = static_cast<int32_t>(s.Rows.size());
  if (n == 0) return;
  const int32_t from = s.Caret && IsShown(s.Caret) ? s.Caret->Row : -1;
  std::vector<HTREEITEM> order;
  for (int32_t k = 1; k <= n; ++k) order.push_back(s.Rows[static_cast<size_t>((from + k + n) % n)]->Handle);
  for (const HTREEITEM handle : order) {
    TTvNode* node = NodeOf(s, handle);
    if (!node) continue;
    const std::u16string label = LabelOf(wnd, s, node);
    if (!Alive(s)) return;
    if (LabelStartsWith(label, c)) {
      if ((node = NodeOf(s, handle)) != nullptr) SelectCaret(wnd, s, node, TVC_BYKEYBOARD);
      return;
    }
  }
}

// ---- Label editing ----

HWND BeginEdit(HWND wnd, TTvState& s, TTvNode* node) {
  if (s.Editing) EndEdit(wnd, s, false);
  if (!Alive(s) || !node || !NodeOf(s, node->Handle)) return HWND();
  KillTimer(wnd, kEditTimer);
  s.EditPending = nullptr;
  HideTip(wnd, s);
  const HTREEITEM handle = node->Handle;
  SelectCaret(wnd, s, node, TVC_UNKNOWN);
  if (!Alive(s) || !(node = NodeOf(s, handle)) || !IsShown(node)) return HWND();
  EnsureVisible(wnd, s, node);
  const TTvRowGeometry g = RowGeometry(wnd, s, node);
  const std::u16string label = LabelOf(wnd, s, node);
  if (!Alive(s) || !(node = NodeOf(s, handle))) return HWND();
  TRect client;
  GetClientRect(wnd, client);
  const int32_t width = std::max(g.Label.Width() + 16, std::min(64, client.Right - g.Label.Left));
  const HWND edit = CreateWindowExW(0, u"EDIT", label.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, g.Label.Left,
                                    g.Row.Top, width, g.Row.Height(), wnd, 0, 0, nullptr);
  if (!edit) return HWND();
  SendMessageW(edit, WM_SETFONT, static_cast<WPARAM>(GetWindowLongPtrW(wnd, kFontSlot)), 0);
  s.EditProc = GetWindowProc(edit);
  SetWindowLongPtrW(edit, GWL_WNDPROC, WndProcToLong(WNDPROC(&EditSubclassProc)));
  s.Edit = edit;
  s.Editing = node;
  if (NotifyLabel(wnd, node, TVN_BEGINLABELEDITA, TVN_BEGINLABELEDITW, &label) != 0 || !Alive(s) ||
      s.Edit != edit || !NodeOf(s, handle)) {
    if (Alive(s) && s.Edit == edit) {
      s.Edit = HWND();
      s.Editing = nullptr;
    }
    DestroyWindow(edit);
    return HWND();
  }
  SendMessageW(edit, EM_SETSEL, 0, -1);
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  if (!Alive(s) || s.Edit != edit) return HWND();
  return edit;
}

bool EndEdit(HWND wnd, TTvState& s, bool cancel) {
  if (!s.Editing || s.EndingEdit) return false;
  s.EndingEdit = true;
  const HWND edit = s.Edit;
  const HTREEITEM handle = s.Editing->Handle;
  std::u16string text;
  const int length = GetWindowTextLengthW(edit);
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(edit, text.data(), length + 1))));
  }
  bool changed = false;
  const LRESULT keep =
      NotifyLabel(wnd, s.Editing, TVN_ENDLABELEDITA, TVN_ENDLABELEDITW, cancel ? nullptr : &text);
  if (!Alive(s)) return false;
  if (TTvNode* node = NodeOf(s, handle); node && !cancel && keep != 0) {
    if (node->TextCallback) {
      NotifySetDispText(wnd, node, text);
    } else {
      node->Text = text;
      RedrawNode(wnd, s, node);
    }
    changed = true;
  }
  if (!Alive(s)) return changed;
  if (s.Edit == edit) {
    s.Edit = HWND();
    s.Editing = nullptr;
  }
  if (GetFocus() == edit) SetFocus(wnd);
  DestroyWindow(edit);
  if (Alive(s)) s.EndingEdit = false;
  return changed;
}

}  // namespace qv::win::detail::treeview
