// A header edited on one page is laid into that page's header box with that page's values of
// its page fields; the boxes of the other pages stay empty (they are laid out per paint).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldFixture.h"
#include "document/editing/HeaderFooter.h"

namespace qv::test {
namespace {

class HeaderFooterRelayoutTest : public FieldTest {
 protected:
  // The printable characters of the lines in the page's header box, one string a line.
  std::vector<std::string> HeaderLines(int32_t page) {
    std::vector<std::string> out;
    const TBox* box = PageAt(*doc_, page)->HeaderBox;
    if (!box) return out;
    for (const TLine* line : box->CollectLines(AreaBit(akHeaderFooter))) {
      std::string text;
      for (int32_t k = 0; k < line->Count; ++k)
        if (const uint8_t c = line->CodeAt(k); c >= 32) text.push_back(static_cast<char>(c));
      out.push_back(text);
      EXPECT_TRUE(line->Box == box || (line->Box && line->Box->HasAncestor(box)));
    }
    return out;
  }
};

TEST_F(HeaderFooterRelayoutTest, TheEditedPagesHeaderBoxShowsItsOwnPageNumber) {
  TField* header = Header();
  TField* page = Field(kFieldPage, u"PAGE");
  TStreamBuilder h;
  h.FieldStart(*header).Run("Page ").FieldStart(*page).Run("0").FieldEnd(*page).FieldEnd(*header).Mark();
  Build(Lines(12), {h});
  Paginate();
  ASSERT_EQ(LaidOutPages(*doc_), 3);
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(HeaderLines(i), std::vector<std::string>{}) << i;

  ActivateHeaderFooter(*doc_, header, 1);
  EXPECT_EQ(doc_->EditedHeaderFooterPage, 1);
  EXPECT_EQ(HeaderLines(1), std::vector<std::string>{"Page 2"});
  EXPECT_EQ(HeaderLines(0), std::vector<std::string>{});
  EXPECT_EQ(HeaderLines(2), std::vector<std::string>{});
  const TBox* box = PageAt(*doc_, 1)->HeaderBox;
  EXPECT_GT(box->PixelRect.Height(), 0);
  EXPECT_FALSE(doc_->Flag(dfPageFieldUpdate));

  // Moving to the third page empties the second page's box and fills the third's.
  ActivateHeaderFooter(*doc_, header, 2);
  EXPECT_EQ(HeaderLines(1), std::vector<std::string>{});
  EXPECT_EQ(HeaderLines(2), std::vector<std::string>{"Page 3"});

  // A relayout of the same page again leaves one layout, not two.
  DocLayout()->RelayoutHeaderFooter(*doc_, 2, header);
  EXPECT_EQ(HeaderLines(2), std::vector<std::string>{"Page 3"});
}

}  // namespace
}  // namespace qv::test
