/*
 * Enciphers and deciphers whole documents under a password, and scrambles texts held in memory. A
 * password is hashed many times into a key that protects two random file keys, and those key the
 * body. The manager has a single file cascade, so one file must be finished before the next
 * begins: header first, then the body in order, then the check block, then EndFile. The check sum
 * gathers plain bytes on the way, and its hash tells on reading whether password and content were
 * right.
 */
#include "formats/rtf/Encrypt.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "document/editing/EditServices.h"
#include "foundation/Exceptions.h"
#include "foundation/Options.h"

namespace qv {
namespace {

constexpr uint16_t kMulA = 0x4E35;
constexpr uint16_t kMulB = 0x015A;

// Null selects SystemRandomBytes.
TRandomSource g_randomSource = nullptr;

bool RandomBytes(uint8_t* out, size_t count) {
  return (g_randomSource ? g_randomSource : SystemRandomBytes)(out, count);
}

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

const TCipherKey& DefaultCodHashKey() {
  return kDefaultCodHashKey;
}

// ---- PC1 ----

void TPC1State::SetKey(const uint8_t* key16) {
  // Bytes 0x12 and 0x34 become the word 0x1234.
  for (size_t i = 0; i < Key.size(); ++i)
    Key[i] = static_cast<uint16_t>(key16[2 * i] << 8 | key16[2 * i + 1]);
  Si = 0;
  X1a2 = 0;
}

// Runs eight turns, one per key word. Each turn after the first mixes in the word of the turn
// before, and Si and X1a2 carry over into the next call, so a byte depends on all the steps before
// it. Call Feedback once after each call, or the two directions drift apart.
uint8_t TPC1State::NextKeystream() {
  uint16_t inter = 0;
  uint16_t previous = 0;  // the word the previous turn left
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t t = i == 0 ? Key[i] : static_cast<uint16_t>(Key[i] ^ previous);
    const uint16_t dx = static_cast<uint16_t>(X1a2 + i);
    const uint16_t w = static_cast<uint16_t>(t * kMulA + 1);
    // This needs the old Si, so it must come before the next line replaces it. The sums are formed
    // in int, where even the largest operands stay below 2^31, and the casts keep the low 16 bits.
    X1a2 = static_cast<uint16_t>(Si + dx * kMulA + t * kMulB);
    Si = static_cast<uint16_t>(t * kMulB);
    inter ^= static_cast<uint16_t>(w ^ X1a2);
    previous = w;
  }
  // Folds the word into a byte: 0x1234 gives 0x12 ^ 0x34 = 0x26.
  return static_cast<uint8_t>((inter >> 8) ^ (inter & 0xFF));
}

void TPC1State::Feedback(uint8_t plain) {
  // The byte XORed into all 16 key bytes is the word plain * 0x0101 XORed into each word.
  const uint16_t both = static_cast<uint16_t>(plain * 0x0101);
  // A plain byte 0x41 is XORed in as 0x4141.
  for (uint16_t& k : Key) k ^= both;
}

void TPC1State::Wipe() {
  WipeBytes(Key.data(), sizeof Key);
  WipeBytes(&Si, sizeof Si);
  WipeBytes(&X1a2, sizeof X1a2);
}

// The data never enters out directly: it changes the key through the feedback, and out collects
// keystream bytes, wrapping after 16. Empty data is valid and leaves just the extra steps. Since
// out is cleared before data is read, the two must not overlap.
void CipherHash(const TCipherKey& hashKey, const uint8_t* data, size_t count, uint8_t out[16]) {
  // A state of its own stands for "key 1 saved, set, and restored afterwards".
  TPC1State state;
  state.SetKey(hashKey.data());
  std::memset(out, 0, 16);
  size_t j = 0;
  for (size_t i = 0; i < count; ++i) {
    out[j] = state.NextKeystream();
    state.Feedback(data[i]);
    j = (j + 1) & 15;
  }
  // A step's output does not yet depend on the byte fed back in that step, so these steps carry
  // the last data bytes into the result. They go round the 16 slots ten times, each feeding back
  // the value it overwrites.
  for (int i = 0; i < kHashExtraSteps; ++i) {
    const uint8_t before = out[j];
    out[j] = state.NextKeystream();
    state.Feedback(before);
    j = (j + 1) & 15;
  }
  state.Wipe();
}

// ---- The cascade ----

void TCascadeCipher::SetKeys(const uint8_t* key1, const uint8_t* key2) {
  state1_.SetKey(key1);
  state2_.SetKey(key2);
}

void TCascadeCipher::ResetCheckSum() {
  checkSum_.fill(0);
  checkIndex_ = 0;
}

// Each state sees its bytes in file order whether the buffer is run through state 1 and
// then through state 2, or byte by byte through both: the second form lets the processor
// work on the two independent keystreams at once.
void TCascadeCipher::Encrypt(uint8_t* buffer, size_t count) {
  // Each state is fed its own input: state 1 the plain byte, state 2 the byte between the two.
  // With p = 0x41, k1 = 0x0F and k2 = 0xF0, middle is 0x4E and the result 0xBE.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t k1 = state1_.NextKeystream();
    const uint8_t k2 = state2_.NextKeystream();
    const uint8_t p = buffer[i];
    checkSum_[checkIndex_] ^= p;
    checkIndex_ = (checkIndex_ + 1) & 15;
    const uint8_t middle = static_cast<uint8_t>(p ^ k1);
    state1_.Feedback(p);
    buffer[i] = static_cast<uint8_t>(middle ^ k2);
    state2_.Feedback(middle);
  }
}

// Undoes Encrypt from the outside in: 0xBE ^ 0xF0 gives 0x4E, and 0x4E ^ 0x0F gives 0x41. Both
// states receive the same feedback as when enciphering, and the check sum again takes the plain
// byte, so both directions end with equal sums.
void TCascadeCipher::Decrypt(uint8_t* buffer, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t k2 = state2_.NextKeystream();
    const uint8_t k1 = state1_.NextKeystream();
    const uint8_t middle = static_cast<uint8_t>(buffer[i] ^ k2);
    state2_.Feedback(middle);
    const uint8_t p = static_cast<uint8_t>(middle ^ k1);
    state1_.Feedback(p);
    buffer[i] = p;
    checkSum_[checkIndex_] ^= p;
    checkIndex_ = (checkIndex_ + 1) & 15;
  }
}

void TCascadeCipher::Wipe() {
  state1_.Wipe();
  state2_.Wipe();
  WipeBytes(checkSum_.data(), checkSum_.size());
  checkIndex_ = 0;
}

// ---- Random bytes ----

bool SystemRandomBytes(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the loop
    // continues from what has arrived.
    const ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// Returns the previous source so that the caller can put it back. The manager draws its run seed
// when it is first used, so a source set later affects only the file keys.
TRandomSource SetRandomSource(TRandomSource source) {
  return std::exchange(g_randomSource, source);
}

// ---- The manager ----

TEncryptionManager::TEncryptionManager() {
  // The run seed only scrambles passwords held in memory during this run; without random
  // bytes the clock and process stand in (the file keys never do).
  if (!RandomBytes(runSeed_.data(), runSeed_.size())) {
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    const uint64_t pid = static_cast<uint64_t>(getpid());
    std::memcpy(runSeed_.data(), &now, 8);
    std::memcpy(runSeed_.data() + 8, &pid, 8);
  }
}

TEncryptionManager::~TEncryptionManager() {
  WipeBytes(runSeed_.data(), runSeed_.size());
  WipeBytes(pool_.data(), pool_.size());
}

TCipherKey TEncryptionManager::HashKey() {
  return Options().LoadSave.CodHashKey;
}

// The setting is read anew on each call. A file can be read only under the hash key it was written
// with.
void TEncryptionManager::Hash(const uint8_t* data, size_t count, uint8_t out[16]) const {
  TSecretArray<16> key;
  key.Bytes() = HashKey();
  CipherHash(key.Bytes(), data, count, out);
}

void TEncryptionManager::DerivePasswordKey(std::span<const uint8_t> password, uint8_t out[16],
                                           void (*progress)(void*), void* progressData) const {
  TSecretArray<16> hashKey;
  hashKey.Bytes() = HashKey();
  TSecretArray<16> k, next;
  CipherHash(hashKey.Bytes(), password.data(), password.size(), k.data());
  for (int i = 1; i <= kPasswordKeyRounds; ++i) {
    // CipherHash clears its output first, so each round writes to next and copies back instead of
    // hashing k onto itself.
    CipherHash(hashKey.Bytes(), k.data(), 16, next.data());
    k.Bytes() = next.Bytes();
    if (progress) progress(progressData);
  }
  std::memcpy(out, k.data(), 16);
}

void TEncryptionManager::ResetKeys(const uint8_t block[16]) {
  TSecretArray<16> key;
  Hash(block, 16, key.data());
  file_.SetKeys(key.data(), key.data());
}

void TEncryptionManager::WriteHeader(uint8_t out[kCodHeaderSize],
                                     std::span<const uint8_t> password, bool showProgress) {
  TSecretArray<32> fileKeys;  // A and B
  // Comes first, so a failure leaves both the header and the cascade as they were.
  if (!RandomBytes(fileKeys.data(), fileKeys.size()))
    throw Exception("The system gives no random bytes for the keys of the encrypted document.");
  std::memcpy(out, kCodSignature, kCodSignatureSize);
  // The keys are placed in plain form and enciphered in place below; the signature stays readable
  // for HasCodSignature.
  std::memcpy(out + 10, fileKeys.data(), 32);

  TSecretArray<16> passwordKey;
  IEditShell* shell = showProgress ? EditShell() : nullptr;
  if (shell) {
    shell->BeginProgress("Initializing encryption ...", kPasswordKeyRounds);
    DerivePasswordKey(
        password, passwordKey.data(),
        [](void* s) { static_cast<IEditShell*>(s)->StepProgress(); }, shell);
    shell->EndProgress(true);
  } else {
    DerivePasswordKey(password, passwordKey.data());
  }
  file_.SetKeys(passwordKey.data(), passwordKey.data());
  file_.Encrypt(out + 10, 16);
  file_.Encrypt(out + 26, 16);
  file_.SetKeys(fileKeys.data(), fileKeys.data() + 16);
  // Enciphering the file keys has also fed the check sum, which must cover the body alone.
  file_.ResetCheckSum();
}

// A wrong password is not noticed here. It yields wrong file keys, and the check block then fails
// to match.
void TEncryptionManager::ReadHeader(uint8_t header[kCodHeaderSize],
                                    std::span<const uint8_t> password) {
  TSecretArray<16> passwordKey;
  DerivePasswordKey(password, passwordKey.data());
  file_.SetKeys(passwordKey.data(), passwordKey.data());
  file_.Decrypt(header + 10, 16);
  file_.Decrypt(header + 26, 16);
  file_.SetKeys(header + 10, header + 26);
  file_.ResetCheckSum();
}

// Call it after the last body byte and before enciphering the block itself, which would change the
// check sum.
void TEncryptionManager::MakeCheckBlock(uint8_t out[kCodCheckBlockSize]) const {
  Hash(file_.CheckSum().data(), 16, out);
}

// The key comes from the run seed, so DecryptText can rebuild it without anything being stored,
// but only within this run. The result is as long as the text.
TSecretBytes TEncryptionManager::EncryptText(std::span<const uint8_t> text) const {
  TSecretArray<16> key;
  Hash(runSeed_.data(), runSeed_.size(), key.data());
  TCascadeCipher cipher;
  cipher.SetKeys(key.data(), key.data());
  TSecretBytes out(text.data(), text.size());
  cipher.Encrypt(out.data(), out.size());
  return out;
}

TSecretBytes TEncryptionManager::DecryptText(std::span<const uint8_t> scrambled) const {
  TSecretArray<16> key;
  Hash(runSeed_.data(), runSeed_.size(), key.data());
  TCascadeCipher cipher;
  cipher.SetKeys(key.data(), key.data());
  TSecretBytes out(scrambled.data(), scrambled.size());
  cipher.Decrypt(out.data(), out.size());
  return out;
}

void TEncryptionManager::AddEntropy(uint8_t value) {
  pool_[poolIndex_] ^= static_cast<uint8_t>(value ^ TickCount());
  poolIndex_ = (poolIndex_ + 1) % 32;
}

bool TEncryptionManager::TryOpeningPassword() {
  return (Options().LoadSave.ReuseEncPass & 1) != 0;
}
void TEncryptionManager::SetTryOpeningPassword(bool on) {
  uint8_t& bits = Options().LoadSave.ReuseEncPass;
  // Leaves the other bits alone: switching off turns 3 into 2.
  bits = static_cast<uint8_t>(on ? bits | 1 : bits & ~1);
}
bool TEncryptionManager::SuggestSavingPassword() {
  return (Options().LoadSave.ReuseEncPass & 2) != 0;
}
void TEncryptionManager::SetSuggestSavingPassword(bool on) {
  uint8_t& bits = Options().LoadSave.ReuseEncPass;
  bits = static_cast<uint8_t>(on ? bits | 2 : bits & ~2);
}

TEncryptionManager& EncryptionManager() {
  static TEncryptionManager manager;
  return manager;
}

// ---- Whole files ----

bool HasCodSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= kCodSignatureSize &&
         std::memcmp(bytes.data(), kCodSignature, kCodSignatureSize) == 0;
}

// An RTF of 100 bytes gives a file of 158, with the check block at offset 142.
std::vector<uint8_t> EncipherDocument(std::span<const uint8_t> rtf,
                                      std::span<const uint8_t> password) {
  TEncryptionManager& manager = EncryptionManager();
  std::vector<uint8_t> file(kCodOverhead + rtf.size());
  manager.WriteHeader(file.data(), password, false);
  if (!rtf.empty()) std::memcpy(file.data() + kCodHeaderSize, rtf.data(), rtf.size());
  manager.EncryptBuffer(file.data() + kCodHeaderSize, rtf.size());
  uint8_t* check = file.data() + kCodHeaderSize + rtf.size();
  manager.MakeCheckBlock(check);
  manager.EncryptBuffer(check, kCodCheckBlockSize);
  manager.EndFile();
  return file;
}

bool DecipherDocument(std::span<const uint8_t> file, std::span<const uint8_t> password,
                      std::vector<uint8_t>& rtf) {
  rtf.clear();
  // The size test also keeps the subtraction below from wrapping around; exactly 58 bytes means an
  // empty body.
  if (file.size() < kCodOverhead || !HasCodSignature(file)) return false;
  TEncryptionManager& manager = EncryptionManager();
  const size_t bodySize = file.size() - kCodOverhead;
  std::vector<uint8_t> work(file.begin(), file.end());
  manager.ReadHeader(work.data(), password);
  WipeBytes(work.data() + kCodSignatureSize, kCodHeaderSize - kCodSignatureSize);
  manager.DecryptBuffer(work.data() + kCodHeaderSize, bodySize);
  TSecretArray<16> sum, expected;
  // The sum must be copied now, because deciphering the check block adds its bytes to the running
  // one.
  sum.Bytes() = manager.CheckSum();
  uint8_t* check = work.data() + kCodHeaderSize + bodySize;
  manager.DecryptBuffer(check, kCodCheckBlockSize);
  manager.Hash(sum.data(), 16, expected.data());
  manager.EndFile();
  uint8_t diff = 0;
  // Gathers the differences of all 16 bytes; a single differing bit makes diff nonzero.
  for (size_t i = 0; i < kCodCheckBlockSize; ++i) diff |= uint8_t(check[i] ^ expected[i]);
  if (diff != 0) {
    WipeBytes(work.data(), work.size());
    return false;
  }
  rtf.assign(work.begin() + kCodHeaderSize, work.begin() + kCodHeaderSize + bodySize);
  WipeBytes(work.data(), work.size());
  return true;
}

}  // namespace qv
