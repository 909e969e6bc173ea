// The system's own formatter over an array of typed arguments, the writing of floating-point
// numbers in the user's separators, and the conversions between numbers and text.
//
// Directive syntax: "%" [index ":"] ["-"] [width] ["." precision] type, where index, width
// and precision are decimal digits or "*" (taken from the next integer argument). Types
// (case ignored): d u x (integer), s (texts and characters), p (pointer), g e f n (floating
// point); "%%" writes one "%". Errors raise EConvertError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Exceptions.h"

namespace qv {

// The kind of one formatter argument. The formatter accepts Integer to WideString except
// the kinds marked "rejected", which always give the invalid-or-incompatible error.
enum class TVarKind : uint8_t {
  Integer,      // signed 32-bit
  Char,         // one 8-bit character
  Extended,     // floating point (long double)
  ShortString,  // counted 8-bit text (std::string_view)
  Pointer,      // untyped pointer
  PChar,        // zero-terminated 8-bit text
  PWideChar,    // zero-terminated UTF-16 text
  AnsiString,   // std::string
  WideString,   // std::u16string or std::u16string_view
  Boolean,      // rejected
  Object,       // rejected
  Class,        // rejected
  WideChar,     // rejected (char16_t)
  Currency,     // rejected
  Variant,      // rejected
  Interface,    // rejected
};

// One typed argument. The implicit constructors pick the kind from the C++ type:
//   int / int32_t / short / unsigned char ... -> Integer; uint32_t -> Integer with the same
//   32 bits (so "%d" of 0xFFFFFFFFu is -1 and "%x" of it is FFFFFFFF);
//   char -> Char; char16_t -> WideChar and bool -> Boolean (both rejected by the formatter);
//   float / double / long double -> Extended;
//   const char* -> PChar; const char16_t* -> PWideChar; std::string -> AnsiString;
//   std::string_view -> ShortString; std::u16string, std::u16string_view -> WideString;
//   other object pointers and nullptr -> Pointer.
// 64-bit integers (long, long long, size_t, int64_t) have no kind: they do not compile, so
// that no value is cut silently; cast to int32_t (or to double) at the call.
// Text arguments refer to the caller's text, which must outlive the call (an argument
// array lives for one call, as in FormatText("%s", {std::string("x")})).
class TVarRec {
 public:
  TVarRec(int v) : kind_(TVarKind::Integer), int_(v) {}
  TVarRec(unsigned v) : kind_(TVarKind::Integer), int_(static_cast<int32_t>(v)) {}
  TVarRec(bool v) : kind_(TVarKind::Boolean), int_(v ? 1 : 0) {}
  TVarRec(char v) : kind_(TVarKind::Char), int_(static_cast<uint8_t>(v)) {}
  TVarRec(char16_t v) : kind_(TVarKind::WideChar), int_(v) {}
  TVarRec(double v) : kind_(TVarKind::Extended), float_(v) {}
  TVarRec(long double v) : kind_(TVarKind::Extended), float_(v) {}
  TVarRec(const char* v) : kind_(TVarKind::PChar), ptr_(v) {}
  TVarRec(const char16_t* v) : kind_(TVarKind::PWideChar), ptr_(v) {}
  TVarRec(const std::string& v) : kind_(TVarKind::AnsiString), ptr_(v.data()), len_(v.size()) {}
  TVarRec(std::string_view v) : kind_(TVarKind::ShortString), ptr_(v.data()), len_(v.size()) {}
  TVarRec(const std::u16string& v) : kind_(TVarKind::WideString), ptr_(v.data()), len_(v.size()) {}
  TVarRec(std::u16string_view v) : kind_(TVarKind::WideString), ptr_(v.data()), len_(v.size()) {}
  TVarRec(const void* v) : kind_(TVarKind::Pointer), ptr_(v) {}
  TVarRec(std::nullptr_t) : kind_(TVarKind::Pointer), ptr_(nullptr) {}
  TVarRec(long) = delete;
  TVarRec(unsigned long) = delete;
  TVarRec(long long) = delete;
  TVarRec(unsigned long long) = delete;
  // An argument of one of the kinds that have no C++ type of their own (object, class,
  // currency, variant, interface), referring to ref.
  TVarRec(TVarKind kind, const void* ref) : kind_(kind), ptr_(ref) {}

  TVarKind Kind() const { return kind_; }
  int32_t Int() const { return int_; }  // Integer, Char, WideChar, Boolean
  long double Float() const { return float_; }
  const void* Ref() const { return ptr_; }
  // Texts: the 8-bit kinds (PChar measured up to its zero; a null PChar is empty).
  std::string_view Text8() const;
  // Texts: the UTF-16 kinds (PWideChar measured up to its zero; null is empty).
  std::u16string_view Text16() const;

 private:
  TVarKind kind_;
  int32_t int_ = 0;
  long double float_ = 0;
  const void* ptr_ = nullptr;
  size_t len_ = 0;
};

// A read-only view of an argument array: a braced list, a vector or a span.
class TVarArgs {
 public:
  TVarArgs() = default;
  // The list's array lives until the end of the call's full expression, which is as long
  // as an argument array is used.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  TVarArgs(std::initializer_list<TVarRec> list) : data_(list.begin()), size_(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  TVarArgs(std::span<const TVarRec> args) : data_(args.data()), size_(args.size()) {}
  TVarArgs(const std::vector<TVarRec>& args) : data_(args.data()), size_(args.size()) {}

  size_t size() const {
    return size_;
  }
  const TVarRec& operator[](size_t i) const {
    return data_[i];
  }

 private:
  const TVarRec* data_ = nullptr;
  size_t size_ = 0;
};

// ---------------------------------------------------------------------------------------
// Formatting

// The longest result of FormatText.
inline constexpr size_t kFormatTextMax = 4097;

inline constexpr const char* kSInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* kSArgumentMissing = "No argument for format '%s'";

// Writes the formatted text to buffer, at most capacity characters (no terminating zero);
// result: the number written. A format that ends inside a directive ends the output there.
size_t FormatToBuffer(char* buffer, size_t capacity, std::string_view format, TVarArgs args);
// The formatted text, cut after kFormatTextMax characters.
std::string FormatText(std::string_view format, TVarArgs args = {});
// Formats a zero-terminated format into buffer and terminates it with a zero: at most
// capacity - 1 characters are written (capacity 0 writes nothing). Result: buffer.
char* FormatIntoPChar(char* buffer, size_t capacity, const char* format, TVarArgs args);
// Replaces, from the end of format towards its start, each "%d" and "%s" by argument
// lastIndex, lastIndex - 1, ...: "%d" an integer in decimal, "%s" a UTF-16 text unchanged.
// Nothing else is understood. A directive without an argument (index below 0 or beyond the
// array) raises the no-argument error, a wrong kind the invalid-or-incompatible error.
std::u16string FormatWideText(std::u16string_view format, TVarArgs args, int lastIndex);

enum class TFormatError : uint8_t { InvalidOrIncompatible, NoArgument };
// Raises EConvertError for the directive item (the text from its "%" up to its type
// letter), quoting at most 31 characters of it and never a lone lead byte at the end.
[[noreturn]] void RaiseFormatError(TFormatError error, std::string_view item);

// Raises EConvertError with the message FormatText(format, args).
[[noreturn]] void RaiseConvertError(std::string_view format, TVarArgs args = {});
// An exception of class E whose message is FormatText(format, args).
template <class E>
E CreateFormatted(std::string_view format, TVarArgs args = {}) {
  return E(FormatText(format, args));
}

// How "%s" turns UTF-16 text into 8-bit text of the system code page. The default is the
// code-page layer's conversion to CP_ACP (characters the code page cannot hold become its
// default character); tests may install another. Result: the converter that was
// installed; nullptr restores the default.
using TWideToSystemConverter = std::string (*)(std::u16string_view text);
TWideToSystemConverter SetWideToSystemConverter(TWideToSystemConverter converter);
std::string WideToSystemText(std::u16string_view text);

// ---------------------------------------------------------------------------------------
// Numbers and text

// Decimal text of a signed 32-bit integer.
std::string IntToText(int32_t value);
// Integer texts: leading spaces, one sign, decimal digits or "$" and hexadecimal digits
// (up to 32 bits, read as their two's complement); the value must fit in 32 bits.
// The value, or def when the text is not such a number.
int32_t TextToIntDef(std::string_view text, int32_t def);
// The value without any error; for a text that is not a number the value of the digits
// before the first bad character (or before the digit that overflows), without the sign.
int32_t TextToIntLoose(std::string_view text);

enum class TFloatFormat : uint8_t { General, Exponent, Fixed, Number };

// Enough room for any result of FloatToTextCore.
inline constexpr size_t kFloatTextCapacity = 64;

// Writes value in the given format with the user's separators (see the implementation for
// the layout of each format): precision = significant digits (2..18), digits = decimals for
// Fixed/Number and minimum exponent digits for Exponent. At most capacity characters are
// written; result: the length written.
size_t FloatToTextCore(char* buffer, size_t capacity, long double value, TFloatFormat format,
                       int precision, int digits);
// General format with 5 significant digits.
std::string FloatToText(long double value);
// General format with n significant digits plus the number of digits of the integer part,
// so a value of 1 or more gets at most n decimals.
std::string FloatToTextDigits(long double value, int n);
// Reads leading spaces, a sign, digits with the user's decimal separator, an optional
// exponent and trailing spaces; false (value unchanged) for anything else or on overflow.
bool TextToFloatValue(std::string_view text, long double& value);
// value rounded to a whole number with a space between groups of three digits.
std::string FormatThousands(long double value);
// A copy of text with every "," and "." replaced by the user's decimal separator.
std::string LocalizeDecimalSeparator(std::string_view text);

}  // namespace qv
