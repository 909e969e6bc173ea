// Stand-ins for the graphics wrapper tests: a fixed-advance text renderer and a raster picture
// over a DIB section.
#pragma once

#include <memory>

#include "foundation/Canvas.h"
#include "foundation/Graphic.h"
#include "platform/gdi/Gdi.h"

namespace qv::gfx_test {

// Every character is 3 pixels wide: a 2x4 block standing on the baseline, one pixel of space.
// Ascent 4, descent 1.
class TFakeRenderer : public gdi::IGdiTextRenderer {
 public:
  // Installs itself for its own lifetime and restores the renderer it displaced, so nested
  // instances must end in reverse order of their making.
  TFakeRenderer() { previous_ = gdi::SetTextRenderer(this); }
  ~TFakeRenderer() override { gdi::SetTextRenderer(previous_); }
  bool GetTextMetrics(const gdi::LOGFONTA&, gdi::TEXTMETRICA& tm) override {
    tm.tmAscent = 4;
    tm.tmDescent = 1;
    tm.tmHeight = 5;
    return true;
  }
  // The font is ignored, so a text's width is 3 times its number of UTF-16 units, whatever the
  // size or style: "abc" is 9 pixels wide.
  void GetAdvances(const gdi::LOGFONTA&, std::u16string_view text, int32_t* advances) override {
    for (size_t i = 0; i < text.size(); ++i) advances[i] = 3;
  }
  // False means that there is nothing to paint; a space still advances by 3. For the rest, Top 4
  // equals the ascent, so the 4 rows end at the baseline, and the coverage holds 2 * 4 = 8 fully
  // opaque pixels.
  bool RenderGlyph(const gdi::LOGFONTA&, char32_t ch, gdi::TGlyphBitmap& g) override {
    if (ch == U' ') return false;
    g.Left = 0;
    g.Top = 4;
    g.Width = 2;
    g.Height = 4;
    g.Coverage.assign(8, 255);
    return true;
  }

 private:
  gdi::IGdiTextRenderer* previous_ = nullptr;
};

// A 32-bit top-down picture; several pictures may share one DIB handle (as bitmaps sharing an
// image do). The transparent colour is the bottom-left pixel's.
class TTestBitmap : public TBitmapBase {
 public:
  TTestBitmap(int32_t width, int32_t height) : width_(width), height_(height), owner_(true) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // The negative height makes the rows run top-down, so pixel (x, y) is at y * width + x in the
    // bits.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dib_ = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
    bits_ = static_cast<uint32_t*>(bits);
  }
  // Shares the other's handle.
  explicit TTestBitmap(const TTestBitmap& other)
      : width_(other.width_), height_(other.height_), dib_(other.dib_), bits_(other.bits_) {}
  ~TTestBitmap() override {
    // The canvas goes first, because its context may still have the bitmap selected. A picture
    // made by sharing leaves the bitmap alone, so the owner must outlive it.
    canvas_.reset();
    if (mask_) gdi::DeleteObject(mask_);
    if (owner_) gdi::DeleteObject(dib_);
  }

  // Pixels as colour values (red in the low byte).
  void Set(int32_t x, int32_t y, TColorRef c) {
    // Colour values have red in the low byte, DIB pixels have blue there, so the two are swapped:
    // 0x0000FF is stored as 0xFF0000.
    bits_[y * width_ + x] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  void Fill(TColorRef c) {
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x) Set(x, y, c);
  }

  void Draw(TCanvas& canvas, const TRect& r) override {
    TCanvas& own = Canvas();
    // The picture's own context has to exist before its handle can serve as the source.
    own.RequireState(csHandleValid);
    gdi::StretchBlt(canvas.HandleValue(), r.Left, r.Top, r.Width(), r.Height(), own.HandleValue(),
                    0, 0, width_, height_, gdi::SRCCOPY);
  }
  bool IsEmpty() const override { return width_ == 0 || height_ == 0; }
  const TGraphicClass& GraphicClass() const override {
    static const TGraphicClass cls{&TGraphic::StaticClass, []() -> std::unique_ptr<TGraphic> {
                                     return std::make_unique<TTestBitmap>(1, 1);
                                   }};
    return cls;
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  int32_t HeightValue() const override { return height_; }
  int32_t WidthValue() const override { return width_; }
  gdi::HBITMAP HandleValue() override {
    // A bitmap can be selected into one context at a time, so the canvas lets go of it before the
    // handle is given out. CurrentHandle and CanvasHandle leave the context as it is.
    if (canvas_) canvas_->FreeContext();
    return dib_;
  }
  // Made at the first call and then kept, so pixels changed later do not alter the mask; masksMade
  // lets a test count the makings.
  gdi::HBITMAP MaskHandle() override {
    if (!mask_) {
      mask_ = gdi::CreateBitmap(width_, height_, 1, 1, nullptr);
      const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
      const gdi::HGDIOBJ old = gdi::SelectObject(dc, mask_);
      TCanvas& own = Canvas();
      own.RequireState(csHandleValid);
      // When GDI copies colour to monochrome, pixels equal to the source's background colour
      // become 1 and the others 0. The mask is thus 1 where the picture is transparent.
      gdi::SetBkColor(own.HandleValue(), TransparentColorValue());
      gdi::BitBlt(dc, 0, 0, width_, height_, own.HandleValue(), 0, 0, gdi::SRCCOPY);
      // The mask must be deselected before the context is deleted, so that it can be used
      // elsewhere.
      gdi::SelectObject(dc, old);
      gdi::DeleteDC(dc);
      ++masksMade;
    }
    return mask_;
  }
  void ApplyHandleType(int) override {}
  gdi::HBITMAP CurrentHandle() const override { return dib_; }
  gdi::HBITMAP CanvasHandle() override { return dib_; }
  TColorRef TransparentColorValue() override {
    // The rows run top-down, so the bottom-left pixel starts the last row. The swap undoes the one
    // in Set, and the high byte 2 marks a palette-relative RGB value.
    const uint32_t v = bits_[(height_ - 1) * width_];
    return 0x02000000u | ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
  }
  TCanvas& Canvas() override {
    if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
    return *canvas_;
  }
  TBitmapCanvas* CanvasIfMade() const { return canvas_.get(); }

  int masksMade = 0;

 private:
  int32_t width_;
  int32_t height_;
  bool owner_ = false;
  gdi::HBITMAP dib_;
  uint32_t* bits_ = nullptr;
  gdi::HBITMAP mask_;
  std::unique_ptr<TBitmapCanvas> canvas_;
};

}  // namespace qv::gfx_test
