#include "foundation/Startup.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "foundation/CompareText.h"
#include "foundation/Exceptions.h"
#include "foundation/List.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "platform/Registry.h"

namespace qv {

namespace {

std::atomic<TStartupObserver> gObserver{nullptr};
std::thread::id gMainThreadId;

int gWindowsCount = 0;
int gSysUtilsCount = 0;
int gClassesCount = 0;

void Step(const char* name) {
  if (TStartupObserver observer = gObserver.load()) observer(name);
}

// True for the first start-up call of a unit.
bool Enter(int& counter) {
  return counter++ == 0;
}
// True for the shut-down call that balances the first start-up.
bool Leave(int& counter) {
  if (counter <= 0) return false;
  return --counter == 0;
}

}  // namespace

void SetStartupObserver(TStartupObserver observer) {
  gObserver.store(observer);
}

std::thread::id MainThreadId() {
  return gMainThreadId;
}

void WindowsInitialization() {
  if (!Enter(gWindowsCount)) return;
  Step("Windows");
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
  SetRegistryNotice({});
}

void ClassesInitialization() {
  if (!Enter(gClassesCount)) return;
  Step("ListPool");
  TList::PoolSlotCount();  // the pool is made here, not on the first list released
  Step("MainThreadId");
  gMainThreadId = std::this_thread::get_id();
}

void ClassesFinalization() {
  if (!Leave(gClassesCount)) return;
  Step("~Classes");
}

void FoundationInitialization() {
  WindowsInitialization();
  SysUtilsInitialization();
  ClassesInitialization();
}

void FoundationFinalization() {
  ClassesFinalization();
  SysUtilsFinalization();
  WindowsFinalization();
}

}  // namespace qv
