/*
 * Checks what TCanvas, TBitmapCanvas and TMetafileCanvas put on a device context and when they
 * select pen, brush and font into it. Drawing goes to a small Surface or bitmap, and Mask turns
 * the result into text, one group per row from the top, with # where a pixel has the given colour.
 * StateValue shows which objects are currently selected: a drawing call selects what it needs, and
 * changing an object drops it again. Bitmap canvases obtain their context on demand, while a
 * metafile canvas hands its recording to its sink when it is destroyed.
 */
#include <gtest/gtest.h>

#include "foundation/Canvas.h"
#include "foundation/GraphicsTestSupport.h"
#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {
namespace {

using gdi::RGB;
using gdi::gdi_test::Surface;
using gfx_test::TFakeRenderer;
using gfx_test::TTestBitmap;

constexpr TColorRef kWhite = RGB(255, 255, 255);
constexpr TColorRef kBlack = RGB(0, 0, 0);
constexpr TColorRef kRed = RGB(255, 0, 0);
constexpr TColorRef kGreen = RGB(0, 255, 0);
constexpr TColorRef kBlue = RGB(0, 0, 255);

class CanvasTest : public ::testing::Test {
 protected:
  // Starts each test with a white surface and counts both notifications, so that a test can tell
  // drawing calls from calls that only measure or move.
  void SetUp() override {
    s_.Fill(kWhite);
    canvas_.AttachHandle(s_.Dc);
    canvas_.OnChanging = [this](TCanvas&) { ++changing_; };
    canvas_.OnChange = [this](TCanvas&) { ++changed_; };
  }
  // Members are destroyed in reverse order: the canvas goes first, then the surface whose context
  // it uses, and the renderer last.
  TFakeRenderer renderer_;
  Surface s_{9, 6};
  TCanvas canvas_;
  int changing_ = 0;
  int changed_ = 0;
};

TEST_F(CanvasTest, ObjectsAreSelectedOnlyWhenAnOperationNeedsThem) {
  EXPECT_EQ(canvas_.StateValue(), csHandleValid);
  canvas_.Brush().ApplyColor(kRed);
  // Right and bottom are exclusive, so this covers columns 1 and 2 of row 1. The brush is selected
  // only now, as the state before and after shows.
  canvas_.FillRectangle(TRect{1, 1, 3, 2});
  EXPECT_EQ(canvas_.StateValue(), csHandleValid | csBrushValid);
  EXPECT_EQ(gdi::GetCurrentObject(s_.Dc, gdi::OBJ_BRUSH), canvas_.Brush().Handle());
  EXPECT_EQ(s_.Mask(kRed), ".........|.##......|.........|.........|.........|.........");
  EXPECT_EQ(changing_, 1);
  EXPECT_EQ(changed_, 1);

  canvas_.Pen().ApplyColor(kBlue);
  canvas_.MoveToPoint(0, 3);  // no notification, no pen
  EXPECT_EQ(changed_, 1);
  EXPECT_FALSE(canvas_.StateValue() & csPenValid);
  // A line leaves out its end point: from (0, 3) to (4, 3) it sets columns 0 to 3.
  canvas_.LineToPoint(4, 3);
  EXPECT_EQ(s_.Mask(kBlue), ".........|.........|.........|####.....|.........|.........");
  EXPECT_EQ(gdi::GetROP2(s_.Dc), gdi::R2_COPYPEN);

  // Puts the stock objects back but keeps the context attached, so only csHandleValid remains.
  canvas_.DeselectObjects();
  EXPECT_EQ(canvas_.StateValue(), csHandleValid);
  EXPECT_EQ(gdi::GetCurrentObject(s_.Dc, gdi::OBJ_PEN), gdi::HGDIOBJ(StockPen()));
}

TEST_F(CanvasTest, ChangingTheFontBetweenOutputsSelectsTheStockFontInBetween) {
  canvas_.Font().ApplyColor(kBlack);
  canvas_.TextOutAnsi(0, 0, "a");
  const gdi::HFONT first = canvas_.Font().Handle();
  EXPECT_EQ(gdi::GetCurrentObject(s_.Dc, gdi::OBJ_FONT), gdi::HGDIOBJ(first));
  // The old font is still selected at this point. The canvas swaps in the stock font at once,
  // which lets the old handle be deleted; a font in use by a context could not be freed properly.
  canvas_.Font().ApplyHeight(-20);
  EXPECT_EQ(gdi::GetCurrentObject(s_.Dc, gdi::OBJ_FONT), gdi::HGDIOBJ(StockFont()));
  EXPECT_EQ(gdi::GetObjectType(first), 0u);  // its entry died and the handle could go
  canvas_.TextOutAnsi(3, 0, "b");
  EXPECT_EQ(gdi::GetCurrentObject(s_.Dc, gdi::OBJ_FONT), gdi::HGDIOBJ(canvas_.Font().Handle()));

  // A colour change alone reselects too, with the new text colour.
  canvas_.Font().ApplyColor(kGreen);
  // The text colour is set on the context together with the font. Clearing the flag is what makes
  // the next output apply the new colour.
  EXPECT_FALSE(canvas_.StateValue() & csFontValid);
  canvas_.TextOutAnsi(6, 0, "c");
  EXPECT_EQ(gdi::GetTextColor(s_.Dc), kGreen);
}

TEST_F(CanvasTest, TextInRectFillsWithTheBrushUnlessItIsClear) {
  canvas_.Font().ApplyColor(kBlack);
  canvas_.Brush().ApplyColor(kBlue);
  // Each test glyph is a block two pixels wide in a cell of three. The text is clipped to the
  // three rows of the rectangle, and the brush colours the gaps and the rest of the width.
  canvas_.TextInRect(TRect{0, 0, 9, 3}, 0, 0, "ab");
  EXPECT_EQ(s_.Mask(kBlack), "##.##....|##.##....|##.##....|.........|.........|.........");
  EXPECT_EQ(s_.Mask(kBlue), "..#..####|..#..####|..#..####|.........|.........|.........");

  s_.Fill(kWhite);
  // With a clear brush neither the gaps nor the rest of the rectangle are painted, so the white
  // from before shows through. The text starts at column 3 this time.
  canvas_.Brush().ApplyStyle(bsClear);
  canvas_.TextInRectWide(TRect{0, 0, 9, 3}, 3, 0, u"ab");
  EXPECT_EQ(s_.Mask(kBlack), "...##.##.|...##.##.|...##.##.|.........|.........|.........");
  EXPECT_EQ(s_.Mask(kWhite), "###..#..#|###..#..#|###..#..#|#########|#########|#########");
}

TEST_F(CanvasTest, MeasuringText) {
  // Empty text measures 0 in height too, although a line is 5 high. With the test font each
  // character is 3 wide.
  EXPECT_EQ(canvas_.MeasureText(""), (TSize{0, 0}));
  EXPECT_EQ(canvas_.MeasureText("abc"), (TSize{9, 5}));
  EXPECT_EQ(canvas_.MeasureTextWidth("ab"), 6);
  EXPECT_EQ(canvas_.MeasureTextHeight("ab"), 5);
  EXPECT_EQ(canvas_.LineHeight(), 5);
  EXPECT_EQ(canvas_.MeasureWideTextWidth(u"\u0416\u0416"), 6);
  EXPECT_EQ(changed_, 0);
}

TEST_F(CanvasTest, PixelsClipBoxAndFocusFrame) {
  // The high bit marks a system colour index, which has to be resolved to the real colour before
  // the pixel is set.
  canvas_.PutPixel(2, 1, 0x80000000u | gdi::COLOR_HIGHLIGHT);
  EXPECT_EQ(canvas_.PixelAt(2, 1), gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
  EXPECT_EQ(canvas_.PixelAt(20, 1), gdi::CLR_INVALID);
  EXPECT_EQ(canvas_.ClipBox(), (TRect{0, 0, 9, 6}));

  const auto before = s_.Pixels();
  canvas_.DrawFocusFrame(TRect{1, 1, 8, 5});
  EXPECT_NE(s_.Pixels(), before);
  // The frame is drawn by inverting, so the same call a second time removes it.
  canvas_.DrawFocusFrame(TRect{1, 1, 8, 5});
  EXPECT_EQ(s_.Pixels(), before);
}

TEST_F(CanvasTest, FrameAndPolyline) {
  canvas_.Brush().ApplyColor(kRed);
  // Draws with the brush, not the pen: a border one pixel wide inside columns 0 to 3 and rows 0 to
  // 2, with the middle left alone.
  canvas_.FrameRectangle(TRect{0, 0, 4, 3});
  EXPECT_EQ(s_.Mask(kRed), "####.....|#..#.....|####.....|.........|.........|.........");
  canvas_.Pen().ApplyColor(kBlue);
  const TPoint points[] = {{5, 0}, {8, 0}, {8, 3}};
  // The corner (8, 0) is drawn as the start of the second segment, but the last point (8, 3) is
  // left out, so column 8 ends at row 2.
  canvas_.PolylineThrough(points);
  EXPECT_EQ(s_.Mask(kBlue), ".....####|........#|........#|.........|.........|.........");
}

TEST_F(CanvasTest, DrawGraphicSkipsEmptyPicturesAndColoursFromBrushAndFont) {
  TTestBitmap empty(0, 0);
  canvas_.DrawGraphic(0, 0, &empty);
  canvas_.DrawGraphic(0, 0, nullptr);
  canvas_.StretchGraphic(TRect{0, 0, 2, 2}, nullptr);
  EXPECT_EQ(changing_ + changed_, 0);

  TTestBitmap picture(2, 2);
  picture.Fill(kGreen);
  canvas_.Brush().ApplyColor(kBlue);
  canvas_.Font().ApplyColor(kRed);
  canvas_.DrawGraphic(3, 1, &picture);
  EXPECT_EQ(s_.Mask(kGreen), ".........|...##....|...##....|.........|.........|.........");
  // The context takes its background colour from the brush and its text colour from the font, even
  // though this colour picture shows neither.
  EXPECT_EQ(gdi::GetBkColor(s_.Dc), kBlue);
  EXPECT_EQ(gdi::GetTextColor(s_.Dc), kRed);
  canvas_.StretchGraphic(TRect{5, 0, 9, 4}, &picture);
  // The stretched copy fills columns 5 to 8 of rows 0 to 3 and meets the earlier one at columns 3
  // and 4, which gives six in a row. The empty and null pictures added nothing to the two
  // notifications.
  EXPECT_EQ(s_.Mask(kGreen), ".....####|...######|...######|.....####|.........|.........");
  EXPECT_EQ(changed_, 2);
}

TEST_F(CanvasTest, CopyRectFromStretchesAnotherCanvas) {
  TTestBitmap picture(2, 1);
  picture.Set(0, 0, kRed);
  picture.Set(1, 0, kBlue);
  // Doubling both sides turns each source pixel into a 2x2 block.
  canvas_.CopyRectFrom(TRect{0, 0, 4, 2}, picture.Canvas(), TRect{0, 0, 2, 1});
  EXPECT_EQ(s_.Mask(kRed), "##.......|##.......|.........|.........|.........|.........");
  EXPECT_EQ(s_.Mask(kBlue), "..##.....|..##.....|.........|.........|.........|.........");
}

// A 3x2 picture with the transparent colour (green, also its bottom-left pixel) in a cross
// pattern, copied at 1:1 (MaskBlt path) and stretched to 6x4 (AND / XOR path).
struct TransparentCase {
  bool Stretch;
  // A clear brush leaves the destination visible in the holes; otherwise the holes are painted
  // with the brush.
  bool ClearBrush;
  // Takes the colour from the picture itself, in which case its own mask is requested once. With a
  // colour passed in, the picture makes no mask.
  bool OwnTransparentColor;
  const char* Red;    // destination pixels that show the picture
  const char* Blue;   // destination pixels that show the brush
  const char* White;  // destination pixels left as they were
};

class CopyTransparentTest : public CanvasTest,
                            public ::testing::WithParamInterface<TransparentCase> {};

TEST_P(CopyTransparentTest, LeavesOutTheColour) {
  const TransparentCase& c = GetParam();
  TTestBitmap picture(3, 2);
  picture.Fill(kRed);
  picture.Set(1, 0, kGreen);
  picture.Set(0, 1, kGreen);
  picture.Set(2, 1, kGreen);
  const TColorRef transparent = c.OwnTransparentColor ? picture.TransparentColorValue() : kGreen;
  if (c.ClearBrush) {
    canvas_.Brush().ApplyStyle(bsClear);
  } else {
    canvas_.Brush().ApplyColor(kBlue);
  }
  // Selects the brush beforehand, so that the colours set next are not touched by that step. They
  // are unusual values that the copy must leave as it found them.
  canvas_.RequireState(csBrushValid);
  gdi::SetTextColor(s_.Dc, RGB(1, 2, 3));
  gdi::SetBkColor(s_.Dc, RGB(4, 5, 6));
  const TRect dest = c.Stretch ? TRect{0, 0, 6, 4} : TRect{0, 0, 3, 2};
  canvas_.CopyTransparent(dest, &picture, TRect{0, 0, 3, 2}, transparent);
  EXPECT_EQ(s_.Mask(kRed), c.Red);
  EXPECT_EQ(s_.Mask(kBlue), c.Blue);
  EXPECT_EQ(s_.Mask(kWhite), c.White);
  EXPECT_EQ(picture.masksMade, c.OwnTransparentColor ? 1 : 0);
  EXPECT_EQ(gdi::GetTextColor(s_.Dc), RGB(1, 2, 3));
  EXPECT_EQ(gdi::GetBkColor(s_.Dc), RGB(4, 5, 6));
  EXPECT_EQ(changed_, 1);
}

// Expected masks for a 9x6 surface. The picture's rows are #.# and .#. in red; stretched, each
// pixel doubles, so #.# becomes ##..## on two rows. In the Holes strings the holes and everything
// outside the picture are white, while HolesOnly marks just the holes.
constexpr const char* kNone = ".........|.........|.........|.........|.........|.........";
const char* const kSmallPicture = "#.#......|.#.......|.........|.........|.........|.........";
const char* const kSmallHoles = ".#.######|#.#######|#########|#########|#########|#########";
const char* const kSmallHolesOnly = ".#.......|#.#......|.........|.........|.........|.........";
const char* const kBigPicture = "##..##...|##..##...|..##.....|..##.....|.........|.........";
const char* const kBigHoles = "..##..###|..##..###|##..#####|##..#####|#########|#########";
const char* const kBigHolesOnly = "..##.....|..##.....|##..##...|##..##...|.........|.........";

// The flags come in the order stretch, clear brush, own colour, followed by the red, blue and
// white masks. Where the brush paints the holes, no white is left inside the target, so those rows
// start with dots.
INSTANTIATE_TEST_SUITE_P(
    Paths, CopyTransparentTest,
    ::testing::Values(
        TransparentCase{false, true, true, kSmallPicture, kNone, kSmallHoles},
        TransparentCase{false, true, false, kSmallPicture, kNone, kSmallHoles},
        TransparentCase{false, false, false, kSmallPicture, kSmallHolesOnly,
                        "...######|...######|#########|#########|#########|#########"},
        TransparentCase{true, true, false, kBigPicture, kNone, kBigHoles},
        TransparentCase{true, false, true, kBigPicture, kBigHolesOnly,
                        "......###|......###|......###|......###|#########|#########"}));

TEST(BitmapCanvas, SharingAHandleFreesTheOtherCanvasContext) {
  TTestBitmap first(2, 2);
  TTestBitmap second(first);  // shares the DIB handle
  first.Canvas().RequireState(csHandleValid);
  EXPECT_TRUE(first.Canvas().HandleValue());
  // A bitmap can be selected into only one context at a time, so of the canvases sharing this
  // handle just one may hold a context.
  EXPECT_EQ(BitmapCanvasesWithContext().size(), 1u);
  // Drawing on the second canvas needs the shared handle, and that takes the context away from the
  // first.
  second.Canvas().Brush().ApplyColor(kRed);
  second.Canvas().FillRectangle(TRect{0, 0, 1, 1});
  EXPECT_FALSE(first.Canvas().HandleValue());
  EXPECT_EQ(BitmapCanvasesWithContext().size(), 1u);
  // The pixels were drawn into the shared picture.
  first.Canvas().RequireState(csHandleValid);
  EXPECT_EQ(first.Canvas().PixelAt(0, 0), kRed);
  // Asking for the first canvas's context again has moved the bitmap back, so now the second one
  // has lost its own.
  EXPECT_FALSE(second.Canvas().HandleValue());

  FreeAllBitmapCanvasHandles();
  EXPECT_TRUE(BitmapCanvasesWithContext().empty());
  EXPECT_FALSE(first.Canvas().HandleValue());
}

TEST(BitmapCanvas, WithoutABitmapDrawsNothing) {
  // With no bitmap there is nothing to select, so drawing calls return without a context and the
  // state stays 0.
  TBitmapCanvas canvas(nullptr);
  canvas.FillRectangle(TRect{0, 0, 4, 4});
  canvas.TextOutAnsi(0, 0, "x");
  EXPECT_FALSE(canvas.HandleValue());
  EXPECT_EQ(canvas.StateValue(), 0);
}

// Receives the finished recording from TMetafileCanvas and owns it from then on: the destructor
// deletes the handle. Sizes left at 0 mean that none is given.
class TRecordedMetafile : public IMetafileSink {
 public:
  int32_t MMWidth() override { return mmWidth; }
  int32_t MMHeight() override { return mmHeight; }
  int32_t WidthValue() const override { return width; }
  int32_t HeightValue() const override { return height; }
  void AttachHandle(gdi::HENHMETAFILE m) override { handle = m; }
  ~TRecordedMetafile() override {
    if (handle) gdi::DeleteEnhMetaFile(handle);
  }
  int32_t mmWidth = 0, mmHeight = 0, width = 0, height = 0;
  gdi::HENHMETAFILE handle;
};

TEST(MetafileCanvas, WithoutASizeRecordsTheWholeReferenceDevice) {
  const gdi::HDC screen = gdi::GetScreenDC();
  TRecordedMetafile m;
  { TMetafileCanvas canvas(&m, gdi::HDC()); }
  // The handle arrives only when the canvas is destroyed, which is why the canvas lives in a block
  // of its own.
  ASSERT_TRUE(m.handle);
  gdi::ENHMETAHEADER header;
  ASSERT_TRUE(gdi::GetEnhMetaFileHeader(m.handle, sizeof(header), &header));
  // The frame is measured in hundredths of a millimetre while the device reports whole ones, hence
  // the factor 100: 300 mm gives 30000.
  EXPECT_EQ(header.rclFrame, (TRect{0, 0, gdi::GetDeviceCaps(screen, gdi::HORZSIZE) * 100,
                                    gdi::GetDeviceCaps(screen, gdi::VERTSIZE) * 100}));
}

TEST(MetafileCanvas, RecordsWhatIsDrawnAndPlaysItBack) {
  TRecordedMetafile m;
  m.width = 4;
  m.height = 2;
  {
    TMetafileCanvas canvas(&m, gdi::HDC());
    canvas.Brush().ApplyColor(kRed);
    canvas.FillRectangle(TRect{0, 0, 2, 2});
  }
  ASSERT_TRUE(m.handle);
  gdi::ENHMETAHEADER header;
  ASSERT_TRUE(gdi::GetEnhMetaFileHeader(m.handle, sizeof(header), &header));
  EXPECT_EQ(header.rclBounds, (TRect{0, 0, 3, 1}));  // 4 x 2 pixels
  Surface s(4, 2);
  s.Fill(kBlack);
  // Bounds include their last column and row, so a 4x2 picture ends at 3 and 1. Playing into the
  // same rectangle keeps the scale at 1:1.
  const TRect all{0, 0, 3, 1};
  ASSERT_TRUE(gdi::PlayEnhMetaFile(s.Dc, m.handle, &all));
  EXPECT_EQ(s.Mask(kRed), "##..|##..");
  EXPECT_EQ(s.Mask(kBlack), "..##|..##");  // a metafile has no background of its own
}

// The same canvas calls on a bitmap and recorded into a metafile that is then played: the same
// pixels.
TEST(MetafileCanvas, RecordedCanvasDrawingMatchesDirectDrawing) {
  TFakeRenderer renderer;
  // Covers fill, frame, line, polyline, both kinds of text output and a single pixel. Later shapes
  // overlap earlier ones, so the playback has to keep their order.
  const auto draw = [](TCanvas& c) {
    c.Brush().ApplyColor(kRed);
    c.FillRectangle(TRect{1, 1, 12, 8});
    c.Brush().ApplyColor(kBlue);
    c.FrameRectangle(TRect{10, 4, 22, 14});
    c.Pen().ApplyColor(kGreen);
    c.MoveToPoint(0, 15);
    c.LineToPoint(23, 2);
    const TPoint points[] = {{2, 14}, {8, 10}, {20, 15}};
    c.PolylineThrough(points);
    c.Font().ApplyColor(kBlack);
    c.Brush().ApplyColor(kWhite);
    c.TextOutAnsi(3, 9, "ab");
    c.TextInRect(TRect{14, 0, 20, 4}, 13, 0, "xyz");
    c.PutPixel(23, 15, kBlue);
  };
  Surface direct(24, 16);
  direct.Fill(kBlack);
  {
    TCanvas canvas;
    canvas.AttachHandle(direct.Dc);
    draw(canvas);
    // Detaches the context while canvas and surface both still exist.
    canvas.AttachHandle(gdi::HDC());
  }
  TRecordedMetafile m;
  m.width = 24;
  m.height = 16;
  {
    TMetafileCanvas canvas(&m, gdi::HDC());
    draw(canvas);
  }
  ASSERT_TRUE(m.handle);
  Surface played(24, 16);
  played.Fill(kBlack);
  const TRect all{0, 0, 23, 15};
  ASSERT_TRUE(gdi::PlayEnhMetaFile(played.Dc, m.handle, &all));
  // Compares the whole surface. Both began black, so anything the recording missed or moved would
  // differ.
  EXPECT_EQ(played.Pixels(), direct.Pixels());
  // Two surfaces left black would also be equal; finding red and green proves that something was
  // drawn.
  EXPECT_NE(direct.Mask(kRed).find('#'), std::string::npos);
  EXPECT_NE(direct.Mask(kGreen).find('#'), std::string::npos);
}

}  // namespace
}  // namespace qv
