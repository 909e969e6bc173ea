// "Check for Updates" on a scripted downloader: the description's outcomes, the download of
// the setup on a worker thread with its questions, the abort question and the saved file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "dialogs/CheckUpdateForm.h"
#include "DialogsTestSupport.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/EventSounds.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"
#include "framework/EditControls.h"
#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "framework/RangeControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "platform/threads/SyncQueue.h"
#include "services/UpdateCheck.h"
#include "TestSupport/TempDir.h"

namespace qv::test {
namespace {

// Runs the update dialog against a scripted server, so no network is used. Continue fetches a
// description such as this one, from which the form picks the releases newer than the program's
// own 3.2.9.0. Update then downloads the setup on a worker thread, which shares the state in
// DownloadThreadStatus with the form. Most tests have no modal loop, so they call Tick to run the
// timer and the calls the worker has queued. The releases stand here oldest first, the reverse of
// the order shown, and the last part of Update_URL becomes the name of the saved file.
const char* const kThreeReleases =
    "[General]\r\nUpdate_Count=3\r\nUpdate_URL=/download/quorvane-setup.bin\r\n\r\n"
    "[Update_1]\r\nVersion=3.2.8.0\r\nRelease_Date=20240101\r\nDetails=old\r\n\r\n"
    "[Update_2]\r\nVersion=3.3.0.0\r\nRelease_Date=20250301\r\nDetails=New things\r\n\r\n"
    "[Update_3]\r\nVersion=3.3.1.0\r\nRelease_Date=20250415\r\nDetails=Fixes";

// The description from a script; the setup on the worker thread, held until let go.
class TUpdateServer : public IDownloader {
 public:
  // Without a value the description cannot be fetched, which plays the unreachable server.
  std::optional<std::string> Description;
  // These three are shared between the test and the worker thread and are therefore atomic.
  // WorkerAnswer stays at -1 until the worker's question has been answered.
  std::atomic<bool> LetGo{false};
  std::atomic<bool> AskFirst{false};
  std::atomic<int32_t> WorkerAnswer{-1};
  // Guards Requests, which is extended both for the description and by the worker thread.
  std::mutex Lock;
  std::vector<TDownloadRequest> Requests;

  // Called for both downloads and tells them apart by the path. The description is written and
  // returned at once, while the setup waits until the test lets go or the form aborts.
  TDownloadResult Download(const TDownloadRequest& r) override {
    {
      // The lock lasts only for this block. Held any longer, it would stay locked through the
      // whole waiting time of the setup.
      std::lock_guard<std::mutex> hold(Lock);
      Requests.push_back(r);
    }
    if (r.Path == kUpdateDescriptionPath) {
      if (!Description) return {};
      return {WriteTextFile(r.TargetFile, *Description), false};
    }
    if (r.Progress) r.Progress->ProgressStart(5);
    // Holds up the worker until the main thread has shown the box and returned the answer, so the
    // test has to keep ticking in the meantime.
    if (AskFirst) WorkerAnswer = ThreadSafeMessageBox("Worker question", mkError, kButtonsRetryCancel);
    while (!LetGo) {
      // Asked on every round, so an abort takes effect within about a millisecond. The worker then
      // reports failure and returns before anything has been written.
      if (!DownloadMayGoOn()) {
        DownloadThreadStatus().State = dsFailed;
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (r.Progress) r.Progress->ProgressPosition(5);
    WriteTextFile(r.TargetFile, "SETUP");
    uint8_t expected = dsDownloading;
    // Only a download still in progress becomes finished. If the form has changed the state in the
    // meantime, for instance by aborting, the exchange fails and that state is kept, where a plain
    // assignment would overwrite it.
    DownloadThreadStatus().State.compare_exchange_strong(expected, dsFinished);
    return {true, false};
  }
};

// Takes the place of the sound player and notes the event numbers, so the tests make no noise.
class TSoundsHeard : public IEventSounds {
 public:
  std::vector<int32_t> Played;
  void Play(int32_t event) override { Played.push_back(event); }
};

class CheckUpdateFormTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    const char* home = std::getenv("QV_HOME");
    // The value is copied, because the pointer from getenv may become invalid with the setenv that
    // follows. The optional keeps a variable that was not set apart from an empty one, and
    // TearDown restores either state.
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    // Called after QV_HOME has been changed, and TearDown keeps the same order: first the
    // variable, then the folders worked out anew.
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    previousDownloader_ = SetDownloader(&server_);
    previousSounds_ = SetEventSounds(&sounds_);
    hooks_.Host = "updates.test";
    // Links and files that the dialog would open are only written down, so no browser or other
    // program is started.
    hooks_.FollowLink = [this](const std::string& a) { followed_.push_back(a); };
    hooks_.OpenFile = [this](const std::string& f) { opened_.push_back(f); };
    hooks_.DownloadFolder = [this] { return dir_.Path("downloads/"); };
    // A fixed day number, so that the dates stored and the check for being due do not depend on
    // the clock.
    hooks_.Today = [] { return 70000; };
    ForceFolders(dir_.Path("downloads"));
  }
  void TearDown() override {
    // The download state is global to the process. Set back to idle, it cannot make the next
    // test's form believe that a download is running.
    DownloadThreadStatus().State = dsIdle;
    SetEventSounds(previousSounds_);
    SetDownloader(previousDownloader_);
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
    DialogFixture::TearDown();
  }
  // What the modal loop does while the form is up: the timer and the workers' calls.
  static void Tick(TCheckUpdateForm& form) {
    form.TimerTick();
    // Runs the calls that workers have handed to the main thread. Without it a worker waiting for
    // its message box would never get an answer.
    if (std::shared_ptr<TSyncQueue> queue = CurrentSyncQueue()) queue->Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TickUntilEnded(TCheckUpdateForm& form) {
    // At most 5000 rounds of at least a millisecond each, so a download that hangs makes the
    // checks fail instead of blocking the test run.
    for (int i = 0; i < 5000 && form.Downloading(); ++i) Tick(form);
  }

  TTestDir dir_;
  TUpdateServer server_;
  TSoundsHeard sounds_;
  IDownloader* previousDownloader_ = nullptr;
  IEventSounds* previousSounds_ = nullptr;
  std::optional<std::string> savedHome_;
  TUpdateCheckHooks hooks_;
  std::vector<std::string> followed_, opened_;
};

TEST_F(CheckUpdateFormTest, NewerReleasesAreShownNewestFirst) {
  server_.Description = kThreeReleases;
  TCheckUpdateForm form(nullptr, hooks_);
  form.ContinueBtnClick();
  // One request only, for the description. The setup is not fetched before the Update button is
  // clicked.
  ASSERT_EQ(server_.Requests.size(), 1u);
  EXPECT_EQ(server_.Requests[0].Host, "updates.test");
  EXPECT_EQ(server_.Requests[0].Options, 0u);
  EXPECT_FALSE(server_.Requests[0].PlainHttp);
  EXPECT_NE(access(server_.Requests[0].TargetFile.c_str(), F_OK), 0);  // the temporary file went
  // The small form shown while contacting the server must be gone when the click returns.
  EXPECT_EQ(form.ContactingForm(), nullptr);
  EXPECT_TRUE(form.NewVerFoundLbl->Visible());
  // rfind with position 0 tests whether the caption begins with this text.
  EXPECT_EQ(form.NewVerFoundLbl->GetCaption().rfind("Version 3.3.1.0 of Quorvane is available.", 0), 0u);
  const std::string changes = form.DetailsMemo->GetCaption();
  EXPECT_LT(changes.find("Version 3.3.1.0"), changes.find("Version 3.3.0.0"));
  EXPECT_EQ(changes.find("3.2.8.0"), std::string::npos);
  EXPECT_FALSE(form.IntroLbl->Visible());
  EXPECT_FALSE(form.ContinueBtn->Visible());
  EXPECT_TRUE(form.UpdtBtn->Visible());
  EXPECT_TRUE(form.MoreDetailsBtn->Visible());
  EXPECT_EQ(form.CloseBtn->GetCaption(), "Cancel");
  EXPECT_EQ(sounds_.Played, std::vector<int32_t>{1002});
  // The form stays open, as the user still has to choose between updating and cancelling.
  EXPECT_EQ(form.ModalResult(), mrNone);
  form.MoreDetailsBtnClick();
  // The link carries the version that is running, not the new one.
  EXPECT_EQ(followed_, std::vector<std::string>{"https://updates.test/en/news/release_notes.php?v=3.2.9.0"});
}

TEST_F(CheckUpdateFormTest, NoNewerReleaseEndsWithTheBetaOrTheLatestVersionMessage) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Description;
    std::vector<int32_t> Answers;
    std::vector<std::string> Boxes;
    std::vector<std::string> Followed;
    int32_t Result;
  };
  const std::string beta = FormatText(kBetaVersionText, {"3.2.9.1"});
  // The rows differ in the description served. Both answers to the beta question end with mrOk,
  // but only Yes follows the link. An unreachable server gives mrCancel and nothing in boxes_, and
  // the invalid date leaves the result at mrNone.
  const TCase cases[] = {
      {"beta, Yes", "[General]\r\nBeta_Version=3.2.9.1\r\nBeta_URL=https://beta.test/", {mrYes}, {beta},
       {"https://beta.test/"}, mrOk},
      {"beta, No", "[General]\r\nBeta_Version=3.2.9.1\r\nBeta_URL=https://beta.test/", {mrNo}, {beta}, {}, mrOk},
      {"no beta", "[General]\r\nUpdate_Count=0", {}, {kLatestVersionText}, {}, mrOk},
      {"unreachable", std::nullopt, {}, {}, {}, mrCancel},
      // A release date that is not a date ends the check quietly; the dialog stays.
      {"bad date", "[General]\r\nUpdate_Count=1\r\n\r\n[Update_1]\r\nVersion=4.0\r\nRelease_Date=7", {}, {}, {},
       mrNone},
  };
  for (const TCase& c : cases) {
    server_.Description = c.Description;
    // The recorded texts, links and answers belong to the fixture and would otherwise carry over
    // into the next case. The form is new for each case.
    boxes_.Texts.clear();
    boxes_.Answers.assign(c.Answers.begin(), c.Answers.end());
    followed_.clear();
    TCheckUpdateForm form(nullptr, hooks_);
    form.ContinueBtnClick();
    EXPECT_EQ(boxes_.Texts, c.Boxes) << c.Name;
    EXPECT_EQ(followed_, c.Followed) << c.Name;
    EXPECT_EQ(form.ModalResult(), c.Result) << c.Name;
    EXPECT_FALSE(form.UpdtBtn->Visible()) << c.Name;
  }
}

// The worker's question is served by the timer; closing asks about aborting, No lets the
// download go on; at the end the file is in the download folder and opened, never run.
TEST_F(CheckUpdateFormTest, TheSetupDownloadsOnAWorkerAndIsSavedForTheUser) {
  server_.Description = kThreeReleases;
  server_.AskFirst = true;
  ::close(::creat(dir_.Path("downloads/quorvane-setup.bin").c_str(), 0600));  // the user's own file stays
  TCheckUpdateForm form(nullptr, hooks_);
  form.ContinueBtnClick();
  // Used up in the order of the questions: Retry for the worker's box, No for the question about
  // aborting.
  boxes_.Answers = {mrRetry, mrNo};
  form.UpdtBtnClick();
  EXPECT_TRUE(form.Downloading());
  EXPECT_TRUE(form.ProgressBar->Visible());
  EXPECT_FALSE(form.UpdtBtn->Enabled());
  // The name is settled as soon as the download starts. As quorvane-setup.bin is taken by the
  // user's file, the number goes in front of the extension.
  EXPECT_EQ(form.SetupFile(), dir_.Path("downloads/quorvane-setup (2).bin"));
  // Waits for the answer to arrive in the worker. Only then is the first scripted answer used up,
  // so that No is sure to meet the abort question.
  for (int i = 0; i < 5000 && server_.WorkerAnswer == -1; ++i) Tick(form);
  EXPECT_EQ(server_.WorkerAnswer.load(), mrRetry);
  // Starts as true so that the check below proves the handler refused the closing.
  bool canClose = true;
  form.OnCloseQuery(&form, canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(DownloadThreadStatus().State.load(), dsDownloading);
  // Until now the worker could not finish, which is what made the checks on the running download
  // reliable.
  server_.LetGo = true;
  TickUntilEnded(form);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{"Worker question", kAbortUpdateText,
                                                    FormatText(kUpdateSavedText, {form.SetupFile()})}));
  EXPECT_EQ(opened_, std::vector<std::string>{form.SetupFile()});
  EXPECT_EQ(ReadFile(form.SetupFile()), "SETUP");
  EXPECT_EQ(form.ProgressBar->Position(), 5);
  // Once the result has been dealt with, the form sets the finished state back to idle, ready for
  // another download.
  EXPECT_EQ(DownloadThreadStatus().State.load(), dsIdle);
  // With no download running the same handler allows closing and asks nothing, as the list of
  // texts was complete before.
  canClose = false;
  form.OnCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
}

TEST_F(CheckUpdateFormTest, AbortingStopsTheDownloadAndLeavesNoFile) {
  server_.Description = kThreeReleases;
  TCheckUpdateForm form(nullptr, hooks_);
  form.ContinueBtnClick();
  form.UpdtBtnClick();
  // LetGo stays false in this test, so the worker can end in no other way than through the abort.
  boxes_.Answers = {mrYes};
  bool canClose = false;
  form.OnCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  // Checked without a single tick in between: when the handler returns, the download has already
  // ended and the state is idle.
  EXPECT_FALSE(form.Downloading());
  EXPECT_EQ(DownloadThreadStatus().State.load(), dsIdle);
  // ReadFile returns this marker for a file that does not exist, so no partial setup was left
  // behind.
  EXPECT_EQ(ReadFile(form.SetupFile()), "<missing>");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(CheckUpdateFormTest, TheLogoStandsOnItsSideInItsColumn) {
  auto form = std::make_unique<TCheckUpdateForm>(nullptr, hooks_);
  ASSERT_NE(form->LogoImg, nullptr);
  TGraphic* logo = form->LogoImg->Picture().Graphic();
  ASSERT_NE(logo, nullptr) << "no logo picture";
  ASSERT_FALSE(logo->IsEmpty());
  // Turned a quarter: taller than wide, scaled to fit the 60 x 260 column.
  EXPECT_GT(logo->HeightValue(), 2 * logo->WidthValue());
  EXPECT_LE(logo->WidthValue(), form->LogoImg->Width());
  EXPECT_LE(logo->HeightValue(), form->LogoImg->Height());
  // Together with the two limits above this means the logo is as large as the column allows: it
  // touches the column in at least one direction.
  EXPECT_TRUE(logo->WidthValue() == form->LogoImg->Width() || logo->HeightValue() == form->LogoImg->Height());
  // A picture, not a blank.
  TBitmap& b = form->LogoImg->Picture().Bitmap();
  std::set<TColorRef> colours;
  // Every fourth pixel in both directions is enough to tell a picture from a plain area. The mask
  // drops the top byte, so that only the colour itself is counted.
  for (int32_t y = 0; y < b.HeightValue(); y += 4)
    for (int32_t x = 0; x < b.WidthValue(); x += 4) colours.insert(b.Canvas().PixelAt(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 8u);
}

TEST_F(CheckUpdateFormTest, WithoutAnUpdateHostNothingIsChecked) {
  Options().Internal.LastChkForUpd = 100;
  hooks_.Host.clear();
  RunUpdateCheck(hooks_);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kNoUpdateAddressText});
  EXPECT_TRUE(server_.Requests.empty());
  // A check that could not run must not count as done, or the next reminder would be put off.
  EXPECT_EQ(Options().Internal.LastChkForUpd, 100);
  // Due: the reminder ticked, 31 days, a host and a downloader.
  Options().Internal.ChkForUpdts = true;
  // 70000 is today according to the hook, so this is the day 69969. First everything but the host
  // is in place, then the host is added, and finally the reminder is switched off, so each result
  // rests on one condition.
  Options().Internal.LastChkForUpd = 70000 - 31;
  EXPECT_FALSE(IsProgramUpdateCheckDue(hooks_));  // no host
  hooks_.Host = "updates.test";
  EXPECT_TRUE(IsProgramUpdateCheckDue(hooks_));
  Options().Internal.ChkForUpdts = false;
  EXPECT_FALSE(IsProgramUpdateCheckDue(hooks_));
}

TEST_F(CheckUpdateFormTest, TheCheckRunsModallyAndRemembersTheDayAndTheReminder) {
  server_.Description = "[General]\r\nUpdate_Count=0";
  Options().Internal.ChkForUpdts = true;
  Options().Internal.LastChkForUpd = 1;
  // Runs while RunUpdateCheck has the form open. The form is created in there, so the script has
  // to look it up in the application's list.
  backend_->Script([this] {
    TCheckUpdateForm* form = nullptr;
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<TCheckUpdateForm*>(static_cast<TForm*>(forms.Get(i)))) form = f;
    ASSERT_NE(form, nullptr);
    form->AutoCheckChkBx->SetChecked(false);
    form->ContinueBtnClick();
    // WM_NULL does nothing by itself, but it wakes the message loop, which then notices the modal
    // result set by the click above and ends.
    win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
  });
  RunUpdateCheck(hooks_);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kLatestVersionText});
  // Today's number replaces the old value, and the unticked box has reached the options although
  // the dialog ended with a message and not with an update.
  EXPECT_EQ(Options().Internal.LastChkForUpd, 70000);
  EXPECT_FALSE(Options().Internal.ChkForUpdts);
}

TEST(UpdateTargetFile, PlainNamesOrTheSetupName) {
  TTestDir dir;
  const std::string folder = dir.Path() + "/";
  // The folders and the query after the question mark are cut off, and the plain name that remains
  // is used.
  EXPECT_EQ(UpdateTargetFile(folder, "/d/setup-1.2.bin?x=1"), folder + "setup-1.2.bin");
  // A name with a leading dot, a name with a space or semicolon and an empty name are all replaced
  // by the fixed setup name, so the server's address cannot put an arbitrary name into the
  // download folder.
  EXPECT_EQ(UpdateTargetFile(folder, "/d/.hidden"), folder + kSetupFileName);
  EXPECT_EQ(UpdateTargetFile(folder, "/d/a b;c"), folder + kSetupFileName);
  EXPECT_EQ(UpdateTargetFile(folder, "/"), folder + kSetupFileName);
  WriteFile(folder + kSetupFileName, "x");
  // An existing file is not overwritten: the first number tried is 2. The fixed name has no
  // extension, so the number goes at the end.
  EXPECT_EQ(UpdateTargetFile(folder, ""), folder + kSetupFileName + " (2)");
}

}  // namespace
}  // namespace qv::test
