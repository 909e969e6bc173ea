// The page canvas over cairo: each call forwarded to a cairo context (kept beside the print
// layer's own PDF writer for comparison and as a fall-back). Text goes through cairo-ft from
// the face's own file bytes, one cluster per glyph giving its character.
#include <cairo-ft.h>
#include <cairo.h>

#include <cstring>
#include <string>

#include "platform/print/PrintInternal.h"

namespace qv::print::detail {

namespace {

// Encodes one code point as one to four bytes: the lead byte holds the length mark and the top
// bits, and each later byte holds six more bits under 0x80. For example, U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void CairoAppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Matrix, path, colour and clip live in the cairo context, so Save and Restore cover them all. The
// canvas itself keeps only scratch buffers for text.
class TCairoCanvas final : public IPageCanvas {
 public:
  explicit TCairoCanvas(cairo_t* cr) : cr_(cr) {}

  void Save() override { cairo_save(cr_); }
  void Restore() override { cairo_restore(cr_); }
  TCanvasMatrix GetMatrix() const override {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Same order as cairo_matrix_init takes in SetMatrix, so a matrix read here can be put back
    // unchanged.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  }
  void SetMatrix(const TCanvasMatrix& m) override {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    // Replaces the current matrix, unlike Translate, Scale and Rotate, which multiply into it.
    cairo_set_matrix(cr_, &c);
  }
  void Translate(double x, double y) override { cairo_translate(cr_, x, y); }
  void Scale(double sx, double sy) override { cairo_scale(cr_, sx, sy); }
  void Rotate(double radians) override { cairo_rotate(cr_, radians); }
  void DeviceToUserDistance(double& dx, double& dy) const override {
    // Applies the inverse of the matrix without its translation, in place.
    cairo_device_to_user_distance(cr_, &dx, &dy);
  }
  void NewPath() override { cairo_new_path(cr_); }
  void NewSubPath() override { cairo_new_sub_path(cr_); }
  void MoveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
  void LineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
  }
  void ArcNegative(double xc, double yc, double radius, double a1, double a2) override {
    // Runs towards decreasing angles: cairo lowers a2 by full turns until it is below a1. A
    // current point is first joined to the arc's start by a line.
    cairo_arc_negative(cr_, xc, yc, radius, a1, a2);
  }
  void ClosePath() override { cairo_close_path(cr_); }
  void Rectangle(double x, double y, double width, double height) override {
    cairo_rectangle(cr_, x, y, width, height);
  }
  void SetSourceRgb(double r, double g, double b) override { cairo_set_source_rgb(cr_, r, g, b); }
  void SetFillRule(bool evenOdd) override {
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  }
  void SetLineWidth(double width) override { cairo_set_line_width(cr_, width); }
  void SetDash(const double* dashes, int count, double offset) override {
    cairo_set_dash(cr_, dashes, count, offset);
  }
  // Fill, Stroke and Clip consume the path; the Preserve forms keep it for a further call.
  void Fill() override { cairo_fill(cr_); }
  void FillPreserve() override { cairo_fill_preserve(cr_); }
  void Stroke() override { cairo_stroke(cr_); }
  void StrokePreserve() override { cairo_stroke_preserve(cr_); }
  // Intersects with the clip in force, so only a Restore widens it again.
  void Clip() override { cairo_clip(cr_); }

  void PaintImage(const TCanvasImage& image, bool smooth) override {
    const int w = image.Width, h = image.Height;
    // Each row copy below trusts this count. The cast makes the product size_t, so large pictures
    // do not overflow int.
    if (w <= 0 || h <= 0 || image.Pixels.size() != static_cast<size_t>(w) * h) return;
    cairo_surface_t* img =
        cairo_image_surface_create(image.HasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(img);
      uint8_t* dst = cairo_image_surface_get_data(img);
      // cairo may pad its rows beyond w * 4 bytes, hence a copy per row.
      const int stride = cairo_image_surface_get_stride(img);
      for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * stride, image.Pixels.data() + static_cast<size_t>(y) * w,
                    static_cast<size_t>(w) * 4);
      cairo_surface_mark_dirty(img);
      cairo_set_source_surface(cr_, img, 0, 0);
      // The filter belongs to the pattern that the line above has just created, so it has to be
      // set after it.
      cairo_pattern_set_filter(cairo_get_source(cr_), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
      cairo_rectangle(cr_, 0, 0, w, h);
      cairo_fill(cr_);
    }
    // The context's source pattern holds its own reference, so the pixels outlive this one.
    cairo_surface_destroy(img);
  }

  void ShowGlyphs(TPrintFace& face, double em, const TCanvasGlyph* glyphs, size_t count) override {
    // Made on first use and kept in the face, so later calls with the same face reuse it.
    if (!face.Cairo) face.Cairo = cairo_ft_font_face_create_for_ft_face(face.Face, 0);
    glyphs_.clear();
    clusters_.clear();
    utf8_.clear();
    for (size_t i = 0; i < count; ++i) {
      const size_t before = utf8_.size();
      CairoAppendUtf8(utf8_, glyphs[i].Char);
      glyphs_.push_back(cairo_glyph_t{glyphs[i].Id, glyphs[i].X, glyphs[i].Y});
      // The cluster's length is in bytes, not characters: 'A' then U+20AC gives {1, 1} and {3, 1}
      // over four bytes of text. cairo requires the clusters to add up to exactly the text and
      // glyphs passed.
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(utf8_.size() - before), 1});
    }
    cairo_set_font_face(cr_, face.Cairo);
    cairo_set_font_size(cr_, em);
    cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t(0));
  }

 private:
  // Borrowed: neither referenced nor destroyed here, so the context must outlive the canvas.
  cairo_t* cr_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string utf8_;
};

}  // namespace

std::unique_ptr<IPageCanvas> MakeCairoCanvas(cairo_t* cr) {
  return std::make_unique<TCairoCanvas>(cr);
}

}  // namespace qv::print::detail
