// The process's current folder kept across a test: a file dialog closed with OK makes its folder
// current, the template commands make the templates folder current, and a test's private folder
// is removed when it ends. A later case (in whatever order the cases run) must find the folder
// the test program was started in, so every suite whose cases can change it keeps it, through
// TKeepCurrentFolder or by deriving from TCurrentFolderTest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace qv::test {

inline std::string TestCurrentFolderNow() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The folder the test program started in (made before any case runs).
inline const std::string kTestProgramFolder = TestCurrentFolderNow();

class TKeepCurrentFolder {
 public:
  TKeepCurrentFolder() : saved_(TestCurrentFolderNow()) {
    if (saved_.empty()) saved_ = kTestProgramFolder;
  }
  ~TKeepCurrentFolder() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
  }
  TKeepCurrentFolder(const TKeepCurrentFolder&) = delete;
  TKeepCurrentFolder& operator=(const TKeepCurrentFolder&) = delete;
  const std::string& Saved() const { return saved_; }

 private:
  std::string saved_;
};

// A fixture base whose cases may change the current folder: it is made current again after each.
class TCurrentFolderTest : public ::testing::Test {
 protected:
  TKeepCurrentFolder keepCurrentFolder_;
};

}  // namespace qv::test
