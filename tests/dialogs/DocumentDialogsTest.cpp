// The document dialogs and the password dialogs: the password checks and what is remembered
// (scrambled) for the run, the properties' texts, the page numbering record, Paste Special's
// list following the clipboard, the window list, the zoom applied while choosing and put back
// on Cancel, and the default zoom's value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogsTestSupport.h"
#include "TestSupport/ClipFixtures.h"
#include "TestSupport/PaintImages.h"
#include "dialogs/PictureDialogs.h"
#include "foundation/Units.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "dialogs/DocumentDialogs.h"
#include "dialogs/PasswordDialogs.h"
#include "document/editing/Clipboard.h"
#include "document/model/Document.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/CodePages.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/Window.h"

namespace qv::test {
namespace {

std::string Plain(const TSecretBytes& scrambled) {
  TSecretBytes plain = EncryptionManager().DecryptText(scrambled.Span());
  return std::string(reinterpret_cast<const char*>(plain.data()), plain.size());
}

class DocumentDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    EncryptionManager().SetSavingPassword({});
    EncryptionManager().SetOpeningPassword({});
  }
  void TearDown() override {
    EncryptionManager().SetSavingPassword({});
    EncryptionManager().SetOpeningPassword({});
    DialogFixture::TearDown();
  }
  // The row's button of a kind, clicked through the form's handler.
  static void Press(TStdDlgForm& form, uint8_t kind) { form.DlgButtonClick(form.DlgButtons()->Button(kind)); }
};

TEST_F(DocumentDialogs, TheSavingPasswordIsCheckedInOrderAndCaseCounts) {
  struct Case {
    const char* password;
    const char* retyped;
    std::string message;  // "" accepted
    bool cleared;         // both edits emptied
  };
  const Case cases[] = {
      {"", "abcdefgh", kPasswordBlank, false},
      {"abcdefg", "abcdefg", "The password cannot be shorter than 8 characters.", true},
      {"abcdefgh", "", kPasswordReenter, false},
      {"abcdefgH", "abcdefgh", kPasswordMismatch, true},
      {"abcdefgh", "abcdefgh", "", false},
  };
  for (const Case& c : cases) {
    boxes_.Texts.clear();
    auto* form = Keep(new TEncPswdForSavingForm(nullptr));
    form->PasswordEdt->SetCaption(c.password);
    form->RetypePasswordEdt->SetCaption(c.retyped);
    form->SetModalResult(mrOk);
    Press(*form, dbOK);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes_.Texts.empty()) << c.password;
      EXPECT_EQ(form->ModalResult(), mrOk);
      // OK remembers the password, scrambled.
      EXPECT_EQ(Plain(EncryptionManager().SavingPassword()), c.password);
      EXPECT_NE(EncryptionManager().SavingPassword().size(), 0u);
      continue;
    }
    EXPECT_EQ(boxes_.Texts, std::vector<std::string>{c.message}) << c.password;
    EXPECT_EQ(form->ModalResult(), mrNone) << c.password;
    if (c.cleared) {
      EXPECT_EQ(form->PasswordEdt->GetCaption(), "") << c.password;
      EXPECT_EQ(form->RetypePasswordEdt->GetCaption(), "") << c.password;
    }
  }
}

TEST_F(DocumentDialogs, TickingSuggestThenCloseRemembersThePasswordForTheNextDocument) {
  auto* form = Keep(new TEncPswdForSavingForm(nullptr));
  form->PasswordEdt->SetCaption("Secret-42");
  form->MemChkBx->SetChecked(true);
  EXPECT_TRUE(TEncryptionManager::SuggestSavingPassword());
  EXPECT_EQ(form->DlgButtons()->Button(dbCancel)->GetCaption(), "Close");
  Press(*form, dbCancel);
  EXPECT_TRUE(form->ClosedThroughClose());
  EXPECT_EQ(Plain(EncryptionManager().SavingPassword()), "Secret-42");
  // The next encrypted document is offered it in both edits.
  auto* next = Keep(new TEncPswdForSavingForm(nullptr));
  EXPECT_EQ(next->PasswordEdt->GetCaption(), "Secret-42");
  EXPECT_EQ(next->RetypePasswordEdt->GetCaption(), "Secret-42");
  EXPECT_TRUE(next->MemChkBx->Checked());
  // A plain Cancel changes nothing.
  EncryptionManager().SetSavingPassword({});
  TEncryptionManager::SetSuggestSavingPassword(false);
  auto* plain = Keep(new TEncPswdForSavingForm(nullptr));
  plain->PasswordEdt->SetCaption("Other-pass");
  Press(*plain, dbCancel);
  EXPECT_TRUE(EncryptionManager().SavingPassword().empty());
}

TEST_F(DocumentDialogs, PasswordEditsTakeAtMostSixtyFourCharacters) {
  auto* form = Keep(new TEncPswdForSavingForm(nullptr));
  auto* opening = Keep(new TEncPswdForOpeningForm(nullptr));
  for (TEdit* edit : {form->PasswordEdt, form->RetypePasswordEdt, opening->PasswordEdt}) {
    EXPECT_EQ(edit->MaxLength(), kMaxPasswordLength);
    EXPECT_EQ(edit->PasswordChar(), '*');
    edit->HandleNeeded();
    for (int i = 0; i < 65; ++i) win::SendMessageA(edit->Handle(), win::WM_CHAR, 'x', 1);
    EXPECT_EQ(edit->GetCaption().size(), 64u);
  }
}

TEST_F(DocumentDialogs, TheOpeningPasswordMustNotBeBlankAndOkRemembersIt) {
  auto* form = Keep(new TEncPswdForOpeningForm(nullptr));
  form->SetModalResult(mrOk);
  Press(*form, dbOK);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kPasswordBlank});
  EXPECT_EQ(form->ModalResult(), mrNone);
  form->PasswordEdt->SetCaption("open sesame");
  form->MemChkBx->SetChecked(true);
  EXPECT_TRUE(TEncryptionManager::TryOpeningPassword());
  form->SetModalResult(mrOk);
  Press(*form, dbOK);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(Plain(EncryptionManager().OpeningPassword()), "open sesame");
  // The settings never see it: only the two flag bits are stored.
  EXPECT_EQ(Options().LoadSave.ReuseEncPass & ~3, 0);
}

// The loader of a file previewed in a file dialog keeps its messages quiet; the password it
// asks for still tells why an empty one is refused, and the quiet is back afterwards.
TEST_F(DocumentDialogs, APasswordAskedWhileMessagesAreQuietStillExplainsARefusal) {
  TSuppressMessageBoxes quiet;
  auto opening = [this]() -> TEncPswdForOpeningForm* {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i) {
      if (auto* f = dynamic_cast<TEncPswdForOpeningForm*>(static_cast<TForm*>(forms.Get(i)))) {
        return f;
      }
    }
    return nullptr;
  };
  backend_->Script([&] {
    TEncPswdForOpeningForm* form = opening();
    ASSERT_NE(form, nullptr);
    form->DlgButtons()->Button(dbOK)->Click();
    EXPECT_EQ(form->ModalResult(), mrNone);
    form->DlgButtons()->Button(dbCancel)->Click();
  });
  TSecretBytes password;
  EXPECT_FALSE(AskPasswordForOpening(password));
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kPasswordBlank});
  EXPECT_TRUE(SuppressMessageBoxes());
}

TEST_F(DocumentDialogs, PropertiesKeepEveryCharacterUpToTheLimit) {
  TDocProps props;
  props.Title = u"T\u00edtulo \u4e2d";
  props.Subject = u"S";
  props.Author = "Ann";
  props.Keywords = u"k1; k2";
  props.Comments = u"line one\r\nline two";
  auto* form = Keep(new TDocPropsForm(nullptr, props));
  EXPECT_EQ(form->GetCaption(), "Document Properties");
  EXPECT_EQ(form->TitleEdt->MaxLength(), kDocPropertyMaxLength);
  EXPECT_EQ(form->CommentMemo->MaxLength(), kDocPropertyMaxLength);
  form->SubjEdt->SetTextW(u"New subject");
  TDocProps out;
  form->Store(out);
  EXPECT_EQ(out.Title, props.Title);
  EXPECT_EQ(out.Subject, u"New subject");
  EXPECT_EQ(out.Author, "Ann");
  EXPECT_EQ(out.Keywords, props.Keywords);
  EXPECT_EQ(out.Comments, props.Comments);
}

TEST_F(DocumentDialogs, PageNumberingFormatsAndTheStartNumber) {
  EXPECT_EQ(PageNumberFormatSample(pnDecimal), "1, 2, 3, 4, 5, 6, 7, ...");
  EXPECT_EQ(PageNumberFormatSample(pnLowerLetter), "a, b, c, d, e, f, g, ...");
  EXPECT_EQ(PageNumberFormatSample(pnUpperRoman), "I, II, III, IV, V, VI, VII, ...");
  // Toggling the radio buttons back and forth leaves the record as it was.
  auto* form = Keep(new TPageNumFmtForm(nullptr, TPageNumbering{pnDecimal, -1}));
  EXPECT_TRUE(form->ContRadBtn->Checked());
  EXPECT_EQ(form->InitNumUpDnEdt->GetCaption(), "");
  form->RestartRadBtn->SetChecked(true);
  EXPECT_EQ(form->Numbering.Start, 1);
  EXPECT_EQ(form->InitNumUpDnEdt->GetCaption(), "1");
  form->ContRadBtn->SetChecked(true);
  EXPECT_EQ(form->Numbering, (TPageNumbering{pnDecimal, -1}));
  // Typing a number chooses "Start at"; a number beyond 32766 keeps the dialog open.
  form->InitNumUpDnEdt->SetCaption("12");
  EXPECT_TRUE(form->RestartRadBtn->Checked());
  EXPECT_EQ(form->Numbering.Start, 12);
  form->NumFmtCmbBx->SetItemIndex(pnLowerRoman);
  form->NumFmtChange(form->NumFmtCmbBx);
  EXPECT_EQ(form->Numbering, (TPageNumbering{pnLowerRoman, 12}));
  form->InitNumUpDnEdt->SetCaption("32767");
  EXPECT_FALSE(form->CanClose());
  // A damaged format shows as numbers.
  auto* damaged = Keep(new TPageNumFmtForm(nullptr, TPageNumbering{200, 5}));
  EXPECT_EQ(damaged->NumFmtCmbBx->GetItemIndex(), 0);
  EXPECT_EQ(damaged->InitNumUpDnEdt->Value(), 5);
}

class PasteSpecialDialog : public DocumentDialogs {
 protected:
  void SetUp() override {
    DocumentDialogs::SetUp();
    previousBoard_ = clip::SetClipboard(&board_);
    manager_ = std::make_unique<TClipboardManager>(clip::TClipOwner{77});
  }
  void TearDown() override {
    manager_.reset();
    clip::SetClipboard(previousBoard_);
    DocumentDialogs::TearDown();
  }
  std::vector<std::string> Listed(TPasteSpecialForm& form) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < form.FmtLstBx->Items()->GetCount(); ++i) names.push_back(form.FmtLstBx->Items()->Get(i));
    return names;
  }
  clip::TMemoryClipboard board_;
  clip::IClipboard* previousBoard_ = nullptr;
  std::unique_ptr<TClipboardManager> manager_;
};

TEST_F(PasteSpecialDialog, AnEmptyClipboardListsNothingAndAnotherProgramsCopyRefillsTheList) {
  auto* form = Keep(new TPasteSpecialForm(nullptr, *manager_));
  EXPECT_TRUE(Listed(*form).empty());
  EXPECT_FALSE(form->DlgButtons()->Button(dbOK)->Enabled());
  ASSERT_TRUE(board_.PutAsOtherProgram({{clip::CF_TEXT, clip::TClipData::FromBytes(Block("copied"))}}));
  EXPECT_EQ(Listed(*form), (std::vector<std::string>{"Plain Text", "Plain UNICODE Text"}));
  EXPECT_TRUE(form->DlgButtons()->Button(dbOK)->Enabled());
  EXPECT_EQ(form->SelectedFormat(), clip::CF_TEXT);
  // The format chosen last is selected when present.
  Options().Internal.PasteSpec_Fmt = static_cast<int32_t>(clip::CF_UNICODETEXT);
  form->Fill();
  EXPECT_EQ(form->SelectedFormat(), clip::CF_UNICODETEXT);
  // Once the dialog is gone, copies no longer reach it.
  delete form;
  controls_.pop_back();
  ASSERT_TRUE(board_.PutAsOtherProgram({{clip::CF_TEXT, clip::TClipData::FromBytes(Block("x"))}}));
}

TEST_F(DocumentDialogs, TheWindowListLeavesOutTheDocumentAndShortensLongCaptions) {
  auto measure = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 10; };
  EXPECT_EQ(ShortenWindowCaption("/home/ann/short.rtf", 500, measure), "/home/ann/short.rtf");
  EXPECT_EQ(ShortenWindowCaption("/home/ann/letters/2020/very/long.rtf", 200, measure), "/.../very/long.rtf");
  EXPECT_EQ(ShortenWindowCaption("/home/ann/letters/2020/very/long.rtf", 10, measure), "/.../long.rtf");
  EXPECT_EQ(ShortenWindowCaption("long-name-without-folders.rtf", 10, measure), "long-name-without-folders.rtf");
  TDoc a(true), b(true), c(true);
  const std::vector<TDocListEntry> docs{{&a, "a.rtf"}, {&b, "b.rtf"}, {&c, "c.rtf"}};
  auto* form = Keep(new TDocListForm(nullptr, "View Side by Side With ...", docs, &b, &c, 0));
  ASSERT_EQ(form->WndLstBx->Items()->GetCount(), 2);
  EXPECT_EQ(form->WndLstBx->Items()->Get(0), "a.rtf");
  EXPECT_EQ(form->WndLstBx->Items()->Get(1), "c.rtf");
  EXPECT_EQ(form->SelectedDoc(), &c);  // the active document
  EXPECT_GE(form->WndLstBx->Width(), 300);
  EXPECT_GE(form->WndLstBx->Height(), 250);
  EXPECT_GE(form->GetClientWidth(), form->WndLstBx->Width() + 20);
  EXPECT_GE(form->GetClientHeight(), form->WndLstBx->Height() + 50);
}

TEST_F(DocumentDialogs, ZoomAppliesEveryChoiceAndCancelPutsTheStateBack) {
  TDoc doc(true);
  doc.Zoom = 120;
  doc.ZoomMode = zmPercent;
  std::vector<std::vector<uint8_t>> applied;
  auto apply = [&](const TZoomState& state) {
    applied.push_back(ZoomCommandBytes(state));
    doc.Zoom = state.Zoom;
    doc.ZoomMode = state.ZoomMode;
  };
  auto* form = Keep(new TZoomForm(nullptr, doc, apply));
  EXPECT_EQ(form->Edt->Value(), 120);
  form->BtnWhole->SetChecked(true);
  EXPECT_EQ(doc.ZoomMode, zmWholePage);
  EXPECT_EQ(doc.Zoom, 120);  // the modes keep the percentage
  form->Btn75->SetChecked(true);
  EXPECT_EQ(doc.Zoom, 75);
  EXPECT_EQ(doc.ZoomMode, zmPercent);
  form->Edt->SetCaption("200");
  EXPECT_TRUE(form->Btn200->Checked());
  form->Edt->SetCaption("5");  // not valid: nothing applied, OK refused
  EXPECT_EQ(doc.Zoom, 200);
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(applied.front(), (std::vector<uint8_t>{120, 0, zmWholePage, 0}));
  // Cancel: the state the dialog found.
  form->Apply(form->Kept);
  EXPECT_EQ(doc.Zoom, 120);
  EXPECT_EQ(doc.ZoomMode, zmPercent);
  // The draft views cannot show pages.
  doc.ViewMode = vmDraftWrapped;
  auto* draft = Keep(new TZoomForm(nullptr, doc, apply));
  for (TRadioButton* b : {draft->BtnPage, draft->BtnText, draft->BtnWhole, draft->BtnTwo}) EXPECT_FALSE(b->Enabled());
  EXPECT_TRUE(draft->Btn75->Enabled());
}

TEST_F(DocumentDialogs, DefaultZoomValuesFromTheControlsAndDamagedSettings) {
  struct Case {
    int32_t stored;
    int32_t shown;  // the dialog's value
  };
  for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{-7, 0}, Case{900, 0}, Case{150, 150}, Case{-3, -3}}) {
    Options().View.DefZoom = c.stored;
    auto* form = Keep(new TDefZoomForm(nullptr));
    EXPECT_EQ(form->Value, c.shown) << c.stored;
    EXPECT_EQ(form->ChkBx->Checked(), c.shown != 0) << c.stored;
    EXPECT_EQ(form->Edt->Enabled(), c.shown != 0) << c.stored;
  }
  Options().View.DefZoom = 0;
  auto* form = Keep(new TDefZoomForm(nullptr));
  form->ChkBx->SetChecked(true);
  EXPECT_EQ(form->Value, 100);
  form->BtnTwo->SetChecked(true);
  EXPECT_EQ(form->Value, -4);
  EXPECT_EQ(form->Edt->GetCaption(), "");
  form->Edt->SetCaption("80");
  EXPECT_EQ(form->Value, 80);
  form->Edt->SetCaption("x");
  EXPECT_FALSE(form->CanClose());
  form->Edt->SetCaption("");
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(Options().View.DefZoom, 80);
  form->ChkBx->SetChecked(false);
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(Options().View.DefZoom, 0);
}

// The dialogs as they look, at the design size of the dialog font.
TEST_F(DocumentDialogs, DialogsMatchTheirGoldenImages) {
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  Options().General.Measurements = muCentimetres;
  TDoc doc(true);
  TDocProps props;
  props.Title = u"Quarterly report";
  props.Author = "Ann";
  TDocObjFormatParams picture;
  picture.Width = 2880;
  picture.Height = 1440;
  TDocObjFormatParams line;
  line.SetProperty(spidPercentHR, 500);
  struct Shot {
    TForm* form;
    const char* name;
  };
  const Shot shots[] = {
      {new TDocPropsForm(nullptr, props), "document-properties"},
      {new TPageNumFmtForm(nullptr, TPageNumbering{pnUpperRoman, 3}), "page-numbering-format"},
      {new TZoomForm(nullptr, doc, [](const TZoomState&) {}), "zoom"},
      {new TDefZoomForm(nullptr), "default-zoom"},
      {new TEncPswdForSavingForm(nullptr), "password-saving"},
      {new TEncPswdForOpeningForm(nullptr), "password-opening"},
      {new TObjectFormatForm(nullptr, {picture}, {{1, 20480, 192, 96}}), "picture"},
      {new THRForm(nullptr, line, 9000), "horizontal-line"},
  };
  for (const Shot& shot : shots) {
    Keep(shot.form);
    shot.form->Show();
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(shot.form->Handle(), true, image)) << shot.name;
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/dialogs/") + shot.name);
    shot.form->Hide();
  }
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
