// What start-up does for printing: the blocking runner, and pages painted by PaintBox by default.
#include <gtest/gtest.h>

#include <thread>

#include "PrintingTestSupport.h"
#include "TestSupport/TempDir.h"
#include "printing/Printing.h"

namespace qv {
namespace {

TEST(PrintingSetup, BlockingWorkRunsOnAWorkerThread) {
  std::thread::id ranOn;
  RunBlockingWhilePumping([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  // A job's hand-over through it reaches the destination.
  print::TFakeCupsScope cups;
  cups.Fake.Add("office", true, {{"iso_a4_210x297mm", 21000, 29700, 0, 0, 0, 0}});
  print::SetBlockingRunner(RunBlockingWhilePumping);
  const gdi::HDC dc = print::CreatePrinterDC("office", nullptr);
  ASSERT_GT(print::StartDoc(dc, "threaded"), 0);
  EXPECT_TRUE(print::EndDoc(dc));
  print::SetBlockingRunner(nullptr);
  print::DeletePrinterDC(dc);
  EXPECT_EQ(cups.Fake.Jobs.size(), 1u);
}

class DefaultPainter : public test::PrintRunTest {};

TEST_F(DefaultPainter, PagesArePaintedWithPaintBoxOnThePrinter) {
  test::TTestDir dir;
  UsePrinter(print::kPdfPrinterName);
  TSection* a4 = Section(test::kA4Width, test::kA4Height, false);
  TDoc& doc = Pages({a4, a4});
  ASSERT_TRUE(CheckPrintMargins());
  ASSERT_GT(print::StartDoc(PrintRun().Dc, "boxes", dir.Path("boxes.pdf")), 0);
  const int32_t depth = doc.FlagStackDepth;
  PrintPosition(0);
  PrintPosition(1);
  EXPECT_EQ(doc.FlagStackDepth, depth);  // the painter's flag is popped again
  EXPECT_TRUE(print::EndDoc(PrintRun().Dc));
  EXPECT_EQ(test::ReadFile(dir.Path("boxes.pdf")).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace qv
