// The extended file dialogs running on the headless backend: the preview pane and the folder
// row placed against the standard controls (also after the dialog grows), a folder chosen in
// the folder box typed into the file-name box and entered (the typed name comes back), a locked
// history that keeps its folders, and the folder history editor's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TempDir.h"
#include "foundation/Canvas.h"
#include "foundation/FileUtils.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "framework/commdlg/CommDlg.h"
#include "shell/FileDialogs.h"
#include "shell/FilePreview.h"

namespace qv::test {
namespace {

class FileDialogsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    saved_ = Options();
    Options().Internal.OpenDlgSize = 0;
  }
  void TearDown() override {
    Options() = saved_;
    AppFixture::TearDown();
  }
  // The rectangle of a control of the running dialog in the coordinates of the window that holds
  // the extended controls.
  static TRect ItemIn(int id, win::HWND target) {
    TRect rect{};
    const win::HWND item = ForegroundDialogItem(id);
    EXPECT_TRUE(item) << id;
    EXPECT_TRUE(DialogItemRect(item, rect));
    TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
    win::MapWindowPoints(win::GetForegroundWindow(), target, corners, 2);
    return {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }
  static std::string FolderOf(TOpenDialog& dialog) {
    char buffer[1024] = {};
    win::SendMessageA(win::GetParent(dialog.Handle()), commdlg::CDM_GETFOLDERPATH, sizeof(buffer),
                      reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  static std::string EditText() {
    char buffer[300] = {};
    win::GetWindowTextA(ForegroundDialogItem(commdlg::kIdFileNameEdit), buffer, sizeof(buffer));
    return buffer;
  }
  void CloseDialog() {
    backend_->Script([] { win::PostMessageA(win::GetForegroundWindow(), win::WM_CLOSE, 0, 0); });
  }

  // The file dialogs and the template commands change the current folder.
  TKeepCurrentFolder keepCurrentFolder_;
  TTestDir dir_;
  TOptions saved_;
};

// Where the pane and the row stand against the placeholder and the standard controls.
struct TPlacement {
  TRect Area{}, Client{}, Pane{}, Row{}, Box{}, Edit{}, Ok{};
  int32_t LabelLeft = 0, NameLabelLeft = 0;
};

TPlacement PlacementOf(TExOpenDialog& dialog) {
  TPlacement p;
  const win::HWND window = dialog.Handle();
  p.Area = dialog.GetStaticRect();
  win::GetClientRect(window, p.Client);
  TFilePreviewPanel* pane = dialog.PreviewPane();
  p.Pane = {pane->Left(), pane->Top(), pane->Left() + pane->Width(), pane->Top() + pane->Height()};
  TPanel* row = dialog.FolderRow();
  p.Row = {row->Left(), row->Top(), row->Left() + row->Width(), row->Top() + row->Height()};
  TComboBox* box = dialog.FolderBox();
  p.Box = {row->Left() + box->Left(), row->Top() + box->Top(), row->Left() + box->Left() + box->Width(),
           row->Top() + box->Top() + box->Height()};
  p.LabelLeft = row->Left() + dialog.FolderLabel()->Left();
  TRect rect{};
  const win::HWND item = ForegroundDialogItem(commdlg::kIdFileNameEdit);
  if (item && DialogItemRect(item, rect)) {
    TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
    win::MapWindowPoints(win::GetForegroundWindow(), window, corners, 2);
    p.Edit = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }
  if (const win::HWND ok = ForegroundDialogItem(commdlg::kIdOk); ok && DialogItemRect(ok, rect)) {
    TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
    win::MapWindowPoints(win::GetForegroundWindow(), window, corners, 2);
    p.Ok = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  }
  if (const win::HWND label = ForegroundDialogItem(commdlg::kIdFileNameLabel); label && DialogItemRect(label, rect)) {
    TPoint corner{rect.Left, rect.Top};
    win::MapWindowPoints(win::GetForegroundWindow(), window, &corner, 1);
    p.NameLabelLeft = corner.X;
  }
  return p;
}

void ExpectPlacedAgainstThePlaceholder(const TPlacement& p, const char* when) {
  SCOPED_TRACE(when);
  ASSERT_GT(p.Area.Width(), 0);
  // The pane: from the placeholder's right edge to the client's, 4 pixels under the top.
  EXPECT_EQ(p.Pane.Left, p.Area.Right);
  EXPECT_EQ(p.Pane.Right, p.Client.Right);
  EXPECT_EQ(p.Pane.Top, p.Client.Top + 4);
  // The row: under the placeholder; its box under the file-name box, its label under the
  // file-name label.
  EXPECT_EQ(p.Row.Left, p.Area.Left);
  EXPECT_EQ(p.Row.Top, p.Area.Bottom);
  EXPECT_EQ(p.Box.Left, p.Edit.Left);
  EXPECT_EQ(p.Box.Right - p.Box.Left, p.Edit.Width());
  EXPECT_EQ(p.LabelLeft, p.NameLabelLeft);
  EXPECT_GE(p.Row.Right, p.Ok.Right - 1);
}

TEST_F(FileDialogsTest, ThePaneAndTheFolderRowFollowThePlaceholder) {
  TExOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  TPlacement first, grown;
  backend_->Script([&] { first = PlacementOf(dialog); });
  backend_->Script([&] {
    // The dialog made larger: the placeholder stretches, the pane and the row follow it.
    const win::HWND explorer = win::GetParent(dialog.Handle());
    TRect window;
    win::GetWindowRect(explorer, window);
    win::SetWindowPos(explorer, win::HWND(), window.Left, window.Top, window.Width() + 120, window.Height() + 60,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  });
  backend_->Script([&] { grown = PlacementOf(dialog); });
  CloseDialog();
  dialog.Execute();
  ExpectPlacedAgainstThePlaceholder(first, "first");
  ExpectPlacedAgainstThePlaceholder(grown, "grown");
  EXPECT_GT(grown.Area.Right, first.Area.Right);
  // After a move or resize the pane reaches down to the folder box's line.
  EXPECT_EQ(grown.Pane.Bottom, grown.Row.Top + grown.Edit.Height() - 3);
}

// The offered read-only box lies whole inside the dialog's client area, under the placeholder,
// tall enough for the two lines of its caption: the dialog makes room under the placeholder
// when the row's controls need more than the template leaves.
TEST_F(FileDialogsTest, TheOfferedReadOnlyBoxLiesInsideTheDialog) {
  TExOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.ReadOnlyOffered = true;
  TRect client{}, box{}, area{};
  bool visible = false;
  int32_t lineHeight = 0;
  backend_->Script([&] {
    const win::HWND explorer = win::GetParent(dialog.Handle());
    win::GetClientRect(explorer, client);
    TCheckBox* readOnly = dialog.ReadOnlyBox();
    visible = readOnly->Visible();
    TPoint corners[2] = {{0, 0}, {readOnly->Width(), readOnly->Height()}};
    win::MapWindowPoints(readOnly->Handle(), explorer, corners, 2);
    box = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
    area = dialog.GetStaticRect();
    TCanvas canvas;
    canvas.AssignFont(&readOnly->Font());
    canvas.AttachHandle(ScreenContext());
    lineHeight = canvas.LineHeight();
    canvas.AttachHandle(gdi::HDC());
  });
  CloseDialog();
  dialog.Execute();
  EXPECT_TRUE(visible);
  EXPECT_GE(box.Top, area.Bottom);
  EXPECT_GE(box.Left, client.Left);
  EXPECT_LE(box.Right, client.Right);
  EXPECT_LE(box.Bottom, client.Bottom);
  EXPECT_GE(box.Height(), 2 * lineHeight);
}

TEST_F(FileDialogsTest, AChosenFolderIsEnteredAndTheTypedNameComesBack) {
  ForceFolders(dir_.Path("sub"));
  TFileList history(1);
  history.Names().Add(dir_.Path("sub") + "/");
  TExOpenDialog dialog(nullptr);
  dialog.FolderHistory = &history;
  dialog.SetInitialDir(dir_.Path());
  dialog.SetFileName("typed.rtf");
  std::vector<std::string> items;
  std::string before, folder, text;
  int32_t index = -2;
  backend_->Script([&] {
    items = dialog.FolderBoxItems();
    before = EditText();
    dialog.FolderBoxClick(0);
  });
  backend_->Script([&] {
    folder = FolderOf(dialog);
    text = EditText();
    index = dialog.FolderBox()->GetItemIndex();
  });
  CloseDialog();
  dialog.Execute();
  ASSERT_EQ(items.size(), 5u);  // the folder, the separator, the two removals, the editor
  EXPECT_EQ(items[0].substr(items[0].size() - 4), "sub/");
  EXPECT_EQ(items[4], kEditHistoryEntry);
  EXPECT_EQ(before, "typed.rtf");
  EXPECT_EQ(folder, dir_.Path("sub"));
  EXPECT_EQ(text, "typed.rtf");
  EXPECT_EQ(index, 0);
}

// A file chosen elsewhere puts its folder first, unless the history is locked.
TEST_F(FileDialogsTest, ALockedHistoryKeepsItsFolders) {
  ForceFolders(dir_.Path("other"));
  WriteFile(dir_.Path("other/a.rtf"), "x");
  Options().General.DocsToKeep = 9;
  for (bool locked : {false, true}) {
    TFileList history(1);
    history.Names().Add("/kept/");
    history.SetLocked(locked);
    TExOpenDialog dialog(nullptr);
    dialog.FolderHistory = &history;
    dialog.SetInitialDir(dir_.Path("other"));
    dialog.SetFileName("a.rtf");
    std::vector<std::string> shown;
    backend_->Script([&] {
      shown = dialog.FolderBoxItems();
      win::SendMessageA(win::GetForegroundWindow(), win::WM_COMMAND, commdlg::kIdOk,
                        static_cast<LPARAM>(ForegroundDialogItem(commdlg::kIdOk).Value));
    });
    ASSERT_TRUE(dialog.Execute()) << locked;
    ASSERT_EQ(shown.size(), 5u);
    if (locked) {
      EXPECT_EQ(history.Names().GetCount(), 1);
    } else {
      ASSERT_EQ(history.Names().GetCount(), 2);
      EXPECT_EQ(history.Names().Get(0), dir_.Path("other") + "/");
    }
  }
}

// The dialog's own controls in the template's child window share the dialog's keyboard: Tab
// from the file-name box reaches the folder box, the read-only box and the preview's mode box
// and comes back; Esc in the folder box cancels; Enter in the read-only box opens.
TEST_F(FileDialogsTest, TheOwnControlsShareTheTabRoundAndTheDialogKeys) {
  WriteFile(dir_.Path("a.rtf"), "x");
  const auto makeDialog = [this] {
    auto dialog = std::make_unique<TExOpenDialog>(nullptr);
    dialog->SetInitialDir(dir_.Path());
    dialog->ReadOnlyOffered = true;
    dialog->WithPreview = true;
    dialog->SetFileName("a.rtf");
    return dialog;
  };
  // The control a focus window belongs to (a combo box's field counts as the box).
  const auto holds = [](TWinControl* control, win::HWND focus) {
    return control && control->HandleAllocated() && focus &&
           (focus == control->Handle() || win::IsChild(control->Handle(), focus));
  };
  // The same for the windows of the shown dialog, gone once it closed.
  const auto windowsOf = [](TWinControl* control) {
    std::vector<win::HWND> windows{control->Handle()};
    for (win::HWND w = win::GetWindow(control->Handle(), win::GW_CHILD); w; w = win::GetWindow(w, win::GW_HWNDNEXT)) {
      windows.push_back(w);
    }
    return windows;
  };
  {
    auto dialog = makeDialog();
    std::vector<win::HWND> round;
    win::HWND name{};
    std::vector<win::HWND> box, readOnly, mode;
    backend_->Script([&] {
      name = ForegroundDialogItem(commdlg::kIdFileNameEdit);
      box = windowsOf(dialog->FolderBox());
      readOnly = windowsOf(dialog->ReadOnlyBox());
      mode = windowsOf(dialog->PreviewPane()->ModeBox());
      round.push_back(win::GetFocus());
      backend_->PressKey(VK_TAB);
    });
    for (int i = 0; i < 14; ++i) {
      backend_->Script([&] {
        round.push_back(win::GetFocus());
        backend_->PressKey(VK_TAB);
      });
    }
    CloseDialog();
    EXPECT_FALSE(dialog->Execute());
    ASSERT_FALSE(round.empty());
    EXPECT_EQ(round[0], name);
    size_t back = 0;
    for (size_t i = 1; i < round.size() && back == 0; ++i) {
      if (round[i] == name) {
        back = i;
      }
    }
    ASSERT_GT(back, 0u) << "the name box is not reached again";
    const auto reached = [&](const std::vector<win::HWND>& windows) {
      for (size_t i = 1; i < back; ++i) {
        if (std::find(windows.begin(), windows.end(), round[i]) != windows.end()) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(reached(box));
    EXPECT_TRUE(reached(readOnly));
    EXPECT_TRUE(reached(mode));
  }
  {
    auto dialog = makeDialog();
    bool focused = false;
    backend_->Script([&] {
      dialog->FolderBox()->SetFocus();
      focused = holds(dialog->FolderBox(), win::GetFocus());
      backend_->PressKey(VK_ESCAPE);
    });
    // Without a script step left, a dialog the key did not close fails the wait.
    EXPECT_FALSE(dialog->Execute());
    EXPECT_TRUE(focused);
    Drain();
  }
  {
    auto dialog = makeDialog();
    bool focused = false;
    backend_->Script([&] {
      dialog->ReadOnlyBox()->SetFocus();
      focused = holds(dialog->ReadOnlyBox(), win::GetFocus());
      backend_->PressKey(VK_RETURN);
    });
    EXPECT_TRUE(dialog->Execute());
    EXPECT_TRUE(focused);
    EXPECT_EQ(dialog->GetFileName(), dir_.Path("a.rtf"));
    Drain();
  }
}

// The editor's form: Remove, Add (through the folder browser), Locked; OK stores the folders in
// alphabetical order, Cancel nothing.
TEST_F(FileDialogsTest, TheHistoryEditorFormStoresSortedFoldersOnOkOnly) {
  TFileList history(1);
  history.Names().Add("/zeta/");
  history.Names().Add("/alpha/");
  history.Names().Add("/mid/");
  TFolderBrowser previousBrowser = SetFolderBrowser([](const std::string& title, std::string& folder) {
    EXPECT_EQ(title, "Choose a folder to add to the history list:");
    folder = "/beta";
    return true;
  });
  std::vector<std::string> listed;
  bool removeEnabledAtEnd = true;
  TFolderHistoryFormRunner previousRunner = SetFolderHistoryFormRunner([&](TEdtFldrHistoryLstFrm& form) {
    EXPECT_EQ(form.GetCaption(), "Edit Folder History List");
    EXPECT_EQ(form.FolderList()->GetItemIndex(), 0);
    form.FolderList()->SetItemIndex(2);  // "/zeta/"
    form.RemoveClick();
    form.AddClick();
    form.LockedBox()->SetChecked(true);
    for (int32_t i = 0; i < form.FolderList()->Items()->GetCount(); ++i)
      listed.push_back(form.FolderList()->Items()->Get(i));
    removeEnabledAtEnd = form.RemoveButton()->Enabled();
    form.DlgButtonClick(form.DlgButtons()->Button(dbOK));
    return int32_t{mrOk};
  });
  EXPECT_TRUE(ExecuteFolderHistoryEditor(history));
  EXPECT_EQ(listed, (std::vector<std::string>{"/alpha/", "/beta/", "/mid/"}));
  EXPECT_TRUE(removeEnabledAtEnd);
  ASSERT_EQ(history.Names().GetCount(), 3);
  EXPECT_EQ(history.Names().Get(1), "/beta/");
  EXPECT_TRUE(history.Locked());

  SetFolderHistoryFormRunner([](TEdtFldrHistoryLstFrm& form) {
    form.FolderList()->SetItemIndex(0);
    form.RemoveClick();
    return int32_t{mrCancel};
  });
  EXPECT_FALSE(ExecuteFolderHistoryEditor(history));
  EXPECT_EQ(history.Names().GetCount(), 3);
  SetFolderHistoryFormRunner(std::move(previousRunner));
  SetFolderBrowser(std::move(previousBrowser));
}

}  // namespace
}  // namespace qv::test
