// The print run: page ranges and the page list, the copies box, the sides of the two passes
// of two-sided printing by hand, and whole runs on the PDF printer read back per page.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport/PrintPageLabel.h"
#include "PrintingTestSupport.h"
#include "TestSupport/TempDir.h"
#include "platform/gdi/Gdi.h"
#include "printing/PrintRun.h"

namespace qv {
namespace {

// Checks the print run from its small helpers up to whole runs. The first tests feed tables of
// input to the functions that parse page ranges, expand them to positions, read the copies box and
// choose the sides of each pass; they need no printer. The PrintRunPasses tests then lay out
// numbered pages with Document, print them to PDF files with Run and read the files back with
// Jobs, in that order, so an expected result lists the page numbers on each printed page of each
// job. Typed and printed page numbers are one-based, pairs and positions zero-based.
TEST(PageRanges, TypedTextsGivePairsOrAreInvalid) {
  struct TCase {
    const char* Text;
    bool Valid;
    TPagePairs Pairs;
  };
  // Commas and semicolons both separate ranges and blanks are ignored, so "1 - 3 ; 5" gives the
  // zero-based pairs 0 to 2 and 4 to 4. Repeated ranges and their typed order are kept, but a
  // range running backwards is refused. The eleven-digit number does not fit in 32 bits and must
  // be refused, not wrapped into a valid page.
  const TCase cases[] = {
      {"1 - 3 ; 5", true, {{0, 2}, {4, 4}}},
      {"", true, {}},
      {"   ", true, {}},
      {"2,2", true, {{1, 1}, {1, 1}}},
      {"5,1", true, {{4, 4}, {0, 0}}},
      {"6", true, {{5, 5}}},  // an envelope page may be named
      {"3-1", false, {}},
      {"0", false, {}},
      {"5-", false, {}},
      {"-2", false, {}},
      {"1,,2", false, {}},
      {"1,", false, {}},
      {"7", false, {}},
      {"1-7", false, {}},
      {"x", false, {}},
      {"1-2-3", false, {}},
      {"99999999999", false, {}},
  };
  for (const TCase& c : cases) {
    TPageRangeRequest request;
    request.Choice = TPageRangeChoice::Pages;
    request.Text = c.Text;
    request.PageCount = 6;
    request.EnvelopePages = 1;
    // Starts with a pair that no case expects, so a refused text has to empty the list and not
    // merely leave it alone.
    TPagePairs pairs{{9, 9}};
    EXPECT_EQ(ParsePageRanges(request, pairs), c.Valid) << c.Text;
    EXPECT_EQ(pairs, c.Pairs) << c.Text;
  }
}

TEST(PageRanges, OtherChoices) {
  TPageRangeRequest request;
  request.PageCount = 6;
  request.EnvelopePages = 2;
  request.CurrentPage = 3;
  // The text counts only for the choice Pages; the other choices must succeed without looking at
  // it.
  request.Text = "garbage";
  TPagePairs pairs;
  request.Choice = TPageRangeChoice::All;
  ASSERT_TRUE(ParsePageRanges(request, pairs));
  // Six pages less two envelope pages leave four, which are positions 0 to 3.
  EXPECT_EQ(pairs, (TPagePairs{{0, 3}}));
  request.Choice = TPageRangeChoice::CurrentPage;
  ASSERT_TRUE(ParsePageRanges(request, pairs));
  EXPECT_EQ(pairs, (TPagePairs{{3, 3}}));
  request.Choice = TPageRangeChoice::Selection;
  ASSERT_TRUE(ParsePageRanges(request, pairs));
  // A selection succeeds without pairs, so an empty list is not in itself an error.
  EXPECT_TRUE(pairs.empty());
  // A document of envelopes only has nothing to print as "all pages".
  request.Choice = TPageRangeChoice::All;
  request.EnvelopePages = 6;
  ASSERT_TRUE(ParsePageRanges(request, pairs));
  EXPECT_TRUE(pairs.empty());
}

TEST(PageRanges, ExpandedPositions) {
  struct TCase {
    TPagePairs Pairs;
    int32_t Kind;
    bool Reverse;
    std::vector<int32_t> Positions;
  };
  // Odd and even go by the one-based page number: the even pages of positions 0 to 5 are pages 2,
  // 4 and 6, at positions 1, 3 and 5. Reverse turns the whole list round, not each range by
  // itself, so 0 to 2 and 4 become 4, 2, 1, 0.
  const TCase cases[] = {
      {{{0, 5}}, kRangeEvenPages, true, {5, 3, 1}},
      {{{0, 5}}, kRangeOddPages, false, {0, 2, 4}},
      {{{1, 1}, {1, 1}}, kRangeAllPages, false, {1, 1}},
      {{{4, 4}, {0, 0}}, kRangeAllPages, false, {4, 0}},
      {{{0, 2}, {4, 4}}, kRangeAllPages, true, {4, 2, 1, 0}},
      {{{1, 1}}, kRangeOddPages, false, {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ExpandPageList(c.Pairs, c.Kind, c.Reverse), c.Positions);
}

TEST(CopiesBox, BoundedCount) {
  struct TCase {
    const char* Text;
    bool Valid;
    int32_t Copies;
  };
  // Empty text and text without a number count as one copy. A number outside 1 to 9999 is invalid
  // but is still handed back, and of a longer one only the first eight digits are read, so
  // 123456789 gives 12345678.
  const TCase cases[] = {
      {"1", true, 1},      {"2", true, 2},         {"9999", true, 9999},
      {"", true, 1},       {"abc", true, 1},       {"0", false, 0},
      {"10000", false, 10000}, {"123456789", false, 12345678},
  };
  for (const TCase& c : cases) {
    int32_t copies = -5;
    EXPECT_EQ(ReadCopiesText(c.Text, copies), c.Valid) << c.Text;
    EXPECT_EQ(copies, c.Copies) << c.Text;
  }
}

TEST(TwoSidedPasses, SidesByTray) {
  // Five sides: the first and second pass for each tray byte.
  const std::vector<int32_t> expected[4][2] = {
      {{4, 2, 0}, {3, 1}},
      {{0, 2, 4}, {3, 1}},
      {{1, 3}, {4, 2, 0}},
      {{3, 1}, {4, 2, 0}},
  };
  // Trays 0 and 1 print the fronts (sides 0, 2, 4) first, trays 2 and 3 the backs. The second pass
  // always runs downwards; within each pair of trays only the order of the first pass differs.
  for (uint8_t f = 0; f < 4; ++f)
    for (int32_t pass = 0; pass < 2; ++pass)
      EXPECT_EQ(TwoSidedPassSides(f, pass, 5), expected[f][pass]) << int(f) << " " << pass;
}

// ---- Whole runs on the PDF printer ----

std::string RunPrintTool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that could not be started gives an empty string, which Jobs reads as a file without
  // pages.
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

bool PrintToolInstalled(const char* tool) {
  // The command goes through the shell, which is needed because "command -v" is a shell builtin;
  // status 0 means the tool was found.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Each page shows "Page n" (one-based) in a real face.
void PrintRunNumberPainter(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  // Jobs looks for this label in the extracted text, so the wording here and the pattern there
  // must agree.
  test::DrawPageLabel("Page", page, dc, x, y);
}

class PrintRunPasses : public test::PrintRunTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdfinfo", "pdftotext"})
      if (!PrintToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
    previousPainter_ = SetPrintPagePainter(PrintRunNumberPainter);
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
  }
  void TearDown() override {
    EndPrintJob();
    unsetenv(print::kJobFolderVariable);
    // TearDown also runs after SetUp has skipped the test; no painter was replaced then and the
    // pointer is still null.
    if (previousPainter_) SetPrintPagePainter(previousPainter_);
  }

  // n portrait A4 pages (landscape ones when asked) on the PDF printer, laid out with the
  // pages-per-sheet index.
  void Document(int32_t n, int32_t perSheetIndex, bool landscape = false) {
    TSection* s = landscape ? Section(test::kA4Height, test::kA4Width, true, 720)
                            : Section(test::kA4Width, test::kA4Height, false, 720);
    // All n pages share the one section, so they have the same size and margins.
    Pages(std::vector<TSection*>(static_cast<size_t>(n), s));
    UsePrinter(print::kPdfPrinterName);
    // This is an index, not a count: in the tests below 0 prints one page per side, 1 prints two
    // and 2 prints four.
    PrintRun().PagesPerSheetIndex = perSheetIndex;
    ASSERT_TRUE(CheckPrintMargins());
  }

  TPassOutcome Run(const TPrintPassRequest& request) {
    const TPassOutcome outcome = RunPrintPasses(request, [this](int32_t step, int32_t sheets) {
      prompts.push_back({step, sheets});
      // Step 0 is the prompt before the first pass and step 1 the one before the second. The
      // default cancelAtStep of -1 matches neither, so every prompt is then accepted.
      return step != cancelAtStep;
    });
    // Ends the job after a cancelled run as well, before Jobs reads the folder.
    EndPrintJob();
    return outcome;
  }

  // Every job's pages, in job order: the page numbers on each page (empty for a blank page).
  std::vector<std::vector<std::vector<int>>> Jobs() {
    std::vector<std::pair<int, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path().extension() == ".pdf")
        files.emplace_back(std::stoi(entry.path().stem().string()), entry.path().string());
    // A directory is listed in no particular order; sorting by the number in the file name, not by
    // its text, puts job 10 after job 9.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::vector<int>>> jobs;
    for (const auto& [number, file] : files) {
      const std::string info = RunPrintTool("pdfinfo '" + file + "'");
      std::smatch m;
      int pages = 0;
      if (std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) pages = std::stoi(m[1]);
      std::vector<std::vector<int>> job;
      for (int page = 1; page <= pages; ++page) {
        // Extracting one page at a time ties the numbers to their page, and -layout keeps the text
        // in its place on the sheet, so that cells side by side are read from left to right.
        const std::string text = RunPrintTool("pdftotext -layout -f " + std::to_string(page) +
                                              " -l " + std::to_string(page) + " '" + file + "' -");
        std::vector<int> numbers;
        const std::regex re("Page ([0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
             ++it)
          numbers.push_back(std::stoi((*it)[1]));
        // A blank page adds an empty list, so the tests can see where blank pages were put in.
        job.push_back(numbers);
      }
      jobs.push_back(job);
    }
    return jobs;
  }

  using TPages = std::vector<std::vector<int>>;
  std::vector<std::pair<int32_t, int32_t>> prompts;
  int32_t cancelAtStep = -1;

 private:
  test::TTestDir dir_;
  TPrintPagePainter previousPainter_ = nullptr;
};

TEST_F(PrintRunPasses, OnePerSheetTrayOneCollatedTwoCopies) {
  Document(5, 0);
  TPrintPassRequest request;
  request.Copies = 2;
  request.TwoSided = true;
  request.Tray = 1;
  request.DocName = "five";
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  // Five pages need three sheets, and two copies make six, which both prompts announce.
  EXPECT_EQ(prompts, (std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {1, 6}}));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // Each copy's fronts are followed by a blank page because page 5 has no back. The second pass
  // prints the backs downwards, again copy by copy.
  EXPECT_EQ(jobs[0], (TPages{{1}, {3}, {5}, {}, {1}, {3}, {5}, {}}));
  EXPECT_EQ(jobs[1], (TPages{{4}, {2}, {4}, {2}}));
}

TEST_F(PrintRunPasses, OnePerSheetTrayZeroNotCollated) {
  Document(5, 0);
  TPrintPassRequest request;
  request.Copies = 2;
  request.Collate = false;
  request.TwoSided = true;
  request.Tray = 0;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // Tray 0 runs the fronts downwards, so the blanks for the missing back come first, one for each
  // copy. Without collating, the copies of a page follow each other directly.
  EXPECT_EQ(jobs[0], (TPages{{}, {}, {5}, {5}, {3}, {3}, {1}, {1}}));
  EXPECT_EQ(jobs[1], (TPages{{4}, {4}, {2}, {2}}));
}

TEST_F(PrintRunPasses, CancelledPromptsKeepWhatPrinted) {
  Document(4, 0);
  TPrintPassRequest request;
  request.TwoSided = true;
  request.Tray = 1;
  cancelAtStep = 1;
  EXPECT_EQ(Run(request), TPassOutcome::Cancelled);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The first pass was already printed when the second prompt was refused, so its job stays. With
  // four pages every sheet has a back, and no blank page is added.
  EXPECT_EQ(jobs[0], (TPages{{1}, {3}}));
}

TEST_F(PrintRunPasses, CancelledFirstPromptPrintsNothing) {
  Document(4, 0);
  TPrintPassRequest request;
  request.TwoSided = true;
  cancelAtStep = 0;
  EXPECT_EQ(Run(request), TPassOutcome::Cancelled);
  EXPECT_TRUE(Jobs().empty());
}

// A single page leaves nothing for a second pass, so nobody is asked to turn paper over and both
// copies go into one job.
TEST_F(PrintRunPasses, OnePageTwoSidedHasNoPrompt) {
  Document(1, 0);
  TPrintPassRequest request;
  request.Copies = 2;
  request.TwoSided = true;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  EXPECT_TRUE(prompts.empty());
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], (TPages{{1}, {1}}));
}

TEST_F(PrintRunPasses, DuplexPrinterCollatedCopiesAreJobsOfTheirOwn) {
  Document(3, 0);
  TPrintPassRequest request;
  request.Copies = 2;
  request.Duplex = true;
  request.TwoSided = true;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  EXPECT_TRUE(prompts.empty());
  // With three pages the last sheet has an empty back; a job for each copy keeps page 1 of the
  // second copy from landing there.
  EXPECT_EQ(Jobs(), (std::vector<TPages>{{{1}, {2}, {3}}, {{1}, {2}, {3}}}));
}

TEST_F(PrintRunPasses, FourPerSideNotCollatedPutsCopiesInNeighbouringCells) {
  Document(3, 2);
  ASSERT_EQ(PrintRun().P, 4);
  TPrintPassRequest request;
  request.Copies = 2;
  request.Collate = false;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  // Two copies of three pages fill six cells: four on the first side and two on the second.
  EXPECT_EQ(Jobs(), (std::vector<TPages>{{{1, 1, 2, 2}, {3, 3}}}));
}

TEST_F(PrintRunPasses, SeveralPerSideTwoSidedByHand) {
  // Five pages two per side: sides (1 2) (3 4) (5 _); the last sheet has no back, so the
  // first pass of F 1 ends with a blank page.
  Document(5, 1);
  ASSERT_EQ(PrintRun().P, 2);
  TPrintPassRequest request;
  request.TwoSided = true;
  request.Tray = 1;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  // Three sides take two sheets, the number given in both prompts.
  EXPECT_EQ(prompts, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(Jobs(), (std::vector<TPages>{{{1, 2}, {5}, {}}, {{3, 4}}}));
}

TEST_F(PrintRunPasses, LandscapeBookletPrintsNothing) {
  Document(4, 1, true);
  // Makes sure the layout really has the odd number of columns that this test is about, since the
  // outcome is a message and no job at all.
  ASSERT_EQ(PrintRun().Columns % 2, 1);
  TPrintPassRequest request;
  request.TwoSided = true;
  request.Booklets = true;
  EXPECT_EQ(Run(request), TPassOutcome::LandscapeBooklet);
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].Text, kLandscapeBookletMessage);
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(PrintRunPasses, BookletByHandInTwoPasses) {
  // Four portrait pages two per side: sides (4 1) and (2 3) of one sheet.
  Document(4, 1);
  TPrintPassRequest request;
  request.TwoSided = true;
  request.Booklets = true;
  request.Tray = 1;
  EXPECT_EQ(Run(request), TPassOutcome::Printed);
  EXPECT_EQ(prompts, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}}));
  // Folded in the middle, the sheet has pages 4 and 1 on the outside and 2 and 3 on the inside, so
  // it reads in order. Each side is a job of its own because the sheet is turned over by hand
  // between them.
  EXPECT_EQ(Jobs(), (std::vector<TPages>{{{4, 1}}, {{2, 3}}}));
}

}  // namespace
}  // namespace qv
