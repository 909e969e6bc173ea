// The index-entry page: entries shown with CR as blanks, the placeholder, type-ahead, the
// edit through the dialog hook, and the deletion keeping the nearest entry above selected.
#include "panels/IndexPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/content/FieldUpdate.h"
#include "document/editing/ActionEntry.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Handles.h"
#include "foundation/CodePages.h"
#include "document/model/TextOptions.h"
#include "framework/AppTestSupport.h"
#include "panels/PanelHints.h"
#include "panels/PanelLists.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Entries in document order (no sorting).
class TUnsorted : public TDefaultTextOptions {
 public:
  int32_t XESort() const override { return 1; }
};

class IndexPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    previousOptions_ = SetTextOptions(&options_);
    const char16_t* codes[] = {u"XE \"apple\"", u"XE \"banana\rsplit\"", u"XE \"berry\"", u"XE \"cherry\""};
    for (const char16_t* code : codes) {
      auto field = std::make_unique<TField>(etField, kFieldIndexEntry);
      field->Instruction = code;
      fields_.push_back(std::move(field));
    }
    doc_ = std::make_unique<TDoc>(true);
    TStreamBuilder p0;
    p0.Run("x");
    for (auto& f : fields_) p0.FieldStart(*f).Run("y").FieldEnd(*f);
    p0.Mark();
    SetParagraphs(*doc_, {p0}, {1, 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
    panel_ = new TIndexPanel(nullptr);
    panel_->SetBounds(0, 0, 200, 200);
    panel_->SetParent(Form());
    controls_.push_back(panel_);
  }
  void TearDown() override {
    ForgetPagePlaces(*doc_);
    AppFixture::TearDown();
    doc_.reset();
    SetTextOptions(previousOptions_);
  }
  TStandIns stand_;
  TUnsorted options_;
  const ITextOptions* previousOptions_ = nullptr;
  std::vector<std::unique_ptr<TField>> fields_;
  std::unique_ptr<TDoc> doc_;
  TIndexPanel* panel_ = nullptr;
};

TEST_F(IndexPanelTest, EntriesShowWithBlanksForBreaksAndTakeTypeAhead) {
  panel_->FillEntries(doc_.get());
  ASSERT_EQ(panel_->Texts.size(), 4u);
  EXPECT_EQ(panel_->Texts[1], u"banana split");
  EXPECT_TRUE(panel_->Enabled());
  panel_->TypeChar(u'b');
  EXPECT_EQ(panel_->GetItemIndex(), 1);
  panel_->TypeChar(u'e');
  EXPECT_EQ(panel_->GetItemIndex(), 2);
  panel_->TypeChar(u'c');  // "bec" matches nothing: "c"
  EXPECT_EQ(panel_->TypedPrefix, u"c");
  EXPECT_EQ(panel_->GetItemIndex(), 3);
  EXPECT_EQ(panel_->SelectedIndexEntryCount(), 1);
  TDoc empty(true);
  panel_->FillEntries(&empty);
  ASSERT_EQ(panel_->Items()->GetCount(), 1);
  EXPECT_FALSE(panel_->Enabled());
  EXPECT_EQ(panel_->SelectedIndexEntryCount(), 0);
  ForgetPagePlaces(empty);
}

// An entry the list cuts off is hinted whole over its item (breaks as blanks); one that fits
// is not.
TEST_F(IndexPanelTest, ACutOffEntryIsHintedOverItsItem) {
  win::test::TFakeTextScope text;  // entries measured with fixed advances
  fields_[1]->Instruction = u"XE \"an entry of the index far too long\rfor the page to show\"";
  panel_->FillEntries(doc_.get());
  const auto request = [&](int32_t index, THintInfo& info) {
    const TRect item = panel_->GetItemRect(index);
    info.CursorPos = {item.Left + 5, item.Top + 5};
    return panel_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  };
  THintInfo info;
  ASSERT_TRUE(request(1, info));
  EXPECT_EQ(info.HintStr, u"an entry of the index far too long for the page to show");
  EXPECT_EQ(info.HintWindowClass, &TItemHintWindow::StaticClass());
  const TRect item = panel_->GetItemRect(1);
  EXPECT_EQ(info.HintPos, panel_->ClientToScreen({item.Left - 2, item.Top - 1}));
  THintInfo fits;
  EXPECT_FALSE(request(0, fits));
}

TEST_F(IndexPanelTest, EditingGoesThroughTheDialogAndKeepsTheEntryRemembered) {
  panel_->FillEntries(doc_.get());
  panel_->SetItemIndex(2);
  std::u16string seen;
  panel_->EditEntryDialog = [&seen](std::u16string& code) {
    seen = code;
    return 2;  // cancelled
  };
  panel_->EditSelectedEntry();
  EXPECT_EQ(seen, u"XE \"berry\"");
  EXPECT_EQ(fields_[2]->Instruction, u"XE \"berry\"");
}

TEST_F(IndexPanelTest, DeletingTheLastItemsKeepsTheNearestAboveSelected) {
  TActionWorker saved = SetActionWorker(kRemoveFieldsAction, TActionWorker([](TActionCall&) { return true; }));
  panel_->FillEntries(doc_.get());
  for (int32_t i = 0; i < 4; ++i) panel_->SetSelected(i, i >= 2);
  panel_->SetItemIndex(3);
  panel_->DeleteSelectedEntries();
  SetActionWorker(kRemoveFieldsAction, saved);
  EXPECT_EQ(PagePlacesOf(*doc_).IndexEntry, fields_[1].get());
  EXPECT_LT(PagePlacesOf(*doc_).IndexTop, 0);  // complemented: restored at the next refresh
}

TEST(IndexPageText, TheDetailsFollowOnASecondLineInParentheses) {
  struct {
    const char16_t* instruction;
    const char16_t* text;
  } cases[] = {
      {u"XE \"apple\" \\t \"see fruit\" \\b", u"apple\r(cross-reference: \"see fruit\", bold)"},
      {u"XE \"pear\" \\r pages \\i", u"pear\r(page range - bookmark \"pages\", italic)"},
      {u"XE \"plum\" \\b \\i", u"plum\r(bold & italic)"},
      {u"XE \"fig\rtree\"", u"fig tree"},
  };
  for (const auto& c : cases) {
    TXEOptions options;
    ParseXEInstruction(c.instruction, options);
    EXPECT_EQ(IndexEntryPageText(options), c.text) << WideToUtf8(c.instruction);
  }
}

// An entry with details shows its text on the first line and the details on the second:
// neither line's drawing wipes out the other.
TEST_F(IndexPanelTest, AnEntryWithDetailsDrawsItsTextAboveTheDetails) {
  win::test::TFakeTextScope text;
  fields_[1]->Instruction = u"XE \"banana\" \\t \"fruit\" \\b";
  panel_->FillEntries(doc_.get());
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(panel_->Handle(), true, image));
  const TRect item = panel_->GetItemRect(1);
  ASSERT_GE(item.Bottom - item.Top, 36);
  const uint32_t back = image.At(item.Right - 2, item.Top + 2);
  // Pixels other than the background in the band of a line, left of 20 characters.
  const auto inked = [&](int32_t top) {
    int32_t n = 0;
    for (int32_t y = top; y < top + win::test::kLineHeight; ++y)
      for (int32_t x = item.Left + 3; x < item.Left + 3 + 20 * win::test::kCharWidth; ++x) n += image.At(x, y) != back;
    return n;
  };
  EXPECT_GT(inked(item.Top + 1), 0) << "the entry's text";
  EXPECT_GT(inked(item.Top + 17), 0) << "its details";
}

TEST_F(IndexPanelTest, TheRefreshHighlightsTheEntryAtTheCaretAndGivesFocusAwayWhenEmptied) {
  fields_[1]->Instruction = u"XE \"banana\" \\t \"fruit\" \\b";
  // No current entry: the last at or before the caret, else the first after it.
  doc_->Caret = {0, 0};
  panel_->RefreshIndexPage(doc_.get());
  ASSERT_EQ(panel_->Texts.size(), 4u);
  EXPECT_EQ(panel_->Texts[1], u"banana\r(cross-reference: \"fruit\", bold)");
  EXPECT_EQ(panel_->GetItemIndex(), 0);
  EXPECT_EQ(PagePlacesOf(*doc_).IndexEntry, fields_[0].get());
  PagePlacesOf(*doc_).IndexEntry = nullptr;
  doc_->Caret = {0, doc_->ParLength(0) - 1};
  panel_->RefreshIndexPage(doc_.get());
  EXPECT_EQ(panel_->GetItemIndex(), 3);
  EXPECT_TRUE(panel_->Selected(3));
  // The current entry in view: nothing changes, also the other selected entries stay.
  panel_->SetSelected(1, true);
  panel_->RefreshIndexPage(doc_.get());
  EXPECT_TRUE(panel_->Selected(1));
  EXPECT_EQ(panel_->GetItemIndex(), 3);
  // Emptied by a key: the focus goes to the board, else to the document window.
  int32_t toBoard = 0;
  int32_t toDocument = 0;
  panel_->FocusControlBoard = [&toBoard] { ++toBoard; };
  panel_->FocusDocument = [&toDocument](TDoc&) { ++toDocument; };
  TDoc empty(true);
  for (bool byKey : {true, false}) {
    panel_->RefreshIndexPage(doc_.get());
    panel_->DeletedByKey = byKey;
    panel_->Doc = &empty;  // the entries went: the shown document has none now
    panel_->RefreshIndexPage(&empty);
    EXPECT_FALSE(panel_->Enabled());
    EXPECT_EQ(panel_->Items()->GetCount(), 1);
  }
  EXPECT_EQ(toBoard, 1);
  EXPECT_EQ(toDocument, 1);
  ForgetPagePlaces(empty);
}

}  // namespace
}  // namespace qv::test
