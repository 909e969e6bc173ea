// What odt2txt reads from the OpenDocument fixtures, against our reader: the words of the main
// text and the notes (odt2txt puts a note's text behind its citation; headers and footers it
// leaves out, and so does this comparison). Words are runs of two or more ASCII letters, compared
// as sorted lists, so that line wrapping, list labels and the place of note texts do not count.
// Skips, saying why, when odt2txt is missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../formats/rtf/LoaderTestSupport.h"
#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "document/model/Document.h"
#include "formats/word/OdtReader.h"

namespace qv {
namespace {

std::vector<std::string> OdtOracleWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 2) words.push_back(word);
    word.clear();
  };
  for (const char c : text) {
    const bool upper = c >= 'A' && c <= 'Z';
    // A capital after a small letter starts a word: odt2txt glues a note's citation and text.
    if (upper && !word.empty() && word.back() >= 'a' && word.back() <= 'z') flush();
    if (upper || (c >= 'a' && c <= 'z')) word += c;
    else flush();
  }
  flush();
  std::sort(words.begin(), words.end());
  return words;
}

// odt2txt's text without its picture placeholders.
std::string OdtOracleToolText(const std::string& output) {
  std::string text = output;
  for (size_t at; (at = text.find("[-- Image:")) != std::string::npos;) {
    const size_t end = text.find("--]", at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  return text;
}

// Our text of the main story and the note stories: run bytes as they are, anything else a blank.
std::string OdtOracleOurText(const TDoc& doc) {
  std::string text;
  const int32_t end = doc.StoryCounts[stMain] + doc.StoryCounts[stFootnotes] + doc.StoryCounts[stEndnotes];
  for (int32_t p = 0; p < end && p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.Length(); ++i) {
      const uint8_t c = par.Codes.Data()[i];
      text += c >= 32 ? static_cast<char>(c) : ' ';
    }
    text += '\n';
  }
  return text;
}

class OdtOracle : public test::RtfReadFixture {};

TEST_F(OdtOracle, Odt2txtReadsTheSameWords) {
  if (!test::ToolInstalled("odt2txt")) GTEST_SKIP() << "odt2txt is not installed";
  for (const char* name : {"rich.odt", "pandoc.odt"}) {
    const std::string path = std::string(QV_FIXTURES) + "/odt/" + name;
    std::string output;
    ASSERT_EQ(test::RunTool({"odt2txt", "--width=-1", path}, output), 0) << name;
    auto doc = std::make_unique<TDoc>(true);
    ASSERT_TRUE(LoadOdtFromMemory(*doc, test::ReadFile(path))) << name;
    EXPECT_EQ(OdtOracleWords(OdtOracleOurText(*doc)), OdtOracleWords(OdtOracleToolText(output))) << name;
  }
}

}  // namespace
}  // namespace qv
