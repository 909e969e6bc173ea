// What olefile (python3-olefile) reads from the compound files we write: every stream with
// the same bytes (mini-stream, regular and DIFAT-sized streams) and the summary properties.
// Skips, saying why, when Python with olefile is missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "formats/word/Zip.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySets.h"

namespace qv {
namespace {

// A Python with olefile: the one on PATH, else the system's.
std::string OlefilePython() {
  std::string output;
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (test::RunTool({python, "-c", "import olefile"}, output) == 0) return python;
  return {};
}

std::string OracleHex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

TEST(CompoundFileOracle, OlefileReadsOurStreamsAndSummary) {
  const std::string python = OlefilePython();
  if (python.empty()) GTEST_SKIP() << "python3 with olefile is not installed";
  // Stream name (ASCII) -> contents.
  std::map<std::string, std::string> streams;
  uint32_t x = 3;
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{100000},
                      size_t{8u << 20}}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    streams["S" + std::to_string(size)] = bytes;
  }
  TCompoundWriter writer;
  for (const auto& [name, bytes] : streams) writer.CreateStream(name)->WriteAt(0, bytes.data(), bytes.size());
  const std::vector<TPropertyString> props = {
      {2, "Title"}, {3, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, {4, "\xE4\xBD\x9C\xE8\x80\x85"},
      {8, ""}, {18, "Quorvane Word Processor"}};
  ASSERT_EQ(WriteSummaryInformation(writer, props), TStorageError::None);
  streams["\x05SummaryInformation"] = BuildSummaryInformation(props);

  test::TTestDir dir;
  const std::string path = dir.Path("ours.cfb");
  test::WriteFile(path, writer.CommitToBytes());
  // One line per stream: its name in hex, size and CRC-32; then one line per property.
  const char* script =
      "import sys, zlib, olefile\n"
      "ole = olefile.OleFileIO(sys.argv[1])\n"
      "for e in ole.listdir():\n"
      "  d = ole.openstream(e).read()\n"
      "  print('stream', '/'.join(e).encode('latin-1').hex(), len(d), '%08x' % zlib.crc32(d))\n"
      "for k, v in sorted(ole.getproperties('\\x05SummaryInformation').items()):\n"
      "  print('prop', k, (v & 0xFFFF) if isinstance(v, int) else v.hex())\n";
  std::string output;
  ASSERT_EQ(test::RunTool({python, "-c", script, path}, output), 0) << output;

  std::ostringstream want;
  for (const auto& [name, bytes] : streams) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", ZipCrc32(0, bytes.data(), bytes.size()));
    want << "stream " << OracleHex(name) << " " << bytes.size() << " " << crc << "\n";
  }
  want << "prop 1 65001\n";
  for (const TPropertyString& p : props) want << "prop " << p.Id << " " << OracleHex(p.Value) << "\n";
  // Compared as sorted lines: the order of olefile's listing is its own.
  auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sortedLines(output), sortedLines(want.str()));
}

}  // namespace
}  // namespace qv
