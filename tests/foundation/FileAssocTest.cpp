#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "foundation/FileAssoc.h"
#include "foundation/Registry.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const TAssociationPaths kPaths{"/opt/qv/quorvane", "/home/u/Quorvane/"};

class FileAssocTest : public ::testing::Test {
 protected:
  test::TTestDir tmp_;
  std::string dir_ = tmp_.Path();
  test::TPrivateRegistry registry_{dir_ + "/registry"};
};

// A value of the classes root, or "<none>".
std::string Classes(const std::string& path, const std::string& name = "") {
  HKEY key;
  if (RegOpenKey(HKEY_CLASSES_ROOT, path, &key) != ERROR_SUCCESS) return "<none>";
  std::string data;
  int32_t r = RegQueryValue(key, name, nullptr, &data);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? data.substr(0, data.find('\0')) : "<none>";
}

void SetClasses(const std::string& path, const std::string& name, const std::string& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS);
  RegSetValue(key, name, REG_SZ, value.c_str(), value.size() + 1);
  RegCloseKey(key);
}

TEST_F(FileAssocTest, RegisterFileTypesWritesTheProgIds) {
  RegisterFileTypes(kPaths);
  EXPECT_EQ(Classes("Quorvane.Document"), "Quorvane Document");
  EXPECT_EQ(Classes("Quorvane.EncryptedDocument\\DefaultIcon"), "/opt/qv/quorvane,2");
  EXPECT_EQ(Classes("Quorvane.SoundScheme\\DefaultIcon"), "/opt/qv/quorvane,4");
  EXPECT_EQ(Classes("Quorvane.DocumentProject\\shell\\open\\command"),
            "\"/opt/qv/quorvane\" \"%1\"");
  EXPECT_EQ(Classes("Quorvane.Document\\shell\\print\\command"), "\"/opt/qv/quorvane\" /p \"%1\"");
  EXPECT_EQ(Classes("Quorvane.Document\\shell\\printto\\command"),
            "\"/opt/qv/quorvane\" /pt \"%1\" \"%2\" \"%3\" \"%4\"");
  EXPECT_EQ(Classes("Quorvane.SpellcheckSystem\\shell"), "<none>");  // not a document type
}

TEST_F(FileAssocTest, AssociatingKeepsThePreviousHandlerOnceAndListsTheExtensionOnce) {
  AssociateFileExtension("RTF", true, kPaths);
  EXPECT_EQ(Classes(".rtf"), "Quorvane.Document");
  EXPECT_EQ(Classes(".rtf", "Quorvane_Save"), "");  // it had no handler
  EXPECT_EQ(Classes(".rtf", "Quorvane_Last"), "Quorvane.Document");
  EXPECT_EQ(Classes(".rtf\\ShellNew", "FileName"), "/home/u/Quorvane/Templates/Normal.rtf");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");

  SetClasses(".txt", "", "txtfile");
  SetClasses(".txt\\shell\\open\\command", "", "editor %1");
  AssociateFileExtension("txt", true, kPaths);
  AssociateFileExtension(".TXT", true, kPaths);
  EXPECT_EQ(Classes(".txt"), "Quorvane.Document");
  EXPECT_EQ(Classes(".txt", "Quorvane_Save"), "txtfile");
  EXPECT_EQ(Classes(".txt\\shell\\open\\command"), "\"/opt/qv/quorvane\" \"%1\"");
  EXPECT_EQ(Classes(".txt\\shell\\open\\command", "Quorvane_Save"), "editor %1");
  EXPECT_EQ(Classes(".txt\\ShellNew", "FileName"), "<none>");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .txt ");

  AssociateFileExtension("qvk", false, kPaths);
  EXPECT_EQ(Classes(".qvk"), "Quorvane.SpellcheckSystem");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .txt ");

  // Unassociating gives the handlers back and takes the extension off the list.
  UnassociateExtension("TXT");
  EXPECT_EQ(Classes(".txt"), "txtfile");
  EXPECT_EQ(Classes(".txt", "Quorvane_Save"), "<none>");
  EXPECT_EQ(Classes(".txt", "Quorvane_Last"), "<none>");
  EXPECT_EQ(Classes(".txt\\shell\\open\\command"), "editor %1");
  EXPECT_EQ(Classes(".txt\\shell\\open\\command", "Quorvane_Save"), "<none>");
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  UnassociateExtension("x");  // one character: nothing
  UnassociateExtension("rtf");
  EXPECT_EQ(Classes(".rtf"), "");
  HKEY key;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Quorvane Word Processor\\Internal", &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegValueSize(key, "FileAssoc"), -1);  // an empty list deletes the value
  RegCloseKey(key);
}

TEST_F(FileAssocTest, AnotherProgramsLaterHandlerStays) {
  SetClasses(".doc", "", "OldWord");
  AssociateFileExtension("doc", true, kPaths);
  SetClasses(".doc", "", "OtherProgram.Doc");
  UnassociateExtension(".doc");
  EXPECT_EQ(Classes(".doc"), "OtherProgram.Doc");
  EXPECT_EQ(Classes(".doc", "Quorvane_Save"), "<none>");
  EXPECT_EQ(Classes(".doc", "Quorvane_Last"), "<none>");
}

TEST_F(FileAssocTest, TheAssociateSwitch) {
  AssociateSwitchExtensions("rtf_COD_txt", kPaths);
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .cod .txt ");
  EXPECT_EQ(Classes(".cod"), "Quorvane.EncryptedDocument");
  EXPECT_EQ(Classes(".qvk"), "Quorvane.SpellcheckSystem");
  EXPECT_EQ(Classes(".qvz"), "Quorvane.SoundScheme");
  EXPECT_EQ(Classes(".qvpj"), "<none>");
  EXPECT_EQ(Classes("Quorvane.Document"), "Quorvane Document");

  SetClasses(".cod", "", "Later.Program");
  RemoveAllAssociations();
  EXPECT_EQ(AssociatedExtensionList(), "");
  EXPECT_EQ(Classes(".rtf"), "");
  EXPECT_EQ(Classes(".cod"), "Later.Program");
  EXPECT_EQ(Classes(".qvz", "Quorvane_Save"), "<none>");

  AssociateSwitchExtensions("", kPaths);
  EXPECT_EQ(AssociatedExtensionList(), ".rtf .cod .qvpj ");
  EXPECT_EQ(Classes(".qvpj"), "Quorvane.DocumentProject");
  EXPECT_EQ(Classes(".qvk"), "Quorvane.SpellcheckSystem");
}

TEST(FileAssocNames, APlainExtensionIsOneName) {
  for (const std::string& ok : std::vector<std::string>{"rtf", ".RTF", "tar-gz", "c++", "x_y", std::string(kMaxExtensionLength, 'a')})
    EXPECT_TRUE(IsPlainExtension(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "tar.gz", "a/b", "epub\\shell", "a b", "a\tb", "say\"", "c:", "x*",
                                "%1", std::string("a\0b", 3), std::string(kMaxExtensionLength + 1, 'a')})
    EXPECT_FALSE(IsPlainExtension(bad)) << bad;
}

// A switch value from outside cannot reach other keys of the classes root through a key path
// in an extension: such names are passed over, the plain ones still associated.
TEST_F(FileAssocTest, TheAssociateSwitchPassesOverExtensionsThatAreNotNames) {
  SetClasses(".epub\\shell\\open\\command", "", "reader \"%1\"");
  AssociateSwitchExtensions("rtf_epub\\shell\\open\\command_..\\..\\x_a b_" + std::string(100, 'z'), kPaths);
  EXPECT_EQ(AssociatedExtensionList(), ".rtf ");
  EXPECT_EQ(Classes(".rtf"), "Quorvane.Document");
  EXPECT_EQ(Classes(".epub\\shell\\open\\command"), "reader \"%1\"");
  EXPECT_EQ(Classes(".epub\\shell\\open\\command", "Quorvane_Save"), "<none>");
  EXPECT_EQ(Classes(".."), "<none>");
  EXPECT_EQ(Classes(".a b"), "<none>");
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
    fs::create_symlink(dir_ + "/outside/keep.txt", program_ + "/link.txt");
    fs::create_directory_symlink(dir_ + "/outside", program_ + "/via");
    fs::create_directory_symlink(dir_ + "/outside", dir_ + "/data/link");
    context_.ProgramPath = program_ + "/quorvane";
    context_.ProgramFolder = program_;
    context_.ProgramDataFolder = dir_ + "/data";
    context_.DocumentsDataFolder = dir_ + "/docs/";
    context_.ShortcutFolders = {dir_ + "/apps"};
    context_.OtherInstanceRunning = [this] { return otherInstance_; };
    context_.Confirm = [this](const std::string& m) {
      messages_.push_back("?" + m);
      return answer_;
    };
    context_.Inform = [this](const std::string& m) { messages_.push_back("i" + m); };
    context_.ShowError = [this](const std::string& m) { messages_.push_back("e" + m); };
  }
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
  void RegisterSomething() {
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
  EXPECT_FALSE(UninstallProgram(context_));  // listed files stay: said so
  EXPECT_FALSE(fs::exists(program_ + "/Dicts"));
  EXPECT_FALSE(fs::exists(dir_ + "/apps/quorvane.desktop"));
  EXPECT_FALSE(fs::exists(program_ + "/quorvane"));
  EXPECT_FALSE(fs::exists(program_ + "/Install.log"));
  // Never through a link, never outside its own places.
  EXPECT_TRUE(fs::exists(dir_ + "/outside/keep.txt"));
  EXPECT_TRUE(fs::is_symlink(program_ + "/link.txt"));
  EXPECT_TRUE(fs::exists(program_));  // not empty: the links are still there
  EXPECT_FALSE(fs::exists(dir_ + "/data"));
  EXPECT_TRUE(fs::exists(dir_ + "/docs/mine.rtf"));
  EXPECT_EQ(Classes(".rtf"), "");
  HKEY key;
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Quorvane Word Processor", &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane "
                       "Word Processor",
                       &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(messages_.size(), 2u);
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
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "eCannot open install log file (\"" + program_ +
                              "/Install.log\").\rUnable to uninstall.");
  WriteLog();
  // The answer No.
  answer_ = false;
  EXPECT_FALSE(UninstallProgram(context_));
  // A second instance running.
  answer_ = true;
  otherInstance_ = true;
  messages_.clear();
  EXPECT_FALSE(UninstallProgram(context_));
  EXPECT_EQ(messages_,
            std::vector<std::string>({"iThere are running instances of Quorvane Word Processor "
                                      "on your computer.\rPlease close them first."}));
  EXPECT_TRUE(fs::exists(program_ + "/quorvane"));
  EXPECT_TRUE(fs::exists(program_ + "/Dicts/en.qvk"));
  EXPECT_TRUE(fs::exists(dir_ + "/data/sub/x"));
  EXPECT_EQ(Classes(".rtf"), "Quorvane.Document");
}

}  // namespace
}  // namespace qv
