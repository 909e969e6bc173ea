// The table commands' small dialogs: the separator and size proposed for selected text, the
// "Other" character, the row limit of Split Cells, the default-table menu and the presets of
// the cell dialogs.
#include "dialogs/TableDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "document/DocBuilder.h"
#include "document/editing/EditStandIns.h"
#include "document/model/Par.h"
#include "document/structure/Selection.h"
#include "foundation/FileUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// A candidate counts when it occurs in the first paragraph and equally often in all the others.
// Commas occurring 1, 2, 1 times fail and give 2, the code for paragraph marks, with one column
// and a row for each paragraph. Commas occurring 1, 1, 1 times give 44 and two columns. In the
// third case tabs occur 1, 0, 2 times, so they are passed over and the commas are used.
TEST(TextTableSeparator, TheFirstCandidateFoundEquallyOftenInEveryParagraph) {
  // The en dash and the non-breaking hyphen are one-byte document codes here, and the detection
  // counts both as hyphens.
  const std::string tab(1, '\t'), en(1, static_cast<char>(pcEnDash)), nb(1, static_cast<char>(pcNbHyphen));
  struct Case {
    const char* name;
    std::vector<std::string> pars;
    int32_t separator, columns, rows;
  };
  const Case cases[] = {
      {"commas one, two, one fall back", {"a,b", "a,b,c", "a,b"}, 2, 1, 3},
      {"commas one, one, one", {"a,b", "c,d", "e,f"}, 44, 2, 3},
      {"tabs in different numbers, equal commas", {"a" + tab + "b,c", "d,e", "f" + tab + "g" + tab + "h,i"}, 44, 2, 3},
      {"tabs before commas", {"a" + tab + "b,c,d", "e" + tab + "f"}, 9, 2, 2},
      {"hyphens with dash variants", {"a-b", "c" + en + "d", "e" + nb + "f"}, '-', 2, 3},
      {"nothing in the first paragraph", {"ab", "c,d"}, 2, 1, 2},
      {"one paragraph with two commas", {"a,b,c"}, 44, 3, 1},
  };
  for (const Case& c : cases) {
    const int32_t separator = DetectTextTableSeparator(c.pars);
    EXPECT_EQ(separator, c.separator) << c.name;
    int32_t columns = 0, rows = 0;
    // With false the column count is worked out from the text: the separators in a paragraph plus
    // one, so "a,b,c" gives 3.
    ProposeTextTableSize(c.pars, separator, false, columns, rows);
    EXPECT_EQ(columns, c.columns) << c.name;
    EXPECT_EQ(rows, c.rows) << c.name;
  }
  // Typed columns with paragraph marks: the paragraphs are spread over rows.
  const std::vector<std::string> seven(7, "x");
  // Here columns is an input, marked as typed by the true argument. Seven paragraphs over 3
  // columns need 7 / 3 rounded up, which is 3 rows.
  int32_t columns = 3, rows = 0;
  ProposeTextTableSize(seven, kTableSepParagraphs, true, columns, rows);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 3);
  // Columns proposed from separators stop at a row's most cells.
  ProposeTextTableSize({std::string(80, ',')}, kTableSepComma, false, columns, rows);
  // Eighty commas would make 81 cells; the proposal stops at 63.
  EXPECT_EQ(columns, 63);
}

// An empty text or a control character yields the fallback, which is paragraph marks unless the
// second argument names another. The two UTF-8 bytes of é become the single code 0xE9. In the
// other direction, a control code is shown as "-".
TEST(TextTableSeparator, OtherCharacterCodes) {
  EXPECT_EQ(OtherSeparatorCode(""), kTableSepParagraphs);
  EXPECT_EQ(OtherSeparatorCode(";"), ';');
  EXPECT_EQ(OtherSeparatorCode("\x01"), kTableSepParagraphs);
  EXPECT_EQ(OtherSeparatorCode("\x01", kTableSepTab), kTableSepTab);
  EXPECT_EQ(OtherSeparatorCode("\xC3\xA9"), 0xE9);  // é
  EXPECT_EQ(SeparatorCodeText(';'), ";");
  EXPECT_EQ(SeparatorCodeText(5), "-");
}

// Each pair is a row's cell count and how many of them are selected. Splitting into n adds n - 1
// cells for each selected one: 62 + 1 is 63 and passes, 62 + 2 is 64 and fails. With {40, 12} and
// 3 the sum is 40 + 24 = 64, so one row over the limit refuses the whole split. An empty list has
// nothing to exceed it.
TEST(SplitCellsLimit, EveryRowKeepsBelowSixtyFourCells) {
  EXPECT_TRUE(SplitKeepsRowLimit({{62, 1}}, 2));
  EXPECT_FALSE(SplitKeepsRowLimit({{62, 1}}, 3));
  EXPECT_FALSE(SplitKeepsRowLimit({{3, 1}, {40, 12}}, 3));
  EXPECT_TRUE(SplitKeepsRowLimit({{63, 63}}, 1));  // rows only
  EXPECT_TRUE(SplitKeepsRowLimit({}, 63));
}

// The forms receive doc_ as a plain pointer, so a test has to keep the document while it uses a
// form. Calling Pars again replaces the document.
class TableDialogs : public DialogFixture {
 protected:
  void TearDown() override {
    doc_.reset();
    DialogFixture::TearDown();
  }
  TDoc& Pars(const std::vector<std::string>& texts) {
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*doc_);
    return *doc_;
  }
  // The selection has to be in place before the form is constructed, since the proposal is made
  // from it. Offsets count characters: 3 in "xx,a" lies just after the comma.
  TInsTableForm* Convert(int32_t firstPar, int32_t firstOffset, int32_t lastPar, int32_t lastOffset) {
    SetSelection(*doc_, firstPar, firstOffset, lastPar, lastOffset, 0);
    TInsTableValues values;
    values.ConvertMode = true;
    return Keep(new TInsTableForm(nullptr, doc_.get(), values));
  }
  // Closes the form through its OK button: true when it closed.
  static bool PressOk(TStdDlgForm* form) {
    // The result is cleared first, so that an accepted press on the same form cannot make a later
    // refused one look closed.
    form->SetModalResult(mrNone);
    form->DlgButtons()->Button(dbOK)->Click();
    return form->ModalResult() == mrOk;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(TableDialogs, ConvertModeProposesTheSeparatorAndSizeOfTheSelectedText) {
  Pars({"xx,a", "b,c", "d,e", "f,gg"});
  // The selection starts after the first paragraph's comma and ends before the last one's:
  // only the selected parts count, so commas are not in every paragraph.
  auto* partly = Convert(0, 3, 3, 1);
  // The selected parts are "a", "b,c", "d,e" and "f", with 0, 1, 1 and 0 commas. No separator
  // fits, which leaves paragraph marks with one column and four rows.
  EXPECT_TRUE(partly->ParRadBtn->Checked());
  EXPECT_EQ(partly->ColEdt->Value(), 1);
  EXPECT_EQ(partly->RowEdt->Value(), 4);
  // Selected in full, each of the four paragraphs has one comma, hence two columns and four rows.
  auto* form = Convert(0, 0, 3, 4);
  EXPECT_EQ(form->GetCaption(), "Convert Text to Table");
  EXPECT_TRUE(form->CommaRadBtn->Checked());
  EXPECT_FALSE(form->OtherEdt->Enabled());
  // In convert mode the row count follows from the text and the columns, so it cannot be typed.
  EXPECT_FALSE(form->RowEdt->Enabled());
  EXPECT_EQ(form->ColEdt->Value(), 2);
  EXPECT_EQ(form->RowEdt->Value(), 4);
  // Paragraph marks: one column; typing three columns spreads the four paragraphs on 2 rows.
  form->ParRadBtn->SetChecked(true);
  EXPECT_EQ(form->ColEdt->Value(), 1);
  // Setting the caption counts as typing, so the row count is recalculated at once.
  form->ColEdt->SetCaption("3");
  EXPECT_EQ(form->RowEdt->Value(), 2);
  // "Other" with its character; an empty edit is refused with its message.
  form->OtherRadBtn->SetChecked(true);
  EXPECT_TRUE(form->OtherEdt->Enabled());
  form->OtherEdt->SetCaption("");
  EXPECT_FALSE(PressOk(form));
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kSpecifySeparatorText});
  // A character typed under "Other" is counted in the same way as a preset one, so the comma
  // brings the columns back to 2.
  form->OtherEdt->SetCaption(",");
  EXPECT_EQ(form->ColEdt->Value(), 2);
  ASSERT_TRUE(PressOk(form));
  // Values is read only after an accepted OK; the separator is the typed character's code.
  EXPECT_EQ(form->Values.Separator, ',');
  EXPECT_EQ(form->Values.Columns, 2);
  EXPECT_EQ(form->Values.Rows, 4);
}

TEST_F(TableDialogs, InsertModeShowsOnlyTheSizeAndRefusesBadCounts) {
  TInsTableValues values;
  values.Columns = 99;  // a damaged setting: the most a row holds
  values.Rows = 7;
  // Insert mode needs no document, so none is passed.
  auto* form = Keep(new TInsTableForm(nullptr, nullptr, values));
  EXPECT_EQ(form->GetCaption(), "Insert Table");
  EXPECT_FALSE(form->SeparatePanel->Visible());
  EXPECT_TRUE(form->RowEdt->Enabled());
  EXPECT_EQ(form->ColEdt->Value(), 63);
  EXPECT_EQ(form->RowEdt->Value(), 7);
  // One above the largest accepted row count, 16384, which passes below.
  form->RowEdt->SetCaption("16385");
  EXPECT_FALSE(PressOk(form));
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  form->RowEdt->SetCaption("16384");
  form->ColEdt->SetCaption("4");
  ASSERT_TRUE(PressOk(form));
  EXPECT_EQ(form->Values.Columns, 4);
  EXPECT_EQ(form->Values.Rows, 16384);
}

TEST_F(TableDialogs, DefaultPropertiesMenuEditsOrRestoresTheDefaultTable) {
  TTestDir dir;
  const char* home = std::getenv("QV_HOME");
  // The old value is copied because setenv may invalidate the pointer getenv returned. The
  // optional keeps a variable that was unset apart from one that was empty.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  setenv("QV_HOME", dir.Path("home").c_str(), 1);
  ForceFolders(dir.Path("bin"));
  // Runs after the variable is set, so that the program folders, and with them DefaultTablePath,
  // are set up for the temporary home.
  InitProgramFolders(dir.Path("bin/quorvane"), false);
  int32_t closes = 0;
  // The hook refers to a local counter, so it is cleared before the test returns.
  SetCloseDefaultTableHook([&closes] { ++closes; });

  TInsTableValues values;
  values.DefaultPropertiesEnabled = false;
  EXPECT_FALSE(Keep(new TInsTableForm(nullptr, nullptr, values))->DefBtn->Enabled());
  values.DefaultPropertiesEnabled = true;
  auto* form = Keep(new TInsTableForm(nullptr, nullptr, values));
  EXPECT_TRUE(form->DefBtn->Enabled());
  // The restore item's state is refreshed when the menu pops up, so the handler is called again
  // after the file has been created.
  form->DefPopupMenuPopup();
  EXPECT_FALSE(form->DefMenuItem2->Enabled());  // no file yet

  const std::string path = DefaultTablePath();
  // A file stream does not create folders, so the parent is made first. The temporary stream
  // closes at the end of its statement, which puts the file on disk before the menu looks for it.
  ForceFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path) << "{\\rtf1 x\\par}";
  form->DefPopupMenuPopup();
  EXPECT_TRUE(form->DefMenuItem2->Enabled());
  // The first answer, No, keeps the file and does not call the hook. The second, Yes, deletes the
  // file, calls the hook once and disables the item without another popup.
  boxes_.Answers = {mrNo, mrYes};
  form->DefMenuItem2Click();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(closes, 0);
  form->DefMenuItem2Click();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->DefMenuItem2->Enabled());
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kRestoreDefaultTableQuestion, kRestoreDefaultTableQuestion}));

  form->DefMenuItem1Click();
  // Choosing to edit the default table closes the form with mrCancel, so a caller has to look at
  // EditDefaultChosen and not just at the modal result.
  EXPECT_TRUE(form->Values.EditDefaultChosen);
  EXPECT_EQ(form->ModalResult(), mrCancel);

  SetCloseDefaultTableHook({});
  if (savedHome)
    setenv("QV_HOME", savedHome->c_str(), 1);
  else
    unsetenv("QV_HOME");
  // The folders are set up again once the variable is back, so later tests do not keep paths into
  // this test's directory.
  InitProgramFolders();
}

TEST_F(TableDialogs, SplitCellsRefusesARowBeyondSixtyThreeCells) {
  doc_ = std::make_unique<TDoc>(false);
  TDocBuilder b;
  std::vector<int32_t> rights;
  // The right edges run from 200 to 12400 in steps of 200, giving 62 cells: one below the limit of
  // 63.
  for (int32_t i = 1; i <= 62; ++i) rights.push_back(i * 200);
  b.Row(0, rights);
  b.Row(0, {1000, 2000});
  b.Par("after");
  b.Build(*doc_);
  SetSelection(*doc_, 0, 1, 0, 1, 0);  // the caret in the first cell of the long row
  doc_->Caret = DocPosAt(0, 1);
  auto* form = Keep(new TSplitCellsForm(nullptr, doc_.get(), 3, 1, 63));
  // Only the row holding the caret is collected; the two-cell row below it does not count. A bare
  // caret counts as one selected cell.
  ASSERT_EQ(form->Rows.size(), 1u);
  EXPECT_EQ(form->Rows[0].Cells, 62);
  EXPECT_EQ(form->Rows[0].Selected, 1);
  // The form opens with 3 columns: 62 + 2 makes 64 cells, so OK is refused. With 2 columns the row
  // has exactly 63.
  EXPECT_FALSE(PressOk(form));
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kSplitTooManyColumnsText});
  form->ColEdt->SetCaption("2");
  EXPECT_TRUE(PressOk(form));
  form->ColEdt->SetCaption("64");
  EXPECT_FALSE(PressOk(form));  // beyond the box's maximum
  EXPECT_EQ(boxes_.Texts.size(), 2u);
}

TEST_F(TableDialogs, CellDialogsStartFromTheirPresets) {
  EXPECT_TRUE(Keep(new TInsCellsForm(nullptr, true))->DnRadBtn->Checked());
  EXPECT_TRUE(Keep(new TInsCellsForm(nullptr, false))->RightRadBtn->Checked());
  EXPECT_TRUE(Keep(new TDelCellsForm(nullptr, true))->LeftRadBtn->Checked());
  EXPECT_TRUE(Keep(new TDelCellsForm(nullptr, false))->UpRadBtn->Checked());
  struct Case {
    int32_t preset;
    int32_t button;  // 0 paragraphs, 1 tab, 2 comma, 3 other
    std::string other;
  };
  // Presets 9 and 1 both check the tab button. The edit holds "-" unless the preset is a character
  // of its own, such as ';'.
  const Case cases[] = {{2, 0, "-"}, {9, 1, "-"}, {1, 1, "-"}, {44, 2, "-"}, {';', 3, ";"}};
  for (const Case& c : cases) {
    auto* form = Keep(new TTableToTextForm(nullptr, c.preset));
    TRadioButton* buttons[] = {form->ParRadBtn, form->TabRadBtn, form->CommaRadBtn, form->OtherRadBtn};
    EXPECT_TRUE(buttons[c.button]->Checked()) << c.preset;
    EXPECT_EQ(form->Edt->Enabled(), c.button == 3) << c.preset;
    EXPECT_EQ(form->Edt->GetCaption(), c.other) << c.preset;
    // The tab button yields 9 even when the preset was 1; the other presets come back unchanged.
    EXPECT_EQ(form->ChosenSeparator(), c.button == 1 ? 9 : c.preset) << c.preset;
  }
  auto* form = Keep(new TTableToTextForm(nullptr, '*'));
  form->Edt->SetCaption("");
  EXPECT_FALSE(PressOk(form));
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kSpecifySeparatorText});
  // 2 is also the code for paragraph marks, so passing the raw character through would choose
  // those. The fallback in this dialog is tab.
  form->Edt->SetCaption("\x02");
  EXPECT_EQ(form->ChosenSeparator(), kTableSepTab);  // a control character counts as tab
}

TEST_F(TableDialogs, GoldenConvertTextToTable) {
  Pars({"a,b", "c,d"});
  // The selection ends at offset 3, the end of "c,d", so the image shows the comma proposal with
  // two columns and two rows.
  auto* form = Convert(0, 0, 1, 3);
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/convert-text-to-table");
}

}  // namespace
}  // namespace qv::test
