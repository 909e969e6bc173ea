/*
 * Exercises the real font system against installed faces, against small font files built on the
 * spot, and finally against a fake system. A test describes a font, has the system create it, and
 * compares its names, metrics, advances, kerning or glyph images with known values, with FreeType
 * or with another font. The real system is shared by the whole process, so tests that add a font
 * file remove it again and rescan. Installed faces such as the Liberation family must be present
 * for many of the checks.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/SfntBuilder.h"
#include "TestSupport/TempDir.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/SfntKerning.h"

namespace qv::fonts {
namespace {

// The default of -16 asks for an em of 16 pixels; the fields not set here keep the defaults of the
// descriptor.
TFontDesc Desc(const std::string& face, int32_t height = -16) {
  TFontDesc d;
  d.FaceName = face;
  d.Height = height;
  return d;
}

// Orders by first code, then second. Equal neighbours pass, so this does not rule out duplicate
// pairs.
bool IsSorted(const std::vector<TKerningPair>& pairs) {
  return std::is_sorted(pairs.begin(), pairs.end(),
                        [](const TKerningPair& a, const TKerningPair& b) {
                          return a.First != b.First ? a.First < b.First : a.Second < b.Second;
                        });
}

// Gives 0 for a pair that is not listed, so a check for a negative amount also proves that the
// pair is there.
int32_t Amount(const std::vector<TKerningPair>& pairs, uint16_t a, uint16_t b) {
  for (const TKerningPair& p : pairs)
    if (p.First == a && p.Second == b) return p.Amount;
  return 0;
}

TEST(FontsTest, EnumerationListsDocumentFacesAndInstalledFamilies) {
  const auto families = SystemFontSystem().EnumFamilies();
  // Returns the first entry of that exact name. A family can have several entries, one per
  // charset, so this is the one that sorts first.
  auto find = [&](const std::string& name) {
    return std::find_if(families.begin(), families.end(),
                        [&](const TFontFamilyInfo& f) { return f.FaceName == name; });
  };
  for (const char* face : {"Times New Roman", "Arial", "Courier New", "Calibri", "Cambria"}) {
    auto it = find(face);
    ASSERT_NE(it, families.end()) << face;
    // Charset 0 is ANSI and 2, expected of the symbol faces below, is the symbol charset.
    EXPECT_EQ(it->CharSet, 0) << face;
    EXPECT_TRUE(it->PitchAndFamily & TMPF_VECTOR);
  }
  for (const char* face : {"Symbol", "Wingdings"}) {
    auto it = find(face);
    ASSERT_NE(it, families.end()) << face;
    EXPECT_EQ(it->CharSet, 2) << face;
  }
  EXPECT_NE(find("Liberation Serif"), families.end());
  EXPECT_NE(find("DejaVu Sans"), families.end());
  // A dialog face can be asked for, as a later test does, but it is not offered in the list.
  EXPECT_EQ(find("MS Shell Dlg 2"), families.end());
  // A Latin family lists its charsets one after the other, ANSI first.
  auto serif = find("Liberation Serif");
  EXPECT_EQ(serif->CharSet, 0);
  // The same name in the next entry shows that the family is listed more than once.
  EXPECT_EQ((serif + 1)->FaceName, "Liberation Serif");
  // The order ignores case and looks at the name alone, so entries of one family count as equal
  // whatever their charsets.
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                             [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) {
                               return strcasecmp(a.FaceName.c_str(), b.FaceName.c_str()) < 0;
                             }));
}

TEST(FontsTest, MappedFacesResolveToTheirSubstitutes) {
  struct Case {
    const char* Asked;
    const char* Installed;
  };
  // One name is given in lower case to check that the mapping ignores case.
  for (const Case& c : {Case{"Times New Roman", "Liberation Serif"},
                        Case{"arial", "Liberation Sans"}, Case{"Courier New", "Liberation Mono"},
                        Case{"Calibri", "Carlito"}, Case{"Cambria", "Caladea"}}) {
    auto mapped = SystemFontSystem().CreateFont(Desc(c.Asked));
    auto real = SystemFontSystem().CreateFont(Desc(c.Installed));
    EXPECT_EQ(real->FaceName(), c.Installed);
    // The mapped font answers to the name it was asked for, while its advances and ascent below
    // are those of the substitute.
    EXPECT_EQ(strcasecmp(mapped->FaceName().c_str(), c.Asked), 0) << c.Asked;
    EXPECT_EQ(mapped->AnsiAdvances(), real->AnsiAdvances()) << c.Asked;
    EXPECT_EQ(mapped->Metrics().Ascent, real->Metrics().Ascent) << c.Asked;
  }
  EXPECT_EQ(SystemFontSystem().CreateFont(Desc("Times New Roman"))->FaceName(), "Times New Roman");
  // A dialog face is a substitute name: the face really used is reported.
  auto shell = SystemFontSystem().CreateFont(Desc("MS Shell Dlg 2"));
  EXPECT_NE(shell->FaceName(), "MS Shell Dlg 2");
  EXPECT_FALSE(shell->FaceName().empty());
  // An unknown face gets fontconfig's match under its own name.
  auto unknown = SystemFontSystem().CreateFont(Desc("No Such Face Qv"));
  // Which face fontconfig picks depends on the machine, so the test asks just for a different name
  // and a usable height.
  EXPECT_NE(unknown->FaceName(), "No Such Face Qv");
  EXPECT_GT(unknown->Metrics().Height, 0);
}

// Liberation Serif at 12 points on a 96 dpi screen agrees with FreeType's own numbers.
TEST(FontsTest, MetricsAndAdvancesAgreeWithFreeType) {
  auto font = SystemFontSystem().CreateFont(Desc("Liberation Serif", -16));
  const TFontMetrics& tm = font->Metrics();
  // FreeType on the same file.
  const uint32_t size = font->FontData(0, 0, nullptr, 0);
  ASSERT_NE(size, GDI_ERROR);
  std::vector<uint8_t> file(size);
  ASSERT_EQ(font->FontData(0, 0, file.data(), size), size);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  // FreeType reads from this buffer without copying it, so the vector must outlive the face.
  ASSERT_EQ(FT_New_Memory_Face(lib, file.data(), static_cast<FT_Long>(size), 0, &face), 0);
  // A width of 0 means the same as the height, which matches the 16 pixel em asked for above.
  FT_Set_Pixel_Sizes(face, 0, 16);
  // FreeType keeps these in 64ths of a pixel, with the descender negative below the baseline,
  // hence the sign change on the next line. One pixel of tolerance leaves room for a different
  // rounding.
  EXPECT_NEAR(tm.Ascent, face->size->metrics.ascender / 64.0, 1.0);
  EXPECT_NEAR(tm.Descent, -face->size->metrics.descender / 64.0, 1.0);
  EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
  EXPECT_EQ(tm.Height - tm.InternalLeading, 16);  // the em
  EXPECT_GE(tm.ExternalLeading, 0);
  EXPECT_GT(tm.AveCharWidth, 0);
  EXPECT_GE(tm.MaxCharWidth, tm.AveCharWidth);
  EXPECT_EQ(tm.Weight, 400);
  const auto& adv = font->AnsiAdvances();
  // The string mixes wide, narrow and punctuation characters with a space, all in ASCII, where the
  // byte code equals the Unicode value that FreeType looks up.
  for (char c : std::string("AVWaimw.,1 ")) {
    FT_Fixed a = 0;
    // Unhinted advances come back in 16.16 fixed point, so dividing by 65536 gives pixels, which
    // are then rounded to a whole pixel.
    ASSERT_EQ(FT_Get_Advance(face, FT_Get_Char_Index(face, static_cast<unsigned char>(c)),
                             FT_LOAD_NO_HINTING, &a),
              0);
    EXPECT_EQ(adv[static_cast<unsigned char>(c)], std::lround(a / 65536.0)) << c;
  }
  // The face goes before the library that owns it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // Stable from run to run: a fresh font after a rescan gives the same numbers.
  const TFontMetrics before = tm;
  const auto advancesBefore = adv;
  SystemFontSystem().Rescan();
  auto again = SystemFontSystem().CreateFont(Desc("Liberation Serif", -16));
  // The old font is still held here, so its address cannot have been reused and a different
  // pointer does mean a new object.
  EXPECT_NE(again.get(), font.get());
  EXPECT_EQ(again->Metrics().Height, before.Height);
  EXPECT_EQ(again->Metrics().Ascent, before.Ascent);
  EXPECT_EQ(again->Metrics().AveCharWidth, before.AveCharWidth);
  EXPECT_EQ(again->AnsiAdvances(), advancesBefore);
}

TEST(FontsTest, HeightsWeightsAndWidths) {
  // A positive height asks for the cell, ascent plus descent. The same number made negative asks
  // for the em, which leaves out the internal leading, so that font comes out taller.
  auto cell = SystemFontSystem().CreateFont(Desc("Liberation Sans", 20));
  EXPECT_NEAR(cell->Metrics().Height, 20, 1);
  auto em = SystemFontSystem().CreateFont(Desc("Liberation Sans", -20));
  EXPECT_GT(em->Metrics().Height, cell->Metrics().Height);
  TFontDesc bold = Desc("Liberation Sans");
  bold.Weight = 700;
  auto b = SystemFontSystem().CreateFont(bold);
  EXPECT_EQ(b->Metrics().Weight, 700);
  // A width halves the average character width and the advances with it.
  auto plain = SystemFontSystem().CreateFont(Desc("Liberation Sans", -32));
  TFontDesc narrow = Desc("Liberation Sans", -32);
  // Whole-number division: an average of 15 would ask for 7. That rounding, and the rounding of
  // each advance, is why the check on 'M' allows a pixel.
  narrow.Width = plain->Metrics().AveCharWidth / 2;
  auto n = SystemFontSystem().CreateFont(narrow);
  EXPECT_EQ(n->Metrics().AveCharWidth, narrow.Width);
  EXPECT_NEAR(n->CharAdvance('M'), plain->CharAdvance('M') / 2.0, 1.0);
  // Narrowing squeezes the font sideways and leaves its height alone.
  EXPECT_EQ(n->Metrics().Height, plain->Metrics().Height);
}

TEST(FontsTest, AdvancesExtentsAndAbcWidths) {
  auto font = SystemFontSystem().CreateFont(Desc("Liberation Serif"));
  const auto& adv = font->AnsiAdvances();
  // The table is indexed by the 8-bit code and the call takes a Unicode character; the two must
  // agree, also where code and character differ as in the next line.
  EXPECT_EQ(adv['W'], font->CharAdvance(U'W'));
  EXPECT_EQ(adv[0x80], font->CharAdvance(U'\u20AC'));  // code page 1252
  const TSize ext = font->TextExtent(u"Wave");
  // The width is the plain sum of the advances, so no kerning enters the measurement.
  EXPECT_EQ(ext.cx, adv['W'] + adv['a'] + adv['v'] + adv['e']);
  EXPECT_EQ(ext.cy, font->Metrics().Height);
  EXPECT_EQ(font->TextExtentAnsi("Wave"), ext);
  // Empty text has no width but keeps the height of a line.
  EXPECT_EQ(font->TextExtent(u""), (TSize{0, font->Metrics().Height}));
  // A surrogate pair is one character: its advance sits on the first unit.
  std::u16string pair = u"a\U0001D400b";
  std::vector<int32_t> a(pair.size());
  font->Advances(pair, a.data());
  EXPECT_EQ(a[2], 0);
  EXPECT_EQ(a[1], font->CharAdvance(U'\U0001D400'));
  for (char32_t ch : {U'A', U'f', U'j', U' '}) {
    TAbcWidth abc;
    ASSERT_TRUE(font->AbcWidths(ch, abc));
    // A and C may be negative where a letter such as 'f' or 'j' hangs over its cell. B is unsigned
    // and is cast so that the sum stays signed.
    EXPECT_EQ(abc.A + static_cast<int32_t>(abc.B) + abc.C, font->CharAdvance(ch));
    // Holds for the space as well, which has no ink: its B is still at least 1.
    EXPECT_GE(abc.B, 1u);
  }
}

TEST(FontsTest, FontTables) {
  auto font = SystemFontSystem().CreateFont(Desc("Liberation Serif"));
  uint8_t magic[4];
  // Offset 12 of the head table holds the format's fixed magic number, high byte first. Its first
  // and last bytes show that both the offset and the byte order are right.
  ASSERT_EQ(font->FontData(kTableHead, 12, magic, 4), 4u);
  EXPECT_EQ(magic[0], 0x5F);
  EXPECT_EQ(magic[3], 0xF5);
  const uint32_t cmapSize = font->FontData(kTableCmap, 0, nullptr, 0);
  EXPECT_GT(cmapSize, 4u);
  EXPECT_GT(font->FontData(kTableName, 0, nullptr, 0), 0u);
  uint8_t tail[8];
  // Eight bytes are asked for but two remain, and the count returned is what was copied.
  EXPECT_EQ(font->FontData(kTableCmap, cmapSize - 2, tail, 8), 2u);  // cut at the table's end
  // An offset beyond the end is an error and not an empty read; a table the font lacks fails in
  // the same way.
  EXPECT_EQ(font->FontData(kTableCmap, cmapSize + 1, tail, 1), GDI_ERROR);
  EXPECT_EQ(font->FontData(MakeTableTag('z', 'z', 'z', 'z'), 0, tail, 1), GDI_ERROR);
}

TEST(FontsTest, SymbolFaceGoesThroughItsTable) {
  auto symbol = SystemFontSystem().CreateFont(Desc("Symbol"));
  EXPECT_EQ(symbol->FaceName(), "Symbol");
  // 42 is the Windows code page number for symbol fonts.
  EXPECT_EQ(symbol->CodePage(), 42u);
  EXPECT_EQ(symbol->Metrics().CharSet, 2);
  EXPECT_EQ(symbol->CodeToChar(0xB7), 0xF0B7);
  EXPECT_EQ(symbol->DrawnChar(symbol->CodeToChar(0xB7)), U'\u2022');
  EXPECT_EQ(symbol->DrawnChar(symbol->CodeToChar('a')), U'\u03B1');
  // Callers pass the private-use character here and to RenderGlyph, without translating it first.
  EXPECT_TRUE(symbol->HasGlyph(0xF0B7));
  TGlyphImage bullet;
  EXPECT_TRUE(symbol->RenderGlyph(0xF0B7, bullet));
  auto wingdings = SystemFontSystem().CreateFont(Desc("Wingdings"));
  EXPECT_EQ(wingdings->DrawnChar(wingdings->CodeToChar(0xFC)), U'\u2713');
  EXPECT_EQ(SymbolCodeToUnicode(TSymbolTable::Symbol, 0x41), U'\u0391');
  // A code with no entry in the table gives 0.
  EXPECT_EQ(SymbolCodeToUnicode(TSymbolTable::Symbol, 0x10), 0u);
  EXPECT_EQ(SymbolCodeToUnicode(TSymbolTable::Wingdings, 0x80), U'\u24EA');
}

// Whatever face stands in for a symbol font, a line of it is as tall as a line of text: a
// math face's room for stacked formulas must not make it two or three lines tall.
TEST(FontsTest, SymbolStandInKeepsATextLine) {
  auto text = SystemFontSystem().CreateFont(Desc("Times New Roman", -32));
  auto symbol = SystemFontSystem().CreateFont(Desc("Symbol", -32));
  // Allows a quarter more than the text font: a text line of 36 pixels would allow 45.
  EXPECT_LE(symbol->Metrics().Height, text->Metrics().Height * 5 / 4)
      << symbol->Metrics().Ascent << " + " << symbol->Metrics().Descent;
  // The line must not shrink below the 32 pixel em either.
  EXPECT_GE(symbol->Metrics().Height, 32);
  // Greek letters in the run get a letter's width.
  for (char32_t ch : {U'\u03B1', U'\u03B4'}) {
    EXPECT_GT(symbol->CharAdvance(ch), 0);
    EXPECT_LT(symbol->CharAdvance(ch), 32);
  }
}

TEST(FontsTest, PrivateFontWithSymbolCmap) {
  test::TTestDir dir;
  test::TTestFontSpec fontSpec;
  fontSpec.Family = "Qv Symbol Fixture";
  fontSpec.SymbolCmap = true;
  // The fixture covers just these private-use codes, so 0xF010 further down has no glyph.
  fontSpec.Segments = {{0xF020, 0xF0FF}};
  const std::string path = dir.Path() + "/symbolfixture.ttf";
  test::WriteBytes(path, test::BuildSfnt({test::TestFontTables(fontSpec)}));
  IFontSystem& fs = SystemFontSystem();
  ASSERT_TRUE(fs.AddFontFile(path));
  // Adding a path that is already there is refused, and so is removing it twice.
  EXPECT_FALSE(fs.AddFontFile(path));
  fs.Rescan();
  const auto files = fs.FontFiles();
  // The added file is still listed after the rescan.
  EXPECT_NE(std::find(files.begin(), files.end(), path), files.end());
  const auto families = fs.EnumFamilies();
  auto it = std::find_if(families.begin(), families.end(),
                         [&](const TFontFamilyInfo& f) { return f.FaceName == fontSpec.Family; });
  ASSERT_NE(it, families.end());
  EXPECT_EQ(it->CharSet, 2);
  auto font = fs.CreateFont(Desc(fontSpec.Family));
  EXPECT_EQ(font->FaceName(), fontSpec.Family);
  EXPECT_EQ(font->CodePage(), 42u);
  EXPECT_EQ(font->CodeToChar(0x41), 0xF041);
  EXPECT_EQ(font->DrawnChar(0x41), 0xF041u);
  EXPECT_TRUE(font->HasGlyph(0xF041));
  EXPECT_FALSE(font->HasGlyph(0xF010));
  // 600 / 1000 * 16 = 9.6, which rounds to 10.
  EXPECT_EQ(font->AnsiAdvances()[0x41], 10);  // 600 units of 1000 at 16 pixels
  // Synthesised bold: one more pixel, weight 700.
  TFontDesc bold = Desc(fontSpec.Family);
  bold.Weight = 700;
  auto b = fs.CreateFont(bold);
  EXPECT_EQ(b->AnsiAdvances()[0x41], 11);
  EXPECT_EQ(b->Metrics().Weight, 700);
  EXPECT_TRUE(fs.RemoveFontFile(path));
  EXPECT_FALSE(fs.RemoveFontFile(path));
  fs.Rescan();
}

// A font file added or removed changes which face a family name gets, also for a family
// asked for before (at another size) while the file was not there.
// Mappings of the file in this process's address space.
int32_t MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int32_t count = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() &&
        line.compare(line.size() - path.size(), path.size(), path) == 0)
      ++count;
  return count;
}

// The fonts of one face file, at any size and style, read one mapping of it (a mapping per
// font kept the pages measuring touched resident once per size), and the mapping goes with
// the last of them.
TEST(FontsTest, FontsOfOneFileShareOneMapping) {
  test::TTestDir dir;
  test::TTestFontSpec fontSpec;
  fontSpec.Family = "Qv Shared Mapping Fixture";
  fontSpec.Segments = {{0x20, 0x7E}};
  const std::string path = dir.Path() + "/sharedmapping.ttf";
  test::WriteBytes(path, test::BuildSfnt({test::TestFontTables(fontSpec)}));
  IFontSystem& fs = SystemFontSystem();
  ASSERT_TRUE(fs.AddFontFile(path));
  {
    // The block ends the life of these references before the final count; a font still held would
    // keep the mapping.
    std::vector<std::shared_ptr<IFont>> fonts;
    for (int32_t height : {-12, -16, -24, -48})
      fonts.push_back(fs.CreateFont(Desc(fontSpec.Family, height)));
    TFontDesc bold = Desc(fontSpec.Family, -16);
    // Bold is synthesised from the same file, so it must not add a mapping.
    bold.Weight = 700;
    fonts.push_back(fs.CreateFont(bold));
    for (const auto& font : fonts) EXPECT_EQ(font->FaceName(), fontSpec.Family);
    // Each keeps its own size on the shared bytes.
    EXPECT_LT(fonts[0]->Metrics().Height, fonts[1]->Metrics().Height);
    EXPECT_LT(fonts[2]->CharAdvance(U'A'), fonts[3]->CharAdvance(U'A'));
    EXPECT_EQ(MappingsOf(path), 1);
  }
  ASSERT_TRUE(fs.RemoveFontFile(path));
  fs.Rescan();  // the font cache lets its fonts go
  EXPECT_EQ(MappingsOf(path), 0);
}

// Heights differ from call to call, so none of the requests can be met by a font already made for
// the same description. No rescan comes between the steps: adding or removing the file must take
// effect by itself.
TEST(FontsTest, AddedAndRemovedFontFilesChangeTheFaceOfAFamilyAskedBefore) {
  test::TTestDir dir;
  test::TTestFontSpec fontSpec;
  fontSpec.Family = "Qv Late Fixture";
  fontSpec.Segments = {{0x20, 0x7E}};
  const std::string path = dir.Path() + "/latefixture.ttf";
  test::WriteBytes(path, test::BuildSfnt({test::TestFontTables(fontSpec)}));
  IFontSystem& fs = SystemFontSystem();
  EXPECT_NE(fs.CreateFont(Desc(fontSpec.Family, -17))->FaceName(), fontSpec.Family);
  ASSERT_TRUE(fs.AddFontFile(path));
  EXPECT_EQ(fs.CreateFont(Desc(fontSpec.Family, -18))->FaceName(), fontSpec.Family);
  ASSERT_TRUE(fs.RemoveFontFile(path));
  EXPECT_NE(fs.CreateFont(Desc(fontSpec.Family, -19))->FaceName(), fontSpec.Family);
  fs.Rescan();
}

TEST(FontsTest, KerningPairsFromKernTableAreSortedCodePageCodes) {
  // Glyphs: 0x20..0x7E are 1..95, the euro sign (0x80 in code page 1252) is 96.
  test::TTestDir dir;
  test::TTestFontSpec fontSpec;
  fontSpec.Family = "Qv Kern Fixture";
  fontSpec.Segments = {{0x20, 0x7E}, {0x20AC, 0x20AC}};
  // Pairs are given as glyph indices with amounts in font units. Subtracting 0x1F turns a
  // character into its glyph: 'A' is 0x41, so glyph 34.
  fontSpec.Kerning = {{'A' - 0x1F, 'V' - 0x1F, -100},
                  {'A' - 0x1F, 96, -200},
                  {96, 'A' - 0x1F, 50},
                  {'T' - 0x1F, 'o' - 0x1F, -150}};
  const std::string path = dir.Path() + "/kernfixture.ttf";
  test::WriteBytes(path, test::BuildSfnt({test::TestFontTables(fontSpec)}));
  IFontSystem& fs = SystemFontSystem();
  ASSERT_TRUE(fs.AddFontFile(path));
  fs.Rescan();
  TFontDesc d = Desc(fontSpec.Family, -20);  // 20 pixels per 1000 units
  // Charset 0 selects code page 1252, in which the euro sign of the fixture has the code 0x80.
  d.CharSet = 0;
  auto font = fs.CreateFont(d);
  const auto& pairs = font->KerningPairs();
  // At 20 / 1000 pixels per unit, -100 becomes -2, -200 becomes -4, -150 becomes -3 and 50 becomes
  // 1. The euro pair moves from third to last because the order follows the codes and not the
  // file.
  EXPECT_EQ(pairs, (std::vector<TKerningPair>{
                       {'A', 'V', -2}, {'A', 0x80, -4}, {'T', 'o', -3}, {0x80, 'A', 1}}));
  fs.RemoveFontFile(path);
  fs.Rescan();

  auto sans = SystemFontSystem().CreateFont(Desc("Liberation Sans", -32));
  const auto& real = sans->KerningPairs();
  ASSERT_FALSE(real.empty());
  EXPECT_TRUE(IsSorted(real));
  EXPECT_LT(Amount(real, 'A', 'V'), 0);
  // Both members of a pair must be 8-bit codes, not Unicode values or glyph indices.
  for (const TKerningPair& p : real) EXPECT_LT(std::max(p.First, p.Second), 256);
  // Without a kern table the GPOS pair adjustments serve.
  auto carlito = SystemFontSystem().CreateFont(Desc("Carlito", -32));
  const auto& gpos = carlito->KerningPairs();
  ASSERT_FALSE(gpos.empty());
  EXPECT_TRUE(IsSorted(gpos));
  EXPECT_LT(Amount(gpos, 'A', 'V'), 0);
}

TEST(FontsTest, DamagedKerningTablesGiveNoPairs) {
  // Every code maps to the glyph of the same number, so an empty result comes from the damaged
  // data and not from glyphs without a code. The scale of 1.0 likewise keeps small amounts from
  // rounding away.
  std::array<uint32_t, 256> glyphs{};
  for (int c = 0; c < 256; ++c) glyphs[c] = static_cast<uint32_t>(c);
  const std::vector<std::vector<uint8_t>> tables = {
      {},
      {0, 0, 0xFF, 0xFF},                                    // many subtables, no data
      {0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 0xFF, 0xFF},            // short subtable, huge count
      {0, 1, 0, 0, 0, 10, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},  // GPOS with offsets out of range
  };
  // Both parsers get every table, including those shaped for the other one.
  for (const auto& t : tables) {
    EXPECT_TRUE(detail::KernTablePairs(t, glyphs, 1.0).empty());
    EXPECT_TRUE(detail::GposPairs(t, glyphs, 1.0).empty());
  }
}

TEST(FontsTest, RenderingGivesGreyCoverageWithUnderline) {
  auto font = SystemFontSystem().CreateFont(Desc("Liberation Serif", -24));
  TGlyphImage a;
  ASSERT_TRUE(font->RenderGlyph(U'A', a));
  // One byte per pixel, with no padding at the end of a row.
  EXPECT_EQ(a.Coverage.size(), static_cast<size_t>(a.Width) * a.Height);
  // Top counts upwards from the baseline.
  EXPECT_GT(a.Top, 10);
  EXPECT_TRUE(std::any_of(a.Coverage.begin(), a.Coverage.end(),
                          [](uint8_t v) { return v > 0 && v < 255; }));
  TGlyphImage space;
  // A glyph without ink reports false, which is not an error: the space simply has nothing to
  // draw.
  EXPECT_FALSE(font->RenderGlyph(U' ', space));
  TFontDesc under = Desc("Liberation Serif", -24);
  under.Underline = true;
  auto u = SystemFontSystem().CreateFont(under);
  ASSERT_TRUE(u->RenderGlyph(U' ', space));  // the underline alone, across the advance
  EXPECT_EQ(space.Width, u->CharAdvance(U' '));
  // The underline starts at the baseline or below it.
  EXPECT_LE(space.Top, 0);
}

TEST(FontsTest, FakeFontSystem) {
  // Makes the fake the system that FontSystem() returns, for as long as the scope lives.
  TFakeFontScope scope;
  TFakeFontSpec fontSpec;
  fontSpec.Advance = 10;
  fontSpec.Advances = {{U'i', 4}};
  fontSpec.Kerning = {{'V', 'A', -2}, {'A', 'V', -3}};
  scope.System().SetSpec("Fixed", fontSpec);
  scope.System().SetFamilies({{"Fixed", 0, TMPF_VECTOR | TMPF_TRUETYPE}});
  EXPECT_EQ(&FontSystem(), &scope.System());
  auto f = FontSystem().CreateFont(Desc("Fixed"));
  // Asking twice with the same description gives the same object.
  EXPECT_EQ(f, FontSystem().CreateFont(Desc("Fixed")));
  // The width is 10 + 4 + 10: 'i' has its own advance and the others use the default.
  EXPECT_EQ(f->TextExtent(u"hi!"), (TSize{24, 16}));
  EXPECT_EQ(f->AnsiAdvances()['i'], 4);
  // The pairs were set with 'V' first, so finding 'A' in front shows that they are sorted.
  EXPECT_EQ(f->KerningPairs().front(), (TKerningPair{'A', 'V', -3}));
  TGlyphImage g;
  EXPECT_TRUE(f->RenderGlyph(U'x', g));
  // The box is one pixel narrower than its advance, which keeps neighbours apart.
  EXPECT_EQ(g.Width, 9);
  // A face the fake does not know falls back to the family it was given.
  EXPECT_EQ(FontSystem().CreateFont(Desc("Other"))->FaceName(), "Fixed");
}

}  // namespace
}  // namespace qv::fonts
