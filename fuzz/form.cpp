// Arbitrary bytes as a form description (ReadFormDescription), read into a new root of the
// class they name, with the test classes registered: every property kind, stored strings,
// a collection and nested objects. Anything but EReadError is a finding.
#include <cstddef>
#include <cstdint>

#include "../tests/foundation/FormTestClasses.h"
#include "foundation/FormReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    qv::formtest::RegisterFormTestClasses();
    return true;
  }();
  (void)registered;
  try {
    delete qv::ReadFormDescription(data, size, nullptr);
  } catch (const qv::EReadError&) {
  }
  return 0;
}
