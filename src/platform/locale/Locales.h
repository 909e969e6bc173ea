// Locale information by Windows locale id (LCID), answered from ICU's locale data. The
// user's locale comes from LC_ALL or LANG; "C", "POSIX" and an unset value mean 1033.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Items of GetLocaleInfo.
constexpr uint32_t LOCALE_SLANGUAGE = 0x0002;             // display name, e.g. "German (Germany)"
constexpr uint32_t LOCALE_SLIST = 0x000C;                 // list separator
constexpr uint32_t LOCALE_IMEASURE = 0x000D;              // "0" metric, "1" U.S.
constexpr uint32_t LOCALE_SDECIMAL = 0x000E;              // decimal separator
constexpr uint32_t LOCALE_STHOUSAND = 0x000F;             // thousands separator
constexpr uint32_t LOCALE_SISO639LANGNAME = 0x0059;       // "de"
constexpr uint32_t LOCALE_SISO3166CTRYNAME = 0x005A;      // "DE"
constexpr uint32_t LOCALE_SENGLANGUAGE = 0x1001;          // "German"
constexpr uint32_t LOCALE_IDEFAULTANSICODEPAGE = 0x1004;  // "1252"; "0" for Unicode-only locales

using LCID = uint32_t;

inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LCID_ENGLISH_US = 0x0409;  // 1033

// The user's locale: the first of LC_ALL, LC_COLLATE and LANG that is set and not
// empty; "C", "POSIX" and names that map to no locale id mean 1033. Read once; see
// RefreshUserDefaultLocale.
LCID GetUserDefaultLCID();
// The same as the user's locale (Linux has no separate system locale).
LCID GetSystemDefaultLCID();
// Reads the environment again (after a test or the user changed it).
void RefreshUserDefaultLocale();
// A POSIX locale name ("de_DE.UTF-8", "fr_CA@euro", "sv") as a locale id; a bare
// language takes its most likely country. 0 when the name maps to none, and for "C",
// "POSIX" and an empty name.
LCID LcidFromPosixLocale(std::string_view name);
// The ICU locale of a locale id ("de_DE"); empty when ICU does not know the id.
std::string LcidToIcuLocale(uint32_t lcid);
// The locale id of an ICU or POSIX locale name ("de_DE", "de", "de_DE.UTF-8"); 0 when
// unknown. A bare language gives its default sublanguage (0x0407 for "de").
uint32_t IcuLocaleToLcid(const std::string& name);
// The text of one locale item; empty when the locale or the item is unknown.
// LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT stand for the user's locale.
std::u16string GetLocaleInfo(uint32_t lcid, uint32_t item);
// LOCALE_IDEFAULTANSICODEPAGE as a number; 0 when the locale has none or is unknown.
uint32_t GetLocaleAnsiCodePage(uint32_t lcid);

}  // namespace qv
