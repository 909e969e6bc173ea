// A small clipboard manager of our own for the checks of the hand-over at exit (the X11
// clipboard tests run it on a thread, scripts/x11-clipboard-exit as the qv_clipmanager
// program): plain Xlib on a connection of its own, one thread.
//
// It owns CLIPBOARD_MANAGER. Asked to convert SAVE_TARGETS, it takes the targets from the
// request's property (type ATOM) or, without one, from the clipboard's TARGETS less the
// targets that are not values (TARGETS, TIMESTAMP, MULTIPLE, DELETE, INSERT_*, SAVE_TARGETS);
// fetches them all with one MULTIPLE request (large values in pieces by INCR); takes the
// CLIPBOARD selection and serves what it kept under the same targets; and only then answers
// the request. Silent, it never answers; dying, it closes its connection when asked.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qv::test {

class TClipManager {
 public:
  enum TMode { cmAnswer, cmSilent, cmDie };
  // One kept value: its type, item size (8 or 32) and the items as Xlib hands them over
  // (32-bit items as longs).
  struct TValue {
    Atom Type = None;
    int Format = 8;
    unsigned long Count = 0;
    std::vector<unsigned char> Items;
    std::string Text() const { return Format == 8 ? std::string(Items.begin(), Items.end()) : std::string(); }
  };

  explicit TClipManager(TMode mode = cmAnswer, const char* display = nullptr) : mode_(mode) {
    dpy_ = XOpenDisplay(display);
    if (dpy_ == nullptr) return;
    window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XSelectInput(dpy_, window_, PropertyChangeMask);
    manager_ = Intern("CLIPBOARD_MANAGER");
    clipboard_ = Intern("CLIPBOARD");
    save_ = Intern("SAVE_TARGETS");
    targets_ = Intern("TARGETS");
    timestamp_ = Intern("TIMESTAMP");
    multiple_ = Intern("MULTIPLE");
    atomPair_ = Intern("ATOM_PAIR");
    incr_ = Intern("INCR");
    const Time now = ServerTime();
    XSetSelectionOwner(dpy_, manager_, window_, now);
    if (XGetSelectionOwner(dpy_, manager_) != window_) return;
    // A manager selection's claim is announced on the root window.
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = DefaultRootWindow(dpy_);
    announce.xclient.message_type = Intern("MANAGER");
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = static_cast<long>(now);
    announce.xclient.data.l[1] = static_cast<long>(manager_);
    announce.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, StructureNotifyMask, &announce);
    XFlush(dpy_);
    ready_ = true;
  }
  ~TClipManager() {
    if (dpy_ == nullptr) return;
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  TClipManager(const TClipManager&) = delete;
  TClipManager& operator=(const TClipManager&) = delete;

  // It owns CLIPBOARD_MANAGER.
  bool Ready() const { return ready_; }
  // It serves the clipboard with what it kept.
  bool OwnsClipboard() const { return owning_; }
  // SAVE_TARGETS requests seen (answered or not).
  int Requests() const {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
  }
  std::map<std::string, TValue> Kept() const {
    std::lock_guard<std::mutex> lock(lock_);
    return kept_;
  }
  // Told of each request and of what was kept ("saved TARGET BYTES").
  std::function<void(const std::string&)> Log;

  // Handles events for up to ms milliseconds; false once its connection is gone.
  bool Run(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (dpy_ != nullptr) {
      while (dpy_ != nullptr && XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == SelectionRequest) {
          Request(e.xselectionrequest);
        } else if (e.type == SelectionClear && e.xselectionclear.selection == clipboard_) {
          owning_ = false;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (dpy_ == nullptr || left <= 0) break;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
    }
    return dpy_ != nullptr;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWaitMs = 5000;
  static constexpr size_t kMaxValue = size_t{64} << 20;

  Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }
  std::string NameOf(Atom atom) {
    char* n = atom != None ? XGetAtomName(dpy_, atom) : nullptr;
    std::string out = n ? n : "";
    if (n) XFree(n);
    return out;
  }

  // The server's time: a zero-length append to our window reports it.
  Time ServerTime() {
    const Atom stamp = Intern("QV_CLIPMANAGER_TIME");
    XChangeProperty(dpy_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(dpy_);
    XEvent e;
    for (;;) {
      if (!NextEvent(PropertyNotify, e, Clock::now() + std::chrono::milliseconds(kWaitMs))) return CurrentTime;
      if (e.xproperty.atom == stamp) return e.xproperty.time;
    }
  }

  // The next event of a type for our window, until the deadline.
  bool NextEvent(int type, XEvent& e, Clock::time_point deadline) {
    for (;;) {
      if (XCheckTypedWindowEvent(dpy_, window_, type, &e)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
      XEventsQueued(dpy_, QueuedAfterReading);
    }
  }

  // Reads (and deletes) a property of a window.
  bool ReadProperty(Window w, Atom property, TValue& value, bool remove) {
    unsigned char* data = nullptr;
    unsigned long after = 0;
    value = TValue{};
    if (XGetWindowProperty(dpy_, w, property, 0, long(kMaxValue / 4), remove ? True : False, AnyPropertyType,
                           &value.Type, &value.Format, &value.Count, &after, &data) != Success) {
      return false;
    }
    const size_t unit = value.Format == 32 ? sizeof(long) : value.Format == 16 ? sizeof(short) : 1;
    if (data) {
      value.Items.assign(data, data + value.Count * unit);
      XFree(data);
    }
    return value.Type != None && after == 0;
  }

  // A value that came to one of our properties: read whole, or in pieces after INCR.
  bool TakeValue(Atom property, TValue& value) {
    // Notices of this property from before (the INCR marker's own) are stale.
    XSync(dpy_, False);
    XEvent stale;
    while (XCheckWindowEvent(dpy_, window_, PropertyChangeMask, &stale)) {
    }
    if (!ReadProperty(window_, property, value, true)) return false;
    if (value.Type != incr_) return true;
    TValue whole;
    for (;;) {
      XEvent e;
      if (!NextEvent(PropertyNotify, e, Clock::now() + std::chrono::milliseconds(kWaitMs))) return false;
      if (e.xproperty.atom != property || e.xproperty.state != PropertyNewValue) continue;
      TValue piece;
      if (!ReadProperty(window_, property, piece, true)) return false;
      if (piece.Count == 0) break;
      whole.Type = piece.Type;
      whole.Format = piece.Format;
      whole.Count += piece.Count;
      whole.Items.insert(whole.Items.end(), piece.Items.begin(), piece.Items.end());
      if (whole.Items.size() > kMaxValue) return false;
    }
    value = std::move(whole);
    return true;
  }

  // The clipboard converted to a target into our property; false when refused or silent.
  bool Convert(Atom target, Atom property, Time time) {
    XConvertSelection(dpy_, clipboard_, target, property, window_, time);
    XFlush(dpy_);
    XEvent e;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      if (!NextEvent(SelectionNotify, e, deadline)) return false;
      if (e.xselection.selection == clipboard_ && e.xselection.target == target) return e.xselection.property != None;
    }
  }

  std::vector<Atom> TargetsToSave(const XSelectionRequestEvent& r) {
    std::vector<Atom> list;
    TValue named;
    if (r.property != None && ReadProperty(r.requestor, r.property, named, false) && named.Type == XA_ATOM &&
        named.Format == 32) {
      const long* items = reinterpret_cast<const long*>(named.Items.data());
      list.assign(items, items + named.Count);
      return list;
    }
    const Atom property = Intern("QV_CLIPMANAGER_TARGETS");
    TValue offered;
    if (!Convert(targets_, property, r.time) || !TakeValue(property, offered) || offered.Format != 32) return list;
    const long* items = reinterpret_cast<const long*>(offered.Items.data());
    const std::vector<std::string> skip = {"TARGETS",   "TIMESTAMP",        "MULTIPLE",        "DELETE",
                                           "SAVE_TARGETS", "INSERT_SELECTION", "INSERT_PROPERTY"};
    for (unsigned long i = 0; i < offered.Count; ++i) {
      if (std::find(skip.begin(), skip.end(), NameOf(Atom(items[i]))) == skip.end()) list.push_back(Atom(items[i]));
    }
    return list;
  }

  // SAVE_TARGETS: every target fetched with one MULTIPLE request.
  bool Save(const XSelectionRequestEvent& r) {
    const std::vector<Atom> targets = TargetsToSave(r);
    if (targets.empty()) return false;
    std::vector<Atom> pairs;
    for (size_t i = 0; i < targets.size(); ++i) {
      pairs.push_back(targets[i]);
      pairs.push_back(Intern(("QV_CLIPMANAGER_" + std::to_string(i)).c_str()));
    }
    const Atom multipleProperty = Intern("QV_CLIPMANAGER_MULTIPLE");
    XChangeProperty(dpy_, window_, multipleProperty, atomPair_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    TValue answered;
    if (!Convert(multiple_, multipleProperty, r.time) || !ReadProperty(window_, multipleProperty, answered, true) ||
        answered.Format != 32 || answered.Count != pairs.size()) {
      return false;
    }
    const long* items = reinterpret_cast<const long*>(answered.Items.data());
    std::map<std::string, TValue> kept;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      TValue value;
      if (Atom(items[i + 1]) == None || !TakeValue(pairs[i + 1], value)) continue;
      kept[NameOf(pairs[i])] = std::move(value);
    }
    if (kept.empty()) return false;
    {
      std::lock_guard<std::mutex> lock(lock_);
      kept_ = std::move(kept);
      if (Log) {
        for (const auto& [name, value] : kept_) Log("saved " + name + " " + std::to_string(value.Items.size()));
      }
    }
    clipTime_ = ServerTime();
    XSetSelectionOwner(dpy_, clipboard_, window_, clipTime_);
    owning_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    return owning_;
  }

  void Reply(const XSelectionRequestEvent& r, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = property;
    XSendEvent(dpy_, r.requestor, False, 0, &reply);
    XFlush(dpy_);
  }

  void Request(const XSelectionRequestEvent& r) {
    const Atom property = r.property != None ? r.property : r.target;
    if (r.selection == manager_) {
      if (r.target != save_) return Reply(r, None);
      {
        std::lock_guard<std::mutex> lock(lock_);
        ++requests_;
      }
      if (mode_ == cmSilent) return;
      if (mode_ == cmDie) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return;
      }
      if (!Save(r)) return Reply(r, None);
      // A side-effect target's answer: an empty value of type NULL.
      XChangeProperty(dpy_, r.requestor, property, Intern("NULL"), 8, PropModeReplace, nullptr, 0);
      return Reply(r, property);
    }
    if (r.selection != clipboard_ || !owning_) return Reply(r, None);
    std::lock_guard<std::mutex> lock(lock_);
    if (r.target == targets_) {
      std::vector<Atom> list = {targets_, timestamp_};
      for (const auto& entry : kept_) list.push_back(Intern(entry.first.c_str()));
      XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      return Reply(r, property);
    }
    if (r.target == timestamp_) {
      const long stamp = static_cast<long>(clipTime_);
      XChangeProperty(dpy_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      return Reply(r, property);
    }
    const auto found = kept_.find(NameOf(r.target));
    // Values up to one request's size (the checks keep theirs below it).
    const size_t limit = static_cast<size_t>(XMaxRequestSize(dpy_)) * 4 - 256;
    if (found == kept_.end() || found->second.Items.size() > limit) return Reply(r, None);
    const TValue& v = found->second;
    XChangeProperty(dpy_, r.requestor, property, v.Type, v.Format, PropModeReplace, v.Items.data(),
                    static_cast<int>(v.Count));
    Reply(r, property);
  }

  TMode mode_;
  Display* dpy_ = nullptr;
  Window window_ = None;
  Atom manager_ = None, clipboard_ = None, save_ = None, targets_ = None, timestamp_ = None, multiple_ = None,
       atomPair_ = None, incr_ = None;
  bool ready_ = false;
  std::atomic<bool> owning_{false};
  Time clipTime_ = CurrentTime;
  mutable std::mutex lock_;
  int requests_ = 0;
  std::map<std::string, TValue> kept_;
};

}  // namespace qv::test
