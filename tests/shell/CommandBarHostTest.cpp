// The main window's command-bar host: what the bars show comes from the active document, the
// mouse mode and the Format Brush; the styles-changed flag follows the document and its styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommandTestSupport.h"
#include "document/model/ColorManager.h"
#include "document/model/Styles.h"
#include "foundation/ConstTables.h"
#include "shell/CommandBar.h"

namespace qv::test {
namespace {

class CommandBarHostTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    InstallMainCommandBarHost();
  }
  ICommandBarHost& Host() { return CommandBarHost(); }
  // A document with the styles "Normal" and "Heading 1" (freed with the fixture).
  TDoc& StyledDoc() {
    TDoc& doc = OpenDoc();
    doc.Styles = new TStyleList(&doc);
    styled_.push_back(&doc);
    for (const char* name : {"Normal", "Heading 1"}) {
      auto style = std::make_unique<TStyle>(doc.Styles);
      style->Name = style->DisplayName = name;
      doc.Styles->Add(std::move(style));
    }
    return doc;
  }
  void TearDown() override {
    for (TDoc* doc : styled_) {
      delete doc->Styles;
      doc->Styles = nullptr;
    }
    UninstallMainCommandBarHost();
    CommandFixture::TearDown();
  }
  std::vector<TDoc*> styled_;
};

TEST_F(CommandBarHostTest, TheCombosReadTheActiveDocumentOrTheBrush) {
  EXPECT_FALSE(Host().HasActiveDocument());
  EXPECT_EQ(Host().CurrentFontSize(), -1);
  EXPECT_EQ(Host().CurrentStyleName(), "");
  TDoc& doc = StyledDoc();
  doc.Zoom = 150;
  doc.ViewMode = vmDraft;
  EXPECT_TRUE(Host().HasActiveDocument());
  EXPECT_EQ(Host().ZoomPercent(), 150);
  EXPECT_EQ(Host().ViewKind(), vmDraft);
  const auto names = Host().StyleNames();
  ASSERT_EQ(static_cast<int32_t>(names.size()), doc.Styles->Count());
  EXPECT_EQ(names[1], std::pair(std::string("Heading 1"), 1));
  // The paragraph's style, its outline level and the characters' size; mixed shows nothing.
  doc.CurrentParFormat[paStyle] = 0;
  doc.CurrentParFormat[paOutlineLevel] = 2;
  doc.CurrentCharFormat[caSize] = 24;
  EXPECT_EQ(Host().CurrentStyleName(), "Normal");
  EXPECT_EQ(Host().CurrentOutlineLevel(), 2);
  EXPECT_EQ(Host().CurrentFontSize(), 24);
  doc.CurrentParFormat[paStyle] = kMixed;
  doc.CurrentParFormat[paOutlineLevel] = kMixed;
  doc.CurrentCharFormat[caSize] = kMixed;
  EXPECT_EQ(Host().CurrentStyleName(), "");
  EXPECT_EQ(Host().CurrentOutlineLevel(), -1);
  EXPECT_EQ(Host().CurrentFontSize(), -1);
  // Format Brush mode (mouse mode 2) shows the brush's formatting.
  Shell.Mode = 2;
  FormatBrush().CharFormat[caSize] = 30;
  FormatBrush().CharFormat[caColor] = 0x0000FF;
  EXPECT_TRUE(Host().FormatBrushMode());
  EXPECT_EQ(Host().CurrentFontSize(), 30);
  EXPECT_EQ(Host().ButtonBarColor(705), 0x0000FFu);
  // Outside it the options' colour; automatic is the scheme's text colour.
  Shell.Mode = 0;
  Options().Internal.FontCol = kAutomaticColor;
  EXPECT_EQ(Host().ButtonBarColor(705), CurrentColorScheme().GetColor(ceAutoText));
}

TEST_F(CommandBarHostTest, StylesChangeWithTheDocumentAndItsStyleList) {
  TDoc& first = StyledDoc();
  EXPECT_TRUE(Host().StylesChanged());  // nothing refreshed yet
  NoteCommandBarStylesRefreshed();
  EXPECT_FALSE(Host().StylesChanged());
  (*first.Styles)[0].DisplayName += " renamed";
  EXPECT_TRUE(Host().StylesChanged());
  NoteCommandBarStylesRefreshed();
  EXPECT_FALSE(Host().StylesChanged());
  StyledDoc();  // another document becomes active
  EXPECT_TRUE(Host().StylesChanged());
  NoteCommandBarStylesRefreshed();
  Shell.Active = nullptr;
  EXPECT_TRUE(Host().StylesChanged());
}

}  // namespace
}  // namespace qv::test
