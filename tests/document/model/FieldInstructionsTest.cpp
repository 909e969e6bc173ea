/*
 * Checks the functions that take field instructions apart, such as HYPERLINK "x" \l "y", and those
 * that write them. Hyperlinks, tables of contents and symbols are built and then parsed again, so
 * a change to the written form has to be made on both sides. The parsers return their results
 * through reference arguments, and where a test passes the same variables to several calls, it
 * also shows what a later parse resets and what it leaves. Style references look their names up in
 * a small stub style table defined here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/model/FieldInstructions.h"

namespace qv {
namespace {

using Args = std::vector<std::u16string>;

TEST(FieldInstructionsTest, Split) {
  // The keyword is not part of the expected list, so PAGE alone gives an empty one. Arguments lose
  // their quotes, while switches keep their backslash.
  const struct {
    const char16_t* instruction;
    Args args;
  } cases[] = {
      {u"HYPERLINK \"http://a b\" \\l \"mark\"", {u"http://a b", u"\\l", u"mark"}},
      {u"XE \"say \\\"hi\\\"\"", {u"say \"hi\""}},                     // escaped quotes stay
      {u"XE \"a\\\\b\"", {u"a\\b"}},                                   // doubled backslash
      {u"TOC  \\o   \"1-3\"", {u"\\o", u"1-3"}},                       // several blanks
      {u"SYMBOL 65 \\f \"Sym\"\\u", {u"65", u"\\f", u"Sym", u"\\u"}},  // glued after a quote
      {u"PAGE", {}},
      {u"X \"\" y", {u"y"}},  // empty quoted part dropped
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFieldInstruction(c.instruction), c.args);
}

TEST(FieldInstructionsTest, HyperlinkRoundTrips) {
  const struct {
    std::string target, bookmark;
    std::u16string tip, instruction, parsedTarget;
  } cases[] = {
      {"http://x.org/a b", "", u"", u"HYPERLINK \"http://x.org/a b\"", u"http://x.org/a b"},
      {"me@x.org", "", u"", u"HYPERLINK \"mailto:me@x.org\"", u"mailto:me@x.org"},
      {"http://u@x.org", "", u"", u"HYPERLINK \"http://u@x.org\"", u"http://u@x.org"},
      {"", "mark", u"", u"HYPERLINK \\l \"mark\"", u""},
      {"doc.rtf", "m", u"say \"so\"", u"HYPERLINK \"doc.rtf\" \\l \"m\" \\o \"say \\\"so\\\"\"",
       u"doc.rtf"},
  };
  for (const auto& c : cases) {
    const std::u16string built = BuildHyperlinkInstruction(c.target, c.bookmark, c.tip);
    EXPECT_EQ(built, c.instruction);
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(built, target, bookmark, tip);
    EXPECT_EQ(target, c.parsedTarget);
    // Widening byte by byte is correct only for ASCII, so bookmarks added to the table must stay
    // within it.
    EXPECT_EQ(bookmark, std::u16string(c.bookmark.begin(), c.bookmark.end()));
    EXPECT_EQ(tip, c.tip);
  }
  std::u16string target, bookmark, tip;
  // The unknown \L counts as an ordinary word and, being the first, becomes the target. The words
  // after it must not slip into the bookmark.
  ParseHyperlinkInstruction(u"HYPERLINK \\L \"x\" first second", target, bookmark, tip);
  EXPECT_EQ(target, u"\\L");  // switches compare with case
  EXPECT_EQ(bookmark, u"");
}

TEST(FieldInstructionsTest, TocParseAndBuild) {
  TGenerateTOC_Options o;
  o.Template = "toc.qvt";
  ParseTocInstruction(u"TOC \\o \"2-5\" \\h", o);
  EXPECT_EQ(o.Levels, 3);  // the value must start with 1
  EXPECT_EQ(o.Template, "toc.qvt");  // the format source is no part of the instruction
  // The digit after \r is one higher than the stored leader: \r3 reads as 2 here, and leader 0 is
  // written as \r1 below.
  ParseTocInstruction(u"TOC \\o \"1-5\" \\r3 \\e \"Contents\"", o);
  EXPECT_EQ(o.Levels, 5);
  EXPECT_TRUE(o.RightAlign);
  EXPECT_EQ(o.TabLeader, 2);
  EXPECT_TRUE(o.ShowTitle);
  EXPECT_EQ(o.Title, u"Contents");
  // RightAlign is still true from the parse before, so this call has to switch it off: \p with a
  // blank puts a plain separator before the page number.
  ParseTocInstruction(u"TOC \\n \\p \" \"", o);
  EXPECT_FALSE(o.PageNumbers);
  EXPECT_FALSE(o.RightAlign);

  const struct {
    // The rows fill this by position, so they depend on the declared order: page numbers, right
    // alignment, leader, levels, title shown, title, template.
    TGenerateTOC_Options options;
    std::u16string text;
  } builds[] = {
      {{true, false, 0, 3, false, u"", ""}, u"TOC \\h \\o \"1-3\" \\p \" \""},
      {{true, true, 0, 9, false, u"", ""}, u"TOC \\h \\o \"1-9\" \\r1"},
      {{false, true, 2, 2, true, u"A \"B\"", ""}, u"TOC \\h \\o \"1-2\" \\n \\e \"A \\\"B\\\"\""},
  };
  for (const auto& b : builds) {
    EXPECT_EQ(BuildTocInstruction(b.options), b.text);
    TGenerateTOC_Options back;
    ParseTocInstruction(b.text, back);
    EXPECT_EQ(back.Levels, b.options.Levels);
    EXPECT_EQ(back.PageNumbers, b.options.PageNumbers);
    // Right alignment survives only together with page numbers. The third row asks for it without
    // them, so its text has \n but no \r, and it reads back as false.
    EXPECT_EQ(back.RightAlign, b.options.PageNumbers && b.options.RightAlign);
    EXPECT_EQ(back.Title, b.options.Title);
  }
}

TEST(FieldInstructionsTest, IndexEntriesAndIndexes) {
  TXEOptions xe;
  // Blanks at the ends of the entry text and of the bookmark are trimmed. The value of \y must be
  // passed over so that the \i behind it is still found.
  ParseXEInstruction(u"XE \" Main:Sub \" \\t \"See x\" \\r \" bm \" \\b \\y \"yomi\" \\i", xe);
  EXPECT_EQ(xe.Text, u"Main:Sub");
  EXPECT_EQ(xe.CrossReference, u"See x");
  EXPECT_EQ(xe.PageRangeBookmark, "bm");
  EXPECT_TRUE(xe.BoldPageNumber);
  EXPECT_TRUE(xe.ItalicPageNumber);

  TIndexOptions ix;
  // A request for 7 columns ends up as 4, and \y3 as leader 2. The value of \e is a real tab
  // character, since the C++ literal has a single backslash there.
  ParseIndexInstruction(u"INDEX \\c \"7\" \\e \"\t\" \\h \"A\" \\r \\z \"1036\" \\y3", ix);
  EXPECT_EQ(ix.Columns, 4);
  EXPECT_TRUE(ix.TabSeparator);
  EXPECT_TRUE(ix.HeadingLetters);
  EXPECT_TRUE(ix.RunIn);
  EXPECT_EQ(ix.Language, 1036u);
  EXPECT_EQ(ix.Leader, 2);
  // The object still holds the values of the first parse, so this shows that missing switches
  // reset them: columns go from 4 to 0 and the leader from 2 to 1.
  ParseIndexInstruction(u"INDEX", ix);
  EXPECT_EQ(ix.Columns, 0);
  EXPECT_EQ(ix.Leader, 1);
  EXPECT_NE(ix.Language, 0u);
}

TEST(FieldInstructionsTest, Symbols) {
  std::u16string font;
  EXPECT_EQ(ParseSymbolInstruction(u"SYMBOL 183 \\f \"Symbol\" \\s 10", font), 183);
  EXPECT_EQ(font, u"Symbol");
  EXPECT_EQ(ParseSymbolInstruction(u"SYMBOL", font), 63);
  // A number too large for 32 bits ends in the same fallback, 63, as a missing one.
  EXPECT_EQ(ParseSymbolInstruction(u"SYMBOL 99999999999 \\f Sym", font), 63);
  EXPECT_EQ(font, u"");  // not quoted
  EXPECT_EQ(BuildSymbolInstruction(65, u"Wingdings"), u"SYMBOL 65 \\f \"Wingdings\"");
  const std::u16string wide = BuildSymbolInstruction(8364, u"Arial");
  EXPECT_EQ(wide, u"SYMBOL 8364 \\f \"Arial\" \\u");
  EXPECT_EQ(ParseSymbolInstruction(wide, font), 8364);
  EXPECT_EQ(font, u"Arial");
}

// Stub style table. Both lists are parallel, so one index names the same style in each, and names
// compare with case: "heading 1" is found only in the first list, "Heading 1" only in the second.
class TStyles : public IStyleRefLookup {
 public:
  int32_t IndexOfName(const std::string& name) const override { return Find(names, name); }
  int32_t IndexOfDisplayName(const std::string& name) const override { return Find(display, name); }
  // The index must come from a successful lookup; -1 would turn into a huge subscript.
  std::string DisplayName(int32_t index) const override {
    return display[static_cast<size_t>(index)];
  }
  // An empty result means no translation, and since neither list holds an empty name, looking it
  // up gives -1.
  std::string TranslateBuiltInName(const std::string& name) const override {
    return name == "Titre 1" ? "heading 1" : "";
  }
  std::vector<std::string> names{"Normal", "heading 1", "Quote"};
  std::vector<std::string> display{"Normal", "Heading 1", "Quote"};

 private:
  static int32_t Find(const std::vector<std::string>& v, const std::string& s) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == s) return static_cast<int32_t>(i);
    return -1;
  }
};

TEST(FieldInstructionsTest, References) {
  const TStyles styles;
  int32_t index = 0;
  bool numbers = false;
  std::string name;
  // MERGEFORMAT belongs to \* and must not be taken for the style. The quoted argument is a comma
  // list of names for one style, and "Quote" matches at index 2.
  EXPECT_TRUE(ParseStyleRefInstruction(styles, u"STYLEREF \\* MERGEFORMAT \"Quote,Zitat\" \\l \\n",
                                       index, numbers, name));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(numbers);
  EXPECT_EQ(name, "Quote");
  // False does not mean that the style is missing: "Titre 1" is translated to "heading 1" and
  // found at index 1. What differs from the call above is that \l and \n are absent.
  EXPECT_FALSE(ParseStyleRefInstruction(styles, u"STYLEREF \"Titre 1\"", index, numbers, name));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(name, "Heading 1");
  ParseStyleRefInstruction(styles, u"STYLEREF Missing", index, numbers, name);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(name, "Missing");

  bool hyperlink = false, relative = false, formatting = false;
  std::u16string bookmark;
  // \h takes no value, so the word after it is the bookmark.
  ParsePageRefInstruction(u"PAGEREF \\h _Toc1 \\p", hyperlink, relative, bookmark);
  EXPECT_TRUE(hyperlink);
  EXPECT_TRUE(relative);
  EXPECT_EQ(bookmark, u"_Toc1");
  // hyperlink is still true from the PAGEREF call, so a parse without \h has to clear it.
  ParseNoteRefInstruction(u"NOTEREF \\f \"_Ref2\"", formatting, hyperlink, bookmark);
  EXPECT_TRUE(formatting);
  EXPECT_FALSE(hyperlink);
  EXPECT_EQ(bookmark, u"_Ref2");

  // The last \@ that has a value wins; the bare one at the end does not wipe out "yyyy".
  EXPECT_EQ(ParseDatePicture(u"DATE \\@ \"d MMMM\" \\@ \"yyyy\" \\@"), u"yyyy");
  EXPECT_EQ(ParseDatePicture(u"DATE"), u"");
}

// A date picture comes without its quotes and escapes: a backslash and any character stand
// for that character, so escaped separators of other writers are literal text of the picture,
// also when the value follows the switch with no blank between.
TEST(FieldInstructionsTest, DatePicturesLoseTheirQuotesAndEscapes) {
  const struct {
    const char16_t* instruction;
    const char16_t* picture;
  } cases[] = {
      {u"DATE \\@\"yyyy\\-MM\\-dd\"", u"yyyy-MM-dd"},
      {u"DATE \\@ \"yyyy\\-MM\\-dd\" \\* MERGEFORMAT", u"yyyy-MM-dd"},
      {u"DATE \\@ \"d \\\"x\\\"\\\\\"", u"d \"x\"\\"},  // as the date command escapes
      {u"DATE \\@ dd.MM.yy", u"dd.MM.yy"},
      {u"TIME \\@ \"HH:mm\\ 'h'\" \\@", u"HH:mm 'h'"},
      {u"DATE \\* Upper", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDatePicture(c.instruction), c.picture) << WideToSystem(c.instruction);
}

TEST(FieldInstructionsTest, NumberSwitchAndDisplayNames) {
  EXPECT_EQ(NumberFormatFromSwitch(u"PAGE \\* roman \\* alphabetic", 0), 1);
  EXPECT_EQ(NumberFormatFromSwitch(u"PAGE \\* ROMAN", 0), 4);
  // Case matters: ROMAN gives 4, but Roman is no known switch and yields the format passed in.
  // With no switch, 255 comes back as 0.
  EXPECT_EQ(NumberFormatFromSwitch(u"PAGE \\* Roman", 2), 2);
  EXPECT_EQ(NumberFormatFromSwitch(u"PAGE", 255), 0);

  TField page(etField, 33);
  EXPECT_EQ(FieldDisplayName(page), u"Current Page Number");
  TField other(etField, 44);
  other.Instruction = u"MERGEFIELD Name";
  EXPECT_EQ(FieldDisplayName(other), u"MERGEFIELD");
  // The name is the text before the first blank. Here that would be empty, so the whole
  // instruction is shown instead.
  other.Instruction = u" lead";
  EXPECT_EQ(FieldDisplayName(other), u" lead");
  other.Instruction = u"ASK";
  EXPECT_EQ(FieldDisplayName(other), u"ASK");
  EXPECT_EQ(EscapeFieldArgument(u"a\"b\\c"), u"a\\\"b\\\\c");
}

// A switch is a word of its own outside quotes and outside a general switch's value; damaged
// quoting and a lone backslash at the end are read without running past the text.
TEST(FieldInstructionsTest, SwitchWords) {
  struct Case {
    std::u16string instruction;
    bool found;
  };
  const Case cases[] = {
      {u"FILENAME \\p", true},
      {u"FILENAME  \\* Upper   \\p ", true},
      {u"\\p", false},  // the keyword
      {u"FILENAME \\pages", false},
      {u"FILENAME \"a \\p\"", false},
      {u"FILENAME \"a \\\" \\p\"", false},  // an escaped quote does not close
      {u"FILENAME \\@ \\p", false},
      {u"FILENAME \\# \\p \\p", true},
      {u"FILENAME \"unterminated \\p", false},
      {u"FILENAME \"\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToSystem(c.instruction));
    // In \# \p \p the first \p is the value of \# and only the second counts as a switch, whereas
    // \@ \p has nothing left after the value.
    EXPECT_EQ(FieldInstructionHasSwitch(c.instruction, u"\\p"), c.found);
  }
}

}  // namespace
}  // namespace qv
