#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "foundation/CompareText.h"
#include "foundation/List.h"
#include "foundation/LocaleInfo.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// The program lies on a removable stick at <test>/stick; every other folder is the test's.
std::string& StickFolder() {
  static std::string folder;
  return folder;
}

void StickProgramFolders() {
  InitProgramFolders(StickFolder() + "Tools/quorvane", true, StickFolder());
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    SetStartupObserver([](const char* step) { Trace().push_back(step); });
    Keep("QV_HOME");
    Keep("TMPDIR");
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    setenv("TMPDIR", dir_.Path().c_str(), 1);
    StickFolder() = dir_.Path("stick/");
    mkdir(dir_.Path("stick").c_str(), 0700);
    mkdir((StickFolder() + "Tools").c_str(), 0700);
    SetProgramFoldersInit(&StickProgramFolders);
    // The units make the options holder as the program's start does: one that an earlier case
    // made on first use (with the folders of its time) goes first.
    FreeOptionsHolder();
  }
  void TearDown() override {
    SetStartupObserver(nullptr);
    SetProgramFoldersInit(nullptr);
    for (auto& [name, value] : saved_) {
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    InitProgramFolders();
  }
  void Keep(const char* name) {
    const char* v = std::getenv(name);
    saved_.push_back({name, {v ? v : "", v != nullptr}});
  }
  TSysLocaleScope locale_;
  test::TTestDir dir_;
  test::TPrivateRegistry registry_{dir_.Path("registry")};
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST_F(Startup, UnitsStartInOrderOnceAndStopInReverse) {
  PushCompareLocale(1036);  // left over: start-up begins with an empty stack
  FoundationInitialization();
  const std::vector<std::string> started = {"ProgramFolders",
                                            "Windows",
                                            "RandomSeed",
                                            "InitExceptions",
                                            "InitCompareLocale",
                                            "InitLocaleInfo",
                                            "InitLocaleSeparators",
                                            "DetectWindowsVersion",
                                            "InitScreenSize",
                                            "StartTickTimer",
                                            "ListPool",
                                            "MainThreadId",
                                            "Registry",
                                            "ResConst",
                                            "Constant",
                                            "OptionsHolder",
                                            "RegisterControlClasses",
                                            "StartupFlag"};
  EXPECT_EQ(Trace(), started);
  EXPECT_EQ(CompareLocaleDepth(), 0u);
  EXPECT_EQ(CompareLocale(), kUserDefaultLocale);
  EXPECT_TRUE(WindowsVersion().Win2000OrLater);
  EXPECT_GE(TList::PoolSlotCount(), 32768);
  EXPECT_EQ(MainThreadId(), std::this_thread::get_id());

  // A second start-up (and a unit's own) runs nothing; its shut-down only counts down.
  FoundationInitialization();
  SysUtilsInitialization();
  EXPECT_EQ(Trace(), started);
  SysUtilsFinalization();
  FoundationFinalization();
  EXPECT_EQ(Trace(), started);

  FoundationFinalization();
  std::vector<std::string> all = started;
  all.insert(all.end(), {"~Utils", "~OptionsHolder", "~Constant", "~ResConst", "~Registry",
                         "~Classes", "DoneExceptions", "~Windows"});
  EXPECT_EQ(Trace(), all);
  FoundationFinalization();  // unbalanced: nothing
  EXPECT_EQ(Trace(), all);

  // The units can start again after a full shut-down.
  FoundationInitialization();
  EXPECT_EQ(Trace().size(), all.size() + started.size());
  FoundationFinalization();
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

bool gPortableAtFirstUnit = false;

TEST_F(Startup, ProgramOnARemovableDriveIsPortableFromTheFirstUnitOn) {
  test::WriteFile(StickFolder() + "Tools/Quorvane.ini",
                  std::string("[") + kSettingsKeyPrefix + "Internal]\r\nLastRunVer=7\r\n");
  SetStartupObserver([](const char* step) {
    if (std::string(step) == "Windows") gPortableAtFirstUnit = PortableMode();
  });
  SetStartupFlag(false);
  FoundationInitialization();
  EXPECT_TRUE(gPortableAtFirstUnit);
  EXPECT_TRUE(StartupFlag());
  // The holder made by the Settings unit keeps its data beside the program and reads the
  // ini file there; the temporary folder lies beside the program too.
  EXPECT_EQ(OptionsHolder().Environment().DocumentsDataFolder, StickFolder() + "Tools/");
  EXPECT_NE(dynamic_cast<TIniFile*>(&OptionsHolder().ReadStorage()), nullptr);
  EXPECT_EQ(OptionsHolder().ReadLastRunVersion(), 7);
  EXPECT_EQ(TempFolder(), StickFolder() + "Tools/Temp/");
  FoundationFinalization();
  EXPECT_FALSE(OptionsHolderExists());
}

TEST(MessageSounds, EachIconHasItsSystemSound) {
  EXPECT_STREQ(MessageSoundName(48), "Exclamation");
  EXPECT_STREQ(MessageSoundName(16), "Hand");
  EXPECT_STREQ(MessageSoundName(64), "Asterisk");
  EXPECT_STREQ(MessageSoundName(32), "Question");
  EXPECT_EQ(MessageSoundName(0), nullptr);
}

}  // namespace
}  // namespace qv
