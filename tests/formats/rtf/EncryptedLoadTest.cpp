// Loading encrypted documents through the input buffer: the password steps and the check
// of the whole file before any byte reaches a reader.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "LoadTestSupport.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {

using test::Bytes;
using test::PatternBytes;
using test::TFileLoad;
using test::TMessageRecorder;
using test::TScriptedDialogs;

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const std::string kPassword = "correct horse";

// Writes an encrypted doc.cod before each test. A test scripts the dialog answers first and then
// loads the file, because the password is asked for during the first fill, not when the file is
// opened.
class EncryptedLoadTest : public test::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    rtf = Bytes("{\\rtf1\\ansi An encrypted document.\\par}");
    Write(rtf);
  }
  void Write(const std::vector<uint8_t>& text, const std::string& password = kPassword) {
    test::WriteBytes(Path("doc.cod"), EncipherDocument(text, BytesOf(password)));
  }
  // Opens and reads the document to its end; the RTF as a reader sees it (from byte 42,
  // without the check block).
  std::vector<uint8_t> Load(TFileLoad& load) {
    EXPECT_TRUE(OpenDocumentFile(load.context));
    BeginFileInput(load.context);
    // Reading starts behind the header and keeps a tail of 31 bytes at each fill. What comes back
    // is the body followed by the check block.
    std::vector<uint8_t> all = test::ReadToEnd(load.context, 31, nullptr, kCodHeaderSize);
    // The size test keeps the subtraction from wrapping around when less than a check block was
    // read.
    if (all.size() >= kCodCheckBlockSize) all.resize(all.size() - kCodCheckBlockSize);
    return all;
  }
  // The document holds its password scrambled, so it is unscrambled before the comparison.
  bool PasswordIs(const TDoc& doc, const std::string& plain) {
    return EncryptionManager().DecryptText(doc.Password.Span()).SameAs(BytesOf(plain));
  }

  std::vector<uint8_t> rtf;
};

TEST_F(EncryptedLoadTest, TheTypedPasswordOpensTheDocument) {
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);
  TMessageRecorder recorder;
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  EXPECT_EQ(Load(load), rtf);
  EXPECT_TRUE(PasswordIs(load.doc, kPassword));
  EXPECT_FALSE(load.doc.Password.SameAs(BytesOf(kPassword)));  // kept scrambled
}

TEST_F(EncryptedLoadTest, ALongDocumentIsDecipheredAcrossBlocks) {
  rtf = PatternBytes(200000);
  Write(rtf);
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  EXPECT_EQ(Load(load), rtf);
}

TEST_F(EncryptedLoadTest, CancelEndsTheLoadSilently) {
  TScriptedDialogs dialogs;
  // An empty answer stands for a cancelled dialog. The load then ends with EAbort, which shows no
  // message, and the document keeps no password.
  dialogs.Answer(std::nullopt);
  TMessageRecorder recorder;
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  EXPECT_THROW(FillInputBuffer(load.context), EAbort);
  EXPECT_TRUE(recorder.Calls.empty());
  EXPECT_TRUE(load.doc.Password.empty());
}

TEST_F(EncryptedLoadTest, ATypedWrongPasswordBringsTheQuestion) {
  {
    TScriptedDialogs dialogs;
    dialogs.Answer("wrong").Answer(kPassword);
    TMessageRecorder recorder;
    // Yes leads back to the password dialog, which takes its second answer. In the second block No
    // ends the load with EAbort.
    recorder.Answer(mrYes);
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    EXPECT_EQ(Load(load), rtf);
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Text,
              "Incorrect password. Would you like to try opening this encrypted document with "
              "another password?");
    EXPECT_EQ(recorder.Calls[0].Kind, mkConfirmation);
    EXPECT_EQ(recorder.Calls[0].Buttons, kButtonsYesNo);
  }
  {
    TScriptedDialogs dialogs;
    dialogs.Answer("wrong");
    TMessageRecorder recorder;
    recorder.Answer(mrNo);
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    ASSERT_TRUE(OpenDocumentFile(load.context));
    BeginFileInput(load.context);
    EXPECT_THROW(FillInputBuffer(load.context), EAbort);
    EXPECT_TRUE(load.doc.Password.empty());
  }
}

TEST_F(EncryptedLoadTest, ARememberedPasswordThatFailsIsDroppedSilently) {
  // With reuse on, the remembered password is tried before the dialog. Nobody typed it just now,
  // so its failure leads straight to the dialog without the question about an incorrect password.
  Options().LoadSave.ReuseEncPass = 1;
  EncryptionManager().SetOpeningPassword(EncryptionManager().EncryptText(BytesOf("stale")));
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);
  TMessageRecorder recorder;  // no question
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  EXPECT_EQ(Load(load), rtf);
  EXPECT_EQ(dialogs.Asked, 1);
  EXPECT_TRUE(recorder.Calls.empty());
}

TEST_F(EncryptedLoadTest, ARememberedPasswordIsTriedOnlyWhileReuseIsOn) {
  EncryptionManager().SetOpeningPassword(EncryptionManager().EncryptText(BytesOf(kPassword)));
  {
    Options().LoadSave.ReuseEncPass = 1;
    // No answer is scripted, so the load can only succeed through the remembered password.
    TScriptedDialogs dialogs;  // not asked
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    EXPECT_EQ(Load(load), rtf);
  }
  {
    // The value 2 does not count as on, although it is not zero: the same password is still
    // remembered, yet the dialog is asked.
    Options().LoadSave.ReuseEncPass = 2;
    TScriptedDialogs dialogs;
    dialogs.Answer(kPassword);
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    EXPECT_EQ(Load(load), rtf);
    EXPECT_EQ(dialogs.Asked, 1);
  }
}

TEST_F(EncryptedLoadTest, TheSaveAsNameAndPasswordAreUsed) {
  test::TTestDispatcher dispatcher;
  dispatcher.SaveAsName = Path("DOC.cod");  // names compare without case
  dispatcher.SaveAsPlain = kPassword;
  {
    TScriptedDialogs dialogs;  // not asked
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    EXPECT_EQ(Load(load), rtf);
    EXPECT_TRUE(PasswordIs(load.doc, kPassword));
  }
  // Another file name: the dialog asks.
  dispatcher.SaveAsName = Path("other.cod");
  TScriptedDialogs again;
  again.Answer(kPassword);
  TFileLoad second(Path("doc.cod"), fcEncrypted);
  EXPECT_EQ(Load(second), rtf);
}

TEST_F(EncryptedLoadTest, ADamagedFileFailsLikeAWrongPasswordBeforeAnyByteIsUsed) {
  std::vector<uint8_t> file = Bytes(test::ReadFile(Path("doc.cod")));
  // The check block takes the last 16 bytes, so size - 20 is the fourth byte from the end of the
  // body.
  file[file.size() - 20] ^= 1;  // a body byte near the end
  test::WriteBytes(Path("doc.cod"), file);
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);
  TMessageRecorder recorder;
  recorder.Answer(mrNo);
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  // The very first fill throws, although the damage lies near the end: the whole file is checked
  // before a reader gets its first bytes. Damage cannot be told from a wrong password, so the same
  // question appears.
  EXPECT_THROW(FillInputBuffer(load.context), EAbort);
  EXPECT_EQ(recorder.Calls.size(), 1u);
}

TEST_F(EncryptedLoadTest, AFillWithNothingConsumedKeepsTheFirstBlock) {
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);  // asked once only
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  FillInputBuffer(load.context);
  // The document is small enough for one fill: 39 bytes of text and 58 around them make 97.
  ASSERT_TRUE(load.context.AtEnd);
  const std::vector<uint8_t> first(load.context.Buffer, load.context.Buffer + load.context.Limit);
  FillInputBuffer(load.context);  // nothing read: the window stays
  EXPECT_EQ(std::vector<uint8_t>(load.context.Buffer, load.context.Buffer + load.context.Limit),
            first);
  // The window still begins with the header, so the text is found kCodHeaderSize bytes in.
  EXPECT_TRUE(std::equal(rtf.begin(), rtf.end(), first.begin() + kCodHeaderSize));
}

TEST_F(EncryptedLoadTest, RawFillsAreNotDeciphered) {
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  ASSERT_TRUE(OpenDocumentFile(load.context));
  BeginFileInput(load.context);
  // With this set the fill delivers the file as stored, header and check block included, and no
  // password is needed, so no dialog is scripted.
  load.context.RawFill = true;
  FillInputBuffer(load.context);
  const std::string file = test::ReadFile(Path("doc.cod"));
  EXPECT_EQ(std::string(load.context.Buffer, load.context.Buffer + load.context.Limit), file);
}

TEST_F(EncryptedLoadTest, TheCheckShowsItsProgressAndTheLoadResumesItsOwn) {
  test::TFakeEditShell shell;
  IEditShell* previous = SetEditShell(&shell);
  SetLoadProgressShown(true);
  TScriptedDialogs dialogs;
  dialogs.Answer(kPassword);
  TFileLoad load(Path("doc.cod"), fcEncrypted);
  EXPECT_EQ(Load(load), rtf);
  // The progress total is the size of the file, not of the text: 39 + 58 gives 97. The check runs
  // first under its own caption, and the loading caption follows with the same total.
  const std::string size = std::to_string(rtf.size() + 58);
  EXPECT_EQ(shell.Progress, (std::vector<std::string>{
                                "CRC check ... /" + size,
                                "Loading document \"" + Path("doc.cod") + "\" ... /" + size}));
  SetEditShell(previous);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Random texts of random sizes, enciphered and read back through the input buffer with a
// random tail kept at every fill; the first difference is named. Seed and count from
// QV_COD_SEED and QV_COD_ROUNDS for longer runs.
TEST_F(EncryptedLoadTest, RandomDocumentsComeBackWhateverTheTail) {
  const char* seedText = std::getenv("QV_COD_SEED");
  const char* roundsText = std::getenv("QV_COD_ROUNDS");
  uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20261214u;
  const int rounds = roundsText ? std::atoi(roundsText) : 12;
  // A linear congruential generator whose state wraps modulo 2^32. The shift drops the low bits,
  // which repeat with short periods and would spoil the small remainders taken below.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < rounds; ++round) {
    // About a third of the rounds use fewer than 300 bytes, where an empty or very short body
    // meets the header and the check block. Either branch draws once, so each round takes four
    // numbers in a fixed order and a seed always replays the same documents.
    const size_t size = next() % 3 == 0 ? next() % 300 : next() % 200000;
    // Tails of 0 to 31 bytes, so the unread rest carried into the next fill varies in length from
    // round to round.
    const int32_t keep = int32_t(next() % 32);
    rtf = PatternBytes(size, next());
    Write(rtf);
    TScriptedDialogs dialogs;
    dialogs.Answer(kPassword);
    TFileLoad load(Path("doc.cod"), fcEncrypted);
    ASSERT_TRUE(OpenDocumentFile(load.context));
    BeginFileInput(load.context);
    std::vector<uint8_t> got = test::ReadToEnd(load.context, keep, nullptr, kCodHeaderSize);
    // Checked before the resize, which would otherwise pad a short result with zeros and hide the
    // missing bytes.
    ASSERT_EQ(got.size(), size + kCodCheckBlockSize) << "round " << round << " seed " << seed;
    got.resize(size);
    // This form of mismatch takes no end for the second range. It needs `got` to be no longer than
    // `rtf`, which cutting off the check block ensures.
    const auto diff = std::mismatch(got.begin(), got.end(), rtf.begin());
    ASSERT_TRUE(diff.first == got.end())
        << "round " << round << ": size " << size << ", tail " << keep
        << ", first difference at byte " << (diff.first - got.begin());
  }
}

}  // namespace
}  // namespace qv
