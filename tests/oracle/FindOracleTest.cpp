// The wildcard matcher against Python's re module: random patterns of a subset that both
// languages share (letters, "?", sets, excluded sets, ranges, "@", word boundaries, a group
// and a reference to it) over random texts of three letters and spaces; the first match of
// each must start and end at the same place. QV_RANDOM_SEED moves the cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "document/DocBuilder.h"
#include "document/editing/Search.h"

namespace qv::test {
namespace {

struct TRandom {
  uint32_t Seed;
  uint32_t Next(uint32_t n) { return Seed = Seed * 1103515245u + 12345u, ((Seed >> 16) & 0x7FFF) % n; }
};

struct TCase {
  std::string Wildcard;  // our pattern
  std::string Regex;     // the same in Python's syntax
  std::string Text;
};

TCase MakeCase(TRandom& r, bool lazy, bool groups) {
  TCase c;
  const int count = 1 + static_cast<int>(r.Next(4));
  std::vector<std::string> ours, theirs;
  bool mandatory = false;
  for (int i = 0; i < count; ++i) {
    std::string a, b;
    bool any = false;
    switch (r.Next(4)) {
      case 0: a = b = std::string(1, static_cast<char>('a' + r.Next(3))); break;
      case 1: a = "?"; b = "."; any = true; break;
      case 2: a = b = "[ab]"; break;
      default: a = "[!a]"; b = "[^a]"; break;
    }
    int min = 1;
    switch (r.Next(lazy ? 5 : 3)) {
      case 0: {
        const int m = 1 + static_cast<int>(r.Next(2));
        a += "{" + std::to_string(m) + "}";
        b += "{" + std::to_string(m) + "}";
        break;
      }
      case 1: {
        min = static_cast<int>(r.Next(2));
        const int n = min + 1 + static_cast<int>(r.Next(2));
        a += "{" + std::to_string(min) + "," + std::to_string(n) + "}";
        b += "{" + std::to_string(min) + "," + std::to_string(n) + "}";
        break;
      }
      case 3:
        if (i == 0 && any) break;  // a leading run of any characters takes one at most
        min = 1 + static_cast<int>(r.Next(2));
        a += "{" + std::to_string(min) + ",}";
        b += "{" + std::to_string(min) + ",}" + (any ? "?" : "");
        break;
      case 4:
        if (i == 0 && any) break;
        a += "@";
        b += "+?";
        break;
      default:
        break;
    }
    mandatory |= min > 0;
    ours.push_back(a);
    theirs.push_back(b);
  }
  if (!mandatory) {
    ours.push_back("b");
    theirs.push_back("b");
  }
  const bool group = groups && r.Next(3) == 0;
  const size_t g = r.Next(static_cast<uint32_t>(ours.size()));
  if (group) {
    ours[g] = "(" + ours[g] + ")";
    theirs[g] = "(" + theirs[g] + ")";
    if (r.Next(2) == 0) {
      ours.push_back("\\1");
      theirs.push_back("\\1");
    }
  }
  const bool start = r.Next(4) == 0, end = r.Next(4) == 0;
  if (start) c.Wildcard += "<", c.Regex += "(?<![abc])(?=[abc])";
  for (size_t i = 0; i < ours.size(); ++i) c.Wildcard += ours[i], c.Regex += theirs[i];
  if (end) c.Wildcard += ">", c.Regex += "(?<=[abc])(?![abc])";
  const int length = 4 + static_cast<int>(r.Next(24));
  for (int i = 0; i < length; ++i) c.Text.push_back(" abc"[r.Next(4)]);
  return c;
}

// Prints "start end" of the first match (or -1) for each pattern and text given in pairs;
// the text ends with the paragraph mark as the matcher sees it.
constexpr const char* kScript = R"(import re, sys
a = sys.argv[1:]
for i in range(0, len(a), 2):
    m = re.search(a[i], a[i + 1] + '\x02\x02', re.S)
    print(f'{m.start()} {m.end()}' if m else '-1')
)";

TEST(FindOracle, FirstMatchesAgreeWithPythonRe) {
  if (!ToolInstalled("python3")) GTEST_SKIP() << "python3 is not installed";
  const char* seedText = std::getenv("QV_RANDOM_SEED");
  TRandom r{seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261214u};
  std::vector<TCase> cases;
  std::vector<std::string> args = {"python3", "-c", kScript};
  for (int i = 0; i < 400; ++i) {
    cases.push_back(MakeCase(r, std::getenv("QV_FIND_LAZY") != nullptr, std::getenv("QV_FIND_GROUPS") != nullptr));
    args.push_back(cases.back().Regex);
    args.push_back(cases.back().Text);
  }
  std::string output;
  ASSERT_EQ(RunTool(args, output), 0) << output;
  std::istringstream lines(output);
  int agreed = 0;
  for (const TCase& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    TDoc doc(true);
    TDocBuilder b;
    b.Par(c.Text);
    b.Par("");
    b.Build(doc);
    PatternState().Options = foWildcards | foExactMatch;
    int32_t position = 1;
    const std::u16string pattern(c.Wildcard.begin(), c.Wildcard.end());
    ASSERT_TRUE(CompilePattern(FindRoot(), pattern, position, true, false, false))
        << c.Wildcard << ": " << PatternState().ErrorText;
    TSearchOptions options;
    options.Options = foWildcards | foExactMatch;
    TFoundRange found;
    std::string ours = "-1";
    if (FindNext(doc, options, {}, {}, found, 0, false))
      ours = std::to_string(found.Start.Offset + found.Start.Par * (1 + int(c.Text.size()))) + " " +
             std::to_string(found.End.Offset + found.End.Par * (1 + int(c.Text.size())));
    EXPECT_EQ(ours, line) << c.Wildcard << "  /" << c.Regex << "/  on \"" << c.Text << "\"";
    agreed += ours == line;
  }
  EXPECT_EQ(agreed, 400);
}

}  // namespace
}  // namespace qv::test
