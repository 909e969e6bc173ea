// The print dialog window, the two-sided wizard and prompt windows, and command 280's run
// through them on the headless backend: the controls drive the dialog's rules, OK prints on
// the PDF printer (read back with pdfinfo and pdftotext), "Print to file" writes a whole
// file or none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport/PrintPageLabel.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/layout/PageArrange.h"
#include "document/model/DocObject.h"
#include "foundation/AtomicFile.h"
#include "foundation/Bitmap.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/PageControls.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/FakeCups.h"
#include "platform/print/Printer.h"
#include "foundation/GdiCache.h"
#include "platform/window/Draw.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "printing/DocPrint.h"
#include "printing/PrintDialog.h"
#include "printing/PrintRun.h"
#include "printing/TwoSidedForms.h"

namespace qv {
namespace {

// Answers message boxes from a queue (OK when it runs dry) and keeps their texts.
class TPrintDlgBoxes : public IMessageBoxView {
 public:
  // Taken from the front, one for each box shown, so a test must queue them in the order in which
  // the boxes appear.
  std::deque<int32_t> Answers;
  std::vector<std::string> Texts;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer a;
    a.Result = mrOk;
    if (!Answers.empty()) {
      a.Result = Answers.front();
      Answers.pop_front();
    }
    return a;
  }
};

// Runs a shell command and returns what it writes to standard output. The exit status is dropped,
// so a failed command shows up only as missing or short text, and a pipe that can't be opened
// gives an empty string.
std::string PrintDlgTool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

bool PrintDlgToolsInstalled() {
  // The shell returns 0 only if both programs are found, because the second lookup runs only after
  // the first succeeds.
  return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// Each printed page shows "Sheet n" in a real face.
void PrintDlgPagePainter(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  test::DrawPageLabel("Sheet", page, dc, x, y);
}

// The number of pages of a PDF and the text of each.
std::vector<std::string> PdfPageTexts(const std::string& file) {
  const std::string info = PrintDlgTool("pdfinfo '" + file + "' 2>/dev/null");
  std::smatch m;
  int pages = 0;
  // If pdfinfo fails or prints no page count, the count stays 0 and the result is empty. Callers
  // then fail on their size check.
  if (std::regex_search(info, m, std::regex("Pages: +([0-9]+)"))) pages = std::stoi(m[1]);
  std::vector<std::string> texts;
  // pdftotext counts pages from 1. Giving the same number as first and last page limits the output
  // to that page, so text n - 1 belongs to page n.
  for (int page = 1; page <= pages; ++page)
    texts.push_back(PrintDlgTool("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                 file + "' - 2>/dev/null"));
  return texts;
}

// Builds the dialog's surroundings afresh for each test: a fake print server with one printer, a
// temporary folder for PDF jobs, known options, the real layouts and a queue of message box
// answers. All of these except the printers and the folder replace process-wide settings, so what
// SetUp changes TearDown must put back.
class PrintDialogWindow : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    ResetPrintRun();
    ForgetPrintDialogPrinter();
    // The copy is taken before the first option below is changed. Taken later, it would hand the
    // test's values on to the next test.
    saved_ = Options();
    Options().General.UpdFlds = false;
    // With no printer configured, the first two-sided OK has to ask for the printer's set-up.
    Options().Print.PrnDuplexInfoEx.clear();
    Options().Print.TwoSided = false;
    Options().Print.Collate = true;
    Options().Print.BookletSize = INT32_MAX;
    previousView_ = SetMessageBoxView(&boxes_);
    SetOptionalMessageAnswer(8, 0);
    // The PDF printer writes its jobs into this folder, so a test can tell what was printed by
    // listing it.
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
    // The sizes are in hundredths of a millimetre: 210 by 297 mm is 21000 by 29700. The printer is
    // not the default one, so a test that wants it must select it.
    cups_.Fake.Add("office", false, {{"iso_a4_210x297mm", 21000, 29700, 400, 400, 400, 400}});
    // A printed document is laid out and paginated by the real layouts, whatever ran before.
    previousParLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
  }
  void TearDown() override {
    SetPrintToFileAsker(nullptr);
    unsetenv(print::kJobFolderVariable);
    SetMessageBoxView(previousView_);
    Options() = saved_;
    // The order matters. The document gives up its lines and pages while the real layouts are
    // still installed, is destroyed next, and only then do the earlier layouts return and the box
    // pools go.
    if (doc_) {
      DocumentLayout().DropLinesAndPages(*doc_);
      doc_.reset();
    }
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousParLayout_);
    FreeBoxPools();
    ResetPrintRun();
    ForgetPrintDialogPrinter();
    AppFixture::TearDown();
  }

  // Creates the form without running it modally. Clicking OK therefore returns to the test at
  // once, and the outcome is read from ModalResult, where 0 means still open.
  TPrintDlgForm* Dialog(int32_t pages = 6, int32_t envelopes = 0) {
    TPrintDialogRequest request;
    request.Setup.PageCount = pages;
    request.Setup.EnvelopePages = envelopes;
    // The sizes are in twips, 1440 to the inch: 210 mm / 25.4 * 1440 is about 11905, and 297 mm
    // gives 16838.
    request.FirstPageWidth = 11905;  // A4
    request.FirstPageHeight = 16838;
    auto* form = new TPrintDlgForm(nullptr, request);
    controls_.push_back(form);
    return form;
  }
  template <class F>
  F* OpenForm() {
    // Searches from the end of the list, so the last of several forms of the same type is found.
    // The result is null when none is open, which the scripts check before they use it.
    TList& forms = app_->Forms();
    for (int32_t i = forms.Count() - 1; i >= 0; --i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }
  // A script closes a form from inside its modal loop. WM_NULL does nothing itself, but its
  // arrival makes a waiting loop turn once more and notice the result.
  static void Wake(TForm* form) { win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0); }
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted to let tests compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  print::TFakeCupsScope cups_;
  TPrintDlgBoxes boxes_;
  test::TTestDir dir_;
  // Held by the fixture and not by the test, so that TearDown can release its pages even when an
  // assertion ends the test early.
  std::unique_ptr<TDoc> doc_;

 private:
  TOptions saved_;
  IMessageBoxView* previousView_ = nullptr;
  IParLayout* previousParLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
};

TEST_F(PrintDialogWindow, OpensAfterTheTemplate) {
  TPrintDlgForm* f = Dialog(6, 1);
  EXPECT_EQ(f->GetCaption(), "Print");
  EXPECT_EQ(f->AllPagesRadio->GetCaption(), "&All pages (5)");
  EXPECT_EQ(f->DialogItem(prdlg::kPrinter), f->PrinterBox);
  EXPECT_EQ(f->DialogItem(prdlg::kOk), f->OkBtn);
  // An id that belongs to no control gives null, not some other control.
  EXPECT_EQ(f->DialogItem(4242), nullptr);
  EXPECT_FALSE(f->HiddenOkBtn->Visible());
  // The PDF printer always exists and is the default without a print server.
  EXPECT_NE(f->PrinterBox->Items()->IndexOf(print::kPdfPrinterName), -1);
  EXPECT_FALSE(f->ReadSelectedPrinterName().empty());
  EXPECT_EQ(f->RangeKindBox->Items()->GetCount(), 3);
  // The fixture sets the booklet size to INT32_MAX, which stands for no limit and is shown as
  // "Max".
  EXPECT_EQ(f->BookletSizeBox->Items()->Get(f->BookletSizeBox->GetItemIndex()), "Max");
  EXPECT_EQ(f->PerSheetBox->Items()->GetCount(), 6);
  EXPECT_EQ(f->PaperBox->Items()->GetCount(), 36);
  EXPECT_EQ(f->PaperBox->Items()->Get(0), "Same as document page size");
  EXPECT_EQ(f->CopiesEdit->GetCaption(), "1");
  EXPECT_EQ(f->PerSheetLbl->GetCaption(), "Pages per s&heet:");
}

// Each caption, drawn in its control's font as the control draws it (after a check box's or
// radio button's box and gap, broken at blanks), fits the control; and no two controls
// overlap (group boxes, which frame others, left out). Checked with both texts of the
// pages-per-sheet label.
TEST_F(PrintDialogWindow, CaptionsFitTheirControlsAndNoControlsOverlap) {
  TPrintDlgForm* f = Dialog();
  const auto rectOf = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  // Two-sided printing changes the label from "sheet:" to the longer "sheet side:", so both states
  // are measured.
  for (bool twoSided : {false, true}) {
    SCOPED_TRACE(twoSided);
    f->TwoSidedChk->SetChecked(twoSided);
    std::vector<TControl*> shown;
    // Hidden controls are left out as well, since they take up no visible room.
    for (int32_t i = 0; i < f->GetControlCount(); ++i)
      if (TControl* c = f->GetControl(i); c->Visible() && !dynamic_cast<TGroupBox*>(c)) shown.push_back(c);
    for (TControl* c : shown) {
      const bool boxed = dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c);
      if ((!boxed && !dynamic_cast<TLabel*>(c)) || c->GetCaption().empty()) continue;
      const std::string caption = c->GetCaption();
      // A check box or radio button loses 13 pixels to its box and 4 to the gap. The height of
      // 10000 is only a generous start, because the measuring call replaces it with the height
      // needed.
      TRect room{0, 0, c->Width() - (boxed ? 13 + 4 : 0), 10000};
      const gdi::HDC dc = ScreenContext();
      const gdi::HGDIOBJ old = gdi::SelectObject(dc, c->Font().Handle());
      // DT_CALCRECT draws nothing and writes the measured size back into `room`. A single word
      // wider than the room can't be broken and widens the rectangle, which is what the width
      // check below catches.
      win::DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &room, win::DT_CALCRECT | win::DT_WORDBREAK);
      // The control's font must not stay selected in the screen's context, which is used again for
      // the next caption.
      gdi::SelectObject(dc, old);
      EXPECT_LE(room.Width(), c->Width() - (boxed ? 13 + 4 : 0)) << caption;
      EXPECT_LE(room.Height(), c->Height()) << caption;
    }
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const TRect a = rectOf(shown[i]), b = rectOf(shown[j]);
        // The comparisons are strict, so controls that only touch are accepted: one that ends at
        // 50 does not overlap one that starts at 50.
        const bool overlap = a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
        EXPECT_FALSE(overlap) << shown[i]->GetCaption() << " | " << shown[j]->GetCaption();
      }
  }
}

TEST_F(PrintDialogWindow, ControlsDriveTheRules) {
  TPrintDlgForm* f = Dialog();
  // Booklets leave 2, 4, 8 and 16 pages and force two-sided printing; clearing them brings
  // back the earlier choice.
  f->PerSheetBox->SetItemIndex(3);  // 6 pages
  // Setting the index only moves the selection. The command that follows plays the box's
  // notification, through which the form takes over the choice. The check boxes need no such step:
  // SetChecked is enough to set off the rules.
  f->Command(prdlg::kPerSheet);
  f->BookletsChk->SetChecked(true);
  EXPECT_EQ(f->PerSheetBox->Items()->GetCount(), 4);
  EXPECT_EQ(f->PerSheetBox->Items()->Get(0), "2 pages");
  EXPECT_TRUE(f->TwoSidedChk->Checked());
  EXPECT_FALSE(f->TwoSidedChk->Enabled());
  EXPECT_TRUE(f->BookletSizeBox->Enabled());
  EXPECT_EQ(f->PerSheetLbl->GetCaption(), "Pages per s&heet side:");
  f->BookletsChk->SetChecked(false);
  EXPECT_EQ(f->PerSheetBox->Items()->GetCount(), 6);
  // Position 3 is the 6-page layout again, although the shorter booklet list could not show it.
  EXPECT_EQ(f->PerSheetBox->GetItemIndex(), 3);
  EXPECT_FALSE(f->TwoSidedChk->Checked());
  EXPECT_TRUE(f->TwoSidedChk->Enabled());
  // Four pages per side check and disable "Collate"; one page gives the choice back.
  f->PerSheetBox->SetItemIndex(0);
  f->Command(prdlg::kPerSheet);
  EXPECT_TRUE(f->CollateChk->Enabled());
  // Collation starts checked in this fixture. Unchecking it first makes the user's choice differ
  // from the forced state, so the return to one page shows which of the two was kept.
  f->CollateChk->SetChecked(false);
  f->PerSheetBox->SetItemIndex(2);
  f->Command(prdlg::kPerSheet);
  EXPECT_TRUE(f->CollateChk->Checked());
  EXPECT_FALSE(f->CollateChk->Enabled());
  f->PerSheetBox->SetItemIndex(0);
  f->Command(prdlg::kPerSheet);
  EXPECT_FALSE(f->CollateChk->Checked());
  EXPECT_TRUE(f->CollateChk->Enabled());
  // The range edit gaining the focus chooses "Pages".
  f->Command(prdlg::kRange);
  EXPECT_TRUE(f->PagesRadio->Checked());
}

TEST_F(PrintDialogWindow, OkRefusesBadRangesAndCopiesAndStaysOpen) {
  TPrintDlgForm* f = Dialog();
  struct TCase {
    const char* Range;
    const char* Copies;
    const char* Message;
  };
  // For a six-page document, the ranges fail because they run backwards, name a page past the end,
  // or hold an empty entry. The copy counts lie just outside 1 to 9999.
  const TCase cases[] = {
      {"3-1", "1", kPageRangeInvalid},
      {"7", "1", kPageRangeInvalid},
      {"1,,2", "1", kPageRangeInvalid},
      {"1-3", "0", "The number must be between 1 and 9999."},
      {"1-3", "10000", "The number must be between 1 and 9999."},
  };
  // All the cases use the same form, so each refusal must also leave the dialog ready for the next
  // attempt.
  for (const TCase& c : cases) {
    boxes_.Texts.clear();
    f->Command(prdlg::kRange);
    f->RangeEdit->SetCaption(c.Range);
    f->CopiesEdit->SetCaption(c.Copies);
    f->OkBtn->Click();
    ASSERT_EQ(boxes_.Texts.size(), 1u) << c.Range << " " << c.Copies;
    EXPECT_EQ(boxes_.Texts[0], c.Message);
    EXPECT_EQ(f->ModalResult(), 0);
  }
  // A text that is no number reads as one copy.
  boxes_.Texts.clear();
  // Commas and semicolons both separate entries, blanks are skipped and a repeated page is kept.
  // "2,2; 5" becomes {1, 1}, {1, 1} and {4, 4}, counted from 0. "Pages" is still chosen from the
  // loop above.
  f->RangeEdit->SetCaption("2,2; 5");
  f->CopiesEdit->SetCaption("many");
  f->OkBtn->Click();
  EXPECT_TRUE(boxes_.Texts.empty());
  EXPECT_EQ(f->ModalResult(), mrOk);
  EXPECT_EQ(f->Result.Copies, 1);
  EXPECT_EQ(f->Result.Pairs, (TPagePairs{{1, 1}, {1, 1}, {4, 4}}));
}

TEST_F(PrintDialogWindow, UnconfiguredPrinterAsksOnceAndACancelledWizardKeepsTheDialogOpen) {
  TPrintDlgForm* f = Dialog();
  f->TwoSidedChk->SetChecked(true);
  // The script must be queued before the click. OK opens the wizard in a modal loop and does not
  // return until the wizard closes, so nothing after the click could answer it.
  backend_->Script([this] {
    auto* w = OpenForm<TTwoSidePrnOptFrm>();
    ASSERT_NE(w, nullptr);
    w->CancelBtn->Click();
    Wake(w);
  });
  f->OkBtn->Click();
  // The answer queue is empty, so the box is answered with OK, and that leads on to the wizard.
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("have not been defined for \"" + f->ReadSelectedPrinterName() + "\""),
            std::string::npos);
  EXPECT_EQ(f->ModalResult(), 0);
  // The wizard answered: duplex; the pair is stored at OK and not asked again.
  backend_->Script([this] {
    auto* w = OpenForm<TTwoSidePrnOptFrm>();
    ASSERT_NE(w, nullptr);
    // Choice 1 says that the printer duplexes. The first Next then opens the binding page, and the
    // second acts as OK on that last page.
    w->ChoiceClick(1);
    w->NextBtnClick();
    w->NextBtnClick();
    Wake(w);
  });
  f->OkBtn->Click();
  EXPECT_EQ(f->ModalResult(), mrOk);
  // The entry is the printer's name, "||" and three digits. The leading 1 records duplex, which
  // the run below also holds as its duplex byte.
  EXPECT_EQ(Options().Print.PrnDuplexInfoEx, f->ReadSelectedPrinterName() + "||100");
  EXPECT_EQ(PrintRun().DuplexByte, 1);
}

TEST_F(PrintDialogWindow, KeptPrinterAndItsRemoval) {
  doc_ = std::make_unique<TDoc>(true);
  backend_->Script([this] {
    auto* f = OpenForm<TPrintDlgForm>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ReadSelectedPrinterName(), print::kPdfPrinterName);  // the default
    // "office" is not the default, so the later dialogs can start on it only if the run remembered
    // it.
    f->PrinterBox->SetItemIndex(f->PrinterBox->Items()->IndexOf("office"));
    f->Command(prdlg::kPrinter);
    EXPECT_EQ(f->TypeLbl->GetCaption(), "Test Model office");
    EXPECT_EQ(f->WhereLbl->GetCaption(), "Room 1");
    EXPECT_EQ(f->CommentLbl->GetCaption(), "Printer office");
    f->OkBtn->Click();
    Wake(f);
  });
  TPrintDialogResult result;
  ASSERT_TRUE(ShowPrintDialog(*doc_, 0, result));
  EXPECT_EQ(PrintRun().PrinterName, "office");
  ASSERT_TRUE(PrintRun().Dc);
  // An accepted dialog leaves an open device context and printer in the run for the printing that
  // normally follows. Nothing is printed here, so the test releases both and clears the fields,
  // which would otherwise hold stale handles.
  print::DeletePrinterDC(PrintRun().Dc);
  PrintRun().Dc = {};
  print::ClosePrinter(PrintRun().Printer);
  PrintRun().Printer = nullptr;
  // The next dialog starts on the kept printer; once it is gone, on the default.
  std::string shown;
  // Each call queues one script for one dialog, so it has to come before every ShowPrintDialog.
  // The script notes the selected printer before it cancels.
  auto cancel = [this, &shown] {
    backend_->Script([this, &shown] {
      auto* f = OpenForm<TPrintDlgForm>();
      ASSERT_NE(f, nullptr);
      shown = f->ReadSelectedPrinterName();
      f->CancelBtn->Click();
      Wake(f);
    });
  };
  cancel();
  EXPECT_FALSE(ShowPrintDialog(*doc_, 0, result));
  EXPECT_EQ(shown, "office");
  // The print server loses all its printers, while the run still holds the name "office". A name
  // that is no longer listed must give way to the default.
  cups_.Fake.Dests.clear();
  cancel();
  EXPECT_FALSE(ShowPrintDialog(*doc_, 0, result));
  EXPECT_EQ(shown, print::kPdfPrinterName);
}

TEST_F(PrintDialogWindow, PropertiesEditTheDeviceModeOfTheRun) {
  doc_ = std::make_unique<TDoc>(true);
  backend_->Script([this] {
    auto* f = OpenForm<TPrintDlgForm>();
    ASSERT_NE(f, nullptr);
    f->PrinterBox->SetItemIndex(f->PrinterBox->Items()->IndexOf("office"));
    f->Command(prdlg::kPrinter);
    // Queued from within the outer script because the properties window opens only at the
    // kProperties command below. That command blocks until this inner script has closed the
    // window.
    backend_->Script([this] {
      auto* p = OpenForm<TPrinterPropertiesForm>();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->PaperBox->Items()->Get(p->PaperBox->GetItemIndex()), "iso_a4_210x297mm");
      p->Landscape->SetChecked(true);
      p->DlgButtons()->Button(dbOK)->Click();
      Wake(p);
    });
    f->Command(prdlg::kProperties);
    // The change reaches the dialog as soon as the properties are accepted. After OK it must also
    // be in the run and in the device context that was opened, as checked further down.
    EXPECT_EQ(f->DevMode.Orientation, print::DMORIENT_LANDSCAPE);
    f->OkBtn->Click();
    Wake(f);
  });
  TPrintDialogResult result;
  ASSERT_TRUE(ShowPrintDialog(*doc_, 0, result));
  EXPECT_EQ(PrintRun().DevMode.Orientation, print::DMORIENT_LANDSCAPE);
  EXPECT_EQ(print::PrinterDCMode(PrintRun().Dc).Orientation, print::DMORIENT_LANDSCAPE);
  print::DeletePrinterDC(PrintRun().Dc);
  PrintRun().Dc = {};
  print::ClosePrinter(PrintRun().Printer);
  PrintRun().Printer = nullptr;
}

TEST_F(PrintDialogWindow, TimerFollowsThePagesPerSheet) {
  TPrintDlgForm* f = Dialog();
  EXPECT_EQ(OpenPrintDialog(), f);
  f->PerSheetBox->SetItemIndex(2);  // chosen but not yet confirmed
  f->Command(prdlg::kPerSheet);
  EXPECT_FALSE(f->CollateChk->Enabled());
  // Only the model is changed and no control sends a notification. The check box can follow only
  // through the timer's update.
  f->Model.PagesPerSheetSelected = 0;
  UpdatePrintDialogControls();
  EXPECT_TRUE(f->CollateChk->Enabled());
  // A one-page document never offers collation.
  TPrintDlgForm* one = Dialog(1);
  // One page has nothing to collate. The update must not enable the box merely because the layout
  // allows it.
  EXPECT_FALSE(one->CollateChk->Enabled());
  UpdatePrintDialogControls();
  EXPECT_FALSE(one->CollateChk->Enabled());
}

TEST_F(PrintDialogWindow, PrintToPrinterOfTheCommandLineNeedsNoDialog) {
  doc_ = std::make_unique<TDoc>(true);
  TPrintRunWindowHost host;
  // A name that no printer has must end in one message. No script is queued in this test, so a
  // dialog that opened by mistake would have nobody to answer it.
  host.PrintToPrinter = "nowhere";
  PrintDocumentWithDialog(*doc_, host);
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], kCannotInitializePrinter);
  host.PrintToPrinter = "office";
  boxes_.Texts.clear();
  PrintDocumentWithDialog(*doc_, host);
  EXPECT_TRUE(boxes_.Texts.empty());
  // One job in total also shows that the failed attempt sent nothing.
  ASSERT_EQ(cups_.Fake.Jobs.size(), 1u);
  EXPECT_EQ(cups_.Fake.Jobs[0].Job.Options["copies"], "1");
}

TEST_F(PrintDialogWindow, LaterJobsOfAFileRunGetNumberedFiles) {
  test::TTestDir out;
  TPrintToFileJobs jobs(out.Path() + "/run.pdf");
  ASSERT_FALSE(jobs.Spool().empty());
  const std::string spool = jobs.Spool();
  for (const char* bytes : {"%PDF-first", "%PDF-second"}) {
    // The temporary stream closes at the end of this statement, so all the bytes are in the spool
    // file before JobEnded takes it.
    std::ofstream(spool, std::ios::binary) << bytes;
    ASSERT_TRUE(jobs.JobEnded());
  }
  // The first job gets the chosen name and the second gets "(2)" before the extension. In the
  // sorted list the numbered file comes first, because a blank sorts before a dot.
  EXPECT_EQ(Files(out.Path()), (std::vector<std::string>{"run (2).pdf", "run.pdf"}));
  EXPECT_EQ(PrintDlgTool("cat '" + out.Path() + "/run (2).pdf'"), "%PDF-second");
  // A job that left nothing is not a file.
  EXPECT_FALSE(jobs.JobEnded());
  EXPECT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(Files(out.Path()).size(), 2u);
}

TEST_F(PrintDialogWindow, WizardPathsAndTexts) {
  // A printer that does not duplex: three pages, the tray answers on the second and third.
  backend_->Script([this] {
    auto* w = OpenForm<TTwoSidePrnOptFrm>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetCaption(), "Two-sided Printing Options for \"office\"");
    EXPECT_FALSE(w->BackBtn->Enabled());
    EXPECT_EQ(w->NextBtn->GetCaption(), "&Next >");
    // Nothing was chosen on the first page, and the new settings say no duplex, so Next leads to
    // the first tray page.
    w->NextBtnClick();
    EXPECT_EQ(w->Page(), TTwoSidedWizardPage::NonDuplex1);
    EXPECT_TRUE(w->BackBtn->Enabled());
    // The choices are numbered across all pages: 2 and 3 lie on this page, 4 on the next and 7 on
    // the duplex page.
    w->ChoiceClick(2);
    EXPECT_TRUE(w->Radios[2]->Checked());
    EXPECT_FALSE(w->Radios[3]->Checked());
    w->NextBtnClick();
    EXPECT_EQ(w->Page(), TTwoSidedWizardPage::NonDuplex2);
    EXPECT_EQ(w->NextBtn->GetCaption(), "OK");
    // Going back and forward again must keep the choice already made on this page, as it is part
    // of the result below.
    w->BackBtnClick();
    EXPECT_EQ(w->Page(), TTwoSidedWizardPage::NonDuplex1);
    w->NextBtnClick();
    w->ChoiceClick(4);
    w->NextBtnClick();
    Wake(w);
  });
  TTwoSidedSettings settings;
  ASSERT_TRUE(ShowTwoSidedPrintingOptions(settings, "office"));
  // The leading 0 means no duplex, and the tray answers given on two pages are stored together in
  // the last digit.
  EXPECT_EQ(EncodeTwoSidedSettings(settings), "003");
  // A duplex printer: two pages, the binding on the second.
  backend_->Script([this] {
    auto* w = OpenForm<TTwoSidePrnOptFrm>();
    ASSERT_NE(w, nullptr);
    w->ChoiceClick(1);
    w->NextBtnClick();
    EXPECT_EQ(w->Page(), TTwoSidedWizardPage::Duplex);
    EXPECT_EQ(w->MainLbl->GetCaption(), TwoSidedWizardHeading(TTwoSidedWizardPage::Duplex));
    w->ChoiceClick(7);
    w->NextBtnClick();
    Wake(w);
  });
  ASSERT_TRUE(ShowTwoSidedPrintingOptions(settings, "office"));
  // The same settings object went in holding "003". The duplex answer and choice 7 set the first
  // two digits, while the tray digit 3 stays because the duplex path never asks for it.
  EXPECT_EQ(EncodeTwoSidedSettings(settings), "113");
  // Cancel leaves the settings alone.
  backend_->Script([this] {
    auto* w = OpenForm<TTwoSidePrnOptFrm>();
    ASSERT_NE(w, nullptr);
    // A choice is made before cancelling, which shows that the wizard does not write to the
    // caller's settings until it is accepted.
    w->ChoiceClick(0);
    w->CancelBtn->Click();
    Wake(w);
  });
  EXPECT_FALSE(ShowTwoSidedPrintingOptions(settings, "office"));
  EXPECT_EQ(EncodeTwoSidedSettings(settings), "113");
}

TEST_F(PrintDialogWindow, PromptShowsTheStepsPage) {
  backend_->Script([this] {
    auto* p = OpenForm<TTwoSidePrintFrm>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetCaption(), "Two-Sided Printing (office)");
    EXPECT_EQ(p->PageCtrl->ActivePage(), p->PageB);
    EXPECT_EQ(p->Step2Lbl->GetCaption(), TwoSidedPromptSecondText(1, TTwoSidedSettings{0, 0, 1}));
    // The line above compares the label with the function that supplies its text. This one checks
    // actual words, so a wrong text from that function would not pass unseen.
    EXPECT_NE(p->Step2Lbl->GetCaption().find("first side"), std::string::npos);
    p->TipBtnClick();
    p->DlgButtons()->Button(dbCancel)->Click();
    Wake(p);
  });
  // Cancelling the prompt gives false. The single box recorded is the tip, so the prompt itself
  // asks nothing more.
  EXPECT_FALSE(ShowTwoSidedPrompt("office", 1, 1, TTwoSidedSettings{0, 0, 1}));
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], kTwoSidedPromptTip);
}

TEST_F(PrintDialogWindow, DuplexPicturesDrawOverlaysTransparently) {
  TBitmap base, overlay, picture;
  base.LoadFromResourceName("DPLXMAIN1");
  overlay.LoadFromResourceName("DPLX1");
  // At 24 bits a pixel takes three bytes in a scan line, which the `pixel` helper relies on.
  base.ApplyPixelFormat(pf24bit);
  overlay.ApplyPixelFormat(pf24bit);
  LoadDuplexPicture(picture, {0});
  // The picture is scaled for the screen's resolution, while the pixels below are compared at
  // unscaled positions. The comparison therefore depends on a test resolution at which the scaling
  // changes nothing.
  ASSERT_EQ(picture.WidthValue(), ScaleForDpi(base.WidthValue()));
  ASSERT_EQ(picture.HeightValue(), ScaleForDpi(base.HeightValue()));
  // The overlay sits in the lower right corner of the base picture, so its own (0, 0) falls on
  // (x0, y0).
  const int32_t x0 = base.WidthValue() - overlay.WidthValue();
  const int32_t y0 = base.HeightValue() - overlay.HeightValue();
  auto pixel = [](TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  // The overlay's lower right pixel gives the transparent colour. Wherever the overlay has that
  // colour, the base must show through.
  const int32_t key = pixel(overlay, overlay.WidthValue() - 1, overlay.HeightValue() - 1);
  int32_t drawn = 0, kept = 0;
  for (int32_t y = 0; y < overlay.HeightValue(); ++y)
    for (int32_t x = 0; x < overlay.WidthValue(); ++x) {
      const int32_t o = pixel(overlay, x, y);
      if (o == key) {
        kept += pixel(picture, x0 + x, y0 + y) == pixel(base, x0 + x, y0 + y);
        EXPECT_EQ(pixel(picture, x0 + x, y0 + y), pixel(base, x0 + x, y0 + y));
      } else {
        drawn += pixel(picture, x0 + x, y0 + y) == o;
      }
    }
  // Without these two counts the test could pass on an overlay that is wholly transparent or has
  // no transparent pixel.
  EXPECT_GT(drawn, 0);
  EXPECT_GT(kept, 0);
  // A missing resource leaves an empty picture, not a fault.
  TBitmap none;
  LoadScaledBitmap(none, "NO SUCH BITMAP");
  EXPECT_EQ(none.WidthValue(), 0);
}

// Adds what a real print run needs: a document, and a painter that writes "Sheet n" on each page
// so that the pages can be recognised in the finished PDF.
class PrintDialogRunWindow : public PrintDialogWindow {
 protected:
  void SetUp() override {
    PrintDialogWindow::SetUp();
    // Skipping returns from SetUp here, before the painter is replaced. TearDown still runs after
    // a skip, which is why it tests previousPainter_ before putting it back.
    if (!PrintDlgToolsInstalled()) GTEST_SKIP() << "pdfinfo or pdftotext (poppler-utils) is not installed";
    previousPainter_ = SetPrintPagePainter(PrintDlgPagePainter);
    doc_ = std::make_unique<TDoc>(true);
  }
  void TearDown() override {
    if (previousPainter_) SetPrintPagePainter(previousPainter_);
    PrintDialogWindow::TearDown();
  }
  TPrintPagePainter previousPainter_ = nullptr;
  TPrintRunWindowHost host_;
};

TEST_F(PrintDialogRunWindow, OkPrintsOnThePdfPrinter) {
  backend_->Script([this] {
    auto* f = OpenForm<TPrintDlgForm>();
    ASSERT_NE(f, nullptr);
    f->PrinterBox->SetItemIndex(f->PrinterBox->Items()->IndexOf(print::kPdfPrinterName));
    f->Command(prdlg::kPrinter);
    // Two copies without collation give the order 1, 1, 2, 2. Collated copies would give 1, 2, 1,
    // 2 and fail the page check below.
    f->CopiesEdit->SetCaption("2");
    f->CollateChk->SetChecked(false);
    f->OkBtn->Click();
    Wake(f);
  });
  PrintDocumentWithDialog(*doc_, host_);
  EXPECT_TRUE(boxes_.Texts.empty());
  const std::vector<std::string> files = Files(dir_.Path());
  ASSERT_EQ(files.size(), 1u);  // one job (its number counts the process's jobs)
  const std::vector<std::string> pages = PdfPageTexts(dir_.Path() + "/" + files[0]);
  const int32_t count = doc_->Pages.Count();
  ASSERT_EQ(pages.size(), 2u * count);  // not collated: each page twice in a row
  // Each sheet number covers two neighbouring pages: i = 0 and 1 expect "Sheet 1", i = 2 and 3
  // expect "Sheet 2".
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_NE(pages[i].find("Sheet " + std::to_string(i / 2 + 1)), std::string::npos) << i;
  EXPECT_EQ(OpenPrintDialog(), nullptr);
  EXPECT_FALSE(PrintingInProgress());
}

TEST_F(PrintDialogRunWindow, CancelPrintsNothing) {
  backend_->Script([this] {
    auto* f = OpenForm<TPrintDlgForm>();
    ASSERT_NE(f, nullptr);
    f->CancelBtn->Click();
    Wake(f);
  });
  PrintDocumentWithDialog(*doc_, host_);
  EXPECT_TRUE(Files(dir_.Path()).empty());
}

TEST_F(PrintDialogRunWindow, NoPrintDialogConfirmsAtOnce) {
  // No script is queued, so the run must get through the dialog without any click and still print
  // one file.
  host_.ConfirmAtOnce = true;
  PrintDocumentWithDialog(*doc_, host_);
  EXPECT_EQ(Files(dir_.Path()).size(), 1u);
}

TEST_F(PrintDialogRunWindow, PrintToFileWritesTheWholeFileOrNone) {
  test::TTestDir out;
  const std::string target = out.Path() + "/printed.pdf";
  // Takes the place of the question for a file name. It refers to this test's local `target`, so
  // TearDown clears it before another test could call it.
  SetPrintToFileAsker([&target](std::string& file) {
    file = target;
    return true;
  });
  // One queued script serves one dialog, so this is called again before each run that it should
  // answer.
  auto script = [this] {
    backend_->Script([this] {
      auto* f = OpenForm<TPrintDlgForm>();
      ASSERT_NE(f, nullptr);
      f->PrintToFileChk->SetChecked(true);
      f->OkBtn->Click();
      Wake(f);
    });
  };
  script();
  PrintDocumentWithDialog(*doc_, host_);
  EXPECT_TRUE(boxes_.Texts.empty());
  EXPECT_TRUE(Files(dir_.Path()).empty());  // nothing went to the job folder
  ASSERT_EQ(Files(out.Path()), (std::vector<std::string>{"printed.pdf"}));
  const std::vector<std::string> pages = PdfPageTexts(target);
  ASSERT_EQ(pages.size(), static_cast<size_t>(doc_->Pages.Count()));
  EXPECT_NE(pages[0].find("Sheet 1"), std::string::npos);

  // A write that fails half-way leaves the earlier file whole and nothing else behind.
  const std::string earlier = PrintDlgTool("cat '" + target + "' | md5sum");
  // Makes the writing of the new file fail after 100 bytes. The limit applies to the whole
  // process, so the earlier value goes back right after the run.
  const int64_t previous = SetReplacementWriteLimit(100);
  script();
  PrintDocumentWithDialog(*doc_, host_);
  SetReplacementWriteLimit(previous);
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], "Cannot write the file \"" + target + "\".");
  // The directory must hold the target alone, with no partly written file left beside it.
  EXPECT_EQ(Files(out.Path()), (std::vector<std::string>{"printed.pdf"}));
  EXPECT_EQ(PrintDlgTool("cat '" + target + "' | md5sum"), earlier);

  // A printer of the print server prints to the file too, and sends nothing.
  boxes_.Texts.clear();
  // With the earlier file gone, the pages counted at the end can only come from this run.
  std::filesystem::remove(target);
  backend_->Script([this] {
    auto* f = OpenForm<TPrintDlgForm>();
    ASSERT_NE(f, nullptr);
    f->PrinterBox->SetItemIndex(f->PrinterBox->Items()->IndexOf("office"));
    f->Command(prdlg::kPrinter);
    f->PrintToFileChk->SetChecked(true);
    f->OkBtn->Click();
    Wake(f);
  });
  PrintDocumentWithDialog(*doc_, host_);
  EXPECT_TRUE(boxes_.Texts.empty());
  EXPECT_TRUE(cups_.Fake.Jobs.empty());
  EXPECT_EQ(PdfPageTexts(target).size(), static_cast<size_t>(doc_->Pages.Count()));
}

// ---- The dialog's picture ----

class PrintDialogGolden : public PrintDialogWindow {
 protected:
  void SetUp() override {
    PrintDialogWindow::SetUp();
    dialogFontHeight_ = DialogFontHeight();
    // The pictures are compared with stored ones. Font height, keyboard cues and text drawing are
    // therefore fixed for the test, since they could otherwise differ between machines. The first
    // two are global and are restored in TearDown.
    SetDialogFontHeight(13);
    cues_ = win::KeyboardCuesShown();
    win::SetKeyboardCuesShown(false);
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    SetDialogFontHeight(dialogFontHeight_);
    PrintDialogWindow::TearDown();
  }
  void Expect(TForm* form, const char* name) {
    form->Show();
    // The form's waiting messages, painting among them, are worked off before the window is
    // captured.
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    test::ExpectMatchesGolden(test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                              std::string("golden/printing/") + name);
  }
  win::test::TFakeTextScope text_;
  int32_t dialogFontHeight_ = 0;
  bool cues_ = false;
};

TEST_F(PrintDialogGolden, TheDialogAsItOpens) {
  TPrintDlgForm* f = Dialog(6, 0);
  // The printer's own texts depend on the machine: the PDF printer is shown.
  f->PrinterBox->SetItemIndex(f->PrinterBox->Items()->IndexOf(print::kPdfPrinterName));
  f->Command(prdlg::kPrinter);
  Expect(f, "print-dialog");
}

TEST_F(PrintDialogGolden, TwoSidedWizardAndPromptWithTheirPictures) {
  auto* wizard = new TTwoSidePrnOptFrm(nullptr, "office");
  controls_.push_back(wizard);
  // The window is built directly and not through ShowTwoSidedPrintingOptions, so the test supplies
  // the settings and has the pictures built itself. The leading 0 in "001" means no duplex, which
  // is why Next leads to the tray page.
  wizard->Settings = DecodeTwoSidedSettings("001");
  wizard->BuildPictures();
  wizard->NextBtnClick();  // the tray page
  Expect(wizard, "two-sided-wizard");
  auto* prompt = new TTwoSidePrintFrm(nullptr, "office");
  controls_.push_back(prompt);
  prompt->Fill(3, 1, DecodeTwoSidedSettings("001"));
  Expect(prompt, "two-sided-prompt");
}

}  // namespace
}  // namespace qv
