// The Table Properties form on the headless backend: the pending width edit, the Row page's
// enabling, the painter's clicks, presses and menu, OK's checks, and golden pictures of the
// form and of the painter's sample.
#include "dialogs/TableProps.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/DocBuilder.h"
#include "document/editing/EditStandIns.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "TestSupport/TempDir.h"
#include "dialogs/TableDialogs.h"
#include "document/content/TableCells.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"
#include "formats/rtf/DefaultTableFormat.h"
#include "foundation/FileUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include "foundation/Units.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Drives the Table Properties form through its controls and handlers and reads the outcome from
// its model, the document, the recorded message boxes or a picture. Most tests get a form over
// plain row formats from the fixture's opener, while those that need a document build one and hand
// its row formats to the model. The remembered page, the border clipboard, the hooks, the workers
// and the layouts are shared by the whole process. Each test that replaces one must therefore put
// it back, and the expected numbers rely on inches being the unit in force.
std::vector<TRowFormat> TfRows(int32_t rows, const std::vector<int32_t>& rights) {
  std::vector<TRowFormat> result;
  for (int32_t r = 0; r < rows; ++r) {
    TRowFormat row;
    row.PaddingLeft = row.PaddingRight = 108;
    row.CellCount = static_cast<int32_t>(rights.size());
    for (size_t c = 0; c < rights.size(); ++c) {
      row.Cells[c].RightEdge = rights[c];
      for (TTableBorder& b : row.Cells[c].Borders) b = BorderOf(10, 1, kAutoColor);
    }
    result.push_back(row);
  }
  return result;
}

// Holds copies of two process-wide objects, the dialog's memory and the border clipboard, so that
// each test starts from empty ones and leaves behind what it found. Without that, a page
// remembered by one test would change the page on which the next form opens.
class TablePropsForm : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    memory_ = TablePropsMemory();
    TablePropsMemory() = TTablePropsMemory{};
    clipboard_ = BorderClipboard();
    BorderClipboard() = TBorderClipboard();
    // Typed texts and expected values in these tests are inches, so the unit has to be set before
    // a form is opened: 1440 twips make one inch, and the width field shows 2880 twips as 200.
    Options().General.Measurements = muInches;
  }
  // Puts back the two shared objects first and leaves the base fixture's own clean-up for last,
  // the reverse of the set-up.
  void TearDown() override {
    BorderClipboard() = clipboard_;
    TablePropsMemory() = memory_;
    DialogFixture::TearDown();
  }
  // Opens the form without a document. The same formats serve as the working rows and as the
  // document's rows, so nothing differs at the start. The model is moved into the form, which is
  // why tests must look at the form's Model afterwards. The selection is made before the form is
  // built, and UpdateControls then fills the controls from it.
  TTablePropsForm* Open(int32_t rows, const std::vector<int32_t>& rights, const std::vector<TCellRef>& cells = {{0, 0}}) {
    const std::vector<TRowFormat> formats = TfRows(rows, rights);
    TTablePropsModel model(formats, formats);
    model.AvailableWidth = 9000;
    model.SelectCells(cells);
    auto* form = Keep(new TTablePropsForm(nullptr, nullptr, std::move(model)));
    form->UpdateControls(nullptr);
    return form;
  }
  static std::vector<int32_t> Rights(const TRowFormat& row) {
    std::vector<int32_t> r;
    for (int32_t c = 0; c < row.CellCount; ++c) r.push_back(row.Cells[c].RightEdge);
    return r;
  }
  // Clears the modal result before clicking, so that the answer comes from this click alone and a
  // result left by an earlier OK cannot count. False means that the form refused to close.
  static bool PressOk(TStdDlgForm* form) {
    form->SetModalResult(mrNone);
    form->DlgButtons()->Button(dbOK)->Click();
    return form->ModalResult() == mrOk;
  }
  TEditStandIns stand_;
  TTablePropsMemory memory_;
  TBorderClipboard clipboard_;
};

TEST_F(TablePropsForm, OpensOnThePageTheSelectionCallsFor) {
  TDoc doc(false);
  TDocBuilder b;
  b.Row(0, {1000, 2000});
  b.Row(0, {1000, 2000});
  b.Par("after");
  b.Build(doc);
  AssignTableRowIndexes(doc, 0);  // as the layout does: table selections read them
  const std::vector<TRowInfo> infos = TableRowInfos(doc, 0);
  // Builds a new model for each call, because ReadSelection takes in the document's selection as
  // it stands at that moment. The selection must be set before this is called.
  auto open = [&] {
    std::vector<TRowFormat> formats;
    for (const TRowInfo& info : infos) formats.push_back(info.Row->Format());
    TTablePropsModel model(formats, formats);
    model.ReadSelection(doc);
    return Keep(new TTablePropsForm(nullptr, &doc, std::move(model)));
  };
  const int32_t rowEnd = infos[0].EndPar, secondCell = infos[1].Cells[0].Start.Par;
  struct Case {
    const char* name;
    int32_t remembered;
    int32_t page;
  };
  // A caret opens page 0, a whole row page 1 and a block of cells page 2. The last case shows that
  // a remembered Borders page, 4, wins over the page the block would have chosen.
  const Case cases[] = {{"caret", 0, 0}, {"whole row", 0, 1}, {"block", 0, 2}, {"block, Borders remembered", 4, 4}};
  for (const Case& c : cases) {
    TablePropsMemory().Page = c.remembered;
    // Remembers the second scope item, so that the check on the combo box below can tell a block,
    // which falls back to item 0, from the other selections, which keep item 1.
    TablePropsMemory().BorderScope = 1;
    const std::string name = c.name;
    if (name == "caret") {
      doc.Selection->SetSingle(0, 1, 0, 1);
      doc.Caret = DocPosAt(0, 1);
    } else if (name == "whole row") {
      doc.Selection->SetSingle(0, 0, rowEnd, doc.ParLength(rowEnd));
    } else {
      doc.Selection->SetSingle(0, 0, 0, doc.ParLength(0));
      // The block consists of two ranges, the first cell of each row, which is why the label
      // expected for it is "Rows 1-2".
      doc.Selection->Insert(1, TDocRange{DocPosAt(secondCell, 0), DocPosAt(secondCell, doc.ParLength(secondCell))});
    }
    TTablePropsForm* form = open();
    EXPECT_EQ(form->PageControl->ActivePageIndex(), c.page) << c.name;
    EXPECT_EQ(form->Model.RowLabel(), name == "caret" ? "Row 1" : name == "whole row" ? "Row 1" : "Rows 1-2") << c.name;
    // A block of cells starts the Borders scope at its first item.
    EXPECT_EQ(form->BorderCmbBx->GetItemIndex(), name.rfind("block", 0) == 0 ? 0 : 1) << c.name;
  }
  // Next moves the document's selection to the whole next row; Next on the Column page to the
  // cells of the next column.
  doc.Selection->SetSingle(0, 1, 0, 1);
  doc.Caret = DocPosAt(0, 1);
  TTablePropsForm* form = open();
  form->UpdateControls(nullptr);
  // From here on the buttons work on the document itself: the click must change its selection as
  // well as the form's label.
  form->NextRowBtn->Click();
  ASSERT_TRUE(doc.HasSelection());
  EXPECT_EQ(doc.Selection->Range(0).Start.Par, infos[1].FirstPar);
  EXPECT_EQ(form->RowLbl->GetCaption(), "Row 2");
  form->NextColBtn->Click();  // after the row's last column: the first
  // A column is selected as one range for each row it crosses, so two rows give two ranges, in row
  // order.
  ASSERT_EQ(doc.Selection->Count(), 2);
  EXPECT_EQ(doc.Selection->Range(0).Start.Par, infos[0].Cells[0].Start.Par);
  EXPECT_EQ(form->ColLbl->GetCaption(), "Column 1");
  form->NextColBtn->Click();
  ASSERT_EQ(doc.Selection->Count(), 2);
  EXPECT_EQ(doc.Selection->Range(0).Start.Par, infos[0].Cells[1].Start.Par);
  EXPECT_EQ(doc.Selection->Range(1).Start.Par, infos[1].Cells[1].Start.Par);
  EXPECT_EQ(form->ColLbl->GetCaption(), "Column 2");
  doc.Selection->SetSingle(0, 0, 0, 0);
}

// The program's folders in a test folder for the life of the object.
class TTpProgramFolders {
 public:
  // QV_HOME is copied into a string before setenv runs, since the pointer from getenv may not
  // survive the change. The variable must be set before InitProgramFolders is called, so that the
  // folders are worked out inside the test folder.
  TTpProgramFolders() {
    const char* home = std::getenv("QV_HOME");
    saved_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
  }
  // Restores the variable, or removes it if there was none, and only then sets the folders up
  // again. The test folder is a member, so it still exists while this body runs.
  ~TTpProgramFolders() {
    if (saved_)
      setenv("QV_HOME", saved_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }

 private:
  TTestDir dir_;
  std::optional<std::string> saved_;
};

TEST_F(TablePropsForm, DefaultAsksThenReplacesTheDefaultTableFile) {
  TTpProgramFolders folders;
  TDoc doc(false);
  TDocBuilder b;
  b.Row(0, {1000});
  b.Row(0, {1000});
  b.Build(doc);
  int32_t closes = 0, writes = 0;
  // Both hooks count their calls in local variables taken by reference, so they must be removed
  // before the test returns.
  SetCloseDefaultTableHook([&closes] { ++closes; });
  SetDefaultTableWriter([&writes](TDoc&, const std::vector<TRowFormat>& rows) {
    ++writes;
    EXPECT_EQ(rows.size(), 2u);
    return true;
  });
  // Creates the folder and a small file at the default table's path, so that the test can see
  // whether the form deletes it. The writer above writes nothing, so the file cannot come back by
  // itself.
  const std::string path = DefaultTablePath();
  ForceFolders(path.substr(0, path.rfind('/')));
  std::ofstream(path) << "{\\rtf1 x\\par}";
  std::vector<TRowFormat> formats;
  for (const TRowInfo& info : TableRowInfos(doc, 0)) formats.push_back(info.Row->Format());
  auto* form = Keep(new TTablePropsForm(nullptr, &doc, TTablePropsModel(formats, formats)));
  form->UpdateControls(nullptr);
  EXPECT_TRUE(form->DefBtn->Enabled());
  // With No the file stays and the writer is not called. With Yes the close hook runs, the old
  // file goes and the writer is called with both rows. The count of one close at the end also
  // proves that No closed nothing.
  boxes_.Answers = {mrNo};
  form->DefBtnClick(form->DefBtn);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(writes, 0);
  boxes_.Answers = {mrYes};
  form->DefBtnClick(form->DefBtn);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kDefaultTableQuestion, kDefaultTableQuestion}));
  // The default table document itself offers no "Default...".
  doc.FileName = path;
  EXPECT_FALSE(Keep(new TTablePropsForm(nullptr, &doc, TTablePropsModel(formats, formats)))->DefBtn->Enabled());
  doc.FileName.clear();
  SetDefaultTableWriter(nullptr);
  SetCloseDefaultTableHook({});
}

TEST_F(TablePropsForm, TheDefaultTableFileHoldsTheWorkingRowsAndTheCellsFormats) {
  TTpProgramFolders folders;
  std::array<TActionWorker, kActionKindCount> workers;
  // Empties every action slot while keeping the worker it held, then registers the real workers
  // this test needs. The array is written back slot by slot at the end.
  for (uint8_t kind = 0; kind < kActionKindCount; ++kind) workers[kind] = SetActionWorker(kind, {});
  RegisterEditingWorkers();
  RegisterFormattingWorkers();
  RegisterTableWorkers();
  RegisterTableCellWorkers();
  IParLayout* parLayout = SetParLayout(&LineLayout());
  IDocLayout* docLayout = SetDocLayout(&DocumentLayout());
  const TDefaultTableFormatLoader loader = SetDefaultTableFormatLoader(&ReadDefaultTableFormat);
  {
    // The inner block makes the document go away while the workers and layouts it used are still
    // in place; they are swapped back only after it.
    TDoc doc(false);
    TDocBuilder b;
    b.Row(0, {1000, 2500});
    b.Row(0, {3000});
    b.Build(doc);
    // The second cell's text is bold: its empty cell in the file carries bold.
    TCharFormat bold = MixedCharFormat();
    bold[caBold] = 1;
    // Paragraph 1 is the second cell of the first row. The range stops one position before the end
    // of the paragraph, and the format sets bold alone over an otherwise mixed format.
    const TDocRange second{DocPosAt(1, 0), DocPosAt(1, doc.ParLength(1) - 1)};
    doc.PerformAction(2, TActionArgs().AddNil().Add(&second).Add(&bold));
    std::vector<TRowFormat> formats;
    for (const TRowInfo& info : TableRowInfos(doc, 0)) formats.push_back(info.Row->Format());
    TTablePropsModel model(formats, formats);
    // Changes the left margin in the working rows only. Finding 77 in the file, and not the
    // document's value, proves that the working rows are what gets written.
    model.SetDefaultMargin(0, 77);
    auto* form = Keep(new TTablePropsForm(nullptr, &doc, std::move(model)));
    boxes_.Answers = {mrYes};
    form->DefBtnClick(form->DefBtn);
    TMemory cellFormats;
    const std::vector<TRowFormat> rows = LoadDefaultTableFormat(&cellFormats);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].CellCount, 2);
    EXPECT_EQ(rows[1].CellCount, 1);
    EXPECT_EQ(rows[0].PaddingLeft, 77);
    EXPECT_EQ(rows[0].Cells[1].RightEdge, 2500);
    EXPECT_EQ(rows[1].Cells[0].RightEdge, 3000);
    // The two rows have 2 and 1 cells, so there are 3 records, each with one four-byte value for
    // every paragraph and character attribute.
    EXPECT_EQ(cellFormats.Count(), 3 * 4 * (kParAttrCount + kCharAttrCount));
    auto boldOf = [&](const TTableCell& cell) {
      // Scratch2 serves as the byte offset of the cell's values in this buffer. The bold value
      // lies 4 * caBold bytes further on and is put together from four bytes, lowest first.
      const uint8_t* p = cellFormats.Data() + cell.Scratch2 + 4 * caBold;
      return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    };
    EXPECT_EQ(boldOf(rows[0].Cells[1]), 1);
    EXPECT_EQ(boldOf(rows[0].Cells[0]), 0);
  }
  SetDefaultTableFormatLoader(loader);
  SetDocLayout(docLayout);
  SetParLayout(parLayout);
  FreeBoxPools();
  for (uint8_t kind = 0; kind < kActionKindCount; ++kind) SetActionWorker(kind, workers[kind]);
}

TEST_F(TablePropsForm, TypedWidthScalesTheTableOnceAtTheNextControlOrOk) {
  auto* form = Open(2, {1440, 2880});
  EXPECT_EQ(form->TableWidthCmbBx->GetItemIndex(), 1);  // inches
  EXPECT_EQ(form->TableWidthEdt->Value(), 200);
  // Types the text step by step, as a user would. If each change were applied at once, the table
  // would be scaled for 4 inches first and then again for 4.5.
  for (const char* text : {"4", "4.", "4.5"}) form->TableWidthEdt->SetCaption(text);
  EXPECT_EQ(Rights(form->Model.Rows[0]), (std::vector<int32_t>{1440, 2880}));  // nothing yet
  EXPECT_EQ(form->PendingWidthEdit, form->TableWidthEdt);
  form->TableCAlignRadBtn->SetChecked(true);
  EXPECT_EQ(form->PendingWidthEdit, nullptr);
  // 4.5 inches are 6480 twips, 2.25 times the former 2880, so the inner edge goes from 1440 to
  // 3240. The width is applied as soon as another control is used, here the centre alignment
  // button.
  EXPECT_EQ(Rights(form->Model.Rows[0]), (std::vector<int32_t>{3240, 6480}));
  EXPECT_EQ(form->Model.Rows[1].RowAlignment, 1);
  EXPECT_EQ(form->TableWidthEdt->Value(), 450);
  // At OK too, and only once.
  form->TableWidthEdt->SetCaption("9");
  // 9 inches are 12960 twips, double the present width, so each edge doubles exactly once. A
  // second application at OK would show up here.
  ASSERT_TRUE(PressOk(form));
  EXPECT_EQ(Rights(form->Model.Rows[1]), (std::vector<int32_t>{6480, 12960}));
  EXPECT_EQ(TablePropsMemory().Page, 0);
}

TEST_F(TablePropsForm, InvalidChangedWidthKeepsTheDialogOpen) {
  auto* form = Open(1, {1440});
  form->TableWidthEdt->SetCaption("99");  // beyond 22 inches
  // A refused width brings one message box and leaves the rows as they were, so a correct value
  // can be typed into the same form and accepted.
  EXPECT_FALSE(PressOk(form));
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(Rights(form->Model.Rows[0]), std::vector<int32_t>{1440});
  form->TableWidthEdt->SetCaption("2");
  EXPECT_TRUE(PressOk(form));
  EXPECT_EQ(Rights(form->Model.Rows[0]), std::vector<int32_t>{2880});
}

TEST_F(TablePropsForm, RowPageEnablingAndPreviousNext) {
  // With a single row there is no other row to go to, so both row buttons are off, while the
  // column buttons still work on its two columns.
  auto* one = Open(1, {1000, 2000});
  EXPECT_FALSE(one->PrevRowBtn->Enabled());
  EXPECT_FALSE(one->NextRowBtn->Enabled());
  EXPECT_TRUE(one->PrevColBtn->Enabled());
  EXPECT_EQ(one->RowLbl->GetCaption(), "Row 1");

  auto* form = Open(3, {1000}, {{2, 0}});
  EXPECT_TRUE(form->PrevRowBtn->Enabled());
  // The third row cannot be a header row while the rows above it are not. Ticking rows 1 and 2 in
  // turn below is what makes the box available for it.
  EXPECT_FALSE(form->HeaderRowChkBx->Enabled());
  EXPECT_EQ(form->RowLbl->GetCaption(), "Row 3");
  form->NextRowBtn->Click();  // wraps to the first row
  EXPECT_EQ(form->RowLbl->GetCaption(), "Row 1");
  EXPECT_TRUE(form->HeaderRowChkBx->Enabled());
  form->HeaderRowChkBx->SetChecked(true);
  EXPECT_EQ(form->Model.Rows[0].HeaderRow, 1);
  form->NextRowBtn->Click();
  form->HeaderRowChkBx->SetChecked(true);
  form->NextRowBtn->Click();
  EXPECT_EQ(form->RowLbl->GetCaption(), "Row 3");
  EXPECT_TRUE(form->HeaderRowChkBx->Enabled());  // rows 1 and 2 are header rows now
  // A height: ticked with "exactly".
  form->RowHeightChkBx->SetChecked(true);
  EXPECT_TRUE(form->RowHeightEdt->Enabled());
  form->RowHeightCmbBx->SetItemIndex(1);
  // The handler is called directly after the index is set, so that "exactly" is in force before
  // the height is typed. Half an inch is 720 twips, and an exact height is stored as a negative
  // number, hence -720.
  form->ControlChange(form->RowHeightCmbBx);
  form->RowHeightEdt->SetCaption("0.5");
  EXPECT_EQ(form->Model.Rows[2].Height, -720);
}

TEST_F(TablePropsForm, PainterClicksTogglePressesPickUpAndTheMenuCopies) {
  // All four cells of the block are selected, so the painter has inner borders as well and shows
  // all of its buttons.
  auto* form = Open(2, {1000, 2000}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  uint32_t now = 5000;
  // The form asks this clock for the time, so the length of a press is decided by the test and not
  // by the speed of the machine.
  form->Clock = [&now] { return now; };
  form->PageControl->SetActivePageIndex(TTablePropsForm::tpBorders);
  EXPECT_EQ(form->BorderWidthCmbBx->GetItemIndex(), 1);  // ½ pt from the first slot
  for (TSpeedButton* b : form->BorderBtns) EXPECT_TRUE(b->Visible());
  // Over the left edge: the hint names its border.
  const TRect left = form->Sample.Zones[0];
  form->BorderPaintBoxMouseMove(left.Left + 4, left.Top + 10);
  ASSERT_EQ(form->HoveredSlot, 0);
  EXPECT_EQ(form->BorderPainterHint(), "Width: 1/2 pt\rColor: Auto");
  // A quick click on exactly the chosen single border removes it ...
  form->BorderPaintBoxMouseDown();
  now += 200;
  // Passing the paint box to ControlChange acts as the click that ends the press. It came 200
  // after the mouse went down, which counts as a quick click.
  form->ControlChange(form->BorderPaintBox);
  EXPECT_EQ(form->Model.Rows[0].Cells[0].Borders[bsLeft].Style, kBorderNone);
  EXPECT_EQ(form->BorderPainterHint(), "No border");
  // ... and the next one sets it in the chosen width.
  form->BorderWidthCmbBx->SetItemIndex(8);
  form->ControlChange(form->BorderPaintBox);
  // Checked in the second row because the left slot stands for the left edge of the whole block,
  // so one click must reach the first cell of both rows.
  EXPECT_EQ(form->Model.Rows[1].Cells[0].Borders[bsLeft].Width, 120);
  // A press of more than a second picks the width up instead.
  form->BorderWidthCmbBx->SetItemIndex(0);
  form->BorderPaintBoxMouseDown();
  // 1500 is past the limit of one second, so the click reads the border instead of writing it: the
  // width box goes back to item 8 and the border keeps its 120.
  now += 1500;
  form->ControlChange(form->BorderPaintBox);
  EXPECT_EQ(form->BorderWidthCmbBx->GetItemIndex(), 8);
  EXPECT_EQ(form->Model.Rows[1].Cells[0].Borders[bsLeft].Width, 120);
  // The menu: copy the slot, paste it on the right edge.
  form->BorderPopupMenuPopup();
  // Item 3 pastes, and it is off because the fixture emptied the clipboard. Once item 0 has copied
  // the left slot, the same item is on over the right edge.
  EXPECT_FALSE(form->BorderMenuItems[3]->Enabled());
  form->BorderMenuItemClick(0);
  const TRect right = form->Sample.Zones[2];
  form->BorderPaintBoxMouseMove(right.Left + 4, right.Top + 10);
  ASSERT_EQ(form->HoveredSlot, 2);
  form->BorderPopupMenuPopup();
  EXPECT_TRUE(form->BorderMenuItems[3]->Enabled());
  EXPECT_FALSE(form->BorderMenuItems[4]->Enabled());
  form->BorderMenuItemClick(3);
  EXPECT_EQ(form->Model.Rows[0].Cells[1].Borders[bsRight].Width, 120);
  // "Remove all borders".
  form->BorderButtonClick(0);
  for (const TTableBorder& slot : form->Summary.Slots) EXPECT_EQ(slot.Style, kBorderNone);
}

TEST_F(TablePropsForm, ASingleCellShowsTwoButtons) {
  auto* form = Open(2, {1000, 2000});
  EXPECT_EQ(form->BorderCmbBx->Items()->Get(0), "current cell");
  EXPECT_FALSE(form->BorderBtns[1]->Visible());
  EXPECT_FALSE(form->BorderBtns[2]->Visible());
  EXPECT_TRUE(form->BorderBtns[0]->Visible());
  EXPECT_TRUE(form->BorderBtns[3]->Visible());
  // One cell has no inner borders, so zones 4 and 5 are empty rectangles and the cursor cannot hit
  // them.
  EXPECT_EQ(form->Sample.Zones[4], TRect{});
  EXPECT_EQ(form->Sample.Zones[5], TRect{});
}

// The painter's buttons hold their pictures whole (the frame takes 2 pixels a side, a press one
// more) and stand wholly on the Borders page, with or without pictures of the toolbar's size.
TEST_F(TablePropsForm, ThePaintersButtonsHoldTheirPicturesOnThePage) {
  for (const int32_t picture : {0, 24, 28}) {
    SCOPED_TRACE(picture);
    // Supplies square pictures of the tested size; with size 0 the hook is taken out again to test
    // a form without pictures. It is needed only while the form is opened and is removed straight
    // after. Sizes 0, 24 and 28 demand buttons of at least 24, 30 and 34 pixels.
    SetTableGlyphHook([picture](int32_t, TBitmap& glyph) {
      glyph.ApplyPixelFormat(pf24bit);
      glyph.ApplySize(picture, picture);
    });
    if (picture == 0) SetTableGlyphHook({});
    auto* form = Open(2, {1000, 2000}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    SetTableGlyphHook({});
    form->PageControl->SetActivePageIndex(TTablePropsForm::tpBorders);
    form->Show();
    Drain();
    TTabSheet* page = form->Pages[TTablePropsForm::tpBorders];
    for (TSpeedButton* b : form->BorderBtns) {
      EXPECT_EQ(b->Width(), b->Height());
      EXPECT_GE(b->Width(), std::max(24, picture + 6));
      EXPECT_GE(b->Left(), 0);
      EXPECT_LE(b->Left() + b->Width(), page->GetClientWidth());
      EXPECT_LE(b->Top() + b->Height(), page->GetClientHeight());
    }
  }
}

TEST_F(TablePropsForm, GoldenPainterSampleAndTablePage) {
  // The summary is made by hand so that one picture covers every kind of slot: plain lines, a
  // thick coloured top, a mixed inner slot and one without a border.
  TBorderSummary summary;
  summary.SampleRows = summary.SampleColumns = 2;
  for (TTableBorder& slot : summary.Slots) slot = BorderOf(10, 1, kAutoColor);
  summary.Slots[1] = BorderOf(60, 1, 0x0000FF);
  summary.Slots[4] = BorderOf(0, kMixed, kAutoColor);
  summary.Slots[5] = BorderOf(0, kBorderNone, kAutoColor);
  const TBorderSample sample = RenderBorderSample(200, 145, summary, 0, TBorderSampleColors{});
  ExpectMatchesGolden(ImageFromPixels(sample.Pixels.data(), sample.Width, sample.Width, sample.Height),
                      "golden/dialogs/border-painter-sample");
  // The points lie on the left edge, the top edge, the inner line at half height and inside a
  // cell. The last belongs to no slot and gives 255.
  EXPECT_EQ(SlotUnderCursor(sample.Zones, 255, 25, 60), 0);
  EXPECT_EQ(SlotUnderCursor(sample.Zones, 255, 100, 25), 1);
  EXPECT_EQ(SlotUnderCursor(sample.Zones, 255, 100, 72), 4);
  EXPECT_EQ(SlotUnderCursor(sample.Zones, 255, 60, 60), 255);
  // A full channel becomes the tint's value and an empty one stays empty.
  EXPECT_EQ(TintChannel(255, 0x80), 0x80);
  EXPECT_EQ(TintChannel(0, 0x80), 0);

  auto* form = Open(2, {1440, 2880});
  form->Show();
  Drain();
  // The form is shown and its pending events are handled before the capture, so that the picture
  // holds a finished window.
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/table-properties");
}

}  // namespace
}  // namespace qv::test
