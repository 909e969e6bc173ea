/*
 * Builds a locale's date and time texts from ICU data. GetLocaleDateInfo turns the locale id into
 * an ICU name, opens one code page converter and four formatters, and reads names and patterns
 * from them; no date is ever formatted. Patterns pass through IcuPatternToPicture, and the
 * separators are then cut out of the resulting pictures. All this work is done in UTF-16, and
 * ToCodePage converts each text as the last step. ICU handles sit in unique_ptr types, so an early
 * return closes those already open.
 */
#include "platform/locale/DateNames.h"

#include <unicode/ucnv.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace qv {
namespace {

// ICU reserves just the ASCII letters as pattern fields, so a unit such as U+5E74 counts as
// literal text even outside quotes.
bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Spaces that locales put between fields and that 8-bit code pages lack.
char16_t PlainSpace(char16_t c) {
  return (c == 0x00A0 || c == 0x202F || c == 0x2009 || c == 0x2007) ? u' ' : c;
}

struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// Tries the converter names in turn and keeps the first that opens: 1252 is asked for as
// "windows-1252", then "cp1252", then "ibm-1252". Null when ICU knows none of them.
TConverter OpenCodePage(uint32_t codePage) {
  const std::string number = std::to_string(codePage);
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open((prefix + number).c_str(), &status);
    if (U_SUCCESS(status) && c) {
      UErrorCode subst = U_ZERO_ERROR;
      ucnv_setSubstChars(c, "?", 1, &subst);
      return TConverter(c);
    }
    if (c) ucnv_close(c);
  }
  return nullptr;
}

// Spaces are made plain before the conversion, otherwise a code page without them would show "?"
// in their place. A failed conversion gives one "?" per UTF-16 unit, not an empty text.
std::string ToCodePage(UConverter* conv, const std::u16string& text) {
  std::u16string plain(text);
  for (char16_t& c : plain) c = PlainSpace(c);
  if (plain.empty()) return {};
  // Room for four bytes per unit plus a reserve, so 3 units get 20 bytes; the text is cut to the
  // written length afterwards.
  std::string out(plain.size() * 4 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(conv);
  const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                    plain.data(), static_cast<int32_t>(plain.size()), &status);
  if (U_FAILURE(status) || n < 0) return std::string(plain.size(), '?');
  out.resize(static_cast<size_t>(n));
  return out;
}

struct TDateFormatCloser {
  void operator()(UDateFormat* f) const { udat_close(f); }
};
using TDateFormat = std::unique_ptr<UDateFormat, TDateFormatCloser>;

TDateFormat OpenFormat(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode status = U_ZERO_ERROR;
  // udat_open takes the time style before the date style. The fixed zone has no effect on the
  // names and patterns read here.
  UDateFormat* f = udat_open(time, date, locale, u"UTC", -1, nullptr, 0, &status);
  if (U_FAILURE(status)) {
    if (f) udat_close(f);
    return nullptr;
  }
  return TDateFormat(f);
}

std::u16string Symbol(const UDateFormat* f, UDateFormatSymbolType type, int32_t index) {
  char16_t buf[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = udat_getSymbols(f, type, index, reinterpret_cast<UChar*>(buf), 128, &status);
  // A text longer than the buffer counts as an ICU failure and comes back empty, not shortened.
  if (U_FAILURE(status) || n <= 0) return {};
  return std::u16string(buf, static_cast<size_t>(n < 128 ? n : 127));
}

std::u16string Pattern(const UDateFormat* f) {
  char16_t buf[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = udat_toPattern(f, false, reinterpret_cast<UChar*>(buf), 256, &status);
  if (U_FAILURE(status) || n <= 0) return {};
  return std::u16string(buf, static_cast<size_t>(n < 256 ? n : 255));
}

// The non-letter run that follows the first field among fieldLetters in a picture.
std::u16string SeparatorAfterField(const std::u16string& picture, std::u16string_view fieldLetters,
                                   const char16_t* fallback) {
  // In "d. M. yyyy" with the letters "dMy", the field "d" ends at index 1 and the run up to "M"
  // gives ". ". Letters inside quotes are not taken for fields.
  bool quoted = false;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || fieldLetters.find(c) == std::u16string_view::npos) continue;
    size_t j = i;
    while (j < picture.size() && picture[j] == c) ++j;
    size_t k = j;
    while (k < picture.size() && !IsAsciiLetter(picture[k]) && picture[k] != u'\'') ++k;
    // Only the first matching field counts: when a letter, a quote or the end follows it directly,
    // the fallback is used and later fields are not tried.
    if (k == j) break;
    return picture.substr(j, k - j);
  }
  return fallback;
}

}  // namespace

std::u16string IcuPatternToPicture(const std::u16string& pattern, bool fourDigitYear) {
  std::u16string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = PlainSpace(pattern[i]);
    if (c == u'\'') {  // literal text, copied with its quotes ('' stays a quote)
      size_t j = i + 1;
      while (j < pattern.size() && pattern[j] != u'\'') ++j;
      // For '' the closing quote is the very next unit, so both quotes are copied. 'o''clock' is
      // read as two adjacent literals and also comes out intact.
      const size_t end = j < pattern.size() ? j + 1 : j;
      for (size_t k = i; k < end; ++k) out += PlainSpace(pattern[k]);
      // An unclosed literal gets its closing quote, so the quotes in the picture stay paired.
      if (j >= pattern.size()) out += u'\'';
      i = end;
      continue;
    }
    if (!IsAsciiLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < pattern.size() && pattern[j] == c) ++j;
    const size_t count = j - i;
    // Caps a run at the longest form the picture uses: "MMMMM" becomes "MMMM", while "d" stays
    // "d".
    const auto upTo = [count](size_t most) { return count < most ? count : most; };
    switch (c) {
      case u'y':
      case u'u':
        // Only a run of exactly two can stay short; a single "y" becomes "yyyy" too.
        out += (count == 2 && !fourDigitYear) ? u"yy" : u"yyyy";
        break;
      case u'M':
      case u'L':
        out.append(upTo(4), u'M');
        break;
      case u'd':
        out.append(upTo(2), u'd');
        break;
      case u'E':
      case u'c':
      case u'e':
        out += count >= 4 ? u"dddd" : u"ddd";
        break;
      case u'H':
      case u'k':
        out.append(upTo(2), u'H');
        break;
      case u'h':
      case u'K':
        out.append(upTo(2), u'h');
        break;
      case u'm':
        out.append(upTo(2), u'm');
        break;
      case u's':
        out.append(upTo(2), u's');
        break;
      case u'a':
      case u'b':
      case u'B':
        out += u"tt";
        break;
      default:  // era, zone, week and other fields have no picture letter
        break;
    }
    i = j;
  }
  return out;
}

bool GetLocaleDateInfo(uint32_t localeId, uint32_t codePage, TLocaleDateInfo& info) {
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  // One byte less than the array is offered, so the zero-filled last byte ends the name even when
  // ICU fills all the rest.
  const int32_t len = uloc_getLocaleForLCID(localeId, name, sizeof name - 1, &status);
  // ICU answers "root" for ids it cannot place (0, 0x0400 and the like).
  if (U_FAILURE(status) || len <= 0 || std::string_view(name) == "root") return false;
  TConverter conv = OpenCodePage(codePage);
  if (!conv) return false;
  TDateFormat symbols = OpenFormat(name, UDAT_DEFAULT, UDAT_DEFAULT);
  TDateFormat shortDate = OpenFormat(name, UDAT_NONE, UDAT_SHORT);
  TDateFormat longDate = OpenFormat(name, UDAT_NONE, UDAT_FULL);
  TDateFormat time = OpenFormat(name, UDAT_MEDIUM, UDAT_NONE);
  if (!symbols || !shortDate || !longDate || !time) return false;

  // Filled locally and moved into info at the end, so that the failure returns above leave the
  // caller's data alone.
  TLocaleDateInfo r;
  UConverter* cv = conv.get();
  for (int32_t m = 0; m < 12; ++m) {
    r.MonthNames[m] = ToCodePage(cv, Symbol(symbols.get(), UDAT_MONTHS, m));
    r.ShortMonthNames[m] = ToCodePage(cv, Symbol(symbols.get(), UDAT_SHORT_MONTHS, m));
  }
  for (int32_t d = 0; d < 7; ++d) {  // ICU counts weekdays from 1 (Sunday)
    // Index 0 holds no weekday in ICU's table, hence d + 1: d = 0 reads Sunday, d = 6 Saturday.
    r.DayNames[d] = ToCodePage(cv, Symbol(symbols.get(), UDAT_WEEKDAYS, d + 1));
    r.ShortDayNames[d] = ToCodePage(cv, Symbol(symbols.get(), UDAT_SHORT_WEEKDAYS, d + 1));
  }
  r.AmText = ToCodePage(cv, Symbol(symbols.get(), UDAT_AM_PMS, 0));
  r.PmText = ToCodePage(cv, Symbol(symbols.get(), UDAT_AM_PMS, 1));
  // Here "M/d/yy" becomes "M/d/yyyy"; the long picture keeps a two-digit year if its pattern has
  // one.
  const std::u16string shortPic = IcuPatternToPicture(Pattern(shortDate.get()), true);
  const std::u16string longPic = IcuPatternToPicture(Pattern(longDate.get()), false);
  const std::u16string timePic = IcuPatternToPicture(Pattern(time.get()), false);
  r.ShortDatePicture = ToCodePage(cv, shortPic);
  r.LongDatePicture = ToCodePage(cv, longPic);
  r.TimePicture = ToCodePage(cv, timePic);
  // Searches the picture, not the ICU pattern, because there "u" and "L" are already "y" and "M",
  // and "k" and "K" are "H" and "h", so these few letters cover each variant.
  r.DateSeparator = ToCodePage(cv, SeparatorAfterField(shortPic, u"dMy", u"/"));
  r.TimeSeparator = ToCodePage(cv, SeparatorAfterField(timePic, u"Hh", u":"));
  info = std::move(r);
  return true;
}

}  // namespace qv
