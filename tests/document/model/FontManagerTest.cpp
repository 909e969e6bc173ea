#include <gtest/gtest.h>

#include "document/model/FontManager.h"
#include "foundation/CompareText.h"
#include "platform/fonts/FakeFonts.h"

namespace qv {
namespace {

using fonts::TFontFamilyInfo;
constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

class FontManagerTest : public ::testing::Test {
 protected:
  FontManagerTest() {
    fake_.System().SetFamilies({{"Times New Roman", 0, kOutline},
                                {"Times New Roman", 238, kOutline},
                                {"Arial", 0, kOutline},
                                {"Symbol", 2, kOutline},
                                {"Courier New", 0, kOutline},
                                {"Raster Face", 0, 0},
                                {"@Vertical", 128, kOutline},
                                {"Oem Face", 255, kOutline},
                                {"MS Mincho", 128, kOutline},
                                {"Batang", 129, kOutline}});
  }
  TCharFormat Format(int32_t font, int32_t scale = 100) {
    TCharFormat f = DefaultCharFormat();
    f[caFont] = font;
    f[caHorzScale] = scale;
    return f;
  }
  fonts::TFakeFontScope fake_;
};

TEST_F(FontManagerTest, FamiliesAndStartRegistrations) {
  TFontManager m;
  ASSERT_EQ(m.FamilyCount(), 6);
  const char* names[] = {"Arial",     "Batang", "Courier New",
                         "MS Mincho", "Symbol", "Times New Roman"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.Family(i).Name, names[i]);
  EXPECT_EQ(m.Family(5).CharSet, 0);  // the first charset enumerated
  // Every family is registered once, the other outline faces too (not installed); the start
  // registrations find them.
  EXPECT_EQ(m.RegistrationCount(), 8);
  EXPECT_FALSE(m.Registration(m.RegisteredFontIndex("@Vertical")).Installed);
  EXPECT_LT(m.RegisteredFontIndex("Raster Face"), 0);
  EXPECT_EQ(m.Registration(m.TimesNewRomanIndex()).Name, "Times New Roman");
  EXPECT_TRUE(m.Registration(m.ArialIndex()).Installed);
  EXPECT_EQ(DefaultCharFormat()[caFont], m.TimesNewRomanIndex());
  // "Symbol" in any character set gives its one symbol registration.
  const int32_t symbol = m.SymbolIndex();
  EXPECT_EQ(m.Registration(symbol).RegisteredCharSet, 2);
  for (int32_t cs : {0, 1, 2, 204, kMixed}) EXPECT_EQ(m.RegisterFont("Symbol", cs, false), symbol);
  EXPECT_EQ(m.RegisterFont("symbol", 0, true), symbol);
  // A non-symbol family never takes the symbol set.
  const int32_t arial2 = m.RegisterFont("Arial", 2, false);
  EXPECT_EQ(arial2, m.ArialIndex());
  EXPECT_EQ(m.RegistrationCount(), 8);
}

TEST_F(FontManagerTest, OneNameInTwoCharsetsSharesAnId) {
  TFontManager m;
  SetFontManager(&m);
  const int32_t west = m.RegisterFont("Arial", 0, false);
  const int32_t cyr = m.RegisterFont("Arial", 204, false);
  EXPECT_NE(west, cyr);
  EXPECT_EQ(m.Registration(west).FontId, m.Registration(cyr).FontId);
  EXPECT_EQ(FontIndexInfo().FaceId(west), FontIndexInfo().FaceId(cyr));
  EXPECT_EQ(FontIndexInfo().CharSet(cyr), 204);
  EXPECT_EQ(m.RegisterFont("arial", 204, false), cyr);
  EXPECT_EQ(m.RegisterFont("Arial", kMixed, false), west);
  // The same for a name that is not installed.
  const int32_t a = m.RegisterFont("Nowhere Sans", 0, false);
  const int32_t b = m.RegisterFont("nowhere sans", 238, false);
  EXPECT_FALSE(m.Registration(a).Installed);
  EXPECT_EQ(m.Registration(a).FontId, m.Registration(b).FontId);
  EXPECT_NE(m.Registration(a).FontId, m.Registration(west).FontId);
  // By id: the existing one, else a copy in the new set.
  const int32_t id = m.Registration(west).FontId;
  EXPECT_EQ(m.RegisteredFontWithCharset(id, 204), cyr);
  const int32_t greek = m.RegisteredFontWithCharset(id, 161);
  EXPECT_EQ(m.Registration(greek).RegisteredCharSet, 161);
  EXPECT_EQ(m.Registration(greek).FontId, id);
  EXPECT_EQ(m.RegisteredFontWithCharset(id, 161), greek);
  EXPECT_EQ(m.RegisteredFontWithCharset(id, 2), west);  // not a symbol family
  EXPECT_EQ(m.RegisteredFontWithCharset(12345, 0), -1);
  SetFontManager(nullptr);
  EXPECT_EQ(FontIndexInfo().FaceId(7), 7);
}

TEST_F(FontManagerTest, SubstitutionFollowsChainsAndStopsAtCycles) {
  EXPECT_EQ(BuiltInFontSubstitutes().size(), 71u);
  // With no Times family installed, "Times" runs into its cycle.
  fake_.System().SetFamilies({{"Arial", 0, kOutline}, {"Courier New", 0, kOutline}});
  TFontManager m;
  EXPECT_EQ(m.SubstituteFontName("Times", true), "");
  EXPECT_EQ(m.SubstituteFontName("Times", false), "Times");
  EXPECT_EQ(m.SubstituteFontName("Helv", true), "Arial");  // Helv, Helvetica, Arial
  EXPECT_EQ(m.SubstituteFontName("Monaco", true), "Courier New");
  EXPECT_EQ(m.SubstituteFontName("Not In Table", false), "Not In Table");
  // A document font "Helv" is drawn with Arial and keeps its name.
  const int32_t helv = m.RegisterFont("Helv", 0, false);
  EXPECT_EQ(m.FontDisplayName(helv), "Helv");
  gdi::LOGFONTA lf;
  m.CharFormatToLogFont(Format(helv), lf);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  // The face a font really got is remembered for names the table cannot place, except for
  // strict fonts.
  const int32_t times = m.RegisterFont("Times", 0, false);
  m.SelectFont(Format(times), -16, true, false, gdi::HDC());
  EXPECT_EQ(m.SubstituteFontName("Times", false), "Times");
  m.SelectFont(Format(times), -20, false, false, gdi::HDC());
  EXPECT_EQ(m.SubstituteFontName("Times", false), "Arial");
  EXPECT_EQ(m.SubstituteFontName("Times", true), "");
}

TEST_F(FontManagerTest, ARefreshKeepsEveryCharacterSetOfAFamilyLinked) {
  TFontManager m;
  const int32_t west = m.RegisterFont("Arial", 0, false);
  const int32_t cyr = m.RegisterFont("Arial", 204, false);
  const int32_t count = m.RegistrationCount();
  m.Refresh();
  EXPECT_TRUE(m.Registration(cyr).Installed);
  EXPECT_EQ(m.Registration(cyr).FamilyIndex, m.Registration(west).FamilyIndex);
  // No second registration of the same font id and set.
  EXPECT_EQ(m.RegisterFont("Arial", 204, false), cyr);
  EXPECT_EQ(m.RegistrationCount(), count);
  m.Refresh();
  EXPECT_EQ(m.RegisterFont("Arial", 204, false), cyr);
  EXPECT_EQ(m.RegistrationCount(), count);
}

TEST_F(FontManagerTest, LinkingKeepsRegistrationsAndStripsStyleWords) {
  TFontManager m;
  const int32_t gadget = m.RegisterFont("Gadget Bold", 0, false);
  const int32_t arialBlack = m.RegisterFont("Arial Black", 0, true);
  EXPECT_TRUE(m.Registration(arialBlack).Installed);  // found as "Arial" by stripping
  EXPECT_FALSE(m.Registration(gadget).Installed);
  const int32_t count = m.RegistrationCount();
  int refreshed = 0;
  m.OnRefresh = [&] { ++refreshed; };
  fake_.System().SetFamilies({{"Gadget", 0, kOutline}, {"Arial", 0, kOutline}});
  m.Refresh();
  EXPECT_EQ(refreshed, 1);
  EXPECT_GE(m.RegistrationCount(), count);
  EXPECT_TRUE(m.Registration(gadget).Installed);
  EXPECT_EQ(m.FontDisplayName(gadget), "Gadget");
  EXPECT_EQ(m.Registration(gadget).Name, "Gadget Bold");
  // A family that went away leaves its registration, not installed, with its name.
  const int32_t courier = m.RegisteredFontIndex("Courier New");
  ASSERT_GE(courier, 0);
  EXPECT_FALSE(m.Registration(courier).Installed);
  EXPECT_EQ(m.Registration(courier).FamilyIndex, -1);
  EXPECT_EQ(m.FontDisplayName(courier), "Courier New");
}

TEST_F(FontManagerTest, RegistrationsAreFoundAgainAfterLinkingAndLocaleChanges) {
  TFontManager m;
  // Names that are not installed meet by the comparison locale, case ignored.
  const int32_t bold = m.RegisterFont("Gadget Bold", 0, false);
  const int32_t boldCyr = m.RegisterFont("GADGET BOLD", 204, false);
  EXPECT_NE(bold, boldCyr);
  EXPECT_EQ(m.Registration(bold).FontId, m.Registration(boldCyr).FontId);
  EXPECT_EQ(m.RegisterFont("gadget bold", 204, false), boldCyr);
  EXPECT_EQ(m.RegisterFont("gadget bold", kMixed, false), bold);
  // Once the family is installed, the same names are found as its registrations.
  fake_.System().SetFamilies({{"Gadget", 0, kOutline}, {"Arial", 0, kOutline}});
  m.Refresh();
  ASSERT_TRUE(m.Registration(bold).Installed);
  EXPECT_EQ(m.RegisterFont("Gadget", 0, false), bold);
  EXPECT_EQ(m.RegisterFont("Gadget", 204, false), boldCyr);
  // In Turkish, I is the capital of the dotless i: "TINY" is not "Tiny" there.
  const int32_t tiny = m.RegisterFont("Tiny Sans", 0, false);
  EXPECT_EQ(m.RegisterFont("TINY SANS", 0, false), tiny);
  const int32_t count = m.RegistrationCount();
  PushCompareLocale(1055);
  const int32_t turkish = m.RegisterFont("TINY SANS", 0, false);
  EXPECT_NE(turkish, tiny);
  EXPECT_EQ(m.RegistrationCount(), count + 1);
  PopCompareLocale();
  EXPECT_EQ(m.RegisterFont("TINY SANS", 0, false), tiny);  // the first of the equal names
}

TEST_F(FontManagerTest, SharedFonts) {
  fonts::TFakeFontSpec fontSpec;
  fontSpec.Advance = 8;
  fontSpec.Advances = {{U'i', 3}};
  fake_.System().DefaultSpec = fontSpec;
  TFontManager m;
  const auto& requests = fake_.System().Requests();
  const TCharFormat arial = Format(m.ArialIndex());
  TSharedFont* a = m.SelectFont(arial, -16, false, false, gdi::HDC());
  const size_t made = requests.size();
  EXPECT_EQ(m.SelectFont(arial, -16, false, false, gdi::HDC()), a);
  EXPECT_EQ(a->UseCount, 2);
  EXPECT_EQ(requests.size(), made);
  EXPECT_EQ(requests.back().Height, -16);
  EXPECT_EQ(requests.back().FaceName, "Arial");
  EXPECT_FALSE(requests.back().Underline);
  EXPECT_EQ(a->TextWidth("hi"), 11);
  EXPECT_EQ(a->LineTop, 12);    // ascent 12, external leading 1
  EXPECT_EQ(a->LineBottom, 5);  // descent 4 + 1
  TSharedFont* b = m.SelectFont(arial, -20, false, false, gdi::HDC());
  EXPECT_NE(b, a);
  EXPECT_EQ(m.SelectFont(arial, -16, false, false, gdi::HDC()), a);
  EXPECT_EQ(m.SharedFontCount(), 2);
  m.SortSharedFontsByUse();
  EXPECT_EQ(&m.SharedFont(0), a);
  // Character scale 50 halves the average character width; 100 asks for no width.
  TSharedFont* half = m.SelectFont(Format(m.ArialIndex(), 50), -16, false, false, gdi::HDC());
  EXPECT_EQ(requests.back().Width, 4);
  EXPECT_EQ(half->Metrics.tmAveCharWidth, 4);
  EXPECT_EQ(a->Metrics.tmAveCharWidth, 8);
  // Selecting into a context.
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  TSharedFont* sel = m.SelectFont(arial, -16, false, true, dc);
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), static_cast<gdi::HGDIOBJ>(sel->Handle));
  m.Refresh();
  EXPECT_EQ(m.SharedFontCount(), 0);
  EXPECT_EQ(m.CurrentSharedFont(), nullptr);
  gdi::DeleteDC(dc);
}

// Each attribute that tells shared fonts apart gives a font of its own; the same attributes
// find the same font again, whichever was selected last, also after sorting, and a refresh
// forgets them all.
TEST_F(FontManagerTest, SharedFontsAreFoundByEveryAttributeThatTellsThemApart) {
  TFontManager m;
  const TCharFormat base = Format(m.ArialIndex());
  std::vector<TCharFormat> formats(7, base);
  formats[1][caFont] = m.TimesNewRomanIndex();
  formats[2][caBold] = 1;
  formats[3][caItalic] = 1;
  formats[4][caStrike] = 1;
  formats[5][caDoubleStrike] = 1;
  formats[6][caUnderline] = 1;
  std::vector<TSharedFont*> made;
  for (const TCharFormat& f : formats) made.push_back(m.SelectFont(f, -16, false, false, gdi::HDC()));
  made.push_back(m.SelectFont(base, -18, false, false, gdi::HDC()));
  EXPECT_EQ(m.SharedFontCount(), 8);
  for (size_t i = 0; i < made.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]) << i << " " << j;
  m.SortSharedFontsByUse();
  for (size_t i = formats.size(); i-- > 0;)
    EXPECT_EQ(m.SelectFont(formats[i], -16, false, false, gdi::HDC()), made[i]) << i;
  EXPECT_EQ(m.SelectFont(base, -18, false, false, gdi::HDC()), made.back());
  EXPECT_EQ(m.SharedFontCount(), 8);
  m.Refresh();
  m.SelectFont(base, -16, false, false, gdi::HDC());
  EXPECT_EQ(m.SharedFontCount(), 1);
}

TEST_F(FontManagerTest, FallbacksWhenCreatingFonts) {
  TFontManager m;
  const auto& requests = fake_.System().Requests();
  // East Asian families are created with the default character set; 129 stays.
  m.SelectFont(Format(m.RegisterFont("MS Mincho", 128, false)), -16, false, false, gdi::HDC());
  EXPECT_EQ(requests.back().CharSet, 1);
  m.SelectFont(Format(m.RegisterFont("Batang", 129, false)), -16, false, false, gdi::HDC());
  EXPECT_EQ(requests.back().CharSet, 129);
  // A face the system has but the family list lacks (a raster font) is replaced.
  fake_.System().SetSpec("Raster Face", fonts::TFakeFontSpec());
  m.SelectFont(Format(m.RegisterFont("Raster Face", 0, false)), -16, false, false, gdi::HDC());
  EXPECT_EQ(requests.back().FaceName, "Arial Unicode MS");
}

TEST_F(FontManagerTest, ValidateFontNameAndFontList) {
  TFontManager m;
  std::vector<std::string> said;
  bool answer = false;
  m.Inform = [&](const std::string& text) { said.push_back(text); };
  m.Ask = [&](int32_t id, const std::string& text) {
    said.push_back(std::to_string(id) + ":" + text);
    return answer;
  };
  int32_t index = m.ArialIndex();
  EXPECT_FALSE(m.ValidateFontName(index, ""));
  EXPECT_FALSE(m.ValidateFontName(index, "Fancy"));
  EXPECT_EQ(index, m.ArialIndex());
  answer = true;
  EXPECT_TRUE(m.ValidateFontName(index, "Fancy"));
  EXPECT_EQ(m.Registration(index).Name, "Fancy");
  EXPECT_EQ(said,
            (std::vector<std::string>{
                "Font name cannot be blank.",
                "10:The \"Fancy\" font is unavailable on this system. Use this font anyway?",
                "10:The \"Fancy\" font is unavailable on this system. Use this font anyway?"}));
  int32_t mixed = kMixed;
  EXPECT_TRUE(m.ValidateFontName(mixed, ""));
  EXPECT_EQ(mixed, kMixed);
  EXPECT_TRUE(m.ValidateFontName(mixed, "Courier New"));
  EXPECT_EQ(mixed, m.RegisteredFontIndex("Courier New"));

  m.FontHistory().Add("Times New Roman");
  m.FontHistory().Add("Verdana");
  TStringList list;
  m.FillFontNameList(list, true);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Get(0), "Times New Roman");
  m.FillFontNameList(list, false);
  ASSERT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.Get(1), "Arial");
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.GetObject(1)), m.FamilyIndex("Arial"));
}

TEST_F(FontManagerTest, CoveredCharactersOfARealFont) {
  fonts::IFontSystem* previous = fonts::SetFontSystem(nullptr);  // the real fonts
  {
    TFontManager m;
    const auto& chars = m.CoveredCharacters(m.TimesNewRomanIndex());
    EXPECT_NE(std::find(chars.begin(), chars.end(), U'A'), chars.end());
    EXPECT_EQ(std::find(chars.begin(), chars.end(), 0xADu), chars.end());
    EXPECT_EQ(&m.CoveredCharacters(m.TimesNewRomanIndex()), &chars);
    EXPECT_EQ(m.Family(m.FamilyIndex("Times New Roman")).CharSet, 0);
  }
  fonts::SetFontSystem(previous);
}

}  // namespace
}  // namespace qv
