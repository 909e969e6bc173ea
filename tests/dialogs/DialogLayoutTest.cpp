// Every dialog of the area laid out whole, in the fonts the program draws with: captions that
// fit, no control over another, everything inside the client area, the tab order complete and
// Enter and Esc bound. A new dialog is one row of the table.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport/TempDir.h"
#include "dialogs/AboutBox.h"
#include "dialogs/DocumentDialogs.h"
#include "dialogs/EbookDialogs.h"
#include "dialogs/FieldDialog.h"
#include "dialogs/HyphenationDialogs.h"
#include "dialogs/IndexDialog.h"
#include "dialogs/InstallToForm.h"
#include "dialogs/OptionsCompanions.h"
#include "dialogs/PageNumDialog.h"
#include "dialogs/PictureDialogs.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/StrLstEdit.h"
#include "dialogs/TabDialogs.h"
#include "dialogs/TableDialogs.h"
#include "dialogs/TocDialog.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogLayoutCheck.h"

namespace qv::test {
namespace {

// The application with the real fonts (the other dialog tests draw with the fake font).
class DialogLayout : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The program's own text renderer over the installed fonts.
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    // The previews of the index, contents and field dialogs lay out documents of their own.
    previousParLayout_ = SetParLayout(&LineLayout());
    previousLayout_ = SetDocLayout(&DocumentLayout());
    Form();
    Drain();
    options_ = Options();
    palette_ = OptionsHolder().Data().Palette;
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    fonts_ = FontManager();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    styles_ = std::make_unique<TStyleList>(doc_.get());
    for (const char* name : {"Normal", "Heading 1"}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->StyleId = styles_->Count();
      style->Name = style->DisplayName = name;
      styles_->Add(std::move(style));
    }
    doc_->Styles = styles_.get();
  }
  void TearDown() override {
    doc_->Styles = nullptr;
    doc_.reset();
    SetFontManager(fonts_);
    SetDialogFontHeight(fontHeight_);
    OptionsHolder().Data().Palette = palette_;
    Options() = options_;
    AppFixture::TearDown();
    SetDocLayout(previousLayout_);
    SetParLayout(previousParLayout_);
    FreeBoxPools();
    gdi::SetTextRenderer(oldRenderer_);
  }
  IParLayout* previousParLayout_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;

  // Shows the row's form in each of its states and gathers the faults, each line prefixed with
  // the dialog and the state.
  std::vector<std::string> Check(const TDialogRow& row) {
    std::vector<std::string> faults;
    std::unique_ptr<TForm> form(row.Make());
    form->Show();
    Drain();
    auto gather = [&](const char* state) {
      for (const std::string& f : DialogLayoutFaults(*form, row.Rules))
        faults.push_back(std::string(row.Name) + (state ? std::string(" [") + state + "]" : "") + ": " + f);
    };
    gather(nullptr);
    for (const auto& [state, apply] : row.States) {
      apply(*form);
      Drain();
      gather(state);
    }
    form->Hide();
    Drain();
    return faults;
  }

  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TOptions options_;
  std::vector<uint32_t> palette_;
  int32_t fontHeight_ = 0;
  TFontManager* fonts_ = nullptr;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TStyleList> styles_;
  TTestDir dir_;
};

TEST_F(DialogLayout, EveryDialogIsLaidOutWhole) {
  TStringList words;
  for (const char* w : {"alpha", "beta", "gamma"}) words.Add(w);
  TDocObjFormatParams line;
  line.SetProperty(spidPercentHR, 500);
  TDocObjFormatParams picture;
  picture.Width = 2880;
  picture.Height = 1440;
  TInstallToHooks install;
  install.ProgramFile = dir_.Path() + "/qv/quorvane";
  install.DocumentsData = dir_.Path() + "/qv/";
  install.ProgramsFolder = dir_.Path() + "/opt/";
  TDocProps props;
  props.Title = u"Quarterly report";
  TTabManager tabs;
  TTabTable tabTable;
  tabTable.Add(PackTabStop(1440, 0, 0));
  const TTabSettings tabSettings{720, tabs.Intern(tabTable), 77};
  const TDialogRow rows[] = {
      {"Zoom", [&] { return new TZoomForm(nullptr, *doc_, [](const TZoomState&) {}); }, {}, {}},
      {"Document Properties", [&] { return new TDocPropsForm(nullptr, props); }, {}, {}},
      {"Page Numbering Format",
       [] { return new TPageNumFmtForm(nullptr, TPageNumbering{pnUpperRoman, 3}); }, {}, {}},
      {"Picture", [&] { return new TObjectFormatForm(nullptr, {picture}, {{1, 20480, 192, 96}}); }, {}, {}},
      {"Horizontal Line", [&] { return new THRForm(nullptr, line, 9000); }, {}, {}},
      {"Scale Font", [] { return new TScaleFontForm(nullptr); }, {}, {}},
      {"Choose Language", [] { return new TChooseLangForm(nullptr, 0x409, kChooseLangOfferNone); }, {}, {}},
      {"Style Name", [&] { return new TStyleNameForm(nullptr, *doc_, "Normal"); }, {}, {}},
      {"Page Numbers", [] { return new TPageNumForm(nullptr, nullptr, TPageNumberSettings{}); }, {}, {}},
      {"String List", [&] { return new TStrLstEditForm(nullptr, words, "Words", "&Words:", 1033, {}); }, {}, {}},
      {"Index", [] { return new TIndexForm(nullptr, u"", true); }, {}, {}},
      {"Install to Computer", [&] { return new TInstallToForm(nullptr, true, install); }, {}, {}},
      {"About", [] { return new TAboutForm(nullptr); }, {}, {}},
      {"Insert Table", [] { return new TInsTableForm(nullptr, nullptr, TInsTableValues{}); }, {}, {}},
      {"Insert Cells", [] { return new TInsCellsForm(nullptr, true); }, {}, {}},
      {"Delete Cells", [] { return new TDelCellsForm(nullptr, true); }, {}, {}},
      {"Convert Table to Text", [] { return new TTableToTextForm(nullptr, '*'); }, {}, {}},
      {"eBook Margins", [] { return new TEbookPgMargForm(nullptr); }, {}, {}},
      {"eBook Fonts", [] { return new TEbookEmbedForm(nullptr, {"Arial", "Times New Roman"}); }, {}, {}},
      {"Table of Contents", [] { return new TTOCForm(nullptr); }, {}, {}},
      {"Field", [&] { return new TFieldForm(nullptr, *doc_, kNewFieldType, {u""}, 1033); }, {}, {}},
      {"Hyphenation Options", [] { return new THyphOptForm(nullptr, THyphenationOptions{}, 0x409); }, {}, {}},
      {"Optional Messages", [] { return new TOptionalMessagesForm(nullptr, {}); }, {}, {}},
      {"Font Sizes", [] { return new TFontSizesForm(nullptr, {8, 10, 12}); }, {}, {}},
      {"Tab Stop Position", [] { return new TEditTabStopForm(nullptr, kNoTabStop); }, {}, {}},
      {"Tabs", [&] { return new TEditTabsForm(nullptr, tabSettings, false, tabs); }, {}, {}},
      {"Split Cells", [&] { return new TSplitCellsForm(nullptr, doc_.get(), 3, 1, 63); }, {}, {}},
  };
  std::vector<std::string> faults;
  for (const TDialogRow& row : rows) {
    const std::vector<std::string> found = Check(row);
    faults.insert(faults.end(), found.begin(), found.end());
  }
  std::string report;
  for (const std::string& f : faults) report += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << report;
}

}  // namespace
}  // namespace qv::test
