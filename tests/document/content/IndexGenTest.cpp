/*
 * Index generation is checked end to end: entry fields are placed in numbered paragraphs, the
 * document is paginated, the generate action runs, and the resulting paragraphs are read back as
 * lines of text with their styles and formats. Page numbers in the expected lines follow from the
 * paragraph positions, with five lines to a page. The fixture registers the action workers and
 * gives the document a deliberately small style list, so that imported styles can be noticed.
 * Locking a selection and setting outline levels are tested on the same fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FieldFixture.h"
#include "document/content/IndexGen.h"
#include "document/content/LockedRanges.h"
#include "document/editing/DocImage.h"
#include "document/editing/TextSteps.h"
#include "document/layout/Columns.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "foundation/CodePages.h"

namespace qv::test {
namespace {

// 0x040C is 1036 in decimal, the number that the \z switch carries in the test below.
constexpr int32_t kFrench = 0x040C;

class IndexGenTest : public FieldTest {
 protected:
  IndexGenTest() {
    RegisterIndexWorkers();
    // The document starts with Normal and two headings; the index styles come by import.
    doc_->Styles = new TStyleList(doc_.get());
    const TStyleList& templ = StyleManager().Template();
    // Only styles 0 and 2 are copied. Several tests depend on the gap: Heading 1 and the index
    // styles are absent until an action imports them from the template.
    for (int32_t id : {0, 2}) doc_->Styles->Add(std::make_unique<TStyle>(doc_->Styles, templ[templ.FindById(id)]));
  }
  ~IndexGenTest() override {
    // The workers are registered outside the fixture, so empty ones are put in their place when
    // the test is over.
    SetActionWorker(kGenerateIndexAction, TActionWorker());
    SetActionWorker(kLockSelectionAction, TActionWorker());
    delete doc_->Styles;  // the lists an undo step keeps go with the history
    // The document belongs to the base class and is destroyed after this body, so it must not be
    // left holding the pointer to the deleted list.
    doc_->Styles = nullptr;
  }

  TField* XE(const std::string& instruction) { return Field(kFieldIndexEntry, Utf8ToWide(instruction)); }
  // "p<n>" with the entries' fields behind the text.
  static TStreamBuilder EntryPar(const std::string& text, const std::vector<TField*>& entries) {
    TStreamBuilder b;
    b.Run(text);
    // Start and end stand side by side, so an entry has an empty result and the paragraph's
    // visible text stays "p" and its number.
    for (TField* f : entries) b.FieldStart(*f).FieldEnd(*f);
    b.Mark();
    return b;
  }
  // n one-line paragraphs (five to a page) with the entries placed in the paragraphs
  // named, then an empty paragraph where the index goes.
  void BuildWith(int32_t n, const std::vector<std::pair<int32_t, TField*>>& placed, int32_t lines = 5) {
    std::vector<TStreamBuilder> pars;
    // With five lines to a page, paragraph i stands on page i / 5 + 1: paragraphs 0 to 4 on page
    // 1, paragraph 6 on page 2, paragraph 12 on page 3 and paragraph 17 on page 4. The expected
    // page numbers in the tests come from this.
    for (int32_t i = 0; i < n; ++i) {
      std::vector<TField*> here;
      for (const auto& [p, f] : placed)
        if (p == i) here.push_back(f);
      pars.push_back(EntryPar("p" + std::to_string(i), here));
    }
    pars.push_back(TextPar(""));
    Build(pars, {}, lines);
    // Paragraph n is the empty one added last, so an index generated here comes after all entries
    // and does not move them to other pages.
    MakeDocPos(n, 0, doc_->Caret);
  }
  void Generate(const std::string& instruction) {
    const std::u16string text = Utf8ToWide(instruction);
    doc_->PerformAction(kGenerateIndexAction, TActionArgs(text));
  }
  TField* IndexField() {
    // The field list is brought up to date first, since the tests look for the index right after
    // edits. The loop then runs to the end instead of stopping at the first hit, so a second index
    // makes the test fail.
    UpdateFieldIndex(*doc_);
    TField* found = nullptr;
    for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i) {
      auto* f = static_cast<TField*>(doc_->FieldEntries.Get(i));
      if (f->EntryType == etField && f->FieldCode == kFieldIndex) {
        EXPECT_EQ(found, nullptr) << "more than one index";
        found = f;
      }
    }
    return found;
  }
  // The paragraphs of the index (tabs as "\t").
  std::vector<std::string> IndexLines() {
    TField* index = IndexField();
    if (!index) return {};
    // An end at offset 0 lies at the start of the paragraph after the index, which does not belong
    // to it, so the last line is one paragraph earlier.
    const int32_t last = index->End.Offset == 0 ? index->End.Par - 1 : index->End.Par;
    std::vector<std::string> lines;
    for (int32_t p = index->Start.Par; p <= last; ++p) {
      TDocRange r;
      // The range stops one short of the paragraph length to leave out the paragraph mark.
      MakeDocRange(p, 0, p, doc_->ParLength(p) - 1, r);
      lines.push_back(WideToUtf8(doc_->RangeTextInParagraphW(r, 0)));
    }
    return lines;
  }
  // Needs an existing index, as the field is used without a check. The tests call it once
  // IndexLines has been compared.
  int32_t FirstIndexPar() { return IndexField()->Start.Par; }
  // The format at a position of a paragraph, found by the text before it.
  TCharFormat FormatAt(int32_t par, const std::string& text) {
    doc_->Par(par)->Normalize();
    const std::string plain = ParText(*doc_, par);
    // The first occurrence counts, so the text passed must not appear earlier in the paragraph
    // with another format.
    const size_t at = plain.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return CharFormatAtPosition(*doc_->Par(par), static_cast<int32_t>(at));
  }
  // paStyle holds a position in the document's style list, not a style id. Imported styles can
  // land anywhere in the list, so the tests compare ids.
  int32_t StyleIdOf(int32_t par) { return (*doc_->Styles)[doc_->Par(par)->Format[paStyle]].StyleId; }

  void CheckFrench(const std::string& instruction, int32_t languageAtCaret) {
    TField* pear = XE("XE \"fruit:pear\"");
    TField* apple = XE("XE \"fruit:apple\"");
    TField* veg = XE("XE \"veg\" \\t \"Voir fruit\"");
    // Pear is on page 1 and apple on page 2, yet apple comes first in the run-in line because
    // subentries are sorted by text. The \t switch of the third entry puts its text where the page
    // number would be.
    BuildWith(10, {{0, pear}, {5, apple}, {1, veg}});
    TStreamBuilder last;
    // The language is set ahead of the mark of the empty paragraph, which makes it the language
    // found at the insertion point.
    last.Attr(caLanguage, languageAtCaret).Mark();
    last.Into(*doc_->Par(10));
    doc_->Par(10)->Normalize();
    Generate(instruction);
    const std::vector<std::string> expected = {"fruit : apple, 2; pear, 1", "veg, Voir fruit"};
    ASSERT_EQ(IndexLines(), expected);
    const int32_t first = FirstIndexPar();
    EXPECT_EQ(FormatAt(first, "fruit")[caLanguage], kFrench);
    EXPECT_EQ(FormatAt(first + 1, "Voir")[caItalic], 1);
    // The first " fruit" in "veg, Voir fruit" begins with the blank behind "Voir", so this looks
    // at the blank itself.
    EXPECT_EQ(FormatAt(first + 1, " fruit")[caItalic], 0);  // the blank stays upright
    EXPECT_EQ(FormatAt(first + 1, "veg")[caItalic], 0);
  }
};

TEST_F(IndexGenTest, EntriesSortGroupAndMergeTheirPages) {
  TField* lower = XE("XE \"apple\"");
  TField* upper = XE("XE \"Apple\"");
  TField* sub = XE("XE \"fruit:pear\"");
  TField* main = XE("XE \"::fruit::\"");  // colons doubled and at the ends are cleaned
  TField* d1 = XE("XE \"dup\"");
  TField* d2 = XE("XE \"dup\"");
  TField* d3 = XE("XE \"dup\"");
  TField* s1 = XE("XE \"same\"");
  TField* s2 = XE("XE \"same\"");
  TField* empty = XE("XE \":\"");
  // The "dup" entries are in paragraphs 12, 17 and 13, on pages 3, 4 and 3: the repeated page is
  // dropped and the rest put in order. Both "same" entries fall on page 3 and give one number. An
  // entry made of a lone colon has no text left after cleaning and yields no line.
  BuildWith(20, {{0, lower}, {6, upper}, {11, sub}, {12, main}, {12, d1}, {17, d2}, {13, d3},
                 {10, s1}, {11, s2}, {3, empty}});
  Generate("INDEX");
  const std::vector<std::string> expected = {"apple, 1", "Apple, 2", "dup, 3, 4", "fruit, 3", "pear, 3", "same, 3"};
  EXPECT_EQ(IndexLines(), expected);
  // Index 1 for main entries, Index 2 for the subentry; both imported.
  const int32_t first = FirstIndexPar();
  EXPECT_EQ(StyleIdOf(first), kIndex1StyleId);
  EXPECT_EQ(StyleIdOf(first + 4), kIndex1StyleId + 1);
  EXPECT_EQ(Operations(), 1);
  // With the caret inside it, the index is replaced, not doubled.
  MakeDocPos(first + 2, 1, doc_->Caret);
  doc_->Selection->Reset();
  // An unchanged paragraph count shows that the old index went completely, without a leftover
  // empty paragraph.
  const int32_t pars = doc_->ParCount();
  Generate("INDEX");
  EXPECT_EQ(IndexLines(), expected);
  EXPECT_EQ(doc_->ParCount(), pars);
}

TEST_F(IndexGenTest, PageRangesAndMissingBookmarks) {
  TField* span = XE("XE \"span\" \\r rng \\b");
  TField* bad = XE("XE \"bad\" \\r nope");
  TField* range = Bookmark("rng");
  std::vector<TStreamBuilder> pars;
  for (int32_t i = 0; i < 40; ++i) {
    TStreamBuilder b;
    // The bookmark runs from paragraph 20 on page 5 to paragraph 34 on page 7, hence "5-7". The
    // entry itself sits on page 1, and that page does not appear. The entry with the unknown
    // bookmark is in paragraph 7, so its error names page 2.
    if (i == 20) b.FieldStart(*range);
    b.Run("p" + std::to_string(i));
    if (i == 34) b.FieldEnd(*range);
    if (i == 1) b.FieldStart(*span).FieldEnd(*span);
    if (i == 7) b.FieldStart(*bad).FieldEnd(*bad);
    pars.push_back(b.Mark());
  }
  pars.push_back(TextPar(""));
  Build(pars);
  MakeDocPos(40, 0, doc_->Caret);
  Generate("INDEX");
  const std::vector<std::string> expected = {"bad, Error: invalid bookmark \"nope\" in entry on page 2!",
                                             "span, 5-7"};
  ASSERT_EQ(IndexLines(), expected);
  const int32_t first = FirstIndexPar();
  const TCharFormat plain = FormatAt(first, "bad");
  const TCharFormat error = FormatAt(first, "Error");
  EXPECT_EQ(plain[caBold], 0);
  EXPECT_EQ(error[caBold], 1);
  EXPECT_EQ(error[caColor], 0xC0);
  EXPECT_NE(plain[caColor], 0xC0);
  // \b makes both numbers of the range bold, and only them.
  EXPECT_EQ(FormatAt(first + 1, "5")[caBold], 1);
  EXPECT_EQ(FormatAt(first + 1, ", ")[caBold], 0);
}

// French: "Voir " in italics with its blank upright, " : " in run-in lines, the text in
// French; named by the instruction or taken from the insertion point.
TEST_F(IndexGenTest, FrenchNamedByTheInstruction) {
  // The insertion point has another language here, 0x0409, so French in the result can only come
  // from the switch.
  CheckFrench("INDEX \\r \\z \"1036\"", 0x0409);
}

TEST_F(IndexGenTest, FrenchAtTheInsertionPointWithoutALanguageSwitch) {
  CheckFrench("INDEX \\r", kFrench);
}

TEST_F(IndexGenTest, LetterHeadingsFoldAccentsAndCase) {
  // The letter is taken without its accent and in upper case. An empty text has none and gives 0.
  EXPECT_EQ(IndexHeadingLetter(u"\u00C9t\u00E9"), u'E');
  EXPECT_EQ(IndexHeadingLetter(u"ete"), u'E');
  EXPECT_EQ(IndexHeadingLetter(u""), 0);
  TField* accented = XE("XE \"\xC3\x89t\xC3\xA9\"");  // "Été"
  TField* plain = XE("XE \"ete\"");
  TField* apple = XE("XE \"apple\"");
  TField* han = XE("XE \"\xE6\x97\xA5\xE6\x9C\xAC\"");  // no 8-bit form: UTF-16 in the text
  BuildWith(3, {{0, accented}, {1, plain}, {2, apple}, {2, han}});
  Generate("INDEX \\h \"A\"");
  // Both spellings of the word share the heading "E", the plain one first. A character without
  // such a base letter serves as its own heading and comes after the Latin ones.
  const std::vector<std::string> expected = {"A", "apple, 1", "E", "ete, 1", "\xC3\x89t\xC3\xA9, 1",
                                             "\xE6\x97\xA5", "\xE6\x97\xA5\xE6\x9C\xAC, 1"};
  ASSERT_EQ(IndexLines(), expected);
  EXPECT_EQ(StyleIdOf(FirstIndexPar()), kIndexHeadingStyleId);
  EXPECT_EQ(StyleIdOf(FirstIndexPar() + 2), kIndexHeadingStyleId);
}

TEST_F(IndexGenTest, PageNumbersFollowTheNumberingOfTheSectionThatStartsThePage) {
  auto* first = new TSection(doc_.get());
  doc_->Sections.Insert(0, first);
  std::vector<TStreamBuilder> pars = Lines(15);
  pars[4] = TStreamBuilder();
  // The break sits in the fifth line, the last of page 1, so the second section starts exactly at
  // the top of page 2.
  pars[4].Run("p4").SectionBreak(*first);
  Build(pars);
  // The section was put into the list directly, so the lookup by paragraph has to be marked stale
  // before SectionOfParagraph is asked.
  doc_->SetFlag(dfSectionIndexStale, true);
  TSection* second = doc_->SectionOfParagraph(5);
  ASSERT_NE(second, first);
  second->PageNumberStart = 1;
  second->PageNumberFormat = pnLowerRoman;
  Paginate();
  // Pages are counted from 0 in this call. Page 1 is the first of the second section, which
  // restarts at 1 in lower roman and therefore shows "i".
  EXPECT_EQ(IndexPageNumberText(*doc_, 0, false, false), u"1");
  EXPECT_EQ(IndexPageNumberText(*doc_, 1, false, false), u"i");
  EXPECT_EQ(IndexPageNumberText(*doc_, 2, false, false), u"ii");
  EXPECT_EQ(IndexPageNumberText(*doc_, 0, true, true), u"\t0\t21\t3\t1");  // italic inside bold
}

TEST_F(IndexGenTest, WithoutEntriesTheIndexSaysSoInBoldDarkRed) {
  BuildWith(2, {});
  Generate("INDEX \\h \"A\"");
  // The \h switch asks for letter headings, but without entries the message is the only line.
  ASSERT_EQ(IndexLines(), std::vector<std::string>{"No index entries found."});
  const int32_t first = FirstIndexPar();
  EXPECT_EQ(doc_->Par(first)->Format[paStyle], 0);
  const TCharFormat f = FormatAt(first, "No");
  EXPECT_EQ(f[caBold], 1);
  EXPECT_EQ(f[caColor], 0xC0);
  EXPECT_EQ(doc_->Styles->FindById(kIndex1StyleId), -1);  // nothing imported
}

TEST_F(IndexGenTest, AnIndexThatMovesItsEntriesIsGeneratedAgainInOneUndoStep) {
  TField* a = XE("XE \"a\"");
  TField* b = XE("XE \"b\"");
  TField* c = XE("XE \"c\"");
  std::vector<TStreamBuilder> pars = {TextPar("")};
  for (TField* f : {a, b, c}) pars.push_back(EntryPar("x", {f}));
  Build(pars);
  MakeDocPos(0, 0, doc_->Caret);
  // The whole document is captured, so the comparison after the undo covers more than the visible
  // text.
  const TDocImage before = Image(*doc_);
  Generate("INDEX");
  // First located on page 1, the entries after the three index lines end on pages 1 and 2.
  const std::vector<std::string> expected = {"a, 1", "b, 2", "c, 2"};
  EXPECT_EQ(IndexLines(), expected);
  // The history holds two entries, yet one call of Undo takes everything back and leaves nothing
  // more to undo.
  EXPECT_EQ(doc_->UndoHistory.Count(), 2);
  doc_->Undo(false);
  EXPECT_FALSE(doc_->CanUndo());
  EXPECT_EQ(Image(*doc_), before);
}

TEST_F(IndexGenTest, RightAlignedPageNumbersInAnIndexSectionOfTwoColumns) {
  TField* a = XE("XE \"a\"");
  BuildWith(1, {{0, a}});
  const int32_t sections = doc_->SectionCount();
  TSection* original = doc_->SectionAt(0);
  Generate("INDEX \\c \"2\" \\e \"\t\" \\y3");
  ASSERT_EQ(IndexLines().size(), 3u);  // the first break, the entry, the last break
  EXPECT_EQ(IndexLines()[1], "a\t1");
  // Two sections are added: one ends with the break before the index and one holds the index with
  // its columns. The text behind it keeps the original section object, so the new ones go in ahead
  // of it.
  ASSERT_EQ(doc_->SectionCount(), sections + 2);
  const int32_t start = FirstIndexPar();
  const TSection* first = doc_->SectionOfParagraph(start);
  const TSection* own = doc_->SectionOfParagraph(start + 1);
  EXPECT_NE(first, original);
  EXPECT_NE(own, original);
  EXPECT_EQ(doc_->SectionOfParagraph(start + 3), original);  // the text after the index
  EXPECT_EQ(first->Format.BreakKind, sbContinuous);
  EXPECT_EQ(own->Format.ColumnCount, 2);
  TColumnRecord column;
  // The expected tab position is computed from the section's own column layout, so the
  // right-aligned stop must lie at the right edge of a column, not of the page.
  ComputeSectionColumn(own->Format, own->PageSetup, 0, column);
  const TStyle& style = (*doc_->Styles)[doc_->Styles->FindById(kIndex1StyleId)];
  const TTabTable* tabs = TabManager().Table(style.ParDiff[paTabs]);
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->Count(), 1);
  EXPECT_EQ((*tabs)[0], PackTabStop(column.Width, tkRight, 2));
  // Generated again from inside, the index replaces its sections too.
  MakeDocPos(start + 1, 0, doc_->Caret);
  doc_->Selection->Reset();
  Generate("INDEX \\c \"2\" \\e \"\t\" \\y3");
  EXPECT_EQ(doc_->SectionCount(), sections + 2);
  EXPECT_EQ(IndexLines().size(), 3u);
}

TEST_F(IndexGenTest, LockingAddsOneRangeOnceAndUnlockingRemovesIt) {
  Build({TextPar("abcdef"), TextPar("gh")});
  doc_->Selection->SetSingle(0, 1, 0, 4);
  MakeDocPos(1, 1, doc_->Caret);  // outside: goes to the selection's start
  // A nil argument locks the current selection. A list of fields, as passed further down, removes
  // those locks instead.
  doc_->PerformAction(kLockSelectionAction, TActionArgs().AddNil());
  auto locked = [&] {
    UpdateFieldIndex(*doc_);
    std::vector<TField*> list;
    for (int32_t i = 0; i < doc_->FieldEntries.Count(); ++i)
      if (auto* f = static_cast<TField*>(doc_->FieldEntries.Get(i)); f->EntryType == etLockedRegion) list.push_back(f);
    return list;
  };
  ASSERT_EQ(locked().size(), 1u);
  EXPECT_EQ(locked()[0]->Start.Offset, 1);
  EXPECT_EQ(locked()[0]->End.Offset, 4);
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(doc_->Caret.Offset, 1);
  EXPECT_TRUE(doc_->Selection->IsCaretOnly());
  const int32_t operations = Operations();
  // Locking left only a caret, so the same range is selected again to show that a range already
  // locked is not added twice.
  doc_->Selection->SetSingle(0, 1, 0, 4);
  doc_->PerformAction(kLockSelectionAction, TActionArgs().AddNil());
  EXPECT_EQ(locked().size(), 1u);
  EXPECT_EQ(Operations(), operations);  // nothing to record
  const std::vector<TField*> remove = locked();
  doc_->PerformAction(kLockSelectionAction, TActionArgs(remove));
  EXPECT_TRUE(locked().empty());
  EXPECT_EQ(ParText(*doc_, 0), "abcdef");
}

TEST_F(IndexGenTest, OutlineLevelsGoThroughTheStyles) {
  // "Part 2" (level 1) and "Part 3" (level 2) are a user family of levelled styles.
  for (auto [name, level] : {std::pair{"Part 2", 1}, std::pair{"Part 3", 2}}) {
    auto style = std::make_unique<TStyle>(doc_->Styles);
    style->Name = style->DisplayName = name;
    style->BasedOn = 0;
    // The mixed format leaves all paragraph properties open, so the style defines nothing but the
    // outline level set next.
    style->ParDiff = MixedParFormat();
    style->ParDiff[paOutlineLevel] = level;
    doc_->Styles->Add(std::move(style));
  }
  const int32_t part2 = doc_->Styles->FindByName("Part 2");
  const int32_t part3 = doc_->Styles->FindByName("Part 3");
  const int32_t heading2 = doc_->Styles->FindById(2);
  Build({TextPar("a"), TextPar("b"), TextPar("c"), TextPar("d")});
  auto set = [&](int32_t par, int32_t style, int32_t level) {
    doc_->Par(par)->Format[paStyle] = style;
    doc_->Par(par)->Format[paOutlineLevel] = level;
  };
  set(0, heading2, 1);
  set(1, heading2, 1);
  set(2, part2, 1);
  set(3, part3, 2);
  // The two numbers after the document are the first and last paragraph, the fourth is the level.
  // Levels count from 0, so level 0 belongs to Heading 1, and 9 stands for body text.
  SetOutlineLevel(*doc_, 0, 0, 9);  // body text: style 0
  EXPECT_EQ(doc_->Par(0)->Format[paStyle], 0);
  EXPECT_EQ(doc_->Par(0)->Format[paOutlineLevel], 9);
  SetOutlineLevel(*doc_, 1, 1, 0);  // Heading 1, imported
  EXPECT_EQ(StyleIdOf(1), 1);
  EXPECT_EQ(doc_->Par(1)->Format[paOutlineLevel], 0);
  // Within a user family the number in the name is the level plus one: level 2 leads from "Part 2"
  // to "Part 3". Level 4 would need "Part 5", which does not exist, so there the style stays and
  // only the level changes.
  SetOutlineLevel(*doc_, 2, 2, 2);  // "Part 2" becomes "Part 3"
  EXPECT_EQ(doc_->Par(2)->Format[paStyle], part3);
  SetOutlineLevel(*doc_, 3, 3, 4);  // no "Part 5": the level alone
  EXPECT_EQ(doc_->Par(3)->Format[paStyle], part3);
  EXPECT_EQ(doc_->Par(3)->Format[paOutlineLevel], 4);
  // 9 is the highest level accepted.
  EXPECT_THROW(SetOutlineLevel(*doc_, 0, 0, 10), Exception);
}

}  // namespace
}  // namespace qv::test
