// Keyboard cues (focus rectangles and accelerator underlines) hidden or shown per top-level
// window: WM_CHANGEUISTATE climbs to the top-level window, which changes its state and tells
// itself and every descendant with WM_UPDATEUISTATE; WM_QUERYUISTATE answers the top-level
// window's state.
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowInternal.h"

namespace qv::win::detail {
namespace {

constexpr uint8_t kUiCues = UISF_HIDEFOCUS | UISF_HIDEACCEL;

TWindowPtr UiTopLevel(TWindowPtr w) {
  while (w && (w->Style & WS_CHILD) && w->Parent) {
    auto parent = Find(w->Parent);
    if (!parent) break;
    w = std::move(parent);
  }
  return w;
}

// UIS_INITIALIZE follows the last input: after a key (or with the keyboard cues setting on) the
// cues show, after anything else they hide.
UINT ResolvedAction(UINT action) {
  if (action != UIS_INITIALIZE) return action;
  const UINT last = CurrentQueue()->LastInput;
  const bool key = last >= WM_KEYFIRST && last <= WM_KEYLAST;
  return (key || KeyboardCuesShown()) ? UIS_CLEAR : UIS_SET;
}

uint8_t Applied(uint8_t state, UINT action, uint8_t cues) {
  return static_cast<uint8_t>(action == UIS_SET ? (state | cues) : (state & ~cues));
}

void CollectDescendants(const TWindow& w, std::vector<HWND>& out, int depth) {
  if (depth > 256) return;
  for (HWND h : w.Children) {
    out.push_back(h);
    if (auto c = Find(h)) CollectDescendants(*c, out, depth + 1);
  }
}

}  // namespace

uint8_t InitialUiState(const TWindowPtr& parent) {
  if (const TWindowPtr top = UiTopLevel(parent)) return top->UiState;
  return KeyboardCuesShown() ? 0 : kUiCues;
}

bool DefUiStateMessage(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool unicode, LRESULT& result) {
  result = 0;
  const UINT action = static_cast<UINT>(wp & 0xFFFF);
  const auto cues = static_cast<uint8_t>((wp >> 16) & kUiCues);
  switch (msg) {
    case WM_QUERYUISTATE:
      if (const TWindowPtr top = UiTopLevel(w)) result = top->UiState;
      return true;
    case WM_UPDATEUISTATE:
      if (action >= UIS_SET && action <= UIS_INITIALIZE) w->UiState = Applied(w->UiState, ResolvedAction(action), cues);
      return true;
    case WM_CHANGEUISTATE: {
      if (action < UIS_SET || action > UIS_INITIALIZE || !cues) return true;
      if ((w->Style & WS_CHILD) && w->Parent) {
        // Each parent hears the request on its way up.
        if (unicode) {
          SendMessageW(w->Parent, msg, wp, lp);
        } else {
          SendMessageA(w->Parent, msg, wp, lp);
        }
        return true;
      }
      const UINT resolved = ResolvedAction(action);
      const uint8_t state = Applied(w->UiState, resolved, cues);
      if (state == w->UiState) return true;
      w->UiState = state;
      std::vector<HWND> windows{w->Handle};
      CollectDescendants(*w, windows, 0);
      const WPARAM update = static_cast<WPARAM>(resolved) | (static_cast<WPARAM>(cues) << 16);
      for (HWND h : windows) {
        if (IsWindow(h)) SendMessageW(h, WM_UPDATEUISTATE, update, 0);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace qv::win::detail
