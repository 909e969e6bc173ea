/*
 * Checks that pens, brushes and fonts with equal descriptions share one counted cache entry, and
 * that the GDI handle in it lives until the last user lets go. The first tests work on the hash
 * and the cache directly; the later ones go through the wrapper objects, whose setters can move an
 * object to another entry and report a change through OnChange. The last test adds a canvas to
 * follow a change of system colours: the canvas gives up its pen and brush, and the handles are
 * then made anew.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Canvas.h"
#include "foundation/GdiCache.h"
#include "foundation/GraphicsTestSupport.h"
#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

// For each byte the 16-bit hash is rotated left by 5 and the byte is xored in, starting from 0.
// With {1, 2} that gives 1, then 32 ^ 2 = 34. With {0x80, 0, 0} it gives 0x0080, 0x1000, 0x0002; a
// plain shift would have lost the bit at the third byte.
TEST(ResourceHash, RotatesWithinSixteenBits) {
  struct Case {
    std::vector<uint8_t> Bytes;
    uint16_t Hash;
  };
  const Case cases[] = {
      {{1}, 1},
      {{1, 2}, (1 << 5) ^ 2},
      {{0x80, 0}, 0x1000},
      {{0x80, 0, 0}, 0x0002},  // bit 12 rotated by 5 comes round to bit 1
      {{0xFF, 0xFF}, static_cast<uint16_t>((0xFF << 5) ^ 0xFF)},
  };
  for (const Case& c : cases) EXPECT_EQ(ResourceHash(c.Bytes.data(), c.Bytes.size()), c.Hash);
}

TEST(ResourceMan, EqualDescriptionsShareOneEntryUntilTheLastRelease) {
  TResourceMan cache(sizeof(TPenDescription));
  TPenDescription red;
  red.Color = 0xFF;
  TPenDescription blue;
  blue.Color = 0xFF0000;
  TResource* a = cache.Acquire(&red);
  TResource* b = cache.Acquire(&red);
  TResource* c = cache.Acquire(&blue);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(cache.Head(), c);  // newest first
  EXPECT_EQ(a->UseCount, 2);
  // The hash runs over the raw bytes of the description, so padding and unused bytes must also be
  // set alike for equal descriptions to hash alike.
  EXPECT_EQ(a->Hash, ResourceHash(&red, sizeof(red)));

  // The entry gets a real pen so that its deletion can be observed. The handle is copied because
  // the entry itself is gone after the last release.
  a->Handle = gdi::CreatePen(gdi::PS_SOLID, 1, 0xFF);
  const gdi::HGDIOBJ handle = a->Handle;
  // Two acquisitions need two releases: this one takes the count from 2 to 1 and leaves the entry
  // and its pen alone.
  cache.Release(a);
  EXPECT_EQ(cache.EntryCount(), 2);
  EXPECT_NE(gdi::GetObjectType(handle), 0u);
  cache.Release(b);
  EXPECT_EQ(cache.EntryCount(), 1);
  EXPECT_EQ(gdi::GetObjectType(handle), 0u);  // deleted with its entry
  // A null entry is accepted and changes nothing.
  cache.Release(nullptr);
  cache.Release(c);
  EXPECT_EQ(cache.EntryCount(), 0);
}

// A GDI font has no colour (LOGFONT has no field for it), so the colour stays outside the shared
// entry and each font keeps its own.
TEST(Font, FontsDifferingOnlyInColourShareOneHandle) {
  TFont a, b;
  a.ApplyFaceName("Arial");
  b.ApplyFaceName("Arial");
  a.ApplyHeight(-13);
  b.ApplyHeight(-13);
  a.ApplyColor(0x0000FF);
  b.ApplyColor(0x00FF00);
  EXPECT_EQ(a.Resource(), b.Resource());
  EXPECT_EQ(a.Handle(), b.Handle());
  EXPECT_TRUE(a.Handle());
  EXPECT_NE(a.ColorValue(), b.ColorValue());
}

TEST(Font, ChangingOneOfTwoSharingFontsNotifiesOnceAndLeavesTheOther) {
  TFont a, b;
  b.Assign(&a);
  const gdi::HFONT shared = a.Handle();
  TResource* entry = a.Resource();
  int calls = 0;
  a.OnChange = [&](TGraphicsObject&) { ++calls; };
  // Both style bits go in with one call, hence one notification. The font moves to another entry
  // instead of altering the shared one, which is why b still finds its old entry and handle.
  a.ApplyStyleBits(fsBold | fsItalic);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(a.Resource(), entry);
  EXPECT_EQ(b.Resource(), entry);
  EXPECT_EQ(b.Handle(), shared);
  EXPECT_NE(a.Handle(), shared);
}

TEST(Font, SettersThatKeepTheValueDoNotNotify) {
  TFont f;
  f.ApplyFaceName("Times New Roman");
  f.ApplyHeight(-16);
  f.ApplyStyleBits(fsUnderline);
  f.ApplyCharset(238);
  f.ApplyColor(0x123456);
  // The handler is attached after the attributes are set, so the changes made above are not
  // counted.
  int calls = 0;
  f.OnChange = [&](TGraphicsObject&) { ++calls; };
  f.ApplyFaceName("Times New Roman");
  f.ApplyHeight(-16);
  // At 96 pixels per inch 12 points are 12 * 96 / 72 = 16 pixels, which is the height already set.
  f.ApplyPointSize(12);
  f.ApplyStyleBits(fsUnderline);
  f.ApplyCharset(238);
  f.ApplyColor(0x123456);
  f.ApplyFaceName("");  // empty: ignored
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.FaceName(), "Times New Roman");

  TPen p;
  int penCalls = 0;
  p.OnChange = [&](TGraphicsObject&) { ++penCalls; };
  // Black and width 1 are what a new pen already has, so neither call is a change.
  p.ApplyColor(0);
  p.ApplyWidth(1);
  p.ApplyWidth(-1);  // negative: ignored
  EXPECT_EQ(penCalls, 0);
  EXPECT_EQ(p.WidthValue(), 1);
}

TEST(Font, DefaultsPointSizeAndLongFaceNames) {
  // The heights below hold at 96 pixels per inch only: 8 points are 10.67 and give -11, 10 points
  // are 13.33 and give -13, 12 points are exactly 16.
  ASSERT_EQ(ScreenPixelsPerInch(), 96);
  TFont f;
  EXPECT_EQ(f.FaceName(), "MS Shell Dlg 2");
  EXPECT_EQ(f.HeightValue(), -11);  // 8 points
  EXPECT_EQ(f.CharsetValue(), gdi::DEFAULT_CHARSET);
  EXPECT_EQ(f.ColorValue(), 0x80000008u);
  f.ApplyHeight(-16);
  EXPECT_EQ(f.PointSize(), 12);
  f.ApplyPointSize(10);
  EXPECT_EQ(f.HeightValue(), -13);
  f.ApplyPointSize(12);
  EXPECT_EQ(f.HeightValue(), -16);

  // A LOGFONT face name has room for 32 characters including the terminating zero, so 31 of the 40
  // remain.
  const std::string forty(40, 'x');
  f.ApplyFaceName(forty);
  EXPECT_EQ(f.FaceName(), std::string(31, 'x'));
}

TEST(Font, HandleCarriesTheAttributesAndResolvesTheDefaultFace) {
  TFont f;
  // "Default" is a placeholder name that is replaced by the real face when the handle is made.
  f.ApplyFaceName("Default");
  f.ApplyStyleBits(fsBold | fsStrikeOut);
  // A positive height is passed on with its sign; GDI takes it as cell height, a negative one as
  // character height.
  f.ApplyHeight(20);
  gdi::LOGFONTA log;
  ASSERT_EQ(gdi::GetObject(f.Handle(), sizeof(log), &log), static_cast<int>(sizeof(log)));
  EXPECT_STREQ(log.lfFaceName, "MS Shell Dlg 2");
  EXPECT_EQ(log.lfHeight, 20);
  EXPECT_EQ(log.lfWeight, gdi::FW_BOLD);
  EXPECT_EQ(log.lfItalic, 0);
  EXPECT_EQ(log.lfStrikeOut, 1);
  EXPECT_EQ(log.lfCharSet, gdi::DEFAULT_CHARSET);
}

TEST(Font, AdoptedHandleIsDeletedWithTheLastFontUsingIt) {
  gdi::LOGFONTA log;
  log.lfHeight = -21;
  log.lfWeight = 800;
  log.lfItalic = 1;
  log.lfUnderline = 2;  // only exactly 1 counts
  log.lfCharSet = 204;
  std::strcpy(log.lfFaceName, "Courier New");
  const gdi::HFONT handle = gdi::CreateFontIndirectA(&log);
  {
    TFont f;
    // The font takes over ownership of the handle and reads its attributes back from it: weight
    // 800 counts as bold, and the underline value 2 is not taken as underlined.
    f.AssignHandle(handle);
    EXPECT_EQ(f.Handle(), handle);
    EXPECT_EQ(f.HeightValue(), -21);
    EXPECT_EQ(f.StyleBits(), fsBold | fsItalic);
    EXPECT_EQ(f.CharsetValue(), 204);
    EXPECT_EQ(f.FaceName(), "Courier New");
    // The description handed out carries no handle, although the font goes on using the adopted
    // one.
    EXPECT_EQ(f.GetDescription().Handle, 0u);
  }
  EXPECT_EQ(gdi::GetObjectType(handle), 0u);

  // An unreadable handle gives the default description.
  const TFontDescription d = FontRecordFromHandle(gdi::HFONT(12345));
  // The whole record is compared byte by byte, so the unused tail of the face name must match as
  // well.
  EXPECT_EQ(std::memcmp(&d, &DefaultFontDescription(), sizeof(d)), 0);
}

TEST(Brush, ClearMakesWhiteAndAColourMakesSolidAgain) {
  TBrush b;
  b.ApplyColor(0x00FF00);
  b.ApplyStyle(bsClear);
  EXPECT_EQ(b.StyleValue(), bsClear);
  EXPECT_EQ(b.ColorValue(), 0x00FFFFFFu);
  gdi::LOGBRUSH log;
  ASSERT_TRUE(gdi::GetObject(b.Handle(), sizeof(log), &log));
  EXPECT_EQ(log.lbStyle, gdi::BS_NULL);
  // A clear brush has no colour of its own, so giving it one also has to bring the style back to
  // solid.
  b.ApplyColor(0x0000FF);
  EXPECT_EQ(b.StyleValue(), bsSolid);
  ASSERT_TRUE(gdi::GetObject(b.Handle(), sizeof(log), &log));
  EXPECT_EQ(log.lbStyle, gdi::BS_SOLID);
  EXPECT_EQ(log.lbColor, 0x0000FFu);
}

TEST(Brush, PatternBrushUntilAnotherAttributeIsSet) {
  // The bitmap is declared before the brush and so outlives it.
  gfx_test::TTestBitmap pattern(8, 8);
  TBrush b;
  b.ApplyBitmap(&pattern);
  EXPECT_EQ(b.BitmapValue(), &pattern);
  gdi::LOGBRUSH log;
  ASSERT_TRUE(gdi::GetObject(b.Handle(), sizeof(log), &log));
  EXPECT_EQ(log.lbStyle, gdi::BS_PATTERN);
  b.ApplyColor(0x00FFFFFF);  // the description without the pattern
  EXPECT_EQ(b.BitmapValue(), nullptr);
  ASSERT_TRUE(gdi::GetObject(b.Handle(), sizeof(log), &log));
  EXPECT_EQ(log.lbStyle, gdi::BS_SOLID);
}

TEST(SysColorObjects, PensAndBrushesAreRemadeWithTheNewColours) {
  // The high bit marks the low part as a system colour index instead of an RGB value.
  const TColorRef shadow = 0x80000000u | gdi::COLOR_BTNSHADOW;
  TPen pen;
  pen.ApplyColor(shadow);
  TBrush brush;
  brush.ApplyColor(shadow);
  TPen plain;
  plain.ApplyColor(0x0000FF);
  const gdi::HPEN plainHandle = plain.Handle();

  gdi::gdi_test::Surface s(2, 2);
  TCanvas canvas;
  canvas.AttachHandle(s.Dc);
  canvas.AssignPen(&pen);
  // Makes the canvas select the pen and its brush into the surface's context, so that the refresh
  // meets objects in use.
  canvas.RequireState(csPenValid | csBrushValid);

  gdi::LOGPEN lp;
  ASSERT_TRUE(gdi::GetObject(pen.Handle(), sizeof(lp), &lp));
  EXPECT_EQ(lp.lopnColor, gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  const TColorRef newColor = 0x00123456;
  const int index = gdi::COLOR_BTNSHADOW;
  gdi::SetSysColors(1, &index, &newColor);
  // GDI does not delete an object that is still selected into a context, so canvases must drop
  // theirs before the old handles go. The cleared state bits make the canvas select again at its
  // next use.
  RefreshSysColorObjects();
  EXPECT_EQ(canvas.StateValue() & (csPenValid | csBrushValid), 0);  // deselected first
  ASSERT_TRUE(gdi::GetObject(pen.Handle(), sizeof(lp), &lp));
  EXPECT_EQ(lp.lopnColor, newColor);
  gdi::LOGBRUSH lb;
  ASSERT_TRUE(gdi::GetObject(brush.Handle(), sizeof(lb), &lb));
  EXPECT_EQ(lb.lbColor, newColor);
  EXPECT_EQ(plain.Handle(), plainHandle);  // ordinary colours keep their handles
  EXPECT_EQ(ResolveSysColor(shadow), newColor);
  EXPECT_EQ(ResolveSysColor(0x00ABCDEF), 0x00ABCDEFu);
  // System colours are shared by the whole process, so the later tests need them put back.
  gdi::ResetSysColors();
}

}  // namespace
}  // namespace qv
