// The X11 backend's display-free parts: the backend choice, the keysym table, UTF-8 text of
// the input method, and the checked readers of other clients' properties.
#include <gtest/gtest.h>

#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"
#include "platform/window/X11Keys.h"

namespace qv::win {
namespace {

// Feeds fixed inputs to the X11 backend's conversion functions and compares their results, so no
// display is opened. Several tests walk a local table of cases and stream the input into the
// failure message, which tells which row failed. No state is shared between the tests. The odd
// rows (cut short, overlong, out of range, missing) fix what each function gives for bad input:
// zero, an empty string or U+FFFD.
TEST(X11Backend, ChoiceFollowsDisplayUnlessTheSwitchForcesOne) {
  struct TCase {
    // Null stands for an unset variable; an empty string counts the same.
    const char* Display;
    // Case is ignored. An empty or unknown word leaves the choice to the display, while "x11" wins
    // even without one.
    const char* Switch;
    TBackendKind Want;
  } cases[] = {
      {nullptr, nullptr, TBackendKind::Headless}, {"", nullptr, TBackendKind::Headless},
      {":0", nullptr, TBackendKind::X11},          {":0", "headless", TBackendKind::Headless},
      {":0", "HEADLESS", TBackendKind::Headless},  {nullptr, "x11", TBackendKind::X11},
      {":0", "bogus", TBackendKind::X11},          {nullptr, "", TBackendKind::Headless},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChooseBackend(c.Display, c.Switch), c.Want)
        << (c.Display ? c.Display : "(unset)") << " / " << (c.Switch ? c.Switch : "(unset)");
  }
}

TEST(X11Backend, KeysymTable) {
  struct TCase {
    uint32_t Keysym;
    // 0 means no virtual key: 0xC4 has none here, though the next test gets a character from it.
    uint8_t Vk;
  } cases[] = {
      {'a', 'A'},          {'Z', 'Z'},          {'7', '7'},         {0xFFBE, VK_F1},     {0xFFC9, VK_F12},
      {0xFF0D, VK_RETURN}, {0xFF8D, VK_RETURN}, {0xFF1B, VK_ESCAPE}, {0xFE20, VK_TAB},    {0xFFB4, VK_NUMPAD4},
      {0xFF96, VK_LEFT},   {0xFFE1, VK_LSHIFT}, {0xFFEA, VK_RMENU}, {0xFE03, VK_RMENU},  {0xFFEB, VK_LWIN},
      {';', VK_OEM_1},     {'<', VK_OEM_102},   {0x20, VK_SPACE},   {0xC4, 0},           {0x1000151, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(VirtualKeyOfKeysym(c.Keysym), c.Vk) << std::hex << c.Keysym;
  // The table maps 0xFF96 to VK_LEFT, so the virtual key alone no longer tells that the key was on
  // the keypad.
  EXPECT_TRUE(IsKeypadKeysym(0xFF96));
  EXPECT_FALSE(IsKeypadKeysym(0xFF51));
}

TEST(X11Backend, KeysymCharactersAndUtf16) {
  EXPECT_EQ(CharacterOfKeysym(0xC4), U'\u00C4');
  // Such a keysym is 0x1000000 plus the code point: 0x100263A gives 0x263A.
  EXPECT_EQ(CharacterOfKeysym(0x100263A), U'\u263A');
  EXPECT_EQ(CharacterOfKeysym(0x101F600), U'\U0001F600');
  EXPECT_EQ(CharacterOfKeysym(0x100D800), 0u);  // a surrogate is no character
  EXPECT_EQ(CharacterOfKeysym(0xFFB3), U'3');
  EXPECT_EQ(CharacterOfKeysym(0xFF51), 0u);
  // Outside the basic plane: two units (two WM_CHARs).
  EXPECT_EQ(Utf16OfCodePoint(U'\U0001F600'), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_TRUE(Utf16OfCodePoint(0x110000).empty());
}

TEST(X11Backend, Utf8OfTheInputMethodIsChecked) {
  struct TCase {
    std::string Bytes;
    // Each rejected byte gives its own U+FFFD and decoding goes on at the next byte, so the four
    // bytes past U+10FFFF give four.
    std::u16string Want;
  } cases[] = {
      {"a\xC3\x84", u"a\u00C4"},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {"\xC3", u"\uFFFD"},                    // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\x80x", u"\uFFFDx"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Utf16OfUtf8(c.Bytes.data(), c.Bytes.size()), c.Want) << c.Bytes;
}

TEST(X11Backend, LayoutsFromXkbRulesNames) {
  using namespace std::string_literals;
  // The s suffix keeps the zeros between the fields. Variants pair with layouts by position: us
  // gets the empty one, de gets nodeadkeys.
  EXPECT_EQ(LayoutsOfXkbRulesNames("evdev\0pc105\0us,de\0,nodeadkeys\0grp:alt_shift_toggle\0"s),
            "us,de(nodeadkeys)");
  EXPECT_EQ(LayoutsOfXkbRulesNames("evdev\0pc105\0fr\0\0\0"s), "fr");
  EXPECT_EQ(LayoutsOfXkbRulesNames("evdev\0pc105\0ru"s), "ru");  // the last zero missing
  EXPECT_EQ(LayoutsOfXkbRulesNames("evdev\0pc105\0\0\0\0"s), "");  // no layout: absent
  EXPECT_EQ(LayoutsOfXkbRulesNames("evdev"s), "");
  EXPECT_EQ(LayoutsOfXkbRulesNames(""s), "");
  std::string many = "evdev\0pc105\0"s;
  // 40 rounds and the last "us" make 41 layouts.
  for (int i = 0; i < 40; ++i) many += "us,";
  many += "us\0\0\0"s;
  EXPECT_EQ(LayoutsOfXkbRulesNames(many), "");  // more layouts than the list takes: absent
}

TEST(X11Backend, DpiFromResources) {
  struct TCase {
    const char* Text;
    // 0 means no usable value: a number out of range, trailing letters or another resource's name.
    // 95.6 rounds to 96.
    int32_t Dpi;
  } cases[] = {
      {"Xft.dpi:\t144\n", 144},  {"Xcursor.size: 24\nXft.dpi: 120\n", 120}, {"Xft.dpi:\t95.6", 96},
      {"Xft.dpi:", 0},           {"Xft.dpi: 12", 0},                        {"Xft.dpi: 100000", 0},
      {"Xft.dpi: 96x", 0},       {"XXft.dpi: 96", 0},                       {"", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(DpiOfResources(c.Text), c.Dpi) << c.Text;
}

}  // namespace
}  // namespace qv::win
