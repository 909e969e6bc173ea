// The Spellcheck dialog's answers per button, its greyed "(no suggestions)", the whole-document
// question of a one-word check, the user dictionary made on demand, and the capitalisation
// choice of a word added to a dictionary.
#include "dialogs/SpellcheckDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "foundation/Settings.h"
#include "platform/window/WindowSurfaces.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

namespace qv::test {
namespace {

using namespace std::string_literals;
// Has to equal the Language entry of the package written in SetUp, or no spellchecker would be
// found for it.
constexpr uint32_t kSpellEnglish = 1033;

// Builds a small spelling package on disk, with one fixed lexicon and no user dictionary, and
// makes a manager over it the current one.
class SpellcheckDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    mkdir(Folder().c_str(), 0700);
    // Gives autocorrect an empty store, so no saved entries reach the tests. The lambda refers to
    // a member of the fixture, and teardown frees the autocorrect manager while that member still
    // exists.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    // The s suffix keeps the zero bytes, at the first of which a plain C string would end. The
    // literal is split after each \x00 because a hex escape takes in every hex digit that follows:
    // "\x00book" would swallow the b. The 4 below matches the four words.
    const std::string body = "a\x7f\x00" "book\x7f\x00" "the\x7f\x00" "word\x7f"s;
    WriteFile(Folder() + "en.zlx", MakeZlx(body, 4));
    WriteFile(Folder() + "en.qvk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
    auto manager = std::make_unique<TSpellcheckManager>(Folder(), std::string());
    manager->LoadPackages();
    SetSpellcheckManager(std::move(manager));
    // Owned by the manager, so the pointer is good only until teardown replaces that manager.
    checker_ = SpellcheckManager().FindSpellchecker(kSpellEnglish, true);
    // The dialog's place is remembered outside the form, so it is cleared before and after each
    // test to keep one from moving the next one's window.
    ForgetSpellcheckDialogPlace();
  }
  void TearDown() override {
    SetSpellcheckManager(nullptr);
    FreeAutocorrectManager();
    ForgetSpellcheckDialogPlace();
    DialogFixture::TearDown();
  }
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // Builds the form without showing it or running it modally. The tests press buttons through
  // ButtonClick and read Answer and ModalResult. It dereferences checker_, so SetUp must have
  // found one.
  TSpellcheckForm* Open(const std::string& word, const std::vector<std::string>& suggestions, bool singleWord = false,
                        bool doubled = false) {
    TStringList list;
    for (const std::string& s : suggestions) list.Add(s);
    return Keep(new TSpellcheckForm(nullptr, word, list, doubled, *checker_, kSpellEnglish, singleWord));
  }

  TTestDir dir_;
  TSettingsStorage emptyStore_;
  TSpellchecker* checker_ = nullptr;
};

TEST_F(SpellcheckDialog, EachButtonGivesItsAnswer) {
  ASSERT_NE(checker_, nullptr);
  struct Case {
    int32_t tag;
    TSpellDialogAnswer::TKind kind;
    const char* text;
  };
  // Changing takes its text from the edit, which starts with the first suggestion. Ignoring and
  // cancelling leave the text empty although the edit still reads "book".
  const Case cases[] = {{sbChange, TSpellDialogAnswer::Change, "book"},
                        {sbChangeAll, TSpellDialogAnswer::ChangeAll, "book"},
                        {sbIgnore, TSpellDialogAnswer::Ignore, ""},
                        {sbIgnoreAll, TSpellDialogAnswer::IgnoreAll, ""},
                        {sbCancel, TSpellDialogAnswer::Cancel, ""}};
  for (const Case& c : cases) {
    auto* form = Open("bok", {"book", "boo"});
    EXPECT_EQ(form->RplcWithEdt->GetCaption(), "book");
    EXPECT_EQ(form->SuggestLstBx->GetItemIndex(), 0);
    form->ButtonClick(c.tag);
    EXPECT_EQ(form->Answer.Kind, c.kind) << c.tag;
    EXPECT_EQ(form->Answer.Text, c.text) << c.tag;
  }
  // A click in the list takes that suggestion.
  auto* form = Open("bok", {"book", "boo"});
  form->SuggestLstBx->SetItemIndex(1);
  form->SuggestLstBxClick(form->SuggestLstBx);
  form->ButtonClick(sbChange);
  EXPECT_EQ(form->Answer.Text, "boo");
  // The hint follows the edit, so it names "boo" and no longer the "book" the form opened with.
  EXPECT_EQ(form->ChangeBtn->Hint(), "Replace current document occurrence of \"bok\" with \"boo\"");
}

TEST_F(SpellcheckDialog, NoSuggestionsIsGreyAndChangeTakesTheTypedWord) {
  auto* form = Open("xqz", {});
  EXPECT_FALSE(form->SuggestLstBx->Enabled());
  // The single row is only a notice: the list is disabled so that it cannot be picked, and its
  // text is not copied into the edit.
  ASSERT_EQ(form->SuggestLstBx->Items()->GetCount(), 1);
  EXPECT_EQ(form->SuggestLstBx->Items()->Get(0), "(no suggestions)");
  EXPECT_EQ(form->RplcWithEdt->GetCaption(), "");
  form->RplcWithEdt->SetCaption("quiz");
  form->ButtonClick(sbChange);
  EXPECT_EQ(form->Answer.Text, "quiz");
  // Adding an empty replacement tells and keeps the dialog open.
  auto* empty = Open("xqz", {});
  empty->ButtonClick(sbAddReplacement);
  EXPECT_EQ(boxes_.Texts.back(), "Please specify the word you want added to the dictionary.");
  EXPECT_EQ(empty->ModalResult(), mrNone);
}

TEST_F(SpellcheckDialog, ChangeAllInAOneWordCheckAsksForTheWholeDocument) {
  auto* form = Open("bok", {"book"}, true);
  EXPECT_FALSE(form->IgnoreBtn->Enabled());
  // Sets the reply that the next message box receives.
  boxes_.Answers = {mrNo};
  form->ButtonClick(sbChangeAll);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(SpellcheckManager().Flags & kSpellFlagWholeDocumentRun, 0);
  boxes_.Answers = {mrYes};
  form->ButtonClick(sbChangeAll);
  // After Yes the form closes as cancelled, so the word itself is not changed through Answer. The
  // wish for a whole-document run is passed on in the manager's Flags instead.
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_EQ(form->Answer.Kind, TSpellDialogAnswer::Cancel);
  EXPECT_NE(SpellcheckManager().Flags & kSpellFlagWholeDocumentRun, 0);
}

TEST_F(SpellcheckDialog, AddingWithoutADictionaryOffersToMakeOne) {
  // The package lists only a fixed lexicon, which does not count as editable, so there is nowhere
  // to add a word yet.
  ASSERT_EQ(checker_->EditableLexicons.GetCount(), 0);
  auto* form = Open("Quorvane", {});
  EXPECT_FALSE(form->LexCmbBx->Enabled());
  EXPECT_EQ(form->AddToLexBtn->Hint(), "");
  boxes_.Answers = {mrNo};
  form->ButtonClick(sbAddWord);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(boxes_.Texts.back(),
            "No custom dictionary is currently available for this language (English (United States)). Would you "
            "like to create one?");
  boxes_.Answers = {mrYes};
  // One click does both steps: it creates the dictionary, fills the combo and then answers Add,
  // with 0 as the new dictionary's index.
  form->ButtonClick(sbAddWord);
  EXPECT_EQ(checker_->EditableLexicons.GetCount(), 1);
  EXPECT_TRUE(form->LexCmbBx->Enabled());
  EXPECT_EQ(form->LexCmbBx->Items()->Get(0), "My Dictionary 1");
  EXPECT_EQ(form->Answer.Kind, TSpellDialogAnswer::Add);
  EXPECT_EQ(form->Answer.Dictionary, 0);
  // The suggested replacement goes into the dictionary and changes the word.
  auto* again = Open("bok", {"bokk"});
  again->ButtonClick(sbAddReplacement);
  EXPECT_EQ(again->Answer.Kind, TSpellDialogAnswer::Change);
  EXPECT_EQ(again->Answer.Text, "bokk");
  // The form put the word into the dictionary itself: it is found although nothing here acts on
  // the answer, which is a plain Change.
  EXPECT_TRUE(checker_->LookupInLexicons("bokk"));
}

TEST_F(SpellcheckDialog, CapitalisationPatternsOfAWordToAdd) {
  struct Case {
    std::string word;
    bool asked;
    std::string proposed;  // the form of the preselected button
  };
  // The choice is offered for words all in capitals or with just a leading one. Mixed case and
  // small letters are taken as they stand, and so is a single letter, whose capitalised and
  // all-capitals forms are the same.
  const Case cases[] = {{"NASA", true, "NASA"},
                        {"Paris", true, "Paris"},
                        {"iPhone", false, "iPhone"},
                        {"word", false, "word"},
                        {"X", false, "X"}};
  for (const Case& c : cases) {
    auto* form = Keep(new TAdjustWordCaseFrm(nullptr, c.word, kSpellEnglish));
    std::string word = c.word;
    if (c.asked) {
      EXPECT_EQ(form->ChosenForm(), c.proposed) << c.word;
    } else {
      // Called only for words that need no question, as otherwise it would open the dialog. It
      // takes the word by reference, hence the copy, and has to leave it unchanged.
      EXPECT_TRUE(ChooseWordCapitalization(word, kSpellEnglish)) << c.word;  // no dialog
      EXPECT_EQ(word, c.word);
    }
  }
  // The letter after a hyphen starts a new capital and the others become small. After an
  // apostrophe it depends on the language passed in.
  EXPECT_EQ(CapitalizedForm("JEAN-PAUL", kSpellEnglish), "Jean-Paul");
  EXPECT_EQ(CapitalizedForm("o'neil", kSpellEnglish), "O'Neil");
  EXPECT_EQ(CapitalizedForm("o'neil", 1031), "O'neil");  // German: not after the apostrophe
  auto* form = Keep(new TAdjustWordCaseFrm(nullptr, "Paris", kSpellEnglish));
  // One label holds all three forms, separated by carriage returns. "Paris" opens on the middle
  // form, so the click has to move the choice to the first.
  EXPECT_EQ(form->L1->GetCaption(), "paris\rParis\rPARIS");
  form->LblClick(form->L1);
  EXPECT_TRUE(form->RadBtn1->Checked());
  EXPECT_EQ(form->ChosenForm(), "paris");
}

TEST_F(SpellcheckDialog, GoldenSpellcheckDialog) {
  auto* form = Open("bok", {"book", "boo", "box"});
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/spellcheck");
}

}  // namespace
}  // namespace qv::test
