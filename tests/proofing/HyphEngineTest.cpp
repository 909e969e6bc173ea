// The hyphenation engine: syllables, patterns, exception words, user patterns, the module
// file and the proofing answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/model/Proofing.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Settings.h"
#include "proofing/HyphBuild.h"
#include "proofing/HyphEngine.h"
#include "proofing/ProofingServices.h"

namespace qv {
namespace {

// Values kept in memory by full section path.
class THyphTestStore : public TSettingsStorage {
 public:
  std::map<std::string, std::map<std::string, std::string>> Sections;
  // The key prefix is put before the name here and in OpenSection, so Sections always holds full
  // paths. Opening a section creates nothing; it appears with its first written value, which lets
  // a test see that nothing was saved.
  bool SectionExists(const std::string& name) override { return Sections.count(KeyPrefix() + name) != 0; }
  void OpenSection(const std::string& name) override { current_ = KeyPrefix() + name; }
  // The two range arguments are ignored. The default serves for a missing section or a missing
  // value.
  int32_t ReadInteger(const std::string& name, int32_t, int32_t, int32_t def) override {
    auto s = Sections.find(current_);
    if (s == Sections.end() || !s->second.count(name)) return def;
    return std::stoi(s->second[name]);
  }
  std::string ReadString(const std::string& name, const std::string& def) override {
    auto s = Sections.find(current_);
    return s == Sections.end() || !s->second.count(name) ? def : s->second[name];
  }
  void WriteInteger(const std::string& name, int32_t value) override { Sections[current_][name] = std::to_string(value); }
  void WriteString(const std::string& name, const std::string& value) override { Sections[current_][name] = value; }

 private:
  std::string current_;
};

// Writes the number as four bytes, lowest first: 13 becomes 0D 00 00 00.
std::string HyphTestU32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// An inflated block written by hand: patterns, word text, the skipped field, masks.
std::string HandBlock(const std::string& patterns, const std::string& words, const std::string& masks) {
  // Both texts are preceded by their length in bytes. The masks have no length of their own and
  // run to the end of the block.
  return HyphTestU32(static_cast<uint32_t>(patterns.size())) + patterns + HyphTestU32(static_cast<uint32_t>(words.size())) +
         words + HyphTestU32(0xDEADBEEF) + masks;
}

std::vector<int32_t> HyphAt(const TLangHyphData& data, const std::string& word) {
  // The 99 would show up in the comparison if Hyphenate added to the list instead of replacing it.
  std::vector<int32_t> positions{99};
  data.Hyphenate(word, positions);
  return positions;
}

// Results come back in small letters, with hyphens at the syllable breaks.
TEST(HyphEngine, SplitsSyllablesByLanguage) {
  struct Case {
    const char* Word;
    int32_t Language;
    const char* Expected;
  } cases[] = {
      {"cat", 9, "cat"},                  // three letters: unchanged
      {"underline", 9, "un-der-line"},    // prefix table, then the rules on "line"
      {"Underline", 9, "un-der-line"},    // the prefix's own form, whatever the case
      {"under", 9, "un-der"},             // not longer than "under": "un" serves
      {"banana", 7, "ba-nana"},           // one consonant starts the syllable; no break before the last two
      {"nabnab", 7, "nab-nab"},           // a cluster splits after its first consonant
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSyllables(c.Word, c.Language), c.Expected) << c.Word;
}

// The answer is the position counted from 1, with 0 for no match. In .abc. the dot is character 1,
// so a?c is found at 2. An empty pattern and one longer than the text give 0.
TEST(HyphEngine, MatchPatternFindsTheFirstOccurrence) {
  struct Case {
    const char* Letters;
    const char* Text;
    int32_t Expected;
  } cases[] = {
      {"ab", "xabab", 2}, {"a?c", ".abc.", 2}, {"?b", ".b", 0},  // "?" never matches "."
      {"", "abc", 0},     {"abcd", "abc", 0},  {".ab", ".ab.", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchPattern(c.Letters, c.Text), c.Expected) << c.Letters << " in " << c.Text;
}

TEST(HyphEngine, PatternsActOnceAndEvenValuesMoveOrDropBreaks) {
  struct Case {
    const char* Pattern;
    const char* Word;
    std::vector<int32_t> Expected;
    // Cases that name no language use 7, where an even value may move a break; the one with 9
    // shows the different English rule.
    int32_t Language = 7;
  } cases[] = {
      {"", "nabnab", {3}},
      // "n" occurs twice; only its first occurrence (before letter 1) gets the 2, so the
      // break before the second "n" stays.
      {"2n", "nabnab", {3}},
      // An even value at the break, none right of it: the break moves one letter left.
      {"b2n", "nabnab", {2}},
      // English moves it left only onto a 3, 5, 7 or 9: dropped.
      {"b2n", "nabnab", {}, 9},
      // An even value everywhere near: dropped.
      {"2a2b2n", "nabnab", {}},
      {"", "cat", {}},
  };
  for (const Case& c : cases) {
    TLangHyphData data(c.Language);
    // Without patterns nabnab breaks as nab-nab, at 3. In b2n the 2 falls exactly there. In 2a2b2n
    // the 2s fall at 1, 2 and 3, so the place to the left is blocked too.
    ASSERT_TRUE(data.LoadBlock(HandBlock(std::string(c.Pattern) + "\r\n", "", "")));
    EXPECT_EQ(HyphAt(data, c.Word), c.Expected) << c.Pattern << " / " << c.Word << " / " << c.Language;
  }
}

TEST(HyphEngine, ExceptionWordsExpandPrefixesAndReadMasksByLength) {
  // hyphen (1 byte), hyping (count character 3: "hyp" + "ing"), wonderful (9 letters: 2
  // bytes), a 25-letter word (4 bytes), then "zebra" read after them.
  const std::string longWord = "abcdefghijklmnopqrstuvwxy";
  // A leading digit takes that many letters from the word before: 3ing after hyphen is hyp + ing =
  // hyping.
  const std::string words = "hyphen\r\n3ing\r\nwonderful\r\n" + longWord + "\r\nzebra\r\n";
  // Bit p of a mask allows a break after p letters: 0x48 is 0x40 + 0x08, bits 6 and 3, for
  // won-der-ful. The lengths are passed explicitly because some masks contain zero bytes.
  const std::string masks = std::string("\x04", 1) + std::string("\x08", 1) +       // hy-phen, hyp-ing
                            std::string("\x48\x00", 2) +                             // won-der-ful
                            std::string("\x04\x00\x00\x01", 4) +                     // bits 2 and 24
                            std::string("\x04", 1);                                  // ze-bra
  TLangHyphData data(9);
  ASSERT_TRUE(data.LoadBlock(HandBlock("", words, masks)));
  ASSERT_EQ(data.Words.size(), 5u);
  EXPECT_EQ(HyphAt(data, "hyphen"), (std::vector<int32_t>{2}));
  EXPECT_EQ(HyphAt(data, "Hyping"), (std::vector<int32_t>{3}));
  EXPECT_EQ(HyphAt(data, "wonderful"), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(HyphAt(data, longWord), (std::vector<int32_t>{2, 24}));
  // Masks follow each other without separators, so zebra is right only if each earlier mask was
  // read with its proper width: 1, 1, 2 and 4 bytes.
  EXPECT_EQ(HyphAt(data, "zebra"), (std::vector<int32_t>{2}));
}

TEST(HyphEngine, AnswersFollowNewModuleDataAndUserPatterns) {
  // Each answer is remembered by word; new module data, a damaged block and user patterns
  // set later still decide the next answer.
  TLangHyphData data(7);
  ASSERT_TRUE(data.LoadBlock(HandBlock("\r\n", "", "")));
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{3}));
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{3}));
  ASSERT_TRUE(data.LoadBlock(HandBlock("b2n\r\n", "", "")));
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{2}));
  ASSERT_TRUE(data.LoadBlock(HandBlock("2a2b2n\r\n", "", "")));
  EXPECT_TRUE(HyphAt(data, "nabnab").empty());
  // A listed word overrides the syllable rules: mask 0x10 is bit 4, so the break comes after four
  // letters instead of three.
  ASSERT_TRUE(data.LoadBlock(HandBlock("", "nabnab\r\n", std::string("\x10", 1))));
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{4}));
  // User patterns rank above the listed word, and taking them away brings its answer of 4 back.
  data.SetUserPatterns({"na-bnab"});
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{2}));
  data.SetUserPatterns({});
  EXPECT_EQ(HyphAt(data, "nabnab"), (std::vector<int32_t>{4}));
  // Four zero bytes are an empty pattern text and then nothing, so the word length is missing. The
  // failed load also drops the earlier data, and the word gets no breaks, not even by syllables.
  EXPECT_FALSE(data.LoadBlock(HyphTestU32(0)));
  EXPECT_TRUE(HyphAt(data, "nabnab").empty());
}

// The count character is read relative to the digit 0: 5 asks for five letters of the two in ab,
// and the minus sign lies three below 0, giving -3. Other cases announce more bytes than follow or
// supply one mask for two words.
TEST(HyphEngine, DamagedBlocksLeaveOnlyTheUserPatterns) {
  struct Case {
    const char* Name;
    std::string Block;
  } cases[] = {
      {"count beyond the previous word", HandBlock("", "ab\r\n5cd\r\n", std::string("\0\0", 2))},
      {"count below zero", HandBlock("", "ab\r\n-cd\r\n", std::string("\0\0", 2))},
      {"a mask missing", HandBlock("", "abc\r\ndef\r\n", std::string("\0", 1))},
      {"pattern text beyond the block", HyphTestU32(100) + "a1b"},
      {"no word length", HyphTestU32(0)},
  };
  for (const Case& c : cases) {
    TLangHyphData data(9);
    // Set before the load, so the test also shows that a failed load leaves the user patterns in
    // place.
    data.SetUserPatterns({"ta-ble"});
    EXPECT_FALSE(data.LoadBlock(c.Block)) << c.Name;
    EXPECT_FALSE(data.HasModuleData) << c.Name;
    // Words read before the damage was met, such as ab, must not stay behind either.
    EXPECT_TRUE(data.Words.empty() && data.Patterns().empty()) << c.Name;
    EXPECT_EQ(HyphAt(data, "table"), (std::vector<int32_t>{2})) << c.Name;
  }
}

TEST(HyphEngine, UserPatternsComeFirstAndWithoutHyphenSuppressBreaks) {
  TLangHyphData data(9);
  // The masks are bit 2 for table and bit 1 for zoo.
  ASSERT_TRUE(data.LoadBlock(HandBlock("", "table\r\nzoo\r\n", std::string("\x04\x02", 2))));
  EXPECT_EQ(HyphAt(data, "table"), (std::vector<int32_t>{2}));
  EXPECT_EQ(HyphAt(data, "zoo"), (std::vector<int32_t>{1}));  // short words only when listed
  data.SetUserPatterns({"table", "Com-bi-na-tion", "ab-c"});
  EXPECT_EQ(data.UserWords, (std::vector<std::string>{"abc", "Combination", "table"}));
  // UserWords is sorted without regard to case and has its hyphens removed. UserOrder gives each
  // sorted word's place in the list passed in: abc was 2, Combination 1 and table 0.
  EXPECT_EQ(data.UserOrder, (std::vector<int32_t>{2, 1, 0}));
  // The user's table has no hyphen, which forbids breaks and overrides the module's break at 2.
  EXPECT_EQ(HyphAt(data, "Table"), (std::vector<int32_t>{}));
  EXPECT_EQ(HyphAt(data, "combination"), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(HyphAt(data, "abc"), (std::vector<int32_t>{2}));
}

TEST(HyphEngine, InflateIsCappedAndRejectsDamage) {
  std::string out;
  const std::string good = BuildHyphModule({{9, {"a1b"}, {}}});
  // The first block starts after the signature; its size is in the directory.
  const uint32_t size = static_cast<uint8_t>(good[good.size() - 8]) | (static_cast<uint8_t>(good[good.size() - 7]) << 8);
  EXPECT_TRUE(InflateHyphBlock(reinterpret_cast<const uint8_t*>(good.data()) + 4, size, out));
  // Three bytes short, the compressed stream never reaches its end; the call fails and leaves the
  // output empty.
  EXPECT_FALSE(InflateHyphBlock(reinterpret_cast<const uint8_t*>(good.data()) + 4, size - 3, out));  // ends early
  EXPECT_TRUE(out.empty());
  const std::string garbage = "not zlib at all";
  EXPECT_FALSE(InflateHyphBlock(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), out));
}

class HyphManagerTest : public ::testing::Test {
 protected:
  // The message queue is shared by the whole program, so it is emptied before and after each test
  // to keep the counts exact.
  void SetUp() override { (void)TakeQueuedMessages(); }
  void TearDown() override { (void)TakeQueuedMessages(); }
  // The module is read in the constructor, before the two functions are set; the store is needed
  // later, when a language is loaded. Both functions refer to the fixture, so the manager must not
  // outlive it.
  std::unique_ptr<THyphManager> Open(const std::string& path) {
    auto m = std::make_unique<THyphManager>(path);
    m->ReadStore = [this]() -> TSettingsStorage& { return store; };
    m->CarryOverStoredLanguages = [this] { return carry; };
    return m;
  }
  test::TTestDir dir;
  THyphTestStore store;
  bool carry = false;
};

TEST_F(HyphManagerTest, ModuleWrittenByTheBuilderReadsBackIntoTheSameLists) {
  const std::string path = dir.Path("Hyphenation.dat");
  test::WriteFile(path, BuildHyphModule({{9, {"b2n", "2n"}, {"hy-phen", "hyp-ing", "won-der-ful"}},
                                         {7, {"a1b"}, {}}}));
  auto m = Open(path);
  ASSERT_TRUE(m->ModuleValid);
  ASSERT_EQ(m->Directory.size(), 2u);
  TLangHyphData& en = m->GetLangData(1033);
  EXPECT_EQ(&en, &m->GetLangData(2057));  // one block per primary language
  EXPECT_TRUE(en.HasModuleData);
  EXPECT_EQ(en.Patterns(), (std::vector<std::string>{"b2n", "2n"}));
  ASSERT_EQ(en.Words.size(), 3u);
  EXPECT_EQ(en.Words[1].Word, "hyping");
  EXPECT_EQ(HyphAt(en, "wonderful"), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(HyphAt(en, "hyping"), (std::vector<int32_t>{3}));
  EXPECT_TRUE(TakeQueuedMessages().empty());

  // 1036 is 0x040C, primary language 12, which the module doesn't contain. The caller still gets
  // an object, and one message is queued.
  TLangHyphData& fr = m->GetLangData(1036);  // no block: user patterns only, reported
  EXPECT_FALSE(fr.HasModuleData);
  const auto queued = TakeQueuedMessages();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].OptionalIndex, 27);
}

TEST_F(HyphManagerTest, MissingWrongAndDamagedModules) {
  {
    auto m = Open(dir.Path("none.dat"));
    EXPECT_FALSE(m->ModuleValid);
    const auto queued = TakeQueuedMessages();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].OptionalIndex, 26);
    m->GetLangData(9);
    EXPECT_TRUE(TakeQueuedMessages().empty());  // no "unsupported" without a module
  }
  const std::string good = BuildHyphModule({{9, {"a1b"}, {}}});
  // Each case breaks one check on the file's frame. 0xFFFFFFF4 would be -12 as a signed number,
  // still a multiple of 12, so a signed reading must not let it through. Four bytes can't hold
  // both a signature and a directory size.
  struct Case {
    const char* Name;
    std::string Bytes;
  } refused[] = {
      {"wrong signature", "\x01\x02\x03\x04" + good.substr(4)},
      {"directory size not a multiple of 12", good.substr(0, good.size() - 4) + HyphTestU32(13)},
      {"directory larger than the file", good.substr(0, good.size() - 4) + HyphTestU32(0xFFFFFFF4)},
      {"too short", "\xD2\xC3\x07\xAA"},
  };
  for (const Case& c : refused) {
    // Damaged modules are reported in a message box, unlike a missing one, which queues a message.
    // A new recorder for each case keeps the count at one.
    test::TMessageRecorder boxes;
    boxes.AnswerAlways(1);
    const std::string path = dir.Path("bad.dat");
    test::WriteFile(path, c.Bytes);
    auto m = Open(path);
    EXPECT_FALSE(m->ModuleValid) << c.Name;
    ASSERT_EQ(boxes.Calls.size(), 1u) << c.Name;
    EXPECT_NE(boxes.Calls[0].Text.find("re-install the hyphenation module"), std::string::npos) << c.Name;
  }
  // A block outside the file: the language keeps its user patterns; one error, once.
  std::string outside = good;
  outside[good.size() - 12] = '\x7F';  // the entry's offset
  const std::string path = dir.Path("outside.dat");
  test::WriteFile(path, outside);
  auto m = Open(path);
  // The directory itself is still sound, so the module counts as valid; the bad offset comes to
  // light when the language is asked for.
  ASSERT_TRUE(m->ModuleValid);
  EXPECT_FALSE(m->GetLangData(9).HasModuleData);
  const auto queued = TakeQueuedMessages();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Kind, mkError);
}

TEST_F(HyphManagerTest, UserPatternsLoadAndSaveUnderTheLanguageId) {
  store.SetKeyPrefix("Root\\");
  // Count is the number of stored values, not of patterns: the single value 0 holds two patterns
  // separated by two bars. They are sorted on loading.
  store.Sections["Root\\Hyphenation\\9"] = {{"Count", "1"}, {"0", "ta-ble||Com-bi-na-tion"}};
  auto m = Open(std::string());
  TLangHyphData& en = m->GetLangData(1033);
  EXPECT_EQ(en.UserPatterns, (std::vector<std::string>{"Com-bi-na-tion", "ta-ble"}));
  EXPECT_TRUE(en.HasData());

  THyphTestStore out;
  out.SetKeyPrefix("New\\");
  m->Save(out);
  EXPECT_TRUE(out.Sections.empty());  // nothing changed
  en.UserPatterns.push_back("zoo");
  // UserPatterns was changed directly, so the flag has to be set by hand; Save wrote nothing while
  // it was unset.
  en.UserPatternsChanged = true;
  m->Save(out);
  EXPECT_EQ(out.Sections["New\\Hyphenation\\9"]["0"], "Com-bi-na-tion||ta-ble||zoo");
  EXPECT_EQ(out.KeyPrefix(), "New\\");

  // Carried over into another store: every stored language, loaded or not.
  store.Sections["Root\\Hyphenation\\12"] = {{"Count", "1"}, {"0", "mai-son"}};
  carry = true;
  THyphTestStore other;
  m->Save(other);
  EXPECT_EQ(other.Sections["Hyphenation\\12"]["0"], "mai-son");
  // Language 9 is loaded and written from memory, including zoo, which the read store doesn't
  // have. Language 12 comes from the store.
  EXPECT_EQ(other.Sections["Hyphenation\\9"]["0"], "Com-bi-na-tion||ta-ble||zoo");
}

TEST_F(HyphManagerTest, ProofingAnswersThroughTheInterface) {
  const std::string path = dir.Path("Hyphenation.dat");
  test::WriteFile(path, BuildHyphModule({{9, {}, {"won-der-ful"}}}));
  SetHyphManager(Open(path));
  InstallProofing();
  EXPECT_TRUE(Proofing().HasHyphenationData(1033));
  EXPECT_FALSE(Proofing().HasHyphenationData(1031));
  std::vector<int32_t> positions;
  Proofing().Hyphenate(1033, "Wonderful", positions);
  EXPECT_EQ(positions, (std::vector<int32_t>{3, 6}));
  UninstallProofing();
  // The manager's functions point into this fixture, so the global one is freed before the test
  // ends.
  FreeHyphManager();
}

// The first line names the character set, and an unknown one is refused with an error text.
// Settings, comments and the pattern with a slash are left out, and reading stops at NEXTLEVEL, so
// z1z is absent.
TEST(HyphBuild, ReadsTheFirstLevelOfAPatternFile) {
  const std::string dic =
      "ISO8859-1\n% a comment\nLEFTHYPHENMIN 2\n.ab1c\n2b\xE9\n  x1y % trailing\nc1k/k=k\nNEXTLEVEL\nz1z\n";
  std::vector<std::string> patterns;
  std::string error;
  ASSERT_TRUE(ReadHyphDicPatterns(dic, 1252, patterns, error));
  EXPECT_EQ(patterns, (std::vector<std::string>{".ab1c", "2b\xE9", "x1y"}));
  EXPECT_FALSE(ReadHyphDicPatterns("KOI8-X\na1b\n", 1252, patterns, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Each argument is put in single quotes for the shell, so a path must not contain one itself. The
// tool's error output is discarded; 0 means success.
int RunHyphTool(const std::vector<std::string>& args) {
  std::string command = QV_MKHYPH;
  for (const std::string& a : args) command += " '" + a + "'";
  return std::system((command + " 2>/dev/null").c_str());
}

TEST_F(HyphManagerTest, ToolConvertsPatternFilesAndWordLists) {
  const std::string words = dir.Path("words");
  std::filesystem::create_directories(words);
  // en_GB comes first but en_US is the default sublanguage; de has an ISO8859-1 file.
  test::WriteFile(dir.Path("hyph_en_GB.dic"), "UTF-8\nz1z\n");
  test::WriteFile(dir.Path("hyph_en_US.dic"), "UTF-8\n% comment\nLEFTHYPHENMIN 2\n2n\nb2n\nNEXTLEVEL\nq1q\n");
  // The literal is split because 1 and b are hex digits and would be read as part of the escape.
  test::WriteFile(dir.Path("hyph_de_DE.dic"), "ISO8859-1\n\xFC" "1b\n");
  test::WriteFile(words + "/en.txt", "won-der-ful\r\n\r\nhy-phen\n");
  // The two accented letters take two bytes each in UTF-8 but one in 1252, so the break is found
  // after three bytes, gr and one more.
  test::WriteFile(words + "/de.txt", "gr\xC3\xBC-\xC3\x9F" "e\n");  // UTF-8, written in 1252
  const std::string out = dir.Path("Hyphenation.dat");
  ASSERT_EQ(RunHyphTool({out, words, dir.Path("hyph_en_GB.dic"), dir.Path("hyph_en_US.dic"),
                         dir.Path("hyph_de_DE.dic")}),
            0);
  auto m = Open(out);
  ASSERT_TRUE(m->ModuleValid);
  // Three pattern files give two entries, as both English files belong to language 9; z1z from
  // en_GB is not among its patterns.
  EXPECT_EQ(m->Directory.size(), 2u);
  TLangHyphData& en = m->GetLangData(1033);
  EXPECT_EQ(en.Patterns(), (std::vector<std::string>{"2n", "b2n"}));
  EXPECT_EQ(HyphAt(en, "wonderful"), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(HyphAt(en, "hyphen"), (std::vector<int32_t>{2}));
  TLangHyphData& de = m->GetLangData(1031);
  EXPECT_EQ(de.Patterns(), (std::vector<std::string>{"\xFC" "1b"}));
  EXPECT_EQ(HyphAt(de, "gr\xFC\xDF" "e"), (std::vector<int32_t>{3}));
  EXPECT_TRUE(TakeQueuedMessages().empty());
}

// The patterns of the installed English hyphenation package, converted by the tool.
TEST_F(HyphManagerTest, InstalledEnglishPatternsFollowTheSyllableRules) {
  const std::string dic = "/usr/share/hyphen/hyph_en_US.dic";
  // The package may not be installed on the machine; the test is then skipped instead of failing.
  if (!std::filesystem::exists(dic)) GTEST_SKIP() << "no " << dic;
  const std::string out = dir.Path("Hyphenation.dat");
  // The word folder doesn't exist, and the tool is expected to succeed with patterns alone.
  ASSERT_EQ(RunHyphTool({out, dir.Path("none"), dic}), 0);
  auto m = Open(out);
  TLangHyphData& en = m->GetLangData(1033);
  EXPECT_GT(en.Patterns().size(), 1000u);
  std::vector<int32_t> positions;
  en.Hyphenate("underline", positions);
  ASSERT_GE(positions.size(), 2u);
  EXPECT_EQ(positions[0], 2);  // un-der-...
  EXPECT_EQ(positions[1], 5);
  for (const char* word : {"cat", "the", "a"}) {
    en.Hyphenate(word, positions);
    EXPECT_TRUE(positions.empty()) << word;
  }
  en.Hyphenate("hyphenation", positions);
  // The word has 11 letters, so a break may come after 1 to 10 of them, never at either end.
  for (int32_t p : positions) EXPECT_TRUE(p >= 1 && p < 11) << p;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Every hostile module is refused or read as damaged, and hyphenation still answers.
TEST_F(HyphManagerTest, HostileModulesGiveUserPatternsOnly) {
  test::TMessageRecorder boxes;
  boxes.AnswerAlways(1);
  const std::filesystem::path folder = std::filesystem::path(QV_FIXTURES) / "hostile" / "hyphenation_dat";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    // Written anew for each file, so the user pattern is there to prove that hyphenation still
    // answers after the module is rejected.
    store.Sections["Hyphenation\\9"] = {{"Count", "1"}, {"0", "ta-ble"}};
    auto m = Open(entry.path().string());
    TLangHyphData& en = m->GetLangData(9);
    EXPECT_FALSE(en.HasModuleData) << entry.path();
    EXPECT_EQ(HyphAt(en, "table"), (std::vector<int32_t>{2})) << entry.path();
    EXPECT_LE(TakeQueuedMessages().size(), 1u) << entry.path();
  }
  // Without this, an empty folder would let the test pass unchecked.
  EXPECT_GE(files, 7);
}

}  // namespace
}  // namespace qv
