// The Font Format dialog's preview: the sample text it shows, one line however many blanks the
// text holds, placed in the box (the room an underline needs), and redrawn as the controls
// change. The document layer runs for real over fake fonts (a 12-point character is 10 x 16
// pixels, a blank 5), with the formatting workers installed.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "dialogs/FontDialog.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/TextInput.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/ColorManager.h"
#include "document/model/DocStandIns.h"
#include "document/model/FontManager.h"
#include "document/model/KerningManager.h"
#include "document/model/TabManager.h"
#include "document/structure/Selection.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::test {
namespace {

class TPreviewShell : public TFakeShell {
 public:
  TDoc* ActiveDocument() override { return Active; }
  TDoc* Active = nullptr;
};

class FontPreview : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    brush_ = FormatBrush();
    fonts::TFakeFontSystem& system = fake_.System();
    system.SetFamilies({{"Times New Roman", 0, fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE},
                        {"Arial", 0, fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE}});
    fonts::TFakeFontSpec face;
    face.Advance = 80;
    face.Ascent = 96;
    face.Descent = 32;
    face.InternalLeading = 16;
    face.Advances[U' '] = 40;
    face.Advances[0x00A0] = 40;
    face.ReferenceHeight = 128;
    face.PatternedGlyphs = true;
    system.DefaultSpec = face;
    system.Rescan();
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fontManager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fontManager_.get());
    previousParLayout_ = SetParLayout(&LineLayout());
    previousLayout_ = SetDocLayout(&DocumentLayout());
    previousShell_ = SetDocShell(&shell_);
    TabManager().ResetCache();
    ColorManager().UseSchemePalette();
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) workers_[kind] = SetActionWorker(kind, {});
    RegisterPageWorkers();
    RegisterFormattingWorkers();
    RegisterTextInputWorkers();
  }
  void TearDown() override {
    FontPreviewText().clear();
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) SetActionWorker(kind, workers_[kind]);
    active_.reset();
    DialogFixture::TearDown();  // the forms go before the layer under them
    SetDocShell(previousShell_);
    SetDocLayout(previousLayout_);
    SetParLayout(previousParLayout_);
    SetFontManager(previousFonts_);
    fontManager_.reset();
    FreeBoxPools();
    KerningManager().Clear();
    TabManager().ResetCache();
    ColorManager().ApplyScheme();
    gdi::SetTextRenderer(previousRenderer_);
    FormatBrush() = brush_;
  }

  TFontFormatForm* Open(std::initializer_list<std::pair<int32_t, int32_t>> set) {
    TCharFormat f = DefaultCharFormat();
    f[caFont] = fontManager_->RegisteredFontIndex("Times New Roman");
    if (f[caFont] < 0) f[caFont] = fontManager_->RegisterFont("Times New Roman", 0, false);
    f[caColor] = kAutoColor;
    for (const auto& [index, value] : set) f[static_cast<size_t>(index)] = value;
    return Keep(new TFontFormatForm(nullptr, f, 9000, 0));
  }
  static TRgbImage Image(const TFontFormatForm& form) {
    const TPreviewBitmap& b = form.PreviewBitmap;
    return ImageFromPixels(b.Bits(), b.Width(), b.Width(), b.Height());
  }
  // The rows and columns inside the frame that hold the text colour.
  static TRect Ink(const TRgbImage& image, TColorRef ink) {
    TRect r{image.Width, image.Height, -1, -1};
    for (int32_t y = 1; y + 1 < image.Height; ++y)
      for (int32_t x = 1; x + 1 < image.Width; ++x)
        if (image.At(x, y) == (ink & 0xFFFFFF)) {
          r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
        }
    return r;
  }
  static TColorRef Text() { return ColorManager().ActivePalette().Color(ceAutoText) & 0xFFFFFF; }

  fonts::TFakeFontScope fake_;
  TPreviewShell shell_;
  std::unique_ptr<TFontManager> fontManager_;
  std::unique_ptr<TDoc> active_;
  std::array<TActionWorker, kActionKindCount> workers_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  TFontManager* previousFonts_ = nullptr;
  IParLayout* previousParLayout_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  IDocShell* previousShell_ = nullptr;
  TFormatBrush brush_;
};

TEST_F(FontPreview, TheSampleComesFromTheOverrideTheSelectionTheNameOrPreview) {
  // The active document: "  Picked words  " selected in its first paragraph.
  active_ = std::make_unique<TDoc>(true);
  active_->InitNewDocument();
  const std::string typed = "xx  Picked\twords  yy";
  const uint16_t flags = 0;
  active_->PerformAction(13, TActionArgs().Add(&typed).Add(&flags));
  struct Case {
    const char* name;
    std::u16string override;
    bool selected;
    std::string fontName;
    std::u16string shown;
  };
  const Case cases[] = {
      {"the override wins", u"a b", true, "Arial", u"a\u00A0b"},
      {"the selection, trimmed, its tab a blank", u"", true, "Arial", u"Picked\u00A0words"},
      {"no selection: the font name", u"", false, "Times New Roman", u"Times\u00A0New\u00A0Roman"},
      {"nothing: Preview", u"", false, "", u"Preview"},
      {"blanks only count as nothing", u"   ", false, "", u"Preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell_.Active = active_.get();
    if (c.selected)
      SetSelection(*active_, 0, 2, 0, 18, 0);
    else
      SetSelection(*active_, 0, 0, 0, 0, 0);
    FontPreviewText() = c.override;
    EXPECT_EQ(FontPreviewSample(c.fontName),
              u"_______\u00A0\u00A0\u00A0" + c.shown + u"\u00A0\u00A0\u00A0_______");
  }
  // A selection longer than the preview could ever show is cut.
  const std::string longText(3 * kFontPreviewSourceChars, 'w');
  active_->PerformAction(13, TActionArgs().Add(&longText).Add(&flags));
  SetSelection(*active_, 0, 0, 0, active_->ParLength(0) - 1, 0);
  FontPreviewText().clear();
  EXPECT_EQ(FontPreviewSample("").size(), static_cast<size_t>(kFontPreviewSourceChars) + 20);
  shell_.Active = nullptr;
}

// A sample with blanks stays on one line, centred in the box, on the scheme's background in
// the scheme's frame; one longer than the page shows only its first line.
TEST_F(FontPreview, ATextWithBlanksStaysOnOneLine) {
  for (int i = 0; i < 50; ++i) FontPreviewText() += u"Words and blanks ";
  auto* form = Open({{caSize, 24}, {caUnderline, 1}});
  const TRgbImage image = Image(*form);
  ASSERT_EQ(image.Width, 380);
  ASSERT_EQ(image.Height, 66);
  const TRect ink = Ink(image, Text());
  // One line of 16-pixel characters (with the underline below), cut at both sides.
  EXPECT_LE(ink.Bottom - ink.Top, 20);
  EXPECT_EQ(ink.Left, 1);
  EXPECT_EQ(ink.Right, 379);
  const TColorPalette& palette = ColorManager().ActivePalette();
  EXPECT_EQ(image.At(5, 3), palette.Color(cePageBackground) & 0xFFFFFF);
  EXPECT_EQ(image.At(0, 0), palette.Color(cePageBorder) & 0xFFFFFF);
  EXPECT_EQ(image.At(379, 65), palette.Color(cePageBorder) & 0xFFFFFF);
  ExpectMatchesGolden(image, "golden/dialogs/font-preview");
}

// The line sits in the middle of the box; an underlined one whose height x 1.4 passes the box
// ends that height at the bottom.
TEST_F(FontPreview, TheLineIsCentredUnlessTheUnderlineNeedsRoom) {
  FontPreviewText() = u"Ab";
  struct Case {
    int32_t halfPoints;
    int32_t underline;
    int32_t inkTop;  // a character's top row: the line's top (no leading above the ascent)
  };
  // 12 pt: 16 pixels high, (66 - 16) / 2 = 25. 8 pt: 11 high (the 10-point paragraph mark of
  // a new document does not count), 27. 36 pt: 48 high, 9, but 48 x 1.4 = 67 > 66 puts the
  // top at 66 - 67 when underlined.
  const Case cases[] = {{24, 0, 25}, {24, 1, 25}, {16, 0, 27}, {72, 0, 9}, {72, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.halfPoints << " half points, underline " << c.underline);
    auto* form = Open({{caSize, c.halfPoints}, {caUnderline, c.underline}});
    const TRect ink = Ink(Image(*form), Text());
    EXPECT_EQ(ink.Top, std::max(1, c.inkTop));
    // Centred horizontally on "_______   Ab   _______" when it fits.
    if (ink.Left > 1) {
      EXPECT_NEAR(ink.Left + ink.Right, 380, 3);
    }
  }
}

TEST_F(FontPreview, TheDrawingFollowsTheControls) {
  FontPreviewText() = u"Ab";
  auto* form = Open({{caSize, 24}});
  const TRgbImage before = Image(*form);
  const TRect small = Ink(before, Text());
  // A larger size from the list: the line grows.
  const int32_t item = form->FontSizeLstBx->Items()->IndexOfObject(TList::FromInt(48));
  ASSERT_GE(item, 0);
  form->FontSizeLstBx->SetItemIndex(item);
  form->ControlChange(form->FontSizeLstBx);
  const TRect large = Ink(Image(*form), Text());
  EXPECT_GT(large.Bottom - large.Top, small.Bottom - small.Top);
  // A colour: the text takes it.
  const int32_t red = 0x0000FF;
  form->ColorCmbBx->Pal().CurrentColor = static_cast<uint32_t>(red);
  form->ControlChange(form->ColorCmbBx);
  EXPECT_LT(Ink(Image(*form), Text()).Right, 0);
  EXPECT_GT(Ink(Image(*form), red).Right, 0);
  // "(Any)" is drawn as no highlight: nothing but text and background inside the frame.
  form->Values[caHighlight] = kAnyHighlight;
  form->RenderFontPreview();
  const TRgbImage any = Image(*form);
  const TColorRef background = ColorManager().ActivePalette().Color(cePageBackground) & 0xFFFFFF;
  int32_t other = 0;
  for (int32_t y = 1; y + 1 < any.Height; ++y)
    for (int32_t x = 1; x + 1 < any.Width; ++x)
      if (any.At(x, y) != background && any.At(x, y) != static_cast<TColorRef>(red)) ++other;
  EXPECT_EQ(other, 0);
}

// A font name typed (not chosen from the list) is the face the preview draws, as soon as it
// names an installed family in any case; a name of no font keeps the face shown.
TEST_F(FontPreview, TheDrawingFollowsATypedFontName) {
  fonts::TFakeFontSpec wide = fake_.System().DefaultSpec;
  wide.Advance = 160;
  fake_.System().SetSpec("Arial", wide);
  fake_.System().Rescan();
  FontPreviewText() = u"Ab";
  auto* form = Open({{caSize, 24}});
  const int32_t narrow = Ink(Image(*form), Text()).Right - Ink(Image(*form), Text()).Left;
  form->FontNameEdt->SetCaption("Aria");
  EXPECT_EQ(Ink(Image(*form), Text()).Right - Ink(Image(*form), Text()).Left, narrow);
  form->FontNameEdt->SetCaption("arial");
  const TRect typed = Ink(Image(*form), Text());
  EXPECT_GT(typed.Right - typed.Left, narrow);
  // The name typed back to the first face draws that face again.
  form->FontNameEdt->SetCaption("Times New Roman");
  EXPECT_EQ(Ink(Image(*form), Text()).Right - Ink(Image(*form), Text()).Left, narrow);
}

}  // namespace
}  // namespace qv::test
