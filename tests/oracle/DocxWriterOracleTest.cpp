// What outside tools say of the DOCX packages we write: unzip tests the archive, xmllint
// parses every part, docx2txt and pandoc find our paragraphs, table cells and notes. Each
// test skips, saying why, when its tool is missing (scripts/setup installs them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "formats/rtf/LoaderTestSupport.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxWriter.h"
#include "formats/word/Zip.h"

namespace qv::test {
namespace {

// The tests below search for these words and structures, so a change here must be made there too:
// a header, a heading, a note, a numbered list, a table of two rows, a PAGE field and a second
// section. The first blank after a control word such as \b0 only ends that word; the second one is
// text, which is why "bold" and "and" are still apart in the result.
constexpr const char* kOracleRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 Heading 1;}}"
    "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0\\levelstartat1"
    "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
    "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
    "{\\header \\pard Running head\\par}"
    "\\pard\\s1 Oracle heading\\par"
    "\\pard\\s0 Plain \\b bold\\b0  and \\i italic\\i0  text with a note{\\footnote{\\chftn} Note body text.}.\\par"
    "\\pard\\ls1\\fi-360\\li720 First item\\par Second item\\par"
    "\\pard\\trowd\\cellx2000\\cellx4000 Cell alpha\\cell Cell beta\\cell\\row"
    "\\trowd\\cellx2000\\cellx4000 Cell gamma\\cell Cell delta\\cell\\row"
    "\\pard Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} closing words.\\sect"
    "\\sectd\\sbkodd Second section text.\\par}";

class DocxWriterOracle : public RtfReadFixture {
 protected:
  // The oracle document written to a file of the test folder; its path.
  std::string WriteOracleDocx() {
    // Reads the RTF into a document, saves that as DOCX into memory and copies the bytes to a
    // file, because the outside tools need a path.
    auto doc = Read(kOracleRtf);
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    const int32_t last = doc->MainLastParagraph();
    // The range runs from the start of paragraph 0 to the end of the last main paragraph, so the
    // whole main text is saved.
    MakeDocRange(0, 0, last, doc->ParLength(last), o.Range);
    o.Format = fcDocx;
    o.Target = &target;
    // A failed save is recorded but does not stop the helper: the file is still written and its
    // path returned, and the tool that opens it is likely to fail as well.
    EXPECT_EQ(Write(*doc, o), 0);
    const std::string path = Path("oracle.docx");
    // The length is passed along because a zip archive contains zero bytes, at which a plain C
    // string would end.
    WriteFile(path, std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count())));
    return path;
  }
};

// The archive is tested first, then unpacked, then listed by name. The steps up to the list use
// ASSERT since the later ones need their result; the parts use EXPECT, so that one bad part does
// not hide the others.
TEST_F(DocxWriterOracle, UnzipAndXmllintAcceptEveryPart) {
  if (!ToolInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
  if (!ToolInstalled("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  const std::string path = WriteOracleDocx();
  std::string output;
  ASSERT_EQ(RunTool({"unzip", "-t", path}, output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
  const std::string folder = Path("unpacked");
  ASSERT_EQ(RunTool({"unzip", "-q", path, "-d", folder}, output), 0) << output;
  ASSERT_EQ(RunTool({"unzip", "-Z1", path}, output), 0) << output;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last name may come without a line feed; it then ends where the output ends.
    if (end == std::string::npos) end = output.size();
    const std::string name = output.substr(start, end - start);
    // Relationship parts are XML as well, under their own extension. Other entries, such as
    // pictures, would not parse and are left out.
    if (name.size() > 4 && (name.ends_with(".xml") || name.ends_with(".rels"))) parts.push_back(name);
    start = end + 1;
  }
  EXPECT_GE(parts.size(), 10u) << output;  // with notes, numbering, a header and a footer
  for (const std::string& part : parts) {
    std::string lint;
    EXPECT_EQ(RunTool({"xmllint", "--noout", folder + "/" + part}, lint), 0) << part << ": " << lint;
  }
}

TEST_F(DocxWriterOracle, Docx2txtFindsParagraphsAndCells) {
  if (!ToolInstalled("docx2txt")) GTEST_SKIP() << "docx2txt is not installed";
  const std::string path = WriteOracleDocx();
  std::string output;
  ASSERT_EQ(RunTool({"docx2txt", path, "-"}, output), 0) << output;
  // Each phrase must appear unbroken. "Plain bold and italic text with a note" crosses the bold
  // and italic runs, so it also shows that the blanks at their borders survive.
  for (const char* text : {"Oracle heading", "Plain bold and italic text with a note", "First item", "Cell alpha",
                           "Cell delta", "closing words.", "Second section text."})
    EXPECT_NE(output.find(text), std::string::npos) << text << " in:\n" << output;
}

TEST_F(DocxWriterOracle, PandocFindsParagraphsTablesAndNotes) {
  if (!ToolInstalled("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::string path = WriteOracleDocx();
  std::string output;
  ASSERT_EQ(RunTool({"pandoc", "-f", "docx", "-t", "json", path}, output), 0) << output;
  // Pandoc stores running text as one string per word, so single words in quotes are searched, not
  // phrases. The "Note" in quotes would also match the element's type; "body" is the word that
  // shows the note's text arrived.
  for (const char* text : {"\"Oracle\"", "\"heading\"", "\"closing\"", "\"alpha\"", "\"delta\"", "\"Note\"",
                           "\"body\"", "\"Second\""})
    EXPECT_NE(output.find(text), std::string::npos) << text << " in:\n" << output.substr(0, 4000);
  // These match pandoc's compact JSON, which has no blanks around the colon. They show that the
  // table, the note and the numbering arrived as structure and not only as text.
  EXPECT_NE(output.find("\"t\":\"Table\""), std::string::npos);
  EXPECT_NE(output.find("\"t\":\"Note\""), std::string::npos);
  EXPECT_NE(output.find("\"t\":\"OrderedList\""), std::string::npos);
}

}  // namespace
}  // namespace qv::test
