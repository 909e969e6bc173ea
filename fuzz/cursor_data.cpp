// Reads arbitrary bytes as a cursor resource: a cursor read is whole (masks of the size its
// header gives, the hot spot inside), and the program makes a window-system cursor of exactly
// the bytes the reader accepts, with that picture's size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Resources.h"
#include "framework/CursorData.h"
#include "framework/Forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  qv::TCursorData image;
  std::string error;
  const bool read = qv::ParseCursorData(data, size, image, error);
  if (read) {
    const size_t mask = static_cast<size_t>(image.RowBytes()) * image.Height;
    if (image.Width < 1 || image.Height < 1 || image.Width > qv::kMaxCursorSize ||
        image.Height > qv::kMaxCursorSize || image.HotX < 0 || image.HotX >= image.Width ||
        image.HotY < 0 || image.HotY >= image.Height || image.AndMask.size() != mask ||
        image.XorMask.size() != mask || size != qv::kCursorHeaderSize + 2 * mask)
      __builtin_trap();
  } else if (error.empty() || image.Width != 0 || !image.AndMask.empty()) {
    __builtin_trap();
  }

  const qv::TResourceEntry entries[] = {
      {"CURSORS", "FuzzedCursor", data, static_cast<uint32_t>(size)}};
  const qv::TResourceTable table{entries, 1};
  const qv::TResourceTable* previous = qv::SetExtraResources(&table);
  const qv::win::HCURSOR cursor = qv::LoadProgramCursor("FuzzedCursor");
  qv::SetExtraResources(previous);
  if ((cursor != 0) != read) __builtin_trap();
  if (!cursor) return 0;
  qv::win::TCursorImage picture;
  if (!qv::win::GetCursorImage(cursor, picture) || picture.Width != image.Width ||
      picture.Height != image.Height || picture.HotX != image.HotX || picture.HotY != image.HotY ||
      picture.Pixels.size() != static_cast<size_t>(image.Width) * image.Height)
    __builtin_trap();
  if (!qv::win::DestroyCursor(cursor)) __builtin_trap();
  return 0;
}
