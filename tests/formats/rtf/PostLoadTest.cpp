#include "formats/rtf/PostLoad.h"

#include <gtest/gtest.h>

#include "LoaderTestSupport.h"
#include "document/model/FontManager.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

class PostLoadTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    fonts_.System().SetFamilies({{"Times New Roman", 0, kOutline},
                                 {"Arial", 0, kOutline},
                                 {"Symbol", 2, kOutline}});
    manager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
  }
  void TearDown() override {
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    LoadFixture::TearDown();
  }
  std::unique_ptr<TDoc> Read(const std::string& rtf) {
    auto doc = std::make_unique<TDoc>(true);
    doc->SetFlag(dfFinalParMark, true);
    EXPECT_TRUE(LoadMemory(*doc, rtf, fcRtf)) << rtf;
    return doc;
  }

  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(PostLoadTest, Debug) {
  auto doc = Read("{\\rtf1 {\\header \\trowd\\cellx500\\intbl a\\cell\\row}x\\par}");
  for (int32_t p = 0; p < doc->ParCount(); ++p)
    std::printf("%d nest %d story %d\n", p, doc->Par(p)->Format[paTableNesting], doc->StoryOfParagraph(p));
  for (auto s : Dump(*doc)) std::printf("%s\n", s.c_str());
}

}  // namespace
}  // namespace qv::test
