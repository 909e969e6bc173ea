// The foundation's start-up and shut-down, unit by unit in a fixed order: the Windows
// helpers, the system utilities, the class library, then the Registry, ResConst, Constant,
// Settings and Utils units; shut-down runs in the reverse order. The program's folders and
// portable mode are decided before the first unit starts, so that every unit (the options
// holder's store choice, the temporary folder) sees them. Each unit's start-up runs once however often it is called: a counter per
// unit counts the calls, and its shut-down runs when the last caller has finished.
#pragma once

#include <cstdint>
#include <span>
#include <thread>

namespace qv {

struct TClassInfo;

// Windows helpers. Our platform layer links every system function it uses and needs no
// common-controls or OLE start-up, so there is nothing to look up or initialise here yet.
void WindowsInitialization();
void WindowsFinalization();
// System utilities: the random seed (the tick count), the exception objects and last-resort
// handlers, the comparison-locale stack, the user's locale and lead bytes, the three
// separators, the system version, the screen size and the tick timer. Shut-down removes
// the last-resort handlers.
void SysUtilsInitialization();
void SysUtilsFinalization();
// Class library: the list pool (32768 slots) and the id of the user-interface thread.
// Its shut-down does nothing: pooled lists stay.
void ClassesInitialization();
void ClassesFinalization();

// Registry, ResConst and Constant: nothing at start-up; their tables are constant data, so
// shut-down only reports the step.
void RegistryInitialization();
void RegistryFinalization();
void ResConstInitialization();
void ResConstFinalization();
void ConstantInitialization();
void ConstantFinalization();
// Settings: makes the options holder; shut-down frees it and resets the options record.
void SettingsInitialization();
void SettingsFinalization();
// Utils: registers the control classes given to SetControlClasses and sets the start-up
// flag; shut-down reports the step.
void UtilsInitialization();
void UtilsFinalization();

// Decides the program's folders, then the units in order; shut-downs in the reverse order.
void FoundationInitialization();
void FoundationFinalization();

// How the program's path and portable mode are decided (nullptr: InitProgramFolders() of
// the running program). Tests install the test form of InitProgramFolders.
using TProgramFoldersInit = void (*)();
void SetProgramFoldersInit(TProgramFoldersInit init);

// The control classes the window framework registers for reading form descriptions; the
// span must outlive the start-up.
void SetControlClasses(std::span<const TClassInfo* const> classes);

// Set by the Utils start-up, cleared when the main window handles its deferred start-up
// message; while set, idle-time work and some window updates are skipped.
bool StartupFlag();
void SetStartupFlag(bool on);

// The system sound of a message-box icon value (48 "Exclamation", 16 "Hand", 64 "Asterisk",
// 32 "Question"); nullptr for any other value.
const char* MessageSoundName(uint32_t icon);

// The thread that ran ClassesInitialization (the user-interface thread); a default id
// before that.
std::thread::id MainThreadId();

// Tests watch the steps: the observer is called with each step's name as it runs.
using TStartupObserver = void (*)(const char* step);
void SetStartupObserver(TStartupObserver observer);
// Reports a step to the observer (the routines of higher layers report theirs too).
void StartupStep(const char* step);

}  // namespace qv
