// What the document window keeps going while a button is held: selection extension (by
// characters, words, adding with Ctrl, blocks at the anchor's table level), the auto-scroll
// timer on the virtual clock, hand panning, inverted feedback kept balanced, cancel mode and
// zooming at a point.
#include <gtest/gtest.h>

#include "DocKeysFixture.h"
#include "document/model/Lists.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class DocFormTrackingTest : public DocKeysTest {
 protected:
  // Runs the window's timers for the milliseconds in steps of 10; the scroll position after
  // each step.
  std::vector<int32_t> RunTimer(TDoc& doc, int32_t ms) {
    std::vector<int32_t> ys;
    for (int32_t t = 0; t < ms; t += 10) {
      backend_->Advance(10);
      app_->ProcessMessages();
      ys.push_back(doc.ScrollY);
    }
    return ys;
  }
  std::vector<uint32_t> Capture(TDocForm& form) {
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(form.Handle(), false, image));
    return image.Pixels;
  }
};

TEST_F(DocFormTrackingTest, HoldingThePointerBelowTheAreaScrollsFasterAfter200ms) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  doc.ScrollTo({0, 0});
  form.SetState(dfsMouseSelecting, true);
  const TRect view = form.ViewRect();
  // Inside the area less its margin: no timer.
  form.CheckAutoScroll(view.Left + 50, view.Bottom - 20, false);
  EXPECT_FALSE(form.HasState(dfsAutoScrollTimer));
  form.CheckAutoScroll(view.Left + 50, view.Bottom + 8, false);
  ASSERT_TRUE(form.HasState(dfsAutoScrollTimer));
  const std::vector<int32_t> ys = RunTimer(doc, 400);
  // Nothing for the first 200 ms, then steps that keep growing.
  for (size_t i = 0; i + 1 < 20; ++i) EXPECT_EQ(ys[i], 0) << i;
  ASSERT_GT(ys.back(), 0);
  std::vector<int32_t> steps;
  for (size_t i = 1; i < ys.size(); ++i)
    if (ys[i] != ys[i - 1]) steps.push_back(ys[i] - ys[i - 1]);
  // (The last step may stop at the document's end.)
  if (ys.back() == doc.ClampScrollPosition({0, 1 << 28}).Y) steps.pop_back();
  ASSERT_GE(steps.size(), 3u);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i], steps[i - 1]);
  // The pointer back inside stops the timer.
  form.CheckAutoScroll(view.Left + 50, view.Top + 50, false);
  EXPECT_FALSE(form.HasState(dfsAutoScrollTimer));
  const int32_t y = doc.ScrollY;
  RunTimer(doc, 50);
  EXPECT_EQ(doc.ScrollY, y);
}

TEST_F(DocFormTrackingTest, AutoScrollStepRoundsFiveNinths) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {9, 5}, {10, 6}, {-10, -6}, {100, 56}};
  for (const auto& [d, step] : cases) EXPECT_EQ(TDocForm::AutoScrollStep(d), step) << d;
}

TEST_F(DocFormTrackingTest, ARulerDragPastItsEndScrollsOnlyWithTheMarginNearThatEnd) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  doc.ScrollTo({0, 0});
  keysHost_.VerticalRulerDrag = true;
  const int32_t below = form.VerRuler->Top() + form.VerRuler->Height() + 10;
  keysHost_.EndMargin = 60;  // the bottom margin far from the ruler's end
  form.CheckAutoScroll(5, below, false);
  ASSERT_TRUE(form.HasState(dfsAutoScrollTimer));
  RunTimer(doc, 100);
  EXPECT_EQ(doc.ScrollY, 0);
  keysHost_.EndMargin = 12;
  RunTimer(doc, 100);
  EXPECT_GT(doc.ScrollY, 0);
  form.CancelMode();
  EXPECT_FALSE(form.HasState(dfsAutoScrollTimer));
}

TEST_F(DocFormTrackingTest, CtrlDragAddsASecondRangeAndWordsSnapWithTheOption) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma delta"});
  TDocForm& form = Shown(doc);
  doc.Anchor = {0, 0, 0, 0};
  form.ExtendSelectionTo({0, 3, 0, 0}, false);
  ASSERT_EQ(doc.Selection->Count(), 1);
  EXPECT_EQ(doc.Selection->Range(0).End.Offset, 3);
  EXPECT_EQ(doc.Caret.Offset, 3);
  doc.Anchor = {0, 11, 0, 0};
  form.ExtendSelectionTo({0, 14, 0, 0}, true);
  ASSERT_EQ(doc.Selection->Count(), 2);
  EXPECT_EQ(doc.Selection->Range(0).End.Offset, 3);
  EXPECT_EQ(doc.Selection->Range(1).Start.Offset, 11);
  EXPECT_EQ(doc.Selection->Range(1).End.Offset, 14);
  // Cancel mode ends the gesture: the next Ctrl+drag adds to the selection of its own time.
  win::SendMessageA(form.Handle(), win::WM_CANCELMODE, 0, 0);
  SetSelection(doc, 0, 17, 0, 22, 0);
  doc.Anchor = {0, 6, 0, 0};
  form.ExtendSelectionTo({0, 8, 0, 0}, true);
  ASSERT_EQ(doc.Selection->Count(), 2);
  EXPECT_EQ(doc.Selection->Range(0).Start.Offset, 6);
  EXPECT_EQ(doc.Selection->Range(1).Start.Offset, 17);
  // Whole words: both ends go to the far sides of their words.
  CollapseSelection(doc, 0);
  Options().Edit.SelWholeWords = true;
  doc.Anchor = {0, 7, 0, 0};
  form.ExtendSelectionTo({0, 13, 0, 0}, false);
  ASSERT_EQ(doc.Selection->Count(), 1);
  EXPECT_EQ(doc.Selection->Range(0).Start.Offset, 6);
  EXPECT_EQ(doc.Selection->Range(0).End.Offset, 16);
  EXPECT_EQ(doc.Anchor.Offset, 7);
}

// A double click on a list label takes the paragraphs of its list at its level; a simple
// list has one level, so all of them; a triple click takes every level.
TEST_F(DocFormTrackingTest, ParagraphSetsTakeTheLabelsLevelOrTheWholeSimpleList) {
  TDoc& doc = NewDoc();
  Build(doc, {"o1", "o2", "s1", "o3", "s2", "plain"});
  TDocForm& form = Shown(doc);
  TAutoList outline;
  outline.Simple = 0;
  TAutoList simple;
  const auto put = [&](int32_t par, const TAutoList& list, int32_t level) {
    doc.Par(par)->Format[paList] = static_cast<int32_t>(list.Handle());
    doc.Par(par)->EffectiveListLevel = level;
  };
  put(0, outline, 0);
  put(1, outline, 1);
  put(2, simple, 0);
  put(3, outline, 0);
  put(4, simple, 3);  // a stray level: a simple list shows only its first
  const auto selectedPars = [&] {
    std::vector<int32_t> pars;
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
      const TDocRange r = doc.Selection->Range(i);
      for (int32_t p = r.Start.Par; p <= r.End.Par; ++p)
        if (p < r.End.Par || r.End.Offset > 0) pars.push_back(p);
    }
    return pars;
  };
  form.SelectParagraphSet({0, 0, 0, 0}, 2, kNoHitParagraph);
  EXPECT_EQ(selectedPars(), (std::vector<int32_t>{0, 3}));
  CollapseSelection(doc, 0);
  form.SelectParagraphSet({2, 0, 0, 0}, 2, kNoHitParagraph);
  EXPECT_EQ(selectedPars(), (std::vector<int32_t>{2, 4}));
  CollapseSelection(doc, 0);
  form.SelectParagraphSet({1, 0, 0, 0}, 3, kNoHitParagraph);
  EXPECT_EQ(selectedPars(), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_TRUE(doc.Flag(dfParagraphPick));
  // A given paragraph toggles in the set.
  form.SelectParagraphSet({1, 0, 0, 0}, 1, 1);
  EXPECT_EQ(selectedPars(), (std::vector<int32_t>{0, 3}));
  for (int32_t p = 0; p < 5; ++p) doc.Par(p)->Format[paList] = 0;
}

TEST_F(DocFormTrackingTest, ABlockSelectionAcrossATableEdgeKeepsTheAnchorsLevel) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("above text");
    b.Row(0, {1200, 2400}, {{"cell text"}, {"more"}});
    b.Par("below text");
  });
  TDocForm& form = Shown(doc);
  const int32_t below = doc.ParCount() - 1;
  form.BlockAnchor = {{0, 1, 0, 0}, 4};
  form.ExtendBlockSelection({{below, 4, 0, 0}, 40});
  const TCompoundFragment& sel = *doc.Selection;
  ASSERT_GE(sel.Count(), 2);
  for (int32_t i = 0; i < sel.Count(); ++i) {
    EXPECT_EQ(doc.Par(sel.Range(i).Start.Par)->Format[paTableNesting], 0) << i;
    EXPECT_LT(sel.Range(i).Start.Offset, sel.Range(i).End.Offset);
  }
  EXPECT_EQ(sel.Range(0).Start.Par, 0);
  EXPECT_EQ(sel.Last().Start.Par, below);
  EXPECT_EQ(sel.ColumnBlock, 1);
  // The band is the x pair that line metrics read.
  int32_t x1 = 0;
  int32_t x2 = 0;
  form.BlockSelectionX(x1, x2);
  EXPECT_EQ(x1, 4);
  EXPECT_EQ(x2, 40);
}

TEST_F(DocFormTrackingTest, FeedbackDrawnAroundAScrollLeavesTheSurfaceBalanced) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  win::SetFocus(win::HWND());  // no caret in the pictures
  app_->ProcessMessages();
  doc.ScrollTo({0, 0});
  form.Repaint();
  app_->ProcessMessages();
  const std::vector<uint32_t> clean = Capture(form);
  // A caret drawn twice is erased twice.
  form.Mouse.DropPos = {2, 3, 0, 0};
  form.DrawDropCaret();
  form.DrawDropCaret();
  EXPECT_EQ(form.DropCaretDraws, 2);
  form.EndDragFeedback();
  EXPECT_EQ(form.DropCaretDraws, 0);
  EXPECT_FALSE(form.HasState(dfsDropCaretShown));
  EXPECT_EQ(Capture(form), clean);
  // Drop caret and resize frame stay on through an auto-scroll step and go with one erase.
  Options().Edit.DragDrop = true;
  form.SetState(dfsSelectionDrag, true);
  form.DrawDropCaret();
  form.TableResizeKind = 0;
  form.TableResizeFrame = {40, 40, 120, 90};
  form.ToggleResizeFrame();
  EXPECT_NE(Capture(form), clean);
  const TRect view = form.ViewRect();
  form.CheckAutoScroll(view.Left + 40, view.Bottom + 20, false);
  form.Perform(win::WM_TIMER, kAutoScrollTimer, 0);
  EXPECT_GT(doc.ScrollY, 0);
  EXPECT_EQ(form.DropCaretDraws, 1);
  EXPECT_TRUE(form.TableResizeFrameShown);
  // Painting the scrolled window takes the feedback away first; so does cancel mode.
  app_->ProcessMessages();
  form.CancelMode();
  app_->ProcessMessages();
  EXPECT_FALSE(form.TableResizeFrameShown);
  EXPECT_EQ(form.DropCaretDraws, 0);
  const std::vector<uint32_t> erased = Capture(form);
  form.Repaint();
  app_->ProcessMessages();
  EXPECT_EQ(erased, Capture(form));
}

TEST_F(DocFormTrackingTest, PanningFollowsThePointerWithinTheDocument) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  doc.ScrollTo({0, 40});
  form.BeginPan(100, 100);
  EXPECT_TRUE(form.HasState(dfsPanning));
  form.PanTo(100, 70);
  EXPECT_EQ(doc.ScrollY, 70);
  EXPECT_TRUE(backend_->Confined);
  // The pointer may go up to where the document's top would reach the start point.
  TPoint top{100, 140};
  win::ClientToScreen(form.Handle(), top);
  EXPECT_EQ(backend_->ConfineRect.Bottom, top.Y + 1);
  form.CancelMode();
  EXPECT_FALSE(form.HasState(dfsPanning));
  EXPECT_FALSE(backend_->Confined);
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{10040, 10060}));
}

TEST_F(DocFormTrackingTest, ZoomAtAPointStepsByTheModifiers) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = Shown(doc);
  const TRect view = form.ViewRect();
  form.ZoomAtPoint(view.Left + 30, view.Top + 20, true, win::MK_SHIFT);
  form.ZoomAtPoint(kNoHitParagraph, 0, false, win::MK_CONTROL);
  form.ZoomAtPoint(view.Left + 30, view.Top + 20, true, 0);
  ASSERT_EQ(cmd_.Params.size(), 3u);
  EXPECT_EQ(cmd_.Executed, (std::vector<int32_t>{206200, 206200, 206200}));
  const int32_t steps[] = {100, 10, 25};
  for (size_t i = 0; i < 3; ++i) {
    int32_t zoomIn = 0;
    int32_t step = 0;
    ASSERT_TRUE(cmd_.Params[i].ReadInt32(0, zoomIn));
    ASSERT_TRUE(cmd_.Params[i].ReadInt32(32, step));
    EXPECT_EQ(step, steps[i]);
    EXPECT_EQ(zoomIn, i == 1 ? 0 : 1);
  }
  int32_t x = 0;
  int32_t page = 0;
  ASSERT_TRUE(cmd_.Params[0].ReadInt32(4, x));
  ASSERT_TRUE(cmd_.Params[0].ReadInt32(12, page));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{10120, 10100, 10120}));
}

TEST_F(DocFormTrackingTest, APictureFrameFollowsItsHandleWithinTheLimits) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = Shown(doc);
  TDocObject picture;
  picture.Format.Width = 1440;  // 96 pixels at 100 %
  picture.Format.Height = 720;  // 48 pixels
  form.ResizeObject = &picture;
  form.ResizeStart = {20, 20, 116, 68};
  form.ResizeLimits = {10, 10, 200, 150};
  struct Case {
    uint8_t Handle;
    TPoint Pointer;
    bool Locked;
    TRect Frame;
    const char* Status;
  };
  const Case cases[] = {
      {ohRight, {164, 0}, false, {20, 20, 164, 68}, "Picture size: 150% on width, 100% on height"},
      {ohBottom, {0, 500}, false, {20, 20, 116, 150}, "Picture size: 100% on width, 271% on height"},
      {ohLeft, {150, 0}, false, {115, 20, 116, 68}, "Picture size: 1% on width, 100% on height"},
      // A locked corner: the side that moved less follows the other.
      {ohBottomRight, {212, 76}, true, {20, 20, 200, 110}, "Picture size: 188% on width, 188% on height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Handle));
    picture.Format.SetProperty(spidLockAspectRatio, c.Locked ? 1 : 0);
    form.ResizeHandle = c.Handle;
    form.ShowPictureResizeTip(c.Pointer.X, c.Pointer.Y);
    EXPECT_EQ(form.PictureFrame, c.Frame);
    EXPECT_TRUE(form.PictureFrameShown);
    EXPECT_EQ(keysHost_.Status.back(), c.Status);
  }
  form.EndDragFeedback();
  EXPECT_FALSE(form.PictureFrameShown);
  form.ResizeObject = nullptr;
}

TEST_F(DocFormTrackingTest, DragStatusTexts) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = Shown(doc);
  form.ShowDragStatus();
  form.SetState(dfsCopyDrag, true);
  form.ShowDragStatus();
  form.SetState(dfsCopyDrag, false);
  form.DragFromOutside = true;
  form.DragInserts = true;
  form.ShowDragStatus();
  EXPECT_EQ(keysHost_.Status, (std::vector<std::string>{"Move to where?   Hold the Ctrl key down to copy.",
                                                        "Copy to where?", "Insert to where?"}));
  EXPECT_EQ(sounds_.Played, (std::vector<int32_t>{10000}));  // once per drag
}

}  // namespace
}  // namespace qv::test
