// Box and page painting on the screen surface and on device bitmaps, with the fake font.
#include <gtest/gtest.h>

#include "PagedLayout.h"
#include "PaintFixture.h"
#include "document/layout/BoxLayout.h"
#include "document/layout/BoxPaint.h"
#include "document/layout/BoxPaintShared.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Pagination.h"

namespace qv::test {
namespace {

constexpr TColorRef kRed = 0x0000FF;   // COLORREF order: red in the low byte
constexpr TColorRef kBlue = 0xFF0000;
constexpr TColorRef kGrid = 0x808080;
constexpr TColorRef kGrey = 0xC0C0C0;

// A memory device context over a white 32-bit bitmap.
class TDeviceBitmap {
 public:
  TDeviceBitmap(int32_t w, int32_t h) : w_(w), h_(h) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    dc_ = gdi::CreateCompatibleDC(gdi::GetScreenDC());
    bitmap_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &bits_);
    old_ = gdi::SelectObject(dc_, bitmap_);
    FillRectWithColor(dc_, TRect{0, 0, w, h}, kWhite);
  }
  ~TDeviceBitmap() {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
  }
  gdi::HDC Dc() const { return dc_; }
  TRgbImage Image() const {
    gdi::GdiFlush();
    return ImageOf(static_cast<const uint32_t*>(bits_), w_, w_, h_);
  }
  static TRgbImage ImageOf(const uint32_t* bits, int32_t stride, int32_t w, int32_t h) {
    TRgbImage image{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = bits[static_cast<size_t>(y) * stride + x];
        image.Rgb.insert(image.Rgb.end(),
                         {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      }
    return image;
  }

 private:
  int32_t w_, h_;
  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::HGDIOBJ old_;
  void* bits_ = nullptr;
};

bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

class BoxPaintTest : public PaintTest {
 protected:
  ~BoxPaintTest() override {
    for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PutBox(static_cast<TPage*>(doc_->Pages.Get(i)));
    doc_->Pages.Clear();
    FreeBoxPools();
  }
  TBox* NewColumn(int32_t height, int32_t width = 9000) { return AppendColumnPage(*doc_, height, width); }
  TPage* PageAt(int32_t i) { return static_cast<TPage*>(doc_->Pages.Get(i)); }
  void LayPages(int32_t height, int32_t width = 9000) {
    const int32_t last = doc_->MainLastParagraph();
    TDocRange range;
    MakeDocRange(0, 0, last, doc_->ParLength(last), range);
    for (int page = 0; page < 10 && CompareDocPos(range.Start, range.End) < 0; ++page)
      LayoutRangeIntoBox(NewColumn(height, width), range);
    for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PageAt(i)->UpdatePixelRect();
  }
  TTableBox* Table(int32_t page) {
    TBox* body = PageAt(page)->Child(0)->Child(0);
    for (int32_t i = 0; i < body->ChildCount(); ++i)
      if (body->Child(i)->Kind == bkTable) return static_cast<TTableBox*>(body->Child(i));
    return nullptr;
  }
  std::vector<TCellBox*> PlainCells(TTableBox* table) {
    std::vector<TCellBox*> out;
    for (int32_t i = 0; i < table->ChildCount(); ++i)
      if (table->Child(i)->IsPlainCell()) out.push_back(static_cast<TCellBox*>(table->Child(i)));
    return out;
  }
  // The screen surface cleared to white over w x h.
  void ClearSurface(int32_t w, int32_t h) {
    surface_.ClipRect = TRect{0, 0, surface_.Width, surface_.Height};
    surface_.FillRectColor(TRect{0, 0, w, h}, kWhite);
  }
  TRgbImage Surface(int32_t w, int32_t h) {
    gdi::GdiFlush();
    return TDeviceBitmap::ImageOf(surface_.Bits, surface_.Width, w, h);
  }
  // The table of the page painted at (4, 4) on the screen or on a device.
  TRgbImage PaintTable(int32_t page, bool device, int32_t w = 420, int32_t h = 140) {
    TTableBox* table = Table(page);
    if (device) {
      TDeviceBitmap bitmap(w, h);
      doc_->SetFlag(dfPreviewRender, true);
      PaintBox(table, bitmap.Dc(), 4, 4);
      doc_->SetFlag(dfPreviewRender, false);
      return bitmap.Image();
    }
    ClearSurface(w, h);
    PaintBox(table, surface_.Context, 4, 4);
    return Surface(w, h);
  }
  static int32_t CountIn(const TRgbImage& image, const TRect& r, TColorRef color) {
    int32_t n = 0;
    for (int32_t y = std::max(0, r.Top); y < std::min(image.Height, r.Bottom); ++y)
      for (int32_t x = std::max(0, r.Left); x < std::min(image.Width, r.Right); ++x)
        n += image.At(x, y) == (color & 0xFFFFFF);
    return n;
  }
};

// ---- Table borders ----

TEST_F(BoxPaintTest, StrongerBorderCoversTheSharedEdgeAndTheWeakerKeepsTheRest) {
  TDocBuilder b;
  TTableRow& top = RowBorders(b.Row(0, {3000, 6000}), 20);
  TTableRow& bottom = RowBorders(b.Row(0, {3000, 6000}), 20);
  top.Cells[0].Borders[bsRight] = {60, 1, static_cast<int32_t>(kRed)};
  top.Cells[1].Borders[bsLeft] = {20, 1, static_cast<int32_t>(kBlue)};
  bottom.Cells[0].Borders[bsRight] = {20, 1, static_cast<int32_t>(kBlue)};
  bottom.Cells[1].Borders[bsLeft] = {20, 1, static_cast<int32_t>(kBlue)};
  b.Build(*doc_);
  LayPages(5000);
  const std::vector<TCellBox*> cells = PlainCells(Table(0));
  ASSERT_EQ(cells.size(), 4u);
  for (bool device : {false, true}) {
    const TRgbImage image = PaintTable(0, device);
    const int32_t y0 = 4 + (cells[0]->PixelRect.Top + cells[0]->PixelRect.Bottom) / 2;
    const int32_t y1 = 4 + (cells[2]->PixelRect.Top + cells[2]->PixelRect.Bottom) / 2;
    // 60 twips are 4 pixels, 20 twips 1 pixel.
    EXPECT_EQ(ColumnsWith(image, y0, kRed).size(), 4u) << device;
    EXPECT_EQ(ColumnsWith(image, y0, kBlue).size(), 0u) << device;
    EXPECT_EQ(ColumnsWith(image, y1, kRed).size(), 0u) << device;
    EXPECT_EQ(ColumnsWith(image, y1, kBlue).size(), 1u) << device;
    ExpectMatchesGolden(image, device ? "layout/boxpaint/border-precedence-device"
                                      : "layout/boxpaint/border-precedence");
  }
  EXPECT_GE(BorderSegmentCapacity() * BorderSegmentSize(), 262144u);
}

TEST_F(BoxPaintTest, NoneBorderIsADottedGridLineOnlyOnTheScreenWithGridLines) {
  TDocBuilder b;
  TTableRow& row = b.Row(0, {3000, 6000});
  for (int32_t c = 0; c < 2; ++c)
    for (TTableBorder& border : row.Cells[static_cast<size_t>(c)].Borders) border = {20, kBorderNone, kAutoColor};
  b.Build(*doc_);
  LayPages(5000);
  const TCellBox* cell = PlainCells(Table(0))[0];
  const int32_t y = 4 + cell->PixelRect.Top;  // the top edge's middle row
  Options().View.TableGridLines = true;
  const TRgbImage screen = PaintTable(0, false);
  // Inside the cell (away from the crossing vertical lines) a dot every fifth pixel.
  std::vector<int32_t> dots;
  for (int32_t x : ColumnsWith(screen, y, kGrid))
    if (x > 4 + cell->PixelRect.Left + 2 && x < 4 + cell->PixelRect.Right - 2) dots.push_back(x);
  ASSERT_GE(dots.size(), 10u);
  for (size_t i = 1; i < dots.size(); ++i) EXPECT_EQ(dots[i] - dots[i - 1], 5) << i;
  ExpectMatchesGolden(screen, "layout/boxpaint/grid-lines");
  EXPECT_EQ(CountColor(PaintTable(0, true), kGrid), 0);
  Options().View.TableGridLines = false;
  EXPECT_EQ(CountColor(PaintTable(0, false), kGrid), 0);
}

TEST_F(BoxPaintTest, ContinuedTableRepeatsItsHeaderRowsShiftedToThatPart) {
  TDocBuilder b;
  TTableRow& header = RowBorders(b.Row(0, {3000, 6000}, {{"h"}, {"h"}}), 20);
  header.HeaderRow = 1;
  for (int i = 0; i < 5; ++i) RowBorders(b.Row(0, {3000, 6000}), 20);
  b.Par("after");
  b.Build(*doc_);
  LayPages(1000);
  ASSERT_GE(doc_->Pages.Count(), 2);
  TTableBox* next = Table(1);
  ASSERT_NE(next, nullptr);
  ASSERT_FALSE(next->Is(bfTableStart));
  const int32_t headerPixels = doc_->TwipsToPixelsY(next->HeaderHeight);
  const int32_t children = next->ChildCount();
  const TRgbImage image = PaintTable(1, false);
  // The header cells' text shows above this piece's own rows, and the cells went back.
  EXPECT_GT(CountIn(image, {4, 4, 420, 4 + headerPixels}, TextColor()), 0);
  EXPECT_EQ(next->ChildCount(), children);
  ExpectMatchesGolden(image, "layout/boxpaint/repeated-header");
}

TEST_F(BoxPaintTest, DraftViewsDrawOnlyTheEdgesThatCloseTheirCells) {
  TPage* page = GetPage(*doc_);
  doc_->Pages.Add(page);
  page->Rect = {0, 0, 12240, 15840};
  auto* table = static_cast<TTableBox*>(GetBox(page, bkTable));
  table->Flags = bfTable;
  table->Rect = {0, 0, 3000, 1500};
  page->AddChild(table);
  auto* cell = static_cast<TCellBox*>(GetBox(table, bkCell));
  cell->Rect = {0, 300, 1500, 1200};  // pixels 0, 20, 100, 80
  table->AddChild(cell);
  TTableCell record;
  for (TTableBorder& border : record.Borders) border = {20, 1, static_cast<int32_t>(kRed)};
  cell->Cell = &record;
  struct TCase {
    uint8_t view;
    uint16_t cellFlags;
    bool tableStart;
    bool top;
    bool bottom;
  } cases[] = {
      {vmPrintLayout, bfFirstRow, false, true, true},
      {vmDraft, bfCellFirstPart | bfFirstRow, false, false, false},  // a continued part's first row
      {vmDraft, bfCellFirstPart | bfFirstRow, true, true, false},    // this piece starts the table
      {vmDraft, bfCellFirstPart, false, true, false},                // a later row
      {vmDraft, bfFirstRow | bfCellComplete, true, false, true},     // the cell's continuation part
      {vmDraftWrapped, bfCellFirstPart | bfCellComplete, false, true, true},
  };
  for (const TCase& c : cases) {
    doc_->ViewMode = c.view;
    cell->Flags = static_cast<uint16_t>(bfCell | c.cellFlags);
    table->Flags = static_cast<uint16_t>(bfTable | (c.tableStart ? bfTableStart : 0));
    page->UpdatePixelRect();
    ClearSurface(240, 120);
    PaintTableBorders(table, surface_.Context, 4, 4);
    const TRgbImage image = Surface(240, 120);
    EXPECT_EQ(image.At(54, 24) == kRed, c.top) << int(c.view) << " " << c.cellFlags;
    EXPECT_EQ(image.At(54, 84) == kRed, c.bottom) << int(c.view) << " " << c.cellFlags;
    EXPECT_EQ(image.At(4, 50), kRed);  // the side edges always
  }
  doc_->ViewMode = vmPrintLayout;
}

// ---- Clip state ----

TEST_F(BoxPaintTest, ClipRegionAndSurfaceClipComeBackUnchanged) {
  TDocBuilder b;
  RowBorders(b.Row(0, {3000, 6000}), 20);
  b.Par("text");
  b.Build(*doc_);
  LayPages(5000);
  gdi::HDC dc = surface_.Context;
  gdi::HRGN clip = gdi::CreateRectRgn(0, 0, 300, 200);
  AddRectToRegion({350, 10, 400, 40}, clip);
  gdi::SelectClipRgn(dc, clip);
  surface_.ClipRect = {2, 3, 500, 400};
  auto rects = [&] {
    gdi::HRGN r = gdi::CreateRectRgn(0, 0, 0, 0);
    std::vector<TRect> out;
    if (gdi::GetClipRgn(dc, r) == 1) gdi::GetRegionRects(r, out);
    gdi::DeleteObject(r);
    return out;
  };
  const std::vector<TRect> before = rects();
  PaintBox(PageAt(0), dc, 0, 0);
  const std::vector<TRect> after = rects();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(SameRect(after[i], before[i])) << i;
  EXPECT_TRUE(SameRect(surface_.ClipRect, TRect{2, 3, 500, 400}));
  // Without a clip region before, none after.
  gdi::SelectClipRgn(dc, gdi::HRGN{});
  PaintBox(PageAt(0), dc, 0, 0);
  EXPECT_TRUE(rects().empty());
  gdi::DeleteObject(clip);
}

// ---- Page parts ----

TEST_F(BoxPaintTest, ColumnLinesStandAtEveryColumnButTheLast) {
  TPage* page = GetPage(*doc_);
  doc_->Pages.Add(page);
  page->Rect = {0, 0, 12240, 15840};
  TBox* area = GetBox(page, bkBox);
  area->Flags = bfSectionArea;
  area->Rect = {0, 0, 9000, 3000};
  area->ContentBottom = 1500;  // 100 pixels
  page->AddChild(area);
  for (int32_t c = 0; c < 3; ++c) {
    TBox* column = GetBox(area, bkBox);
    column->Flags = bfColumn;
    column->Rect = {c * 3000, 0, c * 3000 + 2400, 3000};
    area->AddChild(column);
  }
  page->UpdatePixelRect();
  ClearSurface(640, 240);
  PaintColumnLines(area, surface_.Context, 10, 10);
  const TRgbImage screen = Surface(640, 240);
  // Column right edges at 160, 360 (and 560 for the last, which has none).
  EXPECT_EQ(ColumnsWith(screen, 50, TextColor()), (std::vector<int32_t>{169, 369}));
  EXPECT_EQ(screen.At(169, 109), TextColor());
  EXPECT_EQ(screen.At(169, 110), kWhite);
  // Printed: 16 twips (1 pixel) wide from 8 twips left of the edge.
  TDeviceBitmap device(640, 240);
  doc_->SetFlag(dfPreviewRender, true);
  PaintColumnLines(area, device.Dc(), 10, 10);
  doc_->SetFlag(dfPreviewRender, false);
  EXPECT_EQ(ColumnsWith(device.Image(), 50, TextColor()).size(), 2u);
}

TEST_F(BoxPaintTest, NoteSeparatorIsGreyOnTheScreenAndAutoTextWhenPrinting) {
  TPage* page = GetPage(*doc_);
  doc_->Pages.Add(page);
  page->Rect = {0, 0, 12240, 15840};
  TBox* column = GetBox(page, bkBox);
  column->Flags = bfColumn;
  column->Rect = {0, 0, 9000, 6000};
  page->AddChild(column);
  TBox* notes = GetAreaBox(column, akFootnotes);
  notes->Rect = {0, 3000, 9000, 4000};
  notes->Margins.Top = 270;
  page->UpdatePixelRect();
  // 2880 twips = 192 pixels, 1 pixel thick, in the middle of the 18-pixel top margin.
  const int32_t y = (18 - 1) / 2;
  ClearSurface(640, 40);
  PaintBox(notes, surface_.Context, 0, 0);
  const std::vector<int32_t> screen = ColumnsWith(Surface(640, 40), y, kGrey);
  ASSERT_EQ(screen.size(), 192u);
  EXPECT_EQ(screen.front(), 0);
  TDeviceBitmap device(640, 40);
  doc_->SetFlag(dfPreviewRender, true);
  PaintBox(notes, device.Dc(), 0, 0);
  doc_->SetFlag(dfPreviewRender, false);
  EXPECT_EQ(ColumnsWith(device.Image(), y, TextColor()).size(), 192u);
}

// ---- Lines of flow boxes ----

class TRepaintLayout : public TPaintLayout {
 public:
  void AddToRepaintRegion(TDoc&, const TRect& r) override { Repaint.push_back(r); }
  std::vector<TRect> Repaint;
};

TEST_F(BoxPaintTest, FragmentPaintsOnlyLinesWithinThreeOfItsRanges) {
  TDocBuilder b;
  b.Par("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp");
  b.Build(*doc_);
  LayPages(8000, 1500);  // 100 pixels: two words a line
  TBox* flow = PageAt(0)->Child(0)->Child(0)->Child(0);
  ASSERT_TRUE(flow->Is(bfFlow));
  ASSERT_EQ(flow->LineCount(), 8);
  TRepaintLayout layout;
  SetDocLayout(&layout);
  TCompoundFragment* fragment = GetFragment();
  const TLine* line = flow->Line(5);
  fragment->Reset();
  fragment->SetSingle(0, line->FirstPos + 1, 0, line->FirstPos + 2);
  ClearSurface(200, 200);
  PaintBox(flow, surface_.Context, 0, 0, fragment);
  const TRgbImage image = Surface(200, 200);
  for (int32_t i = 0; i < flow->LineCount(); ++i) {
    const int32_t top = doc_->TwipsToPixelsX(flow->Line(i)->Top) + flow->PixelMargins.Top;
    const TRect rows{0, top, 200, top + flow->Line(i)->PixelHeight()};
    EXPECT_EQ(CountIn(image, rows, TextColor()) > 0, i >= 2) << "line " << i;
  }
  // The repaint rectangle runs from line 4's top to at least line 6's bottom.
  ASSERT_EQ(layout.Repaint.size(), 1u);
  EXPECT_EQ(layout.Repaint[0].Top, doc_->TwipsToPixelsX(flow->Line(4)->Top) + flow->PixelMargins.Top);
  EXPECT_GE(layout.Repaint[0].Bottom,
            doc_->TwipsToPixelsX(flow->Line(6)->Top) + flow->Line(6)->PixelHeight() + flow->PixelMargins.Top);
  PutFragment(fragment);
  SetDocLayout(&layout_);
}

// ---- Headers and footers per page ----

std::vector<int32_t> gFieldPages;
bool gPageFlagOn = false;
void RecordPageFields(TDoc& doc, TField*, int32_t page) {
  gFieldPages.push_back(page);
  gPageFlagOn = doc.Flag(dfPageFieldUpdate);
}

TEST_F(BoxPaintTest, HeadersAreLaidOutForEveryPagePaintedAndHiddenTextLeavesThemAlone) {
  TField header(etHeaderFooterText);
  TSection& section = *doc_->SectionAt(0);
  InitPageSetup(section.PageSetup);
  section.PageSetup.PageHeight = 2 * 1440 + 5 * 240;  // five lines a page
  std::vector<TStreamBuilder> pars;
  for (int i = 0; i < 8; ++i) pars.push_back(TextPar("body"));
  TStreamBuilder h;
  h.FieldStart(header).Run("head").FieldEnd(header).Mark();
  pars.push_back(h);
  SetParagraphs(*doc_, pars, {8, 0, 0, 1});
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->ScanFirstParagraph = kMixed;
  section.HeaderFooters[hfHeader] = header.Handle();
  Paginate(*doc_, 0, kUnlimitedHeight);
  ASSERT_EQ(doc_->Pages.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) PageAt(i)->UpdatePixelRect();
  const TUpdatePageFields previous = SetUpdatePageFieldsHook(&RecordPageFields);
  gFieldPages.clear();
  TPage* page = PageAt(1);
  ASSERT_NE(page->HeaderBox, nullptr);
  const TRect hb = page->HeaderBox->PixelRect;
  // Not edited, the header is painted greyed: any pixel that is not white counts.
  auto headerPixels = [&](const TRgbImage& image) {
    return hb.Width() * hb.Height() - CountIn(image, {0, hb.Top, 816, hb.Bottom}, kWhite);
  };
  auto bodyPixels = [&](const TRgbImage& image) { return CountIn(image, {0, hb.Bottom + 2, 816, 272}, TextColor()); };
  ClearSurface(816, 272);
  PaintBox(page, surface_.Context, 0, 0);
  TRgbImage image = Surface(816, 272);
  EXPECT_EQ(gFieldPages, std::vector<int32_t>{1});
  EXPECT_TRUE(gPageFlagOn);
  EXPECT_FALSE(doc_->Flag(dfPageFieldUpdate));
  EXPECT_EQ(page->HeaderBox->ChildCount(), 0);
  EXPECT_GT(headerPixels(image), 0);
  EXPECT_GT(bodyPixels(image), 0);

  // The header edited on another page, document text hidden: the header is laid out for this
  // page, its paragraph's own layout comes back, and the body is not painted.
  const int32_t par = 8;
  const int32_t lines = P(par).LineCount();
  doc_->EditedHeaderFooter = header.Handle();
  doc_->EditedHeaderFooterPage = 0;
  doc_->SetFlag(dfTopBoxesOnly, true);
  ClearSurface(816, 272);
  PaintBox(page, surface_.Context, 0, 0);
  image = Surface(816, 272);
  EXPECT_GT(headerPixels(image), 0);
  EXPECT_EQ(bodyPixels(image), 0);
  EXPECT_EQ(P(par).LineCount(), lines);
  EXPECT_EQ(gFieldPages, (std::vector<int32_t>{1, 1}));
  doc_->SetFlag(dfTopBoxesOnly, false);
  doc_->EditedHeaderFooter = 0;
  SetUpdatePageFieldsHook(previous);
}

TEST_F(BoxPaintTest, HeaderFooterTabTexts) {
  EXPECT_EQ(HeaderFooterTabPoints(50), 7);
  EXPECT_EQ(HeaderFooterTabPoints(51), 8);
  EXPECT_STREQ(HeaderFooterTabLabel(9), "Same as Previous");
  EXPECT_EQ(HeaderFooterTabLabel(10), nullptr);
  TDocBuilder b;
  b.Par("one");
  b.Build(*doc_);
  LayPages(5000);
  NewColumn(5000);
  auto* second = new TSection(doc_.get());
  doc_->Sections.Add(second);
  second->PageSetup = doc_->SectionAt(0)->PageSetup;
  second->PageSetup.OddEvenHeaders = 1;
  struct TCase {
    TSection* section;
    int32_t page;
    bool footer;
    const char* text;
  } cases[] = {
      {doc_->SectionAt(0), 0, false, "Section 1 Header"},
      {second, 0, false, "Section 2 Odd Page Header"},
      {second, 1, true, "Section 2 Even Page Footer"},
  };
  for (const TCase& c : cases) {
    PageAt(c.page)->Section = c.section;
    EXPECT_EQ(HeaderFooterTabText(PageAt(c.page), c.footer), c.text);
  }
}

}  // namespace
}  // namespace qv::test
