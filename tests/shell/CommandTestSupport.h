// Stand-ins for the command tests: the shell's services the command manager asks, a block
// handler that records what it runs, and a fixture that installs them with a manager and
// in-memory documents.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/editing/Formatting.h"
#include "document/model/DocStandIns.h"
#include "foundation/Options.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/HotKeyManager.h"

namespace qv::test {

class TFakeCommandShell : public ICommandShell {
 public:
  TDoc* ActiveDoc() override { return Active; }
  std::vector<TDoc*> Documents() override { return Docs; }
  bool SideBySide() const override { return SideBySideOn; }
  void SetSideBySide(bool on) override { SideBySideOn = on; }
  TDoc* SideBySideDoc(int32_t index) const override {
    return index >= 0 && index < static_cast<int32_t>(Docs.size()) ? Docs[static_cast<size_t>(index)] : nullptr;
  }
  int32_t MouseMode() const override { return Mode; }
  void InvalidateUI() override { ++Invalidations; }
  void UpdateUI() override { ++Updates; }
  void RepaintCommandBars() override { ++Repaints; }
  void CloseCompletionPopups() override { ++PopupCloses; }
  bool FullScreen() const override { return FullScreenOn; }
  bool ChoosePictureFiles(const std::string& initial, const std::string& fallback,
                          std::vector<std::string>& files) override {
    PictureFolders = {initial, fallback};
    files = Pictures;
    return !Pictures.empty();
  }

  TDoc* Active = nullptr;
  std::vector<TDoc*> Docs;
  bool SideBySideOn = false;
  int32_t Mode = 0;
  bool FullScreenOn = false;
  int32_t Invalidations = 0, Updates = 0, Repaints = 0, PopupCloses = 0;
  std::vector<std::string> Pictures;
  std::vector<std::string> PictureFolders;
};

class TFakeCommandPanels : public ICommandPanels {
 public:
  bool DocMapShown() const override { return MapShown; }
  int32_t DocMapItemCount() const override { return MapItems; }
  std::string SelectedStyleName() const override { return Style; }

  bool MapShown = false;
  int32_t MapItems = 0;
  std::string Style;
};

// Records the ids it runs; throws for one id.
class TRecordingHandler : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager&) override {
    Ran.push_back(id);
    if (id == ThrowFor) throw std::runtime_error("handler failed");
  }
  std::vector<int32_t> Ran;
  int32_t ThrowFor = -1;
};

// A document of paragraphs of text in the main story.
inline std::unique_ptr<TDoc> MakeTextDoc(const std::vector<std::string>& texts) {
  auto doc = std::make_unique<TDoc>(true);
  std::vector<TStreamBuilder> pars;
  for (const std::string& t : texts) pars.push_back(TextPar(t));
  SetParagraphs(*doc, pars, {static_cast<int32_t>(texts.size()), 0, 0, 0});
  return doc;
}

// A value no availability rule writes, put in every reason slot before a test.
inline constexpr uint8_t kUnwrittenReason = 0xEE;

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOptions_ = Options();
    previousShell_ = SetCommandShell(&Shell);
    previousPanels_ = SetCommandPanels(&Panels);
    manager_ = std::make_unique<TCommandManager>();
    InstallCommandManager(manager_.get());
    for (int32_t block : {100, 3000, 6000, 9000, 12000, 15000, 90000, 100000})
      RegisterCommandBlockHandler(block, &Handler);
    FormatBrush() = TFormatBrush();
    for (int32_t d = 0; d < TCommandManager::kReasonSlots; ++d) manager_->SetReasonSlot(d, kUnwrittenReason);
  }
  void TearDown() override {
    for (int32_t block : {100, 3000, 6000, 9000, 12000, 15000, 90000, 100000})
      RegisterCommandBlockHandler(block, nullptr);
    InstallCommandManager(nullptr);
    manager_.reset();
    docs_.clear();
    SetCommandShell(previousShell_);
    SetCommandPanels(previousPanels_);
    FormatBrush() = TFormatBrush();
    Options() = savedOptions_;
  }

  // A document of paragraphs of text in the main story, opened in the fake shell.
  TDoc& OpenDoc(std::vector<std::string> texts = {"one", "two"}) {
    std::unique_ptr<TDoc> doc = MakeTextDoc(texts);
    TDoc& result = *doc;
    docs_.push_back(std::move(doc));
    Shell.Docs.push_back(&result);
    Shell.Active = &result;
    return result;
  }

  TCommandManager& M() { return *manager_; }

  // The command's availability with the reason shown for it (nullptr: available).
  void ExpectReason(int32_t id, const char* reason) {
    M().SetReasonSlot(0, kUnwrittenReason);
    if (!reason) {
      EXPECT_TRUE(M().IsCommandEnabled(id)) << id << ": " << M().GetUnavailableReason();
      return;
    }
    EXPECT_FALSE(M().IsCommandEnabled(id)) << id;
    EXPECT_EQ(M().GetUnavailableReason(), reason) << id;
  }

  TStandIns stand_;
  TFakeCommandShell Shell;
  TFakeCommandPanels Panels;
  TRecordingHandler Handler;

 private:
  std::unique_ptr<TCommandManager> manager_;
  std::vector<std::unique_ptr<TDoc>> docs_;
  ICommandShell* previousShell_ = nullptr;
  ICommandPanels* previousPanels_ = nullptr;
  TOptions savedOptions_;
};

}  // namespace qv::test
