/*
 * Tests text layout, edges, frame controls and system icons by drawing on small in-memory
 * surfaces. Exact results, such as returned heights, adjusted rectangles and single pixels, are
 * checked directly, while whole pictures are compared with golden images. The fixture puts a
 * fixed-width fake font behind the text calls, so expected extents can be written as multiples of
 * the character width and line height. ExtentNot ties the two kinds of check together by finding
 * the area that a call really painted.
 */
#include <string>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/DrawTestSupport.h"

namespace qv::win::test {
namespace {

using qv::test::ExpectMatchesGolden;

constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);
constexpr gdi::COLORREF kBlack = gdi::RGB(0, 0, 0);

class DrawTest : public ::testing::Test {
 protected:
  // Built before the test body and destroyed after it, so the surfaces a test creates live wholly
  // within the fake font's scope.
  TFakeTextScope text_;
};

TEST_F(DrawTest, DrawTextMeasuresLinesBreaksTabsAndPrefixes) {
  struct Case {
    const char16_t* Text;
    UINT Format;
    int32_t Width;  // of the rectangle
    TSize Extent;
  };
  const int32_t c = kCharWidth;
  const int32_t h = kLineHeight;
  // Extents are in characters and lines. In 50 pixels, "one two" takes 42 and fits, but with "
  // three" it would take 78, so the text wraps to 7 characters by 2 lines. With DT_EXPANDTABS,
  // "a\tb" puts b at column 8, which makes 9 characters. A word too long for the rectangle keeps
  // its line whole and widens the result.
  const Case cases[] = {
      {u"abc", DT_SINGLELINE, 100, {3 * c, h}},
      {u"ab\ncd\r\nefg", 0, 100, {3 * c, 3 * h}},
      {u"ab\r\rc", 0, 100, {2 * c, 3 * h}},  // an empty line between two CRs
      {u"ab\n", 0, 100, {2 * c, h}},          // a final break starts no line
      {u"ab\ncd", DT_SINGLELINE, 100, {5 * c, h}},
      {u"one two three", DT_WORDBREAK, 50, {7 * c, 2 * h}},
      {u"one two three", DT_WORDBREAK, 100, {13 * c, h}},
      {u"one two  three", DT_WORDBREAK, 7 * c, {7 * c, 2 * h}},  // blanks at the break dropped
      {u"averyverylongword x", DT_WORDBREAK, 30, {17 * c, 2 * h}},
      {u"one two\nthree", DT_WORDBREAK, 4 * c, {5 * c, 3 * h}},
      {u"a\tb", DT_EXPANDTABS, 100, {8 * c + c, h}},
      {u"a\tb", 0, 100, {3 * c, h}},
      {u"&File", 0, 100, {4 * c, h}},
      {u"&&x", 0, 100, {2 * c, h}},
      {u"a&", 0, 100, {c, h}},
      {u"&File", DT_NOPREFIX, 100, {5 * c, h}},
      {u"&File", DT_HIDEPREFIX, 100, {4 * c, h}},
      {u"", 0, 100, {0, h}},
  };
  TDrawSurface s(8, 8);
  for (const Case& k : cases) {
    // The origin is away from zero and the bottom far below the text, so the checks show that left
    // and top stay while right and bottom shrink to the text.
    TRect r{5, 7, 5 + k.Width, 300};
    const int height = DrawTextW(s.Dc, k.Text, -1, &r, k.Format | DT_CALCRECT);
    // Narrowing unit by unit is enough for the failure message, since the case texts are plain
    // ASCII.
    const std::string name(k.Text, k.Text + std::char_traits<char16_t>::length(k.Text));
    EXPECT_EQ(height, k.Extent.cy) << name;
    EXPECT_EQ(r.Width(), k.Extent.cx) << name;
    EXPECT_EQ(r.Height(), k.Extent.cy) << name;
    EXPECT_EQ(r.Left, 5) << name;
    EXPECT_EQ(r.Top, 7) << name;
  }
  // With no differing pixel, ExtentNot returns its starting value: left and top at the surface
  // size, right and bottom at 0.
  EXPECT_EQ(s.ExtentNot(kWhite), (TRect{8, 8, 0, 0}));  // measuring draws nothing
  // The ANSI form reads the system code page; bad arguments give 0.
  TRect r{0, 0, 100, 100};
  // The byte 0xE9 must become one character, giving three characters in all.
  EXPECT_EQ(DrawTextA(s.Dc, "ab\xe9", 3, &r, DT_CALCRECT), h);
  EXPECT_EQ(r.Width(), 3 * c);
  EXPECT_EQ(DrawTextW(s.Dc, u"a", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(gdi::HDC(), u"a", 1, &r, 0), 0);
}

// What DT_CALCRECT gives is what the text covers when painted on an opaque background, for
// every alignment of the wrapped lines' widest one.
TEST_F(DrawTest, CalcRectEqualsThePaintedExtent) {
  const char16_t* text = u"one two three four five six";
  for (UINT format : {DT_WORDBREAK, DT_WORDBREAK | DT_EXPANDTABS, DT_WORDBREAK | DT_NOCLIP}) {
    TDrawSurface s(120, 80);
    // An opaque background fills whole character cells. The glyph boxes alone are a pixel narrower
    // than the advance, so without it the painted extent would fall short of the measured one.
    gdi::SetBkMode(s.Dc, gdi::OPAQUE);
    gdi::SetBkColor(s.Dc, gdi::RGB(0, 0, 255));
    // Eleven characters fit across. The lines become "one two", "three four" and "five six", so
    // the widest has 10 characters and the measured width is 60 pixels, not the 66 offered.
    TRect measured{3, 4, 3 + 11 * kCharWidth, 80};
    DrawTextW(s.Dc, text, -1, &measured, format | DT_CALCRECT);
    TRect painted{3, 4, 3 + 11 * kCharWidth, 80};
    DrawTextW(s.Dc, text, -1, &painted, format);
    EXPECT_EQ(s.ExtentNot(kWhite), measured) << format;
    EXPECT_EQ(measured.Height(), 3 * kLineHeight);
  }
}

TEST_F(DrawTest, PrefixUnderlinesItsCharacterUnlessHiddenOrOff) {
  struct Case {
    UINT Format;
    int32_t UnderlineFrom, UnderlineTo;  // columns of the underline row, -1 for none
    int32_t Width;                       // of the drawn text
  };
  // In "N&am" the marker is dropped and the a becomes the second character, so its underline
  // covers columns 6 to 11. With DT_NOPREFIX the ampersand is drawn as a fourth character.
  const Case cases[] = {
      {0, 6, 12, 3 * kCharWidth},
      {DT_HIDEPREFIX, -1, -1, 3 * kCharWidth},
      {DT_NOPREFIX, -1, -1, 4 * kCharWidth},
  };
  for (const Case& k : cases) {
    TDrawSurface s(40, 16);
    TRect r{0, 0, 40, 16};
    DrawTextW(s.Dc, u"N&am", -1, &r, k.Format);
    std::vector<int32_t> underline;
    // The underline lies one row below the first row under the ascent, at y = 10.
    for (int32_t x = 0; x < 40; ++x)
      if (s.At(x, kAscent + 1) == kBlack) underline.push_back(x);
    if (k.UnderlineFrom < 0) {
      EXPECT_TRUE(underline.empty()) << k.Format;
    } else {
      ASSERT_FALSE(underline.empty()) << k.Format;
      EXPECT_EQ(underline.front(), k.UnderlineFrom);
      EXPECT_EQ(underline.back(), k.UnderlineTo - 1);
      EXPECT_EQ(underline.size(), static_cast<size_t>(k.UnderlineTo - k.UnderlineFrom));
    }
    // Glyph boxes are one pixel narrower than the advance.
    EXPECT_EQ(s.ExtentNot(kWhite).Right, k.Width - 1) << k.Format;
  }
}

TEST_F(DrawTest, TextPlacementAndClippingMatchTheGolden) {
  TDrawSurface s(200, 150);
  gdi::SetBkMode(s.Dc, gdi::TRANSPARENT);
  const gdi::HBRUSH frame = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
  // The red frame is drawn first and shows the rectangle in the golden. The rectangle is taken by
  // value, so each call works on its own copy.
  auto draw = [&](const char16_t* text, TRect r, UINT format) {
    gdi::FrameRect(s.Dc, &r, frame);
    DrawTextW(s.Dc, text, -1, &r, format);
  };
  draw(u"Left aligned words wrap", {4, 4, 64, 44}, DT_WORDBREAK);
  draw(u"Centred words wrap here", {70, 4, 130, 44}, DT_WORDBREAK | DT_CENTER);
  draw(u"Right words wrap too", {136, 4, 196, 44}, DT_WORDBREAK | DT_RIGHT);
  draw(u"&Middle", {4, 50, 96, 80}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // This box is 8 pixels high for a 12-pixel line and 60 wide for 19 characters of 6, so the text
  // is cut on both axes. The next one is also too small, but DT_NOCLIP lets the text run out.
  draw(u"Clipped at the edge", {100, 50, 160, 58}, DT_SINGLELINE);
  draw(u"Not clipped", {100, 66, 130, 74}, DT_SINGLELINE | DT_NOCLIP);
  draw(u"a\tb\tc\nab\tc", {4, 90, 196, 146}, DT_EXPANDTABS);
  gdi::DeleteObject(frame);
  ExpectMatchesGolden(s.Image(), "golden/draw/text");
}

TEST_F(DrawTest, EdgesDrawTheirRingsFillAndAdjust) {
  // A raised edge: light then highlight at the top left, dark shadow then shadow at the bottom
  // right, the bottom and right lines covering the shared corners.
  const gdi::COLORREF light = gdi::GetSysColor(gdi::COLOR_3DLIGHT);
  const gdi::COLORREF hilite = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
  const gdi::COLORREF shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
  const gdi::COLORREF dark = gdi::GetSysColor(gdi::COLOR_3DDKSHADOW);
  const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
  TDrawSurface s(6, 6, kBlack);
  TRect r{0, 0, 6, 6};
  ASSERT_TRUE(DrawEdge(s.Dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST));
  // The raised edge has two rings of one pixel, so each side moves in by 2.
  EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
  const std::vector<gdi::COLORREF> expected = {
      light, light,  light,  light,  light,  dark,  //
      light, hilite, hilite, hilite, shadow, dark,  //
      light, hilite, face,   face,   shadow, dark,  //
      light, hilite, face,   face,   shadow, dark,  //
      light, shadow, shadow, shadow, shadow, dark,  //
      dark,  dark,   dark,   dark,   dark,   dark};
  EXPECT_EQ(s.Pixels(), expected);
  // Adjusting moves only the drawn sides, by the rings drawn.
  struct Case {
    UINT Edge, Flags;
    TRect After;
  };
  // Two-ring edges move a drawn side by 2 and BDR_RAISEDINNER moves it by 1. For EDGE_BUMP with
  // BF_BOTTOM, only the bottom goes from 30 to 28. Without BF_ADJUST the box stays, although the
  // edge is drawn.
  const Case cases[] = {
      {EDGE_SUNKEN, BF_RECT | BF_ADJUST, {12, 12, 28, 28}},
      {BDR_RAISEDINNER, BF_RECT | BF_ADJUST, {11, 11, 29, 29}},
      {EDGE_ETCHED, BF_TOP | BF_LEFT | BF_ADJUST, {12, 12, 30, 30}},
      {EDGE_BUMP, BF_BOTTOM | BF_ADJUST, {10, 10, 30, 28}},
      {EDGE_RAISED, BF_RECT, {10, 10, 30, 30}},
  };
  for (const Case& k : cases) {
    TDrawSurface t(40, 40);
    TRect box{10, 10, 30, 30};
    ASSERT_TRUE(DrawEdge(t.Dc, &box, k.Edge, k.Flags));
    EXPECT_EQ(box, k.After) << k.Edge << " " << k.Flags;
  }
  EXPECT_FALSE(DrawEdge(s.Dc, nullptr, EDGE_RAISED, BF_RECT));
}

TEST_F(DrawTest, EdgesAndFrameControlsMatchTheGolden) {
  TDrawSurface s(240, 116, gdi::GetSysColor(gdi::COLOR_BTNFACE));
  int32_t x = 4;
  for (UINT edge : {EDGE_RAISED, EDGE_SUNKEN, EDGE_ETCHED, EDGE_BUMP, UINT{BDR_RAISEDINNER},
                    UINT{BDR_SUNKENOUTER}}) {
    TRect r{x, 4, x + 30, 24};
    DrawEdge(s.Dc, &r, edge, BF_RECT);
    x += 36;
  }
  x = 4;
  // Buttons: push (up, pushed, checked), check boxes and radio buttons (plain, checked,
  // inactive and checked, pushed).
  const UINT push[] = {0, DFCS_PUSHED, DFCS_CHECKED};
  for (UINT state : push) {
    TRect r{x, 30, x + 30, 50};
    DrawFrameControl(s.Dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | state);
    x += 36;
  }
  x = 4;
  const UINT marks[] = {0, DFCS_CHECKED, DFCS_CHECKED | DFCS_INACTIVE, DFCS_PUSHED};
  for (UINT state : marks) {
    TRect check{x, 56, x + 13, 69};
    DrawFrameControl(s.Dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | state);
    TRect radio{x + 16, 56, x + 28, 68};
    DrawFrameControl(s.Dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | state);
    x += 36;
  }
  x = 4;
  for (UINT kind : {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT}) {
    TRect r{x, 74, x + 16, 90};
    DrawFrameControl(s.Dc, &r, DFC_SCROLL, kind);
    TRect pushed{x + 18, 74, x + 34, 90};
    // The kinds are consecutive numbers, so odd ones show the inactive look and even ones the
    // pushed look; one row covers both states.
    DrawFrameControl(s.Dc, &pushed, DFC_SCROLL, kind | (kind % 2 ? DFCS_INACTIVE : DFCS_PUSHED));
    x += 38;
  }
  x = 4;
  for (UINT kind : {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONRESTORE,
                    DFCS_CAPTIONHELP}) {
    TRect r{x, 96, x + 16, 110};
    DrawFrameControl(s.Dc, &r, DFC_CAPTION, kind);
    TRect other{x + 18, 96, x + 34, 110};
    DrawFrameControl(s.Dc, &other, DFC_CAPTION, kind | (kind % 2 ? DFCS_INACTIVE : DFCS_PUSHED));
    x += 38;
  }
  // x is not reset: the menu marks continue the caption row. Five captions of 38 pixels bring x to
  // 194, and the last mark ends at 237, within the 240-pixel surface.
  for (UINT kind : {DFCS_MENUCHECK, DFCS_MENUBULLET, DFCS_MENUARROW}) {
    TRect r{x, 96, x + 13, 109};
    DrawFrameControl(s.Dc, &r, DFC_MENU, kind);
    x += 15;
  }
  ExpectMatchesGolden(s.Image(), "golden/draw/frame-controls");
}

TEST_F(DrawTest, FrameControlsAdjustAndRefuseUnknownKinds) {
  TDrawSurface s(40, 40);
  TRect r{5, 5, 35, 25};
  ASSERT_TRUE(DrawFrameControl(s.Dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
  // The push button's border takes 2 pixels on each side; without DFCS_ADJUSTRECT, as below, the
  // rectangle is left alone.
  EXPECT_EQ(r, (TRect{7, 7, 33, 23}));
  r = {5, 5, 35, 25};
  ASSERT_TRUE(DrawFrameControl(s.Dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH));
  EXPECT_EQ(r, (TRect{5, 5, 35, 25}));
  // A check box is the square of the shorter side, centred.
  TDrawSurface t(40, 40, kBlack);
  r = {0, 0, 40, 20};
  ASSERT_TRUE(DrawFrameControl(t.Dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK));
  // The shorter side is 20, so the square starts at (40 - 20) / 2 = 10 and ends at 30.
  EXPECT_EQ(t.ExtentNot(kBlack), (TRect{10, 0, 30, 20}));
  // An unknown control type fails, and so does an unknown kind within a known type.
  EXPECT_FALSE(DrawFrameControl(s.Dc, &r, 9, 0));
  EXPECT_FALSE(DrawFrameControl(s.Dc, &r, DFC_CAPTION, 7));
  EXPECT_FALSE(DrawFrameControl(s.Dc, &r, DFC_SCROLL, 5));
  EXPECT_FALSE(DrawFrameControl(s.Dc, nullptr, DFC_BUTTON, 0));
}

TEST_F(DrawTest, SystemIconsAtBothSizes) {
  const uintptr_t ids[] = {IDI_HAND, IDI_EXCLAMATION, IDI_ASTERISK, IDI_QUESTION, IDI_APPLICATION};
  TDrawSurface s(5 * 36, 56, gdi::RGB(0, 128, 128));
  int32_t x = 2;
  for (uintptr_t id : ids) {
    const HICON icon = LoadIconA(0, MakeIntResourceA(id));
    ASSERT_NE(icon, 0u) << id;
    // Both character forms give the same handle, so a system icon is shared and not loaded twice.
    EXPECT_EQ(LoadIconW(0, MakeIntResourceW(id)), icon);
    ASSERT_TRUE(DrawIcon(s.Dc, x, 2, icon));
    // The small picture goes below the large one, in the same 36-pixel column.
    ASSERT_TRUE(DrawIconEx(s.Dc, x + 8, 38, icon, kSmallIconSize, kSmallIconSize));
    x += 36;
  }
  // The pictures stay in their squares and leave the corners alone.
  EXPECT_EQ(s.At(2, 2), gdi::RGB(0, 128, 128));
  EXPECT_EQ(s.At(2 + 31, 2 + 31), gdi::RGB(0, 128, 128));
  // Row 36 lies in the gap between the large icon, which ends at row 33, and the small one, which
  // starts at row 38.
  EXPECT_EQ(s.At(2, 36), gdi::RGB(0, 128, 128));
  ExpectMatchesGolden(s.Image(), "golden/draw/icons");
  EXPECT_EQ(LoadIconA(0, MakeIntResourceA(32517)), 0u);
  // A non-zero instance asks for a program's own resource, which is refused even when the id is
  // that of a system icon.
  EXPECT_EQ(LoadIconA(1, MakeIntResourceA(IDI_HAND)), 0u);
  EXPECT_FALSE(DrawIcon(s.Dc, 0, 0, 0));
  EXPECT_EQ(IDI_ERROR, IDI_HAND);
}

}  // namespace
}  // namespace qv::win::test
