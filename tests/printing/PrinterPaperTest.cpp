// Printer paper, paper forms and printable margins on fake destinations.
#include <gtest/gtest.h>

#include "PrintingTestSupport.h"

namespace qv {
namespace {

using print::TCupsMedia;

// Puts papers of different sizes and printable margins on a fake CUPS printer and checks which
// paper the printing code settles on. A test adds destinations with these media, opens one through
// UsePrinter into the shared PrintRun, calls the paper or margin functions and reads the outcome
// from that same run. Units change with the layer: media are in 0.01 mm, forms in 0.001 mm, paper
// lookups in 0.1 mm and sheets in twips, so the width of A4 appears as 21000, 210000, 2100 and
// 11905.
const TCupsMedia kMediaA4{"iso_a4_210x297mm", 21000, 29700, 400, 500, 600, 700};
const TCupsMedia kMediaA3{"iso_a3_297x420mm", 29700, 42000, 500, 500, 500, 500};
const TCupsMedia kMediaA5{"iso_a5_148x210mm", 14800, 21000, 300, 300, 300, 300};
const TCupsMedia kMediaLetter{"na_letter_8.5x11in", 21590, 27940, 635, 635, 635, 635};

class PrinterPaper : public test::PrintRunTest {
 protected:
  print::TFakeCupsScope cups;
};

TEST_F(PrinterPaper, FormsMatchWhenBothSidesDifferByLessThanOneMillimetre) {
  struct Case {
    int32_t FormWidth, FormHeight;
    bool Matches;
  };
  // The limit is exclusive and works both ways: 210999 is 999 over 210000 and matches, 211000 is
  // exactly 1000 over and gets a form of its own, and 209001 x 296001 is 999 under on both sides
  // and matches.
  const Case cases[] = {{210999, 297500, true}, {211000, 297000, false}, {209001, 296001, true}};
  for (const Case& c : cases) {
    cups.Fake.Dests.clear();
    // Letter is 279.4 mm high against the 297 mm asked for, so only "near" can match.
    cups.Fake.Add("letters", true, {kMediaLetter});
    UsePrinter("letters");
    ASSERT_TRUE(print::AddForm(PrintRun().Printer,
                               print::TForm{"near", c.FormWidth, c.FormHeight, {}, false}));
    const std::string name = FindOrAddPaperForm(210000, 297000);
    EXPECT_EQ(name, c.Matches ? "near" : "_qvn_210000 x 297000") << c.FormWidth;
    EXPECT_EQ(PrintRun().AddedForms.has_value(), !c.Matches);
    print::DeleteForm(PrintRun().Printer, "near");
    // The added forms and the context go while the run still holds their names and handle; the
    // reset comes last and gives the next case a fresh run.
    DeleteAddedPaperForms();
    print::DeletePrinterDC(PrintRun().Dc);
    ResetPrintRun();
  }
}

// The wanted form is entry 0 of the list, so a search that took index 0 for "not found" would add
// a needless form here.
TEST_F(PrinterPaper, TheFirstFormCanMatch) {
  cups.Fake.Add("office", true, {kMediaA4, kMediaA3});
  UsePrinter("office");
  EXPECT_EQ(FindOrAddPaperForm(210000, 297000), "iso_a4_210x297mm");
  EXPECT_FALSE(PrintRun().AddedForms.has_value());
}

TEST_F(PrinterPaper, SmallestPaperThatHoldsTheSize) {
  cups.Fake.Add("office", true, {kMediaA3, kMediaA4, kMediaA5});
  UsePrinter("office");
  // Starts as true so that the check for false proves the call wrote it.
  bool noneFits = true;
  EXPECT_EQ(FindSmallestPrinterPaper(2000, 2800, noneFits), (TSize{2100, 2970}));
  EXPECT_FALSE(noneFits);
  // One short of each side still fits.
  EXPECT_EQ(FindSmallestPrinterPaper(1481, 2101, noneFits), (TSize{1480, 2100}));
  // A3, the largest medium here, is 2970 x 4200, so nothing holds this size and it comes back
  // unchanged with the flag set.
  EXPECT_EQ(FindSmallestPrinterPaper(3000, 4300, noneFits), (TSize{3000, 4300}));
  EXPECT_TRUE(noneFits);
}

TEST_F(PrinterPaper, A4AndLetterSetOnlyThePaperCodeOtherSheetsGoThroughAForm) {
  cups.Fake.Add("office", true, {kMediaA4, kMediaLetter, kMediaA3});
  UsePrinter("office");
  struct Case {
    int32_t Width, Height;
    int16_t Code;
    const char* Form;  // nullptr: no form
  };
  // Sizes are in twips, 1440 to the inch: 12240 x 20160 is 8.5 x 14 inches, which gives the form
  // name 215900 x 355600. A3 stays last because the checks after the loop read what the last case
  // left in the run.
  const Case cases[] = {
      {11905, 16838, print::DMPAPER_A4, nullptr},
      {12240, 15840, print::DMPAPER_LETTER, nullptr},
      {12240, 20160, 5, "_qvn_215900 x 355600"},  // Legal: no such media, a form is added
      {16838, 23811, 8, "iso_a3_297x420mm"},      // A3: the printer's own form
  };
  for (const Case& c : cases) {
    PreparePrinterForSheet(c.Width, c.Height, 0);
    const print::TDevMode& dm = PrintRun().DevMode;
    EXPECT_EQ(dm.PaperSize, c.Code) << c.Width << " x " << c.Height;
    EXPECT_EQ((dm.Fields & print::DM_FORMNAME) != 0, c.Form != nullptr);
    if (c.Form) {
      EXPECT_EQ(dm.FormName, c.Form);
    }
    EXPECT_TRUE(dm.Fields & print::DM_ORIENTATION);
  }
  // The printer's sheet and its margins are recorded (A3 media: 5 mm each side).
  EXPECT_EQ(PrintRun().PhysicalWidth, 7016);
  // 5 mm is 283 twips, so the margins are kept in twips while the physical width is in device
  // pixels (297 mm at 600 dpi is 7016).
  EXPECT_EQ(PrintRun().SheetMargins, (TRect{283, 283, 283, 283}));
}

TEST_F(PrinterPaper, ASizeNoPaperHoldsIsAskedForExactlyOnce) {
  cups.Fake.Add("office", true, {kMediaA4, kMediaA3}).CustomSizes = false;
  UsePrinter("office");
  PreparePrinterForSheet(56693, 56693, 0);  // 1 m square
  ASSERT_TRUE(PrintRun().AddedForms.has_value());
  // One entry in the list shows that the fallback, finding no paper large enough, did not add the
  // same form a second time; the width asked for stays in the mode as 10000 tenths of a
  // millimetre.
  EXPECT_EQ(*PrintRun().AddedForms, std::vector<std::string>{"_qvn_1000000 x 1000000"});
  EXPECT_EQ(PrintRun().DevMode.PaperWidth, 10000);
}

TEST_F(PrinterPaper, AnHonouredSizeIsKeptElseTheSmallestFittingPaper) {
  cups.Fake.Add("custom", true, {kMediaA3, kMediaA4});
  cups.Fake.Add("fixed", false, {kMediaA3, kMediaA4}).CustomSizes = false;
  // 200 x 280 mm.
  const int32_t w = TenthsMmToTwips(2000), h = TenthsMmToTwips(2800);
  UsePrinter("custom");
  PreparePrinterForSheet(w, h, 0);
  EXPECT_EQ(PrintRun().DevMode.PaperWidth, 2000);
  // 200 mm at 600 dpi is 4724 pixels, so the printer took the custom size itself and not the 4961
  // pixels of A4.
  EXPECT_EQ(PrintRun().PhysicalWidth, 4724);
  print::DeletePrinterDC(PrintRun().Dc);
  DeleteAddedPaperForms();
  ResetPrintRun();
  UsePrinter("fixed");
  PreparePrinterForSheet(w, h, 0);
  EXPECT_EQ(PrintRun().DevMode.PaperSize, print::DMPAPER_A4);
  // The form tried first must leave no trace: the form name flag is cleared once the A4 code takes
  // over.
  EXPECT_EQ(PrintRun().DevMode.Fields & print::DM_FORMNAME, 0u);
  EXPECT_EQ(PrintRun().PhysicalWidth, 4961);
  // Landscape turns the sheet and its margins.
  PreparePrinterForSheet(w, h, 1);
  EXPECT_EQ(PrintRun().PhysicalWidth, 7016);
  EXPECT_EQ(PrintRun().DevMode.Orientation, print::DMORIENT_LANDSCAPE);
}

// The recording lambda captures nothing, so it reaches its list through this static. The list
// outlives a test and has to be cleared before use.
std::vector<std::string>& DeletedForms() {
  static std::vector<std::string> names;
  return names;
}

TEST_F(PrinterPaper, AddedFormsAreDeletedNewestFirst) {
  cups.Fake.Add("office", true, {kMediaA4});
  UsePrinter("office");
  DeletedForms().clear();
  const TDeleteFormFunction previous =
      SetDeleteFormFunction([](print::HPRINTER printer, const std::string& name) {
        // Records the name and still deletes the form, so the count of the printer's remaining
        // forms below is a real one.
        DeletedForms().push_back(name);
        return print::DeleteForm(printer, name);
      });
  FindOrAddPaperForm(100000, 100000);
  FindOrAddPaperForm(200000, 100000);
  FindOrAddPaperForm(100000, 100500);  // matches the first
  FindOrAddPaperForm(300000, 100000);
  DeleteAddedPaperForms();
  // The hook is global and the fixture's destructor deletes added forms too, so the previous
  // function goes back before the test ends.
  SetDeleteFormFunction(previous);
  EXPECT_EQ(DeletedForms(), (std::vector<std::string>{"_qvn_300000 x 100000",
                                                      "_qvn_200000 x 100000",
                                                      "_qvn_100000 x 100000"}));
  EXPECT_FALSE(PrintRun().AddedForms.has_value());
  EXPECT_EQ(print::EnumForms(PrintRun().Printer).size(), 1u);
}

TEST_F(PrinterPaper, DefaultPrinterMarginsAreCachedUntilTheDefaultChanges) {
  cups.Fake.Add("first", true, {kMediaA4, kMediaA5});
  cups.Fake.Add("second", false, {kMediaA4});
  TPageSetup a4;
  InitPageSetup(a4);
  a4.PageWidth = test::kA4Width;
  a4.PageHeight = test::kA4Height;
  TRect m;
  GetPrinterMinMargins(nullptr, nullptr, &a4, m);
  EXPECT_EQ(m, (TRect{227, 283, 340, 397}));
  EXPECT_EQ(CachedMinMarginsCount(), 1);
  // Changes the medium behind the cache: a fresh query would now give 0, so 227 (4 mm) can only be
  // the stored answer.
  cups.Fake.Dests[0].Media[0].Left = 0;  // the cache answers
  GetPrinterMinMargins(nullptr, nullptr, &a4, m);
  EXPECT_EQ(m.Left, 227);
  TPageSetup a5 = a4;
  a5.PageWidth = 8391;
  a5.PageHeight = 11905;
  a5.Landscape = 1;
  GetPrinterMinMargins(nullptr, nullptr, &a5, m);
  EXPECT_EQ(m, (TRect{170, 170, 170, 170}));
  // A5 is a second page setup for the same printer, so it gets an entry beside the one for A4.
  EXPECT_EQ(CachedMinMarginsCount(), 2);
  cups.Fake.Dests[0].IsDefault = false;
  cups.Fake.Dests[1].IsDefault = true;
  GetPrinterMinMargins(nullptr, nullptr, &a4, m);
  EXPECT_EQ(CachedMinMarginsPrinter(), "second");
  // A count of 1 and not 3 shows that the entries of "first" were dropped when the default printer
  // changed.
  EXPECT_EQ(CachedMinMarginsCount(), 1);
  // Without any destination the PDF printer is the default: no margins.
  cups.Fake.Dests.clear();
  GetPrinterMinMargins(nullptr, nullptr, &a4, m);
  EXPECT_EQ(m, TRect{});
  EXPECT_EQ(PrintRun().Printer, nullptr);  // the borrowed handle was given back
}

}  // namespace
}  // namespace qv
