// The bookmark-name rules of the Bookmarks page and the reserved name seen by New Bookmark.
#include "panels/BookmarkNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "foundation/StringLists.h"
#include "panels/PanelServices.h"
#include "shell/CommandCallbacks.h"

namespace qv {
namespace {

class TRecordedBoxes : public IMessageBoxView {
 public:
  std::vector<std::string> Texts;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer answer;
    answer.Result = mrOk;
    return answer;
  }
};

class BookmarkNames : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetMessageBoxView(&boxes_); }
  void TearDown() override { SetMessageBoxView(previous_); }
  TRecordedBoxes boxes_;
  IMessageBoxView* previous_ = nullptr;
};

TEST_F(BookmarkNames, RenameRulesInOrder) {
  TStringList names;
  for (const char* n : {"Intro", "Summary", "Notes"}) names.Add(n);
  const struct {
    const char* typed;
    int32_t highlighted;
    const char* result;   // the name after the rules (when accepted)
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"", 1, nullptr, kRenameNameEmpty},
      {"_picturebullets", 1, nullptr, "\"_picturebullets\" is a reserved bookmark name. Please choose another name."},
      {"9lives", 1, nullptr, kRenameNameDigit},
      {"INTRO", 1, nullptr, "Bookmark \"INTRO\" already exists. Please choose another name."},
      {"SUMMARY", 1, "SUMMARY", nullptr},  // its own name in another case
      {"two words", 1, "two_words", nullptr},
      {"say\"so'\x93x\xbb", 1, "say_so__x_", nullptr},
      {"Notes here", 2, nullptr, "Bookmark \"Notes_here\" already exists. Please choose another name."},
  };
  names.Add("Notes_here");
  for (const auto& c : cases) {
    boxes_.Texts.clear();
    std::string name = c.typed;
    EXPECT_EQ(ValidateRenamedBookmarkName(name, names, c.highlighted), c.message == nullptr) << c.typed;
    if (c.message) {
      EXPECT_EQ(boxes_.Texts, std::vector<std::string>{c.message}) << c.typed;
    } else {
      EXPECT_TRUE(boxes_.Texts.empty()) << c.typed;
      EXPECT_EQ(name, c.result);
    }
  }
}

TEST_F(BookmarkNames, NewBookmarkRefusesTheReservedNameThroughThePageServices) {
  TPanelCallbackServices services;
  ICallbackServices* previous = SetCallbackServices(&services);
  std::string name = "_PictureBullets";
  EXPECT_FALSE(ValidateBookmarkName(name));
  SetCallbackServices(previous);
  EXPECT_EQ(boxes_.Texts,
            std::vector<std::string>{"\"_PictureBullets\" is a reserved bookmark name. Please choose another name."});
}

}  // namespace
}  // namespace qv
