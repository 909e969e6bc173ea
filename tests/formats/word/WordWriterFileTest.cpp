// The Word binary writer through the writer entry's file replacement: a write that succeeds
// replaces the file with a document our reader reads; a write that fails part-way reports
// failure, leaves the old file byte for byte, no temporary file, and the document as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../rtf/WriterTestSupport.h"
#include "formats/word/WordReader.h"
#include "formats/word/WordWriter.h"

namespace qv::test {
namespace {

class TWordWriterSlot {
 public:
  TWordWriterSlot() : previous_(SetDocWriter(fcDoc, &WriteWordDoc)) {}
  ~TWordWriterSlot() { SetDocWriter(fcDoc, previous_); }
  TWordWriterSlot(const TWordWriterSlot&) = delete;
  TWordWriterSlot& operator=(const TWordWriterSlot&) = delete;

 private:
  TDocWriter previous_;
};

class WordWriterFileTest : public WriterFixture {
 protected:
  // A document with a bookmark, a field and a caret away from the start, so that the write
  // adds its special bookmarks and character styles to the output.
  std::unique_ptr<TDoc> Sample() {
    auto* mark = new TField(etBookmark);
    mark->Instruction = u"kept";
    auto* page = new TField(etField, 33);
    page->Instruction = u"PAGE";
    TStreamBuilder a;
    a.FieldStart(*mark).Run(std::string(3000, 'a')).FieldEnd(*mark).Mark();
    TStreamBuilder b;
    b.Run("page ").FieldStart(*page).Run("1").FieldEnd(*page).Mark();
    auto doc = MakeDoc({a, b, TextPar("last")});
    doc->Fields.Add(mark);
    doc->Fields.Add(page);
    doc->SetFlag(dfFieldIndexStale, true);
    doc->Caret = TDocPos{1, 2, 0, 0};
    return doc;
  }
};

TEST_F(WordWriterFileTest, ASuccessfulWriteReplacesTheFile) {
  TWordWriterSlot slot;
  auto doc = Sample();
  doc->FileName = Path("new.doc");
  WriteFile(doc->FileName, "old");
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 0);
  if (doc->FileHandle >= 0) {
    CloseFileShared(doc->FileHandle);
    doc->FileHandle = -1;
  }
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"new.doc"});
  TDoc read(true);
  ASSERT_TRUE(LoadWordDocFromMemory(read, ReadFile(doc->FileName)));
  ASSERT_EQ(read.StoryCounts[stMain], 3);
  EXPECT_EQ(read.RangeText({{2, 0, 0, 0}, {2, 4, 0, 0}}), "last");
}

TEST_F(WordWriterFileTest, AWriteThatFailsPartWayKeepsTheOldFileAndTheDocument) {
  TWordWriterSlot slot;
  TMessageRecorder recorder;
  recorder.AnswerAlways(mrCancel);
  const std::string old = "the old file\n" + std::string(100, 'o');
  // From the first byte to well inside the compound file.
  for (const int64_t limit : {int64_t{0}, int64_t{512}, int64_t{6000}}) {
    auto doc = Sample();
    doc->FileName = Path("kept.doc");
    WriteFile(doc->FileName, old);
    doc->Modified = 1;
    const int32_t styles = doc->Styles ? doc->Styles->Count() : 0;
    const int32_t fields = doc->Fields.Count();
    const std::string text = doc->RangeText(Whole(*doc));
    const int32_t lastLength = doc->ParLength(2);
    {
      TWriteFault fault(limit);
      EXPECT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 2) << limit;
    }
    EXPECT_EQ(ReadFile(doc->FileName), old) << limit;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"kept.doc"}) << limit;
    EXPECT_EQ(doc->Styles ? doc->Styles->Count() : 0, styles) << limit;
    EXPECT_EQ(doc->Fields.Count(), fields) << limit;
    EXPECT_EQ(doc->RangeText(Whole(*doc)), text) << limit;
    EXPECT_EQ(doc->ParLength(2), lastLength) << limit;
    EXPECT_EQ(doc->Modified, 1) << limit;
    EXPECT_EQ(doc->FileHandle, -1) << limit;
  }
  EXPECT_FALSE(recorder.Calls.empty());
}

TEST_F(WordWriterFileTest, AFolderThatTakesNoFileKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  TWordWriterSlot slot;
  TMessageRecorder recorder;
  recorder.AnswerAlways(mrCancel);
  auto doc = Sample();
  doc->FileName = Path("locked.doc");
  WriteFile(doc->FileName, "locked");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 2);
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadFile(doc->FileName), "locked");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"locked.doc"});
}

}  // namespace
}  // namespace qv::test
