/*
 * Checks how a load recognises a Word document inside a compound file and what it keeps from it.
 * The probe looks for the main stream and its first two words, and on success leaves the storage,
 * the stream and the start of that stream in the load context, where format detection and the
 * reader find them. The cases call the probe on an opened and buffered file; the last tests go
 * through LoadPath, including the messages shown and the release of the storage.
 */
#include "formats/word/WordStorageProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "../rtf/LoaderTestSupport.h"
#include "formats/rtf/Loader.h"
#include "platform/storage/CompoundFile.h"

namespace qv::test {
namespace {

// A compound file whose "WordDocument" stream begins with wIdent and nFib and holds size
// bytes in all; other streams by name with a byte each.
std::string WordFile(uint16_t ident, uint16_t nFib, size_t size,
                     const std::vector<std::string>& others = {"1Table"},
                     const char* mainName = "WordDocument") {
  TCompoundWriter writer;
  std::string main(size, '\0');
  // The filling runs 3, 10, 17 and so on, so the bytes behind the header are not just zeros when
  // the copy in the context is compared with the stream.
  for (size_t i = 0; i < size; ++i) main[i] = static_cast<char>(i * 7 + 3);
  // Both words are stored low byte first: 0xA5EC becomes EC A5, and 193 becomes C1 00.
  const uint8_t head[4] = {static_cast<uint8_t>(ident), static_cast<uint8_t>(ident >> 8),
                           static_cast<uint8_t>(nFib), static_cast<uint8_t>(nFib >> 8)};
  // The length is limited on both sides because replace would otherwise lengthen a shorter string,
  // and the stream of 3 bytes would be written with 4.
  main.replace(0, std::min<size_t>(4, size), reinterpret_cast<const char*>(head), std::min<size_t>(4, size));
  writer.CreateStream(mainName)->WriteAt(0, main.data(), main.size());
  for (const std::string& name : others) writer.CreateStream(name)->WriteAt(0, "t", 1);
  return writer.CommitToBytes();
}

class WordStorageProbeTest : public LoadFixture {
 protected:
  std::string File(const std::string& name, const std::string& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
};

TEST_F(WordStorageProbeTest, AcceptsWordStreamsByIdentAndVersion) {
  // The cases stand on both sides of the limits: nFib 101 is accepted and 100 is not, and 100
  // bytes are enough while 3 cannot hold both words.
  const struct {
    const char* name;
    std::string bytes;
    bool word;
  } cases[] = {
      {"word97", WordFile(0xA5EC, 193, 6000), true},
      {"word6", test::ReadFile(std::string(QV_FIXTURES) + "/doc/word6.doc"), true},
      {"fixture97", test::ReadFile(std::string(QV_FIXTURES) + "/doc/word97.doc"), true},
      {"fixture-v4", test::ReadFile(std::string(QV_FIXTURES) + "/doc/word97-v4.doc"), true},
      {"lowest nFib", WordFile(0xA5DC, 101, 2000), true},
      {"short stream", WordFile(0xA5EC, 193, 100), true},  // the rest of the FIB reads as zeros
      {"nFib 100", WordFile(0xA5EC, 100, 6000), false},
      {"other ident", WordFile(0xA5ED, 193, 6000), false},
      {"stream of 3 bytes", WordFile(0xA5EC, 193, 3), false},
      {"no WordDocument", WordFile(0xA5EC, 193, 6000, {}, "WordDoc"), false},
      {"damaged", test::ReadFile(std::string(QV_FIXTURES) + "/hostile/compound_file/fat-loop.cfb"), false},
      {"truncated", WordFile(0xA5EC, 193, 6000).substr(0, 1000), false},
      {"rtf", "{\\rtf1 text}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileLoad load(File(c.name, c.bytes), kFormatDetect);
    ASSERT_TRUE(OpenDocumentFile(load.context));
    BeginFileInput(load.context);
    // The buffer is filled first, so the probe meets a file whose position has already moved.
    load.context.RawFill = true;
    FillInputBuffer(load.context);
    // Seeking by 0 from the current place only reports the position. The probe has to put it back,
    // because the loader goes on reading from there.
    const off_t before = ::lseek(load.doc.FileHandle, 0, SEEK_CUR);
    EXPECT_EQ(IsWordStorage(load.context), c.word);
    EXPECT_EQ(::lseek(load.doc.FileHandle, 0, SEEK_CUR), before);
    EXPECT_EQ(load.context.StorageState, c.word ? ssWordStorage : ssNotStorage);
    EXPECT_EQ(WordStorage(load.context) != nullptr, c.word);
    EXPECT_EQ(load.context.Stream != nullptr, c.word);
    if (c.word) {
      // The FIB holds the stream's first 1536 bytes, zeros behind a shorter stream.
      TCompoundStream& stream = *WordDocumentStream(load.context);
      // The array starts as zeros and the read stops at the end of the stream, so for the stream
      // of 100 bytes the last 1436 bytes are expected to be zero.
      std::array<uint8_t, kFibSize> want{};
      ASSERT_EQ(stream.Read(0, want.data(), std::min<size_t>(kFibSize, stream.Size())), TStorageError::None);
      EXPECT_EQ(load.context.Fib, want);
      EXPECT_EQ(DetectFormat(load.context), fcDoc);
    } else {
      EXPECT_NE(DetectFormat(load.context), fcDoc);
    }
    CloseFileShared(load.doc.FileHandle);
    // The system can give the same descriptor number to the next file, so the closed one must not
    // stay in the document.
    load.doc.FileHandle = -1;
  }
}

TEST_F(WordStorageProbeTest, MemoryLoadsAreNotProbed) {
  // These bytes are accepted when they come from a file, so only the memory source explains the
  // refusal. The request points into this string, which has to live as long as the context.
  const std::string bytes = WordFile(0xA5EC, 193, 6000);
  TDoc doc(true);
  TDocOpeningOptions request;
  request.Source = lsMemory;
  request.Memory = reinterpret_cast<const uint8_t*>(bytes.data());
  request.Length = static_cast<int32_t>(bytes.size());
  TLoadContext context(doc, request);
  BeginMemoryInput(context, request.Memory, request.Length);
  EXPECT_FALSE(IsWordStorage(context));
  EXPECT_EQ(context.StorageState, ssNotStorage);
}

TEST_F(WordStorageProbeTest, ADetectedDocumentFailsUntilItsReaderIsInstalled) {
  TMessageRecorder recorder;
  // One answer is queued for each of the two loads, as each ends with one message.
  recorder.Answer(mrOk).Answer(mrOk);
  TDoc doc(true);
  TDocOpeningOptions out;
  const std::string path = File("a.doc", WordFile(0xA5EC, 193, 6000));
  EXPECT_FALSE(LoadPath(doc, path, kFormatDetect, &out));
  EXPECT_EQ(out.Format, fcDoc);
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Text, "Error opening document \"" + path + "\".");
  EXPECT_EQ(doc.FileHandle, -1);
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
  // Asked for as DOC, it passes its check without a question.
  TDoc again(true);
  EXPECT_FALSE(LoadPath(again, path, fcDoc, &out));
  EXPECT_EQ(out.Format, fcDoc);
  // The count has grown by just one, the error of the second load, so no question about the format
  // came before it.
  EXPECT_EQ(recorder.Calls.size(), 2u);
}

// The reader sees the probe's storage and stream; the loader lets go of both afterwards.
TEST_F(WordStorageProbeTest, TheReaderGetsTheStorageAndTheLoaderReleasesIt) {
  // The reader captures nothing, so it reports through statics. The storage is watched through a
  // weak pointer, since a shared one would keep it alive and expired() could not become true.
  static std::weak_ptr<void> seenStorage;
  static std::string seenTable;
  TScopedReader reader(fcDoc, [](TLoadContext& context) {
    seenStorage = context.Storage;
    TCompoundFile* file = WordStorage(context);
    if (!file) return false;
    auto table = file->OpenStream("1Table");
    // A failure to find or read the table stream makes the reader return false, which shows up as
    // a failed LoadPath below.
    return table && table->ReadAll(seenTable) == TStorageError::None;
  });
  TDoc doc(true);
  TDocOpeningOptions out;
  EXPECT_TRUE(LoadPath(doc, File("b.doc", WordFile(0xA5EC, 193, 6000)), kFormatDetect, &out));
  EXPECT_EQ(out.Format, fcDoc);
  EXPECT_EQ(seenTable, "t");
  EXPECT_TRUE(seenStorage.expired());
}

}  // namespace
}  // namespace qv::test
