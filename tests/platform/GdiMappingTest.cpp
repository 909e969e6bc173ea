/*
 * Checks how logical coordinates become device pixels, and that shapes, clipping, curves, paths
 * and bitmap transfers land where they should. Two tests walk a table whose rows hold a function
 * that sets up or draws on a shared context, and the points or colours expected afterwards.
 * Because the context is shared, the mapping table saves and restores its state around each row,
 * and the drawing table wipes the surface before each row.
 */
#include <gtest/gtest.h>
#include <functional>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;


TPoint ToDevice(HDC dc, int32_t x, int32_t y) {
  TPoint p{x, y};
  LPtoDP(dc, &p, 1);
  return p;
}

TEST(GdiMapping, ModesExtentsAndOrigins) {
  Surface s(8, 8);
  struct Row {
    const char* Name;
    std::function<void(HDC)> Set;
    TPoint Logical, Device;
  };
  // The screen has 96 pixels per inch.
  const std::vector<Row> table = {
      {"text mode with origins",
       [](HDC dc) {
         SetWindowOrgEx(dc, 10, 20, nullptr);
         SetViewportOrgEx(dc, 1, 2, nullptr);
       },
       {15, 25}, {6, 7}},
      {"twips: 1440 to the inch, y up", [](HDC dc) { SetMapMode(dc, MM_TWIPS); }, {1440, -720}, {96, 48}},
      {"high metric: 0.01 mm, y up", [](HDC dc) { SetMapMode(dc, MM_HIMETRIC); }, {2540, 2540}, {96, -96}},
      {"anisotropic: each axis its own scale",
       [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 50, -200, nullptr);
       },
       {10, 10}, {5, -20}},
      {"isotropic: the smaller scale for both",
       [](HDC dc) {
         // The axes ask for scales of 0.5 and 2.0 and both get the smaller one, so (10, 10) maps
         // to (5, 5).
         SetMapMode(dc, MM_ISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 50, 200, nullptr);
       },
       {10, 10}, {5, 5}},
      {"extents are ignored outside the scalable modes",
       [](HDC dc) {
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 50, 200, nullptr);
       },
       {10, 10}, {10, 10}},
      {"world transform then page",
       [](HDC dc) {
         SetGraphicsMode(dc, GM_ADVANCED);
         XFORM x;
         // Fields not set here keep the identity's values. x becomes 3 - y and y becomes x, so (2,
         // 5) turns into (-2, 2), and the viewport origin then adds 100 to x: (98, 2).
         x.eM11 = 0;
         x.eM12 = 1;
         x.eM21 = -1;
         x.eM22 = 0;
         x.eDx = 3;
         SetWorldTransform(dc, &x);
         SetViewportOrgEx(dc, 100, 0, nullptr);
       },
       {2, 5}, {98, 2}},
  };
  for (const Row& r : table) {
    // Each row starts from the same defaults, since the restore undoes the modes, extents, origins
    // and world transform of the row before.
    const int level = SaveDC(s.Dc);
    r.Set(s.Dc);
    EXPECT_EQ(ToDevice(s.Dc, r.Logical.X, r.Logical.Y), r.Device) << r.Name;
    TPoint back = r.Device;
    DPtoLP(s.Dc, &back, 1);
    EXPECT_EQ(back, r.Logical) << r.Name;
    RestoreDC(s.Dc, level);
  }
  // The world transform needs the advanced mode, and a singular one is refused.
  XFORM scale;
  scale.eM11 = 2;
  EXPECT_FALSE(SetWorldTransform(s.Dc, &scale));
  SetGraphicsMode(s.Dc, GM_ADVANCED);
  XFORM singular;
  singular.eM11 = 0;
  singular.eM22 = 0;
  EXPECT_FALSE(SetWorldTransform(s.Dc, &singular));
  EXPECT_TRUE(SetWorldTransform(s.Dc, &scale));
  EXPECT_EQ(SetGraphicsMode(s.Dc, GM_COMPATIBLE), 0);  // not with a transform in force
  EXPECT_FALSE(SetWindowExtEx(s.Dc, 0, 5, nullptr) && GetMapMode(s.Dc) == MM_ANISOTROPIC);
}

TEST(GdiMapping, ShapesAndClipFollowTheMapping) {
  Surface s(16, 12);
  s.Fill(kWhite);
  SetMapMode(s.Dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.Dc, 1, 1, nullptr);
  SetViewportExtEx(s.Dc, 2, 2, nullptr);
  SelectObject(s.Dc, GetStockObject(BLACK_BRUSH));
  SelectObject(s.Dc, GetStockObject(NULL_PEN));
  Rectangle(s.Dc, 1, 1, 4, 3);  // (2, 2, 8, 6) on the device; without a pen one pixel less
  // Back to MM_TEXT before reading, so that the pixels are looked up in device units and not in
  // units of two.
  SetMapMode(s.Dc, MM_TEXT);
  EXPECT_EQ(s.Mask(kBlack),
            "................|................|..#####.........|..#####.........|..#####.........|"
            "................|................|................|................|................|"
            "................|................");
  SetMapMode(s.Dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.Dc, 1, 1, nullptr);
  SetViewportExtEx(s.Dc, 2, 2, nullptr);
  IntersectClipRect(s.Dc, 0, 0, 4, 4);
  TRect box;
  GetClipBox(s.Dc, &box);
  EXPECT_EQ(box, (TRect{0, 0, 4, 4}));
  SetMapMode(s.Dc, MM_TEXT);
  // The clip stays fixed on the device; asked for in MM_TEXT, the four logical units read as eight
  // pixels.
  GetClipBox(s.Dc, &box);
  EXPECT_EQ(box, (TRect{0, 0, 8, 8}));
}

TEST(GdiMapping, CurvesAndPaths) {
  Surface s(20, 20);
  SelectObject(s.Dc, GetStockObject(BLACK_BRUSH));
  SelectObject(s.Dc, GetStockObject(NULL_PEN));
  struct Row {
    const char* Name;
    std::function<void(HDC)> Draw;
    std::vector<TPoint> Black, White;
  };
  const std::vector<Row> table = {
      {"pie: the upper right quarter, counter-clockwise from the right",
       [](HDC dc) { Pie(dc, 0, 0, 20, 20, 20, 10, 10, 0); },
       {{14, 5}, {11, 8}},
       {{5, 5}, {5, 14}, {14, 14}}},
      {"pie clockwise: the other three quarters",
       [](HDC dc) {
         SetArcDirection(dc, AD_CLOCKWISE);
         // The radials point right to (20, 10) and up to (10, 0). Clockwise from the first to the
         // second goes the long way round. The direction is reset because the next rows use the
         // same context.
         Pie(dc, 0, 0, 20, 20, 20, 10, 10, 0);
         SetArcDirection(dc, AD_COUNTERCLOCKWISE);
       },
       {{5, 5}, {5, 14}, {14, 14}},
       {{14, 5}}},
      {"chord: the segment cut by the chord",
       [](HDC dc) { Chord(dc, 0, 0, 20, 20, 20, 10, 0, 10); },
       {{10, 3}},
       {{10, 16}}},
      {"round rectangle: corners left out",
       [](HDC dc) { RoundRect(dc, 0, 0, 20, 20, 12, 12); },
       {{10, 10}, {1, 10}, {10, 1}},
       {{0, 0}, {19, 19}, {0, 19}}},
      {"poly-polygon: a square with a hole (alternate)",
       [](HDC dc) {
         // The points of both squares lie in one array, which counts splits into 4 and 4. From
         // inside the inner square a ray crosses two edges, so alternate mode leaves it empty.
         const TPoint pts[] = {{2, 2}, {18, 2}, {18, 18}, {2, 18}, {6, 6}, {14, 6}, {14, 14}, {6, 14}};
         const int32_t counts[] = {4, 4};
         PolyPolygon(dc, pts, counts, 2);
       },
       {{3, 3}, {16, 16}},
       {{10, 10}, {0, 0}}},
      {"path of a curve and a line, closed and filled",
       [](HDC dc) {
         BeginPath(dc);
         MoveToEx(dc, 2, 18, nullptr);
         const TPoint curve[] = {{2, 2}, {18, 2}, {18, 18}};
         PolyBezierTo(dc, curve, 3);
         CloseFigure(dc);
         EndPath(dc);
         FillPath(dc);
       },
       {{10, 10}, {10, 16}},
       {{1, 1}, {19, 1}}},
      {"aborted and unfinished paths draw nothing",
       [](HDC dc) {
         BeginPath(dc);
         Rectangle(dc, 0, 0, 20, 20);
         AbortPath(dc);
         // No path is left after the abort, so there is nothing to fill; the next attempt fails
         // because its path is still open.
         EXPECT_FALSE(FillPath(dc));
         BeginPath(dc);
         Rectangle(dc, 0, 0, 20, 20);
         EXPECT_FALSE(FillPath(dc));  // not ended
         EndPath(dc);
         AbortPath(dc);
       },
       {},
       {{10, 10}}},
  };
  for (const Row& r : table) {
    s.Fill(kWhite);
    r.Draw(s.Dc);
    for (const TPoint& p : r.Black) EXPECT_EQ(s.At(p.X, p.Y), kBlack) << r.Name << " at " << p.X << "," << p.Y;
    for (const TPoint& p : r.White) EXPECT_EQ(s.At(p.X, p.Y), kWhite) << r.Name << " at " << p.X << "," << p.Y;
  }
  // Bezier curves go through their ends; the "To" form moves the current position.
  s.Fill(kWhite);
  SelectObject(s.Dc, GetStockObject(BLACK_PEN));
  const TPoint curve[] = {{1, 1}, {1, 18}, {18, 18}, {18, 1}};
  EXPECT_TRUE(PolyBezier(s.Dc, curve, 4));
  EXPECT_FALSE(PolyBezier(s.Dc, curve, 3));
  EXPECT_EQ(s.At(1, 1), kBlack);
  // Halfway along, the curve is at x (1 + 3 * 1 + 3 * 18 + 18) / 8 = 9.5 and y (1 + 3 * 18 + 3 *
  // 18 + 1) / 8 = 13.75, next to this pixel.
  EXPECT_EQ(s.At(10, 14), kBlack);
  MoveToEx(s.Dc, 0, 0, nullptr);
  // The first of the four points is left out because the current position takes its place.
  EXPECT_TRUE(PolyBezierTo(s.Dc, curve + 1, 3));
  TPoint at;
  GetCurrentPositionEx(s.Dc, &at);
  EXPECT_EQ(at, (TPoint{18, 1}));
}

TEST(GdiMapping, SetDIBitsToDeviceCopiesTheGivenScans) {
  Surface s(4, 4);
  s.Fill(kWhite);
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 4;  // bottom-up: scan 0 is the bottom row
  info.bmiHeader.biBitCount = 32;
  // Scans 1 and 2 only: scan 1 red, scan 2 blue.
  const uint32_t bits[4] = {0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF};
  EXPECT_EQ(SetDIBitsToDevice(s.Dc, 1, 0, 2, 4, 0, 0, 1, 2, bits, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(s.At(1, 0), kWhite);               // scan 3: not given
  EXPECT_EQ(s.At(1, 1), RGB(0, 0, 255));       // scan 2
  EXPECT_EQ(s.At(2, 2), RGB(255, 0, 0));       // scan 1
  EXPECT_EQ(s.At(1, 3), kWhite);               // scan 0: not given
  EXPECT_EQ(SetDIBitsToDevice(s.Dc, 0, 0, 2, 2, 0, 0, 0, 0, bits, &info, DIB_RGB_COLORS), 0);
}

}  // namespace
}  // namespace qv::gdi
