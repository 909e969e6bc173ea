// AutoCorrect language data: built-in lists, the user's changes in the settings, pairs,
// ordinals and ligatures.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/CodePages.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Settings.h"
#include "foundation/TextUtils.h"
#include "proofing/Autocorrect.h"

namespace qv {
namespace {

// Test words are written in UTF-8; the data is 8-bit in code page 1252.
std::string AnsiFromUtf8Ordinal(const char* s) { return WideToAnsiInCodePage(Utf8ToWide(s), 1252); }

// A byte from 0x0E to 0x1F at the start of a part stands for its value less 0x0D characters, taken
// from the same part of the line before: 0x0F gives 15 - 13 = 2, so after approx. the packed r.
// becomes ap + r. = apr. Some literals are split because a hex escape would otherwise swallow a
// following b or c as more digits.
TEST(WordListPacking, PartsReuseTheSamePartOfTheLineBefore) {
  struct TCase {
    const char* name;
    std::vector<std::string> packed;
    std::vector<std::string> unpacked;
  } cases[] = {
      {"0x0F reuses two characters", {"approx.", "\x0Fr."}, {"approx.", "apr."}},
      {"0x0E reuses exactly one", {"approx.", "\x0E" "bc"}, {"approx.", "abc"}},
      {"0x1F reuses eighteen", {"abcdefghijklmnopqrstuvwxyz", "\x1F!"}, {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqr!"}},
      {"text and replacement separately", {"teh\tthe", "\x0Fn\t\x0Fn"}, {"teh\tthe", "ten\tthn"}},
      {"the first line is never unpacked", {"\x0F" "ab"}, {"\x0F" "ab"}},
      {"a byte outside the range is text", {"abc", "\x0D" "x", "\x20y"}, {"abc", "\x0D" "x", " y"}},
      {"a count beyond the previous part reuses what there is", {"ab", "\x1Fz"}, {"ab", "abz"}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.name);
    UnpackPairListPrefixes(c.packed);
    EXPECT_EQ(c.packed, c.unpacked);
  }
  // In a comma list the previous word counts, also across a line end: al + so from alpha gives
  // also, and the second line takes be from beta, the last word of the first line, for better.
  std::vector<std::string> commas = {"alpha,\x0Fso,beta", "\x0Ftter"};
  UnpackCommaListPrefixes(commas);
  EXPECT_EQ(commas, (std::vector<std::string>{"alpha,also,beta", "better"}));
}

// Every built-in list, as the resource compiler packed it, unpacks to its text file.
TEST(WordListPacking, BuiltInListsUnpackToTheirTextFiles) {
  const std::string folder = std::string(QV_DATA) + "/TXT";
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  int checked = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || file[0] == '.') continue;
    const std::string ext = file.substr(dot);
    SCOPED_TRACE(file);
    std::vector<std::string> lines;
    // The resource is found by the file name without its extension. The extension only tells how
    // the lines are packed: .commas by the previous word, .lines not at all, anything else by
    // tab-separated parts.
    LoadTxtResourceList(lines, file.substr(0, dot));
    if (ext == ".commas")
      UnpackCommaListPrefixes(lines);
    else if (ext != ".lines")
      UnpackPairListPrefixes(lines);
    std::ifstream in(folder + "/" + file, std::ios::binary);
    std::string source;
    std::vector<std::string> expected;
    while (std::getline(in, source))
      if (!source.empty()) expected.push_back(source);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Without a tab find returns npos and substr takes the whole line, so single words and pairs
      // go through the same text comparison.
      const size_t tab = expected[i].find('\t');
      const std::u16string wantText = Utf8ToWide(expected[i].substr(0, tab));
      const size_t gotTab = lines[i].find('\t');
      EXPECT_EQ(AnsiToWideInCodePage(lines[i].substr(0, gotTab), 1252), wantText) << i;
      if (tab == std::string::npos) continue;
      // The encoded replacement starts with the four characters ^_#U, which substr(4) steps over
      // to reach the hex digits.
      const std::string raw = EncodePairLine(lines[i], 1252).substr(gotTab + 1);
      EXPECT_EQ(HexTextToWide(raw.substr(4)), Utf8ToWide(expected[i].substr(tab + 1))) << i;
    }
    ++checked;
  }
  closedir(dir);
  // Guards against an empty or wrong folder, where the loop would compare nothing and the test
  // would still pass.
  EXPECT_GE(checked, 16);
}

// Gives each test its own directory for the settings file and an unfilled store, from which
// options come out with the built-in data. Writers and readers share one path, so a writer is
// closed before a reader opens the file.
class AutocorrectData : public ::testing::Test {
 protected:
  std::string IniPath() const { return dir_.Path("settings.ini"); }
  test::TTestDir dir_;
  TSettingsStorage empty_;
};

TEST_F(AutocorrectData, LanguageWithoutResourcesGetsTheDefaultPairsOnly) {
  TAutocorrectLangOptions czech(5, empty_);
  ASSERT_EQ(czech.PairCount(), 8);
  EXPECT_EQ(czech.CapSentExceptions.GetCount(), 0);
  EXPECT_EQ(czech.OtherExceptions.GetCount(), 0);
  EXPECT_EQ(czech.Ordinals.GetCount(), 0);
  EXPECT_TRUE(czech.OrdinalsStored);
  const int32_t dots = czech.FindPair("...");
  ASSERT_GE(dots, 0);
  EXPECT_EQ(czech.GetPair(dots).Replacement, u"\u2026");
  // The raw form is ^_#U and then the UTF-16 units in hex, low byte first: U+2026 is the bytes 26
  // 20, hence 2620.
  EXPECT_EQ(czech.GetPair(dots).RawReplacement, "^_#U2620");

  TAutocorrectLangOptions english(1033, empty_);
  // A full language id is reduced to its primary language, the low ten bits: 1033 is 0x0409, which
  // leaves 9.
  EXPECT_EQ(english.Language, 9);
  EXPECT_GE(english.PairCount(), 80);
  EXPECT_FALSE(english.OrdinalsStored);
  EXPECT_EQ(english.Ordinals.GetCount(), 13);
  int32_t index = 0;
  EXPECT_TRUE(english.CapSentExceptions.Find("approx.", index));
  EXPECT_TRUE(english.OtherExceptions.Find("GHz", index));
  const TReplaceTextPair m3 = english.GetPair(english.FindPair("m3"));
  EXPECT_EQ(m3.Replacement, u"m^^3");
  EXPECT_EQ(english.GetPair(english.FindPair("dont")).Replacement, u"don't");
}

TEST_F(AutocorrectData, RemovedBuiltInPairsAreStoredAndReAddingStoresNothing) {
  TAutocorrectLangOptions english(9, empty_);
  const int32_t teh = english.FindPair("teh");
  ASSERT_GE(teh, 0);
  const std::string item = english.ReplacePairs.Strings(teh);
  english.ReplacePairs.Delete(teh);
  english.SetPair("brb", u"be right back");
  {
    TIniFile ini(IniPath(), TIniFile::kWrite);
    // Save writes differences from the built-in list: a missing built-in pair goes to RplcTxt_Rmv
    // as its whole line, a new pair to RplcTxt. Untouched pairs appear in neither.
    english.Save(ini);
    ini.Close();
  }
  {
    TIniFile ini(IniPath(), TIniFile::kRead);
    // The default ? tells a missing value from an empty one, which matters at the end of the test,
    // where both values are expected to be empty.
    EXPECT_EQ(ini.ReadLongString("Autocorrect\\9\\RplcTxt_Rmv", "?"), item);
    EXPECT_EQ(ini.ReadLongString("Autocorrect\\9\\RplcTxt", "?"), "brb\t^_#U" + WideToHexText(u"be right back"));
    TAutocorrectLangOptions again(9, ini);
    EXPECT_EQ(again.FindPair("teh"), -1);
    EXPECT_GE(again.FindPair("brb"), 0);
    EXPECT_EQ(again.PairCount(), english.PairCount());
  }
  // With the built-in replacement back and brb gone, the list equals the built-in one again, so
  // the second save also has to clear what the first one wrote.
  english.SetPair("teh", u"the");
  english.ReplacePairs.Delete(english.FindPair("brb"));
  {
    TIniFile ini(IniPath(), TIniFile::kWrite);
    english.Save(ini);
    ini.Close();
  }
  TIniFile ini(IniPath(), TIniFile::kRead);
  EXPECT_EQ(ini.ReadLongString("Autocorrect\\9\\RplcTxt_Rmv", "?"), "");
  EXPECT_EQ(ini.ReadLongString("Autocorrect\\9\\RplcTxt", "?"), "");
}

TEST_F(AutocorrectData, SettingsRoundTripThroughAnIniFile) {
  TAutocorrectLangOptions french(12, empty_);
  EXPECT_EQ(french.FlagWord, 0x7FFFFFFDu);
  EXPECT_EQ(french.Quotes, 1);
  EXPECT_EQ(french.FlagRecord, 0);
  EXPECT_EQ(TAutocorrectLangOptions(10).FlagRecord, 1);
  EXPECT_EQ(TAutocorrectLangOptions(7).Quotes, 2);
  EXPECT_EQ(TAutocorrectLangOptions(7).FlagRecord, -1);
  // FlagWord and Quotes leave their defaults here, so a value lost on the way would come back as
  // 0x7FFFFFFD or 1.
  french.FlagWord = 0x1234;
  french.Quotes = 3;
  french.AllowQuotes = false;
  french.TwoSentSpcs = false;
  french.NonbrSpcs = false;
  french.SepL['$'] = 1;
  french.SepL['#'] = 0;
  french.SepR[14] = 1;  // the em dash
  french.CapSentExceptions.Add("bd.");
  french.OtherExceptions.Delete(0);
  french.SetPair("stp", u"s'il te pla\u00EEt");
  {
    TIniFile ini(IniPath(), TIniFile::kWrite);
    french.Save(ini);
    ini.Close();
  }
  TIniFile ini(IniPath(), TIniFile::kRead);
  TAutocorrectLangOptions loaded(12, ini);
  EXPECT_EQ(loaded.FlagWord, 0x1234u);
  EXPECT_EQ(loaded.Quotes, 3);
  EXPECT_FALSE(loaded.AllowQuotes);
  EXPECT_FALSE(loaded.TwoSentSpcs);
  EXPECT_FALSE(loaded.NonbrSpcs);
  EXPECT_EQ(loaded.SepL, french.SepL);
  EXPECT_EQ(loaded.SepR, french.SepR);
  EXPECT_EQ(loaded.CapSentExceptions.GetText(), french.CapSentExceptions.GetText());
  EXPECT_EQ(loaded.OtherExceptions.GetText(), french.OtherExceptions.GetText());
  EXPECT_EQ(loaded.ReplacePairs.GetText(), french.ReplacePairs.GetText());
  EXPECT_EQ(loaded.GetPair(loaded.FindPair("stp")).Replacement, u"s'il te pla\u00EEt");
  // The ordinals were not touched, so Save must not write a section for them.
  EXPECT_FALSE(ini.SectionExists("Autocorrect\\12\\Ordinals"));
}

TEST_F(AutocorrectData, StoredSpacingTablesKeepThePositionCodesFromTheDefaults) {
  {
    TIniFile ini(IniPath(), TIniFile::kWrite);
    ini.OpenSection("Autocorrect\\9");
    // An empty stored value still counts as stored: it clears the entries of SepL above the space,
    // while slots 0 to 32 keep their defaults.
    ini.WriteString("SepL", "");
    ini.WriteString("SepR", "!a\x97");  // a letter is no separator and is dropped
    ini.Close();
  }
  TIniFile ini(IniPath(), TIniFile::kRead);
  TAutocorrectLangOptions english(9, ini);
  // The empty braces zero the table, so the expected value beyond slot 32 is 0 throughout.
  TCharTable positions{};
  for (int c = 0; c <= 32; ++c) positions[c] = DefaultSepL(9)[c];
  EXPECT_EQ(english.SepL, positions);
  EXPECT_TRUE(english.SepL[2] && english.SepL[13] && english.SepL[20] && english.SepL[' ']);
  EXPECT_EQ(english.SepL['('], 0);
  EXPECT_EQ(english.SepR['!'], 1);
  EXPECT_EQ(english.SepR['a'], 0);
  // Byte 0x97 is the em dash in code page 1252 and ends up under position code 14. Code 17 was not
  // in the stored text and comes from the defaults.
  EXPECT_EQ(english.SepR[14], 1);
  EXPECT_EQ(english.SepR[17], 1);
  EXPECT_EQ(english.SepR[')'], 0);
}

TEST_F(AutocorrectData, FindPairPrefersTheExactCaseAndSetPairReplaces) {
  TAutocorrectLangOptions data(5);
  for (const char* line : {"abc\t^_#U7800", "ABC\t^_#U5800", "abd\t^_#U7900", "zz\t^_#U7A00"})
    data.ReplacePairs.Add(line);
  // The lines went straight into ReplacePairs, past SetPair, so the letter index and LongestText
  // have to be built by hand before they are used.
  data.BuildPairIndex();
  for (const char* text : {"abc", "ABC"}) {
    SCOPED_TRACE(text);
    const int32_t index = data.FindPair(text);
    ASSERT_GE(index, 0);
    EXPECT_EQ(data.GetPair(index).Text, text);
  }
  EXPECT_EQ(data.GetPair(data.FindPair("Abc")).Text.size(), 3u);
  EXPECT_EQ(data.FindPair("ab"), -1);
  // The order ignores case: abc and ABC share places 0 and 1, abd is 2 and zz 3. The index is kept
  // under the small letter, so a covers 0 to 2 and A has no entry.
  EXPECT_EQ(data.FirstIndex['a'], 0);
  EXPECT_EQ(data.LastIndex['a'], 2);
  EXPECT_EQ(data.FirstIndex['A'], kNoPairIndex);
  EXPECT_EQ(data.LongestText, 3);
  data.SetPair("zz", u"\u20AC");
  EXPECT_EQ(data.PairCount(), 4);
  EXPECT_EQ(data.ReplacePairs.Strings(data.FindPair("zz")), "zz\t^_#UAC20");
  data.SetPair("longer", u"x");
  EXPECT_EQ(data.LongestText, 6);
}

// A suffix has to fit its number: 11 and 111 take th, 21 takes st but not th. Roman numbers are
// read too, so XXIst is 21 with its suffix after three letters. Length 0 means no ordinal.
TEST(AutocorrectOrdinals, SuffixesOfEnglishAndFrenchOrdinals) {
  TSettingsStorage empty;
  TAutocorrectLangOptions english(9, empty);
  TAutocorrectLangOptions french(12, empty);
  struct TCase {
    TAutocorrectLangOptions* data;
    const char* word;
    int32_t start;
    int32_t length;
  } cases[] = {
      {&english, "21st", 2, 2}, {&english, "11th", 2, 2}, {&english, "111th", 3, 2}, {&english, "21th", 0, 0},
      {&english, "3rd", 1, 2},  {&english, "1ST", 1, 2},  {&english, "XXIst", 3, 2}, {&english, "first", 0, 0},
      {&english, "IIIrd", 3, 2}, {&english, "XXXIst", 0, 0}, {&french, "IIe", 2, 1}, {&french, "les", 0, 0},
      {&french, "2ème", 1, 3},  {&french, "1er", 1, 2},   {&french, "21e", 2, 1},  {&french, "2E", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.word);
    // Start and Length count bytes of the 1252 text, where an accented e is one byte: the suffix
    // of the French 2ème has length 3, in UTF-8 it would be 4.
    const TTextRange range = FindOrdinalSuffix(*c.data, AnsiFromUtf8Ordinal(c.word));
    EXPECT_EQ(range.Length, c.length);
    if (c.length) {
      EXPECT_EQ(range.Start, c.start);
    }
  }
  EXPECT_TRUE(english.OrdinalsSorted);
  // Sorted as text, not by number: 11th comes before 1st because the digit 1 is below the letter
  // s.
  EXPECT_EQ(english.Ordinals.Strings(0), "11th");
  TAutocorrectLangOptions czech(5, empty);
  EXPECT_EQ(FindOrdinalSuffix(czech, "1.").Length, 0);

  const TLeadingNumber roman = SplitLeadingNumber("XIVe", true);
  EXPECT_TRUE(roman.Ok && roman.IsRoman);
  EXPECT_EQ(roman.Number, "14");
  EXPECT_EQ(roman.Rest, "e");
  EXPECT_FALSE(SplitLeadingNumber("42", false).Ok);
  EXPECT_EQ(SplitLeadingNumber("42nd", false).Number, "42");
}

TEST(AutocorrectLigatures, ExpandAndRestore) {
  struct TExpand {
    std::u16string in, out;
  } expands[] = {{u"\u00E6rial", u"aerial"},
                 {u"Encyclop\u00E6dia", u"Encyclopaedia"},
                 {u"\u0152uvre", u"Oeuvre"},
                 {u"\u0152UVRE", u"OEUVRE"},
                 {u"c\u0153ur", u"coeur"}};
  for (TExpand& e : expands) {
    // The letter after a capital ligature decides the case of its second letter: Oeuvre before a
    // small u, OEUVRE before a capital one. The text changes in place, and the result tells
    // whether anything was replaced.
    EXPECT_TRUE(ExpandLigatures(e.in));
    EXPECT_EQ(e.in, e.out);
  }
  std::u16string plain = u"plain";
  EXPECT_FALSE(ExpandLigatures(plain));

  TAutocorrectLangOptions french(12);
  TAutocorrectLangOptions english(9);
  // French joins oe but leaves the ae of reggae, while English joins ae. Some French words, such
  // as moelle and Coefficient, keep their two letters.
  struct TRestore {
    const TAutocorrectLangOptions* data;
    std::u16string in, out;
  } restores[] = {
      {&french, u"moelle", u"moelle"},          {&french, u"coeur", u"c\u0153ur"},
      {&french, u"OEUVRE", u"\u0152UVRE"},      {&french, u"reggae", u"reggae"},
      {&french, u"Coefficient", u"Coefficient"}, {&french, u"loess", u"l\u0153ss"},
      {&french, u"coeur\tsoeur", u"c\u0153ur\ts\u0153ur"}, {&english, u"aerial", u"\u00E6rial"},
      {&english, u"Aeon", u"\u00C6on"},         {&english, u"reggae", u"regg\u00E6"},
  };
  for (const TRestore& r : restores) {
    SCOPED_TRACE(std::string(r.in.begin(), r.in.end()));
    EXPECT_EQ(RestoreLigatures(*r.data, r.in), r.out);
  }
  french.FlagWord &= ~kLigatureFlag;
  EXPECT_EQ(RestoreLigatures(french, u"coeur"), u"coeur");
}

TEST(AutocorrectQuotes, OpeningAndClosingByStyle) {
  TAutocorrectLangOptions data(9);
  struct TCase {
    uint8_t style;
    uint8_t c;
    bool opening, closing;
  } cases[] = {
      {0, 0x84, true, false}, {0, 0x93, true, false}, {2, 0x93, false, true}, {0, 0xAB, true, false},
      {0, 0xBB, false, true}, {3, 0xBB, true, false}, {3, 0xAB, false, true}, {1, 0x94, false, true},
  };
  for (const TCase& c : cases) {
    // The answer depends on the style held in the data. Byte 0x93, the left double quote, opens in
    // style 0 but closes in style 2, and the angle quotes 0xAB and 0xBB swap roles in style 3.
    data.Quotes = c.style;
    EXPECT_EQ(IsOpeningQuoteChar(data, c.c), c.opening) << int(c.style) << " " << int(c.c);
    EXPECT_EQ(IsClosingQuoteChar(data, c.c), c.closing) << int(c.style) << " " << int(c.c);
  }
  EXPECT_TRUE(IsOpeningQuoteOrBracket(data, '['));
  EXPECT_TRUE(IsClosingQuoteOrBracket(data, '}'));
}

TEST_F(AutocorrectData, ManagerSharesALanguageAndCarriesStoredLanguagesOver) {
  {
    TIniFile ini(IniPath(), TIniFile::kWrite);
    ini.OpenSection("Autocorrect\\7");
    ini.WriteInteger("Quotes", 3);
    ini.Close();
  }
  TIniFile read(IniPath(), TIniFile::kRead);
  TAutocorrectManager manager;
  manager.ReadStore = [&]() -> TSettingsStorage& { return read; };
  bool carry = false;
  manager.CarryOverStoredLanguages = [&] { return carry; };
  EXPECT_EQ(&manager.GetLangOptions(1033), &manager.GetLangOptions(2057));
  EXPECT_EQ(manager.LoadedCount(), 1);
  TIniFile out1(dir_.Path("a.ini"), TIniFile::kWrite);
  manager.Save(out1);
  EXPECT_EQ(manager.LoadedCount(), 1);
  carry = true;
  TIniFile out2(dir_.Path("b.ini"), TIniFile::kWrite);
  // With carrying over on, Save also loads a language that so far exists just in the read store,
  // here 7, so its settings reach the new file. The first save, without it, left the count at 1.
  manager.Save(out2);
  EXPECT_EQ(manager.LoadedCount(), 2);
  ASSERT_NE(manager.FindLoaded(7), nullptr);
  EXPECT_EQ(manager.FindLoaded(7)->Quotes, 3);
  out2.Close();
  TIniFile back(dir_.Path("b.ini"), TIniFile::kRead);
  back.OpenSection("Autocorrect\\7");
  EXPECT_EQ(back.ReadInteger("Quotes", 0, 3, 0), 3);
}

}  // namespace
}  // namespace qv
