// TControl: dispatch, windowless text, geometry, alignment turns, scaling, colours, the CM_
// notifications, painting on the parent's window, z-order, reading and the published table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/FormReader.h"
#include "foundation/FormText.h"
#include "framework/AppTestSupport.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/WinControlTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::control_test {

// A windowless control that records every message reaching WndProc and DefaultHandler.
class TRecorder : public TControl {
 public:
  explicit TRecorder(TComponent* owner) : TControl(owner) {}
  // Recording comes before forwarding, so Seen also holds messages that a handler consumes later.
  // A number found in Seen but missing from Defaults was answered somewhere between the two.
  void WndProc(TMessageRecord& message) override {
    Seen.push_back(message.Msg);
    TControl::WndProc(message);
  }
  void DefaultHandler(TMessageRecord& message) override {
    Defaults.push_back(message.Msg);
    TControl::DefaultHandler(message);
  }
  // Adds up the comparisons as 0 or 1, so a message that never arrived gives 0.
  int Count(uint32_t msg) const {
    int n = 0;
    for (uint32_t m : Seen) n += m == msg;
    return n;
  }
  std::vector<uint32_t> Seen;
  std::vector<uint32_t> Defaults;
};

// Two levels of handlers: the base answers 1 and 2; the derived class takes 1 (and asks for
// the inherited one when told to) and 3, which nothing above it handles.
constexpr uint32_t kMsgA = 0xC001, kMsgB = 0xC002, kMsgC = 0xC003, kMsgNone = 0xC004;

class TBaseHandlers : public TRecorder {
  QV_MESSAGES(TBaseHandlers)

 public:
  using TRecorder::TRecorder;
  std::vector<std::string> Trace;
  // Adds to Result instead of assigning it, so the answer shows which levels ran: 10 for the base
  // alone, 11 when the derived handler added its 1 first.
  void A(TMessageRecord& m) {
    Trace.push_back("base A");
    m.Result += 10;
  }
  void B(TMessageRecord&) { Trace.push_back("base B"); }
};

// The entries and the table are function statics, built on the first call and kept for the rest of
// the run, so the returned reference stays valid. The parent table named is TControl's because
// TRecorder declares no handlers of its own. The higher number, 0xC002, is listed first, so
// finding both handlers also shows that entries need not be written in ascending order.
const TMessageTable& TBaseHandlers::ClassMessages() {
  static const TMessageEntry entries[] = {QV_MESSAGE(kMsgB, TBaseHandlers, B),
                                          QV_MESSAGE(kMsgA, TBaseHandlers, A)};
  static const TMessageTable table = MessageTableOf<TControl>(entries);
  return table;
}

class TDerivedHandlers : public TBaseHandlers {
  QV_MESSAGES(TDerivedHandlers)

 public:
  using TBaseHandlers::TBaseHandlers;
  // WParam is the switch: non-zero passes the message on to the inherited handler after this one
  // has added its share. ClassMessages() resolves to this class's own table here, which tells
  // Inherited the level to continue above. Handing it the base table would skip the base handler.
  void A(TMessageRecord& m) {
    Trace.push_back("derived A");
    m.Result += 1;
    if (m.WParam) Inherited(ClassMessages(), m);
  }
  // Asks for an inherited handler although no class above declares kMsgC, so the call has to end
  // in DefaultHandler instead of failing.
  void C(TMessageRecord& m) {
    Trace.push_back("derived C");
    Inherited(ClassMessages(), m);
  }
};

// Names TBaseHandlers as the parent table. That link is what lets kMsgB, which has no entry here,
// still reach the base handler.
const TMessageTable& TDerivedHandlers::ClassMessages() {
  static const TMessageEntry entries[] = {QV_MESSAGE(kMsgA, TDerivedHandlers, A),
                                          QV_MESSAGE(kMsgC, TDerivedHandlers, C)};
  static const TMessageTable table = MessageTableOf<TBaseHandlers>(entries);
  return table;
}

TEST(ControlDispatch, NearestHandlerWinsAndInheritedCallsGoUpToTheDefault) {
  TDerivedHandlers c(nullptr);
  EXPECT_EQ(c.Perform(kMsgA), 1);      // derived only
  EXPECT_EQ(c.Perform(kMsgA, 1), 11);  // derived, then base through Inherited
  c.Perform(kMsgB);                    // only the base has it
  c.Perform(kMsgC);                    // derived, then nothing above: the default handler
  c.Perform(kMsgNone);
  EXPECT_EQ(c.Trace,
            (std::vector<std::string>{"derived A", "derived A", "base A", "base B", "derived C"}));
  // kMsgA and kMsgB are missing because the last handler to run for them does not call Inherited,
  // so they stop there.
  EXPECT_EQ(c.Defaults, (std::vector<uint32_t>{kMsgC, kMsgNone}));
  // The base class alone still answers with its own handler.
  TBaseHandlers b(nullptr);
  EXPECT_EQ(b.Perform(kMsgA), 10);
}

TEST(ControlDispatch, ReplacedWindowProcSeesMessagesFirstAndPerformOnNilGivesZero) {
  TRecorder c(nullptr);
  std::vector<uint32_t> first;
  // The original procedure must be copied out before the replacement is assigned. If the lambda
  // called c.WindowProc itself, it would call itself without end.
  auto own = c.WindowProc;
  c.WindowProc = [&](TMessageRecord& m) {
    first.push_back(m.Msg);
    if (m.Msg == kMsgA) {
      m.Result = 42;  // swallowed
      return;
    }
    own(m);
  };
  EXPECT_EQ(c.Perform(kMsgA), 42);
  c.Perform(kMsgB);
  EXPECT_EQ(first, (std::vector<uint32_t>{kMsgA, kMsgB}));
  // The swallowed kMsgA never got as far as WndProc. Only the message passed on through own was
  // recorded there.
  EXPECT_EQ(c.Seen, (std::vector<uint32_t>{kMsgB}));
  // The static form accepts a null control and answers 0, so a caller need not test the pointer
  // first.
  EXPECT_EQ(TControl::Perform(nullptr, win::WM_GETTEXTLENGTH), 0);
  EXPECT_EQ(c.Perform(CM_HITTEST), 1);
}

TEST(ControlDefaults, ConstructionValues) {
  TControl c(nullptr);
  // 0x16 is the exact set of style bits, 0x02 + 0x04 + 0x10, so a default bit added or dropped
  // fails here.
  EXPECT_EQ(c.ControlStyle(), 0x16);
  EXPECT_EQ(c.Color(), 0x80000005u);
  EXPECT_EQ(c.DragCursor(), 8);
  EXPECT_EQ(c.Cursor(), 0);
  EXPECT_TRUE(c.Visible() && c.Enabled() && c.ParentColor());
  EXPECT_EQ(c.Align(), alNone);
  EXPECT_EQ(c.Parent(), nullptr);
}

// ---- Text ----

TEST(ControlText, WindowlessTextMessages) {
  TRecorder c(nullptr);
  // Filling the buffer with 'x' makes an untouched byte distinguishable from a written one,
  // including a written terminator.
  char empty[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(c.GetTextBuf(empty, 4), 0);  // empty text: nothing copied
  EXPECT_EQ(empty[0], 'x');
  c.SetTextBuf("Hello");
  EXPECT_EQ(c.Count(CM_TEXTCHANGED), 1);
  EXPECT_EQ(c.GetTextLen(), 5);

  // Size goes in as wParam, and Copied is the value WM_GETTEXT returns, which counts the
  // terminator when there was room for it.
  struct TCase {
    int32_t Size;
    LRESULT Copied;
    const char* Expect;  // the buffer's 8 bytes afterwards
  };
  // The count is the smaller of Size and the text length plus one. For "Hello" that is min(4, 6) =
  // 4, min(6, 6) = 6 and min(8, 6) = 6. A caller must therefore pass at least length + 1 to get a
  // terminated string. Empty text breaks the pattern: it gave 0 above, not 1.
  const TCase cases[] = {
      {4, 4, "Hellxxxx"},   // no terminator
      {5, 5, "Helloxxx"},   // exactly the text: still none
      {6, 6, "Hello\0xx"},  // the whole text with its terminator
      {8, 6, "Hello\0xx"},  // a larger buffer takes no more
      {0, 0, "xxxxxxxx"},
  };
  for (const TCase& k : cases) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(
        c.Perform(win::WM_GETTEXT, static_cast<WPARAM>(k.Size), reinterpret_cast<LPARAM>(buffer)),
        k.Copied)
        << k.Size;
    // Compares the full 8 bytes with memcmp, because a string comparison would stop at the
    // terminator and miss a write past it.
    EXPECT_EQ(std::memcmp(buffer, k.Expect, 8), 0) << k.Size;
  }

  EXPECT_EQ(c.GetCaption(), "Hello");
  c.SetCaption("Hello");  // equal: nothing sent
  // The single WM_SETTEXT counted here is the one SetTextBuf sent earlier, so the equal caption
  // added none.
  EXPECT_EQ(c.Count(win::WM_SETTEXT), 1);
  c.SetCaption("hello");  // the comparison is case-sensitive
  EXPECT_EQ(c.Count(win::WM_SETTEXT), 2);
  EXPECT_EQ(c.Count(CM_TEXTCHANGED), 2);
  EXPECT_EQ(c.TextField(), "hello");
  c.SetCaption("");
  EXPECT_EQ(c.GetCaption(), "");
  EXPECT_EQ(c.Perform(win::WM_SETTEXT, 0, 0), 0);  // a null text empties it
  EXPECT_EQ(c.GetTextLen(), 0);
}

// ---- Geometry ----

TEST(ControlGeometry, SettersMarkTheirScalingFlagEvenWhenUnchanged) {
  // Pointers to the getter and setter let one body test the four properties. Flag is the one
  // scaling bit the setter has to leave behind.
  struct TCase {
    void (TControl::*Set)(int32_t);
    int32_t (TControl::*Get)() const;
    uint8_t Flag;
  };
  const TCase cases[] = {{&TControl::SetLeft, &TControl::Left, sfLeft},
                         {&TControl::SetTop, &TControl::Top, sfTop},
                         {&TControl::SetWidth, &TControl::Width, sfWidth},
                         {&TControl::SetHeight, &TControl::Height, sfHeight}};
  for (const TCase& k : cases) {
    TRecorder c(nullptr);
    // Four different values make a mixed-up property visible. The rectangle expected below follows
    // from them: right = 1 + 3 = 4 and bottom = 2 + 4 = 6. SetBounds itself marks no scaling flag,
    // otherwise the exact comparison with k.Flag would fail.
    c.SetBounds(1, 2, 3, 4);
    // Drops what SetBounds sent, so that anything recorded from here on comes from the setter
    // under test.
    c.Seen.clear();
    (c.*k.Set)((c.*k.Get)());  // its own value: no change, no notification
    EXPECT_TRUE(c.Seen.empty());
    EXPECT_EQ(c.ScalingFlags(), k.Flag);
    EXPECT_EQ(c.GetBoundsRect(), (TRect{1, 2, 4, 6}));
    (c.*k.Set)(9);
    // 9 differs from the four starting values, so this is a real change whichever property is
    // being tested, and it is notified once.
    EXPECT_EQ(c.Count(win::WM_WINDOWPOSCHANGED), 1);
    EXPECT_EQ(c.ScalingFlags(), k.Flag);
  }
}

TEST(ControlGeometry, BoundsRectClientSizeAndOrigin) {
  TControl c(nullptr);
  c.SetBoundsRect(TRect{10, 20, 40, 60});
  EXPECT_EQ(c.Width(), 30);
  EXPECT_EQ(c.Height(), 40);
  EXPECT_EQ(c.GetClientRect(), (TRect{0, 0, 30, 40}));
  // A plain TControl has no border, so the client size is the whole size: right becomes 10 + 50 =
  // 60 and bottom 20 + 45 = 65, while the top left corner stays put.
  c.SetClientSize(50, 45);
  EXPECT_EQ(c.GetBoundsRect(), (TRect{10, 20, 60, 65}));
  c.SetClientWidth(5);
  EXPECT_EQ(c.GetBoundsRect(), (TRect{10, 20, 15, 65}));
  // Moving keeps the 5x45 size, which gives right = 1 + 5 = 6 and bottom = 2 + 45 = 47.
  c.MoveTo(1, 2);
  EXPECT_EQ(c.GetBoundsRect(), (TRect{1, 2, 6, 47}));
  // Without a parent the conversion only adds the control's own position: (3, 4) + (1, 2) = (4,
  // 6). The call after it subtracts the same amounts.
  EXPECT_EQ(c.ClientToScreen(TPoint{3, 4}), (TPoint{4, 6}));
  EXPECT_EQ(c.ScreenToClient(TPoint{4, 6}), (TPoint{3, 4}));
}

TEST(ControlGeometry, AlignTurnBetweenHorizontalAndVerticalDocking) {
  // Width and Height are the size expected after the second SetAlign. Every case starts at 100x20,
  // so 20x100 means the two were exchanged and 100x20 means they were left alone.
  struct TCase {
    TAlign From, To;
    bool Loading, KeepBounds;
    int32_t Width, Height;
  };
  const TCase cases[] = {
      {alTop, alLeft, false, false, 20, 100},  // the bar turns
      {alRight, alBottom, false, false, 20, 100},
      {alTop, alBottom, false, false, 100, 20},  // same direction
      {alLeft, alRight, false, false, 100, 20},
      {alNone, alLeft, false, false, 100, 20},   // not from alNone
      {alTop, alClient, false, false, 100, 20},  // nor to alClient
      {alTop, alLeft, true, false, 100, 20},     // nor while loading
      {alTop, alLeft, false, true, 100, 20},     // nor with csKeepBoundsOnAlign
  };
  for (const TCase& k : cases) {
    TControl c(nullptr);
    // The starting alignment is set before the bounds, so the size is 100x20 at the moment of the
    // tested change, whatever this first call does. The loading and keep-bounds states are added
    // later still and can affect only the second SetAlign.
    c.SetAlign(k.From);
    c.SetBounds(0, 0, 100, 20);
    if (k.Loading) c.IncludeState(csLoading);
    if (k.KeepBounds) c.SetControlState(csKeepBoundsOnAlign);
    c.SetAlign(k.To);
    EXPECT_EQ(c.Align(), k.To);
    EXPECT_EQ(c.Width(), k.Width) << int(k.From) << "->" << int(k.To);
    EXPECT_EQ(c.Height(), k.Height) << int(k.From) << "->" << int(k.To);
  }
}

// Scaling rounds the edges to the nearest whole number and takes the size as their difference.
// With 3/2, left 10 becomes 15 and the far edge 41 becomes 61.5, rounded to 62, so the width is
// 47. Shrinking by 2/3 shows that the edge is what gets scaled: 41 gives 27, whereas 7 plus a
// separately scaled width of 21 would give 28.
TEST(ControlGeometry, ChangeScale) {
  struct TCase {
    const char* Name;
    uint16_t Style;
    bool Loading;
    uint8_t Flags;  // ScalingFlags before (meaningful while loading)
    int32_t M, D;
    TRect Expect;  // left, top, right, bottom
  };
  // While loading, only the flagged values are scaled; otherwise the flags do not limit anything.
  // In the width and height case left and top stay at 10. The width alone goes from 31 to 47, so
  // right is 57, but the height runs to the scaled bottom edge: 62 - 10 = 52.
  const TCase cases[] = {
      {"all", 0, false, 0, 3, 2, {15, 15, 62, 62}},  // 15,15 sized 47x47
      {"fixed height", csFixedHeight, false, 0, 3, 2, {15, 15, 62, 46}},
      {"fixed width", csFixedWidth, false, 0, 3, 2, {15, 15, 46, 62}},
      {"equal factors", 0, false, sfLeft, 2, 2, {10, 10, 41, 41}},
      {"loading, left only", 0, true, sfLeft, 3, 2, {15, 10, 46, 41}},
      // Width without left scales the width alone; height is always measured from the top.
      {"loading, width and height", 0, true, sfWidth | sfHeight, 3, 2, {10, 10, 57, 62}},
      {"loading, nothing read", 0, true, 0, 3, 2, {10, 10, 41, 41}},
      {"shrinking", 0, false, 0, 2, 3, {7, 7, 27, 27}},
  };
  for (const TCase& k : cases) {
    TControl c(nullptr);
    c.SetBounds(10, 10, 31, 31);
    c.SetControlStyle(c.ControlStyle() | k.Style);
    if (k.Loading) c.IncludeState(csLoading);
    // Set after SetBounds and just before scaling, so ChangeScale sees exactly the flags of the
    // case.
    c.SetScalingFlags(k.Flags);
    c.ChangeScale(k.M, k.D);
    EXPECT_EQ(c.GetBoundsRect(), k.Expect) << k.Name;
    // The flags are used up by the call, even with equal factors, where nothing moves. During
    // loading, a second call would then find no flags and leave the bounds as they are, as the
    // "nothing read" case shows.
    EXPECT_EQ(c.ScalingFlags(), 0) << k.Name;
  }
}

// ---- Appearance ----

TEST(ControlAppearance, SetColorDropsParentColorUntilItIsSetAgain) {
  TWinControl parent(nullptr);
  parent.SetColor(0x123456);
  // Created without an owner, so the test has to delete it, and does so while the parent still
  // exists.
  auto* c = new TRecorder(nullptr);
  c->SetParent(&parent);
  EXPECT_EQ(c->Color(), 0x123456u);  // a new parent's colour is taken
  EXPECT_TRUE(c->ParentColor());

  c->Seen.clear();
  c->SetColor(0x00FF00);
  EXPECT_FALSE(c->ParentColor());
  EXPECT_EQ(c->Count(CM_COLORCHANGED), 1);
  // Tries both forms of the message, the one carrying a colour and the one asking for the
  // parent's. With ParentColor off, neither may change the control's own colour.
  c->Perform(CM_PARENTCOLORCHANGED, 1, 0x0000FF);
  c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  EXPECT_EQ(c->Color(), 0x00FF00u);

  c->SetParentColor(true);  // asks the parent's colour again
  EXPECT_EQ(c->Color(), 0x123456u);
  EXPECT_TRUE(c->ParentColor());
  // The parent's colour is still 0x123456, so ending up with 0x0000FF proves that the value came
  // from the message. Unlike SetColor, this route leaves ParentColor on.
  c->Perform(CM_PARENTCOLORCHANGED, 1, 0x0000FF);  // wParam: the colour comes in lParam
  EXPECT_EQ(c->Color(), 0x0000FFu);
  EXPECT_TRUE(c->ParentColor());
  delete c;
  EXPECT_EQ(parent.GetControlCount(), 0);  // destruction leaves the parent
}

TEST(ControlAppearance, SettersNotifyOnlyOnChange) {
  struct TCase {
    const char* Name;
    void (*Set)(TControl&, int);
    uint32_t Msg;
  };
  // By convention 1 stands for the value the control already has and 0 for a different one.
  // 0x80000005 is the colour a new control starts with, so it counts as no change.
  const TCase cases[] = {
      {"Visible", [](TControl& c, int v) { c.SetVisible(v != 0); }, CM_VISIBLECHANGED},
      {"Enabled", [](TControl& c, int v) { c.SetEnabled(v != 0); }, CM_ENABLEDCHANGED},
      {"Cursor", [](TControl& c, int v) { c.SetCursor(v ? 1 : 0); }, CM_CURSORCHANGED},
      {"Color", [](TControl& c, int v) { c.SetColor(v ? 0x80000005 : 7); }, CM_COLORCHANGED},
  };
  for (const TCase& k : cases) {
    TRecorder c(nullptr);
    // A new control's cursor is 0, while the table treats 1 as current. Without this line the
    // first Cursor call would be a change and the zero count would fail.
    c.SetCursor(1);
    c.Seen.clear();
    k.Set(c, 1);  // the current value
    EXPECT_EQ(c.Count(k.Msg), 0) << k.Name;
    k.Set(c, 0);
    // The repeated call must add nothing, so the count stays at 1 after two identical settings.
    k.Set(c, 0);
    EXPECT_EQ(c.Count(k.Msg), 1) << k.Name;
  }
}

TEST(ControlAppearance, FontHeightChangeMarksFontScaling) {
  TRecorder c(nullptr);
  c.Font().ApplyHeight(-20);
  EXPECT_EQ(c.ScalingFlags(), sfFont);
  EXPECT_EQ(c.Count(CM_FONTCHANGED), 1);
  // Cleared by hand so that the colour change below can be shown not to set the flag again.
  c.SetScalingFlags(0);
  c.Font().ApplyColor(0x0000FF);  // the same height: notified, not marked
  EXPECT_EQ(c.ScalingFlags(), 0);
  EXPECT_EQ(c.Count(CM_FONTCHANGED), 2);
  TFont other;
  other.ApplyHeight(-30);
  // Assigning a whole font is compared by height as well: going from -20 to -30 sets the flag,
  // just as changing the height in place did.
  c.SetFont(other);
  EXPECT_EQ(c.Font().HeightValue(), -30);
  EXPECT_EQ(c.ScalingFlags(), sfFont);
}

TEST(ControlMessages, MouseEnterLeaveReachTheParentWithTheControl) {
  struct TParent : TWinControl {
    using TWinControl::TWinControl;
    std::vector<TMessageRecord> Seen;
    // Stores a copy of each matching record before passing it on, so the parameters can be checked
    // after the dispatch has ended.
    void WndProc(TMessageRecord& m) override {
      if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) Seen.push_back(m);
      TWinControl::WndProc(m);
    }
  } parent(nullptr);
  auto* c = new TControl(nullptr);
  c->SetParent(&parent);
  c->Perform(CM_MOUSEENTER);
  c->Perform(CM_MOUSELEAVE);
  ASSERT_EQ(parent.Seen.size(), 2u);
  EXPECT_EQ(parent.Seen[0].Msg, CM_MOUSEENTER);
  // The parent receives the same message number, with the address of the child in lParam to tell
  // it which control the mouse entered.
  EXPECT_EQ(parent.Seen[0].LParam, reinterpret_cast<LPARAM>(c));
  EXPECT_EQ(parent.Seen[1].Msg, CM_MOUSELEAVE);
  EXPECT_EQ(parent.Seen[1].LParam, reinterpret_cast<LPARAM>(c));
  TControl alone(nullptr);  // without a parent nothing happens
  alone.Perform(CM_MOUSEENTER);
  delete c;
}

TEST(ControlMessages, HintShowAsksTheEventAndClicksCallTheirs) {
  TControl c(nullptr);
  EXPECT_EQ(c.Perform(CM_HINTSHOW), 0);
  c.OnHintShow = [](TMessageRecord& m) { m.Result = 1; };
  EXPECT_EQ(c.Perform(CM_HINTSHOW), 1);
  int clicks = 0, doubles = 0;
  c.Click();  // unassigned: nothing
  // Adding the comparison means a call with the wrong sender leaves the counter at 0, so one check
  // covers both the call and its argument.
  c.OnClick = [&](TControl* sender) { clicks += sender == &c; };
  c.OnDblClick = [&](TControl* sender) { doubles += sender == &c; };
  c.Click();
  c.DblClick();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubles, 1);
}

// A form that takes the key messages it is told to and records what it was offered.
class TKeyForm : public TForm {
 public:
  explicit TKeyForm(TComponent* owner) : TForm(owner) {}
  void Close() override {}
  // Returning true claims the message and keeps it from the control. Recording happens first, so
  // Offered also lists the keys the form declines.
  bool WantsControlKey(TControl* control, TMessageRecord& message) override {
    Offered.push_back(message.Msg);
    EXPECT_NE(control, nullptr);
    return message.Msg == Wanted;
  }
  bool SetFocusedControl(TWinControl*) override { return true; }
  void DefocusControl(TWinControl*, bool) override {}
  void SendCancelMode(TControl* sender) override { CancelSenders.push_back(sender); }
  // 0 lies outside the offered key range, so a form that is not told otherwise takes nothing.
  uint32_t Wanted = 0;
  std::vector<uint32_t> Offered;
  std::vector<TControl*> CancelSenders;
};

TEST(ControlMessages, KeyMessagesAreOfferedToTheParentFormFirst) {
  TKeyForm form(nullptr);
  // The panel between the form and the control makes the lookup climb more than one parent to find
  // the form.
  auto* panel = new TWinControl(nullptr);
  panel->SetParent(&form);
  auto* c = new TRecorder(nullptr);
  c->SetParent(panel);
  form.Wanted = win::WM_KEYDOWN;
  // WM_KEYDOWN is 0x100 and so the lower end of the range. 0xFF and 0x109 lie just outside either
  // end and must go straight to the control.
  for (uint32_t msg : {win::WM_KEYDOWN, win::WM_CHAR, 0x108u, 0x109u, 0xFFu}) c->Perform(msg);
  // 0x100 to 0x108 are offered; the one the form takes never reaches the control's handlers.
  EXPECT_EQ(form.Offered, (std::vector<uint32_t>{win::WM_KEYDOWN, win::WM_CHAR, 0x108u}));
  EXPECT_EQ(c->Defaults, (std::vector<uint32_t>{win::WM_CHAR, 0x108u, 0x109u, 0xFFu}));

  // Passes the panel instead of the control itself, to show that the form receives the argument
  // and not the control that made the call.
  c->SendCancelMode(panel);
  EXPECT_EQ(form.CancelSenders, (std::vector<TControl*>{panel}));
  // The control stays inside the panel, so the search still climbs one level but now ends without
  // a form. The key then goes to the control's own default handling.
  panel->SetParent(nullptr);  // no form above: nothing offered, nothing sent
  c->Perform(win::WM_KEYDOWN);
  c->SendCancelMode(c);
  EXPECT_EQ(form.Offered.size(), 3u);
  EXPECT_EQ(form.CancelSenders.size(), 1u);
  EXPECT_EQ(c->Defaults.back(), win::WM_KEYDOWN);
  delete c;
  delete panel;
}

TEST(ControlMessages, ARemovedPopupMenuIsForgotten) {
  TControl c(nullptr);
  TComponent menu(nullptr), other(nullptr);
  // The menu classes derive from TComponent; only the address is compared here.
  auto* asMenu = reinterpret_cast<TPopupMenu*>(&menu);
  c.SetPopupMenu(asMenu);
  // Neither the removal of an unrelated component nor the insertion of the menu itself may clear
  // the reference. Both the component and the operation have to match.
  c.Notification(&other, TNotifyOperation::opRemove);
  c.Notification(&menu, TNotifyOperation::opInsert);
  EXPECT_EQ(c.PopupMenu(), asMenu);
  EXPECT_EQ(c.GetPopupMenu(), asMenu);
  c.Notification(&menu, TNotifyOperation::opRemove);
  EXPECT_EQ(c.PopupMenu(), nullptr);
}

using ControlAppTest = AppFixture;

TEST_F(ControlAppTest, ADestroyedControlIsForgottenByTheApplication) {
  auto* form = new TKeyForm(nullptr);
  auto* focused = new TWinControl(nullptr);
  app_->SetMainForm(form);
  app_->ActiveForm = form;
  app_->FocusedControl = focused;
  // The application holds a plain pointer, which would dangle if the destructor did not clear it.
  // The main form is a different object and must survive this.
  delete focused;
  EXPECT_EQ(app_->FocusedControl, nullptr);
  EXPECT_EQ(app_->MainForm(), form);
  // The form is registered as main and as active form, so its destruction has to clear two
  // separate pointers.
  delete form;
  EXPECT_EQ(app_->MainForm(), nullptr);
  EXPECT_EQ(app_->ActiveForm, nullptr);
}

// ---- Painting on the parent's window ----

// A parent that counts the background erases of its window.
class TErasingParent : public TProbeControl {
 public:
  using TProbeControl::TProbeControl;
  // Counts before forwarding, so the erase is still carried out as usual.
  void WndProc(TMessageRecord& m) override {
    if (m.Msg == win::WM_ERASEBKGND) ++Erases;
    TProbeControl::WndProc(m);
  }
  int Erases = 0;
};

using ControlPaintTest = WinControlFixture;

TEST_F(ControlPaintTest, InvalidationErasesUnlessAnOpaqueSiblingBelowCoversIt) {
  // Root() hands back a TProbeControl, which has no erase counter, so this parent is set up by
  // hand. The host window has to be given before HandleNeeded creates the handle.
  auto* parent = new TErasingParent(nullptr);
  roots_.push_back(parent);
  parent->SetBounds(0, 0, 200, 100);
  parent->SetParentWindow(host_);
  parent->HandleNeeded();
  auto* below = Child<TProbeGraphic>(parent, {10, 10, 100, 50});
  below->SetControlStyle(below->ControlStyle() | csOpaque);
  // Created after below, and a later child lies higher in the z-order. That makes below the
  // candidate for covering the background under it.
  auto* over = Child<TProbeGraphic>(parent, {20, 20, 40, 30});
  win::UpdateWindow(parent->Handle());

  // Whether a fresh invalidation of `over` asks for an erase; the update region is emptied.
  auto erases = [&] {
    // Empties the update region first, so the box read afterwards can only come from this one
    // invalidation.
    win::ValidateRect(parent->Handle(), nullptr);
    parent->Erases = 0;
    over->Invalidate();
    TRect box;
    // The final true has a pending erase sent during this call, so the parent's counter is up to
    // date when it is read below.
    const bool pending = win::GetUpdateRect(parent->Handle(), &box, true);
    EXPECT_TRUE(pending);
    EXPECT_EQ(box, over->GetBoundsRect());
    return parent->Erases > 0;
  };
  // The rectangles are position and size: over spans 20..60 by 20..50, inside below's 10..110 by
  // 10..60. Nothing of the background can show, so no erase is requested.
  EXPECT_FALSE(erases());            // wholly over the opaque one
  // Now spans 100..140 across, while the opaque one ends at 110, so background is visible in the
  // remaining strip.
  over->SetBounds(100, 20, 40, 30);  // partly off it
  EXPECT_TRUE(erases());
  // Moves back to the covered position, so that the hidden sibling is the only thing that differs
  // from the first case.
  over->SetBounds(20, 20, 40, 30);
  below->SetVisible(false);  // a hidden one covers nothing
  EXPECT_TRUE(erases());
  below->SetVisible(true);
  over->SetZOrder(false);  // now below the opaque one: nothing under it
  EXPECT_TRUE(erases());
  over->SetControlStyle(over->ControlStyle() | csOpaque);
  EXPECT_FALSE(erases());  // an opaque control never needs the erase
}

TEST_F(ControlPaintTest, NoParentWindowMeansNoInvalidationOrRepaint) {
  TWinControl parent(nullptr);  // never gets a window
  auto* c = new TProbeGraphic(nullptr);
  c->SetBounds(0, 0, 10, 10);
  c->SetParent(&parent);
  c->Invalidate();
  c->Repaint();
  // The opaque variant repaints directly instead of through the update region, so the missing
  // window has to be handled on that path as well.
  c->SetControlStyle(c->ControlStyle() | csOpaque);
  c->Repaint();
  EXPECT_EQ(c->Paints, 0);
  // Checked after the repaints to show that none of them created the window as a side effect.
  EXPECT_FALSE(parent.HandleAllocated());
  win::HWND window;
  EXPECT_FALSE(c->GetDeviceContext(window));
  delete c;
}

TEST_F(ControlPaintTest, OpaqueRepaintPaintsItselfAndThoseAboveAtOnce) {
  TProbeControl* root = Root();
  root->HandleNeeded();
  win::UpdateWindow(root->Handle());
  auto* under = Child<TProbeGraphic>(root, {0, 0, 50, 50});
  auto* c = Child<TProbeGraphic>(root, {10, 10, 20, 20});
  auto* above = Child<TProbeGraphic>(root, {20, 20, 20, 20});
  auto* apart = Child<TProbeGraphic>(root, {100, 0, 20, 20});  // above, elsewhere
  win::UpdateWindow(root->Handle());
  // Showing the children has already painted them, so the counters restart from 0 for the repaint
  // under test.
  for (TProbeGraphic* g : {under, c, above, apart}) g->Paints = 0;
  c->SetControlStyle(c->ControlStyle() | csOpaque);
  // The control covers 10..30 in both directions. The one above starts at 20 and overlaps it, so
  // it has to be painted again on top; the one at x = 100 does not touch it. The control beneath
  // is hidden by the opaque area and needs no painting.
  c->Repaint();
  EXPECT_EQ(under->Paints, 0);
  EXPECT_EQ(c->Paints, 1);
  EXPECT_EQ(above->Paints, 1);
  EXPECT_EQ(apart->Paints, 0);  // outside the clipped rectangle
  TRect box;
  EXPECT_FALSE(win::GetUpdateRect(root->Handle(), &box, false));  // nothing left to paint
  // A transparent one goes through the update region: the one under it paints too.
  c->SetControlStyle(c->ControlStyle() & ~csOpaque);
  c->Repaint();
  EXPECT_EQ(under->Paints, 1);
  EXPECT_EQ(c->Paints, 2);
}

TEST_F(ControlPaintTest, DeviceContextIsThePartOfTheParentUnderTheControl) {
  TProbeControl* root = Root();
  root->SetColor(0xFFFFFF);
  root->HandleNeeded();
  auto* c = Child<TProbeGraphic>(root, {20, 10, 30, 20});
  win::UpdateWindow(root->Handle());
  // Receives the window the context belongs to, which is the parent's. The caller needs it to
  // release the context.
  win::HWND window;
  const gdi::HDC dc = c->GetDeviceContext(window);
  ASSERT_TRUE(dc);
  EXPECT_EQ(window, root->Handle());
  const gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
  // Deliberately far larger than the control, so only the clipping of the context can limit what
  // is filled.
  const TRect all{-100, -100, 500, 500};
  gdi::FillRect(dc, &all, red);
  gdi::DeleteObject(red);
  // Released before the capture, once drawing is finished. The context came from GetDeviceContext
  // and is the caller's to give back.
  win::ReleaseDC(window, dc);
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(root->Handle(), true, image));
  // The brush colour has red in the low byte (0x0000FF), while the captured image has it in the
  // high byte (0xFF0000). Position (20, 10) with size 30x20 covers x 20..49 and y 10..29, so these
  // are its first and last pixels.
  EXPECT_EQ(image.At(20, 10), 0xFF0000u);
  EXPECT_EQ(image.At(49, 29), 0xFF0000u);
  // The last three points lie one pixel to the right, to the left and below, and must keep the
  // parent's white.
  EXPECT_EQ(image.At(50, 29), 0xFFFFFFu);
  EXPECT_EQ(image.At(19, 10), 0xFFFFFFu);
  EXPECT_EQ(image.At(20, 30), 0xFFFFFFu);
}

TEST_F(ControlPaintTest, ZOrderPositionIsClampedAndOnlyForListedControls) {
  TProbeControl* root = Root();
  auto* a = Child<TProbeGraphic>(root, {0, 0, 5, 5});
  auto* b = Child<TProbeGraphic>(root, {0, 0, 5, 5});
  auto* d = Child<TProbeGraphic>(root, {0, 0, 5, 5});
  // Reads the parent's list from bottom to top: index 0 is the rearmost control and the last one
  // is in front.
  auto order = [&] {
    std::vector<TControl*> v;
    for (int32_t i = 0; i < root->WindowlessCount(); ++i)
      v.push_back(root->WindowlessChildren()->GetAs<TControl>(i));
    return v;
  };
  // -5 is brought up to 0, and 99 below is brought down to the last index, 2.
  d->SetZOrderPosition(-5);
  EXPECT_EQ(order(), (std::vector<TControl*>{d, a, b}));
  d->SetZOrderPosition(99);
  EXPECT_EQ(order(), (std::vector<TControl*>{a, b, d}));
  a->BringToFront();
  EXPECT_EQ(order(), (std::vector<TControl*>{b, d, a}));
  a->SendToBack();
  EXPECT_EQ(order(), (std::vector<TControl*>{a, b, d}));
  TControl loose(nullptr);
  loose.SetZOrderPosition(0);  // no parent: nothing
  loose.BringToFront();
}

// ---- Reading and the published table ----

TEST(ControlReading, ChildTakesTheReaderParentItsColourAndTheScalingFlagsItRead) {
  // The reader creates objects from the class names in the text, so the classes have to be
  // registered before it runs.
  RegisterPersistentClass(TGraphicControl::StaticClass());
  RegisterPersistentClass(TWinControl::StaticClass());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(
      CompileFormText("object Root: TWinControl\n"
                      "  Color = 255\n"
                      "  object Box: TGraphicControl\n"
                      "    Left = 7\n"
                      "    Width = 30\n"
                      "    Align = alTop\n"
                      "    Hint = 'tip'\n"
                      "  end\n"
                      "end\n",
                      bytes, error))
      << error;
  TWinControl root(nullptr);
  // The existing root is filled in by the reader, and the child it creates becomes a component of
  // that root, so the test does not delete it.
  ReadFormDescription(bytes.data(), bytes.size(), &root);
  ASSERT_EQ(root.ComponentCount(), 1);
  auto* box = dynamic_cast<TGraphicControl*>(root.Component(0));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Parent(), &root);
  EXPECT_EQ(box->Color(), 255u);  // the parent's colour, asked after reading
  EXPECT_EQ(box->Left(), 7);
  EXPECT_EQ(box->Align(), alTop);
  EXPECT_EQ(box->Hint(), "tip");
  EXPECT_EQ(box->ControlState() & csReadingState, 0);
  // Only Left and Width appear in the text, so Top and Height must stay unmarked, otherwise they
  // would be scaled later. The mask leaves other flags out of the comparison.
  EXPECT_EQ(box->ScalingFlags() & (sfLeft | sfTop | sfWidth | sfHeight), sfLeft | sfWidth);
}

TEST(ControlPublished, PropertiesAndEventsByName) {
  const TClassInfo& cls = TControl::StaticClass();
  for (const char* name : {"Left", "Top", "Width", "Height", "Visible", "Enabled", "Color",
                           "ParentColor", "Hint", "Align", "Cursor", "DragCursor", "DragMode",
                           "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"})
    EXPECT_NE(PropInfoByName(cls, name), nullptr) << name;
  EXPECT_EQ(PropInfoByName(cls, "Text"), nullptr);

  TControl c(nullptr);
  const TPropInfo* align = PropInfoByName(cls, "Align");
  // The numeric value matters as well as the name: this pins alClient to 5, so reordering the
  // enumeration would fail here.
  EXPECT_EQ(EnumValueByName(*align, "alClient"), 5);
  SetOrdinalProperty(&c, *align, EnumValueByName(*align, "alRight"));
  EXPECT_EQ(c.Align(), alRight);
  const TPropInfo* drag = PropInfoByName(cls, "DragMode");
  EXPECT_EQ(EnumValueByName(*drag, "dmAutomatic"), 1);
  SetOrdinalProperty(&c, *PropInfoByName(cls, "Left"), 12);
  EXPECT_EQ(c.Left(), 12);
  // The flag shows that writing by name goes through SetLeft and not straight to the field. The
  // exact match also shows that the earlier Align write marked nothing.
  EXPECT_EQ(c.ScalingFlags(), sfLeft);

  EXPECT_TRUE(TGraphicControl::StaticClass().InheritsFrom(cls));
  EXPECT_TRUE(TCustomControl::StaticClass().InheritsFrom(TWinControl::StaticClass()));
  EXPECT_STREQ(TGraphicControl::StaticClass().Name, "TGraphicControl");
  EXPECT_STREQ(TCustomControl::StaticClass().Name, "TCustomControl");
}

}  // namespace qv::test::control_test
