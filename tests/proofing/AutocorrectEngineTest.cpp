// The AutoCorrect rule engine and its run as you type: the pair look-up, the case rules,
// and the corrections that typing a key makes in a document.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/content/Hyperlinks.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "foundation/CodePages.h"
#include "foundation/KeyState.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/fonts/FakeFonts.h"
#include "TestSupport/MessageRecorder.h"
#include "document/editing/Formatting.h"
#include "document/structure/Selection.h"
#include "proofing/AutocorrectDocument.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/AutocorrectConversions.h"
#include "proofing/ListGallery.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/RtfReader.h"
#include "document/content/ListOperations.h"
#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"
#include "document/structure/Tables.h"
#include "proofing/AutocorrectRuns.h"
#include "proofing/DateAutocorrect.h"

namespace qv::test {
namespace {

// English data with only the pairs given (text, replacement with its marks).
std::unique_ptr<TAutocorrectLangOptions> PairData(
    const std::vector<std::pair<const char*, const char16_t*>>& pairs) {
  auto data = std::make_unique<TAutocorrectLangOptions>(9);
  for (const auto& [text, replacement] : pairs) data->SetPair(text, replacement);
  return data;
}

// Start and End are offsets into the text passed in, End exclusive, and the character that ended
// the word stays outside: "so teh," gives 3 to 6.
TEST(AutocorrectPairs, LongestPairEndingTheTextInTheCaseTyped) {
  // Some pairs overlap on purpose: "c)" ends "(c)" and "2" ends "1/2", so the choice between them
  // is tested. The marks are resolved in the result: "^^" raises what follows, "^s" becomes a
  // non-breaking space, and the straight apostrophe of "don't" comes out typographic.
  const auto data = PairData({{"teh", u"the"},
                              {"monday", u"Monday"},
                              {"i", u"I"},
                              {"m3", u"m^^3"},
                              {"(c)", u"\u00A9"},
                              {"c)", u"C"},
                              {"dont", u"don't"},
                              {"nb", u"x^s^y"},
                              {"same", u"same"},
                              {"2", u"two"},
                              {"1/2", u"\u00BD"}});
  struct TCase {
    const char16_t* text;
    // Length of a fraction waiting before the key, or 0. With 3 pending, "3/2 " could match only
    // the one-character pair "2", which is refused, while "1/2" has the right length.
    int32_t fraction;
    const char16_t* replacement;  // nullptr: no pair
    int32_t start;
    int32_t end;
  } cases[] = {
      {u"teh ", 0, u"the", 0, 3},
      {u"Teh ", 0, u"The", 0, 3},
      {u"TEH ", 0, u"THE", 0, 3},
      {u"so teh,", 0, u"the", 3, 6},
      {u"xteh ", 0, nullptr, 0, 0},  // a candidate always starts at a word start
      {u"monday ", 0, u"Monday", 0, 6},
      {u"Monday ", 0, nullptr, 0, 0},  // a case-only pair applies to its exact form alone
      {u"MONDAY ", 0, nullptr, 0, 0},
      {u"i ", 0, u"I", 0, 1},
      {u"(c)", 0, u"\u00A9", 0, 3},  // the longer of two texts ending the candidate
      {u"dont ", 0, u"don\u2019t", 0, 4},
      {u"nb ", 0, u"x\u00A0y", 0, 2},
      {u"same ", 0, nullptr, 0, 0},  // nothing would change
      {u"3/2 ", 3, nullptr, 0, 0},   // a pending fraction takes only a pair of its length
      {u"1/2 ", 3, u"\u00BD", 0, 3},
      {u"", 0, nullptr, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    const TPairMatch match = FindReplacePair(*data, c.text, c.fraction);
    // Without a match only Found() counts; the zeros given for start and end in those rows are not
    // compared.
    if (!c.replacement) {
      EXPECT_FALSE(match.Found());
      continue;
    }
    ASSERT_TRUE(match.Found());
    EXPECT_EQ(match.Replacement, c.replacement);
    EXPECT_EQ(match.Start, c.start);
    EXPECT_EQ(match.End, c.end);
    EXPECT_EQ(match.SuperscriptStart, -1);
  }
  // The replacement equals the typed "m3", yet this is a match, unlike "same", because the
  // superscript is a change in itself. The raised part is the half-open range 1 to 2 within the
  // replacement, not within the typed text.
  const TPairMatch m3 = FindReplacePair(*data, u"m3 ");
  ASSERT_TRUE(m3.Found());
  EXPECT_EQ(m3.Replacement, u"m3");
  EXPECT_EQ(m3.SuperscriptStart, 1);
  EXPECT_EQ(m3.SuperscriptEnd, 2);
}

TEST(AutocorrectPairs, CaseCompatibilityAndWordLists) {
  TAutocorrectLangOptions data(9);
  // In these rows a capital in the list needs a capital typed, while a small letter in the list
  // also accepts one. So "TEH" fits "Teh" but "teh" does not, and "GHZ" fits "GHz" but "ghz" does
  // not. Different lengths never fit.
  struct TCase {
    const char16_t* typed;
    const char16_t* listed;
    bool compatible;
  } cases[] = {
      {u"teh", u"teh", true},  {u"TEH", u"teh", true},   {u"Teh", u"teh", true},
      {u"teh", u"Teh", false}, {u"TEH", u"Teh", true},   {u"tEh", u"Teh", false},
      {u"te", u"teh", false},  {u"GHZ", u"GHz", true},   {u"ghz", u"GHz", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(std::u16string(c.typed) + u"/" + c.listed));
    EXPECT_EQ(CaseCompatible(c.typed, c.listed, data), c.compatible);
  }
  data.OtherExceptions.Add("GHz");
  data.OtherExceptions.Add("e.g.");
  // The word list is compared with the typed case: "GHz" is listed, "ghz" is not. The tail check
  // accepts a piece that ends a listed word, as "g." ends "e.g.".
  EXPECT_TRUE(IsInWordList(data.OtherExceptions, u"GHz", data));
  EXPECT_FALSE(IsInWordList(data.OtherExceptions, u"ghz", data));
  EXPECT_TRUE(IsTailOfListWord(data.OtherExceptions, u"g.", data));
  EXPECT_FALSE(IsTailOfListWord(data.OtherExceptions, u"x.", data));

  // French with capitals without accents: a capital typed without its accent still matches.
  TAutocorrectLangOptions french(12);
  french.FlagWord |= 0x04;
  // The result works like a comparison, not like a truth value: 0 means equal. Clearing bit 0x04
  // makes the same two words differ.
  EXPECT_EQ(UpperEqualForLanguage(u"ETE", u"\u00E9t\u00E9", french), 0);
  french.FlagWord &= ~0x04u;
  EXPECT_NE(UpperEqualForLanguage(u"ETE", u"\u00E9t\u00E9", french), 0);
}

TEST(AutocorrectPairs, KindsAfterAKey) {
  // Each kind is one bit, 1 << kind. Enter adds 0x18800 to the mask of a space, which is three
  // bits (11, 15 and 16), and a dot lacks the single bit 0x400. A new kind or a changed number of
  // an old one moves these masks.
  EXPECT_EQ(AutocorrectKeyKinds(' '), 0x07717u);   // no lists, tables or lines but after Enter
  EXPECT_EQ(AutocorrectKeyKinds(13), 0x1FF17u);
  EXPECT_EQ(AutocorrectKeyKinds('.'), 0x07317u);   // no links while typing inside an address
  // 151 is the em dash in code page 1252; it ends a word with the same kinds as a space.
  EXPECT_EQ(AutocorrectKeyKinds(151), 0x07717u);
}

// Keyboard state under the test's control. Switching Caps Lock off both clears the flag and counts
// the call, so a test can tell a lock that was switched off once from one that was never on.
class TRecordingKeys : public IKeyState {
 public:
  bool IsKeyDown(int32_t) const override { return false; }
  bool IsKeyToggled(int32_t key) const override { return key == kVkCapital && CapsLock; }
  void SwitchCapsLockOff() override {
    CapsLock = false;
    ++Switches;
  }
  bool CapsLock = false;
  int32_t Switches = 0;
};

// Fixture for corrections made while typing. The constructor replaces process-wide state (font
// manager, action workers 26 and 27, key state, AutoCorrect options) and keeps the old values; the
// destructor puts them back. Anything global that a derived fixture changes needs the same
// treatment, or later tests in the process inherit it.
class AutocorrectTyping : public ::testing::Test {
 protected:
  AutocorrectTyping() {
    fake_.System().SetFamilies({{"Times New Roman", 0, kFace}, {"Arial", 0, kFace}, {"Symbol", 2, kFace}});
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    // Both slots are emptied while their old workers are saved, and only then are the AutoCorrect
    // workers registered. Saving after the registration would keep the new workers as the old
    // ones.
    saved26_ = SetActionWorker(26, TActionWorker{});
    saved27_ = SetActionWorker(27, TActionWorker{});
    RegisterAutocorrectWorkers();
    previousKeys_ = SetKeyState(&keys_);
    // Settings come from an empty storage, so the results do not depend on what is stored on the
    // machine. The lambda captures the fixture and must not be called after it is gone.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return empty_; };
    savedOptions_ = Options().Autocorrect;
    // A reference to the global options, so the switches below take effect at once; savedOptions_
    // above holds the copy to restore.
    TAutocorrectOptions& o = Options().Autocorrect;
    o.IniCaps = o.CapSent = o.CapsLock = o.RmvSpcs = o.ReplTxt = o.SuperscriptOrdinals = o.ScriptFract = true;
    o.FmtURL = o.AutoLists = o.CorrectTables = o.HR = true;
    doc_ = std::make_unique<TDoc>(false);
    // The shell keeps a set of raw document pointers. Wherever these fixtures replace doc_, they
    // insert the new document again.
    stand_.Shell.Held.insert(doc_.get());
  }
  ~AutocorrectTyping() override {
    // The document goes first, while the options, key state and fonts it was used with are still
    // in place. Left to the member destructors, it would go after all of them had been restored.
    doc_.reset();
    Options().Autocorrect = savedOptions_;
    FreeAutocorrectManager();
    SetKeyState(previousKeys_);
    SetActionWorker(26, saved26_);
    SetActionWorker(27, saved27_);
    // The global pointer is switched back before the font manager is destroyed, so that it never
    // points to a deleted object.
    SetFontManager(previousFonts_);
    fonts_.reset();
  }
  // One paragraph holding the text typed so far, the caret after it, then the key's action.
  void Type(const std::string& text) {
    // The paragraph already holds the typed key as its last character, and the caret stands after
    // it. The text must not be empty, because the key is taken from its last character.
    SetParagraphs(*doc_, {TextPar(text)}, {1, 0, 0, 0});
    const auto offset = static_cast<int32_t>(text.size());
    doc_->Caret = DocPosAt(0, offset);
    doc_->TypingFormat = CharFormatAtOffsetForTest(offset);
    // Set after the format is copied from the text, so that the rules for U.S. English apply
    // whatever language the paragraph carries.
    doc_->TypingFormat[caLanguage] = 1033;
    // The cast keeps 8-bit characters in the range 128 to 255; a plain char may be negative.
    const uint8_t key = static_cast<uint8_t>(text.back());
    const TDocPos at = doc_->Caret;
    // Runs the correction through the action that a typed key performs, not by a direct call. The
    // arguments are addresses of locals, which live until this call returns.
    doc_->PerformAction(26, TActionArgs().Add(&key).Add(&at));
  }
  TCharFormat CharFormatAtOffsetForTest(int32_t offset) { return CharFormatAtOffset(*doc_, 0, offset); }
  std::string Text() { return ParText(*doc_, 0); }
  // The paragraph's characters in UTF-8 (a non-breaking space as U+00A0).
  std::string Chars() {
    std::u16string out;
    for (int32_t o = 0; o < doc_->ParLength(0); ++o) {
      // The code bytes decide what is shown: a non-breaking space has a code of its own and is
      // written as U+00A0, printable codes and UTF-16 characters are read through CharAt, and the
      // remaining control codes, such as a tab, are left out.
      const uint8_t code = doc_->Par(0)->Codes.Data()[o];
      if (code == pcNbSpace) out.push_back(u'\u00A0');
      if (code >= 32 || code == pcUtf16) out.push_back(doc_->CharAt(0, o));
    }
    return WideToUtf8(out);
  }
  // Runs the kinds at the offset of a one-paragraph document; the position as they left it.
  int32_t Run(const std::string& text, int32_t offset, uint32_t kinds, int32_t language = 1033) {
    // Each run gets a fresh document, so fields and undo steps of an earlier case cannot show up
    // in the next. With kinds 0 the call serves just to load the text.
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    SetParagraphs(*doc_, {TextPar(text)}, {1, 0, 0, 0});
    TDocPos pos = DocPosAt(0, offset);
    // The position is passed by reference and moved along with the text, which is how callers
    // learn that characters were inserted or removed before it.
    Autocorrect(*doc_, pos, kinds, 0, language);
    return pos.Offset;
  }
  // The attribute of the character at the offset.
  int32_t Attr(int32_t offset, int32_t attribute) { return CharFormatAtOffset(*doc_, 0, offset + 1)[attribute]; }

  static constexpr uint8_t kFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker saved26_;
  TActionWorker saved27_;
  TRecordingKeys keys_;
  IKeyState* previousKeys_ = nullptr;
  TSettingsStorage empty_;
  TAutocorrectOptions savedOptions_;
};

// A key corrects the word it ends, not the whole paragraph: "so teh " becomes "so the " with its
// small "s", although "hello " is capitalised. Two initial capitals are corrected in "THe", but
// the three of "ABC" are left alone.
TEST_F(AutocorrectTyping, TextChangesOfATypedKey) {
  struct TCase {
    const char* typed;
    const char* after;
  } cases[] = {
      {"so teh ", "so the "},
      {"so Teh ", "so The "},
      {"so TEH ", "so THE "},
      {"so THe ", "so The "},  // two initial capitals
      {"so ABC ", "so ABC "},
      {"hello ", "Hello "},                  // a sentence's first letter
      {"so. then ", "so. Then "},
      {"so cAPS ", "so cAPS "},  // Caps Lock is off: nothing while typing
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.typed);
    EXPECT_EQ(Text(), c.after);
  }
}

// The hyperlink fields of the document.
int32_t LinkCount(const TDoc& doc) {
  // The comparison adds 1 for a hyperlink and 0 for any other field.
  int32_t n = 0;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) n += doc.Fields.GetAs<TField>(i)->FieldCode == kFieldHyperlink;
  return n;
}

TEST_F(AutocorrectTyping, ADotInsideAnAddressMakesNoLinkTheSpaceAfterDoes) {
  Type("see www.abc.");
  EXPECT_EQ(LinkCount(*doc_), 0);
  doc_ = std::make_unique<TDoc>(false);
  stand_.Shell.Held.insert(doc_.get());
  Type("see www.abc.com ");
  EXPECT_EQ(LinkCount(*doc_), 1);
}

TEST_F(AutocorrectTyping, SuperscriptPairsSkippedPairsAndTheirCaptions) {
  Type("area m3 ");
  EXPECT_EQ(Text(), "area m3 ");
  // The characters of "m3" are at 5 and 6. The text stays the same and only the "3" is raised, as
  // caScript 1.
  EXPECT_EQ(Attr(5, caScript), 0);
  EXPECT_EQ(Attr(6, caScript), 1);
  // The caption describes the latest correction of that kind, so it has to be read after Type: the
  // same call names the superscript here and the pair "teh" below.
  EXPECT_EQ(AutocorrectCaption(akReplaceText, 1033), u"Superscript the abbreviated part");

  Type("so teh ");
  EXPECT_EQ(AutocorrectCaption(akReplaceText, 1033), u"Replace\r\"teh\" with\r\"the\"");
  EXPECT_EQ(AutocorrectCaption(akTwoInitialCaps, 1033), u"Correct two initial capitals");

  // A pair that the user chose to skip in a document run stays as typed.
  AutocorrectManager().GetLangOptions(1033).PairChoices.AddObject("teh", reinterpret_cast<void*>(2));
  // The choice was stored as the number 2 in the list's object slot; the cast makes it fit the
  // pointer type and it is never an address.
  Type("so teh ");
  EXPECT_EQ(Text(), "so teh ");
}

TEST_F(AutocorrectTyping, OneUndoBringsBackTheTypedText) {
  Type("so teh ");
  ASSERT_EQ(Text(), "so the ");
  // The pair swaps three characters for three, so the caret stays after the typed space, at 7.
  EXPECT_EQ(doc_->Caret.Offset, 7);
  // A single Undo takes back the correction and leaves the typed text, space included.
  doc_->Undo(true);
  EXPECT_EQ(Text(), "so teh ");
}

TEST_F(AutocorrectTyping, CapsLockTurnedOffAfterAnInvertedWord) {
  // The same input stays unchanged in the table above, where Caps Lock is off. The inverted case
  // is corrected only with the lock on, and the lock is then switched off exactly once, so that
  // the next word is typed normally.
  keys_.CapsLock = true;
  Type("so cAPS ");
  EXPECT_EQ(Text(), "so Caps ");
  EXPECT_FALSE(keys_.CapsLock);
  EXPECT_EQ(keys_.Switches, 1);
}

TEST_F(AutocorrectTyping, OrdinalsAndFractionsAreScripted) {
  Type("the 21st ");
  // The "1" of "21st" is at 5 and stays on the line; only the letters at 6 and 7 are raised.
  EXPECT_EQ(Attr(5, caScript), 0);
  EXPECT_EQ(Attr(6, caScript), 1);
  EXPECT_EQ(Attr(7, caScript), 1);

  Type("add 5/8 ");
  EXPECT_EQ(Text(), "add 5/8 ");
  // Numerator, slash and denominator of "5/8" are formatted apart: 4 is superscript (1), 5 is
  // italic and 8 at offset 6 is subscript (2). The characters themselves do not change.
  EXPECT_EQ(Attr(4, caScript), 1);
  EXPECT_EQ(Attr(5, caItalic), 1);
  EXPECT_EQ(Attr(6, caScript), 2);

  Type("add 0/5 ");  // a zero numerator stays plain
  for (int32_t o = 4; o < 7; ++o) EXPECT_EQ(Attr(o, caScript), 0) << o;
}

TEST_F(AutocorrectTyping, BlanksAndNonBreakingSpaces) {
  struct TCase {
    const char* text;  // 8-bit
    // The position to run at, which lies next to the blank or sign in question and not always at
    // the end. In "two  words" 4 is between the two spaces, in "word(next" 5 is just after the
    // bracket, and in "end   " 3 is before the blanks, all of which are removed.
    int32_t at;
    uint32_t kind;
    int32_t language;
    const char* after;  // UTF-8
  } cases[] = {
      {"( word", 2, akSpareBlanks, 1033, "(word"},
      {"word , next", 5, akSpareBlanks, 1033, "word, next"},
      {"two  words", 4, akSpareBlanks, 1033, "two words"},
      {"end.  Next", 6, akSpareBlanks, 1033, "end.  Next"},  // two spaces after a sentence stay
      {"end   ", 3, akSpareBlanks, 1033, "end"},
      {"mot !", 4, akNonBreakingSpace, 1036, "mot\u00A0!"},
      {"\xAB mot", 2, akNonBreakingSpace, 1036, "\u00AB\u00A0mot"},
      {"mot , x", 4, akNonBreakingSpace, 1036, "mot , x"},  // "," takes no space before it
      {"mot !", 4, akNonBreakingSpace, 1033, "mot !"},      // English: "!" binds to its word
      {"word(next", 5, akMissingSpaces, 1033, "word (next"},
      {"word,next", 5, akMissingSpaces, 1033, "word, next"},
      {"3,5 and", 2, akMissingSpaces, 1033, "3,5 and"},
      {"word(s) x", 5, akMissingSpaces, 1033, "word(s) x"},
      {"mot!", 4, akMissingSpaces, 1036, "mot\u00A0!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // One bit per case, so each rule is tested without help from the others. The language decides
    // as well: "mot !" gets a non-breaking space in French (1036) and is left alone in English
    // (1033).
    Run(c.text, c.at, 1u << c.kind, c.language);
    EXPECT_EQ(Chars(), c.after);
  }
}

TEST_F(AutocorrectTyping, StraightQuotesTurnTypographic) {
  struct TCase {
    const char* text;
    int32_t language;
    const char* after;
    // How far the position moves. In French the quote becomes two characters, the guillemet and a
    // non-breaking space, so "dit \"" goes from 5 to 6; the English quotes are replaced one for
    // one.
    int32_t moved;
  } cases[] = {
      {"say \"", 1033, "say \u201C", 0},
      {"say \"so\"", 1033, "say \"so\u201D", 0},
      {"don'", 1033, "don\u2019", 0},
      {"(\"", 1033, "(\u201C", 0},
      {"in '90 ", 1033, "in \u201990 ", 0},
      {"'em ", 1033, "\u2019em ", 0},
      {"dit \"", 1036, "dit \u00AB\u00A0", 1},
      {"dit \u00AB\u00A0oui\"", 1036, "dit \u00AB\u00A0oui\u00A0\u00BB", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The rows are UTF-8, but the paragraph takes 8-bit text. In code page 1252 a guillemet is one
    // byte instead of two, so the size of the converted text is also the offset of its end.
    const std::string text = WideToAnsiInCodePage(Utf8ToWide(c.text), 1252);
    const auto at = static_cast<int32_t>(text.size());
    // The run at the end treats the nearest quote only: in say "so" the first one stays straight.
    // It also reaches back over a word, as the apostrophe of '90 shows.
    EXPECT_EQ(Run(text, at, 1u << akQuotes, c.language), at + c.moved);
    EXPECT_EQ(Chars(), c.after);
  }
}

TEST_F(AutocorrectTyping, RangeRunsBothPassesAsOneUndoStep) {
  struct TCase {
    const char* text;
    // Bit 0 is the pair replacement, so 0x1 makes only "the" and 0x1FFFE makes only the capital
    // "So". 0x1FFFF covers all 17 bits, 0 to 16.
    uint32_t kinds;
    const char* after;
  } cases[] = {
      {"so teh now", 0x1FFFF, "So the now"},
      {"teh start and THe end", 0x1FFFF, "The start and The end"},
      {"so teh now", 0x1FFFE, "So teh now"},  // only the kinds asked for
      {"so teh now", 0x1, "so the now"},
      {"a word,next  and ( this)", 0x1FFFF, "A word, next and (this)"},
      {"The end.", 0x1FFFF, "The end."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Kinds 0 correct nothing; this only loads the text for the range run.
    Run(c.text, 0, 0);
    const auto length = static_cast<int32_t>(std::string(c.text).size());
    const bool changed = AutocorrectRange(*doc_, 0, 0, length, c.kinds);
    EXPECT_EQ(Text(), c.after);
    // The result must be true exactly when the text differs, since a caller has nothing else to
    // tell it whether there is an undo step.
    EXPECT_EQ(changed, std::string(c.text) != c.after);
    if (!changed) continue;
    // One Undo has to bring back the whole text, even for the row where a capital, a missing space
    // and two spare blanks are corrected together.
    doc_->Undo(true);
    EXPECT_EQ(Text(), c.text);
  }
}

TEST_F(AutocorrectTyping, FrenchLigaturesAndThousands) {
  // Bits 0 and 1 of the flag word switch on the two French rules under test, akLangFlag0 and
  // akLangFlag1.
  AutocorrectManager().GetLangOptions(1036).FlagWord |= 0x3;
  struct TCase {
    const char* text;
    uint32_t kind;
    const char* after;
    int32_t moved;  // the position's change
  } cases[] = {
      {"coeur ", akLangFlag0, "c\u0153ur ", -1},
      {"moelle ", akLangFlag0, "moelle ", 0},
      {"1234567 ", akLangFlag1, "1\u00A0234\u00A0567 ", 2},
      {"1234 ", akLangFlag1, "1234 ", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = static_cast<int32_t>(std::string(c.text).size());
    // "coeur " shrinks from 6 to 5 characters, while "1234567 " gains two non-breaking spaces and
    // goes from 8 to 10. "moelle" keeps its two letters, and four digits are not grouped.
    EXPECT_EQ(Run(c.text, at, 1u << c.kind, 1036), at + c.moved);
    EXPECT_EQ(Chars(), c.after);
  }
}

TEST_F(AutocorrectTyping, AddressesBecomeLinks) {
  struct TCase {
    const char* text;
    const char16_t* target;  // nullptr: no link
  } cases[] = {
      {"see www.abc.com ", u"http://www.abc.com"},
      {"mail joe@abc.com ", u"mailto:joe@abc.com"},
      {"see http://abc.com/x ", u"http://abc.com/x"},
      {"see abc ", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    Run(c.text, static_cast<int32_t>(std::string(c.text).size()), 1u << akHyperlink);
    const TField* link = nullptr;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i)
      if (doc_->Fields.GetAs<TField>(i)->FieldCode == kFieldHyperlink) link = doc_->Fields.GetAs<TField>(i);
    // This check comes first because the parsing below reads through link, which is null when no
    // field was made.
    if (!c.target) {
      EXPECT_EQ(link, nullptr);
      continue;
    }
    ASSERT_NE(link, nullptr);
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    EXPECT_EQ(target, c.target);
  }
}

// The confirmation pop-up with scripted answers; it records what it was asked about.
class TScriptedConfirm : public IAutocorrectConfirm {
 public:
  // Takes a reference to the pointer, not the pointer itself, because the fixture builds this
  // object before any document is loaded and Load replaces the document later. The previous pop-up
  // is returned by the setter and put back by the destructor.
  explicit TScriptedConfirm(TDoc*& doc) : doc_(doc), previous_(SetAutocorrectConfirm(this)) {}
  ~TScriptedConfirm() override { SetAutocorrectConfirm(previous_); }
  int32_t AskAutocorrectChange(const std::u16string& caption, const std::string& lastWord, int32_t) override {
    Captions.push_back(caption);
    Words.push_back(lastWord);
    // A copy of the selection is ordered and clamped, so recording what is on screen does not
    // alter the selection the run is using.
    TDocRange shown = doc_->Selection->Range(0);
    OrderAndClampRange(*doc_, shown);
    Shown.push_back(doc_->RangeText(shown));
    // A question beyond the script fails the test and answers Cancel, which ends the run; calling
    // front() on an empty queue would be undefined.
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question about " << lastWord;
      return aaCancel;
    }
    const int32_t answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  std::deque<int32_t> Answers;
  std::vector<std::u16string> Captions;
  std::vector<std::string> Words;
  std::vector<std::string> Shown;  // the selected text while asking

 private:
  TDoc*& doc_;
  IAutocorrectConfirm* previous_;
};

// Fixture for the run over a whole document, where each change is confirmed. Load prepares the
// paragraphs, confirm_ supplies the answers in order and boxes_ records the messages shown.
class AutocorrectDocumentRun : public AutocorrectTyping {
 protected:
  AutocorrectDocumentRun() {
    // Two initial capitals and the pair list alone, so that each question is foreseeable.
    TAutocorrectOptions& o = Options().Autocorrect;
    o.CapSent = o.CapsLock = o.RmvSpcs = o.SuperscriptOrdinals = o.ScriptFract = o.FmtURL = false;
    o.AutoLists = o.CorrectTables = o.HR = false;
    AutocorrectManager().GetLangOptions(1033).AllowQuotes = false;
  }
  void Load(const std::vector<std::string>& pars, int32_t caretPar = 0) {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    std::vector<TStreamBuilder> list;
    for (const std::string& text : pars) list.push_back(TextPar(text));
    SetParagraphs(*doc_, list, {static_cast<int32_t>(list.size()), 0, 0, 0});
    // Each paragraph is marked as English, its end mark included, because there is no typing
    // format here to supply the language.
    for (int32_t p = 0; p < doc_->ParCount(); ++p) {
      TDocRange all{DocPosAt(p, 0), DocPosAt(p, doc_->ParLength(p))};
      TCharFormat english = MixedCharFormat();
      english[caLanguage] = 1033;
      FormatFont(*doc_, nullptr, &all, english);
    }
    // Building and formatting the text leaves undo steps behind. They are dropped so that an Undo
    // in a test takes back the run and not the preparation.
    doc_->DropUndoHistory();
    doc_->Caret = DocPosAt(caretPar, 0);
    // confirm_ reads the document through this pointer, so it must be renewed with each Load.
    raw_ = doc_.get();
  }
  std::string ParTextAt(int32_t p) { return ParText(*doc_, p); }
  TDoc* raw_ = nullptr;
  TScriptedConfirm confirm_{raw_};
  TMessageRecorder boxes_;
};

TEST_F(AutocorrectDocumentRun, AnswersDecideEachChangeAndRejectAllStopsAKind) {
  Load({"so THe cat", "and THe dog", "so teh end", "or THe fox"});
  boxes_.AnswerAlways(1);
  // Three answers serve four candidates. The second refuses all further corrections of two initial
  // capitals, so "teh" in the third paragraph is still asked about but "THe" in the fourth is not.
  confirm_.Answers = {aaAccept, aaRejectAll, aaAccept};
  // The result counts accepted changes, not questions.
  EXPECT_EQ(AutocorrectDocument(*doc_), 2);
  EXPECT_EQ(ParTextAt(0), "so The cat");
  EXPECT_EQ(ParTextAt(1), "and THe dog");  // rejected: undone at once
  EXPECT_EQ(ParTextAt(2), "so the end");
  EXPECT_EQ(ParTextAt(3), "or THe fox");   // Reject All: not asked again
  ASSERT_EQ(confirm_.Captions.size(), 3u);
  EXPECT_EQ(confirm_.Captions[0], u"Correct two initial capitals");
  EXPECT_EQ(confirm_.Words[0], "THe");
  // Words holds the text as typed, while the selection already shows the corrected text, and only
  // the part around the change: "Th" of "The".
  EXPECT_EQ(confirm_.Shown[0], "Th");  // the change is selected while the question is asked
  EXPECT_EQ(confirm_.Captions[2], u"Replace\r\"teh\" with\r\"the\"");
  ASSERT_EQ(boxes_.Calls.size(), 1u);
  EXPECT_EQ(boxes_.Calls[0].Text, "AutoCorrect complete.\r2 change(s) made.");
  // The choices live for one run; the accepted changes are one undo step.
  EXPECT_EQ(AutocorrectRunState().KindChoices[akTwoInitialCaps], 0);
  // A single Undo takes back the changes in both paragraphs, although they were confirmed one by
  // one.
  doc_->Undo(true);
  EXPECT_EQ(ParTextAt(0), "so THe cat");
  EXPECT_EQ(ParTextAt(2), "so teh end");
}

TEST_F(AutocorrectDocumentRun, CancelUndoesTheChangeOnScreenAndShowsNoMessage) {
  Load({"so THe cat", "and THe dog", "or THe fox"});
  confirm_.Answers = {aaAccept, aaCancel};
  // -1 marks a cancelled run, as distinct from 0 for one that made no change. The change accepted
  // earlier is kept.
  EXPECT_EQ(AutocorrectDocument(*doc_), -1);
  EXPECT_EQ(ParTextAt(0), "so The cat");
  EXPECT_EQ(ParTextAt(1), "and THe dog");
  EXPECT_EQ(ParTextAt(2), "or THe fox");
  EXPECT_TRUE(boxes_.Calls.empty());
  // The cancelled change is undone by the run itself and must not remain available to Redo.
  EXPECT_FALSE(doc_->CanRedo());
}

TEST_F(AutocorrectDocumentRun, WithoutSelectionTheRunWrapsToTheCaretsParagraph) {
  Load({"a THe", "b THis", "c THat"}, 1);
  boxes_.AnswerAlways(1);
  confirm_.Answers = {aaReject, aaReject, aaReject};
  EXPECT_EQ(AutocorrectDocument(*doc_), 0);
  // The caret is in paragraph 1, so the order is 1, 2 and then 0. All three are rejected singly,
  // which leaves the kind active for the second run below.
  EXPECT_EQ(confirm_.Words, (std::vector<std::string>{"THis", "THat", "THe"}));
  // With a selection only its paragraphs are visited.
  SetSelection(*doc_, 2, 0, 2, 3, 0);
  // The selection covers "c T" only, yet the whole word "THat" is asked about: the selection picks
  // paragraphs, not characters.
  confirm_.Answers = {aaReject};
  AutocorrectDocument(*doc_);
  EXPECT_EQ(confirm_.Words.back(), "THat");
  // The recorder is not cleared between runs, so this is three earlier questions plus one.
  EXPECT_EQ(confirm_.Words.size(), 4u);
}

TEST_F(AutocorrectDocumentRun, AutocorrectAllKeepsEarlierRejectAllChoices) {
  Load({"so teh cat", "and THe dog", "so teh end", "or THe fox", "now adn then"});
  AutocorrectManager().GetLangOptions(1033).SetPair("adn", u"and");
  AutocorrectManager().GetLangOptions(1033).BuildPairIndex();
  boxes_.AnswerAlways(1);
  // Reject All on a replacement refuses that one pair, not the kind: "teh" stays everywhere, but
  // "adn" is still corrected by the second answer. The three changes are the two "THe" and "adn".
  confirm_.Answers = {aaRejectAll, aaAutocorrectAll};
  EXPECT_EQ(AutocorrectDocument(*doc_), 3);
  EXPECT_EQ(ParTextAt(0), "so teh cat");
  EXPECT_EQ(ParTextAt(1), "and The dog");
  EXPECT_EQ(ParTextAt(2), "so teh end");  // the pair refused with Reject All stays refused
  EXPECT_EQ(ParTextAt(3), "or The fox");
  EXPECT_EQ(ParTextAt(4), "now and then");
  // The refusal was stored with the language's data, which outlives the run, so the run has to
  // empty the list at its end.
  EXPECT_EQ(AutocorrectManager().GetLangOptions(1033).PairChoices.GetCount(), 0);
}

// Fixture for conversions of whole paragraphs into lists, tables and lines. On top of the typing
// fixture it installs the list gallery, the paste loader and the document reader and writer, and
// restores them in its destructor, which runs before the base one.
class AutocorrectParagraphs : public AutocorrectTyping {
 protected:
  AutocorrectParagraphs() {
    FreeListGallery();
    ListGalleryState().ReadStore = [this]() -> TSettingsStorage& { return empty_; };
    // Passing null returns the gallery in use so that it can be restored; installing the test's
    // own comes after that.
    previousGallery_ = SetListGallery(nullptr);
    InstallListGallery();
    // With sentence capitals on, the expected "word" could come out as "Word".
    Options().Autocorrect.CapSent = false;
    previousLoader_ = SetPasteLoader(FormatsPasteLoader);
    previousIO_ = SetDocumentIO(&FormatsDocumentIO());
  }
  ~AutocorrectParagraphs() override {
    SetDocumentIO(previousIO_);
    SetPasteLoader(previousLoader_);
    SetListGallery(previousGallery_);
    FreeListGallery();
    // The lambda refers to this fixture's storage and would dangle once the fixture is destroyed.
    ListGalleryState().ReadStore = nullptr;
  }
  void Load(const std::vector<std::string>& pars) {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    std::vector<TStreamBuilder> list;
    for (const std::string& text : pars) list.push_back(TextPar(text));
    SetParagraphs(*doc_, list, {static_cast<int32_t>(list.size()), 0, 0, 0});
  }
  // Enter at the end of the paragraph before the last one (the new, empty paragraph).
  void Enter(const std::vector<std::string>& pars, uint8_t key = 13) {
    // Builds the state just after Enter: the typed paragraphs and a new empty one that holds the
    // caret.
    std::vector<std::string> all = pars;
    all.push_back("");
    Load(all);
    const auto ended = static_cast<int32_t>(pars.size()) - 1;
    doc_->Caret = DocPosAt(ended + 1, 0);
    doc_->TypingFormat = CharFormatAtOffset(*doc_, ended, 0);
    doc_->TypingFormat[caLanguage] = 1033;
    // The length counts the paragraph's end mark, so length - 1 is the end of its text: "* word"
    // has length 7 and the position is 6. The action gets this place in the ended paragraph, not
    // the caret.
    const TDocPos at = DocPosAt(ended, doc_->ParLength(ended) - 1);
    doc_->PerformAction(26, TActionArgs().Add(&key).Add(&at));
  }
  // Runs one kind at the end of the paragraph, as the document run does.
  void KindAtEnd(int32_t par, uint32_t kind) {
    TDocPos pos = DocPosAt(par, doc_->ParLength(par) - 1);
    Autocorrect(*doc_, pos, 1u << kind, 0, 1033);
  }
  TAutoList* ListOf(int32_t par) {
    // The list is stored as a handle in the paragraph format. Zero means no list and kMixed is no
    // handle at all, so both must be excluded before the conversion to a pointer.
    const int32_t handle = doc_->Par(par)->Format[paList];
    return handle > 0 && handle != kMixed ? HandleTo<TAutoList>(static_cast<uint32_t>(handle)) : nullptr;
  }
  int32_t Pictures(int32_t par) {
    int32_t n = 0;
    for (int32_t o = 0; o < doc_->ParLength(par); ++o) n += doc_->Par(par)->Codes.Data()[o] == pcPicture;
    return n;
  }

  IListGallery* previousGallery_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  IDocumentIO* previousIO_ = nullptr;
};

TEST_F(AutocorrectParagraphs, TypedBulletsBecomeAListForBothParagraphs) {
  struct TCase {
    const char* typed;
    std::u16string bullet;  // level text of the new list; empty: no list
  } cases[] = {
      {"* word", u"\uF0B7"},  // the gallery's bullet
      {"- word", u"-"},
      {"> word", u"\uF0D8"},
      {"\x97 word", u"\u2014"},
      {"*word", u""},
      {"* ", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The sign needs both a blank after it and some text: "*word" and "* " make no list.
    Enter({c.typed});
    TAutoList* list = ListOf(0);
    if (c.bullet.empty()) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Levels[0].Text, c.bullet);
    // Both paragraphs must share one list object, so that the new paragraph goes on with the same
    // bullets; two equal lists would fail here.
    EXPECT_EQ(ListOf(1), list);
    EXPECT_EQ(Text(), "word");
    EXPECT_EQ(doc_->Caret.Par, 1);
    EXPECT_EQ(doc_->Caret.Offset, 0);
  }
  // A line break runs no paragraph conversion.
  Enter({"* word"}, 11);
  EXPECT_EQ(ListOf(0), nullptr);
  // One Undo brings back the typed bullet.
  Enter({"* word"});
  doc_->Undo(true);
  EXPECT_EQ(Text(), "* word");
  EXPECT_EQ(ListOf(0), nullptr);
}

TEST_F(AutocorrectParagraphs, TypedNumbersStartOrContinueAList) {
  Load({"1. item", "2. item", "5. item", "1234567890123. item"});
  // The paragraphs are converted from the top down, because "2." can only join a list that "1."
  // has already made.
  KindAtEnd(0, akAutoList);
  KindAtEnd(1, akAutoList);
  KindAtEnd(2, akAutoList);  // no list above reaches 5, and 5 starts none
  KindAtEnd(3, akAutoList);  // a label over 12 characters
  ASSERT_NE(ListOf(0), nullptr);
  EXPECT_EQ(ListOf(1), ListOf(0));
  // The level text is a U+0000 where the number goes, followed by the typed dot. The explicit
  // length 2 is needed because a string built from the literal alone would end at that first
  // character.
  EXPECT_EQ(ListOf(0)->Levels[0].Text, std::u16string(u"\u0000.", 2));
  EXPECT_EQ(ListOf(0)->Levels[0].StartValue, 1);
  EXPECT_EQ(ParText(*doc_, 1), "item");
  EXPECT_EQ(ListOf(2), nullptr);
  EXPECT_EQ(ListOf(3), nullptr);
  // "a)" takes the gallery's letter list.
  Load({"a) item"});
  KindAtEnd(0, akAutoList);
  ASSERT_NE(ListOf(0), nullptr);
  EXPECT_EQ(ListOf(0)->Levels[0].NumberFormat, 4);
}

TEST_F(AutocorrectParagraphs, SmallPicturesBecomeBullets) {
  struct TCase {
    const char* picture;  // size and frame
    bool bullet;
  } cases[] = {
      {"\\picwgoal1440\\pichgoal1440", true},
      {"\\picwgoal1441\\pichgoal720", false},
      {"\\picwgoal2880\\pichgoal2880\\picscalex50\\picscaley50", true},
      {"{\\*\\picprop{\\sp{\\sn fLine}{\\sv 1}}}\\picwgoal720\\pichgoal720", false},
  };
  for (const TCase& c : cases) {
    // The limit applies to the size as displayed, in twips: 1440 is accepted and 1441 is not,
    // while 2880 at 50 percent comes to 1440 and is accepted. A picture with a frame line is
    // refused even at 720.
    SCOPED_TRACE(c.picture);
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    // A one-pixel PNG at the size given.
    const std::string rtf = std::string("{\\rtf1\\ansi{\\pict\\pngblip\\picw1\\pich1") + c.picture +
                            " 89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b550000000a4944415478"
                            "9c636000000002000148afa4710000000049454e44ae426082}\\tab word\\par\\par}";
    ASSERT_TRUE(LoadRtfFromMemory(*doc_, rtf));
    // Confirms that the picture was read; otherwise a case expecting no bullet would pass without
    // testing anything.
    ASSERT_EQ(Pictures(0), 1);
    KindAtEnd(0, akAutoList);
    EXPECT_EQ(ListOf(0) != nullptr, c.bullet);
    if (!c.bullet) continue;
    EXPECT_EQ(Text(), "word");
    EXPECT_NE(ListOf(0)->Levels[0].PictureBullet, 0u);
  }
}

TEST_F(AutocorrectParagraphs, SignsAndTabsBecomeABorderedTable) {
  Enter({"+\t+\t+"});
  ASSERT_TRUE(AutocorrectRunState().Report.TableMade);
  const TTableRow* row = GetRowFormat(*doc_, 0);
  ASSERT_NE(row, nullptr);
  // The signs are the column borders, so three of them enclose two cells.
  EXPECT_EQ(row->CellCount, 2);
  EXPECT_EQ(row->PaddingLeft, 108);
  for (const TTableBorder& border : row->Cells[1].Borders) {
    EXPECT_EQ(border.Width, 10);
    EXPECT_EQ(border.Style, 1);  // single
  }
  EXPECT_EQ(row->Cells[0].RightEdge, 720);  // the default stops, one for each tab
  EXPECT_EQ(row->Cells[1].RightEdge, 1440);
  // More tabs than stops: that column and every later one are 180 twips wide.
  Enter({"+" + std::string(45, '\t') + "+\t+"});
  row = GetRowFormat(*doc_, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Cells[0].RightEdge, 180);
  EXPECT_EQ(row->Cells[1].RightEdge, 360);
  // Enter had left the caret in the paragraph below; making the table moves it back to the start
  // of the first cell.
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(doc_->Caret.Offset, 0);
  // At most 63 columns: signs and tabs after the last go with it, anything else makes none.
  std::string wide = "+";
  // Makes 65 signs and so 64 columns, one more than the limit.
  for (int32_t c = 0; c < 64; ++c) wide += "\t+";
  Enter({wide});
  row = GetRowFormat(*doc_, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->CellCount, kMaxTextTableColumns);
  // Adding "x" to the overlong line prevents the table, so the text beyond the last permitted
  // column is still checked. "++" and "+ +" fail for want of a tab between the signs.
  for (const std::string& text : std::vector<std::string>{"+\tx\t+", "+\t+x", "+ +", "++", wide + "x"}) {
    SCOPED_TRACE(text);
    Enter({text});
    // Tables were made earlier in this test, so this also shows that the report describes the
    // latest run only.
    EXPECT_FALSE(AutocorrectRunState().Report.TableMade);
    EXPECT_EQ(GetRowFormat(*doc_, 0), nullptr);
  }
}

TEST_F(AutocorrectParagraphs, DashesBecomeAHorizontalLine) {
  Options().Autocorrect.ReplTxt = false;  // the pair "--" would make "-\u2014" first
  struct TCase {
    const char* text;
    bool line;
  } cases[] = {
      {"---", true}, {"\x97-", true}, {"\x96\x96\x96\x96", true}, {"--", false}, {"-\x97", false},
      {"--- see", false},  // the text would be lost with it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The line rule is among the kinds that Enter alone brings, so the cases go through Enter. The
    // order of the signs matters: an em dash followed by a hyphen makes a line, the reverse does
    // not.
    Enter({c.text});
    EXPECT_EQ(Pictures(0), c.line ? 1 : 0);
    if (!c.line) continue;
    // The dashes are gone: what is left is the picture of the line and the paragraph's end mark.
    EXPECT_EQ(doc_->ParLength(0), 2);
    const TDocObject* line = ObjectAt(*doc_, DocPosAt(0, 0));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsHorizontalRule());
  }
}

// The date commands' answers: the language's nonbreaking-space choice, and the ordinal rule
// over an inserted date alone (the text before it stays as typed).
TEST_F(AutocorrectTyping, InsertedDatesTakeTheOrdinalRuleAndTheLanguagesSpacing) {
  EXPECT_TRUE(DateSpacesNonBreaking(1036));
  AutocorrectManager().GetLangOptions(1036).NonbrSpcs = false;
  // 0x0C0C and 1036 (0x040C) share the primary language 0x0C and so one set of data; English keeps
  // its own setting.
  EXPECT_FALSE(DateSpacesNonBreaking(0x0C0C));  // the primary language's data
  EXPECT_TRUE(DateSpacesNonBreaking(1033));

  Run("the 1st and 21st May", 0, 0);
  // The range 12 to 20 is "21st May". Its "st" at 14 and 15 is raised, while the "st" of "1st" at
  // 5 and 6 lies before the range.
  EXPECT_TRUE(AutocorrectInsertedDate(*doc_, TDocRange{DocPosAt(0, 12), DocPosAt(0, 20)}));
  EXPECT_EQ(Attr(14, caScript), 1);
  EXPECT_EQ(Attr(15, caScript), 1);
  EXPECT_EQ(Attr(5, caScript), 0);  // before the range
  EXPECT_EQ(Text(), "the 1st and 21st May");
  Run("02 May 2023", 0, 0);
  // False means that nothing was changed: "02" has no ordinal ending.
  EXPECT_FALSE(AutocorrectInsertedDate(*doc_, TDocRange{DocPosAt(0, 0), DocPosAt(0, 11)}));
  EXPECT_FALSE(AutocorrectInsertedDate(*doc_, TDocRange{DocPosAt(5, 0), DocPosAt(5, 3)}));  // no such paragraph
}

}  // namespace
}  // namespace qv::test
