#include "shell/ToolbarSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandManager.h"
#include "shell/ToolbarImages.h"

namespace qv {
namespace {

// Items of the stored form: {tag, then 32-bit words}.
struct TItem {
  uint16_t Tag;
  std::vector<uint32_t> Words;
};

std::vector<uint8_t> Stored(const std::vector<TItem>& items) {
  std::vector<uint8_t> out;
  for (const TItem& item : items) {
    const size_t length = 4 * item.Words.size();
    out.insert(out.end(), {static_cast<uint8_t>(item.Tag), static_cast<uint8_t>(item.Tag >> 8),
                           static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    for (uint32_t w : item.Words)
      out.insert(out.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                             static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)});
  }
  return out;
}

// A screen of the given size and resolution for one test.
class ToolbarScreenScope {
 public:
  ToolbarScreenScope(int32_t width, int32_t dpi) { gdi::SetScreenMetrics(width, 1080, dpi); }
  ~ToolbarScreenScope() { gdi::SetScreenMetrics(1920, 1080, 96); }
};

void ResetAs(TToolbarSettings& s, uint8_t style) {
  s.Style = style;
  s.Reset();
}

TEST(ToolbarTables, DefaultTablesAreComplete) {
  const TToolbarTables& t = ToolbarTables();
  EXPECT_EQ(t.Toolbars[13].Number, 28);
  EXPECT_EQ(t.Toolbars[21].Number, 29);
  EXPECT_EQ(t.Toolbars[28].Name, "Document Bar");
  EXPECT_EQ(t.Toolbars[15].Name, "Header &\rFooter");
  EXPECT_EQ(ToolbarListName(15), "Header & Footer");
  EXPECT_EQ(t.Toolbars[3].Widths, (TWidthColumns{138, 118, 153, 134, 171, 151}));
  EXPECT_EQ(t.Toolbars[5].SideRows, 2);
  EXPECT_EQ(t.Classic.size(), 46u);
  EXPECT_EQ(t.Toolbars[1].Commands.size(), 27u);
  EXPECT_TRUE(t.Toolbars[7].Commands.empty());
  EXPECT_EQ(t.Toolbars[26].Commands, (std::vector<int32_t>{703, 291}));
  EXPECT_EQ(t.SideWidths, (TWidthColumns{146, 126, 163, 143, 181, 161}));
  ASSERT_EQ(t.Combos.size(), 5u);
  EXPECT_EQ(t.Combos[4].Id, 212200);
  EXPECT_EQ(t.Colors.size(), 7u);
  EXPECT_EQ(t.Styles[1].Background, 0xC0C0C0u);
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    const TToolbarKind kind = t.Toolbars[static_cast<size_t>(i)].Kind;
    EXPECT_EQ(kind == TToolbarKind::Context, ((kContextToolbarSet >> i) & 1) != 0) << i;
    EXPECT_LE(t.Toolbars[static_cast<size_t>(i)].Commands.size(), 27u);
  }
}

TEST(ToolbarTables, MalformedTableNamesItsLine) {
  try {
    ParseToolbarTables("; comment\ncolors\t0xFFFFFF zz\n");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ParseToolbarTables("toolbar\t29\t1\tmain\t1 2 3 4 5 6\t1\tX\n"), Exception);
  EXPECT_THROW(ParseToolbarTables("sidewidth\t1 2 3\n"), Exception);
}

TEST(ToolbarTables, IndexOfNumberSearchesFromTheEnd) {
  const struct {
    int32_t Number;
    uint8_t Index;
  } cases[] = {{1, 0}, {14, 14}, {27, 28}, {28, 13}, {29, 21}, {26, 27}, {0, 255}, {30, 255}, {-1, 255}};
  for (const auto& c : cases) EXPECT_EQ(ToolbarIndexOfId(c.Number), c.Index) << c.Number;
}

TEST(ToolbarSettings, ResetGivesTheStyleDefaults) {
  TToolbarSettings bands;
  ResetAs(bands, 0);
  EXPECT_FALSE(bands.Modified);
  EXPECT_EQ(bands.IconBrightness, 1);
  EXPECT_EQ(bands.CommandRows, 3);
  EXPECT_TRUE(bands.CompactSpacing);
  EXPECT_EQ(bands.HiddenToolbars, (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(bands.BackgroundColor, 0xFFFFFFu);
  TToolbarSettings classic;
  ResetAs(classic, 1);
  EXPECT_EQ(classic.IconBrightness, 4);
  EXPECT_EQ(classic.CommandRows, 2);
  EXPECT_EQ(classic.ButtonSize, 0);
  EXPECT_TRUE(classic.HiddenToolbars.empty());
  EXPECT_EQ(classic.BackgroundColor, 0xC0C0C0u);
  EXPECT_EQ(classic.CommandListOf(7).size(), 46u);
  EXPECT_TRUE(bands.CommandListOf(7).empty());
}

TEST(ToolbarSettings, DefaultButtonSizeFollowsTheScreenAt96) {
  const struct {
    int32_t Width, Dpi;
    uint8_t Size;
  } cases[] = {{1280, 96, 0}, {1366, 96, 1}, {1600, 120, 0}, {1300, 96, 0}, {1920, 96, 1}};
  for (const auto& c : cases) {
    ToolbarScreenScope screen(c.Width, c.Dpi);
    TToolbarSettings s;
    ResetAs(s, 0);
    EXPECT_EQ(s.ButtonSize, c.Size) << c.Width << " at " << c.Dpi;
  }
}

TEST(ToolbarSettings, ReadingStoredItems) {
  TToolbarSettings defaults;
  ResetAs(defaults, 0);

  // Empty: defaults, not modified, written back empty.
  TToolbarSettings s;
  ResetAs(s, 0);
  s.Decode(nullptr, 0);
  EXPECT_TRUE(s.SameAs(defaults));
  EXPECT_TRUE(s.Encode().empty());

  // One button-size item: size 2, modified, all else default.
  std::vector<uint8_t> bytes = Stored({{35, {7}}});
  s.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(s.ButtonSize, 2);
  EXPECT_TRUE(s.Modified);
  s.ButtonSize = defaults.ButtonSize;
  s.Modified = false;
  EXPECT_TRUE(s.SameAs(defaults));

  // Out-of-range scalars: brightness and rows fall back to the style's, sizes are clamped.
  ResetAs(s, 1);
  bytes = Stored({{10, {9}}, {20, {0}}, {35, {200}}, {100, {5}}});
  s.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(s.IconBrightness, 4);
  EXPECT_EQ(s.CommandRows, 2);
  EXPECT_EQ(s.ButtonSize, 2);
  EXPECT_EQ(s.SideWidth, 36);
  ResetAs(s, 0);
  bytes = Stored({{10, {0x103}}, {20, {0x305}}});  // the low byte counts
  s.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(s.IconBrightness, 3);
  EXPECT_EQ(s.CommandRows, 5);
}

TEST(ToolbarSettings, ReadingListsDropsWhatNoToolbarTakes) {
  TToolbarSettings s;
  ResetAs(s, 0);
  // Widths below 36 and the Help toolbar's pairs are ignored, as are unknown numbers.
  const std::vector<uint8_t> bytes =
      Stored({{40, {27, 3, 28, 99}},
              {70, {1, 20, 2, 36, 26, 300, 77, 100}},
              {75, {3, 0, 4, 2, 26, 4}},
              {80, {5, 100, 150100, 120}},
              {80, {5, 180}},
              {80, {27, 3420}},
              {80, {40, 1}}});
  s.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(s.HiddenToolbars, (std::vector<int32_t>{2, 13}));  // number 27 (Document Bar) dropped
  EXPECT_EQ(s.Widths[0], 0);
  EXPECT_EQ(s.Widths[1], 36);
  EXPECT_EQ(s.Widths[27], 0);
  EXPECT_EQ(s.SideRows[2], 0);
  EXPECT_EQ(s.SideRows[3], 2);
  EXPECT_EQ(s.SideRows[27], 0);
  ASSERT_TRUE(s.CommandLists[4]);
  EXPECT_EQ(*s.CommandLists[4], (std::vector<int32_t>{100, 150100, 120}));  // the first item wins
  ASSERT_TRUE(s.CommandLists[28]);
  EXPECT_EQ(*s.CommandLists[28], (std::vector<int32_t>{3420}));
}

TEST(ToolbarSettings, DamagedItemsAreReadOnlyWhole) {
  const auto raw = [](std::vector<uint8_t> head, size_t zeros) {
    head.insert(head.end(), zeros, 0);
    return head;
  };
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
    uint8_t Size;
    size_t Hidden;
    bool List;
    int32_t ComboBytes;
  } cases[] = {
      // A last item that claims more than remains stops the read before it.
      {"overlong last item", raw({35, 0, 4, 0, 2, 0, 0, 0, 40, 0, 8, 0, 1, 0, 0, 0}, 0), 2, 3, false, 0},
      // A scalar shorter than 4 bytes is skipped.
      {"short scalar", raw({35, 0, 2, 0, 2, 0}, 0), 1, 3, false, 0},
      // Hidden toolbars take whole entries only.
      {"hidden with a tail", raw({40, 0, 6, 0, 1, 0, 0, 0, 2, 0}, 0), 1, 1, false, 0},
      // A command-list item shorter than its number is ignored; a tail is cut.
      {"short list", raw({80, 0, 3, 0, 1, 0, 0}, 0), 1, 3, false, 0},
      {"list with a tail", raw({80, 0, 6, 0, 1, 0, 0, 0, 7, 7}, 0), 1, 3, true, 0},
      // Combo widths are taken only as whole records.
      {"combo records", raw({110, 0, 24, 0}, 24), 1, 3, false, 24},
      {"combo with a tail", raw({110, 0, 13, 0}, 13), 1, 3, false, 0},
      // Unknown tags are skipped; a trailing fragment of a head is ignored.
      {"unknown tag and a fragment", raw({99, 0, 1, 0, 5, 35, 0}, 0), 1, 3, false, 0},
  };
  for (const auto& c : cases) {
    ToolbarScreenScope screen(1920, 96);
    TToolbarSettings s;
    ResetAs(s, 0);
    s.Decode(c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(s.ButtonSize, c.Size) << c.What;
    EXPECT_EQ(s.HiddenToolbars.size(), c.Hidden) << c.What;
    EXPECT_EQ(s.CommandLists[0] != nullptr, c.List) << c.What;
    if (c.List) {
      EXPECT_TRUE(s.CommandLists[0]->empty()) << c.What;
    }
    EXPECT_EQ(s.ComboWidths.Count(), c.ComboBytes) << c.What;
    EXPECT_TRUE(s.Modified) << c.What;
  }
}

TEST(ToolbarSettings, ComboWidthsAreClampedWhenUsed) {
  ToolbarScreenScope screen(1920, 96);
  TToolbarSettings s;
  ResetAs(s, 0);
  s.ButtonSize = 1;
  EXPECT_EQ(s.GetComboWidth(3, 209050), 128);  // normal compact
  s.CompactSpacing = false;
  EXPECT_EQ(s.GetComboWidth(3, 209050), 143);
  EXPECT_EQ(s.GetComboWidth(3, 100), 0);
  s.SetComboWidth(3, 209050, 10);
  EXPECT_EQ(s.GetComboWidth(3, 209050), 2 * win::GetSystemMetrics(win::SM_CXVSCROLL));
  s.SetComboWidth(2, 212100, 5000);
  EXPECT_EQ(s.GetComboWidth(2, 212100), 480);
  EXPECT_EQ(s.GetComboWidth(3, 212100), 103);  // another toolbar's record does not count
  s.SetComboWidth(3, 209050, 150);
  EXPECT_EQ(s.ComboWidths.Count(), 24);  // replaced, not added
  EXPECT_EQ(s.GetComboWidth(3, 209050), 150);
  s.SetComboWidth(2, 212100, 0);
  EXPECT_EQ(s.ComboWidths.Count(), 12);
  // The stored record keeps its value; when two records name the same box the last wins.
  const std::vector<uint8_t> bytes = Stored({{110, {4, 209050, 5000, 4, 209050, 200}}});  // toolbar 3 is number 4
  s.Decode(bytes.data(), bytes.size());
  EXPECT_EQ(s.GetComboWidth(3, 209050), 200);
}

TEST(ToolbarSettings, WriteThenReadGivesTheSameRecord) {
  TToolbarSettings s;
  ResetAs(s, 0);
  s.Modified = true;
  s.CustomiseContextToolbars = true;
  s.IconBrightness = 0;
  s.CommandRows = 5;
  s.CompactSpacing = false;
  s.ButtonSize = 2;
  s.HiddenToolbars = {9, 2, 13};
  s.Banners = false;
  s.AdvancedTooltips = false;
  s.Widths[13] = 90;
  s.Widths[0] = 200;
  s.SideRows[21] = 4;
  s.CommandLists[21] = std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{15110, -2, -1, 0});
  s.CommandLists[7] = std::make_unique<std::vector<int32_t>>();
  s.BackgroundColor = 0xA0FFFF;
  s.SideWidth = 190;
  s.SetComboWidth(4, 212200, 60);

  test::TTestDir dir;
  const std::string ini = dir.Path("toolbars.ini");
  {
    TIniFile out(ini, TIniFile::kWrite);
    s.WriteTo(out, "Toolbars");
  }
  TIniFile in(ini, TIniFile::kRead);
  TToolbarSettings back;
  ResetAs(back, 0);
  back.ReadFrom(in, "Toolbars");
  s.HiddenToolbars = {2, 9, 13};  // written in index order
  EXPECT_TRUE(back.SameAs(s));

  // Assign copies every field, the lists into lists of its own.
  TToolbarSettings copy;
  ResetAs(copy, 1);
  copy.CommandLists[0] = std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{1});
  copy.Assign(back);
  EXPECT_TRUE(copy.SameAs(back));
  EXPECT_FALSE(copy.CommandLists[0]);
  EXPECT_NE(copy.CommandLists[21].get(), back.CommandLists[21].get());

  // A record that is not modified replaces an older value with an empty one.
  TToolbarSettings plain;
  ResetAs(plain, 0);
  {
    TIniFile out(ini, TIniFile::kWrite);
    plain.WriteTo(out, "Toolbars");
  }
  TIniFile again(ini, TIniFile::kRead);
  back.ReadFrom(again, "Toolbars");
  EXPECT_FALSE(back.Modified);
}

TEST(ToolbarSettings, WrittenItemsFollowTheStoredOrder) {
  TToolbarSettings s;
  ResetAs(s, 1);
  s.Modified = true;
  const std::vector<uint8_t> bytes = s.Encode();
  std::vector<uint16_t> tags;
  for (size_t p = 0; p + 4 <= bytes.size(); p += 4 + (bytes[p + 2] | bytes[p + 3] << 8))
    tags.push_back(static_cast<uint16_t>(bytes[p] | bytes[p + 1] << 8));
  // No widths, side rows, lists, side width or combo widths: those items are left out; the
  // hidden list is written also when empty.
  EXPECT_EQ(tags, (std::vector<uint16_t>{5, 10, 20, 30, 35, 40, 50, 60, 90}));
}

class ToolbarManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_ = Options().View.ToolbarStyle;
    CreateToolbarManager();
  }
  void TearDown() override {
    FreeToolbarManager();
    Options().View.ToolbarStyle = style_;
  }
  uint8_t style_ = 0;
};

TEST_F(ToolbarManagerTest, SizeQueriesFollowTheActiveRecord) {
  TToolbarManager& m = *ToolbarManager();
  Options().View.ToolbarStyle = 0;
  TToolbarSettings& s = m.ActiveSettings();
  EXPECT_EQ(&s, &m.Settings(0));
  s.ButtonSize = 1;
  s.CompactSpacing = true;
  SetToolbarImageSize(true, 1);  // S 24, B 30, M 2, D 11
  EXPECT_EQ(m.DefaultToolbarWidth(0), 134);
  EXPECT_EQ(m.ToolbarWidth(0), 134);
  // The File toolbar's widest entry is a split button: 30 + 11, plus 2 x 2 + 2.
  EXPECT_EQ(m.MinToolbarWidth(0), 47);
  // The Paragraph toolbar holds the Style box: its default width 128.
  EXPECT_EQ(m.MinToolbarWidth(3), 128 + 4 + 2);
  EXPECT_EQ(m.MinToolbarWidth(28), 100);
  s.Widths[5] = 20;  // below the minimum (30 + 2 x 2 + 2): raised
  EXPECT_EQ(m.ToolbarWidth(5), 36);
  s.Widths[5] = 300;
  EXPECT_EQ(m.ToolbarWidth(5), 300);
  EXPECT_EQ(m.SideToolbarWidth(), 143);
  s.SideWidth = 200;
  EXPECT_EQ(m.SideToolbarWidth(), 200);
  EXPECT_EQ(m.SideToolbarRows(5), 2);
  s.SideRows[5] = 4;
  EXPECT_EQ(m.SideToolbarRows(5), 4);

  Options().View.ToolbarStyle = 1;
  EXPECT_EQ(&m.ActiveSettings(), &m.Settings(1));
  EXPECT_EQ(m.DefaultToolbarWidth(7), 20 * 30 + 15 * 11 + 26 * 2 + 2);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(ToolbarManagerTest, WritesBothRecordsAmongTheOptions) {
  TToolbarManager& m = *ToolbarManager();
  m.Settings(1).Modified = true;
  m.Settings(1).ButtonSize = 2;
  test::TTestDir dir;
  const std::string ini = dir.Path("options.ini");
  {
    TIniFile out(ini, TIniFile::kWrite);
    OptionsHolder().RunWriters(TSettingsWriterPoint::AfterInternal, out);
  }
  TIniFile in(ini, TIniFile::kRead);
  in.OpenSection("Internal");
  EXPECT_TRUE(in.ReadBinary("Toolbars").empty());  // not modified: an empty value
  TToolbarManager back;
  back.LoadSettings(in);
  EXPECT_TRUE(back.Settings(1).SameAs(m.Settings(1)));
  EXPECT_FALSE(back.Settings(0).Modified);
}

}  // namespace
}  // namespace qv
