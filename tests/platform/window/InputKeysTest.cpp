#include <string>
#include <tuple>
#include <vector>

#include "platform/keyboard/Keyboard.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using TKeyMsg = std::tuple<uint32_t, WPARAM, uint32_t>;  // message, wParam, lParam

// The key and character messages the trace shows for one window.
std::vector<TKeyMsg> KeyTrace(const THeadlessBackend& b, HWND wnd) {
  std::vector<TKeyMsg> out;
  for (const auto& e : b.Trace) {
    if (e.Window == wnd.Value && e.Message >= WM_KEYFIRST && e.Message <= WM_KEYLAST) {
      out.emplace_back(e.Message, e.WParam, static_cast<uint32_t>(e.LParam));
    }
  }
  return out;
}

// Takes, translates and dispatches every waiting message (wide or 8-bit).
void PumpKeys(bool wide = true) {
  MSG m;
  while (wide ? PeekMessageW(m, HWND(), 0, 0, PM_REMOVE) : PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
    TranslateMessage(m);
    if (wide) {
      DispatchMessageW(m);
    } else {
      DispatchMessageA(m);
    }
  }
}

// Installs the layouts for the test's scope and makes the first current.
class LayoutScope {
 public:
  explicit LayoutScope(const std::string& text) {
    SetLayoutListSource([text] { return text; });
    ActivateKeyboardLayout(GetKeyboardLayoutList().front());
    ResetDeadKey();
  }
  // The first layout of the machine's own list is current again, so no later test starts on
  // a layout this one activated.
  ~LayoutScope() {
    SetLayoutListSource(nullptr);
    const std::vector<HKL> list = GetKeyboardLayoutList();
    if (!list.empty()) ActivateKeyboardLayout(list.front());
    ResetDeadKey();
  }
};

class InputKeysTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register("K", DefWindowProcW, 0, 0, true);
    frame_ = Create("K");
    edit_ = Create("K", WS_CHILD | WS_VISIBLE, frame_);
    SetFocus(edit_);
    Backend().Tracing = true;
  }
  void Press(std::initializer_list<uint8_t> held, uint8_t vk) {
    for (uint8_t k : held) Backend().InjectKey(k, true);
    Backend().PressKey(vk);
    for (auto it = held.end(); it != held.begin();) Backend().InjectKey(*--it, false);
  }
  std::u16string CharsOf(HWND wnd, UINT msg = WM_CHAR) const {
    std::u16string out;
    for (const auto& [m, w, l] : KeyTrace(Backend(), wnd))
      if (m == msg) out += static_cast<char16_t>(w);
    return out;
  }
  const THeadlessBackend& Backend() const { return const_cast<InputKeysTest*>(this)->WindowTest::Backend(); }
  using WindowTest::Backend;
  HWND frame_, edit_;
};

TEST_F(InputKeysTest, KeyMessagesCarryTheKeyAndItsLParam) {
  const std::vector<std::pair<uint8_t, bool>> keys = {
      {VK_LSHIFT, true}, {'A', true}, {'A', true}, {'A', false}, {VK_LSHIFT, false},
      {VK_LMENU, true}, {'F', true}, {'F', false}, {VK_LMENU, false},
      {VK_F10, true}, {VK_F10, false}, {VK_RCONTROL, true}, {VK_RMENU, true}, {'E', true},
      {'E', false}, {VK_RMENU, false}, {VK_RCONTROL, false}, {VK_HOME, true}, {VK_F1, true},
      {VK_APPS, true}, {VK_APPS, false}, {VK_RSHIFT, true}, {VK_F10, true}, {VK_F10, false},
      {VK_RSHIFT, false}, {VK_HOME, false}};
  for (const auto& [vk, down] : keys) Backend().InjectKey(vk, down);
  InputKey(79, true);  // keypad 7 with Num Lock off
  PumpKeys();
  const std::vector<TKeyMsg> expected = {
      {WM_KEYDOWN, VK_SHIFT, 0x002A0001},      {WM_KEYDOWN, 'A', 0x001E0001},
      {WM_CHAR, 'A', 0x001E0001},              {WM_KEYDOWN, 'A', 0x401E0001},
      {WM_CHAR, 'A', 0x401E0001},              {WM_KEYUP, 'A', 0xC01E0001},
      {WM_KEYUP, VK_SHIFT, 0xC02A0001},        {WM_SYSKEYDOWN, VK_MENU, 0x20380001},
      {WM_SYSKEYDOWN, 'F', 0x20210001},        {WM_SYSCHAR, 'f', 0x20210001},
      {WM_SYSKEYUP, 'F', 0xE0210001},          {WM_SYSKEYUP, VK_MENU, 0xC0380001},
      {WM_SYSKEYDOWN, VK_F10, 0x00440001},     {WM_SYSKEYUP, VK_F10, 0xC0440001},
      {WM_KEYDOWN, VK_CONTROL, 0x011D0001},    {WM_KEYDOWN, VK_MENU, 0x21380001},
      {WM_KEYDOWN, 'E', 0x20120001},           {WM_KEYUP, 'E', 0xE0120001},
      {WM_KEYUP, VK_MENU, 0xC1380001},         {WM_KEYUP, VK_CONTROL, 0xC11D0001},
      {WM_KEYDOWN, VK_HOME, 0x01470001},       {WM_KEYDOWN, VK_F1, 0x003B0001},
      {WM_KEYDOWN, VK_APPS, 0x015D0001},       {WM_KEYUP, VK_APPS, 0xC15D0001},
      {WM_KEYDOWN, VK_SHIFT, 0x00360001},      {WM_SYSKEYDOWN, VK_F10, 0x00440001},
      {WM_SYSKEYUP, VK_F10, 0xC0440001},       {WM_KEYUP, VK_SHIFT, 0xC0360001},
      {WM_KEYUP, VK_HOME, 0xC1470001},         {WM_KEYDOWN, VK_HOME, 0x00470001},
  };
  EXPECT_EQ(KeyTrace(Backend(), edit_), expected);
}

TEST_F(InputKeysTest, InjectedShiftF10AndTheAppsKeyAskForTheContextMenuAndF1ForHelp) {
  // The default window procedure reads Shift from the key state that the input keeps.
  Press({VK_LSHIFT}, VK_F10);
  Backend().PressKey(VK_APPS);
  Backend().PressKey(VK_F10);  // without Shift: the keyboard menu instead
  Backend().PressKey(VK_F1);
  PumpKeys();
  // (window, message, wParam, lParam of a context menu): each passed up to the frame.
  std::vector<std::tuple<uint32_t, uint32_t, WPARAM, uint32_t>> asked;
  for (const auto& e : Backend().Trace) {
    if (e.Message == WM_CONTEXTMENU || e.Message == WM_HELP) {
      asked.emplace_back(e.Window, e.Message, e.WParam,
                         e.Message == WM_CONTEXTMENU ? static_cast<uint32_t>(e.LParam) : 0);
    }
  }
  const uint32_t e = edit_.Value, f = frame_.Value;
  using A = std::tuple<uint32_t, uint32_t, WPARAM, uint32_t>;
  EXPECT_EQ(asked, (std::vector<A>{{e, WM_CONTEXTMENU, e, 0xFFFFFFFF}, {f, WM_CONTEXTMENU, e, 0xFFFFFFFF},
                                   {e, WM_CONTEXTMENU, e, 0xFFFFFFFF}, {f, WM_CONTEXTMENU, e, 0xFFFFFFFF},
                                   {e, WM_HELP, 0, 0}, {f, WM_HELP, 0, 0}}));
}

// Shift let go before F10 (as xdotool's "shift+F10" does) is still Shift+F10: the press decides.
// F10 alone opens the keyboard menu on its release, once.
TEST_F(InputKeysTest, ShiftF10IsToldByItsPressWhateverTheReleaseOrder) {
  for (const auto& [vk, down] : std::vector<std::pair<uint8_t, bool>>{
           {VK_LSHIFT, true}, {VK_F10, true}, {VK_LSHIFT, false}, {VK_F10, false}, {VK_F10, true}, {VK_F10, false}})
    Backend().InjectKey(vk, down);
  PumpKeys();
  std::vector<std::string> asked;
  for (const auto& e : Backend().Trace) {
    if (e.Window != frame_.Value) continue;
    if (e.Message == WM_CONTEXTMENU) asked.push_back("context menu");
    if (e.Message == WM_SYSCOMMAND && (e.WParam & 0xFFF0) == SC_KEYMENU) asked.push_back("keyboard menu");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"context menu", "keyboard menu"}));
}

LRESULT MovesFocusOnTab(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN && wp == VK_TAB) SetFocus(GetWindow(wnd, GW_HWNDNEXT));
  return DefWindowProcW(wnd, msg, wp, lp);
}

TEST_F(InputKeysTest, TheFocusWhenAKeyIsReadDecidesItsWindow) {
  Register("Tab", MovesFocusOnTab, 0, 0, true);
  const HWND second = Create("Tab", WS_CHILD | WS_VISIBLE, frame_);
  const HWND first = Create("Tab", WS_CHILD | WS_VISIBLE, frame_);  // on top: next is second
  ASSERT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  SetFocus(first);
  Backend().PressKey(VK_TAB);
  Backend().PressKey('B');
  PumpKeys();
  EXPECT_EQ(KeyTrace(Backend(), first),
            (std::vector<TKeyMsg>{{WM_KEYDOWN, VK_TAB, 0x000F0001}, {WM_CHAR, '\t', 0x000F0001}}));
  EXPECT_EQ(CharsOf(second), u"b");
  // With no focus the active window takes the keys as system keys; with neither, nothing.
  SetFocus(HWND());
  Backend().Trace.clear();
  Backend().PressKey('C');
  PumpKeys();
  EXPECT_EQ(KeyTrace(Backend(), frame_), (std::vector<TKeyMsg>{{WM_SYSKEYDOWN, 'C', 0x002E0001},
                                                              {WM_SYSCHAR, 'c', 0x002E0001},
                                                              {WM_SYSKEYUP, 'C', 0xC02E0001}}));
  DestroyWindow(frame_);
  ASSERT_EQ(GetActiveWindow(), HWND());
  Backend().Trace.clear();
  Backend().PressKey('C');
  PumpKeys();
  EXPECT_TRUE(Backend().Trace.empty());
}

TEST_F(InputKeysTest, KeyStateFollowsTheMessagesTakenAndTheAsyncStateTheEvents) {
  Backend().InjectKey(VK_RSHIFT, true);
  Backend().InjectKey(VK_CAPITAL, true);
  Backend().InjectKey(VK_CAPITAL, false);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_RSHIFT), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);  // nothing taken yet
  MSG m;
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<uint16_t>(GetKeyState(VK_SHIFT)), 0xFF80);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  ASSERT_TRUE(PeekMessageW(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<uint16_t>(GetKeyState(VK_CAPITAL)), 0xFF81);  // down and toggled on
  PumpKeys();
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  Backend().PressKey(VK_CAPITAL);
  PumpKeys();
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(300), 0);
}

TEST_F(InputKeysTest, CapsLockSwitchedByTheProgram) {
  InputLockState(false, true, false);
  SetCapsLockState(true);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  SetCapsLockState(false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);  // the other locks stay
}

TEST_F(InputKeysTest, KeysTypeTheCharactersOfTheCurrentLayout) {
  LayoutScope layouts("us,de,ru");
  const std::vector<HKL> list = GetKeyboardLayoutList();
  // US: "Hi!" with Shift, and Ctrl+C as a control character.
  Press({VK_LSHIFT}, 'H');
  Backend().PressKey('I');
  Press({VK_RSHIFT}, '1');
  Press({VK_LCONTROL}, 'C');
  PumpKeys();
  EXPECT_EQ(CharsOf(edit_), u"Hi!\x03");
  // German: "z" on the US "y" key, a umlaut, the euro with AltGr, a circumflex on e.
  Backend().Trace.clear();
  ActivateKeyboardLayout(list[1]);
  Backend().PressKey('Y');
  Backend().PressKey(VK_OEM_7);
  Press({VK_RCONTROL, VK_RMENU}, 'E');
  Backend().PressKey(VK_OEM_3);
  Backend().PressKey('E');
  PumpKeys();
  EXPECT_EQ(CharsOf(edit_), u"z\u00e4\u20ac\u00ea");
  EXPECT_EQ(CharsOf(edit_, WM_DEADCHAR), u"^");
  // Russian "zhe" (U+0416 with Shift) under code page 1252: the wide peek sees it, the
  // 8-bit message that the loop removes carries "?".
  Backend().Trace.clear();
  ActivateKeyboardLayout(list[2]);
  Press({VK_LSHIFT}, VK_OEM_1);
  MSG m;
  while (PeekMessageA(m, HWND(), 0, 0, PM_NOREMOVE) && m.message != WM_CHAR) {
    ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
    TranslateMessage(m);
    DispatchMessageA(m);
  }
  MSG wide;
  ASSERT_TRUE(PeekMessageW(wide, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(wide.message, WM_CHAR);
  EXPECT_EQ(wide.wParam, 0x0416u);
  ASSERT_TRUE(PeekMessageA(m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('?'));
  PumpKeys(false);
}

// The display's layout switch keeps its place among the keys: keys before it type in the old
// layout, keys after it in the new one, and the focus window hears of the switch in between.
TEST_F(InputKeysTest, TheDisplaysLayoutSwitchIsReadInItsPlaceAmongTheKeys) {
  LayoutScope layouts("us,de");
  const std::vector<HKL> list = GetKeyboardLayoutList();
  ASSERT_EQ(list.size(), 2u);
  Backend().PressKey(VK_OEM_3);  // a dead key of German, "`" in the US layout
  Backend().PressKey('Y');
  InputKeyboardLayout(1);
  Backend().PressKey('Y');
  EXPECT_EQ(GetKeyboardLayout(), list[0]) << "the switch waits for its turn in the queue";
  PumpKeys();
  EXPECT_EQ(CharsOf(edit_), u"`yz");
  EXPECT_EQ(GetKeyboardLayout(), list[1]);
  std::vector<std::pair<uint32_t, LPARAM>> notices;
  for (const auto& e : Backend().Trace)
    if (e.Message == WM_INPUTLANGCHANGEREQUEST) notices.emplace_back(e.Window, e.LParam);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, edit_.Value);
  EXPECT_EQ(notices[0].second, static_cast<LPARAM>(list[1]));

  // A switch to the current layout or past the list says nothing and changes nothing.
  Backend().Trace.clear();
  InputKeyboardLayout(1);
  InputKeyboardLayout(7);
  PumpKeys();
  EXPECT_EQ(GetKeyboardLayout(), list[1]);
  for (const auto& e : Backend().Trace) EXPECT_NE(e.Message, WM_INPUTLANGCHANGEREQUEST);

  // A dead key waiting in the old layout is forgotten.
  Backend().Trace.clear();
  Backend().PressKey(VK_OEM_3);
  InputKeyboardLayout(0);
  Backend().PressKey('E');
  PumpKeys();
  EXPECT_EQ(CharsOf(edit_, WM_DEADCHAR), u"^");
  EXPECT_EQ(CharsOf(edit_), u"e");

  // With no window to tell, the layout still follows the display.
  DestroyWindow(frame_);
  InputKeyboardLayout(1);
  PumpKeys();
  EXPECT_EQ(GetKeyboardLayout(), list[1]);
}

TEST_F(InputKeysTest, HotKeysPostWmHotkeyInsteadOfTheKeyDown) {
  EXPECT_TRUE(RegisterHotKey(frame_, 7, MOD_CONTROL | MOD_SHIFT, 'H'));
  EXPECT_FALSE(RegisterHotKey(edit_, 8, MOD_CONTROL | MOD_SHIFT, 'H'));  // taken
  EXPECT_FALSE(RegisterHotKey(frame_, 7, MOD_CONTROL | MOD_SHIFT, 'H'));  // also by its holder
  EXPECT_TRUE(RegisterHotKey(HWND(), 50, MOD_NOREPEAT, VK_ESCAPE));
  EXPECT_FALSE(RegisterHotKey(HWND(0x4321), 1, 0, 'Q'));
  EXPECT_FALSE(RegisterHotKey(frame_, 9, 0, 0));
  Press({VK_LCONTROL, VK_RSHIFT}, 'H');
  Backend().PressKey('H');  // without the modifiers: an ordinary key
  Backend().InjectKey(VK_ESCAPE, true);
  Backend().InjectKey(VK_ESCAPE, true);  // a repeat: left out
  Backend().InjectKey(VK_ESCAPE, false);
  std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> got;
  MSG m;
  while (PeekMessageW(m, HWND(), 0, 0, PM_REMOVE)) {
    if (m.message == WM_HOTKEY || (m.message == WM_KEYDOWN && m.wParam != VK_CONTROL && m.wParam != VK_SHIFT) ||
        m.message == WM_KEYUP) {
      got.emplace_back(m.hwnd, m.message, m.wParam, m.lParam);
    }
  }
  // Hot keys are posted as the keys arrive, so they come before the key messages still waiting.
  using E = std::tuple<HWND, UINT, WPARAM, LPARAM>;
  EXPECT_EQ(got, (std::vector<E>{{frame_, WM_HOTKEY, 7, MOD_CONTROL | MOD_SHIFT | ('H' << 16)},
                                 {HWND(), WM_HOTKEY, 50, VK_ESCAPE << 16},
                                 {edit_, WM_KEYUP, 'H', 0xC0230001},
                                 {edit_, WM_KEYUP, VK_SHIFT, 0xC0360001},
                                 {edit_, WM_KEYUP, VK_CONTROL, 0xC01D0001},
                                 {edit_, WM_KEYDOWN, 'H', 0x00230001},
                                 {edit_, WM_KEYUP, 'H', 0xC0230001},
                                 {edit_, WM_KEYUP, VK_ESCAPE, 0xC0010001}}));
  // Unregistered, and gone with its window.
  EXPECT_TRUE(UnregisterHotKey(HWND(), 50));
  EXPECT_FALSE(UnregisterHotKey(HWND(), 50));
  DestroyWindow(frame_);
  EXPECT_TRUE(RegisterHotKey(HWND(), 1, MOD_CONTROL | MOD_SHIFT, 'H'));
}

}  // namespace
}  // namespace qv::win::test
