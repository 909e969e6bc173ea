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
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

TEST(ProofingServices, InstallFillsEverySeamAndUninstallRestoresTheDefaults) {
  test::TTestDir dir;
  const std::string folder = dir.Path("Spellcheck") + "/";
  mkdir(folder.c_str(), 0700);
  test::WriteFile(folder + "en.qvk", "[General]\r\nLanguage=1033\r\n");
  auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
  manager->LoadPackages();
  SetSpellcheckManager(std::move(manager));
  TSettingsStorage empty;
  AutocorrectManager().ReadStore = [&]() -> TSettingsStorage& { return empty; };
  AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
  bool outerBefore = false;
  MessageBoxHooks().BeforeShow = [&](bool) { outerBefore = true; };

  InstallProofing();
  InstallProofing();  // a second call changes nothing
  ASSERT_TRUE(ProofingInstalled());
  EXPECT_TRUE(TextOptions().IsAbbreviation(1033, "approx."));
  EXPECT_FALSE(TextOptions().IsAbbreviation(1033, "word"));
  Options().Edit.TreatURLsAsWords = false;
  EXPECT_FALSE(TextOptions().TreatUrlsAsWords());
  Options().Edit.TreatURLsAsWords = true;
  EXPECT_TRUE(TextOptions().TreatUrlsAsWords());
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(0x040C).QuoteStyle(), 1);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(7).QuoteStyle(), 2);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(9).OpeningChars()['('], 1);
  EXPECT_EQ(AutocorrectLangs().GetLangOptions(9).ClosingChars()[','], 1);
  EXPECT_EQ(UpperCaseForLanguage("\xE9t\xE9", 0x040C), "ETE");
  AutocorrectManager().GetLangOptions(12).FlagWord &= ~0x04u;
  EXPECT_EQ(UpperCaseForLanguage("\xE9t\xE9", 0x040C), "\xC9T\xC9");
  EXPECT_TRUE(Proofing().HasSpellchecker(2057));
  EXPECT_FALSE(Proofing().HasSpellchecker(1031));
  EXPECT_EQ(Proofing().InstalledSpellcheckerLanguages(), std::vector<int32_t>{1033});
  ASSERT_NE(SpellHooks(), nullptr);
  std::u16string out;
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
  EXPECT_EQ(Proofing().NormalizeWordForLexicon(1033, u"\u00C6sop", length), u"Aesop");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(SpellHooks()->Generation(), SpellcheckManager().ChangeCounter);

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
  EXPECT_EQ(SpellHooks(), nullptr);
  EXPECT_EQ(UpperCaseForLanguage("\xE9", 0x040C), "\xC9");
  TIniFile after(dir.Path("after.ini"), TIniFile::kWrite);
  OptionsHolder().RunWriters(TSettingsWriterPoint::AfterAutocorrect, after);
  EXPECT_EQ(after.OutputText().find("Autocorrect"), std::string::npos);
  MessageBoxHooks().BeforeShow = nullptr;
  FreeAutocorrectManager();
  FreeSpellcheckGlobals();
}

}  // namespace
}  // namespace qv
