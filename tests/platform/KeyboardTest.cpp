#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard/Keyboard.h"
#include "platform/locale/CodePages.h"

namespace qv {
namespace {

// Installs a fixed layout list for the scope of a test.
class LayoutsScope {
 public:
  explicit LayoutsScope(std::string text) {
    SetLayoutListSource([text] { return text; });
  }
  ~LayoutsScope() { SetLayoutListSource(nullptr); }
};

HKL InstalledLayoutNamed(const std::string& layout) {
  for (HKL h : GetKeyboardLayoutList())
    if (KeyboardLayoutName(h).Layout == layout) return h;
  return 0;
}

TEST(KeyboardLayoutList, ParsesEntriesAndDropsMalformedOnes) {
  struct Case {
    const char* Text;
    std::vector<TXkbLayoutName> Expected;
  };
  const std::string tooLong(kMaxLayoutNameLength + 1, 'a');
  const Case cases[] = {
      {"us, de(nodeadkeys),ru", {{"us", ""}, {"de", "nodeadkeys"}, {"ru", ""}}},
      {" us ,, us,gb( extd )", {{"us", ""}, {"gb", "extd"}}},
      {"de(, (x), a b, fr)x, us()", {}},
      {"de(nodeadkeys", {}},
      {"ru;us,../etc,fr", {{"fr", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLayoutList(c.Text), c.Expected) << c.Text;
  EXPECT_TRUE(ParseLayoutList(tooLong).empty());
  std::string many;
  for (int i = 0; i < 40; ++i) many += "l" + std::to_string(i) + ",";
  EXPECT_EQ(ParseLayoutList(many).size(), kMaxLayoutEntries);
  EXPECT_EQ(FormatLayoutName({"de", "nodeadkeys"}), "de(nodeadkeys)");
}

TEST(KeyboardLayoutList, HandlesCarryTheLanguageAndUnknownLayoutsAreLeftOut) {
  EXPECT_EQ(LanguageOfXkbLayout({"ch", "fr"}), 0x100C);
  EXPECT_EQ(LanguageOfXkbLayout({"ch", "de_nodeadkeys"}), 0x0807);
  EXPECT_EQ(LanguageOfXkbLayout({"xx", ""}), 0);

  LayoutsScope scope("us,zz-nothing,de(nodeadkeys),ru");
  const std::vector<HKL> list = GetKeyboardLayoutList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0] & 0xFFFF, 0x0409u);
  EXPECT_EQ(list[1] & 0xFFFF, 0x0407u);
  EXPECT_EQ(list[2] & 0xFFFF, 0x0419u);
  EXPECT_EQ(KeyboardLayoutName(list[1]), (TXkbLayoutName{"de", "nodeadkeys"}));
  EXPECT_EQ(KeyboardLayoutCodePage(list[2]), 1251u);

  // The current layout is the first until another installed one is activated.
  EXPECT_EQ(GetKeyboardLayout(), list[0]);
  EXPECT_EQ(ActivateKeyboardLayout(list[2]), list[0]);
  EXPECT_EQ(GetKeyboardLayout(), list[2]);
  EXPECT_EQ(ActivateKeyboardLayout(0x12340409), 0u);
  EXPECT_EQ(GetKeyboardLayout(), list[2]);
  ActivateKeyboardLayout(list[0]);
}

TEST(KeyboardKeys, ScanAndTranslateThroughTheLayoutsCodePage) {
  LayoutsScope scope("us,de,ru");
  const HKL us = InstalledLayoutNamed("us"), de = InstalledLayoutNamed("de"), ru = InstalledLayoutNamed("ru");
  ASSERT_TRUE(us && de && ru);
  // "y" and "z" swap keys between the US and German layouts.
  const int16_t yDe = VkKeyScanEx('y', de);
  ASSERT_GE(yDe, 0);
  EXPECT_EQ(KeyboardKeyName(de, yDe & 0xFF), "AB01");
  EXPECT_EQ(VkKeyScanEx('Z', de) & 0x100, 0x100);
  uint8_t out = 0;
  ASSERT_EQ(ToAsciiEx(yDe & 0xFF, false, us, out), 1);
  EXPECT_EQ(out, 'z');
  ASSERT_EQ(ToAsciiEx(yDe & 0xFF, true, us, out), 1);
  EXPECT_EQ(out, 'Z');
  // Cyrillic "ya" (0xFF in code page 1251) lies on the same key.
  EXPECT_EQ(VkKeyScanEx(0xFF, ru), VkKeyScanEx('z', us));
  ASSERT_EQ(ToAsciiEx(yDe & 0xFF, false, ru, out), 1);
  EXPECT_EQ(out, 0xFF);
  // German sharp s: a key in German, none in US or Russian; the euro sign is AltGr+E.
  EXPECT_GE(VkKeyScanEx(0xDF, de), 0);
  EXPECT_EQ(VkKeyScanEx(0xDF, us), -1);
  EXPECT_EQ(VkKeyScanEx(0x80, de) & 0xFF00, 0x600);
  // German "a umlaut" is a byte of 1252; a dead key (the German circumflex, TLDE) gives
  // nothing.
  const int16_t aUmlaut = VkKeyScanEx(0xE4, de);
  ASSERT_GE(aUmlaut, 0);
  EXPECT_EQ(ToAsciiEx(aUmlaut & 0xFF, false, de, out), 1);
  EXPECT_EQ(out, 0xE4);
  EXPECT_EQ(KeyboardKeyName(de, 49), "TLDE");
  EXPECT_EQ(ToAsciiEx(49, false, de, out), 0);
  // Bad keys and handles answer nothing.
  EXPECT_EQ(ToAsciiEx(3, false, us, out), 0);
  EXPECT_EQ(ToAsciiEx(400, false, us, out), 0);
  EXPECT_EQ(VkKeyScanEx('a', 0x00010000), -1);
  EXPECT_EQ(VkKeyScanEx('a', 0), -1);
  // Keypad keys yield to main keys: "*" is Shift+8 on the US layout.
  EXPECT_EQ(KeyboardKeyName(us, VkKeyScanEx('*', us) & 0xFF), "AE08");
}

}  // namespace
}  // namespace qv
