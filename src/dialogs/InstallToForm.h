// The install-to dialog (command 660): an intro page, a destination page with the drive and
// folder controls, and the copy with its progress. From a fixed drive it makes a portable
// copy on a removable drive; from a removable drive (portable mode) it installs a copy for
// this user: under the home folder by default, with the user's own ".desktop" shortcuts, an
// uninstall entry in the program's registry store and an "Install.log" of the files this run
// wrote; the installed copy then takes the settings by a run of its own. The rules are
// services/InstallTo.h's; the worker thread copies while the dialog's timers show progress
// and serve its questions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/DriveControls.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/RangeControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "services/InstallTo.h"

namespace qv {

// What the dialog needs from the program around it.
struct TInstallToHooks {
  std::string ProgramFile;     // the running program's file
  std::string DocumentsData;   // the computer's documents data folder, with "/"
  std::string ProgramsFolder;  // the per-user programs folder, with "/"
  // Writes the current settings to a new ini file for the copy (toPC: paths on the
  // removable drive written out in full); its path, empty on failure.
  std::function<std::string(bool toPC)> WriteSettings;
  // Starts the installed program so that it loads the settings from the ini file, keeps
  // them in the registry store and ends.
  std::function<void(const std::string& program, const std::string& ini)> StartInstalled;
  // Shows a folder in the desktop's file manager.
  std::function<void(const std::string& folder)> OpenFolder;
};
// The running program's: ProgramPath, the documents data folder (in portable mode the one an
// installed copy uses), PerUserProgramsFolder, the options
// holder's ini writer, shell::Shell().Run and Open.
TInstallToHooks DefaultInstallToHooks();

inline constexpr uintptr_t kInstallCopyTimer = 1;   // 50 ms while copying
inline constexpr uintptr_t kInstallDriveTimer = 2;  // 1000 ms on the destination page

class TInstallToForm : public TStdDlgForm {
 public:
  TInstallToForm(TComponent* owner, bool toPC, TInstallToHooks hooks);
  ~TInstallToForm() override;

  TBevel* OuterBvl = nullptr;
  TBevel* InnerBvl = nullptr;
  TPaintBox* Img = nullptr;
  TLabel* IntroLbl = nullptr;
  TLabel* DestLbl = nullptr;
  TDriveComboBox* DestDirCmbBx = nullptr;
  TEdit* DestDirEdt = nullptr;
  TDirectoryListBox* DestDirLstBx = nullptr;
  TLabel* PSLbl = nullptr;
  TLabel* ProgressLbl = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TButton* NextBtn = nullptr;

  const bool ToPC;
  TInstallToHooks Hooks;
  std::string Destination;  // normalised, without a trailing "/"
  TInstallCopyJob Job;
  TInstallThread* Thread = nullptr;
  bool AbortConfirmed = false;

  TButton* InstallBtn() const;
  // "Next >": the destination page.
  void NextClick();
  // The destination controls, or the prompt to connect a removable drive.
  void ShowDestination();
  // The folder text through the destination rule, into the edit.
  void NormalizeDestination();
  // "Install": false when the dialog stays (the folder could not be made).
  bool Install();
  // The timers' steps (tests call them directly).
  void CopyTick();
  void DriveTick();
  // The close query while copying: asks before aborting.
  void InstallCloseQuery(bool& canClose);
  void DlgButtonClick(TControl* sender) override;
  void WndProc(TMessageRecord& message) override;

 private:
  void PaintPicture(TControl* sender);
  void FinishToPC();
  void StopThread();
  std::string settingsIni_;
};

// Runs the dialog in the direction of the running copy (portable mode: to the PC). 1 when a
// copy was installed, 0 otherwise; it never asks to close the program.
int32_t ExecuteInstallToDialog(bool toPC, const TInstallToHooks& hooks);
int32_t ExecuteInstallToDialog();

}  // namespace qv
