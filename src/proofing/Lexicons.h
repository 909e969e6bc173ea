// Lexicons of the spellchecker: the fixed word tables (".zlx": a header and a zlib-wrapped
// body of prefix-shared words) and the editable word lists (".tlx" and any text file, one
// word or phrase a line). A loaded lexicon is shared by every package that names its path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringLists.h"

namespace qv {

inline constexpr uint32_t kFixedLexiconMagic = 0xBFE54C02;
inline constexpr size_t kFixedLexiconHeaderSize = 24;
inline constexpr int32_t kNoLexiconWord = static_cast<int32_t>(0x80000000u);
// Lexicon files larger than this are not read.
inline constexpr size_t kMaxLexiconFileSize = size_t{256} << 20;

class TSpellcheckLexicon {
 public:
  static constexpr uint8_t kFixedTable = 0;
  static constexpr uint8_t kWordList = 1;

  TSpellcheckLexicon();
  TSpellcheckLexicon(const TSpellcheckLexicon&) = delete;
  TSpellcheckLexicon& operator=(const TSpellcheckLexicon&) = delete;

  std::string Path;  // empty for a temporary lexicon
  uint8_t Kind = kWordList;

  // Fixed table: the words' text, each word ended by a NUL (with corrections, the rest of
  // the entry after the word's NUL up to the next word), and an index of WordCount + 1
  // offsets into it (the last one is the text's end).
  uint32_t WordCount = 0;
  std::vector<uint32_t> WordIndex;
  std::string Text;
  std::array<int32_t, 256> FirstIndex{};
  std::array<int32_t, 256> LastIndex{};
  uint32_t Lcid = 0;
  bool HasCorrections = false;
  TStringList Alphabet;  // one-character strings of the bytes 32-255 in the text, sorted

  // Word list: the words, sorted in the package language; for the Change All lexicon the
  // replacements (each word's object is its replacement's index).
  TStringList Words;
  TStringList Replacements;

  bool Editable = false;  // an editable lexicon of its package (saved when changed)
  bool Changed = false;
  int32_t UseCount = 0;

  // The word of a fixed table (up to its NUL) and the entry's corrections (TAB turned NUL,
  // empty when none).
  std::string_view Word(uint32_t index) const;
  std::string_view Corrections(uint32_t index) const;
  // Bisection inside the range of the word's first byte (exact bytes); -1 when absent.
  int32_t FindFixedWord(std::string_view word) const;
};

// What a ".zlx" read gave.
enum class TFixedLexiconRead : uint8_t {
  NotFixedTable,  // under 24 bytes or another magic: the file is no word table
  Loaded,
  Corrupt,  // a word table that cannot be used (the lexicon is discarded)
};

// The bytes begin a fixed word table (at least the header and the magic).
bool IsFixedLexiconBytes(const uint8_t* data, size_t size);

// Reads a ".zlx" image into the lexicon (its fixed-table members). The header's counts are
// checked against the file size before anything is allocated: the body may be at most 1032
// times the compressed bytes (zlib's greatest ratio), the text at most 64 times the body
// (a count byte shares at most 63 bytes), and N at most T / 2 (every word takes a byte and
// its NUL). Inflating stops at the body size. A count byte larger than the previous word,
// an entry without its 0x7F or without a byte of its own, and any other number of words
// than N make the table corrupt; error then says why.
TFixedLexiconRead ReadFixedLexicon(const uint8_t* data, size_t size, TSpellcheckLexicon& lexicon,
                                   std::string& error);

// Word lists. Lines split at CR, LF or CR LF; empty lines and lines beginning with "#" or
// ";" are dropped, and then the lexicon is marked changed so that the file is written back
// without them. The words go into the sorted list (compared in the locale).
void ReadWordListText(std::string_view text, TSpellcheckLexicon& lexicon, uint32_t locale);
// The sorted list, lines joined by CR LF.
std::string WordListText(const TSpellcheckLexicon& lexicon);

// The whole file, at most maxSize bytes; false when it cannot be read or is larger.
bool ReadLexiconFile(const std::string& path, std::string& bytes, size_t maxSize = kMaxLexiconFileSize);

}  // namespace qv
