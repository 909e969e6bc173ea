// Pictures and embedded objects as the RTF reader makes them. Until the document's picture
// classes exist, a picture keeps what the file says of it: its kind, the bytes of its data,
// its source and goal sizes, its scale and its shape properties. The pixel size of a JPEG or
// PNG picture is read from the headers of its data (bounded by the data's length).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "document/model/Handles.h"

namespace qv {

// Picture kinds of \emfblip, \wmetafile, \jpegblip, \pngblip.
enum TRtfPictureKind : int32_t {
  rpNone = 0,
  rpEmf = 1,
  rpWmf = 2,
  rpJpeg = 3,
  rpPng = 4,
};

// Shape property numbers that the reader keeps.
enum TShapeProperty : int32_t {
  spShapeType = 1,
  spLockAspectRatio = 120,
  spFillColor = 385,
  spFilled = 443,
  spLine = 508,
  spPercentHR = 915,
  spAlignHR = 916,
  spHeightHR = 917,
  spWidthHR = 918,
  spStandardHR = 946,
  spNoShadeHR = 947,
  spHorizRule = 948,
};

using TShapeProperties = std::map<int32_t, int32_t>;

// The shape property number of a name (compared without case); -1 when it is not kept.
int32_t ShapePropertyOfName(const std::string& name);

// Completes the fixed properties of a horizontal line: shape type 1, a height of 30 when it
// is not positive, filled, no line, standard, no shade, horizontal rule.
void InitHorizontalLineParams(TShapeProperties& properties);

class TRtfPicture : public TDocObject {
 public:
  TRtfPicture() = default;
  // Hands what the reader kept to the document object's format: goal size, scale, fit flag
  // and shape properties.
  void FillFormat();
  int32_t Kind = rpNone;
  int32_t MapMode = 0;  // \wmetafile N
  int32_t SourceWidth = 0;  // \picw, \pich
  int32_t SourceHeight = 0;
  int32_t GoalWidth = 0;  // twips
  int32_t GoalHeight = 0;
  int32_t ScaleX = 100;  // percent, 1 to 1000
  int32_t ScaleY = 100;
  uint8_t FitToPage = 0;
  std::string Data;  // the hex data decoded, or the JPEG data
  TShapeProperties Shape;
};

// Kinds of embedded objects (\objemb ... \objocx).
class TRtfObject : public TDocObject {
 public:
  TRtfObject() = default;
  int32_t Kind = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string ClassName;
  std::string Name;
  std::string Data;
  std::unique_ptr<TRtfPicture> Picture;  // the presentation picture of \result
};

// The pixel size of JPEG data (the first frame header) or PNG data (the IHDR chunk); false
// when the data is too short or holds no such header.
bool JpegPixelSize(const std::string& data, int32_t& width, int32_t& height);
bool PngPixelSize(const std::string& data, int32_t& width, int32_t& height);
// The frame of an enhanced metafile header or the box of a placeable metafile header, in
// twips; false when the data has no such header.
bool MetafileTwipsSize(const std::string& data, int32_t kind, int32_t& width, int32_t& height);

// A 1 x 1 white PNG image.
const std::string& WhitePixelPng();

}  // namespace qv
