/*
 * Checks the conversions between values and text: formatting by directives, floating-point and
 * integer output, and the reading of numbers. Most tests run a table of inputs through one
 * function and compare whole strings, so rounding, padding and error wording are all fixed by the
 * rows. Separators, code page and lead bytes come from the shared SysLocale(), and the tests that
 * change it hold a TSysLocaleScope while they do. The wide text converter is shared as well and is
 * put back by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/FormatText.h"
#include "foundation/LocaleInfo.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

// Argument kinds follow the C++ type without ambiguity; 64-bit integers are refused.
static_assert(!std::is_convertible_v<int64_t, TVarRec>);
// A size has to be cast to a 32-bit type before it is passed. The assertion counts on a size_t
// wider than unsigned int, since unsigned int is accepted.
static_assert(!std::is_convertible_v<size_t, TVarRec>);
// Stated apart from int64_t because that may be long on some platforms, which is a different type
// from long long even at equal width.
static_assert(!std::is_convertible_v<long long, TVarRec>);

TEST(FormatText, ArgumentKindsFollowTheCppType) {
  int object = 0;
  // A non-const array decays to char*, not const char*, so this covers an argument type that the
  // literal does not.
  char mutableText[] = "m";
  const std::string s = "s";
  const std::u16string w = u"w";
  struct Case {
    TVarRec arg;
    TVarKind kind;
  };
  const std::vector<Case> cases = {
      {3, TVarKind::Integer},
      {3u, TVarKind::Integer},
      {static_cast<short>(3), TVarKind::Integer},
      {static_cast<uint8_t>(3), TVarKind::Integer},
      {true, TVarKind::Boolean},
      {'a', TVarKind::Char},
      {u'a', TVarKind::WideChar},
      {2.5f, TVarKind::Extended},
      {2.5, TVarKind::Extended},
      {2.5L, TVarKind::Extended},
      {"lit", TVarKind::PChar},
      {mutableText, TVarKind::PChar},
      {u"lit", TVarKind::PWideChar},
      {s, TVarKind::AnsiString},
      {std::string_view("v"), TVarKind::ShortString},
      {w, TVarKind::WideString},
      {std::u16string_view(u"v"), TVarKind::WideString},
      {&object, TVarKind::Pointer},
      {nullptr, TVarKind::Pointer},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].arg.Kind(), cases[i].kind) << i;
  // The 32 bits are kept and read back as signed. The directive then decides how they look: in the
  // next test -1 prints as 4294967295 with %u.
  EXPECT_EQ(TVarRec(0xFFFFFFFFu).Int(), -1);
}

TEST(FormatText, Directives) {
  TSysLocaleScope locale;
  const std::string longText = "abcdef";
  const std::string_view view = "view";
  // Four UTF-16 units for three characters, because the last one needs a surrogate pair. That is
  // why the expected text has two question marks.
  const std::u16string wide = u"\u00E9\u20AC\U0001F600";
  struct Case {
    const char* format;
    std::vector<TVarRec> args;
    std::string expected;
  };
  // An index also moves the position for later directives: "%1:d %d %0:d" takes arguments 1, 2 and
  // 0. A star takes its width from the next argument, and a text there is used up but gives no
  // width. Strings are cut before they are padded, so "%6.2s" yields four blanks and "ab". Too
  // large a precision is dropped rather than clamped: "%.16d" prints 5 without zeros, and "%.19g"
  // falls back to 15 digits.
  const std::vector<Case> cases = {
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%.4d", {-5}, "-0005"},
      {"%.16d", {5}, "5"},
      {"%.0d", {0}, "0"},
      {"%d", {INT32_MIN}, "-2147483648"},
      {"%x", {255}, "FF"},
      {"%.8X", {255}, "000000FF"},
      {"%x %u", {-1, -1}, "FFFFFFFF 4294967295"},
      {"%.3s", {longText}, "abc"},
      {"%.0s|", {longText}, "|"},
      {"%6.2s|", {longText}, "    ab|"},
      {"%s %s %s", {view, 'c', u"wide"}, "view c wide"},
      {"%s", {wide}, "\xE9\x80??"},  // code page 1252: the euro sign; each surrogate is "?"
      {"%s", {static_cast<const char*>(nullptr)}, ""},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:d %d %0:d", {1, 2, 3}, "2 3 1"},
      {"%*d", {4, 7}, "   7"},
      {"%-*d|", {3, 5}, "5  |"},
      {"%*d|", {"x", 7}, "7|"},
      {"%*.*f", {6, 1, 3.14159}, "   3.1"},
      {"%%d%%", {}, "%d%"},
      {"%D", {3}, "3"},
      {"%p", {reinterpret_cast<const void*>(uintptr_t{0x1234})}, "00001234"},
      {"%g|%e|%.3e", {0.1, 1234.5, 1234.5}, "0.1|1.23450000000000E+003|1.23E+003"},
      {"%.18g|%.19g", {1.0L / 3, 1.0L / 3}, "0.333333333333333333|0.333333333333333"},
      {"%f|%.0f|%.20f", {2.5, 2.5, 1.25}, "2.50|3|1.25"},
      {"%n", {1234567.891}, "1,234,567.89"},
      // A format that ends inside a directive ends the output.
      {"ab%5", {1}, "ab"},
      {"ab%-1:", {1, 2}, "ab"},
      {"ab%", {}, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
}

TEST(FormatText, ErrorsQuoteTheDirective) {
  struct Case {
    std::string format;
    std::vector<TVarRec> args;
    std::string message;
  };
  const std::string invalid = " invalid or incompatible with argument";
  // Arguments are not converted to suit a directive: %f refuses an integer and %x a float. The
  // last row shows the limit of the quoted part: the directive has 42 characters, and the message
  // keeps the percent sign and 30 digits.
  const std::vector<Case> cases = {
      {"%d", {"x"}, "Format '%d'" + invalid},
      {"%s %s", {"a"}, "No argument for format '%s'"},
      {"%5:-3d", {1}, "No argument for format '%5:-3d'"},
      {"%z", {1}, "Format '%z'" + invalid},
      {"%s", {true}, "Format '%s'" + invalid},
      {"%s", {u'x'}, "Format '%s'" + invalid},
      {"%s", {TVarRec(TVarKind::Object, nullptr)}, "Format '%s'" + invalid},
      {"%f", {1}, "Format '%f'" + invalid},
      {"%x", {1.0}, "Format '%x'" + invalid},
      {"%p", {"text"}, "Format '%p'" + invalid},
      {"%" + std::string(40, '1') + "d", {"x"}, "Format '%" + std::string(30, '1') + "'" + invalid},
  };
  for (const Case& c : cases) {
    try {
      FormatText(c.format, c.args);
      // Reached if nothing was thrown; without it a missing error would pass unnoticed.
      ADD_FAILURE() << c.format;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.format;
    }
  }
}

TEST(FormatText, QuotedItemNeverEndsInALeadByte) {
  TSysLocaleScope locale;
  // 29 width digits and an unknown type letter that is a lead byte: 31 characters.
  const std::string format = "%" + std::string(29, '0') + "\x81";
  // Returns the message so that the same format can be checked under two locale settings. The
  // fallback text makes a missing exception show up as a mismatch.
  auto quoted = [&] {
    try {
      FormatText(format, {1});
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(quoted(), "Format '" + format + "' invalid or incompatible with argument");
  // Now 0x81 starts a two-byte character. Quoting it as the 31st character would leave half a
  // character before the closing quote, so the message stops at 30.
  SysLocale().SetLeadByteRanges({{0x81, 0x9F}});
  EXPECT_EQ(quoted(),
            "Format '%" + std::string(29, '0') + "' invalid or incompatible with argument");
}

TEST(FormatText, OutputLimits) {
  // Output is cut at 4097 characters, whether the length comes from the argument or, as in the
  // next check, from a width too large for 32 bits.
  EXPECT_EQ(FormatText("%s", {std::string(5000, 'a')}), std::string(4097, 'a'));
  EXPECT_EQ(FormatText("%999999999999d", {1}).size(), 4097u);

  char buffer[8] = "zzzzzzz";
  // The limit counts characters and no terminator is written: the fourth byte is still "z"
  // afterwards. The result is the number of characters stored.
  EXPECT_EQ(FormatToBuffer(buffer, 3, "%d", {12345}), 3u);
  EXPECT_EQ(std::string(buffer), "123zzzz");

  char text[5];
  // Here the size includes the terminator, so five bytes hold four characters of "12345!" and a
  // zero. The buffer itself is returned, which lets the call stand inside an expression.
  EXPECT_EQ(FormatIntoPChar(text, sizeof text, "%d!", {12345}), text);
  EXPECT_EQ(std::string(text), "1234");
  EXPECT_EQ(std::string(FormatIntoPChar(text, sizeof text, "%s", {"ok"})), "ok");
}

TEST(FormatText, ConvertErrorsAndFormattedExceptions) {
  try {
    RaiseConvertError("Bad %s at %d", {"x", 3});
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Bad x at 3");
  }
  // Builds the exception and returns it without throwing, unlike RaiseConvertError above.
  const EAbort e = CreateFormatted<EAbort>("n=%d", {5});
  EXPECT_EQ(e.Message(), "n=5");
}

TEST(FormatText, WideTextTakesArgumentsInOrder) {
  const std::u16string name = u"x\u20AC";
  // The last parameter is the index of the last argument, not the count: 1 for two arguments, and
  // -1 for none.
  EXPECT_EQ(FormatWideText(u"%s is %d", {name, 5}, 1), u"x\u20AC is 5");
  // Differs from FormatText: a doubled percent sign is not an escape. The first sign is copied and
  // "%d" after it takes -7, while "%5d" and "%x" are copied unchanged and use no argument.
  EXPECT_EQ(FormatWideText(u"%%d %5d %x", {-7}, 0), u"%-7 %5d %x");
  EXPECT_EQ(FormatWideText(u"none", {}, -1), u"none");
  EXPECT_THROW(FormatWideText(u"%s %d", {5}, 0), EConvertError);     // no argument
  EXPECT_THROW(FormatWideText(u"%d", {5}, 1), EConvertError);        // index beyond
  EXPECT_THROW(FormatWideText(u"%s", {"8-bit"}, 0), EConvertError);  // wrong kind
}

TEST(FormatText, WideConverterIsReplaceable) {
  // The replacement gives one "#" per UTF-16 unit, so the result proves that %s goes through the
  // converter.
  auto previous =
      SetWideToSystemConverter([](std::u16string_view t) { return std::string(t.size(), '#'); });
  EXPECT_EQ(FormatText("%s", {u"ab"}), "##");
  // The converter outlives the test, so leaving this out would turn wide text into "#" for tests
  // that run later.
  SetWideToSystemConverter(previous);
  EXPECT_EQ(FormatText("%s", {u"ab"}), "ab");
}

TEST(FormatText, WideTextFollowsTheSystemCodePage) {
  TSysLocaleScope locale;
  InitLocaleInfo();  // CP_ACP follows SysLocale().CodePage
  // The two code pages each hold one of the two letters, so the question mark changes sides when
  // the page changes. The second change works without another InitLocaleInfo call.
  SysLocale().CodePage = 1251;
  EXPECT_EQ(FormatText("%s", {u"\u0416\u00E9"}), "\xC6?");  // Cyrillic capital zhe; no e-acute
  SysLocale().CodePage = 1252;
  EXPECT_EQ(FormatText("%s", {u"\u0416\u00E9"}), "?\xE9");
}

TEST(FloatText, Formats) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    long double value;
    TFloatFormat format;
    int precision;
    int digits;
    std::string expected;
  };
  using F = TFloatFormat;
  // The last number means decimals for Fixed and Number but the least count of exponent digits for
  // Exponent. Halves round away from zero, as -0.5 gives "-1", and a value rounded to zero loses
  // its sign. General counts digits after rounding: 99999.5 becomes 100000, which has six digits
  // where five are allowed, so it prints as "1E5". Fixed also turns to exponent form for 1e20.
  const std::vector<Case> cases = {
      {3.14159, F::General, 5, 0, "3.1416"},
      {1234567, F::General, 5, 0, "1.2346E6"},
      {0.00001, F::General, 5, 0, "1E-5"},
      {0.0001, F::General, 5, 0, "0.0001"},
      {12345, F::General, 5, 0, "12345"},
      {-2.5, F::General, 5, 0, "-2.5"},
      {9.99995, F::General, 5, 0, "10"},
      {99999.5, F::General, 5, 0, "1E5"},
      {-0.0, F::General, 5, 0, "0"},
      {1e-300, F::General, 1, 0, "1E-300"},  // precision is at least 2
      {1234.5, F::Exponent, 4, 2, "1.235E+03"},
      {0, F::Exponent, 3, 3, "0.00E+000"},
      {-0.000123, F::Exponent, 2, 0, "-1.2E-4"},
      {9.99, F::Exponent, 2, 1, "1.0E+1"},
      {1.5, F::Exponent, 2, 5, "1.5E+0"},  // 4 or more exponent digits count as none
      {3.14159, F::Fixed, 18, 2, "3.14"},
      {0.005, F::Fixed, 18, 2, "0.01"},
      {0.0001, F::Fixed, 18, 2, "0.00"},
      {-0.001, F::Fixed, 18, 2, "0.00"},
      {999.995, F::Fixed, 18, 2, "1000.00"},
      {-0.5, F::Fixed, 18, 0, "-1"},
      {0.25, F::Fixed, 18, 4, "0.2500"},
      {1e20, F::Fixed, 18, 2, "1E20"},
      {1e20, F::Fixed, 15, 2, "1E20"},
      {1234567.891, F::Number, 18, 2, "1,234,567.89"},
      {-1234, F::Number, 18, 1, "-1,234.0"},
      {100000, F::Number, 18, 0, "100,000"},
      {123, F::Number, 18, 0, "123"},
      {inf, F::General, 5, 0, "INF"},
      {-inf, F::Fixed, 5, 2, "INF"},
      {nan, F::Exponent, 5, 2, "NAN"},
  };
  for (const Case& c : cases) {
    char buffer[kFloatTextCapacity];
    const size_t n =
        FloatToTextCore(buffer, sizeof buffer, c.value, c.format, c.precision, c.digits);
    // The string is built from the returned length, so the check does not rely on a terminator in
    // the buffer.
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.expected;
  }
}

TEST(FloatText, UsesTheUsersSeparators) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = ',';
  SysLocale().ThousandsSeparator = '.';
  EXPECT_EQ(FloatToText(3.14159), "3,1416");
  EXPECT_EQ(FormatText("%n|%e", {1234567.891, 1.5}), "1.234.567,89|1,50000000000000E+000");
  // FormatThousands groups with a blank even though the user's separator is now a full stop.
  EXPECT_EQ(FormatThousands(1234567.6), "1 234 568");
  // Just the full stop is replaced; a comma already in the text stays.
  EXPECT_EQ(LocalizeDecimalSeparator("1.5 2,5"), "1,5 2,5");
}

TEST(FloatText, DigitsAndThousands) {
  EXPECT_EQ(FloatToTextDigits(3.14159, 2), "3.14");
  EXPECT_EQ(FloatToTextDigits(1234.5678, 2), "1234.57");
  // Below one, the digits count from the first that is not zero, so two digits give 0.00012
  // instead of 0.00.
  EXPECT_EQ(FloatToTextDigits(0.000123456, 2), "0.00012");
  EXPECT_EQ(FloatToTextDigits(12, 2), "12");
  EXPECT_EQ(FormatThousands(1234567.6), "1 234 568");
  // Rounding comes before grouping: 999.5 becomes 1000 and so gains a separator.
  EXPECT_EQ(FormatThousands(999.5), "1 000");
  EXPECT_EQ(FormatThousands(-1234), "-1 234");
  EXPECT_EQ(FormatThousands(0.4), "0");
}

TEST(FloatText, TextToFloatValue) {
  TSysLocaleScope locale;
  struct Case {
    const char* text;
    bool ok;
    long double value;
  };
  // Too small an exponent gives zero and succeeds, while too large a one fails. The 1e400 row
  // needs a long double with a wider range than double. Blanks are allowed in front and behind,
  // but not between digits.
  const std::vector<Case> cases = {
      {"  1.5  ", true, 1.5L}, {"-2.5e3", true, -2500}, {"+.5", true, 0.5L},
      {"1.", true, 1},         {".", true, 0},          {"7E+2", true, 700},
      {"1e400", true, 1e400L}, {"1e-5000", true, 0},    {"1e-99999999999999999999", true, 0},
      {"", false, 0},          {"   ", false, 0},       {"-", false, 0},
      {"1.2.3", false, 0},     {"1 2", false, 0},       {"abc", false, 0},
      {"1,5", false, 0},       {"1e5000", false, 0},    {"1e99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // 42 is a marker: a failed call must leave the variable as it was.
    long double value = 42;
    EXPECT_EQ(TextToFloatValue(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
  }
  SysLocale().DecimalSeparator = ',';
  long double value = 0;
  EXPECT_TRUE(TextToFloatValue("1,5", value));
  EXPECT_EQ(value, 1.5L);
  // The full stop is not kept as a second choice once the user's separator is a comma.
  EXPECT_FALSE(TextToFloatValue("1.5", value));
}

TEST(IntText, ReadsAndWrites) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;  // the value when valid, else TextToIntLoose's partial value
  };
  // The loose reader stops before the digit that would overflow, so 2147483648 gives 214748364.
  // When reading fails the sign is not applied: "-12x" gives 12. Hexadecimal may fill all 32 bits,
  // which makes $FFFFFFFF a valid -1. Blanks may lead but not trail.
  const std::vector<Case> cases = {
      {"123", true, 123},
      {"  -45", true, -45},
      {"+7", true, 7},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 214748364},
      {"$1FFFFFFFF", false, 0x1FFFFFFF},
      {"12x", false, 12},
      {"-12x", false, 12},
      {"12 ", false, 12},
      {"0x10", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"$g", false, 0},
  };
  for (const Case& c : cases) {
    // -99 is not the value of a row, so a default cannot be mistaken for a number that was read.
    EXPECT_EQ(TextToIntDef(c.text, -99), c.valid ? c.value : -99) << c.text;
    EXPECT_EQ(TextToIntLoose(c.text), c.value) << c.text;
  }
  // The smallest integer has no positive counterpart in 32 bits, so simply negating it before
  // writing the digits would overflow.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToText(0), "0");
}

}  // namespace
}  // namespace qv
