// A message-box stand-in for a test's scope: records every box the central routine shows
// and answers from a script of (result, ticked). A box past the end of the script fails the
// test and answers Cancel.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/MessageBoxes.h"

namespace qv::test {

class TMessageRecorder : public IMessageBoxView {
 public:
  struct TCall {
    std::string Text;
    uint8_t Kind;
    uint16_t Buttons;
    uint8_t Number;  // kNotOptional for an ordinary message
    std::string Caption;
  };

  TMessageRecorder() : previous_(SetMessageBoxView(this)) {}
  ~TMessageRecorder() override {
    SetMessageBoxView(previous_);
    if (!answers_.empty() && checkScriptUsed_)
      ADD_FAILURE() << answers_.size() << " scripted message answer(s) left unused";
  }
  TMessageRecorder(const TMessageRecorder&) = delete;
  TMessageRecorder& operator=(const TMessageRecorder&) = delete;

  // Scripts the next answer.
  TMessageRecorder& Answer(int32_t result, bool ticked = false, bool byDialogKey = false) {
    answers_.push_back({result, ticked, byDialogKey});
    return *this;
  }
  // Answers every further box with the result instead of failing.
  TMessageRecorder& AnswerAlways(int32_t result) {
    always_ = result;
    return *this;
  }
  // Leftover scripted answers are no failure.
  TMessageRecorder& AllowUnused() {
    checkScriptUsed_ = false;
    return *this;
  }

  TMessageAnswer Show(const TMessageRequest& request) override {
    Calls.push_back({request.Text, request.Kind, request.Buttons, request.OptionalIndex,
                     request.Caption});
    if (answers_.empty()) {
      if (always_ >= 0) return {always_, false, false};
      ADD_FAILURE() << "unexpected message box: " << request.Text;
      return {mrCancel, false, false};
    }
    TMessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  std::vector<TCall> Calls;

 private:
  IMessageBoxView* previous_;
  std::deque<TMessageAnswer> answers_;
  int32_t always_ = -1;
  bool checkScriptUsed_ = true;
};

}  // namespace qv::test
