// Scrolling a window's client area: its pixels, its children and its update region.
#include <algorithm>
#include <cstring>

#include "platform/window/PaintInternal.h"

namespace qv::win {

using namespace detail;

int ScrollWindowEx(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip,
                   HRGN update, TRect* updateRect, UINT flags) {
  auto w = Find(wnd);
  if (!w) return RGN_ERROR;
  const TRect client{0, 0, w->Client.Width(), w->Client.Height()};
  // Amounts beyond the client area uncover all of it; clamping keeps the sums in range.
  dx = std::clamp(dx, -client.Width() - 1, client.Width() + 1);
  dy = std::clamp(dy, -client.Height() - 1, client.Height() + 1);
  const TRect s = IntersectRect(scroll ? *scroll : client, client);
  const TRect c = IntersectRect(clip ? *clip : client, client);
  const TRect area = IntersectRect(s, c);

  CaretHideFor(wnd);
  TArea where;
  WindowArea(w, true, false, where);
  const TPoint o = where.Origin;
  // What can move: the area's visible pixels whose place after the move is visible too.
  TRects uncovered;
  if (!EmptyRect(area)) {
    const TRect areaS = OffsetRect(area, o.X, o.Y);
    const TRects from = IntersectRects(where.Visible, areaS);
    TRects moved;
    for (const TRect& r : from) {
      const TRects to = IntersectLists(where.Visible, {IntersectRect(OffsetRect(r, dx, dy), areaS)});
      for (const TRect& t : to) moved.push_back(t);
    }
    if (where.Top && where.Top->Paint && where.Top->Paint->Bits && (dx || dy)) {
      TWindowPaint& p = *where.Top->Paint;
      // Destinations may overlap each other's sources: copy through a snapshot of the area.
      const TRect box = BoundsOf(from);
      std::vector<uint32_t> copy(static_cast<size_t>(box.Width()) * box.Height());
      for (int32_t y = box.Top; y < box.Bottom; ++y) {
        std::memcpy(copy.data() + static_cast<size_t>(y - box.Top) * box.Width(),
                    p.Bits + (static_cast<size_t>(y) * p.SurfaceSize.cx + box.Left) * 4,
                    static_cast<size_t>(box.Width()) * 4);
      }
      for (const TRect& t : moved) {
        for (int32_t y = t.Top; y < t.Bottom; ++y) {
          std::memcpy(p.Bits + (static_cast<size_t>(y) * p.SurfaceSize.cx + t.Left) * 4,
                      copy.data() + static_cast<size_t>(y - dy - box.Top) * box.Width() + (t.Left - dx - box.Left),
                      static_cast<size_t>(t.Width()) * 4);
        }
      }
      MarkDirty(where.Top, moved);
    }
    // Uncovered: the area less what received moved pixels (client coordinates).
    uncovered = {area};
    for (const TRect& t : moved) uncovered = SubtractRect(uncovered, OffsetRect(t, -o.X, -o.Y));
    if (!(dx || dy)) uncovered.clear();
  }
  // The pending update region inside the scroll rectangle moves with the pixels.
  if (w->Paint && w->Paint->Update && (dx || dy)) {
    TWindowPaint& p = *w->Paint;
    TRects pending = RegionRects(p.Update);
    TRects keep, shifted;
    for (const TRect& r : pending) {
      for (const TRect& in : IntersectRects({r}, s)) {
        const TRect m = IntersectRect(OffsetRect(in, dx, dy), c);
        if (!EmptyRect(m)) shifted.push_back(m);
      }
      for (const TRect& out : SubtractRect({r}, s)) keep.push_back(out);
    }
    gdi::DeleteObject(p.Update);
    p.Update = HRGN();
    for (const TRect& r : shifted) keep.push_back(r);
    if (!keep.empty()) ChangeUpdate(w, &keep, RDW_INVALIDATE);
  }
  if (flags & SW_SCROLLCHILDREN) {
    const std::vector<HWND> children = w->Children;
    for (HWND h : children) {
      auto child = Find(h);
      if (!child) continue;
      const TRect r = OffsetRect(child->Rect, -w->Client.Left, -w->Client.Top);
      if (scroll && EmptyRect(IntersectRect(r, s))) continue;
      SetWindowPos(h, HWND(), child->Rect.Left + dx, child->Rect.Top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  } else if (dx || dy) {
    // Children that stay had their pixels moved from under them.
    for (HWND h : w->Children) {
      auto child = Find(h);
      if (!child || !(child->Style & WS_VISIBLE)) continue;
      const TRect r = OffsetRect(child->Rect, -w->Client.Left, -w->Client.Top);
      if (!EmptyRect(IntersectRect(r, area))) {
        RedrawWindow(h, nullptr, HRGN(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      }
    }
  }
  if (flags & SW_INVALIDATE) {
    ChangeUpdate(w, &uncovered, RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0));
  }
  if (updateRect) *updateRect = BoundsOf(uncovered);
  if (update) {
    HRGN r = RegionOf(uncovered);
    gdi::CombineRgn(update, r, HRGN(), gdi::RGN_COPY);
    gdi::DeleteObject(r);
  }
  CaretRestoreFor(wnd);
  if (uncovered.empty()) return NULLREGION;
  return uncovered.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool ScrollWindow(HWND wnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip) {
  const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(wnd, dx, dy, scroll, clip, HRGN(), nullptr, flags) != RGN_ERROR;
}

}  // namespace qv::win
