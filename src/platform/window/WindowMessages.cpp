// Window procedures, sending with ANSI/Unicode conversion, the default window procedure, the
// message queue and timers.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "platform/locale/CodePageConversion.h"
#include "platform/threads/SyncQueue.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/NonClientInternal.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace detail {
namespace {

// Carries messages to window procedures, either at once by sending or later through a per-thread
// queue, and converts text where sender and window differ in kind. A post enters the owner's
// Posted list under its Lock; PeekCommon takes it out, then tries input, quit, paint and timers in
// that order, and dispatching ends in Deliver as a send does. GetCommon alternates PeekCommon with
// WaitMessage, which sleeps until one of those sources has something. Quit, paint and timer
// messages are not stored but made up when asked for, from flags and due times.
std::mutex& QueuesLock() {
  static std::mutex lock;
  return lock;
}
// Weak references, so the list does not keep a queue alive once its thread and windows have let go
// of it.
std::vector<std::weak_ptr<TQueue>>& AllQueues() {
  static std::vector<std::weak_ptr<TQueue>> queues;
  return queues;
}

std::map<UINT, TTextParam>& TextParams() {
  static std::map<UINT, TTextParam> table{{WM_SETTEXT, TTextParam::InLParam},
                                          {WM_GETTEXT, TTextParam::OutLParam},
                                          {WM_GETTEXTLENGTH, TTextParam::LengthResult},
                                          {WM_CHAR, TTextParam::CharInWParam},
                                          {WM_SYSCHAR, TTextParam::CharInWParam},
                                          {WM_DEADCHAR, TTextParam::CharInWParam},
                                          {WM_SYSDEADCHAR, TTextParam::CharInWParam}};
  return table;
}

// Messages whose wParam is one character: UTF-16 in the queue, a code-page byte for the 8-bit
// readers.
bool IsCharMessage(UINT msg) {
  return msg == WM_CHAR || msg == WM_SYSCHAR || msg == WM_DEADCHAR || msg == WM_SYSDEADCHAR;
}

// A message missing from the table counts as None: its parameters pass through unconverted,
// whatever the two kinds are.
TTextParam TextParamOf(UINT msg) {
  const auto& t = TextParams();
  auto it = t.find(msg);
  return it == t.end() ? TTextParam::None : it->second;
}

// Calls a copy of the procedure, so one that replaces w->Proc while running does not disturb the
// call in progress. A window with neither form of procedure gets the default one of its own kind.
LRESULT CallProc(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
  const WNDPROC proc = w->Proc;
  if (proc.Plain) return proc.Plain(w->Handle, msg, wp, lp);
  if (proc.Bound) return proc.Bound(proc.Object, w->Handle, msg, wp, lp);
  return w->Unicode ? DefWindowProcW(w->Handle, msg, wp, lp) : DefWindowProcA(w->Handle, msg, wp, lp);
}

// The 8-bit form of one UTF-16 character: one or two bytes.
std::string CharToAnsi(char16_t c) { return ToAnsi(std::u16string_view(&c, 1)); }

template <typename CS>
LRESULT DeliverCreate(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool senderUnicode) {
  // A create message from the other kind: the names are converted.
  if (senderUnicode) {
    const auto& in = *reinterpret_cast<const CREATESTRUCTW*>(lp);
    CREATESTRUCTA out;
    // The two structures differ in the type of their name pointers, so the whole is copied and the
    // pointers are then replaced. The converted strings live in this frame and end with the call.
    // A null window name stays null, while a null class name becomes an empty string.
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);
    const std::string name = in.lpszName ? ToAnsi(in.lpszName) : std::string();
    const std::string cls = in.lpszClass ? ToAnsi(in.lpszClass) : std::string();
    out.lpszName = in.lpszName ? name.c_str() : nullptr;
    out.lpszClass = cls.c_str();
    return CallProc(w, msg, wp, reinterpret_cast<LPARAM>(&out));
  }
  const auto& in = *reinterpret_cast<const CREATESTRUCTA*>(lp);
  CREATESTRUCTW out;
  std::memcpy(static_cast<void*>(&out), &in, sizeof out);
  const std::u16string name = in.lpszName ? FromAnsi(in.lpszName) : std::u16string();
  const std::u16string cls = in.lpszClass ? FromAnsi(in.lpszClass) : std::u16string();
  out.lpszName = in.lpszName ? name.c_str() : nullptr;
  out.lpszClass = cls.c_str();
  return CallProc(w, msg, wp, reinterpret_cast<LPARAM>(&out));
}

}  // namespace

std::shared_ptr<TQueue> CurrentQueue() {
  thread_local std::shared_ptr<TQueue> queue;
  if (!queue) {
    queue = std::make_shared<TQueue>();
    queue->Owner = std::this_thread::get_id();
    std::lock_guard lock(QueuesLock());
    auto& all = AllQueues();
    // Queues of ended threads are dropped whenever a new one is added, which keeps the list from
    // growing with every thread that ever ran.
    all.erase(std::remove_if(all.begin(), all.end(), [](auto& q) { return q.expired(); }),
              all.end());
    all.push_back(queue);
  }
  return queue;
}

// Takes the list's lock first and then each queue's own; code that took them in the opposite order
// could deadlock with this.
void ResetQueues() {
  std::lock_guard lock(QueuesLock());
  for (auto& weak : AllQueues()) {
    if (auto q = weak.lock()) {
      std::lock_guard qlock(q->Lock);
      q->Posted.clear();
      q->QuitPosted = false;
      q->Timers.clear();
      q->PendingLead = 0;
      q->Last = MSG();
      q->LastInput = 0;
      q->Input.clear();
    }
  }
  ResetInput();
}

// Works on the calling thread's queue, so it has to run on the window's own thread to find that
// window's timers and messages. Posted needs the lock because other threads append to it through
// PostCommon.
void ForgetWindowMessages(HWND wnd) {
  auto q = CurrentQueue();
  auto& t = q->Timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const TTimer& x) { return x.Window == wnd; }),
          t.end());
  std::lock_guard lock(q->Lock);
  auto& p = q->Posted;
  p.erase(std::remove_if(p.begin(), p.end(), [&](const TQueuedMessage& m) { return m.Msg.hwnd == wnd; }),
          p.end());
}

namespace {

// Whether the text of the message now being handled on this thread is UTF-16. Deliver sets it for
// the length of one call.
thread_local bool tParamsUnicode = false;

LRESULT DeliverInKind(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool senderUnicode);

}  // namespace

bool MessageParamsUnicode() { return tParamsUnicode; }

LRESULT Deliver(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool senderUnicode) {
  // Text the window system converts arrives in the window's kind, any other in the sender's.
  const bool converted = senderUnicode != w->Unicode &&
                         (msg == WM_NCCREATE || msg == WM_CREATE || TextParamOf(msg) != TTextParam::None);
  // Restores the flag on every way out, exceptions included, so a procedure that sends another
  // message finds its own value again afterwards.
  struct TRestoreKind {
    bool Saved;
    ~TRestoreKind() { tParamsUnicode = Saved; }
  } restore{tParamsUnicode};
  // A UTF-16 sender's WM_SETTEXT to an 8-bit window gives false, since the text was converted; a
  // message not in the table gives true there, since its parameters are still the sender's.
  tParamsUnicode = converted ? w->Unicode : senderUnicode;
  return DeliverInKind(w, msg, wp, lp, senderUnicode);
}

namespace {

LRESULT DeliverInKind(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool senderUnicode) {
  IWindowBackend& backend = WindowBackend();
  // The trace gets the parameters as the sender gave them, before any conversion.
  if (backend.WantsTrace()) backend.TraceMessage({w->Handle.Value, w->Class->Name, msg, wp, lp});
  if (senderUnicode == w->Unicode) return CallProc(w, msg, wp, lp);
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    return lp ? DeliverCreate<int>(w, msg, wp, lp, senderUnicode) : CallProc(w, msg, wp, lp);
  }
  switch (TextParamOf(msg)) {
    case TTextParam::None: return CallProc(w, msg, wp, lp);
    // The converted string exists just for the duration of the call, so a procedure that wants to
    // keep the text must copy it.
    case TTextParam::InLParam: {
      if (!lp) return CallProc(w, msg, wp, lp);
      if (senderUnicode) {
        const std::string s = ToAnsi(reinterpret_cast<const char16_t*>(lp));
        return CallProc(w, msg, wp, reinterpret_cast<LPARAM>(s.c_str()));
      }
      const std::u16string s = FromAnsi(reinterpret_cast<const char*>(lp));
      return CallProc(w, msg, wp, reinterpret_cast<LPARAM>(s.c_str()));
    }
    case TTextParam::OutLParam: {
      if (!lp || wp == 0) return CallProc(w, msg, wp, lp);
      // The caller's size is capped at 16777216 characters before it decides how much is allocated
      // here.
      const size_t size = std::min<size_t>(wp, 1u << 24);
      if (senderUnicode) {
        // One UTF-16 character can take two bytes, so room for 10 characters becomes a 21-byte
        // buffer: 20 bytes of text and the terminator.
        std::string buf(size * 2 + 1, '\0');
        const LRESULT n = CallProc(w, msg, size * 2 + 1, reinterpret_cast<LPARAM>(buf.data()));
        // The procedure's own count is not relied on: a negative one becomes 0 and one past the
        // buffer is cut to its size.
        buf.resize(std::clamp<size_t>(static_cast<size_t>(std::max<LRESULT>(n, 0)), 0, size * 2));
        const std::u16string text = FromAnsi(buf);
        auto* out = reinterpret_cast<char16_t*>(lp);
        // One place is kept for the terminator: with a size of 10 and 12 characters of text, 9 are
        // copied and 9 is returned.
        const size_t m = std::min(text.size(), size - 1);
        std::copy_n(text.data(), m, out);
        out[m] = 0;
        return static_cast<LRESULT>(m);
      }
      std::u16string buf(size + 1, u'\0');
      const LRESULT n = CallProc(w, msg, size, reinterpret_cast<LPARAM>(buf.data()));
      buf.resize(std::clamp<size_t>(static_cast<size_t>(std::max<LRESULT>(n, 0)), 0, size));
      const std::string text = ToAnsi(buf);
      auto* out = reinterpret_cast<char*>(lp);
      size_t m = std::min(text.size(), size - 1);
      // Never cut a two-byte character in half.
      if (m < text.size()) {
        const uint32_t acp = GetACP();
        size_t i = 0;
        // Steps over whole characters from the start, because a byte's role depends on those
        // before it. For "A" followed by a two-byte character and a size of 3, m starts at 2; the
        // walk reaches 1, the next step would end at 3, and so only "A" is copied.
        while (i < m) {
          const size_t step = IsDBCSLeadByteEx(acp, static_cast<uint8_t>(text[i])) ? 2 : 1;
          if (i + step > m) break;
          i += step;
        }
        m = i;
      }
      std::copy_n(text.data(), m, out);
      out[m] = 0;
      return static_cast<LRESULT>(m);
    }
    case TTextParam::LengthResult: {
      const LRESULT n = CallProc(w, msg, wp, lp);
      if (msg != WM_GETTEXTLENGTH || n <= 0 || n > (1 << 24)) return n;
      // The exact length in the other kind: read the text and convert it.
      if (senderUnicode) {
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        // Goes straight to the procedure, in the window's own kind, so this inner read is neither
        // converted nor traced. The size includes the terminator, hence n + 1.
        const LRESULT got = CallProc(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
        buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
        return static_cast<LRESULT>(FromAnsi(buf).size());
      }
      std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
      const LRESULT got = CallProc(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
      buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, n)));
      return static_cast<LRESULT>(ToAnsi(buf).size());
    }
    case TTextParam::CharInWParam: {
      if (senderUnicode) {
        const std::string bytes = CharToAnsi(static_cast<char16_t>(wp));
        LRESULT r = 0;
        // A two-byte character reaches an 8-bit window as two messages, lead byte first, and the
        // sender gets the result of the last.
        for (char b : bytes) r = CallProc(w, msg, static_cast<uint8_t>(b), lp);
        return r;
      }
      auto q = w->Queue;
      const uint8_t b = static_cast<uint8_t>(wp);
      std::string bytes;
      // A lead byte is held in the queue and answered with 0 without calling the procedure. The
      // next byte is joined to it, so two 8-bit messages become one UTF-16 character; a byte that
      // converts to nothing arrives as '?'.
      if (q->PendingLead) {
        bytes = {static_cast<char>(q->PendingLead), static_cast<char>(b)};
        q->PendingLead = 0;
      } else if (IsDBCSLeadByteEx(GetACP(), b)) {
        q->PendingLead = b;
        return 0;
      } else {
        bytes.assign(1, static_cast<char>(b));
      }
      const std::u16string c = FromAnsi(bytes);
      return CallProc(w, msg, c.empty() ? u'?' : c[0], lp);
    }
  }
  return 0;
}

}  // namespace

// Lets an 8-bit reader take a two-byte character in two reads of the same queue entry. True means
// the entry must stay queued for its second byte. A peek that does not remove leaves trailByte as
// it was and so shows the same byte again.
bool CharParamForAnsiReader(WPARAM& wParam, uint16_t& trailByte, bool removing) {
  if (trailByte) {
    wParam = trailByte & 0xFF;
    return false;
  }
  const std::string bytes = ToAnsi(std::u16string(1, static_cast<char16_t>(wParam)));
  wParam = bytes.empty() ? '?' : static_cast<uint8_t>(bytes[0]);
  if (bytes.size() > 1 && removing) {
    // The 0x100 bit marks a byte as pending even when the byte itself is 0: a trail byte 0x40 is
    // stored as 0x140 and read back through & 0xFF.
    trailByte = static_cast<uint16_t>(0x100 | static_cast<uint8_t>(bytes[1]));
    return true;
  }
  return false;
}

}  // namespace detail

using namespace detail;

namespace {

// Calls the procedure directly, before returning. A window that is gone or belongs to another
// thread gets nothing, and the sender gets 0.
LRESULT SendCommon(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto w = Find(wnd);
  if (!w || w->Queue->Owner != std::this_thread::get_id()) return 0;
  return Deliver(w, msg, wp, lp, unicode);
}

// The system's close commands (Alt+F4, the caption's button, SC_CLOSE) leave a window alone
// whose system menu has Close disabled or grayed.
bool CloseRefused(HWND wnd, const TWindow& w) {
  if (!(w.Style & WS_SYSMENU)) return false;
  const HMENU menu = GetSystemMenu(wnd, false);
  const UINT state = menu ? GetMenuState(menu, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND) : 0xFFFFFFFFu;
  // 0xFFFFFFFF stands for no menu or no such item and is ruled out before the bit test, as its set
  // bits would otherwise read as grayed.
  return state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

// Painting and the frame get the first chance at a message, and what the switch does not know goes
// on to DefaultHandlingMore. The shared pointer held here keeps the window object alive even when
// WM_CLOSE destroys the window.
LRESULT DefCommon(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto w = Find(wnd);
  if (!w) return 0;
  if (LRESULT result = 0; DefPaintMessage(w, msg, wp, lp, unicode, result)) return result;
  if (LRESULT frame = 0; DefFrameMessage(wnd, msg, wp, lp, frame)) return frame;
  switch (msg) {
    case WM_NCCREATE: {
      if (lp) {
        if (unicode) {
          const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
          if (cs->lpszName) w->Text = cs->lpszName;
        } else {
          const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
          if (cs->lpszName) w->Text = FromAnsi(cs->lpszName);
        }
      }
      // A zero answer to WM_NCCREATE would refuse the window's creation.
      return 1;
    }
    case WM_NCCALCSIZE: {
      if (lp) {
        auto* r = reinterpret_cast<TRect*>(lp);
        *r = DefaultClientRect(*w, *r);
      }
      return 0;
    }
    case WM_SETTEXT:
      if (!lp) {
        w->Text.clear();
      } else if (unicode) {
        w->Text = reinterpret_cast<const char16_t*>(lp);
      } else {
        w->Text = FromAnsi(reinterpret_cast<const char*>(lp));
      }
      // Just top-level windows are reported to the backend; a child's text changes without it.
      if (!w->Parent) WindowBackend().TopLevelChanged(w->Handle.Value);
      return 1;
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      if (unicode) {
        auto* out = reinterpret_cast<char16_t*>(lp);
        // The test above rules out a zero wp, so wp - 1 cannot wrap round to a huge count.
        const size_t m = std::min<size_t>(w->Text.size(), wp - 1);
        std::copy_n(w->Text.data(), m, out);
        out[m] = 0;
        return static_cast<LRESULT>(m);
      }
      const std::string text = ToAnsi(w->Text);
      auto* out = reinterpret_cast<char*>(lp);
      const size_t m = std::min<size_t>(text.size(), wp - 1);
      std::copy_n(text.data(), m, out);
      out[m] = 0;
      return static_cast<LRESULT>(m);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(unicode ? w->Text.size() : ToAnsi(w->Text).size());
    case WM_NOTIFYFORMAT: {
      // Asked about the window in wParam (the window itself when that is none).
      const HWND about(static_cast<uint32_t>(wp));
      return IsWindowUnicode(IsWindow(about) ? about : wnd) ? NFR_UNICODE : NFR_ANSI;
    }
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of its code: 0xF063 still counts as
      // SC_CLOSE, 0xF060. Closing is sent as WM_CLOSE, which lets the window's own procedure
      // decide before DestroyWindow is reached.
      if ((wp & 0xFFF0) == SC_CLOSE) {
        if (!CloseRefused(wnd, *w)) SendCommon(wnd, WM_CLOSE, 0, 0, unicode);
      } else {
        LRESULT result = 0;
        DefaultHandlingMore(w, msg, wp, lp, unicode, result);
        return result;
      }
      return 0;
    // WM_SIZE and WM_MOVE come from here, so a procedure that handles this message without passing
    // it on receives neither.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!pos) return 0;
      // Copied before the sends: a WM_SIZE handler that moves the window does not change what the
      // following WM_MOVE reports.
      const TRect c = w->Client;
      if (!(pos->flags & SWP_NOSIZE)) {
        const WPARAM kind = (w->Style & WS_MINIMIZE) ? SIZE_MINIMIZED
                            : (w->Style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
        // Width goes in the low half and height in the high half: 300 by 200 gives 0x00C8012C.
        SendCommon(wnd, WM_SIZE, kind,
                   static_cast<LPARAM>((c.Width() & 0xFFFF) | ((c.Height() & 0xFFFF) << 16)), unicode);
      }
      if (!(pos->flags & SWP_NOMOVE)) {
        // Masking keeps a negative position in its own half: a left edge of -8 becomes 0xFFF8 and
        // does not spill into the top's bits.
        SendCommon(wnd, WM_MOVE, 0, static_cast<LPARAM>((c.Left & 0xFFFF) | ((c.Top & 0xFFFF) << 16)),
                   unicode);
      }
      return 0;
    }
    default: {
      LRESULT result = 0;
      DefaultHandlingMore(w, msg, wp, lp, unicode, result);
      return result;
    }
  }
}

}  // namespace

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return SendCommon(wnd, msg, wp, lp, false); }
LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return SendCommon(wnd, msg, wp, lp, true); }

// Calls the given procedure as it is, with no conversion of text. An empty one answers 0 and does
// not fall back to the default procedure as CallProc does.
LRESULT CallWindowProcA(const WNDPROC& proc, HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (proc.Plain) return proc.Plain(wnd, msg, wp, lp);
  if (proc.Bound) return proc.Bound(proc.Object, wnd, msg, wp, lp);
  return 0;
}
LRESULT CallWindowProcW(const WNDPROC& proc, HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return CallWindowProcA(proc, wnd, msg, wp, lp);
}

LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return DefCommon(wnd, msg, wp, lp, false); }
LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return DefCommon(wnd, msg, wp, lp, true); }

// Adds or replaces the entry for every window in the process; TTextParam::None turns conversion
// off for that message.
void SetMessageTextParam(UINT msg, TTextParam kind) { TextParams()[msg] = kind; }

// ---- The queue ----------------------------------------------------------------------------

namespace {

TPoint& CursorPos() { return CursorPoint(); }

bool PostCommon(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  std::shared_ptr<TQueue> q;
  // With no window the message goes to the calling thread's own queue.
  if (!wnd) {
    q = CurrentQueue();
  } else {
    auto w = Find(wnd);
    if (!w) return false;
    q = w->Queue;
  }
  // The queue holds characters in UTF-16, so an 8-bit one is converted on the way in; PeekCommon
  // turns it back for an 8-bit reader.
  if (IsCharMessage(msg) && !unicode) {
    const char b = static_cast<char>(wp);
    const std::u16string c = FromAnsi(std::string_view(&b, 1));
    wp = c.empty() ? u'?' : c[0];
  }
  IWindowBackend& backend = WindowBackend();
  {
    std::lock_guard lock(q->Lock);
    // A full queue refuses the message, and the caller learns of it through false.
    if (q->Posted.size() >= kPostedMessageLimit) return false;
    TQueuedMessage m;
    m.Msg = {wnd, msg, wp, lp, backend.Now(), CursorPos()};
    q->Posted.push_back(m);
  }
  // The owning thread is not waiting while it posts to itself.
  if (q->Owner != std::this_thread::get_id()) backend.Wake();
  return true;
}

void DrainCalls() {
  if (auto sync = CurrentSyncQueue()) sync->Drain();
}

// A first and last of 0 mean no range. A window filter also leaves out messages posted without a
// window.
bool Matches(const MSG& m, HWND wnd, UINT first, UINT last) {
  if (wnd && m.hwnd != wnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Searches depth first, a parent before its children. A window of another queue is skipped
// together with everything below it.
bool FindPaint(const std::vector<HWND>& list, const std::shared_ptr<TQueue>& q, HWND filter, HWND& out) {
  for (HWND h : list) {
    auto w = Find(h);
    if (!w || w->Queue != q) continue;
    if (NeedsPaint(*w) && (!filter || filter == h)) {
      out = h;
      return true;
    }
    if (FindPaint(w->Children, q, filter, out)) return true;
  }
  return false;
}

TTimer* DueTimer(TQueue& q, HWND wnd, uint32_t now) {
  TTimer* best = nullptr;
  for (auto& t : q.Timers) {
    if (wnd && t.Window != wnd) continue;
    // The signed difference holds when the clock wraps: with now at 0xFFFFFFF0 and Due at 0x10 it
    // is -32, so the timer is not yet due. Among due timers the earliest wins, and on a tie the
    // one listed first.
    if (static_cast<int32_t>(now - t.Due) < 0) continue;
    if (!best || static_cast<int32_t>(t.Due - best->Due) < 0) best = &t;
  }
  return best;
}

bool PeekCommon(MSG& out, HWND wnd, UINT first, UINT last, UINT remove, bool unicode) {
  // Backend events and calls from other threads are taken in first, so that whatever they post or
  // destroy counts in this same look.
  WindowBackend().Poll();
  DrainCalls();
  auto q = CurrentQueue();
  const bool removing = (remove & PM_REMOVE) != 0;
  {
    std::lock_guard lock(q->Lock);
    for (auto it = q->Posted.begin(); it != q->Posted.end();) {
      // Messages for a window that no longer exists are dropped in passing; those without a window
      // stay.
      if (it->Msg.hwnd && !Find(it->Msg.hwnd)) {
        it = q->Posted.erase(it);
        continue;
      }
      if (!Matches(it->Msg, wnd, first, last)) {
        ++it;
        continue;
      }
      out = it->Msg;
      bool keep = false;
      if (IsCharMessage(out.message) && !unicode)
        keep = CharParamForAnsiReader(out.wParam, it->TrailByte, removing);
      // A two-byte character stays queued after its lead byte was read, and the next read fetches
      // the trail byte and erases it.
      if (removing && !keep) q->Posted.erase(it);
      q->Last = out;
      return true;
    }
  }
  if (PeekInput(q, out, wnd, first, last, removing, unicode)) {
    if (removing) q->LastInput = out.message;
    return true;
  }
  // Reached when no posted message or input matches, so work posted before the quit is still
  // handled. The window filter does not apply here, but the message range does.
  if (q->QuitPosted && ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
    out = MSG{HWND(), WM_QUIT, static_cast<WPARAM>(q->QuitCode), 0, GetTickCount(), CursorPos()};
    if (removing) q->QuitPosted = false;
    q->Last = out;
    return true;
  }
  HWND paint;
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
    // Removing has no effect on a paint message: the window is found again at each call until
    // NeedsPaint turns false, so a procedure that leaves it unpainted gets WM_PAINT over and over.
    if (FindPaint(TopLevels(), q, wnd, paint)) {
      out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), CursorPos()};
      q->Last = out;
      return true;
    }
    // Nothing left to paint: what was painted goes to the screen.
    PresentSurfaces();
  }
  if ((first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last)) {
    const uint32_t now = GetTickCount();
    if (TTimer* t = DueTimer(*q, wnd, now)) {
      out = MSG{t->Window, WM_TIMER, t->Id, reinterpret_cast<LPARAM>(t->Proc), now, CursorPos()};
      // A peek that does not remove leaves Due alone, and the same tick is seen again.
      if (removing) {
        // The next tick keeps the timer's phase (ticks missed meanwhile are dropped): timers
        // started together whose periods are multiples of one another stay due together and
        // wake the loop once, however late a tick was taken.
        const uint32_t late = now - t->Due;
        // With a period of 100, due at 1000 and taken at 1250, late is 250 and the next tick falls
        // at 1250 + 100 - 50 = 1300. SetTimer's minimum period keeps the division away from zero.
        t->Due = now + t->Period - late % t->Period;
      }
      q->Last = out;
      return true;
    }
  }
  return false;
}

// Checks the same sources as PeekCommon without taking anything. A source added there is needed
// here too, or WaitMessage would sleep while it has a message ready.
bool AnythingWaiting(const std::shared_ptr<TQueue>& q) {
  {
    std::lock_guard lock(q->Lock);
    if (!q->Posted.empty() || q->QuitPosted) return true;
  }
  if (InputWaiting(*q)) return true;
  HWND paint;
  if (FindPaint(TopLevels(), q, HWND(), paint)) return true;
  return DueTimer(*q, HWND(), GetTickCount()) != nullptr;
}

int GetCommon(MSG& msg, HWND wnd, UINT first, UINT last, bool unicode) {
  if (wnd && !Find(wnd)) return -1;
  while (!PeekCommon(msg, wnd, first, last, PM_REMOVE, unicode)) {
    WaitMessage();
    // Checked again after each wait, since a call run during it may have destroyed the window;
    // otherwise the loop could wait for a window that is gone.
    if (wnd && !Find(wnd)) return -1;
  }
  return msg.message == WM_QUIT ? 0 : 1;
}

LRESULT DispatchCommon(const MSG& msg, bool unicode) {
  auto q = CurrentQueue();
  if (msg.message == WM_TIMER && msg.lParam) {
    for (const auto& t : q->Timers) {
      // The callback is looked up among the live timers and not taken from lParam, so a timer
      // killed between retrieval and dispatch does not run.
      if (t.Window == msg.hwnd && t.Id == msg.wParam && t.Proc) {
        // Copied out because the callback may set or kill timers, which changes the list under the
        // loop; returning right after the call ends the loop for the same reason.
        const TIMERPROC proc = t.Proc;
        proc(msg.hwnd, WM_TIMER, msg.wParam, GetTickCount());
        return 0;
      }
    }
    return 0;
  }
  auto w = Find(msg.hwnd);
  if (!w || w->Queue != q) return 0;
  return Deliver(w, msg.message, msg.wParam, msg.lParam, unicode);
}

}  // namespace

bool PostMessageA(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return PostCommon(wnd, msg, wp, lp, false); }
bool PostMessageW(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) { return PostCommon(wnd, msg, wp, lp, true); }

// Sets a flag and queues nothing: a second call before the quit is retrieved replaces the exit
// code, and one WM_QUIT results.
void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  q->QuitPosted = true;
  q->QuitCode = exitCode;
}

bool PeekMessageA(MSG& msg, HWND wnd, UINT first, UINT last, UINT remove) {
  return PeekCommon(msg, wnd, first, last, remove, false);
}
bool PeekMessageW(MSG& msg, HWND wnd, UINT first, UINT last, UINT remove) {
  return PeekCommon(msg, wnd, first, last, remove, true);
}
int GetMessageA(MSG& msg, HWND wnd, UINT first, UINT last) { return GetCommon(msg, wnd, first, last, false); }
int GetMessageW(MSG& msg, HWND wnd, UINT first, UINT last) { return GetCommon(msg, wnd, first, last, true); }

namespace {

struct TIdleCheck {
  std::function<void()> Check;
  uint32_t IntervalMs = 0;
  uint32_t Next = 0;
  // False makes the next WaitMessage run the check at once, without regard to Next.
  bool Started = false;
  std::thread::id Thread;
};

TIdleCheck& IdleCheck() {
  static TIdleCheck check;
  return check;
}

// The watched descriptor. The wait takes one extra descriptor, so the watched one and the
// call queue's wake-up are joined in an epoll set, which is readable while either is.
struct TWaitDescriptor {
  int Fd = -1;
  std::function<void()> Ready;
  std::thread::id Thread;
  // Set while Ready runs, so that a message loop inside it does not call it again for the same
  // input.
  bool Running = false;
  // Owned and closed here, unlike Fd, which stays the caller's to close.
  int EpollFd = -1;
  int JoinedWakeFd = -1;
};

TWaitDescriptor& WaitDescriptor() {
  static TWaitDescriptor watched;
  return watched;
}

bool WaitDescriptorActive(const TWaitDescriptor& watched) {
  return watched.Fd >= 0 && watched.Ready && !watched.Running && watched.Thread == std::this_thread::get_id();
}

// Runs the watcher when its descriptor is readable now. True when it ran.
bool RunReadyWaitDescriptor() {
  TWaitDescriptor& watched = WaitDescriptor();
  if (!WaitDescriptorActive(watched)) return false;
  pollfd fd{watched.Fd, POLLIN, 0};
  // A timeout of 0 makes this a test that does not block. Hang-up and error count as ready too, so
  // the watcher gets to see a descriptor that was closed at the other end.
  if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  const std::function<void()> ready = watched.Ready;  // it may replace itself
  watched.Running = true;
  try {
    ready();
  } catch (...) {
    // Cleared before rethrowing, or the descriptor would never be watched again after one
    // exception.
    WaitDescriptor().Running = false;
    throw;
  }
  WaitDescriptor().Running = false;
  return true;
}

// The descriptor the backend waits on: the call queue's wake-up alone, or the epoll set that
// joins it with the watched descriptor.
int WaitExtraDescriptor(int wakeFd) {
  TWaitDescriptor& watched = WaitDescriptor();
  // On another thread, or while the watcher itself runs, the wait uses the call queue's descriptor
  // alone.
  if (!WaitDescriptorActive(watched) || watched.EpollFd < 0) return wakeFd;
  if (watched.JoinedWakeFd != wakeFd) {
    if (watched.JoinedWakeFd >= 0) ::epoll_ctl(watched.EpollFd, EPOLL_CTL_DEL, watched.JoinedWakeFd, nullptr);
    watched.JoinedWakeFd = -1;
    if (wakeFd >= 0) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = wakeFd;
      // If joining fails, the call queue still wakes the wait by itself. JoinedWakeFd is then -1,
      // so the next wait tries to join again.
      if (::epoll_ctl(watched.EpollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) return wakeFd;
      watched.JoinedWakeFd = wakeFd;
    }
  }
  return watched.EpollFd;
}

}  // namespace

// Replaces the earlier watch. A negative descriptor or an empty function just removes it. Fd is
// set last, after the descriptor has joined the set, so a failure leaves nothing watched.
void SetWaitDescriptor(int fd, std::function<void()> ready) {
  TWaitDescriptor& watched = WaitDescriptor();
  if (watched.EpollFd >= 0) ::close(watched.EpollFd);
  watched.EpollFd = -1;
  watched.JoinedWakeFd = -1;
  watched.Fd = -1;
  watched.Ready = nullptr;
  if (fd < 0 || !ready) return;
  watched.EpollFd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (watched.EpollFd < 0 || ::epoll_ctl(watched.EpollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
    if (watched.EpollFd >= 0) ::close(watched.EpollFd);
    watched.EpollFd = -1;
    return;
  }
  watched.Fd = fd;
  watched.Ready = std::move(ready);
  watched.Thread = std::this_thread::get_id();
}

void SetIdleCheck(std::function<void()> check, uint32_t intervalMs) {
  TIdleCheck& idle = IdleCheck();
  idle.Check = std::move(check);
  // At least 1, so that Next lies after the moment the check ran. An empty check turns the feature
  // off, as WaitMessage tests for it.
  idle.IntervalMs = std::max<uint32_t>(intervalMs, 1);
  idle.Started = false;
  idle.Thread = std::this_thread::get_id();
}

// Returns once something is waiting for this thread. Each turn first runs queued calls, the
// watcher and the idle check, because any of them may produce a message, and then sleeps until the
// nearest due time.
bool WaitMessage() {
  auto q = CurrentQueue();
  IWindowBackend& backend = WindowBackend();
  for (;;) {
    DrainCalls();
    if (RunReadyWaitDescriptor()) DrainCalls();
    if (AnythingWaiting(q)) return true;
    bool hasDue = false;
    uint32_t due = 0;
    uint32_t now = backend.Now();
    TIdleCheck& idle = IdleCheck();
    if (idle.Check && idle.Thread == std::this_thread::get_id()) {
      if (!idle.Started || static_cast<int32_t>(now - idle.Next) >= 0) {
        idle.Started = true;
        // Set before the check runs, so a wait nested inside it does not start it again at once.
        // It counts from now: with an interval of 500, a check that ran late at 1720 is next due
        // at 2220.
        idle.Next = now + idle.IntervalMs;
        const std::function<void()> check = idle.Check;  // it may replace itself
        check();
        DrainCalls();
        if (AnythingWaiting(q)) return true;
        now = backend.Now();
      }
      // Tested a second time because the check may have removed itself.
      if (idle.Check) {
        due = idle.Next;
        hasDue = true;
      }
    }
    for (const auto& t : q->Timers) {
      if (!hasDue || static_cast<int32_t>(t.Due - due) < 0) {
        due = t.Due;
        hasDue = true;
      }
    }
    // A time already past becomes now, so the backend is not given a moment behind its clock.
    if (hasDue && static_cast<int32_t>(due - now) < 0) due = now;
    auto sync = CurrentSyncQueue();
    // An early return from the wait does no harm: the loop looks at every source again before it
    // leaves or sleeps.
    backend.Wait(hasDue, due, WaitExtraDescriptor(sync ? sync->WakeFd() : -1));
  }
}

LRESULT DispatchMessageA(const MSG& msg) { return DispatchCommon(msg, false); }
LRESULT DispatchMessageW(const MSG& msg) { return DispatchCommon(msg, true); }

// Last is written by peeks that leave the message in place as well as by those that remove it.
uint32_t GetMessageTime() { return CurrentQueue()->Last.time; }
TPoint GetMessagePos() { return CurrentQueue()->Last.pt; }

// Counts posted entries alone, without input, quit, paint or timers. Entries for destroyed windows
// are included until a peek drops them.
size_t PostedMessageCount() {
  auto q = CurrentQueue();
  std::lock_guard lock(q->Lock);
  return q->Posted.size();
}

// ---- Clock and timers ---------------------------------------------------------------------

uint32_t GetTickCount() { return WindowBackend().Now(); }

uintptr_t SetTimer(HWND wnd, uintptr_t id, UINT elapse, TIMERPROC proc) {
  auto q = CurrentQueue();
  if (wnd) {
    auto w = Find(wnd);
    if (!w || w->Queue != q) return 0;
  } else {
    bool known = false;
    // Without a window, an id is reused only when it names an existing timer of this thread;
    // otherwise the caller's id is ignored and a fresh one is returned, which KillTimer then
    // needs.
    for (const auto& t : q->Timers) known = known || (!t.Window && t.Id == id && id != 0);
    if (!known) id = q->NextThreadTimer++;
  }
  const UINT period = std::max(elapse, USER_TIMER_MINIMUM);
  auto& timers = q->Timers;
  // Setting a timer with the same window and id replaces it and starts its period afresh.
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const TTimer& t) { return t.Window == wnd && t.Id == id; }),
               timers.end());
  timers.push_back({wnd, id, period, GetTickCount() + period, proc});
  // A window's timer may have id 0, but 0 means failure, so 1 is returned for it; the timer is
  // still stored, and killed, under 0.
  return id ? id : 1;
}

// Ticks are not queued, so none is left over in Posted after this. False means there was no such
// timer on the calling thread.
bool KillTimer(HWND wnd, uintptr_t id) {
  auto q = CurrentQueue();
  auto& timers = q->Timers;
  const auto before = timers.size();
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const TTimer& t) { return t.Window == wnd && t.Id == id; }),
               timers.end());
  return timers.size() != before;
}

}  // namespace qv::win
