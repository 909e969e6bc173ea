// The export dialogs: "Save As eBook"'s checks (title, publication date, cover file), its
// margins and font-exception companions, "Save As Web Page"'s stored controls, and the batch
// conversion's file list, destinations and run (a password asked once for encrypted copies,
// a file never its own destination).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TempDir.h"
#include "dialogs/BatchConversion.h"
#include "dialogs/EbookDialogs.h"
#include "dialogs/SaveAsWebDialog.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "formats/pictures/PictureFormats.h"
#include "foundation/CodePages.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/OptionsHolder.h"
#include "framework/ComboBoxes.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Tests here build a form directly and call its handlers themselves instead of running it modally.
// Forms go through Keep() of the base fixture.
class ExportDialogs : public DialogFixture {
 protected:
  // A picture dialog closed with OK makes its folder current: every case returns.
  TKeepCurrentFolder keepFolder_;
  // Builds the record a cover dialog edits. The form works on the caller's record, not on a
  // private copy: the tests change or read it after the form is built, so the record has to stay
  // alive as long as the form is used.
  IFormatDialogs::TEbookDialog Book() {
    IFormatDialogs::TEbookDialog dialog;
    dialog.Meta.Title = u"Title";
    // Entry 0 is no cover, the last entry loads a file, and the pictures lie between. Covers
    // therefore holds two fewer items than the captions: one picture for three entries.
    dialog.CoverCaptions = {"(None)", "Picture 1", "Load\r\nfrom\r\nfile..."};
    dialog.Covers.resize(1);
    dialog.OkCaption = "Save";
    return dialog;
  }
};

// A missing month or day becomes 01, so "2012" gives "2012-01-01" and "2012-07" gives
// "2012-07-01". An empty result means refused.
TEST_F(ExportDialogs, PublicationDatesAreCompletedOrRefused) {
  struct Case {
    const char16_t* date;
    const char16_t* full;  // "" refused
  };
  // The refused dates each break another rule: a one-digit month, month 13, year 0000, day 32, a
  // letter within the year, slashes instead of hyphens. Both sides are compared as UTF-8 so that a
  // failure prints readable text.
  for (const Case& c : {Case{u"2012", u"2012-01-01"}, Case{u"2012-07", u"2012-07-01"}, Case{u"2012-7", u""},
                        Case{u"2012-07-31", u"2012-07-31"}, Case{u"2012-13-01", u""}, Case{u"0000", u""},
                        Case{u"2012-07-32", u""}, Case{u"20a2", u""}, Case{u"2012/07/31", u""}})
    EXPECT_EQ(WideToUtf8(CompleteEbookDate(c.date)), WideToUtf8(c.full)) << WideToUtf8(c.date);
}

TEST_F(ExportDialogs, TheEbookChecksTitleDateAndCoverFile) {
  TDoc doc(true);
  IFormatDialogs::TEbookDialog dialog = Book();
  auto* form = Keep(new TEbookForm(nullptr, doc, dialog, {}));
  EXPECT_EQ(form->DlgButtons()->Button(dbOK)->GetCaption(), "Save");
  EXPECT_EQ(form->CoverCmbBx->Items()->GetCount(), 3);
  // The edits are corrected one at a time, so each refusal has one cause: first the empty title,
  // then the one-digit month with the title already filled.
  form->TitleEdt->SetTextW(u"");
  EXPECT_FALSE(form->Validate());
  form->TitleEdt->SetTextW(u"Book");
  form->DateEdt->SetTextW(u"2012-7");
  EXPECT_FALSE(form->Validate());
  form->DateEdt->SetTextW(u"2012-07");
  EXPECT_TRUE(form->Validate());
  // Validate() also writes: it puts the completed date back into the edit, and that is the text OK
  // copies further down.
  EXPECT_EQ(form->DateEdt->GetTextW(), u"2012-07-01");
  // The whole list is compared, not just its last text, which also proves that the successful
  // Validate() in between showed no message.
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kEbookNoTitle, kEbookBadDate}));
  // A cover file that is gone by now.
  dialog.CoverFile = "/nonexistent/cover.png";
  EXPECT_FALSE(form->Validate());
  EXPECT_EQ(boxes_.Texts.back(), "Cannot open file \"/nonexistent/cover.png\".");
  // The record is shared with the form, so the missing file has to leave it again before OK is
  // handled.
  dialog.CoverFile.clear();
  // OK copies the ten edits.
  form->PriceEdt->SetTextW(u"USD 2.99");
  // No modal loop runs here, so the test sets the result and calls the button handler itself.
  form->SetModalResult(mrOk);
  form->DlgButtonClick(form->DlgButtons()->Button(dbOK));
  EXPECT_EQ(dialog.Meta.Title, u"Book");
  EXPECT_EQ(dialog.Meta.Price, u"USD 2.99");
  // The user typed "2012-07"; the record receives the date as Validate() completed it.
  EXPECT_EQ(dialog.Meta.Date, u"2012-07-01");
  // The option boxes change the options at once.
  form->NotesChkBx->SetChecked(true);
  // No OK lies between the click and this check: the box writes straight into the options, unlike
  // the edits, which reach the record with OK.
  EXPECT_TRUE(Options().LoadSave.EbookNoteContNum);
  form->FontsCmbBx->SetItemIndex(2);
  form->FontsChange(form->FontsCmbBx);
  EXPECT_EQ(Options().LoadSave.EbookFntSave, 2);
  // With font choice 2 the button for the exceptions has to be visible.
  EXPECT_TRUE(form->ExceptionsBtn->Visible());
}

TEST_F(ExportDialogs, ChoosingACoverFileAddsItsEntryAndCancellingKeepsTheChoice) {
  TDoc doc(true);
  IFormatDialogs::TEbookDialog dialog = Book();
  std::string answer;
  TEbookHooks hooks;
  hooks.ChoosePicture = [&](std::string& file) {
    file = answer;
    return !answer.empty();
  };
  auto* form = Keep(new TEbookForm(nullptr, doc, dialog, hooks));
  form->CoverCmbBx->SetItemIndex(1);
  form->CoverChange(form->CoverCmbBx);
  EXPECT_EQ(dialog.CoverIndex, 1);
  form->CoverCmbBx->SetItemIndex(2);  // "Load from file..." cancelled
  form->CoverChange(form->CoverCmbBx);
  // Cancelling must not leave the combo box on the loading entry. It goes back to index 1, the
  // choice that dialog.CoverIndex still holds.
  EXPECT_EQ(form->CoverCmbBx->GetItemIndex(), 1);
  answer = "/pictures/cover.png";
  form->CoverCmbBx->SetItemIndex(2);
  form->CoverChange(form->CoverCmbBx);
  EXPECT_EQ(dialog.CoverFile, answer);
  // The file's entry goes in before the loading entry: three entries become four, the file takes
  // index 2 and is selected, and "Load from file..." moves from 2 to 3.
  ASSERT_EQ(form->CoverCmbBx->Items()->GetCount(), 4);
  EXPECT_EQ(form->CoverCmbBx->GetItemIndex(), 2);
  EXPECT_EQ(form->CoverCmbBx->Items()->Get(2), answer);
}

// "Load from file...": the program's current folder stays where it was, whatever folder the
// picture dialog made current, and the file's entry shows the picture itself.
TEST_F(ExportDialogs, ACoverFromAFileKeepsTheCurrentFolderAndShowsThePicture) {
  RegisterPictureFormats();
  TTestDir dir;
  // A plain red picture of 40 by 20 pixels, three bytes each: the loop appends 800 triples, 2400
  // bytes in all. One colour makes a single pixel enough to recognise it later.
  TRgbImage red{40, 20, {}};
  for (int32_t i = 0; i < 40 * 20; ++i) red.Rgb.insert(red.Rgb.end(), {255, 0, 0});
  const std::string file = dir.Path("cover.png");
  ASSERT_TRUE(WriteFileBytes(file, EncodePng(red)));
  TDoc doc(true);
  IFormatDialogs::TEbookDialog dialog = Book();
  TEbookHooks hooks;
  hooks.ChoosePicture = [&](std::string& chosen) {
    EXPECT_EQ(chdir(dir.Path().c_str()), 0);  // as a file dialog closed with OK does
    chosen = file;
    return true;
  };
  auto* form = Keep(new TEbookForm(nullptr, doc, dialog, hooks));
  // Must be read before CoverChange(), because the hook changes the process's current folder to
  // the test folder during that call.
  const std::string before = TestCurrentFolderNow();
  form->CoverCmbBx->SetItemIndex(2);
  form->CoverChange(form->CoverCmbBx);
  EXPECT_EQ(TestCurrentFolderNow(), before);
  ASSERT_EQ(dialog.CoverFile, file);
  ASSERT_EQ(form->CoverCmbBx->GetItemIndex(), 2);
  // The entry is judged by its painted pixels, so the form has to be shown and its messages
  // drained before the window is captured.
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->CoverCmbBx->Handle(), true, image));
  const TRgbImage shown = ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height);
  // The middle of the chosen entry (left of the drop-down button) is the picture's red.
  EXPECT_EQ(shown.At((shown.Width - 18) / 2, shown.Height / 2), 0x0000FFu);
  form->Hide();
}

TEST_F(ExportDialogs, MarginsMustBeNumbersOfAtLeastZeroAndFontExceptionsAreKept) {
  Options().LoadSave.EbookMargT = "1.5";
  auto* form = Keep(new TEbookPgMargForm(nullptr));
  // "-1" is a number below the allowed range and "abc" is no number at all; both get the same
  // message. The other three edits hold valid values, so the left margin alone causes the refusal.
  for (const char* bad : {"-1", "abc"}) {
    form->TopEdt->SetCaption("1");
    form->LeftEdt->SetCaption(bad);
    form->RightEdt->SetCaption("0");
    form->BottomEdt->SetCaption("2");
    EXPECT_FALSE(form->CanClose()) << bad;
    EXPECT_EQ(boxes_.Texts.back(), kInvalidNumber);
  }
  // The edit takes the decimal separator of the user's locale, while the option is stored with a
  // point. With a comma locale "0,5" is typed and "0.5" is kept. CanClose() does the storing as
  // well as the checking.
  form->LeftEdt->SetCaption(LocalizeDecimalSeparator("0.5"));  // as the user writes it
  form->UnitsCmbBx->SetItemIndex(2);
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(Options().LoadSave.EbookMargL, "0.5");
  EXPECT_EQ(Options().LoadSave.EbookMargUnit, 2);
  // The exceptions: the installed fonts and the stored ones that are not, the stored checked.
  Options().LoadSave.EbookFntEmbedEx = "Gone Sans||Arial";
  auto* fonts = Keep(new TEbookEmbedForm(nullptr, {"Times", "Arial"}));
  // The list is the union of both sources without duplicates: Arial is installed and stored but
  // appears once, so two installed and two stored names give three rows.
  ASSERT_EQ(fonts->FontsLstBx->Items()->GetCount(), 3);
  EXPECT_EQ(fonts->FontsLstBx->Items()->Get(0), "Arial");
  EXPECT_EQ(fonts->FontsLstBx->Items()->Get(1), "Gone Sans");
  // The checked names come back in list order joined by "||", not in the order they were stored,
  // which was "Gone Sans||Arial".
  EXPECT_EQ(fonts->CheckedFonts(), "Arial||Gone Sans");
}

TEST_F(ExportDialogs, TheWebPageDialogStoresItsControlsAndRefusesAMissingBackground) {
  TDoc doc(true);
  auto* form = Keep(new TSaveAsWebForm(nullptr, doc, "/pages/Report.htm", {}));
  EXPECT_EQ(form->FileNameEdt->GetCaption(), "/pages/Report.htm");
  // Without a background picture the edit shows a placeholder, and there is nothing for the Clear
  // button to remove.
  EXPECT_EQ(form->PictureEdt->GetCaption(), "(None)");
  EXPECT_FALSE(form->ClearBtn->Enabled());
  form->TitleEdt->SetTextW(u"Quarter");
  form->KeywordsEdt->SetCaption("plans");
  form->AuthorEdt->SetCaption("Ann");
  form->SepFldrChkBx->SetChecked(true);
  EXPECT_TRUE(Options().SaveAsWeb.SepFldr);  // at once
  // StoreControls() writes to two places: keywords and author go into the options and into the
  // document's properties, and the title into the properties. It returns false when the background
  // file can't be opened.
  EXPECT_TRUE(form->StoreControls());
  EXPECT_EQ(Options().SaveAsWeb.KWrds, "plans");
  EXPECT_EQ(Options().SaveAsWeb.Author, "Ann");
  EXPECT_EQ(doc.Properties.Title, u"Quarter");
  EXPECT_EQ(doc.Properties.Keywords, u"plans");
  EXPECT_EQ(doc.Properties.Author, "Ann");
  // The browser preview stores the controls first and gets the page's name.
  std::vector<std::string> previews;
  // The hook is set after the form was built, so the form has to look it up at the click.
  form->Hooks.Preview = [&](TDoc&, const std::string& file) { previews.push_back(file); };
  form->PreviewClick(form->PreviewBtn);
  EXPECT_EQ(previews, std::vector<std::string>{"/pages/Report.htm"});
  form->Picture = "/nonexistent/paper.png";
  EXPECT_FALSE(form->StoreControls());
  EXPECT_EQ(boxes_.Texts.back(), "Cannot open file \"/nonexistent/paper.png\".");
  form->PreviewClick(form->PreviewBtn);
  EXPECT_EQ(previews.size(), 1u);  // a missing background blocks the preview too
}

// The export dialogs as they look, at the design size of the dialog font.
TEST_F(ExportDialogs, DialogsMatchTheirGoldenImages) {
  // Keyboard cues are a setting shared beyond one form and change how controls are drawn. They are
  // turned off for a steady picture and put back at the end.
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  Options().SaveAsWeb.BkClr = 0x00FFFF;
  Options().SaveAsWeb.BkImg.clear();
  // The options have to be set before the forms are created below, so that the pictures don't
  // depend on what an earlier test or a default left there.
  Options().LoadSave.EbookMargT = Options().LoadSave.EbookMargL = "1";
  Options().LoadSave.EbookMargR = Options().LoadSave.EbookMargB = "2";
  TDoc doc(true);
  doc.Properties.Title = u"Quarterly report";
  IFormatDialogs::TEbookDialog dialog = Book();
  struct Shot {
    TForm* form;
    const char* name;
  };
  const Shot shots[] = {
      {new TSaveAsWebForm(nullptr, doc, "/pages/Report.htm", {}), "save-as-web-page"},
      {new TEbookForm(nullptr, doc, dialog, {}), "save-as-ebook"},
      {new TEbookPgMargForm(nullptr), "ebook-margins"},
      {new TEbookEmbedForm(nullptr, {"Arial", "Times New Roman"}), "ebook-font-exceptions"},
  };
  for (const Shot& shot : shots) {
    // Keep() takes over each form before it is shown. Each one is hidden again before the next
    // appears.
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

// Runs real conversions, so it installs the actual document formats and layouts for the length of
// a test and replaces just the password question with a counting stub.
class BatchConversionTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    previousIO_ = SetDocumentIO(&FormatsDocumentIO());
    previousDialogs_ = SetFormatDialogs(&passwords_);
    previousPar_ = SetParLayout(&LineLayout());
    previousDoc_ = SetDocLayout(&DocumentLayout());
    // A saving password left from an earlier run could keep the batch from asking, and the counts
    // of questions would be wrong.
    EncryptionManager().SetSavingPassword({});
  }
  // The conversion form is freed first, while the services are still installed. The previous
  // services then return in the reverse order of SetUp(), and the base fixture is torn down last.
  void TearDown() override {
    FreeBatchConversionForm();
    SetDocLayout(previousDoc_);
    SetParLayout(previousPar_);
    FreeBoxPools();
    SetFormatDialogs(previousDialogs_);
    SetDocumentIO(previousIO_);
    DialogFixture::TearDown();
  }
  // The password of encrypted copies: asked how often, answered with the text (empty: Cancel).
  class TPasswords : public IFormatDialogs {
   public:
    // Counts the question before looking at the answer, so a cancelled question counts too.
    // Returning false leaves password untouched.
    bool AskPasswordForSaving(TSecretBytes& password) override {
      ++Asked;
      if (Answer.empty()) return false;
      password = TSecretBytes::FromText(Answer);
      return true;
    }
    int Asked = 0;
    std::string Answer;
  } passwords_;
  // Sets folders and target format but ticks no source type, so CanClose() refuses until the test
  // ticks one. The two indexes differ: as a target 0 is RTF, 3 COD and 4 TXT; among the type boxes
  // 0 is RTF, 1 DOC and 5 TXT.
  TBatConvForm* Form(const std::string& source, const std::string& dest, int32_t format) {
    auto* form = Keep(new TBatConvForm(nullptr, {}));
    form->SourceEdt->SetCaption(source);
    form->DestEdt->SetCaption(dest);
    form->FormatCmbBx->SetItemIndex(format);
    return form;
  }
  TTestDir dir_;
  // What the setters returned in SetUp(), kept so that TearDown() can put it back.
  IDocumentIO* previousIO_ = nullptr;
  IFormatDialogs* previousDialogs_ = nullptr;
  IParLayout* previousPar_ = nullptr;
  IDocLayout* previousDoc_ = nullptr;
};

TEST_F(BatchConversionTest, FilesKeepTheirFoldersBelowTheDestination) {
  ForceFolders(dir_.Path("in/Letters/2020"));
  WriteFile(dir_.Path("in/Letters/2020/a.txt"), "first letter\n");
  WriteFile(dir_.Path("in/b.txt"), "second\n");
  WriteFile(dir_.Path("in/c.rtf"), "{\\rtf1\\ansi third\\par}");
  // With sub-folders included, the file deep in Letters/2020 comes before b.txt, and c.rtf is left
  // out by the pattern. The second call takes two patterns but stays in the top folder.
  EXPECT_EQ(ListBatchFiles(dir_.Path("in"), {"*.txt"}, true),
            (std::vector<std::string>{dir_.Path("in/Letters/2020/a.txt"), dir_.Path("in/b.txt")}));
  EXPECT_EQ(ListBatchFiles(dir_.Path("in"), {"*.txt", "*.rtf"}, false),
            (std::vector<std::string>{dir_.Path("in/b.txt"), dir_.Path("in/c.rtf")}));
  // The part of the path below the source folder is kept and the extension follows the format's
  // name in lower case: in/Letters/2020/a.doc becomes out/Letters/2020/a.rtf.
  EXPECT_EQ(BatchDestination(dir_.Path("in/Letters/2020/a.doc"), dir_.Path("in"), dir_.Path("out"), "RTF"),
            dir_.Path("out/Letters/2020/a.rtf"));
  // No type: the message, and the dialog stays.
  TBatConvForm* form = Form(dir_.Path("in"), dir_.Path("out"), 0);
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kBatchNoType});
  form->TypeChkBx[1]->SetChecked(true);  // DOC: there is none
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts.back(), kBatchNoFiles);
  form->TypeChkBx[1]->SetChecked(false);
  form->TypeChkBx[5]->SetChecked(true);
  form->SubFldrsChkBx->SetChecked(true);
  // CanClose() checks the choices and Convert() does the work, so the test calls them in this
  // order, as closing with OK would.
  ASSERT_TRUE(form->CanClose());
  EXPECT_TRUE(form->Convert());
  // The test never made "out" or the folders in it; Convert() has to create them.
  EXPECT_TRUE(FileExistsPlain(dir_.Path("out/Letters/2020/a.rtf")));
  EXPECT_TRUE(FileExistsPlain(dir_.Path("out/b.rtf")));
  EXPECT_EQ(Options().LoadSave.BatConv_DestFmt, "RTF");
  EXPECT_TRUE(Options().LoadSave.BatConv_InclSubFldrs);
  // A file is never its own destination.
  TBatConvForm* same = Form(dir_.Path("in"), dir_.Path("in"), 0);
  same->TypeChkBx[0]->SetChecked(true);
  ASSERT_TRUE(same->CanClose());
  // RTF to RTF in the same folder would make c.rtf its own target. That doesn't count as a
  // failure: Convert() still returns true and the file keeps its bytes.
  EXPECT_TRUE(same->Convert());
  EXPECT_EQ(ReadFile(dir_.Path("in/c.rtf")), "{\\rtf1\\ansi third\\par}");
}

// Converting to a format that loses formatting asks nothing: the batch runs through.
TEST_F(BatchConversionTest, LosingFormattingAsksNoQuestion) {
  class TBatchDispatcher : public IDocDispatcher {
   public:
    bool BatchConverting() const override { return Running; }
    bool Running = false;
  } dispatcher;
  // Installs the dispatcher for this test. It is declared after the dispatcher, so it is destroyed
  // first and the registration never outlives the object.
  TScopedDocDispatcher scoped(&dispatcher);
  ForceFolders(dir_.Path("in"));
  WriteFile(dir_.Path("in/a.rtf"), "{\\rtf1\\ansi plain {\\b bold}\\par}");
  WriteFile(dir_.Path("in/b.rtf"), "{\\rtf1\\ansi {\\i more}\\par}");
  TBatchHooks hooks;
  // Connects the form's running state to the flag that BatchConverting() reports, so other code
  // can tell during the run that no user should be asked.
  hooks.SetRunning = [&dispatcher](bool running) { dispatcher.Running = running; };
  auto* form = Keep(new TBatConvForm(nullptr, hooks));
  form->SourceEdt->SetCaption(dir_.Path("in"));
  form->DestEdt->SetCaption(dir_.Path("out"));
  form->FormatCmbBx->SetItemIndex(4);  // TXT
  form->TypeChkBx[0]->SetChecked(true);
  ASSERT_TRUE(form->CanClose());
  EXPECT_TRUE(form->Convert());
  EXPECT_TRUE(boxes_.Texts.empty());
  // The RTF groups and control words disappear and the text runs join: "plain {\b bold}" is
  // written as "plain bold".
  EXPECT_NE(ReadFile(dir_.Path("out/a.txt")).find("plain bold"), std::string::npos);
  EXPECT_NE(ReadFile(dir_.Path("out/b.txt")).find("more"), std::string::npos);
  // The form has to report the end of the run too, or later saves would still count as part of a
  // batch.
  EXPECT_FALSE(dispatcher.Running);
}

// The kept form shows the last choices; folders that are gone fall back.
TEST_F(BatchConversionTest, FoldersThatAreGoneFallBack) {
  ForceFolders(dir_.Path("in"));
  ForceFolders(dir_.Path("out"));
  TBatConvForm* form = Form(dir_.Path("in"), dir_.Path("out"), 2);
  // Folders that exist are left as they are, so this first call changes nothing.
  form->CheckFolders();
  EXPECT_EQ(form->SourceEdt->GetCaption(), dir_.Path("in"));
  EXPECT_EQ(form->FormatCmbBx->GetItemIndex(), 2);
  form->SourceEdt->SetCaption(dir_.Path("gone"));
  form->DestEdt->SetCaption(dir_.Path("gone too"));
  form->CheckFolders();
  // The two edits have different fallbacks: the source goes to the current folder, the destination
  // to the default folder for documents. The format isn't touched.
  EXPECT_EQ(form->SourceEdt->GetCaption(), CurrentFolder());
  EXPECT_EQ(form->DestEdt->GetCaption(), DefaultDocumentFolder(Options()));
  EXPECT_EQ(form->FormatCmbBx->GetItemIndex(), 2);
}

TEST_F(BatchConversionTest, EncryptedCopiesAskThePasswordOnceAndCancelStopsTheBatch) {
  ForceFolders(dir_.Path("in"));
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir_.Path(std::string("in/") + name), "text\n");
  TBatConvForm* form = Form(dir_.Path("in"), dir_.Path("out"), 3);  // COD
  form->TypeChkBx[5]->SetChecked(true);
  ASSERT_TRUE(form->CanClose());
  passwords_.Answer = "batch-password";
  EXPECT_TRUE(form->Convert());
  // Three files but one question: the first answer serves the whole batch.
  EXPECT_EQ(passwords_.Asked, 1);
  for (const char* name : {"a.cod", "b.cod", "c.cod"}) {
    const std::string bytes = ReadFile(dir_.Path(std::string("out/") + name));
    EXPECT_TRUE(HasCodSignature({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) << name;
  }
  // Cancelling the password converts nothing more.
  passwords_.Asked = 0;
  passwords_.Answer.clear();
  // A new destination folder, so that copies from the first run can't be mistaken for results of
  // this one. The password given earlier isn't reused: the new run asks again.
  TBatConvForm* again = Form(dir_.Path("in"), dir_.Path("out2"), 3);
  again->TypeChkBx[5]->SetChecked(true);
  ASSERT_TRUE(again->CanClose());
  EXPECT_FALSE(again->Convert());
  // One question for three files also shows that Cancel ends the batch instead of asking again for
  // b.txt and c.txt.
  EXPECT_EQ(passwords_.Asked, 1);
  EXPECT_FALSE(FileExistsPlain(dir_.Path("out2/a.cod")));
}

}  // namespace
}  // namespace qv::test
