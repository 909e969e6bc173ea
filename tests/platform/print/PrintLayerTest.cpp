// The print layer with a fake print server: printers, device modes, papers and forms,
// margins, the printer context's capabilities, and jobs to the PDF printer and to a
// destination.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport/TempDir.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/FakeCups.h"
#include "platform/print/Printer.h"

namespace qv::print {
namespace {

std::vector<TCupsMedia> PrintOfficeMedia() {
  return {{"iso_a4_210x297mm", 21000, 29700, 420, 500, 430, 1200},
          {"na_letter_8.5x11in", 21590, 27940, 635, 635, 635, 635},
          {"iso_a3_297x420mm", 29700, 42000, 500, 500, 500, 500}};
}

class PrintLayer : public ::testing::Test {
 protected:
  TFakeCupsScope cups;
};

TEST_F(PrintLayer, PrintersAreTheDestinationsAndThePdfPrinter) {
  cups.Fake.Add("office", false, PrintOfficeMedia());
  cups.Fake.Add("lab", true, PrintOfficeMedia()).Options["printer-state"] = "5";
  const std::vector<TPrinterInfo> printers = EnumPrinters();
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Name, "office");
  EXPECT_EQ(printers[0].MakeModel, "Test Model office");
  EXPECT_EQ(printers[0].Location, "Room 1");
  EXPECT_EQ(printers[1].State, "Stopped");
  EXPECT_EQ(printers[2].Name, kPdfPrinterName);
  EXPECT_EQ(GetDefaultPrinter(), "lab");
  EXPECT_EQ(OpenPrinter("nobody"), nullptr);
}

TEST_F(PrintLayer, ThePdfPrinterIsTheDefaultWithoutDestinations) {
  EXPECT_EQ(GetDefaultPrinter(), kPdfPrinterName);
  HPRINTER pdf = OpenPrinter(kPdfPrinterName);
  ASSERT_NE(pdf, nullptr);
  const std::vector<TSize> papers = PaperSizes(pdf);
  EXPECT_EQ(papers.size(), PdfPrinterPapers().size());
  EXPECT_EQ(papers.front(), (TSize{2100, 2970}));  // A4 first
  EXPECT_EQ(MinMargins(pdf, DefaultDevMode(pdf)), TRect{});
  ClosePrinter(pdf);
}

TEST_F(PrintLayer, DeviceModesMergeOverThePrinterDefault) {
  cups.Fake.Add("office", true, PrintOfficeMedia());
  HPRINTER p = OpenPrinter("office");
  const TDevMode def = DefaultDevMode(p);
  EXPECT_EQ(def.PaperSize, DMPAPER_A4);
  EXPECT_EQ(def.Orientation, DMORIENT_PORTRAIT);
  TDevMode in;
  in.Fields = DM_ORIENTATION | DM_PAPERWIDTH | DM_PAPERLENGTH;
  in.Orientation = DMORIENT_LANDSCAPE;
  in.PaperWidth = 2159;
  in.PaperLength = 2794;
  const TDevMode merged = DocumentProperties(p, &in);
  EXPECT_EQ(merged.Orientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(merged.Fields & DM_PAPERSIZE, 0u);  // the default's paper code is replaced
  EXPECT_EQ(SheetSize(p, merged), (TSize{2794, 2159}));
  // Margins of the Letter media, turned with the sheet.
  EXPECT_EQ(MinMargins(p, merged), (TRect{635, 635, 635, 635}));
  TDevMode a4 = def;
  a4.Orientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(MinMargins(p, a4), (TRect{500, 430, 1200, 420}));
  ClosePrinter(p);
}

TEST_F(PrintLayer, FormsAddedStayInThisProcess) {
  cups.Fake.Add("office", true, PrintOfficeMedia());
  HPRINTER p = OpenPrinter("office");
  const size_t before = EnumForms(p).size();
  EXPECT_EQ(before, 3u);
  TForm f{"_qvn_215900 x 355600", 215900, 355600, {0, 0, 215900, 355600}, false};
  EXPECT_TRUE(AddForm(p, f));
  EXPECT_FALSE(AddForm(p, f));  // one name once
  EXPECT_FALSE(AddForm(p, TForm{"", 1000, 1000, {}, false}));
  const std::vector<TForm> forms = EnumForms(p);
  ASSERT_EQ(forms.size(), before + 1);
  EXPECT_TRUE(forms.back().Added);
  EXPECT_EQ(forms.front().Width, 210000);
  TDevMode byForm;
  byForm.Fields = DM_FORMNAME;
  byForm.FormName = f.Name;
  EXPECT_EQ(SheetSize(p, DocumentProperties(p, &byForm)), (TSize{2159, 3556}));
  EXPECT_TRUE(DeleteForm(p, f.Name));
  EXPECT_FALSE(DeleteForm(p, "iso_a4_210x297mm"));  // the server's media stay
  EXPECT_EQ(EnumForms(p).size(), before);
  ClosePrinter(p);
}

TEST_F(PrintLayer, PrinterContextAnswersPrinterCapabilities) {
  TDevMode a4;
  a4.Fields = DM_PAPERSIZE;
  a4.PaperSize = DMPAPER_A4;
  const gdi::HDC dc = CreatePrinterDC(kPdfPrinterName, &a4);
  ASSERT_TRUE(dc);
  EXPECT_TRUE(IsPrinterDC(dc));
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::TECHNOLOGY), gdi::DT_RASPRINTER);
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX), 600);
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY), 600);
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::PHYSICALWIDTH), 4961);
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::PHYSICALHEIGHT), 7016);
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::PHYSICALOFFSETX), 0);
  a4.Fields |= DM_ORIENTATION;
  a4.Orientation = DMORIENT_LANDSCAPE;
  EXPECT_TRUE(ResetDC(dc, a4));
  EXPECT_EQ(gdi::GetDeviceCaps(dc, gdi::PHYSICALWIDTH), 7016);
  EXPECT_EQ(gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::TECHNOLOGY), gdi::DT_RASDISPLAY);
  EXPECT_TRUE(DeletePrinterDC(dc));
  EXPECT_FALSE(IsPrinterDC(dc));
}

void DrawPrintSample(gdi::HDC dc) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(0x0000FF);
  const TRect r{600, 600, 1800, 1200};
  gdi::FillRect(dc, &r, brush);
  gdi::DeleteObject(brush);
  gdi::MoveToEx(dc, 600, 1500, nullptr);
  gdi::LineTo(dc, 3000, 1500);
  const TRect dot{700, 1700, 701, 1701};
  gdi::InvertRect(dc, &dot);
}

TEST_F(PrintLayer, PdfPrinterWritesEachJobAsANumberedFile) {
  test::TTestDir dir;
  setenv(kJobFolderVariable, dir.Path().c_str(), 1);
  const gdi::HDC dc = CreatePrinterDC(kPdfPrinterName, nullptr);
  const int job = StartDoc(dc, "Report");
  ASSERT_GT(job, 0);
  EXPECT_EQ(StartDoc(dc, "Again"), 0);  // one job at a time
  EXPECT_FALSE(EndPage(dc));            // no page open
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(StartPage(dc));
    DrawPrintSample(dc);
    ASSERT_TRUE(EndPage(dc));
  }
  ASSERT_TRUE(EndDoc(dc));
  unsetenv(kJobFolderVariable);
  const std::string file = dir.Path(std::to_string(job) + ".pdf");
  EXPECT_EQ(LastPdfFile(), file);
  EXPECT_EQ(test::ReadFile(file).substr(0, 5), "%PDF-");
  EXPECT_TRUE(cups.Fake.Jobs.empty());
  DeletePrinterDC(dc);
}

TEST_F(PrintLayer, JobsReachTheDestinationWithSidesAndMedia) {
  cups.Fake.Add("office", true, PrintOfficeMedia());
  struct Case {
    int16_t Duplex;
    int32_t Width, Length;  // 0.1 mm
    const char* Sides;
    const char* Media;
  };
  const Case cases[] = {
      {DMDUP_SIMPLEX, 2100, 2970, "one-sided", "iso_a4_210x297mm"},
      {DMDUP_VERTICAL, 2970, 4200, "two-sided-long-edge", "iso_a3_297x420mm"},
      {DMDUP_HORIZONTAL, 1480, 2100, "two-sided-short-edge", "custom_148.00x210.00mm"},
  };
  for (const Case& c : cases) {
    TDevMode m;
    m.Fields = DM_DUPLEX | DM_PAPERWIDTH | DM_PAPERLENGTH;
    m.Duplex = c.Duplex;
    m.PaperWidth = c.Width;
    m.PaperLength = c.Length;
    const gdi::HDC dc = CreatePrinterDC("office", &m);
    ASSERT_GT(StartDoc(dc, "Letter to Anna"), 0);
    StartPage(dc);
    DrawPrintSample(dc);
    EndPage(dc);
    ASSERT_TRUE(EndDoc(dc));
    DeletePrinterDC(dc);
    ASSERT_FALSE(cups.Fake.Jobs.empty());
    const TCupsJob& job = cups.Fake.Jobs.back().Job;
    EXPECT_EQ(job.Destination, "office");
    EXPECT_EQ(job.Title, "Letter to Anna");
    EXPECT_EQ(job.Options.at("copies"), "1");
    EXPECT_EQ(job.Options.at("sides"), c.Sides);
    EXPECT_EQ(job.Options.at("media"), c.Media);
    EXPECT_EQ(std::string(cups.Fake.Jobs.back().Pdf.begin(), cups.Fake.Jobs.back().Pdf.begin() + 5),
              "%PDF-");
  }
}

TEST_F(PrintLayer, FailedSendingAndAbortingLeaveNoJob) {
  cups.Fake.Add("office", true, PrintOfficeMedia());
  const gdi::HDC dc = CreatePrinterDC("office", nullptr);
  ASSERT_GT(StartDoc(dc, "x"), 0);
  StartPage(dc);
  EXPECT_TRUE(AbortDoc(dc));
  EXPECT_FALSE(EndDoc(dc));
  cups.Fake.FailSend = true;
  ASSERT_GT(StartDoc(dc, "y"), 0);
  EXPECT_FALSE(EndDoc(dc));
  EXPECT_EQ(LastPrintError(), "the printer refused the job");
  EXPECT_TRUE(cups.Fake.Jobs.empty());
  // A runner installed by the caller runs the hand-over.
  cups.Fake.FailSend = false;
  int runs = 0;
  SetBlockingRunner([&](const std::function<void()>& work) {
    ++runs;
    work();
  });
  ASSERT_GT(StartDoc(dc, "z"), 0);
  EXPECT_TRUE(EndDoc(dc));
  SetBlockingRunner(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(cups.Fake.Jobs.size(), 1u);
  DeletePrinterDC(dc);
}

}  // namespace
}  // namespace qv::print

namespace qv::print {
namespace {

// The real print server's library is opened on first use: a job to a printer that does not
// exist fails with a reason (and listing the printers works, whatever the machine has).
TEST(RealPrintServer, AJobToAMissingPrinterFailsWithAReason) {
  ICupsSystem* installed = SetCupsSystem(nullptr);
  ICupsSystem& real = CupsSystem();
  for (const TCupsDestination& d : real.Destinations()) EXPECT_FALSE(d.Name.empty());
  TCupsJob job;
  job.Destination = "qv-no-such-printer-7f3a";
  job.Title = "test";
  job.File = "/nonexistent/job.pdf";
  std::string error;
  EXPECT_FALSE(real.SendJob(job, error));
  EXPECT_NE(error.find("qv-no-such-printer-7f3a"), std::string::npos) << error;
  SetCupsSystem(installed);
}

}  // namespace
}  // namespace qv::print
