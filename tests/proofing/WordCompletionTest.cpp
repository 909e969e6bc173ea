// Word completion: the ".cache" file and its loader, collecting typed words and phrases,
// the candidates after a typed character and the counts of an accepted candidate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocStandIns.h"
#include "foundation/Constant.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/OverusedWords.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordCompletion.h"

namespace qv {
namespace {

using namespace std::string_literals;
using test::MakeZlx;
using test::ReadFile;
using test::SetParagraphs;
using test::TStreamBuilder;
using test::WriteFile;

// Checks word completion from the collected lists to the offered candidates, and the cache file
// that keeps those lists. The fixture writes a small English package, loads it through a manager,
// and lets a test fill the lists, place a typed paragraph and ask for candidates. English() has to
// come before Candidates(), which uses the manager made there. Counts travel in the object slot of
// the string lists, and the helper here prints them as "text=count" so that order, text and count
// are compared together. The parser tests need no package and work on byte images built in memory.
std::vector<std::string> WcItems(const TStringList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    out.push_back(list.Strings(i) + "=" + std::to_string(reinterpret_cast<intptr_t>(list.GetObject(i))));
  return out;
}

// The count itself is stored as the pointer value; nothing is allocated, and the pointer must
// never be followed.
void WcAdd(TStringList& list, const std::string& text, intptr_t count) {
  list.AddObject(text, reinterpret_cast<void*>(count));
}

class WordCompletion : public ::testing::Test {
 protected:
  // The options are global, so they are copied in the initializer list before the body changes
  // them, and the destructor puts them back.
  WordCompletion() : savedEdit_(Options().Edit), savedFlags_(Options().Spellcheck.Flags2) {
    mkdir(Folder().c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    Options().Spellcheck.Flags2 = kSpellCaseRule;
    Options().Edit.PowerType = true;
    // A candidate must be at least this much longer than the prefix: after "hous", "house" adds 1
    // and is dropped, while "household" adds 5 and stays. Tests that need one-letter additions set
    // it to 1.
    Options().Edit.PowerType_SuggAddedLength = 2;
    Options().Edit.PowerType_DontCollectEncDoc = false;
    // The s suffix covers the whole joined literal and makes a string of its full length. Without
    // it the text would end at the first zero byte.
    const std::string body = "book\x7f\x04s\x7f\x00" "house\x7f\x04hold\x7f\x00" "many\x7f\x00" "the\x7f"s;
    WriteFile(Folder() + "en.zlx", MakeZlx(body, 6));
    WriteFile(Folder() + "en.qvk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
    doc_ = std::make_unique<TDoc>(false);
    // Only the raw pointer is entered here; doc_ keeps the ownership.
    stand_.Shell.Held.insert(doc_.get());
  }
  ~WordCompletion() override {
    // The document and the manager go first, then the autocorrect manager, whose ReadStore lambda
    // still points into this fixture.
    doc_.reset();
    manager_.reset();
    FreeAutocorrectManager();
    Options().Edit = savedEdit_;
    Options().Spellcheck.Flags2 = savedFlags_;
  }
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // Loads the folder anew on each call, which is how a test reads back a file it has just written.
  // The previous manager is destroyed, so a checker reference from an earlier call must not be
  // used afterwards.
  TSpellchecker& English() {
    manager_ = std::make_unique<TSpellcheckManager>(Folder(), std::string());
    manager_->LoadPackages();
    TSpellchecker* checker = manager_->FindSpellchecker(1033, true);
    EXPECT_NE(checker, nullptr);
    // The cache is read on another thread. Waiting here keeps a test from reading or filling the
    // lists while the loader is still at work.
    checker->WaitForCacheLoad();
    return *checker;
  }
  // One English paragraph with the caret at its end (or at the offset).
  void Typed(const std::string& text, int32_t caret = -1) {
    TStreamBuilder b;
    b.Attr(caLanguage, 1033).Run(text).Mark();
    SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
    // A negative caret means the end of the text: "the hous" has 8 characters, so the caret goes
    // to offset 8.
    doc_->Caret = DocPosAt(0, caret < 0 ? static_cast<int32_t>(text.size()) : caret);
  }
  // Computes the candidates afresh from the document's caret, then copies their texts in the order
  // offered, which the tests compare as the ranking.
  std::vector<std::string> Candidates() {
    UpdateCompletions(*manager_, *doc_);
    std::vector<std::string> out;
    for (int32_t i = 0; i < manager_->CompletionCandidates.GetCount(); ++i)
      out.push_back(manager_->CompletionCandidates.Strings(i));
    return out;
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  TEditOptions savedEdit_;
  uint16_t savedFlags_;
  test::TEditStandIns stand_;
  std::unique_ptr<TSpellcheckManager> manager_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(WordCompletion, CacheWrittenAndReadBackGivesEqualLists) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "household", 4);
  WcAdd(en.CollectedWords, "books", 1);
  WcAdd(en.CollectedWords, "Paris", 7);
  WcAdd(en.CollectedPhrases, "many books", 2);
  WcAdd(en.CollectedPhrases, "the house", 3);
  // Copied before the second English() call, which destroys the package that en refers to.
  const std::vector<std::string> words = WcItems(en.CollectedWords);
  const std::vector<std::string> phrases = WcItems(en.CollectedPhrases);
  ASSERT_TRUE(en.SaveCompletionCache());
  // No temporary file may be left beside the cache after a successful save.
  EXPECT_FALSE(std::filesystem::exists(Folder() + "en.cache.tmp"));
  const std::string image = ReadFile(Folder() + "en.cache");
  // The header alone takes 20 bytes, five 32-bit values, so a real cache must be longer.
  ASSERT_GT(image.size(), 20u);
  EXPECT_EQ(static_cast<uint8_t>(image[0]), 0x04);
  EXPECT_EQ(static_cast<uint8_t>(image[3]), 0xBF);
  // A fresh package reads it on its loader thread.
  TSpellchecker& again = English();
  EXPECT_FALSE(again.CacheLoading());
  EXPECT_EQ(WcItems(again.CollectedWords), words);
  EXPECT_EQ(WcItems(again.CollectedPhrases), phrases);
  EXPECT_TRUE(again.CollectedWords.Sorted());
}

// A cache image with the header's sizes given and the body as written.
std::string WcImage(uint32_t magic, uint32_t a, uint32_t b, uint32_t c, uint32_t d, const std::string& body) {
  // compressBound gives the largest size the packed data can need. compress then writes the true
  // size back into the same variable, and the buffer is cut to it.
  uLongf size = compressBound(body.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
  packed.resize(size);
  std::string out;
  // The header stays uncompressed, and its sizes are written as given, not measured from the body,
  // so a case can make them disagree.
  for (uint32_t v : {magic, a, b, c, d}) test::PutLexiconU32(out, v);
  return out + packed;
}

TEST(WordCompletionCache, DamagedFilesLeaveBothListsEmpty) {
  // The matching sizes are 7, 8, 6 and 4: "ab\r\ncd" with its NUL, two 4-byte counts, "ab cd" with
  // its NUL, and one count, 25 bytes in all.
  const std::string good = "ab\r\ncd"s + '\0' + "\x01\0\0\0\x02\0\0\0"s + "ab cd"s + '\0' + "\x03\0\0\0"s;
  struct TCase {
    const char* name;
    std::string image;
    bool ok;
  };
  // Each bad row departs from the good image in one respect. Sizes 7, 4, 6, 8 still total 25 but
  // give two words one count. Sizes 6, 8, 7, 4 also total 25 but cut the first text before its
  // NUL. The huge sizes add up to 0x100000005, which would wrap to 5 in 32 bits, so a sum in that
  // width could look small enough.
  const std::vector<TCase> cases = {
      {"good", WcImage(kCompletionCacheMagic, 7, 8, 6, 4, good), true},
      {"other magic", WcImage(0xBFE54C02, 7, 8, 6, 4, good), false},
      {"20 bytes", WcImage(kCompletionCacheMagic, 7, 8, 6, 4, good).substr(0, 20), false},
      {"B not 4 x words", WcImage(kCompletionCacheMagic, 7, 4, 6, 8, good), false},
      {"sizes beyond the data", WcImage(kCompletionCacheMagic, 7, 8, 6, 8, good), false},
      {"data beyond the sizes", WcImage(kCompletionCacheMagic, 7, 8, 6, 0, good), false},
      {"text without its NUL", WcImage(kCompletionCacheMagic, 6, 8, 7, 4, good), false},
      {"huge sizes", WcImage(kCompletionCacheMagic, 0x7FFFFFFF, 0x7FFFFFFC, 6, 4, good), false},
      {"damaged stream", WcImage(kCompletionCacheMagic, 7, 8, 6, 4, good).substr(0, 26) + "xxxxxxxx", false},
  };
  for (const TCase& c : cases) {
    TCompletionCacheData data;
    const auto* p = reinterpret_cast<const uint8_t*>(c.image.data());
    EXPECT_EQ(ParseCompletionCache(p, c.image.size(), data), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(data.Words, (std::vector<std::string>{"ab", "cd"}));
      EXPECT_EQ(data.WordCounts, (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(data.Phrases, (std::vector<std::string>{"ab cd"}));
    } else {
      // A refused image must not leave a partly filled result, such as words without their counts.
      EXPECT_TRUE(data.Words.empty() && data.Phrases.empty() && data.WordCounts.empty()) << c.name;
    }
  }
  // The kept hostile files fail the same way.
  const std::filesystem::path folder = std::filesystem::path(QV_FIXTURES) / "hostile" / "completion_cache";
  // Counted so that an empty folder fails the test instead of passing with nothing checked.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = ReadFile(entry.path().string());
    TCompletionCacheData data;
    EXPECT_FALSE(ParseCompletionCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data))
        << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST_F(WordCompletion, AShortOrForeignCacheIsIgnored) {
  // Four magic bytes and 16 more make exactly the 20 of a header, with no packed data behind it.
  // The literal is split because the digits after \xBF would otherwise be read as part of that
  // escape.
  WriteFile(Folder() + "en.cache", "\x04\x4B\xE5\xBF" "0123456789abcdef"s);
  EXPECT_EQ(English().CollectedWords.GetCount(), 0);
  // The sizes 7, 8, 6 and 4 fit this body, so the magic is the only thing wrong.
  WriteFile(Folder() + "en.cache", WcImage(0x12345678, 7, 8, 6, 4, "ab\r\ncd"s + '\0' + "12345678ab cd"s + '\0' + "1234"));
  EXPECT_EQ(English().CollectedWords.GetCount(), 0);
}

TEST_F(WordCompletion, CandidatesForTheTypedPrefix) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "book", 3);
  WcAdd(en.CollectedWords, "house", 3);
  WcAdd(en.CollectedWords, "household", 2);
  // Two letters offer nothing; the third letter can.
  Typed("the ho");
  EXPECT_TRUE(Candidates().empty());
  Typed("ho", 2);
  EXPECT_TRUE(Candidates().empty());
  // With an added length of 2, "house" adds too little.
  Typed("the hous");
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"household"}));
  // The prefix starts after "the ", at offset 4, and the document is given the same start.
  EXPECT_EQ(manager_->CompletionPrefix.Start.Offset, 4);
  EXPECT_EQ(doc_->CompletionStart.Offset, 4);
  Typed("the Hou");
  // The typed capital is carried over to the candidates. "house" now adds 2 letters to the prefix,
  // just enough, and its count of 3 puts it before "household" with 2.
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"House", "Household"}));
  // After a plural determiner the plural is offered too (English adds it).
  Options().Edit.PowerType_SuggAddedLength = 1;
  Typed("many boo");
  // "books" was never added to the collected words; it is offered because of "many" before the
  // prefix.
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"book", "books"}));
  Typed("the end.boo");
  EXPECT_TRUE(Candidates().empty());  // right after a period
  Options().Edit.PowerType = false;
  Typed("the hous");
  EXPECT_TRUE(Candidates().empty());
}

TEST_F(WordCompletion, PhrasesScoreTheCandidateAfterThePreviousWords) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "house", 9);
  WcAdd(en.CollectedWords, "household", 1);
  WcAdd(en.CollectedPhrases, "the household", 2);
  Options().Edit.PowerType_SuggAddedLength = 1;
  Typed("the hou");
  // The phrase lifts "household" above "house" although the single-word counts are 1 and 9. After
  // "a" no phrase fits, so those counts decide.
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"household", "house"}));
  Typed("a hou");
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"house", "household"}));
}

TEST_F(WordCompletion, InflectedFormsFollowEachOtherOnceTheLanguageDataIsInUse) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "walk", 9);
  WcAdd(en.CollectedWords, "wallet", 8);
  WcAdd(en.CollectedWords, "walked", 1);
  Options().Edit.PowerType_SuggAddedLength = 1;
  // Language data left by another test would change the order, so this part starts without any and
  // ranks by count alone: 9, 8, 1.
  FreeOverusedWordsData();
  Typed("we wal");
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"walk", "wallet", "walked"}));
  TOverusedWords_LangData& data = OverusedWordsData(1033);
  // "walked" now follows "walk" and passes "wallet" despite its count of 1 against 8. "walking" is
  // in the group but was not collected, and it is not offered.
  data.InflectedGroups = {{"walk", "walked", "walking"}};
  data.BuildLookups();
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"walk", "walked", "wallet"}));
  // The data is shared by language, so it is dropped here to keep the group out of later tests;
  // the reference above is dead from this point.
  FreeOverusedWordsData();
}

TEST_F(WordCompletion, TypedPhrasesAreCollectedExceptInEncryptedDocumentsUnderTheOption) {
  TSpellchecker& en = English();
  Typed("see the many books");
  // Offsets 13 to 18 cover "books". The phrases collected are the two and three words ending
  // there, not all four words of the paragraph.
  const TDocRange word{DocPosAt(0, 13), DocPosAt(0, 18)};
  CollectTypedWords(*manager_, *doc_, word, en);
  EXPECT_EQ(WcItems(en.CollectedPhrases), (std::vector<std::string>{"many books=1", "the many books=1"}));
  EXPECT_TRUE(en.IsChanged());
  doc_->FormatCode = fcEncrypted;
  // Both the encrypted format and the option are needed to stop collecting: the counts stay at 1
  // here and rise to 2 once the option is off, with the document still encrypted.
  Options().Edit.PowerType_DontCollectEncDoc = true;
  CollectTypedWords(*manager_, *doc_, word, en);
  EXPECT_EQ(WcItems(en.CollectedPhrases), (std::vector<std::string>{"many books=1", "the many books=1"}));
  Options().Edit.PowerType_DontCollectEncDoc = false;
  CollectTypedWords(*manager_, *doc_, word, en);
  EXPECT_EQ(WcItems(en.CollectedPhrases), (std::vector<std::string>{"many books=2", "the many books=2"}));
}

TEST_F(WordCompletion, AcceptedCandidateGainsAndItsInnerWordsLose) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "household", 1);
  WcAdd(en.CollectedWords, "house", 3);
  WcAdd(en.CollectedWords, "house party", 9);
  WcAdd(en.CollectedPhrases, "house", 1);
  Options().Edit.PowerType_SuggAddedLength = 1;
  Typed("a hous");
  const std::vector<std::string> offered = Candidates();
  ASSERT_NE(std::find(offered.begin(), offered.end(), "house party"), offered.end());
  CompletionAccepted(*manager_, "house party");
  // The accepted text gains 2, from 9 to 11. Its inner word "house" loses 1 in both lists, and the
  // phrase entry stays even at 0. "household" is not part of the accepted text and keeps its
  // count.
  EXPECT_EQ(WcItems(en.CollectedWords), (std::vector<std::string>{"house=2", "house party=11", "household=1"}));
  EXPECT_EQ(WcItems(en.CollectedPhrases), (std::vector<std::string>{"house=0"}));
}

TEST_F(WordCompletion, NothingWhileTheMainWindowIsInAModeThatExcludesIt) {
  class TExcludingUi : public ISpellRunUi {
   public:
    bool CompletionExcluded() override { return true; }
  } excluding;
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "household", 2);
  Typed("the hous");
  ISpellRunUi* previous = SetSpellRunUi(&excluding);
  EXPECT_TRUE(Candidates().empty());
  // The previous interface is put back before the local object goes out of scope. The same text
  // then yields a candidate, so the exclusion alone emptied the list.
  SetSpellRunUi(previous);
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"household"}));
}

TEST_F(WordCompletion, FrenchTriesAgainWithApostrophesEndingWords) {
  // Written before English() loads the folder, so that one manager holds both packages.
  WriteFile(Folder() + "fr.zlx", MakeZlx("ordinateur\x7f"s, 1, 0, 1036));
  WriteFile(Folder() + "fr.qvk", "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.zlx\r\n");
  TSpellchecker& en = English();
  TSpellchecker* fr = manager_->FindSpellchecker(1036, true);
  ASSERT_NE(fr, nullptr);
  fr->WaitForCacheLoad();
  WcAdd(fr->CollectedWords, "ordinateur", 2);
  TStreamBuilder b;
  b.Attr(caLanguage, 1036).Run("un l'ordi").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  doc_->Caret = DocPosAt(0, 9);
  // In "un l'ordi" the apostrophe is at offset 4, so the prefix "ordi" begins at 5.
  EXPECT_EQ(Candidates(), (std::vector<std::string>{"ordinateur"}));
  // The candidate replaces the letters after the apostrophe and counts as the package's own.
  EXPECT_EQ(manager_->CompletionPrefix.Start.Offset, 5);
  EXPECT_EQ(reinterpret_cast<intptr_t>(manager_->CompletionCandidates.GetObject(0)), 0);
  // The separator table is shared, so the second pass must undo its change or the apostrophe would
  // go on splitting words elsewhere.
  EXPECT_EQ(CharClasses().WordSeparators[static_cast<uint8_t>('\'')], 0);  // joined again
  // English has no second pass of its own kind.
  WcAdd(en.CollectedWords, "ordinateur", 2);
  Typed("un l'ordi");
  EXPECT_TRUE(Candidates().empty());
}

TEST_F(WordCompletion, TheInsertedCandidateIsCollectedWithThePhrasesEndingWithIt) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "household", 1);
  Typed("see the hou");
  std::vector<std::string> offered;
  ASSERT_TRUE(RefreshCompletionCandidates(*manager_, *doc_, offered));
  EXPECT_EQ(offered, (std::vector<std::string>{"household"}));
  CompletionAccepted(*manager_, "household");
  // The document window has replaced the prefix by the candidate.
  Typed("see the household");
  // "household" fills offsets 8 to 17. This call must follow the replacement in the document,
  // because the phrases are made from the words standing before the range. The word's count of 3
  // is the 1 it had plus the 2 from accepting.
  CompletionInserted(*manager_, *doc_, TDocRange{DocPosAt(0, 8), DocPosAt(0, 17)});
  EXPECT_EQ(WcItems(en.CollectedWords), (std::vector<std::string>{"household=3"}));
  EXPECT_EQ(WcItems(en.CollectedPhrases), (std::vector<std::string>{"see the household=1", "the household=1"}));
  // Nothing to offer: false and an empty list.
  Typed("see the ho");
  // The list still holds the earlier offer, which must be cleared when nothing is found.
  EXPECT_FALSE(RefreshCompletionCandidates(*manager_, *doc_, offered));
  EXPECT_TRUE(offered.empty());
}

TEST_F(WordCompletion, ThePopupKeepsTheRememberedCandidateOrShowsTheBestNextToTheCaret) {
  TSpellchecker& en = English();
  WcAdd(en.CollectedWords, "house", 3);
  WcAdd(en.CollectedWords, "household", 2);
  Options().Edit.PowerType_SuggAddedLength = 1;
  Typed("the hou");
  ASSERT_EQ(Candidates(), (std::vector<std::string>{"house", "household"}));
  // A remembered text that is still offered is selected where it stands, and the order is kept
  // even above the line. One no longer offered gives index 0.
  EXPECT_EQ(ArrangeCompletionCandidates(*manager_, "household", true), 1);
  EXPECT_EQ(ArrangeCompletionCandidates(*manager_, "gone", true), 0);
  EXPECT_EQ(ArrangeCompletionCandidates(*manager_, "", false), 0);
  EXPECT_EQ(WcItems(manager_->CompletionCandidates), (std::vector<std::string>{"house=0", "household=1"}));
  // Above the line without a remembered text: reversed, the best (last) selected.
  EXPECT_EQ(ArrangeCompletionCandidates(*manager_, "", true), 1);
  // The objects move with their texts, so reversing turns 0, 1 into 1, 0.
  EXPECT_EQ(WcItems(manager_->CompletionCandidates), (std::vector<std::string>{"household=1", "house=0"}));
  manager_->CompletionCandidates.Clear();
  // With no candidates there is no valid index, hence -1.
  EXPECT_EQ(ArrangeCompletionCandidates(*manager_, "", true), -1);
}

}  // namespace
}  // namespace qv
