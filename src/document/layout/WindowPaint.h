// Window painting: a document window's visible pages are drawn into the shared off-screen
// surface (PaintSurface), the selection is tinted into the surface's pixels from the
// selection regions that the line and cell painters fill, and the result reaches the window
// in one blit (or, for a selection change, one blit per rectangle of the repaint region).
//
// Coordinates: the surface and the window's client area share their pixel grid (a page's
// document-pixel rectangle is moved by the view's top-left less the scroll position). The
// regions live for one paint only: TDoc::Highlight and TDoc::SecondHighlight hold the
// selection region and the locked-range region, TDoc::RepaintRegion the area a selection
// change copies, TDoc::UpdateRegion the area still to paint (made from the view when a paint
// starts without one, deleted when it ends).
//
// The tint of one pixel channel p with the selection colour's channel s: a dark selection
// colour ((R + G + B) div 3 < 128) gives min(255, s + (255 - p)), a light one
// max(0, s - (255 - p) x 2 div 3), so white paper takes the selection colour and dark text
// stays dark. Locked ranges are a second pass in a lighter colour (each channel
// max(208, c + (255 - c) div 3)) that touches only the pixels on diagonals fixed to the
// document: (x + y + scroll x + scroll y) mod 6 <= 1.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

class TServiceBitmap;
class TPage;

// Paints the visible pages on dc (taken from the window when it is a null handle); with a
// fragment only the lines near that selection change. Nothing while another paint runs: the
// nested request leaves no update region behind and its area is invalidated on the window
// again once the running paint has ended.
void Paint(TDoc& doc, gdi::HDC dc, const TCompoundFragment* fragment);
// A probe told of every paint that put pages on a document's window (the first and the last
// page painted); the start benchmark times the first screen of a document with it. nullptr
// for none; returns the previous one.
using TPagesPaintedProbe = void (*)(const TDoc& doc, int32_t first, int32_t last);
TPagesPaintedProbe SetPagesPaintedProbe(TPagesPaintedProbe probe);
// Paint(nil, nil) and, unless flag 13 is set, the rulers follow the document.
void Redraw(TDoc& doc);
// Ends any mouse mode and header/footer editing, drops every line and page, locates the caret
// again (paginating as far as it), sets it and redraws.
void ReformatAll(TDoc& doc);
// Adds a selection rectangle (window pixels) to the current selection region of the paint in
// progress: clipped to the surface's clip rectangle, inflated by 2 in the framing display
// modes 3 and 5 while the first selection buffer is current.
void ClipToServiceArea(TDoc& doc, const TRect& rect);
// The rectangle (window pixels) meets the update region; true without one.
bool RectInUpdateRegion(const TDoc& doc, const TRect& rect);
// A paint is running (the re-entry guard).
bool PaintInProgress();

// The steps, open for the tests.
struct TTint {
  TColorRef Color = 0;   // the selection colour (COLORREF)
  bool Dark = false;     // (R + G + B) div 3 < 128
  bool Hatched = false;  // the locked-range pass
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;
};
// The tint of the first pass, and of the second from the same selection colour.
TTint SelectionTint(TColorRef selection, bool lockedPass, int32_t scrollX, int32_t scrollY);
// Tints the rectangle (surface pixels, clipped to the surface) in place.
void TintSelectionRect(TServiceBitmap& surface, const TRect& rect, const TTint& tint);
// Tints the selection region, and in a second pass the locked-range region when the document
// shows locked ranges; frames the selection 2 pixels wide in display modes 3 and 5.
void PaintSelectionRegions(TDoc& doc, TServiceBitmap& surface);
// Copies every rectangle of the repaint region from the source context to dc.
void CopyRepaintRegion(TDoc& doc, gdi::HDC source, gdi::HDC dc);

// Adds the rectangle (window pixels) to the repaint region of the selection-change paint in
// progress (nothing outside one).
void AddToRepaintRegion(TDoc& doc, const TRect& rect);
// The region handles kept in the document's highlight slots.
gdi::HRGN HighlightRegion(const TDoc& doc);

// Header/footer editing ends (the edited field nil); installed by the header/footer editing,
// nothing until then.
using TEndHeaderFooterEdit = void (*)(TDoc& doc);
TEndHeaderFooterEdit SetEndHeaderFooterEditHook(TEndHeaderFooterEdit hook);

}  // namespace qv
