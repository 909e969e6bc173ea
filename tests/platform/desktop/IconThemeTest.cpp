#include "platform/desktop/IconTheme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.h"

namespace qv::desktop {
namespace {

// A theme tree: "Test" (fixed 16, threshold 24, fixed 48, a scalable folder) inherits "Mid",
// which inherits "Test" again (a loop) and "hicolor"; "Broken" has no [Icon Theme] group;
// a bare picture lies in the pixmaps folder.
class IconThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string icons = dir_.Path("icons");
    Make(icons + "/Test/index.theme",
         "[Icon Theme]\nName=Test\nInherits=Mid\n"
         "Directories=16x16/actions,24x24/actions,48x48/apps,scalable/actions,../escape\n\n"
         "[16x16/actions]\nSize=16\nType=Fixed\n\n"
         "[24x24/actions]\nSize=24\nType=Threshold\n\n"
         "[48x48/apps]\nSize=48\nType=Fixed\n\n"
         "[scalable/actions]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
         "[../escape]\nSize=16\nType=Fixed\n");
    Make(icons + "/Mid/index.theme",
         "[Icon Theme]\nName=Mid\nInherits=Test,hicolor\nDirectories=16x16/actions\n"
         "[16x16/actions]\nSize=16\nType=Fixed\n");
    Make(icons + "/hicolor/index.theme",
         "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n");
    Make(icons + "/Broken/index.theme", "Directories=16x16/actions\n[16x16/actions]\nSize=16\n");
    for (const char* file : {"Test/16x16/actions/document-new.png", "Test/24x24/actions/document-new.png",
                             "Test/24x24/actions/edit-cut.png", "Test/48x48/apps/big.png",
                             "Test/scalable/actions/edit-paste.svg", "Mid/16x16/actions/edit-copy.png",
                             "hicolor/32x32/apps/quorvane.png", "Broken/16x16/actions/broken.png",
                             "escape/evil.png"})
      Make(icons + "/" + file, "png");
    Make(dir_.Path("pixmaps/bare.png"), "png");
    themes_ = std::make_unique<TIconThemes>(std::vector<std::string>{icons, dir_.Path("pixmaps")});
  }
  void Make(const std::string& path, const std::string& bytes) {
    for (size_t p = dir_.Path().size() + 1; (p = path.find('/', p)) != std::string::npos; ++p)
      ::mkdir(path.substr(0, p).c_str(), 0700);
    test::WriteFile(path, bytes);
  }
  std::string Rel(const TIconFile& file) const {
    return file.Found() ? file.Path.substr(dir_.Path().size() + 1) : "<none>";
  }
  test::TTestDir dir_;
  std::unique_ptr<TIconThemes> themes_;
};

TEST_F(IconThemeTest, LookupsFindTheBestFileOrNone) {
  themes_->ChooseTheme({"", "Test"});
  ASSERT_EQ(themes_->Theme(), "Test");
  const struct {
    const char* Name;
    int32_t Size;
    const char* Expected;
    int32_t FolderSize;
  } cases[] = {
      {"document-new", 16, "icons/Test/16x16/actions/document-new.png", 16},  // fixed, exact
      {"document-new", 24, "icons/Test/24x24/actions/document-new.png", 24},
      {"document-new", 22, "icons/Test/24x24/actions/document-new.png", 24},  // within the threshold
      {"edit-cut", 16, "icons/Test/24x24/actions/edit-cut.png", 24},          // nearest: to be scaled
      {"big", 20, "icons/Test/48x48/apps/big.png", 48},
      {"edit-copy", 16, "icons/Mid/16x16/actions/edit-copy.png", 16},         // inherited (a loop back)
      {"quorvane", 16, "icons/hicolor/32x32/apps/quorvane.png", 32},          // hicolor at the end
      {"bare", 24, "pixmaps/bare.png", 0},                                    // unthemed
      {"edit-paste", 16, "<none>", 0},                                        // SVG only
      {"evil", 16, "<none>", 0},                                              // a folder outside the theme
      {"broken", 16, "<none>", 0},                                            // a theme nobody inherits
      {"missing", 16, "<none>", 0},
      {"../Test/16x16/actions/document-new", 16, "<none>", 0},
      {"document-new", 0, "<none>", 0},
  };
  for (const auto& c : cases) {
    const TIconFile file = themes_->Lookup(c.Name, c.Size);
    EXPECT_EQ(Rel(file), c.Expected) << c.Name << " at " << c.Size;
    if (file.Found()) {
      EXPECT_EQ(file.Size, c.FolderSize) << c.Name;
    }
  }
  EXPECT_EQ(Rel(themes_->LookupFirst({"missing", "edit-copy", "document-new"}, 16)),
            "icons/Mid/16x16/actions/edit-copy.png");
}

TEST_F(IconThemeTest, ThemeChoiceSkipsMissingAndDamagedThemes) {
  EXPECT_TRUE(themes_->HasTheme("Test"));
  EXPECT_FALSE(themes_->HasTheme("Broken"));  // no [Icon Theme] group
  EXPECT_FALSE(themes_->HasTheme("Nowhere"));
  EXPECT_FALSE(themes_->HasTheme("../icons/Test"));
  themes_->ChooseTheme({"Nowhere", "Broken", "Mid"});
  EXPECT_EQ(themes_->Theme(), "Mid");
  EXPECT_EQ(Rel(themes_->Lookup("document-new", 16)), "icons/Test/16x16/actions/document-new.png");
  themes_->ChooseTheme({"Broken"});
  EXPECT_EQ(themes_->Theme(), "hicolor");  // no built-in theme in this tree
  EXPECT_EQ(Rel(themes_->Lookup("document-new", 16)), "<none>");
  EXPECT_EQ(Rel(themes_->Lookup("quorvane", 48)), "icons/hicolor/32x32/apps/quorvane.png");
}

// An index is read whole up to its limit (a long one over several reads) and refused beyond.
TEST_F(IconThemeTest, LongIndexesAreReadUpToTheLimit) {
  const std::string head = "[Icon Theme]\nName=Long\nDirectories=16x16/actions\n[16x16/actions]\nSize=16\n";
  const std::string icons = dir_.Path("icons");
  const std::string atLimit = head + std::string(kMaxIndexThemeBytes - head.size(), '#');
  Make(icons + "/AtLimit/index.theme", atLimit);
  Make(icons + "/OverLimit/index.theme", atLimit + "#");
  // The last folder stands after 40,000 bytes of comment lines.
  std::string tail = "[Icon Theme]\nName=Tail\n";
  for (int i = 0; i < 1000; ++i) tail += "# a comment line of forty bytes, more  \n";
  tail += "Directories=16x16/actions\n[16x16/actions]\nSize=16\nType=Fixed\n";
  Make(icons + "/Tail/index.theme", tail);
  Make(icons + "/Tail/16x16/actions/tail-icon.png", "png");
  EXPECT_TRUE(themes_->HasTheme("AtLimit"));
  EXPECT_FALSE(themes_->HasTheme("OverLimit"));
  themes_->ChooseTheme({"Tail"});
  ASSERT_EQ(themes_->Theme(), "Tail");
  EXPECT_EQ(Rel(themes_->Lookup("tail-icon", 16)), "icons/Tail/16x16/actions/tail-icon.png");
}

TEST(IconThemeIndex, ParsesFoldersTypesAndBounds) {
  TIconThemeIndex index;
  ASSERT_TRUE(ParseIconThemeIndex(
      "# c\n[Icon Theme]\r\nName = T \r\nInherits=a, b/c ,,d\nDirectories=s,t,u,v,s,/abs\n"
      "[s]\nSize=16\nType=Fixed\n[t]\nSize=24\nThreshold=3\n[u]\nSize=48\nType=Scalable\nMinSize=16\nMaxSize=256\n"
      "[v]\nType=Fixed\n[/abs]\nSize=16\n",
      index));
  EXPECT_EQ(index.Name, "T");
  EXPECT_EQ(index.Inherits, (std::vector<std::string>{"a", "d"}));
  ASSERT_EQ(index.Folders.size(), 3u);  // v has no size; s repeated; /abs leaves the theme
  EXPECT_EQ(index.Folders[0].Type, TIconFolderType::Fixed);
  EXPECT_EQ(index.Folders[1].Type, TIconFolderType::Threshold);
  EXPECT_EQ(index.Folders[1].Threshold, 3);
  EXPECT_TRUE(IconFolderMatchesSize(index.Folders[1], 21));
  EXPECT_FALSE(IconFolderMatchesSize(index.Folders[1], 20));
  EXPECT_EQ(IconFolderSizeDistance(index.Folders[1], 16), 5);
  EXPECT_TRUE(IconFolderMatchesSize(index.Folders[2], 200));
  EXPECT_EQ(IconFolderSizeDistance(index.Folders[2], 8), 8);
  EXPECT_EQ(IconFolderSizeDistance(index.Folders[0], 24), 8);
  EXPECT_FALSE(ParseIconThemeIndex("[Icon Them", index));
  EXPECT_FALSE(ParseIconThemeIndex("", index));
}

// An XSETTINGS block: little-endian, one integer and one string setting.
TEST(XSettings, FindsTheStringSettingAndRefusesShortBlocks) {
  const auto bytes = [](const char* text, size_t n) { return std::string(text, n); };
  std::string block = bytes("\0\0\0\0" "\1\0\0\0" "\2\0\0\0", 12);
  block += bytes("\0\0\x09\0", 4) + bytes("Net/Dummy\0\0\0", 12) + bytes("\0\0\0\0", 4) + bytes("\7\0\0\0", 4);
  block += bytes("\1\0\x11\0", 4) + bytes("Net/IconThemeName\0\0\0", 20) + bytes("\0\0\0\0", 4) +
           bytes("\5\0\0\0", 4) + bytes("Tango\0\0\0", 8);
  EXPECT_EQ(XSettingsString(block, "Net/IconThemeName"), "Tango");
  EXPECT_EQ(XSettingsString(block, "Net/Other"), "");
  for (size_t cut = 0; cut < block.size() - 8; ++cut)
    EXPECT_EQ(XSettingsString(std::string_view(block).substr(0, cut), "Net/IconThemeName"), "") << cut;
}

}  // namespace
}  // namespace qv::desktop
