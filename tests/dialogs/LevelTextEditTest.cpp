// The list level text editor: placeholders as single items, pasting up to a control
// character, the 255-item limit, scrolling back when the text shrinks, and its picture.
#include "dialogs/LevelTextEdit.h"

#include <gtest/gtest.h>

#include <string>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class LevelTextEditTest : public DialogFixture {
 protected:
  void TearDown() override {
    clip::IClipboard& board = clip::Clipboard();
    if (board.Open(7)) {
      board.Empty();
      board.Close();
    }
    DialogFixture::TearDown();
  }
  TLevelTextEdit* Make(std::u16string_view text, int32_t width = 150) {
    form_ = Form({100, 100, 400, 200});
    auto* edit = new TLevelTextEdit(form_);
    edit->SetParent(form_);
    edit->SetBounds(10, 10, width, 21);
    edit->PlaceholderLookUp = [](int32_t code, TColorRef& color, std::u16string& shown) {
      color = code == 0 ? 0xC0C0C0 : 0x00FFFF;
      shown = code == 0 ? u"1" : u"a";
    };
    edit->OnTextChange = [this](TLevelTextEdit*) { ++changes_; };
    edit->Items.Assign(text);
    edit->Relayout(0);
    Drain();
    return edit;
  }
  static void Key(TLevelTextEdit* edit, uint16_t key, TShiftState shift = 0) { edit->KeyDown(key, shift); }
  static void Type(TLevelTextEdit* edit, char c) { edit->KeyPress(c); }
  static void PutClipboardText(const std::u16string& text) {
    clip::IClipboard& board = clip::Clipboard();
    ASSERT_TRUE(board.Open(7));
    board.Empty();
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    bytes.append(2, '\0');
    board.SetData(clip::CF_UNICODETEXT, clip::TClipData::FromString(bytes));
    board.Close();
  }

  TTestForm* form_ = nullptr;
  int32_t changes_ = 0;
  win::TMessageBoxRecorder beeps_;
};

// "(" placeholder 0 ")": Backspace after the placeholder removes it whole, arrows step over
// it as one item, and a beep answers where nothing can go.
TEST_F(LevelTextEditTest, APlaceholderIsOneItem) {
  TLevelTextEdit* edit = Make(std::u16string(u"(\u0000)", 3));
  Key(edit, VK_END);
  EXPECT_EQ(edit->Items.Caret, 3);
  Key(edit, VK_LEFT);
  Key(edit, VK_LEFT);
  EXPECT_EQ(edit->Items.Caret, 1);  // before the placeholder, never inside it
  Key(edit, VK_RIGHT);
  Key(edit, VK_BACK);
  EXPECT_EQ(edit->Text(), u"()");
  EXPECT_EQ(edit->Items.Caret, 1);
  EXPECT_EQ(changes_, 1);
  Key(edit, VK_HOME);
  Key(edit, VK_BACK);  // nothing before the caret
  Key(edit, VK_END);
  Key(edit, VK_DELETE);  // nothing after it
  EXPECT_EQ(beeps_.Beeps.size(), 2u);
  EXPECT_EQ(changes_, 1);
  Key(edit, VK_HOME);
  Key(edit, VK_DELETE);
  EXPECT_EQ(edit->Text(), u")");
  // Control characters are never typed.
  Type(edit, '\t');
  EXPECT_EQ(edit->Text(), u")");
}

// A paste stops at the first control character (a line break, a tab); at 255 items typing
// beeps and a paste inserts nothing.
TEST_F(LevelTextEditTest, PasteStopsAtControlCharactersAndTheLimit) {
  struct Case {
    const char* name;
    std::u16string clipboard;
    std::u16string result;
  };
  const Case cases[] = {{"line break", u"ab\r\ncd", u"[ab]"},
                        {"tab", u"x\ty", u"[x]"},
                        {"placeholder code", std::u16string(u"q\u0001r", 3), u"[q]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLevelTextEdit* edit = Make(u"[]");
    Key(edit, VK_HOME);
    Key(edit, VK_RIGHT);
    PutClipboardText(c.clipboard);
    Key(edit, 'V', ssCtrl);
    EXPECT_EQ(edit->Text(), c.result);
  }
  TLevelTextEdit* edit = Make(std::u16string(254, u'x'));
  Key(edit, VK_END);
  Type(edit, 'y');
  EXPECT_EQ(edit->Items.Count(), 255);
  const size_t before = beeps_.Beeps.size();
  Type(edit, 'z');
  EXPECT_EQ(beeps_.Beeps.size(), before + 1);
  PutClipboardText(u"more");
  Key(edit, VK_INSERT, ssShift);
  EXPECT_EQ(edit->Items.Count(), 255);
  EXPECT_EQ(edit->Text().back(), u'y');
}

// A long text scrolled to its end: shortened, it scrolls back so that the box is filled from
// the first item again; the caret stays in view.
TEST_F(LevelTextEditTest, AShorterTextScrollsBackToFillTheBox) {
  TLevelTextEdit* edit = Make(std::u16string(60, u'w'), 80);
  Key(edit, VK_END);
  EXPECT_GT(edit->Items.FirstVisible, 0);
  const int32_t shown = edit->Items.VisibleCount(80);
  EXPECT_EQ(edit->Items.FirstVisible + shown, 60);
  for (int i = 0; i < 55; ++i) Key(edit, VK_BACK);
  EXPECT_EQ(edit->Items.FirstVisible, 0);
  EXPECT_EQ(edit->Items.Caret, 5);
  // A click lands on the nearest boundary.
  EXPECT_EQ(edit->Items.CaretAtX(TLevelTextItems::kLeftMargin, 80), 0);
  EXPECT_EQ(edit->Items.CaretAtX(1000, 80), 5);
}

TEST_F(LevelTextEditTest, GoldenPlaceholdersOnTheirColours) {
  TLevelTextEdit* edit = Make(std::u16string(u"\u0000.\u0001)", 4));
  form_->SetBorderStyle(bsNone);
  form_->SetClientSize(edit->Left() + edit->Width() + 10, edit->Top() + edit->Height() + 10);
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form_->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/level-text-edit");
}

}  // namespace
}  // namespace qv::test
