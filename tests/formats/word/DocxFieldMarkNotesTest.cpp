// The DOCX reader notes the paragraphs it writes field marks into, and the field index's first
// whole read after the load visits only those. That read must give the index a read of every
// paragraph's text gives: for fields, bookmarks and notes in every kind of paragraph the reader
// makes (body, table cells, notes, headers and footers, text boxes, paragraphs dropped or merged
// at a story's end), for every DOCX file of the fixtures and fuzz seeds, and for the DOCX our
// writer makes of every RTF file there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../rtf/FieldMarkNotesProbe.h"
#include "DocxTestSupport.h"
#include "DocxWriterTestSupport.h"

namespace qv::test {
namespace {

// The header cases pass this to DocxRels as the part that owns the relationships, so that the rH
// and rE ids in the section's references lead to header1.xml and header2.xml.
const char* const kNotesDocRels = "word/document.xml";

// Builds a complex field as its runs in order: begin mark, instruction, separate mark, result, end
// mark. The result goes in as raw markup between the marks, so it must be whole runs; it may hold
// another NotesField, which is how the nested case is made. Neither argument is escaped, so keep
// XML special characters out of the instruction.
std::string NotesField(const std::string& instr, const std::string& result) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>" + instr +
         "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result +
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// Wraps text in one run without escaping it. Its output can stand in a paragraph or serve as the
// result argument of NotesField.
std::string NotesRun(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }

// Adds to the writer fixture one probe, which does the loading and is then handed with the
// document to the check functions. A check therefore has to follow the load it judges, before the
// probe loads the next document.
class DocxFieldMarkNotesTest : public DocxWriterFixture {
 protected:
  TFieldMarkNotesProbe probe_;
};

// Each case is built into a package, loaded through the probe and checked for notes that served
// the load. Beyond simple fields, the cases put marks where a reader can easily lose track of the
// paragraph: in one that stays empty, in one that ends a note or header, or in a box with no
// paragraph at all.
TEST_F(DocxFieldMarkNotesTest, EveryKindOfParagraphWithMarksIsVisited) {
  const std::string ns = kDocxNs;
  const TDocxPart headerRels =
      DocxRels(kNotesDocRels, "<Relationship Id=\"rH\" Target=\"header1.xml\"/>"
                              "<Relationship Id=\"rE\" Target=\"header2.xml\"/>");
  // Follows the last paragraph of a case's body, where WordprocessingML expects the section
  // properties. The footer reference points at header2.xml, so that part has a w:ftr root in spite
  // of its name.
  const std::string sectionWithHeaders =
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rE\"/></w:sectPr>";
  // Opens a text box inside a run and stops where the box's own paragraphs begin, so it must be
  // closed by boxEnd. The Choice branch holds only an empty drawing; the box's text is found in
  // the Fallback branch alone.
  const std::string box = "<w:r><mc:AlternateContent><mc:Choice><w:drawing/></mc:Choice><mc:Fallback><w:pict>"
                          "<v:shape><v:textbox><w:txbxContent>";
  const std::string boxEnd = "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  // One package per row: the body's markup, the further parts it refers to, and a lower bound for
  // the index. In the first row, for example, PAGE and NUMPAGES give the 2 entries asked for. The
  // bound keeps a row from passing because both ways of reading found nothing.
  const struct {
    const char* name;
    std::string body;
    std::vector<TDocxPart> parts;
    int32_t entries;  // at least this many index entries
  } cases[] = {
      {"simple and complex fields",
       "<w:p>" + NotesRun("a") + "<w:fldSimple w:instr=\"PAGE\">" + NotesRun("1") + "</w:fldSimple>" +
           NotesRun("b") + "</w:p><w:p>" + NotesRun("c") + NotesField("NUMPAGES", NotesRun("2")) + "</w:p>",
       {}, 2},
      {"result across paragraphs",
       "<w:p>" + NotesRun("x") + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o"
       "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + NotesRun("one") +
           "</w:p><w:p>" + NotesRun("two") + "</w:p><w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
           NotesRun("y") + "</w:p>",
       {}, 1},
      {"field ending in an empty paragraph",
       "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC</w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + NotesRun("a") +
           "</w:p><w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p><w:p>" + NotesRun("b") + "</w:p>",
       {}, 1},
      {"nested fields and a field without a result",
       "<w:p>" + NotesField("TOC", NotesField("PAGE", NotesRun("1")) + NotesRun("b")) +
           "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>SECTION</w:instrText></w:r>"
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
       {}, 3},
      {"bookmarks, one ending in an empty paragraph and one open at the end",
       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"m\"/>" + NotesRun("a") +
           "</w:p><w:p><w:bookmarkEnd w:id=\"1\"/></w:p><w:p><w:bookmarkStart w:id=\"2\" w:name=\"open\"/>" +
           NotesRun("b") + "</w:p>",
       {}, 2},
      {"hyperlink and page number",
       "<w:p><w:hyperlink w:anchor=\"m\">" + NotesRun("link") + "</w:hyperlink><w:r><w:pgNum/></w:r></w:p>", {}, 2},
      {"table cells",
       "<w:tbl><w:tr><w:tc><w:p>" + NotesRun("a") + "<w:fldSimple w:instr=\"PAGE\">" + NotesRun("1") +
           "</w:fldSimple></w:p></w:tc><w:tc><w:p><w:bookmarkStart w:id=\"3\" w:name=\"c\"/>" + NotesRun("b") +
           "</w:p></w:tc></w:tr></w:tbl><w:p><w:bookmarkEnd w:id=\"3\"/>" + NotesRun("after") + "</w:p>",
       {}, 2},
      {"footnote and endnote",
       "<w:p>" + NotesRun("a") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + NotesRun("b") +
           "<w:r><w:endnoteReference w:id=\"2\"/></w:r><w:r><w:footnoteReference w:customMarkFollows=\"1\" "
           "w:id=\"3\"/><w:t>*</w:t></w:r></w:p>",
       {{"word/footnotes.xml", "wordprocessingml.footnotes+xml",
         "<w:footnotes" + ns + "><w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r>" +
             NotesField("PAGE", NotesRun("1")) + "</w:p><w:p>" + NotesRun("second") +
             "</w:p><w:p/></w:footnote><w:footnote w:id=\"3\"><w:p><w:fldSimple w:instr=\"PAGE\">" +
             "</w:fldSimple></w:p><w:p/></w:footnote></w:footnotes>"},
        {"word/endnotes.xml", "wordprocessingml.endnotes+xml",
         "<w:endnotes" + ns + "><w:endnote w:id=\"2\"><w:p>" + NotesRun("e") + "</w:p></w:endnote></w:endnotes>"}},
       6},
      {"notes with a field and a bookmark still open at their end",
       "<w:p>" + NotesRun("a") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" +
           "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>",
       {{"word/footnotes.xml", "wordprocessingml.footnotes+xml",
         "<w:footnotes" + ns + "><w:footnote w:id=\"1\"><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                               "<w:r><w:instrText>TOC</w:instrText></w:r><w:r><w:fldChar "
                               "w:fldCharType=\"separate\"/></w:r>" + NotesRun("t") + "</w:p><w:p>" +
             NotesRun("x") + "</w:p><w:p/></w:footnote><w:footnote w:id=\"2\"><w:p>" + NotesRun("y") +
             "<w:bookmarkStart w:id=\"7\" w:name=\"n\"/></w:p></w:footnote></w:footnotes>"}},
       5},
      {"header with fields and an empty footer",
       "<w:p>" + NotesRun("body") + "</w:p>" + sectionWithHeaders,
       {headerRels,
        {"word/header1.xml", "", "<w:hdr" + ns + "><w:p>" + NotesField("PAGE", NotesRun("1")) + "</w:p><w:p>" +
                                     NotesRun("h") + "<w:fldSimple w:instr=\"NUMPAGES\"/></w:p><w:p/></w:hdr>"},
        {"word/header2.xml", "", "<w:ftr" + ns + "><w:p/></w:ftr>"}},
       3},
      {"header with an open field and a footer of no paragraph",
       "<w:p>" + NotesRun("body") + "</w:p>" + sectionWithHeaders,
       {headerRels,
        {"word/header1.xml", "", "<w:hdr" + ns + "><w:p>" + NotesRun("h") + "</w:p><w:p><w:r><w:fldChar "
                                 "w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                                 "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r></w:p></w:hdr>"},
        {"word/header2.xml", "", "<w:ftr" + ns + "><w:bookmarkStart w:id=\"9\" w:name=\"z\"/></w:ftr>"}},
       2},
      {"text boxes, one empty and one of a bookmark's start only",
       "<w:p>" + NotesRun("before") + box + "<w:p><w:fldSimple w:instr=\"PAGE\">" + NotesRun("1") +
           "</w:fldSimple></w:p><w:p><w:bookmarkStart w:id=\"4\" w:name=\"b\"/>" + NotesRun("box2") +
           "<w:bookmarkEnd w:id=\"4\"/></w:p>" + boxEnd + NotesRun("after") + "</w:p><w:p>" +
           "<w:fldSimple w:instr=\"PAGE\">" + box + "<w:p/>" + boxEnd + "</w:fldSimple></w:p><w:p>" +
           NotesRun("plain") + box + "<w:bookmarkStart w:id=\"5\" w:name=\"inbox\"/>" + boxEnd + "</w:p><w:p>" +
           NotesRun("z") + "<w:bookmarkEnd w:id=\"5\"/></w:p>",
       {}, 4},
      {"field open at the end", "<w:p>" + NotesRun("a") + "</w:p><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/>"
                                "</w:r><w:r><w:instrText>TOC</w:instrText></w:r><w:r><w:fldChar "
                                "w:fldCharType=\"separate\"/></w:r>" + NotesRun("b") + "</w:p><w:p/>",
       {}, 1},
  };
  for (const auto& c : cases) {
    // The rows are const, so the main part is added to a copy of the row's own parts.
    std::vector<TDocxPart> parts = c.parts;
    parts.push_back(DocxMainPart(c.body));
    // A new document for each row, so that no index entries or notes carry over from the row
    // before.
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    // A failed load ends the whole test, since there would be no index to check; the row's name in
    // the message tells which markup was refused.
    ASSERT_TRUE(probe_.Load(doc, MakeDocx(parts), fcDocx)) << c.name;
    ExpectNotesServedTheLoad(doc, probe_, c.name, c.entries);
  }
}

// Every DOCX file of the fixtures and fuzz seeds, and the DOCX written from every RTF file there:
// the index the load builds from its notes is the one the whole text gives, right after the
// first read and at the end of the load.
TEST_F(DocxFieldMarkNotesTest, CorpusIndexEqualsWholeRead) {
  // The two extensions take different ways to the same check: a .docx is loaded as it is, an .rtf
  // is first turned into DOCX by our writer.
  const std::vector<std::filesystem::path> files = FieldMarkNotesCorpus({".docx", ".rtf"});
  // The counters do not compare anything themselves. They show at the end that enough files got
  // far enough for the comparisons to mean something.
  int32_t read = 0;
  int32_t withFields = 0;
  int32_t served = 0;
  for (const std::filesystem::path& file : files) {
    std::string bytes = ReadFile(file.string());
    if (file.extension() == ".rtf") {
      // The RTF is read into a document of its own and written out again; only the resulting bytes
      // go on, so the DOCX load below starts from an empty document. An RTF that does not load, or
      // gives no bytes, is skipped and not counted.
      TDoc source(true);
      if (!LoadMemory(source, bytes, fcRtf)) continue;
      bytes = WriteDocxBytes(source);
      if (bytes.empty()) continue;
    }
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    // A file the reader refuses is passed over, not failed. Fuzz seeds need not be valid
    // documents, and the count of files read guards against too many refusals.
    if (!probe_.Load(doc, bytes, fcDocx)) continue;
    ++read;
    // The file's path goes along to name the culprit on a mismatch. A document that was never
    // indexed stays in the count of files read but adds to neither count below.
    if (!ExpectIndexWholeAfterLoad(doc, probe_, file.string())) continue;  // never indexed
    if (doc.FieldEntries.Count() > 0) ++withFields;
    // NotedReads above zero means that the index was read from the notes at least once, rather
    // than by whole reads only.
    if (doc.FieldIndexEdits.NotedReads > 0) ++served;
  }
  // The floors are fixed numbers, so removing fixtures or seeds can fail the test with no change
  // in the reader.
  EXPECT_GE(read, 50);
  EXPECT_GE(withFields, 10);
  // At least half of the files read, rounded down, must have used the notes: 61 read files ask for
  // 30. Without this, a reader that never noted anything would still pass, since whole reads
  // always agree with themselves.
  EXPECT_GE(served, read / 2);
}

}  // namespace
}  // namespace qv::test
