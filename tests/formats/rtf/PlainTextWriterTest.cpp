/*
 * Saves documents as plain text and compares the exact bytes, for files and for memory and in
 * 8-bit and UTF-16 form. Documents are built by hand from streams and tables, or loaded from a
 * file and saved over it. SaveAs writes a copy to a file named in the test folder and returns its
 * content, while ToMemory returns the output for a chosen range directly. The two differ on
 * purpose: a file loses its final paragraph mark and gets list labels, memory output keeps the
 * mark and has no labels.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "WriterTestSupport.h"
#include "document/structure/TableFixture.h"
#include "foundation/CodePages.h"

namespace qv::test {
namespace {

class PlainTextWriterTest : public WriterFixture {
 protected:
  // Writes the whole document to its file (named name in the test folder) and reads it back.
  std::string SaveAs(TDoc& doc, const std::string& name, uint8_t options = 0) {
    doc.FileName = Path(name);
    EXPECT_EQ(ToFile(doc, Whole(doc), fcPlainText, options | soCopy), 0);
    return ReadFile(doc.FileName);
  }
  // A label paragraph holding the characters and a tab, as list numbering makes it.
  static void AttachLabel(TPar& par, const std::u16string& label) {
    // The label paragraph hangs on par and is no paragraph of the document's own sequence, so
    // ParCount and ranges do not see it. OwnerPar links it back to par.
    TStreamBuilder b;
    for (char16_t c : label) b.Utf16(c);
    b.Special(pcTab);
    par.LabelPar = GetPar(par.Document);
    par.LabelPar->Flags = pfListLabel;
    par.LabelPar->OwnerPar = &par;
    b.Into(*par.LabelPar);
    par.LabelPar->Flags = pfListLabel;
  }
  // Gives the low byte first and no byte-order mark: U+4E2D becomes the bytes 2D 4E. Surrogate
  // halves pass through as separate units.
  static std::string U16(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  }
};

TEST_F(PlainTextWriterTest, FilesEndWithoutALineBreakMemoryKeepsTheMark) {
  auto doc = MakeDoc({TextPar("abc")});
  EXPECT_EQ(SaveAs(*doc, "abc.txt"), "abc");
  EXPECT_EQ(ToMemory(*doc, Whole(*doc), fcPlainText), "abc\r\n");
  EXPECT_EQ(SaveAs(*doc, "abc16.txt", soUtf16), U16(u"abc"));
  EXPECT_EQ(ToMemory(*doc, Whole(*doc), fcPlainText, soUtf16), U16(u"abc\r\n"));
  EXPECT_EQ(ToMemory(*doc, R(0, 1, 0, 2), fcPlainText), "b");
  // An empty range yields nothing, not even a line end.
  EXPECT_EQ(ToMemory(*doc, R(0, 3, 0, 3), fcPlainText), "");
  // A fragment read without its final mark keeps its last character in a file.
  TStreamBuilder fragment;
  // Without Mark() the stream ends in a character, so a writer that always cut the last position
  // for a file would give "xy".
  fragment.Run("xyz");
  auto open = MakeDoc({fragment});
  EXPECT_EQ(SaveAs(*open, "fragment.txt"), "xyz");
  // Format codes above 6 write plain text too.
  EXPECT_EQ(ToMemory(*doc, Whole(*doc), 9), "abc\r\n");

  auto two = MakeDoc({TextPar("one"), TextPar("two"), TextPar("three")});
  EXPECT_EQ(SaveAs(*two, "two.txt"), "one\r\ntwo\r\nthree");
  // The range runs from character 1 of paragraph 0 up to, not including, character 2 of paragraph
  // 2. The inner paragraph is whole, and the last one has no line end because its mark lies
  // outside.
  EXPECT_EQ(ToMemory(*two, R(0, 1, 2, 2), fcPlainText), "ne\r\ntwo\r\nth");
}

TEST_F(PlainTextWriterTest, PositionCodesInEightBitOutput) {
  TStreamBuilder b;
  b.Run("a");
  // The bar after each code shows codes that write nothing. With options 0 the optional hyphen and
  // the note mark leave only their bars, hence the three bars after \x96; with soBreaksAsSpaces
  // the optional hyphen becomes "-" and only the note mark vanishes.
  for (uint8_t code : {pcLineBreak, pcColumnBreak, pcPageBreak, pcTab, pcNbSpace, pcNbHyphen, pcEmDash,
                       pcEnDash, pcOptHyphen, pcNoteMark, pcEnSpace, pcEmSpace, pcQuarterEmSpace})
    b.Special(code).Run("|");
  b.Utf16(0x4E2D).Run("z").Mark();
  auto doc = MakeDoc({b, TextPar("next")});
  const struct {
    uint8_t options;
    std::string text;
  } cases[] = {
      {0, "a\r\n|\r\n|\f|\t| |-|\x97|\x96||| | | |?z\r\nnext"},
      {soBreaksAsSpaces, "a | | | | |-|-|-|-|| | | |?z next"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToMemory(*doc, R(0, 0, 1, 4), fcPlainText, c.options), c.text) << int(c.options);
  // UTF-16 output renders the same codes as characters; BreaksAsSpaces does not apply.
  EXPECT_EQ(Utf16Of(ToMemory(*doc, R(0, 0, 1, 4), fcPlainText, soUtf16 | soBreaksAsSpaces)),
            u"a\r\n|\r\n|\f|\t| |-|\u2014|\u2013|||\u2002|\u2003|\u2005|\u4E2Dz\r\nnext");
}

// The same three bytes stay as they are in 8-bit output but turn into Greek letters in UTF-16, so
// the run's font decides the conversion. U+4E2D has no 8-bit form here and becomes "?".
TEST_F(PlainTextWriterTest, RunsKeepTheirFontsCodePage) {
  TFakeFonts fonts;
  TStreamBuilder b;
  b.Attr(caFont, 5).Run("\xE1\xE2\xE3").Attr(caFont, 0).Run(" ok ").Utf16(0x4E2D).Mark();
  auto doc = MakeDoc({b});
  EXPECT_EQ(SaveAs(*doc, "greek.txt"), "\xE1\xE2\xE3 ok ?");
  EXPECT_EQ(Utf16Of(SaveAs(*doc, "greek16.txt", soUtf16)), u"\u03B1\u03B2\u03B3 ok \u4E2D");
}

TEST_F(PlainTextWriterTest, ListLabelsOnlyInFiles) {
  auto doc = MakeDoc({TextPar("Item"), TextPar("Item"), TextPar("Plain")});
  auto* numbered = new TAutoList;
  numbered->Levels[0].NumberFormat = 0;
  numbered->Levels[0].Follow = lfTab;
  auto* bullets = new TAutoList;
  bullets->Levels[0].NumberFormat = 23;
  doc->Lists.Add(numbered);
  doc->Lists.Add(bullets);
  doc->Par(0)->Format[paList] = static_cast<int32_t>(numbered->Handle());
  doc->Par(1)->Format[paList] = static_cast<int32_t>(bullets->Handle());
  // The label is "1." and a tab, and the tab comes out as two spaces. The bullet label is written
  // as "* " in both encodings.
  AttachLabel(*doc->Par(0), u"1.");
  AttachLabel(*doc->Par(1), u"\u2022");
  EXPECT_EQ(SaveAs(*doc, "list.txt"), "1.  Item\r\n* Item\r\nPlain");
  EXPECT_EQ(Utf16Of(SaveAs(*doc, "list16.txt", soUtf16)), u"1.  Item\r\n* Item\r\nPlain");
  EXPECT_EQ(ToMemory(*doc, Whole(*doc), fcPlainText), "Item\r\nItem\r\nPlain\r\n");
  // Only a paragraph written whole (its mark left out at the end of a file) gets its label.
  doc->FileName = Path("part.txt");
  // The first paragraph starts at character 1, so it gets no label. Position 5 lies behind the
  // mark of the second, which counts as whole.
  ASSERT_EQ(ToFile(*doc, R(0, 1, 1, 5), fcPlainText, soCopy), 0);
  EXPECT_EQ(ReadFile(doc->FileName), "tem\r\n* Item");
  // All four characters of the second paragraph are inside but its mark is not, so it goes without
  // a label.
  ASSERT_EQ(ToFile(*doc, R(0, 0, 1, 4), fcPlainText, soCopy), 0);
  EXPECT_EQ(ReadFile(doc->FileName), "1.  Item\r\nItem");
}

TEST_F(PlainTextWriterTest, TableRowsInBothEncodings) {
  TTableStandIns tables;
  TTableBuilder b;
  b.Row(0, {1000, 2000}, {{"a"}, {"b"}});
  b.Text("after");
  auto doc = std::make_unique<TDoc>(true);
  b.Build(*doc);
  EXPECT_EQ(SaveAs(*doc, "row.txt"), "a\tb\r\nafter");
  EXPECT_EQ(Utf16Of(SaveAs(*doc, "row16.txt", soUtf16)), u"a\tb\r\nafter");
  // Paragraphs 0 and 1 are the cells and 2 is the row end. A cell mark gives a tab, but the last
  // cell's gives none, as the row end writes the line end.
  EXPECT_EQ(ToMemory(*doc, R(0, 0, 2, 1), fcPlainText), "a\tb\r\n");
  EXPECT_EQ(ToMemory(*doc, R(0, 0, 2, 1), fcPlainText, soBreaksAsSpaces), "a b ");
}

TEST_F(PlainTextWriterTest, TextReadBackWritesTheSameBytes) {
  const std::string eight = "First line, 1 + 2 = 3.\r\n\r\n\tIndented {braces} \\ back\r\nlast";
  std::string sixteen;
  // The cast widens plain ASCII only; a negative char would become a wrong unit.
  for (char c : std::string("Line\r\nZweite Zeile\r\nend")) sixteen += U16(std::u16string(1, static_cast<char16_t>(c)));
  sixteen += U16(u"\u03A9\u4E2D");
  const struct {
    std::string bytes;
    bool utf16;
  } cases[] = {{eight, false}, {sixteen, true}};
  for (const auto& c : cases) {
    const std::string path = Path(c.utf16 ? "in16.txt" : "in.txt");
    WriteFile(path, c.bytes);
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfFinalParMark, true);  // as a document with a window
    doc->SetFlag(dfNoTextQuestion, true);
    if (c.utf16) doc->SetFlag(dfUtf16Text, true);
    ASSERT_TRUE(LoadPath(*doc, path, fcPlainText)) << c.utf16;
    ASSERT_EQ(doc->FileName, path);
    // Without soCopy the save replaces the very file that was loaded.
    ASSERT_EQ(ToFile(*doc, Whole(*doc), fcPlainText, c.utf16 ? soUtf16 : 0), 0);
    EXPECT_EQ(ReadFile(path), c.bytes) << c.utf16;
    // Both cases share the folder, so one and then two entries mean that saving left no extra file
    // behind.
    EXPECT_EQ(Entries(dir.Path()).size(), c.utf16 ? 2u : 1u);
    CloseFile(*doc);
  }
}

// Random texts of lines joined by CR LF (the last line not empty), in 8-bit and UTF-16 form,
// read and written back: the bytes come back unchanged. Characters that the reader turns
// into special characters written back differently (no-break space, the dashes of code page
// 1252 in UTF-16 text) are left out. QV_RANDOM_SEED picks another seed.
TEST_F(PlainTextWriterTest, RandomTextsReadBackWriteTheSameBytes) {
  const char* env = std::getenv("QV_RANDOM_SEED");
  uint32_t x = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261214u;
  auto next = [&x](uint32_t n) {
    // The unsigned arithmetic wraps at 32 bits. The low bits of such a generator repeat after
    // short periods, so they are shifted out before the remainder is taken.
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  for (int round = 0; round < 12; ++round) {
    const bool utf16 = round % 2 == 1;
    std::u16string text;
    const uint32_t lines = 1 + next(40);
    for (uint32_t l = 0; l < lines; ++l) {
      if (l > 0) text += u"\r\n";
      // The last line gets at least one character, because an empty last line would be dropped on
      // reading and its line break lost.
      const uint32_t length = (l + 1 == lines ? 1 : 0) + next(70);
      for (uint32_t i = 0; i < length; ++i) {
        char16_t c;
        do {
          // The 8-bit range ends at 32 + 223 = 255, so the narrowing to char further down loses
          // nothing.
          c = static_cast<char16_t>(utf16 && next(4) == 0 ? 32 + next(0xFFDF) : 32 + next(224));
        } while (c == 0xA0 || c == 0xFEFF || (utf16 && (c == 0x96 || c == 0x97)));
        text.push_back(c);
      }
    }
    std::string bytes;
    if (utf16) {
      bytes = U16(text);
    } else {
      for (char16_t c : text) bytes.push_back(static_cast<char>(c));
    }
    const std::string path = Path("random.txt");
    WriteFile(path, bytes);
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfFinalParMark, true);
    doc->SetFlag(dfNoTextQuestion, true);
    if (utf16) doc->SetFlag(dfUtf16Text, true);
    ASSERT_TRUE(LoadPath(*doc, path, fcPlainText)) << round;
    ASSERT_EQ(doc->ParCount(), static_cast<int32_t>(lines)) << round;
    ASSERT_EQ(ToFile(*doc, Whole(*doc), fcPlainText, utf16 ? soUtf16 : 0), 0) << round;
    const std::string back = ReadFile(path);
    // Compared by hand so that a failure reports the seed and offset instead of printing both
    // texts.
    if (back != bytes) {
      size_t at = 0;
      while (at < back.size() && at < bytes.size() && back[at] == bytes[at]) ++at;
      FAIL() << "round " << round << " (seed " << (env ? env : "default") << "): first difference at byte "
             << at << " of " << bytes.size();
    }
    CloseFile(*doc);
  }
}

}  // namespace
}  // namespace qv::test
