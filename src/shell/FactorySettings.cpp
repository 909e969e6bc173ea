// The Factory Settings dialog: a test copy of the program without settings, or the switch to
// the default settings that the caller completes with a restart.
#include "shell/FactorySettings.h"

#include <memory>

#include "foundation/Constant.h"
#include "foundation/GdiCache.h"
#include "foundation/MessageBoxes.h"
#include "framework/StandardControls.h"
#include "platform/shell/Shell.h"
#include "shell/InstanceHandover.h"
#include "shell/ProgramBlock.h"

namespace qv {

namespace {

// Builds a dialog with two actions and turns its outcome into a yes or no for the caller. The
// launch action first tries to raise a running test copy and starts a new one only when that
// fails; the switch action does no switching itself but ends the dialog with mrYes. Both reach the
// system through one shared hooks record, read anew at each click. ExecuteFactorySettingsDialog
// creates the form, hands it to the installed runner or to ShowModal, and compares the result with
// mrYes.
constexpr int32_t kFactSettingsHelpContext = 233000;
constexpr uint8_t kFactTestCopyMode = 3;     // an instance that answers as a test copy
constexpr uint8_t kFactBringForwardCode = 0;  // the hand-over code that raises its window

TFactSettingsRunner gFactRunner;

void FactPlace(TControl* control, TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height) {
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
}

// The form is both owner and parent of the button. Bold is added to the style bits already set, so
// the font keeps its other styles.
TButton* FactBoldButton(TFactSettingsForm* form, const char* caption, int32_t top) {
  auto* button = new TButton(form);
  button->SetCaption(caption);
  button->Font().ApplyStyleBits(button->Font().StyleBits() | fsBold);
  FactPlace(button, form, 12, top, 376, 40);
  return button;
}

std::string FactSwitchArgument(uint8_t index) { return std::string("-") + kSwitchNames[index].ShortName; }

}  // namespace

// The record is built on the first call and handed out by reference, so a replaced member stays in
// force for later dialogs until it is put back.
TFactorySettingsHooks& FactorySettingsHooks() {
  static TFactorySettingsHooks hooks{
      [] { return AnotherInstanceRunning(); },
      [] {
        // A test copy serves its own key; this run, when it is the test copy, is already in
        // front with this dialog.
        const std::string key = TestCopyHandoverKey();
        if (key == ProgramHandoverKey()) return true;
        std::unique_ptr<THandoverClient> copy = FindRunningInstance(kFactTestCopyMode, {}, key);
        // False here makes LaunchTestCopy start a new copy.
        if (!copy) return false;
        copy->Send(kFactBringForwardCode);
        return true;
      },
      [](const std::vector<std::string>& arguments) {
        shell::Shell().Run(OwnExecutablePath(), arguments, {}, nullptr);
      }};
  return hooks;
}

std::vector<std::string> TestCopyArguments() {
  return {FactSwitchArgument(swDontLoadSettings), FactSwitchArgument(swDontSaveSettings)};
}

TFactSettingsForm::TFactSettingsForm(TComponent* owner) : TFormEx(owner) {
  SetCaption("Factory Settings");
  SetClientWidthProp(400);
  SetClientHeightProp(252);
  auto* check = new TLabel(this);
  check->SetCaption(
      "If Quorvane is malfunctioning on your system,\rit might be linked to your current Quorvane "
      "settings.\r\rTo check up on this, you can launch a test copy of Quorvane with its default factory "
      "settings.");
  FactPlace(check, this, 12, 12, 376, 66);
  TestCopyBtn = FactBoldButton(this, "Launch a test copy of Quorvane\rwith factory settings", 80);
  TestCopyBtn->OnClick = [this](TControl*) { LaunchTestCopy(); };
  auto* restore = new TLabel(this);
  restore->SetCaption("If Quorvane works correctly under its default factory settings, you might want to restore them.");
  FactPlace(restore, this, 12, 132, 376, 32);
  SwitchBtn = FactBoldButton(this, "Switch to factory settings", 166);
  SwitchBtn->OnClick = [this](TControl*) { SwitchToFactorySettings(); };
  CloseBtn = new TButton(this);
  CloseBtn->SetCaption("Close");
  CloseBtn->SetCancel(true);
  CloseBtn->SetDefault(true);
  // Close answers Enter and Esc alike, and since mrOk is not mrYes the caller sees false.
  CloseBtn->SetModalResult(mrOk);
  FactPlace(CloseBtn, this, 313, 218, 75, 23);
}

void TFactSettingsForm::LaunchTestCopy() {
  TFactorySettingsHooks& hooks = FactorySettingsHooks();
  // An empty hook is skipped: without this one the launch goes straight on to StartProgram.
  if (hooks.BringTestCopyForward && hooks.BringTestCopyForward()) return;
  if (hooks.StartProgram) hooks.StartProgram(TestCopyArguments());
}

void TFactSettingsForm::SwitchToFactorySettings() {
  TFactorySettingsHooks& hooks = FactorySettingsHooks();
  if (hooks.OtherInstanceRunning && hooks.OtherInstanceRunning()) {
    ShowMessageBox("Please close other running instances of Quorvane.", mkInformation, MsgButtonBit(mbOK));
    return;
  }
  // Another answer than Yes leaves the modal result alone, so the dialog stays open.
  if (ShowMessageBox("Are you sure that you want to switch to factory settings of Quorvane?", mkConfirmation,
                     MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) == mrYes)
    SetModalResult(mrYes);
}

// The previous runner is returned so that the caller can restore it; an empty function brings
// ShowModal back.
TFactSettingsRunner SetFactSettingsRunner(TFactSettingsRunner runner) {
  TFactSettingsRunner previous = std::move(gFactRunner);
  gFactRunner = std::move(runner);
  return previous;
}

bool ExecuteFactorySettingsDialog() {
  // The form has no owner, so the unique_ptr frees it, also when the runner throws.
  std::unique_ptr<TFactSettingsForm> form(new TFactSettingsForm(nullptr));
  form->SetHelpContext(kFactSettingsHelpContext);
  const int32_t result = gFactRunner ? gFactRunner(*form) : form->ShowModal();
  return result == mrYes;
}

}  // namespace qv
