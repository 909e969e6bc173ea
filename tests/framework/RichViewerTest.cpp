// The rich viewer: wrapping at words with its codes, the formats that lines start with, the
// measured line height and font, painting straight onto the window (background, header
// band, invisible codes), re-wrapping on size changes, and a golden of every code.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "document/model/FontManager.h"
#include "framework/RichViewer.h"
#include "framework/WinControlTestSupport.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

constexpr uint8_t kViewerTestFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
// The fake face: every character 6 pixels wide, 9 above the baseline and 3 below.
constexpr int32_t kGlyph = 6;
constexpr int32_t kCell = 12;
constexpr TColorRef kInfoBack = 0xE1FFFF;

class RichViewerTest : public WinControlFixture {
 protected:
  void SetUp() override {
    WinControlFixture::SetUp();
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    face.Advance = kGlyph;
    face.Ascent = 9;
    face.Descent = kCell - 9;
    face.PatternedGlyphs = true;
    fonts_.System().DefaultSpec = face;
    fonts_.System().SetFamilies({{"Times New Roman", 0, kViewerTestFace},
                                 {"Arial", 0, kViewerTestFace},
                                 {"Symbol", 2, kViewerTestFace}});
    gdi::ResetSysColors();
    manager_ = std::make_unique<TFontManager>();
    previousManager_ = FontManager();
    SetFontManager(manager_.get());
  }
  void TearDown() override {
    WinControlFixture::TearDown();
    SetFontManager(previousManager_);
    manager_.reset();
    gdi::SetTextRenderer(previousRenderer_);
  }

  // A root of its own, the earlier ones gone (they would cover it in the host window).
  TProbeControl* FreshRoot() {
    for (TWinControl* root : roots_) delete root;
    roots_.clear();
    return Root({0, 0, 400, 300});
  }
  // A viewer inside a fresh root, set up as the owners do: width first, then the text.
  TRichViewer* Viewer(int32_t width, const std::string& text, int32_t margin = 6,
                      int32_t height = 100) {
    TProbeControl* root = FreshRoot();
    auto* viewer = new TRichViewer(nullptr);
    viewer->SetBounds(0, 0, width, height);
    viewer->SetParent(root);
    viewer->Margin = margin;
    viewer->BackColor = kInfoBack;
    viewer->FontSize = 8;
    viewer->SetText(text);
    return viewer;
  }

  // The lines as substrings of the text; they must follow each other without gaps.
  static std::vector<std::string> Lines(const TRichViewer& viewer) {
    std::vector<std::string> out;
    int32_t next = 0;
    for (int32_t i = 0; i < viewer.LineCount(); ++i) {
      const TMessageLine& line = viewer.Line(i);
      EXPECT_EQ(line.Start, next);
      EXPECT_GT(line.Length, 0);
      next = line.Start + line.Length;
      out.push_back(viewer.Text().substr(static_cast<size_t>(line.Start),
                                         static_cast<size_t>(line.Length)));
    }
    EXPECT_EQ(next, static_cast<int32_t>(viewer.Text().size()));
    return out;
  }

  static win::TWindowImage Pixels(TRichViewer* viewer) {
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(viewer->Handle(), true, image));
    return image;
  }
  // The rows holding any pixel of the colour.
  static std::vector<int32_t> RowsWith(const win::TWindowImage& image, uint32_t rgb) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x)
        if (image.At(x, y) == rgb) {
          rows.push_back(y);
          break;
        }
    return rows;
  }

  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousManager_ = nullptr;
};

TEST_F(RichViewerTest, WrapsAtWordsWithCodesAndBreaks) {
  // 60 wide with margins of 6: 48 pixels, eight characters a line.
  struct Case {
    const char* Text;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one two three", {"one two ", "three"}},
      {"^pabc", {"^p", "abc"}},                           // a break at the start: an empty line
      {"One.^p^pTwo.", {"One.^p", "^p", "Two."}},         // one blank line between paragraphs
      {"ab^p", {"ab^p"}},                                 // no empty line after a final break
      {"abcdefgh^pz", {"abcdefgh^p", "z"}},               // a full line keeps its break
      {"ab^", {"ab^"}},                                   // a final "^" taken, never read past
      {"^", {"^"}},
      {"a^^b^Pc^xd", {"a^^b^Pc^xd"}},                     // unknown codes take no width
      {"abcdefghijklmnop^pq", {"abcdefghijklmnop^p", "q"}},  // too wide: alone, break kept
      {"ab abcdefghijklmnop cd", {"ab ", "abcdefghijklmnop ", "cd"}},
      {"abcdefghijklmnop", {"abcdefghijklmnop"}},
      {"abcdefg !", {"abcdefg !"}},                       // punctuation hangs at the end
      {"abcdefg ! next", {"abcdefg ! ", "next"}},
      {"abcdefg x", {"abcdefg ", "x"}},                   // a letter does not
      {"abcdefg  x", {"abcdefg  ", "x"}},                 // a second space hangs too
      {"abc^bdefgh ij", {"abc^b", "defgh ij"}},           // codes stay on the line they end
      {"abcdefghij^p", {"abcdefghij^p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TRichViewer* viewer = Viewer(60, c.Text);
    EXPECT_EQ(Lines(*viewer), c.Lines);
  }
}

TEST_F(RichViewerTest, LinesStartWithTheFormatInForce) {
  TMessageFormat plain;
  TMessageFormat bold;
  bold.Bold = 1;
  TMessageFormat redItalic;
  redItalic.Italic = 1;
  redItalic.ColorIndex = 6;
  // Bold opened on one line stays on until "^b"; "^d" drops everything.
  TRichViewer* viewer = Viewer(60, "^bone two three^b four ^R^ifive six^d seven");
  ASSERT_EQ(Lines(*viewer), (std::vector<std::string>{"^bone two ", "three^b ", "four ^R^i",
                                                      "five six^d ", "seven"}));
  const TMessageFormat expected[] = {plain, bold, plain, redItalic, plain};
  for (int32_t i = 0; i < viewer->LineCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(viewer->Line(i).StartFormat, expected[i]);
  }

  // "^d" goes back to the owner's default format, which also starts the text.
  TRichViewer* other = Viewer(60, "x^b^u^Fabcdefgh^d y", 6, 100);
  TMessageFormat base;
  base.Italic = 1;
  base.ColorIndex = 8;
  other->DefaultFormat = base;
  other->SetText(other->Text());
  ASSERT_EQ(Lines(*other), (std::vector<std::string>{"x^b^u^F", "abcdefgh^d ", "y"}));
  TMessageFormat changed = base;
  changed.Bold = 1;
  changed.Underline = 1;
  changed.ColorIndex = 10;
  EXPECT_EQ(other->Line(0).StartFormat, base);
  EXPECT_EQ(other->Line(1).StartFormat, changed);
  EXPECT_EQ(other->Line(2).StartFormat, base);
}

TEST_F(RichViewerTest, CodesMapToTheirFormats) {
  struct Case {
    char Code;
    bool Applies;
    TMessageFormat After;
  };
  TMessageFormat start;
  start.Bold = 1;
  start.ColorIndex = 7;
  TMessageFormat fallback;
  fallback.StrikeOut = 1;
  auto with = [&](auto change) {
    TMessageFormat f = start;
    change(f);
    return f;
  };
  const Case cases[] = {
      {'d', true, fallback},
      {'b', true, with([](TMessageFormat& f) { f.Bold = 0; })},
      {'i', true, with([](TMessageFormat& f) { f.Italic = 1; })},
      {'u', true, with([](TMessageFormat& f) { f.Underline = 1; })},
      {'s', true, with([](TMessageFormat& f) { f.StrikeOut = 1; })},
      {'A', true, with([](TMessageFormat& f) { f.ColorIndex = 5; })},
      {'R', true, with([](TMessageFormat& f) { f.ColorIndex = 6; })},
      {'B', true, with([](TMessageFormat& f) { f.ColorIndex = 7; })},
      {'G', true, with([](TMessageFormat& f) { f.ColorIndex = 8; })},
      {'C', true, with([](TMessageFormat& f) { f.ColorIndex = 9; })},
      {'F', true, with([](TMessageFormat& f) { f.ColorIndex = 10; })},
      {'p', false, start},
      {'P', false, start},
      {'D', false, start},
      {'^', false, start},
      {'\0', false, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Code));
    TMessageFormat f = start;
    EXPECT_EQ(ApplyMessageCode(f, c.Code, fallback), c.Applies);
    EXPECT_EQ(f, c.After);
  }
}

TEST_F(RichViewerTest, MeasuresInArialAtTheScreenSizeOfFontSize) {
  TRichViewer* viewer = Viewer(200, "ab ^bcd");
  // The fake face's cell at any size.
  EXPECT_EQ(viewer->LineHeight(), kCell);
  // The last run drawn: bold Arial, 8 points at 96 pixels per inch asked as -11 pixels.
  const TSharedFont* font = manager_->CurrentSharedFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Key[caFont], manager_->ArialIndex());
  EXPECT_EQ(font->Key[caSize], -11);
  EXPECT_EQ(font->Key[caBold], 1);
  EXPECT_EQ(font->Key[caItalic], 0);
}

TEST_F(RichViewerTest, PaintsAtOnceLineByLineWithTheBackgroundAroundThem) {
  // Three lines, 4 pixels of margin: text rows start at 4, 16 and 28; the rest is filled.
  TRichViewer* viewer = Viewer(60, "a^pb^pc", 4, 50);
  ASSERT_EQ(viewer->LineCount(), 3);
  const win::TWindowImage image = Pixels(viewer);
  const uint32_t text = 0x000000;  // the window-text colour
  std::vector<int32_t> rows = RowsWith(image, text);
  ASSERT_FALSE(rows.empty());
  std::vector<int32_t> tops;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i] != rows[i - 1] + 1) tops.push_back(rows[i]);
  EXPECT_EQ(tops, (std::vector<int32_t>{4, 4 + kCell, 4 + 2 * kCell}));
  for (int32_t y : {0, 3, 4 + 3 * kCell, 49}) {
    SCOPED_TRACE(y);
    for (int32_t x = 0; x < image.Width; ++x) ASSERT_EQ(image.At(x, y), 0xFFFFE1u);
  }
  // The left margin of a line is background too.
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(image.At(x, 8), 0xFFFFE1u);
}

TEST_F(RichViewerTest, AnEmptyTextFillsTheMarginHeaderAndRest) {
  for (const TColorRef back : {kInfoBack, TColorRef{0}}) {
    SCOPED_TRACE(back);
    TProbeControl* root = FreshRoot();
    auto* viewer = new TRichViewer(nullptr);
    viewer->SetBounds(0, 0, 40, 30);
    viewer->SetParent(root);
    viewer->Margin = 4;
    viewer->HeaderHeight = 6;
    if (back != 0) viewer->BackColor = back;  // 0: left as it is (black)
    TRect told{};
    viewer->OnPaintHeader = [&](TCanvas& canvas, const TRect& rect) {
      told = rect;
      canvas.Brush().ApplyColor(0x00FF00);
      canvas.FillRectangle(TRect{0, 0, 10, rect.Bottom});
    };
    viewer->SetText("");
    EXPECT_EQ(viewer->LineCount(), 0);
    EXPECT_EQ(told, (TRect{0, 0, 40, 6}));
    const win::TWindowImage image = Pixels(viewer);
    const uint32_t rgb = back == 0 ? 0u : 0xFFFFE1u;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const bool header = y >= 4 && y < 10 && x < 10;
        ASSERT_EQ(image.At(x, y), header ? 0x00FF00u : rgb) << x << "," << y;
      }
    viewer->OnPaintHeader = nullptr;  // the painter's locals end with this pass
  }
}

TEST_F(RichViewerTest, CodesShowNothing) {
  // Each coded text paints exactly as the plain one.
  struct Case {
    const char* Coded;
    const char* Plain;
  };
  const Case cases[] = {
      {"a^^b^Pc", "abc"},
      {"ab^", "ab"},
      {"ab^p", "ab"},
      {"^b^i^d^Aab", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Coded);
    const win::TWindowImage coded = Pixels(Viewer(60, c.Coded, 4, 20));
    const win::TWindowImage plain = Pixels(Viewer(60, c.Plain, 4, 20));
    EXPECT_TRUE(coded == plain);
  }
}

TEST_F(RichViewerTest, EverySizeChangeWrapsAgain) {
  TRichViewer* viewer = Viewer(60, "one two three four");
  EXPECT_EQ(Lines(*viewer), (std::vector<std::string>{"one two ", "three ", "four"}));
  viewer->SetWidth(200);
  EXPECT_EQ(Lines(*viewer), (std::vector<std::string>{"one two three four"}));
  viewer->SetWidth(36);  // 24 pixels: four characters
  EXPECT_EQ(Lines(*viewer), (std::vector<std::string>{"one ", "two ", "three ", "four"}));
  // A new height repaints: the rest below the lines is filled down to the new bottom.
  viewer->SetHeight(150);
  const win::TWindowImage image = Pixels(viewer);
  EXPECT_EQ(image.At(0, 149), 0xFFFFE1u);
}

TEST_F(RichViewerTest, IsAPublishedControlClass) {
  const auto classes = RichViewerClasses();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0], &TRichViewer::StaticClass());
  const auto all = ControlClasses();
  EXPECT_NE(std::find(all.begin(), all.end(), &TRichViewer::StaticClass()), all.end());
  std::unique_ptr<TComponent> made(classes[0]->Create(nullptr));
  EXPECT_NE(dynamic_cast<TRichViewer*>(made.get()), nullptr);
}

TEST_F(RichViewerTest, EveryCodeMatchesTheGolden) {
  const std::string text =
      "Plain ^bbold^b ^iitalic^i ^uunder^u ^sstrike^s^p"
      "^Rred ^Bblue ^Ggreen ^Ccorn ^Fmagenta ^Atext^p"
      "^b^u^RAll on^d, then reset.^p^p"
      "A wrapped paragraph that runs over the width of the viewer, "
      "^bbold across^b the break; a longwordwiderthanthewholelineofthisviewer^p"
      "ends it!";
  TRichViewer* viewer = Viewer(200, text, 4);
  viewer->SetHeight(2 * 4 + viewer->LineCount() * viewer->LineHeight());
  const win::TWindowImage image = Pixels(viewer);
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/framework-richviewer/codes");
}

}  // namespace
}  // namespace qv::test
