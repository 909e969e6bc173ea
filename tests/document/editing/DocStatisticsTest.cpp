/*
 * Checks the document statistics on small documents built in memory: the counts that
 * ComputeStatistics returns, and the caption and text that StatisticsMessage and ShowStatistics
 * make of them. The fixture installs a layout that derives page and line from paragraph and
 * offset, so expected pages and lines can be worked out by hand. A test fills the document, may
 * set a selection or push a flag, then counts. Layout and sounds are swapped in through global
 * setters that return the previous object, which has to be put back before the replacement dies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "document/DocBuilder.h"
#include "document/editing/DocStatistics.h"
#include "document/editing/EditStandIns.h"
#include "foundation/DateTime.h"
#include "foundation/EventSounds.h"

namespace qv::test {
namespace {

// Two paragraphs a page; lines are ten positions long.
class TStatsLayout : public TPagingLayout {
 public:
  void LocatePosition(TDoc&, TDocPos& pos) override {
    pos.Page = pos.Par / 2;
    pos.Line = pos.Offset / 10;
  }
};

class TSoundRecorder : public IEventSounds {
 public:
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;
};

class DocStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constructor of stand_ has already installed its own layout; this one replaces it and
    // keeps the former for TearDown.
    previousLayout_ = SetDocLayout(&layout_);
    doc_ = std::make_unique<TDoc>(false);
  }
  void TearDown() override {
    // The document goes first, while the layout it was used with is still installed. The swap back
    // then runs before layout_ is destroyed and before stand_ restores what it had found.
    doc_.reset();
    SetDocLayout(previousLayout_);
  }
  void Pars(const std::vector<std::string>& texts) {
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*doc_);
  }
  TDocStatistics Count(bool progress = false) {
    TDocStatistics s;
    ComputeStatistics(*doc_, progress, s);
    return s;
  }
  void Select(const std::vector<TDocRange>& ranges) {
    doc_->Selection->SetCount(static_cast<int32_t>(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) doc_->Selection->Range(static_cast<int32_t>(i)) = ranges[i];
  }
  // Start and end are given as paragraph and offset. The end is exclusive: R(0, 0, 0, 3) covers
  // offsets 0 to 2.
  static TDocRange R(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    return {DocPosAt(sp, so), DocPosAt(ep, eo)};
  }

  // Declared first, so it is constructed before and destroyed after the other members, the
  // document included.
  TEditStandIns stand_;
  TStatsLayout layout_;
  IDocLayout* previousLayout_ = nullptr;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(DocStatisticsTest, SelectionsCountWordsOnceAndCharactersByKind) {
  TDocBuilder b;
  b.Par("a b hello world");
  b.Par().Text("a").Tab().Text("b").Char(pcNbSpace).Text("c").End();
  b.Build(*doc_);
  struct Case {
    std::vector<TDocRange> ranges;
    int32_t words, with, without;
  };
  // Expected values are words, characters with spaces, characters without. In paragraph 0 "hello"
  // starts at offset 4 and "world" at 10, so the second case takes "he" and "lo": four characters,
  // yet one word.
  const Case cases[] = {
      {{R(0, 0, 0, 3)}, 2, 3, 2},                // "a b"
      {{R(0, 4, 0, 6), R(0, 7, 0, 9)}, 1, 4, 4},  // two ranges inside "hello"
      {{R(0, 5, 0, 7)}, 1, 2, 2},                 // a word that starts before the range
      {{R(1, 0, 1, 5)}, 3, 4, 3},                 // a tab counts nothing, a no-break space with spaces
      {{R(0, 12, 1, 1)}, 2, 4, 4},                // "rld" and the mark, then "a"
      {{R(0, 12, 1, 0)}, 1, 3, 3},                // ends at offset 0: nothing of paragraph 1
  };
  for (const Case& c : cases) {
    Select(c.ranges);
    const TDocStatistics s = Count();
    EXPECT_EQ(s.Words, c.words) << c.ranges[0].Start.Offset;
    EXPECT_EQ(s.CharsWithSpaces, c.with) << c.ranges[0].Start.Offset;
    EXPECT_EQ(s.CharsWithoutSpaces, c.without) << c.ranges[0].Start.Offset;
  }
}

TEST_F(DocStatisticsTest, WholeDocumentCountsNotesButNotHeaders) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("Body text here");
  b.Note(p, "foot words");
  b.Note(p, "end note words", true);
  p.Text(". More.").End();
  b.Par("Second paragraph goes on for a while.");
  b.Build(*doc_);
  // A header paragraph after the notes: never counted.
  TPar* header = GetPar(doc_.get());
  TextPar("header words").Into(*header);
  // The header is added by hand behind the built paragraphs, so its story count and index must be
  // set here too. The index is read after the addition, when the last position is the header's
  // own.
  doc_->Paragraphs.Add(header);
  doc_->StoryCounts[3] = 1;
  header->Index = doc_->ParCount() - 1;

  const TDocStatistics s = Count();
  // Body paragraph 0, body paragraph 1, the footnote, the endnote. The note references add no
  // words.
  EXPECT_EQ(s.Words, 4 + 7 + 2 + 3);
  EXPECT_EQ(s.Footnotes, 1);
  EXPECT_EQ(s.Endnotes, 1);
  EXPECT_EQ(s.Paragraphs, 4);
  // Two in paragraph 0, one in paragraph 1 and one for each note, although the note texts have no
  // full stop.
  EXPECT_EQ(s.Sentences, 5);
  // The header has index 4 and would fall on page 2, so counting it would give three pages.
  EXPECT_EQ(s.Pages, 2);  // paragraphs 0-3 on pages 0 and 1
  // Paragraph 0 is 24 positions long (3 lines), 1 is 38 (4), each note text line 1 or 2.
  EXPECT_EQ(s.Lines, 3 + 4 + 2 + 2);
  EXPECT_EQ(s.Pictures, 0);
}

TEST_F(DocStatisticsTest, TablesCountOnceAndRowEndsAreSkipped) {
  TDocBuilder b;
  b.Par("before");
  b.Row(0, {1000, 2000});
  b.Row(0, {1000, 2000});
  b.Par("after");
  b.Build(*doc_);
  const TDocStatistics s = Count();
  // Two adjoining rows make one table.
  EXPECT_EQ(s.Tables, 1);
  EXPECT_EQ(s.Paragraphs, 2 + 4);  // the cells, not the two row ends
  // "before", "after" and one word from each of the four cells.
  EXPECT_EQ(s.Words, 6);
}

TEST_F(DocStatisticsTest, QuickModesSkipWhatTheirCallersDoNotNeed) {
  Pars({"one two. three", "four"});
  // The flag holds just for this count and is popped before the next mode is tried.
  doc_->PushFlagOn(dfStatsNoCollect);
  TDocStatistics s = Count();
  doc_->PopFlag();
  EXPECT_EQ(s.Words, 4);
  EXPECT_EQ(s.CharsWithSpaces, 14 + 4);
  // Counts are not negative, so a zero sum means that each of them is zero.
  EXPECT_EQ(s.Paragraphs + s.Lines + s.Sentences + s.Pages, 0);
  EXPECT_TRUE(stand_.Layout.Requests.empty());  // no pagination

  doc_->PushFlagOn(dfInfoFieldsRefresh);
  s = Count();
  doc_->PopFlag();
  EXPECT_EQ(s.Words, 4);
  // Unlike the first mode, this one still needs pages; paragraphs 0 and 1 share page 0.
  EXPECT_EQ(s.Pages, 1);
  EXPECT_EQ(s.Paragraphs + s.Lines + s.Sentences, 0);

  s = Count(true);
  EXPECT_EQ(s.Sentences, 3);
  EXPECT_EQ(stand_.Shell.Progress, std::vector<std::string>{"Preparing statistics... /2"});
  EXPECT_EQ(stand_.Shell.ProgressSteps, 2);
  EXPECT_FALSE(stand_.Shell.Showing);
}

TEST_F(DocStatisticsTest, TheMessageOfASmallDocument) {
  Pars({"Two words.", "And three more."});
  doc_->SetFlag(dfUntitled, true);
  doc_->Properties.CreationTime = MakeDate(2024, 3, 5) + EncodeTimeValue(14, 30, 0, 0);
  doc_->Properties.PrintTime = MakeDate(2024, 3, 6) + EncodeTimeValue(9, 0, 0, 0);
  doc_->Properties.Author = "Ann";
  doc_->FormatCode = 2;
  TSoundRecorder sounds;
  IEventSounds* previousSounds = SetEventSounds(&sounds);
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  ShowStatistics(*doc_);
  // Put back before the checks, because a failing ASSERT leaves the test at once and the global
  // would still point to the local recorder.
  SetEventSounds(previousSounds);
  EXPECT_EQ(sounds.Played, std::vector<int32_t>{kStatisticsSound});
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Caption, "Document Statistics");
  EXPECT_EQ(boxes.Calls[0].Buttons, kButtonsOK);
  // Characters are 10 + 15 with spaces and 9 + 13 without. With their marks the paragraphs are 11
  // and 16 positions long, two lines each. No revision time or last author is set, so those lines
  // are absent.
  const std::string expected =
      "Pages: 1\rWords: 5\rSentences: 2\rChar. (without spaces): 22\rChar. (with spaces): 25\r"
      "Paragraphs: 2\rLines: 4\rFootnotes: 0\rEndnotes: 0\rTables: 0\rPictures: 0\r\r\r"
      "File size: (unsaved document)\rFormat: MS Word DOCX\r\r"
      "Created: " + FormatDateTimeShort(doc_->Properties.CreationTime) +
      "\rLast printed: " + FormatDateTimeShort(doc_->Properties.PrintTime);
  EXPECT_EQ(boxes.Calls[0].Text, expected);
}

TEST_F(DocStatisticsTest, MessageLinesFollowViewSelectionAndFile) {
  Pars({"x y"});
  doc_->FileName = "/nonexistent/quorvane-stats.rtf";
  doc_->Properties.CreationTime = MakeDate(2024, 3, 5) + EncodeTimeValue(0, 0, 0, 0);
  doc_->Properties.RevisionTime = MakeDate(2024, 3, 7) + EncodeTimeValue(0, 0, 0, 0);
  doc_->Properties.Author = "Ann";
  doc_->Properties.LastAuthor = "Bob";
  // Differs from the size on disk, so the text shows which source was used: the missing file gives
  // 0, an open handle gives this number.
  doc_->Properties.FileSize = 1234567;
  TDocStatistics s = Count();
  std::string caption;
  std::string text = StatisticsMessage(*doc_, s, caption);
  EXPECT_EQ(caption, "Document Statistics");
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(text.rfind("Pages: 1\r", 0), 0u);
  EXPECT_NE(text.find("File size: 0 bytes\r"), std::string::npos);  // the named file is missing
  EXPECT_NE(text.find("\rModified: "), std::string::npos);
  EXPECT_NE(text.find("\rLast saved by: Bob"), std::string::npos);
  EXPECT_EQ(text.find("Last printed"), std::string::npos);
  // A new document's print date is its creation date: never printed, so no line.
  doc_->Properties.PrintTime = doc_->Properties.CreationTime;
  EXPECT_EQ(StatisticsMessage(*doc_, s, caption).find("Last printed"), std::string::npos);
  doc_->Properties.PrintTime = 0;

  // Draft view: no pages; a selection: its ranges first; the open file's recorded size.
  doc_->ViewMode = vmDraft;
  doc_->FileHandle = 99;
  // Selects "x" and "y" without the space between them: two fragments, two words.
  Select({R(0, 0, 0, 1), R(0, 2, 0, 3)});
  s = Count();
  text = StatisticsMessage(*doc_, s, caption);
  // 99 is a made-up handle, so it is taken back before the document is destroyed.
  doc_->FileHandle = -1;
  EXPECT_EQ(caption, "Selection Statistics");
  EXPECT_EQ(text.rfind("Selected fragments: 2\rWords: 2\r", 0), 0u);
  EXPECT_EQ(text.find("Pages"), std::string::npos);
  EXPECT_NE(text.find("File size: 1 234 567 bytes\r"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
