// Key dispatch of the hot-key manager: strokes, chords, unavailable commands, the Alt
// character-code entry and the symbol keys.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "framework/DialogForms.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::test {
namespace {

constexpr uint8_t kNoShift = 0, kShiftKey = 1, kAltKey = 2, kCtrlKey = 4;

class TRecordingHelp : public IHelpManager {
 public:
  void ShowHelp(int32_t id) override { Shown.push_back(id); }
  std::vector<int32_t> Shown;
};

class HotKeyDispatchTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    THotKeyManager& keys = HotKeys();
    keys.ShiftOf = [this](int64_t) { return shift_; };
    keys.KeyIsDown = [this](int32_t vk) { return vk == VK_RMENU && altGr_; };
    keys.NumLockOn = [] { return true; };
    keys.SymbolKeys().Clear();
  }
  void TearDown() override {
    THotKeyManager& keys = HotKeys();
    keys.ShiftOf = nullptr;
    keys.KeyIsDown = nullptr;
    keys.NumLockOn = nullptr;
    keys.SetHelpContext(0);
    keys.SymbolKeys().Clear();
    CommandFixture::TearDown();
  }
  // A reflected key-down with the shift state; its result.
  LRESULT KeyDown(uint8_t key, uint8_t shift) {
    shift_ = shift;
    TMessageRecord message{CN_KEYDOWN, key, 0, 0};
    HotKeys().CNKeyDown(message);
    return message.Result;
  }
  LRESULT SysKeyDown(uint8_t key) {
    shift_ = kAltKey;
    TMessageRecord message{0x0104, key, 0x20000000, 0};
    HotKeys().WMSysKeyDown(message);
    return message.Result;
  }
  uint8_t shift_ = 0;
  bool altGr_ = false;
};

TEST_F(HotKeyDispatchTest, ChordsWaitForTheirSecondStrokeWhoseShiftIsIgnored) {
  OpenDoc();
  struct TCase {
    uint8_t SecondKey;
    uint8_t SecondShift;
    std::vector<int32_t> Ran;
  } cases[] = {
      {'Y', kNoShift, {cmd::DeleteCurrentLine}},
      {'Y', kShiftKey, {cmd::DeleteCurrentLine}},
  };
  for (const TCase& c : cases) {
    Handler.Ran.clear();
    EXPECT_EQ(KeyDown('K', kCtrlKey), 1);
    EXPECT_NE(HotKeys().PendingKey(), 0u);
    EXPECT_EQ(KeyDown(c.SecondKey, c.SecondShift), 1) << c.SecondKey;
    EXPECT_EQ(Handler.Ran, c.Ran) << c.SecondKey;
    EXPECT_EQ(HotKeys().PendingKey(), 0u);
  }
}

TEST_F(HotKeyDispatchTest, ModifiersAndAltGrAreNoStrokes) {
  OpenDoc();
  EXPECT_EQ(KeyDown(VK_CONTROL, kCtrlKey), 0);
  altGr_ = true;
  // AltGr+E arrives with Ctrl and Alt down; it types text instead of running Ctrl+Alt+E.
  EXPECT_EQ(KeyDown('E', kCtrlKey | kAltKey), 0);
  EXPECT_TRUE(Handler.Ran.empty());
  // An unbound single stroke is not consumed.
  altGr_ = false;
  EXPECT_EQ(KeyDown('Q', kCtrlKey | kAltKey | kShiftKey), 0);
}

// A character arrives as a system character when no window has the focus; without Alt its
// code is no key ("w" is the code of F8, the Ravovi Rora's key).
TEST_F(HotKeyDispatchTest, SystemCharactersWithoutAltRunNothing) {
  OpenDoc();
  auto sysChar = [this](uint8_t ch, uint8_t shift) {
    shift_ = shift;
    TMessageRecord message{0x0106, ch, shift & kAltKey ? 0x20000000 : 0, 0};
    HotKeys().WMSysChar(message);
    return message.Result;
  };
  for (uint8_t ch : {'w', 'p', 'W', 'H', ' '}) {
    EXPECT_EQ(sysChar(ch, kNoShift), 0) << ch;
    EXPECT_EQ(sysChar(ch, kShiftKey), 0) << ch;
  }
  EXPECT_TRUE(Handler.Ran.empty());
  // F8 itself still runs it.
  EXPECT_EQ(KeyDown(VK_F8, kNoShift), 1);
  EXPECT_EQ(Handler.Ran, std::vector<int32_t>{cmd::RavoviRora});
}

TEST_F(HotKeyDispatchTest, UnavailableCommandsExplainThemselvesExceptTheSilentOnes) {
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  // No document: Ctrl+W (close) stays silent, Ctrl+B (bold) tells why, once per press.
  EXPECT_EQ(KeyDown('W', kCtrlKey), 1);
  EXPECT_TRUE(boxes.Calls.empty());
  EXPECT_EQ(KeyDown('B', kCtrlKey), 1);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text,
            "The \"Bold\" command is currently unavailable because there is no active document.");
  EXPECT_EQ(boxes.Calls[0].Number, 52);
  EXPECT_EQ(boxes.Calls[0].Kind, mkInformation);
  EXPECT_TRUE(Handler.Ran.empty());
}

TEST_F(HotKeyDispatchTest, EscapeLeavesFullScreenAndF1OpensTheShownHintsPage) {
  Shell.FullScreenOn = true;
  EXPECT_EQ(KeyDown(VK_ESCAPE, kNoShift), 1);
  EXPECT_EQ(Handler.Ran, std::vector<int32_t>{cmd::FullScreen});
  TRecordingHelp help;
  IHelpManager* previous = SetHelpManager(&help);
  HotKeys().SetHelpContext(4711);
  EXPECT_EQ(KeyDown(VK_F1, kNoShift), 1);
  SetHelpManager(previous);
  EXPECT_EQ(help.Shown, std::vector<int32_t>{4711});
}

TEST_F(HotKeyDispatchTest, AltCodeEntryCollectsNumPadDigitsAndHexLetters) {
  OpenDoc();
  struct TCase {
    std::vector<uint8_t> Keys;
    std::string Code;
  } cases[] = {
      {{VK_NUMPAD0, VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_NUMPAD0 + 3}, "0233"},
      {{'X', VK_NUMPAD0 + 2, VK_NUMPAD0, 'A', 'C'}, "X20AC"},
  };
  for (const TCase& c : cases) {
    for (uint8_t key : c.Keys) EXPECT_EQ(SysKeyDown(key), 1) << c.Code;
    EXPECT_TRUE(HotKeys().AltCodeActive());
    EXPECT_EQ(HotKeys().AltCode(), c.Code);
    // Releasing Alt ends the entry (the document window types the code).
    TMessageRecord up{0x0105, VK_MENU, 0, 0};
    HotKeys().WMSysKeyUp(up);
    EXPECT_EQ(up.Result, 1);
    EXPECT_FALSE(HotKeys().AltCodeActive());
  }
  // Digits of the main keyboard end an entry instead of joining it (and go on as Alt+2).
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrOk);
  SysKeyDown(VK_NUMPAD0 + 1);
  SysKeyDown('2');
  EXPECT_FALSE(HotKeys().AltCodeActive());
}

}  // namespace
}  // namespace qv::test
