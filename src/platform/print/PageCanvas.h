// The drawing interface the page player draws a printed page through. Its semantics are a
// vector canvas's: y grows downwards, a current transform maps user space to the canvas's
// device space (the page in points once the caller has set its scale), Save/Restore keep and
// put back the whole state (transform, clip, colour, line width, dash, fill rule; never the
// path), and one current path is built in user space, each point transformed by the
// transform in effect when it is added.
//
// Two canvases implement it: one over cairo (PrintCairo.cpp), kept for comparison and as a
// fall-back, and the PDF writer's own (PdfWriter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct FT_FaceRec_* FT_Face;

namespace qv::print::detail {

// A face loaded from a font's own file bytes, kept for the process: the whole file (a
// collection holds several faces; Index is the face's), the FreeType face and, once a cairo
// canvas asks for it, cairo's.
struct TPrintFace {
  std::vector<uint8_t> Bytes;
  uint32_t Index = 0;
  FT_Face Face = nullptr;
  cairo_font_face_t* Cairo = nullptr;
};

// An affine transform in cairo's order: x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct TCanvasMatrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};

// this applied first, then next.
TCanvasMatrix MultiplyCanvas(const TCanvasMatrix& first, const TCanvasMatrix& next);

// A picture of Width x Height pixels, rows from the top, each 0xAARRGGBB with the colour
// premultiplied by the alpha. Opaque pictures (HasAlpha false) ignore the alpha byte.
struct TCanvasImage {
  int32_t Width = 0;
  int32_t Height = 0;
  bool HasAlpha = false;
  std::vector<uint32_t> Pixels;
};

// One glyph of a text run: the face's glyph id, its origin in user space, and the character
// it stands for (what a reader of the file gets back as text).
struct TCanvasGlyph {
  uint32_t Id = 0;
  double X = 0;
  double Y = 0;
  char32_t Char = 0;
};

class IPageCanvas {
 public:
  virtual ~IPageCanvas() = default;

  virtual void Save() = 0;
  virtual void Restore() = 0;

  virtual TCanvasMatrix GetMatrix() const = 0;
  virtual void SetMatrix(const TCanvasMatrix& m) = 0;
  virtual void Translate(double x, double y) = 0;
  virtual void Scale(double sx, double sy) = 0;
  virtual void Rotate(double radians) = 0;
  // A distance in device units expressed in user units (the transform's translation left out).
  virtual void DeviceToUserDistance(double& dx, double& dy) const = 0;

  virtual void NewPath() = 0;
  virtual void NewSubPath() = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  // An arc of the circle around (xc, yc) from angle a1 to a2, turning towards smaller angles
  // (a line joins it to the current point when there is one).
  virtual void ArcNegative(double xc, double yc, double radius, double a1, double a2) = 0;
  virtual void ClosePath() = 0;
  virtual void Rectangle(double x, double y, double width, double height) = 0;

  virtual void SetSourceRgb(double r, double g, double b) = 0;
  virtual void SetFillRule(bool evenOdd) = 0;
  virtual void SetLineWidth(double width) = 0;
  virtual void SetDash(const double* dashes, int count, double offset) = 0;

  virtual void Fill() = 0;  // fills and clears the path
  virtual void FillPreserve() = 0;
  virtual void Stroke() = 0;
  virtual void StrokePreserve() = 0;
  virtual void Clip() = 0;  // narrows the clip to the path and clears it

  // The picture over the rectangle (0, 0, Width, Height) of user space; smooth asks for a
  // smoothed stretch, else its pixels are kept.
  virtual void PaintImage(const TCanvasImage& image, bool smooth) = 0;
  // Glyphs of the face at em user units to the em, in the source colour.
  virtual void ShowGlyphs(TPrintFace& face, double em, const TCanvasGlyph* glyphs, size_t count) = 0;
};

}  // namespace qv::print::detail
