// The arithmetic of customising toolbars in place (tooltip width and place, drop points, moves,
// removals, side rows) and the Customize Toolbars dialog's rules over the settings records.
#include "shell/ToolbarCustomizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Options.h"
#include "shell/CommandBar.h"
#include "shell/CommandTable.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {
namespace {

// ---- The advanced tooltip -------------------------------------------------------------------

TEST(ExtHintTiming, ShowsOnlyAfterMoreThanThreeSeconds) {
  struct TCase {
    uint32_t Start, Now;
    bool Due;
  };
  for (const TCase& c : {TCase{1000, 4000, false}, TCase{1000, 4001, true}, TCase{1000, 3999, false},
                         TCase{0, 9000, false}, TCase{0xFFFFF000u, 3000, true}})
    EXPECT_EQ(ExtHintDue(c.Start, c.Now), c.Due) << c.Start << " " << c.Now;
}

// Lines of a text of the given pixel width broken at whole words of 10 pixels.
int32_t LinesOf(int32_t textWidth, int32_t width) {
  const int32_t perLine = std::max(width / 10, 1) * 10;
  return (textWidth + perLine - 1) / perLine;
}

TEST(ExtHintWidth, NarrowsByFivesWhileTheLineCountHolds) {
  struct TCase {
    int32_t Text, Width, Lines;
  };
  // One line at 300 ends at the narrowest multiple of 5 keeping it, never below 100; a text
  // of two lines keeps two.
  for (const TCase& c : {TCase{137, 140, 1}, TCase{20, 100, 1}, TCase{300, 300, 1}, TCase{450, 230, 2},
                         TCase{580, 290, 2}})
    EXPECT_EQ(NarrowExtHint([&](int32_t w) { return LinesOf(c.Text, w); }).Width, c.Width) << c.Text;
  EXPECT_EQ(NarrowExtHint([](int32_t w) { return LinesOf(450, w); }).Lines, 2);
}

TEST(ExtHintPlace, BelowTheBarOrAboveItNearTheBottom) {
  TExtHintPlaceInput in;
  in.Bar = {100, 50, 200, 80};
  in.Size = {150, 60};
  in.Work = {0, 0, 1000, 700};
  in.Pointer = {120, 60};
  EXPECT_EQ(PlaceExtHint(in), (TPoint{202, 83}));
  // No room on the right: left of the bar, never left of the work area.
  in.Bar = {900, 50, 990, 80};
  EXPECT_EQ(PlaceExtHint(in), (TPoint{748, 83}));
  in.Bar = {50, 50, 990, 80};
  EXPECT_EQ(PlaceExtHint(in).X, 0);
  // Near the bottom it goes above the bar.
  in.Bar = {100, 620, 200, 650};
  EXPECT_EQ(PlaceExtHint(in), (TPoint{202, 557}));
  // The classic toolbar follows the pointer, below its open pop-up.
  in.Bar = {100, 50, 200, 80};
  in.ClassicToolbar = true;
  in.PopupOpen = true;
  in.Popup = {100, 80, 200, 180};
  EXPECT_EQ(PlaceExtHint(in), (TPoint{120, 183}));
  // Docked at the left with banners: right of the bar, under the banner.
  TExtHintPlaceInput side;
  side.Bar = {0, 100, 60, 200};
  side.Size = {150, 60};
  side.Work = {0, 0, 1000, 700};
  side.DockedAtSide = side.HasPopup = side.Banners = true;
  side.Popup = {60, 100, 160, 150};
  side.Banner = {60, 150, 160, 170};
  EXPECT_EQ(PlaceExtHint(side), (TPoint{63, 173}));
  side.DockedLeft = false;
  side.Bar = {940, 100, 1000, 200};
  EXPECT_EQ(PlaceExtHint(side).X, 940 - 150 - 3);
}

// ---- Drop points ----------------------------------------------------------------------------

// A bar of one row: M = 2, B = 20; buttons at x = 3 + 22 k for entries 0..4.
TDropPointInput OneRow(int32_t x, int32_t y = 10) {
  TDropPointInput in;
  in.Client = {200, 26};
  in.X = x;
  in.Y = y;
  in.Spacing = 2;
  in.ButtonSize = 20;
  for (int32_t k = 0; k < 5; ++k) in.Candidates.push_back({{3 + 22 * k, 2, 23 + 22 * k, 22}, k});
  return in;
}

TEST(DropPoint, NearestEdgeOfTheNearestControl) {
  struct TCase {
    int32_t X, Position, MarkX;
  };
  for (const TCase& c : {TCase{4, 0, 2}, TCase{20, 1, 24}, TCase{26, 1, 24}, TCase{46, 2, 46},
                         TCase{110, 5 /* end */, 112}, TCase{190, kDropAtEnd, 112}}) {
    const TDropPoint p = ComputeDropPoint(OneRow(c.X));
    EXPECT_EQ(p.Position, c.Position == 5 ? kDropAtEnd : c.Position) << c.X;
    EXPECT_EQ(p.MarkX, c.MarkX) << c.X;
    EXPECT_EQ(p.MarkY, 2) << c.X;
  }
  EXPECT_EQ(ComputeDropPoint(OneRow(-1)).Position, -1);
  EXPECT_EQ(ComputeDropPoint(OneRow(10, 30)).Position, -1);
}

TEST(DropPoint, MoveOntoItsOwnPlaceIsRefused) {
  // Button 2 (x 47..67): its own left edge and just right of itself are refused; two places
  // further moves it by one.
  struct TCase {
    int32_t X;
    bool Accepted;
  };
  for (const TCase& c : {TCase{48, false}, TCase{66, false}, TCase{70, false}, TCase{88, true}, TCase{40, false},
                         TCase{30, true}}) {
    const TDropPoint p = ComputeDropPoint(OneRow(c.X));
    EXPECT_EQ(AcceptsMove(p.Position, 2), c.Accepted) << c.X << " at " << p.Position;
  }
  TToolbarSettings s;
  s.Style = 0;
  s.Reset();
  s.CommandLists[3] = std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{10, 11, 12, 13, 14});
  MoveToolbarCommand(s, 3, 2, ComputeDropPoint(OneRow(88)).Position);
  EXPECT_EQ(*s.CommandLists[3], (std::vector<int32_t>{10, 11, 13, 12, 14}));
  MoveToolbarCommand(s, 3, 3, 0);
  EXPECT_EQ(*s.CommandLists[3], (std::vector<int32_t>{12, 10, 11, 13, 14}));
  MoveToolbarCommand(s, 3, 0, kDropAtEnd);
  EXPECT_EQ(*s.CommandLists[3], (std::vector<int32_t>{10, 11, 13, 14, 12}));
  EXPECT_TRUE(s.Modified);
}

TEST(DropPoint, AfterTheLastButtonGoesBeforeThePopupsFirstEntry) {
  TDropPointInput in = OneRow(150);
  in.PopupFirstEntry = 5;
  EXPECT_EQ(ComputeDropPoint(in).Position, 5);
  // Two rows: the row follows y, clamped to the last row.
  in = OneRow(30, 40);
  in.Client.cy = 60;
  in.RowCount = 2;
  in.Candidates.push_back({{3, 24, 23, 44}, 5});
  const TDropPoint p = ComputeDropPoint(in);
  EXPECT_EQ(p.MarkY, 24);
  EXPECT_EQ(p.Position, kDropAtEnd);
  EXPECT_EQ(p.MarkX, 23 + 1);
}

class ToolbarEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Options();
    Options().View.ToolbarStyle = 0;
    CreateToolbarManager();
  }
  void TearDown() override {
    FreeToolbarManager();
    Options() = saved_;
    SetToolbarCustomisation(false, -1);
  }
  TToolbarManager& M() { return *ToolbarManager(); }
  TOptions saved_;
};

TEST_F(ToolbarEditTest, PaletteDropInsertsAndRaisesTheWidth) {
  TToolbarSettings& s = M().ActiveSettings();
  const std::vector<int32_t> before(s.CommandListOf(6).begin(), s.CommandListOf(6).end());
  // A combo box wider than the toolbar raises its stored width to the minimum.
  s.SetComboWidth(6, kFontCombo, 400);
  DropPaletteCommand(M(), 6, kFontCombo, 1);
  ASSERT_TRUE(s.CommandLists[6]);
  EXPECT_EQ((*s.CommandLists[6])[1], kFontCombo);
  EXPECT_EQ(s.CommandLists[6]->size(), before.size() + 1);
  EXPECT_EQ(s.Widths[6], M().MinToolbarWidth(6));
  EXPECT_TRUE(s.Modified);
  // Appended at the end; a small command leaves a large enough width alone.
  s.Widths[5] = 500;
  DropPaletteCommand(M(), 5, 6065, kDropAtEnd);
  EXPECT_EQ(s.CommandLists[5]->back(), 6065);
  EXPECT_EQ(s.Widths[5], 500);
  // Removal takes the entry from the own list, made from the default.
  RemoveToolbarCommand(s, 1, 0);
  ASSERT_TRUE(s.CommandLists[1]);
  EXPECT_EQ(s.CommandLists[1]->front(), 3860);
  RemoveToolbarCommand(s, 1, 999);  // outside the list: nothing
  EXPECT_EQ(s.CommandLists[1]->front(), 3860);
}

// ---- Side rows --------------------------------------------------------------------------------

TEST(SideRows, RoundingHalfToEvenAndAtLeastOneRow) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  // M = 2, B = 20: a bar of 3 rows is 3 * 22 + 4 = 70 high at top 100; grabbed at y = 68
  // (grab = 70 - 68 - 3 = -1), its line at 100 + 67.
  const int32_t m = 2, b = 20, grab = -1;
  EXPECT_EQ(SideRowsAtLine(167, 100, m, b), 3);
  struct TCase {
    int32_t Moved, Rows;
  };
  for (const TCase& c : {TCase{0, 3}, TCase{10, 3}, TCase{-9, 3}, TCase{12, 4}, TCase{-12, 2}, TCase{-68, 1},
                         TCase{-200, 1}})
    EXPECT_EQ(SideRowsWanted(68 + c.Moved, grab, m, b), c.Rows) << c.Moved;
  EXPECT_EQ(SideRowsAtLine(SideRowsLineY(100, 4, m, b), 100, m, b), 4);
}

// ---- The dialog's rules -----------------------------------------------------------------------

class TRecordingCustomizeHost : public ICustomizeToolbarsHost {
 public:
  void ApplyToolbarSettings() override { ++Applied; }
  int32_t WidestShownMinWidth() override { return Widest; }
  void BringToolbarIntoView(int32_t toolbar) override { BroughtIntoView.push_back(toolbar); }
  bool ConfirmRestoreDefault() override {
    ++Asked;
    return Answer;
  }
  int32_t Applied = 0, Widest = 0, Asked = 0;
  bool Answer = true;
  std::vector<int32_t> BroughtIntoView;
};

class CustomizeModelTest : public ToolbarEditTest {
 protected:
  std::vector<std::pair<int32_t, bool>> Lines(TCustomizeToolbarsModel& model) {
    std::vector<std::pair<int32_t, bool>> lines;
    for (int32_t t : model.OfferedToolbars()) lines.push_back({t, model.IsToolbarEnabled(t)});
    return lines;
  }
  void Tick(TCustomizeToolbarsModel& model, int32_t toolbar, bool on) {
    auto lines = Lines(model);
    for (auto& line : lines)
      if (line.first == toolbar) line.second = on;
    model.ApplyListTicks(lines, toolbar, true);
  }
  TRecordingCustomizeHost host_;
};

TEST_F(CustomizeModelTest, OpeningAndClosingSetTheCustomisationState) {
  {
    TCustomizeToolbarsModel model(M(), host_);
    EXPECT_TRUE(ToolbarsBeingCustomised());
    model.Close(true);
    EXPECT_FALSE(ToolbarsBeingCustomised());
    EXPECT_EQ(host_.Applied, 1);
  }
  EXPECT_EQ(TCustomizeToolbarsModel::CategoryToolbars().size(), 25u);
}

// Unticking the Document Bar gives back a side or bottom place it had at opening; embedded at
// opening, it goes away.
TEST_F(CustomizeModelTest, DocumentBarLineFollowsItsPlaceAtOpening) {
  struct TCase {
    bool Shown;
    uint8_t Align;
    bool ShownAfter;
    uint8_t AlignAfter;
  };
  for (const TCase& c : {TCase{true, 2, true, 2}, TCase{true, 0, false, 0}, TCase{true, 3, true, 3}}) {
    Options().View.DocBar = c.Shown;
    Options().View.DocBarAlign = c.Align;
    TCustomizeToolbarsModel model(M(), host_);
    Tick(model, kDocumentBarToolbar, true);
    EXPECT_TRUE(Options().View.DocBar);
    EXPECT_EQ(Options().View.DocBarAlign, 0);
    EXPECT_TRUE(model.IsToolbarEnabled(kDocumentBarToolbar));
    Tick(model, kDocumentBarToolbar, false);
    EXPECT_EQ(Options().View.DocBar, c.ShownAfter) << int(c.Align);
    EXPECT_EQ(Options().View.DocBarAlign, c.AlignAfter) << int(c.Align);
    EXPECT_FALSE(M().ActiveSettings().Modified);
    model.Close(true);
  }
}

TEST_F(CustomizeModelTest, ContextToolbarsAreOfferedOnlyWhenCustomisable) {
  TCustomizeToolbarsModel model(M(), host_);
  auto offered = model.OfferedToolbars();
  EXPECT_EQ(std::count(offered.begin(), offered.end(), 20), 0);
  EXPECT_EQ(offered.size(), 12u);
  model.SetCustomiseContext(true);
  offered = model.OfferedToolbars();
  EXPECT_EQ(offered.size(), static_cast<size_t>(kToolbarCount));
  // Unticking a toolbar hides it and marks the record; ticking brings it back.
  M().ActiveSettings().Modified = false;
  Tick(model, 20, false);
  EXPECT_TRUE(M().ActiveSettings().IsHidden(20));
  EXPECT_TRUE(M().ActiveSettings().Modified);
  Tick(model, 20, true);
  EXPECT_FALSE(M().ActiveSettings().IsHidden(20));
  // Classic style: toolbar 7 (named "Classic toolbars", always on) and the Document Bar.
  model.SetStyle(1);
  model.SetCustomiseContext(false);
  EXPECT_EQ(model.OfferedToolbars(), (std::vector<int32_t>{kClassicToolbar, kDocumentBarToolbar}));
  EXPECT_EQ(model.LineName(kClassicToolbar), "Classic toolbars");
  Tick(model, kClassicToolbar, false);
  EXPECT_TRUE(model.IsToolbarEnabled(kClassicToolbar));
  model.Close(false);
}

TEST_F(CustomizeModelTest, PaletteOffersWhatTheToolbarLacks) {
  TCustomizeToolbarsModel model(M(), host_);
  const std::vector<int32_t> palette = model.PaletteCommands(1, 0);
  ASSERT_GE(palette.size(), 2u);
  EXPECT_EQ(palette[palette.size() - 2], kToolbarSeparator);
  EXPECT_EQ(palette.back(), kToolbarRowBreak);
  const std::vector<int32_t>& onBar = M().ActiveSettings().CommandListOf(1);
  const std::vector<int32_t> edit = CategoryCommands(1);
  for (size_t k = 0; k + 2 < palette.size(); ++k) {
    EXPECT_EQ(std::count(onBar.begin(), onBar.end(), palette[k]), 0) << palette[k];
    EXPECT_EQ(std::count(edit.begin(), edit.end(), palette[k]), 1) << palette[k];
    EXPECT_GE(ToolbarImageIndex(palette[k]), 0) << palette[k];
  }
  EXPECT_EQ(std::count(palette.begin(), palette.end(), 3840), 0);  // Undo is on the toolbar
  // A custom toolbar takes the chosen category: the combo boxes of the Font category count
  // although they have no picture.
  const std::vector<int32_t> custom = model.PaletteCommands(8, 2);
  EXPECT_EQ(std::count(custom.begin(), custom.end(), kFontCombo), 1);
  model.Close(true);
}

TEST_F(CustomizeModelTest, ResizingToTheDefaultWidthStoresNone) {
  TCustomizeToolbarsModel model(M(), host_);
  TToolbarSettings& s = M().ActiveSettings();
  const int32_t def = M().DefaultToolbarWidth(3);
  model.BarResized(3, false, def + 40, def);
  EXPECT_EQ(s.Widths[3], def + 40);
  model.BarResized(3, false, def, def + 40);
  EXPECT_EQ(s.Widths[3], 0);
  const int32_t applied = host_.Applied;
  model.BarResized(3, false, def, def);  // unchanged: nothing
  EXPECT_EQ(host_.Applied, applied);
  model.BarResized(3, true, 150, 0);
  EXPECT_EQ(s.SideWidth, 150);
  model.BarSizeReset(3, true, 150);
  EXPECT_EQ(s.SideWidth, 0);
  model.SetSideRows(4, 3);
  EXPECT_EQ(M().SideToolbarRows(4), 3);
  model.ResetSideRows(4);
  EXPECT_EQ(s.SideRows[4], 0);
  model.ComboResized(2, kFontCombo, false, 90);
  EXPECT_EQ(s.GetComboWidth(2, kFontCombo), 90);
  EXPECT_TRUE(ToolbarRebuildPending());
  model.Close(true);
}

// Cancel after changes in both styles gives back both records, the style and the Document Bar.
TEST_F(CustomizeModelTest, CancelRestoresBothStyles) {
  Options().View.DocBar = true;
  Options().View.DocBarAlign = 2;
  TToolbarSettings bands, classic;
  bands.Assign(M().Settings(0));
  classic.Assign(M().Settings(1));
  TCustomizeToolbarsModel model(M(), host_);
  model.SetButtonSize(2);
  model.SetColor(0x00FFFF);
  Tick(model, 3, false);
  DropPaletteCommand(M(), 1, 3380, 0);
  model.SetStyle(1);
  model.SetBrightness(4);
  model.SetCommandRows(5);
  Tick(model, kDocumentBarToolbar, true);
  model.Close(false);
  EXPECT_TRUE(M().Settings(0).SameAs(bands));
  EXPECT_TRUE(M().Settings(1).SameAs(classic));
  EXPECT_EQ(Options().View.ToolbarStyle, 0);
  EXPECT_TRUE(Options().View.DocBar);
  EXPECT_EQ(Options().View.DocBarAlign, 2);
  EXPECT_FALSE(ToolbarsBeingCustomised());
}

TEST_F(CustomizeModelTest, RestoreDefaultAnsweredNoChangesNothing) {
  TCustomizeToolbarsModel model(M(), host_);
  model.SetBrightness(4);
  TToolbarSettings changed;
  changed.Assign(M().ActiveSettings());
  host_.Answer = false;
  const int32_t applied = host_.Applied;
  EXPECT_FALSE(model.RestoreDefault());
  EXPECT_TRUE(M().ActiveSettings().SameAs(changed));
  EXPECT_EQ(host_.Applied, applied);
  host_.Answer = true;
  Options().View.DocBarAlign = 0;
  EXPECT_TRUE(model.RestoreDefault());
  EXPECT_FALSE(M().ActiveSettings().Modified);
  EXPECT_EQ(Options().View.DocBarAlign, model.OpeningDocBarAlign());
  EXPECT_EQ(host_.Asked, 2);
  // Invalid rows leave the record alone.
  model.SetCommandRows(0);
  model.SetCommandRows(6);
  EXPECT_EQ(M().ActiveSettings().CommandRows, ToolbarTables().Styles[0].CommandRows);
  model.Close(true);
}

}  // namespace
}  // namespace qv
