/*
 * Checks the command tables stored as resources and the functions that read them. Two tests read
 * the raw bytes to pin down the counts, the order of the ids and exactly which commands have an
 * extended hint. The others go through the lookups for names, hints, categories and Format Brush
 * commands, with unknown ids and out-of-range numbers among the input. Adding or removing a
 * command in the resources therefore means changing the numbers here as well.
 */
#include "shell/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/MenuData.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

// Copies the four bytes instead of casting the pointer, as an offset need not be aligned. It does
// not check the size, so callers compare the resource's size or count first.
uint32_t U32(const TResourceBytes& r, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, r.Data + offset, 4);
  return v;
}

// The resource starts with the count, followed by eight bytes per command, the first four of which
// lie together as a table of ids, and then the names: 14419 - 4 - 8 * 528 = 10191 bytes.
TEST(CommandTable, NameTableHasEveryCommandInOrder) {
  const TResourceBytes names = ResourceData("COMMANDHINTS", RT_COMMANDHINTS);
  ASSERT_EQ(names.Size, 14419);
  const uint32_t n = U32(names, 0);
  EXPECT_EQ(n, 528u);
  EXPECT_EQ(names.Size - 4 - 8 * static_cast<int32_t>(n), 10191);  // the names' bytes
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < n; ++i) {
    ids.insert(U32(names, 4 + 4 * i));
    if (i > 0) {
      // Strictly rising ids also rule out duplicates.
      ASSERT_LT(U32(names, 4 + 4 * (i - 1)), U32(names, 4 + 4 * i)) << i;
    }
  }
  // 400 extended hints, each of a named command: 128 names have none.
  const TResourceBytes hints = ResourceData("COMMANDEXTHINTS", RT_COMMANDHINTS);
  ASSERT_GE(hints.Size, 4);
  ASSERT_EQ(U32(hints, 0), 400u);
  std::set<uint32_t> hinted;
  for (uint32_t i = 0; i < 400; ++i) {
    hinted.insert(U32(hints, 4 + 4 * i));
    EXPECT_TRUE(ids.count(U32(hints, 4 + 4 * i))) << U32(hints, 4 + 4 * i);
  }
  // The set would be smaller than 400 if an id occurred twice.
  EXPECT_EQ(hinted.size(), 400u);
  for (uint32_t none : {360u, 642u, 644u, 645u, 647u, 5105u, 9520u, 101220u}) EXPECT_FALSE(hinted.count(none)) << none;
  for (uint32_t some : {100u, 3485u, 9343u, 150239u, 212200u}) EXPECT_TRUE(hinted.count(some)) << some;
}

// The commands with an extended hint, exactly: a hint dropped or added by an edit of the
// command text shows here.
TEST(CommandTable, ExactlyTheseCommandsHaveExtendedHints) {
  static constexpr uint32_t kHinted[] = {
      100, 105, 120, 122, 123, 125, 140, 160, 180, 200, 202, 203,
      205, 220, 225, 230, 231, 233, 235, 240, 260, 265, 280, 290,
      291, 300, 305, 320, 325, 600, 640, 641, 643, 701, 702, 703,
      704, 705, 706, 800, 816, 845, 850, 860, 863, 864, 870, 875,
      880, 890, 1000, 1001, 1002, 1004, 1006, 1200, 1260, 1270, 1311, 1312,
      1313, 1314, 1315, 1316, 3200, 3340, 3360, 3380, 3400, 3420, 3440, 3445,
      3460, 3480, 3485, 3500, 3510, 3511, 3520, 3540, 3560, 3570, 3571, 3580,
      3590, 3600, 3620, 3630, 3640, 3641, 3680, 3700, 3740, 3745, 3820, 3840,
      3860, 3880, 3900, 3920, 3925, 3930, 3931, 3935, 3936, 3980, 4000, 4020,
      4025, 4030, 4040, 4120, 4220, 4500, 4510, 4511, 4530, 4531, 4532, 4533,
      4534, 4535, 4536, 4540, 4541, 4545, 4546, 4547, 4548, 4550, 4555, 4560,
      4561, 4565, 4600, 4601, 4620, 4630, 4640, 4645, 4650, 4655, 5000, 5050,
      5051, 5052, 5057, 5058, 5059, 5062, 5063, 5064, 5074, 5075, 5076, 5080,
      5081, 5085, 5086, 5100, 5200, 5205, 5210, 5212, 5213, 5215, 5250, 5295,
      5300, 5303, 5305, 5310, 5315, 5316, 5320, 5330, 5331, 5332, 5333, 5334,
      5335, 5350, 5351, 5352, 5353, 5354, 5355, 6000, 6020, 6060, 6065, 6170,
      6171, 6172, 6173, 6174, 6195, 6196, 6400, 6500, 6570, 6571, 6575, 6580,
      6581, 6582, 6583, 7000, 7200, 7300, 7340, 7350, 7400, 7401, 7410, 8050,
      8110, 9000, 9020, 9040, 9080, 9081, 9082, 9083, 9100, 9120, 9140, 9160,
      9170, 9180, 9200, 9220, 9235, 9240, 9243, 9246, 9250, 9251, 9255, 9256,
      9260, 9270, 9271, 9272, 9273, 9274, 9280, 9300, 9310, 9315, 9320, 9321,
      9322, 9330, 9331, 9332, 9333, 9334, 9335, 9340, 9341, 9342, 9343, 9350,
      9351, 9370, 9371, 9372, 9373, 9380, 9381, 9530, 9531, 9532, 9535, 9536,
      9560, 9561, 9562, 9563, 9564, 9565, 9600, 9601, 9609, 9610, 9615, 9620,
      9625, 12000, 12020, 12040, 12120, 12140, 12150, 12160, 12161, 12162, 12163, 12164,
      12165, 12166, 12167, 12168, 12169, 12170, 12171, 12180, 12200, 12210, 12215, 12220,
      12240, 12260, 12280, 12285, 12300, 12310, 12320, 12340, 12360, 12380, 12400, 12440,
      12445, 15000, 15045, 15046, 15047, 15049, 15110, 15115, 15120, 15600, 15640, 15641,
      15642, 15643, 15661, 15662, 15663, 15664, 15670, 15700, 15750, 15800, 15810, 15820,
      15825, 15830, 15835, 15900, 15940, 15950, 16000, 16100, 16110, 16111, 16112, 16150,
      16155, 16156, 16160, 16170, 16180, 16190, 17000, 17001, 17002, 17005, 90000, 90020,
      90040, 90060, 90080, 90400, 90401, 90402, 90403, 90405, 90406, 90407, 100070, 150100,
      150101, 150230, 150231, 150232, 150233, 150234, 150235, 150236, 150237, 150238, 150239, 206100,
      209050, 209150, 212100, 212200,
  };
  // The loop below reads exactly 400 entries, so the list must have that length.
  static_assert(std::size(kHinted) == 400);
  const TResourceBytes hints = ResourceData("COMMANDEXTHINTS", RT_COMMANDHINTS);
  // The count and all 400 ids must lie within the resource before any of them is read.
  ASSERT_GE(hints.Size, 4 + 4 * 400);
  ASSERT_EQ(U32(hints, 0), 400u);
  // Compares place by place, so the order of the ids counts as well as their presence.
  for (uint32_t i = 0; i < 400; ++i) EXPECT_EQ(U32(hints, 4 + 4 * i), kHinted[i]) << i;
}

TEST(CommandTable, NamesWithAliasesAndSpecialIds) {
  struct Case {
    int32_t id;
    const char* name;
  } cases[] = {
      {cmd::SaveDocument, "Save document"},
      {4537, "New bookmark"},
      {5301, "New index entry"},
      {101220, "About Quorvane"},
      {9520, "Associate style \"%s\" with highlighted list format"},
      {300000, ""},  // above every id
      {181, ""},     // between two ids
      {0, ""},
      {-5, ""},
  };
  // An id without a name gives an empty text, whether it is negative, between two ids or beyond
  // the last one. The name of 9520 comes back with its "%s" still in it, for the caller to fill
  // in.
  for (const Case& c : cases) EXPECT_EQ(CommandName(c.id, false, 0), c.name) << c.id;
  // For 4225 and 4226 the last argument is the browse object: 0 is find, 4 pages and 12 tables.
  // Values outside the range, such as 13 and -1, give an empty name.
  EXPECT_EQ(CommandName(4225, false, 4), "Previous page");
  EXPECT_EQ(CommandName(4226, false, 12), "Next table");
  EXPECT_EQ(CommandName(4226, false, 0), "Next find");
  EXPECT_EQ(CommandName(4225, false, 13), "");
  EXPECT_EQ(CommandName(4225, false, -1), "");
  // For 660 the second argument chooses between two names, according to the direction of the
  // installation.
  EXPECT_EQ(CommandName(660, false, 0), "Install to removable drive");
  EXPECT_EQ(CommandName(660, true, 0), "Install to PC");
  EXPECT_EQ(InstallCommandCaption(true), "Install to PC...");
}

// A hint may end in "#" and a number, its help context. CommandExtHint returns the raw text with
// that tail, and SplitHelpContext takes it apart.
TEST(CommandTable, ExtendedHintsAndTheirHelpContext) {
  EXPECT_EQ(CommandExtHint(122),
            "Opens the folder with the Backup Files for viewing in the default file manager.#31000");
  EXPECT_EQ(CommandExtHint(360), "");  // a command without an extended hint
  // 4537 is an alias and has to lead to the hint of 4531. The next line makes sure the two are not
  // equal merely because both are empty.
  EXPECT_EQ(CommandExtHint(4537), CommandExtHint(4531));
  EXPECT_FALSE(CommandExtHint(4537).empty());
  EXPECT_EQ(SplitHelpContext(CommandExtHint(702)).HelpContext, 224100);
  EXPECT_EQ(SplitHelpContext(CommandExtHint(100)).HelpContext, 0);
  const THintWithContext preview = SplitHelpContext(CommandExtHint(290));
  EXPECT_EQ(preview.HelpContext, 218300);
  EXPECT_FALSE(preview.Text.empty());
  EXPECT_EQ(preview.Text.find('#'), std::string::npos);
  EXPECT_EQ(preview.Text.find("218300"), std::string::npos);

  struct Case {
    const char* hint;
    const char* text;
    int32_t context;
  } cases[] = {
      {"Opens it.#31000", "Opens it.", 31000},
      {"No context.", "No context.", 0},
      {"Ends in 5", "Ends in", 5},  // the character before the digits goes, "#" or not
      {"#7", "", 7},
      {"42", "", 42},
      {"", "", 0},
      {"x#99999999999", "x", 2147483647},
  };
  // The digits at the end become the context, and without any it is 0. A text made only of digits
  // leaves nothing, and a number too large stops at 2147483647 instead of overflowing.
  for (const Case& c : cases) {
    const THintWithContext split = SplitHelpContext(c.hint);
    EXPECT_EQ(split.Text, c.text) << c.hint;
    EXPECT_EQ(split.HelpContext, c.context) << c.hint;
  }
}

TEST(CommandTable, Categories) {
  // The categories are numbered 0 to 28, so 29 is the first number without a name.
  ASSERT_EQ(CategoryCount(), 29);
  EXPECT_EQ(CategoryName(1), "Edit");
  EXPECT_EQ(CategoryName(14), "Document\rProject");
  EXPECT_EQ(CategoryName(29), "");
  const std::vector<int32_t> edit = CategoryCommands(1);
  ASSERT_EQ(edit.size(), 65u);  // a full row has no closing 0
  EXPECT_EQ(edit.front(), 3840);
  EXPECT_EQ(edit.back(), 3485);
  for (int32_t empty : {7, 8, 9, 28}) EXPECT_TRUE(CategoryCommands(empty).empty()) << empty;
  EXPECT_EQ(CategoryCommands(26), (std::vector<int32_t>{703, 291}));
  // A command listed in several categories belongs to the first of them, and one listed in none
  // gives -1.
  EXPECT_EQ(CategoryOfCommand(3510), 2);  // "Font" before "Paragraph"
  EXPECT_EQ(CategoryOfCommand(1311), 0);  // "File" before "Document\rProject"
  EXPECT_EQ(CategoryOfCommand(291), 26);
  EXPECT_EQ(CategoryOfCommand(0), -1);
  EXPECT_EQ(CategoryOfCommand(cmd::FavoritesMarker), -1);
  // Font and Paragraph share 3510 and 3511: listed once, where Font has them.
  const std::vector<int32_t> both = CommandsOfCategories({2, 3});
  // Font has 42 commands and Paragraph 41; the two they share are counted once, which leaves 81.
  EXPECT_EQ(both.size(), 42u + 41u - 2u);
  EXPECT_EQ(std::count(both.begin(), both.end(), 3510), 1);
  EXPECT_EQ(both.front(), 212100);
  EXPECT_EQ(both.back(), 9000);
  // Category 7 is empty, and 40 and -1 do not exist; such numbers are passed over without an
  // error.
  EXPECT_TRUE(CommandsOfCategories({7, 40, -1}).empty());
}

TEST(CommandTable, FormatBrushCommands) {
  // The resource is a plain list of 43 ids of four bytes each, with no count in front.
  EXPECT_EQ(ResourceData("FORMATBRUSH", RT_COMMANDHINTS).Size, 43 * 4);
  for (int32_t id : {702, 9000, 12520, 212500, 209050}) EXPECT_TRUE(IsFormatBrushCommand(id)) << id;
  // 0 must be refused like any other id that is not in the list.
  for (int32_t id : {0, 180, 12500, 212300}) EXPECT_FALSE(IsFormatBrushCommand(id)) << id;
}

}  // namespace
}  // namespace qv
