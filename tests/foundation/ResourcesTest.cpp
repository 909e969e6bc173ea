/*
 * Checks finding resources by name and type, reading them as a stream and saving them to a file.
 * Each test installs the test table as the extra one and restores the previous table at its end.
 * The saving test works in a folder of its own, counts what is left there and removes it
 * afterwards.
 */
#include "foundation/Resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Streams.h"

namespace qv {
// The extern is needed because a const object at namespace scope otherwise has internal linkage.
extern const TResourceTable kTestResources;

namespace {

namespace fs = std::filesystem;

// May be called repeatedly: an existing folder is accepted as it is, and QV_TEST_TMP moves the
// base elsewhere.
fs::path TempDir() {
  const char* base = std::getenv("QV_TEST_TMP");
  fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / "resources-test";
  fs::create_directories(dir);
  return dir;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Resources, FoundByNameAndTypeWithoutCase) {
  const TResourceTable* previous = SetExtraResources(&kTestResources);
  const TResourceBytes raw = ResourceData("rawbytes", "rcdata");
  ASSERT_NE(raw.Data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.Data), raw.Size),
            "not a resource of the forms");
  // A compiled form text starts with the signature.
  const TResourceBytes form = ResourceData("TTestForm", RT_RCDATA);
  ASSERT_GT(form.Size, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.Data), 4), "TPF0");
  // The name exists, but under another type; both must match.
  EXPECT_EQ(ResourceData("TTestForm", "PNG").Size, 0);
  EXPECT_EQ(ResourceData("Nothing", RT_RCDATA).Data, nullptr);

  TResourceStream stream("RawBytes", RT_RCDATA);
  EXPECT_EQ(stream.Size(), raw.Size);
  // A stream on an absent resource is an empty stream: its size is 0 and reads deliver nothing.
  TResourceStream absent("Nothing", RT_RCDATA);
  EXPECT_EQ(absent.Size(), 0);
  char c;
  EXPECT_EQ(absent.Read(&c, 1), 0);
  SetExtraResources(previous);
  EXPECT_EQ(ResourceData("RawBytes", RT_RCDATA).Size, 0);  // only the program's table now
}

TEST(Resources, SaveToFileReplacesWholeOrAnswersFalse) {
  const TResourceTable* previous = SetExtraResources(&kTestResources);
  const fs::path file = TempDir() / "saved.bin";
  {
    std::ofstream old(file, std::ios::binary);
    // Longer than the 27 bytes of the resource, so a write over the old content without cutting it
    // would leave a visible tail.
    old << "an older and longer content than the resource";
  }
  EXPECT_TRUE(SaveResourceToFile("RawBytes", RT_RCDATA, file.string()));
  EXPECT_EQ(FileText(file), "not a resource of the forms");
  EXPECT_FALSE(SaveResourceToFile("Nothing", RT_RCDATA, (TempDir() / "none.bin").string()));
  EXPECT_FALSE(fs::exists(TempDir() / "none.bin"));
  EXPECT_FALSE(SaveResourceToFile("RawBytes", RT_RCDATA, (TempDir() / "no/such/dir.bin").string()));
  // Nothing is left behind beside the file.
  int32_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(TempDir())) ++files;
  EXPECT_EQ(files, 1);
  // A target reached through a symbolic link: the link stays and the file it names is
  // replaced, keeping its permission bits.
  const fs::path real = TempDir() / "real.bin";
  const fs::path link = TempDir() / "link.bin";
  {
    std::ofstream old(real, std::ios::binary);
    old << "old";
  }
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, link);
  EXPECT_TRUE(SaveResourceToFile("RawBytes", RT_RCDATA, link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileText(real), "not a resource of the forms");
  // The bits are read from the real file, since a link's own mode would say nothing about them.
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  fs::remove_all(TempDir());
  SetExtraResources(previous);
}

}  // namespace
}  // namespace qv
