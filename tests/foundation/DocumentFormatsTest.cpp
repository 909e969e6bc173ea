/*
 * Checks the table of document formats: lookup by extension, dialog filter rows, which formats can
 * be saved, and the tests on file names. The Save As rows are checked in both directions, from row
 * to format and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/GeneralOptions.h"

namespace qv {
namespace {

TEST(DocumentFormats, NamesAndSaveFilterRows) {
  EXPECT_EQ(FormatOfExtension("DOCX"), dfDOCX);
  EXPECT_EQ(FormatOfExtension("TXT"), dfTXT);
  // FormatOfExtension takes upper-case names without a dot, unlike the file name tests further
  // down, which accept mixed case.
  for (const char* other : {"docx", "Rtf", ".RTF", "DOT", ""}) EXPECT_EQ(FormatOfExtension(other), kNoFormat) << other;
  EXPECT_EQ(std::string(FormatFilterRow(dfCOD)), "Encrypted Documents (*.cod)|*.cod");
  EXPECT_EQ(std::string(FormatFilterRow(dfDetect)), "");

  EXPECT_FALSE(FormatCanBeSaved(dfODT));
  EXPECT_FALSE(FormatCanBeSaved(dfWRI));
  EXPECT_TRUE(FormatCanBeSaved(dfTXT));
  EXPECT_TRUE(FormatCanBeSaved(dfDetect));
  // Rows of the Save As dialog: RTF 1, DOC 2, DOCX 3, COD 4, TXT 5.
  const int32_t saved[] = {dfRTF, dfDOC, dfDOCX, dfCOD, dfTXT};
  for (int32_t row = 1; row <= 5; ++row) {
    EXPECT_EQ(FormatOfSaveFilterIndex(row), saved[row - 1]) << row;
    EXPECT_EQ(SaveFilterIndexOfFormat(saved[row - 1]), row) << row;
  }
  // Rows count from 1, so 0 and 6 lie just outside the five rows.
  EXPECT_EQ(FormatOfSaveFilterIndex(0), kNoFormat);
  EXPECT_EQ(FormatOfSaveFilterIndex(6), kNoFormat);
}

TEST(DocumentFormats, FileNamePredicates) {
  struct Case {
    const char* name;
    bool document;
  } cases[] = {{"Letter.DOCX", true}, {"Letter.dot", false}, {"a.b/notes.Txt", true},
               {"cod", false},        {"archive.rtf.zip", false},
               {"Letter.", false}};
  // The last dot of the name decides: archive.rtf.zip is no document, and cod has no extension.
  for (const Case& c : cases) EXPECT_EQ(HasDocumentExtension(c.name), c.document) << c.name;
  EXPECT_TRUE(IsDocumentExtensionName("Odt"));
  EXPECT_FALSE(IsDocumentExtensionName("dot"));
  EXPECT_FALSE(IsDocumentExtensionName(".odt"));
  EXPECT_TRUE(IsProjectFile("Book.QVPJ"));
  EXPECT_FALSE(IsProjectFile("Book.qvpj.bak"));
  EXPECT_FALSE(IsProjectFile("qvpj"));
}

}  // namespace
}  // namespace qv
