#include "dialogs/CheckUpdateForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "dialogs/DialogParts.h"
#include "foundation/DateTime.h"
#include "foundation/EventSounds.h"
#include "foundation/FileUtils.h"
#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/FormatText.h"
#include "foundation/JpegImage.h"
#include "foundation/ResourcePictures.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Threads.h"
#include "foundation/Version.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "framework/RangeControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "platform/shell/Shell.h"
#include "platform/window/Window.h"
#include "services/UpdateCheck.h"

namespace qv {

// The setup's download on a worker thread: its questions reach the user-interface thread
// through Synchronize; its progress is read by the dialog's timer.
class TUpdateDownloadThread : public TThread, public IDownloadProgress {
 public:
  explicit TUpdateDownloadThread(TDownloadRequest request) : TThread(false), request_(std::move(request)) {
    FreeOnTerminate = false;
    request_.Progress = this;
  }
  std::atomic<int64_t> Maximum{0};
  std::atomic<int64_t> Position{0};
  std::atomic<bool> Succeeded{false};

  void ProgressStart(int64_t maximum) override { Maximum = maximum; }
  void ProgressPosition(int64_t position) override { Position = position; }

 protected:
  void Execute() override {
    SetDownloadSynchronizer([this](const std::function<void()>& method) { Synchronize(method); });
    Succeeded = DownloadFile(request_).Ok;
    SetDownloadSynchronizer({});
  }

 private:
  TDownloadRequest request_;
};

namespace {

constexpr int32_t kUpdateIntroTop = 12;

std::string UpdateLabelText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

// A label of several lines: its size kept (the text wraps inside it), each lone CR a line
// break.
TLabel* PlaceUpdateLabel(TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height,
                         const std::string& text = {}) {
  auto* label = new TLabel(parent);
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  label->SetParent(parent);
  if (!text.empty()) label->SetCaption(UpdateLabelText(text));
  return label;
}

bool IsPlainSetupName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

bool UpdatePathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string UpdateTargetFile(const std::string& folder, const std::string& updateUrl) {
  std::string name = updateUrl.substr(updateUrl.rfind('/') == std::string::npos ? 0 : updateUrl.rfind('/') + 1);
  const size_t query = name.find_first_of("?#;");
  if (query != std::string::npos) name.resize(query);
  if (!IsPlainSetupName(name)) name = kSetupFileName;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  std::string path = folder + name;
  for (int n = 2; UpdatePathExists(path) && n < 1000; ++n) path = folder + stem + " (" + std::to_string(n) + ")" + ext;
  return path;
}

void LoadUpdateLogo(TImage& image) {
  TJPEGImage jpeg;
  LoadJpegResource("REMINDERLOGO", jpeg);
  if (jpeg.IsEmpty() || !jpeg.Bitmap() || image.Width() <= 0 || image.Height() <= 0) return;
  auto turned = std::make_unique<TBitmap>();
  turned->Assign(jpeg.Bitmap());
  turned->ApplyPixelFormat(pf24bit);
  RotateBitmap90(turned);
  const double k = std::min(static_cast<double>(image.Width()) / std::max(1, turned->WidthValue()),
                            static_cast<double>(image.Height()) / std::max(1, turned->HeightValue()));
  const int32_t w = std::max(1, static_cast<int32_t>(turned->WidthValue() * k + 0.5));
  const int32_t h = std::max(1, static_cast<int32_t>(turned->HeightValue() * k + 0.5));
  std::unique_ptr<TBitmap> fitted = turned->ResizedCopy(w, h, true);
  image.SetCenter(true);
  image.Picture().SetGraphic(fitted.get());
}

TCheckUpdateForm::TCheckUpdateForm(TComponent* owner, TUpdateCheckHooks hooks)
    : TFormEx(owner), hooks_(std::move(hooks)) {
  if (hooks_.OwnVersion.empty()) hooks_.OwnVersion = kProgramVersion;
  SetCaption("Check for Updates");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetClientSize(447, 280);
  SetPosition(poScreenCenter);

  // The logo's column: the reminder's logo laid on its side, scaled to fit.
  LogoImg = PlaceControl<TImage>(this, this, 8, 10, 60, 260);
  LoadUpdateLogo(*LogoImg);
  IntroLbl = PlaceUpdateLabel(this, 80, kUpdateIntroTop, 358, 170,
                                  "When you press the Continue button below, Quorvane will attempt to connect to our "
                                  "Web server to check for newer releases of Quorvane.\r\r\r\rClick Continue to check "
                                  "for updates now,\ror click Close if you do not wish to do the checking at present.");
  AutoCheckChkBx = PlaceControl<TCheckBox>(this, this, 80, 200, 358, 17,
                                           "&Remind me to check for updates on a monthly basis");
  AutoCheckChkBx->Font().ApplyStyleBits(fsBold);
  AutoCheckChkBx->SetChecked(Options().Internal.ChkForUpdts);
  NewVerFoundLbl = PlaceUpdateLabel(this, 80, kUpdateIntroTop, 358, 44);
  NewVerFoundLbl->Font().ApplyStyleBits(fsBold);
  NewVerFoundLbl->SetVisible(false);
  DetailsMemo = PlaceControl<TMemo>(this, this, 80, 60, 358, 150);
  DetailsMemo->SetReadOnly(true);
  DetailsMemo->SetScrollBars(ssVertical);
  DetailsMemo->SetVisible(false);
  UpdtPromptLbl = PlaceUpdateLabel(this, 80, 218, 358, 17, "Click Update to continue.");
  UpdtPromptLbl->SetVisible(false);
  PreparingLbl = PlaceUpdateLabel(this, 80, 100, 358, 17, "Preparing the Quorvane update. Please wait...");
  PreparingLbl->SetAlignment(taCenter);
  PreparingLbl->SetVisible(false);
  ProgressBar = PlaceControl<TProgressBar>(this, this, 80, 124, 358, 16);
  ProgressBar->SetVisible(false);

  ContinueBtn = PlaceControl<TButton>(this, this, 196, 246, 80, 24, "Continue >");
  ContinueBtn->SetDefault(true);
  MoreDetailsBtn = PlaceControl<TButton>(this, this, 80, 246, 100, 24, "More Details...");
  MoreDetailsBtn->SetVisible(false);
  UpdtBtn = PlaceControl<TButton>(this, this, 276, 246, 80, 24, "Update >");
  UpdtBtn->SetVisible(false);
  CloseBtn = PlaceControl<TButton>(this, this, 358, 246, 80, 24, "Close");
  CloseBtn->SetCancel(true);
  CloseBtn->SetModalResult(mrCancel);

  ContinueBtn->OnClick = [this](TControl*) { ContinueBtnClick(); };
  MoreDetailsBtn->OnClick = [this](TControl*) { MoreDetailsBtnClick(); };
  UpdtBtn->OnClick = [this](TControl*) { UpdtBtnClick(); };
  OnCloseQuery = [this](TControl*, bool& canClose) { CloseQueryHandler(canClose); };
  SetActiveControl(ContinueBtn);
}

TCheckUpdateForm::~TCheckUpdateForm() {
  if (HandleAllocated()) KillTimer(kUpdateTimerId);
  EndThread(true);
  ShowContacting(false);
  Options().Internal.ChkForUpdts = AutoCheckChkBx->Checked();
}

void TCheckUpdateForm::ShowContacting(bool show) {
  if (!show) {
    delete contacting_;
    contacting_ = nullptr;
    return;
  }
  if (contacting_) return;
  contacting_ = new TForm(nullptr);
  contacting_->SetCaption(GetCaption());
  contacting_->SetBorderStyle(bsToolWindow);
  contacting_->SetBorderIcons(0);
  contacting_->SetPosition(poScreenCenter);
  auto* text = PlaceControl<TLabel>(contacting_, contacting_, 15, 15, 300, 17,
                                    FormatText("Contacting remote host %s. Please wait...", {hooks_.Host}));
  contacting_->SetClientSize(text->Width() + 30, text->Height() + 30);
  // The user cannot close it: it goes when the description file has arrived.
  contacting_->OnCloseQuery = [](TControl*, bool& canClose) { canClose = false; };
  contacting_->Show();
  contacting_->Update();
}

void TCheckUpdateForm::ContinueBtnClick() {
  CloseBtn->SetCaption("Cancel");
  ShowContacting(true);
  if (TApp* app = Application()) app->ProcessMessages();
  TDownloadRequest request;
  request.Host = hooks_.Host;
  request.Path = kUpdateDescriptionPath;
  request.Options = 0;
  request.MaxBytes = static_cast<int64_t>(kMaxUpdateDescriptionBytes);
  request.TargetFile = CreateUniqueTempFile(".txt");
  const bool fetched = !request.TargetFile.empty() && DownloadFile(request).Ok;
  ShowContacting(false);
  std::string bytes;
  if (fetched) ReadRegularFile(request.TargetFile, kMaxUpdateDescriptionBytes + 1, bytes);
  if (!request.TargetFile.empty()) ::unlink(request.TargetFile.c_str());
  if (!fetched) {
    SetModalResult(mrCancel);
    return;
  }
  const TUpdateDescription d = ReadUpdateDescription(bytes, hooks_.OwnVersion);
  if (d.BadDate) return;  // the check ends; the dialog stays
  updateUrl_ = d.UpdateUrl;
  if (!d.NewestVersion.empty()) {
    IntroLbl->SetVisible(false);
    AutoCheckChkBx->SetVisible(false);
    ContinueBtn->SetVisible(false);
    NewVerFoundLbl->SetCaption(UpdateLabelText(FormatText(
        "Version %s of Quorvane is available.\rCompared to your current version of Quorvane, this latest "
        "version of Quorvane contains the following changes:",
        {d.NewestVersion})));
    NewVerFoundLbl->SetVisible(true);
    // The announcement as high as its lines in the bold font; the changes below it keep
    // their bottom.
    const int32_t announced =
        std::max(NewVerFoundLbl->Height(), CaptionNeedHeight(NewVerFoundLbl, NewVerFoundLbl->Width()));
    NewVerFoundLbl->SetHeight(announced);
    const int32_t changesTop = NewVerFoundLbl->Top() + announced + 4;
    const int32_t changesBottom = DetailsMemo->Top() + DetailsMemo->Height();
    DetailsMemo->SetBounds(DetailsMemo->Left(), changesTop, DetailsMemo->Width(),
                           std::max(40, changesBottom - changesTop));
    DetailsMemo->SetCaption(d.Changes);
    DetailsMemo->SetVisible(true);
    UpdtPromptLbl->SetVisible(true);
    MoreDetailsBtn->SetVisible(true);
    ContinueBtn->SetDefault(false);
    UpdtBtn->SetDefault(true);
    UpdtBtn->SetVisible(true);
    UpdtBtn->SetEnabled(!updateUrl_.empty());
    if (UpdtBtn->Enabled()) SetActiveControl(UpdtBtn);
    PlayEventSound(1002);
    return;
  }
  if (!d.BetaVersion.empty() && VersionTextToNumber(d.BetaVersion) >= kFirstBetaVersionNumber) {
    if (ShowMessageBox(FormatText(kBetaVersionText, {d.BetaVersion}), mkConfirmation, kButtonsYesNo) == mrYes &&
        !d.BetaUrl.empty()) {
      if (hooks_.FollowLink) hooks_.FollowLink(d.BetaUrl); else FollowLink(d.BetaUrl);
    }
  } else {
    ShowInformation(kLatestVersionText);
  }
  SetModalResult(mrOk);
}

void TCheckUpdateForm::MoreDetailsBtnClick() {
  const std::string address = "https://" + hooks_.Host + ReleaseNotesPath(hooks_.OwnVersion);
  if (hooks_.FollowLink) hooks_.FollowLink(address); else FollowLink(address);
}

void TCheckUpdateForm::UpdtBtnClick() {
  if (thread_ || updateUrl_.empty()) return;
  NewVerFoundLbl->SetVisible(false);
  DetailsMemo->SetVisible(false);
  UpdtPromptLbl->SetVisible(false);
  MoreDetailsBtn->SetVisible(false);
  UpdtBtn->SetEnabled(false);
  PreparingLbl->SetVisible(true);
  ProgressBar->SetVisible(true);
  closeWithoutAsking_ = false;
  const std::string folder = hooks_.DownloadFolder ? hooks_.DownloadFolder() : UserDownloadFolder();
  ForceFolders(folder);
  setupFile_ = UpdateTargetFile(folder, updateUrl_);
  TDownloadRequest request;
  request.Host = hooks_.Host;
  request.Path = updateUrl_;
  request.TargetFile = setupFile_;
  request.Options = doProgressBar;
  request.MaxBytes = int64_t{1} << 30;
  DownloadThreadStatus().State = dsDownloading;
  thread_ = TThread::NewThread<TUpdateDownloadThread>(request);
  SetTimer(kUpdateTimerId, kUpdateTimerMs);
}

void TCheckUpdateForm::TimerTick() {
  if (!thread_) return;
  TDownloadThreadStatus& status = DownloadThreadStatus();
  ServeDownloadQuestion();
  const int64_t maximum = thread_->Maximum.load();
  ProgressBar->SetRange(0, static_cast<int32_t>(std::min<int64_t>(maximum, 0x7FFFFFFF)));
  ProgressBar->SetPosition(static_cast<int32_t>(std::min<int64_t>(thread_->Position.load(), 0x7FFFFFFF)));
  if (!thread_->Finished()) return;
  const bool ok = thread_->Succeeded.load() && status.State.load() == dsFinished;
  EndThread(false);
  closeWithoutAsking_ = true;
  if (!ok) {
    SetModalResult(mrCancel);
    return;
  }
  SetModalResult(mrOk);
  // Nothing downloaded runs here: the user is told where the file is and the desktop opens it.
  ShowMessageBox(FormatText(kUpdateSavedText, {setupFile_}), mkInformation, kButtonsOK);
  if (hooks_.OpenFile)
    hooks_.OpenFile(setupFile_);
  else
    shell::Shell().Open(setupFile_, [](int32_t) {});
}

void TCheckUpdateForm::EndThread(bool stop) {
  if (!thread_) return;
  if (stop && !thread_->Finished()) DownloadThreadStatus().State = dsFinished;
  thread_->WaitFor();
  delete thread_;
  thread_ = nullptr;
  DownloadThreadStatus().State = dsIdle;
}

void TCheckUpdateForm::CloseQueryHandler(bool& canClose) {
  canClose = true;
  if (!thread_ || closeWithoutAsking_) return;
  TDownloadThreadStatus& status = DownloadThreadStatus();
  uint8_t expected = dsDownloading;
  const bool paused = status.State.compare_exchange_strong(expected, dsPaused);
  if (ShowMessageBox(kAbortUpdateText, mkConfirmation, kButtonsYesNo) != mrYes) {
    if (paused) status.State = dsDownloading;
    canClose = false;
    SetModalResult(mrNone);
    return;
  }
  EndThread(true);
  closeWithoutAsking_ = true;
}

void TCheckUpdateForm::WndProc(TMessageRecord& message) {
  if (message.Msg == win::WM_TIMER && message.WParam == kUpdateTimerId) {
    TimerTick();
    return;
  }
  TFormEx::WndProc(message);
}

namespace {

int32_t UpdateToday(const TUpdateCheckHooks& hooks) {
  return hooks.Today ? hooks.Today() : DayNumber(CurrentDate());
}

}  // namespace

void RunUpdateCheck(TUpdateCheckHooks hooks) {
  if (hooks.Host.empty()) {
    ShowInformation(kNoUpdateAddressText);
    return;
  }
  const int32_t today = UpdateToday(hooks);
  {
    TCheckUpdateForm form(nullptr, std::move(hooks));
    form.ShowModal();
  }
  Options().Internal.LastChkForUpd = today;
}

bool IsProgramUpdateCheckDue(const TUpdateCheckHooks& hooks) {
  return IsUpdateCheckDue(Options().Internal.ChkForUpdts, Options().Internal.LastChkForUpd, UpdateToday(hooks),
                          !hooks.Host.empty(), Downloader() != nullptr);
}

void RunUpdateCheckWhenDue(TUpdateCheckHooks hooks) {
  if (IsProgramUpdateCheckDue(hooks)) RunUpdateCheck(std::move(hooks));
}

}  // namespace qv
