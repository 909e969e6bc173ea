// The name checks, the Vezur Oded switch, and the Hot Key, Choose Hot Key and one-line text
// dialogs worked through a dialog runner.
#include <gtest/gtest.h>

#include "TestSupport/MessageRecorder.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "framework/AppTestSupport.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "framework/EditControls.h"
#include "framework/NumberEdits.h"
#include "TestSupport/TempDir.h"
#include "document/model/Document.h"
#include "shell/CommandCallbacks.h"
#include "shell/CommandManager.h"
#include "shell/InsertCommands.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "generated/CommandIds.h"
#include "platform/window/EditClass.h"

namespace qv::test {
namespace {

// Stands in for the clip folder while it is in scope: the constructor installs it as the callback
// services and keeps the previous ones, which the destructor puts back. Note.rtf is the selected
// clip and Other.rtf its neighbour, so a test can tell a clip's own name from one that is taken.
class TClipFolder : public ICallbackServices {
 public:
  TClipFolder() : previous_(SetCallbackServices(this)) {}
  ~TClipFolder() override { SetCallbackServices(previous_); }
  std::string SelectedClip() const override { return "/clips/Note.rtf"; }
  std::vector<std::string> CurrentFolderFiles() const override { return {"/clips/Note.rtf", "/clips/Other.rtf"}; }

 private:
  ICallbackServices* previous_;
};

// The check receives the name by reference and rewrites an accepted one in place, so "my mark"
// comes back as "my_mark". A refused name must produce exactly one message.
TEST(CommandCallbacks, BookmarkNamesTakeUnderscoresAndRefuseDigitsAndQuotes) {
  struct Case {
    std::string name;
    bool accepted;
    std::string result;   // the name after the check (accepted)
    std::string message;  // the message (refused)
  } cases[] = {
      {"my mark", true, "my_mark", ""},
      {"2nd", false, "", "Sorry but bookmark names must begin with a letter."},
      {"a\"b", false, "", "Sorry but bookmark names cannot contain the following character:\r\r\""},
      {"it's", false, "", "Sorry but bookmark names cannot contain the following character:\r\r'"},
      {"", false, "", "Please specify a name for the bookmark."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is new for each case, so a message from an earlier name cannot be counted here.
    TMessageRecorder boxes;
    // An answer is prepared only where a message box is expected; an accepted name must open none.
    if (!c.accepted) boxes.Answer(mrOk);
    std::string name = c.name;
    EXPECT_EQ(ValidateBookmarkName(name), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(name, c.result);
      EXPECT_TRUE(boxes.Calls.empty());
    } else {
      ASSERT_EQ(boxes.Calls.size(), 1u);
      EXPECT_EQ(boxes.Calls[0].Text, c.message);
    }
  }
}

// The limit is inclusive: 128 characters pass and 129 are refused. Names are compared without the
// extension and without regard to case, so "other" collides with Other.rtf, while "NOTE" is merely
// the selected clip's own name and passes.
TEST(CommandCallbacks, ClipNamesAreLimitedAndMayNotTakeAnotherClipsName) {
  TClipFolder folder;
  struct Case {
    std::string name;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {std::string(128, 'a'), nullptr},
      {std::string(129, 'a'), "The clip name is too long."},
      {"NOTE", nullptr},  // its own name in another case
      {"other", "A clip with same name (\"other\") is already present in the current clip folder. Please choose a "
                "different name."},
      {"a/b", "The clip name contains invalid character: \"/\""},
      {"a:b", "The clip name contains invalid character: \":\""},
      {std::string("a\0b", 3), "The clip name contains invalid character: \""},
      {"", "Please specify a non-blank clip name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    TMessageRecorder boxes;
    if (c.message) boxes.Answer(mrOk);
    EXPECT_EQ(ValidateClipName(c.name), c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(boxes.Calls.size(), 1u);
      // Only the beginning is compared. For the name holding a zero character the expected text
      // stops at the opening quote, because a plain C string cannot carry the zero that follows
      // it.
      EXPECT_EQ(boxes.Calls[0].Text.substr(0, std::string(c.message).size()), c.message);
    }
  }
}

TEST(CommandCallbacks, VezurOdedNeedsSpellcheckAsYouTypeAndStaysOffWhenRefused) {
  // Options() is shared by the whole process, so the test works on it directly and puts this copy
  // back at the end.
  const TOptions saved = Options();
  for (int32_t answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    Options().Spellcheck.Flags2 = 0;
    Options().Edit.PowerType = false;
    TMessageRecorder boxes;
    boxes.Answer(answer);
    TPowerTypePanelState state;
    // Enabled is set before the call, as if the click had already ticked the box. The handler then
    // has to take the tick back when the question is answered No.
    state.Enabled = true;
    PowerTypeEnableClick(state);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, 39);
    // One answer decides everything: Yes turns on the switch, the stored option, spellchecking as
    // you type and the dependent collect switch together, and No leaves all four off.
    const bool on = answer == mrYes;
    EXPECT_EQ(state.Enabled, on);
    EXPECT_EQ(Options().Edit.PowerType, on);
    EXPECT_EQ((Options().Spellcheck.Flags2 & kSpellAsYouType) != 0, on);
    EXPECT_EQ(state.CollectEnabled, on);
  }
  Options() = saved;
}

// A key code holds the virtual key in bits 8 to 15 and the modifiers in the low byte, so Ctrl+J is
// 0x4A04 and plain F2 is 0x7100. Bits 16 to 23 stay zero unless the hot key is a chord.
constexpr uint32_t kCtrlJ = (0x4A << 8) | 4;
constexpr uint32_t kF2 = 0x71 << 8;
constexpr uint32_t kCtrlS = (0x53 << 8) | 4;

// Fixture for tests that drive modal dialogs without a user. A test installs a dialog runner,
// which receives the form, works its controls and returns the modal result that the calling code
// then acts on.
class HotKeyDialogsTest : public AppFixture {
 protected:
  // The one-line text dialog is read from its form description, whose control classes the
  // program registers at its start.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterPersistentClasses(ControlClasses());
  }
  void TearDown() override {
    // The runners capture local variables of the test by reference, and those are gone by now, so
    // the runner is removed before the rest is torn down.
    SetDialogRunner(nullptr);
    AppFixture::TearDown();
  }
};

TEST_F(HotKeyDialogsTest, OkChecksOnlyAChangedKeyAndNoKeepsTheDialogOpen) {
  // Unchanged: nothing is asked.
  {
    TMessageRecorder boxes;
    // This runner changes nothing and presses OK, so the key that went in must come back without a
    // question.
    SetDialogRunner([](TStdDlgForm& form) { return PressDialogOk(form); });
    uint32_t key = kCtrlJ;
    EXPECT_TRUE(EditHotKey(key, "Symbol", true));
    EXPECT_EQ(key, kCtrlJ);
    EXPECT_TRUE(boxes.Calls.empty());
  }
  // F2 belongs to Save document: No keeps the dialog open with F2 entered.
  {
    TMessageRecorder boxes;
    boxes.Answer(mrNo);
    int32_t firstOk = -1;
    uint32_t shown = 0;
    SetDialogRunner([&](TStdDlgForm& form) {
      auto& hotKeyForm = static_cast<THotKeyForm&>(form);
      hotKeyForm.HotKey->SetHotKey(kF2);
      // PressDialogOk gives mrNone when the form refuses to close. The key is read after that, to
      // show that the refused F2 is still in the field.
      firstOk = PressDialogOk(form);
      shown = hotKeyForm.HotKey->HotKeyCode();
      // The runner has to end the dialog somehow. Cancelling makes EditHotKey return false.
      return static_cast<int32_t>(mrCancel);
    });
    uint32_t key = kCtrlJ;
    EXPECT_FALSE(EditHotKey(key, "Symbol", true));
    EXPECT_EQ(firstOk, mrNone);
    EXPECT_EQ(shown, kF2);
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_NE(boxes.Calls[0].Text.find("\"F2\" hot key is already assigned"), std::string::npos);
    EXPECT_NE(boxes.Calls[0].Text.find("to the \"Symbol\" command?"), std::string::npos);
  }
  // Clear, then OK: key 0.
  {
    TMessageRecorder boxes;
    SetDialogRunner([](TStdDlgForm& form) {
      auto& hotKeyForm = static_cast<THotKeyForm&>(form);
      // The handler is called directly, which has the effect of a click on Clear without needing a
      // visible button.
      hotKeyForm.ClearBtn->OnClick(hotKeyForm.ClearBtn);
      return PressDialogOk(form);
    });
    uint32_t key = kCtrlJ;
    EXPECT_TRUE(EditHotKey(key, "Symbol", true));
    EXPECT_EQ(key, 0u);
  }
}

TEST_F(HotKeyDialogsTest, AStyleTakingAKeyIsNamedAsAStyleInTheQuestion) {
  TMessageRecorder boxes;
  boxes.Answer(mrNo);
  // F2 already belongs to a command, so the call asks before reassigning it, and the answer No
  // makes it return false.
  EXPECT_FALSE(AcceptHotKey(kF2, 0, "Quote", kHotKeyTakerStyle));
  ASSERT_EQ(boxes.Calls.size(), 1u);
  const std::string& text = boxes.Calls[0].Text;
  // The comparison runs from the first carriage return to the end of the text, so nothing may
  // follow the question. The part before it, about the present owner, is not checked here.
  EXPECT_EQ(text.substr(text.find('\r')), "\rWould you like to reassign this hot key to style \"Quote\"?");
}

// Runs the chooser twice, without and with chords, and collects the rows offered each time. The
// last row is picked because chords come at the end, so its key shows whether the list reached
// them.
TEST_F(HotKeyDialogsTest, TheFreeKeyListNeverOffersTakenKeysAndEndsWithChordsOnlyWhenAllowed) {
  for (bool chords : {false, true}) {
    SCOPED_TRACE(chords);
    std::vector<std::string> rows;
    SetDialogRunner([&](TStdDlgForm& form) {
      TListBox* list = static_cast<TChooseHotKeyFrm&>(form).LstBx;
      for (int32_t i = 0; i < list->Items()->GetCount(); ++i) rows.push_back(list->Items()->Get(i));
      list->SetItemIndex(list->Items()->GetCount() - 1);
      return static_cast<int32_t>(mrOk);
    });
    uint32_t key = 0;
    ASSERT_TRUE(ChooseFreeHotKey(key, chords));
    // Asserted before rows.back() is used, which must not be called on an empty vector.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), HotKeys().HotKeyToText(kCtrlS)), rows.end());
    EXPECT_EQ(rows.back(), HotKeys().HotKeyToText(key));
    // The second stroke of a chord occupies bits 16 to 23, so a nonzero value there marks the
    // picked key as a chord.
    const bool lastIsChord = ((key >> 16) & 0xFF) != 0;
    EXPECT_EQ(lastIsChord, chords);
    if (!chords) {
      // A chord is written as two strokes joined by ", ", so that separator may not appear in any
      // row when chords are not allowed.
      for (const std::string& row : rows) EXPECT_EQ(row.find(", "), std::string::npos) << row;
    }
  }
}

// The check runs once for each press of OK and may rewrite the text it is given. The empty text is
// refused and the form stays open with mrNone; the second press passes, and the caller receives
// "my_mark", the rewritten text.
TEST_F(HotKeyDialogsTest, EditStringKeepsTheDialogOpenWhileTheCheckRefuses) {
  int32_t checks = 0;
  std::vector<int32_t> results;
  SetDialogRunner([&](TStdDlgForm& form) {
    auto& edit = static_cast<TStrEditForm&>(form);
    edit.StrEdt->SetCaption("");
    results.push_back(PressDialogOk(form));
    edit.StrEdt->SetCaption("my mark");
    results.push_back(PressDialogOk(form));
    // The last press has already set the form's result, and returning it ends the dialog the way a
    // real OK would.
    return form.ModalResult();
  });
  std::string text = "start";
  EXPECT_TRUE(EditString(text, "New bookmark", [&](std::string& t) {
    ++checks;
    if (t.empty()) return false;
    for (char& c : t)
      if (c == ' ') c = '_';
    return true;
  }));
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(results, (std::vector<int32_t>{mrNone, mrOk}));
  EXPECT_EQ(text, "my_mark");
}

// Insert > Bookmark: the one-line text dialog stands as laid out (a dialog frame without
// scroll bars, a one-line edit, OK and Cancel under it inside the client area), and the name
// typed there becomes the bookmark.
TEST_F(HotKeyDialogsTest, NewBookmarkAsksInTheLaidOutOneLineDialog) {
  // Forms scale by the dialog font's line height, which the first form read of the process
  // measures: the case fixes it (the design height) so that earlier cases do not decide it.
  struct TKeepScaling {
    // Previous is initialised before the constructor's body runs, so it holds the height that was
    // in force before the reset, and the destructor can restore that for later tests.
    TKeepScaling() : Previous(FormScalingHeight()) { ResetFormScaling(13); }
    ~TKeepScaling() { ResetFormScaling(Previous); }
    int32_t Previous;
  } keepScaling;
  // Turns position and size into edges, so that the layout can be checked with plain comparisons
  // of left, top, right and bottom.
  const auto boundsOf = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  std::string caption;
  TRect client{}, edit{}, ok{}, cancel{};
  // These start with values that would fail the checks below, so a runner that is never called
  // cannot let the test pass.
  uint32_t editStyle = ~0u;
  bool memo = true, bars = true, dialogFrame = false;
  SetDialogRunner([&](TStdDlgForm& form) {
    auto& dialog = static_cast<TStrEditForm&>(form);
    // The windows must exist before the edit's window style is read, so the form's handle is
    // created first.
    form.HandleNeeded();
    caption = form.GetCaption();
    client = form.GetClientRect();
    edit = boundsOf(dialog.StrEdt);
    ok = boundsOf(form.DlgButtons()->Button(dbOK));
    cancel = boundsOf(form.DlgButtons()->Button(dbCancel));
    memo = dynamic_cast<TMemo*>(dialog.StrEdt) != nullptr;
    editStyle = static_cast<uint32_t>(win::GetWindowLongA(dialog.StrEdt->Handle(), win::GWL_STYLE));
    bars = form.HorzScrollBar()->IsNeeded() || form.VertScrollBar()->IsNeeded();
    dialogFrame = form.BorderStyle() == bsDialog;
    dialog.StrEdt->SetCaption("my mark");
    return PressDialogOk(form);
  });
  // Takes the place of the panel that the insert commands report to, and restores the previous
  // services when it goes out of scope. The highlighted name it records is how the test learns
  // which bookmark was inserted.
  struct TPanel : IInsertCommandServices {
    TPanel() : previous(SetInsertCommandServices(this)) {}
    ~TPanel() override { SetInsertCommandServices(previous); }
    void HighlightBookmark(const std::string& name) override { Highlighted = name; }
    IInsertCommandServices* previous;
    std::string Highlighted;
  } panel;
  TDoc doc(false);
  TCommandManager manager;
  EXPECT_TRUE(ExecuteInsertCommand(cmd::NewBookmark, doc, manager));
  EXPECT_EQ(caption, "New bookmark");
  EXPECT_TRUE(dialogFrame);
  EXPECT_FALSE(bars);
  EXPECT_FALSE(memo);
  // The mask keeps just the multi-line and scroll bar bits, so other style bits may change without
  // failing the test.
  EXPECT_EQ(editStyle & (win::ES_MULTILINE | win::WS_HSCROLL | win::WS_VSCROLL), 0u);
  for (const TRect& r : {edit, ok, cancel}) {
    EXPECT_GE(r.Left, client.Left);
    EXPECT_GE(r.Top, client.Top);
    EXPECT_LE(r.Right, client.Right);
    EXPECT_LE(r.Bottom, client.Bottom);
  }
  // OK must start at or below the bottom of the edit and end before Cancel begins; touching edges
  // are allowed.
  EXPECT_GE(ok.Top, edit.Bottom);
  EXPECT_LE(ok.Right, cancel.Left);
  // The typed name, its blank made "_", is the bookmark the panel highlights after inserting it.
  EXPECT_EQ(panel.Highlighted, "my_mark");
}

TEST_F(HotKeyDialogsTest, TheVezurOdedPanelSitsAboveTheEditorAndFollowsItsSwitch) {
  const TOptions saved = Options();
  Options().Edit.PowerType = false;
  Options().Spellcheck.Flags2 = 0;
  Options().Edit.PowerType_SuggAddedLength = 3;
  std::unique_ptr<TStdDlgForm> form(new TStdDlgForm(nullptr));
  form->SetClientWidthProp(340);
  form->SetClientHeightProp(120);
  auto* text = new TEdit(form.get());
  text->SetParent(form.get());
  text->SetBounds(8, 8, 200, 21);
  // Taken before the panel is built, because building it moves the edit down and makes the form
  // taller.
  const int32_t height = form->GetClientHeight();
  // The panel keeps writing to this variable after it is built, so it must outlive the panel.
  // Being declared earlier, it is destroyed later.
  bool collect = true;
  std::unique_ptr<TPowerTypePanel> panel = BuildPowerTypePanel(*form, text, collect);
  EXPECT_EQ(text->MaxLength(), 63);
  EXPECT_GT(text->Top(), panel->Enable->Top());
  EXPECT_GT(panel->Collect->Top(), text->Top());
  EXPECT_GT(form->GetClientHeight(), height);
  EXPECT_EQ(panel->Exclude->Left() - panel->Collect->Left(), 20);
  EXPECT_EQ(panel->Length->Value(), 3);
  // Off: the other switches are disabled.
  EXPECT_FALSE(panel->Enable->Checked());
  EXPECT_FALSE(panel->Collect->Enabled());
  EXPECT_FALSE(panel->Length->Enabled());
  {
    // Switched on while spellchecking as you type is off, answered No: it stays off.
    TMessageRecorder boxes;
    boxes.Answer(mrNo);
    // Setting the tick runs the same handler as a click. When No takes the tick back, that second
    // change must not ask again, hence exactly one call.
    panel->Enable->SetChecked(true);
    EXPECT_EQ(boxes.Calls.size(), 1u);
    EXPECT_FALSE(panel->Enable->Checked());
    EXPECT_FALSE(Options().Edit.PowerType);
  }
  {
    TMessageRecorder boxes;
    boxes.Answer(mrYes);
    panel->Enable->SetChecked(true);
    EXPECT_TRUE(Options().Edit.PowerType);
    EXPECT_TRUE(panel->Collect->Enabled());
    EXPECT_TRUE(panel->Exclude->Enabled());
  }
  // Clearing Collect writes through to the variable given at the build and disables Exclude, which
  // depends on it.
  panel->Collect->SetChecked(false);
  EXPECT_FALSE(collect);
  EXPECT_FALSE(panel->Exclude->Enabled());
  panel->Length->SetCaption("25");
  EXPECT_FALSE(panel->Length->IsValid());
  Options() = saved;
}

// Rename Clip: the new name replaces the file's name part, keeps its extension and never
// takes the place of an existing file.
TEST_F(HotKeyDialogsTest, RenamingAClipKeepsItsExtensionAndNeverReplacesAFile) {
  // Plays the clip panel for the rename command: it supplies the selected path, takes over the new
  // one and counts how often the library is reported as changed.
  struct TPanel : IInsertCommandServices {
    TPanel() : previous(SetInsertCommandServices(this)) {}
    ~TPanel() override { SetInsertCommandServices(previous); }
    std::string SelectedClip() const override { return Selected; }
    void SelectClip(const std::string& path) override { Selected = path; }
    void MarkClipLibraryChanged() override { ++Changed; }
    IInsertCommandServices* previous;
    std::string Selected;
    int32_t Changed = 0;
  } panel;
  TTestDir dir;
  const std::string a = dir.Path("Letter.rtf");
  const std::string b = dir.Path("Taken.rtf");
  WriteFile(a, "{\\rtf1 a}");
  WriteFile(b, "{\\rtf1 b}");
  std::string typed;
  SetDialogRunner([&](TStdDlgForm& form) {
    // The variable typed is captured by reference, so this one runner serves both renames with
    // whatever name is set before each.
    static_cast<TStrEditForm&>(form).StrEdt->SetCaption(typed);
    return PressDialogOk(form);
  });
  TDoc doc(false);
  TCommandManager manager;
  panel.Selected = a;
  typed = "Taken";
  // The command returns true although the name is taken, so the result does not tell whether a
  // rename took place. The contents of both files and the unchanged selection do.
  EXPECT_TRUE(ExecuteInsertCommand(5212, doc, manager));
  EXPECT_EQ(ReadFile(b), "{\\rtf1 b}");
  EXPECT_EQ(ReadFile(a), "{\\rtf1 a}");
  EXPECT_EQ(panel.Selected, a);
  typed = "Memo";
  EXPECT_TRUE(ExecuteInsertCommand(5212, doc, manager));
  EXPECT_EQ(panel.Selected, dir.Path("Memo.rtf"));
  EXPECT_EQ(ReadFile(dir.Path("Memo.rtf")), "{\\rtf1 a}");
  // Two runs but one change: the refused rename must not mark the library as changed.
  EXPECT_EQ(panel.Changed, 1);
}

}  // namespace
}  // namespace qv::test
