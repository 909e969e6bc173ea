/*
 * Checks how a load opens its source and moves the bytes through a sliding window.
 * OpenDocumentFile gets a handle, by way of a copy or a question to the user if need be;
 * BeginFileInput then starts the window, and FillInputBuffer refills it, keeping the bytes from
 * Pos on at the front. Consumed plus Pos is the place in the file. Message boxes are answered by a
 * scripted recorder, so the number and text of the questions are part of what is tested. Files
 * locked by others, devices, missing files and files that shrink are covered as well.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LoadTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"

namespace qv {
namespace {

using test::Bytes;
using test::LoadFixture;
using test::PatternBytes;
using test::ReadToEnd;
using test::TFileLoad;
using test::TMessageRecorder;

class LoadInputTest : public LoadFixture {};

TEST_F(LoadInputTest, FillsWholeBlocksAndKeepsTheTail) {
  struct TCase {
    size_t size;
    int32_t keep;
    std::vector<int32_t> limits;  // empty: not checked
  };
  // A fill takes 65536 bytes, but a rest of up to 32 more is taken along: 65568 fits one window,
  // while 65569 needs 65536 and then 33. A kept tail counts towards the window: with 31 kept, the
  // last example gives 65536, then 31 + 65536 = 65567, then 31 + 32 = 63.
  const TCase cases[] = {
      {0, 0, {0}},
      {1, 0, {1}},
      {65568, 0, {65568}},           // one block
      {65569, 0, {65536, 33}},       // two
      {65569, 31, {65536, 64}},      // the tail of 31 stays in front of the rest
      {65536 + 65568, 31, {65536, 65567, 63}},
      {300001, 31, {}},
      {300001, 5, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, tail " << c.keep);
    const std::vector<uint8_t> content = PatternBytes(c.size, uint32_t(c.size));
    test::WriteBytes(Path("f.rtf"), content);
    TFileLoad load(Path("f.rtf"));
    ASSERT_TRUE(OpenDocumentFile(load.context));
    EXPECT_EQ(load.context.FileSize, int64_t(c.size));
    BeginFileInput(load.context);
    std::vector<int32_t> limits;
    EXPECT_EQ(ReadToEnd(load.context, c.keep, &limits), content);
    if (!c.limits.empty()) {
      EXPECT_EQ(limits, c.limits);
    }
    for (int32_t limit : limits) EXPECT_LE(limit, kInputMaxLimit);
    // Consumed counts the bytes before the window. For 65569 bytes with a tail of 31 it ends at
    // 65505, and the last window of 64 completes the size.
    EXPECT_EQ(load.context.Consumed + load.context.Limit, int64_t(c.size));
  }
}

// The size noted at opening is no longer true once the file is cut, so the reader has to go by
// what each read returns.
TEST_F(LoadInputTest, AFileThatShrinksWhileReadEndsCleanly) {
  const std::vector<uint8_t> content = PatternBytes(200000);
  test::WriteBytes(Path("f.rtf"), content);
  TFileLoad load(Path("f.rtf"));
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  FillInputBuffer(load.context);
  ASSERT_EQ(load.context.Limit, kInputBlockRead);
  ASSERT_EQ(truncate(Path("f.rtf").c_str(), 70000), 0);
  // Leaves 10 bytes unread, which the next fill must carry to the front of the window.
  load.context.Pos = load.context.Limit - 10;
  FillInputBuffer(load.context);
  EXPECT_TRUE(load.context.AtEnd);
  // After the cut, 70000 - 65536 = 4464 bytes are left to read, so the window holds 4474 with the
  // tail.
  EXPECT_EQ(load.context.Limit, 10 + (70000 - kInputBlockRead));
  EXPECT_TRUE(std::equal(load.context.Buffer, load.context.Buffer + load.context.Limit,
                         content.begin() + kInputBlockRead - 10));
  // The rest of the buffer must be zero; otherwise bytes of the longer window before would still
  // stand behind the limit.
  for (int32_t i = load.context.Limit; i < kInputBufferSize; ++i)
    ASSERT_EQ(load.context.Buffer[i], 0) << i;
}

// The window is the caller's own block and not a copy, as the pointer comparison shows, so the
// block has to outlive the context.
TEST_F(LoadInputTest, AMemorySourceIsOneWindow) {
  const std::vector<uint8_t> block = Bytes("{\\rtf1 memory}");
  TDoc doc(true);
  TDocOpeningOptions request;
  request.Source = lsMemory;
  TLoadContext context(doc, request);
  BeginMemoryInput(context, block.data(), int32_t(block.size()));
  EXPECT_TRUE(context.AtEnd);
  FillInputBuffer(context);  // nothing more to give
  EXPECT_EQ(context.Buffer, block.data());
  EXPECT_EQ(context.Limit, int32_t(block.size()));
}

// A load started inside another must not write over the outer one's unread bytes. The swap gives
// it a separate zeroed block of full size, and the end of the scope brings the outer block back
// with its content.
TEST_F(LoadInputTest, NestedLoadsSwapInTheirOwnBlock) {
  uint8_t* shared = SharedInputBuffer();
  shared[0] = 'A';
  {
    TInputBlockSwap swap;
    EXPECT_NE(SharedInputBuffer(), shared);
    EXPECT_EQ(SharedInputBuffer()[kInputBufferSize - 1], 0);
    SharedInputBuffer()[0] = 'B';
  }
  EXPECT_EQ(SharedInputBuffer(), shared);
  EXPECT_EQ(shared[0], 'A');
}

TEST_F(LoadInputTest, PlainByteRuns) {
  struct TCase {
    std::string text;
    int32_t count;
  };
  // The count is the length of the run before the first byte that needs handling. Bytes from 0x80
  // up and 0x7f are plain apart from 0x96, 0x97 and 0xa0. The case with a zero byte states its
  // length, since the literal would otherwise end there.
  const TCase cases[] = {
      {"", 0},
      {"abcdefgh", 8},
      {"abc\\par", 3},
      {"abcd{", 4},
      {"abcde}", 5},
      {"\x96x", 0},
      {"ab\x97", 2},
      {"abcdefg\xa0", 7},
      {"abcd\r\n", 4},
      {std::string("abc\0def", 7), 3},
      {"\xff\xfe\x80\x7f~", 5},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CountPlainTextBytes(reinterpret_cast<const uint8_t*>(c.text.data()),
                                  int32_t(c.text.size())),
              c.count)
        << c.text;
  int plain = 0;
  for (int b = 0; b < 256; ++b) plain += IsPlainTextByte(uint8_t(b));
  // Not plain are the 32 control codes and six others, the ones that stop a run in the cases
  // above: backslash, both braces, 0x96, 0x97 and 0xa0.
  EXPECT_EQ(plain, 256 - 32 - 6);
  // Every byte at every place of a long run (the wide steps, their ends and the tail): the
  // count stops at it exactly when it is not plain.
  for (int b = 0; b < 256; ++b) {
    for (int32_t at = 0; at < 40; ++at) {
      std::string run(40, 'a');
      run[static_cast<size_t>(at)] = static_cast<char>(b);
      const int32_t expected = IsPlainTextByte(uint8_t(b)) ? 40 : at;
      ASSERT_EQ(CountPlainTextBytes(reinterpret_cast<const uint8_t*>(run.data()), 40), expected) << b << " at " << at;
      // With the length cut to just before the byte, the answer is the full length whatever that
      // byte is, so nothing past the given count may affect the result.
      ASSERT_EQ(CountPlainTextBytes(reinterpret_cast<const uint8_t*>(run.data()), at), at) << b << " at " << at;
    }
  }
}

TEST_F(LoadInputTest, OpensReadWriteAndReadOnlyForTheClipBank) {
  test::WriteBytes(Path("a.rtf"), Bytes("{\\rtf1 a}"));
  {
    // The scope closes this load before the file is opened again below; while it lives, its
    // read-write open conflicts with any other.
    TFileLoad load(Path("a.rtf"));
    ASSERT_TRUE(OpenDocumentFile(load.context));
    EXPECT_GE(load.doc.FileHandle, 0);
    EXPECT_EQ(load.context.OpenedFileName, Path("a.rtf"));
    EXPECT_FALSE(load.doc.Flag(dfReadOnlyOpen));
    EXPECT_FALSE(load.doc.Flag(dfOpenedFromCopy));
    // A second instance's open of the same document conflicts with it.
    EXPECT_TRUE(IsFileInUse(Path("a.rtf")));
  }
  test::TTestDispatcher dispatcher;
  dispatcher.SetStateFlags(dsLoadingClipBank);
  TFileLoad load(Path("a.rtf"));
  ASSERT_TRUE(OpenDocumentFile(load.context));
  EXPECT_TRUE(load.doc.Flag(dfReadOnlyOpen));
  // Two read-only opens do not conflict.
  const TFileHandle other =
      CreateFileShared(Path("a.rtf"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // The second open asks for reading and shares reading only, so it would fail if the load held
  // the file for writing.
  EXPECT_NE(other, kInvalidFileHandle);
  CloseFileShared(other);
}

// While another process holds the file, the load asks once, works on a copy in the temp folder and
// removes that copy when it ends.
TEST_F(LoadInputTest, ALockedFileIsCopiedAfterTheQuestion) {
  const std::vector<uint8_t> content = PatternBytes(100000);
  test::WriteBytes(Path("locked.rtf"), content);
  test::TOtherProcessHoldsFile other(Path("locked.rtf"));
  ASSERT_TRUE(other.Held());
  // Declared outside the scope because the path is needed once more after the load, and with it
  // the copy, is gone.
  std::string copy;
  {
    TMessageRecorder recorder;
    recorder.Answer(mrYes);
    TFileLoad load(Path("locked.rtf"));
    ASSERT_TRUE(OpenDocumentFile(load.context));
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Number, 0);
    EXPECT_EQ(recorder.Calls[0].Kind, mkConfirmation);
    EXPECT_EQ(recorder.Calls[0].Text,
              "File \"" + Path("locked.rtf") + "\" is used by another program. Make a copy?");
    copy = load.context.OpenedFileName;
    EXPECT_EQ(copy, load.context.CopyFileName);
    EXPECT_TRUE(load.context.CopyMade);
    EXPECT_EQ(copy.rfind(TempFolder() + "~Qvn", 0), 0u) << copy;
    EXPECT_TRUE(load.doc.Flag(dfOpenedFromCopy));
    EXPECT_FALSE(load.doc.Flag(dfReadOnlyOpen));
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    // Read and write for the owner and nothing for others, so a copy in the temp folder does not
    // open the document to other users.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    BeginFileInput(load.context);
    EXPECT_EQ(ReadToEnd(load.context, 31), content);
  }
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "the copy outlived the load";
}

// Three separate ways to get the copy without a box: a stored answer, a quiet document and a
// dispatcher flag. The recorder has no answers and must stay without calls to the end.
TEST_F(LoadInputTest, ALockedFileWithoutQuestion) {
  test::WriteBytes(Path("locked.rtf"), Bytes("{\\rtf1 x}"));
  test::TOtherProcessHoldsFile other(Path("locked.rtf"));
  ASSERT_TRUE(other.Held());
  TMessageRecorder recorder;  // no box may appear
  {
    SetOptionalMessageAnswer(kLockedFileMessage, 0x80 | mbYes);  // "Do not ask again": Yes
    TFileLoad load(Path("locked.rtf"));
    EXPECT_TRUE(OpenDocumentFile(load.context));
    EXPECT_TRUE(load.doc.Flag(dfOpenedFromCopy));
    // Cleared here so that the two cases below cannot succeed through the stored answer.
    SetOptionalMessageAnswer(kLockedFileMessage, 0);
  }
  {
    TFileLoad load(Path("locked.rtf"));
    load.doc.SetFlag(dfQuiet, true);
    EXPECT_TRUE(OpenDocumentFile(load.context));
    EXPECT_TRUE(load.doc.Flag(dfOpenedFromCopy));
  }
  {
    test::TTestDispatcher dispatcher;
    dispatcher.SetStateFlags(dsNoCopyQuestion);
    TFileLoad load(Path("locked.rtf"));
    EXPECT_TRUE(OpenDocumentFile(load.context));
  }
  EXPECT_TRUE(recorder.Calls.empty());
}

// Declining leaves the document with no file at all: the handle stays -1 and no copy is made.
TEST_F(LoadInputTest, ALockedFileIsNotCopiedOnNo) {
  test::WriteBytes(Path("locked.rtf"), Bytes("{\\rtf1 x}"));
  test::TOtherProcessHoldsFile other(Path("locked.rtf"));
  TMessageRecorder recorder;
  recorder.Answer(mrNo);
  TFileLoad load(Path("locked.rtf"));
  EXPECT_FALSE(OpenDocumentFile(load.context));
  EXPECT_EQ(load.doc.FileHandle, -1);
  EXPECT_FALSE(load.context.CopyMade);
}

TEST_F(LoadInputTest, AFailedCopyAsksRetryOrCancel) {
  test::WriteBytes(Path("locked.rtf"), Bytes("{\\rtf1 x}"));
  test::TOtherProcessHoldsFile other(Path("locked.rtf"));
  std::string temp = TempFolder();
  ASSERT_EQ(rmdir(temp.c_str()), 0);  // nowhere to put the copy
  TMessageRecorder recorder;
  // Yes agrees to the copy, Retry follows the first failure and Cancel the second. That makes
  // three calls: call 0 is the question, calls 1 and 2 are the errors.
  recorder.Answer(mrYes).Answer(mrRetry).Answer(mrCancel);
  TFileLoad load(Path("locked.rtf"));
  EXPECT_FALSE(OpenDocumentFile(load.context));
  ASSERT_EQ(recorder.Calls.size(), 3u);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(recorder.Calls[i].Text,
              "Error making a copy of file \"" + Path("locked.rtf") + "\".");
    EXPECT_EQ(recorder.Calls[i].Kind, mkError);
    EXPECT_EQ(recorder.Calls[i].Buttons, kButtonsRetryCancel);
  }
  EXPECT_FALSE(load.context.CopyMade);
  // Puts the folder back for whatever uses it after this test.
  mkdir(temp.c_str(), 0700);
}

// Each Retry leads to one more attempt and one more box, so two of them and a Cancel make three.
TEST_F(LoadInputTest, CannotOpenFileLoopsOnRetry) {
  TMessageRecorder recorder;
  recorder.Answer(mrRetry).Answer(mrRetry).Answer(mrCancel);
  TFileLoad load(Path("missing.rtf"));
  EXPECT_FALSE(OpenDocumentFile(load.context));
  ASSERT_EQ(recorder.Calls.size(), 3u);
  for (const auto& call : recorder.Calls) {
    EXPECT_EQ(call.Text, "Cannot open file \"" + Path("missing.rtf") + "\".");
    EXPECT_EQ(call.Kind, mkError);
    EXPECT_EQ(call.Buttons, kButtonsRetryCancel);
  }
}

// A device or a named pipe is no document: the error, never an empty document or a wait.
TEST_F(LoadInputTest, OnlyRegularFilesOpen) {
  // Opening a pipe can wait for a writer and /dev/zero never ends, so each case runs in a child
  // process, where a hang does not stop the whole test program. A link is judged by its target:
  // the one to a regular file opens, the one to a device does not.
  ASSERT_EQ(mkfifo(Path("pipe.rtf").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.rtf").c_str()), 0);
  test::WriteBytes(Path("real.rtf"), Bytes("{\\rtf1 x}"));
  ASSERT_EQ(symlink(Path("real.rtf").c_str(), Path("link.rtf").c_str()), 0);
  const struct {
    std::string path;
    bool opens;
  } cases[] = {{"/dev/zero", false},        {"/dev/null", false}, {Path("zero.rtf"), false},
               {Path("pipe.rtf"), false},   {Path(""), false},    {Path("link.rtf"), true}};
  for (const auto& c : cases) {
    const test::TChildResult child = test::RunInChild(
        [&] {
          TMessageRecorder recorder;
          recorder.AnswerAlways(mrCancel);
          TFileLoad load(c.path);
          const bool opened = OpenDocumentFile(load.context);
          // The exit codes tell the failures apart: 1 for the wrong outcome, 2 for a message
          // although the file opened, 3 for anything but one message and 4 for the wrong text.
          if (opened != c.opens) return 1;
          if (opened) return recorder.Calls.empty() ? 0 : 2;
          if (recorder.Calls.size() != 1) return 3;
          return recorder.Calls[0].Text == "Cannot open file \"" + c.path + "\"." ? 0 : 4;
        },
        10);
    EXPECT_TRUE(child.Passed()) << c.path << ": " << child.Describe();
  }
}

TEST_F(LoadInputTest, RetryFindsAFileThatAppeared) {
  TMessageRecorder recorder;
  recorder.Answer(mrRetry);
  TFileLoad load(Path("late.rtf"));
  // The first failure's question: the file is made before the answer is taken.
  struct TMaker : IMessageBoxView {
    std::string path;
    IMessageBoxView* next;
    // Creates the file first and only then passes the request on, so the Retry that the recorder
    // answers finds it there.
    TMessageAnswer Show(const TMessageRequest& r) override {
      test::WriteBytes(path, Bytes("{\\rtf1}"));
      return next->Show(r);
    }
  } maker;
  maker.path = Path("late.rtf");
  maker.next = &recorder;
  // The maker takes the recorder's place and forwards to it. The former view is put back before
  // both local objects go out of scope.
  IMessageBoxView* previous = SetMessageBoxView(&maker);
  EXPECT_TRUE(OpenDocumentFile(load.context));
  SetMessageBoxView(previous);
  EXPECT_EQ(recorder.Calls.size(), 1u);
}

// Opens the file as OpenDocumentFile does; the result as an exit code: 0 opened read-only
// without any message, 1 not opened, 2 opened read-write, 3 a message appeared.
int OpenWithoutWritePermission(const std::string& path) {
  TMessageRecorder recorder;
  recorder.AnswerAlways(mrCancel);
  TFileLoad load(path);
  const bool ok = OpenDocumentFile(load.context);
  // Messages are looked at first, so an open that failed with a box gives 3; 1 is left for a
  // failure without any message.
  if (!recorder.Calls.empty()) return 3;
  if (!ok) return 1;
  return load.doc.Flag(dfReadOnlyOpen) ? 0 : 2;
}

// Missing write permission is no error: the document opens read-only and no box appears. The
// superuser ignores the permission bits, which is why the test takes two routes.
TEST_F(LoadInputTest, AFileWithoutWritePermissionOpensReadOnlySilently) {
  if (geteuid() != 0) {
    test::WriteBytes(Path("ro.rtf"), Bytes("{\\rtf1 ro}"));
    ASSERT_EQ(chmod(Path("ro.rtf").c_str(), 0444), 0);
    EXPECT_EQ(OpenWithoutWritePermission(Path("ro.rtf")), 0);
    return;
  }
  // As the superuser every file is writable: an unprivileged child process opens it.
  char folder[] = "/tmp/qv-readonly-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // mkdtemp makes the folder accessible to its owner only; the unprivileged child needs these
  // rights to reach the file inside.
  chmod(folder, 0755);
  const std::string path = std::string(folder) + "/ro.rtf";
  test::WriteBytes(path, Bytes("{\\rtf1 ro}"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group is changed first, because after giving up the superuser id the process may no
    // longer change it. Exit code 9 lies outside the 0 to 3 of the open itself.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    // _exit ends the child at once, without running the exit handlers and buffers it inherited
    // from the test program.
    _exit(OpenWithoutWritePermission(path));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Removed before the assertions, since a failed ASSERT would return and leave the folder behind.
  unlink(path.c_str());
  rmdir(folder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LoadInputTest, ReadingProgressFollowsTheWindow) {
  test::TFakeEditShell shell;
  IEditShell* previous = SetEditShell(&shell);
  test::WriteBytes(Path("f.rtf"), PatternBytes(100000));
  TFileLoad load(Path("f.rtf"));
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  SetLoadProgressShown(true);
  FillInputBuffer(load.context);
  load.context.Pos = load.context.Limit - 3;
  FillInputBuffer(load.context);
  // The first window starts at 0 and is left at 65533, so the second starts there and the progress
  // shows that place in the file.
  EXPECT_EQ(shell.ProgressPosition, kInputBlockRead - 3);
  load.context.Pos = 10;
  ShowReadingProgress(load.context);
  // Within a window the position is its start plus Pos: 65533 + 10 = 65543.
  EXPECT_EQ(shell.ProgressPosition, kInputBlockRead - 3 + 10);
  // The shell is a local object, so the former one has to be back before the test returns.
  SetEditShell(previous);
}

}  // namespace
}  // namespace qv
