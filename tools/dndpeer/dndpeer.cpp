// Another X program for the drag-and-drop checks of scripts/x11-dnd: plain Xlib, no toolkit.
//
//   qv_dndpeer drop X Y [--file PATH]... [--text TEXT] [--action copy|move|link|ask] [--stall]
//     Drags onto the XdndAware window under the screen point (X, Y), as a drag by another
//     program would: XdndEnter with the types, one XdndPosition, and when the status accepts,
//     XdndDrop; then it serves the XdndSelection (text/uri-list of file: URIs for the files,
//     UTF8_STRING and text/plain;charset=utf-8 for the text) until XdndFinished. With --stall
//     it answers no conversion. Prints "status accepted=N action=NAME" and "finished
//     accepted=N action=NAME"; exits 0 when XdndFinished came (2 for no status, 3 for no
//     finish within 10 s, 4 for a refused position: no drop is sent then).
//
//   qv_dndpeer take X Y W H
//     Shows an XdndAware window at (X, Y), W x H, accepts copies and moves, and on the drop
//     reads UTF8_STRING (in pieces too) and prints "text=" and the text; prints "ready" once
//     the window is shown, "left" when a drag leaves it. Exits 0 after a drop whose text came,
//     3 when a drag left it, 2 after 30 s without either.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Helpers and both modes share this connection and the window below; main sets both before calling
// Drop or Take.
Display* gDpy = nullptr;
Window gWin = None;

Atom Intern(const char* name) { return XInternAtom(gDpy, name, False); }

// Atom 0 is answered without asking the server, because XGetAtomName on it raises a BadAtom error,
// which by default ends the program. A peer that refuses may well send 0 as its action.
std::string NameOf(Atom atom) {
  if (atom == None) return "None";
  char* n = XGetAtomName(gDpy, atom);
  std::string out = n ? n : "";
  if (n) XFree(n);
  return out;
}

// Sends one client message with five longs as its data. With an empty event mask the server
// delivers it to the client that created the window, whatever events that client selected.
void Send(Window to, const char* type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = Intern(type);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(gDpy, to, False, NoEventMask, &e);
  XFlush(gDpy);
}

// The next event before the deadline.
bool NextEvent(XEvent& e, Clock::time_point deadline) {
  // The queue is checked before the socket: an event Xlib has already read no longer makes the
  // socket readable, so polling first could sleep beside a waiting event. XPending also flushes
  // pending requests. A queued event is returned even when the deadline has passed.
  while (XPending(gDpy) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(gDpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
  }
  XNextEvent(gDpy, &e);
  return true;
}

// Reads the first 32-bit item of a property. The value is written only when type, format and count
// all match, so callers keep their own default otherwise.
bool WindowAtom(Window w, const char* property, Atom type, unsigned long& value) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(gDpy, w, Intern(property), 0, 1, False, type, &actual, &format, &count, &after,
                                     &data) == Success &&
                  data && actual == type && format == 32 && count == 1;
  // Xlib hands over 32-bit items as longs, 8 bytes each on 64-bit systems, hence the cast to
  // unsigned long and not to a 32-bit type.
  if (ok) value = reinterpret_cast<unsigned long*>(data)[0];
  if (data) XFree(data);
  return ok;
}

// The XdndAware window under the point (the deepest one on the way down), and where its
// messages go (its proxy when the proxy names itself).
Window AwareAt(int x, int y, Window& sendTo) {
  Window root = DefaultRootWindow(gDpy), w = root, found = None;
  // Each pass steps one window down, from the root to the child holding the point. A deeper aware
  // window replaces the one found before, while a child without the property leaves its ancestor
  // as the answer. The root itself is not tested. The bound of 64 ends the walk even if the tree
  // keeps changing.
  for (int depth = 0; depth < 64; ++depth) {
    Window child = None;
    int cx = 0, cy = 0;
    if (!XTranslateCoordinates(gDpy, root, w, x, y, &cx, &cy, &child) || child == None) break;
    w = child;
    unsigned long version = 0;
    if (WindowAtom(w, "XdndAware", XA_ATOM, version)) found = w;
  }
  sendTo = found;
  unsigned long proxy = 0, self = 0;
  // A proxy counts only if its own XdndProxy names itself; this keeps a leftover property, whose
  // window id now belongs to something else, from diverting the messages.
  if (found != None && WindowAtom(found, "XdndProxy", XA_WINDOW, proxy) &&
      WindowAtom(static_cast<Window>(proxy), "XdndProxy", XA_WINDOW, self) && self == proxy)
    sendTo = static_cast<Window>(proxy);
  return found;
}

std::string FileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/-._~", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Plays the source's side of one drag, from offering the types to XdndFinished. A null text offers
// no text targets, while an empty string still offers them with an empty value.
int Drop(int x, int y, const std::vector<std::string>& files, const std::string* text, const char* action,
         bool stall) {
  std::vector<std::pair<Atom, std::string>> values;
  if (!files.empty()) {
    std::string list;
    for (const std::string& f : files) list += FileUri(f) + "\r\n";
    values.emplace_back(Intern("text/uri-list"), list);
  }
  if (text) {
    values.emplace_back(Intern("UTF8_STRING"), *text);
    values.emplace_back(Intern("text/plain;charset=utf-8"), *text);
  }
  Window sendTo = None;
  const Window target = AwareAt(x, y, sendTo);
  if (target == None) {
    fprintf(stderr, "dndpeer: no XdndAware window at %d,%d\n", x, y);
    return 2;
  }
  std::vector<Atom> types;
  for (const auto& v : values) types.push_back(v.first);
  // The type list has to stand on the window before XdndEnter goes out, since the target may read
  // it as soon as the message arrives.
  XChangeProperty(gDpy, gWin, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
  if (strcmp(action, "XdndActionAsk") == 0) {
    const Atom list[] = {Intern("XdndActionCopy"), Intern("XdndActionMove")};
    XChangeProperty(gDpy, gWin, Intern("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 2);
  }
  // The selection is owned before the first message, so a conversion the target asks for finds its
  // owner.
  XSetSelectionOwner(gDpy, Intern("XdndSelection"), gWin, CurrentTime);
  // The second long holds the protocol version, 5, in its high byte and in bit 0 whether more than
  // three types exist. Files and text together make three, so the value here is 0x05000000 and the
  // types all fit in the message.
  Send(sendTo, "XdndEnter", long(gWin), (5L << 24) | (types.size() > 3 ? 1 : 0),
       types.size() > 0 ? long(types[0]) : 0, types.size() > 1 ? long(types[1]) : 0,
       types.size() > 2 ? long(types[2]) : 0);
  // The root position is packed with x in the upper 16 bits: (100, 50) becomes 6553600 + 50 =
  // 6553650.
  Send(sendTo, "XdndPosition", long(gWin), 0, (long(x) << 16) | y, CurrentTime, long(Intern(action)));
  XEvent e;
  bool gotStatus = false, accepted = false;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!gotStatus && NextEvent(e, deadline)) {
    if (e.type == ClientMessage && e.xclient.message_type == Intern("XdndStatus")) {
      gotStatus = true;
      accepted = (e.xclient.data.l[1] & 1) != 0;
      printf("status accepted=%d action=%s\n", accepted ? 1 : 0, NameOf(Atom(e.xclient.data.l[4])).c_str());
      fflush(stdout);
    }
  }
  if (!gotStatus) return 2;
  if (!accepted) {
    // The target is told that the drag is over, so that it can drop the state it took up at
    // XdndEnter.
    Send(sendTo, "XdndLeave", long(gWin), 0, 0, 0, 0);
    return 4;
  }
  Send(sendTo, "XdndDrop", long(gWin), 0, CurrentTime, 0, 0);
  // The ten seconds start anew at the drop and cover the whole transfer; serving a request does
  // not extend them.
  deadline = Clock::now() + std::chrono::seconds(10);
  while (NextEvent(e, deadline)) {
    if (e.type == SelectionRequest && !stall) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // None means refusal. It is replaced only after a property has been written, so an unknown
      // target is answered, not left waiting.
      reply.xselection.property = None;
      // By the ICCCM, an old-style requestor may name no property; the target atom then serves as
      // the property name.
      const Atom property = r.property != None ? r.property : r.target;
      if (r.target == Intern("TARGETS")) {
        std::vector<Atom> all = types;
        all.push_back(Intern("TARGETS"));
        XChangeProperty(gDpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(all.data()), static_cast<int>(all.size()));
        reply.xselection.property = property;
      }
      for (const auto& v : values) {
        if (v.first != r.target) continue;
        XChangeProperty(gDpy, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(v.second.data()), static_cast<int>(v.second.size()));
        reply.xselection.property = property;
      }
      // The notice follows the property change on the same connection, so the requestor finds the
      // data in place when it arrives.
      XSendEvent(gDpy, r.requestor, False, NoEventMask, &reply);
      XFlush(gDpy);
    } else if (e.type == ClientMessage && e.xclient.message_type == Intern("XdndFinished")) {
      const bool taken = (e.xclient.data.l[1] & 1) != 0;
      printf("finished accepted=%d action=%s\n", taken ? 1 : 0, NameOf(Atom(e.xclient.data.l[2])).c_str());
      fflush(stdout);
      return 0;
    }
  }
  return 3;
}

// Reads the converted property: whole, or in pieces after INCR.
bool ReadConverted(Atom property, std::string& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reading with delete is part of the INCR handshake: removing the marker tells the owner to
  // write the first piece, and removing each piece asks for the next. The length counts 4-byte
  // units, so 1 << 24 allows 64 MiB.
  if (XGetWindowProperty(gDpy, gWin, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  const bool incr = type == Intern("INCR");
  if (!incr && data) out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (!incr) return true;
  XEvent e;
  while (NextEvent(e, Clock::now() + std::chrono::seconds(5))) {
    // Our own deletions raise PropertyNotify too, with state PropertyDelete; only a new value
    // announces a piece.
    if (e.type != PropertyNotify || e.xproperty.atom != property || e.xproperty.state != PropertyNewValue) continue;
    unsigned char* part = nullptr;
    XGetWindowProperty(gDpy, gWin, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                       &part);
    const size_t got = part ? count : 0;
    if (part) out.append(reinterpret_cast<char*>(part), got);
    if (part) XFree(part);
    // A zero-length piece is the owner's end mark.
    if (got == 0) return true;
  }
  return false;
}

int Take(int x, int y, int w, int h) {
  XSetWindowAttributes a{};
  // Without this a window manager could move or frame the window, and it would not stand at the
  // asked coordinates.
  a.override_redirect = True;
  a.event_mask = PropertyChangeMask;
  a.background_pixel = WhitePixel(gDpy, DefaultScreen(gDpy));
  Window win = XCreateWindow(gDpy, DefaultRootWindow(gDpy), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                             0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask | CWBackPixel, &a);
  // The new window takes over gWin, so the helpers and the final cleanup in main work on it.
  XDestroyWindow(gDpy, gWin);
  gWin = win;
  const long version = 5;
  XChangeProperty(gDpy, gWin, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XMapRaised(gDpy, gWin);
  // The server has handled the property and the mapping before "ready" is printed, so a script may
  // start its drag on that line.
  XSync(gDpy, False);
  printf("ready\n");
  fflush(stdout);
  XEvent e;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (NextEvent(e, deadline)) {
    if (e.type != ClientMessage) continue;
    const Window source = Window(e.xclient.data.l[0]);
    const Atom type = e.xclient.message_type;
    if (type == Intern("XdndPosition")) {
      const Atom asked = Atom(e.xclient.data.l[4]);
      // Any request other than a move, such as ask or link, is answered with copy.
      const Atom action = asked == Intern("XdndActionMove") ? asked : Intern("XdndActionCopy");
      Send(source, "XdndStatus", long(gWin), 1, 0, 0, long(action));
    } else if (type == Intern("XdndLeave")) {
      printf("left\n");
      fflush(stdout);
      return 3;
    } else if (type == Intern("XdndDrop")) {
      XConvertSelection(gDpy, Intern("XdndSelection"), Intern("UTF8_STRING"), Intern("PEER_DATA"), gWin,
                        Time(e.xclient.data.l[2]));
      XFlush(gDpy);
      std::string text;
      bool got = false;
      XEvent n;
      while (NextEvent(n, Clock::now() + std::chrono::seconds(5))) {
        // This also drops the PropertyNotify of an INCR marker, which comes before
        // SelectionNotify. Left in the queue, it would look like a first piece to ReadConverted,
        // which would read the deleted property as empty and stop there.
        if (n.type != SelectionNotify) continue;
        got = n.xselection.property != None && ReadConverted(Intern("PEER_DATA"), text);
        break;
      }
      // Sent after a failure as well, so the source need not wait for its timeout.
      Send(source, "XdndFinished", long(gWin), got ? 1 : 0, got ? long(Intern("XdndActionCopy")) : 0, 0, 0);
      if (!got) return 2;
      printf("text=%s\n", text.c_str());
      fflush(stdout);
      return 0;
    }
  }
  return 2;
}

int Usage() {
  fprintf(stderr,
          "usage: qv_dndpeer drop X Y [--file PATH]... [--text TEXT] [--action copy|move|link|ask] [--stall]\n"
          "       qv_dndpeer take X Y W H\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  gDpy = XOpenDisplay(nullptr);
  if (!gDpy) {
    fprintf(stderr, "dndpeer: no display\n");
    return 1;
  }
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  // Never mapped: it only serves as selection owner, message address and property holder.
  gWin = XCreateWindow(gDpy, DefaultRootWindow(gDpy), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
  const std::string mode = argv[1];
  const int x = atoi(argv[2]), y = atoi(argv[3]);
  int status = 64;
  if (mode == "drop") {
    std::vector<std::string> files;
    std::string text;
    bool haveText = false, stall = false;
    std::string action = "XdndActionCopy";
    for (int i = 4; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--file" && i + 1 < argc) {
        files.push_back(argv[++i]);
      } else if (arg == "--text" && i + 1 < argc) {
        text = argv[++i];
        haveText = true;
      } else if (arg == "--action" && i + 1 < argc) {
        std::string name = argv[++i];
        // "copy" becomes "Copy" and then XdndActionCopy.
        name[0] = static_cast<char>(toupper(name[0]));
        action = "XdndAction" + name;
      } else if (arg == "--stall") {
        stall = true;
      } else {
        return Usage();
      }
    }
    status = Drop(x, y, files, haveText ? &text : nullptr, action.c_str(), stall);
  } else if (mode == "take" && argc == 6) {
    status = Take(x, y, atoi(argv[4]), atoi(argv[5]));
  } else {
    return Usage();
  }
  XDestroyWindow(gDpy, gWin);
  XCloseDisplay(gDpy);
  return status;
}
