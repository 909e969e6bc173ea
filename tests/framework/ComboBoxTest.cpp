// TComboBox on the headless backend with the fake font (characters 6 pixels wide, items 12
// high): the open list's size, the events of the user's ways, the dialog's keys and pop-up
// menu, re-creation, scaling, the label's accelerator and the look of an open list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/AppTestSupport.h"
#include "framework/ComboBoxes.h"
#include "framework/Menus.h"
#include "framework/StandardControls.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/WindowSurfaces.h"
#include "TestSupport/PaintImages.h"

namespace qv::test {
namespace {

// Turns a number into a pointer that the tests attach to an item and compare afterwards. It points
// at nothing, so it must not be dereferenced.
void* ComboObj(uintptr_t v) { return reinterpret_cast<void*>(v); }

// The override stores the point and does not call the inherited Popup, so no menu opens and the
// test goes on straight after the click.
class TComboRecordingPopup : public TPopupMenu {
 public:
  explicit TComboRecordingPopup(TComponent* owner) : TPopupMenu(owner) {}
  void Popup(int32_t x, int32_t y) override { Shown.push_back({x, y}); }
  std::vector<TPoint> Shown;
};

class ComboBoxTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The renderer is one setting for the whole process, so the one in use before is kept for
    // TearDown to put back.
    oldRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    fonts::TFakeFontSpec face;
    // Ascent 9 and descent 3 with no leading give rows of 12 pixels, and an advance of 6 makes a
    // text 6 pixels wide per character. The sizes expected below are worked out from these
    // numbers, so a change here changes them all. The face is set before the form is made.
    face.Advance = 6;
    face.Ascent = 9;
    face.Descent = 3;
    face.InternalLeading = 0;
    face.ExternalLeading = 0;
    fonts_.System().DefaultSpec = face;
    form_ = Form();
    // The dialog keys the form was offered.
    form_->WindowProc = [this](TMessageRecord& m) {
      // The key is noted before the form handles it, and every message still goes on to WndProc,
      // so listening does not change what the form does.
      if (m.Msg == CM_DIALOGKEY) dialogKeys_.push_back(static_cast<uint16_t>(m.WParam));
      form_->WndProc(m);
    };
    Drain();
  }
  // The fixture's windows go first and the renderer afterwards, so whatever they still draw or
  // measure while closing uses the renderer they were made with.
  void TearDown() override {
    AppFixture::TearDown();
    gdi::SetTextRenderer(oldRenderer_);
  }

  // A combo box at (10, 10) of the form, recording its events in events_.
  TComboBox* Combo(TComboBoxStyle style, std::initializer_list<const char*> items, int32_t width = 120) {
    auto* combo = new TComboBox(form_);
    combo->SetParent(form_);
    combo->SetBounds(10, 10, width, 25);
    combo->SetStyle(style);
    for (const char* s : items) combo->Items()->Add(s);
    // The handlers are set after the items are added, so that nothing from the filling can end up
    // in events_.
    combo->OnClick = [this](TControl*) { events_.push_back("click"); };
    combo->OnChange = [this](TControl*) { events_.push_back("change"); };
    Drain();
    return combo;
  }
  // Holds the given keys down around one press: Key(VK_DOWN, {VK_MENU}) is Alt+Down. They are
  // released again before the messages are handled to the end, so no modifier leaks into the next
  // press.
  void Key(uint8_t vk, std::initializer_list<uint8_t> held = {}) {
    for (uint8_t m : held) backend_->InjectKey(m, true);
    backend_->PressKey(vk);
    for (uint8_t m : held) backend_->InjectKey(m, false);
    Drain();
  }
  void ClickAt(TPoint screen, uint8_t button = VK_LBUTTON) {
    // A second of clock time between clicks keeps two of them from counting as a double click.
    backend_->Advance(1000);
    backend_->Click(screen, button);
    Drain();
  }
  TRect OpenListRect(TComboBox* combo) {
    TRect r;
    // The answer is in screen coordinates, which is why ClickAt can take points of this rectangle
    // without converting them.
    win::SendMessageA(combo->Handle(), win::CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Swapping empties the record, so each call gives just the events since the call before.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }

  fonts::TFakeFontScope fonts_;
  gdi::IGdiTextRenderer* oldRenderer_ = nullptr;
  TTestForm* form_ = nullptr;
  std::vector<uint16_t> dialogKeys_;
  std::vector<std::string> events_;
};

// ---- The open list's size ----

TEST_F(ComboBoxTest, TheOpenListIsAsWideAsTheWidestItemButNeverNarrowerThanTheControl) {
  // The texts take 6 and 12 pixels, far less than the control's 120, so here the control's own
  // width decides.
  TComboBox* narrow = Combo(csDropDownList, {"a", "bb"});
  narrow->SetDroppedDown(true);
  EXPECT_EQ(narrow->DropDownWidth(), 120);
  EXPECT_EQ(OpenListRect(narrow).Width(), 120);
  EXPECT_EQ(OpenListRect(narrow).Height(), 2 * 12 + 2);  // two rows
  narrow->SetDroppedDown(false);

  // Twenty items of 54 pixels with DropDownCount 8: eight rows, widened by the scroll bar.
  TComboBox* many = Combo(csDropDown, {}, 50);
  // The zeros keep every text at nine characters, "item 0003" as well as "item 0012", so each item
  // is 9 * 6 = 54 pixels wide.
  for (int i = 0; i < 20; ++i) many->Items()->Add("item " + std::string(i < 10 ? "000" : "00") + std::to_string(i));
  many->SetDroppedDown(true);
  // The text's 54 pixels get 10 more, and the scroll bar's measure is added because 20 items do
  // not fit into 8 rows.
  EXPECT_EQ(many->DropDownWidth(), 54 + 10 + win::GetSystemMetrics(win::SM_CYHSCROLL));
  const TRect r = OpenListRect(many);
  EXPECT_EQ(r.Width(), many->DropDownWidth());
  EXPECT_EQ(r.Height(), 8 * 12 + 2);
  many->SetDroppedDown(false);
  // With room for 30 rows the list shrinks to its 20 items: 20 * 12 + 2 = 242 pixels high. Nothing
  // is left to scroll, so the width falls back to 64.
  many->SetDropDownCount(30);
  many->SetDroppedDown(true);
  EXPECT_EQ(many->DropDownWidth(), 54 + 10);
  EXPECT_EQ(OpenListRect(many).Height(), 20 * 12 + 2);
}

// ---- The user's ways ----

TEST_F(ComboBoxTest, ArrowsInTheOpenListThenAClickOutsideKeepTheArrowedItem) {
  TComboBox* combo = Combo(csDropDownList, {"alpha", "beta", "gamma"});
  // Selecting from code must not fire either event; the check for an empty record further down
  // covers this call too.
  combo->SetItemIndex(0);
  combo->SetFocus();
  Drain();
  Key(VK_F4);
  ASSERT_TRUE(combo->GetDroppedDown());
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_TRUE(Events().empty());  // nothing fires while the list is open
  // The combo box spans x 10 to 130, so this point lies on the form, clear of the control and its
  // list.
  ClickAt(form_->ClientToScreen({300, 250}));
  EXPECT_FALSE(combo->GetDroppedDown());
  // Two steps down from item 0 reach item 2. The click outside accepts that item instead of going
  // back to "alpha", and the events come once for the whole visit, not once per arrow.
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetCaption(), "gamma");
  EXPECT_EQ(Events(), (std::vector<std::string>{"click", "change"}));
}

TEST_F(ComboBoxTest, AMouseChoiceClicksThenChangesAndTypingOnlyChanges) {
  TComboBox* combo = Combo(csDropDown, {"alpha", "beta", "gamma"});
  int dropDowns = 0;
  combo->OnDropDown = [&](TControl*) { ++dropDowns; };
  // Eight pixels in from the right edge, x = 112 of 120, is on the drop-down button and not on the
  // edit.
  const TPoint button = combo->ClientToScreen({combo->Width() - 8, 6});
  ClickAt(button);
  ASSERT_TRUE(combo->GetDroppedDown());
  EXPECT_EQ(dropDowns, 1);
  const TRect r = OpenListRect(combo);
  // One pixel of border, one row of 12 and 5 more pixels lead into the second row, "beta".
  ClickAt({r.Left + 10, r.Top + 1 + 12 + 5});
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(combo->GetCaption(), "beta");
  EXPECT_EQ(Events(), (std::vector<std::string>{"click", "change"}));
  // The typed text below goes to the focused window, so the choice must have left the focus in the
  // edit.
  EXPECT_EQ(win::GetFocus(), combo->EditHandle());
  win::InputText(u"x");
  Drain();
  EXPECT_EQ(Events(), (std::vector<std::string>{"change"}));
}

TEST_F(ComboBoxTest, EnterInTheOpenListClosesItWithoutTheDefaultButton) {
  TComboBox* combo = Combo(csDropDown, {"alpha", "beta"});
  combo->SetFocus();
  Drain();
  Key(VK_DOWN, {VK_MENU});
  ASSERT_TRUE(combo->GetDroppedDown());
  // While the list is open the control asks for all keys; otherwise the dialog would take Enter
  // for its default button.
  EXPECT_EQ(combo->Perform(win::WM_GETDLGCODE) & win::DLGC_WANTALLKEYS, win::DLGC_WANTALLKEYS);
  // The keys that opened the list do not matter here; the record starts at the open list.
  dialogKeys_.clear();
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_TRUE(dialogKeys_.empty());
  // Nothing was selected, so the first Down arrow lands on item 0.
  EXPECT_EQ(combo->GetCaption(), "alpha");
  EXPECT_EQ(Events(), (std::vector<std::string>{"click", "change"}));
  // Closed, Enter is the dialog's again.
  Key(VK_RETURN);
  EXPECT_EQ(dialogKeys_, (std::vector<uint16_t>{VK_RETURN}));
}

TEST_F(ComboBoxTest, ARightClickOnTheEditShowsTheDialogsPopupAtThePoint) {
  TComboBox* combo = Combo(csDropDown, {"alpha"});
  auto* popup = new TComboRecordingPopup(form_);
  form_->SetPopupMenu(popup);
  TPoint at{20, 6};
  // The point starts in the edit's client coordinates and is converted in place; the menu has to
  // get exactly this screen point, not one relative to the form.
  win::ClientToScreen(combo->EditHandle(), at);
  ClickAt(at, VK_RBUTTON);
  ASSERT_EQ(popup->Shown.size(), 1u);
  EXPECT_EQ(popup->Shown[0], at);
}

TEST_F(ComboBoxTest, KeysOfTheEditPassTheControlsKeyEvents) {
  TComboBox* combo = Combo(csDropDown, {"alpha"});
  std::vector<uint16_t> downs;
  std::string pressed;
  combo->OnKeyDown = [&](TControl*, uint16_t& key, TShiftState) { downs.push_back(key); };
  combo->OnKeyPress = [&](TControl*, char& key) {
    pressed += key;
    // Setting the character to 0 swallows it: 'q' is seen by the handler but never reaches the
    // text, which becomes "ab".
    if (key == 'q') key = 0;  // eaten
  };
  combo->SetFocus();
  Drain();
  win::InputText(u"aqb");
  Drain();
  EXPECT_EQ(pressed, "aqb");
  EXPECT_EQ(combo->GetCaption(), "ab");
  Key(VK_LEFT);
  // The three typed characters came as key presses without key-downs, so the arrow is the one
  // entry.
  EXPECT_EQ(downs, (std::vector<uint16_t>{VK_LEFT}));
}

TEST_F(ComboBoxTest, APasteIntoTheEditCallsOnPasteAfterwards) {
  TComboBox* combo = Combo(csDropDown, {"alpha"});
  int pastes = 0;
  combo->OnPaste = [&](TControl*) { ++pastes; };
  // The message goes to the edit itself, past the combo box, so the count proves that the control
  // watches its edit. The copy after it shows that other clipboard messages do not count.
  win::SendMessageA(combo->EditHandle(), win::WM_PASTE, 0, 0);
  win::SendMessageA(combo->EditHandle(), win::WM_COPY, 0, 0);
  EXPECT_EQ(pastes, 1);
}

TEST_F(ComboBoxTest, TheEditAndTheListGetTheControlsColoursResolved) {
  TComboBox* combo = Combo(csDropDown, {"alpha"});
  // clWindow stands for a system colour and is no RGB value; the device context must receive the
  // colour it resolves to.
  combo->SetColor(clWindow);
  combo->Font().ApplyColor(0x000000FF);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  for (win::UINT msg : {win::WM_CTLCOLOREDIT, win::WM_CTLCOLORLISTBOX}) {
    // An edit and a list box ask their parent for colours with these messages. The parent sets
    // text and background colour on the context it is given and returns the brush for the
    // background.
    const LRESULT brush = win::SendMessageA(combo->Handle(), msg, static_cast<WPARAM>(dc.Value), 0);
    EXPECT_EQ(brush, static_cast<LRESULT>(combo->Brush().Handle().Value));
    EXPECT_EQ(gdi::GetBkColor(dc), gdi::GetSysColor(gdi::COLOR_WINDOW));
    EXPECT_EQ(gdi::GetTextColor(dc), 0x000000FFu);
  }
  gdi::DeleteDC(dc);
}

// ---- The window ----

TEST_F(ComboBoxTest, ARecreatedWindowKeepsItemsObjectsAndTextAndSubclassesTheNewEdit) {
  TComboBox* combo = Combo(csDropDown, {"alpha", "beta"});
  combo->Items()->PutObject(1, ComboObj(0x42));
  combo->SetCaption("typed");
  const win::HWND oldEdit = combo->EditHandle();
  // Sorting is fixed when the window is created, so the change makes a new window. The items are
  // already in order, so "beta" stays at index 1 and must still carry its object.
  combo->SetSorted(true);
  ASSERT_EQ(combo->Items()->GetCount(), 2);
  EXPECT_EQ(combo->Items()->Get(1), "beta");
  EXPECT_EQ(combo->Items()->GetObject(1), ComboObj(0x42));
  EXPECT_EQ(combo->GetCaption(), "typed");
  EXPECT_NE(combo->EditHandle(), oldEdit);
  // The new edit's keys pass the control's events.
  int downs = 0;
  // Set after the re-creation: a new edit that was not hooked again would keep the arrow key to
  // itself, and the count would stay 0.
  combo->OnKeyDown = [&](TControl*, uint16_t&, TShiftState) { ++downs; };
  combo->SetFocus();
  Drain();
  EXPECT_EQ(win::GetFocus(), combo->EditHandle());
  Key(VK_LEFT);
  EXPECT_EQ(downs, 1);
  combo->SetStyle(csDropDownList);
  // A drop-down list has no edit, so its handle is null, while the items survive this second
  // re-creation.
  EXPECT_FALSE(combo->EditHandle());
  EXPECT_EQ(combo->Items()->GetCount(), 2);
}

TEST_F(ComboBoxTest, ItemsLongerThanAnyBufferComeBackWhole) {
  TComboBox* combo = Combo(csDropDownList, {});
  const std::string longItem(5000, 'w');
  combo->Items()->Add(longItem);
  EXPECT_EQ(combo->Items()->Get(0), longItem);
  // An index past the end reads as an empty text and a negative one as a null object; neither
  // raises an error.
  EXPECT_EQ(combo->Items()->Get(1), "");
  EXPECT_EQ(combo->Items()->GetObject(-1), nullptr);
}

TEST_F(ComboBoxTest, AStoredItemHeightIsScaledAndANonPositiveOneIgnored) {
  ResetFormScaling(26);
  TComboBox* combo = Combo(csOwnerDrawFixed, {"a"});
  combo->SetItemHeight(16);
  // Loaded applies the form scaling to the stored height. The factor is 2 here, so 16 becomes 32.
  combo->Loaded();
  EXPECT_EQ(combo->GetItemHeight(), 32);
  combo->SetItemHeight(0);
  combo->SetItemHeight(-4);
  EXPECT_EQ(combo->GetItemHeight(), 32);
  // The scaling is shared by all forms, so it is put back for the tests that follow.
  ResetFormScaling(0);
}

TEST_F(ComboBoxTest, OwnerDrawnItemsAreMeasuredAndDrawnThroughTheEvents) {
  // Built by hand instead of through Combo, because the handlers must be in place before the
  // style, the window and the items ask for measuring and drawing.
  TComboBox* combo = new TComboBox(form_);
  std::vector<std::pair<int32_t, TOwnerDrawState>> drawn;
  combo->OnMeasureItem = [](TControl*, int32_t, int32_t& height) { height = 14; };
  combo->OnDrawItem = [&](TControl*, int32_t index, const TRect&, TOwnerDrawState state) {
    drawn.push_back({index, state});
  };
  combo->SetStyle(csOwnerDrawVariable);
  combo->SetParent(form_);
  combo->SetBounds(10, 10, 120, 25);
  combo->Items()->Add("a");
  combo->Items()->Add("b");
  combo->SetItemIndex(1);
  win::UpdateWindow(form_->Handle());
  ASSERT_FALSE(drawn.empty());
  // The last drawing is of the closed control's own field: the selected item 1, marked by the
  // ODS_COMBOBOXEDIT flag.
  EXPECT_EQ(drawn.back().first, 1);
  EXPECT_TRUE(drawn.back().second & win::ODS_COMBOBOXEDIT);
  EXPECT_EQ(win::SendMessageA(combo->Handle(), win::CB_GETITEMHEIGHT, 0, 0), 14);
}

TEST_F(ComboBoxTest, ALabelsAcceleratorFocusesItsComboBoxAndOpensTheList) {
  TComboBox* combo = Combo(csDropDownList, {"alpha", "beta"});
  auto* label = new TLabel(form_);
  label->SetParent(form_);
  label->SetBounds(10, 50, 60, 16);
  label->SetCaption("&Font");
  label->SetFocusControl(combo);
  Drain();
  // The lower-case 'f' has to match the "&F" of the caption, and 1 reports the key as used.
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'f'), 1);
  Drain();
  EXPECT_TRUE(combo->Focused());
  EXPECT_TRUE(combo->GetDroppedDown());
}

TEST_F(ComboBoxTest, ComboBoxesArePublishedForFormDescriptions) {
  ASSERT_EQ(ComboBoxClasses().size(), 1u);
  const TClassInfo& info = *ComboBoxClasses()[0];
  EXPECT_STREQ(info.Name, "TComboBox");
  for (const char* name : {"Style", "Color", "DropDownCount", "Enabled", "Font", "ItemHeight", "Items", "MaxLength",
                           "Sorted", "TabOrder", "TabStop", "Text", "Visible", "OnChange", "OnClick", "OnDblClick",
                           "OnDrawItem", "OnDropDown", "OnEnter", "OnExit", "OnKeyDown", "OnMeasureItem"})
    EXPECT_NE(PropInfoByName(info, name), nullptr) << name;
  // The number behind the name is checked as well, so a reordered enum shows up here.
  EXPECT_EQ(EnumValueByName(*PropInfoByName(info, "Style"), "csOwnerDrawVariable"), 4);
}

TEST_F(ComboBoxTest, AnOpenDropDownListOverADialogMatchesTheGolden) {
  // The cues change what is painted and hold for the whole process, so they are switched on for
  // the picture and off again at the end.
  win::SetKeyboardCuesShown(true);
  TComboBox* combo = Combo(csDropDownList, {"Arial", "Courier New", "Times New Roman", "Verdana"});
  combo->SetItemIndex(1);
  combo->SetFocus();
  Drain();
  Key(VK_F4);
  Key(VK_DOWN);
  win::UpdateWindow(form_->Handle());
  // The whole screen is captured and then cut, because the open list is a window of its own and
  // would be missing from a picture of the form.
  win::TWindowImage screen;
  win::CaptureScreen(screen);
  // The dialog's corner with the combo box and its open list.
  const TPoint origin = form_->ClientToScreen({0, 0});
  constexpr int32_t kWidth = 160, kHeight = 110;
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(screen.At(origin.X + x, origin.Y + y));
  ExpectMatchesGolden(ImageFromPixels(pixels.data(), kWidth, kWidth, kHeight), "golden/combobox/open-list");
  win::SetKeyboardCuesShown(false);
}

}  // namespace
}  // namespace qv::test
