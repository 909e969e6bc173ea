// The message box behind the central routine, on the headless window system with the fake
// font (every character 6 pixels wide, lines 12 high): answers through real keys and clicks,
// what is stored for ticked optional messages, the layout arithmetic, the explanation, the
// sounds, the fallbacks to the plain box, the routine's hooks, a golden of a confirmation with
// its explanation open, and the screen and memory helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/editing/EditServices.h"
#include "document/model/FontManager.h"
#include "foundation/EventSounds.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Options.h"
#include "foundation/Registry.h"
#include "framework/AppTestSupport.h"
#include "framework/MessageDialog.h"
#include "framework/RichViewer.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Given to both font families below, so they pass as scalable TrueType faces wherever the flags
// are looked at.
constexpr uint8_t kBoxTestFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

// Takes the place of the sound player and keeps the event numbers in order, so tests can check
// which sound was asked for, and that a message answered unseen asks for none.
class TSoundLog : public IEventSounds {
 public:
  void Play(int32_t event) override { Events.push_back(event); }
  std::vector<int32_t> Events;
};

// Swaps the process-wide services the box depends on for predictable ones and puts the former ones
// back afterwards. The former values are kept in the fields below, so a service added to SetUp
// needs a field and a line in TearDown too.
class MessageDialogTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The fake font must be in place before a form is made, because text measured with another
    // font would give other sizes than the tests expect.
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    face.Advance = 6;
    face.Ascent = 9;
    face.Descent = 3;
    face.PatternedGlyphs = true;
    fonts_.System().DefaultSpec = face;
    fonts_.System().SetFamilies({{"Times New Roman", 0, kBoxTestFace}, {"Arial", 0, kBoxTestFace}});
    gdi::ResetSysColors();
    manager_ = std::make_unique<TFontManager>();
    previousManager_ = FontManager();
    // Installs a bare pointer while manager_ stays the owner, so the global has to be pointed
    // elsewhere before manager_ is reset.
    SetFontManager(manager_.get());
    SetScreen(1920, 1080);
    previousView_ = SetMessageBoxView(&MessageDialogView());
    previousSounds_ = SetEventSounds(&sounds_);
    // The hooks are copied before the real ones are installed; the other way round, TearDown would
    // restore the installed ones.
    savedHooks_ = MessageBoxHooks();
    InstallMessageBoxHooks();
    // Tests change the stored answers, which live in the process's options. A leftover answer
    // would make a later message answer itself without a box.
    savedAnswers_ = OptionsHolder().Data().OptionalMessages;
    savedSpell_ = Options().Spellcheck.Flags2;
    Options().Spellcheck.Flags2 = 0;
    Form();
    Drain();
  }
  void TearDown() override {
    // The routine falls back to a plain box when the dialog fails, and that could otherwise pass
    // unnoticed. A test that expects the fallback clears the list itself.
    EXPECT_TRUE(boxes_.Boxes.empty()) << "a plain box appeared: the dialog failed";
    Options().Spellcheck.Flags2 = savedSpell_;
    OptionsHolder().Data().OptionalMessages = savedAnswers_;
    MessageBoxHooks() = savedHooks_;
    SetEventSounds(previousSounds_);
    SetMessageBoxView(previousView_);
    SetScreen(1920, 1080);
    AppFixture::TearDown();
    // The font manager goes after the base fixture has been torn down, so it is still there while
    // the fixture disposes of its controls.
    SetFontManager(previousManager_);
    manager_.reset();
    gdi::SetTextRenderer(previousRenderer_);
  }

  static void SetScreen(int32_t width, int32_t height) {
    // The lambda holds its own copies of the sizes because it is called after this function has
    // returned. InitScreenSize then takes the new size over.
    SetScreenSizeSource([width, height] { return TSize{width, height}; });
    InitScreenSize();
  }

  // The box shown now (the active window's form).
  static TMessageDlgForm* Box() {
    // The cast gives null when no window is active or another kind of form is, which Then turns
    // into a test failure.
    return dynamic_cast<TMessageDlgForm*>(ControlFromWindow(win::GetActiveWindow()));
  }
  // A step the modal loop runs when it next waits, with the box that is up.
  void Then(std::function<void(TMessageDlgForm& box)> step) {
    // The step is queued before the box exists, since showing it blocks. It is copied into the
    // script, while whatever it refers to must live until the call that shows the box returns.
    backend_->Script([step] {
      TMessageDlgForm* box = Box();
      ASSERT_NE(box, nullptr);
      step(*box);
    });
  }
  void ClickOn(TControl* control) {
    // Aims at the control's middle in screen coordinates, so the click takes the way of a real one
    // through the window under that point.
    backend_->Click(control->ClientToScreen({control->Width() / 2, control->Height() / 2}));
  }
  void Tick(TMessageDlgForm& box) {
    ASSERT_NE(box.CheckBox(), nullptr);
    ClickOn(box.CheckBox());
  }

  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousManager_ = nullptr;
  IMessageBoxView* previousView_ = nullptr;
  IEventSounds* previousSounds_ = nullptr;
  TSoundLog sounds_;
  TMessageBoxHooks savedHooks_;
  std::vector<uint8_t> savedAnswers_;
  uint16_t savedSpell_ = 0;
  win::TMessageBoxRecorder boxes_;
};

// ---- Answers ----

TEST_F(MessageDialogTest, SwitchedOffMessageAnswersUnseenAndSilent) {
  // Stored answers have the high bit set; going by the cases below, 0x80 stands for Yes, 0x81 for
  // No and 0x82 for OK. Zero means that the user is still asked.
  SetOptionalMessageAnswer(0, 0x81);
  EXPECT_EQ(ShowOptionalMessage("Make a copy?", mkConfirmation, 0), mrNo);
  EXPECT_TRUE(sounds_.Events.empty());
}

TEST_F(MessageDialogTest, KeysAndClicksGiveTheButtonsAndTickedChoicesAreStored) {
  struct Case {
    const char* Name;
    uint8_t Number;  // optional message, or kNotOptional
    uint16_t Buttons;
    bool Tick;
    std::function<void(TMessageDlgForm&)> Press;
    int32_t Result;
    uint8_t Stored;
  };
  // Returns a step for the table instead of pressing at once, because the key must arrive while
  // the box is up.
  auto key = [this](uint8_t vk) {
    return [this, vk](TMessageDlgForm&) { backend_->PressKey(vk); };
  };
  auto click = [this](int bit) {
    return [this, bit](TMessageDlgForm& box) { ClickOn(box.ButtonOf(bit)); };
  };
  // A ticked choice is stored when a button was really chosen. Escape stores nothing even where it
  // gives the same result as No: the ticked click on No leaves 0x81, the ticked Escape 0. Cancel
  // is not stored either way.
  const Case cases[] = {
      {"Esc in Yes/No", kNotOptional, kButtonsYesNo, false, key(VK_ESCAPE), mrNo, 0},
      {"Esc in OK", kNotOptional, kButtonsOK, false, key(VK_ESCAPE), mrOk, 0},
      {"Enter takes Yes", kNotOptional, kButtonsYesNoCancel, false, key(VK_RETURN), mrYes, 0},
      {"close box in Yes/No", kNotOptional, kButtonsYesNo, false,
       [](TMessageDlgForm& box) {
         // Posted and not sent, so the box closes after this step has returned and not underneath
         // it.
         win::PostMessageA(box.Handle(), win::WM_CLOSE, 0, 0);
       },
       mrNo, 0},
      {"ticked Esc with Cancel", 6, kButtonsYesNoCancel, true, key(VK_ESCAPE), mrCancel, 0},
      {"ticked Cancel clicked", 6, kButtonsYesNoCancel, true, click(mbCancel), mrCancel, 0},
      {"ticked Esc on No", 0, kButtonsYesNo, true, key(VK_ESCAPE), mrNo, 0},
      {"ticked No clicked", 0, kButtonsYesNo, true, click(mbNo), mrNo, 0x81},
      {"ticked Enter on Yes", 0, kButtonsYesNo, true, key(VK_RETURN), mrYes, 0x80},
      {"unticked No", 0, kButtonsYesNo, false, click(mbNo), mrNo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // An answer left by an earlier row would let the next one return without a box, and its queued
    // step would then have nothing to run on.
    if (c.Number != kNotOptional) SetOptionalMessageAnswer(c.Number, 0);
    Then([&](TMessageDlgForm& box) {
      EXPECT_EQ(box.CheckBox() != nullptr, c.Number != kNotOptional);
      // The tick is queued ahead of the key or click, so the box is already ticked when the button
      // is handled.
      if (c.Tick) Tick(box);
      c.Press(box);
    });
    // Only the rows without a number pass on Buttons; for a numbered message the call is given the
    // number and not the buttons.
    const int32_t result = c.Number == kNotOptional
                               ? ShowMessageBox("Question?", mkConfirmation, c.Buttons)
                               : ShowOptionalMessage("Question?", mkConfirmation, c.Number);
    EXPECT_EQ(result, c.Result);
    if (c.Number != kNotOptional) {
      EXPECT_EQ(OptionalMessageAnswer(c.Number), c.Stored);
    }
  }
}

TEST_F(MessageDialogTest, SilencedOkOnlyMessageStoresOkAndTellsHowToReEnableOnce) {
  SetOptionalMessageAnswer(26, 0);
  std::string noteText;
  // Two steps are queued for a single call: the first answers the message, the second the note
  // that follows because the message has just been silenced.
  Then([&](TMessageDlgForm& box) {
    EXPECT_EQ(box.CheckBox()->GetCaption(), "Do not &show this message again");
    // Its caption's 30 characters of 6 and the box: past its usual 180.
    EXPECT_EQ(box.CheckBox()->Width(), 197);
    EXPECT_EQ(box.Viewer(), nullptr);  // no explanation for an OK-only box
    Tick(box);
    backend_->PressKey(VK_RETURN);  // Enter on OK is no Esc: the choice is recorded
  });
  Then([&](TMessageDlgForm& box) {
    noteText = box.TextLabel()->GetCaption();
    EXPECT_EQ(box.CheckBox(), nullptr);
    backend_->PressKey(VK_RETURN);
  });
  EXPECT_EQ(ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26), mrOk);
  EXPECT_EQ(OptionalMessageAnswer(26), 0x82);
  EXPECT_EQ(noteText, MessageDisplayText(kOptionalMessageDisabledText));
  // The log is emptied so that the second call is judged alone. No step is queued for it, so it
  // has to return from the stored answer.
  sounds_.Events.clear();
  EXPECT_EQ(ShowOptionalMessage(OptionalMessageText(26), mkInformation, 26), mrOk);
  EXPECT_TRUE(sounds_.Events.empty());
}

// ---- The box ----

TEST_F(MessageDialogTest, LayoutFollowsTheDialogUnitsOfTheFont) {
  // A = 6, H = 12: M 15, V 12, BW 83 (165 wide), BH 21, G 6; the icon is 32 square.
  struct Case {
    const char* Name;
    uint16_t Buttons;
    uint8_t Number;
    bool Wide;
    int32_t ClientWidth, ClientHeight;
    std::vector<int32_t> ButtonLefts;
    TRect CheckBox;
  };
  // With three buttons the width is 15 + 3 * 83 + 2 * 6 + 15 = 291, and with two wide ones 15 + 2
  // * 165 + 6 + 15 = 366. The height is 12 + 32 + 12 + 21 + 12 = 89, with the icon and not the
  // single line of text setting the upper part.
  const Case cases[] = {
      {"three buttons", kButtonsYesNoCancel, kNotOptional, false, 291, 89, {15, 104, 193}, {}},
      // The check box as wide as its caption needs beside the box (16 characters of 6 and
      // 17), past its usual 110.
      {"check box", kButtonsYesNo, 0, false, 345, 89, {150, 239}, {7, 60, 120, 77}},
      {"wide buttons", kButtonsYesNo, kNotOptional, true, 366, 89, {15, 186}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The switch is global, so it is turned off again as soon as the box has been built; the box
    // keeps the layout it was built with.
    SetWideMessageButtons(c.Wide);
    TMessageRequest request;
    request.Text = "Save changes?";
    request.Kind = mkConfirmation;
    request.Buttons = c.Buttons;
    request.OptionalIndex = c.Number;
    // The box is constructed but never run, so its layout can be read without a modal loop.
    TMessageDlgForm box(nullptr, request);
    SetWideMessageButtons(false);
    const TMessageDlgForm::TLayout& l = box.Layout();
    EXPECT_EQ(std::vector<int32_t>({l.A, l.H, l.M, l.V, l.BW, l.BH, l.G}),
              std::vector<int32_t>({6, 12, 15, 12, c.Wide ? 165 : 83, 21, 6}));
    // The text starts after margin, icon and another margin: 15 + 32 + 15 = 62. Its 13 characters
    // take 13 * 6 = 78 pixels, which ends at 140, and one line is 12 high.
    EXPECT_EQ(l.Text, (TRect{62, 12, 140, 24}));
    EXPECT_EQ(box.TextLabel()->GetBoundsRect(), l.Text);
    EXPECT_EQ(box.Icon()->GetBoundsRect(), (TRect{15, 12, 47, 44}));
    EXPECT_EQ(box.GetClientWidth(), c.ClientWidth);
    EXPECT_EQ(box.GetClientHeight(), c.ClientHeight);
    // Centred on the 1920 by 1080 screen: the middle is at 960 and 540, less half of the outer
    // size.
    EXPECT_EQ(box.Left(), 960 - box.Width() / 2);
    EXPECT_EQ(box.Top(), 540 - box.Height() / 2);
    std::vector<int32_t> lefts;
    for (TButton* b : box.Buttons()) {
      lefts.push_back(b->Left());
      // Buttons start below the icon: 12 + 32 + 12 = 56.
      EXPECT_EQ(b->Top(), 56);
      EXPECT_EQ(b->Height(), 21);
    }
    EXPECT_EQ(lefts, c.ButtonLefts);
    if (box.CheckBox()) {
      EXPECT_EQ(box.CheckBox()->GetBoundsRect(), c.CheckBox);
      EXPECT_EQ(box.CheckBox()->GetCaption(), "Do not a&sk again");
    }
  }
}

TEST_F(MessageDialogTest, TextWrapsAtMost450PixelsOrHalfTheScreen) {
  std::string text;
  // 300 characters of 6 pixels are 1800 in one line, more than any limit below, so each row has to
  // wrap.
  for (int i = 0; i < 60; ++i) text += "word ";
  const struct {
    int32_t Screen;
    int32_t Limit;
  } cases[] = {{1920, 450}, {900, 450}, {899, 449}, {800, 400}, {640, 320}};
  // The limit is the smaller of 450 and half the screen width. 900 is the last width that still
  // gives 450, and 899 gives 449 because the half is rounded down.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Screen);
    SetScreen(c.Screen, 700);
    TMessageRequest request;
    request.Text = text;
    request.Kind = mkWarning;
    TMessageDlgForm box(nullptr, request);
    EXPECT_LE(box.Layout().Text.Width(), c.Limit);
    // A word with its blank is 30 pixels wide, so a line that stayed 30 or more below the limit
    // would have had room for another one.
    EXPECT_GT(box.Layout().Text.Width(), c.Limit - 30);  // five-character words fill it
    EXPECT_GT(box.Layout().Text.Height(), 12);
  }
}

TEST_F(MessageDialogTest, CaptionsAmpersandsRolesAndOrder) {
  struct Case {
    uint16_t Buttons;
    uint8_t Default, Last;
    std::vector<int> Order;
    int DefaultBit, CancelBit;
  };
  // A set with neither Yes, OK nor Retry, for which no button becomes the default.
  const uint16_t noIgnore = MsgButtonBit(mbNo) | MsgButtonBit(mbIgnore);
  // Naming a default overrides the usual one, as in the second row, where No takes both roles.
  // Naming a last button moves it to the end, as with OK in the third. Retry follows Cancel
  // without being asked for, and a lone OK answers both Enter and Escape.
  const Case cases[] = {
      {kButtonsYesNoCancel, kNoButton, kNoButton, {mbYes, mbNo, mbCancel}, mbYes, mbCancel},
      {kButtonsYesNo, mbNo, kNoButton, {mbYes, mbNo}, mbNo, mbNo},
      {kButtonsOKCancel, kNoButton, mbOK, {mbCancel, mbOK}, mbOK, mbCancel},
      {kButtonsRetryCancel, kNoButton, kNoButton, {mbCancel, mbRetry}, mbRetry, mbCancel},
      {noIgnore, kNoButton, kNoButton, {mbNo, mbIgnore}, -1, mbNo},
      {kButtonsOK, kNoButton, kNoButton, {mbOK}, mbOK, mbOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Buttons);
    TMessageRequest request;
    request.Text = "Tom & Jerry";
    request.Kind = mkInformation;
    request.Buttons = c.Buttons;
    request.DefaultButton = c.Default;
    request.LastButton = c.Last;
    TMessageDlgForm box(nullptr, request);
    EXPECT_EQ(box.GetCaption(), "Information");
    EXPECT_EQ(box.TextLabel()->GetCaption(), "Tom && Jerry");  // the label shows one "&"
    std::vector<int> order;
    for (TButton* b : box.Buttons()) {
      // Tag holds the button's bit, so caption, result and both roles can be looked up from the
      // button itself.
      order.push_back(b->Tag);
      EXPECT_EQ(b->GetCaption(), MsgButtonCaption(b->Tag));
      EXPECT_EQ(b->ModalResult(), MsgButtonResult(b->Tag));
      EXPECT_EQ(b->Default(), b->Tag == c.DefaultBit);
      EXPECT_EQ(b->Cancel(), b->Tag == c.CancelBit);
    }
    EXPECT_EQ(order, c.Order);
    // The row without a default button uses -1, and there is then no button to look for as the
    // active control.
    if (c.DefaultBit >= 0) {
      EXPECT_EQ(box.ActiveControl(), box.ButtonOf(c.DefaultBit));
    }
  }
  // A caption of the caller, replaced button captions, and a kind without icon.
  SetMsgButtonCaption(mbYes, "&Start");
  TMessageRequest request;
  request.Text = "x";
  // A value outside the kinds used above, for which the box must simply leave the icon out.
  request.Kind = 7;
  request.Buttons = kButtonsYesNo;
  request.Caption = "Quorvane";
  TMessageDlgForm box(nullptr, request);
  // Reset before the checks on purpose: the box keeps the captions it was built with, while new
  // lookups give the standard ones again.
  ResetMessageCaptions();
  EXPECT_EQ(box.GetCaption(), "Quorvane");
  EXPECT_EQ(box.ButtonOf(mbYes)->GetCaption(), "&Start");
  EXPECT_EQ(box.Icon(), nullptr);
  EXPECT_STREQ(MsgButtonCaption(mbYes), "&Yes");
}

TEST_F(MessageDialogTest, TickingOpensTheExplanationBelowAndClearingClosesIt) {
  SetOptionalMessageAnswer(6, 0);
  Then([&](TMessageDlgForm& box) {
    TRichViewer* viewer = box.Viewer();
    ASSERT_NE(viewer, nullptr);
    // Measured before the tick, so the open and the closed again height can both be compared with
    // it.
    const int32_t closedHeight = box.GetClientHeight();
    // The viewer exists from the start, placed right below the visible client area and hidden.
    // Opening it is then a matter of making the box taller.
    EXPECT_EQ(viewer->Top(), closedHeight);
    EXPECT_FALSE(viewer->Visible());
    EXPECT_NE(viewer->Text().find("(^bYes^d or ^bNo^d)"), std::string::npos);
    EXPECT_NE(viewer->Text().find("before pressing ^bYes^d or ^bNo^d in this dialog"),
              std::string::npos);
    // The height follows the wrapped line count, so a longer explanation makes a taller viewer; 8
    // pixels are added around the text.
    EXPECT_EQ(viewer->Height(), viewer->LineCount() * viewer->LineHeight() + 8);
    EXPECT_EQ(viewer->Width(), box.GetClientWidth() - 15 - 4);
    EXPECT_EQ(viewer->Left(), 9);
    EXPECT_EQ(box.ViewerBevel()->GetBoundsRect(),
              (TRect{viewer->Left() - 2, viewer->Top() - 2, viewer->Left() + viewer->Width() + 2,
                     viewer->Top() + viewer->Height() + 2}));

    // Set in code and not by a click, so its effect can be checked on the next line, without
    // waiting for the loop.
    box.CheckBox()->SetChecked(true);
    EXPECT_TRUE(viewer->Visible());
    EXPECT_TRUE(box.ViewerBevel()->Visible());
    EXPECT_EQ(box.GetClientHeight(), closedHeight + viewer->Height() + 8);
    // Growing must not push the box below the work area, or the explanation could be out of sight.
    EXPECT_LE(box.Top() + box.Height(), GetMainMonitorWorkArea().Bottom);
    box.CheckBox()->SetChecked(false);
    EXPECT_FALSE(viewer->Visible());
    EXPECT_EQ(box.GetClientHeight(), closedHeight);
    backend_->PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(ShowOptionalMessage("Save?", mkConfirmation, 6), mrCancel);
}

TEST_F(MessageDialogTest, ExplanationNamesUpToFiveButtons) {
  EXPECT_EQ(JoinExplanationButtonNames({"Yes"}), "^bYes^d");
  EXPECT_EQ(JoinExplanationButtonNames({"Yes", "No"}), "^bYes^d or ^bNo^d");
  // Two names are joined by a plain "or"; from three on there are commas, one before the "or" as
  // well.
  EXPECT_EQ(JoinExplanationButtonNames({"Yes", "No", "Yes to All"}),
            "^bYes^d, ^bNo^d, or ^bYes to All^d");
  // Names past the fifth are dropped, so "f" is missing and the "or" stands before "e".
  EXPECT_EQ(JoinExplanationButtonNames({"a", "b", "c", "d", "e", "f"}),
            "^ba^d, ^bb^d, ^bc^d, ^bd^d, or ^be^d");
}

// ---- Around the box ----

TEST_F(MessageDialogTest, KindsPlayTheirSoundAndTheApplicationVisibilityComesBack) {
  // The last row is a kind without a sound, which must leave the log empty.
  const struct {
    uint8_t Kind;
    std::vector<int32_t> Sounds;
  } cases[] = {{mkWarning, {1000}}, {mkError, {1001}}, {mkInformation, {1002}},
               {mkConfirmation, {1003}}, {4, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    sounds_.Events.clear();
    Then([](TMessageDlgForm&) { win::PostMessageA(Box()->Handle(), win::WM_CLOSE, 0, 0); });
    ShowMessageBox("x", c.Kind, kButtonsOK);
    EXPECT_EQ(sounds_.Events, c.Sounds);
  }
  // The hidden window's flag follows a visible form: hide the main form, and it is off again
  // after a box.
  app_->MainForm()->Hide();
  app_->UpdateVisible();
  // The check after the box proves something only if the application counts as hidden before it,
  // so the test stops here otherwise.
  ASSERT_FALSE(app_->Visible());
  Then([&](TMessageDlgForm& box) {
    EXPECT_TRUE(app_->Visible());
    win::PostMessageA(box.Handle(), win::WM_CLOSE, 0, 0);
  });
  ShowInformation("x");
  EXPECT_FALSE(app_->Visible());
}

TEST_F(MessageDialogTest, TerminatedApplicationOrAFailingBoxGivesThePlainBox) {
  app_->Title = "Quorvane";
  // A terminated application gets no dialog of its own. The plain box has just an OK button, yet
  // the result is Cancel, so a caller asking to save takes no action.
  app_->SetTerminated(true);
  EXPECT_EQ(ShowMessageBox("Bye", mkWarning, kButtonsYesNoCancel), mrCancel);
  app_->SetTerminated(false);
  // Nothing ends the modal loop here: the failure becomes the plain box.
  EXPECT_EQ(ShowMessageBox("Stuck", mkError, kButtonsRetryCancel), mrCancel);
  // Both calls ended in the plain box. Their sounds were still played, as the log below shows, so
  // the fallback comes after the sound or does not suppress it.
  ASSERT_EQ(boxes_.Boxes.size(), 2u);
  EXPECT_EQ(boxes_.Boxes[0].Text, u"Bye");
  EXPECT_EQ(boxes_.Boxes[0].Caption, u"Quorvane");
  EXPECT_EQ(boxes_.Boxes[0].Type, win::MB_OK);
  EXPECT_EQ(boxes_.Boxes[1].Text, u"Stuck");
  EXPECT_EQ(sounds_.Events, (std::vector<int32_t>{1000, 1001}));
  // Emptied because TearDown takes a recorded plain box as a failure.
  boxes_.Boxes.clear();
}

// Records the flag changes alone; the other methods have empty answers because no document is
// checked here.
class TSpellFlagLog : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  void SetMessageBoxFlag(bool on) override { Flags.push_back(on); }
  std::vector<bool> Flags;
};

// Counts the requests to refresh the interface, and does nothing for the rest of what a main
// window would offer.
class TRefreshLog : public IEditShell {
 public:
  bool HoldsDocument(const TDoc&) const override { return false; }
  void MarkInterfaceForRefresh() override { ++Refreshes; }
  bool ShowingProgress() const override { return false; }
  void BeginProgress(const std::string&, int32_t) override {}
  void StepProgress() override {}
  void EndProgress(bool) override {}
  void ActivateAtIdle(TDoc*) override {}
  void InvalidateRulers(TDoc&) override {}
  void ClearStatusMessage() override {}
  int Refreshes = 0;
};

TEST_F(MessageDialogTest, HooksSetTheSpellcheckFlagWhileUpAndMarkTheInterface) {
  TSpellFlagLog spell;
  TRefreshLog shell;
  ISpellHooks* previousSpell = SetSpellHooks(&spell);
  IEditShell* previousShell = SetEditShell(&shell);
  SetOptionalMessageAnswer(0, 0x80);  // answered unseen: the hooks run all the same
  // With checking as you type on, the flag goes up before the message and down after it. With the
  // option off it is cleared both times, which gives the two further false entries below.
  Options().Spellcheck.Flags2 = kSpellAsYouType;
  ShowOptionalMessage("q", mkConfirmation, 0);
  EXPECT_EQ(spell.Flags, (std::vector<bool>{true, false}));
  Options().Spellcheck.Flags2 = 0;
  ShowOptionalMessage("q", mkConfirmation, 0);
  EXPECT_EQ(spell.Flags, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(shell.Refreshes, 2);
  // Without a shell the call must go through without one being used. The count was compared before
  // this, so it covers the first two calls.
  SetEditShell(nullptr);
  ShowOptionalMessage("q", mkConfirmation, 0);  // no main window: nothing to mark
  // Both logs are locals of this test, so the global pointers must be set back before they go out
  // of scope.
  SetSpellHooks(previousSpell);
  SetEditShell(previousShell);
}

TEST_F(MessageDialogTest, ConfirmationWithItsExplanationOpenMatchesTheGolden) {
  SetOptionalMessageAnswer(6, 0);
  Then([&](TMessageDlgForm& box) {
    Tick(box);
    // The picture is taken in a step of its own. The click from Tick has to be handled first, and
    // this inner step runs when the loop waits again, with the explanation open.
    backend_->Script([this] {
      TMessageDlgForm* shown = Box();
      ASSERT_NE(shown, nullptr);
      win::TWindowImage image;
      ASSERT_TRUE(win::CaptureWindow(shown->Handle(), false, image));
      ExpectMatchesGolden(
          ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
          "golden/message-box/confirmation-explained");
      // Closes the box; without it the modal loop would have nothing left that ends it.
      backend_->PressKey(VK_ESCAPE);
    });
  });
  EXPECT_EQ(ShowOptionalMessage(
                "Document \"Letter.rtf\" has been modified. Save changes?", mkConfirmation, 6),
            mrCancel);
}

// ---- Helpers ----

TEST(MessageHelpersTest, LongFillsAndMoves) {
  // Six words with five written: the last one stays 0 and shows that the counts are kept to.
  uint32_t words[6] = {};
  FillLongs(words, 4, 0x01020304u);
  FillMixed(words + 4, 1);
  EXPECT_EQ(std::vector<uint32_t>(words, words + 6),
            (std::vector<uint32_t>{0x01020304u, 0x01020304u, 0x01020304u, 0x01020304u,
                                   0x80000000u, 0}));
  // The source comes first in MoveLongs. Copying upwards from the front would smear the first
  // value into 1, 1, 1, 1, 1; the expected 1, 1, 2, 3, 4 needs the copy to treat the overlap
  // correctly.
  uint32_t seq[6] = {1, 2, 3, 4, 5, 6};
  MoveLongs(seq, seq + 1, 4);  // overlapping, forward
  EXPECT_EQ(std::vector<uint32_t>(seq, seq + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 6}));
  // The other direction: five values move down by one place, and the last 6 stays where it was, so
  // it appears twice.
  MoveLongs(seq + 1, seq, 5);  // overlapping, backward
  EXPECT_EQ(std::vector<uint32_t>(seq, seq + 6), (std::vector<uint32_t>{1, 2, 3, 4, 6, 6}));
  const int32_t memory = GetTotalPhysicalMemory();
  EXPECT_GT(memory, 0);
}

TEST(MessageHelpersTest, CopiesOfGlobalBlocks) {
  EXPECT_EQ(CopyGlobalMemory(win::HGLOBAL_NONE), win::HGLOBAL_NONE);
  // The block is movable, so its handle is no address and has to be locked before the bytes can be
  // reached.
  const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, 5);
  std::memcpy(win::GlobalLock(block), "abcde", 5);
  win::GlobalUnlock(block);
  const win::HGLOBAL copy = CopyGlobalMemory(block);
  ASSERT_NE(copy, win::HGLOBAL_NONE);
  EXPECT_NE(copy, block);
  EXPECT_EQ(win::GlobalSize(copy), 5u);
  EXPECT_EQ(std::memcmp(win::GlobalLock(copy), "abcde", 5), 0);
  // GlobalUnlock gives false when the lock count drops to zero, so the copy carried just the one
  // lock taken on the line above.
  EXPECT_FALSE(win::GlobalUnlock(copy));
  // GlobalFree gives the null handle on success and the handle itself on failure, which is how the
  // stale block is told apart further down.
  EXPECT_EQ(win::GlobalFree(copy), win::HGLOBAL_NONE);
  EXPECT_EQ(win::GlobalFree(block), win::HGLOBAL_NONE);
  // Freed handles are stale: refused, never followed.
  EXPECT_EQ(CopyGlobalMemory(block), win::HGLOBAL_NONE);
  EXPECT_EQ(win::GlobalLock(block), nullptr);
  EXPECT_EQ(win::GlobalSize(block), 0u);
  EXPECT_EQ(win::GlobalFree(block), block);
  // One byte over the limit must fail with the null handle and not with a smaller block.
  EXPECT_EQ(win::GlobalAlloc(win::GHND, win::kGlobalMemoryLimit + 1), win::HGLOBAL_NONE);
}

TEST(MessageHelpersTest, BeepsFollowTheSoundScheme) {
  // The registry is kept in a temporary directory, so the scheme entries written here do not reach
  // the real one. It is declared after the directory and is therefore gone before that is.
  TTestDir dir;
  TPrivateRegistry registry(dir.Path());
  win::TMessageBoxRecorder beeps;
  // Writes the default value of the event's .Current key, the one with an empty name, which is
  // where a sound scheme keeps the file to play.
  auto setSound = [](const char* name, const char* value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\AppEvents\\Schemes\\Apps\\.Default\\System\\") + name +
                            "\\.Current"));
    reg.WriteString("", value);
  };
  // Empties the log first and returns a copy, so each expectation sees the beeps of its own call.
  auto beepsOf = [&](uint32_t flag) {
    beeps.Beeps.clear();
    MessageBeepForIcon(flag);
    return beeps.Beeps;
  };
  using B = std::vector<win::UINT>;
  EXPECT_EQ(beepsOf(win::MB_ICONQUESTION), B{});  // no scheme: silence
  // The braces make a list with the single element 0, that is, one beep of type 0, and not an
  // empty vector.
  EXPECT_EQ(beepsOf(0), B{0});                      // in no entry: at once
  setSound("Exclamation", "chord.wav");
  // An entry that exists but names no file means silence, just as a missing one does.
  setSound("Hand", "");
  EXPECT_EQ(beepsOf(win::MB_ICONEXCLAMATION), B{win::MB_ICONEXCLAMATION});
  EXPECT_EQ(beepsOf(win::MB_ICONHAND), B{});
  EXPECT_EQ(beepsOf(win::MB_ICONQUESTION), B{win::MB_ICONEXCLAMATION});  // the fallback
  // Once the question has a sound of its own, that one is used and the fallback to the exclamation
  // stops.
  setSound("Question", "ding.wav");
  EXPECT_EQ(beepsOf(win::MB_ICONQUESTION), B{win::MB_ICONQUESTION});
}

TEST(MessageHelpersTest, ScreenHelpersOfTheOneMonitor) {
  // These tests do not use the fixture, so the window system has to be installed here before a
  // monitor can be asked for.
  win::InstallHeadlessBackend();
  const TRect work = GetMainMonitorWorkArea();
  EXPECT_EQ(work, (TRect{0, 0, 1920, 1080}));
  int32_t left = 0, top = 0, width = 1920, height = 1080;
  // A window covering the whole screen is the case in which an automatically hidden taskbar would
  // matter. There is none here, so the four values must come back unchanged.
  AvoidAutoHideTaskbar(left, top, width, height);
  EXPECT_EQ(std::vector<int32_t>({left, top, width, height}),
            std::vector<int32_t>({0, 0, 1920, 1080}));
  EXPECT_EQ(GetThemedPaddedBorder(), 0);
}

}  // namespace
}  // namespace qv::test
