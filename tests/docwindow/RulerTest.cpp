// The rulers: the scale per unit and zoom, what a refresh repaints, the hit test and tips,
// the cell edges of a table row, editing by mouse within its limits, and pictures of both
// rulers.
#include <gtest/gtest.h>

#include "DocKeysFixture.h"
#include "TestSupport/PaintImages.h"
#include "document/model/TabManager.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/KeyState.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "generated/CommandIds.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Drives the rulers through messages sent straight to them and reads the result from the paragraph
// or section formats, from the ruler's state or from a window picture. Tests that change a format
// directly, outside a command, call Refresh before they rely on the rulers again.
class RulerTest : public DocKeysTest {
 protected:
  // The unit and the tab kind live outside the ruler objects, so they are set for each test: one
  // test leaves the unit at centimetres, and the expected texts and snapped values elsewhere count
  // on inches.
  RulerTest() {
    Options().General.Measurements = muInches;
    SetRulerTabKind(tkLeft);
  }
  ~RulerTest() override { SetRulerTabKind(tkLeft); }

  // A page 4 inches wide and 3 high, margins of half an inch, shown in a window.
  TDoc& RulerDoc(const std::function<void(TDocBuilder&)>& make, int32_t width = 5760) {
    TDoc& doc = NewDoc();
    BuildWith(doc, make, false);
    TPageSetup& s = doc.SectionAt(0)->PageSetup;
    s.PageWidth = width;
    s.PageHeight = 4320;
    s.MarginLeft = s.MarginRight = s.MarginTop = s.MarginBottom = 720;
    // The text width is stored beside the margins and has to agree with them: 5760 less two
    // margins of 720 leaves 4320 twips, or 3 inches.
    s.TextWidth = width - 1440;
    // The setup was written directly into the section, so its pixel metrics and the page maxima
    // are brought up to date before pagination and arrangement, which come before the window is
    // shown and the rulers read the result.
    doc.UpdateSectionPixelMetrics();
    doc.UpdatePageMaxima();
    PaginateAll(doc);
    ArrangePages(doc);
    Shown(doc, 460, 360);
    Refresh(doc);
    return doc;
  }
  // Indented paragraphs, so that the markers stand clear of the margin edges.
  TDoc& PlainDoc(int32_t width = 5760) {
    return RulerDoc([](TDocBuilder& b) {
      b.Par().Text("one").Indents(720, 0).Para(paRightIndent, 720).End();
      b.Par().Text("two").Indents(720, 0).Para(paRightIndent, 720).End();
    }, width);
  }
  // A refresh that finds the same state paints nothing, so both stored states are cleared first to
  // force a full repaint. Processing the messages afterwards lets pending paints finish before a
  // test counts or captures.
  void Refresh(TDoc& doc) {
    TDocForm& form = FormOf(doc);
    form.Ruler->ClearState();
    form.VerRuler->ClearState();
    form.RefreshRulers();
    app_->ProcessMessages();
  }
  TRuler& Hor(TDoc& doc) { return *FormOf(doc).Ruler; }
  TRuler& Ver(TDoc& doc) { return *FormOf(doc).VerRuler; }
  // Press, moves and release on the ruler (ruler pixels).
  void Drag(TRuler& r, TPoint from, std::vector<TPoint> path) {
    // An empty path makes this a plain click, released where it was pressed. The points may lie
    // outside the ruler, even at negative coordinates, which is how the tests reach the limits of
    // a drag.
    r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam(from));
    for (TPoint p : path) r.Perform(win::WM_MOUSEMOVE, win::MK_LBUTTON, PointToLParam(p));
    const TPoint last = path.empty() ? from : path.back();
    r.Perform(win::WM_LBUTTONUP, 0, PointToLParam(last));
    app_->ProcessMessages();
  }
  static int32_t Px(TDoc& doc, int32_t twips) { return doc.TwipsToPixelsX(twips); }
  // The x of a marker or tab: the first point whose hit test names it.
  static int32_t FindPart(TRuler& r, int32_t part, int32_t y) {
    // Scans one pixel row from the left, so the result is the part's left edge and not its middle;
    // -1 means that no pixel of that row belongs to the part.
    for (int32_t x = 0; x < r.Width(); ++x)
      if (r.HitTestPart({x, y}).Part == part) return x;
    return -1;
  }
  // Paints the form and then both rulers again directly, so that the capture shows their present
  // state, and compares the picture of the whole form window with the golden one.
  std::string Render(TDocForm& form, const char* golden) {
    form.Repaint();
    app_->ProcessMessages();
    form.Ruler->PaintRuler();
    form.VerRuler->PaintRuler();
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(form.Handle(), false, image));
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height), golden);
    return golden;
  }
};

TEST(RulerScaleTest, MajorStepDoublesAndSubdivisionsFall) {
  // Step is in hundredths of the unit and Dpi carries the zoom, 48 being 50 %. For points at 96, a
  // step of 3600 is 36 points or 48 pixels, and 6 subdivisions put the ticks 8 pixels apart.
  struct TCase {
    int32_t Unit, Dpi, Step, Subdivisions;
  } cases[] = {
      {muInches, 96, 100, 8},     // 100 %: every inch, 8 ticks
      {muInches, 10, 200, 1},     // 10 %: every second inch, no minor ticks
      {muInches, 48, 100, 8},     // 50 %: an eighth is still 6 pixels
      {muInches, 40, 100, 4},     // an eighth under 6 pixels: quarters
      {muCentimetres, 96, 100, 4},
      {muCentimetres, 9, 800, 1},
      {muPoints, 96, 3600, 6},
      {muPicas, 96, 600, 6},
      {muMillimetres, 96, 2000, 10},
      {muMillimetres, 20, 4000, 2},
  };
  for (const TCase& c : cases) {
    const TRulerScale s = ComputeRulerScale(c.Unit, c.Dpi);
    EXPECT_EQ(s.MajorStep, c.Step) << c.Unit << " at " << c.Dpi;
    EXPECT_EQ(s.Subdivisions, c.Subdivisions) << c.Unit << " at " << c.Dpi;
  }
  EXPECT_EQ(RulerSpacingStep(muInches), 90);  // 1/16 inch
}

// The paint count is the measure: two refreshes without a change leave it alone, and one changed
// indent raises it by exactly one.
TEST_F(RulerTest, AnUnchangedRefreshPaintsNothing) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  const int32_t painted = r.PaintCount();
  FormOf(doc).RefreshRulers();
  FormOf(doc).RefreshRulers();
  EXPECT_EQ(r.PaintCount(), painted);
  doc.Par(0)->Format[paLeftIndent] = 360;
  FormOf(doc).RefreshRulers();
  // No messages are processed in between, so the repaint has to happen within RefreshRulers
  // itself.
  EXPECT_EQ(r.PaintCount(), painted + 1);
  EXPECT_EQ(r.State().Indents.Left, 360);
}

// Takes its points from the ruler's own geometry, so the test holds the hit test and the geometry
// to each other. The margin edges are probed at the pixel just outside the band on either side.
TEST_F(RulerTest, HitTestFindsTheHorizontalParts) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  const int32_t mid = (g.Band.Top + g.Band.Bottom) / 2;
  EXPECT_EQ(r.HitTestPart({2, 2}).Part, rpTabSelector);
  EXPECT_EQ(r.HitTestPart({g.Page.Left + 2, mid}).Part, rpLeftMarginArea);
  EXPECT_EQ(r.HitTestPart({g.Band.Left - 1, mid}).Part, rpLeftMarginEdge);
  EXPECT_EQ(r.HitTestPart({g.Band.Right, mid}).Part, rpRightMarginEdge);
  EXPECT_EQ(r.HitTestPart({g.Page.Right - 2, mid}).Part, rpRightMarginArea);
  EXPECT_EQ(r.HitTestPart({(g.Band.Left + g.Band.Right) / 2, mid}).Part, rpBand);
  // At the same x, the bottom pixel row lies below the band and yields a different part than the
  // band's middle.
  EXPECT_EQ(r.HitTestPart({(g.Band.Left + g.Band.Right) / 2, r.Height() - 1}).Part, rpBandColumn);
  // With a first-line indent of 0 the three left markers share one x, 48 pixels into the band, so
  // the height alone tells them apart: 3 from the top, then 9 and 2 from the bottom.
  const int32_t indent = Px(doc, 720);
  EXPECT_EQ(r.HitTestPart({g.Band.Left + indent, 3}).Part, rpFirstLineMarker);
  EXPECT_EQ(r.HitTestPart({g.Band.Left + indent, r.Height() - 9}).Part, rpHangingMarker);
  EXPECT_EQ(r.HitTestPart({g.Band.Left + indent, r.Height() - 2}).Part, rpLeftBox);
  // The right indent is measured inwards from the band's right end.
  EXPECT_EQ(r.HitTestPart({g.Band.Right - indent, r.Height() - 8}).Part, rpRightMarker);
  EXPECT_EQ(r.TipText(rpLeftMarginArea, -1), "Page left margin (0.5\")");
  EXPECT_EQ(r.TipText(rpTabSelector, -1), "Tab selector switch");
  // The vertical ruler: margins and their edges.
  TRuler& v = Ver(doc);
  const TRulerGeometry vg = v.Geometry();
  EXPECT_EQ(v.HitTestPart({12, vg.Page.Top + 2}).Part, rpTopMarginArea);
  EXPECT_EQ(v.HitTestPart({12, vg.Band.Top - 1}).Part, rpTopMarginEdge);
  EXPECT_EQ(v.HitTestPart({12, vg.Band.Bottom}).Part, rpBottomMarginEdge);
  EXPECT_EQ(v.TipText(rpTopMarginArea, -1), "Top margin (0.5\")");
}

// Both margin rectangles have no width here, and the scan over the full ruler width shows that
// neither the areas nor the grab zones of their edges remain.
TEST_F(RulerTest, DraftViewShowsNoMarginAreasOrEdges) {
  TDoc& doc = PlainDoc();
  doc.SetViewMode(vmDraft);
  app_->ProcessMessages();
  Refresh(doc);
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  EXPECT_EQ(g.LeftMargin.Width(), 0);
  EXPECT_EQ(g.RightMargin.Width(), 0);
  for (int32_t x = 0; x < r.Width(); ++x) {
    const int32_t part = r.HitTestPart({x, 10}).Part;
    EXPECT_TRUE(part != rpLeftMarginArea && part != rpLeftMarginEdge && part != rpRightMarginEdge &&
                part != rpRightMarginArea) << x;
  }
}

// The indents 360 and 720 differ, so the state holds kMixed while the tip falls back on the first
// selected paragraph: 360 twips are 0.25 inch. The right indents agree at 0, so that tip gets no
// addition.
TEST_F(RulerTest, DifferingSelectedIndentsAreNamedInTheTip) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) {
    b.Par().Text("a").Indents(360, 0).End();
    b.Par().Text("b").Indents(720, 0).End();
  });
  SetSelection(doc, 0, 0, 1, 1, 0);
  Refresh(doc);
  TRuler& r = Hor(doc);
  EXPECT_EQ(r.State().Indents.Left, kMixed);
  EXPECT_EQ(r.State().FirstIndents.Left, 360);
  EXPECT_EQ(r.TipText(rpLeftBox, -1),
            "Left indent (0.25\") (selected paragraphs have not the same value of left indent each)");
  EXPECT_EQ(r.TipText(rpRightMarker, -1), "Right indent (0\")");
}

TEST_F(RulerTest, ARowEndShowsCellEdgesButNoMarkersAndADoubleClickOpensTheTable) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) {
    b.Row(0, {1440, 2880, 4320});
    b.Par("after");
  });
  // The three cells hold paragraphs 0 to 2, and the row's end mark is the paragraph after them.
  const int32_t rowEnd = 3;
  doc.Caret = DocPosAt(rowEnd, 0);
  doc.Caret.Page = 0;
  SetSelection(doc, rowEnd, 0, rowEnd, 0, 0);
  Refresh(doc);
  TRuler& r = Hor(doc);
  ASSERT_TRUE(r.State().NoParagraphMarks);
  // Three cells have four edges, the outer two included.
  EXPECT_EQ(r.CellEdgeCount(), 4);
  // Tries each pixel of the ruler for the five paragraph parts, since a marker left active at any
  // height could still be grabbed at a row end.
  for (int32_t part : {rpFirstLineMarker, rpHangingMarker, rpLeftBox, rpRightMarker, rpTabStop})
    for (int32_t y = 0; y < r.Height(); ++y) EXPECT_EQ(FindPart(r, part, y), -1) << part;
  // The band offers no new tab.
  const TRulerGeometry g = r.Geometry();
  // An unchanged undo position shows that the click on the band recorded no edit; the point is 10
  // pixels right of the edge so that it does not grab the edge instead.
  const int32_t before = doc.UndoIndex;
  const TRect edge = r.CellEdgeRect(1);
  r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam({edge.Right + 10, (g.Band.Top + g.Band.Bottom) / 2}));
  r.Perform(win::WM_LBUTTONUP, 0, PointToLParam({edge.Right + 10, (g.Band.Top + g.Band.Bottom) / 2}));
  EXPECT_EQ(doc.UndoIndex, before);
  // The same edge that a single press would grab opens the table's properties on a double click;
  // the executed command is read from the recorder.
  r.Perform(win::WM_LBUTTONDBLCLK, win::MK_LBUTTON, PointToLParam({edge.Left, edge.Top + 1}));
  ASSERT_FALSE(cmd_.Executed.empty());
  EXPECT_EQ(cmd_.Executed.back(), cmd::TableProperties);
}

// The second move goes far past the ruler's right end, so the result is the limit and not the
// pointer's position.
TEST_F(RulerTest, TheLeftMarginStopsAtTheNarrowestText) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  Drag(r, {g.Band.Left - 1, 10}, {{g.Band.Left + 100, 10}, {r.Width() + 200, 10}});
  const TPageSetup& s = doc.SectionAt(0)->PageSetup;
  // The page less the right margin less a minimum text width of 180 twips: 5760 - 720 - 180 =
  // 4860.
  EXPECT_EQ(s.MarginLeft, 5760 - 720 - 180);
  EXPECT_EQ(s.MarginRight, 720);
  EXPECT_FALSE(r.Dragging());
}

// The same drag at the band's left edge has to write MarginLeft on the first page and MarginRight
// on the second, where the two sides are swapped.
TEST_F(RulerTest, MirrorMarginsOnTheSecondPageChangeTheOutsideMargin) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) {
    b.Par().Text("one").Indents(720, 0).End();
    b.Par().Text("two").PageBreak().Text("x").Indents(720, 0).End();
  });
  doc.SectionAt(0)->PageSetup.MirrorMargins = 1;
  // Differs from the left margin of 720, so that the swap also moves the band's edge.
  doc.SectionAt(0)->PageSetup.MarginRight = 1080;
  for (int32_t page : {0, 1}) {
    doc.Caret = DocPosAt(0, 0);
    doc.Caret.Page = page;
    Refresh(doc);
    TRuler& r = Hor(doc);
    EXPECT_EQ(r.State().MarginsSwapped, page == 1);
    const TRulerGeometry g = r.Geometry();
    // A copy, not a reference, taken anew in each pass because the first pass has already changed
    // the left margin.
    const TPageSetup before = doc.SectionAt(0)->PageSetup;
    // Pressed one pixel outside the band and released at the same offset, so the edge travels
    // exactly 360 twips, or 24 pixels.
    Drag(r, {g.Band.Left - 1, 10}, {{g.Band.Left + Px(doc, 360) - 1, 10}});
    const TPageSetup& s = doc.SectionAt(0)->PageSetup;
    if (page == 0) {
      EXPECT_NE(s.MarginLeft, before.MarginLeft);
      EXPECT_EQ(s.MarginRight, before.MarginRight);
    } else {
      EXPECT_EQ(s.MarginLeft, before.MarginLeft);
      EXPECT_NE(s.MarginRight, before.MarginRight);
    }
  }
}

TEST_F(RulerTest, IndentMarkersKeepTheirLimitsAndPartners) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par().Text("a").Indents(720, 360).End(); });
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  // The first-line marker stands at the sum of both indents: 720 + 360 = 1080 twips from the text
  // edge.
  const int32_t first = g.Band.Left + Px(doc, 1080);
  // The first line stops at the page's left edge.
  Drag(r, {first, 3}, {{first - 40, 3}, {-300, 3}});
  // The page's edge lies one margin, 720 twips, left of the text, and the limit applies to the sum
  // of the indents, not to the first-line indent alone.
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent] + doc.Par(0)->Format[paFirstIndent], -720);
  // The hanging marker leaves the first line where it is; the box moves both.
  doc.Par(0)->Format[paFirstIndent] = 360;
  // The indent was just set directly, so the markers must be placed again before the next press
  // can find them.
  Refresh(doc);
  const int32_t left = g.Band.Left + Px(doc, 720);
  Drag(r, {left, r.Height() - 9}, {{left + Px(doc, 720), r.Height() - 9}});
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent], 1440);
  // The left indent grew from 720 to 1440 while the first line stayed at 1080, so the first-line
  // indent, being relative, has turned into -360.
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent] + doc.Par(0)->Format[paFirstIndent], 1080);
  const int32_t box = g.Band.Left + Px(doc, 1440);
  // The box changes the left indent alone; because the first-line indent is relative to it,
  // keeping -360 takes the first line along from 1080 to 360.
  Drag(r, {box, r.Height() - 2}, {{box - Px(doc, 720), r.Height() - 2}});
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent], 720);
  EXPECT_EQ(doc.Par(0)->Format[paFirstIndent], -360);
}

// A press and release without a move must end the drag and leave both indents as they were, with
// no rounding to the grid.
TEST_F(RulerTest, AClickOnAMarkerRunsOneUnchangedParagraphEdit) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par().Text("a").Indents(720, 0).End(); });
  TRuler& r = Hor(doc);
  const int32_t x = r.Geometry().Band.Left + Px(doc, 720);
  Drag(r, {x, r.Height() - 2}, {});
  EXPECT_FALSE(r.Dragging());
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent], 720);
  EXPECT_EQ(doc.Par(0)->Format[paFirstIndent], 0);
}

TEST_F(RulerTest, TabsAreAddedMovedAndDraggedOff) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  const int32_t mid = (g.Band.Top + g.Band.Bottom) / 2;
  // A click on the band adds a tab at the snapped position.
  r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam({g.Band.Left + Px(doc, 1440), mid}));
  r.Perform(win::WM_LBUTTONUP, 0, PointToLParam({g.Band.Left + Px(doc, 1440), mid}));
  // The paragraph holds a key into the tab manager and not the stops themselves, so the table is
  // looked up again after each edit.
  const TTabTable* table = TabManager().Table(doc.Par(0)->Format[paTabs]);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->Count(), 1);
  EXPECT_EQ(TabStopPosition((*table)[0]), 1440);
  // Dragged below the ruler and back it stays, moved.
  const int32_t x = g.Band.Left + Px(doc, 1440);
  const int32_t y = g.Band.Bottom - 2;
  // Leaving the ruler in mid-drag must not remove the stop for good, because the release point
  // decides: 1440 plus 720 twips gives 2160, and the count of one shows it was moved and not
  // copied.
  Drag(r, {x, y}, {{x, r.Height() + 40}, {x + Px(doc, 720), y}});
  table = TabManager().Table(doc.Par(0)->Format[paTabs]);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->Count(), 1);
  EXPECT_EQ(TabStopPosition((*table)[0]), 2160);
  // Released below the ruler it goes.
  const int32_t x2 = g.Band.Left + Px(doc, 2160);
  Drag(r, {x2, y}, {{x2, r.Height() + 40}});
  // Removing the last stop leaves the paragraph without a table, which is the key -1.
  EXPECT_EQ(doc.Par(0)->Format[paTabs], -1);
}

TEST_F(RulerTest, AFullTabTableKeepsFiftyStops) {
  std::vector<TTabStop> stops;
  // The stops fill 60 to 3000 twips, 4 pixels apart; the wide page leaves room beyond them for a
  // click at 5000 and for the move to come.
  for (int32_t i = 1; i <= kMaxTabStops; ++i) stops.push_back({i * 60, tkLeft, 0});
  TDoc& doc = RulerDoc([&](TDocBuilder& b) { b.Par().Text("a").Stops(stops).End(); }, 12240);
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  // Adding refuses with the warning.
  messages_.AnswerAlways(mrOk);
  const int32_t far = g.Band.Left + Px(doc, 5000);
  r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam({far, (g.Band.Top + g.Band.Bottom) / 2}));
  r.Perform(win::WM_LBUTTONUP, 0, PointToLParam({far, (g.Band.Top + g.Band.Bottom) / 2}));
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Text, "The Number of Tab Positions in a Tab Table cannot exceed 50.");
  // Moving the last one keeps 50.
  const int32_t last = g.Band.Left + Px(doc, 3000);
  // A move must not run into the limit that refuses an added stop, although the table is full
  // while the stop is being dragged.
  Drag(r, {last, g.Band.Bottom - 2}, {{last + Px(doc, 1440), g.Band.Bottom - 2}});
  const TTabTable* table = TabManager().Table(doc.Par(0)->Format[paTabs]);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->Count(), kMaxTabStops);
  EXPECT_GT(TabStopPosition((*table)[kMaxTabStops - 1]), 3000);
}

// Starts from the left kind set by the fixture; the order of the kinds matters, and each click has
// to play the switch sound once.
TEST_F(RulerTest, FiveSelectorClicksReturnToTheLeftTab) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  std::vector<int32_t> kinds;
  for (int i = 0; i < 5; ++i) {
    Drag(r, {4, 4}, {});
    kinds.push_back(RulerTabKind());
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{tkCenter, tkRight, tkDecimal, tkBar, tkLeft}));
  EXPECT_EQ(std::count(sounds_.Played.begin(), sounds_.Played.end(), kRulerSoundTabSwitch), 5);
}

TEST_F(RulerTest, EqualColumnsStepTheirSpacingBySixteenths) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par("a"); });
  TSectFormat& f = doc.SectionAt(0)->Format;
  f.ColumnCount = 2;
  f.EqualWidths = 1;
  f.ColumnSpacing = 720;
  // Two columns change the layout as well as the ruler, so the pages are laid out again before the
  // refresh.
  PaginateAll(doc);
  Refresh(doc);
  TRuler& r = Hor(doc);
  ASSERT_EQ(r.State().Columns.ColumnCount, 2);
  const int32_t edge = FindPart(r, rpGapRightEdge, 10);
  ASSERT_GE(edge, 0);
  // Seven pixels are 105 twips, no multiple of 90, so the check below can pass only if the spacing
  // is snapped to sixteenths of an inch and has moved at all.
  Drag(r, {edge, 10}, {{edge + 7, 10}});
  const int32_t spacing = doc.SectionAt(0)->Format.ColumnSpacing;
  EXPECT_NE(spacing, 720);
  EXPECT_EQ(spacing % 90, 0);
}

TEST_F(RulerTest, PicturesInInchesAndCentimetres) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) {
    // One stop of each kind at half-inch distances, with a first line indented apart from the left
    // indent, so that the markers and tab signs can be told apart in the picture.
    b.Par().Text("a").Indents(360, 360).Stops({{720, tkLeft, 0}, {1440, tkCenter, 0}, {2160, tkRight, 0},
                                                {2880, tkDecimal, 0}, {3600, tkBar, 0}}).End();
  });
  // A null handle leaves no window with the focus, so the picture does not depend on which one had
  // it.
  win::SetFocus(win::HWND());
  Render(FormOf(doc), "golden/ruler/inches");
  Options().General.Measurements = muCentimetres;
  Refresh(doc);
  Render(FormOf(doc), "golden/ruler/centimetres");
}

TEST_F(RulerTest, PicturesOfATableRowAndTwoColumns) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) {
    b.Row(0, {1440, 2880, 4320});
    b.Par("after");
  });
  doc.Caret = DocPosAt(0, 0);
  SetSelection(doc, 0, 0, 0, 0, 0);
  win::SetFocus(win::HWND());
  Refresh(doc);
  Render(FormOf(doc), "golden/ruler/table-row");
  TDoc& cols = RulerDoc([](TDocBuilder& b) { b.Par("a"); });
  TSectFormat& f = cols.SectionAt(0)->Format;
  f.ColumnCount = 2;
  f.EqualWidths = 0;
  // The unequal widths and the gap add up to the text width: 2160 + 360 + 1800 = 4320.
  f.Columns[0].Width = 2160;
  f.Columns[0].SpaceAfter = 360;
  f.Columns[1].Width = 1800;
  PaginateAll(cols);
  win::SetFocus(win::HWND());
  Refresh(cols);
  Render(FormOf(cols), "golden/ruler/two-columns");
}

// Captures the ruler between press and release, then cancels, so the drag's tip and guide line are
// seen without the indent being changed.
TEST_F(RulerTest, PictureOfADragWithItsTip) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par().Text("a").Indents(720, 0).End(); });
  win::SetFocus(win::HWND());
  TRuler& r = Hor(doc);
  const int32_t x = r.Geometry().Band.Left + Px(doc, 720);
  r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam({x, r.Height() - 2}));
  r.Perform(win::WM_MOUSEMOVE, win::MK_LBUTTON, PointToLParam({x + Px(doc, 720), r.Height() - 2}));
  EXPECT_EQ(r.DragTipText(), "1\"");
  EXPECT_EQ(r.GuideLineCount(), 1);
  // Paints at once, so that the capture holds the drag as it stands after the move.
  r.PaintRuler();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(r.Handle(), false, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/ruler/drag");
  // Cancelling, unlike a release, drops the drag: the guide line goes and the indent keeps its 720
  // twips.
  r.Perform(win::WM_CANCELMODE);
  EXPECT_FALSE(r.Dragging());
  EXPECT_EQ(r.GuideLineCount(), 0);
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent], 720);
}

TEST_F(RulerTest, TheHintNamesThePartUnderThePointer) {
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  const int32_t mid = (g.Band.Top + g.Band.Bottom) / 2;
  // Fills the record with odd values first, so that the checks can tell what the ruler wrote from
  // what it left alone: the width comes back as 105 for 100, the pauses no longer as 77. A result
  // of 0 means the hint is shown.
  const auto hint = [&](TPoint at, THintInfo& info) {
    info.CursorPos = at;
    info.HintMaxWidth = 100;
    info.ReshowTimeout = info.HideTimeout = 77;
    return r.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  };
  THintInfo margin;
  EXPECT_EQ(hint({g.LeftMargin.Left + 2, mid}, margin), 0);
  EXPECT_EQ(margin.HintStr, u"Page left margin (0.5\")");
  EXPECT_EQ(margin.ReshowTimeout, 500);
  EXPECT_EQ(margin.HintMaxWidth, 105);
  // The band without a preview tab has no text: refused, both pauses cleared.
  const TPoint band{g.Band.Left + Px(doc, 1440), mid};
  THintInfo empty;
  EXPECT_NE(hint(band, empty), 0);
  EXPECT_EQ(empty.ReshowTimeout, 0);
  EXPECT_EQ(empty.HideTimeout, 0);
  // With the pointer over the band the preview tab offers a new tab, re-shown sooner.
  r.Perform(CM_MOUSEENTER, 0, 0);
  // This message carries screen coordinates, unlike the mouse messages above, hence the
  // conversion. It follows the mouse-enter message, and together they bring up the preview tab.
  r.Perform(win::WM_NCHITTEST, 0, PointToLParam(r.ClientToScreen(band)));
  ASSERT_TRUE(r.PreviewTabShown());
  THintInfo offer;
  EXPECT_EQ(hint(band, offer), 0);
  // The position counts from the text's edge and not from the page's: 1440 twips into the band
  // read as 1 inch.
  EXPECT_EQ(offer.HintStr, u"Add new tab position: 1\"");
  EXPECT_EQ(offer.ReshowTimeout, 250);
  r.Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(r.PreviewTabShown());
}

// Alt held: the snapping to the ruler grid is off.
class TAltHeld : public IKeyState {
 public:
  // Reports Alt as the one key held down, whatever the real keyboard does.
  bool IsKeyDown(int32_t virtualKey) const override { return virtualKey == kVkMenu; }
};

TEST_F(RulerTest, AltGivesPositionsOffTheGrid) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par().Text("a").Indents(720, 0).End(); });
  TRuler& r = Hor(doc);
  const int32_t band = r.Geometry().Band.Left;
  // Seven pixels past 720 twips are 825: without Alt the grid's nearest sixteenth of an inch
  // (9/16 inch, kept to hundredths of an inch: 806 twips) ...
  const int32_t box = band + Px(doc, 720);
  Drag(r, {box, r.Height() - 2}, {{box + 7, r.Height() - 2}});
  const int32_t snapped = doc.Par(0)->Format[paLeftIndent];
  EXPECT_EQ(snapped, 806);
  // ... and with it the pointer's own position, 15 twips a pixel.
  TAltHeld alt;
  // The replacement is a local object, so the previous key state is put back before the test ends.
  IKeyState* previous = SetKeyState(&alt);
  const int32_t again = band + Px(doc, snapped);
  Drag(r, {again, r.Height() - 2}, {{again + 7, r.Height() - 2}});
  SetKeyState(previous);
  // Reckoned from the marker's pixel and not from 806 twips, since 806 is no whole number of
  // pixels at 15 twips each and the drag starts from the rounded place.
  EXPECT_EQ(doc.Par(0)->Format[paLeftIndent], (Px(doc, snapped) + 7) * 15);
}

TEST_F(RulerTest, MovingAColumnKeepsTheSumWithinItsLimits) {
  TDoc& doc = RulerDoc([](TDocBuilder& b) { b.Par("a"); });
  TSectFormat& f = doc.SectionAt(0)->Format;
  f.ColumnCount = 2;
  f.EqualWidths = 0;
  f.Columns[0].Width = 2160;
  f.Columns[0].SpaceAfter = 360;
  f.Columns[1].Width = 1800;
  PaginateAll(doc);
  Refresh(doc);
  TRuler& r = Hor(doc);
  const TRulerGeometry g = r.Geometry();
  const int32_t y = (g.Page.Top + g.Page.Bottom) / 2;
  const int32_t first = FindPart(r, rpGapGrip, y);
  ASSERT_GE(first, 0);
  // FindPart gives the grip's first pixel; half the grip's width leads to its middle, so the drag
  // distance is counted from the centre.
  const int32_t grip = first + RulerMetrics().Grip / 2;
  const auto widths = [&] {
    const TSectFormat& now = doc.SectionAt(0)->Format;
    return std::pair{now.Columns[0].Width, now.Columns[1].Width};
  };
  // Half an inch to the right: the first column gains it from the second; the tip shows both.
  sounds_.Played.clear();
  r.Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, PointToLParam({grip, y}));
  r.Perform(win::WM_MOUSEMOVE, win::MK_LBUTTON, PointToLParam({grip + Px(doc, 360), y}));
  EXPECT_EQ(r.DragTipText(), TwipsToUnitText(2520, muInches) + "     " + TwipsToUnitText(1440, muInches));
  EXPECT_EQ(r.GuideLineCount(), 3);  // the middle and both edges of the gap
  r.Perform(win::WM_LBUTTONUP, 0, PointToLParam({grip + Px(doc, 360), y}));
  app_->ProcessMessages();
  // The 360 twips pass from one column to the other, 2160 + 360 and 1800 - 360, so their sum stays
  // 3960 and the gap keeps its width.
  EXPECT_EQ(widths(), std::pair(2520, 1440));
  EXPECT_EQ(doc.SectionAt(0)->Format.Columns[0].SpaceAfter, 360);
  EXPECT_GE(std::count(sounds_.Played.begin(), sounds_.Played.end(), kRulerSoundMargin), 1);
  // Far to the right the second keeps half an inch; far to the left the first does.
  const int32_t grip2 = FindPart(r, rpGapGrip, y) + RulerMetrics().Grip / 2;
  Drag(r, {grip2, y}, {{r.Width() + 400, y}});
  // With 720 twips kept for the second column, the first can take at most 3960 - 720 = 3240; the
  // opposite drag mirrors this. The grip is searched again before each drag because it moved with
  // the last one.
  EXPECT_EQ(widths(), std::pair(3240, 720));
  const int32_t grip3 = FindPart(r, rpGapGrip, y) + RulerMetrics().Grip / 2;
  Drag(r, {grip3, y}, {{-400, y}});
  EXPECT_EQ(widths(), std::pair(720, 3240));
}

// A host that holds a print job's frozen image and draws the personalisation frame.
class TFrozenHost : public TKeysHost {
 public:
  // Returning false tells the ruler that nothing is frozen and it paints itself. The handle given
  // out belongs to the image's canvas, so the image has to outlive its use.
  bool PrintSnapshot(gdi::HDC& dc, TPoint& origin) override {
    if (!Frozen) return false;
    dc = Image.Canvas().ReadyHandle();
    origin = {0, 0};
    return true;
  }
  void DrawRulerHighlight(gdi::HDC dc, int32_t width, int32_t height) override {
    Frames.push_back({width, height});
    const TRect top{0, 0, width, 1};
    // Colours here have red in the low byte, whereas the captured picture has it in the high byte,
    // so this red is read back as 0xFF0000.
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
    gdi::FillRect(dc, &top, red);
    gdi::DeleteObject(red);
  }
  bool Frozen = false;
  TBitmap Image;
  std::vector<TSize> Frames;
};

TEST_F(RulerTest, FrozenScreenSuspendedPaintingAndThePersonalisationFrame) {
  TFrozenHost frozen;
  frozen.Image.ApplyPixelFormat(pf24bit);
  // Larger than the ruler in both directions, so the copied image covers it wholly.
  frozen.Image.ApplySize(2000, 2000);
  frozen.Image.Canvas().Brush().ApplyColor(0x00FF00);
  frozen.Image.Canvas().FillRectangle({0, 0, 2000, 2000});
  // The host is installed before the document is made, so that the ruler's first paints already go
  // through it.
  SetDocFormHost(&frozen);
  TDoc& doc = PlainDoc();
  TRuler& r = Hor(doc);
  // The frame is drawn into every paint at the ruler's size.
  EXPECT_NE(std::find(frozen.Frames.begin(), frozen.Frames.end(), TSize{r.Width(), r.Height()}),
            frozen.Frames.end());
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(r.Handle(), false, image));
  EXPECT_EQ(image.At(image.Width / 2, 0), 0xFF0000u);  // red
  // While the image is frozen, a paint copies it and a changed document repaints nothing.
  frozen.Frozen = true;
  // The count covers the ruler's own drawing and not copies of the frozen image, so it must stand
  // still although a paint does take place and the indent has changed.
  const int32_t paints = r.PaintCount();
  doc.Par(0)->Format[paLeftIndent] = 1440;
  doc.CurrentParFormat[paLeftIndent] = 1440;
  FormOf(doc).RefreshRulers();
  r.Repaint();
  app_->ProcessMessages();
  EXPECT_EQ(r.PaintCount(), paints);
  ASSERT_TRUE(win::CaptureWindow(r.Handle(), false, image));
  EXPECT_EQ(image.At(5, 5), 0x00FF00u);
  // Suspended painting leaves a paint owed.
  frozen.Frozen = false;
  doc.SetFlag(dfNoPainting, true);
  // Cleared beforehand, so that finding the flag set afterwards proves that this very repaint was
  // held back and noted.
  doc.SetFlag(dfPaintPending, false);
  r.Repaint();
  app_->ProcessMessages();
  EXPECT_TRUE(doc.Flag(dfPaintPending));
  EXPECT_EQ(r.PaintCount(), paints);
  doc.SetFlag(dfNoPainting, false);
  // The frozen host is local to the test, so the fixture's host is put back before it goes out of
  // scope.
  SetDocFormHost(&keysHost_);
}

}  // namespace
}  // namespace qv::test
