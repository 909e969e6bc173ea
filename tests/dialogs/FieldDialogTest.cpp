// "Field": the instruction built from the choices, the row an existing field opens on, the
// rules of the row click, and the bookmark a note reference gets.
#include "dialogs/FieldDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "document/DocBuilder.h"
#include "DialogsDocFixture.h"
#include "document/editing/BuiltInStyles.h"
#include "document/model/Styles.h"
#include "framework/ComboBoxes.h"

namespace qv::test {
namespace {

// Each case gives the choices, the instruction the field already has and the expected text. The
// result starts at the argument or the first switch: even when the existing text begins with
// PAGEREF or STYLEREF, that keyword is not in what is built.
TEST(FieldInstructionBuilder, ChoicesMakeTheSwitchesInTheirOrder) {
  // Sets nothing but the row, so a case built straight from it shows the defaults: row 15 comes
  // out with "\* Arabic" and without a case switch.
  const auto choices = [](int32_t row) {
    TFieldChoices c;
    c.Row = row;
    return c;
  };
  TFieldChoices pageRef = choices(21);
  pageRef.Bookmark = "Intro";
  pageRef.Hyperlink = true;
  // This item stands for no numbering switch at all. Row 21 with its untouched default number
  // writes "\* Arabic", as the "Old" case shows.
  pageRef.NumberItem = kFieldDefaultNumbering;
  TFieldChoices date = choices(13);
  date.Picture = "dd MMMM yyyy";
  date.CaseItem = 1;
  TFieldChoices quoted = choices(14);
  quoted.Picture = "HH \\ 'x\"'";
  TFieldChoices style = choices(23);
  style.Style = "Heading 1";
  // Adds "\l" after the style name. The "\n" before the name comes from row 23 itself, since row
  // 22 builds the same field without it.
  style.FromBottom = true;
  style.CaseItem = 4;
  TFieldChoices note = choices(24);
  note.NoteBookmark = "_Ref1";
  note.NoteHyperlink = true;
  note.CaseItem = 2;  // notes take no case
  TFieldChoices size = choices(9);
  // Number item 4 gives ROMAN and case item 3 gives FirstCap. The case switch is written ahead of
  // the numbering, and "\k" of row 9 ahead of both.
  size.NumberItem = 4;
  size.CaseItem = 3;
  const struct {
    TFieldChoices choices;
    std::u16string existing;
    std::u16string built;
  } cases[] = {
      {choices(15), u"", u"\\* Arabic \\* MERGEFORMAT"},
      {pageRef, u"", u"\"Intro\" \\h \\* MERGEFORMAT"},
      {choices(7), u"", u"\\p \\* MERGEFORMAT"},
      {date, u"", u"\\@ \"dd MMMM yyyy\" \\* Upper \\* MERGEFORMAT"},
      {quoted, u"", u"\\@ \"HH \\\\ 'x\\\"'\" \\* MERGEFORMAT"},
      {style, u"", u"\\n \"Heading 1\" \\l \\* Caps \\* MERGEFORMAT"},
      {note, u"", u"\"_Ref1\" \\f \\h \\* MERGEFORMAT"},
      {size, u"", u"\\k \\* FirstCap \\* ROMAN \\* MERGEFORMAT"},
      // What the choices leave open comes from the field.
      {choices(21), u"PAGEREF \"Old\" \\h \\* MERGEFORMAT", u"\"Old\" \\* Arabic \\* MERGEFORMAT"},
      {choices(22), u"STYLEREF \"Heading 2\" \\* MERGEFORMAT", u"\"Heading 2\" \\* MERGEFORMAT"},
      {choices(24), u"NOTEREF \"_Ref4\" \\h", u"\"_Ref4\" \\f \\* MERGEFORMAT"},
  };
  // Both sides are converted so that a mismatch prints as readable text. Rows 21 and 24 occur
  // twice in the table, so the printed row alone does not always name the case.
  for (const auto& c : cases)
    EXPECT_EQ(WideToSystem(BuildFieldInstruction(c.choices, c.existing)), WideToSystem(c.built)) << c.choices.Row;
}

// One field type can serve several rows, and its fixed switch decides: type 29 is row 7 with "\p"
// and row 6 without. The quoted "\p" is an argument, not a switch, and so gives row 6. An empty
// instruction is valid input, and a type that has no row gives -1.
TEST(FieldInstructionBuilder, TheFixedSwitchesChooseTheRow) {
  const struct {
    int32_t type;
    std::u16string instruction;
    int32_t row;
  } cases[] = {{29, u"FILENAME \\p \\* MERGEFORMAT", 7}, {29, u"FILENAME \\* MERGEFORMAT", 6}, {29, u"FILENAME \"\\p\"", 6},
               {69, u"FILESIZE \\k", 9},                 {69, u"", 8},               {10, u"STYLEREF \"Heading 1\" \\n", 23},
               {10, u"STYLEREF \"Heading 1\"", 22},      {33, u"", 18},              {72, u"NOTEREF \"_Ref1\" \\f", 24},
               {99, u"", -1},                   {8, u"", -1}};
  for (const auto& c : cases) EXPECT_EQ(FieldRowOf(c.type, c.instruction), c.row) << c.type;
  EXPECT_EQ(FieldRowName(0), "Document Title");
  EXPECT_EQ(FieldRowName(9), "Document File Size (in kilobytes)");
  EXPECT_EQ(FieldRowDescription(24), "Number of a footnote or endnote.");
  EXPECT_EQ(FieldRowDescription(15),
            "The document total number of pages (as found in the \"Tools | Word Count...\" dialog).");
}

// A document with the bookmarks asked for around "Intro", a footnote "one", a footnote with a
// custom mark and an endnote, and the dialogs' application.
class FieldDialogTest : public DialogsDocTest {
 protected:
  // Swaps process-wide state for the test's own and keeps each previous value for the destructor.
  // The backend is installed before the application is made, and the remembered row starts at 0 so
  // that no earlier test decides where a form opens.
  FieldDialogTest() {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    previousView_ = SetMessageBoxView(&boxes_);
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    savedRow_ = LastFieldDialogRow();
    LastFieldDialogRow() = 0;
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  // The forms go first, while the document and the application they were made with still exist.
  // The style list is freed through the style manager, so this comes before FreeStyleManager, and
  // the application is deleted after the previous one has been set again.
  ~FieldDialogTest() override {
    forms_.clear();
    LastFieldDialogRow() = savedRow_;
    if (doc_->Styles) StyleManagerDocStyles().FreeStyleList(*doc_);
    SetDocStyles(previousStyles_);
    FreeStyleManager();
    SetDialogFontHeight(fontHeight_);
    SetMessageBoxView(previousView_);
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
  }
  // Builds one paragraph, "Intro a b c", with a note after each of the three letters. All the
  // bookmarks open before "Intro" and close after it, so they cover the same text and differ in
  // name alone.
  void MakeDocument(const std::vector<std::string>& bookmarks, bool styles = false) {
    if (styles) {
      StyleManagerDocStyles().AddBuiltinStyles(*doc_);
      // The braces turn the first id into int32_t because a braced list in a range-for needs one
      // common type. The two ids give the tests "Heading 1" and "Heading 2".
      for (int32_t id : {int32_t{siHeading1}, siHeading1 + 1}) ImportBuiltInStyle(*doc_, id);
    }
    // The fields are collected first because each is needed twice, once to open and once to close
    // around the same text.
    std::vector<TField*> marks;
    for (const std::string& name : bookmarks) marks.push_back(Bookmark(name));
    TDocBuilder b;
    TParBuilder& p = b.Par();
    for (TField* mark : marks) p.Open(*mark);
    p.Text("Intro");
    for (TField* mark : marks) p.Close(*mark);
    p.Text(" a");
    b.Note(p, "one");
    p.Text(" b");
    // The leading blanks and the length are deliberate input for the list label, which drops the
    // blanks and cuts the text after 24 characters.
    b.Note(p, "  a rather long footnote text that goes on", false);
    p.Text(" c");
    b.Note(p, "last", true);
    p.End();
    b.Build(*doc_);
    // The stale flag is set by hand before the update, so that the sorted bookmark names include
    // the marks that were just built.
    doc_->SetFlag(dfFieldIndexStale, true);
    UpdateFieldIndex(*doc_);
  }
  // The returned reference stays valid when another form is opened: growing the vector moves the
  // pointers, not the forms. Tests rely on this when they hold two forms at once.
  TFieldForm& Open(int32_t type, const std::vector<std::u16string>& instructions) {
    forms_.push_back(std::make_unique<TFieldForm>(nullptr, *doc_, type, instructions, 1033));
    return *forms_.back();
  }
  bool OkEnabled(TFieldForm& form) { return form.DlgButtons()->Button(dbOK)->Enabled(); }
  // Calls the click handler itself after setting the row, because that is where the visible
  // controls, the selections and the OK button are brought in line with it.
  void Choose(TFieldForm& form, int32_t row) {
    form.FieldLstBx->SetItemIndex(row);
    form.FieldLstBxClick(form.FieldLstBx);
  }
  // Updates the index before reading, since applying a note reference may have added a bookmark.
  // The names come back in the index's order, not in the order they were made.
  std::vector<std::string> Bookmarks() {
    UpdateFieldIndex(*doc_);
    std::vector<std::string> names;
    for (int32_t i = 0; i < doc_->SortedBookmarkNames.GetCount(); ++i) names.push_back(doc_->SortedBookmarkNames.Get(i));
    return names;
  }

  win::test::TFakeTextScope text_;
  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TDialogBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  int32_t fontHeight_ = 0;
  int32_t savedRow_ = 0;
  IDocStyles* previousStyles_ = nullptr;
  std::vector<std::unique_ptr<TFieldForm>> forms_;
};

TEST_F(FieldDialogTest, ANewFieldOpensOnTheRememberedRowAndShowsWhatItTakes) {
  MakeDocument({"Intro"});
  // Must be set before the form is opened, as a new field takes its starting row from here.
  LastFieldDialogRow() = 15;
  TFieldForm& form = Open(kNewFieldType, {u""});
  EXPECT_EQ(form.Row(), 15);
  EXPECT_EQ(form.Desc2Lbl->GetCaption(),
            "The document total number of pages (as found in the \"Tools | Word Count...\" dialog).");
  EXPECT_TRUE(form.CaseLstBx->Visible());
  EXPECT_TRUE(form.NumFmtLstBx->Visible());
  EXPECT_FALSE(form.DateFmtLstBx->Visible());
  EXPECT_FALSE(form.BookmarkLstBx->Visible());
  EXPECT_EQ(form.NumFmtLstBx->Items()->GetCount(), 5);
  form.ApplyChoices();
  // Applying replaces kNewFieldType by the type that belongs to the chosen row.
  EXPECT_EQ(form.Type, 26);
  EXPECT_EQ(WideToSystem(form.Instructions[0]), "\\* Arabic \\* MERGEFORMAT");

  // The page number offers the default numbering and takes it unless a format was clicked.
  Choose(form, 18);
  // Row 18 has one item more than the five shared formats. While that item is selected no
  // numbering switch is written, which leaves "\* MERGEFORMAT" alone.
  EXPECT_EQ(form.NumFmtLstBx->Items()->GetCount(), 6);
  EXPECT_EQ(form.NumFmtLstBx->GetItemIndex(), kFieldDefaultNumbering);
  form.ApplyChoices();
  EXPECT_EQ(WideToSystem(form.Instructions[0]), "\\* MERGEFORMAT");
  Choose(form, 16);
  // On a row without the sixth item the default cannot stay selected, so the selection falls back
  // to the first format.
  EXPECT_EQ(form.NumFmtLstBx->Items()->GetCount(), 5);
  EXPECT_EQ(form.NumFmtLstBx->GetItemIndex(), 0);
  form.NumFmtLstBx->SetItemIndex(3);
  // Set by hand because setting the index in code is not a click. With the flag on, going to row
  // 18 keeps item 3 instead of selecting the default numbering.
  form.NumberFormatClicked = true;
  Choose(form, 18);
  EXPECT_EQ(form.NumFmtLstBx->GetItemIndex(), 3);

  // The page reference: no case, a bookmark, its two check boxes.
  Choose(form, 21);
  EXPECT_FALSE(form.CaseLstBx->Visible());
  EXPECT_TRUE(form.BookmarkLstBx->Visible());
  EXPECT_TRUE(form.HyperlinkChkBx->Visible());
  // The first bookmark is selected at once, which is why OK is enabled without a further click.
  EXPECT_EQ(form.BookmarkLstBx->GetItemIndex(), 0);
  EXPECT_TRUE(OkEnabled(form));
}

// With no bookmark in the document the list has nothing to select, so row 21 both disables OK and
// refuses to close. Row 20 needs no bookmark, and moving there enables OK again.
TEST_F(FieldDialogTest, APageReferenceNeedsABookmark) {
  MakeDocument({});
  TFieldForm& form = Open(kNewFieldType, {u""});
  Choose(form, 21);
  EXPECT_FALSE(OkEnabled(form));
  EXPECT_FALSE(form.CanClose());
  Choose(form, 20);
  EXPECT_TRUE(OkEnabled(form));
}

TEST_F(FieldDialogTest, ExistingFieldsOpenOnTheirRowAndKeepWhatDiffers) {
  MakeDocument({"Alpha", "Beta", "Intro"});
  // Three page references to different bookmarks: none chosen, each keeps its own.
  TFieldForm& refs = Open(37, {u"PAGEREF \"Alpha\" \\h \\* MERGEFORMAT", u"PAGEREF \"Beta\" \\* MERGEFORMAT", u"PAGEREF Intro \\* roman"});
  EXPECT_EQ(refs.Row(), 21);
  EXPECT_EQ(refs.BookmarkLstBx->GetItemIndex(), -1);
  // The box and the numbering agree with the first of the three fields. Applying gives them to
  // all: the second gains "\h", and the third gains it and loses its "roman".
  EXPECT_TRUE(refs.HyperlinkChkBx->Checked());
  EXPECT_EQ(refs.NumFmtLstBx->GetItemIndex(), kFieldDefaultNumbering);
  refs.ApplyChoices();
  EXPECT_EQ(WideToSystem(refs.Instructions[0]), "\"Alpha\" \\h \\* MERGEFORMAT");
  EXPECT_EQ(WideToSystem(refs.Instructions[1]), "\"Beta\" \\h \\* MERGEFORMAT");
  // The bookmark was written without quotes and comes back quoted.
  EXPECT_EQ(WideToSystem(refs.Instructions[2]), "\"Intro\" \\h \\* MERGEFORMAT");
  // The same bookmark in all of them is chosen.
  TFieldForm& same = Open(37, {u"PAGEREF Beta \\* roman", u"PAGEREF \"Beta\""});
  EXPECT_EQ(same.BookmarkLstBx->Items()->Get(same.BookmarkLstBx->GetItemIndex()), "Beta");
  // "roman" is item 3, next to "ROMAN", which is item 4 in the builder test. The second field has
  // no numbering and does not change what is shown.
  EXPECT_EQ(same.NumFmtLstBx->GetItemIndex(), 3);

  EXPECT_EQ(Open(29, {u"FILENAME \\p \\* Upper \\* MERGEFORMAT"}).Row(), 7);
  EXPECT_EQ(Open(29, {u"FILENAME \\p \\* Upper \\* MERGEFORMAT"}).CaseLstBx->GetItemIndex(), 1);
  // A field the dialog does not offer opens on the remembered row.
  LastFieldDialogRow() = 4;
  // The type has no row and the text ends inside an open quote, so opening must also get through
  // an instruction that cannot be split cleanly.
  EXPECT_EQ(Open(99, {u"GARBAGE \"garbage \\\\"}).Row(), 4);
  // A date field finds its picture among the language's.
  TFieldForm& date = Open(31, {u"DATE \\@ \"yyyy-MM-dd\" \\* MERGEFORMAT"});
  EXPECT_EQ(date.Row(), 13);
  // Stops the test here if no picture was found, because the next line uses the index to read the
  // list.
  ASSERT_GE(date.DateFmtLstBx->GetItemIndex(), 0);
  EXPECT_EQ(date.DateFmtLstBx->Items()->Get(date.DateFmtLstBx->GetItemIndex()), "yyyy-MM-dd");
}

TEST_F(FieldDialogTest, AStyleReferenceNamesTheCommonStyle) {
  MakeDocument({}, true);
  // The two names differ in case alone and count as one common style, shown in the list's
  // spelling. "\l" stands in the first field and is enough to check the search from the bottom.
  TFieldForm& form = Open(10, {u"STYLEREF \"heading 1\" \\n \\l", u"STYLEREF \"Heading 1\" \\n"});
  EXPECT_EQ(form.Row(), 23);
  ASSERT_GE(form.StyleLstBx->GetItemIndex(), 0);
  EXPECT_EQ(form.StyleLstBx->Items()->Get(form.StyleLstBx->GetItemIndex()), "Heading 1");
  EXPECT_TRUE(form.SearchFromBottomRadBtn->Checked());
  // Two different styles leave the list without a selection, and then applying writes each field's
  // own style back.
  TFieldForm& mixed = Open(10, {u"STYLEREF \"Heading 1\"", u"STYLEREF \"Heading 2\""});
  EXPECT_EQ(mixed.StyleLstBx->GetItemIndex(), -1);
  mixed.ApplyChoices();
  EXPECT_EQ(WideToSystem(mixed.Instructions[1]), "\"Heading 2\" \\* MERGEFORMAT");
}

TEST_F(FieldDialogTest, ANoteReferenceGetsTheLowestFreeRefBookmarkOnce) {
  // With "_Ref2" taken, the first note must get "_Ref1" and the next one "_Ref3". Counting on from
  // the highest number would fail the first of these.
  MakeDocument({"_Ref2"});
  TFieldForm& form = Open(kNewFieldType, {u""});
  Choose(form, 24);
  ASSERT_EQ(form.Footnotes.size(), 2u);
  ASSERT_EQ(form.Endnotes.size(), 1u);
  EXPECT_EQ(form.FootnoteLstBx->Items()->Get(0), "one (page 1)");
  EXPECT_EQ(form.FootnoteLstBx->Items()->Get(1), "a rather long footnote t... (page 1)");
  EXPECT_EQ(form.EndnoteLstBx->Items()->Get(0), "last (page 1)");
  doc_->ViewMode = vmDraft;  // no pages there
  EXPECT_EQ(FieldNoteLabel(*doc_, *form.Footnotes[0]), "one");
  doc_->ViewMode = vmPrintLayout;
  EXPECT_FALSE(OkEnabled(form));  // no note chosen
  form.FootnoteLstBx->SetItemIndex(0);
  // The note list is passed as the sender to the handler that also serves the row list. The call
  // is needed for OK to notice the chosen note.
  form.FieldLstBxClick(form.FootnoteLstBx);
  EXPECT_TRUE(OkEnabled(form));
  // Taken before applying, to show that the new bookmark costs exactly one undo step and that
  // asking for it again costs none.
  const int32_t steps = doc_->UndoHistory.Count();
  form.ApplyChoices();
  EXPECT_EQ(form.Type, 72);
  EXPECT_EQ(WideToSystem(form.Instructions[0]), "\"_Ref1\" \\f \\* MERGEFORMAT");
  EXPECT_EQ(Bookmarks(), (std::vector<std::string>{"_Ref1", "_Ref2"}));
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);
  // The bookmark encloses the reference mark; a second reference reuses it.
  EXPECT_EQ(EnsureRefBookmark(*doc_, *form.Footnotes[0]), "_Ref1");
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);
  // The endnote gets the next free name; an existing field finds its note again.
  EXPECT_EQ(EnsureRefBookmark(*doc_, *form.Endnotes[0]), "_Ref3");
  // The bookmark is found although the instruction spells it in capitals.
  TFieldForm& again = Open(72, {u"NOTEREF \"_REF3\" \\h"});
  // Index 1 goes with the endnote list, which is visible here. The instruction has "\h" but no
  // "\f", so of the two boxes below the hyperlink alone is checked.
  EXPECT_EQ(again.NoteRefCmbBx->GetItemIndex(), 1);
  EXPECT_EQ(again.EndnoteLstBx->GetItemIndex(), 0);
  EXPECT_TRUE(again.EndnoteLstBx->Visible());
  EXPECT_FALSE(again.NoteRefInsFormattedChkBx->Checked());
  EXPECT_TRUE(again.NoteRefInsHLinkChkBx->Checked());
}

}  // namespace
}  // namespace qv::test
