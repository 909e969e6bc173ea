// The Windows Write reader through the loader's flat entry, over files made by a small
// builder: a header page, the text, one character property page, one paragraph property page
// and an optional font table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../rtf/LoaderTestSupport.h"
#include "TestSupport/TempDir.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "formats/word/WriteReader.h"

namespace qv {
namespace {

struct TWriRun {
  uint32_t End;            // fcLim, as an offset into the text (128 is added)
  std::string Record;      // property bytes (cch is their size); empty: bfprop 0xFFFF
};

struct TWriContent {
  std::string Text;
  std::vector<TWriRun> CharRuns;
  std::vector<TWriRun> ParRuns;
  std::vector<std::string> Fonts;  // none: no font table
};

void PutLe(std::string& s, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string PropertyPage(const std::vector<TWriRun>& runs) {
  std::string page(128, '\0');
  size_t recordAt = 127;
  for (size_t i = 0; i < runs.size(); ++i) {
    PutLe(page, 4 + 6 * i, 128 + runs[i].End, 4);
    if (runs[i].Record.empty()) {
      PutLe(page, 8 + 6 * i, 0xFFFF, 2);
      continue;
    }
    recordAt -= runs[i].Record.size() + 1;
    page[recordAt] = static_cast<char>(runs[i].Record.size());
    page.replace(recordAt + 1, runs[i].Record.size(), runs[i].Record);
    PutLe(page, 8 + 6 * i, static_cast<uint32_t>(recordAt - 4), 2);
  }
  page[127] = static_cast<char>(runs.size());
  return page;
}

std::string MakeWrite(const TWriContent& content) {
  std::string file(128, '\0');
  PutLe(file, 0, 0xBE31, 2);
  PutLe(file, 4, 0xAB00, 2);
  const uint32_t fcMac = 128 + static_cast<uint32_t>(content.Text.size());
  PutLe(file, 14, fcMac, 4);
  file += content.Text;
  file.resize((file.size() + 127) / 128 * 128, '\0');
  file += PropertyPage(content.CharRuns);
  const uint32_t pnPara = static_cast<uint32_t>(file.size() / 128);
  file += PropertyPage(content.ParRuns);
  const uint32_t pnFfntb = static_cast<uint32_t>(file.size() / 128);
  if (!content.Fonts.empty()) {
    std::string table(128, '\0');
    PutLe(table, 0, static_cast<uint32_t>(content.Fonts.size()), 2);
    size_t at = 2;
    for (const std::string& name : content.Fonts) {
      PutLe(table, at, static_cast<uint32_t>(name.size() + 2), 2);
      table[at + 2] = 1;
      table.replace(at + 3, name.size(), name);
      at += name.size() + 4;
    }
    file += table;
  }
  PutLe(file, 18, pnPara, 2);
  PutLe(file, 28, pnFfntb, 2);
  PutLe(file, 96, static_cast<uint32_t>(file.size() / 128), 2);
  return file;
}

// A character record: flags byte (bold 1, italic 2, font number * 4), size, underline.
std::string CharRecord(uint8_t flags, uint8_t size, uint8_t underline = 0, uint8_t fontHigh = 0) {
  return std::string{1, static_cast<char>(flags), static_cast<char>(size), static_cast<char>(underline),
                     static_cast<char>(fontHigh)};
}

std::string ParRecord(uint8_t justification, uint8_t rhc = 0) {
  std::string r(17, '\0');
  r[0] = 61;
  r[1] = static_cast<char>(justification);
  r[2] = 30;
  r[10] = static_cast<char>(240);
  r[16] = static_cast<char>(rhc);
  return r;
}

class WriteReaderTest : public test::RtfReadFixture {
 protected:
  std::unique_ptr<TDoc> ReadWrite(const std::string& bytes, bool expected = true) {
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_EQ(LoadWriteFromMemory(*doc, bytes), expected);
    return doc;
  }
};

TEST_F(WriteReaderTest, TextFormatsAndFonts) {
  TWriContent content;
  content.Text = "Plain bold\r\nRight\r\n";
  content.CharRuns = {{6, CharRecord(0, 24)}, {10, CharRecord(1 | 4, 32)}, {19, CharRecord(2 | 8, 24, 1)}};
  content.ParRuns = {{12, ParRecord(0)}, {19, ParRecord(2)}};
  content.Fonts = {"Arial", "Times New Roman", "Symbol"};
  auto doc = ReadWrite(MakeWrite(content));
  const std::vector<std::string> text = test::Dump(*doc);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0], "Plain bold|");
  EXPECT_EQ(text[1].substr(0, 6), "Right|");
  const TCharFormat plain = CharFormatAtOffset(*doc, 0, 0);
  const TCharFormat bold = CharFormatAtOffset(*doc, 0, 7);
  EXPECT_EQ(bold[caBold], 1);
  EXPECT_EQ(bold[caSize], 32);
  EXPECT_EQ(plain[caBold], 0);
  EXPECT_NE(bold[caFont], plain[caFont]);  // Times New Roman against Arial
  const TCharFormat second = CharFormatAtOffset(*doc, 1, 1);
  EXPECT_EQ(second[caItalic], 1);
  EXPECT_EQ(second[caUnderline], 1);
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 2);
}

TEST_F(WriteReaderTest, EdgeCases) {
  struct TCase {
    const char* Name;
    TWriContent Content;
    std::vector<std::string> Text;
  };
  std::string bitmap(44, '\0');
  bitmap[0] = static_cast<char>(227);
  const std::vector<TCase> cases = {
      // No font table: the text in the default font.
      {"no font table", {"abc\r\n", {{5, CharRecord(4 * 5, 24)}}, {{5, ParRecord(0)}}, {}}, {"abc|"}},
      // A font number beyond the table keeps the default font.
      {"font beyond table", {"abc\r\n", {{5, CharRecord(4 * 9, 24)}}, {{5, ParRecord(0)}}, {"Arial"}}, {"abc|"}},
      // A bitmap picture paragraph leaves nothing.
      {"bitmap picture", {bitmap + "\r\nx\r\n", {{49, ""}}, {{46, ParRecord(0, 0x10)}, {49, ParRecord(0)}}, {}}, {"x|"}},
      // Running heads do not appear.
      {"running head", {"head\r\nbody\r\n", {{12, ""}}, {{6, ParRecord(0, 0x06)}, {12, ParRecord(0)}}, {}}, {"body|"}},
      // Runs whose end does not advance end the runs.
      {"looping runs", {"abcdef\r\n", {{3, CharRecord(1, 24)}, {3, CharRecord(0, 24)}, {2, ""}}, {{8, ParRecord(0)}}, {}}, {"abcdef|"}},
  };
  for (const TCase& c : cases) {
    auto doc = ReadWrite(MakeWrite(c.Content));
    std::vector<std::string> text = test::Dump(*doc);
    while (!text.empty() && text.back().empty()) text.pop_back();
    EXPECT_EQ(text, c.Text) << c.Name;
    if (std::string(c.Name) == "no font table" || std::string(c.Name) == "font beyond table") {
      EXPECT_EQ(CharFormatAtOffset(*doc, 0, 0)[caFont], DefaultCharFormat()[caFont]) << c.Name;
    }
  }
}

TEST_F(WriteReaderTest, HostileHeadersFailOrStayBounded) {
  TWriContent content;
  content.Text = "text\r\n";
  content.CharRuns = {{6, std::string(200, '\x01').substr(0, 100)}};  // cch beyond the record
  content.ParRuns = {{6, ParRecord(0)}};
  std::string file = MakeWrite(content);
  auto doc = ReadWrite(file);
  EXPECT_EQ(test::Dump(*doc)[0], "text|");
  // fcMac far beyond the file, and page numbers beyond it.
  std::string bad = file;
  PutLe(bad, 14, 0x7FFFFFFF, 4);
  PutLe(bad, 18, 0xFFFF, 2);
  PutLe(bad, 28, 0xFFF0, 2);
  auto other = std::make_unique<TDoc>(true);
  (void)LoadWriteFromMemory(*other, bad);
  // Too short to hold a header.
  (void)ReadWrite(std::string(20, '\0'), false);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The fixture of tests/fixtures/write (made by its make_fixtures.py).
TEST_F(WriteReaderTest, BasicFixture) {
  auto doc = ReadWrite(test::ReadFile(std::string(QV_FIXTURES) + "/write/basic.wri"));
  std::vector<std::string> text = test::Dump(*doc);
  while (!text.empty() && text.back().empty()) text.pop_back();
  // The running head and the bitmap paragraph are passed over; the metafile becomes a picture.
  EXPECT_EQ(text, (std::vector<std::string>{"Plain, bold and italic text.|", "<c10>Centred<tab>with a tab.|",
                                            "H2O and x2.|"}));
  ASSERT_EQ(doc->Objects.Count(), 1);
  const TDocObject& picture = *doc->Objects.GetAs<TDocObject>(0);
  EXPECT_EQ(picture.Format.Width, 1440);
  EXPECT_EQ(picture.Format.Height, 720);
  EXPECT_EQ(picture.Format.ScaleX, 100);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 8)[caBold], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 8)[caSize], 28);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 14)[caItalic], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 14)[caUnderline], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, 2, 2)[caScript], 2);  // the format of the character before
  EXPECT_EQ(doc->Par(0)->Format[paLeftIndent], 720);
  EXPECT_EQ(doc->Par(0)->Format[paFirstIndent], -360);
  EXPECT_EQ(doc->Par(1)->Format[paAlignment], 1);
  const TTabTable* tabs = TabManager().Table(doc->Par(1)->Format[paTabs]);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_EQ(TabStopKind((*tabs)[1]), tkDecimal);
  EXPECT_EQ(doc->Par(2)->Format[paAlignment], 3);
  EXPECT_EQ(doc->Par(2)->Format[paLineSpacing], 360);
}

}  // namespace
}  // namespace qv
