// The file dialogs' preview pane and the enlarged preview windows on the headless backend:
// the picture fitting and wheel rules, the properties page, the pane's empty state for files
// it must not load, the reload rule of a mode change, a small picture drawn centred at its own
// size, the picture window's first size and its proportional sizing, and Esc and a click
// closing both windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "TestSupport/TempDir.h"
#include "document/model/DocObject.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowMetrics.h"
#include "shell/EnlargedPreview.h"
#include "shell/CommandBar.h"
#include "shell/FilePreview.h"

namespace qv::test {
namespace {

// ---- The pure rules ----

TEST(FilePreviewRules, APictureFitsItsPaneByTheLargerReduction) {
  struct Case {
    int32_t w, h, paneW, paneH;
    TFittedSize expected;
  };
  const Case cases[] = {
      {50, 40, 200, 100, {50, 40, false}},       // fits: its own size
      {200, 100, 200, 100, {200, 100, false}},   // exactly the pane
      {400, 100, 200, 100, {200, 50, true}},     // width decides
      {100, 400, 200, 100, {25, 100, true}},     // height decides
      {3000, 1, 200, 100, {200, 2, true}},       // never below 2 pixels
  };
  for (const Case& c : cases) {
    const TFittedSize s = FitPictureSize(c.w, c.h, c.paneW, c.paneH);
    EXPECT_EQ(s.Width, c.expected.Width) << c.w << "x" << c.h;
    EXPECT_EQ(s.Height, c.expected.Height) << c.w << "x" << c.h;
    EXPECT_EQ(s.Fitted, c.expected.Fitted) << c.w << "x" << c.h;
  }
}

TEST(FilePreviewRules, TheWheelMovesByLinesOfTheSmallChangeWithinTheRange) {
  EXPECT_EQ(PreviewWheelPosition(100, 120, 3, 5, 1000, 200), 85);   // forward: up
  EXPECT_EQ(PreviewWheelPosition(100, -240, 3, 5, 1000, 200), 130);  // two notches down
  EXPECT_EQ(PreviewWheelPosition(10, 120, 3, 5, 1000, 200), 0);
  EXPECT_EQ(PreviewWheelPosition(790, -120, 3, 5, 1000, 200), 800);  // max less page
  EXPECT_EQ(PreviewWheelPosition(0, -120, 3, 5, 100, 200), 0);       // page larger than the range
}

TEST(FilePreviewRules, AnEmptyDocumentsPropertiesShowNoneInSilverAndNoModificationLines) {
  TDocProps props;
  const std::string rtf = PropertiesPageRtf(props, 3000);
  size_t count = 0;
  for (size_t at = rtf.find("\\cf2 (None)"); at != std::string::npos; at = rtf.find("\\cf2 (None)", at + 1)) ++count;
  EXPECT_EQ(count, 6u);
  EXPECT_NE(rtf.find("\\red192\\green192\\blue192"), std::string::npos);  // colour 2: silver
  EXPECT_NE(rtf.find("\\red0\\green0\\blue128"), std::string::npos);      // colour 1: navy labels
  EXPECT_NE(rtf.find("\\b\\cf1 Title:"), std::string::npos);
  EXPECT_EQ(rtf.find("Last modified"), std::string::npos);

  props.Title = u"Caf\u00e9 {notes}";
  props.CreationTime = 45000.5;
  props.RevisionTime = 45000.5;  // same as created: still no modification lines
  EXPECT_EQ(PropertiesPageRtf(props, 3000).find("Last modified"), std::string::npos);
  props.RevisionTime = 45001.25;
  const std::string changed = PropertiesPageRtf(props, 3000);
  EXPECT_NE(changed.find("Last modified on:"), std::string::npos);
  EXPECT_EQ(changed.find("Last modified by:"), std::string::npos);  // nobody named
  EXPECT_NE(changed.find("Caf\\u233?"), std::string::npos);
  EXPECT_NE(changed.find("\\{notes\\}"), std::string::npos);
  props.LastAuthor = "Ann";
  EXPECT_NE(PropertiesPageRtf(props, 3000).find("Last modified by:"), std::string::npos);
}

TEST(EnlargedPreviewRules, ASmallPictureOpensAtFullSizeALargeOneReducedAndMaximised) {
  const TImagePreviewStart small = ImagePreviewStartSize(300, 200, 1000, 700, 6);
  EXPECT_EQ(small.ClientWidth, 306);
  EXPECT_EQ(small.ClientHeight, 206);
  EXPECT_EQ(small.Zoom, 100);
  EXPECT_FALSE(small.Maximised);
  const TImagePreviewStart narrow = ImagePreviewStartSize(40, 30, 1000, 700, 6);
  EXPECT_EQ(narrow.ClientWidth, 120);  // never narrower
  EXPECT_EQ(narrow.ClientHeight, 36);
  const TImagePreviewStart large = ImagePreviewStartSize(4000, 1400, 1000, 700, 6);
  EXPECT_EQ(large.ClientWidth, 1006);
  EXPECT_EQ(large.ClientHeight, 356);
  EXPECT_EQ(large.Zoom, 25);
  EXPECT_TRUE(large.Maximised);
  EXPECT_EQ(ImagePreviewCaption(1000, 4000), "Preview (zoom: 25%)");
}

TEST(EnlargedPreviewRules, DraggingACornerKeepsTheOppositeCornerAndTheProportions) {
  // A 400 x 200 picture in a window with 16 x 39 pixels of frame and a 6-pixel allowance.
  const TRect start{100, 100, 100 + 406 + 16, 100 + 206 + 39};
  const TPoint maxTrack{4000, 4000};
  struct Case {
    uint32_t edge;
    TRect proposed;
  };
  const Case cases[] = {
      {win::WMSZ_BOTTOMRIGHT, {100, 100, 722, 545}},
      {win::WMSZ_TOPLEFT, {0, 0, 522, 345}},
      {win::WMSZ_TOPRIGHT, {100, 0, 622, 345}},
      {win::WMSZ_BOTTOMLEFT, {0, 100, 522, 445}},
  };
  for (const Case& c : cases) {
    const TRect r = ImagePreviewSizing(c.proposed, c.edge, 400, 200, 6, 16, 39, maxTrack);
    const bool left = c.edge == win::WMSZ_TOPLEFT || c.edge == win::WMSZ_BOTTOMLEFT;
    const bool top = c.edge == win::WMSZ_TOPLEFT || c.edge == win::WMSZ_TOPRIGHT;
    // The opposite corner stays.
    EXPECT_EQ(left ? r.Right : r.Left, left ? start.Right : start.Left) << c.edge;
    EXPECT_EQ(top ? r.Bottom : r.Top, top ? start.Bottom : start.Top) << c.edge;
    // The client (less the allowance) keeps the picture's 2:1 shape.
    const int32_t w = r.Width() - 16 - 6, h = r.Height() - 39 - 6;
    EXPECT_NEAR(w, 2 * h, 2) << c.edge;
  }
  // An edge uses its own direction's zoom: the right edge to 806 client pixels is 200 %.
  const TRect wide = ImagePreviewSizing({100, 100, 100 + 806 + 16, 345}, win::WMSZ_RIGHT, 400, 200, 6, 16, 39, maxTrack);
  EXPECT_EQ(wide.Height(), 406 + 39);
  // The system's largest window bounds the zoom.
  const TRect capped = ImagePreviewSizing({0, 0, 3000, 3000}, win::WMSZ_BOTTOMRIGHT, 400, 200, 6, 16, 39, {1000, 1000});
  EXPECT_LE(capped.Width(), 1000);
  EXPECT_LE(capped.Height(), 1000);
}

// ---- The pane and the windows on the headless backend ----

class FilePreviewTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form({0, 0, 600, 500});
    saved_ = Options();
    pane_ = new TFilePreviewPanel(form_);
    pane_->SetParent(form_);
    pane_->PreviewMode = &mode_;
    pane_->Place({10, 10, 310, 410});
    Drain();
  }
  void TearDown() override {
    Options() = saved_;
    AppFixture::TearDown();
  }
  // A 24-bit BMP of one colour.
  std::string WriteBmp(const char* name, int32_t w, int32_t h, TColorRef color) {
    TBitmap bitmap;
    bitmap.ApplyPixelFormat(pf24bit);
    bitmap.ApplySize(w, h);
    bitmap.Canvas().Brush().ApplyColor(color);
    bitmap.Canvas().FillRectangle({0, 0, w, h});
    const std::string path = dir_.Path(name);
    bitmap.SaveToFile(path);
    return path;
  }
  bool ShowsNone() { return !pane_->Valid() && pane_->InnerPanel()->GetCaption() == "(None)"; }

  TTestDir dir_;
  TTestForm* form_ = nullptr;
  TFilePreviewPanel* pane_ = nullptr;
  uint8_t mode_ = fpmReadable;
  TOptions saved_;
};

TEST_F(FilePreviewTest, AVanishedFileAWildcardAndAFolderShortcutShowNone) {
  pane_->ShowFile(dir_.Path("gone.rtf"));
  EXPECT_TRUE(ShowsNone());
  std::ofstream(dir_.Path("a*.rtf")) << "{\\rtf1 x\\par}";
  pane_->ShowFile(dir_.Path("a*.rtf"));
  EXPECT_TRUE(ShowsNone());
  mkdir(dir_.Path("folder").c_str(), 0700);
  pane_->ShowFile(dir_.Path("folder"));
  EXPECT_TRUE(ShowsNone());
  EXPECT_EQ(pane_->LoadCount(), 0);
  EXPECT_FALSE(pane_->PaintBoxControl()->Visible());
  EXPECT_FALSE(pane_->EnlargeButton()->Visible());
}

TEST_F(FilePreviewTest, ModeNoneLoadsNothingAndSwitchingTheModeReloadsAtOnce) {
  const std::string file = dir_.Path("doc.rtf");
  std::ofstream(file) << "{\\rtf1 x\\par}";
  mode_ = fpmNone;
  pane_->ShowFile(file);
  EXPECT_EQ(pane_->LoadCount(), 0);
  EXPECT_TRUE(ShowsNone());
  pane_->ChangeMode(fpmPageLayout);
  EXPECT_EQ(mode_, fpmPageLayout);
  EXPECT_EQ(pane_->LoadCount(), 1);
  pane_->ShowFile(file);  // the same file, the same mode: no reload when it was shown
  const int32_t loads = pane_->LoadCount();
  pane_->ChangeMode(fpmProperties);
  EXPECT_EQ(pane_->LoadCount(), loads + 1);
  EXPECT_EQ(pane_->ModeBox()->GetItemIndex(), fpmProperties);
}

TEST_F(FilePreviewTest, ASmallPictureIsDrawnAtItsOwnSizeCentred) {
  pane_->PictureMode = true;
  pane_->Place({10, 10, 310, 410});
  const std::string file = WriteBmp("small.bmp", 20, 10, 0x0000FF);
  pane_->ShowFile(file);
  ASSERT_TRUE(pane_->Valid());
  EXPECT_EQ(pane_->FittedBitmap(), nullptr);
  EXPECT_EQ(pane_->CaptionLabel()->GetCaption().rfind(" (20x10), ", 0), 0u);
  EXPECT_TRUE(pane_->EnlargeButton()->Visible());
  EXPECT_FALSE(pane_->ScrollBar()->Visible());
  TPaintBox* box = pane_->PaintBoxControl();
  TBitmap shot;
  shot.ApplyPixelFormat(pf24bit);
  shot.ApplySize(box->Width(), box->Height());
  DrawFittedBitmap(pane_->Picture()->Graphic(), shot.Canvas(), {0, 0, box->Width(), box->Height()}, 0xFFFFFF);
  const int32_t x = (box->Width() - 20) / 2, y = (box->Height() - 10) / 2;
  EXPECT_EQ(shot.Canvas().PixelAt(x, y), 0x0000FFu);
  EXPECT_EQ(shot.Canvas().PixelAt(x + 19, y + 9), 0x0000FFu);
  EXPECT_EQ(shot.Canvas().PixelAt(x - 1, y), 0xFFFFFFu);
  EXPECT_EQ(shot.Canvas().PixelAt(x + 20, y + 9), 0xFFFFFFu);

  // A picture larger than the pane gets a fitted copy, once per file and pane size.
  pane_->ShowFile(WriteBmp("large.bmp", 2000, 100, 0x00FF00));
  ASSERT_NE(pane_->FittedBitmap(), nullptr);
  EXPECT_LE(pane_->FittedBitmap()->WidthValue(), box->Width());
}

TEST_F(FilePreviewTest, EscAndAClickCloseThePictureWindow) {
  TPicture picture;
  picture.LoadFromFile(WriteBmp("p.bmp", 200, 100, 0x00FF00));
  bool shown = false;
  std::string caption;
  backend_->Script([&] {
    win::HWND active = win::GetActiveWindow();
    auto* form = dynamic_cast<TImagePreviewForm*>(WinControlFromWindow(active));
    shown = form != nullptr;
    if (form) caption = form->GetCaption();
    backend_->PressKey(VK_ESCAPE);
  });
  ShowImagePreviewWindow(picture, dir_.Path("p.bmp"), true);
  EXPECT_TRUE(shown);
  EXPECT_EQ(caption, "Preview (zoom: 100%)");

  backend_->Script([&] {
    auto* form = dynamic_cast<TImagePreviewForm*>(WinControlFromWindow(win::GetActiveWindow()));
    ASSERT_NE(form, nullptr);
    TImage* image = form->Image();
    backend_->Click(image->ClientToScreen({image->Width() / 2, image->Height() / 2}));
  });
  ShowImagePreviewWindow(picture, dir_.Path("p.bmp"), false);
}

// A picture larger than the screen: the sizeable window opens reduced and maximised with the
// zoom in its caption; the borderless one shows both scroll bars (a small picture none).
TEST_F(FilePreviewTest, ALargePictureOpensReducedAndMaximised) {
  TPicture picture;
  picture.LoadFromFile(WriteBmp("wide.bmp", 4000, 400, 0x00FF00));
  std::string caption;
  TWindowState state = wsNormal;
  backend_->Script([&] {
    auto* form = dynamic_cast<TImagePreviewForm*>(WinControlFromWindow(win::GetActiveWindow()));
    ASSERT_NE(form, nullptr);
    caption = form->GetCaption();
    state = form->WindowState();
    backend_->PressKey(VK_ESCAPE);
  });
  ShowImagePreviewWindow(picture, dir_.Path("wide.bmp"), true);
  EXPECT_EQ(state, wsMaximized);
  ASSERT_EQ(caption.rfind("Preview (zoom: ", 0), 0u) << caption;
  const int zoom = std::stoi(caption.substr(15));
  EXPECT_GT(zoom, 30);
  EXPECT_LT(zoom, 100);

  for (int32_t width : {4000, 200}) {
    TPicture shown;
    shown.LoadFromFile(WriteBmp("b.bmp", width, 100, 0x00FF00));
    bool vert = false, horz = false;
    backend_->Script([&] {
      auto* form = dynamic_cast<TImagePreviewForm*>(WinControlFromWindow(win::GetActiveWindow()));
      ASSERT_NE(form, nullptr);
      vert = form->ScrollBoxControl()->VertScrollBar()->Visible();
      horz = form->ScrollBoxControl()->HorzScrollBar()->Visible();
      backend_->PressKey(VK_ESCAPE);
    });
    ShowImagePreviewWindow(shown, dir_.Path("b.bmp"), false);
    EXPECT_EQ(vert, width > 1920) << width;
    EXPECT_EQ(horz, width > 1920) << width;
  }
}

TEST_F(FilePreviewTest, EscAndAClickCloseTheDocumentWindow) {
  TDoc doc(true);
  backend_->Script([&] {
    backend_->PressKey(VK_ESCAPE);
  });
  ShowDocPreviewWindow(doc);
  backend_->Script([&] { backend_->Click({200, 200}); });
  ShowDocPreviewWindow(doc);
}

}  // namespace
}  // namespace qv::test
