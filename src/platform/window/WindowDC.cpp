// Device contexts of windows and of the screen.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/window/PaintInternal.h"

namespace qv::win {
namespace detail {
namespace {

// Kept from the creation of a context until ReleaseDC. Window is the one the context was asked
// for, Top the top-level window whose surface it draws on; both stay null for a screen context.
struct TDcRecord {
  HWND Window;
  HWND Top;
  bool Screen = false;
  TRects Visible;  // surface coordinates
};

std::map<uint32_t, TDcRecord>& Contexts() {
  static std::map<uint32_t, TDcRecord> map;
  return map;
}

// The 1 x 1 surface of contexts whose window has none: they draw nothing.
gdi::HBITMAP NullSurface() {
  static gdi::HBITMAP bitmap;
  // The bitmap is made on first use, and again if its handle no longer names a GDI object.
  if (!gdi::GetObjectType(bitmap)) {
    uint8_t* bits = nullptr;
    bitmap = CreateSurfaceBitmap({1, 1}, bits);
  }
  return bitmap;
}

// ---- The screen --------------------------------------------------------------------------

struct TScreenImage {
  gdi::HBITMAP Bitmap;
  uint8_t* Bits = nullptr;
  TSize Size;
  int Out = 0;  // screen contexts not yet released
};

// All screen contexts share this one image, so what one draws is seen by the others.
TScreenImage& ScreenImage() {
  static TScreenImage image;
  return image;
}

// The visible top-level windows with surfaces, topmost first.
std::vector<TWindowPtr> ShownTopLevels() {
  std::vector<TWindowPtr> out;
  for (HWND h : TopLevels()) {
    auto w = Find(h);
    // EnsureSurface must succeed for a window to be listed: the callers use its Paint and Bits
    // without checking them.
    if (w && (w->Style & WS_VISIBLE) && EnsureSurface(w)) out.push_back(w);
  }
  return out;
}

// Draws the screen: the desktop colour, then the windows bottom to top.
void ComposeScreen(uint32_t* pixels, TSize size) {
  // A COLORREF has red in the low byte, the pixels have blue there, so the two are swapped:
  // 0x112233 becomes 0x332211.
  const uint32_t background = [] {
    const gdi::COLORREF c = gdi::GetSysColor(gdi::COLOR_BACKGROUND);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }();
  std::fill(pixels, pixels + static_cast<size_t>(size.cx) * size.cy, background);
  const auto windows = ShownTopLevels();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const TWindow& w = **it;
    const TWindowPaint& p = *w.Paint;
    // The part on the screen. For a window at Left = -10 it starts at 0, and the copy below then
    // begins at column 10 of the surface.
    const TRect on = IntersectRect(w.Rect, {0, 0, size.cx, size.cy});
    if (EmptyRect(on)) continue;
    for (int32_t y = on.Top; y < on.Bottom; ++y) {
      const uint8_t* from =
          p.Bits + (static_cast<size_t>(y - w.Rect.Top) * p.SurfaceSize.cx + (on.Left - w.Rect.Left)) * 4;
      std::memcpy(pixels + static_cast<size_t>(y) * size.cx + on.Left, from,
                  static_cast<size_t>(on.Width()) * 4);
    }
  }
}

HDC GetScreenContext() {
  TScreenImage& s = ScreenImage();
  const TSize size = WindowBackend().ScreenSize();
  // The screen is composed afresh only when no context is out. Composing while one is in use would
  // overwrite drawing not yet written back, so later contexts join the image as it stands, at its
  // old size.
  if (s.Out == 0 || !s.Bits) {
    if (!s.Bits || s.Size != size) {
      // The old bitmap is retired here; ReleaseDC does the sweeping of retired surfaces.
      RetireSurface(s.Bitmap);
      s.Bitmap = CreateSurfaceBitmap(size, s.Bits);
      s.Size = s.Bits ? size : TSize{};
      if (!s.Bits) return HDC();
    }
    ComposeScreen(reinterpret_cast<uint32_t*>(s.Bits), s.Size);
  }
  const TRect all{0, 0, s.Size.cx, s.Size.cy};
  const HDC dc = gdi::CreateWindowDC(s.Bitmap, {0, 0}, {all});
  if (!dc) return dc;
  ++s.Out;
  TDcRecord rec;
  rec.Screen = true;
  Contexts()[dc.Value] = rec;
  return dc;
}

// What was drawn on the screen goes into the surfaces of the windows under each pixel.
void WriteScreenBack() {
  TScreenImage& s = ScreenImage();
  if (!s.Bits) return;
  const auto* screen = reinterpret_cast<const uint32_t*>(s.Bits);
  // Rectangles of the windows already handled, which lie above the current one. Subtracting them
  // gives each pixel to the topmost window alone: with one window at 0 to 100 and a lower one at
  // 50 to 150 on the same rows, the lower receives only 100 to 150.
  TRects covered;
  for (const TWindowPtr& w : ShownTopLevels()) {
    TWindowPaint& p = *w->Paint;
    TRects mine = IntersectRects({w->Rect}, {0, 0, s.Size.cx, s.Size.cy});
    for (const TRect& c : covered) mine = SubtractRect(mine, c);
    covered.push_back(w->Rect);
    TRects changed;
    for (const TRect& r : mine) {
      for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const uint32_t* from = screen + static_cast<size_t>(y) * s.Size.cx + r.Left;
        auto* to = reinterpret_cast<uint32_t*>(
            p.Bits + (static_cast<size_t>(y - w->Rect.Top) * p.SurfaceSize.cx + (r.Left - w->Rect.Left)) * 4);
        const size_t bytes = static_cast<size_t>(r.Width()) * 4;
        // Rows equal to the surface are skipped, so only windows really drawn over get dirty rows.
        if (std::memcmp(to, from, bytes) == 0) continue;
        std::memcpy(to, from, bytes);
        // Moved from screen to window coordinates, which the surface uses.
        changed.push_back(OffsetRect({r.Left, y, r.Right, y + 1}, -w->Rect.Left, -w->Rect.Top));
      }
    }
    MarkDirty(w, changed);
  }
}

}  // namespace

HDC MakeAreaDC(const TArea& area, HWND wnd, bool windowDC) {
  (void)windowDC;
  gdi::HBITMAP surface;
  TRects visible = area.Visible;
  // With no surface the caller still gets a context, on the 1 x 1 bitmap with an empty visible
  // list.
  if (area.Top && area.Top->Paint && area.Top->Paint->Surface) {
    surface = area.Top->Paint->Surface;
  } else {
    surface = NullSurface();
    visible.clear();
  }
  const HDC dc = gdi::CreateWindowDC(surface, area.Origin, visible);
  if (!dc) return dc;
  TDcRecord rec;
  rec.Window = wnd;
  rec.Top = area.Top ? area.Top->Handle : HWND();
  // Moved only now, since CreateWindowDC above needed the list. ReleaseDC reads it to know what to
  // mark dirty.
  rec.Visible = std::move(visible);
  Contexts()[dc.Value] = std::move(rec);
  return dc;
}

}  // namespace detail

using namespace detail;

HDC GetDCEx(HWND wnd, HRGN clip, uint32_t flags) {
  // For the screen, clip and flags are ignored.
  if (!wnd) return GetScreenContext();
  auto w = Find(wnd);
  if (!w) return HDC();
  const bool client = !(flags & DCX_WINDOW);
  const bool children = (w->Style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN);
  TArea area;
  WindowArea(w, client, children, area, (flags & DCX_CLIPSIBLINGS) != 0);
  // The region counts from the area's origin and is shifted to surface coordinates before use.
  // Without either flag it has no effect; with both, intersecting wins.
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    const TRects rects = OffsetRects(RegionRects(clip), area.Origin.X, area.Origin.Y);
    if (flags & DCX_INTERSECTRGN) {
      area.Visible = IntersectLists(area.Visible, rects);
    } else {
      for (const TRect& r : rects) area.Visible = SubtractRect(area.Visible, r);
    }
  }
  return MakeAreaDC(area, wnd, !client);
}

HDC GetDC(HWND wnd) { return GetDCEx(wnd, HRGN(), 0); }
HDC GetWindowDC(HWND wnd) { return GetDCEx(wnd, HRGN(), DCX_WINDOW); }

int ReleaseDC(HWND wnd, HDC dc) {
  auto& map = Contexts();
  auto it = map.find(dc.Value);
  if (it == map.end()) return 0;
  // A copy, because erasing the entry would leave a reference dangling.
  const TDcRecord rec = it->second;
  // A context of another window is refused and stays alive. A null wnd matches any context, and a
  // screen context is released whatever wnd is.
  if (!rec.Screen && wnd && rec.Window != wnd) return 0;
  map.erase(it);
  gdi::DeleteDC(dc);
  if (rec.Screen) {
    TScreenImage& s = ScreenImage();
    if (s.Out > 0) --s.Out;
    // Done at each release, even while other screen contexts are out.
    WriteScreenBack();
  } else if (auto top = Find(rec.Top)) {
    // What was drawn is not tracked, so the whole visible part counts as changed.
    MarkDirty(top, rec.Visible);
  }
  SweepRetiredSurfaces();
  return 1;
}

// Null for a screen context as well as for an unknown one.
HWND WindowFromDC(HDC dc) {
  const auto& map = Contexts();
  auto it = map.find(dc.Value);
  return it == map.end() ? HWND() : it->second.Window;
}

void CaptureScreen(TWindowImage& out) {
  const TSize size = WindowBackend().ScreenSize();
  out = TWindowImage();
  // The product is taken in 64 bits so that it cannot overflow before the limit of 2^28 pixels is
  // tested. On refusal the image stays empty.
  if (size.cx <= 0 || size.cy <= 0 || int64_t{size.cx} * size.cy > (int64_t{1} << 28)) return;
  out.Width = size.cx;
  out.Height = size.cy;
  out.Pixels.resize(static_cast<size_t>(size.cx) * size.cy);
  ComposeScreen(out.Pixels.data(), size);
  // Clears the top byte, which is copied from the surfaces along with the colour.
  for (uint32_t& px : out.Pixels) px &= 0xFFFFFF;
}

}  // namespace qv::win
