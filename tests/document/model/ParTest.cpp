/*
 * Tests the paragraph, which holds its content as a byte stream of characters and 8-byte tags in
 * Text, with one code for each position in Codes. Most tests write a stream with the builder, copy
 * it into a pooled paragraph, run one operation and compare the bytes, flags or positions that
 * result. Later tests follow paragraphs and their memory blocks through the pool and the block
 * cache, and put damaged streams to the checks that guard content from outside. The run decoder
 * and the layout are global hooks, which the tests replace and put back. The pool and the block
 * cache are global too and last from one test to the next.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "StreamBuilder.h"
#include "document/model/Document.h"

namespace qv {
namespace {

using test::Bytes;
using test::TStreamBuilder;

// Fields of every kind the field-mark pass tells apart.
struct TFields {
  // Two fields of the same kind and number but with different handles, so a test can tell a
  // field's own marks from those of another one like it.
  TField plain{etField, 33};
  TField other{etField, 33};
  TField bookmark{etBookmark, 0};
  TField noteText{etNoteText, 0};
  TField noteRef{etNoteReference, 0};
  TField noteNumber{etNoteNumber, 0};
  TField indexEntry{etField, kFieldIndexEntry};
  TField symbol{etField, kFieldSymbol};
};

class ParTest : public ::testing::Test {
 protected:
  // The paragraph comes from the pool and goes back in TearDown, while the fields whose handles
  // its tags carry are still alive.
  void SetUp() override { par_ = GetPar(nullptr); }
  void TearDown() override { PutPar(par_); }

  // Every call refills the one paragraph of the fixture, so a reference kept from an earlier call
  // shows the newer content.
  TPar& Par(const TStreamBuilder& b) {
    b.Into(*par_);
    return *par_;
  }

  TFields f_;
  TPar* par_ = nullptr;
};

TEST_F(ParTest, NormalizeCases) {
  struct Case {
    const char* name;
    std::function<void(TStreamBuilder&)> in;
    std::function<void(TStreamBuilder&)> out;
  };
  const TFields& f = f_;
  // Each case gives a stream and what it must become. The two trailing-tag cases mark a length
  // limit: seven letters and a tag make 15 bytes and the tag stays, eight letters and a tag make
  // 16 and it goes. Field marks are never dropped, even behind the terminator, because they are
  // not attribute tags.
  const Case cases[] = {
      {"first paragraph of a new document stays", [](auto& b) { b.Attr(caSize, 20).Mark(); },
       [](auto& b) { b.Attr(caSize, 20).Mark(); }},
      {"two size tags without text between leave the second",
       [](auto& b) { b.Run("a").Attr(caSize, 20).Attr(caSize, 22).Run("b").Mark(); },
       [](auto& b) { b.Run("a").Attr(caSize, 22).Run("b").Mark(); }},
      {"a second tag that restores the value in force removes both",
       [](auto& b) { b.Run("a").Attr(caSize, 20).Attr(caSize, 24).Run("b").Mark(); },
       [](auto& b) { b.Run("ab").Mark(); }},
      {"restoring the value before the last position, not the default",
       [](auto& b) {
         // At "a" the size in force is 20, so the tags 30 and 20 together change nothing and both
         // go. Comparing with the default size instead would wrongly keep the second one.
         b.Attr(caSize, 20).Run("a").Attr(caSize, 30).Attr(caSize, 20).Run("b").Mark();
       },
       [](auto& b) { b.Attr(caSize, 20).Run("ab").Mark(); }},
      {"a tag equal to the default at the start goes",
       [](auto& b) { b.Attr(caBold, 0).Run("a").Mark(); }, [](auto& b) { b.Run("a").Mark(); }},
      {"a tag repeating the value in force goes",
       [](auto& b) { b.Attr(caBold, 1).Run("a").Attr(caBold, 1).Run("b").Mark(); },
       [](auto& b) { b.Attr(caBold, 1).Run("ab").Mark(); }},
      {"pending tags of different attributes all stay",
       [](auto& b) { b.Run("a").Attr(caBold, 1).Attr(caItalic, 1).Special(pcTab).Mark(); },
       [](auto& b) { b.Run("a").Attr(caBold, 1).Attr(caItalic, 1).Special(pcTab).Mark(); }},
      {"a bold tag before a field start ends up behind it",
       [&f](auto& b) { b.Run("a").Attr(caBold, 1).FieldStart(f.plain).Run("b").Mark(); },
       [&f](auto& b) { b.Run("a").FieldStart(f.plain).Attr(caBold, 1).Run("b").Mark(); }},
      {"a field mark moves over several attribute tags and stops at text",
       [&f](auto& b) {
         // The mark moves left over both tags and halts at the text, while the tags keep their own
         // order behind it.
         b.Run("a").Attr(caBold, 1).Attr(caItalic, 1).FieldEnd(f.plain).Run("b").Mark();
       },
       [&f](auto& b) {
         b.Run("a").FieldEnd(f.plain).Attr(caBold, 1).Attr(caItalic, 1).Run("b").Mark();
       }},
      {"a field mark stops at a character-bearing tag",
       [&f](auto& b) { b.Special(pcTab).FieldStart(f.plain).Run("b").Mark(); },
       [&f](auto& b) { b.Special(pcTab).FieldStart(f.plain).Run("b").Mark(); }},
      {"a field mark between two tags of one attribute: the earlier still goes",
       [&f](auto& b) {
         // Once the field mark has moved in front of size 20, the two size tags stand side by side
         // and the earlier one has no effect on any character.
         b.Run("a").Attr(caSize, 20).FieldStart(f.plain).Attr(caSize, 22).Run("b").Mark();
       },
       [&f](auto& b) { b.Run("a").FieldStart(f.plain).Attr(caSize, 22).Run("b").Mark(); }},
      {"a note reference start moves in front of a field start",
       [&f](auto& b) { b.Run("a").FieldStart(f.bookmark).FieldStart(f.noteRef).Mark(); },
       [&f](auto& b) { b.Run("a").FieldStart(f.noteRef).FieldStart(f.bookmark).Mark(); }},
      {"a note start stays behind another note start",
       [&f](auto& b) { b.Run("a").FieldStart(f.noteNumber).FieldStart(f.noteRef).Mark(); },
       [&f](auto& b) { b.Run("a").FieldStart(f.noteNumber).FieldStart(f.noteRef).Mark(); }},
      {"a note text start moves in front of a bookmark end",
       [&f](auto& b) { b.Run("a").FieldEnd(f.bookmark).FieldStart(f.noteText).Mark(); },
       [&f](auto& b) { b.Run("a").FieldStart(f.noteText).FieldEnd(f.bookmark).Mark(); }},
      {"a note reference start stays behind a bookmark end",
       [&f](auto& b) { b.Run("a").FieldEnd(f.bookmark).FieldStart(f.noteRef).Mark(); },
       [&f](auto& b) { b.Run("a").FieldEnd(f.bookmark).FieldStart(f.noteRef).Mark(); }},
      {"an ordinary end moves in front of a note end",
       [&f](auto& b) { b.Run("a").FieldEnd(f.noteRef).FieldEnd(f.plain).Mark(); },
       [&f](auto& b) { b.Run("a").FieldEnd(f.plain).FieldEnd(f.noteRef).Mark(); }},
      {"an index entry end moves in front of other entries' marks, not its own start",
       [&f](auto& b) {
         // The entry's end passes the end of the other field and the bookmark's start, then stops
         // behind its own start, so an empty entry stays a start followed by an end.
         b.Run("a")
             .FieldStart(f.indexEntry)
             .FieldStart(f.bookmark)
             .FieldEnd(f.other)
             .FieldEnd(f.indexEntry)
             .Mark();
       },
       [&f](auto& b) {
         b.Run("a")
             .FieldStart(f.indexEntry)
             .FieldEnd(f.indexEntry)
             .FieldStart(f.bookmark)
             .FieldEnd(f.other)
             .Mark();
       }},
      {"attribute tags behind the terminator go",
       [](auto& b) { b.Run("a").Mark().Attr(caBold, 1).Attr(caItalic, 1); },
       [](auto& b) { b.Run("a").Mark(); }},
      {"a stream of 15 bytes keeps its trailing tag",
       [](auto& b) { b.Run("abcdefg").Attr(caBold, 1); },
       [](auto& b) { b.Run("abcdefg").Attr(caBold, 1); }},
      {"a stream of 16 bytes loses it", [](auto& b) { b.Run("abcdefgh").Attr(caBold, 1); },
       [](auto& b) { b.Run("abcdefgh"); }},
      {"a field end at the end is not an attribute tag",
       [&f](auto& b) { b.Run("a").Mark().FieldEnd(f.plain); },
       [&f](auto& b) { b.Run("a").Mark().FieldEnd(f.plain); }},
  };
  for (const Case& c : cases) {
    TStreamBuilder in;
    TStreamBuilder want;
    c.in(in);
    c.out(want);
    // No flag is set between the cases, so the loop counts on the refill leaving pfNormalized
    // clear. Otherwise Normalize would return at once from the second case on.
    TPar& p = Par(in);
    p.Normalize();
    EXPECT_EQ(Bytes(p.Text), want.Text()) << c.name;
    // Attribute tags and field marks take no position, so moving or dropping them must leave the
    // position codes as they were.
    EXPECT_EQ(Bytes(p.Codes), want.Codes()) << c.name;
    EXPECT_TRUE(p.Flags & pfNormalized) << c.name;
  }
}

TEST_F(ParTest, NormalizeSetsContentFlagsAndRunsOnlyWhenMarked) {
  test::TFakeFonts fonts;
  TDocObject picture;
  TDocObject rule;
  // Pictures and rules are objects of one type. This property is what makes the paragraph count as
  // holding a rule.
  rule.Format.SetProperty(spidHorizRule, 1);
  struct Case {
    const char* name;
    std::function<void(TStreamBuilder&)> in;
    uint16_t flags;
  };
  const Case cases[] = {
      {"plain text", [](auto& b) { b.Run("a").Mark(); }, 0},
      {"UTF-16 character", [](auto& b) { b.Utf16(u'\x263A').Mark(); }, pfSymbolText},
      {"symbol font", [](auto& b) { b.Attr(caFont, 7).Run("a").Mark(); }, pfSymbolText},
      {"SYMBOL field",
       [this](auto& b) { b.FieldStart(f_.symbol).Run("a").FieldEnd(f_.symbol).Mark(); },
       pfSymbolText},
      {"raised text", [](auto& b) { b.Attr(caVertOffset, 3).Run("a").Mark(); }, pfRaisedText},
      {"picture", [&](auto& b) { b.Picture(picture).Mark(); }, pfHasObject},
      {"horizontal rule", [&](auto& b) { b.Object(rule).Mark(); }, pfHasRule},
  };
  for (const Case& c : cases) {
    TStreamBuilder in;
    c.in(in);
    TPar& p = Par(in);
    // All content flags start out set, so a stale one shows up if Normalize fails to work it out
    // again. The plain text and the word list must lose their valid flags, because the stream may
    // have changed, while pfLinesBuilt has to survive.
    p.Flags = pfSymbolText | pfPlainTextValid | pfWordListValid | pfRaisedText | pfHasObject |
              pfHasRule | pfLinesBuilt;
    p.Normalize();
    EXPECT_EQ(p.Flags, c.flags | pfNormalized | pfLinesBuilt) << c.name;
  }

  // With bit 1 set nothing is touched.
  TStreamBuilder b;
  // A bold tag of value 0 at the start is one that Normalize would drop, so unchanged bytes prove
  // that it returned early.
  b.Attr(caBold, 0).Run("a").Mark();
  TPar& p = Par(b);
  p.Flags = pfNormalized | pfPlainTextValid;
  p.Normalize();
  EXPECT_EQ(Bytes(p.Text), b.Text());
  EXPECT_EQ(p.Flags, pfNormalized | pfPlainTextValid);
}

TEST_F(ParTest, StreamOffset) {
  TStreamBuilder b;
  // Positions: 0 'a', 1 'b' (behind three tags), 2 'c', 3 tab, 4 'd', 5 mark.
  b.Run("a").Attr(caBold, 1).Attr(caItalic, 1).Attr(caSize, 20).Run("bc").Special(pcTab);
  b.FieldStart(f_.plain).Run("d").FieldEnd(f_.plain).Mark();
  TPar& p = Par(b);
  struct Case {
    int32_t pos, offset;
  };
  // Position 1 lies behind one byte of text and three tags, at 1 + 24 = 25. The tab's tag starts
  // at 27 and takes 8 bytes, the field start takes 8 more, so "d" is at 43. One byte for it and 8
  // for the field end put the mark at 52. Positions below 0 give the first offset and positions
  // past the end give the last.
  const Case cases[] = {{0, 0},  {1, 1 + 24}, {2, 26}, {3, 27},   {4, 43},
                        {5, 52}, {6, 52},     {-3, 0}, {1000, 52}};
  for (const Case& c : cases) EXPECT_EQ(p.StreamOffset(c.pos), c.offset) << "pos " << c.pos;

  TStreamBuilder leading;
  leading.Attr(caBold, 1).Run("x").Mark();
  // A position's offset is that of its character, behind the tags in front of it, so even position
  // 0 need not be at offset 0.
  EXPECT_EQ(Par(leading).StreamOffset(0), 8);
  EXPECT_EQ(Par(TStreamBuilder()).StreamOffset(0), 0);
}

// Records the code page of every converted run and maps each byte to itself.
std::vector<std::pair<int32_t, std::string>> gDecoded;
// It is installed by its address and carries no state of its own, so it writes to a global that
// the test has to clear first.
void RecordingDecoder(int32_t codePage, const uint8_t* bytes, int32_t n, char16_t* out) {
  gDecoded.emplace_back(codePage, std::string(bytes, bytes + n));
  for (int32_t i = 0; i < n; ++i) out[i] = bytes[i];
}

TEST_F(ParTest, PlainTextConvertsRunsByTheirFontsCodePage) {
  test::TFakeFonts fonts;
  TSection section;
  TDocObject picture;
  TStreamBuilder b;
  b.Run("A").Attr(caFont, 5).Run("BB").Attr(caFont, 6).Run("C").Attr(caFont, 7).Run("D");
  // Fonts 6 and 7 have charsets that are read as 1252 here, while 5 and 8 bring their own code
  // pages. Each font change starts a new run and therefore a new call of the decoder.
  b.Attr(caFont, 8).Run("E").Attr(caFont, 1).Run("F");
  b.Utf16(u'\x263A').Special(pcTab).Special(pcEmDash).Picture(picture).SectionBreak(section);
  TPar& p = Par(b);
  gDecoded.clear();
  const TRunDecoder previous = SetRunDecoder(&RecordingDecoder);
  p.BuildPlainText();
  SetRunDecoder(previous);
  const std::vector<std::pair<int32_t, std::string>> wantRuns = {
      {1252, "A"}, {1253, "BB"}, {1252, "C"}, {1252, "D"}, {1250, "E"}, {1252, "F"}};
  EXPECT_EQ(gDecoded, wantRuns);
  // Only the seven letters pass through the decoder. Each of the other five positions adds exactly
  // one character: the UTF-16 value as it stands, and for the rest the position code, so the em
  // dash appears as 0x0E and not as U+2014. This keeps the index in the plain text equal to the
  // position.
  EXPECT_EQ(std::u16string(p.PlainChars(), static_cast<size_t>(p.Length())),
            u"ABBCDEF\x263A\x09\x0E\x0A\x03");
  EXPECT_TRUE(p.Flags & pfPlainTextValid);

  // Valid cache: nothing converts again until the stream is marked changed.
  p.BuildPlainText();
  EXPECT_EQ(gDecoded.size(), wantRuns.size());
}

TEST_F(ParTest, DefaultConverterReadsWindows1252) {
  TStreamBuilder b;
  // Bytes 0x80 to 0x9F are where Windows-1252 differs from Latin-1, so simply widening the bytes
  // would fail on the second and third characters.
  b.Run("a\x80\x9f\xe9").Mark();
  TPar& p = Par(b);
  p.BuildPlainText();
  EXPECT_EQ(std::u16string(p.PlainChars(), 5), u"a\x20AC\x0178\x00E9\x0002");
  EXPECT_EQ(RunCodePage(0), 1252);
}

TEST_F(ParTest, DefaultConverterReadsEachRunInItsCodePage) {
  test::TFakeFonts fonts;
  TStreamBuilder b;
  // Greek (1253), Thai (874 reads as 1252), symbol (1252), Cyrillic (1251).
  b.Attr(caFont, 5).Run("\xe1").Attr(caFont, 6).Run("\xe1").Attr(caFont, 7).Run("\xe1");
  b.Attr(caFont, 11).Run("\xe6").Mark();
  TPar& p = Par(b);
  p.BuildPlainText();
  EXPECT_EQ(std::u16string(p.PlainChars(), 5), u"\x03B1\x00E1\x00E1\x0436\x0002");
}

TEST_F(ParTest, SectionBreakStepsBackOverFieldMarks) {
  TSection section;
  TStreamBuilder withField;
  withField.Run("a").SectionBreak(section).FieldEnd(f_.plain);
  // The lookup goes back from the end of the stream past the field's end mark, and then takes the
  // section from the tag it meets there.
  EXPECT_EQ(Par(withField).SectionBreak(), &section);
  TStreamBuilder plain;
  plain.Run("a").Mark().FieldEnd(f_.plain);
  // A stream that ends in a paragraph mark, ends in text or is empty has no section break and
  // gives null.
  EXPECT_EQ(Par(plain).SectionBreak(), nullptr);
  TStreamBuilder runOnly;
  runOnly.Run("abc");
  EXPECT_EQ(Par(runOnly).SectionBreak(), nullptr);
  EXPECT_EQ(Par(TStreamBuilder()).SectionBreak(), nullptr);
}

TEST_F(ParTest, SymbolRunPositions) {
  test::TFakeFonts fonts;
  TStreamBuilder b;
  // 0-1 "ab" plain; 2-3 "cd" symbol font; 4 tab; 5 UTF-16; 6 'e' plain; SYMBOL field over
  // 7 'f' (a font switch inside it is only remembered); 8 'g' in the remembered symbol font.
  b.Run("ab").Attr(caFont, 7).Run("cd").Special(pcTab).Attr(caFont, 0).Utf16(u'\x2022');
  b.Run("e").FieldStart(f_.symbol).Attr(caFont, 7).Run("f").FieldEnd(f_.symbol).Run("g");
  b.Mark();
  // The tab at 4 stands under the symbol font but is no text, so it is left out. The UTF-16
  // character at 5 counts whatever the font is. Position 7 counts because of the SYMBOL field, and
  // 8 because the font set inside the field takes effect after it.
  EXPECT_EQ(Par(b).SymbolRunPositions(), (std::vector<int32_t>{2, 3, 5, 7, 8}));

  TStreamBuilder none;
  none.Run("abc").Mark();
  EXPECT_TRUE(Par(none).SymbolRunPositions().empty());
}

TEST_F(ParTest, ContainsNoteMark) {
  TStreamBuilder b;
  b.Run("a").Mark();
  EXPECT_FALSE(Par(b).ContainsNoteMark());
  // The builder keeps what it already holds, so this puts the note mark behind the paragraph mark,
  // and the search has to go on past that.
  b.Special(pcNoteMark);
  EXPECT_TRUE(Par(b).ContainsNoteMark());
  EXPECT_FALSE(Par(TStreamBuilder()).ContainsNoteMark());
}

// A layout stand-in that records what it is asked.
class TFakeLayout : public IParLayout {
 public:
  TFakeLayout() { previous_ = SetParLayout(this); }
  ~TFakeLayout() override { SetParLayout(previous_); }
  void ReleaseLines(TPar& par) override {
    ++released;
    par.Lines->SetCount(0);
  }
  void BuildLines(TPar& par, int32_t firstLine, int32_t widthPixels) override {
    builtFrom = firstLine;
    builtWidth = widthPixels;
    // The flag is noted at the moment of the call, which proves that the paragraph is normalised
    // before its lines are built.
    normalizedWhenBuilt = par.Flags & pfNormalized;
    if (!par.Lines) par.Lines = new TList;
    // The two entries are only there to be counted. They are plain integers and must not be used
    // as line objects.
    par.Lines->AddInt(1);
    par.Lines->AddInt(2);
  }
  bool IsDraftView(const TPar&) const override { return draft; }
  // 15 twips make one pixel at 96 dots per inch, since an inch has 1440 twips.
  int32_t LayoutWidthPixels(const TPar&, int32_t twips) const override { return twips / 15; }

  bool draft = false;
  int released = 0;
  int32_t builtFrom = -1;
  int32_t builtWidth = -1;
  bool normalizedWhenBuilt = false;

 private:
  IParLayout* previous_;
};

TEST_F(ParTest, RebuildLines) {
  TFakeLayout layout;
  TStreamBuilder b;
  b.Run("text").Mark();
  TPar& p = Par(b);
  p.Format[paRightIndent] = 300;
  p.RebuildLines(true, 9000);
  EXPECT_TRUE(layout.normalizedWhenBuilt);
  EXPECT_EQ(layout.builtFrom, 0);
  // The right indent is taken off before the conversion: 9000 - 300 = 8700 twips, which is 580
  // pixels.
  EXPECT_EQ(layout.builtWidth, (9000 - 300) / 15);
  EXPECT_EQ(p.LineCount(), 2);
  EXPECT_EQ(p.Flags & (pfLinesBuilt | pfNormalized), pfLinesBuilt | pfNormalized);

  // With false the lines are released and nothing is built. Clearing both flags makes a later call
  // normalise and build again.
  p.RebuildLines(false, 0);
  EXPECT_EQ(layout.released, 1);
  EXPECT_EQ(p.LineCount(), 0);
  EXPECT_EQ(p.Flags & (pfLinesBuilt | pfNormalized), 0);

  // A negative right indent counts as 0 only in the draft views.
  p.Format[paRightIndent] = -600;
  p.RebuildLines(true, 9000);
  // A negative indent widens the text in the ordinary view: 9000 + 600 = 9600 twips, which is 640
  // pixels. In the draft view the width stays at 600 pixels.
  EXPECT_EQ(layout.builtWidth, 9600 / 15);
  layout.draft = true;
  p.RebuildLines(true, 9000);
  EXPECT_EQ(layout.builtWidth, 9000 / 15);
  p.RebuildLines(false, 0);  // the lines go back before the stand-in does
  p.Format = DefaultParFormat();
}

TEST(ParPool, ParagraphsAreReusedEmpty) {
  TPar* p = GetPar(nullptr);
  EXPECT_EQ(p->Length(), 0);
  EXPECT_EQ(p->Text.Count(), 0);
  EXPECT_EQ(p->Format, DefaultParFormat());
  // From here on the paragraph is filled with text, caches, flags, layout values and proofing
  // data, so that whatever PutPar or GetPar fails to reset is seen below.
  p->Codes.AppendByte('x');
  p->Text.AppendByte('x');
  p->BuildPlainText();
  p->Flags |= pfLinesBuilt;
  p->LayoutValues[1] = 5;
  // Spelling marks and words of the last use (a recycled paragraph showed them as its own).
  TParProofingData& proofing = p->ProofingData();
  proofing.SpellStamp = 9;
  proofing.SpellFrom = 1;
  proofing.SpellTo = 4;
  proofing.SpellMarks = std::make_unique<TMemory>();
  proofing.SpellMarks->SetCount(24);
  proofing.SpellMarkCount = 2;
  proofing.HasMarksOfKind1 = proofing.HasMarksOfKind2 = 1;
  proofing.SpellLanguageWords[0] = {3, 1};
  proofing.Words.Texts.push_back(u"x");
  p->Flags |= pfWordListValid;
  p->LabelPar = GetPar(nullptr);
  TPar* label = p->LabelPar;
  // Counted after both paragraphs were taken, so the later difference of two comes from PutPar
  // alone.
  const int32_t pooled = ParPoolCount();
  PutPar(p);
  EXPECT_EQ(ParPoolCount(), pooled + 2);  // the paragraph and its label
  EXPECT_EQ(p->LabelPar, nullptr);
  // The record went with the text: the paragraph reads every spelling field and its word
  // list at their defaults without holding one.
  EXPECT_EQ(p->ProofingDataIfMade(), nullptr);
  const TParProofingData& none = std::as_const(*p).ProofingData();
  EXPECT_EQ(none.SpellStamp, 0u);
  EXPECT_EQ(none.SpellMarkCount, 0);
  EXPECT_EQ(none.SpellMarks, nullptr);
  EXPECT_TRUE(none.SpellLanguageWords[0].empty());
  EXPECT_EQ(none.Words.Count(), 0);
  EXPECT_EQ(p->ProofingDataIfMade(), nullptr);  // reading made none
  EXPECT_EQ(p->Flags & pfWordListValid, 0);
  EXPECT_EQ(p->PlainText->Count(), 0);

  // Only the address is used, as a value to compare. The integer is no document, so nothing may
  // reach through this pointer.
  int doc = 0;
  TPar* again = GetPar(reinterpret_cast<TDoc*>(&doc));
  EXPECT_EQ(again, p);  // the last one returned first
  EXPECT_EQ(again->Document, reinterpret_cast<TDoc*>(&doc));
  EXPECT_EQ(again->Flags, 0);
  EXPECT_EQ(again->LayoutValues[1], 0);
  EXPECT_EQ(again->Length(), 0);
  EXPECT_EQ(GetPar(nullptr), label);  // the label went back just before its paragraph
  PutPar(label);
  PutPar(again);
  EXPECT_GE(ParPoolSlotCount(), 32768);
}

TEST(ParPool, SlotArrayDoublesWhenFull) {
  std::vector<TPar*> pars;
  const int32_t slots = ParPoolSlotCount();
  // The loop takes one more than there are slots. The pool cannot hold that many, so it is surely
  // empty afterwards, and giving them all back needs exactly one slot too many.
  for (int32_t i = 0; i <= slots; ++i) pars.push_back(GetPar(nullptr));
  // Taking drained the pool; handing back more than the slot array holds doubles it.
  for (TPar* p : pars) PutPar(p);
  EXPECT_EQ(ParPoolSlotCount(), slots * 2);
}

// Sizes of 8 bytes short of a multiple of 16 are usable to the byte with the C library's heap
// and the sanitizers' alike, so the class a block is kept in is the same with both.
TEST(ParBlocks, PutBackBlocksServeRequestsTheyHold) {
  // The cache is shared by the whole process. Emptying it first keeps blocks left by earlier tests
  // from answering the requests below or from counting in the totals.
  FreeParBlockCache();
  TPar* p = GetPar(nullptr);
  // 104 is 8 short of 112, a multiple of 16. Adopt takes the block as it is, so the test knows
  // which heap block the paragraph owns.
  p->Text.Adopt(std::malloc(104), 104);
  p->Codes.SetCount(256);  // a grown block, filled
  void* text = p->Text.Data();
  void* codes = p->Codes.Data();
  // The heap may hand out a block a step larger than asked (a free block not worth splitting).
  const auto textUsable = static_cast<int32_t>(malloc_usable_size(text));
  const auto codesUsable = static_cast<int32_t>(malloc_usable_size(codes));
  PutPar(p);
  EXPECT_EQ(p->Text.Data(), nullptr);
  EXPECT_EQ(p->Codes.Data(), nullptr);
  EXPECT_GT(ParBlockCacheBytes(), 0);

  EXPECT_EQ(TakeParBlock(textUsable + 1), nullptr);  // a class above the block's
  EXPECT_EQ(TakeParBlock(0), nullptr);
  EXPECT_EQ(TakeParBlock(kParBlockLargest + 1), nullptr);
  void* again = TakeParBlock(textUsable - 7);  // the lowest size of the block's class
  EXPECT_EQ(again, text);
  EXPECT_EQ(TakeParBlock(textUsable), nullptr);  // handed out once
  // A block that was handed out belongs to the caller and no longer counts in the cache, so the
  // test frees it itself.
  std::free(again);
  void* block = TakeParBlock(codesUsable - 8);  // the heap's own block for that size
  EXPECT_EQ(block, codes);
  // Filling the whole size asked for lets the sanitizers report a block that is smaller than
  // promised.
  std::memset(block, 'x', static_cast<size_t>(codesUsable - 8));
  std::free(block);
  EXPECT_EQ(ParBlockCacheBytes(), 0);

  // Blocks with room left (grown while edited) and blocks above the largest kept size are
  // freed; at the limit the kept blocks all go back to the heap.
  p = GetPar(nullptr);
  p->Text.SetCount(200);
  p->Codes.SetCount(2 * kParBlockLargest);
  PutPar(p);
  EXPECT_EQ(ParBlockCacheBytes(), 0);
  // Blocks of half the largest size, so that one a step larger than asked is kept too.
  constexpr int32_t kSize = kParBlockLargest / 2 - 8;
  int64_t last = 0, blockBytes = 0;
  // The bound is about four times the number of blocks that fit under the limit. It only keeps the
  // test from running on if the cache never drops its blocks.
  for (int32_t i = 0; i < 4 * (kParBlockCacheLimit / kSize); ++i) {
    last = ParBlockCacheBytes();
    p = GetPar(nullptr);
    void* block = std::malloc(kSize);
    // A block counts with 8 bytes added to its usable size, rounded down to a multiple of 16: 104
    // usable bytes count as 112.
    blockBytes = static_cast<int64_t>((malloc_usable_size(block) + 8) / 16 * 16);
    p->Text.Adopt(block, kSize);
    PutPar(p);
    // A total that fell means the limit was met, so last still holds the total from just before
    // the blocks were dropped.
    if (ParBlockCacheBytes() < last) break;
  }
  EXPECT_LE(last, kParBlockCacheLimit);
  EXPECT_GT(last + blockBytes, kParBlockCacheLimit);  // the block that met the limit ...
  EXPECT_EQ(ParBlockCacheBytes(), blockBytes);       // ... is the one kept after it
  FreeParBlockCache();
  EXPECT_EQ(ParBlockCacheBytes(), 0);
  EXPECT_EQ(TakeParBlock(kParBlockLargest - 8), nullptr);
}

TEST(ParStream, TagHelpers) {
  TMemory m;
  m.AppendByte('a');
  AppendTag(m, tcUtf16, 0x12345678u);
  InsertTag(m, 0, caSize, 20);
  // A tag is a zero byte, the code, another zero, the value in four bytes with the lowest first,
  // and a closing 1. Size has code 1 and UTF-16 has code 24. InsertTag at 0 moved everything after
  // it by 8, so the letter is at 8 and the second tag at 9.
  const std::vector<uint8_t> want = {0, 1,  0, 20,   0,    0,    0,    1, 'a',
                                     0, 24, 0, 0x78, 0x56, 0x34, 0x12, 1};
  EXPECT_EQ(Bytes(m), want);
  EXPECT_EQ(TagValue(m.Data() + 9), 0x12345678u);
  EXPECT_TRUE(TagEndsAt(m.Data(), 8));
  // Offset 9 is just behind the letter, and the 8 bytes before it are no whole tag.
  EXPECT_FALSE(TagEndsAt(m.Data(), 9));
  // The run ends at the zero byte that opens the next tag. In the next line there is no such byte,
  // so the length given has to stop the count.
  EXPECT_EQ(TextRunLength(m.Data() + 8, 9), 1);
  EXPECT_EQ(TextRunLength(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
  EXPECT_EQ(TextRunLength(m.Data(), 0), 0);
}

TEST(ParStream, CheckParTextRejectsDamagedStreams) {
  TFields f;
  TSection section;
  TDocObject picture;
  TTableRow row;
  auto check = [](const TStreamBuilder& b) {
    return CheckParText(b.Text().data(), static_cast<int32_t>(b.Text().size()), b.Codes().data(),
                        static_cast<int32_t>(b.Codes().size()));
  };
  TStreamBuilder good, cell, rowEnd, marked;
  // Together these streams use each kind of terminator: a section break, a cell end, a row end and
  // a paragraph mark. The row end stands alone, so a paragraph needs no text in front of its
  // terminator.
  good.Attr(caBold, 1).Run("ab").FieldStart(f.plain).Utf16(u'x').FieldEnd(f.plain);
  good.Picture(picture).Special(pcTab).Special(pcNoteMark).SectionBreak(section);
  good.Attr(caBold, 0);  // attribute tags may follow the terminator
  cell.Run("x").Tag(tcCellEnd, 0, pcCellEnd);
  rowEnd.Tag(tcRowEnd, row.Handle(), pcRowEnd);
  marked.Attr(caSize, 20).Mark();
  for (const TStreamBuilder* b : {&good, &cell, &rowEnd, &marked}) EXPECT_TRUE(check(*b));

  struct Case {
    const char* name;
    std::function<void(TStreamBuilder&)> build;
  };
  // The last argument of Tag is the position code to record, with -1 for none. That lets a case
  // make the stream and its codes disagree: a bold tag takes no position, so giving it a code
  // leaves three codes for two positions. Most cases still end in a proper terminator, so that
  // this cannot be the reason for the refusal.
  const Case cases[] = {
      {"no terminator", [](auto& b) { b.Run("ab"); }},
      {"no positions", [](auto& b) { b.Attr(caBold, 1); }},
      {"control byte in a run", [](auto& b) { b.Run("a\x05").Mark(); }},
      {"code for tag 23 differs", [](auto& b) { b.Tag(tcSpecial, pcTab, pcNbSpace).Mark(); }},
      {"tag 23 value out of range", [](auto& b) { b.Tag(tcSpecial, 200, 200).Mark(); }},
      {"tag code above 31", [](auto& b) { b.Tag(40, 0, -1).Mark(); }},
      {"dead field handle", [](auto& b) { b.Tag(tcFieldStart, 0x7FFFFF, -1).Mark(); }},
      {"section handle of another kind",
       [&f](auto& b) { b.Tag(tcSectionBreak, f.plain.Handle(), pcSectionBreak); }},
      {"UTF-16 value above 16 bits", [](auto& b) { b.Tag(tcUtf16, 0x10000, pcUtf16).Mark(); }},
      {"more codes than positions", [](auto& b) { b.Run("a").Mark().Tag(caBold, 1, pcParMark); }},
      // Special characters whose code belongs to a tag of its own.
      {"tag 23 as a section break", [](auto& b) { b.Special(pcSectionBreak); }},
      {"tag 23 as a cell end", [](auto& b) { b.Special(pcCellEnd); }},
      {"tag 23 as a row end", [](auto& b) { b.Special(pcRowEnd); }},
      {"tag 23 as a picture", [](auto& b) { b.Special(pcPicture).Mark(); }},
      {"tag 23 as an object", [](auto& b) { b.Special(pcObject).Mark(); }},
      {"tag 23 as a UTF-16 position", [](auto& b) { b.Special(pcUtf16).Mark(); }},
      // Terminators before the last position.
      {"a mark in the middle", [](auto& b) { b.Run("a").Mark().Run("b").Mark(); }},
      {"a cell end before a row end",
       [&row](auto& b) {
         b.Tag(tcCellEnd, 0, pcCellEnd).Run("x").Tag(tcRowEnd, row.Handle(), pcRowEnd);
       }},
      {"a section break before a mark", [&section](auto& b) { b.SectionBreak(section).Mark(); }},
      {"a cell end with a value", [](auto& b) { b.Tag(tcCellEnd, 7, pcCellEnd); }},
  };
  for (const Case& c : cases) {
    TStreamBuilder b;
    c.build(b);
    EXPECT_FALSE(check(b)) << c.name;
  }

  // Handles of objects that no longer exist, each of its tag's kind.
  uint32_t deadSection, deadRow, deadPicture, deadField;
  {
    // The objects die at the end of this block and only their handle numbers remain, as when a
    // stream outlives what it refers to.
    TSection s;
    TTableRow r;
    TDocObject o;
    TField fd;
    deadSection = s.Handle();
    deadRow = r.Handle();
    deadPicture = o.Handle();
    deadField = fd.Handle();
  }
  const struct {
    const char* name;
    uint8_t code;
    uint32_t handle;
    int32_t posCode;
  } dead[] = {{"section", tcSectionBreak, deadSection, pcSectionBreak},
              {"row", tcRowEnd, deadRow, pcRowEnd},
              {"picture", tcPicture, deadPicture, pcPicture},
              {"object", tcObject, deadPicture, pcObject},
              {"field start", tcFieldStart, deadField, -1},
              {"field end", tcFieldEnd, deadField, -1}};
  for (const auto& d : dead) {
    TStreamBuilder b;
    b.Run("a").Tag(d.code, d.handle, d.posCode);
    // A section break and a row end are terminators themselves. The other tags need a mark behind
    // them, or the stream would be refused for lacking one.
    if (d.code != tcSectionBreak && d.code != tcRowEnd) b.Mark();
    EXPECT_FALSE(check(b)) << d.name;
    const char* error = ParTextError(b.Text().data(), static_cast<int32_t>(b.Text().size()),
                                     b.Codes().data(), static_cast<int32_t>(b.Codes().size()));
    ASSERT_NE(error, nullptr);
    // The message is examined as well, to show that the dead handle was the reason and not some
    // other fault in the stream.
    EXPECT_NE(std::string(error).find("exist"), std::string::npos) << error;
  }

  // A tag cut short, a tag without its closing 1, fewer codes than positions.
  TStreamBuilder mark;
  mark.Run("a").Mark();
  std::vector<uint8_t> text = mark.Text();
  // The whole stream is 9 bytes, one letter and one tag, so a length of 5 ends inside the tag.
  EXPECT_FALSE(CheckParText(text.data(), 5, mark.Codes().data(), 2));
  text.back() = 2;
  EXPECT_FALSE(CheckParText(text.data(), 9, mark.Codes().data(), 2));
  // This takes the untouched stream from the builder and not the altered copy, so the one missing
  // code is the only thing wrong.
  EXPECT_FALSE(CheckParText(mark.Text().data(), 9, mark.Codes().data(), 1));
  // Empty input with a null pointer is refused too, since it holds no terminator.
  EXPECT_FALSE(CheckParText(nullptr, 0, mark.Codes().data(), 0));
}

// Pieces of inserted content: the same checks without position codes; a terminated piece ends
// with its one terminator, the last piece of content holds none.
TEST(ParStream, EncodedPiecesPlaceTheirTerminatorLast) {
  TDocObject picture;
  const struct {
    const char* name;
    std::function<void(TStreamBuilder&)> build;
    bool terminated, sound;
  } cases[] = {
      {"empty, open", [](auto&) {}, false, true},
      {"empty, terminated", [](auto&) {}, true, false},
      {"attributes only", [](auto& b) { b.Attr(caBold, 1); }, false, true},
      {"text and a picture, open", [&](auto& b) { b.Run("ab").Picture(picture); }, false, true},
      {"text and a mark, terminated", [](auto& b) { b.Run("ab").Mark().Attr(caBold, 0); }, true,
       true},
      {"a mark in an open piece", [](auto& b) { b.Run("ab").Mark(); }, false, false},
      {"a mark before text", [](auto& b) { b.Mark().Run("b").Mark(); }, true, false},
      {"a cell end, then text", [](auto& b) { b.Tag(tcCellEnd, 0, pcCellEnd).Run("x"); }, false,
       false},
      {"tag 23 as a picture", [](auto& b) { b.Special(pcPicture); }, false, false},
  };
  for (const auto& c : cases) {
    TStreamBuilder b;
    c.build(b);
    const char* error = EncodedPieceError(b.Text().data(), static_cast<int32_t>(b.Text().size()),
                                          c.terminated);
    // A null result means the piece is sound; otherwise it is a text that gives the reason.
    // Attribute tags behind the terminator are accepted, and a piece without any position is sound
    // only when it is open.
    EXPECT_EQ(error == nullptr, c.sound) << c.name << ": " << (error ? error : "sound");
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The character format in force at every position, and the field marks in stream order.
struct TStreamMeaning {
  std::vector<TCharFormat> formats;
  std::vector<uint32_t> fieldMarks;
};

// Walks the stream once and carries the format along: an attribute tag changes it, and each
// character, whether a byte or a tag that bears one, records a copy. There is no check on the
// length of a tag, so the stream must hold whole tags only.
TStreamMeaning Meaning(const TMemory& text) {
  TStreamMeaning m;
  TCharFormat current = DefaultCharFormat();
  const uint8_t* d = text.Data();
  for (int32_t off = 0; off < text.Count();) {
    if (d[off] != 0) {
      m.formats.push_back(current);
      ++off;
      continue;
    }
    const uint8_t code = d[off + 1];
    if (IsAttributeTag(code)) {
      current[code] = static_cast<int32_t>(TagValue(d + off));
    } else if (code == tcFieldStart || code == tcFieldEnd) {
      // Doubling the handle leaves the lowest bit free to tell an end from a start: handle 5 gives
      // 10 for its start and 11 for its end.
      m.fieldMarks.push_back(TagValue(d + off) * 2 + (code == tcFieldEnd));
    } else {
      m.formats.push_back(current);
    }
    off += kTagSize;
  }
  return m;
}

// The stream with each run of consecutive attribute tags stable-sorted by attribute, highest
// first: the same reading with the tags in another order.
std::vector<uint8_t> ReorderAttributeTags(std::vector<uint8_t> v) {
  for (size_t off = 0; off < v.size();) {
    if (v[off] != 0) {
      ++off;
      continue;
    }
    // The end moves on over whole attribute tags only. If it does not move, the tag at hand is of
    // another kind and is stepped over, which also separates one run from the next.
    size_t end = off;
    while (end + kTagSize <= v.size() && v[end] == 0 && IsAttributeTag(v[end + 1])) end += kTagSize;
    if (end == off) {
      off += kTagSize;
      continue;
    }
    std::vector<std::array<uint8_t, kTagSize>> tags((end - off) / kTagSize);
    for (size_t t = 0; t < tags.size(); ++t)
      std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(off + t * kTagSize), kTagSize,
                  tags[t].begin());
    // The sort has to be stable, because of two tags for one attribute the later one wins. Codes
    // 1, 3, 1 become 3, 1, 1 with the two 1s in their old order, so the format that results is the
    // same.
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a[1] > b[1]; });
    for (size_t t = 0; t < tags.size(); ++t)
      std::copy(tags[t].begin(), tags[t].end(),
                v.begin() + static_cast<std::ptrdiff_t>(off + t * kTagSize));
    off = end;
  }
  return v;
}

// Random well-formed paragraphs: normalising keeps the position codes, the format in force
// at every position and the field marks, leaves a stream that passes the outside-bytes
// check, and StreamOffset finds every position's character.
TEST(ParStream, NormalizeKeepsWhatTheStreamMeans) {
  TField field(etBookmark, 0);
  TField symbol(etField, kFieldSymbol);
  // A fixed seed gives the same paragraphs on each run, so a round number in a failure message can
  // be looked up again.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after a few steps, so the upper half is used.
    // The result runs from 0 to n - 1, and n must not be 0.
    return (seed >> 16) % n;
  };
  TPar* p = GetPar(nullptr);
  TPar* q = GetPar(nullptr);
  for (int round = 0; round < 300; ++round) {
    test::TStreamBuilder b;
    const uint32_t items = 1 + next(40);
    for (uint32_t i = 0; i < items; ++i) {
      switch (next(6)) {
        case 0:
          b.Run(std::string(1 + next(4), static_cast<char>('a' + next(26))));
          break;
        case 1:
        case 2:
          // Few attributes with few values make repeated, restored and default values frequent,
          // and those are the tags that Normalize drops.
          b.Attr(static_cast<int32_t>(next(4)), static_cast<int32_t>(next(3)));
          break;
        case 3:
          b.Attr(caSize, 20 + 2 * static_cast<int32_t>(next(3)));
          break;
        case 4:
          // Starts and ends are drawn independently, so many marks have no partner. Normalising
          // must cope with that.
          next(2) ? b.FieldStart(next(2) ? field : symbol) : b.FieldEnd(field);
          break;
        default:
          b.Special(next(2) ? pcTab : pcNbSpace);
          break;
      }
    }
    b.Mark();
    // Half of the paragraphs get a tag behind the terminator. No position follows it, so dropping
    // it does not change the meaning.
    if (next(2)) b.Attr(caBold, 1);
    // The same reading with its attribute tags in another order normalises to the same bytes.
    const std::vector<uint8_t> reordered = ReorderAttributeTags(b.Text());
    q->Text.SetContent(reordered.data(), static_cast<int32_t>(reordered.size()));
    q->Codes.SetContent(b.Codes().data(), static_cast<int32_t>(b.Codes().size()));
    // The content was set directly and not through the builder, so the flags must be cleared by
    // hand or Normalize would skip the paragraph after the first round.
    q->Flags = 0;
    q->Normalize();
    b.Into(*p);
    // This has to be read before Normalize, which changes the stream in place.
    const TStreamMeaning before = Meaning(p->Text);
    p->Normalize();
    ASSERT_EQ(Bytes(q->Text), Bytes(p->Text)) << "round " << round;
    const TStreamMeaning after = Meaning(p->Text);
    ASSERT_EQ(Bytes(p->Codes), b.Codes()) << "round " << round;
    ASSERT_EQ(after.formats, before.formats) << "round " << round;
    // Only the number of field marks is compared, since normalising may exchange marks that stand
    // together.
    ASSERT_EQ(after.fieldMarks.size(), before.fieldMarks.size()) << "round " << round;
    ASSERT_TRUE(CheckParText(p->Text.Data(), p->Text.Count(), p->Codes.Data(), p->Length()))
        << "round " << round;
    for (int32_t pos = 0; pos < p->Length(); ++pos) {
      const int32_t off = p->StreamOffset(pos);
      const uint8_t* at = p->Text.Data() + off;
      // A text byte is its own position code and must match it. For a tag, the offset has to land
      // on one that bears a character, not on an attribute tag or field mark in front of it.
      ASSERT_TRUE(at[0] != 0 ? at[0] == p->Codes.Data()[pos] : !IsZeroWidthTag(at[1]))
          << "round " << round << " pos " << pos;
    }
  }
  PutPar(q);
  PutPar(p);
}

// Index entries and note texts whose marks meet: normalising settles at once, so a second
// pass leaves the bytes as they are (two rules once exchanged such pairs back and forth).
TEST(ParStream, NormalizeSettlesInOnePass) {
  TField xe(etField, kFieldIndexEntry), xe2(etField, kFieldIndexEntry), note(etNoteText, 0);
  const struct {
    const char* name;
    std::function<void(TStreamBuilder&)> build;
  } cases[] = {
      {"an index entry's end and a note text's start",
       [&](auto& b) { b.FieldStart(xe).Run("a").FieldEnd(xe).FieldStart(note).Run("b"); }},
      {"two index entries ending together",
       [&](auto& b) {
         b.FieldStart(xe).Run("a").FieldStart(xe2).Run("b").FieldEnd(xe).FieldEnd(xe2);
       }},
      {"an empty index entry before a note text",
       [&](auto& b) { b.Run("a").FieldStart(xe).FieldEnd(xe).FieldStart(note).Run("b"); }},
  };
  TPar* p = GetPar(nullptr);
  for (const auto& c : cases) {
    TStreamBuilder b;
    c.build(b);
    // Every case gets the note's end and a mark. In the case of the two index entries this end has
    // no start, so it is one more mark for the others to meet.
    b.FieldEnd(note).Mark();
    b.Into(*p);
    p->Normalize();
    const std::vector<uint8_t> once = Bytes(p->Text);
    // Without clearing the flags the second call would return at once and the comparison would
    // prove nothing.
    p->Flags = 0;
    p->Normalize();
    EXPECT_EQ(Bytes(p->Text), once) << c.name;
  }
  PutPar(p);
}

// Every hostile paragraph kept from reviews and fuzzing (two bytes of stream length, the
// stream, the position codes): refused by the gate, or read without harm when accepted.
TEST(ParStream, HostileParagraphsAreRefusedOrReadSafely) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(QV_FIXTURES) / "hostile" / "partext";
  int32_t files = 0;
  TPar* p = GetPar(nullptr);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ++files;
    // A file too short for its length prefix is passed over, but it still counts as a file found.
    if (data.size() < 2) continue;
    // The length is stored with its low byte first and is cut to what the file really holds: bytes
    // 5 and 0 followed by two more bytes give a length of 2 and no codes.
    const size_t n = std::min<size_t>(data[0] | data[1] << 8, data.size() - 2);
    const uint8_t* text = data.data() + 2;
    const auto codeCount = static_cast<int32_t>(data.size() - 2 - n);
    // A refusal is a good result here, so only accepted content goes on to the readers.
    if (!CheckParText(text, static_cast<int32_t>(n), text + n, codeCount)) continue;
    p->Text.SetContent(text, static_cast<int32_t>(n));
    p->Codes.SetContent(text + n, codeCount);
    // The one paragraph serves all files, and a flag left from the last one would make
    // BuildPlainText return the old text.
    p->Flags = 0;
    p->BuildPlainText();
    // The offsets are thrown away. The calls are there to run over the whole stream, so that a bad
    // read shows as a crash or a sanitizer report.
    for (int32_t pos = 0; pos < p->Length(); ++pos) p->StreamOffset(pos);
    p->SymbolRunPositions();
    // The stream must still pass the same check after the readers have run over it.
    EXPECT_TRUE(CheckParText(p->Text.Data(), p->Text.Count(), p->Codes.Data(), p->Length()))
        << entry.path();
  }
  PutPar(p);
  // Without a lower bound an empty fixture folder would let the test pass with nothing examined.
  EXPECT_GE(files, 20);
}

}  // namespace
}  // namespace qv
