// What xkbcli how-to-type says of the key and level that type a character, against our key
// scan table. Skips when the tool is missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ToolRunner.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

// The modifier names how-to-type prints for our modifier bits.
std::string ModifiersOf(int16_t code) {
  switch (code & 0xFF00) {
    case 0x000: return "[ ]";
    case 0x100: return "[ Shift ]";
    case 0x600: return "[ Mod5 ]";
    case 0x700: return "[ Shift Mod5 ]";
  }
  return "?";
}

TEST(KeyboardOracle, KeyAndLevelAgreeWithXkbcli) {
  if (!test::ToolInstalled("xkbcli")) GTEST_SKIP() << "xkbcli is not installed";
  struct Case {
    const char* Layout;
    uint8_t Byte;  // in the layout language's code page
  };
  const Case cases[] = {
      {"us", 'a'}, {"us", 'Z'}, {"us", '*'}, {"us", '~'},  {"us", '1'},  {"us", '"'},
      {"de", 'y'}, {"de", 'z'}, {"de", '@'}, {"de", 0xDF}, {"de", 0xC4}, {"de", 0x80},
      {"de", '{'}, {"fr", 'a'}, {"fr", '1'}, {"fr", 0xE9}, {"ru", 0xFF}, {"ru", 0xC9},
      {"ru", '.'}, {"gb", 0xA3}, {"gb", '@'},
  };
  SetLayoutListSource([] { return std::string("us,de,fr,ru,gb"); });
  for (const Case& c : cases) {
    HKL layout = 0;
    for (HKL h : GetKeyboardLayoutList())
      if (KeyboardLayoutName(h).Layout == c.Layout) layout = h;
    ASSERT_NE(layout, 0u) << c.Layout;
    const int16_t code = VkKeyScanEx(c.Byte, layout);
    ASSERT_GE(code, 0) << c.Layout << " " << int(c.Byte);
    const std::u16string wide =
        MultiByteToWide(KeyboardLayoutCodePage(layout), std::string(1, static_cast<char>(c.Byte)));
    ASSERT_EQ(wide.size(), 1u);
    char point[16];
    std::snprintf(point, sizeof point, "0x%04x", static_cast<unsigned>(wide[0]));
    std::string output;
    ASSERT_EQ(test::RunTool({"xkbcli", "how-to-type", "--layout", c.Layout, point}, output), 0)
        << output;
    // Rows: keycode, key name, layout number, layout name (may hold blanks), level, modifiers.
    bool found = false;
    std::istringstream lines(output);
    std::string line;
    const std::string key = std::to_string(code & 0xFF) + " ";
    while (std::getline(lines, line))
      if (line.rfind(key, 0) == 0 && line.find(ModifiersOf(code)) != std::string::npos)
        found = true;
    EXPECT_TRUE(found) << c.Layout << " " << point << ": ours " << (code & 0xFF) << " "
                       << ModifiersOf(code) << "\n"
                       << output;
  }
  SetLayoutListSource(nullptr);
}

}  // namespace
}  // namespace qv
