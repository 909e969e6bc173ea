// The input queue: events from the backend wait here until the message loop reads them; the
// window each goes to is found then.
#include <algorithm>

#include "platform/keyboard/Keyboard.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

bool PassesFilter(const MSG& m, HWND wnd, UINT first, UINT last) {
  if (wnd && m.hwnd != wnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// The event's index in the queue; npos when it left meanwhile.
size_t IndexOf(const TQueue& q, uint64_t serial) {
  for (size_t i = 0; i < q.Input.size(); ++i)
    if (q.Input[i].Serial == serial) return i;
  return static_cast<size_t>(-1);
}

}  // namespace

namespace detail {

void QueueInput(TInputEvent e) {
  auto q = CurrentQueue();
  if (q->Input.size() >= kInputEventLimit) return;
  e.Serial = ++q->InputSerial;
  e.Msg.time = WindowBackend().Now();
  q->Input.push_back(std::move(e));
}

bool InputWaiting(const TQueue& q) { return !q.Input.empty(); }

bool PeekInput(const std::shared_ptr<TQueue>& q, MSG& out, HWND wnd, UINT first, UINT last,
               bool removing) {
  for (size_t i = 0; i < q->Input.size(); ++i) {
    if (!q->Input[i].Cooked) {
      // Finding the window sends messages (hit tests, activation), whose handlers may read the
      // queue themselves: work on a copy and look the event up again afterwards.
      TInputEvent e = q->Input[i];
      const bool goes = e.Kind == TInputEvent::TKind::Key ? CookKey(e) : CookMouse(e);
      e.Cooked = true;
      const size_t at = IndexOf(*q, e.Serial);
      if (at == static_cast<size_t>(-1)) {
        i = static_cast<size_t>(-1);  // taken meanwhile: start again
        continue;
      }
      if (!goes) {
        KeyStateTaken(e);
        q->Input.erase(q->Input.begin() + static_cast<ptrdiff_t>(at));
        i = static_cast<size_t>(-1);
        continue;
      }
      q->Input[at] = e;
      i = at;
    }
    const TInputEvent& e = q->Input[i];
    if (!PassesFilter(e.Msg, wnd, first, last)) continue;
    out = e.Msg;
    if (removing) {
      KeyStateTaken(e);
      q->Input.erase(q->Input.begin() + static_cast<ptrdiff_t>(i));
    }
    q->Last = out;
    return true;
  }
  return false;
}

bool CookMouse(TInputEvent&) { return false; }

HWND ActiveWindowForKeys() { return HWND(); }

void ResetInput() { ResetKeys(); }

}  // namespace detail

void THeadlessBackend::InjectKey(uint8_t vk, bool down) {
  const uint32_t key = KeyCodeOfVirtualKey(vk);
  if (key) InputKey(key, down);
}

}  // namespace qv::win
