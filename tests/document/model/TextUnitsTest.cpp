/*
 * Checks how a document's text is cut into words, addresses, sentences and number labels, and how
 * stored characters turn into plain text under different flags. The fixture puts its own text
 * options in force, fills the document from a list of strings and asks for the unit at an offset;
 * the answer is a run or range that is then read out as text. Loading a text replaces the one
 * before, so a test can use several samples in turn. The last test needs no document and checks
 * path recognition and two orderings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/TextOptions.h"

namespace qv {
namespace {

using test::SetParagraphs;
using test::TextPar;
using test::TStandIns;
using test::TStreamBuilder;

class TOptions : public TDefaultTextOptions {
 public:
  bool TreatUrlsAsWords() const override { return Urls; }
  // The word is compared with its full stop included. "e.g." gets false here, so in the sentence
  // test it is not this list that keeps it from ending a sentence.
  bool IsAbbreviation(uint32_t, const std::string& word) const override { return word == "Mr."; }
  bool Urls = true;
};

class TextUnitsTest : public ::testing::Test {
 protected:
  // The options go in before doc_ is built and come out in the destructor body, so options_ is no
  // longer in force when the members are destroyed.
  TextUnitsTest() : previous_(SetTextOptions(&options_)) {}
  ~TextUnitsTest() override { SetTextOptions(previous_); }

  void Text(const std::vector<std::string>& pars) {
    std::vector<TStreamBuilder> b;
    for (const auto& p : pars) b.push_back(TextPar(p));
    // The first of the four counts takes all paragraphs; the other three stay empty.
    SetParagraphs(doc_, b, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  }
  TDocPos At(int32_t par, int32_t offset) {
    TDocPos p;
    MakeDocPos(par, offset, p);
    return p;
  }
  std::string Word(int32_t offset) { return doc_.RunText(doc_.WordAt(At(0, offset))); }
  std::string Sentence(int32_t offset) { return doc_.RangeText(doc_.SentenceAt(At(0, offset))); }

  TStandIns standIns_;
  TOptions options_;
  const ITextOptions* previous_;
  TDoc doc_{true};
};

TEST_F(TextUnitsTest, NextAndPreviousWordStarts) {
  // The comma is at 4, "next" at 6, "x" at 11 and the paragraph mark at 12. Punctuation is a stop
  // of its own, while blanks are passed over.
  Text({"word, next x", "second"});
  const struct {
    int32_t from, next, prev;
  } cases[] = {
      {1, 4, 0},   // inside a word: to the comma; back to its start
      {4, 6, 0},   // from the comma to the next word; back to the word before
      {6, 11, 4},  // back from a word start to the comma
      {8, 11, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc_.NextWordStart(At(0, c.from)).Offset, c.next) << c.from;
    EXPECT_EQ(doc_.PrevWordStart(At(0, c.from)).Offset, c.prev) << c.from;
  }
  // The last word goes on to the next paragraph, and back from there to the mark.
  const TDocPos next = doc_.NextWordStart(At(0, 11));
  EXPECT_EQ(next.Par, 1);
  EXPECT_EQ(next.Offset, 0);
  const TDocPos back = doc_.PrevWordStart(At(1, 0));
  EXPECT_EQ(back.Par, 0);
  EXPECT_EQ(back.Offset, 12);
  // The start of the range and its end stay.
  EXPECT_EQ(doc_.PrevWordStart(At(0, 0)).Offset, 0);
  // Offset 6 is the mark of "second", the last place in the text, so there is nowhere further to
  // go.
  EXPECT_EQ(doc_.NextWordStart(At(1, 6)).Offset, 6);
}

TEST_F(TextUnitsTest, WordsAndAddresses) {
  // The address covers 4 to 18 and its closing full stop is at 19; "f.txt" covers 36 to 40,
  // "x.doc" 45 to 49 and "3.14" 51 to 54.
  Text({"see www.example.com. now and C:\\dir\\f.txt or x.doc 3.14"});
  EXPECT_EQ(Word(10), "www.example.com");  // the full stop after it is not part of it
  EXPECT_EQ(Word(0), "see");
  EXPECT_EQ(Word(3), "see");  // at the blank after a word
  EXPECT_EQ(doc_.RunText(doc_.UrlAt(At(0, 1))), "");
  EXPECT_EQ(doc_.RunText(doc_.UrlAt(At(0, 53))), "");  // "3.14" is no address
  EXPECT_EQ(doc_.NextWordStart(At(0, 6)).Offset, 19);  // past the address, to its full stop
  EXPECT_EQ(doc_.PrevWordStart(At(0, 12)).Offset, 4);
  EXPECT_EQ(doc_.RunText(doc_.PathAt(At(0, 37))), "f.txt");  // colons and backslashes break names
  // Offset 33 is inside "dir", which has no file extension and is cut off from the rest by the
  // backslashes.
  EXPECT_EQ(doc_.RunText(doc_.PathAt(At(0, 33))), "");
  EXPECT_EQ(doc_.RunText(doc_.TokenAt(At(0, 46))), "x.doc");
  EXPECT_EQ(doc_.RunText(doc_.TokenAt(At(0, 22))), "now");
  // The option is looked up again at each call, so the same text now gives only the part between
  // two dots.
  options_.Urls = false;
  EXPECT_EQ(Word(10), "example");
}

TEST_F(TextUnitsTest, Sentences) {
  Text({"e.g. this one. Stop. Next \"Quoted.\" Then Mr. Smith came."});
  EXPECT_FALSE(doc_.IsSentenceStart(At(0, 5)));   // after "e.g."
  EXPECT_TRUE(doc_.IsSentenceStart(At(0, 15)));   // "Stop"
  EXPECT_TRUE(doc_.IsSentenceStart(At(0, 21)));   // "Next"
  EXPECT_FALSE(doc_.IsSentenceStart(At(0, 46)));  // after the abbreviation "Mr."
  // The sentence runs across the full stops of "e.g." and ends with its own full stop, without the
  // blank behind it.
  EXPECT_EQ(Sentence(6), "e.g. this one.");
  EXPECT_EQ(Sentence(16), "Stop.");
  EXPECT_EQ(Sentence(47), "Then Mr. Smith came.");
  Text({"1. Item one. More", "Wait... there", "A b"});
  // The full stop after the leading number does not end a sentence, so the label stays with the
  // item's text.
  EXPECT_EQ(Sentence(4), "1. Item one.");
  EXPECT_EQ(doc_.RangeText(doc_.SentenceAt(At(1, 9))), "Wait... there");
  EXPECT_EQ(doc_.RangeText(doc_.SentenceAt(At(2, 0))), "A b");
}

TEST_F(TextUnitsTest, NumberBeforePunctuation) {
  Text({"iv) x", "12. y", "ab. z", "q 7. w"});
  const struct {
    int32_t par, length;
    // A label needs a number, arabic or roman, with punctuation directly behind the run: "ab" is
    // no number, and "q" is followed by a blank.
    bool label;
  } cases[] = {{0, 2, true}, {1, 2, true}, {2, 2, false}, {3, 1, false}};
  for (const auto& c : cases) {
    TDocRun run{At(c.par, 0), c.length};
    EXPECT_EQ(doc_.IsNumberBeforePunctuation(run, doc_.RunText(run)), c.label) << c.par;
  }
}

TEST_F(TextUnitsTest, RunTextAndParagraphText) {
  TStreamBuilder b;
  // Every item takes one position whatever text it yields: the line break is at 5, "z" at 8 and
  // the mark at 9, so the paragraph's length is 10.
  b.Run("a")
      .Special(pcTab)
      .Special(pcEmDash)
      .Special(pcOptHyphen)
      .Special(pcNbSpace)
      .Special(pcLineBreak)
      .Utf16(u'\u263A')
      .Special(pcEnSpace)
      .Run("z")
      .Mark();
  SetParagraphs(doc_, {b, TextPar("next")}, {2, 0, 0, 0});
  TDocRun all{At(0, 0), doc_.Par(0)->Length()};
  // The ten positions give seven bytes. The em dash is the single byte 0x97, and the paragraph
  // mark adds nothing.
  EXPECT_EQ(doc_.RunText(all), "a \x97   z");
  const struct {
    uint32_t flags;
    // The optional hyphen yields nothing in any of these rows. Placeholders take precedence over
    // blanks for the tab and the line break, and with both flags the closing mark disappears
    // instead of becoming a blank.
    std::u16string text;
  } cases[] = {
      {0, u"a\t\u2014 \r\n\u263A\u2002z\r\n"},
      {tfBreaksAsBlanks | tfNbSpace, u"a \u2014\u00A0 \u263A z "},
      {tfPatternCodes, u"a^t^+ ^l\u263A\u2002z^p"},
      {tfPlaceholders, u"a<tab character>\u2014 <line break>\u263A\u2002z\r\n"},
      {tfPlaceholders | tfBreaksAsBlanks, u"a<tab character>\u2014 <line break>\u263A z"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_.RunTextW(all, c.flags), c.text) << c.flags;
  TDocRange range;
  MakeDocRange(0, 8, 1, 2, range);
  EXPECT_EQ(doc_.RangeTextW(range, 0), u"z\r\nne");
  // The wide text crosses into the next paragraph, but the byte text of the same range stops
  // before the first mark.
  EXPECT_EQ(doc_.RangeText(range), "z");
  EXPECT_EQ(doc_.ParagraphTextW(0), u"a -   \u263A z");
}

TEST_F(TextUnitsTest, TableMarksAndCharAt) {
  TStreamBuilder cell;
  cell.Run("c").Tag(tcCellEnd, 0, pcCellEnd);
  TStreamBuilder row;
  row.Tag(tcRowEnd, 0, pcRowEnd);
  SetParagraphs(doc_, {cell, cell, row}, {3, 0, 0, 0});
  TDocRun c0{At(0, 0), 2};
  EXPECT_EQ(doc_.RunTextW(c0, 0), u"c\r\n");
  // With the flag a cell's end becomes a tab, except in the last cell of the row, where the line
  // break stays. The row end itself gives no text either way.
  doc_.SetFlag(dfCellEndsAsTabs, true);
  EXPECT_EQ(doc_.RunTextW(c0, 0), u"c\t");
  TDocRun c1{At(1, 0), 2};
  EXPECT_EQ(doc_.RunTextW(c1, 0), u"c\r\n");  // the next paragraph ends the row
  EXPECT_EQ(doc_.RunTextW(TDocRun{At(2, 0), 1}, 0), u"");
  EXPECT_EQ(doc_.CharAt(0, 0), u'c');
  EXPECT_EQ(doc_.CharAt(0, 1), char16_t{pcCellEnd});
}

TEST(TextUnitsFreeTest, PathsAndOrderings) {
  const struct {
    const char* text;
    // The extension is matched without regard to case and must be a known one. Exactly two leading
    // backslashes make a network path; three do not.
    bool path;
  } cases[] = {{"C:", true},       {"C:\\x", true},     {"\\\\srv\\share\\a", true},
               {"note.TXT", true}, {"note.xyz", false}, {"plain", false},
               {"a.", false},      {"\\\\\\x", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPathText(c.text), c.path) << c.text;

  EXPECT_LT(CompareIndexEntries(u"apple", u"apple:pie"), 0);  // an entry before its sub-entries
  EXPECT_LT(CompareIndexEntries(u"apple:b", u"apple:c"), 0);
  EXPECT_EQ(CompareIndexEntries(u"a:b", u"a:b"), 0);
  EXPECT_GT(CompareIndexEntries(u"b", u"a:z"), 0);
  // The first bytes alone would put a behind b (2 against 1), so the expected order shows that the
  // second byte weighs more.
  const uint8_t a[] = {2, 0, 0, 0}, b[] = {1, 1, 0, 0};
  EXPECT_LT(CompareFontTableEntries(a, b), 0);
}

}  // namespace
}  // namespace qv
