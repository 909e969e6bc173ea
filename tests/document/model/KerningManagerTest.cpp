/*
 * Checks how kerning pairs are looked up and how the manager caches them. SelectPairs returns the
 * set for a format and a pixel height, asking the pair source only when no such set exists yet.
 * Most tests replace that source with a counting fake, and the last one goes through a fake font
 * selected into a device context.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "document/model/KerningManager.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace qv {
namespace {

// Pairs of a made-up font: each call counts, so tests see when a set is loaded.
class TFakePairs : public IKerningPairSource {
 public:
  std::vector<TKernPair> KerningPairs(gdi::HDC) override {
    ++Loads;
    return Pairs;
  }
  std::vector<TKernPair> Pairs;
  int Loads = 0;
};

class KerningTest : public ::testing::Test {
 protected:
  // The earlier source is kept for TearDown, which also frees the shared manager so that no set
  // loaded from this fake reaches another test.
  void SetUp() override { previous_ = SetKerningPairSource(&font_); }
  void TearDown() override {
    SetKerningPairSource(previous_);
    FreeKerningManager();
  }
  TFakePairs font_;
  IKerningPairSource* previous_ = nullptr;
};

TEST_F(KerningTest, AmountsOfPairs) {
  const std::vector<TKernPair> pairs = {
      {'A', 'T', -3}, {'A', 'V', -4}, {'A', 'Y', -5},   {'A', 0x2019, -7},  // last: not counted
      {'T', 'a', -2}, {'T', 'o', 1},  {0x100, 'A', -9},                     // first above 255
  };
  const TKerningPairs set(DefaultCharFormat(), pairs);
  // All seven pairs are counted, although two of them look up as 0.
  EXPECT_EQ(set.PairCount(), 7);
  struct Case {
    uint16_t first, second;
    int32_t amount;
  };
  // The misses sit at different places: W falls between two known seconds, A comes before the
  // first, and B has no pairs at all.
  const Case cases[] = {
      {'A', 'T', -3}, {'A', 'V', -4},   {'A', 'Y', -5},  {'T', 'o', 1},
      {'T', 'a', -2}, {'A', 'W', 0},    {'A', 'A', 0},   {'A', 'Z', 0},
      {'B', 'A', 0},  {'A', 0x2019, 0}, {0x100, 'A', 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(set.KernAmount(c.first, c.second), c.amount) << c.first << " " << c.second;
}

TEST_F(KerningTest, FontWithoutPairsKernsNothing) {
  TKerningPairs& set = KerningManager().SelectPairs(DefaultCharFormat(), 16, gdi::HDC());
  EXPECT_EQ(set.PairCount(), 0);
  EXPECT_EQ(set.KernAmount('A', 'V'), 0);
  SetKerningPairSource(nullptr);  // no font layer at all
  TCharFormat bold = DefaultCharFormat();
  // Bold makes a new key, so the set cached above cannot answer and the absent source is really
  // met.
  bold[caBold] = 1;
  EXPECT_EQ(KerningManager().SelectPairs(bold, 16, gdi::HDC()).KernAmount('A', 'V'), 0);
}

TEST_F(KerningTest, SetsAreLoadedOncePerFormatAndHeight) {
  font_.Pairs = {{'A', 'V', -4}};
  TKerningManager& manager = KerningManager();
  TCharFormat format = DefaultCharFormat();
  TKerningPairs* at16 = &manager.SelectPairs(format, 16, gdi::HDC());
  EXPECT_EQ(at16->KernAmount('A', 'V'), -4);
  // The key stores the requested height in the size attribute, replacing the format's own 24.
  EXPECT_EQ(at16->Key()[caSize], 16);

  // Colour and size do not take part: the height does.
  format[caColor] = 0x0000FF;
  format[caSize] = 48;
  EXPECT_EQ(&manager.SelectPairs(format, 16, gdi::HDC()), at16);
  TKerningPairs* at32 = &manager.SelectPairs(format, 32, gdi::HDC());
  EXPECT_NE(at32, at16);
  // Italic does take part, which makes the third load after heights 16 and 32.
  format[caItalic] = 1;
  manager.SelectPairs(format, 16, gdi::HDC());
  EXPECT_EQ(font_.Loads, 3);
  EXPECT_EQ(manager.SetCount(), 3);

  // An earlier set is found again in the list.
  EXPECT_EQ(&manager.SelectPairs(DefaultCharFormat(), 16, gdi::HDC()), at16);
  EXPECT_EQ(manager.Current(), at16);
  EXPECT_EQ(font_.Loads, 3);

  // After a system font change every set is loaded anew.
  manager.Clear();
  // Clearing destroys the sets, so at16 and at32 must not be used from here on.
  EXPECT_EQ(manager.Current(), nullptr);
  manager.SelectPairs(DefaultCharFormat(), 16, gdi::HDC());
  EXPECT_EQ(font_.Loads, 4);
}

// Without a stand-in the pairs come from the font selected into the device context.
TEST(KerningFromFontLayer, PairsOfTheSelectedFont) {
  fonts::TFakeFontScope fonts;
  fonts::TFakeFontSpec fontSpec;
  // The pairs are listed with T before A, and both must still be found.
  fontSpec.Kerning = {{'T', 'o', -1}, {'A', 'V', -3}};
  fonts.System().SetSpec("Kerned", fontSpec);
  gdi::IGdiTextRenderer* previous = gdi::SetTextRenderer(&fonts::FontRenderer());
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  gdi::LOGFONTA lf{};
  // A negative height asks GDI for the character height rather than the cell height; it matches
  // the 16 passed to SelectPairs.
  lf.lfHeight = -16;
  lf.lfWeight = 400;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Kerned");
  const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);

  // A local manager starts without sets and takes its own along when the test ends.
  TKerningManager manager;
  const TKerningPairs& set = manager.SelectPairs(DefaultCharFormat(), 16, dc);
  EXPECT_EQ(set.PairCount(), 2);
  EXPECT_EQ(set.KernAmount('A', 'V'), -3);
  EXPECT_EQ(set.KernAmount('T', 'o'), -1);
  EXPECT_EQ(set.KernAmount('V', 'A'), 0);

  // The font has to be deselected before it is deleted, since GDI does not allow deleting an
  // object still selected into a context.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(font);
  gdi::DeleteDC(dc);
  gdi::SetTextRenderer(previous);
}

}  // namespace
}  // namespace qv
