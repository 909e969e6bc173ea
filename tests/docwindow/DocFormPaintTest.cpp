// The document window on the screen: two pages of print layout with the rulers, both scroll
// bars and the navigation panel; the caret only while the window has the focus.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

using DocFormPaintTest = DocWindowTest;

TEST_F(DocFormPaintTest, TwoPagesWithBothBarsAndTheNavigationPanel) {
  TDoc& doc = NewDoc();
  std::vector<std::string> texts(24, "text line");
  Build(doc, texts);
  TDocForm& form = FormOf(doc);
  form.SetBounds(0, 0, 230, 420);
  form.Show();
  win::SetFocus(win::HWND());  // no caret in the picture
  ArrangePages(doc);
  form.Repaint();
  app_->ProcessMessages();
  EXPECT_TRUE(form.HorScrlBar95->Visible());
  EXPECT_TRUE(form.VerScrlBar95->Visible());
  EXPECT_TRUE(form.NavPanel->Visible());
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form.Handle(), false, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/docwindow/two-pages");
}

TEST_F(DocFormPaintTest, TheCaretShowsOnlyWithTheFocus) {
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = FormOf(doc);
  form.SetBounds(0, 0, 300, 300);
  form.Show();
  app_->ProcessMessages();
  win::SetFocus(form.Handle());
  app_->ProcessMessages();
  ASSERT_EQ(win::GetFocus(), form.Handle());
  ASSERT_TRUE(form.CanShowCaret());
  TPoint at;
  EXPECT_TRUE(form.HasState(dfsCaretShown));
  EXPECT_TRUE(win::GetCaretPos(at));
  // The focus leaving takes the caret away.
  win::SetFocus(win::HWND());
  app_->ProcessMessages();
  EXPECT_FALSE(form.HasState(dfsCaretShown));
  EXPECT_FALSE(win::GetCaretPos(at));
  // While toolbars are customised the caret is never shown.
  SetToolbarCustomizing(true);
  win::SetFocus(form.Handle());
  app_->ProcessMessages();
  EXPECT_FALSE(form.HasState(dfsCaretShown));
}

// A size change paints the view at once while the window shows; a window that shows nowhere
// (not shown yet, or under a hidden or minimised frame) is painted by WM_PAINT once it shows.
TEST_F(DocFormPaintTest, ASizeChangePaintsAtOnceOnlyAWindowThatShows) {
  struct TCountingShell : TDocFormShell {
    void ApplyDocColorScheme(TDoc&) override { ++Paints; }
    int32_t Paints = 0;
  } shell;
  IDocShell* previous = SetDocShell(&shell);
  struct TBack {
    IDocShell* Shell;
    ~TBack() { SetDocShell(Shell); }
  } back{previous};
  TDoc& doc = NewDoc();
  Build(doc, {"text"});
  TDocForm& form = FormOf(doc);
  form.SetBounds(0, 0, 300, 300);
  EXPECT_EQ(shell.Paints, 0);
  form.Show();
  app_->ProcessMessages();
  const int32_t shownPaints = shell.Paints;
  EXPECT_GT(shownPaints, 0);
  // Shown: the new size is painted within the size change, before any message.
  form.SetBounds(0, 0, 320, 310);
  EXPECT_GT(shell.Paints, shownPaints);
  // Hidden: nothing until it shows again, then its paint message paints it.
  form.Hide();
  app_->ProcessMessages();
  const int32_t hiddenPaints = shell.Paints;
  form.SetBounds(0, 0, 280, 290);
  app_->ProcessMessages();
  EXPECT_EQ(shell.Paints, hiddenPaints);
  form.Show();
  app_->ProcessMessages();
  EXPECT_GT(shell.Paints, hiddenPaints);
  // Minimised: the same.
  win::ShowWindow(form.Handle(), win::SW_MINIMIZE);
  app_->ProcessMessages();
  const int32_t minimisedPaints = shell.Paints;
  form.SetBounds(0, 0, 300, 300);
  app_->ProcessMessages();
  EXPECT_EQ(shell.Paints, minimisedPaints);
}

}  // namespace
}  // namespace qv::test
