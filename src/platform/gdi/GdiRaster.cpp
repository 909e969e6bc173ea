// The raster core: ternary raster operations, brush patterns and clipped row painting.
#include <algorithm>
#include <array>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi::detail {

// Widens a two-operand code to a ternary one that ignores the source, by giving both values of s
// the same result. For rop2 = 13 the table is 12, set where p = 1, so bits 4 to 7 give 0xF0. For
// rop2 = 7 the table is 6, set where p and d differ, which gives 0x5A.
uint8_t Rop2ToRop3(int rop2) {
  // Binary table bit (p * 2 + d) of rop2 - 1; ternary bit (p * 4 + s * 2 + d).
  const int table = (rop2 - 1) & 0xF;
  uint8_t rop = 0;
  for (int i = 0; i < 8; ++i) {
    const int p = (i >> 2) & 1, d = i & 1;
    if ((table >> (p * 2 + d)) & 1) rop = static_cast<uint8_t>(rop | (1 << i));
  }
  return rop;
}

// Combines n pixels bit by bit into d, which is both operand and result. The bit of rop at p * 4 +
// s * 2 + d is the result for those operand bits. The cases below are shortcuts for single codes
// and read p and s directly, so a pointer may be null only if the chosen operation does not use
// it.
void ApplyRop(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int32_t n) {
  switch (rop) {
    case 0x00:
      std::fill_n(d, n, 0u);
      return;
    case 0xFF:
      std::fill_n(d, n, 0xFFFFFFFFu);
      return;
    case 0xAA:
      return;
    case 0xCC:
      std::copy_n(s, n, d);
      return;
    case 0xF0:
      std::copy_n(p, n, d);
      return;
    case 0x55:
      for (int32_t i = 0; i < n; ++i) d[i] = ~d[i];
      return;
    case 0x5A:
      for (int32_t i = 0; i < n; ++i) d[i] ^= p[i];
      return;
    case 0x66:
      for (int32_t i = 0; i < n; ++i) d[i] ^= s[i];
      return;
    case 0x88:
      for (int32_t i = 0; i < n; ++i) d[i] &= s[i];
      return;
    case 0xEE:
      for (int32_t i = 0; i < n; ++i) d[i] |= s[i];
      return;
    case 0x33:
      for (int32_t i = 0; i < n; ++i) d[i] = ~s[i];
      return;
    case 0x44:
      for (int32_t i = 0; i < n; ++i) d[i] = s[i] & ~d[i];
      return;
    case 0xC0:
      for (int32_t i = 0; i < n; ++i) d[i] = p[i] & s[i];
      return;
    // Selects by the source: one bits take the pattern, zero bits keep the destination.
    case 0xE2:
      for (int32_t i = 0; i < n; ++i) d[i] = ((d[i] ^ p[i]) & s[i]) ^ d[i];
      return;
    // The reverse selection: one bits of the source keep the destination, zero bits take the
    // pattern.
    case 0xB8:
      for (int32_t i = 0; i < n; ++i) d[i] = ((p[i] ^ d[i]) & s[i]) ^ p[i];
      return;
    default:
      break;
  }
  // Any other operation: the OR of its minterms.
  std::array<uint8_t, 8> terms{};
  int count = 0;
  for (int m = 0; m < 8; ++m)
    if ((rop >> m) & 1) terms[static_cast<size_t>(count++)] = static_cast<uint8_t>(m);
  // Each set bit of rop adds one AND term. For 0x11 the terms are 0 and 4, (~p & ~s & ~d) | (p &
  // ~s & ~d), which is ~s & ~d. A null operand reads as zero, which is harmless when the operation
  // does not depend on it, since its terms then come in pairs.
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t pv = p ? p[i] : 0, sv = s ? s[i] : 0, dv = d[i];
    uint32_t r = 0;
    for (int k = 0; k < count; ++k) {
      const int m = terms[static_cast<size_t>(k)];
      r |= ((m & 4) ? pv : ~pv) & ((m & 2) ? sv : ~sv) & ((m & 1) ? dv : ~dv);
    }
    d[i] = r;
  }
}

namespace {

// The % operator keeps the sign of a, so pixels left of or above the pattern origin need the
// correction: Mod(-1, 8) is 7. m must be positive.
int32_t Mod(int32_t a, int32_t m) {
  const int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// Rows of the six hatches: bit 7 - x set where the line passes.
constexpr uint8_t kHatch[6][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                       // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal (\)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal (/)
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

}  // namespace

// Writes n pattern pixels for surface row y from column x, tiled from the origin. A keep value of
// 1 tells the caller to leave that destination pixel alone; keep may be null when the caller does
// not need it.
void Pattern::Row(int32_t y, int32_t x, int32_t n, uint32_t* out, uint8_t* keep) const {
  if (Solid) {
    std::fill_n(out, n, Value);
    if (keep) std::fill_n(keep, n, uint8_t{0});
    return;
  }
  const size_t base = static_cast<size_t>(Mod(y - OrgY, Height)) * Width;
  // Only the first column needs the modulo; the loop then wraps px by comparison. With Width 8,
  // OrgX 5 and x 3, px starts at 6 and goes 6, 7, 0.
  int32_t px = Mod(x - OrgX, Width);
  for (int32_t i = 0; i < n; ++i) {
    out[i] = Cells[base + px];
    if (keep) keep[i] = Keep.empty() ? 0 : Keep[base + px];
    if (++px == Width) px = 0;
  }
}

Pattern MakeSolidPattern(const Target& target, uint32_t rgb) {
  Pattern p;
  p.Value = target.Format->FromRgb(rgb);
  return p;
}

// Fixes the colours in the target's pixel format when called, so a later change of text colour,
// background or palette needs a new pattern. A missing brush counts as a null one.
Pattern MakeBrushPattern(const Target& target, const Brush* brush) {
  Pattern p;
  if (!brush || brush->Log.lbStyle == BS_NULL) {
    p.Null = true;
    return p;
  }
  const Dc& dc = *target.Context;
  const PixelFormat& f = *target.Format;
  // Row works in surface coordinates, so the context's own origin is added to the brush origin.
  p.OrgX = dc.State.BrushOrg.X + dc.State.DcOrg.X;
  p.OrgY = dc.State.BrushOrg.Y + dc.State.DcOrg.Y;
  if (brush->Log.lbStyle == BS_SOLID) {
    p.Value = f.FromRgb(ResolveColor(dc, brush->Log.lbColor));
    return p;
  }
  p.Solid = false;
  if (brush->Log.lbStyle == BS_HATCHED) {
    p.Width = p.Height = 8;
    const uint32_t line = f.FromRgb(ResolveColor(dc, brush->Log.lbColor));
    const uint32_t gap = f.FromRgb(ResolveColor(dc, dc.State.BkColor));
    const bool transparent = dc.State.BkMode == TRANSPARENT;
    // lbHatch picks one of the six tables and must be 0 to 5.
    const uint8_t* rows = kHatch[brush->Log.lbHatch];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool on = (rows[y] >> (7 - x)) & 1;
        p.Cells.push_back(on ? line : gap);
        // Keep is filled only in transparent mode, where the gaps leave the destination visible.
        // An empty Keep means that every cell is painted.
        if (transparent) p.Keep.push_back(on ? 0 : 1);
      }
    return p;
  }
  p.Width = brush->PatternWidth;
  p.Height = brush->PatternHeight;
  p.Cells.resize(brush->Pattern.size());
  if (brush->PatternMono) {
    const uint32_t fore = f.FromRgb(ResolveColor(dc, dc.State.TextColor));
    const uint32_t back = f.FromRgb(ResolveColor(dc, dc.State.BkColor));
    // In a monochrome pattern zero cells take the text colour and nonzero cells the background
    // colour.
    for (size_t i = 0; i < p.Cells.size(); ++i) p.Cells[i] = brush->Pattern[i] ? back : fore;
  } else {
    for (size_t i = 0; i < p.Cells.size(); ++i) p.Cells[i] = f.FromRgb(brush->Pattern[i]);
  }
  return p;
}

namespace {

// Paints [x0, x1) of row y, already clipped.
void PaintRow(Target& t, int32_t y, int32_t x0, int32_t x1, const Pattern& pattern, uint8_t rop) {
  // The row buffers belong to the target so that their memory is reused from row to row.
  std::vector<uint32_t>& pb = t.Pb;
  std::vector<uint32_t>& db = t.Db;
  std::vector<uint8_t>& kb = t.Kb;
  const int32_t n = x1 - x0;
  Bitmap& b = *t.Surface;
  // A plain solid copy does not depend on the old pixels, so the read is skipped, and 32-bit
  // surfaces are filled in place.
  if (rop == 0xF0 && pattern.Solid) {
    if (b.BitCount == 32) {
      std::fill_n(reinterpret_cast<uint32_t*>(b.Row(y)) + x0, n, pattern.Value);
      return;
    }
    pb.assign(static_cast<size_t>(n), pattern.Value);
    WriteRow(b, y, x0, n, pb.data());
    return;
  }
  pb.resize(static_cast<size_t>(n));
  db.resize(static_cast<size_t>(n));
  const bool keep = !pattern.Solid && !pattern.Keep.empty();
  if (keep) kb.resize(static_cast<size_t>(n));
  pattern.Row(y, x0, n, pb.data(), keep ? kb.data() : nullptr);
  ReadRow(b, y, x0, n, db.data());
  if (keep) {
    // Kept pixels: run the operation on a copy and put the destination back.
    t.Sb.assign(db.begin(), db.end());
    // No source row is passed, so rop must not use one; codes made by Rop2ToRop3 meet this.
    ApplyRop(rop, pb.data(), nullptr, db.data(), n);
    for (int32_t i = 0; i < n; ++i)
      if (kb[static_cast<size_t>(i)]) db[static_cast<size_t>(i)] = t.Sb[static_cast<size_t>(i)];
  } else {
    ApplyRop(rop, pb.data(), nullptr, db.data(), n);
  }
  WriteRow(b, y, x0, n, db.data());
}

}  // namespace

// A null pattern cancels only operations that use the pattern; inverting the destination (0x55)
// still paints. The clip rectangles must not overlap, or a pixel in two of them would get the
// operation twice, and an inversion would undo itself.
void PaintRect(Target& t, const TRect& rect, const Pattern& pattern, uint8_t rop) {
  if (pattern.Null && RopUsesPattern(rop)) return;
  for (const TRect& c : t.Clip) {
    const TRect r = Intersect(rect, c);
    if (IsEmpty(r)) continue;
    for (int32_t y = r.Top; y < r.Bottom; ++y) PaintRow(t, y, r.Left, r.Right, pattern, rop);
  }
}

// The one-row form of PaintRect for [x0, x1), under the same rules. An empty or reversed span
// paints nothing, since it leaves a >= e.
void PaintSpan(Target& t, int32_t y, int32_t x0, int32_t x1, const Pattern& pattern, uint8_t rop) {
  if (pattern.Null && RopUsesPattern(rop)) return;
  for (const TRect& c : t.Clip) {
    if (y < c.Top || y >= c.Bottom) continue;
    const int32_t a = std::max(x0, c.Left), e = std::min(x1, c.Right);
    if (a < e) PaintRow(t, y, a, e, pattern, rop);
  }
}

}  // namespace qv::gdi::detail
