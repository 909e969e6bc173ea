// The picture classes. TGraphic is the abstract picture: it draws itself into a canvas
// rectangle, reports its size, and reads and writes itself from streams, files and the stored
// "Data" of form descriptions. TBitmapBase adds what canvases and pattern brushes need of a
// raster picture (its handles, its mask, its own canvas). The concrete pictures (bitmaps,
// the JPEG picture, metafiles, the other picture formats) derive from these; TGraphicClass is
// the class reference the picture-format registry (Picture.h) keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Persistent.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TCanvas;
class TGraphic;
class TReader;
class TStream;
struct TClassInfo;

// A class reference of a picture class: its metadata (name and ancestry, Components.h) and
// its virtual constructor of an empty picture. One static instance per class
// (GraphicClassOf<T>()), so references compare by address.
struct TGraphicClass {
  const TClassInfo& (*Info)();
  std::unique_ptr<TGraphic> (*Create)();

  const char* Name() const;
  // This class is other or derives from it.
  bool InheritsFrom(const TGraphicClass& other) const;
};

template <class T>
const TGraphicClass& GraphicClassOf() {
  static const TGraphicClass cls{&T::StaticClass,
                                 []() -> std::unique_ptr<TGraphic> { return std::make_unique<T>(); }};
  return cls;
}

// In the body of a concrete picture class: its metadata and its class reference. The class
// defines StaticClass() (ClassInfoOf, Components.h) in its .cpp file.
#define QV_GRAPHIC(Class)                                        \
 public:                                                         \
  static const ::qv::TClassInfo& StaticClass();                  \
  const ::qv::TClassInfo& ClassType() const override {           \
    return StaticClass();                                        \
  }                                                              \
  const ::qv::TGraphicClass& GraphicClass() const override {     \
    return ::qv::GraphicClassOf<Class>();                        \
  }

class TGraphic : public TPersistent {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override;
  // The class reference of the object's own class (the virtual constructor).
  virtual const TGraphicClass& GraphicClass() const = 0;

  // Called with the graphic after a change.
  std::function<void(TGraphic&)> OnChange;
  // The picture is drawn with its transparent parts left out.
  bool Transparent = false;
  // Set by an image change that brought a palette, for the owner to realize.
  bool PaletteModified = false;

  // Declares the stored property "Data", read through ReadStoredData.
  void DefineStoredData(TReader& reader) override;

  virtual void Changed() {
    if (OnChange) OnChange(*this);
  }
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual bool IsEmpty() const = 0;
  virtual int32_t HeightValue() const = 0;
  virtual gdi::HPALETTE Palette() { return gdi::HPALETTE(); }
  virtual bool TransparentValue() const { return Transparent; }
  virtual int32_t WidthValue() const = 0;
  // The stored "Data" of a form description; the base loads from the stream.
  virtual void ReadStoredData(TStream& stream) { LoadFromStream(stream); }
  // Adopts the palette; the base ignores it.
  virtual void ApplyPalette(gdi::HPALETTE palette) { (void)palette; }
  virtual void ApplyTransparent(bool value);
  // Opens the file for reading (others may read, not write) and loads from it; the silent
  // abort when the file cannot be opened.
  virtual void LoadFromFile(const std::string& fileName);
  // Creates or truncates the file and saves into it.
  virtual void SaveToFile(const std::string& fileName);
  // Reads from the stream's position / writes at the stream's position.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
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
