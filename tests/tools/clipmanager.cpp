// qv_clipmanager: the clipboard manager of scripts/x11-clipboard-exit (see ClipManager.h).
//
//   qv_clipmanager [--silent] [--seconds N]
//     Owns CLIPBOARD_MANAGER and prints "ready"; keeps what an exiting owner hands over with
//     SAVE_TARGETS, printing "saved TARGET BYTES" for each value, and serves it as the
//     clipboard. Runs until SIGINT or SIGTERM, or N seconds (120 by default), then exits 0;
//     2 when the display cannot be opened or another manager runs. --silent never answers.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ClipManager.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void Stop(int) { gStop = 1; }

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  long seconds = 120;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--silent") == 0) {
      silent = true;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::strtol(argv[++i], nullptr, 10);
      if (seconds <= 0 || seconds > 3600) seconds = 120;
    } else {
      std::fprintf(stderr, "usage: qv_clipmanager [--silent] [--seconds N]\n");
      return 2;
    }
  }
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  qv::test::TClipManager manager(silent ? qv::test::TClipManager::cmSilent : qv::test::TClipManager::cmAnswer);
  if (!manager.Ready()) {
    std::fprintf(stderr, "qv_clipmanager: no display, or another clipboard manager runs\n");
    return 2;
  }
  manager.Log = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  std::printf("ready\n");
  std::fflush(stdout);
  for (long tenths = 0; tenths < seconds * 10 && !gStop; ++tenths) {
    if (!manager.Run(100)) break;
  }
  return 0;
}
