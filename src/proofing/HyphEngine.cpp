/*
 * Finds the allowed breaks of a word, as letter counts, from user words, a module's exception
 * words or its digit patterns, asked in that order. THyphManager opens the module and keeps its
 * directory; GetLangData inflates a language's block on first use, has TLangHyphData index it and
 * adds the user's words from the settings. Patterns do not create breaks by themselves:
 * SplitSyllables proposes hyphens, and the pattern digits keep, move or remove them. Only the memo
 * of results has a lock, so the other tables must not be reloaded while a word is being
 * hyphenated.
 */
#include "proofing/HyphEngine.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "document/model/Languages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "foundation/TextUtils.h"

namespace qv {
namespace {

constexpr size_t kHyphInflateStep = 16384;
// Words the module's memo holds before it starts again.
constexpr size_t kHyphMemoLimit = 65536;
constexpr const char* kHyphSection = "Hyphenation\\";

// Hyphenated must hold the letters of Plain and otherwise only hyphens, since HyphenateByPatterns
// counts its letters against the unsplit word. The first fitting entry wins, so a longer prefix
// stands before its own beginning: "under" before "un", "des" before "de".
struct THyphPrefix {
  const char* Plain;
  const char* Hyphenated;
};
// Tried in this order; "out" stands twice.
constexpr std::array<THyphPrefix, 28> kEnglishHyphPrefixes{{
    {"after", "af-ter-"}, {"air", "air-"},       {"anti", "an-ti-"},     {"under", "un-der-"},
    {"over", "over-"},    {"trans", "trans-"},   {"back", "back-"},      {"un", "un-"},
    {"in", "in-"},        {"non", "non-"},       {"re", "re-"},          {"out", "out-"},
    {"per", "per-"},      {"psycho", "psy-cho-"}, {"sub", "sub-"},       {"sup", "sup-"},
    {"para", "para-"},    {"semi", "semi-"},     {"pre", "pre-"},        {"tele", "tele-"},
    {"en", "en-"},        {"des", "des-"},       {"dis", "dis-"},        {"de", "de-"},
    {"mis", "mis-"},      {"micro", "mi-cro-"},  {"stereo", "stereo-"}, {"out", "out-"},
}};

uint32_t HyphU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool HyphConsonant(char c) { return !IsHyphVowel(static_cast<uint8_t>(c)); }
bool HyphEven(char c) { return c == '2' || c == '4' || c == '6' || c == '8'; }
bool HyphOddHigh(char c) { return c == '5' || c == '7' || c == '9'; }

// Lines of a text block, CR LF or LF, empty lines dropped.
template <typename F>
void ForEachHyphLine(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !f(line)) return;
    start = end + 1;
  }
}

std::string HyphLower(std::string_view s) { return LowerCaseLocale(s); }

bool HyphUserLess(const std::string& a, const std::string& b) { return HyphLower(a) < HyphLower(b); }

std::string ReplaceHyphPlaceholder(const char* format, const std::string& value) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// Expects a lower-case byte: "A" falls through as a consonant. The upper ranges are fixed byte
// values, whatever the code page; 0xE7, 0xF0 and 0xF1 lie in their gaps and count as consonants.
bool IsHyphVowel(uint8_t c) {
  switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
      return true;
    default:
      break;
  }
  return (c >= 0xE0 && c <= 0xE6) || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF6) ||
         (c >= 0xF8 && c <= 0xFD);
}

// Works from the end of the word to its start, one vowel a round in English, a run of vowels
// elsewhere. In English "window" first passes "w", "o" and "d", a hyphen goes in after 3 letters,
// and the result is "win-dow". Words of up to 3 letters come back as they are, which also ends the
// prefix recursion.
std::string SplitSyllables(std::string_view word, int32_t language) {
  if (word.size() <= 3) return std::string(word);
  const std::string w = HyphLower(word);
  if (language == kHyphEnglish) {
    for (const THyphPrefix& prefix : kEnglishHyphPrefixes) {
      const std::string_view plain(prefix.Plain);
      if (w.size() > plain.size() && w.compare(0, plain.size(), plain) == 0)
        return prefix.Hyphenated + SplitSyllables(word.substr(plain.size()), language);
    }
  }
  std::string r(word);
  // a is 1-based as w[a]; w[a] is w[a - 1] here.
  size_t a = w.size();
  auto consonantAt = [&](size_t k) { return k > 0 && HyphConsonant(w[k - 1]); };
  auto vowelAt = [&](size_t k) { return k > 0 && !HyphConsonant(w[k - 1]); };
  while (a > 0) {
    int32_t i = 0;
    while (consonantAt(a)) {
      --a;
      ++i;
    }
    int32_t j = 0;
    if (language == kHyphEnglish) {
      if (vowelAt(a)) --a;
      if (consonantAt(a)) {
        --a;
        ++i;
      }
      // j counts the consonants this round passed on both sides of the vowel; a round that passed
      // only a vowel sets no hyphen.
      j = i;
    } else {
      while (vowelAt(a)) --a;
      if (consonantAt(a)) {
        --a;
        ++j;
        // One consonant stays behind with the vowel before it: "fenster" gives "fen-ster".
        // Consonants that open the word have no vowel before them and are passed to the last.
        while (consonantAt(a) && (a == 1 || consonantAt(a - 1))) {
          --a;
          ++j;
        }
      }
    }
    // Inserting at 1-based position a + 1 puts the hyphen after the first a characters;
    // every hyphen inserted so far lies to the right of it.
    if (a > 1 && a + 2 < r.size() && j > 0) r.insert(a, 1, '-');
  }
  // Among the word's leading consonants, the first one followed by a hyphen loses it.
  for (size_t k = 0; k < r.size(); ++k) {
    const char c = r[k];
    if (c == '-') continue;
    if (IsHyphVowel(static_cast<uint8_t>(LowerCharLocale(c)))) break;
    if (k + 1 < r.size() && r[k + 1] == '-') {
      r.erase(k + 1, 1);
      break;
    }
  }
  return r;
}

// Gives the 1-based place of the first match, or 0. "?" stands for any character except the "."
// that marks the word's ends, so "t?" finds nothing in ".about.".
int32_t MatchPattern(std::string_view letters, std::string_view text) {
  if (letters.empty() || letters.size() > text.size()) return 0;
  for (size_t x = 0; x + letters.size() <= text.size(); ++x) {
    size_t j = 0;
    for (; j < letters.size(); ++j) {
      const char l = letters[j];
      const char t = text[x + j];
      if (l == '?' ? t == '.' : l != t) break;
    }
    if (j == letters.size()) return static_cast<int32_t>(x + 1);
  }
  return 0;
}

// A position is the number of letters before the break: "hy-phen-ate" gives 2 and 6. A hyphen
// before the first letter gives nothing.
void HyphenPositions(std::string_view hyphenated, std::vector<int32_t>& positions) {
  positions.clear();
  int32_t letters = 0;
  for (char c : hyphenated) {
    if (c != '-') {
      ++letters;
      continue;
    }
    // Two hyphens together name one break.
    if (letters > 0 && (positions.empty() || positions.back() != letters)) positions.push_back(letters);
  }
}

// BuildHyphBlock writes its masks in the same steps, and LoadBlock has nothing else to tell it
// where the next mask begins. An empty word falls to 4.
int32_t HyphMaskWidth(size_t wordLength) {
  if (wordLength >= 1 && wordLength <= 8) return 1;
  if (wordLength >= 9 && wordLength <= 16) return 2;
  if (wordLength >= 17 && wordLength <= 24) return 3;
  return 4;
}

// Grows the output in steps up to kHyphBlockInflateCap, so a small block cannot swell without
// bound. Only a stream that reaches its end counts; a bad, shortened or overlong one gives false
// and an empty string.
bool InflateHyphBlock(const uint8_t* data, size_t size, std::string& out) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() >= kHyphBlockInflateCap) break;
    const size_t at = out.size();
    const size_t step = std::min(kHyphInflateStep, kHyphBlockInflateCap - at);
    out.resize(at + step);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = static_cast<uInt>(step);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(at + step - z.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input ended early
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    out.clear();
    return false;
  }
  return true;
}

bool HyphDirectorySizeValid(uint32_t dirSize, uint64_t fileSize) {
  return fileSize >= 8 && dirSize % 12 == 0 && dirSize <= fileSize - 8;
}

std::vector<THyphDirEntry> ParseHyphDirectory(const uint8_t* bytes, uint32_t dirSize, uint64_t fileSize) {
  std::vector<THyphDirEntry> out;
  if (!HyphDirectorySizeValid(dirSize, fileSize)) return out;
  const uint64_t blocksEnd = fileSize - 4 - dirSize;
  for (uint32_t at = 0; at + 12 <= dirSize; at += 12) {
    THyphDirEntry e;
    e.Language = static_cast<int32_t>(HyphU32(bytes + at));
    e.Offset = HyphU32(bytes + at + 4);
    e.Size = HyphU32(bytes + at + 8);
    // The sum is taken in 64 bits so that it cannot wrap. With a file of 100 bytes and a directory
    // of 24 the blocks end at 72: offset 4 with size 68 fits, with size 69 it does not.
    e.InsideFile = e.Offset >= 4 && uint64_t{e.Offset} + e.Size <= blocksEnd;
    out.push_back(e);
  }
  return out;
}

// ---- TLangHyphData ----------------------------------------------------------------------

void TLangHyphData::SetPatterns(std::vector<std::string> patterns) {
  patterns_ = std::move(patterns);
  Compile();
}

// Splits the patterns into letters and digits and indexes them by their first two letters. The
// memo is emptied because its results came from the old patterns.
void TLangHyphData::Compile() {
  {
    std::lock_guard<std::mutex> hold(memoLock_);
    memo_.clear();
  }
  compiled_.clear();
  wildcard_.clear();
  byStart_.assign(256 * 257, {});
  compiled_.reserve(patterns_.size());
  for (uint32_t n = 0; n < patterns_.size(); ++n) {
    TCompiled c;
    uint32_t counter = 1;
    for (char ch : patterns_[n]) {
      if (ch >= '0' && ch <= '9') {
        // counter is the 1-based number of the letter the digit stands before: "hy3ph" gives the
        // letters "hyph" and the pair (3, '3'). It has to fit in a byte.
        if (counter <= 255) c.Digits.emplace_back(static_cast<uint8_t>(counter), ch);
      } else {
        c.Letters.push_back(ch);
        ++counter;
      }
    }
    compiled_.push_back(std::move(c));
    const std::string& l = compiled_.back().Letters;
    if (l.empty()) continue;  // nothing to match
    // A "?" in the first two places fits no slot of the index; HyphenateByPatterns searches for
    // these patterns one by one.
    if (l[0] == '?' || (l.size() > 1 && l[1] == '?')) {
      wildcard_.push_back(n);
      continue;
    }
    const size_t second = l.size() == 1 ? 256 : static_cast<uint8_t>(l[1]);
    byStart_[static_cast<uint8_t>(l[0]) * 257 + second].push_back(n);
  }
}

// Reads a length and the pattern text, a length and the word text, one more 4-byte field, then the
// masks. On damage it drops the module's patterns and words and returns false; the user's words
// are left alone either way.
bool TLangHyphData::LoadBlock(std::string_view block) {
  auto fail = [&] {
    patterns_.clear();
    compiled_.clear();
    byStart_.clear();
    wildcard_.clear();
    Words.clear();
    HasModuleData = false;
    std::lock_guard<std::mutex> hold(memoLock_);
    memo_.clear();
    return false;
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  size_t pos = 0;
  auto take = [&](size_t n, std::string_view& out) {
    if (block.size() - pos < n) return false;
    out = block.substr(pos, n);
    pos += n;
    return true;
  };
  std::string_view field;
  if (!take(4, field)) return fail();
  std::string_view patternText;
  if (!take(HyphU32(bytes), patternText)) return fail();
  if (!take(4, field)) return fail();
  std::string_view wordText;
  if (!take(HyphU32(bytes + (field.data() - block.data())), wordText)) return fail();
  if (!take(4, field)) return fail();  // a field nobody reads

  std::vector<std::string> patterns;
  ForEachHyphLine(patternText, [&](std::string_view line) {
    patterns.emplace_back(line);
    return true;
  });

  std::vector<THyphWord> words;
  bool damaged = false;
  std::string previous;
  ForEachHyphLine(wordText, [&](std::string_view line) {
    std::string word;
    // A first byte below "Z" counts the letters kept from the previous word: after "hyphen",
    // "6ate" means "hyphenate". A count beyond that word's length means damage.
    if (static_cast<uint8_t>(line[0]) < 'Z') {
      const int32_t keep = static_cast<uint8_t>(line[0]) - '0';
      if (keep < 0 || static_cast<size_t>(keep) > previous.size()) {
        damaged = true;
        return false;
      }
      word = previous.substr(0, static_cast<size_t>(keep));
      word.append(line.substr(1));
    } else {
      word.assign(line);
    }
    const size_t width = static_cast<size_t>(HyphMaskWidth(word.size()));
    // The masks follow the order of the words and have no index, so pos must step on once for each
    // word.
    if (block.size() - pos < width) {
      damaged = true;
      return false;
    }
    uint32_t mask = 0;
    for (size_t b = 0; b < width; ++b) mask |= static_cast<uint32_t>(bytes[pos + b]) << (8 * b);
    pos += width;
    previous = word;
    words.push_back({std::move(word), mask});
    return true;
  });
  if (damaged) return fail();
  std::stable_sort(words.begin(), words.end(), [](const THyphWord& a, const THyphWord& b) { return a.Word < b.Word; });
  Words = std::move(words);
  SetPatterns(std::move(patterns));
  HasModuleData = true;
  return true;
}

// UserWords, UserOrder and UserPatterns run in parallel, sorted by the lower-case word without
// hyphens; UserOrder keeps the place in the given list. Equal words stay in the given order, so
// the search finds the one given first. UserPatternsChanged is not set here, and without it Save
// normally skips the language.
void TLangHyphData::SetUserPatterns(const std::vector<std::string>& patterns) {
  std::vector<int32_t> order(patterns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::vector<std::string> plain;
  plain.reserve(patterns.size());
  for (const std::string& p : patterns) {
    std::string w;
    for (char c : p)
      if (c != '-') w.push_back(c);
    plain.push_back(std::move(w));
  }
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return HyphUserLess(plain[a], plain[b]); });
  UserWords.clear();
  UserOrder.clear();
  UserPatterns.clear();
  for (int32_t k : order) {
    UserWords.push_back(plain[k]);
    UserOrder.push_back(k);
    UserPatterns.push_back(patterns[k]);
  }
}

// The section is added to the store's key prefix only for the read; the old prefix is put back for
// the store's other users.
void TLangHyphData::LoadUserPatterns(TSettingsStorage& store) {
  const std::string prefix = store.KeyPrefix();
  store.SetKeyPrefix(prefix + kHyphSection);
  const std::string text = BarsToLineBreaks(store.ReadLongString(std::to_string(Language), std::string()));
  store.SetKeyPrefix(prefix);
  std::vector<std::string> lines;
  ForEachHyphLine(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  SetUserPatterns(lines);
}

void TLangHyphData::SaveUserPatterns(TSettingsStorage& store) const {
  std::string text;
  for (size_t i = 0; i < UserPatterns.size(); ++i) {
    if (i) text += "\r\n";
    text += UserPatterns[i];
  }
  const std::string prefix = store.KeyPrefix();
  store.SetKeyPrefix(prefix + kHyphSection);
  store.WriteLongString(std::to_string(Language), LineBreaksToBars(text));
  store.SetKeyPrefix(prefix);
}

// User words win over the module and are looked up ahead of the memo, so changing them needs no
// clearing of it. A user word without hyphens gives no breaks at all, which keeps that word whole.
void TLangHyphData::Hyphenate(std::string_view word, std::vector<int32_t>& positions) const {
  positions.clear();
  if (!UserWords.empty()) {
    const std::string w = HyphLower(word);
    auto it = std::lower_bound(UserWords.begin(), UserWords.end(), w,
                               [](const std::string& item, const std::string& key) { return HyphLower(item) < key; });
    if (it != UserWords.end() && HyphLower(*it) == w) {
      HyphenPositions(UserPatterns[static_cast<size_t>(it - UserWords.begin())], positions);
      return;
    }
  }
  if (!HasModuleData) return;
  const std::string key(word);
  {
    std::lock_guard<std::mutex> hold(memoLock_);
    if (auto found = memo_.find(key); found != memo_.end()) {
      positions = found->second;
      return;
    }
  }
  const std::string w = HyphLower(word);
  auto it = std::lower_bound(Words.begin(), Words.end(), w,
                             [](const THyphWord& item, const std::string& key) { return item.Word < key; });
  if (it != Words.end() && it->Word == w) {
    for (int32_t k = 0; k < 32; ++k)
      if (it->Mask & (uint32_t{1} << k)) positions.push_back(k);
  } else {
    HyphenPositions(HyphenateByPatterns(w), positions);
  }
  // The lock was let go during the work, so another thread may have stored the word meanwhile;
  // emplace then keeps that entry. A full memo is emptied as a whole.
  std::lock_guard<std::mutex> hold(memoLock_);
  if (memo_.size() >= kHyphMemoLimit) memo_.clear();
  memo_.emplace(key, positions);
}

// Letter k of the word is s[k], so v[k] is the value of the gap before it; "#" sorts below the
// digits and means that no pattern set one. A hyphen from SplitSyllables stays where the value is
// odd, 0 or "#"; an even value moves it to a nearby gap or removes it. A move replaces a hyphen,
// so the patterns never add one.
std::string TLangHyphData::HyphenateByPatterns(std::string_view word) const {
  const std::string w = HyphLower(word);
  std::string p = SplitSyllables(w, Language);
  const std::string s = "." + w + ".";
  std::string v(s.size(), '#');

  // Each pattern acts at its first occurrence only; since a digit only ever raises a gap's
  // value, the patterns may be applied in any order, so candidates come from the index by
  // their first two letters, start by start.
  std::vector<uint32_t> done;
  auto apply = [&](uint32_t n, size_t x) {  // x: 0-based start in s
    if (std::find(done.begin(), done.end(), n) != done.end()) return;
    done.push_back(n);
    for (const auto& [counter, digit] : compiled_[n].Digits) {
      // For "hy5p2h" found at x = 1 in ".hyphen.", counter 3 gives gap 3, the one before "p", and
      // counter 4 the one before the second "h".
      const size_t gap = x + counter - 1;  // 0-based: the gap before s[gap]
      if (gap < v.size() && digit > v[gap]) v[gap] = digit;
    }
  };
  if (!byStart_.empty()) {
    for (size_t x = 0; x < s.size(); ++x) {
      const size_t first = static_cast<uint8_t>(s[x]) * 257;
      for (uint32_t n : byStart_[first + 256]) apply(n, x);
      if (x + 1 >= s.size()) continue;
      for (uint32_t n : byStart_[first + static_cast<uint8_t>(s[x + 1])]) {
        const std::string& l = compiled_[n].Letters;
        if (l.size() > s.size() - x) continue;
        size_t j = 2;
        for (; j < l.size(); ++j)
          if (l[j] == '?' ? s[x + j] == '.' : l[j] != s[x + j]) break;
        if (j == l.size()) apply(n, x);
      }
    }
  }
  for (uint32_t n : wildcard_) {
    const int32_t x = MatchPattern(compiled_[n].Letters, s);
    if (x > 0) apply(n, static_cast<size_t>(x - 1));
  }

  // vw(k): the value before letter k (1-based) of w; outside w it counts as "#".
  auto vw = [&](size_t k) { return k >= 1 && k <= w.size() ? v[k] : '#'; };
  // i stays as it is: after the move it points at the letter that stood before the hyphen, letter
  // k - 1, whether the hyphen went one place or two.
  auto moveLeft = [&](size_t& i, size_t by, size_t& k) {
    p.erase(i - 1, 1);
    p.insert(i - 1 - by, 1, '-');
    --k;
  };
  // i: 1-based index in p; k: index of the next letter of w.
  size_t i = 1;
  size_t k = 1;
  // Every step moves on or removes a hyphen; the bound only guards the walk.
  size_t steps = 8 * p.size() + 16;
  while (i < p.size() && steps-- > 0) {
    if (p[i - 1] != '-') {
      ++i;
      ++k;
      continue;
    }
    const char here = vw(k);
    if (!HyphEven(here)) {
      ++i;
      continue;
    }
    // With "hy5p2h", the hyphen of "hyp-hen" has the value 2 and the gap before it 5, so the word
    // becomes "hy-phen". i > 3 leaves two characters before the hyphen.
    if (i > 3 && HyphOddHigh(vw(k - 1)) && p[i - 2] != '-') {
      moveLeft(i, 1, k);
      continue;
    }
    if (i > 4 && k > 2 && HyphOddHigh(vw(k - 2)) && p[i - 4] != '-') {
      moveLeft(i, 2, k);
      continue;
    }
    auto moveRight = [&] {
      p.erase(i - 1, 1);
      // No hyphen lands beside another one.
      const bool blocked = (i < p.size() && p[i] == '-') || (i + 1 < p.size() && p[i + 1] == '-');
      if (!blocked && i <= p.size()) p.insert(i, 1, '-');
    };
    const char next = vw(k + 1);
    bool right = false;
    // A move to the right leaves at least three characters after the new place. English accepts a
    // gap that is not even if a consonant follows the hyphen; the other languages want 5, 7 or 9.
    // The walk then meets the hyphen at a value that is not even and leaves it there, so it cannot
    // swing back.
    if (Language == kHyphEnglish) {
      right = i + 3 < p.size() && !HyphEven(next) &&
              (i < p.size() && (HyphConsonant(LowerCharLocale(p[i])) || HyphOddHigh(next)));
    } else {
      right = i + 3 < p.size() && HyphOddHigh(next);
    }
    if (right) {
      moveRight();
      continue;
    }
    const char before = vw(k - 1);
    // The last choice before removal: English wants 3, 5, 7 or 9 one gap back, the other languages
    // accept any value that is not even.
    const bool leftOk = Language == kHyphEnglish ? (before == '3' || HyphOddHigh(before)) : !HyphEven(before);
    if (i > 3 && k > 1 && leftOk) {
      moveLeft(i, 1, k);
      continue;
    }
    p.erase(i - 1, 1);
  }
  return p;
}

// ---- THyphManager -----------------------------------------------------------------------

THyphManager::THyphManager(const std::string& modulePath) : ModulePath(modulePath) {
  ReadStore = []() -> TSettingsStorage& { return OptionsHolder().ReadStorage(); };
  CarryOverStoredLanguages = [] {
    return (OptionsHolderExists() && (OptionsHolder().StateFlags() & TOptionsHolder::kWritingIniFile) != 0) ||
           SwitchPresent(swShutDown);
  };
  Open();
}

THyphManager::THyphManager()
    : THyphManager(SwitchPresent(swShutDown) ? std::string() : ProgramDirectory() + "Hyphenation.dat") {}

THyphManager::~THyphManager() = default;

void THyphManager::Queue(const std::string& text, uint8_t kind, uint8_t number) {
  if (quiet_) return;
  if (OptionsHolderExists() && (OptionsHolder().StateFlags() & TOptionsHolder::kWritingOptions) != 0) return;
  QueueMessageBox(text, kind, kButtonsOK, number);
}

// Sets ModuleValid only at the very end; after a failure the languages have user words alone. The
// directory is found from the back, as the last 4 bytes give its size. The file stays open, since
// a block is read only when its language is first asked for.
void THyphManager::Open() {
  if (ModulePath.empty()) return;
  if (!FileExistsPlain(ModulePath)) {
    Queue(OptionalMessageText(26), mkInformation, 26);
    return;
  }
  try {
    ModuleFile = std::make_unique<TFileStream>(ModulePath, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    ModuleFile.reset();
    ShowError("Cannot open file \"" + ModulePath + "\".");
    return;
  }
  const std::string wrong =
      "The current Quorvane hyphenation module (\"" + ModulePath +
      "\") is of a wrong version, or is corrupted. Please use the setup of Quorvane to re-install the hyphenation "
      "module.";
  fileSize_ = static_cast<uint64_t>(std::max<int32_t>(ModuleFile->TotalSize(), 0));
  uint8_t head[4] = {};
  ModuleFile->MoveToPosition(0);
  const bool signed_ = ModuleFile->Read(head, 4) == 4 && HyphU32(head) == kHyphModuleSignature;
  uint32_t dirSize = 0;
  std::vector<uint8_t> dir;
  bool valid = signed_ && fileSize_ >= 8;
  if (valid) {
    uint8_t tail[4] = {};
    ModuleFile->MoveToPosition(static_cast<int32_t>(fileSize_ - 4));
    valid = ModuleFile->Read(tail, 4) == 4;
    dirSize = HyphU32(tail);
    valid = valid && HyphDirectorySizeValid(dirSize, fileSize_);
    if (valid) {
      dir.resize(dirSize);
      ModuleFile->MoveToPosition(static_cast<int32_t>(fileSize_ - 4 - dirSize));
      valid = dirSize == 0 || ModuleFile->Read(dir.data(), static_cast<int32_t>(dirSize)) == static_cast<int32_t>(dirSize);
    }
  }
  if (!valid) {
    ModuleFile.reset();
    ShowInformation(wrong);
    return;
  }
  Directory = ParseHyphDirectory(dir.data(), dirSize, fileSize_);
  ModuleValid = true;
}

TLangHyphData* THyphManager::FindLoaded(int32_t language) const {
  // The low ten bits are the primary language: 0x0409 and 0x0809 both give 9 and share one entry.
  const int32_t key = language & 0x3FF;
  for (auto it = Languages.rbegin(); it != Languages.rend(); ++it)
    if ((*it)->Language == key) return it->get();
  return nullptr;
}

void THyphManager::ReportUnsupported(int32_t language) {
  if (!ModuleValid || quiet_) return;
  Queue(ReplaceHyphPlaceholder(OptionalMessageText(27), LangManager().LanguageName(language)), mkInformation, 27);
}

// InsideFile is tested before the resize, so a damaged Size cannot ask for more memory than the
// file is long. Damage is reported once per manager, however many languages it touches.
bool THyphManager::LoadModuleBlock(const THyphDirEntry& entry, TLangHyphData& data) {
  std::vector<uint8_t> packed;
  bool ok = entry.InsideFile && ModuleFile != nullptr;
  if (ok) {
    packed.resize(entry.Size);
    ModuleFile->MoveToPosition(static_cast<int32_t>(entry.Offset));
    ok = ModuleFile->Read(packed.data(), static_cast<int32_t>(entry.Size)) == static_cast<int32_t>(entry.Size);
  }
  std::string block;
  ok = ok && InflateHyphBlock(packed.data(), packed.size(), block) && data.LoadBlock(block);
  if (!ok && !damageReported_ && !quiet_) {
    damageReported_ = true;
    Queue("The hyphenation module (\"" + ModulePath + "\") is damaged. Please use the setup of Quorvane to re-install it.",
          mkError, kNotOptional);
  }
  return ok;
}

// An entry is kept even if the module lacks the language or its block is damaged, so the reading
// and the messages are not repeated at the next call. The entries are held by pointer, so a
// returned reference stays good when the list grows.
TLangHyphData& THyphManager::GetLangData(int32_t language) {
  if (TLangHyphData* loaded = FindLoaded(language)) return *loaded;
  const int32_t key = language & 0x3FF;
  auto data = std::make_unique<TLangHyphData>(key);
  bool found = false;
  if (ModuleValid) {
    for (const THyphDirEntry& entry : Directory) {
      if (entry.Language != key) continue;
      found = true;
      if (entry.Size == 0)
        ReportUnsupported(language);
      else
        LoadModuleBlock(entry, *data);
      break;
    }
  }
  if (!found) ReportUnsupported(language);
  if (ReadStore) data->LoadUserPatterns(ReadStore());
  Languages.push_back(std::move(data));
  return *Languages.back();
}

// When stored languages must be carried over, those with a section in the read store that are not
// loaded yet are loaded first, quietly, or their words would not reach the new store. Otherwise
// only languages marked as changed are written.
void THyphManager::Save(TSettingsStorage& store) {
  const bool carry = CarryOverStoredLanguages && CarryOverStoredLanguages();
  if (carry && ReadStore) {
    quiet_ = true;
    TSettingsStorage& read = ReadStore();
    for (int32_t n = 0; n <= kHyphLastCarriedLanguage; ++n)
      if (!FindLoaded(n) && read.SectionExists(kHyphSection + std::to_string(n))) GetLangData(n);
    quiet_ = false;
  }
  for (auto it = Languages.rbegin(); it != Languages.rend(); ++it)
    if ((*it)->UserPatternsChanged || carry) (*it)->SaveUserPatterns(store);
}

namespace {
std::unique_ptr<THyphManager>& HyphManagerSlot() {
  static std::unique_ptr<THyphManager> slot;
  return slot;
}
}  // namespace

// Makes the manager on first use, which opens the module and may queue a message;
// HyphManagerExists asks without making one.
THyphManager& HyphManager() {
  auto& slot = HyphManagerSlot();
  if (!slot) slot = std::make_unique<THyphManager>();
  return *slot;
}

bool HyphManagerExists() { return HyphManagerSlot() != nullptr; }

void FreeHyphManager() { HyphManagerSlot().reset(); }

void SetHyphManager(std::unique_ptr<THyphManager> manager) { HyphManagerSlot() = std::move(manager); }

namespace {
// Saves through the manager when it exists, or when the stored languages must be carried
// over (which makes it): an unused manager is not made just to write nothing.
class THyphSettingsWriter : public ISettingsWriter {
 public:
  void Save(TSettingsStorage& store) override {
    if (HyphManagerExists()) {
      HyphManager().Save(store);
      return;
    }
    // The same condition as CarryOverStoredLanguages, repeated because there is no manager to ask
    // yet; the two must stay alike.
    const bool carry = (OptionsHolderExists() && (OptionsHolder().StateFlags() & TOptionsHolder::kWritingIniFile) != 0) ||
                       SwitchPresent(swShutDown);
    if (carry) HyphManager().Save(store);
  }
};
}  // namespace

ISettingsWriter& HyphSettingsWriter() {
  static THyphSettingsWriter writer;
  return writer;
}

}  // namespace qv
