// The document window: construction from its description, the layout of its controls, the
// placement of new MDI children, closing, and the scroll bars' pagination.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "TestSupport/MessageRecorder.h"
#include "document/editing/Operations.h"
#include "foundation/MessageBoxes.h"

namespace qv::test {
namespace {

using DocFormTest = DocWindowTest;

// Checks the result of construction: no text is built, and the window is neither sized nor shown
// here. The controls are asserted non-null first because the later checks dereference them.
TEST_F(DocFormTest, ConstructionWiresTheControlsFromTheDescription) {
  TDoc& doc = NewDoc();
  TDocForm& form = FormOf(doc);
  ASSERT_TRUE(form.Ruler && form.VerRuler && form.HorScrlBar95 && form.VerScrlBar95 && form.NavPanel);
  EXPECT_TRUE(form.IsReady());
  EXPECT_EQ(form.Ruler->Height(), kRulerThickness);
  EXPECT_EQ(form.VerRuler->Width(), kRulerThickness);
  EXPECT_TRUE(form.VerRuler->Vertical());
  EXPECT_EQ(form.VerScrlBar95->Kind(), sbVertical);
  EXPECT_EQ(form.HorScrlBar95->SmallChange(), 16);
  EXPECT_EQ(form.VerScrlBar95->SmallChange(), 16);
  EXPECT_EQ(doc.GoalX, kMixed);
  EXPECT_EQ(host_.MenusAsked, (std::vector<std::string>{"RULER", "VERRULER", "HSCRLBAR", "VSCRLBAR"}));
  // The buttons run their commands and are named after them.
  EXPECT_EQ(form.NavPrevBtn->Tag, kCmdBrowsePrevious);
  EXPECT_EQ(form.NavObjBtn->Tag, kCmdSelectBrowseObject);
  EXPECT_EQ(form.NavNextBtn->Tag, kCmdBrowseNext);
  EXPECT_EQ(form.NavNextBtn->Hint(), "command 4226");
  form.NavObjBtn->Click();
  EXPECT_EQ(commands_.Executed, std::vector<int32_t>{kCmdSelectBrowseObject});
  // The scroll bars' change events reach the window's handlers.
  EXPECT_TRUE(static_cast<bool>(form.HorScrlBar95->OnChange));
  EXPECT_TRUE(static_cast<bool>(form.VerScrlBar95->OnThumbTrack));
}

// The glyph rows of the navigation buttons at the standard side of 11 pixels: '#' the button
// text colour, '.' the grey background; the circle is only checked for its inset.
TEST_F(DocFormTest, NavigationGlyphsAreStackedTrianglesAndACircle) {
  // Draws the glyph and turns its pixels into text. Whatever is not the grey 0x808080 becomes '#',
  // so the patterns prove the shape and not the exact foreground colour.
  auto rows = [](int32_t command) {
    TBitmap glyph;
    DrawNavigationGlyph(glyph, command, 11);
    std::vector<std::string> out;
    for (int32_t y = 0; y < 11; ++y) {
      std::string row;
      for (int32_t x = 0; x < 11; ++x) row += glyph.Canvas().PixelAt(x, y) == 0x808080 ? '.' : '#';
      out.push_back(row);
    }
    return out;
  };
  const std::vector<std::string> up = rows(kCmdBrowsePrevious);
  // Two triangles with rows of 1, 3, 5 and 7 pixels, in rows 1 to 4 and 5 to 8, leave one blank
  // row above and two below.
  EXPECT_EQ(up, (std::vector<std::string>{"...........", ".....#.....", "....###....", "...#####...",
                                          "..#######..", ".....#.....", "....###....", "...#####...",
                                          "..#######..", "...........", "..........."}));
  const std::vector<std::string> down = rows(kCmdBrowseNext);
  EXPECT_EQ(down[1], "..#######..");
  EXPECT_EQ(down[4], ".....#.....");
  const std::vector<std::string> circle = rows(kCmdSelectBrowseObject);
  for (int32_t y : {0, 1, 9, 10}) EXPECT_EQ(circle[static_cast<size_t>(y)], "...........") << y;
  EXPECT_NE(circle[5].find('#'), std::string::npos);
}

// One case of the table below: a label, six inputs and the four controls that must show or hide.
// ScrollBars is a bit set, 1 for the horizontal bar and 2 for the vertical one. FsGui brings parts
// back in full screen: 4 the rulers, 8 the bars.
struct TLayoutCase {
  const char* Name;
  uint8_t ScrollBars;
  uint8_t ViewMode;
  uint8_t ZoomMode;
  bool FullScreen;
  uint8_t FsGui;
  bool Customising;
  bool Ruler, VerRuler, HorBar, VerBar;
};

// The page is 200 pixels wide at 100 %: a client of 150 is narrower, one of 600 wider.
TEST_F(DocFormTest, ControlsShowByTheViewFlagsModeAndFullScreen) {
  // At zmPercent the 200 pixel page overflows the 150 pixel client, so a missing horizontal bar
  // there has another cause than the width. The two fitted zooms drop that bar, draft drops the
  // vertical ruler, wrapped draft drops both rulers, and customising hides everything.
  const TLayoutCase cases[] = {
      {"all", 3, vmPrintLayout, zmPercent, false, 0, false, true, true, true, true},
      {"horizontal only", 1, vmPrintLayout, zmPercent, false, 0, false, true, true, true, false},
      {"fitted zoom", 3, vmPrintLayout, zmPageWidth, false, 0, false, true, true, false, true},
      {"whole page", 1, vmPrintLayout, zmWholePage, false, 0, false, true, true, false, false},
      {"draft", 3, vmDraft, zmPercent, false, 0, false, true, false, true, true},
      {"draft wrapped", 3, vmDraftWrapped, zmPercent, false, 0, false, false, false, true, true},
      {"full screen", 3, vmPrintLayout, zmPercent, true, 0, false, false, false, false, false},
      {"full screen with rulers", 3, vmPrintLayout, zmPercent, true, 4, false, true, true, false, false},
      {"full screen with bars", 3, vmPrintLayout, zmPercent, true, 8, false, false, false, true, true},
      {"customising", 3, vmPrintLayout, zmPercent, false, 0, true, false, false, false, false},
  };
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = FormOf(doc);
  // The options outlive the loop, so this copy is put back after the cases have changed FS_GUI.
  const TOptions saved = Options();
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    OptionsHolder().Data().NormalViewFlags.ScrollBars = c.ScrollBars;
    doc.ViewMode = c.ViewMode;
    doc.ZoomMode = c.ZoomMode;
    host_.FullScreenOn = c.FullScreen;
    Options().View.FS_GUI = c.FsGui;
    SetToolbarCustomizing(c.Customising);
    const TRect client{0, 0, 150, 300};
    const TRect view = form.LayoutControls(client);
    EXPECT_EQ(form.Ruler->Visible(), c.Ruler);
    EXPECT_EQ(form.VerRuler->Visible(), c.VerRuler);
    EXPECT_EQ(form.HorScrlBar95->Visible(), c.HorBar);
    EXPECT_EQ(form.VerScrlBar95->Visible(), c.VerBar);
    EXPECT_EQ(form.NavPanel->Visible(), c.VerBar);
    const int32_t sb = win::GetSystemMetrics(win::SM_CXVSCROLL);
    // Each visible control cuts off its own side. For "draft" that is left 0, top 24, right 150 -
    // sb and bottom 300 - sb.
    EXPECT_EQ(view, (TRect{c.VerRuler ? 24 : 0, c.Ruler ? 24 : 0, 150 - (c.VerBar ? sb : 0),
                           300 - (c.HorBar ? sb : 0)}));
  }
  Options() = saved;
  // The horizontal bar only when the content is wider than the view.
  doc.ViewMode = vmPrintLayout;
  doc.ZoomMode = zmPercent;
  host_.FullScreenOn = false;
  // The last case left customising on, which would hide the bar whatever the width, so it is
  // switched off before the width is tested.
  SetToolbarCustomizing(false);
  OptionsHolder().Data().NormalViewFlags.ScrollBars = 3;
  form.LayoutControls({0, 0, 600, 300});
  EXPECT_FALSE(form.HorScrlBar95->Visible());
}

TEST_F(DocFormTest, ControlBoundsAndTheViewRectangle) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = FormOf(doc);
  const int32_t sb = win::GetSystemMetrics(win::SM_CXVSCROLL);
  const int32_t sh = win::GetSystemMetrics(win::SM_CYHSCROLL);
  const TRect view = form.LayoutControls({0, 0, 150, 300});
  auto bounds = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  EXPECT_EQ(bounds(form.HorScrlBar95), (TRect{0, 300 - sh, 150 - sb, 300}));
  // The panel is 3 * sb + sh high: three square buttons and the corner beside the horizontal bar.
  // With both metrics at 17 it runs from 232 to 300, and the vertical bar ends at 232.
  EXPECT_EQ(bounds(form.NavPanel), (TRect{150 - sb, 300 - sh - 3 * sb, 150, 300}));
  EXPECT_EQ(bounds(form.NavObjBtn), (TRect{0, sb, sb, 2 * sb}));
  EXPECT_EQ(bounds(form.VerScrlBar95), (TRect{150 - sb, 0, 150, 300 - sh - 3 * sb}));
  EXPECT_EQ(bounds(form.Ruler), (TRect{0, 0, 150 - sb, 24}));
  EXPECT_EQ(bounds(form.VerRuler), (TRect{0, 24, 24, 300 - sh}));
  EXPECT_EQ(view, (TRect{24, 24, 150 - sb, 300 - sh}));
  EXPECT_EQ(form.VerScrlBar95->PageSize(), view.Height());
  EXPECT_EQ(form.HorScrlBar95->PageSize(), view.Width());
  // A client smaller than the controls: an empty view, never an inverted one.
  const TRect tiny = form.LayoutControls({0, 0, 20, 10});
  // A width of 20 cannot hold the 24 pixel ruler and a scroll bar, so plain subtraction would put
  // Right below Left.
  EXPECT_GE(tiny.Right, tiny.Left);
  EXPECT_GE(tiny.Bottom, tiny.Top);
  // Window and document points.
  form.SetViewRect({24, 24, 100, 100});
  doc.ScrollX = 7;
  doc.ScrollY = 40;
  // Minus the view's origin, plus the scroll: 30 - 24 + 7 = 13 and 30 - 24 + 40 = 46. The next
  // line checks the way back.
  EXPECT_EQ(form.ViewToDocPoint({30, 30}), (TPoint{13, 46}));
  EXPECT_EQ(form.DocToViewPoint({13, 46}), (TPoint{30, 30}));
}

TEST_F(DocFormTest, PreviewSurfaceCountsNoControls) {
  // Set before NewDoc, because the window is created there and must find the preview state already
  // on.
  shell_.Preview = true;
  TDoc& doc = NewDoc();
  TDocForm& form = FormOf(doc);
  EXPECT_TRUE(form.HasState(dfsPreviewSurface));
  // Nothing is taken off for rulers or bars, so the whole client is the view.
  EXPECT_EQ(form.CalcViewRect({0, 0, 300, 200}), (TRect{0, 0, 300, 200}));
  EXPECT_EQ(form.FormStyle(), fsNormal);
}

TEST_F(DocFormTest, NewWindowsStepRightAndDownAndRestart) {
  Frame(900, 700);
  const int32_t step = win::GetSystemMetrics(win::SM_CYFRAME) + win::GetSystemMetrics(win::SM_CYSIZE);
  host_.Area = {500, 400};
  auto normal = [](TDoc& doc) {
    win::WINDOWPLACEMENT placement;
    win::GetWindowPlacement(FormOf(doc).Handle(), &placement);
    return placement.rcNormalPosition;
  };
  TDoc& first = NewDoc();
  EXPECT_EQ(FormOf(first).FormStyle(), fsMDIChild);
  EXPECT_EQ(normal(first), (TRect{6, 6, 500 - 12, 400 - 12}));
  TDoc& second = NewDoc();
  // A step moves the left and top edges; right and bottom stay at 488 and 388, so the second
  // window is smaller.
  EXPECT_EQ(normal(second), (TRect{step + 6, step + 6, 488, 388}));
  EXPECT_EQ(host_.NextWindowPosition(), (TPoint{step, step}));
  // Near the area's end the sequence restarts.
  host_.SetNextWindowPosition({500 - 200 - step, 0});
  // One more step would make the offset 300, leaving just 200 of the 500 pixels, so the offset
  // returns to 0.
  TDoc& third = NewDoc();
  EXPECT_EQ(normal(third).Left, 6);
  // With one child left, the next window starts at 6,6 again.
  host_.SetNextWindowPosition({3 * step, 3 * step});
  // The offset set above is not 0, so a start at 6,6 must come from the closed windows. The
  // messages are processed before the next window is made, to let the closing finish.
  docs_[2].reset();
  docs_[1].reset();
  docs_[0].reset();
  docs_.clear();
  app_->ProcessMessages();
  TDoc& again = NewDoc();
  EXPECT_EQ(normal(again).Left, 6);
  EXPECT_EQ(normal(again).Top, 6);
  // The drop target goes with the window handle.
  EXPECT_EQ(FormOf(again).DropTarget()->Registered(), FormOf(again).Handle());
}

// Closing: what asks, and what each answer does.
TEST_F(DocFormTest, CloseQueryAsksOnlyForRealChanges) {
  TMessageRecorder recorder;
  TDoc& doc = NewDoc();
  doc.FileName = "/docs/Letter.rtf";
  TDocForm& form = FormOf(doc);
  bool canClose = false;
  // Unmodified: nothing asked.
  form.FormCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(recorder.Calls.empty());
  // Only a lock/unlock since the last save: nothing asked.
  doc.Modified = 1;
  doc.UndoHistory.Add(new TOperation(doc, 65));
  // The current index 0 against the saved -1 leaves this one operation as the sole difference from
  // the saved state.
  doc.UndoIndex = 0;
  doc.SavedUndoIndex = -1;
  form.FormCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_TRUE(recorder.Calls.empty());
  // A real change: Cancel keeps the window, Yes saves (a failed save keeps it), No closes.
  static_cast<TOperation*>(doc.UndoHistory.Get(0))->CaptionIndex = 15;
  // One answer for each of the next four calls, used in order.
  recorder.Answer(mrCancel).Answer(mrYes).Answer(mrYes).Answer(mrNo);
  form.FormCloseQuery(&form, canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Text, "Document \"Letter.rtf\" has been modified. Save changes?");
  EXPECT_EQ(recorder.Calls[0].Number, kSaveChangesMessage);
  host_.SaveSucceeds = false;
  form.FormCloseQuery(&form, canClose);
  EXPECT_FALSE(canClose);
  host_.SaveSucceeds = true;
  form.FormCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  // Both Yes answers count, including the save that failed; Cancel added none.
  EXPECT_EQ(host_.Saves, 2);
  form.FormCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  // While toolbars are customised the window cannot close.
  SetToolbarCustomizing(true);
  // canClose is still true from the call before, so the handler itself must refuse.
  form.FormCloseQuery(&form, canClose);
  EXPECT_FALSE(canClose);
  SetToolbarCustomizing(false);
  // Closing hands the document to the dispatcher and frees nothing itself.
  TCloseAction action = caFree;
  // The action goes in as caFree, so caNone shows that the handler overrode it. The host must
  // receive the document exactly once.
  form.FormClose(&form, action);
  EXPECT_EQ(action, caNone);
  EXPECT_EQ(host_.Closed, std::vector<TDoc*>{&doc});
}

TEST_F(DocFormTest, ThumbPastNinetyPercentPaginatesAQuarterMore) {
  TDoc& doc = NewDoc();
  std::vector<std::string> texts(200, "line of text");
  Build(doc, texts, false);
  TDocForm& form = FormOf(doc);
  SizeClient(form, 400, 300);
  // Laying out pages 0 to 7 gives at least 8 and leaves text still to paginate, which the two
  // assertions below confirm.
  Paginate(doc, 0, 7);
  const int32_t before = LaidOutPages(doc);
  ASSERT_GE(before, 8);
  ASSERT_FALSE(PaginationFinished(doc));
  form.VerScrlBar95->SetPosition(form.VerScrlBar95->Max());
  // The quarter is a whole-number division: 8 pages become 10, and the second move makes 12 of
  // those.
  EXPECT_EQ(LaidOutPages(doc), before + before / 4);
  const int32_t after = LaidOutPages(doc);
  form.VerScrlBar95->SetPosition(form.VerScrlBar95->Max());
  EXPECT_EQ(LaidOutPages(doc), after + after / 4);
  // A position of its own making is ignored.
  form.SetState(dfsWindowScrolling, true);
  const int32_t y = doc.ScrollY;
  form.VerScrlBar95->SetPosition(0);
  EXPECT_EQ(doc.ScrollY, y);
}

TEST_F(DocFormTest, DraftWrappedReWrapsOnEveryWidthChange) {
  TDoc& doc = NewDoc();
  // One word without spaces, so the line breaks must fall inside it and depend on the width alone.
  Build(doc, {std::string(60, 'w')});
  TDocForm& form = FormOf(doc);
  doc.SetViewMode(vmDraftWrapped);
  SizeClient(form, 500, 300);
  PaginateAll(doc);
  const int32_t wide = doc.Par(0)->LineCount();
  SizeClient(form, 200, 300);
  // Lays the paragraph out at the new width before its lines are counted.
  PaginateAll(doc);
  EXPECT_GT(doc.Par(0)->LineCount(), wide);
  EXPECT_FALSE(form.Ruler->Visible());
  EXPECT_FALSE(form.VerRuler->Visible());
  // The size never goes below 100 x 100.
  SizeClient(form, 40, 30);
  // The request is for a 40 x 30 client, while the limit is checked on the window's own size.
  EXPECT_EQ(form.Width(), kMinDocWindowWidth);
  EXPECT_EQ(form.Height(), kMinDocWindowHeight);
}

}  // namespace
}  // namespace qv::test
