#include "formats/pictures/PictureFormats.h"

#include "foundation/Picture.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/PNG.h"

namespace qv {

void RegisterPictureFormats() {
  TFileFormats& formats = FileFormats();
  if (formats.FindByExtension("png") != &GraphicClassOf<TPNGImage>())
    formats.Register("png", GraphicClassOf<TPNGImage>());
  if (formats.FindByExtension("gif") != &GraphicClassOf<TGIFImage>())
    formats.Register("gif", GraphicClassOf<TGIFImage>());
}

}  // namespace qv
