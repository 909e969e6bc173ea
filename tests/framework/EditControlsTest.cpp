// TEdit, TMemo and TMemoStrings on a shown form of the headless window system with the fake
// font (6 pixels a character, 12 pixels a line): height, change notification, selection,
// entry, the memo's lines and dialog keys, pop-up menus, the key routing with real edits in
// place of stand-ins, form descriptions and the clipped-edit hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "framework/AppTestSupport.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/window/EditClass.h"

namespace qv::test::edit_controls_test {

// A default button as the dialog keys see it: it takes Enter.
class TStandInDefaultButton : public TWinControl {
 public:
  // It sits at (200, 200), to the right of and below the boxes the tests add, and is itself a tab
  // stop, so a test that follows Tab has to fix the tab order first.
  explicit TStandInDefaultButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(200, 200, 60, 20);
  }
  void WndProc(TMessageRecord& message) override {
    // Result 1 tells the sender that the key was taken, and the early return keeps Enter from the
    // inherited handling. Other dialog keys go on to TWinControl. Presses is thus a count of the
    // Enters that came through as dialog keys.
    if (message.Msg == CM_DIALOGKEY && message.WParam == VK_RETURN) {
      ++Presses;
      message.Result = 1;
      return;
    }
    TWinControl::WndProc(message);
  }
  int Presses = 0;
};

// Popup notes the point and does not call the inherited method, so no menu loop starts and a test
// goes on without having to close a menu.
class TRecordingPopup : public TPopupMenu {
 public:
  explicit TRecordingPopup(TComponent* owner) : TPopupMenu(owner) {}
  void Popup(int32_t x, int32_t y) override { Shown.push_back({x, y}); }
  std::vector<TPoint> Shown;
};

class EditControlsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The call hands back the renderer in use until now, which TearDown puts back. The default
    // face is set before the form is made, so nothing on the form is measured with another font; 9
    // up and 3 down give the 12-pixel line.
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    face.Advance = 6;
    face.Ascent = 9;
    face.Descent = 3;
    face.InternalLeading = 0;
    face.ExternalLeading = 0;
    fonts_.System().DefaultSpec = face;
    form_ = Form();
    // The dialog keys the form was offered.
    form_->WindowProc = [this](TMessageRecord& m) {
      // The key is noted before the answer is decided, so DialogKeys also holds keys that the form
      // then takes. DialogKeyAnswer is read at each message, so a test may set it at any time
      // after SetUp.
      if (m.Msg == CM_DIALOGKEY) DialogKeys.push_back(static_cast<uint16_t>(m.WParam));
      if (m.Msg == CM_DIALOGKEY && m.WParam == DialogKeyAnswer) {
        m.Result = 1;
        return;
      }
      // The message goes to WndProc itself; calling WindowProc from here would enter this same
      // handler again without end.
      form_->WndProc(m);
    };
    Drain();
  }
  void TearDown() override {
    // The base tears down first, while the fake renderer is still installed; restoring the old one
    // earlier would let the tear-down run with a different renderer from the one the controls were
    // made with.
    AppFixture::TearDown();
    gdi::SetTextRenderer(oldRenderer_);
  }

  // The rectangle holds corners, not a size: the default {10, 10, 150, 30} gives a box 140 wide
  // and 20 high. The form owns the control, so a test need not delete it.
  template <class C = TEdit>
  C* Add(TRect r = {10, 10, 150, 30}) {
    auto* control = new C(form_);
    control->SetParent(form_);
    control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    control->UpdateShowing();
    return control;
  }
  void Focus(TWinControl* control) {
    control->SetFocus();
    Drain();
  }
  void Press(uint8_t vk, bool ctrl = false) {
    // Control goes down before the key and up after it, so the key is pressed while Control is
    // held; the queue is drained once, after the whole sequence.
    if (ctrl) backend_->InjectKey(VK_CONTROL, true);
    backend_->PressKey(vk);
    if (ctrl) backend_->InjectKey(VK_CONTROL, false);
    Drain();
  }
  // Sends characters as text input instead of key presses, so a test can enter text without naming
  // virtual keys.
  void Type(const std::u16string& text) {
    win::InputText(text);
    Drain();
  }

  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TTestForm* form_ = nullptr;
  std::vector<uint16_t> DialogKeys;
  // While this is 0 it matches none of the keys the tests press, so the form takes nothing by
  // itself and its normal handling runs.
  WPARAM DialogKeyAnswer = 0;
};

// ---- TEdit ----

TEST_F(EditControlsTest, AnEditsHeightFollowsItsFontAndItHasNoInnerMargins) {
  auto* edit = Add();
  EXPECT_EQ(edit->Height(), 12 + 8);  // tmHeight + 8 border heights
  EXPECT_EQ(win::SendMessageA(edit->Handle(), win::EM_GETMARGINS, 0, 0), 0);
  EXPECT_TRUE(win::GetWindowLongA(edit->Handle(), win::GWL_EXSTYLE) & win::WS_EX_CLIENTEDGE);
  // 50 is a wrong height on purpose: the fake face stays 12 pixels high whatever height is asked
  // for, so only a new measurement can bring the box back to 20.
  edit->SetHeight(50);
  edit->Font().ApplyHeight(-24);  // a font change measures again
  EXPECT_EQ(edit->Height(), 12 + 8);
  edit->SetAutoSize(false);
  edit->SetHeight(50);
  EXPECT_EQ(edit->Height(), 50);
  // A memo keeps the height it is given, 140 - 40 = 100, because it lacks the fixed-height style
  // that ties a single line to its font.
  auto* memo = Add<TMemo>({10, 40, 150, 140});
  EXPECT_EQ(memo->Height(), 100);
  EXPECT_FALSE(memo->ControlStyle() & csFixedHeight);
}

TEST_F(EditControlsTest, SettingTextFiresOnChangeOnceEachWayAndNothingDuringCreation) {
  int changes = 0;
  const auto count = [&changes](TControl*) { ++changes; };
  struct Case {
    const char* Name;
    bool Memo;
    bool Window;
  } cases[] = {{"single line", false, true}, {"memo", true, true}, {"no window yet", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TEdit* edit = c.Memo ? new TMemo(form_) : new TEdit(form_);
    edit->OnChange = count;
    edit->SetParent(form_);
    if (c.Window) edit->HandleNeeded();
    // Cleared after the window is made, so that the count covers the caption change alone. In the
    // third case there is no window yet and the change must still be reported once.
    changes = 0;
    edit->SetCaption("first");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->GetCaption(), "first");
    // The window made with the text: the edit's EN_CHANGE of its creation fires nothing.
    changes = 0;
    // HandleNeeded after RecreateWnd makes sure a window exists in all three cases; for the third
    // it is the first one, created with the caption already set.
    edit->RecreateWnd();
    edit->HandleNeeded();
    EXPECT_TRUE(edit->HandleAllocated());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edit->GetCaption(), "first");
  }
  // Typing fires it per change.
  auto* edit = Add();
  edit->OnChange = count;
  Focus(edit);
  changes = 0;
  Type(u"ab");
  EXPECT_EQ(changes, 2);
}

TEST_F(EditControlsTest, SelectionAccessorsCountFromZero) {
  auto* edit = Add();
  edit->SetCaption("abcdef");
  edit->SetSelStart(1);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->GetSelStart(), 1);
  EXPECT_EQ(edit->GetSelLength(), 2);
  EXPECT_EQ(edit->GetSelText(), "bc");
  // From position 1 of six characters only five are left, so a length of 99 selects "bcdef".
  edit->SetSelLength(99);  // clamped by the window
  EXPECT_EQ(edit->GetSelText(), "bcdef");
  edit->SetSelLength(0);
  EXPECT_EQ(edit->GetSelText(), "");
  edit->SelectAll();
  EXPECT_EQ(edit->GetSelText(), "abcdef");
  edit->Clear();
  EXPECT_EQ(edit->GetCaption(), "");
}

TEST_F(EditControlsTest, TheKeyboardEnteringSelectsAllTheMouseDoesNot) {
  auto* first = Add();
  auto* edit = Add({10, 40, 150, 60});
  edit->SetCaption("hello");
  Focus(first);
  Press(VK_TAB);
  ASSERT_TRUE(edit->Focused());
  EXPECT_EQ(edit->GetSelText(), "hello");
  // Focus goes back to the first edit so that the click really enters the second one, instead of
  // landing in a box that already has the focus and a full selection.
  Focus(first);
  // x is 2 + 6 * 2 = 14, two characters into the text, so the caret lands between "he" and "llo",
  // at position 2.
  const TPoint at = edit->ClientToScreen({2 + 6 * 2, 8});
  backend_->Click(at);
  Drain();
  ASSERT_TRUE(edit->Focused());
  EXPECT_EQ(edit->GetSelLength(), 0);
  EXPECT_EQ(edit->GetSelStart(), 2);
}

TEST_F(EditControlsTest, PropertiesReachTheWindowAndSurviveItsRecreation) {
  auto* edit = Add();
  edit->SetMaxLength(4);
  edit->SetPasswordChar('#');
  edit->SetReadOnly(true);
  EXPECT_EQ(win::SendMessageA(edit->Handle(), win::EM_GETLIMITTEXT, 0, 0), 4);
  EXPECT_EQ(win::SendMessageA(edit->Handle(), win::EM_GETPASSWORDCHAR, 0, 0), '#');
  EXPECT_TRUE(win::GetWindowLongA(edit->Handle(), win::GWL_STYLE) & win::ES_READONLY);
  EXPECT_FALSE(edit->IsInputControl());
  // The values were set on a live window above; the new window knows nothing of them, so the
  // control has to keep them and apply them again.
  edit->RecreateWnd();
  edit->HandleNeeded();
  EXPECT_EQ(win::SendMessageA(edit->Handle(), win::EM_GETLIMITTEXT, 0, 0), 4);
  EXPECT_EQ(win::SendMessageA(edit->Handle(), win::EM_GETPASSWORDCHAR, 0, 0), '#');
  EXPECT_TRUE(win::GetWindowLongA(edit->Handle(), win::GWL_STYLE) & (win::ES_READONLY | win::ES_PASSWORD));
}

// ---- The linked list box ----

class LinkedListTest : public EditControlsTest {
 protected:
  void SetUp() override {
    EditControlsTest::SetUp();
    edit_ = Add();
    list_ = new TListBox(form_);
    list_->SetParent(form_);
    list_->UpdateShowing();
    for (int i = 0; i < 20; ++i) list_->Items()->Add("item" + std::to_string(100 + i));
    // Exactly five rows fit, which the paging cases rely on: a page is one row less than what is
    // shown, so four.
    list_->SetBounds(10, 40, 150, list_->GetItemHeight() * 5);
    // The handler copies the chosen item into the edit, which closes the loop between the two: a
    // key in the edit moves the list, the list's click writes the edit's text.
    list_->OnClick = [this](TControl*) {
      ++clicks_;
      edit_->SetCaption(list_->Items()->Get(list_->GetItemIndex()));
    };
    edit_->LinkedListBox = list_;
    Focus(edit_);
  }
  // The list at item and top, the edit showing its text.
  void Start(int32_t item, int32_t top) {
    // The top is set after the item because selecting an item can scroll the list. The edit then
    // gets the item's own text, so that the next key counts as a move and not as a
    // resynchronisation. Clicks are cleared last to leave out the set-up.
    list_->SetItemIndex(item);
    list_->SetTopIndex(top);
    edit_->SetCaption(item >= 0 ? list_->Items()->Get(item) : "typed");
    clicks_ = 0;
  }
  TEdit* edit_ = nullptr;
  TListBox* list_ = nullptr;
  int clicks_ = 0;
};

TEST_F(LinkedListTest, NavigationKeysMoveTheListAndTheEditSelectsItsNewText) {
  ASSERT_EQ(list_->Height() / list_->GetItemHeight(), 5);
  struct Case {
    const char* Name;
    // Rows are numbered 0 to 19. Page down from 3 gives 3 + 4 = 7; from 17 it would give 21 and
    // stops at 19; page up from 2 would give -2 and stops at 0. With item 2 and top 10 the
    // selected row is out of sight, so the key picks row 10 without moving on and without a click.
    int32_t Item, Top;
    uint8_t Key;
    bool Ctrl;
    int32_t NewItem;
    int Clicks;
  } cases[] = {
      {"down", 3, 0, VK_DOWN, false, 4, 1},
      {"up", 3, 0, VK_UP, false, 2, 1},
      {"up on the first item moves nothing", 0, 0, VK_UP, false, 0, 0},
      {"down on the last item moves nothing", 19, 15, VK_DOWN, false, 19, 0},
      {"page down: four on", 3, 0, VK_NEXT, false, 7, 1},
      {"page down stops at the last", 17, 15, VK_NEXT, false, 19, 1},
      {"page up stops at the first", 2, 0, VK_PRIOR, false, 0, 1},
      {"ctrl+end", 3, 0, VK_END, true, 19, 1},
      {"ctrl+home", 8, 6, VK_HOME, true, 0, 1},
      {"scrolled away: the first item shown", 2, 10, VK_DOWN, false, 10, 0},
      {"nothing selected: the first item shown", -1, 4, VK_UP, false, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Item, c.Top);
    Press(c.Key, c.Ctrl);
    EXPECT_EQ(list_->GetItemIndex(), c.NewItem);
    EXPECT_EQ(clicks_, c.Clicks);
    // This also holds in the cases without a click, where the OnClick handler has not run: there
    // the text must come from the edit's own key handling.
    EXPECT_EQ(edit_->GetCaption(), list_->Items()->Get(c.NewItem));
    EXPECT_EQ(edit_->GetSelText(), edit_->GetCaption());  // all selected after the key
  }
  // Moves that scroll put the new item on top.
  Start(3, 0);
  // Rows 0 to 4 are shown, so the new item 7 is out of view and the list scrolls until it is the
  // top row.
  Press(VK_NEXT);
  EXPECT_EQ(list_->TopIndex(), 7);
}

TEST_F(LinkedListTest, HomeAndEndWithoutCtrlStayInTheEdit) {
  // Item 5 reads "item105", seven characters, which is why End leaves the caret at 7.
  Start(5, 3);
  edit_->SetSelStart(2);
  Press(VK_HOME);
  EXPECT_EQ(list_->GetItemIndex(), 5);
  EXPECT_EQ(edit_->GetSelStart(), 0);
  EXPECT_EQ(edit_->GetSelLength(), 0);
  Press(VK_END);
  EXPECT_EQ(list_->GetItemIndex(), 5);
  EXPECT_EQ(edit_->GetSelStart(), 7);
  EXPECT_EQ(clicks_, 0);
}

TEST_F(LinkedListTest, ATypedItemOnlyResynchronisesTheList) {
  Start(3, 0);
  // The text matches item 5 while the list is on 3. Down goes to 5, not to 4 or 6, and without a
  // click, so the text keeps the case it was typed in.
  edit_->SetCaption("ITEM105");  // another item, typed in other case
  Press(VK_DOWN);
  EXPECT_EQ(list_->GetItemIndex(), 5);
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(edit_->GetCaption(), "ITEM105");
  // An empty list takes nothing: the typed text stays.
  list_->Items()->Clear();
  edit_->SetCaption("kept");
  Press(VK_DOWN);
  EXPECT_EQ(edit_->GetCaption(), "kept");
}

// ---- TMemo and its lines ----

TEST_F(EditControlsTest, MemoLinesReadAndWriteTheWindowsLines) {
  auto* memo = new TMemo(form_);
  memo->SetParent(form_);
  EXPECT_EQ(memo->Lines()->GetCount(), 0);  // no window: no lines
  memo->SetBounds(10, 10, 300, 100);
  memo->UpdateShowing();
  int changes = 0;
  memo->OnChange = [&changes](TControl*) { ++changes; };

  memo->Lines()->SetText("one\n");
  EXPECT_EQ(memo->GetCaption(), "one\r\n");
  EXPECT_EQ(memo->Lines()->GetCount(), 1);  // the empty line behind the break is not counted
  EXPECT_EQ(changes, 1);
  memo->Lines()->SetText("one\r\n");  // the same text: nothing
  EXPECT_EQ(changes, 1);
  // Index 1 equals the line count, so this appends; the text already ends with a break and no
  // extra one is put in front.
  memo->Lines()->Insert(1, "two");
  EXPECT_EQ(memo->GetCaption(), "one\r\ntwo\r\n");
  memo->Lines()->Add("three");
  memo->Lines()->Put(1, "TWO");
  EXPECT_EQ(memo->GetCaption(), "one\r\nTWO\r\nthree\r\n");
  EXPECT_EQ(memo->Lines()->Get(2), "three");
  // Reading past the last line gives an empty string rather than an error.
  EXPECT_EQ(memo->Lines()->Get(7), "");
  memo->Lines()->Delete(0);
  EXPECT_EQ(memo->GetCaption(), "TWO\r\nthree\r\n");

  // Without a final break: an insertion behind the last line starts with one.
  memo->Lines()->SetText("a");
  memo->Lines()->Insert(1, "b");
  EXPECT_EQ(memo->GetCaption(), "a\r\nb");
  memo->Lines()->Delete(1);
  EXPECT_EQ(memo->GetCaption(), "a\r\n");  // the break before a deleted last line stays
  // Indexes out of range change nothing (-1 is not the caret's line here).
  memo->SetSelStart(0);
  for (int32_t bad : {-1, 5}) {
    memo->Lines()->Put(bad, "x");
    memo->Lines()->Delete(bad);
    memo->Lines()->Insert(bad == 5 ? 7 : bad, "x");
  }
  EXPECT_EQ(memo->GetCaption(), "a\r\n");

  // A long line comes back whole (a memo with a horizontal scroll bar does not wrap).
  memo->SetScrollBars(ssHorizontal);
  // The memo is 300 pixels wide, at most 50 characters, so with wrapping this line would come back
  // in about a hundred pieces.
  const std::string longLine(5000, 'q');
  memo->Lines()->Clear();
  memo->Lines()->Add("short");
  memo->Lines()->Add(longLine);
  EXPECT_EQ(memo->Lines()->Get(1), longLine);
  TStringList copy;
  copy.Assign(*memo->Lines());
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.Get(1).size(), 5000u);

  // Lines survive a new window (the scroll bars).
  memo->SetScrollBars(ssBoth);
  // The scroll bars are window styles, so the change calls for a new window; it has to exist
  // before its style and lines can be read.
  memo->HandleNeeded();
  EXPECT_EQ(win::GetWindowLongA(memo->Handle(), win::GWL_STYLE) & (win::WS_VSCROLL | win::WS_HSCROLL),
            win::WS_VSCROLL | win::WS_HSCROLL);
  EXPECT_EQ(memo->Lines()->Get(0), "short");
}

TEST_F(EditControlsTest, AReadOnlyMemoLetsEnterReachTheDefaultButtonAndTabLeavesEveryMemo) {
  auto* button = new TStandInDefaultButton(form_);
  button->SetParent(form_);
  auto* after = Add({10, 150, 150, 170});
  struct Case {
    bool ReadOnly;
    int Presses;
    const char* Text;
  } cases[] = {{true, 1, "ab"}, {false, 0, "a\r\nb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ReadOnly ? "read-only" : "editable");
    auto* memo = Add<TMemo>({10, 40, 150, 140});
    memo->SetCaption("ab");
    memo->SetReadOnly(c.ReadOnly);
    Focus(memo);
    // The caret stands between "a" and "b", so an Enter that reaches the editable memo splits the
    // text into "a\r\nb", while the read-only one keeps "ab".
    memo->SetSelStart(1);
    button->Presses = 0;
    Press(VK_RETURN);
    EXPECT_EQ(button->Presses, c.Presses);
    EXPECT_EQ(memo->GetCaption(), c.Text);
    // The button is a tab stop too and older than both; placing the memo at 0 and the other edit
    // at 1 makes that edit the next stop.
    memo->SetTabOrder(0);
    after->SetTabOrder(1);
    Press(VK_TAB);
    EXPECT_TRUE(after->Focused());
    // Removed before the next case, which puts its own memo in the same place and needs the tab
    // order free of this one.
    delete memo;
  }
}

// ---- Pop-up menus ----

TEST_F(EditControlsTest, ARightClickShowsTheDialogsPopupAndNotTheEditsMenu) {
  auto* edit = Add();
  edit->SetCaption("text");
  const TPoint at = edit->ClientToScreen({5, 5});
  // Without a pop-up menu the edit's own menu runs (Escape closes it).
  backend_->Script([this] { backend_->PressKey(VK_ESCAPE); });
  backend_->Click(at, VK_RBUTTON);
  Drain();
  // The scripted Escape is used up only if a menu loop ran, so 0 left proves that the edit's own
  // menu was shown and closed.
  EXPECT_EQ(backend_->ScriptLeft(), 0u);

  auto* popup = new TRecordingPopup(form_);
  // The menu is set on the form, not on the edit; the edit has none of its own, so the right click
  // has to find it through the parent.
  form_->SetPopupMenu(popup);
  backend_->Script([this] { backend_->PressKey(VK_ESCAPE); });
  backend_->Click(at, VK_RBUTTON);
  Drain();
  ASSERT_EQ(popup->Shown.size(), 1u);
  EXPECT_EQ(popup->Shown[0].X, at.X);
  EXPECT_EQ(backend_->ScriptLeft(), 1u);  // no menu loop ran to take the Escape
  EXPECT_TRUE(HasPopupMenuInChain(edit));
}

// ---- The key routing with real edits ----

TEST_F(EditControlsTest, NavigationKeysReachTheFormUnlessTheEditWantsThem) {
  auto* edit = Add();
  auto* memo = Add<TMemo>({10, 40, 150, 140});
  struct {
    TEdit* Control;
    uint8_t Key;
    bool Offered;
  } cases[] = {
      {edit, VK_RETURN, true}, {edit, VK_LEFT, false}, {edit, VK_TAB, true}, {edit, VK_ESCAPE, true},
      {memo, VK_RETURN, false}, {memo, VK_DOWN, false}, {memo, VK_ESCAPE, true}, {memo, 'A', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Control == memo ? "memo" : "edit") << " key " << int(c.Key));
    // Each round sets the focus anew because a key such as Tab may have moved it, and clears the
    // notes afterwards so that they hold this key alone.
    Focus(c.Control);
    DialogKeys.clear();
    Press(c.Key);
    EXPECT_EQ(DialogKeys, c.Offered ? std::vector<uint16_t>{c.Key} : std::vector<uint16_t>{});
  }
}

TEST_F(EditControlsTest, EnterTakenByTheFormSkipsASingleLineButAMemoMakesALine) {
  auto* edit = Add();
  auto* memo = Add<TMemo>({10, 40, 150, 140});
  std::vector<uint16_t> keyDowns;
  for (TEdit* e : {edit, static_cast<TEdit*>(memo)})
    e->OnKeyDown = [&keyDowns](TControl*, uint16_t& key, TShiftState) { keyDowns.push_back(key); };
  // The form now claims Enter. The single-line edit lets the form have it first, so its OnKeyDown
  // stays silent; the memo wants Enter itself, so the form is not asked and the key makes a line.
  DialogKeyAnswer = VK_RETURN;
  Focus(edit);
  Press(VK_RETURN);
  EXPECT_TRUE(keyDowns.empty());
  Focus(memo);
  Press(VK_RETURN);
  EXPECT_EQ(keyDowns, std::vector<uint16_t>{VK_RETURN});
  EXPECT_EQ(memo->GetCaption(), "\r\n");
}

TEST_F(EditControlsTest, KeyPressCanEatOrChangeACharacterAndAnEditKeepsItsCharacters) {
  auto* edit = Add();
  edit->OnKeyPress = [](TControl*, char& key) {
    if (key == 'x') key = 0;
    if (key == 'a') key = 'b';
  };
  std::vector<WPARAM> dialogChars;
  // The fixture's handler is copied before it is replaced, so the new one can note the characters
  // and still pass each message on.
  auto previous = form_->WindowProc;
  form_->WindowProc = [&dialogChars, previous](TMessageRecord& m) {
    if (m.Msg == CM_DIALOGCHAR) dialogChars.push_back(m.WParam);
    previous(m);
  };
  Focus(edit);
  // Without Shift the keys give small letters: "x" is set to 0 and dropped, "a" becomes "b" and
  // "c" passes, which leaves "bc".
  Press('X');
  Press('A');
  Press('C');
  EXPECT_EQ(edit->GetCaption(), "bc");
  EXPECT_TRUE(dialogChars.empty());
}

// ---- Form descriptions ----

TEST_F(EditControlsTest, FormDescriptionsSetThePublishedProperties) {
  // The reader creates objects from the class names in the description, so the classes have to be
  // registered before it is read.
  for (const TClassInfo* info : EditControlClasses()) RegisterPersistentClass(*info);
  RegisterPersistentClass(TWinControl::StaticClass());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(CompileFormText("object Root: TWinControl\n"
                              "  object Name: TEdit\n"
                              "    MaxLength = 12\n    PasswordChar = '*'\n    ReadOnly = True\n"
                              "    TabOrder = 1\n    Text = 'hello'\n"
                              "  end\n"
                              "  object Notes: TMemo\n"
                              "    Lines.Strings = (\n      'one'\n      'two')\n"
                              "    ScrollBars = ssBoth\n    TabOrder = 0\n"
                              "  end\n"
                              "end\n",
                              bytes, error))
      << error;
  TWinControl root(nullptr);
  // The root gets a parent before the reading, so that the memo can have a window; its lines live
  // in the window and would be lost without one.
  root.SetParent(form_);
  ReadFormDescription(bytes.data(), bytes.size(), &root);
  auto* name = dynamic_cast<TEdit*>(root.FindComponent("Name"));
  auto* notes = dynamic_cast<TMemo*>(root.FindComponent("Notes"));
  ASSERT_TRUE(name && notes);
  EXPECT_EQ(name->MaxLength(), 12);
  EXPECT_EQ(name->PasswordChar(), '*');
  EXPECT_TRUE(name->ReadOnly());
  EXPECT_EQ(name->GetCaption(), "hello");
  EXPECT_EQ(notes->ScrollBars(), ssBoth);
  EXPECT_EQ(notes->GetCaption(), "one\r\ntwo\r\n");
  // The memo comes second in the description but asks for place 0, so the order follows the
  // property and not the sequence of creation.
  EXPECT_EQ(notes->GetTabOrder(), 0);
  // The root is a local object, so it is taken off the form before it is destroyed at the end of
  // the test.
  root.SetParent(nullptr);
}

// ---- The clipped-edit hint ----

TEST_F(EditControlsTest, AnEditsHintIsItsTextOnlyWhenTheTextIsWiderThanTheBox) {
  auto* edit = Add({10, 10, 70, 30});  // 60 pixels: ten characters
  TEditHintAdapter hinted(*edit);
  // Five characters take 30 of the 60 pixels, so the hint stays empty; the longer text below has
  // 18 characters, 108 pixels, and becomes the hint.
  edit->SetCaption("short");
  EditHintWhenClipped(hinted);
  EXPECT_EQ(edit->Hint(), "");
  edit->SetCaption("a good deal longer");
  EditHintWhenClipped(hinted);
  EXPECT_EQ(edit->Hint(), "a good deal longer");
}

}  // namespace qv::test::edit_controls_test
