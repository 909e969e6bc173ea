/*
 * Checks that the shared resources are made and freed in a fixed order, and that the language
 * history written to a settings file can be read back. The fixture points QV_HOME and a private
 * registry at a temporary directory, then installs an observer that appends each reported step to
 * one trace, which the first test compares with the expected names. TearDown removes the hooks
 * before it frees the resources, and puts the environment back last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/model/CaretBitmap.h"
#include "document/model/ColorManager.h"
#include "document/model/FontManager.h"
#include "document/model/Languages.h"
#include "document/model/SharedResources.h"
#include "foundation/GraphicsTestSupport.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Resources.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"

namespace qv {
namespace {

// The observer lambda captures nothing, so it reaches the trace through this function rather than
// through the fixture; SetUp clears what an earlier test left.
std::vector<std::string>& ResourceTrace() {
  static std::vector<std::string> trace;
  return trace;
}

// A glyph strip picture made from any bytes of class "png".
std::unique_ptr<TGraphic> MakeTestPicture(std::string_view className, const uint8_t*, size_t) {
  if (className != "png") return nullptr;
  return std::make_unique<gfx_test::TTestBitmap>(600, 16);
}

const uint8_t kGlyphBytes[] = {0x89, 'P', 'N', 'G'};
const TResourceEntry kGlyphEntry[] = {{"PNG", "SHAREDGLYPHS", kGlyphBytes, sizeof kGlyphBytes}};
const TResourceTable kGlyphTable = {kGlyphEntry, 1};

class SharedResources : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("QV_HOME");
    // Copied into a string, because the pointer from getenv may no longer hold the old value after
    // setenv. hadHome_ tells an unset variable from an empty one, so TearDown can put back either.
    savedHome_ = home ? home : "";
    hadHome_ = home != nullptr;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    SetLayoutListSource([] { return std::string("us,de"); });
    ResourceTrace().clear();
    SetStartupObserver([](const char* step) { ResourceTrace().push_back(step); });
  }
  void TearDown() override {
    SetStartupObserver(nullptr);
    SetLayoutListSource(nullptr);
    FreeSharedResources();
    FreeOptionsHolder();
    if (hadHome_)
      setenv("QV_HOME", savedHome_.c_str(), 1);
    else
      unsetenv("QV_HOME");
  }
  // Declared before registry_, whose initialiser calls dir_.Path; members are built in this order
  // and destroyed in reverse.
  test::TTestDir dir_;
  test::TPrivateRegistry registry_{dir_.Path("registry")};
  std::string savedHome_;
  bool hadHome_ = false;
};

TEST_F(SharedResources, MadeAndFreedInTheirOrder) {
  TFontManager* const before = FontManager();
  SetFontManager(nullptr);
  // The glyph table and the picture maker are installed just around the first start-up, so the
  // second one, after the free, runs with the previous settings.
  const TResourceTable* previousResources = SetExtraResources(&kGlyphTable);
  const TPictureMaker previousMaker = SetPictureMaker(&MakeTestPicture);
  InitSharedResources();
  InitSharedResources();  // once only
  SetExtraResources(previousResources);
  SetPictureMaker(previousMaker);
  EXPECT_EQ(ResourceTrace(), (std::vector<std::string>{
                         "FontSubstitutes", "SharedBuffers1", "ServiceBitmap", "LocaleCharset",
                         "CaretBitmap", "SharedBuffers2", "FontManager", "ColorManager",
                         "KerningManager", "StyleManager", "TabManager", "LayoutManager",
                         "LayoutLists", "SharedGlyphs"}));
  EXPECT_EQ(SubstitutionNames().GetCount(), 71);
  EXPECT_EQ(LookupSubstitute("Helvetica").empty(), false);
  EXPECT_EQ(LookupSubstitute("No Such Face"), "");
  EXPECT_GE(SharedBuffer(3)->Capacity(), kFourthBufferCapacity);
  EXPECT_EQ(SharedBuffer(3)->Count(), 0);
  ASSERT_NE(SharedServiceBitmap(), nullptr);
  EXPECT_EQ(SharedMeasuringContext(), SharedServiceBitmap()->Context);
  EXPECT_NE(SharedCaretBitmap(), nullptr);
  EXPECT_NE(FontManager(), nullptr);
  ASSERT_NE(LayoutManager(), nullptr);
  EXPECT_EQ(LayoutManager()->Count(), 2);
  EXPECT_NE(SharedLayoutList(1), nullptr);
  EXPECT_NE(SharedGlyphs(), nullptr);

  // The layouts' names made the language manager; once freed, its step is left out.
  ASSERT_TRUE(LangManagerExists());
  ResourceTrace().clear();
  FreeSharedResources();
  // Not the reverse of the start-up order: the font substitutes go early, while the font manager
  // outlives the layout manager. LocaleCharset has no freeing step.
  std::vector<std::string> freed = {
      "~ParFormatClipboard", "~FontSubstitutes", "~SharedBuffers1", "~ServiceBitmap",
      "~CaretBitmap",        "~ColorManager",    "~KerningManager", "~StyleManager",
      "~TabManager",         "~LayoutManager",   "~FontManager",    "~SharedBuffers2",
      "~LangManager",        "~LayoutLists",     "~SharedGlyphs"};
  EXPECT_EQ(ResourceTrace(), freed);
  EXPECT_FALSE(LangManagerExists());
  EXPECT_EQ(FontManager(), nullptr);
  EXPECT_EQ(LayoutManager(), nullptr);
  EXPECT_EQ(SharedServiceBitmap(), nullptr);
  EXPECT_EQ(SharedGlyphs(), nullptr);
  SetFontManager(before);

  // Without a picture maker there is no glyph strip.
  InitSharedResources();
  EXPECT_EQ(SharedGlyphs(), nullptr);
  // The language manager is one object; shut-down frees it only when it exists.
  TLangManager& first = LangManager();
  EXPECT_EQ(&LangManager(), &first);
  FreeLangManager();
  ResourceTrace().clear();
  FreeSharedResources();
  // The name is in the list built above, so find does not return the end iterator, which erase
  // must not be given.
  freed.erase(std::find(freed.begin(), freed.end(), "~LangManager"));
  EXPECT_EQ(ResourceTrace(), freed);
  EXPECT_FALSE(LangManagerExists());
}

TEST_F(SharedResources, LanguageHistoryIsWrittenWithTheOptions) {
  // The newest entry goes first: after 1049 and then 1031, the history read back has 1031 at index
  // 0.
  LangManager().AddToHistory(1049);
  LangManager().AddToHistory(1031);
  const std::string ini = dir_.Path("out.ini");
  {
    // The inner block destroys the writer before the same file is opened for reading below.
    TIniFile out(ini, TIniFile::kWrite);
    out.SetKeyPrefix(kSettingsKeyPrefix);
    OptionsHolder().RunWriters(TSettingsWriterPoint::AfterPageNum, out);
  }
  FreeLangManager();
  TIniFile in(ini, TIniFile::kRead);
  in.SetKeyPrefix(kSettingsKeyPrefix);
  TLangManager back(in);
  ASSERT_GE(back.History().size(), 2u);
  EXPECT_EQ(back.History()[0], 1031);
  EXPECT_EQ(back.History()[1], 1049);
}

}  // namespace
}  // namespace qv
