// The real opener, run with small scripts in its place: one argument, no shell, results
// collected without blocking.
#include "platform/shell/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.h"

namespace qv::shell {
namespace {

std::string Script(const test::TTestDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.Path(name);
  test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0700);
  return path;
}

// Polls until every open has reported (at most 20 s).
void WaitAll(TSpawnShell& opener) {
  for (int i = 0; i < 2000 && opener.PollResults() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  opener.PollResults();
}

TEST(Shell, ResultsFollowTheOpenersExit) {
  test::TTestDir dir;
  const std::string out = dir.Path("args");
  const struct {
    const char* Body;
    int32_t Expected;
  } kCases[] = {{"exit 0", kOpenSucceeded}, {"exit 2", kOpenNotFound}, {"exit 3", kOpenFailed},
                {"kill -9 $$", kOpenFailed}};
  for (const auto& c : kCases) {
    TSpawnShell opener(Script(dir, "open", std::string("printf '%s|' \"$@\" > ") + out + "\n" + c.Body));
    std::vector<int32_t> results;
    opener.Open("http://a.example/x y;$(touch z)", [&](int32_t r) { results.push_back(r); });
    WaitAll(opener);
    ASSERT_EQ(results, std::vector<int32_t>{c.Expected}) << c.Body;
    // One argument, passed as it is.
    EXPECT_EQ(test::ReadFile(out), "http://a.example/x y;$(touch z)|");
  }
}

// The notice comes from the waiter thread once the result waits, before anyone polls: a
// sleeping user-interface loop is woken to take it (the desktop's "no opener" answer then
// shows at once).
TEST(Shell, AFinishedOpenerGivesNoticeBeforeItIsPolled) {
  test::TTestDir dir;
  TSpawnShell opener(Script(dir, "open", "exit 3"));
  std::mutex lock;
  std::condition_variable changed;
  int notices = 0;
  opener.SetResultNotice([&] {
    std::lock_guard<std::mutex> guard(lock);
    ++notices;
    changed.notify_all();
  });
  int32_t result = 0;
  opener.Open("/a/folder", [&](int32_t r) { result = r; });
  {
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return notices == 1; }));
  }
  EXPECT_EQ(result, 0) << "reported only by PollResults";
  EXPECT_EQ(opener.PollResults(), 0);
  EXPECT_EQ(result, kOpenFailed);
  opener.SetResultNotice(nullptr);
}

TEST(Shell, RefusedAndUnstartableOpensFailAtOnce) {
  test::TTestDir dir;
  const std::string marker = dir.Path("ran");
  TSpawnShell opener(Script(dir, "open", "touch " + marker));
  for (const std::string& target : {std::string("-n"), std::string(), std::string("a\0b", 3)}) {
    int32_t result = 0;
    opener.Open(target, [&](int32_t r) { result = r; });
    EXPECT_EQ(result, kOpenFailed);
  }
  EXPECT_EQ(opener.PollResults(), 0);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);

  TSpawnShell missing(dir.Path("no-such-opener"));
  int32_t result = 0;
  missing.Open("http://a.example", [&](int32_t r) { result = r; });
  EXPECT_EQ(result, kOpenFailed);
}

TEST(Shell, OpenDoesNotWaitForTheOpener) {
  // The opener ends well only after the test, running on, has made the file it waits for;
  // an Open that waited for it would see it give up (status 5) instead.
  test::TTestDir dir;
  const std::string go = dir.Path("go");
  TSpawnShell opener(Script(
      dir, "open", "i=0; while [ ! -e " + go + " ]; do i=$((i+1)); [ $i -gt 400 ] && exit 5; sleep 0.05; done"));
  int32_t result = 0;
  opener.Open("http://a.example", [&](int32_t r) { result = r; });
  EXPECT_EQ(result, 0);
  test::WriteFile(go, "");
  WaitAll(opener);
  EXPECT_EQ(result, kOpenSucceeded);
}

TEST(Shell, RunPassesAnArgumentListAndGuardsUserValues) {
  test::TTestDir dir;
  const std::string out = dir.Path("args");
  const std::string program = Script(dir, "prog", std::string("printf '%s|' \"$@\" > ") + out);
  const struct {
    std::vector<std::string> Options, Values;
    const char* Expected;
  } kCases[] = {
      {{"-o", "x"}, {"a b;$(touch z)"}, "-o|x|a b;$(touch z)|"},
      {{}, {"-rf", "b"}, "--|-rf|b|"},  // a value that looks like an option comes after "--"
      {{"--flag"}, {}, "--flag|"},
  };
  TSpawnShell shell;
  for (const auto& c : kCases) {
    std::vector<int32_t> results;
    shell.Run(program, c.Options, c.Values, [&](int32_t r) { results.push_back(r); });
    WaitAll(shell);
    ASSERT_EQ(results, std::vector<int32_t>{kOpenSucceeded});
    EXPECT_EQ(test::ReadFile(out), c.Expected);
  }
  EXPECT_NE(access(dir.Path("z").c_str(), F_OK), 0);
}

TEST(Shell, RunRefusesBadRequestsAndFindsBareNamesInPath) {
  test::TTestDir dir;
  TSpawnShell shell;
  for (const auto& [program, value] :
       {std::pair<std::string, std::string>{"", "a"}, {"true", std::string("a\0b", 3)},
        {dir.Path("missing"), "a"}}) {
    int32_t result = 0;
    shell.Run(program, {}, {value}, [&](int32_t r) { result = r; });
    EXPECT_EQ(result, kOpenFailed) << program;
  }
  // A bare name is looked up in PATH ("true" and "false" are there on every system).
  std::vector<int32_t> results;
  shell.Run("true", {}, {}, [&](int32_t r) { results.push_back(r); });
  shell.Run("false", {}, {}, [&](int32_t r) { results.push_back(r); });
  WaitAll(shell);
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int32_t>{kOpenFailed, kOpenSucceeded}));
}

}  // namespace
}  // namespace qv::shell
