// Drags between this program and other X programs (the XDND protocol, version 5), for the X11
// backend.
//
// As a target: every top-level X window is XdndAware. XdndEnter brings the source's types (up to
// three in the message, else its XdndTypeList), each mapped to a clipboard format
// (SelectionTypes.h); XdndPosition finds the window under the point: its registered drop target (or
// its nearest ancestor's) hears DragEnter, DragOver and DragLeave, and a window that only accepts
// files takes a copy of a file list. XdndStatus answers each position with the effect
// (XdndActionCopy, Move or Link); a source that asks (XdndActionAsk) gets a copy, with no question
// put and its action list not read. XdndDrop makes the target's Drop (or WM_DROPFILES with a drop
// handle) and XdndFinished reports the result. The data object converts the XdndSelection on
// request, each request with a deadline (renewed by each INCR piece); a source that lets a deadline
// pass is asked nothing more in that drag, so a silent source costs the program at most one
// deadline, and its XdndFinished says that nothing was taken whatever the target answered. Text that is not valid UTF-8 and uri-lists that name no local file are refused. The
// target's calls run after the backend has read its events (RunPending), so a target may run a
// modal loop. A source window destroyed in the middle of a drag ends it as a leave would.
//
// As a source: installed as the drag loop's IForeignDragTargets. When the pointer is over another
// program's XdndAware window (or over the bare root of a desktop that takes drops), the drag owns
// the XdndSelection, announces its types (the data object's formats as SelectionTypes.h names them)
// and sends positions, one at a time, each after the last one's status; a position waits a short
// while for its status, and a target that lets that wait pass is not waited for again. The messages
// go to the window's XdndProxy when that window names itself as its own proxy (a stale property is
// ignored, and a proxy of ours is refused). Values larger than 64 KB go to the target in pieces
// (INCR). The drop waits for XdndFinished while it answers the target's requests, until
// kFinishIdleMs pass without a word from the target: then the drop is abandoned (no effect) and the
// interface goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct _XDisplay;
union _XEvent;

namespace qv::win {

class TX11Dnd {
 public:
  // windowOf: the top-level window of one of our X windows (0: none of ours).
  TX11Dnd(_XDisplay* dpy, unsigned long root, std::function<uint32_t(unsigned long)> windowOf);
  ~TX11Dnd();
  TX11Dnd(const TX11Dnd&) = delete;
  TX11Dnd& operator=(const TX11Dnd&) = delete;

  // A new top-level X window: it becomes XdndAware.
  void TopLevelCreated(unsigned long xWindow);
  // An event the backend read: true when it belonged to a drag (handled, or queued for
  // RunPending).
  bool HandleEvent(const _XEvent& event);
  // Runs the target's calls for the drag messages queued by HandleEvent.
  void RunPending();
  // A mapped input-only window of ours off the screen: it holds the pointer grab for a capture
  // window that has no X window of its own (the drag loop's tracker), so that the pointer's
  // moves over other programs' windows still come to the program.
  unsigned long GrabWindow() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace qv::win
