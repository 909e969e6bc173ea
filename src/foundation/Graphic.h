// The picture classes as the drawing wrappers see them: TGraphic draws itself into a canvas
// rectangle and reports its size; TBitmapBase adds what canvases and pattern brushes need of a
// raster picture (its handles, its mask, its own canvas). The concrete pictures (bitmaps,
// metafiles, the picture formats) derive from these and add streams, files and stored data.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/Persistent.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TCanvas;

class TGraphic : public TPersistent {
 public:
  // Called with the graphic after a change.
  std::function<void(TGraphic&)> OnChange;

  virtual void Changed() {
    if (OnChange) OnChange(*this);
  }
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual bool IsEmpty() const = 0;
  virtual int32_t HeightValue() const = 0;
  virtual gdi::HPALETTE Palette() { return gdi::HPALETTE(); }
  virtual int32_t WidthValue() const = 0;
};

// Handle types of TBitmapBase::ApplyHandleType.
inline constexpr int kBitmapHandleDib = 0;
inline constexpr int kBitmapHandleDevice = 1;

class TBitmapBase : public TGraphic {
 public:
  // The bitmap handle for direct use (frees the canvas context first).
  virtual gdi::HBITMAP HandleValue() = 0;
  // The monochrome mask of TransparentColorValue: 1 where the picture has that colour.
  virtual gdi::HBITMAP MaskHandle() = 0;
  // Switches the picture to a DIB section (kBitmapHandleDib) or device-dependent handle.
  virtual void ApplyHandleType(int type) = 0;
  // The handle held now (0 when none); never makes one.
  virtual gdi::HBITMAP CurrentHandle() const = 0;
  // The handle a bitmap canvas selects: the DIB section becomes the handle when there is none.
  virtual gdi::HBITMAP CanvasHandle() = 0;
  // The transparent colour, resolved, with 0x02000000 added.
  virtual TColorRef TransparentColorValue() = 0;
  // The bitmap's own canvas (a TBitmapCanvas), made on first request.
  virtual TCanvas& Canvas() = 0;
};

}  // namespace qv
