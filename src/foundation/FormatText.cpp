/*
 * Turns a format string and an array of typed arguments into text, and converts between 32-bit
 * integers and text. FormatToBuffer does the main work: it walks the format once, copying plain
 * text and rendering directives through TSink into a buffer of fixed size, and FormatText and
 * FormatIntoPChar wrap it. Errors come back to the same formatter, since RaiseFormatError builds
 * its message with FormatText before it throws. UTF-16 arguments pass through a replaceable
 * converter held in an atomic pointer, the only state this code itself keeps between calls.
 * FormatWideText is a separate, simpler scanner that stays in UTF-16.
 */
#include "foundation/FormatText.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/FloatText.h"
#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

std::string_view TVarRec::Text8() const {
  switch (kind_) {
    case TVarKind::PChar:
      return ptr_ ? std::string_view(static_cast<const char*>(ptr_)) : std::string_view();
    case TVarKind::ShortString:
    case TVarKind::AnsiString:
      return std::string_view(static_cast<const char*>(ptr_), len_);
    default:
      return {};
  }
}

std::u16string_view TVarRec::Text16() const {
  switch (kind_) {
    case TVarKind::PWideChar:
      return ptr_ ? std::u16string_view(static_cast<const char16_t*>(ptr_)) : std::u16string_view();
    case TVarKind::WideString:
      return std::u16string_view(static_cast<const char16_t*>(ptr_), len_);
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------
// UTF-16 to the system code page

namespace {

std::string DefaultWideToSystem(std::u16string_view text) {
  return WideToMultiByte(CP_ACP, text);
}

std::atomic<TWideToSystemConverter> gWideToSystem{&DefaultWideToSystem};

}  // namespace

// A null converter is swapped for the default before it is stored, so the pointer is never null
// and WideToSystemText can call it unchecked.
TWideToSystemConverter SetWideToSystemConverter(TWideToSystemConverter converter) {
  return gWideToSystem.exchange(converter ? converter : &DefaultWideToSystem);
}

std::string WideToSystemText(std::u16string_view text) {
  return gWideToSystem.load()(text);
}

// ---------------------------------------------------------------------------------------
// Errors

void RaiseFormatError(TFormatError error, std::string_view item) {
  const size_t limit = std::min<size_t>(item.size(), 31);
  // Walk the characters so that a trail byte is never taken for a lead byte.
  size_t cut = limit;
  // With limit 31, a lead byte at index 30 has its trail byte outside the quote, so cut becomes 30
  // and the pair is dropped whole.
  for (size_t i = 0; i < limit;) {
    if (SysLocale().IsLeadByte(static_cast<uint8_t>(item[i]))) {
      if (i + 1 >= limit) {
        cut = i;
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  // Both messages hold a single "%s", and item is passed as its argument, so a "%" inside item is
  // not parsed again.
  const char* message = error == TFormatError::NoArgument ? kSArgumentMissing : kSInvalidFormat;
  throw EConvertError(FormatText(message, {item.substr(0, cut)}));
}

void RaiseConvertError(std::string_view format, TVarArgs args) {
  throw EConvertError(FormatText(format, args));
}

// ---------------------------------------------------------------------------------------
// The formatter

namespace {

class TSink {
 public:
  // A null buffer gets capacity 0, which makes every write a no-op and the final count 0.
  TSink(char* buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

  void Put(char c) {
    if (count_ < capacity_) buffer_[count_++] = c;
  }
  void Put(std::string_view s) {
    // count_ never exceeds capacity_, so the subtraction cannot wrap; text that does not fit is
    // cut.
    const size_t n = std::min(s.size(), capacity_ - count_);
    if (n > 0) std::memcpy(buffer_ + count_, s.data(), n);
    count_ += n;
  }
  // A zero or negative n pads nothing, and the capacity test ends the loop early for a huge width.
  void Pad(int64_t n) {
    while (n-- > 0 && count_ < capacity_) buffer_[count_++] = ' ';
  }
  size_t Count() const { return count_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t count_ = 0;
};

// Ceiling for numbers in a directive; clamping at each digit keeps value * 10 far from overflowing
// 64 bits.
constexpr int64_t kNumberLimit = INT32_MAX;

std::string UnsignedText(uint32_t v, int base) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, r.ptr);
  if (base == 16)
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Zero-pads digits to the minimum count given by the precision (none, or 16 and more,
// pads nothing).
void PadDigits(std::string& digits, int64_t precision) {
  if (precision >= 0 && precision < 16 && digits.size() < static_cast<size_t>(precision))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
}

}  // namespace

// A full buffer does not stop the walk, so a bad directive after the cut still raises its error.
size_t FormatToBuffer(char* buffer, size_t capacity, std::string_view format, TVarArgs args) {
  TSink out(buffer, capacity);
  const size_t len = format.size();
  size_t argIndex = 0;
  size_t i = 0;

  // A number: decimal digits, or "*" for the next argument when it is an integer (0
  // otherwise; 0 without advancing past the end). 0 when there is none.
  auto readNumber = [&]() -> int64_t {
    if (i < len && format[i] == '*') {
      ++i;
      if (argIndex >= args.size()) return 0;
      // An argument of another kind is used up as well, although it counts as 0.
      const TVarRec& a = args[argIndex++];
      return a.Kind() == TVarKind::Integer ? a.Int() : 0;
    }
    int64_t value = 0;
    while (i < len && format[i] >= '0' && format[i] <= '9') {
      value = std::min(value * 10 + (format[i] - '0'), kNumberLimit);
      ++i;
    }
    return value;
  };

  while (i < len) {
    if (format[i] != '%') {
      const size_t next = std::min(format.find('%', i), len);
      out.Put(format.substr(i, next - i));
      i = next;
      continue;
    }
    const size_t start = i++;
    if (i >= len) break;
    if (format[i] == '%') {
      out.Put('%');
      ++i;
      continue;
    }
    bool left = false;
    if (i < len && format[i] == '-') {
      left = true;
      ++i;
    }
    // This number may be an index or a width; only a following ":" tells. In "%1:8d" the 1 becomes
    // the index and 8 is then read as the width.
    int64_t number = readNumber();
    if (i < len && format[i] == ':') {
      ++i;
      // The index moves the running position, so in "%1:s %s" the second directive takes argument
      // 2. A negative index, possible through "*", becomes SIZE_MAX and fails the bounds check
      // below.
      argIndex = number < 0 ? SIZE_MAX : static_cast<size_t>(number);
      if (i < len && format[i] == '-') {
        left = true;
        ++i;
      }
      number = readNumber();
    }
    const int64_t width = number;
    int64_t precision = -1;  // none
    if (i < len && format[i] == '.') {
      ++i;
      // A "." without digits gives precision 0, while a negative value from "*" means no
      // precision.
      precision = readNumber();
      if (precision < 0) precision = -1;
    }
    if (i >= len) break;  // the format ends inside the directive
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    const std::string_view item = format.substr(start, i - start + 1);
    ++i;
    // Checked only after each "*" has taken its argument: "%*d" with 5 and 42 uses 5 as the width
    // and 42 as the value.
    if (argIndex >= args.size()) RaiseFormatError(TFormatError::NoArgument, item);
    const TVarRec& arg = args[argIndex++];
    const TVarKind kind = arg.Kind();

    std::string text;
    std::string_view view;  // the result when it is the argument's own 8-bit text
    bool ok = false;
    switch (type) {
      case 'd':
        if (kind == TVarKind::Integer) {
          const int32_t v = arg.Int();
          // Negating as unsigned gives the right magnitude for the lowest value too: -2147483648
          // becomes 2147483648, where a signed negation would overflow.
          text = UnsignedText(v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v), 10);
          PadDigits(text, precision);
          // The sign goes in after the zero padding, so precision counts digits alone: "%.5d" of
          // -42 gives -00042.
          if (v < 0) text.insert(0, 1, '-');
          ok = true;
        }
        break;
      case 'u':
      case 'x':
        if (kind == TVarKind::Integer) {
          text = UnsignedText(static_cast<uint32_t>(arg.Int()), type == 'x' ? 16 : 10);
          PadDigits(text, precision);
          ok = true;
        }
        break;
      case 's':
        if (kind == TVarKind::Char) {
          text = static_cast<char>(arg.Int());
          ok = true;
        } else if (kind == TVarKind::ShortString || kind == TVarKind::AnsiString ||
                   kind == TVarKind::PChar) {
          view = arg.Text8();
          ok = true;
        } else if (kind == TVarKind::PWideChar || kind == TVarKind::WideString) {
          text = WideToSystemText(arg.Text16());
          // view points into text, so text must not change from here until the output is written.
          view = text;
          ok = true;
        }
        if (ok && kind != TVarKind::Char) {
          // For strings precision is a maximum length in bytes: "%.3s" of "abcdef" gives abc. A
          // single Char is not cut.
          if (precision >= 0 && view.size() > static_cast<uint64_t>(precision))
            view = view.substr(0, static_cast<size_t>(precision));
        }
        break;
      case 'p':
        if (kind == TVarKind::Pointer) {
          char buf[24];
          auto r = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<uintptr_t>(arg.Ref()), 16);
          text.assign(buf, r.ptr);
          for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          // Pointers have at least eight digits; width still applies, but precision is ignored.
          if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
          ok = true;
        }
        break;
      case 'g':
      case 'e':
        if (kind == TVarKind::Extended) {
          // Here precision means significant digits, 15 when absent or above 18.
          const int p = precision < 0 || precision > 18 ? 15 : static_cast<int>(precision);
          text =
              FloatText(arg.Float(), type == 'g' ? TFloatFormat::General : TFloatFormat::Exponent,
                        p, 3, SysLocale().DecimalSeparator, SysLocale().ThousandsSeparator);
          ok = true;
        }
        break;
      case 'f':
      case 'n':
        if (kind == TVarKind::Extended) {
          // Here precision means decimals, 2 when absent or above 18; the significant digits stay
          // at 18.
          const int d = precision < 0 || precision > 18 ? 2 : static_cast<int>(precision);
          text = FloatText(arg.Float(), type == 'f' ? TFloatFormat::Fixed : TFloatFormat::Number,
                           18, d, SysLocale().DecimalSeparator, SysLocale().ThousandsSeparator);
          ok = true;
        }
        break;
      default:
        break;
    }
    // Reached with ok unset both for an unknown type letter and for an argument of the wrong kind.
    if (!ok) RaiseFormatError(TFormatError::InvalidOrIncompatible, item);
    // A null view means the case left its result in text, or the argument was a null PChar, for
    // which text is empty.
    if (view.data() == nullptr) view = text;

    // Taken after any precision cut; negative when the text is wider than the width, which Pad
    // ignores.
    const int64_t padding = width - static_cast<int64_t>(view.size());
    if (!left) out.Pad(padding);
    out.Put(view);
    if (left) out.Pad(padding);
  }
  return out.Count();
}

std::string FormatText(std::string_view format, TVarArgs args) {
  char buffer[kFormatTextMax];
  const size_t n = FormatToBuffer(buffer, sizeof buffer, format, args);
  return std::string(buffer, n);
}

char* FormatIntoPChar(char* buffer, size_t capacity, const char* format, TVarArgs args) {
  if (buffer == nullptr || capacity == 0) return buffer;
  // One place is held back for the zero, so n is at most capacity - 1 and the write at buffer[n]
  // stays inside.
  const size_t n = FormatToBuffer(buffer, capacity - 1,
                                  format ? std::string_view(format) : std::string_view(), args);
  buffer[n] = '\0';
  return buffer;
}

std::u16string FormatWideText(std::u16string_view format, TVarArgs args, int lastIndex) {
  std::u16string result(format);
  int64_t k = lastIndex;
  if (format.size() < 2) return result;
  // Starts at the last position that has a following character. Going backwards keeps offsets in
  // result equal to those in format for the part still to scan. With lastIndex 1, "%s=%d" gives
  // argument 1 to "%d" and then argument 0 to "%s".
  for (size_t pos = format.size() - 1; pos-- > 0;) {
    if (format[pos] != u'%' || (format[pos + 1] != u'd' && format[pos + 1] != u's')) continue;
    const char type = static_cast<char>(format[pos + 1]);
    const char item[3] = {'%', type, '\0'};
    if (k < 0 || k >= static_cast<int64_t>(args.size()))
      RaiseFormatError(TFormatError::NoArgument, item);
    const TVarRec& arg = args[static_cast<size_t>(k)];
    std::u16string replacement;
    if (type == 'd' && arg.Kind() == TVarKind::Integer) {
      for (char c : IntToText(arg.Int())) replacement += static_cast<char16_t>(c);
    } else if (type == 's' &&
               (arg.Kind() == TVarKind::WideString || arg.Kind() == TVarKind::PWideChar)) {
      replacement = arg.Text16();
    } else {
      RaiseFormatError(TFormatError::InvalidOrIncompatible, item);
    }
    result.replace(pos, 2, replacement);
    --k;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Integers and text

std::string IntToText(int32_t value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

namespace {

struct TIntRead {
  bool ok = false;
  int32_t value = 0;     // when ok
  uint32_t partial = 0;  // when not: the digits read before the first bad one, unsigned
};

// Gives -1 for a character that is no digit in this base, so "a" is 10 in base 16 but -1 in base
// 10.
int DigitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  return d < base ? d : -1;
}

TIntRead ReadInt(std::string_view text) {
  TIntRead r;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before "$": "-$1" reads as -1, while "$-1" fails.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Decimal values keep to the signed range; hexadecimal ones to 32 bits.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t acc = 0;
  const size_t first = i;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) break;
    const uint64_t next = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Tested before acc changes, so acc stays within the limit: "9999999999" stops with 999999999
    // kept as the partial value.
    if (next > limit) break;
    acc = next;
  }
  // Fails on leftover characters, including a trailing space, and when no digit was read, as in
  // "", "+" or "$".
  if (i < text.size() || i == first) {
    r.partial = static_cast<uint32_t>(acc);
    return r;
  }
  uint32_t bits = static_cast<uint32_t>(acc);
  // Wraps modulo 2^32, so the magnitude 2147483648 becomes the lowest int32_t.
  if (negative) bits = 0u - bits;
  r.ok = true;
  r.value = static_cast<int32_t>(bits);
  return r;
}

}  // namespace

int32_t TextToIntDef(std::string_view text, int32_t def) {
  const TIntRead r = ReadInt(text);
  return r.ok ? r.value : def;
}

// "-12" gives -12, but "-12x" gives 12 and an empty text gives 0.
int32_t TextToIntLoose(std::string_view text) {
  const TIntRead r = ReadInt(text);
  return r.ok ? r.value : static_cast<int32_t>(r.partial);
}

std::string LocalizeDecimalSeparator(std::string_view text) {
  std::string out(text);
  const char sep = SysLocale().DecimalSeparator;
  // Replaces one character by one and removes no grouping: with "," as separator, "1.234,5"
  // becomes "1,234,5".
  for (char& c : out)
    if (c == ',' || c == '.') c = sep;
  return out;
}

}  // namespace qv
