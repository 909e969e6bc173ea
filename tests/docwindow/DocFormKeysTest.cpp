// The document window's keyboard: keys injected through the headless window system reach
// the window as reflected key-downs and characters, typing becomes undoable document
// actions, caret movement follows the navigation table, and characters by code.
#include <gtest/gtest.h>

#include <set>

#include "DocKeysFixture.h"
#include "document/editing/HeaderFooter.h"
#include "document/layout/Pagination.h"
#include "formats/rtf/RtfReader.h"

namespace qv::test {
namespace {

using DocFormKeysTest = DocKeysTest;

TEST_F(DocFormKeysTest, TypingGroupsIntoUndoStepsWithKeystrokeSounds) {
  TDoc& doc = NewDoc();
  Build(doc, {"", "next"});
  Shown(doc);
  sounds_.Typing = true;
  sounds_.WithSound = {12100, 12101, 12102, 12103, 12300};
  for (uint8_t vk : {'A', 'B', ' ', 'C', 'D'}) Key(vk);
  EXPECT_EQ(ParText(doc, 0), "ab cd");
  EXPECT_EQ(doc.TypedCharCount, 5);
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{12100, 12101, 12300, 12102, 12103}));
  // One undo takes the last word with its space, the next the first word.
  doc.Undo(true);
  EXPECT_EQ(ParText(doc, 0), "ab");
  doc.Undo(true);
  EXPECT_EQ(ParText(doc, 0), "");
}

TEST_F(DocFormKeysTest, LockWarningsAndTheOneTimeQuestionAboutFailingSounds) {
  TDoc& doc = NewDoc();
  Build(doc, {"", "next"});
  Shown(doc);
  sounds_.Typing = true;
  sounds_.WithSound = {12100, 12420, 12470};
  // After Caps Lock the next character warns first.
  Key(VK_CAPITAL);
  Key('A');
  Key(VK_CAPITAL);
  Key('A');
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{12420, 12470, 12100, 12420, 12470, 12100}));
  // The fifth keystroke sound that fails asynchronously asks once; Yes disables two events.
  sounds_.FailAsync = true;
  messages_.Answer(mrYes);
  for (int i = 0; i < 7; ++i) Key('B');
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Number, 46);
  EXPECT_NE(messages_.Calls[0].Text.find("asynchronous mode"), std::string::npos);
  EXPECT_EQ(sounds_.Disabled, (std::vector<int32_t>{12000, 2300}));
}

TEST_F(DocFormKeysTest, KeysDoNothingWhileTheWindowIsNotReadyOrAFindRuns) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  Shown(doc);
  SetDocWindowsLocked(true);
  Key('A');
  SetDocWindowsLocked(false);
  cmd_.AddFlags(cmfSearchRunning);
  Key('B');
  Key(VK_RIGHT);
  cmd_.RemoveFlags(cmfSearchRunning);
  EXPECT_EQ(ParText(doc, 0), "text");
  EXPECT_EQ(doc.Caret.Offset, 0);
}

TEST_F(DocFormKeysTest, CharacterByCode) {
  // Code kinds: 1 ANSI, 2 Unicode (OEM codes go in as the characters they stand for).
  struct Case {
    const char* Text;
    int32_t Code;  // -1: nothing inserted
    uint8_t Kind;
  };
  const Case cases[] = {
      {"X263A", 0x263A, 2}, {"065", 65, 1}, {"0065", 65, 2}, {"1", 0x263A, 2}, {"0", -1, 0},
      {"", -1, 0},          {"XZZ", -1, 0}, {"0065534", -1, 0}, {"65534", -1, 0},
      {"99999999999", -1, 0}, {"0031", -1, 0}, {"0300", 300, 2}, {"X", -1, 0},
      {"173", 16, 2},        {"0173", 173, 1}, {"300", 300, 2},
  };
  TDoc& doc = NewDoc();
  Build(doc, {""});
  TDocForm& form = Shown(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    PastedCharacters().clear();
    form.InsertCharByCode(c.Text);
    if (c.Code < 0) {
      EXPECT_TRUE(PastedCharacters().empty());
    } else {
      ASSERT_EQ(PastedCharacters().size(), 1u);
      EXPECT_EQ(PastedCharacters()[0].Code, c.Code);
      EXPECT_EQ(PastedCharacters()[0].Kind, c.Kind);
      EXPECT_FALSE(PastedCharacters()[0].Font.empty());
    }
  }
  EXPECT_TRUE(messages_.Calls.empty());
  // No font shows the character: the message names the code as typed, nothing goes in.
  input_.Covering = false;
  messages_.Answer(mrOk);
  PastedCharacters().clear();
  form.InsertCharByCode("X263A");
  EXPECT_TRUE(PastedCharacters().empty());
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Text, "Sorry but no font on your system has a character with code 263A.");
}

TEST_F(DocFormKeysTest, QuestionMarkFromOutsideTheCodePageInsertsTheRealCharacter) {
  TDoc& doc = NewDoc();
  Build(doc, {""});
  TDocForm& form = Shown(doc);
  win::PostMessageW(form.Handle(), win::WM_CHAR, 0x263A, 1);
  app_->ProcessMessages();
  ASSERT_EQ(PastedCharacters().size(), 1u);
  EXPECT_EQ(PastedCharacters()[0].Code, 0x263A);
  EXPECT_EQ(PastedCharacters()[0].Kind, 2);
  EXPECT_EQ(doc.ParLength(0), 1);  // no "?" typed
}

TEST_F(DocFormKeysTest, LeftWithASelectionOnlyCollapsesIt) {
  TDoc& doc = NewDoc();
  Build(doc, {"one two three"});
  Shown(doc);
  doc.Anchor = {0, 4, 0, 0};
  SetSelection(doc, 0, 4, 0, 7, 0);
  SetCaretPosition(doc, {0, 7, 0, 0}, 0);
  Key(VK_LEFT);
  EXPECT_FALSE(doc.HasSelection());
  EXPECT_EQ(doc.Caret.Offset, 4);
  Key(VK_LEFT);
  EXPECT_EQ(doc.Caret.Offset, 3);
  Chord(VK_CONTROL, VK_RIGHT);
  EXPECT_EQ(doc.Caret.Offset, 4);
}

TEST_F(DocFormKeysTest, EndStopsBeforeBreaksAndCtrlShiftEndTakesTheFinalMarkOnlyWhenExtending) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par().Text("ab").Char(pcLineBreak).Text("cd").End();
    b.Par("last");
  });
  Shown(doc);
  Key(VK_END);
  EXPECT_EQ(doc.Caret.Par, 0);
  EXPECT_EQ(doc.Caret.Offset, 2);  // before the line break
  Chord(VK_CONTROL, VK_END);
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 4);  // before the final mark
  Chord(VK_CONTROL, VK_HOME);
  EXPECT_EQ(doc.Caret.Par, 0);
  EXPECT_EQ(doc.Caret.Offset, 0);
  backend_->InjectKey(VK_SHIFT, true);
  Chord(VK_CONTROL, VK_END);
  backend_->InjectKey(VK_SHIFT, false);
  app_->ProcessMessages();
  ASSERT_TRUE(doc.HasSelection());
  const TDocRange r = doc.Selection->Range(0);
  EXPECT_EQ(r.End.Par, 1);
  EXPECT_EQ(r.End.Offset, 5);  // past the final mark
}

TEST_F(DocFormKeysTest, PageKeysAtTheEndsMoveTheCaretWithoutScrolling) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(40, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  SetCaretPosition(doc, {3, 2, 0, 0}, 0);
  doc.ScrollTo({0, 0});
  Key(VK_PRIOR);
  EXPECT_EQ(doc.Caret.Par, 0);
  EXPECT_EQ(doc.Caret.Offset, 0);
  EXPECT_EQ(doc.ScrollY, 0);
  const TPoint bottom = doc.ClampScrollPosition({0, 1 << 28});
  ASSERT_GT(bottom.Y, 0);
  doc.ScrollTo(bottom);
  SetCaretPosition(doc, {doc.ParCount() - 3, 0, 0, 0}, 0);
  doc.ScrollTo(bottom);
  Key(VK_NEXT);
  EXPECT_EQ(doc.Caret.Par, doc.ParCount() - 1);
  EXPECT_EQ(doc.Caret.Offset, doc.ParLength(doc.ParCount() - 1) - 1);
  EXPECT_EQ(doc.ScrollY, bottom.Y);
  (void)form;
}

TEST_F(DocFormKeysTest, RepeatedPageDownKeepsTheCaretsWindowPlace) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(60, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  doc.ScrollTo({0, 0});
  SetCaretPosition(doc, {2, 3, 0, 0}, 0);
  auto windowY = [&] { return form.DocToViewPoint(doc.CaretPoint).Y; };
  const int32_t y0 = windowY();
  Key(VK_NEXT);
  const TRect goal = form.PageMoveGoal;
  EXPECT_GT(doc.ScrollY, 0);
  EXPECT_GT(doc.Caret.Par, 2);
  EXPECT_NEAR(windowY(), y0, 20);
  const int32_t par = doc.Caret.Par;
  Key(VK_NEXT);
  EXPECT_GT(doc.Caret.Par, par);
  EXPECT_EQ(form.PageMoveGoal, goal);
  EXPECT_NEAR(windowY(), y0, 20);
  Key(VK_LEFT);
  EXPECT_EQ(form.PageMoveGoal, TRect{});
}

TEST_F(DocFormKeysTest, UpAndDownKeepTheGoalColumn) {
  TDoc& doc = NewDoc();
  Build(doc, {"abcdefgh", "ab", "abcdefgh"});
  Shown(doc);
  SetCaretPosition(doc, {0, 6, 0, 0}, 0);
  Key(VK_DOWN);
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 2);
  Key(VK_DOWN);
  EXPECT_EQ(doc.Caret.Par, 2);
  EXPECT_EQ(doc.Caret.Offset, 6);
  // Another key forgets the column.
  Key(VK_LEFT);
  EXPECT_EQ(doc.GoalX, kMixed);
  Key(VK_UP);
  EXPECT_EQ(doc.Caret.Par, 1);
  Key(VK_UP);
  EXPECT_EQ(doc.Caret.Offset, 5);
  // Extending keeps the column too, from the caret's end of the selection.
  SetCaretPosition(doc, {0, 6, 0, 0}, 0);
  Chord(VK_SHIFT, VK_DOWN);
  Chord(VK_SHIFT, VK_DOWN);
  EXPECT_EQ(doc.Caret.Par, 2);
  EXPECT_EQ(doc.Caret.Offset, 6);
  ASSERT_TRUE(doc.HasSelection());
  EXPECT_EQ(doc.Selection->Range(0).Start.Offset, 6);
  // Down without Shift collapses to the selection's end and goes on at the column.
  SetCaretPosition(doc, {0, 6, 0, 0}, 0);
  doc.Anchor = {0, 6, 0, 0};
  SetSelection(doc, 0, 6, 0, 7, 0);
  SetCaretPosition(doc, {0, 7, 0, 0}, 0);
  Key(VK_DOWN);
  EXPECT_FALSE(doc.HasSelection());
  EXPECT_EQ(doc.Caret.Par, 1);
}

TEST_F(DocFormKeysTest, CtrlHomeAndEndToAnOffPageEdgeShowTheCaretFromTheDocumentsEnds) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(120, "line of text"));
  Shown(doc, 300, 240);
  SetCaretPosition(doc, {0, 0, 0, 0}, 0);
  doc.ScrollTo({0, 0});
  Chord(VK_CONTROL, VK_END);
  EXPECT_EQ(doc.Caret.Par, doc.ParCount() - 1);
  EXPECT_GT(doc.ScrollY, 0);
  EXPECT_TRUE(IsCaretVisible(doc));
  Chord(VK_CONTROL, VK_HOME);
  EXPECT_EQ(doc.Caret.Par, 0);
  EXPECT_EQ(doc.ScrollY, 0);
  EXPECT_TRUE(IsCaretVisible(doc));
}

TEST_F(DocFormKeysTest, ExtendingFromAWrapPointFollowsTheGoalColumn) {
  TDoc& doc = NewDoc();
  Build(doc, {std::string(12, ' ') + "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau"});
  Shown(doc, 200, 300);
  const TPar* par = doc.Par(0);
  ASSERT_GE(par->LineCount(), 3);
  const int32_t wrap = LineOf(*par, 1)->FirstPos;
  // End puts the caret at the second line's end, which is the third line's start: with the
  // goal column at that end the caret counts as on the second line, so Shift+Up reaches the
  // first line (and does not stop on the second).
  SetCaretPosition(doc, {0, wrap + 1, 0, 0}, 0);
  Key(VK_END);
  const int32_t end = doc.Caret.Offset;
  ASSERT_EQ(end, LineOf(*par, 2)->FirstPos);
  Chord(VK_SHIFT, VK_UP);
  EXPECT_GT(doc.Caret.Offset, 0);
  EXPECT_LE(doc.Caret.Offset, wrap);
  ASSERT_TRUE(doc.HasSelection());
  EXPECT_EQ(doc.Selection->Range(0).End.Offset, end);
}

TEST_F(DocFormKeysTest, UpAndDownPastAnEditedHeadersEdgeGoOnInTheNeighbourPagesHeader) {
  TDoc& doc = NewDoc();
  ASSERT_TRUE(LoadRtfFromMemory(doc, "{\\rtf1{\\header Head one\\par Head two\\par}one\\page two\\page three\\par}"));
  Shown(doc, 400, 400);
  PaginateAll(doc);
  IDocLayout* layout = DocLayout();
  ASSERT_GE(layout->LaidOutPageCount(doc), 3);
  TField* header = layout->PageHeaderFooter(doc, 1, false);
  ASSERT_NE(header, nullptr);
  ActivateHeaderFooter(doc, header, 1);
  ASSERT_EQ(doc.EditedHeaderFooterPage, 1);
  ASSERT_EQ(doc.Caret.Par, doc.EditedFirstPar);
  Key(VK_UP);  // from the first line: the previous page's header, on its last line
  EXPECT_EQ(doc.EditedHeaderFooterPage, 0);
  EXPECT_EQ(doc.Caret.Par, doc.EditedLastPar);
  Key(VK_DOWN);  // from the last line: the next page's header, on its first line
  EXPECT_EQ(doc.EditedHeaderFooterPage, 1);
  EXPECT_EQ(doc.Caret.Par, doc.EditedFirstPar);
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(doc.Caret.Par, doc.EditedFirstPar);
  Key(VK_UP);  // the first page's header has none before it
  EXPECT_EQ(doc.EditedHeaderFooterPage, 0);
  EXPECT_EQ(doc.Caret.Par, doc.EditedFirstPar);
}

TEST_F(DocFormKeysTest, UpFromACellPrefersTheSameColumnOfTheRowAbove) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(0, {1200, 2400}, {{"a1"}, {"b1"}});
    b.Row(0, {1200, 2400}, {{"a2"}, {"b2"}});
  });
  Shown(doc);
  // The second row's second cell.
  int32_t b2 = -1;
  int32_t b1 = -1;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (ParText(doc, p) == "b2") b2 = p;
    if (ParText(doc, p) == "b1") b1 = p;
  }
  ASSERT_GE(b2, 0);
  SetCaretPosition(doc, {b2, 1, 0, 0}, 0);
  Key(VK_UP);
  EXPECT_EQ(doc.Caret.Par, b1);
  EXPECT_EQ(doc.Caret.Offset, 1);
}

TEST_F(DocFormKeysTest, ExtendingOutOfACellMovesByRows) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(0, {1200, 2400}, {{"a1"}, {"b1"}});
    b.Row(0, {1200, 2400}, {{"a2"}, {"b2"}});
    b.Par("after");
  });
  Shown(doc);
  // Anchor before the table, caret in the second row: Up goes to the end of the first row.
  doc.Anchor = {0, 2, 0, 0};
  SetSelection(doc, 0, 2, 5, 1, 0);
  SetCaretPosition(doc, {5, 1, 0, 0}, 0);  // "b2"
  Chord(VK_SHIFT, VK_UP);
  EXPECT_EQ(doc.Caret.Par, 3);  // the first row's end mark
  EXPECT_EQ(doc.Anchor.Par, 0);
}

TEST_F(DocFormKeysTest, TabAndBackspaceAtAListItemsStart) {
  TDoc& doc = NewDoc();
  Build(doc, {"item", "other"});
  doc.Par(0)->Format[paList] = 1;
  Shown(doc);
  cmd_.States[9340] = 1;
  cmd_.States[9341] = 1;
  Options().Edit.TabLstLvl = true;
  Key(VK_TAB);
  Chord(VK_SHIFT, VK_TAB);
  Key(VK_BACK);
  EXPECT_EQ(cmd_.Executed, (std::vector<int32_t>{9341, 9341, 9340}));
  // Without the option Backspace leaves the list.
  Options().Edit.TabLstLvl = false;
  cmd_.Executed.clear();
  Key(VK_BACK);
  EXPECT_TRUE(cmd_.Executed.empty());
  EXPECT_EQ(doc.Par(0)->Format[paList], 0);
}

// Enter on a listed folder of the clip-name pop-up opens that folder in it (folder paths end
// in a separator) and inserts nothing.
TEST_F(DocFormKeysTest, EnterOnAClipFolderOpensIt) {
  TDoc& doc = NewDoc();
  Build(doc, {"**ima"});
  Shown(doc);
  SetCaretPosition(doc, {0, 5, 0, 0}, 0);
  keysHost_.ClipNameShown = true;
  keysHost_.Items = {"/home/u/Clip Library/Images/"};
  keysHost_.Index = 0;
  Key(VK_RETURN);
  EXPECT_EQ(keysHost_.ClipFoldersShown, std::vector<std::string>{"/home/u/Clip Library/Images/"});
  EXPECT_EQ(ParText(doc, 0), "**ima");
  EXPECT_TRUE(cmd_.Executed.empty());
}

TEST_F(DocFormKeysTest, TheCompletionListTakesTheVerticalKeysAndEnterTakesTheCandidate) {
  TDoc& doc = NewDoc();
  Build(doc, {"see compl", "next"});
  Shown(doc);
  SetCaretPosition(doc, {0, 9, 0, 0}, 0);
  doc.CompletionStart = {0, 4, 0, 0};
  keysHost_.CompletionShown = true;
  keysHost_.Items = {"complete", "completion", "compliance", "complex", "component"};
  keysHost_.Index = 0;
  // PageDown moves rows - 1, Up from the first wraps to the last, Home the first.
  std::vector<int32_t> indexes;
  for (uint8_t vk : {VK_NEXT, VK_NEXT, VK_NEXT, VK_HOME, VK_UP, VK_DOWN, VK_DOWN, VK_END, VK_PRIOR}) {
    Key(vk);
    indexes.push_back(keysHost_.Index);
  }
  EXPECT_EQ(indexes, (std::vector<int32_t>{2, 4, 4, 0, 4, 0, 1, 4, 2}));
  EXPECT_EQ(doc.Caret.Offset, 9);  // the caret stayed
  EXPECT_EQ(keysHost_.Completion, "compliance");
  Key(VK_RETURN);
  EXPECT_EQ(ParText(doc, 0), "see compliance");
  EXPECT_FALSE(keysHost_.CompletionShown);
  EXPECT_EQ(doc.TypedCharCount, 5);
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{2200}));
}

// Marks a misspelling over the word just left, as the check of the left word does.
class TMarkingSpellHooks : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  bool MisspellingEndsAt(TDoc& doc, int32_t par, int32_t offset) override {
    Asked.push_back(offset);
    (void)doc;
    return par == 0 && offset == MarkEnd;
  }
  int32_t MarkEnd = -1;
  std::vector<int32_t> Asked;
};

TEST_F(DocFormKeysTest, AWordEndingOnAMisspellingMarkSoundsAtItsDelimiterOnly) {
  TDoc& doc = NewDoc();
  Build(doc, {"", "next"});
  Shown(doc);
  TMarkingSpellHooks hooks;
  hooks.MarkEnd = 3;
  ISpellHooks* old = SetSpellHooks(&hooks);
  for (uint8_t vk : {'T', 'E', 'H', ' ', 'A', 'B'}) Key(vk);
  SetSpellHooks(old);
  EXPECT_EQ(ParText(doc, 0), "teh ab");
  // Only the space asks (letters are no trigger), about the position before it.
  EXPECT_EQ(hooks.Asked, (std::vector<int32_t>{3}));
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{2180}));
}

TEST_F(DocFormKeysTest, EnterOnALoneRowEndAddsARowAndTabMovesBetweenCells) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Row(0, {1200, 2400}, {{"a1"}, {"b1"}});
    b.Par("after");
  });
  Shown(doc);
  SetCaretPosition(doc, {0, 1, 0, 0}, 0);
  Key(VK_TAB);
  EXPECT_EQ(doc.Caret.Par, 1);
  Chord(VK_SHIFT, VK_TAB);
  EXPECT_EQ(doc.Caret.Par, 0);
  const int32_t before = doc.ParCount();
  SetCaretPosition(doc, {2, 0, 0, 0}, 0);  // the row-end mark
  ASSERT_EQ(doc.Caret.Par, 2);
  ASSERT_EQ(doc.ParLength(2), 1);
  ASSERT_NE(GetRowFormat(doc, 2), nullptr);
  Key(VK_RETURN);
  EXPECT_EQ(doc.ParCount(), before + 3);
  EXPECT_EQ(doc.TableRows.Count(), 2);
}

TEST_F(DocFormKeysTest, CtrlTurnsASelectionDragIntoACopyWhileItIsDown) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = Shown(doc);
  form.SetState(dfsSelectionDrag | dfsDropCaretShown, true);
  backend_->InjectKey(VK_CONTROL, true);
  app_->ProcessMessages();
  EXPECT_TRUE(form.HasState(dfsCopyDrag));
  backend_->InjectKey(VK_CONTROL, false);
  app_->ProcessMessages();
  EXPECT_FALSE(form.HasState(dfsCopyDrag));
  EXPECT_EQ(keysHost_.Status, (std::vector<std::string>{"Copy to where?", "Move to where?   Hold the Ctrl key down to copy."}));
  form.SetState(dfsSelectionDrag | dfsDropCaretShown, false);
}

TEST_F(DocFormKeysTest, EscapeRunsTheFirstApplicableCommand) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  Shown(doc);
  keysHost_.FullScreenOn = true;
  Key(VK_ESCAPE);
  keysHost_.FullScreenOn = false;
  doc.PrintPreview = 1;
  Key(VK_ESCAPE);
  doc.PrintPreview = 0;
  EXPECT_EQ(cmd_.Executed, (std::vector<int32_t>{7000, 290}));
}

}  // namespace
}  // namespace qv::test
