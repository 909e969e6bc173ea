// The main window's tests: a headless window system with the application object, the
// command manager over a fake shell with in-memory documents, and recorders of sounds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "framework/AppTestSupport.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/CommandTestSupport.h"
#include "shell/MainForm.h"

namespace qv::test {

// The fake shell with the main menu's generated blocks.
class TMenuShell : public TFakeCommandShell {
 public:
  bool DispatcherExists() const override { return true; }
  std::vector<std::string> RecentDocuments() const override { return Recent; }
  std::string DocumentCaption(TDoc& doc) const override {
    auto it = Captions.find(&doc);
    // A document missing from the map still gets a caption, so tests fill Captions only when the
    // text matters.
    return it == Captions.end() ? std::string("doc") : it->second;
  }
  std::string FavouritesFolder() const override { return Favourites; }
  bool RaviziBankCollecting() const override { return Collecting; }
  bool Collecting = false;
  std::vector<std::string> Recent;
  std::map<const TDoc*, std::string> Captions;
  std::string Favourites;
};

class TSoundRecorder : public IEventSounds {
 public:
  // Installs itself on construction and keeps the recorder it displaced; nested recorders must
  // therefore be destroyed in reverse order.
  TSoundRecorder() : previous_(SetEventSounds(this)) {}
  ~TSoundRecorder() override { SetEventSounds(previous_); }
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;

 private:
  IEventSounds* previous_;
};

// SetUp swaps process-wide state (options, command shell, command manager, start-up flag) and
// TearDown puts it back, so an override in a derived fixture must call both.
class MainWindowFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A full copy, so tests may change any option freely.
    savedOptions_ = Options();
    previousShell_ = SetCommandShell(&Shell);
    manager_ = std::make_unique<TCommandManager>();
    InstallCommandManager(manager_.get());
    SetStartupFlag(false);
  }
  void TearDown() override {
    // The window goes first, while the manager, documents and shell it may use still exist.
    form_.reset();
    // Uninstalled before it is destroyed, so the global pointer never dangles.
    InstallCommandManager(nullptr);
    manager_.reset();
    // Needs live documents, hence before the clear.
    for (const auto& doc : docs_) ForgetStatistics(*doc);
    docs_.clear();
    SetCommandShell(previousShell_);
    Options() = savedOptions_;
    SetStartupFlag(false);
    AppFixture::TearDown();
  }
  // The main window, made once per test and registered as the main form.
  TMainForm& Main() {
    // Built on first call only; a test that never calls this runs without a main form.
    if (!form_) {
      form_.reset(new TMainForm(nullptr));
      app_->SetMainForm(form_.get());
    }
    return *form_;
  }
  void FreeMain() {
    app_->SetMainForm(nullptr);
    form_.reset();
  }
  TDoc& OpenDoc(std::vector<std::string> texts = {"one two", "three"}) {
    std::unique_ptr<TDoc> doc = MakeTextDoc(texts);
    // Taken before the move; the document stays on the heap, so the reference survives growth of
    // docs_.
    TDoc& result = *doc;
    docs_.push_back(std::move(doc));
    Shell.Docs.push_back(&result);
    // The newest document becomes active: after two calls Docs holds both and Active is the
    // second.
    Shell.Active = &result;
    return result;
  }
  TCommandManager& M() { return *manager_; }

  TStandIns stand_;
  TMenuShell Shell;

 private:
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TCommandManager> manager_;
  std::vector<std::unique_ptr<TDoc>> docs_;
  ICommandShell* previousShell_ = nullptr;
  TOptions savedOptions_;
};

}  // namespace qv::test
