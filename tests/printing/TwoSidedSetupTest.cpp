// Two-sided set-up: the settings' text form, the per-printer list, the wizard's page order,
// the prompt's texts and the picture recipes.
#include <gtest/gtest.h>

#include "printing/TwoSided.h"

namespace qv {
namespace {

// The first three characters are the three fields in order, limited to 0-1, 0-1 and 0-3. A fourth
// character is ignored ("1031" reads like "103"), but one bad digit resets all three fields: "204"
// does not keep its valid 4-less part.
TEST(TwoSidedSettings, TextForm) {
  struct TCase {
    const char* Text;
    TTwoSidedSettings Settings;
  };
  const TCase cases[] = {
      {"000", {0, 0, 0}}, {"103", {1, 0, 3}}, {"012", {0, 1, 2}}, {"1031", {1, 0, 3}},
      // Short or out-of-range texts read as "000".
      {"10", {0, 0, 0}},  {"", {0, 0, 0}},    {"204", {0, 0, 0}}, {"004", {0, 0, 0}},
      {"0x1", {0, 0, 0}}, {"/00", {0, 0, 0}},
  };
  for (const TCase& c : cases) EXPECT_EQ(DecodeTwoSidedSettings(c.Text), c.Settings) << c.Text;
  // All 2 * 2 * 4 = 16 valid settings must survive encoding and decoding, so a wider field range
  // needs wider loops here.
  for (uint8_t d = 0; d < 2; ++d)
    for (uint8_t b = 0; b < 2; ++b)
      for (uint8_t f = 0; f < 4; ++f) {
        const TTwoSidedSettings s{d, b, f};
        EXPECT_EQ(DecodeTwoSidedSettings(EncodeTwoSidedSettings(s)), s);
      }
}

TEST(TwoSidedSettings, PrinterListKeepsOnePairPerNameNewestFirst) {
  // The stored text alternates a name and its settings, all joined by "||". Find returns default
  // settings for an unknown name, so only the found flag tells that case from a stored "000".
  TTwoSidedPrinterList list("office||001||home||103");
  bool found = false;
  EXPECT_EQ(list.Find("home", &found), (TTwoSidedSettings{1, 0, 3}));
  EXPECT_TRUE(found);
  EXPECT_EQ(list.Find("lab", &found), TTwoSidedSettings{});
  EXPECT_FALSE(found);
  // A settings text is never taken for a name.
  EXPECT_EQ(list.Find("001", &found), TTwoSidedSettings{});
  EXPECT_FALSE(found);

  // Storing a known name replaces its pair and moves it to the front; "office" slips to second
  // place and no second "home" appears.
  list.Store("home", {0, 0, 2});
  EXPECT_EQ(list.Stored(), "home||002||office||001");
  list.Store("lab", {1, 1, 0});
  EXPECT_EQ(list.Stored(), "lab||110||home||002||office||001");

  // A stored value cut short: its last name has no settings line and counts as absent.
  TTwoSidedPrinterList cut("office||001||home");
  EXPECT_EQ(cut.Find("home", &found), TTwoSidedSettings{});
  EXPECT_FALSE(found);
  EXPECT_TRUE(TTwoSidedPrinterList("").Lines().empty());
}

TEST(TwoSidedWizard, PathsOfDuplexAndOtherPrinters) {
  using P = TTwoSidedWizardPage;
  const TTwoSidedSettings duplex{1, 0, 0}, plain{0, 0, 0};
  // The loops end only when Finished comes back, so a page that leads to itself would hang the
  // test.
  std::vector<P> path{P::Main};
  while (path.back() != P::Finished) path.push_back(TwoSidedWizardNext(path.back(), duplex));
  EXPECT_EQ(path, (std::vector<P>{P::Main, P::Duplex, P::Finished}));
  path = {P::Main};
  while (path.back() != P::Finished) path.push_back(TwoSidedWizardNext(path.back(), plain));
  EXPECT_EQ(path, (std::vector<P>{P::Main, P::NonDuplex1, P::NonDuplex2, P::Finished}));
  // Back takes no settings because the two branches share no page after Main, which leaves one
  // predecessor for each page tested.
  EXPECT_EQ(TwoSidedWizardBack(P::NonDuplex2), P::NonDuplex1);
  EXPECT_EQ(TwoSidedWizardBack(P::NonDuplex1), P::Main);
  EXPECT_EQ(TwoSidedWizardBack(P::Duplex), P::Main);
  EXPECT_NE(TwoSidedWizardHeading(P::Duplex), TwoSidedWizardHeading(P::Main));
}

TEST(TwoSidedPrompt, Texts) {
  // The first text counts sheets, the second counts printed pages. A count of 1 selects the
  // singular wording, and the third setting selects UP for 1 and DOWN for 2.
  EXPECT_EQ(TwoSidedPromptFirstText(6),
            "Please place 6 blank paper sheet(s) in the input tray of your printer, then click OK.");
  EXPECT_EQ(TwoSidedPromptSecondText(1, {0, 0, 1}),
            "When printing of the first side is complete, please move the sheet of paper back into "
            "the input tray with the blank side facing UP, then click OK.");
  EXPECT_EQ(TwoSidedPromptSecondText(3, {0, 0, 2}),
            "When printing of the 3 page(s) is complete, please move the stack of printed pages "
            "back into the input tray with the blank side facing DOWN, then click OK.");
}

TEST(TwoSidedPictures, Recipes) {
  // The first number reappears in the first overlay's name, while the second is two below the
  // number in the other overlay's name: 5 gives DPLX7 and 3 gives DPLX5.
  const TDuplexPictureRecipe both = DuplexPictureRecipe({6, 5});
  EXPECT_EQ(both.Base, "DPLXMAIN2");
  ASSERT_EQ(both.Overlays.size(), 2u);
  EXPECT_EQ(both.Overlays[0].Name, "DPLX6");
  EXPECT_TRUE(both.Overlays[0].AtTopLeft);
  EXPECT_EQ(both.Overlays[1].Name, "DPLX7");
  const TDuplexPictureRecipe step2 = DuplexPictureRecipe({4, 3});
  EXPECT_EQ(step2.Base, "DPLXMAIN1");
  ASSERT_EQ(step2.Overlays.size(), 2u);
  EXPECT_EQ(step2.Overlays[0].Name, "DPLX4");
  EXPECT_FALSE(step2.Overlays[0].AtTopLeft);
  EXPECT_EQ(step2.Overlays[1].Name, "DPLX5");
}

}  // namespace
}  // namespace qv
