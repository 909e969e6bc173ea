// The envelope windows on the headless window system: the "Envelopes" form driven through
// its controls reaches the settings and the dialog's model (sizes, limits, feed, the modes
// and the compact layout, the checks of the buttons), the "Print Envelopes" dialog hands its
// choice to the print run, and the form's golden image.
#include "printing/EnvelopeForm.h"

#include <gtest/gtest.h>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "foundation/Units.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "platform/print/Printer.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "printing/DocPrint.h"

namespace qv::test {
namespace {

class EnvelopeForm : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Form();
    Drain();
    saved_ = Options();
    TEnvelopeOptions& e = Options().Internal.Envelopes;
    // e refers to the live options, so the copy in saved_ is taken first. 9360 x 5220 twips is 6.5
    // x 3.625 inches at 1440 to the inch; positions are in hundredths of a percent, so 5000 is
    // 50%.
    e = TEnvelopeOptions{};
    e.Width = 9360;
    e.Height = 5220;
    e.DA_Left = 4000;
    e.DA_Top = 5000;
    e.RA_Left = 1000;
    e.RA_Top = 1000;
    e.FeedMethod = 5;
    e.FeedFace = true;
    Options().General.Measurements = muInches;
    dialogFontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    cues_ = win::KeyboardCuesShown();
    win::SetKeyboardCuesShown(false);
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    SetDialogFontHeight(dialogFontHeight_);
    Options() = saved_;
    AppFixture::TearDown();
  }
  TEnvelopeWindowHost host_{TEnvelopeWindowHooks{}};
  win::test::TFakeTextScope text_;

 private:
  TOptions saved_;
  int32_t dialogFontHeight_ = 0;
  bool cues_ = false;
};

TEST_F(EnvelopeForm, ControlsChangeTheSettings) {
  TEnvelopeDialog dialog(nullptr, host_);
  TEnvelopeForm form(nullptr, dialog);
  EXPECT_EQ(form.GetCaption(), "Envelopes");
  EXPECT_TRUE(form.AddresseeRadBtn1->Checked());
  EXPECT_FALSE(form.AddresseeRadBtn3->Enabled());
  ASSERT_EQ(form.SizeCmbBx->Items()->GetCount(), 22);
  EXPECT_NE(form.SizeCmbBx->Items()->Get(form.SizeCmbBx->GetItemIndex()).find("6 3/4"), std::string::npos);
  EXPECT_EQ(form.Edits[0]->GetCaption(), "6.5\"");
  EXPECT_EQ(form.Edits[3]->GetCaption(), "50%");
  // DA_Left is 4000, that is 40% of the width: 0.4 * 6.5 = 2.6 inches.
  EXPECT_EQ(form.PositionLbls[0]->GetCaption(), "of width (2.6\")");

  // A width of no listed envelope adds "custom"; choosing a listed size removes it.
  form.Edits[0]->SetCaption("7\"");
  // 7 inches * 1440 = 10080 twips; setting the caption alone carries the edit into the options.
  EXPECT_EQ(Options().Internal.Envelopes.Width, 10080);
  ASSERT_EQ(form.SizeCmbBx->Items()->GetCount(), 23);
  EXPECT_EQ(form.SizeCmbBx->Items()->Get(form.SizeCmbBx->GetItemIndex()), kCustomEnvelope);
  form.SizeCmbBx->SetItemIndex(0);
  // Check boxes, radio buttons and the size box are set from code and then reported by hand; the
  // control passed in tells the handler which setting to read.
  form.ControlChange(form.SizeCmbBx);
  EXPECT_EQ(form.SizeCmbBx->Items()->GetCount(), 22);
  EXPECT_NE(Options().Internal.Envelopes.Width, 10080);
  EXPECT_EQ(form.Edits[0]->GetCaption(), dialog.Edits[0]);

  // The delivery address stays 40 % or more from the top.
  form.Edits[3]->SetCaption("30%");
  // 30% would be 3000; the lower limit of 40% is stored instead.
  EXPECT_EQ(Options().Internal.Envelopes.DA_Top, 4000);

  // Feed method, face and the Omit box.
  form.FeedLstBxs[1]->Click();
  EXPECT_EQ(Options().Internal.Envelopes.FeedMethod, 1);
  // A press chooses the method, also on a box pressed before (its one item stays selected).
  auto press = [](TListBox* box) {
    // Mouse messages carry the point in one number, y in the high and x in the low 16 bits: here
    // (20, 20).
    const LPARAM at = (20 << 16) | 20;
    win::SendMessageA(box->Handle(), win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
    win::SendMessageA(box->Handle(), win::WM_LBUTTONUP, 0, at);
  };
  form.Show();
  Drain();
  for (int32_t method : {4, 2, 4}) {
    // The position of a list box in the array is the feed method it stands for, so the loop value
    // serves as both index and expected result.
    press(form.FeedLstBxs[size_t(method)]);
    EXPECT_EQ(Options().Internal.Envelopes.FeedMethod, method);
  }
  form.FeedLstBxs[1]->Click();
  form.FaceDnRadBtn->SetChecked(true);
  form.ControlChange(form.FaceDnRadBtn);
  EXPECT_FALSE(Options().Internal.Envelopes.FeedFace);
  form.OmitChkBx->SetChecked(true);
  form.ControlChange(form.OmitChkBx);
  EXPECT_TRUE(Options().Internal.Envelopes.OmitRetAddr);
  EXPECT_TRUE(form.RetAddrMemo->ReadOnly());

  // Several addressees: the list edit in place of the delivery box.
  form.AddresseeRadBtn2->SetChecked(true);
  form.ControlChange(form.AddresseeRadBtn2);
  EXPECT_EQ(dialog.Mode, emMultiple);
  EXPECT_TRUE(form.MailListEdt->Visible());
  EXPECT_FALSE(form.DelivAddrMemo->Visible());
  EXPECT_EQ(form.MailListEdt->GetCaption(), "0 address(es) selected");
}

TEST_F(EnvelopeForm, EnvelopesOfTheDocumentUseTheCompactLayout) {
  TEnvelopeDialog dialog(nullptr, host_);
  dialog.InDocumentEnabled = true;
  TEnvelopeForm form(nullptr, dialog);
  // Taken before the mode changes, as the compact layout resizes the window and the designed size
  // has to come back with the first mode.
  const int32_t width = form.GetClientWidth(), height = form.GetClientHeight();
  form.AddresseeRadBtn3->SetChecked(true);
  form.ControlChange(form.AddresseeRadBtn3);
  EXPECT_EQ(dialog.Mode, emInDocument);
  EXPECT_FALSE(form.OptionPanel->Visible());
  EXPECT_FALSE(form.AddToDocBtn->Visible());
  EXPECT_FALSE(form.RetAddrMemo->Visible());
  // A hidden panel keeps its coordinates, so OptionPanel still tells where FeedPanel has moved up
  // to.
  EXPECT_EQ(form.FeedPanel->Top(), form.OptionPanel->Top());
  EXPECT_EQ(form.PrintPanel->Left(), 15);
  EXPECT_EQ(form.PrintBtn->Left(), 50);
  // Top plus height is the lower edge: the button row ends level with the group box, and the
  // window then ends 15 to the right of that box.
  EXPECT_EQ(form.PrintBtn->Top() + form.PrintBtn->Height(), form.OptGrpBx->Top() + form.OptGrpBx->Height());
  EXPECT_EQ(form.CloseBtn->Left(), 50 + form.PrintBtn->Width() + 10);
  EXPECT_EQ(form.GetClientWidth(), form.OptGrpBx->Left() + form.OptGrpBx->Width() + 15);
  // Back to one addressee: the designed layout again.
  form.AddresseeRadBtn1->SetChecked(true);
  form.ControlChange(form.AddresseeRadBtn1);
  EXPECT_TRUE(form.OptionPanel->Visible());
  EXPECT_EQ(form.GetClientWidth(), width);
  EXPECT_EQ(form.GetClientHeight(), height);
}

TEST_F(EnvelopeForm, ButtonsCheckTheInputAndCloseKeepsTheReturnAddress) {
  TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  TEnvelopeDialog dialog(nullptr, host_);
  TEnvelopeForm form(nullptr, dialog);
  // Both texts are empty, and the message names the delivery address: it is checked before the
  // return address, which is asked for once the delivery is filled in. A refused press leaves the
  // modal result at mrNone.
  form.PrintBtn->Click();
  EXPECT_EQ(form.ModalResult(), mrNone);
  form.AddToDocBtn->Click();
  EXPECT_EQ(form.ModalResult(), mrNone);
  ASSERT_EQ(messages.Calls.size(), 2u);
  EXPECT_EQ(messages.Calls[0].Text, kSpecifyDelivery);
  form.DelivAddrMemo->SetCaption("Ann\r\nExton");
  form.PrintBtn->Click();
  ASSERT_EQ(messages.Calls.size(), 3u);
  EXPECT_EQ(messages.Calls[2].Text, kSpecifyReturn);
  form.RetAddrMemo->SetCaption("Me\r\nHere");
  form.CloseBtn->Click();
  EXPECT_EQ(form.ModalResult(), mrCancel);
  // Close stores the return address with "||" for a line break, while the delivery address stays
  // in the dialog and keeps its real line breaks.
  EXPECT_EQ(Options().Internal.Envelopes.RetAddr, "Me||Here");
  EXPECT_EQ(dialog.Delivery, "Ann\r\nExton");
}

TEST_F(EnvelopeForm, PrintDialogHandsCopiesAndCollationToTheRun) {
  TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  // The set-up of the last OK outlives the dialog, so it is forgotten before the test and again at
  // its end, where the PDF printer would otherwise be preselected for the next one.
  ForgetEnvelopePrintSetup();
  TEnvelopePrintDialog dialog;
  ASSERT_FALSE(dialog.PrinterNames.empty());
  TEnvelopePrintForm form(nullptr, dialog);
  EXPECT_EQ(form.GetCaption(), "Print Envelopes");
  EXPECT_EQ(form.CopiesEdt->GetCaption(), "1");
  EXPECT_EQ(form.PrinterCmbBx->Items()->GetCount(), int32_t(dialog.PrinterNames.size()));
  // Looked up by name, since the printers before it in the list depend on the machine.
  const int32_t pdf = form.PrinterCmbBx->Items()->IndexOf(print::kPdfPrinterName);
  ASSERT_GE(pdf, 0);
  form.PrinterCmbBx->SetItemIndex(pdf);
  form.PrinterCmbBxChange();
  EXPECT_EQ(dialog.PrinterNames[size_t(dialog.Selected)], print::kPdfPrinterName);

  form.CopiesEdt->SetCaption("0");
  form.OkBtnClick();
  EXPECT_EQ(form.ModalResult(), mrNone);
  EXPECT_EQ(messages.Calls.size(), 1u);

  // "Print to file" asks for the file; cancelled, the dialog stays open.
  form.CopiesEdt->SetCaption("2");
  form.CollateChkBx->SetChecked(false);
  form.PrintToFileChkBx->SetChecked(true);
  std::string answer;
  // answer is captured by reference, so filling it later changes the reply of the next press:
  // empty means cancelled, and the press leaves the form open.
  form.ChooseOutputFile = [&answer](std::string& file) {
    file = answer;
    return !answer.empty();
  };
  form.OkBtnClick();
  EXPECT_EQ(form.ModalResult(), mrNone);
  answer = "/tmp/envelopes.pdf";
  form.OkBtnClick();
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(dialog.Choice.Copies, 2);
  EXPECT_FALSE(dialog.Choice.Collate);
  EXPECT_EQ(dialog.Choice.OutputFile, "/tmp/envelopes.pdf");
  // The accepted OK leaves a device context in the print run for a job that does not follow here;
  // it is deleted while the run still holds the handle, before the reset.
  if (PrintRun().Dc) print::DeletePrinterDC(PrintRun().Dc);
  ResetPrintRun();
  ForgetEnvelopePrintSetup();
}

TEST_F(EnvelopeForm, WithoutInstalledWindowsTheCommandOpensNothing) {
  EXPECT_FALSE(ShowEnvelopesDialog());
  TBitmap strip;
  DrawEnvelopeFeedPictures(strip);
  EXPECT_EQ(strip.WidthValue(), kFeedPictureWidth * kFeedPictureCount);
  EXPECT_EQ(strip.HeightValue(), kFeedPictureHeight);
}

TEST_F(EnvelopeForm, TheFormAsItOpens) {
  // Set before the dialog is built so that the form opens with both address boxes filled; "||" is
  // the stored line break.
  Options().Internal.Envelopes.RetAddr = "Quill & Co.||3 Harbour Row";
  TEnvelopeDialog dialog(nullptr, host_);
  dialog.Delivery = "Ms. Ann Lee\r\n1 Oak Road\r\nExton";
  auto* form = new TEnvelopeForm(nullptr, dialog);
  controls_.push_back(form);
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/printing/envelopes");
}

}  // namespace
}  // namespace qv::test
