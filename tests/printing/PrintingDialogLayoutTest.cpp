// The printing area's dialogs laid out whole, in the fonts the program draws with (the check of
// framework/DialogLayoutCheck.h): a new dialog is one row of the table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

#include "SectionDialogsSupport.h"
#include "TestSupport/TempDir.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/DialogLayoutCheck.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/print/Printer.h"
#include "platform/window/WindowSurfaces.h"
#include "printing/AddressWindows.h"
#include "printing/ColumnsDialog.h"
#include "printing/EnvelopeForm.h"
#include "printing/EnvelopePrint.h"
#include "printing/NotesDialog.h"
#include "printing/PageSettingsDialog.h"
#include "printing/PrintDialog.h"
#include "printing/TwoSidedForms.h"

namespace qv::test {
namespace {

// Builds the printing dialogs with real fonts and fixed options, then checks their layout and one
// wizard's keyboard focus. The layout test prepares the data the dialogs show, lists a factory and
// optional extra states for each dialog, and hands the table to TableLayoutFaults, which returns a
// report that must be empty. The focus test drives a single form with key presses and compares
// captured images of its radio buttons. SetUp replaces global settings (text renderer, dialog font
// height, options, program folders), and TearDown puts them back before the base fixture is taken
// down.
class PrintingDialogLayout : public SectionDialogFixture {
 protected:
  // The base fixture comes first because the dialogs need its application and document. Each old
  // value is read before it is replaced, and the options are copied whole before the envelope part
  // is overwritten, so that TearDown can restore them in one assignment.
  void SetUp() override {
    SectionDialogFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    saved_ = Options();
    TEnvelopeOptions& e = Options().Internal.Envelopes;
    // Starts from default envelope options so that nothing set earlier in the process can change
    // the layout; the sizes and positions after it are then fixed.
    e = TEnvelopeOptions{};
    e.Width = 9360;
    e.Height = 5220;
    e.DA_Left = 4000;
    e.DA_Top = 5000;
    e.RA_Left = 1000;
    e.RA_Top = 1000;
    // The address books live in a folder of the test's own.
    mkdir(dir_.Path("prog").c_str(), 0700);
    // The folder has to exist first, since the program path given here lies inside it and the
    // address books are looked up from these folders.
    InitProgramFolders(dir_.Path("prog/quorvane"), true);
  }
  void TearDown() override {
    // Called without arguments to leave the test's folder while dir_ still exists; members are
    // destroyed only after TearDown.
    InitProgramFolders();
    Options() = saved_;
    SetDialogFontHeight(fontHeight_);
    gdi::SetTextRenderer(oldRenderer_);
    SectionDialogFixture::TearDown();
  }
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  int32_t fontHeight_ = 0;
  TOptions saved_;
  TEnvelopeWindowHost host_{TEnvelopeWindowHooks{}};
  TTestDir dir_;
};

// A book of two addresses in the address-book folder; its path.
std::string AddressBook(const std::string& name) {
  // The result is ignored on purpose: the second book finds the folder already there, and a failed
  // mkdir then changes nothing.
  mkdir(AddressBookFolder().c_str(), 0700);
  const std::string path = AddressBookFolder() + "/" + name + ".txt";
  // An empty line separates the two addresses, and the last one ends without a line break. Binary
  // mode keeps each CR LF as written, and the temporary stream closes at the end of the statement,
  // so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary) << "Ann Lee\r\n1 Oak Road\r\nExton\r\n\r\nBo Chen\r\n2 Elm Street\r\nWyton";
  return path;
}

TEST_F(PrintingDialogLayout, EveryDialogIsLaidOutWhole) {
  // These objects supply the forms' contents. The factories in the table capture them by reference
  // and run inside TableLayoutFaults, so they have to stay alive until it returns.
  TEnvelopeDialog envelopes(nullptr, host_);
  TEnvelopePrintDialog envelopePrint;
  TPageSettings page;
  InitPageSetup(page.Setup);
  TNoteDialogOptions notes;
  TPrintDialogRequest print;
  print.Setup.PageCount = 6;
  print.FirstPageWidth = 11905;
  print.FirstPageHeight = 16838;
  const auto mode = [](int32_t which) {
    // The number is captured by value because the returned step runs long after this call has
    // ended.
    return [which](TForm& f) {
      // The cast is unchecked: a step may stand only in a row whose factory makes this class of
      // form.
      auto& form = static_cast<TEnvelopeForm&>(f);
      (which == 2 ? form.AddresseeRadBtn2 : form.AddresseeRadBtn3)->SetChecked(true);
    };
  };
  const auto pageOf = [](int32_t index) {
    // Page indexes count from 0, so pageOf(1) shows the second page.
    return [index](TForm& f) { static_cast<TPageFormatForm&>(f).PageControl->SetActivePageIndex(index); };
  };
  // The two-sided wizard's pages: the path of a printer that does not duplex, then back to
  // the first page and on along the duplex path.
  const auto wizard = [](std::initializer_list<int32_t> steps) {
    return [steps](TForm& f) {
      auto& form = static_cast<TTwoSidePrnOptFrm&>(f);
      for (int32_t step : steps) {
        if (step == -1) {
          form.NextBtnClick();
        } else if (step == -2) {
          form.BackBtnClick();
        } else {
          form.ChoiceClick(step);
        }
      }
    };
  };
  // The handle is used by the Printer Properties row and is closed only after the table has been
  // run.
  const print::HPRINTER pdf = print::OpenPrinter(print::kPdfPrinterName);
  const print::TDevMode pdfMode = print::DefaultDevMode(pdf);
  // Both books are written before Refresh, which could not list them otherwise.
  const std::string friends = AddressBook("Friends");
  AddressBook("Work");
  TAddressBookManager books;
  books.Refresh();
  TAddressBookEditor editor(friends);
  TAddressBookEditor chooser(std::string(), false);
  TAddressBookEditor mailList(std::string(), true);
  TAddressEntryDialog entry;
  entry.Caption = "Edit Address";
  entry.Title = "Ann Lee";
  entry.Address = "Ann Lee\r\n1 Oak Road\r\nExton";
  TAddressEntryDialog newEntry;
  newEntry.Caption = "New Address";
  newEntry.AskBook = true;
  // AskBook is set before the list of books is filled, and the books are already on disk by now.
  newEntry.FillBooks();
  TCsvData csv;
  // A heading line and one record, each with seven fields, so the import dialog has a value to
  // show for each column.
  csv.Parse("Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region,Notes\r\n"
            "Ann Lee,1 Oak Road,Exton,EX1 2AB,Devon,UK,x\r\n",
            0);
  TCsvImportDialog csvImport;
  // The dialog object keeps a pointer to the parsed data, which has to be set before Start and has
  // to outlive the form.
  csvImport.Data = &csv;
  csvImport.Start();
  const std::vector<TDialogRow> rows = {
      {"Envelopes", [&] { return new TEnvelopeForm(nullptr, envelopes); },
       {{"multiple addressees", mode(2)}, {"envelopes in the document", mode(3)}},
       {}},
      {"Print Envelopes", [&] { return new TEnvelopePrintForm(nullptr, envelopePrint); }, {}, {}},
      {"Page Settings", [&] { return new TPageFormatForm(nullptr, *doc_, page); },
       {{"second page", pageOf(1)}, {"third page", pageOf(2)}},
       {}},
      {"Columns", [&] { return new TColumnEditForm(nullptr, *doc_); }, {}, {}},
      {"Footnote and Endnote",
       [&] {
         return new TFootnoteFrm(nullptr, doc_.get(), kDefaultFootnoteSettings, kDefaultEndnoteSettings, false,
                                 false, notes);
       },
       {},
       {}},
      {"Convert Notes", [&] { return new TConvertNotesForm(nullptr, *doc_); }, {}, {}},
      {"Print", [&] { return new TPrintDlgForm(nullptr, print); }, {}, {}},
      {"Printer Properties", [&] { return new TPrinterPropertiesForm(nullptr, pdf, pdfMode); }, {}, {}},
      {"Two-sided Printing Options",
       [] {
         auto* form = new TTwoSidePrnOptFrm(nullptr, "office");
         // The constructor alone does not finish the wizard: its pictures are built and its page
         // brought up to date before the form is measured.
         form->BuildPictures();
         form->UpdatePage();
         return form;
       },
       {{"input tray", wizard({-1})},
        {"output tray", wizard({-1})},
        {"duplex", wizard({-2, -2, 1, -1})}},
       {}},
      {"Two-Sided Printing (first side)",
       [] {
         auto* form = new TTwoSidePrintFrm(nullptr, "office");
         // The first argument is the number of sheets and the second the side, 0 for the first and
         // 1 for the second; the "one sheet" state below passes 1 and 1.
         form->Fill(3, 0, DecodeTwoSidedSettings("000"));
         return form;
       },
       {},
       {}},
      {"Two-Sided Printing (second side)",
       [] {
         auto* form = new TTwoSidePrintFrm(nullptr, "office");
         form->Fill(3, 1, DecodeTwoSidedSettings("001"));
         return form;
       },
       {{"one sheet", [](TForm& f) { static_cast<TTwoSidePrintFrm&>(f).Fill(1, 1, DecodeTwoSidedSettings("000")); }}},
       {}},
      // The manager's one closing button is Close, its cancel button: Enter has nothing to do.
      {"Address Books", [&] { return new TManageAddrBookFrm(nullptr, books); }, {}, {.DefaultButton = false}},
      {"Edit Address Book", [&] { return new TEditAddrBookFrm(nullptr, editor); }, {}, {}},
      {"Choose Address", [&] { return new TEditAddrBookFrm(nullptr, chooser); }, {}, {}},
      {"Choose Addresses", [&] { return new TEditAddrBookFrm(nullptr, mailList); }, {}, {}},
      {"Edit Address", [&] { return new TEditAddrForm(nullptr, entry); }, {}, {}},
      {"New Address", [&] { return new TEditAddrForm(nullptr, newEntry); }, {}, {}},
      {"Import Addresses", [&] { return new TImportCSVForm(nullptr, csvImport); }, {}, {}},
  };
  // Drain is passed in so that the checker can let pending window messages run. The report doubles
  // as the failure text, so one run names the faults of the whole table.
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  print::ClosePrinter(pdf);
  EXPECT_TRUE(report.empty()) << report;
}

// Tab from the wizard's last button goes straight to the choice of the page shown (the page
// control, whose tabs are hidden, is no stop of its own), and the focused radio button, which
// has no caption, shows its focus around its box; Down then moves to the other choice and
// takes it, as in any group of radio buttons.
TEST_F(PrintingDialogLayout, TheTwoSidedWizardsTabKeyReachesTheChoicesAndShowsThem) {
  // The form is owned by the test itself, unlike those made by the table's factories.
  std::unique_ptr<TTwoSidePrnOptFrm> form(new TTwoSidePrnOptFrm(nullptr, "office"));
  form->Settings = DecodeTwoSidedSettings("000");
  form->BuildPictures();
  form->UpdatePage();
  form->Show();
  Drain();
  // Each pair names a page and the index of the radio button that is checked on it. Radios holds
  // the buttons of all the pages in one sequence, hence 0, 3 and 5.
  for (const auto& [page, checked] : {std::pair{"first", 0}, std::pair{"input tray", 3}, std::pair{"output tray", 5}}) {
    SCOPED_TRACE(page);
    TRadioButton* radio = form->Radios[static_cast<size_t>(checked)];
    win::TWindowImage before;
    // The picture without focus is taken before Tab is pressed, as the later one has to differ
    // from it.
    ASSERT_TRUE(win::CaptureWindow(radio->Handle(), true, before));
    form->CancelBtn->SetFocus();
    Drain();
    backend_->PressKey(VK_TAB);
    Drain();
    EXPECT_EQ(form->ActiveControl(), radio);
    win::TWindowImage focused;
    ASSERT_TRUE(win::CaptureWindow(radio->Handle(), true, focused));
    EXPECT_NE(focused, before) << "no focus shown";
    form->NextBtnClick();
    Drain();
  }
  // Back on the first page.
  form->BackBtnClick();
  form->BackBtnClick();
  Drain();
  form->CancelBtn->SetFocus();
  Drain();
  backend_->PressKey(VK_TAB);
  Drain();
  // Asserted, not just expected, because the Down key means something only when this button has
  // the focus.
  ASSERT_EQ(form->ActiveControl(), form->Radios[0]);
  backend_->PressKey(VK_DOWN);
  Drain();
  EXPECT_EQ(form->ActiveControl(), form->Radios[1]);
  EXPECT_EQ(form->Settings.Duplex, 1);
  // Hidden and drained while the form still exists, so that its last messages do not arrive after
  // the pointer has freed it.
  form->Hide();
  Drain();
}

}  // namespace
}  // namespace qv::test
