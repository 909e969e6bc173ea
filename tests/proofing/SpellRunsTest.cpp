// Spellcheck runs over small documents: the paragraph spelling state, background slices
// under a fake clock, marking a range, the interactive check with scripted answers and the
// next-misspelling command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/Editing.h"
#include "document/model/DocFlags.h"
#include "document/model/DocStandIns.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/fonts/FakeFonts.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

using namespace std::string_literals;
using test::MakeZlx;
using test::SetParagraphs;
using test::TStreamBuilder;
using test::WriteFile;

// The fake clock: every reading moves it on by the step.
uint32_t gSrTestTick = 0;
// While this is 0 the clock stands still. A test that sets 1 makes each reading a millisecond
// later than the one before.
uint32_t gSrTestStep = 0;
uint32_t SrTestTicks() { return gSrTestTick += gSrTestStep; }

// Scripted answers of the Spellcheck dialog and the language chooser.
class TScriptedRunUi : public ISpellRunUi {
 public:
  // Installs itself for its lifetime and puts the former interface back on destruction, so nested
  // instances must end in reverse order, as locals do.
  TScriptedRunUi() : previous_(SetSpellRunUi(this)) {}
  ~TScriptedRunUi() override { SetSpellRunUi(previous_); }
  // Answers are used up from the front, one for each dialog. When none is left, a
  // default-constructed answer is returned, and Asked still records the word.
  TSpellDialogAnswer SpellcheckDialog(TDoc& doc, const std::string& word, const TStringList&, bool doubled,
                                      TSpellchecker&) override {
    Asked.push_back(doubled ? "doubled:" + word : word);
    // Sampled while the dialog is open, because the flag is off again by the time the run returns
    // and the test can look.
    MarkedDuringDialog = doc.Flag(dfSpellSlice);
    if (Answers.empty()) return {};
    // Copied before the erase, which would leave a reference to the first element dangling.
    TSpellDialogAnswer a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
  }
  // A ChosenLanguage of 0 plays the user cancelling: the function returns false.
  bool ChooseLanguage(const std::string& caption, uint32_t& lcid) override {
    Chooser.push_back(caption);
    lcid = ChosenLanguage;
    return ChosenLanguage != 0;
  }
  void OpenSpellingPopup(TDoc&) override { ++Popups; }
  // True asks for the program to be closed; the run then ends and calls CloseMainWindow().
  bool OfferDownload(uint32_t lcid) override {
    Offers.push_back(lcid);
    return CloseForUpdate;
  }
  std::vector<uint32_t> Offers;
  bool CloseForUpdate = false;
  int Closed = 0;
  void CloseMainWindow() override { ++Closed; }
  std::vector<std::string> Asked;
  std::vector<TSpellDialogAnswer> Answers;
  std::vector<std::string> Chooser;
  uint32_t ChosenLanguage = 0;
  int Popups = 0;
  bool MarkedDuringDialog = false;

 private:
  ISpellRunUi* previous_;
};

// Gives each test its own folder with one English package, a manager that is passed to the calls
// directly instead of through the global slot, and an empty document. dir_ and emptyStore_ are
// declared first, so they outlive the members that depend on them.
class SpellRuns : public ::testing::Test {
 protected:
  SpellRuns() : savedFlags_(Options().Spellcheck.Flags2) {
    RegisterEditingWorkers();
    mkdir(Folder().c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    // Only the case rule is on, so doubled words go unreported unless a test adds that flag.
    Options().Spellcheck.Flags2 = kSpellCaseRule;
    // The byte after each 0x7F tells how many leading characters of the previous word are kept:
    // "book", then 4 and "s", gives "books". That makes nine words, the count passed below. The s
    // suffix keeps the embedded zero bytes, and the literal is split after \x00 because a
    // following "b" would be read as another hex digit.
    const std::string body = "a\x7f\x00" "book\x7f\x04s\x7f\x00" "here\x7f\x00" "is\x7f\x00" "man\x7f\x00"
                             "see\x7f\x00" "the\x7f\x00" "word\x7f"s;
    WriteFile(Folder() + "en.zlx", MakeZlx(body, 9));
    WriteFile(Folder() + "en.qvk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
    // LoadPackages() looks at the folder now, so the lexicon and package files have to be written
    // before this point.
    manager_ = std::make_unique<TSpellcheckManager>(Folder(), std::string());
    manager_->LoadPackages();
    // The download queue and its position are global and would otherwise carry over from an
    // earlier test.
    SpellcheckGlobals().DownloadQueue.clear();
    SpellcheckGlobals().DownloadOffered = 0;
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  // The document goes before the manager, and both go before the autocorrect manager, whose
  // ReadStore refers to a member of this fixture. The fake clock is removed here too, since the
  // test that sets it does not do so itself.
  ~SpellRuns() override {
    doc_.reset();
    manager_.reset();
    FreeAutocorrectManager();
    Options().Spellcheck.Flags2 = savedFlags_;
    SetTickSource(nullptr);
  }
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // Paragraphs of the main text (and header paragraphs), each in its language.
  void Text(const std::vector<std::pair<std::string, int32_t>>& main,
            const std::vector<std::string>& headers = {}) {
    std::vector<TStreamBuilder> pars;
    for (const auto& [text, language] : main) {
      TStreamBuilder b;
      b.Attr(caLanguage, language).Run(text).Mark();
      pars.push_back(b);
    }
    for (const std::string& h : headers) {
      TStreamBuilder b;
      b.Attr(caLanguage, 1033).Run(h).Mark();
      pars.push_back(b);
    }
    // The header paragraphs follow the main text in one sequence, and the counts tell the parts
    // apart. Two body paragraphs and one header give {2, 0, 0, 1}, with the header as paragraph 2.
    SetParagraphs(*doc_, pars,
                  {static_cast<int32_t>(main.size()), 0, 0, static_cast<int32_t>(headers.size())});
    doc_->Caret = DocPosAt(0, 0);
  }
  std::string ParText(int32_t p) { return test::ParText(*doc_, p); }
  // Returns copies, which stay valid when a later check empties or rebuilds the paragraph's marks.
  std::vector<TSpellMark> Marks(int32_t p) {
    std::vector<TSpellMark> out;
    const TPar& par = *doc_->Par(p);
    for (int32_t i = 0; i < SpellMarkCount(par); ++i) out.push_back(SpellMarkAt(par, i));
    return out;
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  uint16_t savedFlags_;
  test::TEditStandIns stand_;
  std::unique_ptr<TSpellcheckManager> manager_;
  std::unique_ptr<TDoc> doc_;
};

// Works on the paragraph functions alone, without a manager; 7 and 8 stand for two values of the
// change counter.
TEST_F(SpellRuns, ParagraphSpellingState) {
  Text({{"see the book", 1033}});
  TPar& par = *doc_->Par(0);
  // A disjoint range counts while the interval is 0..0, is ignored afterwards, a touching
  // one joins.
  MarkSpellRange(par, 7, 4, 8);
  EXPECT_EQ(par.ProofingData().SpellFrom, 4);
  EXPECT_EQ(par.ProofingData().SpellTo, 8);
  // 10..12 does not touch 4..8, so it is dropped and the interval keeps one unbroken stretch.
  MarkSpellRange(par, 7, 10, 12);
  EXPECT_EQ(par.ProofingData().SpellTo, 8);
  // Starting exactly at the old end is enough to join: 4..8 and 8..11 make 4..11.
  MarkSpellRange(par, 7, 8, 11);
  EXPECT_EQ(par.ProofingData().SpellTo, 11);
  MarkSpellRange(par, 7, 0, 5);
  EXPECT_EQ(par.ProofingData().SpellFrom, 0);
  // The interval is now 0..11, so a range ending at 11 is covered and one ending at 12 is not.
  EXPECT_TRUE(IsSpellChecked(par, 7, 2, 11));
  EXPECT_FALSE(IsSpellChecked(par, 7, 2, 12));
  // An equal mark is added once; the kinds set their flags.
  AddSpellMark(par, 7, 4, 7, kSpellMarkMisspelt);
  AddSpellMark(par, 7, 4, 7, kSpellMarkMisspelt);
  AddSpellMark(par, 7, 8, 12, kSpellMarkNoPackage);
  ASSERT_EQ(Marks(0).size(), 2u);
  EXPECT_EQ(Marks(0)[1].Kind, kSpellMarkNoPackage);
  EXPECT_TRUE(par.ProofingData().HasMarksOfKind1 && par.ProofingData().HasMarksOfKind2);
  // A moved change counter empties the marks and the interval.
  par.ProofingData().SpellLanguageWords[0] = {5, 6};
  CheckSpellStamp(par, 8);
  EXPECT_EQ(SpellMarkCount(par), 0);
  EXPECT_EQ(par.ProofingData().SpellFrom, 0);
  EXPECT_EQ(par.ProofingData().SpellTo, 0);
  EXPECT_FALSE(par.ProofingData().HasMarksOfKind1 || par.ProofingData().HasMarksOfKind2);
  EXPECT_EQ(par.ProofingData().SpellLanguageWords[0], (std::vector<uint32_t>{0, 0}));
  // Even an empty range, which would fit the interval 0..0, does not count as checked when asked
  // with the old counter.
  EXPECT_FALSE(IsSpellChecked(par, 7, 0, 0));
}

TEST_F(SpellRuns, RangeModeMarksMisspeltWordsAndWordsWithoutPackage) {
  Text({{"see wrod here", 1033}, {"ein Wort", 1031}});
  const TDocRange line{DocPosAt(0, 5), DocPosAt(0, 6)};  // inside the word: widened
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srRange, &line), 1);
  ASSERT_EQ(Marks(0).size(), 1u);
  EXPECT_EQ(Marks(0)[0].Start, 4);
  EXPECT_EQ(Marks(0)[0].End, 8);
  EXPECT_EQ(Marks(0)[0].Kind, kSpellMarkMisspelt);
  // The whole word 4..8 counts as checked, not just the 5..6 that was asked for.
  EXPECT_TRUE(IsSpellChecked(*doc_->Par(0), manager_->ChangeCounter, 4, 8));
  EXPECT_TRUE(manager_->SpellingChanged);
  EXPECT_EQ(doc_->SpellProgress[0], 1);
  const TDocRange german{DocPosAt(1, 0), DocPosAt(1, 8)};
  // Words without a package are marked but not counted: the result is 0 although both "ein" and
  // "Wort" get a mark.
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srRange, &german), 0);
  ASSERT_EQ(Marks(1).size(), 2u);
  EXPECT_EQ(Marks(1)[0].Kind, kSpellMarkNoPackage);
  EXPECT_EQ(doc_->SpellProgress[1], 1);
}

TEST_F(SpellRuns, TheWordJustLeftIsCollectedWithItsPhrases) {
  Text({{"see the book now", 1033}});
  // Offset 8 with length 4 is "book". The range below ends at 12, right behind it, so "now" stays
  // outside.
  doc_->PendingWord = DocPosAt(0, 8);
  doc_->PendingWordLength = 4;
  {
    // The flag holds for this block only, so the second check further down runs without it.
    TFlagScope checking(*doc_);
    checking.On(efCheckingPendingWord);
    const TDocRange line{DocPosAt(0, 0), DocPosAt(0, 12)};
    CheckDocument(*manager_, *doc_, srRange, &line);
  }
  TSpellchecker& en = *manager_->FindSpellchecker(1033, false);
  EXPECT_EQ(en.CollectedWords.GetText(), "book");
  // The phrases are the runs of words that end with the word just left; "see the" is not among
  // them.
  EXPECT_EQ(en.CollectedPhrases.GetText(), "see the book\r\nthe book");
  // An ordinary range check collects nothing.
  const TDocRange all{DocPosAt(0, 0), DocPosAt(0, 16)};
  CheckDocument(*manager_, *doc_, srRange, &all);
  EXPECT_EQ(en.CollectedWords.GetCount(), 1);
}

TEST_F(SpellRuns, BackgroundSliceStopsAfterTenMillisecondsAndResumesThere) {
  std::string text;
  // Every fourth word is misspelt, so 160 words hold 40 mistakes, the number of marks expected at
  // the end.
  for (int i = 0; i < 160; ++i) text += i % 4 == 3 ? "wrod " : "see ";
  Text({{text, 1033}, {"the end", 1033}});
  doc_->SpellCheckState = kDocSpellRunning;
  // The first reading gives 1001, so about ten readings use up a slice, whatever the speed of the
  // machine.
  gSrTestTick = 1000;
  gSrTestStep = 1;  // each reading of the clock is one millisecond later
  SetTickSource(SrTestTicks);
  EXPECT_FALSE(BackgroundSpellcheckTick(*manager_, *doc_));
  EXPECT_EQ(doc_->SpellRestartPar, 0);
  const int32_t stop = doc_->SpellRestartPos;
  EXPECT_GT(stop, 0);
  // The last position is the paragraph mark; stopping before it shows that the slice ended in the
  // middle of the text.
  EXPECT_LT(stop, doc_->ParLength(0) - 1);
  const size_t first = Marks(0).size();
  EXPECT_GT(first, 0u);
  // No mark may start beyond the restart position, or the next slice would go over that word a
  // second time.
  for (const TSpellMark& m : Marks(0)) EXPECT_LE(m.Start, stop);
  // The next tick goes on from there; the check ends at the body's end with state 4.
  int ticks = 1;
  while (!BackgroundSpellcheckTick(*manager_, *doc_) && ticks < 100) ++ticks;
  // The limit of 100 in the loop keeps a check that never finishes from hanging the test.
  EXPECT_GT(ticks, 1);
  // Exactly 40 over all slices: no word is lost or marked twice where one slice ends and the next
  // begins.
  EXPECT_EQ(Marks(0).size(), 40u);
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellMisspelt);
}

TEST_F(SpellRuns, SelectionCheckAsksForTheRestThenTheHeadersThenReports) {
  Text({{"see the book", 1033}, {"here is a man", 1033}}, {"the wrod"});
  // Selects "the", which is spelt correctly, so the run reaches the end of the selection without a
  // dialog and has to ask about the rest.
  SetSelection(*doc_, 0, 4, 0, 7, 0);
  TScriptedRunUi ui;
  ui.Answers = {{TSpellDialogAnswer::Ignore, ""}};
  test::TMessageRecorder boxes;
  // The answers are used in order: yes to the remainder, yes to the headers, OK to the summary.
  boxes.Answer(mrYes).Answer(mrYes).Answer(mrOk);
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srInteractive), 0);
  ASSERT_EQ(boxes.Calls.size(), 3u);
  EXPECT_EQ(boxes.Calls[0].Number, 14);
  EXPECT_NE(boxes.Calls[0].Text.find("remainder of this document"), std::string::npos);
  EXPECT_EQ(boxes.Calls[1].Number, 30);
  EXPECT_EQ(boxes.Calls[2].Number, 48);
  EXPECT_EQ(boxes.Calls[2].Text, "Spellchecking complete.\r0 change(s) made.");
  EXPECT_EQ(ui.Asked, (std::vector<std::string>{"wrod"}));  // only in the header
  // The total of 3 is the two body paragraphs plus the header paragraph.
  EXPECT_EQ(stand_.Shell.Progress, (std::vector<std::string>{"Spellchecking ... /3"}));
}

TEST_F(SpellRuns, TextWithoutLanguageCodingGetsTheLanguageQuestion) {
  // 1024 has no primary language in its low ten bits (1024 & 0x3FF is 0), so no package can be
  // picked from it.
  Text({{"see wrod", 1024}});
  // ChosenLanguage stays 0, so the chooser is cancelled and "wrod" never reaches the dialog.
  TScriptedRunUi ui;
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk);
  CheckDocument(*manager_, *doc_, srInteractive);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_NE(boxes.Calls[0].Text.find("No specific language coding"), std::string::npos);
  EXPECT_EQ(ui.Chooser, (std::vector<std::string>{"Language"}));
  EXPECT_TRUE(ui.Asked.empty());
}

TEST_F(SpellRuns, ALanguageWithoutPackageIsReportedOncePerRun) {
  // German is in the download table: the offer runs (and declines); the second time the
  // queue has nothing left and the warning shows.
  Text({{"ein Wort und noch ein Wort", 1031}, {"see the book", 1033}});
  TScriptedRunUi ui;
  {
    test::TMessageRecorder boxes;
    boxes.Answer(mrOk);
    CheckDocument(*manager_, *doc_, srInteractive);
    // Six German words lead to a single offer, and the offer takes the place of the warning, which
    // leaves only the closing summary.
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, 48);
    EXPECT_EQ(ui.Offers, (std::vector<uint32_t>{1031}));
  }
  // An offer that asks to close the program ends the run and closes the main window.
  {
    ui.CloseForUpdate = true;
    test::TMessageRecorder boxes;
    // The first run may have moved the selection and the caret; both go back to the start so that
    // the German paragraph is met again.
    SetSelection(*doc_, 0, 0, 0, 0, 0);
    doc_->Caret = DocPosAt(0, 0);
    CheckDocument(*manager_, *doc_, srInteractive);
    EXPECT_TRUE(boxes.Calls.empty());
    EXPECT_EQ(ui.Closed, 1);
    ui.CloseForUpdate = false;
    // Drops the offer recorded in this block, leaving the one from the first run. The size of 1
    // checked at the end then shows that the last run made no offer.
    ui.Offers.pop_back();
  }
  // Moving the position to the end of the queue marks every entry as already offered, so the run
  // falls back to the warning.
  SpellcheckGlobals().DownloadOffered = static_cast<int32_t>(SpellcheckGlobals().DownloadQueue.size());
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk).Answer(mrOk);
  SetSelection(*doc_, 0, 0, 0, 0, 0);
  doc_->Caret = DocPosAt(0, 0);
  CheckDocument(*manager_, *doc_, srInteractive);
  ASSERT_EQ(boxes.Calls.size(), 2u);
  EXPECT_EQ(boxes.Calls[0].Text.rfind("No spellchecker is installed for language ", 0), 0u) << boxes.Calls[0].Text;
  EXPECT_EQ(ui.Offers.size(), 1u);
}

TEST_F(SpellRuns, ChangeAllLastsForTheRunAndCancelKeepsTheChanges) {
  Text({{"see wrod the wrod a wrod", 1033}, {"the mna here", 1033}});
  TScriptedRunUi ui;
  // One answer covers the three "wrod" of the first paragraph; the second is used for "mna".
  ui.Answers = {{TSpellDialogAnswer::ChangeAll, "word"}, {TSpellDialogAnswer::Cancel, ""}};
  {
    test::TMessageRecorder boxes;
    CheckDocument(*manager_, *doc_, srInteractive);
    EXPECT_TRUE(boxes.Calls.empty());  // cancelled: no summary
  }
  // Cancelling ends the run but does not roll back what Change All has already replaced.
  EXPECT_EQ(ParText(0), "see word the word a word");
  EXPECT_EQ(ui.Asked, (std::vector<std::string>{"wrod", "mna"}));
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex)->CaptionIndex, SpellcheckCaptionIndex());
  // The changes are grouped into one undo step.
  doc_->Undo(false);
  EXPECT_EQ(ParText(0), "see wrod the wrod a wrod");
  // The next run shows the dialog again.
  ui.Asked.clear();
  // "wrod" is asked about again because the Change All choice was dropped when its run ended.
  ui.Answers = {{TSpellDialogAnswer::Cancel, ""}};
  SetSelection(*doc_, 0, 0, 0, 0, 0);
  doc_->Caret = DocPosAt(0, 0);
  CheckDocument(*manager_, *doc_, srInteractive);
  EXPECT_EQ(ui.Asked, (std::vector<std::string>{"wrod"}));
}

TEST_F(SpellRuns, DoubledWordsInTheDialog) {
  Options().Spellcheck.Flags2 = kSpellCaseRule | kSpellReportDoubled;
  Text({{"see the the book", 1033}});
  TScriptedRunUi ui;
  // The doubled pair is replaced as a whole, so answering "the" turns "the the" into one word and
  // counts as one change.
  ui.Answers = {{TSpellDialogAnswer::Change, "the"}};
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk);
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srInteractive), 1);
  EXPECT_EQ(ui.Asked, (std::vector<std::string>{"doubled:the the"}));
  EXPECT_EQ(ParText(0), "see the book");
}

// A suggestion chosen on the pop-up replaces the selected word, wherever the caret stands
// (a right click puts it at the click); one undo step brings the word back.
TEST_F(SpellRuns, AChosenSuggestionReplacesTheSelectedWordInOneStep) {
  Text({{"see wrod the mna", 1033}});
  const struct {
    int32_t Start, End;
    std::string Text, Expected;
  } cases[] = {
      {4, 8, "word", "see word the mna"},    // the caret left at the word's end
      {13, 16, "man", "see wrod the man"},   // the last word, its end at the paragraph mark
      {4, 8, "World", "see World the mna"},  // taken as given
  };
  // Each round ends with an undo back to the same text, so the offsets of the next case still fit.
  for (const auto& c : cases) {
    SetSelection(*doc_, 0, c.Start, 0, c.End, 0);
    // Puts the caret away from the word, to show that the selection decides what is replaced.
    doc_->Caret = DocPosAt(0, 0);
    const int32_t steps = doc_->UndoIndex;
    EXPECT_EQ(CheckDocument(*manager_, *doc_, srReplace, nullptr, c.Text), 1) << c.Text;
    EXPECT_EQ(ParText(0), c.Expected);
    // Exactly one step is added, so the single Undo() below restores the word.
    EXPECT_EQ(doc_->UndoIndex, steps + 1) << c.Text;
    EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex)->CaptionIndex, SpellcheckCaptionIndex());
    doc_->Undo(false);
    EXPECT_EQ(ParText(0), "see wrod the mna");
  }
  // Without a selection the word at the caret is replaced.
  SetSelection(*doc_, 0, 6, 0, 6, 0);
  // Offset 6 lies inside "wrod", which spans 4..8.
  doc_->Caret = DocPosAt(0, 6);
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srReplace, nullptr, "word"), 1);
  EXPECT_EQ(ParText(0), "see word the mna");
}

TEST_F(SpellRuns, NextMisspellingMovesTheCaretAndOpensThePopup) {
  Text({{"see wrod the mna", 1033}});
  TScriptedRunUi ui;
  doc_->SpellCheckState = kDocSpellNotStarted;
  // With no check started there is nothing to go to: the call returns false and only sets the
  // check going.
  EXPECT_FALSE(ShowNextMisspelling(*manager_, *doc_));
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellRunning);  // started
  doc_->SpellCheckState = kDocSpellMisspelt;
  EXPECT_TRUE(ShowNextMisspelling(*manager_, *doc_));
  // The caret lands at the end of the word: 8 for "wrod" at 4..8, then 16 for "mna" at 13..16.
  EXPECT_EQ(doc_->Caret.Offset, 8);
  EXPECT_EQ(ui.Popups, 1);
  EXPECT_TRUE(ShowNextMisspelling(*manager_, *doc_));
  EXPECT_EQ(doc_->Caret.Offset, 16);
  EXPECT_TRUE(ShowNextMisspelling(*manager_, *doc_));  // round to the start
  EXPECT_EQ(doc_->Caret.Offset, 8);
}

TEST_F(SpellRuns, OrdinalsAndTheWordBeingTypedArePassedOver) {
  Text({{"see the 21st wrod a mna 21zz", 1033}});
  const TDocRange all{DocPosAt(0, 0), DocPosAt(0, 28)};
  // The word holding the caret while the document looks at the word being typed.
  doc_->Caret = DocPosAt(0, 15);
  {
    TFlagScope typing(*doc_);
    typing.On(efTypingWord);
    // The caret at 15 lies within "wrod" (13..17), which is passed over, leaving "mna" at 20 and
    // "21zz" at 24.
    EXPECT_EQ(CheckDocument(*manager_, *doc_, srRange, &all), 2);
  }
  // "21st" is an English ordinal; "21zz" is not.
  ASSERT_EQ(Marks(0).size(), 2u);
  EXPECT_EQ(Marks(0)[0].Start, 20);
  EXPECT_EQ(Marks(0)[1].Start, 24);
  // Without the flag the word at the caret is reported too.
  manager_->InvalidateChecks();
  // InvalidateChecks() has made the first pass out of date, so the paragraph is checked afresh and
  // its marks are rebuilt, now with "wrod" in front.
  EXPECT_EQ(CheckDocument(*manager_, *doc_, srRange, &all), 3);
  ASSERT_EQ(Marks(0).size(), 3u);
  EXPECT_EQ(Marks(0)[0].Start, 13);
}

TEST_F(SpellRuns, AReplacementGetsTheLanguagesCharacterSetAndTheDocumentIsMarkedDuringTheRun) {
  fonts::TFakeFontScope fake;
  constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  // The family is offered in character sets 0 (ANSI) and 204 (Russian), so a Western counterpart
  // exists for the font used by the text.
  fake.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Times New Roman", 204, kOutline}});
  TFontManager fonts;
  TFontManager* previousFonts = FontManager();
  SetFontManager(&fonts);
  // The English text is set in the Russian character set on purpose; the replacement has to move
  // to set 0 while its neighbours stay.
  const int32_t cyrillic = fonts.RegisterFont("Times New Roman", 204, false);
  TStreamBuilder b;
  b.Attr(caLanguage, 1033).Attr(caFont, cyrillic).Run("see wrod here").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  doc_->Caret = DocPosAt(0, 0);
  TScriptedRunUi ui;
  ui.Answers = {{TSpellDialogAnswer::Change, "word"}};
  {
    test::TMessageRecorder boxes;
    boxes.Answer(mrOk);
    EXPECT_EQ(CheckDocument(*manager_, *doc_, srInteractive), 1);
  }
  EXPECT_TRUE(ui.MarkedDuringDialog);
  EXPECT_FALSE(doc_->Flag(dfSpellSlice));
  EXPECT_EQ(ParText(0), "see word here");
  // Goes from the character format to its font number, and from there to the character set the
  // font was registered with.
  const auto charsetAt = [&](int32_t offset) {
    return fonts.Registration(CharFormatAtOffset(*doc_, 0, offset)[caFont]).RegisteredCharSet;
  };
  EXPECT_EQ(charsetAt(5), 0);    // the new word
  EXPECT_EQ(charsetAt(1), 204);  // the rest keeps its font
  EXPECT_EQ(charsetAt(10), 204);
  // The replacement and its character set are undone in one step.
  doc_->Undo(false);
  EXPECT_EQ(ParText(0), "see wrod here");
  // The same single undo has to bring back the font as well as the text.
  EXPECT_EQ(charsetAt(5), 204);
  // The document is freed here rather than in the fixture's destructor, because its formats carry
  // numbers from the local font manager, which is gone by then.
  doc_.reset();
  SetFontManager(previousFonts);
}

}  // namespace
}  // namespace qv
