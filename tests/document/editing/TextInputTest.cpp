/*
 * Feeds text into a document by typing, plain insertion, encoded insertion and range replacement,
 * and checks the position codes, formats, fields and undo state that result. Tests reach the code
 * through action kinds 12, 13 and 17, or call it inside an operation they open, end and commit
 * themselves. The base fixture registers the input workers, which are shared beyond one document,
 * so its teardown puts the saved workers and hook back. The font fixture adds a set of installed
 * fonts and an input system with chosen keyboard, clipboard and character maps, and needs its font
 * manager in place before the base fixture builds the document.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "document/editing/KeyboardInput.h"
#include "document/editing/TextInput.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// Gives a paragraph's position codes as raw bytes, its closing mark included: "hello" reads as
// those five letters and 0x02. The length is passed along, so a zero code would not cut the
// string.
std::string Codes(const TDoc& doc, int32_t p) {
  const TPar* par = doc.Par(p);
  return std::string(reinterpret_cast<const char*>(par->Codes.Data()),
                     static_cast<size_t>(par->Codes.Count()));
}

// Packs UTF-16 units as bytes in the machine's own order, two for each unit, the form that
// insertion with ifUnicode reads.
std::string Wide(std::u16string_view s) {
  std::string bytes(s.size() * 2, '\0');
  std::memcpy(bytes.data(), s.data(), bytes.size());
  return bytes;
}

TDocPos At(int32_t par, int32_t offset) {
  TDocPos p;
  MakeDocPos(par, offset, p);
  return p;
}

class TextInputTest : public ::testing::Test {
 protected:
  // Some tests call this again inside a loop to start a case with a new document and the two
  // paragraphs "hello" and "world".
  void SetUp() override {
    // Installing an empty worker hands back the one that was there, which TearDown reinstalls.
    for (uint8_t kind : {12, 13, 17}) saved_[kind] = SetActionWorker(kind, {});
    // Read before the registration below, so TearDown has the earlier hook to put back.
    hook_ = InputFontForTextHook();
    RegisterTextInputWorkers();
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("hello"), TextPar("world")}, {2, 0, 0, 0});
    // Gives typing a known format, so a test that wants another one sets it after this point.
    doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  }
  void TearDown() override {
    // The document merely borrows the style list. The pointer is cleared before the list is freed,
    // and the list goes first because it was created for this document.
    if (doc_) doc_->Styles = nullptr;
    styles_.reset();
    doc_.reset();
    for (auto& [kind, worker] : saved_) SetActionWorker(kind, worker);
    SetInputFontForTextHook(hook_);
    SetOvertypeMode(false);
  }

  void Caret(int32_t par, int32_t offset) {
    // A selection left over from earlier would be replaced by the next typed character, so it is
    // dropped before the caret moves.
    CollapseSelection(*doc_, 0);
    MakeDocPos(par, offset, doc_->Caret);
  }
  // Types the text as the document window does: one kind-13 action per character.
  void Type(const std::string& chars) {
    for (char c : chars) {
      std::string text(1, c);
      uint16_t flags = 0;
      doc_->PerformAction(13, TActionArgs(text, flags));
    }
  }
  // Inserts plain text inside an operation of its own.
  void Insert(const std::string& text, TDocPos pos, uint16_t flags = 0) {
    // Allocated with new because the commit places it in the undo history, where it outlives this
    // function. Ending the operation, applying the post actions and committing follow in that
    // order.
    auto* op = new TOperation(*doc_, 15);
    doc_->BeginOperation(op);
    InsertPlainText(*doc_, text, pos, flags);
    doc_->EndOperation();
    doc_->ApplyPostActions();
    doc_->CommitOperation(op);
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::map<uint8_t, TActionWorker> saved_;
  TInputFontForText hook_;
  std::unique_ptr<TStyleList> styles_;
};

TEST_F(TextInputTest, ControlCharactersBecomePositionCodes) {
  struct Case {
    std::string input;
    bool unicode;
    std::string codes;  // of the inserted positions
  };
  // Plain bytes and UTF-16 meet in the same codes: the en dash becomes 0x0F from byte 0x96 as well
  // as from U+2013, and the no-break space 0x0C from 0xA0 and from U+00A0.
  const Case cases[] = {
      {"a\tb", false, "a\tb"},
      {"\x0b\x0c\x0f\x10\x1f", false, "\x07\x08\x06\x0d\x10"},
      {"\x96\x97\xa0", false, "\x0f\x0e\x0c"},
      // Other control bytes, among them the piece separators, are dropped.
      {std::string("a\x01\x1d\x1e\x00z", 6), false, "az"},
      {Wide(u"x\u2013\u00a0\t\u2003"), true, "x\x0f\x0c\x09\x14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    SetUp();
    Insert(c.input, At(0, 1), c.unicode ? ifUnicode : 0);
    // The text goes in at offset 1, so its codes stand between "h" and "ello", and the mark 0x02
    // still closes the paragraph.
    EXPECT_EQ(Codes(*doc_, 0), "h" + c.codes + "ello\x02");
  }
}

TEST_F(TextInputTest, CarriageReturnAndLineFeedPairsMakeOneBreak) {
  struct Case {
    std::string input;
    std::vector<std::string> pars;
  };
  // Two different characters in a row count as one break and two equal ones as two. In CR LF CR LF
  // the first two pair up, then the last two, which leaves one empty paragraph between the texts.
  const Case cases[] = {
      {"a\r\nb", {"ha", "bello", "world"}},     {"a\n\rb", {"ha", "bello", "world"}},
      {"a\r\rb", {"ha", "", "bello", "world"}}, {"a\r\n\r\nb", {"ha", "", "bello", "world"}},
      {"a\n\nb", {"ha", "", "bello", "world"}}, {Wide(u"a\r\nb"), {"ha", "bello", "world"}},
  };
  for (const Case& c : cases) {
    SetUp();
    // The UTF-16 case is recognised by its size: four units make 8 bytes, while the longest plain
    // case has 6. A new plain case of 8 bytes would be taken for UTF-16.
    const bool unicode = c.input.size() == 8;
    Insert(c.input, At(0, 1), unicode ? ifUnicode : 0);
    std::vector<std::string> pars;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) pars.push_back(ParText(*doc_, p));
    EXPECT_EQ(pars, c.pars);
    // The story's own paragraph count has to grow with the list, since it marks where the main
    // text ends.
    EXPECT_EQ(doc_->StoryCounts[stMain], static_cast<int32_t>(c.pars.size()));
  }
}

TEST_F(TextInputTest, FormFeedZeroKindMakesASectionBreak) {
  const int32_t sections = doc_->SectionCount();
  // The explicit length keeps the zero byte, which would otherwise end the literal. Form feed,
  // zero and the kind form one unit: "a" joins "he" before the break, and "z" starts the paragraph
  // after it.
  Insert(std::string("a\x0c\x00\x02z", 5), At(0, 2));
  ASSERT_EQ(doc_->ParCount(), 3);
  EXPECT_EQ(Codes(*doc_, 0), "hea\x03");
  EXPECT_EQ(Codes(*doc_, 1), "zllo\x02");
  TSection* section = doc_->Par(0)->SectionBreak();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Format.BreakKind, sbEvenPage);
  EXPECT_EQ(doc_->SectionCount(), sections + 1);
  // A kind beyond the known ones is taken as the last.
  SetUp();
  // Kind 9 lies beyond the last known kind, so the break becomes sbOddPage.
  Insert(std::string("\x0c\x00\x09", 3), At(1, 0));
  ASSERT_NE(doc_->Par(1)->SectionBreak(), nullptr);
  EXPECT_EQ(doc_->Par(1)->SectionBreak()->Format.BreakKind, sbOddPage);
  // Undo takes the section out again.
  doc_->Undo(true);
  EXPECT_EQ(doc_->SectionCount(), sections);
  EXPECT_EQ(doc_->ParCount(), 2);
}

// A table cell cannot hold a section or column break, so both turn into the line break 0x07. The
// form feed unit is still read whole; its zero and kind bytes must not show up as text.
TEST_F(TextInputTest, InsideATableBreaksBecomeLineBreaks) {
  TTableBuilder b;
  b.Text("before").Row(0, {2000, 4000});
  b.Build(*doc_);
  Insert(std::string("a\x0c\x00\x02z\x0fy", 7), At(1, 1));
  // The cell held "r0c0" with its end code 0x04, and the insertion at offset 1 splits it after the
  // "r".
  EXPECT_EQ(Codes(*doc_, 1), "ra\x07z\x07y0c0\x04");
  // With the keep-breaks flag page and column breaks stay.
  Insert(std::string("\x0c\x0f", 2), At(1, 0), ifKeepBreaksInTables);
  EXPECT_EQ(Codes(*doc_, 1).substr(0, 2), "\x08\x06");
}

TEST_F(TextInputTest, TypedTextTakesTypingFormatAndLeavesTheRestAlone) {
  TStreamBuilder b;
  // Only "cd" is italic: the attribute starts after "ab" and ends before the mark.
  b.Run("ab").Attr(caItalic, 1).Run("cd").Attr(caItalic, 0).Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  doc_->TypingFormat = doc_->DefaultCharFormat;
  doc_->TypingFormat[caBold] = 1;
  // Passes the italic format of "cd" as the one that goes on behind the insertion, so the new
  // text's format does not spill over.
  doc_->FormatAfterCaret = CharFormatAt(*doc_, At(0, 3));
  Insert("XY", At(0, 2));
  EXPECT_EQ(ParText(*doc_, 0), "abXYcd");
  TPar& par = *doc_->Par(0);
  par.Normalize();
  // In "abXYcd" positions 2 and 3 are the typed letters, bold without italic, and position 4 is
  // the old "c", italic without bold.
  EXPECT_EQ(CharFormatAtPosition(par, 2)[caBold], 1);
  EXPECT_EQ(CharFormatAtPosition(par, 3)[caItalic], 0);
  EXPECT_EQ(CharFormatAtPosition(par, 4)[caBold], 0);
  EXPECT_EQ(CharFormatAtPosition(par, 4)[caItalic], 1);
}

TEST_F(TextInputTest, TypingThenUndoIsByteIdentical) {
  TStreamBuilder b;
  b.Run("ab").Attr(caBold, 1).Run("cd").Attr(caBold, 0).Run("e").Mark();
  SetParagraphs(*doc_, {b, TextPar("x")}, {2, 0, 0, 0});
  // The raw streams are compared, not just the text, so a format tag left behind by undo would be
  // noticed.
  const auto before = Image(*doc_).Streams;
  Caret(0, 3);
  // Typing splits "abcde" at offset 3: "Qz" ends the first paragraph, the return makes a second,
  // and "!" lands in front of "de".
  Type("Qz\r!");
  EXPECT_EQ(ParText(*doc_, 0), "abcQz");
  EXPECT_EQ(ParText(*doc_, 1), "!de");
  EXPECT_EQ(doc_->Caret.Par, 1);
  EXPECT_EQ(doc_->Caret.Offset, 1);
  const auto after = Image(*doc_).Streams;
  doc_->UndoAll();
  EXPECT_EQ(Image(*doc_).Streams, before);
  doc_->RedoAll();
  EXPECT_EQ(Image(*doc_).Streams, after);
}

TEST_F(TextInputTest, EmptyTextMakesNoStep) {
  Caret(0, 1);
  // Both bytes are dropped by the input, so nothing remains to insert. UndoIndex staying at -1
  // shows that no empty operation was committed.
  std::string text("\x01\x02", 2);
  uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(text, flags));
  EXPECT_EQ(doc_->UndoIndex, -1);
  EXPECT_EQ(ParText(*doc_, 0), "hello");
}

TEST_F(TextInputTest, TypingAtAHyperlinkStartGoesInFrontOfIt) {
  TStreamBuilder b;
  auto* link = new TField(etField, kFieldHyperlink);
  link->Instruction = u"HYPERLINK \"http://x.org\"";
  b.Run("go ").FieldStart(*link).Run("link").FieldEnd(*link).Run(" end").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  doc_->Fields.Add(link);
  // The field was put into the list by hand, so the index is marked stale to have it rebuilt
  // before it is used.
  doc_->SetFlag(dfFieldIndexStale, true);
  // Offset 3 is both the end of "go " and the start of the link. The letter must fall outside the
  // field.
  Caret(0, 3);
  Type("Z");
  EXPECT_EQ(ParText(*doc_, 0), "go Zlink end");
  TDocRange range;
  UpdateFieldIndex(*doc_);
  GetFieldRange(*doc_, *link, range);
  // Field marks take up no position: "go Z" fills 0 to 3, so the link text runs from 4 to 8.
  EXPECT_EQ(range.Start.Offset, 4);
  EXPECT_EQ(range.End.Offset, 8);
}

TEST_F(TextInputTest, HyperlinkShowingItsAddressFollowsItsText) {
  struct Case {
    std::u16string instruction;
    std::u16string expected;
  };
  const Case cases[] = {
      // Text equal to the address: target, "#", bookmark.
      {u"HYPERLINK \"ab\" \\l \"cd\" \\o \"ab#cd\"",
       u"HYPERLINK \"abX\" \\l \"cd\" \\o \"abX#cd\""},
      // Text that differs from the address: the address stays.
      {u"HYPERLINK \"http://q.org\"", u"HYPERLINK \"http://q.org\""},
  };
  for (const Case& c : cases) {
    SetUp();
    auto* link = new TField(etField, kFieldHyperlink);
    link->Instruction = c.instruction;
    TStreamBuilder b;
    b.Run("[").FieldStart(*link).Run("ab#cd").FieldEnd(*link).Run("]").Mark();
    SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
    doc_->Fields.Add(link);
    doc_->SetFlag(dfFieldIndexStale, true);
    // The instructions are compared by their parsed parts, so the spacing and quoting of a rebuilt
    // instruction play no role.
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(c.expected, target, bookmark, tip);
    // Offset 3 lies behind "[ab", inside the target half of "ab#cd". The text becomes "abX#cd",
    // from which target "abX" and bookmark "cd" follow; the tip, equal to the old address, follows
    // too.
    Caret(0, 3);
    Type("X");
    EXPECT_EQ(ParText(*doc_, 0), "[abX#cd]");
    std::u16string t2, b2, tip2;
    ParseHyperlinkInstruction(link->Instruction, t2, b2, tip2);
    EXPECT_EQ(t2, target);
    EXPECT_EQ(b2, bookmark);
    EXPECT_EQ(tip2, tip);
    // The instruction change belongs to the same operation as the letter, so one undo restores the
    // exact old string.
    doc_->Undo(true);
    EXPECT_EQ(link->Instruction, c.instruction);
  }
}

// The letter takes the format of the word it replaces, not that of what follows: "Q" at position 2
// is bold, and the space behind it stays italic.
TEST_F(TextInputTest, BoldWordReplacedByATypedLetter) {
  TStreamBuilder b;
  b.Run("a ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Attr(caItalic, 1).Run(" x").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  SetSelection(*doc_, 0, 2, 0, 6, 0);
  Type("Q");
  EXPECT_EQ(ParText(*doc_, 0), "a Q x");
  TPar& par = *doc_->Par(0);
  par.Normalize();
  EXPECT_EQ(CharFormatAtPosition(par, 2)[caBold], 1);
  EXPECT_EQ(CharFormatAtPosition(par, 2)[caItalic], 0);
  EXPECT_EQ(CharFormatAtPosition(par, 3)[caBold], 0);
  EXPECT_EQ(CharFormatAtPosition(par, 3)[caItalic], 1);
  EXPECT_FALSE(doc_->HasSelection());
  EXPECT_EQ(doc_->Caret.Offset, 3);
}

TEST_F(TextInputTest, OvertypeNeverEatsTheParagraphMark) {
  SetOvertypeMode(true);
  Caret(0, 3);
  // "X" and "Y" replace the "l" and "o" after "hel". "Z" then meets the paragraph mark and is
  // inserted in front of it, otherwise the two paragraphs would join.
  Type("XYZ");
  EXPECT_EQ(ParText(*doc_, 0), "helXYZ");
  EXPECT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(Codes(*doc_, 0).back(), pcParMark);
  // Over a selection only the selection goes.
  SetSelection(*doc_, 1, 0, 1, 2, 0);
  // Typing replaces the selected "wo" and must not overtype the "r" as well.
  Type("W");
  EXPECT_EQ(ParText(*doc_, 1), "Wrld");
}

TEST_F(TextInputTest, ReplacingPastTheStoryEndKeepsTheLastMark) {
  auto* op = new TOperation(*doc_, 22);
  doc_->BeginOperation(op);
  // "world" has its mark at offset 5, so a range end of 6 takes in the last mark of the story.
  // That mark is kept: "wo" and "new" form the paragraph.
  ReplaceRange(*doc_, At(1, 2), At(1, 6), "new", 0);
  doc_->EndOperation();
  doc_->CommitOperation(op);
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(ParText(*doc_, 1), "wonew");
  EXPECT_EQ(Codes(*doc_, 1).back(), pcParMark);
  // Through action kind 17 as well.
  TDocPos s = At(0, 0), e = At(1, 6);
  std::string text = "all";
  uint16_t flags = 0;
  // The range covers both paragraphs with their marks. The first mark goes and the last stays,
  // leaving one paragraph.
  doc_->PerformAction(17, TActionArgs(s, e, text, flags));
  ASSERT_EQ(doc_->ParCount(), 1);
  EXPECT_EQ(ParText(*doc_, 0), "all");
  EXPECT_EQ(Codes(*doc_, 0).back(), pcParMark);
}

TEST_F(TextInputTest, TwoSelectedRangesTypeAtTheEndOfTheFirst) {
  Caret(0, 0);
  SetSelection(*doc_, 0, 1, 0, 3, 0);
  // Adds a second range, in the other paragraph. With more than one range typing deletes nothing;
  // the letter goes in at offset 3, where the first range ends.
  doc_->Selection->Insert(1, TDocRange{At(1, 1), At(1, 3)});
  Type("Q");
  EXPECT_EQ(ParText(*doc_, 0), "helQlo");
  EXPECT_EQ(ParText(*doc_, 1), "world");
}

TEST_F(TextInputTest, AWholeCellSelectedKeepsItsEndMark) {
  TTableBuilder b;
  b.Text("t").Row(0, {2000, 4000}, {{"abc"}, {""}});
  b.Build(*doc_);
  // Cell text with its mark: the text goes, the cell stays.
  SetSelection(*doc_, 1, 0, 1, 4, 0);
  PrepareSelectionForTyping(*doc_);
  ASSERT_TRUE(doc_->HasSelection());
  EXPECT_EQ(doc_->Selection->Range(0).End.Offset, 3);
  // An empty cell: the selection goes and the caret stays in the cell.
  SetSelection(*doc_, 2, 0, 2, 1, 0);
  PrepareSelectionForTyping(*doc_);
  EXPECT_FALSE(doc_->HasSelection());
  EXPECT_EQ(doc_->Caret.Par, 2);
  EXPECT_EQ(doc_->Caret.Offset, 0);
  // Typing over the whole first cell replaces its text and keeps the cell.
  SetSelection(*doc_, 1, 0, 1, 4, 0);
  Type("Q");
  EXPECT_EQ(Codes(*doc_, 1), "Q\x04");
  // Into the empty cell the letter is simply inserted.
  SetSelection(*doc_, 2, 0, 2, 1, 0);
  Type("R");
  EXPECT_EQ(Codes(*doc_, 2), "R\x04");
  EXPECT_EQ(doc_->ParCount(), 4);
}

TEST_F(TextInputTest, EncodedTextThroughKindTwelve) {
  // "xy", a paragraph end, "z": the last piece joins the paragraph at the caret.
  TMemory text;
  text.AppendBuffer("xy", 2);
  // The encoded form carries the paragraph mark as a tag and sets the separator 29 behind it. What
  // follows the last separator has no mark of its own.
  AppendTag(text, tcSpecial, pcParMark);
  text.AppendByte(29);
  text.AppendByte('z');
  // Has to agree with the number of paragraph ends in the text, which is one here.
  int32_t parEnds = 1;
  uint16_t flags = ifSelectInserted;
  Caret(0, 2);
  doc_->PerformAction(12, TActionArgs(text, parEnds, flags));
  EXPECT_EQ(ParText(*doc_, 0), "hexy");
  EXPECT_EQ(ParText(*doc_, 1), "zllo");
  // The selection runs from offset 2, where "xy" begins, over the new mark to offset 1 behind "z".
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{0, 2, 1, 1}}));
  doc_->Undo(true);
  EXPECT_EQ(ParText(*doc_, 0), "hello");
  EXPECT_EQ(doc_->ParCount(), 2);
}

TEST_F(TextInputTest, SmartSpacingAtBothEndsOfTheInsertedText) {
  SetParagraphs(*doc_, {TextPar("ab cd")}, {1, 0, 0, 0});
  TMemory text;
  text.AppendBuffer("XY", 2);
  auto* op = new TOperation(*doc_, 13);
  doc_->BeginOperation(op);
  // At offset 2 a space already follows, so one is added just in front: "ab" + " " + "XY" + " cd".
  // The selection, 3 to 5, leaves the added space out.
  InsertEncodedText(*doc_, text, At(0, 2), 0, stMain, ifSmartSpacing | ifSelectInserted);
  doc_->EndOperation();
  doc_->ApplyPostActions();
  doc_->CommitOperation(op);
  EXPECT_EQ(ParText(*doc_, 0), "ab XY cd");
  EXPECT_EQ(doc_->Caret.Offset, 5);
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{0, 3, 0, 5}}));
}

TEST_F(TextInputTest, DamagedEncodedTextIsRefusedAndLeavesNoTrace) {
  // The object is destroyed at the end of the block, so the handle kept from it no longer names
  // anything.
  uint32_t deadPicture;
  {
    TDocObject gone;
    deadPicture = gone.Handle();
  }
  // Builds one whole tag of kTagSize bytes, to be joined into the byte strings of the cases.
  auto tag = [](uint8_t code, uint32_t value) {
    std::string t(kTagSize, '\0');
    WriteTag(reinterpret_cast<uint8_t*>(t.data()), code, value);
    return t;
  };
  const std::string mark = tag(tcSpecial, pcParMark);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t parEnds;
  };
  // The number behind each text is the paragraph count it claims, and some cases are wrong just by
  // that: two separators stand against a count of 1. Literals such as "\x1d" "c" are split because
  // the hex escape would otherwise swallow the "c".
  const Case cases[] = {
      {"a control byte inside a run", std::string("a\x05b", 3), 0},
      {"a cut tag", std::string("ab\0\x17\0", 5), 0},
      {"a negative paragraph count", "ab", -1},
      {"a dead picture handle", "a" + tag(tcPicture, deadPicture) + "b", 0},
      {"tag 23 carrying a cell end", "a" + tag(tcSpecial, pcCellEnd), 0},
      {"tag 23 carrying a picture", tag(tcSpecial, pcPicture) + mark + "\x1d", 1},
      {"a mark inside the last piece", "a" + mark + "b", 0},
      {"a mark before the end of a piece", "a" + mark + "b" + mark + "\x1d" "c", 1},
      {"a piece without its mark", "ab\x1d" + mark, 1},
      {"more pieces than paragraph ends", "a" + mark + "\x1d" + "b" + mark + "\x1d" "c", 1},
      {"a UTF-16 tag beyond 16 bits", tag(tcUtf16, 0x1F600), 0},
      {"a format record cut short", "a" + mark + "\x1d\x1e\x01\x02", 1},
  };
  // At the caret, and over a selection that must not be deleted first.
  for (bool selection : {false, true}) {
    Caret(0, 2);
    // The selection spans both paragraphs. Deleting it before the text has been checked would lose
    // the user's text on a refusal, and the stream comparison would show that.
    if (selection) SetSelection(*doc_, 0, 1, 1, 2, 0);
    const auto before = Image(*doc_).Streams;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (selection ? " over a selection" : ""));
      TMemory text;
      text.AppendBuffer(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
      int32_t parEnds = c.parEnds;
      uint16_t flags = ifKeepFormats;
      EXPECT_THROW(doc_->PerformAction(12, TActionArgs(text, parEnds, flags)), Exception);
      // The exception leaves the action halfway through, so the sensitive-operation state is
      // cleared before the next case.
      ResetSensitiveOperation();
      // The refusal must also leave no field editing open and no field marks waiting, as these
      // would affect the next insertion.
      EXPECT_EQ(doc_->FieldEditDepth, 0);
      EXPECT_TRUE(doc_->PendingFieldMarks.empty());
      EXPECT_EQ(Image(*doc_).Streams, before);
    }
  }
  EXPECT_EQ(doc_->UndoIndex, -1);
}

TEST_F(TextInputTest, EnterGivesTheNewParagraphTheNextStyle) {
  styles_ = std::make_unique<TStyleList>(doc_.get());
  // The position in this list is the style number: style 0 has no next style, style 1 leads to 0
  // and style 2 to itself.
  for (int32_t next : {-1, 0, 2}) {
    auto style = std::make_unique<TStyle>(styles_.get());
    style->NextStyle = next;
    styles_->Add(std::move(style));
  }
  doc_->Styles = styles_.get();
  struct Case {
    int32_t style, offset, expected;
  };
  // Style 1 is followed by style 0; style 2 names itself; style 0 names none.
  const Case cases[] = {{1, 5, 0}, {1, 2, 1}, {2, 5, 2}, {0, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " at " + std::to_string(c.offset));
    SetParagraphs(*doc_, {TextPar("hello"), TextPar("world")}, {2, 0, 0, 0});
    doc_->Par(0)->Format[paStyle] = c.style;
    Caret(0, c.offset);
    Type("\r");
    ASSERT_EQ(doc_->ParCount(), 3);
    EXPECT_EQ(doc_->Par(0)->Format[paStyle], c.style);
    EXPECT_EQ(doc_->Par(1)->Format[paStyle], c.expected);
  }
}

TEST_F(TextInputTest, FindReplaceOverTwoParagraphsKeepsTheirFormats) {
  TStreamBuilder head;
  // The attribute follows the text, so the mark is bold and "Head" is not.
  head.Run("Head").Attr(caBold, 1).Mark();
  SetParagraphs(*doc_, {head, TextPar("body text")}, {2, 0, 0, 0});
  doc_->Par(0)->Format[paAlignment] = 1;
  doc_->Par(0)->Format[paOutlineLevel] = 0;
  doc_->SetFlag(dfReplacing, true);
  auto* op = new TOperation(*doc_, 23);
  doc_->BeginOperation(op);
  // The range covers "Head", its mark and "body". The replacement brings one break as well, so two
  // paragraphs remain and each must keep its own format.
  ReplaceRange(*doc_, At(0, 0), At(1, 4), "X\rY", 0);
  doc_->EndOperation();
  doc_->CommitOperation(op);
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(ParText(*doc_, 0), "X");
  EXPECT_EQ(ParText(*doc_, 1), "Y text");
  EXPECT_EQ(doc_->Par(0)->Format[paAlignment], 1);
  EXPECT_EQ(doc_->Par(0)->Format[paOutlineLevel], 0);
  EXPECT_EQ(doc_->Par(1)->Format[paAlignment], 0);
  // "X" fills position 0 and its mark position 1, so offset 2 lies just behind the mark and shows
  // that its bold survived. In "Y text" the place behind the mark is offset 7.
  EXPECT_EQ(CharFormatAtOffset(*doc_, 0, 2)[caBold], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc_, 1, 7)[caBold], 0);
}

TEST_F(TextInputTest, NoteTextsFollowTheOrderOfTheirReferences) {
  // Two references in the main text whose note texts stand in the wrong order.
  auto* ref1 = new TField(etNoteReference);
  auto* ref2 = new TField(etNoteReference);
  auto* note1 = new TField(etNoteText);
  auto* note2 = new TField(etNoteText);
  // A reference and its note text point to each other by handle, and this link tells the sort
  // which text belongs to which reference.
  note1->RefMark = ref1->Handle();
  note2->RefMark = ref2->Handle();
  ref1->NoteText = note1->Handle();
  ref2->NoteText = note2->Handle();
  TStreamBuilder main, n1, n2;
  main.Run("a").FieldStart(*ref1).Special(pcNoteMark).FieldEnd(*ref1).Run("b");
  main.FieldStart(*ref2).Special(pcNoteMark).FieldEnd(*ref2).Mark();
  n1.FieldStart(*note1).Run("one").FieldEnd(*note1).Mark();
  n2.FieldStart(*note2).Run("two").FieldEnd(*note2).Mark();
  // The note story holds the text of the second reference first, so the sort has something to
  // move.
  SetParagraphs(*doc_, {main, n2, n1}, {1, 2, 0, 0});
  for (TField* f : {ref1, ref2, note1, note2}) doc_->Fields.Add(f);
  doc_->SetFlag(dfFieldIndexStale, true);
  auto* op = new TOperation(*doc_, 60);
  doc_->BeginOperation(op);
  SortNoteStories(*doc_);
  doc_->EndOperation();
  doc_->CommitOperation(op);
  EXPECT_EQ(ParText(*doc_, 1), "one");
  EXPECT_EQ(ParText(*doc_, 2), "two");
  // In order already: nothing moves.
  const int32_t index = doc_->UndoIndex;
  op = new TOperation(*doc_, 60);
  doc_->BeginOperation(op);
  SortNoteStories(*doc_);
  doc_->EndOperation();
  doc_->CommitOperation(op);
  // The second operation stayed empty, and committing it must not add an entry to the history.
  EXPECT_EQ(doc_->UndoIndex, index);
}

// The input system of the fallback-font and input-language tests: fonts map what the test
// says, by face name.
class TFakeInputSystem : public ITextInputSystem {
 public:
  // Installs itself for as long as it lives and puts the earlier system back when destroyed.
  TFakeInputSystem() { previous_ = SetTextInputSystem(this); }
  ~TFakeInputSystem() override { SetTextInputSystem(previous_); }
  uint32_t ClipboardLocale() override { return Clipboard; }
  uint32_t KeyboardLayoutLanguage() override { return Keyboard; }
  int32_t DocumentDefaultLanguage(TDoc&) override { return DefaultLanguage; }
  // Gives null without a manager or for an index outside the registrations. A face without an
  // entry in Maps falls back to the short Latin list, so it lacks the other characters used in the
  // tests.
  const std::vector<uint32_t>* FontCharacters(int32_t index) override {
    const TFontManager* fm = FontManager();
    if (!fm || index < 0 || index >= fm->RegistrationCount()) return nullptr;
    const auto it = Maps.find(fm->FontDisplayName(index));
    return it == Maps.end() ? &Latin : &it->second;
  }
  uint32_t Clipboard = 0;
  uint32_t Keyboard = 0x0409;
  int32_t DefaultLanguage = 0;
  std::vector<uint32_t> Latin{'A', 'B', 'a', 'b'};
  std::map<std::string, std::vector<uint32_t>> Maps;

 private:
  ITextInputSystem* previous_;
};

class TextInputFontTest : public TextInputTest {
 protected:
  void SetUp() override {
    // The families are set before the manager is created, so it finds them when it looks for
    // fonts.
    fonts_.System().SetFamilies({{"Times New Roman", 0, kOutline},
                                 {"Arial", 0, kOutline},
                                 {"Symbol", 2, kOutline},
                                 {"Gamma Sans", 0, kOutline},
                                 {"Delta Serif", 0, kOutline}});
    manager_ = std::make_unique<TFontManager>();
    previousManager_ = FontManager();
    SetFontManager(manager_.get());
    // Runs once the manager is current, and the typing font can be set only afterwards, because
    // the base set-up creates the document.
    TextInputTest::SetUp();
    doc_->TypingFormat[caFont] = manager_->TimesNewRomanIndex();
  }
  void TearDown() override {
    // The document goes first, while the manager whose font indexes it holds is still there.
    TextInputTest::TearDown();
    SetFontManager(previousManager_);
    manager_.reset();
  }
  // Looks the font up through its registration, so two registrations of one face with different
  // character sets give the same name.
  std::string FontOfPosition(int32_t par, int32_t offset) {
    doc_->Par(par)->Normalize();
    return manager_->FontDisplayName(CharFormatAtPosition(*doc_->Par(par), offset)[caFont]);
  }

  static constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousManager_ = nullptr;
  TFakeInputSystem input_;
};

TEST_F(TextInputFontTest, MissingCharacterSwitchesToTheFirstFontThatHasIt) {
  const char16_t zhe = u'\u0416';   // Cyrillic, code page 1251
  const char16_t ring = u'\u25CB';  // in no code page
  input_.Maps["Gamma Sans"] = {'a', zhe};
  input_.Maps["Delta Serif"] = {'a', zhe, ring};
  // The document's own fonts come before the installed families.
  TStreamBuilder b;
  b.Attr(caFont, manager_->RegisteredFontIndex("Gamma Sans")).Run("world").Mark();
  SetParagraphs(*doc_, {TextPar("hello"), b}, {2, 0, 0, 0});
  Insert(Wide(u"a\u0416"), At(0, 0), ifUnicode);
  EXPECT_EQ(FontOfPosition(0, 0), "Times New Roman");
  // By the family list alone Delta Serif would come first, as the next test shows. Gamma Sans wins
  // because the second paragraph uses it.
  EXPECT_EQ(FontOfPosition(0, 1), "Gamma Sans");
  EXPECT_EQ(doc_->Par(0)->Codes.Data()[1], 0xC6);  // the character in code page 1251
  Insert(Wide(u"\u25CB"), At(0, 0), ifUnicode);
  EXPECT_EQ(FontOfPosition(0, 0), "Delta Serif");
  // With no code page to hold it, the character is stored as a UTF-16 code, not as a single byte.
  EXPECT_EQ(doc_->Par(0)->Codes.Data()[0], pcUtf16);
  // A character no font has still goes in, in the running font.
  Insert(Wide(u"\u2603"), At(1, 0), ifUnicode);
  EXPECT_EQ(doc_->Par(1)->Codes.Data()[0], pcUtf16);
  EXPECT_EQ(FontOfPosition(1, 0), "Times New Roman");
  // The failed search must not have registered a font under an empty name.
  EXPECT_EQ(manager_->RegisteredFontIndex(""), -1);
}

// Each step adds a candidate that beats the one before: first the family list, then the font
// history, then Arial. When no font has the character, the answer is an empty name and the caller
// keeps its font.
TEST_F(TextInputFontTest, FallbackOrderAndTriedFonts) {
  const char16_t ring = u'\u25CB';
  input_.Maps["Delta Serif"] = {ring};
  input_.Maps["Gamma Sans"] = {ring};
  // Families in the order of the family list.
  EXPECT_EQ(FindFallbackFont(*doc_, ring, doc_->TypingFormat), "Delta Serif");
  // The history comes before the family list.
  manager_->FontHistory().Add("Gamma Sans");
  EXPECT_EQ(FindFallbackFont(*doc_, ring, doc_->TypingFormat), "Gamma Sans");
  // Arial before the history.
  input_.Maps["Arial"] = {ring};
  EXPECT_EQ(FindFallbackFont(*doc_, ring, doc_->TypingFormat), "Arial");
  EXPECT_EQ(FindFallbackFont(*doc_, u'\u2603', doc_->TypingFormat), "");
}

TEST_F(TextInputFontTest, InputLanguageAndFont) {
  const int32_t times = manager_->TimesNewRomanIndex();
  int32_t language = 0, font = 0;
  // The keyboard's language and its character set.
  input_.Keyboard = 0x0419;
  InputFontForText(*doc_, times, language, font);
  EXPECT_EQ(language, 0x0419);
  // Russian calls for character set 204, so the same face is registered with that set and the font
  // index changes while the name stays.
  EXPECT_EQ(manager_->Registration(font).RegisteredCharSet, 204);
  EXPECT_EQ(manager_->FontDisplayName(font), "Times New Roman");
  // Text from the clipboard takes the clipboard's locale.
  doc_->SetFlag(dfClipboardText, true);
  input_.Clipboard = 0x0408;
  InputFontForText(*doc_, times, language, font);
  EXPECT_EQ(language, 0x0408);
  EXPECT_EQ(manager_->Registration(font).RegisteredCharSet, 161);
  // A document default language wins over the locale's.
  input_.DefaultLanguage = 0x040C;
  // The clipboard flag is still on here, so the document's language is seen to win over the
  // clipboard's locale too.
  InputFontForText(*doc_, times, language, font);
  EXPECT_EQ(language, 0x040C);
  // Flag 48 keeps what the caller had.
  doc_->SetFlag(dfKeepTypingFont, true);
  // Values the function would not choose by itself are put in first, so a write in spite of the
  // flag would show.
  language = 7;
  font = times;
  InputFontForText(*doc_, times, language, font);
  EXPECT_EQ(language, 7);
  EXPECT_EQ(font, times);
}

// The program's text input answers the document's chosen language from the document, so text
// typed after the language detection chose one takes it, whatever the keyboard.
TEST_F(TextInputFontTest, TheProgramsInputTakesTheDocumentsChosenLanguage) {
  TKeyboardTextInput keyboard;
  // Takes the place of the fixture's system for this test. The object is local, so the earlier one
  // has to be back before the function ends.
  ITextInputSystem* previous = SetTextInputSystem(&keyboard);
  int32_t language = 0, font = 0;
  doc_->DefaultLanguage = 0x040C;
  InputFontForText(*doc_, manager_->TimesNewRomanIndex(), language, font);
  EXPECT_EQ(language, 0x040C);
  doc_->DefaultLanguage = 0;
  InputFontForText(*doc_, manager_->TimesNewRomanIndex(), language, font);
  // Without a document language the answer comes from outside the document, so the test checks no
  // more than that the earlier choice is gone.
  EXPECT_NE(language, 0x040C);
  SetTextInputSystem(previous);
}

TEST_F(TextInputTest, LanguageAtCaret) {
  // A single language in the current format is given back as it is, without a look at the text.
  doc_->CurrentCharFormat[caLanguage] = 0x0407;
  EXPECT_EQ(LanguageAtCaret(*doc_), 0x0407);
  TStreamBuilder b;
  b.Run("a").Attr(caLanguage, 0x040C).Run("bc").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  // kMixed says the current format has no one language, so the answer must come from the selected
  // "bc", which carries 0x040C.
  doc_->CurrentCharFormat[caLanguage] = kMixed;
  SetSelection(*doc_, 0, 1, 0, 3, 0);
  EXPECT_EQ(LanguageAtCaret(*doc_), 0x040C);
}

}  // namespace
}  // namespace qv::test
