/*
 * Ties six raster picture classes to seven file extensions in the registry that FileFormats()
 * returns, looking each extension up first and leaving it alone when the lookup already gives the
 * wanted class.
 */
#include "formats/pictures/PictureFormats.h"

#include "foundation/Picture.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/PCD.h"
#include "formats/pictures/PCX.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/Targa.h"
#include "formats/pictures/Tiff.h"

namespace qv {

namespace {

void RegisterPictureClassOnce(TFileFormats& formats, const char* extension,
                              const TGraphicClass& graphicClass) {
  // Compares the address of the class reference, so an extension that is absent or leads to a
  // different class gets this one registered.
  if (formats.FindByExtension(extension) != &graphicClass) formats.Register(extension, graphicClass);
}

}  // namespace

void RegisterPictureFormats() {
  TFileFormats& formats = FileFormats();
  RegisterPictureClassOnce(formats, "png", GraphicClassOf<TPNGImage>());
  RegisterPictureClassOnce(formats, "gif", GraphicClassOf<TGIFImage>());
  RegisterPictureClassOnce(formats, "pcx", GraphicClassOf<TPCXImage>());
  RegisterPictureClassOnce(formats, "tga", GraphicClassOf<TTargaImage>());
  RegisterPictureClassOnce(formats, "pcd", GraphicClassOf<TPCDImage>());
  RegisterPictureClassOnce(formats, "tif", GraphicClassOf<TTiffImage>());
  RegisterPictureClassOnce(formats, "tiff", GraphicClassOf<TTiffImage>());
}

}  // namespace qv
