// The install-to dialog and its drive and folder controls over a drive list of the test's own
// whose mount points are folders of the test.
#include "dialogs/InstallToForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "foundation/FileAssoc.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Registry.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Reads the bytes as they are. A missing file gives an empty string, so a comparison with expected
// text fails for it too.
std::string InstallFormRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the dialog a small world of its own: folders below a temporary directory act as mount
// points, and the hooks write down what would start a program or open a folder. The drive source
// and QV_HOME are global to the process, so both are saved and restored.
class InstallToFormTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    savedSource_ = InstallDriveSource();
    // The lists are read at each call, so a test plugs a drive in or out by assigning Fixed or
    // Removable. The lambda holds the fixture's address, which is why TearDown must put the old
    // source back.
    InstallDriveSource().Mounts = [this] {
      std::vector<TMountEntry> mounts;
      for (const std::string& root : Fixed) mounts.push_back({"/dev/fixed", root, "ext4"});
      for (const std::string& root : Removable) mounts.push_back({"/dev/stick", root, "vfat"});
      return mounts;
    };
    // Sticks report as fixed here too; the Removable function below is what tells them apart.
    InstallDriveSource().DriveType = [](const std::string&) { return DRIVE_FIXED; };
    InstallDriveSource().Removable = [this](const std::string& root) {
      return std::find(Removable.begin(), Removable.end(), root) != Removable.end();
    };
    const char* home = std::getenv("QV_HOME");
    // Copied at once, since setenv may invalidate the pointer getenv gave. If the variable was not
    // set, the optional stays empty and TearDown removes the variable again instead of leaving it
    // blank.
    if (home) savedHome_ = home;
    setenv("QV_HOME", P("home").c_str(), 1);
    // Parents stand before their children, because mkdir makes one level at a time.
    for (const char* folder : {"disk", "disk/home", "disk/home/opt", "stick", "stick/qv", "stick/Work", "e",
                               "e/Work", "home"})
      mkdir(P(folder).c_str(), 0700);
    Fixed = {P("disk")};
    Removable = {P("stick")};
  }
  void TearDown() override {
    InstallDriveSource() = savedSource_;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    DialogFixture::TearDown();
  }
  std::string P(const std::string& rel) const { return dir_.Path(rel); }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(P(rel), std::ios::binary) << text; }
  TInstallToHooks Hooks() {
    TInstallToHooks hooks;
    // The running copy sits on the stick, next to its documents data, while the programs folder is
    // on the fixed disk. Installing to the PC therefore copies from one drive to the other.
    hooks.ProgramFile = P("stick/qv/quorvane");
    hooks.DocumentsData = P("stick/qv") + "/";
    hooks.ProgramsFolder = P("disk/home/opt") + "/";
    // The text records which way the install goes, so a test can tell from the copied settings
    // whether the hook got the right flag. The path returned is the file the dialog takes over.
    hooks.WriteSettings = [this](bool toPC) {
      Write("settings.ini", toPC ? "[to pc]" : "[to drive]");
      return P("settings.ini");
    };
    hooks.StartInstalled = [this](const std::string& program, const std::string& ini) {
      Started.push_back(program + " " + ini);
    };
    hooks.OpenFolder = [this](const std::string& folder) { Opened.push_back(folder); };
    return hooks;
  }
  // Serves the copy timer until the dialog has a result.
  void RunCopy(TInstallToForm& form) {
    // The bound turns a stuck copy into a failed check: 20000 rounds of half a millisecond are
    // about ten seconds, after which the result is still mrNone and the caller's expectation
    // fails.
    for (int32_t i = 0; i < 20000 && form.ModalResult() == mrNone; ++i) {
      form.CopyTick();
      usleep(500);
    }
  }
  void Golden(TInstallToForm& form, const std::string& name) {
    form.Show();
    Drain();
    win::TWindowImage image;
    // This ends the helper but not the test that called it.
    ASSERT_TRUE(win::CaptureWindow(form.Handle(), true, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        "golden/dialogs/" + name);
  }

  TTestDir dir_;
  std::vector<std::string> Fixed, Removable, Started, Opened;

 private:
  TDriveSource savedSource_;
  std::optional<std::string> savedHome_;
};

TEST_F(InstallToFormTest, GoldenIntroAndDestinationPages) {
  // Drives at fixed places (the pictures show their paths); the folder list of a drive that
  // is not there shows its root only.
  Fixed = {"/"};
  Removable = {"/media/qv-test-stick"};
  auto* form = Keep(new TInstallToForm(nullptr, false, Hooks()));
  EXPECT_EQ(form->GetCaption(), "Install to Removable Drive");
  EXPECT_FALSE(form->InstallBtn()->Visible());
  Golden(*form, "install-to-intro");
  form->NextClick();
  EXPECT_TRUE(form->InstallBtn()->Visible());
  EXPECT_TRUE(form->InstallBtn()->Enabled());
  // The only removable drive is chosen; its bare mount point gets the folder Quorvane.
  EXPECT_EQ(form->DestDirCmbBx->Drive(), "/media/qv-test-stick");
  EXPECT_EQ(form->Destination, "/media/qv-test-stick/Quorvane");
  EXPECT_EQ(form->DestDirEdt->GetCaption(), "/media/qv-test-stick/Quorvane");
  Golden(*form, "install-to-destination");
  // A destination on a fixed drive moves to the chosen removable one, keeping its folders.
  form->DestDirEdt->SetCaption("/home/Mine");
  // The drive part is replaced and the rest kept: /home/Mine lies on the fixed drive "/", so it
  // becomes home/Mine below the stick. No Quorvane folder is added, as the path already names one
  // of its own.
  form->NormalizeDestination();
  EXPECT_EQ(form->Destination, "/media/qv-test-stick/home/Mine");
}

TEST_F(InstallToFormTest, WithoutARemovableDriveItAsksForOneAndTakesTheFirstPluggedIn) {
  // Emptied before the form is made, so that the dialog starts without a stick.
  Removable.clear();
  auto* form = Keep(new TInstallToForm(nullptr, false, Hooks()));
  form->NextClick();
  EXPECT_NE(form->DestLbl->GetCaption().find("Please connect a removable drive to your computer."), std::string::npos);
  EXPECT_FALSE(form->InstallBtn()->Enabled());
  EXPECT_FALSE(form->DestDirCmbBx->Visible());
  // The test calls the tick itself, which makes the moment of the drive check certain.
  form->DriveTick();  // nothing changed
  EXPECT_FALSE(form->InstallBtn()->Enabled());
  Removable = {P("e")};
  form->DriveTick();
  EXPECT_TRUE(form->InstallBtn()->Enabled());
  EXPECT_EQ(form->DestDirCmbBx->Drive(), P("e"));
  // The stick joins while e is shown and still there: the newcomer takes over the selection.
  Removable = {P("e"), P("stick")};
  form->DriveTick();
  EXPECT_EQ(form->DestDirCmbBx->Drive(), P("stick"));
  Removable = {P("e")};
  form->DriveTick();  // the shown drive went: the one left
  EXPECT_EQ(form->DestDirCmbBx->Items()->GetCount(), 1);
}

TEST_F(InstallToFormTest, FolderListMovesBetweenDrivesAndWalksUpToAnExistingFolder) {
  Removable = {P("stick"), P("e")};
  auto* host = Keep(new TStdDlgForm(nullptr));
  TDriveComboBox& drives = *new TDriveComboBox(host);
  drives.SetParent(host);
  TDirectoryListBox& folders = *new TDirectoryListBox(host);
  folders.SetParent(host);
  folders.ProgramsFolder = P("disk/home/opt") + "/";
  // Linked before the list is built, so that the two controls follow each other from the first
  // selection on.
  drives.SetDirList(&folders);
  drives.BuildList();
  // One fixed disk and two removable drives.
  EXPECT_EQ(drives.Items()->GetCount(), 3);
  folders.SetDirectory(P("stick/Work"));
  EXPECT_EQ(drives.Drive(), P("stick"));  // the drive box follows
  // The root of the drive and Work itself count as ancestors; item 0 is the root.
  EXPECT_EQ(folders.AncestorCount(), 2);
  EXPECT_EQ(folders.ItemFolder(0), P("stick"));
  // The path below the old root is tried on the new drive: stick/Work becomes e/Work.
  drives.SetDrive(P("e"));  // e/Work exists
  EXPECT_EQ(folders.Directory(), P("e/Work"));
  folders.SetDirectory(P("stick/qv"));
  drives.SetDrive(P("e"));  // e/qv does not: the root
  EXPECT_EQ(folders.Directory(), P("e"));
  // The programs folder's drive opens its Quorvane folder once there is one.
  drives.SetDrive(P("disk"));
  // The programs folder has no Quorvane folder yet, so it is shown itself.
  EXPECT_EQ(folders.Directory(), P("disk/home/opt"));
  mkdir(P("disk/home/opt/Quorvane").c_str(), 0700);
  // Leaving and returning is needed, because the folder is looked up when the drive is chosen.
  drives.SetDrive(P("e"));
  drives.SetDrive(P("disk"));
  EXPECT_EQ(folders.Directory(), P("disk/home/opt/Quorvane"));
  // Two missing levels: the nearest existing ancestor.
  folders.SetDirectory(P("stick/Work/missing/deeper"));
  EXPECT_EQ(folders.Directory(), P("stick/Work"));
  EXPECT_EQ(drives.Drive(), P("stick"));
  EXPECT_EQ(folders.Items()->GetCount(), 2);  // the root and Work, which has no subfolder
}

TEST_F(InstallToFormTest, InstallingToThePCTwiceKeepsEachLogLineOnce) {
  // The install writes an uninstall entry under HKEY_LOCAL_MACHINE; this keeps it in a folder of
  // the test.
  TPrivateRegistry registry(P("registry"));
  Write("stick/qv/quorvane", "program");
  Write("stick/qv/Hyphenation.dat", "hyph");
  Write("stick/qv/Quorvane.ini", "portable settings");
  Write("stick/qv/Default Table.rtf", "table");
  // Lies on the same stick but outside the program's folder, so it must not turn up in the log.
  Write("stick/Work/a.rtf", "not ours");
  auto* form = Keep(new TInstallToForm(nullptr, true, Hooks()));
  EXPECT_EQ(form->GetCaption(), "Install to PC");
  form->NextClick();
  // The programs folder's drive, and the programs folder itself gets its own subfolder.
  EXPECT_EQ(form->DestDirCmbBx->Drive(), P("disk"));
  form->DestDirEdt->SetCaption(P("disk/home/opt"));
  const std::string dest = P("disk/home/opt/Quorvane");
  // The second round installs over the first, which is where a log that merely appended would show
  // its lines twice.
  for (int32_t run = 0; run < 2; ++run) {
    // RunCopy stops as soon as there is a result, so the mrOk of the first round has to go or the
    // second copy would not be served.
    form->SetModalResult(mrNone);
    boxes_.Texts.clear();
    if (run == 1) {
      form->DestDirEdt->SetCaption(dest);
      // Empties the job, so that the second round does not carry on with the files of the first.
      form->Job.Count = 0;
    }
    // Install starts the copy and returns true; the result comes later, out of the ticks in
    // RunCopy.
    ASSERT_TRUE(form->Install());
    RunCopy(*form);
    EXPECT_EQ(form->ModalResult(), mrOk);
  }
  EXPECT_EQ(InstallFormRead(dest + "/quorvane"), "program");
  EXPECT_EQ(InstallFormRead(P("stick/qv/Default Table.rtf")), "table");
  const std::string log = InstallFormRead(dest + "/Install.log");
  const std::string shortcut = P("home/.local/share/applications/quorvane.desktop");
  // Only the destination's files and the shortcuts: the documents data are the user's.
  EXPECT_EQ(log, "File Copy: " + dest + "/quorvane\nFile Copy: " + dest + "/Hyphenation.dat\nFile Copy: " + shortcut +
                     "\nFile Copy: " + P("home/Desktop/quorvane.desktop") + "\n");
  ASSERT_EQ(Started.size(), 2u);
  EXPECT_EQ(Started[0], dest + "/quorvane " + P("settings.ini"));
  ASSERT_FALSE(boxes_.Texts.empty());
  // rfind with position 0 is a test for the beginning of the text, since the rest of the message
  // varies.
  EXPECT_EQ(boxes_.Texts.back().rfind("A non-portable copy of Quorvane has been successfully installed", 0), 0u);
  TRegistry reg;
  reg.ApplyRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kUninstallKey));
  EXPECT_EQ(reg.ReadString("UninstallString"), "\"" + dest + "/quorvane\" -ui");
  reg.CloseKey();
  // The installed copy's uninstall run reads the log: the copy and its shortcuts go, the
  // documents data stay.
  TUninstallContext context;
  // Describes the installed copy, not the one on the stick, but names the stick's folder as the
  // documents data, which is what must survive.
  context.ProgramPath = dest + "/quorvane";
  context.ProgramFolder = dest + "/";
  context.ProgramDataFolder = P("shared-data") + "/";
  context.DocumentsDataFolder = P("stick/qv") + "/";
  context.ShortcutFolders = InstallShortcutFolders();
  context.Confirm = [](const std::string&) { return true; };
  context.Inform = [](const std::string&) {};
  // An error box during the uninstall fails the test instead of passing unnoticed.
  context.ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
  EXPECT_TRUE(UninstallProgram(context));
  // access gives -1 for a file that is gone.
  EXPECT_EQ(access(shortcut.c_str(), F_OK), -1);
  EXPECT_EQ(access((dest + "/quorvane").c_str(), F_OK), -1);
  EXPECT_EQ(InstallFormRead(P("stick/qv/Default Table.rtf")), "table");
}

TEST_F(InstallToFormTest, AFolderThatCannotBeMadeKeepsTheDialogAndCloseAsksBeforeAborting) {
  // A plain file stands where the parent folder should be, so creating Q below it cannot succeed,
  // whatever rights the test runs with.
  Write("stick/blocked", "a file where the folder would go");
  auto* form = Keep(new TInstallToForm(nullptr, false, Hooks()));
  form->NextClick();
  form->DestDirEdt->SetCaption(P("stick/blocked/Q"));
  EXPECT_FALSE(form->Install());
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], "Cannot create folder \"" + P("stick/blocked/Q") + "\".");
  // While copying, closing asks; No keeps copying, Abort stops and lets the dialog close.
  form->Job.Status.State = insCopying;
  bool canClose = true;
  boxes_.Answers = {mrNo};
  form->InstallCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  // After No the state is untouched, so a running copy would go on. After Abort it is insFailed,
  // and canClose keeps the true it was given.
  EXPECT_EQ(form->Job.Status.State.load(), insCopying);
  boxes_.Answers = {mrAbort};
  canClose = true;
  form->InstallCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(form->Job.Status.State.load(), insFailed);
  // The folder message and the two close questions.
  EXPECT_EQ(boxes_.Texts.size(), 3u);
}

TEST_F(InstallToFormTest, ToARemovableDriveTheSettingsGoAlongAndTheFolderOpens) {
  Write("stick/qv/quorvane", "program");
  Write("stick/qv/Default Table.rtf", "table");
  Fixed = {P("disk"), P("stick")};  // the running copy here is on a fixed drive
  Removable = {P("e")};
  auto* form = Keep(new TInstallToForm(nullptr, false, Hooks()));
  form->NextClick();
  ASSERT_TRUE(form->Install());
  RunCopy(*form);
  EXPECT_EQ(form->ModalResult(), mrOk);
  // The hook's settings file arrives under the name Quorvane.ini, with the text for a removable
  // drive.
  EXPECT_EQ(InstallFormRead(P("e/Quorvane/Quorvane.ini")), "[to drive]");
  // Unlike an install to the PC, which leaves the table where it was, the portable copy takes the
  // documents data along.
  EXPECT_EQ(InstallFormRead(P("e/Quorvane/Default Table.rtf")), "table");
  // The folder is opened once, and it is the Quorvane folder added to the bare mount point.
  EXPECT_EQ(Opened, (std::vector<std::string>{P("e/Quorvane")}));
  EXPECT_EQ(boxes_.Texts.back().rfind("A portable copy of your Quorvane has been successfully installed to drive", 0),
            0u);
}

}  // namespace
}  // namespace qv::test
