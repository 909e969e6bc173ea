/*
 * Checks the shared format records and the operations on them: comparing, intersecting, filling
 * unset attributes and clearing those equal to a base. kMixed marks an attribute as unset
 * throughout, and the operations change their first argument in place. The remaining tests cover
 * the limits applied to a page setup and what the paragraph format clipboard keeps. The records
 * and the clipboard are shared by the process, so tests that change them set a known state
 * themselves.
 */
#include <gtest/gtest.h>

#include "StreamBuilder.h"
#include "document/model/Document.h"

namespace qv {
namespace {

TEST(Formats, DefaultRecords) {
  const TCharFormat& c = DefaultCharFormat();
  EXPECT_EQ(c[caFont], 0);
  // 24 half-points, which is 12 pt.
  EXPECT_EQ(c[caSize], 24);
  EXPECT_EQ(c[caUnderlineColor], kAutoColor);
  EXPECT_EQ(c[caCharStyle], -1);
  EXPECT_EQ(c[caColor], kAutoColor);
  EXPECT_EQ(c[caHighlight], kAutoColor);
  EXPECT_EQ(c[caHorzScale], 100);
  EXPECT_TRUE(IsCharFormatAllMixed(MixedCharFormat()));
  EXPECT_FALSE(HasMixedCharFormatAttr(c));
  EXPECT_EQ(CharWriterBase()[caFont], kMixed);
  EXPECT_EQ(CharWriterBase()[caSize], kMixed);
  EXPECT_EQ(CharWriterBase()[caBold], 0);
  EXPECT_EQ(BoldDefaultCharFormat()[caBold], 1);

  const TParFormat& p = DefaultParFormat();
  EXPECT_EQ(p[paLineSpacing], 240);
  EXPECT_EQ(p[paMultiple], 1);
  EXPECT_EQ(p[paOutlineLevel], 9);
  EXPECT_EQ(p[paTabs], -1);
  EXPECT_EQ(p[paList], 0);
  EXPECT_TRUE(IsParFormatAllMixed(MixedParFormat()));
  EXPECT_EQ(DefaultCellParFormat()[paTableNesting], 1);
  // The two writer bases leave indents and alignment unset and hold opposite widow control values.
  for (int32_t a : {paFirstIndent, paLeftIndent, paRightIndent, paAlignment}) {
    EXPECT_EQ(ParWriterBaseWidowOn()[a], kMixed);
    EXPECT_EQ(ParWriterBaseWidowOff()[a], kMixed);
  }
  EXPECT_EQ(ParWriterBaseWidowOn()[paWidowControl], 1);
  EXPECT_EQ(ParWriterBaseWidowOff()[paWidowControl], 0);
  EXPECT_EQ(ParWriterBaseWidowOn()[paLineSpacing], 240);

  // The language goes into the plain and the bold record alike. The last call sets 1033 again,
  // because later tests read the same records.
  InitFormatRecords(1031);
  EXPECT_EQ(DefaultCharFormat()[caLanguage], 1031);
  EXPECT_EQ(BoldDefaultCharFormat()[caLanguage], 1031);
  InitFormatRecords(1033);
}

TEST(Formats, FontsOfOneFaceCountAsEqual) {
  test::TFakeFonts fonts;  // 10 and 11: one face, two character sets; 20: another face
  TCharFormat a = DefaultCharFormat();
  TCharFormat b = DefaultCharFormat();
  a[caFont] = 10;
  b[caFont] = 11;
  EXPECT_TRUE(CharFormatsEqual(a, b));
  b[caFont] = 20;
  EXPECT_FALSE(CharFormatsEqual(a, b));
  // An unset font differs from a set one, whatever face the set one has.
  b[caFont] = kMixed;
  EXPECT_FALSE(CharFormatsEqual(a, b));

  b[caFont] = 11;
  b[caBold] = 1;
  // The result lands in the first record: values that agree stay, values that differ become
  // kMixed. Bold is 0 against 1, so it is lost, while fonts 10 and 11 agree by face.
  IntersectCharFormats(a, b);
  EXPECT_EQ(a[caFont], 10);  // same face keeps a's font
  EXPECT_EQ(a[caBold], kMixed);
  IntersectCharFormats(a, DefaultCharFormat());
  EXPECT_EQ(a[caBold], kMixed);  // mixed stays mixed
  EXPECT_EQ(a[caFont], kMixed);  // fonts 10 and 0 are different faces
  EXPECT_EQ(a[caSize], 24);
}

TEST(Formats, FillUnsetAndClearDefaults) {
  test::TFakeFonts fonts;
  TCharFormat a = MixedCharFormat();
  a[caBold] = 0;
  TCharFormat b = BoldDefaultCharFormat();
  b[caItalic] = kMixed;
  // Only unset attributes of the first record are taken from the second, so bold stays 0 although
  // the second has 1.
  FillUnsetCharFormat(a, b);
  EXPECT_EQ(a[caBold], 0);         // a set value is never overwritten
  EXPECT_EQ(a[caItalic], kMixed);  // a mixed value is never copied
  EXPECT_EQ(a[caSize], 24);

  TCharFormat c = DefaultCharFormat();
  c[caFont] = 11;
  c[caSize] = 20;
  TCharFormat base = DefaultCharFormat();
  base[caFont] = 10;
  // The reverse of filling: an attribute equal to the base becomes unset. Font 11 is cleared
  // against 10 because the face is the same, and only size 20 against 24 survives.
  ClearCharFormatDefaults(c, base);
  TCharFormat want = MixedCharFormat();
  want[caSize] = 20;
  EXPECT_EQ(c, want);

  TParFormat p = DefaultParFormat();
  p[paLeftIndent] = 720;
  p[paSpaceAfter] = 120;
  // A changed left indent does not hold on to the first line indent, which is cleared here as
  // equal to the default.
  ClearParFormatDefaults(p, DefaultParFormat());
  TParFormat wantPar = MixedParFormat();
  wantPar[paLeftIndent] = 720;
  wantPar[paSpaceAfter] = 120;
  EXPECT_EQ(p, wantPar);

  // Indents go together; line spacing goes with its multiple flag.
  TParFormat q = DefaultParFormat();
  // The other direction does pair them: the outdent keeps the left indent at 0 although that
  // equals the default.
  q[paFirstIndent] = -360;
  // 360 means 1.5 lines with the multiple flag and 18 pt without it, so the flag has to survive
  // even though it matches the default.
  q[paLineSpacing] = 360;
  ClearParFormatDefaults(q, DefaultParFormat());
  EXPECT_EQ(q[paFirstIndent], -360);
  EXPECT_EQ(q[paLeftIndent], 0);
  EXPECT_EQ(q[paLineSpacing], 360);
  EXPECT_EQ(q[paMultiple], 1);

  TParFormat r = DefaultParFormat();
  // The nesting levels differ, so that attribute is unset in r, and filling from the default
  // restores the record completely.
  IntersectParFormats(r, DefaultCellParFormat());
  EXPECT_EQ(r[paTableNesting], kMixed);
  EXPECT_FALSE(SameParFormat(r, DefaultParFormat()));
  FillUnsetParFormat(r, DefaultParFormat());
  EXPECT_TRUE(SameParFormat(r, DefaultParFormat()));
}

TEST(Formats, PageSetupDefaultsAndClamps) {
  TPageSetup s;
  InitPageSetup(s);
  EXPECT_EQ(s.PageWidth, 12240);
  EXPECT_EQ(s.PageHeight, 15840);
  EXPECT_EQ(s.MarginLeft, 1800);
  EXPECT_EQ(s.MarginRight, 1800);
  EXPECT_EQ(s.MarginTop, 1440);
  EXPECT_EQ(s.MarginBottom, 1440);
  EXPECT_EQ(s.HeaderDistance, 720);
  EXPECT_EQ(s.FooterDistance, 720);
  // The text width is what the side margins leave: 12240 - 1800 - 1800 = 8640 twips.
  EXPECT_EQ(s.TextWidth, 8640);
  EXPECT_EQ(s.Landscape, 0);
  EXPECT_EQ(s.WidthPixels, 0);

  struct Case {
    const char* name;
    TPageSetup in;  // width, height, left, right, top, bottom, header, footer
    // Same order of fields as in the comment above.
    int32_t want[8];
  };
  // Starts from an initialized setup, so the fields that are not parameters hold their defaults.
  auto make = [](int32_t w, int32_t h, int32_t l, int32_t r, int32_t t, int32_t b, int32_t hd,
                 int32_t fd) {
    TPageSetup p;
    InitPageSetup(p);
    p.PageWidth = w;
    p.PageHeight = h;
    p.MarginLeft = l;
    p.MarginRight = r;
    p.MarginTop = t;
    p.MarginBottom = b;
    p.HeaderDistance = hd;
    p.FooterDistance = fd;
    return p;
  };
  // The page is raised to at least 1440 twips, and a height of 40000 drops to 31680. Margins must
  // leave 180 twips of page, with left and top served first: on a 1440-wide page a left margin of
  // 1000 leaves 1440 - 1000 - 180 = 260 for the right. Header and footer distances stop at 0.4 of
  // the height, 6336 on a 15840 page, so 6337 is already too much.
  const Case cases[] = {
      {"defaults stay",
       make(12240, 15840, 1800, 1800, 1440, 1440, 720, 720),
       {12240, 15840, 1800, 1800, 1440, 1440, 720, 720}},
      {"narrow page", make(1000, 15840, 0, 0, 0, 0, 0, 0), {1440, 15840, 0, 0, 0, 0, 0, 0}},
      {"high page", make(12240, 40000, 0, 0, 0, 0, 0, 0), {12240, 31680, 0, 0, 0, 0, 0, 0}},
      {"side margins on a 1440-wide page",
       make(1440, 15840, 1000, 1000, 0, 0, 0, 0),
       {1440, 15840, 1000, 260, 0, 0, 0, 0}},
      {"left margin beyond the page",
       make(1440, 1440, 5000, 100, 2000, 9, 0, 0),
       {1440, 1440, 1260, 0, 1260, 0, 0, 0}},
      {"negative values",
       make(12240, 15840, -5, -6, -7, -8, -9, -10),
       {12240, 15840, 0, 0, 0, 0, 0, 0}},
      {"header distance 20000",
       make(12240, 15840, 0, 0, 0, 0, 20000, 6337),
       {12240, 15840, 0, 0, 0, 0, 6336, 6336}},
      {"distance rounds to nearest",
       make(12240, 1442, 0, 0, 0, 0, 9999, 9999),
       {12240, 1442, 0, 0, 0, 0, 577, 577}},  // 1442 * 0.4 = 576.8
  };
  for (const Case& c : cases) {
    // Clamping works in place, so it gets a copy of the constant case.
    TPageSetup p = c.in;
    ClampPageSetup(p);
    const int32_t got[8] = {p.PageWidth, p.PageHeight,   p.MarginLeft,     p.MarginRight,
                            p.MarginTop, p.MarginBottom, p.HeaderDistance, p.FooterDistance};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], c.want[i]) << c.name << " field " << i;
  }
}

TEST(Formats, ParFormatClipboardDropsStructuralAttributes) {
  TParFormat f = DefaultCellParFormat();
  f[paStyle] = 3;
  f[paList] = 77;
  f[paLeftIndent] = 360;
  // Dropped first, so that the later check proves the store itself provides the row formats.
  ParFormatClipboard().RowFormats.reset();
  StoreParFormatClipboard(f, u"Heading");
  TParFormatClipboard& c = ParFormatClipboard();
  EXPECT_TRUE(c.Full);
  EXPECT_EQ(c.Text, u"Heading");
  // Attributes that tie a paragraph to its style, list or table are unset in the stored copy;
  // plain formatting such as the left indent is kept.
  for (int32_t a : {paStyle, paOutlineLevel, paList, paListLevel, paTableNesting})
    EXPECT_EQ(c.Format[a], kMixed) << a;
  EXPECT_EQ(c.Format[paLeftIndent], 360);
  ASSERT_TRUE(c.RowFormats);
  // Plants leftover row data, which the next store must not let through.
  c.RowFormats->AppendDWord(5);
  StoreParFormatClipboard(f, u"");
  EXPECT_EQ(c.RowFormats->Count(), 0);
}

}  // namespace
}  // namespace qv
