// The arithmetic evaluator of the calculate-expression command: one 8-bit text (the system
// code page) in, an 80-bit value or an error with its place out.
//
// Grammar, applied recursively to a piece of the text (blanks, any byte up to 32, are
// trimmed at both ends first):
//   sum      a leading "+"/"-" and terms split at "+"/"-" at bracket depth 0 (never the sign
//            of an exponent, as in "1E+3"); a term with a trailing "%" is that share of the
//            value so far (200 + 10% = 220, 200 - 10% = 180)
//   product  factors split at "*", "/", ":" (divides) and the middle dot 183 (multiplies), or
//            by implicit multiplication ("2(3+4)", "(1)(2)", "12 usd"); a leading "/" or ":"
//            takes the reciprocal; an empty factor counts as 1; a percentage factor counts
//            as its value / 100
//   factor   "x%" (a percentage), "(...)" (the closing bracket is required), or a number:
//            the currency words and signs of kCalcCurrencies are removed (their indexes
//            noted), "," and "." read as the decimal separator, optional sign and exponent
// A percentage left over at the top level or inside brackets keeps its flag outwards; at
// the top it counts as value / 100.
//
// Limits: brackets nest at most kMaxCalcBrackets deep (checked over the whole text before
// evaluating, so a text of any length is refused in one pass) and the evaluator recurses at
// most kMaxCalcDepth calls; both give "expression nested too deeply". A literal beyond the
// range of long double is an invalid number; a result that is not finite is "overflow".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int32_t kMaxCalcBrackets = 256;
inline constexpr int32_t kMaxCalcDepth = 4 * kMaxCalcBrackets + 64;
// Longest number text quoted in an "invalid number" message (longer ones end in "...").
inline constexpr size_t kCalcQuoteLength = 64;

// The currency table, matched in lower case, removed in this order: 0 "dollars",
// 1 "dollar", 2 "euros", 3 "euro", 4 "usd", 5 "eur", 6 "$", 7 the euro sign (128), 8 the
// pound sign (163), 9 the yen sign (165).
inline constexpr int32_t kCalcCurrencyCount = 10;
extern const char* const kCalcCurrencies[kCalcCurrencyCount];

// The state of one evaluation.
struct TCalcContext {
  std::string Message;          // the error message; empty after a success
  int32_t ErrorPosition = 0;    // in the whole text
  int32_t ErrorLength = 0;      // from the position (the text's length unless an error names one)
  std::vector<int32_t> Currencies;  // indexes of kCalcCurrencies found, in order found
  bool TwoDecimals = false;     // a number had exactly two digits after its decimal separator
};

// Evaluates the whole text: true with the value, or false with the context's message,
// position and length. Never raises.
bool CalcEvaluateText(std::string_view text, long double& value, TCalcContext& context);

// The value written as the command puts it on the clipboard: below 10^10 in magnitude with
// six decimals, trailing zeros removed (but two decimals kept when twoDecimals) and then a
// bare decimal separator; otherwise in exponent form with six decimals.
std::string FormatCalcResult(long double value, bool twoDecimals);
// The result with the currency of the indexes found: "$" or "USD" in front, " EUR" or
// " " + euro sign after, the pound sign in front, the yen sign after (the first that
// applies in that order); the number alone when none was found.
std::string DecorateCalcResult(const std::string& number, const std::vector<int32_t>& currencies);

}  // namespace qv
