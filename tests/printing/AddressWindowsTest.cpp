// The address-book windows on the headless window system: each form driven through its
// controls reaches its model (the editor, the entry dialog with its book question, the
// manager, the CSV import with the dragging of its columns), and the editor's golden image.
#include "printing/AddressWindows.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// The windows, with the modal ones replaced by scripts that work their controls.
class TScriptedAddressWindows : public TAddressBookWindows {
 public:
  // An unset script counts as a cancelled window: the run methods test the function object before
  // calling it, so they return false where a call through an empty std::function would throw.
  std::function<bool(TEditAddrForm&)> Entry;
  std::function<bool(TEditAddrBookFrm&)> Editor;
  // Builds the real form around the caller's model but never shows it modally; the script works
  // the controls, and its return value stands in for the modal result. The form is gone when this
  // returns, so what a caller still needs must by then be in the dialog model.
  bool RunEntryDialog(TAddressEntryDialog& dialog) override {
    TEditAddrForm form(nullptr, dialog);
    return Entry && Entry(form);
  }
  bool RunEditor(TAddressBookEditor& editor) override {
    TEditAddrBookFrm form(nullptr, editor);
    return Editor && Editor(form);
  }
};

// Presses the OK button of a form's button row: true when the form then ends with OK.
bool PressOk(TStdDlgForm& form) {
  // No modal loop runs here, so a result left by an earlier press would make a refused press look
  // accepted; the entry dialog test presses OK twice on one form.
  form.SetModalResult(mrNone);
  form.DlgButtons()->Button(dbOK)->Click();
  return form.ModalResult() == mrOk;
}

std::vector<std::string> ListItems(TListBox* list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list->Items()->GetCount(); ++i) items.push_back(list->Items()->Get(i));
  return items;
}

class AddressWindows : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    mkdir(dir_.Path("prog").c_str(), 0700);
    InitProgramFolders(dir_.Path("prog/quorvane"), true);
    saved_ = Options().Internal.Envelopes;
    // The call returns the views installed before. windows_ dies with the fixture, so TearDown has
    // to put the old pointer back, or the program would keep a dangling one.
    previous_ = SetAddressBookViews(&windows_);
    SetOptionalMessageAnswer(kDeleteAddressesMessage, 0);
  }
  void TearDown() override {
    SetAddressBookViews(previous_);
    Options().Internal.Envelopes = saved_;
    InitProgramFolders();
    AppFixture::TearDown();
  }
  std::string Book(const std::string& name, const std::string& text) {
    // The result is not looked at: for the second book of a test the folder exists already and
    // mkdir fails. In the text an empty line parts two addresses and the first line of each is its
    // title; an empty text makes a book without addresses.
    mkdir(AddressBookFolder().c_str(), 0700);
    const std::string path = AddressBookFolder() + "/" + name + ".txt";
    WriteFile(path, text);
    return path;
  }
  TScriptedAddressWindows windows_;
  TTestDir dir_;

 private:
  TEnvelopeOptions saved_;
  IAddressBookViews* previous_ = nullptr;
};

TEST_F(AddressWindows, EditorButtonsEditTheBook) {
  TMessageRecorder messages;
  const std::string path = Book("Friends", "Ann\r\n1 Oak Road\r\nExton\r\n\r\nBo\r\n2 Elm Street");
  TAddressBookEditor editor(path);
  TEditAddrBookFrm form(nullptr, editor);
  EXPECT_EQ(form.GetCaption(), "Edit Address Book - Friends");
  EXPECT_FALSE(form.BookPanel->Visible());
  EXPECT_TRUE(form.HintLbl->Visible());
  EXPECT_EQ(ListItems(form.AddrLstBx), (std::vector<std::string>{"Ann", "Bo"}));
  // The title goes to the list and the remaining lines to the memo, so "Ann\r\n1 Oak
  // Road\r\nExton" gives the item Ann and a memo without that name.
  EXPECT_EQ(form.AddrMemo->GetCaption(), "1 Oak Road\r\nExton");

  // The second line clicked alone; then Ctrl+A selects both, and the memo empties.
  form.AddrLstBx->SetSelected(0, false);
  form.AddrLstBx->SetSelected(1, true);
  form.AddrLstBx->SetItemIndex(1);
  form.AddrLstBxClick();
  EXPECT_EQ(form.AddrMemo->GetCaption(), "2 Elm Street");
  EXPECT_TRUE(form.EditBtn->Enabled());
  uint16_t key = 'A';
  form.FormKeyDown(key, ssCtrl);
  EXPECT_TRUE(form.AddrLstBx->Selected(0) && form.AddrLstBx->Selected(1));
  EXPECT_FALSE(form.AddrMemo->Enabled());
  EXPECT_FALSE(form.EditBtn->Enabled());

  // "&New..." through the entry dialog: a duplicate of Bo in other letter case selects Bo.
  windows_.Entry = [](TEditAddrForm& entry) {
    EXPECT_EQ(entry.GetCaption(), "New Address");
    EXPECT_FALSE(entry.BookPanel->Visible());
    entry.AddrNameEdt->SetCaption("bo");
    entry.AddrMemo->SetCaption("2 ELM STREET");
    return PressOk(entry);
  };
  form.NewBtn->Click();
  EXPECT_EQ(ListItems(form.AddrLstBx), (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_FALSE(form.AddrLstBx->Selected(0));
  EXPECT_TRUE(form.AddrLstBx->Selected(1));

  // Deleting both leaves the empty line, and OK saves an empty book.
  form.FormKeyDown(key = 'A', ssCtrl);
  messages.Answer(mrYes);
  form.DelBtn->Click();
  EXPECT_EQ(ListItems(form.AddrLstBx), std::vector<std::string>{kNoAddressesInBook});
  EXPECT_FALSE(form.AddrLstBx->Enabled());
  EXPECT_FALSE(form.DelBtn->Enabled());
  EXPECT_TRUE(form.DlgButtons()->Button(dbOK)->Enabled());
  editor.Ok(nullptr);
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(AddressWindows, InsertingAddressesChoosesThroughTheEditorWindow) {
  TMessageRecorder messages;
  // No book: the question, answered No, gives nothing.
  messages.Answer(mrNo);
  EXPECT_TRUE(ChooseAddressesToInsert().empty());
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text, kNoBooksQuestion);

  Book("Work", "Office\r\n5 Mill Lane\r\n\r\nDepot\r\n9 Dock Road");
  Book("Home", "");
  // The remembered path decides which book opens: the books are listed by name, Home at 0 and Work
  // at 1, so the box starts at 1.
  Options().Internal.Envelopes.LastAddrBook = AddressBookFolder() + "/Work.txt";
  windows_.Editor = [](TEditAddrBookFrm& form) {
    EXPECT_EQ(form.GetCaption(), "Choose Addresses");
    EXPECT_TRUE(form.BookPanel->Visible());
    EXPECT_FALSE(form.NewBtn->Visible());
    EXPECT_EQ(form.BookCmbBx->GetItemIndex(), 1);
    // The empty book keeps OK disabled; back on Work the last line is picked.
    form.BookCmbBx->SetItemIndex(0);
    form.BookCmbBxChange();
    EXPECT_FALSE(form.DlgButtons()->Button(dbOK)->Enabled());
    form.BookCmbBx->SetItemIndex(1);
    form.BookCmbBxChange();
    // The list is sorted by title, while the file has Office before Depot; index 1 picked below is
    // therefore Office.
    EXPECT_EQ(ListItems(form.AddrLstBx), (std::vector<std::string>{"Depot", "Office"}));
    form.AddrLstBx->SetSelected(0, false);
    form.AddrLstBx->SetSelected(1, true);
    form.AddrLstBx->SetItemIndex(1);
    form.AddrLstBxClick();
    return PressOk(form);
  };
  EXPECT_EQ(ChooseAddressesToInsert(), std::vector<std::string>{"5 Mill Lane"});
  EXPECT_EQ(Options().Internal.Envelopes.LastAddr, "Office");
}

TEST_F(AddressWindows, EntryDialogChecksItsTextsAndAsksForTheBook) {
  TMessageRecorder messages;
  {
    // Without a book the choice and OK are disabled.
    TAddressEntryDialog dialog;
    dialog.Caption = "New Address";
    dialog.AskBook = true;
    dialog.FillBooks();
    TEditAddrForm form(nullptr, dialog);
    EXPECT_EQ(form.BookCmbBx->Items()->Get(0), kNoAddressBooks);
    EXPECT_FALSE(form.BookCmbBx->Enabled());
    EXPECT_FALSE(form.DlgButtons()->Button(dbOK)->Enabled());
  }
  // Zeta is written first, yet alpha is expected at index 0: the order is by name and ignores
  // letter case, as plain byte order would put 'Z' (90) before 'a' (97).
  Book("Zeta", "");
  const std::string alpha = Book("alpha", "");
  TAddressEntryDialog dialog;
  dialog.Caption = "New Address";
  dialog.AskBook = true;
  dialog.Address = "Ann\r\n\r\nExton\r\n";
  dialog.FillBooks();
  TEditAddrForm form(nullptr, dialog);
  EXPECT_TRUE(form.BookPanel->Visible());
  EXPECT_EQ(form.BookCmbBx->Items()->Get(0), "alpha");
  EXPECT_EQ(form.AddrMemo->GetCaption(), "Ann\r\n\r\nExton\r\n");
  EXPECT_EQ(form.ExampleAddrLbl->GetCaption().find('\r'), std::string::npos);

  messages.Answer(mrOk);
  EXPECT_FALSE(PressOk(form));
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text, kSpecifyTitle);
  EXPECT_EQ(form.ActiveControl(), form.AddrNameEdt);

  form.AddrNameEdt->SetCaption("Ann");
  form.BookCmbBx->SetItemIndex(0);
  EXPECT_TRUE(PressOk(form));
  EXPECT_EQ(dialog.Title, "Ann");
  // An empty line would end the address in the book file, so the one in the middle is stored as a
  // single space, and the trailing line break is dropped: "Ann\r\n\r\nExton\r\n" becomes "Ann\r\n
  // \r\nExton".
  EXPECT_EQ(dialog.Address, "Ann\r\n \r\nExton");
  EXPECT_EQ(dialog.ChosenBook(), alpha);
}

TEST_F(AddressWindows, ManagerListsTheBooksAndReadsTheFolderOnActivation) {
  TAddressBookManager manager;
  manager.Refresh();
  TManageAddrBookFrm form(nullptr, manager);
  EXPECT_EQ(form.GetCaption(), "Address Books");
  EXPECT_EQ(form.FldrEdt->GetCaption(), AddressBookFolder());
  EXPECT_EQ(ListItems(form.AvailLstBx), std::vector<std::string>{kNoAddressBooks});
  EXPECT_FALSE(form.AvailLstBx->Enabled());
  EXPECT_FALSE(form.EditBtn->Enabled());
  EXPECT_FALSE(form.DelBtn->Enabled());

  // Another program adds books; the manager shows them when activated again.
  Book("Work", "");
  Book("Home", "");
  form.FormActivate();
  EXPECT_EQ(ListItems(form.AvailLstBx), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(form.AvailLstBx->GetItemIndex(), 0);
  EXPECT_TRUE(form.DelBtn->Enabled());
  form.AvailLstBx->SetItemIndex(1);
  form.AvailLstBxClick();
  EXPECT_EQ(manager.SelectedPath(), AddressBookFolder() + "/Work.txt");
}

// Clears the remembered columns and template so that Start falls back on its defaults. The base
// TearDown puts back the whole envelope options, these two included, so no TearDown is needed
// here.
class CsvImportWindow : public AddressWindows {
 protected:
  void SetUp() override {
    AddressWindows::SetUp();
    Options().Internal.Envelopes.CSVNames.clear();
    Options().Internal.Envelopes.CSVTemplate.clear();
  }
  win::test::TFakeTextScope text_;
};

TEST_F(CsvImportWindow, TicksAndDragsArrangeTheTemplate) {
  TCsvData data;
  ASSERT_TRUE(data.Parse("Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region,Notes\r\n"
                         "Ann Lee,1 Oak Road,Exton,EX1 2AB,Devon,UK,x\r\n",
                         0));
  TCsvImportDialog dialog;
  dialog.Data = &data;
  dialog.Start();
  TImportCSVForm form(nullptr, dialog);
  for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(form.ValNameLstBx->Checked(i)) << i;
  EXPECT_FALSE(form.ValNameLstBx->Checked(6));
  // One digit for each ticked column gives its line: the name on 0, street and city on 1, postal
  // code and state on 2, the country on 3. Columns with the same digit are joined by a space in
  // the sample.
  EXPECT_EQ(dialog.Selection.Template, "011223");
  EXPECT_EQ(form.SampleMemo->GetCaption(), "Ann Lee\r\n1 Oak Road Exton\r\nEX1 2AB Devon\r\nUK");
  ASSERT_EQ(form.Boxes().size(), 6u);
  EXPECT_EQ(form.Boxes()[1].Line, 1);
  EXPECT_EQ(form.Boxes()[2].Left, form.Boxes()[1].Left + form.Boxes()[1].Width + 4);

  // Dragging the only column of line 0 to line 3 with the mouse: the lines are numbered from 0
  // again.
  form.Show();
  Drain();
  const TCsvBox name = form.Boxes()[0];
  const int32_t line3 = 3 * (form.BoxHeight() + 4) + 10 + 2;
  // Takes paint box coordinates and turns them into screen ones for the backend; draining after
  // each event lets the form handle it before the next step looks.
  auto move = [&](int32_t x, int32_t y) {
    backend_->InjectMouseMove(form.TemplatePaintBx->ClientToScreen(TPoint{x, y}));
    Drain();
  };
  auto button = [&](bool down) {
    backend_->InjectMouseButton(VK_LBUTTON, down);
    Drain();
  };
  move(name.Left + 2, name.Top + 2);
  button(true);
  EXPECT_EQ(form.DraggedColumn(), 0);
  move(name.Left + 40, line3 - 20);
  move(300, line3);
  EXPECT_EQ(form.DropTarget().Line, 3);
  EXPECT_EQ(form.DropTarget().Position, 1);
  button(false);
  EXPECT_EQ(dialog.Selection.Template, "001122");
  EXPECT_EQ(dialog.Selection.Names.back(), "Name");
  EXPECT_EQ(form.DraggedColumn(), -1);
  EXPECT_EQ(form.SampleMemo->GetCaption(), "1 Oak Road Exton\r\nEX1 2AB Devon\r\nUK Ann Lee");

  // Unticking everything disables OK; three ticks get the default template.
  for (int32_t i = 0; i < 7; ++i) form.ValNameLstBx->SetState(i, i == 0 || i == 2 || i == 6 ? cbChecked : cbUnchecked);
  form.ValNameLstBxClickCheck();
  // Rebuilding from the ticks 0, 2 and 6 returns to the order of the file, so Name, dragged to the
  // end before, is first again; the arranged template gives way to one line for each column.
  EXPECT_EQ(dialog.Selection.Names, (std::vector<std::string>{"Name", "Home City", "Notes"}));
  EXPECT_EQ(dialog.Selection.Template, "012");
  EXPECT_TRUE(form.DlgButtons()->Button(dbOK)->Enabled());
  for (int32_t i = 0; i < 7; ++i) form.ValNameLstBx->SetState(i, cbUnchecked);
  form.ValNameLstBxClickCheck();
  EXPECT_FALSE(form.DlgButtons()->Button(dbOK)->Enabled());
  EXPECT_EQ(form.SampleMemo->GetCaption(), "");
}

// Holds still what would change the pixels: dialog font height 13, no keyboard cues and the fake
// text. The old values are read before they are replaced and restored before the base TearDown.
class AddressWindowsGolden : public AddressWindows {
 protected:
  void SetUp() override {
    AddressWindows::SetUp();
    dialogFontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    cues_ = win::KeyboardCuesShown();
    win::SetKeyboardCuesShown(false);
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    SetDialogFontHeight(dialogFontHeight_);
    AddressWindows::TearDown();
  }
  win::test::TFakeTextScope text_;
  int32_t dialogFontHeight_ = 0;
  bool cues_ = false;

  // The form is passed on to controls_, so callers hand over a new one. It is shown and drained
  // before the capture so that pending painting is done.
  void Expect(TForm* form, const char* name) {
    controls_.push_back(form);
    form->Show();
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/printing/") + name);
  }
};

TEST_F(AddressWindowsGolden, TheEditorAndTheCsvImportAsTheyOpen) {
  const std::string path = Book("Friends", "Ann\r\n1 Oak Road\r\nExton\r\n\r\nBo\r\n2 Elm Street");
  TAddressBookEditor editor(path);
  Expect(new TEditAddrBookFrm(nullptr, editor), "address-book-editor");
  TCsvData data;
  ASSERT_TRUE(data.Parse("Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region\r\n"
                         "Ann Lee,1 Oak Road,Exton,EX1 2AB,Devon,UK\r\n",
                         0));
  Options().Internal.Envelopes.CSVNames.clear();
  TCsvImportDialog dialog;
  dialog.Data = &data;
  dialog.Start();
  Expect(new TImportCSVForm(nullptr, dialog), "csv-import");
}

}  // namespace
}  // namespace qv::test
