#include "platform/process/HeapPages.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(HeapPagesTest, TheTunableJoinsTheUsersOwnAndNeverOverridesAChoice) {
  struct Case {
    const char* Current;
    std::optional<std::string> Expected;
  } cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216"},
      {"", "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216"},
      {"glibc.malloc.arena_max=2",
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216"},
      {"glibc.malloc.top_pad=0", "glibc.malloc.top_pad=0:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
      // A longer name that merely begins like it is another tunable.
      {"glibc.malloc.hugetlbx=1",
       "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeapTunablesWithHugePages(c.Current), c.Expected) << (c.Current ? c.Current : "(unset)");
}

}  // namespace
}  // namespace qv::platform
