/*
 * Checks the objects and pictures of a document: their format properties, the private file holding
 * a picture's data, loading under a memory budget, and painting. A picture starts stored but
 * unloaded; LoadOrUnload(false) or a paint decodes it and adds its size to PictureMemory, and
 * exceeding the budget unloads a picture, possibly one of another document. Paints also raise the
 * use count, which helps to choose the picture to unload, and track repeated sizes, which decide
 * when a scaled copy is kept. A PNG class made for the tests does the decoding. Budget, options,
 * registered formats and colour manager are process-wide and have to be put back after use.
 */
#include "document/model/DocPictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "DocStandIns.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestPng.h"
#include "document/model/ColorManager.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/GdiText.h"

namespace qv::test {
namespace {

// Uses lstat so that a link whose target is gone still counts as present; a leftover of any kind
// is noticed. An empty path counts as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// TearDown runs after the locals of the test body are gone, so the documents of a case have
// already given back their loaded bytes when the total is compared.
class DocPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    budget_ = PictureMemory().Budget();
    total_ = PictureMemory().Total();
    // Remembered so that TearDown frees the colour manager only if this case made it.
    hadColorManager_ = ColorManagerExists();
  }
  void TearDown() override {
    // Painting makes the process-wide colour manager from this case's options: a later case
    // makes its own.
    if (!hadColorManager_) FreeColorManager();
    PictureMemory().SetBudget(budget_);
    // Every test gives back what its pictures counted.
    EXPECT_EQ(PictureMemory().Total(), total_);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Path() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A picture of doc holding a PNG of the size (stored, unloaded).
  TDocPicture* AddPng(TDoc& doc, int32_t w, int32_t h, uint32_t color = 0x0000FF) {
    auto* picture = new TDocPicture(&doc);
    picture->Image().Kind = ikPng;
    const std::string png = TTestPng::Solid(w, h, color);
    EXPECT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    // Sizes are kept in twips: 1440 to the inch at 96 pixels per inch makes 15 for a pixel.
    picture->Format.Width = w * 15;
    picture->Format.Height = h * 15;
    // From here the document owns the picture; the returned pointer is only good while the picture
    // stays in the document.
    doc.AddObject(picture);
    return picture;
  }

  TStandIns standIns_;
  TTestPngRegistration png_;
  TTestDir dir_;
  int64_t budget_ = 0;
  int64_t total_ = 0;
  bool hadColorManager_ = false;
};

// ---- Format parameters ----

TEST(DocObjFormatParams, PropertiesStaySortedAndDefaultsAreNeverStored) {
  TDocObjFormatParams f;
  // Set in the order 917, 1, 385 but kept in ascending order of the identifiers, as the next check
  // shows.
  f.SetProperty(spidHeightHR, 30);
  f.SetProperty(spidShapeType, 1);
  f.SetProperty(spidFillColor, 0x00FF00);
  EXPECT_EQ(f.Shape, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {385, 0x00FF00}, {917, 30}}));
  f.SetProperty(spidFillColor, 0xFFFFFF);  // the default removes the pair
  EXPECT_EQ(f.Shape.size(), 2u);
  EXPECT_EQ(f.GetProperty(spidFillColor), 0xFFFFFF);
  f.SetProperty(spidLockAspectRatio, 1);  // default
  // This value and the 1 above are the defaults of their properties, so the pair for 917
  // disappears and none is added for the aspect lock. Reading a missing pair gives the default, so
  // callers see no difference.
  f.SetProperty(spidHeightHR, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(f.Shape, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  EXPECT_EQ(f.GetProperty(spidHeightHR), static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(f.GetProperty(spidLockAspectRatio), 1);
  TDocObjFormatParams g;
  g.Assign(f);
  EXPECT_TRUE(g.Equals(f));
  // Changing the copy must not reach f, so Assign has to copy the pairs.
  g.SetProperty(spidShapeType, 2);
  EXPECT_FALSE(g.Equals(f));
}

TEST(DocObjFormatParams, OnlyKnownPropertiesAreWritten) {
  TDocObjFormatParams f;
  f.SetProperty(spidShapeType, 1);
  // The pair is stored, but with no known name for it the writer leaves it out.
  f.SetProperty(500, 7);  // unknown
  f.SetProperty(spidHorizRule, 1);
  std::string out;
  f.WriteShapeProperties(out);
  EXPECT_EQ(out, "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fHorizRule}{\\sv 1}}");
}

TEST(DocObject, HorizontalRuleQuery) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> props;
    bool rule;
  } cases[] = {
      {{}, false},
      {{{spidHorizRule, 0}}, false},
      {{{spidHorizRule, 1}}, true},
      {{{spidPercentHR, 1000}}, true},
      {{{spidWidthHR, 0}}, true},
      {{{spidHeightHR, 30}}, true},
      {{{spidFillColor, 0}}, false},
  };
  for (const Case& c : cases) {
    TDocObject object;
    // The pairs go straight into Shape because SetProperty would drop those that hold a default. A
    // width of 0 still makes a rule, so there the presence of the pair counts, whereas
    // spidHorizRule needs a value other than 0.
    object.Format.Shape = c.props;
    EXPECT_EQ(object.IsHorizontalRule(), c.rule) << c.props.size();
  }
}

TEST(DocObject, ScaleAndDisplaySize) {
  TDocObject object;
  object.Format.ScaleX = 50;
  object.Format.ScaleY = 70;
  int sx = 0;
  int sy = 0;
  object.GetScale(sx, sy);
  EXPECT_EQ(sx, 50);
  EXPECT_EQ(sy, 70);
  // Fitting to the page replaces both scales with the one fit scale; the 50 and 70 stay stored but
  // are not used.
  object.Format.FitToPage = 1;
  object.Format.FitScale = 33;
  object.GetScale(sx, sy);
  EXPECT_EQ(sx, 33);
  EXPECT_EQ(sy, 33);
  object.Format.Width = 1440;
  object.Format.Height = 1440 * 100;  // far over the cap
  int32_t w = 0;
  int32_t h = 0;
  object.DisplaySize(w, h);
  // 1440 twips are 96 pixels, and the fit scale of 33 plays no part. The height would be 9600
  // pixels and is held at 4000.
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 4000);
}

// Keeps the text it was given and adds one picture with known values to the document. For a text
// containing "none" it reports success without adding anything, so the caller must check for an
// object as well as for the result.
class TStandInDocumentIO : public IDocumentIO {
 public:
  bool LoadFromMemory(TDoc& doc, const std::string& bytes) override {
    Read = bytes;
    if (bytes.find("none") != std::string::npos) return true;
    auto* picture = new TDocPicture(&doc);
    picture->Format.SetProperty(spidHeightHR, 45);
    picture->Format.Width = 100;
    doc.AddObject(picture);
    return true;
  }
  bool WriteToMemory(TDoc&, const TDocWriteValues&, std::string&) override { return false; }
  std::string Read;
};

TEST(DocObjFormatParams, PicturePropertiesAreReadThroughTheDocumentSeam) {
  TStandIns standIns;
  TDocObjFormatParams f;
  f.Height = 9;
  EXPECT_FALSE(f.ParsePictureProperties("{\\sp}"));  // no seam installed
  TStandInDocumentIO io;
  // The installed object is a local of this case, so the previous one has to be put back before
  // the case ends.
  IDocumentIO* previous = SetDocumentIO(&io);
  EXPECT_TRUE(f.ParsePictureProperties("{\\sp{\\sn dxHeightHR}{\\sv 45}}"));
  // The properties are wrapped in a minimal RTF document holding one picture, so the ordinary
  // document reader can parse them.
  EXPECT_EQ(io.Read, "{\\rtf1\\ansi{\\pict{\\*\\picprop{\\sp{\\sn dxHeightHR}{\\sv 45}}}}}");
  EXPECT_EQ(f.GetProperty(spidHeightHR), 45);
  EXPECT_EQ(f.Width, 100);
  EXPECT_EQ(f.Height, 0);  // every field assigned
  f.Height = 9;
  EXPECT_FALSE(f.ParsePictureProperties("none"));  // the document got no object
  // A failed read leaves the format as it was: the result is assigned only once an object is
  // found.
  EXPECT_EQ(f.Height, 9);
  SetDocumentIO(previous);
}

// ---- Files ----

TEST_F(DocPicturesTest, DataIsCopiedIntoAPrivateTemporaryFileThatGoesWithTheObject) {
  const std::string source = File("a.png", TTestPng::Solid(2, 2, 0));
  std::string kept;
  {
    TDocPicture picture;
    picture.Image().Kind = ikPng;
    ASSERT_TRUE(picture.Image().StoreData(source, nullptr, 0));
    kept = picture.PictureFile();
    EXPECT_NE(kept, source);
    // rfind with position 0 looks only at the start of the text, so this asks whether the path
    // begins with the temporary folder.
    EXPECT_EQ(kept.rfind(TempFolder(), 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    // Only the owner may read or write the file, since it holds content of the user's document.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(picture.Image().ReadData(), TTestPng::Solid(2, 2, 0));
  }
  EXPECT_FALSE(Exists(kept));
  EXPECT_TRUE(Exists(source));
}

TEST_F(DocPicturesTest, OutsideFilesThatAreNotRegularAreRefusedWithoutBlocking) {
  const std::string fifo = dir_.Path() + "/pipe.png";
  // Opening a pipe for reading in the ordinary way waits for a writer, and none comes here. If the
  // file type were no longer checked in time, this case would hang rather than fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TDocPicture picture;
  EXPECT_FALSE(picture.Image().StoreData(fifo, nullptr, 0));
  EXPECT_FALSE(picture.Image().StoreData(dir_.Path() + "/missing.png", nullptr, 0));
  EXPECT_FALSE(picture.Image().StoreData(dir_.Path(), nullptr, 0));  // a folder
  EXPECT_TRUE(picture.PictureFile().empty());
}

TEST_F(DocPicturesTest, CopiesOwnTheirFileSoEitherMayBeFreedFirst) {
  // Held by pointer so that the document can be freed in the middle of the case.
  auto doc = std::make_unique<TDoc>(true);
  TDocPicture* original = AddPng(*doc, 3, 3);
  original->Format.ScaleX = 40;
  TDocObject* copy = doc->CopyObject(*original);
  EXPECT_EQ(doc->Objects.Count(), 2);
  EXPECT_TRUE(copy->Format.Equals(original->Format));
  EXPECT_NE(copy->PictureFile(), original->PictureFile());
  // Both paths are copied now, because RemoveObject frees the copy and reset frees the original.
  const std::string copyFile = copy->PictureFile();
  const std::string originalFile = original->PictureFile();
  doc->RemoveObject(copy);
  EXPECT_FALSE(Exists(copyFile));
  // The original must still read its data after the copy and the copy's file are gone.
  EXPECT_EQ(original->Image().ReadData(), TTestPng::Solid(3, 3, 0x0000FF));
  doc.reset();
  EXPECT_FALSE(Exists(originalFile));
}

// ---- Loading and the budget ----

TEST_F(DocPicturesTest, LoadingCountsAgainstTheBudgetAndFailuresStaySilent) {
  TDoc doc(true);
  TDocPicture* picture = AddPng(doc, 20, 10);
  TDocObjectImage& image = picture->Image();
  EXPECT_TRUE(image.Unloaded);
  const int64_t before = PictureMemory().Total();
  image.LoadOrUnload(false);
  ASSERT_FALSE(image.Unloaded);
  // Three bytes for each decoded pixel: 20 * 10 * 3 = 600, whatever the size of the PNG data.
  EXPECT_EQ(image.LoadedSize, 20 * 10 * 3);
  EXPECT_EQ(PictureMemory().Total(), before + 600);
  image.LoadOrUnload(false);  // already loaded
  EXPECT_EQ(PictureMemory().Total(), before + 600);
  image.LoadOrUnload(true);
  EXPECT_EQ(PictureMemory().Total(), before);

  // Damaged data, and data that is not of the picture's kind, leave the picture unloaded.
  const std::string png = TTestPng::Solid(4, 4, 0);
  auto* truncated = new TDocPicture(&doc);
  truncated->Image().Kind = ikPng;
  // Half a PNG is stored without complaint, since storing does not decode. The damage shows at
  // loading, which throws nothing and leaves the picture unloaded.
  truncated->Image().StoreData("", png.data(), png.size() / 2);
  doc.AddObject(truncated);
  truncated->Image().LoadOrUnload(false);
  EXPECT_TRUE(truncated->Image().Unloaded);
  auto* metafile = new TDocPicture(&doc);
  metafile->Image().Kind = ikMetafile;
  metafile->Image().StoreData("", png.data(), png.size());
  doc.AddObject(metafile);
  metafile->Image().LoadOrUnload(false);
  EXPECT_TRUE(metafile->Image().Unloaded);
}

TEST_F(DocPicturesTest, AddingALoadedPictureOverBudgetUnloadsIt) {
  TDoc doc(true);
  auto* picture = new TDocPicture(&doc);
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(10, 10, 0);
  picture->Image().StoreData("", png.data(), png.size());
  // Loaded before it belongs to a document; its bytes are already counted in the total.
  picture->Image().LoadOrUnload(false);
  ASSERT_FALSE(picture->Image().Unloaded);
  // One byte less than is in use puts the total over the budget, so AddObject has to act on it.
  PictureMemory().SetBudget(PictureMemory().Total() - 1);
  doc.AddObject(picture);
  EXPECT_TRUE(picture->Image().Unloaded);
}

TEST_F(DocPicturesTest, LeastUsedLoadedObjectTakesTheLastOnTies) {
  TDoc doc(true);
  TDocPicture* a = AddPng(doc, 2, 2);
  TDocPicture* b = AddPng(doc, 2, 2);
  TDocPicture* c = AddPng(doc, 2, 2);
  EXPECT_EQ(doc.LeastUsedLoadedObject(nullptr), nullptr);  // none loaded
  for (TDocPicture* p : {a, b, c}) p->Image().LoadOrUnload(false);
  a->Image().UseCount = 1;
  b->Image().UseCount = 1;
  c->Image().UseCount = 4;
  // The two with count 1 tie, and the later one in the document wins. The argument names an object
  // to leave out, so asking again without b gives a.
  EXPECT_EQ(doc.LeastUsedLoadedObject(nullptr), b);
  EXPECT_EQ(doc.LeastUsedLoadedObject(b), a);
}

// ---- Painting ----

struct TCanvasBitmap {
  TCanvasBitmap(int32_t w, int32_t h) {
    Bitmap.ApplyPixelFormat(pf24bit);
    Bitmap.ApplySize(w, h);
  }
  gdi::HDC Dc() { return Bitmap.Canvas().ReadyHandle(); }
  TColorRef At(int32_t x, int32_t y) { return Bitmap.Canvas().PixelAt(x, y) & 0xFFFFFF; }
  TBitmap Bitmap;
};

TEST_F(DocPicturesTest, ScaledCacheServesFromTheTenthPaintAtOneSize) {
  TDoc doc(true);
  TDocPicture* picture = AddPng(doc, 200, 100, 0x00FF00);
  TCanvasBitmap target(200, 200);
  const TRect rect{0, 0, 150, 150};  // drawn scaled: 22,500 pixels
  // The first nine paints at one size draw from the picture itself; the tenth builds the scaled
  // copy.
  for (int i = 1; i <= 9; ++i) picture->Paint(target.Dc(), rect, 0xFF000000, 0);
  EXPECT_EQ(picture->Image().Scaled, nullptr);
  EXPECT_EQ(picture->Image().UseCount, 9u);
  picture->Paint(target.Dc(), rect, 0xFF000000, 0);
  ASSERT_NE(picture->Image().Scaled, nullptr);
  // The shift binds before the mask, so this takes the green byte. The tolerance allows for
  // rounding in the scaling.
  EXPECT_NEAR(target.At(75, 75) >> 8 & 0xFF, 0xFF, 2);  // resampled green
  // A new size starts over.
  picture->Paint(target.Dc(), TRect{0, 0, 160, 160}, 0xFF000000, 0);
  EXPECT_EQ(picture->Image().SameSizeStreak, 0);
  // A lightened paint always uses a lightened cache.
  picture->Paint(target.Dc(), rect, 0xFF000000, TDocObject::kPaintLightened);
  EXPECT_TRUE(picture->Image().ScaledLightened);
  // Looks at red and blue, which were 0: 70 % of 255 is 178, or B2.
  EXPECT_EQ(target.At(75, 75) & 0xFF00FF, 0xB200B2u);  // 70 % toward white
}

TEST_F(DocPicturesTest, MetafilesAreCachedOnlyWhenLightened) {
  // The stand-in PNG class registered for "emf" plays the metafile class.
  FileFormats().Register("emf", GraphicClassOf<TTestPng>());
  TDoc doc(true);
  TDocPicture* picture = AddPng(doc, 200, 100);
  // The kind is changed after the data was stored, so loading now goes through the class
  // registered for metafiles.
  picture->Image().Kind = ikMetafile;
  TCanvasBitmap target(200, 200);
  const TRect rect{0, 0, 150, 150};
  // Twelve paints at one size, more than the ten that give an ordinary picture its scaled copy.
  for (int i = 0; i < 12; ++i) picture->Paint(target.Dc(), rect, 0xFF000000, 0);
  EXPECT_EQ(picture->Image().Scaled, nullptr);
  // A metafile counts with the size of its stored data, not with the 200 * 100 * 3 bytes that its
  // pixels would take.
  EXPECT_EQ(picture->Image().LoadedSize, static_cast<int64_t>(picture->Image().ReadData().size()));
  picture->Paint(target.Dc(), rect, 0xFF000000, TDocObject::kPaintLightened);
  EXPECT_NE(picture->Image().Scaled, nullptr);
}

TEST_F(DocPicturesTest, OverBudgetAPaintUnloadsTheLeastUsedPictureOrItself) {
  struct Case {
    uint32_t paintedUses;
    uint32_t otherUses;
    bool otherUnloaded;
  } cases[] = {{5, 1, true}, {0, 4, false}, {2, 3, false}};  // counts before the paint
  for (const Case& c : cases) {
    // The pictures sit in two documents because the budget covers the whole process.
    TDoc first(true);
    TDoc second(true);
    TDocPicture* painted = AddPng(first, 100, 100);
    TDocPicture* other = AddPng(second, 100, 100);
    painted->Image().LoadOrUnload(false);
    other->Image().LoadOrUnload(false);
    PictureMemory().SetBudget(PictureMemory().Total() - 1);
    painted->Image().UseCount = c.paintedUses;
    other->Image().UseCount = c.otherUses;
    TCanvasBitmap target(100, 100);
    painted->Paint(target.Dc(), TRect{0, 0, 100, 100}, 0xFF000000, 0);
    EXPECT_EQ(other->Image().Unloaded, c.otherUnloaded) << c.paintedUses;
    EXPECT_EQ(painted->Image().Unloaded, !c.otherUnloaded) << c.paintedUses;
    // The picture is recorded as the last painted even if the paint ended by unloading it.
    EXPECT_EQ(PictureMemory().LastPainted(), &painted->Image());
    // Restored in each round; otherwise loading the next pair would start under the tight budget.
    PictureMemory().SetBudget(budget_);
  }
  EXPECT_EQ(PictureMemory().LastPainted(), nullptr);  // forgotten with its picture
}

TEST_F(DocPicturesTest, TheLastPaintedPictureMayEvictAMoreUsedOne) {
  TDoc first(true);
  TDoc second(true);
  TDocPicture* painted = AddPng(first, 100, 100);
  TDocPicture* other = AddPng(second, 100, 100);
  TCanvasBitmap target(100, 100);
  painted->Paint(target.Dc(), TRect{0, 0, 100, 100}, 0xFF000000, 0);  // now the last painted
  other->Image().LoadOrUnload(false);
  other->Image().UseCount = 50;
  PictureMemory().SetBudget(PictureMemory().Total() - 1);
  // By the counts alone, 2 against 50, the painted picture would have to go. Being painted twice
  // in a row gives it precedence; otherwise it would have to be decoded anew for each repaint.
  painted->Paint(target.Dc(), TRect{0, 0, 100, 100}, 0xFF000000, 0);
  EXPECT_TRUE(other->Image().Unloaded);
  EXPECT_FALSE(painted->Image().Unloaded);
}

// The caller's context comes back as it was: the line painter draws the text after a picture
// with the font, colours and background mode it selected before the picture.
TEST_F(DocPicturesTest, PaintingLeavesTheCallersFontAndColoursSelected) {
  // Up to the restoring lines at the end the case uses EXPECT only: a fatal check would return
  // early and leave the option changed for later cases.
  const bool saved = Options().View.PicPlchld;
  TDoc doc(true);
  doc.ScreenDpi = 96;
  TDocPicture* picture = AddPng(doc, 200, 100, 0x00FF00);
  auto* rule = new TDocPicture(&doc);
  rule->Format.SetProperty(spidHorizRule, 1);
  rule->Format.Height = 300;
  doc.AddObject(rule);
  TCanvasBitmap target(200, 200);
  const gdi::HDC dc = target.Dc();
  gdi::LOGFONTA lf{};
  lf.lfHeight = -11;
  std::strncpy(lf.lfFaceName, "Serif", sizeof lf.lfFaceName - 1);
  const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  // The earlier font is kept so that it can be selected again before the new one is deleted; a
  // font must not be deleted while selected.
  const gdi::HGDIOBJ before = gdi::SelectObject(dc, font);
  gdi::SetTextColor(dc, 0x0000C0);
  gdi::SetBkColor(dc, 0x123456);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  struct Case {
    const char* Name;
    TDocPicture* Object;
    bool Placeholder;
    int Flags;
    int Paints;  // the tenth paint at one size goes through the scaled cache
  } cases[] = {
      {"picture", picture, false, 0, 1},
      {"scaled cache", picture, false, 0, 10},
      {"lightened", picture, false, TDocObject::kPaintLightened, 1},
      {"selected", picture, false, TDocObject::kPaintSelected, 1},
      {"placeholder", picture, true, 0, 1},
      {"rule", rule, false, 0, 1},
  };
  for (const Case& c : cases) {
    Options().View.PicPlchld = c.Placeholder;
    for (int i = 0; i < c.Paints; ++i) c.Object->Paint(dc, TRect{0, 0, 150, 150}, 0xFF000000, c.Flags);
    EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), gdi::HGDIOBJ(font)) << c.Name;
    EXPECT_EQ(gdi::GetTextColor(dc), 0x0000C0u) << c.Name;
    EXPECT_EQ(gdi::GetBkColor(dc), 0x123456u) << c.Name;
    EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT) << c.Name;
    // Only an unlightened picture can be expected in full green. The check guards against a paint
    // that leaves the context alone simply by drawing nothing.
    if (c.Object == picture && !c.Placeholder && c.Flags != TDocObject::kPaintLightened) {
      EXPECT_NEAR(target.At(75, 75) >> 8 & 0xFF, 0xFF, 2) << c.Name;  // the picture was drawn
    }
  }
  // Shows that the cached path really ran in the rows above.
  EXPECT_NE(picture->Image().Scaled, nullptr);
  gdi::SelectObject(dc, before);
  gdi::DeleteObject(font);
  Options().View.PicPlchld = saved;
}

TEST_F(DocPicturesTest, HorizontalRulesAreBarsOfTheirFillColour) {
  TDoc doc(true);
  doc.ScreenDpi = 96;
  auto* rule = new TDocPicture(&doc);
  rule->Format.SetProperty(spidHorizRule, 1);
  rule->Format.SetProperty(spidFillColor, 0x0000FF);
  rule->Format.Height = 300;  // 20 px; the bar: from 3 px down, 20 - 7 = 13 px high
  doc.AddObject(rule);
  TCanvasBitmap target(40, 40);
  target.Bitmap.Canvas().Brush().ApplyColor(0xFFFFFF);
  // A white ground makes the edges of the bar visible and gives the inversion below a known
  // result, black.
  target.Bitmap.Canvas().FillRectangle(TRect{0, 0, 40, 40});
  rule->Paint(target.Dc(), TRect{0, 0, 40, 20}, 0x000000, 0);
  EXPECT_EQ(target.At(5, 2), 0xFFFFFFu);
  EXPECT_EQ(target.At(5, 3), 0x0000FFu);
  // The bar covers rows 3 to 15, thirteen in all; rows 2 and 16 must still be white.
  EXPECT_EQ(target.At(5, 15), 0x0000FFu);
  EXPECT_EQ(target.At(5, 16), 0xFFFFFFu);
  // Selected: a one-pixel inverted frame.
  rule->Paint(target.Dc(), TRect{0, 0, 40, 20}, 0x000000, TDocObject::kPaintSelected);
  EXPECT_EQ(target.At(0, 0), 0x000000u);
  EXPECT_EQ(target.At(1, 1), 0xFFFFFFu);
}

TEST_F(DocPicturesTest, PlaceholdersFrameAndNameThePicture) {
  const bool saved = Options().View.PicPlchld;
  Options().View.PicPlchld = true;
  // A renderer that draws real glyphs is needed, as the case looks for the ink of the word.
  gdi::IGdiTextRenderer* renderer = gdi::SetTextRenderer(&fonts::FontRenderer());
  TDoc doc(true);
  TDocPicture* picture = AddPng(doc, 10, 10);
  TCanvasBitmap target(120, 60);
  target.Bitmap.Canvas().Brush().ApplyColor(0xFFFFFF);
  target.Bitmap.Canvas().FillRectangle(TRect{0, 0, 120, 60});
  picture->Paint(target.Dc(), TRect{0, 0, 120, 60}, 0xFF000000, 0);
  // The placeholder takes its size from the rectangle, so painting it must not load the picture or
  // touch the budget.
  EXPECT_TRUE(picture->Image().Unloaded);  // nothing decoded
  EXPECT_EQ(target.At(0, 30), ColorManager().ActivePalette().Color(cePageBorder) & 0xFFFFFF);
  // Counts changed pixels well inside the frame instead of comparing glyphs, so the result does
  // not depend on the font found on the machine.
  int inked = 0;
  for (int x = 20; x < 100; ++x)
    for (int y = 20; y < 40; ++y) inked += target.At(x, y) != 0xFFFFFFu;
  EXPECT_GT(inked, 0);  // the word "Picture"
  // Selected: no frame colour, eight handles; the corner handle is inverted.
  TCanvasBitmap selected(120, 60);
  selected.Bitmap.Canvas().Brush().ApplyColor(0xFFFFFF);
  selected.Bitmap.Canvas().FillRectangle(TRect{0, 0, 120, 60});
  picture->Paint(selected.Dc(), TRect{0, 0, 120, 60}, 0xFF000000, TDocObject::kPaintSelected);
  // Inverting white gives black. The points tell the parts apart: (2,2) lies in the corner handle,
  // (0,10) on the frame, (1,10) just inside the frame and between two handles.
  EXPECT_EQ(selected.At(2, 2), 0x000000u);
  EXPECT_EQ(selected.At(0, 10), 0x000000u);  // the inverted frame
  EXPECT_EQ(selected.At(1, 10), 0xFFFFFFu);
  EXPECT_EQ(selected.At(1, 30), 0x000000u);  // the handle in the middle of the left side
  gdi::SetTextRenderer(renderer);
  Options().View.PicPlchld = saved;
}

TEST_F(DocPicturesTest, FillPictureIsAOnePixelPngOfTheFillColour) {
  TDoc doc(true);
  auto* rule = new TDocPicture(&doc);
  rule->Format.SetProperty(spidHorizRule, 1);
  rule->Format.SetProperty(spidFillColor, 0x336699);
  doc.AddObject(rule);
  ASSERT_TRUE(rule->MakeFillPicture());
  // The rule had no picture data before; making the fill also sets its kind, so it can be stored
  // and loaded like any PNG.
  EXPECT_EQ(rule->Image().Kind, ikPng);
  EXPECT_EQ(rule->Image().ReadData(), TTestPng::Solid(1, 1, 0x336699));
  const std::string file = rule->PictureFile();
  rule->Format.SetProperty(spidFillColor, 0x000000);
  ASSERT_TRUE(rule->MakeFillPicture());
  EXPECT_EQ(rule->PictureFile(), file);  // the same file, rewritten
  EXPECT_EQ(rule->Image().ColorCount(), 1);
}

TEST_F(DocPicturesTest, WithoutAPngClassThePngPathsFailQuietly) {
  // Takes away the last registered format, which is the fixture's PNG class as long as nothing was
  // registered after it.
  FileFormats().Truncate(FileFormats().Entries().size() - 1);  // the stand-in goes
  TDocObject rule;
  rule.Format.SetProperty(spidHorizRule, 1);
  // Making the fill reports false, while the direct load below throws, so callers of the two need
  // different error handling.
  EXPECT_FALSE(rule.MakeFillPicture());
  EXPECT_THROW(LoadPngFromMemory("x", 1), EInvalidGraphic);
  // Put back so that the fixture's registration finds its entry in place when it is destroyed.
  FileFormats().Register("png", GraphicClassOf<TTestPng>());  // for the registration's end
}

}  // namespace
}  // namespace qv::test
