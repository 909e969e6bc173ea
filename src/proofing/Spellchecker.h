// Spellchecker packages: one ".qvk" file per language (an ini file in the Spellcheck folder
// naming the language, the engine, the fixed lexicons and the editable lexicons) and the
// in-memory TSpellchecker that reads and writes it, loads its lexicons (shared through the
// manager by path), keeps the temporary word lists and caches, and drives the hunspell
// engine for a package whose engine is "hunspell". A dictionary of the system's hunspell
// folder without a package of the user's serves as a read-only hunspell package that is
// written to the Spellcheck folder once it changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/StringLists.h"
#include "proofing/Lexicons.h"
#include "proofing/WordTest.h"

struct Hunhandle;

namespace qv {

class TSpellcheckManager;
class TStdDlgForm;
class TEdit;

// What a caller adds to the string-list editor: predefined items to choose from (instead of
// free text), a set-up of the form right after it is built (with its text field, nullptr
// with predefined items), a check of the whole list on OK (false keeps the editor open), a
// check of one item (a refused item cannot be added and is dropped from a loaded file), the
// load and save buttons, the help context.
struct TStringListEditOptions {
  const TStringList* Predefined = nullptr;
  std::function<void(TStdDlgForm& form, TEdit* textField)> AfterCreate;
  std::function<bool()> CheckList;
  std::function<bool(const std::string& item)> CheckItem;
  bool LoadSave = false;
  int32_t HelpContext = 0;
};

// The dialogs a package asks through: the capitalisation of a word to add and the
// string-list editor. Without an installed service a word keeps its case and editing is
// cancelled. Tests install scripted answers.
class IProofingDialogs {
 public:
  virtual ~IProofingDialogs() = default;
  // May change the word's capitalisation; false when the user cancels.
  virtual bool ChooseWordCapitalization(std::string& word, uint32_t language) = 0;
  // Edits the list in place; false when the user cancels.
  virtual bool EditStringList(const std::string& caption, const std::string& label, TStringList& list,
                              uint32_t language) = 0;
  // The same with the caller's additions; without its own answer the plain editing.
  virtual bool EditStringListWith(const std::string& caption, const std::string& label, TStringList& list,
                                  uint32_t language, const TStringListEditOptions& options) {
    (void)options;
    return EditStringList(caption, label, list, language);
  }
  // A manual hyphenation run's question for one word (see IProofing::AskManualHyphenation);
  // without a dialog the run is cancelled.
  virtual bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                                    int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) {
    (void)word;
    (void)language;
    (void)suggested;
    (void)trailingFixed;
    (void)leadingFixed;
    chosen = -1;
    return false;
  }
  // A layout conversion's source and target layouts; without a dialog the given pair stands.
  virtual bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) {
    (void)source;
    (void)target;
    return true;
  }
};
IProofingDialogs* ProofingDialogs();
IProofingDialogs* SetProofingDialogs(IProofingDialogs* dialogs);

// Lexicon kinds of AddLexicon.
inline constexpr int kAddFixedLexicon = 0;
inline constexpr int kAddEditableLexicon = 1;
inline constexpr int kCreateEditableLexicon = 2;
inline constexpr int32_t kMinPhraseLength = 3;
inline constexpr int32_t kMaxPhraseLength = 11;

// A lexicon name in a package is a name only: no separator, not "." or "..", not empty.
bool IsPlainLexiconName(const std::string& name);

class TSpellchecker {
 public:
  TSpellchecker(TSpellcheckManager& manager, std::string packagePath);
  // A read-only package over a dictionary of the system's hunspell folder (dicPath), of the
  // language; its package path is where it is written once changed.
  static std::unique_ptr<TSpellchecker> ForSystemDictionary(TSpellcheckManager& manager, std::string packagePath,
                                                           std::string dicPath, uint32_t language);
  ~TSpellchecker();
  TSpellchecker(const TSpellchecker&) = delete;
  TSpellchecker& operator=(const TSpellchecker&) = delete;

  bool LoadPackage();
  bool SavePackage();
  bool Initialize();
  void Unload();
  void Reinitialize();
  bool LoadLexicon(bool editable, int32_t index);
  void AddLexicon(const std::string& path, int kind);
  void RemoveLexicon(int32_t index, bool editable);
  void ReleaseLexicon(TSpellcheckLexicon* lexicon);
  void IgnoreAll(const std::string& word);
  bool AddWordToLexicon(const std::string& word, int32_t index);
  bool EditLexicon(int32_t index);
  void NotePhraseLength(const std::string& word);
  void ClearCaches();

  // The hunspell engine's answer for a word (8-bit in the package language's code page):
  // converted to the dictionary's encoding first. False without an engine.
  bool EngineSpell(const std::string& word) const;
  std::vector<std::string> EngineSuggest(const std::string& word) const;

  const std::string& PackagePath() const { return path_; }
  uint32_t Language() const { return language_; }
  bool IsRead() const { return read_; }
  bool IsInitialized() const { return initialized_; }
  bool IsChanged() const { return changed_; }
  void MarkChanged() { changed_ = true; }
  // The package is going away without its changes (uninstalled, or its files restored): it
  // writes nothing when freed.
  void DiscardChanges() { changed_ = false; }
  bool IsHunspell() const { return hunspell_; }
  bool HasEngine() const { return handle_ != nullptr; }
  // A package over a system dictionary that has no file of its own yet.
  bool IsSystemPackage() const { return system_; }
  int32_t PhraseLength() const { return phraseLength_; }
  bool CollectsWords() const { return collectsWords_; }
  bool& CollectsWordsFlag() { return collectsWords_; }
  const std::string& CacheFilePath() const { return cachePath_; }
  TSpellcheckManager& Manager() const { return manager_; }

  TStringList FixedLexicons;     // full paths; objects: TSpellcheckLexicon*
  TStringList EditableLexicons;  // the same
  std::vector<TSpellcheckLexicon*> Consulted;
  TSpellcheckLexicon IgnoreAllLexicon;
  TSpellcheckLexicon ExceptionLexicon;
  TSpellcheckLexicon ReplacePairLexicon;
  TSpellcheckLexicon ChangeAllLexicon;
  int32_t LastUserDictionary = 0;
  std::array<TStringList, 256> CorrectCaches;
  TStringList HyphenatedWhole;
  TStringList HyphenatedParts;
  TStringList WordChars;
  TStringList CollectedWords;
  TStringList CollectedPhrases;
  TStringList PriorityWords;
  TStringList DerivationalSuffixes;
  TStringList SingularDeterminers;
  TStringList PluralDeterminers;
  uint32_t ChangeCount = 0;

  // The word test (WordTest.cpp): 0 correct, 1 in the Change All lexicon, 2 misspelt. The
  // word is 8-bit in the language's code page; list (may be null, or the scratch list for
  // raw suggestions) receives the suggestions of a wrong word.
  uint8_t CheckWord(const std::string& word, const TWordRange* range, bool useCache, TStringList* list,
                    uint32_t lcid);
  uint8_t FindWord(const std::string& word, const TWordRange* range, TStringList* list, uint32_t code);
  uint8_t CheckWordInContext(TDoc& doc, const TDocRange& range, uint32_t lcid, TStringList* list,
                             const std::string& word);
  // The form under which a word is counted in word lists.
  std::string LexiconCase(const std::string& word);
  bool LookupWordVariants(const std::string& word, uint32_t code);
  bool LookupWord(const std::string& word);
  bool LookupInLexicons(const std::string& word);
  void CountCollectedWord(const std::string& word);
  // Waits for the completion-cache loader: raises it to normal priority and waits for its
  // end (nothing to wait for while no loader runs). WordCompletion.cpp.
  void WaitForCacheLoad();
  // The loader is still filling the collected lists.
  bool CacheLoading() const { return cacheLoading_.load(std::memory_order_acquire); }
  // Starts the loader of the ".cache" file when its header is valid (LoadPackage).
  void StartCacheLoad();
  // Writes the ".cache" file of the collected lists (SavePackage).
  bool SaveCompletionCache();
  // The suggestion generator and ranking (Suggestions.cpp).
  void GenerateSuggestions(const std::string& word, TStringList& list, uint32_t code);
  void RankSuggestions(const std::string& word, TStringList& list, uint32_t code);
  bool LookupWildcard(const std::string& word);
  bool AddSuggestion(const std::string& text);

  // Work state of the test and the generator.
  TStringList* SuggestionList = nullptr;  // the list being filled, or null
  bool SuggestionMode = false;            // look-ups add every lexicon's form
  bool Collecting = false;                // an accepted word is counted
  bool NegativeHit = false;               // the word was rejected by a "-" entry
  bool ReplacePairHit = false;            // the word is the text of a replace pair
  int32_t SureCount = 0;
  int32_t CorrectionCount = 0;
  uint32_t WordLanguage = 0;              // the code of the word under test
  uint32_t PairFillStamp = 0;             // the change counter when the pair lexicon was filled
  int32_t PairFillCount = -1;
  TStringList LexiconCaseCache;  // objects: 1 lexicon form, 2 seen form
  uint32_t LexiconCaseStamp = 0;


 private:
  friend class TSpellcheckManager;
  std::string LexiconPath(const std::string& name) const;
  void FillWordChars();
  void FillDeterminers();
  void FillExceptionLexicon();
  void SetupWordList(TSpellcheckLexicon& lexicon, bool caseSensitive);
  TSpellcheckLexicon* MakeLexicon(const std::string& path, bool editable, bool& failed);

  TSpellcheckManager& manager_;
  int32_t phraseLength_ = kMinPhraseLength;
  std::string path_;
  bool read_ = false;
  bool initialized_ = false;
  bool changed_ = false;
  uint32_t language_ = 0;
  bool hunspell_ = false;
  Hunhandle* handle_ = nullptr;
  std::string dicEncoding_;
  bool collectsWords_ = true;
  std::string cachePath_;
  bool system_ = false;
  std::string systemDic_;
  friend class TLoadPowerTypeThread;
  class TLoadPowerTypeThread* cacheLoader_ = nullptr;
  std::atomic<bool> cacheLoading_{false};
};

// "My Dictionary %d.tlx" with the first number from 1 that no file of the Spellcheck folder
// has, as a full path.
std::string NewUserLexiconFileName(const TSpellcheckManager& manager);

inline constexpr const char* kNoUserLexiconQuestion =
    "No custom dictionary is currently available for this language (%s). Would you like to create one?";
// Makes sure the package has a user dictionary: without one the user is asked whether to
// create one, and Yes creates it. True when the package has one afterwards.
bool RequireUserLexicon(TSpellchecker& checker, uint32_t lcid);

}  // namespace qv
