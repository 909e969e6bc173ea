// The one spellcheck manager: the installed packages, the package for a language (with the
// fall-backs between regional variants), the lexicons shared by path, the change counter
// that invalidates every cached judgement, the flags, and the languages queued for the
// download offer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "foundation/StringLists.h"
#include "proofing/Spellchecker.h"

namespace qv {

// Flags of the manager.
inline constexpr uint8_t kSpellFlagWholeDocumentRun = 0x01;
inline constexpr uint8_t kSpellFlagWildcards = 0x02;
inline constexpr uint8_t kSpellFlagMessageBox = 0x04;
inline constexpr uint8_t kSpellFlagLigaturesExpanded = 0x08;

// Where the system keeps its hunspell dictionaries.
inline constexpr const char* kSystemHunspellFolder = "/usr/share/hunspell/";

class TSpellcheckManager {
 public:
  // The folders default to the Spellcheck folder (program folder kind 5) and the system's
  // hunspell folder; tests give their own. Nothing is listed until LoadPackages.
  TSpellcheckManager();
  TSpellcheckManager(std::string spellcheckFolder, std::string systemFolder);
  ~TSpellcheckManager();
  TSpellcheckManager(const TSpellcheckManager&) = delete;
  TSpellcheckManager& operator=(const TSpellcheckManager&) = delete;

  void LoadPackages();
  bool HasSpellchecker(uint32_t lcid);
  TSpellchecker* FindSpellchecker(uint32_t lcid, bool initialise);
  void DisableFailedSpellchecker(int32_t index);
  void InvalidateChecks();
  void ReloadLexicons();

  // The languages of the packages that can be read, in list order (no message is shown).
  std::vector<uint32_t> InstalledLanguages();

  const std::string& SpellcheckFolder() const { return spellcheckFolder_; }
  const std::string& SystemFolder() const { return systemFolder_; }

  // The shared lexicons by full path.
  TSpellcheckLexicon* FindLexicon(const std::string& path) const;
  TSpellcheckLexicon* AddSharedLexicon(std::unique_ptr<TSpellcheckLexicon> lexicon);
  void FreeSharedLexicon(TSpellcheckLexicon* lexicon);
  int32_t SharedLexiconCount() const { return static_cast<int32_t>(lexicons_.size()); }

  uint32_t ChangeCounter = 1;
  std::vector<std::unique_ptr<TSpellchecker>> Packages;
  TSpellchecker* ForcedChecker = nullptr;
  uint8_t Flags = 0;
  TStringList CaretSuggestions;
  TStringList CompletionCandidates;  // objects: index in the collected words, or -1
  TSpellchecker* CompletionChecker = nullptr;
  TDocRange CompletionPrefix{};  // the typed prefix a chosen candidate replaces
  // Runs in progress (spellcheck runs nest through line painting) and the flag that a
  // marking run added marks since line painting last looked.
  int32_t RunDepth = 0;
  bool SpellingChanged = false;

  // Set by the program: restart the check of every open document whose spell state is not
  // 1 (not started), and repaint the current document.
  std::function<void()> RestartDocumentChecks;
  std::function<void()> RepaintCurrentDocument;

 private:
  TSpellchecker* TryExact(uint32_t lcid, bool initialise, bool& failed);
  std::string spellcheckFolder_;
  std::string systemFolder_;
  std::vector<std::unique_ptr<TSpellcheckLexicon>> lexicons_;
};

// The manager, made and its packages listed on first use.
TSpellcheckManager& SpellcheckManager();
bool SpellcheckManagerExists();
// Installs a manager of the caller's (tests); the previous one is freed.
void SetSpellcheckManager(std::unique_ptr<TSpellcheckManager> manager);

// The globals of the spellchecking unit.
struct TSpellcheckGlobals {
  TStringList ScratchSuggestions;
  std::vector<uint32_t> DownloadQueue;
  int32_t DownloadOffered = 0;
  std::vector<uint32_t> LanguagesWithoutSpellchecker;
};
TSpellcheckGlobals& SpellcheckGlobals();
// Frees the manager and empties the globals (shut-down, after the documents are closed).
void FreeSpellcheckGlobals();

// The row of the spellchecker download table for the language (keyed by the primary
// language, Norwegian by the full LCID), searched from the last row; -1 when none.
int32_t FindDownloadLanguage(uint32_t lcid);
// The table's code of a row ("en", "no_bokmal", ...); empty for a row outside it.
const char* DownloadLanguageCode(int32_t row);

}  // namespace qv
