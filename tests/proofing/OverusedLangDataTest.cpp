// The overused-words language data: the built-in lists with their cache file, the custom
// look-ups, the group tests and the objects made from and stored into the holder's records.
#include "proofing/OverusedLangData.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"

namespace qv {
namespace {

// Every test of the program writes the inflected-forms cache into a private folder.
class TInflectionCacheEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* env = std::getenv("QV_TEST_TMP");
    std::string base = env && *env ? env : "/tmp/qv-test-tmp";
    mkdir(base.c_str(), 0700);
    std::string templ = base + "/infl-cache-XXXXXX";
    if (mkdtemp(templ.data())) folder_ = templ;
    SetInflectionCacheFolder(folder_);
  }
  void TearDown() override {
    SetInflectionCacheFolder(std::string());
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};
[[maybe_unused]] ::testing::Environment* const kInflectionCacheEnvironment =
    ::testing::AddGlobalTestEnvironment(new TInflectionCacheEnvironment);

std::vector<std::string> OlTestForms(const TFormLookup& lookup) {
  std::vector<std::string> out;
  for (const TFormEntry& e : lookup) out.push_back(e.Form + "=" + std::to_string(e.Group));
  return out;
}

std::vector<uint8_t> OlTestDeflate(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
  out.resize(size);
  return out;
}

class OverusedLangData : public ::testing::Test {
 protected:
  OverusedLangData() : saved_(OptionsHolder().Data().OverusedLanguages) {
    TOptionsHolderData& data = OptionsHolder().Data();
    savedBlock_ = data.LangCustomData;
    savedParsed_ = data.LangCustomDataParsed;
    FreeOverusedWordsData();
    SetInflectionCacheFolder(dir_.Path("cache"));
  }
  ~OverusedLangData() override {
    FreeOverusedWordsData();
    SetExtraResources(previousResources_);
    TOptionsHolderData& data = OptionsHolder().Data();
    data.OverusedLanguages = saved_;
    data.LangCustomData = savedBlock_;
    data.LangCustomDataParsed = savedParsed_;
    SetInflectionCacheFolder(folder_);
  }
  // A resource table of one "INFLECTEDFORMS_9" text in place of the program's.
  void UseInflectedResource(const std::string& text) {
    resourceText_ = text;
    entry_ = {"TXT", "INFLECTEDFORMS_9", reinterpret_cast<const uint8_t*>(resourceText_.data()),
              static_cast<uint32_t>(resourceText_.size())};
    table_ = {&entry_, 1};
    SetExtraResources(&table_);
  }
  std::string CachePath() { return InflectionCacheFolder() + "infl9.tmp"; }

  test::TTestDir dir_;
  std::string folder_ = InflectionCacheFolder();
  std::vector<TOverusedLangData> saved_;
  std::vector<uint8_t> savedBlock_;
  bool savedParsed_ = false;
  const TResourceTable* previousResources_ = ExtraResources();
  std::string resourceText_;
  TResourceEntry entry_{};
  TResourceTable table_{};
};

TEST_F(OverusedLangData, ASecondStartReadsTheCacheAndGivesTheSameLookups) {
  // The resource is prefix-packed: "\x11" repeats the first 4 bytes of the item before.
  UseInflectedResource("walk,\x11s,\x11" "ed\nsee,saw,seen\nlay,laid\nlie,lay,lain\n");
  const std::string cache = "infl9.tmp";
  TFormLookup first;
  const std::vector<std::string> groups = LoadInflectionList(first, "INFLECTEDFORMS_9", &cache);
  EXPECT_EQ(groups, (std::vector<std::string>{"walk,walks,walked", "see,saw,seen", "lay,laid", "lie,lay,lain"}));
  EXPECT_EQ(OlTestForms(first), (std::vector<std::string>{"laid=2", "lain=3", "lay=2", "lay=3", "lie=3", "saw=1",
                                                          "see=1", "seen=1", "walk=0", "walked=0", "walks=0"}));
  ASSERT_TRUE(std::filesystem::exists(CachePath()));
  TFormLookup second;
  EXPECT_EQ(LoadInflectionList(second, "INFLECTEDFORMS_9", &cache), groups);
  EXPECT_EQ(OlTestForms(second), OlTestForms(first));

  // The second start took the cache: a cache of the same resource with other contents wins.
  std::vector<uint8_t> inflated;
  std::vector<uint8_t> file;
  {
    const std::string bytes = test::ReadFile(CachePath());
    file.assign(bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(InflateBytes(file, inflated));
  uint32_t checksum = 0;
  std::vector<std::string> cachedGroups;
  TFormLookup cachedLookup;
  ASSERT_TRUE(ParseInflectionCache(inflated.data(), inflated.size(), checksum, cachedGroups, cachedLookup));
  cachedGroups.push_back("zap,zaps");
  cachedLookup.push_back({"zap", "zap", 4});
  cachedLookup.push_back({"zaps", "zaps", 4});
  const std::vector<uint8_t> planted = OlTestDeflate(BuildInflectionCache(checksum, cachedGroups, cachedLookup));
  test::WriteFile(CachePath(), std::string(planted.begin(), planted.end()));
  TFormLookup third;
  EXPECT_EQ(LoadInflectionList(third, "INFLECTEDFORMS_9", &cache).size(), 5u);

  // A cache made from other resource bytes, or a damaged one, is rebuilt from the resource.
  UseInflectedResource("walk,walks,walked\nsee,saw,seen\nlay,laid\nlie,lay,lain\nrun,ran\n");
  TFormLookup fourth;
  EXPECT_EQ(LoadInflectionList(fourth, "INFLECTEDFORMS_9", &cache).size(), 5u);
  EXPECT_EQ(fourth.size(), 13u);
  test::WriteFile(CachePath(), std::string(planted.begin(), planted.begin() + 10));
  TFormLookup fifth;
  EXPECT_EQ(LoadInflectionList(fifth, "INFLECTEDFORMS_9", &cache).back(), "run,ran");
  EXPECT_EQ(OlTestForms(fifth), OlTestForms(fourth));
  TFormLookup sixth;
  EXPECT_EQ(LoadInflectionList(sixth, "INFLECTEDFORMS_9", &cache).size(), 5u);  // rewritten whole
  // Without a cache name nothing is written.
  std::filesystem::remove(CachePath());
  TFormLookup seventh;
  LoadInflectionList(seventh, "INFLECTEDFORMS_9", nullptr);
  EXPECT_FALSE(std::filesystem::exists(CachePath()));
  // A missing resource gives empty groups.
  EXPECT_TRUE(LoadInflectionList(seventh, "INFLECTEDFORMS_999", nullptr).empty());
  EXPECT_TRUE(seventh.empty());
}

TEST_F(OverusedLangData, DamagedCachesAreRefusedWhole) {
  const std::vector<uint8_t> good =
      BuildInflectionCache(7, {"go,went", "be"}, {{"be", "be", 1}, {"go", "go", 0}, {"went", "went", 0}});
  uint32_t checksum = 0;
  std::vector<std::string> groups;
  TFormLookup lookup;
  ASSERT_TRUE(ParseInflectionCache(good.data(), good.size(), checksum, groups, lookup));
  EXPECT_EQ(checksum, 7u);
  EXPECT_EQ(groups, (std::vector<std::string>{"go,went", "be"}));
  EXPECT_EQ(OlTestForms(lookup), (std::vector<std::string>{"be=1", "go=0", "went=0"}));
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  // Layout: checksum 0-3, G 4-7, "go,went" 8-16, "be" 17-20, W 21-24, entries from 25.
  const std::vector<TCase> cases = {
      {"too short", {0, 0, 0, 0, 1}},
      {"group count beyond the data", with(4, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"group length beyond the data", with(8, {0xFF, 0x00})},
      {"entry count beyond the data", with(21, {0xFF, 0xFF, 0, 0})},
      {"entry length beyond the data", with(25, {0xFF})},
      {"group index out of range", with(28, {2})},
      {"entries out of order", BuildInflectionCache(0, {"a"}, {{"b", "b", 0}, {"a", "a", 0}})},
      {"bytes after the entries", [&] {
         std::vector<uint8_t> out = good;
         out.push_back(0);
         return out;
       }()},
      {"missing last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const TCase& c : cases) {
    groups = {"x"};
    lookup = {{"x", "x", 0}};
    EXPECT_FALSE(ParseInflectionCache(c.bytes.data(), c.bytes.size(), checksum, groups, lookup)) << c.name;
    EXPECT_TRUE(groups.empty()) << c.name;
    EXPECT_TRUE(lookup.empty()) << c.name;
  }
  // What the format cannot hold is not written.
  EXPECT_TRUE(BuildInflectionCache(0, {std::string(70000, 'a')}, {}).empty());
  EXPECT_TRUE(BuildInflectionCache(0, {"a"}, {{"a", std::string(300, 'a'), 0}}).empty());
}

TEST_F(OverusedLangData, CustomLinesSharingAWordAreMerged) {
  TOverusedWords_LangData data(9);
  data.CustomInflected = {{"big", "large"}, {"large", "huge"}, {"huge", "vast"}, {"small", "tiny"}, {"wee", "Tiny"}, {"red"}};
  data.CustomHomophones = {{"flour", "flower"}, {"flower", "flowa"}};
  data.BuildCustomLookups();
  EXPECT_EQ(data.CustomInflected,
            (std::vector<std::vector<std::string>>{
                {"big", "large", "large", "huge", "huge", "vast"}, {"small", "tiny", "wee", "Tiny"}, {"red"}}));
  // The line after a merged one is still registered, under its new place.
  EXPECT_EQ(OlTestForms(data.CustomInflectedLookup),
            (std::vector<std::string>{"big=0", "huge=0", "huge=0", "large=0", "large=0", "red=2", "small=1", "tiny=1",
                                      "Tiny=1", "vast=0", "wee=1"}));
  EXPECT_TRUE(data.SameInflectedGroup("BIG", "vast"));
  EXPECT_FALSE(data.SameInflectedGroup("big", "red"));
  ASSERT_NE(data.CustomInflectedGroupOf("wee"), nullptr);
  EXPECT_EQ(data.CustomInflectedGroupOf("wee")->front(), "small");
  // Homophone lines are not merged; "flower" stands in both groups.
  EXPECT_TRUE(data.SameHomophoneGroup("flour", "flower"));
  EXPECT_TRUE(data.SameHomophoneGroup("flowa", "flower"));
  EXPECT_FALSE(data.SameHomophoneGroup("flour", "flowa"));
}

TEST_F(OverusedLangData, SameGroupFindsAWordOfTwoGroupsInEither) {
  TOverusedWords_LangData data(9);
  FillFormLookup(data.InflectedLookup, {{"lay", "laid"}, {"lie", "lay", "lain"}});
  EXPECT_TRUE(SameGroup(data, "lay", "laid", data.InflectedLookup));
  EXPECT_TRUE(SameGroup(data, "LAY", "lain", data.InflectedLookup));
  EXPECT_TRUE(SameGroup(data, "lain", "Lay", data.InflectedLookup));
  EXPECT_FALSE(SameGroup(data, "laid", "lain", data.InflectedLookup));
  EXPECT_FALSE(SameGroup(data, "lay", "unknown", data.InflectedLookup));
  EXPECT_TRUE(EqualForLanguage(data, "Lay", "lAY"));
  EXPECT_FALSE(EqualForLanguage(data, "lay", "lays"));
  // The words of the word's first group only.
  std::vector<std::string> out{"x"};
  const std::vector<std::vector<std::string>> groups = {{"lay", "laid"}, {"lie", "lay", "lain"}};
  AddGroupWords(data, "Lay", out, data.InflectedLookup, groups);
  EXPECT_EQ(out, (std::vector<std::string>{"x", "lay", "laid"}));
  AddGroupWords(data, "none", out, data.InflectedLookup, groups);
  EXPECT_EQ(out.size(), 3u);
}

TEST_F(OverusedLangData, ObjectsComeFromTheStoredRecordsAndGoBackIntoThem) {
  TOptionsHolderData& holder = OptionsHolder().Data();
  TOverusedLangData english{9, {{{"big,large"}, {"ad,add"}, {"a,a", "x,y"}, {"very"}}}, {}};
  holder.OverusedLanguages.clear();
  holder.LangCustomData = BuildLangCustomData({english});
  holder.LangCustomDataParsed = false;
  ASSERT_FALSE(holder.LangCustomData.empty());

  TOverusedWords_LangData& en = GetOverusedWordsData(0x0809);
  EXPECT_EQ(&en, &GetOverusedWordsData(1033));
  EXPECT_EQ(en.Language, 9u);
  EXPECT_EQ(en.CustomInflected, (std::vector<std::vector<std::string>>{{"big", "large"}}));
  EXPECT_TRUE(en.SameHomophoneGroup("ad", "add"));
  ASSERT_EQ(en.IgnorePairs.GetCount(), 2);
  EXPECT_EQ(en.IgnorePairs.Strings(1), "x,y");
  ASSERT_EQ(en.Unwanted.GetCount(), 1);
  EXPECT_EQ(en.DefaultIgnorePairs.size(), 7u);
  // The stored block is released once unpacked; the built-in English lists are loaded.
  EXPECT_TRUE(holder.LangCustomData.empty());
  EXPECT_TRUE(holder.LangCustomDataParsed);
  EXPECT_TRUE(en.SameInflectedGroup("go", "went"));

  // A new language starts from its defaults and writes no record.
  TOverusedWords_LangData& de = GetOverusedWordsData(0x0407);
  EXPECT_EQ(de.IgnorePairs.GetCount(), 0);
  EXPECT_TRUE(de.InflectedGroups.empty());
  en.Unwanted.Add("really");
  // The holder's writers copy the lists into its records before the block is written.
  TSettingsStorage store;
  OptionsHolder().RunWriters(TSettingsWriterPoint::AfterAutocorrect, store);
  std::vector<TOverusedLangData> parsed;
  ASSERT_TRUE(ParseLangCustomData(BuildLangCustomData(holder.OverusedLanguages), parsed));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].LangId & 0x3FF, 9u);
  EXPECT_EQ(parsed[0].Lists[3], (std::vector<std::string>{"really", "very"}));

  // English back at its defaults writes no record either.
  en.CustomInflected.clear();
  en.CustomHomophones.clear();
  en.Unwanted.Clear();
  en.IgnorePairs.Clear();
  for (const std::string& pair : en.DefaultIgnorePairs) en.IgnorePairs.Add(pair);
  StoreOverusedWordsData();
  EXPECT_TRUE(BuildLangCustomData(holder.OverusedLanguages).empty());

  // After a restart of the data, a damaged stored block gives objects with the defaults.
  FreeOverusedWordsData();
  holder.OverusedLanguages.clear();
  holder.LangCustomData = {1, 2, 3};
  holder.LangCustomDataParsed = false;
  EXPECT_EQ(GetOverusedWordsData(1033).IgnorePairs.GetCount(), 7);
  EXPECT_TRUE(GetOverusedWordsData(1033).Unwanted.GetCount() == 0);
}

TEST_F(OverusedLangData, AnEmptiedIgnorePairsListStaysEmptyAfterASaveAndAFreshRead) {
  TOptionsHolderData& holder = OptionsHolder().Data();
  holder.OverusedLanguages.clear();
  holder.LangCustomData.clear();
  holder.LangCustomDataParsed = false;
  GetOverusedWordsData(1033).IgnorePairs.Clear();
  GetOverusedWordsData(0x0407);  // looked at, never changed
  StoreOverusedWordsData();
  const std::vector<uint8_t> block = BuildLangCustomData(holder.OverusedLanguages);
  ASSERT_FALSE(block.empty());

  // The next start: the stored bytes are read back raw and unpacked on first use.
  const auto restart = [&](const std::vector<uint8_t>& bytes) {
    FreeOverusedWordsData();
    holder.OverusedLanguages.clear();
    holder.LangCustomData = bytes;
    holder.LangCustomDataParsed = false;
  };
  restart(block);
  EXPECT_EQ(GetOverusedWordsData(1033).IgnorePairs.GetCount(), 0);
  // Saved again untouched, the record is kept: the third start still has no pairs.
  StoreOverusedWordsData();
  restart(BuildLangCustomData(holder.OverusedLanguages));
  EXPECT_EQ(GetOverusedWordsData(1033).IgnorePairs.GetCount(), 0);

  // A block parsed elsewhere first (the word-frequency pass) is written back with the record.
  std::vector<TOverusedLangData> parsed;
  ASSERT_TRUE(ParseLangCustomData(block, parsed));
  EXPECT_EQ(BuildLangCustomData(parsed), block);

  // Languages never touched keep their defaults.
  restart({});
  EXPECT_EQ(GetOverusedWordsData(1033).IgnorePairs.GetCount(), 7);
  StoreOverusedWordsData();
  EXPECT_TRUE(BuildLangCustomData(holder.OverusedLanguages).empty());
}

}  // namespace
}  // namespace qv
