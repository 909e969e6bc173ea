// The thesaurus bridge (loading the outside library, calling its entry point) and the
// spellchecker download offer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/ShellRecorder.h"
#include "TestSupport/TempDir.h"
#include "foundation/CodePages.h"
#include "foundation/Download.h"
#include "foundation/MessageBoxes.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/SpellcheckOffer.h"
#include "proofing/Thesaurus.h"

namespace qv::test {
namespace {

// ---- The thesaurus bridge ----

struct TThesaurusCall {
  std::string Word;
  int32_t MayReplace = 0;
  uint32_t Owner = 0;
};
std::vector<TThesaurusCall> gThesaurusCalls;
const char* gThesaurusAnswer = nullptr;

int32_t StandInThesaurusEntry(const char* word, char* result, int32_t mayReplace, uint32_t owner) {
  gThesaurusCalls.push_back({word, mayReplace, owner});
  if (!gThesaurusAnswer) return 0;
  std::strncpy(result, gThesaurusAnswer, 254);
  result[254] = 0;
  return 1;
}

class ThesaurusBridge : public ::testing::Test {
 protected:
  ThesaurusBridge() {
    gThesaurusCalls.clear();
    gThesaurusAnswer = nullptr;
  }
  ~ThesaurusBridge() override { FreeThesaurusLibrary(); }
};

TEST_F(ThesaurusBridge, OnlyBareNamesWithTheEntryPointAreLoaded) {
  // Absent, present without the entry point, and named with a folder: none loads.
  EXPECT_FALSE(LoadThesaurusLibrary({"libqv-no-such-thesaurus.so"}));
  EXPECT_FALSE(LoadThesaurusLibrary({"libz.so.1"}));
  EXPECT_FALSE(LoadThesaurusLibrary({"./libwweb32.so", "/usr/lib/libwweb32.so", ""}));
  EXPECT_FALSE(ThesaurusFound());
  EXPECT_EQ(DefaultThesaurusLibraryNames(), (std::vector<std::string>{"libwweb32.so", "libwweb32new.so"}));
  std::string replacement = "left over";
  EXPECT_FALSE(CallThesaurus("word", true, 7, replacement));
  EXPECT_TRUE(replacement.empty());
}

TEST_F(ThesaurusBridge, LibrariesBesideTheProgramOrOnAPortableDriveAreRefused) {
  struct TCase {
    const char* File;
    const char* Drive;
    bool Refused;
  };
  const TCase cases[] = {
      {"/opt/qv/bin/libwweb32.so", "", true},            // the program folder
      {"/opt/qv/bin/plugins/libwweb32.so", "", true},    // below it
      {"/opt/qv/libwweb32.so", "", true},                // the folder above
      {"/opt/qv/other/libwweb32.so", "", false},         // a sibling: the system's search put it there
      {"/usr/lib/x86_64-linux-gnu/libwweb32.so", "", false},
      {"/media/stick/libwweb32.so", "/media/stick", true},  // anywhere on a portable copy's drive
      {"/media/stick/x/y/libwweb32.so", "/media/stick/", true},
      {"/usr/lib/libwweb32.so", "/", false},
      {"libwweb32.so", "", true},  // no folder at all
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsRefusedThesaurusLocation(c.File, "/opt/qv/bin/", c.Drive), c.Refused) << c.File << " " << c.Drive;
}

TEST_F(ThesaurusBridge, TheEntryGetsEightBitTextAndAnswersTrimmedUtf8) {
  SetThesaurusEntry(&StandInThesaurusEntry);
  ASSERT_TRUE(ThesaurusFound());
  gThesaurusAnswer = "  na\xEFve ";  // Western code page
  std::string replacement;
  ASSERT_TRUE(CallThesaurus("caf\xC3\xA9", true, 42, replacement));
  EXPECT_EQ(replacement, "na\xC3\xAFve");
  ASSERT_EQ(gThesaurusCalls.size(), 1u);
  EXPECT_EQ(gThesaurusCalls[0].Word, "caf\xE9");
  EXPECT_EQ(gThesaurusCalls[0].MayReplace, -1);
  EXPECT_EQ(gThesaurusCalls[0].Owner, 42u);
  // Nothing chosen, or only blanks, is no replacement; without a word the library may not
  // replace.
  gThesaurusAnswer = "   ";
  EXPECT_FALSE(CallThesaurus("", false, 0, replacement));
  EXPECT_EQ(gThesaurusCalls.back().MayReplace, 0);
  gThesaurusAnswer = nullptr;
  EXPECT_FALSE(CallThesaurus("word", true, 0, replacement));
  SetThesaurusEntry(nullptr);
  EXPECT_FALSE(ThesaurusFound());
}

// ---- The download offer ----

class TOfferDownloader : public IDownloader {
 public:
  TOfferDownloader() : previous_(SetDownloader(this)) {}
  ~TOfferDownloader() override { SetDownloader(previous_); }
  TDownloadResult Download(const TDownloadRequest& request) override {
    Requests.push_back(request);
    TDownloadResult result;
    result.Ok = request.Path != FailingPath;
    if (result.Ok) WriteTestFile(request.TargetFile, "setup");
    return result;
  }
  static void WriteTestFile(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  std::vector<TDownloadRequest> Requests;
  std::string FailingPath;

 private:
  IDownloader* previous_;
};

class SpellcheckerOffer : public ::testing::Test {
 protected:
  SpellcheckerOffer() {
    const char* home = std::getenv("QV_HOME");
    if (home) savedHome_ = home;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    TSpellOfferHooks hooks;
    hooks.Host = "downloads.example";
    hooks.BeginProgress = [this](const std::string& text) { Progress.push_back(text); };
    hooks.EndProgress = [this] { Progress.push_back("end"); };
    SetSpellOfferHooks(std::move(hooks));
    SpellcheckGlobals().DownloadQueue.clear();
    SpellcheckGlobals().DownloadOffered = 0;
  }
  ~SpellcheckerOffer() override {
    SetSpellOfferHooks({});
    SpellcheckGlobals().DownloadQueue.clear();
    SpellcheckGlobals().DownloadOffered = 0;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
  }
  std::string Downloads() const { return dir_.Path("home") + "/Downloads/"; }

  TTestDir dir_;
  std::vector<std::string> Progress;

 private:
  std::optional<std::string> savedHome_;
};

TEST_F(SpellcheckerOffer, EachLanguageIsOfferedOnceAndAYesSavesAndOpensTheSetup) {
  TOfferDownloader downloader;
  downloader.FailingPath = "download/spellcheck/quorvane_spellcheck_no_bokmal.exe";
  TRecordingShell opener;
  TMessageRecorder boxes;
  ASSERT_EQ(system(("mkdir -p '" + Downloads() + "'").c_str()), 0);
  TOfferDownloader::WriteTestFile(Downloads() + "quorvane_spellcheck_en.exe", "the user's own");
  // German No; English (United Kingdom) Yes; Norwegian Bokmal Yes, but its download fails;
  // Italian No.
  SpellcheckGlobals().DownloadQueue = {1031, 2057, 1044, 1040};
  boxes.Answer(mrNo).Answer(mrYes).Answer(mrOk).Answer(mrYes).Answer(mrNo);
  EXPECT_FALSE(OfferSpellcheckerDownload());  // never asks to close the program
  ASSERT_EQ(boxes.Calls.size(), 5u);
  for (size_t i : {0u, 1u, 3u, 4u}) {
    EXPECT_EQ(boxes.Calls[i].Number, 49) << i;
    EXPECT_EQ(boxes.Calls[i].Text.rfind("No spellchecker is installed for language ", 0), 0u) << boxes.Calls[i].Text;
  }
  ASSERT_EQ(downloader.Requests.size(), 2u);
  const TDownloadRequest& en = downloader.Requests[0];
  EXPECT_EQ(en.Host, "downloads.example");
  EXPECT_EQ(en.Path, "download/spellcheck/quorvane_spellcheck_en.exe");
  EXPECT_NE(en.Options & doProgress, 0u);
  // The user's file of that name stays; the setup goes beside it, and only it is opened.
  EXPECT_EQ(en.TargetFile, Downloads() + "quorvane_spellcheck_en (2).exe");
  EXPECT_NE(boxes.Calls[2].Text.find(en.TargetFile), std::string::npos) << boxes.Calls[2].Text;
  EXPECT_EQ(opener.Opened, (std::vector<std::string>{en.TargetFile}));
  EXPECT_EQ(downloader.Requests[1].Path, "download/spellcheck/quorvane_spellcheck_no_bokmal.exe");
  ASSERT_EQ(Progress.size(), 4u);
  EXPECT_EQ(Progress[0].rfind("Downloading spellchecker for language \"", 0), 0u);
  EXPECT_EQ(Progress[1], "end");
  // Offered once per run, whatever the answer: only a newly queued language is asked.
  EXPECT_FALSE(OfferSpellcheckerDownload());
  EXPECT_EQ(boxes.Calls.size(), 5u);
  SpellcheckGlobals().DownloadQueue.push_back(1036);
  boxes.Answer(mrNo);
  OfferSpellcheckerDownload();
  EXPECT_EQ(boxes.Calls.size(), 6u);
  EXPECT_EQ(downloader.Requests.size(), 2u);
}

TEST_F(SpellcheckerOffer, NoHostOffersNothingAndAnOfferIsNeverEnteredTwice) {
  TOfferDownloader downloader;
  TRecordingShell opener;
  TMessageRecorder boxes;
  SpellcheckGlobals().DownloadQueue = {1031, 1036};
  // A progress text that asks for the offer again meets the running one.
  TSpellOfferHooks hooks = SpellOfferHooks();
  hooks.BeginProgress = [this](const std::string&) {
    Progress.push_back(OfferSpellcheckerDownload() ? "again: close" : "again: nothing");
  };
  SetSpellOfferHooks(hooks);
  boxes.Answer(mrYes).Answer(mrOk).Answer(mrNo);
  OfferSpellcheckerDownload();
  EXPECT_EQ(Progress, (std::vector<std::string>{"again: nothing", "end"}));
  EXPECT_EQ(boxes.Calls.size(), 3u);
  // Without a host nothing is asked or counted; a spellcheck run says what is missing.
  hooks.Host.clear();
  SetSpellOfferHooks(hooks);
  SpellcheckGlobals().DownloadQueue.push_back(1040);
  EXPECT_FALSE(OfferSpellcheckerDownload());
  EXPECT_EQ(SpellcheckGlobals().DownloadOffered, 2);
  boxes.Answer(mrOk);
  ISpellRunUi plainRunUi;
  EXPECT_FALSE(plainRunUi.OfferDownload(1040));
  ASSERT_EQ(boxes.Calls.size(), 4u);
  EXPECT_EQ(boxes.Calls[3].Text.rfind("No spellchecker is installed for language ", 0), 0u);
  EXPECT_EQ(boxes.Calls[3].Number, kNotOptional);
  EXPECT_EQ(downloader.Requests.size(), 1u);
}

}  // namespace
}  // namespace qv::test
