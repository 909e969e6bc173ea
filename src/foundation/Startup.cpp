/*
 * Starts and stops the foundation units in a fixed order. FoundationInitialization sets up the
 * program folders and then calls the unit initializers; FoundationFinalization calls their
 * counterparts in reverse. Each unit keeps a counter, tested through Enter and Leave, so nested
 * start-ups do the work once and only the balancing shut-down undoes it. Step reports a name to
 * the observer before the work it names. The observer, folders function and control classes must
 * be set before start-up to take effect there.
 */
#include "foundation/Startup.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "foundation/CompareText.h"
#include "foundation/Components.h"
#include "foundation/Exceptions.h"
#include "foundation/List.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/WinHelpers.h"
#include "platform/RegistryStore.h"

namespace qv {

namespace {

std::atomic<TStartupObserver> gObserver{nullptr};
std::thread::id gMainThreadId;

int gWindowsCount = 0;
int gSysUtilsCount = 0;
int gClassesCount = 0;
int gRegistryCount = 0;
int gResConstCount = 0;
int gConstantCount = 0;
int gSettingsCount = 0;
int gUtilsCount = 0;
int gFoldersCount = 0;
TProgramFoldersInit gFoldersInit = nullptr;
// A span does not own its array, which must therefore still exist when UtilsInitialization
// registers the classes.
std::span<const TClassInfo* const> gControlClasses;
std::atomic<bool> gStartupFlag{false};

void Step(const char* name) {
  // The pointer is loaded once, so the test and the call use the same observer even if another
  // thread replaces it in between.
  if (TStartupObserver observer = gObserver.load()) observer(name);
}

// True for the first start-up call of a unit.
bool Enter(int& counter) {
  return counter++ == 0;
}
// True for the shut-down call that balances the first start-up.
bool Leave(int& counter) {
  // A surplus shut-down leaves the counter at 0, so the next start-up still counts as the first.
  // After two start-ups, the first Leave goes from 2 to 1 and gives false; the second reaches 0
  // and gives true.
  if (counter <= 0) return false;
  return --counter == 0;
}

}  // namespace

void SetStartupObserver(TStartupObserver observer) {
  gObserver.store(observer);
}

void StartupStep(const char* step) {
  Step(step);
}

void SetProgramFoldersInit(TProgramFoldersInit init) {
  gFoldersInit = init;
}

void SetControlClasses(std::span<const TClassInfo* const> classes) {
  gControlClasses = classes;
}

bool StartupFlag() {
  return gStartupFlag.load();
}

void SetStartupFlag(bool on) {
  gStartupFlag.store(on);
}

const char* MessageSoundName(uint32_t icon) {
  static constexpr struct {
    uint32_t Icon;
    const char* Sound;
  } kSounds[] = {{48, "Exclamation"}, {16, "Hand"}, {64, "Asterisk"}, {32, "Question"}};
  for (const auto& row : kSounds)
    if (row.Icon == icon) return row.Sound;
  return nullptr;
}

std::thread::id MainThreadId() {
  // Until ClassesInitialization has run this is a default id, which equals that of no running
  // thread.
  return gMainThreadId;
}

void WindowsInitialization() {
  if (!Enter(gWindowsCount)) return;
  Step("Windows");
  ReadScrollBarMetrics();
}

void WindowsFinalization() {
  if (!Leave(gWindowsCount)) return;
  Step("~Windows");
}

void SysUtilsInitialization() {
  if (!Enter(gSysUtilsCount)) return;
  Step("RandomSeed");
  std::srand(CurrentTickCount());
  Step("InitExceptions");
  InitExceptions();
  // A settings file that could not be read is reported through the central message routine.
  SetRegistryNotice([](const std::string& text) { ShowWarning(text); });
  Step("InitCompareLocale");
  InitCompareLocale();
  Step("InitLocaleInfo");
  InitLocaleInfo();
  Step("InitLocaleSeparators");
  InitLocaleSeparators();
  Step("DetectWindowsVersion");
  DetectWindowsVersion();
  Step("InitScreenSize");
  InitScreenSize();
  Step("StartTickTimer");
  StartTickTimer();
}

void SysUtilsFinalization() {
  if (!Leave(gSysUtilsCount)) return;
  Step("DoneExceptions");
  DoneExceptions();
  // Takes back the handler set at start-up, so ShowWarning is no longer called for registry
  // notices.
  SetRegistryNotice({});
}

void ClassesInitialization() {
  if (!Enter(gClassesCount)) return;
  Step("ListPool");
  TList::PoolSlotCount();  // the pool is made here, not on the first list released
  Step("MainThreadId");
  // Whichever thread makes the first start-up call is recorded as the main thread.
  gMainThreadId = std::this_thread::get_id();
}

void ClassesFinalization() {
  if (!Leave(gClassesCount)) return;
  Step("~Classes");
}

void RegistryInitialization() {
  if (!Enter(gRegistryCount)) return;
  Step("Registry");
}

void RegistryFinalization() {
  if (!Leave(gRegistryCount)) return;
  Step("~Registry");
}

void ResConstInitialization() {
  if (!Enter(gResConstCount)) return;
  Step("ResConst");
}

void ResConstFinalization() {
  if (!Leave(gResConstCount)) return;
  Step("~ResConst");
}

void ConstantInitialization() {
  if (!Enter(gConstantCount)) return;
  Step("Constant");
}

void ConstantFinalization() {
  if (!Leave(gConstantCount)) return;
  Step("~Constant");
}

void SettingsInitialization() {
  if (!Enter(gSettingsCount)) return;
  Step("OptionsHolder");
  // Called for its effect only: the holder is made now, and SettingsFinalization frees it.
  OptionsHolder();
}

void SettingsFinalization() {
  if (!Leave(gSettingsCount)) return;
  Step("~OptionsHolder");
  FreeOptionsHolder();
}

void UtilsInitialization() {
  if (!Enter(gUtilsCount)) return;
  Step("RegisterControlClasses");
  RegisterPersistentClasses(gControlClasses);
  Step("StartupFlag");
  SetStartupFlag(true);
}

void UtilsFinalization() {
  if (!Leave(gUtilsCount)) return;
  Step("~Utils");
}

void FoundationInitialization() {
  // The program's path and portable mode come first: the options holder made by the
  // Settings unit and the temporary folder depend on them.
  if (Enter(gFoldersCount)) {
    Step("ProgramFolders");
    if (gFoldersInit)
      gFoldersInit();
    else
      InitProgramFolders();
  }
  WindowsInitialization();
  SysUtilsInitialization();
  ClassesInitialization();
  RegistryInitialization();
  ResConstInitialization();
  ConstantInitialization();
  SettingsInitialization();
  UtilsInitialization();
}

// The reverse of the start-up order, so a unit is shut down before the ones started ahead of it.
void FoundationFinalization() {
  UtilsFinalization();
  SettingsFinalization();
  ConstantFinalization();
  ResConstFinalization();
  RegistryFinalization();
  ClassesFinalization();
  SysUtilsFinalization();
  WindowsFinalization();
  // The folders have nothing to undo, so the result is ignored; the count must still drop for a
  // later start-up to set them up again.
  Leave(gFoldersCount);
}

}  // namespace qv
