// Encrypted documents (format code 4, extension "cod").
//
// File layout, all offsets in bytes:
//   0   10  signature "987D Ttcad"
//   10  16  file key A, enciphered under the password key
//   26  16  file key B, enciphered under the password key (the cipher runs on from A)
//   42  n   the document as RTF, enciphered with the cascade keyed by A and B
//   42+n 16 check block: Hash(XOR check sum of the plain body), enciphered as the body's
//           continuation
// A file is 58 bytes longer than its RTF; the loader takes the format from 59 bytes up.
//
// The cipher is PC1 in its 128-bit key form (16-bit arithmetic, multipliers 0x4E35 and
// 0x015A, plaintext feedback into the key) run twice in cascade: every byte goes through
// state 1 and then, in a second pass over the buffer, through state 2. Each state sees its
// bytes in file order, so any split of the data into buffers gives the same bytes.
// Hash is a keyed 16-byte hash on a PC1 state keyed with the "CodHashKey" setting (one step
// per data byte, then 160 more); the password key is Hash applied 2049 times.
//
// Secrets: the file keys come from the system's random source (a save fails without it);
// passwords are kept scrambled (EncryptText, on a cipher state of its own) and every plain
// copy, derived key and cipher state is wiped as soon as its step ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/SecretBytes.h"

namespace qv {

inline constexpr size_t kCodSignatureSize = 10;
inline constexpr char kCodSignature[kCodSignatureSize + 1] = "987D Ttcad";
inline constexpr size_t kCodHeaderSize = 42;
inline constexpr size_t kCodCheckBlockSize = 16;
inline constexpr size_t kCodOverhead = kCodHeaderSize + kCodCheckBlockSize;  // 58
inline constexpr size_t kCodMinFileSize = 59;  // the smallest file the loader takes as COD
inline constexpr int kPasswordKeyRounds = 2048;
inline constexpr int kHashExtraSteps = 160;

using TCipherKey = std::array<uint8_t, 16>;

// The default of the "CodHashKey" setting: the ASCII bytes "Quorvane COD key".
const TCipherKey& DefaultCodHashKey();

// One PC1 state: its key, kept as the eight big-endian 16-bit words the cipher reads it
// as, and its two registers.
struct TPC1State {
  std::array<uint16_t, 8> Key{};
  uint16_t Si = 0;
  uint16_t X1a2 = 0;

  // Sets the key and clears the registers.
  void SetKey(const uint8_t* key16);
  // The keystream byte of the next step; the key still waits for its feedback byte.
  uint8_t NextKeystream();
  // XORs the feedback byte into all 16 key bytes.
  void Feedback(uint8_t plain);
  void Wipe();
};

// The keyed hash: 16 bytes from count data bytes under the hash key.
void CipherHash(const TCipherKey& hashKey, const uint8_t* data, size_t count, uint8_t out[16]);

// The two cascaded states with the running XOR check sum of the plain bytes.
class TCascadeCipher {
 public:
  TCascadeCipher() = default;
  ~TCascadeCipher() { Wipe(); }
  TCascadeCipher(const TCascadeCipher&) = delete;
  TCascadeCipher& operator=(const TCascadeCipher&) = delete;

  // Keys both states (registers 0); the check sum is not touched.
  void SetKeys(const uint8_t* key1, const uint8_t* key2);
  void ResetCheckSum();
  void Encrypt(uint8_t* buffer, size_t count);
  void Decrypt(uint8_t* buffer, size_t count);
  const TCipherKey& CheckSum() const { return checkSum_; }
  void Wipe();

 private:
  TPC1State state1_, state2_;
  TCipherKey checkSum_{};
  uint32_t checkIndex_ = 0;
};

// Where the file keys and the run seed come from: fills the bytes and answers true, or
// false when no random bytes are available. The default reads getrandom.
using TRandomSource = bool (*)(uint8_t* out, size_t count);
TRandomSource SetRandomSource(TRandomSource source);  // nullptr: the default
bool SystemRandomBytes(uint8_t* out, size_t count);

// The one process-wide cipher context of encrypted files, with the remembered passwords.
class TEncryptionManager {
 public:
  TEncryptionManager();
  ~TEncryptionManager();
  TEncryptionManager(const TEncryptionManager&) = delete;
  TEncryptionManager& operator=(const TEncryptionManager&) = delete;

  // The hash key: the "CodHashKey" setting.
  static TCipherKey HashKey();
  // Hash under the current hash key; the cipher states are not touched.
  void Hash(const uint8_t* data, size_t count, uint8_t out[16]) const;
  // The password key (K0 = Hash(password), Ki = Hash(K(i-1)) for i = 1 to 2048). progress
  // is called after each of the 2048 rounds when given.
  void DerivePasswordKey(std::span<const uint8_t> password, uint8_t out[16],
                         void (*progress)(void*) = nullptr, void* progressData = nullptr) const;
  // key 1 := key 2 := Hash(block), registers 0.
  void ResetKeys(const uint8_t block[16]);

  // The file cascade, in place, keeping the check sum.
  void EncryptBuffer(uint8_t* buffer, size_t count) { file_.Encrypt(buffer, count); }
  void DecryptBuffer(uint8_t* buffer, size_t count) { file_.Decrypt(buffer, count); }
  const TCipherKey& CheckSum() const { return file_.CheckSum(); }

  // Makes the 42-byte header of a new file for the plain password and keys the body. With
  // showProgress the status bar shows the key derivation. Raises Exception when the system
  // gives no random bytes for the file keys.
  void WriteHeader(uint8_t out[kCodHeaderSize], std::span<const uint8_t> password,
                   bool showProgress);
  // Deciphers the file keys of a header with the plain password and keys the body. The
  // header then holds the file keys in plain form: the caller wipes bytes 10 to 41.
  void ReadHeader(uint8_t header[kCodHeaderSize], std::span<const uint8_t> password);
  // The 16 plain bytes of the check block: Hash(check sum).
  void MakeCheckBlock(uint8_t out[kCodCheckBlockSize]) const;
  // Wipes the file cascade (the file is done).
  void EndFile() { file_.Wipe(); }

  // Scrambles a text for keeping in memory within this run, and back. They run on a cipher
  // state of their own, so they never disturb a file being enciphered or checked.
  TSecretBytes EncryptText(std::span<const uint8_t> text) const;
  TSecretBytes DecryptText(std::span<const uint8_t> scrambled) const;

  // Mixes an event's byte into the pool (kept for its callers; the file keys no longer come
  // from it).
  void AddEntropy(uint8_t value);

  // The passwords remembered by the password dialogs for this run, scrambled, and the two
  // flags of their use (bits 1 and 2 of the "ReuseEncPass" option).
  const TSecretBytes& OpeningPassword() const { return openingPassword_; }
  void SetOpeningPassword(TSecretBytes scrambled) { openingPassword_ = std::move(scrambled); }
  const TSecretBytes& SavingPassword() const { return savingPassword_; }
  void SetSavingPassword(TSecretBytes scrambled) { savingPassword_ = std::move(scrambled); }
  static bool TryOpeningPassword();
  static void SetTryOpeningPassword(bool on);
  static bool SuggestSavingPassword();
  static void SetSuggestSavingPassword(bool on);

 private:
  TCascadeCipher file_;
  TCipherKey runSeed_{};
  std::array<uint8_t, 32> pool_{};
  uint32_t poolIndex_ = 0;
  TSecretBytes openingPassword_;
  TSecretBytes savingPassword_;
};

// The one manager, made on first use.
TEncryptionManager& EncryptionManager();

// Whole-file forms of the writer and reader paths, for callers that hold the bytes.
// EncipherDocument gives header + enciphered RTF + check block (raises Exception without
// random bytes). DecipherDocument checks the whole file first and gives false for a wrong
// password or a damaged or short file, leaving rtf empty.
std::vector<uint8_t> EncipherDocument(std::span<const uint8_t> rtf,
                                      std::span<const uint8_t> password);
bool DecipherDocument(std::span<const uint8_t> file, std::span<const uint8_t> password,
                      std::vector<uint8_t>& rtf);
// The file starts with the signature.
bool HasCodSignature(std::span<const uint8_t> bytes);

}  // namespace qv
