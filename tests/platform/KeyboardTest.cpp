/*
 * Covers the keyboard layer from the text that lists layouts, through layout handles and the
 * tables of virtual keys, key codes and scan codes, to the characters a key types. A test first
 * installs its list with LayoutsScope and then looks the handles up by name. The current layout
 * and an accent waiting for its letter are kept between calls, so the tests that depend on them
 * put them in a known state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard/Keyboard.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

// Installs a fixed layout list for the scope of a test.
class LayoutsScope {
 public:
  // The source is asked after the constructor has returned, so it captures its own copy of the
  // text.
  explicit LayoutsScope(std::string text) {
    SetLayoutListSource([text] { return text; });
  }
  ~LayoutsScope() { SetLayoutListSource(nullptr); }
};

// Compares the layout name only, not the variant, and gives the first match. 0 means not
// installed, which callers check before they use the handle.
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
  // One character past the longest name allowed; the entry must be dropped, not cut.
  const std::string tooLong(kMaxLayoutNameLength + 1, 'a');
  const Case cases[] = {
      {"us, de(nodeadkeys),ru", {{"us", ""}, {"de", "nodeadkeys"}, {"ru", ""}}},
      {" us ,, us,gb( extd )", {{"us", ""}, {"gb", "extd"}}},
      {"de(, (x), a b, fr)x, us()", {}},
      {"de(nodeadkeys", {}},
      {"ru;us,../etc,fr", {{"fr", ""}}},
      {"", {}},
  };
  // Spaces around names are trimmed, repeated entries are kept once and a malformed entry is
  // dropped whole without harming its neighbours: of "ru;us,../etc,fr" only fr remains.
  for (const Case& c : cases) EXPECT_EQ(ParseLayoutList(c.Text), c.Expected) << c.Text;
  EXPECT_TRUE(ParseLayoutList(tooLong).empty());
  std::string many;
  // The names differ, so it is the limit on entries and not the removal of duplicates that
  // shortens the list.
  for (int i = 0; i < 40; ++i) many += "l" + std::to_string(i) + ",";
  EXPECT_EQ(ParseLayoutList(many).size(), kMaxLayoutEntries);
  EXPECT_EQ(FormatLayoutName({"de", "nodeadkeys"}), "de(nodeadkeys)");
}

TEST(KeyboardLayoutList, HandlesCarryTheLanguageAndUnknownLayoutsAreLeftOut) {
  // For the Swiss layout the variant decides: French gives 0x100C and German 0x0807, and the rest
  // of a variant name such as de_nodeadkeys doesn't matter.
  EXPECT_EQ(LanguageOfXkbLayout({"ch", "fr"}), 0x100C);
  EXPECT_EQ(LanguageOfXkbLayout({"ch", "de_nodeadkeys"}), 0x0807);
  EXPECT_EQ(LanguageOfXkbLayout({"xx", ""}), 0);

  LayoutsScope scope("us,zz-nothing,de(nodeadkeys),ru");
  const std::vector<HKL> list = GetKeyboardLayoutList();
  // Four names give three handles. The unknown one leaves no gap, so German is at index 1.
  ASSERT_EQ(list.size(), 3u);
  // The low word of a handle is its language identifier.
  EXPECT_EQ(list[0] & 0xFFFF, 0x0409u);
  EXPECT_EQ(list[1] & 0xFFFF, 0x0407u);
  EXPECT_EQ(list[2] & 0xFFFF, 0x0419u);
  EXPECT_EQ(KeyboardLayoutName(list[1]), (TXkbLayoutName{"de", "nodeadkeys"}));
  EXPECT_EQ(KeyboardLayoutCodePage(list[2]), 1251u);

  // The current layout is the first until another installed one is activated.
  EXPECT_EQ(GetKeyboardLayout(), list[0]);
  // Activating returns the layout that was current before.
  EXPECT_EQ(ActivateKeyboardLayout(list[2]), list[0]);
  EXPECT_EQ(GetKeyboardLayout(), list[2]);
  // The low word is US English, but the whole handle has to match an installed one. A failed call
  // returns 0 and leaves the current layout alone.
  EXPECT_EQ(ActivateKeyboardLayout(0x12340409), 0u);
  EXPECT_EQ(GetKeyboardLayout(), list[2]);
  // Goes back to the first layout, as the choice is shared by later calls.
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
  // 0x100 is the Shift bit.
  EXPECT_EQ(VkKeyScanEx('Z', de) & 0x100, 0x100);
  uint8_t out = 0;
  // The key that types "y" in German is read through the US layout, where it is "z". Key codes
  // name a position, not a letter.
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
  // Ctrl (0x200) and Alt (0x400) together stand for AltGr.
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
  // A handle that isn't installed finds no key, just as an empty one does.
  EXPECT_EQ(VkKeyScanEx('a', 0x00010000), -1);
  EXPECT_EQ(VkKeyScanEx('a', 0), -1);
  // Keypad keys yield to main keys: "*" is Shift+8 on the US layout.
  EXPECT_EQ(KeyboardKeyName(us, VkKeyScanEx('*', us) & 0xFF), "AE08");
}

TEST(KeyboardKeyTable, VirtualKeysKeyCodesAndScanCodesOnTheUsPositions) {
  struct Case {
    uint8_t Vk;
    uint32_t Key;
    uint16_t Scan;
  };
  const Case cases[] = {
      {'A', 38, 0x1E},          {'Y', 29, 0x15},          {VK_ESCAPE, 9, 0x01},
      {VK_OEM_3, 49, 0x29},     {VK_LSHIFT, 50, 0x2A},    {VK_RSHIFT, 62, 0x36},
      {VK_RCONTROL, 105, 0xE01D}, {VK_RMENU, 108, 0xE038}, {VK_HOME, 110, 0xE047},
      {VK_NUMPAD7, 79, 0x47},   {VK_NUMLOCK, 77, 0xE045}, {VK_APPS, 135, 0xE05D},
      {VK_F10, 76, 0x44},       {VK_F12, 96, 0x58},       {VK_DIVIDE, 106, 0xE035},
  };
  for (const Case& c : cases) {
    // Each row is checked in both directions, so an entry that is missing or doubled in either
    // table shows up. The 0xE0 in the high byte of a scan code marks an extended key, which tells
    // right Ctrl (0xE01D) from left (0x1D).
    EXPECT_EQ(KeyCodeOfVirtualKey(c.Vk), c.Key) << int(c.Vk);
    // True means Num Lock is on; without it key 79 would answer VK_HOME instead of VK_NUMPAD7.
    EXPECT_EQ(VirtualKeyOfKeyCode(c.Key, true), c.Vk) << int(c.Vk);
    EXPECT_EQ(ScanCodeOfKeyCode(c.Key), c.Scan) << int(c.Vk);
    EXPECT_EQ(KeyCodeOfScanCode(c.Scan), c.Key) << int(c.Vk);
  }
  // The neutral modifiers are the left keys; the keypad follows Num Lock.
  EXPECT_EQ(KeyCodeOfVirtualKey(VK_SHIFT), 50u);
  EXPECT_EQ(KeyCodeOfVirtualKey(VK_CONTROL), 37u);
  EXPECT_EQ(KeyCodeOfVirtualKey(VK_MENU), 64u);
  EXPECT_EQ(VirtualKeyOfKeyCode(79, false), VK_HOME);
  // Keypad 5 has no navigation key and gives VK_CLEAR.
  EXPECT_EQ(VirtualKeyOfKeyCode(84, false), VK_CLEAR);
  EXPECT_EQ(VirtualKeyOfKeyCode(91, true), VK_DECIMAL);
  EXPECT_EQ(VirtualKeyOfKeyCode(91, false), VK_DELETE);
  // 0 is the answer for anything the tables don't hold, here and in the next two checks.
  EXPECT_EQ(KeyCodeOfVirtualKey(0xFF), 0u);
  EXPECT_EQ(VirtualKeyOfKeyCode(300, true), 0);
  EXPECT_EQ(KeyCodeOfScanCode(0xE001), 0u);
}

TEST(KeyboardKeyTable, MapVirtualKeyInEveryMode) {
  LayoutsScope scope("us,de");
  const HKL us = InstalledLayoutNamed("us"), de = InstalledLayoutNamed("de");
  ASSERT_TRUE(us && de);
  struct Case {
    uint32_t Code, Mode;
    HKL Layout;
    uint32_t Expected;
  };
  // The plain modes drop the extended prefix and the side of a modifier, and the EX modes keep
  // both: right Ctrl is 0x1D or 0xE01D, and scan code 0x36 is VK_SHIFT or VK_RSHIFT. Scan code
  // 0x47 answers as with Num Lock off. Characters come from the layout, unshifted but with letters
  // in upper case, and a dead key sets the top bit: 0x80000000 with "^" (0x5E). An empty layout or
  // an unknown mode gives 0.
  const Case cases[] = {
      {VK_SHIFT, MAPVK_VK_TO_VSC, us, 0x2A},        {VK_RSHIFT, MAPVK_VK_TO_VSC, us, 0x36},
      {VK_RCONTROL, MAPVK_VK_TO_VSC, us, 0x1D},     {VK_RCONTROL, MAPVK_VK_TO_VSC_EX, us, 0xE01D},
      {VK_INSERT, MAPVK_VK_TO_VSC_EX, us, 0xE052},  {VK_NUMPAD0, MAPVK_VK_TO_VSC_EX, us, 0x52},
      {'Q', MAPVK_VK_TO_VSC, de, 0x10},             {0x36, MAPVK_VSC_TO_VK, us, VK_SHIFT},
      {0x36, MAPVK_VSC_TO_VK_EX, us, VK_RSHIFT},    {0xE01D, MAPVK_VSC_TO_VK, us, VK_CONTROL},
      {0xE01D, MAPVK_VSC_TO_VK_EX, us, VK_RCONTROL}, {0x1D, MAPVK_VSC_TO_VK_EX, us, VK_LCONTROL},
      {0xE038, MAPVK_VSC_TO_VK_EX, us, VK_RMENU},   {0x47, MAPVK_VSC_TO_VK, us, VK_HOME},
      {0x1E, MAPVK_VSC_TO_VK, de, 'A'},             {0x1C0, MAPVK_VSC_TO_VK, us, 0},
      {'A', MAPVK_VK_TO_CHAR, us, 'A'},             {VK_OEM_1, MAPVK_VK_TO_CHAR, us, ';'},
      {VK_RETURN, MAPVK_VK_TO_CHAR, us, 0x0D},      {VK_F1, MAPVK_VK_TO_CHAR, us, 0},
      {VK_DELETE, MAPVK_VK_TO_CHAR, us, 0},         {VK_NUMPAD3, MAPVK_VK_TO_CHAR, us, '3'},
      {'Y', MAPVK_VK_TO_CHAR, de, 'Z'},             {VK_OEM_1, MAPVK_VK_TO_CHAR, de, 0xD6},
      {VK_DECIMAL, MAPVK_VK_TO_CHAR, de, ','},      {VK_OEM_3, MAPVK_VK_TO_CHAR, de, 0x8000005E},
      {'A', MAPVK_VK_TO_CHAR, 0, 0},                {'A', 7, us, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapVirtualKeyEx(c.Code, c.Mode, c.Layout), c.Expected) << std::hex << c.Code << " " << c.Mode;
}

TEST(KeyboardKeyTable, KeyNamesFromTheMessagesLParam) {
  LayoutsScope scope("us");
  struct Case {
    uint32_t Scan;
    bool Extended, AnySide;
    const char16_t* Name;
  };
  const Case cases[] = {
      {0x1E, false, false, u"A"},         {0x27, false, false, u";"},
      {0x39, false, false, u"Space"},     {0x1C, false, false, u"Enter"},
      {0x1C, true, false, u"Num Enter"},  {0x1D, true, false, u"Right Ctrl"},
      {0x1D, true, true, u"Ctrl"},        {0x36, false, false, u"Right Shift"},
      {0x36, false, true, u"Shift"},      {0x38, true, true, u"Alt"},
      {0x47, false, false, u"Num 7"},     {0x47, true, false, u"Home"},
      {0x45, false, false, u"Pause"},     {0x45, true, false, u"Num Lock"},
      {0x5D, true, false, u"Application"}, {0x44, false, false, u"F10"},
      {0x53, true, false, u"Delete"},     {0x7F, false, false, u""},
  };
  for (const Case& c : cases) {
    // Built like a key message's parameter: repeat count 1 in the low word, the scan code from bit
    // 16, bit 24 for an extended key and bit 25 to ignore left and right. Right Ctrl is
    // 0x011D0001.
    const int32_t lParam = static_cast<int32_t>((c.Scan << 16) | (c.Extended ? 1u << 24 : 0) |
                                                (c.AnySide ? 1u << 25 : 0) | 1);
    char16_t buf[32];
    const int n = GetKeyNameTextW(lParam, buf, 32);
    // The returned length leaves out the terminator, so an unnamed key compares as empty text.
    EXPECT_EQ(std::u16string(buf, n), c.Name) << std::hex << c.Scan;
  }
  // A short buffer keeps the start and its terminator; the 8-bit form is the same text.
  char16_t small[4];
  // Four places hold three characters and the terminator, and the result counts the three.
  EXPECT_EQ(GetKeyNameTextW((0x1D << 16) | (1 << 24), small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Rig");
  char narrow[16];
  EXPECT_EQ(GetKeyNameTextA(0x49 << 16 | 1 << 24, narrow, 16), 7);
  EXPECT_STREQ(narrow, "Page Up");
  EXPECT_EQ(GetKeyNameTextW(0x1E << 16, nullptr, 4), 0);
}

// Key states for ToUnicodeEx: the listed keys down, Caps Lock toggled when caps.
std::array<uint8_t, 256> KeysDown(const std::vector<uint8_t>& keys, bool caps = false) {
  std::array<uint8_t, 256> state{};
  // The top bit of a state byte means the key is down, the lowest that it is toggled on; Caps Lock
  // counts by the toggle.
  for (uint8_t k : keys) state[k] = 0x80;
  if (caps) state[VK_CAPITAL] = 1;
  return state;
}

// Presses one key with the given modifiers held and returns the text. The result code goes to the
// caller separately, because a dead key and a plain character both give one character here.
std::u16string Typed(uint8_t vk, const std::vector<uint8_t>& mods, HKL layout, int* result = nullptr,
                     bool caps = false) {
  const auto state = KeysDown(mods, caps);
  char16_t buf[8] = {};
  // The scan code is found through the key code and loses its extended prefix. Its bit 15 stays
  // clear, which makes this a press and not a release.
  const int n = ToUnicodeEx(vk, ScanCodeOfKeyCode(KeyCodeOfVirtualKey(vk)) & 0xFF, state.data(),
                            buf, 8, 0, layout);
  if (result) *result = n;
  // A dead key answers -1 but still writes its accent, so a negative result is read as one
  // character.
  return std::u16string(buf, n < 0 ? 1 : n);
}

TEST(KeyboardToUnicode, CharactersOfTheKeyAtTheModifiersLevel) {
  LayoutsScope scope("us,de,ru");
  const HKL us = InstalledLayoutNamed("us"), de = InstalledLayoutNamed("de"), ru = InstalledLayoutNamed("ru");
  ASSERT_TRUE(us && de && ru);
  // An accent left waiting by earlier calls would join the first letter typed here.
  ResetDeadKey();
  struct Case {
    uint8_t Vk;
    std::vector<uint8_t> Mods;
    bool Caps;
    HKL Layout;
    const char16_t* Text;
  };
  // Shift and Caps Lock cancel each other on letters, and Caps Lock leaves digits alone. Ctrl
  // turns a letter into its control character, C into 3, by the letter the layout puts on the key:
  // German Y types z and so gives 0x1A. On the Russian layout Ctrl+A still gives 1. Ctrl with Alt
  // selects the AltGr level where the layout has one.
  const Case cases[] = {
      {'A', {}, false, us, u"a"},
      {'A', {VK_SHIFT}, false, us, u"A"},
      {'A', {}, true, us, u"A"},
      {'A', {VK_RSHIFT}, true, us, u"a"},
      {'1', {}, true, us, u"1"},
      {'1', {VK_SHIFT}, false, us, u"!"},
      {'F', {VK_MENU}, false, us, u"f"},
      {'C', {VK_CONTROL}, false, us, u"\x03"},
      {VK_OEM_4, {VK_LCONTROL}, false, us, u"\x1b"},
      {'1', {VK_CONTROL}, false, us, u""},
      {'6', {VK_CONTROL, VK_SHIFT}, false, us, u"\x1e"},
      {VK_RETURN, {}, false, us, u"\r"},
      {VK_RETURN, {VK_CONTROL}, false, us, u"\n"},
      {VK_BACK, {VK_CONTROL}, false, us, u"\x7f"},
      {VK_TAB, {VK_CONTROL}, false, us, u""},
      {VK_DELETE, {}, false, us, u""},
      {VK_F1, {}, false, us, u""},
      {VK_NUMPAD5, {}, false, us, u"5"},
      {VK_DECIMAL, {}, false, us, u"."},
      {'E', {VK_CONTROL, VK_MENU}, false, us, u""},  // the US layout has no AltGr level
      {'Y', {}, false, de, u"z"},
      {'Y', {VK_CONTROL}, false, de, u"\x1a"},
      {'Q', {VK_CONTROL, VK_MENU}, false, de, u"@"},
      {'E', {VK_RCONTROL, VK_RMENU}, false, de, u"\u20ac"},
      {VK_OEM_1, {}, true, de, u"\u00d6"},
      {VK_DECIMAL, {}, false, de, u","},
      {'Z', {}, false, ru, u"\u044f"},
      {'A', {VK_CONTROL}, false, ru, u"\x01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Typed(c.Vk, c.Mods, c.Layout, nullptr, c.Caps), c.Text) << std::hex << int(c.Vk);
  }
  // Ctrl+Shift+2 types NUL: one character.
  int n = 0;
  // The expected text is built by length, since a literal holding just NUL would compare as empty.
  EXPECT_EQ(Typed('2', {VK_CONTROL, VK_SHIFT}, us, &n), std::u16string(1, u'\0'));
  EXPECT_EQ(n, 1);
  // A release types nothing; a bad layout or virtual key neither.
  const auto none = KeysDown({});
  char16_t buf[4];
  // Bit 15 of the scan code marks a release.
  EXPECT_EQ(ToUnicodeEx('A', 0x801E, none.data(), buf, 4, 0, us), 0);
  EXPECT_EQ(ToUnicodeEx('A', 0x1E, none.data(), buf, 4, 0, 0x12345678), 0);
  EXPECT_EQ(ToUnicodeEx(0x1FF, 0, none.data(), buf, 4, 0, us), 0);
  EXPECT_EQ(ToUnicodeEx('A', 0x1E, nullptr, buf, 4, 0, us), 0);
}

TEST(KeyboardToUnicode, DeadKeysWaitForTheNextKey) {
  LayoutsScope scope("de");
  const HKL de = InstalledLayoutNamed("de");
  ASSERT_TRUE(de);
  ResetDeadKey();
  struct Step {
    uint8_t Vk;
    std::vector<uint8_t> Mods;
    // -1 for a dead key now waiting, 0 for nothing typed, otherwise the number of characters: 2
    // when accent and key don't combine and both come out.
    int Result;
    const char16_t* Text;
  };
  // The German layout: "^" (VK_OEM_3) and the acute and grave accents (VK_OEM_PLUS) are dead.
  const std::vector<std::vector<Step>> sequences = {
      {{VK_OEM_3, {}, -1, u"^"}, {'E', {}, 1, u"\u00ea"}},
      {{VK_OEM_PLUS, {}, -1, u"\u00b4"}, {'E', {VK_SHIFT}, 1, u"\u00c9"}},
      {{VK_OEM_PLUS, {VK_SHIFT}, -1, u"`"}, {VK_SPACE, {}, 1, u"`"}},
      {{VK_OEM_3, {}, -1, u"^"}, {'X', {}, 2, u"^x"}},
      {{VK_OEM_3, {}, -1, u"^"}, {VK_SHIFT, {VK_SHIFT}, 0, u""}, {'A', {VK_SHIFT}, 1, u"\u00c2"}},
      {{VK_OEM_3, {}, -1, u"^"}, {VK_OEM_PLUS, {}, 2, u"^\u00b4"}, {'A', {}, 1, u"a"}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    // The steps must run in order, because each depends on the accent the previous one left.
    // Pressing Shift types nothing and keeps the accent waiting, while a second dead key releases
    // both, so the "a" after it is plain. Each sequence ends with no accent waiting for the next.
    for (const Step& s : sequences[i]) {
      int n = 0;
      const std::u16string text = Typed(s.Vk, s.Mods, de, &n);
      EXPECT_EQ(n, s.Result) << "sequence " << i << " key " << std::hex << int(s.Vk);
      if (n != 0) {
        EXPECT_EQ(text, s.Text) << "sequence " << i << " key " << std::hex << int(s.Vk);
      }
    }
  }
  // ResetDeadKey forgets a waiting accent.
  Typed(VK_OEM_3, {}, de);
  ResetDeadKey();
  // Without the reset this would be e with a circumflex, as in the first sequence.
  EXPECT_EQ(Typed('E', {}, de), u"e");
}

}  // namespace
}  // namespace qv
