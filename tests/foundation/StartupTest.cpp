#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/CompareText.h"
#include "foundation/List.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Startup.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    SetStartupObserver([](const char* step) { Trace().push_back(step); });
  }
  void TearDown() override { SetStartupObserver(nullptr); }
  TSysLocaleScope locale_;
};

TEST_F(Startup, UnitsStartInOrderOnceAndStopInReverse) {
  PushCompareLocale(1036);  // left over: start-up begins with an empty stack
  FoundationInitialization();
  const std::vector<std::string> started = {"Windows",
                                            "RandomSeed",
                                            "InitExceptions",
                                            "InitCompareLocale",
                                            "InitLocaleInfo",
                                            "InitLocaleSeparators",
                                            "DetectWindowsVersion",
                                            "InitScreenSize",
                                            "StartTickTimer",
                                            "ListPool",
                                            "MainThreadId"};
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
  all.insert(all.end(), {"~Classes", "DoneExceptions", "~Windows"});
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
