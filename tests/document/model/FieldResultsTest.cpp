/*
 * Checks how field results and labels become text: numbers in letters, roman numerals or note
 * marks, typed list labels read back into formats, case switches, dates and note reference
 * numbers. Number formatting underlies several of the others, so a changed format also shows up in
 * page fields and note references. The tests also fix limits on text length for huge numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/model/Document.h"
#include "document/model/FieldResults.h"

namespace qv {
namespace {

TEST(FieldResultsTest, NumberTexts) {
  // Letters repeat instead of counting on as AB, AC: 27 is one full alphabet plus 1, so A twice,
  // and 53 is two alphabets plus 1, so a three times.
  EXPECT_EQ(FormatNumberText(27, nsUpperLetters), "AA");
  EXPECT_EQ(FormatNumberText(53, nsLowerLetters), "aaa");
  EXPECT_EQ(FormatNumberText(14, nsLowerRoman), "xiv");
  EXPECT_EQ(FormatNumberText(-3, nsArabic), "-3");
  const struct {
    // Code 23 cycles through four marks, adding one more copy per round: 6 is the second mark of
    // the second round, so \x86 twice. lnNone and lnDecimalZero get these marks too, and numbers
    // below 1 give no text.
    int32_t number, code;
    std::string text;
  } cases[] = {
      {4, lnDecimal, "4"},
      {4, lnUpperRoman, "IV"},
      {4, lnLowerRoman, "iv"},
      {28, lnUpperLetter, "BB"},
      {2, lnLowerLetter, "b"},
      {1, 23, "*"},
      {4, 23, "\xA7"},
      {5, 23, "**"},
      {6, 23, "\x86\x86"},
      {7, lnNone, "\x87\x87"},
      {0, lnDecimal, ""},
      {-1, 23, ""},
      {3, lnDecimalZero, "\x87"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListNumberToText(c.number, c.code), c.text) << c.number << "/" << c.code;
  // Uncut, one mark per round of four would make over 500 million characters here.
  EXPECT_EQ(ListNumberToText(INT32_MAX, 30).size(), 255u);  // a hostile number stays short
  // A list start of 2,000,000,000 from a file gave a 77 MB label.
  for (int32_t code : {lnUpperRoman, lnLowerRoman, lnUpperLetter, lnLowerLetter})
    EXPECT_LE(ListNumberToText(2000000000, code).size(), 300u) << code;
  for (int32_t style : {nsUpperLetters, nsLowerLetters, nsUpperRoman, nsLowerRoman})
    EXPECT_LE(FormatNumberText(INT32_MAX, style).size(), 300u) << style;
  EXPECT_TRUE(IsBulletFormat(23));
  EXPECT_FALSE(IsBulletFormat(255));
  EXPECT_TRUE(IsNumberedFormat(22));
}

TEST(FieldResultsTest, LevelNumbers) {
  // Characters 0 and 2 are placeholders for list levels, the others literal text. The result holds
  // their positions counted from 1: 2 and 5. The second 0, at position 7, adds no entry. The
  // braces are needed because a plain literal would end at the first 0.
  const std::u16string text{u'(', 0, u')', u'.', 2, u'-', 0};
  EXPECT_EQ(BuildLevelNumbers(text), (std::u16string{2, 5}));
  EXPECT_EQ(BuildLevelNumbers(u"none"), u"");
}

TEST(FieldResultsTest, TypedListLabels) {
  const struct {
    const char16_t* label;
    bool ok;
    // Both lists run in parallel, one entry for each possible reading, in the order expected:
    // "(c)" is roman 100 or the letter 3, "10." decimal with or without a leading zero. Letters
    // must all be equal, so "iv" can only be roman and "ab" is nothing.
    std::vector<int32_t> formats, starts;
    std::u16string level;
  } cases[] = {
      {u"1.", true, {lnDecimal}, {1}, std::u16string{0, u'.'}},
      {u"01.", true, {lnDecimalZero}, {1}, std::u16string{0, u'.'}},
      {u"10.", true, {lnDecimal, lnDecimalZero}, {10, 10}, std::u16string{0, u'.'}},
      {u"(c)", true, {lnLowerRoman, lnLowerLetter}, {100, 3}, std::u16string{u'(', 0, u')'}},
      {u"iv)", true, {lnLowerRoman}, {4}, std::u16string{0, u')'}},
      {u"IV)", true, {lnUpperRoman}, {4}, std::u16string{0, u')'}},
      {u"aa.", true, {lnLowerLetter}, {27}, std::u16string{0, u'.'}},
      {u"BB)", true, {lnUpperLetter}, {28}, std::u16string{0, u')'}},
      {u"1", false, {}, {}, u""},
      {u"(1.", false, {}, {}, u""},
      {u"().", false, {}, {}, u""},
      {u"ab.", false, {}, {}, u""},
      {u"99999999999.", false, {}, {}, u""},
      {u"\u00e9.", false, {}, {}, u""},
  };
  for (const auto& c : cases) {
    std::u16string level;
    std::vector<int32_t> formats, starts;
    EXPECT_EQ(ParseTypedListLabel(c.label, level, formats, starts), c.ok);
    EXPECT_EQ(formats, c.formats);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(level, c.level);
  }
}

TEST(FieldResultsTest, CaseSwitchesAndNumbers) {
  // FirstCap and Caps also make the remaining letters small. In "2nd" the digit takes the first
  // place, so the n stays small. Upper prevails over the Caps behind it.
  const struct {
    const char16_t* instruction;
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"X \\* Upper \\* Caps", u"two words", u"TWO WORDS"},
      {u"X \\* Lower", u"ABC Def", u"abc def"},
      {u"X \\* FirstCap", u"hELLO wORLD", u"Hello world"},
      {u"X \\* Caps", u"hELLO wORLD-2nd x", u"Hello World-2nd X"},
      {u"X", u"MiXed", u"MiXed"},
      {u"X \\* Upper", u"", u""},
  };
  for (const auto& c : cases) {
    TField f;
    f.Instruction = c.instruction;
    EXPECT_EQ(ApplyCaseSwitches(f, c.in), c.out);
  }
  TField page(etField, kFieldPage);
  page.Instruction = u"PAGE \\* roman \\* Upper";
  EXPECT_EQ(FormatFieldNumber(page, 9, 0), u"IX");
  page.Instruction = u"PAGE";
  EXPECT_EQ(FormatFieldNumber(page, 9, 2), u"I");
}

TEST(FieldResultsTest, DatesAndHyperlinkSwitches) {
  TField date(etField, kFieldDate);
  EXPECT_EQ(FormatFieldDate(date, 1033, 0), u"");
  date.Instruction = u"DATE \\@ \"yyyy-MM-dd\" \\* Upper";
  EXPECT_EQ(FormatFieldDate(date, 1033, MakeDate(2024, 3, 9)), u"2024-03-09");
  date.Instruction = u"DATE";
  EXPECT_FALSE(FormatFieldDate(date, 1033, MakeDate(2024, 3, 9)).empty());

  TField pageRef(etField, kFieldPageRef);
  pageRef.Instruction = u"PAGEREF x \\h";
  EXPECT_TRUE(FieldHasHyperlinkSwitch(pageRef));
  TField noteRef(etField, kFieldNoteRef);
  noteRef.Instruction = u"NOTEREF x \\f";
  EXPECT_FALSE(FieldHasHyperlinkSwitch(noteRef));
  TField other(etField, kFieldToc);
  // The switch alone is not enough; the kind of field decides too, so \h in a table of contents
  // does not count.
  other.Instruction = u"TOC \\h";
  EXPECT_FALSE(FieldHasHyperlinkSwitch(other));
}

TEST(FieldResultsTest, NoteReferenceNumbers) {
  TDoc doc(true);
  TSection section(&doc);
  section.FootnoteSettings.NumberFormat = lnLowerRoman;
  section.EndnoteSettings.NumberFormat = 23;
  TField text(etNoteText);
  TField ref(etNoteReference);
  ref.NoteText = text.Handle();
  EXPECT_TRUE(SetNoteReferenceNumber(ref, section, 3));
  EXPECT_EQ(ref.NumberText, "iii");
  // The return value tells whether anything changed, so repeating the same number gives false.
  EXPECT_FALSE(SetNoteReferenceNumber(ref, section, 3));
  // The kind is read from the linked note text, not from the reference. The number stays 3, but
  // the endnote format turns iii into the third mark, which counts as a change.
  text.IsEndnote = 1;
  EXPECT_TRUE(SetNoteReferenceNumber(ref, section, 3));
  EXPECT_EQ(ref.NumberText, "\x87");
  EXPECT_EQ(ref.NoteNumber, 3);
}

}  // namespace
}  // namespace qv
