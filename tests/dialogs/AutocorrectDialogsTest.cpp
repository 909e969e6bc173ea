// The AutoCorrect dialogs: the pair list's drawing parts, the exception and extension checks,
// pair files, Cancel restoring pairs, switches and extensions, the Add and Replace rules and the
// pending pair's question, the spacing rules' signs, the additional flags, and the
// confirmation pop-up's answers and blink.
#include "dialogs/AutocorrectDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "platform/fonts/FakeFonts.h"
#include "foundation/CodePages.h"
#include "foundation/TextUtils.h"
#include "document/model/Languages.h"
#include "foundation/Settings.h"

namespace qv::test {
namespace {

// Drives the AutoCorrect forms directly, without a user: tests set captions and check boxes, call
// the click handlers, then compare the form with the language data behind it. The base fixture
// gives each test a fresh manager reading from its own store, and restores the shared file
// extensions afterwards. The pop-up fixture adds a document and the confirmation window; its tests
// queue a script first, because asking for an answer blocks until the script has clicked one.
constexpr int32_t kAcdTestEnglish = 0x409;

// Changes process-wide state, the AutoCorrect manager and the options' extension list, so both are
// set up anew or saved before a test and undone after it.
class AutocorrectDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    FreeAutocorrectManager();
    TAutocorrectManager& manager = AutocorrectManager();
    // The hook captures this fixture, so the manager must not outlive it; TearDown frees the
    // manager for that reason.
    manager.ReadStore = [this]() -> TSettingsStorage& { return store_; };
    manager.CarryOverStoredLanguages = [] { return false; };
    exts_ = OptionsHolder().Data().AutocorrectFileExts;
  }
  void TearDown() override {
    OptionsHolder().Data().AutocorrectFileExts = exts_;
    FreeAutocorrectManager();
    (void)TakeQueuedMessages();
    DialogFixture::TearDown();
  }
  // Builds the options form for English with the given text already typed, and hands it to Keep,
  // which puts it on the fixture's list of controls.
  TAutocorrectOptionsForm* Options_(const std::string& initial = "") {
    return Keep(new TAutocorrectOptionsForm(nullptr, kAcdTestEnglish, initial));
  }
  // Copies the pairs in their stored form and order, so a result taken before an edit still shows
  // the earlier state afterwards.
  static std::vector<std::string> Pairs(const TAutocorrectLangOptions& data) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < data.PairCount(); ++i) out.push_back(data.ReplacePairs.Strings(i));
    return out;
  }

  TSettingsStorage store_;
  std::vector<std::string> exts_;
  TTestDir dir_;
};

// In a replacement, "^s" stands for the degree sign and "^^" begins the raised part: "1^^st"
// splits into "1" and "st". In "^s^^^x" the "^s" is taken first, and no caret is left in either
// part.
TEST_F(AutocorrectDialogs, ThePairListDrawsDegreesAndRaisesTheMarkedPart) {
  const struct {
    std::u16string Replacement, Base, Raised;
  } cases[] = {
      {u"the", u"the", u""},
      {u"20^s^C", u"20\u00B0C", u""},
      {u"1^^st", u"1", u"st"},
      {u"^s^^^x", u"\u00B0", u"x"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    const TPairDrawParts parts = PairDrawParts(c.Replacement);
    EXPECT_EQ(parts.Base, c.Base);
    EXPECT_EQ(parts.Raised, c.Raised);
  }
}

// The replacement text shows in the wide Unicode face when it is installed, else in "Arial".
TEST_F(AutocorrectDialogs, ReplacementTextTakesTheUnicodeFaceWhenInstalled) {
  constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  for (const bool installed : {true, false}) {
    fonts::TFakeFontScope fake;
    std::vector<fonts::TFontFamilyInfo> families = {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}};
    if (installed) families.push_back({"Arial Unicode MS", 0, kOutline});
    fake.System().SetFamilies(families);
    TFontManager fonts;
    // The form has to be built after the switch, since it is expected to choose its face from the
    // families this font manager offers.
    SetFontManager(&fonts);
    TAutocorrectOptionsForm* form = Options_();
    const std::string face = installed ? "Arial Unicode MS" : "Arial";
    EXPECT_EQ(form->WithEdt->Font().FaceName(), face);
    EXPECT_EQ(form->RplcLstBx->Font().FaceName(), face);
    // The form is taken off the fixture's list because it is deleted here. That must happen inside
    // the loop, while the local font manager still exists, and before the fixture's own manager is
    // put back.
    controls_.pop_back();
    delete form;
    SetFontManager(fonts_);
  }
}

TEST_F(AutocorrectDialogs, ExceptionAndExtensionItemsAreChecked) {
  // The accepted items end in a full stop or question mark after some text. A comma, a space, a
  // lone full stop or a missing final sign is refused: "e.g" fails although it has a full stop
  // inside.
  const std::pair<const char*, bool> exceptions[] = {
      {"e.g.", true}, {"etc.", true}, {"Mr.", true}, {"well-kn.", true}, {"really?", true}, {"a.", true},
      {"e,g.", false}, {"eg", false},  {"e.g", false}, {".", false},       {"two words.", false}, {"", false}};
  for (const auto& [item, ok] : exceptions) EXPECT_EQ(IsCapSentExceptionItem(item), ok) << item;
  // A full stop may stand inside an extension but not begin it.
  const std::pair<const char*, bool> extensions[] = {{"txt", true}, {"tar.gz", true}, {".txt", false}, {"", false}};
  for (const auto& [item, ok] : extensions) EXPECT_EQ(IsFileExtensionItem(item), ok) << item;
}

// Seven lines go in and three pairs come out. The line without a tab, the one with nothing before
// its tab and the one longer than kMaxPairFileLine are dropped. The byte order mark isn't taken
// into the first text, CR LF and LF both end a line, and the last line needs no ending.
TEST_F(AutocorrectDialogs, PairFilesKeepLinesWithATabInTheCodePage) {
  const std::string bytes =
      "\xEF\xBB\xBF"
      "teh\tthe\r\n"
      "no tab here\r\n"
      "\tno text\n"
      "caf\xC3\xA9\tcoffee \xE2\x82\xAC\n" +
      std::string(kMaxPairFileLine + 1, 'x') + "\ty\n" + "last\t1^^st";
  const std::vector<std::string> pairs = ReadReplacePairFile(bytes, 1252);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], std::string("teh\t") + kPairHexMarker + WideToHexText(u"the"));
  // The two halves are stored differently: the typed text in the code page, where the two UTF-8
  // bytes C3 A9 become the single byte E9, and the replacement as hex text of its UTF-16 form,
  // which keeps signs whatever the code page.
  EXPECT_EQ(pairs[1], std::string("caf\xE9\t") + kPairHexMarker + WideToHexText(u"coffee \u20AC"));
  EXPECT_EQ(pairs[2], std::string("last\t") + kPairHexMarker + WideToHexText(u"1^^st"));
  EXPECT_TRUE(ReadReplacePairFile("only\nlines\nwithout tabs\n", 1252).empty());
  EXPECT_TRUE(ReadReplacePairFile("\xEF\xBB\xBF", 1252).empty());

  // Written back as UTF-8 with CR LF, read again to the same pairs.
  TAutocorrectLangOptions data(kAcdTestEnglish);
  data.ReplacePairs.Clear();
  for (const std::string& pair : pairs) data.ReplacePairs.Add(pair);
  const std::string written = WriteReplacePairFile(data);
  EXPECT_NE(written.find("caf\xC3\xA9\tcoffee \xE2\x82\xAC\r\n"), std::string::npos);
  std::vector<std::string> again = ReadReplacePairFile(written, 1252);
  std::vector<std::string> sorted = Pairs(data);
  // Both sides are sorted so that the comparison doesn't depend on the order in which the list
  // keeps its pairs.
  std::sort(again.begin(), again.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(again, sorted);
}

// Edits act on the live data at once, so Cancel relies on copies of the earlier state. The test
// changes each kind of setting, checks that the change took effect, then expects RestoreCopies to
// bring all of them back.
TEST_F(AutocorrectDialogs, CancelRestoresPairsSwitchesAndExtensions) {
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(kAcdTestEnglish);
  data.ReplacePairs.Clear();
  data.SetPair("adn", u"and");
  data.SetPair("teh", u"the");
  const std::vector<std::string> pairsBefore = Pairs(data);
  const TAutocorrectOptions switchesBefore = Options().Autocorrect;
  // Set before the form is built, because this is the state RestoreCopies is expected to return
  // to.
  OptionsHolder().Data().AutocorrectFileExts = {"doc", "txt"};
  auto* form = Options_();

  // A pair added, one deleted, the switches and quotes changed, a file loaded.
  form->RplcEdt->SetCaption("recieve");
  form->WithEdt->SetTextW(u"receive");
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(data.PairCount(), 3);
  form->RplcLstBx->SetItemIndex(0);
  // The test calls the click handler itself after setting the index, so that the form takes up the
  // selection before Delete acts on it.
  form->RplcLstBxClick(form->RplcLstBx);
  form->DelBtnClick(form->DelBtn);
  form->CapSentChkBx->SetChecked(!switchesBefore.CapSent);
  form->RplcQuotesChkBx->SetChecked(false);
  EXPECT_EQ(Options().Autocorrect.CapSent, !switchesBefore.CapSent);
  EXPECT_FALSE(data.AllowQuotes);
  // The choice of quote style is only available while quotes are being replaced.
  EXPECT_FALSE(form->QuoteRadBtns[0]->Enabled());
  const std::string file = dir_.Path() + "/pairs.txt";
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before it is loaded.
  std::ofstream(file, std::ios::binary) << "one\t1\r\ntwo\t2\r\n";
  ASSERT_TRUE(form->LoadPairsFromFile(file));
  // Loading replaces the pairs instead of adding to them: two were left after one was added and
  // one deleted, and appending the file's two would give four.
  EXPECT_EQ(data.PairCount(), 2);
  EXPECT_EQ(form->RplcLstBx->Items()->GetCount(), 2);
  OptionsHolder().Data().AutocorrectFileExts = {"odt"};

  form->RestoreCopies();
  EXPECT_EQ(Pairs(data), pairsBefore);
  EXPECT_EQ(data.FindPair("teh"), 1);  // the index is rebuilt
  EXPECT_TRUE(data.AllowQuotes);
  EXPECT_EQ(Options().Autocorrect, switchesBefore);
  EXPECT_EQ(OptionsHolder().Data().AutocorrectFileExts, (std::vector<std::string>{"doc", "txt"}));
}

// Add is enabled for a text that has no pair yet, Replace for a known text whose replacement
// differs from the stored one. Each step changes one edit and checks which button follows.
TEST_F(AutocorrectDialogs, AddAndReplaceFollowTheTypedPair) {
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(kAcdTestEnglish);
  data.ReplacePairs.Clear();
  data.SetPair("adn", u"and");
  data.SetPair("teh", u"the");
  auto* form = Options_("teh");
  EXPECT_EQ(form->RplcEdt->GetCaption(), "teh");
  EXPECT_EQ(form->RplcLstBx->GetItemIndex(), 1);  // moved to the typed text
  EXPECT_FALSE(form->AddBtn->Enabled());
  // The same replacement: nothing to replace.
  form->WithEdt->SetTextW(u"the");
  EXPECT_FALSE(form->RplcBtn->Enabled());
  form->WithEdt->SetTextW(u"thee");
  EXPECT_TRUE(form->RplcBtn->Enabled());
  form->RplcBtnClick(form->RplcBtn);
  EXPECT_EQ(data.GetPair(data.FindPair("teh")).Replacement, u"thee");
  // The stored replacement now equals the typed one, so there is again nothing to replace.
  EXPECT_FALSE(form->RplcBtn->Enabled());
  // A new text: Add, and the list shows it selected.
  form->RplcEdt->SetCaption("hte");
  EXPECT_TRUE(form->AddBtn->Enabled());
  EXPECT_FALSE(form->RplcBtn->Enabled());
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(Pairs(data).size(), 3u);
  // Positions in the list box match positions in the pair data, so an index found in one can be
  // used in the other.
  EXPECT_EQ(form->RplcLstBx->GetItemIndex(), data.FindPair("hte"));
  EXPECT_EQ(form->RplcLstBx->Items()->Get(form->RplcLstBx->GetItemIndex()), "hte");
  // Deleting the last item selects the one before it.
  form->RplcLstBx->SetItemIndex(2);
  form->RplcLstBxClick(form->RplcLstBx);
  form->DelBtnClick(form->DelBtn);
  // Index 2 was the last of three pairs. With two left, the selection falls back to index 1 and
  // the text edit follows it.
  EXPECT_EQ(data.PairCount(), 2);
  EXPECT_EQ(form->RplcLstBx->GetItemIndex(), 1);
  EXPECT_EQ(form->RplcEdt->GetCaption(), data.GetPair(1).Text);
}

TEST_F(AutocorrectDialogs, OkWithAPairStillToAddAsks) {
  auto* form = Options_();
  form->RplcEdt->SetCaption("zzqx");
  ASSERT_TRUE(form->AddBtn->Enabled());
  // The answers are used in turn: No keeps the dialog open on the first CanClose, Yes lets the
  // second one close it.
  boxes_.Answers = {mrNo, mrYes};
  EXPECT_FALSE(form->CanClose());
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("\"zzqx\""), std::string::npos);
  EXPECT_TRUE(form->CanClose());
  form->RplcEdt->SetCaption("");
  EXPECT_TRUE(form->CanClose());
  // Still two questions after three calls: with the text edit empty there is no pending pair to
  // ask about.
  EXPECT_EQ(boxes_.Texts.size(), 2u);
}

TEST_F(AutocorrectDialogs, TheRulesListSignsMissingFromEachTable) {
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(kAcdTestEnglish);
  // "#" in neither table: both edits show it.
  data.SepL['#'] = 0;
  data.SepR['#'] = 0;
  data.SepR['!'] = 1;
  data.SepL['!'] = 0;
  // The em dash (code 14) in neither table: shown as the one character it is.
  data.SepR[14] = 0;
  // With 0 on the right and 1 on the left, the dash is expected in the right edit only.
  data.SepL[14] = 1;
  auto* form = Keep(new TAutocorrectRulesForm(nullptr, data));
  const std::u16string rightShown = form->RightAdjEdt->GetTextW();
  EXPECT_NE(rightShown.find(u"\u2014"), std::u16string::npos);
  EXPECT_EQ(form->LeftAdjEdt->GetTextW().find(u"\u2014"), std::u16string::npos);
  // U+00E2 is what the first byte of the dash's UTF-8 form, E2 80 94, would turn into if each byte
  // were widened separately.
  EXPECT_EQ(rightShown.find(u'\u00E2'), std::u16string::npos);  // not its UTF-8 bytes
  const std::string right = form->RightAdjEdt->GetCaption();
  const std::string left = form->LeftAdjEdt->GetCaption();
  EXPECT_NE(right.find('#'), std::string::npos);
  EXPECT_NE(left.find('#'), std::string::npos);
  EXPECT_EQ(right.find('!'), std::string::npos);
  EXPECT_NE(left.find('!'), std::string::npos);
  EXPECT_EQ(right.find("  "), std::string::npos);  // one space apart

  // Removed from both edits: in both tables; added back to one: out of that one.
  auto without = [](std::u16string text, char16_t sign) {
    text.erase(std::remove(text.begin(), text.end(), sign), text.end());
    return text;
  };
  // Only the sign is removed, not the space beside it, so Apply may meet two spaces in a row and
  // must not depend on exact spacing.
  form->RightAdjEdt->SetTextW(without(rightShown, u'#'));
  form->LeftAdjEdt->SetTextW(without(form->LeftAdjEdt->GetTextW(), u'#'));
  form->AppendSign(form->LeftAdjEdt, '!');  // already there: only selected
  form->AppendSign(form->RightAdjEdt, '!');
  EXPECT_NE(form->RightAdjEdt->GetCaption().find('!'), std::string::npos);
  form->TwoSpacesChkBx->SetChecked(false);
  form->Apply();
  EXPECT_EQ(data.SepR['#'], 1);
  EXPECT_EQ(data.SepL['#'], 1);
  // "!" started as 1 in this table; adding it to the right edit turned it to 0, while "#", taken
  // out of both edits, went from 0 to 1.
  EXPECT_EQ(data.SepR['!'], 0);
  EXPECT_EQ(data.SepL['!'], 0);
  EXPECT_EQ(data.SepR[' '], 1);  // below 33: kept
  EXPECT_EQ(data.SepR[14], 0);    // the dash read back from the edit it was shown in
  EXPECT_EQ(data.SepL[14], 1);
  EXPECT_FALSE(data.TwoSentSpcs);
}

TEST_F(AutocorrectDialogs, TheAdditionalFlagsChangeOnlyTheirBits) {
  // 0x7FFFFFFD has bit 1 clear and bits 0 and 2 to 30 set, so the first box starts checked and the
  // second unchecked.
  TLangSpecificFlagsForm* form = Keep(new TLangSpecificFlagsForm(nullptr, "AutoCorrect - Additional Options", 0, 0x7FFFFFFD));
  const int32_t count = form->ChkLstBx->Items()->GetCount();
  ASSERT_EQ(count, kLangSpecificFlags[0].FlagCount);
  EXPECT_TRUE(form->ChkLstBx->Checked(0));
  EXPECT_FALSE(form->ChkLstBx->Checked(1));
  form->ChkLstBx->SetState(0, cbUnchecked);
  form->ChkLstBx->SetState(1, cbChecked);
  // Swapping the two lowest bits turns the final D (1101) into E (1110). The higher bits come
  // through unchanged.
  EXPECT_EQ(form->Flags(0x7FFFFFFD), 0x7FFFFFFEu);
  // A bad record lists nothing and changes nothing.
  TLangSpecificFlagsForm* none = Keep(new TLangSpecificFlagsForm(nullptr, "x", 7, 5));
  EXPECT_EQ(none->ChkLstBx->Items()->GetCount(), 0);
  EXPECT_EQ(none->Flags(5), 5u);
}

// Adds a one-paragraph document and the confirmation window. The window's hooks refer to the
// fixture: one returns its document, the other counts how often the pop-up is placed.
class AutocorrectPopup : public AutocorrectDialogs {
 protected:
  void SetUp() override {
    AutocorrectDialogs::SetUp();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    SetParagraphs(*doc_, {TextPar("abc")}, {1, 0, 0, 0});
    window_.Hooks.ActiveDoc = [this] { return doc_.get(); };
    window_.Hooks.Place = [this](TForm&) { ++placed_; };
    window_.Form();  // made before the scripts, which the first waits run
  }
  void TearDown() override {
    // The window goes first because its hook returns the document, and both go before the base
    // fixture frees the manager.
    window_.Free();
    doc_.reset();
    AutocorrectDialogs::TearDown();
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TAutocorrectConfirmWindow window_;
  int placed_ = 0;
};

// Asks four times through the same window, each time with a different way to answer. Button
// numbers are one-based, so case 3 clicks Buttons[2].
TEST_F(AutocorrectPopup, AnswersComeFromItsButtonsAndTheCloseBox) {
  const struct {
    int32_t Button;  // 0: the close box
    int32_t Answer;
  } cases[] = {{1, aaAccept}, {3, aaAutocorrectAll}, {5, aaRejectAll}, {0, aaCancel}};
  // The main window's modal pop-up flag is on exactly while the pop-up waits for an answer.
  std::vector<bool> modal;
  window_.Form().Hooks.ModalPopup = [&](bool asking) { modal.push_back(asking); };
  for (const auto& c : cases) {
    // Queued before the question, since AskAutocorrectChange returns only once an answer is given;
    // the script runs during that wait and supplies it.
    backend_->Script([&] {
      TAutocorrectForm& form = window_.Form();
      // Only the opening call has arrived while the question is pending; the matching false
      // follows by the time the call returns.
      EXPECT_EQ(modal, std::vector<bool>{true});
      EXPECT_TRUE(form.Visible());
      EXPECT_EQ(form.GetCaption(), "AutoCorrect: " + LangManager().LanguageName(kAcdTestEnglish));
      EXPECT_EQ(form.Correct2Lbl->GetTextW(), u"Replace text");
      EXPECT_TRUE(form.AddExceptBtn->Visible());
      if (c.Button)
        form.Buttons[c.Button - 1]->Click();
      else
        form.Close();
    });
    EXPECT_EQ(window_.AskAutocorrectChange(u"Replace text", "teh", kAcdTestEnglish), c.Answer);
    EXPECT_EQ(modal, (std::vector<bool>{true, false}));
    modal.clear();
  }
  // Four questions but one placement: the pop-up stays visible between them until it is hidden
  // explicitly.
  EXPECT_EQ(placed_, 1);  // placed when first shown, then kept shown until the run ends
  window_.HideAutocorrectPopup();
  EXPECT_FALSE(window_.Form().Visible());
}

TEST_F(AutocorrectPopup, TheChangeBlinksAndIsShownWhenAnswered) {
  // The change shows while "Xabc", and the document before it "abc".
  std::string text = "Xabc";
  // The hooks stand in for undoing and redoing in a document: they switch a string, so the test
  // can see which state is showing.
  window_.Form().Hooks.UndoChange = [&] {
    text = "abc";
    return true;
  };
  window_.Form().Hooks.RedoChange = [&] { text = "Xabc"; };
  auto Text = [&] { return text; };
  backend_->Script([&] {
    TAutocorrectForm& form = window_.Form();
    // Stops one tick short of the limit, to show that the change isn't undone early.
    for (int i = 0; i < kAutocorrectBlinkTicks - 1; ++i) form.BlinkTick();
    EXPECT_FALSE(form.Undone);
    form.BlinkTick();  // the sixth: the document before the change
    EXPECT_TRUE(form.Undone);
    EXPECT_EQ(Text(), "abc");
    form.BlinkTick();  // the next: the change again
    EXPECT_FALSE(form.Undone);
    EXPECT_EQ(Text(), "Xabc");
    // The tick count starts over once the change is shown again, so a full round is needed before
    // the next undo. It leaves the change undone on purpose, ready for the click.
    for (int i = 0; i < kAutocorrectBlinkTicks; ++i) form.BlinkTick();
    EXPECT_TRUE(form.Undone);
    // An answer while the change is undone shows it again.
    form.Buttons[3]->Click();
  });
  // Even a rejection returns with the change shown again: the call reports the answer and leaves
  // the text as it was when asked.
  EXPECT_EQ(window_.AskAutocorrectChange(u"Replace text", "", kAcdTestEnglish), aaReject);
  EXPECT_FALSE(window_.Form().Undone);
  EXPECT_EQ(Text(), "Xabc");
  EXPECT_FALSE(window_.Form().AddExceptBtn->Visible());  // no word
}

TEST_F(AutocorrectPopup, PollingOffersOnlyCancelAndTheExceptionButtonAddsTheWord) {
  backend_->Script([&] {
    TAutocorrectForm& form = window_.Form();
    // Adding the exception doesn't answer the question, so a button still has to be clicked for
    // the call to return.
    form.AddExceptBtnClick(form.AddExceptBtn);
    form.Buttons[0]->Click();
  });
  EXPECT_EQ(window_.AskAutocorrectChange(u"Capitalize", "ibid", kAcdTestEnglish), aaAccept);
  // IndexOf gives a position, or a negative number when the word is absent, so 0 or more means
  // that it was added.
  EXPECT_GE(AutocorrectManager().GetLangOptions(kAcdTestEnglish).OtherExceptions.IndexOf("ibid"), 0);
  // Polling: nothing pressed, then Cancel pressed.
  EXPECT_FALSE(window_.PollAutocorrectCancel());
  TAutocorrectForm& form = window_.Form();
  // Polling doesn't wait for an answer, so the accept button is off and only Cancel, Buttons[5],
  // can be pressed.
  EXPECT_FALSE(form.Buttons[0]->Enabled());
  EXPECT_TRUE(form.Buttons[5]->Enabled());
  EXPECT_FALSE(form.AddExceptBtn->Visible());
  EXPECT_FALSE(form.OptionsBtn->Visible());
  // A click on Cancel waiting when the run polls.
  win::PostMessageA(form.Buttons[5]->Handle(), win::WM_LBUTTONDOWN, 1, (5 << 16) | 5);
  // Press and release are posted, not sent, so both wait in the queue until the poll handles them.
  // The position holds y in the high word and x in the low one, here 5 and 5, inside the button.
  win::PostMessageA(form.Buttons[5]->Handle(), win::WM_LBUTTONUP, 0, (5 << 16) | 5);
  EXPECT_TRUE(window_.PollAutocorrectCancel());
}

}  // namespace
}  // namespace qv::test
