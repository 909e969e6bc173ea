/*
 * Checks how the rows and cell formats of the default table are obtained, either from an RTF file
 * on disk or from a document already open under the same name. The fixture installs the RTF reader
 * as the loader and puts the previous one back afterwards. A test prepares the file or the shell,
 * calls LoadDefaultTableFormat and inspects the returned rows. When a buffer is passed, it
 * receives the cell formats, which are looked up through the offsets stored in each cell.
 */
#include "formats/rtf/DefaultTableFormat.h"

#include <gtest/gtest.h>

#include "LoaderTestSupport.h"
#include "document/structure/Tables.h"
#include "foundation/OptionsHolder.h"

namespace qv::test {
namespace {

// A shell that has one document open under one name.
class TOpenDocumentShell : public TFakeShell {
 public:
  TDoc* FindDocument(const std::string& fileName) override {
    return fileName == Name ? Document : nullptr;
  }
  std::string Name;
  TDoc* Document = nullptr;
};

// Reads the 32-bit little-endian word number `index` of the format record that starts at byte
// `offset`. Index 2 at offset 100 reads bytes 108 to 111.
int32_t CellFormatWord(const TMemory& m, uint32_t offset, int32_t index) {
  const uint8_t* p = m.Data() + offset + 4 * index;
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

class DefaultTableFormatTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    previous_ = SetDefaultTableFormatLoader(&ReadDefaultTableFormat);
    path_ = DefaultTablePath();
    ForceFolders(path_.substr(0, path_.rfind('/')));
  }
  void TearDown() override {
    SetDefaultTableFormatLoader(previous_);
    LoadFixture::TearDown();
  }
  std::string path_;
  TDefaultTableFormatLoader previous_ = nullptr;
};

const char kTwoRows[] =
    "{\\rtf1 before\\par\\trowd\\trgaph50\\cellx1000\\cellx2500\\pard\\intbl\\qc\\b a\\cell\\pard\\intbl\\plain b\\cell\\row"
    "\\trowd\\trleft100\\cellx3000\\pard\\intbl c\\par d\\cell\\row\\pard after\\par}";

TEST_F(DefaultTableFormatTest, RowsOfTheFileOnDisk) {
  WriteFile(path_, kTwoRows);
  TMemory formats;
  const std::vector<TRowFormat> rows = LoadDefaultTableFormat(&formats);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].CellCount, 2);
  EXPECT_EQ(rows[0].PaddingLeft, 50);
  EXPECT_EQ(rows[0].Cells[1].RightEdge, 2500);
  EXPECT_EQ(rows[1].LeftEdge, 100);
  EXPECT_EQ(rows[1].CellCount, 1);
  // Three cells: a paragraph format and a character format each.
  EXPECT_EQ(formats.Count(), 3 * 4 * (kParAttrCount + kCharAttrCount));
  const TTableCell& first = rows[0].Cells[0];
  // Scratch1 is the offset of the cell's paragraph format and Scratch2 that of its character
  // format; the 1 comes from \qc in the first cell.
  EXPECT_EQ(CellFormatWord(formats, first.Scratch1, paAlignment), 1);
  EXPECT_EQ(CellFormatWord(formats, first.Scratch2, caBold), 1);
  EXPECT_EQ(CellFormatWord(formats, rows[0].Cells[1].Scratch2, caBold), 0);
  // Offsets run on across rows: this is the third cell overall, so two full pairs of formats
  // precede it.
  EXPECT_EQ(rows[1].Cells[0].Scratch1, static_cast<uint32_t>(2 * 4 * (kParAttrCount + kCharAttrCount)));
  // Without a buffer only the rows.
  EXPECT_EQ(LoadDefaultTableFormat(nullptr).size(), 2u);
}

TEST_F(DefaultTableFormatTest, TheOpenDocumentIsUsed) {
  TOpenDocumentShell shell;
  IDocShell* before = SetDocShell(&shell);
  TDoc open(true);
  open.SetFlag(dfFinalParMark, true);
  ASSERT_TRUE(LoadMemory(open, "{\\rtf1\\trowd\\cellx700\\intbl x\\cell\\row}", fcRtf));
  shell.Name = path_;
  shell.Document = &open;
  WriteFile(path_, kTwoRows);  // the file on disk is not read
  const std::vector<TRowFormat> rows = LoadDefaultTableFormat(nullptr);
  // Restored before the ASSERT below, which would leave the function while the shell is a local
  // object.
  SetDocShell(before);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Cells[0].RightEdge, 700);
}

TEST_F(DefaultTableFormatTest, NoFileOrNoTableGivesNothing) {
  // The path is shared by the tests, so a file left by another one must go first.
  std::remove(path_.c_str());
  EXPECT_TRUE(LoadDefaultTableFormat(nullptr).empty());
  WriteFile(path_, "{\\rtf1 no table\\par}");
  TMemory formats;
  EXPECT_TRUE(LoadDefaultTableFormat(&formats).empty());
  EXPECT_EQ(formats.Count(), 0);
  SetDefaultTableFormatLoader(nullptr);
  WriteFile(path_, kTwoRows);
  EXPECT_TRUE(LoadDefaultTableFormat(nullptr).empty());  // no loader installed
}

}  // namespace
}  // namespace qv::test
