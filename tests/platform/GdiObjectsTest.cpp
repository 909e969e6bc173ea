/*
 * Exercises the drawing layer's object handles, device contexts, system colours and palettes
 * through its public calls. Objects are created, selected into a context and selected out again
 * before they are deleted, because a context, or a saved state of it, blocks deletion. Screen
 * metrics and system colours are shared by the whole process, so the tests that change them set
 * them again before they end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

TEST(GdiObjects, HandlesAreTypedAndGoStaleWhenDeleted) {
  const HPEN pen = CreatePen(PS_DASH, 2, RGB(1, 2, 3));
  ASSERT_TRUE(pen);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  LOGPEN log;
  ASSERT_EQ(GetObject(pen, sizeof(log), &log), static_cast<int>(sizeof(log)));
  EXPECT_EQ(log.lopnStyle, PS_DASH);
  EXPECT_EQ(log.lopnWidth.X, 2);
  EXPECT_EQ(log.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObject(pen, 2, &log), 0);  // too small a record
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_FALSE(DeleteObject(pen));
  // A new object in the freed slot gets another handle value.
  const HBRUSH brush = CreateSolidBrush(0);
  EXPECT_NE(brush.Value, pen.Value);
  // The old value wrapped in the general handle type must not resolve to the brush made since, or
  // code holding a deleted pen would draw with somebody else's object.
  EXPECT_EQ(GetObjectType(HGDIOBJ(pen.Value)), 0u);
  DeleteObject(brush);
  EXPECT_EQ(GetObjectType(HGDIOBJ(0x12345678)), 0u);
  // 17 is no hatch style, and a refused creation gives the null handle.
  EXPECT_EQ(CreateHatchBrush(17, 0), HBRUSH());
}

TEST(GdiObjects, StockObjectsSurviveDeletion) {
  const HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  // Deleting a stock object reports success but leaves it alone, so callers can delete whatever
  // they were given.
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
  LOGFONTA font;
  ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font),
            static_cast<int>(sizeof(font)));
  EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
  EXPECT_EQ(font.lfHeight, -11);
  uint16_t entries = 0;
  // For a palette GetObject writes just the 16-bit number of entries, hence a result of 2 bytes.
  EXPECT_EQ(GetObject(GetStockObject(DEFAULT_PALETTE), sizeof(entries), &entries), 2);
  EXPECT_EQ(entries, 20);
  // 9 falls in the gap between NULL_PEN (8) and OEM_FIXED_FONT (10).
  EXPECT_FALSE(GetStockObject(9));
}

TEST(GdiObjects, SelectedObjectsCannotBeDeletedAndBitmapsLiveInOneContext) {
  Surface s(2, 2);
  const HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  const HGDIOBJ old = SelectObject(s.Dc, brush);
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(DeleteObject(brush));
  // The saved state records the brush as selected, which gives it a second holder besides the
  // current state.
  const int level = SaveDC(s.Dc);
  SelectObject(s.Dc, old);
  EXPECT_FALSE(DeleteObject(brush));  // a saved state still holds it
  // Restoring makes the brush current again and drops the saved state, so one more SelectObject is
  // enough to free it.
  RestoreDC(s.Dc, level);
  EXPECT_EQ(GetCurrentObject(s.Dc, OBJ_BRUSH), HGDIOBJ(brush));
  SelectObject(s.Dc, old);
  EXPECT_TRUE(DeleteObject(brush));

  EXPECT_FALSE(DeleteObject(s.Bitmap));
  const HDC other = CreateCompatibleDC(HDC());
  // The bitmap is still selected in the surface's context, and it may be in only one context at a
  // time.
  EXPECT_FALSE(SelectObject(other, s.Bitmap));
  EXPECT_EQ(GetObjectType(other), OBJ_MEMDC);
  EXPECT_FALSE(DeleteObject(other));  // contexts go with DeleteDC
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_FALSE(DeleteDC(GetScreenDC()));
}

TEST(GdiObjects, SaveAndRestoreBringBackAttributes) {
  Surface s(1, 1);
  SetTextColor(s.Dc, RGB(1, 1, 1));
  SetViewportOrgEx(s.Dc, 5, 5, nullptr);
  EXPECT_EQ(SaveDC(s.Dc), 1);
  SetTextColor(s.Dc, RGB(2, 2, 2));
  SetViewportOrgEx(s.Dc, 0, 0, nullptr);
  EXPECT_EQ(SaveDC(s.Dc), 2);
  SetTextColor(s.Dc, RGB(3, 3, 3));
  EXPECT_TRUE(RestoreDC(s.Dc, 1));  // also drops level 2
  EXPECT_EQ(GetTextColor(s.Dc), RGB(1, 1, 1));
  TPoint origin;
  GetViewportOrgEx(s.Dc, &origin);
  EXPECT_EQ(origin, (TPoint{5, 5}));
  // Going back to level 1 used that level up as well, so nothing is left to restore.
  EXPECT_FALSE(RestoreDC(s.Dc, 1));
  // Levels count from 1, and negative numbers count back from the latest save; 0 is neither.
  EXPECT_FALSE(RestoreDC(s.Dc, 0));
  // The result is the previous mode, with 0 for failure; the mode in force stays as it was.
  EXPECT_EQ(SetBkMode(s.Dc, 7), 0);  // invalid mode
  EXPECT_EQ(GetBkMode(s.Dc), OPAQUE);
}

TEST(GdiObjects, DeviceCapsAndScreenMetrics) {
  const HDC screen = GetScreenDC();
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  SetScreenMetrics(1024, 768, 120);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 120);
  // 1024 / 120 * 25.4 = 216.7, rounded to 217.
  EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), 217);  // 1024 / 120 inch in mm
  TRect box;
  EXPECT_EQ(GetClipBox(screen, &box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{0, 0, 1024, 768}));
  SetScreenMetrics(1920, 1080, 96);
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);  // the screen stand-in has no pixels
}

TEST(GdiObjects, SystemColoursAndTheirBrushes) {
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // An index outside the table gives 0, which is also the value of black, so the result alone
  // doesn't tell an error.
  EXPECT_EQ(GetSysColor(99), 0u);
  // Fetched before the colour changes, to show below that the same handle follows the new colour.
  const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  const int index = COLOR_BTNFACE;
  const COLORREF pink = RGB(255, 192, 203);
  ASSERT_TRUE(SetSysColors(1, &index, &pink));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), pink);
  LOGBRUSH log;
  GetObject(face, sizeof(log), &log);
  EXPECT_EQ(log.lbColor, pink);
  EXPECT_TRUE(DeleteObject(face));  // a stock brush: nothing happens
  ResetSysColors();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
}

TEST(GdiObjects, PalettesAndPaletteIndexColours) {
  LOGPALETTE log;
  log.palNumEntries = 2;
  log.palPalEntry[1] = PALETTEENTRY{10, 20, 30, 0};
  const HPALETTE pal = CreatePalette(&log);
  ASSERT_TRUE(pal);
  // Without a buffer the call only reports how many entries the palette has.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 2u);
  // The colour misses entry 1 by 2, 1 and 3 in red, green and blue.
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(12, 19, 33)), 1u);
  Surface s(1, 1);
  const HPALETTE old = SelectPalette(s.Dc, pal, false);
  EXPECT_EQ(RealizePalette(s.Dc), 0u);
  // The index is looked up in the palette selected into the context, so the pixel takes the colour
  // of entry 1.
  SetPixel(s.Dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(s.At(0, 0), RGB(10, 20, 30));
  EXPECT_FALSE(DeleteObject(pal));
  SelectPalette(s.Dc, old, false);
  EXPECT_TRUE(DeleteObject(pal));
  log.palNumEntries = 0;
  EXPECT_FALSE(CreatePalette(&log));
  const HPALETTE halftone = CreateHalftonePalette(HDC());
  EXPECT_EQ(GetPaletteEntries(halftone, 0, 0, nullptr), 256u);
  DeleteObject(halftone);
}

}  // namespace
}  // namespace qv::gdi
