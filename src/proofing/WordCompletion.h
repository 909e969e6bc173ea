// Word completion: the words and phrases each package collects from what the user types,
// their ".cache" file and its loader thread, and the candidates offered after every typed
// character.
//
// The ".cache" file (little-endian): magic 0xBFE54B04; A, the byte length of the words text
// with its closing NUL; B, 4 x the number of words; C and D the same for the phrases; then one
// zlib stream of the words text (items joined by CR LF), the words' 32-bit counts, the phrases
// text and the phrases' counts. The texts come from the sorted lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "foundation/Threads.h"

namespace qv {

class TDoc;
class TSpellchecker;
class TSpellcheckManager;

inline constexpr uint32_t kCompletionCacheMagic = 0xBFE54B04;
inline constexpr size_t kCompletionCacheHeader = 20;
// Most bytes the stream of a cache may inflate to; a larger header reads as damaged.
inline constexpr uint64_t kMaxCompletionCacheData = 256ull * 1024 * 1024;
inline constexpr int32_t kMaxCompletionPrefix = 63;

// The lists of a cache file in list order.
struct TCompletionCacheData {
  std::vector<std::string> Words;
  std::vector<int32_t> WordCounts;
  std::vector<std::string> Phrases;
  std::vector<int32_t> PhraseCounts;
};

// Reads a whole cache image. False, with the lists empty, for a file shorter than 21 bytes,
// another magic, sizes that disagree with each other or with the inflated data, or damage.
bool ParseCompletionCache(const uint8_t* data, size_t size, TCompletionCacheData& out);
// The image of the lists (texts joined by CR LF, counts from the objects).
std::vector<uint8_t> BuildCompletionCache(const TCompletionCacheData& data);

// The loader of a package's cache: started suspended, at idle scheduling priority, it reads
// the file and fills the package's collected lists, then clears the package's loading flag.
class TLoadPowerTypeThread : public TThread {
 public:
  TLoadPowerTypeThread(TSpellchecker& checker, std::string path);
  // Raises the thread to normal priority (best effort).
  void RaisePriority();

 protected:
  void Execute() override;

 private:
  TSpellchecker& checker_;
  std::string path_;
  std::atomic<bool> idle_{true};
  std::atomic<bool> started_{false};
  std::atomic<uint64_t> handle_{0};
};

// Counts a phrase: added with count 1, or its count raised.
void CountPhrase(TSpellchecker& checker, const std::string& phrase);
// Counts the two- and three-word phrases that end with the typed word of the range.
void CollectTypedWords(TSpellcheckManager& manager, TDoc& doc, const TDocRange& range, TSpellchecker& checker);
// Whether completion may be offered with the caret inside a word.
bool IsCompletionInsideWord(TSpellcheckManager& manager, TDoc& doc, TSpellchecker& checker, uint32_t lcid);
// Fills the manager's candidates for the caret of the document; empty when there is nothing
// to offer (also while the package's cache is still loading).
void UpdateCompletions(TSpellcheckManager& manager, TDoc& doc);
// The chosen candidate's counts: +2 for it, -1 (not below 0) for its text up to each inner
// word end in the collected words and phrases; the package is marked changed.
void CompletionAccepted(TSpellcheckManager& manager, const std::string& candidate);
// The accepted candidate stands in the range in place of the typed prefix: the phrases ending
// with it are collected by the package the candidates came from.
void CompletionInserted(TSpellcheckManager& manager, TDoc& doc, const TDocRange& inserted);
// UpdateCompletions for the pop-up after a typed character: the candidates' texts, best
// first; true when there are some.
bool RefreshCompletionCandidates(TSpellcheckManager& manager, TDoc& doc, std::vector<std::string>& candidates);
// The pop-up's order and selection: the candidate equal to the remembered text is selected,
// else the first; a pop-up placed above the caret's line with no remembered text shows the
// candidates reversed (the manager's list too), the best one, last, selected. The selected
// index; -1 without candidates.
int32_t ArrangeCompletionCandidates(TSpellcheckManager& manager, const std::string& remembered, bool placedAbove);

}  // namespace qv
