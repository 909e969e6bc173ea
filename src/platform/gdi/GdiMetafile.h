// Recording contexts for enhanced metafiles, in a raster form: until the metafile layer records
// drawing calls, a recording context is a memory context over a white 32-bit picture of the
// frame's size at the reference device's resolution, and the closed "metafile" keeps that
// picture with its frame. It serves the canvas that records into a metafile; playing it
// stretches the picture into the target rectangle.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

namespace qv::gdi {

struct HENHMETAFILE {
  uint32_t Value = 0;
  constexpr HENHMETAFILE() = default;
  constexpr explicit HENHMETAFILE(uint32_t value) : Value(value) {}
  constexpr explicit operator bool() const { return Value != 0; }
  friend constexpr bool operator==(HENHMETAFILE, HENHMETAFILE) = default;
};

// The fields of the metafile header that the stand-in knows.
struct ENHMETAHEADER {
  TRect rclBounds;  // pixels of the picture: (0, 0, width - 1, height - 1)
  TRect rclFrame;   // 0.01 mm, as given when recording began
  TSize szlDevice;  // the reference device in pixels
  TSize szlMillimeters;
};

// reference 0: the screen. frame: 0.01 mm, nullptr or empty: the whole reference device.
// fileName and description are accepted and unused. 0 when the picture would be too large.
HDC CreateEnhMetaFileA(HDC reference, const char* fileName, const TRect* frame,
                       const char* description);
// Ends the recording: the context is deleted and the metafile returned (0 for a context that
// is not recording).
HENHMETAFILE CloseEnhMetaFile(HDC dc);
bool DeleteEnhMetaFile(HENHMETAFILE metafile);
// Size of the header record copied; 0 for an unknown handle or a too small buffer.
uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header);
// Stretches the recorded picture into rect (inclusive right and bottom, as the classic call).
bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect);

}  // namespace qv::gdi
