#include <gtest/gtest.h>

#include <string>

#include "EditStandIns.h"

namespace qv::test {
namespace {

std::string Stream(TPar& par) {
  par.Normalize();
  return std::string(reinterpret_cast<const char*>(par.Text.Data()),
                     static_cast<size_t>(par.Text.Count())) +
         "|" +
         std::string(reinterpret_cast<const char*>(par.Codes.Data()),
                     static_cast<size_t>(par.Codes.Count()));
}

class TextStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    // "ab" plain, "cde" bold, "fg" italic, " h" plain.
    TStreamBuilder b;
    b.Run("ab").Attr(caBold, 1).Run("cde").Attr(caBold, 0).Attr(caItalic, 1).Run("fg");
    b.Attr(caItalic, 0).Run(" h").Mark();
    SetParagraphs(*doc_, {b, TextPar("second")}, {2, 0, 0, 0});
  }
  TPar& Par0() { return *doc_->Par(0); }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(TextStepsTest, DeleteThenUndoRestoresStreamAndEdgeFormats) {
  struct Case {
    int32_t from, to;
  };
  // Ends inside and at the edges of the bold and italic runs, from offset 0 too.
  const Case cases[] = {{2, 5}, {3, 5}, {4, 7}, {0, 3}, {0, 6}, {5, 9}, {1, 1}, {0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    SetUp();
    const std::string before = Stream(Par0());
    const TCharFormat endFormat = CharFormatAtPosition(Par0(), c.to);
    TInsDelOperation step(*doc_, true);
    step.StartParagraph = step.EndParagraph = 0;
    step.StartOffset = c.from;
    step.EndOffset = c.to;
    step.Redo();
    EXPECT_EQ(step.Inserted, 0);
    EXPECT_EQ(Par0().Length(), 10 - (c.to - c.from));
    // The text after the range keeps its formatting.
    Par0().Normalize();
    EXPECT_EQ(CharFormatAtPosition(Par0(), c.from), endFormat);
    step.Undo();
    EXPECT_EQ(step.Inserted, 1);
    EXPECT_EQ(step.EndOffset, c.to);
    EXPECT_EQ(Stream(Par0()), before);
    step.Redo();
    Par0().Normalize();
    EXPECT_EQ(CharFormatAtPosition(Par0(), c.from), endFormat);
    step.Undo();
    EXPECT_EQ(Stream(Par0()), before);
  }
}

TEST_F(TextStepsTest, ContentFromOffsetZeroStartsWithDifferingStartAttributes) {
  TStreamBuilder b;
  b.Attr(caItalic, 1).Run("xy").Attr(caItalic, 0).Run("z").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  TInsDelOperation step(*doc_, true);
  step.StartOffset = 0;
  step.EndOffset = 2;
  step.Redo();
  ASSERT_GE(step.Content.Count(), kTagSize);
  EXPECT_EQ(step.Content.Data()[1], caItalic);
  EXPECT_EQ(TagValue(step.Content.Data()), 1u);
  Par0().Normalize();
  EXPECT_EQ(CharFormatAtPosition(Par0(), 0)[caItalic], 0);
}

TEST_F(TextStepsTest, InsertPlacesContentAndComputesCodes) {
  const std::string before = Stream(*doc_->Par(1));
  TInsDelOperation step(*doc_, false);
  step.StartParagraph = 1;
  step.StartOffset = 3;
  AppendTag(step.Content, caBold, 1);
  step.Content.AppendBuffer("XY", 2);
  AppendTag(step.Content, tcSpecial, pcTab);
  step.Redo();
  EXPECT_EQ(step.Length, 3);
  EXPECT_EQ(step.EndOffset, 6);
  EXPECT_EQ(step.Content.Count(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc_->Par(1)->Codes.Data()), 10),
            std::string("secXY\tond\x02"));
  EXPECT_TRUE(doc_->Flag(91));
  EXPECT_EQ(doc_->ScanFirstParagraph, kMixed);
  step.Undo();
  EXPECT_EQ(Stream(*doc_->Par(1)), before);
  EXPECT_EQ(step.Content.Count(), 2 * kTagSize + 2);
}

TEST_F(TextStepsTest, DamagedContentIsRefused) {
  TInsDelOperation step(*doc_, false);
  step.Content.AppendBuffer("\x00\x01", 2);
  EXPECT_THROW(step.Redo(), Exception);
  TInsDelOperation outside(*doc_, true);
  outside.EndOffset = 50;
  EXPECT_THROW(outside.Redo(), Exception);
}

TEST_F(TextStepsTest, CarriedObjectsAndFieldsLeaveAndReturn) {
  auto* picture = new TDocObject();
  doc_->Objects.Add(picture);
  auto* field = new TField();
  doc_->Fields.Add(field);
  TStreamBuilder b;
  b.Run("a").FieldStart(*field).Run("b").Picture(*picture).FieldEnd(*field).Run("c").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  const std::string before = Stream(Par0());
  TInsDelOperation step(*doc_, true);
  step.StartOffset = 1;
  step.EndOffset = 3;
  doc_->SetFlag(91, false);
  step.Redo();
  EXPECT_TRUE(picture->Deleted);
  EXPECT_FALSE(doc_->Fields.Contains(field));
  EXPECT_TRUE(doc_->Objects.Contains(picture));
  EXPECT_TRUE(doc_->Flag(91));
  step.Undo();
  EXPECT_FALSE(picture->Deleted);
  EXPECT_TRUE(doc_->Fields.Contains(field));
  EXPECT_EQ(Stream(Par0()), before);
}

}  // namespace
}  // namespace qv::test
