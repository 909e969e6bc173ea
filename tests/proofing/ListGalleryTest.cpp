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

}  // namespace
}  // namespace qv::test
