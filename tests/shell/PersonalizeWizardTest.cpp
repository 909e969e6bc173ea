// Quick Personalization: the offered steps, the documents it makes, Cancel and Finish, the
// sample typing, the blinking, the closing texts, the form, its strips, and command 620.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "document/model/Document.h"
#include "formats/pictures/PNG.h"
#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Picture.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/window/DrawTestSupport.h"
#include "shell/CommandBarBand.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "shell/EditFileCommands.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/PersonalizeWizard.h"
#include "shell/ToolbarSettings.h"

namespace qv::test {
namespace {

// Runs the personalization wizard and its form against a faked surrounding program and checks what
// they leave in the options, toolbar records, documents and message boxes. Each test hands the
// hooks of the fixture's fake world to a wizard, directly or through the global hook pointer, then
// steps it and reads the world back. Time passes only when a test moves the fake clock and calls
// Tick. The options, the toolbar settings and the highlight bits are global, so the fixture saves
// or resets what the tests change there.
constexpr const char* kPzwCancelText = "Are you sure that you want to cancel the personalization of Quorvane?";
constexpr const char* kPzwFirstRunTail = " In this case, the default settings of Quorvane will be used.";

// Stand-ins of everything the wizard reaches: documents, commands, rulers, sounds, a clock.
class TWizardWorld {
 public:
  // Nearly all the lambdas hold a pointer to this world, so it must outlive the wizard and stay at
  // its address. The options are the exception: the style commands and DocBarShown use the global
  // ones.
  TPersonalizeHooks Hooks() {
    TPersonalizeHooks h;
    h.SchemeFile = [this] { return Scheme; };
    // An empty path tells the wizard that there is no Basic scheme.
    h.BasicScheme = [this] { return BasicExists ? std::string("/data/Basic.qvz") : std::string(); };
    h.KeystrokeHasSound = [this] { return !Scheme.empty(); };
    h.UseScheme = [this](const std::string& file) { Scheme = file; };
    // The scheme is copied when the hook is called, and the returned function puts that copy back,
    // whatever UseScheme has set in between.
    h.SaveSounds = [this] {
      const std::string saved = Scheme;
      return std::function<void()>([this, saved] { Scheme = saved; });
    };
    // The wizard's own documents count as open too: with 2 of the user's and 8 made, the answer is
    // 10.
    h.OpenDocumentCount = [this] { return UserDocuments + static_cast<int32_t>(Made.size()); };
    // The world owns the document and the wizard gets a bare pointer, valid until CloseDocument.
    // Created is not lowered by closing, so it still tells how many were made in all.
    h.NewDocument = [this] {
      Made.push_back(std::make_unique<TDoc>(true));
      ++Created;
      return Made.back().get();
    };
    // Erasing the entry destroys the document; a pointer that is not in the list changes nothing.
    h.CloseDocument = [this](TDoc* doc) {
      Made.erase(std::remove_if(Made.begin(), Made.end(), [doc](const auto& d) { return d.get() == doc; }), Made.end());
    };
    h.ActiveDocument = [] { return static_cast<TDoc*>(nullptr); };
    h.TypeCharacter = [this](TDoc& doc, char c) { Typed[&doc] += c; };
    h.UndoAll = [this](TDoc& doc) { Typed[&doc].clear(); };
    // The ruler commands toggle, as a menu item does, so running one for a ruler that is already
    // right would turn it wrong. The two style commands set a fixed value and can be repeated.
    h.Execute = [this](int32_t id) {
      Ran.push_back(id);
      if (id == cmd::HorizontalRuler) Horizontal = !Horizontal;
      if (id == cmd::VerticalRuler) Vertical = !Vertical;
      if (id == cmd::ToolBandsStyle) Options().View.ToolbarStyle = 0;
      if (id == cmd::ClassicToolbarsStyle) Options().View.ToolbarStyle = 1;
    };
    h.HorizontalRuler = [this] { return Horizontal; };
    h.VerticalRuler = [this] { return Vertical; };
    h.ApplyToolbarSettings = [this] { ++Applied; };
    h.ApplyColors = [] {};
    h.RefreshInterface = [] {};
    h.RepaintHighlighted = [this](uint32_t bits) { Repainted.push_back(bits); };
    h.DocBarShown = [] { return Options().View.DocBar; };
    h.NowMs = [this] { return Now; };
    // A constant answer keeps whatever the wizard draws by chance the same in each run.
    h.Random = [](int32_t) { return 0; };
    return h;
  }
  std::string Scheme;
  bool BasicExists = false;
  int32_t UserDocuments = 2;
  std::vector<std::unique_ptr<TDoc>> Made;
  int32_t Created = 0;
  // Keyed by address only; the key is never followed, so looking up a closed document's text is
  // harmless.
  std::map<const TDoc*, std::string> Typed;
  std::vector<int32_t> Ran;
  bool Horizontal = true, Vertical = true;
  int32_t Applied = 0;
  std::vector<uint32_t> Repainted;
  uint32_t Now = 5000;
};

class PersonalizeWizardTest : public MainWindowFixture {
 protected:
  // The toolbar manager may already exist. It is made here only if missing, and madeManager_
  // remembers that, so that TearDown frees just what this fixture made. The records can be copied
  // only once the manager is there.
  void SetUp() override {
    MainWindowFixture::SetUp();
    madeManager_ = ToolbarManager() == nullptr;
    if (madeManager_) CreateToolbarManager();
    bands_.Assign(ToolbarManager()->Settings(0));
    classic_.Assign(ToolbarManager()->Settings(1));
    scheme_ = OptionsHolder().Data().ColorScheme;
    Options().View.Toolbars = 1;
  }
  // The runner and the hooks go first, because they refer to locals of a test body that has
  // already ended. The toolbar records must be written back before the manager that holds them is
  // freed.
  void TearDown() override {
    SetPersonalizeRunner(nullptr);
    SetPersonalizeHooks(nullptr);
    PersonalizeHighlight() = 0;
    OptionsHolder().Data().ColorScheme = scheme_;
    ToolbarManager()->Settings(0).Assign(bands_);
    ToolbarManager()->Settings(1).Assign(classic_);
    if (madeManager_) FreeToolbarManager();
    MainWindowFixture::TearDown();
  }
  // Next until the step is current.
  static void GoTo(TPersonalizeWizard& wizard, int32_t step) {
    while (wizard.Step() != step && wizard.Result() == TPersonalizeWizard::prNone) wizard.Next();
  }
  TWizardWorld world_;
  TToolbarSettings bands_, classic_;
  std::string scheme_;
  bool madeManager_ = false;
};

TEST_F(PersonalizeWizardTest, TheSoundStepNeedsTheBasicSchemeAndNoOtherScheme) {
  // Without Basic there is no sound step whatever the scheme. With Basic it is offered when no
  // scheme is set or Basic itself is in use; Soft.qvz counts as the user's own choice and leaves 9
  // steps.
  struct TCase {
    bool Basic;
    const char* Scheme;
    size_t Steps;
  } cases[] = {
      {false, "", 9}, {true, "", 10}, {true, "/data/Basic.qvz", 10}, {true, "/data/Soft.qvz", 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Scheme);
    world_.BasicExists = c.Basic;
    world_.Scheme = c.Scheme;
    TPersonalizeWizard wizard(world_.Hooks(), false);
    EXPECT_EQ(wizard.Steps().size(), c.Steps);
    EXPECT_EQ(std::count(wizard.Steps().begin(), wizard.Steps().end(), kPersonalizeSoundStep), c.Steps == 10 ? 1 : 0);
  }
}

// Step 3 fills up to ten open documents (none when there are enough); step 8 types into one
// of its own even then. All of them close at the end.
TEST_F(PersonalizeWizardTest, DocumentsAreMadeUpToTenAndClosedAtTheEnd) {
  // The number made is 10 less the open ones, and not below zero: 2 open give 8, while 10 and 12
  // give none.
  struct TCase {
    int32_t Open;
    int32_t MadeAtStep3;
  } cases[] = {{12, 0}, {2, 8}, {10, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Open);
    // A fresh world sets Created back to 0, so each case counts only its own documents.
    world_ = TWizardWorld();
    world_.BasicExists = true;
    world_.UserDocuments = c.Open;
    TMessageRecorder boxes;
    TPersonalizeWizard wizard(world_.Hooks(), false);
    wizard.Start();
    GoTo(wizard, 3);
    EXPECT_EQ(world_.Created, c.MadeAtStep3);
    GoTo(wizard, kPersonalizeSoundStep);
    // The sound step needs one document of the wizard's own. With 12 open it makes the first, so 0
    // becomes 1; with 2 open one of the 8 already made serves, and the count stays 8.
    EXPECT_EQ(world_.Created, std::max(c.MadeAtStep3, 1));
    wizard.Finish();
    EXPECT_TRUE(world_.Made.empty());
  }
}

// Cancel gives back the style, the toolbar record, the colours, the rulers and every option;
// Finish keeps the choices. Both put the start's five values back.
TEST_F(PersonalizeWizardTest, CancelRestoresEverythingAndFinishKeepsTheChoices) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    world_ = TWizardWorld();
    Options().View.ToolbarStyle = 0;
    Options().View.DocBar = false;
    Options().LoadSave.AutoSave = 7;
    Options().Edit.PowerType = true;
    Options().NewDoc.ViewMode = 1;
    Options().NewDoc.Index = 4;
    Options().Spellcheck.Flags2 = kSpellAsYouType;
    OptionsHolder().Data().ColorScheme = "";
    // Copied before Start, which already changes options; a later copy would hold the suspended
    // values and not the user's.
    const TOptions before = Options();
    // Read while style 0 is active, so it is compared with Settings(0) after Cancel, whichever
    // style was chosen meanwhile.
    const uint32_t color = ToolbarManager()->ActiveSettings().BackgroundColor;
    TMessageRecorder boxes;
    // One answer for each of the two Cancel calls below: the first is refused, the second
    // confirmed.
    if (cancel) boxes.Answer(mrNo).Answer(mrYes);
    TPersonalizeWizard wizard(world_.Hooks(), false);
    wizard.Start();
    // Start switches off automatic saving, PowerType, the view mode and spelling as you type for
    // the time of the run. The fifth value, NewDoc.Index, is changed by hand further down.
    EXPECT_EQ(Options().LoadSave.AutoSave, 0);
    EXPECT_FALSE(Options().Edit.PowerType);
    EXPECT_EQ(Options().NewDoc.ViewMode, 0);
    EXPECT_EQ(Options().Spellcheck.Flags2 & kSpellAsYouType, 0);
    wizard.SetToolbarStyle(true);
    wizard.SetToolbarColor(3);
    EXPECT_EQ(ToolbarManager()->ActiveSettings().BackgroundColor, 0xA0FFFFu);
    wizard.SetButtonSize(2);
    wizard.SetDocBar(true);
    wizard.SetRulers(false);
    wizard.SetColorScheme(2);
    Options().NewDoc.Index = 9;  // documents made meanwhile
    EXPECT_EQ(Options().View.ToolbarStyle, 1);
    EXPECT_FALSE(world_.Horizontal || world_.Vertical);
    if (cancel) {
      EXPECT_FALSE(wizard.Cancel());  // No keeps it running
      EXPECT_EQ(wizard.Result(), TPersonalizeWizard::prNone);
      EXPECT_TRUE(wizard.Cancel());
      EXPECT_EQ(boxes.Calls[0].Text, kPzwCancelText);
      // Compares the whole options record, so it covers the choices made in the wizard as well as
      // the five values that Start set aside.
      EXPECT_EQ(Options(), before);
      EXPECT_EQ(ToolbarManager()->Settings(0).BackgroundColor, color);
      EXPECT_TRUE(world_.Horizontal && world_.Vertical);
      EXPECT_EQ(OptionsHolder().Data().ColorScheme, "");
    } else {
      wizard.Finish();
      EXPECT_EQ(Options().View.ToolbarStyle, 1);
      EXPECT_TRUE(Options().View.DocBar);
      EXPECT_FALSE(world_.Horizontal);
      EXPECT_NE(OptionsHolder().Data().ColorScheme, "");
      EXPECT_EQ(Options().LoadSave.AutoSave, 7);
      EXPECT_TRUE(Options().Edit.PowerType);
      EXPECT_EQ(Options().NewDoc.ViewMode, 1);
      // The 9 written during the run is dropped even on Finish, so the wizard's own documents use
      // up none of the user's numbering.
      EXPECT_EQ(Options().NewDoc.Index, 4);
      EXPECT_EQ(Options().Spellcheck.Flags2, kSpellAsYouType);
      EXPECT_TRUE(boxes.Calls.empty());  // not a first run: no closing text
    }
    // TearDown comes only after both rounds, so the records are put back here for the next round
    // to start from the same colours and sizes.
    ToolbarManager()->Settings(0).Assign(bands_);
    ToolbarManager()->Settings(1).Assign(classic_);
  }
}

// The sample text is typed one character at a time, undone after its 123rd character, and
// leaves nothing in its document when the step is left.
TEST_F(PersonalizeWizardTest, SampleTypingUndoesItselfAndLeavesNothingBehind) {
  EXPECT_EQ(std::string(kPersonalizeSampleText).size(), 123u);
  world_.BasicExists = true;
  // Ten open documents keep step 3 from making any, so the single one in Made is the sound step's.
  world_.UserDocuments = 10;
  TPersonalizeWizard wizard(world_.Hooks(), false);
  wizard.Start();
  GoTo(wizard, kPersonalizeSoundStep);
  ASSERT_EQ(world_.Made.size(), 1u);
  const TDoc* doc = world_.Made[0].get();
  for (int32_t i = 0; i < 123; ++i) {
    // A tick 100 ms after the last character types exactly one more, so 123 rounds give the whole
    // text.
    world_.Now += 100;
    wizard.Tick();
  }
  EXPECT_EQ(world_.Typed[doc], kPersonalizeSampleText);
  EXPECT_EQ(PersonalizeHighlight() & kHighlightSampleTyping, kHighlightSampleTyping);
  world_.Now += 50;  // too soon for the next one
  wizard.Tick();
  // At 50 ms the tick neither types nor undoes: the full text stays until the next character is
  // due.
  EXPECT_EQ(wizard.SampleCharacters(), 123);
  world_.Now += 100;
  wizard.Tick();
  // The undo and the first character of the new round happen in the same tick, so the text goes
  // from 123 characters to one and is not seen empty.
  EXPECT_EQ(world_.Typed[doc], "L");
  wizard.Back();
  EXPECT_EQ(world_.Typed[doc], "");
  EXPECT_EQ(PersonalizeHighlight(), 0u);
  wizard.Finish();
}

// The band blinks once a second on the toolbar steps while the toolbars show without
// auto-hiding; Next stops it.
TEST_F(PersonalizeWizardTest, TheBandBlinksOnceASecondWhileTheToolbarsShow) {
  TPersonalizeWizard wizard(world_.Hooks(), false);
  wizard.Start();
  // The edge of the interval: 999 ms after Start nothing happens, and the 1000th lights the band.
  // The next full second puts it out.
  world_.Now += 999;
  wizard.Tick();
  EXPECT_EQ(PersonalizeHighlight(), 0u);
  world_.Now += 1;
  wizard.Tick();
  EXPECT_EQ(PersonalizeHighlight(), kHighlightBand);
  world_.Now += 1000;
  wizard.Tick();
  EXPECT_EQ(PersonalizeHighlight(), 0u);
  // Lights the band once more, so that Next has something to switch off.
  world_.Now += 1000;
  wizard.Tick();
  wizard.Next();
  EXPECT_EQ(PersonalizeHighlight(), 0u);
  // Clearing the bit is not enough: the band must also be repainted, or it would stay lit on the
  // screen.
  EXPECT_EQ(world_.Repainted.back(), kHighlightBand);
  // With auto-hide on, even five seconds bring no blink.
  wizard.SetAutohide(true);
  world_.Now += 5000;
  wizard.Tick();
  EXPECT_EQ(PersonalizeHighlight(), 0u);
  wizard.Finish();
}

TEST_F(PersonalizeWizardTest, AFirstRunEndsWithItsInformationText) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    TMessageRecorder boxes;
    if (cancel) boxes.Answer(mrYes);
    boxes.Answer(mrOk);
    TPersonalizeWizard wizard(world_.Hooks(), true);
    wizard.Start();
    if (cancel)
      EXPECT_TRUE(wizard.Cancel());
    else
      wizard.Finish();
    // Cancel shows only its question and Finish shows nothing; the closing text waits for
    // ShowClosingText.
    EXPECT_EQ(boxes.Calls.size(), cancel ? 1u : 0u);  // not while the wizard's window stands
    wizard.ShowClosingText();
    ASSERT_EQ(boxes.Calls.size(), cancel ? 2u : 1u);
    const std::string& info = boxes.Calls.back().Text;
    // A find from position 0 that returns 0 means "starts with". Comparing it with cancel checks
    // both that the right text comes and that the other one does not.
    EXPECT_EQ(info.rfind("To open the \"Quick Personalization\" dialog again", 0) == 0, cancel);
    EXPECT_EQ(info.rfind("Quorvane Word Processor is ready to be used.\r\r", 0) == 0, !cancel);
    if (cancel) {
      EXPECT_EQ(boxes.Calls[0].Text, std::string(kPzwCancelText) + kPzwFirstRunTail);
    }
  }
}

// The form shows the state of each step and sends its clicks to the wizard; the last step's
// button reads Finish.
TEST_F(PersonalizeWizardTest, TheFormShowsEachStepAndItsClicksChangeTheState) {
  Options().View.ToolbarStyle = 0;
  TPersonalizeWizard wizard(world_.Hooks(), false);
  wizard.Start();
  TPersonalizeForm form(nullptr, wizard);
  EXPECT_TRUE(form.ToolBandBtn->Checked());
  EXPECT_FALSE(form.BackBtn->Visible());
  EXPECT_TRUE(form.InfoBtn->Visible());
  EXPECT_TRUE(form.Panels[0]->Visible());
  form.ClassicBtn->SetChecked(true);
  EXPECT_EQ(Options().View.ToolbarStyle, 1);
  form.NextBtn->Click();
  EXPECT_EQ(wizard.Step(), 1);
  EXPECT_TRUE(form.BackBtn->Visible());
  EXPECT_FALSE(form.InfoBtn->Visible());
  form.SizeBtns[2]->SetChecked(true);
  EXPECT_EQ(wizard.ActiveToolbar().ButtonSize, 2);
  // This moves the wizard behind the form's back, so ShowStep has to be called before the controls
  // match the step.
  GoTo(wizard, 6);
  world_.Vertical = false;
  form.ShowStep();
  // One ruler on and one off gives the third, grayed state.
  EXPECT_EQ(form.RulerBtn->State(), cbGrayed);
  form.RulerBtn->SetState(cbChecked);
  // Only the vertical ruler may be toggled here; running both commands would have switched the
  // horizontal one off.
  EXPECT_TRUE(world_.Horizontal && world_.Vertical);
  // Step numbers are fixed and are not places in the list: without a Basic scheme step 8 is left
  // out, and the last step is still 9.
  GoTo(wizard, 9);
  form.ShowStep();
  EXPECT_EQ(form.NextBtn->GetCaption(), "&Finish");
  form.BackupBtn1->SetChecked(true);
  EXPECT_TRUE(Options().LoadSave.CreateBackup);
  EXPECT_TRUE(form.BackupBtn2->Enabled());
  // The title bar's close asks like Cancel: No keeps the wizard.
  {
    TMessageRecorder boxes;
    boxes.Answer(mrNo);
    EXPECT_FALSE(form.CloseQuery());
    EXPECT_EQ(wizard.Result(), TPersonalizeWizard::prNone);
  }
  form.NextBtn->Click();
  EXPECT_EQ(wizard.Result(), TPersonalizeWizard::prFinished);
  EXPECT_EQ(form.ModalResult(), mrOk);
}

TEST_F(PersonalizeWizardTest, TheStrips) {
  win::test::TFakeTextScope fakeText;
  // The count is kept so that Truncate can take the PNG entry off again and leave the list of
  // formats as it was for other tests.
  const size_t formats = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  TBitmap left;
  left.ApplySize(120, 340);
  PaintPersonalizeLeftStrip(left, 3, 9);
  TBitmap top;
  top.ApplySize(460, 45);
  PaintPersonalizeTopStrip(top, TPersonalizeWizard::StepTitle(2));
  FileFormats().Truncate(formats);
  auto image = [](TBitmap& bitmap) {
    TRgbImage out{bitmap.WidthValue(), bitmap.HeightValue(), {}};
    for (int32_t y = 0; y < out.Height; ++y)
      for (int32_t x = 0; x < out.Width; ++x) {
        const TColorRef c = bitmap.Canvas().PixelAt(x, y);
        // The red part is in the lowest byte and blue in the third: 0xA0FFFF gives FF, FF, A0, a
        // light yellow.
        out.Rgb.insert(out.Rgb.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
      }
    return out;
  };
  ExpectMatchesGolden(image(left), "golden/shell/personalize-left-strip");
  ExpectMatchesGolden(image(top), "golden/shell/personalize-top-strip");
}

// Tools > Quick Personalization... (620) runs the wizard; Cancel answered Yes ends it without
// the first run's text.
TEST_F(PersonalizeWizardTest, TheMenuItemRunsTheWizard) {
  InstallEditFileCommands();
  // Only the address is handed over, so this local must live until the last wizard of the test has
  // ended.
  const TPersonalizeHooks hooks = world_.Hooks();
  SetPersonalizeHooks(&hooks);
  int32_t shown = 0;
  // Stands in for the modal loop: it gets the finished form, acts as the user and returns.
  SetPersonalizeRunner([&](TPersonalizeForm& form) {
    ++shown;
    form.CancelBtn->Click();
  });
  TMessageRecorder boxes;
  boxes.Answer(mrYes);
  Main().CreateMenus();
  TMenuItem* item = FindMenuItemByTag(Main().MainMenu(), cmd::QuickPersonalization);
  ASSERT_NE(item, nullptr);
  item->Click();
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, kPzwCancelText);
  // The first run's Yes: the same wizard, with the first run's texts.
  boxes.Answer(mrYes).Answer(mrOk);
  // The interface's own default is called here, without a dispatcher, and it already starts the
  // wizard.
  IMainWindowParts parts;
  parts.StartQuickPersonalization();
  EXPECT_EQ(shown, 2);
  // The recorder goes on counting: one question from the menu run, then the first run's question
  // and its information text.
  ASSERT_EQ(boxes.Calls.size(), 3u);
  EXPECT_EQ(boxes.Calls[1].Text, std::string(kPzwCancelText) + kPzwFirstRunTail);
  UninstallEditFileCommands();
}

// The first run's Yes goes through the installed window parts: the dispatcher's, with nothing
// installed below them, run the wizard.
TEST_F(PersonalizeWizardTest, TheDispatchersWindowPartsPassTheFirstRunToTheWizard) {
  const TPersonalizeHooks hooks = world_.Hooks();
  SetPersonalizeHooks(&hooks);
  int32_t shown = 0;
  SetPersonalizeRunner([&](TPersonalizeForm& form) {
    ++shown;
    form.Wizard.Finish();
  });
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  // Creating the dispatcher puts its window parts in place, so the call below goes through them
  // and not straight to the default.
  CreateDocDispatcher();
  MainWindowParts().StartQuickPersonalization();
  FreeDocDispatcher();
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text.rfind("Quorvane Word Processor is ready to be used.", 0), 0u);
}

// The program ending while the wizard is up (its modal loop ends without an answer): the run
// counts as cancelled, and no information box is shown into the ending program.
TEST_F(PersonalizeWizardTest, TheProgramEndingUnderTheWizardCancelsItWithoutAsking) {
  const TPersonalizeHooks hooks = world_.Hooks();
  SetPersonalizeHooks(&hooks);
  Options().View.DocBar = false;
  // The runner changes an option and returns with neither Cancel nor Finish called, so the wizard
  // is still without a result when the loop is over.
  SetPersonalizeRunner([&](TPersonalizeForm& form) {
    form.Wizard.SetDocBar(true);
    app_->SetTerminated(true);
  });
  TMessageRecorder boxes;
  // Run as a first run, which would otherwise end with an information box; so the empty list of
  // boxes covers both the question and the closing text.
  ShowQuickPersonalization(true);
  // Taken back before the checks, so that the fixture's TearDown does not run in a program marked
  // as ending.
  app_->SetTerminated(false);
  EXPECT_TRUE(boxes.Calls.empty());
  EXPECT_FALSE(Options().View.DocBar);
}

}  // namespace
}  // namespace qv::test
