/*
 * Exercises the file-backed registry through its handle API, each test on a private folder. Values
 * are set through an open key and reach the root's file by the time that key is closed; Restart
 * then drops what the process holds, so later reads must come from disk. Several tests skip the
 * API and write user.reg by hand to see how the parser treats damaged or foreign text. Others
 * bring in a second process, to check merging of changes or to run a large workload apart from the
 * test runner. Notices are collected in the fixture, so tests can count them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/PrivateRegistry.h"
#include "foundation/Registry.h"
#include "platform/RegistryStore.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Every test gets its own registry folder.
class RegistryTest : public ::testing::Test {
 protected:
  // The registry's notices go to the test instead of standard error.
  void SetUp() override {
    // The handler captures this, so TearDown has to replace it before the fixture is destroyed.
    SetRegistryNotice([this](const std::string& text) { notices_.push_back(text); });
  }
  void TearDown() override { SetRegistryNotice({}); }
  // Drops everything the process holds, as a restart would.
  static void Restart() { RegUnloadAll(); }
  std::string UserFile() const { return dir_ + "/user.reg"; }
  // The temporary stream is closed at the end of its statement, so the text is on disk before
  // Restart makes the next open read it.
  void WriteUserFile(const std::string& text) {
    std::ofstream(UserFile(), std::ios::binary) << text;
    Restart();
  }

  // Members are built in this order: the folder has to exist before its path is taken, and the
  // path before the registry is pointed at it. Destruction runs in reverse, so the registry is
  // released before the folder.
  test::TTestDir tmp_;
  std::string dir_ = tmp_.Path();
  test::TPrivateRegistry registry_{dir_};
  std::vector<std::string> notices_;
};

// Returns the raw bytes, including a string's terminating zero. The marker texts keep a missing
// key, a missing value and an empty value apart.
std::string ReadValue(HKEY root, const std::string& path, const std::string& name,
                      uint32_t* type = nullptr) {
  HKEY key;
  if (RegOpenKey(root, path, &key) != ERROR_SUCCESS) return "<no key>";
  std::string data;
  int32_t r = RegQueryValue(key, name, type, &data);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? data : "<no value>";
}

TEST_F(RegistryTest, ValuesOfEveryKindSurviveARestartWithNamesKeptAndMatchedWithoutCase) {
  EXPECT_EQ(RegStoreFolder(), dir_);
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Qv Test\\General", &key), ERROR_SUCCESS);
  const char text[] = "Line one\r\nline % two\\";
  const uint32_t number = 0xFFFFFFFE;
  // The length is explicit because the data starts with a zero byte. The seven bytes include a
  // line feed, a space, a percent sign and a backslash, characters that matter in the text format
  // of the file.
  const std::string binary("\0\x01\xff\n %\\", 7);
  // sizeof counts the terminator, so 22 bytes are stored for 21 characters, and the read below
  // expects all 22.
  EXPECT_EQ(RegSetValue(key, "Text Value", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, "Number", REG_DWORD, &number, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, "Blob", REG_BINARY, binary.data(), binary.size()), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, "", REG_SZ, "", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, "Empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  struct stat st;
  // Closing the key is enough to put the file on disk; no unload is needed first. Its mode gives
  // access to the owner alone.
  ASSERT_EQ(::stat(UserFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Restart();
  uint32_t type = 0;
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\qv test\\general", "text value", &type),
            std::string(text, sizeof text));
  EXPECT_EQ(type, REG_SZ);
  // Numbers are stored as their four bytes, lowest first, so 0xFFFFFFFE reads back as fe ff ff ff.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "software\\QV TEST\\General", "NUMBER", &type),
            std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Qv Test\\General", "blob", &type), binary);
  EXPECT_EQ(type, REG_BINARY);
  // The value with the empty name holds a one-byte string, just the terminator, while "Empty"
  // holds no bytes at all. Both must come back as found values.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Qv Test\\General", ""), std::string(1, '\0'));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\Qv Test\\General", "Empty"), "");

  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "software\\qv test", &key), ERROR_SUCCESS);
  std::string name;
  EXPECT_EQ(RegEnumKey(key, 0, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, "General");  // the case it was created with
  EXPECT_EQ(RegEnumKey(key, 1, &name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "software\\qv test\\general", &key), ERROR_SUCCESS);
  TRegKeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key, &info), ERROR_SUCCESS);
  EXPECT_EQ(info.SubKeys, 0u);
  // The value with the empty name counts too: Text Value, Number, Blob, Empty and the unnamed one.
  EXPECT_EQ(info.Values, 5u);
  EXPECT_EQ(info.MaxValueNameLength, 10u);  // "Text Value"
  // The longest data is the text with its terminator, 22 bytes against 7 for the blob.
  EXPECT_EQ(info.MaxValueLength, sizeof text);
  std::string names;
  for (uint32_t i = 0; RegEnumValue(key, i, &name) == ERROR_SUCCESS; ++i) names += name + "|";
  // Values are listed in name order, not in the order they were set. The leading bar comes from
  // the empty name, which sorts first.
  EXPECT_EQ(names, "|Blob|Empty|Number|Text Value|");
  RegCloseKey(key);

  // The roots are separate files.
  EXPECT_EQ(RegReadStringAt(HKEY_LOCAL_MACHINE, "Software\\Qv Test\\General", "Text Value", &name),
            false);
  // Backslashes at either end of the path are ignored, and the string comes back without its
  // terminator.
  EXPECT_TRUE(
      RegReadStringAt(HKEY_CURRENT_USER, "\\Software\\Qv Test\\General\\", "Text Value", &name));
  EXPECT_EQ(name, "Line one\r\nline % two\\");
}

TEST_F(RegistryTest, SizesDeletionAndOpenKeysOfDeletedKeys) {
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "A\\B\\C", &key), ERROR_SUCCESS);
  uint32_t one = 1;
  RegSetValue(key, "n", REG_DWORD, &one, 4);
  // The size is signed so that -1 can mean a missing value, which differs from an empty one of
  // size 0.
  EXPECT_EQ(RegValueSize(key, "N"), 4);
  EXPECT_EQ(RegValueSize(key, "missing"), -1);
  EXPECT_EQ(RegDeleteValue(key, "n"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "n"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegValueSize(key, "n"), -1);

  HKEY missing;
  EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "A\\X", &missing), ERROR_FILE_NOT_FOUND);
  // A failed open still writes the handle, so the caller is not left with an indeterminate one.
  EXPECT_EQ(missing, HKEY_NONE);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "a"), ERROR_ACCESS_DENIED);  // has subkeys
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "a"), ERROR_SUCCESS);
  // The open key is gone with its tree.
  EXPECT_EQ(RegSetValue(key, "n", REG_DWORD, &one, 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegValueSize(key, "n"), -1);
  // A handle to a deleted key still has to be closed, and this works once; the second close finds
  // the handle no longer valid.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  Restart();
  // After a restart the answer comes from disk, so this shows that the deletion was written and
  // not just applied in memory.
  EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "A", &key), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "Leaf", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "LEAF"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "leaf"), ERROR_FILE_NOT_FOUND);
  // A single key name of 300 characters is over the limit and is refused as a bad parameter.
  EXPECT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, std::string(300, 'k'), &key), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, TwoInstancesKeepEachOthersChanges) {
  // The pipe fixes the order: the child waits for one byte, which the parent sends after setting
  // its own value. Without it the child could finish first and the two sets of changes would never
  // overlap.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // Forking before the parent opens the key means the child inherits none of the parent's pending
  // changes.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other instance writes its value while this one holds unwritten changes.
    char c;
    // The child leaves through _exit, so it runs neither the fixture's destructors, which would
    // touch the folder the parent still uses, nor the rest of the test run. The exit codes tell
    // which step failed.
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    HKEY own;
    if (RegCreateKey(HKEY_CURRENT_USER, "shared", &own) != ERROR_SUCCESS) ::_exit(3);
    RegSetValue(own, "Child", REG_SZ, "c", 2);
    ::_exit(RegCloseKey(own) == ERROR_SUCCESS ? 0 : 4);
  }
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Shared", &key), ERROR_SUCCESS);
  RegSetValue(key, "Parent", REG_SZ, "p", 2);  // pending while the key is open
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  // The child has closed its key once this returns, so its value is in the file before the parent
  // reads again.
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ::close(go[0]);
  ::close(go[1]);

  // Opening a key reads the other instance's file, with this one's changes on top.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Shared", "Child"), std::string("c\0", 2));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Shared", "Parent"), std::string("p\0", 2));
  // Closing writes the parent's value. The child's value must survive that write, which the reads
  // after the restart confirm.
  RegCloseKey(key);
  Restart();
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Shared", "Child"), std::string("c\0", 2));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Shared", "Parent"), std::string("p\0", 2));
}

TEST_F(RegistryTest, DamagedFilesGiveTheReadablePartOrNothing) {
  struct Case {
    const char* text;
    const char* expected;  // value "v" of key "K", or "<no key>" / "<no value>"
  };
  // A K line names the key for the V lines after it, and a V line holds name, kind and data
  // separated by single spaces. %5c is an escaped backslash, so "K%5c%5c" is K with trailing
  // separators and leads back to the same key; there "last" replaces "first" although the final
  // line has no line end.
  const Case cases[] = {
      {"QVREG1\nK K\nV v 1 ok\n", "ok"},
      {"", "<no key>"},
      {"garbage\nK K\nV v 1 ok\n", "<no key>"},            // no header: nothing read
      {"QVREG1\nV v 1 orphan\nK K\n", "<no value>"},       // value before any key
      {"QVREG1\nK K\nV v 1 bad%zz\n", "<no value>"},       // broken escape
      {"QVREG1\nK K\nV v 1 cut%4\n", "<no value>"},        // escape cut short
      {"QVREG1\nK K\nV v 99999999999 x\n", "<no value>"},  // kind out of range
      {"QVREG1\nK K\nV v 1\n", "<no value>"},              // field missing
      {"QVREG1\nK K\nV v 1 a b\n", "<no value>"},          // field too many
      {"QVREG1\nK K\nV v 1 first\nK K%5c%5c\nV v 1 x\nV v 1 last", "last"},  // truncated
      {"QVREG1\nK K\x01\nV v 1 x\nK K\nV v 1 good\n", "good"},               // raw control char
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteUserFile(c.text);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "K", "v"), c.expected);
  }
  // A key path deeper than allowed is passed over with its values.
  std::string deep = "QVREG1\nK ";
  // Gives a path of 600 levels, each "a" followed by an escaped backslash.
  for (int i = 0; i < 600; ++i) deep += "a%5c";
  deep += "\nV v 1 x\n";
  WriteUserFile(deep);
  HKEY key;
  // Not even the first level exists: the path is turned down as a whole, not cut off at the limit.
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "a", &key), ERROR_FILE_NOT_FOUND);
}


class RegistryNoticeTest : public RegistryTest {
 protected:
  std::string FileText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes one value through a fresh open of the key, as any instance's next write would.
  void WriteOneValue() {
    // An ASSERT in here leaves just this helper; the calling test goes on and records the failure.
    HKEY key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "New", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValue(key, "n", REG_SZ, "1", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
};

TEST_F(RegistryNoticeTest, LineEndsChangedToCrLfStillRead) {
  // The raw CR before a line feed is dropped as part of the line end, while the escaped %0d is
  // data and stays, so "v" reads as "ok" plus CR. A lone percent sign stands for empty data, which
  // keeps the field from being missing.
  WriteUserFile("QVREG1\r\nK K\r\nV v 1 ok%0d\r\nV w 1 %\r\n");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "K", "v"), "ok\r");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "K", "w"), "");
  // Adding a value makes the file be written again, so the second read checks the escaped CR
  // through the writer as well.
  WriteOneValue();
  Restart();
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "K", "v"), "ok\r");
  EXPECT_TRUE(notices_.empty());
}

TEST_F(RegistryNoticeTest, AnUnreadableRootFileIsKeptAsideNotReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"unknown header",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "QVREG9\nK K\nV v 1 precious\n";
       }},
      {"longer than the reader takes",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "QVREG1\nK K\nV v 1 precious\n";
         // Grows the file to one byte past the limit without writing the added bytes, so the case
         // stays quick. The start of the file is well formed, so its size alone makes it
         // unreadable.
         fs::resize_file(path, kRegMaxFileSize + 1);  // sparse
       }},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears both names, so that every case starts without leftovers and expects the suffix 1.
    // remove_all also copes with the folder case.
    fs::remove_all(UserFile());
    fs::remove_all(UserFile() + ".unreadable-1");
    notices_.clear();
    c.make(UserFile());
    Restart();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "K", "v"), "<no key>");
    // The second write must find the fresh file readable. If it set that one aside too, the notice
    // count below would be 2.
    WriteOneValue();
    WriteOneValue();
    // The old file is kept whole under a new name; the root goes on from empty.
    ASSERT_TRUE(fs::exists(UserFile() + ".unreadable-1"));
    // In the folder case the kept item is a directory and has no text to search.
    if (fs::is_regular_file(UserFile() + ".unreadable-1")) {
      EXPECT_NE(FileText(UserFile() + ".unreadable-1").find("precious"), std::string::npos);
    }
    Restart();
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "New", "n"), std::string("1\0", 2));
    // The failed read, both writes and the later restart together give a single notice, and it
    // names the place where the old file went.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find(UserFile() + ".unreadable-1"), std::string::npos);
  }
  // A second unreadable file does not overwrite the first one kept aside.
  std::ofstream(UserFile(), std::ios::binary) << "junk";
  // user.reg was readable again after the loop, and "junk" has just overwritten it. The restart
  // makes the process notice this; ".unreadable-1" is still taken by the last case, so the next
  // number is used.
  Restart();
  WriteOneValue();
  EXPECT_TRUE(fs::exists(UserFile() + ".unreadable-1"));
  EXPECT_EQ(FileText(UserFile() + ".unreadable-2"), "junk");
}

TEST_F(RegistryNoticeTest, TheWriterStaysWithinWhatTheReaderTakes) {
  // Zero bytes are written as three characters each, so two of the largest values would
  // make a file the reader refuses.
  const std::string big(kRegMaxValueSize, '\0');
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Big", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, "a", REG_BINARY, big.data(), big.size()), ERROR_SUCCESS);
  // The limit applies to the escaped size and is checked when the value is set, so the caller gets
  // an error at once and not a failed write on close.
  EXPECT_EQ(RegSetValue(key, "b", REG_BINARY, big.data(), big.size()), ERROR_NOT_ENOUGH_QUOTA);
  // Replacing a value counts only the difference.
  EXPECT_EQ(RegSetValue(key, "a", REG_BINARY, big.data(), big.size()), ERROR_SUCCESS);
  // The refused value must not stay in the count, or even this small one would no longer fit.
  EXPECT_EQ(RegSetValue(key, "small", REG_SZ, "x", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_LE(fs::file_size(UserFile()), kRegMaxFileSize);
  Restart();
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Big", "a").size(), big.size());
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Big", "small"), std::string("x\0", 2));
  EXPECT_TRUE(notices_.empty());
}

TEST_F(RegistryTest, EnumerationAndDeletingManySubkeysAreLinear) {
  // Walking the indexes from the start each time made this take minutes.
  constexpr int kKeys = 100000;
  // The work runs in a child process and reports through its return code, where each number marks
  // a different failed step.
  const test::TChildResult r = test::RunInChild(
      [] {
        HKEY parent;
        if (RegCreateKey(HKEY_CURRENT_USER, "Many", &parent) != ERROR_SUCCESS) return 2;
        for (int i = 0; i < kKeys; ++i) {
          HKEY key;
          if (RegCreateKey(parent, "k" + std::to_string(i), &key) != ERROR_SUCCESS) return 3;
          RegCloseKey(key);
        }
        std::string name, previous;
        uint32_t count = 0;
        while (RegEnumKey(parent, count, &name) == ERROR_SUCCESS) {
          // Names compare as text, so k10 comes before k2. A strict less-than catches repeated
          // names as well as wrong order.
          if (count && !(previous < name)) return 4;  // in order, each once
          previous = name;
          ++count;
        }
        if (count != kKeys) return 5;
        // Down from the last index, as the deletion of a tree walks them.
        for (uint32_t i = count; i-- > 0;) {
          if (RegEnumKey(parent, i, &name) != ERROR_SUCCESS) return 6;
        }
        RegCloseKey(parent);
        TRegistry reg;
        // DeleteKey takes the key with all its subkeys, unlike RegDeleteKey, which refuses a key
        // that has any.
        if (!reg.DeleteKey("Many")) return 7;
        HKEY gone;
        return RegOpenKey(HKEY_CURRENT_USER, "Many", &gone) == ERROR_FILE_NOT_FOUND ? 0 : 8;
      },
      60);
  EXPECT_TRUE(r.Passed()) << r.Describe();
}

}  // namespace
}  // namespace qv
