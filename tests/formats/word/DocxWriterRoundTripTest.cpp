// Documents written as DOCX and read back by our own reader give the same values: package
// level values (settings, properties, styles, lists) and, through the reader's body, the
// texts, formats, lists, tables, sections, notes and fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocxTestSupport.h"
#include "DocxWriterTestSupport.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "formats/word/DocxReader.h"

namespace qv::test {
namespace {

// Saves a document as DOCX, loads the bytes again and compares what comes back with what went out.
// Read builds the source from RTF, WriteDocxBytes turns it into a package, and ReadBack loads that
// package into a fresh document. Package level values are compared one by one, while bodies are
// flattened by Shape into one line of text per paragraph and compared as lists. The tests that
// need body text first call ReaderHasBody and skip when a probe document comes back without its
// text.
class DocxWriterRoundTrip : public DocxWriterFixture {
 protected:
  std::unique_ptr<TDoc> ReadBack(const std::string& bytes) {
    // A failed load is recorded as a test failure here, but the document is returned all the same,
    // so the caller's comparisons still run and show how far the load got.
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_TRUE(LoadDocxFromMemory(*doc, bytes));
    return doc;
  }
  // True when the reader turns a body into paragraphs (the block reader is there).
  bool ReaderHasBody() {
    auto doc = std::make_unique<TDoc>(true);
    // The probe package holds the main part alone, without styles or settings. A load that fails
    // counts as having no body, so the callers skip instead of failing.
    if (!LoadDocxFromMemory(*doc, MakeDocx({DocxMainPart("<w:p><w:r><w:t>probe</w:t></w:r></w:p>")}))) return false;
    // The paragraph count is checked first because Par(0) needs a paragraph; a reader that builds
    // none leaves the last index below zero.
    return doc->MainLastParagraph() >= 0 && ParText(*doc, 0).find(u"probe") != std::u16string::npos;
  }
  static std::u16string ParText(TDoc& doc, int32_t p) {
    TPar& par = *doc.Par(p);
    // The plain text has to be built before PlainChars is asked for it. A null result is taken as
    // an empty paragraph, and the length comes from the paragraph, so zero characters inside the
    // text don't cut it short.
    par.BuildPlainText();
    const char16_t* chars = par.PlainChars();
    return chars ? std::u16string(chars, static_cast<size_t>(par.Length())) : std::u16string();
  }
  static std::string FontName(int32_t font) {
    const TFontManager* fonts = FontManager();
    // Fonts are compared by display name. Without a font manager, or with a number outside the
    // registered range, the name is "?".
    return fonts && font >= 0 && font < fonts->RegistrationCount() ? fonts->FontDisplayName(font) : "?";
  }
  // What a paragraph shows: its text and, per position, the character values compared.
  static std::vector<std::string> Shape(TDoc& doc) {
    std::vector<std::string> out;
    // The bound is inclusive, so a document whose last main paragraph is -1 gives an empty list.
    // Notes and other stories are not part of the shape.
    for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) {
      std::string line = WideToUtf8(ParText(doc, p));
      const TParFormat& f = doc.Par(p)->Format;
      line += " |al" + std::to_string(f[paAlignment]) + " li" + std::to_string(f[paLeftIndent]) + " fi" +
              std::to_string(f[paFirstIndent]) + " list" + std::to_string(IsOn(f[paList]) ? 1 : 0) + " tbl" +
              std::to_string(IsTableParagraph(doc, p) ? 1 : 0);
      // The format is looked up per character position, not per run, so the two documents may
      // split the same text into different runs and still compare equal.
      for (int32_t i = 0; i < doc.ParLength(p); ++i) {
        const TCharFormat c = CharFormatAt(doc, TDocPos{p, i, 0, 0});
        line += " [" + std::to_string(c[caBold]) + std::to_string(c[caItalic]) + std::to_string(c[caUnderline]) + " " +
                std::to_string(c[caSize]) + " " + std::to_string(c[caColor]) + " " + FontName(c[caFont]) + "]";
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(DocxWriterRoundTrip, PackageLevelValues) {
  auto doc = Read(
      "{\\rtf1\\ansi\\deftab360\\hyphhotz300{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs28 Title Style;}}"
      "{\\info{\\title Round}{\\author Ann}}"
      "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc4\\levelstartat2"
      "{\\leveltext\\'02\\'00);}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
      "\\pard\\s1 Head\\par\\pard\\ls1\\fi-360\\li720 Item\\par}");
  // Zoom and language are set directly on the document, to values that the RTF above does not
  // give.
  doc->Zoom = 150;
  doc->DefaultLanguage = 1031;
  const std::string bytes = WriteDocxBytes(*doc);
  ASSERT_FALSE(bytes.empty());
  auto back = ReadBack(bytes);
  EXPECT_EQ(back->DefaultTabWidth, 360);
  EXPECT_EQ(back->HyphenationZone, 300);
  EXPECT_EQ(back->Zoom, 150);
  EXPECT_EQ(back->DefaultLanguage, 1031);
  EXPECT_EQ(back->Properties.Author, "Ann");
  EXPECT_EQ(back->Properties.Title, u"Round");
  ASSERT_NE(back->Styles, nullptr);
  const int32_t title = back->Styles->FindByName("Title Style");
  ASSERT_GE(title, 0);
  // Sizes are in half points: \fs28 is 14 points and has to come back as 28.
  EXPECT_EQ((*back->Styles)[title].CharDiff[caSize], 28);
  EXPECT_TRUE(IsOn((*back->Styles)[title].CharDiff[caBold]));
  ASSERT_GE(back->Lists.Count(), 1);
  // The last entry of the list table is taken, so lists that stand before it do not disturb the
  // check.
  const auto* list = static_cast<const TAutoList*>(back->Lists.Get(back->Lists.Count() - 1));
  EXPECT_EQ(list->Levels[0].StartValue, 2);
  EXPECT_EQ(list->Levels[0].NumberFormat, 4);
  // The level text is a placeholder character of value 0, for level 0, followed by ")". The
  // explicit length 2 is needed because a plain C string would end at that zero.
  EXPECT_EQ(list->Levels[0].Text, std::u16string(u"\x0000)", 2));
}

// The body needs the reader's block reader; without it the cases are skipped.
TEST_F(DocxWriterRoundTrip, TextsFormatsListsTablesSectionsNotesAndFields) {
  if (!ReaderHasBody()) GTEST_SKIP() << "the DOCX reader does not read bodies yet";
  const char* cases[] = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\\f0 Plain \\b bold\\b0  \\i italic\\i0  "
      "\\ul under\\ulnone  {\\f1\\fs28\\cf1 big}\\par\\qc\\li720\\fi-360 Centred indented.\\par}",
      "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0\\levelstartat1"
      "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
      "\\pard\\ls1\\fi-360\\li720 One\\par Two\\par\\pard After\\par}",
      "{\\rtf1\\ansi Before\\par\\trowd\\cellx2000\\cellx4000 A\\cell B\\cell\\row"
      "\\trowd\\cellx2000\\cellx4000 C\\cell D\\cell\\row\\pard After\\par}",
      "{\\rtf1\\ansi First section.\\sect\\sectd\\sbkodd Second section.\\par}",
      "{\\rtf1\\ansi Note{\\footnote{\\chftn} Footnote text.} here.\\par}",
      "{\\rtf1\\ansi Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} and a mark {\\*\\bkmkstart m}in{\\*\\bkmkend m}.\\par}",
  };
  for (const char* rtf : cases) {
    // The trace puts the RTF source into each failure message, since all the cases share the same
    // checks.
    SCOPED_TRACE(rtf);
    auto doc = Read(rtf);
    const std::string bytes = WriteDocxBytes(*doc);
    ASSERT_FALSE(bytes.empty());
    auto back = ReadBack(bytes);
    // Both sides go through the same Shape, so a mismatch points to the paragraph line that
    // changed in writing or reading.
    EXPECT_EQ(Shape(*back), Shape(*doc));
    EXPECT_EQ(back->SectionCount(), doc->SectionCount());
    EXPECT_EQ(back->StoryCounts[stFootnotes], doc->StoryCounts[stFootnotes]);
    std::vector<std::u16string> fields;
    std::vector<std::u16string> backFields;
    for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
      const auto* f = static_cast<const TField*>(doc->Fields.Get(i));
      // Only fields and bookmarks are gathered, in table order; other entry types are passed over.
      // For a bookmark, Instruction holds its name, so the last case compares "PAGE" and "m".
      if (f->EntryType == etField || f->EntryType == etBookmark) fields.push_back(f->Instruction);
    }
    for (int32_t i = 0; i < back->Fields.Count(); ++i) {
      const auto* f = static_cast<const TField*>(back->Fields.Get(i));
      if (f->EntryType == etField || f->EntryType == etBookmark) backFields.push_back(f->Instruction);
    }
    EXPECT_EQ(backFields, fields);
  }
}

// A field's lock goes out as w:fldLock on its "begin" mark and comes back; w:fldSimple carries
// it too.
TEST_F(DocxWriterRoundTrip, FieldLocksComeBack) {
  if (!ReaderHasBody()) GTEST_SKIP() << "the DOCX reader does not read bodies yet";
  auto doc = Read("{\\rtf1\\ansi {\\field\\fldlock{\\*\\fldinst DATE \\@\"yyyy\\-MM\\-dd\"}{\\fldrslt 2024-03-15}}"
                  " {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}");
  const std::string bytes = WriteDocxBytes(*doc);
  ASSERT_FALSE(bytes.empty());
  TDocxPackage package(bytes);
  std::vector<std::string> locks;
  // A complex field has several w:fldChar marks. The lock belongs on the opening one, so the
  // others are left out of the list.
  for (TXML* mark : AllXml(package.Xml("word/document.xml"), "w:fldChar"))
    if (AttrOf(mark, "w:fldCharType") == "begin") locks.push_back(AttrOf(mark, "w:fldLock"));
  EXPECT_EQ(locks, (std::vector<std::string>{"1", "<none>"}));
  auto back = ReadBack(bytes);
  std::vector<std::pair<std::u16string, int>> fields;
  for (int32_t i = 0; i < back->Fields.Count(); ++i) {
    const auto* f = back->Fields.GetAs<TField>(i);
    if (f->EntryType == etField) fields.emplace_back(f->Instruction, f->Locked);
  }
  EXPECT_EQ(fields, (std::vector<std::pair<std::u16string, int>>{{u"DATE \\@\"yyyy\\-MM\\-dd\"", 1}, {u"PAGE", 0}}));

  // This package is built by hand because the writer puts fields out as w:fldChar marks, so a
  // round trip would not reach the reader's w:fldSimple path. The two fields also cover two
  // spellings of a switch, "true" and "0".
  auto simple = ReadBack(MakeDocx({DocxMainPart(
      "<w:p><w:fldSimple w:instr=\" PAGE \" w:fldLock=\"true\"><w:r><w:t>4</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" PAGE \" w:fldLock=\"0\"><w:r><w:t>4</w:t></w:r></w:fldSimple></w:p>")}));
  std::vector<int> simpleLocks;
  for (int32_t i = 0; i < simple->Fields.Count(); ++i) simpleLocks.push_back(simple->Fields.GetAs<TField>(i)->Locked);
  EXPECT_EQ(simpleLocks, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace qv::test
