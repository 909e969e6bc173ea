#include "formats/rtf/PlainText.h"

#include <gtest/gtest.h>

#include "LoaderTestSupport.h"
#include "document/structure/CharFormats.h"

namespace qv::test {
namespace {

class PlainTextTest : public LoadFixture {
 protected:
  // A hidden document that ends its text with a paragraph mark, as templates do.
  std::unique_ptr<TDoc> NewDoc() {
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfFinalParMark, true);
    return doc;
  }
  TMessageRecorder recorder;
};

TEST_F(PlainTextTest, LinesSpecialCharactersAndTheEnd) {
  const struct {
    std::string text;
    std::vector<std::string> pars;
  } cases[] = {
      {"a\r\nb", {"a|", "b|"}},
      {"a\n\rb", {"a|", "b|"}},
      // Two LFs or two CRs in a row are two line ends: the empty line is kept.
      {"a\n\nb", {"a|", "|", "b|"}},
      {"a\r\rb", {"a|", "|", "b|"}},
      {"a\r\n\r\nb", {"a|", "|", "b|"}},
      {"a\r\n\n", {"a|", "|"}},
      {"a\n", {"a|"}},  // the empty last line goes
      {"", {"|"}},
      {"x\fy\tz\x96w\x97v\xA0", {"x<page>y<tab>z<en>w<em>v<nbsp>|"}},
      {"l\x0Bm\x0Fn\x10o\x1Fp", {"l<line>m<col>n<c13>o<c16>p|"}},
      {"ab\0cd\nef", {"ab|"}},  // a zero byte ends the text
      {"\x01\x02q\x1B\x7F{\\}\xE9", {"q\x7F{\\}\xE9|"}},  // other controls are dropped
  };
  for (const auto& c : cases) {
    auto doc = NewDoc();
    TDocOpeningOptions out;
    ASSERT_TRUE(LoadMemory(*doc, c.text, fcPlainText, &out)) << c.text;
    EXPECT_EQ(Dump(*doc), c.pars) << c.text;
    EXPECT_EQ(out.ParagraphCount, static_cast<int32_t>(c.pars.size())) << c.text;
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      TPar& par = *doc->Par(p);
      EXPECT_TRUE(CheckParText(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()))
          << c.text << " paragraph " << p;
    }
  }
}

TEST_F(PlainTextTest, Utf16Units) {
  const struct {
    std::string bytes;
    std::vector<std::string> pars;
  } cases[] = {
      {std::string("a\0\r\0\n\0\x3A\x04", 8), {"<U+0061>|", "<U+043A>|"}},
      {std::string("\t\0\x0C\0b\0\0\0c\0", 10), {"<tab><page><U+0062>|"}},
      {std::string("z\0\n", 3), {"<U+007A>|"}},  // an odd last byte is no unit
      {std::string("\n\0\n\0", 4), {"|", "|"}},
  };
  for (const auto& c : cases) {
    auto doc = NewDoc();
    doc->SetFlag(dfUtf16Text, true);
    ASSERT_TRUE(LoadMemory(*doc, c.bytes, fcPlainText));
    EXPECT_EQ(Dump(*doc), c.pars);
  }
}

// A file that begins with a byte-order mark is read as the mark says, and never asked about
// as binary; a mark in memory is no mark.
TEST_F(PlainTextTest, ByteOrderMarksOfFiles) {
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> pars;
  } cases[] = {
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\r\0\n\0\x3A\x04\xA0\0", 12), {"<U+0061>|", "<U+043A><nbsp>|"}},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0a\0\n\x04\x3A\xD8\x3D\xDE\0\0\0\0z", 16),
       {"<U+0061>|", "<U+043A><U+D83D><U+DE00>|"}},
      {"UTF-8", "\xEF\xBB\xBF" "a\xC3\xA9{\\}\n\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\xA0\t.",
       {"a<U+00E9>{\\}|", "<U+20AC><U+D83D><U+DE00><nbsp><tab>.|"}},
      // Overlong and malformed sequences and a lone half give nothing; a pair written as two
      // three-byte sequences gives the pair.
      {"UTF-8 damaged", "\xEF\xBB\xBF" "x\xC0\xAFy\xED\xA0\xBDz\xED\xA0\xBD\xED\xB8\x80w\xE2\x82",
       {"xyz<U+D83D><U+DE00>w|"}},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", {"|"}},
  };
  for (const auto& c : cases) {
    WriteFile(Path("marked.txt"), c.bytes);
    TDoc doc(true);
    doc.SetFlag(dfFinalParMark, true);
    TDocOpeningOptions out;
    ASSERT_TRUE(LoadPath(doc, Path("marked.txt"), kFormatDetect, &out)) << c.label;
    EXPECT_EQ(out.Format, fcPlainText) << c.label;
    EXPECT_EQ(Dump(doc), c.pars) << c.label;
    EXPECT_TRUE(recorder.Calls.empty()) << c.label << ": " << recorder.Calls.front().Text;
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      TPar& par = *doc.Par(p);
      EXPECT_TRUE(CheckParText(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()))
          << c.label << " paragraph " << p;
    }
  }
  auto doc = NewDoc();
  ASSERT_TRUE(LoadMemory(*doc, "\xEF\xBB\xBFok", fcPlainText));
  EXPECT_EQ(Dump(*doc), std::vector<std::string>{"\xEF\xBB\xBFok|"});
}

TEST_F(PlainTextTest, LinesAcrossInputBlocksFromAFile) {
  // Line ends around the block boundary of the shared input buffer.
  std::string text;
  while (text.size() < 65530) text += "0123456789abcde\n";
  text.resize(65534);
  text += "\r\n\n" + std::string(70000, 'x') + "\r";
  WriteFile(Path("big.txt"), text);
  TDoc doc(true);
  doc.SetFlag(dfFinalParMark, true);
  TDocOpeningOptions out;
  ASSERT_TRUE(LoadPath(doc, Path("big.txt"), fcPlainText, &out));
  const std::vector<std::string> pars = Dump(doc);
  ASSERT_GE(pars.size(), 3u);
  EXPECT_EQ(pars.back(), std::string(70000, 'x') + "|");
  EXPECT_EQ(pars[pars.size() - 2], "|");
  std::string joined;
  for (size_t i = 0; i + 2 < pars.size(); ++i) joined += pars[i];
  std::string expected = text.substr(0, 65534);
  for (char& ch : expected)
    if (ch == '\n') ch = '|';
  EXPECT_EQ(joined, expected + "|");
}

TEST_F(PlainTextTest, TemplateGivesFormatsToFilesOnly) {
  TTemplateShell shell;
  IDocShell* previous = SetDocShell(&shell);
  shell.Make = [] {
    auto* templ = new TDoc(true);
    TStreamBuilder b;
    b.Attr(caBold, 1).Attr(caSize, 28).Run("T").Mark();
    SetParagraphs(*templ, {b}, {1, 0, 0, 0});
    templ->Par(0)->Format[paAlignment] = 2;
    templ->DefaultLanguage = 1031;
    templ->Zoom = 75;
    return templ;
  };
  WriteFile(Path("t.txt"), "one\ntwo");
  TDoc doc(true);
  doc.SetFlag(dfFinalParMark, true);
  ASSERT_TRUE(LoadPath(doc, Path("t.txt"), kFormatDetect));
  EXPECT_EQ(shell.Asked, std::vector<std::string>{"Plain.rtf"});
  ASSERT_EQ(doc.ParCount(), 2);
  for (int32_t p = 0; p < 2; ++p) {
    const TCharFormat f = CharFormatAt(doc, TDocPos{p, 1});
    EXPECT_EQ(f[caBold], 1);
    EXPECT_EQ(f[caSize], 28);
    EXPECT_EQ(f[caLanguage], 1031);
    EXPECT_EQ(doc.Par(p)->Format[paAlignment], 2);
  }
  EXPECT_EQ(doc.DefaultLanguage, 1031);
  EXPECT_EQ(doc.Zoom, 75);
  // From memory no template is asked for: the program's defaults.
  TDoc pasted(true);
  ASSERT_TRUE(LoadMemory(pasted, "one", fcPlainText));
  EXPECT_EQ(shell.Asked.size(), 1u);
  EXPECT_EQ(CharFormatAt(pasted, TDocPos{0, 1})[caBold], DefaultCharFormat()[caBold]);
  SetDocShell(previous);
}

TEST_F(PlainTextTest, PropertiesOnlyReadsNothing) {
  auto doc = NewDoc();
  doc->SetFlag(dfPropertyPreview, true);
  ASSERT_TRUE(LoadMemory(*doc, "abc\ndef", fcPlainText));
  EXPECT_EQ(Dump(*doc), std::vector<std::string>{"|"});
}

}  // namespace
}  // namespace qv::test
