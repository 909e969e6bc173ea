// Block transfers: BitBlt, StretchBlt, MaskBlt and StretchDIBits over one row pipeline
// (source row converted to the target's pixels, pattern row, destination row, raster operation).
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

constexpr int64_t kMaxExtent = int64_t{1} << 24;
constexpr int64_t kMaxSourceExtent = int64_t{kMaxSide} * 4;  // bounds the stretch tables

// Where the source pixels come from.
struct BlitSource {
  const Bitmap* Bmp = nullptr;
  uint32_t BkRgb = 0xFFFFFF;   // the source context's background colour
  bool MonoUsesTable = false;  // a 1-bit DIB given as bits keeps its colour table
};

// Turns source pixels into target pixels.
class Converter {
 public:
  Converter(const BlitSource& src, Target& t) : src_(src), from_(*src.Bmp), to_(*t.Format) {
    const Dc& dc = *t.Context;
    foreRgb_ = ResolveColor(dc, dc.State.TextColor);
    backRgb_ = ResolveColor(dc, dc.State.BkColor);
    const Bitmap& s = *src.Bmp;
    const Bitmap& d = *t.Surface;
    srcMono_ = s.BitCount == 1 && !src.MonoUsesTable;
    dstMono_ = d.BitCount == 1;
    if (srcMono_ && dstMono_) {
      mode_ = Mode::Raw;
    } else if (srcMono_) {
      mode_ = Mode::MonoToColor;
      fore_ = to_.FromRgb(foreRgb_);
      back_ = to_.FromRgb(backRgb_);
    } else if (dstMono_ && s.BitCount != 1) {
      // The background colour in the source's own format: a pixel is background when it
      // holds exactly that value (a 16-bit or palette source cannot hold every colour).
      mode_ = Mode::ColorToMono;
      backInSource_ = from_.FromRgb(src.BkRgb);
    } else if (s.BitCount == d.BitCount &&
               (s.BitCount <= 8 ? s.Colors == d.Colors
                                : s.BitCount == 24 || std::equal(s.Masks, s.Masks + 3, d.Masks))) {
      mode_ = Mode::Raw;
    } else {
      mode_ = Mode::General;
    }
  }

  void ToNative(const uint32_t* in, uint32_t* out, int32_t n) const {
    switch (mode_) {
      case Mode::Raw:
        if (in != out) std::memcpy(out, in, static_cast<size_t>(n) * 4);
        return;
      case Mode::MonoToColor:
        for (int32_t i = 0; i < n; ++i) out[i] = (in[i] & 1) ? back_ : fore_;
        return;
      case Mode::ColorToMono:
        for (int32_t i = 0; i < n; ++i) out[i] = SourceValue(in[i]) == backInSource_ ? 1 : 0;
        return;
      case Mode::General:
        for (int32_t i = 0; i < n; ++i) out[i] = to_.FromRgb(from_.ToRgb(in[i]));
        return;
    }
  }
  uint32_t ToRgb(uint32_t v) const {
    if (srcMono_) return (v & 1) ? backRgb_ : foreRgb_;
    return from_.ToRgb(v);
  }
  uint32_t RgbToNative(uint32_t rgb) const {
    if (dstMono_ && !srcMono_ && src_.Bmp->BitCount != 1)
      return from_.FromRgb(rgb) == backInSource_ ? 1 : 0;
    return to_.FromRgb(rgb);
  }

 private:
  // A source pixel as the value its colour has in the source's format: the index of a palette
  // source, the channels alone (no unused bits) of a masked one.
  uint32_t SourceValue(uint32_t v) const {
    return src_.Bmp->BitCount <= 8 ? v : from_.FromRgb(from_.ToRgb(v));
  }

  enum class Mode { Raw, MonoToColor, ColorToMono, General };
  const BlitSource& src_;
  const PixelFormat from_;
  const PixelFormat& to_;
  Mode mode_ = Mode::General;
  bool srcMono_ = false;
  bool dstMono_ = false;
  uint32_t fore_ = 0, back_ = 0, foreRgb_ = 0, backRgb_ = 0;
  uint32_t backInSource_ = 0;  // colour to monochrome: the background as a source pixel
};

// One axis of a stretch: for each target index in [i0, i1), its source pixels.
struct AxisMap {
  std::vector<int32_t> Nearest;  // absolute source index
  std::vector<int32_t> First;    // start into Sources / Weights, size + 1
  std::vector<int32_t> Sources;
  std::vector<int64_t> Weights;
  int64_t Total = 1;  // sum of the weights of one target pixel
  int32_t Min = INT32_MAX, Max = INT32_MIN;

  // dstLen target pixels show srcLen source pixels from srcStart; indexes clamped to the
  // source's size; area lists only when wanted.
  void Build(int64_t dstLen, int64_t srcStart, int64_t srcLen, bool mirror, int64_t i0, int64_t i1,
             int32_t srcSize, bool area) {
    Total = srcLen;
    auto clampIndex = [&](int64_t j) {
      return static_cast<int32_t>(std::clamp<int64_t>(srcStart + j, 0, srcSize - 1));
    };
    First.push_back(0);
    for (int64_t i = i0; i < i1; ++i) {
      const int64_t k = mirror ? dstLen - 1 - i : i;
      const int32_t nearest = clampIndex((2 * k + 1) * srcLen / (2 * dstLen));
      Nearest.push_back(nearest);
      Min = std::min(Min, nearest);
      Max = std::max(Max, nearest);
      if (!area) continue;
      const int64_t a = k * srcLen, e = (k + 1) * srcLen;
      for (int64_t j = a / dstLen; j * dstLen < e; ++j) {
        const int64_t w = std::min(e, (j + 1) * dstLen) - std::max(a, j * dstLen);
        if (w <= 0) continue;
        const int32_t s = clampIndex(j);
        // Source pixels past the edge clamp to the edge pixel: one entry with their weights, so
        // that a huge source extent over a small bitmap costs what the bitmap holds.
        if (Sources.size() > static_cast<size_t>(First.back()) && Sources.back() == s) {
          Weights.back() += w;
          continue;
        }
        Sources.push_back(s);
        Weights.push_back(w);
        Min = std::min(Min, s);
        Max = std::max(Max, s);
      }
      First.push_back(static_cast<int32_t>(Sources.size()));
    }
  }
};

struct BlitRequest {
  HDC Dest;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;  // logical target
  const BlitSource* Source = nullptr;
  int32_t SrcX = 0, SrcY = 0, SrcWidth = 0, SrcHeight = 0;  // device, in the source
  bool Stretch = false;
  const Bitmap* Mask = nullptr;
  int32_t MaskX = 0, MaskY = 0;
  uint32_t Rop = SRCCOPY;
  bool DeviceCoords = false;  // X, Y, Width and Height are already device units
};

// Normalises a start and a signed extent to [start, start + length): negative extents cover
// start + extent + 1 .. start.
void NormalizeExtent(int64_t start, int64_t extent, int64_t& first, int64_t& length) {
  if (extent >= 0) {
    first = start;
    length = extent;
  } else {
    first = start + extent + 1;
    length = -extent;
  }
}

bool RunBlit(const BlitRequest& q) {
  Target t;
  if (!PrepareTarget(q.Dest.Value, t)) return false;
  if (!q.DeviceCoords && t.Context->State.Mapped) {
    // The destination's corners through the mapping; the transfer then runs in device units.
    const DcState& s = t.Context->State;
    const TPoint a = ToDevice(s, q.X, q.Y);
    const TPoint b = ToDevice(s, ClampCoord(int64_t{q.X} + q.Width),
                              ClampCoord(int64_t{q.Y} + q.Height));
    BlitRequest m = q;
    m.X = a.X;
    m.Y = a.Y;
    m.Width = b.X - a.X;
    m.Height = b.Y - a.Y;
    m.DeviceCoords = true;
    m.Stretch = q.Stretch || m.Width != q.Width || m.Height != q.Height;
    if (m.Width != q.Width || m.Height != q.Height) {
      if (!q.Stretch) {
        m.SrcWidth = q.Width;
        m.SrcHeight = q.Height;
      }
      if (q.Mask) return false;  // a mask cannot be stretched
    }
    return RunBlit(m);
  }
  const uint8_t fore = static_cast<uint8_t>(q.Rop >> 16);
  const uint8_t back = q.Mask ? static_cast<uint8_t>(q.Rop >> 24) : fore;
  const bool usesSource = RopUsesSource(fore) || RopUsesSource(back);
  const bool usesPattern = RopUsesPattern(fore) || RopUsesPattern(back);
  if (usesSource && (!q.Source || !q.Source->Bmp)) return false;
  if (std::llabs(q.Width) > kMaxExtent || std::llabs(q.Height) > kMaxExtent ||
      std::llabs(q.SrcWidth) > kMaxSourceExtent || std::llabs(q.SrcHeight) > kMaxSourceExtent)
    return false;
  if (q.Width == 0 || q.Height == 0 || (usesSource && (q.SrcWidth == 0 || q.SrcHeight == 0)))
    return true;
  if (!q.Stretch && (q.Width < 0 || q.Height < 0)) return true;
  if (q.Mask && (q.Mask->BitCount != 1 || q.MaskX < 0 || q.MaskY < 0 ||
                 int64_t{q.MaskX} + std::llabs(q.Width) > q.Mask->Width ||
                 int64_t{q.MaskY} + std::llabs(q.Height) > q.Mask->Height))
    return false;

  const TPoint origin = q.DeviceCoords ? TPoint{q.X, q.Y} : ToDevice(t.Context->State, q.X, q.Y);
  int64_t dL, dW, dT, dH, sL, sW, sT, sH;
  NormalizeExtent(origin.X, q.Width, dL, dW);
  NormalizeExtent(origin.Y, q.Height, dT, dH);
  NormalizeExtent(q.SrcX, q.SrcWidth, sL, sW);
  NormalizeExtent(q.SrcY, q.SrcHeight, sT, sH);
  const bool mirrorX = (q.Width < 0) != (q.SrcWidth < 0);
  const bool mirrorY = (q.Height < 0) != (q.SrcHeight < 0);

  // The target area, and for plain copies only where the source exists.
  TRect area{ClampCoord(dL), ClampCoord(dT), ClampCoord(dL + dW), ClampCoord(dT + dH)};
  std::optional<Bitmap> copy;
  const Bitmap* src = usesSource ? q.Source->Bmp : nullptr;
  if (usesSource && !q.Stretch) {
    const TRect sourceArea{ClampCoord(dL - sL), ClampCoord(dT - sT),
                           ClampCoord(dL - sL + src->Width), ClampCoord(dT - sT + src->Height)};
    area = Intersect(area, sourceArea);
  }
  if (src && src == t.Surface) {
    copy.emplace(*src);  // overlapping copies within one bitmap read from a snapshot
    src = &*copy;
  }
  BlitSource source = q.Source ? *q.Source : BlitSource();
  source.Bmp = src;
  std::optional<Converter> convert;
  if (src) convert.emplace(source, t);

  Pattern pattern;
  if (usesPattern) {
    pattern = MakeBrushPattern(t, FindBrush(t.Context->State.Brush.Value));
    if (pattern.Null) pattern = Pattern();  // a null brush blits as pattern 0
  }
  const int mode = t.Context->State.StretchMode;

  std::vector<uint32_t> pb, sb, db, fb, raw, maskRow;
  for (const TRect& c : t.Clip) {
    const TRect r = Intersect(area, c);
    if (IsEmpty(r)) continue;
    const int32_t n = r.Right - r.Left;
    pb.resize(static_cast<size_t>(n));
    sb.resize(static_cast<size_t>(n));
    db.resize(static_cast<size_t>(n));
    // Stretch maps for this piece.
    AxisMap mx, my;
    bool areaX = false, areaY = false;
    if (src && q.Stretch) {
      const bool halftone = mode == HALFTONE;
      areaX = halftone || (mode != COLORONCOLOR && sW > dW);
      areaY = halftone || (mode != COLORONCOLOR && sH > dH);
      mx.Build(dW, sL, sW, mirrorX, r.Left - dL, r.Right - dL, src->Width, areaX);
      my.Build(dH, sT, sH, mirrorY, r.Top - dT, r.Bottom - dT, src->Height, areaY);
      raw.resize(static_cast<size_t>(mx.Max - mx.Min + 1));
    }
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
      if (src && !q.Stretch) {
        ReadRow(*src, static_cast<int32_t>(sT + (y - dT)), static_cast<int32_t>(sL + (r.Left - dL)),
                n, sb.data());
        convert->ToNative(sb.data(), sb.data(), n);
      } else if (src) {
        const size_t row = static_cast<size_t>(y - r.Top);
        if (mode == HALFTONE) {
          // Area average in rgb over the source pixels each target pixel covers.
          std::vector<int64_t> acc(static_cast<size_t>(n) * 3, 0);
          for (int32_t k = my.First[row]; k < my.First[row + 1]; ++k) {
            ReadRow(*src, my.Sources[k], mx.Min, mx.Max - mx.Min + 1, raw.data());
            const int64_t wy = my.Weights[k];
            for (int32_t i = 0; i < n; ++i) {
              int64_t cr = 0, cg = 0, cb = 0;
              for (int32_t m = mx.First[i]; m < mx.First[i + 1]; ++m) {
                const uint32_t rgb =
                    convert->ToRgb(raw[static_cast<size_t>(mx.Sources[m] - mx.Min)]);
                const int64_t w = mx.Weights[m];
                cr += w * (rgb >> 16);
                cg += w * ((rgb >> 8) & 0xFF);
                cb += w * (rgb & 0xFF);
              }
              acc[3 * i] += wy * cr;
              acc[3 * i + 1] += wy * cg;
              acc[3 * i + 2] += wy * cb;
            }
          }
          const int64_t total = mx.Total * my.Total;
          for (int32_t i = 0; i < n; ++i) {
            const uint32_t rgb = static_cast<uint32_t>(((acc[3 * i] + total / 2) / total) << 16 |
                                                       ((acc[3 * i + 1] + total / 2) / total) << 8 |
                                                       ((acc[3 * i + 2] + total / 2) / total));
            sb[static_cast<size_t>(i)] = convert->RgbToNative(rgb);
          }
        } else if (areaX || areaY) {
          // Shrinking with AND (black on white) or OR (white on black) of the merged pixels.
          const bool useAnd = mode == BLACKONWHITE;
          bool firstRow = true;
          auto rowsBegin = areaY ? my.First[row] : 0, rowsEnd = areaY ? my.First[row + 1] : 1;
          for (int32_t k = rowsBegin; k < rowsEnd; ++k) {
            const int32_t sy = areaY ? my.Sources[k] : my.Nearest[row];
            ReadRow(*src, sy, mx.Min, mx.Max - mx.Min + 1, raw.data());
            convert->ToNative(raw.data(), raw.data(), mx.Max - mx.Min + 1);
            for (int32_t i = 0; i < n; ++i) {
              uint32_t v = useAnd ? 0xFFFFFFFFu : 0;
              if (areaX) {
                for (int32_t m = mx.First[i]; m < mx.First[i + 1]; ++m) {
                  const uint32_t p = raw[static_cast<size_t>(mx.Sources[m] - mx.Min)];
                  v = useAnd ? (v & p) : (v | p);
                }
              } else {
                v = raw[static_cast<size_t>(mx.Nearest[i] - mx.Min)];
              }
              uint32_t& out = sb[static_cast<size_t>(i)];
              out = firstRow ? v : useAnd ? (out & v) : (out | v);
            }
            firstRow = false;
          }
        } else {
          ReadRow(*src, my.Nearest[row], mx.Min, mx.Max - mx.Min + 1, raw.data());
          for (int32_t i = 0; i < n; ++i)
            sb[static_cast<size_t>(i)] = raw[static_cast<size_t>(mx.Nearest[i] - mx.Min)];
          convert->ToNative(sb.data(), sb.data(), n);
        }
      }
      if (usesPattern) pattern.Row(y, r.Left, n, pb.data(), nullptr);
      // Fast path: a plain copy writes the converted source directly.
      if (!q.Mask && fore == 0xCC) {
        WriteRow(*t.Surface, y, r.Left, n, sb.data());
        continue;
      }
      ReadRow(*t.Surface, y, r.Left, n, db.data());
      if (q.Mask) {
        fb = db;
        ApplyRop(fore, pb.data(), sb.data(), fb.data(), n);
        ApplyRop(back, pb.data(), sb.data(), db.data(), n);
        maskRow.resize(static_cast<size_t>(n));
        ReadRow(*q.Mask, static_cast<int32_t>(q.MaskY + (y - dT)),
                static_cast<int32_t>(q.MaskX + (r.Left - dL)), n, maskRow.data());
        for (int32_t i = 0; i < n; ++i)
          if (maskRow[static_cast<size_t>(i)])
            db[static_cast<size_t>(i)] = fb[static_cast<size_t>(i)];
      } else {
        ApplyRop(fore, pb.data(), sb.data(), db.data(), n);
      }
      WriteRow(*t.Surface, y, r.Left, n, db.data());
    }
  }
  return true;
}

// The source side of a context: its bitmap, position in device coordinates and colours.
bool SourceOf(HDC dc, int32_t x, int32_t y, BlitSource& source, TPoint& device) {
  Dc* d = FindDc(dc.Value);
  if (!d || d->Type == DcKind::Screen) return false;
  source.Bmp = FindBitmap(d->State.Bitmap.Value);
  if (!source.Bmp) return false;
  source.BkRgb = ResolveColor(*d, d->State.BkColor);
  device = ToDevice(d->State, x, y);
  return true;
}

}  // namespace

bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
            int32_t srcY, uint32_t rop) {
  return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
  if (IsRecording(dest.Value))
    RecordBlit(dest.Value, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
  BlitRequest q;
  q.Dest = dest;
  q.X = x;
  q.Y = y;
  q.Width = width;
  q.Height = height;
  q.Rop = rop;
  BlitSource source;
  TPoint device;
  if (RopUsesSource(static_cast<uint8_t>(rop >> 16))) {
    if (!SourceOf(src, srcX, srcY, source, device)) return false;
    q.Source = &source;
  }
  q.SrcX = device.X;
  q.SrcY = device.Y;
  q.SrcWidth = srcWidth;
  q.SrcHeight = srcHeight;
  q.Stretch = width != srcWidth || height != srcHeight || width < 0 || height < 0;
  return RunBlit(q);
}

bool MaskBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
             int32_t srcY, HBITMAP mask, int32_t maskX, int32_t maskY, uint32_t rop) {
  if (!mask) return BitBlt(dest, x, y, width, height, src, srcX, srcY, rop & 0x00FFFFFF);
  if (IsRecording(dest.Value))
    RecordMaskBlt(dest.Value, x, y, width, height, src, srcX, srcY, mask, maskX, maskY, rop);
  BlitRequest q;
  q.Dest = dest;
  q.X = x;
  q.Y = y;
  q.Width = width;
  q.Height = height;
  q.Rop = rop;
  q.Mask = FindBitmap(mask.Value);
  if (!q.Mask) return false;
  q.MaskX = maskX;
  q.MaskY = maskY;
  BlitSource source;
  TPoint device;
  if (RopUsesSource(static_cast<uint8_t>(rop >> 16)) ||
      RopUsesSource(static_cast<uint8_t>(rop >> 24))) {
    if (!SourceOf(src, srcX, srcY, source, device)) return false;
    q.Source = &source;
  }
  q.SrcX = device.X;
  q.SrcY = device.Y;
  q.SrcWidth = width;
  q.SrcHeight = height;
  return RunBlit(q);
}

int StretchDIBits(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                  int32_t srcY, int32_t srcWidth, int32_t srcHeight, const void* bits,
                  const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
  if (IsRecording(dest.Value))
    RecordStretchDib(dest.Value, x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, info,
                     usage, rop);
  if (!bits || !info || usage != DIB_RGB_COLORS || srcWidth == INT32_MIN || srcHeight == INT32_MIN)
    return 0;
  // The bits become a temporary DIB (DIB coordinates count rows from the bottom for a
  // bottom-up image, as the classic call does).
  BITMAPINFO header = *info;
  void* target = nullptr;
  const HBITMAP temp = CreateDIBSection(HDC(), &header, DIB_RGB_COLORS, &target);
  if (!temp) return 0;
  Bitmap* b = FindBitmap(temp.Value);
  std::memcpy(target, bits, b->Storage.size());
  BlitSource source;
  source.Bmp = b;
  source.MonoUsesTable = true;
  BlitRequest q;
  q.Dest = dest;
  q.X = x;
  q.Y = y;
  q.Width = width;
  q.Height = height;
  q.Rop = rop;
  q.Source = &source;
  q.SrcX = srcX;
  q.SrcY = b->TopDown ? srcY : ClampCoord(int64_t{b->Height} - srcY - srcHeight);
  q.SrcWidth = srcWidth;
  q.SrcHeight = srcHeight;
  q.Stretch = true;
  const bool ok = RunBlit(q);
  DeleteObject(temp);
  return ok ? std::abs(srcHeight) : 0;
}

}  // namespace qv::gdi
