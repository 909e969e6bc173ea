// The Sections page on a document of two sections: the list and the report it shows, the
// groups and the menu's Expand All / Collapse All, and the links that change the section.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/EditStandIns.h"
#include "document/editing/PageWorkersScope.h"
#include "document/editing/DocPasses.h"
#include "document/model/DocStandIns.h"
#include "document/model/DocPictures.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/ListBoxes.h"
#include "panels/HyperBox.h"
#include "panels/SectionPanel.h"
#include "panels/SectionReport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "shell/CommandManager.h"
#include "shell/CommandTestSupport.h"
#include "shell/EditFileCommands.h"
#include "shell/EnlargedPreview.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"

namespace qv::test {
namespace {

class TAnswers : public IMessageBoxView {
 public:
  std::deque<int32_t> Answers;
  std::vector<std::string> Asked;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Asked.push_back(request.Text);
    TMessageAnswer a;
    a.Result = mrOk;
    if (!Answers.empty()) {
      a.Result = Answers.front();
      Answers.pop_front();
    }
    return a;
  }
};

class SectionPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    saved_ = Options();
    // Creating a header lays out its paragraphs, as in the program.
    previousLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
    doc_ = std::make_unique<TDoc>(false);
    while (doc_->SectionCount() < 2) doc_->Sections.Add(new TSection(doc_.get()));
    SetParagraphs(*doc_, {TextPar("a"), BreakPar("b", *doc_->SectionAt(0)), TextPar("c"), TextPar("d")}, {4, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
    shell_.Active = doc_.get();
    shell_.Docs = {doc_.get()};
    previousShell_ = SetCommandShell(&shell_);
    previousView_ = SetMessageBoxView(&answers_);
    Options().Internal.SectMan_PropCategories = 0xFF;
    TTestForm* form = Form({0, 0, 300, 600});
    panel_ = new TSectionPanel(form);
    panel_->SetParent(form);
    panel_->SetBounds(0, 0, 240, 500);
    doc_->RebuildSectionIndex();
    doc_->Caret = {2, 0};  // in the second section
    doc_->Selection->SetSingle(2, 0, 2, 0);
  }
  IParLayout* previousLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
  void TearDown() override {
    SetMessageBoxView(previousView_);
    SetCommandShell(previousShell_);
    AppFixture::TearDown();
    Options() = saved_;
    doc_.reset();
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousLayout_);
    FreeBoxPools();
  }
  void Click(int32_t id) {
    THyperBoxHLink link;
    link.Id = id;
    panel_->LinkClick(link, {10, 10});
    panel_->RefreshSectionsPage(doc_.get());
  }

  TEditStandIns stand_;
  TPageWorkersScope workers_;
  TFakeCommandShell shell_;
  TAnswers answers_;
  std::unique_ptr<TDoc> doc_;
  TSectionPanel* panel_ = nullptr;
  TOptions saved_;
  ICommandShell* previousShell_ = nullptr;
  IMessageBoxView* previousView_ = nullptr;
};

TEST_F(SectionPanelTest, ListsTheSectionsAndReportsTheCaretsSection) {
  panel_->RefreshSectionsPage(doc_.get());
  ASSERT_EQ(panel_->SectionList->Items()->GetCount(), 2);
  EXPECT_EQ(panel_->SectionList->Items()->Get(1), "Section 2");
  EXPECT_EQ(panel_->HighlightedSection(), 1);
  EXPECT_EQ(panel_->ReportBox->Text, BuildSectionReport(SectionReportInputOf(*doc_), 1, 0xFF));
  // A section link only highlights that section.
  Click(kSectLinkSectionFirst);
  EXPECT_EQ(panel_->HighlightedSection(), 0);
  EXPECT_EQ(panel_->ReportBox->Text, BuildSectionReport(SectionReportInputOf(*doc_), 0, 0xFF));
  EXPECT_EQ(doc_->Caret.Par, 2);
  // Without a document nothing changes; the report is kept while nothing differs.
  const std::string before = panel_->ReportBox->Text;
  panel_->RefreshSectionsPage(nullptr);
  EXPECT_EQ(panel_->ReportBox->Text, before);
}

// The page's own section as the command panels report it, and the section a command of the
// Sections block found highlighted when it ran.
class TSectionsPageCommands : public ICommandPanels, public ICommandBlockHandler {
 public:
  explicit TSectionsPageCommands(TSectionPanel& panel) : Panel(panel) {}
  int32_t SelectedSection() const override { return Panel.HighlightedSection(); }
  void ExecuteCommand(int32_t id, TCommandManager&) override { Ran.push_back({id, Panel.HighlightedSection()}); }
  TSectionPanel& Panel;
  std::vector<std::pair<int32_t, int32_t>> Ran;
};

// A click in the list highlights the clicked section, not the caret's, and the page stays on
// it while the caret stays; a double click goes to the clicked section. Once the caret moves,
// the page follows the caret again.
TEST_F(SectionPanelTest, AClickedSectionStaysHighlightedAndADoubleClickGoesThere) {
  TSectionsPageCommands commands(*panel_);
  TCommandManager manager;
  InstallCommandManager(&manager);
  ICommandPanels* previousPanels = SetCommandPanels(&commands);
  RegisterCommandBlockHandler(15000, &commands);
  panel_->RefreshSectionsPage(doc_.get());
  ASSERT_EQ(panel_->HighlightedSection(), 1);
  const auto itemPoint = [&](int32_t index) {
    const TRect item = panel_->SectionList->GetItemRect(index);
    return panel_->SectionList->ClientToScreen({item.Left + 5, item.Top + 3});
  };
  // The pointer on the first section previews it (the caret shows there meanwhile); the click
  // chooses it, and it stays chosen when the pointer leaves and the preview ends.
  Options().View.ControlBoardPreviews = true;
  const TRect first = panel_->SectionList->GetItemRect(0);
  panel_->HoverPreview(first.Left + 5, first.Top + 3);
  ASSERT_NE(doc_->PreviewState, 0);
  backend_->Click(itemPoint(0));
  Drain();
  EXPECT_EQ(panel_->HighlightedSection(), 0);
  panel_->RefreshSectionsPage(doc_.get());  // the refresh the click asked for
  CancelFragmentPreview(*doc_);
  panel_->RefreshSectionsPage(doc_.get());
  EXPECT_EQ(panel_->HighlightedSection(), 0);
  EXPECT_EQ(panel_->SectionList->GetItemIndex(), 0);
  EXPECT_EQ(panel_->ReportBox->Text, BuildSectionReport(SectionReportInputOf(*doc_), 0, 0xFF));
  Options().View.ControlBoardPreviews = false;
  // A double click on the second section, after a pause, runs "go to" (15675) on it.
  backend_->Advance(1000);
  backend_->Click(itemPoint(1));
  backend_->Click(itemPoint(1));
  Drain();
  EXPECT_EQ(commands.Ran, (std::vector<std::pair<int32_t, int32_t>>{{15675, 1}}));
  // Back on the first, then the caret moves within the second section: the page follows it.
  backend_->Advance(1000);
  backend_->Click(itemPoint(0));
  Drain();
  panel_->RefreshSectionsPage(doc_.get());
  EXPECT_EQ(panel_->HighlightedSection(), 0);
  doc_->Caret = {3, 0};
  doc_->Selection->SetSingle(3, 0, 3, 0);
  panel_->RefreshSectionsPage(doc_.get());
  EXPECT_EQ(panel_->HighlightedSection(), 1);
  RegisterCommandBlockHandler(15000, nullptr);
  SetCommandPanels(previousPanels);
  InstallCommandManager(nullptr);
}

TEST_F(SectionPanelTest, GroupsCollapseOneByOneOrAllFromTheMenu) {
  panel_->RefreshSectionsPage(doc_.get());
  Click(srgColumns);  // the group's box or caption toggles its bit
  EXPECT_EQ(Options().Internal.SectMan_PropCategories, 0xFF & ~(1u << srgColumns));
  EXPECT_EQ(panel_->ReportBox->Text.find("1 column."), std::string::npos);
  panel_->MenuCommand(6591);
  panel_->RefreshSectionsPage(doc_.get());
  EXPECT_EQ(Options().Internal.SectMan_PropCategories, 0);
  EXPECT_EQ(panel_->ReportBox->Text, BuildSectionReport(SectionReportInputOf(*doc_), 1, 0));
  panel_->MenuCommand(6590);
  EXPECT_EQ(Options().Internal.SectMan_PropCategories, 63);
}

TEST_F(SectionPanelTest, CheckBoxesChangeTheSectionAsOneUndoableStep) {
  panel_->RefreshSectionsPage(doc_.get());
  Click(kSectLinkMirror);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.MirrorMargins, 1);
  EXPECT_NE(panel_->ReportBox->Text.find("\x09\x01Mirror margins"), std::string::npos);
  doc_->Undo(true);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.MirrorMargins, 0);
  // "Suppress endnotes" goes into the section's page setup and back out.
  Click(kSectLinkSuppressEndnotes);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.SuppressEndnotes, 1);
  EXPECT_NE(panel_->ReportBox->Text.find("\x09\x01Suppress endnotes"), std::string::npos);
  Click(kSectLinkSuppressEndnotes);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.SuppressEndnotes, 0);
  EXPECT_NE(panel_->ReportBox->Text.find("\x08\x01Suppress endnotes"), std::string::npos);
}

TEST_F(SectionPanelTest, AFirstPageHeaderAsksToSwitchTheOptionOn) {
  panel_->RefreshSectionsPage(doc_.get());
  const int32_t createFirstPageHeader = HeaderFooterLinkId(4, hfaCreate);
  answers_.Answers = {mrNo};
  Click(createFirstPageHeader);
  ASSERT_EQ(answers_.Asked.size(), 1u);
  EXPECT_NE(answers_.Asked[0].find("\"Different header and footer on the first page of Section 2\" before a First Page "
                                   "header can be created"),
            std::string::npos);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.TitlePage, 0);
  answers_.Answers = {mrYes};
  Click(createFirstPageHeader);
  EXPECT_EQ(doc_->SectionAt(1)->PageSetup.TitlePage, 1);  // switched on in the same click
  // Creating the header opened it for editing; back in the second section's text, the page
  // reports the option on.
  doc_->Caret = {2, 0};
  doc_->Selection->SetSingle(2, 0, 2, 0);
  panel_->RefreshSectionsPage(doc_.get());
  EXPECT_NE(panel_->ReportBox->Text.find("\x09\x01" "Different header and footer on the first page of Section 2."),
            std::string::npos) << panel_->ReportBox->Text;
}

// Records the Page Settings dialog's tab and cancels it.
class TPageSettingsTabs : public IFileCommandServices {
 public:
  bool EditPageSettings(TDoc&, TPageSetup&, int32_t&, TDocRange&, int32_t tab) override {
    Tabs.push_back(tab);
    return false;
  }
  std::vector<int32_t> Tabs;
};

TEST_F(SectionPanelTest, PaperAndMarginsLinksOpenPageSettingsOnTheirTabs) {
  TPageSettingsTabs services;
  IFileCommandServices* previous = SetFileCommandServices(&services);
  panel_->RefreshSectionsPage(doc_.get());
  Click(kSectLinkPaper);
  Click(kSectLinkMargins);
  SetFileCommandServices(previous);
  EXPECT_EQ(services.Tabs, (std::vector<int32_t>{kPageSettingsPaperTab, kPageSettingsMarginsTab}));
}

// A header no page uses cannot be edited; Yes to optional message 44 shows its text in the
// borderless preview window.
TEST_F(SectionPanelTest, YesToPreviewingAnUnusedHeaderShowsItsText) {
  IDocumentIO* previousIO = SetDocumentIO(&FormatsDocumentIO());
  panel_->RefreshSectionsPage(doc_.get());
  answers_.Answers = {mrYes};
  Click(HeaderFooterLinkId(4, hfaCreate));  // the first-page header, the option switched on
  doc_->Caret = {2, 0};
  doc_->Selection->SetSingle(2, 0, 2, 0);
  panel_->RefreshSectionsPage(doc_.get());
  Click(kSectLinkTitlePage);  // off again: no page uses that header now
  ASSERT_EQ(doc_->SectionAt(1)->PageSetup.TitlePage, 0);
  answers_.Asked.clear();
  answers_.Answers = {mrYes};
  bool previewed = false;
  int32_t paragraphs = 0;
  backend_->Script([&] {
    if (auto* form = dynamic_cast<TDocPreviewForm*>(WinControlFromWindow(win::GetActiveWindow()))) {
      previewed = true;
      paragraphs = form->Doc().ParCount();
    }
    backend_->PressKey(VK_ESCAPE);
  });
  Click(HeaderFooterLinkId(4, hfaView));
  SetDocumentIO(previousIO);
  ASSERT_EQ(answers_.Asked.size(), 1u);
  EXPECT_NE(answers_.Asked[0].find("Would you like to preview the contents of this header"), std::string::npos);
  EXPECT_TRUE(previewed);
  EXPECT_GE(paragraphs, 1);
}

TEST_F(SectionPanelTest, PointingAtAnotherSectionPreviewsIt) {
  panel_->RefreshSectionsPage(doc_.get());
  Options().View.ControlBoardPreviews = true;
  const TRect first = panel_->SectionList->GetItemRect(0), second = panel_->SectionList->GetItemRect(1);
  panel_->HoverPreview(first.Left + 5, first.Top + 2);
  EXPECT_NE(doc_->PreviewState, 0);  // the caret is in the second section
  panel_->HoverPreview(second.Left + 5, second.Top + 2);
  EXPECT_EQ(doc_->PreviewState, 0);  // the caret's own section: no preview
  Options().View.ControlBoardPreviews = false;
  panel_->HoverPreview(first.Left + 5, first.Top + 2);
  EXPECT_EQ(doc_->PreviewState, 0);
}

TEST_F(SectionPanelTest, HintsAndCursorsByLink) {
  EXPECT_EQ(TSectionPanel::LinkHint(kSectLinkBreakAfter, 0), "Click to change break type");
  EXPECT_EQ(TSectionPanel::LinkHint(HeaderFooterLinkId(3, hfaDelete), 0), "Click to delete footer");
  EXPECT_EQ(TSectionPanel::LinkHint(HeaderFooterLinkId(1, hfaCreateOwn), 0),
            "Click to create own header for highlighted section");
  EXPECT_EQ(TSectionPanel::LinkHint(kSectLinkSectionFirst + 2, 0), "Click to highlight Section 3");
  EXPECT_EQ(TSectionPanel::LinkHint(kSectLinkMirror, 0), "");
  EXPECT_EQ(TSectionPanel::LinkCursor(srgNotes), 1);
  EXPECT_EQ(TSectionPanel::LinkCursor(kSectLinkOddEven), 1);
  EXPECT_EQ(TSectionPanel::LinkCursor(kSectLinkPaper), 20);
}

}  // namespace
}  // namespace qv::test
