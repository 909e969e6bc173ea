/*
 * Checks that file types are tied to the program through a desktop entry, mimeapps.list and a
 * registry list of extensions, and that uninstalling takes this back. Associating an extension
 * finds its MIME types, saves the earlier default of a type and puts the program's entry in its
 * place; removing the association restores what was saved. The fixture gives a test its own
 * folder, a private registry, XDG variables pointing into that folder and a small MIME database.
 * The uninstall tests add an installed copy, an install log and links that lead out of the copy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "foundation/FileAssoc.h"
#include "foundation/Registry.h"
#include "platform/desktop/MimeApps.h"
#include "platform/desktop/MimeDatabase.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The last field is IconPng, the source of the icon images; registration succeeds without one.
const TAssociationPaths kPaths{"/opt/qv/quorvane", "/home/u/Quorvane/", nullptr};

// Sets an environment variable for the life of the object and puts the old value back.
class TKeepEnv {
 public:
  TKeepEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may not survive setenv. had_ keeps
    // an unset variable apart from an empty one, so the destructor can unset it again.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TKeepEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// A private registry, XDG data and config folders and a small MIME database.
class FileAssocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A line reads weight:type:pattern. docx and odt are not listed, so types found for them come
    // from the program's own table.
    desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>(
        "50:application/rtf:*.rtf\n50:application/x-xyz:*.xyz\n50:application/epub+zip:*.epub\n", "", ""));
  }
  void TearDown() override { desktop::SetMimeDatabase(nullptr); }
  std::string MimeApps() const { return test::ReadFile(dir_ + "/config/mimeapps.list"); }
  void WriteMimeApps(const std::string& text) {
    fs::create_directories(dir_ + "/config");
    test::WriteFile(dir_ + "/config/mimeapps.list", text);
  }
  std::string Default(const std::string& type) const { return desktop::MimeAppsDefaultValue(MimeApps(), type); }
  std::string Entry() const { return dir_ + "/xdgdata/applications/quorvane.desktop"; }

  // The order matters: members are built from top to bottom, and the registry and the variables
  // need dir_, which needs tmp_. Destruction runs in reverse, so the environment is restored
  // before the registry and folder objects go.
  test::TTestDir tmp_;
  std::string dir_ = tmp_.Path();
  test::TPrivateRegistry registry_{dir_ + "/registry"};
  TKeepEnv home_{"QV_HOME", nullptr};
  TKeepEnv data_{"XDG_DATA_HOME", (dir_ + "/xdgdata").c_str()};
  TKeepEnv config_{"XDG_CONFIG_HOME", (dir_ + "/config").c_str()};
};

// The output of a program run with arguments (no shell), or "<skip>" when it is missing.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr) {
  const std::string probe = "command -v " + argv[0] + " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) return "<skip>";
  std::string command;
  for (const std::string& a : argv) {
    // popen hands the command to a shell, so each argument is put in single quotes. A quote inside
    // one closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  command += "2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // This is the wait status, 0 when the tool exits with 0. If the pipe cannot be opened, status
    // keeps the caller's value, so callers start it at something other than 0.
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(FileAssocTest, RegisterFileTypesWritesTheDesktopEntryAndTheIcons) {
  TAssociationPaths paths = kPaths;
  // The image text carries its size, so an icon written to the folder of another size shows up
  // below.
  paths.IconPng = [](int32_t size) { return "png" + std::to_string(size); };
  ASSERT_TRUE(RegisterFileTypes(paths));
  const std::string entry = test::ReadFile(Entry());
  for (const char* line :
       {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Quorvane Word Processor\n",
        "\nExec=/opt/qv/quorvane %F\n", "\nIcon=quorvane\n", "\nCategories=Office;WordProcessor;\n",
        "\nMimeType=application/rtf;text/rtf;application/msword;"
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
        "application/vnd.oasis.opendocument.text;application/x-mswrite;text/plain;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  for (int32_t size : kProgramIconSizes) {
    const std::string n = std::to_string(size);
    EXPECT_EQ(test::ReadFile(dir_ + "/xdgdata/icons/hicolor/" + n + "x" + n + "/apps/quorvane.png"), "png" + n);
  }
  UnregisterFileTypes();
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(fs::exists(dir_ + "/xdgdata/icons/hicolor/48x48/apps/quorvane.png"));
}

TEST_F(FileAssocTest, TheExecLineQuotesAndEscapesTheProgramPath) {
  EXPECT_NE(DesktopEntryText("/opt/q%v/quorvane").find("\nExec=/opt/q%%v/quorvane %F\n"), std::string::npos);
  // A path with special characters is put in double quotes and escaped twice, once for the quoted
  // argument and once for the entry's string value: a quote, $ or ` gets two backslashes in front,
  // and a backslash becomes four. A percent sign is doubled because a single one starts a field
  // code such as %F.
  EXPECT_NE(DesktopEntryText("/opt/my \"qv\"/$x%`\\q").find("\nExec=\"/opt/my \\\\\"qv\\\\\"/\\\\$x%%\\\\`\\\\\\\\q\" %F\n"),
            std::string::npos)
      << DesktopEntryText("/opt/my \"qv\"/$x%`\\q");
  // A path that cannot be one line of the entry writes nothing.
  EXPECT_EQ(DesktopEntryText("/opt/qv\nExec=evil"), "");
  EXPECT_EQ(DesktopEntryText(""), "");
  EXPECT_FALSE(RegisterFileTypes({"/opt/qv\n[Desktop Entry]", "/home/u/", nullptr}));
  EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(FileAssocTest, TheDesktopEntryPassesTheValidator) {
  for (const std::string& program : {std::string("/opt/qv/quorvane"), std::string("/opt/my \"qv\"/$x%`\\q")}) {
    ASSERT_TRUE(RegisterFileTypes({program, "/home/u/", nullptr}));
    int status = -1;
    const std::string out = RunTool({"desktop-file-validate", Entry()}, &status);
    if (out == "<skip>") GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
  }
}

TEST_F(FileAssocTest, AssociatingKeepsOtherLinesAndThePreviousDefaultOnce) {
  const std::string before =
      "# my choices\n[Added Associations]\napplication/rtf=abi.desktop;\n\n"
      "[Default Applications]\napplication/rtf=libre.desktop;\nimage/png=gimp.desktop;\n";
  WriteMimeApps(before);
  // application/rtf has an earlier default, which is saved and replaced in its own line; text/rtf
  // has none, so its line is added at the end of the section. Case and a leading dot of the
  // extension make no difference.
  AssociateFileExtension("RTF", true, kPaths);
  EXPECT_TRUE(fs::exists(Entry()));  // written when missing
  EXPECT_EQ(MimeApps(),
            "# my choices\n[Added Associations]\napplication/rtf=abi.desktop;\n\n"
            "[Default Applications]\napplication/rtf=quorvane.desktop;\nimage/png=gimp.desktop;\n"
            "text/rtf=quorvane.desktop;\n");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  // Saving again here would store quorvane.desktop as the earlier default, and the comparison of
  // the whole file with before would fail.
  AssociateFileExtension(".rtf", true, kPaths);  // again: the first saved default stands
  AssociateFileExtension("txt", true, kPaths);
  EXPECT_EQ(Default("text/plain"), "quorvane.desktop;");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .txt ");

  UnassociateExtension("TXT");
  // text/plain had no earlier default, so its line is removed.
  EXPECT_EQ(Default("text/plain"), "");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  UnassociateExtension("x");  // one character: nothing
  UnassociateExtension("rtf");
  EXPECT_EQ(MimeApps(), before);
  HKEY key;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Quorvane Word Processor\\Internal", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegValueSize(key, "FileAssoc"), -1);  // an empty list deletes the value
  RegCloseKey(key);
}

TEST_F(FileAssocTest, AnotherProgramsLaterDefaultStays) {
  WriteMimeApps("[Default Applications]\napplication/msword=oldword.desktop;\n");
  AssociateFileExtension("doc", true, kPaths);
  EXPECT_EQ(Default("application/msword"), "quorvane.desktop;");
  // Plays a user who has picked another program in the meantime. Removing the association may
  // replace a default only while it still names quorvane.desktop.
  WriteMimeApps("[Default Applications]\napplication/msword=other.desktop;\n");
  UnassociateExtension(".doc");
  EXPECT_EQ(Default("application/msword"), "other.desktop;");
  // The saved default is gone: associating again saves the other program's.
  AssociateFileExtension("doc", false, kPaths);
  UnassociateExtension("doc");
  // oldword.desktop here would mean that the default saved in the first round had been kept.
  EXPECT_EQ(Default("application/msword"), "other.desktop;");
}

TEST_F(FileAssocTest, ExtensionsTakeTheirTypesFromTheTableOrTheDatabase) {
  const struct {
    const char* Extension;
    std::vector<std::string> Types;
  } cases[] = {
      {"RTF", {"application/rtf", "text/rtf"}},
      {".docx", {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
      {"odt", {"application/vnd.oasis.opendocument.text"}},
      {"wri", {"application/x-mswrite"}},
      {"xyz", {"application/x-xyz"}},  // the MIME database's
      {"cod", {}},                     // the program's own formats have no desktop type
      {"nothing", {}},
      {"a/b", {}},
  };
  // The fixture's database lists one type for rtf, so text/rtf has to come from the program's
  // table.
  for (const auto& c : cases) EXPECT_EQ(ExtensionMimeTypes(c.Extension), c.Types) << c.Extension;
}

TEST_F(FileAssocTest, TheAssociateSwitch) {
  WriteMimeApps("[Default Applications]\ntext/plain=gedit.desktop;\n");
  // Underscores separate the extensions, and their case does not matter. cod has no MIME type, so
  // it changes no default, but it is still listed as associated.
  AssociateSwitchExtensions("rtf_COD_txt", kPaths);
  EXPECT_TRUE(fs::exists(Entry()));
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .cod .txt ");
  EXPECT_EQ(Default("application/rtf"), "quorvane.desktop;");
  EXPECT_EQ(Default("text/plain"), "quorvane.desktop;");

  RemoveAllAssociations();
  EXPECT_EQ(AssociatedExtensionList(), "");
  EXPECT_EQ(MimeApps(), "[Default Applications]\ntext/plain=gedit.desktop;\n");

  // An empty switch value selects the set rtf, cod and qvpj.
  AssociateSwitchExtensions("", kPaths);
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .cod .qvpj ");
  EXPECT_EQ(Default("text/rtf"), "quorvane.desktop;");
}

// The desktop's own tool names the default: another program's before, ours after the switch,
// the other program's again once the association is removed.
TEST_F(FileAssocTest, TheDesktopFindsTheDefaultThroughXdgMime) {
  // xdg-mime passes over an entry whose program is not there: both programs exist.
  fs::create_directories(dir_ + "/xdgdata/applications");
  fs::create_directories(dir_ + "/bin");
  test::WriteFile(dir_ + "/bin/quorvane", "#!/bin/sh\n");
  fs::permissions(dir_ + "/bin/quorvane", fs::perms::owner_all);
  test::WriteFile(dir_ + "/xdgdata/applications/other.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=true %F\nMimeType=application/rtf;\n");
  WriteMimeApps("[Default Applications]\napplication/rtf=other.desktop;\n");
  const TAssociationPaths paths{dir_ + "/bin/quorvane", "/home/u/", nullptr};
  const std::vector<std::string> query = {"xdg-mime", "query", "default", "application/rtf"};
  // xdg-mime runs as a child process and inherits the XDG variables set by the fixture, so it
  // looks in the same folders that the association code writes to.
  const std::string before = RunTool(query);
  if (before == "<skip>") GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
  EXPECT_EQ(before, "other.desktop");
  AssociateSwitchExtensions("rtf", paths);
  EXPECT_EQ(RunTool(query), "quorvane.desktop");
  RemoveAllAssociations();
  EXPECT_EQ(RunTool(query), "other.desktop");
}

TEST(FileAssocNames, APlainExtensionIsOneName) {
  for (const std::string& ok : std::vector<std::string>{"rtf", ".RTF", "tar-gz", "c++", "x_y", std::string(kMaxExtensionLength, 'a')})
    EXPECT_TRUE(IsPlainExtension(ok)) << ok;
  // The length in std::string("a\0b", 3) is needed: without it the text would end at the zero byte
  // and pass as the plain name a. The last entry is one character over the limit that the list
  // above still accepts.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "tar.gz", "a/b", "epub\\shell", "a b", "a\tb", "say\"", "c:", "x*",
                                "%1", std::string("a\0b", 3), std::string(kMaxExtensionLength + 1, 'a')})
    EXPECT_FALSE(IsPlainExtension(bad)) << bad;
}

// A switch value from outside names only extensions: other names are passed over, the plain
// ones still associated.
TEST_F(FileAssocTest, TheAssociateSwitchPassesOverExtensionsThatAreNotNames) {
  // The value splits at the underscores into five names. Four are refused: they hold slashes,
  // backslashes or a space, or are 100 letters long.
  AssociateSwitchExtensions("rtf_epub/../x_..\\..\\x_a b_" + std::string(100, 'z'), kPaths);
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  EXPECT_EQ(Default("application/rtf"), "quorvane.desktop;");
  // The database knows epub, so cutting the second name at its slash instead of refusing it would
  // show here.
  EXPECT_EQ(Default("application/epub+zip"), "");
}

// An installed copy in the test folder.
class UninstallTest : public FileAssocTest {
 protected:
  void SetUp() override {
    FileAssocTest::SetUp();
    program_ = dir_ + "/prog";
    fs::create_directories(program_ + "/Dicts");
    fs::create_directories(dir_ + "/apps");
    fs::create_directories(dir_ + "/outside");
    fs::create_directories(dir_ + "/data/sub");
    fs::create_directories(dir_ + "/docs");
    for (const std::string& f :
         {program_ + "/quorvane", program_ + "/Dicts/en.qvk", dir_ + "/apps/quorvane.desktop",
          dir_ + "/outside/keep.txt", dir_ + "/data/sub/x", dir_ + "/docs/mine.rtf"})
      std::ofstream(f) << "x";
    // Three links lead to the outside folder: a file link and a folder link in the program folder,
    // and a folder link in the data folder. Following one of them while deleting would destroy
    // outside/keep.txt.
    fs::create_symlink(dir_ + "/outside/keep.txt", program_ + "/link.txt");
    fs::create_directory_symlink(dir_ + "/outside", program_ + "/via");
    fs::create_directory_symlink(dir_ + "/outside", dir_ + "/data/link");
    context_.ProgramPath = program_ + "/quorvane";
    context_.ProgramFolder = program_;
    context_.ProgramDataFolder = dir_ + "/data";
    context_.DocumentsDataFolder = dir_ + "/docs/";
    context_.ShortcutFolders = {dir_ + "/apps"};
    // The callbacks read otherInstance_ and answer_ when they are called, so a test can change
    // them after SetUp. Messages are kept with a letter for their kind: ? for a question, i for
    // information, e for an error.
    context_.OtherInstanceRunning = [this] { return otherInstance_; };
    context_.Confirm = [this](const std::string& m) {
      messages_.push_back("?" + m);
      return answer_;
    };
    context_.Inform = [this](const std::string& m) { messages_.push_back("i" + m); };
    context_.ShowError = [this](const std::string& m) { messages_.push_back("e" + m); };
  }
  // Writes a log that mixes entries of the installed copy with files outside it, reached by a
  // plain path, through "..", through a file link and through a folder link. The last line has an
  // unknown form and has to be passed over.
  void WriteLog() {
    std::ofstream(program_ + "/Install.log")
        << "Made Dir: " << program_ << "\r\n"
        << "File Copy: " << program_ << "/quorvane\r\n"
        << "Made Dir: " << program_ << "/Dicts\r\n"
        << "File Copy: " << program_ << "/Dicts/en.qvk\r\n"
        << "File Copy: " << dir_ << "/apps/quorvane.desktop\r\n"
        << "File Copy: " << dir_ << "/outside/keep.txt\r\n"
        << "File Copy: " << program_ << "/../outside/keep.txt\r\n"
        << "File Copy: " << program_ << "/link.txt\r\n"
        << "File Copy: " << program_ << "/via/keep.txt\r\n"
        << "Made Dir: " << dir_ << "/outside\r\n"
        << "Some other line\r\n";
  }
  // Leaves traces under both registry roots: the association under the current user and the
  // uninstall key under the local machine.
  void RegisterSomething() {
    WriteMimeApps("[Default Applications]\napplication/rtf=libre.desktop;\n");
    AssociateFileExtension("rtf", true, kPaths);
    HKEY key;
    RegCreateKey(HKEY_LOCAL_MACHINE,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane Word Processor",
                 &key);
    RegCloseKey(key);
  }

  std::string program_;
  TUninstallContext context_;
  bool otherInstance_ = false;
  bool answer_ = true;
  std::vector<std::string> messages_;
};

TEST_F(UninstallTest, RemovesOnlyWhatTheProgramInstalled) {
  WriteLog();
  RegisterSomething();
  // The four file entries that lead outside are refused, which makes the result false although the
  // rest is removed.
  EXPECT_FALSE(UninstallProgram(context_));  // listed files stay: said so
  EXPECT_FALSE(fs::exists(program_ + "/Dicts"));
  EXPECT_FALSE(fs::exists(dir_ + "/apps/quorvane.desktop"));
  EXPECT_FALSE(fs::exists(program_ + "/quorvane"));
  EXPECT_FALSE(fs::exists(program_ + "/Install.log"));
  // Never through a link, never outside its own places.
  EXPECT_TRUE(fs::exists(dir_ + "/outside/keep.txt"));
  EXPECT_TRUE(fs::is_symlink(program_ + "/link.txt"));
  EXPECT_TRUE(fs::exists(program_));  // not empty: the links are still there
  // The data folder goes together with the link in it, while the link's target, checked above,
  // stays.
  EXPECT_FALSE(fs::exists(dir_ + "/data"));
  EXPECT_TRUE(fs::exists(dir_ + "/docs/mine.rtf"));
  // The previous default is back; our entry is gone.
  EXPECT_EQ(MimeApps(), "[Default Applications]\napplication/rtf=libre.desktop;\n");
  EXPECT_FALSE(fs::exists(Entry()));
  HKEY key;
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Quorvane Word Processor", &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane "
                       "Word Processor",
                       &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(messages_.size(), 2u);
  // The first message was the question to confirm. The files appear in the reverse of their log
  // order: working from the end empties a folder before its own entry, written earlier, is
  // reached. The documents folder is kept and just named for the user.
  EXPECT_EQ(messages_[1],
            "eUninstallation is incomplete: these installed files could not be removed:\r\r" +
                program_ + "/via/keep.txt\r" + program_ + "/link.txt\r" + program_ +
                "/../outside/keep.txt\r" + dir_ +
                "/outside/keep.txt\r\rYou might need to remove them and the following folder "
                "manually:\r\r" + dir_ + "/docs/");
}

TEST_F(UninstallTest, AProgramFolderReachedThroughALinkIsRemoved) {
  // /opt/quorvane -> /opt/quorvane-3.2: the log and the context name the link.
  const std::string link = dir_ + "/linked";
  fs::create_directory_symlink(program_, link);
  std::ofstream(program_ + "/Install.log")
      << "Made Dir: " << link << "\r\n"
      << "File Copy: " << link << "/quorvane\r\n"
      << "Made Dir: " << link << "/Dicts\r\n"
      << "File Copy: " << link << "/Dicts/en.qvk\r\n"
      << "File Copy: " << dir_ << "/apps/quorvane.desktop\r\n";
  // fs::remove deletes the links, not their targets. With them gone and a log of installed files
  // alone, nothing is refused and the result is true.
  fs::remove(program_ + "/link.txt");
  fs::remove(program_ + "/via");
  context_.ProgramPath = link + "/quorvane";
  context_.ProgramFolder = link;
  EXPECT_TRUE(UninstallProgram(context_));
  EXPECT_FALSE(fs::exists(program_ + "/quorvane"));
  EXPECT_FALSE(fs::exists(program_ + "/Dicts"));
  EXPECT_FALSE(fs::exists(dir_ + "/apps/quorvane.desktop"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].substr(0, 26), "iUninstallation complete.\r");
  // A link below the program folder is still never followed.
  fs::create_directories(program_ + "/Dicts");
  // The program folder may itself be reached through a link, but this link lies below it, so the
  // log entry that passes through it must be refused.
  fs::create_directory_symlink(dir_ + "/outside", program_ + "/Dicts/via");
  std::ofstream(program_ + "/Install.log") << "File Copy: " << link << "/Dicts/via/keep.txt\r\n";
  messages_.clear();
  EXPECT_FALSE(UninstallProgram(context_));
  EXPECT_TRUE(fs::exists(dir_ + "/outside/keep.txt"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].substr(0, 30), "eUninstallation is incomplete:");
}

TEST_F(UninstallTest, RemovesNothingWhenItMayNot) {
  RegisterSomething();
  // No install log.
  EXPECT_FALSE(UninstallProgram(context_));
  // Two messages show that the question is asked before the missing log is reported.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "eCannot open install log file (\"" + program_ +
                              "/Install.log\").\rUnable to uninstall.");
  WriteLog();
  // The answer No.
  answer_ = false;
  // The answer No removes nothing, nor does the run with a second instance; the checks at the end
  // cover both.
  EXPECT_FALSE(UninstallProgram(context_));
  // A second instance running.
  answer_ = true;
  otherInstance_ = true;
  messages_.clear();
  EXPECT_FALSE(UninstallProgram(context_));
  // A single message means that running instances are looked for before the question is asked.
  EXPECT_EQ(messages_,
            std::vector<std::string>({"iThere are running instances of Quorvane Word Processor "
                                      "on your computer.\rPlease close them first."}));
  EXPECT_TRUE(fs::exists(program_ + "/quorvane"));
  EXPECT_TRUE(fs::exists(program_ + "/Dicts/en.qvk"));
  EXPECT_TRUE(fs::exists(dir_ + "/data/sub/x"));
  EXPECT_EQ(Default("application/rtf"), "quorvane.desktop;");
  EXPECT_TRUE(fs::exists(Entry()));
}

}  // namespace
}  // namespace qv
