// Panels, images, bevels and paint boxes: where a panel aligns its children and how its
// frames are drawn, the panel's window style, an image's opacity, placement, stretching and
// palette requests, the bevel shapes pixel by pixel, the paint box's canvas, fonts given to a
// control tree, form descriptions naming these classes, and a golden of them all.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "foundation/Bitmap.h"
#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "foundation/Picture.h"
#include "foundation/Resources.h"
#include "foundation/UiHelpers.h"
#include "framework/SimpleControls.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::simple_controls_test {

// Other tests of the program declare stand-ins of this name in qv::test.
using ::qv::TPanel;

// Captured pixels are 0xRRGGBB; colours are 0xBBGGRR.
uint32_t PixelOf(TColorRef color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
uint32_t SysPixel(int index) { return PixelOf(gdi::GetSysColor(index)); }

// (x, y) lies on the outline of the square from (lo, lo) to (hi, hi).
bool OnSquare(int32_t x, int32_t y, int32_t lo, int32_t hi) {
  return ((x == lo || x == hi) && y >= lo && y <= hi) || ((y == lo || y == hi) && x >= lo && x <= hi);
}

constexpr TColorRef kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00,
                    kYellow = 0x00FFFF;

// A 24-bit bitmap of the size, filled with one colour.
void FillBitmap(TBitmap& bitmap, int32_t width, int32_t height, TColorRef color,
                TPixelFormat format = pf24bit) {
  bitmap.ApplyPixelFormat(format);
  bitmap.ApplySize(width, height);
  bitmap.Canvas().Brush().ApplyColor(color);
  bitmap.Canvas().FillRectangle({0, 0, width, height});
}

class SimpleControls : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form({100, 100, 500, 400});
    form_->SetColor(kWhite);
    Drain();
  }
  void TearDown() override {
    TControlCanvas::ReleaseAllCanvasDCs();
    AppFixture::TearDown();
  }
  // A control on the form (or the parent), freed with it.
  template <class T>
  T* Add(TRect bounds, TWinControl* parent = nullptr) {
    auto* control = new T(nullptr);
    control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    control->SetParent(parent ? parent : form_);
    return control;
  }
  // Paints the form with every child window and captures its client area.
  win::TWindowImage Paint() {
    win::RedrawWindow(form_->Handle(), nullptr, gdi::HRGN(),
                      win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN |
                          win::RDW_UPDATENOW);
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(form_->Handle(), true, image));
    return image;
  }

  TTestForm* form_ = nullptr;
};

// ---- Panels -----------------------------------------------------------------------------

TEST_F(SimpleControls, PanelAlignsChildrenInsideBorderAndBevels) {
  struct TCase {
    TPanelBevel Outer, Inner;
    int32_t BevelWidth, BorderWidth, Inset;
  };
  const TCase cases[] = {
      {bvRaised, bvLowered, 2, 3, 7},  // both bevels and the border
      {bvNone, bvNone, 2, 3, 3},       // the border alone
      {bvLowered, bvNone, 4, 0, 4},    // the outer bevel alone
      {bvNone, bvRaised, 5, 1, 6},     // the inner bevel and the border
  };
  for (const TCase& c : cases) {
    auto* panel = Add<TPanel>({10, 10, 210, 110});
    auto* child = Add<TWinControl>({0, 0, 10, 10}, panel);
    child->SetAlign(alClient);
    // Each setter realigns at once, whatever order they come in.
    panel->SetBevelOuter(c.Outer);
    panel->SetBevelInner(c.Inner);
    panel->SetBevelWidth(c.BevelWidth);
    panel->SetBorderWidth(c.BorderWidth);
    EXPECT_EQ(child->GetBoundsRect(),
              (TRect{c.Inset, c.Inset, 200 - c.Inset, 100 - c.Inset}))
        << c.Outer << " " << c.Inner << " " << c.BevelWidth << " " << c.BorderWidth;
    delete panel;
  }
}

TEST_F(SimpleControls, PanelDefaultsAreARaisedOpaqueButtonFaceContainer) {
  auto* panel = Add<TPanel>({0, 0, 50, 50});
  EXPECT_EQ(panel->ControlStyle(), csAcceptsControls | csCaptureMouse | csClickEvents |
                                       csOpaque | csDoubleClicks);
  EXPECT_EQ(panel->Color(), clBtnFace);
  EXPECT_FALSE(panel->ParentColor());
  EXPECT_EQ(panel->BevelOuter(), bvRaised);
  EXPECT_EQ(panel->BevelInner(), bvNone);
  EXPECT_EQ(panel->BevelWidth(), 1);
  EXPECT_EQ(panel->Alignment(), taCenter);
}

TEST_F(SimpleControls, SingleBorderStyleGivesASunkenClientEdgeAndNoPlainBorder) {
  auto* panel = Add<TPanel>({10, 10, 110, 60});
  panel->HandleNeeded();
  const win::HWND before = panel->Handle();
  EXPECT_EQ(win::GetWindowLongA(before, win::GWL_EXSTYLE) & win::WS_EX_CLIENTEDGE, 0u);
  const auto classStyle = win::GetClassLongPtr(before, win::GCL_STYLE);
  EXPECT_EQ(classStyle & (win::CS_HREDRAW | win::CS_VREDRAW), 0);

  panel->SetBorderStyle(bsSingle);
  panel->HandleNeeded();
  const win::HWND after = panel->Handle();
  EXPECT_NE(win::GetWindowLongA(after, win::GWL_EXSTYLE) & win::WS_EX_CLIENTEDGE, 0u);
  EXPECT_EQ(win::GetWindowLongA(after, win::GWL_STYLE) & win::WS_BORDER, 0u);
  // The edge takes two pixels on every side of the client area.
  EXPECT_EQ(panel->GetClientRect(), (TRect{0, 0, 96, 46}));
}

// The frames move with the panel's size and the caption is centred in them: the whole panel
// is repainted after a resize (a shrink exposes nothing new) and after a caption change.
TEST_F(SimpleControls, PanelRepaintsAllOfItselfWhenResizedOrRecaptioned) {
  auto* panel = Add<TPanel>({10, 10, 110, 60});
  Paint();
  TRect update;
  ASSERT_FALSE(win::GetUpdateRect(panel->Handle(), &update, false));
  panel->SetBounds(10, 10, 80, 40);
  ASSERT_TRUE(win::GetUpdateRect(panel->Handle(), &update, false));
  EXPECT_EQ(update, (TRect{0, 0, 80, 40}));
  Paint();
  panel->SetCaption("Text");
  ASSERT_TRUE(win::GetUpdateRect(panel->Handle(), &update, false));
  EXPECT_EQ(update, (TRect{0, 0, 80, 40}));
}

// The frames from the outside in: outer bevel, border in the panel's colour, inner bevel;
// each frame's bottom-right colour covers its top-right and bottom-left pixels.
TEST_F(SimpleControls, PanelPaintsItsFramesFromTheOutsideIn) {
  win::test::TFakeTextScope text;
  auto* panel = Add<TPanel>({0, 0, 20, 20});
  panel->SetColor(kGreen);
  panel->SetBevelOuter(bvRaised);
  panel->SetBevelInner(bvLowered);
  panel->SetBorderWidth(1);
  const win::TWindowImage image = Paint();
  const uint32_t light = SysPixel(gdi::COLOR_BTNHIGHLIGHT), dark = SysPixel(gdi::COLOR_BTNSHADOW),
                 green = PixelOf(kGreen);
  struct TCase {
    int32_t X, Y;
    uint32_t Pixel;
  };
  const TCase cases[] = {
      {0, 0, light},  {0, 18, light}, {18, 0, light},   // outer: left column, top row
      {19, 0, dark},  {0, 19, dark},  {19, 19, dark},   // its corners go to the shadow
      {10, 19, dark}, {19, 10, dark},                   //
      {1, 1, green},  {18, 18, green},                  // the border
      {2, 2, dark},   {2, 16, dark},  {17, 2, light},   // inner, lowered
      {2, 17, light}, {17, 17, light},                  //
      {3, 3, green},  {10, 10, green}, {16, 16, green}, // the fill
  };
  for (const TCase& c : cases)
    EXPECT_EQ(image.At(c.X, c.Y), c.Pixel) << c.X << "," << c.Y;
}

TEST_F(SimpleControls, ShadedFrameShrinksTheRectangleAndStopsDrawingOffTheCanvas) {
  TBitmap bitmap;
  FillBitmap(bitmap, 10, 10, kWhite);
  TCanvas& canvas = bitmap.Canvas();
  TRect rect{0, 0, 10, 10};
  DrawShadedFrame(canvas, rect, kRed, 2, kBlue);
  EXPECT_EQ(rect, (TRect{2, 2, 8, 8}));
  EXPECT_EQ(canvas.PixelAt(0, 9), kBlue);  // bottom left: the second colour
  EXPECT_EQ(canvas.PixelAt(9, 0), kBlue);
  EXPECT_EQ(canvas.PixelAt(1, 1), kRed);
  EXPECT_EQ(canvas.PixelAt(1, 8), kBlue);
  EXPECT_EQ(canvas.PixelAt(2, 2), kWhite);

  // A width that no canvas could show returns at once, the rectangle shrunk without
  // overflowing; nothing at all for zero and negative widths.
  rect = TRect{0, 0, 10, 10};
  DrawShadedFrame(canvas, rect, kRed, std::numeric_limits<int32_t>::max(), kBlue);
  EXPECT_EQ(rect, (TRect{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                         -std::numeric_limits<int32_t>::max() + 10,
                         -std::numeric_limits<int32_t>::max() + 10}));
  for (const int32_t width : {0, -3}) {
    rect = TRect{0, 0, 10, 10};
    DrawShadedFrame(canvas, rect, kRed, width, kBlue);
    EXPECT_EQ(rect, (TRect{0, 0, 10, 10}));
  }
}

// ---- Images -----------------------------------------------------------------------------

TEST_F(SimpleControls, ImageIsOpaqueOnlyWhenItsPictureCoversIt) {
  struct TCase {
    const char* Name;
    int32_t PictureWidth, PictureHeight;  // 0: no graphic
    bool Stretch, Transparent, Opaque;
  };
  const TCase cases[] = {
      {"smaller, not stretched", 10, 10, false, false, false},
      {"narrower only", 19, 30, false, false, false},
      {"smaller, stretched", 10, 10, true, false, true},
      {"same size", 20, 20, false, false, true},
      {"larger", 30, 30, false, false, true},
      {"transparent", 30, 30, true, true, false},
      {"no graphic", 0, 0, true, false, false},
  };
  for (const TCase& c : cases) {
    auto* image = Add<TImage>({0, 0, 20, 20});
    image->SetStretch(c.Stretch);
    image->SetTransparent(c.Transparent);
    if (c.PictureWidth > 0) {
      TBitmap bitmap;
      FillBitmap(bitmap, c.PictureWidth, c.PictureHeight, kRed);
      image->Picture().SetGraphic(&bitmap);
      EXPECT_EQ(image->Picture().Graphic()->TransparentValue(), c.Transparent) << c.Name;
    }
    EXPECT_EQ((image->ControlStyle() & csOpaque) != 0, c.Opaque) << c.Name;
  }
}

TEST_F(SimpleControls, ImagePlacesItsPictureAtTheCornerCentredOrOverTheClientArea) {
  struct TCase {
    bool Stretch, Center;
    int32_t PictureWidth, PictureHeight;
    TRect Dest;
  };
  const TCase cases[] = {
      {false, false, 4, 6, {0, 0, 4, 6}},
      {false, true, 4, 6, {3, 2, 7, 8}},      // (11 - 4) / 2, (10 - 6) / 2
      {false, true, 14, 15, {-1, -2, 13, 13}},  // halves drop the fraction towards zero
      {true, true, 4, 6, {0, 0, 11, 10}},
  };
  for (const TCase& c : cases) {
    auto* image = Add<TImage>({0, 0, 11, 10});
    image->SetStretch(c.Stretch);
    image->SetCenter(c.Center);
    TBitmap bitmap;
    FillBitmap(bitmap, c.PictureWidth, c.PictureHeight, kRed);
    image->Picture().SetGraphic(&bitmap);
    EXPECT_EQ(image->DestRect(), c.Dest) << c.PictureWidth << "x" << c.PictureHeight;
  }
}

TEST_F(SimpleControls, AutoSizeTakesThePictureSizeAtTheSamePlace) {
  auto* image = Add<TImage>({5, 6, 15, 16});
  TBitmap bitmap;
  FillBitmap(bitmap, 30, 20, kRed);
  image->Picture().SetGraphic(&bitmap);
  EXPECT_EQ(image->GetBoundsRect(), (TRect{5, 6, 15, 16}));
  image->SetAutoSize(true);
  EXPECT_EQ(image->GetBoundsRect(), (TRect{5, 6, 35, 26}));
}

// A picture one pixel wide with a red top row over blue: stretched, it would fill the whole
// height; a destination below 2 pixels either way shows it at its natural size instead.
TEST_F(SimpleControls, StretchedImageBelowTwoPixelsDrawsAtNaturalSize) {
  for (const int32_t width : {1, 2}) {
    auto* image = Add<TImage>({10 * width, 10, 10 * width + width, 30});
    TBitmap bitmap;
    FillBitmap(bitmap, width, 4, kBlue);
    bitmap.Canvas().Brush().ApplyColor(kRed);
    bitmap.Canvas().FillRectangle({0, 0, width, 1});
    image->Picture().SetGraphic(&bitmap);
    image->SetStretch(true);
  }
  const win::TWindowImage image = Paint();
  // Natural size: red, three blue rows, then the form behind the image.
  EXPECT_EQ(image.At(10, 10), PixelOf(kRed));
  EXPECT_EQ(image.At(10, 13), PixelOf(kBlue));
  EXPECT_EQ(image.At(10, 14), PixelOf(kWhite));
  EXPECT_EQ(image.At(10, 29), PixelOf(kWhite));
  // Stretched: the red quarter grows to five rows and blue reaches the bottom.
  EXPECT_EQ(image.At(20, 12), PixelOf(kRed));
  EXPECT_EQ(image.At(21, 20), PixelOf(kBlue));
  EXPECT_EQ(image.At(21, 29), PixelOf(kBlue));
}

TEST_F(SimpleControls, StretchingLeavesTheShownBitmapInItsOwnFormat) {
  auto* image = Add<TImage>({0, 0, 40, 20});
  TBitmap bitmap;
  FillBitmap(bitmap, 2, 2, kGreen, pf32bit);
  image->Picture().SetGraphic(&bitmap);
  image->SetStretch(true);
  const win::TWindowImage painted = Paint();
  EXPECT_EQ(painted.At(0, 0), PixelOf(kGreen));
  EXPECT_EQ(painted.At(39, 19), PixelOf(kGreen));
  auto* shown = dynamic_cast<TBitmap*>(image->Picture().Graphic());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->PixelFormatValue(), pf32bit);
}

TEST_F(SimpleControls, IconHandleIsDrawnInsteadOfThePictureAtNaturalSize) {
  const win::HICON icon = win::LoadIconA(0, win::MakeIntResourceA(win::IDI_WARNING));
  ASSERT_NE(icon, 0u);
  auto* image = Add<TImage>({0, 0, 32, 32});
  TBitmap bitmap;
  FillBitmap(bitmap, 32, 32, kBlue);
  image->Picture().SetGraphic(&bitmap);
  image->SetIconHandle(icon);
  const win::TWindowImage painted = Paint();
  // The icon alone, over the form's white: none of the blue picture shows.
  TBitmap expected;
  FillBitmap(expected, 32, 32, kWhite);
  win::DrawIcon(expected.Canvas().ReadyHandle(), 0, 0, icon);
  int differing = 0, drawn = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t want = PixelOf(expected.Canvas().PixelAt(x, y));
      differing += painted.At(x, y) != want;
      drawn += want != PixelOf(kWhite);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 100);
}

TEST_F(SimpleControls, PaletteChangeAsksTheActiveFormToRealiseIt) {
  ASSERT_TRUE(form_->Active());
  auto* image = Add<TImage>({0, 0, 20, 20});
  image->SetVisible(false);
  TBitmap& bitmap = image->Picture().Bitmap();
  FillBitmap(bitmap, 8, 8, kRed, pf8bit);
  ASSERT_TRUE(bitmap.Palette());
  // Invisible: nothing asked, the mark kept.
  ASSERT_TRUE(bitmap.PaletteModified);
  EXPECT_FALSE(image->DoPaletteChange());
  EXPECT_TRUE(bitmap.PaletteModified);

  win::MSG msg;
  while (win::PeekMessageA(msg, form_->Handle(), win::WM_QUERYNEWPALETTE, win::WM_QUERYNEWPALETTE,
                           win::PM_REMOVE)) {
  }
  image->SetVisible(true);
  EXPECT_TRUE(image->DoPaletteChange());
  EXPECT_FALSE(bitmap.PaletteModified);
  EXPECT_TRUE(win::PeekMessageA(msg, form_->Handle(), win::WM_QUERYNEWPALETTE,
                                win::WM_QUERYNEWPALETTE, win::PM_REMOVE));
  // No mark: nothing to do.
  EXPECT_FALSE(image->DoPaletteChange());

  // A graphic without a palette only loses its mark.
  FillBitmap(bitmap, 8, 8, kRed, pf24bit);
  bitmap.PaletteModified = true;
  EXPECT_FALSE(image->DoPaletteChange());
  EXPECT_FALSE(bitmap.PaletteModified);
  EXPECT_FALSE(win::PeekMessageA(msg, form_->Handle(), win::WM_QUERYNEWPALETTE,
                                 win::WM_QUERYNEWPALETTE, win::PM_REMOVE));
}

// ---- Bevels -----------------------------------------------------------------------------

TEST_F(SimpleControls, BevelShapesDrawTheirLinesPixelByPixel) {
  const uint32_t light = SysPixel(gdi::COLOR_BTNHIGHLIGHT), dark = SysPixel(gdi::COLOR_BTNSHADOW),
                 white = PixelOf(kWhite);
  // Expected pixel at (x, y) of a w x h bevel.
  using TExpect = uint32_t (*)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t first,
                               uint32_t second, uint32_t none);
  struct TCase {
    const char* Name;
    TBevelShape Shape;
    TBevelStyle Style;
    int32_t Width, Height;
    TExpect Expect;
  };
  const TCase cases[] = {
      // An etched frame: the first colour from (0, 0) to (w - 2, h - 2) over the second from
      // (1, 1) to (w - 1, h - 1).
      {"lowered frame", bsFrame, bsLowered, 10, 10,
       [](int32_t x, int32_t y, int32_t, int32_t, uint32_t first, uint32_t second, uint32_t none) {
         return OnSquare(x, y, 0, 8) ? first : OnSquare(x, y, 1, 9) ? second : none;
       }},
      // Two rows, however tall the bevel.
      {"top line", bsTopLine, bsLowered, 12, 9,
       [](int32_t, int32_t y, int32_t, int32_t, uint32_t first, uint32_t second, uint32_t none) {
         return y == 0 ? first : y == 1 ? second : none;
       }},
      {"raised top line, tall", bsTopLine, bsRaised, 7, 40,
       [](int32_t, int32_t y, int32_t, int32_t, uint32_t first, uint32_t second, uint32_t none) {
         return y == 0 ? first : y == 1 ? second : none;
       }},
      // A box: left column and top row in the first colour (bottom left included), right
      // column and bottom row in the second (top right included).
      {"raised box", bsBox, bsRaised, 8, 6,
       [](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t first, uint32_t second,
          uint32_t none) {
         if (x == 0 || (y == 0 && x < w - 1)) return first;
         if (x == w - 1 || y == h - 1) return second;
         return none;
       }},
  };
  std::vector<TBevel*> bevels;
  int32_t left = 0;
  for (const TCase& c : cases) {
    auto* bevel = Add<TBevel>({left, 0, left + c.Width, c.Height});
    bevel->SetShape(c.Shape);
    bevel->SetStyle(c.Style);
    bevels.push_back(bevel);
    left += c.Width + 5;
  }
  const win::TWindowImage image = Paint();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    const uint32_t first = c.Style == bsLowered ? dark : light;
    const uint32_t second = c.Style == bsLowered ? light : dark;
    int wrong = 0;
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) {
        const uint32_t want = c.Expect(x, y, c.Width, c.Height, first, second, white);
        const uint32_t got = image.At(bevels[i]->Left() + x, y);
        if (got != want && wrong++ < 3)
          ADD_FAILURE() << c.Name << " at " << x << "," << y << ": " << std::hex << got
                        << " instead of " << want;
      }
  }
  EXPECT_EQ(bevels[0]->Cursor(), 1);
}

// ---- Paint boxes ------------------------------------------------------------------------

TEST_F(SimpleControls, PaintBoxHandsOnPaintACanvasWithItsFontAndColour) {
  auto* box = Add<TPaintBox>({10, 10, 40, 30});
  box->SetColor(kYellow);
  box->Font().ApplyFaceName("Courier New");
  int calls = 0;
  box->OnPaint = [&](TControl* sender) {
    ++calls;
    EXPECT_EQ(sender, box);
    TCanvas& canvas = box->Canvas();
    EXPECT_EQ(canvas.Brush().ColorValue(), kYellow);
    EXPECT_EQ(canvas.Font().FaceName(), "Courier New");
    canvas.FillRectangle({0, 0, 5, 5});
  };
  const win::TWindowImage image = Paint();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(image.At(10, 10), PixelOf(kYellow));
  EXPECT_EQ(image.At(15, 15), PixelOf(kWhite));
}

// ---- Fonts of a control tree ------------------------------------------------------------

TEST_F(SimpleControls, ControlFontNameGivesCustomControlsTheFaceAndOthersArial) {
  auto* panel = Add<TPanel>({0, 0, 200, 100});
  auto* plain = Add<TWinControl>({5, 5, 50, 30}, panel);  // stands in for a button
  auto* inner = Add<TPanel>({60, 5, 150, 90}, panel);
  auto* innerPlain = Add<TWinControl>({5, 5, 40, 30}, inner);
  auto* innerBevel = Add<TBevel>({5, 40, 40, 60}, inner);
  SetControlFontName(panel, "Tahoma");
  EXPECT_EQ(panel->Font().FaceName(), "Tahoma");
  EXPECT_EQ(panel->Canvas().Font().FaceName(), "Tahoma");
  EXPECT_EQ(plain->Font().FaceName(), "Arial");
  EXPECT_EQ(inner->Font().FaceName(), "Tahoma");
  EXPECT_EQ(inner->Canvas().Font().FaceName(), "Tahoma");
  EXPECT_EQ(innerPlain->Font().FaceName(), "Arial");
  EXPECT_EQ(innerBevel->Font().FaceName(), "Arial");
}

// ---- Form descriptions ------------------------------------------------------------------

class TSimpleDescribed : public TTestForm {
  QV_PUBLISHED(TSimpleDescribed)

 public:
  explicit TSimpleDescribed(TComponent* owner) : TTestForm(owner) {}
  void BoxPaint(TControl*) { ++Paints; }
  TPanel* Panel = nullptr;
  TBevel* Bevel = nullptr;
  TImage* Image = nullptr;
  TPaintBox* Box = nullptr;
  int Paints = 0;
};

const TClassInfo& TSimpleDescribed::StaticClass() {
  static const TFieldInfo fields[] = {
      Field<&TSimpleDescribed::Panel>("Panel"), Field<&TSimpleDescribed::Bevel>("Bevel"),
      Field<&TSimpleDescribed::Image>("Image"), Field<&TSimpleDescribed::Box>("Box")};
  static const TMethodInfo methods[] = {Method<&TSimpleDescribed::BoxPaint>("BoxPaint")};
  static const TClassInfo info =
      ClassInfoOf<TSimpleDescribed, TTestForm>("TSimpleDescribed", {}, fields, methods);
  return info;
}

class TSimpleBadValue : public TTestForm {
  QV_PUBLISHED(TSimpleBadValue)

 public:
  explicit TSimpleBadValue(TComponent* owner) : TTestForm(owner) {}
};

const TClassInfo& TSimpleBadValue::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TSimpleBadValue, TTestForm>("TSimpleBadValue");
  return info;
}

constexpr const char* kDescribedText =
    "object SimpleDescribed: TSimpleDescribed\n"
    "  ClientWidth = 300\n"
    "  ClientHeight = 200\n"
    "  object Panel: TPanel\n"
    "    Width = 100\n"
    "    Height = 50\n"
    "    BevelOuter = bvLowered\n"
    "    BevelInner = bvRaised\n"
    "    BevelWidth = 2\n"
    "    BorderWidth = 4\n"
    "    BorderStyle = bsSingle\n"
    "    Alignment = taLeftJustify\n"
    "    Caption = 'Panel text'\n"
    "    Font.Name = 'Courier New'\n"
    "    TabOrder = 0\n"
    "    object Bevel: TBevel\n"
    "      Width = 20\n"
    "      Height = 10\n"
    "      Shape = bsTopLine\n"
    "      Style = bsRaised\n"
    "    end\n"
    "  end\n"
    "  object Image: TImage\n"
    "    Left = 120\n"
    "    Stretch = True\n"
    "    Center = True\n"
    "    Transparent = True\n"
    "  end\n"
    "  object Box: TPaintBox\n"
    "    Left = 200\n"
    "    Width = 30\n"
    "    Height = 30\n"
    "    OnPaint = BoxPaint\n"
    "  end\n"
    "end\n";

constexpr const char* kBadValueText =
    "object SimpleBadValue: TSimpleBadValue\n"
    "  object Frame: TBevel\n"
    "    Shape = bsCircle\n"
    "  end\n"
    "end\n";

class SimpleControlsRead : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterPersistentClasses(SimpleControlClasses());
    previousHeight_ = FormScalingHeight();
    ResetFormScaling(13);
    for (const char* text : {kDescribedText, kBadValueText}) {
      std::vector<uint8_t> bytes;
      std::string error;
      EXPECT_TRUE(CompileFormText(text, bytes, error)) << error;
      bytes_.push_back(std::move(bytes));
    }
    entries_ = {
        TResourceEntry{"RCDATA", "TSimpleDescribed", bytes_[0].data(),
                       static_cast<uint32_t>(bytes_[0].size())},
        TResourceEntry{"RCDATA", "TSimpleBadValue", bytes_[1].data(),
                       static_cast<uint32_t>(bytes_[1].size())},
    };
    table_ = TResourceTable{entries_.data(), static_cast<int32_t>(entries_.size())};
    previousResources_ = SetExtraResources(&table_);
  }
  void TearDown() override {
    SetExtraResources(previousResources_);
    ResetFormScaling(previousHeight_);
    AppFixture::TearDown();
  }

 private:
  std::vector<std::vector<uint8_t>> bytes_;
  std::vector<TResourceEntry> entries_;
  TResourceTable table_{};
  const TResourceTable* previousResources_ = nullptr;
  int32_t previousHeight_ = 0;
};

TEST_F(SimpleControlsRead, ADescriptionSetsThePublishedValues) {
  auto* form = TForm::Create<TSimpleDescribed>(nullptr);
  controls_.push_back(form);
  ASSERT_NE(form->Panel, nullptr);
  EXPECT_EQ(form->Panel->BevelOuter(), bvLowered);
  EXPECT_EQ(form->Panel->BevelInner(), bvRaised);
  EXPECT_EQ(form->Panel->BevelWidth(), 2);
  EXPECT_EQ(form->Panel->BorderWidth(), 4);
  EXPECT_EQ(form->Panel->BorderStyle(), bsSingle);
  EXPECT_EQ(form->Panel->Alignment(), taLeftJustify);
  EXPECT_EQ(form->Panel->GetCaption(), "Panel text");
  EXPECT_EQ(form->Panel->Font().FaceName(), "Courier New");
  ASSERT_NE(form->Bevel, nullptr);
  EXPECT_EQ(form->Bevel->Parent(), form->Panel);
  EXPECT_EQ(form->Bevel->Shape(), bsTopLine);
  EXPECT_EQ(form->Bevel->Style(), bsRaised);
  ASSERT_NE(form->Image, nullptr);
  EXPECT_TRUE(form->Image->Stretch());
  EXPECT_TRUE(form->Image->Center());
  EXPECT_TRUE(form->Image->Transparent());
  ASSERT_NE(form->Box, nullptr);
  ASSERT_TRUE(form->Box->OnPaint);
  form->Box->OnPaint(form->Box);
  EXPECT_EQ(form->Paints, 1);
}

TEST_F(SimpleControlsRead, AWrongValueFailsWithTheReadersError) {
  try {
    TForm::Create<TSimpleBadValue>(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(e.Message().find("Shape"), std::string::npos) << e.Message();
  }
}

// ---- Golden -----------------------------------------------------------------------------

TEST_F(SimpleControls, PanelsBevelsImagesAndAPaintBoxMatchTheGolden) {
  win::test::TFakeTextScope text;
  form_->SetBounds(100, 100, 360, 250);
  form_->SetColor(0xE8D8C0);  // neither face, highlight nor shadow
  // Panels: raised, lowered with a raised inner bevel, both bevels 2 wide around a border
  // of 3, and a sunken client edge; captions centred whatever the alignment.
  struct TPanelCase {
    TPanelBevel Outer, Inner;
    int32_t BevelWidth, BorderWidth;
    TBorderStyle Border;
    const char* Caption;
  };
  const TPanelCase panels[] = {
      {bvRaised, bvNone, 1, 0, bsNone, "Raised"},
      {bvLowered, bvRaised, 1, 0, bsNone, "Etched"},
      {bvRaised, bvLowered, 2, 3, bsNone, ""},
      {bvNone, bvNone, 1, 0, bsSingle, "Edge"},
  };
  for (int32_t i = 0; i < 4; ++i) {
    const TPanelCase& c = panels[i];
    auto* panel = Add<TPanel>({5 + i * 88, 5, 85 + i * 88, 50});
    panel->SetBevelOuter(c.Outer);
    panel->SetBevelInner(c.Inner);
    panel->SetBevelWidth(c.BevelWidth);
    panel->SetBorderWidth(c.BorderWidth);
    panel->SetBorderStyle(c.Border);
    panel->SetAlignment(taLeftJustify);
    panel->SetCaption(c.Caption);
    if (i == 2) {
      panel->SetColor(0xC0E0FF);
      auto* inside = Add<TWinControl>({0, 0, 1, 1}, panel);
      inside->SetColor(kBlue);
      inside->SetAlign(alClient);
    }
  }
  // The four bevel shapes, lowered above raised.
  const TBevelShape shapes[] = {bsBox, bsFrame, bsTopLine, bsRect};
  for (int32_t s = 0; s < 4; ++s)
    for (int32_t row = 0; row < 2; ++row) {
      auto* bevel = Add<TBevel>({5 + s * 50, 60 + row * 40, 45 + s * 50, 90 + row * 40});
      bevel->SetShape(shapes[s]);
      bevel->SetStyle(row == 0 ? bsLowered : bsRaised);
    }
  // An image at its natural size, centred and stretched: four coloured quarters.
  TBitmap quarters;
  FillBitmap(quarters, 12, 8, kRed);
  quarters.Canvas().Brush().ApplyColor(kGreen);
  quarters.Canvas().FillRectangle({6, 0, 12, 4});
  quarters.Canvas().Brush().ApplyColor(kBlue);
  quarters.Canvas().FillRectangle({0, 4, 6, 8});
  quarters.Canvas().Brush().ApplyColor(kYellow);
  quarters.Canvas().FillRectangle({6, 4, 12, 8});
  for (int32_t i = 0; i < 3; ++i) {
    auto* image = Add<TImage>({5 + i * 50, 150, 45 + i * 50, 180});
    image->Picture().SetGraphic(&quarters);
    image->SetCenter(i == 1);
    image->SetStretch(i == 2);
  }
  auto* box = Add<TPaintBox>({210, 60, 300, 130});
  box->SetColor(0xE0E0E0);
  box->OnPaint = [box](TControl*) {
    TCanvas& canvas = box->Canvas();
    canvas.FillRectangle({0, 0, box->Width(), box->Height()});
    canvas.Pen().ApplyColor(kRed);
    canvas.MoveToPoint(0, 0);
    canvas.LineToPoint(box->Width(), box->Height());
    canvas.TextOutAnsi(4, 4, "Box");
  };
  const win::TWindowImage image = Paint();
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/framework-simple/simple-controls");
}

}  // namespace qv::test::simple_controls_test
