// The expression evaluator against Python's arithmetic: random expressions of whole numbers,
// "+", "-", "*", "/" and brackets (a divisor is always a number, so that nothing divides by
// a difference that rounds to zero in one and not the other). The values must agree to
// rounding. QV_RANDOM_SEED moves the cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "foundation/CalcExpression.h"

namespace qv::test {
namespace {

struct TCalcRandom {
  uint32_t Seed;
  uint32_t Next(uint32_t n) { return Seed = Seed * 1103515245u + 12345u, ((Seed >> 16) & 0x7FFF) % n; }
};

std::string RandomNumber(TCalcRandom& r) { return std::to_string(1 + r.Next(99)); }

std::string RandomExpression(TCalcRandom& r, int depth) {
  std::string s;
  const int terms = 1 + static_cast<int>(r.Next(4));
  for (int t = 0; t < terms; ++t) {
    if (t > 0) s += r.Next(2) ? " + " : " - ";
    const int factors = 1 + static_cast<int>(r.Next(3));
    for (int f = 0; f < factors; ++f) {
      const bool divide = f > 0 && r.Next(2) == 0;
      if (f > 0) s += divide ? "/" : "*";
      if (!divide && depth < 4 && r.Next(4) == 0) {
        s += "(" + RandomExpression(r, depth + 1) + ")";
      } else {
        s += RandomNumber(r);
      }
    }
  }
  return s;
}

const char* const kCalcScript =
    "import sys\n"
    "for line in sys.argv[1:]:\n"
    "    print(repr(float(eval(line))))\n";

TEST(CalcOracleTest, RandomExpressionsAgreeWithPython) {
  if (!ToolInstalled("python3")) GTEST_SKIP() << "python3 is not installed";
  const char* seedText = std::getenv("QV_RANDOM_SEED");
  TCalcRandom r{seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 4711u};
  std::vector<std::string> cases;
  for (int i = 0; i < 400; ++i) cases.push_back(RandomExpression(r, 0));
  std::vector<std::string> args = {"python3", "-c", kCalcScript};
  args.insert(args.end(), cases.begin(), cases.end());
  std::string output;
  ASSERT_EQ(RunTool(args, output), 0) << output;
  std::istringstream lines(output);
  for (const std::string& text : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << text;
    const long double expected = std::strtold(line.c_str(), nullptr);
    long double value = 0;
    TCalcContext context;
    ASSERT_TRUE(CalcEvaluateText(text, value, context)) << text << ": " << context.Message;
    const long double scale = std::max<long double>(1, std::fabs(expected));
    EXPECT_LE(std::fabs(value - expected), 1e-9L * scale) << text << " python: " << line;
  }
}

}  // namespace
}  // namespace qv::test
