/*
 * Checks that document objects register under a nonzero handle when built and can be found through
 * it until destroyed. Lookup is by number and kind, so a wrong kind, zero or an unknown number
 * gives a null pointer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "document/model/Document.h"

namespace qv {
namespace {

TEST(Handles, ObjectsKeepTheirHandleAndAreFoundByKind) {
  const int32_t liveBefore = LiveHandleCount();
  auto field = std::make_unique<TField>(etBookmark, 0);
  auto rule = std::make_unique<TDocObject>();
  rule->Format.SetProperty(spidHorizRule, 1);
  auto section = std::make_unique<TSection>();
  EXPECT_EQ(LiveHandleCount(), liveBefore + 3);
  EXPECT_NE(field->Handle(), 0u);
  EXPECT_NE(field->Handle(), rule->Handle());
  EXPECT_EQ(LookupHandle(field->Handle()), field.get());
  EXPECT_EQ(HandleTo<TField>(field->Handle()), field.get());
  EXPECT_EQ(HandleTo<TSection>(field->Handle()), nullptr);  // wrong kind
  EXPECT_TRUE(HandleTo<TDocObject>(rule->Handle())->IsHorizontalRule());
  EXPECT_EQ(HandleTo<TSection>(section->Handle())->PageSetup.PageWidth, 12240);
  EXPECT_EQ(LookupHandle(0), nullptr);
  EXPECT_EQ(HandleOf(nullptr), 0u);
  EXPECT_EQ(LookupHandle(0xFFFFFFFFu), nullptr);

  // Moving an object to another owner (another document) keeps its handle.
  const uint32_t h = field->Handle();
  // Only ownership moves; the object stays at its address, so the handle still leads to it.
  std::unique_ptr<TField> moved = std::move(field);
  EXPECT_EQ(HandleTo<TField>(h), moved.get());
}

TEST(Handles, StaleHandlesLookUpAsNone) {
  auto first = std::make_unique<TField>();
  const uint32_t stale = first->Handle();
  first.reset();
  EXPECT_EQ(LookupHandle(stale), nullptr);
  // Slots are reused, but never under the old handle.
  std::vector<std::unique_ptr<TField>> fields;
  for (int i = 0; i < 1000; ++i) {
    fields.push_back(std::make_unique<TField>());
    EXPECT_NE(fields.back()->Handle(), stale);
    // Every second round destroys the oldest field, so freed slots keep turning up for reuse while
    // others are live. 500 fields remain at the end, and each must still be found.
    if (i % 2) fields.erase(fields.begin());
  }
  EXPECT_EQ(LookupHandle(stale), nullptr);
  for (const auto& f : fields) EXPECT_EQ(LookupHandle(f->Handle()), f.get());
}

}  // namespace
}  // namespace qv
