// Printing a whole document through a stand-in for the main window: a cancelled dialog, a
// PrintTo printer that does not exist, and a run on the PDF printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "TestSupport/TempDir.h"
#include "document/model/DocObject.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"
#include "printing/PrintDocument.h"
#include "PrintingTestSupport.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/layout/PageArrange.h"

namespace qv {
namespace {

// Runs PrintDocument from end to end with a recording host in place of the main window and checks
// what the run leaves behind. The host answers the dialog as Dialog says, which a test sets before
// the run, and counts or stores most of the callbacks it gets. The fixture points the job folder
// at a temporary directory, so that finished PDF files can be counted. Options, PrintRun and the
// layout and message box hooks are global state shared with other tests, so the fixture saves or
// resets them on both sides of each test.
class TRecordingPrintHost : public IPrintRunHost {
 public:
  enum class TDialog { Cancel, PdfPrinter, MissingPrintTo, PrintToOffice };
  TDialog Dialog = TDialog::Cancel;
  std::vector<int32_t> Commands;
  int32_t Snapshots = 0;
  int32_t FreedSnapshots = 0;
  bool MainWindowEnabled = true;
  bool PrintingSeenInDialog = false;
  bool PrintingSeenInProgress = false;
  // Stays -1 until BeginProgress is called, which tells a run without progress from one with a
  // maximum of 0.
  int32_t ProgressMaximum = -1;
  const TDoc* Doc = nullptr;     // the printed document, whose pages the progress counts
  int32_t PagesAtProgress = -1;  // its page count when the progress began
  int32_t Ended = 0;
  bool ThrowInProgress = false;

  bool ShowPrintDialog(TDoc&, int32_t, TPrintDialogResult& result) override {
    switch (Dialog) {
      case TDialog::Cancel:
        return false;
      case TDialog::MissingPrintTo:
        // The dialog still reports success here, so it is the run itself that has to notice that
        // no printer could be opened.
        SetUpPrintToPrinter("no such printer", result);
        return true;
      case TDialog::PrintToOffice:
        SetUpPrintToPrinter("office", result);
        return true;
      case TDialog::PdfPrinter: {
        TPrintRunState& run = PrintRun();
        // Each step needs the one before: the name opens the printer, the printer gives the
        // default DevMode, and name and DevMode together make the device context.
        run.PrinterName = print::kPdfPrinterName;
        run.Printer = print::OpenPrinter(run.PrinterName);
        run.DevMode = print::DefaultDevMode(run.Printer);
        run.Dc = print::CreatePrinterDC(run.PrinterName, &run.DevMode);
        // PrintsOnThePdfPrinterAndCleansUp finds one PDF file in spite of the two copies asked for
        // here.
        result.Copies = 2;
        return true;
      }
    }
    return false;
  }
  bool ShowTwoSidedPrompt(int32_t, int32_t) override { return true; }
  void ExecuteCommand(int32_t command) override { Commands.push_back(command); }
  void TakeMainWindowSnapshot() override { ++Snapshots; }
  void FreeMainWindowSnapshot() override { ++FreedSnapshots; }
  void EnableMainWindow(bool enabled) override { MainWindowEnabled = enabled; }
  void BeginProgress(int32_t maximum, const std::string&) override {
    ProgressMaximum = maximum;
    if (Doc) PagesAtProgress = Doc->Pages.Count();
    // True only if both hold at this moment: the run is marked as printing and the main window has
    // already been disabled.
    PrintingSeenInProgress = PrintingInProgress() && !MainWindowEnabled;
    if (ThrowInProgress) throw std::runtime_error("progress failed");
  }
  void EndProgress() override { ++Ended; }
};

class PrintDocumentRun : public ::testing::Test {
 protected:
  PrintDocumentRun() {
    ResetPrintRun();
    // Saved before UpdFlds is changed below, so that the destructor brings back the value from
    // before the test.
    saved_ = Options();
    previousView_ = SetMessageBoxView(&messages_);
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
    Options().General.UpdFlds = false;
    // The printed document is laid out and paginated by the real layouts, whatever ran before.
    previousParLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
    doc_ = std::make_unique<TDoc>(true);
  }
  ~PrintDocumentRun() override {
    // The order matters: lines and pages are dropped while their document still exists, the
    // document goes next, and the box pools are freed only when no box is in use any more.
    DocumentLayout().DropLinesAndPages(*doc_);
    doc_.reset();
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousParLayout_);
    FreeBoxPools();
    unsetenv(print::kJobFolderVariable);
    SetMessageBoxView(previousView_);
    Options() = saved_;
    ResetPrintRun();
  }
  int32_t JobFiles() const {
    int32_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      n += entry.path().extension() == ".pdf";
    return n;
  }

  std::unique_ptr<TDoc> doc_;
  TRecordingPrintHost host_;
  test::TAnsweringMessages messages_;

 private:
  TOptions saved_;
  IMessageBoxView* previousView_ = nullptr;
  IParLayout* previousParLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
  test::TTestDir dir_;
};

// A cancel does not skip the cleanup: the view mode and the white space come back and the one
// snapshot is freed, while no job file and no message appear.
TEST_F(PrintDocumentRun, CancelledDialogRestoresTheView) {
  Options().View.HideWhiteSpace = true;
  doc_->ViewMode = vmDraft;
  PrintDocument(*doc_, host_);
  EXPECT_EQ(doc_->ViewMode, vmDraft);
  // The white space is shown for the run and hidden again after it.
  EXPECT_EQ(host_.Commands, (std::vector<int32_t>{kCmdToggleWhiteSpace, kCmdToggleWhiteSpace}));
  EXPECT_EQ(host_.Snapshots, 1);
  EXPECT_EQ(host_.FreedSnapshots, 1);
  EXPECT_EQ(JobFiles(), 0);
  EXPECT_TRUE(messages_.Asked.empty());
  EXPECT_FALSE(PrintingInProgress());
}

TEST_F(PrintDocumentRun, PrintToUnknownPrinterCannotInitialize) {
  // Set to true so that a one-sided setting left over from the failed PrintTo would show.
  Options().Print.TwoSided = true;
  host_.Dialog = TRecordingPrintHost::TDialog::MissingPrintTo;
  PrintDocument(*doc_, host_);
  ASSERT_EQ(messages_.Asked.size(), 1u);
  EXPECT_EQ(messages_.Asked[0].Text, kCannotInitializePrinter);
  EXPECT_TRUE(Options().Print.TwoSided);
  EXPECT_EQ(JobFiles(), 0);
  EXPECT_EQ(PrintRun().Printer, nullptr);
}

TEST_F(PrintDocumentRun, PrintToSendsOneCopyOneSidedAndRestoresTwoSided) {
  print::TFakeCupsScope cups;
  // Width and height are in hundredths of a millimetre: 210 mm is 21000 and 297 mm is 29700.
  cups.Fake.Add("office", true, {{"iso_a4_210x297mm", 21000, 29700, 400, 400, 400, 400}});
  Options().Print.TwoSided = true;
  host_.Dialog = TRecordingPrintHost::TDialog::PrintToOffice;
  PrintDocument(*doc_, host_);
  EXPECT_TRUE(messages_.Asked.empty());
  ASSERT_EQ(cups.Fake.Jobs.size(), 1u);
  EXPECT_EQ(cups.Fake.Jobs[0].Job.Destination, "office");
  EXPECT_EQ(cups.Fake.Jobs[0].Job.Options["copies"], "1");
  EXPECT_EQ(cups.Fake.Jobs[0].Job.Options["sides"], "one-sided");
  EXPECT_TRUE(Options().Print.TwoSided);
}

TEST_F(PrintDocumentRun, RefusedHandOverIsReported) {
  print::TFakeCupsScope cups;
  cups.Fake.Add("office", true, {{"iso_a4_210x297mm", 21000, 29700, 400, 400, 400, 400}});
  cups.Fake.FailSend = true;
  host_.Dialog = TRecordingPrintHost::TDialog::PrintToOffice;
  PrintDocument(*doc_, host_);
  ASSERT_EQ(messages_.Asked.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // message begins with kPrintJobNotSent; the reason for the refusal may stand anywhere in it.
  EXPECT_EQ(messages_.Asked[0].Text.rfind(kPrintJobNotSent, 0), 0u) << messages_.Asked[0].Text;
  EXPECT_NE(messages_.Asked[0].Text.find("refused"), std::string::npos);
  EXPECT_FALSE(PrintJobStarted());
}

// The exception must reach the caller, yet everything the run changed has to be undone on the way
// out. White space and draft view are set beforehand so that there is something to restore.
TEST_F(PrintDocumentRun, ExceptionDuringTheRunStillCleansUp) {
  host_.Dialog = TRecordingPrintHost::TDialog::PdfPrinter;
  host_.ThrowInProgress = true;
  Options().View.HideWhiteSpace = true;
  doc_->ViewMode = vmDraft;
  EXPECT_THROW(PrintDocument(*doc_, host_), std::runtime_error);
  EXPECT_FALSE(PrintingInProgress());
  EXPECT_TRUE(host_.MainWindowEnabled);
  // EndProgress is expected once even though BeginProgress threw instead of returning.
  EXPECT_EQ(host_.Ended, 1);
  EXPECT_EQ(host_.FreedSnapshots, 1);
  EXPECT_EQ(host_.Commands, (std::vector<int32_t>{kCmdToggleWhiteSpace, kCmdToggleWhiteSpace}));
  EXPECT_EQ(doc_->ViewMode, vmDraft);
  EXPECT_EQ(doc_->FlagStackDepth, 0);
  EXPECT_EQ(PrintRun().Printer, nullptr);
  EXPECT_FALSE(PrintRun().Dc);
  EXPECT_EQ(JobFiles(), 0);
}

TEST_F(PrintDocumentRun, PrintsOnThePdfPrinterAndCleansUp) {
  host_.Dialog = TRecordingPrintHost::TDialog::PdfPrinter;
  doc_->ViewMode = vmDraft;
  // Lets the host read the page count while the run is under way, because the draft is laid out as
  // pages for the run and its view is restored afterwards.
  host_.Doc = doc_.get();
  PrintDocument(*doc_, host_);
  EXPECT_TRUE(messages_.Asked.empty());
  EXPECT_EQ(JobFiles(), 1);
  // The run lays the draft out as pages; the progress counts two steps a page.
  EXPECT_GE(host_.PagesAtProgress, 1);
  // A document of one page, for example, gives a maximum of 2.
  EXPECT_EQ(host_.ProgressMaximum, 2 * host_.PagesAtProgress);
  EXPECT_TRUE(host_.PrintingSeenInProgress);
  EXPECT_EQ(host_.Ended, 1);
  EXPECT_TRUE(host_.MainWindowEnabled);
  EXPECT_FALSE(PrintingInProgress());
  EXPECT_FALSE(PrintJobStarted());
  EXPECT_EQ(doc_->ViewMode, vmDraft);
  EXPECT_EQ(PrintRun().Printer, nullptr);
  EXPECT_FALSE(PrintRun().Dc);
}

}  // namespace
}  // namespace qv
