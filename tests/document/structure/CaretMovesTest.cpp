#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableFixture.h"
#include "document/model/TextOptions.h"
#include "document/structure/CaretMoves.h"
#include "document/structure/Selection.h"

namespace qv {
namespace {

using namespace test;

// Records each caret placement with the flags in force and each caret scroll.
class TCaretLayout : public TTableLayout {
 public:
  // The flags are copied during the call because they are off again when the move returns; a test
  // that looked only afterwards could not see them.
  void MoveCaretTo(TDoc& doc, const TDocPos& pos) override {
    Placed.push_back(std::to_string(pos.Par) + "," + std::to_string(pos.Offset));
    MovingFlag = doc.Flag(dfMovingCaret);
    KeyboardFlag = doc.Flag(dfKeyboardCaretMove);
  }
  // A fixed page number that the tests do not set anywhere else, so finding it in the caret proves
  // that the position went through here.
  void LocatePosition(TDoc&, TDocPos& pos) override { pos.Page = 7; }
  void ScrollToCaret(TDoc&, int32_t mode) override { Scrolls.push_back(mode); }

  std::vector<std::string> Placed;
  std::vector<int32_t> Scrolls;
  bool MovingFlag = false;
  bool KeyboardFlag = false;
};

class TDiscreteScroll : public TDefaultTextOptions {
 public:
  bool DiscreteVerticalScroll() const override { return true; }
};

class CaretMovesTest : public ::testing::Test {
 protected:
  // The layout is shared by the whole program. The base fixture swaps it in, so tests derived from
  // it, such as the merged cell ones, get the recording layout too.
  CaretMovesTest() { previous_ = SetDocLayout(&layout); }
  ~CaretMovesTest() override { SetDocLayout(previous_); }

  TStandIns standIns;
  TCaretLayout layout;
  TDoc doc{true};

 private:
  IDocLayout* previous_;
};

TDocPos P(int32_t par, int32_t offset) {
  TDocPos p;
  MakeDocPos(par, offset, p);
  return p;
}

TEST_F(CaretMovesTest, PlaceAndExtend) {
  // "one two three" 0 (length 14), "four five" 1, "six" 2.
  SetParagraphs(doc, {TextPar("one two three"), TextPar("four five"), TextPar("six")},
                {3, 0, 0, 0});
  struct Case {
    const char* name;
    TDocPos caret;
    TDocRange selected;  // empty: none
    // Used only when something is selected. In "extend from the caret" it is set to (2, 2) on
    // purpose, and the anchor afterwards is the old caret (0, 4).
    TDocPos anchor;
    TDocPos to;
    int32_t mode;
    // One range of four zeros stands for an empty selection.
    Q selection;
    // The caret can lie beyond the selection's end: extending to (1, 0) leaves it there, while the
    // range stops at (0, 14), behind the mark of paragraph 0.
    TDocPos caretAfter;
    TDocPos anchorAfter;
    // Placing scrolls with mode 5, placing nearby and extending with 1, and extending back onto
    // the anchor with 0.
    int32_t scroll;
    // One refresh where a selection comes into being or goes away, none where it only changes its
    // extent or where there was none before and after.
    int32_t refreshes;
  } cases[] = {
      {"place: scroll mode 5",
       P(0, 0),
       {},
       P(0, 0),
       P(1, 3),
       mcPlace,
       {{0, 0, 0, 0}},
       P(1, 3),
       P(0, 0),
       5,
       0},
      {"place nearby: scroll mode 1",
       P(0, 0),
       {},
       P(0, 0),
       P(2, 1),
       mcPlaceNearby,
       {{0, 0, 0, 0}},
       P(2, 1),
       P(0, 0),
       1,
       0},
      {"placing drops the selection",
       P(0, 7),
       R(0, 4, 0, 7),
       P(0, 4),
       P(1, 0),
       mcPlace,
       {{0, 0, 0, 0}},
       P(1, 0),
       P(0, 0),
       5,
       1},
      {"extend from the caret",
       P(0, 4),
       {},
       P(2, 2),
       P(0, 7),
       mcExtend,
       {{0, 4, 0, 7}},
       P(0, 7),
       P(0, 4),
       1,
       1},
      {"extend backwards",
       P(1, 3),
       {},
       P(0, 0),
       P(0, 4),
       mcExtend,
       {{0, 4, 1, 3}},
       P(0, 4),
       P(1, 3),
       1,
       1},
      {"to the start of a later paragraph: ends at the previous end",
       P(0, 4),
       {},
       P(0, 0),
       P(1, 0),
       mcExtend,
       {{0, 4, 0, 14}},
       P(1, 0),
       P(0, 4),
       1,
       1},
      {"to the start of the anchor's paragraph",
       P(0, 8),
       {},
       P(0, 0),
       P(0, 0),
       mcExtend,
       {{0, 0, 0, 8}},
       P(0, 0),
       P(0, 8),
       1,
       1},
      {"shrinking keeps the anchor",
       P(0, 9),
       R(0, 4, 0, 9),
       P(0, 4),
       P(0, 6),
       mcExtend,
       {{0, 4, 0, 6}},
       P(0, 6),
       P(0, 4),
       1,
       0},
      {"from the other side of the anchor",
       P(0, 9),
       R(0, 4, 0, 9),
       P(0, 4),
       P(0, 2),
       mcExtend,
       {{0, 2, 0, 4}},
       P(0, 2),
       P(0, 4),
       1,
       0},
      {"back to the anchor: the caret goes there",
       P(0, 9),
       R(0, 4, 0, 9),
       P(0, 4),
       P(0, 4),
       mcExtend,
       {{0, 0, 0, 0}},
       P(0, 4),
       P(0, 4),
       0,
       1},
      {"nothing selected before or after",
       P(1, 2),
       {},
       P(0, 0),
       P(1, 2),
       mcExtend,
       {{0, 0, 0, 0}},
       P(1, 2),
       P(1, 2),
       1,
       0},
      {"a damaged anchor is clamped",
       P(0, 2),
       R(0, 2, 0, 5),
       P(-3, -1),
       P(1, 0),
       mcExtend,
       {{0, 0, 0, 14}},
       P(1, 0),
       P(0, 0),
       1,
       0},
      {"a position beyond the document is clamped",
       P(0, 0),
       {},
       P(0, 0),
       P(9, 40),
       mcPlace,
       {{0, 0, 0, 0}},
       P(2, 3),
       P(0, 0),
       5,
       0},
  };
  for (const Case& c : cases) {
    doc.Selection->Reset();
    // An empty range in the table means that the selection stays as the reset left it.
    if (!DocRangeIsEmpty(c.selected))
      SetSelection(doc, c.selected.Start.Par, c.selected.Start.Offset, c.selected.End.Par,
                   c.selected.End.Offset, 0);
    // Caret and anchor are written after the selection is set up, so the case's own values stand
    // whatever those calls did to them.
    doc.Caret = c.caret;
    doc.Anchor = c.anchor;
    // Preparing the case may itself place, scroll or refresh, so the records are emptied last,
    // directly before the move under test.
    layout.Placed.clear();
    layout.Scrolls.clear();
    standIns.Shell.Refreshes = 0;

    MoveCaret(doc, c.to, c.mode, 0);

    EXPECT_EQ(Ranges(*doc.Selection), c.selection) << c.name;
    EXPECT_TRUE(SameDocPos(doc.Caret, c.caretAfter))
        << c.name << ": caret " << doc.Caret.Par << "," << doc.Caret.Offset;
    EXPECT_TRUE(SameDocPos(doc.Anchor, c.anchorAfter))
        << c.name << ": anchor " << doc.Anchor.Par << "," << doc.Anchor.Offset;
    // Comparing the whole list also checks that the caret was placed exactly once.
    EXPECT_EQ(layout.Placed, std::vector<std::string>{std::to_string(c.caretAfter.Par) + "," +
                                                      std::to_string(c.caretAfter.Offset)})
        << c.name;
    EXPECT_EQ(layout.Scrolls, std::vector<int32_t>{c.scroll}) << c.name;
    EXPECT_EQ(standIns.Shell.Refreshes, c.refreshes) << c.name;
  }
}

TEST_F(CaretMovesTest, TheMovedPositionIsLocated) {
  SetParagraphs(doc, {TextPar("one"), TextPar("two")}, {2, 0, 0, 0});
  MoveCaret(doc, P(1, 1), mcPlace, 0);
  // The position passed in is not simply copied: the page found by the layout has to arrive in the
  // stored caret, both when placing and when extending.
  EXPECT_EQ(doc.Caret.Page, 7);
  MoveCaret(doc, P(0, 1), mcExtend, 0);
  EXPECT_EQ(doc.Caret.Page, 7);
}

TEST_F(CaretMovesTest, KeyboardFlagOnlyForCaretKeysWithTheOption) {
  SetParagraphs(doc, {TextPar("one"), TextPar("two")}, {2, 0, 0, 0});
  TDiscreteScroll discrete;
  struct Case {
    bool option;
    int32_t key;
    // Keys 34 and 41 lie just outside those that count, and 0 means no key. Without the option no
    // key turns the flag on.
    bool flag12;
  } cases[] = {
      {true, 35, true},   {true, 36, true},   {true, 38, true}, {true, 40, true},
      {true, 34, false},  {true, 41, false},  {true, 0, false}, {false, 37, false},
      {false, 40, false}, {false, 33, false},
  };
  for (const Case& c : cases) {
    const ITextOptions* previous = SetTextOptions(c.option ? &discrete : nullptr);
    MoveCaret(doc, P(1, 1), mcPlace, c.key);
    // The options go back at once, because "discrete" is local to this test and must not stay
    // installed after it.
    SetTextOptions(previous);
    EXPECT_TRUE(layout.MovingFlag) << c.key;
    EXPECT_EQ(layout.KeyboardFlag, c.flag12) << c.option << " " << c.key;
    // Both flags hold only for the length of the move.
    EXPECT_FALSE(doc.Flag(dfMovingCaret));
    EXPECT_FALSE(doc.Flag(dfKeyboardCaretMove));
  }
  doc.SetFlag(dfKeyboardCaretMove, true);  // a flag already on stays on
  MoveCaret(doc, P(0, 1), mcPlace, 37);
  EXPECT_TRUE(layout.KeyboardFlag);
  // The move clears the keyboard flag only if it turned it on itself, so a caller's setting
  // survives.
  EXPECT_TRUE(doc.Flag(dfKeyboardCaretMove));
}

// "intro" 0; row 0: a merged cell's first cell 1, "r0c1" 2, row end 3; row 1: its
// continuation 4, "r1c1" 5, row end 6; row 2: another continuation 7, "r2c1" 8, row end 9;
// "after" 10.
class MergedCaretTest : public CaretMovesTest {
 protected:
  void SetUp() override {
    TTableBuilder b;
    b.Text("intro");
    TTableRow& top = b.Row(0, {1440, 2880}, {{"top cell"}, {"r0c1"}});
    TTableRow& middle = b.Row(0, {1440, 2880}, {{"under"}, {"r1c1 x"}});
    TTableRow& bottom = b.Row(0, {1440, 2880}, {{"under"}, {"r2c1"}});
    // The rows are changed through references taken while later rows were still being added, so
    // the builder must not move them. The first cell of a merge carries both marks, its
    // continuations only the second, and all are set before the document is built.
    top.Cells[0].MergeFirst = top.Cells[0].MergeMember = 1;
    middle.Cells[0].MergeMember = 1;
    bottom.Cells[0].MergeMember = 1;
    b.Text("after");
    b.Build(doc);
  }
};

TEST_F(MergedCaretTest, MovesLeaveContinuationCells) {
  // Paragraph 4 is a continuation cell, which the caret may not stay in, so it goes on to the
  // start of the next cell.
  MoveCaret(doc, P(4, 2), mcPlace, 40);
  EXPECT_TRUE(SameDocPos(doc.Caret, P(5, 0)));
  // Extending into the continuation: to the next cell, the selection ending before it (and
  // running on to the row's end, as a range from body text into a row does).
  MoveCaret(doc, P(0, 2), mcPlace, 0);
  MoveCaret(doc, P(4, 0), mcExtend, 0);
  EXPECT_TRUE(SameDocPos(doc.Caret, P(5, 0)));
  // The range ends behind the row end's mark in paragraph 6, although the caret itself stands in
  // paragraph 5.
  EXPECT_EQ(Ranges(*doc.Selection), (Q{{0, 2, 6, 1}}));

  struct Case {
    const char* name;
    // A step that would land in a continuation goes on in its own direction: forward from (3, 0)
    // passes paragraph 4 to (5, 0), backward from (5, 0) passes it to (3, 0).
    bool forward;
    TDocPos from;
    TDocPos to;
  } cases[] = {
      {"next from a row end's mark", true, P(3, 0), P(5, 0)},
      {"next from past a row end's mark", true, P(3, 1), P(5, 5)},
      {"next from the last word before a row end", true, P(5, 5), P(6, 0)},
      {"next from a row end over a continuation", true, P(6, 0), P(8, 0)},
      {"next inside a paragraph", true, P(5, 0), P(5, 5)},
      {"previous from a cell's start", false, P(5, 0), P(3, 0)},
      {"previous from after the last continuation", false, P(8, 0), P(6, 0)},
      {"previous inside a paragraph", false, P(5, 6), P(5, 5)},
      {"previous into an ordinary cell", false, P(2, 0), P(1, 8)},
  };
  for (const Case& c : cases) {
    // These are the free functions, which add the table rule to the word steps, not the document's
    // own methods of the same name.
    const TDocPos got = c.forward ? NextWordStart(doc, c.from) : PrevWordStart(doc, c.from);
    EXPECT_TRUE(SameDocPos(got, c.to)) << c.name << ": " << got.Par << "," << got.Offset;
  }
}

// ---- Visibility of the selection ----

// Pages of 1000 pixels one under the other; every paragraph has a fixed height in the
// document (ParY) and a one-line caret of 20 pixels (2 more above and below); the window
// shows 800 pixels from ScrollY.
class TPageLayout : public TFakeLayout {
 public:
  int32_t PageOf(int32_t par) const { return ParY.at(static_cast<size_t>(par)) / 1000; }
  // A page counts as visible when any part of it is in the window. With ScrollY 1200 the window
  // ends at 2000, so page 1 is visible, but page 0 ends and page 2 begins just outside.
  bool PageVisible(const TDoc& doc, int32_t page) const {
    return page * 1000 < doc.ScrollY + 800 && page * 1000 + 1000 > doc.ScrollY;
  }
  void PaginateToEnd(TDoc&) override { ++Paginations; }
  void LocatePosition(TDoc&, TDocPos& pos) override { pos.Page = PageOf(pos.Par); }
  bool RangeOnVisiblePage(TDoc& doc, const TDocRange& r) override {
    // A range that ends at the start of a later paragraph holds nothing of that paragraph, so its
    // page does not count.
    const int32_t last = r.End.Offset == 0 && r.End.Par > r.Start.Par ? r.End.Par - 1 : r.End.Par;
    for (int32_t p = r.Start.Par; p <= last; ++p)
      if (PageVisible(doc, PageOf(p))) return true;
    return false;
  }
  TRect CaretRect(TDoc& doc) override {
    const int32_t y = ParY.at(static_cast<size_t>(doc.Caret.Par));
    // The two pixels above and below make the rectangle 24 high: for paragraph 4 at 2100 it runs
    // from 2098 to 2122.
    return TRect{doc.Caret.Offset * 10 - 14, y - 2, doc.Caret.Offset * 10 + 14, y + 22};
  }
  void ScrollToCaret(TDoc& doc, int32_t mode) override {
    Scrolls.push_back(mode);
    // The caret is noted because it may stand at the selection only while the scroll runs and be
    // put back afterwards.
    ScrolledFrom.push_back(doc.Caret);
    const TRect r = CaretRect(doc);
    // Scrolls no further than needed: a caret above the view comes to its top edge, one below to
    // its bottom edge, and one inside moves nothing.
    if (r.Top < doc.ScrollY)
      doc.ScrollTo({doc.ScrollX, r.Top});
    else if (r.Bottom > doc.ScrollY + 800)
      doc.ScrollTo({doc.ScrollX, r.Bottom - 800});
  }

  std::vector<int32_t> ParY;
  int32_t Paginations = 0;
  std::vector<int32_t> Scrolls;
  std::vector<TDocPos> ScrolledFrom;
};

class SelectionVisibleTest : public ::testing::Test {
 protected:
  SelectionVisibleTest() { previous_ = SetDocLayout(&layout); }
  ~SelectionVisibleTest() override { SetDocLayout(previous_); }

  void SetUp() override {
    std::vector<TStreamBuilder> pars;
    for (int i = 0; i < 8; ++i) pars.push_back(TextPar("paragraph " + std::to_string(i)));
    SetParagraphs(doc, pars, {8, 0, 0, 0});
    // Paragraphs 0 and 1 on page 0, 2 and 3 on page 1, 4 and 5 on page 2, 6 and 7 on page 3.
    layout.ParY = {100, 500, 1100, 1500, 2100, 2500, 3100, 3500};
    doc.DocumentWidth = 1000;
    // Four pages of 1000 pixels, to match the heights in ParY.
    doc.DocumentHeight = 4000;
    MakeDocPos(0, 3, doc.Caret);
  }
  void Select(const Q& ranges) {
    // The first range replaces the selection and the others are added behind it, so the list must
    // not be empty and has to be in document order.
    doc.Selection->SetSingle(ranges[0][0], ranges[0][1], ranges[0][2], ranges[0][3]);
    for (size_t i = 1; i < ranges.size(); ++i) {
      TDocRange r;
      MakeDocRange(ranges[i][0], ranges[i][1], ranges[i][2], ranges[i][3], r);
      doc.Selection->Insert(doc.Selection->Count(), r);
    }
  }

  TStandIns standIns;
  TPageLayout layout;
  TDoc doc{false};  // with the stand-in window of 1000 by 800 pixels

 private:
  IDocLayout* previous_;
};

TEST_F(SelectionVisibleTest, SelectionOnAnOffScreenPageIsScrolledIntoView) {
  Select({{4, 2, 4, 6}});
  ASSERT_NE(doc.Window, nullptr);
  EXPECT_TRUE(SelectionOffScreen(doc));
  // The pages must be laid out to the end before it is known on which page the selection lies.
  EXPECT_EQ(layout.Paginations, 1);
  const int32_t repaints = standIns.Shell.Window.Repaints;

  MakeSelectionVisible(doc);

  EXPECT_EQ(layout.Scrolls, std::vector<int32_t>{0});
  // The layout scrolls to the document's caret, so the caret stands at the start of the selection
  // during the call, and the check further down finds it back in its old place.
  EXPECT_TRUE(SameDocPos(layout.ScrolledFrom.at(0), TDocPos{4, 2, 0, 0}));
  // Paragraph 4's caret rectangle ends at 2122, and its lower edge meets the bottom of the 800
  // pixel window.
  EXPECT_EQ(doc.ScrollY, 2122 - 800);
  EXPECT_GT(standIns.Shell.Window.Repaints, repaints);
  EXPECT_TRUE(SameDocPos(doc.Caret, TDocPos{0, 3, 0, 0}));  // the caret stays
  EXPECT_FALSE(SelectionOffScreen(doc));
}

TEST_F(SelectionVisibleTest, ChoosingTheRangeToShow) {
  struct Case {
    const char* name;
    int32_t scrollY;
    Q selection;
    // Derived from ParY: coming from below, the target's top less 2, so paragraph 1 at 500 gives
    // 498 and paragraph 0 at 100 gives 98. The step of 720 is 90 % of 800.
    int32_t scrollAfter;
    // The step by part of the window goes straight to the document's scroll position, so it counts
    // as 0 here although the view moves.
    int32_t scrolls;  // caret scrolls asked of the layout
  } cases[] = {
      {"wholly visible: nothing moves", 0, {{0, 1, 1, 4}}, 0, 0},
      {"runs on below the visible pages: down by 90 % of the window", 0, {{1, 1, 2, 4}}, 720, 0},
      {"runs on above the view: to its start", 1200, {{1, 2, 3, 4}}, 498, 1},
      {"the nearest range below the window",
       1200,
       {{0, 4, 0, 6}, {4, 1, 4, 3}, {6, 1, 6, 3}},
       2122 - 800,
       1},
      {"none below: the first range", 3000, {{0, 4, 0, 6}, {2, 1, 2, 3}}, 98, 1},
      {"the caret alone off screen", 2000, {}, 98, 1},
  };
  for (const Case& c : cases) {
    doc.ScrollY = c.scrollY;
    doc.Selection->Reset();
    // Without ranges the selection stays reset, and the caret decides what has to be visible.
    if (!c.selection.empty()) Select(c.selection);
    layout.Scrolls.clear();

    MakeSelectionVisible(doc);

    EXPECT_EQ(doc.ScrollY, c.scrollAfter) << c.name;
    EXPECT_EQ(static_cast<int32_t>(layout.Scrolls.size()), c.scrolls) << c.name;
    EXPECT_TRUE(SameDocPos(doc.Caret, TDocPos{0, 3, 0, 0})) << c.name;
  }
}

TEST_F(SelectionVisibleTest, WithoutLayoutNothingIsOffScreen) {
  // Paragraph 6 is on page 3, far below the window, so with a layout this selection would be off
  // screen.
  Select({{6, 1, 6, 3}});
  SetDocLayout(nullptr);
  EXPECT_FALSE(SelectionOffScreen(doc));
  MakeSelectionVisible(doc);
  EXPECT_EQ(doc.ScrollY, 0);
  SetDocLayout(&layout);
}

// ---- Objects in the selection ----

TEST(ObjectsInSelectionTest, ObjectsNoteTheirParagraphs) {
  TStandIns standIns;
  TDoc doc{true};
  TDocObject picture, rule, ole, outside;
  // This property alone sets the object apart as a rule; it is put into the stream in the same way
  // as the OLE object.
  rule.Format.SetProperty(spidHorizRule, 1);
  TStreamBuilder p0, p2, p3, p4;
  p0.Run("a").Picture(picture).Run("b").Mark();
  p2.Object(rule).Mark();
  p3.Run("x").Object(ole).Mark();
  p4.Picture(outside).Mark();
  SetParagraphs(doc, {p0, TextPar("text"), p2, p3, p4}, {5, 0, 0, 0});
  // The range starts at the picture, behind "a", and ends behind the mark of paragraph 3, which
  // leaves paragraph 4 outside.
  doc.Selection->SetSingle(0, 1, 3, 3);

  std::vector<TDocObject*> list;
  TCompoundFragment* found = GetFragment();
  EXPECT_EQ(ObjectsInSelection(doc, &list, found, okObjects), 2);
  EXPECT_EQ(list, (std::vector<TDocObject*>{&picture, &ole}));
  EXPECT_EQ(picture.ParIndex, 0);
  EXPECT_EQ(ole.ParIndex, 3);
  // Each object found adds a range of its own, one position long.
  EXPECT_EQ(Ranges(*found), (Q{{0, 1, 0, 2}, {3, 1, 3, 2}}));
  // Only objects that are returned get a paragraph number: the rule was not asked for, and the
  // last picture lies outside the selection.
  EXPECT_EQ(rule.ParIndex, -1);
  EXPECT_EQ(outside.ParIndex, -1);

  // List and fragment are emptied so that the second search is checked on its own results.
  list.clear();
  found->Reset();
  EXPECT_EQ(ObjectsInSelection(doc, &list, found, okRules), 1);
  EXPECT_EQ(list, std::vector<TDocObject*>{&rule});
  EXPECT_EQ(rule.ParIndex, 2);
  EXPECT_EQ(Ranges(*found), (Q{{2, 0, 2, 1}}));

  // Both outputs may be null when only the count matters; with both kinds asked for, the picture,
  // the OLE object and the rule make 3.
  EXPECT_EQ(ObjectsInSelection(doc, nullptr, nullptr, okObjects | okRules), 3);
  doc.Selection->Reset();
  EXPECT_EQ(ObjectsInSelection(doc, &list, nullptr, okObjects), 0);
  // The fragment came from GetFragment and is handed back once its last use is over.
  PutFragment(found);
}

}  // namespace
}  // namespace qv
