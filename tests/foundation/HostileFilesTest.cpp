// Replays the hostile inputs kept in tests/fixtures/hostile/<format>/ (every damaged input
// that once crashed, hung or ran away with memory stays there): each is read in a child with
// a time limit and a bounded address space, and must end normally.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "foundation/Bitmap.h"
#include "foundation/DataPlugin.h"
#include "foundation/Exceptions.h"
#include "foundation/JpegImage.h"
#include "foundation/Registry.h"
#include "foundation/Resources.h"
#include "foundation/Settings.h"
#include "foundation/ShellLinks.h"
#include "foundation/StringLists.h"
#include "foundation/TrueType.h"
#include "platform/fonts/SfntKerning.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A missing folder raises an exception here. The order of the files is whatever the file system
// gives.
std::vector<fs::path> FixturesOf(const std::string& format) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(std::string(QV_FIXTURES) + "/hostile/" + format))
    if (e.is_regular_file()) files.push_back(e.path());
  return files;
}

std::vector<uint8_t> BytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs read on every fixture of the format in a child: 20 s and 1 GB at most.
void ReplayAll(const std::string& format, const std::function<int(const fs::path&)>& read) {
  const auto files = FixturesOf(format);
  // Without this check an empty folder would pass, since the loop would have nothing to run.
  EXPECT_FALSE(files.empty());
  for (const fs::path& file : files) {
    // Each fixture gets its own child, so one that crashes or hangs is reported by name and the
    // rest are still replayed.
    const test::TChildResult r = test::RunInChild([&] { return read(file); }, 20, uint64_t{1} << 30);
    EXPECT_TRUE(r.Passed()) << file.filename() << ": " << r.Describe();
  }
}

// Every element's data is read, and read again as a nested list, three levels deep.
void WalkDataPlugin(TDPElementList& list, int depth) {
  // Elements at depth 0 to 2 are also opened as lists; those at depth 3 only have their data read,
  // which bounds the recursion for data that nests without end.
  for (int32_t i = 0; i < list.Count(); ++i) {
    TDPElement& e = list.Item(i);
    e.ReadDataString();
    if (depth >= 3) continue;
    // Most data is no nested list, and EAbort is the normal way to say so. It is caught per
    // element so that the siblings are still visited.
    try {
      TDPElementList inner(e.DataStart, e.DataEnd, list.Plugin());
      WalkDataPlugin(inner, depth + 1);
    } catch (const EAbort&) {
    }
  }
}

TEST(HostileFiles, DataPlugins) {
  ReplayAll("dataplugin", [](const fs::path& file) {
    const std::vector<uint8_t> bytes = BytesOf(file);
    TDataPlugin plugin;
    // Refusing the bytes is as good an end as reading them: the result is not checked, only that
    // the child ends normally.
    if (plugin.OpenBytes(bytes.data(), bytes.size(), kSoundSchemeMagic))
      WalkDataPlugin(*plugin.Elements(), 0);
    return 0;
  });
}

TEST(HostileFiles, Pictures) {
  ReplayAll("bmp", [](const fs::path& file) {
    const std::vector<uint8_t> bytes = BytesOf(file);
    // A damaged bitmap may be refused with EAbort only, whereas the JPEG reader below may raise
    // whatever derives from Exception. Another kind of exception leaves the lambda.
    TBitmap bitmap;
    try {
      bitmap.LoadFromBytes(bytes.data(), bytes.size());
    } catch (const EAbort&) {
    }
    return 0;
  });
  ReplayAll("jpeg", [](const fs::path& file) {
    const std::vector<uint8_t> bytes = BytesOf(file);
    TJPEGImage jpeg;
    try {
      jpeg.LoadFromBytes(bytes.data(), bytes.size());
    } catch (const Exception&) {
    }
    return 0;
  });
  ReplayAll("idstringtable", [](const fs::path& file) {
    const std::vector<uint8_t> bytes = BytesOf(file);
    TStringList list;
    IdStringTableToStrings({bytes.data(), static_cast<int32_t>(bytes.size())}, list);
    return 0;
  });
}

TEST(HostileFiles, ShortcutFiles) {
  ReplayAll("shelllink", [](const fs::path& file) {
    const std::vector<uint8_t> bytes = BytesOf(file);
    TShellLink link;
    ReadShellLink(bytes.data(), bytes.size(), link);
    // The same fixture is also read through its path, which covers the file reading that the
    // in-memory call leaves out.
    ShortcutTarget(file.string());
    return 0;
  });
}

TEST(HostileFiles, TrueTypeTables) {
  ReplayAll("truetype", [](const fs::path& file) {
    const std::vector<uint8_t> table = BytesOf(file);
    std::vector<uint32_t> codes;
    bool found = false;
    FontCmapCharacters(
        [&table](uint32_t offset, void* buffer, uint32_t count) {
          // The offset is compared first, so the subtraction cannot wrap. In a table of 100 bytes,
          // offset 96 with count 8 fails because 8 > 4.
          if (offset > table.size() || count > table.size() - offset) return false;
          // An empty table may have a null data pointer, which memcpy must not be given even for 0
          // bytes.
          if (count) std::memcpy(buffer, table.data() + offset, count);
          return true;
        },
        codes, found);
    // Each character is mapped to the glyph of the same number, so that pairs in the damaged
    // kerning tables have glyphs to match.
    std::array<uint32_t, 256> glyphs{};
    for (uint32_t c = 0; c < 256; ++c) glyphs[c] = c;
    fonts::detail::KernTablePairs(table, glyphs, 1.0);
    fonts::detail::GposPairs(table, glyphs, 1.0);
    // A damaged table must not make the list of characters grow without bound; too many codes give
    // a non-zero result even if nothing crashed.
    return codes.size() <= 65536 ? 0 : 2;
  });
}

TEST(HostileFiles, IniFiles) {
  ReplayAll("ini", [](const fs::path& file) {
    TIniFile ini(file.string(), TIniFile::kRead);
    // Each reader is run on sections and keys that a fixture may or may not contain, so the
    // defaults are used as well.
    for (const char* section : {"S", "A", "B"}) {
      ini.OpenSection(section);
      ini.ReadString("k", "");
      ini.ReadInteger("n", 0, 100, 0);
    }
    ini.ReadLongString("S", "");
    ini.ReadBinary("S");
    return 0;
  });
}

TEST(HostileFiles, RegistryRootFiles) {
  test::TTestDir dir;
  // Notices about damaged files are expected here and are swallowed; the handler is removed after
  // the replay.
  SetRegistryNotice([](const std::string&) {});
  ReplayAll("registry", [&](const fs::path& file) {
    test::TPrivateRegistry registry(dir.Path());
    // The fixture takes the place of the private registry's user file. Unloading afterwards drops
    // what is already in memory, so that the next access reads the copied file.
    fs::copy_file(file, dir.Path() + "/user.reg", fs::copy_options::overwrite_existing);
    RegUnloadAll();
    HKEY key;
    if (RegOpenKey(HKEY_CURRENT_USER, "K", &key) == ERROR_SUCCESS) {
      std::string name, value;
      // Names come from the enumeration and are then looked up again, which takes damaged names
      // through both paths.
      for (uint32_t i = 0; RegEnumValue(key, i, &name) == ERROR_SUCCESS; ++i)
        RegQueryValue(key, name, nullptr, &value);
      // The enumeration itself is the test, so the body is empty.
      for (uint32_t i = 0; RegEnumKey(key, i, &name) == ERROR_SUCCESS; ++i) {
      }
      RegCloseKey(key);
    }
    TRegistry reg;
    // Deleting goes through the key as loaded from the damaged file and so exercises changing it,
    // not just reading.
    reg.DeleteKey("K");
    return 0;
  });
  SetRegistryNotice({});
}

}  // namespace
}  // namespace qv
