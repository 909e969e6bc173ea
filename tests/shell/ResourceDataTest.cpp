// The menus, the hot-key table and the command constants as the program gets them, and the
// resource compiler refusing bad data texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/MenuData.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"
#include "shell/CommandTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Two paths are tested here: the data as the program loads it, by name through ResourceData and
// LoadMenuItemsInto, and the compiler run as a separate process on texts written to a temporary
// folder. The menus named in this list are the ones whose tags are checked against the generated
// constants, so a new menu has to be added here for its ids to be covered.
const char* const kMenus[] = {"MAIN",         "TBAR",          "DOCBAR",
                              "STATBAR",      "STATBAR_SPLCHCK", "STATBAR_WRITINGDATA",
                              "PASTEOPTIONS", "CELLALIGN"};

// Copies the bytes instead of casting the pointer, because a table entry need not be aligned for a
// 32-bit read. The value comes out in the host's byte order, so the tests expect a little-endian
// host.
uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Walks the levels below the item depth first; the item's own tag and caption are not looked at.
// Both results accumulate over calls, so the caller resets longestCaption when it wants the figure
// for one menu. Tag 0 means no command and is left out.
void CollectIds(const TMenuDataItem& item, std::set<int32_t>& ids, size_t& longestCaption) {
  for (const TMenuDataItem& child : item.Items) {
    if (child.Tag != 0) ids.insert(child.Tag);
    longestCaption = std::max(longestCaption, child.Caption.size());
    CollectIds(child, ids, longestCaption);
  }
}

// Depth first, a child before its own sub-items, so the first match in reading order wins. The
// result points into the tree and is valid only while the tree is alive and unchanged.
const TMenuDataItem* FindTag(const TMenuDataItem& item, int32_t tag) {
  for (const TMenuDataItem& child : item.Items) {
    if (child.Tag == tag) return &child;
    if (const TMenuDataItem* found = FindTag(child, tag)) return found;
  }
  return nullptr;
}

TEST(MenuResources, MainMenuReadsToItsEnd) {
  const TResourceBytes main = ResourceData("MAIN", RT_MENU);
  ASSERT_GT(main.Size, 0);
  // The top level runs to the end of the data: no closing 0xFF of its own.
  TMenuDataItem level;
  EXPECT_EQ(ReadMenuItems(level, main.Data, main.Size), main.Size);
  TMenuDataItem menu;
  BuildMenuFromData(menu, main.Data, main.Size);
  std::vector<std::string> heads;
  for (const TMenuDataItem& item : menu.Items) heads.push_back(item.Caption);
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(heads.front(), "&File");
  EXPECT_EQ(heads.back(), "&Help");
  EXPECT_EQ(menu.Items.back().Items.back().Caption, "&About...");
  EXPECT_EQ(menu.Items.back().Items.back().Tag, 101220);
  // The paste options replace whatever the item was given.
  const TMenuDataItem* paste = FindTag(menu, cmd::PasteOptionsMenu);
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste->Caption, "Pa&ste Options");
  std::vector<int32_t> pasteIds;
  for (const TMenuDataItem& item : paste->Items) pasteIds.push_back(item.Tag);
  EXPECT_EQ(pasteIds, (std::vector<int32_t>{3380, 3381, 3382, 3383, 3384, 3400}));
}

// In the bytes below, an item is a caption length, the caption and a four-byte tag, low byte
// first: F7 3E 00 00 is 0x3EF7 = 16119. 0xFE opens the item's sub-level and 0xFF closes it.
TEST(MenuResources, CellAlignmentItemGetsTheNineCells) {
  // "x" 16119 with a sub-level of one item of its own, which the named menu replaces.
  const uint8_t data[] = {1, 'x', 0xF7, 0x3E, 0, 0, 0xFE, 1, 'y', 1, 0, 0, 0, 0xFF};
  TMenuDataItem menu;
  EXPECT_TRUE(BuildMenuFromData(menu, data, sizeof data));
  ASSERT_EQ(menu.Items.size(), 1u);
  EXPECT_EQ(menu.Items[0].Caption, "Cell Alignment");
  std::vector<int32_t> ids;
  for (const TMenuDataItem& item : menu.Items[0].Items) ids.push_back(item.Tag);
  // The order counts: the tags go up in threes and then start again one higher (16120, 16123,
  // 16126, then 16121), so the list must not be sorted before comparing.
  EXPECT_EQ(ids, (std::vector<int32_t>{16120, 16123, 16126, 16121, 16124, 16127, 16122, 16125, 16128}));
}

TEST(MenuResources, SmallMenusAndTheirSubMenus) {
  TMenuDataItem tbar;
  LoadMenuItemsInto(tbar, "TBAR");
  ASSERT_EQ(tbar.Items.size(), 8u);
  EXPECT_EQ(tbar.Items[4].Caption, "St&yle");
  EXPECT_EQ(tbar.Items[4].Items.size(), 2u);
  EXPECT_EQ(tbar.Items[5].Tag, 151200);
  EXPECT_EQ(tbar.Items[5].Items.size(), 3u);
  EXPECT_EQ(tbar.Items[6].Caption, "-");
  // A separator can carry a tag too. CollectIds picks it up like any other, so it also needs a
  // constant.
  EXPECT_EQ(tbar.Items[6].Tag, 151201);
  TMenuDataItem spell;
  LoadMenuItemsInto(spell, "STATBAR_SPLCHCK");
  ASSERT_EQ(spell.Items.size(), 4u);
  EXPECT_EQ(spell.Items[3].Caption, "&More Options...");
  EXPECT_EQ(spell.Items[3].Tag, 831);
}

// The ids in the generated header, read from its text.
std::set<int32_t> HeaderConstants() {
  std::ifstream in(QV_COMMAND_IDS);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<int32_t> ids;
  // Matches just this spelling of a declaration, with single spaces and a decimal value. A change
  // in how the header is written would leave constants out of the set.
  const std::regex constant(R"(inline constexpr int32_t \w+ = (\d+);)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it)
    ids.insert(std::stoi((*it)[1]));
  return ids;
}

TEST(CommandConstants, EveryIdOfTheDataHasAConstant) {
  const std::set<int32_t> constants = HeaderConstants();
  // Also stops the test when the header could not be opened: the text is then empty and so is the
  // set.
  ASSERT_GT(constants.size(), 528u);
  std::set<int32_t> used;
  for (const char* name : kMenus) {
    TMenuDataItem menu;
    LoadMenuItemsInto(menu, name);
    EXPECT_FALSE(menu.Items.empty()) << name;
    size_t longest = 0;
    CollectIds(menu, used, longest);
    // The caption length is a single byte that shares its place with the markers 0xFE (254) and
    // 0xFF (255), which leaves 253 as the longest caption.
    EXPECT_LE(longest, 253u) << name;
  }
  const TResourceBytes keys = ResourceData("HOTKEYTABLE", "HOTKEYTABLE");
  // The table is two arrays of equal length, all key codes and then all command ids, so a row
  // takes 8 bytes but its id lies at half the size plus 4 * row. The prefix rows have id 0 and are
  // skipped.
  for (int32_t row = 0; row * 8 < keys.Size; ++row)
    if (const int32_t id = static_cast<int32_t>(Le32(keys.Data + keys.Size / 2 + 4 * row))) used.insert(id);
  for (int32_t i = 0; i < CategoryCount(); ++i)
    for (int32_t id : CategoryCommands(i)) used.insert(id);
  // Ids that handlers name without a table: markers, list commands without captions, the
  // spelling pop-up's items, characters, window states and the glyphs of controls.
  for (int32_t id : {340, 343, 345, 346, 349, 350, 351, 352, 355, 646, 810, 811, 812, 813, 814,
                     817, 818, 819, 820, 822, 840, 3004, 3005, 3006, 4260, 4300, 90160, 90161,
                     90162, 1250, 1251, 1300, 1301, 90300, 90301, 1000000000, 1000000024,
                     1000000032})
    used.insert(id);
  for (int32_t id : used) EXPECT_TRUE(constants.count(id)) << id;
}

TEST(HotKeyTable, RowsSortedWithThePrefixesFirst) {
  const TResourceBytes keys = ResourceData("HOTKEYTABLE", "HOTKEYTABLE");
  // 168 rows of 8 bytes; the ids start at 1344 / 2 = 672. The readers below check no bounds, so a
  // different size has to end the test here.
  ASSERT_EQ(keys.Size, 1344);
  auto code = [&](int row) { return Le32(keys.Data + 4 * row); };
  auto id = [&](int row) { return Le32(keys.Data + 672 + 4 * row); };
  EXPECT_EQ(code(0), 0x004B04u);
  EXPECT_EQ(code(1), 0x004B05u);
  EXPECT_EQ(code(2), 0x004B03u);
  std::set<uint32_t> codes;
  for (int row = 0; row < 168; ++row) {
    EXPECT_TRUE(codes.insert(code(row)).second) << row;
    EXPECT_EQ(id(row) == 0, row < 3) << row;
    if (row > 0) {
      // Equal neighbours are allowed, since a command with several keys has one row for each, as
      // 180 does below.
      EXPECT_LE(id(row - 1), id(row)) << row;
    }
  }
  // A command's keys in their order, the first the one menus show; a two-stroke key.
  EXPECT_EQ(id(3), 100u);
  EXPECT_EQ(code(3), 0x004E04u);  // Ctrl+N
  int save = 0;
  while (save < 168 && id(save) != 180) ++save;
  // A failed search leaves save at 168, so this also keeps both reads below inside the table.
  ASSERT_LT(save + 1, 168);
  EXPECT_EQ(code(save), 0x005304u);      // Ctrl+S
  EXPECT_EQ(code(save + 1), 0x007100u);  // F2
  int line = 0;
  while (line < 168 && id(line) != 3280) ++line;
  ASSERT_LT(line, 168);
  // The low 16 bits, 0x4B04, are the first stroke and equal the prefix in row 0; the byte above
  // them, 0x59, is the second key.
  EXPECT_EQ(code(line), 0x594B04u);  // Ctrl+K, Y
  EXPECT_EQ(id(167), 100070u);
}

// ---- The resource compiler on bad data texts ----

// Runs the compiler over one file; returns its exit status and what it printed.
int RunTool(const fs::path& root, const fs::path& file, const fs::path& out, std::string& output) {
  // The quotes let paths contain spaces, though not a single quote. Standard error is joined to
  // standard output because the pipe carries only the latter.
  const std::string command = std::string("'") + QV_RESTOOL + "' --table kX '" + out.string() + "' '" +
                              root.string() + "' '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  output.clear();
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // This is the wait status, not the bare exit code: on POSIX an exit with 1 arrives as 256.
  // Compare it with 0 only.
  return pclose(pipe);
}

TEST(ResourceCompiler, BadTextsFailWithFileAndLine) {
  struct Case {
    const char* type;
    const char* file;
    std::string text;
    int line;
  } cases[] = {
      {"COMMANDHINTS", "c.commands", "; table\n100\tNew\tNew doc\n90\tOld\tOld doc\n", 3},
      {"COMMANDHINTS", "c.commands", "100\tNew\tNew doc\n120\tNew\tOpen\n", 2},
      {"COMMANDHINTS", "c.commands", "100\tNew doc\tNew\n", 1},
      {"COMMANDHINTS", "c.commands", "100\tNew\t" + std::string(1024, 'a') + "\n", 1},
      {"COMMANDHINTS", "c.commands", "100\tNew\tNew\ncategory\tFile\t100 105\n", 2},
      {"COMMANDHINTS", "c.commands", "100\tNew\tNew\nformatbrush\t100 x\n", 2},
      {"_MENU", "m.menu", "&File\n  &New\t100\n      &Deep\t5\n", 3},
      {"_MENU", "m.menu", "  &Indented first\t1\n", 1},
      {"_MENU", "m.menu", "&File\n&Open\t12x\n", 2},
      {"_MENU", "m.menu", "&File\n" + std::string(254, 'c') + "\t1\n", 2},
      {"HOTKEYTABLE", "h.hotkeys", "0\t0x004B04\n0\t0x004B03\n", 2},
      {"HOTKEYTABLE", "h.hotkeys", "0\t0x004B04\n0\t0x004B05\n0\t0x004B03\n100\t0x004E04\n90\t0x4F04\n", 5},
      {"HOTKEYTABLE", "h.hotkeys", "0\t0x004B04\n0\t0x004B05\n0\t0x004B03\n100\t0x004B04\n", 4},
      {"HOTKEYTABLE", "h.hotkeys", "0\t0x004B04\n0\t0x004B05\n0\t0x004B03\n100\t0x004E04 ; Ctrl+N\n", 4},
      {"PNG", "a.icons", "; art\n100\tpage\tNEW\tgreen\n90\tpage\tX\tred\n", 3},
      {"PNG", "a.icons", "100\tsparkle\tA\tred\n", 1},
      {"PNG", "a.icons", "100\tclipboard+wobble\t-\tred\n", 1},
      {"PNG", "a.icons", "100\tpage\t-\tred\n105\tbox\tINSE\tsky\n", 2},  // a captioned blank
      {"PNG", "a.icons", "100\tframe\tSELE\tnavy\n", 1},
      {"PNG", "a.icons", "100\tpage\tnew\tred\n", 1},
      {"PNG", "a.icons", "100\tpage\tA\tmauve\n", 1},
      {"PNG", "a.icons", "100\tpage\n", 1},
      {"PNG", "g.glyphs", "0\tbox\t-\tred\n2\tbox\t-\tred\n", 2},
      {"TOOLBARIMAGECOMMANDS", "t.icons", "100\ttext\t-\tred\n", 1},
  };
  const test::TTestDir dir;  // private to this run: test programs may run side by side
  const fs::path root = dir.Path();
  for (const Case& c : cases) {
    fs::create_directories(root / c.type);
    const fs::path file = root / c.type / c.file;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // compiler starts.
    std::ofstream(file, std::ios::binary) << c.text;
    const fs::path out = root / "out.cpp";
    std::string output;
    EXPECT_NE(RunTool(root, file, out, output), 0) << c.text;
    EXPECT_NE(output.find(file.string() + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << c.text << "\n" << output;
    // The cases share this output path, so a file written by one would fail the later ones as
    // well.
    EXPECT_FALSE(fs::exists(out)) << c.text;  // nothing written for a bad source
    fs::remove(file);
  }
}

TEST(ResourceCompiler, MenuTextCompilesToMenuData) {
  const test::TTestDir dir;
  const fs::path root = dir.Path();
  fs::create_directories(root / "_MENU");
  const fs::path file = root / "_MENU" / "M.menu";
  // Two spaces of indentation make one level. The comment and the blank line yield no item, and E,
  // which has no id, gets tag 0.
  std::ofstream(file, std::ios::binary) << "; a menu\n&A\n  &B\t2\n    C\t3\n\nD\t4\n  E\n";
  const fs::path out = root / "out.cpp";
  std::string output;
  ASSERT_EQ(RunTool(root, file, out, output), 0) << output;
  std::ifstream in(out);
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 0 [0xFE B 2 [0xFE C 3 0xFF] 0xFF] D 4 [0xFE E 0 0xFF]: no 0xFF after the top level.
  const std::string expected =
      "2, 38, 65, 0, 0, 0, 0, 254, 2, 38, 66, 2, 0, 0, 0, 254, 1, 67, 3, 0,\n  0, 0, 255, 255, 1, "
      "68, 4, 0, 0, 0, 254, 1, 69, 0, 0, 0, 0, 255,0};";
  // The text must match to the character, including the line break after 20 values. The last 0
  // follows the data and is not part of the 38 bytes that the table entry below gives as the size.
  EXPECT_NE(code.find(expected), std::string::npos) << code;
  // The entry's type and name come from the folder and from the file name without its extension.
  EXPECT_NE(code.find("{\"_MENU\", \"M\", kData0, 38u}"), std::string::npos) << code;
}

}  // namespace
}  // namespace qv
