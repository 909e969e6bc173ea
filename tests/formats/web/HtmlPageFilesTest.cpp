// Page files of the web-page writer: the page written through the Save Copy route, the symbol
// glyph pictures and the document's pictures beside it, the background picture, and a
// failed write.
#include <sys/stat.h>

#include "HtmlWriterFixture.h"

#include <unistd.h>

#include <filesystem>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TestPng.h"
#include "document/model/DocPictures.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/ProgramFolders.h"
#include "foundation/SysLocale.h"

namespace qv::test {
namespace {

// The document's file name lies in docs and the page in web, two sibling folders, so a link from
// the page to a file beside the document has to climb one level first. Each test fills the
// document, saves it and then inspects both the page text and the files next to it.
class HtmlPageFilesTest : public HtmlWriterTest {
 protected:
  HtmlPageFilesTest() {
    RegisterPictureFormats();
    doc_->FileName = dir_.Path() + "/docs/letter.rtf";
    page_ = dir_.Path() + "/web/page.htm";
    // Only the page's own folder is made here. The pictures folder is left to the writer, which
    // the tests rely on when they read files from it or block its creation.
    mkdir((dir_.Path() + "/web").c_str(), 0700);
    doc_->WebPage.PicturesFolder = "page_files\\";
  }
  // Writes the page file; the page's text ("" when the write failed).
  std::string Save(int32_t expected = srSaved) {
    EXPECT_EQ(SaveCopyToFile(*doc_, page_, kCopyAsHtml), expected);
    return ReadFile(page_);
  }
  // Turns a name relative to the page into a path on disk.
  std::string Web(const std::string& name) const { return dir_.Path() + "/web/" + name; }
  // Compares the eight signature bytes. A missing file reads as an empty string and so fails the
  // check.
  static bool IsPng(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

  TTestDir dir_;
  std::string page_;
};

// Collects the picture addresses in page order, exactly as written, with any percent-encoding
// still in place.
std::vector<std::string> ImageSources(const std::string& page) {
  std::vector<std::string> out;
  for (size_t at = page.find("<img border=\"0\" src=\""); at != std::string::npos;
       at = page.find("<img border=\"0\" src=\"", at + 1)) {
    // 21 is the length of the searched text, so start is the first character of the address.
    const size_t start = at + 21;
    out.push_back(page.substr(start, page.find('"', start) - start));
  }
  return out;
}

// The paragraphs give four pictures in order: J, J again, K and a bold J. A glyph picture is
// therefore shared by character and format together, and neighbouring symbol characters in one run
// still get a picture each.
TEST_F(HtmlPageFilesTest, ASymbolGlyphIsRenderedOnceAndReused) {
  const int32_t symbol = fonts_->SymbolIndex();
  TDocBuilder b;
  b.Par().Text("a ").Set(caFont, symbol).Text("J").Set(caFont, DefaultCharFormat()[caFont]).Text(" b").End();
  b.Par().Text("c ").Set(caFont, symbol).Text("JK").End();
  b.Par().Set(caFont, symbol).Set(caBold, 1).Text("J").End();
  Use(b);
  const std::string page = Save();
  const std::vector<std::string> sources = ImageSources(page);
  // The checks below index up to sources[3], so a wrong count has to end the test here.
  ASSERT_EQ(sources.size(), 4u) << page;
  EXPECT_EQ(sources[0], sources[1]);  // the same character in the same format
  EXPECT_NE(sources[1], sources[2]);  // another character
  EXPECT_NE(sources[0], sources[3]);  // bold
  for (const std::string& src : sources) {
    EXPECT_EQ(src.rfind("page_files\\symbol", 0), 0u) << src;
    EXPECT_EQ(src.substr(src.size() - 4), ".png");
    std::string file = src;
    // Glyph addresses keep the backslash of the PicturesFolder setting; it must become a slash
    // before the file can be opened here.
    std::replace(file.begin(), file.end(), '\\', '/');
    EXPECT_TRUE(IsPng(ReadFile(Web(file)))) << file;
  }
}

TEST_F(HtmlPageFilesTest, PicturesAreCopiedOnceUnderTheirListedNames) {
  auto* picture = new TDocPicture(doc_.get());
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(4, 3, 0x00FF00);
  ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
  // Sizes are in twips, 15 to a pixel: 60 / 15 = 4, doubled by the 200 percent scale to the width
  // of 8 expected below, while the unscaled height stays 45 / 15 = 3.
  picture->Format.Width = 4 * 15;
  picture->Format.Height = 3 * 15;
  picture->Format.ScaleX = 200;
  doc_->AddObject(picture);
  // Entry 0 belongs to the background picture, so the first picture object takes its name from
  // entry 1.
  doc_->WebPage.PictureNames = {"", "page_files\\Img 000001.png"};
  TDocBuilder b;
  b.Par().Text("see ").Pic(*picture).Text(" and ").Pic(*picture).End();
  Use(b);
  const std::string page = Save();
  EXPECT_NE(page.find("<p>see <img border=\"0\" src=\"page_files/Img%20000001.png\" width=\"8\" height=\"3\"> and "
                      "<img border=\"0\" src=\"page_files/Img%20000001.png\" width=\"8\" height=\"3\"></p>"),
            std::string::npos)
      << page;
  // The file on disk keeps the blank that the address writes as %20, and its bytes equal the
  // stored PNG, so the picture is copied and not encoded again.
  EXPECT_EQ(ReadFile(Web("page_files/Img 000001.png")), png);

  // An existing file is the picture met before: it is left as it is.
  std::ofstream(Web("page_files/Img 000001.png"), std::ios::binary) << "kept";
  Save();
  EXPECT_EQ(ReadFile(Web("page_files/Img 000001.png")), "kept");
}

// Pasted text has no page location to resolve a relative address against, so the address is
// absolute here.
TEST_F(HtmlPageFilesTest, AClipboardCopyAddressesPicturesAsFiles) {
  auto* picture = new TDocPicture(doc_.get());
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(2, 2, 0x0000FF);
  ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
  picture->Format.Width = picture->Format.Height = 30;
  doc_->AddObject(picture);
  doc_->WebPage.PictureNames = {"", "page_files\\Img000001.png"};
  TDocBuilder b;
  b.Par().Pic(*picture).End();
  Use(b);
  // The flag lives in the shared command manager and would change the pages of later tests. No
  // ASSERT may stand between setting and removing it, because an early return would leave it set.
  CommandManager().AddFlags(cmfClipboardCopy);
  const std::string page = Save();
  CommandManager().RemoveFlags(cmfClipboardCopy);
  EXPECT_NE(page.find("<!--StartFragment-->\r\n\r\n<p><img border=\"0\" src=\"file://" + Web("page_files/Img000001.png") +
                      "\" width=\"2\" height=\"2\"></p>\r\n\r\n<!--EndFragment-->"),
            std::string::npos)
      << page;
}

// A page without a file of its own (written to memory) puts its picture files into a private
// temporary folder, never into the current folder.
TEST_F(HtmlPageFilesTest, APageWithoutAFileKeepsItsPicturesOutOfTheCurrentFolder) {
  TKeepCurrentFolder keep;
  TTestDir current;
  ASSERT_EQ(chdir(current.Path().c_str()), 0);
  auto* picture = new TDocPicture(doc_.get());
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(2, 2, 0x0000FF);
  ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
  picture->Format.Width = picture->Format.Height = 30;
  doc_->AddObject(picture);
  // With both the file name and the pictures folder empty, the writer has no place of its own for
  // the picture.
  doc_->FileName.clear();
  doc_->WebPage.PicturesFolder.clear();
  TDocBuilder b;
  b.Par().Pic(*picture).End();
  Use(b);
  CommandManager().AddFlags(cmfClipboardCopy);
  const std::string page = Page();
  CommandManager().RemoveFlags(cmfClipboardCopy);
  EXPECT_TRUE(std::filesystem::is_empty(current.Path()));
  const std::vector<std::string> sources = ImageSources(page);
  ASSERT_EQ(sources.size(), 1u) << page;
  // This has to be an ASSERT: the folder of this path is deleted at the end, and a path outside
  // the temporary folder must not get that far.
  ASSERT_EQ(sources[0].rfind("file://" + TempFolder(), 0), 0u) << sources[0];
  // Skips the seven characters of the file scheme prefix and leaves the absolute path.
  const std::string file = sources[0].substr(7);
  EXPECT_TRUE(IsPng(ReadFile(file))) << file;
  std::error_code error;
  // The folder lies outside the test's own directories, so it is removed here. The error_code form
  // keeps a failed clean-up from throwing.
  std::filesystem::remove_all(ExtractFilePathPart(file), error);
}

TEST_F(HtmlPageFilesTest, BackgroundPictureIsCopiedAndNamed) {
  const std::string source = dir_.Path() + "/back ground.png";
  std::ofstream(source, std::ios::binary) << TTestPng::Solid(2, 2, 0xFFFFFF);
  // The option is global; the fixture's destructor puts the saved web options back.
  Options().SaveAsWeb.BkImg = source;
  doc_->WebPage.PictureNames = {"page_files\\Img000000.png"};
  TDocBuilder b;
  b.Par("x");
  Use(b);
  const std::string page = Save();
  EXPECT_NE(page.find("<body background=\"page_files/Img000000.png\">\r\n"), std::string::npos) << page;
  EXPECT_TRUE(IsPng(ReadFile(Web("page_files/Img000000.png"))));

  // A missing picture gives no attribute.
  Options().SaveAsWeb.BkImg = dir_.Path() + "/missing.png";
  // The copy made by the first save still lies in the pictures folder, so the attribute depends on
  // the source picture and not on an old copy.
  EXPECT_NE(Save().find("<body>\r\n"), std::string::npos);
}

TEST_F(HtmlPageFilesTest, LinksToFilesAreRelativeToThePage) {
  // After C++ escaping the instruction holds a doubled backslash, which the field reads as one
  // separator. The \l switch supplies the part after the number sign.
  TField* link = Hyperlink(u"HYPERLINK \"notes\\\\plan 1.rtf\" \\l \"Part2\"");
  TDocBuilder b;
  b.Par().Open(*link).Text("plan").Close(*link).End();
  Use(b);
  // The target lies beside the document's old file: ../docs/notes/plan 1.rtf from the page.
  EXPECT_NE(Save().find("<a href=\"../docs/notes/plan%201.rtf#Part2\""), std::string::npos);
}

// The document has a file name, so this target could be joined to its folder like any relative
// path. The scheme must be refused before that, leaving just the text.
TEST_F(HtmlPageFilesTest, AScriptTargetIsNoLinkEvenWhenItWouldResolveAsAPath) {
  TField* link = Hyperlink(u"HYPERLINK \"javascript:alert(1)\"");
  TDocBuilder b;
  b.Par().Open(*link).Text("click").Close(*link).End();
  Use(b);
  EXPECT_NE(Save().find("<p>click</p>"), std::string::npos);
}

// The comma shows whether the separator is restored on the failure path too, since the writer
// needs a full stop while it works.
TEST_F(HtmlPageFilesTest, AFailedWriteReturnsTwoAndPutsTheSeparatorBack) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = ',';
  // The pictures folder cannot be made: a file stands where it should be.
  std::ofstream(Web("blocked"), std::ios::binary) << "file";
  doc_->WebPage.PicturesFolder = "blocked\\";
  TDocBuilder b;
  // The symbol character is what makes the writer need the pictures folder; plain text would not
  // call for a picture file.
  b.Par().Set(caFont, fonts_->SymbolIndex()).Text("J").End();
  Use(b);
  Save(srFailed);
  EXPECT_EQ(SysLocale().DecimalSeparator, ',');
  struct stat st{};
  EXPECT_NE(stat(page_.c_str(), &st), 0);  // no half-written page is left
}

}  // namespace
}  // namespace qv::test
