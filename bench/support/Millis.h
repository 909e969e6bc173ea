// Milliseconds of a steady-clock duration, for benchmarks that time the steps of a run.
#pragma once

#include <chrono>

namespace bench {

inline double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace bench
