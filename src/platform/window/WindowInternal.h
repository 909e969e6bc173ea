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
  uint8_t PendingLead = 0;  // lead byte of a two-byte 8-bit WM_CHAR dispatched to a W window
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
};

using TWindowPtr = std::shared_ptr<TWindow>;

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
// The room the window's scroll bars take from its client area (ScrollBar.cpp).
void ScrollBarRoom(const TWindow& w, TRect& client);

}  // namespace qv::win::detail
