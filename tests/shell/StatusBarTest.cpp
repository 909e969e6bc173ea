// The status bar as the user meets it: its pictures in panel and message mode, the held zoom
// buttons, a click on "Modified" of an unmodified document and the Status Bar dialog's Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "document/model/DocServices.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/NumUtils.h"
#include "framework/CheckListBoxes.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/StatusBar.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::test {
namespace {

uint32_t gStatusBarTick = 500000;
uint32_t StatusBarTick() { return gStatusBarTick; }

class StatusBarTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    SetTickSource(&StatusBarTick);
    savedView_ = OptionsHolder().Data().NormalViewFlags;
    OptionsHolder().Data().NormalViewFlags.StatusBar = true;
    // The timed passes stay out of the zoom repeat's timer ticks.
    TimedPasses() = TTimedPasses{};
  }
  void TearDown() override {
    TimedPasses() = TTimedPasses{&RunBackupPass, &RunSafeCopyPass};
    OptionsHolder().Data().NormalViewFlags = savedView_;
    SetTickSource(nullptr);
    MainWindowFixture::TearDown();
  }
  // The bar shown under a main window of the width, the application active.
  TStatusBar& ShownBar(int32_t width, uint32_t panels) {
    Options().View.SBarPanels3 = static_cast<int32_t>(panels);
    Main().SetBounds(0, 0, width, 200);
    Main().Show();
    win::SendMessageA(Application()->Handle(), win::WM_ACTIVATEAPP, 1, 0);
    Main().UpdateStatusBarContent();
    TStatusBar& bar = *Main().StatusPanels();
    bar.SetBounds(0, 0, width, bar.Height());
    bar.HandleNeeded();
    return bar;
  }
  void Timer100() {
    TMessageRecord message{win::WM_TIMER, 100, 0, 0};
    Main().Dispatch(message);
  }
  static TPoint Middle(const TRect& r) { return {r.Left + r.Width() / 2, r.Top + r.Height() / 2}; }
  TRgbImage Picture(TStatusBar& bar) {
    win::RedrawWindow(bar.Handle(), nullptr, gdi::HRGN(), win::RDW_INVALIDATE | win::RDW_UPDATENOW);
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(bar.Handle(), false, image));
    return ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height);
  }

 private:
  TViewFlags savedView_;
};

TEST_F(StatusBarTest, PanelAndMessageModePictures) {
  win::test::TFakeTextScope fakeText;
  TDoc& doc = OpenDoc({"one two three", "four"});
  doc.Modified = true;
  doc.Zoom = 150;
  TStatusBar& bar = ShownBar(700, (1u << spModified) | (1u << spInsertMode) | (1u << spWords) |
                                      (1u << spDraftView) | (1u << spDraftWrapView) |
                                      (1u << spPrintLayoutView) | (1u << spZoomSlider) | (1u << spZoom));
  bar.SetPanelText(spWords, "Words: 4");
  ExpectMatchesGolden(Picture(bar), "golden/shell/status-bar-panels");
  Main().BeginProgress(140, "Saving");
  Main().SetProgress(49);
  ExpectMatchesGolden(Picture(bar), "golden/shell/status-bar-progress");
  Main().EndProgress(true);
}

TEST_F(StatusBarTest, HeldZoomInButtonRepeatsAfterADelayUpToTheLimit) {
  TDoc& doc = OpenDoc();
  doc.Zoom = 100;
  TStatusBar& bar = ShownBar(600, 1u << spZoomSlider);
  const TPoint in = Middle(bar.GetZoomSliderRects(doc.Zoom).ZoomIn);
  // A short click steps once.
  bar.MouseDown(mbLeft, 0, in.X, in.Y);
  bar.MouseUp(mbLeft, 0, in.X, in.Y);
  EXPECT_EQ(doc.Zoom, 110);
  // Held: the first step after 350 ms, then one every 50 ms; timer 100 runs for it.
  Main().KeepWorkTimers();
  EXPECT_FALSE(Main().WorkTimerRuns(100));
  bar.MouseDown(mbLeft, 0, in.X, in.Y);
  Main().KeepWorkTimers();
  EXPECT_TRUE(Main().WorkTimerRuns(100));
  gStatusBarTick += 349;
  Timer100();
  EXPECT_EQ(doc.Zoom, 110);
  gStatusBarTick += 1;
  Timer100();
  EXPECT_EQ(doc.Zoom, 120);
  gStatusBarTick += 49;
  Timer100();
  EXPECT_EQ(doc.Zoom, 120);
  gStatusBarTick += 1;
  Timer100();
  EXPECT_EQ(doc.Zoom, 130);
  for (int i = 0; i < 60; ++i) {
    gStatusBarTick += 50;
    Timer100();
  }
  EXPECT_EQ(doc.Zoom, 500);
  // The release after a repeat steps no more, and the timer stops.
  doc.Zoom = 300;
  bar.MouseUp(mbLeft, 0, in.X, in.Y);
  EXPECT_EQ(doc.Zoom, 300);
  Main().KeepWorkTimers();
  EXPECT_FALSE(Main().WorkTimerRuns(100));
  // Zooming out stops at 10.
  doc.Zoom = 30;
  const TPoint out = Middle(bar.GetZoomSliderRects(doc.Zoom).ZoomOut);
  bar.MouseDown(mbLeft, 0, out.X, out.Y);
  for (int i = 0; i < 20; ++i) {
    gStatusBarTick += 400;
    Timer100();
  }
  bar.MouseUp(mbLeft, 0, out.X, out.Y);
  EXPECT_EQ(doc.Zoom, 10);
}

TEST_F(StatusBarTest, ModifiedPanelOfAnUnmodifiedDocumentTakesNoClickAndNoTint) {
  TDoc& doc = OpenDoc();
  doc.Modified = false;
  TStatusBar& bar = ShownBar(600, (1u << spModified) | (1u << spInsertMode));
  const TRect panel = bar.GetPanelRect(spModified);
  const TPoint at = Middle(panel);
  bar.MouseMove(0, at.X, at.Y);
  bar.MouseDown(mbLeft, 0, at.X, at.Y);
  EXPECT_EQ(bar.PressedPanel(), kNoPanel);
  // Hot and held, the panel gets at most a frame: no pixel inside is tinted blue.
  const TRgbImage image = Picture(bar);
  for (int32_t y = panel.Top + 2; y < panel.Bottom - 2; ++y)
    for (int32_t x = panel.Left + 2; x < panel.Right - 2; ++x)
      ASSERT_NE((image.At(x, y) >> 16) & 0xFF, 0xFFu) << x << "," << y;
  bar.MouseUp(mbLeft, 0, at.X, at.Y);
  // The insert-mode panel next to it does take the press.
  const TPoint ins = Middle(bar.GetPanelRect(spInsertMode));
  bar.MouseDown(mbLeft, 0, ins.X, ins.Y);
  EXPECT_EQ(bar.PressedPanel(), spInsertMode);
  bar.Perform(win::WM_CANCELMODE, 0, 0);
  EXPECT_EQ(bar.PressedPanel(), kNoPanel);
}

TEST_F(StatusBarTest, StatusBarDialogAppliesAtOnceAndCancelPutsThePanelsBack) {
  OpenDoc();
  const uint32_t before = (1u << spModified) | (1u << spZoom);
  ShownBar(600, before);
  auto* dialog = new TCustomizeStatusBar(nullptr);
  EXPECT_TRUE(dialog->ChkLstBx->Checked(spModified));
  EXPECT_FALSE(dialog->ChkLstBx->Checked(spWords));
  dialog->ChkLstBx->SetState(spWords, cbChecked);
  dialog->ChkLstBx->SetState(spZoom, cbUnchecked);
  dialog->ChkLstBxClickCheck(dialog->ChkLstBx);
  EXPECT_EQ(static_cast<uint32_t>(Options().View.SBarPanels3), (1u << spModified) | (1u << spWords));
  EXPECT_TRUE(Main().UIRequested());
  dialog->Cancelled();
  EXPECT_EQ(static_cast<uint32_t>(Options().View.SBarPanels3), before);
  delete dialog;
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

class TBookmarkListRecorder : public IStatusBarHooks {
 public:
  void ShowBookmarkList(TDoc&, TPoint screen) override { Shown.push_back(screen); }
  std::vector<TPoint> Shown;
};

// A right click on the position panels offers the bookmarks (when the document has any), not
// the bar's own menu.
TEST_F(StatusBarTest, RightClickOnThePositionPanelsShowsTheBookmarkList) {
  TBookmarkListRecorder hooks;
  IStatusBarHooks* previous = SetStatusBarHooks(&hooks);
  TDoc& doc = OpenDoc();
  doc.BookmarkNames.Add("mark");
  TStatusBar& bar = ShownBar(600, (1u << spPagePosition) | (1u << spLinePosition) | (1u << spInsertMode));
  for (uint8_t panel : {spPagePosition, spLinePosition}) {
    const TPoint at = bar.ClientToScreen(Middle(bar.GetPanelRect(panel)));
    // A menu shown instead would wait for a key.
    backend_->Script([this] { backend_->PressKey(VK_ESCAPE); });
    backend_->InjectMouseMove(at);
    backend_->InjectMouseButton(VK_RBUTTON, true);
    backend_->InjectMouseButton(VK_RBUTTON, false);
    app_->ProcessMessages();
  }
  SetStatusBarHooks(previous);
  EXPECT_EQ(hooks.Shown.size(), 2u);
}

}  // namespace
}  // namespace qv::test
