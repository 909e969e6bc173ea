// Writing and reading floating-point numbers.
//
// A value is first turned into at most 18 significant decimal digits (the exact decimal
// expansion of the long double, correctly rounded to 18 digits, is the source) and a decimal
// exponent E, the position of the decimal point relative to the first digit (3.14 has E 1,
// 0.05 has E -1). Those digits are then rounded once more at the place the format asks for,
// a following digit of 5 or more rounding up in magnitude.
//
// General: exponent notation when E > precision or E < -3 ("1.2346E6", "1E-5": significant
//   digits without trailing zeros, no "+" in the exponent, no leading zeros); otherwise plain
//   notation ("0.0001", "12345", "3.1416").
// Exponent: sign, one digit, the separator, precision - 1 digits, "E", "+" or "-" and the
//   exponent with at least `digits` digits (4 or more counts as 0); zero has exponent 0.
// Fixed / Number: `digits` decimals (at most 18); Number groups the integer digits by three
//   with the thousands separator. A value with E > precision is written in General.
// Infinity gives "INF" and not-a-number "NAN", without sign. A result that rounds to zero
// has no sign.
#include "foundation/FloatText.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/SysLocale.h"

namespace qv {

namespace {

constexpr int kMaxDigits = 18;

struct TDecimal {
  bool negative = false;
  int exponent = 0;  // position of the decimal point relative to the first digit
  int count = 0;     // significant digits without trailing zeros; 0 = the value is zero
  char digits[kMaxDigits] = {};

  char Digit(int64_t index) const { return index >= 0 && index < count ? digits[index] : '0'; }
  void Trim() {
    while (count > 0 && digits[count - 1] == '0') --count;
    if (count == 0) {
      negative = false;
      exponent = 0;
    }
  }
};

// Finite values only.
TDecimal ToDecimal(long double value) {
  TDecimal d;
  if (value == 0) return d;
  d.negative = std::signbit(value);
  char buf[64];
  // "d.ddddddddddddddddde+x"
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                               std::chars_format::scientific, kMaxDigits - 1);
  const char* p = buf;
  int n = 0;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && n < kMaxDigits) d.digits[n++] = *p;
  int exp10 = 0;
  if (p < r.ptr) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, r.ptr, exp10);
  }
  d.count = n;
  d.exponent = exp10 + 1;
  d.Trim();
  return d;
}

// Keeps the first `keep` digits, rounding half up in magnitude.
void RoundAt(TDecimal& d, int64_t keep) {
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;
    d.Trim();
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.count = static_cast<int>(keep);
  if (up) {
    int i = d.count - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.exponent;
    } else {
      ++d.digits[i];
      d.count = i + 1;
    }
  }
  d.Trim();
}

void AppendDecimal(std::string& out, int value, int minDigits) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  const int n = static_cast<int>(r.ptr - buf);
  if (n < minDigits) out.append(static_cast<size_t>(minDigits - n), '0');
  out.append(buf, r.ptr);
}

void WriteGeneral(std::string& out, const TDecimal& d, int precision, char sep) {
  if (d.count == 0) {
    out += '0';
    return;
  }
  if (d.negative) out += '-';
  const int e = d.exponent;
  if (e > precision || e < -3) {
    out += d.digits[0];
    if (d.count > 1) {
      out += sep;
      out.append(d.digits + 1, d.digits + d.count);
    }
    out += 'E';
    if (e - 1 < 0) out += '-';
    AppendDecimal(out, e - 1, 1);
  } else if (e <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-e), '0');
    out.append(d.digits, d.digits + d.count);
  } else {
    for (int i = 0; i < e; ++i) out += d.Digit(i);
    if (d.count > e) {
      out += sep;
      out.append(d.digits + e, d.digits + d.count);
    }
  }
}

void WriteExponent(std::string& out, const TDecimal& d, int precision, int digits, char sep) {
  if (d.negative) out += '-';
  out += d.Digit(0);
  out += sep;
  for (int i = 1; i < precision; ++i) out += d.Digit(i);
  out += 'E';
  const int exp10 = d.count == 0 ? 0 : d.exponent - 1;
  out += exp10 < 0 ? '-' : '+';
  AppendDecimal(out, exp10, digits >= 4 || digits < 0 ? 0 : digits);
}

void WriteFixed(std::string& out, const TDecimal& d, int digits, char sep, char thousands) {
  if (d.negative) out += '-';
  const int e = d.exponent;
  if (e <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < e; ++i) {
      if (thousands != 0 && i > 0 && (e - i) % 3 == 0) out += thousands;
      out += d.Digit(i);
    }
  }
  if (digits > 0) {
    out += sep;
    for (int j = 0; j < digits; ++j) out += d.Digit(static_cast<int64_t>(e) + j);
  }
}

}  // namespace

std::string FloatText(long double value, TFloatFormat format, int precision, int digits,
                      char decimalSeparator, char thousandsSeparator) {
  precision = std::clamp(precision, 2, kMaxDigits);
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return "INF";
  TDecimal d = ToDecimal(value);
  std::string out;
  if (format == TFloatFormat::Fixed || format == TFloatFormat::Number) {
    if (d.exponent <= precision) {
      digits = std::clamp(digits, 0, kMaxDigits);
      RoundAt(d, static_cast<int64_t>(d.exponent) + digits);
      WriteFixed(out, d, digits, decimalSeparator,
                 format == TFloatFormat::Number ? thousandsSeparator : '\0');
      return out;
    }
    format = TFloatFormat::General;
  }
  RoundAt(d, precision);
  if (format == TFloatFormat::General)
    WriteGeneral(out, d, precision, decimalSeparator);
  else
    WriteExponent(out, d, precision, digits, decimalSeparator);
  return out;
}

size_t FloatToTextCore(char* buffer, size_t capacity, long double value, TFloatFormat format,
                       int precision, int digits) {
  const std::string text = FloatText(value, format, precision, digits, SysLocale().DecimalSeparator,
                                     SysLocale().ThousandsSeparator);
  const size_t n = buffer ? std::min(capacity, text.size()) : 0;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  return n;
}

std::string FloatToText(long double value) {
  return FloatText(value, TFloatFormat::General, 5, 0, SysLocale().DecimalSeparator,
                   SysLocale().ThousandsSeparator);
}

std::string FloatToTextDigits(long double value, int n) {
  int64_t precision = n;
  if (std::isfinite(value) && std::fabs(value) >= 1) precision += ToDecimal(value).exponent;
  return FloatText(value, TFloatFormat::General,
                   static_cast<int>(std::clamp<int64_t>(precision, 0, kMaxDigits)), 0,
                   SysLocale().DecimalSeparator, SysLocale().ThousandsSeparator);
}

std::string FormatThousands(long double value) {
  return FloatText(value, TFloatFormat::Number, kMaxDigits, 0, SysLocale().DecimalSeparator, ' ');
}

bool TextToFloatValue(std::string_view text, long double& value) {
  const char sep = SysLocale().DecimalSeparator;
  const size_t len = text.size();
  size_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  // The number is rebuilt in a fixed form for the conversion: "-0ddd.dddE+x".
  std::string canon;
  if (i < len && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') canon += '-';
    ++i;
  }
  canon += '0';
  bool any = false;
  while (i < len && text[i] >= '0' && text[i] <= '9') {
    canon += text[i++];
    any = true;
  }
  if (i < len && text[i] == sep) {
    canon += '.';
    ++i;
    any = true;
    while (i < len && text[i] >= '0' && text[i] <= '9') canon += text[i++];
  }
  if (!any) return false;
  if (i < len && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int exponent = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9') {
      // The exponent stops growing far beyond the range of the type, so that a long
      // exponent still overflows (or underflows) instead of wrapping or being cut short.
      if (exponent <= 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    canon += negative ? "e-" : "e";
    canon += std::to_string(exponent);
  }
  while (i < len && text[i] == ' ') ++i;
  if (i != len) return false;

  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (cLocale == static_cast<locale_t>(0)) return false;
  char* end = nullptr;
  const long double result = strtold_l(canon.c_str(), &end, cLocale);
  if (end != canon.c_str() + canon.size() || !std::isfinite(result)) return false;
  value = result;
  return true;
}

}  // namespace qv
