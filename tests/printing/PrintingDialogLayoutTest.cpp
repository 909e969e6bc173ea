// The printing area's dialogs laid out whole, in the fonts the program draws with (the check of
// framework/DialogLayoutCheck.h): a new dialog is one row of the table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SectionDialogsSupport.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/DialogLayoutCheck.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "printing/ColumnsDialog.h"
#include "printing/EnvelopeForm.h"
#include "printing/EnvelopePrint.h"
#include "printing/NotesDialog.h"
#include "printing/PageSettingsDialog.h"
#include "printing/PrintDialog.h"

namespace qv::test {
namespace {

class PrintingDialogLayout : public SectionDialogFixture {
 protected:
  void SetUp() override {
    SectionDialogFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    saved_ = Options();
    TEnvelopeOptions& e = Options().Internal.Envelopes;
    e = TEnvelopeOptions{};
    e.Width = 9360;
    e.Height = 5220;
    e.DA_Left = 4000;
    e.DA_Top = 5000;
    e.RA_Left = 1000;
    e.RA_Top = 1000;
  }
  void TearDown() override {
    Options() = saved_;
    SetDialogFontHeight(fontHeight_);
    gdi::SetTextRenderer(oldRenderer_);
    SectionDialogFixture::TearDown();
  }
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  int32_t fontHeight_ = 0;
  TOptions saved_;
  TEnvelopeWindowHost host_{TEnvelopeWindowHooks{}};
};

TEST_F(PrintingDialogLayout, EveryDialogIsLaidOutWhole) {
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
    return [which](TForm& f) {
      auto& form = static_cast<TEnvelopeForm&>(f);
      (which == 2 ? form.AddresseeRadBtn2 : form.AddresseeRadBtn3)->SetChecked(true);
    };
  };
  const auto pageOf = [](int32_t index) {
    return [index](TForm& f) { static_cast<TPageFormatForm&>(f).PageControl->SetActivePageIndex(index); };
  };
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
  };
  const std::string report = TableLayoutFaults(rows, [this] { Drain(); });
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace qv::test
