/*
 * Drives windowed controls against a headless window system and checks what reaches the control,
 * its window and the screen. The fixture opens a plain host window before each fixture test, Root
 * and Child build control trees under it, and deleting the roots at the end takes the remaining
 * children along. A message sent to a window goes through a method thunk to the control's WndProc
 * and, if nothing answers it there, on to DefaultHandler; the probe controls record at both
 * points. Creation itself produces messages and painting, so tests clear the records or flush
 * updates before the step they measure. Handlers that capture a test's locals are taken off again
 * before the test returns, because the roots outlive it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "foundation/Exceptions.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/WinControlTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

using WinControlTest = WinControlFixture;

// The size of 9 is the underscore plus eight digits, so leading zeros have to be kept. Looking the
// name up must give the very atom that ControlAtom returned, and 0 is ruled out because the atom
// functions use it for failure.
TEST(WinControlBinding, AtomNamesTheThreadInEightHexDigits) {
  const std::string name = ControlAtomName();
  ASSERT_EQ(name.size(), 9u);
  EXPECT_EQ(name[0], '_');
  // Letters must be upper case: a digit printed as 'a' to 'f' fails here.
  for (char c : name.substr(1)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
  EXPECT_NE(ControlAtom(), 0);
  EXPECT_EQ(win::GlobalFindAtomA(name.c_str()), ControlAtom());
}

TEST(WinControlBinding, MethodThunkPacksTheMessageAndAnswersTheResult) {
  struct TTarget {
    TMessageRecord Seen;
  } target;
  // Thunks are counted against this starting value, so those held elsewhere in the process do not
  // matter.
  const int32_t before = MethodThunksInUse();
  const win::WNDPROC thunk = CreateMethodThunk(
      {[](void* object, TMessageRecord& m) {
         // The record is copied before Result is written, which is why Seen.Result later shows the
         // value the thunk started with and not the sum.
         static_cast<TTarget*>(object)->Seen = m;
         m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
       },
       &target});
  EXPECT_EQ(MethodThunksInUse(), before + 1);
  // The target answers WParam + LParam, here 5 + 6 = 11, which proves that both parameters and the
  // result pass through the thunk.
  EXPECT_EQ(win::CallWindowProcA(thunk, win::HWND(), 0x1234, 5, 6), 11);
  EXPECT_EQ(target.Seen.Msg, 0x1234u);
  EXPECT_EQ(target.Seen.Result, 0);  // the record starts with result 0
  ReleaseMethodThunk(thunk);
  ReleaseMethodThunk(thunk);  // a second release changes nothing
  EXPECT_EQ(MethodThunksInUse(), before);
  // Calling a released thunk is answered with 0 and no longer reaches the target.
  EXPECT_EQ(win::CallWindowProcA(thunk, win::HWND(), 0x1234, 5, 6), 0);
  // The freed entry serves the next thunk.
  const win::WNDPROC again = CreateMethodThunk({[](void*, TMessageRecord& m) { m.Result = 7; }, nullptr});
  // Since the address is used again, a procedure pointer kept after its release would reach the
  // new method, as the next call with its answer of 7 shows.
  EXPECT_EQ(again, thunk);
  EXPECT_EQ(win::CallWindowProcA(again, win::HWND(), 1, 0, 0), 7);
  ReleaseMethodThunk(again);
}

TEST_F(WinControlTest, WindowsAreBoundToTheirControls) {
  // Taken before the first control exists, so that the root accounts for exactly one thunk and the
  // child for a second one.
  const int32_t thunks = MethodThunksInUse();
  TProbeControl* root = Root();
  EXPECT_EQ(MethodThunksInUse(), thunks + 1);
  TProbeControl* child = Child(root, {5, 5, 20, 20});
  ASSERT_TRUE(root->HandleAllocated());
  ASSERT_TRUE(child->HandleAllocated());
  EXPECT_EQ(ControlFromWindow(root->Handle()), root);
  EXPECT_EQ(WinControlFromWindow(child->Handle()), child);
  EXPECT_EQ(ControlFromWindow(host_), nullptr);  // a window of no control
  EXPECT_EQ(ControlFromWindow(win::HWND()), nullptr);
  // The creation control is set only while a window is being made; with both windows finished it
  // must be empty again, or a later window could be bound to the wrong control.
  EXPECT_EQ(CreationControl(), nullptr);
  EXPECT_EQ(win::GetAncestorParent(root->Handle()), host_);
  EXPECT_EQ(win::GetAncestorParent(child->Handle()), root->Handle());
  // A child window made with id 0 carries its own handle as its id.
  EXPECT_EQ(static_cast<uint32_t>(win::GetDlgCtrlID(child->Handle())), child->Handle().Value);
  // Messages sent to the window reach the control.
  win::SendMessageA(child->Handle(), 0x7FF0, 0, 0);
  // Nothing on the way handles this message number, so it falls through WndProc to DefaultHandler,
  // where the probe counts it.
  EXPECT_EQ(child->DefaultCount(0x7FF0), 1);
  delete child;  // leaves its parent's lists on the way
  EXPECT_EQ(root->WindowedChildren(), nullptr);
  EXPECT_EQ(root->TabList(), nullptr);
  // The child's thunk went with the child; the one left belongs to the root.
  EXPECT_EQ(MethodThunksInUse(), thunks + 1);
}

// Answers one message with 77, a value the standard default procedure would not give, so a test
// can tell that default handling ended up here.
LRESULT SystemThingProc(win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 0x7FF1) return 77;
  return win::DefWindowProcA(window, msg, wParam, lParam);
}

// A control over a class of the window system: its own class, the system class's procedure
// for default handling.
class TSystemThing : public TProbeControl {
 public:
  using TProbeControl::TProbeControl;

 protected:
  // The base fills the parameters first, and the system class is then applied on top of them.
  void CreateParams(TCreateParams& params) override {
    TProbeControl::CreateParams(params);
    InheritSystemClass(params, "QvSystemThing");
  }
};

TEST_F(WinControlTest, ClassesAreRegisteredWithTheFirstMessageProcedure) {
  // A class of the control's name registered with another procedure is registered again.
  win::UnregisterClassA("TWinControl", 0);
  // A window of this class would run DefWindowProcA and never be bound to its control. The earlier
  // unregistering goes unchecked because the class exists only if some window was made before.
  win::WNDCLASSA stale;
  stale.lpfnWndProc = &win::DefWindowProcA;
  stale.lpszClassName = "TWinControl";
  ASSERT_NE(win::RegisterClassA(stale), 0);
  win::WNDCLASSA system;
  system.lpfnWndProc = &SystemThingProc;
  system.style = win::CS_GLOBALCLASS | win::CS_OWNDC;
  system.lpszClassName = "QvSystemThing";
  ASSERT_NE(win::RegisterClassA(system), 0);

  // Making the root's window is what replaces the stale class; the lookup by window succeeds only
  // if the first message procedure ran.
  TProbeControl* root = Root();
  EXPECT_EQ(ControlFromWindow(root->Handle()), root);
  auto* thing = Child<TSystemThing>(root, {0, 0, 10, 10});
  ASSERT_TRUE(thing->HandleAllocated());
  // The system class's procedure is kept for default handling, while the window itself still
  // belongs to the control.
  EXPECT_EQ(thing->DefWndProc(), win::WNDPROC(&SystemThingProc));
  // The message passes through the control first and comes back with 77 from the procedure kept in
  // DefWndProc.
  EXPECT_EQ(win::SendMessageA(thing->Handle(), 0x7FF1, 0, 0), 77);
  win::WNDCLASSA info;
  ASSERT_TRUE(win::GetClassInfoA(0, "TWinControl", info));
  EXPECT_EQ(info.lpfnWndProc, win::WNDPROC(&InitialWindowProc));
  // The control goes first because the window API refuses to unregister a class that still has
  // windows.
  delete thing;
  win::UnregisterClassA("QvSystemThing", 0);
}

TEST_F(WinControlTest, BoundsSetBeforeTheWindowAreUsedAtItsCreation) {
  TProbeControl* root = Root();
  auto* panel = new TProbeControl(nullptr);
  panel->SetBounds(10, 20, 100, 50);
  // Moving the left edge keeps the width, so the right edge follows: 12 + 100 = 112, and the
  // bottom is 20 + 50 = 70.
  panel->SetLeft(12);
  EXPECT_FALSE(panel->HandleAllocated());
  panel->SetParent(root);
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(WindowBounds(panel->Handle()), (TRect{12, 20, 112, 70}));
  EXPECT_EQ(panel->GetBoundsRect(), (TRect{12, 20, 112, 70}));
  // With a window the bounds go through it and come back from it.
  panel->SetBounds(1, 2, 30, 40);
  EXPECT_EQ(WindowBounds(panel->Handle()), (TRect{1, 2, 31, 42}));
  EXPECT_EQ(panel->GetBoundsRect(), (TRect{1, 2, 31, 42}));
  // This moves the window behind the control's back. The control must still report the new place,
  // 3 + 10 = 13 and 4 + 10 = 14 for the far edges, so stored bounds may not go stale.
  win::MoveWindow(panel->Handle(), 3, 4, 10, 10, true);
  EXPECT_EQ(panel->GetBoundsRect(), (TRect{3, 4, 13, 14}));
}

TEST_F(WinControlTest, HiddenOrUnparentedControlsGetNoWindow) {
  TProbeControl* root = Root();
  auto* loose = new TProbeControl(nullptr);
  loose->SetBounds(0, 0, 10, 10);
  EXPECT_FALSE(loose->HandleAllocated());
  // Without parent or owner nothing else would free this control.
  delete loose;

  auto* hidden = new TProbeControl(nullptr);
  hidden->SetVisible(false);
  hidden->SetParent(root);
  EXPECT_FALSE(hidden->HandleAllocated());
  // The parent is already there, so becoming visible is the last condition missing and creates the
  // window at once.
  hidden->SetVisible(true);
  ASSERT_TRUE(hidden->HandleAllocated());
  EXPECT_TRUE(hidden->Showing());
  EXPECT_TRUE(win::IsWindowVisible(hidden->Handle()));
  hidden->SetVisible(false);
  EXPECT_FALSE(hidden->Showing());
  EXPECT_FALSE(win::IsWindowVisible(hidden->Handle()));
}

TEST_F(WinControlTest, ARecreatedWindowKeepsTheText) {
  TProbeControl* root = Root();
  TProbeControl* panel = Child(root, {0, 0, 50, 20});
  panel->SetCaption("Hello");
  // While a window exists the text lives there alone and the control's own field stays empty.
  // Re-creation carries the text through the field and empties it again afterwards.
  EXPECT_EQ(panel->TextField(), "");  // the window holds it
  // Kept to show that a different window is in place afterwards: the old handle must be dead, not
  // merely hidden.
  const win::HWND first = panel->Handle();
  panel->RecreateWnd();
  ASSERT_TRUE(panel->HandleAllocated());
  EXPECT_FALSE(win::IsWindow(first));
  EXPECT_EQ(panel->GetCaption(), "Hello");
  char buffer[16] = {};
  // The count returned leaves out the terminating zero, so "Hello" gives 5.
  EXPECT_EQ(win::GetWindowTextA(panel->Handle(), buffer, sizeof buffer), 5);
  EXPECT_EQ(panel->TextField(), "");
  // Taking the window away leaves the text in the control.
  panel->DestroyHandle();
  EXPECT_EQ(panel->TextField(), "Hello");
  EXPECT_EQ(panel->GetCaption(), "Hello");
}

TEST_F(WinControlTest, DestroyedPanelFreesItsChildrenWhateverTheirOwner) {
  TProbeControl* root = Root();
  // Owner of panel, button and label, but parent of none. It separates the two relations: lifetime
  // here must follow the parent, even for controls that this component owns.
  TComponent form(nullptr);
  bool panelGone = false, buttonGone = false, labelGone = false, innerGone = false;
  auto* panel = Child(root, {0, 0, 100, 50}, &form);
  auto* button = Child(panel, {1, 1, 20, 10}, &form);
  auto* label = Child<TProbeGraphic>(panel, {1, 20, 20, 10}, &form);
  auto* inner = Child(button, {0, 0, 5, 5});  // owned by nobody
  // The flags lie outside the controls, so they can still be read once the controls are gone.
  panel->Destroyed = &panelGone;
  button->Destroyed = &buttonGone;
  label->Destroyed = &labelGone;
  inner->Destroyed = &innerGone;
  ASSERT_EQ(form.ComponentCount(), 3);
  // Fetched now because the button can no longer be asked for its handle after the panel is
  // deleted.
  const win::HWND buttonWindow = button->Handle();
  delete panel;
  EXPECT_TRUE(panelGone && buttonGone && labelGone && innerGone);
  EXPECT_FALSE(win::IsWindow(buttonWindow));
  EXPECT_EQ(form.ComponentCount(), 0);  // every one of them left its owner
  EXPECT_EQ(root->GetControlCount(), 0);
  EXPECT_EQ(root->WindowedChildren(), nullptr);  // the emptied list is gone
}

TEST_F(WinControlTest, NotificationsAreReflectedToTheChildsControl) {
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 20, 20});
  // A value that default handling would not produce, so a result of 42 can only be the child's
  // answer travelling back through the parent.
  child->ReflectResult = 42;
  struct TCase {
    const char* Name;
    uint32_t Msg;
    bool FromChild;
  } cases[] = {
      {"command from a control's window", win::WM_COMMAND, true},
      {"command from a foreign window", win::WM_COMMAND, false},
      {"scroll from a control's window", win::WM_VSCROLL, true},
      {"scroll from a foreign window", win::WM_HSCROLL, false},
      {"list key from a control's window", win::WM_VKEYTOITEM, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Both records are emptied for each case, since creation of the child already left entries and
    // each case counts from zero.
    child->Reflected.clear();
    root->Defaults.clear();
    // The host window has no control behind it, so the root finds nobody to reflect to and must
    // fall back to default handling.
    const win::HWND from = k.FromChild ? child->Handle() : host_;
    const LRESULT result =
        win::SendMessageA(root->Handle(), k.Msg, 0x10005, static_cast<LPARAM>(from.Value));
    if (k.FromChild) {
      ASSERT_EQ(child->Reflected.size(), 1u);
      // Reflection shifts the message number by CN_BASE and leaves the parameters alone. The probe
      // takes numbers from CN_BASE up to CN_BASE + 0x3FF as reflected ones.
      EXPECT_EQ(child->Reflected[0].Msg, CN_BASE + k.Msg);
      EXPECT_EQ(child->Reflected[0].WParam, 0x10005u);
      EXPECT_EQ(result, 42);
      EXPECT_EQ(root->DefaultCount(k.Msg), 0);
    } else {
      EXPECT_TRUE(child->Reflected.empty());
      EXPECT_EQ(root->DefaultCount(k.Msg), 1);  // default handling
    }
  }
}

TEST_F(WinControlTest, OwnerDrawnAndCreateNotificationsFindTheChildByItsId) {
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 20, 20});
  child->Reflected.clear();
  root->Defaults.clear();
  win::DRAWITEMSTRUCT draw;
  // A child window's id is its own handle value, so the id in the structure is enough to find the
  // child's control.
  draw.CtlID = static_cast<uint32_t>(win::GetDlgCtrlID(child->Handle()));
  win::SendMessageA(root->Handle(), win::WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
  win::MEASUREITEMSTRUCT measure;
  measure.CtlID = 0xFFFF;  // no such window: default handling
  win::SendMessageA(root->Handle(), win::WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
  win::NMHDR header;
  // This notification is matched by the sender's window handle; the id in the header is not filled
  // in.
  header.hwndFrom = child->Handle();
  win::SendMessageA(root->Handle(), win::WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  // Parent notifications: only creation and destruction are reflected.
  const LPARAM childParam = static_cast<LPARAM>(child->Handle().Value);
  win::SendMessageA(root->Handle(), win::WM_PARENTNOTIFY, win::WM_CREATE, childParam);
  win::SendMessageA(root->Handle(), win::WM_PARENTNOTIFY, win::WM_LBUTTONDOWN, childParam);
  // Three of the five messages arrive: the draw request, the notify message and the creation
  // notice. The measure request names an unknown id and the mouse button notice is not reflected,
  // so those two end in the root's default handling.
  ASSERT_EQ(child->Reflected.size(), 3u);
  EXPECT_EQ(child->Reflected[0].Msg, CN_DRAWITEM);
  EXPECT_EQ(child->Reflected[0].LParam, reinterpret_cast<LPARAM>(&draw));
  EXPECT_EQ(child->Reflected[1].Msg, CN_NOTIFY);
  EXPECT_EQ(child->Reflected[2].Msg, CN_PARENTNOTIFY);
  EXPECT_EQ(root->DefaultCount(win::WM_MEASUREITEM), 1);
  EXPECT_EQ(root->DefaultCount(win::WM_PARENTNOTIFY), 1);
}

TEST_F(WinControlTest, ColourMessagesAreAnsweredByTheChild) {
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 20, 20});
  child->SetColor(0x00123456);
  const gdi::HDC dc = win::GetDC(child->Handle());
  // The parent hands the colour request to the child; the child (here without its own
  // answer) colours the context with its font and brush.
  TMessageRecord reflected{CN_CTLCOLORSTATIC, dc.Value, static_cast<LPARAM>(child->Handle().Value), 0};
  // The qualified call goes straight to the base handler. Sent as a message, the request would be
  // caught by the probe's WndProc and answered with ReflectResult before any colouring took place.
  child->TWinControl::DefaultHandler(reflected);
  EXPECT_EQ(static_cast<uint32_t>(reflected.Result), child->Brush().Handle().Value);
  EXPECT_EQ(gdi::GetBkColor(dc), 0x00123456u);
  win::ReleaseDC(child->Handle(), dc);
  // Now the full route is taken: the root receives the original message, reflects it, and returns
  // the child's 99 to the sender.
  child->ReflectResult = 99;
  child->Reflected.clear();
  EXPECT_EQ(win::SendMessageA(root->Handle(), win::WM_CTLCOLORSTATIC, 0,
                              static_cast<LPARAM>(child->Handle().Value)),
            99);
  ASSERT_EQ(child->Reflected.size(), 1u);
  EXPECT_EQ(child->Reflected[0].Msg, CN_CTLCOLORSTATIC);
}

// WindowPaints counts calls of PaintWindow and AfterPaints counts runs of OnAfterPaint. Both stay
// at 0 when the root has no children, and also when an opaque windowless child leaves nothing of
// it to paint: from -5 with size 300 that child reaches 295, beyond the root's 200 by 100.
TEST_F(WinControlTest, PaintingTakesThePaintHandlerOnlyWithChildren) {
  struct TCase {
    const char* Name;
    bool WindowedChild;
    bool WindowlessChild;
    TBounds ChildBounds;
    bool Opaque;
    int WindowPaints;
    int AfterPaints;
  } cases[] = {
      {"no children: default handling", false, false, {}, false, 0, 0},
      {"only a windowed child", true, false, {0, 0, 10, 10}, false, 1, 1},
      {"a windowless child over part", false, true, {0, 0, 10, 10}, true, 1, 1},
      {"a transparent windowless child over all", false, true, {0, 0, 200, 100}, false, 1, 1},
      {"an opaque windowless child over all", false, true, {-5, -5, 300, 300}, true, 0, 0},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Each case gets a fresh root, since children and styles from one case would change the next.
    // All of them stay alive until the fixture is torn down.
    TProbeControl* root = Root();
    int afterPaints = 0;
    root->OnAfterPaint = [&](TControl* painted, gdi::HDC) {
      EXPECT_EQ(painted, root);
      ++afterPaints;
    };
    TProbeGraphic* graphic = nullptr;
    if (k.WindowedChild) Child(root, k.ChildBounds);
    if (k.WindowlessChild) {
      graphic = Child<TProbeGraphic>(root, k.ChildBounds);
      if (k.Opaque) graphic->SetControlStyle(graphic->ControlStyle() | csOpaque);
    }
    // Carries out the painting left over from creation. With the counters set to zero after it,
    // they count just the one repaint asked for below.
    win::UpdateWindow(root->Handle());
    root->WindowPaints = 0;
    afterPaints = 0;
    if (graphic) graphic->Paints = 0;
    win::InvalidateRect(root->Handle(), nullptr, true);
    win::UpdateWindow(root->Handle());
    EXPECT_EQ(root->WindowPaints, k.WindowPaints);
    EXPECT_EQ(afterPaints, k.AfterPaints);
    if (graphic) {
      EXPECT_EQ(graphic->Paints, 1);  // windowless children are painted always
    }
    // The handler refers to variables of this loop pass, while the root lives on until the fixture
    // is torn down, so it has to go before the pass ends.
    root->OnAfterPaint = nullptr;
    root->SetVisible(false);  // out of the next case's way
  }
}

TEST_F(WinControlTest, WindowlessChildrenPaintInTheirOwnCoordinates) {
  TProbeControl* root = Root();
  root->SetColor(0x00FFFFFF);
  struct TBox : TProbeGraphic {
    using TProbeGraphic::TProbeGraphic;
    void WndProc(TMessageRecord& message) override {
      // For a windowless control the paint message brings the device context in WParam; without
      // one there is nothing to draw on.
      if (message.Msg == win::WM_PAINT && message.WParam) {
        const gdi::HDC dc(static_cast<uint32_t>(message.WParam));
        // Colour values here keep red in the lowest byte, whereas the captured image has it in the
        // highest, so 0x0000FF is read back as 0xFF0000.
        const gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
        const TRect all{-50, -50, 500, 500};  // clipped to the control
        gdi::FillRect(dc, &all, red);
        gdi::DeleteObject(red);
      }
      // Passing the message on is what lets the base probe count it in Paints.
      TProbeGraphic::WndProc(message);
    }
  };
  // Left 20 and width 30 cover columns 20 to 49, top 10 and height 15 cover rows 10 to 24. The
  // samples below take the first and last pixel inside and the neighbours just outside.
  auto* box = Child<TBox>(root, {20, 10, 30, 15});
  auto* hidden = Child<TProbeGraphic>(root, {0, 0, 5, 5});
  hidden->SetVisible(false);
  win::InvalidateRect(root->Handle(), nullptr, true);
  win::UpdateWindow(root->Handle());
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(root->Handle(), true, image));
  EXPECT_EQ(image.At(20, 10), 0xFF0000u);
  EXPECT_EQ(image.At(49, 24), 0xFF0000u);
  EXPECT_EQ(image.At(50, 24), 0xFFFFFFu);
  EXPECT_EQ(image.At(19, 10), 0xFFFFFFu);
  EXPECT_EQ(image.At(20, 25), 0xFFFFFFu);
  EXPECT_EQ(box->Paints, 1);
  EXPECT_EQ(hidden->Paints, 0);
  // A child outside the area being painted is passed over.
  const TRect elsewhere{100, 50, 150, 90};
  win::InvalidateRect(root->Handle(), &elsewhere, true);
  win::UpdateWindow(root->Handle());
  EXPECT_EQ(box->Paints, 1);
  // The area starts at (45, 20) and the box ends before (50, 25), so a corner of 5 by 5 pixels is
  // shared and that is enough to have the box painted again.
  const TRect overlapping{45, 20, 150, 90};
  win::InvalidateRect(root->Handle(), &overlapping, true);
  win::UpdateWindow(root->Handle());
  EXPECT_EQ(box->Paints, 2);
}

TEST_F(WinControlTest, InvalidationNotifiesTheParentFirst) {
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 20, 20});
  struct TListener {
    std::vector<TMessageRecord> Seen;
  } listener;
  // The handler installed next passes everything on to this one, so the root keeps working while
  // it is being listened to.
  auto previous = root->WindowProc;
  root->WindowProc = [&](TMessageRecord& m) {
    if (m.Msg == CM_INVALIDATE) listener.Seen.push_back(m);
    previous(m);
  };
  // Clears what creation left to be painted; otherwise the root would have an update area of its
  // own and the check below could not tell where it came from.
  win::UpdateWindow(root->Handle());
  child->Invalidate();
  ASSERT_EQ(listener.Seen.size(), 1u);
  // With WParam 1 the parent is told but does not mark itself for repainting, so the update area
  // appears in the child alone.
  EXPECT_EQ(listener.Seen[0].WParam, 1u);  // a notification only
  TRect update;
  EXPECT_FALSE(win::GetUpdateRect(root->Handle(), &update, false));
  EXPECT_TRUE(win::GetUpdateRect(child->Handle(), &update, false));
  // The listener refers to locals of this test, and the root still receives messages when the
  // fixture deletes it.
  root->WindowProc = previous;
}

// The child list runs from bottom to top and the window system walks from top to bottom, so each
// order string must be the reverse of the list string after every move.
TEST_F(WinControlTest, ZOrderFollowsTheWindowedList) {
  TProbeControl* root = Root();
  TProbeControl* a = Child(root, {0, 0, 10, 10});
  TProbeControl* b = Child(root, {0, 0, 10, 10});
  TProbeControl* c = Child(root, {0, 0, 10, 10});
  Child<TProbeGraphic>(root, {0, 0, 10, 10});  // positions count windowless children first
  auto order = [&]() {
    std::string s;  // top first
    // Starts at the topmost child window and steps downward. The windowless child has no window
    // and does not show up.
    for (win::HWND h = win::GetWindow(root->Handle(), win::GW_CHILD); h;
         h = win::GetWindow(h, win::GW_HWNDNEXT))
      s += h == a->Handle() ? 'a' : h == b->Handle() ? 'b' : h == c->Handle() ? 'c' : '?';
    return s;
  };
  auto list = [&]() {
    std::string s;  // bottom first
    for (int32_t i = 0; i < root->WindowedCount(); ++i) {
      TControl* x = root->WindowedChildren()->GetAs<TControl>(i);
      s += x == a ? 'a' : x == b ? 'b' : x == c ? 'c' : '?';
    }
    return s;
  };
  EXPECT_EQ(order(), "cba");
  a->BringToFront();
  EXPECT_EQ(list(), "bca");
  EXPECT_EQ(order(), "acb");
  // The windowless child takes position 0, so position 2 is index 1 of the windowed list: "bca"
  // becomes "bac".
  a->SetZOrderPosition(1 + 1);  // between b and c
  EXPECT_EQ(list(), "bac");
  EXPECT_EQ(order(), "cab");
  c->SetZOrderPosition(1 + 1);  // downward: between b and a
  EXPECT_EQ(list(), "bca");
  EXPECT_EQ(order(), "acb");
  b->SetZOrderPosition(99);  // clamped to the top
  EXPECT_EQ(list(), "cab");
  EXPECT_EQ(order(), "bac");
  b->SendToBack();
  EXPECT_EQ(order(), "acb");
  // A window made later takes its list place.
  TProbeControl* d = Child(root, {0, 0, 10, 10});
  // With its window gone, the next move can change the list only; the window made afterwards has
  // to look up its place there.
  d->DestroyHandle();
  d->SetZOrderPosition(1);  // bottom
  // Brings the window back because the control is still visible and parented. The list is now d,
  // b, c, a, so a stays on top and d comes right below b.
  d->UpdateShowing();
  ASSERT_TRUE(d->HandleAllocated());
  EXPECT_EQ(win::GetWindow(root->Handle(), win::GW_CHILD), a->Handle());
  EXPECT_EQ(win::GetWindow(b->Handle(), win::GW_HWNDNEXT), d->Handle());
}

TEST_F(WinControlTest, ControlAtPosFindsTheTopmostWillingChild) {
  TProbeControl* root = Root();
  auto* below = Child<TProbeGraphic>(root, {0, 0, 50, 50});
  // Made later and therefore on top. It covers 10 up to but not including 30 in both directions,
  // which is why x = 30 already belongs to the lower control.
  auto* above = Child<TProbeGraphic>(root, {10, 10, 20, 20});
  struct TCase {
    const char* Name;
    TPoint Point;
    bool AboveEnabled;
    bool AboveVisible;
    bool AllowDisabled;
    TControl* Want;
  } cases[] = {
      {"the upper one wins", {15, 15}, true, true, false, above},
      {"outside the upper one", {5, 5}, true, true, false, below},
      {"the right edge is outside", {30, 15}, true, true, false, below},
      {"a disabled one is passed over", {15, 15}, false, true, false, below},
      {"unless disabled ones are allowed", {15, 15}, false, true, true, above},
      {"a hidden one never", {15, 15}, true, false, true, below},
      {"nothing there", {60, 60}, true, true, true, nullptr},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Both states are set for each case, so nothing carries over from the one before.
    // AllowDisabled lifts the first condition but not the second.
    above->SetEnabled(k.AboveEnabled);
    above->SetVisible(k.AboveVisible);
    EXPECT_EQ(root->ControlAtPos(k.Point, k.AllowDisabled), k.Want);
  }
}

TEST_F(WinControlTest, ChildrenListsBroadcastAndContainment) {
  TProbeControl* root = Root();
  TComponent owner(nullptr);
  auto* g = Child<TProbeGraphic>(root, {0, 0, 5, 5});
  TProbeControl* w = Child(root, {0, 0, 5, 5}, &owner);
  TProbeControl* inner = Child(w, {0, 0, 2, 2});
  // Windowless children come first.
  ASSERT_EQ(root->GetControlCount(), 2);
  EXPECT_EQ(root->GetControl(0), g);
  EXPECT_EQ(root->GetControl(1), w);
  // Containment looks through all levels, as inner is a grandchild, and a control counts as
  // containing itself.
  EXPECT_TRUE(root->ContainsControl(inner));
  EXPECT_TRUE(root->ContainsControl(root));
  EXPECT_FALSE(w->ContainsControl(g));
  std::vector<TComponent*> owned;
  // Only children with the given owner are reported: g has none and is left out.
  root->GetChildren([&](TComponent* c) { owned.push_back(c); }, &owner);
  EXPECT_EQ(owned, std::vector<TComponent*>{w});
  // Broadcast stops at the first child that answers.
  w->ReflectResult = 5;
  w->Reflected.clear();  // its creation's parent notification came reflected
  // The number lies in the range the probe treats as reflected. The windowless child comes first
  // and leaves the result at 0, so the message moves on to w, which answers 5.
  TMessageRecord m{CN_BASE + 1, 0, 0, 0};
  root->Broadcast(m);
  EXPECT_EQ(m.Result, 5);
  EXPECT_EQ(w->Reflected.size(), 1u);
  // Changes of the child list go up to the top control.
  auto previous = root->WindowProc;
  std::vector<WPARAM> changes;
  root->WindowProc = [&](TMessageRecord& msg) {
    if (msg.Msg == CM_CONTROLLISTCHANGE) changes.push_back(msg.WParam);
    previous(msg);
  };
  // Added two levels below the root: the notice climbs from inner through w to the root, with the
  // new control's address in WParam.
  auto* late = Child<TProbeGraphic>(inner, {0, 0, 1, 1});
  EXPECT_EQ(changes, std::vector<WPARAM>{reinterpret_cast<WPARAM>(late)});
  root->WindowProc = previous;
}

TEST_F(WinControlTest, TabStopFollowsIntoTheWindowStyle) {
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 5, 5});
  // Asks for the handle on each call, because re-creation replaces the window and a stored handle
  // would be dead.
  auto style = [&]() { return static_cast<uint32_t>(win::GetWindowLongA(child->Handle(), win::GWL_STYLE)); };
  EXPECT_FALSE(style() & win::WS_TABSTOP);
  child->SetTabStop(true);
  EXPECT_TRUE(style() & win::WS_TABSTOP);
  // The new window's style is built from the control's own property, not copied from a setting
  // made on the old window.
  child->RecreateWnd();
  EXPECT_TRUE(style() & win::WS_TABSTOP);
  child->SetTabStop(false);
  EXPECT_FALSE(style() & win::WS_TABSTOP);
  child->SetEnabled(false);
  EXPECT_FALSE(win::IsWindowEnabled(child->Handle()));
}

TEST_F(WinControlTest, ScrollByMovesChildrenWithAndWithoutWindows) {
  TProbeControl* root = Root();
  auto* g = Child<TProbeGraphic>(root, {10, 10, 5, 5});
  TProbeControl* w = Child(root, {20, 20, 5, 5});
  // Positions shift by the offsets and sizes stay: (10, 10) goes to (13, 6) and (20, 20) to (23,
  // 16).
  root->ScrollBy(3, -4);
  EXPECT_EQ(g->GetBoundsRect(), (TRect{13, 6, 18, 11}));
  EXPECT_EQ(WindowBounds(w->Handle()), (TRect{23, 16, 28, 21}));
  EXPECT_EQ(w->GetBoundsRect(), (TRect{23, 16, 28, 21}));
  // Scrolling must move the children of a hidden parent as well; the opposite offsets bring both
  // back to where they began.
  root->SetVisible(false);
  root->ScrollBy(-3, 4);
  EXPECT_EQ(g->GetBoundsRect(), (TRect{10, 10, 15, 15}));
  EXPECT_EQ(WindowBounds(w->Handle()), (TRect{20, 20, 25, 25}));
}

TEST_F(WinControlTest, StartUpMakesTheApplicationThatMessagesReportExceptionsTo) {
  ASSERT_EQ(Application(), nullptr);
  ControlsStartup();
  // Runs the finalization on leaving the test, also when a fatal assertion returns early, so later
  // tests find no application.
  struct TFinalize {
    ~TFinalize() { ControlsFinalization(); }
  } finalize;
  TApp* app = Application();
  ASSERT_NE(app, nullptr);
  ControlsStartup();  // once however often it is called
  EXPECT_EQ(Application(), app);

  // A control that draws through a canvas of its own, then fails.
  struct TFailing : TProbeControl {
    using TProbeControl::TProbeControl;
    TControlCanvas Canvas;
    void WndProc(TMessageRecord& message) override {
      if (message.Msg == 0x7FF2) {
        Canvas.SetControl(this);
        Canvas.FillRectangle(TRect{0, 0, 2, 2});
        // Set before the throw to show that the value reached so far is what the sender receives,
        // even though the handler failed.
        message.Result = 5;
        throw Exception("boom");
      }
      TProbeControl::WndProc(message);
    }
  };
  TProbeControl* root = Root();
  auto* failing = Child<TFailing>(root, {0, 0, 10, 10});
  void* sender = nullptr;
  std::string text;
  app->OnException = [&](void* from, const std::exception& error) {
    sender = from;
    text = error.what();
    // The canvas list holds the context taken for this message. It is emptied after the report, so
    // the handler runs while the canvas can still draw.
    EXPECT_EQ(TControlCanvas::CanvasList().Count(), 1);  // still held while reporting
  };
  EXPECT_EQ(win::SendMessageA(failing->Handle(), 0x7FF2, 0, 0), 5);  // the result it had
  // The sender is passed as an untyped pointer, so the comparison has to go through the same base
  // type; the address of another base could differ.
  EXPECT_EQ(sender, static_cast<void*>(static_cast<TWinControl*>(failing)));
  EXPECT_EQ(text, "boom");
  EXPECT_EQ(TControlCanvas::CanvasList().Count(), 0);  // given back after the message
  // The handler captures sender and text, which are destroyed before the finalizer runs, so it
  // must not stay attached to the application.
  app->OnException = nullptr;
}

TEST_F(WinControlTest, TransparentHitTestsBecomeClientOverAnEnabledWindowlessChild) {
  struct TSeeThrough : TProbeControl {
    using TProbeControl::TProbeControl;
    // Declares the whole window transparent, which leaves the windowless child as the one possible
    // reason for a different answer.
    void DefaultHandler(TMessageRecord& message) override {
      if (message.Msg == win::WM_NCHITTEST) {
        message.Result = win::HTTRANSPARENT;
        return;
      }
      TProbeControl::DefaultHandler(message);
    }
  };
  // Placed away from the host's corner so that screen and client coordinates differ and a missing
  // conversion would show.
  TProbeControl* root = Root({10, 20, 200, 100});
  auto* glass = Child<TSeeThrough>(root, {5, 5, 100, 50});
  auto* child = Child<TProbeGraphic>(glass, {10, 10, 20, 20});
  auto hit = [&](int32_t clientX, int32_t clientY) {
    TPoint p{clientX, clientY};
    win::ClientToScreen(glass->Handle(), p);
    // Hit tests carry screen coordinates, x in the low and y in the high 16 bits. The client point
    // (15, 15) lies inside the child, which spans 10 to 29; (50, 15) lies beside it.
    return win::SendMessageA(glass->Handle(), win::WM_NCHITTEST, 0,
                             static_cast<LPARAM>((p.X & 0xFFFF) | ((p.Y & 0xFFFF) << 16)));
  };
  EXPECT_EQ(hit(15, 15), win::HTCLIENT);
  EXPECT_EQ(hit(50, 15), win::HTTRANSPARENT);
  child->SetEnabled(false);
  EXPECT_EQ(hit(15, 15), win::HTTRANSPARENT);
}

TEST_F(WinControlTest, ForeignParentWindowHostsTheControl) {
  win::HWND other = win::CreateWindowExA(0, "QvWinControlHost", "", win::WS_POPUP | win::WS_VISIBLE,
                                         500, 0, 300, 300, win::HWND(), 0, 0, nullptr);
  TProbeControl* root = Root();
  const win::HWND window = root->Handle();
  // Clears what creation recorded, so the single state message counted below comes from the move
  // to the new parent.
  root->Defaults.clear();
  root->SetParentWindow(other);  // moved, not made again
  EXPECT_EQ(root->Handle(), window);
  EXPECT_EQ(win::GetAncestorParent(window), other);
  ASSERT_EQ(root->DefaultCount(win::WM_CHANGEUISTATE), 1);
  root->SetParentWindow(win::HWND());  // no parent window: no window
  EXPECT_FALSE(root->HandleAllocated());
  EXPECT_FALSE(win::IsWindow(window));
  root->SetParentWindow(host_);
  EXPECT_TRUE(root->HandleAllocated());
  EXPECT_TRUE(root->Showing());
  // The root has moved back to the first host by now; destroying a window takes its child windows
  // along.
  win::DestroyWindow(other);
}

TEST_F(WinControlTest, BackgroundIsErasedWithTheBrushUnlessTurnedOff) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off);
    TProbeControl* root = Root({off ? 200 : 0, 0, 100, 100});  // each on fresh pixels
    root->SetColor(0x0000FF);  // red
    root->NoBackgroundErase = off;
    win::InvalidateRect(root->Handle(), nullptr, true);
    win::UpdateWindow(root->Handle());
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(root->Handle(), true, image));
    // The message is answered with 1 in both rounds, so the window system takes the background as
    // handled even when nothing was filled.
    EXPECT_EQ(win::SendMessageA(root->Handle(), win::WM_ERASEBKGND, 0, 0), 1);
    if (off)
      EXPECT_NE(image.At(3, 3), 0xFF0000u);
    else
      EXPECT_EQ(image.At(3, 3), 0xFF0000u);
  }
}

// A form that answers focus changes as told and records what it heard.
class TFocusForm : public TForm {
 public:
  explicit TFocusForm(TComponent* owner) : TForm(owner) {}
  void Close() override {}
  bool WantsControlKey(TControl*, TMessageRecord&) override { return false; }
  bool SetFocusedControl(TWinControl* control) override {
    // Recorded before the answer is given, so refused requests appear in the list too.
    Focusing.push_back(control);
    return Accept;
  }
  void DefocusControl(TWinControl* control, bool removing) override {
    Defocused.push_back({control, removing});
  }
  void SendCancelMode(TControl*) override {}

  bool Accept = true;
  std::vector<TWinControl*> Focusing;
  std::vector<std::pair<TWinControl*, bool>> Defocused;
};

TEST_F(WinControlTest, FocusChangesGoThroughTheForm) {
  auto* form = new TFocusForm(nullptr);
  // Handed to the fixture, which deletes the form and with it the controls still parented there.
  roots_.push_back(form);
  form->SetBounds(0, 0, 200, 100);
  form->SetParentWindow(host_);
  form->SetVisible(true);  // a form is made hidden, and only a visible one takes the focus
  TProbeControl* panel = Child(form, {0, 0, 50, 50});
  TProbeControl* edit = Child(panel, {0, 0, 20, 20});
  TProbeControl* other = Child(form, {60, 0, 20, 20});

  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());
  ASSERT_FALSE(form->Focusing.empty());
  EXPECT_EQ(form->Focusing.back(), edit);
  EXPECT_EQ(edit->DefaultCount(win::WM_SETFOCUS), 1);
  // A refused change drops the message.
  form->Accept = false;
  other->SetFocus();
  EXPECT_EQ(form->Focusing.back(), other);
  // The form was asked, but its refusal stops the message before default handling, so the count
  // stays at 0.
  EXPECT_EQ(other->DefaultCount(win::WM_SETFOCUS), 0);
  form->Accept = true;
  // While the form moves the focus, the control keeps its kill-focus message from itself.
  edit->SetFocus();
  // Sets by hand the state that marks the control as one whose focus is being moved. The record is
  // cleared next, since the earlier focus changes left entries in it.
  edit->SetControlState(edit->ControlState() | csFocusing);
  edit->Defaults.clear();
  other->SetFocus();
  EXPECT_EQ(edit->DefaultCount(win::WM_KILLFOCUS), 0);
  // Taken off again so that later focus messages reach the control normally.
  edit->SetControlState(edit->ControlState() & ~csFocusing);
  // A re-created window takes the focus back.
  other->RecreateWnd();
  EXPECT_TRUE(other->Focused());

  // Hiding, disabling and removing give the form's focus up.
  form->Defocused.clear();
  other->SetVisible(false);
  edit->SetEnabled(false);
  delete panel;  // once as it goes, once as it leaves its parent; its children go unparented
  using TDefocus = std::pair<TWinControl*, bool>;
  // The order follows the three steps above. Hiding and disabling report false, removal reports
  // true, and edit is not reported again when it goes with the panel. The freed controls are
  // compared by address only.
  EXPECT_EQ(form->Defocused,
            (std::vector<TDefocus>{{other, false}, {edit, false}, {panel, true}, {panel, true}}));
}

// The class table has to name its ancestor and list these properties, since code that works by
// name, as the last lines do, finds them through it.
TEST_F(WinControlTest, PublishedTable) {
  const TClassInfo& cls = TWinControl::StaticClass();
  EXPECT_TRUE(cls.InheritsFrom(TControl::StaticClass()));
  for (const char* name : {"TabStop", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"})
    EXPECT_NE(PropInfoByName(cls, name), nullptr) << name;
  TProbeControl* root = Root();
  TProbeControl* child = Child(root, {0, 0, 5, 5});
  // Writes through the table entry instead of calling the setter; the ordinal 1 stands for true.
  SetOrdinalProperty(child, *PropInfoByName(cls, "TabStop"), 1);
  EXPECT_TRUE(child->TabStop());
}

}  // namespace
}  // namespace qv::test
