/*
 * Converts date-time values, a count of days with the time of day as fraction, to and from
 * calendar parts, packed and ISO forms, and renders them by picture in a locale's language.
 * Splitting goes through DateTimeToTimeStampValue, which rounds to whole milliseconds and rejects
 * values out of range. FormatDateTimeLocale expands the short-hand pictures, separates the time
 * part from the date part, renders each and joins them again. Names and separators come from a
 * cache guarded by a mutex, while the user's locale is an atomic that can be replaced while
 * running.
 */
#include "foundation/DateTime.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Exceptions.h"
#include "foundation/SysLocale.h"
#include "platform/locale/DateNames.h"
#include "platform/locale/Locales.h"

namespace qv {
namespace {

// The first row is for common years, the second for leap years; the index is the month minus 1.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr double kMaxDays = 1e9;  // keeps time stamps within 32 and 64 bits
constexpr size_t kMaxLocaleText = 255;

std::atomic<uint32_t> gUserLocale{0};  // 0: not yet read from the environment

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Day number of a date on the day-0 scale of date-time values (no range test).
int64_t DayNumber(int64_t year, int month, int day) {
  // Counts the whole years before this one, then the whole months, then the days. 1 January of
  // year 1 gives 1 before kDateDelta is taken off, which is the scale SplitDate undoes.
  const int64_t y = year - 1;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  const int leap = IsLeapYearValue(static_cast<int>(year)) ? 1 : 0;
  for (int m = 1; m < month; ++m) days += kMonthDays[leap][m - 1];
  return days + day - kDateDelta;
}

// English names and pictures for when ICU has no data at all.
TLocaleDateInfo BuiltInDateInfo() {
  TLocaleDateInfo r;
  r.MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                  "July",    "August",   "September", "October", "November", "December"};
  r.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  r.DayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  r.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  r.AmText = "AM";
  r.PmText = "PM";
  r.ShortDatePicture = "M/d/yyyy";
  r.LongDatePicture = "dddd, MMMM d, yyyy";
  r.TimePicture = "h:mm:ss tt";
  r.DateSeparator = "/";
  r.TimeSeparator = ":";
  return r;
}

uint32_t ResolveLocale(uint32_t localeId) {
  // Both default ids become the actual user locale before a cache key is made, so a change through
  // SetUserDefaultLocaleId takes effect at the next lookup without clearing the cache.
  return (localeId == kLocaleUserDefault || localeId == 0x0800) ? UserDefaultLocaleId() : localeId;
}

// Locale data per locale id and code page, read once; null when ICU does not know it.
const TLocaleDateInfo* FindDateInfo(uint32_t localeId) {
  static std::mutex mutex;
  // Entries are never removed or replaced, so the pointers handed out remain valid after the lock
  // is released.
  static std::map<uint64_t, std::unique_ptr<TLocaleDateInfo>> cache;
  const uint32_t id = ResolveLocale(localeId);
  const uint32_t codePage = SysLocale().CodePage;
  const uint64_t key = (static_cast<uint64_t>(codePage) << 32) | id;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(key);
  if (it == cache.end()) {
    auto info = std::make_unique<TLocaleDateInfo>();
    // A failed lookup is cached as null too, so an unknown locale is asked for only once per code
    // page.
    if (!GetLocaleDateInfo(id, codePage, *info)) info.reset();
    it = cache.emplace(key, std::move(info)).first;
  }
  return it->second.get();
}

// The locale's data, else the user's, else the built-in English.
const TLocaleDateInfo& DateInfoOrFallback(uint32_t localeId) {
  if (const TLocaleDateInfo* info = FindDateInfo(localeId)) return *info;
  if (const TLocaleDateInfo* info = FindDateInfo(kLocaleUserDefault)) return *info;
  static const TLocaleDateInfo builtIn = BuiltInDateInfo();
  return builtIn;
}

std::string Truncated(std::string text) {
  if (text.size() <= kMaxLocaleText) return text;
  size_t cut = 0;  // never split a double-byte character
  const TSysLocale& loc = SysLocale();
  // The walk must start at the front, because a byte seen alone does not tell whether it is the
  // second half of a character. If a lead byte stands at index 254, its pair would reach 256, so
  // the text is cut to 254 bytes.
  while (cut < kMaxLocaleText) {
    const size_t step = loc.IsLeadByte(static_cast<uint8_t>(text[cut])) ? 2 : 1;
    if (cut + step > kMaxLocaleText) break;
    cut += step;
  }
  text.resize(cut);
  return text;
}

// The minimum counts digits without the sign and never shortens: with 2, the value 5 gives "05",
// -5 gives "-05" and 2024 stays "2024".
void AppendNumber(std::string& out, int64_t value, int minDigits) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

// Copies quoted text at picture[i] (i at the opening quote); "''" is one quote.
size_t CopyQuoted(const std::string& picture, size_t i, std::string& out) {
  // A pair of quotes at the start is a literal quote, not an empty text. Inside quoted text a
  // doubled quote also stands for one, so 'o''clock' gives o'clock. Without a closing quote the
  // rest of the picture is copied. The result is the index at which the caller goes on.
  if (i + 1 < picture.size() && picture[i + 1] == '\'') {
    out += '\'';
    return i + 2;
  }
  ++i;
  while (i < picture.size()) {
    if (picture[i] == '\'') {
      if (i + 1 < picture.size() && picture[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += picture[i++];
  }
  return i;
}

size_t RunEnd(const std::string& s, size_t i) {
  // For an index inside the text the result is at least i + 1, so the rendering loops always
  // advance.
  size_t j = i;
  while (j < s.size() && s[j] == s[i]) ++j;
  return j;
}

bool IsTimeStart(char c) {
  return c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 't';
}
bool IsTimeRunChar(char c) {
  // Blanks, separators and quotes may continue a time part but not start one. That keeps "hh 'h'
  // mm" together as a single part.
  return c == ' ' || c == '\'' || c == '.' || c == '/' || c == ':' || IsTimeStart(c);
}
bool IsAmPmAt(const std::string& s, size_t i) {
  return s.compare(i, 5, "am/pm") == 0;
}

}  // namespace

uint32_t UserDefaultLocaleId() {
  // The value is loaded once, so a change by another thread between the test and the return cannot
  // make the result 0. Storing 0 goes back to the environment's locale.
  const uint32_t id = gUserLocale.load();
  return id != 0 ? id : GetUserDefaultLCID();
}

void SetUserDefaultLocaleId(uint32_t localeId) {
  gUserLocale.store(localeId);
}

TTimeStamp DateTimeToTimeStampValue(TDateTime value) {
  // NaN has to be caught by the finite test, as it would pass the comparison with the limit.
  if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
    throw EConvertError("Invalid date-time value");
  // Rounding before the split lets a value a hair below midnight carry into the next day instead
  // of showing a time of 24 hours.
  const int64_t ms = static_cast<int64_t>(std::nearbyint(value * kMSecsPerDay));
  TTimeStamp r;
  if (ms >= 0) {
    r.Time = static_cast<int32_t>(ms % kMSecsPerDay);
    r.Date = static_cast<int32_t>(kDateDelta + ms / kMSecsPerDay);
  } else {
    // Below zero the fraction still counts as time of day, away from zero: -1.25 is -108000000 ms,
    // which gives 21600000 ms (06:00) on the day before day 0.
    r.Time = static_cast<int32_t>((-ms) % kMSecsPerDay);
    r.Date = static_cast<int32_t>(kDateDelta - (-ms) / kMSecsPerDay);
  }
  return r;
}

TDateTime EncodeTimeValue(uint16_t hours, uint16_t minutes, uint16_t seconds,
                          uint16_t milliseconds) {
  // The ranges are not tested, so 25 hours gives a value above 1. 18 hours are 64800000 ms and
  // give 0.75.
  const int64_t ms =
      int64_t{hours} * 3600000 + int64_t{minutes} * 60000 + int64_t{seconds} * 1000 + milliseconds;
  return static_cast<double>(ms) / kMSecsPerDay;
}

void SplitTime(TDateTime value, int& hours, int& minutes, int& seconds, int& milliseconds) {
  const int32_t time = DateTimeToTimeStampValue(value).Time;
  // For example, 45296789 ms is 754 whole minutes and a rest of 56789, which gives 12:34:56.789.
  const int32_t rest = time % 60000;
  const int32_t totalMinutes = time / 60000;
  hours = totalMinutes / 60;
  minutes = totalMinutes % 60;
  seconds = rest / 1000;
  milliseconds = rest % 1000;
}

bool IsLeapYearValue(int year) {
  // 1900 is not a leap year, 2000 is.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryMakeDate(int year, int month, int day, TDateTime& value) {
  // The month is checked before it indexes the table of month lengths. On failure the caller's
  // value is left untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (day > kMonthDays[IsLeapYearValue(year) ? 1 : 0][month - 1]) return false;
  value = static_cast<double>(DayNumber(year, month, day));
  return true;
}

TDateTime MakeDate(int year, int month, int day) {
  TDateTime value = 0;
  // An invalid date goes to AbortOperation here; callers that want to test for it use TryMakeDate.
  if (!TryMakeDate(year, month, day, value)) AbortOperation();
  return value;
}

void SplitDate(TDateTime value, int& year, int& month, int& day) {
  const int32_t date = DateTimeToTimeStampValue(value).Date;
  // Days before 1 January of year 1 have no calendar date and give three zeros, which the
  // formatting functions take as "no date".
  if (date <= 0) {
    year = month = day = 0;
    return;
  }
  int32_t d = date - 1;
  int32_t y = 1;
  // Takes off whole cycles of 400 years (146097 days), then centuries (36524), groups of four
  // years (1461) and single years (365). The number is zero-based from here on, hence the minus 1
  // above and the plus 1 at the end.
  y += (d / 146097) * 400;
  d %= 146097;
  int32_t i = d / 36524;
  d %= 36524;
  // The last century of a cycle is one day longer than the others. On 31 December 400 the rest is
  // 146096, which divides to 4 with nothing left; it is put back to century 3, day 36524.
  if (i == 4) {
    i = 3;
    d += 36524;
  }
  y += i * 100;
  i = d / 1461;
  d %= 1461;
  y += i * 4;
  i = d / 365;
  d %= 365;
  // In the same way the last day of a leap year divides to 4: 1460 becomes year 3 of the group
  // with day 365, that is 31 December.
  if (i == 4) {
    i = 3;
    d += 365;
  }
  y += i;
  const int leap = IsLeapYearValue(y) ? 1 : 0;
  int m = 1;
  while (d >= kMonthDays[leap][m - 1]) {
    d -= kMonthDays[leap][m - 1];
    ++m;
  }
  year = y;
  month = m;
  day = d + 1;
}

TSystemTime DateTimeToSystemTimeValue(TDateTime value) {
  TSystemTime st;
  // Both splits round the same value in the same way, so the date and the time agree when rounding
  // carries past midnight.
  SplitDate(value, st.Year, st.Month, st.Day);
  SplitTime(value, st.Hour, st.Minute, st.Second, st.Milliseconds);
  return st;
}

namespace {
// The local date and the local time of day of one clock reading.
void LocalNow(TDateTime& date, TDateTime& time) {
  // Date and time must come from a single reading; two readings around midnight could pair the old
  // date with the new time.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  date = static_cast<double>(DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  // The clock may report second 60 for a leap second, which is held at 59.
  time = EncodeTimeValue(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                         static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                         static_cast<uint16_t>(ts.tv_nsec / 1000000));
}
}  // namespace

TDateTime CurrentDate() {
  TDateTime date, time;
  LocalNow(date, time);
  return date;
}

TDateTime CurrentTime() {
  TDateTime date, time;
  LocalNow(date, time);
  return time;
}

TDateTime CurrentDateTime() {
  TDateTime date, time;
  LocalNow(date, time);
  return date + time;
}

TDateTime PackedDateTimeToValue(uint32_t packed) {
  // From the top the bits are 7 for years since 1980, 4 for the month, 5 for the day, 5 for the
  // hour, 6 for the minute and 5 for the seconds in steps of two. 0x586F53CA is 15 March 2024,
  // 10:30:20. A month or day of 0, as in a packed value of 0, ends in MakeDate's abort.
  const int year = static_cast<int>(packed >> 25) + 1980;
  const int month = static_cast<int>((packed >> 21) & 0x0F);
  const int day = static_cast<int>((packed >> 16) & 0x1F);
  const auto hours = static_cast<uint16_t>((packed >> 11) & 0x1F);
  const auto minutes = static_cast<uint16_t>((packed >> 5) & 0x3F);
  const auto seconds = static_cast<uint16_t>((packed & 0x1F) * 2);
  return MakeDate(year, month, day) + EncodeTimeValue(hours, minutes, seconds, 0);
}

int32_t DayNumber(TDateTime value) {
  int year = 0, month = 0, day = 0;
  try {
    SplitDate(value, year, month, day);
  } catch (const EConvertError&) {
    return 0;
  }
  // Gives a different number from the overload above: each month weighs 31 whatever its length, so
  // 1 March 2023 is 738395 + 93 + 1 = 738489. Values out of range and days before year 1 give 0.
  return year * 365 + month * 31 + day;
}

bool GetLocaleText(uint32_t localeId, uint32_t item, std::string& text) {
  const TLocaleDateInfo* info = FindDateInfo(localeId);
  // There is no fallback to another locale here. When the locale or the item is unknown, the text
  // stays as the caller passed it.
  if (!info) return false;
  const std::string* value = nullptr;
  switch (item) {
    case LOCALE_SDATE:
      value = &info->DateSeparator;
      break;
    case LOCALE_STIME:
      value = &info->TimeSeparator;
      break;
    case LOCALE_SSHORTDATE:
      value = &info->ShortDatePicture;
      break;
    case LOCALE_SLONGDATE:
      value = &info->LongDatePicture;
      break;
    case LOCALE_STIMEFORMAT:
      value = &info->TimePicture;
      break;
    case LOCALE_S1159:
      value = &info->AmText;
      break;
    case LOCALE_S2359:
      value = &info->PmText;
      break;
    default:
      if (item >= LOCALE_SDAYNAME1 && item < LOCALE_SDAYNAME1 + 7)  // Monday first
        value = &info->DayNames[(item - LOCALE_SDAYNAME1 + 1) % 7];
      else if (item >= LOCALE_SABBREVDAYNAME1 && item < LOCALE_SABBREVDAYNAME1 + 7)
        value = &info->ShortDayNames[(item - LOCALE_SABBREVDAYNAME1 + 1) % 7];
      else if (item >= LOCALE_SMONTHNAME1 && item < LOCALE_SMONTHNAME1 + 12)
        value = &info->MonthNames[item - LOCALE_SMONTHNAME1];
      else if (item >= LOCALE_SABBREVMONTHNAME1 && item < LOCALE_SABBREVMONTHNAME1 + 12)
        value = &info->ShortMonthNames[item - LOCALE_SABBREVMONTHNAME1];
      break;
  }
  if (!value) return false;
  text = Truncated(*value);
  return true;
}

char GetLocaleChar(uint32_t localeId, uint32_t item, char fallback) {
  std::string text;
  if (!GetLocaleText(localeId, item, text) || text.empty()) return fallback;
  return text[0];
}

std::string ExpandDatePictures(const std::string& picture) {
  // The short-hand pictures and the separators come from the user's locale even when the names are
  // later rendered in another language.
  const TLocaleDateInfo& info = DateInfoOrFallback(kLocaleUserDefault);
  const auto inserted = [](std::string text) {
    // Resuming five characters on skips the "am/pm" just inserted.
    for (size_t at = text.find("tt"); at != std::string::npos; at = text.find("tt", at + 5))
      text.replace(at, 2, "am/pm");
    return text;
  };
  std::string out;
  bool quoted = false;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'') {
      quoted = !quoted;
      out += c;
      ++i;
    } else if (quoted) {
      // Quotes are copied along with their content, since the later steps need them to recognise
      // literal text.
      out += c;
      ++i;
    } else if (IsLetter(c)) {
      size_t j = i;
      while (j < picture.size() && IsLetter(picture[j])) ++j;
      // A word is a whole run of letters, so "ddddd" is not found inside "dddddd". Inserted text
      // is not expanded again.
      const std::string word = picture.substr(i, j - i);
      if (word == "ddddd")
        out += inserted(info.ShortDatePicture);
      else if (word == "dddddd")
        out += inserted(info.LongDatePicture);
      else if (word == "ttttt")
        out += inserted(info.TimePicture);
      else
        out += word;
      i = j;
    } else {
      if (c == '/')
        out += inserted(info.DateSeparator);
      else if (c == ':')
        out += inserted(info.TimeSeparator);
      else
        out += c;
      ++i;
    }
  }
  return out;
}

void SplitTimePicture(const std::string& picture, std::string& timePart, std::string& datePart) {
  bool quoted = false;
  size_t start = std::string::npos;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == '\'') {
      quoted = !quoted;
    } else if (!quoted && (IsTimeStart(picture[i]) || IsAmPmAt(picture, i))) {
      // Only the first unquoted time part is taken. "dd/MM/yyyy HH:mm" gives the time part "HH:mm"
      // and the date part "dd/MM/yyyy '%s'".
      start = i;
      break;
    }
  }
  if (start == std::string::npos) {
    timePart.clear();
    datePart = picture;
    return;
  }
  size_t end = start;
  while (end < picture.size()) {
    if (IsAmPmAt(picture, end))
      end += 5;
    else if (IsTimeRunChar(picture[end]))
      ++end;
    else
      break;
  }
  timePart = picture.substr(start, end - start);
  // The placeholder is quoted so that rendering the date part copies it unchanged;
  // FormatDateTimeLocale then replaces it with the time text.
  datePart = picture.substr(0, start) + "'%s'" + picture.substr(end);
}

std::string MarkFrenchDayOne(const std::string& datePicture) {
  std::string out;
  for (size_t i = 0; i < datePicture.size(); ++i) {
    // Only a single "d" with no letter on either side is the day number to mark; "dd" and "dddd"
    // keep their usual meaning. "d MMMM yyyy" becomes "'~d' MMMM yyyy".
    const bool lone = datePicture[i] == 'd' && (i == 0 || !IsLetter(datePicture[i - 1])) &&
                      (i + 1 >= datePicture.size() || !IsLetter(datePicture[i + 1]));
    if (lone)
      out += "'~d'";
    else
      out += datePicture[i];
  }
  return out;
}

std::string ApplyFrenchDayOne(const std::string& text, int day) {
  // Runs on the rendered text, where the quotes around the mark are gone: "~d mars 2024" becomes
  // "1er mars 2024" on the first and "15 mars 2024" on the fifteenth.
  const std::string replacement = day == 1 ? "1er" : std::to_string(day);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "~d") == 0) {
      out += replacement;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormatDatePicture(const TSystemTime& time, const std::string& picture,
                              uint32_t localeId) {
  // Also catches the zeros that SplitDate gives for days before year 1, before the month and day
  // are used as indexes.
  if (time.Year < 1 || time.Month < 1 || time.Month > 12 || time.Day < 1 ||
      time.Day > kMonthDays[IsLeapYearValue(time.Year) ? 1 : 0][time.Month - 1])
    return {};
  const TLocaleDateInfo& info = DateInfoOrFallback(localeId);
  const int64_t dayNumber = DayNumber(time.Year, time.Month, time.Day);
  // The remainder lies between -6 and 6 for negative days too, and adding 13 makes it positive
  // before the second remainder. Day 0 gives 6 (Saturday), day 1 gives 0 (Sunday) and day -1 gives
  // 5 (Friday).
  const int dayOfWeek = static_cast<int>(((dayNumber % 7) + 13) % 7);  // day 0 was a Saturday
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'') {
      i = CopyQuoted(picture, i, out);
      continue;
    }
    const size_t j = RunEnd(picture, i);
    const size_t n = j - i;
    switch (c) {
      case 'd':
        if (n == 1 || n == 2)
          AppendNumber(out, time.Day, static_cast<int>(n));
        else
          out += n == 3 ? info.ShortDayNames[dayOfWeek] : info.DayNames[dayOfWeek];
        break;
      case 'M':
        if (n == 1 || n == 2)
          AppendNumber(out, time.Month, static_cast<int>(n));
        else
          out += n == 3 ? info.ShortMonthNames[time.Month - 1] : info.MonthNames[time.Month - 1];
        break;
      case 'y':
        // 2005 gives "5" for "y" and "05" for "yy"; three or more letters give at least four
        // digits.
        if (n <= 2)
          AppendNumber(out, time.Year % 100, static_cast<int>(n));
        else
          AppendNumber(out, time.Year, 4);
        break;
      case 'g':  // era: not shown
        break;
      default:
        out.append(picture, i, n);
        break;
    }
    i = j;
  }
  return out;
}

std::string FormatTimePicture(const TSystemTime& time, const std::string& picture,
                              uint32_t localeId) {
  const TLocaleDateInfo& info = DateInfoOrFallback(localeId);
  const std::string& marker = time.Hour < 12 ? info.AmText : info.PmText;
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (c == '\'') {
      i = CopyQuoted(picture, i, out);
      continue;
    }
    // Must come before the letters are read singly, or the "m" in "am/pm" would be rendered as
    // minutes.
    if (IsAmPmAt(picture, i)) {
      out += marker;
      i += 5;
      continue;
    }
    const size_t j = RunEnd(picture, i);
    const int width = j - i >= 2 ? 2 : 1;
    switch (c) {
      case 'h':
        // The 12-hour clock has no 0: hours 0 and 12 both show 12, and hour 13 shows 1.
        AppendNumber(out, time.Hour % 12 == 0 ? 12 : time.Hour % 12, width);
        break;
      case 'H':
        AppendNumber(out, time.Hour, width);
        break;
      case 'm':
        AppendNumber(out, time.Minute, width);
        break;
      case 's':
        AppendNumber(out, time.Second, width);
        break;
      case 't':
        if (width == 1)
          out += marker.substr(0, 1);
        else
          out += marker;
        break;
      default:
        out.append(picture, i, j - i);
        break;
    }
    i = j;
  }
  return out;
}

std::string FormatDateTimeLocale(TDateTime value, const std::string& picture, uint32_t localeId) {
  TSystemTime st;
  try {
    st = DateTimeToSystemTimeValue(value);
  } catch (const EConvertError&) {
    return {};
  }
  std::string timePart, datePart;
  // Expansion has to come first, because "ttttt" and the locale's own pictures may bring in the
  // time letters that the split looks for. An empty picture stands for the short date.
  SplitTimePicture(ExpandDatePictures(picture.empty() ? "ddddd" : picture), timePart, datePart);
  const bool french = (localeId == kLocaleUserDefault && (UserDefaultLocaleId() & 0x3FF) == 12) ||
                      (localeId & 0x3FF) == 12;
  if (french) datePart = MarkFrenchDayOne(datePart);
  // An unknown locale falls back to the user's names, but whether the French day rule applies was
  // decided above from the id asked for.
  if (!FindDateInfo(localeId)) localeId = kLocaleUserDefault;
  std::string text = Truncated(FormatDatePicture(st, datePart, localeId));
  // The date part is rendered even for a picture with times only, so a value without a calendar
  // date gives no text at all.
  if (text.empty() && !datePart.empty()) return {};  // no calendar date to show
  // Done before the time text goes in, so that only the date text is searched for the mark.
  if (french) text = ApplyFrenchDayOne(text, st.Day);
  if (!timePart.empty()) {
    const std::string timeText = Truncated(FormatTimePicture(st, timePart, localeId));
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, timeText);
  }
  return text;
}

std::string FormatDateShort(TDateTime value) {
  return FormatDateTimeLocale(value, "ddddd", kLocaleUserDefault);
}

std::string FormatDateTimeShort(TDateTime value) {
  return FormatDateTimeLocale(value, "ddddd ttttt", kLocaleUserDefault);
}

std::string FormatDateTimeWithPicture(const std::string& picture, uint32_t localeId,
                                      TDateTime value) {
  return FormatDateTimeLocale(value, picture, localeId);
}

std::string IsoDateTimeText(TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  try {
    SplitDate(value, year, month, day);
    SplitTime(value, hour, minute, second, ms);
  } catch (const EConvertError&) {
    return std::string();
  }
  // The parts are written as they stand, without a time zone shift, and milliseconds are dropped.
  // A value without a calendar date gives an empty text.
  if (year == 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute,
                second);
  return text;
}

bool ParseIsoDateTime(const std::string& text, TDateTime& value) {
  std::string s;
  for (char c : text)
    if (c != ':' && c != '-') s += c;
  if (!s.empty() && s.back() == 'Z') s.pop_back();
  const size_t t = s.find('T');
  if (t == std::string::npos) return false;
  const std::string datePart = s.substr(0, t);
  std::string timePart = s.substr(t + 1);
  const size_t dot = timePart.find('.');
  // Fractions of a second are cut off, not rounded.
  if (dot != std::string::npos) timePart.erase(dot);
  // These exact lengths, with the digit test below, let the number conversions run without
  // failing. A zone such as "+01:00" makes the time part too long and is refused.
  if (datePart.size() != 8 || timePart.size() != 6) return false;
  for (char c : datePart + timePart)
    if (c < '0' || c > '9') return false;
  const auto number = [](const std::string& digits, size_t at, size_t n) {
    return std::stoi(digits.substr(at, n));
  };
  const int hour = number(timePart, 0, 2), minute = number(timePart, 2, 2),
            second = number(timePart, 4, 2);
  TDateTime date = 0;
  if (!TryMakeDate(number(datePart, 0, 4), number(datePart, 4, 2), number(datePart, 6, 2), date))
    return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  // Before day 0 the time of day counts away from zero, as the value's split reads it.
  const TDateTime time = EncodeTimeValue(uint16_t(hour), uint16_t(minute), uint16_t(second), 0);
  // Six o'clock on the day before day 0 is thus -1.25, not -0.75, and comes back as 06:00 of the
  // same day.
  value = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace qv
