#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocBuilder.h"
#include "document/editing/Search.h"
#include "foundation/ICommandManager.h"
#include "document/editing/TextInput.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Locales.h"

namespace qv::test {
namespace {

bool Compile(std::u16string_view text, uint8_t options = foWildcards, bool replace = false) {
  PatternState().Options = options;
  int32_t position = 1;
  return CompilePattern(replace ? ReplaceRoot() : FindRoot(), text, position,
                        (options & foWildcards) != 0, replace, false);
}

std::string Error() { return PatternState().ErrorText; }

// ---- The compiler ----

struct TRefusal {
  const char16_t* Pattern;
  bool Replace;
  const char* Message;  // "" = a silent refusal; nullptr: compiled as the find pattern
};

TEST(PatternCompiler, RefusalsGiveTheirMessages) {
  const TRefusal cases[] = {
      {u"a{ 3 , 5 }", false, "Missing closing bracket \"}\"."},
      {u"a{,5}", false, "\"{,5}\" is not allowed."},
      {u"a{0}", false, "\"{0}\" is not allowed."},
      {u"a{0,0}", false, "\"{0,0}\" is not allowed."},
      {u"a{5,3}", false, "\"{5,3}\" is not allowed."},
      {u"a{3", false, "Missing closing bracket \"}\"."},
      {u"{3}", false, "\"{\" must be preceded by a character."},
      {u"@", false, "\"@\" must be preceded by a character."},
      {u"a|@", false, "\"|@\" is not allowed."},
      {u"a|{2}", false, "\"|{\" is not allowed."},
      {u"(a*){2,3}", false, ""},
      {u"(a*){2,}", false, ""},
      {u"(b{0,1})@", false, ""},
      {u"()", false, ""},
      {u"<>", false, "\"<>\" is not allowed."},
      {u"a>>", false, "\"<>\" is not allowed."},
      {u"a><", false, "\"><\" is not allowed."},
      {u"<<<<a", false, "\"<<<<\" is not allowed."},
      {u"<", false, ""},
      {u"[z-a]", false, "\"[...z-a...\" is not allowed."},
      {u"[-a]", false, "\"[-\" is not allowed."},
      {u"[a--b]", false, "\"[...--\" is not allowed."},
      {u"[^t-z]", false, "\"[^...-\" is not allowed."},
      {u"[a-]", false, "\"...-]\" is not allowed."},
      {u"[ab", false, "Missing closing bracket \"]\"."},
      {u"[", false, "Missing closing bracket \"]\"."},
      {u"[]", false, "\"[]\" is not allowed."},
      {u"[^?]", false, "\"[...^?...]\" is not allowed."},
      {u"(a(b))", false, "\"(...(...)...)\" is not allowed."},
      {u"(ab", false, "Missing closing bracket \")\"."},
      {u"a)", false, "Closing bracket \")\" with no opening bracket."},
      {u"a]", false, "Closing bracket \"]\" with no opening bracket."},
      {u"a}", false, "Closing bracket \"}\" with no opening bracket."},
      {u"(a|b)", false, "\"(...|...)\" is not allowed."},
      {u"a||b", false, "\"||\" is not allowed."},
      {u"a|b|c|d", false, "\"...|...|...|...\" is not allowed."},
      {u"a\\", false, "\"\\\" must be followed by a character."},
      {u"(a)\\2", false, "\"\\2\" is not a valid group number."},
      {u"\\0", false, "\"\\0\" is not a valid group number."},
      {u"^", false, "\"^\" must be followed by a character to form a valid special character."},
      {u"^c", false, "\"^c\" is not allowed."},
      {u"^P", false, "\"^P\" is not allowed."},
      {u"^u5", false, "\"^u5\" is not allowed."},
      {u"^u70000", false, "\"^u70000\" is not allowed."},
      {u"^&", false, "\"^&\" is not allowed."},
      {u"a\x01", false, ""},
      {u"(a)(b)", false, nullptr},  // the find pattern of the replace patterns below
      {u"^&\\1", true, "\"^&...\\n\" is not allowed."},
      {u"^b", true, "\"^b\" is not allowed."},
      {u"^1", true, "\"^1\" is not allowed."},
      {u"\\3", true, "\"\\3\" is not a valid group number."},
  };
  for (const TRefusal& c : cases) {
    if (!c.Message) {
      ASSERT_TRUE(Compile(c.Pattern));
      continue;
    }
    PatternState().ErrorText = "stale";
    int32_t position = 1;
    PatternState().Options = foWildcards;
    const bool ok = CompilePattern(c.Replace ? ReplaceRoot() : FindRoot(), c.Pattern, position,
                                   true, c.Replace, false);
    EXPECT_FALSE(ok) << std::string(c.Pattern, c.Pattern + std::char_traits<char16_t>::length(c.Pattern));
    EXPECT_EQ(Error(), c.Message)
        << std::string(c.Pattern, c.Pattern + std::char_traits<char16_t>::length(c.Pattern));
  }
}

TEST(PatternCompiler, RepetitionRanges) {
  struct TCase {
    const char16_t* Pattern;
    int32_t Min, Max;
    uint8_t Backtracking;
  };
  const TCase cases[] = {
      {u"a{3}", 3, 3, 1},         {u"a{3,}", 3, kUnboundedRepeat, 1}, {u"a{3,5}", 3, 5, 1},
      {u"a{3-5}", 3, 5, 1},       {u"a{3:5}", 3, 5, 1},              {u"a{3;5}", 3, 5, 1},
      {u"a{ 3 , 5}", 3, 5, 1},    {u"a@", 1, kUnboundedRepeat, 0},   {u"?{2,}", 2, kUnboundedRepeat, 0},
      {u"(a*){2}", 2, 2, 1},      {u"(?<){2,}", 2, kUnboundedRepeat, 0},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Compile(c.Pattern)) << Error();
    const TToken& last = *FindRoot().Elements.back();
    EXPECT_EQ(last.Min, c.Min);
    EXPECT_EQ(last.Max, c.Max);
    EXPECT_EQ(last.Backtracking, c.Backtracking);
  }
  ASSERT_TRUE(Compile(u"<{2,3}a"));  // a range on a boundary is forced back to one
  EXPECT_EQ(FindRoot().Elements[0]->Max, 1);
  ASSERT_TRUE(Compile(u"<<<a"));  // paragraph start, then word start
  EXPECT_EQ(FindRoot().Elements[0]->Kind, tkParStart);
  EXPECT_EQ(FindRoot().Elements[1]->Kind, tkWordStart);
}

TEST(PatternCompiler, SetsAndNumberedCharacters) {
  ASSERT_TRUE(Compile(u"[a-z]"));
  const auto& ranges = FindRoot().Elements[0]->Ranges;
  EXPECT_EQ(ranges, (std::vector<uint32_t>{'a' | ('z' << 16), 0xE6 | (0xE6u << 16),
                                          0x153 | (0x153u << 16)}));
  ASSERT_TRUE(Compile(u"[!^w]"));
  EXPECT_EQ(FindRoot().Elements[0]->Kind, tkExcludedSet);
  EXPECT_EQ(FindRoot().Elements[0]->Ranges.size(), 6u);

  const std::u16string ansi = MultiByteToWide(
      GetLocaleAnsiCodePage(TextInputSystem().KeyboardLayoutLanguage()), "\xE9");
  struct TCase {
    const char16_t* Pattern;
    uint16_t Code;
  };
  const TCase cases[] = {
      {u"^13", pcParMark}, {u"^u233", 0xE9},      {u"^233", 0x0398 /* OEM 437 */},
      {u"^0233", ansi[0]}, {u"^u160", pcNbSpace}, {u"^s", pcNbSpace},
      {u"^1", pcPicture},  {u"\x2014", pcEmDash},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Compile(c.Pattern, 0)) << Error();
    ASSERT_EQ(FindRoot().Elements.size(), 1u);
    EXPECT_EQ(FindRoot().Elements[0]->Code, c.Code);
  }
  ASSERT_TRUE(Compile(u"^-", 0));
  EXPECT_EQ(FindRoot().Elements[0]->Code, pcOptHyphen);
  EXPECT_FALSE(PatternState().SkipOptionalHyphens);
  ASSERT_TRUE(Compile(u"x", 0));
  EXPECT_TRUE(PatternState().SkipOptionalHyphens);
}

std::vector<uint8_t> Kinds(const TToken& root) {
  std::vector<uint8_t> kinds;
  for (const auto& e : root.Elements) kinds.push_back(e->Kind);
  return kinds;
}

TEST(PatternCompiler, WholeWordsAndBuiltInPatterns) {
  ASSERT_TRUE(Compile(u"cat", foWholeWords));
  EXPECT_EQ(Kinds(FindRoot()), (std::vector<uint8_t>{5, 1, 1, 1, 6}));
  ASSERT_TRUE(Compile(u"-cat", foWholeWords));
  EXPECT_EQ(Kinds(FindRoot()), (std::vector<uint8_t>{1, 1, 1, 1, 6}));
  ASSERT_TRUE(Compile(u"cat", foWholeWords | foWildcards));
  EXPECT_EQ(Kinds(FindRoot()), (std::vector<uint8_t>{1, 1, 1}));

  PatternState().FindFormatHasParValues = false;
  ASSERT_TRUE(Compile(u"", 0));
  EXPECT_TRUE(PatternState().FormatOnly);
  EXPECT_EQ(Kinds(FindRoot()), (std::vector<uint8_t>{1}));
  EXPECT_EQ(FindRoot().Elements[0]->Max, kUnboundedRepeat);
  PatternState().FindFormatHasParValues = true;
  ASSERT_TRUE(Compile(u"", 0));
  EXPECT_EQ(Kinds(FindRoot()), (std::vector<uint8_t>{3, 2}));
  PatternState().FindFormatHasParValues = false;
  ASSERT_TRUE(Compile(u"x", 0));
  EXPECT_FALSE(PatternState().FormatOnly);
}

TEST(PatternCompiler, ReplacePatterns) {
  ASSERT_TRUE(Compile(u"a|(b)|(c)"));
  EXPECT_EQ(FindRoot().FoundStart, 1);
  EXPECT_EQ(FindRoot().FoundEnd, 2);
  EXPECT_TRUE(Compile(u"\\1x", foWildcards, true));
  EXPECT_FALSE(Compile(u"\\2", foWildcards, true));  // outside the found part
  EXPECT_EQ(Error(), "\"\\2\" is not allowed.");
  ASSERT_TRUE(Compile(u"(a)(b)"));
  ASSERT_TRUE(Compile(u"[^&^c]*", foWildcards, true));  // only \ and ^ are special
  EXPECT_EQ(Kinds(ReplaceRoot()), (std::vector<uint8_t>{1, 4, 1, 1, 1}));
  EXPECT_EQ(ReplaceRoot().Elements[1]->GroupIndex, -1);
  EXPECT_EQ(ReplaceRoot().Elements[2]->Code, pcClipboard);
}

TEST(PatternCompiler, FlatEntryReadsLittleEndianUtf16) {
  const uint8_t bytes[] = {'a', 0, '{', 0, '2', 0, '}', 0, 0x7F};
  ASSERT_TRUE(CompilePatternBytes(bytes, sizeof bytes, true, false));
  EXPECT_EQ(FindRoot().Elements[0]->Min, 2);
  EXPECT_FALSE(CompilePatternBytes(bytes, 2 * 3, true, false));  // "a{2"
}

// ---- Matching and searching ----

TEST(MatchChar, ClassesWithoutExactMatch) {
  struct TCase {
    uint16_t Code;
    char16_t Ch;
    bool Exact, Match;
  };
  const TCase cases[] = {
      {'"', 0x201C, false, true}, {'"', 0x201C, true, false}, {'\'', 0x2019, false, true},
      {'-', 0x2013, false, true}, {'-', 0x2014, false, true}, {' ', 160, false, true},
      {pcNbSpace, ' ', false, true}, {pcNbSpace, ' ', true, false}, {160, 160, true, true},
      {'"', '\'', false, false},  {'a', 'A', false, true},    {'e', 0xE9, false, true},
      {'a', 'A', true, false},    {pcAnyDigit, '7', false, true}, {pcAnyUpper, 'a', false, false},
      {'-', ' ', false, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MatchCharToToken(c.Code, c.Ch, c.Exact), c.Match) << c.Code << " " << int(c.Ch);
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { doc_ = std::make_unique<TDoc>(false); }
  void TearDown() override { PatternState() = TPatternState{}; }

  void Text(const std::vector<std::string>& pars) {
    TDocBuilder b;
    for (const std::string& p : pars) b.Par(p);
    b.Build(*doc_);
  }

  // The found text, or "-" when nothing is found.
  std::string Find(std::u16string_view pattern, uint8_t options = foWildcards,
                   TDocPos start = {}, TDocPos limit = {}) {
    EXPECT_TRUE(Compile(pattern, options)) << Error();
    TSearchOptions o;
    o.Options = options;
    TFoundRange r;
    if (!FindNext(*doc_, o, start, limit, r, 0, false)) return "-";
    return TextOf(r);
  }
  std::string TextOf(const TFoundRange& r) {
    std::string s = std::to_string(r.Start.Par) + ":" + std::to_string(r.Start.Offset) + " ";
    for (TDocPos p = r.Start; p.Par < r.End.Par || p.Offset < r.End.Offset;) {
      if (p.Offset >= doc_->ParLength(p.Par)) {
        p = DocPosAt(p.Par + 1, 0);
        continue;
      }
      const char16_t c = doc_->CharAt(p.Par, p.Offset++);
      s += c == pcParMark ? '|' : static_cast<char>(c < 128 && c >= 32 ? c : '#');
    }
    return s;
  }
  std::unique_ptr<TDoc> doc_;
};

TEST_F(SearchTest, FirstMatches) {
  Text({"the cat sat on a mat", "abcdef deffdefghi abcdefghi", "xx12 ab"});
  struct TCase {
    const char16_t* Pattern;
    uint8_t Options;
    const char* Found;
  };
  const TCase cases[] = {
      {u"CAT", 0, "0:4 cat"},
      {u"CAT", foExactMatch, "-"},
      {u"?at", foWildcards, "0:4 cat"},
      {u"?@at", foWildcards, "0:4 cat"},       // a leading ?@ takes exactly one character
      {u"*at", foWildcards, "0:4 cat"},        // and * at most one
      {u"s*n", foWildcards, "0:8 sat on"},
      {u"[cm]at", foWildcards, "0:4 cat"},
      {u"[!ct]at", foWildcards, "0:8 sat"},
      {u"<m?t>", foWildcards, "0:17 mat"},
      {u"abc|def|ghi", foWildcards, "1:21 def"},
      {u"f{2}", foWildcards, "1:9 ff"},
      {u"(de)f?\\1", foWildcards, "1:3 def de"},
      {u"(f)\\1", foWildcards, "1:9 ff"},
      {u"x{0,3}", foWildcards, "2:0 xx"},       // an empty match is never reported
      {u"[0-9]@", foWildcards, "2:2 1"},  // as few as possible
      {u"[0-9]{1,}", foWildcards, "2:2 12"},
      {u"mat^p", 0, "0:17 mat|"},
      {u"^pabc", 0, "0:20 |abc"},
      {u"ab", foWholeWords, "2:5 ab"},
      {u"<<ab", foWildcards, "1:0 ab"},
      {u"<<de", foWildcards, "-"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Find(c.Pattern, c.Options), c.Found)
        << std::string(c.Pattern, c.Pattern + std::char_traits<char16_t>::length(c.Pattern));
}

TEST_F(SearchTest, QuotesDashesAndSpacesMatchAcrossTheirClasses) {
  TDocBuilder b;
  b.Par().Text("say ").Char(pcNbSpace).Text("x").Char(pcEnDash).Text("y \x93q\x94").End();
  b.Build(*doc_);
  EXPECT_EQ(Find(u"say  x-y \"q\"", 0), "0:0 say #x#y #q#");
  EXPECT_EQ(Find(u"say  x", foExactMatch), "-");
  EXPECT_EQ(Find(u"say ^sx", foExactMatch), "0:0 say #x");
  EXPECT_EQ(Find(u"say ^u160x", 0), "0:0 say #x");
  EXPECT_EQ(Find(u"y^s", 0), "-");  // written as a caret sequence: only itself
}

TEST_F(SearchTest, MatchesStayOutOfTablesAndOtherStories) {
  TDocBuilder b;
  b.Par("ab");
  b.Row(0, {1000}, {{"cd"}});
  TParBuilder& p = b.Par().Text("ef");
  b.Note(p, "gh").End();
  b.Build(*doc_);
  EXPECT_EQ(Find(u"ab^pcd", 0), "-");
  EXPECT_EQ(Find(u"cd", 0), "1:0 cd");
  EXPECT_EQ(Find(u"cd?", foWildcards), "-");  // never covers a cell end
  EXPECT_EQ(Find(u"ef^p?", foWildcards), "-");  // the note is another story
  EXPECT_EQ(Find(u"^f", 0), "3:2 #");
  EXPECT_EQ(Find(u"^e", 0), "-");
}

TEST_F(SearchTest, BackwardSearchStopsAtTheLimit) {
  Text({"cats cat"});
  // From the end backwards, nothing may be tried at or after the limit (offset 3).
  EXPECT_EQ(Find(u"cat", foBackward, DocPosAt(0, 5), DocPosAt(0, 3)), "0:0 cat");
  EXPECT_EQ(Find(u"cat>", foBackward | foWildcards, DocPosAt(0, 5), DocPosAt(0, 3)), "-");
  EXPECT_EQ(Find(u"cat>", foBackward | foWildcards, DocPosAt(0, 8), DocPosAt(0, 9)), "0:5 cat");
}

TEST_F(SearchTest, OptionalHyphensAreSteppedOverAndTrimmed) {
  TDocBuilder b;
  b.Par().Text("co").Char(pcOptHyphen).Text("op").End();
  b.Build(*doc_);
  EXPECT_EQ(Find(u"coop", 0), "0:0 co#op");
  EXPECT_EQ(Find(u"o^-o", 0), "0:1 o#o");
  EXPECT_EQ(Find(u"coop", 0) , "0:0 co#op");
}

TEST_F(SearchTest, WholeWordsEndAtTheTablesSeparatorsAndAtFrenchAndItalianApostrophes) {
  struct TCase {
    int32_t Language;    // 0: the default
    const char* Before;  // the text, then a special character, then the rest
    uint8_t Special;     // 0: none
    const char* After;
    const char16_t* Word;
    const char* Found;
  };
  const TCase cases[] = {
      // The non-breaking hyphen separates words; the optional hyphen does not.
      {0, "co", pcNbHyphen, "op", u"co", "0:0 co"},
      {0, "co", pcNbHyphen, "op", u"op", "0:3 op"},
      {0, "co", pcOptHyphen, "op", u"co", "-"},
      // Apostrophes (straight or typographic) separate words in French and Italian only.
      {1036, "l'homme", 0, "", u"homme", "0:2 homme"},
      {3084, "l\x92homme", 0, "", u"homme", "0:2 homme"},
      {1040, "dell'arte", 0, "", u"arte", "0:5 arte"},
      {1033, "l'homme", 0, "", u"homme", "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Before) + " " + std::to_string(c.Language));
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    TParBuilder& p = b.Par();
    if (c.Language) p.Set(caLanguage, c.Language);
    p.Text(c.Before);
    if (c.Special) p.Char(c.Special);
    p.Text(c.After).End();
    b.Build(*doc_);
    EXPECT_EQ(Find(c.Word, foWholeWords), c.Found);
  }
}

TEST_F(SearchTest, ScopeLimitsTheMatch) {
  Text({"abc abc"});
  doc_->SearchScope->SetSingle(0, 2, 0, 7);
  doc_->SearchInScope = 1;
  EXPECT_EQ(Find(u"abc", 0), "0:4 abc");
  doc_->SearchInScope = 0;
  EXPECT_EQ(Find(u"abc", 0), "0:0 abc");
  EXPECT_EQ(doc_->LastMatch.End.Offset, 3);
}

TEST_F(SearchTest, HostilePatternsRunOutOfSteps) {
  Text({std::string(3000, 'a')});
  TSearchOptions o;
  o.Options = foWildcards;
  o.MinSteps = 200000;
  o.StepsPerChar = 16;
  for (const char16_t* pattern : {u"?@?@?@?@?@?@?@?@b", u"(a@)(a@)(a@)\\1\\2\\3b", u"(?{1,})@b"}) {
    ASSERT_TRUE(Compile(pattern)) << Error();
    TFoundRange r;
    EXPECT_FALSE(FindNext(*doc_, o, {}, {}, r, 0, false));
    EXPECT_TRUE(r.TooComplex);
  }
}

class TCancelHost : public ISearchHost {
 public:
  uint32_t TickCount() override { return tick_ += 600; }
  void PumpMessages(TDoc&) override { ++pumps; }
  bool Cancelled() override { return pumps >= 2; }
  int pumps = 0;

 private:
  uint32_t tick_ = 0;
};

TEST_F(SearchTest, PumpRunsOncePerSecondAndEscCancels) {
  Text({std::string(200, 'a')});
  TCancelHost host;
  ISearchHost* old = SetSearchHost(&host);
  EXPECT_EQ(Find(u"b", 0), "-");
  SetSearchHost(old);
  EXPECT_EQ(host.pumps, 2);
}

// Without a host of its own the search reads the command manager's cancel request (Esc during
// the messages it let run); the request stops that one search and ends with it.
TEST_F(SearchTest, ACancelRequestStopsOneSearchAndEndsWithIt) {
  Text({"abc"});
  CommandManager().AddFlags(cmfCancelRequested);
  EXPECT_EQ(Find(u"b", 0), "-");
  EXPECT_FALSE(CommandManager().HasFlag(cmfCancelRequested));
  EXPECT_EQ(Find(u"b", 0), "0:1 b");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(SearchTest, FindFormatsLimitTheMatch) {
  TDocBuilder b;
  b.Par().Text("ab ").Set(caBold, 1).Text("ab").Set(caBold, 0).Text(" ab").End();
  b.Par("ab").Indents(1440, 0);
  b.Build(*doc_);
  TFindFormat format;
  ClearFindFormat(format);
  EXPECT_TRUE(IsFindFormatEmpty(format));
  format.Char[caBold] = 1;
  EXPECT_FALSE(IsFindFormatEmpty(format));
  TSearchOptions o;
  o.Format = &format;
  TFoundRange r;
  ASSERT_TRUE(Compile(u"ab", 0));
  ASSERT_TRUE(FindNext(*doc_, o, {}, {}, r, 0, false));
  EXPECT_EQ(TextOf(r), "0:3 ab");
  ASSERT_TRUE(Compile(u"", 0));  // a search by format alone: the bold run
  ASSERT_TRUE(FindNext(*doc_, o, {}, {}, r, 0, false));
  EXPECT_EQ(TextOf(r), "0:3 ab");
  ClearFindFormat(format);
  format.Par[paLeftIndent] = 1440;
  ASSERT_TRUE(Compile(u"ab", 0));
  ASSERT_TRUE(FindNext(*doc_, o, {}, {}, r, 0, false));
  EXPECT_EQ(TextOf(r), "1:0 ab");
}

}  // namespace
}  // namespace qv::test
