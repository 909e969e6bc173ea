#include "foundation/CodePages.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/GdiCache.h"
#include "foundation/LangTables.h"
#include "foundation/SysLocale.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Locales.h"
#include "platform/shell/Shell.h"

namespace qv {

uint32_t DefaultCodePage = 1252;
uint8_t DefaultCharset = ANSI_CHARSET;
bool SpecialCharsUseFallback = false;

void InitDefaultCodePage() {
  const uint32_t lcid = GetUserDefaultLCID();
  DefaultCodePage = LocaleAnsiCodePage(lcid);
  DefaultCharset = LocaleCharset(lcid, true);
}

namespace {

struct TCharRange {
  char16_t First;
  char16_t Last;
  uint16_t CodePage;
};

// The units each Windows code page writes, sorted by first unit; no ranges overlap.
constexpr TCharRange kCharRanges[] = {
    {0x0000, 0x00FF, 1252}, {0x0100, 0x0101, 1257}, {0x0102, 0x0107, 1250}, {0x010C, 0x010F, 1250},
    {0x0110, 0x0110, 1252}, {0x0111, 0x0111, 1250}, {0x0112, 0x0113, 1257}, {0x0116, 0x0117, 1257},
    {0x0118, 0x011B, 1250}, {0x011E, 0x011F, 1254}, {0x0122, 0x0123, 1257}, {0x012A, 0x012B, 1257},
    {0x012E, 0x012F, 1257}, {0x0130, 0x0131, 1254}, {0x0136, 0x0137, 1257}, {0x0139, 0x013A, 1250},
    {0x013B, 0x013C, 1257}, {0x013D, 0x013E, 1250}, {0x0141, 0x0144, 1250}, {0x0145, 0x0146, 1257},
    {0x0147, 0x0148, 1250}, {0x014C, 0x014D, 1257}, {0x0150, 0x0151, 1250}, {0x0152, 0x0153, 1252},
    {0x0154, 0x0155, 1250}, {0x0156, 0x0157, 1257}, {0x0158, 0x015B, 1250}, {0x015E, 0x015F, 1250},
    {0x0160, 0x0161, 1252}, {0x0162, 0x0165, 1250}, {0x016A, 0x016B, 1257}, {0x016E, 0x0171, 1250},
    {0x0172, 0x0173, 1257}, {0x0178, 0x0178, 1252}, {0x0179, 0x017C, 1250}, {0x017D, 0x017E, 1252},
    {0x0189, 0x0189, 1252}, {0x0191, 0x0192, 1252}, {0x02BB, 0x02BB, 1250}, {0x02C6, 0x02C6, 1252},
    {0x02C7, 0x02C7, 1250}, {0x02C9, 0x02CA, 1252}, {0x02D8, 0x02D9, 1250}, {0x02DA, 0x02DA, 1252},
    {0x02DB, 0x02DB, 1250}, {0x02DC, 0x02DC, 1252}, {0x02DD, 0x02DD, 1250}, {0x0301, 0x0301, 1252},
    {0x0303, 0x0303, 1254}, {0x0304, 0x0305, 1252}, {0x0306, 0x0307, 1250}, {0x0308, 0x0308, 1252},
    {0x030A, 0x030A, 1252}, {0x030C, 0x030C, 1250}, {0x030D, 0x030D, 1253}, {0x030E, 0x030E, 1254},
    {0x0327, 0x0327, 1252}, {0x0384, 0x0386, 1253}, {0x0388, 0x038A, 1253}, {0x038C, 0x038C, 1253},
    {0x038E, 0x03CE, 1253}, {0x0401, 0x040C, 1251}, {0x040E, 0x044F, 1251}, {0x0451, 0x045C, 1251},
    {0x045E, 0x045F, 1251}, {0x0490, 0x0491, 1251}, {0x05B0, 0x05C3, 1255}, {0x05D0, 0x05EA, 1255},
    {0x05F0, 0x05F4, 1255}, {0x060C, 0x060C, 1256}, {0x061B, 0x061B, 1256}, {0x061F, 0x061F, 1256},
    {0x0621, 0x063A, 1256}, {0x0640, 0x0652, 1256}, {0x0679, 0x0679, 1256}, {0x067E, 0x067E, 1256},
    {0x0686, 0x0686, 1256}, {0x0688, 0x0688, 1256}, {0x0691, 0x0691, 1256}, {0x0698, 0x0698, 1256},
    {0x06A9, 0x06A9, 1256}, {0x06AF, 0x06AF, 1256}, {0x06BA, 0x06BA, 1256}, {0x06BE, 0x06BE, 1256},
    {0x06C1, 0x06C1, 1256}, {0x06CC, 0x06CC, 1256}, {0x06D2, 0x06D2, 1256}, {0x2018, 0x2019, 1252},
    {0x201C, 0x201E, 1252}, {0x2026, 0x2026, 1252}, {0x20AC, 0x20AC, 1252},
};

constexpr uint8_t kMacRomanHigh[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0xA0, 0xB0, 0xA2, 0xA3, 0xA7, 0xA5, 0xB6, 0xDF, 0xAE, 0xA9, 0xAA, 0xB4, 0xA8, 0xAD, 0xC6, 0xD8,
    0xB0, 0xB1, 0xB2, 0xB3, 0xA5, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xAA, 0xBA, 0xBD, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0xC3, 0xC4, 0xC5, 0xC6, 0xAB, 0xBB, 0xC9, 0xA0, 0xC0, 0xC3, 0xD5, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xF7, 0xD7, 0xFF, 0xD9, 0xDA, 0xA4, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xB7, 0xE2, 0xE3, 0xE4, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0xF0, 0xD2, 0xDA, 0xDB, 0xD9, 0xF5, 0xF6, 0xF7, 0xAF, 0xF9, 0xFA, 0xFB, 0xB8, 0xFD, 0xFE, 0xFF,
};

std::array<uint8_t, 256> MakeMacRoman() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 128; ++b) table[b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 128; ++b) table[128 + b] = kMacRomanHigh[b];
  return table;
}

// Converts a run into exactly one byte per unit; a unit that does not fit one byte of the
// code page becomes its default character.
void RunToBytes(const char16_t* text, int32_t count, uint32_t codePage, char* out) {
  if (count <= 0) return;
  const std::u16string_view run(text, static_cast<size_t>(count));
  const std::string bytes = WideToMultiByte(codePage, run);
  if (bytes.size() == run.size()) {
    std::memcpy(out, bytes.data(), bytes.size());
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const std::string one = WideToMultiByte(codePage, run.substr(static_cast<size_t>(i), 1));
    out[i] = one.size() == 1 ? one[0] : '?';
  }
}

bool IsCont(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

std::mutex gPendingLock;
std::string gPendingPath;
std::vector<std::string> gPendingArguments;

}  // namespace

uint32_t CodePageOfChar(char16_t ch, uint32_t fallback) {
  if (SpecialCharsUseFallback && (ch == 0x0096 || ch == 0x0097 || ch == 0x00A0)) return fallback;
  size_t lo = 0;
  size_t hi = sizeof(kCharRanges) / sizeof(kCharRanges[0]);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ch < kCharRanges[mid].First)
      hi = mid;
    else if (ch > kCharRanges[mid].Last)
      lo = mid + 1;
    else
      return kCharRanges[mid].CodePage;
  }
  return fallback;
}

uint32_t DominantCodePage(const char16_t* text, int32_t n, uint32_t fallback) {
  // Counts for 1250 to 1257.
  std::array<int64_t, 8> counts{};
  for (int32_t i = 0; i < n; ++i) {
    const char16_t ch = text[i];
    const uint32_t cp = ch <= 126 ? 1252 : CodePageOfChar(ch, kNoCodePage);
    if (cp >= 1250 && cp <= 1257) ++counts[cp - 1250];
  }
  uint32_t best = 0;
  int64_t bestCount = 0;
  for (uint32_t cp = 1250; cp <= 1257; ++cp) {
    if (cp == 1252) continue;
    if (counts[cp - 1250] > bestCount) {
      best = cp;
      bestCount = counts[cp - 1250];
    }
  }
  if (best) return best;
  return counts[2] > 0 ? 1252 : fallback;
}

void WideToAnsiAuto(const char16_t* text, char* out, int32_t count, uint32_t& codePage) {
  codePage = DominantCodePage(text, count, DefaultCodePage);
  RunToBytes(text, count, codePage, out);
}

namespace {

// Code page 1252's byte for each unit below 256, as RunToBytes converts it one unit at a time
// (one byte, or '?'); made once.
const std::array<char, 256>& Latin1In1252() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> bytes{};
    for (int32_t u = 0; u < 256; ++u) {
      const char16_t unit = static_cast<char16_t>(u);
      RunToBytes(&unit, 1, 1252, &bytes[static_cast<size_t>(u)]);
    }
    return bytes;
  }();
  return table;
}

// Whether code page 1252 writes every ASCII unit as itself (by the table above).
bool AsciiIsItselfIn1252() {
  static const bool itself = [] {
    const std::array<char, 256>& latin1 = Latin1In1252();
    for (int32_t u = 0; u < 128; ++u)
      if (latin1[static_cast<size_t>(u)] != static_cast<char>(u)) return false;
    return true;
  }();
  return itself;
}

// CodePageOfChar(ch, kNoCodePage) without the search for units below 256.
inline uint32_t SplitCodePageOf(char16_t ch) {
  if (ch >= 256) return CodePageOfChar(ch, kNoCodePage);
  if (SpecialCharsUseFallback && (ch == 0x0096 || ch == 0x0097 || ch == 0x00A0)) return kNoCodePage;
  return 1252;
}

}  // namespace

void SplitByCodePage(const char16_t* text, char* out, int32_t n, std::vector<int32_t>& ends,
                     std::vector<uint32_t>& pages) {
  ends.clear();
  pages.clear();
  if (n <= 0) return;
  const std::array<char, 256>& latin1 = Latin1In1252();
  int32_t start = 0;
  uint32_t current = SplitCodePageOf(text[0]);
  // The run so far: every unit below 256. A code page 1252 run of such units is written from
  // the table as it is scanned (a single-byte code page converts unit by unit: the table gives
  // RunToBytes' bytes); any other run is converted when it closes.
  bool onlyLatin1 = text[0] < 256;
  if (current == 1252 && onlyLatin1) out[0] = latin1[text[0]];
  const auto close = [&](int32_t end) {
    if (current != 1252 || !onlyLatin1)
      RunToBytes(text + start, end - start, current == kNoCodePage ? DefaultCodePage : current,
                 out + start);
    ends.push_back(end);
    pages.push_back(current);
  };
  const bool asciiIsItself = AsciiIsItselfIn1252();
  for (int32_t i = 1; i < n; ++i) {
    // Four ASCII units at a time continuing a code page 1252 run.
    if (current == 1252 && asciiIsItself) {
      while (i + 4 <= n) {
        uint64_t units;
        std::memcpy(&units, text + i, sizeof units);
        if ((units & 0xFF80FF80FF80FF80ull) != 0) break;
        out[i] = static_cast<char>(text[i]);
        out[i + 1] = static_cast<char>(text[i + 1]);
        out[i + 2] = static_cast<char>(text[i + 2]);
        out[i + 3] = static_cast<char>(text[i + 3]);
        i += 4;
      }
      if (i >= n) break;
    }
    const char16_t ch = text[i];
    // The common case: a Latin-1 unit continuing a code page 1252 run.
    if (ch < 256 && current == 1252 && ch != 0x0096 && ch != 0x0097 && ch != 0x00A0) {
      out[i] = latin1[ch];
      continue;
    }
    const uint32_t cp = SplitCodePageOf(ch);
    if (cp != current) {
      close(i);
      start = i;
      current = cp;
      onlyLatin1 = ch < 256;
    } else if (ch >= 256) {
      onlyLatin1 = false;
    }
    if (ch < 256 && cp == 1252) out[i] = latin1[ch];
  }
  close(n);
}

std::string WideToAnsiInCodePage(std::u16string_view text, uint32_t codePage) {
  return WideToMultiByte(codePage, text);
}

std::u16string AnsiToWideInCodePage(std::string_view text, uint32_t codePage) {
  return MultiByteToWide(codePage, text);
}

size_t Utf16ToUtf8Buffer(const char16_t* units, char* out, size_t byteLength) {
  const std::string bytes = EncodeUtf8(std::u16string_view(units, byteLength / 2));
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

std::string WideToUtf8(std::u16string_view text) {
  return EncodeUtf8(text);
}

std::u16string Utf8ToWide(std::string_view text) {
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    int need;
    uint32_t value;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      need = 1;
      value = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      need = 2;
      value = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      need = 3;
      value = b & 0x07;
    } else {
      ++i;  // a stray continuation byte or F8..FF: nothing
      continue;
    }
    int k = 1;
    for (; k <= need && i + static_cast<size_t>(k) < text.size(); ++k) {
      const uint8_t c = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if (!IsCont(c)) break;
      value = (value << 6) | (c & 0x3F);
    }
    if (k <= need) {
      if (i + static_cast<size_t>(k) >= text.size()) break;  // cut short by the end
      i += static_cast<size_t>(k);  // malformed: nothing, resume at the byte that broke it
      continue;
    }
    i += static_cast<size_t>(need) + 1;
    // An overlong form (C0 AF for "/", C0 80 for a zero) is damaged: nothing.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[need]) continue;
    if (need < 3) {
      // Surrogate halves pass through, so that a pair written as two three-byte
      // sequences reads as its character.
      out.push_back(static_cast<char16_t>(value));
    } else if (value >= 0x10000 && value <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

const uint8_t* MacRomanTable() {
  static const std::array<uint8_t, 256> table = MakeMacRoman();
  return table.data();
}

void TranslateBytes(const uint8_t* source, uint8_t* destination, size_t n) {
  const uint8_t* table = MacRomanTable();
  for (size_t i = 0; i < n; ++i) destination[i] = table[source[i]];
}

uint32_t CharsetToCodePage(uint32_t charset) {
  uint32_t cp;
  return CharsetToCodePageInfo(charset, cp) ? cp : DefaultCodePage;
}

uint8_t CodePageToCharset(uint32_t codePage) {
  uint8_t charset;
  if (codePage == 0) codePage = SysLocale().CodePage;
  return CodePageToCharsetInfo(codePage, charset) ? charset : DefaultCharset;
}

uint32_t LocaleAnsiCodePage(uint32_t lcid) {
  return GetLocaleAnsiCodePage(lcid);
}

uint8_t LocaleCharset(uint32_t lcid, bool fallBack) {
  uint32_t cp = LocaleAnsiCodePage(lcid);
  if (cp == 0) {
    if (!fallBack) return DEFAULT_CHARSET;
    cp = SysLocale().CodePage;
  }
  uint8_t charset;
  return CodePageToCharsetInfo(cp, charset) ? charset : DEFAULT_CHARSET;
}

void SetFontCharsetForLocale(TFont& font, uint32_t lcid) {
  font.ApplyCharset(LocaleCharset(lcid, false));
}

std::string LocaleLanguageName(uint32_t lcid) {
  const std::u16string name = GetLocaleInfo(lcid, LOCALE_SLANGUAGE);
  return name.empty() ? std::string() : WideToMultiByte(SysLocale().CodePage, name);
}

uint32_t CultureNameToLcid(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] >= '0' && text[0] <= '9') {
    uint32_t value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || end != text.data() + text.size() || value > 0x7FFFFFFF) return 0;
    return value;
  }
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos && dash >= 2) {
    const int32_t row = FindLangCode(CultureTable, kCultureTableSize, text);
    if (row >= 0) return static_cast<uint32_t>(CultureTable[row].Id);
    text = text.substr(0, dash);
  }
  const int32_t row = FindLangCode(LanguageTable, kLanguageTableSize, text);
  return row >= 0 ? static_cast<uint32_t>(LanguageTable[row].Id) + 0x400 : 0;
}

std::string LcidToCultureName(uint32_t lcid) {
  for (const TLangStrAndIntCode& row : CultureTable)
    if (static_cast<uint32_t>(row.Id) == lcid) return row.Code;
  return std::to_string(lcid);
}

std::string CurrentUserName() {
  struct passwd entry;
  struct passwd* result = nullptr;
  std::array<char, 4096> buffer{};
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
      !result->pw_name)
    return {};
  std::string name(result->pw_name);
  if (name.size() > 255) name.resize(255);
  return name;
}

bool IsProcessElevated() {
  return geteuid() == 0;
}

bool RestartElevated() {
  return false;
}

void SetPendingProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> guard(gPendingLock);
  gPendingPath = path;
  gPendingArguments = arguments;
}

void ClearPendingProgram() {
  SetPendingProgram({}, {});
}

bool RunPendingProgram() {
  std::string path;
  std::vector<std::string> arguments;
  {
    std::lock_guard<std::mutex> guard(gPendingLock);
    path = gPendingPath;
    arguments = gPendingArguments;
  }
  if (path.empty()) return false;
  // Through the platform shell's one program starter: an argument list, never a shell. A
  // program that could not start reports so at once; its exit comes later and is not asked.
  auto started = std::make_shared<bool>(true);
  shell::Shell().Run(path, arguments, {}, [started](int32_t result) {
    if (result == shell::kOpenFailed) *started = false;
  });
  return *started;
}

int32_t WideCharWidth(gdi::HDC dc, char32_t ch) {
  fonts::TAbcWidth abc;
  if (!fonts::GetCharAbcWidth(dc, ch, abc)) return 0;
  return abc.A + static_cast<int32_t>(abc.B) + abc.C;
}

}  // namespace qv
