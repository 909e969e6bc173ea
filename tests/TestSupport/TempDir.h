// A private folder for one test under $QV_TEST_TMP (set by ctest), removed afterwards
// without following links.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::test {

// Makes a new, uniquely named folder when constructed and deletes it with its contents when
// destroyed, so an object has to outlive the files a test keeps in it. Beside it, two helpers
// write and read whole files as raw bytes.
class TTestDir {
 public:
  TTestDir() {
    const char* env = std::getenv("QV_TEST_TMP");
    std::string base = env && *env ? env : "/tmp/qv-test-tmp";
    // The result is ignored because the folder may already exist; if it can't be made, mkdtemp
    // fails below and the process aborts.
    mkdir(base.c_str(), 0700);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
      if (c == '/') c = '_';
    std::string templ = base + "/" + name + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
  }
  ~TTestDir() {
    // FTW_DEPTH visits a folder's contents before the folder, which remove needs empty. The
    // callback returns 0 even after a failed removal, so the walk goes on.
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
          return ::remove(p) == 0 ? 0 : 0;
        },
        32, FTW_DEPTH | FTW_PHYS);
  }
  TTestDir(const TTestDir&) = delete;
  TTestDir& operator=(const TTestDir&) = delete;

  // The folder itself, or a name inside it.
  std::string Path(const std::string& name = std::string()) const {
    return name.empty() ? path_ : path_ + "/" + name;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // Tells a file that can't be opened from an empty one, which gives "".
  if (f == nullptr) return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace qv::test
