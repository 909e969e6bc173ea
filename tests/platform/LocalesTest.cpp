/*
 * Checks locale lookups: which LCID the environment selects, which ANSI code page belongs to an
 * LCID, and which strings the locale items return. The user's locale is process-wide state taken
 * from environment variables, so tests that depend on it hold a LocaleEnv, which changes the
 * variables, refreshes the stored locale and undoes both on destruction. Lookups by explicit LCID
 * need no such guard.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/locale/Locales.h"

namespace qv {
namespace {

// Sets LC_ALL and LANG (LC_COLLATE cleared) for one test and puts them back; the user's
// locale is read again each time.
class LocaleEnv {
 public:
  LocaleEnv(const char* lcAll, const char* lang) {
    // Saving comes before the first Set, since the old values could not be recovered afterwards.
    Save("LC_ALL", savedLcAll_);
    Save("LANG", savedLang_);
    Save("LC_COLLATE", savedLcCollate_);
    Set("LC_ALL", lcAll);
    Set("LANG", lang);
    Set("LC_COLLATE", nullptr);
    // The refresh must follow the Set calls; before them it would pick up the old variables.
    RefreshUserDefaultLocale();
  }
  ~LocaleEnv() {
    Set("LC_ALL", savedLcAll_ ? savedLcAll_->c_str() : nullptr);
    Set("LANG", savedLang_ ? savedLang_->c_str() : nullptr);
    Set("LC_COLLATE", savedLcCollate_ ? savedLcCollate_->c_str() : nullptr);
    RefreshUserDefaultLocale();
  }

 private:
  static void Save(const char* name, std::optional<std::string>& slot) {
    // A variable that was not set leaves the slot empty, and the destructor then unsets it instead
    // of leaving an empty string behind.
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> savedLcAll_, savedLang_, savedLcCollate_;
};

TEST(Locales, UserLocaleComesFromTheEnvironment) {
  // LC_ALL wins over LANG, so ru_RU with de_DE gives 0x0419. A bare language gets its default
  // country (de gives 0x0407), while C, POSIX, an unknown name or nothing at all falls back to
  // 0x0409.
  const struct {
    const char* lcAll;
    const char* lang;
    uint32_t lcid;
  } cases[] = {
      {nullptr, "de_DE.UTF-8", 0x0407}, {nullptr, "fr_CA", 0x0C0C},
      {nullptr, "C", 0x0409},           {nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, 0x0409},       {"ru_RU.UTF-8", "de_DE", 0x0419},
      {nullptr, "de", 0x0407},          {nullptr, "xx_YY", 0x0409},
      {"C.UTF-8", "de_DE", 0x0409},
  };
  for (const auto& c : cases) {
    // Built inside the loop, so the previous row's settings are undone before the next row applies
    // its own.
    LocaleEnv env(c.lcAll, c.lang);
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << (c.lang ? c.lang : "(unset)");
  }
}

TEST(Locales, AnsiCodePageOfLocales) {
  // A code page of 0 covers both locales without an ANSI code page and the unknown LCID 0x1234.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x0409, 1252}, {0x0407, 1252}, {0x0411, 932},  {0x0804, 936},  {0x0404, 950},
      {0x0C04, 950},  {0x0412, 949},  {0x041E, 874},  {0x0405, 1250}, {0x0419, 1251},
      {0x0C1A, 1251}, {0x081A, 1250}, {0x0408, 1253}, {0x041F, 1254}, {0x042C, 1254},
      {0x082C, 1251}, {0x040D, 1255}, {0x0401, 1256}, {0x0425, 1257}, {0x042A, 1258},
      {0x0439, 0},    {0x0437, 0},    {0x1234, 0},
  };
  for (auto [lcid, cp] : cases) EXPECT_EQ(GetLocaleAnsiCodePage(lcid), cp) << std::hex << lcid;
  EXPECT_EQ(GetLocaleInfo(0x0411, LOCALE_IDEFAULTANSICODEPAGE), u"932");
}

TEST(Locales, ItemsOfALocale) {
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SLANGUAGE), u"German (Germany)");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SENGLANGUAGE), u"German");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SISO639LANGNAME), u"de");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SISO3166CTRYNAME), u"DE");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SDECIMAL), u",");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_STHOUSAND), u".");
  EXPECT_EQ(GetLocaleInfo(0x0407, LOCALE_SLIST), u";");
  EXPECT_EQ(GetLocaleInfo(0x0409, LOCALE_SDECIMAL), u".");
  EXPECT_EQ(GetLocaleInfo(0x0409, LOCALE_SLIST), u",");
  // An unknown locale and an unknown item both give an empty string.
  EXPECT_EQ(GetLocaleInfo(0x1234, LOCALE_SDECIMAL), u"");
  EXPECT_EQ(GetLocaleInfo(0x0409, 0x7777), u"");
  LocaleEnv env(nullptr, "de_DE.UTF-8");
  EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
}

}  // namespace
}  // namespace qv
