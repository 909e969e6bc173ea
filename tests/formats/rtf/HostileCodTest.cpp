// Every file of tests/fixtures/hostile/cod is handed over as a file (memfd) with the fixed
// password of the fuzz target and read to its end through FillInputBuffer: no crash, no
// hang, nothing past the window. Files whose name starts with "good" must read back.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "LoadTestSupport.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {

// An array and not a pointer, because the fixture writer takes the password's length from sizeof
// less the terminator. Changing the text makes the existing good fixtures unreadable until they
// are written again.
const char kFuzzPassword[] = "fuzz password";

std::string HostileFolder() {
  return std::string(QV_FIXTURES) + "/hostile/cod";
}

// The file read as an encrypted document; false when the load ended (EAbort).
bool ReadAsCod(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  const int fd = memfd_create("qv-test-cod", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  // An empty fixture skips the write and leaves a file of length 0, which is a case of its own.
  if (!bytes.empty()) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  test::TScriptedDialogs dialogs;
  // A wrong or damaged file may ask again after the first password; the cancel ends the load there
  // instead of repeating the question.
  dialogs.Answer(kFuzzPassword).Answer(std::nullopt);  // a second ask cancels
  // How many answers are taken depends on the bytes, so leftover ones are no failure.
  dialogs.CheckUsed = false;
  test::TMessageRecorder recorder;
  recorder.AnswerAlways(mrNo);
  // The path is only a name for the load to carry; the bytes come from the descriptor.
  // OpenDocumentFile is not called, so the handle, the opened name and the size it would provide
  // are set by hand below.
  test::TFileLoad load("/hostile/input.cod", fcEncrypted);
  load.doc.FileHandle = fd;
  load.context.OpenedFileName = load.request.FileName;
  load.context.FileSize = int64_t(bytes.size());
  BeginFileInput(load.context);
  bool done = false;
  try {
    out = test::ReadToEnd(load.context, 31, nullptr, kCodHeaderSize);
    // Reached only when the read got to the end. EAbort is the one accepted way to stop early; any
    // other exception leaves this function and fails the test.
    done = true;
  } catch (const EAbort&) {
  }
  return done;
}

// The file name decides the expectation: a name starting with "good" must read to the end, and
// every other one must stop with EAbort. A new fixture therefore needs no change here, only the
// right prefix.
TEST(HostileCod, EveryFixtureReadsWithoutHarm) {
  DIR* dir = opendir(HostileFolder().c_str());
  ASSERT_NE(dir, nullptr) << HostileFolder();
  std::vector<std::string> names;
  // Skipping names with a leading dot drops the two folder entries "." and ".." as well as hidden
  // files.
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(dir);
  // readdir promises no order; sorting makes the runs repeatable.
  std::sort(names.begin(), names.end());
  // Without this an empty folder would pass with nothing checked.
  ASSERT_FALSE(names.empty());
  test::TStandIns standIns;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = test::ReadFile(HostileFolder() + "/" + name);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    std::vector<uint8_t> out;
    const bool read = ReadAsCod(bytes, out);
    if (name.rfind("good", 0) == 0) {
      EXPECT_TRUE(read);
      // Put the other way round, the output is as long as the file less kCodOverhead plus
      // kCodCheckBlockSize. Only the length is compared, not the text.
      EXPECT_EQ(out.size() + kCodOverhead - kCodCheckBlockSize, bytes.size());
    } else {
      EXPECT_FALSE(read);
    }
  }
}

// Writes the fixtures and the fuzz target's seeds (run once by hand).
TEST(HostileCod, DISABLED_WriteFixturesAndSeeds) {
  // The length leaves out the terminating zero, so the key is made from the characters alone.
  const std::span<const uint8_t> password{reinterpret_cast<const uint8_t*>(kFuzzPassword),
                                          sizeof kFuzzPassword - 1};
  const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold}.\\par}";
  const std::vector<uint8_t> good = EncipherDocument(test::Bytes(rtf), password);
  const std::vector<uint8_t> large =
      EncipherDocument(test::PatternBytes(70000), password);  // over one block
  // The vector is taken by value, so good stays intact for the next entry. XOR with a nonzero
  // value changes the byte whatever it was; 0x44 becomes 0x11, for example.
  auto changed = [](std::vector<uint8_t> f, size_t at) {
    f[at] ^= 0x55;
    return f;
  };
  const std::string sig = "987D Ttcad";
  // The damaged entries are cut or altered copies of the good ones, so each differs from a
  // readable file in one respect. Lengths 57 and 58 sit on either side of a boundary, and both
  // must still be refused.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures = {
      {"good_small.cod", good},
      {"good_two_blocks.cod", large},
      {"empty.cod", {}},
      {"signature_only.cod", test::Bytes(sig)},
      {"short_57.cod", std::vector<uint8_t>(good.begin(), good.begin() + 57)},
      {"header_and_check_only_58.cod", std::vector<uint8_t>(good.begin(), good.begin() + 58)},
      {"no_signature.cod", changed(good, 3)},
      {"bad_check_block.cod", changed(good, good.size() - 1)},
      {"bad_body.cod", changed(good, 50)},
      {"bad_key_b.cod", changed(good, 30)},
      {"cut_last_block.cod", std::vector<uint8_t>(large.begin(), large.end() - 100)},
      {"zeros_after_signature.cod",
       [&] {
         std::vector<uint8_t> f(200, 0);
         std::copy(sig.begin(), sig.end(), f.begin());
         return f;
       }()},
  };
  const std::string hostile = HostileFolder();
  const std::string seeds = std::string(QV_FIXTURES) + "/../../fuzz/corpus/cod";
  for (const auto& [name, bytes] : fixtures) {
    test::WriteBytes(hostile + "/" + name, bytes);
    // A seed is the fixture behind a leading byte of 0. The two seeds written last begin with 1,
    // and with 2 followed by 31, so the bytes in front tell the three kinds apart.
    std::vector<uint8_t> seed{0};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    test::WriteBytes(seeds + "/" + name, seed);
  }
  std::vector<uint8_t> roundTrip{1};
  roundTrip.insert(roundTrip.end(), rtf.begin(), rtf.end());
  test::WriteBytes(seeds + "/roundtrip_rtf", roundTrip);
  std::vector<uint8_t> plain{2, 31};
  plain.insert(plain.end(), rtf.begin(), rtf.end());
  test::WriteBytes(seeds + "/plain_tail_31", plain);
}

}  // namespace
}  // namespace qv
