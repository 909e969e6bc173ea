/*
 * Loads spelling word lists from a compressed fixed table or from plain text lines, and looks
 * words up in the table. The table's header is checked for plausible sizes first; then the body is
 * inflated and its prefix-shared entries are expanded into one text with an offset per word. Index
 * ranges by first letter, built from that text, narrow the search. Loading and searching use the
 * same comparison locale, because case folding and word order depend on it. A lexicon is filled
 * from a table only after every entry has been accepted.
 */
#include "proofing/Lexicons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "foundation/CompareText.h"

namespace qv {
namespace {

// Deflate expands its input at most about 1032 times, so a larger claimed body is refused before
// anything is allocated for it.
constexpr uint64_t kMaxZlibRatio = 1032;
// A loose bound: three body bytes (count 63, one own byte, end byte) give at most 65 bytes of
// text, terminator included.
constexpr uint64_t kMaxSharedPerWord = 64;
constexpr uint64_t kMaxBodySize = uint64_t{256} << 20;
constexpr uint8_t kEntryEnd = 0x7F;
// After the first entry, a byte up to this value at an entry's start is a prefix count, so a word
// that shares nothing but begins with such a byte needs an explicit count of 0.
constexpr uint8_t kMaxCountByte = 0x3F;

uint32_t LexiconU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Inflates exactly bodySize bytes; false when the stream is damaged or ends early.
bool InflateLexiconBody(const uint8_t* data, size_t size, std::string& body, size_t bodySize) {
  body.assign(bodySize, '\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  size_t consumed = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // The zlib counters are 32 bits wide, so input and output are handed over in pieces of at most
    // 1 GiB.
    const size_t chunk = std::min<size_t>(size - consumed, 1u << 30);
    zs.next_in = const_cast<Bytef*>(data + consumed);
    zs.avail_in = static_cast<uInt>(chunk);
    const size_t produced = zs.total_out;
    zs.next_out = reinterpret_cast<Bytef*>(body.data() + produced);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(bodySize - produced, 1u << 30));
    if (zs.avail_out == 0) break;
    rc = inflate(&zs, Z_NO_FLUSH);
    consumed += chunk - zs.avail_in;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // the input ran out
  }
  // Z_OK counts as success too, because a full buffer ends the loop before zlib has to report the
  // stream's end.
  const bool ok = zs.total_out == bodySize && (rc == Z_STREAM_END || rc == Z_OK);
  inflateEnd(&zs);
  return ok;
}

// The first letter's case flipped in the current comparison locale.
void FlipFirstLetterCase(std::string& word) {
  // The word must not be empty. "polish" becomes "Polish" and the reverse; a character without
  // case stays as it is.
  const char c = word[0];
  const char upper = UpperCharLocale(c);
  word[0] = upper == c ? LowerCharLocale(c) : upper;
}

}  // namespace

TSpellcheckLexicon::TSpellcheckLexicon() {
  FirstIndex.fill(kNoLexiconWord);
  LastIndex.fill(kNoLexiconWord);
  Alphabet.SetSorted(true);
  Alphabet.CaseSensitive = true;
  Alphabet.OrdinalCompare = true;
}

// An entry runs up to the next entry's offset, so WordIndex holds one offset more than there are
// words. The view points into Text and must not outlive a change to it.
std::string_view TSpellcheckLexicon::Word(uint32_t index) const {
  if (index >= WordCount || index + 1 >= WordIndex.size()) return {};
  const size_t start = WordIndex[index];
  const size_t end = WordIndex[index + 1];
  std::string_view entry(Text.data() + start, end - start);
  const size_t nul = entry.find('\0');
  return nul == std::string_view::npos ? entry : entry.substr(0, nul);
}

// Returns what follows the first NUL, less the final one: "teh\0the\0ten\0" gives "the\0ten",
// still separated by NUL. An entry with nothing after its word gives an empty view.
std::string_view TSpellcheckLexicon::Corrections(uint32_t index) const {
  if (index >= WordCount || index + 1 >= WordIndex.size()) return {};
  const size_t start = WordIndex[index];
  const size_t end = WordIndex[index + 1];
  std::string_view entry(Text.data() + start, end - start);
  const size_t nul = entry.find('\0');
  if (nul == std::string_view::npos || nul + 1 >= entry.size()) return {};
  std::string_view rest = entry.substr(nul + 1);
  if (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
  return rest;
}

// Bisects the first byte's index range by locale order without case, then settles the case among
// equal words. The table must be sorted in that same order.
int32_t TSpellcheckLexicon::FindFixedWord(std::string_view word) const {
  if (Kind != kFixedTable || word.empty()) return -1;
  const auto b = static_cast<uint8_t>(word[0]);
  int32_t lo = FirstIndex[b];
  int32_t hi = LastIndex[b];
  if (lo == kNoLexiconWord || hi == kNoLexiconWord) return -1;
  TCompareLocaleScope scope(Lcid);
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrLocaleNoCase(Word(static_cast<uint32_t>(mid)), word);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      // Equal without case: look for the exact bytes among the neighbours that tie.
      for (int32_t i = mid; i >= 0 && CompareStrLocaleNoCase(Word(static_cast<uint32_t>(i)), word) == 0; --i)
        if (Word(static_cast<uint32_t>(i)) == word) return i;
      // Ties can lie on both sides of mid: with "Polish" and "polish" side by side, the bisection
      // may land on either.
      for (int32_t i = mid + 1;
           i < static_cast<int32_t>(WordCount) && CompareStrLocaleNoCase(Word(static_cast<uint32_t>(i)), word) == 0; ++i)
        if (Word(static_cast<uint32_t>(i)) == word) return i;
      return -1;
    }
  }
  return -1;
}

bool IsFixedLexiconBytes(const uint8_t* data, size_t size) {
  return size >= kFixedLexiconHeaderSize && LexiconU32(data) == kFixedLexiconMagic;
}

// On Corrupt, error holds the reason and the lexicon keeps its former content; NotFixedTable
// leaves both alone.
TFixedLexiconRead ReadFixedLexicon(const uint8_t* data, size_t size, TSpellcheckLexicon& lexicon,
                                   std::string& error) {
  if (!IsFixedLexiconBytes(data, size)) return TFixedLexiconRead::NotFixedTable;
  const uint64_t count = LexiconU32(data + 4);
  const uint64_t bodySize = LexiconU32(data + 8);
  const uint64_t textSize = LexiconU32(data + 12);
  const uint32_t lcid = LexiconU32(data + 16);
  const bool corrections = data[20] != 0;
  const uint64_t compressed = size - kFixedLexiconHeaderSize;
  auto corrupt = [&](const char* why) {
    error = why;
    return TFixedLexiconRead::Corrupt;
  };
  if (count == 0 || bodySize == 0 || textSize == 0) return corrupt("an empty word table");
  if (bodySize > compressed * kMaxZlibRatio || bodySize > kMaxBodySize)
    return corrupt("the body is larger than its compressed bytes can hold");
  if (textSize > bodySize * kMaxSharedPerWord) return corrupt("the word text is larger than the body can hold");
  // Even the shortest word takes one letter and its NUL.
  if (count > textSize / 2) return corrupt("more words than the word text can hold");

  std::string body;
  if (!InflateLexiconBody(data + kFixedLexiconHeaderSize, compressed, body, bodySize))
    return corrupt("the compressed body is damaged or cut short");

  TCompareLocaleScope scope(lcid);
  std::string text;
  // Reserved within what the body can give; what the header claims beyond that is never
  // allocated unless the words are really there.
  text.reserve(std::min<uint64_t>({textSize, bodySize * 2, uint64_t{16} << 20}));
  std::vector<uint32_t> index;
  index.reserve(std::min<uint64_t>({count, bodySize / 2, uint64_t{1} << 20}) + 1);
  std::string previous;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t shared = 0;
    // The first entry has no predecessor and so no count byte. Later, after "house", the bytes 4,
    // "ing", 0x7F give "housing".
    if (!index.empty() && static_cast<uint8_t>(body[pos]) <= kMaxCountByte) {
      shared = static_cast<uint8_t>(body[pos]);
      ++pos;
      if (shared > previous.size()) return corrupt("a count byte larger than the previous word");
    }
    const size_t end = body.find(static_cast<char>(kEntryEnd), pos);
    if (end == std::string::npos) return corrupt("an entry without its end byte");
    if (end == pos) return corrupt("an entry without a byte of its own");
    std::string word = previous.substr(0, shared);
    word.append(body, pos, end - pos);
    pos = end + 1;
    // A trailing NUL is a flag, not text: after "polish", the bytes 6, 0, 0x7F give "Polish". The
    // flipped form is what the next entry shares from.
    if (word.back() == '\0') {
      word.pop_back();
      if (word.empty()) return corrupt("an empty word");
      FlipFirstLetterCase(word);
    }
    if (index.size() >= count) return corrupt("more words than the header gives");
    if (text.size() + word.size() + 1 > textSize) return corrupt("more word text than the header gives");
    index.push_back(static_cast<uint32_t>(text.size()));
    text += word;
    text.push_back('\0');
    previous = std::move(word);
  }
  if (index.size() != count) return corrupt("fewer words than the header gives");
  // The closing offset gives the last word its end.
  index.push_back(static_cast<uint32_t>(text.size()));

  lexicon.Kind = TSpellcheckLexicon::kFixedTable;
  lexicon.WordCount = static_cast<uint32_t>(count);
  lexicon.Lcid = lcid;
  lexicon.HasCorrections = corrections;
  lexicon.FirstIndex.fill(kNoLexiconWord);
  lexicon.LastIndex.fill(kNoLexiconWord);
  for (uint32_t i = 0; i < count; ++i) {
    const auto b = static_cast<uint8_t>(text[index[i]]);
    if (lexicon.FirstIndex[b] == kNoLexiconWord) lexicon.FirstIndex[b] = static_cast<int32_t>(i);
    lexicon.LastIndex[b] = static_cast<int32_t>(i);
  }
  // Upper- and lower-case words of a letter form one range.
  for (int c = 32; c < 256; ++c) {
    const auto u = static_cast<uint8_t>(UpperCharLocale(static_cast<char>(c)));
    const auto l = static_cast<uint8_t>(LowerCharLocale(static_cast<char>(c)));
    if (u == l) continue;
    int32_t first = lexicon.FirstIndex[u];
    int32_t last = lexicon.LastIndex[u];
    if (first == kNoLexiconWord) {
      first = lexicon.FirstIndex[l];
      last = lexicon.LastIndex[l];
    } else if (lexicon.FirstIndex[l] != kNoLexiconWord) {
      first = std::min(first, lexicon.FirstIndex[l]);
      last = std::max(last, lexicon.LastIndex[l]);
    }
    // The search takes its range from the first byte but compares without case, so both cases need
    // the joint range: 0 to 4 and 2 to 9 become 0 to 9 for both.
    lexicon.FirstIndex[u] = lexicon.FirstIndex[l] = first;
    lexicon.LastIndex[u] = lexicon.LastIndex[l] = last;
  }
  bool seen[256] = {};
  // Letters found only in correction text count as well; NUL and tab lie below 32 and stay out of
  // the alphabet.
  for (char c : text) seen[static_cast<uint8_t>(c)] = true;
  lexicon.Alphabet.Clear();
  for (int c = 32; c < 256; ++c)
    if (seen[c]) lexicon.Alphabet.Add(std::string(1, static_cast<char>(c)));
  // Each tab is replaced by one NUL, so the offsets stay valid.
  if (corrections) std::replace(text.begin(), text.end(), '\t', '\0');
  lexicon.Text = std::move(text);
  lexicon.WordIndex = std::move(index);
  return TFixedLexiconRead::Loaded;
}

void ReadWordListText(std::string_view text, TSpellcheckLexicon& lexicon, uint32_t locale) {
  lexicon.Kind = TSpellcheckLexicon::kWordList;
  lexicon.Words.Clear();
  lexicon.Words.CompareLocale = locale;
  lexicon.Words.SetSorted(true);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      // WordListText does not write these lines back, so the list now differs from its source.
      lexicon.Changed = true;
      continue;
    }
    lexicon.Words.Add(std::string(line));
  }
}

std::string WordListText(const TSpellcheckLexicon& lexicon) {
  std::string out;
  for (int32_t i = 0; i < lexicon.Words.GetCount(); ++i) {
    if (i) out += "\r\n";
    out += lexicon.Words.Strings(i);
  }
  return out;
}

// Both checks use the open descriptor, so they apply to the very file that is read. When false is
// returned, bytes is untouched.
bool ReadLexiconFile(const std::string& path, std::string& bytes, size_t maxSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
    ::close(fd);
    return false;
  }
  bytes.assign(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Drops the zero-filled tail if the file became shorter after its size was taken.
  bytes.resize(got);
  return true;
}

}  // namespace qv
