/*
 * Pins selected entries of the constant tables and the functions that search them: field names,
 * built-in style names in two languages, colours, underline kinds and some short lists. Entries
 * are addressed by position, so a row inserted or dropped in the middle shifts those after it and
 * shows up here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Constant.h"
#include "foundation/ResConst.h"

namespace qv {
namespace {

TEST(ConstTables, WordFieldNamesByCode) {
  EXPECT_STREQ(WordFieldName(2), "BOOKMARK");
  EXPECT_STREQ(WordFieldName(34), "=");
  EXPECT_STREQ(WordFieldName(88), "HYPERLINK");
  EXPECT_STREQ(WordFieldName(90), "LISTNUM");
  // Codes without a name and codes outside the table.
  for (int32_t code : {0, 1, 36, 40, 91, -1, 92, 1000}) EXPECT_STREQ(WordFieldName(code), "?");
  // An absent display name is an empty string, not the "?" of WordFieldName. Code 2 has a field
  // name but no display name.
  EXPECT_STREQ(FieldDisplayName(33), "Current Page Number");
  EXPECT_STREQ(FieldDisplayName(2), "");
  EXPECT_STREQ(FieldDisplayName(-5), "");
}

TEST(ConstTables, BuiltinStyleNamesLineUp) {
  EXPECT_STREQ(BuiltinStyleNames[3], "Heading 3");
  EXPECT_STREQ(BuiltinStyleNamesFrench[3], "Titre 3");
  EXPECT_STREQ(BuiltinStyleNames[47], "List");
  EXPECT_STREQ(BuiltinStyleNamesFrench[47], "Liste");
  EXPECT_STREQ(BuiltinStyleNames[84], "Block Text");
  EXPECT_STREQ(BuiltinStyleNamesFrench[84], "Normal centr\xE9");
  EXPECT_STREQ(BuiltinStyleNames[91], "TOC Title");
  EXPECT_STREQ(BuiltinStyleNamesFrench[91], "Titre TM");
  // A set drops duplicates, so its size matches the count only if the English names all differ.
  std::set<std::string> english(BuiltinStyleNames.begin(), BuiltinStyleNames.end());
  EXPECT_EQ(english.size(), size_t{kBuiltinStyleCount});
}

TEST(ConstTables, TranslateBuiltInStyleName) {
  struct Case {
    const char* name;
    const char* english;
  };
  // The whole name must match apart from case, so a trailing space finds nothing. An English name
  // is not translated and gives an empty string, unless French spells it the same way, as with
  // "normal".
  const Case cases[] = {
      {"titre 1", "Heading 1"},
      {"TITRE 1", "Heading 1"},
      {"Heading 1", ""},
      {"Titre 1 ", ""},
      {"", ""},
      {"l\xE9gende", "Caption"},
      {"Liste \xE0 puces 3", "List Bullet 3"},
      {"Titre", "Title"},
      {"normal", "Normal"},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateBuiltInStyleName(c.name), c.english) << c.name;
}

TEST(ConstTables, NearestBasicColorIndex) {
  struct Case {
    TColorRef color;
    TColorRef excluded;
    int index;
  };
  // 0x404040 differs by 0x40 in each channel from both 0x000000 and 0x808080, so the table order
  // decides. An exclusion removes an entry from the nearest search but not from an exact match.
  const Case cases[] = {
      {0x0000FE, kAutomaticColor, 6},
      {0x0000FE, 0x0000FF, 13},  // red excluded: dark red next
      {0x0000FF, 0x0000FF, 6},   // the excluded colour itself still finds its entry
      {kAutomaticColor, 0x0000FF, 0},
      {0x404040, kAutomaticColor, 1},  // equally near black and dark grey: the first wins
      {0xC0C0C1, kAutomaticColor, 16},
      {0xFFFFFF, 0xFFFFFF, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestBasicColorIndex(c.color, c.excluded), c.index) << std::hex << c.color;
  EXPECT_FALSE(IsNonBasicColor(kAutomaticColor));
  for (int i = 1; i < kColorIndexCount; ++i) EXPECT_FALSE(IsNonBasicColor(WordColorIndex[i]));
  EXPECT_TRUE(IsNonBasicColor(0x0000FE));
}

TEST(ConstTables, UnderlineKindPosition) {
  // The result is a position in a list, not the code: 5 is not a listed code, so code 6 sits at
  // position 5.
  EXPECT_EQ(UnderlineKindPosition(0), 0);
  EXPECT_EQ(UnderlineKindPosition(6), 5);
  EXPECT_EQ(UnderlineKindPosition(55), 17);
  for (int32_t code : {5, 8, 56, -1}) EXPECT_EQ(UnderlineKindPosition(code), -1) << code;
}

TEST(ConstTables, NamedColoursAreSortedAndUnique) {
  // The strict comparison of neighbours proves both the order and that no colour occurs twice.
  for (int i = 1; i < kPredefinedColorCount; ++i)
    EXPECT_LT(PredefinedColors[i - 1].Color, PredefinedColors[i].Color) << i;
  EXPECT_STREQ(PredefinedColors[0].Name, "Black");
  EXPECT_STREQ(PredefinedColors[kPredefinedColorCount - 1].Name, "White");
}

TEST(ConstTables, SmallListsKeepTheirByteValues) {
  EXPECT_EQ(std::string(AccentedCapitals).size(), std::string(UnaccentedCapitals).size());
  // Where char is signed, byte 134 would compare as -122 without the cast.
  EXPECT_EQ(static_cast<uint8_t>(CustomNoteMarks[1]), 134);
  EXPECT_EQ(static_cast<uint8_t>(CustomNoteMarks[3]), 167);
  EXPECT_STREQ(FieldFormatSwitches[0][3], "ALFAB\xC9TICO");
  EXPECT_STREQ(InsertableFields[7].Switch, "\\p");
  EXPECT_STREQ(BuiltinColorSchemes[0].Text, "");
}

}  // namespace
}  // namespace qv
