// The word test over a generated 100,000-word table and over the system's en_US hunspell
// dictionary: words per second without the correct-word caches (cold) and with them
// (cached), and the latency of the suggestions for misspelt words (p50 and p99 counters,
// in milliseconds).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordTest.h"

namespace {

constexpr int kSpellBenchWords = 100000;

uint32_t SpellBenchNext(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

std::string SpellBenchWord(uint32_t& seed) {
  static const char kLetters[] = "etaoinshrdlucmfwypvbgkqjxz";
  const int length = 3 + static_cast<int>(SpellBenchNext(seed) % 9);
  std::string w;
  for (int i = 0; i < length; ++i) w.push_back(kLetters[SpellBenchNext(seed) % (i == 0 ? 20 : 26)]);
  return w;
}

const std::vector<std::string>& SpellBenchLexiconWords() {
  static const std::vector<std::string> words = [] {
    std::set<std::string> unique;
    uint32_t seed = 7;
    while (static_cast<int>(unique.size()) < kSpellBenchWords) unique.insert(SpellBenchWord(seed));
    return std::vector<std::string>(unique.begin(), unique.end());
  }();
  return words;
}

void SpellBenchPut32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The table's image: words sharing their prefix with the one before (a count byte), each
// ended by 0x7F, zlib-wrapped behind the header.
std::string SpellBenchTableImage() {
  std::string body;
  std::string previous;
  for (const std::string& w : SpellBenchLexiconWords()) {
    size_t shared = 0;
    if (!previous.empty()) {
      while (shared < 63 && shared < previous.size() && shared < w.size() && previous[shared] == w[shared]) ++shared;
      if (shared == w.size()) --shared;
      body.push_back(static_cast<char>(shared));
    }
    body += w.substr(shared);
    body.push_back('\x7F');
    previous = w;
  }
  uLongf size = compressBound(body.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
  packed.resize(size);
  std::string out;
  SpellBenchPut32(out, qv::kFixedLexiconMagic);
  SpellBenchPut32(out, static_cast<uint32_t>(SpellBenchLexiconWords().size()));
  SpellBenchPut32(out, static_cast<uint32_t>(body.size()));
  SpellBenchPut32(out, static_cast<uint32_t>(body.size() * 2 + 2));
  SpellBenchPut32(out, 1033);
  out.append(4, '\0');
  return out + packed;
}

struct TSpellBenchSetup {
  std::string Folder;
  qv::TSettingsStorage Store;
  std::unique_ptr<qv::TSpellcheckManager> Table;
  std::unique_ptr<qv::TSpellcheckManager> Hunspell;
};

TSpellBenchSetup& SpellBench() {
  static TSpellBenchSetup setup = [] {
    TSpellBenchSetup s;
    char pattern[] = "/tmp/qv-bench-spell-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern) ? pattern : "/tmp") + "/";
    std::ofstream(s.Folder + "words.zlx", std::ios::binary) << SpellBenchTableImage();
    std::ofstream(s.Folder + "en.qvk", std::ios::binary)
        << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=words.zlx\r\n";
    return s;
  }();
  return setup;
}

qv::TSpellchecker* SpellBenchChecker(bool hunspell) {
  TSpellBenchSetup& s = SpellBench();
  qv::AutocorrectManager().ReadStore = [&s]() -> qv::TSettingsStorage& { return s.Store; };
  qv::Options().Spellcheck.Flags2 = qv::kSpellCaseRule;
  std::unique_ptr<qv::TSpellcheckManager>& manager = hunspell ? s.Hunspell : s.Table;
  if (!manager) {
    const std::string empty = s.Folder + (hunspell ? "none/" : "");
    if (hunspell) ::mkdir(empty.c_str(), 0700);
    manager = std::make_unique<qv::TSpellcheckManager>(hunspell ? empty : s.Folder,
                                                       hunspell ? qv::kSystemHunspellFolder : std::string());
    manager->LoadPackages();
  }
  return manager->FindSpellchecker(1033, true);
}

// Words of a typical text: mostly lexicon words, some misspelt.
std::vector<std::string> SpellBenchText(bool hunspell) {
  static const char* const kEnglish[] = {"the", "house", "running", "beautiful", "government", "receive", "colour",
                                         "because", "people", "through", "children", "important", "wrld", "teh"};
  std::vector<std::string> text;
  uint32_t seed = 99;
  const std::vector<std::string>& words = SpellBenchLexiconWords();
  for (int i = 0; i < 10000; ++i) {
    if (hunspell)
      text.push_back(kEnglish[SpellBenchNext(seed) % std::size(kEnglish)]);
    else
      text.push_back(i % 10 == 9 ? SpellBenchWord(seed) : words[SpellBenchNext(seed) % words.size()]);
  }
  return text;
}

void SpellBenchCheck(benchmark::State& state, bool hunspell, bool cached) {
  qv::TSpellchecker* checker = SpellBenchChecker(hunspell);
  if (!checker) {
    state.SkipWithError("no spellchecker (the en_US hunspell dictionary is not installed)");
    return;
  }
  const std::vector<std::string> text = SpellBenchText(hunspell);
  for (const std::string& w : text) checker->CheckWord(w, nullptr, true, nullptr, 1033);
  for (auto _ : state) {
    if (!cached) checker->ClearCaches();
    int misspelt = 0;
    for (const std::string& w : text) misspelt += checker->CheckWord(w, nullptr, cached, nullptr, 1033) != 0;
    benchmark::DoNotOptimize(misspelt);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CheckWordTableCold(benchmark::State& state) { SpellBenchCheck(state, false, false); }
void BM_CheckWordTableCached(benchmark::State& state) { SpellBenchCheck(state, false, true); }
void BM_CheckWordHunspellCold(benchmark::State& state) { SpellBenchCheck(state, true, false); }
void BM_CheckWordHunspellCached(benchmark::State& state) { SpellBenchCheck(state, true, true); }

void SpellBenchSuggest(benchmark::State& state, bool hunspell) {
  qv::TSpellchecker* checker = SpellBenchChecker(hunspell);
  if (!checker) {
    state.SkipWithError("no spellchecker (the en_US hunspell dictionary is not installed)");
    return;
  }
  std::vector<std::string> wrong;
  if (hunspell) {
    wrong = {"recieve", "wrld", "accomodate", "goverment", "beautful", "peple", "thru", "childern", "importnat",
             "definately", "seperate", "occured", "untill", "wich", "teh", "becuase"};
  } else {
    uint32_t seed = 5;
    const std::vector<std::string>& words = SpellBenchLexiconWords();
    for (int i = 0; i < 40; ++i) {
      std::string w = words[SpellBenchNext(seed) % words.size()];
      std::swap(w[1], w[w.size() - 1]);
      wrong.push_back(w + "q");
    }
  }
  std::vector<double> times;
  qv::TStringList list;
  for (auto _ : state) {
    for (const std::string& w : wrong) {
      const auto start = std::chrono::steady_clock::now();
      checker->CheckWord(w, nullptr, false, &list, 1033);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
}

void BM_SuggestionsTable(benchmark::State& state) { SpellBenchSuggest(state, false); }
void BM_SuggestionsHunspell(benchmark::State& state) { SpellBenchSuggest(state, true); }

BENCHMARK(BM_CheckWordTableCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckWordTableCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckWordHunspellCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckWordHunspellCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuggestionsTable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SuggestionsHunspell)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
