// The document window's mouse through the headless window system: clicks, drags of the
// selection with their thresholds, double and triple clicks, the wheel, the right-button
// menu's sections and the scroll tip.
#include <gtest/gtest.h>

#include "DocKeysFixture.h"
#include "document/editing/Deletion.h"
#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "framework/Forms.h"

namespace qv::test {
namespace {

class TMouseHost : public TKeysHost {
 public:
  void ShowPopupSections(const std::vector<std::string>& sections, TPoint, const TRect*) override {
    Shown.push_back(sections);
  }
  void StartOleDrag(TDocForm&) override { ++OleDrags; }
  std::vector<std::vector<std::string>> Shown;
  int32_t OleDrags = 0;
};

class DocFormMouseTest : public DocKeysTest {
 protected:
  DocFormMouseTest() {
    RegisterPasteWorkers();
    RegisterDeletionWorkers();
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    SetDocFormHost(&mouseHost_);
    Options().Edit.DragDrop = true;
    Options().Edit.SelWholeWords = false;
    Options().Edit.SmartCutPaste = true;
    Options().Edit.CtrlClkToFollowHLink = true;
  }
  ~DocFormMouseTest() override {
    Options().Edit = savedEdit_;
    SetDocStyles(previousStyles_);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
  }

  // The client point at the middle of the caret standing at the position.
  TPoint PointAt(TDocForm& form, TDoc& doc, int32_t par, int32_t offset) {
    const TDocPos saved = doc.Caret;
    TDocPos pos{par, offset, 0, 0};
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, 0);
    ComputeCaretPoint(doc);
    const TPoint p = form.DocToViewPoint(doc.CaretPoint);
    TDocPos back = saved;
    LocatePosition(doc, back, false);
    SetCaretPosition(doc, back, 0);
    return {p.X + 1, p.Y + std::max(1, doc.CaretHeight / 2)};
  }
  TPoint Screen(TDocForm& form, TPoint client) {
    win::ClientToScreen(form.Handle(), client);
    return client;
  }
  void Move(TDocForm& form, TPoint client) {
    backend_->InjectMouseMove(Screen(form, client));
    app_->ProcessMessages();
  }
  void Button(bool down, uint8_t button = VK_LBUTTON) {
    backend_->InjectMouseButton(button, down);
    app_->ProcessMessages();
  }
  void Click(TDocForm& form, TPoint client) {
    Move(form, client);
    Button(true);
    Button(false);
  }
  static std::string Selected(TDoc& doc) {
    if (!doc.HasSelection()) return {};
    return doc.RangeText(doc.Selection->Range(0));
  }
  // "alpha beta gamma" / "delta epsilon" with "beta" selected.
  TDocForm& WithBetaSelected(TDoc& doc) {
    Build(doc, {"alpha beta gamma", "delta epsilon"});
    TDocForm& form = Shown(doc, 400, 300);
    SetSelection(doc, 0, 6, 0, 10, 0);
    return form;
  }

  TMouseHost mouseHost_;
  TEditOptions savedEdit_ = Options().Edit;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(DocFormMouseTest, APlainClickPlacesTheCaretAndAPressOffEveryPageChangesNothing) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Click(form, PointAt(form, doc, 1, 6));
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 6);
  EXPECT_FALSE(form.HasState(dfsMouseSelecting));
  // Outside the page (the grey around it) and off the window.
  SetSelection(doc, 0, 0, 0, 5, 0);
  for (const TPoint p : {TPoint{2, 2}, TPoint{395, 295}, TPoint{-30, 40}}) {
    Click(form, p);
    EXPECT_EQ(Selected(doc), "alpha") << p.X;
  }
}

TEST_F(DocFormMouseTest, DraggingAcrossTextSelectsFromThePressPoint) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Move(form, PointAt(form, doc, 0, 6));
  Button(true);
  Move(form, PointAt(form, doc, 0, 8));
  Move(form, PointAt(form, doc, 0, 10));
  Button(false);
  EXPECT_EQ(Selected(doc), "beta");
  EXPECT_FALSE(form.HasState(dfsMouseSelecting));
  EXPECT_EQ(win::GetCapture(), win::HWND());
}

TEST_F(DocFormMouseTest, APressInsideTheSelectionStartsADragOnlyFromTwoPixels) {
  const struct {
    int32_t Dx;
    bool Drags;
  } cases[] = {{1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dx);
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    const TPoint press = PointAt(form, doc, 0, 7);
    Move(form, press);
    Button(true);
    EXPECT_TRUE(form.HasState(dfsSelectionDrag));
    EXPECT_EQ(Selected(doc), "beta");
    Move(form, {press.X + c.Dx, press.Y});
    EXPECT_EQ(form.Gesture.PendingClick, !c.Drags);
    EXPECT_EQ(form.DragAnnounced, c.Drags);
    Button(false);
    if (!c.Drags) {
      // The selection goes; the caret stays at the press point.
      EXPECT_FALSE(doc.HasSelection());
      EXPECT_EQ(doc.Caret.Offset, 7);
    }
    EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, 16, 0, 0}}), "alpha beta gamma");
  }
}

TEST_F(DocFormMouseTest, ADropOnTheSelectionsEndCopiesOnlyWithCtrl) {
  const struct {
    bool Copy;
    const char* Text;
  } cases[] = {{false, "alpha beta gamma"}, {true, "alpha beta beta gamma"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Copy);
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    const TPoint press = PointAt(form, doc, 0, 7);
    if (c.Copy) backend_->InjectKey(VK_CONTROL, true);
    Move(form, press);
    Button(true);
    Move(form, PointAt(form, doc, 1, 3));  // a real drag elsewhere first
    Move(form, PointAt(form, doc, 0, 10));  // back onto the selection's end
    Button(false);
    if (c.Copy) backend_->InjectKey(VK_CONTROL, false);
    app_->ProcessMessages();
    EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}), c.Text);
    EXPECT_FALSE(form.HasState(dfsDropCaretShown));
  }
}

TEST_F(DocFormMouseTest, LeavingTheClientAreaPastTheDragMarginStartsTheOleDrag) {
  ASSERT_EQ(TDocForm::DragMargin(), 2);
  const struct {
    int32_t Beyond;
    int32_t Drags;
  } cases[] = {{2, 0}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Beyond);
    mouseHost_.OleDrags = 0;
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    // Away from the screen's edge, which the pointer cannot pass.
    form.SetBounds(100, 100, 400, 300);
    app_->ProcessMessages();
    const TPoint press = PointAt(form, doc, 0, 7);
    Move(form, press);
    Button(true);
    Move(form, {press.X + 5, press.Y});
    Move(form, {-c.Beyond, press.Y});
    EXPECT_EQ(mouseHost_.OleDrags, c.Drags);
    Button(false);
  }
}

TEST_F(DocFormMouseTest, AThirdClickCountsWithinTheDoubleClickTimeAndTwoMoves) {
  const struct {
    int32_t Wait;
    int32_t Moves;
    bool Paragraph;
  } cases[] = {{100, 0, true}, {100, 2, true}, {100, 3, false}, {600, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Wait << " ms, " << c.Moves << " moves");
    TDoc& doc = NewDoc();
    Build(doc, {"alpha beta gamma", "delta epsilon"});
    TDocForm& form = Shown(doc, 400, 300);
    const TPoint p = PointAt(form, doc, 0, 7);
    backend_->Advance(1000);
    Click(form, p);
    backend_->Advance(50);
    Click(form, p);
    EXPECT_EQ(Selected(doc), "beta");
    // The moves end back on the point, so that the click itself adds none.
    for (int32_t i = 0; i < c.Moves; ++i) Move(form, {p.X, i + 1 == c.Moves ? p.Y : p.Y + i + 1});
    backend_->Advance(static_cast<uint32_t>(c.Wait));
    Click(form, p);
    EXPECT_EQ(Selected(doc), c.Paragraph ? "alpha beta gamma" : "") << Selected(doc);
  }
}

TEST_F(DocFormMouseTest, TheWheelScrollsOncePerStartedNotchAndCtrlShiftDoesNothing) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  const struct {
    int32_t Delta;
    uint8_t Keys[2];
    int32_t Scrolls;
  } cases[] = {{-240, {0, 0}, 2}, {-60, {0, 0}, 1}, {-120, {VK_CONTROL, VK_SHIFT}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Delta);
    doc.ScrollTo({0, 400});
    form.WheelScrolls = 0;
    const std::vector<int32_t> executed = cmd_.Executed;
    for (uint8_t k : c.Keys)
      if (k) backend_->InjectKey(k, true);
    Move(form, {100, 100});
    backend_->InjectWheel(c.Delta);
    app_->ProcessMessages();
    for (uint8_t k : c.Keys)
      if (k) backend_->InjectKey(k, false);
    app_->ProcessMessages();
    EXPECT_EQ(form.WheelScrolls, c.Scrolls);
    EXPECT_EQ(doc.ScrollY > 400, c.Scrolls > 0);
    EXPECT_EQ(cmd_.Executed, executed);
  }
}

TEST_F(DocFormMouseTest, ARightClickOnTextShowsTheClipboardAndTextSections) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Move(form, PointAt(form, doc, 1, 2));
  Button(true, VK_RBUTTON);
  Button(false, VK_RBUTTON);
  ASSERT_EQ(mouseHost_.Shown.size(), 1u);
  EXPECT_EQ(mouseHost_.Shown[0], (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 2);
}

TEST_F(DocFormMouseTest, TheScrollTipShowsOnlyForSeveralPagesAndNeverNarrows) {
  TDoc& one = NewDoc();
  Build(one, {"short"});
  TDocForm& single = Shown(one, 300, 240);
  single.ScrollTrackTip(nullptr, 0);
  EXPECT_EQ(single.ScrollTipWindow(), nullptr);
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  form.ScrollTrackTip(nullptr, 1000);
  ASSERT_NE(form.ScrollTipWindow(), nullptr);
  const std::u16string first = form.ScrollTipText();
  EXPECT_EQ(first.substr(0, 5), u"Page ");
  EXPECT_NE(first, u"Page 1");
  const int32_t width = form.ScrollTipWidth();
  EXPECT_GT(width, 0);
  form.ScrollTrackTip(nullptr, 0);
  EXPECT_EQ(form.ScrollTipText(), u"Page 1");
  EXPECT_EQ(form.ScrollTipWidth(), width);
  form.FreeTrackTip(nullptr);
  EXPECT_EQ(form.ScrollTipWindow(), nullptr);
  EXPECT_FALSE(form.HasState(dfsScrollTipShown));
}

TEST_F(DocFormMouseTest, AScriptedSessionEditsAndUndoesThroughTheMouse) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  auto text = [&] {
    return doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}) + "|" +
           doc.RangeText({{1, 0, 0, 0}, {1, doc.ParLength(1) - 1, 0, 0}});
  };
  Click(form, PointAt(form, doc, 0, 3));
  EXPECT_EQ(doc.Caret.Offset, 3);
  // Double click on "beta", then drag it before "epsilon".
  backend_->Advance(1000);
  const TPoint beta = PointAt(form, doc, 0, 7);
  Click(form, beta);
  backend_->Advance(50);
  Click(form, beta);
  ASSERT_EQ(Selected(doc), "beta");
  backend_->Advance(1000);
  Move(form, beta);
  Button(true);
  Move(form, {beta.X + 4, beta.Y});
  Move(form, PointAt(form, doc, 1, 6));
  Button(false);
  EXPECT_EQ(text(), "alpha gamma|delta beta epsilon");
  doc.Undo(true);
  EXPECT_EQ(text(), "alpha beta gamma|delta epsilon");
}

}  // namespace
}  // namespace qv::test
