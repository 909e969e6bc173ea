// What outside HTML tools say of the web pages we write: html5lib parses each page, finds the
// document's text, every in-page link's anchor and no script; tidy reports no errors. Each
// test skips, saying why, when its tool is missing (scripts/setup installs them).
#include <sys/stat.h>

#include "ToolRunner.h"
#include "document/model/DocPictures.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/web/HtmlWriterFixture.h"
#include "foundation/ICommandManager.h"

namespace qv::test {
namespace {

// The checks html5lib runs on a page: argv[1] the page, then texts it must hold.
constexpr const char* kHtml5libCheck = R"PY(
import sys, urllib.parse
import html5lib
data = open(sys.argv[1], 'rb').read()
data.decode('utf-8')  # raises on a byte sequence that is not UTF-8
parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder('etree'), namespaceHTMLElements=False)
doc = parser.parse(data, transport_encoding='utf-8')
text = ' '.join(''.join(doc.itertext()).replace('\u00a0', ' ').split())
ids = {e.get('id') for e in doc.iter() if e.get('id') is not None}
bad = []
for e in doc.iter():
    for name in ('href', 'src', 'background'):
        value = e.get(name)
        if value is None:
            continue
        head = value.split('/', 1)[0].split('?', 1)[0].split('#', 1)[0]
        scheme = head.split(':', 1)[0].strip().lower() if ':' in head else ''
        if scheme not in ('', 'http', 'https', 'mailto', 'file') or (scheme == 'file' and name == 'href'):
            bad.append('unsafe ' + name + ' ' + value)
        if name == 'href' and value.startswith('#') and urllib.parse.unquote(value[1:]) not in ids:
            bad.append('no anchor for ' + value)
    if e.tag in ('script', 'iframe', 'object'):
        bad.append('element ' + e.tag)
    if any(k.lower().startswith('on') for k in e.keys()):
        bad.append('event attribute on ' + e.tag)
for t in sys.argv[2:]:
    if t not in text:
        bad.append('missing text: ' + t)
print('\n'.join(bad))
sys.exit(1 if bad else 0)
)PY";

// A python3 that can import html5lib ("" when none can).
std::string PythonWithHtml5lib() {
  // The fixed system path is tried before whatever python3 the PATH finds. Each is probed by a
  // real import, as an interpreter can be there without the module; a failed import makes Python
  // exit with 1.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string output;
    if (RunTool({python, "-c", "import html5lib"}, output) == 0) return python;
  }
  return "";
}

// The constructor readies the document; a test then calls BuildRichDocument and after it SavePage,
// whose path it gives to the tool.
class HtmlOracleTest : public HtmlWriterTest {
 protected:
  HtmlOracleTest() {
    RegisterPictureFormats();
    doc_->FileName = dir_.Path() + "/letter.rtf";
    doc_->WebPage.PicturesFolder = "page_files\\";
  }
  // A document with most of what a page can hold, hostile names and targets among it.
  void BuildRichDocument() {
    // The target holds a blank, & and angle brackets, the tip escaped quotes and a lone high
    // surrogate. U+D800 has no UTF-8 form, so written out as it stands it would make the script's
    // decode raise.
    TField* link = Hyperlink(u"HYPERLINK \"http://example.org/a b?q=1&r=<2>\" \\o \"tip \\\"x\\\" \xD800\"");
    // The script reports an href with this scheme, while the words "not a script" must still be in
    // the page's text.
    TField* script = Hyperlink(u"HYPERLINK \"javascript:alert(1)\"");
    // Written raw into an attribute, the quote and > would end the tag and leave a script element
    // for html5lib to find.
    TField* quoted = Hyperlink(u"HYPERLINK \"x\\\"><script>alert(1)</script>.htm\"");
    // PAGEREF below names this bookmark with its quote escaped by a backslash. The script unquotes
    // the link's fragment and looks for it among the ids, so both must come out as one name.
    TField* mark = Field(0, u"Kapitel \x00E4\"<1>", etBookmark);
    TField* ref = Field(kFieldPageRef, u"PAGEREF \"Kapitel \x00E4\\\"<1>\" \\h");
    TField* mail = Hyperlink(u"HYPERLINK \"someone@example.org\"");
    auto* rule = new TDocPicture(doc_.get());
    rule->Format.SetProperty(spidHorizRule, 1);
    doc_->AddObject(rule);
    TDocBuilder b;
    b.Par().Open(*mark).Text("Heading & <intro>").Close(*mark).End().Align(1);
    b.Par().Text("   Plain ").Set(caBold, 1).Text("bold").Set(caBold, 0).Text(" and ").Set(caItalic, 1)
        .Set(caScript, 1).Text("super").Set(caItalic, 0).Set(caScript, 0).Text(" text.").LineBreak().End();
    b.Par().Text("Go ").Open(*link).Text("there").Close(*link).Text(", ").Open(*script).Text("not a script")
        .Close(*script).Text(", ").Open(*quoted).Text("quoted").Close(*quoted).Text(", ").Open(*ref).Text("page 1")
        .Close(*ref).Text(", ").Open(*mail).Text("mail").Close(*mail).End();
    b.Par().Text("Symbol ").Set(caFont, fonts_->SymbolIndex()).Text("J").End();
    TParBuilder& special = b.Par().Text("a").Tab().Text("b").Char(pcEmDash);
    // The surrogate halves go in one by one and must come out joined: 0x10000 + 0x3D × 0x400 +
    // 0x200 = U+1F600, the last character of the text the test looks for.
    special.Utf16(u'\x00A9').Utf16(0xD83D).Utf16(0xDE00);
    special.End().Stops({{4320, 0, 1}});
    b.Par().Pic(*rule).End();
    b.Par().End();
    TParBuilder& noted = b.Par().Text("Noted");
    // Added after the text and before End, so the citation follows directly: the test looks for
    // "Noted1".
    b.Note(noted, "the footnote");
    noted.End();
    TParBuilder& endnoted = b.Par().Text("End");
    b.Note(endnoted, "the endnote", true);
    endnoted.End();
    // Together the rows have edges at 0, 720, 1440, 2880 and 4320, and no row has them all, so
    // cells must span columns. The empty first cell of the second row continues the merge begun by
    // "top".
    RowBorders(MergeCell(b.Row(0, {1440, 4320}, {{"top"}, {"a"}}), 0, true), 10);
    RowBorders(MergeCell(b.Row(0, {1440, 2880, 4320}, {{""}, {"b"}, {"c"}}), 0, false), 10);
    RowBorders(b.Row(720, {2880, 4320}), 10);
    b.Par("after the table");
    Use(b);
  }
  std::string SavePage() {
    const std::string page = dir_.Path() + "/page.htm";
    // An EXPECT, as gtest's ASSERT macros need a function returning void. After a failed save the
    // path is still returned.
    EXPECT_EQ(SaveCopyToFile(*doc_, page, kCopyAsHtml), srSaved);
    return page;
  }

  TTestDir dir_;
};

TEST_F(HtmlOracleTest, Html5libParsesThePageAndFindsItsTextAndAnchors) {
  const std::string python = PythonWithHtml5lib();
  if (python.empty()) GTEST_SKIP() << "python3-html5lib is not installed";
  BuildRichDocument();
  const std::string page = SavePage();
  std::string output;
  // After -c the page is argv[1]. The script joins the page's text with single blanks, so the
  // leading blanks before "Plain" don't matter, but a blank slipped in between a link and its
  // comma would.
  EXPECT_EQ(RunTool({python, "-c", kHtml5libCheck, page, "Heading & <intro>", "Plain bold and super text.",
                     "Go there, not a script, quoted, page 1, mail", "b\u2014\u00A9\U0001F600",
                     "Noted1", "the footnote", "the endnote", "top", "after the table"},
                    output),
            0)
      << output << "\n" << ReadFile(page);
  // The clipboard fragment too.
  CommandManager().AddFlags(cmfClipboardCopy);
  // This overwrites the first page, as SavePage has one fixed path, so the check above has to run
  // before it.
  const std::string clip = SavePage();
  // The flag sits on the command manager, not the document, and would otherwise stay set after
  // this save.
  CommandManager().RemoveFlags(cmfClipboardCopy);
  EXPECT_EQ(RunTool({python, "-c", kHtml5libCheck, clip, "Heading & <intro>"}, output), 0) << output;
}

TEST_F(HtmlOracleTest, TidyReportsNoErrors) {
  if (!ToolInstalled("tidy")) GTEST_SKIP() << "tidy is not installed";
  BuildRichDocument();
  const std::string page = SavePage();
  std::string output;
  // tidy exits with 1 for warnings and 2 for errors, so warnings pass.
  const int status = RunTool({"tidy", "-errors", "-q", "-utf8", page}, output);
  EXPECT_LT(status, 2) << output << "\n" << ReadFile(page);
  EXPECT_EQ(output.find("Error:"), std::string::npos) << output;
}

}  // namespace
}  // namespace qv::test
