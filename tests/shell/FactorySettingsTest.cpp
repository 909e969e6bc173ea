// The Factory Settings dialog worked through its buttons, and the restart request the File
// commands keep for the shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "foundation/MessageBoxes.h"
#include "framework/AppTestSupport.h"
#include "framework/StandardControls.h"
#include "shell/EditFileCommands.h"
#include "shell/FactorySettings.h"
#include "shell/ProgramBlock.h"

namespace qv::test {
namespace {

// Works the Factory Settings dialog by installing a runner that calls the buttons' click handlers
// and hands back the form's modal result. The hooks are replaced with lambdas over the fixture's
// fields, so a test steers the answers through Others and CopyRunning and reads the effects from
// Asked and Started. The last test leaves the dialog aside and follows a restart request from the
// default file command services to the program parts that report it.
class FactorySettingsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    saved_ = FactorySettingsHooks();
    FactorySettingsHooks().OtherInstanceRunning = [this] { return Others; };
    FactorySettingsHooks().BringTestCopyForward = [this] {
      ++Asked;
      return CopyRunning;
    };
    FactorySettingsHooks().StartProgram = [this](const std::vector<std::string>& arguments) {
      Started.push_back(arguments);
    };
  }
  void TearDown() override {
    // The installed lambdas capture this fixture, so the saved hooks must return before it is
    // destroyed.
    FactorySettingsHooks() = saved_;
    SetFactSettingsRunner(nullptr);
    AppFixture::TearDown();
  }
  bool Others = false;
  bool CopyRunning = false;
  int32_t Asked = 0;
  std::vector<std::vector<std::string>> Started;

 private:
  TFactorySettingsHooks saved_;
};

TEST_F(FactorySettingsTest, ATestCopyStartsWithoutSettingsOnceAndComesForwardAfterwards) {
  SetFactSettingsRunner([this](TFactSettingsForm& form) {
    form.TestCopyBtn->OnClick(form.TestCopyBtn);
    // The hook reads the field at call time: the first click got false and started the program,
    // the second gets true. Hence Asked is 2 while Started holds one argument list.
    CopyRunning = true;
    form.TestCopyBtn->OnClick(form.TestCopyBtn);
    return form.ModalResult();  // the dialog stays open
  });
  EXPECT_FALSE(ExecuteFactorySettingsDialog());
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(Started, (std::vector<std::vector<std::string>>{{"-dls", "-dss"}}));
}

TEST_F(FactorySettingsTest, SwitchingIsRefusedBesideAnotherInstanceAndElseNeedsAYes) {
  const struct {
    bool Others;
    int32_t Answer;
    bool Yes;
    const char* Text;
  } cases[] = {
      {true, mrOk, false, "Please close other running instances of Quorvane."},
      {false, mrNo, false, "Are you sure that you want to switch to factory settings of Quorvane?"},
      {false, mrYes, true, "Are you sure that you want to switch to factory settings of Quorvane?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Others = c.Others;
    TMessageRecorder boxes;
    boxes.Answer(c.Answer);
    SetFactSettingsRunner([](TFactSettingsForm& form) {
      form.SwitchBtn->OnClick(form.SwitchBtn);
      return form.ModalResult();
    });
    EXPECT_EQ(ExecuteFactorySettingsDialog(), c.Yes);
    // Exactly one box shows that a refusal is not followed by the question; the assertion also
    // guards the index below.
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, c.Text);
  }
  // Started gathers over all three cases, so even the confirmed switch launched nothing through
  // the hook.
  EXPECT_TRUE(Started.empty());
}

TEST_F(FactorySettingsTest, TheDefaultServicesKeepTheRestartUntilItIsWithdrawn) {
  IFileCommandServices* previous = SetFileCommandServices(nullptr);
  FileCommandServices().RequestRestart({"-dls", "-ssi", "-sfn", "Quorvane.ini"});
  ASSERT_TRUE(PendingRestart().has_value());
  // The shut-down reads the request.
  IProgramParts parts;
  EXPECT_TRUE(parts.RestartRequested());
  EXPECT_EQ(parts.RestartArguments(), (std::vector<std::string>{"-dls", "-ssi", "-sfn", "Quorvane.ini"}));
  // An empty argument list withdraws the request. The existing parts object notices, so it does
  // not keep its earlier answer.
  FileCommandServices().RequestRestart({});
  EXPECT_FALSE(PendingRestart().has_value());
  EXPECT_FALSE(parts.RestartRequested());
  SetFileCommandServices(previous);
}

}  // namespace
}  // namespace qv::test
