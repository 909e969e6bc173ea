#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "document/DocBuilder.h"
#include "document/editing/Operations.h"
#include "document/editing/Search.h"
#include "document/editing/TextInput.h"
#include "document/structure/CharFormats.h"
#include "foundation/Exceptions.h"

namespace qv::test {
namespace {

// The paste engine's move and copy for the tests: one paragraph's characters with their
// formats, pasted as encoded text (a move deletes the source first).
void MoveOrCopyWithinParagraph(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                               const TDocPos& end, const TDocPos& target, uint16_t flags) {
  if (fragment || start.Par != end.Par || target.Par != start.Par) throw Exception("one paragraph only");
  TMemory piece;
  for (int32_t o = start.Offset; o < end.Offset; ++o) {
    const TCharFormat f = CharFormatAtOffset(doc, start.Par, o + 1);
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      AppendTag(piece, static_cast<uint8_t>(a), static_cast<uint32_t>(f[static_cast<size_t>(a)]));
    piece.AppendByte(doc.Par(start.Par)->Codes.Data()[o]);
  }
  TDocPos at = target;
  if (flags & kMoveFragment) {
    DeleteFragment(doc, nullptr, start, end, 0);
    if (at.Offset >= end.Offset) at.Offset -= end.Offset - start.Offset;
  }
  const TCharFormat after = CharFormatAtOffset(doc, at.Par, at.Offset + 1);
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendTag(piece, static_cast<uint8_t>(a), static_cast<uint32_t>(after[static_cast<size_t>(a)]));
  InsertEncodedText(doc, piece, at, 0, static_cast<uint8_t>(doc.StoryOfParagraph(at.Par)),
                    ifKeepFormats);
}

int gPastes = 0;
bool gInnerPaste = false;
void PasteStar(TDoc& doc) {
  ++gPastes;
  gInnerPaste = doc.Flag(dfInnerPaste);
  InsertPlainText(doc, "*", doc.Caret, 0);
}

class SearchReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    move_ = SetMoveOrCopyFragmentHook(MoveOrCopyWithinParagraph);
    paste_ = SetPasteClipboardHook(PasteStar);
    gPastes = 0;
  }
  void TearDown() override {
    SetMoveOrCopyFragmentHook(move_);
    SetPasteClipboardHook(paste_);
    PatternState() = TPatternState{};
    doc_.reset();
  }

  // "z", then "a" bold and underlined, "b" italic and underlined, then "z".
  void Letters() {
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    b.Par().Text("z").Set(caBold, 1).Set(caUnderline, 1).Text("a").Set(caBold, 0)
        .Set(caItalic, 1).Text("b").Set(caItalic, 0).Set(caUnderline, 0).Text("z").End();
    b.Build(*doc_);
    doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  }
  void Pars(const std::vector<std::string>& texts) {
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*doc_);
    doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  }

  bool Compile(std::u16string_view find, std::u16string_view replace, uint8_t options) {
    PatternState().Options = options;
    int32_t position = 1;
    if (!CompilePattern(FindRoot(), find, position, options & foWildcards, false, false))
      return false;
    position = 1;
    return CompilePattern(ReplaceRoot(), replace, position, options & foWildcards, true, false);
  }

  // Finds from the start and replaces the first match inside one operation.
  bool ReplaceFirst(std::u16string_view find, std::u16string_view replace,
                    uint8_t options = foWildcards, const TFindFormat* format = nullptr) {
    EXPECT_TRUE(Compile(find, replace, options)) << PatternState().ErrorText;
    TSearchOptions o;
    o.Options = options;
    TFoundRange found;
    EXPECT_TRUE(FindNext(*doc_, o, {}, {}, found, 0, false));
    auto* op = new TOperation(*doc_, 23);
    doc_->BeginOperation(op);
    const bool done = ReplaceMatch(*doc_, found, format);
    steps_ = op->Count();
    doc_->EndOperation();
    doc_->CommitOperation(op);
    return done;
  }

  // Per character of paragraph p: the letter, then B, I, U for bold, italic, underline.
  std::string Formatted(int32_t p) {
    std::string s;
    const TPar* par = doc_->Par(p);
    for (int32_t o = 0; o + 1 < par->Length(); ++o) {
      const TCharFormat f = CharFormatAtOffset(*doc_, p, o + 1);
      s += static_cast<char>(par->Codes.Data()[o]);
      if (f[caBold] == 1) s += 'B';
      if (f[caItalic] == 1) s += 'I';
      if (f[caUnderline] == 1) s += 'U';
    }
    return s;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TMoveOrCopyFragment move_ = nullptr;
  TPasteClipboard paste_ = nullptr;
  int32_t steps_ = 0;
};

TEST_F(SearchReplaceTest, GroupsAreKeptMovedCopiedOrDeleted) {
  struct TCase {
    const char16_t* Find;
    const char16_t* Replace;
    uint8_t Options;
    const char* Result;
  };
  const TCase cases[] = {
      {u"(a)(b)", u"\\2\\1", foWildcards, "zbIUaBUz"},    // each letter keeps its format
      {u"(a)(b)", u"\\1\\1", foWildcards, "zaBUaBUz"},    // a stays, a copy follows, b goes
      {u"(a)(b)", u"x\\1", foWildcards, "zxUaBUz"},       // x takes the whole match's format
      {u"(a)(b)", u"\\2", foWildcards, "zbIUz"},
      // Attributes the whole match mixes come from the typing format at the insertion.
      {u"(a)(b)", u"\\1-\\2", foWildcards, "zaBU-BUbIUz"},
      {u"(a)(b)", u"", foWildcards, "zz"},
      {u"ab", u"XY", 0, "zXBUYBUz"},
      {u"ab", u"[^&]", 0, "z[UaBUbIU]IUz"},
      {u"a(b)", u"\\1\\1\\1", foWildcards, "zbIUbIUbIUz"},
      {u"z(q{0,1})a", u"\\1-", foWildcards, "-bIUz"},  // an empty group places nothing
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Result));
    Letters();
    ASSERT_TRUE(ReplaceFirst(c.Find, c.Replace, c.Options));
    EXPECT_EQ(Formatted(0), c.Result);
  }
}

TEST_F(SearchReplaceTest, LiteralCodesBecomeTheirCharacters) {
  Pars({"one two"});
  ASSERT_TRUE(ReplaceFirst(u"one ", u"1^p^t^~^s", 0));
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(ParText(*doc_, 0), "1");
  const TPar* second = doc_->Par(1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->Codes.Data()), 3),
            std::string({static_cast<char>(pcTab), static_cast<char>(pcNbHyphen),
                         static_cast<char>(pcNbSpace)}));
  EXPECT_EQ(ParText(*doc_, 1), "two");
}

TEST_F(SearchReplaceTest, SourcesFollowTextInsertedAcrossAParagraphMark) {
  Pars({"wx", "yz"});
  ASSERT_TRUE(ReplaceFirst(u"(x^13)(y)", u"\\1Q\\2"));
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(ParText(*doc_, 0), "wx");
  EXPECT_EQ(ParText(*doc_, 1), "Qyz");
  EXPECT_EQ(doc_->Caret.Par, 1);
  EXPECT_EQ(doc_->Caret.Offset, 2);
}

TEST_F(SearchReplaceTest, ReplacementOverAParagraphMarkLeavesTheCaretAfterIt) {
  Pars({" ", "-ya", "ya- "});
  ASSERT_TRUE(ReplaceFirst(u"(?)(?)(?)", u"^p\\1^~^pa"));
  ASSERT_EQ(doc_->ParCount(), 4);
  EXPECT_EQ(ParText(*doc_, 2), "aya");
  EXPECT_EQ(doc_->Caret.Par, 2);
  EXPECT_EQ(doc_->Caret.Offset, 1);
  // Replace All goes on after each replacement and ends.
  Pars({" ", "-ya", "ya- "});
  TSearchOptions o;
  o.Options = foWildcards;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 3);
}

TEST_F(SearchReplaceTest, AReplaceThatChangesNothingStillLeavesAStep) {
  Letters();
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(ReplaceFirst(u"(a)(b)", u"\\1\\2"));
  EXPECT_EQ(steps_, 1);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_TRUE(doc_->CanUndo());
}

TEST_F(SearchReplaceTest, MovesCopiesAndPastesWithoutTheirServicesAreRefused) {
  struct TCase {
    const char16_t* Find;
    const char16_t* Replace;
    bool NeedsMove;
  };
  const TCase cases[] = {
      {u"(a)(b)", u"\\2\\1", true},   // out of order: a move
      {u"(a)(b)", u"\\1\\1", true},   // used again: a copy
      {u"(a)(b)", u"^c", false},      // the clipboard
      {u"(a)(b)", u"\\1x\\2", false},  // in order: neither
  };
  SetMoveOrCopyFragmentHook(nullptr);
  SetPasteClipboardHook(nullptr);
  for (const TCase& c : cases) {
    Letters();
    const TDocImage before = Image(*doc_);
    const bool done = ReplaceFirst(c.Find, c.Replace);
    const bool expected = c.Replace == std::u16string_view(u"\\1x\\2");
    EXPECT_EQ(done, expected) << c.NeedsMove;
    if (!done) {
      EXPECT_EQ(steps_, 0);
      EXPECT_EQ(Image(*doc_), before);
    }
  }
}

TEST_F(SearchReplaceTest, ClipboardIsPastedAsAnInnerPaste) {
  Letters();
  ASSERT_TRUE(ReplaceFirst(u"(a)(b)", u"\\2^c\\1"));
  EXPECT_EQ(gPastes, 1);
  EXPECT_TRUE(gInnerPaste);
  EXPECT_FALSE(doc_->Flag(dfInnerPaste));
  EXPECT_EQ(ParText(*doc_, 0), "zb*az");
}

TEST_F(SearchReplaceTest, ReplaceFormatAloneFormatsTheFoundText) {
  Pars({"one two three"});
  TFindFormat format;
  ClearFindFormat(format);
  format.Char[caItalic] = 1;
  ASSERT_TRUE(ReplaceFirst(u"two", u"", 0, &format));
  EXPECT_EQ(ParText(*doc_, 0), "one two three");
  EXPECT_EQ(Formatted(0), "one tIwIoI three");
  // With a pattern, the replacement is formatted.
  ASSERT_TRUE(ReplaceFirst(u"one", u"1", 0, &format));
  EXPECT_EQ(Formatted(0), "1I tIwIoI three");
  EXPECT_EQ(doc_->Caret.Offset, 1);
}

TEST_F(SearchReplaceTest, SearchOriginAndScopeFollowTheReplacement) {
  Pars({"abc def ghi", "jkl"});
  doc_->SearchOrigin->SetSingle(0, 9, 0, 9);
  doc_->SearchScope->SetSingle(0, 4, 1, 3);
  ASSERT_TRUE(ReplaceFirst(u"def", u"XXXXX", 0));
  EXPECT_EQ(doc_->SearchOrigin->Range(0).Start.Offset, 11);
  EXPECT_EQ(doc_->SearchScope->Range(0).Start.Offset, 4);
  EXPECT_EQ(doc_->SearchScope->Range(0).End.Par, 1);
  EXPECT_EQ(doc_->SearchScope->Range(0).End.Offset, 3);
  EXPECT_FALSE(doc_->Flag(dfReplacing));
}

TEST_F(SearchReplaceTest, ReplaceAllIsOneStepOfUndo) {
  Pars({"a cat and a cat", "the cat", "no dogs"});
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(Compile(u"cat", u"lion", 0));
  TSearchOptions o;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 3);
  EXPECT_EQ(ParText(*doc_, 0), "a lion and a lion");
  EXPECT_EQ(ParText(*doc_, 1), "the lion");
  const TDocImage after = Image(*doc_);
  doc_->Undo(false);
  EXPECT_EQ(Image(*doc_), before);
  doc_->Redo();
  EXPECT_EQ(Image(*doc_), after);
  // A replacement that holds the found text does not find itself again.
  ASSERT_TRUE(Compile(u"lion", u"lions", 0));
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 3);
  EXPECT_EQ(ParText(*doc_, 1), "the lions");
  // Nothing found: no operation.
  const int32_t index = doc_->UndoIndex;
  ASSERT_TRUE(Compile(u"tiger", u"x", 0));
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 0);
  EXPECT_EQ(doc_->UndoIndex, index);
}

// Two passes of one Replace All (the second from the story's start after a wrap) are
// taken back by one Undo; a pass that runs out of steps says so and changes nothing.
TEST_F(SearchReplaceTest, ReplaceAllPassesJoinForUndoAndReportAPatternOutOfSteps) {
  Pars({"cat dog", "cat"});
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(Compile(u"cat", u"cow", 0));
  TSearchOptions o;
  TReplaceAllRun first;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, DocPosAt(0, 3), &first), 1);
  TReplaceAllRun second;
  second.Joined = true;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}, &second), 1);
  EXPECT_EQ(ParText(*doc_, 0), "cow dog");
  EXPECT_EQ(ParText(*doc_, 1), "cow");
  doc_->Undo(false);
  EXPECT_EQ(Image(*doc_), before);

  Pars({std::string(3000, 'a')});
  const TDocImage plain = Image(*doc_);
  ASSERT_TRUE(Compile(u"?@?@?@?@?@?@?@?@b", u"x", foWildcards));
  o.Options = foWildcards;
  o.MinSteps = 200000;
  o.StepsPerChar = 16;
  TReplaceAllRun run;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}, &run), 0);
  EXPECT_TRUE(run.TooComplex);
  EXPECT_FALSE(run.Refused);
  EXPECT_EQ(Image(*doc_), plain);
}

TEST_F(SearchReplaceTest, ReplaceAllKeepsTheStorysLastMark) {
  Pars({"one", "two", "three"});
  ASSERT_TRUE(Compile(u"^p", u"+", 0));
  TSearchOptions o;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 2);
  ASSERT_EQ(doc_->ParCount(), 1);
  EXPECT_EQ(ParText(*doc_, 0), "one+two+three");
}

TEST_F(SearchReplaceTest, ReplaceAllKeepsTheLastMarkOfEveryNote) {
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward);
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    TParBuilder& p = b.Par().Text("a");
    b.Note(p, "one");
    p.Text("b");
    b.Note(p, "two");
    p.End();
    b.Par("c");
    b.Build(*doc_);
    const int32_t notes = doc_->StoryFirstParagraph(stFootnotes);
    ASSERT_TRUE(Compile(u"^p", u"+", 0));
    TSearchOptions o;
    o.Options = backward ? foBackward : 0;
    const TDocPos end = DocPosAt(doc_->ParCount() - 1, doc_->ParLength(doc_->ParCount() - 1) - 1);
    // Only the main text's first mark goes: each note keeps its own.
    EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, backward ? end : TDocPos{}), 1);
    EXPECT_EQ(doc_->StoryCounts[stMain], 1);
    ASSERT_EQ(doc_->StoryCounts[stFootnotes], 2);
    EXPECT_EQ(ParText(*doc_, notes - 1), " one");
    EXPECT_EQ(ParText(*doc_, notes), " two");
  }
}

TEST_F(SearchReplaceTest, ReplaceAllBackwardAndWithGroups) {
  Pars({"ab ab", "ab"});
  ASSERT_TRUE(Compile(u"(a)(b)", u"\\2\\1", foWildcards));
  TSearchOptions o;
  o.Options = foWildcards;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, {}), 3);
  EXPECT_EQ(ParText(*doc_, 0), "ba ba");
  EXPECT_EQ(ParText(*doc_, 1), "ba");
  Pars({"xa xa xa"});
  ASSERT_TRUE(Compile(u"xa", u"y", 0));
  o.Options = foBackward;
  EXPECT_EQ(ReplaceAll(*doc_, o, nullptr, DocPosAt(0, 5)), 2);
  EXPECT_EQ(ParText(*doc_, 0), "y y xa");
}

}  // namespace
}  // namespace qv::test
