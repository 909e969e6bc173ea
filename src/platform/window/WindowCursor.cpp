// The mouse pointer: system cursors, the shape shown, the display count, the position and the
// clip rectangle. The backend is told of every change the program makes.
#include <algorithm>

#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

// System cursor handles: this tag with the IDC_ value in the low 16 bits.
constexpr HCURSOR kSystemCursorTag = 0x00010000;

// LoadCursor accepts these ids and no others, and SystemCursorId checks against the same list
// through it.
constexpr uintptr_t kSystemCursors[] = {
    IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,   IDC_CROSS,  IDC_UPARROW, IDC_SIZE,
    IDC_ICON,   IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL,
    IDC_NO,     IDC_HAND,   IDC_APPSTARTING, IDC_HELP};

// One state for the whole process. The count starts at 0, which means shown, and Clip has a
// meaning only while Clipped is true.
struct TPointerState {
  TPoint Pos;
  HCURSOR Cursor = 0;
  int ShowCount = 0;
  bool Clipped = false;
  TRect Clip;
};

TPointerState& Pointer() {
  static TPointerState state;
  return state;
}

TRect PointerScreen() {
  const TSize s = WindowBackend().ScreenSize();
  return {0, 0, s.cx, s.cy};
}

// Without a clip the limits are the whole screen, asked of the backend anew each time.
TRect Limits(const TPointerState& p) { return p.Clipped ? p.Clip : PointerScreen(); }

// Right and Bottom are exclusive: with a range of 0 to 1920, x = 5000 becomes 1919. The inner max
// keeps the upper bound from falling below the lower one, which std::clamp requires.
TPoint Clamp(TPoint pt, const TRect& r) {
  return {std::clamp(pt.X, r.Left, std::max(r.Left, r.Right - 1)),
          std::clamp(pt.Y, r.Top, std::max(r.Top, r.Bottom - 1))};
}

}  // namespace

TPoint& detail::CursorPoint() { return Pointer().Pos; }

// Only the stored state is reset; the backend is not told.
void detail::ResetPointer() { Pointer() = TPointerState(); }

HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id) {
  if (instance) return 0;
  const bool known = std::find(std::begin(kSystemCursors), std::end(kSystemCursors), id) !=
                     std::end(kSystemCursors);
  return known ? kSystemCursorTag | static_cast<HCURSOR>(id) : 0;
}

uintptr_t SystemCursorId(HCURSOR cursor) {
  // The high half must equal the tag, so a made cursor such as 0x00100000 gives 0.
  if ((cursor & 0xFFFF0000u) != kSystemCursorTag) return 0;
  return LoadCursor(0, cursor & 0xFFFF) ? (cursor & 0xFFFF) : 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  TPointerState& p = Pointer();
  const HCURSOR old = p.Cursor;
  if (old != cursor) {
    p.Cursor = cursor;
    WindowBackend().SetPointerShape(cursor);
  }
  return old;
}

HCURSOR GetCursor() { return Pointer().Cursor; }

int ShowCursor(bool show) {
  TPointerState& p = Pointer();
  const bool wasShown = p.ShowCount >= 0;
  p.ShowCount += show ? 1 : -1;
  const bool shown = p.ShowCount >= 0;
  // The backend hears only of a crossing between -1 and 0: going from 0 to -1 hides the pointer,
  // going on to -2 sends nothing.
  if (shown != wasShown) WindowBackend().ShowPointer(shown);
  return p.ShowCount;
}

bool GetCursorPos(TPoint& pt) {
  pt = Pointer().Pos;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  TPointerState& p = Pointer();
  p.Pos = Clamp({x, y}, Limits(p));
  WindowBackend().WarpPointer(p.Pos);
  return true;
}

bool ClipCursor(const TRect* rect) {
  TPointerState& p = Pointer();
  IWindowBackend& backend = WindowBackend();
  if (!rect) {
    p.Clipped = false;
    backend.ConfinePointer(nullptr);
    return true;
  }
  const TRect s = PointerScreen();
  const TRect r{std::max(rect->Left, s.Left), std::max(rect->Top, s.Top),
                std::min(rect->Right, s.Right), std::min(rect->Bottom, s.Bottom)};
  // An empty intersection with the screen is refused before anything is stored, so an earlier clip
  // stays in force.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
  p.Clipped = true;
  p.Clip = r;
  // The stored rectangle is passed rather than the local one, so the address outlives this call.
  backend.ConfinePointer(&p.Clip);
  // A pointer left outside the new clip is moved to the nearest point within it; one already
  // inside is not warped.
  const TPoint inside = Clamp(p.Pos, r);
  if (!(inside == p.Pos)) {
    p.Pos = inside;
    backend.WarpPointer(inside);
  }
  return true;
}

bool GetClipCursor(TRect& rect) {
  rect = Limits(Pointer());
  return true;
}

}  // namespace qv::win
