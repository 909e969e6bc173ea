// The common dialogs on the headless backend with the fake font, run by scripts as a user
// would (steps run while the dialog waits for input): the file dialog's folder view, choices
// and checks, the file-dialog components' size, hook and events, the colour dialog, the
// folder browser, the picture dialogs' rules, and the look of the three dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/pictures/PNG.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ThemePictures.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "framework/CommonDialogs.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/PictureFileDialogs.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/FolderView.h"
#include "platform/desktop/IconTheme.h"
#include "platform/desktop/MimeDatabase.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"
#include "TestSupport/CurrentFolder.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"

namespace qv::test {
namespace {

using namespace commdlg;

// Every look at the clock moves it on 10 ms, so the dialog's deferred layout (200 ms after its
// start) ends however little input there is.
uint32_t gCommonDialogTicks = 0;
// Returns the time after the step: the first read gives 10 and the twentieth 200.
uint32_t CommonDialogTestTick() { return gCommonDialogTicks += 10; }

// A test queues its steps with backend_->Script and then runs the dialog. The dialog blocks until
// it is closed, so the steps must be queued first and the last one must press OK or Cancel. Each
// wait for input runs one step, so what a click causes can be seen in the step after it.
class CommonDialogsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // This form plays the program's main window, which the dialogs disable while they run.
    main_ = Form({0, 0, 400, 300});
    Drain();
    SetTickSource(&CommonDialogTestTick);
    // 75 in each 16-bit half: width and height as percentages of the screen. Size, stray-name flag
    // and custom colours outlive a dialog, so each test starts them from the same values.
    Options().Internal.OpenDlgSize = 0x004B004B;
    SetClearStrayFileName(false);
    CustomColors().fill(0x00FFFFFF);
    // The folder view's pictures: our own glyphs, whatever the machine's desktop has.
    desktop::SetIconThemes(std::make_unique<desktop::TIconThemes>(std::vector<std::string>{}));
    desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>("", "", ""));
    ClearThemePictureCache();
  }
  void TearDown() override {
    desktop::SetIconThemes(nullptr);
    desktop::SetMimeDatabase(nullptr);
    ClearThemePictureCache();
    SetTickSource(nullptr);
    AppFixture::TearDown();
  }

  // The running dialog: the explorer form is the foreground window.
  win::HWND Dialog() { return win::GetForegroundWindow(); }
  win::HWND Item(int id) { return DialogItem(Dialog(), id); }
  template <class T>
  T* Control(int id) {
    // Gives null when the control is missing or of another type. The helpers that read or set the
    // name box use the result directly, so they need a running file dialog.
    return dynamic_cast<T*>(WinControlFromWindow(Item(id)));
  }
  void ClickAt(TPoint screen) {
    backend_->Advance(1000);  // never a double click
    backend_->Click(screen);
  }
  void ClickItem(int id) {
    TRect r;
    // A failed assertion leaves this helper but not the test that called it; the id in the message
    // tells which control was missing.
    ASSERT_TRUE(win::GetWindowRect(Item(id), r)) << id;
    ClickAt({r.Left + r.Width() / 2, r.Top + r.Height() / 2});
  }
  // Sets the text in one go instead of sending keys, so no key events come from it.
  void Type(const std::string& text) { Control<TEdit>(kIdFileNameEdit)->SetCaption(text); }
  std::string NameBox() { return Control<TEdit>(kIdFileNameEdit)->GetCaption(); }
  // The dialog's one list: the folder view.
  TListBox* View() {
    TListBox* found = nullptr;
    win::EnumChildWindows(
        Dialog(),
        [](win::HWND child, LPARAM param) {
          auto* list = dynamic_cast<TListBox*>(WinControlFromWindow(child));
          // The callback captures nothing, as the window function takes a plain function pointer,
          // so the result travels through the parameter. Returning false at the first list box
          // ends the search.
          if (list) *reinterpret_cast<TListBox**>(param) = list;
          return list == nullptr;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  std::vector<std::string> ViewItems() {
    std::vector<std::string> items;
    TListBox* view = View();
    // Without a folder view the result is an empty list, so a comparison fails instead of the test
    // crashing.
    for (int32_t i = 0; view && i < view->Items()->GetCount(); ++i) items.push_back(view->Items()->Get(i));
    return items;
  }
  void ClickViewItem(const std::string& name, bool ctrl = false) {
    TListBox* view = View();
    ASSERT_NE(view, nullptr);
    const int32_t index = view->Items()->IndexOf(name);
    ASSERT_GE(index, 0) << name;
    // The row's rectangle is in the list's client coordinates, hence the conversion before the
    // click. 30 pixels from the left is well inside the row.
    const TRect r = view->GetItemRect(index);
    // Ctrl is held just around the click, which adds the row to the selection instead of replacing
    // it.
    if (ctrl) backend_->InjectKey(VK_CONTROL, true);
    ClickAt(view->ClientToScreen({r.Left + 30, r.Top + r.Height() / 2}));
    if (ctrl) backend_->InjectKey(VK_CONTROL, false);
  }
  void Files(std::initializer_list<const char*> names) {
    for (const char* name : names) WriteFile(dir_.Path(name), "x");
  }
  void Folder(const char* name) { mkdir(dir_.Path(name).c_str(), 0700); }
  static std::vector<std::string> Strings(TStrings* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->Get(i));
    return out;
  }
  void ExpectWindowGolden(const std::string& name) {
    // Outstanding painting is done first, so that the capture does not show a half-drawn dialog.
    win::UpdateWindow(Dialog());
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(Dialog(), false, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        "golden/commdlg/" + name);
  }

  // The fake text is in place for as long as the fixture object lives, so it covers SetUp and
  // TearDown too.
  win::test::TFakeTextScope text_;
  TTestDir dir_;
  TTestForm* main_ = nullptr;
  // A dialog closed without ofNoChangeDir makes its folder current.
  TKeepCurrentFolder keepCurrentFolder_;
};

// ---- The folder view and the filter ----

TEST_F(CommonDialogsTest, TheViewListsFoldersFirstHidesDotNamesAndMatchesPatternsWithoutCase) {
  // The mix is chosen for the rules: capitals in names and extensions, a hidden file, a hidden
  // folder and a name without a dot.
  Files({"B.TXT", "a.txt", ".hidden.txt", "c.rtf", "README"});
  Folder("zeta");
  Folder("Alpha");
  Folder(".git");
  auto names = [](const std::vector<TFolderEntry>& entries) {
    std::vector<std::string> out;
    // A slash after folder names lets one list of strings show both the order and the kind of each
    // entry.
    for (const TFolderEntry& e : entries) out.push_back(e.Name + (e.IsFolder ? "/" : ""));
    return out;
  };
  using V = std::vector<std::string>;
  // Folders are listed whatever the pattern. Case counts neither for matching, so "B.TXT" fits
  // "*.txt", nor for order, so "a.txt" comes before it.
  EXPECT_EQ(names(ListFolder(dir_.Path(), "*.txt", false)), (V{"Alpha/", "zeta/", "a.txt", "B.TXT"}));
  EXPECT_EQ(names(ListFolder(dir_.Path(), "*.rtf; *.TXT", false)), (V{"Alpha/", "zeta/", "a.txt", "B.TXT", "c.rtf"}));
  // "*.*" means every file, even README, which has no dot.
  EXPECT_EQ(names(ListFolder(dir_.Path(), "*.*", false)), (V{"Alpha/", "zeta/", "a.txt", "B.TXT", "c.rtf", "README"}));
  // With the last argument true the files are left out; the folder browser shows such a list.
  EXPECT_EQ(names(ListFolder(dir_.Path(), "*.*", true)), (V{"Alpha/", "zeta/"}));
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(ListFolder(dir_.Path("missing"), "*.*", false).empty());

  // The edge cases: '?' stands for exactly one character, so "a?" fits "ab" but not "abc"; blanks
  // around a pattern are dropped; an empty pattern fits everything; "*.rtf" needs the dot, so
  // "rtf" fails.
  struct Case {
    const char* Name;
    const char* Patterns;
    bool Match;
  } cases[] = {
      {"Photo.JPEG", "*.jpg;*.jpeg", true}, {"photo.jpg", "*.bmp", false}, {"noext", "*.*", true},
      {"a.tar.gz", "*.gz", true},           {"ab", "a?", true},            {"abc", "a?", false},
      {"x.rtf", "", true},                  {"x.rtf", " *.RTF ", true},    {"rtf", "*.rtf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFilterPatterns(c.Name, c.Patterns), c.Match) << c.Name << " " << c.Patterns;
}

TEST_F(CommonDialogsTest, FilterStringsAndInitialFolders) {
  // The length is given because the text contains zero characters: 13 for the first label, 6 for
  // "*.txt", 4 for "All" and 4 for "*.*", each with its zero, make 27.
  EXPECT_EQ(FilterToMultiString("Text (*.txt)|*.txt|All|*.*"), std::string("Text (*.txt)\0*.txt\0All\0*.*\0", 27));
  const std::vector<TFilterPair> pairs = SplitFilterMultiString("Text\0*.txt\0All\0*.*\0\0");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].Patterns, "*.*");

  struct Case {
    const char* Given;
    // A separator at the end is dropped unless it is part of a root: "/" and "C:\" stay whole.
    const char* Stored;
  } cases[] = {{"/home/a/", "/home/a"}, {"/home/a", "/home/a"}, {"/", "/"}, {"", ""}, {"C:\\", "C:\\"}, {"C:\\x\\", "C:\\x"}};
  TOpenDialog dialog(nullptr);
  for (const Case& c : cases) {
    dialog.SetInitialDir(c.Given);
    EXPECT_EQ(dialog.InitialDir(), c.Stored) << c.Given;
  }
}

// ---- Choosing files ----

TEST_F(CommonDialogsTest, TheFirstDialogOpensAtThreeQuartersCentredAndTheNextAtTheRememberedSize) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  TRect first, second;
  bool mainDisabled = false;
  int32_t hooks = 0;
  // This step runs inside Execute, the one moment when the main window is disabled and the
  // dialog's hook is counted.
  backend_->Script([&] {
    win::GetWindowRect(Dialog(), first);
    mainDisabled = !win::IsWindowEnabled(main_->Handle());
    hooks = app_->WindowHookCount();
    // 960 by 540 is half of the 1920 by 1080 screen each way, which should be remembered as 50 and
    // 50.
    win::SetWindowPos(Dialog(), win::HWND(), 0, 0, 960, 540, win::SWP_NOMOVE | win::SWP_NOZORDER);
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  // Three quarters of 1920 by 1080 are 1440 by 810; centred, that leaves 240 pixels at each side
  // and 135 above and below.
  EXPECT_EQ(first, (TRect{240, 135, 1680, 945}));
  EXPECT_TRUE(mainDisabled);
  EXPECT_EQ(hooks, 1);
  // The size is remembered although the dialog was cancelled.
  EXPECT_EQ(Options().Internal.OpenDlgSize, (50 << 16) | 50);
  EXPECT_TRUE(win::IsWindowEnabled(main_->Handle()));
  EXPECT_EQ(app_->WindowHookCount(), 0);
  // The main window must be enabled again and active; otherwise another window could come to the
  // front after the dialog.
  EXPECT_EQ(win::GetActiveWindow(), main_->Handle());

  backend_->Script([&] {
    win::GetWindowRect(Dialog(), second);
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  // The remembered half size is centred anew: (1920 - 960) / 2 = 480 and (1080 - 540) / 2 = 270.
  EXPECT_EQ(second, (TRect{480, 270, 1440, 810}));
}

TEST_F(CommonDialogsTest, ThreeFilesChosenWithCtrlGiveThreeFullPaths) {
  Files({"a.txt", "b.txt", "c.txt", "d.txt"});
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetOptions(ofAllowMultiSelect | ofFileMustExist | ofNoChangeDir);
  std::string shown;
  // The first click selects alone and the next two add to it with Ctrl. Each has its own step, so
  // the dialog has dealt with one click before the next comes.
  backend_->Script([&] { ClickViewItem("a.txt"); });
  backend_->Script([&] { ClickViewItem("b.txt", true); });
  backend_->Script([&] { ClickViewItem("c.txt", true); });
  backend_->Script([&] {
    shown = NameBox();
    ClickItem(kIdOk);
  });
  ASSERT_TRUE(dialog.Execute());
  // Several names are shown quoted and separated by blanks, which keeps names with blanks apart.
  EXPECT_EQ(shown, "\"a.txt\" \"b.txt\" \"c.txt\"");
  EXPECT_EQ(Strings(dialog.Files()),
            (std::vector<std::string>{dir_.Path("a.txt"), dir_.Path("b.txt"), dir_.Path("c.txt")}));
  // With several files chosen, the single file name is the first of them.
  EXPECT_EQ(dialog.FileNameProp(), dir_.Path("a.txt"));
}

TEST_F(CommonDialogsTest, ATypedNameTakesTheDefaultExtensionAndTheCurrentFolderFollows) {
  // Different tells whether the extension is another than the default "rtf". "report" has none and
  // gets the default, "notes.TXT" keeps its own, and "old.RTF" counts as the same because case is
  // ignored.
  struct Case {
    const char* Typed;
    const char* Chosen;
    bool Different;
  } cases[] = {{"report", "report.rtf", false}, {"notes.TXT", "notes.TXT", true}, {"old.RTF", "old.RTF", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // A new dialog for each case, because the result flag is written into the options and would
    // otherwise carry over to the next one.
    TSaveDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.Path());
    dialog.SetDefaultExt("rtf");
    dialog.SetOptions(ofHideReadOnly | ofPathMustExist);
    backend_->Script([&] {
      Type(c.Typed);
      ClickItem(kIdOk);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileNameProp(), dir_.Path(c.Chosen));
    EXPECT_EQ((dialog.Options() & ofExtensionDifferent) != 0, c.Different);
  }
  char cwd[4096];
  EXPECT_EQ(std::string(getcwd(cwd, sizeof(cwd))), dir_.Path());  // without ofNoChangeDir
}

TEST_F(CommonDialogsTest, TheOverwritePromptAnsweredNoKeepsTheDialogOpen) {
  Files({"old.rtf"});
  win::TMessageBoxRecorder boxes;
  // The prompt is answered from this list instead of being shown; a single answer is enough, as
  // the name is tried once.
  boxes.Answers = {win::IDNO};
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetOptions(ofOverwritePrompt | ofNoChangeDir);
  bool stillOpen = false;
  backend_->Script([&] {
    Type("old.rtf");
    ClickItem(kIdOk);
  });
  // If the dialog had closed after the first step, this one would not find it, and stillOpen would
  // remain false.
  backend_->Script([&] {
    stillOpen = Item(kIdFileNameEdit) && win::IsWindowVisible(Dialog());
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_NE(boxes.Boxes[0].Text.find(u"old.rtf already exists"), std::u16string::npos);
  // A cancelled dialog leaves no files behind, not even the one refused at the prompt.
  EXPECT_EQ(dialog.Files()->GetCount(), 0);
}

TEST_F(CommonDialogsTest, CancelAndBadRecordsGiveFalseWithTheirErrors) {
  char buffer[260] = {};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof(buffer);
  ofn.lpstrInitialDir = nullptr;
  backend_->Script([&] { ClickItem(kIdCancel); });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // Cancel and failure both return false; the extended error of 0 is what tells a cancel from a
  // failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // No step is queued for the bad records: they have to be refused before a window opens, since
  // nothing here would close it.
  OPENFILENAMEA badSize = ofn;
  badSize.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&badSize));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  OPENFILENAMEA noTemplate = ofn;
  // The flag makes the template name count, and a name that cannot be found is an error of its
  // own.
  noTemplate.Flags = OFN_ENABLETEMPLATE;
  noTemplate.lpTemplateName = "NO_SUCH_TEMPLATE";
  EXPECT_FALSE(GetOpenFileNameA(&noTemplate));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
  CHOOSECOLORA badColor;
  badColor.lStructSize = 40;
  EXPECT_FALSE(ChooseColorA(&badColor));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(CommonDialogsTest, AResultLongerThanTheBufferFailsWithTheSizeNeeded) {
  // The typed name alone has 20 characters, so 16 bytes are too few whatever the temporary folder
  // is called.
  char buffer[16] = {};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof(buffer);
  const std::string folder = dir_.Path();
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_NOCHANGEDIR;
  backend_->Script([&] {
    Type("a-long-file-name.txt");
    ClickItem(kIdOk);
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // The full path and its ending zero.
  const size_t needed = dir_.Path("a-long-file-name.txt").size() + 1;
  // The needed size comes back in the first two bytes, low byte first: 300 would be 0x2C, then
  // 0x01. The casts to uint8_t keep a byte above 127 from turning negative.
  EXPECT_EQ(static_cast<uint8_t>(buffer[0]) | (static_cast<uint8_t>(buffer[1]) << 8), needed);
}

TEST_F(CommonDialogsTest, AFolderTypedIntoTheNameBoxOpensItAndTheEventsFollow) {
  Folder("sub");
  WriteFile(dir_.Path("sub/inner.txt"), "x");
  Files({"top.txt"});
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetOptions(ofNoChangeDir);
  int folderChanges = 0, selectionChanges = 0;
  dialog.OnFolderChange = [&](TCommonDialog*) { ++folderChanges; };
  dialog.OnSelectionChange = [&](TCommonDialog*) { ++selectionChanges; };
  std::vector<std::string> before, after;
  std::string path;
  backend_->Script([&] {
    before = ViewItems();
    // OK on a folder's name opens the folder and leaves the dialog running, so the next step still
    // finds its view.
    Type("sub");
    ClickItem(kIdOk);
  });
  backend_->Script([&] {
    after = ViewItems();
    ClickViewItem("inner.txt");
  });
  backend_->Script([&] {
    // Asked while the dialog runs, the component gives the full path of the current choice,
    // including the folder opened since the start.
    path = dialog.GetFileName();
    ClickItem(kIdOk);
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(before, (std::vector<std::string>{"sub", "top.txt"}));
  EXPECT_EQ(after, (std::vector<std::string>{"inner.txt"}));
  EXPECT_EQ(path, dir_.Path("sub/inner.txt"));
  EXPECT_EQ(dialog.FileNameProp(), dir_.Path("sub/inner.txt"));
  EXPECT_EQ(folderChanges, 2);  // the first folder, then "sub"
  // Choosing "inner.txt" is the one selection that counts; changing the folder does not add to it.
  EXPECT_EQ(selectionChanges, 1);
}

TEST_F(CommonDialogsTest, OnTypeChangeFiresOncePerRealChange) {
  Files({"a.txt", "b.rtf"});
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetFilter("Text|*.txt|Rich text|*.rtf");
  std::vector<int32_t> seen;
  // The filter index starts at 1 while the combo box counts from 0, so item 1 is reported as 2.
  dialog.OnTypeChange = [&](TCommonDialog*) { seen.push_back(dialog.GetFilterIndex()); };
  std::vector<std::string> rtfView;
  backend_->Script([&] {
    auto* types = Control<TComboBox>(kIdTypeCombo);
    // The second 1 repeats the type already set and must stay silent, so three calls give two
    // events, 2 and then 1.
    for (int32_t index : {1, 1, 0}) {
      types->SetItemIndex(index);
      // Setting the index from code fires nothing, so the change a user's choice would bring is
      // called by hand.
      types->Change();
      if (index == 1) rtfView = ViewItems();
    }
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(rtfView, (std::vector<std::string>{"b.rtf"}));
  EXPECT_EQ(dialog.GetFilterIndex(), 1);
}

TEST_F(CommonDialogsTest, AnInitialFolderOpensWithAStrayNameThatTheTimerStepClears) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path() + "/");
  std::string shown, after;
  bool flagged = false;
  backend_->Script([&] {
    shown = NameBox();
    flagged = ClearStrayFileName();
    // The focus is put into the name box before the step is called, as it would be with a user
    // about to type. The step is called directly here, in place of the main window's timer.
    win::SetFocus(Item(kIdFileNameEdit));
    ClearStrayFileNameStep();
    after = NameBox();
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(shown, ".~");
  EXPECT_TRUE(flagged);
  EXPECT_EQ(after, "");
  // Clearing the name also takes back the flag, so a later timer step has nothing to do.
  EXPECT_FALSE(ClearStrayFileName());
}

// Closed before the timer step came, the dialog takes its stray-name flag with it: nothing is
// left for the main window's timer to clear in another window.
TEST_F(CommonDialogsTest, ADialogClosedBeforeTheTimerStepLeavesNoStrayNameFlag) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path() + "/");
  bool flagged = false;
  backend_->Script([&] {
    // Read while the dialog is open, to show that the flag was really set and that closing took it
    // away.
    flagged = ClearStrayFileName();
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(flagged);
  EXPECT_FALSE(ClearStrayFileName());
}

TEST_F(CommonDialogsTest, ATemplatePutsTheStandardControlsInItsStaticArea) {
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetTemplate("OPENDOC");
  TRect area, client, ok;
  backend_->Script([&] {
    area = dialog.GetStaticRect();
    win::GetClientRect(Dialog(), client);
    win::GetWindowRect(Item(kIdOk), ok);
    TPoint corner{ok.Right, ok.Bottom};
    // The OK button's rectangle is in screen coordinates. Just its right and bottom edges are
    // converted, since the checks below use no others; Left and Top remain screen values.
    win::ScreenToClient(Dialog(), corner);
    ok.Right = corner.X;
    ok.Bottom = corner.Y;
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(dialog.Execute());
  // 310 - 204 dialog units to the right (465 - 306 pixels at 6 per 4 units), 90 - 76 below
  // (146 - 124 pixels at 13 per 8).
  EXPECT_EQ(area, (TRect{0, 0, client.Width() - 159, client.Height() - 22}));
  // The standard controls must end inside the static area, so that the strips to its right and
  // below stay free for the template's own controls.
  EXPECT_LE(ok.Right, area.Right);
  EXPECT_LE(ok.Bottom, area.Bottom);
}

// ---- The picture dialogs ----

class TPictureHistoryRecorder : public IPictureDialogHistory {
 public:
  // Takes the first chosen file, so the dialog must hold at least one: the call is due after a
  // successful run, not after Cancel.
  void AddFoldersToHistory(TOpenDialog& dialog) override { Added.push_back(dialog.Files()->Get(0)); }
  std::vector<std::string> Added;
};

TEST_F(CommonDialogsTest, ThePictureSaveDialogChoosesItsTemplateByTheScreenAndRecordsTheFolder) {
  // The border lies at 1024 pixels of screen width: 1023 still takes the small template.
  EXPECT_EQ(PictureDialogTemplate(800), "OPENDOC");
  EXPECT_EQ(PictureDialogTemplate(1023), "OPENDOC");
  EXPECT_EQ(PictureDialogTemplate(1024), "OPENDOC_HIRES");

  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.Path());
  dialog.SetOptions(ofNoChangeDir);
  TPictureHistoryRecorder history;
  backend_->Script([&] { ClickItem(kIdCancel); });
  EXPECT_FALSE(ExecuteSavePictureDialog(dialog, history, 800));
  // A cancelled dialog must not reach the history, though its template was chosen all the same.
  EXPECT_TRUE(history.Added.empty());
  EXPECT_EQ(dialog.Template(), "OPENDOC");
  backend_->Script([&] {
    Type("pic.bmp");
    ClickItem(kIdOk);
  });
  // The same component runs again with a wider screen, which shows that the template is chosen
  // anew at each run.
  EXPECT_TRUE(ExecuteSavePictureDialog(dialog, history, 1280));
  EXPECT_EQ(dialog.Template(), "OPENDOC_HIRES");
  EXPECT_EQ(history.Added, (std::vector<std::string>{dir_.Path("pic.bmp")}));
}

// ---- The colour dialog ----

TEST_F(CommonDialogsTest, TheColourDialogReturnsACustomColourAndAddsNewOnes) {
  CustomColors()[3] = 0x00123456;
  // Gives the middle of a colour cell in screen coordinates. Both grids have 8 columns, the basic
  // colours 6 rows and the custom ones 2, so index 8 is the first cell of the second row.
  auto cell = [this](int id, int32_t index) {
    TRect r;
    win::GetWindowRect(Item(id), r);
    const int32_t w = r.Width() / 8, h = id == kIdBasicColors ? r.Height() / 6 : r.Height() / 2;
    return TPoint{r.Left + (index % 8) * w + w / 2, r.Top + (index / 8) * h + h / 2};
  };
  TColorDialog dialog(nullptr);
  std::string red;
  backend_->Script([&] { ClickAt(cell(kIdCustomColors, 3)); });
  backend_->Script([&] {
    red = Control<TEdit>(kIdRed)->GetCaption();
    ClickItem(kIdOk);
  });
  ASSERT_TRUE(dialog.Execute());
  // The low byte of a colour value is red: 0x00123456 has red 0x56, which is the 86 read from the
  // box.
  EXPECT_EQ(dialog.Color(), 0x00123456u);
  EXPECT_EQ(red, "86");  // 0x56

  // A custom cell chosen, then a basic colour added into it.
  backend_->Script([&] { ClickAt(cell(kIdCustomColors, 5)); });
  backend_->Script([&] { ClickAt(cell(kIdBasicColors, 8)); });  // pure red
  // The colour goes into the custom cell chosen earlier, number 5, even though a basic colour was
  // clicked in between.
  backend_->Script([&] { ClickItem(kIdAddCustom); });
  backend_->Script([&] { ClickItem(kIdOk); });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), 0x000000FFu);
  EXPECT_EQ(CustomColors()[5], 0x000000FFu);
  // Adding replaces the chosen cell alone; the neighbour set at the start keeps its value.
  EXPECT_EQ(CustomColors()[3], 0x00123456u);

  // Cancel keeps everything.
  backend_->Script([&] { ClickItem(kIdCancel); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), 0x000000FFu);
}

TEST_F(CommonDialogsTest, HueLuminositySaturationFollowTheDialogsScale) {
  // Back: the colour the values give again (a grey's luminosity of 120 is 127.5 levels).
  struct Case {
    TColorRef Color;
    // The order is hue, luminosity, saturation. For 0x00408080 the highest level is 128 and the
    // lowest 64: luminosity (128 + 64) * 240 / 510 gives 90, saturation 64 / 192 of 240 gives 80,
    // and equal red and green put the hue at yellow, 40. Greys have no hue of their own and are
    // given 160.
    THls Hls;
    TColorRef Back;
  } cases[] = {{0x000000FF, {0, 120, 240}, 0x000000FF}, {0x0000FF00, {80, 120, 240}, 0x0000FF00},
               {0x00FF0000, {160, 120, 240}, 0x00FF0000}, {0x00FFFFFF, {160, 240, 0}, 0x00FFFFFF},
               {0x00000000, {160, 0, 0}, 0x00000000},     {0x00808080, {160, 120, 0}, 0x007F7F7F},
               {0x00408080, {40, 90, 80}, 0x00408080}};
  for (const Case& c : cases) {
    const THls hls = ColorToHls(c.Color);
    EXPECT_EQ(hls.Hue, c.Hls.Hue) << std::hex << c.Color;
    EXPECT_EQ(hls.Lum, c.Hls.Lum) << std::hex << c.Color;
    EXPECT_EQ(hls.Sat, c.Hls.Sat) << std::hex << c.Color;
    // The way back is checked against its own column, because rounding to whole steps can lose a
    // level, as with the middle grey.
    EXPECT_EQ(HlsToColor(hls), c.Back) << std::hex << c.Color;
  }
}

// ---- The folder browser ----

TEST_F(CommonDialogsTest, TheFolderBrowserOpensWithTheFolderSelectedAndCancelKeepsIt) {
  Folder("one");
  Folder("two");
  Files({"file.txt"});
  // The installed browser belongs to the whole process. It is taken out first, so that the one
  // used below is the one just installed, and put back at the end.
  const TFolderBrowser previous = SetFolderBrowser(nullptr);
  InstallFolderBrowser();
  std::string folder = dir_.Path("two") + "/";
  std::vector<std::string> items;
  std::string selected;
  backend_->Script([&] {
    items = ViewItems();
    TListBox* view = View();
    // The browser opens the parent of the given folder, so that the folder itself can be seen and
    // selected in the list.
    selected = view->Items()->Get(view->GetItemIndex());
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(BrowseForFolder("Choose a folder:", folder));
  // After Cancel the caller's text is untouched, down to its final slash.
  EXPECT_EQ(folder, dir_.Path("two") + "/");
  EXPECT_EQ(selected, "two");
  // The parent's folders only.
  EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));

  // One click selects the folder without opening it, so OK in the next step returns "one" itself.
  backend_->Script([&] { ClickViewItem("one"); });
  backend_->Script([&] { ClickItem(kIdOk); });
  EXPECT_TRUE(BrowseForFolder("Choose a folder:", folder));
  // A chosen folder comes back without a slash at the end.
  EXPECT_EQ(folder, dir_.Path("one"));
  SetFolderBrowser(previous);
}

// ---- The look ----

TEST_F(CommonDialogsTest, TheThreeDialogsMatchTheirGoldens) {
  // Fixed names: the view shows the folder's own name only.
  mkdir(dir_.Path("Pictures").c_str(), 0700);
  for (const char* name : {"Pictures/Old", "Pictures/Scans"}) mkdir(dir_.Path(name).c_str(), 0700);
  // "notes.txt" does not fit the picture filter set below and must be missing from the golden
  // picture.
  for (const char* name : {"Pictures/beach.png", "Pictures/cat.bmp", "Pictures/notes.txt"}) WriteFile(dir_.Path(name), "x");

  char buffer[260] = {};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof(buffer);
  const std::string folder = dir_.Path("Pictures");
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrFilter = "Pictures (*.bmp;*.png)\0*.bmp;*.png\0All Files (*.*)\0*.*\0";
  ofn.lpstrTitle = "Open Picture";
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // The file is clicked in a step of its own, so the picture taken in the next one shows the
  // selection and the filled name box.
  backend_->Script([&] { ClickViewItem("cat.bmp"); });
  backend_->Script([&] {
    ExpectWindowGolden("file-dialog");
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));

  TColorDialog colors(nullptr);
  colors.SetColor(0x00408080);
  backend_->Script([&] {
    ExpectWindowGolden("color-dialog");
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(colors.Execute());

  // The browser starts at "Scans" and lists the folders of "Pictures", so the temporary folder's
  // changing name does not get into its list.
  std::string chosen = dir_.Path("Pictures/Scans");
  backend_->Script([&] {
    ExpectWindowGolden("folder-browser");
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(BrowseFolderDialog("Choose a folder to add to the history list:", chosen));
}

// With an icon theme the folder view shows the theme's pictures of folders and of the files'
// MIME types; a type the theme has no picture for keeps our page glyph.
TEST_F(CommonDialogsTest, TheFolderViewTakesTheIconThemesPictures) {
  // The number of registered formats is noted so that the PNG class added for this test can be cut
  // off again at the end.
  const size_t formats = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  auto themes = std::make_unique<desktop::TIconThemes>(std::vector<std::string>{std::string(QV_FIXTURES) + "/icontheme"});
  // The theme is chosen before the object is handed over, as the pointer is empty after the move.
  themes->ChooseTheme({"Test"});
  desktop::SetIconThemes(std::move(themes));
  // Each line holds a weight, a MIME type and a name pattern. These two lines are all the types
  // the view can find here, whatever the machine has installed.
  desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>("50:text/plain:*.txt\n50:image/png:*.png\n", "", ""));
  mkdir(dir_.Path("Pictures").c_str(), 0700);
  for (const char* name : {"Pictures/Old", "Pictures/Scans"}) mkdir(dir_.Path(name).c_str(), 0700);
  for (const char* name : {"Pictures/beach.png", "Pictures/notes.txt"}) WriteFile(dir_.Path(name), "x");

  char buffer[260] = {};
  OPENFILENAMEA ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof(buffer);
  const std::string folder = dir_.Path("Pictures");
  ofn.lpstrInitialDir = folder.c_str();
  // All files are shown, so that both a PNG and a text file appear beside the folders.
  ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
  ofn.lpstrTitle = "Open";
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  backend_->Script([&] {
    ExpectWindowGolden("file-dialog-theme");
    ClickItem(kIdCancel);
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  FileFormats().Truncate(formats);
}

}  // namespace
}  // namespace qv::test
