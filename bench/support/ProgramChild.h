// For benchmarks that start the program as a child process: where the program is, and the
// median of the runs' figures.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// QV_PROGRAM, else the program beside the benchmarks' folder (BUILD/quorvane).
inline std::string ProgramPath() {
  if (const char* set = std::getenv("QV_PROGRAM")) return set;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "quorvane").string();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
