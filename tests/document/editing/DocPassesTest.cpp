/*
 * Checks passes that read or walk a whole document: editing time, dominant language, word lists
 * and word frequencies, selecting similar formatting, the search origin and the fragment preview.
 * Each test builds its paragraphs from plain strings or stream builders, calls the pass directly
 * and inspects what it leaves on the document, such as the word table, the selection or the
 * preview state. Messages and progress are read from the test shell in stand_. Tests that swap the
 * tick source, shell, command manager or language data put them back themselves, because the
 * fixture has no TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/DocBuilder.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Operations.h"
#include "document/editing/EditStandIns.h"
#include "foundation/ICommandManager.h"
#include "foundation/NumUtils.h"
#include "foundation/CodePages.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

// Turns the document's UTF-16 text into code page 1252 so that expected words can be written as
// plain literals.
std::string Narrow(const std::u16string& s) {
  return WideToAnsiInCodePage(s, 1252);
}

class DocPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  void Pars(const std::vector<std::string>& texts, std::array<int32_t, kStoryCount> counts = {}) {
    std::vector<TStreamBuilder> b;
    for (const std::string& t : texts) b.push_back(TextPar(t));
    // Counts left at zero mean that all the paragraphs are main text; a test that wants notes or
    // headers passes its own split.
    if (counts == std::array<int32_t, kStoryCount>{}) counts = {static_cast<int32_t>(texts.size()), 0, 0, 0};
    SetParagraphs(*doc_, b, counts);
  }
  // The table's groups: text -> count.
  std::map<std::string, int32_t> Groups() {
    std::map<std::string, int32_t> out;
    if (!doc_->WordTable) return out;
    // An entry is one occurrence, and the occurrences of a group lie side by side. Entries without
    // a count are passed over, so a group is listed from the entry that holds its total.
    for (const TWordTableEntry& e : doc_->WordTable->Entries)
      if (e.Count > 0) out[Narrow(e.Text)] = e.Count;
    return out;
  }
  // Rebuilds the paragraph's word list and returns either its single words or its phrases, in the
  // order of the list. Records and Texts run in parallel, so one index serves both.
  std::vector<std::string> Words(int32_t par, bool phrases) {
    BuildWordList(*doc_, par);
    const TParWordList& list = doc_->Par(par)->ProofingData().Words;
    std::vector<std::string> out;
    for (int32_t k = 0; k < list.Count(); ++k)
      if ((list.Records[static_cast<size_t>(k)].Phrase != 0) == phrases)
        out.push_back(Narrow(list.Texts[static_cast<size_t>(k)]));
    return out;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// ---- Editing time ----

uint32_t gTicks = 0;
// The clock handed to SetTickSource, in milliseconds; a test moves time on by changing gTicks.
uint32_t Ticks() {
  return gTicks;
}

// Writes down each stored time as one line of text. The day is reduced to whether it is positive,
// because its value depends on when the test runs.
class TTimeShell : public TFakeShell {
 public:
  void StoreEditingTime(const std::string& fileName, int32_t seconds, int32_t counter, int32_t day) override {
    Stored.push_back(fileName + " " + std::to_string(seconds) + " " + std::to_string(counter) + " " +
                     std::to_string(day > 0));
  }
  std::vector<std::string> Stored;
};

TEST_F(DocPassesTest, TickGapsBelowThirtySecondsCountAndLongerOnesCountOneSecond) {
  SetTickSource(&Ticks);
  gTicks = 5000;
  TickEditingTime(*doc_);  // the first tick: one second
  EXPECT_EQ(doc_->EditingTime, 1000);
  // A gap of 40 seconds is taken as a pause and adds one second, so the total goes from 1000 to
  // 2000 rather than to 42000.
  gTicks += 40000;
  TickEditingTime(*doc_);
  EXPECT_EQ(doc_->EditingTime, 2000);
  gTicks += 10000;
  TickEditingTime(*doc_);
  EXPECT_EQ(doc_->EditingTime, 12000);
  gTicks += 30000;  // the longest gap still counted
  TickEditingTime(*doc_);
  EXPECT_EQ(doc_->EditingTime, 42000);
  SetTickSource(nullptr);

  TTimeShell shell;
  IDocShell* previous = SetDocShell(&shell);
  // Milliseconds are rounded to the nearest second with halves going up: 42499 is stored as 42,
  // and 42500 below as 43.
  doc_->EditingTime = 42499;
  doc_->EditingCounter = 7;
  StoreEditingTime(*doc_);  // no file: nothing stored
  doc_->FileName = "/docs/a.rtf";
  StoreEditingTime(*doc_);
  doc_->EditingTime = 42500;
  StoreEditingTime(*doc_);
  // The earlier shell goes back before the local one is destroyed at the end of the test.
  SetDocShell(previous);
  EXPECT_EQ(shell.Stored, (std::vector<std::string>{"/docs/a.rtf 42 7 1", "/docs/a.rtf 43 7 1"}));
}

TEST_F(DocPassesTest, DominantLanguageCountsParagraphStartsOfTextAndNotes) {
  // Builds a paragraph that is in one language from its first character on.
  const auto lang = [](int32_t l, const char* text) {
    TStreamBuilder b;
    b.Attr(caLanguage, l).Run(text).Mark();
    return b;
  };
  // Ties go to the language met later scanning from the end, i.e. nearer the start.
  SetParagraphs(*doc_, {lang(1031, "a"), lang(1036, "b"), lang(1031, "c"), lang(1036, "d")}, {4, 0, 0, 0});
  EXPECT_EQ(DominantLanguage(*doc_), 1031);
  // A note paragraph counts; a header paragraph does not.
  SetParagraphs(*doc_, {lang(1031, "a"), lang(1036, "b"), lang(1036, "n"), lang(1031, "h"), lang(1031, "h")},
                {2, 1, 0, 2});
  // Main text and note give 1036 two paragraphs against one. If the two header paragraphs counted
  // as well, 1031 would win by three to two.
  EXPECT_EQ(DominantLanguage(*doc_), 1036);
}

// ---- Word lists ----

TEST_F(DocPassesTest, WordsJoinNumbersAndApostrophesAndTakeTheLexiconCase) {
  // The text mixes the cases: a point or colon between digits stays in the number, an apostrophe
  // stays inside a word but not at its edge, a hyphen separates words, a lone "&" is no word, and
  // "paris" takes its capital from the lexicon.
  Pars({"It's 3.14, 10:30 and dogs' 'tis paris & 2nd a-b"});
  EXPECT_EQ(Words(0, false), (std::vector<std::string>{"It's", "3.14", "10:30", "and", "dogs", "tis",
                                                       "Paris", "2nd", "a", "b"}));
  const TParWordList& list = doc_->Par(0)->ProofingData().Words;
  // Numbers and words that start with one are numeric; positions are the text's.
  EXPECT_TRUE(list.Records[1].Numeric);
  EXPECT_TRUE(list.Records[7].Numeric);
  EXPECT_FALSE(list.Records[0].Numeric);
  // Start is the first character and End is one past the last, so "3.14" covers offsets 5 to 8.
  EXPECT_EQ(list.Records[1].Start, 5);
  EXPECT_EQ(list.Records[1].End, 9);
  EXPECT_EQ(list.Records[4].End, 25);  // "dogs" without its apostrophe
  EXPECT_EQ(list.Records[5].Start, 28);  // "tis" after the leading apostrophe
  EXPECT_TRUE(doc_->Par(0)->Flags & pfWordListValid);
  // Typographic quotes count as the apostrophe.
  Pars({"dog\x92s"});
  // Byte 0x92 is the right single quote of code page 1252; the listed word has the plain
  // apostrophe in its place.
  EXPECT_EQ(Words(0, false), std::vector<std::string>{"dog's"});
}

TEST_F(DocPassesTest, FrenchApostrophesSeparateWords) {
  TStreamBuilder fr;
  fr.Attr(caLanguage, 1036).Run("l'homme").Attr(caLanguage, 1033).Run(" it's").Mark();
  SetParagraphs(*doc_, {fr}, {1, 0, 0, 0});
  EXPECT_EQ(Words(0, false), (std::vector<std::string>{"l", "homme", "it's"}));
  // The last argument is an offset, and the language there decides about the apostrophe: offset 1
  // lies in the French "l'homme", offset 10 in the English "it's". The character tested is the one
  // passed in, not the one in the text.
  EXPECT_TRUE(IsWordDelimiterAt(*doc_, 0, u'\'', 1));
  EXPECT_TRUE(IsWordDelimiterAt(*doc_, 0, 0x2019, 1));
  EXPECT_FALSE(IsWordDelimiterAt(*doc_, 0, u'\'', 10));
  EXPECT_TRUE(IsWordDelimiterAt(*doc_, 0, u' ', 10));
  EXPECT_FALSE(IsWordDelimiterAt(*doc_, 0, u'x', 1));
}

TEST_F(DocPassesTest, PhrasesStayInsideSentencesAndStopAtQuotesAndBrackets) {
  // A hyphenated pair is a phrase of its own and is not split by longer ones: "Big well-known" is
  // listed, "Big well" is not. "now" gives no phrase, because the quote before it and the full
  // stop after it cut it off.
  Pars({"He said \"go home\" now. Big well-known fact (x y)"});
  EXPECT_EQ(Words(0, true),
            (std::vector<std::string>{"He said", "go home", "Big well-known", "Big well-known fact",
                                      "well-known", "well-known fact", "x y"}));
  const TParWordList& list = doc_->Par(0)->ProofingData().Words;
  const auto it = std::find(list.Texts.begin(), list.Texts.end(), u"Big well-known");
  // Without a match the iterator would give an index past the end of Records.
  ASSERT_NE(it, list.Texts.end());
  // Sentences are numbered from 0, so the part after "now." is sentence 1.
  EXPECT_EQ(list.Records[static_cast<size_t>(it - list.Texts.begin())].Sentence, 1);
  // Sorted by text, then start.
  for (size_t k = 1; k < list.Sorted.size(); ++k)
    EXPECT_LE(list.Texts[static_cast<size_t>(list.Sorted[k - 1])], list.Texts[static_cast<size_t>(list.Sorted[k])]);
}

TEST_F(DocPassesTest, PhrasesJoinAtMostThirtyTwoWords) {
  std::string text;
  // Forty different words in one sentence leave the word limit as the one thing that can end a
  // phrase.
  for (int i = 0; i < 40; ++i) text += (i ? " w" : "w") + std::to_string(i);
  Pars({text});
  size_t longest = 0;
  // Words in a phrase are separated by single spaces, so their number is the spaces plus one.
  for (const std::string& p : Words(0, true))
    longest = std::max<size_t>(longest, static_cast<size_t>(std::count(p.begin(), p.end(), ' ') + 1));
  EXPECT_EQ(longest, static_cast<size_t>(kMaxPhraseWords));
}

// ---- Word frequencies ----

TEST_F(DocPassesTest, FrequenciesKeepRepeatedPhrasesOnly) {
  Pars({"the cat saw a big red ball.", "The cat saw a big red ball.", "One big red kite.",
        "A red apple."});
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  const auto g = Groups();
  const auto has = [&g](const char* t) { return g.count(t) != 0; };
  // Words stay whatever their count.
  EXPECT_EQ(g.at("cat"), 2);
  EXPECT_EQ(g.at("apple"), 1);
  // A phrase met once is never listed.
  EXPECT_FALSE(has("red apple"));
  // English: a phrase beginning with "the" goes, the rest of it stays when repeated.
  EXPECT_FALSE(has("the cat"));
  // A longer phrase that begins with "the" is dropped as well, although it occurs twice when case
  // is ignored.
  EXPECT_FALSE(has("the cat saw"));
  EXPECT_EQ(g.at("cat saw a big red ball"), 2);
  // Ending with "a", or "to" and one word: gone.
  EXPECT_FALSE(has("cat saw a"));
  // Inside a longer repeated phrase at each occurrence: gone; met elsewhere too: kept.
  EXPECT_FALSE(has("big red ball"));
  // Both occurrences of "saw a big" lie inside "cat saw a big red ball", which has the same count
  // of 2, so the shorter phrase adds nothing.
  EXPECT_FALSE(has("saw a big"));
  // The third occurrence, in "One big red kite", lies outside the longer phrase, and that keeps
  // "big red" in the table.
  EXPECT_EQ(g.at("big red"), 3);
  // The low ten bits of a language identifier are the primary language: 1033 & 0x3FF is 9, English
  // in any region.
  EXPECT_EQ(doc_->TableLanguage & 0x3FF, 9);
  // Each group's occurrences in paragraph and position order.
  const int32_t first = doc_->WordTable->FindGroup(u"big red");
  ASSERT_GE(first, 0);
  // The three occurrences are in three different paragraphs, so the paragraph number must rise
  // strictly from entry to entry.
  for (int32_t k = 1; k < 3; ++k)
    EXPECT_GT(doc_->WordTable->Entries[static_cast<size_t>(first + k)].Record.Par,
              doc_->WordTable->Entries[static_cast<size_t>(first + k - 1)].Record.Par);
}

TEST_F(DocPassesTest, NonEnglishTextKeepsFillerPhrases) {
  const auto german = [](const char* text) {
    TStreamBuilder b;
    b.Attr(caLanguage, 1031).Run(text).Mark();
    return b;
  };
  // The same words would be dropped in English text for beginning with "the"; in German text that
  // rule does not apply.
  SetParagraphs(*doc_, {german("the cat"), german("the cat")}, {2, 0, 0, 0});
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  EXPECT_EQ(Groups().at("the cat"), 2);
}

TEST_F(DocPassesTest, SecondCallWithoutAnEditDoesNoWork) {
  Pars({"alpha beta gamma", "alpha beta"});
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  ASSERT_EQ(stand_.Shell.Progress.size(), 1u);
  EXPECT_EQ(stand_.Shell.Progress[0], std::string(kWordFrequenciesProgress) + " /400");
  const TWordTable* table = doc_->WordTable.get();
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  // Neither a second progress display nor a new table may appear: the result of the first call is
  // still valid.
  EXPECT_EQ(stand_.Shell.Progress.size(), 1u);
  EXPECT_EQ(doc_->WordTable.get(), table);
  EXPECT_EQ(Groups().at("alpha beta"), 2);

  // An edit (a new operation in the history) makes the next call rebuild.
  auto* op = new TOperation(*doc_, 23);
  // The operation is opened, records the new text, is closed, has its post actions applied and is
  // then committed, which lets Undo take it back further down.
  doc_->BeginOperation(op);
  SetTextRecorded(*doc_, 1, "delta");
  doc_->EndOperation();
  doc_->ApplyPostActions();
  doc_->CommitOperation(op);
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  EXPECT_EQ(stand_.Shell.Progress.size(), 2u);
  // With paragraph 1 now "delta", "alpha beta" occurs once, and a phrase met once is not listed.
  EXPECT_EQ(Groups().count("alpha beta"), 0u);
  EXPECT_EQ(Groups().at("delta"), 1);
  // Undo changes the redo serial: rebuilt again.
  doc_->Undo(true);
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  EXPECT_EQ(stand_.Shell.Progress.size(), 3u);
  EXPECT_EQ(Groups().at("alpha beta"), 2);
}

TEST_F(DocPassesTest, CancellingFreesTheTable) {
  std::vector<std::string> texts(120, "some words here");
  Pars(texts);
  // The request is already pending when the call starts, so the pass has to notice it during its
  // own work.
  CommandManager().AddFlags(cmfCancelRequested);
  EXPECT_FALSE(ComputeWordFrequencies(*doc_));
  // No half-filled table is left behind that a later call could take for a finished one.
  EXPECT_EQ(doc_->WordTable, nullptr);
  EXPECT_FALSE(CommandManager().HasFlag(cmfCancelRequested));  // consumed
  EXPECT_FALSE(stand_.Shell.Showing);
  // The next call runs to the end.
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  EXPECT_EQ(Groups().at("some words here"), 120);
}

TEST_F(DocPassesTest, ExclusionListComesFromTheStoredLanguageData) {
  TOptionsHolderData& data = OptionsHolder().Data();
  // These are copies of data shared by the whole process; the test replaces the originals and
  // writes the copies back at its end.
  const auto savedLanguages = data.OverusedLanguages;
  const auto savedBlock = data.LangCustomData;
  const bool savedParsed = data.LangCustomDataParsed;
  TOverusedLangData english;
  english.LangId = 9;
  english.Lists[3] = {"very"};
  // Tells whether the first entry with this text is marked as excluded. A missing word is reported
  // as a failure, since a plain false would let the EXPECT_FALSE checks pass for a word that is
  // not there.
  const auto marked = [this](const char* text) {
    for (const TWordTableEntry& e : doc_->WordTable->Entries)
      if (Narrow(e.Text) == text) return e.Record.Excluded != 0;
    ADD_FAILURE() << text << " not in the table";
    return false;
  };
  Pars({"very good", "Very good"});

  // The raw block is parsed on first use; the words on the list are marked, not removed.
  data.OverusedLanguages.clear();
  data.LangCustomData = BuildLangCustomData({english});
  // Clearing the flag makes the next call read the raw block again instead of the lists already
  // parsed.
  data.LangCustomDataParsed = false;
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  EXPECT_TRUE(data.LangCustomDataParsed);
  EXPECT_TRUE(marked("very"));
  // The list holds "very" in lower case, so the match ignores case.
  EXPECT_TRUE(marked("Very"));
  EXPECT_FALSE(marked("good"));

  // A damaged block gives no list and stays as it was read.
  FreeWordTable(*doc_);
  // The table is freed first because the text has not changed: with the old table in place, the
  // next call would do no work and keep the earlier marks.
  data.OverusedLanguages.clear();
  data.LangCustomData = {1, 2, 3};
  data.LangCustomDataParsed = false;
  ASSERT_TRUE(ComputeWordFrequencies(*doc_));
  // The flag stays off when parsing fails, and the bytes are left untouched.
  EXPECT_FALSE(data.LangCustomDataParsed);
  EXPECT_EQ(data.LangCustomData, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(marked("very"));
  data.OverusedLanguages = savedLanguages;
  data.LangCustomData = savedBlock;
  data.LangCustomDataParsed = savedParsed;
}

// ---- Similar formatting ----

std::string RangesText(const TCompoundFragment& f) {
  // Writes each range as paragraph,offset-paragraph,offset with spaces between, so that a whole
  // selection can be compared as one string.
  std::string s;
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TDocRange& r = f.Range(i);
    s += (i ? " " : "") + std::to_string(r.Start.Par) + "," + std::to_string(r.Start.Offset) + "-" +
         std::to_string(r.End.Par) + "," + std::to_string(r.End.Offset);
  }
  return s;
}

TEST_F(DocPassesTest, SimilarFormattingSelectsTheRunsOfTheCaretsFormat) {
  // "aa" bold 12 pt, "bb" 10 pt, "cc" bold 12 pt; "dd" bold 10 pt, "ee" bold 12 pt.
  TStreamBuilder a;
  // Sizes are in half-points, so 24 is 12 pt and 20 is 10 pt.
  a.Attr(caBold, 1).Attr(caSize, 24).Run("aa").Attr(caBold, 0).Attr(caSize, 20).Run("bb");
  a.Attr(caBold, 1).Attr(caSize, 24).Run("cc").Mark();
  TStreamBuilder b;
  b.Attr(caBold, 1).Attr(caSize, 20).Run("dd").Attr(caSize, 24).Run("ee").Mark();
  SetParagraphs(*doc_, {a, b}, {2, 0, 0, 0});
  // The caret stands inside "aa", so bold at 12 pt is the format to look for. "dd" is bold too,
  // but its size differs and it must stay out.
  doc_->Caret = DocPosAt(0, 1);
  EXPECT_TRUE(SelectSimilarFormatting(*doc_, true, false));
  // The run of "cc" takes its paragraph's mark.
  EXPECT_EQ(RangesText(*doc_->Selection), "0,0-0,2 0,4-0,7 1,2-1,5");
  // The caret goes to the start of the first range found.
  EXPECT_TRUE(SameDocPos(doc_->Caret, DocPosAt(0, 0)));
  ASSERT_EQ(stand_.Shell.Messages.size(), 1u);
  EXPECT_EQ(stand_.Shell.Messages[0], "3 similarly formatted fragment(s) found.");

  // The runs are kept for the panel; a run across a paragraph mark is one range.
  const TCompoundFragment* bold = RevealedRuns(*doc_, rkCharacter, RevealedKey(caBold, 1));
  ASSERT_NE(bold, nullptr);
  // By bold alone, "cc", its mark, "dd" and "ee" are one unbroken run, though the sizes differ;
  // the selection above had to match both.
  EXPECT_EQ(RangesText(*bold), "0,0-0,2 0,4-1,5");
}

TEST_F(DocPassesTest, NothingSimilarShowsTheMessageAndKeepsTheSelection) {
  TStreamBuilder a;
  a.Run("plain ").Attr(caItalic, 1).Run("only").Attr(caItalic, 0).Run(" text").Mark();
  SetParagraphs(*doc_, {a}, {1, 0, 0, 0});
  // The selection covers the one italic run, offsets 6 to 10, so the search finds nothing beyond
  // it.
  doc_->Selection->SetSingle(0, 6, 0, 10);
  doc_->Caret = DocPosAt(0, 10);
  EXPECT_FALSE(SelectSimilarFormatting(*doc_, true, false));
  EXPECT_TRUE(DocRangesEqual(doc_->Selection->Range(0), TDocRange{DocPosAt(0, 6), DocPosAt(0, 10)}));
  ASSERT_EQ(stand_.Shell.Messages.size(), 1u);
  EXPECT_EQ(stand_.Shell.Messages[0],
            "The document contains no fragments formatted similarly to the current selection.");
}

TEST_F(DocPassesTest, ParagraphRunsMatchIndentsWithTheirFirstLine) {
  Pars({"one", "two", "three", "four"});
  doc_->Par(0)->Format[paLeftIndent] = 720;
  doc_->Par(1)->Format[paLeftIndent] = 720;
  // This paragraph has the same left indent as the others but a hanging first line, so it must not
  // match paragraph 0.
  doc_->Par(1)->Format[paFirstIndent] = -360;
  doc_->Par(2)->Format[paLeftIndent] = 720;
  doc_->Caret = DocPosAt(0, 1);
  EXPECT_TRUE(SelectSimilarFormatting(*doc_, false, true));
  // Paragraphs 0 and 2 share the pair; their ranges stop before the marks.
  ASSERT_EQ(doc_->Selection->Count(), 2);
  EXPECT_EQ(doc_->Selection->Range(1).Start.Par, 2);
  // The special characters and the collected fragment are there for the panel.
  TCompoundFragment part;
  // The collected part ends inside paragraph 1, so the run with the hanging indent is still
  // included for the last check.
  part.SetSingle(0, 0, 1, 2);
  CollectSimilarFormatting(*doc_, part);
  EXPECT_TRUE(doc_->PreviewFragments[0]->Equals(part));
  // The key for a left indent carries the first-line indent as its second value; 720 with -360
  // finds paragraph 1 alone.
  EXPECT_EQ(RevealedRuns(*doc_, rkParagraph, RevealedKey(paLeftIndent, 720, -360))->Count(), 1);
}

TEST_F(DocPassesTest, SpecialCharactersAreCollectedByCode) {
  TStreamBuilder a;
  a.Run("a").Special(pcTab).Run("b").Special(pcTab).Special(pcNbSpace).Mark();
  SetParagraphs(*doc_, {a}, {1, 0, 0, 0});
  TCompoundFragment all;
  // The paragraph is five characters, "a", tab, "b", tab and the no-break space, plus its mark,
  // which makes 6 the end. The tabs are at offsets 1 and 3.
  all.SetSingle(0, 0, 0, 6);
  CollectSimilarFormatting(*doc_, all);
  const TCompoundFragment* tabs = RevealedRuns(*doc_, rkSpecial, RevealedKey(pcTab, 0));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->Count(), 2);
  EXPECT_TRUE(SameDocPos(tabs->Range(1).Start, DocPosAt(0, 3)));
  EXPECT_NE(RevealedRuns(*doc_, rkSpecial, RevealedKey(pcNbSpace, 0)), nullptr);
}

// ---- Search origin and fragment preview ----

TEST_F(DocPassesTest, FindOriginTakesTheCaretOnlyWhenUnset) {
  Pars({"some text"});
  // A paragraph number of kMixed marks the origin as unset.
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Par, kMixed);  // unset at creation
  doc_->Caret = DocPosAt(0, 3);
  SetFindOriginFromCaret(*doc_);
  EXPECT_TRUE(DocRangesEqual(doc_->SearchOrigin->Range(0), TDocRange{DocPosAt(0, 3), DocPosAt(0, 3)}));
  doc_->Caret = DocPosAt(0, 7);
  // The origin is already set, so this call leaves it at offset 3; it takes the caret again only
  // after ResetFindOrigin.
  SetFindOriginFromCaret(*doc_);
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Offset, 3);
  ResetFindOrigin(*doc_);
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Par, kMixed);
  SetFindOriginFromCaret(*doc_);
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Offset, 7);
}

// A command manager with one switch, command 6000, whose state reads 3 when on and 1 when off.
// Each run is recorded, with "guarded" added if dfPreviewToggle was set on the document at that
// moment. Doc must be set before a command is executed, because it is read without a check.
class TToggleManager : public ICommandManager {
 public:
  uint32_t CommandState(int32_t command) const override { return command == 6000 && On ? 3 : 1; }
  void ExecuteCommand(int32_t command) override {
    Runs.push_back(std::to_string(command) + (Doc->Flag(dfPreviewToggle) ? " guarded" : ""));
    if (command == 6000) On = !On;
  }
  bool On = false;
  TDoc* Doc = nullptr;
  std::vector<std::string> Runs;
};

TEST_F(DocPassesTest, FragmentPreviewShowsStepsAndRestores) {
  Pars({"first line", "second line"});
  TToggleManager manager;
  manager.Doc = doc_.get();
  ICommandManager* previous = SetCommandManager(&manager);
  doc_->Selection->SetSingle(0, 1, 0, 3);
  doc_->Caret = DocPosAt(0, 3);
  TDocRange target{DocPosAt(1, 0), DocPosAt(1, 6)};
  BeginFragmentPreview(*doc_, target, true);
  // Beginning only arms the preview: selection, caret and switch change with the first step.
  EXPECT_EQ(doc_->PreviewState, 1);
  EXPECT_FALSE(doc_->Flag(dfFragmentPreview));
  FragmentPreviewStep(*doc_);
  EXPECT_EQ(doc_->PreviewState, 2);
  EXPECT_TRUE(doc_->Flag(dfFragmentPreview));
  EXPECT_TRUE(DocRangesEqual(doc_->Selection->Range(0), target));
  EXPECT_TRUE(SameDocPos(doc_->Caret, DocPosAt(1, 0)));
  // The switch was off and the preview wants it on, so the first step runs the command once, under
  // the guard flag.
  EXPECT_EQ(manager.Runs, std::vector<std::string>{"6000 guarded"});
  // After state 2 the steps run through 3, 4, 5 and 6 and then return to 2, not to 1, so the
  // target is not shown anew.
  for (int s : {3, 4, 5, 6, 2}) {
    FragmentPreviewStep(*doc_);
    EXPECT_EQ(doc_->PreviewState, s);
  }
  // The same fragment again changes nothing; cancelling restores everything.
  BeginFragmentPreview(*doc_, target, true);
  // A restart would have set the state back to 1.
  EXPECT_EQ(doc_->PreviewState, 2);
  CancelFragmentPreview(*doc_);
  EXPECT_EQ(doc_->PreviewState, 0);
  EXPECT_FALSE(doc_->Flag(dfFragmentPreview));
  EXPECT_TRUE(DocRangesEqual(doc_->Selection->Range(0), TDocRange{DocPosAt(0, 1), DocPosAt(0, 3)}));
  EXPECT_TRUE(SameDocPos(doc_->Caret, DocPosAt(0, 3)));
  // Cancelling runs the command a second time, again guarded, because the preview had turned the
  // switch on.
  EXPECT_EQ(manager.Runs, (std::vector<std::string>{"6000 guarded", "6000 guarded"}));
  EXPECT_FALSE(manager.On);

  // Accepting with the caret to the start keeps the previewed place, collapsed.
  BeginFragmentPreview(*doc_, target, false);
  FragmentPreviewStep(*doc_);
  // The argument asks for the caret at the start of the fragment; accepting leaves it there
  // instead of returning to the place saved at the beginning.
  AcceptFragmentPreview(*doc_, true);
  EXPECT_EQ(doc_->PreviewState, 0);
  EXPECT_FALSE(doc_->HasSelection());
  EXPECT_TRUE(SameDocPos(doc_->Caret, DocPosAt(1, 0)));
  EXPECT_EQ(manager.Runs.size(), 2u);  // the toggle was not wanted
  // The manager is a local object, so the earlier one goes back before it is destroyed.
  SetCommandManager(previous);
}

}  // namespace
}  // namespace qv::test
