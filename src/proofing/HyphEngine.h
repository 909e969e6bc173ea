// The hyphenation engine: per-language digit patterns, exception words with hyphen masks and
// the user's own hyphenated words, read from the module file "Hyphenation.dat" in the
// program folder (one zlib block per primary language) and from the settings.
//
// Module layout (integers 32-bit little-endian): the signature, the language blocks, the
// directory (12-byte entries { language, offset, compressed size }) and its byte size D as
// the last four bytes. A block inflates to: u32 P, P bytes of pattern lines, u32 W, W bytes
// of prefix-compressed exception words, a u32 nobody reads, then one hyphen mask per word
// (1 to 4 bytes by the expanded word's length).
//
// A break position k >= 1 means a hyphen may stand after the first k letters of the word.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/OptionsHolder.h"

namespace qv {

class TFileStream;
class TSettingsStorage;

inline constexpr uint32_t kHyphModuleSignature = 0xAA07C3D2;
// No language block inflates beyond this.
inline constexpr size_t kHyphBlockInflateCap = size_t{16} << 20;
inline constexpr int32_t kHyphEnglish = 9;
// Languages whose stored user patterns are carried over into another store.
inline constexpr int32_t kHyphLastCarriedLanguage = 146;

bool IsHyphVowel(uint8_t c);
// The word with "-" at the proposed syllable breaks (English prefixes for language 9).
std::string SplitSyllables(std::string_view word, int32_t language);
// 1-based position of the first occurrence of letters in text, where "?" matches any
// character but "."; 0 when there is none.
int32_t MatchPattern(std::string_view letters, std::string_view text);
// The positions of the hyphens of a hyphenated text: the count of other characters before
// each "-".
void HyphenPositions(std::string_view hyphenated, std::vector<int32_t>& positions);
// Width in bytes of the hyphen mask of an exception word of the given length.
int32_t HyphMaskWidth(size_t wordLength);

// Inflates a zlib block in 16 KB steps, at most kHyphBlockInflateCap bytes; false when the
// stream is damaged, ends early or grows beyond the cap.
bool InflateHyphBlock(const uint8_t* data, size_t size, std::string& out);

struct THyphDirEntry {
  int32_t Language = 0;
  uint32_t Offset = 0;
  uint32_t Size = 0;
  bool InsideFile = false;  // the block lies between the signature and the directory
};

// Checks the directory size D read from the module's last four bytes against the file
// size: below it, room for the signature, a multiple of 12.
bool HyphDirectorySizeValid(uint32_t dirSize, uint64_t fileSize);
// The entries of the D directory bytes, each marked whether its block lies inside the file.
std::vector<THyphDirEntry> ParseHyphDirectory(const uint8_t* bytes, uint32_t dirSize, uint64_t fileSize);

struct THyphWord {
  std::string Word;
  uint32_t Mask = 0;
};

class TLangHyphData {
 public:
  explicit TLangHyphData(int32_t language) : Language(language) {}

  int32_t Language;
  std::vector<THyphWord> Words;  // sorted by Word
  // The user patterns: UserWords sorted (hyphens removed), UserOrder the stored index of
  // each, UserPatterns the hyphenated form parallel to UserWords.
  std::vector<std::string> UserWords;
  std::vector<int32_t> UserOrder;
  std::vector<std::string> UserPatterns;
  bool HasModuleData = false;
  bool UserPatternsChanged = false;

  const std::vector<std::string>& Patterns() const { return patterns_; }
  void SetPatterns(std::vector<std::string> patterns);

  // Parses an inflated block. On damage the module data is dropped (only the user
  // patterns stay) and false is returned.
  bool LoadBlock(std::string_view block);
  // Reads the language's user patterns from the store (prefix: the settings root) and
  // sorts them.
  void LoadUserPatterns(TSettingsStorage& store);
  // Sets the user patterns from stored-order text lines.
  void SetUserPatterns(const std::vector<std::string>& patterns);
  void SaveUserPatterns(TSettingsStorage& store) const;

  // Module data or at least one user pattern.
  bool HasData() const { return HasModuleData || !UserPatterns.empty(); }
  // The allowed break positions of the word, increasing: user words, then exception
  // words, then the patterns.
  void Hyphenate(std::string_view word, std::vector<int32_t>& positions) const;
  // w (lower case) with "-" at the breaks the patterns allow.
  std::string HyphenateByPatterns(std::string_view w) const;

 private:
  struct TCompiled {
    std::string Letters;
    std::vector<std::pair<uint8_t, char>> Digits;  // (letter counter c, digit)
  };
  void Compile();

  std::vector<std::string> patterns_;
  std::vector<TCompiled> compiled_;
  // Patterns by their first two letters (second index 256: a one-letter pattern);
  // wildcard_ holds those with "?" among the first two.
  std::vector<std::vector<uint32_t>> byStart_;
  std::vector<uint32_t> wildcard_;
  // The module's answers (exception words, then patterns) by word as asked: a document's
  // words repeat, and each line end asks for its word again at every layout. Emptied when
  // the module data changes or it grows too large.
  mutable std::mutex memoLock_;
  mutable std::unordered_map<std::string, std::vector<int32_t>> memo_;
};

class THyphManager : public ISettingsWriter {
 public:
  // The module in the program folder (nothing opened under the "ShutDown" switch).
  THyphManager();
  // The module at the path; an empty path opens nothing.
  explicit THyphManager(const std::string& modulePath);
  ~THyphManager() override;

  std::string ModulePath;
  std::unique_ptr<TFileStream> ModuleFile;
  std::vector<THyphDirEntry> Directory;
  std::vector<std::unique_ptr<TLangHyphData>> Languages;
  bool ModuleValid = false;
  // The store the user patterns are read from, and whether Save carries the stored
  // languages over (a different store, or the "ShutDown" switch). Tests replace them.
  std::function<TSettingsStorage&()> ReadStore;
  std::function<bool()> CarryOverStoredLanguages;

  // Never null in effect: the language (id & 0x3FF), loaded on first request.
  TLangHyphData& GetLangData(int32_t language);
  TLangHyphData* FindLoaded(int32_t language) const;
  void Save(TSettingsStorage& store) override;

 private:
  void Open();
  void Queue(const std::string& text, uint8_t kind, uint8_t number);
  void ReportUnsupported(int32_t language);
  bool LoadModuleBlock(const THyphDirEntry& entry, TLangHyphData& data);

  uint64_t fileSize_ = 0;
  bool quiet_ = false;
  bool damageReported_ = false;
};

THyphManager& HyphManager();
bool HyphManagerExists();
// Frees the manager (unregistering it as settings writer); tests install their own.
void FreeHyphManager();
void SetHyphManager(std::unique_ptr<THyphManager> manager);
// The options holder's writer of the user patterns (registered by the proofing start-up).
ISettingsWriter& HyphSettingsWriter();

}  // namespace qv
