/*
 * Draws a page, a facing pair or an envelope as a tiny schematic picture in an off-screen bitmap,
 * then copies it to the canvas in one blit. PaintPageMiniature works out the scale and the page
 * positions, fills a TMiniaturePage and calls PaintPageMiniatureAt once for each page shown. That
 * step paints back to front: paper, text bars or address bars, number mark, frame. Setup sizes are
 * in twips and are divided by K to give pixels, so K has to be at least 1 before a drawing step
 * runs.
 */
#include "document/layout/PageMiniature.h"

#include <algorithm>
#include <cstdint>

#include "document/layout/Columns.h"
#include "document/model/ColorManager.h"
#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Options.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// The default colour scheme's colours.
TColorRef MiniatureColor(int element) { return TColorScheme{}.GetColor(element) & 0xFFFFFF; }

// Empty or inverted rectangles are dropped here, so callers may work out bands and bars that
// shrink to nothing at small scales without checking them first.
void FillMiniature(gdi::HDC dc, const TRect& r, TColorRef color) {
  if (r.Left < r.Right && r.Top < r.Bottom) FillRectWithColor(dc, r, color);
}

// a / 2 rounded down (also below zero).
int32_t HalfDown(int32_t a) { return a >= 0 ? a / 2 : -((1 - a) / 2); }

int32_t ColumnCountOf(const TSectFormat& columns) { return std::clamp(columns.ColumnCount, 1, kMaxColumns); }

}  // namespace

// Each edge is converted to pixels by itself. With PageWidth 12000, both side margins 1440 and K
// 100, the band runs from pixel 14 to pixel 105 of the page.
TRect MiniatureBandRect(const TMiniaturePage& page, const TRect& p, int32_t o, int32_t b) {
  const TPageSetup& s = page.Setup;
  const int32_t top = p.Top + s.MarginTop / page.K + o;
  return {p.Left + s.MarginLeft / page.K, top, p.Left + (s.PageWidth - s.MarginRight) / page.K, top + b};
}

void DrawMiniatureBar(const TMiniaturePage& page, const TRect& band, bool columns, int32_t x, int32_t y,
                      int32_t length) {
  const bool shortLines = !columns || !page.Columns;
  // Bars stand at offsets 0, 2, 4, 6, 8, 10 of the band, so the remainder 4 picks every third one
  // (4, 10, ...) and the text gets a ragged right edge.
  if (shortLines && (y - band.Top) % 6 == 4) length = std::max(1, length - 6);
  FillMiniature(page.Dc, {x, y, x + length, y + 1},
                MiniatureColor(columns ? ceAutoText : ceRulerBackground));
}

void DrawMiniatureBars(const TMiniaturePage& page, const TRect& band, bool columns, int32_t x,
                       int32_t length) {
  for (int32_t y = band.Top; y < band.Bottom; y += 2) DrawMiniatureBar(page, band, columns, x, y, length);
}

void PaintMiniatureBand(const TMiniaturePage& page, const TRect& band, bool columns) {
  // Without several columns the band is one block of full width; the columns argument is still
  // passed on because it also picks the bar colour.
  if (!columns || !page.Columns || ColumnCountOf(*page.Columns) == 1) {
    DrawMiniatureBars(page, band, columns, band.Left, band.Width());
    return;
  }
  const TSectFormat& settings = *page.Columns;
  const int32_t n = ColumnCountOf(settings);
  for (int32_t i = 0; i < n; ++i) {
    TColumnRecord column;
    ComputeSectionColumn(settings, page.Setup, i, column);
    DrawMiniatureBars(page, band, true, band.Left + MulDiv(column.Left, 1, page.K),
                      MulDiv(column.Width, 1, page.K));
    if (settings.LineBetween == 1 && i > 0) {
      TColumnRecord previous;
      ComputeSectionColumn(settings, page.Setup, i - 1, previous);
      // The line stands half a gap to the left of this column. With Left 5000, a SpaceAfter of 720
      // before it and K 100 that is (5000 - 360) / 100 = 46 pixels into the band.
      const int32_t x = band.Left + (column.Left - previous.SpaceAfter / 2) / page.K;
      // An odd height makes the line end level with the last bar: a band of 10 rows has its last
      // bar in row 8, so the line takes rows 0 to 8.
      const int32_t h = band.Height() - (band.Height() % 2 == 0 ? 1 : 0);
      FillMiniature(page.Dc, {x, band.Top, x + 1, band.Top + h}, MiniatureColor(ceAutoText));
    }
  }
}

void PaintPageMiniatureAt(const TMiniaturePage& page, const TRect& p) {
  const int32_t w = p.Width();
  const int32_t h = p.Height();
  const int32_t k = page.K;
  const TPageSetup& s = page.Setup;
  FillMiniature(page.Dc, p, MiniatureColor(cePageBackground));
  const TColorRef text = MiniatureColor(ceAutoText);
  if (page.Flags & mfEnvelope) {
    const TEnvelopeOptions& e = Options().Internal.Envelopes;
    auto bar = [&](int32_t x, int32_t y, int32_t length) {
      FillMiniature(page.Dc, {x, y, std::min(x + length, p.Right), y + 1}, text);
    };
    // Address positions are in ten-thousandths of the page size: a width of 200 and an RA_Left of
    // 500 give an offset of 10 pixels.
    if (!e.OmitRetAddr)
      for (int32_t i = 0; i <= h / 7; i += 2)
        bar(p.Left + 1 + MulDiv(w, e.RA_Left, 10000), p.Top + 1 + i + MulDiv(h, e.RA_Top, 10000), w / 4);
    for (int32_t i = 0; i <= h / 3; i += 3)
      bar(p.Left + 1 + MulDiv(w, e.DA_Left, 10000), p.Top + 1 + i + MulDiv(h, e.DA_Top, 10000), w / 2);
    const int32_t side = (w + h) / 16;
    const int32_t right = p.Right - w / 20;
    const int32_t top = p.Top + h / 20;
    FillMiniature(page.Dc, {right - side, top, right, top + side}, text);
  } else if (!page.Columns || page.Columns->ColumnCount != kMixed) {
    // A mixed column count never gets here, so such a page shows no text bars at all.
    const int32_t a = (s.PageHeight - s.MarginTop - s.MarginBottom) / k;
    switch (page.Scope) {
      case 1:
        // With a = 100 the plain band takes rows 0 to 21 and the column band rows 24 to 99, two
        // rows apart.
        PaintMiniatureBand(page, MiniatureBandRect(page, p, 0, a / 5 + 2), false);
        PaintMiniatureBand(page, MiniatureBandRect(page, p, a / 5 + 4, 4 * a / 5 - 4), true);
        break;
      case 2:
      case 3:
      case 4:
        // With a = 100 the bands take rows 0 to 21, 24 to 75 and 78 to 99.
        PaintMiniatureBand(page, MiniatureBandRect(page, p, 0, a / 5 + 2), false);
        PaintMiniatureBand(page, MiniatureBandRect(page, p, a / 5 + 4, 3 * a / 5 - 8), true);
        PaintMiniatureBand(page, MiniatureBandRect(page, p, 4 * a / 5 - 2, a / 5 + 2), false);
        break;
      default:
        PaintMiniatureBand(page, MiniatureBandRect(page, p, 0, a), true);
        break;
    }
  }
  if (page.PageNumber) {
    int32_t x = p.Left + s.MarginLeft / k;
    if (page.Alignment == 1)
      x = p.Left + s.MarginLeft / k + HalfDown(w - (s.MarginLeft + s.MarginRight) / k - 1);
    else if (page.Alignment == 2)
      x = p.Right - s.MarginRight / k - 2;
    // The mark is 3 pixels high and centred in its margin: a margin of 14 pixels leaves (14 - 3) /
    // 2 = 5 free rows on the outer side.
    const int32_t y = page.PageNumber->Vertical == 0 ? p.Top + (s.MarginTop / k - 3) / 2
                                                     : p.Bottom - (s.MarginBottom / k - 3) / 2 - 3;
    FillMiniature(page.Dc, {x, y, x + 2, y + 3}, text);
  }
  if (page.Flags & mfFrame) {
    const TRect frame{p.Left - 1, p.Top - 1, p.Right + 1, p.Bottom + 1};
    const TColorRef c = MiniatureColor(cePageBorder);
    FillMiniature(page.Dc, {frame.Left, frame.Top, frame.Right, frame.Top + 1}, c);
    FillMiniature(page.Dc, {frame.Left, frame.Bottom - 1, frame.Right, frame.Bottom}, c);
    FillMiniature(page.Dc, {frame.Left, frame.Top, frame.Left + 1, frame.Bottom}, c);
    FillMiniature(page.Dc, {frame.Right - 1, frame.Top, frame.Right, frame.Bottom}, c);
  }
}

void PaintPageMiniature(TCanvas& target, const TRect& rect, const TPageSetup& setup,
                        const TSectFormat* columns, const TPageNumberPlace* pageNumber, uint8_t scope,
                        uint8_t flags) {
  const int32_t W = rect.Width();
  const int32_t H = rect.Height();
  if (W <= 0 || H <= 0) return;
  TMiniaturePage page;
  page.Setup = setup;
  // A column preview shows a single page. Only the copy is changed, so the caller's setup keeps
  // its mirrored margins.
  if (columns) page.Setup.MirrorMargins = 0;
  page.Columns = columns;
  page.PageNumber = pageNumber;
  page.Scope = scope;
  page.Flags = flags;
  const int32_t two = page.Setup.MirrorMargins ? 1 : 0;
  const int64_t pw = std::max(0, page.Setup.PageWidth);
  const int64_t ph = std::max(0, page.Setup.PageHeight);

  gdi::HDC targetDc = target.ReadyHandle();
  gdi::HDC dc = gdi::CreateCompatibleDC(targetDc);
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = W;
  // A negative height makes the bitmap top-down, with row 0 at the top.
  info.bmiHeader.biHeight = -H;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
  const TRect all{0, 0, W, H};
  gdi::FillRect(dc, &all, target.Brush().Handle());
  page.Dc = dc;

  // Twips per pixel; a target too small for the margins counts as one pixel of room, and a
  // target larger than the page in twips draws at one twip a pixel.
  const int64_t roomX = std::max<int64_t>(1, W - 20 - 5 * two);
  const int64_t roomY = std::max<int64_t>(1, H - 20);
  // The larger quotient wins so that both directions fit. A page of 12240 by 15840 in a target of
  // 120 by 150 gives max(12240 / 100, 15840 / 130) = 122, and a page of 100 by 129 pixels.
  const int64_t k64 = std::max(pw * (1 + two) / roomX, ph / roomY);
  page.K = static_cast<int32_t>(std::clamp<int64_t>(k64, 1, INT32_MAX));
  const int32_t k = page.K;
  const int32_t w = static_cast<int32_t>(pw / k);
  const int32_t h = static_cast<int32_t>(ph / k);
  const int32_t x = static_cast<int32_t>((W - (pw * (1 + two) / k + 5 * two)) / 2);
  const int32_t y = (H - h) / 2;

  const uint8_t align = pageNumber ? pageNumber->Alignment : 0;
  auto resolved = [&](bool left) -> uint8_t {
    // The inside edge of the left page is its right side, and that of the right page its left
    // side.
    if (align == 3) return left ? 2 : 0;
    if (align == 4) return left ? 0 : 2;
    return align;
  };
  // On the left page the inner margin lies on the right, so the margins are swapped for it and
  // swapped back before the right page is painted.
  if (two) std::swap(page.Setup.MarginLeft, page.Setup.MarginRight);
  page.Alignment = resolved(true);
  PaintPageMiniatureAt(page, {x, y, x + w, y + h});
  if (two) {
    std::swap(page.Setup.MarginLeft, page.Setup.MarginRight);
    page.Alignment = resolved(false);
    const int32_t x2 = x + w + 5;
    PaintPageMiniatureAt(page, {x2, y, x2 + w, y + h});
  }

  gdi::BitBlt(targetDc, rect.Left, rect.Top, W, H, dc, 0, 0, gdi::SRCCOPY);
  // The bitmap must be selected out of the device context before it can be deleted.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(dc);
  target.Changed();
}

}  // namespace qv
