// The Tools rows of the File and Tools handler: page orientation, the spelling commands of the
// menu and the pop-up, spelling as one types with Vezur Oded, hyphenation, favourites and
// document projects.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "CommandTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/EditServices.h"
#include "document/editing/Editing.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/model/Languages.h"
#include "docwindow/DocForm.h"
#include "foundation/CodePages.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "generated/CommandIds.h"
#include "shell/EditFileCommands.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Thesaurus.h"
#include "TestSupport/TempDir.h"

namespace qv::test {
namespace {

// Writes each spelling action as one text line into Calls, so a test can compare the order and the
// arguments of a whole run with a single vector. The plain queries answer empty or false and leave
// no line.
class TRecordingSpellHooks : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  void CheckDocument(TDoc&, int32_t mode) override { Calls.push_back("check " + std::to_string(mode)); }
  void IgnoreAllWord(const std::u16string& word, int32_t language) override {
    Calls.push_back("ignore " + WideToUtf8(word) + " " + std::to_string(language));
  }
  void ClearIgnoredWords(int32_t language) override { Calls.push_back("clear " + std::to_string(language)); }
  // A negative index means that no dictionary was named and adds no suffix. Index 1 gives "edit
  // two  1033 #1", while the same command without a parameter gives "edit two  1033".
  void AddToDictionary(const std::u16string& word, int32_t language, bool edit, int32_t dictionary) override {
    Calls.push_back((edit ? "edit " : "add ") + WideToUtf8(word) + " " + std::to_string(language) +
                    (dictionary >= 0 ? " #" + std::to_string(dictionary) : std::string()));
  }
  void InvalidateChecks() override { Calls.push_back("invalidate"); }
  // Reads the first selected range but leaves the text alone. A second replacement in the same
  // test therefore still finds "wrod", and the recorded line shows what the command had selected
  // before the call.
  void ReplaceSelectedWord(TDoc& doc, const std::string& text) override {
    Calls.push_back("replace " + doc.RangeText(doc.Selection->Range(0)) + " by " + text);
  }
  void AddAutocorrectPair(const std::u16string& word, int32_t language, const std::string& replacement) override {
    Calls.push_back("pair " + WideToUtf8(word) + " " + std::to_string(language) + " " + replacement);
  }
  // With lists for 1033 alone, the languages 1024 and 1031 drive the command into its two refusal
  // messages.
  bool HasCompletionLists(int32_t language) override { return language == 1033; }
  // The editor's stand-in: the command's set-up adds its panel to a form, whose check passes.
  bool EditCompletionLists(int32_t language, const TCompletionListEditHooks& edit) override {
    Calls.push_back("lists " + std::to_string(language));
    if (edit.Setup && edit.CheckList) {
      TStdDlgForm form(nullptr);
      auto* field = new TEdit(&form);
      field->SetParent(&form);
      bool collect = true;
      // Counted once the field is already in the form, so the field cannot pass for the panel: the
      // count must grow through Setup itself.
      const int32_t before = form.GetControlCount();
      edit.Setup(form, field, collect);
      // "panel" is recorded when three things hold together: Setup added a control, it limited the
      // field to 63 characters, and CheckList accepted the result.
      if (form.GetControlCount() > before && field->MaxLength() == 63 && edit.CheckList()) Calls.push_back("panel");
    }
    return true;
  }
  void AddCompletionText(int32_t language, const std::u16string& text) override {
    Calls.push_back("vo " + WideToUtf8(text) + " " + std::to_string(language));
  }
  std::vector<std::string> Calls;
};

class THyphenationDialog : public IFileCommandServices {
 public:
  // Changes the zone whatever the result will be. A cancelled dialog thus hands back changed
  // options, and the test can tell whether the command drops them.
  int32_t ShowHyphenationOptions(THyphenationOptions& options, int32_t) override {
    ++Shown;
    options.Zone = 720;
    return Result;
  }
  void AddToFavorites(const std::string& file) override { Favourites.push_back(file); }
  int32_t Result = 1;
  int32_t Shown = 0;
  std::vector<std::string> Favourites;
};

// Swaps the process-wide action workers, spelling hooks and file services for its own set and puts
// the former ones back afterwards. The fakes are members, so they must be unhooked in TearDown,
// before the fixture object dies.
class ToolsCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // Empties all 256 worker slots and keeps what was in them. This has to come before the
    // Register calls below; run after them, it would clear the workers just installed and save
    // those as the former ones.
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    RegisterEditingWorkers();
    RegisterPasteWorkers();
    RegisterDocumentActionWorkers();
    RegisterCommandBlockHandler(3000, &EditCommandHandler());
    previousHooks_ = SetSpellHooks(&hooks_);
    previousServices_ = SetFileCommandServices(&services_);
  }
  void TearDown() override {
    SetFileCommandServices(previousServices_);
    SetSpellHooks(previousHooks_);
    // The pop-up's word is shared by the whole process. Without this reset the next test would
    // start with the range, language and suggestions left here.
    CurrentSpelling() = {};
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    CommandFixture::TearDown();
  }
  // Calls the command function directly and so skips the manager's check of whether the command is
  // available. The flag starts as true, so a false result means that the command itself cleared
  // it.
  bool Run(int32_t id) {
    bool refresh = true;
    EXPECT_TRUE(RunToolsCommand(id, M(), refresh)) << id;
    return refresh;
  }
  TDoc& OpenEditedDoc(std::vector<std::string> texts) {
    TDoc& doc = OpenDoc(std::move(texts));
    doc.SetFlag(dfNoWindow, false);
    return doc;
  }

  TRecordingSpellHooks hooks_;
  THyphenationDialog services_;

 private:
  std::array<TActionWorker, 256> savedWorkers_;
  ISpellHooks* previousHooks_ = nullptr;
  IFileCommandServices* previousServices_ = nullptr;
};

TEST_F(ToolsCommandsTest, OrientationOfAOneSectionDocumentTurnsTheWholeDocumentAndUndoes) {
  TDoc& doc = OpenEditedDoc({"one two", "three"});
  // A copy, not a reference, because the command changes the page set-up and the old sizes are
  // needed for comparison.
  const TPageSetup before = doc.Sections.Get(0) ? static_cast<TSection*>(doc.Sections.Get(0))->PageSetup : TPageSetup{};
  // The page must start out strictly upright: on a square page the swapped width and height would
  // match even if nothing had been turned.
  ASSERT_LT(before.PageWidth, before.PageHeight);
  Run(265);
  const TPageSetup& after = static_cast<TSection*>(doc.Sections.Get(0))->PageSetup;
  EXPECT_EQ(after.Landscape, 1);
  EXPECT_EQ(after.PageWidth, before.PageHeight);
  EXPECT_EQ(after.PageHeight, before.PageWidth);
  // Turning the page swaps its sides but leaves the left margin where it was.
  EXPECT_EQ(after.MarginLeft, before.MarginLeft);
  EXPECT_EQ(doc.Sections.Count(), 1);
  M().ExecuteCommand(cmd::Undo);
  // Fetched from Sections again, so that the check does not depend on the same section object
  // surviving the undo.
  const TPageSetup& undone = static_cast<TSection*>(doc.Sections.Get(0))->PageSetup;
  EXPECT_EQ(undone.Landscape, 0);
  EXPECT_EQ(undone.PageWidth, before.PageWidth);
}

TEST_F(ToolsCommandsTest, PopUpSpellingCommandsWorkOnThePopUpWord) {
  TDoc& doc = OpenEditedDoc({"one two two three"});
  TSpellingContext& word = CurrentSpelling();
  // Offsets 4 to 8, end excluded, cover "two" and the blank after it. That blank plus the
  // recorder's own separator gives the double space in the expected lines.
  MakeDocRange(0, 4, 0, 8, word.Range);  // "two " as the doubled word and its space
  word.Language = 1033;
  word.Doubled = true;
  Run(813);
  Run(816);
  Run(817);
  // Set apart from the word's 1033 to show where each command gets its language: 814 clears the
  // list of the text's current language, while the three commands before it used the word's.
  doc.CurrentCharFormat[caLanguage] = 1031;
  Run(814);
  Run(cmd::Spellcheck);
  EXPECT_EQ(hooks_.Calls, (std::vector<std::string>{"ignore two  1033", "add two  1033", "edit two  1033",
                                                    "clear 1031", "invalidate", "check 0"}));
  // The pop-up's dictionary sub-menus name the dictionary by its index (Add to Dictionary is
  // available only over a flagged word in a window, which this document has not).
  hooks_.Calls.clear();
  TCommandParam param;
  param.AppendInt32(1);
  M().ExecuteCommandWithParam(817, param);
  EXPECT_EQ(hooks_.Calls, (std::vector<std::string>{"edit two  1033 #1"}));
  // Delete Doubled Word takes the pop-up word out.
  Run(840);
  // The paragraph length counts the end mark, hence the minus 1. Taking out 4 of the 17 characters
  // leaves 13, with one blank between the words.
  EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}), "one two three");
}

// The pop-up's suggestion items name their suggestion by the tag -(index + 1): Replace puts it
// in place of the pop-up's word, AutoCorrect stores the pair first; a tag outside the list,
// or a word that no longer lies in its paragraph, changes nothing. Its language items apply
// the language -tag.
TEST_F(ToolsCommandsTest, PopUpSuggestionAndLanguageItemsActOnThePopUpWord) {
  TDoc& doc = OpenEditedDoc({"see the wrod here"});
  TSpellingContext& word = CurrentSpelling();
  // "wrod" occupies offsets 8 to 12, end excluded. The caret is put at 2, inside "see", so a
  // command that went by the caret instead of the stored range would replace the wrong word.
  MakeDocRange(0, 8, 0, 12, word.Range);
  word.Language = 1033;
  word.Flagged = true;
  word.Suggestions = {"word", "wood"};
  MakeDocPos(0, 2, doc.Caret);  // where the right click went
  const auto item = [&](int32_t command, int32_t tag) {
    TCommandParam param;
    param.AppendInt32(tag);
    M().ExecuteCommandWithParam(command, param);
  };
  // Tag -2 is index 1, "wood", and -1 is index 0, "word". With two suggestions, -3 gives index 2
  // and 0 gives index -1, both outside the list.
  item(cmd::SpellSuggestionsMarker, -2);
  item(cmd::SpellAutoCorrectMarker, -1);
  item(cmd::SpellSuggestionsMarker, -3);
  item(cmd::SpellSuggestionsMarker, 0);
  // The paragraph has 17 characters, so an end at 40 makes the stored range stale although the tag
  // -1 is a good one.
  word.Range.End.Offset = 40;
  item(cmd::SpellSuggestionsMarker, -1);
  EXPECT_EQ(hooks_.Calls, (std::vector<std::string>{"replace wrod by wood", "pair wrod 1033 word",
                                                    "replace wrod by word"}));
  // Asked before the first LangManager() call, so that the end of the test frees the manager only
  // if it was not there before.
  const bool managerBefore = LangManagerExists();
  const std::vector<int32_t> history = LangManager().History();
  SetSelection(doc, 0, 4, 0, 7, 0);
  item(cmd::SpellLanguagesMarker, -1031);
  EXPECT_EQ(CharFormatAtOffset(doc, 0, 5)[caLanguage], 1031);
  EXPECT_EQ(LangManager().History().front(), 1031);
  LangManager().ClearHistory();
  // The newest entry goes to the front, so the saved history is added back to front: for A, B
  // first B is added, then A, and A is in front again.
  for (auto it = history.rbegin(); it != history.rend(); ++it) LangManager().AddToHistory(*it);
  if (!managerBefore) FreeLangManager();
}

TEST_F(ToolsCommandsTest, VezurOdedListsTakeSelectedTextsLastFirstAndNeedASpellchecker) {
  TDoc& doc = OpenEditedDoc({"  Alpha beta", "gamma " + std::string(70, 'x')});
  doc.CurrentCharFormat[caLanguage] = 1033;
  doc.Selection->SetSingle(0, 0, 0, 7);  // "  Alpha": leading blanks dropped
  // The second range is "beta", offsets 8 to 12. It is recorded before "Alpha", since the command
  // works from the last range to the first.
  doc.Selection->Insert(1, TDocRange{{0, 8, 0, 0}, {0, 12, 0, 0}});
  TMessageRecorder boxes;
  Run(864);
  Run(863);
  EXPECT_EQ(hooks_.Calls, (std::vector<std::string>{"vo beta 1033", "vo Alpha 1033", "lists 1033", "panel"}));
  EXPECT_TRUE(boxes.Calls.empty());
  // An overlong text ends the run: the ranges after it in the loop are not added.
  hooks_.Calls.clear();
  doc.Selection->SetSingle(0, 8, 0, 12);
  // The 70 characters "gamma " and 64 times x exceed the limit of 63. Being the last range, this
  // one is tried first, so "beta" is not reached and Calls stays empty.
  doc.Selection->Insert(1, TDocRange{{1, 0, 0, 0}, {1, 70, 0, 0}});
  boxes.AnswerAlways(mrOk);
  Run(864);
  EXPECT_TRUE(hooks_.Calls.empty());
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text,
            "The string that you want to add to Vezur Oded is overlong. The maximum allowed is 63 characters.");
  // Without a spellchecker nothing is edited; "<none>" has its own message.
  doc.CurrentCharFormat[caLanguage] = 1024;
  Run(863);
  doc.CurrentCharFormat[caLanguage] = 1031;
  Run(863);
  EXPECT_TRUE(hooks_.Calls.empty());
  // The recorder serves the whole test: box 0 is the overlong text, boxes 1 and 2 are the two
  // refusals.
  ASSERT_EQ(boxes.Calls.size(), 3u);
  EXPECT_EQ(boxes.Calls[1].Text, "Vezur Oded is not available for text fragments marked with the \"<none>\" language.");
  EXPECT_NE(boxes.Calls[2].Text.find("because you do not have a spellchecker for this language"), std::string::npos);
}

TEST_F(ToolsCommandsTest, SpellingAsOneTypesTakesVezurOdedAlong) {
  OpenDoc();
  TOptions& options = Options();
  // The three blocks below share these options, and each starts from the state the one before
  // left. The message recorders are separate, so each block counts its boxes from zero.
  options.Spellcheck.Flags2 = kSpellAsYouType;
  options.Edit.PowerType = true;
  options.Edit.PowerType_AutoDisabled = false;
  {
    // Refused: nothing changes and the interface is not refreshed.
    TMessageRecorder boxes;
    boxes.Answer(mrNo);
    EXPECT_FALSE(Run(cmd::SpellcheckAsYouType));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, 40);
    EXPECT_EQ(options.Spellcheck.Flags2 & kSpellAsYouType, kSpellAsYouType);
    EXPECT_TRUE(options.Edit.PowerType);
  }
  {
    TMessageRecorder boxes;
    boxes.Answer(mrYes);
    EXPECT_TRUE(Run(cmd::SpellcheckAsYouType));
    EXPECT_EQ(options.Spellcheck.Flags2 & kSpellAsYouType, 0);
    EXPECT_FALSE(options.Edit.PowerType);
    // Notes that Vezur Oded went off together with spelling. The next block starts with this mark
    // set, gets question 41 and finds the mark cleared after Yes.
    EXPECT_TRUE(options.Edit.PowerType_AutoDisabled);
  }
  {
    // Switched on again: Vezur Oded is offered back.
    TMessageRecorder boxes;
    boxes.Answer(mrYes);
    EXPECT_TRUE(Run(cmd::SpellcheckAsYouType));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, 41);
    EXPECT_TRUE(options.Edit.PowerType);
    EXPECT_FALSE(options.Edit.PowerType_AutoDisabled);
  }
}

TEST_F(ToolsCommandsTest, HyphenationDialogResultsAndTheAutomaticToggle) {
  TDoc& doc = OpenEditedDoc({"one"});
  const int32_t zone = doc.HyphenationZone;
  services_.Result = 1;  // Cancel
  Run(870);
  EXPECT_EQ(doc.HyphenationZone, zone);
  services_.Result = 0;  // OK
  Run(870);
  EXPECT_EQ(doc.HyphenationZone, 720);
  EXPECT_EQ(services_.Shown, 2);
  const uint8_t automatic = doc.AutoHyphenate;
  Run(875);
  EXPECT_EQ(doc.AutoHyphenate, automatic ? 0 : 1);
  // The toggle leaves alone the zone accepted from the dialog earlier.
  EXPECT_EQ(doc.HyphenationZone, 720);
}

TEST_F(ToolsCommandsTest, FavouritesRefuseANewDocumentWithoutAFile) {
  TDoc& doc = OpenDoc();
  doc.FileName.clear();
  {
    TMessageRecorder boxes;
    boxes.Answer(mrOk);
    EXPECT_FALSE(Run(1260));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_NE(boxes.Calls[0].Text.find("newly created"), std::string::npos);
  }
  EXPECT_TRUE(services_.Favourites.empty());
  // The same document is accepted once it has a name; the fake service just stores the string and
  // touches no file.
  doc.FileName = "/tmp/letter.rtf";
  EXPECT_TRUE(Run(1260));
  EXPECT_EQ(services_.Favourites, std::vector<std::string>{"/tmp/letter.rtf"});
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The outside thesaurus's stand-in: records the word and answers from the case's choice.
struct TToolsThesaurusState {
  std::vector<std::string> Words;
  // Null makes the entry report 0, no choice, and the text then stays as it was.
  const char* Answer = nullptr;
};
// Global because the entry is a plain function without a context argument through which a test
// could pass its own state.
TToolsThesaurusState gToolsThesaurus;

// A mayReplace of -1 means that replacing is allowed; any other value marks the recorded word. A
// test that expects the bare word thus also checks that the command offered replacement.
int32_t ToolsThesaurusEntry(const char* word, char* result, int32_t mayReplace, uint32_t) {
  gToolsThesaurus.Words.push_back(std::string(word) + (mayReplace == -1 ? "" : " (no replace)"));
  if (!gToolsThesaurus.Answer) return 0;
  // Writes at most 254 characters and the closing zero, so the caller's buffer must hold 255
  // bytes.
  std::snprintf(result, 255, "%s", gToolsThesaurus.Answer);
  return 1;
}

class ThesaurusCommandTest : public ToolsCommandsTest {
 protected:
  void SetUp() override {
    ToolsCommandsTest::SetUp();
    SetSpellcheckManager(std::make_unique<TSpellcheckManager>(dir_.Path("Spellcheck") + "/", std::string()));
    gToolsThesaurus = {};
    RegisterCommandBlockHandler(100, &FileToolsCommandHandler());
  }
  // The entry must not outlive a test, since the first case below expects the command to be
  // disabled until one is set. The base class comes last, undoing its set-up after this one's.
  void TearDown() override {
    RegisterCommandBlockHandler(100, nullptr);
    FreeThesaurusLibrary();
    FreeSpellcheckGlobals();
    ToolsCommandsTest::TearDown();
  }
  TTestDir dir_;
};

TEST_F(ThesaurusCommandTest, NoLibraryMeansNoCommandAndAStandInIsReachedFromThePopUpWord) {
  TDoc& doc = OpenEditedDoc({"Don\x92t worry"});  // U+2019 in the Western code page
  doc.CurrentCharFormat[caLanguage] = 1033;
  EXPECT_FALSE(M().IsCommandEnabled(cmd::Thesaurus));
  SetThesaurusEntry(&ToolsThesaurusEntry);
  EXPECT_TRUE(M().IsCommandEnabled(cmd::Thesaurus));
  // The spelling pop-up's Thesaurus item runs the command at the caret.
  doc.Caret = DocPosAt(0, 2);
  gToolsThesaurus.Answer = "won't";
  M().ExecuteCommand(cmd::Thesaurus);
  EXPECT_EQ(gToolsThesaurus.Words, (std::vector<std::string>{"Don't"}));
  // "Don" passes its capital on to "won't", and the straight apostrophe of the answer turns back
  // into the curly one of the text, although the lookup itself was given a straight one.
  EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}), "Won\x92t worry");
}

// The replacement takes the looked-up word's case and its apostrophe.
TEST_F(ThesaurusCommandTest, ReplacementTakesTheWordsCaseAndApostrophe) {
  // The rows show the case rules: a word in capitals makes "glad" into "GLAD", an initial capital
  // gives "Glad", an answer with inner capitals such as "McGlad" is kept, and a lower-case word
  // leaves "Glad" alone. A backquote is looked up as an apostrophe and comes back in the result.
  const struct {
    const char* Text;
    int32_t Caret;
    const char* Answer;
    const char* LookedUp;
    const char* Result;
  } cases[] = {
      {"HAPPY day", 1, "glad", "HAPPY", "GLAD day"},
      {"Happy day", 5, "glad", "Happy", "Glad day"},  // the caret at the word's end
      {"Happy day", 0, "McGlad", "Happy", "McGlad day"},
      {"happy day", 2, "Glad", "happy", "Glad day"},
      {"it`s here", 1, "that's", "it's", "that`s here"},
      {"no change", 1, nullptr, "no", "no change"},
      {"caf\xE9 here", 1, "bistro", "caf\xE9", "bistro here"},  // looked up in the Western code page
      {"word here", 1, "d\xE9j\xE0 vu", "word", "d\xE9j\xE0 vu here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TDoc& doc = OpenEditedDoc({c.Text});
    doc.CurrentCharFormat[caLanguage] = 1033;
    SetThesaurusEntry(&ToolsThesaurusEntry);
    doc.Caret = DocPosAt(0, c.Caret);
    // Drops the word recorded for the previous row, so that the comparison below also proves there
    // was exactly one lookup.
    gToolsThesaurus = {};
    gToolsThesaurus.Answer = c.Answer;
    Run(cmd::Thesaurus);
    EXPECT_EQ(gToolsThesaurus.Words, (std::vector<std::string>{c.LookedUp}));
    EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}), c.Result);
  }
}

}  // namespace
}  // namespace qv::test
