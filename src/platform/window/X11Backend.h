// The X11 backend of the window system (Xlib with XKBlib), and the choice of backend.
//
// Top-level windows become X windows; child windows stay composited by the core into their
// top-level window's surface, which Present copies with XPutImage. A captioned top-level
// window keeps the window manager's frame: its X window holds the menu bar and the client
// area, and the frame's widths come from _NET_FRAME_EXTENTS (0 without a window manager).
// Windows without a caption (menus, hints, drop-downs, borderless forms) are override-redirect;
// the backend gives them the input focus when they are activated and hands it back after. A
// window with an empty rectangle (the application's hidden window) has no X window, minimised
// or not; when it is minimised, the X windows of the visible windows it owns are iconified, and
// when the window manager brings one of them back, the hidden window gets SC_RESTORE at once.
//
// The loop waits with poll() on the connection, the wake-up descriptor and the extra
// descriptor the core passes (the call queue's). Properties other clients set (_NET_WORKAREA,
// _NET_FRAME_EXTENTS, _XKB_RULES_NAMES, Xft.dpi in RESOURCE_MANAGER) are checked for type,
// format and length; a bad one counts as absent.
//
// Drags between this program and other X programs (XDND) run through X11Dnd.h: every top-level
// X window is a drop site, and the drag loop's foreign targets are the other programs' windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/WindowBackend.h"

namespace qv::win {

// The backend as tests see it beside the interface: the message trace and the X side of a
// window.
class TX11Backend : public IWindowBackend {
 public:
  bool WantsTrace() const override { return Tracing; }
  void TraceMessage(const TTraceEntry& entry) override {
    if (Tracing) Trace.push_back(entry);
  }
  bool Tracing = false;
  std::vector<TTraceEntry> Trace;
  // The X window of a top-level window (0: none).
  virtual unsigned long XWindowOf(uint32_t window) const = 0;
  // Waits until the server has handled every request and reads what arrived.
  virtual void Sync() = 0;
};

// Opens the display (nullptr: $DISPLAY) and makes the backend; nullptr when the display cannot
// be opened or offers no 24-bit true-colour visual.
std::unique_ptr<TX11Backend> MakeX11Backend(const char* displayName = nullptr);

// Which backend the program uses: the switch QV_WINDOW_BACKEND ("x11" or "headless", any
// case) forces one; otherwise X11 when DISPLAY is set and not empty.
enum class TBackendKind : uint8_t { Headless, X11 };
TBackendKind ChooseBackend(const char* displayVariable, const char* switchVariable);

// Installs the backend the environment chooses (X11 falls back to headless with a message on
// stderr when the display cannot be opened) and tells which one runs.
TBackendKind InstallProgramBackend();

// The program's own cursor as X shows it: the cursor handle (as SetPointerShape receives it)
// gets a two-colour pixmap cursor with a mask made of a 32-bit ARGB image (rows top-down;
// alpha >= 128 shows, dark pixels black, light ones white). False when the installed backend is
// not X11 or the image is unusable (empty, larger than 256 x 256, hot spot outside).
bool SetX11CursorImage(uint32_t cursor, int32_t width, int32_t height, TPoint hotSpot,
                       const uint32_t* argbPixels);

// The keyboard layouts that the root window's _XKB_RULES_NAMES lists: the layout list and the
// variant list of the property's value (five zero-ended strings: rules, model, layouts,
// variants, options), joined as "us,de(nodeadkeys)"; empty when the value is malformed.
std::string LayoutsOfXkbRulesNames(const std::string& value);
// Xft.dpi from the resource text (RESOURCE_MANAGER's value); 0 when absent or out of range
// (below 24 or above 960).
int32_t DpiOfResources(const std::string& resources);

}  // namespace qv::win
