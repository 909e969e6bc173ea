// What pandoc reads of the RTF files we write: a saved file (compact, as the option's default
// makes it) and memory output both parse, with their paragraphs apart, their table and their
// note. Skips, saying why, when pandoc is missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <string>

#include "ToolRunner.h"
#include "formats/rtf/WriterTestSupport.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

constexpr const char* kRtfOracleSource =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 Heading 1;}}"
    "\\pard\\s1 Oracle heading\\par"
    "\\pard\\s0 Plain \\b bold\\b0  caf\\'e9 text with a note{\\footnote{\\chftn} Note body text.}.\\par"
    "\\pard\\trowd\\cellx2000\\cellx4000 Cell alpha\\cell Cell beta\\cell\\row"
    "\\pard Closing words.\\par}";

class RtfWriterOracle : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    savedCompact_ = Options().LoadSave.SuperCmpctSave;
    // Documents get their built-in styles, as in the program.
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  void TearDown() override {
    SetDocStyles(previousStyles_);
    FreeStyleManager();
    Options().LoadSave.SuperCmpctSave = savedCompact_;
    WriterFixture::TearDown();
  }
  // pandoc's document tree of the file; fails the test when pandoc refuses it.
  static std::string PandocTree(const std::string& path) {
    std::string output;
    EXPECT_EQ(RunTool({"pandoc", "-f", "rtf", "-t", "json", path}, output), 0) << output;
    return output;
  }
  static void ExpectOracleContent(const std::string& tree) {
    for (const char* text : {"\"Oracle\"", "\"heading\"", "\"bold\"", "\"alpha\"", "\"beta\"", "\"Note\"", "\"body\"",
                             "\"Closing\"", "\"words.\""})
      EXPECT_NE(tree.find(text), std::string::npos) << text << " in:\n" << tree.substr(0, 4000);
    EXPECT_NE(tree.find("\"t\":\"Table\""), std::string::npos) << tree.substr(0, 4000);
    EXPECT_NE(tree.find("\"t\":\"Note\""), std::string::npos) << tree.substr(0, 4000);
    // The paragraphs stay apart: the heading's words and the closing words are in blocks of
    // their own.
    EXPECT_EQ(tree.find("\"heading\"},{\"t\":\"Space\"},{\"t\":\"Str\",\"c\":\"Plain\""), std::string::npos);
  }
  bool savedCompact_ = false;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(RtfWriterOracle, PandocReadsSavedAndMemoryRtf) {
  if (!ToolInstalled("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  auto doc = std::make_unique<TDoc>(true);
  ASSERT_TRUE(LoadRtfFromMemory(*doc, kRtfOracleSource));
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact file" : "plain file");
    Options().LoadSave.SuperCmpctSave = compact;
    doc->FileName = Path(compact ? "compact.rtf" : "plain.rtf");
    const int32_t last = doc->MainLastParagraph();
    TDocRange whole;
    MakeDocRange(0, 0, last, doc->ParLength(last), whole);
    ASSERT_EQ(ToFile(*doc, whole, fcRtf, soCopy), 0);
    ExpectOracleContent(PandocTree(doc->FileName));
  }
  const std::string memory = Path("memory.rtf");
  WriteFile(memory, ToMemory(*doc, GetMainTextRange(*doc), fcRtf));
  ExpectOracleContent(PandocTree(memory));
}

}  // namespace
}  // namespace qv::test
