/*
 * Exercises the index of fields, bookmarks, notes and locked regions that is rebuilt from start
 * and end marks in the paragraphs. A test places marks with a stream builder, flags the index as
 * stale, and then either updates it directly or calls a look-up that needs it current. The rebuild
 * gives the entries their positions and their links to enclosing entries, and look-ups, name lists
 * and selection lists build on those. Later tests cover damaged marks, rescans of some paragraphs
 * only, and notes taken during a load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/structure/FieldIndex.h"
#include "document/model/DocStandIns.h"
#include "document/model/TimeLimitedChild.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/model/FieldResults.h"
#include "document/model/TextOptions.h"

namespace qv {
namespace {

using test::RunInChildWithin;
using test::SetParagraphs;
using test::TextPar;
using test::TStandIns;
using test::TStreamBuilder;

// Lets a test switch the index entry order through Sort while all other options keep their
// defaults.
class TSortOption : public TDefaultTextOptions {
 public:
  int32_t XESort() const override { return Sort; }
  int32_t Sort = 1;
};

class FieldIndexTest : public ::testing::Test {
 protected:
  // The options are installed globally, so the destructor puts the previous ones back; otherwise
  // later tests would hold a pointer to a destroyed object.
  FieldIndexTest() : previous_(SetTextOptions(&options_)) {}
  ~FieldIndexTest() override { SetTextOptions(previous_); }

  // Makes all the paragraphs main text. The stale flag tells the next update to read the new marks
  // instead of keeping the entries of the earlier text.
  void Pars(const std::vector<TStreamBuilder>& pars) {
    SetParagraphs(doc_, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    doc_.SetFlag(dfFieldIndexStale, true);
  }
  static TDocPos At(int32_t par, int32_t offset) {
    TDocPos p;
    MakeDocPos(par, offset, p);
    return p;
  }
  std::vector<TField*> Entries() {
    std::vector<TField*> v;
    for (int32_t i = 0; i < doc_.FieldEntries.Count(); ++i)
      v.push_back(static_cast<TField*>(doc_.FieldEntries.Get(i)));
    return v;
  }

  TStandIns standIns_;
  TSortOption options_;
  // Must stay declared after options_: members are built in declaration order, and the call that
  // fills this one passes the address of options_.
  const ITextOptions* previous_;
  TDoc doc_{true};
};

TEST_F(FieldIndexTest, EmptyDocument) {
  UpdateFieldIndex(doc_);
  EXPECT_FALSE(doc_.Flag(dfFieldIndexStale));
  EXPECT_EQ(doc_.FieldEntries.Count(), 0);
  EXPECT_TRUE(doc_.LockedRanges->IsCaretOnly());
  TList list;
  GetFieldsInRange(doc_, TDocRange{}, list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(FindInnermostField(doc_, At(0, 0), nullptr, {}, kAnyField, kAnyField), nullptr);
  // The index is current and empty by now, so this checks the answer for a document without any
  // entries.
  EXPECT_FALSE(PageStoryHasFields(doc_, TFieldCodeSet().set(33)));
}

TEST_F(FieldIndexTest, PositionsNestingAndOverlaps) {
  TField outer(etField, kFieldHyperlink), inner(etField, kFieldPage);
  TField a(etBookmark), b(etBookmark);
  a.Instruction = u"zeta";
  b.Instruction = u"alpha";
  TDocObject picture;
  TStreamBuilder p0;
  // "x" [outer [inner "ab" inner] picture outer] bold "cd" - A starts, B starts, A ends, B ends.
  p0.Run("x")
      .FieldStart(outer)
      .FieldStart(inner)
      .Run("ab")
      .FieldEnd(inner)
      .Picture(picture)
      .FieldEnd(outer)
      .Attr(caBold, 1)
      .Run("c")
      .FieldStart(a)
      .Run("d")
      .FieldStart(b)
      .Run("e")
      .FieldEnd(a)
      .Run("f")
      .FieldEnd(b)
      .Mark();
  Pars({p0});
  UpdateFieldIndex(doc_);
  // Entries are listed by start. Outer and inner both start at 1, and the one whose mark comes
  // first, the enclosing one, stays first.
  EXPECT_EQ(Entries(), (std::vector<TField*>{&outer, &inner, &a, &b}));
  // Marks take no room, so offsets count only characters and the picture: "x" is 0, "ab" 1 and 2,
  // the picture 3. Each end of an entry has its own link to the entry around it. Bookmark a (5 to
  // 7) ends inside b (6 to 8), so only its end link is set; b starts inside a, so only its start
  // link is set.
  const struct {
    TField* f;
    int32_t start, end;
    TField *outerStart, *outerEnd;
  } cases[] = {{&outer, 1, 4, nullptr, nullptr},  // the picture counts one position
               {&inner, 1, 3, &outer, &outer},
               {&a, 5, 7, nullptr, &b},
               {&b, 6, 8, &a, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.f->Start.Offset, c.start);
    EXPECT_EQ(c.f->End.Offset, c.end);
    EXPECT_EQ(c.f->OuterAtStartField(), c.outerStart);
    EXPECT_EQ(c.f->OuterAtEndField(), c.outerEnd);
  }
  EXPECT_EQ(doc_.BookmarkNames.GetCount(), 2);
  EXPECT_EQ(doc_.BookmarkNames.Get(0), "zeta");
  // The plain list keeps document order, zeta before alpha, while the sorted one carries the field
  // along as the object of its name.
  EXPECT_EQ(doc_.SortedBookmarkNames.Get(0), "alpha");
  EXPECT_EQ(doc_.SortedBookmarkNames.GetObject(0), &b);
  TStringList extra;
  extra.Add("gamma");
  EXPECT_TRUE(BookmarkExists(doc_, "zeta", nullptr));
  EXPECT_TRUE(BookmarkExists(doc_, "gamma", &extra));
  EXPECT_FALSE(BookmarkExists(doc_, "gamma", nullptr));
  EXPECT_FALSE(BookmarkExists(doc_, "zet", nullptr));

  // Innermost look-ups: nesting at one position, kinds and excluded codes.
  TDocRange range;
  EXPECT_EQ(FindInnermostField(doc_, At(0, 1), &range, {}, kAnyField, kAnyField), &inner);
  EXPECT_EQ(range.End.Offset, 3);
  // Excluding the code of the inner field makes the search go outward to the next field that still
  // covers the position.
  EXPECT_EQ(FindInnermostField(doc_, At(0, 1), nullptr, TFieldCodeSet().set(kFieldPage), kAnyField,
                               kAnyField),
            &outer);
  EXPECT_EQ(FindInnermostField(doc_, At(0, 6), nullptr, {}, kAnyField, kAnyField),
            nullptr);  // bookmarks left out
  // Overlapping entries: a later one that is not inside the result does not replace it.
  EXPECT_EQ(FindInnermostField(doc_, At(0, 6), nullptr, {}, kAnyField, etBookmark), &a);
  // An end is exclusive here: a stops at 7, so only b covers that position.
  EXPECT_EQ(FindInnermostField(doc_, At(0, 7), nullptr, {}, kAnyField, etBookmark), &b);
  // A caret just behind the hyperlink: found only with the inclusive test.
  EXPECT_EQ(FindInnermostField(doc_, At(0, 4), nullptr, {}, kFieldHyperlink, etField), nullptr);
  // Offset 4 is the end of the hyperlink, which the plain look-up above does not count as inside.
  // The collection finds it by testing inclusively, and must clear that flag again or later
  // look-ups would give other results.
  doc_.Caret = At(0, 4);
  CollectSelectionFields(doc_, kFieldPage);
  ASSERT_EQ(doc_.SelHyperlinks.Count(), 1);
  EXPECT_EQ(doc_.SelHyperlinks.Get(0), &outer);
  EXPECT_EQ(doc_.SelCodeFields.Count(), 0);
  EXPECT_TRUE(doc_.Flag(dfSelectionListsValid));
  EXPECT_FALSE(doc_.Flag(dfFieldLookupInclusive));

  // Range candidates include the entries that touch the range and their enclosing ones.
  TList list;
  // The range is empty and lies inside "ab", yet both the inner field and the hyperlink around it
  // must be candidates.
  GetFieldsInRange(doc_, TDocRange{At(0, 2), At(0, 2)}, list);
  EXPECT_TRUE(list.Contains(&outer) && list.Contains(&inner));
  TCompoundFragment* fragment = GetFragment();
  // Offsets 6 to 7 lie in both overlapping bookmarks, so asking for bookmarks finds two. Asking
  // for any kind finds none, because bookmarks are reported only when named.
  fragment->SetSingle(0, 6, 0, 7);
  TList found;
  CollectFieldsInFragment(doc_, *fragment, etBookmark, found, kAnyField);
  EXPECT_EQ(found.Count(), 2);
  found.Clear();
  CollectFieldsInFragment(doc_, *fragment, kAnyField, found, kAnyField);
  EXPECT_EQ(found.Count(), 0);
  // The fragment was borrowed through GetFragment and has to be handed back.
  PutFragment(fragment);
}

// Damaged marks: a start repeated, marks that cross and come again, an end before its start.
// The rebuild lists each entry once and links none to itself or into a loop, and every
// look-up that walks the links ends (in a child the alarm stops after five seconds).
TEST_F(FieldIndexTest, DamagedMarksNeverLinkIntoALoop) {
  TField a(etField, kFieldHyperlink), b(etField, kFieldPage);
  const struct {
    const char* name;
    std::function<void(TStreamBuilder&)> build;
  } cases[] = {
      {"a start twice",
       [&](auto& s) { s.Run("x").FieldStart(a).Run("y").FieldStart(a).Run("z").FieldEnd(a); }},
      {"crossing marks, then a start again",
       [&](auto& s) {
         s.FieldStart(a).Run("x").FieldStart(b).Run("y").FieldEnd(a).Run("z").FieldStart(a);
         s.Run("w").FieldEnd(b);
       }},
      {"an end before its start",
       [&](auto& s) { s.FieldStart(b).Run("x").FieldEnd(a).FieldStart(a).Run("y").FieldEnd(b); }},
      {"ends twice",
       [&](auto& s) {
         s.FieldStart(a).FieldStart(b).Run("x").FieldEnd(b).FieldEnd(a).Run("y").FieldEnd(b);
         s.FieldEnd(a).FieldStart(b).Run("z");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStreamBuilder p0;
    c.build(p0);
    p0.Mark();
    // The second paragraph gives the range look-up below an end position outside the damaged one.
    Pars({p0, TextPar("after")});
    UpdateFieldIndex(doc_);
    const std::vector<TField*> entries = Entries();
    for (TField* f : entries) {
      EXPECT_EQ(std::count(entries.begin(), entries.end(), f), 1);
      int32_t steps = 0;
      // With two fields, a chain without a loop has at most one link. The cap on steps ends the
      // walk even if there is a loop, so the test then fails instead of hanging.
      for (TField* o = f->OuterAtStartField(); o && steps <= 2; o = o->OuterAtStartField()) ++steps;
      EXPECT_LE(steps, 1) << "outer-at-start chain";
      steps = 0;
      for (TField* o = f->OuterAtEndField(); o && steps <= 2; o = o->OuterAtEndField()) ++steps;
      EXPECT_LE(steps, 1) << "outer-at-end chain";
    }
    // Links made into a loop by hand: every walk still ends.
    a.OuterAtStart = b.Handle();
    // The start links now form a ring of two. On the end side a points to itself and b leads into
    // that, so both kinds of loop are covered. The fields are shared by all cases, so the next
    // rebuild also has to replace these links.
    b.OuterAtStart = a.Handle();
    a.OuterAtEnd = a.Handle();
    b.OuterAtEnd = a.Handle();
    // An endless walk would block the whole test program, so the look-ups run in a child process
    // with a time limit; only a normal end reports "finished".
    const std::string run = RunInChildWithin(5, [&] {
      const int32_t length = doc_.Par(0)->Length();
      TList list;
      GetFieldsInRange(doc_, TDocRange{At(0, 0), At(1, 0)}, list);
      for (int32_t pos = 0; pos < length; ++pos) {
        FindInnermostField(doc_, At(0, pos), nullptr, {}, kAnyField, kAnyField);
        UpdateTypingFormat(doc_, At(0, pos), true);
      }
      doc_.Caret = At(0, 1);
      CollectSelectionFields(doc_, kFieldPage);
      SetSelection(doc_, 0, 0, 0, length, 0);
      // The lists were just collected for the caret. Without clearing this flag they would count
      // as valid, and the walk over the selected range might not happen.
      doc_.SetFlag(dfSelectionListsValid, false);
      CollectSelectionFields(doc_, kFieldPage);
    });
    EXPECT_EQ(run, "finished");
  }
}

TEST_F(FieldIndexTest, IndexEntryOrderAndLockedRanges) {
  TField x1(etField, kFieldIndexEntry), x2(etField, kFieldIndexEntry),
      x3(etField, kFieldIndexEntry);
  x1.Instruction = u"XE \"pear\"";
  x2.Instruction = u"XE \"apple\"";
  x3.Instruction = u"XE \"pear\"";
  TField locked(etLockedRegion), locked2(etLockedRegion);
  TStreamBuilder p0, p1;
  // Region locked covers offsets 0 to 2 of the first paragraph, and locked2 runs from 2 there to 1
  // in the second. They meet without overlapping, which is the case the merge below has to join.
  p0.FieldStart(locked)
      .FieldStart(x1)
      .FieldEnd(x1)
      .Run("ab")
      .FieldStart(locked2)
      .FieldEnd(locked)
      .Mark();
  p1.FieldStart(x2).FieldEnd(x2).Run("c").FieldStart(x3).FieldEnd(x3).FieldEnd(locked2).Mark();
  Pars({p0, p1});
  options_.Sort = 1;
  // No update is called first although the index is stale, so building the list has to refresh it,
  // along with the locked ranges checked below.
  BuildIndexEntryList(doc_);
  EXPECT_EQ(doc_.IndexEntries.Count(), 3);
  EXPECT_EQ(doc_.IndexEntries.Get(0), &x1);  // document order
  options_.Sort = 0;
  // The finished list still counts as valid after the option changes, so it has to be invalidated
  // before the new order can show.
  doc_.SetFlag(dfIndexEntriesValid, false);
  BuildIndexEntryList(doc_);
  EXPECT_EQ(doc_.IndexEntries.Get(0), &x2);
  EXPECT_EQ(doc_.IndexEntries.Get(1), &x1);  // equal texts by position
  EXPECT_EQ(doc_.IndexEntries.Get(2), &x3);
  EXPECT_EQ(doc_.LockedEntries.Count(), 2);
  EXPECT_EQ(doc_.LockedRanges->Count(), 2);
  // Two regions that touch at offset 2 become one range ending in paragraph 1, while LockedRanges
  // keeps them apart.
  ASSERT_EQ(doc_.MergedLockedRanges->Count(), 1);
  EXPECT_EQ(doc_.MergedLockedRanges->Range(0).End.Par, 1);
}

TEST_F(FieldIndexTest, PartialRescanAndNoteTargets) {
  TField ref(etNoteReference), text(etNoteText), mark(etBookmark), noteRef(etField, kFieldNoteRef);
  // A reference and its note text point to each other through handles, and the selection lists
  // below reach the text through this link.
  ref.NoteText = text.Handle();
  text.RefMark = ref.Handle();
  mark.Instruction = u"_Ref1";
  noteRef.Instruction = u"NOTEREF _Ref1 \\h";
  TStreamBuilder p0, p1;
  p0.Run("ab")
      .FieldStart(mark)
      .FieldStart(ref)
      .Special(pcNoteMark)
      .FieldEnd(ref)
      .FieldEnd(mark)
      .FieldStart(noteRef)
      .Run("1")
      .FieldEnd(noteRef)
      .Mark();
  p1.FieldStart(text).Run("note").FieldEnd(text).Mark();
  Pars({p0, p1});
  // The target is found in two steps: the name _Ref1 in the instruction leads to the bookmark, and
  // the bookmark to the note reference inside it.
  EXPECT_EQ(FindNoteRefTarget(noteRef, doc_), &ref);
  EXPECT_TRUE(FieldHasHyperlinkSwitch(noteRef));
  doc_.Caret = At(0, 2);
  CollectSelectionFields(doc_, kAnyField);
  ASSERT_EQ(doc_.SelFootnotes.Count(), 1);
  EXPECT_EQ(doc_.SelFootnotes.Get(0), &text);
  EXPECT_EQ(doc_.SelNotes.Count(), 1);

  // Text typed before the marks: a partial rescan of paragraph 0 moves them.
  TStreamBuilder typed;
  typed.Run("xyab")
      .FieldStart(mark)
      .FieldStart(ref)
      .Special(pcNoteMark)
      .FieldEnd(ref)
      .FieldEnd(mark)
      .FieldStart(noteRef)
      .Run("1")
      .FieldEnd(noteRef)
      .Mark();
  // Replaces the content of paragraph 0 with the same field objects two characters further on. The
  // note text in paragraph 1 is left alone.
  typed.Into(*doc_.Par(0));
  // Both bounds and the stale flag are set before the update, so that only paragraph 0 is read
  // again.
  doc_.ScanFirstParagraph = 0;
  doc_.ScanLastParagraph = 0;
  doc_.SetFlag(dfFieldIndexStale, true);
  UpdateFieldIndex(doc_);
  doc_.ScanFirstParagraph = kMixed;
  // The bookmark moves from 2 to 4, and the end of the note reference field from 4 to 6. The text
  // entry outside the rescanned paragraph keeps its position, and the count of four shows that no
  // entry was lost or listed twice.
  EXPECT_EQ(mark.Start.Offset, 4);
  EXPECT_EQ(noteRef.End.Offset, 6);
  EXPECT_EQ(text.Start.Offset, 0);
  EXPECT_EQ(doc_.FieldEntries.Count(), 4);
}

// A load's notes serve the whole read only when they are sure: begun while no paragraph may
// hold a mark, never dropped by a reported edit, and the noted paragraphs hold as many marks
// as the notes count (a mark that went to a paragraph no note names makes the read whole).
TEST_F(FieldIndexTest, LoadNotesServeTheWholeReadOnlyWhenTheyCountEveryMark) {
  TField first(etField, kFieldPage), second(etBookmark);
  second.Instruction = u"b";
  TStreamBuilder p0, p1, p2;
  p0.Run("a").FieldStart(first).Run("1").FieldEnd(first).Mark();
  p1.Run("plain").Mark();
  p2.FieldStart(second).Run("c").FieldEnd(second).Mark();
  TPar elsewhere;  // a paragraph that left the document
  const struct {
    const char* name;
    bool beginAfterText;   // begun when the paragraphs hold marks already
    bool noteThird;        // the third paragraph noted (else "elsewhere" in its place)
    bool editReported;
    uint32_t notedReads;
  } cases[] = {
      {"every paragraph with marks noted", false, true, false, 1},
      {"marks gone to an unnoted paragraph", false, false, false, 0},
      {"begun over marks", true, true, false, 0},
      {"an edit reported", false, true, true, 0},
  };
  for (const auto& c : cases) {
    // A new document for each case starts the count of noted reads at zero and carries no notes
    // over.
    TDoc doc(true);
    if (!c.beginAfterText) BeginFieldMarkNotes(doc);
    SetParagraphs(doc, {p0, p1, p2}, {3, 0, 0, 0});
    if (c.beginAfterText) BeginFieldMarkNotes(doc);
    doc.SetFlag(dfFieldIndexStale, true);
    doc.ScanFirstParagraph = kMixed;
    // Each note says two marks, a start and an end. With paragraph 2 noted, the four noted marks
    // are all in the document; with the stray paragraph in its place, only two can be found there
    // and the notes are refused.
    NoteFieldMarks(doc, *doc.Par(0), 2);
    NoteFieldMarks(doc, c.noteThird ? *doc.Par(2) : elsewhere, 2);
    if (c.editReported) NoteFieldIndexEdit(doc, 1, 1, 1);
    UpdateFieldIndex(doc);
    // The entries must come out the same in every case, so this counter is what tells a read
    // served by the notes from a full one.
    EXPECT_EQ(doc.FieldIndexEdits.NotedReads, c.notedReads) << c.name;
    ASSERT_EQ(doc.FieldEntries.Count(), 2) << c.name;
    EXPECT_EQ(doc.FieldEntries.Get(0), &first) << c.name;
    EXPECT_EQ(doc.FieldEntries.Get(1), &second) << c.name;
    EXPECT_EQ(second.Start.Par, 2) << c.name;
    // Notes are good for one update, whether they were used or refused.
    EXPECT_FALSE(doc.FieldIndexEdits.NotesKept) << c.name;
    EXPECT_TRUE(doc.FieldIndexEdits.NotedParagraphs.empty()) << c.name;
  }
}

TEST_F(FieldIndexTest, HeaderFooterStory) {
  TField page(etField, kFieldPage), hf(etHeaderFooterText);
  TStreamBuilder body, header;
  body.Run("a").Mark();
  header.FieldStart(hf).FieldStart(page).Run("1").FieldEnd(page).FieldEnd(hf).Mark();
  // The counts put the first paragraph in the main text and the last in the header and footer
  // story. The body holds no field, so a hit can come only from the header.
  SetParagraphs(doc_, {body, header}, {1, 0, 0, 1});
  doc_.SetFlag(dfFieldIndexStale, true);
  EXPECT_TRUE(PageStoryHasFields(doc_, TFieldCodeSet().set(kFieldPage)));
  EXPECT_FALSE(PageStoryHasFields(doc_, TFieldCodeSet().set(26)));
}

}  // namespace
}  // namespace qv
