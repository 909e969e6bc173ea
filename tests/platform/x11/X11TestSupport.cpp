// Helpers of the X server tests (X11TestSupport.h).
#include "platform/x11/X11TestSupport.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/X11Errors.h"
#include "platform/window/Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>

// Puts an X11 backend in place, turns its loop while a test waits, and asks the X server what
// another client would see. The waiting helpers share Turn, which dispatches messages around a
// short wait in the backend. The queries open a connection of their own and close it before they
// return, so their answers come from the server and not from the backend's state. HaveDisplay must
// succeed before the rest is of use, and the connection it opens stays open. Queries that may
// provoke a protocol error install the error handler first, since Xlib's default handler ends the
// process.
extern char** environ;

namespace qv::win::test {

namespace {

void Dispatch() {
  MSG m;
  while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
    TranslateMessage(m);
    DispatchMessageW(m);
  }
}

// Messages already queued are handled before the wait, and those the wait brings in are handled
// before the caller looks at its condition again. The deadline given to Wait is a point on the
// backend's own clock, not a duration.
void Turn(TX11Backend& backend, int ms) {
  Dispatch();
  backend.Wait(true, backend.Now() + static_cast<uint32_t>(ms), -1);
  Dispatch();
}

}  // namespace

TX11Backend* InstallX11Backend(const char* className) {
  auto made = MakeX11Backend(nullptr);
  if (!made) return nullptr;
  // The raw pointer is taken before the move, which leaves made empty. It stays usable as long as
  // the window system keeps this backend, so a test must not use it after installing another one.
  TX11Backend* backend = made.get();
  SetWindowBackend(std::move(made));
  WNDCLASSA wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassA(wc);
  return backend;
}

bool HaveDisplay() {
  // One connection stays open for the whole run: an X server without -noreset resets when its
  // last client leaves, and connections made during the reset fail.
  static Display* held = [] {
    // Runs once, at the first call: a later change of either variable has no effect, and a failed
    // open is remembered as well.
    const char* d = std::getenv("DISPLAY");
    const char* wanted = std::getenv("QV_X11_TESTS");
    return d && *d && wanted && std::string(wanted) == "1" ? XOpenDisplay(nullptr) : nullptr;
  }();
  return held != nullptr;
}

bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= p.size()) {
    const size_t colon = p.find(':', from);
    // An empty PATH entry is skipped, though a shell would take it as the current folder. With
    // "/a::/b" the loop tries /a, passes over the empty part at index 3 and goes on with /b at
    // index 4.
    const std::string dir = p.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return false;
}

bool WaitUntil(TX11Backend& backend, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // The condition is tested before the clock, so one that already holds returns without a turn,
  // and one that comes true in the last turn still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    backend.Sync();
    Turn(backend, 20);
  }
  return true;
}

void PumpFor(TX11Backend& backend, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    backend.Sync();
    Turn(backend, 10);
  }
}

int RunWhilePumping(TX11Backend& backend, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from args, which must hold at least the program's name, because argv[0] is
  // what gets started.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("LC_ALL=", 0) != 0) envText.emplace_back(*e);
  }
  envText.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  // Pointers are taken only after envText is complete: a later emplace_back could move the strings
  // and leave them dangling.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  for (;;) {
    // WNOHANG keeps the loop turning while the program runs. A blocking wait would hang with a
    // program that itself waits for an answer from this process's windows.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // The killed child is still waited for, so that it doesn't remain as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    Turn(backend, 10);
  }
  // A program ended by a signal has no exit code and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint32_t> XWindowPixels(unsigned long window, int32_t width, int32_t height) {
  std::vector<uint32_t> out;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || width <= 0 || height <= 0) {
    if (dpy) XCloseDisplay(dpy);
    return out;
  }
  // The window must be viewable and the rectangle inside it, or the server answers with an error
  // instead of an image.
  XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image) {
    // Rows follow one another, so pixel (x, y) is at y * width + x. The mask drops whatever a
    // 32-bit visual keeps above the three colour bytes.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(dpy);
  return out;
}

bool XWindowViewable(unsigned long window) {
  x11::InstallErrorHandler();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XWindowAttributes a{};
  // IsViewable also demands that the ancestors are mapped; a mapped window inside an unmapped
  // parent doesn't count.
  const bool viewable = window != 0 && XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable;
  XCloseDisplay(dpy);
  return viewable;
}

bool PointerGrabFree() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  const int result = XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                  None, None, CurrentTime);
  XUngrabPointer(dpy, CurrentTime);
  XCloseDisplay(dpy);
  return result == GrabSuccess;
}

bool DisplayCapsLocked() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XkbStateRec state{};
  const bool locked = XkbGetState(d, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask) != 0;
  XCloseDisplay(d);
  return locked;
}

int DisplayKeyboardGroup() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return -1;
  XkbStateRec state{};
  const int group = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.group : -1;
  XCloseDisplay(d);
  return group;
}

bool LockDisplayKeyboardGroup(unsigned int group) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool sent = XkbLockGroup(d, XkbUseCoreKbd, group);
  // XkbLockGroup merely queues the request; the round trip makes sure that the server has handled
  // it before the caller goes on.
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

bool KeyGrabFree(const char* keysymName, unsigned int modifiers) {
  x11::InstallErrorHandler();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
  const uint64_t before = x11::ErrorCount();
  XGrabKey(dpy, code, modifiers, DefaultRootWindow(dpy), True, GrabModeAsync, GrabModeAsync);
  // XGrabKey has no reply. A key held by another client comes back as an error event, which the
  // round trip brings in before the counter is compared.
  XSync(dpy, False);
  const bool free = x11::ErrorCount() == before;
  XUngrabKey(dpy, code, modifiers, DefaultRootWindow(dpy));
  XCloseDisplay(dpy);
  return free;
}

bool WindowManagerRunning() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool running = false;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && count == 1 && data) {
    // A manager that ended may leave the root's property behind: its window must still exist.
    x11::InstallErrorHandler();
    const uint64_t before = x11::ErrorCount();
    XWindowAttributes attributes;
    // Xlib delivers format 32 properties as an array of long, so the window id can be read
    // straight from the data.
    const Window check = *reinterpret_cast<Window*>(data);
    running = XGetWindowAttributes(dpy, check, &attributes) != 0;
    XSync(dpy, False);
    running = running && x11::ErrorCount() == before;
  }
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return running;
}

TKeyboardHeldElsewhere::TKeyboardHeldElsewhere() {
  Display* dpy = XOpenDisplay(nullptr);
  display_ = dpy;
  if (!dpy) return;
  // The grab belongs to this connection and would end with it, which is why the display stays open
  // until the destructor.
  held_ = XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XSync(dpy, False);
}

TKeyboardHeldElsewhere::~TKeyboardHeldElsewhere() {
  auto* dpy = static_cast<Display*>(display_);
  if (!dpy) return;
  if (held_) XUngrabKeyboard(dpy, CurrentTime);
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

unsigned int ControlModifier() { return ControlMask; }
// Alt is Mod1 in the usual modifier map.
unsigned int AltModifier() { return Mod1Mask; }

}  // namespace qv::win::test
