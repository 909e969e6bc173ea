// The dialogs' tests: a headless application with a main form, message boxes answered from a
// script, and the program palette and options kept as found.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "document/model/FontManager.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "platform/window/DrawTestSupport.h"

namespace qv::test {

class TDialogBoxes : public IMessageBoxView {
 public:
  std::deque<int32_t> Answers;
  std::vector<std::string> Texts;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer a;
    a.Result = mrOk;
    if (!Answers.empty()) {
      a.Result = Answers.front();
      Answers.pop_front();
    }
    return a;
  }
};

class DialogFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    palette_ = OptionsHolder().Data().Palette;
    options_ = Options();
    previousView_ = SetMessageBoxView(&boxes_);
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    fonts_ = FontManager();
  }
  void TearDown() override {
    // Placing a caret measures with the layout's own font manager, which it installs for the
    // process: the next test finds the one this one found.
    SetFontManager(fonts_);
    SetDialogFontHeight(fontHeight_);
    SetMessageBoxView(previousView_);
    Options() = options_;
    OptionsHolder().Data().Palette = palette_;
    AppFixture::TearDown();
  }
  template <class F>
  F* Keep(F* form) {
    controls_.push_back(form);
    return form;
  }

  win::test::TFakeTextScope text_;
  TDialogBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  std::vector<uint32_t> palette_;
  TOptions options_;
  int32_t fontHeight_ = 0;
  TFontManager* fonts_ = nullptr;
};

}  // namespace qv::test
