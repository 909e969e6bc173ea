#include <gtest/gtest.h>

#include "framework/Controls.h"

namespace qv {
namespace {

TEST(MulDiv, RoundsHalfAwayFromZero) {
  struct Case {
    int32_t a, b, c, want;
  } cases[] = {
      {41, 3, 2, 62},  {31, 3, 2, 47},   {10, 3, 2, 15},  {-41, 3, 2, -62},
      {5, 1, 2, 3},    {-5, 1, 2, -3},   {5, -1, 2, -3},  {4, 1, 3, 1},
      {7, 0, 3, 0},    {1, 1, 0, -1},    {INT32_MAX, 2, 1, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.want) << k.a << " * " << k.b << " / " << k.c;
}

}  // namespace
}  // namespace qv
