// The UTF-16 control variants on the headless backend (code page 1252, which has no Cyrillic):
// characters beyond the code page typed and read, the 8-bit view of the text, the notification
// format, items in UTF-16 and windows made again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/WideControls.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/ListBoxClass.h"

namespace qv::test {
namespace {

// Checks that text outside the 8-bit code page survives in the wide controls while their 8-bit
// interface keeps working beside it. The fixture makes a control on a form with Add, types into it
// by posting wide character messages, and the tests compare GetTextW or GetItemsW with the 8-bit
// calls, where a character the code page lacks reads as "?". Key events carry 8-bit characters, so
// there such a character appears as 255. WideObj makes opaque item objects from numbers, which are
// compared and not dereferenced.
void* WideObj(uintptr_t v) { return reinterpret_cast<void*>(v); }

class WideControlsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    Drain();
  }
  // Makes any control class in the same way. UpdateShowing brings the window up right away, so a
  // test that needs a control without a window has to construct it by hand.
  template <class C>
  C* Add(TRect r = {10, 10, 150, 30}) {
    auto* control = new C(form_);
    control->SetParent(form_);
    control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    control->UpdateShowing();
    Drain();
    return control;
  }
  // Characters typed into the focused window, as the keyboard's translation posts them.
  void Type(TWinControl* control, const std::u16string& text) {
    control->SetFocus();
    Drain();
    // Posted to the window that has the focus and not to the control's own handle, because in a
    // combo box the typing goes to the inner edit.
    for (char16_t c : text) win::PostMessageW(win::GetFocus(), win::WM_CHAR, c, 1);
    Drain();
  }
  // Copies the strings alone; objects have to be compared separately.
  static std::vector<std::u16string> Strings(const TWideStringList& list) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
    return out;
  }

  TTestForm* form_ = nullptr;
};

// ---- Characters beyond the code page ----

TEST_F(WideControlsTest, ACharacterBeyondTheCodePageReachesKeyPressAs255AndTheEditAsTyped) {
  auto* edit = Add<TEditW>();
  std::vector<int> pressed;
  edit->OnKeyPress = [&](TControl*, char& key) { pressed.push_back(static_cast<uint8_t>(key)); };
  Type(edit, u"a\u0416b");
  EXPECT_EQ(pressed, (std::vector<int>{'a', 255, 'b'}));
  EXPECT_EQ(edit->GetTextW(), u"a\u0416b");
  EXPECT_EQ(edit->GetCaption(), "a?b");  // the code page's view of it
  EXPECT_TRUE(win::IsWindowUnicode(edit->Handle()));
}

TEST_F(WideControlsTest, AKeyPressHandlerThatReplacesOrEatsTheStandInWins) {
  auto* edit = Add<TEditW>();
  edit->OnKeyPress = [](TControl*, char& key) {
    if (static_cast<uint8_t>(key) == 255) key = 'x';
    if (key == 'q') key = 0;
  };
  Type(edit, u"\u0416q\u00e9");
  EXPECT_EQ(edit->GetTextW(), u"x\u00e9");  // a code-page character passes as itself
}

TEST_F(WideControlsTest, TheWideComboBoxsEditTakesCharactersBeyondTheCodePage) {
  auto* combo = Add<TComboBoxW>();
  std::vector<int> pressed;
  combo->OnKeyPress = [&](TControl*, char& key) { pressed.push_back(static_cast<uint8_t>(key)); };
  Type(combo, u"\u0416");
  EXPECT_EQ(pressed, (std::vector<int>{255}));
  EXPECT_EQ(combo->GetTextW(), u"\u0416");
  // The inner edit has to be a Unicode window as well, since it is the one that receives the
  // characters.
  EXPECT_TRUE(win::IsWindowUnicode(combo->EditHandle()));
}

// ---- Text ----

TEST_F(WideControlsTest, SetTextWWithTheShownTextSendsAndFiresNothing) {
  auto* edit = Add<TEditW>();
  int changes = 0;
  edit->OnChange = [&](TControl*) { ++changes; };
  edit->SetTextW(u"\u0416ar");
  // The first call does change the text and fires once; this is the base for the unchanged count
  // below.
  EXPECT_EQ(changes, 1);
  backend_->Tracing = true;
  // Entries recorded earlier would hide whether the second call sent anything.
  backend_->Trace.clear();
  edit->SetTextW(u"\u0416ar");
  backend_->Tracing = false;
  EXPECT_EQ(changes, 1);
  for (const auto& entry : backend_->Trace) EXPECT_NE(entry.Message, win::WM_SETTEXT);
}

TEST_F(WideControlsTest, TheFrameworksEightBitTextRequestsAreConverted) {
  auto* edit = Add<TEditW>();
  edit->SetCaption("caf\xE9");  // 8-bit, code page 1252
  EXPECT_EQ(edit->GetTextW(), u"caf\u00e9");
  // Four characters, as \xE9 is a single byte in the code page and a single UTF-16 unit.
  EXPECT_EQ(edit->GetTextLen(), 4);
  auto* label = Add<TLabelW>({10, 40, 100, 56});
  label->SetTextW(u"\u0416\u0416");
  EXPECT_EQ(label->GetTextW(), u"\u0416\u0416");
  EXPECT_EQ(label->GetCaption(), "??");
  auto* memo = Add<TMemoW>({10, 60, 150, 120});
  memo->SetTextW(u"\u0416\r\nline");
  EXPECT_EQ(memo->Lines()->Get(1), "line");
  // Nothing is selected, so the text is inserted and replaces nothing.
  memo->ReplaceSelW(u"\u0411");  // at the caret, the start
  EXPECT_EQ(memo->GetTextW(), u"\u0411\u0416\r\nline");
  EXPECT_EQ(memo->Lines()->Get(0), "??");
}

TEST_F(WideControlsTest, WideWindowsAnswerTheUnicodeNotificationFormat) {
  auto* wide = Add<TEditW>();
  auto* narrow = Add<TEdit>({10, 40, 150, 60});
  // NF_QUERY asks a window which form of notifications it wants. The wide edit answers Unicode;
  // the plain edit and the form below stay with ANSI.
  EXPECT_EQ(win::SendMessageA(wide->Handle(), win::WM_NOTIFYFORMAT, wide->Handle().Value, win::NF_QUERY),
            win::NFR_UNICODE);
  EXPECT_EQ(win::SendMessageA(narrow->Handle(), win::WM_NOTIFYFORMAT, narrow->Handle().Value, win::NF_QUERY),
            win::NFR_ANSI);
  EXPECT_EQ(NotifyFormatFor(form_->Handle()), win::NFR_ANSI);
}

// ---- Items ----

TEST_F(WideControlsTest, GetItemsWGivesBackWhatSetItemsWPut) {
  auto* combo = Add<TComboBoxW>();
  TWideStringList in;
  in.AddObject(u"\u0416one", WideObj(1));
  in.AddObject(u"b", WideObj(2));
  // An empty string is an item like the others and must keep its place and its object.
  in.AddObject(u"", WideObj(3));
  combo->SetItemsW(in);
  TWideStringList out;
  combo->GetItemsW(out);
  EXPECT_EQ(Strings(out), Strings(in));
  for (int32_t i = 0; i < in.GetCount(); ++i) EXPECT_EQ(out.GetObject(i), in.GetObject(i));
  EXPECT_EQ(combo->Items()->Get(0), "?one");  // the 8-bit view
  // A sorted list keeps each object with its string.
  combo->SetSorted(true);
  // SetItemsW replaces the items already there and GetItemsW refills out, so three strings are
  // expected and not six.
  combo->SetItemsW(in);
  combo->GetItemsW(out);
  EXPECT_EQ(Strings(out), (std::vector<std::u16string>{u"", u"b", u"\u0416one"}));
  // The string added first now sorts last, after "" and "b", and its object 1 has moved with it to
  // index 2.
  EXPECT_EQ(out.GetObject(2), WideObj(1));

  auto* list = Add<TListBoxW>({10, 40, 150, 140});
  list->SetItemsW(in);
  list->GetItemsW(out);
  EXPECT_EQ(Strings(out), Strings(in));
  EXPECT_EQ(list->Items()->GetObject(0), WideObj(1));
  // The "x" is a marker: both requests use an index beyond the three items, and they must report
  // the error without writing to the buffer.
  char16_t buffer[4] = u"x";
  EXPECT_EQ(win::SendMessageW(list->Handle(), win::LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), win::LB_ERR);
  EXPECT_EQ(win::SendMessageW(combo->Handle(), win::CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(buffer)), win::CB_ERR);
  EXPECT_EQ(std::u16string(buffer), u"x");
}

// ---- Windows made again ----

TEST_F(WideControlsTest, ARecreatedWideComboBoxKeepsTextItemsAndAWorkingTrap) {
  auto* combo = Add<TComboBoxW>();
  TWideStringList in;
  in.AddObject(u"\u0416", WideObj(7));
  in.AddObject(u"\u0411", WideObj(8));
  combo->SetItemsW(in);
  combo->SetTextW(u"\u0414ext");
  // Kept to prove that the change of style really makes a new window, without which the checks
  // below would say nothing.
  const win::HWND before = combo->Handle();
  combo->SetStyle(csSimple);
  ASSERT_NE(combo->Handle(), before);
  TWideStringList out;
  combo->GetItemsW(out);
  EXPECT_EQ(Strings(out), Strings(in));
  EXPECT_EQ(out.GetObject(1), WideObj(8));
  EXPECT_EQ(combo->GetTextW(), u"\u0414ext");
  EXPECT_TRUE(win::IsWindowUnicode(combo->Handle()));
  // The first child window inside the combo box was made again too and must be Unicode like its
  // parent.
  EXPECT_TRUE(win::IsWindowUnicode(win::GetWindow(combo->Handle(), win::GW_CHILD)));
  // One trap, bound to the new window: the 8-bit requests still convert.
  EXPECT_EQ(combo->GetCaption(), "?ext");
  // Goes the other way, from 8-bit to wide, through the new window.
  combo->SetCaption("plain");
  EXPECT_EQ(combo->GetTextW(), u"plain");

  auto* edit = Add<TEditW>({10, 140, 150, 160});
  edit->SetTextW(u"\u0416");
  edit->SetReadOnly(true);
  edit->SetPasswordChar('*');
  auto* memo = Add<TMemoW>({10, 170, 150, 230});
  memo->SetTextW(u"\u0416\r\n\u0411");
  // The scroll bars are changed after the text is in place; both lines and the break between them
  // have to come through.
  memo->SetScrollBars(ssBoth);
  EXPECT_EQ(memo->GetTextW(), u"\u0416\r\n\u0411");
}

TEST_F(WideControlsTest, TextSetBeforeTheFirstWindowIsKept) {
  // Built without Add, so that the caption is set while there is no parent and no window to hold
  // it.
  auto* edit = new TEditW(form_);
  edit->SetCaption("early");
  edit->SetParent(form_);
  edit->SetBounds(10, 10, 100, 20);
  EXPECT_EQ(edit->GetTextW(), u"early");
}

TEST_F(WideControlsTest, TheWideClassesArePublishedForFormDescriptions) {
  std::vector<std::string> names;
  for (const TClassInfo* info : WideControlClasses()) names.push_back(info->Name);
  // The comparison includes the order, so a new wide class has to be added here at its place in
  // the list.
  EXPECT_EQ(names, (std::vector<std::string>{"TComboBoxW", "TEditW", "TLabelW", "TListBoxW", "TMemoW"}));
  const auto all = ControlClasses();
  // Looks for the same class object by address, not for one with an equal name.
  for (const TClassInfo* info : WideControlClasses())
    EXPECT_NE(std::find(all.begin(), all.end(), info), all.end()) << info->Name;
  EXPECT_NE(PropInfoByName(TComboBoxW::StaticClass(), "Items"), nullptr);
  EXPECT_NE(PropInfoByName(TMemoW::StaticClass(), "Lines"), nullptr);
}

}  // namespace
}  // namespace qv::test
