// Help contexts to pages, the base address setting and the interval between two pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/EventSounds.h"
#include "services/HelpPages.h"

namespace qv {
namespace {

// Runs the help pages against a clock the test sets by hand and keeps every sound, followed
// address and told text in lists, so a test can compare all that happened in order. The fixture
// puts its recorder in place of the process-wide event sounds, and its destructor puts the
// previous one back. One test sets the base address and steps the clock; the other leaves it
// unset.
class TSoundRecorder : public IEventSounds {
 public:
  std::vector<int32_t> Played;
  void Play(int32_t event) override { Played.push_back(event); }
};

class HelpPagesTest : public ::testing::Test {
 protected:
  // sounds_ is declared before previous_, so it is already constructed when its address is handed
  // over here.
  HelpPagesTest() : previous_(SetEventSounds(&sounds_)) {
    THelpPages::THooks hooks;
    hooks.ClockMs = [this] { return now_; };
    hooks.Follow = [this](const std::string& address) { followed_.push_back(address); };
    hooks.Tell = [this](const std::string& text) { told_.push_back(text); };
    help_ = std::make_unique<THelpPages>(hooks);
  }
  ~HelpPagesTest() override { SetEventSounds(previous_); }
  TSoundRecorder sounds_;
  IEventSounds* previous_;
  int64_t now_ = 0;
  std::vector<std::string> followed_, told_;
  std::unique_ptr<THelpPages> help_;
};

TEST_F(HelpPagesTest, ContextsOpenTheirPagesOnceWithinTheInterval) {
  EXPECT_EQ(THelpPages::PageOf(23000), "_sound_settings.htm");
  EXPECT_EQ(THelpPages::PageOf(24550), "_general_settings.htm#Measurements");
  EXPECT_EQ(THelpPages::PageOf(300000), "hotkeys_cursor.htm");
  EXPECT_EQ(THelpPages::PageOf(1), "");

  help_->BaseAddress = "https://help.example/en/help/";
  help_->ShowHelp(1);  // no page: nothing, not even the sound
  help_->ShowHelp(23000);
  // The first page opens at 0, the second call at 2999 is dropped, and the home page opens at
  // 3000. The dropped call therefore does not restart the interval, which pages and the home page
  // share.
  now_ += 2999;
  help_->ShowHelp(23000);  // F1 twice within three seconds opens it once
  now_ += 1;
  help_->ShowHelpHome();
  EXPECT_EQ(followed_, (std::vector<std::string>{"https://help.example/en/help/_sound_settings.htm",
                                                 "https://help.example/en/help/"}));
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{8300, 8300}));
  EXPECT_TRUE(told_.empty());
}

TEST_F(HelpPagesTest, WithoutABaseAddressItSaysSo) {
  help_->ShowHelp(23000);
  help_->ShowHelpHome();
  help_->ShowHelp(1);
  EXPECT_TRUE(followed_.empty());
  // Both calls fall on the same clock value and both are told, so the interval does not hold this
  // message back. Context 1 has no page and adds nothing.
  EXPECT_EQ(told_, (std::vector<std::string>{kNoHelpAddress, kNoHelpAddress}));
  EXPECT_TRUE(sounds_.Played.empty());
}

}  // namespace
}  // namespace qv
