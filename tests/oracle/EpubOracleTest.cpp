// What outside tools say of the e-books we write: xmllint parses every chapter, the package
// document and the navigation file without loading a DTD; epubcheck reports no errors on
// the book. Each test skips, saying why, when its tool is missing.
#include <fstream>

#include "TestSupport/TestPng.h"
#include "ToolRunner.h"
#include "document/model/DocPictures.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/web/EpubFixture.h"

namespace qv::test {
namespace {

class EpubOracleTest : public EpubTest {
 protected:
  EpubOracleTest() { RegisterPictureFormats(); }

  // Headings at two levels, a page break, notes, links, a picture, a rule, a table and
  // reserved characters.
  void BuildBook() {
    auto* picture = new TDocPicture(doc_.get());
    picture->Image().Kind = ikPng;
    const std::string png = TTestPng::Solid(5, 4, 0xFF0000);
    ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    picture->Format.Width = 5 * 15;
    picture->Format.Height = 4 * 15;
    doc_->AddObject(picture);
    auto* rule = new TDocPicture(doc_.get());
    rule->Format.SetProperty(spidHorizRule, 1);
    doc_->AddObject(rule);
    TField* web = Hyperlink(u"HYPERLINK \"http://example.org/a b?q=1&r=<2>\"");
    TField* script = Hyperlink(u"HYPERLINK \"javascript:alert('a@b')\"");
    TField* mark = Bookmark("target");
    TField* back = Hyperlink(u"HYPERLINK \\l \"target\"");
    TDocBuilder b;
    b.Par().Para(paStyle, 1).Text("Chapter \"One\" & <more>").End();
    TParBuilder& rich = b.Par();
    rich.Open(*mark).Text("Plain ").Close(*mark).Set(caBold, 1).Text("bold").Set(caBold, 0).Text(" \x93quoted\x94 ")
        .Set(caScript, 1).Text("2").Set(caScript, 0).LineBreak().Text("x");
    rich.Utf16(0x2014).Utf16(0xD83D).Utf16(0xDE00);
    rich.End();
    TParBuilder& notes = b.Par().Text("A note");
    b.Note(notes, "the note's text");
    notes.Text(" and ").Open(*web).Text("a link").Close(*web).Text(", ").Open(*script).Text("no script").Close(*script).End();
    b.Par().Para(paStyle, 2).Text("Section").End();
    b.Par().Text("see ").Pic(*picture).Text(" ").Open(*back).Text("back").Close(*back).End();
    b.Par().Pic(*rule).End();
    b.Row(0, {1440, 2880}, {{"cell <1>"}, {"cell 2"}});
    b.Par().Para(paStyle, 1).PageBreak().Text("Chapter Two").End();
    b.Par().Set(caSmallCaps, 1).Text("Small Caps").End();
    b.Par("");
    Use(b);
  }
};

TEST_F(EpubOracleTest, XmllintAcceptsEveryChapterThePackageAndTheNavigation) {
  if (!ToolInstalled("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  BuildBook();
  Book();
  ASSERT_FALSE(entries_.empty());
  int checked = 0;
  for (const auto& [name, bytes] : entries_) {
    const bool xml = name.size() > 5 && (name.substr(name.size() - 5) == ".html" || name.substr(name.size() - 4) == ".opf" ||
                                         name.substr(name.size() - 4) == ".ncx" || name.substr(name.size() - 4) == ".xml");
    if (!xml) continue;
    const std::string file = dir_.Path() + "/check.xml";
    std::ofstream(file, std::ios::binary) << bytes;
    std::string output;
    EXPECT_EQ(RunTool({"xmllint", "--noout", "--nonet", file}, output), 0) << name << "\n" << output << "\n" << bytes;
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

// The Debian package installs epubcheck as a jar, started through java.
constexpr const char* kEpubcheckJar = "/usr/share/java/epubcheck.jar";

TEST_F(EpubOracleTest, EpubcheckReportsNoErrors) {
  if (access(kEpubcheckJar, R_OK) != 0 || !ToolInstalled("java")) GTEST_SKIP() << "epubcheck or java is not installed";
  BuildBook();
  ASSERT_TRUE(WriteEbook(*doc_, book_, meta_));
  std::string output;
  EXPECT_EQ(RunTool({"java", "-jar", kEpubcheckJar, book_}, output), 0) << output;
}

}  // namespace
}  // namespace qv::test
