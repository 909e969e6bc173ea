#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldFixture.h"
#include "document/content/ContentServices.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/Styles.h"
#include "foundation/NumUtils.h"

namespace qv::test {
namespace {

TDateTime At(int year, int month, int day, uint16_t hour = 0, uint16_t minute = 0) {
  return MakeDate(year, month, day) + EncodeTimeValue(hour, minute, 9, 0);
}

TDateTime FixedNow() {
  return At(2024, 3, 5, 14, 7);
}

uint32_t gTicks = 0;
uint32_t Ticks() {
  return gTicks;
}

class FieldUpdateTest : public FieldTest {
 protected:
  FieldUpdateTest() { SetFieldClock(&FixedNow); }
  ~FieldUpdateTest() override {
    if (doc_) doc_->Styles = nullptr;
    SetTickSource(nullptr);
  }
  // One field in a paragraph of its own after `before` lines, updated for its code.
  std::string UpdateOne(int32_t code, const std::u16string& instruction, int32_t before = 0) {
    TField* f = Field(code, instruction);
    std::vector<TStreamBuilder> pars = Lines(before);
    pars.push_back(FieldPar(*f, "old"));
    Build(pars);
    Update();
    return Result8(f);
  }
  // Types a section break (form feed, 0, kind 1) at the start of the paragraph: one operation.
  void TypeSectionBreak(int32_t par) {
    doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
    auto* op = new TOperation(*doc_, 15);
    doc_->BeginOperation(op);
    InsertPlainText(*doc_, std::string("\x0c\x00\x01", 3), DocPosAt(par, 0), 0);
    doc_->EndOperation();
    doc_->ApplyPostActions();
    doc_->CommitOperation(op);
  }
  std::unique_ptr<TStyleList> styles_;
};

// Every evaluated code that needs no pagination of its own, from properties, statistics, the
// clock and the options.
TEST_F(FieldUpdateTest, EveryEvaluatedCodeComputesItsResult) {
  struct Case {
    int32_t code;
    std::u16string instruction;
    std::string expected;
    bool clip = false;
  };
  const Case cases[] = {
      {15, u"TITLE", "Report"},
      {16, u"SUBJECT", "Fields"},
      {17, u"AUTHOR", "Ada"},
      {17, u"AUTHOR", "Ann Author", true},  // clip previews show the user name
      {18, u"KEYWORDS", "k1 k2"},
      {19, u"COMMENTS", "first line"},      // cut at the carriage return
      {20, u"LASTSAVEDBY", "Bob"},
      {20, u"LASTSAVEDBY", "Ann Author", true},
      {21, u"CREATEDATE \\@ \"yyyy-MM-dd\"", "2020-01-02"},
      {22, u"SAVEDATE \\@ \"yyyy\"", "2021"},
      {23, u"PRINTDATE", "(None)"},  // never printed: no date, so "(None)"
      {26, u"NUMPAGES", "1"},
      {27, u"NUMWORDS", "5"},
      {28, u"NUMCHARS", "11"},
      {29, u"FILENAME", "report.rtf"},
      {29, u"FILENAME \\p", "/docs/report.rtf"},
      {29, u"FILENAME \\* Upper", "REPORT.RTF"},
      {31, u"DATE \\@ \"d.M.yyyy\"", "5.3.2024"},
      {32, u"TIME \\@ \"HH:mm\"", "14:07"},
      {65, u"SECTION", "1"},
      {66, u"SECTIONPAGES", "1"},
      {69, u"FILESIZE", "2047"},
      {69, u"FILESIZE \\k", "1"},
      {69, u"FILESIZE \\m", "0"},
      {69, u"FILESIZE \\* roman", "mmxlvii"},
      // Only whole switch words count, not letters of a longer word or of a quoted text.
      {69, u"FILESIZE \\kb", "2047"},
      {69, u"FILESIZE \"\\k\"", "2047"},
      {69, u"FILESIZE \\* MERGEFORMAT \\m", "0"},
      {29, u"FILENAME \\pages", "report.rtf"},
      {29, u"FILENAME \\* Upper \\p", "/DOCS/REPORT.RTF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToSystem(c.instruction));
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TDocProps& props = doc_->Properties;
    props.Title = u"Report";
    props.Subject = u"Fields";
    props.Author = "Ada";
    props.LastAuthor = "Bob";
    props.Keywords = u"k1 k2";
    props.Comments = u"first line\rsecond line";
    props.CreationTime = At(2020, 1, 2);
    props.RevisionTime = At(2021, 6, 7);
    props.FileSize = 2047;
    doc_->FileName = "/docs/report.rtf";
    doc_->SetFlag(kFlagClipUserFields, c.clip);
    // "x old y" and "one two": five words, eleven characters without spaces (statistics
    // are taken before anything is written).
    TField* f = Field(c.code, c.instruction);
    Build({FieldPar(*f, "old"), TextPar("one two")});
    Update();
    EXPECT_EQ(Result8(f), c.expected);
  }
}

TEST_F(FieldUpdateTest, TitlesOutsideTheCodePageKeepTheirTextAndEmptyOnesShowNone) {
  TField* chinese = Field(15, u"TITLE");
  Build({FieldPar(*chinese, "old")});
  doc_->Properties.Title = u"\u4E2D\u6587";
  Update();
  EXPECT_EQ(Result(chinese), u"\u4E2D\u6587");
  doc_->Properties.Title.clear();
  Update();
  EXPECT_EQ(Result(chinese), u"(None)");
}

TEST_F(FieldUpdateTest, LongResultsAreCutTo256Units) {
  TField* f = Field(15, u"TITLE");
  Build({FieldPar(*f, "old")});
  doc_->Properties.Title = std::u16string(1000, u'a');
  Update();
  EXPECT_EQ(Result(f).size(), 256u);
}

TEST_F(FieldUpdateTest, AnUnchangedDateMakesNoStep) {
  TField* f = Field(kFieldDate, u"DATE \\@ \"yyyy\"");
  Build({FieldPar(*f, "1999")});
  Update();
  EXPECT_EQ(Result8(f), "2024");
  const int32_t after = Operations();
  EXPECT_EQ(after, 1);
  Update();
  EXPECT_EQ(Operations(), after);
}

// A locked field keeps the result it was read with, also inside a whole-document update and
// after pagination; the unlocked one beside it takes its picture.
TEST_F(FieldUpdateTest, LockedFieldsKeepTheirResult) {
  TField* locked = Field(kFieldDate, u"DATE \\@\"yyyy\\-MM\\-dd\"");
  locked->Locked = 1;
  TField* page = Field(kFieldPage, u"PAGE");
  page->Locked = 1;
  TField* open = Field(kFieldDate, u"DATE \\@\"yyyy\\-MM\\-dd\"");
  Build({FieldPar(*locked, "2020-01-01"), FieldPar(*page, "9"), FieldPar(*open, "old")});
  Update();
  EXPECT_EQ(Result8(locked), "2020-01-01");
  EXPECT_EQ(Result8(page), "9");
  EXPECT_EQ(Result8(open), "2024-03-05");
  UpdateAllFields(*doc_, nullptr, nullptr);
  EXPECT_EQ(Result8(locked), "2020-01-01");
  EXPECT_EQ(Result8(page), "9");
}

// Page 10 of a document of one-line paragraphs, five to a page.
TEST_F(FieldUpdateTest, PageFieldsTakeTheReplacePathWhenTheLengthChangesElseTheFastPath) {
  struct Case {
    const char* old;
    int32_t page;
    const char* expected;
    bool fast;
  };
  for (const Case& c : {Case{"9", 10, "10", false}, Case{"12", 13, "13", true}}) {
    SCOPED_TRACE(c.old);
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TField* f = Field(kFieldPage, u"PAGE");
    std::vector<TStreamBuilder> pars = Lines((c.page - 1) * 5);
    pars.push_back(FieldPar(*f, c.old));
    Build(pars);
    const std::string before = AllStreams(*doc_);
    Update();
    EXPECT_EQ(Result8(f), c.expected);
    ASSERT_EQ(Operations(), 1);
    auto* op = doc_->UndoHistory.GetAs<TOperation>(0);
    const bool fast = op->Count() == 1 && dynamic_cast<TFastReplaceTextOperation*>(op->Step(0));
    EXPECT_EQ(fast, c.fast);
    doc_->Undo(false);
    EXPECT_EQ(Result8(f), c.old);
    EXPECT_EQ(AllStreams(*doc_), before);
  }
}

TEST_F(FieldUpdateTest, PageNumbersFollowSectionRestartsAndFormats) {
  auto* second = new TSection(doc_.get());
  doc_->Sections.Add(second);
  second->PageNumberStart = 1;
  second->PageNumberFormat = pnLowerRoman;
  TField* before = Field(kFieldPage, u"PAGE");
  TField* after = Field(kFieldPage, u"PAGE");
  TField* hostile = Field(kFieldPage, u"PAGE \\* ALPHABETIC");
  // Section 0: pages 1 and 2 (the field on page 2); section 1 starts on page 3 and restarts
  // at 1: its fields on its second page show ii.
  std::vector<TStreamBuilder> pars = Lines(5);
  pars.push_back(FieldPar(*before, "?"));
  pars.push_back(BreakPar("end", *doc_->SectionAt(0)));
  for (TStreamBuilder& p : Lines(5)) pars.push_back(p);
  pars.push_back(FieldPar(*after, "?"));
  pars.push_back(FieldPar(*hostile, "?"));
  Build(pars);
  Update();
  EXPECT_EQ(Result8(before), "2");
  EXPECT_EQ(Result8(after), "ii");
  EXPECT_EQ(Result8(hostile), "B");
  // A restart far beyond any page count stays bounded.
  second->PageNumberStart = INT32_MAX;
  Update();
  EXPECT_LE(Result(hostile).size(), 256u);
}

// Breaks typed one after the other, the later one in the document last: a restart two
// sections back is still found.
TEST_F(FieldUpdateTest, PageNumbersCountRestartsOfSectionsMadeByTypedBreaks) {
  TField* field = Field(kFieldPage, u"PAGE");
  std::vector<TStreamBuilder> pars = Lines(11);
  pars.push_back(FieldPar(*field, "?"));
  pars.push_back(Lines(1)[0]);
  Build(pars);
  TypeSectionBreak(5);   // ends the first section in front of p5
  TypeSectionBreak(13);  // ends the second behind the field
  ASSERT_EQ(SectionOrderError(*doc_), "");
  Update();
  const int32_t plain = std::stoi(Result8(field));
  TSection* restarting = doc_->Par(5)->SectionBreak();
  ASSERT_NE(restarting, nullptr);
  restarting->PageNumberStart = 5;
  Update();
  EXPECT_EQ(Result8(field), std::to_string(plain + 4));
}

// SECTION fields give their section's place in the document after breaks typed before,
// between and after the existing ones, and again as each is undone and redone.
TEST_F(FieldUpdateTest, SectionNumbersFollowTheDocumentThroughTypedBreaksAndUndo) {
  constexpr int32_t kSection = 65;
  auto* first = new TSection(doc_.get());
  doc_->Sections.Insert(0, first);
  std::vector<TField*> fields;
  std::vector<TStreamBuilder> pars;
  for (int32_t i = 0; i < 8; ++i) {
    TField* f = Field(kSection, u"SECTION");
    fields.push_back(f);
    TStreamBuilder b;
    b.Run("x ").FieldStart(*f).Run("?").FieldEnd(*f);
    if (i == 3)
      b.SectionBreak(*first);
    else
      b.Mark();
    pars.push_back(b);
  }
  Build(pars);
  const auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(SectionOrderError(*doc_), "");
    // Results only: the update is not recorded, so the history holds the typing alone.
    TDocRange whole = GetWholeDocumentRange(*doc_);
    TFieldCodeSet codes;
    codes.set(kSection);
    doc_->BeginOperation(nullptr);
    UpdateFields(*doc_, nullptr, &whole, codes);
    doc_->EndOperation();
    for (TField* f : fields) {
      const std::string result = Result8(f);
      int32_t breaks = 0;
      for (int32_t p = 0; p < f->Start.Par; ++p)
        if (doc_->Par(p)->SectionBreak()) ++breaks;
      EXPECT_EQ(result, std::to_string(breaks + 1)) << "field in paragraph " << f->Start.Par;
    }
  };
  check("start");
  const char* const steps[] = {"before the breaks", "between them", "after them"};
  TypeSectionBreak(1);  // in front of p1
  check(steps[0]);
  TypeSectionBreak(3);  // in front of p2, between the typed break and the first one
  check(steps[1]);
  TypeSectionBreak(8);  // in front of p5, in the last section
  check(steps[2]);
  for (int32_t i = 2; i >= 0; --i) {
    doc_->Undo(false);
    check(std::string("undone ") + steps[i]);
  }
  for (const char* step : steps) {
    doc_->Redo();
    check(std::string("redone ") + step);
  }
}

TEST_F(FieldUpdateTest, PageReferencesOnTheSamePageSayAboveOrBelow) {
  TField* mark = Bookmark("target");
  TField* above = Field(kFieldPageRef, u"PAGEREF target \\p");
  TField* below = Field(kFieldPageRef, u"PAGEREF target \\p");
  TField* far = Field(kFieldPageRef, u"PAGEREF target \\p");
  TField* plain = Field(kFieldPageRef, u"PAGEREF target");
  TField* missing = Field(kFieldPageRef, u"PAGEREF nowhere");
  TStreamBuilder markPar;
  markPar.Run("a ").FieldStart(*mark).Run("b").FieldEnd(*mark).Mark();
  std::vector<TStreamBuilder> pars;
  pars.push_back(FieldPar(*below, "?"));  // page 1, before the bookmark
  pars.push_back(markPar);                // page 1
  pars.push_back(FieldPar(*above, "?"));  // page 1, after it
  for (TStreamBuilder& p : Lines(5)) pars.push_back(p);
  pars.push_back(FieldPar(*far, "?"));  // page 2
  pars.push_back(FieldPar(*plain, "?"));
  pars.push_back(FieldPar(*missing, "old"));
  Build(pars);
  Update();
  EXPECT_EQ(Result8(above), "above");
  EXPECT_EQ(Result8(below), "below");
  EXPECT_EQ(Result8(far), "on page 1");
  EXPECT_EQ(Result8(plain), "1");
  EXPECT_EQ(Result8(missing), "?");
}

TEST_F(FieldUpdateTest, StyleReferencesFindTheNearestParagraphOfTheirStyle) {
  styles_ = std::make_unique<TStyleList>(doc_.get());
  for (const char* name : {"Normal", "Heading 1", "Quote"}) {
    auto style = std::make_unique<TStyle>(styles_.get());
    style->Name = name;
    style->DisplayName = name;
    styles_->Add(std::move(style));
  }
  doc_->Styles = styles_.get();
  TField* heading = Field(kFieldStyleRef, u"STYLEREF \"Heading 1\"");
  TField* emptyOnly = Field(kFieldStyleRef, u"STYLEREF Quote");
  TField* numbers = Field(kFieldStyleRef, u"STYLEREF \"Heading 1\" \\n");
  TField* unknown = Field(kFieldStyleRef, u"STYLEREF Nothing");
  std::vector<TStreamBuilder> pars = {TextPar("Intro"), TextPar(""), TextPar("body")};
  pars.push_back(FieldPar(*heading, "?"));
  pars.push_back(FieldPar(*emptyOnly, "?"));
  pars.push_back(FieldPar(*numbers, "?"));
  pars.push_back(FieldPar(*unknown, "?"));
  Build(pars);
  doc_->Par(0)->Format[paStyle] = 1;
  doc_->Par(1)->Format[paStyle] = 2;  // the only Quote paragraph is empty
  Update();
  EXPECT_EQ(Result8(heading), "Intro");
  EXPECT_EQ(Result8(emptyOnly), "No paragraph with style \"Quote\" could be found!");
  EXPECT_EQ(Result8(numbers), "The closest paragraph with style \"Heading 1\" does not include numbering!");
  EXPECT_EQ(Result8(unknown), "No paragraph with style \"Nothing\" could be found!");
}

// With \n the tab or blank that the level puts after its number goes, then trailing periods;
// a level that puts nothing after its number keeps a blank of its own text.
TEST_F(FieldUpdateTest, StyleRefNumbersDropOnlyTheLevelsOwnSeparator) {
  struct Case {
    uint8_t follow;
    std::string label;  // the label's text before the level's separator
    std::string expected;
  };
  const Case cases[] = {
      {lfTab, "1.", "1"},
      {lfSpace, "A)", "A)"},
      {lfNothing, "Art. 4 ", "Art. 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    doc_->Styles = nullptr;
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    styles_ = std::make_unique<TStyleList>(doc_.get());
    for (const char* name : {"Normal", "Heading 1"}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->Name = name;
      style->DisplayName = name;
      styles_->Add(std::move(style));
    }
    doc_->Styles = styles_.get();
    auto* list = new TAutoList;
    doc_->Lists.Add(list);
    list->Levels[0].Follow = c.follow;
    TField* f = Field(kFieldStyleRef, u"STYLEREF \"Heading 1\" \\n");
    Build({TextPar("Title"), FieldPar(*f, "?")});
    TPar& heading = *doc_->Par(0);
    heading.Format[paStyle] = 1;
    heading.Format[paList] = static_cast<int32_t>(list->Handle());
    heading.Format[paListLevel] = 0;
    // The label paragraph as numbering makes it: the label, then the level's separator.
    TStreamBuilder label;
    label.Run(c.label);
    if (c.follow == lfTab) label.Special(pcTab);
    if (c.follow == lfSpace) label.Run(" ");
    TPar* labelPar = GetPar(doc_.get());
    label.Into(*labelPar);
    labelPar->Flags = pfListLabel;
    labelPar->OwnerPar = &heading;
    heading.LabelPar = labelPar;
    Update();
    EXPECT_EQ(Result8(f), c.expected);
  }
}

TEST_F(FieldUpdateTest, NoteReferencesShowTheNoteNumberOrSayItIsMissing) {
  TField* ref = Field(kFieldNoteRef, u"NOTEREF note");
  TField* lost = Field(kFieldNoteRef, u"NOTEREF gone");
  TField* mark = Bookmark("note");
  TDocBuilder b;
  TParBuilder& first = b.Par().Text("one ");
  b.Note(first, "first note");
  first.End();
  TParBuilder& p = b.Par().Text("see ").Open(*mark);
  b.Note(p, "the note");
  p.Close(*mark).Text(" ").Open(*ref).Text("?").Close(*ref).Text(" ").Open(*lost).Text("?").Close(*lost).End();
  for (int32_t i = 0; i < doc_->SectionCount(); ++i) Small(*doc_->SectionAt(i), 5);
  b.Build(*doc_);
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->ScanFirstParagraph = kMixed;
  UpdateFieldIndex(*doc_);
  ASSERT_NE(FindNoteRefTarget(*ref, *doc_), nullptr);
  Update();
  EXPECT_EQ(Result8(ref), "2");  // the second note's number
  EXPECT_EQ(Result8(lost), "Note reference not found!");
}

TEST_F(FieldUpdateTest, NestedResultsAreReplacedByTheOuterResult) {
  TField* outer = Field(15, u"TITLE");
  TField* inner = Field(kFieldPage, u"PAGE");
  TStreamBuilder p;
  p.Run("a ").FieldStart(*outer).Run("<").FieldStart(*inner).Run("0").FieldEnd(*inner).Run(">").FieldEnd(*outer).Mark();
  Build({p});
  doc_->Properties.Title = u"T";
  Update();
  EXPECT_EQ(Result8(outer), "T");
  EXPECT_FALSE(doc_->Fields.Contains(inner));
}

TEST_F(FieldUpdateTest, DeeplyNestedFieldsCollapseIntoTheOuterResult) {
  constexpr int32_t kDepth = 1000;
  std::vector<TField*> fields;
  TStreamBuilder p;
  p.Run("a ");
  for (int32_t i = 0; i < kDepth; ++i) {
    fields.push_back(Field(15, u"TITLE"));
    p.FieldStart(*fields.back()).Run("(");
  }
  p.Run("x");
  for (int32_t i = kDepth; i-- > 0;) p.Run(")").FieldEnd(*fields[static_cast<size_t>(i)]);
  p.Mark();
  Build({p});
  doc_->Properties.Title = u"T";
  Update();
  EXPECT_EQ(Result8(fields.front()), "T");
  UpdateFieldIndex(*doc_);
  EXPECT_EQ(doc_->FieldEntries.Count(), 1);
  doc_->Undo(false);
  UpdateFieldIndex(*doc_);
  EXPECT_EQ(doc_->FieldEntries.Count(), kDepth);
}

TEST_F(FieldUpdateTest, HostileInstructionsGiveBoundedResults) {
  const std::u16string longName(100000, u'\\');
  const std::vector<std::pair<int32_t, std::u16string>> cases = {
      {kFieldPageRef, u"PAGEREF " + longName},
      {kFieldStyleRef, u"STYLEREF \"unterminated"},
      {kFieldDate, u"DATE \\@ \"" + std::u16string(5000, u'y') + u"\""},
      {69, u"FILESIZE \\* ROMAN \\* Caps \\* FirstCap"},
      {kFieldPage, u"PAGE \\* alphabetic \\* roman \\*"},
      {kFieldNoteRef, u"NOTEREF"},
  };
  std::vector<TField*> fields;
  std::vector<TStreamBuilder> pars;
  for (const auto& c : cases) {
    fields.push_back(Field(c.first, c.second));
    pars.push_back(FieldPar(*fields.back(), "old"));
  }
  Build(pars);
  doc_->Properties.FileSize = INT32_MAX;
  Update();
  for (TField* f : fields) {
    const std::u16string r = Result(f);
    EXPECT_FALSE(r.empty());
    EXPECT_LE(r.size(), 256u);
  }
}

TEST_F(FieldUpdateTest, InsertingAFieldIsOneUndoStepWithItsResult) {
  Build({TextPar("ab")});
  MakeDocPos(0, 1, doc_->Caret);
  doc_->Selection->Reset();
  const std::string before = AllStreams(*doc_);
  const int32_t code = kFieldDate;
  const std::u16string argument = u"\\@ \"yyyy\"";
  TField* field = nullptr;
  TActionArgs args(code, argument);
  args.Add(&field);
  doc_->PerformAction(kInsertFieldAction, args);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Instruction, u"DATE \\@ \"yyyy\"");
  EXPECT_EQ(Result8(field), "2024");
  EXPECT_EQ(ParText(*doc_, 0), "a2024b");
  EXPECT_EQ(doc_->Caret.Offset, 5);  // behind the field
  doc_->Undo(false);
  EXPECT_EQ(AllStreams(*doc_), before);
  EXPECT_FALSE(doc_->CanUndo());
}

TEST_F(FieldUpdateTest, RemovingFieldsKeepsTheirTextInOneUndoStep) {
  TField* a = Field(15, u"TITLE");
  TField* b = Field(16, u"SUBJECT");
  Build({FieldPar(*a, "one"), FieldPar(*b, "two")});
  const std::string before = AllStreams(*doc_);
  const std::vector<TField*> fields = {a, b};
  doc_->PerformAction(kRemoveFieldsAction, TActionArgs(fields));
  UpdateFieldIndex(*doc_);
  EXPECT_EQ(doc_->FieldEntries.Count(), 0);
  EXPECT_EQ(ParText(*doc_, 0), "x one y");
  EXPECT_EQ(ParText(*doc_, 1), "x two y");
  EXPECT_EQ(Operations(), 1);
  doc_->Undo(false);
  EXPECT_EQ(AllStreams(*doc_), before);
}

// New values update the result through the content layer, whoever sets them: the action or
// a direct call inside an operation. Undo gives back code, instruction and result.
TEST_F(FieldUpdateTest, NewFieldValuesShowTheNewResult) {
  struct TContentScope {
    IEditContent* Previous = SetEditContent(&ContentServices());
    ~TContentScope() { SetEditContent(Previous); }
  } content;
  for (const bool action : {true, false}) {
    SCOPED_TRACE(action ? "action" : "direct call");
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TField* f = Field(15, u"TITLE");
    TField* other = Field(15, u"TITLE");
    Build({FieldPar(*f, "old"), FieldPar(*other, "kept")});
    doc_->Properties.Subject = u"Subject text";
    const std::vector<TField*> fields = {f};
    const uint8_t code = 16;
    const std::vector<std::string> arguments = {"\\* Upper"};
    if (action) {
      doc_->PerformAction(kSetFieldValuesAction, TActionArgs(fields, code, arguments));
    } else {
      auto* op = new TOperation(*doc_, 49);
      doc_->BeginOperation(op);
      SetFieldValues(*doc_, fields, code, arguments);
      doc_->EndOperation();
      doc_->ApplyPostActions();
      doc_->CommitOperation(op);
    }
    EXPECT_EQ(f->FieldCode, 16);
    EXPECT_EQ(f->Instruction, u"SUBJECT \\* Upper");
    EXPECT_EQ(Result8(f), "SUBJECT TEXT");
    EXPECT_EQ(Result8(other), "kept");  // only the changed field is updated
    ASSERT_EQ(Operations(), 1);
    doc_->Undo(false);
    EXPECT_EQ(f->FieldCode, 15);
    EXPECT_EQ(f->Instruction, u"TITLE");
    EXPECT_EQ(Result8(f), "old");
  }
}

// The header's PAGE field is evaluated for each page as pagination lays it out; one whose
// result holds a picture is left alone.
TEST_F(FieldUpdateTest, HeaderPageFieldsShowEachPagesNumberUnlessTheyHoldAPicture) {
  TField* header = Header();
  TField* page = Field(kFieldPage, u"PAGE");
  TField* withPicture = Field(kFieldPage, u"PAGE");
  auto* object = new TDocObject(doc_.get());
  doc_->AddObject(object);
  TStreamBuilder h;
  h.FieldStart(*header).FieldStart(*page).Run("0").FieldEnd(*page).Run(" ");
  h.FieldStart(*withPicture).Picture(*object).FieldEnd(*withPicture).FieldEnd(*header).Mark();
  Build(Lines(12), {h});
  std::vector<std::string> seen;
  for (int32_t i = 0; i < 3; ++i) {
    UpdatePageFields(*doc_, header, i);
    seen.push_back(Result8(page));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Result(withPicture).size(), 1u);
  EXPECT_EQ(Operations(), 0);  // page results are no undo steps
}

TEST_F(FieldUpdateTest, RefreshesOfLargeDocumentsWaitForThirtyIdleSeconds) {
  SetTickSource(&Ticks);
  gTicks = 100000;
  StartTickTimer();
  Build(Lines(3));
  Paginate();
  // Stand-in pages: a refresh that passed the idle test would lay them out again.
  const int32_t real = LaidOutPages(*doc_);
  for (int32_t i = real; i < kLargeDocumentPages; ++i) {
    TPage* p = GetPage(*doc_);
    p->PageIndex = i;
    doc_->Pages.Add(p);
  }
  doc_->SetFlag(kFlagPageFieldsRefreshNeeded, true);
  doc_->SetFlag(kFlagPageStoryChanged, true);
  gTicks += 29000;
  RefreshPageFields(*doc_);
  EXPECT_FALSE(doc_->Flag(kFlagPageFieldsRefreshNeeded));  // dropped, and its request cleared
  EXPECT_TRUE(doc_->Flag(kFlagPageStoryChanged));
  EXPECT_EQ(LaidOutPages(*doc_), kLargeDocumentPages);
}

TEST_F(FieldUpdateTest, RefreshAfterPaginationGivesHeadersTheFinalPageCount) {
  TField* header = Header();
  TField* pages = Field(26, u"NUMPAGES");
  TStreamBuilder h;
  h.FieldStart(*header).FieldStart(*pages).Run("0").FieldEnd(*pages).FieldEnd(*header).Mark();
  Build(Lines(12), {h});
  Paginate();
  doc_->SetFlag(kFlagPageFieldsRefreshNeeded, true);
  RefreshPageFields(*doc_);
  EXPECT_EQ(Result8(pages), "3");
  EXPECT_FALSE(doc_->Flag(kFlagPageFieldsRefreshNeeded));
  EXPECT_EQ(doc_->PageCount, 3);
}

}  // namespace
}  // namespace qv::test
