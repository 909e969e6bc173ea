// The document file previewer over the real loader and layout: RTF files written by the tests
// with the painting fixture's fake font, painted into bitmaps and compared with goldens; the
// bitmap's size against the screen; the quiet load (no box, the shared input buffer kept, the
// status message pushed and popped, the first document freed before the next is made); and
// every hostile input of the formats the loader reads.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/layout/PaintFixture.h"
#include "document/layout/DocLayout.h"
#include "document/layout/DocPreviewer.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/Pagination.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/LoadInput.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/FileUtils.h"
#include "foundation/JpegImage.h"
#include "foundation/LocaleInfo.h"
#include "foundation/ProgramFolders.h"
#include "TestSupport/FolderNames.h"

namespace qv::test {
namespace {

// Windows made for documents record their freeing in the shell's event list.
class TEventWindow : public TNullDocWindow {
 public:
  explicit TEventWindow(std::vector<std::string>& events) : events_(events) {}
  void DocumentFreed(bool) override { events_.push_back("freed"); }

 private:
  std::vector<std::string>& events_;
};

class TPreviewShell : public TFakeShell {
 public:
  IDocWindow* CreateWindow(TDoc&) override {
    Events.push_back("create");
    windows_.push_back(std::make_unique<TEventWindow>(Events));
    return windows_.back().get();
  }
  void PushStatusMessage() override { Events.push_back("push"); }
  void PopStatusMessage() override { Events.push_back("pop"); }
  TEventWindow& LastWindow() { return *windows_.back(); }
  std::vector<std::string> Events;

 private:
  std::vector<std::unique_ptr<TEventWindow>> windows_;
};

// A page of 3000 x 2400 twips (200 x 160 pixels at 100 %) with margins of 300: a text width
// of 160 pixels, sixteen 12-point characters of the fake font.
const char* const kPageRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
    "\\paperw3000\\paperh2400\\margl300\\margr300\\margt300\\margb300"
    "\\pard\\f0\\fs24 A preview of the first page.\\par"
    "\\pard\\qc Centred line\\par}";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TRgbImage ImageOf(const TPreviewBitmap& bitmap) {
  return ImageFromPixels(bitmap.Bits(), bitmap.Width(), bitmap.Width(), bitmap.Height());
}

class PreviewerTest : public PaintTest {
 protected:
  PreviewerTest() {
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    previousShell_ = SetDocShell(&shell_);
    previousLayout_ = SetDocLayout(&DocumentLayout());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    SetScreen(160, 120);
  }
  ~PreviewerTest() override {
    previewer_.Close();
    SetScreenSizeSource(nullptr);
    InitScreenSize();
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
    SetDocLayout(previousLayout_);
    SetDocShell(previousShell_);
    FreeBoxPools();
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }

  static void SetScreen(int32_t width, int32_t height) {
    SetScreenSizeSource([width, height] { return TSize{width, height}; });
    InitScreenSize();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  // The page RTF with its paper size replaced.
  static std::string PageRtf(int32_t width, int32_t height) {
    std::string rtf = kPageRtf;
    const std::string size = "\\paperw3000\\paperh2400";
    rtf.replace(rtf.find(size), size.size(),
                "\\paperw" + std::to_string(width) + "\\paperh" + std::to_string(height));
    return rtf;
  }

  TTestDir dir_;
  TPreviewShell shell_;
  TDocPreviewer previewer_;

 private:
  std::optional<std::string> savedHome_;
  IDocShell* previousShell_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(PreviewerTest, FirstPageAtHundredPercentInABitmapSizedForThePage) {
  TMessageRecorder recorder;
  ASSERT_TRUE(previewer_.Open(File("page.rtf", kPageRtf), kFormatDetect));
  ASSERT_TRUE(previewer_.Loaded);
  TDoc& doc = *previewer_.Document;
  EXPECT_TRUE(doc.Flag(dfQuiet));
  EXPECT_TRUE(doc.Flag(dfQuietPreview));
  const int32_t pages = LaidOutPages(doc);
  ASSERT_GT(pages, 0);

  TPreviewBitmap bitmap;
  bitmap.SetSize(7, 7);  // fit false sizes it anew
  previewer_.Paint(bitmap, false);
  // The screen (160 x 120) is smaller than the page and its gaps (220 x 180).
  EXPECT_EQ(bitmap.Width(), 220);
  EXPECT_EQ(bitmap.Height(), 180);
  EXPECT_EQ(doc.Zoom, 100);
  EXPECT_EQ(doc.ZoomMode, zmPercent);
  // Printing rules, a full-screen view that is the bitmap, no page made by the paint.
  for (int32_t flag : {dfPaginated, dfPaintFirstPageOnly, dfPreviewRender, dfNoMeasure})
    EXPECT_TRUE(doc.Flag(flag)) << flag;
  EXPECT_FALSE(doc.Flag(dfRulersFollow));
  EXPECT_EQ(shell_.LastWindow().State & dwsFullScreen, dwsFullScreen);
  EXPECT_EQ(shell_.LastWindow().View, (TRect{0, 0, 220, 180}));
  EXPECT_EQ(LaidOutPages(doc), pages);
  EXPECT_EQ(FontManager()->CurrentSharedFont(), nullptr);
  ExpectMatchesGolden(ImageOf(bitmap), "layout/preview/first-page-100");
  EXPECT_TRUE(recorder.Calls.empty());
}

TEST_F(PreviewerTest, FitTheTextWidthIntoTheBitmap) {
  ASSERT_TRUE(previewer_.Open(File("page.rtf", kPageRtf), kFormatDetect));
  TDoc& doc = *previewer_.Document;
  TPreviewBitmap bitmap;
  bitmap.SetSize(300, 200);
  previewer_.Paint(bitmap, true);
  EXPECT_EQ(bitmap.Width(), 300);
  EXPECT_EQ(bitmap.Height(), 200);
  EXPECT_EQ(doc.ZoomMode, zmTextWidth);
  // (300 - 40) x 100 / 160 = 162.5, to the nearest.
  EXPECT_EQ(doc.Zoom, 163);
  EXPECT_NEAR(doc.TwipsToPixelsX(2400), 300 - 40, 1);
  ExpectMatchesGolden(ImageOf(bitmap), "layout/preview/first-page-fit");

  // The zoom limits hold for bitmaps far too narrow and far too wide.
  struct TCase {
    int32_t width;
    int32_t zoom;
  };
  for (const TCase& c : {TCase{50, 10}, TCase{2000, 500}, TCase{120, 50}}) {
    bitmap.SetSize(c.width, 100);
    previewer_.Paint(bitmap, true);
    EXPECT_EQ(doc.Zoom, c.zoom) << c.width;
  }
}

// A picture stored as other writers store JPEG pictures: the picture in \shppict, a
// Windows-metafile stand-in in \nonshppict. The text after it keeps its font and colour.
TEST_F(PreviewerTest, TextAfterAnInlinePictureKeepsItsFontAndColour) {
  TBitmap green;
  green.ApplyPixelFormat(pf24bit);
  green.ApplySize(16, 16);
  green.Canvas().Brush().ApplyColor(0x00FF00);
  green.Canvas().FillRectangle(TRect{0, 0, 16, 16});
  std::string jpeg;
  for (uint8_t byte : EncodeJpeg(green, 100)) {
    static const char kDigits[] = "0123456789abcdef";
    jpeg += kDigits[byte >> 4];
    jpeg += kDigits[byte & 15];
  }
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
      "{\\colortbl;\\red192\\green0\\blue0;}"
      "\\paperw3000\\paperh2400\\margl300\\margr300\\margt300\\margb300"
      "\\pard\\f0\\fs16\\cf1 ab"
      "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}"
      "{\\sp{\\sn fLayoutInCell}{\\sv 1}}}\\picscalex100\\picscaley100\\piccropl0\\piccropr0"
      "\\piccropt0\\piccropb0\\picw423\\pich423\\picwgoal240\\pichgoal240\\jpegblip"
      "\\bliptag255{\\*\\blipuid 0123456789abcdef0123456789abcdef}" + jpeg + "}}"
      "{\\nonshppict{\\pict\\picscalex100\\picscaley100\\picw423\\pich423\\picwgoal240"
      "\\pichgoal240\\wmetafile8\\bliptag255 010009000003220000000000}}"
      "ab\\par}";
  // Objects take their sizes from their formats, as in the program.
  struct TObjectsScope {
    ILayoutObjects* Previous = SetLayoutObjects(&PictureLayoutObjects());
    ~TObjectsScope() { SetLayoutObjects(Previous); }
  } objects;
  ASSERT_TRUE(previewer_.Open(File("picture.rtf", rtf), kFormatDetect));
  TPreviewBitmap bitmap;
  previewer_.Paint(bitmap, false);
  const TRgbImage image = ImageOf(bitmap);
  // The picture's columns, and the red text's pixels on either side of it.
  int32_t left = image.Width;
  int32_t right = -1;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) {
      const uint32_t v = image.At(x, y);
      if ((v >> 8 & 0xFF) > 200 && (v & 0xFF) < 60 && (v >> 16) < 60) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  ASSERT_LT(left, right) << "no picture painted";
  int32_t before = 0;
  int32_t after = 0;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x)
      if (image.At(x, y) == 0x0000C0 && (x < left || x > right)) ++(x < left ? before : after);
  // "ab" twice in one font and colour: the same ink on both sides.
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, before);
}

TEST_F(PreviewerTest, BitmapSizeAgainstTheScreen) {
  struct TCase {
    int32_t screenW, screenH, paperW, paperH;
    int32_t width, height;
  };
  // Page 200 x 160 pixels: a larger screen wins; a page taller than the screen less 20 pixels
  // gives a bitmap 20 pixels taller than the page, each side on its own.
  for (const TCase& c : {TCase{1920, 1080, 3000, 2400, 1920, 1080}, TCase{160, 120, 3000, 2400, 220, 180},
                         TCase{300, 170, 3000, 2400, 300, 180}, TCase{300, 200, 3000, 2700, 300, 200},
                         TCase{300, 100, 3000, 2700, 300, 200}}) {
    SetScreen(c.screenW, c.screenH);
    ASSERT_TRUE(previewer_.Open(File("page.rtf", PageRtf(c.paperW, c.paperH)), kFormatDetect));
    TPreviewBitmap bitmap;
    previewer_.Paint(bitmap, false);
    EXPECT_EQ(bitmap.Width(), c.width) << c.screenW << "x" << c.screenH;
    EXPECT_EQ(bitmap.Height(), c.height) << c.screenW << "x" << c.screenH;
  }
}

TEST_F(PreviewerTest, ACallersOwnDocumentIsOnlyPaintedAndOwned) {
  // The caller's flags stay; a page size beyond the model's limits is bounded by them.
  auto doc = std::make_unique<TDoc>(false);
  doc->SetFlag(dfNoHeaderFooters, true);
  doc->SectionAt(0)->PageSetup.PageWidth = 2000000000;
  previewer_.Document = std::move(doc);
  previewer_.Loaded = true;
  TPreviewBitmap bitmap;
  previewer_.Paint(bitmap, false);
  EXPECT_EQ(bitmap.Width(), 31680 / 15 + 20);  // 96 pixels an inch
  EXPECT_EQ(bitmap.Height(), 15840 / 15 + 20);  // the default page, 11 inches
  EXPECT_TRUE(previewer_.Document->Flag(dfNoHeaderFooters));
  EXPECT_EQ(shell_.Events, std::vector<std::string>{"create"});
  previewer_.Close();
  EXPECT_EQ(shell_.Events, (std::vector<std::string>{"create", "freed"}));
}

TEST_F(PreviewerTest, ASecondOpenFreesTheFirstDocumentBeforeMakingTheNext) {
  const std::string path = File("page.rtf", kPageRtf);
  ASSERT_TRUE(previewer_.Open(path, kFormatDetect));
  ASSERT_TRUE(previewer_.Open(path, kFormatDetect));
  EXPECT_EQ(shell_.Events, (std::vector<std::string>{"create", "push", "pop", "freed", "create", "push", "pop"}));
  previewer_.Close();
  EXPECT_FALSE(previewer_.Loaded);
  EXPECT_EQ(previewer_.Document, nullptr);
  EXPECT_EQ(shell_.Events.back(), "freed");
}

TEST_F(PreviewerTest, AFailedOpenIsQuietAndLeavesNoDocument) {
  struct TCase {
    const char* name;
    std::string bytes;  // empty: the file does not exist
    int32_t format;
    std::string path = {};  // a file of the system instead
  };
  // A missing file (a box with Retry and Cancel), a plain file asked for as RTF (the question
  // whether to detect the real format) and devices, which are no documents (they gave blank
  // pages).
  for (const TCase& c : {TCase{"missing", "", kFormatDetect}, TCase{"not rtf", "plain words", fcRtf},
                         TCase{"/dev/zero", "", kFormatDetect, "/dev/zero"},
                         TCase{"/dev/null", "", fcPlainText, "/dev/null"}}) {
    TMessageRecorder recorder;
    shell_.Events.clear();
    const std::string path = !c.path.empty()   ? c.path
                             : c.bytes.empty() ? dir_.Path("missing.rtf")
                                               : File("input", c.bytes);
    EXPECT_FALSE(previewer_.Open(path, c.format)) << c.name;
    EXPECT_FALSE(previewer_.Loaded) << c.name;
    EXPECT_EQ(previewer_.Document, nullptr) << c.name;
    EXPECT_TRUE(recorder.Calls.empty()) << c.name << ": " << recorder.Calls.front().Text;
    // The document goes before the status message comes back.
    EXPECT_EQ(shell_.Events, (std::vector<std::string>{"create", "push", "freed", "pop"})) << c.name;
    // Nothing is painted and nothing more is freed.
    TPreviewBitmap bitmap;
    previewer_.Paint(bitmap, false);
    EXPECT_EQ(bitmap.Context(), gdi::HDC()) << c.name;
    previewer_.Close();
    EXPECT_EQ(shell_.Events.size(), 4u) << c.name;
  }
  EXPECT_FALSE(SuppressMessageBoxes());
}

TEST_F(PreviewerTest, TheSharedInputBufferKeepsItsBytes) {
  // Another load is between two reads of the buffer: its bytes must survive the preview's load.
  uint8_t* buffer = SharedInputBuffer();
  std::vector<uint8_t> before(static_cast<size_t>(kInputBufferSize));
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 7 + 3);
  std::copy(before.begin(), before.end(), buffer);
  ASSERT_TRUE(previewer_.Open(File("page.rtf", kPageRtf), kFormatDetect));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), SharedInputBuffer()));
  EXPECT_EQ(SharedInputBuffer(), buffer);
}

TEST_F(PreviewerTest, HostileFilesGiveFalseOrADocument) {
  TMessageRecorder recorder;
  for (const char* folder : {"rtf", "cod", "load", "text", "zip"}) {
    const std::string path = std::string(QV_FIXTURES) + "/hostile/" + folder;
    const std::vector<std::string> names = SortedFolderNames(path);
    ASSERT_FALSE(names.empty()) << folder;
    for (const std::string& name : names) {
      const std::string input = File("input", FileBytes(path + "/" + name));
      if (!previewer_.Open(input, kFormatDetect)) {
        EXPECT_EQ(previewer_.Document, nullptr) << folder << "/" << name;
        continue;
      }
      TDoc& doc = *previewer_.Document;
      ASSERT_GT(doc.ParCount(), 0) << folder << "/" << name;
      for (int32_t p = 0; p < doc.ParCount(); ++p) {
        TPar& par = *doc.Par(p);
        EXPECT_TRUE(CheckParText(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count()))
            << folder << "/" << name << " paragraph " << p;
      }
      TPreviewBitmap bitmap;
      previewer_.Paint(bitmap, false);
      EXPECT_GT(bitmap.Width(), 0) << folder << "/" << name;
    }
  }
  EXPECT_TRUE(recorder.Calls.empty());
}

}  // namespace
}  // namespace qv::test
