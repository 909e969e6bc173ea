/*
 * Checks how packed menu bytes become trees of TMenuDataItem, plus small helpers for key state,
 * clipped edits and active pages. A byte builder writes the input, a fixture installs a two-entry
 * resource table over such bytes, and Dump turns the finished tree into one line to compare. Two
 * special command ids pull further items from that table, which may lead back to the same
 * resource, so several tests pin the limits that end such loading. The resource table and the key
 * state are put back after use.
 */
#include "foundation/MenuData.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "foundation/KeyState.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

// Menu data built by the tests: items, 0xFE and 0xFF.
class TMenuBytes {
 public:
  // Appends one item as a length byte, the caption and the id in four bytes, lowest first.
  // Item("A", 1) gives 01 41 01 00 00 00, six bytes. The length has to fit one byte, so a caption
  // may hold at most 255 characters.
  TMenuBytes& Item(const std::string& caption, int32_t id) {
    bytes_.push_back(static_cast<uint8_t>(caption.size()));
    bytes_.insert(bytes_.end(), caption.begin(), caption.end());
    // Unsigned, so that shifting a negative id is well defined: -1 comes out as FF FF FF FF.
    const auto u = static_cast<uint32_t>(id);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(u >> shift));
    return *this;
  }
  TMenuBytes& Sub() { return Byte(0xFE); }
  TMenuBytes& End() { return Byte(0xFF); }
  TMenuBytes& Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const uint8_t* Data() const { return bytes_.data(); }
  int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

// "caption:tag(children...)" for comparing trees in one line.
std::string Dump(const TMenuDataItem& item) {
  // The item passed in is only the root, so its own caption and tag do not appear.
  std::string s;
  for (const TMenuDataItem& child : item.Items) {
    if (!s.empty()) s += ' ';
    s += child.Caption + ":" + std::to_string(child.Tag);
    if (!child.Items.empty()) s += "(" + Dump(child) + ")";
  }
  return s;
}

const TMenuBytes kPasteOptions = TMenuBytes().Item("Keep", 3371).Item("Plain", 3372).End();
const TMenuBytes kCellAlign = TMenuBytes().Item("Top", 16120).End();
// Each names the other through the special ids: loading must stop.
const TMenuBytes kLoopA = TMenuBytes().Item("x", cmd::CellAlignmentMenu).End();

// Serves two _MENU resources that a test can swap for others. Entry 0 is PASTEOPTIONS and entry 1
// is CELLALIGN, and the Use methods rely on those positions.
class MenuData : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = {{"_MENU", "PASTEOPTIONS", kPasteOptions.Data(), static_cast<uint32_t>(kPasteOptions.Size())},
                {"_MENU", "CELLALIGN", cellAlign_->Data(), static_cast<uint32_t>(cellAlign_->Size())}};
    // The table points into entries_, so the vector is filled first and must not grow while the
    // table is installed.
    table_ = {entries_.data(), static_cast<int32_t>(entries_.size())};
    previous_ = SetExtraResources(&table_);
  }
  void TearDown() override { SetExtraResources(previous_); }
  // Changes the entry in place, so the installed table sees the new bytes without being set again.
  // Only a pointer is kept, so the caller's bytes must live as long as menus are built from them.
  void UseCellAlign(const TMenuBytes* bytes) {
    cellAlign_ = bytes;
    entries_[1].Data = bytes->Data();
    entries_[1].Size = static_cast<uint32_t>(bytes->Size());
  }
  void UsePasteOptions(const TMenuBytes* bytes) {
    entries_[0].Data = bytes->Data();
    entries_[0].Size = static_cast<uint32_t>(bytes->Size());
  }

  const TMenuBytes* cellAlign_ = &kCellAlign;
  std::vector<TResourceEntry> entries_;
  TResourceTable table_{};
  const TResourceTable* previous_ = nullptr;
};

TEST_F(MenuData, LevelsAndSpecialItems) {
  struct Case {
    const char* name;
    TMenuBytes data;
    const char* tree;
    // What BuildMenuFromData should return: true where a special item came with sub-items of its
    // own in the data, which give way to the resource's.
    bool removed;
  };
  const std::vector<Case> cases = {
      {"flat", TMenuBytes().Item("&Open", 1).Item("&Save", 2).End(), "&Open:1 &Save:2", false},
      {"0xFE after an item nests what follows",
       TMenuBytes().Item("&File", 10).Sub().Item("New", 11).Item("Old", 12).End().Item("&Edit", 20).End(),
       "&File:10(New:11 Old:12) &Edit:20", false},
      {"two levels deep",
       TMenuBytes().Item("A", 1).Sub().Item("B", 2).Sub().Item("C", 3).End().End().Item("D", 4).End(),
       "A:1(B:2(C:3)) D:4", false},
      {"a leading 0xFE is skipped", TMenuBytes().Sub().Item("A", 1).End(), "A:1", false},
      {"paste options replace the data's own sub-items",
       TMenuBytes().Item("Paste", cmd::PasteOptionsMenu).Sub().Item("Own", 9).End().Item("Z", 5).End(),
       "Pa&ste Options:3370(Keep:3371 Plain:3372) Z:5", true},
      {"paste options without sub-items of their own",
       TMenuBytes().Item("P", cmd::PasteOptionsMenu).End(), "Pa&ste Options:3370(Keep:3371 Plain:3372)", false},
      {"cell alignment nested deeper",
       TMenuBytes().Item("Table", 7).Sub().Item("c", cmd::CellAlignmentMenu).Sub().Item("Own", 9).End().End().End(),
       "Table:7(Cell Alignment:16119(Top:16120))", true},
      {"a special item among another's own sub-items goes with them",
       TMenuBytes().Item("P", cmd::PasteOptionsMenu).Sub().Item("Q", cmd::PasteOptionsMenu).Sub().Item("a", 1).End().End().End(),
       "Pa&ste Options:3370(Keep:3371 Plain:3372)", true},
      {"negative and large ids", TMenuBytes().Item("", -1).Item("m", 0x7FFFFFFF).End(), ":-1 m:2147483647", false},
      {"no closing 0xFF", TMenuBytes().Item("A", 1).Sub().Item("B", 2), "A:1(B:2)", false},
      {"a caption past the end ends the level", TMenuBytes().Item("A", 1).Byte(40).Byte('x'), "A:1", false},
      {"an id past the end ends the level", TMenuBytes().Item("A", 1).Byte(1).Byte('x').Byte(0), "A:1", false},
  };
  for (const Case& c : cases) {
    TMenuDataItem menu;
    EXPECT_EQ(BuildMenuFromData(menu, c.data.Data(), c.data.Size()), c.removed) << c.name;
    EXPECT_EQ(Dump(menu), c.tree) << c.name;
  }
}

TEST_F(MenuData, ReadMenuItemsCountsTheLevelsBytes) {
  // The last item stands behind the 0xFF that closes the top level, so it must be neither read nor
  // counted.
  const TMenuBytes data = TMenuBytes().Item("A", 1).Sub().Item("B", 2).End().Item("C", 3).End().Item("after", 4);
  TMenuDataItem item;
  item.Items.push_back({"existing", 99, {}});
  // A: 1+1+4, FE, B: 6, FF, C: 6 = 20 bytes before the top level's 0xFF.
  EXPECT_EQ(ReadMenuItems(item, data.Data(), data.Size()), 20);
  EXPECT_EQ(Dump(item), "existing:99 A:1(B:2) C:3");  // appended, and only the first level
}

TEST_F(MenuData, NestingIsCapped) {
  TMenuBytes deep;
  // Forty openings and no closing byte: the data alone would allow 40 levels, and only the cap can
  // make the tree shallower.
  for (int i = 0; i < 40; ++i) deep.Item("n", i).Sub();
  TMenuDataItem menu;
  BuildMenuFromData(menu, deep.Data(), deep.Size());
  int32_t depth = 0;
  for (const TMenuDataItem* p = &menu; !p->Items.empty(); p = &p->Items[0]) ++depth;
  EXPECT_EQ(depth, kMaxMenuDepth);
}

int64_t CountItems(const TMenuDataItem& item) {
  int64_t n = 0;
  for (const TMenuDataItem& child : item.Items) n += 1 + CountItems(child);
  return n;
}

TEST_F(MenuData, AResourceAlreadyBeingLoadedAddsNothing) {
  // CELLALIGN names itself.
  UseCellAlign(&kLoopA);
  // The inner item keeps its caption and tag but gets no children, because CELLALIGN is still
  // being loaded when it is met.
  TMenuDataItem menu;
  const TMenuBytes data = TMenuBytes().Item("c", cmd::CellAlignmentMenu).End();
  BuildMenuFromData(menu, data.Data(), data.Size());
  EXPECT_EQ(Dump(menu), "Cell Alignment:16119(Cell Alignment:16119)");

  // Each names the other several times: the work grew as 5^16 before, and must end at once.
  const TMenuBytes paste = TMenuBytes()
                               .Item("p", cmd::PasteOptionsMenu).Item("p", cmd::PasteOptionsMenu)
                               .Item("p", cmd::PasteOptionsMenu).Item("p", cmd::PasteOptionsMenu)
                               .Item("c", cmd::CellAlignmentMenu).End();
  const TMenuBytes cell = TMenuBytes()
                              .Item("p", cmd::PasteOptionsMenu).Item("p", cmd::PasteOptionsMenu)
                              .Item("Top", 16120).End();
  UsePasteOptions(&paste);
  UseCellAlign(&cell);
  // The child reports its verdict as 0 or 1, since the tree it builds cannot be compared from
  // here.
  const test::TChildResult child = test::RunInChild(
      [] {
        TMenuDataItem built;
        const TMenuBytes top = TMenuBytes().Item("x", cmd::PasteOptionsMenu).End();
        BuildMenuFromData(built, top.Data(), top.Size());
        const std::string p = "Pa&ste Options:3370";
        // PASTEOPTIONS is being loaded from the start, so its four p items stay bare. CELLALIGN is
        // loaded once, and the two p items in it stay bare as well, because PASTEOPTIONS is still
        // open further up.
        const std::string expected = p + "(" + p + " " + p + " " + p + " " + p +
                                     " Cell Alignment:16119(" + p + " " + p + " Top:16120))";
        return Dump(built) == expected ? 0 : 1;
      },
      20, uint64_t{1} << 30);
  EXPECT_TRUE(child.Passed()) << child.Describe();
}

TEST_F(MenuData, ItemsBuiltAreCapped) {
  // No resource names one on its own path, yet 100 x 20 x 100 items would be made.
  TMenuBytes data, paste, cell;
  // One top-level item comes to 1 + 20 + 20 x 100 = 2021 items, and a hundred of them to 202100
  // without a cap.
  for (int i = 0; i < 100; ++i) data.Item("p", cmd::PasteOptionsMenu);
  for (int i = 0; i < 20; ++i) paste.Item("c", cmd::CellAlignmentMenu);
  for (int i = 0; i < 100; ++i) cell.Item("t", 16120 + i);
  data.End();
  paste.End();
  cell.End();
  UsePasteOptions(&paste);
  UseCellAlign(&cell);
  TMenuDataItem menu;
  BuildMenuFromData(menu, data.Data(), data.Size());
  EXPECT_LE(CountItems(menu), kMaxMenuItems);
  // The shortfall has to stay below one whole top-level item.
  EXPECT_GT(CountItems(menu), kMaxMenuItems - 2021);
  EXPECT_LT(menu.Items.size(), 100u);
  ASSERT_FALSE(menu.Items.empty());
  EXPECT_EQ(CountItems(menu.Items[0]), 20 + 20 * 100);  // what came before the cap is whole
}

TEST_F(MenuData, LoadMenuItemsIntoAppendsAndIgnoresMissingResources) {
  TMenuDataItem item;
  item.Items.push_back({"first", 1, {}});
  // The lower-case name still has to find PASTEOPTIONS.
  LoadMenuItemsInto(item, "pasteoptions");
  LoadMenuItemsInto(item, "NoSuchMenu");
  EXPECT_EQ(Dump(item), "first:1 Keep:3371 Plain:3372");
}

// Reports the listed keys as down in the asynchronous state only. IsKeyDown denies everything, so
// bits read through it would be missing from the result.
class TFakeKeys : public IKeyState {
 public:
  explicit TFakeKeys(std::initializer_list<int32_t> down) : down_(down) {}
  bool IsKeyDown(int32_t) const override { return false; }
  bool IsAsyncKeyDown(int32_t key) const override {
    for (int32_t k : down_)
      if (k == key) return true;
    return false;
  }

 private:
  std::vector<int32_t> down_;
};

TEST(MouseKeyState, BitsFromTheAsynchronousState) {
  EXPECT_EQ(MouseKeyStateBits(), 0);  // nothing installed
  TFakeKeys keys{kVkShift, kVkRButton, 0x41};
  IKeyState* previous = SetKeyState(&keys);
  EXPECT_EQ(MouseKeyStateBits(), mkShift | mkRightButton);
  TFakeKeys all{kVkShift, kVkControl, kVkLButton, kVkRButton};
  // The return value is not needed: previous already holds what was installed before the test, and
  // it must go back because both fakes are locals.
  SetKeyState(&all);
  EXPECT_EQ(MouseKeyStateBits(), 1 | 4 | 8 | 16);
  SetKeyState(previous);
}

TEST(ControlHelpers, EditHintAndActivePage) {
  // Measures text at 7 pixels a character, so the box width can be set exactly on the limit. The
  // hint starts as "old" to show that a text that fits clears it.
  struct TEdit : IHintedEdit {
    std::string text, hint = "old";
    int32_t width = 0;
    std::string Text() const override { return text; }
    int32_t BoxWidth() const override { return width; }
    int32_t TextWidth(const std::string& t) const override { return 7 * static_cast<int32_t>(t.size()); }
    void SetHint(const std::string& h) override { hint = h; }
  };
  TEdit edit;
  edit.text = "abcde";  // 35 pixels
  edit.width = 35;
  EditHintWhenClipped(edit);
  EXPECT_EQ(edit.hint, "");  // fits exactly
  edit.width = 34;
  EditHintWhenClipped(edit);
  EXPECT_EQ(edit.hint, "abcde");

  struct TForm : IFormControls {
    explicit TForm(std::vector<int32_t> p) : pages(std::move(p)) {}
    std::vector<int32_t> pages;
    int32_t ControlCount() const override { return static_cast<int32_t>(pages.size()); }
    int32_t ActivePageOfControl(int32_t i) const override { return pages[static_cast<size_t>(i)]; }
  };
  // Without controls, or with -1 from each of them, the index falls back to 0. Otherwise the first
  // value that is not -1 wins: -1, 3, 5 gives 3.
  EXPECT_EQ(ActivePageIndexOf(TForm({})), 0);
  EXPECT_EQ(ActivePageIndexOf(TForm({-1, -1})), 0);
  EXPECT_EQ(ActivePageIndexOf(TForm({-1, 3, 5})), 3);
}

}  // namespace
}  // namespace qv
