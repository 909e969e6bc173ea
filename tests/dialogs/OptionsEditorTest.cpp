// The Options editor: the record shown and read back page by page, the two bytes of the View
// page, the safeguard interval, the spelling flags and word completion, colour schemes (saving,
// deleting, preview and its roll-back), the companions, the settings file, the pages it opens
// on and the six pages as they look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <cstdlib>
#include <functional>
#include <optional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "dialogs/EditColPal.h"
#include "dialogs/OptionsCompanions.h"
#include "dialogs/OptionsEditor.h"
#include "dialogs/StrLstEdit.h"
#include "document/model/FontManager.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/SpellcheckerChanges.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// The program's folders in a test folder for the life of the object.
class TOeProgramFolders {
 public:
  // QV_HOME is saved first, then pointed into the test folder, and the folders are initialised
  // last, from a program path in the new bin folder. The destructor keeps the same order: variable
  // first, folders second.
  TOeProgramFolders() {
    const char* home = std::getenv("QV_HOME");
    // The text is copied into a string before setenv runs, because the pointer from getenv may no
    // longer be valid once the variable is changed.
    saved_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
  }
  // The body runs before the members are destroyed, so the variable and the program folders are
  // switched back while the test folder still exists.
  ~TOeProgramFolders() {
    if (saved_)
      setenv("QV_HOME", saved_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }
  // Not copyable: a second object would put the environment back a second time, possibly in the
  // middle of another test.
  TOeProgramFolders(const TOeProgramFolders&) = delete;
  TOeProgramFolders& operator=(const TOeProgramFolders&) = delete;

 private:
  TTestDir dir_;
  // Empty when QV_HOME was not set at all, so that the destructor removes the variable instead of
  // leaving it set to an empty text.
  std::optional<std::string> saved_;
};

// Saves the global editor state it replaces, starts each test from default options and puts the
// saved state back afterwards. The program callbacks and the command hook are replaced by
// recorders, so a test can check what the editor asked of the program. Tests that need no modal
// loop create a form with Editor() and read its Record; those about OK, Cancel or roll-back go
// through Run().
class OptionsEditorTest : public DialogFixture {
 protected:
  // The order matters: the base fixture first, then the test folders, then the saving of the
  // global values, and only after that their replacement. Anything saved later would be the test's
  // own value and TearDown would restore that.
  void SetUp() override {
    DialogFixture::SetUp();
    folders_.emplace();
    TOptionsHolderData& data = OptionsHolder().Data();
    scheme_ = data.ColorScheme;
    userSchemes_ = data.UserSchemes;
    sizes_ = data.FontSizes;
    messages_ = data.OptionalMessages;
    program_ = OptionsHolder().Program();
    lastPage_ = OptionsEditorLastPage();
    lastItem_ = OptionsEditorLastItem();
    // The options as a first run loads them.
    TOptions defaults;
    // A separate holder bound to the local record fills it from a storage without entries, so each
    // option gets the value used when its entry is missing. The record is copied to the global
    // options only after loading.
    TOptionsHolder loader(defaults);
    TSettingsStorage empty;
    loader.LoadAllFrom(empty);
    Options() = defaults;
    // With no colours the Standard scheme is selected, and with no user schemes the scheme list
    // holds just the built-in ones. Tests that count schemes rely on this.
    data.ColorScheme.clear();
    data.UserSchemes.clear();
    TOptionsProgram& program = OptionsHolder().Program();
    // Replaced as a whole before the recorders are installed, so that no callback of the saved
    // program remains active during a test.
    program = TOptionsProgram();
    // The recorders capture the fixture, so they must not outlive it; TearDown puts the saved
    // program back for that reason too.
    program.LoadColorPalette = [this](const std::string& scheme) { Loaded.push_back(scheme); };
    program.RefreshCommandBar = [this] { ++CommandBarRefreshes; };
    program.RefreshInterface = [this] { ++InterfaceRefreshes; };
    program.AcceptDroppedFiles = [this](bool accept) { AcceptsDrops = accept ? 1 : 0; };
    OptionsEditorHooks() = TOptionsEditorHooks();
    // Commands are noted and not carried out; a test that expects an exit or a full-screen switch
    // looks at the numbers in Commands.
    OptionsEditorHooks().ExecuteCommand = [this](int32_t command) { Commands.push_back(command); };
  }
  // The hooks go first because they may refer to variables of the finished test. The test folders
  // are dropped before the base fixture is torn down, the reverse of SetUp.
  void TearDown() override {
    OptionsEditorHooks() = TOptionsEditorHooks();
    TOptionsHolderData& data = OptionsHolder().Data();
    data.ColorScheme = scheme_;
    data.UserSchemes = userSchemes_;
    data.FontSizes = sizes_;
    data.OptionalMessages = messages_;
    OptionsHolder().Program() = program_;
    OptionsEditorLastPage() = lastPage_;
    OptionsEditorLastItem() = lastItem_;
    folders_.reset();
    DialogFixture::TearDown();
  }
  // The form takes its Record from the global options when it is constructed. A test therefore
  // sets Options() first and calls this again to see another stored value.
  TOptionsEditorForm* Editor() { return Keep(new TOptionsEditorForm(nullptr, Options())); }
  // The script works the open dialog and closes it. It runs from a wait of the modal loop:
  // a wait while the dialog is being shown only schedules it.
  void ScriptEditor(std::function<void(TOptionsEditorForm&)> script) {
    backend_->Script([this, script] {
      backend_->Script([script] {
        // The form is looked up when the script runs, since EditOptions creates it itself and
        // gives the test no pointer. A failed assertion here leaves just the script, not the test.
        TOptionsEditorForm* form = RunningOptionsEditor();
        ASSERT_NE(form, nullptr);
        script(*form);
      });
    });
  }
  // Runs the editor on a page under a script.
  bool Run(int32_t page, std::function<void(TOptionsEditorForm&)> script) {
    // The script has to be queued before the call, because EditOptions does not return until the
    // dialog is closed. The result is true for OK and false for Cancel.
    ScriptEditor(std::move(script));
    return EditOptions(page);
  }
  // A button of the row clicked; the modal loop's wait is woken to see the result.
  static void Press(TOptionsEditorForm& form, uint8_t kind) {
    form.DlgButtons()->Button(kind)->Click();
    win::PostMessageA(form.Handle(), win::WM_NULL, 0, 0);
  }
  // Goes through SetChecked, which runs the form's change handling as a click does, so the Record
  // is up to date on return.
  static void Toggle(TCheckBox* box) { box->SetChecked(!box->Checked()); }

  // The scheme texts given to LoadColorPalette, in call order, so the last entry is the scheme the
  // program was left with.
  std::vector<std::string> Loaded;
  std::vector<int32_t> Commands;
  // AcceptsDrops starts at -1 to tell "not called" from a call with false, which stores 0.
  int CommandBarRefreshes = 0, InterfaceRefreshes = 0, AcceptsDrops = -1;

 private:
  std::string scheme_;
  std::vector<TNamedColorScheme> userSchemes_;
  std::vector<int32_t> sizes_;
  std::vector<uint8_t> messages_;
  TOptionsProgram program_;
  int32_t lastPage_ = 0, lastItem_ = 0;
  // Optional so that SetUp and TearDown decide when the folders are switched, inside the life of
  // the base fixture's own set-up.
  std::optional<TOeProgramFolders> folders_;
};

// Every check box shows its option and a click changes exactly that option in the copy.
TEST_F(OptionsEditorTest, EveryBoxShowsItsOptionAndAClickChangesOnlyThatOption) {
  TOptionsEditorForm* f = Editor();
  // Value reads the option through a function because the options lie in different parts of the
  // record and not all are plain booleans: HLinkULine, for one, is compared with 0. Default is
  // what SetUp loads from the empty storage.
  struct TCase {
    TCheckBox* Box;
    std::function<bool(const TOptions&)> Value;
    bool Default;
  } cases[] = {
      {f->NewDocChkBx, [](const TOptions& o) { return o.General.NewDocAtStartUp; }, true},
      {f->TemplWndChkBx, [](const TOptions& o) { return o.General.AlwaysShowTemplWnd; }, false},
      {f->FullPathsChkBx, [](const TOptions& o) { return o.General.FullPaths; }, false},
      {f->UpdFldsChkBx, [](const TOptions& o) { return o.General.UpdFlds; }, true},
      {f->FavFontsChkBx, [](const TOptions& o) { return o.General.FavFonts; }, false},
      {f->PicPlchldChkBx, [](const TOptions& o) { return o.View.PicPlchld; }, false},
      {f->CenteredDraftChkBx, [](const TOptions& o) { return o.View.CenteredDraft; }, true},
      {f->HideDocBarChkBx, [](const TOptions& o) { return o.View.DocBarHideForOneDoc; }, true},
      {f->SelWholeWordsChkBx, [](const TOptions& o) { return o.Edit.SelWholeWords; }, true},
      {f->AnticipatoryChkBx, [](const TOptions& o) { return o.Edit.DiscrVerScroll; }, false},
      {f->FmtWithoutSelChkBx, [](const TOptions& o) { return o.Edit.FmtWithoutSel; }, true},
      {f->UrlsAsWordsChkBx, [](const TOptions& o) { return o.Edit.TreatURLsAsWords; }, true},
      {f->TabLstLvlChkBx, [](const TOptions& o) { return o.Edit.TabLstLvl; }, true},
      {f->CtrlClickChkBx, [](const TOptions& o) { return o.Edit.CtrlClkToFollowHLink; }, true},
      {f->DragDropChkBx, [](const TOptions& o) { return o.Edit.DragDrop; }, true},
      {f->GroupUndoChkBx, [](const TOptions& o) { return o.Edit.GroupUndo; }, true},
      {f->UndoAfterSaveChkBx, [](const TOptions& o) { return o.Edit.UndoAfterSave; }, true},
      {f->FindWordChkBx, [](const TOptions& o) { return o.Edit.FindWordAtCursor; }, true},
      {f->SmartCutChkBx, [](const TOptions& o) { return o.Edit.SmartCutPaste; }, true},
      {f->ClipHistChkBx, [](const TOptions& o) { return o.Edit.ClprdHstr; }, false},
      {f->HLinkULineChkBx, [](const TOptions& o) { return o.Edit.HLinkULine != 0; }, true},
      {f->SuperCmpctChkBx, [](const TOptions& o) { return o.LoadSave.SuperCmpctSave; }, true},
      {f->FileNameFromDocChkBx, [](const TOptions& o) { return o.LoadSave.GetFileNameFromDoc; }, true},
      {f->OfferPropChkBx, [](const TOptions& o) { return o.LoadSave.OfferDocProp; }, false},
      {f->SaveCaretChkBx, [](const TOptions& o) { return o.LoadSave.SaveCaretPos; }, false},
      {f->UseDocFolderChkBx, [](const TOptions& o) { return o.LoadSave.UseDocFolder; }, true},
      {f->HLinksInPlaceChkBx, [](const TOptions& o) { return o.LoadSave.OpenHLinksInPlace; }, false},
      {f->DownloadImgsChkBx, [](const TOptions& o) { return o.LoadSave.DnldImgsFromWeb; }, true},
      {f->SmartColorsChkBx, [](const TOptions& o) { return o.Colors.SmrtClrs; }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Box->GetCaption());
    EXPECT_EQ(c.Box->Checked(), c.Default);
    // A copy, not a reference: the form's Record changes with the toggles below and would
    // otherwise be compared with itself.
    const TOptions before = f->Record;
    Toggle(c.Box);
    EXPECT_EQ(c.Value(f->Record), !c.Default);
    // The second toggle must bring back the option and, by the comparison after it, the whole
    // record. A box that left another option changed would fail there.
    Toggle(c.Box);
    EXPECT_EQ(c.Value(f->Record), c.Default);
    EXPECT_EQ(f->Record, before);
  }
  EXPECT_EQ(Options(), f->Record);  // the global record is untouched
  // The lists and the edits.
  EXPECT_EQ(f->HistEdt->GetCaption(), "10");
  // Setting the index from code is followed by an explicit ControlChange, while the edits further
  // down reach the record through SetCaption alone.
  EXPECT_EQ(f->FldShadingCmbBx->GetItemIndex(), 2);
  f->FldShadingCmbBx->SetItemIndex(0);
  f->ControlChange(f->FldShadingCmbBx);
  EXPECT_EQ(f->Record.View.FldShading, 0);
  f->UsrNameEdt->SetCaption("Mira Tal");
  EXPECT_EQ(f->Record.General.UsrName, "Mira Tal");
  // The hyperlink colour: a palette colour, or "Auto".
  EXPECT_EQ(f->HLinkColorCmbBx->Color(), 0xFF0000u);
  // The first value is an ordinary colour, the second the one for "Auto". The cast keeps the
  // comparison unsigned, as 0xFF000000 is larger than a signed 32-bit number can hold.
  for (const uint32_t color : {0x00FF00u, 0xFF000000u}) {
    f->HLinkColorCmbBx->Pal().CurrentColor = color;
    f->ControlChange(f->HLinkColorCmbBx);
    EXPECT_EQ(static_cast<uint32_t>(f->Record.Edit.HLinkColor), color);
  }
  // A valid number goes into the record at once. After "31" the edit and the record differ: the
  // text stays wrong, the record keeps the last good 25, and ValidateAll reports the edit.
  f->HistEdt->SetCaption("25");
  EXPECT_EQ(f->Record.General.DocsToKeep, 25);
  f->HistEdt->SetCaption("31");  // above the maximum: kept out of the copy, OK refused
  EXPECT_EQ(f->Record.General.DocsToKeep, 25);
  EXPECT_FALSE(f->DlgFormManager.ValidateAll());
}

// The seven symbol boxes are bits 0-6 of a byte whose bit 7 is always set; the eight
// full-screen boxes clear the bits of theirs.
TEST_F(OptionsEditorTest, SpecialSymbolAndFullScreenBytes) {
  // Box i stands for bit i, and any change sets bit 7. Switching box 2 off in 255 gives 255 - 4 =
  // 0xFB; switching box 1 on in 0x05 gives 0x05 + 0x02 + 0x80 = 0x87; switching box 6 on in 0x3F
  // gives 0x3F + 0x40 + 0x80 = 255.
  struct TCase {
    const char* Step;
    uint8_t Stored;
    std::function<void(TOptionsEditorForm&)> Act;
    uint8_t Symbols;
    // The All box after the step. It follows the seven boxes, so it becomes checked when the last
    // missing one is switched on and unchecked as soon as one goes off.
    bool All;
  } cases[] = {
      {"unchecking All", 255, [](TOptionsEditorForm& f) { f.AllSymbChkBx->SetChecked(false); }, 128, false},
      {"checking All", 0x85, [](TOptionsEditorForm& f) { f.AllSymbChkBx->SetChecked(true); }, 255, true},
      {"one box off", 255, [](TOptionsEditorForm& f) { f.SymbChkBx[2]->SetChecked(false); }, 0xFB, false},
      {"bit 7 set again", 0x05, [](TOptionsEditorForm& f) { f.SymbChkBx[1]->SetChecked(true); }, 0x87, false},
      {"last box on", 0x3F, [](TOptionsEditorForm& f) { f.SymbChkBx[6]->SetChecked(true); }, 255, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    // Written before the form is created, because the boxes are set from the record copied at
    // construction.
    Options().View.SpecSymbTypesEx = c.Stored;
    TOptionsEditorForm* f = Editor();
    // For a stored 0x05 this expects boxes 0 and 2 checked and the rest unchecked; bit 7 has no
    // box and is left out by the size of the array.
    for (size_t i = 0; i < f->SymbChkBx.size(); ++i) EXPECT_EQ(f->SymbChkBx[i]->Checked(), ((c.Stored >> i) & 1) != 0);
    c.Act(*f);
    EXPECT_EQ(f->Record.View.SpecSymbTypesEx, c.Symbols);
    EXPECT_EQ(f->AllSymbChkBx->Checked(), c.All);
  }
  // Full screen: 128 by default (everything hidden but the task bar).
  TOptionsEditorForm* f = Editor();
  // The sense is inverted here: a set bit is an unchecked box. In 128 just bit 7 is set, so the
  // first seven boxes are checked and the last is not.
  for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(f->FullScreenChkBx[i]->Checked()) << i;
  EXPECT_FALSE(f->FullScreenChkBx[7]->Checked());
  // Checking the last box clears bit 7, which leaves 0. Unchecking boxes 0 and 3 then sets 1 + 8 =
  // 0x09.
  f->FullScreenChkBx[7]->SetChecked(true);
  EXPECT_EQ(f->Record.View.FS_GUI, 0);
  f->FullScreenChkBx[0]->SetChecked(false);
  f->FullScreenChkBx[3]->SetChecked(false);
  EXPECT_EQ(f->Record.View.FS_GUI, 0x09);
}

// One number holds both the switch and the interval: 0 means off, anything else is the interval.
// The box and the edit are two views of it and have to stay in step.
TEST_F(OptionsEditorTest, SafeguardEveryStoresZeroAndRestartsAtThreeMinutes) {
  TOptionsEditorForm* f = Editor();
  EXPECT_TRUE(f->AutoSaveChkBx->Checked());
  EXPECT_EQ(f->AutoSaveEdt->GetCaption(), "3");
  f->AutoSaveEdt->SetCaption("45");
  EXPECT_EQ(f->Record.LoadSave.AutoSave, 45);
  // Switching off empties the edit and does not remember the 45, so switching on again starts from
  // 3.
  f->AutoSaveChkBx->SetChecked(false);
  EXPECT_EQ(f->Record.LoadSave.AutoSave, 0);
  EXPECT_EQ(f->AutoSaveEdt->GetCaption(), "");
  f->AutoSaveChkBx->SetChecked(true);
  EXPECT_EQ(f->Record.LoadSave.AutoSave, 3);
  EXPECT_EQ(f->AutoSaveEdt->GetCaption(), "3");
  // 121 is out of range: the record keeps the 3 from the restart and validation fails, as with the
  // document count on the General page.
  f->AutoSaveEdt->SetCaption("121");
  EXPECT_EQ(f->Record.LoadSave.AutoSave, 3);
  EXPECT_FALSE(f->DlgFormManager.ValidateAll());
  // A stored 0 shows an empty edit and an unchecked box.
  Options().LoadSave.AutoSave = 0;
  // A second form is needed, since the first took its copy before the global value was changed.
  TOptionsEditorForm* off = Editor();
  EXPECT_FALSE(off->AutoSaveChkBx->Checked());
  EXPECT_EQ(off->AutoSaveEdt->GetCaption(), "");
}

// Each box flips one bit of Flags2, and the underline box can be used only while the as-you-type
// box is checked.
TEST_F(OptionsEditorTest, SpellingBitsAndTheUnderlineBox) {
  // With word completion already off, unchecking the as-you-type box asks nothing, so the loop
  // below brings up a single message, when that box is checked again.
  Options().Edit.PowerType = false;
  TOptionsEditorForm* f = Editor();
  EXPECT_EQ(f->Record.Spellcheck.Flags2, 0x1F0);
  EXPECT_TRUE(f->UnderlineChkBx()->Enabled());
  // The list skips 0x20, which belongs to none of these boxes. It is set in the default 0x1F0 and
  // must survive every toggle, which the loop checks separately.
  const uint16_t bits[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80, 0x100};
  for (size_t i = 0; i < 8; ++i) {
    const uint16_t before = f->Record.Spellcheck.Flags2;
    Toggle(f->SpellChkBx[i]);
    // Exclusive or fits both directions, as some boxes start checked and others not: from 0x1F0,
    // box 0 gives 0x1F1 and box 4 gives 0x1E0.
    EXPECT_EQ(f->Record.Spellcheck.Flags2, before ^ bits[i]) << i;
    EXPECT_NE(f->Record.Spellcheck.Flags2 & 0x20, 0) << i;
    // Toggled back so that the next box starts from 0x1F0 again.
    Toggle(f->SpellChkBx[i]);
  }
  // Checking the as-you-type box again offered word completion (answered OK: not taken).
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{OptionalMessageText(kWordCompletionOnMessage)}));
  EXPECT_FALSE(f->Record.Edit.PowerType);
  f->SpellAsYouTypeChkBx()->SetChecked(false);
  EXPECT_FALSE(f->UnderlineChkBx()->Enabled());
}

// Spellchecking as one types and word completion go together, with optional messages 40 and 41.
TEST_F(OptionsEditorTest, WordCompletionFollowsSpellcheckingAsOneTypes) {
  // Unchecking while completion is on asks whether to switch both off: No puts the check mark
  // back, Yes clears both and sets the auto-disabled mark. Checking while that mark is set asks
  // whether completion should return: Yes switches it on and clears the mark, No leaves the box
  // checked, completion off and the mark set.
  struct TCase {
    bool PowerType;
    // Notes that completion went off together with as-you-type spelling, as opposed to having been
    // switched off by itself.
    bool AutoDisabled;
    bool Check;  // the box is checked (else unchecked)
    int32_t Answer;
    bool BoxAfter, PowerTypeAfter, AutoDisabledAfter;
    uint8_t Message;
  } cases[] = {
      {true, false, false, mrNo, true, true, false, kWordCompletionOffMessage},
      {true, false, false, mrYes, false, false, true, kWordCompletionOffMessage},
      {false, true, true, mrYes, true, true, false, kWordCompletionOnMessage},
      {false, true, true, mrNo, true, false, true, kWordCompletionOnMessage},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.PowerType << c.Check << c.Answer);
    Options().Edit.PowerType = c.PowerType;
    Options().Edit.PowerType_AutoDisabled = c.AutoDisabled;
    // The as-you-type flag is 0x80: 0x1F0 has it and 0x170 does not. The box therefore starts in
    // the opposite state, and SetChecked below is a real change.
    Options().Spellcheck.Flags2 = c.Check ? 0x170 : 0x1F0;
    TOptionsEditorForm* f = Editor();
    const TOptions before = f->Record;
    // Cleared after the form is built, so that whatever is counted below comes from the click
    // alone.
    boxes_.Texts.clear();
    boxes_.Answers = {c.Answer};
    f->SpellAsYouTypeChkBx()->SetChecked(c.Check);
    // Stops the test when there is no message, as the next line would otherwise read past the end
    // of an empty list.
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    EXPECT_EQ(boxes_.Texts[0], OptionalMessageText(c.Message));
    EXPECT_EQ(f->SpellAsYouTypeChkBx()->Checked(), c.BoxAfter);
    EXPECT_EQ(f->Record.Edit.PowerType, c.PowerTypeAfter);
    EXPECT_EQ(f->Record.Edit.PowerType_AutoDisabled, c.AutoDisabledAfter);
    // Turning down the switch-off has to restore everything, the spelling flag included, so the
    // whole record is compared and not just the fields above.
    if (!c.Check && c.Answer == mrNo) {
      EXPECT_EQ(f->Record, before);
    }
  }
}

// The selection in the scheme box is derived from the working colours: the first scheme with equal
// colours is shown, or none. A scheme the user picks by hand stays selected even if an earlier one
// has the same colours.
TEST_F(OptionsEditorTest, BuiltInSchemesAndTheSelectionFollowTheWorkingColours) {
  // The built-in schemes take indices 0 to 16 of the form's list, so the first user scheme is at
  // 17. The other tests use these indices directly.
  ASSERT_EQ(BuiltInColorSchemes().size(), 17u);
  // Whole colours only, at most fourteen; Deep Blue's first and last set colours.
  for (const TBuiltInColorScheme& scheme : BuiltInColorSchemes()) {
    // A colour takes eight characters, so a length that is no multiple of 8 would mean a cut-off
    // colour. An empty text passes and stands for a scheme without colours, as Standard is.
    const size_t length = std::string(scheme.Colors).size();
    EXPECT_EQ(length % 8, 0u) << scheme.Name;
    EXPECT_LE(length, 8u * kColorElementCount) << scheme.Name;
  }
  TColorScheme deepBlue;
  TColorScheme::FromText(deepBlue, BuiltInColorSchemes()[1].Colors);
  EXPECT_EQ(deepBlue.Colors[0], 0x00FFFF00);
  EXPECT_EQ(deepBlue.Colors[12], 0x00808080);
  EXPECT_EQ(deepBlue.Colors[13], kUnsetSchemeColor);
  EXPECT_STREQ(ColorSchemeItemNames()[13], "Ruler New Tab Position");
  // The current scheme is Deep Blue's colours: the box shows Deep Blue, not a user copy of it.
  OptionsHolder().Data().ColorScheme = BuiltInColorSchemes()[1].Colors;
  // 17 built-in schemes and these two make 19 entries: "Mine" at 17 and "Other" at 18.
  OptionsHolder().Data().UserSchemes = {{"Mine", BuiltInColorSchemes()[1].Colors}, {"Other", "000000FF"}};
  TOptionsEditorForm* f = Editor();
  EXPECT_EQ(f->Schemes.size(), 19u);
  EXPECT_EQ(f->SchemeCmbBx->GetItemIndex(), 1);
  // Empty because a built-in scheme is selected; the name proposed for saving is then a numbered
  // one instead of the selected scheme's.
  EXPECT_EQ(f->CustomSchemeName, "");
  EXPECT_EQ(f->ProposedSchemeName(), "Color Scheme 1");
  // The user's copy chosen: it stays selected and names the custom scheme.
  f->SchemeCmbBx->SetItemIndex(17);
  // Called by hand after the index is set, here and in the other tests, to do what a choice from
  // the list would do: take over the scheme's colours and update the name.
  f->ColorSchemeCmbBxChange(f->SchemeCmbBx);
  EXPECT_EQ(f->SchemeCmbBx->GetItemIndex(), 17);
  EXPECT_EQ(f->CustomSchemeName, "Mine");
  EXPECT_EQ(f->ProposedSchemeName(), "Mine");
  // A colour of no scheme: nothing selected, Delete disabled.
  f->SelectItem(4);
  f->ControlChange(f->ItemLstBx);
  // Changing one colour works on the item selected in the list, so SelectItem and its
  // ControlChange have to come first; otherwise the colour would go to another item.
  f->ItemColorCmbBx->Pal().CurrentColor = 0x123456;
  f->ControlChange(f->ItemColorCmbBx);
  EXPECT_EQ(f->WorkingScheme.Colors[4], 0x123456);
  // No scheme has this colour for item 4, so there is no selection and nothing that Delete could
  // act on.
  EXPECT_EQ(f->SchemeCmbBx->GetItemIndex(), -1);
  EXPECT_FALSE(f->DelSchemeBtn->Enabled());
  // "System Color" unsets the item: the item's default colour is the combo's automatic one.
  EXPECT_EQ(f->ItemColorCmbBx->Pal().Specials[0].Display, 0xB0B0B0u);
  // The palette's value for the automatic colour is turned into the scheme's own mark for "not
  // set"; it is not stored as the default colour 0xB0B0B0 shown for it.
  f->ItemColorCmbBx->Pal().CurrentColor = 0xFFFFFFFFu;
  f->ControlChange(f->ItemColorCmbBx);
  EXPECT_EQ(f->WorkingScheme.Colors[4], kUnsetSchemeColor);
}

// Goes through the naming rules in turn: refused names, a new name, and the name of an existing
// user scheme.
TEST_F(OptionsEditorTest, SaveAsRefusesEmptyAndBuiltInNamesAndOverwritesAUserScheme) {
  OptionsHolder().Data().UserSchemes = {{"Color Scheme 1", "00112233"}};
  // Both lists are captured by reference, so each assignment to typed below sets what the next
  // prompt will "type".
  std::vector<std::string> typed;
  std::vector<std::string> proposed;
  // Stands in for the name prompt: it tries the typed names in order, accepts the first that the
  // form's check allows, and acts as a cancelled prompt when none is left.
  OptionsEditorHooks().EditName = [&](std::string& text, const std::string& caption,
                                      std::function<bool(std::string&)> check) {
    EXPECT_EQ(caption, "Save Color Scheme As");
    proposed.push_back(text);
    // Taken by value because check wants a string it may change, and typed should stay as the test
    // wrote it.
    for (std::string name : typed) {
      if (check(name)) {
        text = name;
        return true;
      }
    }
    return false;
  };
  TOptionsEditorForm* f = Editor();
  f->SchemeCmbBx->SetItemIndex(5);
  f->ColorSchemeCmbBxChange(f->SchemeCmbBx);
  // Refused names, then cancelled: nothing added.
  typed = {"", "Deep Blue"};
  f->SaveColSchemeAsBtnClick(f->SaveSchemeBtn);
  // "Color Scheme 1" is taken by the user scheme above, so the proposal moves on to the next
  // number.
  EXPECT_EQ(proposed.back(), "Color Scheme 2");
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kEmptySchemeNameText,
                                                    "\"Deep Blue\" is the name of a built-in color scheme of "
                                                    "Quorvane.\rYou cannot modify built-in color schemes."}));
  // Still the 17 built-in schemes and one user scheme, at index 17; the next new one therefore
  // lands at 18.
  EXPECT_EQ(f->Schemes.size(), 18u);
  // A new name: appended and selected.
  typed = {"deep blue"};  // names compare with case
  f->SaveColSchemeAsBtnClick(f->SaveSchemeBtn);
  ASSERT_EQ(f->Schemes.size(), 19u);
  EXPECT_EQ(f->Schemes[18].Name, "deep blue");
  EXPECT_EQ(f->SchemeCmbBx->GetItemIndex(), 18);
  EXPECT_EQ(f->CustomSchemeName, "deep blue");
  // An existing user scheme's name: its colours are overwritten, no entry added.
  typed = {"Color Scheme 1"};
  f->SaveColSchemeAsBtnClick(f->SaveSchemeBtn);
  EXPECT_EQ(f->Schemes.size(), 19u);
  // Entry 17 held 00112233 and now has the working colours, those of the built-in scheme chosen at
  // the start.
  EXPECT_TRUE(SameColorScheme(f->Schemes[17].Scheme, f->WorkingScheme));
  // The box and Schemes share their indices, so an entry added to one and not the other would make
  // every later choice pick the wrong scheme.
  EXPECT_EQ(f->SchemeCmbBx->Items()->GetCount(), 19);
}

// Whether Delete is allowed depends on the selected entry, not on its colours: "Copy" looks like
// Standard, yet it can be deleted once it is selected itself.
TEST_F(OptionsEditorTest, DeleteIsRefusedForBuiltInsEvenWhenAUserSchemeHasTheirColours) {
  OptionsHolder().Data().UserSchemes = {{"Copy", ""}, {"Red", "000000FF"}};
  TOptionsEditorForm* f = Editor();
  ASSERT_EQ(f->SchemeCmbBx->GetItemIndex(), 0);  // Standard and "Copy" both have no colours
  f->DelColSchemeBtnClick(f->DelSchemeBtn);
  EXPECT_EQ(boxes_.Texts, (std::vector<std::string>{kBuiltInSchemeDeleteText}));
  EXPECT_EQ(f->Schemes.size(), 19u);
  // "Copy" has to be chosen by index, since matching by colours would select Standard again.
  f->SchemeCmbBx->SetItemIndex(17);
  f->ColorSchemeCmbBxChange(f->SchemeCmbBx);
  f->DelColSchemeBtnClick(f->DelSchemeBtn);
  ASSERT_EQ(f->Schemes.size(), 18u);
  // The entries after the deleted one move up: "Red" goes from 18 to 17.
  EXPECT_EQ(f->Schemes[17].Name, "Red");
  EXPECT_EQ(f->SchemeCmbBx->Items()->GetCount(), 18);
  EXPECT_EQ(f->SchemeCmbBx->GetItemIndex(), 0);  // Standard again shows the working colours
}

// The preview changes the program's scheme while the dialog is open; Cancel puts back exactly
// what was there, and without a preview repaints nothing.
TEST_F(OptionsEditorTest, CancelAfterAPreviewRestoresTheColoursExactly) {
  const std::string odd = "00aBcDeF";  // as stored, not as the scheme text writes it
  OptionsHolder().Data().ColorScheme = odd;
  Options().Colors.SmrtClrs = true;
  // The choice of a scheme and the change of smart colours both reach the global data at once,
  // before any OK; that is what Cancel has to take back.
  EXPECT_FALSE(Run(opColors, [&](TOptionsEditorForm& f) {
    f.SchemeCmbBx->SetItemIndex(3);
    f.ColorSchemeCmbBxChange(f.SchemeCmbBx);
    EXPECT_EQ(OptionsHolder().Data().ColorScheme, BuiltInColorSchemes()[3].Colors);
    f.SmartColorsChkBx->SetChecked(false);
    EXPECT_FALSE(Options().Colors.SmrtClrs);
    Press(f, dbCancel);
  }));
  // Compared as text: a roll-back that went through the parsed colours could return the same
  // colours with other letter case and would fail here.
  EXPECT_EQ(OptionsHolder().Data().ColorScheme, odd);
  EXPECT_TRUE(Options().Colors.SmrtClrs);
  // Three loads: one for the scheme, one for smart colours, one for the roll-back. The command bar
  // is refreshed along with each.
  ASSERT_EQ(Loaded.size(), 3u);
  EXPECT_EQ(Loaded.back(), odd);
  EXPECT_EQ(CommandBarRefreshes, 3);
  // Without a preview: nothing repainted.
  Loaded.clear();
  CommandBarRefreshes = InterfaceRefreshes = 0;
  EXPECT_FALSE(Run(opColors, [&](TOptionsEditorForm& f) {
    // A change that has nothing to do with colours: Cancel drops it with the copy and has no
    // preview to undo.
    f.NewDocChkBx->SetChecked(false);
    Press(f, dbCancel);
  }));
  EXPECT_TRUE(Loaded.empty());
  EXPECT_EQ(CommandBarRefreshes + InterfaceRefreshes, 0);
  EXPECT_TRUE(Options().General.NewDocAtStartUp);
}

// Saves and deletes schemes within one session to check that OK hands over the final list, not the
// steps, together with the options and the drop setting.
TEST_F(OptionsEditorTest, OkAppliesTheCopyTheSchemesAndTheDropSetting) {
  OptionsHolder().Data().UserSchemes = {{"Old", "00000001"}};
  // Returns a name without calling the check, as the naming rules have their own test.
  OptionsEditorHooks().EditName = [](std::string& text, const std::string&, std::function<bool(std::string&)>) {
    text = "Night";
    return true;
  };
  EXPECT_TRUE(Run(opEdit, [&](TOptionsEditorForm& f) {
    f.DragDropChkBx->SetChecked(false);
    f.SchemeCmbBx->SetItemIndex(9);
    f.ColorSchemeCmbBxChange(f.SchemeCmbBx);
    f.SaveColSchemeAsBtnClick(f.SaveSchemeBtn);
    // "Old" is at 17 and "Night" was appended at 18. Deleting 17 leaves "Night" as the one user
    // scheme, and entry 9 is then chosen again so that its colours are in force at OK.
    f.SchemeCmbBx->SetItemIndex(17);
    f.ColorSchemeCmbBxChange(f.SchemeCmbBx);
    f.DelColSchemeBtnClick(f.DelSchemeBtn);
    f.SchemeCmbBx->SetItemIndex(9);
    f.ColorSchemeCmbBxChange(f.SchemeCmbBx);
    f.PageControl->SetActivePageIndex(opColors);
    Press(f, dbOK);
  }));
  EXPECT_FALSE(Options().Edit.DragDrop);
  // 0 shows that the callback ran with false; without a call the value would still be -1.
  EXPECT_EQ(AcceptsDrops, 0);
  TColorScheme arctic, current, night;
  // The schemes are compared as parsed colours, because the same colours can be written as
  // different texts.
  TColorScheme::FromText(arctic, BuiltInColorSchemes()[9].Colors);
  TColorScheme::FromText(current, OptionsHolder().Data().ColorScheme);
  EXPECT_TRUE(SameColorScheme(current, arctic));
  ASSERT_EQ(OptionsHolder().Data().UserSchemes.size(), 1u);
  EXPECT_EQ(OptionsHolder().Data().UserSchemes[0].Name, "Night");
  TColorScheme::FromText(night, OptionsHolder().Data().UserSchemes[0].Data);
  EXPECT_TRUE(SameColorScheme(night, arctic));
  EXPECT_EQ(OptionsEditorLastPage(), opColors);  // the page shown when it closed
}

// The companions change the global data in place: OK keeps it, Cancel puts it back. The
// formats and backups see the form's copy and leave the global record alone until OK.
TEST_F(OptionsEditorTest, CompanionChangesAreKeptOnOkAndPutBackOnCancel) {
  TOptionsHolderData& data = OptionsHolder().Data();
  Options().LoadSave.CreateBackup = false;
  data.FontSizes = {16, 20, 24};
  // Long enough for entry 40, which the hook below writes without checking the size.
  data.OptionalMessages.assign(60, 0);
  // This hook and the next change the global data directly, as the real companions do, so the
  // editor needs its own saved values to undo them on Cancel.
  OptionsEditorHooks().FontSizes = [&] {
    data.FontSizes = {16, 20};
    return true;
  };
  OptionsEditorHooks().OptionalMessages = [&] {
    data.OptionalMessages[40] = 6;
    return true;
  };
  // While the companion runs, the global record holds the form's copy. The result is then taken
  // into the form's Record and the global record is put back, which the script checks right after
  // the clicks.
  OptionsEditorHooks().DocumentFormats = [] {
    EXPECT_EQ(Options().General.DefDocTemplates.DefDocFmt, dfRTF);
    Options().General.DefDocTemplates.DefDocFmt = dfDOCX;
    return true;
  };
  OptionsEditorHooks().BackupFiles = [] {
    EXPECT_EQ(Options().LoadSave.AutoSave, 7);  // the form's value
    Options().LoadSave.CreateBackup = true;
    return true;
  };
  // Cancel comes first: it must leave the starting values in place, and the OK round relies on
  // them.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    InterfaceRefreshes = 0;
    const bool answer = Run(opGeneral, [&](TOptionsEditorForm& f) {
      f.AutoSaveEdt->SetCaption("7");
      // Each click returns after its hook has finished, so the checks below see the effect of all
      // four.
      for (TButton* button : {f.FntSizesBtn, f.OptionalMsgBtn, f.FormatsBtn, f.BackupBtn}) button->Click();
      EXPECT_EQ(f.Record.General.DefDocTemplates.DefDocFmt, dfDOCX);
      EXPECT_TRUE(f.Record.LoadSave.CreateBackup);
      EXPECT_EQ(f.Record.LoadSave.AutoSave, 7);
      EXPECT_EQ(Options().General.DefDocTemplates.DefDocFmt, dfRTF);
      EXPECT_FALSE(Options().LoadSave.CreateBackup);
      Press(f, ok ? dbOK : dbCancel);
    });
    EXPECT_EQ(answer, ok);
    EXPECT_EQ(data.FontSizes, ok ? (std::vector<int32_t>{16, 20}) : (std::vector<int32_t>{16, 20, 24}));
    EXPECT_EQ(data.OptionalMessages[40], ok ? 6 : 0);
    EXPECT_EQ(Options().General.DefDocTemplates.DefDocFmt, ok ? dfDOCX : dfRTF);
    EXPECT_EQ(Options().LoadSave.CreateBackup, ok);
    // The OK round has set this, so it is cleared again for a known state.
    Options().LoadSave.CreateBackup = false;
    EXPECT_EQ(Options().LoadSave.AutoSave, ok ? 7 : 3);
    EXPECT_GE(InterfaceRefreshes, ok ? 2 : 0);  // the font boxes rebuilt for the new sizes
  }
}

// The real companions behind the buttons: Font Sizes edits the sizes in place, Document
// Formats the global record; both come back on Cancel and stay on OK.
TEST_F(OptionsEditorTest, TheCompanionDialogsThroughTheButtons) {
  OptionsEditorHooks().FontSizes = [] { return ExecuteFontSizesDialog(); };
  OptionsEditorHooks().DocumentFormats = [] { return ExecuteDocumentFormatsDialog(); };
  TOptionsHolderData& data = OptionsHolder().Data();
  data.FontSizes = {20, 24};
  Options().General.DefDocTemplates.DefDocFmt = dfRTF;
  // Queues the work for a companion dialog that is not open yet. It must be called before the
  // button's Click, which does not return until that dialog has closed; work is captured by value
  // because it runs after this function has returned.
  auto finishCompanion = [this](auto work) {
    backend_->Script([work] {
      auto* form = dynamic_cast<TStdDlgForm*>(Application()->ActiveForm);
      ASSERT_NE(form, nullptr);
      work(*form);
      form->DlgButtons()->Button(dbOK)->Click();
      win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
    });
  };
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Run(opGeneral, [&](TOptionsEditorForm& f) {
      finishCompanion([](TStdDlgForm& form) {
        // A cast to a reference throws if another dialog is active, so the script cannot quietly
        // work on the wrong form.
        auto& sizes = dynamic_cast<TFontSizesForm&>(form);
        // 110 tenths are stored as 22, one stored unit being five tenths, and the new size takes
        // its place between 20 and 24.
        sizes.Model.AddTenths(110);
        sizes.FillList();
      });
      f.FntSizesBtn->Click();
      // The global sizes have changed although the editor is still open; the formats, checked
      // below, have so far changed in the form's copy alone.
      EXPECT_EQ(data.FontSizes, (std::vector<int32_t>{20, 22, 24}));
      finishCompanion([](TStdDlgForm& form) { dynamic_cast<TDocFormatsForm&>(form).Record.DefDocFmt = dfDOCX; });
      f.FormatsBtn->Click();
      EXPECT_EQ(f.Record.General.DefDocTemplates.DefDocFmt, dfDOCX);
      EXPECT_EQ(Options().General.DefDocTemplates.DefDocFmt, dfRTF);
      Press(f, ok ? dbOK : dbCancel);
    });
    EXPECT_EQ(data.FontSizes, ok ? (std::vector<int32_t>{20, 22, 24}) : (std::vector<int32_t>{20, 24}));
    EXPECT_EQ(Options().General.DefDocTemplates.DefDocFmt, ok ? dfDOCX : dfRTF);
  }
}

TEST_F(OptionsEditorTest, PagesOpenedByTheCommandsAndBadRememberedValues) {
  // Command 640 opens the remembered page and 831 opens page 5 whatever is remembered. Values out
  // of range go to the nearest page: 99 becomes 5 and -7 becomes 0. The remembered colour items -4
  // and 200 must likewise end up within the list.
  struct TCase {
    int32_t Command;
    int32_t Remembered;
    int32_t RememberedItem;
    int32_t Shown;
  } cases[] = {{640, 0, 0, 0}, {640, 3, 5, 3}, {831, 2, 0, 5}, {640, 99, -4, 5}, {640, -7, 200, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Command << " " << c.Remembered);
    OptionsEditorLastPage() = c.Remembered;
    OptionsEditorLastItem() = c.RememberedItem;
    // Starting at -1 makes the checks fail if the script did not run.
    int32_t shown = -1, item = -1;
    ScriptEditor([&](TOptionsEditorForm& form) {
      shown = form.PageControl->ActivePageIndex();
      item = form.SelectedItem();
      Press(form, dbCancel);
    });
    EXPECT_EQ(ExecuteOptionsCommand(c.Command), 0);
    EXPECT_EQ(shown, c.Shown);
    EXPECT_GE(item, 0);
    EXPECT_LT(item, kColorElementCount);
    // The page is remembered even though the dialog was cancelled.
    EXPECT_EQ(OptionsEditorLastPage(), c.Shown);
  }
  // A command that is not the editor's gives -1 and opens no dialog.
  EXPECT_EQ(ExecuteOptionsCommand(641), -1);
  EXPECT_EQ(RunningOptionsEditor(), nullptr);
}

// New full-screen elements take effect by leaving and entering the mode, so command 7000 is
// expected twice, or not at all when the mode is off or nothing changed.
TEST_F(OptionsEditorTest, FullScreenIsLeftAndEnteredAgainWhenItsElementsChanged) {
  bool fullScreen = true;
  // Reads the variable at call time, so each case can set the mode before its run.
  OptionsEditorHooks().FullScreen = [&] { return fullScreen; };
  struct TCase {
    bool FullScreen, Change;
    size_t Commands;
  } cases[] = {{true, true, 2}, {true, false, 0}, {false, true, 0}};
  for (const TCase& c : cases) {
    fullScreen = c.FullScreen;
    Commands.clear();
    Run(opView, [&](TOptionsEditorForm& f) {
      // Toggled, not set to a fixed state: an earlier case closed with OK and left its change in
      // the options, and this must be a change in either case.
      if (c.Change) Toggle(f.FullScreenChkBx[1]);
      Press(f, dbOK);
    });
    EXPECT_EQ(Commands, std::vector<int32_t>(c.Commands, 7000)) << c.FullScreen << c.Change;
  }
}

// "Load from File..." answered Yes discards the dialog's changes and exits; the program then
// starts again with "-lsi -sfn" and the file.
TEST_F(OptionsEditorTest, LoadFromFileAsksRestartsAndDiscardsTheChanges) {
  TTestDir dir;
  const std::string file = dir.Path() + "/other settings.ini";
  std::vector<std::vector<std::string>> restarts;
  OptionsEditorHooks().ProgramExiting = [] { return true; };
  OptionsEditorHooks().RequestRestart = [&](const std::vector<std::string>& arguments) { restarts.push_back(arguments); };
  // The chooser starts in the program's settings folder and returns another file, so the checks
  // below can tell the chosen path from the offered one.
  OptionsEditorHooks().ChooseLoadFile = [&](std::string& chosen) {
    EXPECT_EQ(chosen, ProgramFolder(4));
    chosen = file;
    return true;
  };
  for (const int32_t answer : {mrNo, mrYes}) {
    boxes_.Texts.clear();
    boxes_.Answers = {answer};
    Commands.clear();
    bool stillOpen = false;
    EXPECT_FALSE(Run(opGeneral, [&](TOptionsEditorForm& f) {
      f.FullPathsChkBx->SetChecked(true);
      f.LoadSettingsBtn->Click();
      win::PostMessageA(f.Handle(), win::WM_NULL, 0, 0);
      // With No the dialog has no result yet and must be closed by the script. With Yes it is
      // already closing, and a press of Cancel would overwrite its result.
      stillOpen = f.ModalResult() == mrNone;
      if (stillOpen) Press(f, dbCancel);
    }));
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    EXPECT_EQ(boxes_.Texts[0], "Do you want to load the settings from \"" + file + "\", and restart Quorvane?");
    EXPECT_EQ(stillOpen, answer == mrNo);
    EXPECT_FALSE(Options().General.FullPaths);
    // Just the Yes round runs the exit command; after No the program carries on.
    EXPECT_EQ(Commands, answer == mrYes ? std::vector<int32_t>{360} : std::vector<int32_t>{});
  }
  // Checked after both rounds: a single request means that No asked for no restart.
  EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{"-lsi", "-sfn", file}}));
  // An exit the user turns down (a modified document kept) withdraws the restart, so that a
  // later exit does not start the program again with the other settings.
  for (const bool exiting : {true, false}) {
    restarts.clear();
    OptionsEditorHooks().ProgramExiting = [exiting] { return exiting; };
    boxes_.Answers = {mrYes};
    Run(opGeneral, [&](TOptionsEditorForm& f) {
      f.LoadSettingsBtn->Click();
      win::PostMessageA(f.Handle(), win::WM_NULL, 0, 0);
    });
    std::vector<std::vector<std::string>> expected = {{"-lsi", "-sfn", file}};
    // The request is made before the exit is tried, so a refused exit is followed by a second
    // request with no arguments, which cancels the first.
    if (!exiting) expected.push_back({});
    EXPECT_EQ(restarts, expected) << exiting;
  }
}

// The file gets the edited copy and the edited colours, never the options in force.
TEST_F(OptionsEditorTest, SaveToFileWritesTheEditedCopy) {
  TTestDir dir;
  const std::string file = dir.Path() + "/saved.ini";
  OptionsHolder().Data().ColorScheme = "00000001";
  // The suggested name is the settings folder with the default file name; the hook answers with a
  // file in the test folder instead.
  OptionsEditorHooks().ChooseSaveFile = [&](std::string& chosen) {
    EXPECT_EQ(chosen, ProgramFolder(4) + "Quorvane.ini");
    chosen = file;
    return true;
  };
  TOptionsEditorForm* f = Editor();
  f->UsrNameEdt->SetCaption("Edited Name");
  f->SchemeCmbBx->SetItemIndex(13);
  f->ColorSchemeCmbBxChange(f->SchemeCmbBx);
  OptionsHolder().Data().ColorScheme = "00000001";  // as if the preview were not there
  // Above the largest allowed count, so validation stops the save before the chooser is called and
  // the file is not created.
  f->HistEdt->SetCaption("99");
  f->SaveSettingsBtnClick(f->SaveSettingsBtn);  // an invalid edit: nothing asked, nothing written
  EXPECT_FALSE(std::ifstream(file).good());
  f->HistEdt->SetCaption("12");
  f->SaveSettingsBtnClick(f->SaveSettingsBtn);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("UsrName=Edited Name"), std::string::npos);
  EXPECT_NE(text.find("DocsToKeep=12"), std::string::npos);
  EXPECT_NE(text.find(BuiltInColorSchemes()[13].Colors), std::string::npos);
  // Writing the edited colours must not leave them in the global data.
  EXPECT_EQ(OptionsHolder().Data().ColorScheme, "00000001");
  EXPECT_NE(Options().General.UsrName, "Edited Name");
}

// The management dialog's file changes become final with OK and are undone with Cancel.
TEST_F(OptionsEditorTest, SpellcheckerFilesChangedFromTheDialogAreKeptOnOkAndRestoredOnCancel) {
  TTestDir dir;
  // The separator is part of the folder text because the file names below are simply appended to
  // it.
  const std::string folder = dir.Path("Spellcheck") + "/";
  ForceFolders(folder);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before anything reads it.
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  write(folder + "en.qvk",
        "[General]\r\nLanguage=1033\r\n\r\n[Fixed Lexicons]\r\nCount=0\r\n\r\n[Editable Lexicons]\r\nCount=1\r\n"
        "Lexicon1=mine.tlx\r\n");
  write(folder + "mine.tlx", "zebra\r\n");
  auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
  manager->LoadPackages();
  SetSpellcheckManager(std::move(manager));
  // The backup is taken before the file is written; the other way round it would hold the new text
  // and Cancel could not bring back the old one.
  OptionsEditorHooks().Spellcheckers = [&] {
    BeginSpellcheckerChanges(SpellcheckManager());
    BackUpSpellcheckerFile(SpellcheckManager(), folder + "mine.tlx");
    write(folder + "mine.tlx", "zebra\r\nyak\r\n");
  };
  // Cancel first, so that the file is back to "zebra" when the OK round starts.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Run(opSpellcheck, [&](TOptionsEditorForm& f) {
      f.SpellcheckersBtn->Click();
      // The changes stay open after the management dialog has ended: it is the Options editor's OK
      // or Cancel that settles them.
      EXPECT_TRUE(SpellcheckerChangesOpen());
      Press(f, ok ? dbOK : dbCancel);
    });
    EXPECT_FALSE(SpellcheckerChangesOpen());
    EXPECT_EQ(read(folder + "mine.tlx"), ok ? "zebra\r\nyak\r\n" : "zebra\r\n");
  }
  // Frees the manager that was handed over above while its test folder still exists.
  FreeSpellcheckGlobals();
}

// The favourite fonts are edited with the string-list editor; OK gives them to the font
// manager and rebuilds the main window's font boxes.
TEST_F(OptionsEditorTest, FavoriteFontsEditedWithTheListEditorReachTheFontManager) {
  auto manager = std::make_unique<TFontManager>();
  // The unique_ptr keeps ownership and the global setting gets a plain pointer, so the fixture's
  // own manager must be set again before this test ends.
  TFontManager* fonts = manager.get();
  SetFontManager(fonts);
  Run(opGeneral, [&](TOptionsEditorForm& f) {
    // Queued before the click for the list editor, which opens on top of the Options editor and is
    // then the active form.
    backend_->Script([] {
      auto* editor = dynamic_cast<TStrLstEditForm*>(Application()->ActiveForm);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->GetCaption(), "Favorite Fonts");
      EXPECT_TRUE(editor->Predefined());
      editor->Items.Clear();
      editor->Items.Add("Favourite Test Face");
      editor->DlgButtons()->Button(dbOK)->Click();
      win::PostMessageA(editor->Handle(), win::WM_NULL, 0, 0);
    });
    f.FavFntBtn->Click();
    // The edited list waits in the form with a mark that it changed; the font manager gets it with
    // OK.
    EXPECT_TRUE(f.FavoritesChanged);
    EXPECT_EQ(f.FavoriteFonts.GetCount(), 1);
    EXPECT_EQ(fonts->FontHistory().IndexOf("Favourite Test Face"), -1);  // not before OK
    Press(f, dbOK);
  });
  EXPECT_EQ(fonts->FontHistory().GetCount(), 1);
  EXPECT_EQ(fonts->FontHistory().IndexOf("Favourite Test Face"), 0);
  EXPECT_GE(InterfaceRefreshes, 2);
  // Must come before the local manager is destroyed, or the global pointer would refer to freed
  // memory.
  SetFontManager(fonts_);
}

// The documents folder: shown without its trailing separator, chosen with the folder browser,
// and with its button only while "Suggest saving documents to:" is checked.
TEST_F(OptionsEditorTest, DocumentsFolderChoiceAndItsSwitch) {
  TTestDir dir;
  // Stored with a trailing separator, while the edit shows it without one.
  Options().LoadSave.DocFolder = dir.Path("docs") + "/";
  std::string offered;
  OptionsEditorHooks().BrowseFolder = [&](const std::string& prompt, std::string& folder) {
    EXPECT_EQ(prompt, kDocFolderPrompt);
    offered = folder;
    folder = "/srv/papers/";
    return true;
  };
  TOptionsEditorForm* f = Editor();
  EXPECT_EQ(f->DocFolderEdt->GetCaption(), dir.Path("docs"));
  f->BrowseFldrBtnClick(f->BrowseFldrBtn);
  // The browser is given the stored form, with the separator, not the text shown in the edit.
  EXPECT_EQ(offered, dir.Path("docs") + "/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("docs")));  // made before browsing
  EXPECT_EQ(f->Record.LoadSave.DocFolder, "/srv/papers/");
  EXPECT_EQ(f->DocFolderEdt->GetCaption(), "/srv/papers");
  // The switch disables the edit along with the button, and checking it again makes the choice
  // available without reopening the form.
  f->UseDocFolderChkBx->SetChecked(false);
  EXPECT_FALSE(f->BrowseFldrBtn->Enabled());
  EXPECT_FALSE(f->DocFolderEdt->Enabled());
  f->UseDocFolderChkBx->SetChecked(true);
  EXPECT_TRUE(f->BrowseFldrBtn->Enabled());
}

// Compares a picture of each page with a stored one, so everything that could differ between
// machines or runs is fixed first: keyboard cues, user name, documents folder and colours.
TEST_F(OptionsEditorTest, TheSixPagesAsTheyOpen) {
  // The cue setting is global to the window layer, so it is remembered here and put back at the
  // end.
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  Options().General.UsrName = "Test User";
  Options().LoadSave.DocFolder = "/home/test/Documents/";
  OptionsHolder().Data().ColorScheme = BuiltInColorSchemes()[1].Colors;
  auto* form = Editor();
  form->Show();
  const char* names[kOptionsPageCount] = {"general", "view", "edit", "load-save", "colors", "spellcheck"};
  for (int32_t page = 0; page < kOptionsPageCount; ++page) {
    SCOPED_TRACE(names[page]);
    form->PageControl->SetActivePageIndex(page);
    // Handles the messages still waiting after the page change, so that the capture shows the new
    // page fully painted.
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/dialogs/options-") + names[page]);
  }
  form->Hide();
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
