// Spellchecker packages, their lexicons and the manager's choice of a package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "foundation/CodePages.h"
#include "foundation/Settings.h"
#include "oracle/ToolRunner.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

using test::ReadFile;
using test::WriteFile;

// Scripted answers of the capitalisation dialog and the string-list editor.
class TScriptedDialogs : public IProofingDialogs {
 public:
  // Takes the place of the current dialogs and restores them on destruction, so a test only has to
  // keep the object in scope.
  TScriptedDialogs() : previous_(SetProofingDialogs(this)) {}
  ~TScriptedDialogs() override { SetProofingDialogs(previous_); }
  // An empty Capitalized leaves the word as it was passed in. The word is changed even when Accept
  // is false, so the caller must go by the result.
  bool ChooseWordCapitalization(std::string& word, uint32_t) override {
    ++Asked;
    if (!Capitalized.empty()) word = Capitalized;
    return Accept;
  }
  // Records the old contents, then replaces the whole list with NewWords, also when Accept is
  // false; a caller may use the list only after true.
  bool EditStringList(const std::string& caption, const std::string& label, TStringList& list, uint32_t) override {
    Caption = caption;
    Label = label;
    Seen = list.GetText();
    list.Clear();
    for (const std::string& w : NewWords) list.Add(w);
    return Accept;
  }
  bool Accept = true;
  int Asked = 0;
  std::string Capitalized, Caption, Label, Seen;
  std::vector<std::string> NewWords;

 private:
  IProofingDialogs* previous_;
};

// Gives each test an empty package folder and an empty autocorrect store. Tests write their files
// first and then call Manager(), which reads the folder at that moment; files added later need a
// new manager or a new LoadPackage().
class Spellcheck : public ::testing::Test {
 protected:
  Spellcheck() {
    mkdir(Folder().c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    // The queue is global, so entries left by an earlier test would show up in this one.
    SpellcheckGlobals().DownloadQueue.clear();
  }
  // Frees the autocorrect manager while emptyStore_, which its ReadStore returns, still exists.
  ~Spellcheck() override { FreeAutocorrectManager(); }

  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // A package file of the language with the lexicon names (fixed and editable).
  void WritePackage(const std::string& name, uint32_t language, const std::vector<std::string>& fixed,
                    const std::vector<std::string>& editable = {}, const char* engine = nullptr) {
    std::string text = "[General]\r\nLanguage=" + std::to_string(language) + "\r\n";
    if (engine) text += std::string("Engine=") + engine + "\r\n";
    text += "\r\n[Fixed Lexicons]\r\nCount=" + std::to_string(fixed.size()) + "\r\n";
    // Entries are numbered from 1, and Count has to agree with them: two names give Count=2,
    // Lexicon1 and Lexicon2.
    for (size_t i = 0; i < fixed.size(); ++i) text += "Lexicon" + std::to_string(i + 1) + "=" + fixed[i] + "\r\n";
    text += "\r\n[Editable Lexicons]\r\nCount=" + std::to_string(editable.size()) + "\r\n";
    for (size_t i = 0; i < editable.size(); ++i)
      text += "Lexicon" + std::to_string(i + 1) + "=" + editable[i] + "\r\n";
    WriteFile(Folder() + name, text);
  }
  // An empty system folder, the default, keeps the machine's own dictionaries out of the test.
  std::unique_ptr<TSpellcheckManager> Manager(const std::string& systemFolder = std::string()) {
    auto manager = std::make_unique<TSpellcheckManager>(Folder(), systemFolder);
    manager->LoadPackages();
    return manager;
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
};

TEST_F(Spellcheck, PackageFilesAreReadAndWrittenWithNamesOnly) {
  WritePackage("en.qvk", 1033, {"words.zlx"}, {"mine.tlx"});
  // A lexicon entry may only be a plain file name. This one climbs out of the folder and the next
  // is an absolute path; both packages are still listed, but LoadPackage() refuses them.
  WritePackage("bad1.qvk", 1031, {"../outside.zlx"});
  WritePackage("bad2.qvk", 1036, {}, {"/etc/passwd"});
  WritePackage("zero.qvk", 0, {"words.zlx"});
  auto manager = Manager();
  ASSERT_EQ(manager->Packages.size(), 3u);  // language 0 is not listed
  TSpellchecker& bad1 = *manager->Packages[0];
  TSpellchecker& bad2 = *manager->Packages[1];
  TSpellchecker& en = *manager->Packages[2];
  EXPECT_FALSE(bad1.LoadPackage());
  EXPECT_FALSE(bad2.LoadPackage());
  ASSERT_TRUE(en.LoadPackage());
  EXPECT_EQ(en.Language(), 1033u);
  EXPECT_FALSE(en.IsHunspell());
  EXPECT_TRUE(en.CollectsWords());
  ASSERT_EQ(en.FixedLexicons.GetCount(), 1);
  // The names in the file are joined to the package's folder in memory, and saving takes the
  // folder off again.
  EXPECT_EQ(en.FixedLexicons.Strings(0), Folder() + "words.zlx");
  EXPECT_EQ(en.EditableLexicons.Strings(0), Folder() + "mine.tlx");
  EXPECT_EQ(en.CacheFilePath(), Folder() + "en.cache");
  EXPECT_EQ(en.SingularDeterminers.GetCount(), 21);
  EXPECT_GT(en.PriorityWords.GetCount(), 0);
  // The terms add up to 127 entries.
  EXPECT_EQ(en.WordChars.GetCount(), 1 + 1 + 2 + 10 + 26 + 1 + 26 + 30 + 23 + 6 + 1);

  en.AddLexicon(Folder() + "more.tlx", kCreateEditableLexicon);
  EXPECT_TRUE(en.IsChanged());
  ASSERT_TRUE(en.SavePackage());
  const std::string saved = ReadFile(Folder() + "en.qvk");
  EXPECT_NE(saved.find("Lexicon1=words.zlx"), std::string::npos) << saved;
  // The new lexicon is written as number 2 because "mine.tlx" already holds the first place in the
  // editable list.
  EXPECT_NE(saved.find("Lexicon2=more.tlx"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Engine"), std::string::npos);
  // The folder must not appear anywhere in the saved text, since loading accepts nothing but
  // names.
  EXPECT_EQ(saved.find(Folder()), std::string::npos);
}

TEST_F(Spellcheck, TheEnglishTablesReplaceTheListOnlyWhenBothExist) {
  WritePackage("en.qvk", 1033, {"own.zlx"});
  // Only one of the two tables exists at this point, so the package keeps its own list.
  WriteFile(Folder() + "english.zlx", "");
  auto manager = Manager();
  TSpellchecker en(*manager, Folder() + "en.qvk");
  ASSERT_TRUE(en.LoadPackage());
  EXPECT_EQ(en.FixedLexicons.GetText(), Folder() + "own.zlx");
  WriteFile(Folder() + "us.zlx", "");
  // Loading the same object again rebuilds the list instead of adding to it: the result is exactly
  // two entries and "own.zlx" is gone.
  ASSERT_TRUE(en.LoadPackage());
  EXPECT_EQ(en.FixedLexicons.GetText(), Folder() + "english.zlx\r\n" + Folder() + "us.zlx");
}

TEST_F(Spellcheck, LexiconsAreSharedByPathAndChangedWordListsWrittenBackWhenReleased) {
  using namespace std::string_literals;
  // The byte 5 keeps five characters of "house", and the "s" after it makes "houses".
  WriteFile(Folder() + "words.zlx", test::MakeZlx("house\x7f\x05s\x7f"s, 2));
  // The comment line and the blank line are skipped on loading, which leaves one word.
  WriteFile(Folder() + "mine.tlx", "# my words\r\n\r\nzebra\r\n");
  WritePackage("a.qvk", 1033, {"words.zlx"}, {"mine.tlx"});
  WritePackage("b.qvk", 2057, {"words.zlx"});
  auto manager = Manager();
  TSpellchecker* us = manager->FindSpellchecker(1033, true);
  TSpellchecker* uk = manager->FindSpellchecker(2057, true);
  ASSERT_TRUE(us && uk);
  EXPECT_EQ(us->FixedLexicons.GetObject(0), uk->FixedLexicons.GetObject(0));
  // Three references to two files: both packages use "words.zlx", and only the first uses
  // "mine.tlx".
  EXPECT_EQ(manager->SharedLexiconCount(), 2);
  auto* table = static_cast<TSpellcheckLexicon*>(us->FixedLexicons.GetObject(0));
  EXPECT_EQ(table->UseCount, 2);
  EXPECT_EQ(table->FindFixedWord("houses"), 1);
  auto* mine = static_cast<TSpellcheckLexicon*>(us->EditableLexicons.GetObject(0));
  EXPECT_EQ(mine->Words.GetText(), "zebra");
  // Fixed tables first, then editable lists, then Ignore All and the AutoCorrect exceptions.
  ASSERT_EQ(us->Consulted.size(), 4u);
  EXPECT_EQ(us->Consulted[0], table);
  EXPECT_EQ(us->Consulted[1], mine);
  EXPECT_EQ(us->Consulted[3], &us->ExceptionLexicon);
  int32_t index = 0;
  EXPECT_TRUE(us->ExceptionLexicon.Words.Find("GHz", index));
  EXPECT_TRUE(us->ExceptionLexicon.Words.Find("approx.", index));

  // Releasing one user lowers the count and keeps the table loaded for the other package.
  uk->Unload();
  EXPECT_EQ(table->UseCount, 1);
  us->Unload();
  // The last user is gone, so both lexicons leave the shared list; the word list is written to
  // disk on the way out.
  EXPECT_EQ(manager->SharedLexiconCount(), 0);
  // What comes back holds only the words: the comment line and the blank line are not kept.
  EXPECT_EQ(ReadFile(Folder() + "mine.tlx"), "zebra");
}

TEST_F(Spellcheck, AddingAListedLexiconChangesNothingAndPhrasesRaiseTheLimit) {
  WritePackage("en.qvk", 1033, {"words.zlx"}, {"mine.tlx"});
  // Plain text under the extension of a packed table; the entry still stays in the package, as the
  // count of 2 below shows.
  WriteFile(Folder() + "words.zlx", "alpha\r\n");
  auto manager = Manager();
  TSpellchecker* en = manager->FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  // ReadFile() gives "<missing>" for a file that does not exist, so an empty string proves that
  // the list was created.
  EXPECT_TRUE(test::ReadFile(Folder() + "mine.tlx").empty());  // a missing editable list is made
  // Each path is added in both roles, so a listed lexicon is neither doubled nor moved to the
  // other list.
  for (const std::string& path : {Folder() + "words.zlx", Folder() + "mine.tlx"}) {
    en->AddLexicon(path, kAddEditableLexicon);
    en->AddLexicon(path, kAddFixedLexicon);
  }
  EXPECT_FALSE(en->IsChanged());
  EXPECT_EQ(en->FixedLexicons.GetCount() + en->EditableLexicons.GetCount(), 2);

  EXPECT_EQ(en->PhraseLength(), kMinPhraseLength);
  // The length is the number of blanks, not of words: five words give 4.
  en->NotePhraseLength("a b c d e");
  EXPECT_EQ(en->PhraseLength(), 4);
  en->NotePhraseLength(std::string("w") + std::string(15, ' ') + "w");
  // Fifteen blanks are cut down to the upper limit of 11.
  EXPECT_EQ(en->PhraseLength(), 11);
}

TEST_F(Spellcheck, DamagedTablesAskAndNoDropsThemFromThePackage) {
  using namespace std::string_literals;
  // The second entry asks for 0x3F, that is 63, characters of "dog", which has only three, so the
  // table cannot be unpacked.
  WriteFile(Folder() + "bad.zlx", test::MakeZlx("dog\x7f\x3fx\x7f"s, 2));
  WritePackage("en.qvk", 1033, {"bad.zlx"});
  WritePackage("de.qvk", 1031, {"bad.zlx"});
  auto manager = Manager();
  test::TMessageRecorder boxes;
  // The first answer keeps the damaged table in the English package, the second drops it from the
  // German one.
  boxes.Answer(mrYes).Answer(mrNo);
  TSpellchecker* en = manager->FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  // Yes leaves the entry in the list and the package unchanged, so the file is tried again another
  // time.
  EXPECT_EQ(en->FixedLexicons.GetCount(), 1);
  EXPECT_FALSE(en->IsChanged());
  TSpellchecker* de = manager->FindSpellchecker(1031, true);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->FixedLexicons.GetCount(), 0);
  // Dropping the entry marks the package as changed, so that it can be saved without the table.
  EXPECT_TRUE(de->IsChanged());
  // Both packages name the same file, and each asks for itself; the first answer does not settle
  // the second.
  ASSERT_EQ(boxes.Calls.size(), 2u);
  EXPECT_EQ(boxes.Calls[0].Kind, mkWarning);
  EXPECT_EQ(boxes.Calls[0].Text, "Error loading spellcheck dictionary \"" + Folder() +
                                     "bad.zlx\".\r\rDo you wish to retain this dictionary and make another attempt later?");
}

TEST_F(Spellcheck, UserWordsGoThroughTheDialogsIntoANewDictionary) {
  WritePackage("en.qvk", 1033, {});
  auto manager = Manager();
  TSpellchecker* en = manager->FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  TScriptedDialogs dialogs;
  const uint32_t counter = manager->ChangeCounter;
  dialogs.Accept = false;
  EXPECT_FALSE(en->AddWordToLexicon("quorvane", -1));
  // With -1 no dictionary is named, so one is created before the dialog opens, and it stays in the
  // list although the word was declined.
  EXPECT_EQ(en->EditableLexicons.Strings(0), Folder() + "My Dictionary 1.tlx");
  dialogs.Accept = true;
  dialogs.Capitalized = "Quorvane";
  // The spelling returned by the dialog is stored, not the one passed in.
  EXPECT_TRUE(en->AddWordToLexicon("quorvane", 0));
  auto* mine = static_cast<TSpellcheckLexicon*>(en->EditableLexicons.GetObject(0));
  EXPECT_EQ(mine->Words.GetText(), "Quorvane");
  // The counter has to move when a word is added, because paragraphs checked under the old value
  // may carry marks for it.
  EXPECT_GT(manager->ChangeCounter, counter);
  // Number 1 is taken by the dictionary made above, so the next free number is 2.
  EXPECT_EQ(NewUserLexiconFileName(*manager), Folder() + "My Dictionary 2.tlx");

  dialogs.NewWords = {"alpha", "New York City"};
  EXPECT_TRUE(en->EditLexicon(0));
  EXPECT_EQ(dialogs.Caption, "Dictionary \"My Dictionary 1.tlx\"");
  EXPECT_EQ(dialogs.Label, "&Words:");
  EXPECT_EQ(dialogs.Seen, "Quorvane");
  EXPECT_EQ(mine->Words.GetText(), "alpha\r\nNew York City");

  en->IgnoreAll("qvx");
  int32_t index = 0;
  EXPECT_TRUE(en->IgnoreAllLexicon.Words.Find("qvx", index));
  en->Reinitialize();
  // Words ignored for the session survive Reinitialize().
  EXPECT_TRUE(en->IgnoreAllLexicon.Words.Find("qvx", index));
  // Destroying the manager writes the word list and the changed package, so the files are read
  // only after this.
  manager.reset();
  EXPECT_EQ(ReadFile(Folder() + "My Dictionary 1.tlx"), "alpha\r\nNew York City");
  EXPECT_NE(ReadFile(Folder() + "en.qvk").find("Lexicon1=My Dictionary 1.tlx"), std::string::npos);
}

TEST_F(Spellcheck, RegionalFallBacksAndTheDownloadQueue) {
  // An LCID holds the language in its low ten bits and the region above them: 3081 is 3 * 1024 +
  // 9, English with region 3. The rows show that the region decides which package stands in, and
  // that sharing the low bits is not always enough, as 3098 does not serve 1050.
  struct TPackageSet {
    std::vector<uint32_t> languages;
    uint32_t asked;
    uint32_t expected;  // 0: none
  } cases[] = {
      {{1033, 2057}, 3081, 2057},  // English (Australia)
      {{1033, 2057}, (13 << 10) | 9, 1033},
      {{1033, 2057}, 1033, 1033},
      {{1050, 3098}, 2074, 1050},  // Serbian (Latin)
      {{1050, 3098}, (8 << 10) | 26, 3098},
      {{3098}, 1050, 0},
      {{1044}, 2068, 0},  // Nynorsk is not served by Bokmål
      {{1031}, 2055, 1031},  // another German: the first German package
      {{1036}, 1031, 0},
  };
  for (const TPackageSet& c : cases) {
    SCOPED_TRACE(c.asked);
    // All rows share one folder, so the packages of the previous row are removed first; a row with
    // a single package would otherwise still see the old second one.
    for (const char* name : {"p0.qvk", "p1.qvk"}) unlink((Folder() + name).c_str());
    for (size_t i = 0; i < c.languages.size(); ++i) WritePackage("p" + std::to_string(i) + ".qvk", c.languages[i], {});
    auto manager = Manager();
    TSpellchecker* found = manager->FindSpellchecker(c.asked, true);
    EXPECT_EQ(found ? found->Language() : 0u, c.expected);
    EXPECT_EQ(manager->HasSpellchecker(c.asked), c.expected != 0 && c.asked != 1050);
  }
  // The queue is global and fills up over all the rows, across their separate managers.
  std::vector<uint32_t>& queue = SpellcheckGlobals().DownloadQueue;
  // No row asks for 2057 itself; it is queued as a fall-back that was tried on the way.
  EXPECT_NE(std::find(queue.begin(), queue.end(), 2057u), queue.end());
  EXPECT_NE(std::find(queue.begin(), queue.end(), 1031u), queue.end());
  EXPECT_NE(std::find(queue.begin(), queue.end(), 2068u), queue.end());  // no fall-back for Norwegian
  EXPECT_EQ(std::find(queue.begin(), queue.end(), 3081u), queue.end());  // the last LCID tried goes in
}

TEST_F(Spellcheck, APackageThatFailsToInitialiseIsRenamedAndNotOfferedAgain) {
  WritePackage("broken.qvk", 1033, {"missing.dic"}, {}, "hunspell");
  // A leftover from an earlier failure: the rename has to replace it, as the check for the Engine
  // line shows.
  WriteFile(Folder() + "broken._sc", "old");
  auto manager = Manager();
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk);
  EXPECT_EQ(manager->FindSpellchecker(1033, true), nullptr);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Kind, mkError);
  EXPECT_EQ(boxes.Calls[0].Text, "Error initializing the \"" + Folder() + "broken.qvk\" spellchecker.");
  EXPECT_TRUE(manager->Packages.empty());
  EXPECT_EQ(ReadFile(Folder() + "broken.qvk"), "<missing>");
  EXPECT_NE(ReadFile(Folder() + "broken._sc").find("Engine=hunspell"), std::string::npos);
  // The package has left the list, so the second search finds nothing and has no error to report
  // again.
  EXPECT_EQ(manager->FindSpellchecker(1033, true), nullptr);
  EXPECT_FALSE(manager->HasSpellchecker(1033));
  // A fresh manager does not pick up the renamed file, so the failure does not come back at the
  // next start.
  EXPECT_TRUE(Manager()->Packages.empty());

  // A package reached through a symbolic link is dropped but neither it nor the link moves.
  const std::string outside = dir_.Path("outside.qvk");
  WriteFile(outside, "[General]\r\nLanguage=1031\r\nEngine=hunspell\r\n");
  ASSERT_EQ(symlink(outside.c_str(), (Folder() + "linked.qvk").c_str()), 0);
  auto linked = Manager();
  boxes.Answer(mrOk);
  EXPECT_EQ(linked->FindSpellchecker(1031, true), nullptr);
  EXPECT_TRUE(linked->Packages.empty());
  EXPECT_NE(ReadFile(Folder() + "linked.qvk"), "<missing>");
  EXPECT_EQ(ReadFile(Folder() + "linked._sc"), "<missing>");
  EXPECT_NE(ReadFile(outside).find("Language=1031"), std::string::npos);
}

TEST(SpellcheckDownload, TableRowsByLanguage) {
  struct TCase {
    uint32_t lcid;
    const char* code;
  } cases[] = {{1033, "en"}, {2057, "en"}, {1044, "no_bokmal"}, {2068, "no_nynorsk"}, {20, ""},
               {1031, "de_new"}, {3082, "es"}, {1041, ""}, {0x0C1A, "sr"}};
  // Norwegian is told apart by region: 1044 and 2068 have rows of their own, while the bare
  // primary language 20 has none.
  for (const TCase& c : cases) EXPECT_STREQ(DownloadLanguageCode(FindDownloadLanguage(c.lcid)), c.code) << c.lcid;
  EXPECT_EQ(FindDownloadLanguage(1033), 4);
  // A missing language gives -1, and DownloadLanguageCode() turns that into an empty string, as
  // the 1041 row shows.
  EXPECT_EQ(FindDownloadLanguage(1041), -1);
}

// The system's dictionaries serve languages without a package of the user's.
class SystemDictionaries : public Spellcheck {
 protected:
  // Skipping in SetUp() keeps the test body from running on machines without the dictionary.
  void SetUp() override {
    if (access((std::string(kSystemHunspellFolder) + "en_US.dic").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the en_US hunspell dictionary is not installed (hunspell-en-us)";
  }
};

TEST_F(SystemDictionaries, AUserPackageWinsAndAChangedSystemPackageIsWrittenAsAPackage) {
  {
    auto manager = Manager(kSystemHunspellFolder);
    TSpellchecker* en = manager->FindSpellchecker(1033, true);
    ASSERT_NE(en, nullptr);
    EXPECT_TRUE(en->IsHunspell());
    EXPECT_TRUE(en->IsSystemPackage());
    // The dictionary itself lies in the system folder, but the package path points to the user's
    // folder, where a changed package will be written.
    EXPECT_EQ(en->PackagePath(), Folder() + "en_US.qvk");
    EXPECT_TRUE(en->EngineSpell("colour") == false && en->EngineSpell("color"));
    const std::vector<std::string> suggestions = en->EngineSuggest("recieve");
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "receive"), suggestions.end());
    // This change is what makes the manager write the package when the block ends.
    en->AddLexicon(Folder() + "mine.tlx", kCreateEditableLexicon);
  }
  const std::string written = ReadFile(Folder() + "en_US.qvk");
  EXPECT_NE(written.find("Engine=hunspell"), std::string::npos) << written;
  EXPECT_NE(written.find("Lexicon1=en_US.dic"), std::string::npos) << written;
  auto manager = Manager(kSystemHunspellFolder);
  TSpellchecker* en = manager->FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  // The package now comes from the file in the user's folder, so it no longer counts as a system
  // package.
  EXPECT_FALSE(en->IsSystemPackage());
  // The file holds just the name "en_US.dic", which is found in the system folder again on
  // loading.
  EXPECT_EQ(en->FixedLexicons.Strings(0), std::string(kSystemHunspellFolder) + "en_US.dic");
  EXPECT_TRUE(en->EngineSpell("color"));

  // Removes the package written above, so that "mine.qvk" competes with the system dictionary
  // alone.
  unlink((Folder() + "en_US.qvk").c_str());
  WritePackage("mine.qvk", 1033, {"words.zlx"});
  WriteFile(Folder() + "words.zlx", "zzyzx\r\n");
  auto own = Manager(kSystemHunspellFolder);
  TSpellchecker* user = own->FindSpellchecker(1033, true);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->PackagePath(), Folder() + "mine.qvk");
  EXPECT_FALSE(user->IsHunspell());
}

TEST_F(SystemDictionaries, TheEnginesJudgementsMatchTheCommandLineChecker) {
  if (!test::ToolInstalled("hunspell")) GTEST_SKIP() << "hunspell is not installed";
  const std::vector<std::string> words = {
      "house", "houses", "colour", "color", "recieve", "receive", "teh", "the", "don't", "dont", "Quorvane",
      "London", "london", "NASA", "nasa", "e-mail", "email", "organise", "organize", "running", "runned",
      "naïve", "café", "resume", "résumé", "aardvark", "zyzzyva", "accommodate", "accomodate", "1st", "21st",
      "it's", "its", "O'Neill", "wrld", "xyzzy", "Mississippi", "mississippi", "Zürich", "über"};
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  const std::string listPath = dir_.Path("words.txt");
  WriteFile(listPath, text);
  std::string output;
  // With -l the tool prints only the words it rejects, one to a line; -i states that the word file
  // is UTF-8.
  ASSERT_EQ(test::RunTool({"hunspell", "-i", "utf-8", "-l", "-d", std::string(kSystemHunspellFolder) + "en_US",
                           listPath},
                          output),
            0)
      << output;
  std::vector<std::string> rejected;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last line may lack a newline, so it ends with the output.
    if (end == std::string::npos) end = output.size();
    if (end > start) rejected.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  // Guards the comparison: if the tool had printed nothing, every word would seem accepted. A
  // known misspelling must be listed, and fewer than 20 of the 40 words may be.
  EXPECT_NE(std::find(rejected.begin(), rejected.end(), "recieve"), rejected.end()) << output;
  EXPECT_LT(rejected.size(), words.size() / 2) << output;
  auto manager = Manager(kSystemHunspellFolder);
  TSpellchecker* en = manager->FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  for (const std::string& w : words) {
    const bool oracleAccepts = std::find(rejected.begin(), rejected.end(), w) == rejected.end();
    // The engine wrapper takes Windows-1252 text, so each UTF-8 word is converted first;
    // unconverted, the accented words would reach it as different characters.
    EXPECT_EQ(en->EngineSpell(WideToAnsiInCodePage(Utf8ToWide(w), 1252)), oracleAccepts) << w;
  }
}

}  // namespace
}  // namespace qv
