// The RTF reader notes the paragraphs it writes field marks into, and the field index's first
// whole read after the load visits only those. That read must give the index a read of every
// paragraph's text gives: for fields, bookmarks and notes in every kind of paragraph the reader
// makes (body, table cells, notes, headers and footers, after a section break, paragraphs
// merged or left empty at the end), and for every RTF file of the fixtures and the fuzz seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FieldMarkNotesProbe.h"

namespace qv::test {
namespace {

class FieldMarkNotesTest : public RtfReadFixture {
 protected:
  // Loads the bytes, the index images taken on the way; false when the load fails.
  bool LoadWithImages(TDoc& doc, const std::string& rtf) { return probe_.Load(doc, rtf, fcRtf); }

  TFieldMarkNotesProbe probe_;
};

TEST_F(FieldMarkNotesTest, EveryKindOfParagraphWithMarksIsVisited) {
  const struct {
    const char* name;
    std::string rtf;
    int32_t entries;  // at least this many index entries
  } cases[] = {
      {"body", "{\\rtf1 a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}b\\par c\\par "
               "d{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 2}}\\par}", 2},
      {"result across paragraphs",
       "{\\rtf1 x{\\field{\\*\\fldinst TOC \\\\o}{\\fldrslt one\\par two\\par three}}y\\par}", 1},
      {"nested fields",
       "{\\rtf1 {\\field{\\*\\fldinst TOC}{\\fldrslt a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}b\\par c}}"
       "\\par}", 2},
      {"field ending in an empty paragraph",
       "{\\rtf1 {\\field{\\*\\fldinst TOC}{\\fldrslt a\\par}}b\\par}", 1},
      {"bookmark ending in an empty paragraph",
       "{\\rtf1 {\\*\\bkmkstart m}a\\par {\\*\\bkmkend m}b\\par}", 1},
      {"table cells",
       "{\\rtf1 \\trowd\\cellx1000\\cellx2000\\pard\\intbl a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
       "\\cell {\\*\\bkmkstart c}b\\cell\\row\\pard {\\*\\bkmkend c}after\\par}", 2},
      {"footnote and endnote",
       "{\\rtf1 a{\\super\\chftn}{\\footnote\\pard {\\super\\chftn} n{\\field{\\*\\fldinst PAGE}"
       "{\\fldrslt 1}}\\par second\\par}b{\\super\\chftn}{\\footnote\\ftnalt\\pard e\\par}\\par}", 5},
      {"note in a table cell",
       "{\\rtf1 \\trowd\\cellx1000\\pard\\intbl a{\\super\\chftn}{\\footnote\\pard n\\par}\\cell\\row"
       "\\pard z\\par}", 2},
      {"header and footer",
       "{\\rtf1 {\\header\\pard {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
       "{\\footer\\pard f\\par\\pard {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}body\\par}", 4},
      {"text and marks before a row end",
       "{\\rtf1 \\trowd\\cellx1000\\pard\\intbl a\\cell x{\\*\\bkmkstart r}y{\\field{\\*\\fldinst PAGE}"
       "{\\fldrslt 1}}{\\*\\bkmkend r}\\row\\pard {\\*\\bkmkstart s}after{\\*\\bkmkend s}\\par}", 3},
      {"header ending in a table row",
       "{\\rtf1 {\\header\\trowd\\cellx1000\\pard\\intbl {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
       "\\cell\\row}body\\par}", 2},
      {"after a section break",
       "{\\rtf1 a\\par\\sect\\sectd {\\header\\pard h{\\field{\\*\\fldinst SECTION}{\\fldrslt 2}}\\par}"
       "{\\field{\\*\\fldinst SECTIONPAGES}{\\fldrslt 2}}b\\par}", 3},
      {"index entry", "{\\rtf1 word{\\xe {\\v entry}}\\par}", 1},
      {"dropped field beside a kept one",
       "{\\rtf1 a{\\field{\\*\\fldinst PRIVATE x}{\\fldrslt }}b{\\field{\\*\\fldinst PAGE}"
       "{\\fldrslt 1}}\\par}", 1},
      {"hyperlink", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a\"}{\\fldrslt link}}\\par}", 1},
      {"bookmark open at the end", "{\\rtf1 {\\*\\bkmkstart open}a\\par }", 1},
      {"field open at the end", "{\\rtf1 {\\field{\\*\\fldinst TOC}{\\fldrslt a\\par ", 1},
  };
  for (const auto& c : cases) {
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    ASSERT_TRUE(LoadWithImages(doc, c.rtf)) << c.name;
    ExpectNotesServedTheLoad(doc, probe_, c.name, c.entries);
  }
}

// Every RTF file of the fixtures and of the fuzz seeds: the index the load builds from its notes
// is the one the whole text gives, right after the first read and at the end of the load.
TEST_F(FieldMarkNotesTest, CorpusIndexEqualsWholeRead) {
  const std::vector<std::filesystem::path> files = FieldMarkNotesCorpus({".rtf"});
  ASSERT_GE(files.size(), 40u);
  int32_t read = 0;
  int32_t withFields = 0;
  for (const std::filesystem::path& file : files) {
    const std::string bytes = ReadFile(file.string());
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    if (!LoadWithImages(doc, bytes)) continue;
    ++read;
    if (!ExpectIndexWholeAfterLoad(doc, probe_, file.string())) continue;  // never indexed
    if (doc.FieldEntries.Count() > 0) ++withFields;
  }
  EXPECT_GE(read, 30);
  EXPECT_GE(withFields, 10);
}

}  // namespace
}  // namespace qv::test
