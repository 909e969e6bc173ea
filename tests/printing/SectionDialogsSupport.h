// The section dialogs' tests: a headless application with a main form, a document of three
// sections (breaks after paragraphs 1 and 3) with the page workers, and message boxes
// answered from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/EditStandIns.h"
#include "document/editing/PageWorkersScope.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"

namespace qv::test {

// Answers boxes from a queue (OK when it runs dry) and keeps what was asked.
class TScriptedBoxes : public IMessageBoxView {
 public:
  std::deque<int32_t> Answers;
  std::vector<TMessageRequest> Asked;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Asked.push_back(request);
    TMessageAnswer a;
    a.Result = mrOk;
    if (!Answers.empty()) {
      a.Result = Answers.front();
      Answers.pop_front();
    }
    return a;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TMessageRequest& r : Asked) texts.push_back(r.Text);
    return texts;
  }
};

class SectionDialogFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    previousUnit_ = Options().General.Measurements;
    Options().General.Measurements = 0;  // centimetres
    previousFlags_ = CommandManager().Flags();
    doc_ = std::make_unique<TDoc>(false);
    while (doc_->SectionCount() < 3) doc_->Sections.Add(new TSection(doc_.get()));
    SetParagraphs(*doc_,
                  {TextPar("a"), BreakPar("b", *doc_->SectionAt(0)), TextPar("c"),
                   BreakPar("d", *doc_->SectionAt(1)), TextPar("e"), TextPar("f")},
                  {6, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
    SetOptionalMessageAnswer(7, 0);
    SetOptionalMessageAnswer(23, 0);
    previousView_ = SetMessageBoxView(&boxes_);
  }
  void TearDown() override {
    SetMessageBoxView(previousView_);
    CommandManager().SetFlags(previousFlags_);
    Options().General.Measurements = previousUnit_;
    AppFixture::TearDown();
    doc_.reset();
  }
  TSection& S(int32_t i) { return *doc_->SectionAt(i); }
  // The first open form of class F.
  template <class F>
  F* OpenForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }

  // A modal loop notices a modal result set by a script step at its next message.
  static void WakeModalLoop(TForm* form) { win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0); }

  TEditStandIns stand_;
  TPageWorkersScope workers_;
  std::unique_ptr<TDoc> doc_;
  TScriptedBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  uint8_t previousUnit_ = 0;
  uint32_t previousFlags_ = 0;
};

}  // namespace qv::test
