#include "shell/HotKeyManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Settings.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

constexpr uint32_t kCtrlS = 0x005304, kF2 = 0x007100, kCtrlK = 0x004B04;

std::vector<uint8_t> Record(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  return bytes;
}

std::vector<uint8_t> Bytes(const TMemory& memory) {
  return std::vector<uint8_t>(memory.Data(), memory.Data() + memory.Count());
}

TEST(HotKeyManager, DefaultKeysAndTheirOrder) {
  THotKeyManager keys;
  EXPECT_EQ(keys.FindCommand(kCtrlS), cmd::SaveDocument);
  EXPECT_EQ(keys.FindCommand(kF2), cmd::SaveDocument);
  EXPECT_EQ(keys.GetCommandKeys(cmd::SaveDocument), (std::vector<uint32_t>{kCtrlS, kF2}));
  EXPECT_EQ(keys.MenuCaptionWithKey(cmd::SaveDocument, "&Save"), "&Save\tCtrl+S");
  EXPECT_EQ(keys.MenuCaptionWithKey(cmd::Envelopes, "&Envelopes"), "&Envelopes");
  // Three keys of Redo in table order; an id without rows has none.
  EXPECT_EQ(keys.GetTableKeys(cmd::Redo), (std::vector<uint32_t>{0x005904, 0x005A05, 0x000803}));
  EXPECT_TRUE(keys.GetTableKeys(cmd::Envelopes).empty());
  // A chord prefix names command 0; 0 is no prefix; an unbound key gives -1.
  EXPECT_EQ(keys.FindCommand(kCtrlK), 0);
  EXPECT_TRUE(keys.IsChordPrefix(kCtrlK));
  EXPECT_FALSE(keys.IsChordPrefix(0));
  EXPECT_EQ(keys.FindCommand(0x005A06), -1);
}

TEST(HotKeyManager, OverrideRecordsReplaceTheTableKeys) {
  THotKeyManager keys;
  // Removing F2: the table row stays but names no command; one record {180, 1, Ctrl+S}.
  keys.RemoveCommandKey(cmd::SaveDocument, kF2);
  EXPECT_EQ(keys.FindCommand(kF2), -1);
  EXPECT_EQ(Bytes(keys.Overrides()), Record({180, 1, kCtrlS}));
  // An empty list leaves no key; removing the record brings the table keys back.
  keys.SetCommandKeys(cmd::SaveDocument, {});
  EXPECT_TRUE(keys.GetCommandKeys(cmd::SaveDocument).empty());
  EXPECT_EQ(keys.FindCommand(kCtrlS), -1);
  keys.RemoveOverride(cmd::SaveDocument);
  EXPECT_EQ(keys.GetCommandKeys(cmd::SaveDocument), (std::vector<uint32_t>{kCtrlS, kF2}));
  EXPECT_EQ(keys.Overrides().Count(), 0);
  // F2 added to 200 while 180 keeps it: the records are searched first.
  keys.AddCommandKey(cmd::SaveDocumentAs, kF2);
  EXPECT_EQ(keys.FindCommand(kF2), cmd::SaveDocumentAs);
  // The newest record stands first.
  keys.SetCommandKeys(cmd::Bold, {kF2});
  EXPECT_EQ(keys.FindCommand(kF2), cmd::Bold);
  EXPECT_EQ(keys.Overrides().Data()[0], cmd::Bold & 0xFF);
}

TEST(HotKeyManager, KeyTexts) {
  THotKeyManager keys;
  const struct {
    uint32_t Code;
    const char* Text;
  } cases[] = {
      {0x594B04, "Ctrl+K, Y"},         {0x006504, "Ctrl+5 (NumPad)"},
      {0x000C02, "Alt+5 (NumPad)"},    {0x007407, "Ctrl+Shift+Alt+F5"},
      {0x084B04, "Ctrl+K, BkSp"},      {0x006B04, "Ctrl++ (NumPad)"},
      {0x000D01, "Shift+Enter"},       {0x002E00, "Del"},
  };
  for (const auto& c : cases) EXPECT_EQ(keys.HotKeyToText(c.Code), c.Text) << std::hex << c.Code;
}

TEST(HotKeyManager, ReservedKeys) {
  const struct {
    uint32_t Code;
    bool Reserved;
  } cases[] = {
      {0x002405, true},   // Ctrl+Shift+Home
      {0x001B00, true},   // Esc
      {0x007901, true},   // Shift+F10
      {0x730000 | 0x4B02, true},  // Alt+K, F4: its second stroke makes Alt+F4
      {0x002402, false},  // Alt+Home
      {0x007306, false},  // Ctrl+Alt+F4
      {0x005304, false},  // Ctrl+S
  };
  for (const auto& c : cases) EXPECT_EQ(THotKeyManager::IsReservedKey(c.Code), c.Reserved) << std::hex << c.Code;
}

TEST(HotKeyManager, ASymbolKeyIsReplacedAppendedOrClearedByItsLine) {
  THotKeyManager keys;
  keys.SymbolKeys().Add("Symbol\t945\t100");
  keys.SymbolKeys().Add("Arial\t945\t200");
  keys.SetSymbolKey(945, "Symbol", 300);  // replaces the symbol's own line
  keys.SetSymbolKey(65, "Symbol", 400);   // a new line
  EXPECT_EQ(keys.SymbolKeys().GetText(), "Symbol\t945\t300\r\nArial\t945\t200\r\nSymbol\t65\t400");
  int32_t code = 0;
  std::string font;
  EXPECT_EQ(keys.FindSymbolByKey(100, code, font), -1);
  // Cleared: the line goes, so no key finds the symbol any more.
  keys.SetSymbolKey(945, "Symbol", 0);
  EXPECT_EQ(keys.SymbolKeys().GetText(), "Arial\t945\t200\r\nSymbol\t65\t400");
  EXPECT_EQ(keys.FindSymbolByKey(300, code, font), -1);
  keys.SetSymbolKey(945, "Wingdings", 0);  // no line: nothing changes
  EXPECT_EQ(keys.SymbolKeys().GetCount(), 2);
}

TEST(HotKeyManager, ComplexAndSymbolKeys) {
  THotKeyManager keys;
  keys.AddComplexCommandKey(0, {"Arial", 0}, 0x004105);
  keys.AddComplexCommandKey(1, {"", 24}, 0x004205);
  keys.AddComplexCommandKey(1, {"", 24}, 0x004305);  // the later line wins
  keys.SymbolKeys().Add("Symbol\t945\t" + std::to_string(0x004406));
  keys.SymbolKeys().Add("bad line");
  int32_t line = 0;
  EXPECT_EQ(keys.GetComplexCommandKey(0, {"Arial", 0}, line), 0x004105u);
  EXPECT_EQ(keys.GetComplexCommandKey(1, {"", 24}, line), 0x004305u);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(keys.GetComplexCommandKey(0, {"arial", 0}, line), 0u);
  EXPECT_EQ(line, -1);
  int32_t kind = -1;
  TVarCommandParam param;
  EXPECT_EQ(keys.FindComplexCommandByKey(0x004205, kind, param), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(param.Value, 24);
  int32_t code = 0;
  std::string font;
  EXPECT_EQ(keys.FindSymbolByKey(0x004406, code, font), 0);
  EXPECT_EQ(code, 945);
  EXPECT_EQ(font, "Symbol");
  EXPECT_EQ(keys.GetSymbolKey(945, "Symbol", line), 0x004406u);

  // No free key is bound, reserved, a plain letter or a complex-command or symbol key.
  std::vector<uint32_t> free;
  keys.ListFreeKeys(free, true);
  ASSERT_FALSE(free.empty());
  for (uint32_t k : {kCtrlS, 0x004105u, 0x004305u, 0x004406u, 0x004100u, 0x004101u})
    EXPECT_EQ(std::find(free.begin(), free.end(), k), free.end()) << std::hex << k;
  for (uint32_t k : free) {
    EXPECT_FALSE(THotKeyManager::IsReservedKey(k));
    EXPECT_EQ(keys.FindCommand(k), -1);
  }
  // Single strokes by shift state come first: none (F-keys only), then Ctrl.
  EXPECT_EQ(KeyShift(free.front()), 0);
  // Ctrl+Alt offers no letters (they type characters on some layouts), but its function keys.
  EXPECT_EQ(std::find(free.begin(), free.end(), 0x004A06u), free.end());
  EXPECT_NE(std::find(free.begin(), free.end(), 0x007006u), free.end());
  EXPECT_EQ(KeySecondStroke(free.back()) != 0, true);
}

TEST(HotKeyManager, SettingsRoundTripAndDamagedOverrides) {
  test::TTestDir dir;
  const std::string ini = dir.Path("keys.ini");
  {
    THotKeyManager keys;
    keys.RemoveCommandKey(cmd::SaveDocument, kF2);
    keys.AddComplexCommandKey(0, {"Arial", 0}, 0x004105);
    keys.AddComplexCommandKey(0, {"Courier New", 0}, 0x004205);
    keys.SymbolKeys().Add("Symbol\t945\t17414");
    TIniFile out(ini, TIniFile::kWrite);
    keys.Save(out);
  }
  TIniFile in(ini, TIniFile::kRead);
  THotKeyManager back;
  back.LoadSettings(in);
  EXPECT_EQ(Bytes(back.Overrides()), Record({180, 1, kCtrlS}));
  EXPECT_EQ(back.ComplexCommandKeys(0).GetText(), "Arial\t16645\r\nCourier New\t16901");
  EXPECT_EQ(back.SymbolKeys().GetText(), "Symbol\t945\t17414");

  // A last record that claims more keys than the block holds is not taken, and a block that
  // ends inside a record's head ends the walk.
  THotKeyManager damaged;
  std::vector<uint8_t> bytes = Record({200, 1, kF2, 180, 0x40000000, kCtrlS});
  damaged.Overrides().SetContent(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(damaged.FindCommand(kF2), cmd::SaveDocumentAs);
  EXPECT_EQ(damaged.FindCommand(kCtrlS), cmd::SaveDocument);  // the table's, the record is cut
  EXPECT_EQ(damaged.GetCommandKeys(cmd::SaveDocument).size(), 2u);
  bytes.resize(14);
  damaged.Overrides().SetContent(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(damaged.FindCommand(0x12345678), -1);
  damaged.RemoveOverride(cmd::SaveDocument);  // nothing to remove in a cut record
  EXPECT_EQ(damaged.Overrides().Count(), 14);
}

}  // namespace
}  // namespace qv
