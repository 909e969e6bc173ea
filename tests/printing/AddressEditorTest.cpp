// The address-book dialogs through scripted windows: the manager, the editor in edit and
// choose modes, the entry dialog, the CSV import and the offer to keep an envelope address.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "printing/AddressEditor.h"

namespace qv {
namespace {

// Runs the address-book dialogs without windows: the code under test hands its dialog object to a
// view, and the view passes it to a function the test has set, which acts as the user and returns
// whether OK was pressed. The fixture installs these views, points the program folders into a
// temporary folder and puts everything back afterwards. A test writes its books, sets the
// functions, calls an entry point such as EditAddressBook, and then checks the files, the options
// and the recorded messages. A function must be set before the call that opens its dialog; one
// left unset acts as Cancel.
class TScriptedAddressViews : public IAddressBookViews {
 public:
  std::function<void(TAddressBookManager&)> Manager;
  std::function<bool(TAddressBookEditor&)> Editor;
  std::function<bool(TAddressEntryDialog&)> Entry;
  std::function<bool(TCsvImportDialog&)> Csv;
  std::vector<std::string> NewBookChoices;  // consumed in order; empty: Cancel
  std::string CsvFile;
  int32_t EditorRuns = 0;

  void RunManager(TAddressBookManager& m) override {
    if (Manager) Manager(m);
  }
  bool RunEditor(TAddressBookEditor& e) override {
    ++EditorRuns;
    return Editor ? Editor(e) : false;
  }
  bool RunEntryDialog(TAddressEntryDialog& d) override { return Entry ? Entry(d) : false; }
  bool RunCsvDialog(TCsvImportDialog& d) override { return Csv ? Csv(d) : false; }
  bool ChooseNewBookFile(const std::string&, const std::string&, std::string& chosen) override {
    if (NewBookChoices.empty()) return false;
    chosen = NewBookChoices.front();
    // Used choices are removed, so a caller that asks again after refusing a file gets the next
    // one, and at last a Cancel.
    NewBookChoices.erase(NewBookChoices.begin());
    return true;
  }
  bool ChooseCsvFile(std::string& chosen) override {
    chosen = CsvFile;
    return !CsvFile.empty();
  }
};

class AddressDialogs : public ::testing::Test {
 protected:
  AddressDialogs() {
    // The folder is made first because the program path given on the next line lies in it.
    mkdir(dir_.Path("prog").c_str(), 0700);
    InitProgramFolders(dir_.Path("prog/quorvane"), true);
    // The options and the installed views are shared by the whole process, so both are remembered
    // here for the destructor.
    saved_ = Options().Internal.Envelopes;
    previous_ = SetAddressBookViews(&views);
    // With 0 as the stored answer the two questions are really asked, which the tests that count
    // messages depend on.
    SetOptionalMessageAnswer(kDeleteAddressesMessage, 0);
    SetOptionalMessageAnswer(kSaveEnvelopeAddressMessage, 0);
  }
  ~AddressDialogs() override {
    // This must happen in the destructor's body: views is a member and is destroyed right after
    // it, and the process would be left with a dangling pointer.
    SetAddressBookViews(previous_);
    Options().Internal.Envelopes = saved_;
    InitProgramFolders();
  }
  // A book in the folder (created), with the text given.
  std::string Book(const std::string& name, const std::string& text) {
    // The result is ignored on purpose: from the second book on the folder exists and the call
    // fails harmlessly.
    mkdir(AddressBookFolder().c_str(), 0700);
    const std::string path = AddressBookFolder() + "/" + name + ".txt";
    test::WriteFile(path, text);
    return path;
  }
  // An entry dialog that types the texts and presses OK.
  void TypeEntry(const std::string& title, const std::string& address) {
    // The texts are captured by value, since the dialog runs long after the arguments of this call
    // are gone.
    views.Entry = [title, address](TAddressEntryDialog& d) {
      d.Title = title;
      d.Address = address;
      // A refusal by the dialog is passed on as a false result, so the caller sees no new entry.
      return d.TryOk();
    };
  }

  TScriptedAddressViews views;
  test::TTestDir dir_;

 private:
  TEnvelopeOptions saved_;
  IAddressBookViews* previous_ = nullptr;
};

TEST_F(AddressDialogs, ChoosingFromAnEmptyBookKeepsOkDisabled) {
  Book("Empty", "");
  // Starts as true so that the check below fails if the editor never ran.
  bool okEnabled = true;
  std::string caption;
  views.Editor = [&](TAddressBookEditor& e) {
    okEnabled = e.OkEnabled();
    caption = e.Caption();
    EXPECT_EQ(e.Lines(), std::vector<std::string>{kNoAddressesInBook});
    // OK is pressed although it is disabled; with no address to hand over, the choice must still
    // fail.
    return true;
  };
  TEnvAddressList chosen;
  EXPECT_FALSE(ChooseAddresses("", chosen, false));
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(caption, "Choose Address From Address Book");
}

TEST_F(AddressDialogs, DeletingTheLastEntrySavesAnEmptyBook) {
  test::TMessageRecorder messages;
  messages.Answer(mrYes);
  const std::string path = Book("Friends", "Ann\r\n1 Oak Road");
  views.Editor = [&](TAddressBookEditor& e) {
    EXPECT_EQ(e.Caption(), "Edit Address Book - Friends");
    // Nothing has been clicked yet: the first entry is selected when the editor opens, and that is
    // what gets deleted.
    EXPECT_EQ(e.MemoText(), "1 Oak Road");
    e.DeleteEntries();
    EXPECT_EQ(e.Lines(), std::vector<std::string>{kNoAddressesInBook});
    // In edit mode an empty list may be confirmed, unlike in choose mode, as emptying a book is a
    // valid change.
    EXPECT_TRUE(e.OkEnabled());
    EXPECT_FALSE(e.ModifyEnabled());
    return true;
  };
  EditAddressBook(path);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Number, kDeleteAddressesMessage);
  // The book remains as an empty file. A file that was gone would read as "<missing>".
  EXPECT_EQ(test::ReadFile(path), "");
}

TEST_F(AddressDialogs, NewEntriesAreNormalisedAndSelected) {
  const std::string path = Book("Friends", "Ann\r\n1 Oak Road\r\n\r\nBo\r\nElm St");
  views.Editor = [&](TAddressBookEditor& e) {
    // A duplicate in other letter case leaves the list and selects the existing entry.
    TypeEntry("ANN", "1 OAK ROAD");
    e.NewEntry();
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(e.LineSelected(), (std::vector<bool>{true, false}));
    // The same title with another address is numbered and selected under its new title.
    TypeEntry("Bo", "Other\r\n\r\nPlace\r\n");
    e.NewEntry();
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"Ann", "Bo", "Bo (2)"}));
    EXPECT_EQ(e.LineSelected(), (std::vector<bool>{false, false, true}));
    // The empty line inside the address gets a blank, because in the file an empty line ends the
    // entry; the final break is dropped.
    EXPECT_EQ(e.MemoText(), "Other\r\n \r\nPlace");
    e.ClickLine(0, true);
    EXPECT_FALSE(e.ModifyEnabled());
    EXPECT_EQ(e.MemoText(), "");
    return false;  // Cancel discards every change
  };
  EditAddressBook(path);
  EXPECT_EQ(test::ReadFile(path), "Ann\r\n1 Oak Road\r\n\r\nBo\r\nElm St");
}

TEST_F(AddressDialogs, EntryDialogRefusesMissingTextsAndFillsEmptyLines) {
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  TAddressEntryDialog d;
  // The title is still empty here, and the dialog complains about it first.
  d.Address = "x";
  EXPECT_FALSE(d.TryOk());
  d.Title = "T";
  // An address of nothing but line breaks counts as missing.
  d.Address = "\r\n\r\n";
  EXPECT_FALSE(d.TryOk());
  ASSERT_EQ(messages.Calls.size(), 2u);
  EXPECT_EQ(messages.Calls[0].Text, kSpecifyTitle);
  EXPECT_EQ(messages.Calls[1].Text, kSpecifyAddress);
  EXPECT_EQ(FillEmptyAddressLines("a\r\n\r\nb"), "a\r\n \r\nb");
  EXPECT_EQ(FillEmptyAddressLines("a\r\nb\r\n\r\n"), "a\r\nb");
  EXPECT_EQ(FillEmptyAddressLines("a\r\nb\r\n"), "a\r\nb");
}

TEST_F(AddressDialogs, SecondChoiceOpensOnTheLastBookAndAddress) {
  Book("A book", "X\r\nx street");
  Book("B book", "P\r\np lane\r\n\r\nQ\r\nq road");
  views.Editor = [&](TAddressBookEditor& e) {
    EXPECT_EQ(e.BookItems(), (std::vector<std::string>{"A book", "B book"}));
    e.ChangeBook(1);
    // Selects "Q" in the second book. Neither is the default, so the next opening can land there
    // only by remembering both.
    e.ClickLine(1);
    return true;
  };
  TEnvAddressList chosen;
  ASSERT_TRUE(ChooseAddresses("", chosen, false));
  EXPECT_EQ(chosen, (TEnvAddressList{{"Q", "q road"}}));
  EXPECT_EQ(Options().Internal.Envelopes.LastAddr, "Q");
  views.Editor = [&](TAddressBookEditor& e) {
    // No book is named in the second call either, so this position comes from the first choice.
    EXPECT_EQ(e.BookIndex(), 1);
    EXPECT_EQ(e.Focused(), 1);
    EXPECT_EQ(e.MemoText(), "q road");
    return true;
  };
  ASSERT_TRUE(ChooseAddresses("", chosen, true));
  EXPECT_EQ(chosen, (TEnvAddressList{{"Q", "q road"}}));
}

TEST_F(AddressDialogs, ImportsFromOtherBooksAndCsvFiles) {
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  const std::string own = Book("Own", "Z\r\nz");
  views.Editor = [&](TAddressBookEditor& e) {
    // "Own" is the only book so far, and the edited book is never offered as a source; hence the
    // message and no second editor.
    e.ImportFromOtherBook();
    return false;
  };
  EditAddressBook(own);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text, kNoOtherBook);

  Book("Other", "A\r\na\r\n\r\nB\r\nb");
  const std::string csv = dir_.Path("contacts.csv");
  test::WriteFile(csv, "First,Town\r\nCy,Exton\r\nDi,Wyton\r\n");
  views.CsvFile = csv;
  views.Csv = [](TCsvImportDialog& d) {
    // Neither "First" nor "Town" is a built-in column name, so the dialog starts with nothing
    // selected.
    EXPECT_TRUE(d.Selection.Names.empty());
    d.Ticked = {true, true};
    // The ticks are plain data; this call makes the selection and the sample follow them. Two
    // columns get the template "01", one line for each.
    d.TicksChanged();
    EXPECT_EQ(d.Sample(), "Cy\r\nExton");
    return true;
  };
  // This function runs twice, one call inside the other: ImportFromOtherBook opens a second editor
  // in choose mode, which returns from the first branch while the outer call waits.
  views.Editor = [&](TAddressBookEditor& e) {
    if (e.ChooseMode()) {
      EXPECT_EQ(e.BookItems(), std::vector<std::string>{"Other"});  // the edited book left out
      e.SelectAll();
      return true;
    }
    e.ImportFromOtherBook();
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"A", "B", "Z"}));
    EXPECT_EQ(e.Focused(), 2);
    e.ImportFromCsv();
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"A", "B", "Cy", "Di", "Z"}));
    return true;
  };
  EditAddressBook(own);
  EXPECT_EQ(messages.Calls.back().Text, "Imported 2 address(es).");
  EXPECT_EQ(Options().Internal.Envelopes.CSVNames, "First||Town");
  EXPECT_EQ(Options().Internal.Envelopes.CSVTemplate, "01");
  TEnvAddressList saved;
  LoadAddressBook(own, saved);
  // "Z", two entries from the other book and two from the CSV file.
  EXPECT_EQ(saved.size(), 5u);

  // An unusable CSV file is refused before the dialog.
  test::WriteFile(csv, "First Town\r\nCy\r\n");
  TEnvAddressList none;
  EXPECT_FALSE(ImportAddressesFromCsv(csv, none));
  EXPECT_EQ(messages.Calls.back().Text,
            "Quorvane cannot import addresses from \"contacts.csv\" because it is not a valid CSV "
            "file, or it contains no information to import.");
}

TEST_F(AddressDialogs, ManagerCreatesInItsFolderOnlyAndDeletesToTheTrash) {
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrYes);
  // The trash lies below XDG_DATA_HOME, so the deleted book ends up in the test's folder and not
  // in the user's trash.
  setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
  bool openSeen = false;
  views.Manager = [&](TAddressBookManager& m) {
    openSeen = AddressBookManagerOpen();
    EXPECT_EQ(m.Items(), std::vector<std::string>{kNoAddressBooks});
    EXPECT_FALSE(m.HasBooks());
    // The first choice is outside the address-book folder: it is refused with a message and the
    // manager asks again. The second is accepted and gets the .txt it lacks, while "Aunts.txt"
    // below isn't given another.
    views.NewBookChoices = {dir_.Path("elsewhere"), m.Folder() + "/Club"};
    m.NewBook();
    EXPECT_EQ(m.Items(), std::vector<std::string>{"Club"});
    views.NewBookChoices = {m.Folder() + "/Aunts.txt"};
    m.NewBook();
    EXPECT_EQ(m.Items(), (std::vector<std::string>{"Aunts", "Club"}));
    // The new book is selected at its sorted place, ahead of "Club".
    EXPECT_EQ(m.Selected(), 0);
    m.Select(1);
    m.DeleteSelected();
    EXPECT_EQ(m.Items(), std::vector<std::string>{"Aunts"});
    // The deleted book was last in the list, so the selection moves back to the one before it.
    EXPECT_EQ(m.Selected(), 0);
  };
  ShowAddressBooksDialog();
  // Unset before the ASSERT below, which would leave the test early and pass the changed variable
  // on to the next one.
  unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(openSeen);
  EXPECT_FALSE(AddressBookManagerOpen());
  ASSERT_GE(messages.Calls.size(), 2u);
  EXPECT_EQ(messages.Calls[0].Text.find("All Address Books should be saved to their assigned folder:"), 0u);
  EXPECT_EQ(test::ReadFile(AddressBookFolder() + "/Club.txt"), "<missing>");
  // Here the empty text is the success: the book was created empty, and a missing file would read
  // as "<missing>".
  EXPECT_EQ(test::ReadFile(dir_.Path("Trash/files/Club.txt")), "");
}

TEST_F(AddressDialogs, EnsureAddressBooksOffersTheManager) {
  test::TMessageRecorder messages;
  // No declines the offer, so the manager isn't opened and there is still no book.
  messages.Answer(mrNo);
  EXPECT_FALSE(EnsureAddressBooks());
  EXPECT_EQ(messages.Calls[0].Text.find("No address books are currently available."), 0u);
  Book("One", "");
  // A book without entries is enough, and no question is asked this time.
  EXPECT_TRUE(EnsureAddressBooks());
}

TEST_F(AddressDialogs, EnvelopeAddressIsOfferedOnlyWhenAbsent) {
  test::TMessageRecorder messages;
  const std::string path = Book("Home", "Ann\r\n1 Oak Road\r\nExton");
  // The same address as in the book except for letter case, which the comparison ignores, so no
  // message may appear.
  OfferToSaveEnvelopeAddress("1 OAK ROAD\r\nexton");
  EXPECT_TRUE(messages.Calls.empty());
  messages.Answer(mrYes);
  views.Entry = [](TAddressEntryDialog& d) {
    EXPECT_TRUE(d.AskBook);
    EXPECT_EQ(d.Caption, "New Address");
    EXPECT_EQ(d.BookItems, std::vector<std::string>{"Home"});
    // Only the title is typed; the address was already filled in from the envelope, as the saved
    // file shows.
    d.Title = "Bo";
    return d.TryOk();
  };
  OfferToSaveEnvelopeAddress("Bo Park\r\nWyton");
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Number, kSaveEnvelopeAddressMessage);
  EXPECT_NE(messages.Calls[0].Text.find("\r\rBo Park\r\nWyton\r\r"), std::string::npos);
  EXPECT_EQ(test::ReadFile(path), "Ann\r\n1 Oak Road\r\nExton\r\n\r\nBo\r\nBo Park\r\nWyton");
}

}  // namespace
}  // namespace qv
