// The program's entry. The window framework does not exist yet: the program starts its
// foundation, installs the editing workers, reports its version and what it can do so far,
// and ends.
#include <cstdio>

#include "document/editing/Editing.h"
#include "document/layout/Layout.h"
#include "document/model/DocServices.h"
#include "foundation/Startup.h"
#include "foundation/UiHelpers.h"
#include "foundation/Version.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  qv::FoundationInitialization();
  qv::RegisterEditingWorkers();
  qv::SetParLayout(&qv::LineLayout());
  qv::SetScaleForDpiHook(&qv::ScaleForDpi);
  std::printf("%s %s\n", qv::kProgramName, qv::kProgramVersion);
  std::printf(
      "The editor's window is not built yet: this build holds the foundation library, the\n"
      "document model and its editing operations, with their tests. It opens no documents\n"
      "and ends here.\n");
  qv::FoundationFinalization();
  return 0;
}
