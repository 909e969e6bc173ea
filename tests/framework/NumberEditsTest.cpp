// The number edits with "," as the user's decimal separator: reading and writing the texts of
// each number format, validity and the range, the invalid-number report (also on a hidden tab
// sheet), stepping with the up-down's arrows and the keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "foundation/SysLocale.h"
#include "framework/AppTestSupport.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowBackend.h"
#include "foundation/MessageBoxes.h"
#include "platform/window/DrawTestSupport.h"

namespace qv::test::number_edits_test {

// The dispatcher as far as the edits ask it: the active document.
class TActiveDocShell final : public IDocShell {
 public:
  IDocWindow* CreateWindow(TDoc&) override { return nullptr; }
  bool HasDocumentNamed(const std::string&) const override { return false; }
  std::string TempDocumentsFolder() const override { return "/tmp"; }
  bool IsTerminating() const override { return false; }
  void SetBusy(bool) override {}
  void RefreshMainWindow() override {}
  TDoc* SideBySidePartner(TDoc&, int32_t&) override { return nullptr; }
  bool IsActiveDocument(const TDoc& doc) const override { return &doc == Active; }
  TDoc* ActiveDocument() override { return Active; }
  TDoc* Active = nullptr;
};

// The central message boxes as the edits show them: texts recorded, nothing shown.
class TWarningRecorder final : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    return {};
  }
  std::vector<std::string> Texts;
};

class NumberEdits : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SysLocale().DecimalSeparator = ',';
    previousShell_ = SetDocShell(&shell_);
    previousView_ = SetMessageBoxView(&warnings_);
    form_ = Form();
  }
  void TearDown() override {
    AppFixture::TearDown();
    SetDocShell(previousShell_);
    SetMessageBoxView(previousView_);
  }
  template <class T>
  T* Add(TWinControl* parent, TRect r = {10, 10, 80, 31}) {
    auto* edit = new T(nullptr);
    edit->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    edit->SetParent(parent);
    return edit;
  }
  // The text typed as the user would change it (read back as a change).
  static void Type(TValidationEdit* edit, const std::string& text) { edit->SetCaption(text); }
  std::vector<std::string> Warnings() { return std::exchange(warnings_.Texts, {}); }

  TSysLocaleScope locale_;
  TActiveDocShell shell_;
  IDocShell* previousShell_ = nullptr;
  win::test::TFakeTextScope text_;
  TWarningRecorder warnings_;
  IMessageBoxView* previousView_ = nullptr;
  TTestForm* form_ = nullptr;
};

TEST(NormalizeDecimalText, CutsOrPadsTheDecimalsAndDropsTheSeparator) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = ',';
  struct Case {
    const char* text;
    int32_t digits;
    const char* out;
  };
  const Case cases[] = {
      {"12,5", 2, "1250"}, {"3", 2, "300"},   {"1.257", 2, "125"}, {",5", 2, "050"},
      {"-,5", 2, "-050"},  {"", 2, ""},       {"cm", 2, ""},       {"1,5", 0, "1,5"},
      {"1,2,3", 2, "12,"},  // the first separator only: the rest makes the number fail
      {"2x", 1, "2x0"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeDecimalText(c.text, c.digits), c.out) << c.text;
}

TEST_F(NumberEdits, DecimalTextsReadAndWriteWithTheUnit) {
  auto* edit = Add<TValidationEdit>(form_);
  EXPECT_EQ(edit->Width(), 70);
  EXPECT_EQ(edit->Max, 100);
  edit->CheckRange = false;
  edit->SetTailString("  cm");
  EXPECT_EQ(edit->TrimmedTail(), "cm");
  struct Case {
    int32_t value;
    const char* text;
  };
  for (const Case& c : {Case{1250, "12,5  cm"}, Case{1200, "12  cm"}, Case{5, "0,05  cm"},
                        Case{-5, "-0,05  cm"}, Case{0, "0  cm"}, Case{INT32_MIN, "-21474836,48  cm"}}) {
    EXPECT_EQ(edit->ValueToText(c.value), c.text);
    edit->SetValue(c.value);
    EXPECT_EQ(edit->GetCaption(), c.text);
    EXPECT_EQ(edit->Value(), c.value);
  }
  // Typed texts: the tail ignored, a point as the separator, trailing blanks.
  struct Typed {
    const char* text;
    int32_t value;
  };
  for (const Typed& t : {Typed{"12 cm", 1200}, Typed{"1.5", 150}, Typed{"7,25cm  ", 725},
                         Typed{" -3", -300}, Typed{"$10", 0x1000}}) {
    Type(edit, t.text);
    EXPECT_TRUE(edit->IsValid()) << t.text;
    EXPECT_EQ(edit->Value(), t.value) << t.text;
  }
  // A reading of the dialog's own comes first.
  edit->OnTextToValue = [](const std::string& text, int32_t& value) {
    if (text != "auto") return false;
    value = -1;
    return true;
  };
  Type(edit, "auto cm");
  EXPECT_EQ(edit->Value(), -1);
  // A damaged form description asking for a billion decimals gets a text of sane size.
  edit->SetNrOfDigitsAfterSeparator(1 << 30);
  EXPECT_LE(edit->GetCaption().size(), 30u);
  EXPECT_TRUE(edit->IsValid());
}

TEST_F(NumberEdits, InvalidTextsKeepTheValueAndReportWithTheBoundsInTheEditsFormat) {
  auto* edit = Add<TValidationEdit>(form_);
  edit->SetTailString(" cm");
  int changes = 0;
  edit->OnValueChanged = [&](TControl*) { ++changes; };
  Type(edit, "");
  EXPECT_FALSE(edit->IsValid());
  edit->ReportInvalid();
  EXPECT_EQ(Warnings(), std::vector<std::string>{"The specified number is invalid."});
  EXPECT_TRUE(edit->Focused());

  Type(edit, "0,5");
  EXPECT_EQ(edit->Value(), 50);
  Type(edit, "1,5");  // 150: outside 0..100
  EXPECT_FALSE(edit->IsValid());
  EXPECT_EQ(edit->Value(), 50);
  EXPECT_EQ(edit->GetCaption(), "1,5");
  edit->ReportInvalid();
  EXPECT_EQ(Warnings(), std::vector<std::string>{"The number must be between 0 cm and 1 cm."});
  Type(edit, "abc");
  EXPECT_EQ(edit->Value(), 50);
  EXPECT_GE(changes, 3);  // every change is told, valid or not

  // SetValue outside the range changes nothing; a valid number reports nothing.
  edit->SetValue(70);
  edit->SetValue(101);
  EXPECT_EQ(edit->Value(), 70);
  EXPECT_EQ(edit->GetCaption(), "0,7 cm");
  edit->ReportInvalid();
  EXPECT_TRUE(Warnings().empty());
  // Without the range check a stored value outside it is taken.
  edit->CheckRange = false;
  edit->SetValue(101);
  EXPECT_EQ(edit->GetCaption(), "1,01 cm");
}

TEST_F(NumberEdits, EmptyShowsNoTextUntilAValueArrives) {
  auto* edit = Add<TValidationEdit>(form_);
  edit->SetValue(40);
  edit->SetEmpty(true);
  EXPECT_TRUE(edit->Empty());
  EXPECT_EQ(edit->GetCaption(), "");
  EXPECT_EQ(edit->Value(), 40);
  edit->SetEmpty(false);
  EXPECT_EQ(edit->GetCaption(), "0,4");
  edit->SetEmpty(true);
  Type(edit, "0,4");  // the same value typed: no longer empty
  EXPECT_FALSE(edit->Empty());
  // Loading shows the value only when not empty.
  auto* loaded = new TValidationEdit(nullptr);
  loaded->IncludeState(csLoading);
  loaded->SetValue(25);
  EXPECT_EQ(loaded->GetCaption(), "");
  loaded->SetEmpty(true);
  loaded->Loaded();
  EXPECT_EQ(loaded->GetCaption(), "");
  loaded->IncludeState(csLoading);
  loaded->SetEmpty(false);
  loaded->Loaded();
  EXPECT_EQ(loaded->GetCaption(), "0,25");
  delete loaded;
}

TEST_F(NumberEdits, ListNumberFormatsReadAndWriteTheirTexts) {
  TDoc doc(true);
  shell_.Active = &doc;
  auto* edit = Add<TValidationEdit>(form_);
  struct Case {
    int32_t format;
    const char* typed;
    const char* reads;  // the value text, "" when invalid
    int32_t written;
    const char* text;
  };
  const Case cases[] = {
      {4, "c", "3", 3, "c"},           {4, "C", "3", 28, "bb"},        {4, "ca", "", 27, "aa"},
      {3, "ZZ", "52", 26, "Z"},        {3, "", "", 1, "A"},            {1, "xiv", "14", 14, "XIV"},
      {2, "MCM", "1900", 9, "ix"},     {1, "XQ", "", 4, "IV"},         {9, "\x86\x86", "6", 6, "\x86\x86"},
      {9, "*", "1", 4, "\xA7"},        {9, "**", "5", 5, "**"},        {9, "*\x86", "", 1, "*"},
      {22, "07", "0700", 7, "07"},      {5, "12", "1200", -3, "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.typed);
    edit->NumberFormat = c.format;
    edit->SetCaption(c.typed);
    EXPECT_EQ(edit->GetValueText(), c.reads);
    EXPECT_EQ(edit->ValueToText(c.written), c.text);
  }
  // Without an open document the model's list-number texts serve.
  shell_.Active = nullptr;
  EXPECT_EQ(edit->ValueToText(14), "14");  // format 5: plain decimal
  edit->NumberFormat = 2;
  EXPECT_EQ(edit->ValueToText(14), "xiv");
  edit->NumberFormat = 22;
  EXPECT_EQ(edit->ValueToText(7), "07");
}

TEST_F(NumberEdits, StepsGoToTheNextMultipleInsideTheRange) {
  auto* edit = Add<TUpDownEdit>(form_);
  edit->SetNrOfDigitsAfterSeparator(0);
  edit->Min = -100;
  int steps = 0;
  edit->OnAfterStep = [&](TControl*) { ++steps; };
  struct Case {
    int32_t from, step, to;
  };
  const Case cases[] = {{20, 10, 30}, {20, -10, 10}, {25, 10, 30}, {25, -10, 10},
                        {-15, 10, 0}, {-15, -10, -20}, {95, 10, 100}, {-95, -10, -100},
                        {33, 0, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.step));
    edit->SetValue(c.from);
    edit->StepValue(c.step);
    EXPECT_EQ(edit->Value(), c.to);
    EXPECT_EQ(edit->GetCaption(), std::to_string(c.to));
  }
  EXPECT_EQ(steps, 9);
  // A leading "+" typed stays.
  Type(edit, "+20");
  EXPECT_EQ(edit->Value(), 20);
  edit->StepValue(10);
  EXPECT_EQ(edit->GetCaption(), "+30");
  EXPECT_EQ(edit->Value(), 30);
}

TEST_F(NumberEdits, TheUpDownSitsBesideTheEditAndItsArrowsAndTheKeysStep) {
  auto* edit = Add<TUpDownEdit>(form_, {10, 10, 80, 31});
  ASSERT_NE(edit->UpDown(), nullptr);
  EXPECT_EQ(edit->Increment, 10);
  edit->AttachUpDown();
  TUpDown* updown = edit->UpDown();
  EXPECT_EQ(updown->Parent(), form_);
  EXPECT_EQ(updown->GetBoundsRect(), (TRect{81, 10, 81 + updown->Width(), 10 + edit->Height()}));
  edit->SetEnabled(false);
  EXPECT_FALSE(updown->Enabled());
  edit->SetEnabled(true);
  edit->SetVisible(false);
  EXPECT_FALSE(updown->Visible());
  edit->SetVisible(true);
  EXPECT_TRUE(updown->Visible());

  // The arrows: Increment up and down (the value in hundredths: 0,2 is 20).
  edit->SetValue(20);
  Drain();
  backend_->Click(updown->ClientToScreen({5, 3}));
  Drain();
  EXPECT_EQ(edit->Value(), 30);
  backend_->Click(updown->ClientToScreen({5, updown->Height() - 3}));
  Drain();
  EXPECT_EQ(edit->Value(), 20);

  // The keys: Page Up and Down one whole unit, the arrows Increment.
  edit->SetFocus();
  struct Case {
    uint8_t key;
    int32_t to;
  };
  for (const Case& c : {Case{VK_UP, 30}, Case{VK_DOWN, 20}, Case{VK_NEXT, 0}, Case{VK_PRIOR, 100}}) {
    backend_->PressKey(c.key);
    Drain();
    EXPECT_EQ(edit->Value(), c.to) << int(c.key);
  }
  // Other keys are the edit's.
  backend_->PressKey(VK_END);
  Drain();
  EXPECT_EQ(edit->Value(), 100);
}

TEST_F(NumberEdits, TheUpDownGoesWithTheFormOrWithAnEditWithoutOwner) {
  // Owned by the form with the edit: the form frees both in any order.
  auto* owner = new TTestForm(nullptr);
  auto* edit = new TUpDownEdit(owner);
  edit->SetParent(owner);
  edit->AttachUpDown();
  TUpDown* updown = edit->UpDown();
  EXPECT_EQ(updown->Owner(), owner);
  delete updown;  // the form tells the edit
  EXPECT_EQ(edit->UpDown(), nullptr);
  delete owner;
  // Without an owner the edit frees its up-down.
  auto* alone = new TUpDownEdit(nullptr);
  EXPECT_EQ(alone->UpDown()->Owner(), nullptr);
  delete alone;
}

TEST_F(NumberEdits, AnInvalidEditOnAHiddenPageBringsItsPageToTheFront) {
  auto* pages = new TPageControl(nullptr);
  pages->SetBounds(10, 10, 300, 200);
  pages->SetParent(form_);
  auto* first = new TTabSheet(nullptr);
  first->SetPageControl(pages);
  auto* second = new TTabSheet(nullptr);
  second->SetPageControl(pages);
  auto* panel = new TWinControl(nullptr);
  panel->SetBounds(0, 0, 100, 100);
  panel->SetParent(second);
  auto* edit = Add<TValidationEdit>(panel);
  pages->SetActivePage(first);
  Drain();
  Type(edit, "x");
  edit->ReportInvalid();
  EXPECT_EQ(pages->ActivePage(), second);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"The specified number is invalid."});
}

}  // namespace qv::test::number_edits_test
