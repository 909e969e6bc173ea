// The Lists page: its columns by width, the paragraphs of a list it selects (none from the
// headers and footers while none is edited; a cell's mark left out when the cell holds other
// paragraphs), the hover preview and the page's look.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/editing/EditStandIns.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/FontManager.h"
#include "document/model/Fragment.h"
#include "formats/rtf/RtfReader.h"
#include "document/editing/DocPasses.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "panels/ListManager.h"
#include "TestSupport/PaintImages.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandTestSupport.h"

namespace qv::test {
namespace {

class ListManagerTest : public ::testing::Test {
 protected:
  ListManagerTest() {
    constexpr uint8_t face = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake_.System().SetFamilies({{"Times New Roman", 0, face}, {"Arial", 0, face}});
    fonts_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    previousLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
  }
  ~ListManagerTest() override {
    doc_.reset();
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousLayout_);
    FreeBoxPools();
    SetFontManager(previousFonts_);
    fonts_.reset();
  }
  // A document with list 1 (ls1) in the places the body says.
  TDoc& Load(const std::string& body) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}"
        "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0"
        "\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid100}}"
        "{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}}" +
        body + "}";
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    EXPECT_TRUE(LoadRtfFromMemory(*doc_, rtf));
    return *doc_;
  }
  static const TAutoList* FirstList(TDoc& doc) {
    return doc.Lists.Count() > 0 ? doc.Lists.GetAs<TAutoList>(0) : nullptr;
  }

  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> fonts_;
  TFontManager* previousFonts_ = nullptr;
  IParLayout* previousLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// One column below 280 pixels of client width, one per 140 pixels from there; rows of at
// least 150 pixels share the height.
TEST_F(ListManagerTest, ColumnsFollowTheWidth) {
  struct Case {
    int32_t width, columns;
  };
  for (const Case c : {Case{100, 1}, Case{279, 1}, Case{280, 2}, Case{419, 2}, Case{420, 3}}) {
    const TListManLayout layout = ListManagerLayout(500, 24, c.width, 17);
    EXPECT_EQ(layout.Columns, c.columns) << c.width;
    EXPECT_EQ(layout.Rows, 3) << c.width;  // (500 - 24 - 10) / 150
  }
  EXPECT_EQ(ListManagerLayout(500, 24, 100, 17).ItemHeight, (500 - 24 - 8) / 3);
  EXPECT_EQ(ListManagerLayout(500, 24, 300, 17).ItemHeight, (500 - 24 - 17 - 10) / 3);
  EXPECT_EQ(ListManagerLayout(100, 24, 300, 17).Rows, 1);
}

TEST_F(ListManagerTest, AListOnlyInTheHeaderHasNoParagraphsToSelect) {
  TDoc& doc = Load("{\\header\\pard\\ls1 head\\par}\\pard body\\par");
  const TAutoList* list = FirstList(doc);
  ASSERT_NE(list, nullptr);
  TCompoundFragment fragment;
  EXPECT_FALSE(CollectListParagraphRanges(doc, *list, fragment));
  EXPECT_EQ(fragment.Count(), 0);
}

// The listed paragraph ends the cell that also holds an unlisted one: its range stops before
// the cell mark, so the whole cell is not selected. A cell of listed paragraphs only keeps it.
TEST_F(ListManagerTest, ACellSharedWithOtherParagraphsKeepsItsMark) {
  TDoc& doc = Load(
      "\\trowd\\cellx2000\\cellx4000"
      "\\pard\\intbl plain\\par\\pard\\intbl\\ls1 listed\\cell"
      "\\pard\\intbl\\ls1 alone\\cell\\row\\pard after\\par");
  const TAutoList* list = FirstList(doc);
  ASSERT_NE(list, nullptr);
  TCompoundFragment fragment;
  ASSERT_TRUE(CollectListParagraphRanges(doc, *list, fragment));
  // The ranges of "listed" (sharing its cell with "plain") and "alone".
  const TDocRange* shared = nullptr;
  const TDocRange* alone = nullptr;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const std::string text = doc.RangeText(fragment.Range(i));
    if (text.rfind("list", 0) == 0) shared = &fragment.Range(i);
    if (text.rfind("alon", 0) == 0) alone = &fragment.Range(i);
  }
  std::string all;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    all += std::to_string(doc.Par(p)->Format[paList]) + ":" + doc.RangeText({{p, 0}, {p, doc.ParLength(p) - 1}}) + "|";
  ASSERT_NE(shared, nullptr) << all;
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(shared->Start.Offset, 0);
  EXPECT_EQ(shared->End.Offset, doc.ParLength(shared->Start.Par) - 2);
  EXPECT_EQ(alone->End.Offset, doc.ParLength(alone->Start.Par) - 1);
}

// The page in a form: two lists side by side in two columns.
class ListManagerPageTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    saved_ = Options();
    previousLayout_ = SetParLayout(&LineLayout());
    previousDocLayout_ = SetDocLayout(&DocumentLayout());
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}"
        "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0\\leveljc0"
        "\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
        "\\listid100}{\\list\\listtemplateid2\\listsimple{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0"
        "\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid200}}"
        "{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid200\\listoverridecount0\\ls2}}"
        "\\pard plain\\par\\pard\\ls1 first\\par\\pard\\ls2 second\\par}";
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    ASSERT_TRUE(LoadRtfFromMemory(*doc_, rtf));
    shell_.Active = doc_.get();
    shell_.Docs = {doc_.get()};
    previousShell_ = SetCommandShell(&shell_);
    Options().View.LstMan_ShowLists = 3;
    form_ = Form({0, 0, 400, 600});
    page_ = new TListManager(form_);
    page_->SetParent(form_);
    page_->SetBounds(0, 0, 300, 200);  // one row: the lists side by side
    Drain();
    page_->LayoutControls(300, 200);  // as the board does on every resize
    page_->ShowLists(doc_.get());
    Drain();
  }
  void TearDown() override {
    if (doc_ && doc_->PreviewState != 0) CancelFragmentPreview(*doc_);
    SetCommandShell(previousShell_);
    AppFixture::TearDown();
    Options() = saved_;
    BoardDocState(*doc_) = TBoardDocState();
    doc_.reset();
    SetDocLayout(previousDocLayout_);
    SetParLayout(previousLayout_);
    FreeBoxPools();
  }

  win::test::TFakeTextScope text_;
  TEditStandIns stand_;
  TFakeCommandShell shell_;
  std::unique_ptr<TDoc> doc_;
  TTestForm* form_ = nullptr;
  TListManager* page_ = nullptr;
  TOptions saved_;
  ICommandShell* previousShell_ = nullptr;
  IParLayout* previousLayout_ = nullptr;
  IDocLayout* previousDocLayout_ = nullptr;
};

TEST_F(ListManagerPageTest, TheKindFilterHidesOtherListsAndNothingIsRefilledWhenNothingChanged) {
  ASSERT_EQ(page_->ShownLists.size(), 2u);
  const int32_t fills = page_->RefillCount;
  page_->RefreshListsPage(doc_.get());
  EXPECT_EQ(page_->RefillCount, fills);
  struct {
    int32_t filter;
    int32_t lists;  // the shown lists: 1 the numbered one, 2 the bulleted one
  } cases[] = {{1, 1}, {0, 2}, {2, 0}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    Options().View.LstMan_ShowLists = static_cast<uint8_t>(c.filter);
    page_->RefreshListsPage(doc_.get());
    EXPECT_EQ(page_->KindFilter->GetItemIndex(), c.filter);
    std::vector<int32_t> kinds;
    for (const TAutoList* list : page_->ShownLists) kinds.push_back(list->Kind());
    const std::vector<int32_t> expected = c.lists == 3   ? std::vector<int32_t>{1, 0}
                                          : c.lists == 1 ? std::vector<int32_t>{1}
                                          : c.lists == 2 ? std::vector<int32_t>{0}
                                                         : std::vector<int32_t>{};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(page_->ListBox->Enabled(), c.lists != 0);
    EXPECT_EQ(page_->ListBox->Items()->GetCount(), c.lists == 3 ? 2 : 1) << "one item, also for none";
  }
  // A changed definition refills; the highlight remembered for the document stays.
  page_->ListBox->SetItemIndex(1);
  Drain();  // drawn: remembered
  const int32_t before = page_->RefillCount;
  page_->ShownLists[0]->Levels[0].StartValue = 5;
  page_->RefreshListsPage(doc_.get());
  EXPECT_EQ(page_->RefillCount, before + 1);
  EXPECT_EQ(page_->ListBox->GetItemIndex(), 1);
}

// Resting on the second column previews the second list; no preview while a window holds the
// mouse or while a header or footer is edited.
TEST_F(ListManagerPageTest, TheHoverPreviewFollowsTheColumnUnderTheMouse) {
  ASSERT_EQ(page_->ShownLists.size(), 2u);
  const TRect second = page_->ListBox->GetItemRect(1);
  const TRect first = page_->ListBox->GetItemRect(0);
  ASSERT_GT(second.Left, first.Left);  // side by side
  Options().View.ControlBoardPreviews = true;
  page_->HoverPreview(second.Left + 10, second.Top + 10);
  ASSERT_NE(doc_->PreviewState, 0);
  ASSERT_NE(doc_->PreviewFragments[1], nullptr);
  EXPECT_EQ(doc_->PreviewFragments[1]->Range(0).Start.Par, 2);  // the paragraph of the second list
  page_->HoverPreview(first.Left + 10, first.Top + 10);
  EXPECT_EQ(doc_->PreviewFragments[1]->Range(0).Start.Par, 1);

  win::SetCapture(form_->Handle());
  page_->HoverPreview(second.Left + 10, second.Top + 10);
  EXPECT_EQ(doc_->PreviewState, 0);
  win::ReleaseCapture();
  doc_->EditedHeaderFooter = 1;
  page_->HoverPreview(second.Left + 10, second.Top + 10);
  EXPECT_EQ(doc_->PreviewState, 0);
  doc_->EditedHeaderFooter = 0;
}

// The page with its kind filter over the numbered and the bulleted list side by side.
TEST_F(ListManagerPageTest, Golden) {
  page_->ListBox->SetItemIndex(1);
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(page_->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/panels/lists-page");
}

}  // namespace
}  // namespace qv::test
