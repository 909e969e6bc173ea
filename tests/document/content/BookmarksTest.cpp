/*
 * Drives bookmark naming, adding, removal and navigation, index entry marking and the link history
 * on documents of a few short paragraphs. A test builds its paragraphs with the field tags already
 * in the text, places a selection or caret, then calls a free function or performs an action on
 * the document. Results are read back from the caret, the text or the field index. Edits can leave
 * that index behind the text, so the helpers and tests that list its entries bring it up to date
 * first. Positions are pairs of paragraph and offset, both counted from zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldFixture.h"

namespace qv::test {
namespace {

class BookmarksTest : public FieldTest {
 protected:
  // Replaces the document's selection with these ranges and puts the caret at the end of the last
  // one. The list must not be empty, since its last element is read without a check.
  void Select(const std::vector<TDocRange>& ranges) {
    TCompoundFragment& sel = *doc_->Selection;
    sel.SetCount(static_cast<int32_t>(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) sel.Range(static_cast<int32_t>(i)) = ranges[i];
    doc_->Caret = ranges.back().End;
  }
  // Resets the selection before moving the caret, so that ranges from an earlier step don't take
  // part in the next action.
  void Caret(int32_t par, int32_t offset = 0) {
    doc_->Selection->Reset();
    MakeDocPos(par, offset, doc_->Caret);
  }
  // A range within one paragraph; equal offsets make an empty range, which stands for a bare
  // caret.
  static TDocRange R(int32_t par, int32_t from, int32_t to) {
    TDocRange r;
    MakeDocRange(par, from, par, to, r);
    return r;
  }
  // "name@paragraph:start-end" for every bookmark, in name order.
  std::vector<std::string> Bookmarks() {
    UpdateFieldIndex(*doc_);
    std::vector<std::string> out;
    for (int32_t i = 0; i < doc_->SortedBookmarkNames.GetCount(); ++i) {
      const auto* f = static_cast<const TField*>(doc_->SortedBookmarkNames.GetObject(i));
      // Only the start's paragraph is written, so the text is unambiguous just for bookmarks
      // within one paragraph: "x_2@1:0-1" covers the first character of paragraph 1.
      out.push_back(doc_->SortedBookmarkNames.Get(i) + "@" + std::to_string(f->Start.Par) + ":" +
                    std::to_string(f->Start.Offset) + "-" + std::to_string(f->End.Offset));
    }
    return out;
  }
  // Counts by asking each entry for its kind, because the index lists bookmarks and links beside
  // the index entries.
  int32_t IndexEntries() {
    UpdateFieldIndex(*doc_);
    int32_t n = 0;
    for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i)
      if (doc_->FieldEntries.GetAs<TField>(i)->IsIndexEntry()) ++n;
    return n;
  }
};

TEST_F(BookmarksTest, SuggestedNamesAreSafeShortAndFree) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Spaces, quotes and backquotes each become an underscore, and those at the end are dropped: the
  // space and quote in "say "hi"" give two, the closing quote none. A leading digit gets an
  // underscore in front, which counts towards the 40 characters: "_9" leaves room for 38 of the 45
  // b's. A name in use gets a number from 1, and empty text falls back to a numbered "Bookmark".
  const Case cases[] = {
      {"Hello world", "Hello_world"},
      {"2nd place", "_2nd_place"},
      {"say \"hi\"", "say__hi"},
      {"it's `odd`", "it_s__odd"},
      {std::string(60, 'a'), std::string(40, 'a')},
      {"9" + std::string(45, 'b'), "_9" + std::string(38, 'b')},
      {"taken", "taken_1"},
      {"", "Bookmark_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TField* taken = Bookmark("taken");
    TStreamBuilder markPar;
    markPar.FieldStart(*taken).Run("t").FieldEnd(*taken).Mark();
    // The bookmark "taken" is in the document for each case, but only the case with the same text
    // collides with it.
    Build({TextPar(c.text), markPar});
    EXPECT_EQ(SuggestBookmarkName(*doc_, R(0, 0, static_cast<int32_t>(c.text.size()))), c.expected);
  }
}

TEST_F(BookmarksTest, ACaretInsideAWordNamesTheBookmarkFromTheWordsStart) {
  struct Case {
    int32_t caret;
    std::string expected;
  };
  // In "Overview here." the space is at offset 8 and the second word starts at 9. Caret 2 goes
  // back to offset 0, while caret 8, just behind the first word, stays there and turns the space
  // into the leading underscore.
  const Case cases[] = {{2, "Overview_here"}, {0, "Overview_here"}, {9, "here"}, {8, "_here"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    Build({TextPar("Overview here.")});
    doc_->Caret = DocPosAt(0, c.caret);
    EXPECT_EQ(SuggestBookmarkName(*doc_, R(0, c.caret, c.caret)), c.expected);
  }
}

TEST_F(BookmarksTest, NamesOfCharactersAbove255AreNumbered) {
  TField* first = Bookmark("Bookmark_1");
  TStreamBuilder cjk;
  cjk.Utf16(0x4E2D).Utf16(0x6587).Mark();
  TStreamBuilder markPar;
  markPar.FieldStart(*first).Run("t").FieldEnd(*first).Mark();
  Build({cjk, markPar});
  // The range covers both characters, neither of which can be used in a name, so the numbered
  // fallback applies; "Bookmark_1" exists, which makes it 2.
  EXPECT_EQ(SuggestBookmarkName(*doc_, R(0, 0, 2)), "Bookmark_2");
}

TEST_F(BookmarksTest, OneNameOverSeveralRangesIsNumberedFromTwo) {
  struct Case {
    std::vector<std::string> existing;
    std::vector<std::string> expected;
  };
  // The first range gets the plain name and the later ones count up from 2, skipping names in use.
  // With "x_2" already in paragraph 3, the ranges in paragraphs 1 and 2 become "x_3" and "x_4".
  const Case cases[] = {
      {{}, {"x@0:0-1", "x_2@1:0-1", "x_3@2:0-1"}},
      {{"x_2"}, {"x@0:0-1", "x_2@3:0-1", "x_3@1:0-1", "x_4@2:0-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing.size());
    // A new document for each case, so that bookmarks of the case before don't count as names in
    // use.
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    std::vector<TStreamBuilder> pars = {TextPar("aa"), TextPar("bb"), TextPar("cc")};
    for (const std::string& name : c.existing) {
      TField* f = Bookmark(name);
      TStreamBuilder p;
      p.FieldStart(*f).Run("d").FieldEnd(*f).Mark();
      pars.push_back(p);
    }
    Build(pars);
    Select({R(0, 0, 1), R(1, 0, 1), R(2, 0, 1)});
    const std::string before = AllStreams(*doc_);
    const std::string name = "x";
    TField* last = nullptr;
    TActionArgs args(name);
    // The action writes the bookmark it made for the last range through this pointer, hence the
    // check for paragraph 2 below.
    args.Add(&last);
    doc_->PerformAction(kAddBookmarkAction, args);
    EXPECT_EQ(Bookmarks(), c.expected);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Start.Par, 2);
    // One undo takes back the bookmarks of all three ranges, as they were added by a single
    // action.
    doc_->Undo(false);
    EXPECT_EQ(AllStreams(*doc_), before);
  }
}

TEST_F(BookmarksTest, RemovingABookmarkKeepsItsText) {
  TField* mark = Bookmark("m");
  TStreamBuilder p;
  p.Run("a").FieldStart(*mark).Run("b").FieldEnd(*mark).Run("c").Mark();
  Build({p});
  const std::string name = "m";
  doc_->PerformAction(kRemoveBookmarkAction, TActionArgs(name));
  EXPECT_TRUE(Bookmarks().empty());
  EXPECT_EQ(ParText(*doc_, 0), "abc");
}

TEST_F(BookmarksTest, PreviousAndNextWrapAround) {
  TField* a = Bookmark("a");
  TField* b = Bookmark("b");
  std::vector<TStreamBuilder> pars = Lines(5);
  pars[1] = TStreamBuilder();
  pars[1].FieldStart(*a).Run("A").FieldEnd(*a).Mark();
  pars[3] = TStreamBuilder();
  pars[3].FieldStart(*b).Run("B").FieldEnd(*b).Mark();
  Build(pars);
  struct Case {
    int32_t caret;
    bool next;
    int32_t expected;
  };
  // The bookmarks are in paragraphs 1 and 3. From paragraph 0 previous wraps to 3, and from 4 next
  // wraps to 1.
  for (const Case& c : {Case{0, false, 3}, Case{0, true, 1}, Case{2, false, 1}, Case{2, true, 3},
                        Case{4, true, 1}, Case{4, false, 3}}) {
    SCOPED_TRACE(std::to_string(c.caret) + (c.next ? " next" : " previous"));
    Caret(c.caret);
    EXPECT_TRUE(c.next ? GoToNextBookmark(*doc_) : GoToPreviousBookmark(*doc_));
    EXPECT_EQ(doc_->Caret.Par, c.expected);
    EXPECT_EQ(HandleTo<TField>(doc_->CurrentBookmark), c.expected == 1 ? a : b);
  }
  EXPECT_FALSE(GoToBookmark(*doc_, "none", false, nullptr));
}

TEST_F(BookmarksTest, MarkingAllOccurrencesTakesWholeWordsOncePerParagraph) {
  // "party article" has the text only inside words, and "Art" differs in case, so neither is
  // marked. The second paragraph has two matches but gets one entry, at the first (offset 3); the
  // full stop in "art." ends the word.
  Build({TextPar("party article"), TextPar("an art and art"), TextPar("art."), TextPar("Art")});
  const std::vector<std::u16string> texts = {u"art"};
  const std::vector<std::u16string> instructions = {u"XE \"art\""};
  doc_->PerformAction(kMarkAllIndexEntriesAction, TActionArgs(texts, instructions));
  UpdateFieldIndex(*doc_);
  std::vector<std::string> at;
  for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i) {
    const TField* f = doc_->FieldEntries.GetAs<TField>(i);
    if (f->IsIndexEntry()) at.push_back(std::to_string(f->Start.Par) + ":" + std::to_string(f->Start.Offset));
  }
  EXPECT_EQ(at, (std::vector<std::string>{"1:3", "2:0"}));
  // Marking again finds the entries there.
  doc_->PerformAction(kMarkAllIndexEntriesAction, TActionArgs(texts, instructions));
  EXPECT_EQ(IndexEntries(), 2);
}

TEST_F(BookmarksTest, IndexEntriesGoToTheStartOfEachSelectedRange) {
  Build({TextPar("one two"), TextPar("three")});
  Select({R(0, 4, 7), R(1, 1, 3)});
  const std::u16string instruction = u"XE \"two\"";
  doc_->PerformAction(kInsertIndexEntryAction, TActionArgs(instruction));
  UpdateFieldIndex(*doc_);
  ASSERT_EQ(IndexEntries(), 2);
  const TField* first = doc_->FieldEntries.GetAs<TField>(0);
  EXPECT_EQ(first->Start.Offset, 4);
  // The entry starts and ends at the same offset: it takes no room in the text, so later offsets
  // don't shift.
  EXPECT_EQ(first->End.Offset, 4);
  EXPECT_EQ(first->Instruction, instruction);
}

// An entry marked where entries or a link already have marks stands beside them: a second
// mark at one caret is a sibling of the first (made later, behind it); at a link's end it
// stays outside the link, at its start it marks the link's text. Undo takes both away and
// redo puts them back in order.
TEST_F(BookmarksTest, IndexEntriesMarkedAtOnePlaceStayBesideTheMarksThere) {
  TField* link = Field(kFieldHyperlink, u"HYPERLINK \\l \"a\"");
  Build({FieldPar(*link, "old")});  // "x " [link "old"] " y"
  const auto mark = [this](int32_t offset, const std::u16string& instruction) {
    Caret(0, offset);
    doc_->PerformAction(kInsertIndexEntryAction, TActionArgs(instruction));
  };
  // The entries in document order with what encloses each: "" none, "link", or another entry.
  const auto shape = [this, link]() {
    UpdateFieldIndex(*doc_);
    std::vector<std::string> out;
    for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i) {
      const TField* f = doc_->FieldEntries.GetAs<TField>(i);
      if (!f->IsIndexEntry()) continue;
      std::string outer = f->OuterAtStart == 0 ? "" : f->OuterAtStart == link->Handle() ? "link" : "entry";
      // Start and end enclosed by different entries would mean tags that overlap without nesting;
      // the expected list has no such case.
      if (f->OuterAtEnd != f->OuterAtStart) outer += "/crossed";
      out.push_back(WideToUtf8(f->Instruction) + "@" + std::to_string(f->Start.Offset) + ":" + outer);
    }
    return out;
  };
  // The link's text spans offsets 2 to 5, so the first two marks fall at its end and the third at
  // its start. The third is made last but comes first in document order.
  mark(5, u"XE \"alpha:beta\"");
  mark(5, u"XE \"gamma\"");
  mark(2, u"XE \"old\"");
  const std::vector<std::string> expected = {"XE \"old\"@2:link", "XE \"alpha:beta\"@5:", "XE \"gamma\"@5:"};
  EXPECT_EQ(shape(), expected);
  for (int32_t i = 0; i < 3; ++i) doc_->Undo(false);
  EXPECT_TRUE(shape().empty());
  for (int32_t i = 0; i < 3; ++i) doc_->Redo();
  EXPECT_EQ(shape(), expected);
}

// Internal links enter the history; back and forward step over entries that were deleted
// (still kept for undo) or freed.
TEST_F(BookmarksTest, LinkHistoryStepsOverDeletedAndFreedEntries) {
  TField* target = Bookmark("target");
  TField* l1 = Field(kFieldHyperlink, u"HYPERLINK \\l \"target\"");
  TField* l2 = Field(kFieldHyperlink, u"HYPERLINK \\l \"target\"");
  std::vector<TStreamBuilder> pars = {FieldPar(*l1, "one"), FieldPar(*l2, "two"), TextPar("gap"),
                                      TextPar("")};
  pars[3].FieldStart(*target).Run("T").FieldEnd(*target).Mark();
  pars.push_back(TextPar("end"));
  Build(pars);
  FollowHyperlink(*doc_, l1);
  EXPECT_EQ(doc_->Caret.Par, 3);
  FollowHyperlink(*doc_, l2);
  ASSERT_EQ(doc_->LinkHistory.size(), 2u);
  EXPECT_EQ(doc_->LinkHistoryIndex, 1);
  // l2 is deleted (the step keeps it for undo): back goes to l1.
  const std::vector<TField*> gone = {l2};
  doc_->PerformAction(kRemoveFieldsAction, TActionArgs(gone));
  EXPECT_TRUE(CanGoBackInLinkHistory(*doc_));
  GoBackInLinkHistory(*doc_);
  EXPECT_EQ(doc_->Caret.Par, 0);
  // Going back lands on the link that was followed, in paragraph 0, and -1 means that no followed
  // link remains behind the current place.
  EXPECT_EQ(doc_->LinkHistoryIndex, -1);
  EXPECT_FALSE(CanGoBackInLinkHistory(*doc_));
  GoForwardInLinkHistory(*doc_);
  EXPECT_EQ(doc_->Caret.Par, 3);
  EXPECT_EQ(doc_->LinkHistoryIndex, 0);
  EXPECT_EQ(doc_->LinkHistory.size(), 2u);  // following forward pushes nothing
  // The deleted l2 is still in the list, but it doesn't count as a place to go forward to.
  EXPECT_FALSE(CanGoForwardInLinkHistory(*doc_));
  // A link made, followed, undone and dropped from the redo history is freed.
  Caret(2, 0);
  const std::u16string instruction = u"HYPERLINK \\l \"target\"";
  const std::u16string display = u"new";
  doc_->PerformAction(kEditHyperlinkAction, TActionArgs(instruction, display));
  TField* l3 = FindInnermostField(*doc_, DocPosAt(2, 0), nullptr, TFieldCodeSet(), kFieldHyperlink, etField);
  ASSERT_NE(l3, nullptr);
  const uint32_t handle = l3->Handle();
  FollowHyperlink(*doc_, l3);
  // The history holds handles rather than pointers, so an entry freed later can be recognised by a
  // handle that resolves to null.
  EXPECT_EQ(doc_->LinkHistory.back(), handle);
  doc_->Undo(false);
  const std::string name = "later";
  // A new action after the undo drops the redo history, which held the last hold on l3.
  doc_->PerformAction(kAddBookmarkAction, TActionArgs(name));
  EXPECT_EQ(HandleTo<TField>(handle), nullptr);
  // Moves the caret away first, so that ending in paragraph 0 shows that going back moved it.
  Caret(4);
  GoBackInLinkHistory(*doc_);
  EXPECT_EQ(doc_->Caret.Par, 0);  // the freed l3 stepped over, back at l1
}

}  // namespace
}  // namespace qv::test
