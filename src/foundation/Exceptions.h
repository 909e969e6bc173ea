// The exception tree of the system. Every error is an Exception carrying a message;
// EAbort is the silent abort that reporting handlers skip.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace qv {

class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }
  // The class name as reports show it ("EAbort", "EConvertError", ...).
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

#define QV_EXCEPTION_CLASS(Name, Base)                                   \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    const char* ClassName() const noexcept override { return #Name; }    \
  }

QV_EXCEPTION_CLASS(EAbort, Exception);
QV_EXCEPTION_CLASS(EOutOfMemory, Exception);
QV_EXCEPTION_CLASS(EInvalidPointer, Exception);
QV_EXCEPTION_CLASS(EIntError, Exception);
QV_EXCEPTION_CLASS(EDivByZero, EIntError);
QV_EXCEPTION_CLASS(EIntOverflow, EIntError);
QV_EXCEPTION_CLASS(EMathError, Exception);
QV_EXCEPTION_CLASS(EInvalidOp, EMathError);
QV_EXCEPTION_CLASS(EZeroDivide, EMathError);
QV_EXCEPTION_CLASS(EOverflow, EMathError);
QV_EXCEPTION_CLASS(EUnderflow, EMathError);
QV_EXCEPTION_CLASS(EConvertError, Exception);
QV_EXCEPTION_CLASS(EAccessViolation, Exception);
QV_EXCEPTION_CLASS(EStackOverflow, Exception);

// What the operating system tells of a hardware fault: its Windows-style code and the
// code address where it happened.
struct TExceptionRecord {
  uint32_t Code = 0;
  const void* Address = nullptr;
};

class EExternalException : public Exception {
 public:
  EExternalException(std::string message, const TExceptionRecord& record)
      : Exception(std::move(message)), record_(record) {}
  const char* ClassName() const noexcept override { return "EExternalException"; }
  const TExceptionRecord& ExceptionRecord() const noexcept { return record_; }

 private:
  TExceptionRecord record_;
};

// Windows exception codes the mapping knows.
inline constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr uint32_t EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
inline constexpr uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr uint32_t EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr uint32_t EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr uint32_t EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
inline constexpr uint32_t EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr uint32_t EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
inline constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

// Run-time error numbers with a row of their own.
enum TRunError : int {
  reOutOfMemory = 1,
  reInvalidPtr = 2,
  reDivByZero = 3,
  reIntOverflow = 5,
  reInvalidOp = 6,
  reZeroDivide = 7,
  reOverflow = 8,
  reUnderflow = 9,
  reAccessViolation = 11,
  reStackOverflow = 14,
  reExternalException = 22,
};

[[noreturn]] void AbortOperation();
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseInvalidPointer();
// Raises the row's exception; the shared objects for rows 1 and 2.
[[noreturn]] void RaiseRunError(int errorNumber, const void* address = nullptr);

// The run-time error row of a Windows exception code.
int MapHardwareException(uint32_t code);
// The exception object for a hardware fault (never null).
std::exception_ptr CreateHardwareException(const TExceptionRecord& record);
// "Access violation at %p in %s." when the address lies in a loaded module, else
// "Access violation at %p.".
EAccessViolation CreateAccessViolation(const TExceptionRecord& record);

// Inside a handler: the exception being handled (null outside one).
const Exception* CurrentExceptionObject();

// How an exception box reaches the user. The framework installs the message box; until
// then (and in tests) the text goes to standard error.
using TExceptionBoxHook = std::function<void(const std::string& text)>;
void SetExceptionBoxHook(TExceptionBoxHook hook);
// Shows "Exception %s" with the exception's class name.
void ShowExceptionBox(const Exception& e);
// Last resort: shows the box and ends the process.
[[noreturn]] void HandleUnhandledException(const Exception& e);

// Creates the shared objects and installs the process's last-resort handlers (uncaught
// exceptions and fatal signals report and end the process). DoneExceptions undoes it.
void InitExceptions();
void DoneExceptions();

}  // namespace qv
