#include "foundation/CalcExpression.h"

#include <cmath>
#include <exception>

#include "foundation/FormatText.h"
#include "foundation/SysLocale.h"
#include "platform/locale/Collation.h"

namespace qv {

const char* const kCalcCurrencies[kCalcCurrencyCount] = {
    "dollars", "dollar", "euros", "euro", "usd", "eur", "$", "\x80", "\xA3", "\xA5"};

namespace {

constexpr unsigned char kMiddleDot = 183;

// The evaluator's own failure: the message, position and length are in the context.
struct TCalcFailure {};

struct TCalc {
  std::string_view Text;
  TCalcContext& Context;

  [[noreturn]] void Fail(const std::string& message, int32_t position) {
    Context.Message = message;
    Context.ErrorPosition = position;
    throw TCalcFailure{};
  }
  [[noreturn]] void Fail(const std::string& message, int32_t position, int32_t length) {
    Context.ErrorLength = length;
    Fail(message, position);
  }

  unsigned char At(int32_t i) const { return static_cast<unsigned char>(Text[static_cast<size_t>(i)]); }
  static bool IsBlank(unsigned char c) { return c <= 32; }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool IsLetter(unsigned char c) { return IsCharAlphaA(static_cast<char>(c)); }

  void Trim(int32_t& b, int32_t& e) const {
    while (b < e && IsBlank(At(b))) ++b;
    while (e > b && IsBlank(At(e - 1))) --e;
  }

  long double Checked(long double v) {
    if (!std::isfinite(v)) Fail("overflow", 0);
    return v;
  }

  // A "+" or "-" at i is the sign of an exponent: "E" or "e" before it after a digit, and a
  // digit right after it.
  bool IsExponentSign(int32_t b, int32_t e, int32_t i) const {
    return i - 2 >= b && (At(i - 1) == 'E' || At(i - 1) == 'e') && IsDigit(At(i - 2)) && i + 1 < e &&
           IsDigit(At(i + 1));
  }
  // An "E" or "e" at i that belongs to a number: "+", "-" or a digit right after it.
  bool IsExponentMark(int32_t e, int32_t i) const {
    return (At(i) == 'E' || At(i) == 'e') && i + 1 < e &&
           (At(i + 1) == '+' || At(i + 1) == '-' || IsDigit(At(i + 1)));
  }

  // Sum operators of the piece [b, e) (trimmed, not empty): the leading signs (a run of
  // "+" and "-", read as one sign: negative when it holds an odd number of "-"), where the
  // first term starts, and the positions of the "+"/"-" operators that split it. A sign
  // right after an operator belongs to the term that follows.
  void SplitSum(int32_t b, int32_t e, bool& signed_, bool& negative, int32_t& first,
                std::vector<int32_t>& ops) const {
    signed_ = false;
    negative = false;
    int32_t i = b;
    while (i < e && (At(i) == '+' || At(i) == '-' || IsBlank(At(i)))) {
      if (At(i) == '-') negative = !negative;
      if (!IsBlank(At(i))) signed_ = true;
      ++i;
    }
    first = i;
    int32_t depth = 0;
    bool seen = false;  // a character other than a blank or a sign since the term began
    for (; i < e; ++i) {
      const unsigned char c = At(i);
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (depth == 0 && (c == '+' || c == '-') && seen && !IsExponentSign(b, e, i)) {
        ops.push_back(i);
        seen = false;
        continue;
      }
      if (!IsBlank(c) && c != '+' && c != '-') seen = true;
    }
  }

  // Product boundaries of the piece [b, e): the leading operator (or 0), and for each later
  // factor its start and the operator before it (0 for implicit multiplication). A factor
  // runs from the end of one boundary to the start of the next.
  struct TBoundary {
    int32_t At;      // where the operator (or, implicit, the next factor) starts
    int32_t Next;    // where the next factor starts
    unsigned char Op;
  };
  static bool IsProductOp(unsigned char c) {
    return c == '*' || c == '/' || c == ':' || c == kMiddleDot;
  }
  void SplitProduct(int32_t b, int32_t e, unsigned char& leading, std::vector<TBoundary>& out) const {
    leading = 0;
    int32_t i = b;
    if (IsProductOp(At(i))) leading = At(i++);
    int32_t depth = 0;
    unsigned char v = 0;  // the previous non-blank character of the factor (0: none yet)
    bool blank = false;   // a blank since v
    for (; i < e; ++i) {
      const unsigned char c = At(i);
      if (IsBlank(c)) {
        blank = true;
        continue;
      }
      if (depth == 0) {
        if (IsProductOp(c) && v != 0) {
          out.push_back({i, i + 1, c});
          v = 0;
          blank = false;
          continue;
        }
        if (v != 0 && ImplicitBetween(v, c, blank, e, i)) out.push_back({i, i, 0});
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      v = c;
      blank = false;
    }
  }
  bool ImplicitBetween(unsigned char v, unsigned char c, bool blank, int32_t e, int32_t i) const {
    const bool letter = IsLetter(c);
    if (v == ')') return letter || IsDigit(c) || c == '(';
    if (IsDigit(v))
      return c == '(' || (letter && !IsExponentMark(e, i)) || (blank && (letter || c == '('));
    if (IsLetter(v)) return c == '(' || (blank && (letter || IsDigit(c)));
    return false;
  }

  // A piece of the text as a value. empty: a number factor that held only currency;
  // percent: the piece was "x%".
  long double Parse(int32_t b, int32_t e, int32_t depth, bool& empty, bool& percent) {
    empty = false;
    percent = false;
    if (depth > kMaxCalcDepth) Fail("expression nested too deeply", b);
    Trim(b, e);
    if (b == e) Fail("expression expected", e);

    bool signed_ = false;
    bool negative = false;
    int32_t first = b;
    std::vector<int32_t> ops;
    SplitSum(b, e, signed_, negative, first, ops);
    if (signed_ || !ops.empty()) {
      const int32_t firstEnd = ops.empty() ? e : ops[0];
      bool termEmpty = false;
      bool termPercent = false;
      long double value = Parse(first, firstEnd, depth + 1, termEmpty, termPercent);
      if (negative) value = -value;
      for (size_t k = 0; k < ops.size(); ++k) {
        const int32_t from = ops[k] + 1;
        const int32_t to = k + 1 < ops.size() ? ops[k + 1] : e;
        long double term = Parse(from, to, depth + 1, termEmpty, termPercent);
        if (termPercent) term = Checked(value * term / 100);
        value = Checked(At(ops[k]) == '+' ? value + term : value - term);
      }
      return value;
    }

    unsigned char leading = 0;
    std::vector<TBoundary> bounds;
    SplitProduct(b, e, leading, bounds);
    if (leading != 0 || !bounds.empty()) {
      const int32_t first = leading != 0 ? b + 1 : b;
      const int32_t firstEnd = bounds.empty() ? e : bounds[0].At;
      long double value = Factor(first, firstEnd, depth);
      if (leading == '/' || leading == ':') {
        if (value == 0) Fail("division by zero", first);
        value = Checked(1 / value);
      }
      for (size_t k = 0; k < bounds.size(); ++k) {
        const int32_t from = bounds[k].Next;
        const int32_t to = k + 1 < bounds.size() ? bounds[k + 1].At : e;
        const long double factor = Factor(from, to, depth);
        if (bounds[k].Op == '/' || bounds[k].Op == ':') {
          if (factor == 0) Fail("division by zero", from);
          value = Checked(value / factor);
        } else {
          value = Checked(value * factor);
        }
      }
      return value;
    }

    // A single factor. A run of "%" marks one percentage.
    if (At(e - 1) == '%') {
      int32_t end = e - 1;
      while (end > b && (At(end - 1) == '%' || IsBlank(At(end - 1)))) --end;
      const long double v = Parse(b, end, depth + 1, empty, percent);
      empty = false;
      percent = true;
      return v;
    }
    if (At(b) == '(') {
      if (At(e - 1) != ')' || e - b < 2) Fail("closing bracket \")\" expected", e);
      bool innerEmpty = false;
      return Parse(b + 1, e - 1, depth + 1, innerEmpty, percent);
    }
    return Number(b, e, empty);
  }

  // One factor of a product: an empty piece or an empty number counts as 1, a percentage
  // as its hundredth.
  long double Factor(int32_t b, int32_t e, int32_t depth) {
    Trim(b, e);
    if (b == e) return 1;
    bool empty = false;
    bool percent = false;
    const long double v = Parse(b, e, depth + 1, empty, percent);
    if (empty) return 1;
    return percent ? v / 100 : v;
  }

  long double Number(int32_t b, int32_t e, bool& empty) {
    std::string lower(Text.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    std::string kept = lower;
    std::string original(Text.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
    for (int32_t k = 0; k < kCalcCurrencyCount; ++k) {
      const std::string_view word = kCalcCurrencies[k];
      bool found = false;
      for (size_t at = kept.find(word); at != std::string::npos; at = kept.find(word, at)) {
        kept.erase(at, word.size());
        original.erase(at, word.size());
        found = true;
      }
      if (found) Context.Currencies.push_back(k);
    }
    size_t s = 0;
    size_t t = original.size();
    while (s < t && IsBlank(static_cast<unsigned char>(original[s]))) ++s;
    while (t > s && IsBlank(static_cast<unsigned char>(original[t - 1]))) --t;
    if (s == t) {
      empty = true;
      return 0;
    }
    const std::string number = LocalizeDecimalSeparator(std::string_view(original).substr(s, t - s));
    long double value = 0;
    // A bare separator ("4 dollars," leaves ",") reads as no number, not as 0.
    const bool digits = number.find_first_of("0123456789") != std::string::npos;
    if (!digits || !TextToFloatValue(number, value) || !std::isfinite(value)) {
      const std::string_view shown = Text.substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
      const std::string quoted = shown.size() > kCalcQuoteLength
                                     ? std::string(shown.substr(0, kCalcQuoteLength)) + "..."
                                     : std::string(shown);
      Fail("invalid number \"" + quoted + "\"", b, e - b);
    }
    const char sep = SysLocale().DecimalSeparator;
    if (number.size() > 3 && number[number.size() - 3] == sep) Context.TwoDecimals = true;
    return value;
  }
};

// The deepest bracket nesting is within the limit; else the place of the first bracket
// beyond it.
int32_t FirstTooDeepBracket(std::string_view text) {
  int32_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(' && ++depth > kMaxCalcBrackets) return static_cast<int32_t>(i);
    if (text[i] == ')') --depth;
  }
  return -1;
}

}  // namespace

bool CalcEvaluateText(std::string_view text, long double& value, TCalcContext& context) {
  context.Message.clear();
  context.ErrorPosition = 0;
  context.ErrorLength = static_cast<int32_t>(text.size());
  if (text.size() > static_cast<size_t>(INT32_MAX / 2)) {
    context.Message = "unknown error";
    return false;
  }
  TCalc calc{text, context};
  try {
    const int32_t deep = FirstTooDeepBracket(text);
    if (deep >= 0) calc.Fail("expression nested too deeply", deep);
    bool empty = false;
    bool percent = false;
    long double v = calc.Parse(0, static_cast<int32_t>(text.size()), 0, empty, percent);
    if (percent) v /= 100;
    value = v;
    return true;
  } catch (const TCalcFailure&) {
    return false;
  } catch (const std::exception&) {
    context.Message = "unknown error";
    return false;
  }
}

std::string FormatCalcResult(long double value, bool twoDecimals) {
  if (std::fabs(value) >= 1e10L) return FormatText("%.6e", {value});
  std::string s = FormatText("%.6f", {value});
  int32_t zeros = 0;
  const int32_t most = twoDecimals ? 4 : 6;
  while (!s.empty() && s.back() == '0' && zeros < most) {
    s.pop_back();
    ++zeros;
  }
  if (!s.empty() && !(s.back() >= '0' && s.back() <= '9') && s.back() != '-') s.pop_back();
  return s;
}

std::string DecorateCalcResult(const std::string& number, const std::vector<int32_t>& currencies) {
  const auto has = [&](std::initializer_list<int32_t> set) {
    for (int32_t c : currencies)
      for (int32_t s : set)
        if (c == s) return true;
    return false;
  };
  if (has({0, 1, 6})) return "$" + number;
  if (has({4})) return "USD" + number;
  if (has({5})) return number + " EUR";
  if (has({2, 3, 7})) return number + " \x80";
  if (has({8})) return "\xA3" + number;
  if (has({9})) return number + "\xA5";
  return number;
}

}  // namespace qv
