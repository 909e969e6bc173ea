// Control canvases: the list of at most four held contexts, contexts lent by paint messages,
// release after every window message and when a window is destroyed, and the painting of
// graphic and custom controls.
#include <gtest/gtest.h>

#include <vector>

#include "framework/Controls.h"
#include "framework/WinControlTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::canvas_test {

constexpr TColorRef kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
// Captured pixels are 0xRRGGBB.
constexpr uint32_t kRedPixel = 0xFF0000u, kGreenPixel = 0x00FF00u, kBluePixel = 0x0000FFu;

// A graphic control whose Paint records the canvas's context and runs an optional step.
class TPainted : public TGraphicControl {
 public:
  explicit TPainted(TComponent* owner) : TGraphicControl(owner) {}
  std::function<void(TPainted&)> OnPaintStep;
  std::vector<gdi::HDC> PaintContexts;

 protected:
  void Paint() override {
    PaintContexts.push_back(Canvas().HandleValue());
    if (OnPaintStep) OnPaintStep(*this);
  }
};

void Fill(TCanvas& canvas, TColorRef color, TRect rect) {
  canvas.Brush().ApplyColor(color);
  canvas.FillRectangle(rect);
}

class CanvasTest : public WinControlFixture {
 protected:
  void TearDown() override {
    TControlCanvas::ReleaseAllCanvasDCs();
    WinControlFixture::TearDown();
  }
  uint32_t Pixel(TWinControl* control, int32_t x, int32_t y) {
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(control->Handle(), true, image));
    return image.At(x, y);
  }
  static int32_t Held() { return TControlCanvas::CanvasList().Count(); }
};

TEST_F(CanvasTest, AFifthContextReleasesTheOldestWhichGetsANewOneWhenItDrawsAgain) {
  TProbeControl* root = Root();
  root->SetColor(0xFFFFFF);
  root->HandleNeeded();
  win::UpdateWindow(root->Handle());
  std::vector<TPainted*> controls;
  for (int32_t i = 0; i < 5; ++i) controls.push_back(Child<TPainted>(root, {i * 20, 0, 10, 10}));
  ASSERT_EQ(Held(), 0);

  for (TPainted* c : controls) Fill(c->Canvas(), kRed, {0, 0, 10, 10});
  EXPECT_EQ(Held(), 4);
  EXPECT_FALSE(controls[0]->Canvas().HandleValue());
  for (int32_t i = 1; i < 5; ++i) {
    EXPECT_TRUE(controls[i]->Canvas().HandleValue()) << i;
    EXPECT_EQ(TControlCanvas::CanvasList().GetAs<TControlCanvas>(i - 1), &controls[i]->Canvas());
  }
  // Every control drew in its own place, the released one included.
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Pixel(root, i * 20 + 9, 9), kRedPixel) << i;
    EXPECT_EQ(Pixel(root, i * 20 + 10, 9), 0xFFFFFFu) << i;
  }

  Fill(controls[0]->Canvas(), kBlue, {0, 0, 10, 10});
  EXPECT_TRUE(controls[0]->Canvas().HandleValue());
  EXPECT_FALSE(controls[1]->Canvas().HandleValue());  // now the oldest
  EXPECT_EQ(Held(), 4);
  EXPECT_EQ(Pixel(root, 5, 5), kBluePixel);

  TControlCanvas::ReleaseAllCanvasDCs();
  EXPECT_EQ(Held(), 0);
  for (TPainted* c : controls) EXPECT_FALSE(c->Canvas().HandleValue());
}

TEST_F(CanvasTest, CanvasesWithoutAWindowToDrawOnHoldNothing) {
  TControlCanvas loose;
  Fill(loose, kRed, {0, 0, 5, 5});  // no control
  EXPECT_FALSE(loose.HandleValue());
  TPainted orphan(nullptr);  // no parent
  Fill(orphan.Canvas(), kRed, {0, 0, 5, 5});
  EXPECT_FALSE(orphan.Canvas().HandleValue());
  EXPECT_EQ(Held(), 0);
}

TEST_F(CanvasTest, PaintMessageLendsItsContextAndWithoutOnePaintsNothing) {
  TProbeControl* root = Root();
  root->HandleNeeded();
  auto* c = Child<TPainted>(root, {0, 0, 10, 10});
  c->Perform(win::WM_PAINT, 0, 0);
  EXPECT_TRUE(c->PaintContexts.empty());

  // A context held from drawing outside a paint gives way to the lent one.
  Fill(c->Canvas(), kRed, {0, 0, 1, 1});
  ASSERT_EQ(Held(), 1);
  const gdi::HDC dc = win::GetDC(root->Handle());
  c->Perform(win::WM_PAINT, dc.Value, 0);
  ASSERT_EQ(c->PaintContexts.size(), 1u);
  EXPECT_EQ(c->PaintContexts[0], dc);
  EXPECT_EQ(Held(), 0);                     // the lent context never enters the list
  EXPECT_FALSE(c->Canvas().HandleValue());  // and is detached afterwards
  win::ReleaseDC(root->Handle(), dc);

  // The parent's painting sends each windowless child its prepared context.
  win::InvalidateRect(root->Handle(), nullptr, true);
  win::UpdateWindow(root->Handle());
  ASSERT_EQ(c->PaintContexts.size(), 2u);
  EXPECT_TRUE(c->PaintContexts[1]);
  EXPECT_FALSE(c->Canvas().HandleValue());
}

TEST_F(CanvasTest, WindowMessagesAndDestroyedWindowsReleaseEveryCanvas) {
  TProbeControl* first = Root();
  TProbeControl* second = Root({0, 100, 200, 100});
  first->HandleNeeded();
  second->HandleNeeded();
  auto* a = Child<TPainted>(first, {0, 0, 10, 10});
  auto* b = Child<TPainted>(first, {10, 0, 10, 10});
  auto* other = Child<TPainted>(second, {0, 0, 10, 10});
  auto hold = [&] {
    for (TPainted* c : {a, b, other}) Fill(c->Canvas(), kRed, {0, 0, 2, 2});
    ASSERT_EQ(Held(), 3);
  };

  hold();
  win::SendMessageA(second->Handle(), win::WM_NULL, 0, 0);  // any message to any control
  EXPECT_EQ(Held(), 0);

  hold();
  TProbeControl* unrelated = Child(second, {50, 50, 10, 10});
  unrelated->HandleNeeded();
  hold();
  unrelated->DestroyHandle();
  EXPECT_EQ(Held(), 0);
  for (TPainted* c : {a, b, other}) EXPECT_FALSE(c->Canvas().HandleValue());

  hold();
  delete b;  // a canvas that goes away leaves the list
  EXPECT_EQ(Held(), 2);
}

TEST_F(CanvasTest, CustomControlWithoutChildrenPaintsThroughPaintWindow) {
  struct TSwatch : TCustomControl {
    using TCustomControl::TCustomControl;
    int Paints = 0;
    gdi::HDC Seen;
    void Paint() override {
      ++Paints;
      Seen = Canvas().HandleValue();
      Fill(Canvas(), kGreen, {2, 2, 8, 8});
    }
  };
  TProbeControl* root = Root();
  root->SetColor(0xFFFFFF);
  auto* swatch = Child<TSwatch>(root, {10, 10, 20, 20});
  swatch->SetColor(0xFFFFFF);
  swatch->HandleNeeded();
  win::InvalidateRect(swatch->Handle(), nullptr, true);
  win::UpdateWindow(swatch->Handle());
  EXPECT_EQ(swatch->Paints, 1);
  EXPECT_TRUE(swatch->Seen);
  EXPECT_FALSE(swatch->Canvas().HandleValue());
  EXPECT_EQ(Held(), 0);
  EXPECT_EQ(Pixel(swatch, 2, 2), kGreenPixel);
  EXPECT_EQ(Pixel(swatch, 7, 7), kGreenPixel);
  EXPECT_EQ(Pixel(swatch, 8, 8), 0xFFFFFFu);
}

TEST_F(CanvasTest, EraseWithParentBackgroundPaintsTheParentUnderTheControlAndRestoresTheOrigin) {
  TProbeControl* root = Root();
  root->SetColor(kGreen);
  root->HandleNeeded();
  auto* c = Child<TPainted>(root, {20, 10, 20, 20});
  c->OnPaintStep = [](TPainted& self) {
    Fill(self.Canvas(), kRed, {-50, -50, 100, 100});
    EraseWithParentBackground(&self, self.Canvas().HandleValue());
    Fill(self.Canvas(), kBlue, {0, 0, 1, 1});  // at the control's own corner again
  };
  win::InvalidateRect(root->Handle(), nullptr, true);
  win::UpdateWindow(root->Handle());
  ASSERT_EQ(c->PaintContexts.size(), 1u);
  EXPECT_EQ(Pixel(root, 20, 10), kBluePixel);
  EXPECT_EQ(Pixel(root, 21, 10), kGreenPixel);
  EXPECT_EQ(Pixel(root, 39, 29), kGreenPixel);
  // Nothing outside the control was drawn over.
  EXPECT_EQ(Pixel(root, 19, 10), kGreenPixel);
  EXPECT_EQ(Pixel(root, 40, 29), kGreenPixel);
  EraseWithParentBackground(nullptr, gdi::HDC());  // nothing to do
}

}  // namespace qv::test::canvas_test
