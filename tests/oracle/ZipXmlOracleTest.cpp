// What outside tools say of the archives and XML files we write. Each test skips, saying
// why, when its tool is missing (scripts/setup installs them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "formats/word/XML.h"
#include "formats/word/Zip.h"

namespace qv {
namespace {

TEST(ZipOracle, ZipFolderOutputPassesUnzipTest) {
  if (!test::ToolInstalled("unzip")) GTEST_SKIP() << "unzip is not installed";
  test::TTestDir dir;
  mkdir(dir.Path("in").c_str(), 0700);
  mkdir(dir.Path("in/sub").c_str(), 0700);
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\n";
  test::WriteFile(dir.Path("in/a.txt"), big);
  test::WriteFile(dir.Path("in/sub/b.txt"), "bee");
  test::WriteFile(dir.Path("in/empty"), "");
  SetZipMimetype("application/epub+zip");
  const bool ok = ZipFolder(dir.Path("in"), dir.Path("out.zip"));
  SetZipMimetype("");
  ASSERT_TRUE(ok);
  std::string output;
  EXPECT_EQ(test::RunTool({"unzip", "-t", dir.Path("out.zip")}, output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
  EXPECT_EQ(test::RunTool({"unzip", "-p", dir.Path("out.zip"), "a.txt"}, output), 0);
  EXPECT_EQ(output, big);
}

TEST(XmlOracle, SavedFilesPassXmllint) {
  if (!test::ToolInstalled("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  test::TTestDir dir;
  TXmlAttrScope attrs;
  TXML* root = ParseXml("<w:document xmlns:w=\"urn:w\"/>");
  root->PreserveSpace = 1;
  TXML* p = root->AddChild("w:p");
  TXML* t = p->AddChild("w:t");
  t->AddAttrW("w:val", u"\"quoted\" & 'single' <tag>\x01");
  t->Text = u" 1 < 2 & \U0001F600 \u00E9\xD800 \xFFFF\x0B ";
  TXML* own = p->AddChild("w:t");
  own->AddAttr("xml:space", "preserve");
  own->Text = u" own ";
  TXML* item = p->AddChild("qvr:hotKey");
  item->Text = u"65";
  item->IsComment = 1;
  for (const bool lineBreaks : {false, true}) {
    XmlLineBreaks = lineBreaks;
    root->FileName = dir.Path(lineBreaks ? "b.xml" : "a.xml");
    root->SaveToFile("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    XmlLineBreaks = false;
    std::string output;
    EXPECT_EQ(test::RunTool({"xmllint", "--noout", root->FileName}, output), 0) << output;
    EXPECT_EQ(output, "");
  }
  root->FreeTree();
}

}  // namespace
}  // namespace qv
