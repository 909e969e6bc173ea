/*
 * Fills the process-wide SysLocale() record and this file's own version flags and screen size,
 * which the plain getters then hand out. InitLocaleInfo and InitLocaleSeparators both work from
 * SysLocale().CodePage, so that must be set before either runs. Likewise a screen size source has
 * to be installed before InitScreenSize, the one place that calls it.
 */
#include "foundation/LocaleInfo.h"

#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Locales.h"

namespace qv {
namespace {

TWindowsVersion gWindowsVersion;
std::function<TSize()> gScreenSizeSource;
TSize gScreenSize{1920, 1080};

uint32_t SystemCodePage() {
  return SysLocale().CodePage;
}

// The first character of a locale item in the system code page; false when it has none.
bool FirstChar(uint32_t item, char& out) {
  const std::u16string text = GetLocaleInfo(LOCALE_USER_DEFAULT, item);
  if (text.empty()) return false;
  char16_t ch = text[0];
  if (ch == u'\u202F' || ch == u'\u2009') ch = u'\u00A0';  // narrow spaces: no-break space
  bool usedDefault = false;
  const std::string bytes =
      WideToMultiByte(SysLocale().CodePage, std::u16string_view(&ch, 1), &usedDefault);
  // The separators are single chars, so a character that takes two bytes in a double-byte code
  // page is refused too. The output is written only on success, which is why InitLocaleSeparators
  // can ignore the result.
  if (usedDefault || bytes.size() != 1) return false;
  out = bytes[0];
  return true;
}

}  // namespace

void InitLocaleInfo() {
  SetAnsiCodePageSource(&SystemCodePage);
  TSysLocale& locale = SysLocale();
  locale.DefaultLCID = GetUserDefaultLCID() & 0xFFFF;
  // The low 10 bits are the primary language and the bits above them the sub-language: 0x0C07
  // gives 7 and 3.
  locale.PriLangID = locale.DefaultLCID & 0x3FF;
  locale.SubLangID = locale.DefaultLCID >> 10;
  // Cleared first so that a repeated call after a code page change leaves no old lead bytes set.
  locale.LeadBytes.fill(false);
  const auto ranges = LeadByteRanges(locale.CodePage);
  for (auto [lo, hi] : ranges)
    for (int b = lo; b <= hi; ++b) locale.LeadBytes[static_cast<size_t>(b)] = true;
  locale.DoubleByte = !ranges.empty();
}

void InitLocaleSeparators() {
  TSysLocale& locale = SysLocale();
  FirstChar(LOCALE_STHOUSAND, locale.ThousandsSeparator);
  FirstChar(LOCALE_SDECIMAL, locale.DecimalSeparator);
  FirstChar(LOCALE_SLIST, locale.ListSeparator);
}

const TWindowsVersion& WindowsVersion() {
  return gWindowsVersion;
}

void DetectWindowsVersion() {
  gWindowsVersion.Win2000OrLater = true;
  gWindowsVersion.WinXPOrLater = true;
  gWindowsVersion.WinVistaOrLater = true;
  gWindowsVersion.Win7OrLater = true;
}

void SetScreenSizeSource(std::function<TSize()> source) {
  gScreenSizeSource = std::move(source);
}

void InitScreenSize() {
  gScreenSize = gScreenSizeSource ? gScreenSizeSource() : TSize{1920, 1080};
}

int32_t ScreenWidth() {
  return gScreenSize.cx;
}
int32_t ScreenHeight() {
  return gScreenSize.cy;
}

uint32_t CommonControlsVersion() {
  return 0x60000;
}

}  // namespace qv
