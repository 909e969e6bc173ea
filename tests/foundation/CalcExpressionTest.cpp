#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CalcExpression.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

// The text the command would put on the clipboard, or "error: message @position+length".
std::string Calc(const std::string& text) {
  TCalcContext context;
  long double value = 0;
  if (!CalcEvaluateText(text, value, context))
    return "error: " + context.Message + " @" + std::to_string(context.ErrorPosition) + "+" +
           std::to_string(context.ErrorLength);
  return DecorateCalcResult(FormatCalcResult(value, context.TwoDecimals), context.Currencies);
}

class CalcExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    separator_ = SysLocale().DecimalSeparator;
    SysLocale().DecimalSeparator = '.';
  }
  void TearDown() override { SysLocale().DecimalSeparator = separator_; }
  char separator_ = '.';
};

TEST_F(CalcExpressionTest, GrammarAndResultFormat) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"2(3+4)", "14"},        // implicit multiplication after a digit
      {"(1+1)(2+1)", "6"},     // and between brackets
      {"(2)3", "6"},
      {"10/4", "2.5"},
      {"10:4", "2.5"},
      {"3\xB7" "4", "12"},     // the middle dot multiplies
      {"/4", "0.25"},          // a leading divide takes the reciprocal
      {"1E+3+1", "1001"},      // the exponent's sign does not split the sum
      {"2e3-1", "1999"},
      {"200 + 10%", "220"},
      {"200 - 10%", "180"},
      {"200 * 10%", "20"},     // a percentage factor is its hundredth
      {"50%", "0.5"},
      {"12.50 + 7.50", "20.00"},  // two decimals stay
      {"0.25 * 4", "1.00"},
      {"1/3", "0.333333"},
      {"-2 - -3", "1"},
      {"--1", "1"},
      {"- + -2", "2"},
      {"2--3", "5"},
      {"1%%", "0.01"},
      {" \t 7 \r\n", "7"},
      {"1,5 + 1", "2.5"},      // a comma reads as the decimal separator
      {"9999999999", "9999999999"},
      {"10000000000", "1.00000E+010"},  // the formatter's "%.6e": six significant digits
      {"-2E10", "-2.00000E+010"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Calc(text), expected) << text;
}

TEST_F(CalcExpressionTest, CurrenciesAreRemovedAndDecorateTheResult) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$12 + $8", "$20"},
      {"12 dollars + 1 Dollar", "$13"},
      {"10 usd + 5 USD", "USD15"},
      {"3 eur * 2", "6 EUR"},
      {"2 euros + 1 euro", "3 \x80"},
      {"\x80" "4", "4 \x80"},
      {"\xA3" "7.50", "\xA3" "7.50"},
      {"100\xA5", "100\xA5"},
      {"5 usd + $1", "$6"},  // the dollar sign wins over the code
      {"$", "$0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Calc(text), expected) << text;
}

TEST_F(CalcExpressionTest, ErrorsNameTheMessageAndItsPlace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "error: expression expected @0+0"},
      {"2+", "error: expression expected @2+2"},
      {"1/0", "error: division by zero @2+3"},
      {"/0", "error: division by zero @1+2"},
      {"1/(1-1)", "error: division by zero @2+7"},
      {"(1+2", "error: closing bracket \")\" expected @4+4"},
      {"()", "error: expression expected @1+2"},
      {"2 + abc", "error: invalid number \"abc\" @4+3"},
      {"1..2", "error: invalid number \"1..2\" @0+4"},
      {"4 usd,", "error: invalid number \"usd,\" @2+4"},  // a bare separator is no number
      {"1e5000", "error: invalid number \"1e5000\" @0+6"},  // beyond the type: no number
      {"1e4000*1e4000", "error: overflow @0+13"},
      {"1e4000+1e4932*9", "error: overflow @0+15"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Calc(text), expected) << text;
  const std::string longWord(100, 'x');
  EXPECT_EQ(Calc(longWord), "error: invalid number \"" + std::string(64, 'x') + "...\" @0+100");
}

TEST_F(CalcExpressionTest, HostileNestingIsRefusedWithoutRecursingDeep) {
  // Bracket nesting within the limit still evaluates.
  const int32_t n = kMaxCalcBrackets;
  EXPECT_EQ(Calc(std::string(n, '(') + "2" + std::string(n, ')') + "*3"), "6");
  EXPECT_EQ(Calc(std::string(n, '(') + "1+(2*" + std::string(n, ')') + ")"),
            "error: expression nested too deeply @258+" + std::to_string(2 * n + 6));
  // A hundred thousand brackets, closed or not, and long sign and percent chains.
  const std::string open(100000, '(');
  EXPECT_EQ(Calc(open).substr(0, 35), "error: expression nested too deeply");
  EXPECT_EQ(Calc(open + "1" + std::string(100000, ')')).substr(0, 35),
            "error: expression nested too deeply");
  std::string flat = "1";
  for (int i = 0; i < 100000; ++i) flat += "+1";
  EXPECT_EQ(Calc(flat), "100001");  // a long flat sum does not recurse
  EXPECT_EQ(Calc(std::string(100001, '-') + "1"), "-1");
  EXPECT_EQ(Calc("1" + std::string(100000, '%')), "0.01");
}

}  // namespace
}  // namespace qv
