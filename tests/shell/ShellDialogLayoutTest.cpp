// The shell's dialogs laid out whole, in the fonts the program draws with (the check of
// framework/DialogLayoutCheck.h): captions that fit, no control over another, everything
// inside the client area, the tab order complete and Enter and Esc bound. A new dialog is one
// row of a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/UiHelpers.h"
#include "framework/CheckListBoxes.h"
#include "framework/DialogLayoutCheck.h"
#include "framework/Menus.h"
#include "generated/CommandIds.h"
#include "platform/fonts/FontRenderer.h"
#include "framework/commdlg/CommDlg.h"
#include "platform/gdi/Gdi.h"
#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TempDir.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/EditFileCommands.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/ToolbarImages.h"
#include "shell/CustomizeToolbars.h"
#include "shell/EnlargedPreview.h"
#include "shell/FactorySettings.h"
#include "shell/FileDialogs.h"
#include "shell/FilePreview.h"
#include "shell/FloatingToolbar.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "shell/HotKeysDialog.h"
#include "shell/MainBars.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/PersonalizeWizard.h"
#include "shell/StatusBar.h"
#include "shell/ToolbarSettings.h"

namespace qv::test {
namespace {

using TFileDialogRowControls = std::vector<TWinControl*>;

// The main window's stand-ins with the real fonts (the other shell tests draw with the fake
// font) at the dialog font's size of the program.
class ShellDialogLayout : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fontHeight_ = DialogFontHeight();
    // The forms read from descriptions are scaled from the line height of 13 they were made for.
    scaling_ = FormScalingHeight();
    ResetFormScaling(13);
    // The one-line text and writing target dialogs are read from form descriptions, whose
    // control classes the program registers at its start.
    RegisterPersistentClasses(ControlClasses());
    Form();
    Drain();
  }
  void TearDown() override {
    ResetFormScaling(scaling_);
    SetDialogFontHeight(fontHeight_);
    gdi::SetTextRenderer(oldRenderer_);
    MainWindowFixture::TearDown();
  }
  std::string Report(const std::vector<TDialogRow>& rows) {
    return TableLayoutFaults(rows, [this] { Drain(); });
  }
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  int32_t fontHeight_ = 0;
  int32_t scaling_ = 0;
};

// The hot-key manager as the test found it (the dialogs read it, the check changes nothing).
TEST_F(ShellDialogLayout, EveryDialogIsLaidOutWhole) {
  TFileList history(0);
  for (const char* folder : {"/home/u/Documents/", "/home/u/Documents/Reports/2026/"}) history.Names().Add(folder);
  TFolderHistoryEdit folders(history);
  const auto hotKeysCategory = [](int32_t index) {
    return [index](TForm& f) {
      auto& form = static_cast<THotKeysFrm&>(f);
      form.CategoryLstBx->SetItemIndex(index);
      form.CategoryClick();
    };
  };
  TPicture picture;
  picture.Bitmap().ApplySize(320, 200);
  // Windows without buttons: Esc or a click closes them.
  const TLayoutRules noButtons{.DefaultButton = false, .CancelButton = false, .Items = true};
  const std::vector<TDialogRow> rows = {
      // The command list draws each command's picture and its name shortened to the row, with
      // the whole name as the row's hint.
      {"Hot Keys", [] { return new THotKeysFrm(nullptr); },
       {{"All Commands", hotKeysCategory(25)}, {"font sizes", hotKeysCategory(27)}},
       {.Items = false}},
      {"Assigned Hot Keys", [] { return new TAssignedHotKeysForm(nullptr); }, {}, {.Items = false}},
      {"Hot Key", [] { return new THotKeyForm(nullptr); }, {}, {}},
      {"Choose Hot Key",
       [] {
         auto* form = new TChooseHotKeyFrm(nullptr);
         for (const char* key : {"Ctrl+Alt+F5", "Ctrl+Shift+F12"}) form->LstBx->Items()->Add(key);
         form->LstBx->SetItemIndex(0);
         return form;
       },
       {},
       {}},
      {"One-line text",
       [] {
         TStrEditForm* form = TForm::Create<TStrEditForm>(nullptr);
         form->SetCaption("Rename bookmark");
         form->StrEdt->SetCaption("Summary");
         return form;
       },
       {},
       {}},
      {"Customize Status Bar", [] { return new TCustomizeStatusBar(nullptr); }, {}, {}},
      {"Factory Settings", [] { return new TFactSettingsForm(nullptr); }, {}, {}},
      {"Edit Folder History List", [&] { return new TEdtFldrHistoryLstFrm(nullptr, folders); }, {}, {}},
      {"Writing Target", [] { return TForm::Create<TTargetForm>(nullptr); },
       {{"ticked", [](TForm& f) {
          auto& form = static_cast<TTargetForm&>(f);
          form.ChkBx->SetChecked(true);
          form.ChkBxClick(form.ChkBx);
        }}},
       {}},
      {"Picture preview",
       [&] {
         auto* form = new TImagePreviewForm(picture, "/home/u/Pictures/Harbour.bmp", true);
         form->Prepare();
         return form;
       },
       {},
       noButtons},
  };
  const std::string report = Report(rows);
  EXPECT_TRUE(report.empty()) << report;
}

// The faults of the extended file dialog: the explorer form's standard controls by the whole
// check, and the dialog's own controls (the folder row and the preview pane, which stand in the
// template's child window) by their captions and items, inside the form's client area, over no
// other control, and reached by the form's tab order. The buttons are the form's.
std::vector<std::string> ExtendedDialogFaults(TOpenDialog& dialog, TFileDialogRowControls own) {
  using namespace layout_check;
  std::vector<std::string> faults;
  auto* explorer = dynamic_cast<TForm*>(ControlFromWindow(win::GetParent(dialog.Handle())));
  if (!explorer) return {"no explorer form"};
  faults = DialogLayoutFaults(*explorer);
  std::vector<TControl*> mine, standard;
  for (TWinControl* root : own)
    if (root && root->Visible()) {
      mine.push_back(root);
      CollectVisible(root, mine);
    }
  CollectVisible(explorer, standard);
  const auto rectOf = [](TControl* c) {
    TRect r{};
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) {
      win::GetWindowRect(w->Handle(), r);
      return r;
    }
    return ScreenRect(c);
  };
  const TRect client = ClientScreenRect(explorer);
  for (TControl* c : mine) {
    CheckCaption(c, faults);
    CheckItems(c, faults);
    if (c->Width() > 0 && c->Height() > 0 && !Contains(client, rectOf(c)))
      faults.push_back(Describe(c) + ": outside the client area of the form");
  }
  const auto overlap = [&](TControl* a, TControl* b) {
    if (IsAncestor(a, b) || IsAncestor(b, a)) return;
    const TRect ra = rectOf(a), rb = rectOf(b);
    if (IsEmpty(ra) || IsEmpty(rb) || IsEmpty(Intersect(ra, rb)) || Contains(ra, rb) || Contains(rb, ra)) return;
    faults.push_back(Describe(a) + ": overlaps " + Describe(b));
  };
  for (size_t i = 0; i < mine.size(); ++i) {
    for (size_t j = i + 1; j < mine.size(); ++j) overlap(mine[i], mine[j]);
    for (TControl* other : standard) overlap(mine[i], other);
  }
  std::set<TWinControl*> reached;
  for (TWinControl* c = explorer->FindNextControl(nullptr, true, true, false); c && !reached.count(c);
       c = explorer->FindNextControl(c, true, true, false)) {
    reached.insert(c);
  }
  for (TControl* c : mine) {
    auto* windowed = dynamic_cast<TWinControl*>(c);
    if (windowed && TakesFocus(c) && EnabledChain(c) && windowed->TabStop() && !reached.count(windowed)) {
      faults.push_back(Describe(c) + ": not reached by the tab order");
    }
  }
  return faults;
}

// The extended open and save dialogs of the program's File menu, with and without the preview
// pane, the read-only box offered and not.
TEST_F(ShellDialogLayout, TheExtendedFileDialogsAreLaidOutWhole) {
  TKeepCurrentFolder keepCurrentFolder;
  TTestDir dir;
  // The "Look in" line shows the folder's name.
  mkdir(dir.Path("Letters").c_str(), 0700);
  WriteFile(dir.Path("Letters/Letter to the bank.qvd"), "x");
  struct Row {
    const char* Name;
    bool Save, Preview, ReadOnly, Picture = false;
  };
  const Row rows[] = {{"Open", false, true, true},
                      {"Open Picture", false, true, false, true},
                      {"Open without the preview", false, false, false},
                      {"Save As", true, true, false},
                      {"Save As without the preview", true, false, false}};
  std::string report;
  for (const Row& row : rows) {
    std::unique_ptr<TOpenDialog> dialog;
    if (row.Save) {
      dialog = std::make_unique<TExSaveDialog>(nullptr);
    } else {
      auto open = std::make_unique<TExOpenDialog>(nullptr);
      open->ReadOnlyOffered = row.ReadOnly;
      open->PictureDialog = row.Picture;
      dialog = std::move(open);
    }
    dialog->WithPreview = row.Preview;
    dialog->SetInitialDir(dir.Path("Letters"));
    dialog->SetOptions(ofNoChangeDir);
    dialog->SetFilter("Quorvane Documents (*.qvd)|*.qvd|All Files (*.*)|*.*");
    backend_->Script([] {});
    backend_->Script([&] {
      TFileDialogRowControls own;
      if (auto* open = dynamic_cast<TExDialog<TOpenDialog>*>(dialog.get())) {
        own = {open->FolderRow(), row.Preview ? open->PreviewPane() : nullptr};
      } else if (auto* save = dynamic_cast<TExDialog<TSaveDialog>*>(dialog.get())) {
        own = {save->FolderRow(), row.Preview ? save->PreviewPane() : nullptr};
      }
      for (const std::string& f : ExtendedDialogFaults(*dialog, own)) report += std::string(row.Name) + ": " + f + "\n";
      win::PostMessageA(win::GetForegroundWindow(), win::WM_CLOSE, 0, 0);
    });
    dialog->Execute();
    Drain();
  }
  EXPECT_TRUE(report.empty()) << report;
}

// Stand-ins of everything the personalisation wizard reaches.
TPersonalizeHooks WizardStandIns(std::vector<std::unique_ptr<TDoc>>& made) {
  TPersonalizeHooks h;
  h.SchemeFile = [] { return std::string(); };
  h.BasicScheme = [] { return std::string("/data/Basic.qvz"); };
  h.KeystrokeHasSound = [] { return false; };
  h.UseScheme = [](const std::string&) {};
  h.SaveSounds = [] { return std::function<void()>([] {}); };
  h.OpenDocumentCount = [&made] { return static_cast<int32_t>(made.size()); };
  h.NewDocument = [&made] {
    made.push_back(std::make_unique<TDoc>(true));
    return made.back().get();
  };
  h.CloseDocument = [&made](TDoc* doc) {
    for (auto& d : made)
      if (d.get() == doc) d.reset();
  };
  h.ActiveDocument = [] { return static_cast<TDoc*>(nullptr); };
  h.TypeCharacter = [](TDoc&, char) {};
  h.UndoAll = [](TDoc&) {};
  h.Execute = [](int32_t) {};
  h.HorizontalRuler = [] { return true; };
  h.VerticalRuler = [] { return true; };
  h.ApplyToolbarSettings = [] {};
  h.ApplyColors = [] {};
  h.RefreshInterface = [] {};
  h.RepaintHighlighted = [](uint32_t) {};
  h.DocBarShown = [] { return Options().View.DocBar; };
  h.NowMs = [] { return 5000u; };
  h.Random = [](int32_t) { return 0; };
  return h;
}

// Every step of the wizard (the sound step offered too).
TEST_F(ShellDialogLayout, ThePersonalizationWizardIsLaidOutWholeOnEveryStep) {
  const bool madeManager = ToolbarManager() == nullptr;
  if (madeManager) CreateToolbarManager();
  TToolbarSettings bands, classic;
  bands.Assign(ToolbarManager()->Settings(0));
  classic.Assign(ToolbarManager()->Settings(1));
  const std::string scheme = OptionsHolder().Data().ColorScheme;
  std::vector<std::unique_ptr<TDoc>> made;
  {
    TPersonalizeWizard wizard(WizardStandIns(made), false);
    wizard.Start();
    ASSERT_EQ(wizard.Steps().size(), 10u);
    TDialogRow row{"Quick Personalization",
                   [&] { return new TPersonalizeForm(nullptr, wizard); },
                   {},
                   {}};
    std::vector<std::string> titles;
    for (size_t step = 1; step < wizard.Steps().size(); ++step)
      titles.push_back(TPersonalizeWizard::StepTitle(wizard.Steps()[step]));
    for (const std::string& title : titles)
      row.States.push_back({title.c_str(), [&wizard](TForm& f) {
                              wizard.Next();
                              static_cast<TPersonalizeForm&>(f).ShowStep();
                            }});
    const std::string report = Report({row});
    EXPECT_TRUE(report.empty()) << report;
    wizard.CancelWithoutAsking();
  }
  PersonalizeHighlight() = 0;
  OptionsHolder().Data().ColorScheme = scheme;
  ToolbarManager()->Settings(0).Assign(bands);
  ToolbarManager()->Settings(1).Assign(classic);
  if (madeManager) FreeToolbarManager();
}

// The Customize Toolbars dialog as Tools > Customize > Toolbars... opens it over the main
// window's bars: tool bands, and classic toolbars (whose toolbar of the user's own shows the
// category box).
TEST_F(ShellDialogLayout, CustomizeToolbarsIsLaidOutWholeInEachStyle) {
  CreateToolbarManager();
  SetToolbarImageSize(true, 1);
  Options().View.Toolbars = 1;
  Options().View.ToolbarStyle = 0;
  Options().View.ToolbarAlign = 0;
  Main().SetBounds(0, 0, 1000, 700);
  InstallMainBars(Main());
  InstallEditFileCommands();
  OpenDoc();
  Main().Show();
  win::SetActiveWindow(Main().Handle());
  Main().UpdateUI();
  Drain();
  Main().CreateMenus();
  const TDialogRow row{
      "Customize Toolbars",
      [this] {
        TMenuItem* item = FindMenuItemByTag(Main().MainMenu(), cmd::CustomizeToolbars);
        if (item) M().MenuItemClick(item);
        Drain();
        return static_cast<TForm*>(CustomizeToolbarsForm());
      },
      {{"classic toolbars",
        [](TForm& f) {
          auto& form = static_cast<TCustomizeToolbarsForm&>(f);
          form.ClassicBtn->SetChecked(true);
          form.ControlChange(form.ClassicBtn);
        }}},
      {}};
  const std::string report = Report({row});
  EXPECT_TRUE(report.empty()) << report;
  SetToolbarCustomisation(false, -1);
  SetClickedToolbar(-1);
  ToolbarRebuildPending() = ToolbarResizeSetupPending() = false;
  UninstallEditFileCommands();
  UninstallMainBars();
  FreeMain();
  FreeToolbarManager();
  DoneToolbarUnit();
}

}  // namespace
}  // namespace qv::test
