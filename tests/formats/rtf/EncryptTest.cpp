/*
 * Exercises encryption from the bare cipher up to whole documents. The lower tests check that
 * cipher and check sum do not depend on how a buffer is cut, and that hashing or scrambling a text
 * between two pieces does not disturb the stream in progress. The document tests encipher a text
 * with a password, decipher it again, and damage single bytes to see the result refused. The
 * encryption manager, options, shell and random source are shared state, so the order of
 * ResetKeys, EncryptBuffer and EndFile matters, and a replaced shell or source is put back.
 */
#include "formats/rtf/Encrypt.h"

#include <cstring>

#include "LoadTestSupport.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {

using test::Bytes;
using test::PatternBytes;

std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class EncryptTest : public test::LoadFixture {};

TEST_F(EncryptTest, AnySplitOfABufferGivesTheSameBytes) {
  const std::vector<uint8_t> plain = PatternBytes(1000);
  TCipherKey k1{}, k2{};
  for (int i = 0; i < 16; ++i) k1[i] = uint8_t(i * 7 + 1), k2[i] = uint8_t(200 - i);
  TCascadeCipher whole;
  whole.SetKeys(k1.data(), k2.data());
  std::vector<uint8_t> once = plain;
  whole.Encrypt(once.data(), once.size());
  EXPECT_NE(once, plain);
  // Each list holds ascending cut positions. {0} makes an empty first piece, and {1, 2, 3} makes
  // pieces of 1, 1, 1 and 997 bytes, so both empty calls and calls shorter than a cipher block are
  // covered.
  for (const std::vector<size_t>& cuts : std::vector<std::vector<size_t>>{
           {0}, {1}, {500}, {999}, {1, 2, 3}, {16, 17, 300, 301, 998}}) {
    TCascadeCipher split;
    split.SetKeys(k1.data(), k2.data());
    std::vector<uint8_t> pieces = plain;
    size_t at = 0;
    for (size_t cut : cuts) {
      split.Encrypt(pieces.data() + at, cut - at);
      at = cut;
    }
    split.Encrypt(pieces.data() + at, pieces.size() - at);
    EXPECT_EQ(pieces, once);
    EXPECT_EQ(split.CheckSum(), whole.CheckSum());
    // Deciphering in other pieces gives the text and the same check sum back.
    TCascadeCipher back;
    back.SetKeys(k1.data(), k2.data());
    // 333 is none of the cuts used above, so the deciphering pieces never match the enciphering
    // ones.
    back.Decrypt(pieces.data(), 333);
    back.Decrypt(pieces.data() + 333, pieces.size() - 333);
    EXPECT_EQ(pieces, plain);
    EXPECT_EQ(back.CheckSum(), whole.CheckSum());
  }
}

TEST_F(EncryptTest, HashIgnoresAndKeepsTheCipherStates) {
  TEncryptionManager& manager = EncryptionManager();
  const std::vector<uint8_t> data = Bytes("some data to hash");
  uint8_t first[16], second[16];
  uint8_t seedA[16] = {1}, seedB[16] = {2};
  manager.ResetKeys(seedA);
  manager.Hash(data.data(), data.size(), first);
  manager.ResetKeys(seedB);
  std::vector<uint8_t> a = PatternBytes(40), b = a;
  manager.EncryptBuffer(a.data(), 20);
  manager.Hash(data.data(), data.size(), second);  // between two pieces of one stream
  manager.EncryptBuffer(a.data() + 20, 20);
  EXPECT_EQ(std::memcmp(first, second, 16), 0);
  // The same keys without a hash in between give the reference: if Hash had moved the stream on,
  // the second 20 bytes of `a` would differ from `b`.
  manager.ResetKeys(seedB);
  manager.EncryptBuffer(b.data(), 40);
  EXPECT_EQ(a, b);
  manager.EndFile();
  // The hash depends on every byte, on the length and on the hash key.
  uint8_t other[16];
  manager.Hash(data.data(), data.size() - 1, other);
  EXPECT_NE(std::memcmp(first, other, 16), 0);
  Options().LoadSave.CodHashKey[0] ^= 1;
  manager.Hash(data.data(), data.size(), other);
  EXPECT_NE(std::memcmp(first, other, 16), 0);
}

TEST_F(EncryptTest, ScrambledTextComesBack) {
  TEncryptionManager& manager = EncryptionManager();
  for (const std::string& text : {std::string(), std::string("x"), std::string("pass word"),
                                  std::string("\xc3\xa9t\xc3\xa9 \xe2\x82\xac 64 characters")}) {
    const TSecretBytes scrambled = manager.EncryptText(Span(text));
    ASSERT_EQ(scrambled.size(), text.size());
    // An empty text always equals itself, and a single byte may happen to be enciphered to its own
    // value, so only longer texts must differ.
    if (text.size() > 1) {
      EXPECT_FALSE(scrambled.SameAs(Span(text)));
    }
    EXPECT_TRUE(manager.DecryptText(scrambled.Span()).SameAs(Span(text)));
  }
  // Scrambling while a file is enciphered leaves the file's bytes alone.
  std::vector<uint8_t> a = PatternBytes(64), b = a;
  const uint8_t seed[16] = {9};
  manager.ResetKeys(seed);
  manager.EncryptBuffer(a.data(), 32);
  manager.EncryptText(Span("interleaved"));
  manager.EncryptBuffer(a.data() + 32, 32);
  // Starts the same stream again and enciphers in one go, as the reference for the interrupted
  // run.
  manager.ResetKeys(seed);
  manager.EncryptBuffer(b.data(), 64);
  EXPECT_EQ(a, b);
  manager.EndFile();
}

TEST_F(EncryptTest, TwoFilesOfOneTextDifferAndBothRead) {
  const std::vector<uint8_t> rtf = Bytes("{\\rtf1\\ansi Secret text.\\par}");
  const std::vector<uint8_t> one = EncipherDocument(rtf, Span("password1"));
  const std::vector<uint8_t> two = EncipherDocument(rtf, Span("password1"));
  // 58 is the 42-byte header plus the 16-byte check block; the body is as long as the text.
  ASSERT_EQ(one.size(), rtf.size() + 58);
  EXPECT_TRUE(HasCodSignature(one));
  EXPECT_EQ(std::string(one.begin(), one.begin() + 10), "987D Ttcad");
  // Text and password are the same, so the difference comes from the random bytes drawn for each
  // file.
  EXPECT_NE(one, two);
  std::vector<uint8_t> out;
  EXPECT_TRUE(DecipherDocument(one, Span("password1"), out));
  EXPECT_EQ(out, rtf);
  EXPECT_TRUE(DecipherDocument(two, Span("password1"), out));
  EXPECT_EQ(out, rtf);
  // An empty text gives the bare 58 bytes.
  const std::vector<uint8_t> empty = EncipherDocument({}, Span("p"));
  EXPECT_EQ(empty.size(), 58u);
  EXPECT_TRUE(DecipherDocument(empty, Span("p"), out));
  EXPECT_TRUE(out.empty());
}

TEST_F(EncryptTest, EveryDamageFailsTheCheck) {
  const std::vector<uint8_t> rtf = PatternBytes(5000);
  const std::vector<uint8_t> good = EncipherDocument(rtf, Span("right"));
  struct TCase {
    const char* what;
    std::vector<uint8_t> file;
    std::string password;
  };
  // Flips one bit of a copy and leaves `good` intact for the other cases. The body runs from byte
  // 42 to size - 17, ahead of the 16 bytes of the check block.
  auto changed = [&](size_t at) {
    std::vector<uint8_t> f = good;
    f[at] ^= 0x20;
    return f;
  };
  const TCase cases[] = {
      {"wrong password", good, "wrong"},
      {"password of another case", good, "Right"},
      {"empty password", good, ""},
      {"changed key A", changed(12), "right"},
      {"changed key B", changed(40), "right"},
      {"changed first body byte", changed(42), "right"},
      {"changed last body byte", changed(good.size() - 17), "right"},
      {"changed check block", changed(good.size() - 1), "right"},
      {"changed signature", changed(0), "right"},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), "right"},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 57), "right"},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(DecipherDocument(c.file, Span(c.password), out)) << c.what;
    // A refused file must not hand out any deciphered text, not even a part of it.
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST_F(EncryptTest, KeyDerivationShowsItsProgressWhenAsked) {
  test::TFakeEditShell shell;
  IEditShell* previous = SetEditShell(&shell);
  uint8_t header[kCodHeaderSize];
  // Writing the header alone derives the keys, with the last argument asking for the progress
  // display. EndFile then closes the file that the header began.
  EncryptionManager().WriteHeader(header, Span("pw"), true);
  EncryptionManager().EndFile();
  EXPECT_EQ(shell.Progress, std::vector<std::string>{"Initializing encryption ... /2048"});
  EXPECT_EQ(shell.ProgressSteps, 2048);
  EXPECT_FALSE(shell.Showing);
  SetEditShell(previous);
}

TEST_F(EncryptTest, NoRandomBytesNoFile) {
  // A source that returns false stands for a system without random bytes. Enciphering must throw
  // then, rather than go on with predictable keys.
  const TRandomSource previous = SetRandomSource([](uint8_t*, size_t) { return false; });
  EXPECT_THROW(EncipherDocument(Bytes("{\\rtf1}"), Span("pw")), Exception);
  SetRandomSource(previous);
}

// The golden file: written once by WriteGoldenFile below with the default hash key.
const char* const kGoldenPassword = "Golden Password 1";
const char* const kGoldenRtf = "{\\rtf1\\ansi\\deff0 The golden encrypted document.\\par}";
std::string GoldenPath() {
  return std::string(QV_FIXTURES) + "/cod/golden.cod";
}

TEST_F(EncryptTest, TheGoldenFileReadsWithItsPasswordAndTheDefaultKey) {
  EXPECT_EQ(std::string(DefaultCodHashKey().begin(), DefaultCodHashKey().end()),
            "Quorvane COD key");
  const std::vector<uint8_t> file = Bytes(test::ReadFile(GoldenPath()));
  ASSERT_EQ(file.size(), std::strlen(kGoldenRtf) + 58);
  std::vector<uint8_t> out;
  ASSERT_TRUE(DecipherDocument(file, Span(kGoldenPassword), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), kGoldenRtf);
  // One flipped bit in the hash key makes the right password fail, so files written under one key
  // cannot be read under another.
  Options().LoadSave.CodHashKey[15] ^= 1;
  EXPECT_FALSE(DecipherDocument(file, Span(kGoldenPassword), out));
}

// The DISABLED_ prefix keeps googletest from running this unless disabled tests are requested. A
// run overwrites the fixture, and with different bytes each time, because the header is random.
TEST_F(EncryptTest, DISABLED_WriteGoldenFile) {
  const std::vector<uint8_t> file = EncipherDocument(Bytes(kGoldenRtf), Span(kGoldenPassword));
  test::WriteBytes(GoldenPath(), file);
}

}  // namespace
}  // namespace qv
