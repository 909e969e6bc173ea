// The PDF printer's files checked with pdfinfo, pdftotext, pdffonts and qpdf: a booklet
// printed in one job, two pages per sheet side, a turned page whose text stays text, and the
// same pages through the print layer's own PDF writer and through cairo's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/PrintPageLabel.h"
#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "document/layout/Boxes.h"
#include "document/layout/Pagination.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/FakeCups.h"
#include "platform/print/PrintInternal.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"

namespace qv {
namespace {

// Each page shows "Page n" (one-based) an inch from its top-left corner, in a real face.
void NumberPainter(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  test::DrawPageLabel("Page", page, dc, x, y);
}

// The print run, the page painter and the job folder variable are shared by the whole process, so
// SetUp installs this test's values and TearDown puts them back. Print fills doc_ and the run
// state, then sends one job into dir_.
class PrintPdfOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and leaves out the test body, but gtest still calls TearDown,
    // which must therefore cope with a fixture that was only partly set up.
    for (const char* tool : {"pdfinfo", "pdftotext", "qpdf"})
      if (!test::ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
    ResetPrintRun();
    previousPainter_ = SetPrintPagePainter(NumberPainter);
    // Print finds the finished file in dir_ by its job number, so the folder has to be named
    // before the job starts.
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
    doc_ = std::make_unique<TDoc>(true);
  }
  void TearDown() override {
    unsetenv(print::kJobFolderVariable);
    SetPrintPagePainter(previousPainter_);
    // Print leaves its DC in the run state for the fixture to delete. This comes before the reset,
    // while the handle can still be read from there.
    if (PrintRun().Dc) print::DeletePrinterDC(PrintRun().Dc);
    ResetPrintRun();
    // doc_ is null when SetUp skipped. Otherwise each page goes back through PutBox before the
    // list is emptied, and the box pools are freed last, once the document is gone.
    if (doc_) {
      for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PutBox(PageAt(*doc_, i));
      doc_->Pages.Clear();
      doc_.reset();
      FreeBoxPools();
    }
  }

  // Makes a section of A4 proportions, swapping width and height together with the Landscape flag.
  // sections_ owns it by pointer, so the returned address stays good when the vector grows, and it
  // outlives the pages that refer to it.
  TSection* Section(bool landscape) {
    auto s = std::make_unique<TSection>(nullptr);
    InitPageSetup(s->PageSetup);
    s->PageSetup.PageWidth = landscape ? 16838 : 11905;
    s->PageSetup.PageHeight = landscape ? 11905 : 16838;
    s->PageSetup.Landscape = landscape ? 1 : 0;
    sections_.push_back(std::move(s));
    return sections_.back().get();
  }

  // Prints the pages (landscape where the flag says) with the layout index, positions in the
  // given order, in one job; the file's name.
  std::string Print(const std::vector<bool>& landscape, int32_t perSheetIndex,
                    const std::vector<int32_t>& positions) {
    TSection* portrait = Section(false);
    TSection* wide = Section(true);
    for (size_t i = 0; i < landscape.size(); ++i) {
      TPage* page = GetPage(*doc_);
      page->PageIndex = static_cast<int32_t>(i);
      page->Section = landscape[i] ? wide : portrait;
      doc_->Pages.Add(page);
    }
    TPrintRunState& run = PrintRun();
    run.Doc = doc_.get();
    // The list holds the page indexes in order, so position i is page i, whose label reads i + 1.
    for (size_t i = 0; i < landscape.size(); ++i) run.PageList.push_back(static_cast<int32_t>(i));
    run.PagesPerSheetIndex = perSheetIndex;
    run.PrinterName = print::kPdfPrinterName;
    // The printer is opened by name first, because its default settings are read from that handle
    // and the DC is then created from both.
    run.Printer = print::OpenPrinter(run.PrinterName);
    run.DevMode = print::DefaultDevMode(run.Printer);
    run.Dc = print::CreatePrinterDC(run.PrinterName, &run.DevMode);
    EXPECT_TRUE(CheckPrintMargins());
    const int job = print::StartDoc(run.Dc, "oracle");
    // The job number has to be positive, and it also gives the file its name below.
    EXPECT_GT(job, 0);
    for (int32_t p : positions) PrintPosition(p);
    // A sheet side that did not get its full number of pages is still open after the last
    // position. Three pages at two per side leave the second side half filled, and it has to be
    // ended before EndDoc.
    if (run.PageOpen) EndSheet();
    EXPECT_TRUE(print::EndDoc(run.Dc)) << print::LastPrintError();
    return dir_.Path(std::to_string(job) + ".pdf");
  }

  // Runs a tool and returns its output. A non-zero exit status is recorded as a test failure but
  // does not stop the test, so callers may ignore the result when only the status matters.
  static std::string Tool(const std::vector<std::string>& args) {
    std::string out;
    EXPECT_EQ(test::RunTool(args, out), 0) << args[0] << ": " << out;
    return out;
  }

  // The page numbers that pdftotext -layout reads on a page, in reading order.
  static std::vector<int> NumbersOnPage(const std::string& file, int page) {
    // Giving the same number to -f and -l limits the output to one page, and "-" sends it to
    // standard output. With -layout, labels side by side on the sheet stay on one text line, so
    // they are read row by row from the left.
    const std::string text = Tool({"pdftotext", "-layout", "-f", std::to_string(page), "-l",
                                   std::to_string(page), file, "-"});
    std::vector<int> out;
    const std::regex re("Page ([0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
      out.push_back(std::stoi((*it)[1]));
    return out;
  }

  // Receives the jobs' files, through the job folder variable that SetUp points at it.
  test::TTestDir dir_;
  std::unique_ptr<TDoc> doc_;
  std::vector<std::unique_ptr<TSection>> sections_;
  // The painter that was in force before SetUp, put back by TearDown.
  TPrintPagePainter previousPainter_ = nullptr;
};

TEST_F(PrintPdfOracle, BookletOfSixteenPagesInOneJob) {
  // The booklet order is a list of positions, and Print sends them to the sheet in exactly that
  // sequence.
  const std::vector<int32_t> sides = BuildBookletOrder(16, kBookletMax, 4, 2);
  const std::string file = Print(std::vector<bool>(16, false), 2, sides);
  const std::string info = Tool({"pdfinfo", file});
  // Layout index 2 puts four pages on a side, so 16 pages need 16 / 4 = 4 sides.
  EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595\\.2[0-9]* x 841\\.8[0-9]* pts")))
      << info;
  // Each inner list is one side read row by row, two pages to a row. The two pages of a row add up
  // to 17, as in a folded booklet of 16: 16 and 1, 12 and 5, and so on. Page 1 stands on the right
  // of side 1 and page 2 on the left of side 2, so they back each other.
  const std::vector<std::vector<int>> expected = {
      {16, 1, 12, 5}, {2, 15, 6, 11}, {14, 3, 10, 7}, {4, 13, 8, 9}};
  for (int page = 1; page <= 4; ++page)
    EXPECT_EQ(NumbersOnPage(file, page), expected[page - 1]) << "sheet side " << page;
  Tool({"qpdf", "--check", file});
}

TEST_F(PrintPdfOracle, TwoPagesPerSideGiveLandscapeSheets) {
  // Layout index 1 puts two pages on a side. Three pages therefore take two sides, and page 3 is
  // alone on the second.
  const std::string file = Print(std::vector<bool>(3, false), 1, {0, 1, 2});
  const std::string info = Tool({"pdfinfo", file});
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // Two upright pages next to each other need a wide sheet, so width and height are the other way
  // round from the booklet's.
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +841\\.8[0-9]* x 595\\.2[0-9]* pts")))
      << info;
  EXPECT_EQ(NumbersOnPage(file, 1), (std::vector<int>{1, 2}));
  EXPECT_EQ(NumbersOnPage(file, 2), (std::vector<int>{3}));
  Tool({"qpdf", "--check", file});
}

TEST_F(PrintPdfOracle, ATurnedPageKeepsItsText) {
  // Only the third page is landscape, sharing one side with three portrait ones. Finding its label
  // with pdftotext shows that it was written as text and not as a picture.
  const std::string file = Print({false, false, true, false}, 2, {0, 1, 2, 3});
  const std::string text = Tool({"pdftotext", file, "-"});
  for (const char* page : {"Page 1", "Page 2", "Page 3", "Page 4"})
    EXPECT_NE(text.find(page), std::string::npos) << page << " in\n" << text;
  Tool({"qpdf", "--check", file});
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The colour (0xRRGGBB) at (x, y) of a binary PPM picture; 0xFF000000 outside or unreadable.
uint32_t PrintedPpmPixel(const std::string& ppm, int x, int y) {
  int w = 0, h = 0, max = 0, consumed = 0;
  // %n stores how many characters were read and is not counted in the result, so a complete header
  // gives 3. The failure value has its top byte set, which no real pixel has, so it cannot match
  // an expected colour.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed) != 3 || max != 255)
    return 0xFF000000u;
  // One whitespace character separates the header from the pixels, hence the + 1. With a
  // 14-character header and a width of 496, pixel (90, 90) starts at 15 + (90 * 496 + 90) * 3 =
  // 134205.
  const size_t at = static_cast<size_t>(consumed) + 1 + (static_cast<size_t>(y) * w + x) * 3;
  if (x < 0 || y < 0 || x >= w || y >= h || at + 3 > ppm.size()) return 0xFF000000u;
  const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + at);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST(PrintPdfDrawing, FillsPicturesAndInvertedDotsReachTheSheet) {
  for (const char* tool : {"pdftoppm", "qpdf"})
    if (!test::ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  test::TTestDir dir;
  const gdi::HDC dc = print::CreatePrinterDC(print::kPdfPrinterName, nullptr);
  // The output path is given outright, so this test needs neither the job folder variable nor the
  // fixture.
  ASSERT_GT(print::StartDoc(dc, "drawing", dir.Path("out.pdf")), 0);
  print::StartPage(dc);
  // A blue box, an inverted square and a 2 x 1 picture (red, green) stretched over 400 x 200.
  const gdi::HBRUSH blue = gdi::CreateSolidBrush(0xFF0000);
  const TRect box{600, 600, 1200, 1200};
  gdi::FillRect(dc, &box, blue);
  gdi::DeleteObject(blue);
  const TRect inverted{1800, 600, 2400, 1200};
  // Inverting blank white paper has to come out black, which the pixel at (210, 90) checks.
  gdi::InvertRect(dc, &inverted);
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biBitCount = 32;
  // These pixels are 0x00RRGGBB, so the first is red. The brush colour above has its bytes the
  // other way round, which makes 0xFF0000 blue there.
  const uint32_t pixels[2] = {0x00FF0000, 0x0000FF00};
  // Each source pixel is stretched to 200 printer pixels: red from x = 600 to 799 and green from
  // 800 to 999. At a tenth of the size the seam falls at 80, well away from the samples at 65 and
  // 95.
  gdi::StretchDIBits(dc, 600, 1800, 400, 200, 0, 0, 2, 1, pixels, &info, gdi::DIB_RGB_COLORS,
                     gdi::SRCCOPY);
  print::EndPage(dc);
  ASSERT_TRUE(print::EndDoc(dc));
  print::DeletePrinterDC(dc);
  std::string out;
  ASSERT_EQ(test::RunTool({"pdftoppm", "-r", "60", dir.Path("out.pdf"), dir.Path("page")}, out), 0)
      << out;
  ASSERT_EQ(test::RunTool({"qpdf", "--check", dir.Path("out.pdf")}, out), 0) << out;
  const std::string ppm = test::ReadFile(dir.Path("page-1.ppm"));
  // 600 printer pixels are 60 picture pixels.
  EXPECT_EQ(PrintedPpmPixel(ppm, 90, 90), 0x0000FFu);
  EXPECT_EQ(PrintedPpmPixel(ppm, 210, 90), 0x000000u);
  // This point lies between the box, which ends at 120, and the inverted square, which begins at
  // 180, so it is bare paper.
  EXPECT_EQ(PrintedPpmPixel(ppm, 150, 90), 0xFFFFFFu);
  EXPECT_EQ(PrintedPpmPixel(ppm, 65, 190), 0xFF0000u);
  EXPECT_EQ(PrintedPpmPixel(ppm, 95, 190), 0x00FF00u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Lines of text in three faces (the last in the default one), one turned, one centred with
// advances of its own.
void DrawWritersSample(gdi::HDC dc) {
  struct Line {
    const char* Face;
    int32_t Weight;
    bool Italic;
    int32_t Escapement;
    const char16_t* Text;
  };
  const Line lines[] = {
      {"DejaVu Sans", 400, false, 0, u"Gr\u00FC\u00DFe aus K\u00F6ln \u2013 na\u00EFve caf\u00E9"},
      {"Liberation Serif", 700, true, 0, u"Sphinx of black quartz, judge my vow."},
      {"Liberation Serif", 400, false, 900, u"Turned upwards"},
      {"DejaVu Sans", 400, false, 0, u"(brackets) and \\ backslash"},
  };
  int32_t y = 600;
  for (const Line& l : lines) {
    gdi::LOGFONTA lf{};
    // A negative height asks for the character height without internal leading, where a positive
    // one would mean the whole cell.
    lf.lfHeight = -100;
    lf.lfWeight = l.Weight;
    lf.lfItalic = l.Italic;
    lf.lfEscapement = l.Escapement;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", l.Face);
    const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
    const std::u16string text(l.Text);
    // Escapement is in tenths of a degree, so 900 is a quarter turn. The turned line gets a place
    // of its own at (4000, 3000), clear of the column at x = 600, though y still moves on for it.
    gdi::ExtTextOutW(dc, l.Escapement ? 4000 : 600, l.Escapement ? 3000 : y, 0, nullptr, text.data(),
                     static_cast<uint32_t>(text.size()), nullptr);
    // The font has to be out of the DC before it is deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    y += 200;
  }
  const std::u16string spaced = u"spaced out";
  std::vector<int32_t> dx(spaced.size(), 90);
  gdi::SetTextAlign(dc, gdi::TA_CENTER);
  gdi::ExtTextOutW(dc, 2400, 2000, 0, nullptr, spaced.data(), static_cast<uint32_t>(spaced.size()),
                   dx.data());
  // The same DC draws this sample again on the next page, so the alignment must not carry over.
  gdi::SetTextAlign(dc, 0);
}

TEST(PrintPdfWriters, TheOwnWriterReadsBackAsCairosWithSubsetFonts) {
  for (const char* tool : {"pdftotext", "pdffonts", "qpdf"})
    if (!test::ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  test::TTestDir dir;
  auto print = [&](print::detail::TPdfBackend backend, const std::string& name) {
    print::detail::TPdfBackend& chosen = print::detail::PdfBackend();
    // The backend is a shared setting reached by reference. The lambda uses only EXPECT checks,
    // which do not return early, so the old value is put back even after a failure.
    const print::detail::TPdfBackend kept = chosen;
    chosen = backend;
    const gdi::HDC dc = print::CreatePrinterDC(print::kPdfPrinterName, nullptr);
    EXPECT_GT(print::StartDoc(dc, "same text", dir.Path(name)), 0);
    for (int page = 0; page < 2; ++page) {
      print::StartPage(dc);
      DrawWritersSample(dc);
      print::EndPage(dc);
    }
    EXPECT_TRUE(print::EndDoc(dc)) << print::LastPrintError();
    print::DeletePrinterDC(dc);
    chosen = kept;
    return dir.Path(name);
  };
  const std::string own = print(print::detail::TPdfBackend::Own, "own.pdf");
  const std::string cairo = print(print::detail::TPdfBackend::Cairo, "cairo.pdf");
  std::string ownText, cairoText, out;
  // With -raw the text comes in the order it was written, and with -layout it follows the
  // positions on the page, so both order and placement are compared.
  for (const char* mode : {"-raw", "-layout"}) {
    ASSERT_EQ(test::RunTool({"pdftotext", mode, own, "-"}, ownText), 0) << ownText;
    ASSERT_EQ(test::RunTool({"pdftotext", mode, cairo, "-"}, cairoText), 0) << cairoText;
    EXPECT_EQ(ownText, cairoText) << mode;
  }
  // Two empty texts would also be equal, so a line with non-ASCII letters is looked for as well.
  EXPECT_NE(ownText.find("Gr\u00FC\u00DFe aus K\u00F6ln"), std::string::npos) << ownText;
  ASSERT_EQ(test::RunTool({"pdffonts", own}, out), 0) << out;
  // Every font embedded and subset; a face is one font a size.
  const std::regex line("\n([A-Z]{6}\\+)?([A-Za-z-]+) +CID TrueType +Custom +([a-z]+) ([a-z]+) ([a-z]+)");
  std::set<std::string> faces;
  // The subset tag is optional in the pattern, so a font without one still matches and is reported
  // below instead of being passed over.
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
    faces.insert((*it)[2]);
    EXPECT_TRUE((*it)[1].matched) << "a subset tag: " << it->str();
    // The three columns say whether the font is embedded, is a subset and has a map to Unicode.
    EXPECT_EQ((*it)[3].str() + (*it)[4].str() + (*it)[5].str(), "yesyesyes") << it->str();
  }
  // LiberationSans comes from the centred line in the default face, and the bold italic from the
  // line with weight 700.
  EXPECT_EQ(faces, (std::set<std::string>{"DejaVuSans", "LiberationSans", "LiberationSerif",
                                          "LiberationSerif-BoldItalic"}))
      << out;
  EXPECT_EQ(test::RunTool({"qpdf", "--check", own}, out), 0) << out;
}

}  // namespace
}  // namespace qv
