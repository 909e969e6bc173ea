/*
 * Checks the text form of colour schemes, the palettes that the colour manager makes from them,
 * the brush kept with a palette colour, and the naming of colours. The scheme cases work on plain
 * values: FromText reads eight hexadecimal digits per element and ToText writes them back without
 * the unset elements at the end. The manager cases share one process-wide manager, the options and
 * the system colours, so their fixture clears these around each case.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/model/ColorManager.h"
#include "foundation/Options.h"
#include "foundation/ResConst.h"

namespace qv {
namespace {

// Cuts eight characters at a time from the end, so "00000000FFFFFFFFFFFFFFFF" becomes "00000000".
// The size test comes first because size() - 8 would wrap around on a shorter text.
std::string TrimUnsetTail(std::string text) {
  while (text.size() >= 8 && text.compare(text.size() - 8, 8, "FFFFFFFF") == 0)
    text.resize(text.size() - 8);
  return text;
}

TEST(ColorScheme, SchemeToTextToSchemeIsTheIdentity) {
  TColorScheme onlyLast;
  onlyLast.Colors[13] = 0x0000FF;
  TColorScheme gaps;
  gaps.Colors[0] = 0;
  gaps.Colors[5] = 0x123456;
  // The top bit is set, so the stored value is negative; it must survive the trip through text as
  // well.
  gaps.Colors[6] = static_cast<int32_t>(0xF0000000u);
  TColorScheme full;
  for (int i = 0; i < kColorElementCount; ++i) full.Colors[i] = 0x010101 * i;
  const TColorScheme* schemes[] = {&onlyLast, &gaps, &full, &PrintColorScheme()};
  for (const TColorScheme* scheme : schemes) {
    TColorScheme back;
    // The target starts with a value found in none of the schemes, so an element that FromText
    // leaves untouched shows up as a difference.
    back.Colors.fill(7);
    TColorScheme::FromText(back, TColorScheme::ToText(*scheme));
    EXPECT_TRUE(SameColorScheme(back, *scheme)) << TColorScheme::ToText(*scheme);
  }
  EXPECT_EQ(TColorScheme::ToText(TColorScheme()), "");
  const std::string text = TColorScheme::ToText(onlyLast);
  // Unset elements in front of a set one must be written to keep its position: 13 * 8 = 104
  // letters F, then eight digits for element 13, make 112.
  EXPECT_EQ(text.size(), 112u);
  EXPECT_EQ(text.substr(0, 104), std::string(13 * 8, 'F'));
  EXPECT_EQ(text.substr(104), "000000FF");
}

TEST(ColorScheme, BuiltinTextsComeBackUnlessTheyEndUnset) {
  int shorter = 0;
  for (const TBuiltinColorScheme& builtin : BuiltinColorSchemes) {
    TColorScheme scheme;
    TColorScheme::FromText(scheme, builtin.Text);
    const std::string back = TColorScheme::ToText(scheme);
    EXPECT_EQ(back, TrimUnsetTail(builtin.Text)) << builtin.Name;
    if (back != builtin.Text) ++shorter;
  }
  // Counts the built-in texts that end in an unset element. Adding or removing such a scheme
  // changes this number.
  EXPECT_EQ(shorter, 4);
}

TEST(ColorScheme, TextReadsAtMostFourteenWholeColours) {
  TColorScheme scheme;
  // The digits left over after 12 * 8 = 96 are dropped, and elements 12 and 13 become unset.
  TColorScheme::FromText(scheme, std::string(100, '0'));  // twelve whole colours
  for (int i = 0; i < kColorElementCount; ++i)
    EXPECT_EQ(scheme.Colors[i], i < 12 ? 0 : kUnsetSchemeColor) << i;
  // Twenty colours are offered for fourteen elements; the surplus must not be written past the
  // array.
  TColorScheme::FromText(scheme, std::string(20 * 8, '1'));
  EXPECT_EQ(scheme.Colors[13], 0x11111111);
  TColorScheme::FromText(scheme, "1234567");  // too short for one colour
  EXPECT_EQ(scheme.Colors[0], kUnsetSchemeColor);
}

TEST(ColorScheme, DigitValues) {
  struct Case {
    const char* text;
    uint32_t color;
  };
  // Digits are merged bitwise rather than added: eight times 255 added at their places would end
  // in EF, not FF.
  const Case cases[] = {
      {"00abCDef", 0x00ABCDEF},
      {"0000000G", 0x000000FF},  // a non-digit counts as 255: its four bits and the four above
      {"G0000000", 0xF0000000},  // bits above 31 fall away
      {"000G0000", 0x00FF0000},
      {"zzzzzzzz", 0xFFFFFFFF},  // reads as unset
  };
  for (const Case& c : cases) {
    TColorScheme scheme;
    TColorScheme::FromText(scheme, c.text);
    EXPECT_EQ(static_cast<uint32_t>(scheme.Colors[0]), c.color) << c.text;
  }
}

class ColorManagerTest : public ::testing::Test {
 protected:
  // Each case makes its manager from its own options, whatever an earlier case left.
  void SetUp() override { FreeColorManager(); }
  // The handler set by the palette case refers to a local counter of that case, so it must not
  // stay installed afterwards.
  void TearDown() override {
    FreeColorManager();
    OptionsHolder().Data().ColorScheme.clear();
    SetColorSchemeAppliedHandler(nullptr);
    gdi::ResetSysColors();
  }
};

TEST_F(ColorManagerTest, UnsetElementsTakeTheirDefaults) {
  TColorScheme scheme;
  scheme.Colors[ceAutoText] = 0x112233;
  EXPECT_EQ(scheme.GetColor(ceAutoText), 0x112233u);
  EXPECT_EQ(scheme.GetColor(ceSpecialSymbol), gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  EXPECT_EQ(scheme.GetColor(cePageBackground), gdi::GetSysColor(gdi::COLOR_WINDOW));
  EXPECT_EQ(scheme.GetColor(ceSelection), 0xF7DFC8u);
  EXPECT_EQ(scheme.GetColor(ceRulerNewTab), 0x0000FFu);
}

TEST_F(ColorManagerTest, PalettesSwitchAndFollowSystemColours) {
  // The user's scheme comes from the options.
  OptionsHolder().Data().ColorScheme = "FFFFFFFF0000FF00";
  int applied = 0;
  SetColorSchemeAppliedHandler([&] { ++applied; });

  // The options must be filled before this first call, which makes the manager. The first group of
  // the text leaves ceAutoText unset, the second gives ceSelection 0x00FF00.
  TColorManager& manager = ColorManager();
  EXPECT_EQ(&manager.ActivePalette(), &manager.SchemePalette());
  EXPECT_EQ(manager.ActivePalette().Color(ceSelection), 0x00FF00u);
  manager.UseDefaultPalette();
  EXPECT_EQ(manager.ActivePalette().Color(ceSelection), 0xF1CDA8u);
  EXPECT_EQ(manager.ActivePalette().Color(cePageBackground), 0xFFFFFFu);

  // A system colour change reaches unset elements of both palettes on ApplyScheme, and the
  // print palette stays active.
  const int index = gdi::COLOR_WINDOWTEXT;
  const TColorRef newText = 0x123456;
  ASSERT_TRUE(gdi::SetSysColors(1, &index, &newText));
  OptionsHolder().Data().ColorScheme = "FFFFFFFF000000FF";
  manager.ApplyScheme();
  // The handler was installed before the manager was made, so a count of 1 also shows that neither
  // making it nor switching palettes calls the handler.
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(manager.SchemePalette().Color(ceAutoText), newText);
  EXPECT_EQ(manager.SchemePalette().Color(ceSelection), 0x0000FFu);
  EXPECT_EQ(manager.ActivePalette().Color(ceRulerText), newText);  // unset in the print scheme
  EXPECT_EQ(manager.ActivePalette().Color(ceAutoText), 0u);        // set in the print scheme
  manager.UseSchemePalette();
  EXPECT_EQ(&manager.ActivePalette(), &manager.SchemePalette());
}

TEST_F(ColorManagerTest, BrushIsRemadeWhenTheColourChanges) {
  TPaletteColor color;
  color.SetColor(0x0000FF);
  const gdi::HBRUSH first = PaletteColorBrush(color);
  ASSERT_TRUE(first);
  EXPECT_EQ(PaletteColorBrush(color), first);
  color.SetColor(0x0000FF);  // same colour: same brush
  EXPECT_EQ(PaletteColorBrush(color), first);
  color.SetColor(0x00FF00);
  // A type of 0 means the handle is no longer valid: SetColor frees the old brush at once, so no
  // caller may keep a brush across a colour change.
  EXPECT_EQ(gdi::GetObjectType(first), 0u);
  const gdi::HBRUSH second = PaletteColorBrush(color);
  gdi::LOGBRUSH log{};
  // The colour is read back from the brush because a freed handle value may be given out again,
  // which makes comparing handles unreliable.
  ASSERT_NE(gdi::GetObject(second, sizeof log, &log), 0);
  EXPECT_EQ(log.lbColor, 0x00FF00u);
}

TEST(ColorName, NamesAndComponents) {
  struct Case {
    TColorRef color;
    const char* name;
  };
  // A colour holds red in its lowest byte, so 0x030201 reads as RGB(1,2,3).
  const Case cases[] = {
      {0xFFFF00, "Aqua"},       {0x000000, "Black"},
      {0xFFFFFF, "White"},      {0xFF000000, "Auto"},
      {0x0000FF, "Red"},        {0x993366, "Rebecca Purple"},
      {0x030201, "RGB(1,2,3)"}, {0xFFFFFE, "RGB(254,255,255)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TColorManager::ColorName(c.color), c.name);
  // This also fails if two rows of the table give one colour different names.
  for (const TPredefinedColor& row : PredefinedColors)
    EXPECT_EQ(TColorManager::ColorName(row.Color), row.Name);
}

}  // namespace
}  // namespace qv
