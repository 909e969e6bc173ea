// The Footnote & Endnote dialog and the Convert Notes dialog on the headless window system:
// the numbering list per kind, the start number in the format's numerals, the conversion
// choices, a caret inside a note, the section and options layouts and Cancel after a
// conversion.
#include "printing/NotesDialog.h"

#include <gtest/gtest.h>

#include "SectionDialogsSupport.h"
#include "document/DocBuilder.h"
#include "document/content/Notes.h"
#include "document/editing/ActionEntry.h"
#include "framework/ComboBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/WideControls.h"

namespace qv::test {
namespace {

// Fixture for tests that drive the two notes dialogs directly. Most tests build a form with Make,
// set controls, call the handlers and read the form's public state; tests that need a modal run
// queue a script first, which acts on the form once it is open.
class NotesDialogTest : public SectionDialogFixture {
 protected:
  // The reset comes after the base set-up and before any form is built, so choices remembered by
  // an earlier test's dialog cannot change what this test sees.
  void SetUp() override {
    SectionDialogFixture::SetUp();
    ResetNotesDialogState();
  }
  // Without a document of its own the form works on the fixture's doc_. Each form is entered in
  // controls_, so a test can hold several at once and keeps only plain references to them.
  TFootnoteFrm* Make(bool optionsMode = false, bool sectionMode = false, TDoc* doc = nullptr) {
    TNoteDialogOptions options;
    auto* form = new TFootnoteFrm(nullptr, doc ? doc : doc_.get(), kDefaultFootnoteSettings,
                                  kDefaultEndnoteSettings, optionsMode, sectionMode, options);
    controls_.push_back(form);
    return form;
  }
  static std::vector<std::string> Items(TComboBox* list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list->Items()->GetCount(); ++i) items.push_back(list->Items()->Get(i));
    return items;
  }
  // Selects the entry and then calls the change handler itself, so the form takes over the new
  // index without relying on SetItemIndex to raise a change.
  static void Choose(TFootnoteFrm& f, TComboBox* list, int32_t index) {
    list->SetItemIndex(index);
    f.ControlChange(list);
  }
  // A document of one paragraph with the notes: footnotes "one" and "two", then endnotes.
  std::unique_ptr<TDoc> NotesDoc(int footnotes, int endnotes) {
    // The body is the single paragraph 0: "a", the footnote marks, the endnote marks, "b". Every
    // footnote has the text "foot" and every endnote "end". The caller owns the document, and
    // Shell.Held gets only its raw pointer.
    auto doc = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc.get());
    TDocBuilder b;
    TParBuilder& p = b.Par().Text("a");
    for (int i = 0; i < footnotes; ++i) b.Note(p, "foot", false);
    for (int i = 0; i < endnotes; ++i) b.Note(p, "end", true);
    p.Text("b").End();
    b.Build(*doc);
    // Marks the field index as out of date after the build, so a reader of the notes has to
    // refresh it rather than rely on an index from before they existed.
    doc->SetFlag(dfFieldIndexStale, true);
    MakeDocPos(0, 0, doc->Caret);
    return doc;
  }
};

// Index 2, "Restart each page", exists only in the footnote list. Switching to endnotes shortens
// the list to two entries, so the footnote value 2 must stay in Foot and must not be carried over
// into End.
TEST_F(NotesDialogTest, EndnotesHaveNoPageRestartAndNeverReceiveIt) {
  TFootnoteFrm& f = *Make();
  EXPECT_EQ(f.NumFmtCmbBx->Items()->Get(0), "1, 2, 3, 4, 5, 6, 7, ...");
  EXPECT_EQ(Items(f.NumFmtCmbBx).size(), 6u);
  EXPECT_EQ(Items(f.NumberingCmbBx),
            (std::vector<std::string>{"Continuous", "Restart each section", "Restart each page"}));
  EXPECT_TRUE(f.FootLocatCmbBx->Enabled());
  EXPECT_FALSE(f.EndLocatCmbBx->Enabled());
  Choose(f, f.NumberingCmbBx, 2);
  EXPECT_EQ(f.Foot.Numbering, 2);

  f.EndRadBtn->SetChecked(true);
  EXPECT_EQ(f.Kind, 2);
  EXPECT_EQ(Items(f.NumberingCmbBx), (std::vector<std::string>{"Continuous", "Restart each section"}));
  EXPECT_EQ(f.Foot.Numbering, 2);
  EXPECT_NE(f.End.Numbering, 2);
  EXPECT_TRUE(f.EndLocatCmbBx->Enabled());
  EXPECT_FALSE(f.FootLocatCmbBx->Enabled());
}

TEST_F(NotesDialogTest, TheStartNumberIsShownInTheNumberFormat) {
  TFootnoteFrm& f = *Make();
  f.StartAtUpDnEdt->SetCaption("4");
  EXPECT_EQ(f.Foot.StartNumber, 4);
  struct Case {
    int32_t Index;
    const char* Text;
  };
  // The number stays 4 while its text is rewritten for each format: "IV", "d", "iv", "4". Index 0
  // comes last on purpose, because it leaves the edit in plain digits for the "0" typed below.
  for (const Case& c : {Case{1, "IV"}, Case{4, "d"}, Case{2, "iv"}, Case{0, "4"}}) {
    SCOPED_TRACE(c.Text);
    Choose(f, f.NumFmtCmbBx, c.Index);
    EXPECT_EQ(f.StartAtUpDnEdt->GetCaption(), c.Text);
    EXPECT_EQ(f.Foot.StartNumber, 4);
  }
  // An invalid start keeps the dialog open with the edit's message.
  f.StartAtUpDnEdt->SetCaption("0");
  f.BtnClick(f.ApplyBtn);
  EXPECT_EQ(f.ModalResult(), mrNone);
  EXPECT_EQ(boxes_.Asked.size(), 1u);
}

// With notes of one kind only that direction is enabled and preselected. With both kinds all three
// choices are open and footnotes to endnotes is preselected.
TEST_F(NotesDialogTest, ConvertChoicesFollowTheNotesOfTheDocument) {
  struct Case {
    int Foot, End;
    bool F2E, E2F, Swap;
    const char* Checked;
    size_t Converted;
  };
  const Case cases[] = {
      {2, 0, true, false, false, "f2e", 2},
      {0, 1, false, true, false, "e2f", 1},
      {1, 2, true, true, true, "f2e", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Checked);
    auto doc = NotesDoc(c.Foot, c.End);
    // This form is not entered in controls_. It is deleted at the end of each pass, while the
    // document it was built on still exists.
    auto* form = new TConvertNotesForm(nullptr, *doc);
    EXPECT_EQ(form->F2ERadBtn->Enabled(), c.F2E);
    EXPECT_EQ(form->E2FRadBtn->Enabled(), c.E2F);
    EXPECT_EQ(form->SwapRadBtn->Enabled(), c.Swap);
    // The std::string on the right makes this a comparison of text; two plain character pointers
    // would be compared by address.
    EXPECT_EQ(form->F2ERadBtn->Checked() ? "f2e" : form->E2FRadBtn->Checked() ? "e2f" : "swap",
              std::string(c.Checked));
    EXPECT_EQ(form->NotesToConvert().size(), c.Converted);
    // Swapping takes the notes of both kinds: one footnote and two endnotes give 3, where the
    // preselected direction gave 1.
    if (c.Swap) {
      form->SwapRadBtn->SetChecked(true);
      EXPECT_EQ(form->NotesToConvert().size(), 3u);
    }
    delete form;
  }
}

TEST_F(NotesDialogTest, ACaretInANoteDisablesInsertAndTheCustomMarkButApplyWorks) {
  auto doc = NotesDoc(1, 0);
  // Paragraph 0 is the whole body, so paragraph 1 belongs to the note. The caret has to be there
  // before Make, since the button states are checked straight after construction.
  MakeDocPos(1, 1, doc->Caret);  // inside the footnote text
  TFootnoteFrm& f = *Make(false, false, doc.get());
  EXPECT_FALSE(f.InsBtn->Enabled());
  EXPECT_FALSE(f.CustomMarkEdtW->Enabled());
  EXPECT_FALSE(f.SymbBtn->Enabled());
  EXPECT_TRUE(f.ConvertBtn->Enabled());
  // The stored position is one higher than the list index: entry 1 ends up as Foot.Position 2,
  // which is checked after Apply.
  Choose(f, f.FootLocatCmbBx, 1);
  f.BtnClick(f.FootRadBtn);  // a double click would insert: nothing here
  EXPECT_EQ(f.ModalResult(), mrNone);
  f.BtnClick(f.ApplyBtn);
  EXPECT_EQ(f.Result, ndApply);
  EXPECT_EQ(f.ModalResult(), mrOk);
  EXPECT_EQ(f.Foot.Position, 2);
}

// The insert layout is the yardstick. In options mode the start number moves up to the row the
// custom mark has there, and the client heights must shrink from insert to options to section.
TEST_F(NotesDialogTest, SectionAndOptionsModesDropTheirRowsWithoutGaps) {
  TFootnoteFrm& insert = *Make();
  TFootnoteFrm& options = *Make(true, false);
  TFootnoteFrm& section = *Make(false, true);
  EXPECT_TRUE(insert.InsBtn->Visible());
  EXPECT_FALSE(options.InsBtn->Visible());
  EXPECT_FALSE(options.CustomMarkEdtW->Visible());
  EXPECT_EQ(options.StartAtUpDnEdt->Top(), insert.CustomMarkEdtW->Top());
  EXPECT_TRUE(options.ApplyBtn->Default());
  EXPECT_LT(options.ApplyBtn->Left(), options.CancelBtn->Left());
  EXPECT_EQ(section.ApplyBtn->GetCaption(), "OK");
  EXPECT_TRUE(section.ApplyBtn->Default());
  EXPECT_FALSE(section.ConvertBtn->Visible());
  EXPECT_FALSE(section.ApplyCmbBx->Visible());
  EXPECT_LT(section.GetClientHeight(), options.GetClientHeight());
  EXPECT_LT(options.GetClientHeight(), insert.GetClientHeight());
}

TEST_F(NotesDialogTest, AConversionFromTheDialogTurnsCancelIntoClose) {
  auto doc = NotesDoc(2, 0);
  size_t converted = 0;
  const TActionWorker previous = SetActionWorker(kConvertNotesAction, TActionWorker([&](TActionCall& call) {
    converted = call.Args.Get<std::vector<TField*>>(0).size();
    return true;
  }));
  TFootnoteFrm& f = *Make(false, false, doc.get());
  // The script must be queued before the Convert click, because that click opens the second dialog
  // and does not return until it closes. WakeModalLoop lets the loop notice the OK click.
  backend_->Script([this] {
    TConvertNotesForm* form = OpenForm<TConvertNotesForm>();
    ASSERT_NE(form, nullptr);
    form->DlgButtons()->Button(dbOK)->Click();
    WakeModalLoop(form);
  });
  f.BtnClick(f.ConvertBtn);
  SetActionWorker(kConvertNotesAction, previous);
  EXPECT_EQ(converted, 2u);
  EXPECT_EQ(f.CancelBtn->GetCaption(), "Close");
}

TEST_F(NotesDialogTest, InsertReturnsTheKindAndATypedCustomMarkWithoutFont) {
  backend_->Script([this] {
    TFootnoteFrm* f = OpenForm<TFootnoteFrm>();
    ASSERT_NE(f, nullptr);
    f->EndRadBtn->SetChecked(true);
    f->CustomMarkEdtW->SetTextW(u"*");
    f->BtnClick(f->InsBtn);
    WakeModalLoop(f);
  });
  TNoteSettings foot = kDefaultFootnoteSettings, end = kDefaultEndnoteSettings;
  TNoteDialogOptions options;
  // The options start with a font name so that the empty name afterwards proves something: a typed
  // mark must clear the font left by an earlier symbol choice.
  options.MarkFontName = "Symbol";
  int32_t scope = -1;
  EXPECT_EQ(ShowFootnoteDialog(doc_.get(), foot, end, false, false, options, scope), ndInsert);
  EXPECT_EQ(options.NoteKind, 2);
  EXPECT_EQ(options.CustomMark, u"*");
  EXPECT_EQ(options.MarkFontName, "");
  EXPECT_EQ(NotesLastScope(), scope);
}

}  // namespace
}  // namespace qv::test
