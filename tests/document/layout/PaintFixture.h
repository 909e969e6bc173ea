// The painting tests' fixture: the layout fixture's fake fonts scaled by height (a 12-point
// character is 10 x 16 pixels on the screen: ascent 12, descent 4; a blank or hyphen 5
// pixels) with glyphs patterned by their code, an own screen surface, a layout stand-in that
// keeps an update region and records selection rectangles, a spellcheck stand-in, and the
// options saved and restored. Render paints a paragraph's lines on the screen surface or on
// a device bitmap (over the paper and underlay the test sets) and returns the pixels.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "LayoutFixture.h"
#include "TestSupport/PaintImages.h"
#include "document/editing/EditServices.h"
#include "document/layout/LinePaint.h"
#include "document/model/ColorManager.h"
#include "document/structure/Selection.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Lighten.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv::test {

// Rows of the text cells at the origin 4: ascent 12 from y 4, baseline 16.
inline constexpr int32_t kTextTop = 4;
inline constexpr int32_t kBaseline = 16;

class TPaintLayout : public TFakeLayout {
 public:
  bool RectInUpdateRegion(TDoc&, const TRect& r) override {
    if (!Update) return true;
    TRect cut = r;
    return IntersectRectInPlace(cut, *Update) && cut.Top < cut.Bottom;
  }
  void ClipToServiceArea(TDoc&, const TRect& r) override { Selection.push_back(r); }
  std::optional<TRect> Update;
  std::vector<TRect> Selection;
};

class TSpellStandIn : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc& doc, const TDocRange& range) override {
    Checked.push_back(range);
    FlagsDuringCheck = doc.Flag(dfNoPainting) && doc.Flag(dfSpellSlice);
  }
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  bool IsChecking() const override { return Checking; }
  uint32_t Generation() const override { return Gen; }
  bool TakeSpellingChanged() override { return std::exchange(SpellingChanged, false); }
  std::vector<TDocRange> Checked;
  bool SpellingChanged = false;  // the manager's flag: the check added marks
  bool FlagsDuringCheck = false;
  bool Checking = false;
  uint32_t Gen = 7;
};

// An object that fills its rectangle, or throws when asked.
class TFillingObject : public TDocObject {
 public:
  void Paint(gdi::HDC dc, const TRect& rect, TColorRef, int flags) override {
    Flags = flags;
    Rect = rect;
    if (Throw) throw std::runtime_error("object paint failed");
    FillRectWithColor(dc, rect, 0x00FF00);
  }
  bool Throw = false;
  int Flags = -1;
  TRect Rect{};
};

inline constexpr TColorRef kWhite = 0xFFFFFF;

class PaintTest : public LayoutTest {
 protected:
  PaintTest() : savedOptions_(Options()) {
    fonts::TFakeFontSystem& system = fake_.System();
    system.DefaultSpec.ReferenceHeight = 128;
    system.DefaultSpec.PatternedGlyphs = true;
    for (char32_t c : {U'\u00B7', U'\u00B0', U'\u00A4', U'\u2022'}) system.DefaultSpec.Advances[c] = 48;
    fonts::TFakeFontSpec symbol = system.DefaultSpec;
    symbol.Advance = 120;
    symbol.CharSet = 2;
    system.SetSpec("Symbol", symbol);
    system.Rescan();
    fonts_->Refresh();
    surface_.CreateSurface();
    previousSurface_ = SetPaintSurface(&surface_);
    previousDocLayout_ = SetDocLayout(&layout_);
    previousSpell_ = SetSpellHooks(&spell_);
    TOptions& o = Options();
    o.View.SpecSymbols = false;
    o.View.SpecSymbTypesEx = 255;
    o.View.FldShading = 2;
    o.Spellcheck.Flags2 = 0;
    ColorManager().UseSchemePalette();
  }
  ~PaintTest() override {
    SetSpellHooks(previousSpell_);
    SetDocLayout(previousDocLayout_);
    SetPaintSurface(previousSurface_);
    Options() = savedOptions_;
    ColorManager().ApplyScheme();
  }

  static constexpr int32_t kWidth = 240;
  static constexpr int32_t kHeight = 48;

  TColorRef TextColor() { return ColorManager().ActivePalette().Color(ceAutoText) & 0xFFFFFF; }

  // Paints every line of paragraph i (built for the width in layout units when it has no
  // lines) from (x0, y0) down, on the device when device, else on the screen surface.
  TRgbImage Render(int32_t i, bool device, int32_t x0 = 4, int32_t y0 = 4, int32_t width = 1800,
                   int32_t w = kWidth, int32_t h = kHeight) {
    return Render(std::vector<int32_t>{i}, device, x0, y0, width, w, h);
  }
  // The paragraphs one below the other.
  TRgbImage Render(const std::vector<int32_t>& pars, bool device, int32_t x0 = 4, int32_t y0 = 4,
                   int32_t width = 1800, int32_t w = kWidth, int32_t h = kHeight) {
    for (int32_t i : pars)
      if (P(i).LineCount() == 0) BuildLines(P(i), 0, width);
    doc_->SetFlag(dfPreviewRender, device);
    gdi::HDC dc = surface_.Context;
    const uint32_t* bits = surface_.Bits;
    int32_t stride = surface_.Width;
    gdi::HBITMAP bitmap;
    gdi::HGDIOBJ old;
    if (device) {
      gdi::BITMAPINFO info{};
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biBitCount = 32;
      void* memory = nullptr;
      dc = gdi::CreateCompatibleDC(gdi::GetScreenDC());
      bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &memory);
      old = gdi::SelectObject(dc, bitmap);
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      FillRectWithColor(dc, TRect{0, 0, w, h}, paper_);
      bits = static_cast<const uint32_t*>(memory);
      stride = w;
    } else {
      surface_.ClipRect = TRect{0, 0, surface_.Width, surface_.Height};
      surface_.FillRectColor(TRect{0, 0, w, h}, paper_);
    }
    for (const auto& [rect, color] : underlay_) {
      if (device)
        FillRectWithColor(dc, rect, color);
      else
        surface_.FillRectColor(rect, color);
    }
    int32_t y = y0;
    for (int32_t i : pars)
      for (int32_t l = 0; l < P(i).LineCount(); ++l) {
        TLine& line = *LineOf(P(i), l);
        line.Paint(dc, x0, y);
        y += line.PixelHeight();
      }
    gdi::GdiFlush();
    TRgbImage image = ImageFromPixels(bits, stride, w, h);
    if (device) {
      gdi::SelectObject(dc, old);
      gdi::DeleteObject(bitmap);
      gdi::DeleteDC(dc);
    }
    doc_->SetFlag(dfPreviewRender, false);
    return image;
  }

  // Columns of the row (from, to) holding the colour.
  static std::vector<int32_t> ColumnsWith(const TRgbImage& image, int32_t y, TColorRef color) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < image.Width; ++x)
      if (image.At(x, y) == (color & 0xFFFFFF)) xs.push_back(x);
    return xs;
  }
  static int32_t CountColor(const TRgbImage& image, TColorRef color) {
    int32_t n = 0;
    for (int32_t y = 0; y < image.Height; ++y) n += static_cast<int32_t>(ColumnsWith(image, y, color).size());
    return n;
  }
  // Window x of boundary k of line l of paragraph i at the origin 4.
  int32_t X(int32_t i, int32_t k, int32_t l = 0, int32_t x0 = 4) {
    return doc_->ApplyZoomPercent(LineOf(P(i), l)->CharX(k)) + x0;
  }

  // What Render fills before the lines: the paper, then rectangles that box painting would
  // fill (cell shading).
  TColorRef paper_ = kWhite;
  std::vector<std::pair<TRect, TColorRef>> underlay_;
  TOptions savedOptions_;
  TServiceBitmap surface_;
  TServiceBitmap* previousSurface_ = nullptr;
  TPaintLayout layout_;
  IDocLayout* previousDocLayout_ = nullptr;
  TSpellStandIn spell_;
  ISpellHooks* previousSpell_ = nullptr;
};

}  // namespace qv::test
