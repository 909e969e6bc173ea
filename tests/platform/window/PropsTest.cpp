/*
 * Checks the property lists of windows and the table of global atoms: names match without regard
 * to case in both the 8-bit and the wide calls, properties vanish with their window, and an atom
 * lives until each add has been matched by a delete.
 */
#include <string>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

TEST_F(WindowTest, PropertiesCompareWithoutCaseAndGoWithTheWindow) {
  Register("P");
  const HWND w = Create("P");
  EXPECT_TRUE(SetPropA(w, "Delphi", 7));
  EXPECT_EQ(GetPropW(w, u"DELPHI"), 7u);
  EXPECT_TRUE(SetPropW(w, u"delphi", 8));  // replaces
  EXPECT_EQ(RemovePropA(w, "Delphi"), 8u);
  EXPECT_EQ(GetPropA(w, "Delphi"), 0u);
  EXPECT_EQ(RemovePropA(w, "Delphi"), 0u);
  SetPropA(w, "Kept", 3);
  DestroyWindow(w);
  EXPECT_EQ(GetPropA(w, "Kept"), 0u);
  EXPECT_FALSE(SetPropA(w, "Kept", 3));
}

TEST_F(WindowTest, AtomsAreCountedPerName) {
  const ATOM a = GlobalAddAtomA("QvTestAtom");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(u"qvtestatom"), a);
  EXPECT_EQ(GlobalFindAtomA("QVTESTATOM"), a);
  char16_t name[32];
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 32), 10u);
  EXPECT_EQ(std::u16string(name), u"QvTestAtom");  // the first spelling stays
  // Zero means success here, not that the atom is gone: two adds need two deletes.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("QvTestAtom"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("QvTestAtom"), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // no longer there
  EXPECT_EQ(GlobalAddAtomA("#42"), 42);
  EXPECT_EQ(GlobalDeleteAtom(42), 0);
  EXPECT_EQ(GlobalAddAtomA(""), 0);
  // One character over the longest name allowed, which is 255.
  EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
}

}  // namespace
}  // namespace qv::win::test
