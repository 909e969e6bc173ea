/*
 * Builds small plugin files byte by byte and checks that they are read, rejected or reported as
 * they should be. A file is a magic number followed by elements: a length, a kind byte, a name
 * length, the name and the data. TDataPlugin checks the bytes on opening and then offers them as a
 * TDPElementList, and an element's data can be read as such a list again.
 */
#include "foundation/DataPlugin.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"

namespace qv {
namespace {

constexpr uint32_t kMagic = kSoundSchemeMagic;

// Writes the low byte first: 0x01020304 becomes 04 03 02 01.
std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
  return s;
}
// The length counts the kind byte, the name length byte, the name and the data, but not its own
// four bytes. Element("A", "xy") has length 5 and takes 9 bytes.
std::string Element(const std::string& name, const std::string& data, uint8_t kind = 1) {
  return U32(uint32_t(2 + name.size() + data.size())) + char(kind) + char(name.size()) + name + data;
}

TEST(DataPlugin, ReadsNestedElementsInPlace) {
  test::TTestDir dir;
  // The wave data starts with a zero byte, so its size is given explicitly; as a plain C string it
  // would be empty.
  const std::string sound =
      Element("EVENT", "Open") + Element("WAVE", std::string("\x00\x01\x02", 3));
  const std::string file = dir.Path("s.qvz");
  test::WriteFile(file, U32(kMagic) + Element("SOUND", sound, 7) + Element("SOUND", "second") +
                            Element("", ""));
  TDataPlugin plugin;
  ASSERT_TRUE(plugin.Open(file, kMagic));
  TDPElementList& top = *plugin.Elements();
  ASSERT_EQ(top.Count(), 3);
  // Of two equal names the first is found; names compare with case.
  TDPElement* first = top.FindElement("SOUND");
  ASSERT_EQ(first, &top.Item(0));
  EXPECT_EQ(first->Kind, 7);
  EXPECT_EQ(top.FindElement("Sound"), nullptr);
  EXPECT_EQ(top.ReadString("Sound", "none"), "none");
  // n = 0 and L = 2: empty name, empty data.
  EXPECT_EQ(top.Item(2).Name, "");
  EXPECT_EQ(top.Item(2).DataSize(), 0);
  EXPECT_EQ(top.Item(2).ReadDataString(), "");

  // The data of the first SOUND is a run of elements without a magic number of its own, so a list
  // can be laid directly over it.
  TDPElementList inner(first->DataStart, first->DataEnd, &plugin);
  EXPECT_EQ(inner.ReadString("EVENT", ""), "Open");
  TDPElement* wave = inner.FindElement("WAVE");
  ASSERT_NE(wave, nullptr);
  uint8_t buffer[3] = {9, 9, 9};
  EXPECT_EQ(wave->ReadData(buffer), 3);
  EXPECT_EQ(buffer[2], 2);
}

TEST(DataPlugin, MagicOnlyFileHasNoElements) {
  const std::string bytes = U32(kMagic);
  TDataPlugin plugin;
  ASSERT_TRUE(plugin.OpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMagic));
  // No elements gives an empty list, whereas a rejected file gives a null one.
  EXPECT_EQ(plugin.Elements()->Count(), 0);
}

TEST(DataPlugin, DamagedFilesAreRejected) {
  const std::string good = Element("A", "xy");
  // One bad element rejects the whole file, even after a good one. In the name case, length 3
  // leaves one byte after the two header bytes, but the name claims five. That literal is split
  // because "\x05ab" would be read as a single hex escape.
  const struct {
    const char* What;
    std::string Bytes;
  } kCases[] = {
      {"short file", U32(kMagic).substr(0, 3)},
      {"wrong magic", U32(kMagic + 1) + good},
      {"L one byte past the end", U32(kMagic) + good.substr(0, good.size() - 1)},
      {"huge L", U32(kMagic) + U32(0xFFFFFFFF) + "\x01\x00"},
      {"L = 1: no room for the name length", U32(kMagic) + U32(1) + "\x01"},
      {"name longer than the element", U32(kMagic) + U32(3) + "\x01\x05" "ab"},
      {"trailing bytes shorter than a length", U32(kMagic) + good + "\x01\x02"},
  };
  for (const auto& c : kCases) {
    TDataPlugin plugin;
    EXPECT_FALSE(plugin.OpenBytes(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(),
                                  kMagic))
        << c.What;
    EXPECT_EQ(plugin.Elements(), nullptr) << c.What;
  }
}

TEST(DataPlugin, OpenReportsFailures) {
  test::TTestDir dir;
  const std::string file = dir.Path("bad.qvz");
  test::WriteFile(file, U32(kMagic) + Element("A", "xy").substr(0, 8));
  {
    // The recorder lives in its own block, so the next one starts with no calls.
    test::TMessageRecorder recorder;
    recorder.Answer(mrOk);
    TDataPlugin plugin;
    EXPECT_FALSE(plugin.Open(file, kMagic));
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Text, "File \"" + file + "\" is not a valid data plugin");
    EXPECT_EQ(recorder.Calls[0].Kind, mkError);
  }
  {
    // Retry tries again, Cancel gives up.
    const std::string missing = dir.Path("missing.qvz");
    test::TMessageRecorder recorder;
    // Each failed attempt asks once: Retry leads to the second attempt, and Cancel ends it, hence
    // two calls.
    recorder.Answer(mrRetry).Answer(mrCancel);
    TDataPlugin plugin;
    EXPECT_FALSE(plugin.Open(missing, kMagic));
    ASSERT_EQ(recorder.Calls.size(), 2u);
    EXPECT_EQ(recorder.Calls[1].Text, "Cannot open file \"" + missing + "\".");
    EXPECT_EQ(recorder.Calls[1].Buttons, kButtonsRetryCancel);
  }
}

TEST(DataPlugin, ResolvePathFallsBackToDocumentsDataFolder) {
  test::TTestDir dir;
  const std::string here = dir.Path("here.qvz");
  test::WriteFile(here, U32(kMagic));
  EXPECT_EQ(ResolveDataPluginPath(here), here);
  // If the file is found nowhere, the path comes back unchanged.
  EXPECT_EQ(ResolveDataPluginPath(dir.Path("nowhere.qvz")), dir.Path("nowhere.qvz"));
}

}  // namespace
}  // namespace qv
