/*
 * Checks what the default window procedure makes of keys, mouse buttons, the wheel and system
 * commands. Input is sent to a child or owned window without handling of its own, and
 * ListeningFrame, as its parent or owner, records the derived messages in gHeard for comparison.
 * The log is shared by the tests, so it is cleared before each sequence. The last test sends
 * system commands straight to a top-level window and reads its state back.
 */
#include <tuple>
#include <vector>

#include "platform/window/WindowInternal.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// What the frame heard, as (message, wParam, lParam); WM_HELP as (WM_HELP, control id, item).
using Heard = std::tuple<uint32_t, WPARAM, LPARAM>;
std::vector<Heard> gHeard;
TPoint gHelpMouse;

LRESULT ListeningFrame(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CONTEXTMENU:
    case WM_SYSCOMMAND:
      gHeard.emplace_back(msg, wp, lp);
      return 0;
    case WM_MOUSEWHEEL:
      gHeard.emplace_back(msg, wp, lp);
      return 5;
    // The message carries a pointer to a HELPINFO, so the fields are copied out here and compared
    // after the send has returned.
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lp);
      gHeard.emplace_back(msg, static_cast<WPARAM>(info->iCtrlId),
                          static_cast<LPARAM>(info->hItemHandle));
      gHelpMouse = info->MousePos;
      return 1;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

bool gShiftDown = false;
// Stands in for the keyboard state: Shift counts as held when the running case says so, and other
// keys are up.
bool ShiftQuery(int vk) { return vk == 0x10 && gShiftDown; }

constexpr WPARAM kShift = 0x10, kAlt = 0x12, kApps = 0x5D, kF1 = 0x70, kF10 = 0x79;

TEST_F(WindowTest, DefaultHandlingTurnsKeysAndButtonsIntoTheirMessagesForTheParent) {
  Register("Frame", ListeningFrame);
  Register("Kid");
  const HWND frame = Create("Frame", WS_POPUP | WS_VISIBLE, HWND(), {100, 200, 400, 500});
  // Positions add up: the client point (10, 20) in the kid at (5, 6) in the frame at (100, 200) is
  // (115, 226) on the screen. The last argument, 7, is the control id that WM_HELP reports.
  const HWND kid = Create("Kid", WS_CHILD | WS_VISIBLE, frame, {5, 6, 105, 106}, 0, 7);
  detail::SetKeyDownQuery(ShiftQuery);
  SetCursorPos(33, 44);
  // Both 16-bit halves are all ones, which marks a context menu asked for by the keyboard, with no
  // mouse point.
  const LPARAM noPoint = static_cast<LPARAM>(0xFFFFFFFFu);
  // Bit 30 of a key message says the key was already down, as in auto-repeat.
  const LPARAM repeat = LPARAM(1) << 30;
  const WPARAM kidId = kid.Value;
  struct Send {
    UINT Msg;
    WPARAM Wp;
    LPARAM Lp = 0;
  };
  struct Case {
    const char* Name;
    bool Shift;
    std::vector<Send> Sends;
    std::vector<Heard> Expected;
  };
  const std::vector<Case> cases{
      {"right button up: screen point", false, {{WM_RBUTTONUP, 0, 10 | (20 << 16)}},
       {{WM_CONTEXTMENU, kidId, 115 | (226 << 16)}}},
      {"Shift+F10", true, {{WM_KEYDOWN, kF10}, {WM_KEYUP, kF10}}, {{WM_CONTEXTMENU, kidId, noPoint}}},
      {"Apps key", false, {{WM_KEYUP, kApps}}, {{WM_CONTEXTMENU, kidId, noPoint}}},
      {"F10 alone", false, {{WM_SYSKEYDOWN, kF10}, {WM_SYSKEYUP, kF10}},
       {{WM_SYSCOMMAND, SC_KEYMENU, 0}}},
      {"Alt alone, with repeats", false,
       {{WM_SYSKEYDOWN, kAlt}, {WM_SYSKEYDOWN, kAlt, repeat}, {WM_SYSKEYUP, kAlt}},
       {{WM_SYSCOMMAND, SC_KEYMENU, 0}}},
      {"Alt with another key", false,
       {{WM_SYSKEYDOWN, kAlt}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSKEYUP, 'X'}, {WM_SYSKEYUP, kAlt}},
       {}},
      {"Shift alone", true, {{WM_KEYDOWN, kShift}, {WM_KEYUP, kShift}}, {}},
      {"F1", false, {{WM_KEYDOWN, kF1}}, {{WM_HELP, 7, static_cast<LPARAM>(kid.Value)}}},
      {"wheel", false, {{WM_MOUSEWHEEL, 120u << 16, 5 | (6 << 16)}},
       {{WM_MOUSEWHEEL, 120u << 16, 5 | (6 << 16)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gHeard.clear();
    gShiftDown = c.Shift;
    for (const Send& s : c.Sends) SendMessageA(kid, s.Msg, s.Wp, s.Lp);
    EXPECT_EQ(gHeard, c.Expected);
  }
  // Left by the F1 case: the help message carries the pointer position set above.
  EXPECT_EQ(gHelpMouse, (TPoint{33, 44}));
  // The parent's answer to the wheel comes back.
  EXPECT_EQ(SendMessageA(kid, WM_MOUSEWHEEL, 0, 0), 5);
  // The query is global, so it is taken out again before other tests run.
  detail::SetKeyDownQuery(nullptr);
}

TEST_F(WindowTest, HelpGoesToTheOwnerOfATopLevelWindow) {
  Register("Frame", ListeningFrame);
  Register("Dialog");
  const HWND owner = Create("Frame");
  const HWND dialog = Create("Dialog", WS_POPUP, owner);
  gHeard.clear();
  SendMessageW(dialog, WM_KEYDOWN, kF1, 0);
  EXPECT_EQ(gHeard, (std::vector<Heard>{{WM_HELP, 0, static_cast<LPARAM>(dialog.Value)}}));
}

TEST_F(WindowTest, SystemCommandsMinimiseMaximiseRestoreAndClose) {
  Register("Top");
  const HWND w = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  TRect before;
  GetWindowRect(w, before);
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);  // the low bits are the system's own
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(w));
  TRect r;
  GetWindowRect(w, r);
  // Restoring returns to the rectangle held before both the minimise and the maximise.
  EXPECT_EQ(r, before);
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
}  // namespace qv::win::test
