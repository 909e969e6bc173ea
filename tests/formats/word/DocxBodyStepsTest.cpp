// The main entry's body read step by step makes the document that the read of each block as
// a tree makes: the RTF saved from both is the same, for bodies in every shape the step-by-step
// read takes its own way through (properties first or after other content, tables without a
// grid, rows without properties, stories, text boxes, fields, repeated property blocks, cut
// and hostile markup), for every DOCX file of the fixtures and fuzz seeds and for the DOCX
// written from every RTF file there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../rtf/FieldMarkNotesProbe.h"
#include "DocxTestSupport.h"
#include "DocxWriterTestSupport.h"

namespace qv {
namespace {

// Reads one package in two ways, by trees and by steps, saves each result as RTF and compares the
// two strings. ReadAndSave does one read and save under a chosen way, ExpectSameBothWays runs it
// for both, and the tests only supply packages: bodies built by hand, tables with repeated cell
// blocks, and a corpus. The way is a setting outside the document, so it has to be set before a
// load and put back after it. Nothing here checks what the RTF says, so a body misread alike by
// both ways still passes.
class DocxBodyStepsTest : public test::DocxWriterFixture {
 protected:
  // The package read the one way, saved as RTF; "(not read)" when the read failed.
  static std::string ReadAndSave(const std::string& package, TDocxBodyWay way) {
    // The way outlives this call, so the former one is kept and put back right after the load,
    // ahead of the return for a failed read. Otherwise one unreadable package would change the way
    // for the tests that run after it.
    const TDocxBodyWay previous = DocxBodyWay();
    SetDocxBodyWay(way);
    TDoc doc(true);
    const bool read = LoadDocxFromMemory(doc, package);
    SetDocxBodyWay(previous);
    // A failed read gives a text instead of ending the test. Two reads that both fail compare
    // equal, while a package that only one way accepts shows up as a difference.
    if (!read) return "(not read)";
    // The times a read takes from the clock (a package without them) are not the body's.
    doc.Properties.CreationTime = doc.Properties.RevisionTime = doc.Properties.PrintTime = 0;
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    // The range covers the whole document and has to be taken after the load, when the paragraphs
    // are there.
    o.Range = Whole(doc);
    o.Format = fcRtf;
    o.Target = &target;
    if (Write(doc, o) != 0) return "(not saved)";
    // The byte count is passed along, so a zero byte in the output would not cut the string short
    // and hide a difference behind it.
    return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  }
  // The tree read gives the expected side and the step read is the one under test; the label is
  // printed with a mismatch because the RTF alone does not tell which body it came from.
  static void ExpectSameBothWays(const std::string& package, const std::string& what) {
    const std::string trees = ReadAndSave(package, TDocxBodyWay::Trees);
    const std::string steps = ReadAndSave(package, TDocxBodyWay::Steps);
    EXPECT_EQ(steps, trees) << what;
  }
};

TEST_F(DocxBodyStepsTest, BodyShapesReadTheSameBothWays) {
  const std::string run = "<w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\"> bold </w:t></w:r>";
  const std::string plain = "<w:r><w:t>plain &amp; more</w:t><w:tab/><w:t>after</w:t></w:r>";
  const std::string pPr = "<w:pPr><w:jc w:val=\"center\"/><w:rPr><w:i/></w:rPr></w:pPr>";
  const std::string tblPr = "<w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"12\"/></w:tblBorders></w:tblPr>";
  const std::string grid = "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  const std::string cell = "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>" + run + "</w:p></w:tc>";
  const std::string bare = "<w:tc><w:p>" + plain + "</w:p></w:tc>";
  const std::string trPr = "<w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/></w:trPr>";
  // The text box sits in the Fallback branch, under a Choice that holds only an empty drawing, and
  // it has two paragraphs, so paragraphs open inside a run of the paragraph around them.
  const std::string box = "<w:r><mc:AlternateContent><mc:Choice><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:shape>"
                          "<v:textbox><w:txbxContent><w:p>" + plain + "</w:p><w:p>" + run +
                          "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  const std::string field = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                            "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
                            "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  std::string many;
  // The property blocks are the same bytes in all 300 paragraphs, with the bold-only block
  // following the bold and coloured one, while the number keeps the paragraphs' texts apart. A
  // block applied to the wrong run or a paragraph lost would change the RTF.
  for (int i = 0; i < 300; ++i) many += "<w:p>" + pPr + run + plain + "<w:r><w:rPr><w:b/></w:rPr><w:t>" + std::to_string(i) + "</w:t></w:r></w:p>";
  // Runs of the shape read straight from the input, their texts trimmed or kept, in a body
  // longer than the parse's window (so shapes reach past what was read).
  std::string spaced;
  // The first paragraph of each pair sets xml:space on w:p and not on w:t, so the setting has to
  // reach the text by inheritance and has to end with that paragraph. The second pair member adds
  // a text of one blank and an empty text, the edge cases of trimming.
  for (int i = 0; i < 3; ++i)
    spaced += "<w:p xml:space=\"preserve\">" + pPr + "<w:r><w:rPr><w:b/></w:rPr><w:t>  kept  </w:t></w:r></w:p><w:p>" +
              pPr + "<w:r><w:rPr><w:b/></w:rPr><w:t>  trimmed  </w:t></w:r><w:r><w:t> </w:t></w:r><w:r><w:t></w:t></w:r></w:p>";
  std::string longBody;
  // The loop is bounded by bytes and not by paragraphs, so the body stays over 600000 bytes if the
  // blocks are edited. The growing number changes the paragraph length now and then, and the
  // two-byte letter in the last run gives a window edge the chance to fall inside a character.
  for (int i = 0; longBody.size() < 600000; ++i)
    longBody += "<w:p>" + pPr + run + "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">word " + std::to_string(i) +
                " </w:t></w:r><w:r><w:t>caf\xC3\xA9</w:t></w:r></w:p>";
  std::string deep;
  // With w:document and w:body above them, the 250 containers reach level 252. The paragraph is
  // then at 253, its run at 254, w:rPr at 255 and w:b at 256. Adding a level to the wrapping or to
  // the run moves this case relative to the reader's limit.
  for (int i = 0; i < 250; ++i) deep += "<w:sdt>";
  for (int i = 0; i < 3; ++i) deep += "<w:p>" + pPr + run + run + "</w:p>";
  for (int i = 0; i < 250; ++i) deep += "</w:sdt>";
  // Each body is the inside of w:body only. The loop below adds the closing tags, so the case that
  // is cut short is one of unclosed elements followed by the end tags of body and document, not
  // one of input that just stops.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"properties first, repeated blocks", many},
      {"texts kept and trimmed", spaced},
      {"longer than the window", longBody},
      {"near the depth limit", deep},
      {"no paragraph properties", "<w:p>" + run + plain + "</w:p><w:p/><w:p></w:p>"},
      {"paragraph properties after a run", "<w:p>" + run + pPr + plain + "</w:p>"},
      {"two paragraph properties", "<w:p>" + pPr + run + "<w:pPr><w:sectPr><w:pgSz w:w=\"9000\"/></w:sectPr></w:pPr></w:p>"},
      {"section in paragraph properties",
       "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr></w:pPr>" + run + "</w:p><w:p>" + plain + "</w:p>"},
      {"items and blanks", "\n  <!-- qvr:x=1 -->\n<w:p>\n <!-- qvr:y=2 --> " + pPr + " \n" + run + "<!-- qvr:z=3 --></w:p>\n"},
      {"run without properties first", "<w:p><w:r><w:t>a</w:t><w:rPr><w:i/></w:rPr><w:t>b</w:t></w:r><w:r/></w:p>"},
      {"text with children and references",
       "<w:p><w:r><w:t>one<w:x>inner</w:x> two &#65;&#x263A;&bogus; caf\xC3\xA9 \xF0\x9F\x98\x80</w:t></w:r></w:p>"},
      {"table", "<w:tbl>" + tblPr + grid + "<w:tr>" + trPr + cell + cell + "</w:tr><w:tr>" + trPr + cell + bare + "</w:tr></w:tbl>"},
      {"table without grid", "<w:tbl>" + tblPr + "<w:tr>" + cell + "</w:tr></w:tbl>"},
      {"table properties late", "<w:tbl>" + grid + "<w:tr>" + cell + "</w:tr>" + tblPr + "</w:tbl>"},
      {"rows without properties, properties late",
       "<w:tbl>" + tblPr + grid + "<w:tr>" + bare + bare + "</w:tr><w:tr>" + cell + trPr + "</w:tr><w:tr>" + cell +
           "<w:tblPrEx><w:jc w:val=\"center\"/></w:tblPrEx></w:tr></w:tbl>"},
      {"nested table and cell outside a row",
       "<w:tbl>" + tblPr + grid + "<w:tr>" + trPr + "<w:tc><w:tcPr/><w:tbl>" + tblPr + grid + "<w:tr>" + cell +
           "</w:tr></w:tbl><w:p/></w:tc></w:tr>" + cell + "</w:tbl>"},
      {"row inside a row", "<w:tbl>" + tblPr + grid + "<w:tr>" + trPr + cell + "<w:tr>" + trPr + cell + "</w:tr></w:tr></w:tbl>"},
      {"fields, links and bookmarks",
       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"m\"/>" + field + "<w:hyperlink w:anchor=\"m\">" + run +
           "</w:hyperlink><w:fldSimple w:instr=\"NUMPAGES\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
           "<w:p><w:hyperlink w:anchor=\"x\"/>" + plain + "</w:p>"},
      {"text box", "<w:p>" + run + box + plain + "</w:p>"},
      {"containers", "<w:sdt><w:sdtContent><w:p><w:ins><w:smartTag>" + run + "</w:smartTag></w:ins></w:p></w:sdtContent></w:sdt>"},
      {"paragraph inside a paragraph", "<w:p>" + run + "<w:p>" + plain + "</w:p>" + plain + "</w:p>"},
      {"run outside a paragraph", run + "<w:t>loose</w:t><w:p>" + plain + "</w:p>"},
      {"cut short", "<w:p>" + pPr + run + "<w:r><w:t>cut"},
      {"hostile markup", "<w:p><w:r><w:t a='1' / b=\"2\">x</w:t></w:r><![CDATA[<w:p>]]><? pi ?>< w:r/></w:x></w:p>"
                         "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>y</w:t></w:r>"},
      {"final section", "<w:p>" + plain + "</w:p><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>"},
  };
  for (const auto& c : cases) {
    // The mc and v prefixes are declared for the text box case. The string follows the element
    // name directly, so kDocxNs has to bring its own leading blank.
    const std::string ns = std::string(test::kDocxNs) +
                           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                           " xmlns:v=\"urn:schemas-microsoft-com:vml\"";
    const test::TDocxPart main{"word/document.xml", "wordprocessingml.document.main+xml",
                         "<?xml version=\"1.0\"?><w:document" + ns + "><w:body>" + c.body + "</w:body></w:document>"};
    // The package holds the main part alone, so no styles, relationships or notes take part in
    // these comparisons.
    ExpectSameBothWays(test::MakeDocx({main}), c.name);
  }
}

// Cell property blocks that repeat byte for byte stand for themselves only where no table
// style applies: the same block in tables with and without a style (whose parts give cells
// borders and shading), with a condition mask, and after a block that differs.
TEST_F(DocxBodyStepsTest, RepeatedCellBlocksReadTheSameBothWays) {
  // The style colours the cell, gives it a top border and, for the first row, bottom alignment.
  // The cells' own blocks set a left border and centred alignment, so the outcome depends on
  // merging the style with the block, and a block's result from a table without the style would be
  // wrong here.
  const std::string styles =
      "<w:style w:type=\"table\" w:styleId=\"Boxed\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"00FF00\"/>"
      "<w:tcBorders><w:top w:val=\"double\" w:sz=\"8\"/></w:tcBorders></w:tcPr>"
      "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:vAlign w:val=\"bottom\"/></w:tcPr></w:tblStylePr></w:style>";
  const std::string tcPr = "<w:tcPr><w:tcMar><w:left w:w=\"50\" w:type=\"dxa\"/></w:tcMar><w:vAlign w:val=\"center\"/>"
                           "<w:tcBorders><w:left w:val=\"single\" w:sz=\"4\" w:color=\"FF0000\"/></w:tcBorders>"
                           "<w:gridSpan w:val=\"2\"/></w:tcPr>";
  const std::string other = "<w:tcPr><w:vMerge w:val=\"restart\"/><w:shd w:val=\"clear\" w:fill=\"0000FF\"/></w:tcPr>";
  // This block carries a condition mask of its own, so its result depends on the table's style as
  // well as on its bytes.
  const std::string masked = "<w:tcPr><w:cnfStyle w:val=\"100000000000\"/><w:vAlign w:val=\"center\"/></w:tcPr>";
  auto cell = [](const std::string& props, const std::string& text) {
    return "<w:tc>" + props + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
  };
  const std::string grid = "<w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>";
  std::string rows;
  // The first block comes back as the last cell after two others, and the next row then starts
  // with it again, so it is met both after different blocks and right after itself. With its span
  // of 2 a row asks for 2 + 1 + 1 + 2 = 6 columns against the 3 of the grid.
  for (int i = 0; i < 3; ++i)
    rows += "<w:tr>" + cell(tcPr, "a") + cell(other, "b") + cell(masked, "c") + cell(tcPr, "d") + "</w:tr>";
  const std::string plain = "<w:tbl>" + grid + rows + "</w:tbl>";
  const std::string styled = "<w:tbl><w:tblPr><w:tblStyle w:val=\"Boxed\"/></w:tblPr>" + grid +
                             "<w:tr><w:trPr><w:cnfStyle w:val=\"100000000000\"/></w:trPr>" + cell(tcPr, "h") +
                             cell(masked, "m") + "</w:tr>" + rows + "</w:tbl>";
  // The two orders matter: a block is first met without the style and then under it, and the other
  // way round. In the first body the plain table returns at the end, after the styled one.
  for (const std::string& body : {plain + "<w:p/>" + styled + "<w:p/>" + plain, styled + "<w:p/>" + plain}) {
    const test::TDocxPart main{"word/document.xml", "wordprocessingml.document.main+xml",
                               "<?xml version=\"1.0\"?><w:document" + std::string(test::kDocxNs) + "><w:body>" + body +
                                   "</w:body></w:document>"};
    // The first 40 characters are enough as a label, since one body opens with the grid and the
    // other with the name of the style.
    ExpectSameBothWays(test::MakeDocx({main, test::DocxStylesPart(styles)}), body.substr(0, 40));
  }
}

TEST_F(DocxBodyStepsTest, CorpusReadsTheSameBothWays) {
  int32_t compared = 0;
  for (const std::filesystem::path& file : test::FieldMarkNotesCorpus({".docx", ".rtf"})) {
    std::string bytes = test::ReadFile(file.string());
    if (file.extension() == ".rtf") {
      TDoc source(true);
      // RTF files that do not load, or that give no DOCX bytes, are passed over and not counted. A
      // DOCX file is compared even if neither way can read it, and it counts.
      if (!test::LoadMemory(source, bytes, fcRtf)) continue;
      bytes = WriteDocxBytes(source);
      if (bytes.empty()) continue;
    }
    ExpectSameBothWays(bytes, file.string());
    ++compared;
  }
  // The floor keeps the test from passing on an empty or nearly empty corpus, where the loop would
  // compare little or nothing.
  EXPECT_GE(compared, 50);
}

}  // namespace
}  // namespace qv
