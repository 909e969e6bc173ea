/*
 * Offers completions for the word being typed, from words and phrases collected per language, and
 * keeps those collections in a compressed cache file. A loader thread fills the lists without a
 * lock, so they may be used only once it has finished. An update derives a prefix from the text
 * before the caret, gathers the collected words that start with it, then filters, scores, sorts,
 * groups and cuts them; the result lands in the manager's candidate list. Accepting or inserting a
 * candidate feeds back into the counts, which weigh in later rankings.
 */
#include "proofing/WordCompletion.h"

#include <pthread.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "document/model/Document.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/WinHelpers.h"
#include "proofing/BaseForms.h"
#include "proofing/OverusedWords.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordTest.h"

namespace qv {

namespace {

// Assembles the value byte by byte, lowest first, so the file format does not depend on the
// machine's byte order or on alignment. WcPut32 is its counterpart.
uint32_t WcGet32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void WcPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Inflates exactly the expected number of bytes; more, fewer or damage give false.
bool WcInflateExactly(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
  out.assign(expected, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(expected);
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Z_FINISH asks for the whole stream in one call. A stream cut short ends with Z_BUF_ERROR
    // while output space is left, which leaves the loop and fails the test below.
    rc = inflate(&z, Z_FINISH);
    if (rc == Z_BUF_ERROR && z.avail_out == 0) {
      // Output full: the stream must end here.
      uint8_t extra = 0;
      // One spare byte lets zlib read the end of the stream and its checksum. If that byte gets
      // used, the stream holds more than expected and is refused.
      z.next_out = &extra;
      z.avail_out = 1;
      rc = inflate(&z, Z_FINISH);
      const bool ended = rc == Z_STREAM_END && z.avail_out == 1;
      inflateEnd(&z);
      return ended;
    }
  }
  const bool ok = rc == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return ok;
}

// The items of a text of `length` bytes that ends with its NUL and holds no other.
bool WcSplitText(const uint8_t* p, size_t length, std::vector<std::string>& items) {
  items.clear();
  if (length == 0 || p[length - 1] != 0) return false;
  const std::string text(reinterpret_cast<const char*>(p), length - 1);
  if (text.find('\0') != std::string::npos) return false;
  // A lone NUL means no items, not one empty item, so an empty list is stored as a text of length
  // 1.
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return true;
}

bool WcReadCounts(const uint8_t* p, size_t bytes, std::vector<int32_t>& counts) {
  counts.clear();
  // A stored value above 0x7FFFFFFF would turn negative as a signed number; it becomes 0, so the
  // ranking does not start from negative counts.
  for (size_t i = 0; i + 4 <= bytes; i += 4) counts.push_back(std::max(static_cast<int32_t>(WcGet32(p + i)), 0));
  return true;
}

std::string WcJoin(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += "\r\n";
    text += items[i];
  }
  return text;
}

// The lists keep the count itself in the object slot. It is a number cast to a pointer: it must
// not be dereferenced or freed.
intptr_t WcCount(const TStringList& list, int32_t i) { return reinterpret_cast<intptr_t>(list.GetObject(i)); }

}  // namespace

// The header holds the magic and four lengths: word text, word counts, phrase text, phrase counts.
// The inflated body holds those four blocks in the same order. For the words "a" and "bc" the text
// "a", CR LF, "bc", NUL takes 6 bytes and the two counts take 8. On failure the output is left
// empty, since it is filled only after every block has been checked.
bool ParseCompletionCache(const uint8_t* data, size_t size, TCompletionCacheData& out) {
  out = {};
  if (!data || size <= kCompletionCacheHeader || WcGet32(data) != kCompletionCacheMagic) return false;
  const uint64_t a = WcGet32(data + 4);
  const uint64_t b = WcGet32(data + 8);
  const uint64_t c = WcGet32(data + 12);
  const uint64_t d = WcGet32(data + 16);
  // Each text has at least its NUL, so a text length of 0 is damage; counts take four bytes each,
  // so their lengths must divide by 4.
  if (a == 0 || c == 0 || b % 4 || d % 4) return false;
  // The sum is formed in 64 bits, so four large 32-bit lengths cannot wrap round to a small total
  // and slip under the limit.
  const uint64_t total = a + b + c + d;
  if (total > kMaxCompletionCacheData) return false;
  std::vector<uint8_t> body;
  if (!WcInflateExactly(data + kCompletionCacheHeader, size - kCompletionCacheHeader, static_cast<size_t>(total), body))
    return false;
  TCompletionCacheData parsed;
  const uint8_t* p = body.data();
  // The number of items must match the number of counts, because later code indexes both vectors
  // with the same position.
  if (!WcSplitText(p, a, parsed.Words) || parsed.Words.size() * 4 != b) return false;
  WcReadCounts(p + a, b, parsed.WordCounts);
  if (!WcSplitText(p + a + b, c, parsed.Phrases) || parsed.Phrases.size() * 4 != d) return false;
  WcReadCounts(p + a + b + c, d, parsed.PhraseCounts);
  out = std::move(parsed);
  return true;
}

// Writes the layout that ParseCompletionCache reads. The lengths in the header describe the
// uncompressed body and include each text's NUL. An item without a count gets 0, which keeps the
// blocks equally long.
std::vector<uint8_t> BuildCompletionCache(const TCompletionCacheData& data) {
  const std::string words = WcJoin(data.Words);
  const std::string phrases = WcJoin(data.Phrases);
  std::vector<uint8_t> body;
  body.insert(body.end(), words.begin(), words.end());
  body.push_back(0);
  for (size_t i = 0; i < data.Words.size(); ++i)
    WcPut32(body, static_cast<uint32_t>(i < data.WordCounts.size() ? data.WordCounts[i] : 0));
  body.insert(body.end(), phrases.begin(), phrases.end());
  body.push_back(0);
  for (size_t i = 0; i < data.Phrases.size(); ++i)
    WcPut32(body, static_cast<uint32_t>(i < data.PhraseCounts.size() ? data.PhraseCounts[i] : 0));
  uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()));
  packed.resize(packedSize);
  std::vector<uint8_t> out;
  WcPut32(out, kCompletionCacheMagic);
  WcPut32(out, static_cast<uint32_t>(words.size() + 1));
  WcPut32(out, static_cast<uint32_t>(data.Words.size() * 4));
  WcPut32(out, static_cast<uint32_t>(phrases.size() + 1));
  WcPut32(out, static_cast<uint32_t>(data.Phrases.size() * 4));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// ---- The loader ----

TLoadPowerTypeThread::TLoadPowerTypeThread(TSpellchecker& checker, std::string path)
    : TThread(true), checker_(checker), path_(std::move(path)) {
  // The object must outlive its run, because WaitForCacheLoad still waits on it and then frees it.
  FreeOnTerminate = false;
}

void TLoadPowerTypeThread::RaisePriority() {
  idle_ = false;
  // Before the thread has announced itself handle_ is not set yet, so there is nothing to adjust;
  // the cleared idle_ then tells Execute to keep the normal priority. The acquire load pairs with
  // the release store in Execute, so a true value guarantees that handle_ is readable.
  if (!started_.load(std::memory_order_acquire)) return;
  sched_param param{};
  pthread_setschedparam(static_cast<pthread_t>(handle_.load()), SCHED_OTHER, &param);
}

// Reads the file, parses it and refills both collected lists. A file that is missing, empty, too
// large or damaged gives empty data, so the lists end up empty rather than partly filled.
void TLoadPowerTypeThread::Execute() {
  handle_ = static_cast<uint64_t>(pthread_self());
  // Stored after handle_, because RaisePriority uses the handle as soon as it sees this flag.
  started_.store(true, std::memory_order_release);
  if (idle_) {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
  }
  TCompletionCacheData data;
  {
    std::ifstream file(path_, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (file) {
      file.seekg(0, std::ios::end);
      const std::streamoff size = file.tellg();
      file.seekg(0, std::ios::beg);
      if (size > 0 && static_cast<uint64_t>(size) <= kMaxCompletionCacheData) {
        bytes.resize(static_cast<size_t>(size));
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
      }
    }
    ParseCompletionCache(bytes.data(), bytes.size(), data);
  }
  auto fill = [](TStringList& list, const std::vector<std::string>& items, const std::vector<int32_t>& counts) {
    list.Clear();
    list.SetSorted(false);
    list.SetCapacity(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
      list.AddObject(items[i], reinterpret_cast<void*>(static_cast<intptr_t>(counts[i])));
    // Texts are written from sorted lists; sorting again only matters for a file that was not.
    list.SetSorted(true);
  };
  fill(checker_.CollectedWords, data.Words, data.WordCounts);
  fill(checker_.CollectedPhrases, data.Phrases, data.PhraseCounts);
  // Must stay the last step: a thread that acquires false here may read the lists, so both have to
  // be complete by then.
  checker_.cacheLoading_.store(false, std::memory_order_release);
}

// Starts reading the cache in the background. An earlier loader is finished first, so two threads
// never fill the same lists. Without a path, or with a file too short for the header or lacking
// the magic, no thread is started and the lists stay as they are.
void TSpellchecker::StartCacheLoad() {
  WaitForCacheLoad();
  if (cachePath_.empty()) return;
  // The header is read here; only a file with the magic starts the loader.
  uint8_t header[kCompletionCacheHeader] = {};
  {
    std::ifstream file(cachePath_, std::ios::binary);
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) return;
    if (WcGet32(header) != kCompletionCacheMagic) return;
  }
  // Set before the thread runs. Set after Resume, it could overwrite the false of a loader that
  // has already finished and leave the flag stuck at true.
  cacheLoading_.store(true, std::memory_order_release);
  cacheLoader_ = new TLoadPowerTypeThread(*this, cachePath_);
  cacheLoader_->Resume();
}

// Has to come before the collected lists are read or changed, as the loader writes them without a
// lock. The priority is raised first, since an idle-class thread on a busy machine could keep the
// caller waiting for long. Once the loader is gone, further calls return at once.
void TSpellchecker::WaitForCacheLoad() {
  if (!cacheLoader_) return;
  cacheLoader_->RaisePriority();
  cacheLoader_->WaitFor();
  cacheLoader_->Free();
  cacheLoader_ = nullptr;
  cacheLoading_.store(false, std::memory_order_release);
}

// True only when the cache file has been replaced. With nothing collected it returns false and
// leaves the existing file alone, so empty lists do not wipe an earlier cache.
bool TSpellchecker::SaveCompletionCache() {
  WaitForCacheLoad();
  if (cachePath_.empty() || (CollectedWords.GetCount() == 0 && CollectedPhrases.GetCount() == 0)) return false;
  TCompletionCacheData data;
  for (int32_t i = 0; i < CollectedWords.GetCount(); ++i) {
    data.Words.push_back(CollectedWords.Strings(i));
    data.WordCounts.push_back(static_cast<int32_t>(WcCount(CollectedWords, i)));
  }
  for (int32_t i = 0; i < CollectedPhrases.GetCount(); ++i) {
    data.Phrases.push_back(CollectedPhrases.Strings(i));
    data.PhraseCounts.push_back(static_cast<int32_t>(WcCount(CollectedPhrases, i)));
  }
  const std::vector<uint8_t> image = BuildCompletionCache(data);
  // Written beside the cache and then renamed over it, so the old file stays in place until the
  // new one is written out.
  const std::string temporary = cachePath_ + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file.good()) {
      file.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), cachePath_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// ---- Collecting ----

void CountPhrase(TSpellchecker& checker, const std::string& phrase) {
  checker.WaitForCacheLoad();
  TStringList& list = checker.CollectedPhrases;
  int32_t at = 0;
  // The position counts as a hit only when the text is identical. A phrase that Find treats as
  // equal but that is spelled differently goes to AddObject with a count of its own, starting at
  // 1.
  if (list.Find(phrase, at) && list.Strings(at) == phrase)
    list.PutObject(at, reinterpret_cast<void*>(WcCount(list, at) + 1));
  else
    list.AddObject(phrase, reinterpret_cast<void*>(intptr_t{1}));
  checker.MarkChanged();
}

namespace {

// Nothing is learned when the checker does not collect, or from an encrypted document while the
// option excludes those. Otherwise words of such a document would end up in the cache file in
// readable form.
bool WcCollecting(TDoc& doc, TSpellchecker& checker) {
  if (!checker.CollectsWords()) return false;
  return !(doc.FormatCode == fcEncrypted && Options().Edit.PowerType_DontCollectEncDoc);
}

bool WcSeparatorCode(uint8_t code) { return CharClasses().WordSeparators[code] != 0; }

// The pointer leads into the paragraph's own storage, so it must not be kept across an edit of the
// document.
const uint8_t* WcCodes(TDoc& doc, int32_t par) { return doc.Par(par)->Codes.Data(); }

}  // namespace

// Counts the phrases that end with the given range: the previous word plus the range, then the two
// previous words plus the range. In "the big house" with the range on "house", it counts "big
// house" and then "the big house". Separators are kept as typed, because WcScore builds its lookup
// keys the same way. The range itself is not counted alone, and ranges of one or two characters
// are ignored.
void CollectTypedWords(TSpellcheckManager& manager, TDoc& doc, const TDocRange& range, TSpellchecker& checker) {
  (void)manager;
  if (!WcCollecting(doc, checker) || range.Start.Par != range.End.Par) return;
  if (range.End.Offset - range.Start.Offset <= 2) return;
  const int32_t par = range.Start.Par;
  if (par < 0 || par >= doc.ParCount() || range.End.Offset > doc.ParLength(par)) return;
  const uint32_t lcid = checker.Language();
  const uint8_t* codes = WcCodes(doc, par);
  std::string phrase = NormalizeQuotes(GetWordText(doc, range, lcid), lcid);
  int32_t start = range.Start.Offset;
  for (int words = 0; words < 2; ++words) {
    // A previous word needs at least one letter and one separator, so fewer than two characters
    // before the range cannot hold one.
    if (start < 2) break;
    int32_t s = start;
    while (s > 0 && WcSeparatorCode(codes[s - 1])) --s;
    // Stops when no separator lies directly before the phrase, or when only separators lie between
    // it and the paragraph's start.
    if (s == start || s < 1) break;
    int32_t w = s;
    while (w > 0 && !WcSeparatorCode(codes[w - 1])) --w;
    if (w == s) break;
    const std::string before =
        NormalizeQuotes(GetWordText(doc, TDocRange{DocPosAt(par, w), DocPosAt(par, start)}, lcid), lcid);
    phrase = before + phrase;
    CountPhrase(checker, phrase);
    start = w;
  }
}

// ---- Candidates ----

namespace {

// Text is what would be inserted, already adapted in case or number. Index is the row in the
// collected words it came from, and stays meaningful only while that list keeps its rows; -1 means
// no row of the offering checker.
struct TWcCandidate {
  std::string Text;
  intptr_t Index = -1;
  int64_t Score = 0;
  int64_t Count = 0;
};

// The second comparison rules out texts without letters: "123" equals its own upper case but is
// not written in capitals.
bool WcIsAllCaps(const std::string& s) {
  return UpperCaseLocale(s) == s && LowerCaseLocale(s) != s;
}
bool WcIsAllLower(const std::string& s) { return LowerCaseLocale(s) == s; }
bool WcStartsCapital(const std::string& s) {
  return !s.empty() && UpperCaseLocale(s.substr(0, 1)) == s.substr(0, 1) && LowerCaseLocale(s.substr(0, 1)) != s.substr(0, 1);
}
bool WcHasCapitals(const std::string& s) { return LowerCaseLocale(s) != s; }

// Carries the typed capitals over to the collected word: "HOU" turns "house" into "HOUSE", "Hou"
// turns it into "House". A word with capitals of its own is kept unless the prefix is all
// capitals. One capital letter alone counts as a starting capital, not as capitals throughout.
std::string WcAdaptCase(const std::string& prefix, const std::string& word) {
  if (prefix.size() > 1 && WcIsAllCaps(prefix)) return UpperCaseLocale(word);
  if (WcStartsCapital(prefix) && WcIsAllLower(word)) return UpperCaseLocale(word.substr(0, 1)) + word.substr(1);
  return word;
}

// Accepts whatever Find calls equal, without the exact comparison CountPhrase makes, and gives 0
// for a text that was not collected.
int64_t WcListCount(TStringList& list, const std::string& text) {
  int32_t at = 0;
  if (!list.Find(text, at)) return 0;
  return WcCount(list, at);
}

// Collected words of the list that start with the prefix and are longer than it.
std::vector<TWcCandidate> WcFind(TStringList& words, const std::string& prefix) {
  std::vector<TWcCandidate> out;
  int32_t at = 0;
  // The result is ignored on purpose: even without a hit, the position is where the prefix would
  // be inserted. In the sorted list the words starting with it follow from there in one block, so
  // the first mismatch ends the search.
  words.Find(prefix, at);
  const int n = static_cast<int>(prefix.size());
  for (int32_t i = at; i < words.GetCount(); ++i) {
    const std::string& w = words.Strings(i);
    if (words.ComparePrefix(w.c_str(), prefix.c_str(), n) != 0) break;
    // A word no longer than the prefix would add nothing to what is already typed.
    if (w.size() <= prefix.size()) continue;
    out.push_back({WcAdaptCase(prefix, w), i, 0, WcCount(words, i)});
  }
  return out;
}

// Input of one pass. The caller sets Checker, Lcid and Max, and WcPrepare fills in the rest. The
// same context can serve a second package by swapping Checker, since the prefix and the previous
// words come from the document.
struct TWcContext {
  TSpellchecker* Checker = nullptr;
  uint32_t Lcid = 0;
  std::string Prefix;
  TDocRange PrefixRange{};
  bool SentenceStart = false;
  std::string Prev1;  // the previous word with the separators after it
  std::string Prev2;  // the two previous words with theirs
  std::vector<std::string> Before;  // the previous words, nearest first, lower case
  int32_t Max = 6;
};

// Drops a candidate of several words when a phrase collected more often continues the prefix
// differently. With the prefix "nex", "next week" counted 3 times goes if "next month" was counted
// 5 times; "next weekend" would not remove it, because its beginning is the same. Single words are
// left alone.
void WcPhraseFilter(TWcContext& c, std::vector<TWcCandidate>& list) {
  TStringList& phrases = c.Checker->CollectedPhrases;
  const int n = static_cast<int>(c.Prefix.size());
  int32_t at = 0;
  phrases.Find(c.Prefix, at);
  int64_t best = -1;
  std::vector<std::pair<std::string, int64_t>> matching;
  for (int32_t i = at; i < phrases.GetCount(); ++i) {
    const std::string& p = phrases.Strings(i);
    if (phrases.ComparePrefix(p.c_str(), c.Prefix.c_str(), n) != 0) break;
    if (p.size() > c.Prefix.size()) matching.emplace_back(p, WcCount(phrases, i));
  }
  (void)best;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const TWcCandidate& k) {
                              if (k.Text.find(' ') == std::string::npos) return false;
                              // Away from a sentence start, capitals that match the typed prefix
                              // are the word's own, as in "New York", so such a phrase stays
                              // whatever the other counts say.
                              if (!c.SentenceStart && WcHasCapitals(k.Text) && k.Text.compare(0, c.Prefix.size(), c.Prefix) == 0)
                                return false;
                              for (const auto& [p, count] : matching)
                                if (CompareTextFolded(p.substr(0, std::min(p.size(), k.Text.size())), k.Text) != 0 &&
                                    count > k.Count)
                                  return true;
                              return false;
                            }),
             list.end());
}

bool WcCorrect(TSpellchecker& checker, const std::string& word, uint32_t lcid) {
  return checker.CheckWord(word, nullptr, true, nullptr, lcid) == kWordCorrect;
}

// Fits the candidates to a determiner before the prefix. The one, two and three nearest words are
// looked up as keys: after "one of the" these are "the", "of the" and "one of the". If both lists
// match, singular wins. A derived form is offered only when the checker accepts it, and it keeps
// the row and count of the collected word it came from.
void WcDeterminers(TWcContext& c, std::vector<TWcCandidate>& list) {
  if (c.Before.empty()) return;
  TSpellchecker& checker = *c.Checker;
  std::vector<std::string> keys{c.Before[0]};
  if (c.Before.size() > 1) keys.push_back(c.Before[1] + " " + c.Before[0]);
  if (c.Before.size() > 2) keys.push_back(c.Before[2] + " " + c.Before[1] + " " + c.Before[0]);
  auto listed = [](TStringList& l, const std::string& k) {
    int32_t at = 0;
    return l.Find(k, at);
  };
  bool singular = false, plural = false;
  for (const std::string& k : keys) {
    singular = singular || listed(checker.SingularDeterminers, k);
    plural = plural || listed(checker.PluralDeterminers, k);
  }
  const bool english = (c.Lcid & 0x3FF) == 9;
  auto has = [&](const std::string& t) {
    // Searches the unchanged input list, so a form that is already a candidate, at whatever
    // position, is not added a second time.
    return std::any_of(list.begin(), list.end(), [&](const TWcCandidate& k) { return k.Text == t; });
  };
  if (!singular && plural) {
    std::vector<TWcCandidate> out;
    for (const TWcCandidate& k : list) {
      const char last = k.Text.back();
      if (last == 's' || last == 'S') {
        out.push_back(k);
        continue;
      }
      const std::string form = k.Text + (WcIsAllCaps(k.Text) ? "S" : "s");
      if (!WcCorrect(checker, form, c.Lcid)) {
        out.push_back(k);
        continue;
      }
      // English keeps the word and adds the plural behind it; in other languages the plural takes
      // the word's place.
      if (english) {
        out.push_back(k);
        if (!has(form)) out.push_back({form, k.Index, k.Score, k.Count});
      } else if (!has(form)) {
        out.push_back({form, k.Index, k.Score, k.Count});
      }
    }
    list = std::move(out);
  } else if (singular) {
    std::vector<TWcCandidate> out;
    for (const TWcCandidate& k : list) {
      const char last = k.Text.back();
      const std::string form = k.Text.substr(0, k.Text.size() - 1);
      // The shortened form must still be longer than the prefix. After "a", with "hou" typed,
      // "houses" becomes "house"; with "house" typed it stays "houses", as nothing would be left
      // to complete.
      if ((last == 's' || last == 'S') && form.size() > c.Prefix.size() && WcCorrect(checker, form, c.Lcid)) {
        if (!has(form)) out.push_back({form, k.Index, k.Score, k.Count});
        continue;
      }
      out.push_back(k);
    }
    list = std::move(out);
  }
}

// The words of a paragraph's text (8-bit) with "-" counted as a word character.
std::vector<std::pair<int32_t, int32_t>> WcWordsOf(TDoc& doc, int32_t par) {
  // Each pair is a start and an end offset, the end exclusive. Words such as "well-known" stay
  // whole, so they can match a hyphenated candidate.
  std::vector<std::pair<int32_t, int32_t>> words;
  const uint8_t* codes = WcCodes(doc, par);
  const int32_t n = doc.ParLength(par);
  int32_t i = 0;
  while (i < n) {
    while (i < n && WcSeparatorCode(codes[i]) && codes[i] != '-') ++i;
    const int32_t s = i;
    while (i < n && (!WcSeparatorCode(codes[i]) || codes[i] == '-')) ++i;
    if (i > s) words.emplace_back(s, i);
  }
  return words;
}

// Rates the candidates by how often they followed the previous words, then by their use in the
// document near the caret. A list of one needs no ranking and keeps its score of 0.
void WcScore(TWcContext& c, TDoc& doc, std::vector<TWcCandidate>& list) {
  if (list.size() <= 1) return;
  TStringList& phrases = c.Checker->CollectedPhrases;
  bool scored = false;
  for (TWcCandidate& k : list) {
    k.Score = 0;
    if (!c.Prev2.empty()) {
      // Prev2 already includes the nearest word, so this looks up the three-word phrase and the
      // two-word phrase. If "the big house" was counted 2 times and "big house" 3 times, "house"
      // gets 60 * 2 + 20 * 3 = 180.
      k.Score = 60 * WcListCount(phrases, c.Prev2 + k.Text) + 20 * WcListCount(phrases, c.Prev1 + k.Text);
    } else if (!c.Prev1.empty()) {
      k.Score = 60 * WcListCount(phrases, c.Prev1 + k.Text);
    }
    scored = scored || k.Score > 0;
  }
  // When no candidate has a matching phrase, the plain word counts decide instead. The added 1
  // gives a word with count 0 a positive score too.
  if (!scored)
    for (TWcCandidate& k : list) k.Score = k.Count + 1;
  // The document around the caret, for at most 50 ms.
  const uint32_t start = CurrentTickCount();
  const int32_t caretPar = doc.Caret.Par;
  auto find = [&](const std::string& t) -> TWcCandidate* {
    for (TWcCandidate& k : list)
      if (CompareTextFolded(k.Text, t) == 0) return &k;
    return nullptr;
  };
  for (int32_t step = 0;; ++step) {
    // Goes outwards from the caret: steps 0, 1, 2, 3 visit the caret's paragraph, the next one,
    // the previous one and the second next. Paragraphs beyond one end are skipped until both ends
    // have been passed.
    const int32_t par = step % 2 == 0 ? caretPar - step / 2 : caretPar + (step + 1) / 2;
    if (caretPar - step / 2 < 0 && caretPar + (step + 1) / 2 >= doc.ParCount()) break;
    // Checked once per paragraph, so a very long paragraph is still finished after the time is up.
    if (CurrentTickCount() - start > 49) break;
    if (par < 0 || par >= doc.ParCount()) continue;
    const std::string text = GetWordText(doc, TDocRange{DocPosAt(par, 0), DocPosAt(par, doc.ParLength(par))}, c.Lcid);
    // The word offsets come from the codes and are used on the text, so both must have the same
    // length; a paragraph where they differ is skipped.
    if (static_cast<int32_t>(text.size()) != doc.ParLength(par)) continue;
    const auto words = WcWordsOf(doc, par);
    for (size_t w = 0; w < words.size(); ++w) {
      const auto [s, e] = words[w];
      // Leaves out words touching the prefix, so that the text being typed does not vote for
      // itself.
      if (par == c.PrefixRange.Start.Par && s <= c.PrefixRange.End.Offset && e >= c.PrefixRange.Start.Offset) continue;
      std::string joined = text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
      TWcCandidate* shorter = find(joined);
      if (shorter) shorter->Score += 3;
      // Extends the word by its followers as long as exactly one blank separates them. If "house"
      // and "house party" are both candidates, the text "house party" gives the first 3 points,
      // then takes them back and gives the second 1 point.
      for (size_t v = w + 1; v < words.size(); ++v) {
        const int32_t gapStart = words[v - 1].second;
        if (words[v].first != gapStart + 1 || text[static_cast<size_t>(gapStart)] != ' ') break;
        const std::string longer = joined + " " + text.substr(static_cast<size_t>(words[v].first),
                                                             static_cast<size_t>(words[v].second - words[v].first));
        if (longer.size() > 62) break;
        joined = longer;
        if (TWcCandidate* k = find(joined)) {
          k->Score += 1;
          if (shorter) shorter->Score -= 3;
          shorter = k;
        }
      }
    }
  }
}

// Higher score first, then higher count, then the shorter text. The sort is stable, so full ties
// keep the order in which they were gathered.
void WcSort(std::vector<TWcCandidate>& list) {
  std::stable_sort(list.begin(), list.end(), [](const TWcCandidate& a, const TWcCandidate& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    if (a.Count != b.Count) return a.Count > b.Count;
    return a.Text.size() < b.Text.size();
  });
}

// Removes candidates that save too little typing and phrases whose first word is already offered,
// then cuts the list. It expects the list ranked by score, because both steps treat earlier
// entries as the better ones.
void WcFilters(TWcContext& c, std::vector<TWcCandidate>& list) {
  const size_t added = static_cast<size_t>(std::clamp(Options().Edit.PowerType_SuggAddedLength, 1, 20));
  std::vector<TWcCandidate> kept;
  for (size_t i = 0; i < list.size();) {
    // With the prefix "hou" and 2 added letters required, "hour" is too short and "house" is long
    // enough. A short candidate also takes the weaker ones directly behind it along: with a score
    // of 100 it removes followers below 50, up to the first that reaches 50.
    if (list[i].Text.size() < c.Prefix.size() + added) {
      // ScalePercent gets a 32-bit number, so the 64-bit score is limited before the cast.
      const int64_t half = ScalePercent(static_cast<int32_t>(std::min<int64_t>(list[i].Score, INT32_MAX)), 50);
      ++i;
      while (i < list.size() && list[i].Score < half) ++i;
      continue;
    }
    kept.push_back(list[i++]);
  }
  list.clear();
  for (const TWcCandidate& k : kept) {
    const size_t blank = k.Text.find(' ');
    if (blank != std::string::npos) {
      const std::string first = k.Text.substr(0, blank);
      const bool capitalPhrase = WcHasCapitals(k.Text) && k.Text.compare(0, c.Prefix.size(), c.Prefix) == 0;
      // Only entries kept so far are compared, so a phrase gives way to its first word when that
      // word ranks higher. "house party" goes after "house", while away from a sentence start a
      // phrase with capitals of its own may stay.
      const bool drop = std::any_of(list.begin(), list.end(), [&](const TWcCandidate& e) {
        if (CompareTextFolded(e.Text, first) != 0) return false;
        return c.SentenceStart || (WcIsAllLower(e.Text) && !capitalPhrase);
      });
      if (drop) continue;
    }
    list.push_back(k);
  }
  if (list.size() > static_cast<size_t>(c.Max)) list.resize(static_cast<size_t>(c.Max));
}

// Inflected forms of one word follow each other: a candidate sharing a base form with an
// earlier one, in the same case class of its lexicon form, moves directly behind it. Only
// once the overused-words data is in use, and with more than two candidates.
void WcGroupForms(TWcContext& c, std::vector<TWcCandidate>& list) {
  if (!OverusedWordsDataLoaded() || list.size() <= 2) return;
  const TOverusedWords_LangData& data = OverusedWordsData(c.Lcid);
  const TPrefixStrippingScope noPrefixes(false);  // candidates group by their suffixes only
  std::vector<std::vector<std::string>> forms;
  std::vector<int32_t> classes;
  for (const TWcCandidate& k : list) {
    std::vector<std::string> f;
    // A known inflection group is taken first; only a word without one has its base forms derived.
    if (const auto* group = data.InflectedGroupOf(k.Text))
      for (const std::string& w : *group) f.push_back(LowerCaseLocale(w));
    else
      f = DeriveBaseForms(k.Text, c.Lcid);
    // Sorted because shares() looks the forms up with a binary search.
    std::sort(f.begin(), f.end());
    forms.push_back(std::move(f));
    classes.push_back(WordCaseClass(c.Checker->LexiconCase(k.Text)));
  }
  auto shares = [&](size_t a, size_t b) {
    if (classes[a] != classes[b]) return false;
    return std::any_of(forms[b].begin(), forms[b].end(),
                       [&](const std::string& f) { return std::binary_search(forms[a].begin(), forms[a].end(), f); });
  };
  for (size_t i = 0; i < list.size(); ++i) {
    size_t behind = i;
    for (size_t j = i + 2; j < list.size(); ++j) {
      if (!shares(i, j)) continue;
      ++behind;
      if (j == behind) continue;
      // Moves entry j up to the place behind the forms already gathered and shifts those between
      // back by one: "house", "garden", "houses" becomes "house", "houses", "garden". The forms
      // and classes are rotated the same way, since all three are read by one index.
      std::rotate(list.begin() + static_cast<std::ptrdiff_t>(behind), list.begin() + static_cast<std::ptrdiff_t>(j),
                  list.begin() + static_cast<std::ptrdiff_t>(j + 1));
      std::rotate(forms.begin() + static_cast<std::ptrdiff_t>(behind), forms.begin() + static_cast<std::ptrdiff_t>(j),
                  forms.begin() + static_cast<std::ptrdiff_t>(j + 1));
      std::rotate(classes.begin() + static_cast<std::ptrdiff_t>(behind),
                  classes.begin() + static_cast<std::ptrdiff_t>(j), classes.begin() + static_cast<std::ptrdiff_t>(j + 1));
    }
  }
}

// The order matters. Plural or singular forms must exist before scoring so that they get scores of
// their own, grouping works on the ranked list, and the filters come last because they rely on
// rank and cut to the maximum.
std::vector<TWcCandidate> WcPass(TWcContext& c, TDoc& doc) {
  std::vector<TWcCandidate> list = WcFind(c.Checker->CollectedWords, c.Prefix);
  WcPhraseFilter(c, list);
  WcDeterminers(c, list);
  WcScore(c, doc, list);
  WcSort(list);
  WcGroupForms(c, list);
  WcFilters(c, list);
  return list;
}

// The own package accepts a candidate of another source: every part, split at blanks and
// hyphens, is correct with the ignore options and the capitalisation rule off.
bool WcAccepted(TSpellchecker& checker, const std::string& text, uint32_t lcid) {
  TSpellOptionBitsScope bits(0x2F);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(" -", start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty parts, as between two blanks, are passed over; a single part that is not accepted
    // rejects the whole candidate.
    if (!part.empty() && !WcCorrect(checker, part, lcid)) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// The candidates of a second pass merged into the first pass's list: an equal candidate with
// a lower score gives way; a candidate the own package does not accept is dropped; each goes
// before the first candidate with a lower score (index -1 when it comes from the other
// package). The list is grouped again and cut to the maximum.
void WcMerge(TWcContext& c, TSpellchecker& own, const std::vector<TWcCandidate>& others,
             std::vector<TWcCandidate>& list, bool otherPackage) {
  // Scores of both passes are compared directly. On a tie the candidate already listed stays
  // ahead, because only a strictly lower score makes room for a newcomer.
  for (const TWcCandidate& k : others) {
    auto same = std::find_if(list.begin(), list.end(), [&](const TWcCandidate& e) { return e.Text == k.Text; });
    if (same != list.end()) {
      if (same->Score >= k.Score) continue;
      list.erase(same);
    }
    if (!WcAccepted(own, k.Text, c.Lcid)) continue;
    auto at = std::find_if(list.begin(), list.end(), [&](const TWcCandidate& e) { return e.Score < k.Score; });
    // The -1 keeps CompletionAccepted from using a row number of the other package's list on the
    // own one. In a second pass over the same package the row remains valid.
    list.insert(at, {k.Text, otherPackage ? -1 : k.Index, k.Score, k.Count});
  }
  WcGroupForms(c, list);
  if (list.size() > static_cast<size_t>(c.Max)) list.resize(static_cast<size_t>(c.Max));
}

// Apostrophes count as word separators for the life of the scope.
class TWcApostrophesBreakScope {
 public:
  TWcApostrophesBreakScope() { ApostrophesBreakWords(); }
  ~TWcApostrophesBreakScope() { ApostrophesJoinWords(); }
  TWcApostrophesBreakScope(const TWcApostrophesBreakScope&) = delete;
  TWcApostrophesBreakScope& operator=(const TWcApostrophesBreakScope&) = delete;
};

// The prefix of the context's package for the caret and the words before it; false when no
// collected word starts with any part of the typed text.
bool WcPrepare(TWcContext& c, TDoc& doc) {
  const TDocPos caret = doc.Caret;
  const uint8_t* codes = WcCodes(doc, caret.Par);
  // The prefix: the last run of words and blanks before the caret, without leading blanks
  // and quotes, shortened by whole words until some collected word starts with it.
  int32_t start = std::max(0, caret.Offset - kMaxCompletionPrefix);
  const auto phraseBreak = [&](int32_t o) { return WcSeparatorCode(codes[o]) && codes[o] != ' '; };
  for (int32_t o = caret.Offset - 1; o >= start; --o)
    if (phraseBreak(o)) {
      start = o + 1;
      break;
    }
  while (start < caret.Offset && (codes[start] == ' ' || CharClasses().QuoteSet.test(codes[start]))) ++start;
  const std::string all =
      NormalizeQuotes(GetWordText(doc, TDocRange{DocPosAt(caret.Par, start), caret}, c.Lcid), c.Lcid);
  // Offsets in this text are used as paragraph offsets below, which holds only when both have the
  // same length.
  if (static_cast<int32_t>(all.size()) != caret.Offset - start) return false;
  size_t from = 0;
  // Tries the longest run first and drops one leading word at a time, so that a collected phrase
  // beats a single word. For "in the hou" it tries "in the hou" from 0, "the hou" from 3 and "hou"
  // from 7. With the last one taken, the prefix starts 7 characters after start.
  while (from < all.size()) {
    c.Prefix = all.substr(from);
    if (c.Prefix.size() > 2) {
      int32_t at = 0;
      TStringList& words = c.Checker->CollectedWords;
      words.Find(c.Prefix, at);
      // Find gives the place where the prefix would stand in the sorted list; if the entry there
      // does not start with it, no entry does.
      if (at < words.GetCount() &&
          words.ComparePrefix(words.Strings(at).c_str(), c.Prefix.c_str(), static_cast<int>(c.Prefix.size())) == 0)
        break;
    }
    const size_t blank = all.find(' ', from);
    if (blank == std::string::npos) {
      from = all.size();
      break;
    }
    from = all.find_first_not_of(' ', blank);
    if (from == std::string::npos) from = all.size();
  }
  if (from >= all.size() || c.Prefix.size() <= 2) return false;
  const int32_t prefixStart = start + static_cast<int32_t>(from);
  if (prefixStart > 0 && codes[prefixStart - 1] == '.') return false;
  c.PrefixRange = TDocRange{DocPosAt(caret.Par, prefixStart), caret};
  c.SentenceStart = doc.IsSentenceStart(c.PrefixRange.Start);
  // The words before the prefix, with their separators.
  {
    const std::string before = GetWordText(doc, TDocRange{DocPosAt(caret.Par, 0), c.PrefixRange.Start}, c.Lcid);
    // If the lengths differ, the previous words stay empty, and the ranking falls back on word
    // counts without failing the whole preparation.
    if (static_cast<int32_t>(before.size()) == prefixStart) {
      int32_t e = prefixStart;
      std::vector<int32_t> starts;
      // Collects up to three words backwards from the prefix. For "the big hou" the starts are 4
      // and 0, so Prev1 becomes "big " and Prev2 "the big ", while Before holds "big" and "the".
      for (int k = 0; k < 3 && e > 0; ++k) {
        int32_t s = e;
        while (s > 0 && WcSeparatorCode(codes[s - 1])) --s;
        if (s == e && k == 0 && s != prefixStart) break;
        const int32_t wordEnd = s;
        while (s > 0 && !WcSeparatorCode(codes[s - 1])) --s;
        if (s == wordEnd) break;
        c.Before.push_back(LowerCaseLocale(before.substr(static_cast<size_t>(s), static_cast<size_t>(wordEnd - s))));
        starts.push_back(s);
        e = s;
      }
      if (!starts.empty()) c.Prev1 = before.substr(static_cast<size_t>(starts[0]));
      if (starts.size() > 1) c.Prev2 = before.substr(static_cast<size_t>(starts[1]));
    }
  }
  return true;
}

}  // namespace

// Decides whether completing makes sense although text follows the caret. With the caret after
// "hou" in "house", the whole is a correct word and the answer is false. In "hougarden" the whole
// is not correct but the rest, "garden", is, so a new word is being typed in front of it and the
// answer is true. A rest that is a collected word counts as well. The checker's lists must be
// loaded.
bool IsCompletionInsideWord(TSpellcheckManager& manager, TDoc& doc, TSpellchecker& checker, uint32_t lcid) {
  (void)manager;
  const TDocPos caret = doc.Caret;
  const uint8_t* codes = WcCodes(doc, caret.Par);
  const int32_t n = doc.ParLength(caret.Par);
  auto delimiter = [&](int32_t o) { return WcSeparatorCode(codes[o]) || CharClasses().QuoteSet.test(codes[o]); };
  int32_t s = caret.Offset, e = caret.Offset;
  while (s > 0 && !delimiter(s - 1)) --s;
  while (e < n && !delimiter(e)) ++e;
  if (e == caret.Offset) return true;
  const std::string after = GetWordText(doc, TDocRange{caret, DocPosAt(caret.Par, e)}, lcid);
  const std::string whole = GetWordText(doc, TDocRange{DocPosAt(caret.Par, s), DocPosAt(caret.Par, e)}, lcid);
  TSpellOptionBitsScope bits(0x0F);
  if (WcCorrect(checker, whole, lcid)) return false;
  if (WcCorrect(checker, after, lcid)) return true;
  int32_t at = 0;
  return checker.CollectedWords.Find(after, at);
}

// Rebuilds the candidate list for the caret. The old list and checker are cleared first, so each
// early return leaves nothing on offer and CompletionAccepted and CompletionInserted then do
// nothing.
void UpdateCompletions(TSpellcheckManager& manager, TDoc& doc) {
  manager.CompletionCandidates.Clear();
  manager.CompletionChecker = nullptr;
  const TDocPos caret = doc.Caret;
  if (!Options().Edit.PowerType || doc.HasSelection() || caret.Offset < 3) return;
  if (SpellRunUi().CompletionExcluded()) return;
  if (caret.Par < 0 || caret.Par >= doc.ParCount() || caret.Offset > doc.ParLength(caret.Par)) return;
  const uint8_t* codes = WcCodes(doc, caret.Par);
  if (WcSeparatorCode(codes[caret.Offset - 1])) return;
  // The token is taken at the character before the caret, as the caret itself may stand behind the
  // word's end.
  const TSpellToken token = GetSpellWordAt(manager, doc, DocPosAt(caret.Par, caret.Offset - 1));
  const uint32_t lcid = token.Lcid;
  if (lcid == 0 || lcid == 1024) return;
  TSpellchecker* checker = manager.FindSpellchecker(lcid, true);
  // Returns without waiting while the cache is still loading, so typing is not held up; a later
  // update gets the words.
  if (!checker || checker->CacheLoading()) return;
  // The flag is cleared just before the loader ends, so the thread object may still be there; this
  // joins and frees it.
  checker->WaitForCacheLoad();
  if (checker->CollectedWords.GetCount() == 0) return;
  if (caret.Offset < doc.ParLength(caret.Par) && !WcSeparatorCode(codes[caret.Offset]) &&
      !IsCompletionInsideWord(manager, doc, *checker, lcid))
    return;
  TWcContext c;
  c.Checker = checker;
  c.Lcid = lcid;
  const uint32_t primary = lcid & 0x3FF;
  c.Max = primary == 12 ? 10 : 6;
  TSpellchecker* second = nullptr;
  // US English (1033) and British English (2057) also draw on each other's words. The second
  // checker is used only when it really is the other language, has finished loading and has
  // collected something.
  if (primary == 9 && (lcid == 1033 || lcid == 2057)) {
    second = manager.FindSpellchecker(lcid == 1033 ? 2057 : 1033, true);
    if (second == checker || (second && (second->Language() != (lcid == 1033 ? 2057u : 1033u) ||
                                         second->CacheLoading() || second->CollectedWords.GetCount() == 0)))
      second = nullptr;
  }
  // Copied before WcPrepare fills the context, so the attempt with apostrophes does not inherit a
  // prefix or previous words from the first one.
  const TWcContext base = c;
  std::vector<TWcCandidate> list;
  const bool prepared = WcPrepare(c, doc);
  if (prepared) list = WcPass(c, doc);
  if (second && prepared) {
    // Same prefix and previous words, but the words, phrases and determiners of the other package.
    // WcMerge then lets the own checker decide on each new candidate.
    TWcContext o = c;
    o.Checker = second;
    WcMerge(c, *checker, WcPass(o, doc), list, true);
  } else if ((primary == 12 || primary == 16) && list.empty()) {
    // French and Italian try once more with apostrophes ending words ("l'ordi" offers what
    // "ordi" does); the prefix and its range are then the letters after the apostrophe.
    TWcApostrophesBreakScope apostrophes;
    TWcContext e = base;
    // With apostrophes as separators the caret may now stand directly behind one, and then there
    // are no letters to complete.
    if (!WcSeparatorCode(codes[caret.Offset - 1]) && WcPrepare(e, doc)) {
      WcMerge(e, *checker, WcPass(e, doc), list, false);
      // The list was empty before, so its candidates all belong to this attempt, and the prefix
      // range stored below has to be the shorter one.
      if (!list.empty()) c = e;
    }
  }
  for (const TWcCandidate& k : list)
    manager.CompletionCandidates.AddObject(k.Text, reinterpret_cast<void*>(k.Index));
  if (!list.empty()) {
    manager.CompletionChecker = checker;
    manager.CompletionPrefix = c.PrefixRange;
    doc.CompletionStart = c.PrefixRange.Start;
  }
}

// Strengthens the accepted candidate by 2 and weakens its leading parts by 1, as the user passed
// those over. Accepting "one two three" lowers "one" and "one two" in both lists, though not below
// 0. A text that is no longer on offer changes nothing.
void CompletionAccepted(TSpellcheckManager& manager, const std::string& candidate) {
  TSpellchecker* checker = manager.CompletionChecker;
  if (!checker) return;
  checker->WaitForCacheLoad();
  const int32_t i = manager.CompletionCandidates.IndexOf(candidate);
  if (i < 0) return;
  const auto index = reinterpret_cast<intptr_t>(manager.CompletionCandidates.GetObject(i));
  TStringList& words = checker->CollectedWords;
  // The upper bound is tested because the word list may have changed since the candidates were
  // built; -1 marks a candidate without a row here.
  if (index >= 0 && index < words.GetCount())
    words.PutObject(static_cast<int32_t>(index), reinterpret_cast<void*>(WcCount(words, static_cast<int32_t>(index)) + 2));
  auto lower = [](TStringList& list, const std::string& text) {
    int32_t at = 0;
    if (list.Find(text, at)) list.PutObject(at, reinterpret_cast<void*>(std::max<intptr_t>(WcCount(list, at) - 1, 0)));
  };
  for (size_t e = 1; e < candidate.size(); ++e) {
    // The cast to an unsigned byte matters: a character above 127 could be negative as a char and
    // would index outside the separator table.
    const bool wordEnd = !WcSeparatorCode(static_cast<uint8_t>(candidate[e - 1])) &&
                         WcSeparatorCode(static_cast<uint8_t>(candidate[e]));
    if (!wordEnd) continue;
    const std::string part = candidate.substr(0, e);
    lower(words, part);
    lower(checker->CollectedPhrases, part);
  }
  checker->MarkChanged();
}

// Counts the inserted text together with the words before it. It depends on the checker left by
// the last update, so it has to run before another update clears that.
void CompletionInserted(TSpellcheckManager& manager, TDoc& doc, const TDocRange& inserted) {
  TSpellchecker* checker = manager.CompletionChecker;
  if (!checker) return;
  CollectTypedWords(manager, doc, inserted, *checker);
}

bool RefreshCompletionCandidates(TSpellcheckManager& manager, TDoc& doc, std::vector<std::string>& candidates) {
  UpdateCompletions(manager, doc);
  candidates.clear();
  for (int32_t i = 0; i < manager.CompletionCandidates.GetCount(); ++i)
    candidates.push_back(manager.CompletionCandidates.Strings(i));
  return !candidates.empty();
}

// Returns the row to select, or -1 for an empty list. A remembered text keeps the order and
// selects its own row, or row 0 when it is gone.
int32_t ArrangeCompletionCandidates(TSpellcheckManager& manager, const std::string& remembered, bool placedAbove) {
  TStringList& list = manager.CompletionCandidates;
  const int32_t n = list.GetCount();
  if (n == 0) return -1;
  if (!remembered.empty()) {
    for (int32_t i = 0; i < n; ++i)
      if (list.Strings(i) == remembered) return i;
    return 0;
  }
  if (!placedAbove) return 0;
  // A list placed above the text is turned round so that the best candidate stands lowest, nearest
  // the text: "a", "b", "c" becomes "c", "b", "a" with row 2 selected. A second call on the same
  // list would turn it back, so it belongs once after each update.
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) list.Exchange(i, j);
  return n - 1;
}

}  // namespace qv
