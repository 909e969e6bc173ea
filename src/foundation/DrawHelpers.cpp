/*
 * Mixes colours, draws lines, frames and underline samples through GDI or a canvas, and does small
 * bitmap, region and rectangle work. The functions that work on a device context or on raw pixels
 * pass colours through ResolveSysColor first, so callers may hand in system colour codes. The
 * underline preview picks text, plain bars, a repeated bar pattern or waves by kind; waves take
 * their points from WavyLinePoints and are trimmed by a clip region. GDI objects created here are
 * deleted in the function that made them, and a selected pen is deselected first.
 */
#include "foundation/DrawHelpers.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/Canvas.h"
#include "foundation/GdiCache.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// A wavy line longer than this many points is cut (no real line comes near it).
constexpr size_t kMaxWavePoints = size_t{1} << 22;

}  // namespace

// Shifts each background channel by d = 255 minus the colour's channel: up on a dark background
// (channel sum below 384) where the sum fits, otherwise usually down. Black on white gives 255 -
// 255 = 0, so black; black on black gives white.
TColorRef ContrastColor(TColorRef color, TColorRef background) {
  const TColorRef c = ResolveSysColor(color);
  const TColorRef k = ResolveSysColor(background);
  const int32_t kr = k & 0xFF, kg = (k >> 8) & 0xFF, kb = (k >> 16) & 0xFF;
  const int32_t cr = c & 0xFF, cg = (c >> 8) & 0xFF, cb = (c >> 16) & 0xFF;
  const bool dark = kr + kg + kb < 384;
  bool secondPass = false;
  int32_t carry = 0;
  const auto step = [&](int32_t back, int32_t channel) -> int32_t {
    const int32_t d = 255 - channel;
    // A nearly black channel (below 32) gets 2.5 times the shift, since a small one would hardly
    // show: back 10 with d 40 gives 110, not 50.
    if (dark && back + d <= 255)
      return back >= 32 ? back + d : std::min(255, back + MulDiv(d, 250, 100));
    if (back >= d) {
      int32_t r = back - d;
      if (secondPass && carry > 0 && r > 0) {
        const int32_t t = std::min(r, carry);
        r -= t;
        carry -= t;
      }
      return r;
    }
    // The shift is larger than the channel here. A channel above 128 stops at 0, a lower one goes
    // up instead; what did not fit is added to carry, so back 100 with d 200 gives 255 and carry
    // 45.
    if (back > 128) {
      carry += d - back;
      return 0;
    }
    const int32_t r = std::min(255, back + d);
    carry += back + d - r;
    return r;
  };
  int32_t b = step(kb, cb);
  int32_t g = step(kg, cg);
  int32_t r = step(kr, cr);
  if (carry >= 1) {
    // Blue is computed first, so it could not see what green and red left over; the second pass
    // lets every channel that moved down absorb carry. Carry is not reset, so an overflowing
    // channel adds its excess again. Yellow on RGB(200,200,200): blue leaves 55, then 110 in the
    // second pass, green drops from 200 to 90, and the result is RGB(200,90,0).
    secondPass = true;
    b = step(kb, cb);
    g = step(kg, cg);
    r = step(kr, cr);
  }
  return gdi::RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

void FillRectWithColor(gdi::HDC dc, const TRect& rect, TColorRef color) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(ResolveSysColor(color));
  gdi::FillRect(dc, &rect, brush);
  gdi::DeleteObject(brush);
}

std::vector<TPoint> WavyLinePoints(int32_t x1, int32_t x2, int32_t y, int32_t o, int32_t p,
                                   int32_t a, int32_t w) {
  std::vector<TPoint> points;
  if (p < 2) return points;  // the step p / 2 would not advance
  // Widens the run to whole periods on the phase set by o, so neighbouring pieces drawn with the
  // same o join up. With x1 10, x2 20, o 0 and p 6 the points run from 6 to 24 in steps of 3,
  // alternately low and high. The 64-bit arithmetic keeps the ends from overflowing.
  const int64_t start = int64_t{x1} - (int64_t{x1} + o) % p;
  const int64_t end = int64_t{x2} + p - (int64_t{x2} + o) % p;
  const bool wide = w >= 3 && p >= 3 && a >= 3;
  for (int64_t x = start; x <= end && points.size() < kMaxWavePoints; x += p / 2) {
    const bool low = std::llabs(x + o) % p == 0;
    const int32_t px = static_cast<int32_t>(x);
    const int32_t py = low ? y + a : y - a;
    // A thick pen gets a flat crest of two points w - 1 apart, pulled w / 2 towards the middle
    // line so that the pen's own width does not make the wave taller.
    if (wide) {
      const int32_t mx = px - (w / 2 - 1);
      const int32_t my = low ? py - w / 2 : py + w / 2;
      points.push_back(TPoint{mx, my});
      points.push_back(TPoint{mx + w - 1, my});
    } else {
      points.push_back(TPoint{px, py});
    }
  }
  return points;
}

void DrawWavyLine(gdi::HDC dc, int32_t x1, int32_t x2, int32_t y, int32_t o, int32_t p, int32_t a,
                  int32_t w, TColorRef color) {
  gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
  // Only a result of 1 means that a clip region was set. Otherwise saved becomes a null handle,
  // and selecting that at the end removes clipping again.
  if (gdi::GetClipRgn(dc, saved) != 1) {
    gdi::DeleteObject(saved);
    saved = gdi::HRGN();
  }
  // The points overshoot x1 and x2, so this band does the exact horizontal cut, with vertical room
  // for amplitude and pen width. It is converted because clip regions are in device units.
  TPoint band[2] = {{x1, y - 2 * a - w - 1}, {x2, y + 2 * a + w + 2}};
  gdi::LPtoDP(dc, band, 2);
  const gdi::HRGN clip = gdi::CreateRectRgn(band[0].X, band[0].Y, band[1].X, band[1].Y);
  gdi::SelectClipRgn(dc, clip);
  // SelectClipRgn works with a copy, so the region can be deleted at once.
  gdi::DeleteObject(clip);

  // One buffer for every wavy line of the process.
  static std::vector<TPoint> buffer;
  buffer = WavyLinePoints(x1, x2, y, o, p, a, w);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, w, ResolveSysColor(color));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  gdi::Polyline(dc, buffer.data(), static_cast<int>(buffer.size()));
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);

  gdi::SelectClipRgn(dc, saved);
  if (saved) gdi::DeleteObject(saved);
}

void DrawEtchedLine(TCanvas& canvas, int32_t x1, int32_t x2, int32_t y) {
  canvas.Pen().ApplyColor(0x80000000u | gdi::COLOR_BTNSHADOW);
  canvas.MoveToPoint(x1, y);
  canvas.LineToPoint(x2, y);
  canvas.Pen().ApplyColor(0x80000000u | gdi::COLOR_BTNHIGHLIGHT);
  canvas.MoveToPoint(x1, y + 1);
  canvas.LineToPoint(x2, y + 1);
}

// The first colour runs from the bottom left over the top to the right, the second back down and
// along the bottom. The -1 keeps the lines on the last row and column inside r. A light first and
// a dark second colour look raised.
void DrawFrame3D(TCanvas& canvas, const TRect& r, TColorRef first, TColorRef second) {
  canvas.Pen().ApplyColor(first);
  const TPoint topLeft[] = {{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right - 1, r.Top}};
  canvas.PolylineThrough(topLeft);
  canvas.Pen().ApplyColor(second);
  const TPoint bottomRight[] = {
      {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}};
  canvas.PolylineThrough(bottomRight);
}

namespace {

struct TBarPattern {
  int32_t Period;
  int32_t Pieces[3][2];  // offset, width; width 0 ends the list
};

// Kinds listed together share a pattern; the caller makes the second of each pair thick. Kind 10
// repeats every 18 pixels with bars at 0-8, 10-12 and 14-16. For other kinds p stays unset.
bool BarPattern(int kind, TBarPattern& p) {
  switch (kind) {
    case 4:
    case 20:
      p = {4, {{0, 2}, {0, 0}, {0, 0}}};
      return true;
    case 7:
    case 23:
      p = {12, {{0, 8}, {0, 0}, {0, 0}}};
      return true;
    case 39:
    case 55:
      p = {20, {{0, 12}, {0, 0}, {0, 0}}};
      return true;
    case 9:
    case 25:
      p = {14, {{0, 8}, {10, 2}, {0, 0}}};
      return true;
    case 10:
    case 26:
      p = {18, {{0, 8}, {10, 2}, {14, 2}}};
      return true;
    default:
      return false;
  }
}

void Bar(TCanvas& canvas, int32_t left, int32_t right, int32_t limit, int32_t top, int32_t height) {
  right = std::min(right, limit);
  if (right <= left) return;
  canvas.FillRectangle(TRect{left, top, right, top + height});
}

// Leaves the brush solid whatever its style was before. Centred text wider than r starts to the
// left of it.
void PreviewText(TCanvas& canvas, const TRect& r, bool centre, const char* text) {
  canvas.Brush().ApplyStyle(bsClear);
  const TSize size = canvas.MeasureText(text);
  const int32_t x = r.Left + (centre ? (r.Right - r.Left - size.cx) / 2 : 0);
  canvas.TextOutAnsi(x, r.Top + (r.Bottom - r.Top - size.cy) / 2, text);
  canvas.Brush().ApplyStyle(bsSolid);
}

}  // namespace

void DrawUnderlinePreview(TCanvas& canvas, const TRect& r, int kind, bool centre) {
  const int32_t h = r.Bottom - r.Top;
  switch (kind) {
    case 0:
      PreviewText(canvas, r, centre, "(None)");
      return;
    case 2:
      PreviewText(canvas, r, centre, "Words only");
      return;
    case 1:
    case 6: {
      const int32_t thickness = kind == 6 ? 2 : 1;
      Bar(canvas, r.Left, r.Right, r.Right, r.Top + (h - thickness) / 2, thickness);
      return;
    }
    case 3: {
      const int32_t y0 = r.Top + (h - 3) / 2;
      Bar(canvas, r.Left, r.Right, r.Right, y0, 1);
      Bar(canvas, r.Left, r.Right, r.Right, y0 + 2, 1);
      return;
    }
    case 11:
    case 27:
    case 43: {
      const TColorRef color = canvas.Brush().ColorValue();
      const gdi::HDC dc = canvas.ReadyHandle();
      const int32_t baseline = r.Top + (h - 1) / 2;
      // The two waves cover the rows 1 to 3 below and above the baseline, which leaves the
      // baseline row free between them.
      if (kind == 43) {
        DrawWavyLine(dc, r.Left, r.Right, baseline + 2, r.Left, 6, 1, 1, color);
        DrawWavyLine(dc, r.Left, r.Right, baseline - 2, r.Left, 6, 1, 1, color);
      } else {
        DrawWavyLine(dc, r.Left, r.Right, baseline, r.Left, 6, 1, kind == 27 ? 2 : 1, color);
      }
      // The waves went straight to the device context, past the canvas's own drawing methods, so
      // the change is reported by hand.
      canvas.Changed();
      return;
    }
    default:
      break;
  }
  TBarPattern p;
  if (!BarPattern(kind, p)) return;
  const bool thick = kind == 20 || kind == 23 || kind == 25 || kind == 26 || kind == 55;
  const int32_t y = r.Top + (h - 1) / 2;
  // The extra repeat covers a partial period; Bar cuts or drops it. For kind 7 and width 50 the
  // fifth bar, 48 to 56, ends at 50; for width 48 it is skipped.
  const int32_t repeats = (r.Right - r.Left) / p.Period + 1;
  for (int32_t i = 0; i < repeats; ++i) {
    const int32_t x = r.Left + i * p.Period;
    for (const auto& piece : p.Pieces) {
      if (piece[1] == 0) break;
      Bar(canvas, x + piece[0], x + piece[0] + piece[1], r.Right, y, thick ? 2 : 1);
    }
  }
}

void DrawDottedLineH(gdi::HDC dc, int32_t x1, int32_t x2, int32_t y, TColorRef color) {
  const TColorRef c = ResolveSysColor(color);
  // Sets every fifth pixel, x2 included when the step lands on it. The 64-bit counter cannot
  // overflow near the largest coordinate.
  for (int64_t x = x1; x <= x2; x += 5) gdi::SetPixelV(dc, static_cast<int32_t>(x), y, c);
}

void DrawDottedLineV(gdi::HDC dc, int32_t x, int32_t y1, int32_t y2, TColorRef color) {
  const TColorRef c = ResolveSysColor(color);
  for (int64_t y = y1; y <= y2; y += 5) gdi::SetPixelV(dc, x, static_cast<int32_t>(y), c);
}

// Works only on a 24-bit DIB section, for which GetObject fills the whole DIBSECTION; otherwise
// returns false and leaves out untouched.
bool TrimUniformBorders(gdi::HBITMAP bitmap, TColorRef background, TRect& out) {
  gdi::DIBSECTION ds;
  if (gdi::GetObject(bitmap, sizeof(ds), &ds) != static_cast<int>(sizeof(ds)) ||
      ds.dsBm.bmBitsPixel != 24 || !ds.dsBm.bmBits)
    return false;
  // GDI may batch drawing calls, so pending ones must be finished before the pixels are read
  // directly.
  gdi::GdiFlush();
  const int32_t width = ds.dsBm.bmWidth;
  const int32_t height = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
  const bool topDown = ds.dsBmih.biHeight < 0;
  const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  const size_t stride = static_cast<size_t>(ds.dsBm.bmWidthBytes);
  const TColorRef c = ResolveSysColor(background);
  const uint8_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  const auto isBorder = [&](int32_t x, int32_t y) {
    // Rows are stored bottom up unless the height is negative, and each pixel is blue, green, red.
    const uint8_t* p = bits + static_cast<size_t>(topDown ? y : height - 1 - y) * stride +
                       static_cast<size_t>(x) * 3;
    return p[0] == blue && p[1] == green && p[2] == red;
  };
  TRect r{0, 0, width, height};
  // The outermost pixels are not compared. The trimming loops test a line five pixels inside the
  // current edge, which leaves a margin: content in rows 20 to 80 gives Top 15 and Bottom 85.
  const auto rowUniform = [&](int32_t y) {
    for (int32_t x = 5; x <= r.Right - 5 && x < width; ++x)
      if (!isBorder(x, y)) return false;
    return true;
  };
  // Runs after the rows are trimmed, so it stops at the new Bottom. An entirely uniform 100 by 100
  // bitmap shrinks to the 5 by 5 square at its bottom right.
  const auto columnUniform = [&](int32_t x) {
    for (int32_t y = 5; y <= r.Bottom - 5 && y < height; ++y)
      if (!isBorder(x, y)) return false;
    return true;
  };
  while (r.Top < r.Bottom - 5 && rowUniform(r.Top + 5)) ++r.Top;
  while (r.Top + 10 < r.Bottom && rowUniform(r.Bottom - 5)) --r.Bottom;
  while (r.Left < r.Right - 5 && columnUniform(r.Left + 5)) ++r.Left;
  while (r.Left + 10 < r.Right && columnUniform(r.Right - 5)) --r.Right;
  out = r;
  return true;
}

// Changes the caller's region in place; only the temporary region is deleted.
void AddRectToRegion(const TRect& rect, gdi::HRGN region) {
  const gdi::HRGN r = gdi::CreateRectRgnIndirect(&rect);
  gdi::CombineRgn(region, region, r, gdi::RGN_OR);
  gdi::DeleteObject(r);
}

void SubtractRectFromRegion(const TRect& rect, gdi::HRGN region) {
  const gdi::HRGN r = gdi::CreateRectRgnIndirect(&rect);
  gdi::CombineRgn(region, region, r, gdi::RGN_DIFF);
  gdi::DeleteObject(r);
}

// Edges that merely touch count as empty: 0-10 with 10-20 gives false. On false rect is already
// changed, and without horizontal overlap its Top and Bottom are still the old ones, so use it
// only after true.
bool IntersectRectInPlace(TRect& rect, const TRect& clip) {
  rect.Left = std::max(rect.Left, clip.Left);
  rect.Right = std::min(rect.Right, clip.Right);
  if (rect.Left >= rect.Right) return false;
  rect.Top = std::max(rect.Top, clip.Top);
  rect.Bottom = std::min(rect.Bottom, clip.Bottom);
  return rect.Top < rect.Bottom;
}

}  // namespace qv
