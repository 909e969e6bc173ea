// The X11 backend (X11Backend.h): top-level windows as X windows, presenting, input, the
// pointer, hot keys, the screen and the loop's wait.
#include "platform/window/X11Backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <unordered_map>

#include "platform/X11Errors.h"
#include "platform/desktop/IconTheme.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/window/Draw.h"
#include "platform/window/HeldModifiers.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintInternal.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/X11Dnd.h"
#include "platform/window/X11Keys.h"

// Xlib's headers last: their macros (None, Status, Bool ...) would break ours.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace qv::win {

namespace {

using namespace detail;

constexpr long kTopLevelEvents = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                 ButtonReleaseMask | PointerMotionMask | FocusChangeMask |
                                 StructureNotifyMask | PropertyChangeMask;
constexpr size_t kMaxPropertyItems = 4096;

bool Captioned(uint32_t style) { return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION; }

// The application's hidden window: an empty rectangle, kept while it is minimised (it then
// holds the minimised window's place off the screen, and the restored rectangle is empty).
bool WithoutXWindow(const detail::TWindow& w) {
  const auto none = [](const TRect& r) { return r.Width() <= 0 || r.Height() <= 0; };
  return none(w.Rect) || ((w.Style & WS_MINIMIZE) && none(w.NormalRect));
}

// The X side of one top-level window.
struct TTop {
  Window Xw = None;
  XIC Ic = nullptr;
  bool Override = false;
  bool Mapped = false;        // MapNotify seen, no UnmapNotify since
  bool MapRequested = false;  // XMapWindow sent
  bool Iconified = false;     // asked to iconify (or the window manager did)
  bool SeenIconic = false;    // the window manager reported it iconic since
  // An iconify asked for and not yet reported by a window manager, and when it was asked.
  bool IconifyPending = false;
  uint32_t IconifyAskedAt = 0;
  TRect Sent;                 // the X geometry last requested (root coordinates, client part)
  uint32_t Style = 0, ExStyle = 0;
  std::u16string Title;
  bool Fullscreen = false, Maximized = false, OnTop = false;
  HWND Owner;
  bool HintsSet = false;
};

// The masks of a modifier set of RegisterHotKey.
unsigned int ModifierMask(uint32_t modifiers) {
  unsigned int m = 0;
  if (modifiers & MOD_ALT) m |= Mod1Mask;
  if (modifiers & MOD_CONTROL) m |= ControlMask;
  if (modifiers & MOD_SHIFT) m |= ShiftMask;
  if (modifiers & MOD_WIN) m |= Mod4Mask;
  return m;
}

unsigned int CursorFontShape(uintptr_t id) {
  switch (id) {
    case IDC_IBEAM: return XC_xterm;
    case IDC_WAIT:
    case IDC_APPSTARTING: return XC_watch;
    case IDC_CROSS: return XC_crosshair;
    case IDC_UPARROW: return XC_sb_up_arrow;
    case IDC_SIZE:
    case IDC_SIZEALL: return XC_fleur;
    case IDC_ICON: return XC_icon;
    case IDC_SIZENWSE: return XC_bottom_right_corner;
    case IDC_SIZENESW: return XC_bottom_left_corner;
    case IDC_SIZEWE: return XC_sb_h_double_arrow;
    case IDC_SIZENS: return XC_sb_v_double_arrow;
    case IDC_NO: return XC_X_cursor;
    case IDC_HAND: return XC_hand2;
    case IDC_HELP: return XC_question_arrow;
    default: return XC_left_ptr;
  }
}

class TX11BackendImpl;
TX11BackendImpl* gInstalled = nullptr;  // the backend made last and still alive (cursor images)

class TX11BackendImpl final : public TX11Backend {
 public:
  TX11BackendImpl(Display* dpy, Visual* visual) : dpy_(dpy), visual_(visual) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    XSelectInput(dpy_, root_, PropertyChangeMask);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
    XSetLocaleModifiers("");
    xim_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    for (const char* name : kAtomNames) atoms_[name] = XInternAtom(dpy_, name, False);
    ReadRootProperties();
    dnd_ = std::make_unique<TX11Dnd>(dpy_, root_, [this](unsigned long xw) { return WindowOf(xw).Value; });
    SetLayoutListSource([this] { return LayoutsOfXkbRulesNames(RootString("_XKB_RULES_NAMES", XA_STRING)); });
    SetLayoutActivatedHook([this](size_t index) {
      lockedByUs_ = static_cast<int>(std::min<size_t>(index, 3));
      XkbLockGroup(dpy_, XkbUseCoreKbd, static_cast<unsigned int>(lockedByUs_));
      XFlush(dpy_);
    });
    WatchKeyboardGroup();
    desktop::SetDesktopIconThemeSource([this] { return XSettingsIconTheme(); });
    gInstalled = this;
  }

  ~TX11BackendImpl() override {
    if (gInstalled == this) gInstalled = nullptr;
    desktop::SetDesktopIconThemeSource(nullptr);
    SetLayoutListSource(nullptr);
    SetLayoutActivatedHook(nullptr);
    dnd_.reset();
    for (auto& [h, t] : tops_) DestroyX(t);
    for (const auto& g : keyGrabs_) UngrabKeyAll(g.first.first, g.first.second);
    if (confineWindow_ != None) XDestroyWindow(dpy_, confineWindow_);
    for (auto& [id, c] : cursors_) XFreeCursor(dpy_, c);
    if (blankCursor_ != None) XFreeCursor(dpy_, blankCursor_);
    if (xim_) XCloseIM(xim_);
    XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  // ---- IWindowBackend ----

  uint32_t Now() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

  TSize ScreenSize() override { return {DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)}; }
  TRect WorkArea() override { return workArea_; }
  int32_t PixelsPerInch() override { return dpi_; }

  void Wait(bool hasDue, uint32_t dueTime, int extraFd) override {
    ApplyPendingFocus();
    if (ReadEvents()) return;
    pollfd fds[3] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wakeFd_, POLLIN, 0}, {extraFd, POLLIN, 0}};
    const nfds_t count = extraFd >= 0 ? 3 : 2;
    int timeout = -1;
    if (hasDue) timeout = std::max<int32_t>(static_cast<int32_t>(dueTime - Now()), 0);
    if (const int32_t iconify = UnansweredIconifyDueIn(); iconify >= 0 && (timeout < 0 || iconify < timeout))
      timeout = iconify;
    ::poll(fds, count, timeout);
    if (fds[1].revents & POLLIN) {
      uint64_t value;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &value, sizeof value);
    }
    ReadEvents();
  }

  void Wake() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

  void Poll() override {
    if (handling_) return;
    ApplyPendingFocus();
    ReadEvents();
  }

  void Sync() override {
    ApplyPendingFocus();
    XSync(dpy_, False);
    ReadEvents();
  }

  TRect FrameExtents(uint32_t style, uint32_t exStyle) override {
    auto it = extents_.find(ExtentsKey(style, exStyle));
    if (it != extents_.end()) return it->second;
    return anyExtents_;
  }

  void Beep(uint32_t) override {
    XBell(dpy_, 0);
    XFlush(dpy_);
  }

  unsigned long XWindowOf(uint32_t window) const override {
    auto it = tops_.find(window);
    return it == tops_.end() ? 0 : it->second.Xw;
  }

  // ---- Top-level windows ----

  void TopLevelChanged(uint32_t window) override {
    if (syncing_ == window) return;
    auto w = Find(HWND(window));
    if (!w || w->Parent) return;
    TTop& t = tops_[window];
    t.Owner = w->Owner;
    const bool visible = (w->Style & WS_VISIBLE) != 0;
    const bool empty = WithoutXWindow(*w);
    if (empty) {
      // No X window (the application's hidden window); its minimised state iconifies the
      // windows it owns.
      if (t.Xw != None) DestroyX(t);
      t.Style = w->Style;
      return;
    }
    if (t.Xw == None) {
      if (!visible && !w->HiddenWithOwner) return;
      CreateX(w, t);
    }
    const TRect ext = Captioned(w->Style) ? FrameExtents(w->Style, w->ExStyle) : TRect{0, 0, 0, 0};
    // The X window's part of the window rectangle (root coordinates).
    const TRect c{w->Rect.Left + ext.Left, w->Rect.Top + ext.Top,
                  std::max(w->Rect.Right - ext.Right, w->Rect.Left + ext.Left + 1),
                  std::max(w->Rect.Bottom - ext.Bottom, w->Rect.Top + ext.Top + 1)};
    // A window without a sizing frame gives its size as its minimum and maximum: when the
    // program resizes it, the hints go first, or the window manager keeps the old size.
    const bool fixedResized = t.HintsSet && !t.Override && !(w->Style & WS_THICKFRAME) &&
                              (c.Width() != t.Sent.Width() || c.Height() != t.Sent.Height());
    if (w->Style != t.Style || w->ExStyle != t.ExStyle || !t.HintsSet || fixedResized) {
      t.Style = w->Style;
      t.ExStyle = w->ExStyle;
      SetHints(w, t, c);
    }
    if (w->Text != t.Title) {
      t.Title = w->Text;
      SetTitle(t);
    }
    // States through the window manager. A maximised window without a caption whose rectangle
    // covers the whole screen (the frame off the monitor) is full screen. A captioned one is only
    // maximised: before the window manager has reported its frame, the frame's extents are not
    // known and its client part would seem to cover the screen.
    const bool maximized = (w->Style & WS_MAXIMIZE) != 0;
    const TSize screen = ScreenSize();
    const bool fullscreen = maximized && !Captioned(w->Style) && c.Left <= 0 && c.Top <= 0 &&
                            c.Right >= screen.cx && c.Bottom >= screen.cy;
    SetNetState(t, {"_NET_WM_STATE_FULLSCREEN"}, fullscreen, t.Fullscreen);
    SetNetState(t, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}, maximized && !fullscreen,
                t.Maximized);
    SetNetState(t, {"_NET_WM_STATE_ABOVE"}, (w->ExStyle & WS_EX_TOPMOST) != 0, t.OnTop);
    if (!(t.Sent == c)) {
      t.Sent = c;
      // NorthWest gravity: a managed window's position is its frame's outer corner.
      XMoveResizeWindow(dpy_, t.Xw, t.Override ? c.Left : c.Left - ext.Left, t.Override ? c.Top : c.Top - ext.Top,
                        static_cast<unsigned>(c.Width()), static_cast<unsigned>(c.Height()));
    }
    const bool minimized = (w->Style & WS_MINIMIZE) != 0;
    auto owner = Find(w->Owner);
    // Hidden because the application's hidden window is being minimised (the owned windows go
    // first, before the owner's state changes): iconified, not withdrawn, so that the window
    // manager can bring one back.
    const bool ownerMinimizedHidden =
        !visible && w->HiddenWithOwner && owner && !owner->Parent && WithoutXWindow(*owner);
    if ((visible && minimized) || ownerMinimizedHidden) {
      if (!t.Iconified) {
        t.Iconified = true;
        t.SeenIconic = false;  // until the window manager reports this iconify
        t.IconifyPending = true;
        t.IconifyAskedAt = Now();
        if (!t.MapRequested) {
          XWMHints hints{};
          hints.flags = StateHint | InputHint;
          hints.input = False;
          hints.initial_state = IconicState;
          XSetWMHints(dpy_, t.Xw, &hints);
          XMapWindow(dpy_, t.Xw);
          t.MapRequested = true;
        } else {
          XIconifyWindow(dpy_, t.Xw, screen_);
        }
      }
    } else if (visible) {
      if (!t.MapRequested || t.Iconified) {
        t.Iconified = false;
        t.SeenIconic = false;
        t.IconifyPending = false;
        XMapRaised(dpy_, t.Xw);
        t.MapRequested = true;
      }
    } else if (t.MapRequested) {
      t.Iconified = false;
      t.IconifyPending = false;
      t.MapRequested = false;
      XUnmapWindow(dpy_, t.Xw);
      // ICCCM: a withdrawn top-level window is announced to the window manager.
      if (!t.Override) {
        XEvent e{};
        e.xunmap.type = UnmapNotify;
        e.xunmap.event = root_;
        e.xunmap.window = t.Xw;
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      }
    }
  }

  // Down the window tree at the point: the first window of ours met (our top-level X windows,
  // the drag's grab window, the confinement window) means ours is on top; a leaf reached
  // without one (another program's window, or a window manager's frame part) means not.
  // Asked at every idle pass of the loop (the control under the pointer): the answer is a
  // round trip to the server, so it is kept until an event arrives, the point changes or a
  // second has passed (another program's window that moves over ours under a still pointer
  // sends us its crossing events).
  bool OtherProgramOnTop(TPoint screen) override {
    const uint32_t now = Now();
    if (onTopKnown_ && onTopEvents_ == eventCount_ && onTopPoint_.X == screen.X && onTopPoint_.Y == screen.Y &&
        now - onTopTime_ < 1000)
      return onTopAnswer_;
    onTopAnswer_ = AskOtherProgramOnTop(screen);
    onTopKnown_ = true;
    onTopEvents_ = eventCount_;
    onTopPoint_ = screen;
    onTopTime_ = now;
    return onTopAnswer_;
  }

  bool AskOtherProgramOnTop(TPoint screen) {
    Window w = root_;
    bool descended = false;
    for (int depth = 0; depth < 64; ++depth) {
      Window child = None;
      int x = 0, y = 0;
      if (!XTranslateCoordinates(dpy_, root_, w, screen.X, screen.Y, &x, &y, &child)) return false;
      if (child == None) return descended;
      if (byX_.count(child) || child == confineWindow_ || (dnd_ && child == dnd_->GrabWindow())) return false;
      w = child;
      descended = true;
    }
    return false;
  }

  void WindowIconsChanged(uint32_t window) override {
    auto it = tops_.find(window);
    if (it == tops_.end() || it->second.Xw == None) return;  // published when its X window is made
    PublishIcons(HWND(window), it->second);
    XFlush(dpy_);
  }

  // The window's icons as _NET_WM_ICON: width, height and the ARGB pixels of each, the small
  // one first; no property when it has none.
  void PublishIcons(HWND window, const TTop& t) {
    std::vector<long> cards;
    for (const bool big : {false, true}) {
      TIconImage image;
      if (!GetWindowIconImage(window, big, image) || image.Empty()) continue;
      cards.push_back(image.Width);
      cards.push_back(image.Height);
      for (uint32_t p : image.Pixels) cards.push_back(static_cast<long>(p));
    }
    if (cards.empty()) {
      XDeleteProperty(dpy_, t.Xw, A("_NET_WM_ICON"));
    } else {
      XChangeProperty(dpy_, t.Xw, A("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(cards.data()), static_cast<int>(cards.size()));
    }
  }

  void TopLevelDestroyed(uint32_t window) override {
    auto it = tops_.find(window);
    if (it == tops_.end()) return;
    DestroyX(it->second);
    tops_.erase(it);
    if (pendingFocus_ == window) pendingFocus_ = 0;
  }

  void ActiveChanged(uint32_t window) override {
    if (fromFocusEvent_) return;
    pendingFocus_ = window;
    if (!window) {
      // The program gave up the activation: an override-redirect window that held the focus
      // gives it back to its owner.
      pendingFocus_ = 0;
    }
  }

  // ---- Presenting ----

  void Present(uint32_t window, const TSurfaceView& s, const std::vector<TRect>& areas) override {
    auto it = tops_.find(window);
    if (it == tops_.end() || it->second.Xw == None || !s.Bits) return;
    TTop& t = it->second;
    const TRect ext = Captioned(t.Style) ? FrameExtents(t.Style, t.ExStyle) : TRect{0, 0, 0, 0};
    XImage* image = XCreateImage(dpy_, visual_, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint8_t*>(s.Bits)),
                                 static_cast<unsigned>(s.Width), static_cast<unsigned>(s.Height), 32, s.Stride);
    if (!image) return;
    image->byte_order = LSBFirst;  // 0x00RRGGBB in the host's (little-endian) order
    const TRect inner{ext.Left, ext.Top, s.Width - ext.Right, s.Height - ext.Bottom};
    for (const TRect& a : areas) {
      const TRect r{std::max(a.Left, inner.Left), std::max(a.Top, inner.Top), std::min(a.Right, inner.Right),
                    std::min(a.Bottom, inner.Bottom)};
      if (r.Left >= r.Right || r.Top >= r.Bottom) continue;
      XPutImage(dpy_, t.Xw, gc_, image, r.Left, r.Top, r.Left - ext.Left, r.Top - ext.Top,
                static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
    }
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(dpy_);
  }

  // ---- The pointer ----

  void SetPointerShape(uint32_t cursor) override {
    shape_ = cursor;
    ApplyCursor();
  }

  void ForgetPointerShape(uint32_t cursor) override {
    auto it = cursors_.find(cursor);
    if (it == cursors_.end()) return;
    XFreeCursor(dpy_, it->second);
    cursors_.erase(it);
  }

  void ShowPointer(bool shown) override {
    pointerShown_ = shown;
    ApplyCursor();
  }

  void WarpPointer(TPoint p) override {
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, p.X, p.Y);
    XFlush(dpy_);
  }

  void ConfinePointer(const TRect* r) override {
    if (r) {
      const unsigned w = static_cast<unsigned>(std::max(r->Width(), 1));
      const unsigned h = static_cast<unsigned>(std::max(r->Height(), 1));
      if (confineWindow_ == None) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        confineWindow_ = XCreateWindow(dpy_, root_, r->Left, r->Top, w, h, 0, 0, InputOnly, CopyFromParent,
                                       CWOverrideRedirect, &a);
        XLowerWindow(dpy_, confineWindow_);
      } else {
        XMoveResizeWindow(dpy_, confineWindow_, r->Left, r->Top, w, h);
      }
      XMapWindow(dpy_, confineWindow_);
      confined_ = true;
    } else {
      confined_ = false;
      if (confineWindow_ != None) XUnmapWindow(dpy_, confineWindow_);
    }
    ApplyGrab();
  }

  void GrabPointer(bool grabbed) override {
    captureGrab_ = grabbed;
    ApplyGrab();
  }

  bool GrabHotKey(uint8_t vk, uint32_t modifiers, bool grab) override {
    const auto key = std::make_pair(vk, modifiers);
    int& count = keyGrabs_[key];
    if (grab) {
      if (count++ > 0) return true;
      const uint64_t before = x11::ErrorCount();
      GrabKeyAll(vk, modifiers);
      XSync(dpy_, False);
      return x11::ErrorCount() == before;  // a refused grab (another client holds it) is not fatal
    }
    if (count > 0 && --count == 0) {
      keyGrabs_.erase(key);
      UngrabKeyAll(vk, modifiers);
      XFlush(dpy_);
    }
    return true;
  }

  bool SetCursorImage(uint32_t cursor, int32_t width, int32_t height, TPoint hot, const uint32_t* argb) {
    if (!argb || width <= 0 || height <= 0 || width > 256 || height > 256 || hot.X < 0 || hot.Y < 0 ||
        hot.X >= width || hot.Y >= height) {
      return false;
    }
    const int bytesPerRow = (width + 7) / 8;
    std::vector<char> source(static_cast<size_t>(bytesPerRow * height), 0);
    std::vector<char> mask(source.size(), 0);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if ((p >> 24) < 128) continue;
        const size_t at = static_cast<size_t>(y * bytesPerRow + x / 8);
        const char bit = static_cast<char>(1 << (x % 8));
        mask[at] = static_cast<char>(mask[at] | bit);
        const uint32_t luma = ((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11;
        if (luma < 128 * 100) source[at] = static_cast<char>(source[at] | bit);  // foreground: black
      }
    }
    Pixmap src = XCreateBitmapFromData(dpy_, root_, source.data(), static_cast<unsigned>(width),
                                       static_cast<unsigned>(height));
    Pixmap msk = XCreateBitmapFromData(dpy_, root_, mask.data(), static_cast<unsigned>(width),
                                       static_cast<unsigned>(height));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    const Cursor c = XCreatePixmapCursor(dpy_, src, msk, &black, &white, static_cast<unsigned>(hot.X),
                                         static_cast<unsigned>(hot.Y));
    XFreePixmap(dpy_, src);
    XFreePixmap(dpy_, msk);
    auto old = cursors_.find(cursor);
    if (old != cursors_.end()) XFreeCursor(dpy_, old->second);
    cursors_[cursor] = c;
    if (shape_ == cursor) ApplyCursor();
    return c != None;
  }

 private:
  static constexpr const char* kAtomNames[] = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "UTF8_STRING", "_NET_WM_NAME",
      "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
      "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN",
      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY",
      "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
      "_NET_WORKAREA", "_NET_WM_PID", "_MOTIF_WM_HINTS", "_XKB_RULES_NAMES", "RESOURCE_MANAGER",
      "_NET_ACTIVE_WINDOW"};

  Atom A(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    return atoms_[name] = XInternAtom(dpy_, name, False);
  }

  // The window manager's frame depends on the window's state as well as its style: a maximised
  // window loses its side borders (or all of them, full screen), so a maximised window never
  // takes the extents a normal window of the same style reported, nor the other way round.
  static int ExtentsKey(uint32_t style, uint32_t exStyle) {
    return ((style & WS_THICKFRAME) ? 1 : 0) | ((exStyle & WS_EX_TOOLWINDOW) ? 2 : 0) |
           ((exStyle & WS_EX_DLGMODALFRAME) ? 4 : 0) | ((style & WS_MAXIMIZE) ? 8 : 0);
  }

  // ---- Properties other clients set, checked ----

  // A property's items when its type and format are the expected ones; false otherwise (a
  // bad value counts as absent).
  bool ReadProperty(Window w, Atom property, Atom type, int format, std::vector<unsigned long>& longs,
                    std::string& bytes) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const long maxLongs = format == 8 ? 65536 : static_cast<long>(kMaxPropertyItems);
    if (XGetWindowProperty(dpy_, w, property, 0, maxLongs, False, type, &actualType, &actualFormat, &count,
                           &after, &data) != Success) {
      return false;
    }
    const bool ok = data && actualType == type && actualFormat == format && after == 0;
    if (ok && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      longs.assign(items, items + count);
    } else if (ok && format == 8) {
      bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return ok;
  }

  // The icon theme the desktop's settings manager announces (XSETTINGS "Net/IconThemeName"),
  // empty when no manager runs on this screen.
  std::string XSettingsIconTheme() {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen_);
    const Window owner = XGetSelectionOwner(dpy_, A(selection.c_str()));
    if (owner == None) return {};
    const Atom settings = A("_XSETTINGS_SETTINGS");
    std::vector<unsigned long> longs;
    std::string bytes;
    if (!ReadProperty(owner, settings, settings, 8, longs, bytes)) return {};
    return desktop::XSettingsString(bytes, "Net/IconThemeName");
  }

  std::string RootString(const char* name, Atom type) {
    std::vector<unsigned long> longs;
    std::string bytes;
    return ReadProperty(root_, A(name), type, 8, longs, bytes) ? bytes : std::string();
  }

  void ReadRootProperties() {
    const TSize s = ScreenSize();
    workArea_ = {0, 0, s.cx, s.cy};
    std::vector<unsigned long> v;
    std::string bytes;
    if (ReadProperty(root_, A("_NET_WORKAREA"), XA_CARDINAL, 32, v, bytes) && v.size() >= 4) {
      const long x = static_cast<long>(v[0]), y = static_cast<long>(v[1]);
      const long w = static_cast<long>(v[2]), h = static_cast<long>(v[3]);
      if (x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= s.cx && y + h <= s.cy) {
        workArea_ = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
                     static_cast<int32_t>(y + h)};
      }
    }
    const int32_t dpi = DpiOfResources(RootString("RESOURCE_MANAGER", XA_STRING));
    dpi_ = dpi > 0 ? dpi : 96;
  }

  void ReadFrameExtents(TTop& t, HWND h) {
    std::vector<unsigned long> v;
    std::string bytes;
    if (!ReadProperty(t.Xw, A("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, v, bytes) || v.size() != 4) return;
    for (unsigned long e : v)
      if (e > 512) return;
    const TRect ext{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[2]), static_cast<int32_t>(v[1]),
                    static_cast<int32_t>(v[3])};
    if (!Captioned(t.Style)) return;
    // A window manager that lets a window go (it was hidden) sets its extents to nothing: they
    // are not its frame's, and taking them would take the frame off the window's size once
    // more when it shows again. An unmapped window keeps the extents it had; the value is read
    // again when the window is mapped, so a frame of none on a shown window still counts.
    if (!t.Mapped && ext.Left == 0 && ext.Top == 0 && ext.Right == 0 && ext.Bottom == 0) return;
    const int key = ExtentsKey(t.Style, t.ExStyle);
    auto old = extents_.find(key);
    anyExtents_ = ext;
    if (old != extents_.end() && old->second == ext) return;
    extents_[key] = ext;
    // The window rectangle grows by the frame around the same client part.
    const TRect c = t.Sent;
    syncing_ = h.Value;
    SetWindowPos(h, HWND(), c.Left - ext.Left, c.Top - ext.Top, c.Width() + ext.Left + ext.Right,
                 c.Height() + ext.Top + ext.Bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    syncing_ = 0;
  }

  // ---- X windows ----

  void CreateX(const TWindowPtr& w, TTop& t) {
    t.Override = !Captioned(w->Style);
    XSetWindowAttributes a{};
    a.event_mask = kTopLevelEvents;
    a.override_redirect = t.Override ? True : False;
    a.bit_gravity = NorthWestGravity;
    a.background_pixmap = None;
    a.colormap = DefaultColormap(dpy_, screen_);
    a.border_pixel = 0;
    const TRect r = w->Rect;
    t.Xw = XCreateWindow(dpy_, root_, r.Left, r.Top, static_cast<unsigned>(std::max(r.Width(), 1)),
                         static_cast<unsigned>(std::max(r.Height(), 1)), 0, 24, InputOutput, visual_,
                         CWEventMask | CWOverrideRedirect | CWBitGravity | CWBackPixmap | CWColormap | CWBorderPixel,
                         &a);
    byX_[t.Xw] = w->Handle.Value;
    if (dnd_) dnd_->TopLevelCreated(t.Xw);
    t.Sent = {r.Left, r.Top, r.Left + std::max(r.Width(), 1), r.Top + std::max(r.Height(), 1)};
    if (xim_) {
      t.Ic = XCreateIC(xim_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, t.Xw,
                       XNFocusWindow, t.Xw, nullptr);
      if (t.Ic) {
        long filter = 0;
        if (!XGetICValues(t.Ic, XNFilterEvents, &filter, nullptr)) XSelectInput(dpy_, t.Xw, kTopLevelEvents | filter);
      }
    }
    Atom protocols[2] = {A("WM_DELETE_WINDOW"), A("WM_TAKE_FOCUS")};
    XSetWMProtocols(dpy_, t.Xw, protocols, 2);
    XClassHint cls{};
    char name[] = "quorvane", klass[] = "Quorvane";
    cls.res_name = name;
    cls.res_class = klass;
    XSetClassHint(dpy_, t.Xw, &cls);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, t.Xw, A("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (shape_ || !pointerShown_) XDefineCursor(dpy_, t.Xw, CurrentCursor());
    PublishIcons(w->Handle, t);
    if (!t.Override) {
      XClientMessageEvent e{};
      e.type = ClientMessage;
      e.window = t.Xw;
      e.message_type = A("_NET_REQUEST_FRAME_EXTENTS");
      e.format = 32;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 reinterpret_cast<XEvent*>(&e));
    }
  }

  void DestroyX(TTop& t) {
    if (t.Xw == None) return;
    if (t.Ic) XDestroyIC(t.Ic);
    t.Ic = nullptr;
    byX_.erase(t.Xw);
    XDestroyWindow(dpy_, t.Xw);
    XFlush(dpy_);
    t.Xw = None;
    t.Mapped = t.MapRequested = t.Iconified = false;
    t.HintsSet = false;
  }

  void SetHints(const TWindowPtr& w, TTop& t, const TRect& x) {
    t.HintsSet = true;
    const uint32_t style = w->Style;
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = False;  // the focus comes by WM_TAKE_FOCUS, which asks WM_MOUSEACTIVATE
    wm.initial_state = NormalState;
    XSetWMHints(dpy_, t.Xw, &wm);
    if (t.Override) return;
    // Sizes: WM_GETMINMAXINFO's track sizes less the frame; a window without a sizing frame
    // keeps its size.
    XSizeHints size{};
    size.flags = PPosition | USPosition | PWinGravity | PMinSize | PMaxSize;
    size.win_gravity = NorthWestGravity;
    size.x = x.Left;
    size.y = x.Top;
    const TRect ext = FrameExtents(style, w->ExStyle);
    if (style & WS_THICKFRAME) {
      const TSize screen = ScreenSize();
      MINMAXINFO mmi;
      mmi.ptMaxSize = {screen.cx, screen.cy};
      mmi.ptMaxTrackSize = {screen.cx + 12, screen.cy + 12};
      mmi.ptMinTrackSize = {112, 27};
      Deliver(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), w->Unicode);
      size.min_width = std::max(mmi.ptMinTrackSize.X - ext.Left - ext.Right, 1);
      size.min_height = std::max(mmi.ptMinTrackSize.Y - ext.Top - ext.Bottom, 1);
      size.max_width = std::max(mmi.ptMaxTrackSize.X - ext.Left - ext.Right, size.min_width);
      size.max_height = std::max(mmi.ptMaxTrackSize.Y - ext.Top - ext.Bottom, size.min_height);
    } else {
      size.min_width = size.max_width = x.Width();
      size.min_height = size.max_height = x.Height();
    }
    XSetWMNormalHints(dpy_, t.Xw, &size);
    // The style's border icons.
    enum : unsigned long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
    enum : unsigned long { kDecBorder = 2, kDecResize = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimize = 32, kDecMaximize = 64 };
    unsigned long motif[5] = {1 | 2, kFuncMove, kDecBorder | kDecTitle, 0, 0};
    const bool tool = (w->ExStyle & WS_EX_TOOLWINDOW) != 0;
    if (style & WS_SYSMENU) {
      motif[1] |= kFuncClose;
      motif[2] |= kDecMenu;
    }
    if ((style & WS_THICKFRAME)) {
      motif[1] |= kFuncResize;
      motif[2] |= kDecResize;
    }
    if (!tool && (style & WS_SYSMENU) && (style & WS_MINIMIZEBOX)) {
      motif[1] |= kFuncMinimize;
      motif[2] |= kDecMinimize;
    }
    if (!tool && (style & WS_SYSMENU) && (style & WS_MAXIMIZEBOX)) {
      motif[1] |= kFuncMaximize;
      motif[2] |= kDecMaximize;
    }
    XChangeProperty(dpy_, t.Xw, A("_MOTIF_WM_HINTS"), A("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom type = A(tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(dpy_, t.Xw, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (const Window over = TransientTarget(w); over != None) XSetTransientForHint(dpy_, t.Xw, over);
  }

  // The X window a managed window stays above: its owner's; for a window owned by a window
  // without one (the application's hidden window owns every form and box) the window that a
  // modal run disabled under it: the active window, else another shown window of ours that is
  // disabled. None for the first windows (the main window) and modeless ones.
  Window TransientTarget(const TWindowPtr& w) {
    auto owner = tops_.find(w->Owner.Value);
    if (owner != tops_.end() && owner->second.Xw != None) return owner->second.Xw;
    auto managed = [&](HWND h) -> Window {
      if (!h || h == w->Handle || IsWindowEnabled(h)) return None;
      auto it = tops_.find(h.Value);
      return it != tops_.end() && it->second.Xw != None && !it->second.Override && it->second.MapRequested
                 ? it->second.Xw
                 : None;
    };
    if (const Window active = managed(GetActiveWindow()); active != None) return active;
    for (HWND h : TopLevels())
      if (const Window x = managed(h); x != None) return x;
    return None;
  }

  void SetTitle(TTop& t) {
    std::string utf8;
    std::string latin;
    for (size_t i = 0; i < t.Title.size(); ++i) {
      char32_t c = t.Title[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.Title.size() && t.Title[i + 1] >= 0xDC00 && t.Title[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (t.Title[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      latin.push_back(c < 256 ? static_cast<char>(c) : '?');
      if (c < 0x80) {
        utf8.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    XChangeProperty(dpy_, t.Xw, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XChangeProperty(dpy_, t.Xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin.data()), static_cast<int>(latin.size()));
  }

  // EWMH states: on a mapped window a request to the window manager, before mapping the
  // property itself.
  void SetNetState(TTop& t, std::initializer_list<const char*> names, bool on, bool& current) {
    if (on == current || t.Override) return;
    current = on;
    if (t.MapRequested) {
      std::vector<const char*> list(names);
      XClientMessageEvent e{};
      e.type = ClientMessage;
      e.window = t.Xw;
      e.message_type = A("_NET_WM_STATE");
      e.format = 32;
      e.data.l[0] = on ? 1 : 0;
      e.data.l[1] = static_cast<long>(A(list[0]));
      e.data.l[2] = list.size() > 1 ? static_cast<long>(A(list[1])) : 0;
      e.data.l[3] = 1;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 reinterpret_cast<XEvent*>(&e));
      return;
    }
    std::vector<Atom> states;
    if (t.Fullscreen) states.push_back(A("_NET_WM_STATE_FULLSCREEN"));
    if (t.Maximized) {
      states.push_back(A("_NET_WM_STATE_MAXIMIZED_VERT"));
      states.push_back(A("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    if (t.OnTop) states.push_back(A("_NET_WM_STATE_ABOVE"));
    XChangeProperty(dpy_, t.Xw, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
  }

  // ---- Focus ----

  void ApplyPendingFocus() {
    if (!pendingFocus_) return;
    auto it = tops_.find(pendingFocus_);
    if (it == tops_.end() || it->second.Xw == None) {
      // A window without an X window (the hidden application window): nothing to focus.
      if (!Find(HWND(pendingFocus_)) || it == tops_.end()) pendingFocus_ = 0;
      return;
    }
    if (!it->second.Mapped) return;  // until its MapNotify
    XSetInputFocus(dpy_, it->second.Xw, RevertToParent, CurrentTime);
    if (!it->second.Override) {
      // A window manager raises and focuses a window on this request (an application's
      // request, source 1); without one the focus above is all there is.
      XClientMessageEvent e{};
      e.type = ClientMessage;
      e.window = it->second.Xw;
      e.message_type = A("_NET_ACTIVE_WINDOW");
      e.format = 32;
      e.data.l[0] = 1;
      e.data.l[1] = CurrentTime;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 reinterpret_cast<XEvent*>(&e));
    }
    XFlush(dpy_);
    pendingFocus_ = 0;
  }

  // ---- Cursors and grabs ----

  Cursor CurrentCursor() {
    if (!pointerShown_ || !shape_) {
      if (blankCursor_ == None) {
        const char zero[1] = {0};
        Pixmap p = XCreateBitmapFromData(dpy_, root_, zero, 1, 1);
        XColor black{};
        blankCursor_ = XCreatePixmapCursor(dpy_, p, p, &black, &black, 0, 0);
        XFreePixmap(dpy_, p);
      }
      return blankCursor_;
    }
    auto found = cursors_.find(shape_);
    if (found != cursors_.end()) return found->second;
    const uintptr_t id = SystemCursorId(shape_);
    // A cursor the program made from masks: its picture becomes a pixmap cursor.
    if (id == 0) {
      TCursorImage image;
      if (GetCursorImage(shape_, image) &&
          image.Pixels.size() == static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) &&
          SetCursorImage(shape_, image.Width, image.Height, TPoint{image.HotX, image.HotY},
                         image.Pixels.data())) {
        return cursors_[shape_];
      }
    }
    const unsigned int fontShape = CursorFontShape(id);
    const Cursor c = XCreateFontCursor(dpy_, fontShape);
    cursors_[shape_] = c;
    return c;
  }

  void ApplyCursor() {
    const Cursor c = CurrentCursor();
    for (auto& [h, t] : tops_)
      if (t.Xw != None) XDefineCursor(dpy_, t.Xw, c);
    XFlush(dpy_);
  }

  // The grab window of the capture: the X window of the capture window's top-level window.
  Window CaptureXWindow() {
    HWND h = GetCapture();
    while (h && GetAncestorParent(h)) h = GetAncestorParent(h);
    auto it = tops_.find(h.Value);
    return it != tops_.end() ? it->second.Xw : None;
  }

  void ApplyGrab() {
    Window grabWindow = captureGrab_ ? CaptureXWindow() : None;
    // A capture window without an X window (the drag loop's tracker) still holds the pointer.
    if (grabWindow == None && captureGrab_ && GetCapture() && dnd_) grabWindow = dnd_->GrabWindow();
    if (grabWindow == None && confined_) grabWindow = confineWindow_;
    if (grabWindow == None) {
      if (pointerGrabbed_) XUngrabPointer(dpy_, CurrentTime);
      pointerGrabbed_ = false;
      XFlush(dpy_);
      return;
    }
    const int result = XGrabPointer(dpy_, grabWindow, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, confined_ ? confineWindow_ : None, None, CurrentTime);
    pointerGrabbed_ = result == GrabSuccess;
    XFlush(dpy_);
  }

  KeyCode KeyCodeOfVk(uint8_t vk) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy_, &minCode, &maxCode);
    for (int code = minCode; code <= maxCode; ++code) {
      const KeySym sym = XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(code), 0, 0);
      if (sym != NoSymbol && VirtualKeyOfKeysym(static_cast<uint32_t>(sym)) == vk) return static_cast<KeyCode>(code);
    }
    return static_cast<KeyCode>(KeyCodeOfVirtualKey(vk));
  }

  // A hot key's grab with and without Caps Lock and Num Lock on.
  void GrabKeyAll(uint8_t vk, uint32_t modifiers) {
    const KeyCode code = KeyCodeOfVk(vk);
    if (!code) return;
    const unsigned int base = ModifierMask(modifiers);
    for (unsigned int extra : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                               static_cast<unsigned>(LockMask | Mod2Mask)}) {
      XGrabKey(dpy_, code, base | extra, root_, True, GrabModeAsync, GrabModeAsync);
    }
  }

  void UngrabKeyAll(uint8_t vk, uint32_t modifiers) {
    const KeyCode code = KeyCodeOfVk(vk);
    if (!code) return;
    const unsigned int base = ModifierMask(modifiers);
    for (unsigned int extra : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                               static_cast<unsigned>(LockMask | Mod2Mask)}) {
      XUngrabKey(dpy_, code, base | extra, root_);
    }
  }

  // ---- Events ----

  bool ReadEvents() {
    if (handling_) return false;
    handling_ = true;
    bool any = false;
    XFlush(dpy_);
    while (XEventsQueued(dpy_, QueuedAfterReading) > 0) {
      XEvent e;
      XNextEvent(dpy_, &e);
      any = true;
      ++eventCount_;
      if (XFilterEvent(&e, None)) continue;
      if (dnd_ && dnd_->HandleEvent(e)) continue;
      Handle(e);
    }
    if (focusCheck_) {
      focusCheck_ = false;
      Window focus = None;
      int revert = 0;
      XGetInputFocus(dpy_, &focus, &revert);
      if (!byX_.count(focus) && GetActiveWindow()) {
        fromFocusEvent_ = true;
        Activate(HWND(), WA_INACTIVE);
        fromFocusEvent_ = false;
      }
    }
    handling_ = false;
    UndoUnansweredIconify();
    // Drags from other programs run their targets' calls here, outside the event handling.
    if (dnd_) dnd_->RunPending();
    return any;
  }

  HWND WindowOf(Window xw) {
    auto it = byX_.find(xw);
    return it == byX_.end() ? HWND() : HWND(it->second);
  }

  void Handle(XEvent& e) {
    switch (e.type) {
      case MotionNotify:
        InputMouseMove({e.xmotion.x_root, e.xmotion.y_root});
        break;
      case ButtonPress:
      case ButtonRelease: {
        const bool down = e.type == ButtonPress;
        TPoint at{0, 0};
        GetCursorPos(at);
        if (at.X != e.xbutton.x_root || at.Y != e.xbutton.y_root) InputMouseMove({e.xbutton.x_root, e.xbutton.y_root});
        switch (e.xbutton.button) {
          case Button1: InputMouseButton(VK_LBUTTON, down); break;
          case Button2: InputMouseButton(VK_MBUTTON, down); break;
          case Button3: InputMouseButton(VK_RBUTTON, down); break;
          case Button4:
            if (down) InputMouseWheel(WHEEL_DELTA);
            break;
          case Button5:
            if (down) InputMouseWheel(-WHEEL_DELTA);
            break;
          default: break;  // 6 and 7 (horizontal scrolling) and beyond: ignored
        }
        break;
      }
      case KeyPress:
      case KeyRelease: HandleKey(e.xkey); break;
      case Expose: {
        const HWND h = WindowOf(e.xexpose.window);
        auto it = tops_.find(h.Value);
        if (!h || it == tops_.end()) break;
        // The window's surface holds every pixel of it, painted or about to be: the exposed
        // part (X window coordinates) is shown again from there at the next present, whatever
        // window or frame part lies under it.
        const TRect ext = Captioned(it->second.Style) ? FrameExtents(it->second.Style, it->second.ExStyle)
                                                      : TRect{0, 0, 0, 0};
        const TRect area{e.xexpose.x + ext.Left, e.xexpose.y + ext.Top, e.xexpose.x + e.xexpose.width + ext.Left,
                         e.xexpose.y + e.xexpose.height + ext.Top};
        if (auto w = Find(h)) MarkDirty(w, {area});
        break;
      }
      case FocusIn: {
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) break;
        const HWND h = WindowOf(e.xfocus.window);
        if (!h) break;
        focusCheck_ = false;
        auto it = tops_.find(h.Value);
        if (it != tops_.end() && it->second.Ic) XSetICFocus(it->second.Ic);
        SyncLockState();
        if (GetActiveWindow() != h && IsWindowEnabled(h)) {
          fromFocusEvent_ = true;
          Activate(h, WA_ACTIVE);
          fromFocusEvent_ = false;
        }
        break;
      }
      case FocusOut: {
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) break;
        const HWND h = WindowOf(e.xfocus.window);
        auto it = tops_.find(h.Value);
        if (it != tops_.end() && it->second.Ic) XUnsetICFocus(it->second.Ic);
        focusCheck_ = true;
        break;
      }
      case ConfigureNotify: HandleConfigure(e.xconfigure); break;
      case MapNotify: {
        const HWND h = WindowOf(e.xmap.window);
        auto it = tops_.find(h.Value);
        if (it == tops_.end()) break;
        it->second.Mapped = true;
        if (it->second.Iconified && it->second.SeenIconic) DeIconified(h, it->second);
        // Extents passed over while the window was unmapped are taken now.
        it = tops_.find(h.Value);
        if (it != tops_.end() && !it->second.Override) ReadFrameExtents(it->second, h);
        break;
      }
      case UnmapNotify: {
        const HWND h = WindowOf(e.xunmap.window);
        auto it = tops_.find(h.Value);
        if (it != tops_.end()) it->second.Mapped = false;
        break;
      }
      case PropertyNotify: HandleProperty(e.xproperty); break;
      case ClientMessage: HandleClientMessage(e.xclient); break;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        modifierMasksRead_ = false;
        altMask_ = superMask_ = 0;
        break;
      default:
        if (xkbEventBase_ >= 0 && e.type == xkbEventBase_) HandleXkb(reinterpret_cast<const XkbEvent&>(e));
        break;
    }
  }

  // The display's keyboard group is its current layout (group n is the n-th layout of
  // _XKB_RULES_NAMES). The program starts on the group the display is on, and follows the user's
  // switches through XKB state notices; a group the program locked itself is not reported back.
  void WatchKeyboardGroup() {
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &opcode, &xkbEventBase_, &error, &major, &minor)) {
      xkbEventBase_ = -1;
      return;
    }
    XkbSelectEventDetails(dpy_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    XkbStateRec state{};
    if (XkbGetState(dpy_, XkbUseCoreKbd, &state) == Success) FollowSystemKeyboardLayout(state.group);
  }

  void HandleXkb(const XkbEvent& e) {
    if (e.any.xkb_type != XkbStateNotify || !(e.state.changed & XkbGroupStateMask)) return;
    const int group = e.state.group;
    if (group == lockedByUs_) {
      lockedByUs_ = -1;
      return;
    }
    lockedByUs_ = -1;
    if (group >= 0) InputKeyboardLayout(static_cast<size_t>(group));
  }

  void SyncLockState() {
    XkbStateRec state{};
    if (XkbGetState(dpy_, XkbUseCoreKbd, &state) != Success) return;
    const unsigned int numMask = XkbKeysymToModifiers(dpy_, XK_Num_Lock);
    InputLockState((state.locked_mods & LockMask) != 0, numMask && (state.locked_mods & numMask) != 0, false);
  }

  // Modifier keys whose release another client took while it held the keyboard (a window
  // manager's key binding: Alt+F4 leaves Alt's release to it) are let go here, from the state a
  // key event carries: it is the display's at that event, in the order of the events read, so a
  // release still on its way is never taken for a lost one (the display's state of the moment
  // would be, while earlier keys wait to be read). The Alt side also covers AltGr (Level 3
  // shift), which the core keeps as the right Alt.
  void SyncHeldModifiers(unsigned int state) {
    if (!modifierMasksRead_) {
      modifierMasksRead_ = true;
      for (const KeySym sym : {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift})
        altMask_ |= XkbKeysymToModifiers(dpy_, sym);
      for (const KeySym sym : {XK_Super_L, XK_Super_R}) superMask_ |= XkbKeysymToModifiers(dpy_, sym);
    }
    InputHeldModifiers((state & ShiftMask) != 0, (state & ControlMask) != 0, altMask_ == 0 || (state & altMask_) != 0,
                       superMask_ == 0 || (state & superMask_) != 0);
  }

  // Caps Lock is the XKB lock of the Lock modifier.
  void SetCapsLock(bool on) override {
    XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XFlush(dpy_);
  }

  void HandleKey(XKeyEvent& k) {
    const bool down = k.type == KeyPress;
    // The event's state is the display's modifiers just before this key.
    SyncHeldModifiers(k.state);
    const KeySym sym = XLookupKeysym(&k, 0);
    std::u16string text;
    bool textMade = false;
    if (down) {
      auto it = tops_.find(WindowOf(k.window).Value);
      XIC ic = it != tops_.end() ? it->second.Ic : nullptr;
      KeySym looked = NoSymbol;
      if (ic) {
        char buffer[64];
        Status status = 0;
        int n = Xutf8LookupString(ic, &k, buffer, sizeof buffer, &looked, &status);
        if (status == XBufferOverflow && n > 0) {
          std::string big(static_cast<size_t>(n), '\0');
          n = Xutf8LookupString(ic, &k, big.data(), n, &looked, &status);
          if (status == XLookupChars || status == XLookupBoth) text = Utf16OfUtf8(big.data(), static_cast<size_t>(n));
        } else if ((status == XLookupChars || status == XLookupBoth) && n > 0) {
          text = Utf16OfUtf8(buffer, static_cast<size_t>(n));
        }
        textMade = true;
      }
      if (text.empty()) {
        // Without an input method (or when it made nothing): the keysym's own character.
        char latin[8];
        KeySym typed = NoSymbol;
        XLookupString(&k, latin, sizeof latin, &typed, nullptr);
        if (const char32_t c = CharacterOfKeysym(static_cast<uint32_t>(typed))) {
          const bool control = (k.state & ControlMask) != 0;
          if (!control || c < 0x20) text = Utf16OfCodePoint(c);
          if (control && c >= 0x20) textMade = false;  // the layout's control characters
          if (!control) textMade = true;
        }
      }
    }
    const uint8_t vk = VirtualKeyOfKeysym(static_cast<uint32_t>(sym));
    if (!vk) {
      if (down && !text.empty()) InputText(text);
      return;
    }
    // The key code the core knows for this key: the X key code itself when it names the same
    // virtual key (or a keypad key, whose meaning follows Num Lock), else the virtual key's.
    const bool numLock = GetAsyncKeyState(VK_NUMLOCK) & 1;
    const uint32_t code = k.keycode;
    const uint8_t own = VirtualKeyOfKeyCode(code, numLock || (GetKeyState(VK_NUMLOCK) & 1));
    const uint32_t coreCode = (own == vk || IsKeypadKeysym(static_cast<uint32_t>(sym))) && own ? code : KeyCodeOfVirtualKey(vk);
    if (!coreCode) return;
    if (down && textMade) {
      InputKeyText(coreCode, true, text);
    } else {
      InputKey(coreCode, down);
    }
  }

  void HandleConfigure(const XConfigureEvent& c) {
    const HWND h = WindowOf(c.window);
    auto it = tops_.find(h.Value);
    if (!h || it == tops_.end()) return;
    TTop& t = it->second;
    int rx = c.x, ry = c.y;
    if (!c.send_event && !t.Override) {
      Window child = None;
      XTranslateCoordinates(dpy_, t.Xw, root_, 0, 0, &rx, &ry, &child);
    }
    const TRect x{rx, ry, rx + c.width, ry + c.height};
    const TRect ext = Captioned(t.Style) ? FrameExtents(t.Style, t.ExStyle) : TRect{0, 0, 0, 0};
    TRect want{x.Left - ext.Left, x.Top - ext.Top, x.Right + ext.Right, x.Bottom + ext.Bottom};
    TRect now;
    GetWindowRect(h, now);
    if (want == now) {
      t.Sent = x;
      return;
    }
    if (t.Override) return;  // only this program moves its override-redirect windows
    auto w = Find(h);
    if (!w || (w->Style & WS_MINIMIZE)) return;
    const bool sized = want.Width() != now.Width() || want.Height() != now.Height();
    if (sized && (w->Style & WS_THICKFRAME)) {
      // The window manager sized it: the program may correct the size (WM_SIZING), which the
      // X window then follows.
      SendMessageW(h, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&want));
      if (!IsWindow(h)) return;
    }
    const TRect wanted{want.Left + ext.Left, want.Top + ext.Top, want.Right - ext.Right, want.Bottom - ext.Bottom};
    t.Sent = x;
    // Unchanged: the change came from the server and is not sent back; corrected: it is.
    syncing_ = wanted == x ? h.Value : 0;
    SetWindowPos(h, HWND(), want.Left, want.Top, want.Width(), want.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    syncing_ = 0;
  }

  void HandleProperty(const XPropertyEvent& p) {
    if (p.window == root_) {
      if (p.atom == A("_NET_WORKAREA") || p.atom == A("RESOURCE_MANAGER")) ReadRootProperties();
      return;
    }
    const HWND h = WindowOf(p.window);
    auto it = tops_.find(h.Value);
    if (it == tops_.end()) return;
    if (p.atom == A("_NET_FRAME_EXTENTS")) {
      ReadFrameExtents(it->second, h);
    } else if (p.atom == A("WM_STATE")) {
      std::vector<unsigned long> v;
      std::string bytes;
      if (!ReadProperty(p.window, A("WM_STATE"), A("WM_STATE"), 32, v, bytes) || v.empty()) return;
      auto w = Find(h);
      if (!w) return;
      if (v[0] == IconicState) {
        it->second.SeenIconic = true;
        it->second.IconifyPending = false;
        if (!it->second.Iconified) {
          // The window manager minimised it.
          it->second.Iconified = true;
          if (!(w->Style & WS_MINIMIZE)) PostMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
      } else if (v[0] == NormalState && it->second.Iconified && it->second.SeenIconic) {
        // (A normal state reported before the iconic one is the earlier map's, not a return.)
        DeIconified(h, it->second);
      }
    }
  }

  // An iconify that no window manager carried out (there is none, or it refuses) within
  // kIconifyAnswerMs: the window is still on the screen, and a program that took it for
  // minimised would neither paint it nor take input for it, with nothing on the display to
  // bring it back. It counts as restored, as if the window manager had brought it back.
  static constexpr uint32_t kIconifyAnswerMs = 2000;

  // Milliseconds until the oldest unanswered iconify is given up; -1 when none waits.
  int32_t UnansweredIconifyDueIn() {
    int32_t due = -1;
    const uint32_t now = Now();
    for (const auto& [value, t] : tops_) {
      if (!t.IconifyPending) continue;
      const int32_t left = std::max<int32_t>(static_cast<int32_t>(t.IconifyAskedAt + kIconifyAnswerMs - now), 0);
      if (due < 0 || left < due) due = left;
    }
    return due;
  }

  void UndoUnansweredIconify() {
    const uint32_t now = Now();
    std::vector<uint32_t> given;
    for (auto& [value, t] : tops_) {
      if (!t.IconifyPending || static_cast<int32_t>(now - (t.IconifyAskedAt + kIconifyAnswerMs)) < 0) continue;
      t.IconifyPending = false;
      if (t.Mapped && !t.SeenIconic) given.push_back(value);
    }
    // DeIconified sends messages, which may change the list of windows.
    for (const uint32_t value : given) {
      auto it = tops_.find(value);
      if (it != tops_.end() && it->second.Iconified) DeIconified(HWND(value), it->second);
    }
  }

  // The window manager brought an iconified window back: a window hidden with its minimised
  // owner (the hidden application window) restores the owner, a minimised one restores itself.
  void DeIconified(HWND h, TTop& t) {
    t.Iconified = false;
    t.SeenIconic = false;
    t.IconifyPending = false;
    auto w = Find(h);
    if (!w) return;
    if (!(w->Style & WS_VISIBLE) && w->HiddenWithOwner) {
      // At once, so that the forms it shows again find their X windows as the window manager
      // left them; a refused restore leaves the window iconified again.
      if (Find(w->Owner)) SendMessageW(w->Owner, WM_SYSCOMMAND, SC_RESTORE, 0);
      if (Find(h)) TopLevelChanged(h.Value);
    } else if (w->Style & WS_MINIMIZE) {
      PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
  }

  void HandleClientMessage(const XClientMessageEvent& m) {
    if (m.message_type != A("WM_PROTOCOLS") || m.format != 32) return;
    const HWND h = WindowOf(m.window);
    if (!h) return;
    const Atom protocol = static_cast<Atom>(m.data.l[0]);
    if (protocol == A("WM_DELETE_WINDOW")) {
      PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (protocol == A("WM_TAKE_FOCUS")) {
      // A window that answers MA_NOACTIVATE (a floating toolbar) never takes the focus.
      const LRESULT answer = SendMessageW(h, WM_MOUSEACTIVATE, static_cast<WPARAM>(h.Value),
                                          static_cast<LPARAM>(HTCLIENT | (WM_LBUTTONDOWN << 16)));
      if (answer == MA_NOACTIVATE || answer == MA_NOACTIVATEANDEAT || !IsWindow(h) || !IsWindowEnabled(h)) return;
      XSetInputFocus(dpy_, m.window, RevertToParent, static_cast<Time>(m.data.l[1]));
      if (GetActiveWindow() != h) {
        fromFocusEvent_ = true;
        Activate(h, WA_ACTIVE);
        fromFocusEvent_ = false;
      }
    }
  }

  Display* dpy_;
  Visual* visual_;
  int screen_ = 0;
  Window root_ = None;
  GC gc_ = nullptr;
  XIM xim_ = nullptr;
  int wakeFd_ = -1;
  // Events read so far, and the last answer of OtherProgramOnTop with what it was asked for.
  uint64_t eventCount_ = 0;
  bool onTopKnown_ = false;
  bool onTopAnswer_ = false;
  uint64_t onTopEvents_ = 0;
  TPoint onTopPoint_;
  uint32_t onTopTime_ = 0;
  int xkbEventBase_ = -1;  // the XKB extension's event code; -1 without the extension
  int lockedByUs_ = -1;    // the keyboard group the program locked last, until its notice comes
  std::map<std::string, Atom> atoms_;
  std::unordered_map<uint32_t, TTop> tops_;
  std::unordered_map<Window, uint32_t> byX_;
  std::map<int, TRect> extents_;
  TRect anyExtents_{0, 0, 0, 0};
  TRect workArea_;
  int32_t dpi_ = 96;
  uint32_t pendingFocus_ = 0;
  uint32_t syncing_ = 0;  // the window whose change came from the X server
  bool fromFocusEvent_ = false;
  bool focusCheck_ = false;
  bool modifierMasksRead_ = false;
  unsigned int altMask_ = 0;
  unsigned int superMask_ = 0;
  bool handling_ = false;
  uint32_t shape_ = 0;
  bool pointerShown_ = true;
  std::unordered_map<uint32_t, Cursor> cursors_;
  Cursor blankCursor_ = None;
  Window confineWindow_ = None;
  bool confined_ = false;
  bool captureGrab_ = false;
  bool pointerGrabbed_ = false;
  std::map<std::pair<uint8_t, uint32_t>, int> keyGrabs_;
  std::unique_ptr<TX11Dnd> dnd_;
};

}  // namespace

std::unique_ptr<TX11Backend> MakeX11Backend(const char* displayName) {
  x11::InstallErrorHandler();
  Display* dpy = XOpenDisplay(displayName);
  if (!dpy) return nullptr;
  // The default visual must be 24-bit true colour with 0x00RRGGBB pixels (the surfaces' form).
  const int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(visual);
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask, &want, &count);
  const bool usable = found && count > 0 && found[0].depth == 24 && found[0].c_class == TrueColor &&
                      found[0].red_mask == 0xFF0000 && found[0].green_mask == 0xFF00 && found[0].blue_mask == 0xFF;
  if (found) XFree(found);
  if (!usable) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  x11::MarkUserInterfaceThread();
  return std::make_unique<TX11BackendImpl>(dpy, visual);
}

TBackendKind ChooseBackend(const char* display, const char* choice) {
  if (choice && *choice) {
    std::string c(choice);
    std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (c == "x11") return TBackendKind::X11;
    if (c == "headless") return TBackendKind::Headless;
  }
  return display && *display ? TBackendKind::X11 : TBackendKind::Headless;
}

TBackendKind InstallProgramBackend() {
  if (ChooseBackend(std::getenv("DISPLAY"), std::getenv("QV_WINDOW_BACKEND")) == TBackendKind::X11) {
    if (auto backend = MakeX11Backend(nullptr)) {
      SetWindowBackend(std::move(backend));
      return TBackendKind::X11;
    }
    std::fprintf(stderr, "The X display could not be opened (or has no 24-bit true-colour visual): no window is shown.\n");
  }
  SetWindowBackend(std::make_unique<THeadlessBackend>(TSize{1920, 1080}, true));
  return TBackendKind::Headless;
}

bool SetX11CursorImage(uint32_t cursor, int32_t width, int32_t height, TPoint hotSpot, const uint32_t* argb) {
  if (!gInstalled || &WindowBackend() != static_cast<IWindowBackend*>(gInstalled)) return false;
  return gInstalled->SetCursorImage(cursor, width, height, hotSpot, argb);
}

std::string LayoutsOfXkbRulesNames(const std::string& value) {
  // rules, model, layouts, variants, options: zero-ended strings (the last may lack its zero).
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= value.size() && parts.size() < 5) {
    const size_t end = value.find('\0', start);
    parts.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts.size() < 3 || parts[2].empty()) return {};
  auto split = [](const std::string& s) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
      const size_t comma = s.find(',', from);
      out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return out;
  };
  const std::vector<std::string> layouts = split(parts[2]);
  const std::vector<std::string> variants = parts.size() > 3 ? split(parts[3]) : std::vector<std::string>();
  if (layouts.size() > kMaxLayoutEntries) return {};
  std::string out;
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (!out.empty()) out += ',';
    out += layouts[i];
    if (i < variants.size() && !variants[i].empty()) out += "(" + variants[i] + ")";
  }
  // The layout list's own parser drops malformed entries.
  return out;
}

int32_t DpiOfResources(const std::string& resources) {
  size_t at = 0;
  while (at < resources.size()) {
    size_t end = resources.find('\n', at);
    if (end == std::string::npos) end = resources.size();
    const std::string line = resources.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Xft.dpi:", 0) != 0) continue;
    const char* p = line.c_str() + 8;
    while (*p == ' ' || *p == '\t') ++p;
    char* stop = nullptr;
    const double value = std::strtod(p, &stop);
    if (stop == p) return 0;
    while (*stop == ' ' || *stop == '\t') ++stop;
    if (*stop != '\0' || !(value >= 24 && value <= 960)) return 0;
    return static_cast<int32_t>(value + 0.5);
  }
  return 0;
}

}  // namespace qv::win
