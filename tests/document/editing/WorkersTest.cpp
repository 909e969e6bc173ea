#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "document/editing/Editing.h"

namespace qv::test {
namespace {

TEST(WorkersTest, StartUpInstallsEveryBuiltKind) {
  // Kinds with workers so far; 50 waits for the field-update work.
  constexpr std::array<uint8_t, 27> kKinds = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                              10, 11, 12, 13, 16, 17, 23, 25, 28, 43,
                                              44, 45, 46, 47, 48, 49, 56};
  std::array<TActionWorker, kActionKindCount> saved;
  for (int32_t k = 0; k < kActionKindCount; ++k)
    saved[k] = SetActionWorker(static_cast<uint8_t>(k), TActionWorker());

  RegisterEditingWorkers();
  for (const uint8_t kind : kKinds) EXPECT_TRUE(HasActionWorker(kind)) << int(kind);
  EXPECT_TRUE(HasActionWorker(79));
  EXPECT_FALSE(HasActionWorker(50));

  for (int32_t k = 0; k < kActionKindCount; ++k) SetActionWorker(static_cast<uint8_t>(k), saved[k]);
}

}  // namespace
}  // namespace qv::test
