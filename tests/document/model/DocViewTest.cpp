#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocStandIns.h"
#include "document/model/Document.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using test::TStandIns;

// Sets the screen's resolution for one test.
class TScreenDpi {
 public:
  explicit TScreenDpi(int32_t dpi) { gdi::SetScreenMetrics(1920, 1080, dpi); }
  // The metrics are shared by all documents, so 96 is put back for the tests that follow. It is a
  // fixed value, not the one found on entry.
  ~TScreenDpi() { gdi::SetScreenMetrics(1920, 1080, 96); }
};

TEST(DocViewTest, TwipsToPixelsRoundHalfUpAndTowardZeroWhenNegative) {
  TDoc doc(true);
  doc.SetZoom(100);
  EXPECT_EQ(doc.ScreenDpi, 96);
  struct Case {
    int32_t twips;
    int32_t pixels;
  };
  // At 96 dpi a pixel is 15 twips. 22 / 15 = 1.47 gives 1 and 23 / 15 = 1.53 gives 2, but -23 / 15
  // = -1.53 is cut to -1.
  for (const Case& c : {Case{1440, 96},
                        {7, 0},
                        {8, 1},
                        {22, 1},
                        {23, 2},
                        {-7, 0},
                        {-8, 0},
                        {-15, -1},
                        {-16, -1},
                        {-22, -1},
                        {-23, -1},
                        {0, 0}}) {
    EXPECT_EQ(doc.TwipsToPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(doc.TwipsToPixelsX(c.twips), c.pixels) << c.twips;
  }
  doc.SetZoom(150);
  EXPECT_EQ(doc.ZoomedDpiX, 144);
  EXPECT_EQ(doc.ZoomedDpiY, 144);
  // At 144 dpi a pixel is 10 twips, so -1.6 is cut to -1.
  EXPECT_EQ(doc.TwipsToPixelsX(-16), -1);
  EXPECT_EQ(doc.TwipsToPixelsY(1440), 144);
  EXPECT_EQ(doc.TwipsToPixels(1440), 96);  // at 100 %
  // The scaled conversions: remainder above 71999 rounds up.
  EXPECT_EQ(doc.ScaledTwipsToPixels(1440, 50), 48);
  // The value is twips x dpi x percent / 144000, here exactly one half, which rounds up.
  EXPECT_EQ(doc.ScaledTwipsToPixels(15, 50), 1);    // 72000 / 144000
  EXPECT_EQ(doc.ScaledTwipsToPixels(14, 50), 0);    // 67200
  EXPECT_EQ(doc.ScaledTwipsToPixels(-15, 50), 0);   // toward zero
  // The X and Y forms start from the zoomed 144 dpi: 10 x 144 x 100 = 144000, one pixel.
  EXPECT_EQ(doc.ScaledTwipsToPixelsX(10, 100), 1);  // 144000
  EXPECT_EQ(doc.ScaledTwipsToPixelsY(-10, 100), -1);
  // Large values do not overflow.
  EXPECT_EQ(doc.ScaledTwipsToPixelsX(1000000, 500), 500000);
}

TEST(DocViewTest, PixelsToTwipsRoundToTheNearest) {
  TScreenDpi screen(106);
  TDoc doc(true);
  doc.SetZoom(100);
  EXPECT_EQ(doc.ScreenDpi, 106);
  // 1440 / 106 = 13.58, which rounds to 14 for either sign, unlike the cut toward zero in the
  // other direction.
  EXPECT_EQ(doc.ZoomedPixelsToTwips(-1), -14);
  EXPECT_EQ(doc.ZoomedPixelsToTwips(1), 14);
  EXPECT_EQ(doc.PixelsToTwips(106), 1440);
  EXPECT_EQ(doc.PixelsToTwips(-53), -720);
  doc.SetZoom(200);
  EXPECT_EQ(doc.ZoomedDpiX, 212);
  EXPECT_EQ(doc.ZoomedPixelsToTwips(212), 1440);
  EXPECT_EQ(doc.PixelsToTwips(106), 1440);  // not zoomed
  // A length measured at 96 pixels per inch.
  EXPECT_EQ(doc.DialogPixelsToTwips(96), 1440);
  // Fixed at 15 twips a pixel, although the screen has 106 dpi here.
  EXPECT_EQ(doc.DialogPixelsToTwips(-1), -15);
}

TEST(DocViewTest, ZoomPercentAndFontHeights) {
  TDoc doc(true);
  doc.SetZoom(100);
  EXPECT_EQ(doc.ApplyZoomPercent(12345), 12345);
  // The height is size x dpi / 144, negated: 24 x 96 / 144 = 16.
  EXPECT_EQ(doc.FontHeight(24), -16);
  EXPECT_EQ(doc.ZoomedFontHeight(24), -16);
  doc.SetZoom(150);
  struct Case {
    int32_t v;
    int32_t zoomed;
  };
  // Halves go up: 4.5 becomes 5, while -4.5 becomes -4.
  for (const Case& c : {Case{3, 5}, {1, 2}, {-1, -1}, {-3, -4}, {10, 15}})
    EXPECT_EQ(doc.ApplyZoomPercent(c.v), c.zoomed) << c.v;
  // Set directly, so that it differs from Zoom. The zoomed font height below still follows the 150
  // %.
  doc.LayoutZoom = 50;
  EXPECT_EQ(doc.ApplyLayoutZoomPercent(3), 2);
  EXPECT_EQ(doc.ApplyLayoutZoomPercent(-3), -1);
  EXPECT_EQ(doc.ZoomedFontHeight(24), -24);
  EXPECT_EQ(doc.FontHeight(24), -16);
  doc.SetZoom(10);
  EXPECT_EQ(doc.ZoomedDpiX, 10);  // 9.6 rounded
  // 2 x 10 / 144 would round to 0, but a zoomed height does not shrink that far and comes out as
  // 3. The unzoomed FontHeight(1) below has no such floor.
  EXPECT_EQ(doc.ZoomedFontHeight(2), -3);
  EXPECT_EQ(doc.ZoomedFontHeight(60), -4);
  EXPECT_EQ(doc.FontHeight(3), -2);  // 288 / 144
  EXPECT_EQ(doc.FontHeight(1), -1);  // 96 / 144: half rounds up
}

TEST(DocViewTest, ZoomIsKeptWithinItsLimits) {
  TDoc doc(true);
  // 9 and 501 are the nearest values outside the limits.
  for (int32_t z : {-5, 0, 9, 501, 100000}) {
    doc.SetZoom(z);
    EXPECT_GE(doc.Zoom, 10) << z;
    EXPECT_LE(doc.Zoom, 500) << z;
  }
}

TEST(DocViewTest, SectionPixelMetrics) {
  TDoc doc(true);
  doc.SetZoom(200);
  const TPageSetup& ps = doc.SectionAt(0)->PageSetup;
  // The Pixels fields stay at 100 % while the Zoomed and Layout ones follow the zoom of 200 %, so
  // they are twice as large.
  EXPECT_EQ(ps.WidthPixels, 816);
  EXPECT_EQ(ps.HeightPixels, 1056);
  EXPECT_EQ(ps.MarginLeftPixels, 120);
  EXPECT_EQ(ps.MarginTopPixels, 96);
  EXPECT_EQ(ps.WidthZoomed, 1632);
  EXPECT_EQ(ps.HeightZoomed, 2112);
  EXPECT_EQ(ps.MarginLeftLayout, 240);
  EXPECT_EQ(ps.MarginTopZoomed, 192);
  EXPECT_EQ(ps.TextHeightPixels, 1056 - 192);
  // In twips: 816 - 2 x 120 = 576 pixels of text, at 15 twips each.
  EXPECT_EQ(ps.TextWidth, 8640);
  EXPECT_EQ(doc.MaxPageSize.WidthPixels, 816);
  EXPECT_EQ(doc.MaxPageSize.WidthZoomed, 1632);
}

// A windowed document with the stand-ins, its largest page 816 x 1056 pixels at 100 %.
class FitZoomTest : public ::testing::Test {
 protected:
  void SetUp() override { doc_ = std::make_unique<TDoc>(false); }
  void TearDown() override { doc_.reset(); }
  int32_t Fit(uint8_t mode, TSize client) {
    standIns_.Shell.Window.Client = client;
    doc_->ZoomMode = mode;
    // Cleared first, so that a test can tell whether this very call raised it.
    doc_->SetFlag(dfScrollToPageTop, false);
    return doc_->ComputeFitZoom();
  }

  TStandIns standIns_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(FitZoomTest, PrintLayoutModes) {
  doc_->Zoom = 77;
  EXPECT_EQ(Fit(zmPercent, {1000, 800}), 77);
  EXPECT_EQ(Fit(zmPageWidth, {1000, 800}), 120);
  // Text width: 576 pixels of text; (1000 - 40) x 100 / 576 = 166.67.
  EXPECT_EQ(Fit(zmTextWidth, {1000, 800}), 167);
  // Whole page: the width would give 120 %, but the page must fit 780 pixels high.
  EXPECT_EQ(Fit(zmWholePage, {1000, 800}), 73);
  EXPECT_TRUE(doc_->Flag(dfScrollToPageTop));
  // With height to spare the width decides: 816 pixels at 58 % take 473 of the 500.
  EXPECT_EQ(Fit(zmWholePage, {500, 4000}), 58);
  EXPECT_EQ(Fit(zmTwoPages, {1000, 4000}), 59);
  EXPECT_TRUE(doc_->Flag(dfScrollToPageTop));
  // Three matches the two whole-page fits and the two-page fit. The percent and width modes do not
  // remeasure.
  EXPECT_EQ(standIns_.Shell.Window.Remeasures, 3);
  doc_->SetFlag(dfNoMeasure, true);
  Fit(zmWholePage, {1000, 800});
  EXPECT_EQ(standIns_.Shell.Window.Remeasures, 3);
}

TEST_F(FitZoomTest, ResultStaysWithinTenToFiveHundred) {
  EXPECT_EQ(Fit(zmPageWidth, {30, 800}), 10);
  // An empty or negative client area ends at the lower limit instead of giving a zero or negative
  // zoom.
  EXPECT_EQ(Fit(zmPageWidth, {0, 0}), 10);
  EXPECT_EQ(Fit(zmPageWidth, {100000, 800}), 500);
  EXPECT_EQ(Fit(zmWholePage, {100000, 100000}), 500);
  EXPECT_EQ(Fit(zmTwoPages, {-50, -50}), 10);
}

int32_t DoubleForDpi(int32_t v) {
  return v * 2;
}

TEST_F(FitZoomTest, DraftTextWidthLeavesTheScaledLeftArea) {
  doc_->ViewMode = vmDraft;
  standIns_.Shell.Window.DraftLeftArea = 12;
  // The hook outlives this test, so the previous one is kept and put back below. Otherwise later
  // fits would use doubled widths.
  const TScaleForDpi previous = SetScaleForDpiHook(&DoubleForDpi);
  // (1000 - (12 + 48) x 2) x 100 / 576 = 152.8
  EXPECT_EQ(Fit(zmTextWidth, {1000, 800}), 153);
  SetScaleForDpiHook(previous);
  doc_->Zoom = 90;
  EXPECT_EQ(Fit(zmPageWidth, {1000, 800}), 90);  // other draft modes keep the zoom
}

TEST_F(FitZoomTest, SetZoomFitsWithAWindowButNotForAPreviewRenderer) {
  standIns_.Shell.Window.Client = {1000, 800};
  doc_->ZoomMode = zmPageWidth;
  doc_->SetZoom(100);
  // While a fit mode is on, the fitted zoom replaces the requested 100.
  EXPECT_EQ(doc_->Zoom, 120);
  EXPECT_EQ(doc_->LayoutZoom, 120);
  EXPECT_EQ(doc_->ZoomedDpiX, 115);
  doc_->SetFlag(dfPreviewRender, true);
  // The mode is still page width, yet the flag makes the requested value stand.
  doc_->SetZoom(100);
  EXPECT_EQ(doc_->Zoom, 100);
  TDoc windowless(true);
  windowless.ZoomMode = zmPageWidth;
  windowless.SetZoom(80);
  EXPECT_EQ(windowless.Zoom, 80);
}

TEST_F(FitZoomTest, SetZoomArrangesOrRebuildsAndRepaints) {
  standIns_.Layout.Requests.clear();
  const int32_t repaints = standIns_.Shell.Window.Repaints;
  doc_->SetZoom(150);
  EXPECT_EQ(standIns_.Layout.Requests, (std::vector<std::string>{"arrange", "locate"}));
  EXPECT_EQ(standIns_.Shell.Window.Repaints, repaints + 1);
  EXPECT_FALSE(doc_->Flag(dfNoPaint));
  // Wrapped draft view with a changed zoom: lines and pages are rebuilt.
  standIns_.Layout.Requests.clear();
  // Written straight to the field, because SetViewMode would add a layout request of its own.
  doc_->ViewMode = vmDraftWrapped;
  doc_->SetFlag(dfDraftMetricsValid, true);
  doc_->SetFlag(dfNoZoomRepaint, true);
  doc_->SetZoom(120);
  EXPECT_EQ(standIns_.Layout.Requests, (std::vector<std::string>{"drop", "locate", "locate"}));
  // Line wrapping depends on the zoom, so the draft metrics may not outlive the change.
  EXPECT_FALSE(doc_->Flag(dfDraftMetricsValid));
  EXPECT_EQ(standIns_.Shell.Window.Repaints, repaints + 1);
  // Window updates suspended: only the values change.
  standIns_.Layout.Requests.clear();
  doc_->SetFlag(dfNoWindowUpdate, true);
  doc_->SetZoom(90);
  EXPECT_EQ(doc_->Zoom, 90);
  EXPECT_TRUE(standIns_.Layout.Requests.empty());
}

TEST_F(FitZoomTest, PrintPreviewRestoresTheView) {
  // The fake layout computes no extents. Without these the scroll position set below would be
  // clamped and there would be nothing to restore.
  doc_->DocumentWidth = 5000;
  doc_->DocumentHeight = 50000;
  doc_->ZoomMode = zmPercent;
  doc_->SetZoom(130);
  doc_->SetViewMode(vmDraft);
  doc_->ScrollTo({40, 700});
  ASSERT_EQ(doc_->ScrollY, 700);
  doc_->SetPrintPreview(true);
  EXPECT_EQ(doc_->PrintPreview, 1);
  EXPECT_EQ(doc_->Zoom, 60);  // the options' preview zoom
  EXPECT_EQ(doc_->ViewMode, vmPrintLayout);
  doc_->SetZoom(75);
  EXPECT_EQ(standIns_.Options.PreviewZoom, 75);  // kept for the next preview
  // Saving the view a second time would overwrite the 130 % draft view with the preview's own
  // state, and leaving the preview could not bring it back.
  doc_->SetPrintPreview(true);                   // unchanged: nothing
  doc_->SetPrintPreview(false);
  EXPECT_EQ(doc_->PrintPreview, 0);
  EXPECT_EQ(doc_->Zoom, 130);
  EXPECT_EQ(doc_->ZoomMode, zmPercent);
  EXPECT_EQ(doc_->ViewMode, vmDraft);
  EXPECT_EQ(doc_->ScrollX, 40);
  EXPECT_EQ(doc_->ScrollY, 700);
  // Flags pushed during the switches must all be popped again, or they would leak into later
  // operations.
  EXPECT_EQ(doc_->FlagStackDepth, 0);
  EXPECT_FALSE(doc_->Flag(dfNoPaint));
}

TEST_F(FitZoomTest, ViewModeChangeRebuildsAndSetsTheOption) {
  standIns_.Layout.Requests.clear();
  doc_->SetViewMode(vmPrintLayout);  // unchanged
  EXPECT_TRUE(standIns_.Layout.Requests.empty());
  doc_->SetViewMode(vmDraftWrapped);
  EXPECT_EQ(doc_->ViewMode, vmDraftWrapped);
  EXPECT_EQ(standIns_.Options.ViewModeOption, vmDraftWrapped);
  EXPECT_EQ(standIns_.Shell.Window.Adapts, 1);
  EXPECT_EQ(standIns_.Layout.Requests, std::vector<std::string>{"drop"});
  EXPECT_EQ(doc_->FlagStackDepth, 0);
}

TEST_F(FitZoomTest, TemporaryPageLayout) {
  doc_->DocumentWidth = 5000;
  doc_->DocumentHeight = 50000;
  doc_->SetViewMode(vmDraft);
  doc_->ScrollTo({10, 300});
  // Both flags are raised beforehand to show that the temporary layout lowers them.
  doc_->SetFlag(dfRulersFollow, true);
  doc_->SetFlag(dfPaginated, true);
  standIns_.Layout.Requests.clear();
  doc_->EndTemporaryPageLayout();  // not active: nothing
  EXPECT_TRUE(standIns_.Layout.Requests.empty());
  doc_->BeginTemporaryPageLayout();
  EXPECT_EQ(doc_->ViewMode, vmPrintLayout);
  EXPECT_EQ(doc_->FlagStackDepth, 6);
  for (int32_t n : {7, 13, 14, 16, 156}) EXPECT_TRUE(doc_->Flag(n)) << n;
  EXPECT_FALSE(doc_->Flag(dfRulersFollow));
  EXPECT_FALSE(doc_->Flag(dfPaginated));
  // Stands for scrolling done during the temporary layout. Ending it must return to 300.
  doc_->ScrollX = doc_->ScrollY = 0;
  doc_->EndTemporaryPageLayout();
  EXPECT_EQ(doc_->ViewMode, vmDraft);
  EXPECT_EQ(doc_->FlagStackDepth, 0);
  for (int32_t n : {7, 13, 14, 16, 156}) EXPECT_FALSE(doc_->Flag(n)) << n;
  EXPECT_TRUE(doc_->Flag(dfRulersFollow));
  EXPECT_EQ(doc_->ScrollY, 300);
  EXPECT_EQ(standIns_.Layout.Requests,
            (std::vector<std::string>{"drop", "drop", "paginate", "locate"}));
  // With a repagination pending in the post-actions the scroll is left alone.
  doc_->BeginTemporaryPageLayout();
  doc_->ScrollY = 5;
  doc_->PostActions.FirstPage = 0;
  doc_->EndTemporaryPageLayout();
  EXPECT_EQ(doc_->ScrollY, 5);
  // Leaving the scroll alone does not skip the popping of the saved flags.
  EXPECT_EQ(doc_->FlagStackDepth, 0);
}

TEST_F(FitZoomTest, ScrollPositionIsClamped) {
  doc_->DocumentWidth = 3000;
  doc_->DocumentHeight = 9000;
  standIns_.Shell.Window.Client = {1000, 800};
  struct Case {
    TPoint in;
    TPoint out;
  };
  // The largest position is the document size less the client size: 3000 - 1000 = 2000 and 9000 -
  // 800 = 8200.
  for (const Case& c : {Case{{-5, -5}, {0, 0}}, {{2500, 9000}, {2000, 8200}}, {{30, 40}, {30, 40}}})
    EXPECT_EQ(doc_->ClampScrollPosition(c.in), c.out);
  // A document smaller than the window scrolls to 0, never below.
  doc_->DocumentWidth = 500;
  EXPECT_EQ(doc_->ClampScrollPosition({50, 0}), (TPoint{0, 0}));
  doc_->SetFlag(dfNoScrollClamp, true);
  EXPECT_EQ(doc_->ClampScrollPosition({-50, 99999}), (TPoint{-50, 99999}));
}

TEST_F(FitZoomTest, ScrollToScrollsOrRepaints) {
  doc_->DocumentWidth = 3000;
  doc_->DocumentHeight = 9000;
  test::TNullDocWindow& w = standIns_.Shell.Window;
  const int32_t repaints = w.Repaints;
  doc_->ScrollTo({0, 100});
  doc_->ScrollTo({0, 100});  // unchanged
  doc_->ScrollTo({50, 100});
  // Moving along both axes at once repaints the window, whereas a move along one axis scrolls it.
  // The window is told the distance, not the new position.
  doc_->ScrollTo({60, 160});
  ASSERT_EQ(w.Scrolls.size(), 2u);
  EXPECT_EQ(w.Scrolls[0], (TPoint{0, 100}));
  EXPECT_EQ(w.Scrolls[1], (TPoint{50, 0}));
  EXPECT_EQ(w.Repaints, repaints + 1);
  // With painting suspended only the position changes.
  doc_->PushFlagOn(dfNoPaint);
  doc_->ScrollTo({0, 0});
  doc_->PopFlag();
  EXPECT_EQ(w.Scrolls.size(), 2u);
  EXPECT_EQ(doc_->ScrollY, 0);
}

TEST_F(FitZoomTest, AnchoredZoomKeepsThePointUnderTheWindowPosition) {
  // Large extents keep clamping away from the positions computed here.
  doc_->DocumentWidth = 10000;
  doc_->DocumentHeight = 90000;
  doc_->ScrollTo({100, 200});
  const TPoint anchor{50, 60};
  doc_->SetZoomAt(200, &anchor);
  // (100 + 50, 200 + 60) at 100 % is (150, 260); at 200 % it stays under (50, 60).
  EXPECT_EQ(doc_->ScrollX, 250);
  EXPECT_EQ(doc_->ScrollY, 460);
  // Flag 22 keeps the scroll position.
  doc_->SetFlag(dfKeepScroll, true);
  // Without the flag, halving the zoom around the same anchor would lead back to (100, 200).
  doc_->SetZoomAt(100, &anchor);
  EXPECT_EQ(doc_->ScrollX, 250);
  EXPECT_EQ(doc_->ScrollY, 460);
}

}  // namespace
}  // namespace qv
