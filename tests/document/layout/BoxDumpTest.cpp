// Golden box-tree dumps of whole documents laid into fixed columns. Set QV_UPDATE_GOLDENS=1
// to rewrite the files in tests/fixtures/layout/; review every rewritten file by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LayoutFixture.h"
#include "document/layout/BoxLayout.h"

namespace qv::test {
namespace {

class BoxDumpTest : public LayoutTest {
 protected:
  ~BoxDumpTest() override { FreeBoxPools(); }

  // Lays the whole document into columns of the height, one page per column, and dumps
  // every page.
  std::string LayAndDump(int32_t height) {
    TDocRange range;
    const int32_t last = doc_->ParCount() - 1;
    MakeDocRange(0, 0, last, doc_->ParLength(last), range);
    std::string out;
    for (int page = 0; page < 20 && CompareDocPos(range.Start, range.End) < 0; ++page) {
      TPage* p = GetPage(*doc_);
      p->PageIndex = page;
      p->Rect = {0, 0, 12240, 15840};
      TBox* column = GetBox(p, bkBox);
      column->Flags = bfColumn;
      column->AreaKind = akBody;
      column->Rect = {1440, 1440, 10440, 1440 + height};
      column->MaxHeight = height;
      p->AddChild(column);
      const uint8_t r = LayoutRangeIntoBox(column, range);
      out += "page " + std::to_string(page) + " result " + std::to_string(r) + "\n";
      out += DumpBoxTree(*p);
      PutBox(p);
    }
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
};

TEST_F(BoxDumpTest, ParagraphsListsAndKeeps) {
  TDocBuilder b;
  b.Par().Text("Heading").Para(paKeepNext, 1).Para(paSpaceAfter, 120).End();
  for (int i = 0; i < 3; ++i)
    b.Par().Text("item " + std::to_string(i)).Para(paList, 3).Para(paSpaceBefore, kAutoSpacing).End();
  b.Par().Text("one").LineBreak().Text("two").LineBreak().Text("three").Para(paWidowControl, 1)
      .Para(paSpaceBefore, 240).End();
  b.Par().Text("Second heading").Para(paKeepNext, 1).End();
  b.Par().Text("body").LineBreak().Text("more").End();
  b.Par().Text("end").PageBreak().End();
  b.Par("after the break");
  b.Build(*doc_);
  const std::string dump = LayAndDump(1700);
  CheckGolden("paragraphs.txt", dump);
  // Laying out again gives the same tree.
  EXPECT_EQ(LayAndDump(1700), dump);
}

}  // namespace
}  // namespace qv::test
