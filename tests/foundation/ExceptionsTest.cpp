/*
 * Checks how run-time error numbers and hardware exception codes become exception objects of the
 * right class and text. The objects are raised, or created first and then rethrown or read
 * directly, to inspect their class name, message and record. The message box test sets a shared
 * hook and has to clear it again.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

TEST(Exceptions, RunErrorsRaiseTheirRowsClassAndText) {
  struct Case {
    int number;
    std::string className;
    std::string message;
  };
  const std::vector<Case> cases = {
      {reDivByZero, "EDivByZero", "Div by 0"},       {reIntOverflow, "EIntOverflow", "Int overflow"},
      {reInvalidOp, "EInvalidOp", "Invalid FP operation"},
      {reZeroDivide, "EZeroDivide", "Div by 0"},     {reOverflow, "EOverflow", "FP overflow"},
      {reUnderflow, "EUnderflow", "FP underflow"},   {reStackOverflow, "EStackOverflow", "Stack overflow"},
      {reOutOfMemory, "EOutOfMemory", "Out of memory"},
      {reInvalidPtr, "EInvalidPointer", "Invalid pointer operation"},
  };
  for (const Case& c : cases) {
    try {
      RaiseRunError(c.number);
      // Reached only if RaiseRunError returns, which it must not do.
      FAIL() << c.number;
    } catch (const Exception& e) {
      // e refers to the base class, so ClassName has to report the class that was raised.
      // reDivByZero and reZeroDivide share the text "Div by 0" and are told apart here.
      EXPECT_EQ(e.ClassName(), c.className) << c.number;
      EXPECT_EQ(e.Message(), c.message) << c.number;
    }
  }
}

TEST(Exceptions, ClassTreeLetsHandlersCatchByFamily) {
  EXPECT_THROW(RaiseRunError(reDivByZero), EIntError);
  EXPECT_THROW(RaiseRunError(reZeroDivide), EMathError);
  EXPECT_THROW(AbortOperation(), EAbort);
  try {
    AbortOperation();
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "");
  }
}

TEST(Exceptions, OutOfMemoryIsOneSharedObject) {
  const void* first = nullptr;
  const void* second = nullptr;
  try {
    RaiseOutOfMemory();
  } catch (const EOutOfMemory& e) {
    // The addresses outlive the handlers but are only compared, not followed.
    first = &e;
  }
  try {
    RaiseOutOfMemory();
  } catch (const EOutOfMemory& e) {
    second = &e;
  }
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
}

TEST(Exceptions, HardwareCodesMapToRows) {
  struct Case {
    uint32_t code;
    int row;
  };
  const Case cases[] = {
      {0xC0000005, 11}, {0xC0000094, 3}, {0xC0000095, 5}, {0xC000008F, 6}, {0xC0000090, 6},
      {0xC0000092, 6},  {0xC000008E, 7}, {0xC0000091, 8}, {0xC000008D, 9}, {0xC0000093, 9},
      {0xC00000FD, 14}, {0xC0000096, 22}, {0xC000008C, 22}, {0x40010005, 22},
  };
  // Several codes share a row: three map to 6, for example. Row 22 takes C0000096, which the next
  // test sees arrive as an external exception.
  for (const Case& c : cases) EXPECT_EQ(MapHardwareException(c.code), c.row) << std::hex << c.code;
}

TEST(Exceptions, PrivilegedInstructionBecomesExternalExceptionWithItsCode) {
  TExceptionRecord record{EXCEPTION_PRIV_INSTRUCTION, nullptr};
  try {
    // CreateHardwareException returns a pointer to an exception instead of throwing it, so it is
    // rethrown here to be caught by class.
    std::rethrow_exception(CreateHardwareException(record));
  } catch (const EExternalException& e) {
    EXPECT_EQ(e.Message(), "External exception C0000096");
    EXPECT_EQ(e.ExceptionRecord().Code, EXCEPTION_PRIV_INSTRUCTION);
  }
}

TEST(Exceptions, AccessViolationNamesTheModuleWithoutFolder) {
  // An address inside this test program's own code.
  TExceptionRecord record{EXCEPTION_ACCESS_VIOLATION,
                          reinterpret_cast<const void*>(&MapHardwareException)};
  EAccessViolation e = CreateAccessViolation(record);
  const std::string& m = e.Message();
  EXPECT_EQ(m.rfind("Access violation at ", 0), 0u) << m;
  EXPECT_EQ(m.find('/'), std::string::npos) << m;
  EXPECT_NE(m.find(" in test_foundation."), std::string::npos) << m;
  EXPECT_EQ(m.back(), '.');
  // Eight upper-case hexadecimal digits at least.
  std::string addr = m.substr(20, m.find(' ', 20) - 20);
  // The prefix "Access violation at " is 20 characters long, so the address starts at index 20 and
  // ends at the next space.
  EXPECT_GE(addr.size(), 8u);
  EXPECT_EQ(addr.find_first_not_of("0123456789ABCDEF"), std::string::npos) << addr;

  EAccessViolation unknown = CreateAccessViolation({EXCEPTION_ACCESS_VIOLATION, nullptr});
  EXPECT_EQ(unknown.Message(), "Access violation at 00000000.");
}

TEST(Exceptions, ExceptionBoxShowsClassName) {
  std::string shown;
  SetExceptionBoxHook([&](const std::string& text) { shown = text; });
  ShowExceptionBox(EConvertError("bad"));
  // The hook holds a reference to the local variable shown, so it must be cleared before the test
  // returns.
  SetExceptionBoxHook(nullptr);
  EXPECT_EQ(shown, "Exception EConvertError");
}

TEST(Exceptions, CurrentExceptionObjectInsideAndOutsideHandlers) {
  EXPECT_EQ(CurrentExceptionObject(), nullptr);
  try {
    throw EDivByZero("Div by 0");
  } catch (const Exception& e) {
    // Catching by reference matters here: a copy would have another address.
    EXPECT_EQ(CurrentExceptionObject(), &e);
  }
}

}  // namespace
}  // namespace qv
