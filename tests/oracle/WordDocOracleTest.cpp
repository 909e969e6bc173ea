// What antiword reads from the Word sample documents, against what our reader makes of them:
// the words of the main text in order (pictures, note marks and table rules left out, the
// text of text boxes, which antiword prints at the end, taken out of ours), the tables as
// grids of cell text, and the words of the footnotes. Skips, saying why, when antiword is
// missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../formats/rtf/LoaderTestSupport.h"
#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "document/model/Document.h"

namespace qv::test {
namespace {

using TGrid = std::vector<std::vector<std::string>>;

std::vector<std::string> OracleWords(const std::string& text) {
  static const std::regex kMarks(R"(\[pic\]|\[\d+\])");
  std::istringstream in(std::regex_replace(text, kMarks, " "));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string OracleTrim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

struct TDocText {
  std::vector<std::string> Words;
  TGrid Table;
  std::vector<std::string> NoteWords;
  std::vector<std::string> BoxWords;
};

// antiword's text: the main part, then parts after lines of dashes (notes, then text boxes).
TDocText AntiwordText(const std::string& output) {
  TDocText t;
  std::istringstream in(output);
  std::vector<std::vector<std::string>> parts(1);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("-----", 0) == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(line);
  }
  for (const std::string& line : parts[0]) {
    if (!line.empty() && line[0] == '|') {
      std::vector<std::string> row;
      size_t at = 1;
      for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        row.push_back(OracleTrim(line.substr(at, bar - at)));
      t.Table.push_back(row);
      continue;
    }
    for (auto& w : OracleWords(line)) t.Words.push_back(w);
  }
  if (parts.size() > 1)
    for (const std::string& line : parts[1])
      for (auto& w : OracleWords(line)) t.NoteWords.push_back(w);
  if (parts.size() > 2)
    for (const std::string& line : parts.back())
      for (auto& w : OracleWords(line)) t.BoxWords.push_back(w);
  return t;
}

std::string PlainOf(const TPar& par) {
  std::string s;
  for (int32_t i = 0; i < par.Length(); ++i) {
    const uint8_t c = par.Codes.Data()[i];
    s.push_back(c >= 32 ? static_cast<char>(c) : ' ');
  }
  return s;
}

TDocText OurText(const TDoc& doc) {
  TDocText t;
  std::vector<std::string> row;
  for (int32_t p = 0; p < doc.StoryCounts[0]; ++p) {
    const TPar& par = *doc.Par(p);
    const uint8_t last = par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : 0;
    if (last == pcCellEnd) {
      row.push_back(OracleTrim(PlainOf(par)));
    } else if (last == pcRowEnd) {
      t.Table.push_back(row);
      row.clear();
    } else {
      for (auto& w : OracleWords(PlainOf(par))) t.Words.push_back(w);
    }
  }
  for (int32_t p = doc.StoryCounts[0]; p < doc.StoryCounts[0] + doc.StoryCounts[1]; ++p)
    for (auto& w : OracleWords(PlainOf(*doc.Par(p)))) t.NoteWords.push_back(w);
  return t;
}

class WordDocOracle : public RtfReadFixture {};

TEST_F(WordDocOracle, AntiwordReadsTheSameText) {
  if (!ToolInstalled("antiword")) GTEST_SKIP() << "antiword is not installed";
  for (const char* name : {"text.doc"}) {
    SCOPED_TRACE(name);
    // A copy of our own: opening a document takes the sharing locks, and the format tests
    // open the same fixture at the same time (an open that meets them is refused).
    TTestDir dir;
    const std::string path = dir.Path(name);
    std::filesystem::copy_file(std::string(QV_FIXTURES) + "/doc/" + name, path);
    std::string output;
    ASSERT_EQ(RunTool({"antiword", "-w", "0", path}, output), 0) << output;
    const TDocText theirs = AntiwordText(output);
    TDoc doc(true);
    ASSERT_TRUE(LoadPath(doc, path, fcDoc));
    TDocText ours = OurText(doc);
    // The text-box words, which antiword keeps apart, come out of our main text.
    const auto box = std::search(ours.Words.begin(), ours.Words.end(), theirs.BoxWords.begin(), theirs.BoxWords.end());
    if (!theirs.BoxWords.empty() && box != ours.Words.end())
      ours.Words.erase(box, box + static_cast<std::ptrdiff_t>(theirs.BoxWords.size()));
    EXPECT_EQ(ours.Words, theirs.Words);
    EXPECT_EQ(ours.Table, theirs.Table);
    EXPECT_EQ(ours.NoteWords, theirs.NoteWords);
    EXPECT_FALSE(theirs.Words.empty());
  }
}

}  // namespace
}  // namespace qv::test
