// The language-detection reading of the spelling hooks: a spellchecker reads a paragraph in
// slices of characters whatever language the text is marked with, counts the words it
// rejects, passes over text not to be proofed, and leaves the paragraph's own marks alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/editing/EditServices.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/Editing.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/ProofingServices.h"
#include "proofing/ProofingTestSupport.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

using namespace std::string_literals;

class DetectSlice : public ::testing::Test {
 protected:
  DetectSlice() : savedFlags_(Options().Spellcheck.Flags2) {
    RegisterEditingWorkers();
    const std::string folder = dir_.Path("Spellcheck") + "/";
    mkdir(folder.c_str(), 0700);
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
    AutocorrectManager().CarryOverStoredLanguages = [] { return false; };
    Options().Spellcheck.Flags2 = kSpellCaseRule;
    const std::string body = "a\x7f\x00" "book\x7f\x04s\x7f\x00" "here\x7f\x00" "is\x7f\x00" "man\x7f\x00"
                             "see\x7f\x00" "the\x7f\x00" "word\x7f"s;
    test::WriteFile(folder + "en.zlx", test::MakeZlx(body, 9));
    test::WriteFile(folder + "en.qvk",
                    "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n");
    auto manager = std::make_unique<TSpellcheckManager>(folder, std::string());
    manager->LoadPackages();
    SetSpellcheckManager(std::move(manager));
    InstallProofing();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~DetectSlice() override {
    doc_.reset();
    UninstallProofing();
    FreeAutocorrectManager();
    FreeSpellcheckGlobals();
    Options().Spellcheck.Flags2 = savedFlags_;
  }
  // One paragraph of runs, each in its language.
  void Text(const std::vector<std::pair<std::string, int32_t>>& runs) {
    test::TStreamBuilder b;
    for (const auto& [text, language] : runs) b.Attr(caLanguage, language).Run(text);
    b.Mark();
    test::SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  }
  // The rejected words of the whole paragraph read in slices of count characters, and the
  // offsets each slice ended at.
  int32_t ReadAll(int32_t language, int32_t count, std::vector<int32_t>* stops = nullptr) {
    int32_t offset = 0, rejected = 0;
    const int32_t length = doc_->ParLength(0);
    for (int guard = 0; offset < length && guard < 1000; ++guard) {
      rejected += SpellHooks()->DetectSlice(*doc_, 0, language, offset, count);
      if (stops) stops->push_back(offset);
    }
    return rejected;
  }

  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  uint16_t savedFlags_;
  test::TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(DetectSlice, CountsTheWordsTheCheckerRejectsWhateverTheMarkedLanguage) {
  // German marks over English words with two strangers.
  Text({{"see the book here zqwx is a man blorf", 1031}});
  std::vector<int32_t> stops;
  EXPECT_EQ(ReadAll(1033, 32, &stops), 2);
  // 32 characters, then on past the word that runs over the end of the slice.
  ASSERT_GE(stops.size(), 2u);
  EXPECT_EQ(stops[0], 32);
  // Small slices count every word once, also one cut by a slice's end.
  EXPECT_EQ(ReadAll(1033, 3), 2);
  // The paragraph's own marks are untouched.
  EXPECT_EQ(SpellMarkCount(*doc_->Par(0)), 0);
  // A language without a spellchecker rejects nothing and reads to the end at once.
  int32_t offset = 0;
  EXPECT_EQ(SpellHooks()->DetectSlice(*doc_, 0, 1031, offset, 32), 0);
  EXPECT_EQ(offset, doc_->ParLength(0));
}

TEST_F(DetectSlice, TextNotToBeProofedAndBadPositionsAreLeftOut) {
  Text({{"see zqwx ", 1031}, {"blorf frobn ", 1024}, {"the", 1031}});
  EXPECT_EQ(ReadAll(1033, 32), 1);
  int32_t offset = 5;
  EXPECT_EQ(SpellHooks()->DetectSlice(*doc_, 7, 1033, offset, 32), 0);
  offset = -40;
  EXPECT_EQ(SpellHooks()->DetectSlice(*doc_, 0, 1033, offset, 4), 0);  // "see "
  EXPECT_EQ(offset, 4);
  offset = 1000;
  EXPECT_EQ(SpellHooks()->DetectSlice(*doc_, 0, 1033, offset, 32), 0);
  EXPECT_EQ(offset, doc_->ParLength(0));
}

}  // namespace
}  // namespace qv
