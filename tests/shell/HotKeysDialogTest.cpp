// The Hot Keys dialog: its categories, assigning, removing and restoring keys with the
// refusals and questions, Restore All in the stored settings, Cancel through EditHotKeys, the
// Assigned Hot Keys list, the dialog from the menu and as it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "formats/pictures/PNG.h"
#include "foundation/Graphic.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Picture.h"
#include "foundation/Settings.h"
#include "foundation/StringLists.h"
#include "foundation/ThemePictures.h"
#include "framework/HotKeyEdit.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/desktop/IconTheme.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "shell/HotKeysDialog.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarImages.h"

namespace qv::test {
namespace {

constexpr uint32_t kHkdCtrlS = 0x005304, kHkdF2 = 0x007100, kHkdF12 = 0x007B00;
constexpr uint32_t kHkdCtrlKQ = 0x514B04, kHkdCtrlJ = 0x004A07, kHkdCtrlShiftJ = 0x004A05;

// The texts stand in the order a sorted string list gives them.
template <class Row>
bool SortedAsAList(const std::vector<Row>& rows) {
  TStringList list;
  for (const Row& row : rows) list.Add(row.Text);
  list.Sort();
  for (size_t i = 0; i < rows.size(); ++i)
    if (list.Strings(static_cast<int32_t>(i)) != rows[i].Text) return false;
  return true;
}

// The process-wide hot-key manager is put back as the test found it.
class HotKeysDialogTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    THotKeyManager& keys = HotKeys();
    overrides_.assign(keys.Overrides().Data(), keys.Overrides().Data() + keys.Overrides().Count());
    for (int32_t k = 0; k < kComplexCommandKinds; ++k) complex_.push_back(keys.ComplexCommandKeys(k).GetText());
    symbols_ = keys.SymbolKeys().GetText();
    sizes_ = OptionsHolder().Data().FontSizes;
  }
  void TearDown() override {
    SetDialogRunner(nullptr);
    THotKeyManager& keys = HotKeys();
    keys.Overrides().SetContent(overrides_.data(), static_cast<int32_t>(overrides_.size()));
    for (int32_t k = 0; k < kComplexCommandKinds; ++k) keys.ComplexCommandKeys(k).SetText(complex_[static_cast<size_t>(k)]);
    keys.SymbolKeys().SetText(symbols_);
    OptionsHolder().Data().FontSizes = sizes_;
    MainWindowFixture::TearDown();
  }
  // The model on the rows of a category, and the index of a row.
  static size_t RowOf(const THotKeysModel& model, int64_t object) {
    for (size_t i = 0; i < model.Rows().size(); ++i)
      if (model.Rows()[i].Object == object) return i;
    ADD_FAILURE() << "no row " << object;
    return 0;
  }
  std::vector<uint8_t> overrides_;
  std::vector<std::string> complex_;
  std::string symbols_;
  std::vector<int32_t> sizes_;
};

TEST_F(HotKeysDialogTest, CategoriesLeaveOutTheCustomOnesAndEndWithAllCommandsAndTheFourKinds) {
  const std::vector<THotKeyCategory> list = THotKeysModel::Categories();
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[0].Name, "File");
  EXPECT_EQ(list[6].Name, "Tools");
  EXPECT_EQ(list[7].Name, "Hyperlink History");  // the line break became a blank
  EXPECT_EQ(list[7].Object, 10);
  EXPECT_EQ(list[24].Name, "Help");
  EXPECT_EQ(list[25].Name, "All Commands");
  EXPECT_EQ(list[25].Object, kAllCommandsCategory);
  const char* kinds[] = {"Fonts", "Font Sizes", "Font Colors", "Highlight Colors"};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(list[26 + static_cast<size_t>(k)].Name, kinds[k]);
    EXPECT_EQ(~list[26 + static_cast<size_t>(k)].Object, k);
  }
  // "All Commands" is sorted and holds no command with a parameter record.
  THotKeysModel model(HotKeys());
  model.SelectCategory(kAllCommandsCategory);
  ASSERT_GT(model.Rows().size(), 100u);
  EXPECT_TRUE(SortedAsAList(model.Rows()));
  for (const THotKeyRow& row : model.Rows()) EXPECT_LT(row.Object, 200000);
  // Sizes in points from half-points; colours from the palette's second entry, "(None)" first
  // for highlights.
  OptionsHolder().Data().FontSizes = {16, 21, 24};
  model.SelectCategory(~1);
  ASSERT_EQ(model.Rows().size(), 3u);
  EXPECT_EQ(model.Rows()[1].Text, "10.5 pt");
  EXPECT_EQ(model.Rows()[1].Object, 21);
  model.SelectCategory(~3);
  EXPECT_EQ(model.Rows()[0].Text, "(None)");
  EXPECT_EQ(model.Rows()[0].Object, 0xFF000000);
  EXPECT_EQ(model.Rows().size(), OptionsHolder().Data().Palette.size());
}

// The edge cases: taking a key from another command, the chord refused for the system-wide
// command, reserved keys, and restoring a key given away.
TEST_F(HotKeysDialogTest, AssignAsksRefusesAndRestoreTakesTheKeyBack) {
  THotKeysModel model(HotKeys());
  model.SelectCategory(kAllCommandsCategory);
  const size_t saveAs = RowOf(model, cmd::SaveDocumentAs);
  {
    TMessageRecorder boxes;
    boxes.Answer(mrYes);
    EXPECT_TRUE(model.Assign(saveAs, kHkdCtrlS));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text,
              "The \"Ctrl+S\" hot key is already assigned to the \"Save document\" command.\rWould you like to "
              "reassign this hot key to the \"Save document as...\" command?");
  }
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::SaveDocument), (std::vector<uint32_t>{kHkdF2}));
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::SaveDocumentAs), (std::vector<uint32_t>{kHkdF12, kHkdCtrlS}));
  EXPECT_FALSE(model.CanAssign(saveAs, kHkdCtrlS));  // it holds the key now
  EXPECT_TRUE(model.CanRestore(saveAs));
  // Restoring Save document takes Ctrl+S back from Save document as.
  const size_t save = RowOf(model, cmd::SaveDocument);
  model.Restore(save);
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::SaveDocument), (std::vector<uint32_t>{kHkdCtrlS, kHkdF2}));
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::SaveDocumentAs), (std::vector<uint32_t>{kHkdF12}));
  EXPECT_FALSE(model.CanRestore(save));

  const size_t next = RowOf(model, cmd::ShowNextMisspelling);
  struct TCase {
    size_t Row;
    uint32_t Key;
    const char* Message;
  } refused[] = {
      {next, kHkdCtrlKQ,
       "The \"Show next misspelling\" operation cannot be associated with\ra hot key containing any of the "
       "following components:\r\rCtrl+K\rCtrl+Shift+K\rShift+Alt+K"},
      {saveAs, 0x001B00, "The \"Esc\" hot key is reserved. Please choose another hot key."},
      {saveAs, 0x002404, "The \"Ctrl+Home\" hot key is reserved. Please choose another hot key."},
      {saveAs, 0x007302, "The \"Alt+F4\" hot key is reserved. Please choose another hot key."},
  };
  const int64_t before = HotKeys().Overrides().Count();
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Message);
    TMessageRecorder boxes;
    boxes.Answer(mrOk);
    EXPECT_FALSE(model.Assign(c.Row, c.Key));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Text, c.Message);
    EXPECT_EQ(boxes.Calls[0].Kind, mkInformation);
  }
  EXPECT_EQ(HotKeys().Overrides().Count(), before);
  // A one-stroke key is fine for the system-wide command; No to a question changes nothing.
  {
    TMessageRecorder boxes;
    EXPECT_TRUE(model.Assign(next, kHkdCtrlShiftJ));
    boxes.Answer(mrNo);
    EXPECT_FALSE(model.Assign(saveAs, kHkdF2));
    EXPECT_EQ(HotKeys().FindCommand(kHkdF2), cmd::SaveDocument);
  }
  // Remove takes the selected key; the command then differs from its table.
  model.Remove(next, kHkdCtrlShiftJ);
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::ShowNextMisspelling), HotKeys().GetTableKeys(cmd::ShowNextMisspelling));
}

// A complex item holds one key: a new one replaces its line; Remove and Restore delete it.
TEST_F(HotKeysDialogTest, AComplexItemHasAtMostOneKey) {
  OptionsHolder().Data().FontSizes = {16, 21, 24};
  THotKeysModel model(HotKeys());
  model.SelectCategory(~1);
  TMessageRecorder boxes;
  EXPECT_TRUE(model.Assign(1, kHkdCtrlJ));
  EXPECT_TRUE(model.Assign(1, kHkdCtrlShiftJ));
  EXPECT_EQ(HotKeys().ComplexCommandKeys(1).GetText(), "21\t" + std::to_string(kHkdCtrlShiftJ));
  EXPECT_EQ(model.CurrentKeys(1), (std::vector<uint32_t>{kHkdCtrlShiftJ}));
  EXPECT_TRUE(model.OriginalKeys(1).empty());
  EXPECT_EQ(model.TargetName(1), "Font size (10.5 pt)");
  model.Remove(1, kHkdCtrlShiftJ);
  EXPECT_EQ(HotKeys().ComplexCommandKeys(1).GetCount(), 0);
  EXPECT_TRUE(boxes.Calls.empty());
}

// Restore All empties the override block to four zero bytes in the stored settings and drops
// the complex keys; the symbol keys stay.
TEST_F(HotKeysDialogTest, RestoreAllStoresFourZeroBytesAndKeepsSymbolKeys) {
  THotKeyManager& keys = HotKeys();
  keys.RemoveCommandKey(cmd::SaveDocument, kHkdF2);
  keys.AddComplexCommandKey(0, {"Arial", 0}, kHkdCtrlJ);
  keys.SymbolKeys().SetText("Symbol\t945\t" + std::to_string(kHkdCtrlShiftJ));
  THotKeysModel model(keys);
  {
    TMessageRecorder boxes;
    boxes.Answer(mrNo).Answer(mrYes);
    EXPECT_FALSE(model.RestoreAll());
    EXPECT_GT(keys.Overrides().Count(), 4);
    EXPECT_TRUE(model.RestoreAll());
    EXPECT_EQ(boxes.Calls[0].Text, "Do you want to restore the original hot keys of Quorvane?");
  }
  TTestDir dir;
  const std::string ini = dir.Path("keys.ini");
  {
    TIniFile out(ini, TIniFile::kWrite);
    keys.Save(out);
  }
  TIniFile in(ini, TIniFile::kRead);
  in.OpenSection("General");
  EXPECT_EQ(in.ReadBinary("HotKeyOverridesEx"), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(keys.GetCommandKeys(cmd::SaveDocument), (std::vector<uint32_t>{kHkdCtrlS, kHkdF2}));
  EXPECT_EQ(keys.ComplexCommandKeys(0).GetCount(), 0);
  EXPECT_EQ(keys.SymbolKeys().GetCount(), 1);
}

// Cancel through EditHotKeys puts the override block and the complex keys back, but a symbol
// line deleted by a reassignment stays deleted.
TEST_F(HotKeysDialogTest, CancelRestoresOverridesAndComplexKeysButNotTakenSymbolKeys) {
  THotKeyManager& keys = HotKeys();
  keys.SymbolKeys().SetText("Symbol\t945\t" + std::to_string(kHkdCtrlShiftJ));
  const std::vector<uint8_t> before(keys.Overrides().Data(), keys.Overrides().Data() + keys.Overrides().Count());
  TMessageRecorder boxes;
  boxes.Answer(mrYes);
  bool ran = false;
  SetDialogRunner([&](TStdDlgForm& form) {
    auto* dialog = dynamic_cast<THotKeysFrm*>(&form);
    ran = dialog != nullptr;
    if (!dialog) return static_cast<int32_t>(mrCancel);
    dialog->CategoryLstBx->SetItemIndex(0);  // File
    dialog->CategoryClick();
    dialog->CmdLstBx->SetItemIndex(static_cast<int32_t>(RowOf(dialog->Model, cmd::SaveDocumentAs)));
    dialog->ShowSelectedItem();
    dialog->HotKey->SetHotKey(kHkdCtrlShiftJ);
    dialog->UpdateAssignButton();
    dialog->AssignClick();
    keys.AddComplexCommandKey(2, {"", 255}, kHkdCtrlJ);
    return static_cast<int32_t>(mrCancel);
  });
  EXPECT_FALSE(keys.EditHotKeys());
  EXPECT_TRUE(ran);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_NE(boxes.Calls[0].Text.find("to the \"'Symbol' symbol #945\" command."), std::string::npos);
  EXPECT_EQ(std::vector<uint8_t>(keys.Overrides().Data(), keys.Overrides().Data() + keys.Overrides().Count()), before);
  EXPECT_EQ(keys.ComplexCommandKeys(2).GetCount(), 0);
  EXPECT_EQ(keys.SymbolKeys().GetCount(), 0);
}

// The form: the lists and buttons follow the selected command; OK with a key entered but not
// assigned asks, and No keeps the dialog open.
TEST_F(HotKeysDialogTest, TheFormFollowsTheSelectionAndAsksBeforeClosingWithAnUnassignedKey) {
  std::unique_ptr<THotKeysFrm> form(new THotKeysFrm(nullptr));
  EXPECT_EQ(form->AllCommandsIndex(), 25);
  EXPECT_EQ(form->CmdLstBx->GetItemIndex(), 0);
  form->CmdLstBx->SetItemIndex(static_cast<int32_t>(RowOf(form->Model, cmd::SaveDocument)));
  form->ShowSelectedItem();
  EXPECT_EQ(form->AssignedLstBx->Items()->GetCount(), 2);
  EXPECT_EQ(form->AssignedLstBx->Items()->Get(1), "F2");
  EXPECT_TRUE(form->AssignedLstBx->Enabled());
  EXPECT_TRUE(form->RmvBtn->Enabled());
  EXPECT_FALSE(form->RestoreBtn->Enabled());
  EXPECT_FALSE(form->AssignBtn->Enabled());
  form->AssignedLstBx->SetItemIndex(1);
  form->RemoveClick();
  EXPECT_EQ(form->AssignedLstBx->Items()->GetCount(), 1);
  EXPECT_TRUE(form->RestoreBtn->Enabled());
  EXPECT_EQ(form->OriginalLstBx->Items()->GetCount(), 2);
  form->RestoreClick();
  EXPECT_EQ(form->AssignedLstBx->Items()->GetCount(), 2);
  // A command without keys: "(None)", the list and Remove disabled.
  form->CmdLstBx->SetItemIndex(static_cast<int32_t>(RowOf(form->Model, cmd::ViewBackups)));
  form->ShowSelectedItem();
  ASSERT_EQ(form->AssignedLstBx->Items()->GetCount(), 1);
  EXPECT_EQ(form->AssignedLstBx->Items()->Get(0), "(None)");
  EXPECT_FALSE(form->AssignedLstBx->Enabled());
  EXPECT_FALSE(form->RmvBtn->Enabled());
  form->HotKey->SetHotKey(kHkdCtrlShiftJ);
  form->UpdateAssignButton();
  EXPECT_TRUE(form->AssignBtn->Enabled());
  TMessageRecorder boxes;
  boxes.Answer(mrNo).Answer(mrYes);
  EXPECT_EQ(PressDialogOk(*form), mrNone);
  EXPECT_EQ(PressDialogOk(*form), mrOk);
  ASSERT_EQ(boxes.Calls.size(), 2u);
  EXPECT_EQ(boxes.Calls[0].Text,
            "Are you sure that you want to close this dialog without assigning the \"Ctrl+Shift+J\" hot key to the "
            "\"View Backups\" command?");
  EXPECT_EQ(HotKeys().GetCommandKeys(cmd::ViewBackups).size(), 0u);
}

// The Assigned Hot Keys list: every key once, the user's own in bold, complex, symbol and
// sorted; its text for the clipboard joins the lines with CR LF.
TEST_F(HotKeysDialogTest, TheAssignedListMarksTheUsersKeysAndCopiesItsText) {
  THotKeyManager& keys = HotKeys();
  keys.AddCommandKey(cmd::SaveDocumentAs, kHkdCtrlJ);
  keys.AddComplexCommandKey(1, {"", 21}, kHkdCtrlShiftJ);
  keys.SymbolKeys().SetText("Symbol\t945\t" + std::to_string(0x004A06));
  const std::vector<TAssignedHotKeyLine> lines = AssignedHotKeyLines(keys);
  auto find = [&](const std::string& text) -> const TAssignedHotKeyLine* {
    for (const TAssignedHotKeyLine& line : lines)
      if (line.Text == text) return &line;
    return nullptr;
  };
  struct TCase {
    const char* Text;
    bool Bold;
  } cases[] = {
      {"Ctrl+Shift+Alt+J\tSave document as...", true},  {"F12\tSave document as...", false},
      {"Ctrl+S\tSave document", false},       {"Ctrl+Shift+J\tFont size (10.5 pt)", true},
      {"Ctrl+Alt+J\t'Symbol' symbol #945", true},
  };
  for (const TCase& c : cases) {
    const TAssignedHotKeyLine* line = find(c.Text);
    ASSERT_NE(line, nullptr) << c.Text;
    EXPECT_EQ(line->Bold, c.Bold) << c.Text;
  }
  EXPECT_TRUE(SortedAsAList(lines));
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i - 1].Text, lines[i].Text);
  // Every line names its key: the table's unnamed Alt+0x3D of "Calculate" makes none.
  for (const TAssignedHotKeyLine& line : lines) EXPECT_NE(line.Text.substr(0, 1), "\t") << line.Text;
  std::string text;
  SetDialogRunner([&](TStdDlgForm& form) {
    auto* list = dynamic_cast<TAssignedHotKeysForm*>(&form);
    if (list) text = list->ListText();
    return static_cast<int32_t>(mrOk);
  });
  ShowAssignedHotKeys();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), lines[0].Text);
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), lines.size() - 1);
}

// Damaged settings lines of complex and symbol keys are left out of the list; the whole
// lines among them still show.
TEST_F(HotKeysDialogTest, TheAssignedListSkipsDamagedLines) {
  THotKeyManager& keys = HotKeys();
  keys.ComplexCommandKeys(1).SetText("garbage\r\n21\t\r\n\t12\r\n21\tx\r\n99999999999999999999\t5\r\n21\t" +
                                     std::to_string(kHkdCtrlJ) + "\r\n24\t99999999999");
  keys.ComplexCommandKeys(0).SetText("\t\t\r\nArial");
  keys.SymbolKeys().SetText("Symbol\t-3\t17414\r\nSymbol\t945\r\n\t\t\t");
  std::vector<TAssignedHotKeyLine> lines;
  ASSERT_NO_THROW(lines = AssignedHotKeyLines(keys));
  size_t user = 0;
  for (const TAssignedHotKeyLine& line : lines)
    if (line.Bold) {
      ++user;
      EXPECT_EQ(line.Text, "Ctrl+Shift+Alt+J\tFont size (10.5 pt)");
    }
  EXPECT_EQ(user, 1u);
}

// Tools > Customize > Hot Keys... (642) opens the dialog through EditHotKeys.
TEST_F(HotKeysDialogTest, TheMenuItemOpensTheDialog) {
  InstallEditFileCommands();
  int32_t shown = 0;
  SetDialogRunner([&](TStdDlgForm& form) {
    if (dynamic_cast<THotKeysFrm*>(&form)) ++shown;
    return static_cast<int32_t>(mrCancel);
  });
  Main().CreateMenus();
  TMenuItem* item = FindMenuItemByTag(Main().MainMenu(), cmd::HotKeys);
  ASSERT_NE(item, nullptr);
  item->Click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(FileCommandServices().ExecuteToolsDialog(cmd::HotKeys), 0);
  EXPECT_EQ(shown, 2);
  UninstallEditFileCommands();
}

TEST_F(HotKeysDialogTest, TheDialogAsItOpens) {
  win::test::TFakeTextScope fakeText;
  const size_t formats = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  desktop::SetIconThemes(std::make_unique<desktop::TIconThemes>(std::vector<std::string>{}));
  ClearThemePictureCache();
  SetToolbarImageSize(true, 0);
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  {
    std::unique_ptr<THotKeysFrm> form(new THotKeysFrm(nullptr));
    form->CmdLstBx->SetItemIndex(static_cast<int32_t>(RowOf(form->Model, cmd::SaveDocument)));
    form->ShowSelectedItem();
    form->Show();
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        "golden/shell/hot-keys-dialog");
    form->Hide();
  }
  win::SetKeyboardCuesShown(cues);
  DoneToolbarUnit();
  desktop::SetIconThemes(nullptr);
  ClearThemePictureCache();
  FileFormats().Truncate(formats);
}

}  // namespace
}  // namespace qv::test
