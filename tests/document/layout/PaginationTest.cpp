// Pagination of documents of one-line paragraphs (240 twips each with the fake font) on small
// pages: five lines of text per page unless a test says otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "LayoutFixture.h"
#include "document/layout/BoxLayout.h"
#include "document/layout/BoxPaint.h"
#include "document/layout/BoxPaintShared.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/editing/TextInput.h"
#include "document/structure/Selection.h"
#include "document/editing/EditStandIns.h"
#include "foundation/NumUtils.h"

namespace qv::test {
namespace {

constexpr int32_t kLine = 240;

uint32_t gFakeTicks = 0;
uint32_t SlowTicks() {
  return gFakeTicks += 30;  // every look at the clock finds 30 ms more
}
uint32_t FrozenTicks() {
  return 1000;
}

class PaginationTest : public LayoutTest {
 protected:
  PaginationTest() { previousLayout_ = SetDocLayout(&DocumentLayout()); }
  ~PaginationTest() override {
    ReleasePages(*doc_);
    SetDocLayout(previousLayout_);
    SetTickSource(nullptr);
    FreeBoxPools();
  }

  // Page height for n lines of text between margins of 1440 (header/footer distance 720).
  static void Small(TSection& s, int32_t lines) {
    InitPageSetup(s.PageSetup);
    s.PageSetup.PageHeight = 2 * 1440 + lines * kLine;
  }
  TSection& AddSection() {
    auto* s = new TSection(doc_.get());
    doc_->Sections.Add(s);
    Small(*s, 5);
    return *s;
  }
  TSection& Section(int32_t i) { return *doc_->SectionAt(i); }

  // Main text: count one-line paragraphs per section (the last of each ends with its
  // break); then the header/footer texts given.
  void Build(const std::vector<int32_t>& perSection, std::vector<TField*> headerFooters = {},
             int32_t footnotes = 0) {
    Small(Section(0), 5);
    while (doc_->SectionCount() < static_cast<int32_t>(perSection.size())) AddSection();
    std::vector<TStreamBuilder> pars;
    int32_t n = 0;
    for (size_t s = 0; s < perSection.size(); ++s)
      for (int32_t i = 0; i < perSection[s]; ++i) {
        TStreamBuilder b;
        b.Run("p" + std::to_string(n++));
        if (i == perSection[s] - 1 && s + 1 < perSection.size())
          b.SectionBreak(Section(static_cast<int32_t>(s)));
        else
          b.Mark();
        pars.push_back(b);
      }
    for (int32_t i = 0; i < footnotes; ++i) pars.push_back(TextPar("note"));
    for (TField* f : headerFooters) {
      TStreamBuilder b;
      b.FieldStart(*f).Run("hf").FieldEnd(*f).Mark();
      pars.push_back(b);
      names_[f] = std::to_string(pars.size() - 1);
    }
    SetParagraphs(*doc_, pars, {n, footnotes, 0, static_cast<int32_t>(headerFooters.size())});
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
  }

  // One page: "H<par>" for the header, each section area in brackets with its columns in
  // parentheses listing the paragraphs of their body lines, "F<par>" for the footer.
  std::string Summary(int32_t index) {
    const TPage* page = PageAt(*doc_, index);
    std::string s;
    if (page->HeaderField) s += "H" + names_[page->HeaderField] + " ";
    for (int32_t a = 0; a < page->ChildCount(); ++a) {
      const TBox* area = page->Child(a);
      if (!area->Is(bfSectionArea)) continue;
      s += "[";
      for (int32_t c = 0; c < area->ChildCount(); ++c) {
        s += "(";
        std::string lines;
        for (const TLine* line : area->Child(c)->CollectLines(AreaBit(akBody)))
          lines += (lines.empty() ? "" : " ") + std::to_string(line->Par->Index);
        s += lines + ")";
      }
      s += "]";
    }
    if (page->FooterField) s += " F" + names_[page->FooterField];
    return s;
  }
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < LaidOutPages(*doc_); ++i) out.push_back(Summary(i));
    return out;
  }

  static void CheckGolden(const std::string& name, const std::string& dump) {
    const std::string path = std::string(QV_FIXTURES) + "/layout/" + name;
    if (std::getenv("QV_UPDATE_GOLDENS")) {
      std::ofstream(path, std::ios::binary) << dump;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden " << path;
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), dump) << "golden " << name;
  }
  std::string DumpPages() {
    std::string out;
    for (int32_t i = 0; i < LaidOutPages(*doc_); ++i)
      out += "page " + std::to_string(i) + "\n" + DumpBoxTree(*PageAt(*doc_, i));
    return out;
  }


  // The builder's paragraphs as the document, sections as Build makes them: give each
  // section's last paragraph its break with SectionEnd.
  void BuildFrom(TDocBuilder& b, int32_t sections = 1) {
    Small(Section(0), 5);
    while (doc_->SectionCount() < sections) AddSection();
    b.Build(*doc_);
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
  }
  void SectionEnd(TParBuilder& p, int32_t section) {
    while (doc_->SectionCount() <= section) AddSection();
    p.SectionBreak(Section(section));
  }
  TField* FieldAt(int32_t i) { return static_cast<TField*>(doc_->Fields.Get(i)); }
  // The page holding the paragraph's first line; -1 when it has none placed.
  int32_t PageOf(int32_t par) {
    const TPar& p = *doc_->Par(par);
    if (p.LineCount() == 0 || !LineOf(p, 0)->Box) return -1;
    return LineOf(p, 0)->Box->Page->PageIndex;
  }

  IDocLayout* previousLayout_ = nullptr;
  std::map<const TField*, std::string> names_;
};

// Laying out reads no spelling state or word list: no paragraph of a paginated document holds
// a proofing record until proofing makes one (each would cost a long document memory).
TEST_F(PaginationTest, PaginationMakesNoProofingRecords) {
  Build({12});
  PaginateAll(*doc_);
  EXPECT_EQ(LaidOutPages(*doc_), 3);
  for (int32_t p = 0; p < doc_->ParCount(); ++p)
    EXPECT_EQ(doc_->Par(p)->ProofingDataIfMade(), nullptr) << p;
}

TEST_F(PaginationTest, FillsPagesAndCompletes) {
  Build({12});
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"[(0 1 2 3 4)]", "[(5 6 7 8 9)]", "[(10 11)]"}));
  EXPECT_TRUE(doc_->Flag(dfPaginated));
  EXPECT_FALSE(doc_->Flag(dfPaginationIncomplete));
  EXPECT_EQ(doc_->PageCount, 3);
  EXPECT_TRUE(doc_->Flag(dfNewPagesMade));
  // A body area starts at the top margin and fills the page down to the bottom margin.
  const TBox* area = PageAt(*doc_, 0)->Child(0);
  EXPECT_EQ(area->Rect.Top, 1440);
  EXPECT_EQ(area->Rect.Bottom, 1440 + 5 * kLine);

  // Incremental: from page 1 up to page 1 only; the earlier page stays.
  TPage* first = PageAt(*doc_, 0);
  Paginate(*doc_, 1, 1);
  EXPECT_EQ(LaidOutPages(*doc_), 2);
  EXPECT_EQ(PageAt(*doc_, 0), first);
  EXPECT_FALSE(doc_->Flag(dfPaginated));
  PaginateAll(*doc_);
  EXPECT_EQ(LaidOutPages(*doc_), 3);
  EXPECT_TRUE(doc_->Flag(dfPaginated));
  // Flag 116 is never cleared here: the same count leaves it as it was.
  doc_->SetFlag(dfNewPagesMade, false);
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_FALSE(doc_->Flag(dfNewPagesMade));
}

TEST_F(PaginationTest, SectionsStartingOnEvenPagesLeaveABlankPageOfTheOtherParity) {
  TField header(etHeaderFooterText), footer(etHeaderFooterText);
  struct TCase {
    int32_t FirstSection;
    std::vector<std::string> Pages;
  };
  const TCase cases[] = {
      // Ends on page 2: page 3 keeps only header and footer, the next section starts on 4.
      {8,
       {"H11 [(0 1 2 3 4)] F12", "H11 [(5 6 7)] F12", "H11  F12", "H11 [(8 9 10)] F12"}},
      // Ends on page 3: no blank page.
      {13,
       {"H16 [(0 1 2 3 4)] F17", "H16 [(5 6 7 8 9)] F17", "H16 [(10 11 12)] F17",
        "H16 [(13 14 15)] F17"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FirstSection);
    ReleasePages(*doc_);
    Build({c.FirstSection, 3}, {&header, &footer});
    Section(0).Format.BreakKind = sbEvenPage;
    Section(0).HeaderFooters[hfHeader] = header.Handle();
    Section(0).HeaderFooters[hfFooter] = footer.Handle();  // the second section inherits both
    Paginate(*doc_, 0, kUnlimitedHeight);
    EXPECT_EQ(Pages(), c.Pages);
  }
  // The same break kind 3 (odd page) after a section ending on page 1 leaves page 2 blank.
  ReleasePages(*doc_);
  Build({3, 2}, {&header, &footer});
  Section(0).Format.BreakKind = sbOddPage;
  Section(0).HeaderFooters[hfHeader] = header.Handle();
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"H5 [(0 1 2)] F6", "H5  F6", "H5 [(3 4)] F6"}));
}

TEST_F(PaginationTest, ContinuousTwoColumnSectionIsBalancedAndTheNextFollowsBelow) {
  Build({6, 2});
  Small(Section(0), 10);
  Section(0).Format.BreakKind = sbContinuous;
  Section(0).Format.ColumnCount = 2;
  Section(0).Format.LineBetween = 1;
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"[(0 1 2)(3 4 5)][(6 7)]"}));
  const TPage* page = PageAt(*doc_, 0);
  const TBox* columns = page->Child(0);
  const TBox* next = page->Child(1);
  EXPECT_EQ(columns->Height(), 3 * kLine);
  EXPECT_EQ(next->Rect.Top, columns->Rect.Bottom);
  EXPECT_EQ(columns->ContentBottom, 3 * kLine);  // lines between columns end with the text
  // Column boxes: the first from the page's left edge to the left margin + its right
  // boundary, the second over the rest with the right margin.
  const TBox* c0 = columns->Child(0);
  const TBox* c1 = columns->Child(1);
  EXPECT_EQ(c0->ColumnIndex, 0);
  EXPECT_EQ(c0->Rect.Left, 0);
  EXPECT_EQ(c0->Rect.Right, 1800 + 3960 + 360);
  EXPECT_EQ(c0->Margins.Left, 1800);
  EXPECT_EQ(c0->Margins.Right, 360);
  EXPECT_EQ(c1->Rect.Left, c0->Rect.Right);
  EXPECT_EQ(c1->Rect.Right, 12240);
  EXPECT_EQ(c1->Margins.Left, 360);
  EXPECT_EQ(c1->Margins.Right, 1800);
  EXPECT_FALSE(doc_->Flag(dfBalancingColumns));

  CheckGolden("pages-columns.txt", DumpPages());
}

TEST_F(PaginationTest, FirstPageHeaderOfASectionMidDocumentThenOddEvenOrDefault) {
  TField first(etHeaderFooterText), odd(etHeaderFooterText), even(etHeaderFooterText);
  // The second section's first paragraph has 7 lines: it runs onto the section's second page.
  for (bool longFirst : {false, true}) {
    SCOPED_TRACE(longFirst);
    ReleasePages(*doc_);
    Build({3, 12}, {&first, &odd, &even});
    if (longFirst) {
      TPar& par = *doc_->Par(3);
      TStreamBuilder b;
      for (int i = 0; i < 7; ++i) b.Run("x").Special(pcLineBreak);
      b.Mark();
      b.Into(par);
      par.Format[paWidowControl] = 0;
    }
    TSection& s = Section(1);
    s.PageSetup.TitlePage = 1;
    s.PageSetup.OddEvenHeaders = 1;
    s.HeaderFooters[hfFirstHeader] = first.Handle();
    s.HeaderFooters[hfHeader] = odd.Handle();
    s.HeaderFooters[hfEvenHeader] = even.Handle();
    Paginate(*doc_, 0, kUnlimitedHeight);
    ASSERT_GE(LaidOutPages(*doc_), 4);
    EXPECT_EQ(PageAt(*doc_, 0)->HeaderField, nullptr);  // the first section has none
    EXPECT_EQ(PageAt(*doc_, 1)->HeaderField, &first);
    EXPECT_EQ(PageAt(*doc_, 2)->HeaderField, &odd);   // index 2: an odd page number
    EXPECT_EQ(PageAt(*doc_, 3)->HeaderField, &even);  // index 3: an even page number
  }
}

TEST_F(PaginationTest, HeaderBoxSitsAtTheHeaderDistanceAndKeepsItsSizeWithoutLines) {
  TField header(etHeaderFooterText), footer(etHeaderFooterText);
  Build({2}, {&header, &footer});
  Section(0).HeaderFooters[hfHeader] = header.Handle();
  Section(0).HeaderFooters[hfFooter] = footer.Handle();
  Paginate(*doc_, 0, kUnlimitedHeight);
  const TPage* page = PageAt(*doc_, 0);
  ASSERT_NE(page->HeaderBox, nullptr);
  ASSERT_NE(page->FooterBox, nullptr);
  // At least top margin - header distance high, moved down by the header distance.
  EXPECT_EQ(page->HeaderBox->Rect.Top, 720);
  EXPECT_EQ(page->HeaderBox->Rect.Bottom, 1440);
  EXPECT_EQ(page->FooterBox->Rect.Bottom, page->Height() - 720);
  EXPECT_EQ(page->HeaderBox->ChildCount(), 0);  // laid out again when the page is shown
  EXPECT_EQ(page->Margins.Top, 720);
  EXPECT_EQ(page->Child(1)->Rect.Top, 1440);  // the body starts below the header box
  EXPECT_FALSE(IsPlaced(*doc_->Par(2)));      // the header text keeps no placed line
}

TEST_F(PaginationTest, DraftSlicesStartAt126720AndShrinkWhenSlow) {
  TDocBuilder b;
  for (int i = 0; i < 1200; ++i) b.Par("x");
  b.Build(*doc_);
  doc_->ViewMode = vmDraft;
  SetTickSource(&FrozenTicks);
  Paginate(*doc_, 0, 0);
  ASSERT_EQ(LaidOutPages(*doc_), 1);
  EXPECT_EQ(PageAt(*doc_, 0)->Height(), 126720);
  EXPECT_EQ(PageAt(*doc_, 0)->Child(0)->ChildCount(), 1);  // one column in the draft views
  EXPECT_EQ(doc_->DraftPageHeight, 126720);                // no time passed

  SetTickSource(&SlowTicks);
  Paginate(*doc_, 0, kUnlimitedHeight);
  ASSERT_EQ(LaidOutPages(*doc_), 3);
  EXPECT_EQ(PageAt(*doc_, 0)->Height(), 126720);
  EXPECT_EQ(PageAt(*doc_, 1)->Height(), 126720 - 15840);
  EXPECT_EQ(PageAt(*doc_, 2)->Height(), 126720 - 2 * 15840);
  doc_->DraftPageHeight = 15840 + 100;
  Paginate(*doc_, 0, 2);
  EXPECT_EQ(doc_->DraftPageHeight, 15840);  // never below one step
  Paginate(*doc_, 0, 0);
  EXPECT_EQ(doc_->DraftPageHeight, 15840);
}

TEST_F(PaginationTest, DraftViewGathersTheFootnoteStoryAtTheEnd) {
  Build({3}, {}, 2);
  doc_->ViewMode = vmDraft;
  Paginate(*doc_, 0, kUnlimitedHeight);
  // The notes gathered at the end of the text start the next slice.
  ASSERT_EQ(LaidOutPages(*doc_), 2);
  EXPECT_EQ(PageAt(*doc_, 0)->CountLines(AreaBit(akFootnotes)), 0);
  const TBox* column = PageAt(*doc_, 1)->Child(0)->Child(0);
  ASSERT_EQ(column->ChildCount(), 1);
  const TBox* notes = column->Child(0);
  EXPECT_EQ(notes->AreaKind, akFootnotes);
  EXPECT_EQ(notes->Margins.Top, 270);  // the separator: the range starts the story
  EXPECT_EQ(notes->CountLines(AreaBit(akFootnotes)), 2);
  EXPECT_TRUE(PaginationFinished(*doc_));
}

TEST_F(PaginationTest, PendingNotesThatDoNotFitStayPending) {
  Build({2}, {}, 4);
  Paginate(*doc_, 0, kUnlimitedHeight);
  TPage* page = PageAt(*doc_, 0);
  TBox* column = page->Child(0)->Child(0);
  // Five lines of room: two body lines with the column's overhang of 48 twips, the separator
  // (270) and one of four notes.
  page->PendingFootnotes->SetSingle(2, 0, 5, doc_->ParLength(5));
  EXPECT_EQ(LayoutPendingNotes(column, 1), lrNotFinished);
  const TBox* notes = GetAreaBox(column, akFootnotes);
  EXPECT_EQ(notes->Margins.Top, 270);
  EXPECT_EQ(notes->CountLines(AreaBit(akFootnotes)), 1);
  EXPECT_EQ(page->PendingFootnotes->Range(0).Start.Par, 3);
  EXPECT_EQ(LayoutPendingNotes(column, 2), lrFinished);  // no endnotes pending
  EXPECT_EQ(page->SavedStateCount(), 0);
}

TEST_F(PaginationTest, FootnotesCarriedToTheNextPageComeFirstAndSitAtTheBottom) {
  Build({12}, {}, 2);
  Paginate(*doc_, 0, 0);
  PageAt(*doc_, 0)->PendingFootnotes->SetSingle(12, 0, 13, doc_->ParLength(13));
  Paginate(*doc_, 1, kUnlimitedHeight);
  // The separator and two notes (750 twips) leave room for one body line.
  EXPECT_EQ(Summary(1), "[(5)]");
  const TBox* column = PageAt(*doc_, 1)->Child(0)->Child(0);
  ASSERT_EQ(column->ChildCount(), 2);
  const TBox* body = column->Child(0);
  const TBox* notes = column->Child(1);
  EXPECT_EQ(body->AreaKind, akBody);
  EXPECT_EQ(notes->AreaKind, akFootnotes);
  // The body fills the column down to the notes, which end at the column's bottom.
  EXPECT_EQ(body->Rect.Bottom, 5 * kLine - 750);
  EXPECT_EQ(notes->Rect.Top, body->Rect.Bottom);
  EXPECT_EQ(notes->Rect.Bottom, column->Height());
  EXPECT_TRUE(PageAt(*doc_, 1)->PendingFootnotes->IsCaretOnly());
  EXPECT_TRUE(doc_->Flag(dfPaginated));
}

TEST_F(PaginationTest, RebreakKeepsPlacementWhenLinesKeepTheirHeights) {
  Build({12});
  Paginate(*doc_, 0, kUnlimitedHeight);
  TPar& par = *doc_->Par(7);
  TPostActions& post = doc_->CurrentPostActions();
  post.Reset();
  // Same line count and heights: the lines take the old places and only the paragraph is
  // repainted.
  // An edit changes the text; the lines stay until the re-break.
  const auto edit = [&](const TStreamBuilder& b) {
    const uint16_t flags = par.Flags;
    b.Into(par);
    par.Flags = static_cast<uint16_t>(flags & ~pfNormalized);
  };
  TStreamBuilder same;
  same.Run("q7").Mark();
  edit(same);
  RebreakParagraph(*doc_, 7);
  EXPECT_EQ(post.FirstPage, kMixed);
  EXPECT_EQ(post.RepaintRange.Start.Par, 7);
  EXPECT_EQ(post.RepaintRange.End.Par, 7);
  ASSERT_TRUE(IsPlaced(par));
  const TLine* line = LineOf(par, 0);
  EXPECT_EQ(line->Box->Page, PageAt(*doc_, 1));
  EXPECT_EQ(line->Box->Line(line->BoxIndex), line);
  EXPECT_EQ(line->Top, 2 * kLine);

  // A second line: repagination from the page before the paragraph's.
  post.Reset();
  TStreamBuilder longer;
  longer.Run("q7").Special(pcLineBreak).Run("more").Mark();
  edit(longer);
  RebreakParagraph(*doc_, 7);
  EXPECT_EQ(post.FirstPage, 0);
  EXPECT_TRUE(DocRangeIsEmpty(post.RepaintRange));
  EXPECT_FALSE(IsPlaced(par));
  Paginate(*doc_, post.FirstPage, kUnlimitedHeight);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"[(0 1 2 3 4)]", "[(5 6 7 7 8)]", "[(9 10 11)]"}));

  // A page already noted: the lines are only dropped.
  post.Reset();
  post.FirstPage = 1;
  RebreakParagraph(*doc_, 2);
  EXPECT_EQ(doc_->Par(2)->LineCount(), 0);
  EXPECT_EQ(post.FirstPage, 0);
}

TEST_F(PaginationTest, EditedHeaderKeepsItsLayoutThroughPagination) {
  TField header(etHeaderFooterText);
  Build({3}, {&header});
  Section(0).HeaderFooters[hfHeader] = header.Handle();
  TPar& text = *doc_->Par(3);
  text.RebuildLines(true, 8640);
  TLine* own = LineOf(text, 0);
  doc_->EditedHeaderFooter = header.Handle();
  doc_->EditedFirstPar = doc_->EditedLastPar = 3;
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_EQ(doc_->EditedHeaderFooter, header.Handle());
  ASSERT_EQ(text.LineCount(), 1);
  EXPECT_EQ(LineOf(text, 0), own);  // the edited text's own lines came back
  EXPECT_EQ(PageAt(*doc_, 0)->HeaderField, &header);
  EXPECT_FALSE(doc_->Flag(dfFieldIndexStale));
}

TEST_F(PaginationTest, TeardownDeletesPagesAndDropsLines) {
  Build({12});
  Paginate(*doc_, 0, kUnlimitedHeight);
  const int32_t pooled = BoxPoolCount(bkPage);
  ClearAllLinesSafe(*doc_);
  EXPECT_EQ(LaidOutPages(*doc_), 0);
  EXPECT_EQ(BoxPoolCount(bkPage), pooled);
  EXPECT_EQ(doc_->Par(0)->LineCount(), 0);
}

TEST_F(PaginationTest, GoldenPagesOfSectionsWithHeaders) {
  TField header(etHeaderFooterText), footer(etHeaderFooterText);
  Build({7, 4, 3}, {&header, &footer});
  Section(0).HeaderFooters[hfHeader] = header.Handle();
  Section(1).HeaderFooters[hfFooter] = footer.Handle();
  Section(1).Format.BreakKind = sbContinuous;
  Section(1).Format.ColumnCount = 2;
  Paginate(*doc_, 0, kUnlimitedHeight);
  CheckGolden("pages-sections.txt", DumpPages());
}

TEST_F(PaginationTest, LineWithAFootnoteThatDoesNotFitMovesToTheNextPage) {
  TDocBuilder b;
  for (int i = 0; i < 4; ++i) b.Par("p" + std::to_string(i));
  b.Note(b.Par().Text("p4"), "note").End();  // the fifth line: fits, its note does not
  b.Par("p5");
  BuildFrom(b);
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"[(0 1 2 3)]", "[(4 5)]"}));
  EXPECT_EQ(PageAt(*doc_, 1)->CountLines(AreaBit(akFootnotes)), 1);
  EXPECT_EQ(FieldAt(0)->NumberText, "1");
  EXPECT_TRUE(PaginationFinished(*doc_));
}

TEST_F(PaginationTest, FirstLineOfAPageKeepsItsFootnoteThatRunsOn) {
  TDocBuilder b;
  for (int i = 0; i < 5; ++i) b.Par("p" + std::to_string(i));  // page 0 is full
  uint32_t seed = 7;
  // A note far longer than a page: its line opens page 1 and stays there.
  b.Note(b.Par().Text("p5"), TDocBuilder::Words(seed, 1500)).End();
  b.Par("p6");
  BuildFrom(b);
  Paginate(*doc_, 0, kUnlimitedHeight);
  ASSERT_GE(LaidOutPages(*doc_), 3);
  EXPECT_EQ(Summary(0), "[(0 1 2 3 4)]");
  EXPECT_EQ(PageOf(5), 1);
  // The note fills what the page leaves and goes on over the next page.
  EXPECT_GT(PageAt(*doc_, 1)->CountLines(AreaBit(akFootnotes)), 0);
  EXPECT_GT(PageAt(*doc_, 2)->CountLines(AreaBit(akFootnotes)), 0);
  EXPECT_TRUE(IsPlaced(*doc_->Par(6)));
  EXPECT_TRUE(PaginationFinished(*doc_));
}

// Pages of eight lines. Notes on paragraphs 0, 1 (page 0) and 7 (page 1) of one section, or
// 0, 1 and 3 (first of the second section, on page 1): the numbers the three references show.
TEST_F(PaginationTest, FootnoteNumbersRestartPerPageOrPerSection) {
  struct TCase {
    bool twoSections;
    uint8_t numbering;
    const char* numbers;
  };
  const TCase cases[] = {
      {false, 0, "1 2 3"}, {false, 1, "1 2 3"}, {false, 2, "1 2 1"},
      {true, 0, "1 2 3"},  {true, 1, "1 2 1"},  {true, 2, "1 2 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.twoSections) + "/" + std::to_string(c.numbering));
    ReleasePages(*doc_);
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    const int32_t third = c.twoSections ? 3 : 7;
    for (int32_t i = 0; i < 10; ++i) {
      TParBuilder& p = b.Par().Text("p" + std::to_string(i));
      if (i == 0 || i == 1 || i == third) b.Note(p, "n");
      if (c.twoSections && i == 2)
        SectionEnd(p, 0);
      else
        p.End();
    }
    BuildFrom(b, c.twoSections ? 2 : 1);
    for (int32_t s = 0; s < doc_->SectionCount(); ++s) {
      Small(Section(s), 8);
      Section(s).FootnoteSettings.Numbering = c.numbering;
    }
    Paginate(*doc_, 0, kUnlimitedHeight);
    ASSERT_TRUE(PaginationFinished(*doc_));
    ASSERT_EQ(PageOf(1), 0);
    ASSERT_EQ(PageOf(third), 1);
    const std::string numbers =
        FieldAt(0)->NumberText + " " + FieldAt(3)->NumberText + " " + FieldAt(6)->NumberText;
    EXPECT_EQ(numbers, c.numbers);
    // The note texts' marks follow.
    EXPECT_EQ(FieldAt(8)->NumberText, FieldAt(6)->NumberText);
  }
}

// A table of one-cell rows after a first paragraph: row r is paragraphs 1 + 2r (the cell)
// and 2 + 2r (the row end).
class TableAcross {
 public:
  static void Add(TDocBuilder& b, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) b.Row(0, {4000});
  }
  static int32_t CellPar(int32_t row) { return 1 + 2 * row; }
};

TEST_F(PaginationTest, TableAcrossPagesAndTheTextAfterIt) {
  TDocBuilder b;
  b.Par("p0");
  TableAcross::Add(b, 8);
  b.Par("after");
  BuildFrom(b);
  const int32_t after = 17;
  auto rows = [&] {
    std::vector<TTableRow*> out;
    for (int32_t i = 0; i < doc_->TableRows.Count(); ++i)
      out.push_back(static_cast<TTableRow*>(doc_->TableRows.Get(i)));
    return out;
  };
  for (TTableRow* row : rows()) {
    row->RowIndex = -1;
    row->ParRange = {};
  }
  // Asked for a cell on the second page: the rows get their places in the table.
  EnsureParagraphPaginated(*doc_, TableAcross::CellPar(6));
  ASSERT_TRUE(IsParagraphDone(*doc_, TableAcross::CellPar(6)));
  const auto checkRows = [&] {
    const std::vector<TTableRow*> all = rows();
    ASSERT_EQ(all.size(), 8u);
    for (int32_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(all[static_cast<size_t>(i)]->RowIndex, i);
      EXPECT_EQ(all[static_cast<size_t>(i)]->ParRange.Start.Par, TableAcross::CellPar(i));
      EXPECT_EQ(all[static_cast<size_t>(i)]->ParRange.End.Par, TableAcross::CellPar(i) + 1);
    }
  };
  checkRows();
  PaginateAll(*doc_);
  ASSERT_TRUE(PaginationFinished(*doc_));
  EXPECT_EQ(PageOf(TableAcross::CellPar(0)), 0);
  const int32_t lastRowPage = PageOf(TableAcross::CellPar(7));
  EXPECT_GE(lastRowPage, 1);
  // The text goes on after the table, below its last row.
  ASSERT_TRUE(IsPlaced(*doc_->Par(after)));
  EXPECT_GE(PageOf(after), lastRowPage);
  EXPECT_EQ(LaidOutPages(*doc_), PageOf(after) + 1);

  // Pages already there: the rows are numbered all the same.
  for (TTableRow* row : rows()) row->RowIndex = -1;
  EnsureParagraphPaginated(*doc_, TableAcross::CellPar(2));
  checkRows();
}

TEST_F(PaginationTest, SectionEndnotesFollowTheirSectionsText) {
  TDocBuilder b;
  b.Note(b.Par().Text("p0"), "e0", true).End();
  SectionEnd(b.Par().Text("p1"), 0);
  b.Note(b.Par().Text("p2"), "e1", true).End();
  b.Par("p3");
  BuildFrom(b, 2);
  for (int32_t s = 0; s < 2; ++s) Section(s).EndnoteSettings.Position = 0;
  Paginate(*doc_, 0, kUnlimitedHeight);
  ASSERT_TRUE(PaginationFinished(*doc_));
  ASSERT_EQ(LaidOutPages(*doc_), 2);
  // Each section's endnote text (paragraphs 4 and 5) ends its own section.
  const auto endnotes = [&](int32_t page) {
    std::string s;
    for (const TLine* line : PageAt(*doc_, page)->CollectLines(AreaBit(akEndnotes)))
      s += std::to_string(line->Par->Index) + " ";
    return s;
  };
  EXPECT_EQ(endnotes(0), "4 ");
  EXPECT_EQ(endnotes(1), "5 ");
  EXPECT_EQ(FieldAt(0)->NumberText, "i");
  EXPECT_EQ(FieldAt(3)->NumberText, "ii");

  // Collected again: only the references of the section asked for.
  TPage* page = PageAt(*doc_, 1);
  page->PendingEndnotes->Reset();
  CollectSectionEndnotes(page, &Section(1));
  ASSERT_EQ(page->PendingEndnotes->Count(), 1);
  EXPECT_EQ(page->PendingEndnotes->Range(0).Start.Par, 5);
  // Endnotes gathered at the end of the document are not the section's.
  page->PendingEndnotes->Reset();
  Section(1).EndnoteSettings.Position = 3;
  CollectSectionEndnotes(page, &Section(1));
  EXPECT_TRUE(page->PendingEndnotes->IsCaretOnly());
}

// A section that suppresses its endnotes hands them to the next section that takes them; the
// main text's last section takes its own even when it suppresses them, so none are lost.
TEST_F(PaginationTest, SuppressedEndnotesGoToTheNextSectionThatTakesThem) {
  TDocBuilder b;
  b.Note(b.Par().Text("p0"), "e0", true).End();
  SectionEnd(b.Par().Text("p1"), 0);
  b.Note(b.Par().Text("p2"), "e1", true).End();
  SectionEnd(b.Par().Text("p3"), 1);
  b.Note(b.Par().Text("p4"), "e2", true).End();
  BuildFrom(b, 3);
  for (int32_t s = 0; s < 3; ++s) {
    Small(Section(s), 8);  // room for a section's text and two endnotes
    Section(s).EndnoteSettings.Position = 0;
  }
  Section(0).PageSetup.SuppressEndnotes = 1;
  Section(2).PageSetup.SuppressEndnotes = 1;
  Paginate(*doc_, 0, kUnlimitedHeight);
  ASSERT_TRUE(PaginationFinished(*doc_));
  ASSERT_EQ(LaidOutPages(*doc_), 3);
  const auto endnotes = [&](int32_t page) {
    std::string s;
    for (const TLine* line : PageAt(*doc_, page)->CollectLines(AreaBit(akEndnotes)))
      s += std::to_string(line->Par->Index) + " ";
    return s;
  };
  // The endnote texts are paragraphs 5, 6 and 7.
  EXPECT_EQ(endnotes(0), "");
  EXPECT_EQ(endnotes(1), "5 6 ");
  EXPECT_EQ(endnotes(2), "7 ");
}

TEST_F(PaginationTest, GoldenPagesOfSectionsWithATableAndFootnotes) {
  TDocBuilder b;
  b.Note(b.Par().Text("p0"), "first").End();
  TableAcross::Add(b, 6);
  b.Note(b.Par().Text("after"), "second").End();
  SectionEnd(b.Par().Text("end0"), 0);
  b.Par("s1");
  b.Note(b.Par().Text("s1b"), "third").End();
  BuildFrom(b, 2);
  Section(1).Format.ColumnCount = 2;
  Section(1).Format.BreakKind = sbContinuous;
  Paginate(*doc_, 0, kUnlimitedHeight);
  EXPECT_TRUE(PaginationFinished(*doc_));
  CheckGolden("pages-tables.txt", DumpPages());
}

// The real layout, recording what the post-actions ask it to paginate.
class TRecordingLayout : public TDocumentLayout {
 public:
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override {
    Calls.push_back({first, last});
    TDocumentLayout::PaginatePages(doc, first, last);
  }
  std::vector<std::pair<int32_t, int32_t>> Calls;
};

TEST_F(PaginationTest, TypingThroughTheActionEntryRepaginatesFromThePageBefore) {
  TEditStandIns edit;
  TRecordingLayout layout;
  SetDocLayout(&layout);
  std::map<uint8_t, TActionWorker> saved;
  for (uint8_t kind : {12, 13, 17}) saved[kind] = SetActionWorker(kind, {});
  RegisterTextInputWorkers();
  ReleasePages(*doc_);
  doc_ = std::make_unique<TDoc>(false);
  Build({12});
  Paginate(*doc_, 0, kUnlimitedHeight);
  doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;
  CollapseSelection(*doc_, 0);
  MakeDocPos(7, 1, doc_->Caret);  // on page 1
  uint16_t flags = 0;
  // A character that keeps the line: re-broken in place, nothing repaginated.
  std::string one("k");
  doc_->PerformAction(13, TActionArgs(one, flags));
  EXPECT_TRUE(layout.Calls.empty());
  EXPECT_TRUE(IsPlaced(*doc_->Par(7)));
  EXPECT_EQ(LineOf(*doc_->Par(7), 0)->Box->Page, PageAt(*doc_, 1));
  EXPECT_EQ(doc_->Par(7)->Length(), 4);
  std::string text(70, 'z');  // typed in one go: the paragraph gets a second line
  doc_->PerformAction(13, TActionArgs(text, flags));
  ASSERT_FALSE(layout.Calls.empty());
  EXPECT_EQ(layout.Calls[0].first, 0);  // the page before the edited paragraph's page
  EXPECT_EQ(Pages(), (std::vector<std::string>{"[(0 1 2 3 4)]", "[(5 6 7 7 8)]", "[(9 10 11)]"}));
  ReleasePages(*doc_);
  doc_.reset();
  doc_ = std::make_unique<TDoc>(true);
  for (auto& [kind, worker] : saved) SetActionWorker(kind, worker);
  SetDocLayout(&DocumentLayout());
}

// A section break typed between two sections: the headers a page inherits, the page setup of
// a continuous run, the "Section %d" labels and the sections' page ranges all follow the
// document's order, after the typing, its undo and its redo.
TEST_F(PaginationTest, ATypedSectionBreakKeepsEveryPageInDocumentOrder) {
  TEditStandIns edit;
  ReleasePages(*doc_);
  doc_ = std::make_unique<TDoc>(false);  // a document with a window: its edits are undoable
  edit.Shell.Held.insert(doc_.get());
  SetDocLayout(&DocumentLayout());
  std::map<uint8_t, TActionWorker> saved;
  for (uint8_t kind : {12, 13, 17}) saved[kind] = SetActionWorker(kind, {});
  RegisterTextInputWorkers();
  TField first(etHeaderFooterText), last(etHeaderFooterText);
  // p0..p2 end the first section, a continuous one with its own margin; p3..p8 the last.
  Build({3, 6}, {&first, &last});
  TSection* s0 = &Section(0);
  TSection* s1 = &Section(1);
  s0->Format.BreakKind = sbContinuous;
  s0->PageSetup.MarginLeft = 1000;
  s0->HeaderFooters[hfHeader] = first.Handle();
  s1->HeaderFooters[hfHeader] = last.Handle();
  doc_->TypingFormat = doc_->FormatAfterCaret = doc_->DefaultCharFormat;

  struct Page {
    const TField* header;
    const TPageSetup* setup;
    std::string label;
  };
  const auto check = [&](const std::vector<TSection*>& order, const std::vector<Page>& pages,
                         const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    ASSERT_EQ(doc_->SectionCount(), static_cast<int32_t>(order.size()));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(doc_->SectionAt(static_cast<int32_t>(i)), order[i]) << i;
    ReleasePages(*doc_);
    Paginate(*doc_, 0, kUnlimitedHeight);
    ASSERT_EQ(LaidOutPages(*doc_), static_cast<int32_t>(pages.size())) << ::testing::PrintToString(Pages());
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      TPage* page = PageAt(*doc_, static_cast<int32_t>(i));
      EXPECT_EQ(page->HeaderField, pages[i].header);
      EXPECT_EQ(PageSetupOfPage(page), pages[i].setup);
      EXPECT_EQ(HeaderFooterTabText(page, false), pages[i].label);
    }
    doc_->ResetSectionPageRanges(nullptr);
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(order[i]->FirstPage, ranges[i].first) << "section " << i;
      EXPECT_EQ(order[i]->LastPage, ranges[i].second) << "section " << i;
    }
  };
  const auto checkTwo = [&] {
    check({s0, s1},
          {{&first, &s0->PageSetup, "Section 1 Header"}, {&last, &s0->PageSetup, "Section 2 Header"}},
          {{0, 0}, {0, 1}});
  };
  checkTwo();

  // The break goes in front of p6: the new section holds p3..p5 and the break's empty
  // paragraph, takes the last section's header and runs onto page 1; the last section then
  // inherits that header.
  CollapseSelection(*doc_, 0);
  MakeDocPos(6, 0, doc_->Caret);
  std::string sectionBreak("\x0c\x00\x01", 3);
  uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(sectionBreak, flags));
  TSection* made = doc_->Par(6)->SectionBreak();
  ASSERT_NE(made, nullptr);
  const auto checkThree = [&] {
    check({s0, made, s1},
          {{&first, &s0->PageSetup, "Section 1 Header"},
           {&last, &s0->PageSetup, "Section 2 Header"},
           {&last, &s1->PageSetup, "Section 3 Header"}},
          {{0, 0}, {0, 1}, {2, 2}});
  };
  checkThree();
  doc_->Undo(true);
  checkTwo();
  doc_->Redo();
  checkThree();

  ReleasePages(*doc_);
  doc_.reset();
  doc_ = std::make_unique<TDoc>(true);
  for (auto& [kind, worker] : saved) SetActionWorker(kind, worker);
}

}  // namespace
}  // namespace qv::test
