// The event table, sound settings, scheme files and the sound manager's rules, on the null
// output with a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "SoundSchemeFixtures.h"
#include "TestSupport/TempDir.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Settings.h"
#include "services/EventSoundNames.h"
#include "services/SoundManager.h"
#include "services/SoundScheme.h"

namespace qv {
namespace {

using test::SchemeFile;
using test::SchemeSound;
using test::ShortWave;

// Covers four layers in turn: the table tying event names to ids, the sound settings and their ini
// form, the scheme parser fed from memory, and the sound manager itself. The manager tests share a
// fixture that hands the manager a null output and hooks reading the fixture's own fields, so a
// test steers time and key repeat by assigning them. The output and the hooks use one clock, which
// moves only when a test adds to it. Sounds started without such a step therefore overlap, and the
// playing counts build up through a test.
TEST(EventSoundNames, TheTableIsSortedAndEveryNameIsFound) {
  const std::vector<TEventName>& table = EventNameTable();
  ASSERT_EQ(table.size(), 108u);
  // Strict less-than rejects a duplicate name as well as a misplaced one.
  for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(std::strcmp(table[i - 1].Name, table[i].Name), 0) << i;
  for (const TEventName& row : table) EXPECT_EQ(FindEventId(row.Name), row.Id) << row.Name;
  EXPECT_EQ(FindEventId("RAVIZIBANK_APPEND"), 2380);
  EXPECT_EQ(FindEventId("TYPE_KEY_Z"), 12125);
  EXPECT_EQ(FindEventId("TYPE_KEY_9"), 12209);
  // Lookup respects case: AUTOSAVE is event 2065 in the scheme tests below, while the lower-case
  // spelling is unknown and gives -1.
  EXPECT_EQ(FindEventId("autosave"), -1);
  EXPECT_EQ(FindEventId(""), -1);

  const auto names = EventDisplayNames();
  // Fewer than the 108 names above, so not every named event has a display name. DisableAllEvents
  // further down arrives at the same 68.
  ASSERT_EQ(names.size(), 68u);
  EXPECT_EQ(names.front(), (std::pair<int32_t, std::string>{200, "Program start"}));
  EXPECT_EQ(names.back(), (std::pair<int32_t, std::string>{15000, "Writing target reached"}));
}

TEST(SoundSettings, StoredUnderTheirOwnKeyPathAndReadBack) {
  test::TTestDir dir;
  const std::string file = dir.Path() + "/sounds.ini";
  TSoundSettings settings;
  settings.SchemeFile = "/schemes/Soft.qvz";
  settings.DisabledEvents = {2300, 12000};
  settings.Overrides = {{12000, "/w/key.wav"}, {1003, "/w/ask.wav"}};
  {
    // The inner scope ends the writing store before the same file is opened for reading.
    TIniFile store(file, TIniFile::kWrite);
    store.SetKeyPrefix("\\Software\\Quorvane Word Processor\\");
    settings.Save(store);
    // Save writes to sections below the prefix, such as Sounds\Overrides, and has to leave the
    // caller's prefix as it found it.
    EXPECT_EQ(store.KeyPrefix(), "\\Software\\Quorvane Word Processor\\");
    EXPECT_NE(store.OutputText().find("[\\Software\\Quorvane Word Processor\\Sounds\\Overrides]"), std::string::npos);
    store.Close();
  }
  // No prefix is set on this store, so the equality below also needs Load to find the sections
  // without the caller's help.
  TIniFile store(file, TIniFile::kRead);
  TSoundSettings read;
  read.Load(store);
  EXPECT_EQ(read, settings);

  // An override without a file is skipped; a disabled id below 0 is dropped.
  std::ofstream(file) << "[\\Software\\Quorvane Word Processor\\Sounds\\Overrides]\r\nCount=2\r\n0=12000\r\nWav0=k.wav\r\n"
                         "1=2300\r\nWav1=\r\n\r\n[\\Software\\Quorvane Word Processor\\Sounds\\Disabled Events]\r\n"
                         "Count=2\r\n0=-5\r\n1=2300";
  // The ofstream temporary is destroyed at the end of its statement, so the new text is on disk
  // before this store opens. Loading into the already filled object also shows that earlier
  // entries are replaced, not added to.
  TIniFile partial(file, TIniFile::kRead);
  read.Load(partial);
  EXPECT_EQ(read.Overrides, (std::vector<std::pair<int32_t, std::string>>{{12000, "k.wav"}}));
  // The entry -5 reads back as 0 and still takes its place in the list, so both entries remain.
  EXPECT_EQ(read.DisabledEvents, (std::vector<int32_t>{0, 2300}));
  // Keys share the keystroke's override, the double click the click's.
  EXPECT_EQ(read.GetOverrideFile(12116), "k.wav");
  EXPECT_EQ(read.GetOverrideFile(12300), "k.wav");
  EXPECT_EQ(read.GetOverrideFile(12460), "");
  // The exact lookup takes no shared override: 12116 resolves to k.wav above only through the
  // keystroke's entry.
  EXPECT_EQ(read.ExactOverrideFile(12116), "");
}

TEST(SoundScheme, SamplesByEventTheLastOneWinning) {
  // The two waves differ in length and in sample value (80 samples of 1, 160 of 2), so the
  // comparisons below show which one was kept.
  const std::vector<uint8_t> first = ShortWave(10, 1), second = ShortWave(20, 2);
  const std::vector<uint8_t> bytes = SchemeFile({SchemeSound("AUTOSAVE", first), SchemeSound("NOSUCHEVENT", first),
                                                 SchemeSound("AUTOSAVE", second), SchemeSound("DELETE", first)});
  TSoundScheme scheme;
  ASSERT_TRUE(scheme.OpenBytes(bytes.data(), bytes.size()));
  // One entry per sound element in file order: the repeated event stays listed twice and the
  // unknown name holds its place as -1.
  EXPECT_EQ(scheme.SampleEvents(), (std::vector<int32_t>{2065, -1, 2065, 2300}));
  ASSERT_TRUE(scheme.HasSample(2065));
  ASSERT_NE(scheme.GetWave(2065), nullptr);
  EXPECT_EQ(*scheme.GetWave(2065), second);
  EXPECT_EQ(*scheme.GetWave(2300), first);
  // -1 marks an unknown name, so it must not work as a key, although an element with that id was
  // read.
  EXPECT_FALSE(scheme.HasSample(-1));
  EXPECT_EQ(scheme.GetWave(2200), nullptr);

  // A wrong magic, an element running past the end: not a scheme.
  std::vector<uint8_t> badMagic = bytes;
  badMagic[0] = 0x05;
  TSoundScheme refused;
  EXPECT_FALSE(refused.OpenBytes(badMagic.data(), badMagic.size()));
  EXPECT_FALSE(refused.Valid());
  EXPECT_FALSE(refused.HasSample(2065));
  std::vector<uint8_t> overrun = bytes;
  // One byte less leaves the last element's stated length reaching one past the end of the data.
  overrun.pop_back();
  EXPECT_FALSE(refused.OpenBytes(overrun.data(), overrun.size()));
  // A damaged packed stream keeps what inflated before the damage.
  std::vector<uint8_t> packed = SchemeFile({SchemeSound("AUTOSAVE", ShortWave(500))});
  // The packed wave is the last thing in the file and a zlib stream ends with a four-byte
  // checksum, so this flips its second byte. The compressed data before it is intact, which is why
  // the full length comes out below.
  packed[packed.size() - 3] ^= 0xFF;  // the stream's checksum
  TSoundScheme damaged;
  ASSERT_TRUE(damaged.OpenBytes(packed.data(), packed.size()));
  ASSERT_NE(damaged.GetWave(2065), nullptr);
  EXPECT_EQ(damaged.GetWave(2065)->size(), ShortWave(500).size());
}

class SoundManagerTest : public ::testing::Test {
 protected:
  // Installing the view returns the one it replaces. messages_ is declared before previousView_,
  // so it is already constructed when its address is handed over.
  SoundManagerTest() : previousView_(SetMessageBoxView(&messages_)) {
    TSoundManager::THooks hooks;
    hooks.ClockMs = [this] { return now_; };
    hooks.MessageBeep = [this](uint32_t flag) { beeps_.push_back(flag); };
    hooks.KeyRepeatCount = [this] { return repeat_; };
    // The first argument is a factory for the output, not an output. Its clock reads the same now_
    // as the ClockMs hook, so manager and output agree on when a sound has ended.
    manager_ = std::make_unique<TSoundManager>(
        [this] {
          return platform::sound::MakeNullOutput([this] { return now_; });
        },
        hooks, nullptr);
    wave_ = dir_.Path() + "/tick.wav";
    const std::vector<uint8_t> tick = ShortWave(100);
    std::ofstream(wave_, std::ios::binary).write(reinterpret_cast<const char*>(tick.data()), std::streamsize(tick.size()));
  }
  ~SoundManagerTest() override {
    // The manager goes first, while the fields its hooks capture through this still exist and the
    // test's message view is still installed.
    manager_.reset();
    SetMessageBoxView(previousView_);
  }
  // Counts what sounds at the current now_, whereas VoiceCount gives the voices the manager holds.
  size_t Playing() { return manager_->Output().PlayingCount(); }
  // A scheme file with the given sounds, made the settings' scheme and loaded.
  void UseScheme(const std::vector<std::vector<uint8_t>>& sounds) {
    const std::string file = dir_.Path() + "/scheme.qvz";
    const std::vector<uint8_t> bytes = SchemeFile(sounds);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // LoadScheme takes the path from the settings, so it is set first; the file is already closed,
    // since the stream was a temporary.
    manager_->Settings().SchemeFile = file;
    manager_->LoadScheme();
  }

  class TMessages : public IMessageBoxView {
   public:
    int32_t Answer = mrYes;
    std::vector<std::string> Texts;
    TMessageAnswer Show(const TMessageRequest& request) override {
      Texts.push_back(request.Text);
      TMessageAnswer a;
      a.Result = Answer;
      return a;
    }
  };

  test::TTestDir dir_;
  TMessages messages_;
  IMessageBoxView* previousView_;
  // Milliseconds. Adding to it is what ends a sound: wave_ lasts 100, so one started at 1000 is
  // over at 1100.
  int64_t now_ = 1000;
  int32_t repeat_ = 0;
  std::vector<uint32_t> beeps_;
  std::unique_ptr<TSoundManager> manager_;
  std::string wave_;
};

TEST_F(SoundManagerTest, MutingDisablingAndSharedOverrides) {
  manager_->Settings().SetOverrideFile(12000, wave_);
  manager_->SuspendSounds();
  // A sound asked for while suspended is dropped, not queued: after the resume only the two later
  // requests are counted.
  manager_->PlayEvent(12000);
  EXPECT_EQ(Playing(), 0u);
  manager_->ResumeSounds();
  manager_->PlayEvent(12116);  // TYPE_KEY_Q: the keystroke's override
  manager_->PlayEvent(12300);  // TYPE_SPACE
  EXPECT_EQ(Playing(), 2u);
  manager_->PlayEvent(12460);  // overtyping has no override of its own
  EXPECT_EQ(Playing(), 2u);
  EXPECT_TRUE(manager_->HasSound(12000));
  EXPECT_FALSE(manager_->HasSound(12460));
  manager_->Settings().SetDisabled(12000, true);
  EXPECT_FALSE(manager_->HasSound(12000));
  // Disabling the keystroke event 12000 is enough to report typing sounds as off.
  EXPECT_FALSE(manager_->TypingSoundsOn());
  manager_->PlayEvent(12000);  // disabled: silent although it has an override
  EXPECT_EQ(Playing(), 2u);
  // Message kinds without a sound beep; other events stay silent.
  manager_->PlayEvent(1000);
  manager_->PlayEvent(1003);
  manager_->PlayEvent(10000);
  // Only 1000 and 1003 beep, each with its own flag and in order; 10000 adds nothing.
  EXPECT_EQ(beeps_, (std::vector<uint32_t>{0x30, 0x20}));
}

TEST_F(SoundManagerTest, AHeldKeysSoundDoesNotStackAndBusyVoicesAdmitOnlySomeEvents) {
  manager_->Settings().SetOverrideFile(2300, wave_);
  repeat_ = 2;
  manager_->Play(2300);
  EXPECT_EQ(manager_->RepeatingSound(), 0);  // cleared when its voice started
  manager_->Play(2300);                      // the held Delete key: the first still sounds
  EXPECT_EQ(manager_->VoiceCount(), 1u);
  // Exactly the length of wave_, so a voice counts as ended at the very moment its time is up.
  now_ += 100;  // the first has ended: the next starts, and the ended voice is freed
  manager_->Play(2300);
  EXPECT_EQ(manager_->VoiceCount(), 1u);
  EXPECT_EQ(Playing(), 1u);

  // Six voices sounding: a drag's start is refused, AutoCorrect still starts.
  repeat_ = 0;
  // The Delete sound begun at 1100 still plays because the clock stands still, so five more make
  // six.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(manager_->PlaySampleFile(wave_, 2320));
  EXPECT_EQ(Playing(), 6u);
  EXPECT_FALSE(manager_->PlaySampleFile(wave_, 10000));
  EXPECT_TRUE(manager_->PlaySampleFile(wave_, 2200));
  // A refusal because the voices are busy is not an output failure and leaves direct sound on.
  EXPECT_TRUE(manager_->DirectSoundAvailable());
}

TEST_F(SoundManagerTest, AMissingFileFailsAndACorruptOneLeavesOneVoiceAtATime) {
  EXPECT_FALSE(manager_->PlaySampleFile(dir_.Path() + "/gone.wav", 2000));
  // A file that cannot be found fails only its own request; the corrupt one below switches direct
  // sound off for later sounds too.
  EXPECT_TRUE(manager_->DirectSoundAvailable());
  const std::string corrupt = dir_.Path() + "/corrupt.wav";
  std::ofstream(corrupt) << "RIFF-not-a-wave";
  EXPECT_FALSE(manager_->PlaySampleFile(corrupt, 2000));
  EXPECT_FALSE(manager_->DirectSoundAvailable());
  // One sound at a time now: a new one cuts off the one playing, unless asked not to.
  EXPECT_TRUE(manager_->PlaySampleFile(wave_, 2000));
  EXPECT_TRUE(manager_->PlaySampleFile(wave_, 2020));
  EXPECT_EQ(Playing(), 1u);
  manager_->SetNoStopRequest(true);
  EXPECT_TRUE(manager_->PlaySampleFile(wave_, 2040));
  // The request spares the sound already playing, so 2020 and 2040 overlap; it is used up by this
  // one play.
  EXPECT_EQ(Playing(), 2u);
  EXPECT_FALSE(manager_->NoStopRequest());  // one-shot
  EXPECT_FALSE(manager_->LastPlayFailedAsync());
}

TEST_F(SoundManagerTest, SchemeSamplesPlayAndAnInvalidSchemeAsksWhetherToKeepIt) {
  UseScheme({SchemeSound("AUTOSAVE", ShortWave(50)), SchemeSound("NOSUCHEVENT", ShortWave(50))});
  EXPECT_TRUE(manager_->HasSound(2065));
  manager_->Play(2065);
  EXPECT_EQ(Playing(), 1u);
  EXPECT_FALSE(manager_->HasSound(2300));

  // Not a scheme: the question; Yes keeps the setting, No clears it; an empty scheme serves.
  const std::string bad = dir_.Path() + "/bad.qvz";
  std::ofstream(bad) << "not a scheme at all";
  manager_->Settings().SchemeFile = bad;
  messages_.Answer = mrYes;
  manager_->LoadScheme();
  EXPECT_EQ(manager_->Settings().SchemeFile, bad);
  // Keeping the setting does not keep the old samples: the AUTOSAVE sound from the earlier scheme
  // is gone.
  EXPECT_FALSE(manager_->HasSound(2065));
  ASSERT_FALSE(messages_.Texts.empty());
  EXPECT_NE(messages_.Texts.back().find("is corrupted, or is not a valid data plugin.\rDo you wish to retain"),
            std::string::npos);
  messages_.Answer = mrNo;
  // The same bad file is loaded again, so only the answer differs between the two outcomes.
  manager_->LoadScheme();
  EXPECT_EQ(manager_->Settings().SchemeFile, "");
  EXPECT_TRUE(manager_->SchemeLoaded());
  // Any muting during the loads must be balanced, the refused ones included, or later events would
  // stay silent.
  EXPECT_EQ(manager_->MuteCount(), 0);
}

TEST_F(SoundManagerTest, DisablingEventsFromTheSlowPlayerQuestion) {
  manager_->DisableEvents({12000, 2300, 12000});
  // The repeated 12000 is stored once, and the ids keep the order given instead of being sorted.
  EXPECT_EQ(manager_->Settings().DisabledEvents, (std::vector<int32_t>{12000, 2300}));
  manager_->DisableAllEvents();
  // 12000 and 2300 were disabled already and are not added a second time.
  EXPECT_EQ(manager_->Settings().DisabledEvents.size(), 68u);
  EXPECT_TRUE(manager_->Settings().IsDisabled(200));
}

}  // namespace
}  // namespace qv
