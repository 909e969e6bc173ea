// The raster picture classes of the formats layer (PNG, GIF, PCX, TGA, Photo CD, TIFF) and their registration with
// the picture-format registry, and the error every one of their readers raises.
//
// A refusal is the silent abort (EAbort): callers take it as "not a readable picture" and show
// nothing. It carries a code and a sentence so that tests can tell one refusal from another
// and fuzz logs say why an input was refused.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Exceptions.h"

namespace qv {

class EPictureAbort : public EAbort {
 public:
  EPictureAbort(int32_t code, const std::string& sentence) : EAbort(sentence), code_(code) {}
  int32_t Code() const noexcept { return code_; }

 private:
  int32_t code_;
};

// Registers "png" (TPNGImage), "gif" (TGIFImage), "pcx" (TPCXImage), "tga" (TTargaImage),
// "pcd" (TPCDImage), "tif" and "tiff" (TTiffImage) with FileFormats(), after the graphics
// module's own entries; a class already registered last for its extension is not added again.
void RegisterPictureFormats();

}  // namespace qv
