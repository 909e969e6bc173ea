// The long benchmark document: ../shared/tools/gen_rtf.py OUT.rtf PARAGRAPHS TABLES, written
// into TMPDIR (else /tmp) as qv-NAME-PARAGRAPHS.rtf. QV_GEN_RTF names the script where the
// source tree's copy is not found. Empty when python3 or the generator is missing or fails.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace bench {

inline std::string GeneratedBenchDocument(const std::string& name, int32_t paragraphs, int32_t tables) {
  std::string script;
  if (const char* env = std::getenv("QV_GEN_RTF")) {
    script = env;
  } else {
    // bench/support/ in the source tree. A compiler cache with a base folder names it relative
    // to the build folder the compiler ran in, which holds the benchmarks' folder.
    std::string self = __FILE__;
    if (!self.empty() && self[0] != '/') {
      std::error_code ec;
      const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
      if (!ec) self = (exe.parent_path().parent_path() / self).string();
    }
    script = self.substr(0, self.find_last_of('/') + 1) + "../../../shared/tools/gen_rtf.py";
  }
  if (!std::ifstream(script).good()) return {};
  const char* tmp = std::getenv("TMPDIR");
  const std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-" + name + "-" +
                          std::to_string(paragraphs) + ".rtf";
  const std::string command = "python3 '" + script + "' '" + out + "' " + std::to_string(paragraphs) +
                              " " + std::to_string(tables) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::ifstream(out).good()) return {};
  return out;
}

}  // namespace bench
