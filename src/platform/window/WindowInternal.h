// The window system's records, shared by its .cpp files only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/Window.h"

namespace qv::win::detail {

struct TClassRec {
  ATOM Atom = 0;
  std::string Name;        // as registered (ASCII or code-page bytes)
  std::u16string NameW;
  std::u16string Key;      // lower-case, for look-ups
  bool Unicode = false;
  WNDCLASSW Info;          // names point into NameW / MenuW
  std::string MenuA;
  std::u16string MenuW;
  std::vector<uint8_t> Extra;
  int Windows = 0;
};

struct TQueue;
struct TWindowPaint;  // painting state (PaintInternal.h)

struct TTimer {
  HWND Window;
  uintptr_t Id = 0;
  UINT Period = 0;
  uint32_t Due = 0;
  TIMERPROC Proc = nullptr;
};

struct TQueuedMessage {
  MSG Msg;
  uint16_t TrailByte = 0;  // non-zero: the 8-bit WM_CHAR still owes this trail byte (+0x100)
};

// One event of the keyboard or the mouse as the backend delivered it. What can be told at
// once (the key message and its lParam, the mouse keys) is made then; the window it goes to
// is found when the queue reads it (Cook), so the focus and the capture of that moment decide.
struct TInputEvent {
  enum class TKind : uint8_t { Key, MouseMove, MouseButton, MouseWheel, Char, Layout };
  TKind Kind = TKind::Key;
  uint64_t Serial = 0;
  uint8_t Vk = 0;       // Key: the key (left and right apart); MouseButton: VK_LBUTTON ...
  size_t LayoutIndex = 0;  // Layout: the installed layout the display switched to
  bool Down = false;
  bool Cooked = false;  // Msg names its window
  MSG Msg;              // the message; hwnd 0 until cooked; pt the screen point
  bool HasText = false;  // Key: the backend made the key's characters (Text, maybe none)
  std::u16string Text;
  uint16_t TrailByte = 0;  // Char: the 8-bit reader is still owed this trail byte (+0x100)
};

// One thread's queue. Posted messages are guarded by Lock (any thread posts); the rest is the
// owning thread's alone.
struct TQueue {
  std::thread::id Owner;
  std::mutex Lock;
  std::deque<TQueuedMessage> Posted;
  bool QuitPosted = false;
  int QuitCode = 0;
  std::vector<TTimer> Timers;
  uintptr_t NextThreadTimer = 1;
  MSG Last;
  UINT LastInput = 0;  // the message of the last input event taken (keyboard cues follow it)
  uint8_t PendingLead = 0;  // lead byte of a two-byte 8-bit WM_CHAR dispatched to a W window
  std::deque<TInputEvent> Input;  // the owning thread's alone (the backend feeds it there)
  uint64_t InputSerial = 0;
};

struct TWindow {
  HWND Handle;
  std::shared_ptr<TClassRec> Class;
  std::shared_ptr<TQueue> Queue;
  std::u16string Text;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  HWND Parent;  // 0 for top-level windows
  HWND Owner;
  std::vector<HWND> Children;  // z-order, topmost first
  TRect Rect;                  // window rectangle in the parent's client coordinates
  TRect Client;                // client rectangle, same coordinates
  WNDPROC Proc;
  bool Unicode = false;
  LONG_PTR Id = 0;
  LONG_PTR UserData = 0;
  HINSTANCE Instance = 0;
  std::vector<uint8_t> Extra;
  bool Alive = true;
  bool Destroying = false;
  std::shared_ptr<TWindowPaint> Paint;  // made on first need
  std::map<std::u16string, HANDLE> Props;  // names lower-cased
  // Placement (WindowPlacement.cpp): the normal rectangle while minimised or maximised, the
  // positions given for those states, and how a minimised window comes back.
  TRect NormalRect;
  TPoint MinPosition{-1, -1};
  TPoint MaxPosition{-1, -1};
  bool RestoreMaximized = false;
  bool HiddenWithOwner = false;  // hidden when its owner was minimised
  bool FrameActive = false;  // the caption shows the active look (WM_NCACTIVATE)
  // The keyboard cues hidden (UISF_HIDEFOCUS, UISF_HIDEACCEL): a top-level window's state, a
  // child's copy of its top-level window's (WindowUiState.cpp).
  uint8_t UiState = 0;
  // The icons WM_SETICON set (WindowIcons.cpp); 0 for none.
  HICON SmallIcon = 0;
  HICON BigIcon = 0;
};

using TWindowPtr = std::shared_ptr<TWindow>;

// Records behind 32-bit handles: the slot index in the low 16 bits and the slot's generation in
// the high 16 (slot 0 is never used), so a destroyed record's handle never names a later one.
// Rec has a Handle whose Value is its handle. The owner guards the table with its own lock.
template <class Rec>
class THandleSlots {
 public:
  // The new record's handle value; 0 when every slot is taken.
  uint32_t Add(std::shared_ptr<Rec> record) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= 0xFFFF) return 0;
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    TSlot& slot = slots_[index];
    slot.Generation = static_cast<uint16_t>(slot.Generation + 1 == 0 ? 1 : slot.Generation + 1);
    slot.Record = std::move(record);
    return index | (static_cast<uint32_t>(slot.Generation) << 16);
  }
  // The record of a handle value; nullptr for a stale or unknown one.
  const std::shared_ptr<Rec>* Lookup(uint32_t value) const {
    const uint32_t index = value & 0xFFFF;
    if (index == 0 || index >= slots_.size()) return nullptr;
    const TSlot& slot = slots_[index];
    if (!slot.Record || slot.Record->Handle.Value != value) return nullptr;
    return &slot.Record;
  }
  // Takes the record out and frees its slot; nullptr for a stale or unknown handle.
  std::shared_ptr<Rec> Take(uint32_t value) {
    const uint32_t index = value & 0xFFFF;
    if (!Lookup(value)) return nullptr;
    std::shared_ptr<Rec> record = std::move(slots_[index].Record);
    slots_[index].Record.reset();
    free_.push_back(static_cast<uint16_t>(index));
    return record;
  }

 private:
  struct TSlot {
    uint16_t Generation = 0;
    std::shared_ptr<Rec> Record;
  };
  std::vector<TSlot> slots_{1};
  std::vector<uint16_t> free_;
};

// The record of a live window, or nullptr.
TWindowPtr Find(HWND wnd);
// The calling thread's queue (made on first use).
std::shared_ptr<TQueue> CurrentQueue();
// Top-level windows in z-order (topmost band first).
std::vector<HWND>& TopLevels();
// The sibling list a window sits in.
std::vector<HWND>& SiblingsOf(const TWindow& w);

// Calls the window's procedure with the message as the sender's kind (ANSI or Unicode),
// converting text when the window is of the other kind; traced.
LRESULT Deliver(const TWindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool senderUnicode);
// Whether the text in the parameters of the message being delivered on this thread is UTF-16:
// the window's kind for messages the window system converts, else the sender's (for control
// messages whose text the control class itself reads in the kind it was sent).
bool MessageParamsUnicode();
// Drops the window's timers and queued messages.
void ForgetWindowMessages(HWND wnd);
// Text conversion with the system code page.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);
// The client rectangle of the default WM_NCCALCSIZE for a window rectangle.
TRect DefaultClientRect(const TWindow& w, const TRect& windowRect);
// A window is being destroyed (or disabled, destroyed false): the focus and the capture
// leave it and its descendants.
void FocusWindowGoing(HWND wnd, bool destroyed);
// Clears timers and queues of every thread (a new backend).
void ResetQueues();

// Activation (WindowActivate.cpp).
// A mouse button went down on target (hit-test code, button message) inside topLevel while
// topLevel was not active: WM_MOUSEACTIVATE goes to target (its default asks the parents
// first); MA_ACTIVATE and MA_ACTIVATEANDEAT activate topLevel with WA_CLICKACTIVE. True when the
// click is eaten (MA_ACTIVATEANDEAT, MA_NOACTIVATEANDEAT).
bool ClickActivate(HWND topLevel, HWND target, UINT hitTest, UINT mouseMsg);
// Activates the top-level window (0: none, the program becomes inactive) with the WA_ code.
void Activate(HWND topLevel, WPARAM how);
// SetFocus on a window whose top-level window is not active activates it first.
void FocusActivates(HWND wnd);
// The default handling of WM_ACTIVATE (the focus back inside the window).
void DefaultActivate(HWND wnd, WPARAM wParam);
// A window minimised gives up the focus inside it (kept for its return); restored while
// active, it hears WM_ACTIVATE again and takes the focus back.
void MinimizedLosesFocus(HWND wnd);
void RestoredActivates(HWND wnd);
// A top-level window was shown without SWP_NOACTIVATE.
void ShownWindowActivates(HWND wnd);
// The window is hidden, minimised, disabled or destroyed: when it is the active window, the
// activation moves on (destroyed: never to a window it owns).
void ActiveWindowGoing(HWND wnd, bool destroyed);
// The pointer's screen position (WindowCursor.cpp): what GetCursorPos answers and queued
// messages carry.
TPoint& CursorPoint();
// A new backend: the pointer and the calling thread's activation start afresh.
void ResetPointer();
void ResetActivation();

// UI state (WindowUiState.cpp). A new window's cues: a top-level window's hidden unless the
// keyboard cues setting shows them; a child's as its top-level window's.
uint8_t InitialUiState(const TWindowPtr& parent);
// DefWindowProc's WM_CHANGEUISTATE, WM_UPDATEUISTATE and WM_QUERYUISTATE; false for others.
bool DefUiStateMessage(const TWindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode,
                       LRESULT& result);

// Whether a key is down now, for the default handling of keys (Shift+F10); the keyboard
// input installs its key state here. Without one no key is down.
using TKeyDownQuery = bool (*)(int virtualKey);
void SetKeyDownQuery(TKeyDownQuery query);

// ShowWindow's commands that change the minimised or maximised state (WindowPlacement.cpp);
// false: not such a command, the core shows or hides.
bool ShowWindowState(HWND wnd, int cmd, bool& wasVisible);

// WM_SETICON and WM_GETICON (WindowIcons.cpp): true when msg was one of them.
bool IconMessage(const TWindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The default handling of the messages the files after the core answer; false: not one of them.
bool DefaultHandlingMore(const TWindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam,
                         bool unicode, LRESULT& result);

// Painting (WindowPaint.cpp). Whether the queue owes the window a WM_PAINT.
bool NeedsPaint(const TWindow& w);
// After SetWindowPos changed the window (flags as WM_WINDOWPOSCHANGED gets them): what it
// uncovered and what it shows again become invalid.
void WindowPosChanged(const TWindowPtr& w, const TRect& oldRect, bool wasVisible, UINT flags);
// The window is going: its surface, contexts, caret and scroll bar state with it.
void WindowPaintGone(const TWindowPtr& w);
// DefWindowProc's painting messages; false for other messages.
bool DefPaintMessage(const TWindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode,
                     LRESULT& result);
// Hands the changed areas of the surfaces to the backend.
void PresentSurfaces();

// Input (WindowInput.cpp, WindowKeys.cpp).
// The first input event of the queue that passes the filter, its window found (events that go
// nowhere are dropped); removing takes it and updates the thread's key state. False: none.
// A character message taken by an 8-bit reader (unicode false) carries the code page's byte of
// its UTF-16 character, both bytes in turn for a double-byte character, as a posted one does.
bool PeekInput(const std::shared_ptr<TQueue>& q, MSG& out, HWND wnd, UINT first, UINT last,
               bool removing, bool unicode);
// A character message's wParam (UTF-16) made the code page's byte for an 8-bit reader: the
// trail byte owed by an earlier take when there is one, else the lead byte ("?" when the page
// lacks the character). True when a removing take leaves the trail byte owed (kept in
// trailByte, +0x100): the message stays queued for it.
bool CharParamForAnsiReader(WPARAM& wParam, uint16_t& trailByte, bool removing);
bool InputWaiting(const TQueue& q);
// Appends an event to the calling thread's input queue (at most kInputEventLimit wait).
void QueueInput(TInputEvent event);
inline constexpr size_t kInputEventLimit = 10000;
// Finds the window of a key event (false: it goes nowhere).
bool CookKey(TInputEvent& event);
// Finds the window of a mouse event and makes its message (false: it goes nowhere).
bool CookMouse(TInputEvent& event);
// The thread's key state follows an event that was taken from the queue or dropped.
void KeyStateTaken(const TInputEvent& event);
// The window is being destroyed: its hot keys go with it (the backend's key grabs too).
void HotKeysOfWindowGone(HWND wnd);
// A new backend: no key is down, no hot key registered, no click remembered.
void ResetInput();
void ResetKeys();
// A mouse button's key state changes as the event arrives (WindowKeys.cpp keeps the tables).
void MouseButtonArrived(uint8_t button, bool down);
// The MK_ flags of the keys and buttons held now.
WPARAM MouseKeyFlags();

}  // namespace qv::win::detail
