// The program's own cursors (indexes 8 to 56 of the application's cursor table): resources of
// type "cursors" in the binary form of CursorData.h, made into window-system cursors.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Resources.h"
#include "framework/CursorData.h"
#include "framework/Forms.h"

namespace qv {

namespace {

constexpr int32_t kProgramCursorsFirstIndex = 8;

// Entry 0 belongs to index 8, so the order here fixes which index gets which name: index 17 is
// entry 9, "Hand". Extra names fail to compile, but a missing one would only leave an empty view
// at the end.
constexpr std::array<std::string_view, kCursorCount - kProgramCursorsFirstIndex>
    kProgramCursorsByIndex = {
        "DragText",      "NormCar",        "ItCar",          "SelLine",         "DupText",
        "FBrNormCar",    "FBrItCar",       "FBrNormArr",     "FBrSelLine",      "Hand",
        "Fist",          "MagnGlass",      "Finger",         "HltNormCar",      "HltItCar",
        "HltNormArr",    "HltSelLine",     "FntClrNormCar",  "FntClrItCar",     "FntClrNormArr",
        "FntClrSelLine", "FmtPick",        "WhlScl00",       "WhlScl01",        "WhlScl02",
        "WhlScl10",      "WhlScl11",       "WhlScl12",       "WhlScl20",        "WhlScl21",
        "WhlScl22",      "WhlScl11Stat",   "DragRmv",        "ShiftHor",        "SelBul",
        "Footnote",      "HideWhiteSpace", "ShowWhiteSpace", "SelectTableCell", "FBrSelCell",
        "HltSelCell",    "FntClrSelCell",  "SelectTableCol", "FBrSelCol",       "HltSelCol",
        "FntClrSelCol",  "HSplit",         "VSplit",         "MoveTable"};

// The masks' rows of 32-bit units as the window system takes them: rows of 16-bit units.
std::vector<uint8_t> CursorMaskWordRows(const std::vector<uint8_t>& mask,
                                        const TCursorData& image) {
  const size_t from = static_cast<size_t>(image.RowBytes());
  // Rounds up to whole 16-bit units, and the division must come before the multiplication. A width
  // of 40 gives 55 / 16 = 3 units, or 6 bytes, cut from a source row of 8.
  const size_t to = static_cast<size_t>((image.Width + 15) / 16 * 2);
  std::vector<uint8_t> out(to * image.Height);
  for (int32_t y = 0; y < image.Height; ++y) std::memcpy(&out[y * to], &mask[y * from], to);
  return out;
}

}  // namespace

std::string_view ProgramCursorName(int32_t index) {
  // Both ends are checked before the subtraction, so the table is never read outside its bounds;
  // other indexes get an empty name.
  if (index < kProgramCursorsFirstIndex || index >= kCursorCount) return {};
  return kProgramCursorsByIndex[index - kProgramCursorsFirstIndex];
}

win::HCURSOR LoadProgramCursor(std::string_view name) {
  const TResourceBytes bytes = ResourceData(name, "cursors");
  if (bytes.Size <= 0) return 0;
  TCursorData image;
  std::string error;
  // The parser's error text is dropped here: the caller sees the same 0 for a missing resource and
  // for a malformed one.
  if (!ParseCursorData(bytes.Data, static_cast<size_t>(bytes.Size), image, error)) return 0;
  const std::vector<uint8_t> andMask = CursorMaskWordRows(image.AndMask, image);
  const std::vector<uint8_t> xorMask = CursorMaskWordRows(image.XorMask, image);
  // The AND mask goes before the XOR mask, both already repacked to the row length this call
  // expects.
  return win::CreateCursor(0, image.HotX, image.HotY, image.Width, image.Height, andMask.data(),
                           xorMask.data());
}

}  // namespace qv
