/*
 * Checks the measuring side of the layout: picking a font for a character format, reading a
 * character's width from the measuring context, mirrored page margins, the draft views' text area
 * and the table of interned formats. The tests share the fixture's document and fake fonts and
 * often write document fields directly. Values that the document caches therefore have to be
 * invalidated by hand before the next call, most visibly in the draft metrics test.
 */
#include "LayoutFixture.h"

#include "foundation/CodePages.h"
#include "foundation/WinHelpers.h"

namespace qv::test {
namespace {

TEST_F(LayoutTest, SelectFormatFontSizes) {
  TCharFormat f = DefaultCharFormat();
  f[caSize] = 200;
  struct Case {
    int32_t SmallCaps, Script;
    uint32_t Flags;
    int32_t Size;  // the half-points the current font is made for
  };
  // The format alone shrinks nothing; the flags decide. Small capitals take 80 % of 200, which is
  // 160, a script 65 %, which is 130, and both together 104. The first two cases and the last pass
  // no flag and keep 200.
  for (const Case& c : {Case{0, 0, 0, 200}, Case{1, 0, 0, 200}, Case{1, 0, sffSmallCaps, 160},
                        Case{0, 1, sffScript, 130}, Case{0, 2, sffScript, 130},
                        Case{1, 1, sffScript | sffSmallCaps, 104}, Case{0, 1, 0, 200}}) {
    f[caSmallCaps] = c.SmallCaps;
    f[caScript] = c.Script;
    TSharedFont* font = SelectFormatFont(*doc_, f, c.Flags);
    EXPECT_EQ(font->Key[caSize], doc_->FontHeight(c.Size)) << c.SmallCaps << c.Script << c.Flags;
    EXPECT_EQ(fonts_->CurrentSharedFont(), font);
  }
  doc_->Zoom = 200;
  doc_->ZoomedDpiX = doc_->ZoomedDpiY = 192;
  f[caSmallCaps] = f[caScript] = 0;
  EXPECT_EQ(SelectFormatFont(*doc_, f, sffZoomed)->Key[caSize], doc_->ZoomedFontHeight(200));
  // The full-size metrics stay those of the first font.
  EXPECT_EQ(MeasuringFullAscent(), 96);
}

TEST_F(LayoutTest, WideCharWidthOfTheSelectedFont) {
  TCharFormat f = DefaultCharFormat();
  // Called for its effect: it puts the font into the measuring context, which the width calls
  // below read.
  TSharedFont* font = SelectFormatFont(*doc_, f, sffIntoContext);
  (void)font;
  EXPECT_EQ(WideCharWidth(MeasuringContext(), u'W'), 120);
  EXPECT_EQ(WideCharWidth(MeasuringContext(), u'x'), 80);
  EXPECT_EQ(WideCharWidth(gdi::HDC(), u'x'), 0);  // no font readable
}

TEST_F(LayoutTest, PageMarginsMirrorOnOddIndexes) {
  // Left and right differ in both twips and pixels, so a swap of only one unit would show.
  TPageSetup ps;
  InitPageSetup(ps);
  ps.MarginLeft = 1000;
  ps.MarginRight = 2000;
  ps.MarginLeftLayout = 10;
  ps.MarginRightLayout = 20;
  TPageMargins m;
  for (int32_t page : {0, 1, 2}) {
    ps.MirrorMargins = 0;
    PageMarginsForParity(*doc_, ps, page, m);
    EXPECT_EQ(m.LeftTwips, 1000);
    EXPECT_EQ(m.RightPixels, 20);
    ps.MirrorMargins = 1;
    PageMarginsForParity(*doc_, ps, page, m);
    const bool swapped = page == 1;
    EXPECT_EQ(m.LeftTwips, swapped ? 2000 : 1000) << page;
    EXPECT_EQ(m.RightTwips, swapped ? 1000 : 2000) << page;
    EXPECT_EQ(m.LeftPixels, swapped ? 20 : 10) << page;
    EXPECT_EQ(m.RightPixels, swapped ? 10 : 20) << page;
  }
}

TEST_F(LayoutTest, DraftTextAreaWidensForTablesAndObjects) {
  TFakeLayoutObjects objects;
  TDocBuilder b;
  b.Par("text");
  b.Build(*doc_);
  int32_t left = 0;
  int32_t width = 0;
  NormalViewTextMetrics(*doc_, left, width);
  // Markers of 9 pixels: 4 + 24 pixels at 96 dpi.
  EXPECT_EQ(left, 420);
  // Page width less both side margins, in twips; later widths replace it only when something is
  // wider.
  EXPECT_EQ(width, 12240 - 3600);
  EXPECT_TRUE(doc_->Flag(dfLayoutWidthChanged));
  EXPECT_TRUE(doc_->Flag(dfDraftMetricsValid));
  // Cached until the flag is cleared.
  doc_->SetFlag(dfLayoutWidthChanged, false);
  auto* object = new TDocObject;
  doc_->Objects.Add(object);
  // 10000 twips wide at 110 % is 11000, more than the 8640 of the page's text.
  objects.Infos[object] = {10000, 500, 110, 100, false};
  NormalViewTextMetrics(*doc_, left, width);
  EXPECT_EQ(width, 8640);
  doc_->SetFlag(dfDraftMetricsValid, false);
  NormalViewTextMetrics(*doc_, left, width);
  EXPECT_EQ(width, 11000);
  EXPECT_TRUE(doc_->Flag(dfLayoutWidthChanged));
  // Objects fitted to their area or deleted do not count.
  objects.Infos[object].FitToArea = true;
  doc_->SetFlag(dfDraftMetricsValid, false);
  NormalViewTextMetrics(*doc_, left, width);
  EXPECT_EQ(width, 8640);
  // A table wider than the page's text.
  TDocBuilder t;
  t.Par("before");
  t.Build(*doc_);
  auto* row = new TTableRow;
  // The row reaches from -500 to 9500, so its width is 10000 although its right edge alone is
  // less.
  row->LeftEdge = -500;
  row->CellCount = 1;
  row->Cells[0].RightEdge = 9500;
  doc_->TableRows.Add(row);
  TStreamBuilder cell;
  cell.Run("c").Tag(tcCellEnd, 0, pcCellEnd);
  TStreamBuilder end;
  end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
  SetParagraphs(*doc_, {TextPar("x"), cell, end, TextPar("y")}, {4, 0, 0, 0});
  doc_->Par(1)->Format[paTableNesting] = 1;
  doc_->Par(2)->Format[paTableNesting] = 1;
  // The paragraphs were replaced and their nesting set directly, so tables remembered from before
  // must be dropped.
  ClearTableCache(*doc_);
  doc_->SetFlag(dfDraftMetricsValid, false);
  NormalViewTextMetrics(*doc_, left, width);
  EXPECT_EQ(width, 10000);
  // Wrapped to the window: the window's width less both margins.
  TNullDocWindow window;
  window.Client = {1000, 600};
  window.RulerMarker = 12;  // made odd: 13, so 6 + 24 pixels
  doc_->Window = &window;
  doc_->ViewMode = vmDraftWrapped;
  doc_->SetFlag(dfDraftMetricsValid, false);
  NormalViewTextMetrics(*doc_, left, width);
  EXPECT_EQ(left, 450);
  EXPECT_EQ(width, doc_->ZoomedPixelsToTwips(1000) - 900);
  // The window is a local of this test and the document must not keep pointing to it.
  doc_->Window = nullptr;
}

TEST_F(LayoutTest, InternedFormatsAreUnique) {
  TCharFormat a = DefaultCharFormat();
  a[caSize] = 192;
  TCharFormat b = a;
  b[caBold] = 1;
  const int32_t ia = InternCharFormat(*doc_, a);
  const int32_t ib = InternCharFormat(*doc_, b);
  EXPECT_NE(ia, ib);
  // Asking again after another format was added must find the first entry, not append a new one.
  EXPECT_EQ(InternCharFormat(*doc_, a), ia);
  EXPECT_EQ(InternCharFormat(*doc_, b), ib);
  TCharFormat back;
  GetInternedCharFormat(*doc_, back, ib);
  // The size goes in as 192 and comes back as 24, an eighth: a format read back is not on the
  // scale it was interned with.
  EXPECT_EQ(back[caSize], 24);
  EXPECT_EQ(back[caBold], 1);
  // An index with no entry yields the default format and overwrites what the variable held.
  GetInternedCharFormat(*doc_, back, 99);
  EXPECT_EQ(back, DefaultCharFormat());
}

}  // namespace
}  // namespace qv::test
