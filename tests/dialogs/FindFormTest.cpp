// The find-and-replace window: its model (histories, option bits, pattern hints, the scope
// rules), the window's controls, and its runs over in-memory documents with the message
// boxes answered from a script.
#include "dialogs/FindForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/DocBuilder.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/Operations.h"
#include "document/editing/Search.h"
#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "framework/CaptionFit.h"
#include "framework/ComboBoxes.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

using Items = std::vector<std::u16string>;

// A text already in the history moves to the top instead of being added twice. Without exact
// matching the stored spelling wins: "two" brings up "Two". With it the two are different texts,
// and "two" is added.
TEST(FindReplaceModel, HistoriesMoveKnownTextsUpAndKeepTheRecentLength) {
  struct Case {
    const char* name;
    Items before;
    std::u16string text;
    bool exact;
    int32_t keep;
    bool starting;
    Items after;
  };
  const Case cases[] = {
      {"other case, not exact: moved up", {u"one", u"Two"}, u"two", false, 10, false, {u"Two", u"one"}},
      {"other case, exact: added", {u"one", u"Two"}, u"two", true, 10, false, {u"two", u"one", u"Two"}},
      {"on top: unchanged", {u"one", u"two"}, u"one", false, 10, false, {u"one", u"two"}},
      {"empty: not added", {u"one"}, u"", false, 10, false, {u"one"}},
      {"keep 0: one item", {u"one", u"two"}, u"three", false, 0, false, {u"three"}},
      {"keep 2: oldest dropped", {u"one", u"two"}, u"three", false, 2, false, {u"three", u"one"}},
      {"starting up: nothing dropped", {u"one", u"two"}, u"three", false, 1, true, {u"three", u"one", u"two"}},
  };
  // Keeping 2 of {one, two} after adding "three" gives {three, one, two} first and then drops
  // "two". Keeping 0 still leaves the text just added, and while starting up nothing is dropped
  // whatever the limit.
  for (const Case& c : cases) {
    Items items = c.before;
    AddToHistory(items, c.text, c.exact, c.keep, c.starting);
    EXPECT_EQ(items, c.after) << c.name;
  }
  // Truncating to 0 does empty the list, unlike adding with a limit of 0.
  Items items{u"a", u"b"};
  TruncateHistory(items, 0);
  EXPECT_TRUE(items.empty());
}

TEST(FindReplaceModel, OptionsPatternsAndTheRepeatCommands) {
  TFindReplaceModel m;
  // Wildcards hide the whole-words option without clearing its bit, so it shows as on again once
  // wildcards are off.
  m.SetOption(foWholeWords, true);
  m.SetOption(foWildcards, true);
  EXPECT_FALSE(m.WholeWordsShown());
  EXPECT_FALSE(m.WholeWordsEnabled());
  m.SetOption(foWildcards, false);
  EXPECT_TRUE(m.WholeWordsShown());
  EXPECT_TRUE(m.WholeWordsEnabled());

  m.Expanded = 1;
  // The first argument picks the side, false for the search pattern and true for the replacement.
  m.SetFormatOn(false, true);
  m.SetFormatOn(true, true);
  m.FindFormat.StyleName = "Heading 1";
  m.ReplaceFormat.Char[caBold] = 1;
  // Folding the window clears both patterns. Unfolding it again brings neither them nor their
  // switches back, so a later run cannot use formats that were out of sight.
  m.ToggleExpanded();
  EXPECT_TRUE(IsFindFormatEmpty(m.FindFormat));
  EXPECT_TRUE(IsFindFormatEmpty(m.ReplaceFormat));
  m.ToggleExpanded();
  EXPECT_FALSE(m.FindFormatOn);
  EXPECT_FALSE(m.ReplaceFormatOn);

  using A = TFindReplaceModel;
  EXPECT_EQ(m.CommandAction(1), A::caShowReplace);  // "Replace next" before any replacement
  EXPECT_EQ(m.CommandAction(3), A::caShowReplace);
  EXPECT_EQ(m.CommandAction(2), A::caShowFind);  // "Redo last" before any search: as Find next
  m.FindDone = true;
  // A finished search is enough for "Redo last" to find the next match.
  EXPECT_EQ(m.CommandAction(2), A::caFindNext);
  m.ReplaceDone = true;
  m.LastCommand = lcReplaceAll;
  // Once something was replaced as well, the same command repeats the last command that was run.
  EXPECT_EQ(m.CommandAction(2), A::caReplaceAll);
  EXPECT_EQ(m.CommandAction(7), A::caNothing);
}

// The first argument is the button's place on the pattern bar: 0 font, 1 paragraph, 2 style, 3
// language. The second is true for the replacement side, which changes the wording from searching
// to applying.
TEST(FindReplaceModel, PatternHintsSayWhatIsSearchedAndApplied) {
  TFindReplaceModel m;
  EXPECT_EQ(m.PatternHint(2, false), "No style specified to search for");
  EXPECT_EQ(m.PatternHint(3, true), "No language specified to mark found text with");
  m.FindFormat.StyleName = "Title";
  m.ReplaceFormat.StyleName = "Quote";
  EXPECT_EQ(m.PatternHint(2, false), "Search for \"Title\" style");
  EXPECT_EQ(m.PatternHint(2, true), "Apply \"Quote\" style to found text");
  // The language alone leaves the font pattern empty; hidden paragraph values likewise.
  m.FindFormat.Char[caLanguage] = 0x409;
  m.FindFormat.Par[16] = 3;
  EXPECT_EQ(m.PatternHint(0, false), "No font format specified to search for");
  EXPECT_EQ(m.PatternHint(1, false), "No paragraph format specified to search for");
  m.FindFormat.Char[caBold] = 1;
  // The first check is for the prefix and the next for some text after it, so the wording of the
  // font description itself is left open.
  EXPECT_EQ(m.PatternHint(0, false).rfind("Search for ", 0), 0u);
  EXPECT_NE(m.PatternHint(0, false), "Search for ");
}

// ---- Documents ----

class FindFormTest : public DialogFixture {
 protected:
  // Remembers the process-wide command flags and font manager, which TearDown puts back.
  void SetUp() override {
    DialogFixture::SetUp();
    commands_ = CommandManager().Flags();
    fonts_ = FontManager();
  }
  void TearDown() override {
    // Placing the caret measures with the layout's own font manager, which it installs for
    // the process: the next test finds the one it found.
    SetFontManager(fonts_);
    form_ = nullptr;
    // The pattern state is shared by the process, so it is reset to keep one test's patterns out
    // of the next.
    PatternState() = TPatternState{};
    CommandManager().SetFlags(commands_);
    doc_.reset();
    DialogFixture::TearDown();
  }

  // Replaces the document and may be called again within a test. The form then works on the new
  // one, because its hooks ask for doc_ at each call instead of holding a pointer.
  void Pars(const std::vector<std::string>& texts) {
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*doc_);
    // All three formats start out equal, so text typed or inserted carries no format of its own.
    doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  }
  // Creates the form on first use and returns the same one afterwards. The options are overwritten
  // on each call, so calling it again without an argument clears them.
  TFindReplaceForm& Form(uint8_t options = 0) {
    if (!form_) {
      TFindWindowHooks hooks;
      hooks.ActiveDocument = [this] { return doc_.get(); };
      hooks.OpenDocuments = [this] { return std::vector<TDoc*>{doc_.get()}; };
      form_ = Keep(new TFindReplaceForm(nullptr, hooks));
    }
    form_->Model.Options = options;
    return *form_;
  }
  void Select(int32_t par, int32_t start, int32_t end) { SetSelection(*doc_, par, start, par, end, 0); }
  // Stops one character before the paragraph's length, which leaves out the paragraph mark. The
  // cast to char is enough for the plain ASCII texts used here.
  std::string Text(int32_t par) {
    std::string s;
    for (int32_t o = 0; o + 1 < doc_->ParLength(par); ++o) s += static_cast<char>(doc_->CharAt(par, o));
    return s;
  }
  // Gives "paragraph:start-end" for the first range, or "-" without a selection. The end's
  // paragraph is not part of it, so it suits matches inside one paragraph.
  std::string Selected() {
    if (!doc_->HasSelection()) return "-";
    const TDocRange& r = doc_->Selection->Range(0);
    return std::to_string(r.Start.Par) + ":" + std::to_string(r.Start.Offset) + "-" + std::to_string(r.End.Offset);
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TFindReplaceForm* form_ = nullptr;
  uint32_t commands_ = 0;
  TFontManager* fonts_ = nullptr;
};

TEST_F(FindFormTest, ScopeNeedsMoreThanAPieceOfOneWordAndMoreThanFiveWords) {
  Pars({"one two three four five six seven", std::string(130, 'x') + " end", "cat and dog and bird and fish"});
  struct Case {
    const char* name;
    int32_t par, start, end;
    std::u16string find;
    bool canScope;
    uint8_t kind;
  };
  // Two separate answers are checked: whether the selection may be offered as a scope, and which
  // scope is picked by itself. Three words may be offered, yet the story is searched. Offsets 4 to
  // 6 are "tw", a piece of one word, and are not offered at all, while 128 characters count as a
  // scope even inside a single word.
  const Case cases[] = {
      {"three words", 0, 0, 13, u"zz", true, skStory},
      {"six words", 0, 0, 27, u"zz", true, skSelection},
      {"a piece of a word", 0, 4, 6, u"zz", false, skStory},
      {"one character", 0, 4, 5, u"zz", false, skStory},
      {"128 characters of one word", 1, 0, 128, u"zz", true, skSelection},
      {"six words that are the searched text", 2, 0, 29, u"cat and dog and bird and fish", true, skStory},
  };
  for (const Case& c : cases) {
    Select(c.par, c.start, c.end);
    EXPECT_EQ(SelectionCanBeScope(*doc_), c.canScope) << c.name;
    EXPECT_EQ(DetermineScopeKind(*doc_, c.find), c.kind) << c.name;
  }
  // A selection over paragraphs is a scope; a match a run selected is not.
  SetSelection(*doc_, 0, 4, 1, 2, 0);
  // The selection runs from paragraph 0 into paragraph 1, and that makes it a scope.
  EXPECT_EQ(DetermineScopeKind(*doc_, u"zz"), skSelection);
  // The same selection marked as a match no longer limits the search. Without this a second "find
  // next" could search inside its own last result.
  SetMatchSelected(*doc_, true);
  EXPECT_EQ(DetermineScopeKind(*doc_, u"zz"), skStory);
}

TEST_F(FindFormTest, LessClearsThePatternsAndWildcardsDisableWholeWords) {
  Pars({"text"});
  TFindReplaceForm& f = Form(foWholeWords);
  f.ArrangeControls(true);
  f.MoreLessSpdBtnClick(nullptr);
  EXPECT_EQ(f.MoreLessSpdBtn->GetCaption(), "Less");
  f.FindFmtChkBx->SetChecked(true);
  // Written straight into the model, so the controls must be arranged again before the bar and its
  // hint show it.
  f.Model.FindFormat.StyleName = "Title";
  f.ArrangeControls(false);
  EXPECT_TRUE(f.PatternBars[0]->Visible());
  // Control 2 of the bar is the style button, the same number that PatternHint takes for the
  // style.
  EXPECT_EQ(f.PatternBars[0]->GetControl(2)->Hint(), "Search for \"Title\" style");
  // This click folds the window and the next one unfolds it. The format check box must come back
  // unchecked and its bar hidden.
  f.MoreLessSpdBtnClick(nullptr);
  EXPECT_TRUE(IsFindFormatEmpty(f.Model.FindFormat));
  f.MoreLessSpdBtnClick(nullptr);
  EXPECT_FALSE(f.FindFmtChkBx->Checked());
  EXPECT_FALSE(f.PatternBars[0]->Visible());

  EXPECT_TRUE(f.WholeWordsChkBx->Checked());
  f.WildcardChkBx->SetChecked(true);
  // The box shows unchecked while wildcards are on, but the option is remembered and returns when
  // they are switched off.
  EXPECT_FALSE(f.WholeWordsChkBx->Checked());
  EXPECT_FALSE(f.WholeWordsChkBx->Enabled());
  f.WildcardChkBx->SetChecked(false);
  EXPECT_TRUE(f.WholeWordsChkBx->Checked());
  EXPECT_TRUE(f.WholeWordsChkBx->Enabled());
}

TEST_F(FindFormTest, PastedTabsBecomeCaretCodesAndHistoriesGoThroughTheSettings) {
  Pars({"text"});
  TFindReplaceForm& f = Form();
  // A tab pasted by keys into either box becomes ^t.
  f.Show();
  Drain();
  {
    clip::IClipboard& board = clip::Clipboard();
    ASSERT_TRUE(board.Open(7));
    board.Empty();
    const std::u16string pasted = u"a\tb";
    // Clipboard text in this format is UTF-16 ended by a zero character: two bytes for each
    // character, then two zero bytes.
    std::string bytes(reinterpret_cast<const char*>(pasted.data()), pasted.size() * 2);
    bytes.append(2, '\0');
    board.SetData(clip::CF_UNICODETEXT, clip::TClipData::FromString(bytes));
    board.Close();
  }
  // Character 0x16 is what Ctrl+V sends, so the text takes the keyboard's way into the box, where
  // the tab is turned into "^t".
  win::SendMessageW(f.FindCmbBx->EditHandle(), win::WM_CHAR, 0x16, 0);
  EXPECT_EQ(f.FindCmbBx->GetCaption(), "a^tb");
  win::SendMessageW(f.ReplaceCmbBx->EditHandle(), win::WM_CHAR, 0x16, 0);
  EXPECT_EQ(f.ReplaceCmbBx->GetCaption(), "a^tb");
  f.Hide();
  {
    // Empties the clipboard so that the pasted text does not reach a later test.
    clip::IClipboard& board = clip::Clipboard();
    ASSERT_TRUE(board.Open(7));
    board.Empty();
    board.Close();
  }

  TFindReplaceOptions in;
  in.FindHistory = {u"first", u"second"};
  in.ReplaceHistory = {u"r1"};
  in.FindTextFlags = foExactMatch | foBackward;
  in.Left = -5;
  f.LoadSettings(in);
  // Loading fills the histories but leaves the box empty, even though it held "a^tb" before.
  EXPECT_EQ(f.FindText(), u"");
  TFindReplaceOptions out;
  f.SaveSettings(out);
  EXPECT_EQ(out.FindHistory, in.FindHistory);
  EXPECT_EQ(out.ReplaceHistory, in.ReplaceHistory);
  EXPECT_EQ(out.FindTextFlags, in.FindTextFlags);

  // This setting limits the histories. At 0 the text just added still remains, as in the model's
  // "keep 0" case.
  Options().General.DocsToKeep = 0;
  f.AddToHistory(f.FindCmbBx, u"third");
  EXPECT_EQ(f.History(f.FindCmbBx), Items{u"third"});
  f.SetFindText(u"typed");
  // Emptying the history must not take the text being typed with it.
  f.TruncateHistories(0);
  EXPECT_TRUE(f.History(f.FindCmbBx).empty());
  EXPECT_EQ(f.FindText(), u"typed");
}

TEST_F(FindFormTest, TheSpecialSymbolMenuOffersTheBoxsCodes) {
  Pars({"text"});
  TFindReplaceForm& f = Form();
  f.ArrangeControls(true);
  f.FillSymbolMenu(0);
  // The count is kept in a variable because the same menu is refilled for the other box on the
  // next line.
  const int32_t findItems = f.SymbolMenu->Items()->GetCount();
  f.FillSymbolMenu(1);
  EXPECT_EQ(findItems, 21);
  EXPECT_EQ(f.SymbolMenu->Items()->GetCount(), 13);
  // The menu was last filled for box 1, so the clicked code goes into the replacement box.
  f.SymbolMenu->Items()->GetItem(11)->Click();  // "Find What Text"
  EXPECT_EQ(f.ReplaceCmbBx->GetCaption(), "^&");
  // Customised toolbars free the pattern bars; the next arrangement makes them again.
  f.FreePatternBars();
  EXPECT_EQ(f.PatternBars[0], nullptr);
  f.ArrangeControls(false);
  ASSERT_NE(f.PatternBars[1], nullptr);
  EXPECT_EQ(f.PatternBars[1]->GetControl(0)->Tag, 12002);
}

// 9301 opens the style chooser on the Find pattern's style; a name in another case is
// taken and the bar's hint names it.
TEST_F(FindFormTest, TheStyleCommandChoosesThePatternsStyle) {
  Pars({"text"});
  TFindReplaceForm& f = Form();
  f.Model.Expanded = 1;
  f.Model.SetFormatOn(false, true);
  f.ArrangeControls(true);
  // The list lives on the stack, so the document must stop pointing at it before the test returns.
  // The guard below is declared later and is therefore destroyed first, which puts the previous
  // list back in time.
  TStyleList styles(doc_.get());
  auto style = std::make_unique<TStyle>(&styles);
  style->Name = style->DisplayName = "Normal";
  styles.Add(std::move(style));
  struct TBack {
    TDoc& Doc;
    TStyleList* Previous;
    ~TBack() { Doc.Styles = Previous; }  // the test's own list goes with the test
  } back{*doc_, doc_->Styles};
  doc_->Styles = &styles;
  const std::string lower = "normal";
  // Queued before EditPattern because that call waits for the chooser. The script writes the
  // lower-case name into the focused control and accepts it with Enter.
  backend_->Script([this, lower] {
    win::SetWindowTextA(win::GetFocus(), lower.c_str());
    backend_->PressKey(VK_RETURN);
  });
  backend_->Script([this] { backend_->PressKey(VK_ESCAPE); });  // refused: the dialog still ends
  f.EditPattern(9301);
  // The front text is read only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(boxes_.Texts.empty()) << boxes_.Texts.front();
  // The name is kept as it was typed, not in the style's own spelling, and the replacement pattern
  // stays untouched.
  EXPECT_EQ(f.Model.FindFormat.StyleName, lower);
  EXPECT_TRUE(f.Model.ReplaceFormat.StyleName.empty());
  EXPECT_EQ(f.PatternBars[0]->GetControl(2)->Hint(), "Search for \"" + lower + "\" style");
}

// ---- Runs ----

TEST_F(FindFormTest, FindNextStartsAfterTheSelectedSearchTextAndBackwardOneBeforeTheCaret) {
  Pars({"cat dog cat"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"cat");
  // The selected "cat" is the searched text itself, so the run must pass over it and select the
  // one at 8 to 11.
  Select(0, 0, 3);
  f.RunFindNext();
  EXPECT_EQ(Selected(), "0:8-11");
  EXPECT_TRUE(MatchSelected(*doc_));
  EXPECT_TRUE(boxes_.Texts.empty());

  Pars({"aaa"});
  f.Model.Options = foBackward;
  f.SetFindText(u"a");
  SetSelection(*doc_, 0, 2, 0, 2, 0);
  // Selection and caret are both placed at offset 2. Searching backward from there gives the "a"
  // at 1 to 2, not the one after the caret.
  doc_->Caret = DocPosAt(0, 2);
  f.RunFindNext();
  EXPECT_EQ(Selected(), "0:1-2");
  EXPECT_EQ(f.Model.LastCommand, lcFindNext);
}

// Six selected words are the scope; once searched the question offers the remainder, where
// the search goes on and finds what lies outside the selection.
TEST_F(FindFormTest, ASelectionScopeIsSearchedFirstThenTheRemainder) {
  Pars({"one two three four five six", "cat"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"cat");
  // The first 27 characters are exactly six words, enough to become the scope. "cat" lies in the
  // next paragraph, outside it.
  Select(0, 0, 27);
  boxes_.Answers = {mrYes};
  f.RunFindNext();
  // Exactly one question, and the test stops here without it because the next line reads its text.
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("finished searching the selection"), std::string::npos);
  EXPECT_EQ(Selected(), "1:0-3");
  EXPECT_EQ(SearchScopeKind(*doc_), skRemainder);
  EXPECT_EQ(f.SearchScopeLbl->GetCaption(), "Searching document remainder");
}

// The scope choice shown for a selection of six words goes with the selection: the corner
// shows nothing of it afterwards (no picture of the buttons stays behind).
TEST_F(FindFormTest, AHiddenScopeChoiceLeavesNothingBehind) {
  Pars({"one two three four five six seven", "cat"});
  TFindReplaceForm& f = Form();
  f.Show();
  Drain();
  Select(0, 0, 27);
  f.UpdateScopeDisplay();
  Drain();
  ASSERT_TRUE(f.WholeDocRadBtn->Visible());
  // An empty selection in the second paragraph offers no scope, so the choice has to disappear.
  SetSelection(*doc_, 1, 0, 1, 0, 0);
  f.UpdateScopeDisplay();
  Drain();
  EXPECT_FALSE(f.WholeDocRadBtn->Visible());
  win::TWindowImage corner;
  ASSERT_TRUE(win::CaptureWindow(f.SearchScopeLbl->Parent()->Handle(), true, corner));
  int32_t other = 0;
  // Counts the pixels that differ from the first one. Zero means one even colour, with no trace of
  // the buttons or the label.
  for (uint32_t pixel : corner.Pixels) other += pixel != corner.Pixels.front() ? 1 : 0;
  EXPECT_EQ(other, 0);
  f.Hide();
}

TEST_F(FindFormTest, RefusedInputNamesTheBoxAndABrowseStepStaysSilent) {
  Pars({"text"});
  TFindReplaceForm& f = Form(foWildcards);
  f.RunFindNext();
  // With wildcards on, the lone bracket opens a set that is never closed, which makes the pattern
  // invalid. The message starts with the fixed text and goes on with a reason.
  f.SetFindText(u"[");
  f.RunFindNext();
  ASSERT_EQ(boxes_.Texts.size(), 2u);
  EXPECT_EQ(boxes_.Texts[0], kFindSpecifyText);
  EXPECT_EQ(boxes_.Texts[1].rfind(kFindInvalid, 0), 0u);
  EXPECT_GT(boxes_.Texts[1].size(), std::string(kFindInvalid).size());
  // A refused run does not count as a search, so "Redo last" would still show the window.
  EXPECT_FALSE(f.Model.FindDone);

  boxes_.Texts.clear();
  f.Model.Options = 0;
  f.SetFindText(u"absent");
  CommandManager().AddFlags(kBrowseStepFlag);
  // The step returns true although the text is absent, so its result does not say whether anything
  // was found. While the flag is set it also shows no message, and the ordinary run after it does.
  EXPECT_TRUE(f.RunFindStep(false));
  CommandManager().RemoveFlags(kBrowseStepFlag);
  EXPECT_TRUE(boxes_.Texts.empty());
  f.RunFindNext();
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kFindNothingFound});
}

TEST_F(FindFormTest, FindAllSelectsAtMostTheLimitAndSaysSo) {
  std::string many;
  // Each "a " is one match, so the text holds five more than may be selected.
  for (int32_t i = 0; i < kFindAllLimit + 5; ++i) many += "a ";
  Pars({many});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"a");
  f.RunAllOccurrences(false);
  EXPECT_EQ(doc_->Selection->Count(), kFindAllLimit);
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("Only the first 32767 items"), std::string::npos);

  // Exactly as many as can be selected: all of them are, and the message says so.
  Pars({many.substr(0, 2 * kFindAllLimit)});
  // The text was cut to two characters for each allowed match, which gives exactly the limit. The
  // message must then be the ordinary one and not speak of the first items.
  boxes_.Texts.clear();
  f.RunAllOccurrences(false);
  EXPECT_EQ(doc_->Selection->Count(), kFindAllLimit);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Search complete. Quorvane found and selected 32767 occurrence(s)."});

  Pars({"a b a"});
  boxes_.Texts.clear();
  f.RunAllOccurrences(false);
  EXPECT_EQ(doc_->Selection->Count(), 2);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Search complete. Quorvane found and selected 2 occurrence(s)."});
}

TEST_F(FindFormTest, ReplaceAllFromTheStartWithNothingToReplaceAsksNothing) {
  Pars({"one", "two"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"zzz");
  f.RunAllOccurrences(true);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kFindNothingFound});
  // The run counts as a replacement even though nothing was replaced.
  EXPECT_TRUE(f.Model.ReplaceDone);
}

TEST_F(FindFormTest, ReplaceAllWithWrapsIsOneUndoAndTheQuestionsStopAtSixteen) {
  Pars({"a b a b a", "end"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"a");
  f.SetReplaceText(u"");  // an empty replacement deletes
  // The letters stand at 0, 4 and 8. From offset 4 the first pass deletes two of them, and after
  // the answer Yes the pass from the start deletes the third, which makes the 3 in the message.
  doc_->Caret = DocPosAt(0, 4);
  boxes_.Answers = {mrYes, mrYes};
  f.RunAllOccurrences(true);
  EXPECT_EQ(Text(0), " b  b ");
  // One question: the pass from the start went over the whole text and left nothing to find.
  ASSERT_EQ(boxes_.Texts.size(), 2u);
  EXPECT_NE(boxes_.Texts[0].find("reached one end"), std::string::npos);
  EXPECT_EQ(boxes_.Texts.back(), "Search complete. Replaced 3 occurrence(s).");
  // One undo brings back all three letters, those deleted before the question and the one after
  // it.
  doc_->Undo(false);
  EXPECT_EQ(Text(0), "a b a b a");

  // The only match lies before the caret; from the start nothing is left once it is replaced.
  Pars({"one cat", "end"});
  boxes_.Texts.clear();
  boxes_.Answers = {mrYes, mrYes};
  f.SetFindText(u"one");
  f.SetReplaceText(u"two");
  // Offset 5 lies inside "cat", after the only "one", so the match is reached by continuing from
  // the start.
  doc_->Caret = DocPosAt(0, 5);
  f.RunAllOccurrences(true);
  EXPECT_EQ(Text(0), "two cat");
  EXPECT_EQ(boxes_.Texts.size(), 2u);
  EXPECT_EQ(boxes_.Texts.back(), "Search complete. Replaced 1 occurrence(s).");
  // From the start, what is replaced at once asks nothing.
  Pars({"one one", "end"});
  boxes_.Texts.clear();
  f.RunAllOccurrences(true);
  EXPECT_EQ(Text(0), "two two");
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Search complete. Replaced 2 occurrence(s)."});
  f.SetFindText(u"a");

  // A replacement that leaves the text as it was is found again on every pass.
  Pars({"a", "end"});
  boxes_.Texts.clear();
  // More answers than the questions may need, so it is the limit that ends the run and not a
  // shortage of answers.
  boxes_.Answers.assign(40, mrYes);
  f.SetReplaceText(u"a");
  f.RunAllOccurrences(true);
  const auto questions = std::count_if(boxes_.Texts.begin(), boxes_.Texts.end(), [](const std::string& t) {
    return t.find("reached one end") != std::string::npos;
  });
  // Without the limit this run would not end by itself, as "a" replaced by "a" can always be found
  // again.
  EXPECT_EQ(questions, kMaxContinueQuestions);
}

TEST_F(FindFormTest, NoToTheContinueQuestionPutsTheSelectionAndScrollBack) {
  Pars({"cat dog bird", "more"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"cat");
  // Selects "dog", which is neither the searched text nor a match, so its return after No can be
  // recognised.
  Select(0, 4, 7);
  doc_->ScrollX = 0;
  doc_->ScrollY = 0;
  boxes_.Answers = {mrNo};
  EXPECT_FALSE(f.AskContinueSearch(*doc_));
  EXPECT_EQ(Selected(), "0:4-7");
  EXPECT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("reached one end of the document"), std::string::npos);
  // With the counter at its limit the method refuses without asking, so the number of boxes stays
  // at one.
  f.Model.ContinueCounter = kMaxContinueQuestions;
  EXPECT_FALSE(f.AskContinueSearch(*doc_));
  EXPECT_EQ(boxes_.Texts.size(), 1u);
}

TEST_F(FindFormTest, ReplaceReplacesTheSelectedMatchAndSelectsTheNext) {
  Pars({"cat dog cat", "end"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"cat");
  f.SetReplaceText(u"cow");
  // Selects the first "cat", which the replace below needs as its current match. "cow" has the
  // same length, so the next match is still at 8 to 11.
  f.RunFindNext();
  f.RunReplace();
  EXPECT_EQ(Text(0), "cow dog cat");
  EXPECT_EQ(Selected(), "0:8-11");
  EXPECT_EQ(f.Model.LastCommand, lcReplace);
  // A format-only replacement keeps the text and formats the match.
  f.SetReplaceText(u"");
  f.Model.Expanded = 1;
  f.Model.SetFormatOn(true, true);
  // An empty replacement deletes the match when no format is on, as the replace-all test shows.
  // With a format on, the text stays and the format is applied.
  f.Model.ReplaceFormat.Char[caBold] = 1;
  f.RunReplace();
  EXPECT_EQ(Text(0), "cow dog cat");
}

// Only a replacement that changes text is kept away from the story's last mark; a search
// out of its step budget ends with a message and changes nothing.
TEST_F(FindFormTest, TheLastMarkStaysUnlessOnlyFormatsChangeAndAPatternOutOfStepsStops) {
  Pars({"one", "two"});
  TFindReplaceForm& f = Form();
  f.SetFindText(u"two^p");
  f.SetReplaceText(u"x");
  f.RunFindNext();
  // The match is "two" with its paragraph mark, four characters, and that mark is the last one of
  // the story.
  ASSERT_EQ(Selected(), "1:0-4");
  boxes_.Texts.clear();
  f.RunReplace();
  ASSERT_FALSE(boxes_.Texts.empty());
  EXPECT_EQ(boxes_.Texts[0], kReplaceStoryEnd);
  EXPECT_EQ(Text(1), "two");

  // Selects the match again before the second attempt, which changes formats and no text.
  f.RunFindNext();
  boxes_.Texts.clear();
  f.SetReplaceText(u"");
  f.Model.Expanded = 1;
  f.Model.SetFormatOn(true, true);
  f.Model.ReplaceFormat.Char[caBold] = 1;
  f.RunReplace();
  // Looks just for the absence of this one message, since others may come when the search goes on.
  EXPECT_TRUE(std::find(boxes_.Texts.begin(), boxes_.Texts.end(), kReplaceStoryEnd) == boxes_.Texts.end());
  EXPECT_EQ(Text(1), "two");
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 1)[caBold], 1);

  Pars({std::string(3000, 'a')});
  boxes_.Texts.clear();
  f.Model.Options = foWildcards;
  // The replacement format is switched off again, so that the run is back to replacing text.
  f.Model.SetFormatOn(true, false);
  // Each "?@" can take any number of characters and the text has no "b" to end on. The ways to
  // divide 3000 letters among the repeats exhaust the step budget long before the pattern can
  // fail.
  f.SetFindText(u"?@?@?@?@?@?@?@?@?@?@?@?@b");
  f.SetReplaceText(u"x");
  f.RunAllOccurrences(true);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kFindTooComplex});
  EXPECT_EQ(Text(0), std::string(3000, 'a'));
}

// The options panel's rule starts after its caption, whatever the font makes of it, and the
// panel holds the direction list.
TEST_F(FindFormTest, TheOptionsRuleStartsAfterItsCaption) {
  TFindReplaceForm& f = Form();
  f.Model.Expanded = 1;
  f.ArrangeControls(true);
  f.Show();
  Drain();
  TLabel* caption = nullptr;
  TBevel* rule = nullptr;
  // The caption and the rule are found by their types among the panel's children, the caption by
  // its text too.
  for (int32_t i = 0; i < f.OptPanel->GetControlCount(); ++i) {
    TControl* c = f.OptPanel->GetControl(i);
    if (auto* label = dynamic_cast<TLabel*>(c); label && label->GetCaption() == "Options") caption = label;
    if (auto* bevel = dynamic_cast<TBevel*>(c)) rule = bevel;
  }
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(rule, nullptr);
  // Measures the caption with its own font and asks for a gap of at least 4 pixels, so no fixed
  // position is assumed.
  EXPECT_GE(rule->Left(), caption->Left() + CaptionTextSize(caption, "Options").cx + 4);
  EXPECT_LE(rule->Left() + rule->Width(), f.OptPanel->GetClientWidth());
  EXPECT_LE(f.DirectionCmbBx->Top() + f.DirectionCmbBx->Height(), f.OptPanel->GetClientHeight());
  f.Hide();
}

TEST_F(FindFormTest, GoldenCollapsedAndExpanded) {
  Pars({"text"});
  // Keyboard cues change how captions are drawn, so they are switched off for the pictures and set
  // back at the end.
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  TFindReplaceForm& f = Form();
  f.Model.Page = 1;
  // The folded state comes first and then the unfolded one, with the same form. The controls are
  // arranged anew before each picture because the model's field is written directly.
  for (int32_t expanded = 0; expanded < 2; ++expanded) {
    f.Model.Expanded = static_cast<uint8_t>(expanded);
    f.ArrangeControls(true);
    f.Show();
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(f.Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        expanded ? "golden/dialogs/find-replace-expanded" : "golden/dialogs/find-replace");
    f.Hide();
  }
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
