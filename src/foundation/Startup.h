// The foundation's start-up and shut-down, unit by unit in a fixed order: the Windows
// helpers, then the system utilities, then the class library; shut-down runs in the
// reverse order. Each unit's start-up runs once however often it is called: a counter per
// unit counts the calls, and its shut-down runs when the last caller has finished.
#pragma once

#include <cstdint>
#include <thread>

namespace qv {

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

// The three in order, and their shut-downs in the reverse order.
void FoundationInitialization();
void FoundationFinalization();

// The thread that ran ClassesInitialization (the user-interface thread); a default id
// before that.
std::thread::id MainThreadId();

// Tests watch the steps: the observer is called with each step's name as it runs.
using TStartupObserver = void (*)(const char* step);
void SetStartupObserver(TStartupObserver observer);

}  // namespace qv
