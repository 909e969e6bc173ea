// TTiffImage: the TIFF picture, a bitmap that reads and writes TIFF files.
//
// Reading: both byte orders ("II", "MM"; the version is not examined). The directory chain is
// followed to its last directory, which is the image shown (even when it is a thumbnail); a
// directory seen before, one that does not lie whole inside the file, or the 4096th ends the
// chain. Tags read: ImageWidth, ImageLength, BitsPerSample (all values equal), Compression,
// PhotometricInterpretation (default 2), FillOrder, StripOffsets, SamplesPerPixel,
// RowsPerStrip (0 or missing: the whole image), StripByteCounts, PlanarConfiguration,
// T4Options, Software, Predictor, ColorMap, TileWidth, TileLength, TileOffsets and
// TileByteCounts; values that fit in an entry's four bytes are read from it (a big-endian
// single SHORT from its first two bytes), larger ones from the offset it holds, and a tag
// whose values do not fit inside the file counts as missing. Offsets count from where the
// file starts (the stream's position on LoadFromStream).
//
// A one-sample 1-bit image with photometric 2 and compression 1 to 4 is taken as white-is-zero;
// one-sample 1-bit grey images become a 1-bit bitmap (black, white), every other image 24
// bits. Strips or tiles (edge tiles cut at the image's edges) are decoded row by row
// (compressions 1, 2, 3, 4, 5 and 32773, see TiffCodecs.h; others leave their rows as they are;
// FillOrder 2 for CCITT data); a strip's bytes run from its offset for its byte count, or to the
// end of the file when the count is missing or 0. Separate planes are read for 3 × 8-bit RGB
// in strips. Then 4-bit samples, and 2-, 3-, 5-, 6- and 7-bit ones when not CCITT-coded, are
// spread to a byte each; predictor 2 with LZW is undone for 8-bit data of 1, 3 or 4 samples and
// 16-bit data of 3; 4-bit grey is multiplied by 16. The pixels, by photometric P, samples S
// and bits B: RGB of 8 or 16 bits (3 or 4 samples, the fourth ignored, the high bytes of 16-bit
// ones); P 2 S 1 B 16: 5-5-5 words; palette (B up to 8, missing ColorMap entries black); grey
// of 8 or 4 bits (P 0 inverted); 1-bit rows (P 0 inverted unless CCITT-coded: 1 is white);
// CMYK; CIELab; uncompressed 16-bit grey (shifted by 8, by 4 when the Software text begins
// "Look@Molli v1.1"). Any other combination is not decoded and leaves the bitmap black.
//
// Refusals (EPictureAbort with a TTiffError code): see the enum. An LZW row that fails keeps
// the rows decoded before it in the picture. Data ending early leaves the rest as it was.
//
// Writing always gives the same layout, whatever the bitmap was: the bitmap is first turned
// into 24 bits per pixel (the picture itself changes), then written little-endian ("II", 42)
// with one image file directory whose entries are sorted by tag and whose next offset is 0,
// and one strip of 8-bit red, green, blue samples with horizontal differencing (predictor 2),
// LZW-compressed (codes most significant bit first, 9 to 12 bits, widening once the next free
// code reaches 511, 1023 and 2047, a clear code once it has passed 4093). The resolution is the
// screen's pixels per inch over 1 (96 when unknown), the position 0/10000. A zero byte before
// the directory keeps its offset even. Offsets are counted from where the file starts in the
// stream. Write failures pass on as the stream's exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Bitmap.h"

namespace qv {

enum class TTiffError : int32_t {
  Header = 1,         // fewer than 8 bytes, or a byte-order mark other than "II" and "MM"
  NoDirectory = 2,    // the first directory does not lie inside the file
  BitsPerSample = 3,  // BitsPerSample values that differ
  EmptyImage = 4,     // a width or height of 0
  TooLarge = 5,       // more than MaxPicturePixels() pixels, or a side above 65536
  NoOffsets = 6,      // strips or tiles without their offsets
  PlanarTiles = 7,    // separate planes in tiles
  TileSize = 8,       // a tile side of 0 (or missing) or above 65536
  LzwData = 9,        // an LZW row that fails
  BitmapMemory = 10,  // the bitmap could not be made
};

class TTiffImage : public TBitmap {
  QV_GRAPHIC(TTiffImage)
 public:
  // The TIFF file from the stream's position to its end.
  void LoadFromStream(TStream& stream) override;
  // Flat entry for outside bytes: the TIFF file in the buffer.
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Turns the bitmap into 24 bits and writes it as a TIFF file at the stream's position.
  void SaveToStream(TStream& stream) override;
};

// LZW-compresses the bytes as one TIFF strip: a clear code, the codes, the end code, the last
// byte padded with zero bits. Appends to out.
void EncodeTiffLzw(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qv
