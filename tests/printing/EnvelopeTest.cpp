// The Envelopes dialog's settings and checks, envelopes added in one undo step, and envelope
// printing on the PDF printer (job files read with pdfinfo).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "PrintingTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/Pagination.h"
#include "document/model/DocObject.h"
#include "document/model/Styles.h"
#include "document/model/DocPictures.h"
#include "formats/rtf/DocumentIO.h"
#include "document/editing/DocActions.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/gdi/Gdi.h"
#include "platform/print/FakeCups.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"
#include "printing/EnvelopeDialog.h"
#include "printing/EnvelopePrint.h"
#include "printing/PrintDocument.h"

namespace qv {
namespace {

// Plays both host roles in one object: PrintHost returns the host itself, so what the print run
// does to the main window and the print dialog lands in the same fields the tests read.
class TEnvelopeTestHost : public IEnvelopeHost, public IEnvelopePrintHost {
 public:
  TDoc* Active = nullptr;
  TEnvelopePrintChoice Choice;
  bool Cancel = false;
  int32_t Dialogs = 0;
  bool MainWindowEnabled = true;

  TDoc* ActiveDocument() override { return Active; }
  TDoc* CreateDocument() override { return nullptr; }
  bool EditCharFormat(TCharFormat& format) override {
    // NewSize is 0 at first and then stands for a cancelled font dialog: false, with the format
    // untouched. A positive value changes the size alone.
    if (NewSize <= 0) return false;
    format[caSize] = NewSize;
    return true;
  }
  int32_t NewSize = 0;
  void ShowImagePreview(TPreviewBitmap&) override {}
  IEnvelopePrintHost& PrintHost() override { return *this; }
  bool ShowEnvelopePrintDialog(TEnvelopePrintChoice& choice) override {
    ++Dialogs;
    if (Cancel) return false;
    TPrintRunState& run = PrintRun();
    // An accepted dialog hands its printer over through the print run, while copies and collation
    // go through choice. The order matters: the device mode is taken from the opened printer, and
    // the device context is made from name and mode.
    run.PrinterName = print::kPdfPrinterName;
    run.Printer = print::OpenPrinter(run.PrinterName);
    run.DevMode = print::DefaultDevMode(run.Printer);
    run.Dc = print::CreatePrinterDC(run.PrinterName, &run.DevMode);
    choice = Choice;
    return true;
  }
  void EnableMainWindow(bool enabled) override { MainWindowEnabled = enabled; }
};

class EnvelopeSettings : public ::testing::Test {
 protected:
  // The options are copied in the initialiser list, before the body overwrites them, and the
  // destructor puts them back even after a failed assertion.
  EnvelopeSettings() : saved_(Options()) {
    TEnvelopeOptions& e = Options().Internal.Envelopes;
    e = TEnvelopeOptions{};
    e.Width = 9360;
    e.Height = 5220;
    e.DA_Left = 4000;
    e.DA_Top = 5000;
    e.RA_Left = 1000;
    e.RA_Top = 1000;
    e.FeedMethod = 5;
    Options().General.Measurements = muInches;
  }
  ~EnvelopeSettings() override { Options() = saved_; }
  TEnvelopeTestHost host;

 private:
  TOptions saved_;
};

TEST_F(EnvelopeSettings, SizeBoxFollowsTheEnvelopeSize) {
  TEnvelopeDialog d(nullptr, host);
  EXPECT_FALSE(d.InDocumentEnabled);
  ASSERT_EQ(d.SizeItems.size(), 22u);
  EXPECT_NE(d.SizeItems[size_t(d.SizeIndex)].find("6 3/4"), std::string::npos) << d.SizeItems[size_t(d.SizeIndex)];
  EXPECT_EQ(d.Edits[0], "6.5\"");
  EXPECT_EQ(d.Edits[3], "50%");
  EXPECT_EQ(d.PositionLabels[0], "of width (2.6\")");
  // A width of no listed envelope adds "custom"; a listed size removes it again.
  d.Edits[0] = "7\"";
  // Edits are plain strings of the model, so nothing happens until ControlChange names the one
  // that changed; 7 inches * 1440 then gives 10080 twips.
  d.ControlChange(ecWidth);
  EXPECT_EQ(Options().Internal.Envelopes.Width, 10080);
  ASSERT_EQ(d.SizeItems.size(), 23u);
  EXPECT_EQ(d.SizeItems[size_t(d.SizeIndex)], kCustomEnvelope);
  d.ControlChange(ecSize, 0);
  EXPECT_EQ(d.SizeItems.size(), 22u);
  EXPECT_EQ(d.SizeIndex, 0);
  const TPredefinedPageInfo& first = PredefinedPages[kFirstEnvelopeRow];
  // An envelope is stored lying, with the longer side as its width, whichever way round the table
  // lists it.
  EXPECT_EQ(Options().Internal.Envelopes.Width, std::max(first.Width, first.Height));
  EXPECT_EQ(d.Edits[0], EnvelopeLengthText(std::max(first.Width, first.Height), muInches));
}

TEST_F(EnvelopeSettings, EditsKeepTheirLimits) {
  TEnvelopeDialog d(nullptr, host);
  d.Edits[3] = "30%";
  d.ControlChange(ecDeliveryTop);
  EXPECT_EQ(Options().Internal.Envelopes.DA_Top, 4000);
  d.Edits[5] = "35%";
  d.ControlChange(ecReturnTop);
  // The return address has an upper limit: 35% would be 3500, and 20% is stored.
  EXPECT_EQ(Options().Internal.Envelopes.RA_Top, 2000);
  // Text that is no number changes nothing, and OK reports it.
  d.Edits[2] = "abc";
  d.ControlChange(ecDeliveryLeft);
  EXPECT_EQ(Options().Internal.Envelopes.DA_Left, 4000);
  d.ControlChange(ecFeed, 2);
  EXPECT_EQ(Options().Internal.Envelopes.FeedMethod, 2);
  d.ControlChange(ecMode, 2);  // not offered without envelopes in the document
  EXPECT_EQ(d.Mode, emSingle);
}

TEST_F(EnvelopeSettings, ChecksBeforePrintingOrAdding) {
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  TEnvelopeDialog d(nullptr, host);
  EXPECT_FALSE(d.OkClick(TEnvelopeDialog::AddToDocButton));
  d.Delivery = "Ann\r\nExton";
  EXPECT_FALSE(d.ValidateInput());
  d.ControlChange(ecMode, 1);
  // With several addressees the delivery text does not count, only the list, which is empty. The
  // return text is empty as well, yet the message is about the list, so that check comes first.
  EXPECT_FALSE(d.ValidateInput());
  d.ControlChange(ecMode, 0);
  d.ReturnText = "Me\r\nHere";
  d.Edits[4] = "x";
  // The number is reached once both texts are filled in. The last ValidateInput passes without a
  // message, which keeps the count at four.
  EXPECT_FALSE(d.ValidateInput());
  d.Edits[4] = "10%";
  EXPECT_TRUE(d.ValidateInput());
  ASSERT_EQ(messages.Calls.size(), 4u);
  EXPECT_EQ(messages.Calls[0].Text, kSpecifyDelivery);
  EXPECT_EQ(messages.Calls[1].Text, kSpecifyReturn);
  EXPECT_EQ(messages.Calls[2].Text, kNoAddressesSelected);
  EXPECT_EQ(messages.Calls[3].Text, "\"x\" is not a valid number.");
  // Close keeps the return address, line breaks as "||".
  EXPECT_TRUE(d.OkClick(TEnvelopeDialog::CloseButton));
  EXPECT_EQ(Options().Internal.Envelopes.RetAddr, "Me||Here");
  EXPECT_EQ(ReturnAddressFromOptions("Me||Here"), "Me\r\nHere");
  int32_t v = 0;
  EXPECT_TRUE(ParseEnvelopeNumber("6.5\"", v));
  // The value is in hundredths of the unit, so 6.5 gives 650; the inch mark is accepted, another
  // unit's name is not.
  EXPECT_EQ(v, 650);
  EXPECT_FALSE(ParseEnvelopeNumber("6.5 cm", v));
}

TEST_F(EnvelopeSettings, FontButtonsKeepTheStylesAsOneLineOfRichText) {
  IDocumentIO* previous = SetDocumentIO(&FormatsDocumentIO());
  IDocStyles* previousStyles = SetDocStyles(&StyleManagerDocStyles());
  // Stored text that cannot be loaded gives way to the built-in template, even when the font
  // dialog is then cancelled.
  Options().Internal.Envelopes.AddrFont = "not rich text";
  TEnvelopeDialog d(nullptr, host);
  d.AddrFontClick(kEnvelopeAddressStyle);  // cancelled: the built-in styles are kept
  EXPECT_EQ(Options().Internal.Envelopes.AddrFont, BuiltinEnvelopeTemplate());
  host.NewSize = 40;
  d.AddrFontClick(kEnvelopeReturnStyle);
  const std::string& stored = Options().Internal.Envelopes.AddrFont;
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  // The documents go before the style service that made their style lists.
  [&] {
    // Inside the lambda a failed ASSERT leaves the lambda alone, so the services below are still
    // put back.
    TDoc styles(true);
    ASSERT_TRUE(FormatsDocumentIO().LoadFromMemory(styles, stored));
    ASSERT_NE(styles.Styles, nullptr);
    const int32_t ret = styles.Styles->FindById(kEnvelopeReturnStyle);
    const int32_t addr = styles.Styles->FindById(kEnvelopeAddressStyle);
    ASSERT_GE(ret, 0);
    ASSERT_GE(addr, 0);
    TCharFormat retFormat, addrFormat;
    ResolveStyleFormats((*styles.Styles)[ret], &retFormat, nullptr, 0);
    ResolveStyleFormats((*styles.Styles)[addr], &addrFormat, nullptr, 0);
    EXPECT_EQ(retFormat[caSize], 40);
    // The other style keeps the built-in template's size.
    TDoc builtin(true);
    ASSERT_TRUE(FormatsDocumentIO().LoadFromMemory(builtin, BuiltinEnvelopeTemplate()));
    TCharFormat builtinFormat;
    ResolveStyleFormats((*builtin.Styles)[builtin.Styles->FindById(kEnvelopeAddressStyle)], &builtinFormat, nullptr, 0);
    EXPECT_EQ(addrFormat[caSize], builtinFormat[caSize]);
  }();
  SetDocStyles(previousStyles);
  SetDocumentIO(previous);
}

// Pages listed by hand: the paragraphs each one holds.
class TEnvelopeListedPages : public test::TPagingLayout {
 public:
  int32_t LaidOutPageCount(TDoc&) override { return static_cast<int32_t>(PagePars.size()); }
  std::vector<int32_t> PageParagraphs(TDoc&, int32_t page) override {
    return page >= 0 && size_t(page) < PagePars.size() ? PagePars[size_t(page)] : std::vector<int32_t>{};
  }
  // Searches the pages in order; a paragraph on none of them gives -1. With {{0}, {1, 2}}
  // paragraph 2 is on page 1.
  int32_t ParagraphPage(TDoc&, int32_t par) override {
    for (size_t page = 0; page < PagePars.size(); ++page)
      for (int32_t p : PagePars[page])
        if (p == par) return int32_t(page);
    return -1;
  }
  std::vector<std::vector<int32_t>> PagePars;
};

// Envelopes made in a document through the action entry.
class EnvelopeDocument : public EnvelopeSettings {
 protected:
  EnvelopeDocument() {
    previousLayout_ = SetDocLayout(&layout_);
    RegisterEditingWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~EnvelopeDocument() override {
    // styles_ owns the list, so the document must let go of it before it is destroyed. The
    // document goes while the test's layout is still installed.
    if (doc_) doc_->Styles = nullptr;  // the test's own list
    doc_.reset();
    SetDocLayout(previousLayout_);
  }
  // Normal and the two envelope styles.
  void UseEnvelopeStyles() {
    styles_ = std::make_unique<TStyleList>(doc_.get());
    for (int32_t id : {int32_t{siNormal}, kEnvelopeAddressStyle, kEnvelopeReturnStyle}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->StyleId = id;
      style->Name = "s" + std::to_string(id);
      styles_->Add(std::move(style));
    }
    doc_->Styles = styles_.get();
  }
  test::TEditStandIns stand_;
  TEnvelopeListedPages layout_;
  std::unique_ptr<TStyleList> styles_;
  std::unique_ptr<TDoc> doc_;

 private:
  IDocLayout* previousLayout_ = nullptr;
};

TEST_F(EnvelopeDocument, ThreeEnvelopesUndoInOneStep) {
  test::SetParagraphs(*doc_, {test::TextPar("Letter")}, {1, 0, 0, 0});
  MakeDocPos(0, 6, doc_->Caret);
  TEnvelopeDialog d(nullptr, host);
  d.ControlChange(ecMode, 1);
  d.Addresses = {{"A", "Ann\r\nExton"}, {"B", "Bo"}, {"C", "Cy\r\nWyton"}};
  Options().Internal.Envelopes.OmitRetAddr = true;
  d.AddEnvelopesToDocument(*doc_, false);
  EXPECT_EQ(doc_->SectionCount(), 4);
  // Three envelopes leave three entries in the history, yet one Undo takes back the three added
  // sections with their text.
  EXPECT_EQ(doc_->UndoHistory.Count(), 3);
  doc_->Undo(true);
  EXPECT_EQ(doc_->SectionCount(), 1);
  EXPECT_EQ(doc_->StoryCounts[stMain], 1);
  EXPECT_EQ(test::ParText(*doc_, 0), "Letter");
}

TEST_F(EnvelopeDocument, DocumentEndingInEnvelopesOpensOnThem) {
  UseEnvelopeStyles();
  test::SetParagraphs(*doc_, {test::TextPar("Letter")}, {1, 0, 0, 0});
  MakeDocPos(0, 6, doc_->Caret);
  {
    TEnvelopeDialog adding(nullptr, host);
    adding.Delivery = "Ann\r\nExton";
    adding.AddEnvelopesToDocument(*doc_, false);
  }
  ASSERT_EQ(doc_->StoryCounts[stMain], 3);
  // The layout is listed by hand, so it has to be told of the new page: the letter on page 0, the
  // envelope's two paragraphs on page 1.
  layout_.PagePars = {{0}, {1, 2}};
  // Caret and selection go back to the letter first, so finding the caret in paragraph 2
  // afterwards shows that the dialog moved it.
  MakeDocPos(0, 0, doc_->Caret);
  doc_->Selection->SetSingle(0, 0, 0, 0);
  TEnvelopeDialog d(doc_.get(), host);
  EXPECT_EQ(d.Mode, emInDocument);
  EXPECT_TRUE(d.Compact);
  EXPECT_EQ(doc_->Caret.Par, 2);
  // With the letter selected, the envelopes are not offered.
  doc_->Selection->SetSingle(0, 0, 0, 3);
  MakeDocPos(0, 3, doc_->Caret);
  TEnvelopeDialog other(doc_.get(), host);
  EXPECT_EQ(other.Mode, emSingle);
  EXPECT_FALSE(other.InDocumentEnabled);
}

// ---- Printing ----

TEST(EnvelopeFeed, OffsetsFollowTheFeedMethod) {
  // The paper is 1003 x 1201 and the envelope 700 x 700, which leaves 303 across and 501 down.
  // Methods 0 to 2 put it left, centred and right: 0, 303 / 2 = 151 rounded down, 303. Methods 3
  // to 5 work on the height, where 501 / 2 gives 250; turning the face swaps 0 and 501 for methods
  // 3 and 5.
  struct TCase {
    int method;
    bool faceUp;
    int x, y;
  } cases[] = {{0, true, 0, 0},  {1, true, 151, 0}, {2, false, 303, 0}, {3, true, 0, 501},
               {3, false, 0, 0}, {4, true, 0, 250}, {5, true, 0, 0},   {5, false, 0, 501}};
  for (const TCase& c : cases) {
    const TFeedOffset o = EnvelopeFeedOffset(c.method, c.faceUp, 1003, 1201, 700, 700);
    EXPECT_EQ(o.X, c.x) << c.method << c.faceUp;
    EXPECT_EQ(o.Y, c.y) << c.method << c.faceUp;
  }
}

std::string EnvelopePrintTool(const std::string& command) {
  std::string out;
  // Runs the command through the shell and gathers what it prints. The exit status is not looked
  // at: a command that prints nothing gives an empty string, in which JobPageSizes then finds no
  // sizes.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Values are copied while the page is painted, because the run changes its state afterwards: the
// zoom goes back and the printer is closed.
struct TEnvelopePaint {
  int32_t Page, X, Y, PhysicalWidth, PhysicalHeight, Zoom, DpiX, OffsetX;
};
// The painter is a free function that cannot reach the fixture, so its records go into a static
// list, which outlives the test and is emptied in SetUp.
std::vector<TEnvelopePaint>& EnvelopePaints() {
  static std::vector<TEnvelopePaint> paints;
  return paints;
}
void RecordEnvelopePaint(TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  const TPrintRunState& run = PrintRun();
  EnvelopePaints().push_back({page->PageIndex, x, y, run.PhysicalWidth, run.PhysicalHeight, run.Doc->Zoom,
                              gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX),
                              gdi::GetDeviceCaps(dc, gdi::PHYSICALOFFSETX)});
}

// Pages the test lays out: paragraph i on page i.
class TEnvelopePagesLayout : public test::TFakeLayout {
 public:
  int32_t ParagraphPage(TDoc&, int32_t par) override { return par; }
};

class EnvelopePrinting : public test::PrintRunTest {
 protected:
  void SetUp() override {
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is not installed";
    saved_ = Options().Internal.Envelopes;
    Options().Internal.Envelopes.FeedFace = true;
    // The PDF printer writes its job files into the folder named by this variable; a temporary
    // folder of its own lets each test find its own job alone.
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
    previousPainter_ = SetPrintPagePainter(RecordEnvelopePaint);
    previousLayout_ = SetDocLayout(&layout_);
    EnvelopePaints().clear();
  }
  void TearDown() override {
    if (previousPainter_) SetPrintPagePainter(previousPainter_);
    SetDocLayout(previousLayout_);
    unsetenv(print::kJobFolderVariable);
    Options().Internal.Envelopes = saved_;
  }
  // Three 6 3/4 envelope pages, the selection over all of them; printed.
  TDoc& PrintThree(int feedMethod, int32_t copies, bool collate) {
    Options().Internal.Envelopes.FeedMethod = uint8_t(feedMethod);
    TSection* s = Section(9360, 5220, true, 0);
    TDoc& doc = Pages({s, s, s});
    // Paragraph i lies on page i in this layout, so a selection from paragraph 0 to 2 covers the
    // three pages to print.
    doc.Selection->SetSingle(0, 0, 2, 0);
    doc.SetZoom(75);
    host.Choice.Copies = copies;
    host.Choice.Collate = collate;
    TEnvelopePrintRequest request;
    request.Active = &doc;
    request.InDocument = true;
    PrintEnvelopes(request, host);
    return doc;
  }
  // Width and height (points) of the pages of the one job.
  std::vector<std::pair<double, double>> JobPageSizes() {
    std::vector<std::pair<double, double>> sizes;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() != ".pdf") continue;
      // Given a page range, pdfinfo prints one "Page n size" line for each page instead of a
      // single size for the file; the 99 is cut to the real page count.
      const std::string info = EnvelopePrintTool("pdfinfo -f 1 -l 99 '" + entry.path().string() + "'");
      const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
      for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return sizes;
  }

  TEnvelopeTestHost host;
  TEnvelopePagesLayout layout_;

 private:
  TEnvelopeOptions saved_;
  TPrintPagePainter previousPainter_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  test::TTestDir dir_;
};

TEST_F(EnvelopePrinting, LandscapeForFeedMethodFourCentredVertically) {
  TDoc& doc = PrintThree(4, 1, true);
  EXPECT_TRUE(messages.Asked.empty());
  const auto sizes = JobPageSizes();
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& [w, h] : sizes) {
    // A point is 20 twips: 9360 / 20 = 468 and 5220 / 20 = 261; the 2 allows for rounding of the
    // paper size.
    EXPECT_NEAR(w, 468, 2);
    EXPECT_NEAR(h, 261, 2);
  }
  ASSERT_EQ(EnvelopePaints().size(), 3u);
  const TEnvelopePaint& p = EnvelopePaints()[0];
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 0);  // the paper is the envelope's own: nothing to centre
  EXPECT_GT(p.PhysicalWidth, p.PhysicalHeight);
  // The document's zoom comes back; the document stays.
  EXPECT_EQ(doc.Zoom, 75);
  EXPECT_FALSE(PrintingInProgress());
  EXPECT_TRUE(host.MainWindowEnabled);
  // The run undoes what it began: the main window is usable again, and the printer the host opened
  // is no longer held.
  EXPECT_EQ(PrintRun().Printer, nullptr);
}

TEST_F(EnvelopePrinting, PortraitForFeedMethodOneCentredHorizontally) {
  PrintThree(1, 1, true);
  const auto sizes = JobPageSizes();
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_NEAR(sizes[0].first, 261, 2);
  EXPECT_NEAR(sizes[0].second, 468, 2);
  ASSERT_FALSE(EnvelopePaints().empty());
  const TEnvelopePaint& p = EnvelopePaints()[0];
  EXPECT_LT(p.PhysicalWidth, p.PhysicalHeight);
  // Centred across the sheet's width (the landscape page is wider than the portrait sheet).
  const int32_t pageWidth = 9360 * p.DpiX / 1440;
  // At 300 dpi, for example, the page is 1950 pixels wide and the sheet about 1087, so the middle
  // lies at (1087 - 1950) / 2 = -431, from which the printer's unprintable left edge is taken off
  // as well.
  EXPECT_EQ(p.X, (p.PhysicalWidth - pageWidth) / 2 - p.OffsetX);
  EXPECT_LT(p.X, 0);
}

TEST_F(EnvelopePrinting, CollatedCopiesRepeatTheSetUncollatedEachEnvelope) {
  PrintThree(5, 2, true);
  std::vector<int32_t> order;
  for (const TEnvelopePaint& p : EnvelopePaints()) order.push_back(p.Page);
  // The run paints the copies itself, so two collated copies of three envelopes show up as six
  // paints and six pages in the file.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(JobPageSizes().size(), 6u);
}

TEST_F(EnvelopePrinting, UncollatedCopiesPrintEachEnvelopeInARow) {
  PrintThree(5, 2, false);
  std::vector<int32_t> order;
  for (const TEnvelopePaint& p : EnvelopePaints()) order.push_back(p.Page);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
}

TEST_F(EnvelopePrinting, PrintDialogKeepsThePrinterSetUpOfItsLastOk) {
  ForgetEnvelopePrintSetup();
  print::TFakeCupsScope cups;
  cups.Fake.Add("office", true, {{"iso_a4_210x297mm", 21000, 29700, 400, 400, 400, 400}});
  cups.Fake.Add("attic", false, {{"iso_a4_210x297mm", 21000, 29700, 400, 400, 400, 400}});
  {
    TEnvelopePrintDialog d;
    ASSERT_GE(d.PrinterNames.size(), 2u);
    EXPECT_EQ(d.PrinterNames[size_t(d.Selected)], "office");  // the default printer
    EXPECT_EQ(d.CopiesText, "1");
    const auto attic = std::find(d.PrinterNames.begin(), d.PrinterNames.end(), "attic");
    ASSERT_NE(attic, d.PrinterNames.end());
    d.SelectPrinter(int32_t(attic - d.PrinterNames.begin()));
    EXPECT_EQ(d.Type, "Test Model attic");
    EXPECT_EQ(d.Where, "Room 1");
    d.CopiesText = "0";
    EXPECT_FALSE(d.Ok());
    ASSERT_EQ(messages.Asked.size(), 1u);
    EXPECT_EQ(messages.Asked[0].Text, "The number must be between 1 and 9999.");
    d.CopiesText = "3";
    d.Collate = false;
    ASSERT_TRUE(d.Ok());
    EXPECT_EQ(d.Choice.Copies, 3);
    EXPECT_FALSE(d.Choice.Collate);
    EXPECT_EQ(PrintRun().PrinterName, "attic");
    EXPECT_TRUE(PrintRun().Dc);
    // Ok leaves an open device context and printer in the print run for a job that does not
    // follow; they are closed here and the fields cleared, so that nothing later uses a dead
    // handle.
    print::DeletePrinterDC(PrintRun().Dc);
    PrintRun().Dc = {};
    print::ClosePrinter(PrintRun().Printer);
    PrintRun().Printer = nullptr;
  }
  // The next opening starts on the printer of the last OK, with one copy.
  TEnvelopePrintDialog again;
  EXPECT_EQ(again.PrinterNames[size_t(again.Selected)], "attic");
  EXPECT_EQ(again.CopiesText, "1");
  ForgetEnvelopePrintSetup();
}

TEST_F(EnvelopePrinting, CancelledDialogPrintsNothing) {
  host.Cancel = true;
  PrintThree(5, 1, true);
  EXPECT_TRUE(EnvelopePaints().empty());
  EXPECT_TRUE(JobPageSizes().empty());
  // One dialog was shown, so it is the cancelling that kept the pages away and not a run that
  // stopped before asking.
  EXPECT_EQ(host.Dialogs, 1);
}

}  // namespace
}  // namespace qv
