// The DOCX reader's body: paragraphs and their marks, runs and breaks, text, fields,
// hyperlinks, bookmarks, pictures, notes, headers and footers, text boxes and sections.
#include <gtest/gtest.h>

#include "DocxTestSupport.h"
#include "document/model/DocPictures.h"

namespace qv {
namespace {

using test::DocxMainPart;
using test::DocxRels;
using test::DocxStylesPart;
using test::MakeDocx;
using test::TDocxPart;

// A PNG signature and header of the size (the image data is never decoded here).
std::string DocxTestPng(uint32_t width, uint32_t height) {
  // The bytes follow the PNG layout of a signature and then chunks, each made of a length, a type,
  // its data and a checksum.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // PNG numbers have their highest byte first, so a width of 96 is written as 00 00 00 60.
  auto put32 = [&png](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  };
  // The length counts only the data of the header chunk: 4 bytes of width, 4 of height and the 5
  // below.
  put32(13);
  png += "IHDR";
  put32(width);
  put32(height);
  // The explicit length is needed because the literal holds zero bytes; without it the string
  // would end after two bytes and the chunk would be shorter than its stated 13.
  png += std::string("\x08\x02\x00\x00\x00", 5);
  // The first zero fills the header's checksum field and the second is the length of the empty
  // IEND chunk. No chunk gives a resolution, so the tests count on 96 dpi, where 96 pixels are one
  // inch or 1440 twips.
  put32(0);
  put32(0);
  png += "IEND";
  put32(0xAE426082);
  return png;
}

// Relationship targets are resolved from this part's folder, so "media/one.png" names the part
// "word/media/one.png".
const char* const kDocRels = "word/document.xml";

// Builds a package around a body, loads it and looks into the encoded paragraphs. A paragraph is
// seen in two measures: byte offsets in Text, where a tag takes kTagSize bytes, and positions in
// Codes, where a zero-width tag takes no place. MarkAt turns the first into the second, and
// FieldResult relies on that to cut a result out of Codes.
class DocxBodyTest : public test::DocxReadFixture {
 protected:
  // The extra parts are taken by value so the main part can be added to them. The main part ends
  // up last in the package, and the caller owns the document returned.
  std::unique_ptr<TDoc> Body(const std::string& body, std::vector<TDocxPart> more = {}) {
    more.push_back(DocxMainPart(body));
    return ReadDocx(MakeDocx(more));
  }
  // Entries come in the order of the document's field list, which the tests index directly. The
  // pointers belong to the document and are good only as long as it lives.
  static std::vector<TField*> FieldsOf(const TDoc& doc, int32_t entryType) {
    std::vector<TField*> out;
    for (int32_t i = 0; i < doc.Fields.Count(); ++i)
      if (auto* f = doc.Fields.GetAs<TField>(i); f && f->EntryType == entryType) out.push_back(f);
    return out;
  }
  // The paragraph and tag position of a field mark; {-1, -1} when none.
  static std::pair<int32_t, int32_t> MarkAt(const TDoc& doc, uint8_t code, const TField& field) {
    // The search goes through the paragraphs of notes and headers too, since these follow the main
    // text in the same list.
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      const TPar& par = *doc.Par(p);
      const uint8_t* t = par.Text.Data();
      for (int32_t at = 0, pos = 0; at < par.Text.Count();) {
        // A zero byte opens a tag only if a whole tag still fits; otherwise it counts as a
        // character, which keeps the reads below inside the text.
        if (t[at] == 0 && at + kTagSize <= par.Text.Count()) {
          // Several fields can have marks of the same code, so the handle in the tag decides. The
          // test comes before the position moves on, so the position returned is the mark's own:
          // after "a" and a zero-width formatting tag it is 1.
          if (t[at + 1] == code && TagValue(t + at) == field.Handle()) return {p, pos};
          if (!IsZeroWidthTag(t[at + 1])) ++pos;
          // The whole tag is stepped over, or the bytes of its value would be counted as
          // characters or taken for another tag.
          at += kTagSize;
        } else {
          ++pos;
          ++at;
        }
      }
    }
    return {-1, -1};
  }
  // The positions between a field's marks: characters as they are, "<cN>" for the codes.
  static std::string FieldResult(const TDoc& doc, const TField& field) {
    const auto [p1, start] = MarkAt(doc, tcFieldStart, field);
    const auto [p2, end] = MarkAt(doc, tcFieldEnd, field);
    // A start that was not found and marks in different paragraphs both give "<apart>", a text no
    // expected result uses, so the comparison fails readably instead of reading Codes with a wrong
    // range.
    if (p1 < 0 || p1 != p2) return "<apart>";
    const TPar& par = *doc.Par(p1);
    std::string out;
    // The end position is not included. For "a" followed by a field whose result is "7", the start
    // is 1 and the end 2, so only the "7" is copied.
    for (int32_t i = start; i < end; ++i) {
      const uint8_t c = par.Codes.Data()[i];
      out += c >= 32 ? std::string(1, static_cast<char>(c)) : "<c" + std::to_string(c) + ">";
    }
    return out;
  }
  static bool HasAttrTag(const TPar& par, int32_t attr, int32_t value) {
    const uint8_t* t = par.Text.Data();
    // Tries each byte offset instead of walking from tag to tag, and asks for the opening zero,
    // the attribute code, a 1 at byte 7 and the value together. It tells only that the tag occurs
    // somewhere in the paragraph, not which characters it covers; a false result means it occurs
    // nowhere.
    for (int32_t at = 0; at + kTagSize <= par.Text.Count(); ++at)
      if (t[at] == 0 && t[at + 7] == 1 && t[at + 1] == attr && TagValue(t + at) == static_cast<uint32_t>(value))
        return true;
    return false;
  }
};

TEST_F(DocxBodyTest, ParagraphsRunsAndBreaks) {
  // The content control and the insertion mark around the second paragraph add nothing of their
  // own; the text inside them reads as plain body text.
  auto doc = Body(
      "<w:p><w:r><w:t>One</w:t><w:tab/><w:t>two</w:t><w:br/><w:t>x</w:t><w:br w:type=\"page\"/>"
      "<w:br w:type=\"column\"/><w:noBreakHyphen/><w:softHyphen/></w:r></w:p>"
      "<w:sdt><w:sdtContent><w:p><w:ins><w:r><w:t xml:space=\"preserve\">a\u00a0b\u2013c</w:t></w:r></w:ins></w:p>"
      "</w:sdtContent></w:sdt><w:p/>");
  // Dump shows positions by a name or as "<cN>" and the paragraph's end as "|". The no-break
  // hyphen comes out as code 13 and the soft hyphen as code 16, and the empty paragraph still has
  // its end.
  const std::vector<std::string> expected = {"One<tab>two<line>x<page><col><c13><c16>|",
                                             "a<nbsp>b<en>c|", "|"};
  EXPECT_EQ(test::Dump(*doc), expected);
}

TEST_F(DocxBodyTest, EmptyParagraphCarriesItsStyleAndMark) {
  auto doc = Body("<w:p><w:pPr><w:pStyle w:val=\"Loud\"/><w:jc w:val=\"center\"/></w:pPr></w:p>",
                  {DocxStylesPart("<w:style w:type=\"paragraph\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/>"
                                  "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>")});
  // The paragraph has no run, so the style's bold and size can only be found on the paragraph
  // mark. The size is kept in the unit of w:sz, 32 as written, and centred alignment is 1.
  ASSERT_GE(doc->ParCount(), 1);
  const TPar& par = *doc->Par(0);
  EXPECT_EQ(test::Dump(*doc)[0], "|");
  EXPECT_TRUE(HasAttrTag(par, caBold, 1));
  EXPECT_TRUE(HasAttrTag(par, caSize, 32));
  EXPECT_EQ(par.Format[paAlignment], 1);
  EXPECT_EQ(par.Format[paStyle], doc->Styles->FindByName("Loud"));
}

TEST_F(DocxBodyTest, PageBreaksOnlyInTheMainTextOutsideTables) {
  auto doc = Body(
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>c</w:t>"
      "<w:br w:type=\"page\"/></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:r><w:t>m</w:t><w:footnoteReference w:id=\"2\"/></w:r></w:p>",
      {{"word/footnotes.xml", "wordprocessingml.footnotes+xml",
        std::string("<w:footnotes") + test::kDocxNs + "><w:footnote w:id=\"2\"><w:p><w:r><w:t>f</w:t>"
        "<w:br w:type=\"page\"/></w:r></w:p></w:footnote></w:footnotes>"}});
  // The page break turns into a line break in the cell and in the footnote. "<c4>" ends the cell
  // and "<c5>" is the row's end, which takes a paragraph of its own; the footnote's text comes
  // after the main text and is therefore the last entry.
  const auto dump = test::Dump(*doc);
  ASSERT_GE(dump.size(), 4u);
  EXPECT_EQ(dump[0], "c<line><c4>");
  EXPECT_EQ(dump[1], "<c5>");
  EXPECT_EQ(dump[2], "m<c17>|");
  EXPECT_EQ(dump.back(), "f<line>|");
}

TEST_F(DocxBodyTest, ComplexFields) {
  // Runs, the number of fields made, the first field's result.
  const char* begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  const char* separate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const char* end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  const std::string page = "<w:r><w:instrText> PAGE </w:instrText></w:r>";
  const std::string nested = std::string(begin) + "<w:r><w:instrText>REF a</w:instrText></w:r>" + end;
  // The second and third columns show two kinds of emptiness: without a separator the field has no
  // result at all, and with a separator but nothing after it the result is a single blank. An
  // unknown instruction makes no field.
  const std::string cases[][3] = {
      {std::string(begin) + page + end, "1", ""},
      {std::string(begin) + page + separate + end, "1", " "},
      {std::string(begin) + page + separate + "<w:r><w:t>7</w:t></w:r>" + end, "1", "7"},
      {std::string(begin) + "<w:r><w:instrText>NOSUCHFIELD</w:instrText></w:r>" + separate + "<w:r><w:t>7</w:t></w:r>" + end, "0", ""},
      // A field in another's instruction is no field of its own.
      {std::string(begin) + page + nested + separate + "<w:r><w:t>3</w:t></w:r>" + end, "1", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    auto doc = Body("<w:p><w:r><w:t>a</w:t></w:r>" + c[0] + "</w:p>");
    const auto fields = FieldsOf(*doc, etField);
    ASSERT_EQ(std::to_string(fields.size()), c[1]);
    if (!fields.empty()) {
      // One code serves for all the cases, since those that make a field all make a PAGE field.
      // This includes the one with a whole REF field inside its instruction, which must not change
      // the outer field's kind.
      EXPECT_EQ(fields[0]->FieldCode, kFieldPage);
      EXPECT_EQ(FieldResult(*doc, *fields[0]), c[2]);
    }
    EXPECT_EQ(doc->ParCount(), 1);
  }
}

TEST_F(DocxBodyTest, FieldNestingBeyondTheLimitMakesNoField) {
  std::string runs;
  // Each field opens after the separator of the one before, so they are nested in results and not
  // in instructions.
  for (int i = 0; i < 40; ++i)
    runs += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
            "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  runs += "<w:r><w:t>x</w:t></w:r>";
  // There is an end for each of the 40 starts, also for those beyond the limit. The reader has to
  // pair these too, or the field that follows would be taken as still nested.
  for (int i = 0; i < 40; ++i) runs += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  // After the balanced ends a new field is read as usual.
  runs += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  auto doc = Body("<w:p>" + runs + "</w:p>");
  // Sixteen of the 40 nested fields are made, and the field after them is the seventeenth.
  EXPECT_EQ(FieldsOf(*doc, etField).size(), 17u);
  // The instructions of the fields beyond the limit must not turn up as text; only the innermost
  // result does, and the last field has no separator and so adds nothing.
  EXPECT_EQ(test::Dump(*doc)[0], "x|");
}

TEST_F(DocxBodyTest, SimpleFieldsHyperlinksAndPageNumbers) {
  auto doc = Body(
      "<w:p><w:fldSimple w:instr=\" PAGE \"/><w:hyperlink r:id=\"rId9\" w:tooltip=\"tip\"/>"
      "<w:hyperlink w:anchor=\"here\"><w:r><w:t>go</w:t></w:r></w:hyperlink><w:r><w:pgNum/></w:r></w:p>",
      {DocxRels(kDocRels, "<Relationship Id=\"rId9\" Target=\"http://x.org/\" TargetMode=\"External\"/>")});
  const auto fields = FieldsOf(*doc, etField);
  // The fields come in the order of the markup: the simple field, the two links and the page
  // number element. The first two are empty elements and get a blank as their result, so there is
  // a position for the field to cover.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0]->FieldCode, kFieldPage);
  EXPECT_EQ(FieldResult(*doc, *fields[0]), " ");
  EXPECT_EQ(fields[1]->FieldCode, kFieldHyperlink);
  // Address and tooltip are looked for inside the instruction, which leaves its switches and their
  // order open; only the page number's instruction is compared as a whole.
  EXPECT_NE(fields[1]->Instruction.find(u"http://x.org/"), std::u16string::npos);
  EXPECT_NE(fields[1]->Instruction.find(u"tip"), std::u16string::npos);
  EXPECT_EQ(FieldResult(*doc, *fields[1]), " ");
  EXPECT_NE(fields[2]->Instruction.find(u"here"), std::u16string::npos);
  EXPECT_EQ(FieldResult(*doc, *fields[2]), "go");
  EXPECT_EQ(fields[3]->Instruction, u"PAGE");
  EXPECT_EQ(FieldResult(*doc, *fields[3]), "1");
}

TEST_F(DocxBodyTest, BookmarkEnds) {
  // Starts and ends are paired by id, but a bookmark is known by its name, so the fourth
  // paragraph's "a" is a duplicate in spite of its new id. The first bookmark's end stands before
  // any text of the second paragraph, and the third paragraph has both marks and no text.
  auto doc = Body(
      "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"a\"/><w:r><w:t>one</w:t></w:r></w:p>"
      "<w:p><w:bookmarkEnd w:id=\"1\"/><w:r><w:t>two</w:t></w:r></w:p>"
      "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"b\"/><w:bookmarkEnd w:id=\"2\"/></w:p>"
      "<w:p><w:bookmarkStart w:id=\"3\" w:name=\"a\"/><w:r><w:t>dup</w:t></w:r><w:bookmarkEnd w:id=\"3\"/></w:p>");
  const auto marks = FieldsOf(*doc, etBookmark);
  ASSERT_EQ(marks.size(), 2u);  // the second "a" is passed over
  EXPECT_EQ(marks[0]->Instruction, u"a");
  EXPECT_EQ(MarkAt(*doc, tcFieldEnd, *marks[0]).first, 0);  // the end of the paragraph before
  EXPECT_EQ(MarkAt(*doc, tcFieldStart, *marks[1]).first, 2);
  EXPECT_EQ(MarkAt(*doc, tcFieldEnd, *marks[1]).first, 2);  // the same empty paragraph
}

TEST_F(DocxBodyTest, PicturesEmbeddedLinkedAndClimbing) {
  const std::string inlinePic =
      "<w:r><w:drawing><wp:inline><wp:extent cx=\"457200\" cy=\"1828800\"/><!-- qvr:zoomToFitPage=1 -->"
      "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"%s\"/></pic:blipFill></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  auto pic = [&inlinePic](const char* id) {
    // The replacement changes the string in place, so each call works on a copy and the pattern
    // keeps its "%s" for the next picture.
    std::string s = inlinePic;
    return s.replace(s.find("%s"), 2, id);
  };
  // Four relationships, four outcomes: an embedded part, an external file, a target that climbs
  // above the package's root, and an id that is not defined. The part "one.png" at the root is
  // there so that a reader which just dropped the surplus ".." would find a picture and give a
  // second object.
  auto doc = Body("<w:p>" + pic("rImg") + pic("rOut") + pic("rUp") + pic("rNone") + "</w:p>",
                  {DocxRels(kDocRels,
                            "<Relationship Id=\"rImg\" Target=\"media/one.png\"/>"
                            "<Relationship Id=\"rOut\" Target=\"file:///C:/My%20Pictures/a.png\" TargetMode=\"External\"/>"
                            "<Relationship Id=\"rUp\" Target=\"../../one.png\"/>"),
                   {"word/media/one.png", "", DocxTestPng(96, 96)},
                   {"one.png", "", DocxTestPng(96, 96)}});
  ASSERT_EQ(doc->Objects.Count(), 1);
  const auto* picture = doc->Objects.GetAs<TDocObject>(0);
  // The bitmap is 96 pixels or 1440 twips wide. The extent of 457200 EMU is half an inch, 720
  // twips, hence 50 %; 1828800 EMU is two inches, 2880 twips, hence 200 %.
  ASSERT_EQ(picture->Format.Width, 1440);
  EXPECT_EQ(picture->Format.ScaleX, 50);
  EXPECT_EQ(picture->Format.ScaleY, 200);
  // This setting comes from the comment item inside wp:inline, not from an element.
  EXPECT_EQ(picture->Format.FitToPage, 1);
  EXPECT_FALSE(picture->PictureFile().empty());
  const auto fields = FieldsOf(*doc, etField);
  // Only the external picture becomes a field, with "%20" in its target turned into a blank. The
  // dump below has one object and the blank of that field's result, so the other two pictures
  // leave nothing.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]->FieldCode, kFieldIncludePicture);
  EXPECT_EQ(fields[0]->Instruction, u"INCLUDEPICTURE \"file:///C:/My Pictures/a.png\"");
  EXPECT_EQ(FieldResult(*doc, *fields[0]), " ");
  EXPECT_EQ(test::Dump(*doc)[0], "<c10> |");
}

// A picture keeps the size it is shown at also where that is more than ten times, or less than
// a hundredth of, the size of its bitmap.
TEST_F(DocxBodyTest, PictureKeepsItsShownSizeBeyondTheScaleRange) {
  struct TCase {
    uint32_t Pixels;           // square bitmap, 96 dpi: 15 twips a pixel
    int32_t Cx, Cy;            // shown, EMU
    int32_t Width, Height;     // shown, twips
  } const cases[] = {
      {4, 457200, 342900, 720, 540},    // 12 and 9 times its 60 twips
      {96, 457200, 1828800, 720, 2880}, // 50 % and 200 %: scaled as written
      {960, 6350, 12700, 10, 20},       // below 1 %
      {4, 25400, 457200, 40, 720},      // one side within range, the other beyond
  };
  for (const TCase& c : cases) {
    // A twip is 635 EMU, so 457200 gives 720 and 6350 gives 10.
    SCOPED_TRACE(std::to_string(c.Pixels) + " px at " + std::to_string(c.Cx) + "x" + std::to_string(c.Cy));
    auto doc = Body("<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + std::to_string(c.Cx) + "\" cy=\"" +
                        std::to_string(c.Cy) +
                        "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rImg\"/>"
                        "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>",
                    {DocxRels(kDocRels, "<Relationship Id=\"rImg\" Target=\"media/one.png\"/>"),
                     {"word/media/one.png", "", DocxTestPng(c.Pixels, c.Pixels)}});
    ASSERT_EQ(doc->Objects.Count(), 1);
    const TDocObjFormatParams& f = doc->Objects.GetAs<TDocObject>(0)->Format;
    // Only the product of size and scale is checked, so the reader may carry the shown size in
    // either. The 960 pixel bitmap is 14400 twips wide and shown at 10, which is less than a tenth
    // of a percent; a whole percentage of the original width could not express it.
    EXPECT_EQ(f.Width * f.ScaleX / 100, c.Width);
    EXPECT_EQ(f.Height * f.ScaleY / 100, c.Height);
  }
}

TEST_F(DocxBodyTest, VmlPicturesAndHorizontalLines) {
  // Both sides of the first shape are one inch, written once in inches and once in points, and so
  // match the 96 pixel bitmap at 100 %. The second is half an inch by one and a half, hence 50 and
  // 150.
  auto doc = Body(
      "<w:p><w:r><w:pict><v:shape style=\"width:1in; height:72pt\"><v:imagedata r:id=\"rImg\"/>"
      "<o:lock aspectratio=\"t\"/></v:shape></w:pict></w:r>"
      "<w:r><w:pict><v:shape style=\"width:0.5in;height:1.5in\"><v:imagedata r:id=\"rImg\"/></v:shape></w:pict></w:r>"
      "<w:r><w:pict><v:rect o:hr=\"t\" o:hrpct=\"500\" o:hralign=\"center\" fillcolor=\"#102030\"/></w:pict></w:r></w:p>",
      {DocxRels(kDocRels, "<Relationship Id=\"rImg\" Target=\"media/one.png\"/>"),
       {"word/media/one.png", "", DocxTestPng(96, 96)}});
  ASSERT_EQ(doc->Objects.Count(), 3);
  const auto* first = doc->Objects.GetAs<TDocObject>(0);
  EXPECT_EQ(first->Format.ScaleX, 100);
  EXPECT_EQ(first->Format.ScaleY, 100);
  EXPECT_EQ(first->Format.GetProperty(spidLockAspectRatio), 1);
  const auto* second = doc->Objects.GetAs<TDocObject>(1);
  EXPECT_EQ(second->Format.ScaleX, 50);
  EXPECT_EQ(second->Format.ScaleY, 150);
  // The horizontal line has no image, yet it is an object in the list and takes the same code 10
  // in the text as the pictures.
  const auto* line = doc->Objects.GetAs<TDocObject>(2);
  EXPECT_TRUE(line->IsHorizontalRule());
  EXPECT_EQ(line->Format.GetProperty(spidPercentHR), 500);
  EXPECT_EQ(line->Format.GetProperty(spidAlignHR), 1);
  // Colours are stored with red in the lowest byte, so #102030 is read back as 0x302010.
  EXPECT_EQ(line->Format.GetProperty(spidFillColor), 0x302010);
  EXPECT_EQ(test::Dump(*doc)[0], "<c10><c10><c10>|");
}

TEST_F(DocxBodyTest, NotesWithAutomaticAndCustomMarks) {
  auto doc = Body(
      "<w:p><w:r><w:t>a</w:t><w:footnoteReference w:id=\"1\"/></w:r>"
      "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t></w:r>"
      "<w:r><w:endnoteReference w:id=\"5\"/></w:r><w:r><w:footnoteReference w:id=\"404\"/></w:r></w:p>",
      {{"word/footnotes.xml", "wordprocessingml.footnotes+xml",
        std::string("<w:footnotes") + test::kDocxNs + "><w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/>"
        "<w:t>note</w:t></w:r></w:p></w:footnote><w:footnote w:id=\"2\"><w:p><w:r><w:t>two</w:t>"
        "</w:r></w:p></w:footnote></w:footnotes>"},
       {"word/endnotes.xml", "wordprocessingml.endnotes+xml",
        std::string("<w:endnotes") + test::kDocxNs + "><w:endnote w:id=\"5\"><w:p><w:r><w:t>end</w:t></w:r></w:p>"
        "<w:p/></w:endnote></w:endnotes>"}});
  const auto refs = FieldsOf(*doc, etNoteReference);
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs[0]->Automatic, 1);
  EXPECT_EQ(refs[1]->Automatic, 0);
  // An automatic reference covers the note mark, code 17, while a custom one covers the text that
  // follows it in the run.
  EXPECT_EQ(FieldResult(*doc, *refs[0]), "<c17>");
  EXPECT_EQ(FieldResult(*doc, *refs[1]), "*");
  EXPECT_EQ(doc->StoryCounts[1], 3);  // two footnotes and the missing one
  EXPECT_EQ(doc->StoryCounts[2], 2);
  const auto dump = test::Dump(*doc);
  // The stories lie one after another: the main text, then footnotes, then endnotes. The main
  // count is thus the index of the first footnote paragraph, and 3 footnote and 2 endnote
  // paragraphs make up the 5 asserted.
  const size_t main = static_cast<size_t>(doc->StoryCounts[0]);
  ASSERT_EQ(dump.size(), main + 5);
  EXPECT_EQ(dump[0], "a<c17>*<c17><c17>|");
  EXPECT_EQ(dump[main], "<c17>note|");
  EXPECT_EQ(dump[main + 1], "two|");
  // The reference to id 404 still gets a note, with a blank as its text, placed after the other
  // footnotes though it is referenced after the endnote.
  EXPECT_EQ(dump[main + 2], " |");
  EXPECT_EQ(dump[main + 3], "end|");
  const auto texts = FieldsOf(*doc, etNoteText);
  ASSERT_EQ(texts.size(), 4u);
  // Note fields follow the order of the references, unlike the paragraphs above, so the endnote is
  // third here and the note for id 404 fourth.
  EXPECT_EQ(texts[2]->IsEndnote, 1);
  // Reference and note text point at each other, and both directions have to be set.
  EXPECT_EQ(texts[0]->RefMarkField(), refs[0]);
  EXPECT_EQ(refs[0]->NoteTextField(), texts[0]);
}

TEST_F(DocxBodyTest, SectionsWithHeadersAndBreakKinds) {
  const std::string header = std::string("<w:hdr") + test::kDocxNs + "><w:p><w:r><w:t>head</w:t></w:r></w:p></w:hdr>";
  auto doc = Body(
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/>"
      "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/><w:noEndnote/></w:sectPr></w:pPr>"
      "<w:r><w:t>one</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>two</w:t></w:r></w:p>"
      "<w:sectPr><w:type w:val=\"continuous\"/><w:footerReference w:type=\"first\" r:id=\"rH\"/>"
      "<w:pgMar w:top=\"-1000\" w:left=\"720\"/><w:cols w:num=\"2\" w:space=\"360\"/><w:titlePg/>"
      "<w:noEndnote w:val=\"0\"/></w:sectPr>",
      {DocxRels(kDocRels, "<Relationship Id=\"rH\" Target=\"header1.xml\"/>"),
       {"word/header1.xml", "", header}});
  ASSERT_EQ(doc->SectionCount(), 2);
  const TSection& first = *doc->SectionAt(0);
  const TSection& second = *doc->SectionAt(1);
  // The break kind is kept with the section before the break, so the "continuous" written in the
  // second section's properties is found on the first.
  EXPECT_EQ(first.Format.BreakKind, sbContinuous);
  // Slot 1 takes the default header and slot 5 the first page's footer; zero means none. The same
  // part serves both references, once as a header and once as a footer.
  EXPECT_NE(first.HeaderFooters[1], 0u);
  EXPECT_EQ(first.HeaderFooters[5], 0u);
  EXPECT_EQ(first.PageSetup.Landscape, 1);
  EXPECT_EQ(first.PageSetup.PageWidth, 15840);
  EXPECT_NE(second.HeaderFooters[5], 0u);
  // The negative top margin is stored without its sign.
  EXPECT_EQ(second.PageSetup.MarginTop, 1000);
  EXPECT_EQ(second.PageSetup.MarginLeft, 720);
  EXPECT_EQ(second.Format.ColumnCount, 2);
  EXPECT_EQ(second.Format.ColumnSpacing, 360);
  EXPECT_EQ(second.PageSetup.TitlePage, 1);
  // The element without a value switches the setting on, and only the value "0" switches it off.
  EXPECT_EQ(first.PageSetup.SuppressEndnotes, 1);
  EXPECT_EQ(second.PageSetup.SuppressEndnotes, 0);
  EXPECT_EQ(doc->StoryCounts[3], 2);  // the header read once for each reference
  const auto dump = test::Dump(*doc);
  EXPECT_EQ(dump[0], "one<sect>");
  EXPECT_EQ(dump[1], "two|");
  EXPECT_EQ(dump.back(), "head|");
}

// A header part loaded in the middle of the body (by the first paragraph's section) leaves the
// blocks after it read as before: their text trimmed, their attributes in place.
TEST_F(DocxBodyTest, BlocksAfterAPartLoadedMidBodyReadAsBefore) {
  // The header has an alignment and blanks around its text, differing from the body's next
  // paragraph in both, so anything of it that leaked into the blocks after it would show.
  const std::string header = std::string("<w:hdr") + test::kDocxNs +
                             "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t> head </w:t></w:r></w:p></w:hdr>";
  auto doc = Body(
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/></w:sectPr></w:pPr>"
      "<w:r><w:t>one</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>  two  </w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\"> three </w:t></w:r></w:p>",
      {DocxRels(kDocRels, "<Relationship Id=\"rH\" Target=\"header1.xml\"/>"),
       {"word/header1.xml", "", header}});
  const auto dump = test::Dump(*doc);
  // Three body paragraphs and the header's one. The blanks around "two" go and those around
  // "three" stay, as only the latter asks for it; the header's paragraph is the last in the
  // document.
  ASSERT_GE(dump.size(), 4u);
  EXPECT_EQ(dump[0], "one<sect>");
  EXPECT_EQ(dump[1], "two|");
  EXPECT_EQ(dump[2], " three |");
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 2);
  EXPECT_EQ(dump.back(), "head|");
  EXPECT_EQ(doc->Par(doc->ParCount() - 1)->Format[paAlignment], 1);
}

TEST_F(DocxBodyTest, TextBoxTextStandsInTheFlow) {
  auto doc = Body(
      "<w:p><w:r><w:t>before</w:t><mc:AlternateContent><mc:Choice><w:drawing/></mc:Choice><mc:Fallback>"
      "<w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>box1</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>box2</w:t></w:r></w:p></w:txbxContent>"
      "</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent><w:t>after</w:t></w:r></w:p>");
  // The box's first paragraph goes on in the paragraph already begun, whose end is then that of
  // "box1", and the text after the box starts a new one. The empty drawing in the Choice branch
  // yields nothing.
  const std::vector<std::string> expected = {"beforebox1|", "box2|", "after|"};
  EXPECT_EQ(test::Dump(*doc), expected);
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 2);
  // Paragraphs opened from inside another one must leave each Index equal to its place in the
  // list.
  for (int32_t p = 0; p < doc->ParCount(); ++p) EXPECT_EQ(doc->Par(p)->Index, p);
}

TEST_F(DocxBodyTest, CharacterStylesAndSymbols) {
  auto doc = Body(
      "<w:p><w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>s</w:t></w:r>"
      "<w:r><w:sym w:font=\"Symbol\" w:char=\"F061\"/><w:sym w:char=\"41\"/></w:r></w:p>",
      {DocxStylesPart("<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/>"
                      "<w:rPr><w:b/><w:i w:val=\"0\"/></w:rPr></w:style>")});
  const TPar& par = *doc->Par(0);
  // The style's bold is found as a tag in the text itself, beside the tag naming the style.
  EXPECT_TRUE(HasAttrTag(par, caBold, 1));
  EXPECT_TRUE(HasAttrTag(par, caCharStyle, 0));  // the reader's index of the character style
  // The symbol with a font keeps its character F061; the one without a font leaves nothing.
  EXPECT_EQ(test::Dump(*doc)[0], "s<U+F061>|");
}

// Run and paragraph property blocks that repeat byte for byte are read once and kept; a
// document of repeated blocks reads as the same document whose blocks all differ in their
// bytes (blanks before the ">" of each start tag), whatever surrounds them: character styles,
// a table style's run and paragraph properties under the cells' own, fonts, East Asian font
// choices made before and after the East Asian font is known, tabs and section ends.
TEST_F(DocxBodyTest, RepeatedPropertyBlocksReadAsUniqueOnes) {
  // The blocks are chosen so that a result kept for one would be wrong for another: the same size
  // with and without a style, a font name in two spellings, an East Asian hint met before any East
  // Asian font is named, and an empty block.
  const std::string runProps[] = {
      "<w:rPr><w:sz w:val=\"24\"/></w:rPr>",
      "<w:rPr><w:rStyle w:val=\"Strong\"/><w:sz w:val=\"24\"/></w:rPr>",
      "<w:rPr><w:rFonts w:ascii=\"Arial\"/><w:b w:val=\"0\"/></w:rPr>",
      "<w:rPr><w:rFonts w:ascii=\"arial\"/><w:i/></w:rPr>",
      "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>",
      "<w:rPr><w:rFonts w:eastAsia=\"SimSun\"/><w:color w:val=\"FF0000\"/></w:rPr>",
      "<w:rPr></w:rPr>",
  };
  const std::string parProps[] = {
      "<w:pPr><w:jc w:val=\"center\"/><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:pPr>",
      "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:pPr>",
      "<w:pPr><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:pPr>",
      "<w:pPr><w:cnfStyle w:val=\"100000000000\"/></w:pPr>",
  };
  // Paragraphs of every run block after every paragraph block, twice over, the second time in
  // a table cell as well.
  std::string paragraphs;
  for (const std::string& par : parProps) {
    paragraphs += "<w:p>" + par;
    for (const std::string& run : runProps) paragraphs += "<w:r>" + run + "<w:t>w\xE4\xB8\xADx </w:t></w:r>";
    // A block met again right after itself, and after one other.
    for (const int k : {0, 0, 2, 0, 2, 1, 1})
      paragraphs += "<w:r>" + runProps[k] + "<w:t>y</w:t></w:r>";
    paragraphs += "</w:p>";
  }
  // The same paragraphs come before, inside and after a table whose style sets italics, a size and
  // an alignment. What was kept outside must not be used in the cells, nor the reverse.
  const std::string body = paragraphs + paragraphs +
                           "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
                           "</w:tblGrid><w:tr><w:trPr><w:cnfStyle w:val=\"100000000000\"/></w:trPr><w:tc>" +
                           paragraphs + "</w:tc></w:tr></w:tbl>" + paragraphs;
  std::string unique;
  int32_t blanks = 0;
  for (size_t at = 0; at < body.size();) {
    const bool block = body.compare(at, 7, "<w:rPr>") == 0 || body.compare(at, 7, "<w:pPr>") == 0;
    if (!block) {
      unique += body[at++];
      continue;
    }
    // The first six characters are the tag without its ">", and the counter adds one more blank
    // each time: the first block opens with one blank, the second with two. No two start tags are
    // alike, so no block can be taken for an earlier one, while the XML means the same.
    unique += body.substr(at, 6) + std::string(static_cast<size_t>(++blanks), ' ') + ">";
    at += 7;
  }
  const std::vector<TDocxPart> styles = {DocxStylesPart(
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:rPr><w:i/><w:sz w:val=\"30\"/></w:rPr>"
      "<w:pPr><w:jc w:val=\"right\"/></w:pPr><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr>"
      "</w:tblStylePr></w:style>")};
  auto repeated = Body(body, styles);
  auto distinct = Body(unique, styles);
  ASSERT_EQ(repeated->ParCount(), distinct->ParCount());
  // Four paragraph blocks in four copies make 16 paragraphs, and the table row's end is the
  // seventeenth.
  ASSERT_EQ(repeated->ParCount(), 17);
  // The encoded text with the values of structure tags (handles, which differ between two
  // documents) left out; formatting tags keep theirs.
  const auto encoded = [](const TPar& par) {
    std::string out(reinterpret_cast<const char*>(par.Text.Data()), static_cast<size_t>(par.Text.Count()));
    for (size_t at = 0; at + kTagSize <= out.size();) {
      if (out[at] != 0) {
        ++at;
        continue;
      }
      // Code and length of a structure tag stay and only its value is overwritten, so a tag that
      // is absent, moved or of another kind still makes the texts differ.
      if (static_cast<uint8_t>(out[at + 1]) >= kCharAttrCount) out.replace(at + 2, kTagSize - 2, kTagSize - 2, '?');
      at += kTagSize;
    }
    return out;
  };
  for (int32_t p = 0; p < repeated->ParCount(); ++p) {
    EXPECT_EQ(encoded(*repeated->Par(p)), encoded(*distinct->Par(p))) << "paragraph " << p;
    EXPECT_EQ(repeated->Par(p)->Format, distinct->Par(p)->Format) << "paragraph " << p;
  }
  EXPECT_EQ(test::Dump(*repeated), test::Dump(*distinct));
  EXPECT_EQ(repeated->SectionCount(), distinct->SectionCount());
}

TEST_F(DocxBodyTest, LinksInATableOfContentsKeepTheEntryLook) {
  const std::string link = "<w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t>x</w:t></w:r>";
  // The link's run is used twice, inside the result of a TOC field and in a paragraph outside it.
  // The second use shows that the style does bring colour and underline, so their absence in the
  // first is due to the field.
  const std::string toc =
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o</w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + link +
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  auto doc = Body("<w:p>" + toc + "</w:p><w:p>" + link + "</w:p>",
                  {DocxStylesPart("<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"
                                  "<w:rPr><w:color w:val=\"0000FF\"/><w:u w:val=\"single\"/></w:rPr></w:style>")});
  // The link is only a character style here, so the TOC is the one field.
  ASSERT_EQ(FieldsOf(*doc, etField).size(), 1u);
  EXPECT_FALSE(HasAttrTag(*doc->Par(0), caColor, 0xFF0000));
  EXPECT_FALSE(HasAttrTag(*doc->Par(0), caUnderline, 1));
  EXPECT_TRUE(HasAttrTag(*doc->Par(1), caColor, 0xFF0000));
  EXPECT_TRUE(HasAttrTag(*doc->Par(1), caUnderline, 1));
}

TEST_F(DocxBodyTest, PastedOutsideTheMainTextNoStoriesOrBreaks) {
  auto doc = std::make_unique<TDoc>(true);
  // The flag has to be set before the load, which is why the document is made here and not by
  // Body.
  doc->SetFlag(dfPasteOutsideMain, true);
  ASSERT_TRUE(LoadDocxFromMemory(
      *doc, MakeDocx({DocxMainPart("<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>a</w:t><w:br w:type=\"page\"/>"
                                   "<w:footnoteReference w:id=\"1\"/></w:r></w:p>")})));
  // Each of the three things is dropped in its own way: the page break becomes a line break, the
  // section properties make no second section, and the note reference leaves neither a mark nor a
  // field.
  EXPECT_EQ(test::Dump(*doc)[0], "a<line>|");
  EXPECT_EQ(doc->SectionCount(), 1);
  EXPECT_TRUE(FieldsOf(*doc, etNoteReference).empty());
}

TEST_F(DocxBodyTest, ANoteReferencedAgainIsReadOnce) {
  // One note of 64 KiB referenced far more often than the package's size would allow copies
  // of, and an endnote of the same id: each note comes once, at its first reference.
  const std::string note(65536, 'n');
  std::string refs;
  for (int i = 0; i < 4000; ++i)
    refs += i == 2 ? "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"1\"/><w:t>*</w:t></w:r>"
                   : "<w:r><w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"1\"/></w:r>";
  auto doc = std::make_unique<TDoc>(true);
  ASSERT_TRUE(LoadDocxFromMemory(
      *doc, MakeDocx({DocxMainPart("<w:p><w:r><w:t>a</w:t></w:r>" + refs + "</w:p>"),
                      {"word/footnotes.xml", "wordprocessingml.footnotes+xml",
                       std::string("<w:footnotes") + test::kDocxNs + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>" +
                           note + "</w:t></w:r></w:p></w:footnote></w:footnotes>"},
                      {"word/endnotes.xml", "wordprocessingml.endnotes+xml",
                       std::string("<w:endnotes") + test::kDocxNs +
                           "><w:endnote w:id=\"1\"><w:p><w:r><w:t>end</w:t></w:r></w:p></w:endnote></w:endnotes>"}})));
  // One footnote and one endnote: the shared id 1 is counted separately for each kind.
  EXPECT_EQ(FieldsOf(*doc, etNoteReference).size(), 2u);
  EXPECT_EQ(FieldsOf(*doc, etNoteText).size(), 2u);
  EXPECT_EQ(doc->StoryCounts[1], 1);
  EXPECT_EQ(doc->StoryCounts[2], 1);
  // The two marks are those of the first run. A later reference leaves no mark, but the text of
  // its run is still read, which is where the "*" of the third run comes from.
  EXPECT_EQ(test::Dump(*doc)[0], "a<c17><c17>*|");
}

}  // namespace
}  // namespace qv
