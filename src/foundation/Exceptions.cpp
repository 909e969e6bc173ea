/*
 * Turns run-time error numbers and Windows-style fault codes into typed exceptions, and gives the
 * process its last-resort reporting. A fault code is first mapped to an error row, and the row
 * then picks the class and message. InitExceptions puts the terminate and signal handlers in
 * place: an uncaught exception ends in the exception box, while a fatal signal writes fixed text
 * straight to standard error. The shared exception objects, the box hook and the saved terminate
 * handler are process-wide state.
 */
#include "foundation/Exceptions.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// Built on the first call, which InitExceptions makes early, so raising it when memory is short
// need not construct the message.
std::exception_ptr& SharedOutOfMemory() {
  static std::exception_ptr p = std::make_exception_ptr(EOutOfMemory("Out of memory"));
  return p;
}

std::exception_ptr& SharedInvalidPointer() {
  static std::exception_ptr p =
      std::make_exception_ptr(EInvalidPointer("Invalid pointer operation"));
  return p;
}

// A function-local static, so the hook can be set from another file's static initialiser whatever
// the initialisation order.
TExceptionBoxHook& BoxHook() {
  static TExceptionBoxHook hook;
  return hook;
}

// The digits argument is a minimum width: 0x1234 with 8 gives "00001234", and a longer value is
// printed whole.
std::string HexUpper(uintptr_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

std::terminate_handler g_previousTerminate = nullptr;
// Guards the terminate handler as well as the signals. Without it a second InitExceptions would
// save OnTerminate as its own predecessor.
bool g_signalsInstalled = false;

// Rethrows the pending exception to recover its type. A foreign std::exception is wrapped in a
// plain Exception, so the box names it "Exception"; a thrown value of another type ends the
// process without a report.
void OnTerminate() {
  if (std::exception_ptr p = std::current_exception()) {
    try {
      std::rethrow_exception(p);
    } catch (const Exception& e) {
      HandleUnhandledException(e);
    } catch (const std::exception& e) {
      HandleUnhandledException(Exception(e.what()));
    } catch (...) {
    }
  }
  std::_Exit(EXIT_FAILURE);
}

// A fatal signal cannot become an exception here: write the fixed report with
// async-signal-safe calls only and end the process.
void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const char* text = "Exception";
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
      text = "Access violation";
      break;
    case SIGFPE:
      // SIGFPE covers several arithmetic faults, and only si_code tells a division by zero from
      // the rest.
      text = (info && (info->si_code == FPE_INTDIV || info->si_code == FPE_FLTDIV))
                 ? "Div by 0"
                 : "Invalid FP operation";
      break;
    case SIGILL:
      text = "External exception C0000096";
      break;
  }
  ssize_t r = write(STDERR_FILENO, "Exception:\r", 11);
  r = write(STDERR_FILENO, text, std::strlen(text));
  r = write(STDERR_FILENO, "\n", 1);
  (void)r;
  // The exit code follows the shell convention: SIGSEGV (11 on Linux) gives 139. _exit skips exit
  // handlers and static destructors, which must not run inside a signal handler.
  _exit(128 + sig);
}

void InstallSignalHandlers(bool on) {
  static const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  for (int sig : kSignals) {
    struct sigaction sa {};
    if (on) {
      sa.sa_sigaction = OnFatalSignal;
      // SA_SIGINFO makes the system pass the siginfo the SIGFPE case reads. SA_RESETHAND restores
      // the default action on entry, so a repeated fault in the handler cannot re-enter it.
      sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    } else {
      sa.sa_handler = SIG_DFL;
    }
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

void AbortOperation() { throw EAbort(); }

void RaiseOutOfMemory() { std::rethrow_exception(SharedOutOfMemory()); }

void RaiseInvalidPointer() { std::rethrow_exception(SharedInvalidPointer()); }

// The first two cases need no break because the functions they call never return. The address is
// used only for access violations and external exceptions. The default row prints its number in
// hexadecimal: 22 gives "External exception 16".
void RaiseRunError(int errorNumber, const void* address) {
  switch (errorNumber) {
    case reOutOfMemory:
      RaiseOutOfMemory();
    case reInvalidPtr:
      RaiseInvalidPointer();
    case reDivByZero:
      throw EDivByZero("Div by 0");
    case reIntOverflow:
      throw EIntOverflow("Int overflow");
    case reInvalidOp:
      throw EInvalidOp("Invalid FP operation");
    case reZeroDivide:
      throw EZeroDivide("Div by 0");
    case reOverflow:
      throw EOverflow("FP overflow");
    case reUnderflow:
      throw EUnderflow("FP underflow");
    case reStackOverflow:
      throw EStackOverflow("Stack overflow");
    case reAccessViolation:
      throw CreateAccessViolation({EXCEPTION_ACCESS_VIOLATION, address});
    default:
      // Rows without an entry of their own are never raised by the system; report them as
      // an external exception carrying the number.
      throw EExternalException("External exception " + HexUpper(uint32_t(errorNumber), 1),
                               {uint32_t(errorNumber), address});
  }
}

// Several codes share one row: inexact result, invalid operation and stack check all become
// reInvalidOp, and a denormal operand counts as an underflow. A code without a case, such as
// EXCEPTION_PRIV_INSTRUCTION, becomes reExternalException.
int MapHardwareException(uint32_t code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return reAccessViolation;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return reDivByZero;
    case EXCEPTION_INT_OVERFLOW:
      return reIntOverflow;
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
      return reInvalidOp;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return reZeroDivide;
    case EXCEPTION_FLT_OVERFLOW:
      return reOverflow;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_UNDERFLOW:
      return reUnderflow;
    case EXCEPTION_STACK_OVERFLOW:
      return reStackOverflow;
    default:
      return reExternalException;
  }
}

std::exception_ptr CreateHardwareException(const TExceptionRecord& record) {
  switch (MapHardwareException(record.Code)) {
    case reDivByZero:
      return std::make_exception_ptr(EDivByZero("Div by 0"));
    case reIntOverflow:
      return std::make_exception_ptr(EIntOverflow("Int overflow"));
    case reInvalidOp:
      return std::make_exception_ptr(EInvalidOp("Invalid FP operation"));
    case reZeroDivide:
      return std::make_exception_ptr(EZeroDivide("Div by 0"));
    case reOverflow:
      return std::make_exception_ptr(EOverflow("FP overflow"));
    case reUnderflow:
      return std::make_exception_ptr(EUnderflow("FP underflow"));
    case reStackOverflow:
      return std::make_exception_ptr(EStackOverflow("Stack overflow"));
    case reAccessViolation:
      return std::make_exception_ptr(CreateAccessViolation(record));
    // The original code is printed, not the row number: EXCEPTION_PRIV_INSTRUCTION gives "External
    // exception C0000096", the text the SIGILL handler also writes.
    default:
      return std::make_exception_ptr(
          EExternalException("External exception " + HexUpper(record.Code, 1), record));
  }
}

EAccessViolation CreateAccessViolation(const TExceptionRecord& record) {
  std::string address = HexUpper(reinterpret_cast<uintptr_t>(record.Address), 8);
  Dl_info info{};
  // dladdr returns 0 when no loaded module contains the address; the message then leaves the
  // module out.
  if (record.Address && dladdr(record.Address, &info) != 0 && info.dli_fname &&
      *info.dli_fname) {
    std::string module = info.dli_fname;
    if (module.size() > 261) module.resize(261);
    // Only the file name is reported: "/usr/lib/libx.so" becomes "libx.so".
    size_t slash = module.find_last_of('/');
    if (slash != std::string::npos) module.erase(0, slash + 1);
    return EAccessViolation("Access violation at " + address + " in " + module + ".");
  }
  return EAccessViolation("Access violation at " + address + ".");
}

const Exception* CurrentExceptionObject() {
  // Rethrowing is how the type behind the exception_ptr is recovered; an exception from outside
  // this tree gives null.
  std::exception_ptr p = std::current_exception();
  if (!p) return nullptr;
  try {
    std::rethrow_exception(p);
  } catch (const Exception& e) {
    return &e;  // the handled object lives as long as the handler that asks
  } catch (...) {
    return nullptr;
  }
}

void SetExceptionBoxHook(TExceptionBoxHook hook) { BoxHook() = std::move(hook); }

void ShowExceptionBox(const Exception& e) {
  std::string text = std::string("Exception ") + e.ClassName();
  if (BoxHook()) {
    BoxHook()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void HandleUnhandledException(const Exception& e) {
  ShowExceptionBox(e);
  std::_Exit(EXIT_FAILURE);
}

void InitExceptions() {
  // These two calls stand outside the guard because repeating them only returns the objects
  // already built.
  SharedOutOfMemory();
  SharedInvalidPointer();
  if (!g_signalsInstalled) {
    g_previousTerminate = std::set_terminate(OnTerminate);
    InstallSignalHandlers(true);
    g_signalsInstalled = true;
  }
}

// Signals go back to the default action, not to handlers that were set before InitExceptions.
// Clearing the flag lets InitExceptions run again.
void DoneExceptions() {
  if (g_signalsInstalled) {
    std::set_terminate(g_previousTerminate);
    InstallSignalHandlers(false);
    g_signalsInstalled = false;
  }
}

}  // namespace qv
