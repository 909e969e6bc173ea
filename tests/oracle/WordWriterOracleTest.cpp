// What antiword prints of the Word documents we write: the paragraphs' text. Skips when
// antiword is missing.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/StreamBuilder.h"
#include "formats/rtf/Writer.h"
#include "formats/word/WordWriter.h"

namespace qv::test {
namespace {

TEST(WordWriterOracle, AntiwordPrintsTheText) {
  if (!ToolInstalled("antiword")) GTEST_SKIP() << "antiword is not installed";
  const TDocWriter previous = SetDocWriter(1, &WriteWordDoc);
  TStreamBuilder a;
  a.Run("First paragraph with ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Run(" text.").Mark();
  TStreamBuilder b;
  b.Run("Second one").Special(pcTab).Run("after a tab.").Mark();
  TDoc doc(true);
  SetParagraphs(doc, {a, b}, {2, 0, 0, 0});
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = true;
  MakeDocRange(0, 0, 1, doc.ParLength(1), o.Range);
  o.Format = 1;
  o.Target = &target;
  ASSERT_EQ(Write(doc, o), 0);
  SetDocWriter(1, previous);
  TTestDir dir;
  const std::string path = dir.Path("ours.doc");
  WriteFile(path, std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count())));
  std::string output;
  ASSERT_EQ(RunTool({"antiword", path}, output), 0) << output;
  EXPECT_NE(output.find("First paragraph with bold text."), std::string::npos) << output;
  EXPECT_NE(output.find("Second one"), std::string::npos) << output;
  EXPECT_NE(output.find("after a tab."), std::string::npos) << output;
}

}  // namespace
}  // namespace qv::test
