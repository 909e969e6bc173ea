// The word test, suggestions, the spell token at a position, doubled words and the caret
// word, over small lexicons and the system's en_US hunspell dictionary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/model/DocStandIns.h"
#include "document/model/Handles.h"
#include "document/structure/FieldIndex.h"
#include "document/model/TextOptions.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "oracle/ToolRunner.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectRuns.h"
#include "proofing/ProofingServices.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordTest.h"

namespace qv {
namespace {

using namespace std::string_literals;
using test::MakeZlx;
using test::WriteFile;
using test::SetParagraphs;
using test::TStreamBuilder;

// Copies the list into a vector so that a failed comparison prints the whole contents in one go.
std::vector<std::string> Items(const TStringList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
  return out;
}

// Gives each test its own temporary lexicon folder, an empty autocorrect store and known spelling
// flags. A test calls English or Load before it uses manager_, which is null until then.
class WordTestFixture : public ::testing::Test {
 protected:
  WordTestFixture() : savedFlags_(Options().Spellcheck.Flags2) {
    // The folder has to exist before a test writes lexicons and package files into it.
    mkdir(Folder().c_str(), 0700);
    // Autocorrect options are read from an empty store, so a test starts without stored
    // replacement pairs. The lambda captures this fixture, so it must not outlive it; the
    // destructor frees the autocorrect manager for that reason.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    Options().Spellcheck.Flags2 = kSpellCaseRule;
  }
  ~WordTestFixture() override {
    // The spellcheck manager goes first, while the autocorrect manager still exists. The flags are
    // global, so they are put back for whichever test runs next.
    manager_.reset();
    FreeAutocorrectManager();
    Options().Spellcheck.Flags2 = savedFlags_;
  }
  // The slash at the end matters, because file names are appended to the result directly.
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }

  // An English package over a table (book, books, colour, John, london, Paris, wrong words
  // and phrases) and a user dictionary.
  TSpellchecker& English(const std::string& userWords = "-colour\r\nthat that\r\n") {
    // The s suffix keeps the embedded zero bytes; a plain C string would end after the first word.
    // The literals are split because a hex escape takes in every hex digit after it, so \x00
    // followed directly by the b of book would be read as a different byte.
    const std::string body =
        "able\x7f\x00" "book\x7f\x04s\x7f\x00" "colour\x7f\x00" "etc.\x7f\x00" "hood\x7f\x00" "illogical\x7f\x00"
        "John\x7f\x00" "known\x7f\x00" "logical\x7f\x00" "london\x7f\x00" "man\x7f\x00" "Paris\x7f\x00"
        "start\x7f\x00" "that\x7f\x00" "the\x7f\x00" "well\x7f\x00" "word\x7f"s;
    // 18 is the number of words in the table, with books counted as its own word. It has to change
    // together with body.
    WriteFile(Folder() + "en.zlx", MakeZlx(body, 18));
    // In the default text, the entry with a minus makes colour wrong although the fixed lexicon
    // has it, and the phrase "that that" allows this doubled word. A test that passes its own
    // words loses both entries.
    WriteFile(Folder() + "user.tlx", userWords);
    WriteFile(Folder() + "en.qvk",
              "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n"
              "[Editable Lexicons]\r\nCount=1\r\nLexicon1=user.tlx\r\n");
    return Load(1033);
  }
  // Builds a new manager over the files now in the folder, so they must be written first. The
  // spellchecker returned is looked up in that manager, and a later call replaces it; do not keep
  // a reference across two calls.
  TSpellchecker& Load(uint32_t language, const std::string& system = std::string()) {
    manager_ = std::make_unique<TSpellcheckManager>(Folder(), system);
    manager_->LoadPackages();
    TSpellchecker* checker = manager_->FindSpellchecker(language, true);
    EXPECT_NE(checker, nullptr);
    return *checker;
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  // The value of the global flags before the test, taken before the constructor body overwrites
  // them.
  uint16_t savedFlags_;
  std::unique_ptr<TSpellcheckManager> manager_;
};

TEST_F(WordTestFixture, OptionsNumbersRomanNumeralsAndTheCapitalisationRule) {
  TSpellchecker& en = English();
  struct TCase {
    uint16_t flags;
    const char* word;
    uint8_t expected;
  };
  // Rows are best read in pairs. b2b is wrong under 0x20 and passes when 0x04 is added; 0x01 lets
  // Pxris through, 0x02 PXRIS and 0x08 pXris. Without 0x20, paris passes although the lexicon has
  // Paris. London passes because a lower-case entry may be capitalised, while LoNdon does not.
  // MCMXCIV and xii pass as Roman numerals, MMMM does not.
  const TCase cases[] = {
      {0x20, "1999", kWordCorrect},    {0x20, "3.14", kWordCorrect},     {0x20, "2-3", kWordCorrect},
      {0x20, "b2b", kWordMisspelt},    {0x24, "b2b", kWordCorrect},      {0x21, "Pxris", kWordCorrect},
      {0x20, "Pxris", kWordMisspelt},  {0x22, "PXRIS", kWordCorrect},    {0x28, "pXris", kWordCorrect},
      {0x20, "paris", kWordMisspelt},  {0x00, "paris", kWordCorrect},    {0x20, "PARIS", kWordCorrect},
      {0x20, "Paris", kWordCorrect},   {0x20, "London", kWordCorrect},   {0x20, "LONDON", kWordCorrect},
      {0x20, "LoNdon", kWordMisspelt}, {0x20, "MCMXCIV", kWordCorrect},  {0x20, "xii", kWordCorrect},
      {0x20, "MMMM", kWordMisspelt},   {0x20, "&", kWordCorrect},        {0x20, "John's", kWordCorrect},
      {0x20, "JOHN'S", kWordCorrect},  {0x20, "John\x92s", kWordCorrect}, {0x20, "colour", kWordMisspelt},
      {0x20, "O'", kWordMisspelt},
  };
  for (const TCase& c : cases) {
    // One spellchecker serves the whole table, so the flags have to be set before each call.
    Options().Spellcheck.Flags2 = c.flags;
    EXPECT_EQ(en.CheckWord(c.word, nullptr, false, nullptr, 1033), c.expected) << c.word << " flags " << c.flags;
  }
}

TEST_F(WordTestFixture, AutocorrectAsksWithTheSkipOptionsCleared) {
  English();
  // With these two skip options in force, a plain check would let Pxris and BXOK pass. Autocorrect
  // needs to know whether a word is really in the lexicons, so both must still come back as
  // unknown.
  Options().Spellcheck.Flags2 = kSpellCaseRule | kSpellIgnoreCapitalized | kSpellIgnoreAllCaps;
  EXPECT_TRUE(AutocorrectWordIsKnown(*manager_, "Paris", 1033));
  EXPECT_TRUE(AutocorrectWordIsKnown(*manager_, "book", 1033));
  EXPECT_FALSE(AutocorrectWordIsKnown(*manager_, "Pxris", 1033));  // no skipping capitalised words
  EXPECT_FALSE(AutocorrectWordIsKnown(*manager_, "BXOK", 1033));
  EXPECT_FALSE(AutocorrectWordIsKnown(*manager_, "book", 1036));   // no French spellchecker
  // The options are cleared just for the duration of the question; the user's setting must be the
  // same afterwards.
  EXPECT_EQ(Options().Spellcheck.Flags2, kSpellCaseRule | kSpellIgnoreCapitalized | kSpellIgnoreAllCaps);
}

TEST_F(WordTestFixture, AnEndingInCapitalsAfterALowerCaseStemGetsTheTypedApostrophe) {
  TSpellchecker& en = English();
  // The same list takes both results. The second exact comparison therefore also shows that a
  // check drops the suggestions of the one before.
  TStringList list;
  EXPECT_EQ(en.CheckWord("John'S", nullptr, false, &list, 1033), kWordMisspelt);
  EXPECT_EQ(Items(list), std::vector<std::string>{"John's"});
  EXPECT_EQ(en.CheckWord("John\x92S", nullptr, false, &list, 1033), kWordMisspelt);
  EXPECT_EQ(Items(list), std::vector<std::string>{"John\x92s"});
}

TEST_F(WordTestFixture, CorrectWordsAreCachedUntilTheChecksAreInvalidated) {
  TSpellchecker& en = English();
  EXPECT_EQ(en.CheckWord("book", nullptr, true, nullptr, 1033), kWordCorrect);
  // The caches are indexed by the first letter of the word, so book is looked for under b.
  EXPECT_EQ(en.CorrectCaches['b'].IndexOf("book"), 0);
  manager_->InvalidateChecks();
  EXPECT_EQ(en.CorrectCaches['b'].GetCount(), 0);
}

TEST_F(WordTestFixture, NegativeEntriesAndReplacePairs) {
  TSpellchecker& en = English();
  TStringList list;
  EXPECT_EQ(en.CheckWord("colour", nullptr, false, &list, 1033), kWordMisspelt);
  // Neither the forbidden word itself nor its raw entry with the minus may be offered as a
  // suggestion.
  for (const std::string& s : Items(list)) EXPECT_TRUE(s != "colour" && s != "-colour") << s;

  // No lexicon here contains words, just word, so this suggestion can come from nowhere but the
  // replacement pair. The checks are invalidated after the pair is added so that no earlier result
  // is reused.
  AutocorrectManager().GetLangOptions(1033).SetPair("wrds", u"words");
  manager_->InvalidateChecks();
  EXPECT_EQ(en.CheckWord("wrds", nullptr, false, &list, 1033), kWordMisspelt);
  ASSERT_FALSE(Items(list).empty());
  EXPECT_EQ(list.Strings(0), "words");
  EXPECT_EQ(en.CheckWord("WRDS", nullptr, false, &list, 1033), kWordMisspelt);
  ASSERT_FALSE(Items(list).empty());
  // The replacement follows the capitals of the typed word: the pair stores wrds and words, and
  // WRDS gets WORDS.
  EXPECT_EQ(list.Strings(0), "WORDS");
}

TEST_F(WordTestFixture, FrenchCapitalsWithoutAccents) {
  // The literal is split after \xE9 because the c of cole is a hex digit and would become part of
  // the escape. The same holds for \xC9 below.
  WriteFile(Folder() + "fr.zlx", MakeZlx("\xE9" "cole\x7f"s, 1, 0, 1036));
  WriteFile(Folder() + "fr.qvk", "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.zlx\r\n");
  TSpellchecker& fr = Load(1036);
  // 12 is the primary language number of French, the low ten bits of 1036. The variable is a
  // reference, so setting and clearing bit 0x04 changes the live options: with it ECOLE matches
  // the accented entry, without it the accent is required.
  uint32_t& flags = AutocorrectManager().GetLangOptions(12).FlagWord;
  flags |= 0x04;
  EXPECT_EQ(fr.CheckWord("ECOLE", nullptr, false, nullptr, 1036), kWordCorrect);
  flags &= ~0x04u;
  EXPECT_EQ(fr.CheckWord("ECOLE", nullptr, false, nullptr, 1036), kWordMisspelt);
  EXPECT_EQ(fr.CheckWord("\xC9" "COLE", nullptr, false, nullptr, 1036), kWordCorrect);
}

TEST_F(WordTestFixture, ChangeAllFrenchVowelsAndOddWords) {
  TSpellchecker& en = English();
  en.ChangeAllLexicon.Replacements.Add("replaced");
  en.ChangeAllLexicon.Words.AddObject("wrnog", nullptr);
  TStringList list;
  // A word on the change-all list gets its own result instead of plain misspelt, and its
  // replacement is the sole suggestion.
  EXPECT_EQ(en.CheckWord("wrnog", nullptr, false, &list, 1033), kWordInChangeAll);
  EXPECT_EQ(Items(list), std::vector<std::string>{"replaced"});
  // Nothing odd makes the test fail or the list grow past its limit.
  const std::string odd[] = {"'", "''", "-", "Mc", "MacX", "\x90x", "x\x90", std::string(300, 'q'),
                             "q'" + std::string(80, 'x'), "a-" + std::string(70, 'b') + "-c"};
  for (const std::string& w : odd) {
    en.CheckWord(w, nullptr, false, &list, 1033);
    EXPECT_LE(list.GetCount(), kMaxSuggestions) << w;
  }

  WriteFile(Folder() + "fr.tlx", "\xE9l\xE8ve\r\n");
  WriteFile(Folder() + "fr.qvk", "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.tlx\r\n");
  // Ends the English manager before the French one is loaded; en must not be used from here on.
  manager_.reset();
  TSpellchecker& fr = Load(1036);
  // With the bit cleared, Eleve is not accepted for the accented word. The suggestion has to
  // restore both accents and keep the capital, so it begins with 0xC9 where the lexicon has 0xE9.
  AutocorrectManager().GetLangOptions(12).FlagWord &= ~0x04u;
  EXPECT_EQ(fr.CheckWord("Eleve", nullptr, false, &list, 1036), kWordMisspelt);
  EXPECT_NE(list.IndexOf("\xC9l\xE8ve"), -1) << list.GetText();
}

TEST_F(WordTestFixture, SuggestionsFromEditsRankedAndLimited) {
  TSpellchecker& en = English();
  TStringList list;
  // The prefix swaps find the lexicon word.
  EXPECT_EQ(en.CheckWord("unlogical", nullptr, false, &list, 1033), kWordMisspelt);
  // Taking un off unlogical leaves logical, and il in front of that gives the entry illogical.
  EXPECT_NE(list.IndexOf("illogical"), -1) << list.GetText();
  // Two words run together are split, but not before a derivational suffix.
  EXPECT_EQ(en.CheckWord("wordman", nullptr, false, &list, 1033), kWordMisspelt);
  EXPECT_NE(list.IndexOf("word man"), -1) << list.GetText();
  EXPECT_EQ(en.CheckWord("wordable", nullptr, false, &list, 1033), kWordMisspelt);
  // able and hood are themselves in the lexicon, so a plain split would find two good words. Their
  // absence here shows the suffix rule at work and not a missing entry.
  EXPECT_EQ(list.IndexOf("word able"), -1) << list.GetText();
  EXPECT_EQ(en.CheckWord("wordhood", nullptr, false, &list, 1033), kWordMisspelt);
  EXPECT_EQ(list.IndexOf("word hood"), -1) << list.GetText();
  // An all-capitals word gets capitals; a transposition is found; no list exceeds six.
  EXPECT_EQ(en.CheckWord("TEH", nullptr, false, &list, 1033), kWordMisspelt);
  ASSERT_GT(list.GetCount(), 0);
  for (const std::string& s : Items(list)) EXPECT_EQ(s, UpperCaseLocale(s));
  EXPECT_NE(list.IndexOf("THE"), -1) << list.GetText();
  for (const char* word : {"wrod", "bok", "tat", "logicl", "the.Start", "wel"}) {
    en.CheckWord(word, nullptr, false, &list, 1033);
    EXPECT_LE(list.GetCount(), kMaxSuggestions) << word;
    // Compares each pair of suggestions once, since several kinds of edit can arrive at the same
    // word and it may be listed just once.
    const std::vector<std::string> items = Items(list);
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t k = i + 1; k < items.size(); ++k) EXPECT_NE(items[i], items[k]) << word;
  }
  EXPECT_EQ(en.CheckWord("the.start", nullptr, false, &list, 1033), kWordMisspelt);
  // A full stop between two known words is taken for a missing space, and the second word then
  // gets a sentence capital.
  EXPECT_NE(list.IndexOf("the. Start"), -1) << list.GetText();
}

TEST_F(WordTestFixture, AStraightQuoteBetweenWordsGivesTheLanguagesQuotes) {
  TSpellchecker& en = English();
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(1033);
  data.AllowQuotes = true;
  data.Quotes = 0;
  TStringList list;
  EXPECT_EQ(en.CheckWord("the\"word", nullptr, false, &list, 1033), kWordMisspelt);
  // The straight quote can open before the second word or close after the first, so both readings
  // are offered. With Quotes at 0 the marks are 0x93 and 0x94.
  EXPECT_NE(list.IndexOf("the \x93word"), -1) << list.GetText();
  EXPECT_NE(list.IndexOf("the\x94 word"), -1) << list.GetText();
  data.AllowQuotes = false;
  en.CheckWord("the\"word", nullptr, false, &list, 1033);
  EXPECT_EQ(list.IndexOf("the \x93word"), -1);
}

TEST(WordTestHelpers, NormalizingWordsForTheLexicons) {
  struct TCase {
    const char* word;
    uint32_t lcid;
    bool cut;
    const char* expected;
  };
  // With cut set, an English ending such as 's, 'll or a bare apostrophe is removed, but a' and 's
  // stay whole because too little stem would be left. Dutch (1043) loses 's and keeps 'll, and
  // French keeps l'homme. Without cut, the curly apostrophe still becomes straight, a carriage
  // return becomes a hyphen and 0xE6 becomes ae.
  const TCase cases[] = {
      {"John's", 1033, true, "John"},   {"JOHN'S", 1033, true, "JOHN"},  {"it'll", 1033, true, "it"},
      {"dogs'", 1033, true, "dogs"},    {"a'", 1033, true, "a'"},        {"'s", 1033, true, "'s"},
      {"John\x92s", 1033, false, "John's"}, {"auto's", 1043, true, "auto"}, {"it'll", 1043, true, "it'll"},
      {"l'homme", 1036, true, "l'homme"}, {"x\ry", 1033, false, "x-y"},   {"\xE6on", 1033, false, "aeon"},
  };
  for (const TCase& c : cases) {
    std::string w = c.word;
    NormalizeWordForLexicon(w, c.lcid, c.cut);
    EXPECT_EQ(w, c.expected) << c.word << " " << c.lcid;
  }
  EXPECT_EQ(NormalizeQuotes("\x93" "a\x92" "b\xAB", 1033), "\"a'b\"");
  // Each single letter must be followed by a full stop or a hyphen, and the word must end in a
  // full stop. So u.s.a fails for its last letter, ab. for two letters together and 1.2. for its
  // digits.
  for (const char* yes : {"u.s.a.", "e.g.", "U-S."}) EXPECT_TRUE(IsAbbreviationPattern(yes)) << yes;
  for (const char* no : {"etc.", "a", "u.s.a", "ab.", "1.2."}) EXPECT_FALSE(IsAbbreviationPattern(no)) << no;
  EXPECT_TRUE(IsApostropheWordBreakLanguage(1036) && IsApostropheWordBreakLanguage(0x810));
  EXPECT_FALSE(IsApostropheWordBreakLanguage(1033));
}

TEST_F(WordTestFixture, PrefixSwapsAreTriedInOrderAndScoresRankTheRest) {
  // These user words replace the default ones. wird, ward and the fixed entry word are each one
  // letter away from wxrd, so the typing counts can decide their order.
  TSpellchecker& en = English("dislogical\r\nwird\r\nward\r\n");
  TStringList list;
  EXPECT_EQ(en.CheckWord("unlogical", nullptr, false, &list, 1033), kWordMisspelt);
  const int32_t dis = list.IndexOf("dislogical");
  const int32_t il = list.IndexOf("illogical");
  ASSERT_TRUE(dis >= 0 && il >= 0) << list.GetText();
  EXPECT_LT(dis, il);
  // The words the user typed most come first; a capitalised word keeps capitalised ones.
  en.CheckWord("wxrd", nullptr, false, &list, 1033);
  ASSERT_GE(list.GetCount(), 3) << list.GetText();
  // The count of a collected word is stored as an integer in the object pointer of its entry. ward
  // has 7, wird 3 and word none, which gives the order expected below.
  en.CollectedWords.AddObject("ward", reinterpret_cast<void*>(intptr_t{7}));
  en.CollectedWords.AddObject("wird", reinterpret_cast<void*>(intptr_t{3}));
  en.CheckWord("wxrd", nullptr, false, &list, 1033);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"ward", "wird", "word"}));
  en.CheckWord("Wxrd", nullptr, false, &list, 1033);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Ward", "Wird", "Word"}));
}

TEST_F(WordTestFixture, TheLexiconsCaseOfAWord) {
  TSpellchecker& en = English();
  EXPECT_EQ(en.LexiconCase("paris"), "Paris");
  EXPECT_EQ(en.LexiconCase("LONDON"), "london");
  // This form is in no lexicon, so it comes back as given and is remembered. The three calls after
  // it build on that, so their order matters.
  EXPECT_EQ(en.LexiconCase("Qzx"), "Qzx");
  // A seen form gives way to one with fewer capitals, and the cache keeps the smaller.
  EXPECT_EQ(en.LexiconCase("QZX"), "Qzx");
  EXPECT_EQ(en.LexiconCase("qzx"), "qzx");
  EXPECT_EQ(en.LexiconCase("Qzx"), "qzx");
}

// Adds a document to the lexicon fixture, for the functions that find words by position or caret.
class WordTestDoc : public WordTestFixture {
 protected:
  WordTestDoc() : doc_(std::make_unique<TDoc>(false)) {}
  // Replaces the whole document text with one paragraph in one language, so a test can go from
  // case to case on the same document.
  void Text(const std::string& text, int32_t language = 1033) {
    TStreamBuilder b;
    b.Attr(caLanguage, language).Run(text).Mark();
    SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  }
  // The offset counts characters from 0 at the start of the text. English or Load must have run,
  // because manager_ is dereferenced.
  TSpellToken TokenAt(int32_t offset) { return GetSpellWordAt(*manager_, *doc_, DocPosAt(0, offset)); }
  std::unique_ptr<TDoc> doc_;
};

TEST_F(WordTestDoc, TokensAtPositions) {
  English();
  struct TCase {
    const char* text;
    int32_t at;
    const char* token;
  };
  // If both parts of a hyphenated word are right, or just one is wrong, the token is the part at
  // the position; if both are wrong, as in wel-knwon, it is the whole word. etc. and U.S.A. keep
  // their full stops, a missing space leaves end.Start in one piece, and brackets and quotes are
  // left out.
  const TCase cases[] = {
      {"a well-known word", 4, "well"},       {"a well-known word", 8, "known"},
      {"a wel-knwon word", 4, "wel-knwon"},
      {"a well-knwon word", 9, "knwon"},       {"a well-knwon word", 3, "well"},
      {"see etc. here", 5, "etc."},            {"in U.S.A. now", 4, "U.S.A."},
      {"the end.Start of", 5, "end.Start"},    {"(\"word\")", 3, "word"},
  };
  // Finding a token changes the separators and options for a while. The table is copied to compare
  // its contents, while for the options the address is enough to tell whether the same object is
  // in effect again.
  const TCharClasses before = CharClasses();
  const ITextOptions* options = &TextOptions();
  for (const TCase& c : cases) {
    Text(c.text);
    EXPECT_EQ(TokenAt(c.at).Text, c.token) << c.text;
  }
  // The separator table and the URL option are back as they were.
  EXPECT_EQ(CharClasses().WordSeparators, before.WordSeparators);
  EXPECT_EQ(CharClasses().WordSeparatorsNoSpace, before.WordSeparatorsNoSpace);
  EXPECT_EQ(&TextOptions(), options);
}

TEST_F(WordTestDoc, FrenchApostrophesSplitTheToken) {
  WriteFile(Folder() + "fr.tlx", "homme\r\nl\r\n");
  WriteFile(Folder() + "fr.qvk", "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.tlx\r\n");
  Load(1036);
  Text("x l'hommx y", 1036);
  // Offset 5 lies in hommx and offset 2 on the l before the apostrophe, so each side is a token of
  // its own.
  EXPECT_EQ(TokenAt(5).Text, "hommx");
  EXPECT_EQ(TokenAt(2).Text, "l");
}

TEST_F(WordTestDoc, AddressesUnderTheOptionAreTokensThatAreNeverTested) {
  English();
  Text("see http://www.example.com/page now");
  Options().Spellcheck.Flags2 = kSpellCaseRule | kSpellIgnoreAddresses;
  // Offset 8 is the colon after http, where ordinary separators would end the word. A length over
  // 10 shows that the address was taken as a whole.
  const TSpellToken token = TokenAt(8);
  EXPECT_TRUE(token.Address);
  EXPECT_GT(token.Length, 10);
  doc_->Caret = DocPosAt(0, 8);
  // The address is in no lexicon, so this would be reported if it were tested like a word.
  EXPECT_FALSE(ExamineCaretWord(*manager_, *doc_));
  Options().Spellcheck.Flags2 = kSpellCaseRule;
  EXPECT_FALSE(TokenAt(8).Address);
}

TEST_F(WordTestDoc, WordsInFieldsThatAreNotSpellcheckedAreNoTokens) {
  English();
  auto* page = new TField(etField, kFieldPage);
  doc_->Fields.Add(page);
  TStreamBuilder b;
  b.Attr(caLanguage, 1033).Run("a ").FieldStart(*page).Run("xqzzy").FieldEnd(*page).Run(" b").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  // The field was added by hand, so the index is marked stale and rebuilt before the lookup that
  // has to recognise the position as inside a field.
  doc_->SetFlag(dfFieldIndexStale, true);
  UpdateFieldIndex(*doc_);
  const TSpellToken token = TokenAt(5);
  // A length of zero stands for no token; the text xqzzy would otherwise be misspelt.
  EXPECT_EQ(token.Length, 0) << token.Text;
}

TEST_F(WordTestDoc, PluralMarksAndDoubledWords) {
  TSpellchecker& en = English();
  Text("one book(s) here");
  // The range covers just the s between the brackets. It is no word of the lexicon and passes
  // because of what surrounds it in the document.
  const TDocRange s{DocPosAt(0, 9), DocPosAt(0, 10)};
  EXPECT_EQ(en.CheckWordInContext(*doc_, s, 1033, nullptr, "s"), kWordCorrect);

  Options().Spellcheck.Flags2 = kSpellCaseRule | kSpellReportDoubled;
  Text("see the the word");
  doc_->Caret = DocPosAt(0, 9);
  EXPECT_TRUE(ExamineCaretWord(*manager_, *doc_));
  EXPECT_TRUE(CaretWordState().Doubled);
  // The caret is in the second the, and the reported text spans both words.
  EXPECT_EQ(CaretWordState().DoubledText, "the the");
  Text("see that that word");
  doc_->Caret = DocPosAt(0, 10);
  // The phrase "that that" in the user dictionary exempts this pair, although doubled words are
  // still reported.
  EXPECT_FALSE(ExamineCaretWord(*manager_, *doc_));
  EXPECT_FALSE(CaretWordState().Doubled);
  Text("see the wrod here");
  doc_->Caret = DocPosAt(0, 9);
  EXPECT_TRUE(ExamineCaretWord(*manager_, *doc_));
  EXPECT_TRUE(CaretWordState().Misspelt);
  EXPECT_EQ(CaretWordState().Text, "wrod");
  EXPECT_NE(manager_->CaretSuggestions.IndexOf("word"), -1) << manager_->CaretSuggestions.GetText();
}

// The spelling pop-up's word through the installed spelling hooks: what the pop-up picks its
// menu by (flagged, doubled, no spellchecker), the word's range and language, the
// suggestions in the package's code page and the editable dictionaries by name.
TEST_F(WordTestDoc, SpellingAtCaretDescribesThePopupsWord) {
  English();
  // The hooks work on the installed manager, not on the fixture's. Ownership passes on here, so
  // manager_ and TokenAt must not be used in the rest of this test.
  SetSpellcheckManager(std::move(manager_));
  InstallProofing();
  // Cleans up in a destructor because a failed ASSERT returns from the test early. The hooks are
  // removed before the globals behind them are freed.
  struct TInstalledScope {
    ~TInstalledScope() {
      UninstallProofing();
      FreeSpellcheckGlobals();
    }
  } installed;
  Options().Spellcheck.Flags2 = kSpellCaseRule | kSpellReportDoubled;
  struct TCase {
    const char* text;
    int32_t language;
    int32_t caret;
    bool found;
    int32_t start, end;
    bool flagged, doubled, noSpellchecker;
    bool suggestsWord;
  };
  // For a doubled word the range is just the second one, 8 to 11. Without a package the word is
  // still found, but it is marked as having no spellchecker and is not flagged.
  const TCase cases[] = {
      {"see the wrod here", 1033, 9, true, 8, 12, true, false, false, true},
      {"see the wrod here", 1033, 12, true, 8, 12, true, false, false, true},  // at the word's end
      {"see the word here", 1033, 9, true, 8, 12, false, false, false, false},
      {"see the the word", 1033, 9, true, 8, 11, true, true, false, false},    // no suggestions
      {"see the wrod here", 1031, 9, true, 8, 12, false, false, true, false},  // no package
      {"see the wrod here", 1024, 9, true, 8, 12, false, false, false, false}, // not to be proofed
      {"   word", 1033, 1, false, 0, 0, false, false, false, false},           // blanks only
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " lang " + std::to_string(c.language) + " at " + std::to_string(c.caret));
    Text(c.text, c.language);
    doc_->Caret = DocPosAt(0, c.caret);
    TSpellingContext word;
    // The leftover entry shows that the hook empties the list itself, even when it finds no word.
    word.Suggestions = {"stale"};
    ASSERT_EQ(SpellHooks()->SpellingAtCaret(*doc_, word), c.found);
    if (!c.found) {
      EXPECT_TRUE(word.Suggestions.empty());
      continue;
    }
    EXPECT_EQ(word.Range.Start.Offset, c.start);
    EXPECT_EQ(word.Range.End.Offset, c.end);
    EXPECT_EQ(word.Language, c.language);
    EXPECT_EQ(word.Flagged, c.flagged);
    EXPECT_EQ(word.Doubled, c.doubled);
    EXPECT_EQ(word.NoSpellchecker, c.noSpellchecker);
    EXPECT_EQ(std::find(word.Suggestions.begin(), word.Suggestions.end(), "word") != word.Suggestions.end(),
              c.suggestsWord);
    if (!c.flagged) {
      EXPECT_TRUE(word.Suggestions.empty());
    }
    EXPECT_EQ(word.CodePage, 1252u);
    // The editable dictionary is listed by its file name; the fixed lexicon en.zlx is not.
    EXPECT_EQ(word.Dictionaries, c.language == 1033 ? std::vector<std::string>{"user.tlx"} : std::vector<std::string>{});
  }
}

TEST_F(WordTestDoc, TheMisspellingAtTheCaretAndTheWordBeingTyped) {
  TSpellchecker& en = English();
  Text("the man wrod man");
  doc_->Caret = DocPosAt(0, 0);
  int32_t language = 0;
  // From offset 0 the search passes the and man, which are right, and stops at wrod, 8 to 12. From
  // 13, behind it, nothing is found, and equal start and end say so.
  TDocRange found = FindMisspellingAt(*manager_, *doc_, language);
  EXPECT_EQ(found.Start.Offset, 8);
  EXPECT_EQ(found.End.Offset, 12);
  EXPECT_EQ(language, 1033);
  doc_->Caret = DocPosAt(0, 13);
  found = FindMisspellingAt(*manager_, *doc_, language);
  EXPECT_EQ(found.Start.Offset, found.End.Offset);
  // While the word being typed is looked at, the token at the caret, right or wrong.
  doc_->SetFlag(efTypingWord, true);
  doc_->Caret = DocPosAt(0, 2);
  found = FindMisspellingAt(*manager_, *doc_, language);
  EXPECT_EQ(found.Start.Offset, 0);
  EXPECT_EQ(found.End.Offset, 3);
  // The flag is cleared again so that the collecting below is tested without it.
  doc_->SetFlag(efTypingWord, false);
  // The word the caret has just left is collected when the package collects words.
  doc_->PendingWord = DocPosAt(0, 4);
  doc_->PendingWordLength = 3;
  doc_->SetFlag(efCheckingPendingWord, true);
  TWordRange range{doc_.get(), TDocRange{DocPosAt(0, 4), DocPosAt(0, 7)}};
  EXPECT_EQ(en.CheckWord("MAN", &range, false, nullptr, 1033), kWordCorrect);
  EXPECT_EQ(en.CheckWord("man", &range, false, nullptr, 1033), kWordCorrect);
  int32_t at = 0;
  ASSERT_TRUE(en.CollectedWords.Find("man", at));
  EXPECT_EQ(reinterpret_cast<intptr_t>(en.CollectedWords.GetObject(at)), 2);
  // The range is now 4 to 6, two characters instead of the pending three, so the word is still
  // correct but is not collected.
  range.Range.End.Offset = 6;
  EXPECT_EQ(en.CheckWord("the", &range, false, nullptr, 1033), kWordCorrect);
  EXPECT_EQ(en.CollectedWords.GetCount(), 1);
}

TEST_F(WordTestDoc, TheNearestQuoteTellsWhetherThePublishedWordIsQuoted) {
  English();
  EXPECT_FALSE(IsInsideQuotes());
  struct TCase {
    const char* text;
    int32_t start;
    int32_t end;
    bool inside;
  };
  // A straight quote as the nearest one counts, before the word as in the first row or after it as
  // in the fourth. A curly 0x93 or 0x94 gives false, and so does a straight quote that touches the
  // end of the word.
  const TCase cases[] = {
      {"a \"b c", 5, 6, true},        {"a \x93" "b c", 5, 6, false}, {"\"a\x94 b c", 6, 7, false},
      {"b c \"d", 2, 3, true},        {"b c\"d", 2, 3, false},       {"b c d", 2, 3, false},
  };
  for (const TCase& c : cases) {
    Text(c.text);
    // IsInsideQuotes takes no arguments and reads the published word, so the scope object has to
    // live until after the call. It withdraws the word at the end of each round, which the last
    // line of the test checks.
    TPublishSpellWordScope publish(*doc_, TDocRange{DocPosAt(0, c.start), DocPosAt(0, c.end)});
    EXPECT_EQ(IsInsideQuotes(), c.inside) << c.text;
  }
  EXPECT_EQ(PublishedSpellWord().Doc, nullptr);
}

// The engine's raw suggestions come first, in the order of the command-line checker.
TEST_F(WordTestFixture, RawSuggestionsBeginWithTheEnginesList) {
  if (access((std::string(kSystemHunspellFolder) + "en_US.dic").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the en_US hunspell dictionary is not installed";
  if (!test::ToolInstalled("hunspell")) GTEST_SKIP() << "hunspell is not installed";
  // No package file is written here, so the spellchecker has to come from the system's hunspell
  // folder.
  TSpellchecker& en = Load(1033, kSystemHunspellFolder);
  for (const std::string word : {"recieve", "wrld", "accomodate"}) {
    const std::string listPath = dir_.Path("in.txt");
    WriteFile(listPath, word + "\n");
    std::string output;
    ASSERT_EQ(test::RunTool({"hunspell", "-a", "-d", std::string(kSystemHunspellFolder) + "en_US", listPath}, output),
              0);
    // With -a, hunspell answers a misspelt word with a line that lists the suggestions after a
    // colon, separated by commas.
    const size_t colon = output.find(": ");
    ASSERT_NE(colon, std::string::npos) << output;
    std::vector<std::string> expected;
    const std::string rest = output.substr(colon + 2, output.find('\n', colon) - colon - 2);
    size_t start = 0;
    while (start < rest.size()) {
      size_t end = rest.find(", ", start);
      // The last suggestion has no comma after it, so it runs to the end of the line. start then
      // lands past the end and the loop stops.
      if (end == std::string::npos) end = rest.size();
      expected.push_back(rest.substr(start, end - start));
      start = end + 2;
    }
    TStringList& scratch = SpellcheckGlobals().ScratchSuggestions;
    EXPECT_EQ(en.CheckWord(word, nullptr, false, &scratch, 1033), kWordMisspelt);
    // The list may be longer than the engine's, since further suggestions can follow. The ASSERT
    // also keeps the loop below from reading past its end.
    ASSERT_GE(scratch.GetCount(), static_cast<int32_t>(expected.size())) << word;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scratch.Strings(static_cast<int32_t>(i)), expected[i]) << word;
  }
}

}  // namespace
}  // namespace qv
