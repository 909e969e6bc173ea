// Sheet layout and page placement: the grid choice, turned pages, the margin check and its
// question, dotted cut lines and the booklet order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PrintingTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

// Checks where pages land on a printed sheet, when they are turned or scaled, and in what order a
// booklet prints them. The SheetLayout tests replace the page painter with one that only records:
// PrintPosition calls it for a page, and the page's index, position and rotation go into the list
// behind Painted. CheckPrintMargins has to run before the document is started, as it chooses the
// grid, the sheet and the scale that PrintPosition then uses. The dotted line and booklet tests
// need no printer and call their functions directly.
struct TPaintedPage {
  int32_t Page;
  int32_t X, Y;
  bool Turned;
};

// One list for the whole process, because the painter is a plain function with no object to write
// to. The fixture's constructor clears it before each test.
std::vector<TPaintedPage>& Painted() {
  static std::vector<TPaintedPage> painted;
  return painted;
}

void RecordingPainter(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  gdi::XFORM world;
  gdi::GetWorldTransform(dc, &world);
  // The eM12 term of a world transform stays 0 under scaling and shifting and is non-zero after a
  // quarter turn, so it tells a turned page from an upright one.
  Painted().push_back({page->PageIndex, x, y, world.eM12 != 0});
}

class SheetLayout : public test::PrintRunTest {
 protected:
  SheetLayout() {
    Painted().clear();
    previous_ = SetPrintPagePainter(RecordingPainter);
  }
  // The painter is global, so the previous one is put back for later tests.
  ~SheetLayout() override { SetPrintPagePainter(previous_); }
  // Margins of every side (0.01 mm) on a destination of A4 and A3.
  void UseMarginPrinter(int32_t margin) {
    cups.Fake.Add("office", true,
                  {{"iso_a4_210x297mm", 21000, 29700, margin, margin, margin, margin},
                   {"iso_a3_297x420mm", 29700, 42000, margin, margin, margin, margin}});
    UsePrinter("office");
  }
  print::TFakeCupsScope cups;

 private:
  TPrintPagePainter previous_;
};

TEST_F(SheetLayout, TwoPortraitPagesChooseTheLandscapeSheetSideBySide) {
  UsePrinter(print::kPdfPrinterName);
  TSection* a4 = Section(test::kA4Width, test::kA4Height, false);
  TDoc& doc = Pages({a4, a4});
  // Index 1 stands for two pages per side, as the check of P below shows; it is an index and not a
  // count.
  PrintRun().PagesPerSheetIndex = 1;
  ASSERT_TRUE(CheckPrintMargins());
  EXPECT_EQ(PrintRun().P, 2);
  EXPECT_EQ(PrintRun().Columns, 2);
  EXPECT_EQ(PrintRun().Rows, 1);
  EXPECT_EQ(PrintRun().SheetLandscape, 1);
  EXPECT_EQ(PrintRun().SheetWidth, test::kA4Height);
  print::StartDoc(PrintRun().Dc, "two");
  PrintPosition(0);
  PrintPosition(1);
  // Scale about 0.707 of 600 dpi; the two pages side by side, the second one to the right.
  EXPECT_NEAR(doc.ZoomedDpiX, 600 * 0.707, 2);
  // Half of the landscape sheet is 8419 twips wide, and 8419 / 11905 is about 0.707. Half of its
  // 7016 pixels is 3508, which is why the second page has to start more than 3400 pixels further
  // right.
  ASSERT_EQ(Painted().size(), 2u);
  EXPECT_GT(Painted()[1].X, Painted()[0].X + 3400);
  EXPECT_EQ(Painted()[1].Y, Painted()[0].Y);
  EXPECT_EQ(PrintRun().CellCounter, 2);
  EXPECT_FALSE(PrintRun().PageOpen);  // the sheet side ended with its second cell
  EXPECT_EQ(gdi::GetDeviceCaps(PrintRun().Dc, gdi::PHYSICALWIDTH), 7016);
  print::AbortDoc(PrintRun().Dc);
}

TEST_F(SheetLayout, ALandscapePageAmongPortraitOnesIsTurned) {
  UsePrinter(print::kPdfPrinterName);
  TSection* portrait = Section(test::kA4Width, test::kA4Height, false);
  TSection* landscape = Section(test::kA4Height, test::kA4Width, true);
  Pages({portrait, portrait, landscape, portrait});
  PrintRun().PagesPerSheetIndex = 2;
  ASSERT_TRUE(CheckPrintMargins());
  EXPECT_FALSE(PrintRun().AllLandscape);
  print::StartDoc(PrintRun().Dc, "four");
  for (int32_t i = 0; i < 4; ++i) PrintPosition(i);
  ASSERT_EQ(Painted().size(), 4u);
  // Three of the four pages are portrait, so the cells are portrait and only page 2, the landscape
  // one, has to be turned.
  for (const TPaintedPage& p : Painted()) EXPECT_EQ(p.Turned, p.Page == 2) << p.Page;
  // The world transform is back to identity for the next page.
  EXPECT_FALSE(Painted()[3].Turned);
  print::AbortDoc(PrintRun().Dc);
  // All landscape: no page is turned.
  PrintRun().PageList = {2};
  ASSERT_TRUE(CheckPrintMargins());
  EXPECT_TRUE(PrintRun().AllLandscape);
  EXPECT_FALSE(PageRotated(*PrintRun().Doc, 2));
}

TEST_F(SheetLayout, MarginsInsideThePrintableAreaAskNothing) {
  UseMarginPrinter(500);  // 5 mm
  TSection* a4 = Section(test::kA4Width, test::kA4Height, false, 1440);
  Pages({a4, a4});
  ASSERT_TRUE(CheckPrintMargins());
  // 5 mm is 283 twips, well inside the page margins of 1440, so the scale stays exactly 1.
  EXPECT_EQ(PrintRun().Scale, 1.0);
  EXPECT_TRUE(messages.Asked.empty());
}

TEST_F(SheetLayout, SmallMarginsOfferAdditionalScaling) {
  struct Case {
    int32_t Answer;
    bool Result;
    bool Scaled;
  };
  // Yes prints with the extra scaling, No prints at full size, and Cancel makes the check return
  // false, so nothing should be printed.
  const Case cases[] = {{mrYes, true, true}, {mrNo, true, false}, {mrCancel, false, false}};
  for (const Case& c : cases) {
    cups.Fake.Dests.clear();
    // The context is deleted before the reset, because the run holds the only handle to it.
    if (PrintRun().Dc) print::DeletePrinterDC(PrintRun().Dc);
    ResetPrintRun();
    UseMarginPrinter(2000);  // 20 mm = 1134 twips
    TSection* a4 = Section(test::kA4Width, test::kA4Height, false, 720);
    // Pages adds to the fixture's one document, so the third case prints three pages. They are all
    // alike, and one question is still asked per check.
    Pages({a4});
    messages.Asked.clear();
    messages.Answer = c.Answer;
    EXPECT_EQ(CheckPrintMargins(), c.Result);
    ASSERT_EQ(messages.Asked.size(), 1u);
    EXPECT_EQ(messages.Asked[0].OptionalIndex, 24);
    // (E + 2 x 720 - 2 x 1134) / E of the page's width.
    const double expected = (11905.0 + 2 * 720 - 2 * 1134) / 11905.0;
    if (c.Scaled) {
      EXPECT_NEAR(PrintRun().Scale, expected, 0.002);
    } else if (c.Result) {
      EXPECT_EQ(PrintRun().Scale, 1.0);
    }
  }
}

TEST_F(SheetLayout, TheQuestionNamesTheSectionOfTheFirstPageInPrintOrder) {
  UseMarginPrinter(2000);
  TSection* wide = Section(test::kA4Width, test::kA4Height, false, 1440);
  TSection* narrow1 = Section(test::kA4Width, test::kA4Height, false, 300);
  TSection* narrow2 = Section(test::kA4Width, test::kA4Height, false, 500);
  Pages({wide, narrow1, narrow2});
  // Page 0 has margins of 1440 and passes the limit of 1134. Page 2 is the next one printed and
  // fails, so section 3 is named, although section 2 comes earlier in the document and has the
  // narrower margins.
  PrintRun().PageList = {0, 2, 1};
  messages.Answer = mrYes;
  ASSERT_TRUE(CheckPrintMargins());
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_NE(messages.Asked[0].Text.find("The margins of section 3 are set outside"),
            std::string::npos);
  // With several pages per side the message without a section is asked.
  messages.Asked.clear();
  PrintRun().PagesPerSheetIndex = 2;
  ASSERT_TRUE(CheckPrintMargins());
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].OptionalIndex, 25);
}

TEST_F(SheetLayout, EmptyCellsEndTheSheetSide) {
  UsePrinter(print::kPdfPrinterName);
  TSection* a4 = Section(test::kA4Width, test::kA4Height, false);
  Pages({a4});
  PrintRun().PagesPerSheetIndex = 2;
  ASSERT_TRUE(CheckPrintMargins());
  std::vector<int32_t> progress;
  PrintRun().Progress = [&](int32_t n) { progress.push_back(n); };
  print::StartDoc(PrintRun().Dc, "cells");
  PrintPosition(0);
  PrintPosition(kEmptyCell);
  // Positions 7 and 8 lie beyond the single page of the document. Like the empty cell they paint
  // nothing, but they use up a cell and count as progress, so the fourth call closes the side.
  PrintPosition(7);
  EXPECT_TRUE(PrintRun().PageOpen);
  PrintPosition(8);
  EXPECT_FALSE(PrintRun().PageOpen);
  EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Painted().size(), 1u);
  print::AbortDoc(PrintRun().Dc);
}

TEST(DottedLines, EveryThirdPixelInverted) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = 20;
  // A negative height makes the bitmap top-down, so pixel (x, y) is found at y * 20 + x.
  info.bmiHeader.biHeight = -20;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const gdi::HBITMAP bmp = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
  gdi::PatBlt(dc, 0, 0, 20, 20, gdi::WHITENESS);
  DrawDottedLine(dc, 1, 4, 10, 4);
  DrawDottedLine(dc, 15, 2, 15, 7);
  const auto* px = static_cast<const uint32_t*>(bits);
  std::string row, column;
  // The mask drops the top byte, which carries no colour in a 32-bit bitmap.
  for (int x = 0; x < 12; ++x) row += (px[4 * 20 + x] & 0xFFFFFF) ? '.' : '#';
  for (int y = 0; y < 9; ++y) column += (px[y * 20 + 15] & 0xFFFFFF) ? '.' : '#';
  // The line from x = 1 is dark at 3, 6 and 9, and the one from y = 2 at 3 and 6: the dots follow
  // the coordinate and not the start of the line.
  EXPECT_EQ(row, "...#..#..#..");
  EXPECT_EQ(column, "...#..#..");
  // The old bitmap is selected back first, since GDI does not delete one that is still selected
  // into a context.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(bmp);
}

// Cuts the flat order into sheet sides of p cells. The length has to be a multiple of p, or the
// last slice would reach past the end of the list.
std::vector<std::vector<int32_t>> Sides(const std::vector<int32_t>& list, size_t p) {
  std::vector<std::vector<int32_t>> sides;
  for (size_t i = 0; i < list.size(); i += p)
    sides.emplace_back(list.begin() + static_cast<long>(i), list.begin() + static_cast<long>(i + p));
  return sides;
}

TEST(BookletOrder, SidesOfOneBooklet) {
  constexpr int32_t E = kEmptyCell;
  struct Case {
    int32_t N, P, Columns;
    std::vector<std::vector<int32_t>> Sides;
  };
  // Page numbers start at 0, and the two neighbours in a pair add up to the padded count less one.
  // With 16 pages each pair gives 15 (15 and 0, 11 and 4); 5 pages are padded to 8, so the
  // partners of 0, 2 and 1 would be 7, 5 and 6, which do not exist and stay empty.
  const Case cases[] = {
      {16, 4, 2, {{15, 0, 11, 4}, {1, 14, 5, 10}, {13, 2, 9, 6}, {3, 12, 7, 8}}},
      {5, 4, 2, {{E, 0, E, 2}, {1, E, 3, 4}}},
      {4, 2, 1, {{3, 0}, {1, 2}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sides(BuildBookletOrder(c.N, kBookletMax, c.P, c.Columns), c.P), c.Sides) << c.N;
}

TEST(BookletOrder, EveryPositionPrintsOnceWhateverThePadding) {
  // 36 pages at 16 per side pad the pair list to 64 entries: each row of the sheets takes a
  // run of 8 entries, so that no page lands in two cells.
  for (const auto& [n, p, columns, booklet] :
       std::vector<std::array<int32_t, 4>>{{36, 16, 4, kBookletMax}, {10, 4, 2, 4},
                                           {23, 8, 2, 8}, {61, 16, 8, 12}}) {
    // The rows above give the booklet size last, while the call takes it second.
    const std::vector<int32_t> list = BuildBookletOrder(n, booklet, p, columns);
    // A sheet has two sides of p cells, so the list has to fill whole sheets.
    EXPECT_EQ(list.size() % (2 * p), 0u);
    std::vector<int32_t> seen(n, 0);
    for (int32_t v : list)
      if (v != kEmptyCell) ++seen[v];
    // Counting the entries equal to 1 catches both a page left out and a page printed twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << n << " pages, " << p;
  }
  EXPECT_EQ(BookletSizeAt(10, 4, 2), 4);
  // Ten pages in a single booklet round up to 12, because a folded sheet carries four.
  EXPECT_EQ(BookletSizeAt(10, kBookletMax, 0), 12);
  EXPECT_TRUE(BuildBookletOrder(0, kBookletMax, 4, 2).empty());
}

}  // namespace
}  // namespace qv
