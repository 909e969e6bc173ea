#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::test {
namespace {

using TLog = std::vector<std::string>;

std::string At(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }

// A windowed control that notes the drag kinds its window receives (all but the find-target
// request) and the keys that reach its key events.
class TDropBox : public TWinControl {
 public:
  TDropBox(std::string name, TLog& log) : TWinControl(nullptr), name_(std::move(name)), log_(log) {
    OnKeyDown = [this](TControl*, uint16_t& key, TShiftState) {
      log_.push_back(name_ + " key " + std::to_string(key));
    };
  }
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == CM_DRAG && message.WParam != dmFindTarget)
      Kinds.push_back(static_cast<int>(message.WParam));
    TWinControl::WndProc(message);
  }
  std::vector<int> Kinds;

 private:
  std::string name_;
  TLog& log_;
};

// A drag object of the caller's own, which notes its end and its destruction.
class TOwnDragObject : public TDragObject {
 public:
  explicit TOwnDragObject(bool& destroyed) : destroyed_(destroyed) {}
  ~TOwnDragObject() override { destroyed_ = true; }
  void Finished(TControl* target, int32_t x, int32_t y, bool accepted) override {
    Ends.push_back((target ? "target " : "nil ") + At(x, y) + (accepted ? " accepted" : ""));
  }
  std::vector<std::string> Ends;

 private:
  bool& destroyed_;
};

const char* StateName(TDragState s) {
  return s == dsDragEnter ? "enter" : s == dsDragLeave ? "leave" : "move";
}

// The form at (100, 100): the source at screen (110, 300), target A at (110, 110), target B at
// (300, 110) with a windowless child at (380, 190); each 150 by 150 but the source (100 by 50)
// and the child (50 by 50).
class DragTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form();
    source_ = Box("source", {10, 200}, {100, 50});
    a_ = Box("A", {10, 10});
    b_ = Box("B", {200, 10});
    child_ = new TGraphicControl(nullptr);
    child_->SetParent(b_);
    child_->SetBounds(80, 80, 50, 50);
    source_->OnEndDrag = [this](TControl*, TControl* target, int32_t x, int32_t y) {
      log_.push_back("end " + Name(target) + " " + At(x, y));
    };
    Drain();
  }
  void TearDown() override {
    CancelDrag();
    AppFixture::TearDown();
  }

  // A box at a client point of the form, 150 by 150 unless told.
  TDropBox* Box(const char* name, TPoint at, TSize size = {150, 150}) {
    auto* box = new TDropBox(name, log_);
    controls_.push_back(box);
    box->SetParent(form_);
    box->SetBounds(at.X, at.Y, size.cx, size.cy);
    box->UpdateShowing();
    return box;
  }
  std::string Name(TControl* c) const {
    return c == nullptr ? "nil" : c == a_ ? "A" : c == b_ ? "B" : c == child_ ? "child" : c == source_ ? "source" : "?";
  }
  // The target answers each state from the table (accept when the state is missing).
  void Answers(TControl* target, std::vector<TDragState> refused = {}) {
    target->OnDragOver = [this, refused](TControl* sender, TPersistent* source, int32_t x, int32_t y,
                                         TDragState state, bool& accept) {
      for (TDragState r : refused)
        if (r == state) accept = false;
      log_.push_back(Name(sender) + " " + StateName(state) + " " + At(x, y) +
                     (source == source_ ? "" : " other") + (accept ? "" : " refused"));
    };
    target->OnDragDrop = [this](TControl* sender, TPersistent* source, int32_t x, int32_t y) {
      log_.push_back(Name(sender) + " drop " + At(x, y) + (source == source_ ? "" : " other"));
    };
  }
  void Move(TPoint screen) {
    backend_->InjectMouseMove(screen);
    Drain();
  }
  void Button(bool down) {
    backend_->InjectMouseButton(VK_LBUTTON, down);
    Drain();
  }
  bool EscapeHeld() {
    if (!win::RegisterHotKey(app_->Handle(), 99, 0, VK_ESCAPE)) return true;
    win::UnregisterHotKey(app_->Handle(), 99);
    return false;
  }
  // Nothing of a drag is left: no state, no capture window, the cursor back, Escape free.
  void ExpectIdle() {
    const TDragRun& run = DragState();
    EXPECT_EQ(run.DragObject, nullptr);
    EXPECT_EQ(run.DragControl, nullptr);
    EXPECT_EQ(run.DragTarget, nullptr);
    EXPECT_FALSE(win::GetCapture());
    EXPECT_TRUE(captureWindow_);
    EXPECT_FALSE(win::IsWindow(captureWindow_));
    EXPECT_EQ(win::GetCursor(), cursor_);
    EXPECT_FALSE(EscapeHeld());
  }
  void NoteCapture() { captureWindow_ = DragState().DragCaptureWindow; }
  // Starts a drag of the source with the pointer at a screen point.
  void StartAt(TPoint screen, bool immediate) {
    Move(screen);
    cursor_ = win::GetCursor();
    source_->BeginDrag(immediate);
    NoteCapture();
  }

  TTestForm* form_ = nullptr;
  TDropBox* source_ = nullptr;
  TDropBox* a_ = nullptr;
  TDropBox* b_ = nullptr;
  TGraphicControl* child_ = nullptr;
  TLog log_;
  win::HCURSOR cursor_ = 0;
  win::HWND captureWindow_;
};

// ---- Starting and the threshold ----

TEST_F(DragTest, APressThatStartsADragEndsAsAReleaseAndTheDragHoldsTheCapture) {
  TLog mouse;
  source_->OnMouseDown = [this](TControl*, TMouseButton, TShiftState, int32_t, int32_t) {
    source_->BeginDrag(false);
  };
  source_->OnMouseUp = [&mouse](TControl*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    mouse.push_back("up " + At(x, y));
  };
  Move({150, 320});
  cursor_ = win::GetCursor();
  Button(true);
  NoteCapture();
  // The press ended at once as a release where the pointer was.
  EXPECT_EQ(mouse, TLog{"up 40,20"});
  EXPECT_FALSE(source_->ControlState() & csLButtonDown);
  EXPECT_TRUE(source_->Dragging());
  ASSERT_TRUE(captureWindow_);
  EXPECT_EQ(win::GetCapture(), captureWindow_);
  EXPECT_TRUE(EscapeHeld());
  EXPECT_FALSE(DragState().DragMoved);
  // The real release goes to the drag, not to the source.
  Button(false);
  EXPECT_EQ(mouse, TLog{"up 40,20"});
  EXPECT_EQ(log_, TLog{"end nil 0,0"});
  ExpectIdle();
}

TEST_F(DragTest, TheDragMovesOnlyOnceThePointerIsFivePixelsAway) {
  struct TCase {
    TPoint Offset;
    TLog Expected;
  } cases[] = {
      // Within 4 pixels both ways: no target is asked and nothing is dropped.
      {{4, 4}, {"end nil 0,0"}},
      {{-4, -4}, {"end nil 0,0"}},
      // 5 pixels one way starts: the target under the pointer hears enter and move.
      {{5, 0},
       {"A enter 45,40", "A move 45,40", "A leave 45,40", "A drop 45,40", "end A 45,40"}},
      {{0, -5},
       {"A enter 40,35", "A move 40,35", "A leave 40,35", "A drop 40,35", "end A 40,35"}},
  };
  Answers(a_);
  for (const TCase& c : cases) {
    log_.clear();
    a_->Kinds.clear();
    StartAt({150, 150}, false);
    Move({150 + c.Offset.X, 150 + c.Offset.Y});
    EXPECT_EQ(DragState().DragMoved, c.Expected.size() > 1);
    Button(false);
    EXPECT_EQ(log_, c.Expected) << c.Offset.X << "," << c.Offset.Y;
    if (c.Expected.size() == 1) {
      EXPECT_TRUE(a_->Kinds.empty());
    }
    ExpectIdle();
  }
}

TEST_F(DragTest, AnAutomaticControlDragsFromThePressAndASecondDragIsIgnored) {
  Answers(a_);
  TLog mouse;
  source_->OnMouseDown = [&mouse](TControl*, TMouseButton, TShiftState, int32_t, int32_t) {
    mouse.push_back("down");
  };
  int starts = 0;
  source_->OnStartDrag = [&starts](TControl*, TDragObject*&) { ++starts; };
  source_->SetDragMode(dmAutomatic);
  Move({150, 320});
  cursor_ = win::GetCursor();
  Button(true);
  NoteCapture();
  // No press handling: the drag moves at once, over the source itself (which refuses).
  EXPECT_TRUE(mouse.empty());
  EXPECT_TRUE(source_->Dragging());
  EXPECT_TRUE(DragState().DragMoved);
  EXPECT_EQ(DragState().DragTarget, source_);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(7));
  EXPECT_EQ(source_->Kinds, (std::vector<int>{0, 2}));

  // Another BeginDrag, of this control or another, changes nothing.
  source_->BeginDrag(true);
  a_->BeginDrag(true);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(source_->Dragging());
  EXPECT_FALSE(a_->Dragging());

  Move({160, 150});
  Button(false);
  EXPECT_EQ(log_, (TLog{"A enter 50,40", "A move 50,40", "A leave 50,40", "A drop 50,40",
                        "end A 50,40"}));
  EXPECT_EQ(source_->Kinds, (std::vector<int>{0, 2, 1}));
  ExpectIdle();
}

// ---- Targets, cursors and the final answer ----

TEST_F(DragTest, TheCursorShowsTheAnswerAndTheTargetsHearEnterMoveAndLeave) {
  Answers(a_);
  // B has no OnDragOver: it refuses everything.
  source_->SetDragCursor(12);
  StartAt({150, 150}, true);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(12));  // the control's drag cursor
  Move({320, 150});
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(7));
  EXPECT_EQ(DragState().DragTarget, b_);
  Move({10, 10});  // outside every window of the program: no target
  EXPECT_EQ(DragState().DragTarget, nullptr);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(7));
  Move({155, 150});
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(12));
  EXPECT_EQ(log_, (TLog{"A enter 40,40", "A move 40,40", "A leave 40,40", "A enter 45,40",
                        "A move 45,40"}));
  EXPECT_EQ(b_->Kinds, (std::vector<int>{0, 2, 1}));
  Button(false);
  ExpectIdle();
}

TEST_F(DragTest, TheReleaseDropsOnlyWhenTheLastAnswerAccepts) {
  struct TCase {
    const char* Name;
    TControl* Target;
    TPoint Release;
    std::vector<TDragState> Refused;
    TLog Expected;
    std::vector<int> WindowKinds;  // what the target's window heard
  } cases[] = {
      {"drop", a_, {160, 150}, {},
       {"A enter 50,40", "A move 50,40", "A leave 50,40", "A drop 50,40", "end A 50,40"},
       {0, 2, 1, 3}},
      // Accepts while moving, refuses the final leave: a cancel, and the source hears nil.
      {"refused at the end", a_, {160, 150}, {dsDragLeave},
       {"A enter 50,40", "A move 50,40", "A leave 50,40 refused", "end nil 0,0"},
       {0, 2, 1, 4}},
      // A windowless child is the target in its own client coordinates, through its
      // parent's window.
      {"windowless child", child_, {390, 200}, {},
       {"child enter 10,10", "child move 10,10", "child leave 10,10", "child drop 10,10",
        "end child 10,10"},
       {0, 2, 1, 3}},
  };
  for (const TCase& c : cases) {
    log_.clear();
    a_->Kinds.clear();
    b_->Kinds.clear();
    TControl* target = c.Target;
    Answers(target, c.Refused);
    StartAt({c.Release.X - 10, c.Release.Y}, false);
    Move(c.Release);
    Button(false);
    EXPECT_EQ(log_, c.Expected) << c.Name;
    TDropBox* window = target == child_ ? b_ : a_;
    EXPECT_EQ(window->Kinds, c.WindowKinds) << c.Name;
    ExpectIdle();
    target->OnDragOver = nullptr;
    target->OnDragDrop = nullptr;
  }
}

TEST_F(DragTest, AnOwnDragObjectStaysTheCallersAndIsToldTheEnd) {
  Answers(a_);
  bool destroyed = false;
  TOwnDragObject own(destroyed);
  source_->OnStartDrag = [&own](TControl*, TDragObject*& object) { object = &own; };
  StartAt({150, 150}, true);
  EXPECT_EQ(DragState().DragObject, &own);
  EXPECT_FALSE(DragState().DragFreeObject);
  EXPECT_EQ(win::GetCursor(), app_->GetCursor(8));  // the drag object's cursor when accepted
  Move({160, 150});
  Button(false);
  // The targets saw the object itself as the source; the source's OnEndDrag is the object's
  // business, not the framework's.
  EXPECT_EQ(log_, (TLog{"A enter 40,40 other", "A move 40,40 other", "A move 50,40 other",
                        "A leave 50,40 other", "A drop 50,40 other"}));
  EXPECT_EQ(own.Ends, (std::vector<std::string>{"target 50,40 accepted"}));
  EXPECT_FALSE(destroyed);
  ExpectIdle();
}

// ---- Ending without a drop ----

TEST_F(DragTest, EscapeAndModalFormsEndTheDragWithoutADrop) {
  Answers(a_);
  // Escape pressed: the hot key ends the drag, not a cancel-mode message to the capture.
  StartAt({150, 150}, true);
  backend_->PressKey(VK_ESCAPE);
  Drain();
  EXPECT_EQ(log_, (TLog{"A enter 40,40", "A move 40,40", "A leave 40,40", "end nil 0,0"}));
  EXPECT_EQ(a_->Kinds, (std::vector<int>{0, 2, 1, 4}));
  ExpectIdle();

  // A modal form cancels the drag before its loop begins.
  log_.clear();
  auto* dialog = new TTestForm(nullptr);
  controls_.push_back(dialog);
  dialog->SetBounds(600, 600, 200, 100);
  StartAt({150, 150}, true);
  bool draggingInLoop = true;
  backend_->Script([&] {
    draggingInLoop = source_->Dragging();
    win::PostMessageA(dialog->GetHandle(), win::WM_CLOSE, 0, 0);
  });
  dialog->ShowModal();
  EXPECT_FALSE(draggingInLoop);
  EXPECT_EQ(log_, (TLog{"A enter 40,40", "A move 40,40", "A leave 40,40", "end nil 0,0"}));
  ExpectIdle();
}

TEST_F(DragTest, KeysDoNotReachTheDraggedControl) {
  source_->SetFocus();
  Drain();
  StartAt({150, 150}, true);
  backend_->PressKey('K');
  Drain();
  EXPECT_TRUE(log_.empty());
  source_->EndDrag(false);
  backend_->PressKey('K');
  Drain();
  EXPECT_EQ(log_, (TLog{"end nil 0,0", "source key 75"}));
}

TEST_F(DragTest, DestroyingAControlDuringADragLeavesNothingBehind) {
  // The target goes: the drag forgets it and goes on to the next.
  Answers(a_);
  Answers(b_);
  StartAt({150, 150}, true);
  controls_.erase(std::find(controls_.begin(), controls_.end(), a_));
  delete a_;
  a_ = nullptr;
  EXPECT_EQ(DragState().DragTarget, nullptr);
  Move({320, 150});
  Button(false);
  EXPECT_EQ(log_, (TLog{"A enter 40,40", "A move 40,40", "B enter 20,40", "B move 20,40",
                        "B leave 20,40", "B drop 20,40", "end B 20,40"}));
  ExpectIdle();

  // The dragged control goes in the target's drop: the drag object is not called back.
  log_.clear();
  b_->OnDragDrop = [this](TControl*, TPersistent*, int32_t, int32_t) {
    log_.push_back("B drop");
    controls_.erase(std::find(controls_.begin(), controls_.end(), source_));
    delete source_;
    source_ = nullptr;
  };
  StartAt({320, 150}, true);
  Button(false);
  EXPECT_EQ(log_, (TLog{"B enter 20,40", "B move 20,40", "B leave 20,40", "B drop"}));
  ExpectIdle();

  // The dragged control goes during the drag: it ends without a drop and without calling
  // back into it; the target hears the cancel.
  log_.clear();
  auto* dragged = Box("dragged", {10, 200}, {100, 50});
  dragged->OnEndDrag = [this](TControl*, TControl*, int32_t, int32_t) { log_.push_back("end"); };
  Move({320, 150});
  cursor_ = win::GetCursor();
  dragged->BeginDrag(true);
  NoteCapture();
  b_->Kinds.clear();
  controls_.erase(std::find(controls_.begin(), controls_.end(), dragged));
  delete dragged;
  EXPECT_EQ(log_, (TLog{"B enter 20,40 other", "B move 20,40 other"}));
  EXPECT_EQ(b_->Kinds, (std::vector<int>{4}));
  ExpectIdle();
}

}  // namespace
}  // namespace qv::test
