// The hot-key edit on a form of the headless window system, typed at with injected keys, with
// a hot-key manager that knows the key texts and chord prefixes these tests use.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/HotKeyEdit.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowBackend.h"

namespace qv::test::hot_key_edit_test {

// The manager's texts of the keys used here, and its three chord prefixes.
class TKeyTexts final : public IHotKeyManager {
 public:
  void RegisterEscapeKey() override {}
  void UnregisterEscapeKey() override {}
  bool EscapeKeyRegistered() const override { return false; }
  void CNKeyDown(TMessageRecord&) override {}
  void WMSysKeyDown(TMessageRecord&) override {}
  void WMSysChar(TMessageRecord&) override {}
  std::string HotKeyToText(uint32_t code) override {
    static const std::map<uint32_t, std::string> texts = {
        {0x007000, "F1"},          {0x004104, "Ctrl+A"},          {0x004103, "Shift+Alt+A"},
        {0x002004, "Ctrl+Space"},  {0x000900, "Tab"},             {0x006504, "Ctrl+5 (NumPad)"},
        {0x000C02, "Alt+5 (NumPad)"}, {0x004B04, "Ctrl+K"},       {0x594B04, "Ctrl+K, Y"},
        {0x000D00, "Enter"},
    };
    const auto it = texts.find(code);
    return it == texts.end() ? "?" : it->second;
  }
  bool IsChordPrefix(uint32_t code) override {
    return code == 0x004B04 || code == 0x004B05 || code == 0x004B03;
  }
};

class HotKeyEdit : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    previous_ = SetHotKeyManager(&texts_);
    form_ = Form();
    edit_ = new THotKey(nullptr);
    edit_->SetBounds(10, 10, 150, 21);
    edit_->SetParent(form_);
    auto* other = new TEdit(nullptr);
    other->SetBounds(10, 40, 150, 21);
    other->SetParent(form_);
    other_ = other;
    edit_->SetFocus();
    Drain();
  }
  void TearDown() override {
    for (uint8_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
      if (win::GetAsyncKeyState(vk) < 0) backend_->InjectKey(vk, false);
    // The lock keys' toggles are the process's: put them back off.
    for (uint8_t vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
      if (win::GetKeyState(vk) & 1) backend_->PressKey(vk);
    Drain();
    AppFixture::TearDown();
    SetHotKeyManager(previous_);
  }
  void Down(uint8_t vk) {
    backend_->InjectKey(vk, true);
    Drain();
  }
  void Up(uint8_t vk) {
    backend_->InjectKey(vk, false);
    Drain();
  }
  // The key pressed and released with the modifiers held around it.
  void Chord(std::vector<uint8_t> modifiers, uint8_t vk) {
    for (uint8_t m : modifiers) Down(m);
    Down(vk);
    Up(vk);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Up(*it);
  }
  std::string Text() { return edit_->GetCaption(); }

  TKeyTexts texts_;
  IHotKeyManager* previous_ = nullptr;
  TTestForm* form_ = nullptr;
  THotKey* edit_ = nullptr;
  TWinControl* other_ = nullptr;
};

TEST_F(HotKeyEdit, IsAReadOnlyEditShowingNoneAndWantingTab) {
  EXPECT_TRUE(edit_->ReadOnly());
  EXPECT_TRUE(edit_->SupportsComplexHotKeys);
  EXPECT_EQ(edit_->HotKeyCode(), 0u);
  EXPECT_EQ(Text(), "(None)");
  EXPECT_TRUE(edit_->Perform(win::WM_GETDLGCODE) & win::DLGC_WANTTAB);
  EXPECT_EQ(edit_->Perform(win::WM_SYSCHAR, 'a', 0x20000000), 1);
  EXPECT_EQ(THotKey::ShiftStateText(ssAlt | ssShift | ssCtrl), "Ctrl+Shift+Alt+");
  EXPECT_EQ(THotKey::ShiftStateText(0), "");
  edit_->SetEmptyText("");
  EXPECT_EQ(Text(), "");
}

TEST_F(HotKeyEdit, CapturesKeysWithModifiersAndIgnoresPrintableOnes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> modifiers;
    uint8_t key;
    uint32_t code;  // afterwards
    std::string text;
  };
  // Each case starts from F1 captured.
  const Case cases[] = {
      {"Esc cannot be assigned", {}, VK_ESCAPE, 0, "(None)"},
      {"a letter types", {}, 'A', 0x007000, "F1"},
      {"Shift alone is no key, then a letter types", {VK_SHIFT}, 'A', 0, "(None)"},
      {"Ctrl and a letter", {VK_CONTROL}, 'A', 0x004104, "Ctrl+A"},
      {"Alt and Shift and a letter", {VK_MENU, VK_SHIFT}, 'A', 0x004103, "Shift+Alt+A"},
      {"Ctrl+Space", {VK_CONTROL}, VK_SPACE, 0x002004, "Ctrl+Space"},
      {"Shift+Space types", {VK_SHIFT}, VK_SPACE, 0, "(None)"},
      {"Tab", {}, VK_TAB, 0x000900, "Tab"},
      {"Enter", {}, VK_RETURN, 0x000D00, "Enter"},
      {"Clear is the pad's 5", {VK_CONTROL}, VK_CLEAR, 0x006504, "Ctrl+5 (NumPad)"},
      {"but not with Alt alone", {VK_MENU}, VK_CLEAR, 0x000C02, "Alt+5 (NumPad)"},
      // Last: they toggle their locks.
      {"nor Caps Lock", {}, VK_CAPITAL, 0, "(None)"},
      {"nor Num Lock", {}, VK_NUMLOCK, 0, "(None)"},
      {"nor Scroll Lock", {}, VK_SCROLL, 0, "(None)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_->SetHotKey(0x007000);
    ASSERT_EQ(Text(), "F1");
    Chord(c.modifiers, c.key);
    EXPECT_EQ(edit_->HotKeyCode(), c.code);
    EXPECT_EQ(Text(), c.text);
    EXPECT_TRUE(edit_->Focused());
  }
}

TEST_F(HotKeyEdit, ShowsTheModifiersHeldWhileNoKeyIsCaptured) {
  Down(VK_CONTROL);
  EXPECT_EQ(Text(), "Ctrl+");
  Down(VK_SHIFT);
  EXPECT_EQ(Text(), "Ctrl+Shift+");
  Up(VK_SHIFT);
  EXPECT_EQ(Text(), "Ctrl+");
  Up(VK_CONTROL);
  EXPECT_EQ(Text(), "(None)");
  // Once a key is captured, letting the modifiers go leaves its text.
  Down(VK_CONTROL);
  Down('A');
  Up('A');
  Up(VK_CONTROL);
  EXPECT_EQ(Text(), "Ctrl+A");
}

TEST_F(HotKeyEdit, TakesTwoStrokeKeysAndDropsAnUnfinishedOneWithTheFocus) {
  Chord({VK_CONTROL}, 'K');
  EXPECT_TRUE(edit_->SecondStrokePending());
  EXPECT_EQ(Text(), "Ctrl+K, ");
  EXPECT_EQ(edit_->GetSelStart(), 8);
  Chord({VK_CONTROL}, 'Y');  // a modifier while pending is ignored; the key's own Ctrl too
  EXPECT_FALSE(edit_->SecondStrokePending());
  EXPECT_EQ(edit_->HotKeyCode(), 0x594B04u);
  EXPECT_EQ(Text(), "Ctrl+K, Y");

  // The focus leaving after the first stroke: no key.
  Chord({VK_CONTROL}, 'K');
  other_->SetFocus();
  Drain();
  EXPECT_EQ(edit_->HotKeyCode(), 0u);
  EXPECT_FALSE(edit_->SecondStrokePending());
  EXPECT_EQ(Text(), "(None)");
  // A captured key survives the focus leaving.
  edit_->SetFocus();
  Chord({VK_CONTROL}, 'A');
  other_->SetFocus();
  Drain();
  EXPECT_EQ(Text(), "Ctrl+A");

  // Without two-stroke keys a first stroke is no key.
  edit_->SupportsComplexHotKeys = false;
  edit_->SetFocus();
  Chord({VK_CONTROL}, 'K');
  EXPECT_EQ(edit_->HotKeyCode(), 0u);
  EXPECT_EQ(Text(), "(None)");
}

TEST_F(HotKeyEdit, WithoutTheShellsManagerKeyTextsAreTheMenusShortCutTexts) {
  SetHotKeyManager(nullptr);
  EXPECT_EQ(HotKeyManager().HotKeyToText(0x594B04), "Ctrl+K, Y");
  EXPECT_EQ(HotKeyManager().HotKeyToText(0x007407), "Ctrl+Shift+Alt+F5");
  EXPECT_FALSE(HotKeyManager().IsChordPrefix(0x004B04));
}

}  // namespace qv::test::hot_key_edit_test
