// Word base forms: the affix tables, the derived forms with their repairs, related forms
// through the language data's groups and the cached related-word test.
#include "proofing/BaseForms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/CompareText.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/OverusedLangData.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

using namespace std::string_literals;

bool BfHas(const std::vector<std::string>& list, const std::string& form) {
  return std::find(list.begin(), list.end(), form) != list.end();
}

// Prefixes are in order of their whole text, suffixes in order of their last letter alone. A new
// entry has to keep that order or a bisecting search can miss it.
TEST(BaseForms, AffixTablesAreSortedForBisection) {
  const TLangAffixes* english = FindLangAffixes(1033);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->Prefixes.size(), 34u);
  EXPECT_EQ(english->Suffixes.size(), 441u);
  EXPECT_TRUE(std::is_sorted(english->Prefixes.begin(), english->Prefixes.end()));
  EXPECT_TRUE(std::is_sorted(english->Suffixes.begin(), english->Suffixes.end(),
                             [](std::string_view a, std::string_view b) { return a.back() < b.back(); }));
  const TLangAffixes* french = FindLangAffixes(0x040C);
  ASSERT_NE(french, nullptr);
  EXPECT_TRUE(french->Prefixes.empty());
  EXPECT_EQ(french->Suffixes, std::vector<std::string_view>{"s"});
  EXPECT_EQ(FindLangAffixes(0x0407), nullptr);
}

// Removing an ending is followed by repairs of the stem: stopping gives stopp and then stop with
// the double letter undone, happiness gives happi and then happy. Derived forms under four letters
// are dropped, so Running yields runn but not run. French knows just the ending s, and German has
// no table, so Hunde is merely lowercased.
TEST(BaseForms, DerivedFormsWithTheirRepairs) {
  struct TCase {
    const char* word;
    uint32_t lcid;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<TCase> cases = {
      {"stopping", 1033, {"stopping", "stopp", "stop"}, {}},
      {"happiness", 1033, {"happi", "happy"}, {}},
      {"wolves", 1033, {"wolf"}, {}},
      {"abolition", 1033, {"abolish"}, {}},
      {"firemen", 1033, {"fireman"}, {}},
      {"Running", 1033, {"running", "runn"}, {"run", "Running"}},
      {"unhappiness", 1033, {"happiness", "happy"}, {}},
      {"agreed", 1033, {"agree"}, {}},
      {"telephones", 1033, {"telephone", "telefones"}, {}},
      {"countries", 1033, {"country", "countr"}, {}},
      {"chats", 0x040C, {"chat"}, {"chate"}},
      {"Hunde", 0x0407, {"hunde"}, {"hund"}},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string> forms = DeriveBaseForms(c.word, c.lcid);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms[0], LowerCaseLocale(c.word)) << c.word;
    for (const std::string& f : c.present) EXPECT_TRUE(BfHas(forms, f)) << c.word << " -> " << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(BfHas(forms, f)) << c.word << " -> " << f;
    // Each form once; the derived ones at least four letters long.
    std::vector<std::string> sorted = forms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << c.word;
    // Starts at 1 because the first form is the lowercased word itself, which is exempt from the
    // minimum length.
    for (size_t i = 1; i < forms.size(); ++i) EXPECT_GE(forms[i].size(), 4u) << c.word;
  }
  // Without prefix stripping the rest after "un" is not a form; excluded forms never are.
  {
    // The scope object switches prefix stripping off until the closing brace; the check after the
    // block shows that the earlier setting is back.
    TPrefixStrippingScope off(false);
    EXPECT_FALSE(BfHas(DeriveBaseForms("unhappiness", 1033), "happiness"));
  }
  EXPECT_TRUE(PrefixStrippingEnabled());
  std::vector<std::string> list;
  const std::vector<std::string> excluded = {"stop", "stopp"};
  // Excluded forms are left out of the derived ones, while the word itself still comes first.
  DeriveBaseForms("stopping", 1033, list, &excluded);
  EXPECT_FALSE(BfHas(list, "stop"));
  EXPECT_FALSE(BfHas(list, "stopp"));
  EXPECT_EQ(list[0], "stopping");
}

// 0 is a word without capitals, 1 a first capital only, 2 other mixtures and 3 all capitals. A
// single capital letter counts as 3, not 1, and digits alone as 0.
TEST(BaseForms, WordCaseClasses) {
  EXPECT_EQ(WordCaseClass("walk", 1033), 0);
  EXPECT_EQ(WordCaseClass("Walk", 1033), 1);
  EXPECT_EQ(WordCaseClass("wAlk", 1033), 2);
  EXPECT_EQ(WordCaseClass("WALK", 1033), 3);
  EXPECT_EQ(WordCaseClass("A", 1033), 3);
  EXPECT_EQ(WordCaseClass("12", 1033), 0);
}

class RelatedWords : public ::testing::Test {
 protected:
  // Starts without a spellchecker and without shared word data, so answers come from data_ alone
  // until a test installs the package.
  RelatedWords() {
    SetSpellcheckManager(nullptr);
    FreeOverusedWordsData();
    data_ = std::make_unique<TOverusedWords_LangData>(9);
  }
  ~RelatedWords() override {
    SetSpellcheckManager(nullptr);
    // The autocorrect manager may hold a function that captures this fixture and its store, so it
    // is freed before the members are destroyed.
    FreeAutocorrectManager();
    FreeOverusedWordsData();
  }
  // A global manager with an English package.
  void InstallEnglishPackage() {
    const std::string folder = dir_.Path("Spellcheck") + "/";
    mkdir(folder.c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    // The s suffix makes a std::string of the full literal length; a plain char pointer would end
    // at the first zero byte inside the data.
    const std::string body = "book\x7f\x04s\x7f\x00" "many\x7f\x00" "the\x7f"s;
    test::WriteFile(folder + "en.zlx", test::MakeZlx(body, 4));
    test::WriteFile(folder + "en.qvk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
    auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
    manager->LoadPackages();
    SetSpellcheckManager(std::move(manager));
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  std::unique_ptr<TOverusedWords_LangData> data_;
};

TEST_F(RelatedWords, GroupsAreFollowedAndDerivedFormsServeWithoutThem) {
  data_->InflectedGroups = {{"go", "goes", "went", "gone", "going"}, {"went", "wended"}, {"wend", "wends"}};
  data_->CustomInflected = {{"colour", "hue"}};
  // The groups were filled in by hand, so the lookups have to be built before related forms are
  // searched.
  data_->BuildLookups();
  std::vector<std::string> forms;
  AddRelatedForms("goes", forms, *data_);
  // The first group, then the first group of each member found ("went" leads nowhere new:
  // its first group is the same), and the word itself last.
  EXPECT_EQ(forms, (std::vector<std::string>{"go", "went", "gone", "going", "goes"}));
  forms.clear();
  // The search ignores case, and the word itself is added in small letters, last in the list.
  AddRelatedForms("Hue", forms, *data_);
  EXPECT_EQ(forms, (std::vector<std::string>{"colour", "hue"}));
  forms.clear();
  AddRelatedForms("walking", forms, *data_);
  EXPECT_TRUE(BfHas(forms, "walk"));
  EXPECT_EQ(forms.back(), "walking");

  EXPECT_TRUE(AreRelatedWords("went", "going", *data_));
  // Neither word is in a group; they are related because both derive work. The forms of walking
  // and talking below have nothing in common.
  EXPECT_TRUE(AreRelatedWords("worker", "working", *data_));
  EXPECT_TRUE(AreRelatedWords("hue", "Colour", *data_));
  EXPECT_FALSE(AreRelatedWords("walking", "talking", *data_));
}

TEST_F(RelatedWords, ANameIsNoFormOfACommonWordWhenAPackageExists) {
  EXPECT_TRUE(AreRelatedWords("Walker", "walking", *data_));
  InstallEnglishPackage();
  // The first call stored true for this very pair, and without clearing the cache the second call
  // would return it although a package now exists.
  data_->RelatedCache.clear();
  EXPECT_FALSE(AreRelatedWords("Walker", "walking", *data_));
  EXPECT_TRUE(AreRelatedWords("walker", "walking", *data_));
}

TEST_F(RelatedWords, ARepeatedPairIsAnsweredFromTheCache) {
  EXPECT_FALSE(AreRelatedWords("table", "chair", *data_));
  // A negative answer is cached as well, under the two words joined by a slash.
  ASSERT_EQ(data_->RelatedCache.count("table/chair"), 1u);
  // A planted answer shows that the test does not run again; the key keeps the order and
  // the case of the words.
  data_->RelatedCache["table/chair"] = true;
  EXPECT_TRUE(AreRelatedWords("table", "chair", *data_));
  EXPECT_FALSE(AreRelatedWords("chair", "table", *data_));
  EXPECT_FALSE(AreRelatedWords("Table", "chair", *data_));
  // The language-id form reaches the language's data object and its cache.
  TOverusedWords_LangData& english = GetOverusedWordsData(1033);
  // This is the shared object for the language, not data_. The two words are otherwise unrelated,
  // so a true answer can come only from the planted entry.
  english.RelatedCache["lamp/sofa"] = true;
  EXPECT_TRUE(AreRelatedWords("lamp", "sofa", 1033));
}

}  // namespace
}  // namespace qv
