// The report box as a control on the headless backend: scrolling, hit testing, clicks and
// double clicks, hints, and one golden image drawn with the fake font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "panels/HyperBox.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class TTestHyperBox : public THyperBox {
 public:
  using THyperBox::THyperBox;
  using THyperBox::DblClick;
  using THyperBox::MouseDown;
  using THyperBox::MouseMove;
  using THyperBox::MouseUp;
};

class HyperBoxTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    dialogFontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    form_ = Form({100, 100, 400, 300});
    box_ = new TTestHyperBox(form_);
    box_->SetParent(form_);
    box_->SetBounds(10, 10, 200, 4 + 8 + 5 * 12);
    box_->VisibleLines = (box_->Height() - 8) / box_->LineHeight();
    box_->OnLinkClick = [this](const THyperBoxHLink& link, TPoint) { clicks_.push_back(link.Id); };
    box_->OnLinkCursor = [](int32_t id) { return id == 1 ? 1 : 20; };
    box_->OnLinkHint = [](THyperHintRequest& request, int32_t id, int32_t id2) {
      request.Text = "hint " + std::to_string(id) + ":" + std::to_string(id2);
    };
  }
  void TearDown() override {
    SetDialogFontHeight(dialogFontHeight_);
    AppFixture::TearDown();
  }
  void Set(const std::string& text) {
    box_->Text = text;
    box_->Reformat(top_);
  }
  // The client point of a byte's left edge plus one pixel, on the given visible row.
  TPoint PointOf(int32_t pos) const {
    const auto& lines = box_->Lines();
    for (size_t r = 0; r < lines.size(); ++r) {
      const THyperBoxLine& line = lines[r];
      if (pos < line.Start || pos >= line.Start + line.Length) continue;
      int32_t x = kHyperLeftMargin + (line.State.Indent1 ? kHyperIndent1 : 0) + (line.State.Indent2 ? kHyperIndent2 : 0);
      if (line.State.Centred) x += (box_->LayoutWidth() - line.Width) / 2;
      for (int32_t k = line.Start; k < pos; ++k) x += line.Widths[static_cast<size_t>(k - line.Start)];
      return {x + 1, kHyperTopMargin + (static_cast<int32_t>(r) - box_->TopLine()) * box_->LineHeight() + 1};
    }
    return {-1, -1};
  }
  void Click(TPoint p) {
    box_->MouseMove({}, p.X, p.Y);
    box_->MouseDown(mbLeft, {}, p.X, p.Y);
    box_->MouseUp(mbLeft, {}, p.X, p.Y);
  }

  win::test::TFakeTextScope text_;
  int32_t dialogFontHeight_ = 0;
  TTestHyperBox* box_ = nullptr;
  TForm* form_ = nullptr;
  int32_t top_ = 0;
  std::vector<int32_t> clicks_;
};

TEST_F(HyperBoxTest, LinksAreHitAndClickedByKind) {
  // "go" is a click link (id 7), "dbl" a double-click link (id 9), "open" an unclosed one.
  Set("\x01\x02" "7:3\x03\x04" "tip\x04" "go\x01 \x05\x02" "9\x03" "dbl\x05 \x01\x02" "8\x03" "open");
  ASSERT_EQ(box_->Links().size(), 2u);
  const TPoint go = PointOf(11), dbl = PointOf(19), open = PointOf(28);
  ASSERT_EQ(box_->LinkAt(go.X, go.Y), &box_->Links()[0]);
  EXPECT_EQ(box_->LinkAt(dbl.X, dbl.Y), &box_->Links()[1]);
  EXPECT_EQ(box_->LinkAt(open.X, open.Y), nullptr);  // an unclosed link is inert
  EXPECT_EQ(box_->LinkAt(go.X, box_->LineHeight() * 3 + 5), nullptr);  // below the last line

  Click(go);
  Click(dbl);  // a double-click link ignores single clicks
  Click(open);
  EXPECT_EQ(clicks_, std::vector<int32_t>{7});
  box_->MouseMove({}, dbl.X, dbl.Y);
  box_->DblClick();
  EXPECT_EQ(clicks_, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(box_->Cursor(), 1);  // no cursor callback over a double-click link

  // A press on one link released over another clicks neither.
  box_->MouseMove({}, go.X, go.Y);
  EXPECT_EQ(box_->Cursor(), 20);
  box_->MouseDown(mbLeft, {}, go.X, go.Y);
  box_->MouseMove({}, dbl.X, dbl.Y);
  box_->MouseUp(mbLeft, {}, dbl.X, dbl.Y);
  EXPECT_EQ(clicks_.size(), 2u);

  // Hints: the click link's ids; none over the double-click link.
  THintInfo info;
  info.CursorPos = go;
  TMessageRecord message{CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info), 0};
  box_->Dispatch(message);
  EXPECT_EQ(message.Result, 0);
  EXPECT_EQ(info.HintStr, u"hint 7:3");
  EXPECT_EQ(info.ReshowTimeout, 300);
  THintInfo none;
  none.CursorPos = dbl;
  TMessageRecord noHint{CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&none), 0};
  box_->Dispatch(noHint);
  EXPECT_NE(noHint.Result, 0);
}

TEST_F(HyperBoxTest, ScrollsAndKeepsTheOwnersTopLine) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\r";
  top_ = 50;  // out of range: clamped to count - visible
  Set(text);
  ASSERT_EQ(box_->VisibleLines, 5);
  EXPECT_EQ(top_, 12 - 5);
  EXPECT_TRUE(box_->ScrollBar()->Visible());
  EXPECT_EQ(box_->LayoutWidth(), 200 - 16 - box_->ScrollBar()->Width());
  box_->ScrollBar()->SetPosition(2);
  EXPECT_EQ(top_, 2);
  box_->ScrollBar()->SetPosition(11);  // the bar's range is larger than the top line's
  EXPECT_EQ(top_, 7);
  EXPECT_EQ(box_->ScrollBar()->Position(), 7);
  Set("short");
  EXPECT_EQ(top_, 0);
  EXPECT_FALSE(box_->ScrollBar()->Visible());
  EXPECT_EQ(box_->LayoutWidth(), 200 - 16);
}

TEST_F(HyperBoxTest, PaintsTheReport) {
  box_->BackColor = 0xF0F0F0;
  box_->SetBounds(10, 10, 220, 8 + 11 * 12);
  box_->VisibleLines = 11;
  Set("\r\x01\x02" "0\x03\x06\x01 \x05\x02" "0\x03\x0b" "Group\x0b\x05:\x13\r"
      "\x0c" "255\x0c" "red\x0c\x0c text \x0e" "grey\x0e\x13\r"
      "\x09 checked \x08 not \x12" "65280\x12\x07\r"
      "\x10\r"
      "\x15\r\x01\x02" "5\x03" "link\x01\x15\r"
      "\x0f" "14745599\x0f\r" "tinted line\x0f\x0f\r" "last");
  EXPECT_FALSE(box_->ScrollBar()->Visible());
  form_->Show();
  Drain();
  box_->Repaint();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(box_->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/panels/hyperbox");
}

}  // namespace
}  // namespace qv::test
