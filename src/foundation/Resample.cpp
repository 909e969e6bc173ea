// Resampling of 24-bit bitmaps: contributor lists per column and per row, a horizontal pass
// into a work picture, a vertical pass into the destination, and an optional sharpening pass.
#include "foundation/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "platform/gdi/Gdi.h"

namespace qv {

// The two cubic pieces meet at a distance of 1, where both give 1/18, and the second reaches 0 at
// 2. The centre weight is 8/9, so a sample exactly on a source pixel gets 8/9 + 2 * 1/18 = 1 in
// all. Between 1 and 2 the weight is negative, about -0.035 at 1.5, so sums can leave the range 0
// to 255.
float ResampleFilterWeight(float x) {
  const float a = std::fabs(x);
  const float a2 = a * a;
  const float a3 = a2 * a;
  if (a < 1.0f) {
    const float t = 7.0f * a3 - 12.0f * a2 + 16.0f / 3.0f;
    return t / 6.0f;
  }
  if (a < 2.0f) {
    const float t = -7.0f / 3.0f * a3 + 12.0f * a2 - 20.0f * a + 32.0f / 3.0f;
    return t / 6.0f;
  }
  return 0.0f;
}

int32_t CeilToInt(double value) {
  return static_cast<int32_t>(std::ceil(value));
}

int32_t FloorToInt(double value) {
  return static_cast<int32_t>(std::floor(value));
}

int32_t ScaleByScreenDpi(int32_t value) {
  // Multiplying before dividing keeps the precision: 10 at 120 pixels per inch is 1200 / 96 = 12,
  // whereas 120 / 96 first would give 1 and so 10.
  return value * gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::LOGPIXELSY) / 96;
}

namespace {

struct TContributor {
  int32_t Index;
  float Weight;
};

using TContributors = std::vector<std::vector<TContributor>>;

// The source pixels and weights of each of the target's n positions.
TContributors MakeContributors(int32_t source, int32_t target) {
  // A side of 1 (source or target) takes the plain ratio: (target - 1) / (source - 1) would
  // divide by zero or give a scale of 0.
  const float scale = source == 1 || target == 1
                          ? static_cast<float>(target) / static_cast<float>(source)
                          : static_cast<float>(target - 1) / static_cast<float>(source - 1);
  TContributors out(static_cast<size_t>(target));
  for (int32_t i = 0; i < target; ++i) {
    std::vector<TContributor>& list = out[static_cast<size_t>(i)];
    // Ends are mapped to ends: going from 3 to 5 pixels the scale is 4 / 2 = 2, so position 3 is
    // centred on 1.5 and position 4 on the last source pixel, 2.
    const float centre = static_cast<float>(i) / scale;
    if (scale >= 1.0f) {
      for (int32_t j = FloorToInt(centre - 2.0f); j <= CeilToInt(centre + 2.0f); ++j) {
        const float w = ResampleFilterWeight(centre - static_cast<float>(j));
        // Positions before the start are mirrored (-1 becomes 1) and those past the end use the
        // last pixel, so Index stays within 0 to source - 1. One pixel may therefore be listed
        // more than once, and its weights add up.
        if (w != 0.0f) list.push_back({std::min(source - 1, std::abs(j)), w});
      }
    } else {
      const float width = 2.0f / scale;
      const float fscale = 1.0f / scale;
      for (int32_t j = FloorToInt(centre - width); j <= CeilToInt(centre + width); ++j) {
        // For shrinking, the filter is widened to cover all source pixels that merge, and dividing
        // by fscale keeps the total weight near 1. At a scale of 0.5 it reaches 4 pixels to each
        // side and the centre weight is 8/9 / 2 = 4/9.
        const float w = ResampleFilterWeight((centre - static_cast<float>(j)) / fscale) / fscale;
        if (w != 0.0f) list.push_back({std::min(source - 1, std::abs(j)), w});
      }
    }
  }
  return out;
}

// Limits the overshoot from the negative weights before the cast, since converting an out-of-range
// float to uint8_t is undefined.
uint8_t StoreChannel(float sum) {
  if (sum > 255.0f) return 255;
  if (sum < 0.0f) return 0;
  return static_cast<uint8_t>(std::nearbyint(sum));  // halves to even
}

void Sharpen(const std::vector<uint8_t*>& rows, int32_t width, int32_t height) {
  for (uint8_t* row : rows)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      // Near-white pixels become pure white before the copy is taken, so the kernel already sees
      // them as white.
      if (p[0] > 250 && p[1] > 250 && p[2] > 250) p[0] = p[1] = p[2] = 255;
    }
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // The kernel has to read unsharpened neighbours, while the rows are overwritten in place.
  std::vector<uint8_t> copy(rowBytes * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(copy.data() + rowBytes * y, rows[static_cast<size_t>(y)], rowBytes);
  // The weights add up to 16, so dividing by 16 leaves flat areas unchanged. A centre of 100 among
  // neighbours of 80 gives (2800 - 960) / 16 = 115. Neighbours outside the picture count as equal
  // to the centre, which avoids false edges along the border.
  static const int32_t kKernel[3][3] = {{-1, -2, -1}, {-2, 28, -2}, {-1, -2, -1}};
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int32_t centre = copy[rowBytes * y + 3 * x + c];
        int32_t sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int32_t yy = y + dy, xx = x + dx;
            const int32_t v = yy < 0 || yy >= height || xx < 0 || xx >= width
                                  ? centre
                                  : copy[rowBytes * yy + 3 * xx + c];
            sum += kKernel[dy + 1][dx + 1] * v;
          }
        out[3 * x + c] = static_cast<uint8_t>(std::clamp(sum / 16, 0, 255));
      }
    }
  }
}

}  // namespace

void TBitmap::ResampleInto(TBitmap& dest, bool sharpen) {
  if (IsEmpty() || dest.IsEmpty()) return;
  // The passes step three bytes per pixel, so both bitmaps are converted before their rows are
  // collected. The source itself is changed, not a copy.
  if (PixelFormatValue() != pf24bit) ApplyPixelFormat(pf24bit);
  if (dest.PixelFormatValue() != pf24bit) dest.ApplyPixelFormat(pf24bit);
  const int32_t sw = WidthValue(), sh = HeightValue();
  const int32_t dw = dest.WidthValue(), dh = dest.HeightValue();
  const std::vector<uint8_t*> src = CollectScanLines();
  const std::vector<uint8_t*> dst = dest.CollectScanLines();

  // Horizontal pass into the work picture of dw x sh.
  const size_t workRow = static_cast<size_t>(dw) * 3;
  std::vector<uint8_t> work(workRow * static_cast<size_t>(sh));
  const TContributors columns = MakeContributors(sw, dw);
  for (int32_t y = 0; y < sh; ++y) {
    const uint8_t* s = src[static_cast<size_t>(y)];
    uint8_t* w = work.data() + workRow * y;
    for (int32_t i = 0; i < dw; ++i) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (const TContributor& c : columns[static_cast<size_t>(i)])
        for (int k = 0; k < 3; ++k) sum[k] += c.Weight * static_cast<float>(s[3 * c.Index + k]);
      for (int k = 0; k < 3; ++k) w[3 * i + k] = StoreChannel(sum[k]);
    }
  }
  // Vertical pass into the destination.
  const TContributors rows = MakeContributors(sh, dh);
  for (int32_t x = 0; x < dw; ++x) {
    for (int32_t i = 0; i < dh; ++i) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (const TContributor& c : rows[static_cast<size_t>(i)]) {
        // Index is now a row of the work picture, which already has the target's width but still
        // the source's height.
        const uint8_t* w = work.data() + workRow * c.Index + 3 * x;
        for (int k = 0; k < 3; ++k) sum[k] += c.Weight * static_cast<float>(w[k]);
      }
      uint8_t* d = dst[static_cast<size_t>(i)] + 3 * x;
      for (int k = 0; k < 3; ++k) d[k] = StoreChannel(sum[k]);
    }
  }
  if (sharpen) Sharpen(dst, dw, dh);
  dest.Changed();
}

std::unique_ptr<TBitmap> TBitmap::ResizedCopy(int32_t width, int32_t height, bool sharpen) {
  auto result = std::make_unique<TBitmap>();
  // An equal size skips the filter, which would soften the picture even at scale 1. The copy is
  // then neither sharpened nor converted to 24-bit.
  if (width == WidthValue() && height == HeightValue()) {
    result->Assign(this);
    return result;
  }
  result->ApplyPixelFormat(pf24bit);
  result->ApplySize(width, height);
  ResampleInto(*result, sharpen);
  return result;
}

// Scales with GDI's StretchBlt instead of the filtered passes, without converting either bitmap to
// 24-bit here. The stretch mode belongs to the target's device context, so it is set before the
// blit.
void TBitmap::StretchInto(TBitmap& dest) {
  if (IsEmpty() || dest.IsEmpty()) return;
  TCanvas& target = dest.Canvas();
  target.Changing();
  target.RequireState(csHandleValid);
  TCanvas& own = Canvas();
  own.RequireState(csHandleValid);
  SetHalftoneStretchMode(target.HandleValue());
  gdi::StretchBlt(target.HandleValue(), 0, 0, dest.WidthValue(), dest.HeightValue(),
                  own.HandleValue(), 0, 0, WidthValue(), HeightValue(), gdi::SRCCOPY);
  target.Changed();
}

}  // namespace qv
