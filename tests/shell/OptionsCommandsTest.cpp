// Commands 640 and 831 in the program: Tools > Options... opens the Options editor on the page
// it was left on, and "Load from File..." leaves its restart for the shut-down.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainRoadFixture.h"
#include "dialogs/OptionsEditor.h"
#include "foundation/MessageBoxes.h"
#include "framework/Menus.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

// The Tools dialogs as the program answers them for the editor; the restart is the default's.
class TOptionsCommandServices : public IFileCommandServices {
 public:
  int32_t ExecuteToolsDialog(int32_t command) override {
    if (const int32_t answer = ExecuteOptionsCommand(command); answer >= 0) return answer;
    return IFileCommandServices::ExecuteToolsDialog(command);
  }
};

class TOptionsCommandBoxes : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer answer;
    answer.Result = mrYes;
    return answer;
  }
  std::vector<std::string> Texts;
};

class OptionsCommandsTest : public MainRoadFixture {
 protected:
  OptionsCommandsTest() : MainRoadFixture(TMainRoadSetup{}) {
    previousServices_ = SetFileCommandServices(&services_);
    previousBoxes_ = SetMessageBoxView(&boxes_);
    lastPage_ = OptionsEditorLastPage();
    TOptionsEditorHooks& hooks = OptionsEditorHooks();
    hooks = TOptionsEditorHooks();
    hooks.RequestRestart = [](const std::vector<std::string>& arguments) {
      FileCommandServices().RequestRestart(arguments);
    };
    hooks.ExecuteCommand = [this](int32_t command) { Executed.push_back(command); };
    hooks.ProgramExiting = [] { return true; };
  }
  ~OptionsCommandsTest() override {
    FileCommandServices().RequestRestart({});
    OptionsEditorHooks() = TOptionsEditorHooks();
    OptionsEditorLastPage() = lastPage_;
    SetMessageBoxView(previousBoxes_);
    SetFileCommandServices(previousServices_);
  }
  // Works the editor from its modal loop; the loop is woken to see a close.
  void WhenOpen(std::function<void(TOptionsEditorForm&)> step) {
    backend_->Script([this, step] {
      backend_->Script([step] {
        TOptionsEditorForm* form = RunningOptionsEditor();
        ASSERT_NE(form, nullptr);
        step(*form);
        win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
      });
    });
  }

  std::vector<int32_t> Executed;

 private:
  TOptionsCommandServices services_;
  IFileCommandServices* previousServices_ = nullptr;
  TOptionsCommandBoxes boxes_;
  IMessageBoxView* previousBoxes_ = nullptr;
  int32_t lastPage_ = 0;
};

TEST_F(OptionsCommandsTest, ToolsOptionsFromTheMenuOpensTheEditorOnItsLastPage) {
  main_->CreateMenus();  // as the program's start-up does
  ASSERT_NE(main_->MainMenu(), nullptr);
  TMenuItem* item = FindMenuItemByTag(main_->MainMenu(), 640);
  ASSERT_NE(item, nullptr);
  OptionsEditorLastPage() = opLoadSave;
  int32_t shown = -1;
  WhenOpen([&](TOptionsEditorForm& form) {
    shown = form.PageControl->ActivePageIndex();
    form.PageControl->SetActivePageIndex(opEdit);
    form.DlgButtons()->Button(dbCancel)->Click();
  });
  item->Click();
  EXPECT_EQ(shown, opLoadSave);
  EXPECT_EQ(OptionsEditorLastPage(), opEdit);
  EXPECT_EQ(RunningOptionsEditor(), nullptr);
  // 831 (the spelling pop-up's "more options") opens the Spellcheck page whatever page was left.
  WhenOpen([&](TOptionsEditorForm& form) {
    shown = form.PageControl->ActivePageIndex();
    form.DlgButtons()->Button(dbCancel)->Click();
  });
  EXPECT_EQ(FileCommandServices().ExecuteToolsDialog(831), 0);
  EXPECT_EQ(shown, opSpellcheck);
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
}

// The real Exit: the main window's close posts the quit message, and the restart stays.
TEST_F(OptionsCommandsTest, LoadFromFileThenExitKeepsTheRestart) {
  const std::string file = dir_.Path("settings/exit.ini");
  OptionsEditorHooks().ChooseLoadFile = [&](std::string& chosen) {
    chosen = file;
    return true;
  };
  OptionsEditorHooks().ExecuteCommand = [this](int32_t command) { manager_.ExecuteCommand(command); };
  OptionsEditorHooks().ProgramExiting = nullptr;  // the editor's own look at the queue
  WhenOpen([](TOptionsEditorForm& form) { form.LoadSettingsBtn->Click(); });
  manager_.ExecuteCommand(640);
  win::MSG quit;
  ASSERT_TRUE(win::PeekMessageA(quit, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE));
  ASSERT_TRUE(PendingRestart().has_value());
  EXPECT_EQ(*PendingRestart(), (std::vector<std::string>{"-lsi", "-sfn", file}));
}

TEST_F(OptionsCommandsTest, LoadFromFileLeavesTheRestartForTheShutDown) {
  const std::string file = dir_.Path("settings/other.ini");
  OptionsEditorHooks().ChooseLoadFile = [&](std::string& chosen) {
    chosen = file;
    return true;
  };
  const bool fullPaths = Options().General.FullPaths;
  WhenOpen([&](TOptionsEditorForm& form) {
    form.FullPathsChkBx->SetChecked(!fullPaths);
    form.LoadSettingsBtn->Click();
  });
  manager_.ExecuteCommand(640);
  ASSERT_TRUE(PendingRestart().has_value());
  EXPECT_EQ(*PendingRestart(), (std::vector<std::string>{"-lsi", "-sfn", file}));
  EXPECT_EQ(Executed, std::vector<int32_t>{360});
  EXPECT_EQ(Options().General.FullPaths, fullPaths);  // the dialog's changes are dropped
}

}  // namespace
}  // namespace qv::test
