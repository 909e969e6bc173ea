// Replays tests/fixtures/hostile/text (the plain-text reader from memory; the first byte's
// bit 0 asks for UTF-16, bit 1 for a final paragraph mark) and tests/fixtures/hostile/load
// (the whole loader on a file, format detected, every question answered Yes), as the fuzz
// targets text and load run them: no crash, no hang, sound paragraphs, nothing left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "LoaderTestSupport.h"
#include "TestSupport/FolderNames.h"

namespace qv::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostileLoadTest : public LoadFixture {};

TEST_F(HostileLoadTest, TextFromMemory) {
  const std::string folder = std::string(QV_FIXTURES) + "/hostile/text";
  const std::vector<std::string> names = SortedFolderNames(folder);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string bytes = ReadAll(folder + "/" + name);
    if (bytes.empty()) continue;
    TSuppressMessageBoxes quiet;
    TDoc doc(true);
    doc.SetFlag(dfUtf16Text, (bytes[0] & 1) != 0);
    doc.SetFlag(dfFinalParMark, (bytes[0] & 2) != 0);
    ASSERT_TRUE(LoadMemory(doc, bytes.substr(1), fcPlainText)) << name;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      TPar& par = *doc.Par(p);
      if (p == doc.ParCount() - 1 && !doc.Flag(dfFinalParMark)) continue;
      EXPECT_TRUE(CheckParText(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()))
          << name << " paragraph " << p;
    }
  }
}

TEST_F(HostileLoadTest, FilesWithDetection) {
  const std::string folder = std::string(QV_FIXTURES) + "/hostile/load";
  const std::vector<std::string> names = SortedFolderNames(folder);
  ASSERT_FALSE(names.empty());
  TMessageRecorder recorder;
  recorder.AnswerAlways(mrYes);
  for (const std::string& name : names) {
    WriteFile(Path("input"), ReadAll(folder + "/" + name));
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    LoadPath(doc, Path("input"), kFormatDetect);
    EXPECT_EQ(doc.FlagStackDepth, 0) << name;
    EXPECT_EQ(TempLeftovers(), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace qv::test
