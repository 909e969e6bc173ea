// The program's entry. The window framework does not exist yet: the program starts its
// foundation, reports its version and what it can do so far, and ends.
#include <cstdio>

#include "foundation/Startup.h"
#include "foundation/Version.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  qv::FoundationInitialization();
  std::printf("%s %s\n", qv::kProgramName, qv::kProgramVersion);
  std::printf(
      "The editor's window is not built yet: this build holds the foundation library and its\n"
      "tests only. It opens no documents and ends here.\n");
  qv::FoundationFinalization();
  return 0;
}
