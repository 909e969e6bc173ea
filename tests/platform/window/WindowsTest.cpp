/*
 * Checks window lifetime, message order, z-order, window data, subclassing, text conversion,
 * classes, coordinates and enabling against the headless backend. Most tests register a class,
 * create windows through the fixture and compare return values or the backend's message trace.
 * Tracing is turned on, or the trace cleared, just before the step under test, because the
 * comparisons are exact and indexes count from there. The fixture destroys the remaining windows
 * before it unregisters their classes.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using Msgs = std::vector<uint32_t>;

TEST_F(WindowTest, ChildCreationShowSizeAndDestructionOrder) {
  Register("Frame");
  Register("Child");
  Backend().Tracing = true;
  const HWND frame = Create("Frame");
  // The frame is created without WS_VISIBLE, so no show or position messages follow WM_MOVE.
  EXPECT_EQ(Backend().MessagesOf("Frame"),
            (Msgs{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  Backend().Trace.clear();
  const HWND child = Create("Child", WS_CHILD | WS_VISIBLE, frame, {5, 6, 45, 36}, 0, 7);
  ASSERT_TRUE(child);
  EXPECT_EQ(Backend().MessagesOf("Child"),
            (Msgs{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                  WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  ASSERT_EQ(Backend().MessagesOf("Frame"), Msgs{WM_PARENTNOTIFY});
  // The child's first five messages, WM_NCCREATE to WM_MOVE, fill entries 0 to 4, so entry 5 is
  // the parent's notice, sent before the child is shown. Its low word is the event and its high
  // word the child's id, 7.
  EXPECT_EQ(Backend().Trace[5].WParam, WM_CREATE | (7u << 16));
  EXPECT_EQ(Backend().Trace[5].LParam, static_cast<LPARAM>(child.Value));

  // Sizing sends the changes and then WM_SIZE and WM_MOVE with the client size and origin.
  Backend().Trace.clear();
  ASSERT_TRUE(MoveWindow(child, 8, 9, 50, 40, true));
  EXPECT_EQ(Backend().MessagesOf("Child"),
            (Msgs{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  // Entries 3 and 4 are WM_SIZE and WM_MOVE. The child has no border, so its client size equals
  // the 50 x 40 window size, and its origin is given in the parent's client coordinates.
  EXPECT_EQ(Backend().Trace[3].LParam, 50 | (40 << 16));
  EXPECT_EQ(Backend().Trace[4].LParam, 8 | (9 << 16));
  // An unchanged position sends only WM_WINDOWPOSCHANGING.
  Backend().Trace.clear();
  MoveWindow(child, 8, 9, 50, 40, true);
  EXPECT_EQ(Backend().MessagesOf("Child"), Msgs{WM_WINDOWPOSCHANGING});

  Backend().Trace.clear();
  ASSERT_TRUE(DestroyWindow(child));
  // The child is visible, so it is hidden first; that is where the two position messages before
  // WM_DESTROY come from.
  EXPECT_EQ(Backend().MessagesOf("Child"),
            (Msgs{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(Backend().MessagesOf("Frame"), Msgs{WM_PARENTNOTIFY});
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, OwnedWindowsAndChildrenGoBetweenDestroyAndNcDestroy) {
  Register("Owner");
  Register("Popup");
  Register("Kid");
  const HWND owner = Create("Owner");
  // Without WS_CHILD the parent argument makes an owner: GetParent still answers it, but IsChild
  // does not count the popup.
  const HWND popup = Create("Popup", WS_POPUP, owner);
  const HWND kid = Create("Kid", WS_CHILD, owner);
  const HWND grandKid = Create("Kid", WS_CHILD, kid);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_EQ(GetParent(kid), owner);
  EXPECT_TRUE(IsChild(owner, grandKid));
  EXPECT_FALSE(IsChild(owner, popup));

  Backend().Tracing = true;
  DestroyWindow(owner);
  std::vector<std::pair<std::string, uint32_t>> seen;
  for (const auto& e : Backend().Trace) {
    if (e.Message == WM_DESTROY || e.Message == WM_NCDESTROY) seen.emplace_back(e.ClassName, e.Message);
  }
  // The owner hears WM_DESTROY first and WM_NCDESTROY last. The owned popup goes completely before
  // the children start, while both Kid windows get WM_DESTROY before either gets WM_NCDESTROY. The
  // trace is read by class name, so it does not tell the two Kid windows apart.
  const std::vector<std::pair<std::string, uint32_t>> expected{
      {"Owner", WM_DESTROY}, {"Popup", WM_DESTROY}, {"Popup", WM_NCDESTROY},
      {"Kid", WM_DESTROY},   {"Kid", WM_DESTROY},   {"Kid", WM_NCDESTROY},
      {"Kid", WM_NCDESTROY}, {"Owner", WM_NCDESTROY}};
  EXPECT_EQ(seen, expected);
  for (HWND h : {owner, popup, kid, grandKid}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, CreationRefusedByTheProcedureLeavesNoWindow) {
  // Static because the lambda must capture nothing to convert to a plain function pointer.
  static HWND created;
  auto refuse = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_CREATE) {
      // The handle is kept here because the failed create call returns none to check afterwards.
      created = h;
      return -1;
    }
    return DefWindowProcA(h, msg, wp, lp);
  };
  Register("Refuses", +refuse);
  Backend().Tracing = true;
  EXPECT_FALSE(Create("Refuses"));
  EXPECT_FALSE(IsWindow(created));
  const Msgs m = Backend().MessagesOf("Refuses");
  // Refusing in WM_CREATE still runs the normal end of a window, so a procedure can free in
  // WM_NCDESTROY what it made earlier. Only the last two messages are compared.
  EXPECT_EQ(Msgs(m.end() - 2, m.end()), (Msgs{WM_DESTROY, WM_NCDESTROY}));
  // The class is free again once its windows are gone.
  EXPECT_TRUE(UnregisterClassA("REFUSES", 0));
  EXPECT_FALSE(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, HWND(), 0, 0, nullptr));
  EXPECT_FALSE(CreateWindowExA(0, "Refuses", "", WS_CHILD, 0, 0, 1, 1, HWND(), 0, 0, nullptr));
}

TEST_F(WindowTest, StaleHandlesAnswerNothing) {
  Register("W", DefWindowProcA, 0, 8);
  const HWND w = Create("W");
  // A value other than zero, so that the 0 read through the stale handle below cannot be this one.
  SetWindowLongPtrA(w, GWL_USERDATA, 5);
  DestroyWindow(w);
  const HWND again = Create("W");
  EXPECT_NE(again, w);  // a reused slot gets a new generation
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_USERDATA), 0);
  EXPECT_EQ(SendMessageA(w, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_FALSE(SetWindowPos(w, HWND(), 0, 0, 1, 1, 0));
  TRect r;
  EXPECT_FALSE(GetWindowRect(w, r));
  EXPECT_FALSE(IsWindow(HWND(0x12345678)));
  EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
}

// A window destroyed inside its own message: its handle dies at once, the procedure goes on
// safely, and the record lives until the outermost call returns.
LRESULT SelfDestroying(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // DestroyWindow sends WM_DESTROY back into this procedure, so the branch below runs nested
  // inside this one. The 42 must still reach the sender although the window is gone by then.
  if (msg == WM_USER) {
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0), 0);
    return 42;
  }
  if (msg == WM_DESTROY) {
    // Destroying again while being destroyed is harmless.
    EXPECT_TRUE(DestroyWindow(h));
  }
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(WindowTest, WindowDestroyedInsideItsOwnMessage) {
  Register("Self", SelfDestroying);
  const HWND w = Create("Self");
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, ZOrderKeepsTheTopmostBandFirst) {
  Register("Z");
  const HWND a = Create("Z");
  const HWND b = Create("Z");
  const HWND top = Create("Z", WS_POPUP, HWND(), {0, 0, 5, 5}, WS_EX_TOPMOST);
  const HWND c = Create("Z");  // new windows go to the top of their band
  std::vector<HWND> order;
  // The callback is a plain function, so the vector travels through the LPARAM. Returning true
  // keeps the enumeration going to the last window.
  auto collect = [](HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return true;
  };
  auto zorder = [&] {
    order.clear();
    EnumThreadWindows(+collect, reinterpret_cast<LPARAM>(&order));
    return order;
  };
  EXPECT_EQ(zorder(), (std::vector<HWND>{top, c, b, a}));
  // HWND_TOP means the top of the window's own band: a passes c and b but stays under the topmost
  // window. SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(zorder(), (std::vector<HWND>{top, a, c, b}));
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(zorder(), (std::vector<HWND>{top, c, b, a}));
  // Joining the topmost band puts b at its head, above top, and sets the extended style bit
  // checked below.
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(zorder(), (std::vector<HWND>{b, top, c, a}));
  EXPECT_TRUE(GetWindowLongA(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The order stays the same although the band changes: top goes to the head of the plain windows,
  // which is directly below b.
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(zorder(), (std::vector<HWND>{b, top, c, a}));
  // Placing a plain window after a topmost one keeps it below the band.
  SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(zorder(), (std::vector<HWND>{b, a, top, c}));
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), top);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), HWND());
  EXPECT_EQ(GetWindow(c, GW_HWNDFIRST), b);

  const HWND k1 = Create("Z", WS_CHILD, a);
  const HWND k2 = Create("Z", WS_CHILD, a);
  // New children also go on top of their siblings, so the first child is k2, the later one.
  EXPECT_EQ(GetWindow(a, GW_CHILD), k2);
  // SetParent answers the previous parent.
  EXPECT_EQ(SetParent(k2, c), a);
  EXPECT_EQ(GetWindow(a, GW_CHILD), k1);
  EXPECT_EQ(GetAncestorParent(k2), c);
  EXPECT_FALSE(SetParent(a, k1));  // no cycles
}

TEST_F(WindowTest, WindowLongsAndExtraBytes) {
  Register("L", DefWindowProcA, 0, 12);
  Backend().Tracing = true;
  // The parent has the same class, so trace checks by class name cover both windows.
  const HWND w = Create("L", WS_CHILD, Create("L"), {1, 2, 3, 4}, 0, 99);
  EXPECT_EQ(GetWindowLongA(w, GWL_ID), 99);
  EXPECT_EQ(GetDlgCtrlID(w), 99);
  EXPECT_EQ(SetWindowLongA(w, 0, -7), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), -7);
  // The 12 extra bytes have offsets 0 to 11. Four bytes at 8 just fit; four at 9 would need offset
  // 12, and eight at 8 would need offset 15, so both of those reads answer 0.
  EXPECT_EQ(SetWindowLongA(w, 8, 3), 0);
  EXPECT_EQ(GetWindowLongA(w, 9), 0);  // would read past the extra bytes
  EXPECT_EQ(GetWindowLongPtrA(w, 8), 0);
  // The old value is eight bytes: the low four hold -7 as 0xFFFFFFF9 and the high four are still
  // zero, so the answer is 0xFFFFFFF9 and not a sign-extended -7.
  EXPECT_EQ(SetWindowLongPtrA(w, 0, 0x123456789), static_cast<uint32_t>(-7) | (0LL << 32));
  EXPECT_EQ(GetWindowLongPtrA(w, 0), 0x123456789);
  EXPECT_EQ(SetWindowLongA(w, -100, 1), 0);

  Backend().Trace.clear();
  const int32_t style = GetWindowLongA(w, GWL_STYLE);
  // Setting the style answers the old style. The exact list also shows that the parent, of the
  // same class, hears nothing.
  EXPECT_EQ(SetWindowLongA(w, GWL_STYLE, style | WS_BORDER), style);
  EXPECT_EQ(Backend().MessagesOf("L"), (Msgs{WM_STYLECHANGING, WM_STYLECHANGED}));
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(w, GWL_STYLE)), (style | WS_BORDER));
}

// A subclass procedure with an object behind it: it logs each message, answers WM_USER itself and
// hands the rest to Old. Old must be set before the window gets its next message, and the object
// must outlive the window's use of it.
struct TBoundTarget {
  std::vector<UINT> Seen;
  WNDPROC Old;
  static LRESULT Proc(void* self, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* me = static_cast<TBoundTarget*>(self);
    me->Seen.push_back(msg);
    if (msg == WM_USER) return 11;
    return CallWindowProcW(me->Old, h, msg, wp, lp);
  }
};

// Answers one message of its own, so a 22 proves that the call went through the subclass down to
// the original procedure.
LRESULT AnsiBase(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) return 22;
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(WindowTest, BoundProceduresSubclassAndMakeTheWindowUnicode) {
  Register("Sub", AnsiBase);
  const HWND w = Create("Sub");
  EXPECT_FALSE(IsWindowUnicode(w));
  TBoundTarget target;
  const WNDPROC bound = WNDPROC::Bind(&TBoundTarget::Proc, &target);
  // The W form of the call is what turns the window Unicode. It answers the old procedure as a
  // number, which WndProcFromLong turns back into a callable value.
  const LONG_PTR old = SetWindowLongPtrW(w, GWL_WNDPROC, WndProcToLong(bound));
  target.Old = WndProcFromLong(old);
  EXPECT_EQ(target.Old, WNDPROC(AnsiBase));
  EXPECT_TRUE(IsWindowUnicode(w));
  EXPECT_EQ(GetWindowProc(w), bound);
  EXPECT_EQ(WndProcToLong(bound), GetWindowLongPtrA(w, GWL_WNDPROC));  // one token per value
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 11);
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 22);
  EXPECT_EQ(target.Seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  // Another object gives another value.
  TBoundTarget other;
  EXPECT_NE(WNDPROC::Bind(&TBoundTarget::Proc, &other), bound);
  // Zero and a number that stands for no procedure both give an empty one.
  EXPECT_FALSE(WndProcFromLong(0));
  EXPECT_FALSE(WndProcFromLong(1 << 30));
  // The window's procedure is bound to target, which ends with this scope: the window goes
  // first (its destruction still calls the bound procedure).
  EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(WindowTest, TextIsConvertedBetweenAnsiAndUnicodeWindows) {
  Register("Wide", DefWindowProcW, 0, 0, true);
  Register("Narrow");
  const HWND wide = Create("Wide");
  const HWND narrow = Create("Narrow");
  ASSERT_TRUE(IsWindowUnicode(wide));

  // Code page 1252: 0xC4 is U+00C4.
  EXPECT_TRUE(SendMessageA(wide, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\xC4rger")));
  char16_t w16[16];
  EXPECT_EQ(GetWindowTextW(wide, w16, 16), 5);
  EXPECT_EQ(std::u16string(w16), u"\u00C4rger");
  char a8[16];
  EXPECT_EQ(GetWindowTextA(wide, a8, 16), 5);
  EXPECT_STREQ(a8, "\xC4rger");
  // The size counts the terminator: room for 3 leaves two characters, and the answer is the 2
  // copied.
  EXPECT_EQ(GetWindowTextA(wide, a8, 3), 2);
  EXPECT_STREQ(a8, "\xC4r");

  // U+0416 has no place in 1252: an ANSI reader gets "?".
  EXPECT_TRUE(SendMessageW(narrow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"\u0416a")));
  EXPECT_EQ(GetWindowTextA(narrow, a8, 16), 2);
  EXPECT_STREQ(a8, "?a");
  EXPECT_EQ(GetWindowTextLengthW(narrow), 2);
  SetWindowTextW(wide, u"\u0416\u0416\u0416");
  EXPECT_EQ(GetWindowTextA(wide, a8, 16), 3);
  EXPECT_STREQ(a8, "???");
}

TEST_F(WindowTest, DoubleByteTextIsNeverCutInHalf) {
  // From here each of the two characters below takes two ANSI bytes, so the A length is 4 where
  // the W length is 2. The fixture sets the code page back at its end.
  SetAnsiCodePageSource(&CodePage932);
  Register("Wide", DefWindowProcW, 0, 0, true);
  const HWND wide = Create("Wide");
  SetWindowTextW(wide, u"\u65E5\u672C");
  EXPECT_EQ(GetWindowTextLengthW(wide), 2);
  EXPECT_EQ(GetWindowTextLengthA(wide), 4);
  char a8[8];
  EXPECT_EQ(GetWindowTextA(wide, a8, 4), 2);  // room for 3 bytes: one whole character
  EXPECT_EQ(std::strlen(a8), 2u);
  EXPECT_EQ(GetWindowTextA(wide, a8, 8), 4);
  // The creation name of an ANSI create call reaches the Unicode window converted.
  const HWND named = CreateWindowExA(0, "wide", "\x93\xfa", WS_POPUP, 0, 0, 5, 5, HWND(), 0, 0, nullptr);
  char16_t w16[4];
  EXPECT_EQ(GetWindowTextW(named, w16, 4), 1);
  EXPECT_EQ(w16[0], u'\u65E5');
  DestroyWindow(named);
}

TEST_F(WindowTest, ClassesCompareWithoutCaseAndStayWhileWindowsExist) {
  Register("MyClass", DefWindowProcA, CS_DBLCLKS, 4);
  WNDCLASSA dup;
  dup.lpfnWndProc = DefWindowProcA;
  dup.lpszClassName = "MYCLASS";
  // A name that differs only in case counts as a duplicate and is refused with 0.
  EXPECT_EQ(RegisterClassA(dup), 0);
  WNDCLASSW info;
  ASSERT_TRUE(GetClassInfoW(0, u"myclass", info));
  EXPECT_EQ(info.style, CS_DBLCLKS);
  EXPECT_EQ(info.cbWndExtra, 4);
  EXPECT_EQ(std::u16string(info.lpszClassName), u"MyClass");
  const HWND w = Create("myCLASS");
  char name[16];
  // The name comes back as it was registered, not as the create call spelled it.
  EXPECT_EQ(GetClassNameA(w, name, 16), 7);
  EXPECT_STREQ(name, "MyClass");
  EXPECT_FALSE(UnregisterClassA("MyClass", 0));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("MyClass", 0));
  EXPECT_FALSE(GetClassInfoW(0, u"myclass", info));
  ASSERT_NE(RegisterClassA(dup), 0);  // registered again for the fixture to remove
}

TEST_F(WindowTest, RectanglesAndCoordinates) {
  Register("R");
  const HWND frame = Create("R", WS_POPUP | WS_BORDER, HWND(), {100, 50, 300, 250});
  const HWND child = Create("R", WS_CHILD, frame, {10, 20, 60, 70});
  TRect r;
  ASSERT_TRUE(GetClientRect(frame, r));
  // The one-pixel border on each side takes 2 from the 200 x 200 window.
  EXPECT_EQ(r, (TRect{0, 0, 198, 198}));
  ASSERT_TRUE(GetWindowRect(child, r));
  // The child's position counts from the frame's client origin, (101, 51) with the border: 101 +
  // 10 = 111 and 51 + 20 = 71, and its size is 50 x 50.
  EXPECT_EQ(r, (TRect{111, 71, 161, 121}));
  TPoint p{1, 2};
  ClientToScreen(child, p);
  // The child has no border, so its client origin is (111, 71), and (1, 2) lands on (112, 73).
  // Taking off the frame's origin (101, 51) then gives (11, 22).
  EXPECT_EQ(p, (TPoint{112, 73}));
  ScreenToClient(frame, p);
  EXPECT_EQ(p, (TPoint{11, 22}));
  TPoint q[1] = {{0, 0}};
  MapWindowPoints(child, frame, q, 1);
  EXPECT_EQ(q[0], (TPoint{10, 20}));
  EXPECT_TRUE(IsWindowVisible(frame) == false);
  ShowWindow(frame, SW_SHOW);
  // Showing the frame does not show the child, which was created without WS_VISIBLE; a child is
  // visible only when it and its parent are both shown.
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(child, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
}

TEST_F(WindowTest, EnableWindowSendsWmEnableOnChangeOnly) {
  Register("E");
  const HWND w = Create("E");
  Backend().Tracing = true;
  // The answer is whether the window was disabled before the call, not whether the call worked.
  // The second call changes nothing, so three calls give two WM_ENABLE messages.
  EXPECT_FALSE(EnableWindow(w, false));
  EXPECT_TRUE(EnableWindow(w, false));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, true));
  EXPECT_EQ(Backend().MessagesOf("E"), (Msgs{WM_ENABLE, WM_ENABLE}));
}

}  // namespace
}  // namespace qv::win::test
