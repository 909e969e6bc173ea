/*
 * Paints the visible pages of a document into the off-screen surface, or straight onto a device
 * when dfPreviewRender is set, and copies the surface to the window. Paint drives the work: a
 * TPaintScope marks the paint as running, the regions are made, the pages are drawn while their
 * painters add selection rectangles to those regions, and only then is the selection tinted and
 * the result blitted. The regions hang on the document for the length of one paint, and the
 * scope's destructor frees them however that paint ends. A request that arrives meanwhile becomes
 * an invalid area instead of a nested paint.
 */
#include "document/layout/WindowPaint.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/layout/BoxPaint.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/LinePaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/ColorManager.h"
#include "document/structure/Selection.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/ServiceSlot.h"
#include "platform/gdi/Gdi.h"

namespace qv {

QV_SERVICE_SLOT(TEndHeaderFooterEdit, EndHeaderFooterEditHook)

namespace {

// Palette entry of the selection frame's brush in display modes 3 and 5.
constexpr int kSelectionFrameEntry = 13;

// The paint in progress, and the areas of paints requested meanwhile (invalidated again on
// their windows once it ends).
bool gPainting = false;
TPagesPaintedProbe gPagesPaintedProbe = nullptr;
// Window is a plain pointer, so the window must outlive the running paint, whose cleanup calls it.
// Area is in window pixels.
struct TDeferredArea {
  IDocWindow* Window;
  TRect Area;
};
std::vector<TDeferredArea> gDeferred;

// The document keeps its two selection regions as untyped pointers, so the 32-bit handle value is
// widened into one; a null handle becomes a null pointer and comes back as a null handle from
// SlotRegion.
void* RegionSlot(gdi::HRGN region) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(region.Value));
}
gdi::HRGN SlotRegion(void* slot) {
  return gdi::HRGN(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
}

// Clearing the caller's handle makes a second call do nothing. Paint relies on this: after a
// selection change it deletes the repaint region itself, and the scope's destructor calls this for
// the same field again.
void DeleteRegion(gdi::HRGN& region) {
  if (region) gdi::DeleteObject(region);
  region = gdi::HRGN();
}

TRect ViewRectOf(const TDoc& doc) {
  return doc.Window ? doc.Window->ViewRect() : TRect{};
}

// The running paint's cleanup, also when painting throws: steps 9 and 10.
class TPaintScope {
 public:
  // Built only after Paint's re-entry test: a nested scope would clear gPainting on leaving while
  // the outer paint still ran.
  TPaintScope(TDoc& doc, IDocShell* shell) : doc_(doc), shell_(shell) {
    gPainting = true;
    if (shell_) shell_->SetPainting(true);
  }
  ~TPaintScope() {
    // Pops only what this paint pushed: with depth 2 at the start and 3 now, one level goes. It
    // comes first because the dfRulersFollow test further down must see the value from before the
    // paint.
    doc_.PopFlags(doc_.FlagStackDepth - depth_);
    if (dc_) {
      // The clip region is taken off a context the caller passed in too, but only a context
      // obtained from the window is released.
      gdi::SelectClipRgn(dc_, gdi::HRGN());
      if (ownDc_ && doc_.Window) doc_.Window->ReleaseDC(dc_);
    }
    if (defaultPalette_) ColorManager().UseSchemePalette();
    if (shell_) {
      // Step 3 applied the painted document's colours and view flags to the shell. The active
      // document may be another one, so its own are put back.
      if (TDoc* active = shell_->ActiveDocument()) {
        shell_->ApplyDocColorScheme(*active);
        if (active->Window) shell_->ApplyDocViewFlags(*active);
      }
    }
    if (doc_.Window && doc_.Flag(dfRulersFollow) && doc_.Window->HasFocus()) doc_.Window->UpdateCaretFlag();
    if (shell_ && pagesChanged_) shell_->UpdateUI();
    doc_.SetFlag(dfPainted, true);
    // Both slots are freed, so it does not matter here which of the two regions is the current
    // one.
    gdi::HRGN a = SlotRegion(doc_.Highlight);
    gdi::HRGN b = SlotRegion(doc_.SecondHighlight);
    DeleteRegion(a);
    DeleteRegion(b);
    doc_.Highlight = nullptr;
    doc_.SecondHighlight = nullptr;
    DeleteRegion(doc_.RepaintRegion);
    DeleteRegion(doc_.UpdateRegion);
    // The guard falls before the deferred areas are invalidated, so a paint that an invalidation
    // sets off is not turned away again.
    gPainting = false;
    if (shell_) shell_->SetPainting(false);
    // Requests dropped while this paint ran come back as invalid areas.
    std::vector<TDeferredArea> deferred;
    // The list is moved to a local one first, so a request deferred during the loop cannot change
    // the vector being walked.
    deferred.swap(gDeferred);
    for (const TDeferredArea& d : deferred)
      if (d.Window) d.Window->InvalidateRect(&d.Area);
  }
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;

  // The device context to draw on: the given one, else the window's (taken once); the update
  // region becomes its clip region.
  gdi::HDC Target(gdi::HDC given) {
    // Later calls return the context from the first one, whatever they pass. The first call must
    // come after Paint has made the update region, or no clip would be set.
    if (dc_) return dc_;
    if (given) {
      dc_ = given;
    } else if (doc_.Window) {
      dc_ = doc_.Window->GetDC();
      ownDc_ = static_cast<bool>(dc_);
    }
    if (dc_ && doc_.UpdateRegion) gdi::SelectClipRgn(dc_, doc_.UpdateRegion);
    return dc_;
  }

  TDoc& doc_;
  IDocShell* shell_;
  // Initialised from doc_, so it must stay declared after it.
  int32_t depth_ = doc_.FlagStackDepth;
  gdi::HDC dc_;
  bool ownDc_ = false;
  bool defaultPalette_ = false;
  bool pagesChanged_ = false;
};

// Fills the rectangle with the palette colour on the device (printing) or the surface.
void FillArea(TServiceBitmap* surface, gdi::HDC device, const TRect& r, int entry) {
  TColorPalette& palette = ColorManager().ActivePalette();
  if (device)
    gdi::FillRect(device, &r, palette[entry].Brush());
  else if (surface)
    surface->FillRectColor(r, palette.Color(entry));
}

// The surface's pixels of the area outside the rectangles filled with the palette colour.
void FillAreaAround(TServiceBitmap& surface, const TRect& area, const std::vector<TRect>& holes, int entry) {
  // The holes are cut out of a region and what remains is filled as rectangles: an area of 0..100
  // both ways with a hole of 10..90 leaves only the border strips, so no pixel under a hole is
  // touched.
  gdi::HRGN rest = gdi::CreateRectRgnIndirect(&area);
  for (const TRect& hole : holes) {
    if (hole.Left >= hole.Right || hole.Top >= hole.Bottom) continue;
    gdi::HRGN cut = gdi::CreateRectRgnIndirect(&hole);
    gdi::CombineRgn(rest, rest, cut, gdi::RGN_DIFF);
    gdi::DeleteObject(cut);
  }
  std::vector<TRect> rects;
  gdi::GetRegionRects(rest, rects);
  gdi::DeleteObject(rest);
  const TColorRef color = ColorManager().ActivePalette().Color(entry);
  for (const TRect& r : rects) surface.FillRectColor(r, color);
}

// The page frame: the page rectangle inflated by one pixel, in the Page Border colour.
void FramePage(TServiceBitmap* surface, gdi::HDC device, const TRect& page) {
  // The one-pixel line lies just outside the page: a page from 10 to 110 gets its line at 9 and at
  // 110, and no page pixel is covered.
  const TRect r{page.Left - 1, page.Top - 1, page.Right + 1, page.Bottom + 1};
  TColorPalette& palette = ColorManager().ActivePalette();
  if (device)
    gdi::FrameRect(device, &r, palette[cePageBorder].Brush());
  else if (surface)
    surface->FrameRectColor(r, palette.Color(cePageBorder));
}

// A frame w pixels wide and high inside the region, filled with the brush: the region less
// its erosion by a (2w + 1) square.
void FrameRegion(gdi::HDC dc, gdi::HRGN region, gdi::HBRUSH brush, int32_t w) {
  // Starting from a copy of the region, copies shifted by up to w along one axis at a time are
  // intersected into inner. With w = 2 a rectangle of 0..20 by 0..10 leaves 2..18 by 2..8, and the
  // difference is the frame. A rectangle 4 pixels high or less leaves nothing inside and is filled
  // whole.
  gdi::HRGN inner = gdi::CreateRectRgn(0, 0, 0, 0);
  gdi::HRGN moved = gdi::CreateRectRgn(0, 0, 0, 0);
  gdi::CombineRgn(inner, region, gdi::HRGN(), gdi::RGN_COPY);
  for (int axis = 0; axis < 2; ++axis)
    for (int32_t d = -w; d <= w; ++d) {
      if (d == 0) continue;
      gdi::CombineRgn(moved, region, gdi::HRGN(), gdi::RGN_COPY);
      gdi::OffsetRgn(moved, axis == 0 ? d : 0, axis == 1 ? d : 0);
      gdi::CombineRgn(inner, inner, moved, gdi::RGN_AND);
    }
  gdi::CombineRgn(moved, region, inner, gdi::RGN_DIFF);
  gdi::FillRgn(dc, moved, brush);
  gdi::DeleteObject(moved);
  gdi::DeleteObject(inner);
}

inline uint8_t Channel(uint32_t v, int shift) {
  return static_cast<uint8_t>(v >> shift);
}

}  // namespace

bool PaintInProgress() {
  return gPainting;
}

gdi::HRGN HighlightRegion(const TDoc& doc) {
  return SlotRegion(doc.Highlight);
}

// Paint makes the region only when it was given a fragment, so in a full paint or in printing this
// does nothing. Empty rectangles are dropped.
void AddToRepaintRegion(TDoc& doc, const TRect& rect) {
  if (!doc.RepaintRegion || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  gdi::HRGN add = gdi::CreateRectRgnIndirect(&rect);
  gdi::CombineRgn(doc.RepaintRegion, doc.RepaintRegion, add, gdi::RGN_OR);
  gdi::DeleteObject(add);
}

bool RectInUpdateRegion(const TDoc& doc, const TRect& rect) {
  if (!doc.UpdateRegion) return true;
  return gdi::RectInRegion(doc.UpdateRegion, &rect);
}

void ClipToServiceArea(TDoc& doc, const TRect& rect) {
  gdi::HRGN region = HighlightRegion(doc);
  TServiceBitmap* surface = PaintSurface();
  if (!region || !surface) return;
  const TRect& clip = surface->ClipRect;
  TRect r{std::max(rect.Left, clip.Left), std::max(rect.Top, clip.Top), std::min(rect.Right, clip.Right),
          std::min(rect.Bottom, clip.Bottom)};
  // Only inverted rectangles are dropped. One of zero width passes, and in the framing modes it
  // grows from 50..50 to 48..52. The growth comes after the clipping, so the result may pass the
  // clip rectangle by 2 pixels; TintSelectionRect clips to the surface again.
  if (r.Right < r.Left || r.Bottom < r.Top) return;
  if ((doc.SelectionDisplayMode == 3 || doc.SelectionDisplayMode == 5) && !doc.SelectionBuffersSwapped)
    r = {r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2};
  gdi::HRGN add = gdi::CreateRectRgnIndirect(&r);
  gdi::CombineRgn(region, region, add, gdi::RGN_OR);
  gdi::DeleteObject(add);
}

TTint SelectionTint(TColorRef selection, bool lockedPass, int32_t scrollX, int32_t scrollY) {
  int32_t c[3] = {static_cast<int32_t>(selection & 0xFF), static_cast<int32_t>((selection >> 8) & 0xFF),
                  static_cast<int32_t>((selection >> 16) & 0xFF)};
  // Each channel moves a third of the way to 255 and is at least 208: 0 gives 208 and 240 gives
  // 245. The average is then at least 208 as well, so the locked pass is never Dark.
  if (lockedPass)
    for (int32_t& v : c) v = std::max(208, v + (255 - v) / 3);
  TTint tint;
  tint.Color = static_cast<TColorRef>(c[0] | c[1] << 8 | c[2] << 16);
  tint.Dark = (c[0] + c[1] + c[2]) / 3 < 128;
  tint.Hatched = lockedPass;
  tint.ScrollX = scrollX;
  tint.ScrollY = scrollY;
  return tint;
}

void TintSelectionRect(TServiceBitmap& surface, const TRect& rect, const TTint& tint) {
  if (!surface.Bits) return;
  const int32_t left = std::max(rect.Left, 0);
  const int32_t top = std::max(rect.Top, 0);
  const int32_t right = std::min(rect.Right, surface.Width);
  const int32_t bottom = std::min(rect.Bottom, surface.Height);
  if (left >= right || top >= bottom) return;
  // Selection channels in the surface's order: blue, green, red.
  const int32_t s[3] = {static_cast<int32_t>((tint.Color >> 16) & 0xFF), static_cast<int32_t>((tint.Color >> 8) & 0xFF),
                        static_cast<int32_t>(tint.Color & 0xFF)};
  auto tinted = [&](uint32_t p) {
    uint32_t out = p & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = Channel(p, 8 * k);
      // Light colour, s = 200: white (255) gives 200 and black (0) gives 200 - 170 = 30. Dark
      // colour, s = 40: white gives 40 and black is capped at 255, so dark text turns light on the
      // dark selection.
      const int32_t t = tint.Dark ? std::min(255, s[k] + (255 - v)) : std::max(0, s[k] - (255 - v) * 2 / 3);
      out |= static_cast<uint32_t>(t) << (8 * k);
    }
    return out;
  };
  // The sum is taken in 64 bits so that large scroll positions cannot overflow. Adding the scroll
  // position ties the stripes to the document: after scrolling by one, the same point has x
  // smaller by one and the sum is unchanged.
  const int64_t phase = (int64_t{tint.ScrollX} + tint.ScrollY) % 6;
  // Remembers the last colour converted, since neighbouring pixels are often equal. The flag is
  // needed because 0 is itself a possible pixel value.
  bool cached = false;
  uint32_t lastIn = 0;
  uint32_t lastOut = 0;
  for (int32_t y = bottom - 1; y >= top; --y) {
    uint32_t* row = surface.Bits + static_cast<size_t>(y) * static_cast<size_t>(surface.Width);
    for (int32_t x = left; x < right; ++x) {
      // The remainder is negative for a negative sum, so 6 is added and the remainder taken again:
      // -5 becomes 1 and is tinted, -1 becomes 5 and is skipped. Two pixels in six are tinted
      // along a row.
      if (tint.Hatched && ((x + y + phase) % 6 + 6) % 6 > 1) continue;
      const uint32_t p = row[x];
      if (!cached || p != lastIn) {
        lastIn = p;
        lastOut = tinted(p);
        cached = true;
      }
      row[x] = lastOut;
    }
  }
}

// GDI may still hold drawing calls in its batch; they must reach the bitmap before its pixels are
// read and changed directly.
void PaintSelectionRegions(TDoc& doc, TServiceBitmap& surface) {
  gdi::GdiFlush();
  const int passes = ShowsLockedRegions(doc) ? 2 : 1;
  const TColorRef selection = ColorManager().ActivePalette().Color(ceSelection);
  for (int pass = 0; pass < passes; ++pass) {
    if (pass == 1) SwapSelectionBuffers(doc);
    // Swaps the buffers back at the end of the second pass, also on the continue below or an
    // exception, so the document leaves with the buffers as they were.
    struct TSwapBack {
      TDoc& Doc;
      bool On;
      ~TSwapBack() {
        if (On) SwapSelectionBuffers(Doc);
      }
    } swapBack{doc, pass == 1};
    gdi::HRGN region = HighlightRegion(doc);
    if (!region) continue;
    const TTint tint = SelectionTint(selection, pass == 1, doc.ScrollX, doc.ScrollY);
    std::vector<TRect> rects;
    gdi::GetRegionRects(region, rects);
    // The rectangles of a region do not overlap, so a pixel is tinted once in a pass even where
    // painters added overlapping rectangles. Tinting it twice would darken or lighten it again.
    for (size_t i = rects.size(); i-- > 0;) TintSelectionRect(surface, rects[i], tint);
    // The frame is drawn after this pass's tint so that its brush colour is not tinted with it.
    // Its width matches the 2 pixels that ClipToServiceArea adds around each rectangle.
    if (pass == 0 && (doc.SelectionDisplayMode == 3 || doc.SelectionDisplayMode == 5) && !rects.empty())
      FrameRegion(surface.Context, region, ColorManager().ActivePalette()[kSelectionFrameEntry].Brush(), 2);
  }
}

void CopyRepaintRegion(TDoc& doc, gdi::HDC source, gdi::HDC dc) {
  if (!doc.RepaintRegion || !dc) return;
  std::vector<TRect> rects;
  gdi::GetRegionRects(doc.RepaintRegion, rects);
  for (size_t i = rects.size(); i-- > 0;) {
    const TRect& r = rects[i];
    gdi::BitBlt(dc, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, source, r.Left, r.Top, gdi::SRCCOPY);
  }
}

void Paint(TDoc& doc, gdi::HDC dc, const TCompoundFragment* fragment) {
  IDocShell* shell = DocShell();
  IDocWindow* window = doc.Window;
  // 1. Re-entry: the request draws nothing and leaves no update region; its area comes back
  // once the running paint has ended.
  if (gPainting || (shell && shell->Painting())) {
    if (window) {
      TRect area = ViewRectOf(doc);
      if (doc.UpdateRegion) gdi::GetRgnBox(doc.UpdateRegion, &area);
      if (area.Right > area.Left && area.Bottom > area.Top) {
        // gDeferred is emptied by the scope of a paint running here. When only the shell's flag is
        // up no such scope exists, so the area goes to the window at once.
        if (gPainting)
          gDeferred.push_back({window, area});
        else
          window->InvalidateRect(&area);  // another painter runs: its window messages come later
      }
    }
    DeleteRegion(doc.UpdateRegion);
    return;
  }
  TPaintScope scope(doc, shell);
  const bool printing = doc.Flag(dfPreviewRender);
  const TRect view = printing && !window ? TRect{} : ViewRectOf(doc);
  TServiceBitmap* surface = printing ? nullptr : PaintSurface();
  // The scope already exists, so this return still deletes the update region, sets dfPainted and
  // lowers the guard.
  if (!printing && (!surface || !surface->Bits)) return;

  // 2.
  doc.Highlight = RegionSlot(gdi::CreateRectRgn(0, 0, 0, 0));
  // Both regions must exist, though empty, before a page is painted: ClipToServiceArea adds
  // nothing to a null one.
  doc.SecondHighlight = RegionSlot(gdi::CreateRectRgn(0, 0, 0, 0));
  if (!doc.UpdateRegion) doc.UpdateRegion = gdi::CreateRectRgnIndirect(&view);

  // 3.
  if (shell) {
    shell->ApplyDocColorScheme(doc);
    if (window) shell->ApplyDocViewFlags(doc);
  }
  if (doc.PrintPreview) {
    ColorManager().UseDefaultPalette();
    scope.defaultPalette_ = true;
  }

  // 4. The pattern origin follows the document; the clip rectangle is the area to paint.
  if (surface) {
    surface->PatternOriginX = doc.ScrollX;
    surface->PatternOriginY = doc.ScrollY;
    TRect box = view;
    gdi::GetRgnBox(doc.UpdateRegion, &box);
    // The overlap of surface, update region and view: a region of 100..900 in a view of 0..800
    // clips to 100..800. ClipToServiceArea cuts the selection rectangles to it.
    surface->ClipRect = {std::max({0, box.Left, view.Left}), std::max({0, box.Top, view.Top}),
                         std::min({surface->Width, box.Right, view.Right}),
                         std::min({surface->Height, box.Bottom, view.Bottom})};
  }

  // 5. The background.
  const bool preview = shell && shell->RenderingPreview();
  const bool pageLayout = doc.ViewMode == vmPrintLayout;
  const bool pageBackgrounds = pageLayout && !preview;
  const TRect background{0, 0, view.Right, view.Bottom};
  gdi::HDC device = printing ? scope.Target(dc) : gdi::HDC();
  // Offset from document pixels to window pixels: with the view starting at 20 and a scroll of
  // 300, document pixel 310 lands at 30.
  const int32_t dx = view.Left - doc.ScrollX;
  const int32_t dy = view.Top - doc.ScrollY;
  auto pageRect = [&](TPage* page) {
    const TRect& r = page->PixelRect;
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  };
  // The pages laid out now, whose backgrounds step 7 fills: on the surface the space between
  // pages is filled around them, so that no pixel is filled twice. (Painting a page moves no
  // page and step 7 paints each of them; should one have moved or been left out, its old
  // place gets the space's colour in its turn.)
  std::vector<TRect> filledLater;
  int32_t filledFrom = 0;
  if (!fragment) {
    if (pageBackgrounds && surface) {
      filledFrom = FirstVisiblePage(doc);
      // Capped at the pages already laid out, as step 7 may still paginate. With none laid out the
      // loop adds nothing and the whole background takes the space's colour.
      const int32_t to =
          std::min(doc.Flag(dfPaintFirstPageOnly) ? filledFrom : LastVisiblePage(doc), LaidOutPages(doc) - 1);
      for (int32_t i = filledFrom; i <= to; ++i) filledLater.push_back(pageRect(PageAt(doc, i)));
      FillAreaAround(*surface, background, filledLater, ceInterpageSpace);
    } else {
      FillArea(surface, device, background, pageBackgrounds ? ceInterpageSpace : cePageBackground);
    }
  } else if (!printing) {
    if (!pageLayout) FillArea(surface, device, background, cePageBackground);
    doc.RepaintRegion = gdi::CreateRectRgn(0, 0, 0, 0);
  }

  // 6.
  if (window) {
    window->HideCaret();
    window->EndDragFeedback();
  }
  doc.PushFlagOff(dfRulersFollow);

  // 7. The visible pages, paginating as far as they reach.
  const int32_t pagesBefore = LaidOutPages(doc);
  int32_t first = FirstVisiblePage(doc);
  int32_t last = doc.Flag(dfPaintFirstPageOnly) ? first : LastVisiblePage(doc);
  // The places left for pages, in page order, that no page has taken yet.
  size_t placesTaken = 0;
  // Gives the space's colour to the places from placesTaken up to end and counts them as taken, so
  // calling it again for the same places fills nothing.
  auto fillPlacesUpTo = [&](size_t end) {
    for (; placesTaken < std::min(end, filledLater.size()); ++placesTaken)
      FillArea(surface, device, filledLater[placesTaken], ceInterpageSpace);
  };
  // Places are matched to pages by order from filledFrom; if the first visible page is now another
  // one, that match is lost and all of them are filled.
  if (first != filledFrom) fillPlacesUpTo(filledLater.size());
  int32_t lastPainted = first - 1;
  for (int32_t i = first; i <= last; ++i) {
    if (i >= LaidOutPages(doc)) {
      if (doc.Flag(dfPaginated)) break;
      // Lays out from the first missing page as far as the last one wanted. The visible range is
      // then read again, because new pages can change it, and the loop ends if page i still does
      // not exist.
      Paginate(doc, LaidOutPages(doc), last);
      last = doc.Flag(dfPaintFirstPageOnly) ? first : LastVisiblePage(doc);
      if (!printing)
        if (IEditShell* edit = EditShell()) edit->MarkInterfaceForRefresh();
      if (i >= LaidOutPages(doc)) break;
    }
    if (!printing) scope.Target(dc);
    TPage* page = PageAt(doc, i);
    const TRect r = pageRect(page);
    if (placesTaken < filledLater.size()) {  // pages come in order: this one's place is next
      // A page that moved has its old place filled before its own background is drawn, so where
      // the two overlap the page wins.
      if (filledLater[placesTaken] != r)
        fillPlacesUpTo(placesTaken + 1);
      else
        ++placesTaken;
    }
    gdi::HDC target = printing ? device : surface->Context;
    if (pageBackgrounds) FillArea(surface, device, r, cePageBackground);
    PaintBox(page, target, r.Left, r.Top, fragment);
    lastPainted = i;
    if (!fragment && pageBackgrounds) FramePage(surface, device, r);
  }
  fillPlacesUpTo(filledLater.size());
  scope.pagesChanged_ = LaidOutPages(doc) != pagesBefore;

  // 8. The selection, and the surface to the window.
  if (!printing) {
    // Waits until all pages are drawn: only then are the selection regions complete and the pixels
    // under them final.
    PaintSelectionRegions(doc, *surface);
    gdi::HDC target = scope.Target(dc);
    if (fragment) {
      CopyRepaintRegion(doc, surface->Context, target);
      DeleteRegion(doc.RepaintRegion);
    } else if (target) {
      // The whole view is copied, but the context is clipped to the update region, so only that
      // part of the window changes.
      gdi::BitBlt(target, view.Left, view.Top, view.Right - view.Left, view.Bottom - view.Top, surface->Context,
                  view.Left, view.Top, gdi::SRCCOPY);
    }
    if (gPagesPaintedProbe && window && target && lastPainted >= first) gPagesPaintedProbe(doc, first, lastPainted);
  }
}

TPagesPaintedProbe SetPagesPaintedProbe(TPagesPaintedProbe probe) {
  return std::exchange(gPagesPaintedProbe, probe);
}

void Redraw(TDoc& doc) {
  Paint(doc, gdi::HDC(), nullptr);
  if (!doc.Flag(dfNoPaint) && doc.Window) doc.Window->UpdateRulers();
}

// The order matters: lines and pages are dropped and dfPaginated is cleared before the caret is
// located, so positions come from a fresh layout. With dfPaginated still set, the page loop in
// Paint would stop at the first missing page.
void ReformatAll(TDoc& doc) {
  if (doc.Window) doc.Window->CancelMode();
  if (doc.IsHeaderFooterEdited())
    if (TEndHeaderFooterEdit end = EndHeaderFooterEditHook()) end(doc);
  ClearAllLines(doc);
  doc.SetFlag(dfPaginationIncomplete, true);
  ReleasePages(doc);
  doc.SetFlag(dfPaginated, false);
  LocatePosition(doc, doc.Caret, false);
  {
    // Placing the caret runs with dfNoPaint on. The block ends before Redraw, which would skip the
    // rulers if the flag were still set.
    TFlagScope scope(doc);
    scope.On(dfNoPaint);
    SetCaretPosition(doc, doc.Caret, 0);
  }
  Redraw(doc);
}

}  // namespace qv
