// The Format Palette's items: the built-in palette, the stored RTF (written only when
// modified, read back equal, a damaged value falling back to the built-in items), names,
// adding, deleting and moving.
#include "panels/FormatPalette.h"

#include <deque>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/OptionsHolder.h"
#include "document/editing/Formatting.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Settings.h"
#include "panels/FormatPalManager.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"

namespace qv::test {
namespace {

class FormatPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  void TearDown() override {
    bool changed = false;
    bool repaint = false;
    TakeFormatPaletteMarks(changed, repaint);
    FreeFormatPalette();
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
    FreeStyleManager();
  }
  static std::vector<std::string> Names(const TFormatPalette& palette) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < palette.Count(); ++i) names.push_back(palette.Item(i)->Name);
    return names;
  }
  void Store(const std::string& value) {
    TSettingsStorage& store = OptionsHolder().ReadStorage();
    store.WriteLongString("FormatPalette", value);
  }
  // The palette document's main text without the line ends of its marks.
  static std::string PaletteText(const TFormatPalette& palette) {
    TDoc& doc = palette.Document();
    std::string text = doc.RangeText(GetMainTextRange(doc));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
  }
  std::string Stored() { return OptionsHolder().ReadStorage().ReadLongString("FormatPalette", "<none>"); }

  TTestDir dir_;
  TPrivateRegistry registry_{dir_.Path("registry")};
  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

const std::vector<std::string> kBuiltInPaletteItems = {
    "No formatting", "Bold",           "Italic",          "Bold Italic",    "Bold Red",       "Underline",
    "Strikethrough", "Arial",          "Verdana",         "Times New Roman", "Font Size 8pt", "Font Size 10pt",
    "Font Size 12pt", "Font Size 14pt", "Condensed",      "Expanded",       "Internet Address", "Shadow",
    "Outline",       "Shadow+Outline", "Embossed",        "Engraved"};

TEST_F(FormatPaletteTest, WithoutAStoredValueTheBuiltInItemsAppearAndNothingIsWritten) {
  TFormatPalette& palette = FormatPalette();
  EXPECT_EQ(Names(palette), kBuiltInPaletteItems);
  EXPECT_FALSE(palette.Modified);
  EXPECT_EQ((*palette.Document().Styles)[0].Name, "Normal");
  EXPECT_EQ(palette.Item(1)->CharDiff[caBold], 1);
  EXPECT_EQ(palette.Item(13)->CharDiff[caSize], 28);
  EXPECT_EQ(palette.Item(4)->CharDiff[caColor], 255) << "Bold Red";
  EXPECT_EQ(palette.StoredValue(), "");
  // Edited, then restored: the value written is empty again.
  palette.AddItem(nullptr);
  EXPECT_NE(palette.StoredValue(), "");
  palette.LoadDefaults();
  TFormatPaletteWriter writer;
  Store("stale");
  writer.Save(OptionsHolder().ReadStorage());
  EXPECT_EQ(Stored(), "");
}

TEST_F(FormatPaletteTest, TheStoredRtfReadsBackAsEqualItemsAndADamagedValueGivesTheBuiltInOnes) {
  {
    TFormatPalette& palette = FormatPalette();
    TCharFormat big;
    big[caSize] = 144;
    big[caBold] = 1;
    palette.AddItem(&big);
    palette.DeleteItem(0);
    Store(palette.StoredValue());
    FreeFormatPalette();
  }
  {
    TFormatPalette& palette = FormatPalette();
    EXPECT_TRUE(palette.Modified);
    std::vector<std::string> expected(kBuiltInPaletteItems.begin() + 1, kBuiltInPaletteItems.end());
    expected.push_back("Format 1");
    ASSERT_EQ(Names(palette), expected);
    const TStyle& item = *palette.Item(palette.Count() - 1);
    EXPECT_EQ(item.CharDiff[caSize], 144);
    EXPECT_EQ(item.CharDiff[caBold], 1);
    EXPECT_EQ(palette.Item(3)->CharDiff[caColor] != kMixed, true) << "Bold Red keeps its colour";
    FreeFormatPalette();
  }
  for (const char* damaged : {"{\\rtf1", "not rtf at all", "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b",
                              "{\\rtf1}}{", "{\\rtf1 \\}"}) {
    SCOPED_TRACE(damaged);
    Store(damaged);
    EXPECT_EQ(Names(FormatPalette()), kBuiltInPaletteItems);
    EXPECT_FALSE(FormatPalette().Modified);
    FreeFormatPalette();
  }
}

TEST_F(FormatPaletteTest, ItemsKeepTheirSizeFontHotKeyAndNameThroughTheStoredValue) {
  TFormatPalette& palette = FormatPalette();
  // The built-in items that set what a document's defaults also are: 12 points, the default
  // font.
  const TStyle& size12 = *palette.Item(12);
  ASSERT_EQ(size12.Name, "Font Size 12pt");
  EXPECT_EQ(size12.CharDiff[caSize], 24);
  const TStyle& arial = *palette.Item(7);
  ASSERT_EQ(arial.Name, "Arial");
  EXPECT_NE(arial.CharDiff[caFont], kMixed);
  // Hot keys in the hot-key manager's codes: Ctrl+1, Shift+F5, Ctrl+Alt+Num 1, Ctrl+Space.
  const uint32_t keys[] = {0x3104, 0x7401, 0x6106, 0x2004};
  for (int32_t i = 0; i < 4; ++i) palette.Item(i)->HotKey = keys[i];
  palette.Item(5)->Name = " Italic";  // set past the name check: a leading blank beside "Italic"
  palette.Item(6)->Name = "Strike ";
  palette.Modified = true;
  // The first read takes the names without their end blanks (the second "Italic" goes); from
  // then on every write reads back equal.
  TFormatPalette first(palette.StoredValue());
  std::vector<std::string> expected = Names(palette);
  expected.erase(expected.begin() + 5);
  expected[5] = "Strike";
  ASSERT_EQ(Names(first), expected);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(first.Item(i)->HotKey, keys[i]) << i;
  first.Modified = true;
  ASSERT_NE(first.StoredValue(), "") << "a palette read from its value writes one again";
  TFormatPalette second(first.StoredValue());
  ASSERT_EQ(Names(second), expected);
  for (int32_t i = 0; i < first.Count(); ++i) {
    SCOPED_TRACE(first.Item(i)->Name);
    EXPECT_EQ(second.Item(i)->HotKey, first.Item(i)->HotKey);
    EXPECT_EQ(second.Item(i)->CharDiff, first.Item(i)->CharDiff);
    EXPECT_EQ(second.Item(i)->ParDiff, first.Item(i)->ParDiff);
  }
  EXPECT_EQ(second.Item(11)->CharDiff[caSize], 24) << "Font Size 12pt";
}

// Each write of a value read back gives the same bytes: no character of the palette
// document's text is lost and nothing is added, whether the text ended with its mark or not.
TEST_F(FormatPaletteTest, TheStoredValueIsAFixedPointOfWritingAndReading) {
  const std::string sources[] = {
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 Format 1;}}\\pard\\plain abc\\par}",
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 Format 1;}}\\pard\\plain abc}",
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 Format 1;}}\\pard\\plain one\\par two\\par}",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    TFormatPalette palette(source);
    ASSERT_EQ(Names(palette), std::vector<std::string>{"Format 1"});
    const std::string text = PaletteText(palette);
    palette.Modified = true;
    const std::string first = palette.StoredValue();
    ASSERT_NE(first, "");
    std::string value = first;
    for (int cycle = 0; cycle < 3; ++cycle) {
      TFormatPalette again(value);
      EXPECT_EQ(PaletteText(again), text) << cycle;
      again.Modified = true;
      value = again.StoredValue();
      EXPECT_EQ(value, first) << cycle;
    }
  }
}

TEST_F(FormatPaletteTest, HotKeysOfOlderValuesAreDroppedAndNamesStayApart) {
  // Older versions wrote the key code's low byte (its shift state) as the key: no key can be
  // told from it. Names that differ only by blanks at their ends read as one name kept once.
  const std::string value =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}{\\stylesheet{\\s0\\snext0 Normal;}"
      "{\\s1{\\*\\keycode  \\'04}\\snext1\\b Bold;}{\\s2{\\*\\keycode \\ctrl  B}\\snext2\\i Italic;}"
      "{\\s3{\\*\\keycode \\shift\\fn5}\\snext3\\i   Italic;}{\\s4\\snext4\\ul Italic ;}}\\pard\\plain\\par}";
  TFormatPalette palette(value);
  EXPECT_EQ(Names(palette), (std::vector<std::string>{"Bold", "Italic"}));
  ASSERT_GE(palette.Count(), 2);
  EXPECT_EQ(palette.Item(0)->HotKey, 0u);
  EXPECT_EQ(palette.Item(1)->HotKey, 0x4204u) << "Ctrl+B";
}

TEST(FormatPaletteRtf, OnlyAWholeBlockCounts) {
  struct {
    const char* rtf;
    bool whole;
  } cases[] = {{"{\\rtf1 a}", true},    {"{\\rtf1 {\\b a}}\r\n", true}, {"{\\rtf1 \\{}", true},
               {"{\\rtf1 {a}", false}, {"{\\rtf1 a}b", false},            {"{\\rtf", false},
               {"", false},            {"{\\rtf1 a}}", false}};
  for (const auto& c : cases) EXPECT_EQ(PaletteRtfLooksWhole(c.rtf), c.whole) << c.rtf;
}

TEST_F(FormatPaletteTest, NewItemsTakeTheSmallestFreeNumberAndNamesMustDiffer) {
  TFormatPalette& palette = FormatPalette();
  palette.Modified = false;
  const int32_t first = palette.AddItem(nullptr);
  const int32_t second = palette.AddItem(nullptr);
  EXPECT_TRUE(palette.Modified);
  EXPECT_EQ(palette.Item(first)->Name, "Format 1");
  EXPECT_EQ(palette.Item(second)->Name, "Format 2");
  palette.DeleteItem(first);
  EXPECT_EQ(palette.Item(palette.AddItem(nullptr))->Name, "Format 1");
  struct {
    std::string name;
    int32_t item;
    std::string message;
  } cases[] = {
      {"Bold", 0, "The Format Palette already includes a format with the \"Bold\" name.\rPlease choose another name."},
      {"Bold", 1, ""},  // its own name
      {" bold ", 0, "The Format Palette already includes a format with the \"bold\" name.\rPlease choose another name."},
      {"  ", 1, "Format name cannot be blank."},
      {"", 1, "Format name cannot be blank."},
      {std::string(255, 'x'), 1, ""},
      {std::string(256, 'x'), 1, "Format name cannot be longer than 255 characters."},
  };
  for (const auto& c : cases) EXPECT_EQ(palette.CheckName(c.name, c.item), c.message) << c.name.substr(0, 8);
}

TEST_F(FormatPaletteTest, MovingStaysInsideTheList) {
  TFormatPalette& palette = FormatPalette();
  palette.Modified = false;
  EXPECT_FALSE(palette.MoveItem(0, -1));
  EXPECT_FALSE(palette.MoveItem(palette.Count() - 1, 1));
  EXPECT_FALSE(palette.Modified);
  EXPECT_TRUE(palette.MoveItem(1, -1));
  EXPECT_TRUE(palette.Modified);
  EXPECT_EQ(palette.Item(0)->Name, "Bold");
  EXPECT_EQ(palette.Item(0)->CharDiff[caBold], 1);
  EXPECT_EQ(palette.Item(1)->Name, "No formatting");
  EXPECT_EQ(palette.Item(0)->ParDiff[paStyle], 1);
  EXPECT_EQ(palette.FindHotKey(0), -1);
}

// ---- What the page does with the items ----

class TPaletteBoxes : public IMessageBoxView {
 public:
  std::deque<int32_t> Answers;
  std::vector<std::string> Texts;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer a;
    a.Result = Answers.empty() ? mrNo : Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    return a;
  }
};

// Records the commands run and the command-manager flags each ran with.
class TPaletteCommands : public ICommandManager {
 public:
  void ExecuteCommand(int32_t command) override {
    Ran.emplace_back(command, Flags());
    if (command == 702) BrushOn = !BrushOn;
  }
  std::vector<std::pair<int32_t, uint32_t>> Ran;
  bool BrushOn = false;
};

class TPaletteShell : public ICommandShell {
 public:
  explicit TPaletteShell(const TPaletteCommands& commands) : commands_(commands) {}
  int32_t MouseMode() const override { return commands_.BrushOn ? 2 : 0; }

 private:
  const TPaletteCommands& commands_;
};

class FormatPalManagerTest : public FormatPaletteTest {
 protected:
  void SetUp() override {
    FormatPaletteTest::SetUp();
    previousBoxes_ = SetMessageBoxView(&boxes_);
    previousCommands_ = SetCommandManager(&commands_);
    previousShell_ = SetCommandShell(&shell_);
    brush_ = FormatBrush();
    SetPaletteHighlightedItem(0);
  }
  void TearDown() override {
    SetPaletteHighlightedItem(0);
    FormatBrush() = brush_;
    SetCommandShell(previousShell_);
    SetCommandManager(previousCommands_);
    SetMessageBoxView(previousBoxes_);
    FormatPaletteTest::TearDown();
  }
  TPaletteBoxes boxes_;
  TPaletteCommands commands_;
  TPaletteShell shell_{commands_};
  TFormatBrush brush_;
  IMessageBoxView* previousBoxes_ = nullptr;
  ICommandManager* previousCommands_ = nullptr;
  ICommandShell* previousShell_ = nullptr;
};

TEST_F(FormatPalManagerTest, DeletingAndRestoringAskFirst) {
  TFormatPalette& palette = FormatPalette();
  SetPaletteHighlightedItem(palette.Count() - 1);
  boxes_.Answers = {mrNo};
  EXPECT_FALSE(DeletePaletteItem());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Are you sure that you want to delete the highlighted format?"});
  EXPECT_EQ(palette.Count(), 22);
  boxes_.Answers = {mrYes};
  EXPECT_TRUE(DeletePaletteItem());
  EXPECT_EQ(palette.Count(), 21);
  EXPECT_EQ(PaletteHighlightedItem(), 20) << "the last item went: the one above is highlighted";
  EXPECT_TRUE(palette.Modified);
  boxes_.Answers = {mrYes};
  EXPECT_TRUE(RestorePaletteDefaults());
  EXPECT_EQ(boxes_.Texts.back(), "Are you sure that you want to restore the default Format Palette?");
  EXPECT_EQ(palette.Count(), 22);
  EXPECT_FALSE(palette.Modified);
  EXPECT_EQ(PaletteHighlightedItem(), 0);
  // The first item does not move up; moving down keeps it highlighted.
  EXPECT_FALSE(MovePaletteItem(-1));
  EXPECT_TRUE(MovePaletteItem(1));
  EXPECT_EQ(PaletteHighlightedItem(), 1);
  EXPECT_EQ(palette.Item(1)->Name, "No formatting");
}

TEST_F(FormatPalManagerTest, AnItemsHotKeyAppliesItAsThePalettesAndTheBrushShowsItCurrent) {
  TFormatPalette& palette = FormatPalette();
  palette.Item(4)->HotKey = 0x3104;  // Bold Red
  EXPECT_EQ(PaletteHotKeys(), std::vector<uint32_t>{0x3104});
  EXPECT_FALSE(UsePaletteItemByKey(0x3204, true));
  EXPECT_TRUE(UsePaletteItemByKey(0x3104, true));
  ASSERT_EQ(commands_.Ran.size(), 1u);
  EXPECT_EQ(commands_.Ran[0].first, 15550);
  EXPECT_NE(commands_.Ran[0].second & cmfApplyingPaletteItem, 0u);
  EXPECT_EQ(CommandManager().Flags() & cmfApplyingPaletteItem, 0u);
  EXPECT_EQ(FormatBrush().CharFormat[caBold], 1);
  EXPECT_EQ(FormatBrush().Description, "Bold Red");
  EXPECT_TRUE(PaletteItemIsCurrent(5));
  EXPECT_FALSE(PaletteItemIsCurrent(2));
  // Loading the brush switches it on once and fills the buffers.
  commands_.Ran.clear();
  LoadFormatBrushFromPalette(3);  // Italic
  LoadFormatBrushFromPalette(2);  // Bold: the brush is on already
  ASSERT_EQ(commands_.Ran.size(), 1u);
  EXPECT_EQ(commands_.Ran[0].first, 702);
  EXPECT_EQ(FormatBrush().CharFormat[caBold], 1);
  EXPECT_EQ(FormatBrush().CharFormat[caItalic], kMixed);
}

// Loading the brush from an item, with nothing applied before, makes that item the current one
// (drawn with the red frames); another item loaded later takes over.
TEST_F(FormatPalManagerTest, TheItemLoadedIntoTheBrushIsTheCurrentOne) {
  FormatPalette();
  FormatBrush() = TFormatBrush{};
  LoadFormatBrushFromPalette(5);  // Bold Red
  EXPECT_TRUE(commands_.BrushOn);
  EXPECT_TRUE(PaletteItemIsCurrent(5));
  EXPECT_FALSE(PaletteItemIsCurrent(2));
  LoadFormatBrushFromPalette(2);  // Bold
  EXPECT_TRUE(PaletteItemIsCurrent(2));
  EXPECT_FALSE(PaletteItemIsCurrent(5));
}

}  // namespace
}  // namespace qv::test
