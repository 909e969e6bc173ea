#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/LangTables.h"
#include "foundation/LocaleInfo.h"
#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Locales.h"

namespace qv {
namespace {

TEST(LangTables, SortedInByteOrderAndEveryRowFound) {
  const struct {
    const TLangStrAndIntCode* table;
    int32_t count;
  } tables[] = {{LanguageTable, kLanguageTableSize}, {CultureTable, kCultureTableSize}};
  for (const auto& t : tables) {
    for (int32_t i = 0; i + 1 < t.count; ++i)
      EXPECT_LT(std::string_view(t.table[i].Code), std::string_view(t.table[i + 1].Code))
          << t.table[i].Code;
    for (int32_t i = 0; i < t.count; ++i)
      EXPECT_EQ(FindLangCode(t.table, t.count, t.table[i].Code), i) << t.table[i].Code;
  }
  EXPECT_EQ(CultureTable[FindLangCode(CultureTable, kCultureTableSize, "de-DE")].Id, 0x0407);
  EXPECT_EQ(CultureTable[FindLangCode(CultureTable, kCultureTableSize, "es-ES")].Id, 0x0C0A);
  EXPECT_EQ(LanguageTable[FindLangCode(LanguageTable, kLanguageTableSize, "la")].Id, 118);
  for (const char* missing : {"", "a", "zz", "de-de", "zu-ZA-x", "\xFF"}) {
    EXPECT_EQ(FindLangCode(LanguageTable, kLanguageTableSize, missing), -1) << missing;
    EXPECT_EQ(FindLangCode(CultureTable, kCultureTableSize, missing), -1) << missing;
  }
}

// Sets LANG (with LC_ALL unset) for one test and puts both back.
class LangEnv {
 public:
  explicit LangEnv(const char* lang) {
    if (const char* v = std::getenv("LANG")) lang_ = v;
    if (const char* v = std::getenv("LC_ALL")) lcAll_ = v;
    if (const char* v = std::getenv("LC_COLLATE")) lcCollate_ = v;
    unsetenv("LC_ALL");
    unsetenv("LC_COLLATE");
    setenv("LANG", lang, 1);
    RefreshUserDefaultLocale();
  }
  ~LangEnv() {
    if (lang_)
      setenv("LANG", lang_->c_str(), 1);
    else
      unsetenv("LANG");
    if (lcAll_) setenv("LC_ALL", lcAll_->c_str(), 1);
    if (lcCollate_) setenv("LC_COLLATE", lcCollate_->c_str(), 1);
    RefreshUserDefaultLocale();
    SetAnsiCodePageSource(nullptr);
  }

 private:
  std::optional<std::string> lang_, lcAll_, lcCollate_;
};

TEST(LocaleInfo, FillsTheUserLocaleAndTheLeadBytesOfTheSystemCodePage) {
  TSysLocaleScope scope;
  LangEnv env("fr_CA.UTF-8");
  SysLocale().CodePage = 932;
  InitLocaleInfo();
  EXPECT_EQ(SysLocale().DefaultLCID, 0x0C0Cu);
  EXPECT_EQ(SysLocale().PriLangID, 0x0Cu);
  EXPECT_EQ(SysLocale().SubLangID, 3u);
  EXPECT_EQ(SysLocale().CodePage, 932u);  // a setting, not the locale's
  EXPECT_TRUE(SysLocale().DoubleByte);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(SysLocale().IsLeadByte(static_cast<uint8_t>(b)),
              (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))
        << b;
  EXPECT_EQ(GetACP(), 932u);  // the code-page layer follows the setting

  SysLocale().CodePage = 1252;
  InitLocaleInfo();
  EXPECT_FALSE(SysLocale().DoubleByte);
  EXPECT_FALSE(SysLocale().IsLeadByte(0x81));
}

TEST(LocaleInfo, SeparatorsComeFromTheUserLocale) {
  TSysLocaleScope scope;
  const struct {
    const char* lang;
    char decimal, thousands, list;
  } cases[] = {
      {"de_DE.UTF-8", ',', '.', ';'},
      {"en_US.UTF-8", '.', ',', ','},
      {"fr_FR.UTF-8", ',', '\xA0', ';'},  // a narrow no-break space becomes A0
  };
  for (const auto& c : cases) {
    LangEnv env(c.lang);
    InitLocaleSeparators();
    EXPECT_EQ(SysLocale().DecimalSeparator, c.decimal) << c.lang;
    EXPECT_EQ(SysLocale().ThousandsSeparator, c.thousands) << c.lang;
    EXPECT_EQ(SysLocale().ListSeparator, c.list) << c.lang;
  }
}

TEST(LocaleInfo, VersionScreenAndCommonControls) {
  DetectWindowsVersion();
  const TWindowsVersion& v = WindowsVersion();
  EXPECT_TRUE(v.Win2000OrLater && v.WinXPOrLater && v.WinVistaOrLater && v.Win7OrLater);

  SetScreenSizeSource(nullptr);
  InitScreenSize();
  EXPECT_EQ(ScreenWidth(), 1920);
  EXPECT_EQ(ScreenHeight(), 1080);
  SetScreenSizeSource([] { return TSize{1280, 800}; });
  InitScreenSize();
  EXPECT_EQ(ScreenWidth(), 1280);
  EXPECT_EQ(ScreenHeight(), 800);
  SetScreenSizeSource(nullptr);
  InitScreenSize();

  EXPECT_EQ(CommonControlsVersion(), 0x60000u);
}

}  // namespace
}  // namespace qv
