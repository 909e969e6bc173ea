// The main road with spelling: the spelling pop-up and its commands, the Spellcheck dialog,
// background checking, AutoCorrect's run and manual hyphenation over the system's en_US
// dictionary.
#include "MainRoadSuites.h"

namespace qv::test {
namespace {

// Shift+F10 on the misspelt word opens the spelling pop-up with the dictionary's suggestions.
TEST_F(MainRoadSpelling, KeyboardMenuOnAMisspeltWordListsTheSuggestions) {
  Caret(9);
  form_->SetFocus();
  const std::vector<std::string>& captions = ClosePopupAndKeepCaptions();
  backend_->InjectKey(VK_SHIFT, true);
  backend_->PressKey(VK_F10);
  backend_->InjectKey(VK_SHIFT, false);
  Settle();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_TRUE(Lists(captions, "word")) << ::testing::PrintToString(captions);
  // The suggestions stand before the pop-up's own items.
  for (const char* item : {"&Ignore All", "&Add to Dictionary", "Add to AutoCo&rrect", "&Language"})
    EXPECT_TRUE(Lists(captions, item)) << item << ": " << ::testing::PrintToString(captions);
}

// The sections of the document window's context menu come from the main window's menus.
TEST_F(MainRoadSpelling, TheContextMenuSectionsAreTheMainWindowsMenus) {
  const struct {
    const char* Name;
    std::vector<std::string> Captions;
  } cases[] = {
      {"CLIPBRD", {"Cu&t", "&Copy", "&Paste", "Paste &Special..."}},
      {"TXTFMT", {"&Font...", "&Paragraph..."}},
      {"FIELD", {"Fiel&d"}},
      {"HLINK", {"&Hyperlink"}},
      {"TOC", {"Tab&le Of Contents"}},
      {"INDEX", {"Inde&x"}},
      {"OBJ", {"P&icture Format...", "Select Pict&ure", "Copy Pictu&re", "Delete Pictur&e"}},
      {"TABLE", {"Table Propert&ies...", "&Merge Cells", "Spl&it Cells...", "Split Ta&ble", "Cell Alignment"}},
  };
  for (const auto& c : cases) {
    TPopupMenu* menu = DocFormHost().ResourcePopupMenu(c.Name);
    ASSERT_NE(menu, nullptr) << c.Name;
    std::vector<std::string> captions;
    for (int32_t i = 0; i < menu->Items()->GetCount(); ++i)
      captions.push_back(menu->Items()->GetItem(i)->Caption().substr(0, menu->Items()->GetItem(i)->Caption().find('\t')));
    EXPECT_EQ(captions, c.Captions) << c.Name;
  }
}

// On selected text that is spelt right the keyboard's context menu is the clipboard and text
// formatting sections, one after the other, from the main window's menus.
TEST_F(MainRoadSpelling, KeyboardMenuOnSelectedTextShowsTheClipboardAndFormattingSections) {
  InstallFormatCommands();
  SetSelection(*doc_, 0, 0, 0, 3, 0);
  form_->SetFocus();
  const std::vector<std::string>& captions = ClosePopupAndKeepCaptions();
  backend_->InjectKey(VK_SHIFT, true);
  backend_->PressKey(VK_F10);
  backend_->InjectKey(VK_SHIFT, false);
  Settle();
  UninstallFormatCommands();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_EQ(form_->PopupSections, (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
  const auto at = [&](const std::string& caption) {
    return std::find_if(captions.begin(), captions.end(),
                        [&](const std::string& c) { return c.substr(0, c.find('\t')) == caption; }) -
           captions.begin();
  };
  for (const char* item : {"Cu&t", "&Copy", "&Font...", "&Paragraph..."})
    EXPECT_LT(at(item), static_cast<ptrdiff_t>(captions.size())) << item << ": " << ::testing::PrintToString(captions);
  EXPECT_LT(at("Cu&t"), at("&Font..."));
}

// Show Next Misspelling (845) moves the caret from the document's start to the misspelt
// word far below, scrolls it into view and opens the spelling pop-up there.
TEST_F(MainRoadSpelling, ShowNextMisspellingOpensThePopupAtTheNextMisspeltWord) {
  std::string paragraphs;
  for (int i = 0; i < 80; ++i) paragraphs += "see the word here\\par ";
  Open("long.rtf", paragraphs + "see the wrod here\\par");
  Caret(0);
  doc_->SpellCheckState = kDocSpellMisspelt;
  const std::vector<std::string>& captions = ClosePopupAndKeepCaptions();
  // The idle pass looks for it once 10 ms have passed on the tick timer.
  SetTickSource(&SpellingTicks);
  StartTickTimer();
  manager_.ExecuteCommand(cmd::ShowNextMisspelling);
  ticks_ += 20;
  Settle();
  SetTickSource(nullptr);
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_TRUE(Lists(captions, "word")) << ::testing::PrintToString(captions);
  EXPECT_EQ(doc_->Caret.Par, 80);
  EXPECT_GE(doc_->Caret.Offset, 8);
  EXPECT_LE(doc_->Caret.Offset, 12);
  EXPECT_GT(doc_->ScrollY, 1000);
  EXPECT_TRUE(IsCaretVisible(*doc_));
  // A check run shows the word it stops at too (the Spellcheck dialog's stand-in cancels).
  Caret(0);
  const int32_t top = doc_->ScrollY;
  SpellHooks()->CheckDocument(*doc_, 0);
  EXPECT_EQ(doc_->Caret.Par, 80);
  EXPECT_GT(doc_->ScrollY, top);
  EXPECT_TRUE(IsCaretVisible(*doc_));
}

// Background spelling sleeps once the document is read; an edit wakes it and the pass reads the
// new word (the word being typed 5 s after its last key).
TEST_F(MainRoadSpelling, BackgroundSpellingSleepsWhenDoneAndAnEditWakesIt) {
  SetTickSource(&win::GetTickCount);  // idleness on the loop's clock
  struct TRestoreTicks {
    ~TRestoreTicks() { SetTickSource(nullptr); }
  } restoreTicks;
  RunLoop(1000);
  EXPECT_NE(doc_->SpellCheckState, kDocSpellRunning);
  EXPECT_FALSE(main_->WorkTimerRuns(9));
  SetSelection(*doc_, 0, 8, 0, 12, 0);
  form_->SetFocus();
  Type("word");
  EXPECT_EQ(Text(*doc_), "see the word here");
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellRunning);
  EXPECT_TRUE(main_->WorkTimerRuns(9));
  RunLoop(6000);
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellClean);
  EXPECT_FALSE(main_->WorkTimerRuns(9));
  // A misspelt word typed at the end is marked by the pass.
  Caret(17);
  Type(" xqzv");
  RunLoop(6000);
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellMisspelt);
  Caret(20);
  EXPECT_TRUE(CommandShell().CheckSpellingAtCaret(*doc_));
}

// Add to Dictionary is available on a misspelt caret word only; the command shell asks the
// document window.
TEST_F(MainRoadSpelling, AddToDictionaryFollowsTheCaretWord) {
  struct TCase {
    int32_t caret;
    bool misspelt;
  };
  for (const TCase& c : {TCase{1, false}, TCase{9, true}, TCase{12, true}, TCase{14, false}}) {
    Caret(c.caret);
    EXPECT_EQ(manager_.IsCommandEnabled(cmd::AddToSpellcheckDictionary), c.misspelt) << c.caret;
    Caret(c.caret);
    EXPECT_EQ(CommandShell().CheckSpellingAtCaret(*doc_), c.misspelt) << c.caret;
  }
  TDoc detached(false);
  EXPECT_FALSE(CommandShell().CheckSpellingAtCaret(detached));  // no document window
}

// The pop-up's Spellcheck item checks its word alone: the run ends without asking about the
// rest of the document or reporting the check complete.
TEST_F(MainRoadSpelling, ThePopupsSpellcheckItemChecksItsWordAlone) {
  struct TIgnoringDialog : ISpellRunUi {
    TSpellDialogAnswer SpellcheckDialog(TDoc&, const std::string& word, const TStringList&, bool,
                                        TSpellchecker&) override {
      Words.push_back(word);
      TSpellDialogAnswer answer;
      answer.Kind = TSpellDialogAnswer::Ignore;
      return answer;
    }
    std::vector<std::string> Words;
  } dialog;
  UninstallSpellRunWindow();
  ISpellRunUi* before = SetSpellRunUi(&dialog);
  InstallSpellRunWindow();
  Caret(9);
  EXPECT_TRUE(SpellHooks()->SpellingAtCaret(*doc_, CurrentSpelling()));
  {
    TMessageRecorder boxes;
    boxes.AnswerAlways(mrNo);
    manager_.ExecuteCommand(cmd::SpellcheckDialogForWord);
    EXPECT_EQ(dialog.Words, std::vector<std::string>{"wrod"});
    EXPECT_TRUE(boxes.Calls.empty()) << boxes.Calls.size();
  }
  UninstallSpellRunWindow();
  SetSpellRunUi(before);
  InstallSpellRunWindow();
}

// Words typed in the document window are collected for completion, each word alone and the
// phrases that end with it.
TEST_F(MainRoadSpelling, TypedWordsAreCollectedForCompletion) {
  Caret(17);
  form_->SetFocus();
  Type(" table chair ");
  TSpellchecker* en = SpellcheckManager().FindSpellchecker(1033, false);
  ASSERT_NE(en, nullptr);
  EXPECT_GE(en->CollectedWords.IndexOf("table"), 0) << en->CollectedWords.GetText();
  EXPECT_GE(en->CollectedWords.IndexOf("chair"), 0) << en->CollectedWords.GetText();
  EXPECT_GE(en->CollectedPhrases.IndexOf("table chair"), 0) << en->CollectedPhrases.GetText();
}


// A suggestion chosen on the spelling pop-up, by Down and Return as the user would, takes the
// misspelt word's place, its capital kept, as one undo step.
TEST_F(MainRoadSpelling, ASuggestionChosenOnThePopupReplacesTheWord) {
  Open("banana.rtf", "I like Bannanna here\\par");
  Caret(9);
  form_->SetFocus();
  std::vector<std::string> captions;
  backend_->Script([&] {
    if (TPopupMenu* menu = MergedPopupMenu())
      for (int32_t i = 0; i < menu->Items()->GetCount(); ++i) captions.push_back(menu->Items()->GetItem(i)->Caption());
    backend_->PressKey(VK_DOWN);
    backend_->PressKey(VK_RETURN);
  });
  backend_->InjectKey(VK_SHIFT, true);
  backend_->PressKey(VK_F10);
  backend_->InjectKey(VK_SHIFT, false);
  Settle();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  ASSERT_FALSE(captions.empty());
  ASSERT_TRUE(Lists(captions, "Banana")) << ::testing::PrintToString(captions);
  EXPECT_EQ(Text(*doc_), "I like " + captions[0] + " here");
  Chord(VK_CONTROL, 'Z');
  EXPECT_EQ(Text(*doc_), "I like Bannanna here");
}

// The Spellcheck dialog's Change puts the suggestion picked in its list (Return presses
// Change) in place of the word.
TEST_F(MainRoadSpelling, TheSpellcheckDialogsChangeReplacesTheWordWithThePickedSuggestion) {
  struct TDialogRunUi : ISpellRunUi {
    TSpellDialogAnswer SpellcheckDialog(TDoc&, const std::string& word, const TStringList& suggestions, bool doubled,
                                        TSpellchecker& checker) override {
      return ShowSpellcheckDialog(word, suggestions, doubled, checker, checker.Language(), false);
    }
  } dialogs;
  Open("banana.rtf", "I like Bannanna here\\par");
  UninstallSpellRunWindow();
  ISpellRunUi* before = SetSpellRunUi(&dialogs);
  InstallSpellRunWindow();
  Caret(0);
  std::string picked;
  backend_->Script([&] {
    TSpellcheckForm* form = ShownDialog<TSpellcheckForm>();
    ASSERT_NE(form, nullptr);
    const int32_t index = form->SuggestLstBx->Items()->IndexOf("Banana");
    ASSERT_GE(index, 0);
    form->SuggestLstBx->SetItemIndex(index);
    form->SuggestLstBxClick(form->SuggestLstBx);
    picked = form->RplcWithEdt->GetCaption();
    backend_->PressKey(VK_RETURN);
  });
  {
    TMessageRecorder boxes;
    boxes.AnswerAlways(mrNo);
    manager_.ExecuteCommand(cmd::Spellcheck);
  }
  ForgetSpellcheckDialogPlace();
  UninstallSpellRunWindow();
  SetSpellRunUi(before);
  InstallSpellRunWindow();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_EQ(picked, "Banana");
  EXPECT_EQ(Text(*doc_), "I like Banana here");
}

// Tools > Spellcheck (800) shows the Spellcheck dialog on the misspelt word.
TEST_F(MainRoadSpelling, SpellcheckCommandShowsTheDialog) {
  struct TDialogRunUi : ISpellRunUi {
    TSpellDialogAnswer SpellcheckDialog(TDoc&, const std::string& word, const TStringList& suggestions, bool doubled,
                                        TSpellchecker& checker) override {
      return ShowSpellcheckDialog(word, suggestions, doubled, checker, checker.Language(), false);
    }
  } dialogs;
  UninstallSpellRunWindow();
  ISpellRunUi* before = SetSpellRunUi(&dialogs);
  InstallSpellRunWindow();
  Caret(0);
  std::string shownWord;
  backend_->Script([&] {
    TSpellcheckForm* form = ShownDialog<TSpellcheckForm>();
    ASSERT_NE(form, nullptr);
    shownWord = form->MisspeltWordEdt->GetCaption();
    form->ButtonClick(sbCancel);
  });
  {
    TMessageRecorder boxes;
    boxes.AnswerAlways(mrNo);
    manager_.ExecuteCommand(cmd::Spellcheck);
  }
  ForgetSpellcheckDialogPlace();
  UninstallSpellRunWindow();
  SetSpellRunUi(before);
  InstallSpellRunWindow();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_EQ(shownWord, "wrod");
}

// Tools > AutoCorrect (850) asks about each change through the confirmation pop-up; Accept
// keeps the change.
TEST_F(MainRoadSpelling, AutocorrectCommandAsksThroughThePopupAndAcceptKeepsTheChange) {
  Open("autocorrect.rtf", "a teh word\\par");
  Options().Autocorrect = TAutocorrectOptions{};
  Options().Autocorrect.ReplTxt = true;
  TAutocorrectLangOptions& english = AutocorrectManager().GetLangOptions(1033);
  english.ReplacePairs.Clear();
  english.SetPair("teh", u"the");
  TAutocorrectPopupHooks hooks;
  hooks.ActiveDoc = [] { return CommandShell().ActiveDoc(); };
  InstallAutocorrectPopup(hooks);
  // The run's action kinds 26 and 27, as the program registers them (kept as found).
  const TActionWorker kind26 = SetActionWorker(26, {}), kind27 = SetActionWorker(27, {});
  RegisterAutocorrectWorkers();
  open_.RunAutocorrect = [](TDoc& doc) { qv::AutocorrectDocument(doc); };
  std::u16string asked;
  std::string shownText;
  backend_->Script([&] {
    TAutocorrectForm* form = AutocorrectPopup()->Shown();
    ASSERT_NE(form, nullptr);
    asked = form->Correct2Lbl->GetTextW();
    shownText = Text(*doc_);
    form->Buttons[0]->Click();
  });
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrOk);
  manager_.ExecuteCommand(cmd::AutoCorrect);
  TAutocorrectForm* shown = AutocorrectPopup()->Shown();
  const bool hidden = shown && !shown->Visible();
  UninstallAutocorrectPopup();
  SetActionWorker(26, kind26);
  SetActionWorker(27, kind27);
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(shownText, "a the word");  // the change shows while asked
  EXPECT_EQ(Text(*doc_), "a the word");
  EXPECT_TRUE(hidden);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, "AutoCorrect complete.\r1 change(s) made.");
}

// Tools > Hyphenation (870) with "Manual..." asks about the word at each line's end in the
// manual dialog, also after a word left alone; Hyphenate puts an optional hyphen where the box
// shows.
TEST_F(MainRoadSpelling, HyphenationsManualRunAsksInTheManualDialog) {
  std::string words;
  for (int32_t i = 0; i < 20; ++i) words += "a characteristically ";
  Open("hyphenate.rtf", words + "\\par");
  // Each question is answered in the dialog: the word at the first line's end is left as it
  // is, the next line's is hyphenated after "char", and the third question is cancelled.
  struct TManualDialogs : IProofingDialogs {
    bool ChooseWordCapitalization(std::string&, uint32_t) override { return false; }
    bool EditStringList(const std::string&, const std::string&, TStringList&, uint32_t) override { return false; }
    bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                              int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) override {
      const int32_t question = Asked++;
      Backend->Script([this, question] {
        TManualHyphForm* form = ShownDialog<TManualHyphForm>();
        ASSERT_NE(form, nullptr);
        Captions.push_back(form->GetCaption());
        if (question == 0) {
          form->DontBtn->Click();
        } else if (question == 1) {
          form->Box->SetChosen(4);
          Chosen = form->Box->Chosen;
          form->HyphenateBtn->Click();
        } else {
          form->CancelBtn->Click();
        }
      });
      return qv::AskManualHyphenation(word, language, suggested, chosen, trailingFixed, leadingFixed);
    }
    win::THeadlessBackend* Backend = nullptr;
    int32_t Asked = 0;
    int32_t Chosen = -1;
    std::vector<std::string> Captions;
  } dialogs;
  // English breaks from one user pattern (the program's pattern module is not loaded here).
  TSettingsStorage hyphStore;
  auto hyphenation = std::make_unique<THyphManager>(std::string());
  hyphenation->ReadStore = [&hyphStore]() -> TSettingsStorage& { return hyphStore; };
  hyphenation->CarryOverStoredLanguages = [] { return false; };
  SetHyphManager(std::move(hyphenation));
  HyphManager().GetLangData(1033).SetUserPatterns({"char-ac-ter-is-ti-cal-ly"});
  struct TFreeHyphenation {
    ~TFreeHyphenation() { FreeHyphManager(); }
  } freeHyphenation;
  IProofingDialogs* before = SetProofingDialogs(&dialogs);
  IEditView* previousView = SetEditView(&LayoutEditView());  // as the program installs it
  open_.HyphenationAnswer = kHyphOptionsManual;
  dialogs.Backend = backend_;
  const int32_t undoBefore = doc_->UndoHistory.Count();
  manager_.ExecuteCommand(870);
  SetEditView(previousView);
  SetProofingDialogs(before);
  ForgetManualHyphenationPlace();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_EQ(dialogs.Asked, 3);
  EXPECT_EQ(dialogs.Captions, std::vector<std::string>(3, "Manual Hyphenation: English (United States)"));
  EXPECT_EQ(dialogs.Chosen, 4);
  // One optional hyphen, after "char" of the word that ended the second line (lines of 44 and
  // 42 characters under the tests' font).
  ASSERT_EQ(doc_->ParLength(0), 422);
  std::vector<int32_t> hyphens;
  for (int32_t i = 0; i < doc_->ParLength(0); ++i)
    if (doc_->Par(0)->Codes.Data()[i] == pcOptHyphen) hyphens.push_back(i);
  EXPECT_EQ(hyphens, std::vector<int32_t>{90});
  EXPECT_GT(doc_->UndoHistory.Count(), undoBefore);
}

// Manual hyphenation proposes, for the word at a line's end, the break nearest the line's end
// among the hyphenation's suggestions: where automatic hyphenation breaks that line. Return
// accepts it.
TEST_F(MainRoadSpelling, ManualHyphenationProposesTheSuggestionNearestTheLineEnd) {
  std::string words;
  for (int32_t i = 0; i < 20; ++i) words += "incomprehensible ";
  Open("hyphenate.rtf", words + "\\par");
  TSettingsStorage hyphStore;
  auto hyphenation = std::make_unique<THyphManager>(std::string());
  hyphenation->ReadStore = [&hyphStore]() -> TSettingsStorage& { return hyphStore; };
  hyphenation->CarryOverStoredLanguages = [] { return false; };
  SetHyphManager(std::move(hyphenation));
  HyphManager().GetLangData(1033).SetUserPatterns({"in-com-pre-hen-si-ble"});
  struct TFreeHyphenation {
    ~TFreeHyphenation() { FreeHyphManager(); }
  } freeHyphenation;
  IEditView* previousView = SetEditView(&LayoutEditView());
  // Where automatic hyphenation ends the first line: inside a word, after a suggestion (any
  // gap at the line's end may be closed).
  doc_->HyphenationZone = 0;
  doc_->AutoHyphenate = 1;
  DocLayout()->ReformatAll(*doc_);
  TDocPos lineStart, next;
  LayoutEditView().LineBounds(*doc_, DocPosAt(0, 0), lineStart, next);
  const int32_t automaticBreak = next.Offset;
  ASSERT_NE(automaticBreak % 17, 0) << "the first line ends between words";
  doc_->AutoHyphenate = 0;
  DocLayout()->ReformatAll(*doc_);
  // The first question is answered with Return, the second cancelled.
  struct TManualDialogs : IProofingDialogs {
    bool ChooseWordCapitalization(std::string&, uint32_t) override { return false; }
    bool EditStringList(const std::string&, const std::string&, TStringList&, uint32_t) override { return false; }
    bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                              int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) override {
      const bool first = Asked++ == 0;
      Backend->Script([this, first] {
        TManualHyphForm* form = ShownDialog<TManualHyphForm>();
        ASSERT_NE(form, nullptr);
        if (!first) {
          form->CancelBtn->Click();
          return;
        }
        Proposed = form->Box->Chosen;
        HyphenateDefault = form->HyphenateBtn->Default();
        Backend->PressKey(VK_RETURN);
      });
      return qv::AskManualHyphenation(word, language, suggested, chosen, trailingFixed, leadingFixed);
    }
    win::THeadlessBackend* Backend = nullptr;
    int32_t Asked = 0;
    int32_t Proposed = -1;
    bool HyphenateDefault = false;
  } dialogs;
  dialogs.Backend = backend_;
  IProofingDialogs* before = SetProofingDialogs(&dialogs);
  open_.HyphenationAnswer = kHyphOptionsManual;
  manager_.ExecuteCommand(870);
  SetEditView(previousView);
  SetProofingDialogs(before);
  ForgetManualHyphenationPlace();
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  EXPECT_EQ(dialogs.Asked, 2);
  EXPECT_EQ(dialogs.Proposed, automaticBreak % 17);
  EXPECT_TRUE(dialogs.HyphenateDefault);
  std::vector<int32_t> hyphens;
  for (int32_t i = 0; i < doc_->ParLength(0); ++i)
    if (doc_->Par(0)->Codes.Data()[i] == pcOptHyphen) hyphens.push_back(i);
  EXPECT_EQ(hyphens, std::vector<int32_t>{automaticBreak});
}

// A change of the spellchecks (a dictionary, the packages) reads the open documents again.
TEST_F(MainRoadSpelling, ASpellcheckChangeChecksTheOpenDocumentsAgain) {
  SetTickSource(&win::GetTickCount);
  struct TRestoreTicks {
    ~TRestoreTicks() { SetTickSource(nullptr); }
  } restoreTicks;
  doc_->SpellCheckState = kDocSpellClean;  // read before "wrod" was taken out of a dictionary
  SpellcheckManager().InvalidateChecks();
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellRunning);
  RunLoop(6000);
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellMisspelt);
  // A document whose check has not started is left to start on its own.
  doc_->SpellCheckState = kDocSpellNotStarted;
  SpellcheckManager().InvalidateChecks();
  EXPECT_EQ(doc_->SpellCheckState, kDocSpellNotStarted);
}

}  // namespace
}  // namespace qv::test
