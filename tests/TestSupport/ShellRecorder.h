// A stand-in for the desktop opener in a test's scope: records every target it is asked to
// open and answers with a scripted result.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/Shell.h"

namespace qv::test {

class TRecordingShell : public shell::IShell {
 public:
  TRecordingShell() : previous_(shell::SetShell(this)) {}
  ~TRecordingShell() override { shell::SetShell(previous_); }
  TRecordingShell(const TRecordingShell&) = delete;
  TRecordingShell& operator=(const TRecordingShell&) = delete;
  void Open(const std::string& target, shell::TOpenDone done) override {
    Opened.push_back(target);
    if (done) done(Result);
  }
  int32_t PollResults() override { return 0; }
  std::vector<std::string> Opened;
  int32_t Result = shell::kOpenSucceeded;

 private:
  shell::IShell* previous_;
};

}  // namespace qv::test
