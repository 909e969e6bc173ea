// A compound file committed through the writer entry's output (WriteOutputBytes): the entry
// replaces the document's file only when the format writer succeeds, and what it wrote is
// found again by the Word storage probe.
#include <gtest/gtest.h>

#include "../rtf/WriterTestSupport.h"
#include "formats/word/WordStorageProbe.h"
#include "platform/storage/CompoundFile.h"
#include "platform/storage/PropertySets.h"

namespace qv::test {
namespace {

std::string OutputText() {
  std::string text(5000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// A DOC writer's frame: the text at 1536 first, the FIB at 0 last, a table stream and the
// summary, committed into the output; no "Data" stream.
int32_t WriteCompoundOutput(TWriteContext& context) {
  TCompoundWriter writer;
  TWritableStream* word = writer.CreateStream("WordDocument");
  TWritableStream* table = writer.CreateStream("1Table");
  const std::string text = OutputText();
  word->Seek(1536);
  word->Write(text.data(), text.size());
  std::string fib(1536, '\0');
  fib[0] = '\xEC';
  fib[1] = '\xA5';
  fib[2] = '\xC1';
  table->Write("table", 5);
  word->WriteAt(0, fib.data(), fib.size());
  WriteSummaryInformation(writer, {{2, "Title"}, {4, "Author"}});
  const bool ok = writer.Commit([&](const uint8_t* data, size_t n) {
    WriteOutputBytes(context, data, static_cast<int32_t>(n));  // raises when the disk write fails
    return true;
  });
  if (!ok) return 2;
  try {
    FlushOutputBuffer(context);
  } catch (...) {
    return 2;
  }
  return 0;
}

// The DOC writer's slot holds WriteCompoundOutput for a scope.
class TCompoundWriterSlot {
 public:
  TCompoundWriterSlot() : previous_(SetDocWriter(fcDoc, &WriteCompoundOutput)) {}
  ~TCompoundWriterSlot() { SetDocWriter(fcDoc, previous_); }
  TCompoundWriterSlot(const TCompoundWriterSlot&) = delete;
  TCompoundWriterSlot& operator=(const TCompoundWriterSlot&) = delete;

 private:
  TDocWriter previous_;
};

class CompoundOutputTest : public WriterFixture {};

TEST_F(CompoundOutputTest, TheWriterEntryReplacesTheFileWithTheCommittedBytes) {
  TCompoundWriterSlot slot;
  auto doc = MakeDoc({TextPar("x")});
  doc->FileName = Path("out.doc");
  WriteFile(doc->FileName, "the old file");
  ASSERT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 0);
  const std::string bytes = ReadFile(doc->FileName);
  auto file = TCompoundFile::OpenBytes(bytes);
  ASSERT_NE(file, nullptr);
  std::string word;
  ASSERT_EQ(file->OpenStream("WordDocument")->ReadAll(word), TStorageError::None);
  EXPECT_EQ(word.substr(1536), OutputText());
  EXPECT_EQ(word.substr(0, 3), "\xEC\xA5\xC1");
  EXPECT_EQ(file->OpenStream("Data"), nullptr);
  TSummaryInformation summary;
  ASSERT_EQ(ReadSummaryInformation(*file, summary), TStorageError::None);
  EXPECT_EQ(summary.CodePage, 65001);
  ASSERT_EQ(summary.Strings.size(), 2u);
  EXPECT_EQ(summary.Strings[1].Value, "Author");

  // The probe recognises the file written.
  CloseFileShared(doc->FileHandle);
  doc->FileHandle = -1;
  TFileLoad load(doc->FileName, kFormatDetect);
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  load.context.RawFill = true;
  FillInputBuffer(load.context);
  EXPECT_EQ(DetectFormat(load.context), fcDoc);
  EXPECT_EQ(load.context.Fib[2], 0xC1);
  CloseFileShared(load.doc.FileHandle);
  load.doc.FileHandle = -1;
}

TEST_F(CompoundOutputTest, AWriteThatFailsPartWayLeavesTheOldFile) {
  TCompoundWriterSlot slot;
  TMessageRecorder recorder;
  recorder.AnswerAlways(mrCancel);
  auto doc = MakeDoc({TextPar("x")});
  doc->FileName = Path("kept.doc");
  WriteFile(doc->FileName, "the old file");
  const int64_t previous = SetReplacementWriteLimit(3000);
  EXPECT_EQ(ToFile(*doc, Whole(*doc), fcDoc), 2);
  SetReplacementWriteLimit(previous);
  EXPECT_EQ(ReadFile(doc->FileName), "the old file");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"kept.doc"});
}

}  // namespace
}  // namespace qv::test
