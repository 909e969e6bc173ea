#include "shell/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/MenuData.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

uint32_t U32(const TResourceBytes& r, int32_t offset) {
  uint32_t v;
  std::memcpy(&v, r.Data + offset, 4);
  return v;
}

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
  EXPECT_EQ(hinted.size(), 400u);
  for (uint32_t none : {360u, 642u, 644u, 645u, 647u, 5105u, 9520u, 101220u}) EXPECT_FALSE(hinted.count(none)) << none;
  for (uint32_t some : {100u, 3485u, 9343u, 150239u, 212200u}) EXPECT_TRUE(hinted.count(some)) << some;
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
  for (const Case& c : cases) EXPECT_EQ(CommandName(c.id, false, 0), c.name) << c.id;
  EXPECT_EQ(CommandName(4225, false, 4), "Previous page");
  EXPECT_EQ(CommandName(4226, false, 12), "Next table");
  EXPECT_EQ(CommandName(4226, false, 0), "Next find");
  EXPECT_EQ(CommandName(4225, false, 13), "");
  EXPECT_EQ(CommandName(4225, false, -1), "");
  EXPECT_EQ(CommandName(660, false, 0), "Install to removable drive");
  EXPECT_EQ(CommandName(660, true, 0), "Install to PC");
  EXPECT_EQ(InstallCommandCaption(true), "Install to PC...");
}

TEST(CommandTable, ExtendedHintsAndTheirHelpContext) {
  EXPECT_EQ(CommandExtHint(122),
            "Opens the folder with the Backup Files for viewing in the default file manager.#31000");
  EXPECT_EQ(CommandExtHint(360), "");  // a command without an extended hint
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
  for (const Case& c : cases) {
    const THintWithContext split = SplitHelpContext(c.hint);
    EXPECT_EQ(split.Text, c.text) << c.hint;
    EXPECT_EQ(split.HelpContext, c.context) << c.hint;
  }
}

TEST(CommandTable, Categories) {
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
  EXPECT_EQ(CategoryOfCommand(3510), 2);  // "Font" before "Paragraph"
  EXPECT_EQ(CategoryOfCommand(1311), 0);  // "File" before "Document\rProject"
  EXPECT_EQ(CategoryOfCommand(291), 26);
  EXPECT_EQ(CategoryOfCommand(0), -1);
  EXPECT_EQ(CategoryOfCommand(cmd::FavoritesMarker), -1);
  // Font and Paragraph share 3510 and 3511: listed once, where Font has them.
  const std::vector<int32_t> both = CommandsOfCategories({2, 3});
  EXPECT_EQ(both.size(), 42u + 41u - 2u);
  EXPECT_EQ(std::count(both.begin(), both.end(), 3510), 1);
  EXPECT_EQ(both.front(), 212100);
  EXPECT_EQ(both.back(), 9000);
  EXPECT_TRUE(CommandsOfCategories({7, 40, -1}).empty());
}

TEST(CommandTable, FormatBrushCommands) {
  EXPECT_EQ(ResourceData("FORMATBRUSH", RT_COMMANDHINTS).Size, 43 * 4);
  for (int32_t id : {702, 9000, 12520, 212500, 209050}) EXPECT_TRUE(IsFormatBrushCommand(id)) << id;
  for (int32_t id : {0, 180, 12500, 212300}) EXPECT_FALSE(IsFormatBrushCommand(id)) << id;
}

}  // namespace
}  // namespace qv
