#include <gtest/gtest.h>

#include "EditStandIns.h"

namespace qv::test {
namespace {

class ChangeNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("teh word and more text here"), TextPar("next")}, {2, 0, 0, 0});
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(ChangeNotifyTest, RestartsBackgroundCheckOfDispatchedDocumentsOnly) {
  // The pending word, and later the progress values, are set by hand to something other than zero
  // so that the reset below can be seen.
  doc_->HasPendingWord = 1;
  doc_->NotifyContentChanged();  // not in the dispatcher's list
  EXPECT_EQ(1, doc_->SpellCheckState);
  EXPECT_EQ(0, stand_.Shell.InterfaceMarks);

  stand_.Shell.Held.insert(doc_.get());
  // Being in the list is not enough: this flag also keeps the notification from restarting the
  // check, and the state stays 1.
  doc_->SetFlag(dfNoContentNotify, true);
  doc_->NotifyContentChanged();
  EXPECT_EQ(1, doc_->SpellCheckState);

  doc_->SetFlag(dfNoContentNotify, false);
  doc_->SpellProgress = {3, 4};
  doc_->NotifyContentChanged();
  EXPECT_EQ(5, doc_->SpellCheckState);
  EXPECT_TRUE(doc_->Flag(efSpellMarksRepaint));
  EXPECT_EQ(0, doc_->SpellRestartPar);
  EXPECT_EQ((std::array<uint8_t, 2>{0, 0}), doc_->SpellProgress);
  EXPECT_EQ(0, doc_->HasPendingWord);
  EXPECT_EQ(1, stand_.Shell.InterfaceMarks);

  // The counter is cleared so that it counts just the repaint done by RepaintSpellMarks, which
  // also takes the flag back.
  stand_.Model.Shell.Window.Repaints = 0;
  doc_->RepaintSpellMarks();
  EXPECT_FALSE(doc_->Flag(efSpellMarksRepaint));
  EXPECT_EQ(1, stand_.Model.Shell.Window.Repaints);
}

TEST_F(ChangeNotifyTest, PendingWordOnlyWhileSpellingAsOneTypes) {
  MakeDocRange(0, 0, 0, 3, stand_.Spell.Misspelt);
  // The misspelt word spans 0 to 3 and the caret stands after the space that follows it. With
  // SpellTyping off, neither call does anything.
  MakeDocPos(0, 4, doc_->Caret);
  doc_->MarkWordAtCaret(true);
  EXPECT_EQ(0, doc_->HasPendingWord);
  doc_->SpellcheckLeftWord(false);
  EXPECT_TRUE(stand_.Spell.Checked.empty());

  stand_.Options.SpellTyping = true;
  doc_->MarkWordAtCaret(true);
  EXPECT_TRUE(stand_.Spell.LookedWithFlag73);
  EXPECT_FALSE(doc_->Flag(efTypingWord));
  EXPECT_EQ(1, doc_->HasPendingWord);
  EXPECT_EQ(3, doc_->PendingWordLength);
  EXPECT_EQ(1033, doc_->PendingWordLanguage);
  EXPECT_TRUE(stand_.View.Repainted.empty());  // the word is on the caret's line

  stand_.Shell.Held.insert(doc_.get());
  doc_->SpellcheckLeftWord(false);
  ASSERT_EQ(1u, stand_.Spell.Checked.size());
  EXPECT_EQ(0, stand_.Spell.Checked[0].Start.Offset);
  EXPECT_EQ(3, stand_.Spell.Checked[0].End.Offset);
  EXPECT_EQ(0, doc_->HasPendingWord);
  EXPECT_EQ(5, doc_->SpellCheckState);

  // A correct word leaves nothing pending.
  stand_.Spell.Misspelt = TDocRange{};
  // An empty misspelt range stands for a correct word.
  doc_->MarkWordAtCaret(true);
  EXPECT_EQ(0, doc_->HasPendingWord);
}

TEST_F(ChangeNotifyTest, WordOnAnEarlierLineRepaintsUpToTheCaretsLine) {
  stand_.Options.SpellTyping = true;
  MakeDocRange(0, 8, 0, 12, stand_.Spell.Misspelt);
  MakeDocPos(0, 13, doc_->Caret);  // lines are ten positions long in the stand-in
  // The word starts at 8 on the first line and the caret at 13 is on the second, which starts at
  // 10. So 8 to 10 is repainted and the caret's own line is left out.
  doc_->MarkWordAtCaret(true);
  ASSERT_EQ(1u, stand_.View.Repainted.size());
  EXPECT_EQ(8, stand_.View.Repainted[0].Start.Offset);
  EXPECT_EQ(10, stand_.View.Repainted[0].End.Offset);
  // Leaving it checks from the start of the word's line and repaints into the next paragraph.
  doc_->SpellcheckLeftWord(true);
  ASSERT_EQ(1u, stand_.Spell.Checked.size());
  EXPECT_EQ(0, stand_.Spell.Checked[0].Start.Offset);
  EXPECT_EQ(12, stand_.Spell.Checked[0].End.Offset);
  EXPECT_EQ(1, stand_.View.Repainted.back().End.Par);
  EXPECT_EQ(1, stand_.View.Repainted.back().End.Offset);
}

TEST_F(ChangeNotifyTest, LexiconCase) {
  // The old content shows that an empty word clears the output. Without an installed speller the
  // word comes back as it was given.
  std::u16string out = u"junk";
  WordInLexiconCase(*doc_, u"", 1033, out);
  EXPECT_EQ(u"", out);
  WordInLexiconCase(*doc_, u"paris", 1033, out);
  EXPECT_EQ(u"Paris", out);
  stand_.Spell.Installed = false;
  WordInLexiconCase(*doc_, u"paris", 1033, out);
  EXPECT_EQ(u"paris", out);
}

}  // namespace
}  // namespace qv::test
