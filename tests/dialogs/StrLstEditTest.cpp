// The string-list editor: type-ahead and the buttons' states, adding and deleting, a list
// file read bounded (blank, repeated, refused and damaged lines dropped; an unreadable file
// leaves the list) and written back, and the OK checks.
#include "dialogs/StrLstEdit.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "framework/ComboBoxes.h"

namespace qv::test {
namespace {

constexpr uint32_t kEnglish = 1033;

std::vector<std::string> ItemsOf(const TStrings& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

class StringListEditor : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    initial_ = StringListInitialText();
    StringListInitialText().clear();
    answer42_ = OptionalMessageAnswer(42);
    SetOptionalMessageAnswer(42, 0);
  }
  void TearDown() override {
    SetOptionalMessageAnswer(42, answer42_);
    StringListInitialText() = initial_;
    DialogFixture::TearDown();
  }
  TStrLstEditForm* Make(const std::vector<std::string>& items, const TStringListEditOptions& options = {}) {
    TStringList list;
    for (const std::string& s : items) list.Add(s);
    return Keep(new TStrLstEditForm(nullptr, list, "Words:", "&Words:", kEnglish, options));
  }
  std::string initial_;
  uint8_t answer42_ = 0;
};

TEST_F(StringListEditor, TypeAheadSelectsWithoutChangingTheEditAndTheButtonsFollowTheText) {
  TStringListEditOptions options;
  options.CheckItem = [](const std::string& item) { return item != "refused"; };
  StringListInitialText() = "ban";
  auto* form = Make({"cherry", "apple", "banana"}, options);
  EXPECT_EQ(ItemsOf(*form->StrLstBx->Items()), (std::vector<std::string>{"apple", "banana", "cherry"}));
  EXPECT_EQ(form->StrEdt->GetCaption(), "ban");  // the initial text, type-ahead on it
  EXPECT_EQ(form->StrLstBx->GetItemIndex(), 1);
  struct Case {
    const char* text;
    int32_t selected;
    bool add, del;
  };
  const Case cases[] = {{"ch", 2, true, false},       // a prefix: selected, the edit as typed
                        {"banana", 1, false, true},   // an item: delete, not add
                        {"refused", -2, false, false},
                        {"", -2, false, false}};
  for (const Case& c : cases) {
    form->StrEdt->SetCaption(c.text);
    EXPECT_EQ(form->StrEdt->GetCaption(), c.text);
    if (c.selected >= 0) EXPECT_EQ(form->StrLstBx->GetItemIndex(), c.selected) << c.text;
    EXPECT_EQ(form->AddBtn->Enabled(), c.add) << c.text;
    EXPECT_EQ(form->DelBtn->Enabled(), c.del) << c.text;
    EXPECT_TRUE(form->DelAllBtn->Enabled());
  }
  // A click in the list puts the item into the edit.
  form->StrLstBx->SetItemIndex(0);
  form->StrLstBxClick(form->StrLstBx);
  EXPECT_EQ(form->StrEdt->GetCaption(), "apple");
  // Added in order and selected; deleting the last item selects the one before.
  form->StrEdt->SetCaption("date");
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"apple", "banana", "cherry", "date"}));
  EXPECT_EQ(form->StrLstBx->GetItemIndex(), 3);
  form->DelBtnClick(form->DelBtn);
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"apple", "banana", "cherry"}));
  EXPECT_EQ(form->StrLstBx->GetItemIndex(), 2);
  EXPECT_EQ(form->StrEdt->GetCaption(), "cherry");
  // Delete All asks first: No keeps the items.
  boxes_.Answers = {mrNo, mrYes};
  form->DelAllBtnClick(form->DelAllBtn);
  EXPECT_EQ(form->Items.GetCount(), 3);
  form->DelAllBtnClick(form->DelAllBtn);
  EXPECT_EQ(form->Items.GetCount(), 0);
  EXPECT_FALSE(form->DelAllBtn->Enabled());
}

TEST_F(StringListEditor, PredefinedItemsAreChosenFromTheBox) {
  TStringList fonts;
  for (const char* s : {"Arial", "Courier", "Times"}) fonts.Add(s);
  TStringListEditOptions options;
  options.Predefined = &fonts;
  auto* form = Make({"Courier"}, options);
  EXPECT_EQ(form->StrEdt, nullptr);
  ASSERT_NE(form->PredefCmbBx, nullptr);
  form->PredefCmbBx->SetItemIndex(1);
  form->ControlChange(form->PredefCmbBx);
  EXPECT_FALSE(form->AddBtn->Enabled());  // listed already
  form->PredefCmbBx->SetItemIndex(2);
  form->ControlChange(form->PredefCmbBx);
  ASSERT_TRUE(form->AddBtn->Enabled());
  form->AddBtnClick(form->AddBtn);
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"Courier", "Times"}));
  EXPECT_TRUE(form->DelBtn->Enabled());
  form->DelBtnClick(form->DelBtn);
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"Courier"}));
}

TEST_F(StringListEditor, AListFileIsReadBoundedAndWrittenBack) {
  TTestDir dir;
  TStringListEditOptions options;
  options.CheckItem = [](const std::string& item) { return item != "refused"; };
  auto* form = Make({"old"}, options);
  // Blank, repeated, refused, overlong and binary lines go; the rest is sorted.
  WriteFile(dir.Path("words.txt"), "pear\r\n\r\napple\npear\nrefused\n" + std::string(5000, 'x') +
                                       "\nbin\x01ary\nfig\n\napple\n");
  ASSERT_TRUE(form->LoadFromFile(dir.Path("words.txt")));
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"apple", "fig", "pear"}));
  EXPECT_EQ(ItemsOf(*form->StrLstBx->Items()), ItemsOf(form->Items));
  EXPECT_TRUE(boxes_.Texts.empty());
  // An unreadable file: a message, the list as it was.
  EXPECT_FALSE(form->LoadFromFile(dir.Path("missing.txt")));
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("missing.txt"), std::string::npos);
  EXPECT_EQ(ItemsOf(form->Items), (std::vector<std::string>{"apple", "fig", "pear"}));
  ASSERT_TRUE(form->SaveToFile(dir.Path("out.txt")));
  EXPECT_EQ(ReadFile(dir.Path("out.txt")), "apple\r\nfig\r\npear\r\n");
}

TEST_F(StringListEditor, OkAsksForAPendingItemAndHonoursTheListCheck) {
  int32_t checks = 0;
  bool accept = false;
  TStringListEditOptions options;
  options.CheckList = [&] {
    ++checks;
    return accept;
  };
  TStdDlgForm* created = nullptr;
  TEdit* field = nullptr;
  options.AfterCreate = [&](TStdDlgForm& f, TEdit* edit) {
    created = &f;
    field = edit;
  };
  auto* form = Make({"one"}, options);
  EXPECT_EQ(created, form);
  EXPECT_EQ(field, form->StrEdt);
  TDlgButton* ok = form->DlgButtons()->Button(dbOK);
  form->StrEdt->SetCaption("two");
  boxes_.Answers = {mrNo};
  form->SetModalResult(mrNone);
  ok->Click();
  EXPECT_EQ(form->ModalResult(), mrNone);  // No: back to the dialog, the list not checked
  EXPECT_EQ(checks, 0);
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("without adding \"two\""), std::string::npos);
  form->StrEdt->SetCaption("");
  ok->Click();
  EXPECT_EQ(form->ModalResult(), mrNone);  // the list check refused
  EXPECT_EQ(checks, 1);
  accept = true;
  ok->Click();
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(boxes_.Texts.size(), 1u);  // nothing pending: no question
}

}  // namespace
}  // namespace qv::test
