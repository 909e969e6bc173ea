// The print layer's own PDF writer: its numbers, the file's structure (every cross-reference
// offset lands on its object), pictures with alpha and pictures drawn twice, the ToUnicode
// map, and the TrueType subset checked with FreeType (used outlines kept, the rest empty,
// composites followed) and against damaged fonts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/TempDir.h"
#include "platform/print/PdfFontFile.h"
#include "platform/print/PdfWriter.h"

namespace qv::print {
namespace {

using detail::AppendPdfNumber;
using detail::TCanvasGlyph;
using detail::TCanvasImage;
using detail::TPdfWriter;
using detail::TPrintFace;

TEST(PdfNumbers, FixedNotationRoundedWithoutTrailingZeros) {
  struct Case {
    double Value;
    int Decimals;
    const char* Text;
  };
  const Case cases[] = {
      {0, 3, "0"},           {-0.0, 3, "0"},          {-0.5, 3, "-0.5"},
      {1e-5, 3, "0"},        {-1e-5, 3, "0"},         {1234567.125, 3, "1234567.125"},
      {2.9996, 3, "3"},      {0.0015, 3, "0.002"},    {-0.0015, 3, "-0.002"},
      {0.12, 6, "0.12"},     {1.0 / 3, 6, "0.333333"}, {100, 0, "100"},
      {-7.5, 0, "-8"},       {5e12, 3, "1000000000"}, {std::nan(""), 3, "0"},
      {595.2755905, 3, "595.276"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendPdfNumber(out, c.Value, c.Decimals);
    EXPECT_EQ(out, c.Text) << c.Value << " at " << c.Decimals;
  }
}

std::vector<uint8_t> PdfTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* kPdfTestSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The streams of a PDF file, inflated, in file order.
std::vector<std::string> PdfTestStreams(const std::string& pdf) {
  std::vector<std::string> out;
  const std::regex re("/Length ([0-9]+)[^>]*>>\nstream\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re); it != std::sregex_iterator(); ++it) {
    const size_t at = static_cast<size_t>(it->position() + it->length());
    const size_t n = std::stoul((*it)[1]);
    std::string plain(1 << 20, '\0');
    uLongf size = plain.size();
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                   reinterpret_cast<const Bytef*>(pdf.data() + at), n) == Z_OK) {
      plain.resize(size);
      out.push_back(plain);
    }
  }
  return out;
}

size_t PdfTestCount(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every in-use entry of the cross-reference table points at "n 0 obj".
void ExpectPdfTestXrefHolds(const std::string& pdf) {
  const size_t start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  const size_t xref = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  const size_t count = std::stoul(pdf.substr(xref + 7));
  size_t at = pdf.find('\n', xref + 5) + 1;
  for (size_t n = 0; n < count; ++n, at += 20) {
    const std::string entry = pdf.substr(at, 20);
    if (entry[17] != 'n') continue;
    const size_t offset = std::stoul(entry.substr(0, 10));
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
  }
}

TEST(PdfWriterFile, PicturesWithAlphaGetAMaskAndRepeatedOnesAreWrittenOnce) {
  test::TTestDir dir;
  TPdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(dir.Path("out.pdf"), "Grüße (draft)", error)) << error;
  TCanvasImage alpha;
  alpha.Width = 2;
  alpha.Height = 1;
  alpha.HasAlpha = true;
  alpha.Pixels = {0x80800000, 0xFF00FF00};  // half-covered red (premultiplied), green
  TCanvasImage opaque = alpha;
  opaque.HasAlpha = false;
  for (int page = 0; page < 2; ++page) {
    detail::IPageCanvas& c = writer.BeginPage(595.3, 841.9, 600);
    c.Scale(72.0 / 600, 72.0 / 600);
    c.PaintImage(alpha, false);
    c.Translate(100, 100);
    c.PaintImage(alpha, true);  // smoothed: a picture of its own
    c.PaintImage(opaque, false);
    writer.EndPage();
  }
  ASSERT_TRUE(writer.Finish(error)) << error;
  const std::vector<uint8_t> bytes = PdfTestFile(dir.Path("out.pdf"));
  const std::string pdf(bytes.begin(), bytes.end());
  // Two alpha pictures (each with its mask) and one opaque: five images for six uses.
  EXPECT_EQ(PdfTestCount(pdf, "/Subtype /Image"), 5u);
  EXPECT_EQ(PdfTestCount(pdf, "/SMask"), 2u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.3 841.9]"), std::string::npos);
  EXPECT_NE(pdf.find("/Producer (Quorvane) /Title <FEFF0047007200FC00DF006500200028006400720061006600740029>"),
            std::string::npos)
      << "title as UTF-16";
  const std::vector<std::string> streams = PdfTestStreams(pdf);
  // The mask holds the alpha; the colour is taken back from premultiplied.
  EXPECT_NE(std::find(streams.begin(), streams.end(), std::string("\x80\xFF", 2)), streams.end());
  EXPECT_NE(std::find(streams.begin(), streams.end(), std::string("\xFF\0\0\0\xFF\0", 6)), streams.end());
  ExpectPdfTestXrefHolds(pdf);
}

// Each page's content stream is packed while the next page is played and written after that
// page's pictures: every page object must still name its own contents, in page order.
TEST(PdfWriterFile, PagesKeepTheirOwnContentsWhenLaterPagesWritePicturesFirst) {
  test::TTestDir dir;
  std::string error;
  TCanvasImage picture;
  picture.Width = 1;
  picture.Height = 1;
  picture.Pixels = {0xFF0000FF};
  constexpr int kPages = 5;
  {
    TPdfWriter writer;
    ASSERT_TRUE(writer.Open(dir.Path("pages.pdf"), "pages", error)) << error;
    for (int page = 0; page < kPages; ++page) {
      detail::IPageCanvas& c = writer.BeginPage(200, 100, 72);
      c.Rectangle(1000 + page, 0, 1, 1);  // tells the page's content apart
      c.Fill();
      if (page % 2 == 1) {
        picture.Pixels[0] = 0xFF000000u | static_cast<uint32_t>(page);  // a picture of its own
        c.PaintImage(picture, false);
      }
      writer.EndPage();
    }
    ASSERT_TRUE(writer.Finish(error)) << error;
  }
  const std::vector<uint8_t> bytes = PdfTestFile(dir.Path("pages.pdf"));
  const std::string pdf(bytes.begin(), bytes.end());
  ExpectPdfTestXrefHolds(pdf);
  const std::smatch kids = [&] {
    std::smatch m;
    std::regex_search(pdf, m, std::regex("/Kids \\[([0-9 R]*)\\]"));
    return m;
  }();
  ASSERT_FALSE(kids.empty());
  const std::string list = kids[1];
  std::vector<int> pages;
  const std::regex reference("([0-9]+) 0 R");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), reference);
       it != std::sregex_iterator(); ++it)
    pages.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(pages.size(), static_cast<size_t>(kPages));
  for (int page = 0; page < kPages; ++page) {
    std::smatch m;
    const std::string head = "\n" + std::to_string(pages[static_cast<size_t>(page)]) +
                             " 0 obj\n<< /Type /Page [^\n]*/Contents ([0-9]+) 0 R";
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex(head))) << "page " << page;
    const size_t contents = pdf.find("\n" + std::string(m[1]) + " 0 obj\n");
    ASSERT_NE(contents, std::string::npos);
    const std::vector<std::string> streams = PdfTestStreams(pdf.substr(contents));
    ASSERT_FALSE(streams.empty());
    EXPECT_NE(streams[0].find(std::to_string(1000 + page) + " 0 1 1 re"), std::string::npos)
        << "page " << page << ": " << streams[0];
  }
  EXPECT_EQ(PdfTestCount(pdf, "/Subtype /Image"), 2u);
  // A job given up with a page still being packed, and a writer dropped without closing.
  {
    TPdfWriter writer;
    ASSERT_TRUE(writer.Open(dir.Path("dropped.pdf"), "dropped", error)) << error;
    writer.BeginPage(200, 100, 72).Rectangle(0, 0, 1, 1);
    writer.EndPage();
    writer.Close();
    ASSERT_TRUE(writer.Open(dir.Path("again.pdf"), "again", error)) << error;
    writer.BeginPage(200, 100, 72);
    writer.EndPage();
    ASSERT_TRUE(writer.Finish(error)) << error;
    const std::vector<uint8_t> again = PdfTestFile(dir.Path("again.pdf"));
    const std::string text(again.begin(), again.end());
    EXPECT_NE(text.find("/Count 1"), std::string::npos);
    ExpectPdfTestXrefHolds(text);
    ASSERT_TRUE(writer.Open(dir.Path("left.pdf"), "left", error)) << error;
    writer.BeginPage(200, 100, 72);
    writer.EndPage();
  }
}

// A face opened by FreeType from a font file's bytes, closed with the test.
struct TPdfTestFace {
  FT_Library Library = nullptr;
  TPrintFace Face;
  explicit TPdfTestFace(std::vector<uint8_t> bytes) {
    Face.Bytes = std::move(bytes);
    if (FT_Init_FreeType(&Library) != 0) {
      Library = nullptr;
      return;
    }
    if (FT_New_Memory_Face(Library, Face.Bytes.data(), static_cast<FT_Long>(Face.Bytes.size()), 0,
                           &Face.Face) != 0)
      Face.Face = nullptr;
  }
  ~TPdfTestFace() {
    if (Face.Face) FT_Done_Face(Face.Face);
    Face.Face = nullptr;
    if (Library) FT_Done_FreeType(Library);
  }
  TPdfTestFace(const TPdfTestFace&) = delete;
  TPdfTestFace& operator=(const TPdfTestFace&) = delete;
  bool Opened() const { return Face.Face != nullptr; }
};

TEST(PdfWriterFile, TextMapsGlyphsBackToTheirCharactersAndFontsAreSubset) {
  std::vector<uint8_t> bytes = PdfTestFile(kPdfTestSans);
  if (bytes.empty()) GTEST_SKIP() << kPdfTestSans << " is not installed";
  TPdfTestFace loaded(std::move(bytes));
  ASSERT_TRUE(loaded.Opened());
  TPrintFace& face = loaded.Face;
  const uint32_t a = FT_Get_Char_Index(face.Face, 'A'), b = FT_Get_Char_Index(face.Face, 0xE9),
                 z = FT_Get_Char_Index(face.Face, 'z');
  test::TTestDir dir;
  TPdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(dir.Path("text.pdf"), "text", error)) << error;
  detail::IPageCanvas& c = writer.BeginPage(200, 100, 72);
  c.Rotate(0.5);  // turned text keeps its glyph places
  const TCanvasGlyph glyphs[] = {
      {a, 10, 50, U'A'}, {b, 17.5, 50, U'é'}, {a, 30, 50, U'B'}, {z, 40, 50, U'\U0001F600'}};
  c.ShowGlyphs(face, 12, glyphs, 4);
  writer.EndPage();
  ASSERT_TRUE(writer.Finish(error)) << error;
  const std::vector<uint8_t> out = PdfTestFile(dir.Path("text.pdf"));
  const std::string pdf(out.begin(), out.end());
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/BaseFont /[A-Z]{6}\\+LiberationSans /Encoding [0-9]+ 0 R")));
  EXPECT_NE(pdf.find("/CMapName /Quorvane-Short"), std::string::npos);
  EXPECT_NE(pdf.find("/CIDToGIDMap /Identity"), std::string::npos);
  const std::vector<std::string> streams = PdfTestStreams(pdf);
  std::string content, cmap;
  for (const std::string& s : streams) {
    if (s.find(" Tm\n") != std::string::npos) content = s;
    if (s.find("beginbfchar") != std::string::npos) cmap = s;
  }
  // A is shown 7.5 units before é at 12 units to the em: 625 thousandths, near enough its
  // own 667 (1366 of 2048 units) to become its width at this size. é is followed 12.5 units
  // later (1041.667), too far from its own 556 (1139 units): it keeps that, and the
  // adjustment makes up the rest.
  char line[64];
  std::snprintf(line, sizeof line, "/W [%u [625]", a);
  EXPECT_NE(pdf.find(line), std::string::npos) << "A's width at this size";
  EXPECT_NE(content.find(")-486("), std::string::npos) << content;
  // Glyphs 0-127 are one-byte codes, the others 0x8000 + their id.
  auto code = [&](uint32_t glyph, const char* text) {
    if (glyph < 0x80) std::snprintf(line, sizeof line, "<%02X> <%s>", glyph, text);
    else std::snprintf(line, sizeof line, "<%04X> <%s>", glyph | 0x8000, text);
    return std::string(line);
  };
  EXPECT_NE(cmap.find(code(a, "0041")), std::string::npos) << "the first text of a glyph wins\n" << cmap;
  EXPECT_NE(cmap.find(code(b, "00E9")), std::string::npos) << cmap;
  std::snprintf(line, sizeof line, "%s", code(z, "D83DDE00").c_str());
  EXPECT_NE(cmap.find(line), std::string::npos) << "a surrogate pair\n" << cmap;
  ExpectPdfTestXrefHolds(pdf);
}

// Glyph codes that are string syntax are escaped in TJ strings, one-byte and two-byte codes
// alike; read back (escapes undone, adjustments left out) the codes are the glyphs shown.
TEST(PdfWriterFile, TextStringsEscapeTheirSyntaxBytes) {
  std::vector<uint8_t> bytes = PdfTestFile(kPdfTestSans);
  if (bytes.empty()) GTEST_SKIP() << kPdfTestSans << " is not installed";
  TPdfTestFace loaded(std::move(bytes));
  ASSERT_TRUE(loaded.Opened());
  TPrintFace& face = loaded.Face;
  test::TTestDir dir;
  TPdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(dir.Path("codes.pdf"), "codes", error)) << error;
  detail::IPageCanvas& c = writer.BeginPage(200, 100, 72);
  // '(' ')' '\' CR as one-byte codes, 0x128 as 0x81 0x28, 0x15C as 0x81 0x5C; uneven places
  // so that adjustments stand between them.
  const uint32_t ids[] = {0x28, 0x29, 0x5C, 0x0D, 0x128, 0x41, 0x15C};
  std::vector<TCanvasGlyph> glyphs;
  for (size_t i = 0; i < std::size(ids); ++i)
    glyphs.push_back({ids[i], 10 + 7.25 * static_cast<double>(i * i % 5), 50, U'a'});
  c.ShowGlyphs(face, 12, glyphs.data(), glyphs.size());
  writer.EndPage();
  ASSERT_TRUE(writer.Finish(error)) << error;
  const std::vector<uint8_t> out = PdfTestFile(dir.Path("codes.pdf"));
  std::string content;
  for (const std::string& s : PdfTestStreams(std::string(out.begin(), out.end())))
    if (s.find(" TJ\n") != std::string::npos) content = s;
  const size_t open = content.find("[("), close = content.find(")] TJ\n");
  ASSERT_NE(open, std::string::npos) << content;
  ASSERT_NE(close, std::string::npos) << content;
  std::string codes;
  int adjustments = 0;
  for (size_t at = open + 2; at < close; ++at) {
    if (content[at] == '\\') {
      ++at;
      codes += content[at] == 'r' ? '\r' : content[at];
    } else if (content[at] == ')') {
      const size_t next = content.find('(', at);
      ASSERT_NE(next, std::string::npos);
      EXPECT_NE(std::stol(content.substr(at + 1, next - at - 1)), 0);
      ++adjustments;
      at = next;
    } else {
      codes += content[at];
    }
  }
  EXPECT_EQ(codes, std::string("()\\\r\x81(A\x81\\", 9)) << content;
  EXPECT_GT(adjustments, 0) << content;
}

TEST(PdfWriterFile, AFaceThatCannotBeEmbeddedFailsTheFileWithAReason) {
  test::TTestDir dir;
  TPdfWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(dir.Path("bad.pdf"), "bad", error)) << error;
  TPrintFace face;
  face.Bytes = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0};  // a directory of one table, cut off
  detail::IPageCanvas& c = writer.BeginPage(100, 100, 72);
  const TCanvasGlyph glyph{1, 10, 10, U'x'};
  c.ShowGlyphs(face, 12, &glyph, 1);
  writer.EndPage();
  EXPECT_FALSE(writer.Finish(error));
  EXPECT_NE(error.find("cannot be embedded"), std::string::npos) << error;
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// The outline of a glyph in font units, or empty.
std::vector<long> PdfTestOutline(FT_Face face, uint32_t glyph) {
  std::vector<long> out;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return {-1};
  const FT_Outline& o = face->glyph->outline;
  for (int i = 0; i < o.n_points; ++i) {
    out.push_back(o.points[i].x);
    out.push_back(o.points[i].y);
    out.push_back(o.tags[i] & 1);
  }
  for (int i = 0; i < o.n_contours; ++i) out.push_back(o.contours[i]);
  return out;
}

TEST(PdfFontSubset, KeepsUsedOutlinesFollowsCompositesAndEmptiesTheRest) {
  const std::vector<uint8_t> bytes = PdfTestFile(kPdfTestSans);
  if (bytes.empty()) GTEST_SKIP() << kPdfTestSans << " is not installed";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face original = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &original), 0);
  const uint32_t g = FT_Get_Char_Index(original, 'g'), aring = FT_Get_Char_Index(original, 0xC5),
                 capitalA = FT_Get_Char_Index(original, 'A'), z = FT_Get_Char_Index(original, 'z');
  // Å is made of A and a ring in this face.
  ASSERT_EQ(FT_Load_Glyph(original, aring, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
  ASSERT_EQ(original->glyph->format, FT_GLYPH_FORMAT_COMPOSITE);
  std::vector<uint8_t> subset;
  std::string error;
  ASSERT_TRUE(SubsetTrueTypeFont(bytes, 0, {g, aring}, subset, error)) << error;
  EXPECT_LT(subset.size(), bytes.size() / 4);
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= subset.size(); i += 4)
    sum += (uint32_t{subset[i]} << 24) | (uint32_t{subset[i + 1]} << 16) | (uint32_t{subset[i + 2]} << 8) |
           subset[i + 3];
  EXPECT_EQ(sum, 0xB1B0AFBAu) << "the head table's checksum adjustment";
  FT_Face cut = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), static_cast<FT_Long>(subset.size()), 0, &cut), 0);
  EXPECT_EQ(cut->num_glyphs, original->num_glyphs);
  for (uint32_t kept : {g, aring, capitalA, 0u})
    EXPECT_EQ(PdfTestOutline(cut, kept), PdfTestOutline(original, kept)) << "glyph " << kept;
  EXPECT_FALSE(PdfTestOutline(original, z).empty());
  EXPECT_TRUE(PdfTestOutline(cut, z).empty()) << "an unused glyph is empty";
  FT_Done_Face(cut);
  FT_Done_Face(original);
  FT_Done_FreeType(library);
}

TEST(PdfFontSubset, DamagedFontsFailWithAReason) {
  struct Case {
    const char* File;
    const char* Reason;
  };
  const Case cases[] = {
      {"truncated-directory.ttf", "truncated"},
      {"loca-past-glyf.ttf", "outside the glyph table"},
      {"composite-self.ttf", "refers to itself"},
      {"composite-loop.ttf", "refers to itself"},
      {"composite-missing.ttf", "names a glyph the font lacks"},
      {"collection-past-end.ttf", "not a TrueType"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes =
        PdfTestFile(std::string(QV_FIXTURES) + "/hostile/font_subset/" + c.File);
    ASSERT_FALSE(bytes.empty()) << c.File;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(SubsetTrueTypeFont(bytes, 0, {1, 2}, out, error)) << c.File;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.File << ": " << error;
  }
  // The sound font they were made from: glyph 2 is a composite of glyph 1.
  const std::vector<uint8_t> sound =
      PdfTestFile(std::string(QV_FIXTURES) + "/../../fuzz/corpus/font_subset/triangle.ttf");
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(SubsetTrueTypeFont(sound, 0, {2}, out, error)) << error;
  EXPECT_FALSE(SubsetTrueTypeFont(sound, 0, {3}, out, error));
  EXPECT_NE(error.find("beyond"), std::string::npos) << error;
  TPdfFontInfo info;
  ASSERT_TRUE(ReadPdfFontInfo(sound, 0, info, error)) << error;
  EXPECT_EQ(info.GlyphCount, 3u);
  EXPECT_EQ(info.UnitsPerEm, 1000);
  EXPECT_FALSE(ReadPdfFontInfo(sound, 1, info, error));
}

}  // namespace
}  // namespace qv::print
