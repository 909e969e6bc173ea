// Inserting footnotes and endnotes and converting them between the two kinds.
#include "document/content/Notes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "document/DocBuilder.h"
#include "document/content/FieldFixture.h"
#include "document/editing/DocImage.h"
#include "document/editing/TextInput.h"
#include "document/layout/Caret.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"

namespace qv::test {
namespace {

class NotesTest : public FieldTest {
 protected:
  NotesTest() {
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    StyleManagerDocStyles().AddBuiltinStyles(*doc_);
    RegisterNoteWorkers();
  }
  ~NotesTest() override {
    for (uint8_t kind : {kInsertNoteAction, kConvertNotesAction}) SetActionWorker(kind, TActionWorker());
    StyleManagerDocStyles().FreeStyleList(*doc_);
    SetDocStyles(previousStyles_);
    FreeStyleManager();
  }

  // Main paragraphs of text; the caret at the offset of the first, or the range selected.
  void Text(const std::vector<std::string>& pars) {
    std::vector<TStreamBuilder> main;
    for (const std::string& s : pars) main.push_back(TextPar(s));
    Build(main);
  }
  void Select(int32_t par, int32_t from, int32_t to) {
    MakeDocPos(par, to, doc_->Caret);
    doc_->Selection->SetSingle(par, from, par, to);
  }
  void Caret(int32_t par, int32_t offset) {
    MakeDocPos(par, offset, doc_->Caret);
    doc_->Selection->Reset();
  }
  bool Insert(const TInsertNoteRequest& request) {
    const uint32_t before = doc_->LastOperationSerial();
    doc_->PerformAction(kInsertNoteAction, TActionArgs(request));
    return doc_->LastOperationSerial() != before;
  }
  bool Convert(std::vector<TField*> notes) {
    const uint32_t before = doc_->LastOperationSerial();
    doc_->PerformAction(kConvertNotesAction, TActionArgs(notes));
    return doc_->LastOperationSerial() != before;
  }
  std::vector<TField*> Notes(int32_t story) {
    UpdateFieldIndex(*doc_);
    std::vector<TField*> list;
    ListNoteFields(*doc_, list, story);
    return list;
  }
  std::vector<TField*> Entries(int32_t type, int32_t code = -1) {
    std::vector<TField*> list;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i) {
      auto* f = doc_->Fields.GetAs<TField>(i);
      if (f->EntryType == type && (code < 0 || f->FieldCode == code)) list.push_back(f);
    }
    return list;
  }
  // Position codes of a paragraph: run bytes as they are, the automatic mark as '#', a
  // UTF-16 character as 'U', the terminator left out.
  std::string Codes(int32_t p) {
    std::string s;
    const TPar& par = *doc_->Par(p);
    for (int32_t i = 0; i + 1 < par.Length(); ++i) {
      const uint8_t c = par.Codes.Data()[i];
      s.push_back(c >= 32 ? static_cast<char>(c) : c == pcNoteMark ? '#' : c == pcUtf16 ? 'U' : '?');
    }
    return s;
  }
  int32_t StyleIdOf(int32_t p) {
    const TStyle* style = doc_->Styles->Item(doc_->Par(p)->Format[paStyle]);
    return style ? style->StyleId : -1;
  }
  TDocRange RangeOf(const TField& f) {
    UpdateFieldIndex(*doc_);
    TDocRange r;
    GetFieldRange(*doc_, f, r);
    return r;
  }
  // The character format of the character at the offset.
  TCharFormat At(int32_t p, int32_t offset) { return CharFormatAt(*doc_, DocPosAt(p, offset + 1)); }

  // The main paragraph "a", a reference, "b", a second reference, "c", with footnotes
  // "one" and "two" (or endnotes).
  void TwoNotes(bool endnotes = false) {
    TDocBuilder b;
    TParBuilder& p = b.Par().Text("a");
    b.Note(p, "one", endnotes);
    p.Text("b");
    b.Note(p, "two", endnotes);
    p.Text("c").End();
    b.Build(*doc_);
    doc_->SetFlag(dfFieldIndexStale, true);
    Caret(0, 0);
  }

  using TPair = std::pair<int32_t, int32_t>;
  static TPair Where(const TDocPos& p) { return {p.Par, p.Offset}; }

  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(NotesTest, AutomaticNoteMakesReferenceAndStyledNoteTextAndUndoesInOneStep) {
  struct TCase {
    uint8_t Kind;
    int32_t Story;
    int32_t StyleId;
  };
  for (const TCase c : {TCase{nkFootnote, stFootnotes, siFootnoteText}, TCase{nkEndnote, stEndnotes, siEndnoteText}}) {
    SCOPED_TRACE(c.Kind);
    Text({"hello world", "second"});
    doc_->DropUndoHistory();
    Caret(0, 5);
    const TDocImage before = Image(*doc_);
    TInsertNoteRequest request;
    request.NoteKind = c.Kind;
    ASSERT_TRUE(Insert(request));
    EXPECT_EQ(60, doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex)->CaptionIndex);
    // The reference at the caret, superscript, the text behind it in its old format.
    EXPECT_EQ("hello# world", Codes(0));
    ASSERT_EQ(1u, Entries(etNoteReference).size());
    TField& ref = *Entries(etNoteReference)[0];
    EXPECT_EQ(1, ref.Automatic);
    EXPECT_EQ(TPair(0, 5), Where(RangeOf(ref).Start));
    EXPECT_EQ(1, At(0, 5)[caScript]);
    EXPECT_EQ(0, At(0, 6)[caScript]);
    // The note text: one paragraph "<mark> " in the kind's story, linked both ways.
    EXPECT_EQ(c.Story == stFootnotes ? 1 : 0, doc_->StoryCounts[stFootnotes]);
    EXPECT_EQ(c.Story == stEndnotes ? 1 : 0, doc_->StoryCounts[stEndnotes]);
    const int32_t np = doc_->StoryFirstParagraph(c.Story);
    EXPECT_EQ("# ", Codes(np));
    ASSERT_EQ(1u, Notes(c.Story).size());
    TField& note = *Notes(c.Story)[0];
    EXPECT_EQ(&note, ref.NoteTextField());
    EXPECT_EQ(&ref, note.RefMarkField());
    EXPECT_EQ(c.Kind == nkEndnote ? 1 : 0, note.IsEndnote);
    ASSERT_EQ(1u, Entries(etNoteNumber).size());
    EXPECT_EQ(TPair(np, 0), Where(RangeOf(*Entries(etNoteNumber)[0]).Start));
    EXPECT_EQ(c.StyleId, StyleIdOf(np));
    EXPECT_EQ(1, At(np, 0)[caScript]);
    EXPECT_EQ(0, At(np, 1)[caScript]);
    // The caret behind the mark and its blank.
    EXPECT_EQ(TPair(np, 2), Where(doc_->Caret));
    // One undo gives the document back, redo the note again.
    const TDocImage after = Image(*doc_);
    doc_->Undo(false);
    EXPECT_EQ(before, Image(*doc_));
    EXPECT_TRUE(Entries(etNoteReference).empty());
    EXPECT_EQ(-1, doc_->Styles->FindById(c.StyleId));
    doc_->Redo();
    EXPECT_EQ(after, Image(*doc_));
    ASSERT_EQ(1u, Notes(c.Story).size());
    EXPECT_EQ(Entries(etNoteReference)[0], Notes(c.Story)[0]->RefMarkField());
    doc_->Undo(false);  // the next case starts without notes
  }
}

// Every attribute tag of a paragraph carries a value: an unset one would reach the files as a
// control word without meaning.
bool EveryAttributeSet(const TPar& par) {
  const uint8_t* text = par.Text.Data();
  for (int32_t i = 0; i + kTagSize <= par.Text.Count();) {
    if (text[i] != 0) {
      ++i;
      continue;
    }
    if (text[i + 1] <= tcLastAttr && static_cast<int32_t>(TagValue(text + i)) == kMixed) return false;
    i += kTagSize;
  }
  return true;
}

// The user's steps: a footnote behind a body line, its text typed, the caret back at the end
// of the body line, Enter and more text: the reference's superscript stays on the reference.
TEST_F(NotesTest, TextTypedBehindTheReferenceKeepsTheTextsOwnFormat) {
  struct TTypingWorkers {
    std::map<uint8_t, TActionWorker> Saved;
    TTypingWorkers() {
      for (uint8_t kind : {12, 13}) Saved[kind] = SetActionWorker(kind, {});
      RegisterTextInputWorkers();
    }
    ~TTypingWorkers() {
      for (auto& [kind, worker] : Saved) SetActionWorker(kind, worker);
    }
  } typing;
  auto type = [&](const std::string& chars) {
    for (char c : chars) {
      const std::string text(1, c);
      const uint16_t flags = 0;
      doc_->PerformAction(13, TActionArgs(text, flags));
    }
  };
  Text({"body"});
  Caret(0, 4);
  ASSERT_TRUE(Insert({}));
  type("note");
  EXPECT_EQ("# note", Codes(1));
  SetCaretPosition(*doc_, DocPosAt(0, 5), scCollapse);  // a click behind the reference
  EXPECT_EQ(0, doc_->CurrentCharFormat[caScript]);
  type("\rnext");
  EXPECT_EQ("body#", Codes(0));
  EXPECT_EQ("next", Codes(1));
  for (int32_t offset = 0; offset < 4; ++offset) EXPECT_EQ(0, At(1, offset)[caScript]) << offset;
  EXPECT_EQ(1, At(0, 4)[caScript]) << "the reference itself stays superscript";
  // The note's text takes the language of the text it annotates; no tag is left unset.
  EXPECT_EQ(At(0, 0)[caLanguage], At(2, 2)[caLanguage]);
  for (int32_t p = 0; p < doc_->ParCount(); ++p) EXPECT_TRUE(EveryAttributeSet(*doc_->Par(p))) << p;
}

TEST_F(NotesTest, NoteOverSelectionReplacesItWhereItBegan) {
  Text({"abc XYZ def"});
  Select(0, 4, 7);
  ASSERT_TRUE(Insert({}));
  EXPECT_EQ("abc # def", Codes(0));
  EXPECT_EQ(TPair(0, 4), Where(RangeOf(*Entries(etNoteReference)[0]).Start));
  EXPECT_FALSE(doc_->HasSelection());
}

TEST_F(NotesTest, CustomMarkHasNoNumberAndTheCaretLandsBehindMarkAndBlank) {
  struct TCase {
    std::u16string Mark;
    std::string Main;
    std::string Note;
    int32_t Caret;
  };
  for (const TCase& c : {TCase{u"*", "ab*cd", "* ", 2}, TCase{u"\u00A7\u00A7", "abUUcd", "UU ", 3}}) {
    Text({"abcd"});
    Caret(0, 2);
    TInsertNoteRequest request;
    request.CustomMark = c.Mark;
    ASSERT_TRUE(Insert(request));
    EXPECT_EQ(c.Main, Codes(0));
    EXPECT_EQ(0, Entries(etNoteReference)[0]->Automatic);
    EXPECT_EQ(c.Note, Codes(1));
    EXPECT_EQ(TPair(1, c.Caret), Where(doc_->Caret));
    EXPECT_TRUE(Entries(etField, kFieldSymbol).empty());
  }
}

TEST_F(NotesTest, CustomMarkInSymbolFontMakesTwoSymbolFields) {
  Text({"abcd"});
  Caret(0, 2);
  TInsertNoteRequest request;
  request.CustomMark = u"a";
  request.MarkFontName = "Symbol";
  ASSERT_TRUE(Insert(request));
  const std::vector<TField*> symbols = Entries(etField, kFieldSymbol);
  ASSERT_EQ(2u, symbols.size());
  std::vector<int32_t> pars;
  for (TField* f : symbols) {
    EXPECT_EQ(BuildSymbolInstruction('a', u"Symbol"), f->Instruction);
    const TDocRange r = RangeOf(*f);
    pars.push_back(r.Start.Par);
    // The mark in the symbol registration of the font, the text behind in its own font.
    const int32_t font = At(r.Start.Par, r.Start.Offset)[caFont];
    EXPECT_EQ(kSymbolCharSet, fonts_->Registration(font).RegisteredCharSet);
    EXPECT_NE(font, At(r.Start.Par, r.Start.Offset + 1)[caFont]);
  }
  EXPECT_EQ((std::vector<int32_t>{0, 1}), pars);
  // Converted, the note's mark keeps its font under the other style.
  ASSERT_TRUE(Convert(Notes(stFootnotes)));
  for (TField* f : Entries(etField, kFieldSymbol)) {
    const TDocRange r = RangeOf(*f);
    EXPECT_EQ(kSymbolCharSet, fonts_->Registration(At(r.Start.Par, r.Start.Offset)[caFont]).RegisteredCharSet);
  }
}

TEST_F(NotesTest, NoteTextsStandInReferenceOrderBesideTheOtherStory) {
  // Endnotes only: a footnote goes between the main text and the endnote story.
  TwoNotes(true);
  Caret(0, 0);
  ASSERT_TRUE(Insert({}));
  EXPECT_EQ((std::array<int32_t, kStoryCount>{1, 1, 2, 0}), doc_->StoryCounts);
  EXPECT_EQ("# ", Codes(1));
  EXPECT_EQ("# two", Codes(3));
  // A second footnote behind the first reference: its text comes second.
  Caret(0, 3);  // "#a#" then "b"
  ASSERT_TRUE(Insert({}));
  const std::vector<TField*> footnotes = Notes(stFootnotes);
  ASSERT_EQ(2u, footnotes.size());
  EXPECT_LT(RangeOf(*footnotes[0]->RefMarkField()).Start.Offset,
            RangeOf(*footnotes[1]->RefMarkField()).Start.Offset);
  EXPECT_EQ(TPair(2, 2), Where(doc_->Caret));
  EXPECT_EQ(2, doc_->StoryCounts[stEndnotes]);
}

TEST_F(NotesTest, ConvertingAllFootnotesAndBackRestoresThemAndUndoIsOneStep) {
  TwoNotes();
  doc_->DropUndoHistory();
  const TDocImage original = Image(*doc_);
  ASSERT_TRUE(Convert(Notes(stFootnotes)));
  EXPECT_EQ((std::array<int32_t, kStoryCount>{1, 0, 2, 0}), doc_->StoryCounts);
  const std::vector<TField*> endnotes = Notes(stEndnotes);
  ASSERT_EQ(2u, endnotes.size());
  EXPECT_EQ("# one", Codes(1));
  EXPECT_EQ("# two", Codes(2));
  for (int32_t p : {1, 2}) EXPECT_EQ(siEndnoteText, StyleIdOf(p));
  for (TField* f : endnotes) EXPECT_EQ(1, f->IsEndnote);
  EXPECT_EQ(TPair(1, 0), Where(doc_->Caret));
  const TDocImage converted = Image(*doc_);
  // Undo and redo: both stories and the kinds, in one step.
  doc_->Undo(false);
  EXPECT_EQ(original, Image(*doc_));
  for (TField* f : Notes(stFootnotes)) EXPECT_EQ(0, f->IsEndnote);
  EXPECT_EQ(2u, Notes(stFootnotes).size());
  doc_->Redo();
  EXPECT_EQ(converted, Image(*doc_));
  for (TField* f : Notes(stEndnotes)) EXPECT_EQ(1, f->IsEndnote);
  // And back: footnotes again, in their style.
  ASSERT_TRUE(Convert(Notes(stEndnotes)));
  EXPECT_EQ((std::array<int32_t, kStoryCount>{1, 2, 0, 0}), doc_->StoryCounts);
  EXPECT_EQ("# one", Codes(1));
  EXPECT_EQ("# two", Codes(2));
  for (int32_t p : {1, 2}) EXPECT_EQ(siFootnoteText, StyleIdOf(p));
  for (TField* f : Notes(stFootnotes)) EXPECT_EQ(0, f->IsEndnote);
}

TEST_F(NotesTest, SwappingBothKindsKeepsReferenceOrderInEachStory) {
  TwoNotes();
  // The second footnote becomes an endnote; then both notes swap.
  ASSERT_TRUE(Convert({Notes(stFootnotes)[1]}));
  std::vector<TField*> both = Notes(stFootnotes);
  const std::vector<TField*> endnotes = Notes(stEndnotes);
  both.insert(both.end(), endnotes.begin(), endnotes.end());
  ASSERT_TRUE(Convert(both));
  EXPECT_EQ((std::array<int32_t, kStoryCount>{1, 1, 1, 0}), doc_->StoryCounts);
  EXPECT_EQ("# two", Codes(1));
  EXPECT_EQ("# one", Codes(2));
  EXPECT_EQ(0, Notes(stFootnotes)[0]->IsEndnote);
  EXPECT_EQ(1, Notes(stEndnotes)[0]->IsEndnote);
}

TEST_F(NotesTest, RefusedRequestsChangeNothing) {
  TwoNotes();
  const TDocImage before = Image(*doc_);
  const int32_t operations = Operations();
  // A caret in a note text, a mark with a control character, a list without note texts.
  Caret(1, 2);
  EXPECT_FALSE(Insert({}));
  Caret(0, 1);
  TInsertNoteRequest control;
  control.CustomMark = u"a\tb";
  EXPECT_THROW(InsertNote(*doc_, control), Exception);
  TField* reference = Entries(etNoteReference)[0];
  EXPECT_FALSE(Convert({nullptr, reference}));
  EXPECT_EQ(before, Image(*doc_));
  EXPECT_EQ(operations, Operations());
  // A note listed twice is converted once.
  TField* first = Notes(stFootnotes)[0];
  ASSERT_TRUE(Convert({first, first}));
  EXPECT_EQ(1, first->IsEndnote);
  EXPECT_EQ((std::array<int32_t, kStoryCount>{1, 1, 1, 0}), doc_->StoryCounts);
}

TEST_F(NotesTest, ParagraphsShareListOnlyForValidParagraphsOfOneList) {
  Text({"a", "b", "c"});
  doc_->Par(0)->Format[paList] = 5;
  doc_->Par(1)->Format[paList] = 5;
  doc_->Par(2)->Format[paList] = 6;
  struct TCase {
    int32_t A, B;
    bool Shared;
  };
  for (const TCase c : {TCase{0, 1, true}, TCase{1, 2, false}, TCase{-1, 0, false}, TCase{1, 3, false},
                        TCase{0, 0, true}}) {
    EXPECT_EQ(c.Shared, ParagraphsShareList(*doc_, c.A, c.B)) << c.A << "," << c.B;
  }
  doc_->Par(0)->Format[paList] = 0;
  doc_->Par(1)->Format[paList] = 0;
  EXPECT_FALSE(ParagraphsShareList(*doc_, 0, 1));
}

}  // namespace
}  // namespace qv::test
