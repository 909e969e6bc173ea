// Surfaces of top-level windows, update regions and the paint protocol.
#include <algorithm>
#include <cstring>

#include "platform/window/SystemCaret.h"
#include "platform/window/NonClient.h"
#include "platform/window/PaintInternal.h"

namespace qv::win {
namespace detail {

// ---- Rectangle lists -----------------------------------------------------------------------

bool EmptyRect(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap: {0,0,10,10}
// and {10,0,20,10} give an empty result. Each empty result is returned as TRect{}, never as an
// inverted rectangle.
TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  return EmptyRect(r) ? TRect{} : r;
}

TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TRects IntersectRects(const TRects& list, const TRect& r) {
  TRects out;
  for (const TRect& a : list) {
    const TRect i = IntersectRect(a, r);
    if (!EmptyRect(i)) out.push_back(i);
  }
  return out;
}

// Intersects every pair. When neither list overlaps itself the result does not either; an overlap
// within one list would make the shared pixels appear twice.
TRects IntersectLists(const TRects& a, const TRects& b) {
  TRects out;
  for (const TRect& r : b) {
    for (const TRect& i : IntersectRects(a, r)) out.push_back(i);
  }
  return out;
}

// Cuts each rectangle into at most four pieces that do not overlap: full-width bands above and
// below the cut, and side pieces only as tall as the cut. {0,0,10,10} less {3,3,6,6} gives
// {0,0,10,3}, {0,3,3,6}, {6,3,10,6} and {0,6,10,10}.
TRects SubtractRect(const TRects& list, const TRect& cut) {
  if (EmptyRect(cut)) return list;
  TRects out;
  for (const TRect& r : list) {
    const TRect i = IntersectRect(r, cut);
    if (EmptyRect(i)) {
      out.push_back(r);
      continue;
    }
    if (r.Top < i.Top) out.push_back({r.Left, r.Top, r.Right, i.Top});
    if (r.Left < i.Left) out.push_back({r.Left, i.Top, i.Left, i.Bottom});
    if (i.Right < r.Right) out.push_back({i.Right, i.Top, r.Right, i.Bottom});
    if (i.Bottom < r.Bottom) out.push_back({r.Left, i.Bottom, r.Right, r.Bottom});
  }
  return out;
}

TRects OffsetRects(TRects list, int32_t dx, int32_t dy) {
  for (TRect& r : list) r = OffsetRect(r, dx, dy);
  return list;
}

// Empty rectangles are skipped, because a TRect{} in the list would otherwise stretch the box to
// the origin. {5,5,8,8} and {20,6,30,9} give {5,5,30,9}.
TRect BoundsOf(const TRects& list) {
  TRect b;
  bool any = false;
  for (const TRect& r : list) {
    if (EmptyRect(r)) continue;
    if (!any) {
      b = r;
      any = true;
      continue;
    }
    b = {std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
         std::max(b.Bottom, r.Bottom)};
  }
  return b;
}

// A null handle gives an empty list, so callers can pass an update region without testing it
// first.
TRects RegionRects(HRGN region) {
  TRects rects;
  if (region) gdi::GetRegionRects(region, rects);
  return rects;
}

// The caller owns the returned region and must delete it. An empty list still creates a region,
// one that is empty, rather than a null handle.
HRGN RegionOf(const TRects& rects) {
  HRGN out = gdi::CreateRectRgn(0, 0, 0, 0);
  for (const TRect& r : rects) {
    HRGN one = gdi::CreateRectRgnIndirect(&r);
    gdi::CombineRgn(out, out, one, gdi::RGN_OR);
    gdi::DeleteObject(one);
  }
  return out;
}

// ---- Records and surfaces ------------------------------------------------------------------

namespace {
// Surfaces that went while contexts on them were still out: freed once those are released.
std::vector<gdi::HBITMAP>& Retired() {
  static std::vector<gdi::HBITMAP> list;
  return list;
}
}  // namespace

// Deletes at once when it can; a bitmap whose deletion is refused is parked, and
// SweepRetiredSurfaces tries it again.
void RetireSurface(gdi::HBITMAP surface) {
  if (surface && !gdi::DeleteObject(surface)) Retired().push_back(surface);
}

void SweepRetiredSurfaces() {
  auto& list = Retired();
  // An entry leaves the list when its deletion succeeds or when its handle no longer names an
  // object. Without the second test a stale handle would fail to delete on each sweep and stay
  // listed forever.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](gdi::HBITMAP b) { return gdi::DeleteObject(b) || !gdi::GetObjectType(b); }),
             list.end());
}

TWindowPaint::~TWindowPaint() {
  if (Update) gdi::DeleteObject(Update);
  RetireSurface(Surface);
}

// Creates the record on first use. Code that only wants to look, such as NeedsPaint or
// PresentSurfaces, tests w.Paint instead, so windows that never paint do not gain a record.
TWindowPaint& PaintOf(TWindow& w) {
  if (!w.Paint) {
    w.Paint = std::make_shared<TWindowPaint>();
    // A new window's bars: the default range, shown as its style says.
  }
  return *w.Paint;
}

// Gives null when w is null or when a parent handle on the way up no longer resolves, so callers
// must test the result.
TWindowPtr TopLevelOf(const TWindowPtr& w) {
  TWindowPtr cur = w;
  while (cur && cur->Parent) cur = Find(cur->Parent);
  return cur;
}

gdi::BITMAPINFO TopDown32Info(TSize size) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  // A negative height makes the bitmap top-down: row 0 comes first in memory, and row y starts at
  // y * width * 4. The copies of surface rows here depend on this.
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return info;
}

gdi::HBITMAP CreateSurfaceBitmap(TSize size, uint8_t*& bits) {
  bits = nullptr;
  // Each side may be up to 65536, but the total is capped at 2^28 pixels, or 1 GiB at four bytes
  // each. 16384 by 16384 just passes. The product is taken in 64 bits because 65536 * 65536 would
  // overflow 32.
  if (size.cx <= 0 || size.cy <= 0 || size.cx > 65536 || size.cy > 65536 ||
      int64_t{size.cx} * size.cy > (int64_t{1} << 28)) {
    return gdi::HBITMAP();
  }
  const gdi::BITMAPINFO info = TopDown32Info(size);
  void* memory = nullptr;
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(gdi::GetScreenDC(), &info, gdi::DIB_RGB_COLORS, &memory);
  if (!bitmap || !memory) {
    if (bitmap) gdi::DeleteObject(bitmap);
    return gdi::HBITMAP();
  }
  // The pixel memory belongs to the DIB section and goes with it, so bits must not be used after
  // the bitmap is deleted. On failure bits stays null.
  bits = static_cast<uint8_t*>(memory);
  return bitmap;
}

// Makes the top-level window's surface match its current size and returns whether there is one. A
// resize replaces the bitmap, so any Bits pointer read earlier is stale afterwards.
bool EnsureSurface(const TWindowPtr& top) {
  TWindowPaint& p = PaintOf(*top);
  const TSize want{top->Rect.Width(), top->Rect.Height()};
  if (p.Surface && p.SurfaceSize == want) return true;
  uint8_t* bits = nullptr;
  const gdi::HBITMAP bitmap = CreateSurfaceBitmap(want, bits);
  // What the old surface held stays where it overlaps.
  if (bitmap && p.Surface && p.Bits) {
    const int32_t w = std::min(want.cx, p.SurfaceSize.cx), h = std::min(want.cy, p.SurfaceSize.cy);
    // Rows are copied one by one because the two surfaces differ in stride when the width changes.
    // Growing from 100 to 120 pixels wide, row 1 moves from byte 400 to byte 480.
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(bits + static_cast<size_t>(y) * want.cx * 4,
                  p.Bits + static_cast<size_t>(y) * p.SurfaceSize.cx * 4, static_cast<size_t>(w) * 4);
    }
  }
  // Retired only after the copy above, which reads the old bits. If creation failed, the record is
  // left with no surface, null bits and an empty size, so the next call tries again.
  RetireSurface(p.Surface);
  p.Surface = bitmap;
  p.Bits = bits;
  p.SurfaceSize = bitmap ? want : TSize{};
  p.Dirty.clear();
  return bitmap.Value != 0;
}

// ---- Areas ---------------------------------------------------------------------------------

TRect WindowInSurface(const TWindow& w) {
  // A surface begins at its top-level window's own corner, so that window's position on the screen
  // drops out. For a child this calls ClientInSurface on the parent, which calls back here,
  // climbing to the top. With the parent's client corner at (8,30), a child Rect starting at
  // (10,5) lands at (18,35).
  if (!w.Parent) return {0, 0, w.Rect.Width(), w.Rect.Height()};
  auto p = Find(w.Parent);
  if (!p) return {};
  const TRect pc = ClientInSurface(*p);
  return OffsetRect(w.Rect, pc.Left, pc.Top);
}

TRect ClientInSurface(const TWindow& w) {
  const TRect wr = WindowInSurface(w);
  return OffsetRect(w.Client, wr.Left - w.Rect.Left, wr.Top - w.Rect.Top);
}

namespace {

// Looks at the window's own style bit only; a shown child of a hidden parent still passes.
bool Shown(const TWindow& w) { return (w.Style & WS_VISIBLE) != 0; }

// Redraw switched off on a window holds for everything inside it, so the whole parent chain is
// searched, starting with the window itself.
bool RedrawOffOnChain(const TWindowPtr& w) {
  for (TWindowPtr cur = w; cur; cur = cur->Parent ? Find(cur->Parent) : nullptr) {
    if (cur->Paint && cur->Paint->RedrawOff) return true;
  }
  return false;
}

}  // namespace

bool WindowArea(const TWindowPtr& w, bool client, bool excludeChildren, TArea& out,
                bool clipSiblings) {
  // False means that the window or its top-level window could not be found. A hidden window, one
  // with redraw off or one without a surface still returns true, with Origin set and Visible
  // empty, so callers draw nothing without a special case.
  if (!w) return false;
  out.Top = TopLevelOf(w);
  if (!out.Top) return false;
  const TRect own = client ? ClientInSurface(*w) : WindowInSurface(*w);
  out.Origin = {own.Left, own.Top};
  out.Visible.clear();
  if (!IsWindowVisible(w->Handle) || RedrawOffOnChain(w) || !EnsureSurface(out.Top)) return true;
  TRects vis{own};
  for (TWindowPtr cur = w; cur && cur->Parent;) {
    auto parent = Find(cur->Parent);
    if (!parent) break;
    vis = IntersectRects(vis, ClientInSurface(*parent));
    if ((cur->Style & WS_CLIPSIBLINGS) || (clipSiblings && cur == w)) {
      // A parent's list runs from front to back: siblings before cur cover it, and the walk stops
      // at cur itself. As cur climbs, siblings in front of each ancestor with WS_CLIPSIBLINGS are
      // cut out too. The clipSiblings argument forces this for w alone.
      for (HWND h : parent->Children) {
        if (h == cur->Handle) break;
        auto s = Find(h);
        if (s && Shown(*s)) vis = SubtractRect(vis, WindowInSurface(*s));
      }
    }
    cur = parent;
  }
  const TSize size = PaintOf(*out.Top).SurfaceSize;
  // Everything is held to the surface, since a window may reach past its edge and rows are
  // addressed straight into the pixel memory.
  vis = IntersectRects(vis, {0, 0, size.cx, size.cy});
  if (excludeChildren) {
    for (HWND h : w->Children) {
      auto c = Find(h);
      if (c && Shown(*c)) vis = SubtractRect(vis, WindowInSurface(*c));
    }
  }
  out.Visible = std::move(vis);
  return true;
}

void MarkDirty(const TWindowPtr& top, const TRects& rects) {
  if (!top || rects.empty()) return;
  TWindowPaint& p = PaintOf(*top);
  if (!p.Surface) return;
  const TRect b = BoundsOf(rects);
  if (EmptyRect(b)) return;
  // Kept coarse and disjoint: boxes that overlap are merged, and past 16 all become one.
  TRects& dirty = p.Dirty;
  dirty.push_back(b);
  // The search restarts after each merge because the grown box may now touch one already passed
  // over. {0,0,10,10} and {5,5,20,20} become {0,0,20,20}, which can take in pixels nobody drew.
  // Each merge shortens the list, so the loop ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < dirty.size() && !merged; ++i) {
      for (size_t j = i + 1; j < dirty.size(); ++j) {
        if (!EmptyRect(IntersectRect(dirty[i], dirty[j]))) {
          dirty[i] = BoundsOf({dirty[i], dirty[j]});
          dirty.erase(dirty.begin() + static_cast<ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
  if (dirty.size() > 16) dirty = {BoundsOf(dirty)};
}

// ---- Update regions ------------------------------------------------------------------------

void ChangeUpdate(const TWindowPtr& w, const TRects* rects, UINT flags) {
  TWindowPaint& p = PaintOf(*w);
  const TRect client{0, 0, w->Client.Width(), w->Client.Height()};
  // Null rects mean the whole client area, while an empty list means nothing at all. Parts outside
  // the client area are dropped here.
  const TRects area = rects ? IntersectRects(*rects, client) : TRects{client};
  if (flags & RDW_INVALIDATE) {
    if (!area.empty()) {
      if (!p.Update) p.Update = gdi::CreateRectRgn(0, 0, 0, 0);
      HRGN add = RegionOf(area);
      gdi::CombineRgn(p.Update, p.Update, add, gdi::RGN_OR);
      gdi::DeleteObject(add);
      // Invalidating can set Erase but not clear it, so a later call without RDW_ERASE leaves an
      // erase already owed in place.
      if (flags & RDW_ERASE) p.Erase = true;
    }
    // Frame and Internal do not depend on the area, so a window with an empty client area can
    // still be asked to paint its frame.
    if (flags & RDW_FRAME) p.Frame = true;
    if (flags & RDW_INTERNALPAINT) p.Internal = true;
  } else if (flags & RDW_VALIDATE) {
    if (p.Update && !area.empty()) {
      HRGN cut = RegionOf(area);
      gdi::CombineRgn(p.Update, p.Update, cut, gdi::RGN_DIFF);
      gdi::DeleteObject(cut);
    }
    // An emptied region is deleted and its handle cleared, which keeps the rule that a set Update
    // means pixels are pending; NeedsPaint tests only the handle. With no region left, the owed
    // erase is dropped as well.
    if (p.Update && RegionRects(p.Update).empty()) {
      gdi::DeleteObject(p.Update);
      p.Update = HRGN();
    }
    if (!p.Update || (flags & RDW_NOERASE)) p.Erase = false;
    if (flags & RDW_NOFRAME) p.Frame = false;
    if (flags & RDW_NOINTERNALPAINT) p.Internal = false;
  }
}

bool NeedsPaint(const TWindow& w) {
  if (!w.Paint || !(w.Style & WS_VISIBLE)) return false;
  const TWindowPaint& p = *w.Paint;
  // Any one of the three is enough: pending pixels, a pending frame or a requested internal paint.
  if (!p.Update && !p.Frame && !p.Internal) return false;
  // Hidden or redraw-off ancestors hold painting back.
  for (auto cur = Find(w.Handle); cur;) {
    if (!(cur->Style & WS_VISIBLE) || (cur->Paint && cur->Paint->RedrawOff)) return false;
    if (!cur->Parent) break;
    cur = Find(cur->Parent);
  }
  return true;
}

namespace {

// Invalidates (or validates) rects of w (client coordinates, nullptr: all) and, by the rule of
// the flags, its children under them.
void RedrawTree(const TWindowPtr& w, const TRects* rects, UINT flags) {
  ChangeUpdate(w, rects, flags);
  if (flags & RDW_NOCHILDREN) return;
  // A window that clips its children does not draw over them, so its invalidation stops here
  // unless RDW_ALLCHILDREN asks otherwise.
  if (!(flags & RDW_ALLCHILDREN) && (w->Style & WS_CLIPCHILDREN)) return;
  for (HWND h : w->Children) {
    auto c = Find(h);
    if (!c || !Shown(*c)) continue;
    TRects part = rects ? IntersectRects(*rects, c->Rect) : TRects{c->Rect};
    if (part.empty()) continue;
    // The parent's frame flag is not inherited; each child earns its own. For a child with Rect
    // {10,10,110,60} and Client {12,12,108,58}, the part {20,20,30,30} needs no frame, but
    // {10,10,30,30} reaches the border and does.
    UINT childFlags = flags & ~RDW_FRAME;
    // The child's frame lies under the area when the area reaches outside its client part.
    if ((flags & RDW_INVALIDATE) && !SubtractRect(part, c->Client).empty()) childFlags |= RDW_FRAME;
    // The part moves into the child's own client coordinates before the recursion. It may then
    // have negative edges where it covers the border; ChangeUpdate clips those away.
    part = OffsetRects(std::move(part), -c->Client.Left, -c->Client.Top);
    RedrawTree(c, &part, childFlags);
  }
}

// The visible children of w under rects (w's client coordinates) and everything inside them
// become invalid.
void InvalidateChildrenUnder(const TWindowPtr& w, const TRects& rects) {
  for (HWND h : w->Children) {
    auto c = Find(h);
    if (!c || !Shown(*c)) continue;
    TRects part = IntersectRects(rects, c->Rect);
    if (part.empty()) continue;
    // RDW_ALLCHILDREN carries the invalidation through descendants that clip their own children,
    // which would otherwise stop it.
    UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN;
    if (!SubtractRect(part, c->Client).empty()) flags |= RDW_FRAME;
    part = OffsetRects(std::move(part), -c->Client.Left, -c->Client.Top);
    RedrawTree(c, &part, flags);
  }
}

void SendNcPaint(const TWindowPtr& w) {
  TWindowPaint& p = PaintOf(*w);
  if (!p.Frame) return;
  // Cleared before the message goes out, so a frame invalidation raised while the handler runs
  // stays pending instead of being wiped afterwards.
  p.Frame = false;
  // With the client filling the whole window and no scroll bars there is no frame to draw, so the
  // request is simply dropped.
  if (w->Rect == w->Client && !(w->Style & (WS_HSCROLL | WS_VSCROLL))) return;
  SendMessageW(w->Handle, WM_NCPAINT, 1, 0);
}

// Sends the owed frame and background messages but leaves Update in place, so the window still
// gets its WM_PAINT later. Clearing Erase keeps BeginPaint from erasing the same background again.
void EraseNow(const TWindowPtr& w) {
  TWindowPaint& p = PaintOf(*w);
  SendNcPaint(w);
  // The frame handler may have destroyed the window, and WindowPaintGone drops the record that p
  // refers to. Alive must therefore be tested before p is read.
  if (!w->Alive || !p.Erase || !p.Update) return;
  p.Erase = false;
  TArea area;
  WindowArea(w, true, (w->Style & WS_CLIPCHILDREN) != 0, area);
  const TRects update = OffsetRects(RegionRects(p.Update), area.Origin.X, area.Origin.Y);
  area.Visible = IntersectLists(area.Visible, update);
  const HDC dc = MakeAreaDC(area, w->Handle, false);
  SendMessageW(w->Handle, WM_ERASEBKGND, static_cast<WPARAM>(dc.Value), 0);
  ReleaseDC(w->Handle, dc);
}

// Paints parents before children, since a parent may draw over them and BeginPaint then
// invalidates the children it touched. Those are reached later in the same walk.
void UpdateTree(const TWindowPtr& w, bool children, bool eraseOnly) {
  if (!w->Alive) return;
  if (NeedsPaint(*w)) {
    if (eraseOnly) {
      EraseNow(w);
    } else {
      SendMessageW(w->Handle, WM_PAINT, 0, 0);
    }
  }
  if (!children || !w->Alive) return;
  // Walks a copy, because a message handler can create, destroy or reorder children. Each handle
  // is looked up again, so one destroyed meanwhile is skipped.
  const std::vector<HWND> list = w->Children;
  for (HWND h : list) {
    if (auto c = Find(h)) UpdateTree(c, true, eraseOnly);
  }
}

// A class background is either a system colour index plus one or a real brush handle. The value 6
// gives GetSysColorBrush(5); 0 means the class has no background.
gdi::HBRUSH ClassBrush(const TWindow& w) {
  const HBRUSH value = w.Class->Info.hbrBackground;
  if (value == 0) return gdi::HBRUSH();
  if (value <= static_cast<HBRUSH>(gdi::SYS_COLOR_COUNT)) return gdi::GetSysColorBrush(static_cast<int>(value) - 1);
  return gdi::HBRUSH(value);
}

}  // namespace

// ---- Hooks of the window core --------------------------------------------------------------

void WindowPosChanged(const TWindowPtr& w, const TRect& oldRect, bool wasVisible, UINT flags) {
  const bool visible = Shown(*w);
  if (!wasVisible && !visible) return;
  const bool sized = !(flags & SWP_NOSIZE) || (flags & SWP_FRAMECHANGED);
  const bool moved = !(flags & SWP_NOMOVE);
  const bool zorder = !(flags & SWP_NOZORDER);
  if (flags & SWP_NOREDRAW) {
    // Without redraw no pixels are invalidated, but the frame is still noted as owed when the
    // window was resized or has just appeared.
    if (visible && (sized || !wasVisible)) PaintOf(*w).Frame = true;
    return;
  }
  // What the window leaves behind in its parent (top-level windows have their own surface).
  if (w->Parent && wasVisible && (!visible || moved || sized)) {
    if (auto parent = Find(w->Parent)) {
      TRects old{oldRect};
      // A window still visible leaves behind only what it no longer covers: moving from
      // {0,0,100,50} to {20,0,120,50} uncovers {0,0,20,50}. A hidden one uncovers its whole old
      // rectangle.
      if (visible) old = SubtractRect(old, w->Rect);
      const TRects parentArea = OffsetRects(old, -parent->Client.Left, -parent->Client.Top);
      // The parent's own area, and siblings it uncovered (they share the parent's client).
      RedrawTree(parent, &parentArea, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  }
  if (!visible) return;
  // Moving or restacking a top-level window needs no repaint, because its surface goes with it. A
  // child shares its parent's surface, so its pixels must be drawn again at the new place.
  if (!wasVisible || sized || (w->Parent && (moved || zorder))) {
    RedrawTree(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void WindowPaintGone(const TWindowPtr& w) {
  CaretWindowGone(w->Handle);
  if (w->Paint) {
    // Contexts still out stay valid handles that draw nothing once the surface goes.
    w->Paint.reset();
  }
}

bool DefPaintMessage(const TWindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, bool unicode,
                     LRESULT& result) {
  (void)unicode;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // This pair takes the update region away even though nothing else is drawn. Without it
      // NeedsPaint would stay true for the window. BeginPaint also sends the erase message if one
      // is owed.
      BeginPaint(w->Handle, ps);
      EndPaint(w->Handle, ps);
      result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      const gdi::HBRUSH brush = ClassBrush(*w);
      result = 0;
      // A result of 0 reports that the background was not erased, which BeginPaint passes on as
      // fErase.
      if (!brush || !wp) return true;
      const TRect client{0, 0, w->Client.Width(), w->Client.Height()};
      gdi::FillRect(HDC(static_cast<uint32_t>(wp)), &client, brush);
      result = 1;
      return true;
    }
    case WM_NCPAINT: {
      const HDC dc = GetDCEx(w->Handle, HRGN(), DCX_WINDOW);
      // The frame only: the client area is the window's own to paint.
      const TRect client = ClientInSurface(*w);
      TArea area;
      if (WindowArea(w, false, false, area)) {
        gdi::SetWindowDCVisible(dc, SubtractRect(area.Visible, client));
      }
      DrawNonClient(w->Handle, dc, HRGN());
      DrawWindowScrollBars(w, dc);
      ReleaseDC(w->Handle, dc);
      result = 0;
      return true;
    }
    case WM_SETREDRAW: {
      TWindowPaint& p = PaintOf(*w);
      // Only the flag changes. While it is set, NeedsPaint and WindowArea hold back this window
      // and its descendants; clearing it invalidates nothing by itself.
      p.RedrawOff = wp == 0;
      result = 0;
      return true;
    }
    case WM_NCLBUTTONDOWN:
      if (wp == HTHSCROLL || wp == HTVSCROLL) {
        ScrollBarNcButtonDown(w, wp, lp);
        result = 0;
        return true;
      }
      return false;
    default: return false;
  }
}

void PresentSurfaces() {
  IWindowBackend& backend = WindowBackend();
  for (HWND h : TopLevels()) {
    auto w = Find(h);
    if (!w || !w->Paint || w->Paint->Dirty.empty() || !w->Paint->Bits) continue;
    TWindowPaint& p = *w->Paint;
    TRects areas;
    for (const TRect& d : p.Dirty) {
      const TRect r = IntersectRect(d, {0, 0, p.SurfaceSize.cx, p.SurfaceSize.cy});
      if (!EmptyRect(r)) areas.push_back(r);
    }
    // Emptied before the visibility test, so hidden windows do not pile up boxes.
    p.Dirty.clear();
    if (areas.empty() || !(w->Style & WS_VISIBLE)) continue;
    backend.Present(h.Value, {p.Bits, p.SurfaceSize.cx, p.SurfaceSize.cy, p.SurfaceSize.cx * 4},
                    areas);
  }
}

}  // namespace detail

using namespace detail;

// ---- Update regions ------------------------------------------------------------------------

bool RedrawWindow(HWND wnd, const TRect* rect, HRGN region, UINT flags) {
  auto w = Find(wnd);
  if (!w) return false;
  // Nothing is recorded for a window that is not visible, yet the call still succeeds. A region
  // takes precedence over a rectangle, and with neither the whole client area is meant.
  if (IsWindowVisible(wnd) && (flags & (RDW_INVALIDATE | RDW_VALIDATE))) {
    TRects rects;
    const TRects* area = nullptr;
    if (region) {
      rects = RegionRects(region);
      area = &rects;
    } else if (rect) {
      rects = {*rect};
      area = &rects;
    }
    RedrawTree(w, area, flags);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    const bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->Style & WS_CLIPCHILDREN));
    // RDW_UPDATENOW paints in full; RDW_ERASENOW alone sends only frame and erase messages. When
    // both are given, the full paint wins.
    UpdateTree(w, children, !(flags & RDW_UPDATENOW));
  }
  return true;
}

bool InvalidateRect(HWND wnd, const TRect* rect, bool erase) {
  return RedrawWindow(wnd, rect, HRGN(), RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool InvalidateRgn(HWND wnd, HRGN region, bool erase) {
  if (!region) return InvalidateRect(wnd, nullptr, erase);
  return RedrawWindow(wnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND wnd, const TRect* rect) {
  // RDW_NOCHILDREN limits validation to this window, so children keep their own pending updates.
  return RedrawWindow(wnd, rect, HRGN(), RDW_VALIDATE | RDW_NOCHILDREN);
}

bool ValidateRgn(HWND wnd, HRGN region) {
  if (!region) return ValidateRect(wnd, nullptr);
  return RedrawWindow(wnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

bool GetUpdateRect(HWND wnd, TRect* rect, bool erase) {
  auto w = Find(wnd);
  if (!w) return false;
  const TRect box = w->Paint ? BoundsOf(RegionRects(w->Paint->Update)) : TRect{};
  if (rect) *rect = box;
  if (EmptyRect(box)) return false;
  // The box was taken before this, as the erase sends messages whose handlers may change the
  // update region. The region itself is not consumed.
  if (erase) EraseNow(w);
  return true;
}

int GetUpdateRgn(HWND wnd, HRGN region, bool erase) {
  auto w = Find(wnd);
  if (!w || !region) return RGN_ERROR;
  const TRects rects = w->Paint ? RegionRects(w->Paint->Update) : TRects{};
  HRGN copy = RegionOf(rects);
  const int type = gdi::CombineRgn(region, copy, HRGN(), gdi::RGN_COPY);
  gdi::DeleteObject(copy);
  if (erase && !rects.empty()) EraseNow(w);
  return type;
}

bool UpdateWindow(HWND wnd) {
  auto w = Find(wnd);
  if (!w) return false;
  // Visits the children even when the window clips them, unlike RedrawWindow without
  // RDW_ALLCHILDREN.
  UpdateTree(w, true, false);
  return true;
}

// ---- Painting ------------------------------------------------------------------------------

HDC BeginPaint(HWND wnd, PAINTSTRUCT& ps) {
  ps = PAINTSTRUCT();
  auto w = Find(wnd);
  if (!w) return HDC();
  TWindowPaint& p = PaintOf(*w);
  // Hidden before any drawing so the caret's pixels do not mix with the new ones. EndPaint
  // restores it, so each successful BeginPaint needs its EndPaint.
  CaretHideFor(wnd);
  SendNcPaint(w);
  if (!w->Alive) return HDC();
  // The rectangles are saved and the region dropped before the window draws. Whatever is
  // invalidated during painting collects in a new region and leads to another paint.
  const TRects update = RegionRects(p.Update);
  if (p.Update) {
    gdi::DeleteObject(p.Update);
    p.Update = HRGN();
  }
  p.Internal = false;
  const bool erase = p.Erase;
  p.Erase = false;
  // A window that does not clip its children paints over them: the children under the area
  // paint again after it, also those already painted (by UpdateWindow) since it was invalidated.
  if (!(w->Style & WS_CLIPCHILDREN) && !update.empty()) InvalidateChildrenUnder(w, update);
  TArea area;
  WindowArea(w, true, (w->Style & WS_CLIPCHILDREN) != 0, area);
  // The update is in client coordinates and Visible in surface ones. With the client corner at
  // (8,30), an update of {0,0,50,20} becomes {8,30,58,50}; rcPaint keeps the client form.
  area.Visible = IntersectLists(area.Visible, OffsetRects(update, area.Origin.X, area.Origin.Y));
  ps.hdc = MakeAreaDC(area, wnd, false);
  ps.rcPaint = BoundsOf(update);
  p.Painting = true;
  // fErase becomes true when the handler returns 0, leaving the background to the painting code. p
  // is not used after this message, since the handler may destroy the window.
  if (erase) ps.fErase = SendMessageW(wnd, WM_ERASEBKGND, static_cast<WPARAM>(ps.hdc.Value), 0) == 0;
  return ps.hdc;
}

bool EndPaint(HWND wnd, const PAINTSTRUCT& ps) {
  auto w = Find(wnd);
  // The context is released even when the window has gone in the meantime, so it does not stay out
  // and hold back a retired surface.
  if (ps.hdc) ReleaseDC(wnd, ps.hdc);
  if (w && w->Paint) w->Paint->Painting = false;
  CaretRestoreFor(wnd);
  return w != nullptr;
}

// ---- Pixels --------------------------------------------------------------------------------

bool CaptureWindow(HWND wnd, bool clientOnly, TWindowImage& out) {
  // Reset first, so a failed capture leaves an empty image. Pixels are read as they stand on the
  // surface: no pending paint is run, and anything drawn over the window is included.
  out = TWindowImage();
  auto w = Find(wnd);
  if (!w) return false;
  auto top = TopLevelOf(w);
  if (!top || !EnsureSurface(top)) return false;
  const TWindowPaint& p = PaintOf(*top);
  TRect part = clientOnly ? ClientInSurface(*w) : WindowInSurface(*w);
  if (!clientOnly && w == top) {
    // The frame and caption of a captioned top-level window are the backend's: what the
    // window shows of its own starts inside them (its menu bar and client area).
    const TFrameLayout l = FrameLayout(wnd);
    if (!l.OurFrame) part = OffsetRect(l.Inside, part.Left, part.Top);
  }
  // Clipping keeps the row reads inside the surface. A window wholly outside it yields a 0 by 0
  // image and still returns true.
  const TRect r = IntersectRect(part, {0, 0, p.SurfaceSize.cx, p.SurfaceSize.cy});
  out.Width = r.Width();
  out.Height = r.Height();
  out.Pixels.resize(static_cast<size_t>(out.Width) * out.Height);
  for (int32_t y = 0; y < out.Height; ++y) {
    std::memcpy(out.Pixels.data() + static_cast<size_t>(y) * out.Width,
                p.Bits + (static_cast<size_t>(r.Top + y) * p.SurfaceSize.cx + r.Left) * 4,
                static_cast<size_t>(out.Width) * 4);
  }
  // The fourth byte is not part of the colour (inversions set it).
  for (uint32_t& px : out.Pixels) px &= 0xFFFFFF;
  return true;
}

void FlushWindowSurfaces() { PresentSurfaces(); }

}  // namespace qv::win
