/*
 * Searches, copies and edits zero-terminated 8-bit texts and strings of both widths, classes the
 * bytes of double-byte text and converts hexadecimal text. Replacing, trimming and ampersand
 * stripping go through templates shared by the 8-bit and UTF-16 versions. Double-byte questions
 * are answered from SysLocale() at the time of the call, so a change there alters later results.
 * Buffers from PCharAlloc carry their size in the 4 bytes in front, which PCharBufferSize reads
 * and PCharFree steps back over.
 */
#include "foundation/TextUtils.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/HexText.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// Where char is signed, the cast turns a byte such as 0x81 into table index 129 instead of -127.
bool IsLead(char c) {
  return SysLocale().IsLeadByte(static_cast<uint8_t>(c));
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Replaces every occurrence of oldText (not empty). A replacement that is not shorter is
// done left to right over the original text. A shorter one must also catch the occurrences
// that replacements create; doing the leftmost occurrence of the current text each time
// gives that. The output is kept free of occurrences; a byte moves from the input to the
// output and, when the output then ends with oldText (the leftmost occurrence, since all
// have the same length), that tail is dropped and newText goes back in front of the input.
// Every replacement shortens the text, so this ends, in O(length x pattern length).
template <typename Str>
Str ReplaceAllImpl(const Str& s, const Str& oldText, const Str& newText) {
  if (oldText.empty()) return s;
  Str out;
  // Equal lengths take this branch too, so "||" to CR LF is a plain left-to-right pass: "|||"
  // becomes CR LF followed by "|".
  if (newText.size() >= oldText.size()) {
    size_t pos = 0;
    for (;;) {
      const size_t found = s.find(oldText, pos);
      if (found == Str::npos) break;
      out.append(s, pos, found - pos);
      out += newText;
      pos = found + oldText.size();
    }
    out.append(s, pos, Str::npos);
    return out;
  }
  using Ch = typename Str::value_type;
  // Replacements here only shorten the text, so the output never outgrows the source and this one
  // reservation is enough.
  out.reserve(s.size());
  std::vector<Ch> pending;  // bytes to read before s[next], the next one at the back
  size_t next = 0;
  const size_t m = oldText.size();
  while (!pending.empty() || next < s.size()) {
    if (!pending.empty()) {
      out.push_back(pending.back());
      pending.pop_back();
    } else {
      out.push_back(s[next++]);
    }
    // Only the tail needs testing, because the output held no occurrence before this character.
    // With "ab" replaced by nothing, "aabb" builds "aab", drops to "a", takes the last "b" to form
    // "ab" again and ends empty.
    if (out.size() >= m && out.compare(out.size() - m, m, oldText) == 0) {
      out.resize(out.size() - m);
      // Stored in reverse because pending is read from the back: the first character of newText
      // must be the next one read.
      pending.insert(pending.end(), newText.rbegin(), newText.rend());
    }
  }
  return out;
}

template <typename Str>
Str StripAmpersandsImpl(const Str& s) {
  Str out;
  out.reserve(s.size());
  for (auto c : s)
    if (c != '&') out.push_back(c);
  return out;
}

template <typename Str>
void TrimSpacesImpl(Str& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  size_t start = 0;
  while (start < end && s[start] == ' ') ++start;
  // The tail goes first, while end still counts from the original start. For " ab " end is 3 and
  // start is 1, leaving " ab" and then "ab". A text of spaces only gives end 0 and is emptied
  // here.
  s.erase(end);
  s.erase(0, start);
}

}  // namespace

// ---- Zero-terminated 8-bit texts --------------------------------------------------------

size_t PCharLength(const char* text) {
  return std::strlen(text);
}

char* PCharEnd(char* text) {
  return text + std::strlen(text);
}
const char* PCharEnd(const char* text) {
  return text + std::strlen(text);
}

void PCharMove(char* dest, const char* source, size_t count) {
  // The count test keeps null pointers away from memmove when there is nothing to copy.
  if (count) std::memmove(dest, source, count);
}

char* PCharCopyEnd(char* dest, const char* source) {
  const size_t n = std::strlen(source);
  // The n + 1 takes the zero along, so the returned address can be the dest of a following call
  // that appends more text.
  std::memmove(dest, source, n + 1);
  return dest + n;
}

char* PCharCopyMax(char* dest, const char* source, size_t maxLength) {
  // The length is tested before the byte is read, so source needs no terminating zero if it has at
  // least maxLength bytes.
  size_t n = 0;
  while (n < maxLength && source[n] != 0) ++n;
  std::memmove(dest, source, n);
  dest[n] = 0;
  return dest;
}

char* PCharCopyFromString(char* dest, const std::string& source) {
  const size_t n = source.size() < 255 ? source.size() : 255;
  // Copies by size, not up to a zero, so embedded zeros are carried over. A source of 300
  // characters fills dest[0] to dest[254] and the zero lands in dest[255].
  std::memcpy(dest, source.data(), n);
  dest[n] = 0;
  return dest;
}

const char* PCharFindChar(const char* text, char c) {
  if (!text) return nullptr;
  for (const char* p = text;; ++p) {
    // The match is tested before the end; the other way round, a search for 0 would give nullptr.
    if (*p == c) return p;
    if (*p == 0) return nullptr;
  }
}

char* PCharFindChar(char* text, char c) {
  return const_cast<char*>(PCharFindChar(static_cast<const char*>(text), c));
}

const char* PCharFindText(const char* text, const char* sub) {
  // strstr would report an empty sub as found at the start of text, so that case is answered here.
  if (!text || !sub || *sub == 0) return nullptr;
  return std::strstr(text, sub);  // nullptr also when sub is longer than text
}

char* PCharFindText(char* text, const char* sub) {
  return const_cast<char*>(PCharFindText(static_cast<const char*>(text), sub));
}

char* PCharAlloc(size_t size) {
  // The largest size let through is UINT32_MAX - 4, whose total is exactly UINT32_MAX; one more
  // would wrap round in the 32-bit sum.
  if (size > UINT32_MAX - 4) RaiseOutOfMemory();
  const uint32_t total = static_cast<uint32_t>(size + 4);
  auto* block = static_cast<char*>(std::calloc(total, 1));
  if (!block) RaiseOutOfMemory();
  // memcpy stores the size without asking anything of the block's alignment; PCharBufferSize reads
  // it back the same way. A request for 10 bytes stores 14.
  std::memcpy(block, &total, 4);
  return block + 4;
}

void PCharFree(char* buffer) {
  // The block begins 4 bytes before the caller's address, so a pointer that did not come from
  // PCharAlloc must not be passed.
  if (buffer) std::free(buffer - 4);
}

uint32_t PCharBufferSize(const char* buffer) {
  uint32_t total;
  std::memcpy(&total, buffer - 4, 4);
  return total;
}

char* PCharDuplicate(const char* text) {
  if (!text) return nullptr;
  // The zero is counted here, so a copy of "abc" asks for 4 bytes and PCharBufferSize reports 8.
  const size_t n = std::strlen(text) + 1;
  char* copy = PCharAlloc(n);
  std::memcpy(copy, text, n);
  return copy;
}

void ClearString(std::string& s) {
  s.clear();
}

// ---- Double-byte positions --------------------------------------------------------------

TMultiByteType MultiByteCharType(const char* text, size_t index) {
  const TSysLocale& locale = SysLocale();
  if (!locale.DoubleByte || !text) return mbSingleByte;
  TMultiByteType type = mbSingleByte;
  // The scan has to start at the first byte, since one value can be both lead and trail. If 0x81
  // is a lead byte and 0x41 is not, the bytes 81 81 41 are lead, trail and single. The cost grows
  // with index.
  for (size_t i = 0; i <= index; ++i) {
    if (i > 0 && text[i - 1] == 0) return mbSingleByte;  // index lies past the zero
    if (type == mbLeadByte)
      type = mbTrailByte;
    else
      type = locale.IsLeadByte(static_cast<uint8_t>(text[i])) ? mbLeadByte : mbSingleByte;
  }
  return type;
}

TMultiByteType CharTypeAt(const std::string& s, size_t index) {
  if (index >= s.size() || !SysLocale().DoubleByte) return mbSingleByte;
  TMultiByteType type = mbSingleByte;
  // Bounded by the string's size, so an embedded zero does not end the scan as it does in
  // MultiByteCharType.
  for (size_t i = 0; i <= index; ++i)
    type = type == mbLeadByte ? mbTrailByte : (IsLead(s[i]) ? mbLeadByte : mbSingleByte);
  return type;
}

TMultiByteType PCharTypeAt(const char* text, size_t index) {
  return MultiByteCharType(text, index);
}

bool IsBackslashAt(const std::string& s, size_t index) {
  // The cheap value test runs first, so the scan from the start of the string happens only for an
  // actual backslash.
  return index < s.size() && s[index] == '\\' && CharTypeAt(s, index) == mbSingleByte;
}

bool IsOneOfAt(const std::string& s, size_t index, const std::string& delimiters) {
  return index < s.size() && delimiters.find(s[index]) != std::string::npos &&
         CharTypeAt(s, index) == mbSingleByte;
}

const char* FindCharMultiByte(const char* text, char c) {
  if (!text) return nullptr;
  for (const char* p = text;; ++p) {
    if (*p == 0) return c == 0 ? p : nullptr;
    if (IsLead(*p)) {
      // A lead byte directly before the zero has no partner; stepping over a pair here would run
      // past the end of the text.
      if (p[1] == 0) return c == 0 ? p + 1 : nullptr;
      ++p;  // pass over the pair
      continue;
    }
    if (*p == c) return p;
  }
}

// ---- String edits -----------------------------------------------------------------------

char LastChar(const std::string& s) {
  return s.empty() ? 0 : s.back();
}
char16_t LastWideChar(const std::u16string& s) {
  return s.empty() ? 0 : s.back();
}

void DeleteFirstChar(std::string& s) {
  if (!s.empty()) s.erase(0, 1);
}
void DeleteFirstWideChar(std::u16string& s) {
  if (!s.empty()) s.erase(0, 1);
}
void DeleteLastChar(std::string& s) {
  if (!s.empty()) s.pop_back();
}
void DeleteLastWideChar(std::u16string& s) {
  if (!s.empty()) s.pop_back();
}

void TrimSpacesInPlace(std::string& s) {
  TrimSpacesImpl(s);
}
void TrimWideSpacesInPlace(std::u16string& s) {
  TrimSpacesImpl(s);
}

std::string StringTail(const std::string& s, size_t index) {
  // substr throws for an index beyond the end, so such an index is answered before the call.
  return index >= s.size() ? std::string() : s.substr(index);
}

std::string ReplaceAllText(const std::string& s, const std::string& oldText,
                           const std::string& newText) {
  return ReplaceAllImpl(s, oldText, newText);
}

std::u16string ReplaceAllWideText(const std::u16string& s, const std::u16string& oldText,
                                  const std::u16string& newText) {
  return ReplaceAllImpl(s, oldText, newText);
}

std::string ReplaceChar(const std::string& s, char from, char to) {
  std::string out = s;
  for (char& c : out)
    if (c == from) c = to;
  return out;
}

std::string StripAmpersands(const std::string& s) {
  return StripAmpersandsImpl(s);
}
std::u16string StripAmpersandsWide(const std::u16string& s) {
  return StripAmpersandsImpl(s);
}

std::string NormalizeLineBreaks(std::string s) {
  const size_t n = s.size();
  // The first pass only counts the lone CR and LF characters. Each grows by one byte when written
  // as CR LF, so n + added is the exact size of the result: "a\nb" has 3 bytes, added is 1 and the
  // output takes 4.
  size_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\r') {
      if (i + 1 < n && s[i + 1] == '\n')
        ++i;
      else
        ++added;
    } else if (c == '\n') {
      ++added;
    } else if (IsLead(c)) {
      ++i;  // the trail byte is never a line break
    }
  }
  if (added == 0) return s;
  std::string out;
  out.reserve(n + added);
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise be written as a second line break.
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
      // The trail byte is copied along with its lead byte, keeping both passes in step over the
      // same pairs. A lead byte at the very end is copied alone.
      if (IsLead(c) && i + 1 < n) out.push_back(s[++i]);
    }
  }
  return out;
}

std::string BarsToLineBreaks(const std::string& s) {
  return ReplaceAllText(s, "||", "\r\n");
}
std::string LineBreaksToBars(const std::string& s) {
  return ReplaceAllText(s, "\r\n", "||");
}

ptrdiff_t FindByte(const void* buffer, size_t count, uint8_t value) {
  // Returning early means buffer may be null when count is 0.
  if (count == 0) return -1;
  const void* p = std::memchr(buffer, value, count);
  return p ? static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(buffer) : -1;
}

ptrdiff_t FindWideChar(const char16_t* buffer, size_t count, char16_t value) {
  for (size_t i = 0; i < count; ++i)
    if (buffer[i] == value) return static_cast<ptrdiff_t>(i);
  return -1;
}

size_t FirstControlChar(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i)
    if (p[i] < 32) return i;
  return count;
}

// ---- Hexadecimal text -------------------------------------------------------------------

std::string WideToHexText(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 4);
  for (char16_t u : s) {
    out.push_back(kUpperHex[(u >> 4) & 0xF]);
    out.push_back(kUpperHex[u & 0xF]);
    out.push_back(kUpperHex[(u >> 12) & 0xF]);
    out.push_back(kUpperHex[(u >> 8) & 0xF]);
  }
  return out;
}

std::u16string HexTextToWide(const std::string& hex) {
  // An empty text passes this test and gives an empty string.
  if (hex.size() % 4 != 0) throw EConvertError("'" + hex + "' is not a valid hexadecimal text");
  std::u16string out;
  out.reserve(hex.size() / 4);
  for (size_t i = 0; i < hex.size(); i += 4) {
    int d[4];
    for (int k = 0; k < 4; ++k) {
      d[k] = HexDigitValue(hex[i + k]);
      if (d[k] < 0) throw EConvertError("'" + hex + "' is not a valid hexadecimal text");
    }
    // Digits 0 and 1 form the low byte, 2 and 3 the high byte: "4100" gives 4, 1, 0, 0 and so
    // 0x0041.
    out.push_back(static_cast<char16_t>((d[0] << 4) | d[1] | (d[2] << 12) | (d[3] << 8)));
  }
  return out;
}

int32_t HexTextToInt(const std::string& text) {
  if (text.empty()) return HexTextInvalid;
  uint64_t value = 0;
  size_t k = 0;  // position from the right
  for (auto it = text.rbegin(); it != text.rend(); ++it, ++k) {
    const int d = HexDigitValue(*it);
    if (d < 0) return HexTextInvalid;
    if (d == 0) continue;  // a leading zero adds nothing, however far left
    // A nonzero ninth digit from the right is already too large, and stopping here also keeps the
    // shift at 28 bits or less.
    if (k >= 8) return HexTextInvalid;
    value += static_cast<uint64_t>(d) << (4 * k);
    // "7FFFFFFF" passes, while "80000000" reaches 8 << 28 at its last step and is refused, so a
    // valid result is never negative and cannot equal HexTextInvalid.
    if (value > 0x7FFFFFFF) return HexTextInvalid;
  }
  return static_cast<int32_t>(value);
}

}  // namespace qv
