// Cursors the program makes from masks (CreateCursor), kept for the process with their
// pictures in the form backends show (GetCursorImage). The system cursors and the pointer's
// state are WindowCursor.cpp's.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/WindowInternal.h"

namespace qv::win {

namespace {

// Made cursors' handles count up from here, above every system cursor's (0x0001xxxx).
constexpr HCURSOR kFirstMadeCursor = 0x00100000;

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

struct TMadeCursors {
  std::mutex Lock;
  std::map<HCURSOR, TCursorImage> Images;
  HCURSOR Next = kFirstMadeCursor;
};

TMadeCursors& MadeCursors() {
  static TMadeCursors cursors;
  return cursors;
}

bool MaskBit(const uint8_t* mask, int32_t rowBytes, int32_t x, int32_t y) {
  return (mask[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
}

TCursorImage ImageFromMasks(int32_t hotX, int32_t hotY, int32_t width, int32_t height,
                            const uint8_t* andMask, const uint8_t* xorMask) {
  TCursorImage image;
  image.Width = width;
  image.Height = height;
  image.HotX = hotX;
  image.HotY = hotY;
  image.Pixels.assign(static_cast<size_t>(width) * height, 0);
  std::vector<bool> inverted(image.Pixels.size());
  const int32_t rowBytes = (width + 15) / 16 * 2;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool a = MaskBit(andMask, rowBytes, x, y);
      const bool o = MaskBit(xorMask, rowBytes, x, y);
      const size_t i = static_cast<size_t>(y) * width + x;
      if (a && o) inverted[i] = true;
      if (!a || o) image.Pixels[i] = o && !a ? kOpaqueWhite : kOpaqueBlack;
    }
  // An inverting pixel is black on every display: the transparent pixels around it turn white
  // so that it still shows on a dark screen.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (!inverted[static_cast<size_t>(y) * width + x]) continue;
      image.Inverts = true;
      for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
          uint32_t& p = image.Pixels[static_cast<size_t>(ny) * width + nx];
          if (p == 0) p = kOpaqueWhite;
        }
    }
  return image;
}

}  // namespace

HCURSOR CreateCursor(HINSTANCE, int32_t hotX, int32_t hotY, int32_t width, int32_t height,
                     const void* andMask, const void* xorMask) {
  if (!andMask || !xorMask || width < 1 || height < 1 || width > kMaxCreatedCursorSize ||
      height > kMaxCreatedCursorSize || hotX < 0 || hotY < 0 || hotX >= width || hotY >= height)
    return 0;
  TCursorImage image =
      ImageFromMasks(hotX, hotY, width, height, static_cast<const uint8_t*>(andMask),
                     static_cast<const uint8_t*>(xorMask));
  TMadeCursors& made = MadeCursors();
  std::lock_guard<std::mutex> lock(made.Lock);
  // The next free handle; after the last one the count starts again at the first.
  const auto after = [](HCURSOR h) { return h == UINT32_MAX ? kFirstMadeCursor : h + 1; };
  while (made.Images.count(made.Next)) made.Next = after(made.Next);
  const HCURSOR cursor = made.Next;
  made.Next = after(cursor);
  made.Images.emplace(cursor, std::move(image));
  return cursor;
}

bool DestroyCursor(HCURSOR cursor) {
  if (cursor == GetCursor()) return false;
  TMadeCursors& made = MadeCursors();
  {
    std::lock_guard<std::mutex> lock(made.Lock);
    if (!made.Images.erase(cursor)) return false;
  }
  WindowBackend().ForgetPointerShape(cursor);
  return true;
}

bool GetCursorImage(HCURSOR cursor, TCursorImage& image) {
  TMadeCursors& made = MadeCursors();
  std::lock_guard<std::mutex> lock(made.Lock);
  const auto it = made.Images.find(cursor);
  if (it == made.Images.end()) {
    image = TCursorImage();
    return false;
  }
  image = it->second;
  return true;
}

}  // namespace qv::win
