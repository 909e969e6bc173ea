// The overused-words analysis: repetitions and their phrases, overlong sentences and the
// grouped frequency list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "document/editing/EditStandIns.h"
#include "document/model/DocStandIns.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "proofing/OverusedWords.h"

namespace qv {
namespace {

using test::SetParagraphs;
using test::TStreamBuilder;

// Runs the searches on a small document under fixed options. A test loads its paragraphs through
// Text, calls a search, and reads the highlighted ranges back through Selected. Options and
// language data outlive a single test, so the fixture copies them first and puts them back at the
// end.
class OverusedWords : public ::testing::Test {
 protected:
  // The copies are taken in the initializer list, before the body overwrites the options.
  OverusedWords() : saved_(Options().OverusedWords), savedLanguages_(OptionsHolder().Data().OverusedLanguages) {
    TOverusedWordsOptions& o = Options().OverusedWords;
    o.MinDistance = 15;
    o.ReportInflected = true;
    o.ReportHomophones = true;
    o.SentSize = 25;
    o.AlphaSort = false;
    o.BringUnwantedToTop = true;
    o.GroupInflected = true;
    o.ReportNumerals = false;
    o.ReportPhrases = true;
    // Language objects left by an earlier test would bring their groups and word lists along, so
    // they are dropped both here and in the destructor.
    FreeOverusedWordsData();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~OverusedWords() override {
    doc_.reset();
    FreeOverusedWordsData();
    Options().OverusedWords = saved_;
    OptionsHolder().Data().OverusedLanguages = savedLanguages_;
  }
  // Replaces the whole document, one string per paragraph. Each run is marked as language 1033,
  // the same id under which the tests fill OverusedWordsData. Selection and caret go back to the
  // start, so a search does not continue from the previous text's result.
  void Text(const std::vector<std::string>& pars) {
    std::vector<TStreamBuilder> built;
    for (const std::string& t : pars) {
      TStreamBuilder b;
      b.Attr(caLanguage, 1033).Run(t).Mark();
      built.push_back(b);
    }
    SetParagraphs(*doc_, built, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    SetSelection(*doc_, 0, 0, 0, 0, 0);
    doc_->Caret = DocPosAt(0, 0);
  }
  // The selected ranges as "par:start-end".
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    // No selection gives an empty list. The paragraph number comes from the range's start only, so
    // a range ending in a later paragraph would not show it.
    if (!doc_->HasSelection()) return out;
    for (int32_t i = 0; i < doc_->Selection->Count(); ++i) {
      const TDocRange& r = doc_->Selection->Range(i);
      out.push_back(std::to_string(r.Start.Par) + ":" + std::to_string(r.Start.Offset) + "-" +
                    std::to_string(r.End.Offset));
    }
    return out;
  }

  TOverusedWordsOptions saved_;
  std::vector<TOverusedLangData> savedLanguages_;
  test::TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(OverusedWords, RepetitionsAndTheirPhrases) {
  struct TCase {
    const char* text;
    int32_t distance;
    std::vector<std::string> selected;  // empty: "No word repetitions."
  };
  // Distance counts words: in "one two one one" the first and second "one" are two apart, so
  // distance 1 skips to the last pair and distance 2 takes the first. A lone repeated "the" is
  // passed over, yet "in the end" counts as a phrase. The comma ends a phrase, leaving just "red"
  // selected, and "Book" matches "book".
  const std::vector<TCase> cases = {
      {"one two one one", 1, {"0:8-11", "0:12-15"}},
      {"one two one one", 2, {"0:0-3", "0:8-11"}},
      {"a dog and an apple", 15, {}},
      {"the cat saw the dog", 15, {}},
      {"in the end we won in the end", 15, {"0:0-10", "0:18-28"}},
      {"red, car and red, car", 15, {"0:0-3", "0:13-16"}},
      {"12 apples and 12 pears", 15, {}},
      {"my Book is a book", 15, {"0:3-7", "0:13-17"}},
  };
  for (const TCase& c : cases) {
    Text({c.text});
    Options().OverusedWords.MinDistance = c.distance;
    test::TMessageRecorder boxes;
    // An answer is queued only for cases that should end in the message box.
    if (c.selected.empty()) boxes.Answer(mrOk);
    EXPECT_EQ(FindRepetition(*doc_, odNext), !c.selected.empty()) << c.text;
    if (c.selected.empty()) {
      ASSERT_EQ(boxes.Calls.size(), 1u) << c.text;
      EXPECT_EQ(boxes.Calls[0].Text, "No word repetitions.");
    } else {
      EXPECT_EQ(Selected(), c.selected) << c.text;
      EXPECT_TRUE(RepetitionHighlighted(*doc_));
      EXPECT_EQ(CurrentOverusedLanguage(*doc_), 1033u);
    }
  }
}

TEST_F(OverusedWords, InflectedFormsAndHomophonesFromTheLanguageData) {
  TOverusedWords_LangData& data = OverusedWordsData(1033);
  data.InflectedGroups = {{"walk", "walked", "walking", "walks"}};
  data.HomophoneGroups = {{"ad", "add"}};
  // The look-ups are built from the groups, so this must follow any change to them.
  data.BuildLookups();
  Text({"we walk and they walked"});
  ASSERT_TRUE(FindRepetition(*doc_, odNext));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"0:3-7", "0:17-23"}));
  Text({"an ad to add"});
  Options().OverusedWords.ReportHomophones = false;
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk);
  EXPECT_FALSE(FindRepetition(*doc_, odNext));
  Options().OverusedWords.ReportHomophones = true;
  EXPECT_TRUE(FindRepetition(*doc_, odNext));
  // The next search starts after the highlighted one; Previous goes back.
  Text({"go go stop stop"});
  Options().OverusedWords.MinDistance = 1;
  ASSERT_TRUE(FindRepetition(*doc_, odNext));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"0:0-2", "0:3-5"}));
  ASSERT_TRUE(FindRepetition(*doc_, odNext));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"0:6-10", "0:11-15"}));
  ASSERT_TRUE(FindRepetition(*doc_, odPrevious));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"0:0-2", "0:3-5"}));
}

TEST_F(OverusedWords, EscEndsASearchWithoutTheMessage) {
  Text({"one two three four"});
  // The four different words hold neither a repetition nor 25 words in a sentence, so without the
  // cancel flag both searches would end in a message.
  CommandManager().AddFlags(cmfCancelRequested);
  test::TMessageRecorder boxes;
  EXPECT_FALSE(FindRepetition(*doc_, odNext));
  EXPECT_FALSE(FindOverlongSentence(*doc_, odNext));
  // The fixture does not restore command flags, so the test must clear this one itself.
  CommandManager().RemoveFlags(cmfCancelRequested);
  EXPECT_TRUE(boxes.Calls.empty());
}

TEST_F(OverusedWords, ASentenceOfExactlySentSizeWordsIsReported) {
  Options().OverusedWords.SentSize = 5;
  Text({"One two three. Four five six seven eight. Nine ten."});
  ASSERT_TRUE(FindOverlongSentence(*doc_, odNext));
  ASSERT_EQ(Selected().size(), 1u);
  // "One two three." and the space fill offsets 0 to 14, so the second sentence starts at 15. Its
  // end is left unchecked.
  EXPECT_EQ(Selected()[0].substr(0, 4), "0:15");
  EXPECT_EQ(stand_.Shell.StatusMessages.back(), "Words in sentence: 5");
  Options().OverusedWords.SentSize = 6;
  // The first search left its sentence selected; going back to the start makes the second search
  // cover the same text.
  doc_->Caret = DocPosAt(0, 0);
  SetSelection(*doc_, 0, 0, 0, 0, 0);
  test::TMessageRecorder boxes;
  boxes.Answer(mrOk);
  EXPECT_FALSE(FindOverlongSentence(*doc_, odNext));
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, "No overlong sentences.");
}

TEST_F(OverusedWords, FrequencyListGroupsInflectedForms) {
  TOverusedWords_LangData& data = OverusedWordsData(1033);
  data.InflectedGroups = {{"walk", "walked", "walking", "walks"}};
  data.BuildLookups();
  Text({"I walk. You walked. We are walking. They walk to 12 shops."});
  TFrequencyList list;
  ASSERT_TRUE(BuildFrequencyList(*doc_, list, false));
  ASSERT_FALSE(list.Items.empty());
  // The label joins only the forms present in the text, so "walks" is missing. "walk" twice,
  // "walked" and "walking" once each make 4.
  EXPECT_EQ(list.Items[0].Text, "walk / walked / walking");
  EXPECT_EQ(list.Items[0].Count, 4);
  for (const TFrequencyItem& item : list.Items) EXPECT_NE(item.Text, "12");  // numerals off
  // Nothing changed: no recomputation.
  EXPECT_FALSE(BuildFrequencyList(*doc_, list, false));
  // Unwanted items go to the top, the selection follows its word.
  const int32_t shops = [&] {
    for (size_t i = 0; i < list.Items.size(); ++i)
      if (list.Items[i].Text == "shops") return static_cast<int32_t>(i);
    return -1;
  }();
  // Rules out both -1 for not found and 0 for already on top, so the move checked below is a real
  // one.
  ASSERT_GT(shops, 0);
  SetItemUnwanted(*doc_, list, shops, true);
  EXPECT_EQ(list.Items[0].Text, "shops");
  // With "shops" on top, the walk group is expected at index 1. Ungrouping splits it, and the
  // selection must land on "walk".
  list.Selected = 1;
  Options().OverusedWords.GroupInflected = false;
  ASSERT_TRUE(BuildFrequencyList(*doc_, list, false));
  // A negative index cast to size_t would read far outside the list.
  ASSERT_GE(list.Selected, 0);
  EXPECT_EQ(list.Items[static_cast<size_t>(list.Selected)].Text, "walk");
}

}  // namespace
}  // namespace qv
