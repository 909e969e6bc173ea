// Scrolling windowed controls: ranges and positions, auto ranges from the children, the view
// size with the other bar, the order the bars are brought up to date, scrolling a rectangle
// into view, scaling, the window's scroll messages and the scroll box's window.
#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/WinControlTestSupport.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test::scroll_test {

constexpr int32_t kBar = 17;  // the scroll-bar thickness of the window system's metrics

// A scrolling control with a plain border (WS_BORDER), and access to the window parameters.
class TBorderedScroller : public TScrollingWinControl {
 public:
  explicit TBorderedScroller(TComponent* owner) : TScrollingWinControl(owner) {}
  void CreateParams(TCreateParams& params) override {
    TScrollingWinControl::CreateParams(params);
    if (Bordered) params.Style |= win::WS_BORDER;
  }
  bool Bordered = true;
};

class TBoxProbe : public TScrollBox {
 public:
  explicit TBoxProbe(TComponent* owner) : TScrollBox(owner) {}
  using TScrollBox::CreateParams;
};

class Scroll : public WinControlFixture {
 protected:
  // A scroll box without border in the host window, shown, with no bars yet.
  TScrollBox* Box(TBounds bounds = {0, 0, 200, 100}) {
    auto* box = new TScrollBox(nullptr);
    roots_.push_back(box);
    box->SetBorderStyle(0);
    box->SetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    box->SetParentWindow(host_);
    return box;
  }
  static uint32_t Style(TWinControl* control) {
    return static_cast<uint32_t>(win::GetWindowLongA(control->Handle(), win::GWL_STYLE));
  }
  static TControl* Graphic(TWinControl* parent, TBounds b, TAlign align = alNone,
                           uint16_t state = 0) {
    auto* child = new TProbeGraphic(nullptr);
    child->SetControlState(child->ControlState() | state);
    child->SetParent(parent);
    child->SetBounds(b.Left, b.Top, b.Width, b.Height);
    child->SetAlign(align);
    return child;
  }
};

TEST_F(Scroll, RangeBelowZeroIsZeroAndPositionsAreClampedWhileTheChildrenMove) {
  TScrollBox* box = Box();
  TControl* child = Graphic(box, {10, 10, 20, 20});
  TControlScrollBar* vert = box->VertScrollBar();
  ASSERT_TRUE(box->AutoScroll());

  vert->SetRange(-5);
  EXPECT_EQ(vert->Range(), 0);
  EXPECT_FALSE(box->AutoScroll());  // an explicit range ends auto-scrolling
  EXPECT_TRUE(vert->Scaled());

  vert->SetRange(300);
  EXPECT_TRUE(Style(box) & win::WS_VSCROLL);
  EXPECT_EQ(vert->MaxPosition(), 200);
  vert->SetPosition(1000);
  EXPECT_EQ(vert->Position(), 200);
  EXPECT_EQ(child->Top(), 10 - 200);
  EXPECT_EQ(win::GetScrollPos(box->Handle(), win::SB_VERT), 200);
  vert->SetPosition(-3);
  EXPECT_EQ(vert->Position(), 0);
  EXPECT_EQ(child->Top(), 10);

  // A hidden bar has no room to scroll.
  vert->SetPosition(50);
  vert->SetVisible(false);
  EXPECT_EQ(vert->MaxPosition(), 0);
  EXPECT_EQ(vert->Position(), 0);
  EXPECT_EQ(child->Top(), 10);
}

TEST_F(Scroll, AutoRangeFollowsTheUnalignedChildrenAndAddsTheAlignedEdges) {
  TScrollBox* box = Box();
  Graphic(box, {10, 10, 50, 20});                                   // right 60, bottom 30
  Graphic(box, {0, 0, 400, 300}, alNone, csNoAutoRange);            // never widens
  Graphic(box, {0, 0, 30, 10}, alRight);                            // + 30 across
  Graphic(box, {0, 0, 10, 25}, alBottom);                           // + 25 down
  TControl* hidden = Graphic(box, {0, 0, 999, 999});
  hidden->SetVisible(false);
  EXPECT_EQ(box->HorzScrollBar()->Range(), 60 + 30);
  EXPECT_EQ(box->VertScrollBar()->Range(), 30 + 25);

  // The farthest edge counts from the content's origin, whatever the scroll position.
  TControl* wide = Graphic(box, {10, 40, 490, 10});
  EXPECT_EQ(box->HorzScrollBar()->Range(), 500 + 30);
  box->HorzScrollBar()->SetPosition(100);
  EXPECT_EQ(wide->Left(), 10 - 100);
  box->ComputeAutoRanges();
  EXPECT_EQ(box->HorzScrollBar()->Range(), 500 + 30);

  // Without auto-scroll the children change nothing.
  box->SetAutoScroll(false);
  EXPECT_EQ(box->HorzScrollBar()->Range(), 0);
  Graphic(box, {0, 0, 900, 10});
  EXPECT_EQ(box->HorzScrollBar()->Range(), 0);
  box->SetAutoScroll(true);
  EXPECT_EQ(box->HorzScrollBar()->Range(), 900 + 30);
}

TEST_F(Scroll, AlignedChildrenDockInTheScrolledContentAsLargeAsTheRange) {
  TScrollBox* box = Box();
  Graphic(box, {0, 0, 500, 300});
  TControl* top = Graphic(box, {0, 0, 10, 20}, alTop);
  EXPECT_EQ(top->GetBoundsRect(), (TRect{0, 0, 500, 20}));
  box->HorzScrollBar()->SetPosition(100);
  box->VertScrollBar()->SetPosition(40);
  EXPECT_EQ(top->GetBoundsRect(), (TRect{-100, -40, 400, -20}));
  // A range smaller than the client: the client's width.
  box->HorzScrollBar()->SetRange(50);
  box->Realign();
  EXPECT_EQ(top->Width(), box->GetClientWidth());
}

TEST_F(Scroll, ViewSizeCountsTheOtherBarInOrOut) {
  struct Case {
    bool ownPass, assume;
    int32_t vertDelta;  // the vertical bar's view minus the client height (the horizontal
                        // bar shown)
    int32_t horzDelta;  // the horizontal bar's view minus the client width (the vertical
                        // bar hidden)
  };
  for (const bool bordered : {false, true}) {
    auto* scroller = new TBorderedScroller(nullptr);
    roots_.push_back(scroller);
    scroller->Bordered = bordered;
    scroller->SetBounds(0, 0, 200, 100);
    scroller->SetParentWindow(host_);
    scroller->HorzScrollBar()->SetRange(500);
    ASSERT_TRUE(Style(scroller) & win::WS_HSCROLL);
    ASSERT_FALSE(Style(scroller) & win::WS_VSCROLL);
    const int32_t metric = kBar - (bordered ? 1 : 0);
    const Case cases[] = {
        {true, false, 0, 0},
        {true, true, 0, 0},
        {false, false, +metric, 0},  // not assuming the shown bar: its room counts
        {false, true, 0, -metric},   // assuming the hidden bar: its room is taken
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "bordered " << bordered << " own " << c.ownPass
                                      << " assume " << c.assume);
      EXPECT_EQ(scroller->VertScrollBar()->ViewSize(c.ownPass, c.assume),
                scroller->GetClientHeight() + c.vertDelta);
      EXPECT_EQ(scroller->HorzScrollBar()->ViewSize(c.ownPass, c.assume),
                scroller->GetClientWidth() + c.horzDelta);
    }
  }
}

TEST_F(Scroll, ABarNeededOnlyForTheRoomTheOtherTakesIsShown) {
  struct Case {
    int32_t horzRange, vertRange, horzMax, vertMax;
  };
  const Case cases[] = {
      // The vertical bar is needed: the horizontal one is measured assuming it.
      {190, 300, 190 - (200 - kBar), 300 - (100 - kBar)},
      // Only the horizontal bar is needed: the vertical one is measured assuming it.
      {500, 90, 500 - (200 - kBar), 90 - (100 - kBar)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horzRange << " x " << c.vertRange);
    TScrollBox* box = Box();
    box->HorzScrollBar()->SetRange(c.horzRange);
    box->VertScrollBar()->SetRange(c.vertRange);
    EXPECT_TRUE(Style(box) & win::WS_HSCROLL);
    EXPECT_TRUE(Style(box) & win::WS_VSCROLL);
    EXPECT_EQ(box->HorzScrollBar()->MaxPosition(), c.horzMax);
    EXPECT_EQ(box->VertScrollBar()->MaxPosition(), c.vertMax);
    win::SCROLLINFO info;
    info.fMask = win::SIF_ALL;
    ASSERT_TRUE(win::GetScrollInfo(box->Handle(), win::SB_VERT, info));
    EXPECT_EQ(info.nMax, c.vertRange);
    EXPECT_EQ(info.nPage, static_cast<win::UINT>(100 - kBar + 1));
  }
}

TEST_F(Scroll, ScrollInViewMovesTheLeastThatShowsTheRectangle) {
  struct Case {
    TRect rect;
    int32_t horz, vert;
  };
  // From positions (100, 100) the view shows 183 x 83 (both bars shown).
  const Case cases[] = {
      {{110, 110, 150, 150}, 100, 100},  // inside
      {{50, 120, 60, 130}, 50, 100},     // left of the view: back by the overlap
      {{250, 100, 300, 110}, 117, 100},  // past the right edge by 17
      {{150, 100, 500, 110}, 150, 100},  // wider than the view: its start at the view's left
      {{100, 300, 110, 320}, 100, 237},  // below
      {{100, 20, 110, 40}, 100, 20},     // above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top);
    TScrollBox* box = Box();
    box->HorzScrollBar()->SetRange(1000);
    box->VertScrollBar()->SetRange(1000);
    box->HorzScrollBar()->SetPosition(100);
    box->VertScrollBar()->SetPosition(100);
    box->ScrollInView(c.rect);
    EXPECT_EQ(box->HorzScrollBar()->Position(), c.horz);
    EXPECT_EQ(box->VertScrollBar()->Position(), c.vert);
  }
}

TEST_F(Scroll, ScaleScrollBarsScalesTheMarkedRangesAndResetsThePositions) {
  TScrollBox* box = Box();
  box->HorzScrollBar()->SetRange(400);
  box->VertScrollBar()->SetRange(301);
  box->HorzScrollBar()->SetPosition(50);
  box->VertScrollBar()->SetPosition(40);
  box->ScaleScrollBars(1, 1);  // no scaling: only the marks go
  EXPECT_FALSE(box->HorzScrollBar()->Scaled());
  EXPECT_EQ(box->HorzScrollBar()->Range(), 400);
  EXPECT_EQ(box->HorzScrollBar()->Position(), 50);

  box->ScaleScrollBars(3, 2);  // outside loading both bars count as marked
  EXPECT_EQ(box->HorzScrollBar()->Range(), 600);
  EXPECT_EQ(box->VertScrollBar()->Range(), 452);  // MulDiv rounds
  EXPECT_EQ(box->HorzScrollBar()->Position(), 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_FALSE(box->HorzScrollBar()->Scaled());
  EXPECT_FALSE(box->VertScrollBar()->Scaled());

  // While loading only a bar whose range was set is scaled.
  box->IncludeState(csLoading);
  box->HorzScrollBar()->SetRange(100);
  box->VertScrollBar()->SetRange(50);
  box->VertScrollBar()->SetScaled(false);
  box->ScaleScrollBars(2, 1);
  box->ExcludeState(csLoading);
  EXPECT_EQ(box->HorzScrollBar()->Range(), 200);
  EXPECT_EQ(box->VertScrollBar()->Range(), 50);

  // Auto ranges come from the children, which scale themselves.
  TScrollBox* automatic = Box();
  Graphic(automatic, {0, 0, 500, 10});
  automatic->HorzScrollBar()->SetPosition(30);
  automatic->ScaleScrollBars(3, 2);
  EXPECT_EQ(automatic->HorzScrollBar()->Range(), 500);
  EXPECT_EQ(automatic->HorzScrollBar()->Position(), 0);
  EXPECT_TRUE(automatic->AutoScroll());
}

TEST_F(Scroll, TheWindowsOwnBarsScrollByLinePageThumbAndEnds) {
  struct Case {
    WPARAM code;
    int32_t thumb;
    int32_t expected;
  };
  // From 500 with a 10-pixel line and a 100-pixel page (range 1000, view 100).
  const Case cases[] = {
      {win::SB_LINEUP, 0, 490},        {win::SB_LINEDOWN, 0, 510},
      {win::SB_PAGEUP, 0, 400},        {win::SB_PAGEDOWN, 0, 600},
      {win::SB_THUMBTRACK, 321, 321},  {win::SB_THUMBPOSITION, 77, 77},
      {win::SB_TOP, 0, 0},             {win::SB_BOTTOM, 0, 900},
      {win::SB_ENDSCROLL, 0, 500},
  };
  TScrollBox* box = Box();
  TControlScrollBar* vert = box->VertScrollBar();
  vert->SetRange(1000);
  vert->SetIncrement(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    vert->SetPosition(500);
    box->Perform(win::WM_VSCROLL, c.code | (static_cast<WPARAM>(c.thumb) << 16), 0);
    EXPECT_EQ(vert->Position(), c.expected);
  }
  // The horizontal bar hears WM_HSCROLL; a step past the end stops there.
  box->HorzScrollBar()->SetRange(250);
  box->Perform(win::WM_HSCROLL, win::SB_PAGEDOWN, 0);
  EXPECT_EQ(box->HorzScrollBar()->Position(), box->HorzScrollBar()->MaxPosition());
}

TEST_F(Scroll, AssignCopiesVisibilityRangePositionAndIncrement) {
  TScrollBox* source = Box();
  source->HorzScrollBar()->SetRange(500);
  source->HorzScrollBar()->SetPosition(120);
  source->HorzScrollBar()->SetIncrement(5);
  TScrollBox* target = Box({0, 100, 200, 100});
  Graphic(target, {0, 0, 50, 10});
  ASSERT_TRUE(target->AutoScroll());
  target->SetHorzScrollBar(source->HorzScrollBar());
  EXPECT_EQ(target->HorzScrollBar()->Range(), 500);
  EXPECT_EQ(target->HorzScrollBar()->Position(), 120);
  EXPECT_EQ(target->HorzScrollBar()->Increment(), 5);
  EXPECT_FALSE(target->AutoScroll());

  source->VertScrollBar()->SetVisible(false);
  target->SetVertScrollBar(source->VertScrollBar());
  EXPECT_FALSE(target->VertScrollBar()->Visible());
  target->SetVertScrollBar(nullptr);  // nothing to copy
  EXPECT_FALSE(target->VertScrollBar()->Visible());
}

TEST_F(Scroll, ScrollBoxWindowBorderAndDialogCode) {
  TBoxProbe box(nullptr);
  EXPECT_EQ(box.ControlStyle(), csCaptureMouse | csClickEvents | csDoubleClicks);
  EXPECT_EQ(box.BorderStyle(), 1);
  TCreateParams params;
  box.CreateParams(params);
  EXPECT_FALSE(params.Style & win::WS_BORDER);
  EXPECT_TRUE(params.ExStyle & win::WS_EX_CLIENTEDGE);
  EXPECT_EQ(params.WindowClass.style & (win::CS_HREDRAW | win::CS_VREDRAW),
            win::CS_HREDRAW | win::CS_VREDRAW);
  box.SetBorderStyle(0);
  box.CreateParams(params);
  EXPECT_FALSE(params.ExStyle & win::WS_EX_CLIENTEDGE);
  EXPECT_EQ(box.Perform(win::WM_GETDLGCODE), win::DLGC_WANTARROWS);

  // A plain scrolling control redraws only what changes when it is resized.
  TBorderedScroller scroller(nullptr);
  scroller.Bordered = false;
  scroller.CreateParams(params);
  EXPECT_EQ(params.WindowClass.style & (win::CS_HREDRAW | win::CS_VREDRAW), 0u);

  // A border change makes the window again.
  TScrollBox* shown = Box();
  const uint32_t exStyle =
      static_cast<uint32_t>(win::GetWindowLongA(shown->Handle(), win::GWL_EXSTYLE));
  EXPECT_FALSE(exStyle & win::WS_EX_CLIENTEDGE);
  shown->SetBorderStyle(1);
  shown->HandleNeeded();
  EXPECT_TRUE(static_cast<uint32_t>(win::GetWindowLongA(shown->Handle(), win::GWL_EXSTYLE)) &
              win::WS_EX_CLIENTEDGE);
}

}  // namespace qv::test::scroll_test
