/*
 * Answers Windows locale queries from ICU data. For an item query the locale id is cut to its low
 * 16 bits, a default id is replaced by the user's locale, and the result becomes the ICU locale
 * name that the lookups are made with. The user's locale is worked out from the environment on
 * first use and held in one atomic; number separators are held in a map behind a mutex. Lookups
 * that fail come back as 0 or an empty string, while an environment that names no known locale
 * gives US English.
 */
#include "platform/locale/Locales.h"

#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

namespace qv {
namespace {


// Widens byte by byte, which is right only for ASCII; the callers pass language codes, country
// codes and decimal digits.
std::u16string Ascii(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

struct TLocaleParts {
  std::string Language;
  std::string Script;
  std::string Country;
};

// Fills in likely subtags before splitting, so "zh_TW" yields the script "Hant" and "sr" yields
// "Cyrl"; AnsiCodePageOf needs the script even when the locale name leaves it out. A part ICU
// cannot give stays empty.
TLocaleParts Parts(const std::string& locale) {
  TLocaleParts parts;
  char full[ULOC_FULLNAME_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  uloc_addLikelySubtags(locale.c_str(), full, sizeof full, &err);
  // Without likely subtags the plain name is split instead. strncpy writes no terminator when the
  // source fills the space, hence the explicit zero in the last byte.
  if (U_FAILURE(err))
    std::strncpy(full, locale.c_str(), sizeof full - 1), full[sizeof full - 1] = 0;
  char buf[ULOC_FULLNAME_CAPACITY];
  err = U_ZERO_ERROR;
  if (uloc_getLanguage(full, buf, sizeof buf, &err) > 0 && U_SUCCESS(err)) parts.Language = buf;
  // ICU calls return at once when the code passed in already holds a failure, so it is reset
  // before the next part; one missing part then does not blank the others.
  err = U_ZERO_ERROR;
  if (uloc_getScript(full, buf, sizeof buf, &err) > 0 && U_SUCCESS(err)) parts.Script = buf;
  err = U_ZERO_ERROR;
  if (uloc_getCountry(full, buf, sizeof buf, &err) > 0 && U_SUCCESS(err)) parts.Country = buf;
  return parts;
}

bool In(const std::string& value, std::initializer_list<const char*> list) {
  for (const char* item : list)
    if (value == item) return true;
  return false;
}

// The Windows ANSI code page of a language, script and country.
uint32_t AnsiCodePageOf(const TLocaleParts& p) {
  const std::string& lang = p.Language;
  if (lang == "ja") return 932;
  if (lang == "ko") return 949;
  if (lang == "zh") return (p.Script == "Hant" || In(p.Country, {"TW", "HK", "MO"})) ? 950 : 936;
  if (lang == "th") return 874;
  if (lang == "vi") return 1258;
  if (lang == "el") return 1253;
  if (In(lang, {"he", "yi"})) return 1255;
  if (In(lang, {"ar", "fa", "ur", "ug", "sd", "prs"})) return 1256;
  if (In(lang, {"et", "lv", "lt"})) return 1257;
  // The script decides here, and this test must stay ahead of the two below that list the same
  // languages: Serbian in Cyrillic gives 1251, in Latin script it falls through to 1250.
  if (In(lang, {"az", "uz", "sr", "bs"}) && p.Script == "Cyrl") return 1251;
  if (In(lang, {"az", "uz", "tr"})) return 1254;
  if (In(lang, {"cs", "hu", "pl", "ro", "sk", "sl", "hr", "sq", "sr", "bs", "tk", "hsb", "dsb"}))
    return 1250;
  if (In(lang, {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "tg", "ba", "sah"}))
    return 1251;
  // Locales that Windows serves in Unicode only.
  if (In(lang, {"hi",  "bn",  "ta", "te", "kn", "ml",  "mr",  "gu", "pa",  "or", "as",
                "sa",  "kok", "ne", "si", "hy", "ka",  "am",  "km", "lo",  "bo", "dv",
                "syr", "iu",  "ii", "ps", "pa", "mni", "sat", "ti", "chr", "tzm"}))
    return 0;
  return 1252;
}

uint32_t ResolveLcid(uint32_t lcid) {
  lcid &= 0xFFFF;
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0)
    return GetUserDefaultLCID();
  return lcid;
}

// A locale's decimal and grouping separators, read with one number format the first time the
// locale is asked for and kept for the run (opening a number format loads the locale's data;
// start-up asks for the separators of the user's locale several times).
struct TLocaleNumberSymbols {
  std::u16string Decimal, Grouping;
};

std::u16string ReadNumberSymbol(UNumberFormat* fmt, UNumberFormatSymbol symbol) {
  UChar buf[16];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = unum_getSymbol(fmt, symbol, buf, 16, &err);
  // A symbol longer than the buffer sets a failure code, so n is at most 16 here; an exact fit has
  // no terminator, which is why the string is built from n.
  if (U_FAILURE(err) || n <= 0) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n));
}

// The lock is held while ICU opens the format, so a locale is loaded by one thread, and the result
// is copied out before the lock goes. A symbol other than the decimal one reads as grouping.
std::u16string NumberSymbol(const std::string& locale, UNumberFormatSymbol symbol) {
  static std::mutex mutex;
  static std::map<std::string, TLocaleNumberSymbols> kept;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = kept.find(locale);
  if (it == kept.end()) {
    TLocaleNumberSymbols symbols;
    UErrorCode err = U_ZERO_ERROR;
    UNumberFormat* fmt = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &err);
    if (U_SUCCESS(err) && fmt) {
      symbols.Decimal = ReadNumberSymbol(fmt, UNUM_DECIMAL_SEPARATOR_SYMBOL);
      symbols.Grouping = ReadNumberSymbol(fmt, UNUM_GROUPING_SEPARATOR_SYMBOL);
    }
    if (fmt) unum_close(fmt);
    // A locale whose format failed to open is kept too, with empty symbols, and is not tried
    // again.
    it = kept.emplace(locale, std::move(symbols)).first;
  }
  return symbol == UNUM_DECIMAL_SEPARATOR_SYMBOL ? it->second.Decimal : it->second.Grouping;
}

// The library names a country code it folded into its successor by the successor ("CS",
// Serbia and Montenegro, reads "Serbia"), so that two locale ids would share one name: the
// former country keeps a name of its own.
void NameFormerCountry(const std::string& locale, std::u16string& name) {
  char country[ULOC_COUNTRY_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = uloc_getCountry(locale.c_str(), country, sizeof country, &err);
  if (U_FAILURE(err) || n != 2 || std::string_view(country, 2) != "CS") return;
  UChar shown[128];
  err = U_ZERO_ERROR;
  const int32_t m = uloc_getDisplayCountry(locale.c_str(), "en", shown, 128, &err);
  if (U_FAILURE(err) || m <= 0 || m > 128) return;
  const std::u16string successor(reinterpret_cast<const char16_t*>(shown), static_cast<size_t>(m));
  // Searches from the end because the language name can contain the country name: in "Serbian
  // (Latin, Serbia)" a search from the front would hit offset 0, inside "Serbian", while rfind
  // gives 16.
  const size_t at = name.rfind(successor);
  if (at != std::u16string::npos) name.replace(at, successor.size(), u"Serbia and Montenegro (Former)");
}

std::atomic<LCID> gUserDefault{0};  // 0: not read yet

LCID ReadUserDefaultFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) {
      // The first variable that is set decides, even if it maps to nothing: LC_ALL=C with
      // LANG=de_DE gives 1033, not German.
      LCID id = LcidFromPosixLocale(value);
      return id ? id : LCID_ENGLISH_US;
    }
  }
  return LCID_ENGLISH_US;
}

}  // namespace

LCID GetUserDefaultLCID() {
  // Zero can mark "not read" because the environment reader never returns it. Relaxed order is
  // enough as no other data is published with the id; threads that meet here at the start may read
  // the environment more than once.
  LCID id = gUserDefault.load(std::memory_order_relaxed);
  if (id == 0) {
    id = ReadUserDefaultFromEnvironment();
    gUserDefault.store(id, std::memory_order_relaxed);
  }
  return id;
}

LCID GetSystemDefaultLCID() {
  return GetUserDefaultLCID();
}

void RefreshUserDefaultLocale() {
  gUserDefault.store(ReadUserDefaultFromEnvironment(), std::memory_order_relaxed);
}

LCID LcidFromPosixLocale(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return 0;
  if (name.size() >= ULOC_FULLNAME_CAPACITY) return 0;
  std::string icuName(name);
  std::replace(icuName.begin(), icuName.end(), '-', '_');
  LCID id = uloc_getLCID(icuName.c_str());
  // The low 10 bits of an id are the language and the bits above the sublanguage, so zero above
  // means no country. For "sv" the id is 0x001D, the likely country makes "sv_SE", and its id
  // 0x041D still has 0x1D below, so it is taken.
  if (id != 0 && (id >> 10) == 0) {
    // A bare language: take its most likely country.
    char full[ULOC_FULLNAME_CAPACITY], language[ULOC_LANG_CAPACITY], country[ULOC_COUNTRY_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(icuName.c_str(), full, sizeof full, &status);
    int32_t nl = uloc_getLanguage(full, language, sizeof language, &status);
    int32_t nc = uloc_getCountry(full, country, sizeof country, &status);
    if (U_SUCCESS(status) && nl > 0 && nc > 0 && nl < ULOC_LANG_CAPACITY &&
        nc < ULOC_COUNTRY_CAPACITY) {
      std::string withCountry = std::string(language, nl) + "_" + std::string(country, nc);
      LCID full_id = uloc_getLCID(withCountry.c_str());
      if ((full_id & 0x3FF) == id) return full_id;
    }
    return id | 0x400;
  }
  return id;
}

uint32_t IcuLocaleToLcid(const std::string& name) {
  std::string base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return 0;
  uint32_t lcid = uloc_getLCID(base.c_str());
  if (lcid == 0) {
    char lang[ULOC_LANG_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    if (uloc_getLanguage(base.c_str(), lang, sizeof lang, &err) > 0 && U_SUCCESS(err))
      lcid = uloc_getLCID(lang);
  }
  if (lcid != 0 && (lcid & 0xFC00) == 0) lcid |= 0x0400;  // the default sublanguage
  return lcid;
}

std::string LcidToIcuLocale(uint32_t lcid) {
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(lcid & 0xFFFF, buf, sizeof buf, &err);
  if (U_FAILURE(err) || err == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

uint32_t GetLocaleAnsiCodePage(uint32_t lcid) {
  const std::string locale = LcidToIcuLocale(ResolveLcid(lcid));
  if (locale.empty()) return 0;
  return AnsiCodePageOf(Parts(locale));
}

std::u16string GetLocaleInfo(uint32_t lcid, uint32_t item) {
  const std::string locale = LcidToIcuLocale(ResolveLcid(lcid));
  if (locale.empty()) return {};
  switch (item) {
    case LOCALE_SLANGUAGE:
    case LOCALE_SENGLANGUAGE: {
      // Only a locale id that names a locale has a name: for an id it does not know, the
      // library answers with the bare language ("af" for every sublanguage of Afrikaans), whose
      // name would stand for dozens of ids no one can tell apart.
      if (uloc_getLCID(locale.c_str()) != (ResolveLcid(lcid) & 0xFFFF)) return {};
      UChar buf[256];
      UErrorCode err = U_ZERO_ERROR;
      int32_t n = 0;
      if (item == LOCALE_SLANGUAGE) {
        n = uloc_getDisplayName(locale.c_str(), "en", buf, 256, &err);
      } else {
        n = uloc_getDisplayLanguage(locale.c_str(), "en", buf, 256, &err);
      }
      if (U_FAILURE(err) || n <= 0 || n > 256) return {};
      std::u16string name(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(n));
      if (item == LOCALE_SLANGUAGE) NameFormerCountry(locale, name);
      return name;
    }
    case LOCALE_SDECIMAL:
      return NumberSymbol(locale, UNUM_DECIMAL_SEPARATOR_SYMBOL);
    case LOCALE_STHOUSAND:
      return NumberSymbol(locale, UNUM_GROUPING_SEPARATOR_SYMBOL);
    case LOCALE_SLIST: {
      // Windows pairs a decimal comma with a semicolon as list separator.
      const std::u16string decimal = NumberSymbol(locale, UNUM_DECIMAL_SEPARATOR_SYMBOL);
      return decimal == u"," ? u";" : u",";
    }
    case LOCALE_IMEASURE: {
      UErrorCode err = U_ZERO_ERROR;
      const UMeasurementSystem system = ulocdata_getMeasurementSystem(locale.c_str(), &err);
      if (U_FAILURE(err)) return {};
      // Everything but SI reads "1", so the UK system counts with the U.S. one.
      return system == UMS_SI ? u"0" : u"1";
    }
    case LOCALE_SISO639LANGNAME:
      return Ascii(Parts(locale).Language);
    case LOCALE_SISO3166CTRYNAME:
      return Ascii(Parts(locale).Country);
    case LOCALE_IDEFAULTANSICODEPAGE:
      return Ascii(std::to_string(AnsiCodePageOf(Parts(locale))));
    default:
      return {};
  }
}

}  // namespace qv
