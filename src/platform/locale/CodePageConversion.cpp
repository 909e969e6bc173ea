/*
 * Converts text between Windows code pages and UTF-16 and reports lead bytes and matching GDI
 * character sets. Most entry points first turn an alias such as CP_ACP into a real page number,
 * then Decode or Encode picks a route: hand-written UTF-8, plain arithmetic for the symbol page, a
 * 256-entry table for single-byte pages, or ICU for double-byte pages. A page's position in kPages
 * selects its definition, its ICU converter and its table. Converters are opened on first use and
 * shared by all threads, so each use holds the lock of its slot. The Win32-shaped functions
 * convert the whole text into a string first and only then check it against the caller's buffer.
 */
#include "platform/locale/CodePageConversion.h"

#include <unicode/ucnv.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qv {
namespace {

struct TPageDef {
  uint32_t CodePage;
  const char* IcuName;
  std::array<uint8_t, 12> LeadByte;  // inclusive ranges, ended by zeros; all zero = single byte
};

// ICU's converters for the Windows tables. The OEM pages use ICU's IBM tables, whose
// control-code arrangement is mended below.
constexpr TPageDef kPages[] = {
    {437, "ibm-437", {}},
    {850, "ibm-850", {}},
    {874, "windows-874", {}},
    {932, "windows-932", {0x81, 0x9F, 0xE0, 0xFC}},
    {936, "windows-936", {0x81, 0xFE}},
    {949, "windows-949", {0x81, 0xFE}},
    {950, "windows-950", {0x81, 0xFE}},
    {1250, "windows-1250", {}},
    {1251, "windows-1251", {}},
    {1252, "windows-1252", {}},
    {1253, "windows-1253", {}},
    {1254, "windows-1254", {}},
    {1255, "windows-1255", {}},
    {1256, "windows-1256", {}},
    {1257, "windows-1257", {}},
    {1258, "windows-1258", {}},
    {10000, "macintosh", {}},
};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

// The aliases, CP_UTF8 and CP_SYMBOL have no row and give -1, so callers resolve aliases and
// handle those two pages before they index kPages.
int PageIndex(uint32_t codePage) {
  for (size_t i = 0; i < kPageCount; ++i)
    if (kPages[i].CodePage == codePage) return static_cast<int>(i);
  return -1;
}

// A first range starting at zero cannot occur in a double-byte page, so the first byte alone tells
// the two kinds apart.
bool IsDoubleByte(const TPageDef& def) {
  return def.LeadByte[0] != 0;
}

// Atomic because a thread may install the source while others convert. Null means none is
// installed.
std::atomic<TAnsiCodePageSource> gAnsiSource{nullptr};

// One pass is enough: GetACP only returns numbers that pass IsValidCodePage, and no alias does. An
// unknown number passes through unchanged and fails later, in PageIndex.
uint32_t ResolveCodePage(uint32_t codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return GetACP();
    case CP_OEMCP:
      return GetOEMCP();
    case CP_MACCP:
      return 10000;
    default:
      return codePage;
  }
}

// One ICU converter per code page, shared under a lock (converters carry state).
struct TConverterSlot {
  // Covers the two fields below and also the converter's callbacks, fallback setting and shift
  // state, so a user holds it from the first reset to the end of the conversion.
  std::mutex Lock;
  UConverter* Converter = nullptr;
  // Set once an open was attempted, so a converter that ICU lacks is not looked up again for each
  // character.
  bool Tried = false;
};

// The index must come from a successful PageIndex: the cast would turn -1 into a huge subscript.
TConverterSlot& Slot(int index) {
  static std::array<TConverterSlot, kPageCount> slots;
  return slots[static_cast<size_t>(index)];
}

// Opens the converter on first use; null when ICU lacks it. The caller holds the lock.
UConverter* ConverterLocked(int index) {
  TConverterSlot& slot = Slot(index);
  if (!slot.Tried) {
    slot.Tried = true;
    UErrorCode err = U_ZERO_ERROR;
    slot.Converter = ucnv_open(kPages[index].IcuName, &err);
    if (U_FAILURE(err)) slot.Converter = nullptr;
  }
  return slot.Converter;
}

// The 256 entries of a single-byte page, with the mapping back for the bytes it defines.
struct TSbcsTable {
  // Filled for all 256 bytes; an undefined byte holds the substitute character, and Defined is
  // what tells it from a real mapping.
  std::array<char16_t, 256> ToUnicode{};
  std::array<bool, 256> Defined{};
  std::unordered_map<char16_t, uint8_t> FromUnicode;
};

// Builds the table on the first call for a page. Afterwards it never changes, so callers read it
// without the slot's lock. Without a converter the result is null, and it stays null because
// call_once counts that run as done.
const TSbcsTable* SbcsTable(int index) {
  static std::array<std::once_flag, kPageCount> once;
  static std::array<std::unique_ptr<TSbcsTable>, kPageCount> tables;
  std::call_once(once[static_cast<size_t>(index)], [index] {
    TConverterSlot& slot = Slot(index);
    std::lock_guard<std::mutex> guard(slot.Lock);
    UConverter* cnv = ConverterLocked(index);
    if (!cnv) return;
    auto table = std::make_unique<TSbcsTable>();
    for (int b = 0; b < 256; ++b) {
      const char in = static_cast<char>(b);
      UChar out[4];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetToUnicode(cnv);
      // With the stop callback an undefined byte raises an error instead of quietly becoming a
      // substitute; this is how Defined gets its value.
      ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &err);
      if (U_SUCCESS(err) && n == 1) {
        table->ToUnicode[b] = out[0];
        table->Defined[b] = true;
      } else {
        // ICU's own answer for a byte its table leaves undefined: the substitute.
        err = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
        n = ucnv_toUChars(cnv, out, 4, &in, 1, &err);
        table->ToUnicode[b] = (U_SUCCESS(err) && n >= 1) ? out[0] : u'\uFFFD';
      }
    }
    const uint32_t cp = kPages[index].CodePage;
    // These corrections must come before the reverse map is built, so that the same bytes are
    // found again when encoding.
    if (cp == 437 || cp == 850) {
      // ICU's IBM tables move 1A, 1C and 7F around; the Windows OEM pages keep them.
      for (int b : {0x1A, 0x1C, 0x7F}) {
        table->ToUnicode[b] = static_cast<char16_t>(b);
        table->Defined[b] = true;
      }
      // Byte E6 decodes to the micro sign, and through the reverse map below U+00B5 encodes to E6.
      if (cp == 437) table->ToUnicode[0xE6] = u'\u00B5';
    }
    // emplace keeps an existing entry, so when two bytes decode to the same character the lower
    // byte wins. Undefined bytes are left out, or their substitute would encode to one of them.
    for (int b = 0; b < 256; ++b)
      if (table->Defined[b])
        table->FromUnicode.emplace(table->ToUnicode[b], static_cast<uint8_t>(b));
    tables[static_cast<size_t>(index)] = std::move(table);
  });
  return tables[static_cast<size_t>(index)].get();
}

// Encodes one character (one unit or a surrogate pair) through ICU; false when the page
// cannot hold it.
bool IcuEncodeOne(int index, const char16_t* units, int count, bool bestFit, std::string& out) {
  TConverterSlot& slot = Slot(index);
  std::lock_guard<std::mutex> guard(slot.Lock);
  UConverter* cnv = ConverterLocked(index);
  if (!cnv) return false;
  // Ample for one character, which takes at most two bytes in these pages.
  char buf[8];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetFromUnicode(cnv);
  // The setting stays on the shared converter, so it is written on each call and never inherited
  // from the previous caller.
  ucnv_setFallback(cnv, bestFit ? true : false);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  const int32_t n =
      ucnv_fromUChars(cnv, buf, sizeof buf, reinterpret_cast<const UChar*>(units), count, &err);
  // out is untouched on failure, which lets Encode append the default character instead.
  if (U_FAILURE(err) || n <= 0) return false;
  out.append(buf, static_cast<size_t>(n));
  return true;
}

// Decodes through ICU (double-byte pages). invalid is set for a sequence the page does
// not define; it is replaced by ICU's substitute.
std::u16string IcuDecode(int index, std::string_view bytes, bool& invalid) {
  std::u16string result;
  if (bytes.empty()) return result;
  TConverterSlot& slot = Slot(index);
  std::lock_guard<std::mutex> guard(slot.Lock);
  UConverter* cnv = ConverterLocked(index);
  if (!cnv) {
    // invalid is only ever set here, never cleared: Decode clears it once and may then call this
    // for several pieces of one text.
    invalid = true;
    return result;
  }
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(cnv);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  // Two units per byte plus slack is more than a double-byte page can produce, so the buffer does
  // not need a sizing pass.
  result.resize(bytes.size() * 2 + 2);
  int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(result.data()),
                            static_cast<int32_t>(result.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &err);
  // The strict pass only finds out whether something is undefined. The whole input is then decoded
  // again with substitutes, overwriting the partial output of the first pass.
  if (U_FAILURE(err)) {
    invalid = true;
    err = U_ZERO_ERROR;
    ucnv_resetToUnicode(cnv);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(result.data()),
                      static_cast<int32_t>(result.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err)) n = 0;
  }
  result.resize(static_cast<size_t>(n));
  return result;
}

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}
bool IsCont(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// Reads one UTF-8 sequence at i; returns its value or -1 when malformed, and advances i
// past the sequence (past the maximal well-formed prefix when malformed). Encoded
// surrogate halves are returned as their values.
int32_t ReadUtf8(std::string_view s, size_t& i) {
  // The caller guarantees i < s.size(); the first byte is read without a check.
  const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b = at(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int need;
  // Bounds for the second byte only; later bytes may be anything from 80 to BF. E0 and F0 raise
  // the lower bound to shut out overlong forms, and F4 lowers the upper one to stop at U+10FFFF.
  // ED is not narrowed, which is why surrogate halves come out as values.
  uint8_t lo = 0x80, hi = 0xBF;
  int32_t value;
  // C0 and C1 are missing on purpose of the ranges: they could only start overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    value = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return -1;
  }
  size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) {
      i = k;
      return -1;
    }
    const uint8_t c = at(k);
    if (n == 0 ? (c < lo || c > hi) : !IsCont(c)) {
      // The byte that does not fit is not consumed. For E2 82 41 the result is -1 with i at 41, so
      // the letter A is still read next.
      i = k;
      return -1;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 2, 82, 20AC, the euro sign.
    value = (value << 6) | (c & 0x3F);
  }
  i = k;
  return value;
}

}  // namespace

// The source runs on every GetACP call, so it must not call GetACP or convert with CP_ACP itself;
// that would recurse without end.
void SetAnsiCodePageSource(TAnsiCodePageSource source) {
  gAnsiSource.store(source);
}

// A source that reports an unsupported page or an alias falls back to 1252. CP_UTF8 and CP_SYMBOL
// are accepted, so callers cannot assume a page from kPages.
uint32_t GetACP() {
  const TAnsiCodePageSource source = gAnsiSource.load();
  const uint32_t cp = source ? source() : 1252;
  return IsValidCodePage(cp) ? cp : 1252;
}

uint32_t GetOEMCP() {
  return 437;
}

bool IsValidCodePage(uint32_t codePage) {
  return codePage == CP_UTF8 || codePage == CP_SYMBOL || PageIndex(codePage) >= 0;
}

// info is reset before the page is looked up, so after a failure it holds the single-byte defaults
// and not old contents. The symbol page succeeds with just those defaults.
bool GetCPInfo(uint32_t codePage, TCpInfo& info) {
  codePage = ResolveCodePage(codePage);
  info = TCpInfo{};
  if (codePage == CP_UTF8) {
    info.MaxCharSize = 4;
    return true;
  }
  if (codePage == CP_SYMBOL) return true;
  const int index = PageIndex(codePage);
  if (index < 0) return false;
  const TPageDef& def = kPages[index];
  info.MaxCharSize = IsDoubleByte(def) ? 2 : 1;
  std::memcpy(info.LeadByte, def.LeadByte.data(), sizeof info.LeadByte);
  return true;
}

std::vector<std::pair<uint8_t, uint8_t>> LeadByteRanges(uint32_t codePage) {
  std::vector<std::pair<uint8_t, uint8_t>> ranges;
  TCpInfo info;
  if (!GetCPInfo(codePage, info)) return ranges;
  // The i + 1 bound ends the walk even if all six pairs were in use and no zero followed.
  for (size_t i = 0; i + 1 < sizeof info.LeadByte && info.LeadByte[i] != 0; i += 2)
    ranges.emplace_back(info.LeadByte[i], info.LeadByte[i + 1]);
  return ranges;
}

// In 932, byte 85 lies in 81-9F and gives true, while B1 falls between the two ranges and gives
// false. UTF-8 has no ranges, so the answer there is false for each byte.
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
  for (auto [lo, hi] : LeadByteRanges(codePage))
    if (byte >= lo && byte <= hi) return true;
  return false;
}

namespace {

std::u16string DecodeUtf8Checked(std::string_view bytes, bool& invalid) {
  invalid = false;
  std::u16string out;
  // No sequence yields more UTF-16 units than it has bytes, so this reserve is enough.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const int32_t v = ReadUtf8(bytes, i);
    if (v < 0) {
      out.push_back(u'\uFFFD');
      invalid = true;
    } else if (v >= 0x10000) {
      // U+1F600 less 10000 is F600; its upper bits give D83D and its lower ten bits DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    } else if (IsHigh(static_cast<char16_t>(v))) {
      // Only a high half followed by an encoded low half (CESU-8) makes a character.
      size_t j = i;
      // The look-ahead moves a copy of the position. If no low half follows, only the high half is
      // replaced and the next sequence is read again on its own.
      const int32_t next = j < bytes.size() ? ReadUtf8(bytes, j) : -1;
      if (next >= 0 && IsLow(static_cast<char16_t>(next))) {
        out.push_back(static_cast<char16_t>(v));
        out.push_back(static_cast<char16_t>(next));
        i = j;
      } else {
        out.push_back(u'\uFFFD');
        invalid = true;
      }
    } else if (IsLow(static_cast<char16_t>(v))) {
      out.push_back(u'\uFFFD');
      invalid = true;
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
  }
  return out;
}

}  // namespace

// Malformed input shows only as U+FFFD in the result; the flag is dropped.
std::u16string DecodeUtf8(std::string_view bytes) {
  bool invalid;
  return DecodeUtf8Checked(bytes, invalid);
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  // Three bytes per unit is the worst case, since a surrogate pair needs four bytes for two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      // The reverse of the split in DecodeUtf8Checked: D83D DE00 gives 10000 + F400 + 200 = 1F600,
      // written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (IsHigh(text[i]) || IsLow(text[i])) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

// The conversions behind both the Win32-shaped and the string forms. ok is false for an
// unknown code page; invalid reports an undefined byte sequence.
std::u16string Decode(uint32_t codePage, std::string_view bytes, bool& ok, bool& invalid) {
  ok = true;
  invalid = false;
  codePage = ResolveCodePage(codePage);
  // UTF-8 and the symbol page have no row in kPages and must be handled before PageIndex, which
  // would report them as unknown.
  if (codePage == CP_UTF8) return DecodeUtf8Checked(bytes, invalid);
  if (codePage == CP_SYMBOL) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
      const uint8_t b = static_cast<uint8_t>(ch);
      // Byte 41 becomes U+F041, while control characters such as tab and line feed keep their
      // values.
      out.push_back(static_cast<char16_t>(b < 0x20 ? b : 0xF000 + b));
    }
    return out;
  }
  const int index = PageIndex(codePage);
  if (index < 0) {
    ok = false;
    return {};
  }
  if (IsDoubleByte(kPages[index])) {
    if (codePage != 932) return IcuDecode(index, bytes, invalid);
    // ICU's table for 932 moves the control bytes 1A, 1C and 7F around; Windows keeps
    // them. None of them is a trail byte, so they split the text into pieces.
    std::u16string out;
    size_t start = 0;
    // Runs one step past the last byte so that the final piece is decoded too. A, 1A, B is decoded
    // as "A", then U+001A is added, then "B". Empty pieces between adjacent controls cost nothing,
    // as IcuDecode returns at once.
    for (size_t i = 0; i <= bytes.size(); ++i) {
      const bool control =
          i < bytes.size() && (bytes[i] == 0x1A || bytes[i] == 0x1C || bytes[i] == 0x7F);
      if (!control && i < bytes.size()) continue;
      out += IcuDecode(index, bytes.substr(start, i - start), invalid);
      if (control) out.push_back(static_cast<char16_t>(bytes[i]));
      start = i + 1;
    }
    return out;
  }
  const TSbcsTable* table = SbcsTable(index);
  if (!table) {
    ok = false;
    return {};
  }
  std::u16string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    // The flag does not stop the conversion; the substitute is still written, and the caller
    // decides whether that counts as failure.
    if (!table->Defined[b]) invalid = true;
    out.push_back(table->ToUnicode[b]);
  }
  return out;
}

std::string Encode(uint32_t codePage, uint32_t flags, std::u16string_view text,
                   const char* defaultChar, bool& ok, bool& usedDefault) {
  ok = true;
  usedDefault = false;
  codePage = ResolveCodePage(codePage);
  if (codePage == CP_UTF8) return EncodeUtf8(text);
  // Only the first byte of defaultChar is used, so a two-byte default character is not possible.
  const char fill = defaultChar ? defaultChar[0] : '?';
  std::string out;
  out.reserve(text.size());
  if (codePage == CP_SYMBOL) {
    for (char16_t u : text) {
      // Ordinary text from U+0020 upwards is not in the symbol page and becomes the default; only
      // U+F020 to U+F0FF lose their high byte.
      if (u < 0x20 || (u >= 0xF020 && u <= 0xF0FF)) {
        out.push_back(static_cast<char>(u & 0xFF));
      } else {
        out.push_back(fill);
        usedDefault = true;
      }
    }
    return out;
  }
  const int index = PageIndex(codePage);
  if (index < 0) {
    ok = false;
    return {};
  }
  const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
  // Null for double-byte pages, and also for a single-byte page whose converter is missing. In
  // both cases ASCII is copied directly and the rest is offered to ICU.
  const TSbcsTable* table = IsDoubleByte(kPages[index]) ? nullptr : SbcsTable(index);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (table) {
      const auto it = table->FromUnicode.find(u);
      if (it != table->FromUnicode.end()) {
        out.push_back(static_cast<char>(it->second));
        continue;
      }
    } else if (u < 0x80) {
      // Copying ASCII directly also keeps 1A, 1C and 7F in place for 932, whose ICU table moves
      // them.
      out.push_back(static_cast<char>(u));
      continue;
    }
    // A valid pair goes to ICU as one character of two units.
    int count = 1;
    if (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) count = 2;
    const bool single = IsHigh(u) || IsLow(u);
    // With a table and best fit off, ICU is not asked at all, since the table already holds the
    // exact mappings.
    if (count == 1 && single) {
      // A lone surrogate half has no mapping anywhere.
    } else if ((table == nullptr || bestFit) &&
               IcuEncodeOne(index, text.data() + i, count, bestFit, out)) {
      i += static_cast<size_t>(count - 1);
      continue;
    }
    // One default character per UTF-16 unit keeps single-byte output aligned with its text.
    for (int k = 0; k < count; ++k) out.push_back(fill);
    usedDefault = true;
    i += static_cast<size_t>(count - 1);
  }
  return out;
}

}  // namespace

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen) {
  // A source length of zero is treated as an error, not as an empty text.
  if (!src || srcLen < -1 || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) return 0;
  // With -1 the terminator counts: "AB" in 1252 needs three units.
  const size_t length = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  bool ok, invalid;
  const std::u16string out = Decode(codePage, std::string_view(src, length), ok, invalid);
  if (!ok || ((flags & MB_ERR_INVALID_CHARS) && invalid)) return 0;
  if (out.size() > 0x7FFFFFFF) return 0;
  const int needed = static_cast<int>(out.size());
  if (dstLen == 0) return needed;
  // A buffer that is too small is left untouched; there is no partial output.
  if (needed > dstLen) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return needed;
}

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, bool* usedDefaultChar) {
  // Cleared before the arguments are checked, so the caller reads a defined value after an early
  // failure as well.
  if (usedDefaultChar) *usedDefaultChar = false;
  if (!src || srcLen < -1 || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) return 0;
  size_t length;
  if (srcLen == -1) {
    length = 0;
    while (src[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(srcLen);
  }
  bool ok, used;
  const std::string out =
      Encode(codePage, flags, std::u16string_view(src, length), defaultChar, ok, used);
  if (!ok || out.size() > 0x7FFFFFFF) return 0;
  // Reported before the size checks, so a call that only asks for the length, or whose buffer is
  // too small, still learns about default characters.
  if (usedDefaultChar) *usedDefaultChar = used;
  const int needed = static_cast<int>(out.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) return 0;
  std::memcpy(dst, out.data(), out.size());
  return needed;
}

// Undefined sequences do not make this fail; they arrive as substitutes. An empty result can mean
// empty input or an unknown page.
std::u16string MultiByteToWide(uint32_t codePage, std::string_view bytes) {
  bool ok, invalid;
  std::u16string out = Decode(codePage, bytes, ok, invalid);
  return ok ? out : std::u16string();
}

// Passes no flags, so best-fit mappings are allowed, and '?' stands for what remains.
std::string WideToMultiByte(uint32_t codePage, std::u16string_view text, bool* usedDefaultChar) {
  bool ok, used;
  std::string out = Encode(codePage, 0, text, nullptr, ok, used);
  if (usedDefaultChar) *usedDefaultChar = ok && used;
  return ok ? out : std::string();
}

namespace {

struct TCharsetRow {
  uint8_t Charset;
  uint32_t CodePage;
};

// Each character set and each page occurs once, so the table reads the same in both directions.
// DEFAULT_CHARSET has no row and is reported as not found.
constexpr TCharsetRow kCharsets[] = {
    {ANSI_CHARSET, 1252},       {SYMBOL_CHARSET, CP_SYMBOL}, {MAC_CHARSET, 10000},
    {SHIFTJIS_CHARSET, 932},    {HANGEUL_CHARSET, 949},      {GB2312_CHARSET, 936},
    {CHINESEBIG5_CHARSET, 950}, {GREEK_CHARSET, 1253},       {TURKISH_CHARSET, 1254},
    {VIETNAMESE_CHARSET, 1258}, {HEBREW_CHARSET, 1255},      {ARABIC_CHARSET, 1256},
    {BALTIC_CHARSET, 1257},     {RUSSIAN_CHARSET, 1251},     {THAI_CHARSET, 874},
    {EASTEUROPE_CHARSET, 1250}, {OEM_CHARSET, 437},
};

}  // namespace

// codePage is written only on success.
bool CharsetToCodePageInfo(uint32_t charset, uint32_t& codePage) {
  for (const TCharsetRow& row : kCharsets)
    if (row.Charset == charset) {
      codePage = row.CodePage;
      return true;
    }
  return false;
}

// Aliases are resolved first: CP_OEMCP becomes 437 and gives OEM_CHARSET. Supported pages without
// a row, such as 850 and CP_UTF8, give false.
bool CodePageToCharsetInfo(uint32_t codePage, uint8_t& charset) {
  codePage = ResolveCodePage(codePage);
  for (const TCharsetRow& row : kCharsets)
    if (row.CodePage == codePage) {
      charset = row.Charset;
      return true;
    }
  return false;
}

}  // namespace qv
