// The hyperlink form over a laid-out document: the target proposed from the caret, the OK
// checks in their order (missing bookmarks, "#" in file names, hexadecimal sequences), the
// link inserted or edited in one undo step, "&Deactivate", the locked display text, and
// "Apply Document Template" previewed and taken back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "dialogs/ApplyTemplate.h"
#include "dialogs/HyperlinkDialog.h"
#include "document/content/FieldFixture.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/PageStyles.h"
#include "document/editing/TextInput.h"
#include "document/editing/Operations.h"
#include "document/model/Styles.h"
#include "foundation/FormatText.h"
#include "framework/AppTestSupport.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class HyperlinkDialogTest : public FieldTest {
 protected:
  void SetUp() override {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    previousView_ = SetMessageBoxView(&boxes_);
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    options_ = Options();
    RegisterTextInputWorkers();
    RegisterPageWorkers();
  }
  void TearDown() override {
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete *it;
    for (uint8_t kind : {0, 8, 9, 10, 11, 12, 13, 17, 28, 43, 45, 79}) SetActionWorker(kind, TActionWorker());
    Options() = options_;
    SetDialogFontHeight(fontHeight_);
    SetMessageBoxView(previousView_);
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
  }
  THyperlinkForm* Open(int32_t mode = kInsertHyperlinkCommand) {
    THyperlinkHooks hooks;
    hooks.ChooseBookmark = [this](TDoc&, std::string& name) {
      ++bookmarkChooser_;
      name = "chosen";
      return true;
    };
    auto* form = new THyperlinkForm(nullptr, *doc_, mode, hooks);
    forms_.push_back(form);
    return form;
  }
  TField* LinkAt(int32_t par, int32_t offset) {
    UpdateFieldIndex(*doc_);
    return FindInnermostField(*doc_, DocPosAt(par, offset), nullptr, TFieldCodeSet(), kFieldHyperlink, etField);
  }
  std::string ParText(int32_t par) { return WideToSystem(doc_->RangeTextInParagraphW({{par, 0}, {par, doc_->ParLength(par) - 1}}, 0)); }
  void Select(int32_t par, int32_t from, int32_t to) {
    doc_->Selection->SetSingle(par, from, par, to);
    MakeDocPos(par, to, doc_->Caret);
  }

  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TDialogBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  int32_t fontHeight_ = 0;
  TOptions options_;
  win::test::TFakeTextScope text_;
  std::vector<TForm*> forms_;
  int bookmarkChooser_ = 0;
};

TEST_F(HyperlinkDialogTest, AnAddressAtTheCaretIsProposedAndSelected) {
  Build({TextPar("see www.example.org now")});
  MakeDocPos(0, 8, doc_->Caret);
  THyperlinkForm* form = Open();
  EXPECT_EQ(form->GetCaption(), "Insert Hyperlink");
  EXPECT_FALSE(form->RmvBtn->Visible());
  EXPECT_EQ(form->URLEdt->GetTextW(), u"www.example.org");
  ASSERT_TRUE(doc_->HasSelection());
  EXPECT_EQ(doc_->Selection->Range(0).Start.Offset, 4);
  EXPECT_EQ(doc_->Selection->Range(0).End.Offset, 19);
  EXPECT_EQ(form->TextEdt->GetTextW(), u"www.example.org");
  // Cancel gives the selection the dialog made back as a caret at its end.
  form->CancelClose();
  EXPECT_FALSE(doc_->HasSelection());
  EXPECT_EQ(doc_->Caret.Offset, 19);
}

TEST_F(HyperlinkDialogTest, TheOkChecksRunInOrderAndKeepTheDialogOpen) {
  struct Case {
    const char16_t* target;
    std::vector<int32_t> answers;
    const char* message;  // the first words of the question asked (nullptr none)
    bool created;
    const char16_t* instruction;  // of the link made
  };
  const Case cases[] = {
      {u"", {}, kHyperlinkNoTarget, false, nullptr},
      {u"#missing", {mrCancel}, "The \"missing\" bookmark could not be found", false, nullptr},
      {u"#missing", {mrYes}, "The \"missing\" bookmark could not be found", true, u"HYPERLINK \\l \"missing\""},
      {u"C:\\Docs\\Note#1.rtf", {mrNo}, "This hyperlink targets what looks like a filename. ", false, nullptr},
      {u"C:\\Docs\\Note#1.rtf", {mrYes}, "This hyperlink targets what looks like a filename. ", true,
       u"HYPERLINK \"C:\\\\Docs\\\\Note\" \\l \"1.rtf\""},
      {u"http://example.org/page#part", {}, nullptr, true, u"HYPERLINK \"http://example.org/page\" \\l \"part\""},
      {u"report%20final.doc", {mrNo}, "This hyperlink targets what looks like a filename containing", false, nullptr},
      // A sequence at the very end is examined too.
      {u"report%20", {mrYes}, "This hyperlink targets what looks like a filename containing", true,
       u"HYPERLINK \"report%20\""},
  };
  for (const Case& c : cases) {
    Build({TextPar("one two")});
    MakeDocPos(0, 7, doc_->Caret);
    boxes_.Texts.clear();
    boxes_.Answers.assign(c.answers.begin(), c.answers.end());
    THyperlinkForm* form = Open();
    form->URLEdt->SetTextW(c.target);
    EXPECT_EQ(form->ApplyOk(), c.created) << WideToUtf8(c.target);
    if (c.message) {
      ASSERT_EQ(boxes_.Texts.size(), 1u) << WideToUtf8(c.target);
      EXPECT_EQ(boxes_.Texts[0].rfind(c.message, 0), 0u) << boxes_.Texts[0];
    } else {
      EXPECT_TRUE(boxes_.Texts.empty()) << WideToUtf8(c.target);
    }
    TField* link = LinkAt(0, 8);
    EXPECT_EQ(link != nullptr, c.created) << WideToUtf8(c.target);
    if (link && c.instruction) {
      EXPECT_EQ(WideToUtf8(link->Instruction), WideToUtf8(c.instruction));
    }
  }
  EXPECT_EQ(FindHexSequence("report%20final.doc"), "%20");
  EXPECT_EQ(FindHexSequence("report%20"), "%20");
  EXPECT_EQ(FindHexSequence("report%2"), "");
  EXPECT_EQ(FindHexSequence("a%4g%41b"), "%41");
}

TEST_F(HyperlinkDialogTest, NoToTheMissingBookmarkOpensTheChooserAndAnEmptyTextBecomesTheTarget) {
  Build({TextPar("one two")});
  MakeDocPos(0, 7, doc_->Caret);
  boxes_.Answers = {mrNo};
  THyperlinkForm* form = Open();
  form->URLEdt->SetTextW(u"#missing");
  EXPECT_FALSE(form->ApplyOk());
  EXPECT_EQ(bookmarkChooser_, 1);
  EXPECT_EQ(form->URLEdt->GetTextW(), u"#chosen");
  // An empty display text becomes the whole target.
  form->URLEdt->SetTextW(u"https://example.org/x");
  EXPECT_TRUE(form->ApplyOk());
  EXPECT_EQ(form->TextEdt->GetTextW(), u"https://example.org/x");
  EXPECT_EQ(ParText(0), "one twohttps://example.org/x");
}

TEST_F(HyperlinkDialogTest, EditingChangesTargetAndTextInOneUndoStepAndDeactivateKeepsTheText) {
  TField* link = Field(kFieldHyperlink, u"HYPERLINK \"http://old.example/\" \\o \"tip\"");
  Build({FieldPar(*link, "old text")});
  MakeDocPos(0, 4, doc_->Caret);
  THyperlinkForm* form = Open(kEditHyperlinkCommand);
  EXPECT_EQ(form->GetCaption(), "Edit Hyperlink");
  EXPECT_TRUE(form->RmvBtn->Visible());
  EXPECT_EQ(form->URLEdt->GetTextW(), u"http://old.example/");
  EXPECT_EQ(form->TipEdt->GetTextW(), u"tip");
  EXPECT_EQ(form->TextEdt->GetTextW(), u"old text");
  const int32_t before = Operations();
  form->URLEdt->SetTextW(u"http://new.example/#top");
  form->TextEdt->SetTextW(u"new");
  ASSERT_TRUE(form->ApplyOk());
  EXPECT_EQ(WideToUtf8(link->Instruction), "HYPERLINK \"http://new.example/\" \\l \"top\" \\o \"tip\"");
  EXPECT_EQ(ParText(0), "x new y");
  doc_->Undo(true);
  EXPECT_EQ(ParText(0), "x old text y");
  EXPECT_EQ(WideToUtf8(link->Instruction), "HYPERLINK \"http://old.example/\" \\o \"tip\"");
  EXPECT_EQ(Operations(), before + 2);  // the two joined steps stay in the history as one undo
  // "&Deactivate": the link goes, its text stays.
  Build({FieldPar(*Field(kFieldHyperlink, u"HYPERLINK \"http://a.example/\""), "linked")});
  MakeDocPos(0, 4, doc_->Caret);
  THyperlinkForm* again = Open();
  again->RmvBtnClick(again->RmvBtn);
  EXPECT_EQ(again->ModalResult(), mrOk);
  EXPECT_EQ(LinkAt(0, 4), nullptr);
  EXPECT_EQ(ParText(0), "x linked y");
}

TEST_F(HyperlinkDialogTest, ASelectionWithAParagraphEndLocksTheDisplayText) {
  Build({TextPar("first"), TextPar("second")});
  doc_->Selection->SetSingle(0, 2, 1, 3);
  MakeDocPos(1, 3, doc_->Caret);
  THyperlinkForm* form = Open();
  EXPECT_TRUE(form->TextLocked);
  EXPECT_FALSE(form->TextEdt->Enabled());
  EXPECT_EQ(WideToUtf8(form->TextEdt->GetTextW()), kHyperlinkLockedText);
  // A range running into its paragraph mark gives the mark up, and stays plain text.
  Build({TextPar("word")});
  Select(0, 0, 5);
  THyperlinkForm* plain = Open();
  EXPECT_FALSE(plain->TextLocked);
  EXPECT_EQ(doc_->Selection->Range(0).End.Offset, 4);
  EXPECT_EQ(plain->TextEdt->GetTextW(), u"word");
}

// The form as it looks editing a link, at the design size of the dialog font.
TEST_F(HyperlinkDialogTest, TheFormMatchesItsGoldenImage) {
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  TField* link = Field(kFieldHyperlink, u"HYPERLINK \"http://example.org/\" \\o \"tip\"");
  Build({FieldPar(*link, "linked")});
  MakeDocPos(0, 4, doc_->Caret);
  THyperlinkForm* form = Open(kEditHyperlinkCommand);
  form->Show();
  app_->ProcessMessages();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/hyperlink");
  form->Hide();
  win::SetKeyboardCuesShown(cues);
}

// "Book&mark from another document...": the chosen document's bookmark joins its path,
// relative to the active document's folder; a document without bookmarks says so; a
// document loaded only for this is freed.
TEST_F(HyperlinkDialogTest, ABookmarkOfAnotherDocumentJoinsItsRelativePath) {
  Build({TextPar("one")});
  doc_->FileName = "/home/ann/docs/main.rtf";
  TDoc other(true);
  TDoc empty(true);
  TField* mark = new TField(etBookmark, 0);
  mark->Instruction = u"intro";
  other.Fields.Add(mark);
  TStreamBuilder p;
  p.FieldStart(*mark).Run("x").FieldEnd(*mark).Mark();
  SetParagraphs(other, {p}, {1, 0, 0, 0});
  other.SetFlag(dfFieldIndexStale, true);
  std::string offered;
  int freed = 0;
  THyperlinkHooks hooks;
  hooks.ChooseDocumentFile = [&](std::string& file) {
    offered = file;
    file = "/home/ann/docs/parts/other.rtf";
    return true;
  };
  TDoc* answer = &other;
  hooks.GetDocument = [&](const std::string&, bool& loaded) {
    loaded = true;
    return answer;
  };
  hooks.FreeDocument = [&](TDoc*) { ++freed; };
  hooks.ChooseBookmark = [](TDoc& d, std::string& name) {
    name = d.BookmarkNames.GetCount() > 0 ? d.BookmarkNames.Get(0) : "";
    return !name.empty();
  };
  Options().Internal.InsHLink_RelPaths = true;
  HyperlinkOtherDocumentFile().clear();
  auto* form = new THyperlinkForm(nullptr, *doc_, kInsertHyperlinkCommand, hooks);
  forms_.push_back(form);
  form->OtherBookmarkBtnClick(form->OtherBookmarkBtn);
  EXPECT_EQ(form->URLEdt->GetTextW(), u"parts/other.rtf#intro");
  EXPECT_EQ(HyperlinkOtherDocumentFile(), "/home/ann/docs/parts/other.rtf");
  EXPECT_EQ(freed, 1);
  // The next time starts at that file; a document without bookmarks says so.
  answer = &empty;
  form->OtherBookmarkBtnClick(form->OtherBookmarkBtn);
  EXPECT_EQ(offered, "/home/ann/docs/parts/other.rtf");
  EXPECT_EQ(boxes_.Texts.back(), kHyperlinkNoBookmarks);
  EXPECT_EQ(freed, 2);
  // Without relative paths the full path.
  form->RelPathChkBx->SetChecked(false);
  EXPECT_FALSE(Options().Internal.InsHLink_RelPaths);
  answer = &other;
  form->OtherBookmarkBtnClick(form->OtherBookmarkBtn);
  EXPECT_EQ(form->URLEdt->GetTextW(), u"/home/ann/docs/parts/other.rtf#intro");
  HyperlinkOtherDocumentFile().clear();
}

// "Apply Document Template": the preview applies the source's styles and page settings as
// one operation (caption 37); Cancel takes it back without anything to redo; OK keeps it.
TEST_F(HyperlinkDialogTest, ATemplatePreviewIsOneOperationAndCancelLeavesNothingToRedo) {
  Build({TextPar("text")});
  auto addStyle = [](TDoc& d, const std::string& name, int32_t space) {
    auto style = std::make_unique<TStyle>(d.Styles);
    style->Name = style->DisplayName = name;
    style->BasedOn = name == "Normal" ? -1 : 0;
    if (space) style->ParDiff[paSpaceBefore] = space;
    d.Styles->Add(std::move(style));
  };
  doc_->Styles = new TStyleList(doc_.get());
  addStyle(*doc_, "Normal", 0);
  addStyle(*doc_, "Quote", 60);
  TDoc source(true);
  source.Styles = new TStyleList(&source);
  addStyle(source, "Normal", 0);
  addStyle(source, "Quote", 240);
  addStyle(source, "Heading", 480);
  source.SectionAt(0)->PageSetup.MarginLeft = 2345;
  const int32_t margin = doc_->SectionAt(0)->PageSetup.MarginLeft;
  std::vector<TTemplateSource> sources{{"/t/Letter.rtf", "Letter.rtf", true, &source}};
  Options().Internal.ApplyTemplatePreview = true;
  auto* form = new TApplyTemplateForm(nullptr, *doc_, sources, {});
  forms_.push_back(form);
  EXPECT_EQ(form->DocLstBx->Items()->Get(0), "Template \"Letter.rtf\"");
  EXPECT_EQ(form->Applied, 0);
  EXPECT_EQ(doc_->Styles->Count(), 3);
  EXPECT_EQ((*doc_->Styles)[doc_->Styles->FindByName("Quote")].ParDiff[paSpaceBefore], 240);
  EXPECT_EQ(doc_->SectionAt(0)->PageSetup.MarginLeft, 2345);
  ASSERT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex, kApplyTemplateCaption);
  // Cancel: as before, and the preview cannot be redone.
  form->Revert();
  EXPECT_EQ(doc_->Styles->Count(), 2);
  EXPECT_EQ(doc_->SectionAt(0)->PageSetup.MarginLeft, margin);
  EXPECT_FALSE(doc_->CanRedo());
  EXPECT_FALSE(doc_->CanUndo());
  // Switching the preview off and on stores the choice; OK applies the source once.
  form->PreviewChkBx->SetChecked(false);
  EXPECT_FALSE(Options().Internal.ApplyTemplatePreview);
  EXPECT_EQ(doc_->Styles->Count(), 2);
  form->SetModalResult(mrOk);
  form->DlgButtonClick(form->DlgButtons()->Button(dbOK));
  EXPECT_EQ(doc_->Styles->Count(), 3);
  EXPECT_EQ(doc_->UndoHistory.Count(), 1);
  delete doc_->Styles;
  doc_->Styles = nullptr;
  delete source.Styles;
  source.Styles = nullptr;
}

}  // namespace
}  // namespace qv::test
