// "Check for Updates" (command 101210, and the main window's close when the monthly reminder
// is due): the description file from the update host, what changed in the newer releases,
// and on request the new setup downloaded on a worker thread with a progress bar. The
// downloaded file is never run: it is saved in the user's download folder, the user is told
// where, and it is opened with the desktop's program for its type.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Download.h"
#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TMemo;
class TProgressBar;
class TUpdateDownloadThread;

inline constexpr int32_t kUpdateTimerId = 6;
inline constexpr uint32_t kUpdateTimerMs = 100;
inline constexpr const char* kNoUpdateAddressText =
    "No web address for checking for updates is set, so nothing was checked.";
inline constexpr const char* kLatestVersionText =
    "You are using the latest version of Quorvane.\r\rPlease try checking at a later date.";
inline constexpr const char* kBetaVersionText =
    "You are using the latest public version of Quorvane.\r\rBut a new beta version of Quorvane - %s - is "
    "available for download from our site.\r\rWould you like to visit the Betatesting page of the "
    "Quorvane site for information on this new beta version?";
inline constexpr const char* kAbortUpdateText = "Do you really want to abort updating Quorvane?";
inline constexpr const char* kUpdateSavedText =
    "The Quorvane update has been saved as \"%s\".\rIt will be opened now.";
inline constexpr const char* kSetupFileName = "Quorvane Word Processor Setup";

struct TUpdateCheckHooks {
  std::string Host;         // the update host ("" none: nothing is checked)
  std::string OwnVersion;   // default: the program's version
  std::function<void(const std::string& address)> FollowLink;  // default FollowLink
  std::function<void(const std::string& file)> OpenFile;       // default: the desktop opens it
  std::function<std::string()> DownloadFolder;                 // default: the user's downloads
  std::function<int32_t()> Today;                              // default: today's day number
};

// The local name of the setup: the last part of its path on the host when that is a plain
// file name (letters, digits, ".", "-", "_", not beginning with "."), else kSetupFileName;
// " (2)", " (3)" ... before the extension while the folder has such a file.
std::string UpdateTargetFile(const std::string& folder, const std::string& updateUrl);

// Shows the reminder's logo (the JPEG resource "REMINDERLOGO") turned a quarter and scaled to
// fit the image's bounds; nothing when the resource is missing.
void LoadUpdateLogo(TImage& image);

class TCheckUpdateForm : public TFormEx {
 public:
  TCheckUpdateForm(TComponent* owner, TUpdateCheckHooks hooks);
  ~TCheckUpdateForm() override;

  TImage* LogoImg = nullptr;
  TLabel* IntroLbl = nullptr;
  TCheckBox* AutoCheckChkBx = nullptr;
  TLabel* NewVerFoundLbl = nullptr;
  TMemo* DetailsMemo = nullptr;
  TLabel* UpdtPromptLbl = nullptr;
  TLabel* PreparingLbl = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TButton* ContinueBtn = nullptr;
  TButton* MoreDetailsBtn = nullptr;
  TButton* UpdtBtn = nullptr;
  TButton* CloseBtn = nullptr;

  void ContinueBtnClick();
  void MoreDetailsBtnClick();
  void UpdtBtnClick();
  // The 100 ms timer's work: a waiting question, the progress, the end of the download.
  void TimerTick();

  // The local setup file ("" before Update).
  const std::string& SetupFile() const { return setupFile_; }
  const TUpdateCheckHooks& Hooks() const { return hooks_; }
  // The contacting window while the description file downloads (nullptr otherwise).
  TForm* ContactingForm() const { return contacting_; }
  bool Downloading() const { return thread_ != nullptr; }

 protected:
  void WndProc(TMessageRecord& message) override;

 private:
  void CloseQueryHandler(bool& canClose);
  // Ends the download thread: stopped first unless it finished; the status back to 0.
  void EndThread(bool stop);
  void ShowContacting(bool show);

  TUpdateCheckHooks hooks_;
  std::string updateUrl_;
  std::string setupFile_;
  TUpdateDownloadThread* thread_ = nullptr;
  TForm* contacting_ = nullptr;
  bool closeWithoutAsking_ = true;
};

// Shows the dialog modally (with no update host it says so instead and nothing is checked)
// and stores today's day number as the last check.
void RunUpdateCheck(TUpdateCheckHooks hooks);
// The main window's close: runs the check when the reminder is due.
bool IsProgramUpdateCheckDue(const TUpdateCheckHooks& hooks);
void RunUpdateCheckWhenDue(TUpdateCheckHooks hooks);

}  // namespace qv
