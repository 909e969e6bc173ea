// The calculator's evaluator on arbitrary texts: every input evaluates or fails with a
// message and a place inside the text; a value is finite and formats within bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/CalcExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::TCalcContext context;
  long double value = 0;
  if (qv::CalcEvaluateText(text, value, context)) {
    if (!std::isfinite(value) || !context.Message.empty()) std::abort();
    const std::string shown =
        qv::DecorateCalcResult(qv::FormatCalcResult(value, context.TwoDecimals), context.Currencies);
    if (shown.empty() || shown.size() > 64) std::abort();
  } else {
    if (context.Message.empty()) std::abort();
    if (context.ErrorPosition < 0 || static_cast<size_t>(context.ErrorPosition) > size) std::abort();
    if (context.ErrorLength < 0) std::abort();
  }
  return 0;
}
