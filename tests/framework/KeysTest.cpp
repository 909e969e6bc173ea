// Keyboard routing, focus and tab order: keys injected through the headless window system
// reach a focused control of a shown form the way a user's keys do (reflected first, then
// translated and dispatched), with stand-ins for the edit and list box classes and a
// recording hot-key manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "framework/AppTestSupport.h"
#include "framework/Menus.h"

namespace qv::test::keys_test {

// An edit as the routing sees it: its WM_GETDLGCODE answer (a multi-line edit wants all keys,
// a single-line one only characters and arrows), a read-only flag for the input-only search,
// and what reached its default handling (where the system's edit would act on the key).
class TStandInEdit : public TWinControl {
  QV_PUBLISHED(TStandInEdit)

 public:
  explicit TStandInEdit(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 80, 20);
  }
  bool IsInputControl() override { return !ReadOnly; }
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == win::WM_GETDLGCODE) {
      message.Result = DlgCode;
      return;
    }
    if (message.Msg == CM_WANTSPECIALKEY) {
      message.Result = message.WParam == WantsSpecialKey;
      return;
    }
    TWinControl::WndProc(message);
  }
  void DefaultHandler(TMessageRecord& message) override {
    if (message.Msg == win::WM_KEYDOWN) DefaultKeys.push_back(static_cast<uint16_t>(message.WParam));
    if (message.Msg == win::WM_CHAR) DefaultChars += static_cast<char>(message.WParam);
    TWinControl::DefaultHandler(message);
  }

  LRESULT DlgCode = win::DLGC_WANTCHARS | win::DLGC_WANTARROWS;
  WPARAM WantsSpecialKey = 0;
  bool ReadOnly = false;
  std::vector<uint16_t> DefaultKeys;
  std::string DefaultChars;
};

const TClassInfo& TStandInEdit::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
  };
  static const TClassInfo info = ClassInfoOf<TStandInEdit, TWinControl>("TStandInEdit", props);
  return info;
}

// A list box as the routing sees it: an input control, not a tab stop unless told.
class TStandInListBox : public TWinControl {
 public:
  explicit TStandInListBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 30, 80, 60); }
  bool IsInputControl() override { return true; }
};

class TRecordingHotKeys : public IHotKeyManager {
 public:
  void RegisterEscapeKey() override {}
  void UnregisterEscapeKey() override {}
  bool EscapeKeyRegistered() const override { return false; }
  void CNKeyDown(TMessageRecord& message) override {
    Keys.push_back(static_cast<uint16_t>(message.WParam));
    message.Result = message.WParam == RunsKey;
  }
  void WMSysKeyDown(TMessageRecord& message) override {
    SysKeys.push_back(static_cast<uint16_t>(message.WParam));
  }
  void WMSysChar(TMessageRecord&) override {}

  std::vector<uint16_t> Keys;
  std::vector<uint16_t> SysKeys;
  WPARAM RunsKey = 0;
};

class TRecordingPopup : public TPopupMenu {
 public:
  explicit TRecordingPopup(TComponent* owner) : TPopupMenu(owner) {}
  void Popup(int32_t x, int32_t y) override { Shown.push_back({x, y}); }
  std::vector<TPoint> Shown;
};

class KeysTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    // The form's view of the keys: the dialog keys it was offered (answered with
    // DialogKeyAnswer), its cue requests and keyboard-menu requests.
    form_->WindowProc = [this](TMessageRecord& m) {
      if (m.Msg == CM_DIALOGKEY) {
        DialogKeys.push_back(static_cast<uint16_t>(m.WParam));
        if (m.WParam == DialogKeyAnswer) {
          m.Result = 1;
          return;
        }
      } else if (m.Msg == win::WM_CHANGEUISTATE) {
        CueRequests.push_back(m.WParam);
      } else if (m.Msg == CM_APPSYSCOMMAND) {
        AppSysCommands.push_back(reinterpret_cast<TMessageRecord*>(m.LParam));
        m.Result = 1;
        return;
      }
      form_->WndProc(m);
    };
    Drain();
  }
  void TearDown() override {
    SetHotKeyManager(previousHotKeys_);
    AppFixture::TearDown();
  }

  // An edit on the form with the system focus.
  TStandInEdit* FocusedEdit() {
    auto* edit = new TStandInEdit(nullptr);
    edit->SetParent(form_);
    edit->UpdateShowing();
    win::SetFocus(edit->Handle());
    Drain();
    return edit;
  }
  void Press(uint8_t vk) {
    backend_->PressKey(vk);
    Drain();
  }
  void InstallHotKeys() { previousHotKeys_ = SetHotKeyManager(&hotKeys_); }

  TTestForm* form_ = nullptr;
  std::vector<uint16_t> DialogKeys;
  WPARAM DialogKeyAnswer = 0;
  std::vector<WPARAM> CueRequests;
  std::vector<TMessageRecord*> AppSysCommands;
  TRecordingHotKeys hotKeys_;
  IHotKeyManager* previousHotKeys_ = nullptr;
};

// ---- The reflected key-down: ancestors, dialog keys, hot keys ----

TEST_F(KeysTest, NavigationKeysReachTheFormUnlessTheControlAsksForThem) {
  TStandInEdit* edit = FocusedEdit();
  ASSERT_TRUE(edit->Focused());
  const LRESULT multiLine = win::DLGC_WANTALLKEYS | win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
  const LRESULT singleLine = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
  struct {
    LRESULT dlgCode;
    WPARAM wantsSpecial;
    uint8_t key;
    bool offered;
  } cases[] = {
      {multiLine, 0, VK_ESCAPE, true},  // Escape has no mask: always the form's first
      {multiLine, 0, VK_RETURN, false},
      {singleLine, 0, VK_RETURN, true},
      {singleLine, VK_RETURN, VK_RETURN, false},  // CM_WANTSPECIALKEY keeps it too
      {singleLine, 0, VK_LEFT, false},
      {0, 0, VK_DOWN, true},
      {singleLine, 0, VK_TAB, true},
      {win::DLGC_WANTTAB, 0, VK_TAB, false},
      {0, 0, 'A', false},  // no navigation key
      {0, 0, VK_F5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " code " << c.dlgCode);
    edit->DlgCode = c.dlgCode;
    edit->WantsSpecialKey = c.wantsSpecial;
    DialogKeys.clear();
    Press(c.key);
    EXPECT_EQ(DialogKeys, c.offered ? std::vector<uint16_t>{c.key} : std::vector<uint16_t>{});
  }
}

TEST_F(KeysTest, EnterTakenByTheFormNeverReachesTheControlsHandlers) {
  TStandInEdit* edit = FocusedEdit();
  std::vector<uint16_t> keyDowns;
  edit->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { keyDowns.push_back(key); };
  DialogKeyAnswer = VK_RETURN;  // a default button takes Enter

  edit->DlgCode = win::DLGC_WANTCHARS;  // single line
  Press(VK_RETURN);
  EXPECT_EQ(DialogKeys, std::vector<uint16_t>{VK_RETURN});
  EXPECT_TRUE(keyDowns.empty());
  EXPECT_TRUE(edit->DefaultKeys.empty());

  edit->DlgCode = win::DLGC_WANTALLKEYS | win::DLGC_WANTCHARS;  // multi-line: a new line
  Press(VK_RETURN);
  EXPECT_EQ(DialogKeys, std::vector<uint16_t>{VK_RETURN});
  EXPECT_EQ(keyDowns, std::vector<uint16_t>{VK_RETURN});
  EXPECT_EQ(edit->DefaultKeys, std::vector<uint16_t>{VK_RETURN});
}

TEST_F(KeysTest, AnAncestorTakingTheChildKeyEndsTheRoad) {
  auto* panel = new TWinControl(nullptr);
  panel->SetParent(form_);
  panel->SetBounds(0, 0, 200, 100);
  std::vector<std::pair<WPARAM, LPARAM>> childKeys;
  panel->WindowProc = [panel, &childKeys](TMessageRecord& m) {
    if (m.Msg == CM_CHILDKEY) {
      childKeys.push_back({m.WParam, m.LParam});
      m.Result = m.WParam == VK_ESCAPE;
      return;
    }
    panel->WndProc(m);
  };
  auto* edit = new TStandInEdit(nullptr);
  edit->SetParent(panel);
  form_->UpdateShowing();
  win::SetFocus(edit->Handle());
  Drain();
  std::vector<uint16_t> keyDowns;
  edit->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { keyDowns.push_back(key); };

  Press(VK_ESCAPE);
  Press('B');
  ASSERT_EQ(childKeys.size(), 2u);
  EXPECT_EQ(childKeys[0].first, WPARAM{VK_ESCAPE});
  EXPECT_EQ(childKeys[0].second, reinterpret_cast<LPARAM>(static_cast<TWinControl*>(edit)));
  EXPECT_TRUE(DialogKeys.empty());  // the panel took Escape before the form saw it
  EXPECT_EQ(keyDowns, std::vector<uint16_t>{'B'});
}

TEST_F(KeysTest, ForwardedKeysGoToTheHotKeyManagerExceptEnterAndDelete) {
  InstallHotKeys();
  TStandInEdit* edit = FocusedEdit();
  edit->DlgCode = win::DLGC_WANTALLKEYS | win::DLGC_WANTCHARS;
  std::vector<uint16_t> keyDowns;
  edit->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { keyDowns.push_back(key); };

  Press(VK_F5);  // not forwarded yet
  EXPECT_TRUE(hotKeys_.Keys.empty());

  edit->ForwardHotKeys = true;
  hotKeys_.RunsKey = VK_F5;  // a command runs on F5: the key is consumed
  DialogKeyAnswer = VK_ESCAPE;
  keyDowns.clear();
  for (uint8_t vk : {uint8_t{VK_RETURN}, uint8_t{VK_DELETE}, uint8_t{'A'}, uint8_t{VK_F5},
                     uint8_t{VK_ESCAPE}})
    Press(vk);
  // Escape went to the form, which took it; Enter and Delete stay with the control.
  EXPECT_EQ(hotKeys_.Keys, (std::vector<uint16_t>{'A', VK_F5}));
  EXPECT_EQ(keyDowns, (std::vector<uint16_t>{VK_RETURN, VK_DELETE, 'A'}));
}

TEST_F(KeysTest, CharactersAndAltKeysAreOfferedToTheForm) {
  InstallHotKeys();
  TStandInEdit* edit = FocusedEdit();
  edit->ForwardHotKeys = true;
  std::vector<std::pair<uint32_t, uint16_t>> offered;  // CM_DIALOGCHAR and CM_DIALOGKEY
  auto record = form_->WindowProc;
  form_->WindowProc = [&offered, record](TMessageRecord& m) {
    if (m.Msg == CM_DIALOGCHAR || (m.Msg == CM_DIALOGKEY && m.WParam != VK_MENU)) {
      offered.push_back({m.Msg, static_cast<uint16_t>(m.WParam)});
      m.Result = m.Msg == CM_DIALOGCHAR && m.WParam == 'q';  // a label's accelerator
      return;
    }
    record(m);
  };
  auto withAlt = [&](uint8_t vk) {
    backend_->InjectKey(VK_MENU, true);
    backend_->PressKey(vk);
    backend_->InjectKey(VK_MENU, false);
    Drain();
  };

  edit->DlgCode = 0;
  Press('Q');  // taken by the form
  Press('W');
  edit->DlgCode = win::DLGC_WANTCHARS;  // an edit keeps its characters
  Press('E');
  EXPECT_EQ(offered, (std::vector<std::pair<uint32_t, uint16_t>>{{CM_DIALOGCHAR, 'q'},
                                                                  {CM_DIALOGCHAR, 'w'}}));
  EXPECT_EQ(edit->DefaultChars, "we");

  // With Alt the form is asked whatever the control wants; Alt+Space is the system menu's.
  offered.clear();
  withAlt(VK_F5);
  withAlt('G');
  withAlt(VK_SPACE);
  EXPECT_EQ(offered, (std::vector<std::pair<uint32_t, uint16_t>>{
                         {CM_DIALOGKEY, VK_F5}, {CM_DIALOGKEY, 'G'}, {CM_DIALOGCHAR, 'g'},
                         {CM_DIALOGKEY, VK_SPACE}}));
  // Nobody took them: the forwarded Alt keys reach the hot-key manager.
  EXPECT_EQ(hotKeys_.SysKeys,
            (std::vector<uint16_t>{VK_MENU, VK_F5, VK_MENU, 'G', VK_MENU, VK_SPACE}));
}

// ---- Window keys: the form's preview and the events ----

TEST_F(KeysTest, KeyPreviewLetsTheFormEatAKeyBeforeTheControl) {
  TStandInEdit* edit = FocusedEdit();
  std::vector<uint16_t> formKeys, editKeys, editUps;
  form_->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) {
    formKeys.push_back(key);
    if (key == VK_F2) key = 0;
  };
  form_->OnKeyUp = [&](TControl*, uint16_t& key, TShiftState) {
    if (key == VK_F3) key = 0;
  };
  edit->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { editKeys.push_back(key); };
  edit->OnKeyUp = [&](TControl*, uint16_t& key, TShiftState) { editUps.push_back(key); };

  Press(VK_F2);
  EXPECT_TRUE(formKeys.empty());  // no preview without KeyPreview
  EXPECT_EQ(editKeys, std::vector<uint16_t>{VK_F2});

  form_->SetKeyPreview(true);
  formKeys.clear();
  editKeys.clear();
  editUps.clear();
  edit->DefaultKeys.clear();
  Press(VK_F2);
  Press(VK_F3);
  EXPECT_EQ(formKeys, (std::vector<uint16_t>{VK_F2, VK_F3}));
  EXPECT_EQ(editKeys, std::vector<uint16_t>{VK_F3});
  EXPECT_EQ(edit->DefaultKeys, std::vector<uint16_t>{VK_F3});
  EXPECT_EQ(editUps, std::vector<uint16_t>{VK_F2});  // the form ate F3's release
}

TEST_F(KeysTest, KeyPressSettingZeroSuppressesTheCharacter) {
  TStandInEdit* edit = FocusedEdit();
  edit->OnKeyPress = [](TControl*, char& key) {
    if (key == 'x') key = 0;
    if (key == 'a') key = 'b';
  };
  Press('X');
  Press('A');
  Press('C');
  EXPECT_EQ(edit->DefaultChars, "bc");  // x eaten, a changed on its way
}

TEST_F(KeysTest, AppsKeyOpensThePopupMenuAtTheControlsOrigin) {
  TStandInEdit* edit = FocusedEdit();
  auto* menu = new TRecordingPopup(form_);
  edit->SetPopupMenu(menu);
  std::vector<uint16_t> keyDowns;
  edit->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { keyDowns.push_back(key); };

  backend_->InjectKey(VK_APPS, true);
  Drain();
  ASSERT_EQ(menu->Shown.size(), 1u);
  const TPoint origin = edit->ClientToScreen({0, 0});
  EXPECT_EQ(menu->Shown[0].X, origin.X);
  EXPECT_EQ(menu->Shown[0].Y, origin.Y);
  EXPECT_EQ(keyDowns, std::vector<uint16_t>{VK_APPS});  // not eaten
  backend_->InjectKey(VK_APPS, false);
  Drain();

  menu->Shown.clear();
  backend_->InjectKey(VK_SHIFT, true);
  backend_->InjectKey(VK_APPS, true);
  Drain();
  EXPECT_TRUE(menu->Shown.empty());  // only without a shift key
  backend_->InjectKey(VK_APPS, false);
  backend_->InjectKey(VK_SHIFT, false);
  Drain();
}

// ---- Keyboard cues and the keyboard menu ----

TEST_F(KeysTest, TabArrowsAndAltShowTheCuesOtherKeysDoNot) {
  FocusedEdit();
  const WPARAM focusCues = win::UIS_CLEAR | (WPARAM{win::UISF_HIDEFOCUS} << 16);
  const WPARAM accelCues = win::UIS_CLEAR | (WPARAM{win::UISF_HIDEACCEL} << 16);
  struct {
    uint8_t key;
    WPARAM cues;  // 0: no request
  } cases[] = {{VK_TAB, focusCues},  {VK_LEFT, focusCues}, {VK_DOWN, focusCues},
               {VK_MENU, accelCues}, {'A', 0},             {VK_RETURN, 0},
               {VK_ESCAPE, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key));
    CueRequests.clear();
    Press(c.key);
    if (c.cues == 0) {
      EXPECT_TRUE(CueRequests.empty());
    } else {
      ASSERT_FALSE(CueRequests.empty());
      for (WPARAM request : CueRequests) EXPECT_EQ(request, c.cues);
    }
  }
}

TEST_F(KeysTest, KeyboardMenuOfASecondaryFormGoesToItsForm) {
  TStandInEdit* edit = FocusedEdit();
  auto keyMenu = [&](TControl* target, uint16_t key) {
    AppSysCommands.clear();
    TMessageRecord m{win::WM_SYSCOMMAND, win::SC_KEYMENU, key, 0};
    target->WindowProc(m);
    return AppSysCommands.size() == 1 && AppSysCommands[0] == &m;
  };
  // The test form is the main form: its own keyboard menu stays its own.
  EXPECT_FALSE(keyMenu(form_, 'f'));
  app_->SetMainForm(nullptr);
  EXPECT_TRUE(keyMenu(form_, 'f'));
  EXPECT_TRUE(keyMenu(edit, 'f'));
  EXPECT_FALSE(keyMenu(edit, ' '));  // the system menu
  EXPECT_FALSE(keyMenu(edit, '-'));
  win::SetCapture(edit->Handle());
  EXPECT_FALSE(keyMenu(edit, 'f'));
  win::ReleaseCapture();
  TMessageRecord close{win::WM_SYSCOMMAND, win::SC_CLOSE, 0, 0};
  AppSysCommands.clear();
  edit->WindowProc(close);
  EXPECT_TRUE(AppSysCommands.empty());
}

// ---- Focus and tab order ----

class TabOrderTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
  }
  template <class C = TStandInEdit>
  C* Child(TWinControl* parent, const char* name) {
    auto* control = new C(form_);
    control->SetComponentName(name);
    control->SetParent(parent);
    return control;
  }
  static std::vector<std::string> Names(TList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.GetAs<TComponent>(i)->Name());
    return names;
  }
  std::vector<std::string> TabOrderOf(TWinControl* control) {
    TList list;
    control->GetTabOrderList(list);
    return Names(list);
  }
  static std::string NameOf(TWinControl* control) { return control ? control->Name() : "nil"; }

  TTestForm* form_ = nullptr;
};

TEST_F(TabOrderTest, TabOrderMovesInsideTheParentsListClamped) {
  auto* a = Child(form_, "A");
  auto* b = Child(form_, "B");
  auto* c = Child(form_, "C");
  EXPECT_EQ(c->GetTabOrder(), 2);
  c->SetTabOrder(0);
  EXPECT_EQ(TabOrderOf(form_), (std::vector<std::string>{"C", "A", "B"}));
  c->SetTabOrder(99);
  EXPECT_EQ(TabOrderOf(form_), (std::vector<std::string>{"A", "B", "C"}));
  b->SetTabOrder(-4);
  EXPECT_EQ(TabOrderOf(form_), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(a->GetTabOrder(), 1);
  TStandInEdit loose(nullptr);
  EXPECT_EQ(loose.GetTabOrder(), -1);
  loose.SetTabOrder(3);  // no parent: nothing to move
  EXPECT_EQ(loose.GetTabOrder(), -1);
}

// A control placed in a plain window inside the form joins the form's keyboard only when the
// form hosts that window: it follows the form's own controls and takes the focus through it.
TEST_F(TabOrderTest, ControlsOfAHostWindowFollowTheFormsOwnOnlyWhenTheFormHostsIt) {
  auto* a = Child(form_, "A");
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &win::DefWindowProcA;
  wc.lpszClassName = "QvTabOrderHost";
  win::RegisterClassA(wc);
  const win::HWND host = win::CreateWindowExA(0, "QvTabOrderHost", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 100,
                                              50, form_->Handle(), 0, 0, nullptr);
  ASSERT_TRUE(host);
  auto* hosted = new TStandInEdit(nullptr);
  hosted->SetComponentName("Hosted");
  hosted->SetParentWindow(host);
  hosted->HandleNeeded();
  EXPECT_EQ(TabOrderOf(form_), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(hosted->CanFocus());
  EXPECT_EQ(FindHostForm(hosted), nullptr);
  form_->AddHostWindow(host);
  EXPECT_EQ(FindHostForm(hosted), form_);
  EXPECT_EQ(FindParentForm(hosted), nullptr);
  EXPECT_EQ(TabOrderOf(form_), (std::vector<std::string>{"A", "Hosted"}));
  EXPECT_TRUE(hosted->CanFocus());
  EXPECT_EQ(NameOf(form_->FindNextControl(a, true, true, false)), "Hosted");
  EXPECT_EQ(NameOf(form_->FindNextControl(hosted, true, true, false)), "A");
  win::EnableWindow(host, false);
  EXPECT_FALSE(hosted->CanFocus());
  EXPECT_EQ(NameOf(form_->FindNextControl(a, true, true, false)), "A");
  delete hosted;
  win::DestroyWindow(host);
  win::UnregisterClassA("QvTabOrderHost", 0);
}

TEST_F(TabOrderTest, FindNextControlWrapsAndStartsAtTheFirstFromAStranger) {
  auto* a = Child(form_, "A");
  auto* panel = Child<TWinControl>(form_, "Panel");
  auto* inner = Child(panel, "Inner");
  auto* b = Child(form_, "B");
  auto* hidden = Child(form_, "Hidden");
  auto* noStop = Child(form_, "NoStop");
  hidden->SetVisible(false);
  noStop->SetTabStop(false);
  inner->SetTabStop(true);
  EXPECT_EQ(TabOrderOf(form_),
            (std::vector<std::string>{"A", "Panel", "Inner", "B", "Hidden", "NoStop"}));
  TStandInEdit stranger(nullptr);
  struct {
    TWinControl* from;
    bool forward, tabStop, parent;
    const char* found;
  } cases[] = {
      {b, true, true, false, "A"},          // wraps past the hidden and the non-stop
      {b, true, false, false, "NoStop"},    // without the tab-stop test
      {a, true, true, false, "Inner"},      // the panel is no tab stop, its child is
      {a, true, false, true, "Panel"},      // only this control's own children
      {b, true, false, true, "NoStop"},
      {&stranger, true, true, false, "A"},  // not in the list: the first
      {nullptr, true, true, false, "A"},
      {nullptr, false, true, false, "B"},   // backwards: the last that qualifies
      {a, false, true, false, "B"},         // backwards wraps too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(c.from) << " forward " << c.forward << " stop "
                                    << c.tabStop << " parent " << c.parent);
    EXPECT_EQ(NameOf(form_->FindNextControl(c.from, c.forward, c.tabStop, c.parent)), c.found);
  }
  // The current control itself is found last, once everything else refused.
  hidden->SetVisible(true);
  for (TStandInEdit* other : {b, inner, hidden}) other->SetEnabled(false);
  EXPECT_EQ(form_->FindNextControl(a, true, true, false), a);
  EXPECT_EQ(TWinControl(nullptr).FindNextControl(nullptr, true, false, false), nullptr);
}

TEST_F(TabOrderTest, SelectFirstPrefersTabStopsAmongInputControls) {
  auto* readOnly = Child(form_, "ReadOnly");
  readOnly->ReadOnly = true;
  auto* list = Child<TStandInListBox>(form_, "List");
  ASSERT_FALSE(list->TabStop());
  form_->SelectFirst();
  EXPECT_EQ(form_->ActiveControl(), list);  // the only input control, though no tab stop

  auto* writable = Child(form_, "Writable");
  form_->SelectFirst();
  EXPECT_EQ(form_->ActiveControl(), writable);  // an input control that is a tab stop wins

  form_->SetActiveControl(nullptr);
  writable->ReadOnly = true;
  list->SetVisible(false);
  form_->SelectFirst();
  EXPECT_EQ(form_->ActiveControl(), nullptr);  // no input control: nothing happens
  TWinControl orphan(nullptr);
  orphan.SelectFirst();  // no form: nothing
}

TEST_F(TabOrderTest, FocusNeedsAFormAndVisibleEnabledAncestors) {
  auto* panel = Child<TWinControl>(form_, "Panel");
  auto* edit = Child(panel, "Edit");
  EXPECT_TRUE(edit->CanFocus());
  panel->SetEnabled(false);
  EXPECT_FALSE(edit->CanFocus());
  panel->SetEnabled(true);
  panel->SetVisible(false);
  EXPECT_FALSE(edit->CanFocus());
  panel->SetVisible(true);
  form_->SetVisible(false);
  EXPECT_TRUE(edit->CanFocus());  // the form's own state is not asked for its controls
  EXPECT_FALSE(form_->CanFocus());
  form_->SetVisible(true);
  TStandInEdit loose(nullptr);
  EXPECT_FALSE(loose.CanFocus());

  std::vector<std::string> events;
  edit->OnEnter = [&](TControl*) { events.push_back("enter"); };
  edit->OnExit = [&](TControl*) { events.push_back("exit"); };
  edit->Perform(CM_ENTER);
  edit->Perform(CM_EXIT);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(TabOrderTest, SelectNextWithoutTabStopsStaysAmongSiblings) {
  auto* a = Child(form_, "A");
  auto* panel = Child<TWinControl>(form_, "Panel");
  auto* inner = Child(panel, "Inner");
  Child(form_, "B");
  form_->UpdateShowing();
  Drain();
  form_->SelectNext(a, true, false);  // the arrows' search: siblings only, no tab-stop test
  EXPECT_EQ(form_->ActiveControl(), panel);
  form_->SelectNext(panel, true, true);  // Tab's search: the panel's child is next
  EXPECT_EQ(form_->ActiveControl(), inner);
}

// ---- Stored tab orders from a form description ----

TEST_F(TabOrderTest, StoredTabOrdersApplyAfterReadingAndOutOfRangeOnesKeepTheirPlace) {
  RegisterPersistentClass(TStandInEdit::StaticClass());
  RegisterPersistentClass(TWinControl::StaticClass());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(CompileFormText("object Root: TWinControl\n"
                              "  object A: TStandInEdit\n    TabOrder = 2\n  end\n"
                              "  object B: TStandInEdit\n    TabOrder = 7\n  end\n"
                              "  object C: TStandInEdit\n    TabOrder = 0\n  end\n"
                              "  object D: TStandInEdit\n    TabOrder = 40000\n  end\n"
                              "  object E: TStandInEdit\n    TabOrder = -3\n  end\n"
                              "  object P: TWinControl\n"
                              "    object P1: TStandInEdit\n      TabOrder = 1\n    end\n"
                              "    object P2: TStandInEdit\n      TabOrder = 0\n    end\n"
                              "  end\n"
                              "end\n",
                              bytes, error))
      << error;
  TWinControl root(nullptr);
  ReadFormDescription(bytes.data(), bytes.size(), &root);
  // C and A move to places 0 and 2; B (7), D (40000) and E (-3) have no such place and keep
  // theirs (1, 3 and 4), as does the panel without a stored order.
  EXPECT_EQ(TabOrderOf(&root),
            (std::vector<std::string>{"C", "B", "A", "D", "E", "P", "P2", "P1"}));
  // Once read, setting the tab order moves the control at once.
  auto* a = dynamic_cast<TWinControl*>(root.FindComponent("A"));
  ASSERT_NE(a, nullptr);
  a->SetTabOrder(0);
  EXPECT_EQ(a->GetTabOrder(), 0);
}

}  // namespace qv::test::keys_test
