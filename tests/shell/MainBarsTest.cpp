// The band's layout and pop-up timing, the shown toolbars and auto-hiding, the document tab
// bar's placing, the drop-down decisions and the floating windows' decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Graphic.h"
#include "foundation/GdiCache.h"
#include "foundation/Picture.h"
#include "foundation/Resources.h"
#include "foundation/ThemePictures.h"
#include "document/model/Formats.h"
#include "formats/pictures/PNG.h"
#include "framework/WinControlTestSupport.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarBandBanner.h"
#include "shell/DocTabBar.h"
#include "shell/FloatingToolbar.h"
#include "shell/MainBars.h"
#include "shell/ProgramIcons.h"
#include "platform/desktop/IconTheme.h"
#include "platform/desktop/MimeDatabase.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowBackend.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"

namespace qv {
namespace {

TBandLayoutInput ThreeBarsOf300() {
  TBandLayoutInput in;
  in.BandLength = 700;
  in.Shown = 0b111;
  in.Lengths[0] = in.Lengths[1] = in.Lengths[2] = 300;
  return in;
}

TEST(CommandBarBandLayout, ThreeToolbarsScrollAndPullBackToTwo) {
  TBandLayoutInput in = ThreeBarsOf300();
  TBandLayoutResult r = ComputeBandLayout(in);
  EXPECT_TRUE(r.Scrolling);
  EXPECT_EQ(r.Available, 652);
  EXPECT_EQ(r.FirstShown, 0);
  EXPECT_TRUE(r.Placed[0] && r.Placed[1]);
  EXPECT_FALSE(r.Placed[2]);
  EXPECT_EQ(r.Position[0], 24);
  EXPECT_EQ(r.Position[1], 323);
  EXPECT_FALSE(r.BackEnabled);
  EXPECT_TRUE(r.ForwardEnabled);
  // Scrolled to the last toolbar: the pull-back shows two again.
  in.FirstShown = 2;
  r = ComputeBandLayout(in);
  EXPECT_EQ(r.FirstShown, 1);
  EXPECT_FALSE(r.Placed[0]);
  EXPECT_TRUE(r.Placed[1] && r.Placed[2]);
  EXPECT_TRUE(r.BackEnabled);
  EXPECT_FALSE(r.ForwardEnabled);
}

TEST(CommandBarBandLayout, OneLongToolbarNeverScrollsAndIsClamped) {
  TBandLayoutInput in;
  in.BandLength = 200;
  in.Shown = 1u << 3;
  in.Lengths[3] = 500;
  const TBandLayoutResult r = ComputeBandLayout(in);
  EXPECT_FALSE(r.Scrolling);
  EXPECT_TRUE(r.Placed[3]);
  EXPECT_EQ(r.Length[3], 200);
}

TEST(CommandBarBandLayout, ForwardScrollSkipsHiddenToolbars) {
  const uint32_t shown = (1u << 0) | (1u << 4) | (1u << 9);
  EXPECT_EQ(ScrollBandFirst(shown, 0, true), 4);
  EXPECT_EQ(ScrollBandFirst(shown, 4, true), 9);
  EXPECT_EQ(ScrollBandFirst(shown, 4, false), 3);
}

TEST(CommandBarBandLayout, HelpStretchesToTheFarEndWithTheDocumentBarAfterIt) {
  TBandLayoutInput in;
  in.BandLength = 1000;
  in.Shown = (1u << 0) | (1u << kHelpToolbar) | (1u << kDocumentBarToolbar);
  in.Lengths[0] = 300;
  in.Lengths[kHelpToolbar] = 100;
  in.Lengths[kDocumentBarToolbar] = 200;
  const TBandLayoutResult r = ComputeBandLayout(in);
  ASSERT_FALSE(r.Scrolling);
  EXPECT_EQ(r.Total, 1 + 299 + 99 + 199);
  EXPECT_EQ(r.HelpShift, 1000 - r.Total);
  EXPECT_EQ(r.Length[kHelpToolbar], 100 + r.HelpShift);
  // The document bar ends at the band's far end.
  EXPECT_EQ(r.Position[kDocumentBarToolbar] + r.Length[kDocumentBarToolbar], 1000);
  EXPECT_TRUE(r.AtRightEnd[kDocumentBarToolbar]);
}

TEST(CommandBarBandPopup, OpensAfter501AndClosesAfter201Milliseconds) {
  TPopupCheckInput in;
  in.OnBar = in.InHoverArea = true;
  in.Now = 1000;
  TPopupDecision d = DecidePopup(in);
  EXPECT_EQ(d.HoverStart, 1000u);
  in.HoverStart = d.HoverStart;
  in.Now = 1500;
  EXPECT_EQ(DecidePopup(in).Action, TPopupAction::None);
  in.Now = 1501;
  EXPECT_EQ(DecidePopup(in).Action, TPopupAction::Show);
  // A captured mouse (a drag in a document) keeps it closed.
  in.CaptureHeld = true;
  EXPECT_EQ(DecidePopup(in).Action, TPopupAction::None);

  TPopupCheckInput off;
  off.Open = true;
  off.Now = 2000;
  d = DecidePopup(off);
  EXPECT_EQ(d.Action, TPopupAction::None);
  off.LeaveStart = d.LeaveStart;
  off.Now = 2200;
  EXPECT_EQ(DecidePopup(off).Action, TPopupAction::None);
  off.Now = 2201;
  EXPECT_EQ(DecidePopup(off).Action, TPopupAction::Hide);
  // Open and captured: it stays; another bar's menu closes it at once.
  off.CaptureHeld = true;
  EXPECT_EQ(DecidePopup(off).Action, TPopupAction::None);
  off.CaptureHeld = false;
  off.LeaveStart = 0;
  off.OtherMenuActive = true;
  EXPECT_EQ(DecidePopup(off).Action, TPopupAction::Hide);
}

TEST(MainBarsMask, ContextToolbarsFollowTheSituation) {
  TBarSituation s;
  s.HasTargetDoc = true;
  const uint32_t base = ComputeVisibilityMask(s);
  EXPECT_EQ(base, (1u << 28) - 1 - kContextToolbarSet);
  s.InOneTable = true;
  EXPECT_EQ(ComputeVisibilityMask(s), base | (1u << 19));
  s.InOneTable = false;
  EXPECT_EQ(ComputeVisibilityMask(s), base);
  s.Footnote = s.Endnote = true;
  EXPECT_EQ(ComputeVisibilityMask(s), base | (1u << 24));
  // Classic style: toolbar 7 and the situation's context toolbars only.
  TBarSituation classic;
  classic.ClassicStyle = true;
  classic.HasTargetDoc = true;
  classic.InOneTable = true;
  EXPECT_EQ(ComputeVisibilityMask(classic), (1u << 7) | (1u << 19));
  // Customising with context toolbars: all of them, whatever the caret.
  TBarSituation custom;
  custom.Customising = custom.CustomiseContextToolbars = true;
  custom.HasTargetDoc = true;
  EXPECT_EQ(ComputeVisibilityMask(custom) & kContextToolbarSet, kContextToolbarSet);
}

TEST(MainBarsMask, EmbeddedDocumentBarHidesForOneDocument) {
  TBarSituation s;
  s.DocBarOn = true;
  s.DocBarAlign = 0;
  s.DocumentCount = 1;
  EXPECT_FALSE(ComputeVisibilityMask(s) & (1u << 28));
  s.DocumentCount = 2;
  EXPECT_TRUE(ComputeVisibilityMask(s) & (1u << 28));
  s.DocumentCount = 1;
  s.DocBarHideForOneDoc = false;
  EXPECT_TRUE(ComputeVisibilityMask(s) & (1u << 28));
}

TEST(MainBarsAutoHide, ShowsAtTheTopThreePixelsAndHidesTenPixelsAway) {
  TBandHideInput in;
  in.ClientWidth = 800;
  in.ClientHeight = 600;
  in.ScreenWidth = 1024;
  in.ScreenHeight = 768;
  in.Mouse = {100, 2};
  EXPECT_FALSE(BandShouldHideAt(in));
  in.Mouse = {100, 3};
  EXPECT_TRUE(BandShouldHideAt(in));  // band not visible yet
  in.BandVisible = true;
  in.Band = {0, 0, 800, 60};
  in.Mouse = {100, 69};
  EXPECT_FALSE(BandShouldHideAt(in));
  in.Mouse = {100, 70};
  EXPECT_TRUE(BandShouldHideAt(in));
  in.BandIdle = false;  // a pop-up of it is open
  EXPECT_FALSE(BandShouldHideAt(in));
  EXPECT_TRUE(BandAutoHidden(false, 2, false, 0));
  EXPECT_TRUE(BandAutoHidden(false, 1, true, 0));
  EXPECT_FALSE(BandAutoHidden(false, 1, true, 2));
  EXPECT_FALSE(BandAutoHidden(true, 2, false, 0));
}

TEST(MainBarsArea, BarsTakeTheirRoom) {
  TDocAreaInput in;
  in.ClientWidth = 1000;
  in.ClientHeight = 700;
  in.BandHeight = 70;
  in.DocBarOn = true;
  in.DocBarAlign = 2;
  in.DocBarRows = 2;
  in.StatusBarOn = true;
  in.StatusBarHeight = 22;
  EXPECT_EQ(ComputeDocumentAreaSize(in), (TSize{1000, 700 - 70 - (2 * 26 + 5) - 22}));
  in.ToolbarAlign = 1;
  in.SideWidth = 120;
  in.DocBarAlign = 4;
  in.DocBarWidth = 150;
  EXPECT_EQ(ComputeDocumentAreaSize(in), (TSize{1000 - 120 - 150, 700 - 22}));
}

TEST(DocTabBarLayout, RowsPlaceTabsAndEmptyRows) {
  TDocTabLayout l = LayoutDocTabRows(3, 1, 800, 0, 0, false);
  ASSERT_EQ(l.Tabs.size(), 3u);
  EXPECT_EQ(l.TabWidth, 160);
  EXPECT_EQ(l.Tabs[0].Bounds.Left, 2);
  EXPECT_EQ(l.Tabs[1].Bounds.Left, 162);
  EXPECT_EQ(l.Tabs[2].Bounds.Left, 322);
  EXPECT_TRUE(l.Tabs[0].Down);
  EXPECT_EQ(l.EmptyRows, 0);
  l = LayoutDocTabRows(3, 2, 800, 0, -1, false);
  EXPECT_EQ(l.EmptyRows, 1);
  EXPECT_EQ(l.Tabs[0].Bounds.Top, 26 + 3);
  // Many tabs scroll, with the active one kept in view.
  l = LayoutDocTabRows(40, 1, 400, 0, 30, true);
  EXPECT_TRUE(l.Scrolling);
  EXPECT_TRUE(l.Tabs[30].Shown);
  EXPECT_TRUE(l.PrevEnabled);
  // A bar narrower than its scroll buttons: no negative tab widths.
  l = LayoutDocTabRows(3, 1, 20, 0, 0, false);
  EXPECT_GE(l.TabWidth, 0);
  EXPECT_GE(LayoutDocTabColumn(3, 2, 20, true, 0, 0, false).TabWidth, 0);
}

TEST(DocTabBarLayout, CaptionsAreCutWithDots) {
  const auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 10; };
  const std::string cut = FitDocTabCaption("abcdefghijkl", 80, width);  // 120 pixels
  EXPECT_EQ(cut, "abc...");
  EXPECT_LE(width(cut.substr(0, cut.size() - 3)), 35);
  EXPECT_EQ(FitDocTabCaption("ab", 80, width), "ab");
  EXPECT_EQ(FitDocTabCaption("abcdefghijkl", 40, width), "...");
}

TEST(DocTabBarDrag, OnePlaceRightIsRefusedTwoMovesOne) {
  EXPECT_EQ(DocTabMoveTarget(1, 1), -1);
  EXPECT_EQ(DocTabMoveTarget(1, 2), -1);
  EXPECT_EQ(DocTabMoveTarget(1, 3), 2);
  EXPECT_EQ(DocTabMoveTarget(2, 0), 0);
  const std::vector<TRect> row{{2, 3, 162, 29}, {162, 3, 322, 29}, {322, 3, 482, 29}};
  EXPECT_EQ(DocTabDropInRow(row, 10, 0), 0);
  EXPECT_EQ(DocTabDropInRow(row, 300, 0), 2);
  EXPECT_EQ(DocTabDropInRow(row, 450, 0), 3);
  EXPECT_EQ(DocBarRowsForDrag(4 + 26 * 2), 2);
  EXPECT_EQ(DocBarRowsForDrag(500), 5);
  EXPECT_EQ(DocBarRowsForDrag(0), 1);
}

TEST(DocTabBarBand, TenDocumentsInThreeColumnsAndTwoRows) {
  const TDocBandSplit s = SplitDocBand(10, 360, 2, 1024, 768, 30, 2, false);
  EXPECT_EQ(s.Columns, 3);
  EXPECT_EQ(s.First, 6);
  EXPECT_EQ(s.Second, 4);
  TDocBandInput second;
  second.Count = 4;
  second.TabColumns = 3;
  second.BarWidth = 354;
  second.SecondBar = true;
  second.TotalDocuments = 10;
  second.ShownOnBoth = 10;
  EXPECT_FALSE(LayoutDocTabBand(second).MoreShown);
  second.ShownOnBoth = 9;
  EXPECT_TRUE(LayoutDocTabBand(second).MoreShown);
}

TEST(DocTabBarDragLook, InsertionMarkShapes) {
  struct TMarkCase {
    bool Column, InBand;
    std::vector<TRect> Expected;
  };
  const TMarkCase cases[] = {
      // Docked rows: the line over the tab height, the bars just outside its ends.
      {false, false, {{99, 3, 101, 29}, {97, 1, 103, 3}, {97, 29, 103, 31}}},
      // Inside the band: the line 2 pixels shorter at each end, the bars filling those pixels.
      {false, true, {{99, 5, 101, 27}, {97, 3, 103, 5}, {97, 27, 103, 29}}},
      // A column: a horizontal line over the tab width with a tick outside each end.
      {true, false, {{100, 2, 180, 4}, {98, 0, 100, 6}, {180, 0, 182, 6}}},
  };
  for (const TMarkCase& c : cases) {
    const TPoint mark = c.Column ? TPoint{100, 3} : TPoint{100, 3};
    EXPECT_EQ(DocTabInsertionMark(mark, 80, 26, c.Column, c.InBand), c.Expected) << c.Column << c.InBand;
  }
}

TEST(DocTabBarIcons, IconFollowsTheExtensionOnly) {
  const std::pair<const char*, int32_t> cases[] = {
      {"/home/a/letter.rtf", 0}, {"report.DOCX", 2}, {"notes.Txt", 6},     {"old.wri", 5},
      {"pic.png", kDocTabGenericIcon}, {"Untitled", kDocTabGenericIcon}, {"dir.rtf/file", kDocTabGenericIcon},
  };
  for (const auto& [path, index] : cases) EXPECT_EQ(DocTabIconIndex(path), index) << path;
}

TEST(ToolbarDropsMenus, DateItemsMarkTheDefaultAndSplitIntoTwoColumns) {
  const std::vector<TDropItem> dates = DateTimeItems({"1/2/26", "Friday", "January 2026", "2026"}, {0, 1, 3, 4}, 3, true);
  ASSERT_EQ(dates.size(), 4u);
  EXPECT_EQ(dates[2].Tag, 4263);
  EXPECT_TRUE(dates[2].Default);
  EXPECT_TRUE(dates[2].NewColumn);
  EXPECT_FALSE(dates[0].Default || dates[1].NewColumn || dates[3].NewColumn);
  const std::vector<TDropItem> times = DateTimeItems({"10:00", "10:00 AM"}, {7, 8}, 7, false);
  EXPECT_TRUE(times[0].Default);
  EXPECT_FALSE(times[1].NewColumn);
}

TEST(ToolbarDropsQuickTables, PreviewIsTrimmedCutAndFaded) {
  // A white page of 300 x 200 with a black block at x 50..149, y 40..119.
  constexpr int32_t w = 300, h = 200;
  std::vector<uint32_t> page(static_cast<size_t>(w) * h, 0xFFFFFF);
  for (int32_t y = 40; y < 120; ++y)
    for (int32_t x = 50; x < 150; ++x) page[static_cast<size_t>(y) * w + x] = 0x000000;
  const std::vector<uint32_t> preview = QuickTablePreview(page.data(), w, h, 0xFFFFFF);
  ASSERT_EQ(preview.size(), static_cast<size_t>(kQuickTablePreviewWidth * kQuickTablePreviewHeight));
  const auto at = [&](int32_t x, int32_t y) { return preview[static_cast<size_t>(y) * kQuickTablePreviewWidth + x]; };
  // Trimmed to 45..154 x 35..124 and read from 6 rows below its top: the block starts at
  // column 5 and row 0, and columns past the trimmed width stay paper.
  EXPECT_EQ(at(4, 0), 0xFFFFFFu);
  EXPECT_EQ(at(5, 0), 0x000000u);
  EXPECT_EQ(at(104, 59), 0x000000u);
  EXPECT_EQ(at(105, 0), 0xFFFFFFu);
  EXPECT_EQ(at(200, 10), 0xFFFFFFu);
  // Row 60 keeps 39/40 of the difference, row 78 (the block's last) 21/40, row 99 none.
  EXPECT_EQ(at(5, 60), 0x070707u);
  EXPECT_EQ(at(5, 78), 0x7A7A7Au);
  EXPECT_EQ(at(5, 79), 0xFFFFFFu);
  // Nothing to render: paper alone.
  const std::vector<uint32_t> empty = QuickTablePreview(nullptr, 0, 0, 0xF0F0F0);
  EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](uint32_t p) { return p == 0xF0F0F0u; }));
}

TEST(ToolbarDropsColumns, PresetsAndMiniatureSize) {
  const std::vector<TDropItem> items = ColumnMenuItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[3].Caption, "Left");
  EXPECT_TRUE(items[4].NewColumn);
  EXPECT_EQ(items[4].Caption, "2 columns");
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].NewColumn, i == 4) << i;
  const TSectFormat five = ColumnMenuPreset(2, 9000);
  EXPECT_EQ(five.ColumnCount, 5);
  EXPECT_EQ(five.EqualWidths, 1);
  EXPECT_EQ(five.ColumnSpacing, 720);
  const TSectFormat left = ColumnMenuPreset(3, 9720), right = ColumnMenuPreset(7, 9720);
  EXPECT_EQ(left.ColumnCount, 2);
  EXPECT_EQ(left.EqualWidths, 0);
  EXPECT_EQ(left.Columns[0].Width, 3000);
  EXPECT_EQ(left.Columns[1].Width, 6000);
  EXPECT_EQ(right.Columns[0].Width, 6000);
  EXPECT_EQ(right.Columns[1].Width, 3000);
  TPageSetup portrait{};
  portrait.PageWidth = 12240;
  portrait.PageHeight = 15840;
  EXPECT_EQ(ColumnMenuMiniatureSize(portrait), (TSize{55, 72}));
  std::swap(portrait.PageWidth, portrait.PageHeight);
  EXPECT_EQ(ColumnMenuMiniatureSize(portrait), (TSize{72, 55}));
}

TEST(ToolbarDropsCombo, PreviewLooks) {
  TCharFormat current{};
  current[caSize] = 24;  // 12 points
  current[caBold] = 1;
  current[caItalic] = 0;
  current[caUnderline] = 0;
  current[caColor] = 0x0000FF;
  current[caFont] = kMixed;
  const TComboPreviewLook font = ComboPreviewLook(kFontCombo, "Serif", &current);
  EXPECT_EQ(font.Face, "Serif");
  EXPECT_EQ(font.PointSize, 16);  // below 17 points
  EXPECT_EQ(font.Style, fsBold);
  EXPECT_EQ(font.Color, 0x0000FFu);
  current[caSize] = 40;
  EXPECT_EQ(ComboPreviewLook(kFontCombo, "Serif", &current).PointSize, 20);
  const TComboPreviewLook size = ComboPreviewLook(kFontSizeCombo, "96", &current);
  EXPECT_EQ(size.Text, "96");
  EXPECT_EQ(size.PointSize, 72);
  const TComboPreviewLook style = ComboPreviewLook(kStyleCombo, "Heading 1", &current);
  EXPECT_EQ(style.Style, 0);
  EXPECT_EQ(style.Color, kComboPreviewAutoColor);
  EXPECT_EQ(ComboPreviewLook(kFontCombo, "Serif", nullptr).Color, kComboPreviewAutoColor);
  // The hot keys, the Font box's sample and the style's own look.
  TComboPreviewContext context;
  context.Current = &current;
  context.HotKey = "Ctrl+Shift+F";
  EXPECT_EQ(ComboPreviewLook(kFontCombo, "Serif", context).Text, "Serif (Ctrl+Shift+F)");
  EXPECT_EQ(ComboPreviewLook(kFontSizeCombo, "10.5", context).Text, "10.5 (Ctrl+Shift+F)");
  context.SymbolFont = true;
  EXPECT_EQ(ComboPreviewLook(kFontCombo, "Symbol", context).Text, "Symbol");
  context.Sample = "selected words";
  EXPECT_EQ(ComboPreviewLook(kFontCombo, "Serif", context).Text, "selected words");
  TCharFormat heading{};
  heading[caFont] = kMixed;
  heading[caSize] = 200;  // 100 points: at most 72
  heading[caBold] = 1;
  heading[caItalic] = 0;
  heading[caUnderline] = 0;
  heading[caColor] = 0x800000;
  context = {};
  context.Current = &current;
  context.StyleFormat = &heading;
  context.HotKey = "Alt+1";
  const TComboPreviewLook styled = ComboPreviewLook(kStyleCombo, "Heading 1", context);
  EXPECT_EQ(styled.Text, "Heading 1 (Alt+1)");
  EXPECT_EQ(styled.PointSize, 72);
  EXPECT_EQ(styled.Style, fsBold);
  EXPECT_EQ(styled.Color, 0x800000u);
  // Placing: grown past the screen's edge on the right half it goes left of the list; one left
  // of the list never covers it.
  const TRect screen{0, 0, 1000, 800};
  EXPECT_EQ(ComboPreviewLeft(900, 200, 700, 800, screen), 500);
  EXPECT_EQ(ComboPreviewLeft(900, 200, 100, 300, screen), 900);
  EXPECT_EQ(ComboPreviewLeft(550, 200, 600, 700, screen), 400);
  EXPECT_EQ(ComboPreviewLeft(800, 100, 600, 700, screen), 800);
  const auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 10; };
  EXPECT_EQ(FitComboPreviewText("Short", 60, width), "Short");
  EXPECT_EQ(FitComboPreviewText("A long font name", 100, width), "A long ...");
  EXPECT_EQ(FitComboPreviewText("Wide", 20, width), "...");
}

TEST(CommandBarBandBanner, TextsCountTheSelection) {
  TBannerCounts c;
  c.HasDocument = true;
  c.Pictures = 3;
  c.Footnotes = 1;
  c.Endnotes = 2;
  EXPECT_EQ(BannerTextFor(20, "Picture", c), "Pictures (3)");
  EXPECT_EQ(BannerTextFor(22, "Footnote", c), "Footnote");
  EXPECT_EQ(BannerTextFor(23, "Endnote", c), "Endnotes (2)");
  EXPECT_EQ(BannerTextFor(24, "Footnote &\rEndnote", c), "Footnotes (1) &\rEndnotes (2)");
  c.Pictures = 1;
  EXPECT_EQ(BannerTextFor(20, "Picture", c), "Picture");
  c.OutlineList = true;
  EXPECT_EQ(BannerTextFor(16, "Bulleted List", c), "Bulleted\rOutline List");
  EXPECT_EQ(BannerTextFor(0, "File", c), "File");
  c.Customising = true;
  EXPECT_EQ(BannerTextFor(24, "Footnote &\rEndnote", c), "Footnote &\rEndnote");
  // Under the pop-up, at least its width, shifted left to end inside the work area.
  const TRect work{0, 0, 1000, 700};
  EXPECT_EQ(PlaceBannerRect({100, 50, 300, 80}, {60, 16}, work), (TRect{100, 80, 300, 104}));
  EXPECT_EQ(PlaceBannerRect({900, 50, 950, 80}, {188, 32}, work), (TRect{800, 80, 1000, 120}));
  EXPECT_EQ(PlaceBannerRect({10, 50, 20, 80}, {1200, 16}, work).Left, 0);
  EXPECT_EQ(BannerBackground(0xC0C0C0), 0xE0E0E0u);
  EXPECT_EQ(BannerBackground(0xF0F0F0), 0xF0F0F0u);
}

TEST(ToolbarDropsCombo, ZoomAndSizeTexts) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
    const char* Warning;
  };
  const Case zoom[] = {{"150 %", true, 150, ""},
                       {"5", false, 0, "The number must be between 10% and 500%."},
                       {"abc", false, 0, "The specified number is invalid."}};
  for (const Case& c : zoom) {
    const TComboValue v = ReadZoomText(c.Text);
    EXPECT_EQ(v.Ok, c.Ok) << c.Text;
    EXPECT_EQ(v.Value, c.Value) << c.Text;
    EXPECT_EQ(v.Warning, c.Warning) << c.Text;
  }
  const Case size[] = {{"10.5", true, 21, ""},
                       {"0.5", false, 0, "The number must be between 1 and 1000."},
                       {"x1", false, 0, "The specified number is invalid."}};
  for (const Case& c : size) {
    const TComboValue v = ReadFontSizeText(c.Text);
    EXPECT_EQ(v.Ok, c.Ok) << c.Text;
    EXPECT_EQ(v.Value, c.Value) << c.Text;
    EXPECT_EQ(v.Warning, c.Warning) << c.Text;
  }
}

TEST(ToolbarDropsMenus, LayoutsHistoryAndPaste) {
  const std::vector<TDropItem> three = KeyboardLayoutItems({"A", "B", "C"}, 1);
  int32_t items = 0, separators = 0;
  for (const TDropItem& i : three) (i.Caption == "-" ? separators : items)++;
  EXPECT_EQ(items, 6);
  EXPECT_EQ(separators, 2);
  EXPECT_EQ(three[0].Caption, "A >>> B");
  EXPECT_EQ(three[0].Tag, 1);
  int32_t defaults = 0;
  for (const TDropItem& i : three)
    if (i.Default) {
      ++defaults;
      EXPECT_EQ(i.Caption, "B >>> A");
    }
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(KeyboardLayoutItems({"A"}, 0).empty());
  EXPECT_EQ(EmptyMenuCaption(3960), "(Empty)");
  const std::vector<TDropItem> none = InsertFileItems({});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Caption, "(No history)");
  EXPECT_FALSE(none[0].Enabled);
  const std::vector<TDropItem> options{{"Paste &special...", 3380, false, true, false}};
  EXPECT_EQ(PasteItems(options, {}).size(), 1u);
  EXPECT_EQ(PasteItems(options, {"one"}).size(), 5u);
}

TEST(ToolbarDropsMenus, ThirtyQuickTablesOnA1024Screen) {
  const TQuickTableFit fit = FitQuickTables(30, 1024, 768);
  EXPECT_TRUE(fit.More);
  EXPECT_EQ(fit.Rows, 5);
  // The files and "More..." fit four columns.
  EXPECT_LE(fit.Files + 1, 4 * fit.Rows);
  EXPECT_LT(fit.Files, 4 * fit.Rows);
  EXPECT_FALSE(FitQuickTables(3, 1024, 768).More);
  EXPECT_EQ(FitMenuRows(30, 28, 10), 1);  // too little room: one row per column
}

TEST(FloatingWindows, BrowseToolbarFullPreviewAndWritingTarget) {
  const TFloatingToolbarLayout l = LayoutFloatingToolbar(kBrowseObjectIds, 15, 30, 2);
  EXPECT_EQ(l.Ids.size(), 13u);
  EXPECT_EQ(l.Rows, 2);
  EXPECT_EQ(l.ClientWidth, 4 + 7 * 32);
  EXPECT_EQ(l.ClientHeight, 2 * 32 + 4);
  const TRect work{0, 0, 1024, 740};
  EXPECT_EQ(FitFullPreview({900, 100, 1300, 300}, work), (TRect{624, 100, 1024, 300}));
  EXPECT_EQ(FitFullPreview({-20, 700, 200, 800}, work), (TRect{0, 640, 220, 740}));
  const auto words = [](uint8_t) { return 5000; };
  TWritingTarget t = ApplyWritingTarget(TWritingTarget{}, true, 1000, 2, words);
  EXPECT_EQ(t.BaseCount, 5000);
  EXPECT_EQ(WritingTargetPanelText(t, 5000), "   0 of 1000 words   ");
  const auto later = [](uint8_t) { return 5600; };
  const TWritingTarget amountOnly = ApplyWritingTarget(t, true, 2000, 2, later);
  EXPECT_EQ(amountOnly.BaseCount, 5000);
  EXPECT_EQ(ApplyWritingTarget(t, true, 2000, 0, later).BaseCount, 5600);
  EXPECT_EQ(ApplyWritingTarget(t, false, 2000, 2, later).Amount, 0);
  int32_t amount = 0;
  EXPECT_FALSE(ReadWritingTargetAmount("", amount));
  EXPECT_FALSE(ReadWritingTargetAmount("5", amount));
  EXPECT_TRUE(ReadWritingTargetAmount("1000", amount));
  EXPECT_EQ(amount, 1000);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

class TBandTestHost : public ICommandBarHost {
 public:
  bool IsCommandEnabled(int32_t) override { return true; }
  uint8_t GetCommandState(int32_t) override { return 1; }
  std::string CommandName(int32_t, bool) override { return "c"; }
  void MenuItemClick(TComponent* sender) override { Clicks.push_back(sender->Tag); }
  bool DockedAtSide() override { return false; }
  std::vector<int32_t> Clicks;
};

class CommandBarBandControlTest : public test::WinControlFixture {
 protected:
  void SetUp() override {
    WinControlFixture::SetUp();
    count_ = FileFormats().Entries().size();
    FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    previous_ = SetCommandBarHost(&barHost_);
    SetToolbarImageSize(true, 1);
    band_ = new TCommandBarBand(nullptr);
    band_->SetBounds(0, 0, 700, 40);
    band_->SetParentWindow(host_);
    band_->CreateBars();
  }
  void TearDown() override {
    delete band_;
    SetCommandBarHost(previous_);
    DoneToolbarUnit();
    FileFormats().Truncate(count_);
    WinControlFixture::TearDown();
  }
  TBandTestHost barHost_;
  ICommandBarHost* previous_ = nullptr;
  TCommandBarBand* band_ = nullptr;
  size_t count_ = 0;
};

TEST_F(CommandBarBandControlTest, OpenCommandControlFindsOnlyShownControls) {
  band_->Bars[1]->SetBounds(0, 0, 300, 40);
  band_->Bars[1]->BuildFromCommands({3360, 0}, 0, 0, 1, 1, 300);
  band_->ShownBars = 1u << 1;
  EXPECT_FALSE(band_->OpenCommandControl(kZoomCombo));
  EXPECT_TRUE(band_->OpenCommandControl(3360));
  EXPECT_TRUE(band_->IsIdle());
  band_->ShownBars = 0;
  EXPECT_FALSE(band_->OpenCommandControl(3360));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Icons of the program's pictures: the program's own, a file type's from the tab bar's strip
// (its background transparent), and a cell outside the picture refused.
class ProgramIconsTest : public test::WinControlFixture {};

// No icon theme and no MIME database for the life of the object, or the test theme and a
// small database.
class TDesktopForTest {
 public:
  explicit TDesktopForTest(bool withTheme) {
    auto themes = std::make_unique<desktop::TIconThemes>(
        withTheme ? std::vector<std::string>{std::string(QV_FIXTURES) + "/icontheme"} : std::vector<std::string>{});
    themes->ChooseTheme({"Test"});
    desktop::SetIconThemes(std::move(themes));
    desktop::SetMimeDatabase(std::make_unique<desktop::TMimeDatabase>(
        withTheme ? "50:application/rtf:*.rtf\n50:text/plain:*.txt\n" : "", "", "application/rtf:x-office-document\n"));
    ClearThemePictureCache();
    FreeProgramIcons();  // none made under another desktop
  }
  ~TDesktopForTest() {
    FreeProgramIcons();
    desktop::SetIconThemes(nullptr);
    desktop::SetMimeDatabase(nullptr);
    ClearThemePictureCache();
  }
};

TEST_F(ProgramIconsTest, FileTypesTakeTheThemesPictureOfTheirMimeType) {
  const size_t count = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  win::TIconImage own, themed, plain;
  {
    TDesktopForTest none(false);
    ASSERT_TRUE(win::GetIconImage(FileTypeIcon("/tmp/letter.rtf"), 16, own));
    FreeProgramIcons();
  }
  {
    TDesktopForTest theme(true);
    const win::HICON rtf = FileTypeIcon("/tmp/letter.RTF");
    ASSERT_TRUE(win::GetIconImage(rtf, 16, themed));
    EXPECT_EQ(themed.Width, 16);
    EXPECT_NE(themed.Pixels, own.Pixels);  // the theme's x-office-document
    EXPECT_EQ(FileTypeIcon("/x/other.rtf"), rtf);
    // text/plain has no picture in the test theme: the program's own glyph.
    ASSERT_TRUE(win::GetIconImage(FileTypeIcon("/tmp/notes.txt"), 16, plain));
    EXPECT_NE(plain.Pixels, themed.Pixels);
    FreeProgramIcons();
  }
  FileFormats().Truncate(count);
}

// The program's icon for the desktop's icon folders: its own file at its own size, resampled
// PNG files with their transparency (RGBA, colour type 6) at the others.
TEST_F(ProgramIconsTest, TheProgramIconAsPngFilesOfEachSize) {
  const size_t count = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  const TResourceBytes own = ResourceData("APPICON", "PNG");
  EXPECT_EQ(ProgramIconPng(32), std::string(reinterpret_cast<const char*>(own.Data), static_cast<size_t>(own.Size)));
  for (int32_t size : {16, 48, 256}) {
    const std::string png = ProgramIconPng(size);
    TPNGImage image;
    ASSERT_NO_THROW(image.LoadFromBytes(reinterpret_cast<const uint8_t*>(png.data()), png.size())) << size;
    EXPECT_EQ(image.WidthValue(), size);
    EXPECT_EQ(image.HeightValue(), size);
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[25], 6) << size;
  }
  EXPECT_EQ(ProgramIconPng(0), "");
  EXPECT_EQ(ProgramIconPng(4096), "");
  FileFormats().Truncate(count);
}

TEST_F(ProgramIconsTest, TheProgramAndFileTypesHaveIconsOfTheirPictures) {
  TDesktopForTest none(false);
  const size_t count = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  win::TIconImage image;
  const win::HICON program = ProgramIcon();
  ASSERT_NE(program, 0u);
  ASSERT_TRUE(win::GetIconImage(program, 32, image));
  EXPECT_EQ(image.Width, 32);
  const win::HICON rtf = FileTypeIcon("/tmp/letter.RTF");
  ASSERT_NE(rtf, 0u);
  EXPECT_EQ(FileTypeIcon("/elsewhere/other.rtf"), rtf);  // one icon a type
  ASSERT_TRUE(win::GetIconImage(rtf, 16, image));
  EXPECT_EQ(image.Width, kDocTabIconCellSize);
  int32_t clear = 0;
  for (uint32_t pixel : image.Pixels) clear += (pixel >> 24) == 0 ? 1 : 0;
  EXPECT_GT(clear, 0);
  EXPECT_LT(clear, kDocTabIconCellSize * kDocTabIconCellSize);
  TBitmap* strip = DocTabIconStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(IconFromBitmapCell(*strip, {-16, 0, 0, 16}, nullptr), 0u);
  FreeProgramIcons();
  FileFormats().Truncate(count);
}

}  // namespace
}  // namespace qv
