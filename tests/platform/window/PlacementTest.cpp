/*
 * Drives top-level, owned and child windows through minimising, maximising, restoring and look-ups
 * by point, and checks what the window functions answer after each step. The steps of a test build
 * on each other: a window is brought into one state, and the next call is judged by what it makes
 * of that state. Where the messages matter too, the backend records them in its trace, and Picked
 * draws the wanted ones out in the order they came. Coordinates are screen pixels for top-level
 * windows and parent client pixels for children.
 */
#include <tuple>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

using E = std::tuple<uint32_t, uint32_t, WPARAM, LPARAM>;

// Walks the trace once, so the result keeps the order of arrival whatever the order of the wanted
// messages. The trace itself is left as it is; a test that wants only the messages of its next
// call clears it first.
std::vector<E> Picked(THeadlessBackend& b, std::initializer_list<uint32_t> messages) {
  std::vector<E> out;
  for (const auto& e : b.Trace) {
    for (uint32_t m : messages) {
      if (e.Message == m) out.emplace_back(e.Window, e.Message, e.WParam, e.LParam);
    }
  }
  return out;
}

// Counts on a fresh WINDOWPLACEMENT carrying its own length, because a record of another length is
// refused. The check is an EXPECT, since an ASSERT cannot be used in a function that returns a
// value.
WINDOWPLACEMENT PlacementOf(HWND w) {
  WINDOWPLACEMENT p;
  EXPECT_TRUE(GetWindowPlacement(w, &p));
  return p;
}

TEST_F(WindowTest, OwnedWindowsFollowTheirOwnersMinimiseAndRestore) {
  Register("Top");
  // Gives the activation somewhere to go when the owner is minimised.
  const HWND other = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {0, 0, 300, 300});
  const HWND owner = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {50, 60, 450, 360});
  const HWND shown = Create("Top", WS_POPUP | WS_VISIBLE, owner, {70, 80, 170, 180});
  // Never shown, so restoring the owner must not show it either.
  const HWND hidden = Create("Top", WS_POPUP, owner);
  const HWND dropped = Create("Top", WS_POPUP | WS_VISIBLE, owner);
  SetActiveWindow(owner);
  TRect normal;
  GetWindowRect(owner, normal);

  // Recording starts only once the windows exist and the owner is active, which keeps the messages
  // of the set-up out of the comparison.
  Backend().Tracing = true;
  ShowWindow(owner, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(owner));
  EXPECT_TRUE(IsWindowVisible(owner));
  EXPECT_FALSE(IsWindowVisible(shown));
  EXPECT_EQ(GetActiveWindow(), other);
  // The whole list is compared, so it also shows that neither the owner nor the window that was
  // hidden already is told. The window created last is told first.
  EXPECT_EQ(Picked(Backend(), {WM_SHOWWINDOW}),
            (std::vector<E>{{dropped.Value, WM_SHOWWINDOW, 0, SW_PARENTCLOSING},
                            {shown.Value, WM_SHOWWINDOW, 0, SW_PARENTCLOSING}}));
  EXPECT_EQ(std::get<2>(Picked(Backend(), {WM_SIZE}).back()), SIZE_MINIMIZED);
  WINDOWPLACEMENT p = PlacementOf(owner);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(p.rcNormalPosition, normal);
  EXPECT_EQ(p.ptMinPosition, (TPoint{-32000, -32000}));

  // A window the program hides while its owner is minimised stays hidden.
  ShowWindow(dropped, SW_HIDE);
  // Drops the messages of the minimising and of the SW_HIDE, so that the list below holds those of
  // the restore alone.
  Backend().Trace.clear();
  ShowWindow(owner, SW_RESTORE);
  EXPECT_FALSE(IsIconic(owner));
  TRect r;
  GetWindowRect(owner, r);
  EXPECT_EQ(r, normal);
  EXPECT_TRUE(IsWindowVisible(shown));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_FALSE(IsWindowVisible(dropped));
  // One entry only: of the three owned windows, just this one was hidden by the minimising and
  // left alone by the program since.
  EXPECT_EQ(Picked(Backend(), {WM_SHOWWINDOW}),
            (std::vector<E>{{shown.Value, WM_SHOWWINDOW, 1, SW_PARENTOPENING}}));
  EXPECT_EQ(GetActiveWindow(), owner);
  // Shown minimised keeps the activation; minimised without activation leaves it elsewhere.
  ShowWindow(owner, SW_SHOWMINIMIZED);
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), HWND());  // a minimised window has no focus
  ShowWindow(owner, SW_RESTORE);
  EXPECT_EQ(GetFocus(), owner);  // and takes it back restored
  SetActiveWindow(other);
  ShowWindow(owner, SW_SHOWMINNOACTIVE);
  EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(WindowTest, MaximisedWindowsCoverTheWorkAreaAndComeBackFromMinimised) {
  Register("Top");
  const HWND w = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {50, 60, 450, 360});
  const HWND kid = Create("Top", WS_CHILD | WS_VISIBLE | WS_BORDER, w, {1, 2, 31, 42});
  ShowWindow(w, SW_MAXIMIZE);
  TRect r;
  GetWindowRect(w, r);
  // From -4 to 1924 is 1920 pixels plus 4 on each side, and from -4 to 1084 is 1080 plus the same.
  EXPECT_EQ(r, (TRect{-4, -4, 1924, 1084}));  // the sizing frame outside the screen
  EXPECT_EQ(PlacementOf(w).rcNormalPosition, (TRect{50, 60, 450, 360}));
  EXPECT_EQ(PlacementOf(w).showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // A maximised child covers its parent's client area.
  ShowWindow(kid, SW_SHOWMAXIMIZED);
  TRect client;
  GetClientRect(kid, client);
  TRect parentClient;
  GetClientRect(w, parentClient);
  // The child was made with a border, so equal client areas mean that its border lies outside the
  // parent's client area.
  EXPECT_EQ(client, parentClient);

  ShowWindow(w, SW_MINIMIZE);
  EXPECT_EQ(PlacementOf(w).flags, WPF_RESTORETOMAXIMIZED);
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_MINIMIZE);
  // SW_RESTORE above went back to maximised because of the remembered flag; SW_SHOWNORMAL passes
  // that by and goes straight to the normal rectangle.
  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, r);
  EXPECT_EQ(r, (TRect{50, 60, 450, 360}));
}

TEST_F(WindowTest, SetWindowPlacementChangesTheNormalRectangle) {
  Register("Top");
  const HWND w = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND(), {50, 60, 450, 360});
  ShowWindow(w, SW_MINIMIZE);
  // Read while the window is minimised, so showCmd says minimised and setting the record back
  // leaves the window iconic. The new normal rectangle shows only after the restore.
  WINDOWPLACEMENT p = PlacementOf(w);
  p.rcNormalPosition = {200, 210, 500, 510};
  p.flags = WPF_SETMINPOSITION;
  p.ptMinPosition = {5, 1000};
  ASSERT_TRUE(SetWindowPlacement(w, &p));
  TRect r;
  GetWindowRect(w, r);
  EXPECT_EQ(r.Left, 5);  // the new minimised position
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, r);
  EXPECT_EQ(r, (TRect{200, 210, 500, 510}));
  // A normal window moves at once; the show command is applied.
  p.rcNormalPosition = {10, 10, 300, 300};
  p.showCmd = SW_SHOWMAXIMIZED;
  p.flags = 0;
  ASSERT_TRUE(SetWindowPlacement(w, &p));
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_EQ(PlacementOf(w).rcNormalPosition, (TRect{10, 10, 300, 300}));
  // A record of another length, or a stale window, is refused.
  p.length = 12;
  EXPECT_FALSE(SetWindowPlacement(w, &p));
  EXPECT_FALSE(GetWindowPlacement(w, &p));
  // The right length is put back first, so that the refusal below comes from the handle alone.
  p.length = sizeof p;
  EXPECT_FALSE(GetWindowPlacement(HWND(0x4242), &p));
}

TEST_F(WindowTest, TheLastActivePopupIsTheOwnedWindowActiveLast) {
  Register("Top");
  const HWND owner = Create("Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  const HWND a = Create("Top", WS_POPUP | WS_VISIBLE, owner);
  // Owned by the first pop-up and not by the owner itself: the look-up has to follow the chain of
  // owners.
  const HWND b = Create("Top", WS_POPUP | WS_VISIBLE, a);
  EXPECT_EQ(GetLastActivePopup(owner), b);
  EXPECT_EQ(GetLastActivePopup(a), b);
  SetActiveWindow(a);
  SetActiveWindow(owner);
  // The owner is the active window now, yet the answer is the pop-up that was active before it.
  EXPECT_EQ(GetLastActivePopup(owner), a);
  DestroyWindow(a);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  EXPECT_EQ(GetLastActivePopup(a), HWND());
}

LRESULT TransparentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcA(h, msg, wp, lp);
}

TEST_F(WindowTest, WindowFromPointPassesThroughTransparentAndDisabledWindows) {
  Register("W");
  Register("Glass", TransparentProc);
  const HWND below = Create("W", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 500, 500});
  const HWND frame = Create("W", WS_POPUP | WS_VISIBLE, HWND(), {100, 100, 400, 400});
  const HWND button = Create("W", WS_CHILD | WS_VISIBLE, frame, {10, 10, 110, 110});
  const HWND glass = Create("Glass", WS_CHILD | WS_VISIBLE, frame, {0, 0, 200, 200});
  const HWND off = Create("W", WS_CHILD | WS_VISIBLE | WS_DISABLED, frame, {150, 150, 250, 250});
  const HWND ghost = Create("W", WS_CHILD, frame, {250, 0, 300, 50});
  struct Case {
    TPoint At;
    HWND Expected;
  };
  // The frame starts at 100,100 and has no border, so its client point is the screen point less
  // 100. 150,150 becomes 50,50, which lies in both the glass and the button. 300,300 becomes
  // 200,200: just outside the glass, whose right and bottom edges do not belong to it, but inside
  // the disabled child.
  for (const Case c : {Case{{150, 150}, button},  // through the glass above it
                       Case{{280, 130}, frame},   // the glass over the frame alone
                       Case{{300, 300}, frame},   // a disabled child gives the frame the point
                       Case{{360, 110}, frame},   // a hidden child is not there
                       Case{{450, 450}, below}, Case{{600, 600}, HWND()}}) {
    EXPECT_EQ(WindowFromPoint(c.At), c.Expected) << c.At.X << "," << c.At.Y;
  }
  // A disabled top-level window lets the point through to the window below it.
  EnableWindow(frame, false);
  EXPECT_EQ(WindowFromPoint({150, 150}), below);
  EnableWindow(frame, true);

  // These points are in the frame's client coordinates. 160,160 lies in the glass and in the
  // disabled child, which was created later and is above; skipping disabled windows uncovers the
  // glass.
  EXPECT_EQ(ChildWindowFromPoint(frame, {160, 160}), off);
  EXPECT_EQ(ChildWindowFromPointEx(frame, {160, 160}, CWP_SKIPDISABLED), glass);
  EXPECT_EQ(ChildWindowFromPointEx(frame, {220, 220}, CWP_SKIPDISABLED), frame);
  EXPECT_EQ(ChildWindowFromPoint(frame, {260, 10}), ghost);
  EXPECT_EQ(ChildWindowFromPointEx(frame, {260, 10}, CWP_SKIPINVISIBLE), frame);
  EXPECT_EQ(ChildWindowFromPoint(frame, {50, 50}), glass);  // only WM_NCHITTEST sees through
  EXPECT_EQ(ChildWindowFromPoint(frame, {300, 10}), HWND());  // outside the client area
  EXPECT_EQ(ChildWindowFromPoint(HWND(0x999), {1, 1}), HWND());
}

}  // namespace
}  // namespace qv::win::test
