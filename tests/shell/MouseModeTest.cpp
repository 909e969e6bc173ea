// The mouse modes of the main window as the toolbar commands switch them.
#include <gtest/gtest.h>

#include "MainWindowTestSupport.h"
#include "document/editing/Formatting.h"
#include "generated/CommandIds.h"
#include "shell/EditFileCommands.h"

namespace qv::test {
namespace {

class MouseModeTest : public MainWindowFixture {};

TEST_F(MouseModeTest, ASecondClickSwitchesTheModeOffAndBrushColoursAreClearedInPlace) {
  TMainForm& form = Main();
  OpenDoc();
  SetMouseMode(cmd::EasyHand, M());
  EXPECT_EQ(form.MouseMode(), 1);
  SetMouseMode(cmd::EasyHand, M());
  EXPECT_EQ(form.MouseMode(), 0);
  // In Format Brush mode, Highlight and Font color take their value out of the brush.
  SetMouseMode(cmd::FormatBrush, M());
  ASSERT_EQ(form.MouseMode(), 2);
  FormatBrush().CharFormat[caHighlight] = 7;
  FormatBrush().CharFormat[caColor] = 0x0000FF;
  SetMouseMode(cmd::Highlight, M());
  EXPECT_EQ(form.MouseMode(), 2);
  EXPECT_EQ(FormatBrush().CharFormat[caHighlight], kMixed);
  EXPECT_EQ(FormatBrush().CharFormat[caColor], 0x0000FF);
  SetMouseMode(cmd::FontColor, M());
  EXPECT_EQ(FormatBrush().CharFormat[caColor], kMixed);
  SetMouseMode(cmd::FormatBrush, M());
  EXPECT_EQ(form.MouseMode(), 0);
}

}  // namespace
}  // namespace qv::test
