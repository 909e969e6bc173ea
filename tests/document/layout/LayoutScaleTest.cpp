#include "LayoutFixture.h"

#include "document/model/ColorManager.h"
#include "foundation/DrawHelpers.h"
#include "foundation/KeyState.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

namespace qv::test {
namespace {

TEST(LayoutScale, ConversionsRoundAndMirrorNegatives) {
  struct Case {
    int32_t Twips, Layout;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 8}, Case{-1, -15}, Case{100, 800}, Case{-100, -807}}) {
    EXPECT_EQ(TwipsToLayoutX(c.Twips, nullptr), c.Layout) << c.Twips;
    EXPECT_EQ(TwipsToLayoutY(c.Twips, nullptr), c.Layout) << c.Twips;
    EXPECT_EQ(LayoutToTwipsX(c.Layout, nullptr), c.Twips) << c.Layout;
    EXPECT_EQ(LayoutToTwipsY(c.Layout, nullptr), c.Twips) << c.Layout;
  }
  EXPECT_EQ(LayoutToTwipsX(11, nullptr), 1);  // 1.375
  EXPECT_EQ(LayoutToTwipsX(12, nullptr), 2);  // 1.5 rounds up
  TDoc doc(true);
  doc.Zoom = 150;
  doc.LayoutZoom = 200;
  EXPECT_EQ(TwipsToLayoutX(3, &doc), 24);  // not measuring at zoom
  doc.MeasureAtZoom = 1;
  EXPECT_EQ(TwipsToLayoutX(3, &doc), 5);  // 4.5 rounds up
  EXPECT_EQ(TwipsToLayoutX(-3, &doc), -5);
  EXPECT_EQ(TwipsToLayoutY(3, &doc), 6);  // the layout zoom
  // Back: a remainder of 50 or more rounds up, whatever the zoom.
  EXPECT_EQ(LayoutToTwipsX(5, &doc), 4);   // 500 / 150 = 3 rem 50
  EXPECT_EQ(LayoutToTwipsX(4, &doc), 3);   // 400 / 150 = 2 rem 100
  EXPECT_EQ(LayoutToTwipsY(5, &doc), 3);   // 500 / 200 = 2 rem 100
  EXPECT_EQ(LayoutToTwipsY(-5, &doc), -2);  // 1 - (600 / 200)
}

TEST(LayoutScale, EighthsToWhole) {
  for (auto [v, w] : std::vector<std::pair<int32_t, int32_t>>{{12, 2}, {11, 1}, {0, 0}, {4, 1}, {3, 0}, {-4, 0}, {-5, 0}, {-12, -1}, {-13, -1}, {-20, -2}})
    EXPECT_EQ(EighthsToWhole(v), w) << v;
}

class TAltDown : public IKeyState {
 public:
  bool IsKeyDown(int32_t key) const override { return key == kVkMenu; }
};

TEST(LayoutScale, SnapCoordinateToGridOrNearCandidate) {
  TOptions saved = Options();
  Options().General.Measurements = muInches;
  // 1000 twips: the nearest sixteenth of an inch is 990 twips, 69 hundredths: 994.
  EXPECT_EQ(SnapCoordinate(1000, kMixed, nullptr, false), 994);
  const std::vector<int32_t> listed{1050, kMixed};
  EXPECT_EQ(SnapCoordinate(1000, kMixed, &listed, false), 1050);
  // The nearest candidate wins; the reference counts as one.
  const std::vector<int32_t> two{1080, 1020};
  EXPECT_EQ(SnapCoordinate(1000, 1090, &two, false), 1020);
  EXPECT_EQ(SnapCoordinate(1000, 1010, &two, false), 1010);
  // Candidates 96 twips away or more lose to the grid.
  const std::vector<int32_t> far{1096};
  EXPECT_EQ(SnapCoordinate(1000, kMixed, &far, false), 994);
  Options().General.Measurements = muPoints;  // steps of 3 points (60 twips)
  EXPECT_EQ(SnapCoordinate(1000, kMixed, nullptr, false), 1020);
  TAltDown alt;
  IKeyState* previous = SetKeyState(&alt);
  EXPECT_EQ(SnapCoordinate(1000, kMixed, &listed, true), 1000);
  EXPECT_EQ(SnapCoordinate(1000, kMixed, nullptr, false), 1020);
  SetKeyState(previous);
  Options() = saved;
}

TEST(LayoutScale, FillRowCellBordersDividesAndRescales) {
  // A row without boundaries is divided evenly.
  TTableRow a;
  a.LeftEdge = 100;
  a.CellCount = 3;
  for (auto& cell : a.Cells) cell.RightEdge = kMixed;
  FillRowCellBorders({&a}, 3000, false);
  EXPECT_EQ(a.Cells[0].RightEdge, 1100);
  EXPECT_EQ(a.Cells[1].RightEdge, 2100);
  EXPECT_EQ(a.Cells[2].RightEdge, 3100);
  EXPECT_EQ(a.ScaledWidth, 3000);
  TTableRow b;
  b.CellCount = 2;
  b.Cells[0].RightEdge = 2000;
  b.Cells[1].RightEdge = 4000;
  b.Changed = 1;
  TTableRow c;
  c.LeftEdge = 1000;
  c.CellCount = 1;
  c.Cells[0].RightEdge = 4000;
  c.PreferredWidth = 2500;
  // Without a percentage width on the first row nothing is rescaled.
  FillRowCellBorders({&b, &c}, 6000, false);
  EXPECT_EQ(c.LeftEdge, 1000);
  EXPECT_EQ(c.Cells[0].RightEdge, 4000);
  EXPECT_EQ(b.LayoutWidth, 6000);
  EXPECT_EQ(b.Changed, 0);
  // 50 % of 6000 twips over a span of 4000: every boundary scaled by 0.75.
  b.PreferredWidth = 2500;
  FillRowCellBorders({&b, &c}, 6000, false);
  EXPECT_EQ(b.Cells[0].RightEdge, 1500);
  EXPECT_EQ(b.Cells[1].RightEdge, 3000);
  EXPECT_EQ(c.LeftEdge, 750);
  EXPECT_EQ(c.Cells[0].RightEdge, 3000);
  EXPECT_EQ(b.ScaledWidth, 3000);
  // Done once for the target: a second call keeps the boundaries, and so does keepWidth.
  FillRowCellBorders({&b, &c}, 6000, false);
  EXPECT_EQ(b.Cells[1].RightEdge, 3000);
  FillRowCellBorders({&b, &c}, 12000, true);
  EXPECT_EQ(b.Cells[1].RightEdge, 3000);
  EXPECT_EQ(b.LayoutWidth, 6000);
}

TEST(LayoutScale, BorderPrecedence) {
  auto border = [](int32_t width, int32_t style, int32_t color) {
    TTableBorder b;
    b.Width = width;
    b.Style = style;
    b.Color = color;
    return b;
  };
  struct Case {
    TTableBorder A, B;
    const char* TextA;
    const char* TextB;
    int Result;
  };
  const Case cases[] = {
      {border(10, kMixed, 0), border(10, kMixed, 0), nullptr, nullptr, 0},
      {border(10, kMixed, 0), border(10, 1, 0), nullptr, nullptr, -1},  // mixed loses
      {border(10, 1, 0), border(10, kMixed, 0), nullptr, nullptr, 1},
      {border(10, kBorderNone, 0), border(30, kBorderNone, 0), nullptr, nullptr, 0},  // none
      {border(30, 1, 0), border(10, 1, 0), nullptr, nullptr, 1},  // wider
      {border(10, 1, 0), border(30, 1, 0), nullptr, nullptr, -1},
      {border(10, 1, 0), border(10, 1, 0), "", "t", 1},  // the empty text wins
      {border(10, 1, 0), border(10, 1, 0), "t", "", -1},
      {border(10, 1, 0xFF), border(10, 1, 0xFF), "t", "t", 0},
      {border(10, 1, 0xFF), border(10, 1, 0x100), nullptr, nullptr, -1},  // larger colour
      {border(10, 1, 0), border(10, 1, kAutoColor), nullptr, nullptr, 1},  // automatic as -1
      {border(10, 1, 0), border(40, 3, 0), nullptr, nullptr, 1},  // style 1 wins
      {border(40, 3, 0), border(10, 1, 0), nullptr, nullptr, -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(CompareBorderPrecedence(cases[i].A, cases[i].B, cases[i].TextA, cases[i].TextB), cases[i].Result)
        << i;
  const std::vector<TBorderListItem> list{{0, border(10, 1, 0)}, {'t', border(10, 1, 0)}};
  EXPECT_EQ(CompareCellBorders(list, 0, 1), 1);
  EXPECT_EQ(CompareCellBorders(list, 1, 0), -1);
}

TEST(LayoutScale, ResolveDrawColorKeepsColoursReadableOnThePage) {
  TOptions saved = Options();
  const TColorRef automatic = static_cast<TColorRef>(kAutoColor);
  TPaletteColor& page = ColorManager().ActivePalette()[cePageBackground];
  constexpr TColorRef kRed = 0x0000C0, kNavy = 0x800000, kYellow = 0x00FFFF, kGreen = 0x00FF00;
  struct Case {
    bool Smart;
    TColorRef Page, Color, Background, Expected;
  } cases[] = {
      // On white paper every colour is itself, smart colours on or off.
      {true, 0xFFFFFF, kRed, automatic, kRed},
      {true, 0xFFFFFF, kNavy, automatic, kNavy},
      {true, 0xFFFFFF, 0x000000, automatic, 0x000000},
      {true, 0xFFFFFF, kYellow, automatic, kYellow},
      {true, 0xFFFFFF, kGreen, automatic, kGreen},
      {true, 0xFFFFFF, 0xC0C0C0, automatic, 0xC0C0C0},
      {false, 0xFFFFFF, kRed, automatic, kRed},
      // On a black page smart colours turn dark colours light; without them nothing changes.
      {true, 0x000000, 0x000000, automatic, 0xFFFFFF},
      {true, 0x000000, kRed, automatic, 0xFFFF9E},
      {true, 0x000000, 0xC0C0C0, automatic, 0x9E9E9E},
      {false, 0x000000, 0x000000, automatic, 0x000000},
      {false, 0x000000, kRed, automatic, kRed},
      // A given background (a cell's shading) counts whatever the page and the option.
      {false, 0x000000, 0x000000, 0xC0FFFF, 0x000000},
      {true, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF},
      {true, 0xFFFFFF, 0x000000, kNavy, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    Options().Colors.SmrtClrs = c.Smart;
    page.SetColor(c.Page);
    EXPECT_EQ(ResolveDrawColor(c.Color, c.Background), c.Expected)
        << std::hex << c.Color << " on " << c.Background << " page " << c.Page << " smart " << c.Smart;
  }
  Options() = saved;
  ColorManager().ApplyScheme();
}

}  // namespace
}  // namespace qv::test
