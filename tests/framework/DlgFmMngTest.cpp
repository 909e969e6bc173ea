// The dialog form manager on a small two-page form: an edit being typed in is never rewritten,
// invalid text survives other controls' changes, an empty edit is the undefined value, and OK
// brings an invalid edit on a hidden page forward. Then every kind of number box typed in key
// by key while a dialog refreshes its controls at each keystroke.
#include "framework/DlgFmMng.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "foundation/SysLocale.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogBuild.h"
#include "framework/PageControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"
#include "platform/window/WindowBackend.h"

namespace qv::test::dlg_form_manager_test {

class TWarnings final : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    return {};
  }
  std::vector<std::string> Texts;
};

// A record of two sizes in tenths (either may be undefined) and a flag.
struct TRecord {
  int32_t Size = 120;
  int32_t Space = 50;
  bool Bold = false;
};

class DlgFormManager : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SysLocale().DecimalSeparator = '.';
    previousView_ = SetMessageBoxView(&warnings_);
    TTestForm* form = Form();
    pages_ = PlaceControl<TPageControl>(form, form, 8, 8, 300, 200);
    for (TTabSheet*& sheet : sheets_) {
      sheet = new TTabSheet(form);
      sheet->SetPageControl(pages_);
    }
    size_ = MakeEdit(form, sheets_[0]);
    space_ = MakeEdit(form, sheets_[1]);
    bold_ = PlaceControl<TCheckBox>(form, sheets_[0], 10, 40, 100, 17, "Bold");
    bold_->OnClick = [this](TControl* s) { manager_.ControlChanged(s); };
    echo_ = PlaceLabel(form, sheets_[0], 10, 70, "");
    manager_.AddEdit(size_);
    manager_.AddEdit(space_);
    manager_.OnSetDataToControls = [this] {
      ++sets_;
      if (manager_.CanSetEdit(size_)) ShowEditValue(size_, record_.Size);
      if (manager_.CanSetEdit(space_)) ShowEditValue(space_, record_.Space);
      bold_->SetChecked(record_.Bold);
      echo_->SetCaption(std::to_string(record_.Size));
    };
    manager_.OnGetDataFromControls = [this](TControl* sender) {
      senders_.push_back(manager_.CurrentEdit() == sender ? sender : nullptr);
      manager_.ProtectInvalidEdits();
      for (auto [edit, field] : {std::pair{size_, &record_.Size}, std::pair{space_, &record_.Space}}) {
        if (manager_.CanGetEdit(edit)) *field = edit->Value();
        else if (!manager_.IsProtected(edit)) *field = EditValueOrUndefined(edit);  // empty: undefined
      }
      record_.Bold = bold_->Checked();
    };
    manager_.SetDataToControls();
    pages_->SetActivePage(sheets_[0]);
  }
  void TearDown() override {
    SetMessageBoxView(previousView_);
    AppFixture::TearDown();
  }
  TValidationEdit* MakeEdit(TComponent* owner, TWinControl* parent) {
    auto* edit = PlaceControl<TValidationEdit>(owner, parent, 10, 10, 80, 21);
    edit->SetNrOfDigitsAfterSeparator(1);
    edit->Min = 10;
    edit->Max = 1000;
    edit->OnValueChanged = [this](TControl* s) { manager_.ControlChanged(s); };
    return edit;
  }
  static void Type(TValidationEdit* edit, const std::string& text) { edit->SetCaption(text); }
  void ClickBold() { bold_->SetChecked(!bold_->Checked()); }

  TSysLocaleScope locale_;
  win::test::TFakeTextScope text_;
  TWarnings warnings_;
  IMessageBoxView* previousView_ = nullptr;
  TPageControl* pages_ = nullptr;
  TTabSheet* sheets_[2] = {};
  TValidationEdit* size_ = nullptr;
  TValidationEdit* space_ = nullptr;
  TCheckBox* bold_ = nullptr;
  TLabel* echo_ = nullptr;
  TDlgFormManager manager_;
  TRecord record_;
  int sets_ = 0;
  std::vector<TControl*> senders_;
};

TEST_F(DlgFormManager, TypingUpdatesTheOtherControlsButNeverTheEditTypedIn) {
  EXPECT_EQ(size_->GetCaption(), "12");
  for (const char* typed : {"1", "015", "15.50"}) {
    const int before = sets_;
    Type(size_, typed);
    EXPECT_EQ(size_->GetCaption(), typed);  // exactly what the user typed
    EXPECT_EQ(sets_, before + 1) << typed;  // every keystroke refills the rest
  }
  EXPECT_EQ(record_.Size, 155);
  EXPECT_EQ(echo_->GetCaption(), "155");
  EXPECT_EQ(senders_.back(), size_);  // the handler sees the sender as the current edit
  EXPECT_EQ(manager_.CurrentEdit(), nullptr);
  EXPECT_FALSE(manager_.IsProtected(size_));
}

TEST_F(DlgFormManager, InvalidTextSurvivesOtherChangesUnlessTheEditIsHiddenOrDisabled) {
  Type(size_, "12x");
  EXPECT_FALSE(size_->IsValid());
  EXPECT_EQ(record_.Size, 120);  // never read
  ClickBold();
  EXPECT_TRUE(record_.Bold);
  EXPECT_EQ(size_->GetCaption(), "12x");

  struct Case {
    const char* name;
    void (*hide)(TValidationEdit*);
  };
  const Case cases[] = {{"hidden", [](TValidationEdit* e) { e->SetVisible(false); }},
                        {"disabled", [](TValidationEdit* e) { e->SetEnabled(false); }}};
  for (const Case& c : cases) {
    space_->SetVisible(true);
    space_->SetEnabled(true);
    Type(space_, "abc");
    ClickBold();
    EXPECT_EQ(space_->GetCaption(), "abc") << c.name;
    c.hide(space_);
    ClickBold();
    EXPECT_EQ(space_->GetCaption(), "5") << c.name;  // rewritten from the record
    EXPECT_EQ(record_.Space, 50) << c.name;
  }
  EXPECT_EQ(size_->GetCaption(), "12x");  // still protected throughout
}

TEST_F(DlgFormManager, AnEmptyEditIsTheUndefinedValueAndOkAcceptsIt) {
  Type(size_, "");
  EXPECT_EQ(record_.Size, INT32_MIN);
  EXPECT_EQ(echo_->GetCaption(), std::to_string(INT32_MIN));
  ClickBold();
  EXPECT_TRUE(size_->Empty());
  EXPECT_EQ(size_->GetCaption(), "");
  EXPECT_TRUE(manager_.ValidateAll());
  EXPECT_TRUE(warnings_.Texts.empty());
}

TEST_F(DlgFormManager, OkWithAnInvalidEditOnAnotherPageBringsThatPageForward) {
  Type(space_, "5000");
  pages_->SetActivePage(sheets_[0]);
  EXPECT_FALSE(manager_.ValidateAll());
  EXPECT_EQ(pages_->ActivePage(), sheets_[1]);
  EXPECT_TRUE(space_->Focused());
  EXPECT_EQ(warnings_.Texts, std::vector<std::string>{"The number must be between 1 and 100."});
  // The first invalid edit in the order added is the one reported.
  warnings_.Texts.clear();
  Type(size_, "x");
  EXPECT_FALSE(manager_.ValidateAll());
  EXPECT_EQ(pages_->ActivePage(), sheets_[0]);
  EXPECT_EQ(warnings_.Texts, std::vector<std::string>{"The specified number is invalid."});
}

// A value the record brought outside the box's range (read from a document) passes OK as it
// came and survives other controls' changes; once the user types there it is checked, and the
// warning names the box that has a name.
TEST_F(DlgFormManager, AValueTheUserDidNotTouchNeverBlocksOk) {
  record_.Space = 5;  // 0.5, below the minimum of 1
  manager_.ReplaceData();
  ASSERT_EQ(space_->GetCaption(), "0.5");
  ClickBold();
  EXPECT_EQ(space_->GetCaption(), "0.5");
  EXPECT_TRUE(manager_.ValidateAll());
  EXPECT_TRUE(warnings_.Texts.empty());
  EXPECT_EQ(record_.Space, 5);
  space_->BoxName = "Spacing";
  Type(space_, "0.4");
  EXPECT_FALSE(manager_.ValidateAll());
  EXPECT_EQ(pages_->ActivePage(), sheets_[1]);
  EXPECT_TRUE(space_->Focused());
  EXPECT_EQ(warnings_.Texts, std::vector<std::string>{"Spacing: The number must be between 1 and 100."});
  // The dialog writing the box again makes its text the dialog's once more.
  record_.Space = 5;
  manager_.ReplaceData();
  EXPECT_TRUE(manager_.ValidateAll());
}

TEST_F(DlgFormManager, ReplacingTheRecordOrAllowingAnUpdateRewritesProtectedEdits) {
  Type(size_, "12x");
  Type(space_, "x");
  ClickBold();
  ASSERT_EQ(size_->GetCaption(), "12x");
  // One control setting another: only the allowed edit is rewritten.
  record_.Size = 300;
  manager_.AllowUpdate(size_);
  manager_.SetDataToControls();
  EXPECT_EQ(size_->GetCaption(), "30");
  EXPECT_EQ(space_->GetCaption(), "x");
  // A pasted record: everything is written, and protection works again afterwards.
  record_ = {INT32_MIN, 70, true};
  manager_.ReplaceData();
  EXPECT_TRUE(size_->Empty());
  EXPECT_EQ(space_->GetCaption(), "7");
  EXPECT_FALSE(manager_.NoProtection);
  Type(space_, "y");
  ClickBold();
  EXPECT_EQ(space_->GetCaption(), "y");
}

// ---- Typing into number boxes --------------------------------------------------------------

// The kinds of number box the dialogs use.
struct TBoxKind {
  const char* Name;
  int32_t Digits;
  const char* Tail;
  int32_t Min, Max, Start;
};
constexpr TBoxKind kPoints{"points", 2, " pt", -100000, 100000, 1200};
constexpr TBoxKind kPercent{"percent", 0, "%", 5, 1000, 100};
constexpr TBoxKind kInches{"inches", 2, "\"", 0, 100000, 250};
constexpr TBoxKind kFontSize{"font size", 1, "", 10, 10000, 110};
constexpr TBoxKind kCount{"count", 0, "", 1, 99, 3};

// How the dialog refreshes its controls after each change: through the form manager, setting
// every box's unit again as dialogs switching units do; or by hand, writing every box's value
// back, the one typed in included.
enum class TRefresh { Manager, EveryBox };

class NumberBoxTyping : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SysLocale().DecimalSeparator = ',';
    form_ = Form();
    other_ = PlaceControl<TButton>(form_, form_, 10, 200, 80, 25, "Other");
  }
  TValidationEdit* Box(const TBoxKind& kind, TRefresh refresh) {
    auto* box = PlaceControl<TUpDownEdit>(form_, form_, 10, 10 + 30 * static_cast<int32_t>(boxes_.size()), 100, 21);
    box->SetNrOfDigitsAfterSeparator(kind.Digits);
    box->SetTailString(kind.Tail);
    box->Min = kind.Min;
    box->Max = kind.Max;
    box->SetValue(kind.Start);
    boxes_.push_back({box, &kind});
    record_.push_back(kind.Start);
    const size_t i = boxes_.size() - 1;
    if (refresh == TRefresh::Manager) {
      manager_.AddEdit(box);
      box->OnValueChanged = [this](TControl* s) { manager_.ControlChanged(s); };
    } else {
      box->OnValueChanged = [this, i](TControl*) {
        if (boxes_[i].Edit->IsValid()) record_[i] = boxes_[i].Edit->Value();
        ++refreshes_;
        for (size_t j = 0; j < boxes_.size(); ++j) {
          TValidationEdit* e = boxes_[j].Edit;
          e->CheckRange = false;
          e->SetValue(record_[j]);
          e->CheckRange = true;
          e->SetEmpty(false);
          e->UpdateText();
        }
      };
    }
    return box;
  }
  void BindManager() {
    manager_.OnGetDataFromControls = [this](TControl*) {
      manager_.ProtectInvalidEdits();
      for (size_t j = 0; j < boxes_.size(); ++j)
        if (manager_.CanGetEdit(boxes_[j].Edit)) record_[j] = boxes_[j].Edit->Value();
    };
    manager_.OnSetDataToControls = [this] {
      ++refreshes_;
      for (size_t j = 0; j < boxes_.size(); ++j) {
        TValidationEdit* e = boxes_[j].Edit;
        e->SetTailString(boxes_[j].Kind->Tail);
        if (manager_.CanSetEdit(e)) ShowEditValue(e, record_[j]);
      }
    };
    manager_.SetDataToControls();
  }
  // A key as the user presses it: "\b" is Backspace.
  void Press(char c) {
    if (c == '\b')
      backend_->PressKey(VK_BACK);
    else
      win::InputText(std::u16string(1, static_cast<char16_t>(c)));
    Drain();
  }

  struct TBound {
    TValidationEdit* Edit;
    const TBoxKind* Kind;
  };
  TSysLocaleScope locale_;
  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
  TButton* other_ = nullptr;
  TDlgFormManager manager_;
  std::vector<TBound> boxes_;
  std::vector<int32_t> record_;
  int refreshes_ = 0;
};

TEST_F(NumberBoxTyping, TheBoxTypedInKeepsEveryKeyAndTakesItsUnitWhenTheFocusLeaves) {
  struct Case {
    const TBoxKind* kind;
    const char* keys;      // typed over the selected text
    int32_t value;         // read, and in the dialog's record
    const char* completed;  // the text once the focus left
  };
  const Case cases[] = {
      {&kPoints, "24", 2400, "24 pt"},
      {&kPoints, "10", 1000, "10 pt"},
      {&kPoints, "1,5", 150, "1,5 pt"},
      {&kPoints, "1.5", 150, "1,5 pt"},  // the point taken where the separator is a comma
      {&kPoints, "12\b5", 1500, "15 pt"},
      {&kPoints, "2 pt", 200, "2 pt"},
      {&kPoints, "-0,5", -50, "-0,5 pt"},
      {&kPoints, "12x", 1200, "12x"},  // not a number: kept as typed, the value unchanged
      {&kPercent, "50", 50, "50%"},
      {&kPercent, "5%", 5, "5%"},
      {&kPercent, "2000", 200, "2000"},  // out of range: kept for the OK check, the last valid value read
      {&kInches, "1.5", 150, "1,5\""},
      {&kInches, "3\"", 300, "3\""},
      {&kFontSize, "16", 160, "16"},
      {&kFontSize, "10.5", 105, "10,5"},
      {&kFontSize, "9\b", 90, ""},  // emptied: the last value read stays
      {&kCount, "12", 12, "12"},
  };
  for (const TRefresh refresh : {TRefresh::Manager, TRefresh::EveryBox}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(refresh == TRefresh::Manager ? "manager: " : "every box: ") + c.kind->Name + " \"" +
                   c.keys + "\"");
      boxes_.clear();
      record_.clear();
      manager_ = TDlgFormManager();
      TValidationEdit* box = Box(*c.kind, refresh);
      Box(kPoints, refresh);  // another box the refresh writes
      if (refresh == TRefresh::Manager) BindManager();
      box->SetFocus();
      box->SelectAll();
      Drain();
      refreshes_ = 0;
      std::string typed;
      for (const char* k = c.keys; *k; ++k) {
        Press(*k);
        if (*k == '\b') {
          if (!typed.empty()) typed.pop_back();
        } else {
          typed += *k;
        }
        EXPECT_EQ(box->GetCaption(), typed);  // exactly the keys, nothing rewritten
        EXPECT_EQ(box->GetSelStart(), static_cast<int32_t>(typed.size()));  // the caret after them
      }
      EXPECT_GT(refreshes_, 0);  // the other controls followed every key
      EXPECT_EQ(box->Value(), c.value);
      EXPECT_EQ(record_[0], c.value);
      other_->SetFocus();
      Drain();
      EXPECT_EQ(box->GetCaption(), c.completed);
      EXPECT_EQ(box->Value(), c.value);
      EXPECT_EQ(record_[0], c.value);
      for (const TBound& b : boxes_) delete b.Edit;
      boxes_.clear();
    }
  }
}

}  // namespace qv::test::dlg_form_manager_test
