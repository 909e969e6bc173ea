/*
 * Holds the spellchecker packages of the process and picks the one that serves a language.
 * LoadPackages collects the user's packages and then the system's Hunspell dictionaries; their
 * contents are read when a query needs them, and FindSpellchecker initialises one on request. The
 * manager owns the packages and the shared lexicons, so the pointers it hands out are borrowed and
 * end with their package. A package that fails to initialise is reported, renamed where allowed
 * and removed, which shifts the indexes behind it. Languages without a fitting package go into a
 * download queue kept in the globals.
 */
#include "proofing/SpellcheckManager.h"

#include "proofing/OverusedWords.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "proofing/SpellRuns.h"

namespace qv {
namespace {

// The low ten bits of an LCID are the primary language and the rest is the sublanguage: 2068 is 2
// * 1024 + 20, so sublanguage 2 of Norwegian.
constexpr uint32_t kEnglishPrimary = 9;
constexpr uint32_t kNorwegianPrimary = 20;
constexpr uint32_t kSerboCroatianPrimary = 26;

struct TDownloadRow {
  uint32_t Key;
  const char* Code;
};
// Keyed by the primary language, Norwegian by the full LCID.
constexpr TDownloadRow kDownloadTable[] = {
    {2, "bg"},  {5, "cz"},    {6, "da"},    {19, "du"},     {9, "en"},          {37, "et"},
    {12, "fr"}, {7, "de_new"}, {8, "gr"},   {60, "ir"},     {16, "it"},         {118, "la"},
    {38, "lv"}, {39, "lt"},   {1044, "no_bokmal"}, {2068, "no_nynorsk"}, {21, "pl"}, {14, "hu"},
    {22, "pt"}, {25, "ru"},   {26, "sr"},   {27, "sk"},     {36, "sl"},         {10, "es"},
    {29, "se"}, {31, "tr"},   {34, "ua"},
};
static_assert(std::size(kDownloadTable) == 27);

std::unique_ptr<TSpellcheckManager>& ManagerSlot() {
  static std::unique_ptr<TSpellcheckManager> slot;
  return slot;
}

std::string FolderWithSlash(std::string folder) {
  // An empty folder stays empty, as a slash alone would mean the root folder.
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

// The names of the folder's regular files (links followed) with the extension (compared
// without case), sorted.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // A name that consists of the extension alone is passed over, since nothing would be left as
    // its stem.
    if (name.size() <= ext.size() || CompareTextFolded(name.substr(name.size() - ext.size()), ext) != 0) continue;
    struct stat st {};
    if (::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting keeps the order of the packages stable, which matters
  // because TryExact prefers the last match.
  std::sort(names.begin(), names.end());
  return names;
}

// Two packages share the variants of this primary language: 5146 (sublanguage 5) goes to 1050, and
// 7194 (sublanguage 7) to 3098. Another package serves only its own LCID.
bool ServesSerboCroatian(uint32_t package, uint32_t lcid) {
  const uint32_t sub = lcid >> 10;
  if (package == lcid) return true;
  if (package == 1050) return sub == 1 || sub == 2 || sub == 4 || sub == 5 || sub == 6;
  if (package == 3098) return sub == 3 || sub == 7 || sub == 8;
  return false;
}

}  // namespace

TSpellcheckManager::TSpellcheckManager() : TSpellcheckManager(ProgramFolder(5), kSystemHunspellFolder) {}

// An empty system folder turns the search for system dictionaries off.
TSpellcheckManager::TSpellcheckManager(std::string spellcheckFolder, std::string systemFolder)
    : spellcheckFolder_(FolderWithSlash(std::move(spellcheckFolder))),
      systemFolder_(systemFolder.empty() ? std::string() : FolderWithSlash(std::move(systemFolder))) {
  // Unsorted, so the suggestions stay in the order in which the checker adds them.
  CaretSuggestions.SetSorted(false);
  // The documents are the windows' business: the runs' window calls reach them.
  RestartDocumentChecks = [] { SpellRunUi().RestartDocumentChecks(); };
  RepaintCurrentDocument = [] { SpellRunUi().RepaintCurrentDocument(); };
}

TSpellcheckManager::~TSpellcheckManager() {
  ForcedChecker = nullptr;
  Packages.clear();  // packages release their lexicons and write themselves first
  lexicons_.clear();
}

void TSpellcheckManager::LoadPackages() {
  Packages.clear();
  // Gathers the languages already covered. A system dictionary is added only for a language not
  // yet in the list, so a user's package takes precedence over it.
  std::vector<uint32_t> userLanguages;
  for (const std::string& name : FilesWithExtension(spellcheckFolder_, ".qvk")) {
    const std::string path = spellcheckFolder_ + name;
    try {
      TIniFile ini(path, TIniFile::kRead);
      ini.OpenSection("General");
      const auto language = static_cast<uint32_t>(ini.ReadInteger("Language", INT32_MIN, INT32_MAX, 0));
      if (language == 0) continue;
      userLanguages.push_back(language);
      Packages.push_back(std::make_unique<TSpellchecker>(*this, path));
    } catch (const std::exception&) {
      // an unreadable package file is skipped
    }
  }
  if (systemFolder_.empty()) return;
  for (const std::string& name : FilesWithExtension(systemFolder_, ".dic")) {
    const std::string stem = name.substr(0, name.size() - 4);
    struct stat st {};
    // A dictionary without its affix file of the same stem is not usable and is skipped.
    if (::stat((systemFolder_ + stem + ".aff").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string culture = stem;
    // Dictionary files use an underscore where culture names have a hyphen: "en_US" becomes
    // "en-US" and is then looked up as an LCID.
    std::replace(culture.begin(), culture.end(), '_', '-');
    const uint32_t language = CultureNameToLcid(culture);
    if (language == 0 || std::find(userLanguages.begin(), userLanguages.end(), language) != userLanguages.end())
      continue;
    userLanguages.push_back(language);
    Packages.push_back(TSpellchecker::ForSystemDictionary(*this, spellcheckFolder_ + stem + ".qvk",
                                                          systemFolder_ + name, language));
  }
}

std::vector<uint32_t> TSpellcheckManager::InstalledLanguages() {
  std::vector<uint32_t> languages;
  for (const auto& package : Packages)
    if (package->IsRead() || package->LoadPackage()) languages.push_back(package->Language());
  return languages;
}

// One package of the same primary language is enough, except for Norwegian, which needs the exact
// LCID, and Serbo-Croatian, which follows its two groups. Packages are read but not initialised,
// so true does not promise that FindSpellchecker succeeds.
bool TSpellcheckManager::HasSpellchecker(uint32_t lcid) {
  const uint32_t primary = lcid & 0x3FF;
  for (const auto& package : Packages) {
    if (!package->IsRead() && !package->LoadPackage()) continue;
    const uint32_t language = package->Language();
    if ((language & 0x3FF) != primary) continue;
    if (primary == kNorwegianPrimary) {
      if (language == lcid) return true;
    } else if (primary == kSerboCroatianPrimary) {
      if (ServesSerboCroatian(language, lcid)) return true;
    } else {
      return true;
    }
  }
  return false;
}

// Goes backwards because a package removed at i leaves the lower indexes valid. A null result with
// failed unset means no match; with failed set, the matching package could not be initialised and
// the caller gives up.
TSpellchecker* TSpellcheckManager::TryExact(uint32_t lcid, bool initialise, bool& failed) {
  for (int32_t i = static_cast<int32_t>(Packages.size()) - 1; i >= 0; --i) {
    TSpellchecker* package = Packages[static_cast<size_t>(i)].get();
    if (!package->IsRead() && !package->LoadPackage()) {
      if (initialise) DisableFailedSpellchecker(i);
      continue;
    }
    if (package->Language() != lcid) continue;
    if (initialise && !package->IsInitialized() && !package->Initialize()) {
      DisableFailedSpellchecker(i);
      failed = true;
      return nullptr;
    }
    return package;
  }
  return nullptr;
}

TSpellchecker* TSpellcheckManager::FindSpellchecker(uint32_t lcid, bool initialise) {
  const uint32_t primary = lcid & 0x3FF;
  uint32_t tried = lcid;
  bool fellBack = false;
  TSpellchecker* result = nullptr;
  while (true) {
    bool failed = false;
    result = TryExact(tried, initialise, failed);
    if (failed) return nullptr;
    if (result) break;
    const uint32_t sub = tried >> 10;
    if ((tried & 0x3FF) == kEnglishPrimary) {
      // Sublanguages 1 and 2 end the English chain. Others move to 1033 or 2057 first: 3081 has
      // sublanguage 3 and tries 2057, and 13321 has 13 and tries 1033. As both targets lie in this
      // range, the loop ends.
      if (tried >= 1024 && tried <= 3071) break;
      tried = sub == 13 ? 1033 : 2057;
    } else if ((tried & 0x3FF) == kSerboCroatianPrimary) {
      if (sub == 1 || sub == 3) break;
      tried = (sub == 2 || sub == 4 || sub == 5 || sub == 6) ? 1050 : 3098;
    } else {
      break;
    }
    fellBack = true;
  }
  // English found through a fallback does not return yet, so that the queue below is still
  // considered.
  if (result && !(fellBack && primary == kEnglishPrimary)) return result;
  if (!result && primary != kNorwegianPrimary && primary != kSerboCroatianPrimary) {
    for (size_t i = 0; i < Packages.size(); ++i) {
      TSpellchecker* package = Packages[i].get();
      if (!package->IsRead() || (package->Language() & 0x3FF) != primary) continue;
      if (initialise && !package->IsInitialized() && !package->Initialize()) {
        DisableFailedSpellchecker(static_cast<int32_t>(i));
        // The removal has shifted the packages, so the search ends instead of going on with a
        // stale index.
        break;
      }
      result = package;
      break;
    }
    // Another variant of the same language will do: 2055 can be served by a 1031 package, and
    // nothing is queued. English goes on to the queue here too.
    if (result && primary != kEnglishPrimary) return result;
  }
  std::vector<uint32_t>& queue = SpellcheckGlobals().DownloadQueue;
  // A language is queued once, and only if the download table has a row for it.
  if (std::find(queue.begin(), queue.end(), tried) == queue.end() && FindDownloadLanguage(tried) >= 0)
    queue.push_back(tried);
  return result;
}

void TSpellcheckManager::DisableFailedSpellchecker(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Packages.size())) return;
  TSpellchecker* package = Packages[static_cast<size_t>(index)].get();
  // Copied, because the package is destroyed at the end while the path is needed until the rename.
  const std::string path = package->PackagePath();
  // Put together without an in-place replace, which g++ 12 warns about (-Wrestrict) once
  // inlined.
  ShowError("Error initializing the \"" + path + "\" spellchecker.");
  // Renamed inside the Spellcheck folder only, and only a regular file (never a link).
  const size_t slash = path.find_last_of('/');
  const bool inFolder = slash != std::string::npos && path.substr(0, slash + 1) == spellcheckFolder_;
  struct stat st {};
  if (!package->IsSystemPackage() && inFolder && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const size_t dot = path.find_last_of('.');
    // "en.qvk" becomes "en._sc", which LoadPackages does not pick up. The dot must come after the
    // last slash, so a dot in a folder name is not taken for an extension.
    const std::string disabled = (dot != std::string::npos && dot > slash ? path.substr(0, dot) : path) + "._sc";
    struct stat old {};
    if (::lstat(disabled.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) ::unlink(disabled.c_str());
    ::rename(path.c_str(), disabled.c_str());
  }
  // Cleared before the package goes, as the pointer would otherwise dangle.
  if (ForcedChecker == package) ForcedChecker = nullptr;
  package->Unload();
  package->changed_ = false;  // a disabled package writes nothing
  Packages.erase(Packages.begin() + index);
}

void TSpellcheckManager::InvalidateChecks() {
  ++ChangeCounter;
  if (RestartDocumentChecks) RestartDocumentChecks();
  for (const auto& package : Packages) package->ClearCaches();
}

// Lexicons are initialised again before the checks restart, so that the new checks use the
// reloaded words.
void TSpellcheckManager::ReloadLexicons() {
  for (const auto& package : Packages) package->Reinitialize();
  InvalidateChecks();
  if (RepaintCurrentDocument) RepaintCurrentDocument();
}

TSpellcheckLexicon* TSpellcheckManager::FindLexicon(const std::string& path) const {
  for (const auto& lexicon : lexicons_)
    if (lexicon->Path == path) return lexicon.get();
  return nullptr;
}

TSpellcheckLexicon* TSpellcheckManager::AddSharedLexicon(std::unique_ptr<TSpellcheckLexicon> lexicon) {
  lexicons_.push_back(std::move(lexicon));
  // The pointer stays valid when the vector grows, since only the owning pointers move.
  return lexicons_.back().get();
}

void TSpellcheckManager::FreeSharedLexicon(TSpellcheckLexicon* lexicon) {
  const auto it = std::find_if(lexicons_.begin(), lexicons_.end(),
                               [&](const std::unique_ptr<TSpellcheckLexicon>& l) { return l.get() == lexicon; });
  if (it != lexicons_.end()) lexicons_.erase(it);
}

TSpellcheckManager& SpellcheckManager() {
  auto& slot = ManagerSlot();
  if (!slot) {
    // The slot is filled before the packages load, so a call to this function during loading finds
    // the same manager instead of creating a second one.
    slot = std::make_unique<TSpellcheckManager>();
    slot->LoadPackages();
  }
  return *slot;
}

bool SpellcheckManagerExists() { return ManagerSlot() != nullptr; }

// The former manager is destroyed here with its packages, so pointers obtained from it end too.
// After a null argument the next SpellcheckManager() call creates a new one.
void SetSpellcheckManager(std::unique_ptr<TSpellcheckManager> manager) { ManagerSlot() = std::move(manager); }

TSpellcheckGlobals& SpellcheckGlobals() {
  static TSpellcheckGlobals globals;
  return globals;
}

void FreeSpellcheckGlobals() {
  ManagerSlot().reset();
  TSpellcheckGlobals& globals = SpellcheckGlobals();
  globals.ScratchSuggestions.Clear();
  globals.DownloadQueue.clear();
  globals.DownloadOffered = 0;
  globals.LanguagesWithoutSpellchecker.clear();
  FreeOverusedWordsData();
}

int32_t FindDownloadLanguage(uint32_t lcid) {
  for (int32_t i = static_cast<int32_t>(std::size(kDownloadTable)) - 1; i >= 0; --i) {
    const uint32_t key = kDownloadTable[i].Key;
    // Keys above 0x3FF must equal the whole LCID, the others just its primary language: 2057
    // matches key 9, while 2068 matches only its own row.
    if (key > 0x3FF ? key == lcid : key == (lcid & 0x3FF) && (lcid & 0x3FF) != kNorwegianPrimary) return i;
  }
  return -1;
}

const char* DownloadLanguageCode(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(std::size(kDownloadTable))) return "";
  return kDownloadTable[row].Code;
}

}  // namespace qv
