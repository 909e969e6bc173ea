/*
 * Checks that a message table finds handlers whatever order its entries come in, and that a
 * message listed twice makes construction throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/Controls.h"

namespace qv {
namespace {

void Mark(TControl&, TMessageRecord& m) { m.Result = static_cast<LRESULT>(m.Msg); }

TEST(MessageTable, FindsOwnHandlersInAnyDeclaredOrder) {
  const TMessageEntry entries[] = {{0x30, Mark}, {0x10, Mark}, {0xB000, Mark}};
  TMessageTable table(nullptr, entries);
  for (uint32_t msg : {0x10u, 0x30u, 0xB000u}) EXPECT_EQ(table.Find(msg), &Mark) << msg;
  // Misses below, between and above the entries: a lookup that settles for the nearest message
  // would fail here.
  for (uint32_t msg : {0x0u, 0x20u, 0xB001u}) EXPECT_EQ(table.Find(msg), nullptr) << msg;
}

TEST(MessageTable, RefusesTwoHandlersOfOneMessage) {
  const TMessageEntry entries[] = {{0x10, Mark}, {0x10, Mark}};
  EXPECT_THROW(TMessageTable(nullptr, entries), std::logic_error);
}

}  // namespace
}  // namespace qv
