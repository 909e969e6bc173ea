// Address-book files: reading, the unique-title rules, writing and the proposed name; the
// CSV import's reading, templates, formatting and dragging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Exceptions.h"
#include "foundation/SysLocale.h"
#include "printing/AddressBooks.h"
#include "printing/CsvImport.h"

namespace qv {
namespace {

// Gives address-book and CSV texts to the printing code and compares the lists, selections and
// files that come out. The book tests parse text into entries, normalise them, and write them to a
// temporary folder and back. The CSV tests follow an import in its order: the text is parsed into
// columns and records, a selection pairs column names with a template of line digits, and the two
// together format the addresses. Each test builds its own input, so they can run in any order.
TEnvAddressList ParsedBook(const std::string& text) {
  TEnvAddressList list;
  ParseAddressBook(text, list);
  return list;
}

TEST(AddressBookFile, ReadsEntriesSeparatedByEmptyLines) {
  EXPECT_EQ(ParsedBook("A\r\nStreet 1\r\nTown\r\n\r\n\r\nB\r\nRoad 2"),
            (TEnvAddressList{{"A", "Street 1\r\nTown"}, {"B", "Road 2"}}));
  // Lone CR and LF end lines too; a title with no address line is dropped.
  EXPECT_EQ(ParsedBook("A\nx\rB\n\nLonely\n\nC\ny\n\nEnd"), (TEnvAddressList{{"A", "x\r\nB"}, {"C", "y"}}));
  EXPECT_TRUE(ParsedBook("").empty());
  EXPECT_TRUE(ParsedBook("\r\n\r\n\n").empty());
}

TEST(AddressBookFile, CutsLongTitlesAndAddresses) {
  // The title is cut to 128 characters and the address as one joined text, not line by line. The
  // lines here add up to 300 + 2 + 300 + 2 + 900 = 1504 characters, and the 302 compared below are
  // the first line with its CR LF, which the cut leaves whole.
  const TEnvAddressList list = ParsedBook(std::string(200, 't') + "\r\n" + std::string(300, 'a') + "\r\n" +
                                          std::string(300, 'b') + "\r\n" + std::string(900, 'c'));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Title, std::string(128, 't'));
  EXPECT_EQ(list[0].Address.size(), kMaxAddressText);
  EXPECT_EQ(list[0].Address.substr(0, 302), std::string(300, 'a') + "\r\n");
}

TEST(AddressBookFile, NormalisingMakesTitlesUniqueAndSorts) {
  // Titles are compared without case. A clash with an equal address drops the later entry; with
  // another address it gets the next free number after its base: the second "Office (2)" has the
  // base "Office", finds 2 taken and becomes "Office (3)". "(2)" has nothing before the number, so
  // it is its own base and turns into "(2) (2)".
  struct TCase {
    const char* name;
    TEnvAddressList in;
    TEnvAddressList out;
  } cases[] = {
      {"case-different titles", {{"Home", "x"}, {"home", "y"}}, {{"Home", "x"}, {"home (2)", "y"}}},
      {"same address in other case", {{"Home", "Main St"}, {"HOME", "MAIN st"}}, {{"Home", "Main St"}}},
      {"numbered title's base", {{"Office", "a"}, {"Office (2)", "b"}, {"Office (2)", "c"}},
       {{"Office", "a"}, {"Office (2)", "b"}, {"Office (3)", "c"}}},
      {"sorted without case", {{"b", "1"}, {"A", "2"}, {"c", "3"}}, {{"A", "2"}, {"b", "1"}, {"c", "3"}}},
      {"short title is its own base", {{"(2)", "a"}, {"(2)", "b"}}, {{"(2)", "a"}, {"(2) (2)", "b"}}},
  };
  for (auto& c : cases) {
    NormalizeAddresses(c.in);
    EXPECT_EQ(c.in, c.out) << c.name;
  }
  // A number is split off only when a blank precedes the bracket and digits alone stand inside it.
  EXPECT_EQ(AddressTitleBase("Office (12)"), "Office");
  EXPECT_EQ(AddressTitleBase("Office(2)"), "Office(2)");
  EXPECT_EQ(AddressTitleBase("Office (x2)"), "Office (x2)");
}

TEST(AddressBookFile, WritesOneEmptyLineBetweenEntriesAndNoFinalBreak) {
  EXPECT_EQ(BuildAddressBookText({{"A", "Street 1\r\nTown"}, {"B", "Road 2"}}),
            "A\r\nStreet 1\r\nTown\r\n\r\nB\r\nRoad 2");
  EXPECT_EQ(BuildAddressBookText({}), "");
  test::TTestDir dir;
  const std::string path = dir.Path("Friends.txt");
  const TEnvAddressList list{{"A", "x\r\ny"}, {"B", "z"}};
  SaveAddressBook(path, list);
  TEnvAddressList back;
  LoadAddressBook(path, back);
  EXPECT_EQ(back, list);
  // Saving an empty list over an existing book empties the file and doesn't keep the old entries.
  SaveAddressBook(path, {});
  EXPECT_EQ(test::ReadFile(path), "");
}

TEST(AddressBookFile, MissingFileIsEmptyAndUnwritableTargetRaises) {
  test::TTestDir dir;
  // The list starts filled and unsorted to show that a missing file leaves the entries there, yet
  // still has them sorted.
  TEnvAddressList list{{"b", "1"}, {"a", "2"}};
  LoadAddressBook(dir.Path("none.txt"), list);
  EXPECT_EQ(list, (TEnvAddressList{{"a", "2"}, {"b", "1"}}));
  EXPECT_THROW(SaveAddressBook(dir.Path("no/such/folder.txt"), list), Exception);
  // A folder where a book should be cannot be read as one.
  EXPECT_THROW(LoadAddressBook(dir.Path(), list), Exception);
}

TEST(AddressBookFolder, ListsTextFilesAndProposesTheFirstFreeNumber) {
  test::TTestDir dir;
  test::WriteFile(dir.Path("My Address Book 1.txt"), "");
  // The extension counts in any letter case, so number 3 is taken as well and 2 is the first gap.
  // The .csv file isn't a book.
  test::WriteFile(dir.Path("My Address Book 3.TXT"), "");
  test::WriteFile(dir.Path("notes.csv"), "");
  const std::vector<std::string> books = ListAddressBooks(dir.Path());
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(AddressBookDisplayName(books[0]), "My Address Book 1");
  EXPECT_EQ(AddressBookDisplayName(books[1]), "My Address Book 3");
  EXPECT_EQ(ProposeNewAddressBookName(dir.Path()), dir.Path("My Address Book 2.txt"));
  EXPECT_TRUE(ListAddressBooks(dir.Path("missing")).empty());
}

// ---- CSV ----

TCsvData CsvOf(const std::string& text, char listSeparator = ',') {
  TCsvData data;
  // EXPECT and not ASSERT: the fatal form returns without a value and doesn't compile in a
  // function that returns one.
  EXPECT_TRUE(data.Parse(text, listSeparator)) << text;
  return data;
}

TEST(CsvImportReading, RefusesFilesWithoutRecordsOrSeparators) {
  TCsvData data;
  // In turn: a header with no record after it, since empty lines aren't records; lines without a
  // separator; and no text at all.
  EXPECT_FALSE(data.Parse("Name,Street\r\n\r\n", ','));
  EXPECT_FALSE(data.Parse("Name Street\r\nAnn Road", ','));
  EXPECT_FALSE(data.Parse("", ','));
  // The semicolon splits although a comma was passed, and empty lines before the header and
  // between records are skipped.
  EXPECT_TRUE(data.Parse("\r\nName;Street\r\n\r\nAnn;Road\r\n", ','));
  EXPECT_EQ(data.Columns(), (std::vector<std::string>{"Name", "Street"}));
  EXPECT_EQ(data.RecordCount(), 1u);
}

TEST(CsvImportReading, SplitsAtEverySeparatorWithoutQuoting) {
  TCsvData data = CsvOf("a\tb,c\r\n1\t2,3\r\n", '\t');
  EXPECT_EQ(data.Columns(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(data.Field(0, 1), "2");
  // Quotes have no meaning here: the comma inside "Smith, Ann" splits the name, so both halves
  // keep their quote and the later fields move one column to the right.
  data = CsvOf("Name,Note,Town\r\n\"Smith, Ann\",x,,\r\nshort\r\n");
  EXPECT_EQ(data.Field(0, 0), "\"Smith");
  EXPECT_EQ(data.Field(0, 1), " Ann\"");
  EXPECT_EQ(data.Field(0, 3), "");  // beyond the header's columns
  EXPECT_EQ(data.Field(1, 2), "");  // a short record
  EXPECT_EQ(data.ColumnIndex("TOWN"), 2);
  EXPECT_EQ(data.ColumnIndex("Street"), -1);
  // Without a list separator of its own the process's one applies.
  TSysLocaleScope scope;
  SysLocale().ListSeparator = '|';
  // The text has no comma, semicolon or tab, so it can be split only at the locale's separator.
  EXPECT_TRUE(ParseCsvAddresses("a|b\r\n1|2", data));
}

TEST(CsvImportTemplate, DefaultAndPairwiseDigits) {
  EXPECT_EQ(DefaultCsvTemplate(1), "0");
  EXPECT_EQ(DefaultCsvTemplate(3), "012");
  EXPECT_EQ(DefaultCsvTemplate(4), "0112");
  EXPECT_EQ(DefaultCsvTemplate(6), "011223");
  EXPECT_EQ(DefaultCsvTemplate(10), "0112233445");
  EXPECT_EQ(DefaultCsvTemplate(11).back(), '5');
  EXPECT_EQ(DefaultCsvTemplate(14), "01122334455555");
  EXPECT_EQ(PairwiseCsvTemplate(5), "00112");
  EXPECT_TRUE(ValidCsvTemplate("0012", 4));
  EXPECT_FALSE(ValidCsvTemplate("0102", 4));
  EXPECT_FALSE(ValidCsvTemplate("016", 3));
  EXPECT_FALSE(ValidCsvTemplate("01", 3));
}

// A full record, one with gaps and one with nothing but a name. E-mail is the column that the
// built-in selection leaves out, hence six names from seven columns.
const char* const kContactsCsv =
    "Name,Home Street,Home City,Home Postal Code,Home State,Home Country/Region,E-mail\r\n"
    "Ann Lee,1 Oak Road,Exton,EX1 2AB,Devon,UK,ann@example.com\r\n"
    "Bo Park,,Wyton,WY9,,,\r\n"
    "Only Name,,,,,,\r\n";

TEST(CsvImportTemplate, StartingSelection) {
  const TCsvData data = CsvOf(kContactsCsv);
  TCsvSelection s = StartingCsvSelection(data, "", "");
  EXPECT_EQ(s.Template, "011223");
  EXPECT_EQ(s.Names.size(), 6u);
  // Saved names find their columns without regard to case and keep the spelling they were saved
  // with.
  s = StartingCsvSelection(data, "e-mail\r\nName", "01");
  EXPECT_EQ(s, (TCsvSelection{{"e-mail", "Name"}, "01"}));
  // "021" falls from 2 to 1. The names are kept and the digits replaced by the pairwise template
  // for three columns, "001".
  s = StartingCsvSelection(data, "Name\r\nHome City\r\nE-mail", "021");  // malformed digits
  EXPECT_EQ(s.Template, "001");
  s = StartingCsvSelection(data, "Name\r\nFax", "01");  // a missing column: built-in set
  EXPECT_EQ(s.Template, "011223");
  // A hex escape runs on as long as hex digits follow. Here p and g end it; a letter from a to f
  // would need the literal split.
  const TCsvData french = CsvOf(
      "Nom,Rue (domicile),Ville (domicile),Code postal (domicile),D\xE9partement (domicile),"
      "Pays/r\xE9gion (domicile)\r\nx,y,z,1,2,3\r\n");
  s = StartingCsvSelection(french, "", "");
  // Five digits for six columns: one column is left out, and the postal code, fourth in the file,
  // comes third.
  EXPECT_EQ(s.Template, "01223");
  EXPECT_EQ(s.Names[2], "Code postal (domicile)");
  EXPECT_TRUE(StartingCsvSelection(CsvOf("a,b\r\n1,2"), "", "").Names.empty());
}

TEST(CsvImportFormat, ContactsRecordsAndTitles) {
  const TCsvData data = CsvOf(kContactsCsv);
  const TCsvSelection s = StartingCsvSelection(data, "", "");
  EXPECT_EQ(FormatCsvRecord(data, 0, s), "Ann Lee\r\n1 Oak Road Exton\r\nEX1 2AB Devon\r\nUK");
  // An empty street leaves the city alone on its line; empty lines go.
  EXPECT_EQ(FormatCsvRecord(data, 1, s), "Bo Park\r\nWyton\r\nWY9");
  // Only the first column filled: not imported while other records are complete.
  const TEnvAddressList list = BuildCsvAddresses(data, s);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Title, "Ann Lee");
  EXPECT_EQ(CsvSampleRecord(data, s), 0);
  // A one-line address is titled by its record number.
  const TEnvAddressList one = BuildCsvAddresses(data, {{"Home City"}, "0"});
  // With a single column chosen no record is dropped, not even the third, whose city is empty.
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0], (TEnvAddress{"Address 1", "Exton"}));
  EXPECT_EQ(one[2], (TEnvAddress{"Address 3", ""}));
  // A skipped template line holds one blank; a leading line number adds no empty line.
  EXPECT_EQ(FormatCsvRecord(data, 0, {{"Name", "E-mail"}, "13"}), "Ann Lee\r\n \r\nann@example.com");
  EXPECT_EQ(FormatCsvRecord(data, 0, {}), "");
}

TEST(CsvImportTemplate, LayoutAndDragging) {
  // Six units a character make the positions below predictable: "bb" is 12 wide and its box 16,
  // from 10 to 26; with a gap of 4 the next box starts at 30.
  auto width = [](const std::string& s) { return int32_t(s.size() * 6); };
  TCsvSelection s{{"a", "bb", "c", "d"}, "0112"};
  const std::vector<TCsvBox> boxes = LayoutCsvTemplate(s, 12, width);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[1].Left, 10);
  EXPECT_EQ(boxes[2].Left, 10 + 16 + 4);
  EXPECT_EQ(boxes[2].Top, 1 * 18 + 10);
  EXPECT_EQ(CsvLayoutWidth(boxes), 30 + 10 + 10);
  // Over line 1 right of "bb"'s middle: after it.
  TCsvDropTarget t = CsvDropTargetAt(boxes, 14, 19, 28);
  // The box of "bb" has its middle at 18, so x = 19 falls behind it, and the mark stands at 28,
  // halfway through the gap from 26 to 30.
  EXPECT_EQ(t.Line, 1);
  EXPECT_EQ(t.Position, 1);
  EXPECT_EQ(t.MarkX, 28);
  // Points below or above the template are held to the last line, 5, or the first.
  EXPECT_EQ(CsvDropTargetAt(boxes, 14, 0, 500).Line, 5);
  EXPECT_EQ(CsvDropTargetAt(boxes, 14, 0, -50).MarkX, 8);
  // The only line-0 column to line 3: the lines are renumbered from 0.
  TCsvSelection moved = s;
  DropCsvColumn(moved, 0, {3, 0});
  // Without "a" the lines in use are 1, 1, 2 and 3, which close up to 0, 0, 1 and 2.
  EXPECT_EQ(moved, (TCsvSelection{{"bb", "c", "d", "a"}, "0012"}));
  // Within its own line, to the place after its neighbour.
  moved = s;
  // The target position is counted with the dragged column still in place: 2 is behind "c", and
  // once "bb" is taken out it lands there.
  DropCsvColumn(moved, 1, {1, 2});
  EXPECT_EQ(moved, (TCsvSelection{{"a", "c", "bb", "d"}, "0112"}));
  // To the front of a line that lies below others.
  moved = s;
  DropCsvColumn(moved, 3, {0, 0});
  EXPECT_EQ(moved, (TCsvSelection{{"d", "a", "bb", "c"}, "0011"}));
}

TEST(CsvImportFormat, NamesKeptInTheOptionsForm) {
  EXPECT_EQ(JoinCsvNamesForOptions({"a", "b c"}), "a||b c");
  // The options keep the names on one line, joined by "||"; reading them back gives the CR LF form
  // that StartingCsvSelection takes.
  EXPECT_EQ(CsvNamesFromOptions("a||b c"), "a\r\nb c");
  EXPECT_EQ(CsvNamesFromOptions(""), "");
}

}  // namespace
}  // namespace qv
