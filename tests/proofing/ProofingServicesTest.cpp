// The seams proofing installs at start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport/TempDir.h"
#include "document/editing/EditServices.h"
#include "document/editing/SmartSpacing.h"
#include "document/model/Proofing.h"
#include "document/model/TextOptions.h"
#include "foundation/CompareText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingServices.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

namespace qv {
namespace {

// Runs proofing's install and uninstall through the hooks that the document layer calls. Each test
// writes a spellcheck folder into a temporary directory, hands a loaded manager to the global
// slot, points the autocorrect store at an empty one, and only then calls InstallProofing(). From
// there it asks its questions through TextOptions(), Proofing(), SpellHooks(), the message box
// hooks and the settings writers. The manager, hooks and options are global to the process, so the
// closing lines uninstall first and free the managers afterwards.
TEST(ProofingServices, InstallFillsEverySeamAndUninstallRestoresTheDefaults) {
  test::TTestDir dir;
  const std::string folder = dir.Path("Spellcheck") + "/";
  mkdir(folder.c_str(), 0700);
  test::WriteFile(folder + "en.qvk", "[General]\r\nLanguage=1033\r\n");
  auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
  manager->LoadPackages();
  SetSpellcheckManager(std::move(manager));
  // Captured by reference in ReadStore, so this local has to live as long as anything may still
  // read through the hook.
  TSettingsStorage empty;
  AutocorrectManager().ReadStore = [&]() -> TSettingsStorage& { return empty; };
  AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
  bool outerBefore = false;
  // Set before InstallProofing(), so that proofing finds a handler already in place and has to
  // keep calling it beside its own.
  MessageBoxHooks().BeforeShow = [&](bool) { outerBefore = true; };

  InstallProofing();
  InstallProofing();  // a second call changes nothing
  ASSERT_TRUE(ProofingInstalled());
  EXPECT_TRUE(TextOptions().IsAbbreviation(1033, "approx."));
  EXPECT_FALSE(TextOptions().IsAbbreviation(1033, "word"));
  // Switched both ways after the install: the hook has to read the option at the time of the call,
  // and a value copied at start-up would fail one of the two checks.
  Options().Edit.TreatURLsAsWords = false;
  EXPECT_FALSE(TextOptions().TreatUrlsAsWords());
  Options().Edit.TreatURLsAsWords = true;
  EXPECT_TRUE(TextOptions().TreatUrlsAsWords());
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(0x040C).QuoteStyle(), 1);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(7).QuoteStyle(), 2);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(9).OpeningChars()['('], 1);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(9).ClosingChars()[','], 1);
  EXPECT_EQ(UpperCaseForLanguage("\xE9t\xE9", 0x040C), "ETE");
  // The options are kept by primary language, the low ten bits of the LCID: 0x040C & 0x3FF is 12,
  // so clearing the bit here changes the next result for 0x040C. With the bit set the accents are
  // dropped, without it the byte E9 becomes C9.
  AutocorrectManager().GetLangOptions(12).FlagWord &= ~0x04u;
  EXPECT_EQ(UpperCaseForLanguage("\xE9t\xE9", 0x040C), "\xC9T\xC9");
  // 2057 is 2 * 1024 + 9 and 1033 is 1024 + 9: the same primary language, so the 1033 package
  // serves both. 1031 has primary language 7 and finds nothing.
  EXPECT_TRUE(Proofing().HasSpellchecker(2057));
  EXPECT_FALSE(Proofing().HasSpellchecker(1031));
  // Only the package's own language is listed; 2057 is served but does not appear.
  EXPECT_EQ(Proofing().InstalledSpellcheckerLanguages(), std::vector<int32_t>{1033});
  ASSERT_NE(SpellHooks(), nullptr);
  std::u16string out;
  // The package names no lexicon, yet the call succeeds and hands the word back as typed.
  EXPECT_TRUE(SpellHooks()->LexiconCase(u"Word", 1033, out));
  EXPECT_EQ(out, u"Word");
  EXPECT_FALSE(SpellHooks()->LexiconCase(u"Wort", 1031, out));
  // The apostrophe rules the document layers ask for.
  EXPECT_TRUE(Proofing().IsApostropheWordBreakLanguage(0x040C));
  EXPECT_FALSE(Proofing().IsApostropheWordBreakLanguage(1033));
  EXPECT_TRUE(Proofing().IsApostropheChar(1033, u'\u2019'));
  EXPECT_TRUE(Proofing().IsApostropheChar(1033, u'\u00B4'));
  EXPECT_FALSE(Proofing().IsApostropheChar(1033, u'"'));
  int32_t length = 0;
  EXPECT_EQ(Proofing().NormalizeWordForLexicon(1033, u"John\u2019ll", length), u"John");
  EXPECT_EQ(length, 4);
  // The length counts characters of the source, not of the result: four are read here and five
  // come out.
  EXPECT_EQ(Proofing().NormalizeWordForLexicon(1033, u"\u00C6sop", length), u"Aesop");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(SpellHooks()->Generation(), SpellcheckManager().ChangeCounter);

  // One call has to reach both handlers: the outer one sets outerBefore, and proofing's own raises
  // the message box flag until AfterShow() clears it.
  MessageBoxHooks().BeforeShow(true);
  EXPECT_TRUE(outerBefore);
  EXPECT_EQ(SpellcheckManager().Flags & kSpellFlagMessageBox, kSpellFlagMessageBox);
  MessageBoxHooks().AfterShow();
  EXPECT_EQ(SpellcheckManager().Flags & kSpellFlagMessageBox, 0);

  const uint32_t counter = SpellcheckManager().ChangeCounter;
  OptionsHolder().Program().ReloadLexicons();
  EXPECT_EQ(SpellcheckManager().ChangeCounter, counter + 1);

  TIniFile ini(dir.Path("out.ini"), TIniFile::kWrite);
  OptionsHolder().RunWriters(TSettingsWriterPoint::AfterAutocorrect, ini);
  EXPECT_NE(ini.OutputText().find("[Autocorrect\\12]"), std::string::npos);

  UninstallProofing();
  EXPECT_FALSE(ProofingInstalled());
  EXPECT_FALSE(TextOptions().IsAbbreviation(1033, "approx."));
  EXPECT_FALSE(Proofing().HasSpellchecker(1033));
  // The hooks are null while proofing is not installed, so a caller has to test the pointer before
  // using it.
  EXPECT_EQ(SpellHooks(), nullptr);
  EXPECT_EQ(UpperCaseForLanguage("\xE9", 0x040C), "\xC9");
  TIniFile after(dir.Path("after.ini"), TIniFile::kWrite);
  OptionsHolder().RunWriters(TSettingsWriterPoint::AfterAutocorrect, after);
  EXPECT_EQ(after.OutputText().find("Autocorrect"), std::string::npos);
  // The handler refers to the local outerBefore and must be gone before the test returns.
  MessageBoxHooks().BeforeShow = nullptr;
  FreeAutocorrectManager();
  FreeSpellcheckGlobals();
}

// The Vezur Oded commands' lists: a selected text is added or counted again, a stored form
// with more capitals gives way, a capitalised text takes the lexicon's form; the editor edits
// words and phrases together and sorts them back by their blanks.
TEST(ProofingServices, CompletionListsTakeSelectedTextsAndTheEditorsResult) {
  test::TTestDir dir;
  const std::string folder = dir.Path("Spellcheck") + "/";
  mkdir(folder.c_str(), 0700);
  test::WriteFile(folder + "en.zlx", test::MakeZlx(std::string("book\x7f\x00" "the\x7f", 13), 6));
  test::WriteFile(folder + "en.qvk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
  auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
  manager->LoadPackages();
  SetSpellcheckManager(std::move(manager));
  TSettingsStorage empty;
  AutocorrectManager().ReadStore = [&]() -> TSettingsStorage& { return empty; };
  AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
  const TEditOptions savedEdit = Options().Edit;
  InstallProofing();
  // Holds only until UninstallProofing(), after which SpellHooks() returns null.
  ISpellHooks& hooks = *SpellHooks();
  EXPECT_TRUE(hooks.HasCompletionLists(1033));
  EXPECT_FALSE(hooks.HasCompletionLists(1031));
  TSpellchecker& checker = *SpellcheckManager().FindSpellchecker(1033, true);
  // Renders each entry as "text=count". The count sits in the entry's object pointer as a plain
  // integer, so that pointer must never be followed or deleted.
  auto items = [](const TStringList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
      out.push_back(list.Strings(i) + "=" + std::to_string(reinterpret_cast<intptr_t>(list.GetObject(i))));
    return out;
  };
  hooks.AddCompletionText(1033, u"ZEBRA");       // unknown: the lower-case form
  hooks.AddCompletionText(1033, u"Book");        // known in lower case: the lexicon's form
  hooks.AddCompletionText(1033, u"zebra");       // listed: counted, the form without capitals kept
  hooks.AddCompletionText(1033, u"New York");    // a phrase the lexicon does not know: lower case
  EXPECT_EQ(items(checker.CollectedWords), (std::vector<std::string>{"book=1", "zebra=2"}));
  EXPECT_EQ(items(checker.CollectedPhrases), (std::vector<std::string>{"new york=1"}));
  // The editor: one list; Cancel changes nothing, OK sorts the texts back by their blanks.
  struct TEditor : IProofingDialogs {
    bool ChooseWordCapitalization(std::string&, uint32_t) override { return true; }
    // Cancel returns before the list is touched; OK removes one word and adds a phrase, which
    // gives the caller something to sort back.
    bool EditStringList(const std::string& caption, const std::string& label, TStringList& list, uint32_t) override {
      Caption = caption;
      Label = label;
      for (int32_t i = 0; i < list.GetCount(); ++i) Shown.push_back(list.Strings(i));
      if (!Accept) return false;
      list.Delete(list.IndexOf("book"));
      list.Add("red car");
      return true;
    }
    bool EditStringListWith(const std::string& caption, const std::string& label, TStringList& list,
                            uint32_t language, const TStringListEditOptions& options) override {
      HadSetup = static_cast<bool>(options.AfterCreate);
      ListChecked = options.CheckList && options.CheckList();
      return EditStringList(caption, label, list, language);
    }
    std::string Caption, Label;
    std::vector<std::string> Shown;
    bool Accept = false, HadSetup = false, ListChecked = false;
  } editor;
  // The editor is a local, so the previous dialogs have to be put back before the test ends.
  IProofingDialogs* previous = SetProofingDialogs(&editor);
  // Set beforehand to show that Cancel leaves it alone and that OK clears it.
  Options().Edit.PowerType_AutoDisabled = true;
  EXPECT_FALSE(hooks.EditCompletionLists(1033));
  EXPECT_EQ(editor.Shown, (std::vector<std::string>{"book", "new york", "zebra"}));
  EXPECT_EQ(editor.Caption.rfind("Vezur Oded - ", 0), 0u);
  EXPECT_EQ(editor.Label, "Typed &words and phrases:");
  EXPECT_TRUE(Options().Edit.PowerType_AutoDisabled);
  editor.Accept = true;
  EXPECT_TRUE(hooks.EditCompletionLists(1033));
  EXPECT_FALSE(Options().Edit.PowerType_AutoDisabled);
  // The count of 2 survives the trip through the editor, while the newly typed "red car" starts at
  // 1.
  EXPECT_EQ(items(checker.CollectedWords), (std::vector<std::string>{"zebra=2"}));
  EXPECT_EQ(items(checker.CollectedPhrases), (std::vector<std::string>{"new york=1", "red car=1"}));
  EXPECT_FALSE(editor.HadSetup);
  // The command's set-up and list check reach the editor.
  TCompletionListEditHooks panel;
  panel.Setup = [](TStdDlgForm&, TEdit*, bool&) {};
  panel.CheckList = [] { return true; };
  // Accept has to be off here: "book" is already deleted, and an accepted pass would look it up
  // again for Delete().
  editor.Accept = false;
  EXPECT_FALSE(hooks.EditCompletionLists(1033, panel));
  EXPECT_TRUE(editor.HadSetup);
  EXPECT_TRUE(editor.ListChecked);
  SetProofingDialogs(previous);
  UninstallProofing();
  Options().Edit = savedEdit;
  FreeAutocorrectManager();
  FreeSpellcheckGlobals();
}

}  // namespace
}  // namespace qv
