// The EDIT class on the headless backend with the fake font (6 pixels a character, lines 12
// high): keyboard and mouse editing, undo, the clipboard, notifications, the line messages and
// their bad indexes, wrapping laid out piecewise as from scratch, the context menu and a golden.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/EditClass.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// Widens byte by byte without a code page, so the text passed in must be ASCII.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A frameless top-level window at the screen's corner that logs what its edits tell it, with
// an in-memory clipboard.
class EditClassTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The window procedure is static and finds the running fixture through self_, so this is set
    // before the parent window exists.
    self_ = this;
    previousBoard_ = clip::SetClipboard(&board_);
    WNDCLASSA wc;
    wc.lpfnWndProc = &ParentProc;
    // A class background may be a system colour index plus one in place of a brush handle; the
    // added one keeps index 0 apart from "no brush".
    wc.hbrBackground = static_cast<HBRUSH>(gdi::COLOR_BTNFACE + 1);
    wc.lpszClassName = "EditParent";
    ASSERT_NE(RegisterClassA(wc), 0);
    parent_ = Create("EditParent", WS_POPUP | WS_VISIBLE, HWND(), {0, 0, 320, 240});
  }
  void TearDown() override {
    // The base teardown runs while the class, the in-memory clipboard and self_ are still in
    // place, so messages it causes still find them. The former clipboard must be back before
    // board_ is destroyed with the fixture.
    WindowTest::TearDown();
    UnregisterClassA("EditParent", 0);
    clip::SetClipboard(previousBoard_);
    self_ = nullptr;
  }

  // An edit of the style (WS_CHILD | WS_VISIBLE added), ANSI unless unicode.
  HWND Edit(uint32_t style, const std::string& text = "", TRect r = {10, 10, 130, 30}, bool unicode = false) {
    // Both branches give the control id 7 and the same parent, so the notifications of all edits
    // land in one log.
    HWND h;
    if (unicode) {
      const std::u16string w = U16(text);
      h = CreateWindowExW(0, u"EDIT", w.c_str(), WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width(), r.Height(),
                          parent_, 7, 0, nullptr);
    } else {
      h = CreateWindowExA(0, "EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width(),
                          r.Height(), parent_, 7, 0, nullptr);
    }
    EXPECT_TRUE(h);
    return h;
  }
  // Creating and focusing an edit sends notifications of its own; the log is cleared after them,
  // so a test sees just what its own steps cause.
  HWND Focused(uint32_t style, const std::string& text = "", TRect r = {10, 10, 130, 30}) {
    const HWND h = Edit(style, text, r);
    SetFocus(h);
    Pump();
    log_.clear();
    return h;
  }
  // Runs until the queue is empty, including messages posted while others are handled.
  // TranslateMessage is what turns key presses into the characters that the edit inserts.
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(m);
      DispatchMessageA(m);
    }
  }
  // A key with the modifiers held ("c" Ctrl, "s" Shift).
  void Key(uint8_t vk, const char* mods = "") {
    // Modifiers go down before the key and come up after it in reverse order. All of this is
    // injected before Pump runs, so a modifier counts through its place in the input and not by
    // being held while the messages are handled.
    const bool ctrl = std::strchr(mods, 'c') != nullptr, shift = std::strchr(mods, 's') != nullptr;
    if (ctrl) Backend().InjectKey(VK_CONTROL, true);
    if (shift) Backend().InjectKey(VK_SHIFT, true);
    Backend().PressKey(vk);
    if (shift) Backend().InjectKey(VK_SHIFT, false);
    if (ctrl) Backend().InjectKey(VK_CONTROL, false);
    Pump();
  }
  void Type(const std::string& text) {
    InputText(U16(text));
    Pump();
  }
  static std::string Text(HWND h) {
    // Texts in these tests must stay below 512 bytes, since the copy is cut to the buffer.
    char buffer[512] = {};
    GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
  }
  // Uses the pointer form of EM_GETSEL, which gives full 32-bit offsets; the packed return value
  // has 16 bits for each.
  static std::pair<uint32_t, uint32_t> Sel(HWND h) {
    uint32_t s = 0, e = 0;
    SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    return {s, e};
  }
  // The notification codes heard, then forgets them.
  std::vector<UINT> Codes() {
    std::vector<UINT> out;
    // The high word of wParam holds the notification code and the low word the control id.
    for (const TMsg& m : log_)
      if (m.Msg == WM_COMMAND) out.push_back(static_cast<UINT>(m.W >> 16));
    log_.clear();
    return out;
  }
  // An empty result means no Unicode text, or a clipboard that could not be opened, so a caller
  // must not hold it open.
  std::u16string ClipboardText() {
    std::u16string text;
    if (board_.Open(1)) {
      if (const clip::TClipData* data = board_.GetData(clip::CF_UNICODETEXT)) text = clip::ClipUnicodeText(*data);
      board_.Close();
    }
    return text;
  }
  // Stores UTF-16 with the low byte first and two zero bytes as terminator, put there as if by
  // another program, so that a paste meets data no edit has written.
  void PutOnClipboard(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    ASSERT_TRUE(board_.PutAsOtherProgram({{clip::CF_UNICODETEXT, clip::TClipData::FromBytes(bytes)}}));
  }

  TFakeTextScope text_;
  clip::TMemoryClipboard board_;
  clip::IClipboard* previousBoard_ = nullptr;
  HWND parent_;
  // Holds WM_COMMAND messages alone, in the order the parent received them, until Codes or Focused
  // clears it.
  std::vector<TMsg> log_;

 private:
  // The null check lets the parent window receive messages while no fixture is set.
  static LRESULT ParentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_ && msg == WM_COMMAND) self_->log_.push_back({msg, wp, lp});
    return DefWindowProcA(wnd, msg, wp, lp);
  }
  static inline EditClassTest* self_ = nullptr;
};

// ---- Keyboard editing -------------------------------------------------------------------------

// One step of a case: a key with modifiers, or typed text (key 0).
struct TEditStep {
  uint8_t Key = 0;
  const char* Mods = "";
  const char* Typed = "";
};

TEST_F(EditClassTest, KeyboardEditingMovesSelectsDeletesAndUndoes) {
  // ES_AUTOHSCROLL matters for the single lines: without it, typing stops at the width of the box.
  constexpr uint32_t single = ES_AUTOHSCROLL, multi = ES_MULTILINE | ES_AUTOVSCROLL;
  struct Case {
    const char* Name;
    uint32_t Style;
    const char* Initial;
    std::vector<TEditStep> Steps;
    const char* Text;
    uint32_t SelStart, SelEnd;
  };
  // Offsets count a line break as two characters. In "down keeps the column" the caret starts at
  // column 3, stops at the end of the short line "x", and then returns to column 3 of the last
  // line, which starts at 9, hence 12. In "undo of an undo" the second Ctrl+Z brings back the
  // typed "xy" and leaves it selected, from 2 to 4.
  const std::vector<Case> cases = {
      {"typing at the caret", single, "", {{0, "", "abc"}}, "abc", 3, 3},
      {"word right then shift+end", single, "hello big world", {{VK_HOME}, {VK_RIGHT, "c"}, {VK_END, "s"}}, "hello big world", 6, 15},
      {"word left from the end", single, "one two", {{VK_END}, {VK_LEFT, "c"}}, "one two", 4, 4},
      {"shift+left twice then backspace", single, "abcd", {{VK_END}, {VK_LEFT, "s"}, {VK_LEFT, "s"}, {VK_BACK}}, "ab", 2, 2},
      {"left collapses a selection to its start", single, "abcd", {{VK_END}, {VK_LEFT, "s"}, {VK_LEFT, "s"}, {VK_LEFT}}, "abcd", 2, 2},
      {"delete at the start", single, "abc", {{VK_HOME}, {VK_DELETE}}, "bc", 0, 0},
      {"ctrl+delete takes a word", single, "one two", {{VK_HOME}, {VK_DELETE, "c"}}, "two", 0, 0},
      {"ctrl+backspace takes a word", single, "one two", {{VK_END}, {VK_BACK, "c"}}, "one ", 4, 4},
      {"typed run undone at once, undone again redone", single, "ab", {{VK_END}, {0, "", "xyz"}, {'Z', "c"}}, "ab", 2, 2},
      {"undo of an undo", single, "ab", {{VK_END}, {0, "", "xy"}, {'Z', "c"}, {'Z', "c"}}, "abxy", 2, 4},
      {"a backspace run is one step", single, "abcd", {{VK_END}, {VK_BACK}, {VK_BACK}, {'Z', "c"}}, "abcd", 2, 4},
      {"typing over a selection undone", single, "abc", {{'A', "c"}, {0, "", "z"}, {'Z', "c"}}, "abc", 0, 3},
      {"down keeps the column", multi, "abcd\r\nx\r\nabcd", {{VK_HOME, "c"}, {VK_RIGHT}, {VK_RIGHT}, {VK_RIGHT}, {VK_DOWN}, {VK_DOWN}}, "abcd\r\nx\r\nabcd", 12, 12},
      {"end and ctrl+end", multi, "ab\r\ncd", {{VK_HOME, "c"}, {VK_END}}, "ab\r\ncd", 2, 2},
      {"enter breaks the line", multi, "abcd", {{VK_HOME, "c"}, {VK_RIGHT}, {VK_RIGHT}, {VK_RETURN}}, "ab\r\ncd", 4, 4},
      {"backspace joins lines", multi, "ab\r\ncd", {{VK_END, "c"}, {VK_HOME}, {VK_BACK}}, "abcd", 2, 2},
      {"right steps over a line break", multi, "ab\r\ncd", {{VK_HOME, "c"}, {VK_END}, {VK_RIGHT, "s"}}, "ab\r\ncd", 2, 4},
      {"enter in a single line does nothing", single, "ab", {{VK_RETURN}}, "ab", 0, 0},
      {"password: word moves go to the ends", single | ES_PASSWORD, "one two", {{VK_HOME}, {VK_RIGHT, "c"}}, "one two", 7, 7},
      {"read-only refuses typing and deleting", single | ES_READONLY, "ab", {{VK_END}, {0, "", "x"}, {VK_BACK}, {VK_LEFT, "s"}}, "ab", 1, 2},
      {"number style keeps digits", single | ES_NUMBER, "", {{0, "", "a1b2"}}, "12", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new edit for every case, so that neither undo history nor selection carries over. Cases
    // that do not move the caret first rely on it starting at 0.
    const HWND h = Focused(c.Style, c.Initial, {10, 10, 200, 60});
    for (const TEditStep& step : c.Steps) {
      if (step.Key) Key(step.Key, step.Mods);
      else Type(step.Typed);
    }
    EXPECT_EQ(Text(h), c.Text);
    EXPECT_EQ(Sel(h), std::make_pair(c.SelStart, c.SelEnd));
    DestroyWindow(h);
  }
}

TEST_F(EditClassTest, PasswordShowsItsCharacterAndTheCaretFollowsIt) {
  const HWND h = Focused(ES_AUTOHSCROLL | ES_PASSWORD, "", {10, 10, 200, 30});
  Type("abc");
  TPoint caret;
  ASSERT_TRUE(GetCaretPos(caret));
  // Taken back from the caret after three stars, this is where the text starts; it is compared
  // again once the real characters show.
  const int32_t left = caret.X - 3 * kCharWidth;
  // The text is kept, the display shows stars: the same width here, and copying is refused.
  EXPECT_EQ(Text(h), "abc");
  EXPECT_EQ(SendMessageA(h, EM_GETPASSWORDCHAR, 0, 0), '*');
  Key('A', "c");
  Key('C', "c");
  // Nothing has been copied in this test before, so an empty clipboard proves that the copy was
  // refused.
  EXPECT_TRUE(ClipboardText().empty());
  // Password character 0 shows the text; the style follows.
  SendMessageA(h, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & ES_PASSWORD);
  // The selection made by Ctrl+A is still there, so the same key now copies the whole text.
  Key('C', "c");
  EXPECT_EQ(ClipboardText(), u"abc");
  Key(VK_END);
  ASSERT_TRUE(GetCaretPos(caret));
  EXPECT_EQ(caret.X, left + 3 * kCharWidth);
}

// ---- Mouse ---------------------------------------------------------------------------------

TEST_F(EditClassTest, MousePlacesTheCaretDragsSelectAndADoubleClickTakesAWord) {
  const HWND h = Edit(ES_AUTOHSCROLL, "one two three", {10, 10, 200, 30});
  // With both margins at 0, the boundary before character n lies exactly n * 6 pixels from the
  // client origin, which the helper below relies on.
  SendMessageA(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  TPoint origin{0, 0};
  ClientToScreen(h, origin);
  const int32_t y = origin.Y + 8;
  const auto at = [&](int chars) { return TPoint{origin.X + chars * kCharWidth, y}; };
  Backend().Click(at(4));
  Pump();
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(Sel(h), std::make_pair(4u, 4u));
  Backend().InjectMouseMove(at(2));
  Backend().InjectMouseButton(VK_LBUTTON, true);
  Backend().InjectMouseMove(at(7));
  Backend().InjectMouseButton(VK_LBUTTON, false);
  Pump();
  EXPECT_EQ(Sel(h), std::make_pair(2u, 7u));
  // The drag ends with the button release, and the edit must not keep the mouse afterwards.
  EXPECT_NE(GetCapture(), h);
  // Lets the double-click time pass, so that the drag's button press does not pair with the next
  // click. The two clicks that follow come without any delay and make a double click.
  Backend().Advance(1000);
  Backend().Click(at(9));
  Backend().Click(at(9));
  Pump();
  EXPECT_EQ(Sel(h), std::make_pair(8u, 13u));  // "three"
}

TEST_F(EditClassTest, ATripleClickTakesTheLineAndALateThirdClickPlacesTheCaret) {
  struct Case {
    const char* name;
    uint32_t style;
    const char* text;
    int32_t row;    // the line clicked
    int32_t chars;  // characters into it
    std::pair<uint32_t, uint32_t> line;
  };
  // In the memo, "first line" has 10 characters and its break 2, so the second line starts at 12
  // and its text ends at 22.
  const Case cases[] = {
      {"a single-line edit: all of it", ES_AUTOHSCROLL, "11 pt size", 0, 1, {0u, 10u}},
      {"a memo: the line clicked, without its break", ES_MULTILINE, "first line\r\nsecond one\r\nthird", 1, 3,
       {12u, 22u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND h = Edit(c.style, c.text, {10, 10, 200, 60});
    SendMessageA(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    TPoint origin{0, 0};
    ClientToScreen(h, origin);
    // Four pixels below the top of the row keeps the point well inside a 12-pixel line.
    const TPoint at{origin.X + c.chars * kCharWidth, origin.Y + c.row * kLineHeight + 4};
    Backend().Advance(1000);
    for (int i = 0; i < 3; ++i) Backend().Click(at);
    Pump();
    EXPECT_EQ(Sel(h), c.line);
    // Typing replaces what the triple click took.
    Key('7');
    EXPECT_EQ(Text(h).substr(c.line.first, 1), "7");
    // A third click after the double-click time is a click of its own: the caret goes there.
    Backend().Advance(1000);
    Backend().Click(at);
    Backend().Click(at);
    // One millisecond over the limit is enough to make the third click a single one.
    Backend().Advance(GetDoubleClickTime() + 1);
    Backend().Click(at);
    Pump();
    // The exact place is left open; what counts is that the selection has collapsed, and so no
    // line was taken.
    EXPECT_EQ(Sel(h).first, Sel(h).second);
    DestroyWindow(h);
  }
}

// ---- The clipboard ----------------------------------------------------------------------------

TEST_F(EditClassTest, CutCopyAndPasteGoThroughTheClipboardInAllTheirKeyForms) {
  const HWND h = Focused(ES_AUTOHSCROLL, "hello world");
  SendMessageA(h, EM_SETSEL, 0, 5);
  Key('C', "c");
  EXPECT_EQ(ClipboardText(), u"hello");
  // The edit opens the clipboard in its own name, so the owner is its window handle.
  EXPECT_EQ(board_.Owner(), h.Value);
  Key(VK_END);
  Key('V', "c");
  EXPECT_EQ(Text(h), "hello worldhello");
  SendMessageA(h, EM_SETSEL, 0, 6);
  Key(VK_DELETE, "s");  // cut
  EXPECT_EQ(Text(h), "worldhello");
  EXPECT_EQ(ClipboardText(), u"hello ");
  SendMessageA(h, EM_SETSEL, 0, 5);
  Key(VK_INSERT, "c");  // copy
  EXPECT_EQ(ClipboardText(), u"world");
  Key(VK_HOME);
  Key(VK_INSERT, "s");  // paste
  EXPECT_EQ(Text(h), "worldworldhello");
  // The paste is one undo step: all five characters go at once.
  Key('Z', "c");
  EXPECT_EQ(Text(h), "worldhello");
  SendMessageA(h, EM_SETSEL, 0, 5);
  Key('X', "c");
  EXPECT_EQ(Text(h), "hello");

  // Another holder keeps the clipboard open: nothing is cut, copied or pasted.
  ASSERT_TRUE(board_.Open(0x4242));
  SendMessageA(h, EM_SETSEL, 0, 2);
  Key('X', "c");
  Key(VK_END);
  Key('V', "c");
  EXPECT_EQ(Text(h), "hello");
  // The clipboard must be free again before the steps below, which put text on it and paste.
  board_.Close();

  // A single line takes the first line of pasted text; a memo takes it all with CR LF breaks.
  PutOnClipboard(u"one\ntwo");
  // Selects the old text, so the paste replaces it and the result is the pasted line alone.
  Key('A', "c");
  Key('V', "c");
  EXPECT_EQ(Text(h), "one");
  const HWND memo = Focused(ES_MULTILINE, "", {10, 40, 200, 100});
  Key('V', "c");
  EXPECT_EQ(Text(memo), "one\r\ntwo");
  SendMessageA(memo, EM_SETREADONLY, 1, 0);
  // A paste that got through would show here, since the caret stands after the first one and the
  // text would double.
  Key('V', "c");
  EXPECT_EQ(Text(memo), "one\r\ntwo");  // read-only: no paste
}

// ---- Notifications and the limit -----------------------------------------------------------

TEST_F(EditClassTest, ASingleLineTellsOfSetTextAMemoDoesNotAndEditsAlwaysTell) {
  const HWND single = Edit(ES_AUTOHSCROLL, "first");
  // No messages were pumped yet, so these notifications were sent during the creation itself and
  // not posted.
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));  // its first text at creation
  const HWND memo = Edit(ES_MULTILINE, "first", {10, 40, 130, 90});
  EXPECT_TRUE(Codes().empty());
  SetWindowTextA(single, "x");
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  SetWindowTextA(memo, "x");
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Text(memo), "x");

  SetFocus(memo);
  Pump();
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_SETFOCUS}));
  Type("ab");
  // Each typed character is an edit of its own, with its own EN_UPDATE and EN_CHANGE pair.
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  SetFocus(single);
  Pump();
  // The losing edit reports before the one that gains the focus.
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_KILLFOCUS, EN_SETFOCUS}));

  // The limit: what does not fit is dropped with EN_MAXTEXT; WM_SETTEXT is not limited.
  SendMessageA(single, EM_LIMITTEXT, 3, 0);
  Key(VK_END);
  Type("yz");
  EXPECT_EQ(Text(single), "xyz");
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  Type("w");
  EXPECT_EQ(Codes(), (std::vector<UINT>{EN_MAXTEXT}));
  SendMessageA(single, EM_SETSEL, 0, 1);
  // Replacing one of three characters leaves room for 3 - 2 = 1, so just the "1" of "123" goes in.
  SendMessageA(single, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>("123"));
  EXPECT_EQ(Text(single), "1yz");
  // Setting the text goes past the limit, yet the limit itself stays at 3.
  SetWindowTextA(single, "longer than three");
  EXPECT_EQ(Text(single), "longer than three");
  EXPECT_EQ(SendMessageA(single, EM_GETLIMITTEXT, 0, 0), 3);
  // A limit of 0 stands for the largest one and not for "no text allowed".
  SendMessageA(single, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageA(single, EM_GETLIMITTEXT, 0, 0), kEditLargestLimit);

  // Without ES_AUTOHSCROLL the text stays inside the box (120 pixels less 4 of margins: 19
  // characters of 6).
  const HWND fixed = Focused(0, "", {10, 100, 130, 120});
  Type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(Text(fixed), "abcdefghijklmnopqrs");
}

TEST_F(EditClassTest, DialogCodesDependOnTheKind) {
  const LRESULT single = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  EXPECT_EQ(SendMessageA(Edit(ES_AUTOHSCROLL), WM_GETDLGCODE, 0, 0), single);
  // On top of the single line's codes, a memo asks for all keys and for Tab, so a dialog leaves
  // Enter and Tab to it.
  EXPECT_EQ(SendMessageA(Edit(ES_MULTILINE), WM_GETDLGCODE, 0, 0), single | DLGC_WANTALLKEYS | DLGC_WANTTAB);
}

// ---- Selection and line messages -----------------------------------------------------------

TEST_F(EditClassTest, SelectionMessagesClampAndAnswerInBothWays) {
  const HWND h = Edit(ES_AUTOHSCROLL, "abcdef");
  // The cases share one edit and run in order: the last one expects 6, where the case before it
  // left the caret.
  struct {
    intptr_t Start, End;
    uint32_t SelStart, SelEnd;
  } cases[] = {
      {0, -1, 0, 6},  // everything
      {2, 4, 2, 4},   {4, 2, 2, 4},  // either order
      {3, 99, 3, 6},  // clamped to the text
      {-1, 0, 6, 6},  // -1: the selection goes, the caret stays (where the last one put it)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << ", " << c.End);
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(c.Start), static_cast<LPARAM>(c.End));
    EXPECT_EQ(Sel(h), std::make_pair(c.SelStart, c.SelEnd));
    // Without pointers the answer packs the start into the low word and the end into the high
    // word, which suffices for this short text.
    EXPECT_EQ(SendMessageA(h, EM_GETSEL, 0, 0), static_cast<LRESULT>(c.SelStart | (c.SelEnd << 16)));
  }
}

TEST_F(EditClassTest, LineMessagesAnswerAndBadIndexesChangeNothing) {
  // An ANSI class taking the class over, as the framework does: buffers hold bytes.
  WNDCLASSA info;
  // Copies the EDIT class, window procedure included, and registers it under a new name through
  // the ANSI call, which makes its windows ANSI ones.
  ASSERT_TRUE(GetClassInfoA(0, "EDIT", info));
  info.lpszClassName = "AnsiEdit";
  ASSERT_NE(RegisterClassA(info), 0);
  const HWND memo = CreateWindowExA(0, "AnsiEdit", "one\r\n\r\nthree\r\n", WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL,
                                    10, 10, 200, 100, parent_, 7, 0, nullptr);
  ASSERT_TRUE(memo);
  ASSERT_FALSE(IsWindowUnicode(memo));
  // The line breaks end the first three lines, and the last one leaves an empty fourth line. The
  // lines start at 0, 5, 7 and 14, and 14 is also the length of the text.
  EXPECT_EQ(SendMessageA(memo, EM_GETLINECOUNT, 0, 0), 4);
  // EM_LINELENGTH takes a character index and not a line number: 9 lies in "three", which starts
  // at 7, so the answer is 5. Index 14, the end of the text, is still valid and gives 0, while 15
  // gives -1.
  struct {
    UINT Msg;
    intptr_t Arg;
    LRESULT Answer;
  } cases[] = {
      {EM_LINEINDEX, 0, 0},     {EM_LINEINDEX, 2, 7},      {EM_LINEINDEX, 3, 14},
      {EM_LINEINDEX, 4, -1},    {EM_LINEINDEX, -7, -1},    {EM_LINELENGTH, 0, 3},
      {EM_LINELENGTH, 3, 3},    {EM_LINELENGTH, 5, 0},     {EM_LINELENGTH, 9, 5},
      {EM_LINELENGTH, 14, 0},   {EM_LINELENGTH, 15, -1},   {EM_LINELENGTH, -5, -1},
      {EM_LINEFROMCHAR, 8, 2},
      {EM_LINEFROMCHAR, 99, -1}, {EM_POSFROMCHAR, 99, -1}, {EM_GETLINE, 9, -1},
      {EM_GETLINE, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Msg << std::dec << " " << c.Arg);
    EXPECT_EQ(SendMessageA(memo, c.Msg, static_cast<WPARAM>(c.Arg), 0), c.Answer);
  }
  EXPECT_EQ(Text(memo), "one\r\n\r\nthree\r\n");

  // EM_GETLINE: the size in the buffer's first word; never a byte more, no terminator.
  char buffer[16];
  // Returns the copied characters, a bar and the two bytes behind them. The buffer is filled with
  // '#' first, so a terminator or an extra byte written there would show.
  const auto getLine = [&](int line, uint16_t size) {
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, &size, sizeof size);
    const LRESULT n = SendMessageA(memo, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer, static_cast<size_t>(std::max<LRESULT>(n, 0))) + "|" + std::string(buffer + n, 2);
  };
  EXPECT_EQ(getLine(2, 10), "three|##");
  EXPECT_EQ(getLine(2, 3), "thr|##");
  // Nothing is copied for an empty line, so the two bytes after the bar are the size 10 itself,
  // low byte first. The explicit length is needed because the expected string contains a zero
  // byte.
  EXPECT_EQ(getLine(1, 10), std::string("|\x0A\x00", 3));  // an empty line: the size word stays
  EXPECT_EQ(SendMessageA(memo, EM_GETLINE, 0, 0), 0);  // no buffer
  DestroyWindow(memo);
  UnregisterClassA("AnsiEdit", 0);

  // A Unicode window copies UTF-16 units.
  const HWND wide = Edit(ES_MULTILINE, "ab\r\ncd", {10, 110, 200, 150}, true);
  // The first unit is the room in the buffer, counted in UTF-16 units here and not in bytes.
  char16_t units[8] = {4};
  EXPECT_EQ(SendMessageW(wide, EM_GETLINE, 1, reinterpret_cast<LPARAM>(units)), 2);
  EXPECT_EQ(std::u16string(units, 2), u"cd");
}

// ---- Wrapping ---------------------------------------------------------------------------------

// The lines of a memo as (start, length) pairs, read through the messages.
std::vector<std::pair<LRESULT, LRESULT>> LinesOf(HWND memo) {
  std::vector<std::pair<LRESULT, LRESULT>> lines;
  const LRESULT count = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT start = SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    // The length is asked for by the line's first character, since EM_LINELENGTH does not take a
    // line number.
    lines.push_back({start, SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(start), 0)});
  }
  return lines;
}

TEST_F(EditClassTest, WrappedLinesLaidOutPiecewiseMatchALayoutFromScratch) {
  // 60 pixels less 4 of margins: 9 characters of 6 per line.
  const HWND memo = Edit(ES_MULTILINE | ES_AUTOVSCROLL, "", {10, 10, 70, 200}, true);
  SetWindowTextW(memo, u"aaa bbb ccc\r\ndddddddddddddddddddd");
  // The first line keeps its trailing blank, 8 characters in all, as "ccc" would not fit behind
  // it. The break takes offsets 11 and 12, so the run of 20 letters starts at 13 and is split into
  // 9, 9 and 2.
  EXPECT_EQ(LinesOf(memo), (std::vector<std::pair<LRESULT, LRESULT>>{{0, 8}, {8, 3}, {13, 9}, {22, 9}, {31, 2}}));
  // A fixed seed gives the same edits in each run, so the step number in a failure leads back to
  // the same state.
  std::mt19937 random(7);
  // The pieces cover what can move a break: single letters, blanks, whole words, new lines, a run
  // longer than a line, tabs, and pure deletion through the empty piece.
  const std::u16string pieces[] = {u"x", u" ", u"word ", u"\r\n", u"long-unbroken-run", u"\tz", u""};
  for (int step = 0; step < 200; ++step) {
    const auto size = static_cast<uint32_t>(SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0));
    const auto a = static_cast<WPARAM>(random() % (size + 1));
    // Selects up to 3 characters, cut to the end of the text. A range may start or end between CR
    // and LF, so split breaks are tried as well.
    const auto b = static_cast<LPARAM>(std::min<uint32_t>(static_cast<uint32_t>(a) + random() % 4, size));
    SendMessageW(memo, EM_SETSEL, a, b);
    const std::u16string& piece = pieces[random() % std::size(pieces)];
    SendMessageW(memo, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(piece.c_str()));
    // The old text plus the longest piece, 17 characters, fits with room for the terminator; the
    // resize then drops what was not filled.
    std::u16string text(size + 64, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(memo, text.data(), static_cast<int>(text.size()))));
    // The new memo has the same style and size but gets the text in one call, so its layout owes
    // nothing to earlier edits.
    const HWND fresh = Edit(ES_MULTILINE | ES_AUTOVSCROLL, "", {10, 10, 70, 200}, true);
    SetWindowTextW(fresh, text.c_str());
    // Stops at the first difference, since the steps after it would start from a layout already
    // known to differ.
    ASSERT_EQ(LinesOf(memo), LinesOf(fresh)) << "step " << step;
    DestroyWindow(fresh);
  }
}

TEST_F(EditClassTest, AMemoFollowsTheCaretDownAndItsScrollBarShowsWhere) {
  const HWND memo = Focused(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, "", {10, 10, 200, 58});
  for (int i = 0; i < 8; ++i) Type("line\r");
  const LRESULT first = SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_EQ(first, 8 - 4 + 1);  // 48 pixels show four lines; the caret is on line 8
  EXPECT_EQ(GetScrollPos(memo, SB_VERT), first);
  Key(VK_HOME, "c");
  EXPECT_EQ(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageA(memo, WM_VSCROLL, SB_PAGEDOWN, 0);
  // A page moves by one line less than the four shown, so the former last line stays in view at
  // the top.
  EXPECT_EQ(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
}

// ---- The context menu -----------------------------------------------------------------------

TEST_F(EditClassTest, RightClickOffersTheEditsMenuWithOnlyWhatCanBeDone) {
  const HWND h = Edit(ES_AUTOHSCROLL, "some text", {10, 10, 200, 30});
  TPoint p{20, 8};
  ClientToScreen(h, p);
  // No selection: Cut is grayed, so its accelerator only selects it; Escape closes the menu.
  Backend().Script([&] {
    // The script is set before the click because the menu runs its own message loop inside Pump;
    // the keys must come from within that loop, and Pump returns once the menu has closed.
    Backend().PressKey('T');
    Backend().PressKey(VK_ESCAPE);
  });
  Backend().Click(p, VK_RBUTTON);
  Pump();
  // An empty script shows that the menu really opened and took its keys.
  EXPECT_EQ(Backend().ScriptLeft(), 0u);
  // The edit was never focused by the test, so the right click itself must have done it.
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(Text(h), "some text");
  // Select All runs, then Cut takes the selection to the clipboard.
  Backend().Script([&] { Backend().PressKey('A'); });
  Backend().Click(p, VK_RBUTTON);
  Pump();
  EXPECT_EQ(Sel(h), std::make_pair(0u, 9u));
  // With the text now selected, Cut is enabled, and the same accelerator that did nothing before
  // runs it.
  Backend().Script([&] { Backend().PressKey('T'); });
  Backend().Click(p, VK_RBUTTON);
  Pump();
  EXPECT_EQ(Text(h), "");
  EXPECT_EQ(ClipboardText(), u"some text");
}

// ---- Painting ---------------------------------------------------------------------------------

TEST_F(EditClassTest, AnEditAMemoAndAPasswordWithSelectionAndFocusMatchTheGolden) {
  // The single line keeps its selection shown without the focus (ES_NOHIDESEL).
  const HWND edit = Edit(ES_AUTOHSCROLL | ES_NOHIDESEL, "Single line", {10, 10, 150, 30});
  const HWND memo = Edit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, "", {10, 40, 170, 120});
  const HWND secret = Edit(ES_AUTOHSCROLL | ES_PASSWORD, "secret", {10, 130, 150, 150});
  for (const HWND h : {edit, memo, secret}) {
    SetWindowLongA(h, GWL_EXSTYLE, static_cast<int32_t>(WS_EX_CLIENTEDGE));
    // A changed extended style takes effect on the frame only once SWP_FRAMECHANGED has the client
    // area worked out again; the other flags keep place, size and order.
    SetWindowPos(h, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  SetWindowTextA(memo, "A memo wraps its long lines at word breaks.\r\nTabs\tstop here.");
  SendMessageA(edit, EM_SETSEL, 0, 6);
  SendMessageA(memo, EM_SETSEL, 7, 20);
  SendMessageA(memo, EM_SETREADONLY, 0, 0);
  // With the focus on the memo, its own selection shows, while the single line has to show its
  // selection without the focus.
  SetFocus(memo);
  Pump();
  TWindowImage image;
  ASSERT_TRUE(CaptureWindow(parent_, true, image));
  qv::test::ExpectMatchesGolden(qv::test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                                "golden/edit/edit_memo_password");
}

}  // namespace
}  // namespace qv::win::test
