// What the window system asks of the place its windows live: the screen, the clock, waiting
// for input and waking the loop from other threads, and the frame that the backend draws
// around captioned top-level windows. Two backends implement it: the headless one of this
// folder (tests, no display) and the X11 one.
//
// The headless backend's clock is virtual: it moves only when a test moves it or when
// WaitMessage has nothing left to do but wait for the next timer. Inputs a test wants to arrive
// while the loop waits are queued as a script; each wait consumes one step. A wait with no
// step, no timer and no wake-up would block forever: it raises EWaitWouldBlock instead, which
// fails the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::win {

// One message delivered to a window procedure, as the trace records it.
struct TTraceEntry {
  uint32_t Window = 0;
  std::string ClassName;  // the window class's name (ASCII, as registered)
  uint32_t Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

// A top-level window's surface as the backend reads it: 32-bit pixels 0x00RRGGBB, rows
// top-down, Stride bytes apart; the surface covers the window rectangle.
struct TSurfaceView {
  const uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
};

// A cursor's picture as a backend shows it, in the form of ARGB cursor files: Width x Height
// pixels 0xAARRGGBB, rows top-down, alpha premultiplied (every pixel is opaque black, opaque
// white or 0, transparent). A pixel that inverts the screen cannot be shown so on every
// display: it comes black, every transparent pixel next to one white, and Inverts is set.
struct TCursorImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t HotX = 0;
  int32_t HotY = 0;
  std::vector<uint32_t> Pixels;
  bool Inverts = false;
};

// An icon's picture as a backend publishes it: Width x Height pixels 0xAARRGGBB, rows
// top-down, alpha straight (not premultiplied); empty for no icon.
struct TIconImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  bool Empty() const { return Pixels.empty(); }
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  // Milliseconds of the one clock behind GetTickCount, timers and message times (wraps).
  virtual uint32_t Now() = 0;
  virtual TSize ScreenSize() = 0;
  // Waits until input may have arrived, Wake was called, the extra descriptor (-1 for none)
  // became readable, or the clock reached dueTime (hasDue false: no time-out).
  virtual void Wait(bool hasDue, uint32_t dueTime, int extraFd) = 0;
  // Any thread: ends a Wait in progress (or the next one).
  virtual void Wake() = 0;
  // Widths of the frame the backend draws around a captioned top-level window.
  virtual TRect FrameExtents(uint32_t style, uint32_t exStyle) = 0;
  // The mouse pointer: its shape (a cursor handle, 0 for none; SystemCursorId names a system
  // cursor, GetCursorImage gives a made cursor's picture), whether it shows, a move the program
  // made (screen point), the screen rectangle it is confined to (nullptr: free), and a grab for
  // the window holding the capture. ForgetPointerShape: a made cursor was destroyed (never the
  // shape shown), so whatever the backend made of it can go.
  virtual void SetPointerShape(uint32_t /*cursor*/) {}
  virtual void ForgetPointerShape(uint32_t /*cursor*/) {}
  virtual void ShowPointer(bool /*shown*/) {}
  virtual void WarpPointer(TPoint /*screen*/) {}
  virtual void ConfinePointer(const TRect* /*screenRect*/) {}
  virtual void GrabPointer(bool /*grabbed*/) {}
  // Shows the changed areas (surface coordinates, disjoint) of a top-level window's surface.
  // The view is valid for the call only.
  virtual void Present(uint32_t window, const TSurfaceView& surface, const std::vector<TRect>& areas) {
    (void)window, (void)surface, (void)areas;
  }
  // Top-level windows, for a backend that shows them as windows of its own. The core tells of
  // a change it made to one (created, shown, hidden, moved, sized, restyled, retitled,
  // minimised, maximised) after making it, and of its end; the backend reads the window's state
  // through the window functions. ActiveChanged names the new active top-level window (0:
  // none).
  virtual void TopLevelChanged(uint32_t /*window*/) {}
  virtual void TopLevelDestroyed(uint32_t /*window*/) {}
  virtual void ActiveChanged(uint32_t /*window*/) {}
  // Whether another program's window lies above ours at the screen point (WindowFromPoint then
  // finds none of ours there). The headless backend has no other programs.
  virtual bool OtherProgramOnTop(TPoint /*screen*/) { return false; }
  // WM_SETICON changed a top-level window's small or big icon; the backend reads the pictures
  // with GetWindowIconImage (Draw.h).
  virtual void WindowIconsChanged(uint32_t /*window*/) {}
  // A look at the queue without waiting (PeekMessage): input that arrived meanwhile is read.
  virtual void Poll() {}
  // A hot key registered (grab true) or unregistered: the backend may take the key from the
  // rest of the desktop. False: refused (not fatal; the key still works inside the program).
  virtual bool GrabHotKey(uint8_t /*vk*/, uint32_t /*modifiers*/, bool /*grab*/) { return true; }
  // MessageBeep.
  virtual void Beep(uint32_t /*type*/) {}
  // Switches the keyboard's Caps Lock in the window system (the headless backend has none).
  virtual void SetCapsLock(bool /*on*/) {}
  // The work area (screen coordinates) and the screen's resolution in dots per inch.
  virtual TRect WorkArea() {
    const TSize s = ScreenSize();
    return {0, 0, s.cx, s.cy};
  }
  virtual int32_t PixelsPerInch() { return 96; }
  // Every message delivered to a window procedure passes here while WantsTrace is true.
  virtual bool WantsTrace() const { return false; }
  virtual void TraceMessage(const TTraceEntry&) {}
};

// Raised by the headless backend's Wait when nothing could ever end it.
class EWaitWouldBlock : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class THeadlessBackend final : public IWindowBackend {
 public:
  // realClock: the clock follows the monotonic clock (the program without a display) and a
  // wait for a timer sleeps until it is due; otherwise the clock is virtual.
  explicit THeadlessBackend(TSize screen = {1920, 1080}, bool realClock = false);
  ~THeadlessBackend() override;

  uint32_t Now() override { return realClock_ ? MonotonicMs() + now_ : now_; }
  TSize ScreenSize() override { return screen_; }
  void Wait(bool hasDue, uint32_t dueTime, int extraFd) override;
  void Wake() override;
  TRect FrameExtents(uint32_t style, uint32_t exStyle) override;
  bool WantsTrace() const override { return Tracing; }
  void TraceMessage(const TTraceEntry& entry) override;
  void Present(uint32_t window, const TSurfaceView& surface, const std::vector<TRect>& areas) override;
  void WindowIconsChanged(uint32_t window) override;
  void TopLevelDestroyed(uint32_t window) override { Icons.erase(window); }

  // The virtual clock.
  void SetNow(uint32_t now) { now_ = realClock_ ? now - MonotonicMs() : now; }
  void Advance(uint32_t ms) { now_ += ms; }
  // A step that a later wait runs (typically injecting input).
  void Script(std::function<void()> step) { script_.push_back(std::move(step)); }
  size_t ScriptLeft() const { return script_.size(); }
  // Input as a user gives it, through the window system's Input entries: a key by its virtual
  // key (on the US positions of the key table).
  void InjectKey(uint8_t vk, bool down);
  // A key pressed and released.
  void PressKey(uint8_t vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
  }
  // The pointer moved to a screen point; a button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON,
  // VK_XBUTTON1, VK_XBUTTON2) went down or up; the wheel turned (+120 a notch away from the
  // user).
  void InjectMouseMove(TPoint screen);
  void InjectMouseButton(uint8_t button, bool down);
  void InjectWheel(int32_t delta);
  // A move to the point, then the button pressed and released there.
  void Click(TPoint screen, uint8_t button = VK_LBUTTON) {
    InjectMouseMove(screen);
    InjectMouseButton(button, true);
    InjectMouseButton(button, false);
  }
  // How long (real milliseconds) a wait with nothing scripted may block for a wake-up from
  // another thread before it gives up; 0 (the default) gives up at once.
  void SetBlockingWaitLimit(int32_t ms) { blockLimitMs_ = ms; }

  // The pointer as the window system last set it; PointerImage is the picture of a made cursor
  // (empty for none and for system cursors). ForgottenShapes: the made cursors destroyed, in
  // order (the oldest half dropped past 4096).
  void SetPointerShape(uint32_t cursor) override;
  void ForgetPointerShape(uint32_t cursor) override;
  void ShowPointer(bool shown) override { PointerShown = shown; }
  void WarpPointer(TPoint screen) override { Warps.push_back(screen); }
  void ConfinePointer(const TRect* screenRect) override {
    Confined = screenRect != nullptr;
    ConfineRect = screenRect ? *screenRect : TRect();
  }
  void GrabPointer(bool grabbed) override { Grabbed = grabbed; }
  uint32_t PointerShape = 0;
  int PointerShapeChanges = 0;
  TCursorImage PointerImage;
  std::vector<uint32_t> ForgottenShapes;
  bool PointerShown = true;
  std::vector<TPoint> Warps;
  bool Confined = false;
  TRect ConfineRect;
  bool Grabbed = false;

  // The message trace, recorded while Tracing is on.
  bool Tracing = false;
  std::vector<TTraceEntry> Trace;
  // The messages of the trace delivered to windows of one class, in order.
  std::vector<uint32_t> MessagesOf(const std::string& className) const;

  // The presents, in order (the oldest half dropped past 4096, for a long-running program).
  struct TPresent {
    uint32_t Window = 0;
    std::vector<TRect> Areas;
  };
  std::vector<TPresent> Presents;

  // The icons each top-level window publishes, as the last WM_SETICON left them (a window
  // without icons has no entry; a destroyed window's entry goes).
  struct TWindowIcons {
    TIconImage Small;
    TIconImage Big;
  };
  std::map<uint32_t, TWindowIcons> Icons;

 private:
  static uint32_t MonotonicMs();
  bool realClock_ = false;
  uint32_t now_ = 10000;  // the virtual time, or the real clock's offset
  TSize screen_;
  std::deque<std::function<void()>> script_;
  int32_t blockLimitMs_ = 0;
  int wakeFd_ = -1;
};

// The installed backend; a headless one is made on first use when none was installed.
IWindowBackend& WindowBackend();
// Installs a backend (nullptr: back to a fresh headless one on next use). The window system
// forgets its windows' queued messages and timers with the old one.
void SetWindowBackend(std::unique_ptr<IWindowBackend> backend);
// Installs a fresh headless backend and returns it.
THeadlessBackend& InstallHeadlessBackend(TSize screen = {1920, 1080});
// Puts a fresh headless backend in place of the installed one, which is never destroyed (a
// call of it may be running below the caller) and never used again; the windows and their
// queues stay. For the end of a run whose display went away.
void AbandonWindowBackend();

}  // namespace qv::win
