// The Factory Settings dialog of the Tools menu: it starts a test copy of the program that
// neither loads nor saves settings, or ends with Yes when the user wants the program to run
// from its default settings from now on (the caller then restarts the program).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"

namespace qv {

class TButton;

class TFactSettingsForm : public TFormEx {
 public:
  explicit TFactSettingsForm(TComponent* owner);
  TButton* TestCopyBtn = nullptr;
  TButton* SwitchBtn = nullptr;
  TButton* CloseBtn = nullptr;
  // "Launch a test copy...": a running test copy comes forward, else one is started; the
  // dialog stays open.
  void LaunchTestCopy();
  // "Switch to factory settings": refused while another instance runs; else, when the user
  // agrees, the dialog ends with Yes.
  void SwitchToFactorySettings();
};

// What the dialog asks of the system; the defaults ask the instance hand-over and start the
// program's own executable (tests replace them).
struct TFactorySettingsHooks {
  // Another instance of the program runs.
  std::function<bool()> OtherInstanceRunning;
  // A running test copy was found and brought forward.
  std::function<bool()> BringTestCopyForward;
  // Starts the program's own executable with the arguments.
  std::function<void(const std::vector<std::string>& arguments)> StartProgram;
};
TFactorySettingsHooks& FactorySettingsHooks();

// The arguments of a test copy: no settings loaded, none saved.
std::vector<std::string> TestCopyArguments();

// Runs the dialog modally (help context 233000): true when it ended with Yes.
bool ExecuteFactorySettingsDialog();
// Runs a dialog modally (default: ShowModal); tests replace it to work the dialog.
using TFactSettingsRunner = std::function<int32_t(TFactSettingsForm& form)>;
TFactSettingsRunner SetFactSettingsRunner(TFactSettingsRunner runner);

}  // namespace qv
