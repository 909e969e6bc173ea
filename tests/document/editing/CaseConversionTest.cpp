/*
 * Runs text conversions through document action 24 and checks the text, the formats, the fields
 * and the undo steps they leave. Convert packs the arguments and calls PerformAction, which
 * reaches the worker that RegisterConversionWorkers puts in place; a single test calls the byte
 * mapping directly instead. The fixture supplies fake fonts and its own font manager, and both it
 * and the keyboard layout helpers change process-wide state that their destructors put back. Many
 * tests take an image of the document before converting and compare it with the document after
 * Undo.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/editing/CaseConversion.h"
#include "document/editing/TextSteps.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "foundation/OptionsHolder.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/locale/Collation.h"

namespace qv::test {
namespace {

constexpr uint8_t kOutlineFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

class CaseConversionTest : public ::testing::Test {
 protected:
  CaseConversionTest() {
    fake_.System().SetFamilies(
        {{"Times New Roman", 0, kOutlineFace}, {"Arial", 0, kOutlineFace}, {"Symbol", 2, kOutlineFace}});
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    // Putting an empty worker into slot 24 is a way to get hold of the one that was there, so that
    // the destructor can restore it. The registration after it fills the slot for the tests.
    saved_ = SetActionWorker(24, TActionWorker{});
    RegisterConversionWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~CaseConversionTest() override {
    // The document is released while its worker and fonts are still in place. The global font
    // manager pointer is switched back before fonts_ is freed, so it does not point to a deleted
    // object.
    doc_.reset();
    SetActionWorker(24, saved_);
    SetFontManager(previousFonts_);
    fonts_.reset();
  }
  void Set(const std::vector<TStreamBuilder>& pars) {
    SetParagraphs(*doc_, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  }
  // Kind 24 over the range (nil: the selection), as the commands run it.
  void Convert(uint8_t kind, const TDocRange* range, uint16_t flags = 0, const TLayoutRequest* layouts = nullptr,
               const int32_t* target = nullptr) {
    // The worker takes its arguments by position: nil, the range or nil, the kind, the flags, then
    // at most one extra value. That value is a layout request for the keyboard kind or a target
    // for the character set kind; no test passes both.
    TActionArgs args;
    args.AddNil();
    if (range)
      args.Add(range);
    else
      args.AddNil();
    args.Add(&kind).Add(&flags);
    if (layouts) args.Add(layouts);
    if (target) args.Add(target);
    doc_->PerformAction(24, args);
  }
  // Converts the whole first paragraph (its mark included) and returns its text.
  std::string ConvertAll(uint8_t kind, const std::string& text) {
    Set({TextPar(text)});
    // The range ends behind the paragraph mark, so the conversion has to handle the mark as well
    // as the letters.
    const TDocRange r{DocPosAt(0, 0), DocPosAt(0, doc_->ParLength(0))};
    Convert(kind, &r);
    return ParText(*doc_, 0);
  }

  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker saved_;
};

TEST(CaseMapping, OneByteThroughTheCodePageAndTheLanguage) {
  struct Case {
    uint8_t Ch;
    int32_t CodePage;
    uint32_t Language;
    uint32_t Flags;
    uint8_t Expected;
  };
  // A case change is a lookup through the code page and not a fixed distance: 0xE4 goes down by
  // 0x20 to 0xC4, but 0xFF goes down by 0x60 to 0x9F. When the mapped character has no byte in the
  // code page, the input byte comes back unchanged. Language and code page both matter, as the two
  // Turkish "i" cases show.
  const Case cases[] = {
      {'a', 1252, 1033, LCMAP_UPPERCASE, 'A'},
      {0xE4, 1252, 1033, LCMAP_UPPERCASE, 0xC4},    // a umlaut
      {0xFF, 1252, 1033, LCMAP_UPPERCASE, 0x9F},    // y diaeresis, 0x9F in 1252
      {0xDF, 1252, 1031, LCMAP_UPPERCASE, 0xDF},    // sharp s has no one-character capital
      {'i', 1254, 0x041F, LCMAP_UPPERCASE, 0xDD},   // Turkish dotted capital I
      {'i', 1252, 0x041F, LCMAP_UPPERCASE, 'i'},    // ... which 1252 cannot hold
      {'I', 1254, 0x041F, LCMAP_LOWERCASE, 0xFD},   // Turkish dotless small i
      {0xC0, 1251, 0x0419, LCMAP_LOWERCASE, 0xE0},  // Cyrillic A
      {'5', 1252, 1033, LCMAP_UPPERCASE, '5'},
      {0x82, 932, 1041, LCMAP_LOWERCASE, 0x82},     // a lead byte stays
  };
  // The casts to int make a failure print the byte as a number and not as a character.
  for (const Case& c : cases)
    EXPECT_EQ(MapCaseByte(c.Ch, c.CodePage, c.Language, c.Flags), c.Expected)
        << int(c.Ch) << " in " << c.CodePage << " for " << c.Language;
}

TEST_F(CaseConversionTest, EachKindOverAWholeParagraph) {
  struct Case {
    uint8_t Kind;
    std::string Text;
    std::string Expected;
  };
  // The strings are Windows-1252 bytes: 0xF6 and 0xD6 are the small and capital o umlaut, 0x93 is
  // an opening double quote. In mixed text a word wholly in capitals is kept ("QUICK"), while one
  // with stray capitals is rebuilt ("brOWN" becomes "Brown"). Whether capitals are kept is decided
  // per sentence in sentence case: "LOUD" is lowered, but "THIS" in the next, mixed sentence
  // stays.
  const Case cases[] = {
      {ckUpperCase, "hello W\xF6rld 1", "HELLO W\xD6RLD 1"},
      {ckLowerCase, "HeLLo W\xD6rld", "hello w\xF6rld"},
      {ckInvertCase, "Hello wORLD 42", "hELLO World 42"},
      // Sentence case: the first letter after an opening quote, acronyms and names kept.
      {ckSentenceCase, "\x93the NASA probe passed Paris. it was late.",
       "\x93The NASA probe passed Paris. It was late."},
      {ckSentenceCase, "'quoted start", "'Quoted start"},
      {ckSentenceCase, "hELLO there", "Hello there"},
      // A sentence all in capitals keeps only its first capital.
      {ckSentenceCase, "THIS IS LOUD. and THIS is not.", "This is loud. And THIS is not."},
      // Heading case: every word capitalised, capitals kept unless all are.
      {ckHeadingCase, "the QUICK brOWN fox", "The QUICK Brown Fox"},
      {ckHeadingCase, "ALL CAPS HEADING", "All Caps Heading"},
      {ckHeadingCase, "(a) \"quoted\" words", "(A) \"Quoted\" Words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ConvertAll(c.Kind, c.Text), c.Expected);
    EXPECT_EQ(doc_->ParCount(), 1);
    // The mark was inside the converted range, so it must still be the last code and must not have
    // split the paragraph.
    EXPECT_EQ(doc_->Par(0)->Codes.Data()[doc_->ParLength(0) - 1], pcParMark);
  }
}

TEST_F(CaseConversionTest, FormatsMarksAndTaggedCharactersStayAndUndoRestoresTheDocument) {
  // "ab" plain, "cd" bold, a UTF-16 character, "ef" italic; then a centred paragraph.
  TStreamBuilder b;
  // Positions are a 0, b 1, c 2, d 3, the UTF-16 character 4, e 5 and f 6. Bold is switched off
  // after the UTF-16 character, so it covers 2 to 4, and italic covers 5 and 6.
  b.Run("ab").Attr(caBold, 1).Run("cd").Utf16(u'\x436').Attr(caBold, 0).Attr(caItalic, 1).Run("ef");
  b.Attr(caItalic, 0).Mark();
  Set({b, TextPar("second line"), TextPar("third")});
  // A centred second paragraph shows that its paragraph format survives when its mark lies in the
  // converted range.
  doc_->Par(1)->Format[paAlignment] = 1;
  const TDocImage before = Image(*doc_);
  // Upper case over both paragraphs, the second's mark included.
  const TDocRange r{DocPosAt(0, 1), DocPosAt(1, doc_->ParLength(1))};
  // The range starts at offset 1, so the first "a" stays small. ParText gives no byte for the
  // tagged character, which is why "aBCDEF" has six letters.
  Convert(ckUpperCase, &r);
  EXPECT_EQ(ParText(*doc_, 0), "aBCDEF");
  EXPECT_EQ(ParText(*doc_, 1), "SECOND LINE");
  EXPECT_EQ(ParText(*doc_, 2), "third");
  ASSERT_EQ(doc_->ParCount(), 3);
  EXPECT_EQ(doc_->Par(1)->Format[paAlignment], 1);
  doc_->Par(0)->Normalize();
  for (int32_t pos = 0; pos < 7; ++pos) {
    const TCharFormat f = CharFormatAtPosition(*doc_->Par(0), pos);
    EXPECT_EQ(f[caBold], pos == 2 || pos == 3 || pos == 4 ? 1 : 0) << pos;
    EXPECT_EQ(f[caItalic], pos == 5 || pos == 6 ? 1 : 0) << pos;
  }
  doc_->Par(0)->BuildPlainText();
  EXPECT_EQ(doc_->Par(0)->PlainChars()[4], u'\x436');  // a tagged character keeps its case
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  doc_->Redo();
  EXPECT_EQ(ParText(*doc_, 1), "SECOND LINE");
  // Undoing a second time checks that Redo recorded enough to go back to the first state again.
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

TEST_F(CaseConversionTest, HeadingCaseSplitsWordsAtApostrophesInFrenchOnly) {
  const std::pair<int32_t, std::string> cases[] = {{0x040C, "L'Homme Est L\xE0"}, {0x0410, "L'Homme Est L\xE0"},
                                                   {0x0409, "L'homme Est L\xE0"}};
  // The language is read from the run's own attribute. Italian (0x0410) splits at the apostrophe
  // as French (0x040C) does; in English (0x0409) the apostrophe stays inside the word, so "homme"
  // keeps its small h.
  for (const auto& [language, expected] : cases) {
    TStreamBuilder b;
    b.Attr(caLanguage, language).Run("l'homme est l\xE0").Mark();
    Set({b});
    // The text is 14 characters long, so this range stops before the paragraph mark.
    const TDocRange r{DocPosAt(0, 0), DocPosAt(0, 14)};
    Convert(ckHeadingCase, &r);
    EXPECT_EQ(ParText(*doc_, 0), expected) << language;
  }
}

TEST_F(CaseConversionTest, FieldMarksInsideAndAtTheEdgesOfTheRangeStay) {
  // "a" [bookmark "bc" bookmark] "d": ranges over all, over the field's text, and inside it.
  const std::pair<int32_t, int32_t> cases[] = {{0, 4}, {1, 3}, {2, 3}};
  // The bookmark's marks take no position: a, b, c and d are at 0 to 3 and the field spans 1 to 3.
  // The second range has both its ends on the field's marks, and the third starts inside the field
  // and ends on its end mark.
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    auto* mark = new TField(etBookmark, 0);
    // The raw pointer is kept to prove later that the same field object, and not a new one, is
    // still in the document.
    doc_->Fields.Add(mark);
    TStreamBuilder b;
    b.Run("a").FieldStart(*mark).Run("bc").FieldEnd(*mark).Run("d").Mark();
    Set({b});
    // The field marks came in with the paragraph's stream, so the field index has to be flagged as
    // out of date.
    doc_->SetFlag(dfFieldIndexStale, true);
    const TDocImage before = Image(*doc_);
    const TDocRange r{DocPosAt(0, from), DocPosAt(0, to)};
    Convert(ckUpperCase, &r);
    std::string expected = "abcd";
    // ASCII capitals lie 32 below the small letters. For the range 1 to 3 the expected text is
    // "aBCd".
    for (int32_t i = from; i < to; ++i) expected[static_cast<size_t>(i)] = static_cast<char>(expected[static_cast<size_t>(i)] - 32);
    EXPECT_EQ(ParText(*doc_, 0), expected);
    ASSERT_TRUE(doc_->Fields.Contains(mark));
    // The index is brought up to date first, so that the range read below reflects the converted
    // paragraph.
    UpdateFieldIndex(*doc_);
    TDocRange field;
    GetFieldRange(*doc_, *mark, field);
    EXPECT_EQ(field.Start.Offset, 1);
    EXPECT_EQ(field.End.Offset, 3);
    doc_->Undo(true);
    EXPECT_EQ(Image(*doc_), before);
  }
}

TEST_F(CaseConversionTest, ABareCaretConvertsItsWordOnlyWithFormattingWithoutSelection) {
  Set({TextPar("one two three")});
  // Offset 5 is inside "two", which spans 4 to 7. With no range given and nothing selected, the
  // option decides whether that word is converted.
  doc_->Caret = DocPosAt(0, 5);
  stand_.Options.FormatWithoutSelection = false;
  Convert(ckUpperCase, nullptr, kConvertKeepSelection);
  EXPECT_EQ(ParText(*doc_, 0), "one two three");
  stand_.Options.FormatWithoutSelection = true;
  Convert(ckUpperCase, nullptr, kConvertKeepSelection);
  EXPECT_EQ(ParText(*doc_, 0), "one TWO three");
  EXPECT_EQ(doc_->Caret.Offset, 5);
}

TEST_F(CaseConversionTest, FontCharacterSetKeepsTheBytesAndChangesTheRegistration) {
  Set({TextPar("\xEF\xF0\xE8")});
  const TDocImage before = Image(*doc_);
  const int32_t target = -1251;  // a negated code page
  const TDocRange r{DocPosAt(0, 0), DocPosAt(0, 3)};
  // The bytes stay and just their reading changes: the run gets a font registration with the same
  // name but character set 204, whose code page is 1251. That is why the test compares the
  // registration as well as the text.
  Convert(ckFontCharset, &r, 0, nullptr, &target);
  EXPECT_EQ(ParText(*doc_, 0), "\xEF\xF0\xE8");
  doc_->Par(0)->Normalize();
  const int32_t font = CharFormatAtPosition(*doc_->Par(0), 0)[caFont];
  EXPECT_EQ(fonts_->Registration(font).RegisteredCharSet, 204);
  EXPECT_EQ(fonts_->Registration(font).Name, "Times New Roman");
  EXPECT_EQ(RunCodePage(font), 1251);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

// The installed keyboard layouts and the layout manager for one test.
class LayoutScope {
 public:
  explicit LayoutScope(const std::string& layouts) {
    // The value is copied before setenv replaces the variable, because the pointer from getenv may
    // not outlast that. hadHome_ tells an unset variable from an empty one, so the destructor can
    // unset it again.
    const char* home = std::getenv("QV_HOME");
    hadHome_ = home != nullptr;
    savedHome_ = home ? home : "";
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    // The list is captured by value because the installed function outlives the constructor's
    // argument.
    SetLayoutListSource([layouts] { return layouts; });
    manager_ = std::make_unique<TLayoutManager>();
    SetLayoutManager(manager_.get());
  }
  ~LayoutScope() {
    // The global pointer is cleared before the manager is deleted. Tests switch the active
    // keyboard layout, so the first one of the list is activated again once the special list is
    // gone.
    SetLayoutManager(nullptr);
    manager_.reset();
    SetLayoutListSource(nullptr);
    ActivateKeyboardLayout(GetKeyboardLayoutList().at(0));
    // The language manager and the options holder are freed so that nothing they hold from the
    // private home and registry reaches the next test.
    FreeLangManager();
    FreeOptionsHolder();
    if (hadHome_)
      setenv("QV_HOME", savedHome_.c_str(), 1);
    else
      unsetenv("QV_HOME");
  }
  TLayoutManager& Manager() { return *manager_; }

 private:
  // registry_ is built from a path in dir_, so dir_ must stay declared before it. Destruction runs
  // the other way round, and the registry goes before its folder.
  TTestDir dir_;
  TPrivateRegistry registry_{dir_.Path("registry")};
  bool hadHome_ = false;
  std::string savedHome_;
  std::unique_ptr<TLayoutManager> manager_;
};

TEST_F(CaseConversionTest, KeyboardLayoutRetypesTheTextInTheOtherLayout) {
  LayoutScope layouts("ru,us");
  // Layout 0 is "ru" and 1 is "us". With no layout request the active layout counts as the one the
  // text was typed in, and the other one becomes the target.
  ActivateKeyboardLayout(layouts.Manager().Layout(1).Handle);  // typed with "us" by mistake
  Set({TextPar("ghbdtn!")});
  const TDocImage before = Image(*doc_);
  // The range leaves out the "!" at position 6, which the language check further down uses as the
  // unconverted neighbour.
  const TDocRange r{DocPosAt(0, 0), DocPosAt(0, 6)};
  Convert(ckKeyboardLayout, &r);
  // Each character is traced to its key and read again in the other layout: the g key gives 0xEF,
  // h 0xF0, b 0xE8, d 0xE2, t 0xE5 and n 0xF2.
  EXPECT_EQ(ParText(*doc_, 0), "\xEF\xF0\xE8\xE2\xE5\xF2!");  // "privet" in Windows-1251
  doc_->Par(0)->Normalize();
  const TCharFormat f = CharFormatAtPosition(*doc_->Par(0), 0);
  // New bytes alone would show the wrong letters. The run must also get the Russian language and a
  // font registered for character set 204.
  EXPECT_EQ(f[caLanguage], 0x0419);
  EXPECT_EQ(fonts_->Registration(f[caFont]).RegisteredCharSet, 204);
  EXPECT_EQ(CharFormatAtPosition(*doc_->Par(0), 6)[caLanguage], 1033);  // outside the range
  EXPECT_EQ(GetKeyboardLayout(), layouts.Manager().Layout(0).Handle);    // the target is active
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  // Given layouts: back from "ru" to "us".
  const TLayoutRequest back{lrGiven, 0, 1};
  Convert(ckKeyboardLayout, &r, 0, &back);
  EXPECT_EQ(ParText(*doc_, 0), "ghbdtn!");
}

// The layout dialog of the proofing service: records the preselected pair and answers.
class LayoutChooser : public TNoProofing {
 public:
  LayoutChooser() : previous_(SetProofing(this)) {}
  ~LayoutChooser() override { SetProofing(previous_); }
  bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) override {
    // The pair is recorded before the answer, so a cancelled dialog leaves an entry too. On
    // acceptance the two references are swapped in place, which is how the choice reaches the
    // caller.
    Offered.push_back({source, target});
    if (Cancel) return false;
    std::swap(source, target);
    return true;
  }
  std::vector<std::pair<int32_t, int32_t>> Offered;
  bool Cancel = false;

 private:
  IProofing* previous_;
};

TEST_F(CaseConversionTest, AskingForTheLayoutsStartsFromTheCaretLanguageAndMayBeCancelled) {
  LayoutScope layouts("us,ru");
  LayoutChooser chooser;
  Set({TextPar("\xEF\xF0\xE8")});  // Cyrillic typed where Latin was meant
  // The caret's language decides the offered source: Russian is layout 1 here, so the dialog is
  // offered the pair 1, 0.
  doc_->CurrentCharFormat[caLanguage] = 0x0419;
  const TDocImage before = Image(*doc_);
  // The serial shows whether an operation was started. It must stay the same on cancelling, or an
  // undo step without any change could be left behind.
  const uint32_t serial = doc_->LastOperationSerial();
  const TDocRange r{DocPosAt(0, 0), DocPosAt(0, 3)};
  const TLayoutRequest ask{lrAsk, 0, 0};
  chooser.Cancel = true;
  Convert(ckKeyboardLayout, &r, 0, &ask);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(doc_->LastOperationSerial(), serial);
  // Offered: from "ru" (the caret's language) to the layout before it, "us".
  ASSERT_EQ(chooser.Offered.size(), 1u);
  EXPECT_EQ(chooser.Offered[0], std::make_pair(1, 0));
  // The user's choice (here the pair swapped) is what converts: "us" keys read as "ru".
  chooser.Cancel = false;
  // Swapping the offered pair 1, 0 gives source 0 ("us") and target 1 ("ru"), so "ghb" becomes the
  // three Cyrillic bytes.
  Set({TextPar("ghb")});
  Convert(ckKeyboardLayout, &r, 0, &ask);
  EXPECT_EQ(ParText(*doc_, 0), "\xEF\xF0\xE8");
}

TEST_F(CaseConversionTest, OneKeyboardLayoutShowsTheMessageAndChangesNothing) {
  LayoutScope layouts("us");
  Set({TextPar("ghbdtn")});
  const TDocImage before = Image(*doc_);
  const uint32_t serial = doc_->LastOperationSerial();
  const TDocRange r{DocPosAt(0, 0), DocPosAt(0, 6)};
  Convert(ckKeyboardLayout, &r);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(doc_->LastOperationSerial(), serial);
  // The refusal goes through the shell's message list. It comes before any operation starts, as
  // the unchanged serial shows.
  ASSERT_EQ(stand_.Shell.Messages.size(), 1u);
  EXPECT_EQ(stand_.Shell.Messages[0],
            "The \"convert between keyboard layouts\" operation requires at least two keyboard "
            "layouts to be installed.");
}

}  // namespace
}  // namespace qv::test
