// Drags between the program and another X client: a peer of plain Xlib calls on a connection
// and thread of its own drops a file list and text on our windows (a registered target, a
// window that accepts files), stalls in the middle of a drop, and takes a drag of ours as a
// target. Skipped without a display (the outgoing drag also needs xdotool).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard/DragDrop.h"
#include "platform/clipboard/SelectionTypes.h"
#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Runs both directions of the Xdnd protocol between our windows and a second X client inside the
// same process. Where the two talk, the peer runs on its own thread while the test thread turns
// our loop, since each side waits for the other's messages. Drops on us go through PeerDrops,
// which reports in a TDropResult; our own drags run in DoDragDrop while PeerTakes plays the target
// and xdotool, started from a shell, moves the mouse. The window backend is shared by the whole
// program, so each test installs the X11 one through MakeOurWindow and puts the headless one back
// at its end.
extern char** environ;

namespace qv::clip {
namespace {

using namespace qv::win::test;
using Clock = std::chrono::steady_clock;

// ---- The peer: another X client ----

struct TPeerX {
  // A connection apart from the backend's, so the server treats the peer as another program.
  Display* Dpy = nullptr;
  Window Win = None;
  // Unmapped, the window is enough for a drag source. With mappedAt it also announces XdndAware
  // and is raised, so that a drag can find it as a target.
  explicit TPeerX(bool mappedAt = false, int x = 0, int y = 0) {
    Dpy = XOpenDisplay(nullptr);
    XSetWindowAttributes a{};
    // The window manager leaves such a window alone, so it stays at exactly the given position and
    // without a frame.
    a.override_redirect = True;
    // Needed for the PropertyNotify events by which PeerTakes receives a value in pieces. Client
    // messages and selection events come without any mask.
    a.event_mask = PropertyChangeMask;
    Win = XCreateWindow(Dpy, DefaultRootWindow(Dpy), x, y, 200, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect | CWEventMask, &a);
    if (mappedAt) {
      // Xlib takes items of format 32 as an array of long, also where a long has 64 bits, so this
      // must not become an int.
      const long version = 5;
      XChangeProperty(Dpy, Win, Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&version), 1);
      XMapRaised(Dpy, Win);
    }
    // Once this returns the server has handled the requests above, so our side can already see the
    // window and its properties.
    XSync(Dpy, False);
  }
  ~TPeerX() {
    XDestroyWindow(Dpy, Win);
    XCloseDisplay(Dpy);
  }
  ::Atom Intern(const char* name) { return XInternAtom(Dpy, name, False); }
  void Send(::Window to, const char* type, long l0, long l1, long l2, long l3, long l4) {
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
    // With an empty event mask the event goes to the client that created the window, whatever that
    // client has selected.
    XSendEvent(Dpy, to, False, NoEventMask, &e);
    XFlush(Dpy);
  }
  // The next event, until the deadline.
  bool Next(XEvent& e, Clock::time_point deadline) {
    // XNextEvent alone would block without limit, so the queue is polled. XPending also flushes
    // requests still waiting to go out. An event already queued is given even when the deadline
    // has passed.
    while (XPending(Dpy) == 0) {
      if (Clock::now() > deadline) return false;
      usleep(5000);
    }
    XNextEvent(Dpy, &e);
    return true;
  }
};

// A peer dragging into one of our windows: enter, a position, the drop, then its data served
// (unless it stalls) until XdndFinished.
struct TDropResult {
  // GotStatus tells a refusal (a status with the accept bit clear) from no answer at all.
  bool GotStatus = false, Accepted = false;
  bool Finished = false, FinishedAccepted = false;
  // Stays empty when XdndFinished names no action.
  std::string FinishedAction;
  double FinishSeconds = 0;  // from the drop to XdndFinished
};

// Values above this size are sent by INCR, smaller ones in a single property.
constexpr size_t kPeerPiece = 32 * 1024;

// Plays the drag source from XdndEnter to XdndFinished, on the peer's thread; the position is in
// root coordinates. It waits up to 5 s for a status, then up to 10 s for the end of the drop. Data
// is served only after the drop. With stall set, requests are read but never answered, not even
// with a refusal.
TDropResult PeerDrops(unsigned long target, TPoint at, const std::vector<std::pair<std::string, std::string>>& values,
                      bool stall) {
  TPeerX p;
  TDropResult r;
  std::vector<::Atom> types;
  for (const auto& v : values) types.push_back(p.Intern(v.first.c_str()));
  // The full list must be on the window before XdndEnter goes out, since the receiver may read it
  // as soon as it hears of the drag.
  XChangeProperty(p.Dpy, p.Win, p.Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
  XSetSelectionOwner(p.Dpy, p.Intern("XdndSelection"), p.Win, CurrentTime);
  // The top byte of the second item is the protocol version. Its lowest bit says that there are
  // more types than the three slots hold and that XdndTypeList has the rest; with two types it
  // stays clear.
  p.Send(target, "XdndEnter", long(p.Win), (5L << 24) | (types.size() > 3 ? 1 : 0), types.size() > 0 ? long(types[0]) : 0,
         types.size() > 1 ? long(types[1]) : 0, types.size() > 2 ? long(types[2]) : 0);
  // Root x sits in the upper 16 bits and y in the lower: (150, 150) becomes 150 * 65536 + 150 =
  // 9830550.
  p.Send(target, "XdndPosition", long(p.Win), 0, (long(at.X) << 16) | at.Y, CurrentTime, long(p.Intern("XdndActionCopy")));
  XEvent e;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!r.GotStatus && p.Next(e, deadline)) {
    if (e.type == ClientMessage && e.xclient.message_type == p.Intern("XdndStatus")) {
      r.GotStatus = true;
      r.Accepted = e.xclient.data.l[1] & 1;
    }
  }
  // A missing status ends here as well, because Accepted is then still false. The leave closes the
  // drag for the target.
  if (!r.Accepted) {
    p.Send(target, "XdndLeave", long(p.Win), 0, 0, 0, 0);
    return r;
  }
  // Taken before the drop is sent, so FinishSeconds covers all of our side's handling.
  const auto dropped = Clock::now();
  p.Send(target, "XdndDrop", long(p.Win), 0, CurrentTime, 0, 0);
  deadline = Clock::now() + std::chrono::seconds(10);
  while (!r.Finished && p.Next(e, deadline)) {
    if (e.type == SelectionRequest && !stall) {
      const XSelectionRequestEvent& q = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = q.requestor;
      reply.xselection.selection = q.selection;
      reply.xselection.target = q.target;
      reply.xselection.time = q.time;
      // None in the reply is a refusal. It stays so when the requested target is not among the
      // values.
      reply.xselection.property = None;
      const std::string* big = nullptr;
      for (const auto& v : values) {
        if (p.Intern(v.first.c_str()) != q.target) continue;
        if (v.second.size() > kPeerPiece) {
          // In pieces (INCR): the size now, a piece after each deletion.
          big = &v.second;
          // The deletions happen on a window of another client, so they must be selected for, and
          // before INCR is written: otherwise the first deletion could pass unseen.
          XSelectInput(p.Dpy, q.requestor, PropertyChangeMask);
          const long size = static_cast<long>(v.second.size());
          XChangeProperty(p.Dpy, q.requestor, q.property, p.Intern("INCR"), 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
        } else {
          XChangeProperty(p.Dpy, q.requestor, q.property, q.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(v.second.data()), static_cast<int>(v.second.size()));
        }
        reply.xselection.property = q.property;
      }
      // Sent only after the property is written, since the requestor reads it on this event.
      XSendEvent(p.Dpy, q.requestor, False, NoEventMask, &reply);
      XFlush(p.Dpy);
      // Each deletion by the reader lets one piece go. 300 KB (307200 bytes) make nine pieces of
      // 32768 and one of 12288, then an empty one. A gap of 3 s gives the transfer up. Other
      // events that arrive meanwhile are dropped, so values are served one at a time.
      for (size_t sent = 0; big;) {
        XEvent d;
        if (!p.Next(d, Clock::now() + std::chrono::seconds(3))) break;
        // Our own writes raise PropertyNotify too, with the state PropertyNewValue; taking those
        // for deletions would overwrite pieces not yet read.
        if (d.type != PropertyNotify || d.xproperty.state != PropertyDelete || d.xproperty.atom != q.property) continue;
        const size_t n = std::min(kPeerPiece, big->size() - sent);
        XChangeProperty(p.Dpy, q.requestor, q.property, q.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(big->data() + sent), static_cast<int>(n));
        XFlush(p.Dpy);
        sent += n;
        // The empty piece just written is the end mark of INCR, so the loop may stop only after
        // it, not after the last data.
        if (n == 0) big = nullptr;
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == p.Intern("XdndFinished")) {
      r.Finished = true;
      r.FinishedAccepted = e.xclient.data.l[1] & 1;
      // Zero means no action and is no valid atom, so its name must not be asked for.
      if (char* name = e.xclient.data.l[2] ? XGetAtomName(p.Dpy, ::Atom(e.xclient.data.l[2])) : nullptr) {
        r.FinishedAction = name;
        XFree(name);
      }
      r.FinishSeconds = std::chrono::duration<double>(Clock::now() - dropped).count();
    }
  }
  return r;
}

// ---- Our side ----

// A drop target that reads the drop's file list and text.
class TReadingTarget : public IDropTarget {
 public:
  HRESULT DragEnter(IDataObject*, uint32_t, TPoint, uint32_t& effect) override {
    ++Enters;
    effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(uint32_t, TPoint, uint32_t& effect) override {
    effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    ++Leaves;
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, uint32_t, TPoint, uint32_t& effect) override {
    ++Drops;
    for (const TFormatEtc& f : data->EnumFormats()) Formats.push_back(f.Format);
    TFormatEtc files;
    files.Format = CF_HDROP;
    // The casts are unchecked: this target works only with data objects that derive from
    // IDropData. A null result leaves Files or Text as it was, which the stalled drop relies on.
    if (const TClipData* d = static_cast<IDropData*>(data)->GetData(files))
      ReadDropFiles(d->Bytes.data(), d->Bytes.size(), Files);
    TFormatEtc text;
    text.Format = CF_UNICODETEXT;
    if (const TClipData* d = static_cast<IDropData*>(data)->GetData(text)) Text = ClipUnicodeText(*d);
    // Copy is answered even when no data could be read. The stall test needs that: a refusal seen
    // by the peer then cannot come from the target.
    effect = DROPEFFECT_COPY;
    return S_OK;
  }
  // The counters and Formats keep growing over several drops on one target, so a test checks them
  // before it starts the next drop.
  int Enters = 0, Leaves = 0, Drops = 0;
  std::vector<uint32_t> Formats;
  std::vector<std::string> Files;
  std::u16string Text;
};

// The window procedure is a plain function and leaves its results in these globals. They outlive a
// test, so the names are cleared before use.
std::vector<std::string> gDroppedNames;
TPoint gDropPoint{-1, -1};

LRESULT DropWindowProc(win::HWND h, win::UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES) {
    const HDROP drop = static_cast<HDROP>(wp);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const win::UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (win::UINT i = 0; i < count; ++i) {
      // A null buffer gives the length without the final zero. The next call passes one more, so
      // the zero lands on the string's own terminator: "/tmp/two" has 8 characters and passes 9.
      std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
      DragQueryFileA(drop, i, name.data(), static_cast<win::UINT>(name.size() + 1));
      gDroppedNames.push_back(name);
    }
    DragQueryPoint(drop, gDropPoint);
    // Frees the drop's data, so the names and the point must be read before it.
    DragFinish(drop);
    return 0;
  }
  return win::DefWindowProcA(h, msg, wp, lp);
}

struct TOurWindow {
  // Not owned: the backend itself is moved into SetWindowBackend, and this pointer serves only
  // while that backend is installed.
  win::TX11Backend* X = nullptr;
  win::HWND Wnd;
  // Stays 0 when no backend could be made or the window never got its X window; the tests check it
  // first.
  unsigned long Xw = 0;
};

// The X11 backend with one plain window at (100, 100), 300 x 200, mapped.
TOurWindow MakeOurWindow() {
  auto made = win::MakeX11Backend(nullptr);
  TOurWindow o;
  if (!made) return o;
  // Taken before the move below, which leaves made empty.
  o.X = made.get();
  win::SetWindowBackend(std::move(made));
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &DropWindowProc;
  wc.lpszClassName = "XdndProbe";
  win::RegisterClassA(wc);
  o.Wnd = win::CreateWindowExA(0, "XdndProbe", "", win::WS_POPUP | win::WS_VISIBLE, 100, 100, 300, 200, win::HWND(), 0,
                               0, nullptr);
  // Waits for the X window to exist, then pumps a little longer so that the events of its mapping
  // are handled before a peer looks for it.
  WaitUntil(*o.X, [&] { return o.X->XWindowOf(o.Wnd.Value) != 0; });
  PumpFor(*o.X, 200);
  o.Xw = o.X->XWindowOf(o.Wnd.Value);
  return o;
}

// Turns our loop while the peer runs.
template <class F>
auto WhilePumping(win::TX11Backend& x, F peer) {
  // The peer's thread writes result before it sets done, and result is read only after the join,
  // so it needs no lock.
  std::atomic<bool> done{false};
  decltype(peer()) result{};
  std::thread t([&] {
    result = peer();
    done = true;
  });
  // Longer than the 5 s and 10 s PeerDrops waits for its status and its finish. If the time runs
  // out pumping stops, but the join still waits for the peer.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!done && Clock::now() < end) PumpFor(x, 20);
  t.join();
  return result;
}

// Two of the three lines name files. %20 must become a space, and the host localhost must vanish
// from the path.
const std::string kUriList = "file:///tmp/one%20file.txt\r\nhttp://example.org/not-a-file\r\nfile://localhost/tmp/two\r\n";

TEST(X11Dnd, APeerDropsAFileListAndTextOnARegisteredTarget) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TOurWindow o = MakeOurWindow();
  ASSERT_NE(o.Xw, 0u);
  auto* target = new TReadingTarget;
  ASSERT_EQ(RegisterDragDrop(o.Wnd, target), S_OK);
  // (150, 150) lies inside our window, which covers x 100 to 399 and y 100 to 299.
  const TDropResult r = WhilePumping(*o.X, [&] {
    return PeerDrops(o.Xw, {150, 150}, {{"text/uri-list", kUriList}, {"UTF8_STRING", "caf\xC3\xA9\nline"}}, false);
  });
  EXPECT_TRUE(r.Accepted);
  EXPECT_TRUE(r.Finished);
  EXPECT_TRUE(r.FinishedAccepted);
  EXPECT_EQ(r.FinishedAction, "XdndActionCopy");
  EXPECT_EQ(target->Enters, 1);
  EXPECT_EQ(target->Drops, 1);
  EXPECT_EQ(target->Leaves, 0);
  // The formats keep the order in which the peer listed its types.
  EXPECT_EQ(target->Formats, (std::vector<uint32_t>{CF_HDROP, CF_UNICODETEXT}));
  EXPECT_EQ(target->Files, (std::vector<std::string>{"/tmp/one file.txt", "/tmp/two"})) << "the web address is left out";
  // The peer's UTF-8 arrives as UTF-16, and its lone line feed as a CR LF pair.
  EXPECT_EQ(target->Text, u"caf\u00E9\r\nline");

  // 300 KB of text come in pieces.
  const std::string big(300 * 1024, 'w');
  const TDropResult large = WhilePumping(*o.X, [&] { return PeerDrops(o.Xw, {150, 150}, {{"UTF8_STRING", big}}, false); });
  EXPECT_TRUE(large.FinishedAccepted);
  EXPECT_EQ(target->Text, std::u16string(big.size(), u'w'));
  RevokeDragDrop(o.Wnd);
  // Gives back the reference held since new. The target's fields are read before this, as it may
  // end the object.
  target->Release();
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
}

TEST(X11Dnd, AFileWindowGetsWmDropFilesAndBadTextIsRefused) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TOurWindow o = MakeOurWindow();
  ASSERT_NE(o.Xw, 0u);
  DragAcceptFiles(o.Wnd, true);
  gDroppedNames.clear();
  const TDropResult r = WhilePumping(*o.X, [&] { return PeerDrops(o.Xw, {200, 200}, {{"text/uri-list", kUriList}}, false); });
  // Gives a WM_DROPFILES still in the queue time to reach the window procedure.
  PumpFor(*o.X, 100);
  EXPECT_TRUE(r.FinishedAccepted);
  EXPECT_EQ(gDroppedNames, (std::vector<std::string>{"/tmp/one file.txt", "/tmp/two"}));
  // The drop at root (200, 200) less the window's origin (100, 100) gives (100, 100).
  EXPECT_EQ(gDropPoint.X, 100) << "the peer's last position, in client coordinates";
  EXPECT_EQ(gDropPoint.Y, 100);

  // Text only: a window that takes files refuses it.
  const TDropResult text = WhilePumping(*o.X, [&] { return PeerDrops(o.Xw, {200, 200}, {{"UTF8_STRING", "x"}}, false); });
  // Both checks are needed: without this one, a program that never answered would also pass as
  // refusing.
  EXPECT_TRUE(text.GotStatus);
  EXPECT_FALSE(text.Accepted);

  // Text that is not UTF-8 reaches a registered target as no text.
  DragAcceptFiles(o.Wnd, false);
  auto* target = new TReadingTarget;
  ASSERT_EQ(RegisterDragDrop(o.Wnd, target), S_OK);
  // One overlong pair spoils the whole text: "bad " is not delivered either, unlike the input
  // method's text, where bad bytes become U+FFFD. The drop itself still takes place.
  WhilePumping(*o.X, [&] { return PeerDrops(o.Xw, {200, 200}, {{"UTF8_STRING", "bad \xC0\xAF"}}, false); });
  EXPECT_EQ(target->Drops, 1);
  EXPECT_TRUE(target->Text.empty());
  RevokeDragDrop(o.Wnd);
  target->Release();
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
}

TEST(X11Dnd, APeerThatStallsMidDropLeavesTheProgramResponsive) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TOurWindow o = MakeOurWindow();
  ASSERT_NE(o.Xw, 0u);
  auto* target = new TReadingTarget;
  ASSERT_EQ(RegisterDragDrop(o.Wnd, target), S_OK);
  const TDropResult r = WhilePumping(*o.X, [&] {
    // Two types are offered, so a wait for each format in turn would show in FinishSeconds.
    return PeerDrops(o.Xw, {150, 150}, {{"text/uri-list", kUriList}, {"UTF8_STRING", "x"}}, true);
  });
  EXPECT_TRUE(r.Finished) << "the drop ends although the peer never answered";
  EXPECT_FALSE(r.FinishedAccepted) << "data that never came was not taken, whatever the target answered";
  EXPECT_LT(r.FinishSeconds, 4.0) << "one deadline for the whole drop, not one per format";
  EXPECT_EQ(target->Drops, 1);
  EXPECT_TRUE(target->Files.empty());
  EXPECT_TRUE(target->Text.empty());
  // The loop goes on: a posted message arrives.
  ASSERT_TRUE(win::PostMessageA(o.Wnd, win::WM_NULL, 0, 0));
  // PM_NOREMOVE leaves a message where it is, so the queue can be found empty only after the loop
  // has taken the posted one.
  EXPECT_TRUE(WaitUntil(*o.X, [] {
    win::MSG m;
    return !win::PeekMessageA(m, win::HWND(), 0, 0, win::PM_NOREMOVE);
  }));
  RevokeDragDrop(o.Wnd);
  target->Release();
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
}

TEST(X11Dnd, AnotherProgramsWindowOnTopHidesOursFromWindowFromPoint) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TOurWindow o = MakeOurWindow();
  ASSERT_NE(o.Xw, 0u);
  {
    // The peer covers x 250 to 449 and y 150 to 349. So (120, 120) is ours alone and (300, 200)
    // lies in both windows.
    TPeerX p(true, 250, 150);  // over our window's right part
    PumpFor(*o.X, 100);
    EXPECT_EQ(win::WindowFromPoint({120, 120}), o.Wnd);
    EXPECT_EQ(win::WindowFromPoint({300, 200}), win::HWND()) << "the peer's window is on top there";
  }
  // The peer's window went with the end of its scope; the backend gets time to hear of it before
  // the same point is asked again.
  PumpFor(*o.X, 100);
  EXPECT_EQ(win::WindowFromPoint({300, 200}), o.Wnd);
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
}

// ---- Our drag out to a peer target ----

class TButtonSource : public IDropSource {
 public:
  HRESULT QueryContinueDrag(bool escape, uint32_t keys) override {
    // Esc is tested before the button, so it cancels even when the button is already up.
    if (escape) return DRAGDROP_S_CANCEL;
    // The drag goes on while the left button is held; letting it go is the drop.
    return (keys & win::MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(uint32_t) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// A peer target at (600, 100): it accepts copies (unless silent), and on the drop reads
// UTF8_STRING and finishes.
struct TTargetResult {
  // Dropped or Left ends the peer's loop. Dropped is set for a silent peer too, so a test can see
  // a drop that should not have come.
  bool Entered = false, Dropped = false, Left = false;
  std::vector<std::string> Types;
  std::string Text;
  bool EnteredAtProxy = false;  // XdndEnter came to the proxy window
};

// A proxy of the peer's window (XdndProxy on it names a second window of the peer): one
// that names itself as its own proxy, or a stale one that does not.
enum class TPeerProxy { Absent, Valid, Stale };

// Plays the drop target on the peer's thread until a drop, a leave or 8 s. It sets ready once its
// windows and properties are in place; the mouse must not move before that. A silent peer hears
// everything but sends neither a status nor a finish.
TTargetResult PeerTakes(bool silent, std::atomic<bool>& ready, TPeerProxy proxy = TPeerProxy::Absent) {
  TPeerX p(true, 600, 100);
  ::Window proxyWin = None;
  if (proxy != TPeerProxy::Absent) {
    // Never mapped: the proxy only receives messages, so it needs no place on the screen.
    proxyWin = XCreateSimpleWindow(p.Dpy, DefaultRootWindow(p.Dpy), 0, 0, 1, 1, 0, 0, 0);
    const long version = 5;
    XChangeProperty(p.Dpy, proxyWin, p.Intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(p.Dpy, p.Win, p.Intern("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxyWin), 1);
    // The stale proxy names the peer's main window instead of itself. That breaks the rule that a
    // proxy must name itself, so the drag has to go to the main window.
    const ::Window named = proxy == TPeerProxy::Valid ? proxyWin : p.Win;
    XChangeProperty(p.Dpy, proxyWin, p.Intern("XdndProxy"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&named), 1);
    XSync(p.Dpy, False);
  }
  ready = true;
  TTargetResult r;
  XEvent e;
  const auto deadline = Clock::now() + std::chrono::seconds(8);
  while (!r.Dropped && !r.Left && p.Next(e, deadline)) {
    if (e.type != ClientMessage) continue;
    // The source's window is the first item of these messages, and the answers go there.
    const ::Window source = ::Window(e.xclient.data.l[0]);
    if (e.xclient.message_type == p.Intern("XdndEnter")) {
      r.Entered = true;
      // The event keeps the window it was sent to, which shows the route taken: the proxy or the
      // main window.
      r.EnteredAtProxy = proxyWin != None && e.xclient.window == proxyWin;
      // Items 2 to 4 hold the first three types, with zero for an unused slot. A longer list is
      // not read here.
      for (int i = 2; i < 5; ++i)
        if (char* n = e.xclient.data.l[i] ? XGetAtomName(p.Dpy, ::Atom(e.xclient.data.l[i])) : nullptr) {
          r.Types.push_back(n);
          XFree(n);
        }
    } else if (e.xclient.message_type == p.Intern("XdndPosition") && !silent) {
      // The 1 accepts the drop. The two zeros are an empty rectangle, so the source has no area in
      // which it may stop sending positions. The first item names the main window even when a
      // proxy got the message.
      p.Send(source, "XdndStatus", long(p.Win), 1, 0, 0, long(p.Intern("XdndActionCopy")));
    } else if (e.xclient.message_type == p.Intern("XdndLeave")) {
      r.Left = true;
    } else if (e.xclient.message_type == p.Intern("XdndDrop")) {
      r.Dropped = true;
      if (silent) break;
      // The drop's own timestamp goes with the request, so the source can tell which drag is
      // meant.
      XConvertSelection(p.Dpy, p.Intern("XdndSelection"), p.Intern("UTF8_STRING"), p.Intern("PEER_DATA"), p.Win,
                        ::Time(e.xclient.data.l[2]));
      XFlush(p.Dpy);
      XEvent n;
      while (p.Next(n, Clock::now() + std::chrono::seconds(3))) {
        if (n.type != SelectionNotify) continue;
        ::Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // A property of None is a refusal and leaves Text empty. The read deletes the property as
        // well; for a value in pieces that deletion asks for the first one.
        if (n.xselection.property != None &&
            XGetWindowProperty(p.Dpy, p.Win, p.Intern("PEER_DATA"), 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success && data) {
          if (type == p.Intern("INCR")) {
            // Pieces: each new value read and deleted, until an empty one.
            XEvent piece;
            while (p.Next(piece, Clock::now() + std::chrono::seconds(3))) {
              // Our own deletions are reported as PropertyNotify too; only a new value means that
              // a piece is ready.
              if (piece.type != PropertyNotify || piece.xproperty.state != PropertyNewValue) continue;
              unsigned char* part = nullptr;
              XGetWindowProperty(p.Dpy, p.Win, p.Intern("PEER_DATA"), 0, 1 << 20, True, AnyPropertyType, &type,
                                 &format, &count, &after, &part);
              // The end mark may come with a buffer of no items, so the count decides and not the
              // pointer. The buffer is freed before the loop ends.
              const size_t got = part ? count : 0;
              if (part) r.Text.append(reinterpret_cast<char*>(part), got);
              if (part) XFree(part);
              if (got == 0) break;
            }
          } else {
            r.Text.assign(reinterpret_cast<char*>(data), count);
          }
        }
        if (data) XFree(data);
        break;
      }
      // Sent only when the text has been read or given up, since the source may drop its data once
      // it hears this.
      p.Send(source, "XdndFinished", long(p.Win), 1, long(p.Intern("XdndActionCopy")), 0, 0);
    }
  }
  // The drag leaves the selection when it is over.
  usleep(300000);
  // TPeerX destroys only its own window, so the proxy goes here, while the connection is still
  // open.
  if (proxyWin != None) XDestroyWindow(p.Dpy, proxyWin);
  return r;
}

// Starts the script and returns at once, with -1 in pid when it could not start. The caller must
// wait for the process.
void SpawnShell(const std::string& script, pid_t& pid) {
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                             nullptr};
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
}

TEST(X11Dnd, OurDragIsTakenByAPeerAndASilentPeerCostsNoWait) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "a silent peer" : "a peer that answers");
    TOurWindow o = MakeOurWindow();
    ASSERT_NE(o.Xw, 0u);
    std::atomic<bool> ready{false};
    // Written on the peer's thread, so it is read only after the join.
    TTargetResult taken;
    std::thread peer([&] { taken = PeerTakes(silent, ready); });
    while (!ready) usleep(1000);
    PumpFor(*o.X, 200);
    ASSERT_EQ(RunWhilePumping(*o.X, {"xdotool", "mousemove", "150", "150", "mousedown", "1"}), 0);
    // DoDragDrop must not start before our side knows of the press: TButtonSource would see the
    // button up and drop at once.
    ASSERT_TRUE(WaitUntil(*o.X, [] { return win::GetKeyState(VK_LBUTTON) < 0; }));
    pid_t mover = -1;
    // A process of its own moves the mouse, because DoDragDrop holds this thread until the drag
    // ends. The first pause lets the drag begin. Both points lie in the peer's window (x 600 to
    // 799, y 100 to 299), so it hears more than one position there.
    SpawnShell("sleep 0.4; xdotool mousemove 650 150; sleep 0.3; xdotool mousemove 660 160; sleep 0.6; xdotool mouseup 1",
               mover);
    ASSERT_GT(mover, 0);
    auto* data = new TMemoryDataObject;
    // Past 64 KB: the peer reads it in pieces.
    std::u16string text = u"dragged \u00E9" + std::u16string(100 * 1024, u'x');
    std::vector<uint8_t> block;
    // The low byte of each unit goes first: U+00E9 becomes E9 00. Two zero bytes then end the
    // text.
    for (char16_t c : text) block.insert(block.end(), {uint8_t(c), uint8_t(c >> 8)});
    block.insert(block.end(), {0, 0});
    TFormatEtc f;
    f.Format = CF_UNICODETEXT;
    data->Add(f, TClipData::FromBytes(block));
    auto* source = new TButtonSource;
    // A value that neither branch expects, so an effect left unset fails the checks.
    uint32_t effect = 99;
    const auto started = Clock::now();
    const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    int status = 0;
    waitpid(mover, &status, 0);
    peer.join();
    EXPECT_TRUE(taken.Entered);
    if (!silent) {
      EXPECT_EQ(result, DRAGDROP_S_DROP);
      EXPECT_EQ(effect, DROPEFFECT_COPY);
      EXPECT_TRUE(taken.Dropped);
      ASSERT_FALSE(taken.Types.empty());
      EXPECT_EQ(taken.Types[0], "UTF8_STRING");
      // 8 bytes of "dragged ", 2 of the accented letter and 102400 of x make 102410, so a lost or
      // doubled piece shows.
      EXPECT_EQ(taken.Text, "dragged \xC3\xA9" + std::string(100 * 1024, 'x'));
    } else {
      // The button is let go over the peer and the source answers with a drop, yet without an
      // accepting status the drag ends as cancelled.
      EXPECT_EQ(result, DRAGDROP_S_CANCEL);
      EXPECT_EQ(effect, DROPEFFECT_NONE);
      EXPECT_FALSE(taken.Dropped);
      EXPECT_TRUE(taken.Left) << "the peer hears the drag leave";
      // The script's pauses alone take 1.3 s, which leaves less than 2 s for waiting on the peer.
      EXPECT_LT(seconds, 3.0) << "the silent peer is waited for once only";
    }
    data->Release();
    source->Release();
    win::DestroyWindow(o.Wnd);
    win::InstallHeadlessBackend();
  }
}

// Our drag over the peer, dropped there; the peer's result and ours.
struct TOutgoingRun {
  TTargetResult Taken;
  // These values stay when the run ends before DoDragDrop, and they fail the caller's checks.
  HRESULT Result = E_UNEXPECTED;
  uint32_t Effect = 99;
};

// Runs one whole drag from our window to the peer. Without a window of ours it returns the
// defaults before any thread or process is started.
TOutgoingRun DragOutTo(TPeerProxy proxy) {
  TOutgoingRun run;
  TOurWindow o = MakeOurWindow();
  if (o.Xw == 0) return run;
  std::atomic<bool> ready{false};
  // The peer's thread fills only Taken, while this one writes Result and Effect; the run is
  // returned after the join.
  std::thread peer([&] { run.Taken = PeerTakes(false, ready, proxy); });
  while (!ready) usleep(1000);
  PumpFor(*o.X, 200);
  RunWhilePumping(*o.X, {"xdotool", "mousemove", "150", "150", "mousedown", "1"});
  WaitUntil(*o.X, [] { return win::GetKeyState(VK_LBUTTON) < 0; });
  pid_t mover = -1;
  SpawnShell("sleep 0.4; xdotool mousemove 650 150; sleep 0.3; xdotool mousemove 660 160; sleep 0.4; xdotool mouseup 1",
             mover);
  auto* data = new TMemoryDataObject;
  const std::vector<uint8_t> block = {'p', 0, 'r', 0, 'o', 0, 'x', 0, 'y', 0, 0, 0};
  TFormatEtc f;
  f.Format = CF_UNICODETEXT;
  data->Add(f, TClipData::FromBytes(block));
  auto* source = new TButtonSource;
  run.Result = DoDragDrop(data, source, DROPEFFECT_COPY, run.Effect);
  int status = 0;
  // With -1 waitpid would wait for any child, so a script that did not start is skipped.
  if (mover > 0) waitpid(mover, &status, 0);
  peer.join();
  data->Release();
  source->Release();
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
  return run;
}

TEST(X11Dnd, OurDragGoesToAPeersProxyOnlyWhenTheProxyNamesItself) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  for (const TPeerProxy proxy : {TPeerProxy::Valid, TPeerProxy::Stale}) {
    SCOPED_TRACE(proxy == TPeerProxy::Valid ? "a proxy naming itself" : "a stale proxy");
    const TOutgoingRun run = DragOutTo(proxy);
    EXPECT_TRUE(run.Taken.Entered);
    // Only the route differs between the two cases. The checks below are the same for both, so a
    // stale proxy must not cost the drop.
    EXPECT_EQ(run.Taken.EnteredAtProxy, proxy == TPeerProxy::Valid);
    EXPECT_EQ(run.Result, DRAGDROP_S_DROP);
    EXPECT_EQ(run.Effect, DROPEFFECT_COPY);
    EXPECT_EQ(run.Taken.Text, "proxy");
  }
}

TEST(X11Dnd, EscOverAPeerCancelsOurDragAndThePeerHearsItLeave) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  TOurWindow o = MakeOurWindow();
  ASSERT_NE(o.Xw, 0u);
  std::atomic<bool> ready{false};
  TTargetResult taken;
  std::thread peer([&] { taken = PeerTakes(false, ready); });
  while (!ready) usleep(1000);
  PumpFor(*o.X, 200);
  ASSERT_EQ(RunWhilePumping(*o.X, {"xdotool", "mousemove", "150", "150", "mousedown", "1"}), 0);
  ASSERT_TRUE(WaitUntil(*o.X, [] { return win::GetKeyState(VK_LBUTTON) < 0; }));
  pid_t mover = -1;
  // Esc is pressed while the button is still down over the peer. The later release comes after the
  // cancel and leaves the button up for whatever runs next.
  SpawnShell("sleep 0.4; xdotool mousemove 650 150; sleep 0.3; xdotool mousemove 660 160; sleep 0.3; "
             "xdotool key Escape; sleep 0.3; xdotool mouseup 1",
             mover);
  ASSERT_GT(mover, 0);
  auto* data = new TMemoryDataObject;
  const std::vector<uint8_t> block = {'k', 0, 'e', 0, 'p', 0, 't', 0, 0, 0};
  TFormatEtc f;
  f.Format = CF_UNICODETEXT;
  data->Add(f, TClipData::FromBytes(block));
  auto* source = new TButtonSource;
  uint32_t effect = 99;
  const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
  int status = 0;
  waitpid(mover, &status, 0);
  peer.join();
  EXPECT_EQ(result, DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_TRUE(taken.Entered);
  EXPECT_TRUE(taken.Left) << "the peer hears the drag leave";
  // The release that follows Esc must not reach the peer as a drop.
  EXPECT_FALSE(taken.Dropped);
  data->Release();
  source->Release();
  win::DestroyWindow(o.Wnd);
  win::InstallHeadlessBackend();
}

}  // namespace
}  // namespace qv::clip
