// The list gallery: the built-in lists, a stored gallery, the fall-back when a kind is
// missing, and the nine-level lists that the editing layer takes from it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/EditStandIns.h"
#include "document/editing/ListFormatting.h"
#include "document/model/FontManager.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "platform/fonts/FakeFonts.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestPng.h"
#include "foundation/Bitmap.h"
#include "proofing/ListGallery.h"

namespace qv::test {
namespace {

// Values kept in memory by section.
class TGalleryTestStore : public TSettingsStorage {
 public:
  void OpenSection(const std::string& name) override { current_ = name; }
  int32_t ReadInteger(const std::string& name, int32_t, int32_t, int32_t def) override {
    const std::string* v = Find(name);
    return v ? std::stoi(*v) : def;
  }
  std::string ReadString(const std::string& name, const std::string& def) override {
    const std::string* v = Find(name);
    return v ? *v : def;
  }
  void WriteInteger(const std::string& name, int32_t value) override { values_[current_][name] = std::to_string(value); }
  void WriteString(const std::string& name, const std::string& value) override { values_[current_][name] = value; }

 private:
  const std::string* Find(const std::string& name) const {
    const auto s = values_.find(current_);
    if (s == values_.end()) return nullptr;
    const auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
  }
  std::map<std::string, std::map<std::string, std::string>> values_;
  std::string current_;
};

class ListGalleryTest : public ::testing::Test {
 protected:
  ListGalleryTest() {
    fake_.System().SetFamilies({{"Times New Roman", 0, kFace}, {"Symbol", 2, kFace}, {"Wingdings", 2, kFace}});
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    saved_ = Options().Internal;
    FreeListGallery();
    ListGalleryState().ReadStore = [this]() -> TSettingsStorage& { return store_; };
    previousSlot_ = SetListGallery(nullptr);
    InstallListGallery();
  }
  ~ListGalleryTest() override {
    FreeListGallery();
    ListGalleryState().ReadStore = nullptr;
    ListGalleryState().BulletFiles = nullptr;
    SetListGallery(previousSlot_);
    Options().Internal = saved_;
    SetFontManager(previousFonts_);
    fonts_.reset();
  }
  static std::vector<int32_t> Ids(const std::vector<TAutoList*>& lists) {
    std::vector<int32_t> ids;
    for (const TAutoList* list : lists) ids.push_back(list->ListId);
    return ids;
  }
  // The built-in text without the lists of one kind.
  static std::string WithoutOutlines(std::string rtf) {
    for (int32_t id = 65550; id <= 65554; ++id) {
      const size_t at = rtf.find("\\listid" + std::to_string(id) + "}");
      const size_t start = rtf.rfind("{\\list\\listtemplateid", at);
      rtf.erase(start, at + 13 - start);
      const std::string entry = "{\\listoverride\\listid" + std::to_string(id);
      const size_t o = rtf.find(entry);
      rtf.erase(o, rtf.find('}', o) + 1 - o);
    }
    return rtf;
  }

  static constexpr uint8_t kFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  TEditStandIns stand_;
  TGalleryTestStore store_;
  TInternalOptions saved_;
  IListGallery* previousSlot_ = nullptr;
};

TEST_F(ListGalleryTest, BuiltInAndStoredGalleriesFillTheirKinds) {
  std::string rtf;
  EXPECT_FALSE(GetListGalleryRtf(rtf));  // not loaded: the stored value stays as it is
  const std::vector<int32_t> bulleted{65536, 65537, 65538, 65539, 65555, 65540, 65541, 65542};
  const std::vector<int32_t> numbered{65543, 65544, 65545, 65546, 65547, 65548, 65549};
  const std::vector<int32_t> outline{65550, 65551, 65552, 65553, 65554};
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "built-in");
    FreeListGallery();
    if (stored) store_.WriteLongString("ListGallery", BuiltInListGalleryRtf());
    ASSERT_TRUE(LoadListGallery(false));
    ASSERT_TRUE(GetListGalleryRtf(rtf));
    EXPECT_EQ(rtf, BuiltInListGalleryRtf());
    const TListGallery& gallery = ListGalleryState();
    EXPECT_EQ(gallery.Doc->Lists.Count(), 20);
    EXPECT_EQ(Ids(gallery.Kinds[lkBulleted]), bulleted);
    EXPECT_EQ(Ids(gallery.Kinds[lkNumbered]), numbered);
    EXPECT_EQ(Ids(gallery.Kinds[lkOutline]), outline);
  }
  // Levels as the table gives them.
  const TAutoList* first = GalleryDefaultList(lkBulleted);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Levels[0].Text, u"\uF0B7");  // a symbol font's character
  EXPECT_EQ(first->Levels[0].ParFormat[paFirstIndent], -360);
  EXPECT_EQ(first->Levels[0].ParFormat[paLeftIndent], 720);
  const TAutoList* numbers = GalleryDefaultList(lkNumbered);
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->Levels[0].Text, std::u16string(u"\u0000.", 2));
  EXPECT_EQ(numbers->Levels[0].NumberFormat, 0);
}

TEST_F(ListGalleryTest, AStoredGalleryWithoutAKindFallsBackWithDefaultsReset) {
  store_.WriteLongString("ListGallery", WithoutOutlines(BuiltInListGalleryRtf()));
  Options().Internal.DefBulList = 3;
  Options().Internal.DefNumList = 99;  // beyond its kind: the first list
  ASSERT_TRUE(LoadListGallery(false));
  EXPECT_EQ(ListGalleryState().Doc->Lists.Count(), 20);
  EXPECT_EQ(ListGalleryState().Kinds[lkOutline].size(), 5u);
  EXPECT_EQ(Options().Internal.DefBulList, 0);
  EXPECT_EQ(Options().Internal.DefNumList, 0);

  FreeListGallery();
  store_.WriteLongString("ListGallery", BuiltInListGalleryRtf());
  Options().Internal.DefBulList = 3;
  Options().Internal.DefNumList = 99;
  ASSERT_TRUE(LoadListGallery(false));
  EXPECT_EQ(Options().Internal.DefBulList, 3);
  EXPECT_EQ(Options().Internal.DefNumList, 0);
  EXPECT_EQ(GalleryDefaultList(lkBulleted)->ListId, 65539);
}

TEST_F(ListGalleryTest, NineLevelListsForTheEditingLayer) {
  TDoc doc(false);
  const std::unique_ptr<TAutoList> bullets = LoadGalleryList(doc, true);
  ASSERT_NE(bullets, nullptr);
  EXPECT_EQ(bullets->Levels[0].Text, u"\uF076");
  EXPECT_TRUE(bullets->LevelIsBullet(8));
  const std::unique_ptr<TAutoList> numbers = LoadGalleryList(doc, false);
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->Levels[0].Text, std::u16string(u"\u0000)", 2));
  EXPECT_EQ(numbers->Levels[8].ParFormat[paLeftIndent], 360 + 8 * 360);
}

// A PNG file of w x h pixels in the folder.
std::string LgtPngFile(const TTestDir& dir, const std::string& name, int32_t w, int32_t h) {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(w, h);
  TTestPng png;
  png.Assign(&bitmap);
  WriteFile(dir.Path(name), png.Encode());
  return dir.Path(name);
}

// The built-in gallery takes the bullets folder's pictures after its simple bulleted lists;
// a damaged file and one too large for a bullet are skipped, and without files the gallery
// holds exactly the resource's 20 lists.
TEST_F(ListGalleryTest, PictureBulletsComeFromTheBulletsFolder) {
  TTestPngRegistration png;
  TTestDir dir;
  WriteFile(dir.Path("damaged.png"), "\x89PNG not really");
  const std::vector<std::string> files{LgtPngFile(dir, "a.png", 16, 16), dir.Path("damaged.png"),
                                       LgtPngFile(dir, "huge.png", kMaxGalleryBulletPixels + 1, 4),
                                       LgtPngFile(dir, "wide.png", 40, 10)};
  struct Case {
    const char* name;
    std::vector<std::string> files;
    size_t bulleted;
  };
  const Case cases[] = {{"no files", {}, 8}, {"two good files of four", files, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeListGallery();
    ListGalleryState().BulletFiles = [&c] { return c.files; };
    ASSERT_TRUE(LoadListGallery(false));
    const TListGallery& gallery = ListGalleryState();
    EXPECT_EQ(gallery.Doc->Lists.Count(), static_cast<int32_t>(12 + c.bulleted));
    EXPECT_EQ(gallery.Kinds[lkBulleted].size(), c.bulleted);
    EXPECT_EQ(gallery.Changed, c.bulleted > 8);
  }
  // The pictures' lists stand right after the eight resource bullets, in folder order, each a
  // copy of the first list whose first-line indent makes room for 105 % of the picture.
  const TListGallery& gallery = ListGalleryState();
  const TAutoList* first = gallery.Doc->Lists.GetAs<TAutoList>(8);
  const TAutoList* second = gallery.Doc->Lists.GetAs<TAutoList>(9);
  ASSERT_NE(first->Levels[0].PictureBullet, 0u);
  ASSERT_NE(second->Levels[0].PictureBullet, 0u);
  auto* wide = dynamic_cast<TDocObject*>(LookupHandle(second->Levels[0].PictureBullet));
  ASSERT_NE(wide, nullptr);
  const int32_t fi = second->Levels[0].ParFormat[paFirstIndent];
  const int32_t li = second->Levels[0].ParFormat[paLeftIndent];
  EXPECT_GE(-int64_t{fi}, int64_t{wide->Format.Width} * 105 / 100);
  EXPECT_LT(-int64_t{fi} - 90, int64_t{wide->Format.Width} * 105 / 100);
  EXPECT_EQ((-360 - fi) % 90, 0);
  EXPECT_EQ(fi + li, -360 + 720);  // the number stays where it was
  EXPECT_EQ(gallery.Doc->Lists.GetAs<TAutoList>(10)->ListId, 65543);
}

// Gallery commands: a kind's default is never deleted and keeps naming the same list after
// other deletions and moves; a changed gallery is written at exit and read back equal.
TEST_F(ListGalleryTest, ChangesKeepTheDefaultAndSurviveTheExit) {
  ASSERT_TRUE(LoadListGallery(false));
  TListGallery& gallery = ListGalleryState();
  std::vector<TAutoList*>& numbered = gallery.Kinds[lkNumbered];
  SetGalleryDefault(numbered[3]);
  const TAutoList* def = numbered[3];
  EXPECT_TRUE(Options().Internal.LstGal_Modified);
  EXPECT_FALSE(DeleteGalleryList(numbered[3]));
  EXPECT_TRUE(DeleteGalleryList(numbered[1]));
  EXPECT_EQ(numbered[static_cast<size_t>(Options().Internal.DefNumList)], def);
  EXPECT_TRUE(MoveGalleryList(numbered[2], -1));  // the default moves left
  EXPECT_EQ(numbered[static_cast<size_t>(Options().Internal.DefNumList)], def);
  EXPECT_FALSE(MoveGalleryList(numbered[0], -1));
  EXPECT_EQ(gallery.Doc->Lists.Count(), 19);

  // A new outline list goes after the last outline list of the document.
  TAutoList outline;
  outline.Assign(*gallery.Kinds[lkOutline][0]);
  outline.Levels[0].StartValue = 7;
  TAutoList* added = AddGalleryList(outline);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(gallery.Doc->Lists.IndexOf(added), gallery.Doc->Lists.Count() - 1);
  EXPECT_EQ(gallery.Kinds[lkOutline].back(), added);

  std::vector<std::vector<std::u16string>> before(3);
  for (int32_t kind = 0; kind < 3; ++kind)
    for (const TAutoList* list : gallery.Kinds[static_cast<size_t>(kind)])
      before[static_cast<size_t>(kind)].push_back(list->Levels[0].Text + char16_t(u'0' + list->Levels[0].StartValue));
  std::string rtf;
  ASSERT_TRUE(GetListGalleryRtf(rtf));
  EXPECT_NE(rtf, BuiltInListGalleryRtf());
  store_.WriteLongString("ListGallery", rtf);
  FreeListGallery();
  ASSERT_TRUE(LoadListGallery(false));
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::vector<std::u16string> after;
    for (const TAutoList* list : ListGalleryState().Kinds[static_cast<size_t>(kind)])
      after.push_back(list->Levels[0].Text + char16_t(u'0' + list->Levels[0].StartValue));
    EXPECT_EQ(after, before[static_cast<size_t>(kind)]) << kind;
  }

  // Restoring gives the resource's lists and the first defaults back.
  ASSERT_TRUE(RestoreBuiltInListGallery());
  EXPECT_EQ(ListGalleryState().Doc->Lists.Count(), 20);
  EXPECT_EQ(Options().Internal.DefNumList, 0);
  EXPECT_FALSE(Options().Internal.LstGal_Modified);
}

}  // namespace
}  // namespace qv::test
