// Painting of the rulers: everything goes into the shared off-screen surface, which is then
// copied to the ruler's window in one blit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/layout/Columns.h"
#include "document/layout/LinePaint.h"
#include "document/model/ColorManager.h"
#include "document/model/TabManager.h"
#include "foundation/GdiCache.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The high bit marks a system colour given by index instead of an RGB value, so these must go
// through ResolveSysColor and lose their top byte before they are painted with.
constexpr TColorRef kRulerHighlight = 0x8000000D;      // clHighlight
constexpr TColorRef kRulerHighlightText = 0x8000000E;  // clHighlightText
constexpr TColorRef kRulerShadowColor = 0x80000010;    // clBtnShadow
constexpr TColorRef kRulerLightColor = 0x80000014;     // clBtnHighlight

// The scale fonts, one per orientation, made on the first paint and shared by every ruler.
gdi::HFONT& RulerScaleFont(bool vertical) {
  // Static storage starts as null, which RulerFontFor reads as not made yet; the reference lets it
  // fill the slot in place.
  static gdi::HFONT fonts[2];
  return fonts[vertical ? 1 : 0];
}

// A font that could not be created leaves the slot null, so the next call tries again. One that
// was made keeps the screen resolution of that moment.
gdi::HFONT RulerFontFor(bool vertical) {
  gdi::HFONT& font = RulerScaleFont(vertical);
  if (!font) {
    gdi::LOGFONTA lf;
    // A negative height asks for the character height instead of the cell height. Seven points at
    // 96 pixels per inch give 9.33, so -9.
    lf.lfHeight = -MulDiv(7, ScreenPixelsPerInch(), 72);
    lf.lfWeight = 400;
    lf.lfCharSet = 0;
    // GDI counts these angles in tenths of a degree: 900 turns the text a quarter turn, so it
    // reads upwards.
    lf.lfEscapement = vertical ? 900 : 0;
    lf.lfOrientation = vertical ? 900 : 0;
    std::strncpy(lf.lfFaceName, "Arial", sizeof lf.lfFaceName - 1);
    font = gdi::CreateFontIndirectA(&lf);
  }
  return font;
}

TColorRef RulerColor(int element) {
  return ResolveSysColor(ColorManager().ActivePalette().Color(element)) & 0xFFFFFF;
}

// A tab glyph of the kind with its stroke at x, standing on y (the band's bottom).
void DrawTabGlyph(TServiceBitmap& s, int32_t kind, int32_t x, int32_t bottom, TColorRef color) {
  // The clamp covers the size lookup alone. The switch sees the kind as given, so an unknown kind
  // gets the plain stem. Right and bottom edges are exclusive, which makes the stem two pixels
  // wide, x and x + 1.
  const TRulerMetrics& m = RulerMetrics();
  const int32_t h = m.TabHeight[static_cast<size_t>(std::clamp(kind, 0, 4))];
  const int32_t w = m.TabWidth[static_cast<size_t>(std::clamp(kind, 0, 4))];
  const int32_t top = bottom - h;
  switch (kind) {
    case tkLeft:
      s.FillRectColor({x, top, x + 2, bottom}, color);
      s.FillRectColor({x, bottom - 2, x + w, bottom}, color);
      break;
    case tkCenter:
      s.FillRectColor({x, top, x + 2, bottom}, color);
      // The foot is centred on the two-pixel stem: with w = 8 it runs from x - 3 up to x + 5,
      // three pixels on either side.
      s.FillRectColor({x - (w - 2) / 2, bottom - 2, x - (w - 2) / 2 + w, bottom}, color);
      break;
    case tkRight:
      s.FillRectColor({x, top, x + 2, bottom}, color);
      s.FillRectColor({x + 2 - w, bottom - 2, x + 2, bottom}, color);
      break;
    case tkDecimal:
      s.FillRectColor({x, top, x + 2, bottom}, color);
      s.FillRectColor({x - (w - 2) / 2, bottom - 2, x - (w - 2) / 2 + w, bottom}, color);
      s.FillRectColor({x + 3, top + 1, x + 5, top + 3}, color);
      break;
    default:
      s.FillRectColor({x, top, x + 2, bottom}, color);
      break;
  }
}

// A pentagon marker w wide: pointing down from top (down) or up to tip (up), h high.
void DrawMarker(TServiceBitmap& s, int32_t x, int32_t y, int32_t w, int32_t h, bool down,
                TColorRef fill, TColorRef frame) {
  // The outline widens by one pixel a side per row away from the point until it reaches half. With
  // w = 9 and h = 8 the spans from the point are 0, 1, 2, 3, 4, 4, 4, 4. An even w comes out one
  // pixel wider, since the centre column is added.
  const int32_t half = w / 2;
  for (int32_t row = 0; row < h; ++row) {
    // Rows nearest the point narrow to it.
    const int32_t fromPoint = down ? h - 1 - row : row;
    const int32_t span = std::min(half, fromPoint);
    const int32_t py = y + row;
    s.FillRectColor({x - span, py, x + span + 1, py + 1}, fill);
    s.PutPixel(x - span, py, frame);
    s.PutPixel(x + span, py, frame);
  }
  // The side opposite the point is still open after the loop, which framed just the two ends of
  // each row.
  const int32_t flat = down ? y : y + h - 1;
  s.FillRectColor({x - half, flat, x + half + 1, flat + 1}, frame);
}

}  // namespace

// Later steps paint over earlier ones, so their order matters: background, margins, band, scale,
// markers and tabs, selector, highlight frame. Without a window handle, surface bits or a visible
// size it returns before anything is changed.
void TRuler::PaintRuler() {
  if (!HandleAllocated()) return;
  TServiceBitmap* surface = PaintSurface();
  if (!surface || !surface->Bits) return;
  TServiceBitmap& s = *surface;
  // The surface can be smaller than the window, so both the drawing and the final copy keep to the
  // area they share.
  const int32_t w = std::min(Width(), s.Width);
  const int32_t h = std::min(Height(), s.Height);
  if (w <= 0 || h <= 0) return;
  ++paintCount_;
  painted_ = true;
  const TRulerMetrics& m = RulerMetrics();
  // The surface outlives this paint, so its clip is put back before the copy. A return added in
  // between would have to restore it too.
  const TRect savedClip = s.ClipRect;
  s.ClipRect = {0, 0, w, h};
  // During a drag the working copy is shown instead of the settled state. The scale, parts,
  // markers and tabs make the same choice, so the whole ruler agrees.
  const TRulerModeInfo& st = Dragging() ? work_ : state_;
  // 1. Background, margin areas, band.
  s.FillRectColor({0, 0, w, h}, RulerColor(ceRulerBackground));
  // Cleared even when the state is not valid, so that no cell areas of an earlier paint stay
  // behind. PaintHorizontalParts fills them again.
  cellEdgeCount_ = 0;
  if (st.Valid) {
    const TRulerGeometry g = Geometry();
    const bool shaded = vertical_ || st.ViewMode == vmPrintLayout;
    if (shaded) {
      s.FillRectColor(g.LeftMargin, RulerColor(ceRulerMargin));
      s.FillRectColor(g.RightMargin, RulerColor(ceRulerMargin));
      // The grab strips belong to the margins' colour too.
      if (!vertical_) {
        s.FillRectColor({g.LeftMargin.Right, g.Page.Top, g.Band.Left, g.Page.Bottom}, RulerColor(ceRulerMargin));
        s.FillRectColor({g.Band.Right, g.Page.Top, g.RightMargin.Left, g.Page.Bottom}, RulerColor(ceRulerMargin));
      } else if (!(st.HideWhiteSpace && !st.Preview)) {
        // Hidden white space leaves no strips to colour on the vertical ruler, except in preview,
        // where the setting is overridden.
        s.FillRectColor({g.Page.Left, g.LeftMargin.Bottom, g.Page.Right, g.Band.Top}, RulerColor(ceRulerMargin));
        s.FillRectColor({g.Page.Left, g.Band.Bottom, g.Page.Right, g.RightMargin.Top}, RulerColor(ceRulerMargin));
      }
    }
    s.FillRectColor(g.Band, RulerColor(ceRulerCore));
    // 2. The scale.
    PaintScale(s, g);
    if (!vertical_) PaintHorizontalParts(s, g);
  }
  // Outside the validity check, so the selector shows on a horizontal ruler without a valid state.
  // Coming late, it also covers whatever the scale or markers painted in its corner.
  if (!vertical_) PaintSelector(s);
  // Quick Personalization's highlight frame, when the rulers are highlighted.
  DocFormHost().DrawRulerHighlight(s.Context, w, h);
  s.ClipRect = savedClip;
  // 8. One copy to the window.
  gdi::HDC dc = win::GetDC(Handle());
  if (dc) {
    gdi::BitBlt(dc, 0, 0, w, h, s.Context, 0, 0, gdi::SRCCOPY);
    win::ReleaseDC(Handle(), dc);
  }
  (void)m;
}

// Works outwards from the zero point, with numbers at the major steps and ticks between them. Each
// place is computed from zero and rounded last, so rounding errors do not add up: at 37.8 pixels a
// step the third number lands on 113, where adding rounded steps of 38 would give 114.
void TRuler::PaintScale(TServiceBitmap& s, const TRulerGeometry& g) {
  const TRulerModeInfo& st = Dragging() ? work_ : state_;
  const TRulerMetrics& m = RulerMetrics();
  const int32_t dpi = vertical_ ? st.ZoomedDpiY : st.ZoomedDpiX;
  const TRulerScale scale = ComputeRulerScale(st.Unit, dpi);
  // With no positive spacing the loops below would not advance towards their ends.
  if (scale.MajorPixels <= 0) return;
  const TColorRef text = RulerColor(ceRulerText);
  const bool middleLonger = st.Unit == muCentimetres || st.Unit == muInches || st.Unit >= muMillimetres;
  // Forward from the zero point across the rest of the page's text; backwards across the
  // margin in print layout (vertical: unless white space is hidden).
  const int32_t zero = g.Origin;
  int32_t forwardEnd = vertical_ ? g.Page.Bottom : g.Band.Right;
  if (!vertical_ && st.ViewMode == vmPrintLayout) forwardEnd = g.Page.Right;
  const bool backwards = vertical_ ? !(st.HideWhiteSpace && !st.Preview) : st.ViewMode == vmPrintLayout;
  const int32_t backEnd = vertical_ ? g.Page.Top : g.Page.Left;
  gdi::HDC dc = s.Context;
  // The old font and text alignment are kept and selected back at the end, because the context
  // belongs to the shared surface.
  gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, RulerFontFor(vertical_));
  gdi::SetTextColor(dc, text);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const uint32_t oldAlign = gdi::SetTextAlign(dc, gdi::TA_CENTER | gdi::TA_TOP);
  gdi::TEXTMETRICA tm{};
  gdi::GetTextMetricsA(dc, &tm);
  // The structure starts zeroed, so a failed metrics call shows as height 0 and falls back to 8.
  const int32_t textHeight = tm.tmHeight > 0 ? tm.tmHeight : 8;
  const int32_t bandMid = vertical_ ? (g.Page.Left + g.Page.Right) / 2 : (g.Page.Top + g.Page.Bottom) / 2;
  const int32_t minorCount = scale.Subdivisions;
  auto tick = [&](int32_t at, int32_t length) {
    if (vertical_)
      s.FillRectColor({bandMid - length / 2, at, bandMid - length / 2 + length, at + 1}, text);
    else
      s.FillRectColor({at, bandMid - length / 2, at + 1, bandMid - length / 2 + length}, text);
  };
  // The alignment makes the given point the middle of the text's top edge. The turned font has its
  // top towards the left, so the vertical ruler takes half the text height off x, the horizontal
  // one off y.
  auto label = [&](int32_t at, int32_t n) {
    // MajorStep counts hundredths of the unit: a step of 200 makes the third number 6. The number
    // n is positive in both directions, so the margin side carries no minus signs.
    const std::string t = std::to_string(static_cast<int64_t>(scale.MajorStep) * n / 100);
    if (vertical_)
      gdi::TextOutA(dc, bandMid - textHeight / 2, at, t.c_str(), static_cast<int>(t.size()));
    else
      gdi::TextOutA(dc, at, bandMid - textHeight / 2, t.c_str(), static_cast<int>(t.size()));
  };
  for (int direction : {1, -1}) {
    if (direction < 0 && !backwards) continue;
    const int32_t end = direction > 0 ? forwardEnd : backEnd;
    // The loop normally ends at the break; the fixed count merely bounds it when the spacing is
    // tiny.
    for (int32_t n = 0; n < 100000; ++n) {
      const double major = zero + direction * n * scale.MajorPixels;
      if ((direction > 0 && major > end) || (direction < 0 && major < end)) break;
      // Zero itself gets no number; both directions start from it.
      if (n > 0) label(static_cast<int32_t>(std::lround(major)), n);
      for (int32_t k = 1; k < minorCount; ++k) {
        const double at = major + direction * k * scale.MinorPixels;
        if ((direction > 0 && at > end) || (direction < 0 && at < end)) break;
        // A middle tick needs an even division: four parts give it at k = 2, five parts have none.
        const bool middle = middleLonger && minorCount % 2 == 0 && k == minorCount / 2;
        tick(static_cast<int32_t>(std::lround(at)), middle ? m.MiddleTick : m.MinorTick);
      }
    }
  }
  gdi::SetTextAlign(dc, oldAlign);
  gdi::SelectObject(dc, oldFont);
}

void TRuler::PaintHorizontalParts(TServiceBitmap& s, const TRulerGeometry& g) {
  const TRulerModeInfo& st = Dragging() ? work_ : state_;
  const TRulerMetrics& m = RulerMetrics();
  const TColorRef shaded = RulerColor(ceRulerMargin);
  const TColorRef band = RulerColor(ceRulerCore);
  // 3. Cell-edge areas, remembered for the hit test.
  const int32_t cellOrigin = g.ColumnLeft;
  for (const auto& pair : st.CellEdges) {
    // A mixed left edge ends the list and must be tested before it is converted, as it is a marker
    // and not a length. The count is tested before the store below.
    if (pair[0] == kMixed || cellEdgeCount_ >= kMaxRulerCellEdges) break;
    const int32_t left = cellOrigin + ToPixels(pair[0]);
    // An area is at least one pixel wide, so a very narrow one can still be seen and hit.
    const int32_t right = std::max(left + 1, cellOrigin + ToPixels(pair[1]));
    const TRect r{left, g.Page.Top, right, g.Page.Bottom};
    s.FillRectColor(r, shaded);
    // Entries are not skipped, so rectangle i belongs to pair i of CellEdges.
    cellEdgeRects_[static_cast<size_t>(cellEdgeCount_++)] = r;
  }
  // The column gaps.
  if (st.ViewMode == vmPrintLayout && st.ColumnIndex >= 0 && st.Columns.ColumnCount > 1) {
    // Gap i lies between columns i and i + 1, so three columns have two gaps. If the first column
    // ends at 4320 and the next starts at 5040, the gap covers what lies between.
    for (int32_t i = 0; i + 1 < st.Columns.ColumnCount; ++i) {
      TColumnRecord a{}, b{};
      ComputeSectionColumn(st.Columns, st.Setup, i, a);
      ComputeSectionColumn(st.Columns, st.Setup, i + 1, b);
      const int32_t left = g.Band.Left + ToPixels(a.Left + a.Width);
      const int32_t right = g.Band.Left + ToPixels(b.Left);
      if (right <= left) continue;
      s.FillRectColor({left, g.Page.Top, right, g.Page.Bottom}, shaded);
      s.FillRectColor({left, g.Page.Top, left + 1, g.Page.Bottom}, band);
      s.FillRectColor({right - 1, g.Page.Top, right, g.Page.Bottom}, band);
      const int32_t mid = (left + right) / 2;
      const int32_t midY = (g.Page.Top + g.Page.Bottom) / 2;
      // Unequal widths get a grip of dots on every second pixel: a Grip of 6 runs from -3 to 3
      // about the middle, four dots by four.
      if (!st.Columns.EqualWidths) {
        for (int32_t y = midY - m.Grip / 2; y <= midY + m.Grip / 2; y += 2)
          for (int32_t x = mid - m.Grip / 2; x <= mid + m.Grip / 2; x += 2) s.PutPixel(x, y, RulerColor(ceRulerText));
      }
      // The inner lines need room beside the grip. With Grip 6 a gap of 13 pixels has dots from 3
      // to 9 and lines at 2 and 10.
      if (right - left > 2 * m.Grip) {
        s.FillRectColor({left + 2, g.Page.Top + 3, left + 3, g.Page.Bottom - 3}, RulerColor(ceRulerText));
        s.FillRectColor({right - 3, g.Page.Top + 3, right - 2, g.Page.Bottom - 3}, RulerColor(ceRulerText));
      }
    }
  }
  if (st.NoParagraphMarks) return;
  PaintMarkers(s, g);
  PaintTabs(s, g);
}

void TRuler::PaintMarkers(TServiceBitmap& s, const TRulerGeometry& g) {
  (void)g;
  const TRulerModeInfo& st = Dragging() ? work_ : state_;
  const TRulerMetrics& m = RulerMetrics();
  const TRulerIndents& in = ShownIndents();
  const int32_t origin = IndentOrigin();
  const TColorRef face = ResolveSysColor(clBtnFace) & 0xFFFFFF;
  const TColorRef frame = ResolveSysColor(kRulerShadowColor) & 0xFFFFFF;
  const TColorRef hiFace = ResolveSysColor(kRulerHighlight) & 0xFFFFFF;
  const TColorRef hiFrame = ResolveSysColor(kRulerHighlightText) & 0xFFFFFF;
  const bool dragIndent = Dragging() && drag_.Mode == 2;
  // Mixed values and the marker being dragged share the highlight colours, so the two look alike.
  auto colours = [&](bool mixed, bool dragged, TColorRef& fill, TColorRef& line) {
    fill = mixed || dragged ? hiFace : face;
    line = mixed || dragged ? hiFrame : frame;
  };
  const int32_t boxBottom = Height();
  const int32_t boxTop = boxBottom - m.BoxHeight;
  TColorRef fill, line;
  // While dragging, the markers stand at their places of the press too.
  auto drawAll = [&](const TRulerIndents& v, bool live) {
    // The first-line indent counts from the left indent: Left 720 with First -360 puts this marker
    // at 360.
    const int32_t firstX = origin + ToPixels(v.Left + v.First);
    const int32_t leftX = origin + ToPixels(v.Left);
    // The right indent counts back from the far side: a width of 9000 with Right 500 gives 8500.
    const int32_t rightX = origin + ToPixels(IndentWidth() - v.Right);
    // Mixedness is read from the state and not from v, which may hold substitute values. The
    // first-line marker is highlighted for every indent drag except the right one.
    colours(st.Indents.First == kMixed, live && dragIndent && drag_.Which != 3, fill, line);
    DrawMarker(s, firstX, 0 + m.BandTop - 3, m.MarkerWidth, m.MarkerHeight, true, fill, line);
    colours(st.Indents.Left == kMixed, live && dragIndent && (drag_.Which == 1 || drag_.Which == 2), fill, line);
    DrawMarker(s, leftX, boxTop - m.MarkerHeight, m.MarkerWidth, m.MarkerHeight, false, fill, line);
    // The box uses the colours just chosen for the left marker, so it must be drawn before they
    // are set for the right one.
    s.FillRectColor({leftX - m.MarkerWidth / 2, boxTop, leftX + m.MarkerWidth / 2 + 1, boxBottom - 1}, fill);
    s.FrameRectColor({leftX - m.MarkerWidth / 2, boxTop, leftX + m.MarkerWidth / 2 + 1, boxBottom - 1}, line);
    colours(st.Indents.Right == kMixed, live && dragIndent && drag_.Which == 3, fill, line);
    DrawMarker(s, rightX, boxTop - m.MarkerHeight, m.MarkerWidth, m.MarkerHeight, false, fill, line);
  };
  // The places of the press come from state_, which the drag's working copy does not replace, and
  // are drawn first so that the live markers lie on top. A mixed left indent falls back to
  // FirstIndents.
  if (dragIndent) drawAll(state_.Indents.Left == kMixed ? state_.FirstIndents : state_.Indents, false);
  drawAll(dragIndent ? drag_.Indents : in, true);
}

void TRuler::PaintTabs(TServiceBitmap& s, const TRulerGeometry& g) {
  const TRulerModeInfo& st = Dragging() ? work_ : state_;
  const TRulerMetrics& m = RulerMetrics();
  const int32_t origin = IndentOrigin();
  const TTabTable* table = TabManager().Table(st.TabTable);
  const bool dragTab = Dragging() && drag_.Mode == 3;
  int32_t last = 0;
  if (table) {
    for (int32_t i = 0; i < table->Count(); ++i) {
      const TTabStop stop = UnpackTabStop((*table)[i]);
      // A dragged tab counts with its stored position, so the default ticks do not shift while it
      // moves.
      last = std::max(last, stop.Position);
      // The dragged tab appears greyed at its old place and normally at its new one; once dragged
      // off, just the grey one remains.
      const bool dragged = dragTab && i == drag_.TabIndex;
      DrawTabGlyph(s, stop.Kind, origin + ToPixels(stop.Position), g.Band.Bottom - 1,
                   RulerColor(dragged ? ceRulerGrayedTab : ceRulerTab));
      if (dragged && !drag_.DraggedOff)
        DrawTabGlyph(s, stop.Kind, origin + ToPixels(drag_.TabPos), g.Band.Bottom - 1, RulerColor(ceRulerTab));
    }
  }
  if (previewShown_ && !Dragging())
    DrawTabGlyph(s, RulerTabKind(), origin + ToPixels(previewPos_), g.Band.Bottom - 1, RulerColor(ceRulerNewTab));
  // 6. Default tab ticks after the last tab stop.
  const int32_t step = st.DefaultTab;
  // The first test also protects the division below; steps under 10 pixels would crowd the ruler
  // and get no ticks.
  if (step > 0 && ToPixels(step) >= 10) {
    const int32_t width = IndentWidth();
    // Starts at the first multiple strictly after the last tab: with a step of 720, a tab at 1000
    // gives 1440 and a tab at 1440 gives 2160.
    for (int32_t at = (last / step + 1) * step; at <= width; at += step) {
      const int32_t x = origin + ToPixels(at);
      s.FillRectColor({x, g.Band.Bottom, x + 1, g.Band.Bottom + m.DefaultTick}, RulerColor(ceRulerText));
    }
  }
}

void TRuler::PaintSelector(TServiceBitmap& s) {
  const TRulerMetrics& m = RulerMetrics();
  const int32_t side = m.Selector;
  s.FillRectColor({0, 0, side, side}, ResolveSysColor(clBtnFace) & 0xFFFFFF);
  const int32_t at = m.SelectorFrameAt;
  const TRect frame{at, at, at + m.SelectorFrame, at + m.SelectorFrame};
  // Sunken: dark top and left, light bottom and right.
  s.FillRectColor({frame.Left, frame.Top, frame.Right, frame.Top + 1}, ResolveSysColor(kRulerShadowColor) & 0xFFFFFF);
  s.FillRectColor({frame.Left, frame.Top, frame.Left + 1, frame.Bottom}, ResolveSysColor(kRulerShadowColor) & 0xFFFFFF);
  // Drawn after the dark edges, so the bottom-left and top-right corners, which both pairs cover,
  // come out light.
  s.FillRectColor({frame.Left, frame.Bottom - 1, frame.Right, frame.Bottom}, ResolveSysColor(kRulerLightColor) & 0xFFFFFF);
  s.FillRectColor({frame.Right - 1, frame.Top, frame.Right, frame.Bottom}, ResolveSysColor(kRulerLightColor) & 0xFFFFFF);
  // The kind indexes TabHeight directly here, so it must lie between 0 and 4.
  const int32_t kind = RulerTabKind();
  // One less than the middle centres the two-pixel stem: a frame from 4 to 20 puts it on 11 and
  // 12.
  const int32_t cx = (frame.Left + frame.Right) / 2 - 1;
  const int32_t cy = (frame.Top + frame.Bottom) / 2 + m.TabHeight[static_cast<size_t>(kind)] / 2;
  // The left tab's foot reaches to the right alone, so its stem moves two pixels left to look
  // centred.
  DrawTabGlyph(s, kind, kind == tkLeft ? cx - 2 : cx, cy, 0);
}

}  // namespace qv
