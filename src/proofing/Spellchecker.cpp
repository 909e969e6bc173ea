#include "proofing/Spellchecker.h"

#include <fcntl.h>
#include <hunspell.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "foundation/AtomicFile.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

IProofingDialogs*& ProofingDialogsSlot() {
  static IProofingDialogs* slot = nullptr;
  return slot;
}

// Lexicons a package may list (a bound on what a damaged package makes us do).
constexpr int32_t kMaxPackageLexicons = 1000;

const char* const kEnglishSingularDeterminers[] = {
    "a", "an", "eighth", "every", "everybody", "everyone", "fifth", "first", "fourth", "little", "much",
    "ninth", "one", "second", "seventh", "sixth", "tenth", "that", "there is", "third", "this"};
const char* const kEnglishPluralDeterminers[] = {
    "eight", "few", "fewer", "five", "four", "many", "nine", "one of the", "seven", "six", "ten",
    "there are", "these", "those", "three", "twenty", "two"};
// Code page 1252.
const char* const kFrenchSingularDeterminers[] = {
    "au", "aucun", "aucune", "autre", "beau", "bel", "belle", "bon", "bonne", "bref", "br\xE8ve", "ce",
    "centi\xE8me", "certain", "certaine", "cette", "chaque", "cinqui\xE8me", "court", "courte", "de la",
    "dernier", "derni\xE8re", "deuxi\xE8me", "dixi\xE8me", "douzi\xE8me", "du", "\xE9ni\xE8me", "gentil",
    "gentille", "grand", "grande", "haut", "haute", "huiti\xE8me", "jeune", "joli", "jolie", "laquelle", "l",
    "lequel", "leur", "long", "longue", "ma", "maint", "mainte", "mauvaise", "m\xE9" "chant", "m\xE9" "chante",
    "meilleur", "meilleure", "m\xEAme", "milli\xE8me", "mon", "neuvi\xE8me", "notre", "nouveau", "nouvel",
    "nouvelle", "nul", "nulle", "onzi\xE8me", "petit", "petite", "premier", "premi\xE8re", "quatorzi\xE8me",
    "quatri\xE8me", "quel", "quelconque", "quelle", "quinzi\xE8me", "sa", "seizi\xE8me", "septi\xE8me", "seul",
    "seule", "sixi\xE8me", "son", "ta", "tel", "telle", "ton", "treizi\xE8me", "troisi\xE8me", "un", "une",
    "unique", "vieil", "vieille", "vingti\xE8me", "votre", "vrai", "vraie"};
// The plural list with the six pairs that a missing comma would glue together kept apart
// ("cent-une" and "mille", "des" and "\xE8s", ...).
const char* const kFrenchPluralDeterminers[] = {
    "autres", "aux", "billion de", "billions de", "centaine de", "centaines de", "cents", "cent-un",
    "cent-une", "mille", "ces", "cinq", "cinquantaine de", "cinquantaines de", "cinquante", "des", "\xE8s",
    "deux", "dix", "dix-huit", "dix-neuf", "dix-sept", "dizaines de", "douzaine de", "douzaines de", "douze",
    "huit", "les", "leurs", "maintes", "maints", "m\xEAmes", "mes", "milles", "milliard de", "milliards de",
    "millier de", "milliers de", "million de", "millions de", "neuf", "nos", "onze", "plusieurs",
    "quarantaine de", "quarantaines de", "quarante", "quatorze", "quatre", "quelles", "quelques", "quels",
    "quinze", "seize", "sept", "ses", "six", "soixantaine de", "soixantaines de", "soixante", "cent",
    "telles", "tels", "tes", "tous", "toutes", "un", "treize", "trentaine de", "trentaines de", "trillion de",
    "trillions de", "dizaine de", "trois", "vingt", "vingt-et-un", "vingt-et-une", "trente", "vos"};
static_assert(std::size(kEnglishSingularDeterminers) == 21 && std::size(kEnglishPluralDeterminers) == 17);
static_assert(std::size(kFrenchSingularDeterminers) == 95 && std::size(kFrenchPluralDeterminers) == 79);

const char* const kEnglishDerivationalSuffixes[] = {"able", "hood", "ion", "ling", "mania", "ness",
                                                    "ology", "phobia", "ship", "some", "tropism"};

bool IsRegularLexiconFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LexiconPathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string LexiconBaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PathWithExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

// The code page of a dictionary's encoding name; 0 for UTF-8.
uint32_t DictionaryCodePage(const std::string& encoding) {
  std::string e = UpperCaseBasic(encoding);
  e.erase(std::remove(e.begin(), e.end(), '-'), e.end());
  e.erase(std::remove(e.begin(), e.end(), '_'), e.end());
  if (e.empty() || e == "UTF8") return 0;
  if (e.rfind("ISO8859", 0) == 0) return 28590 + static_cast<uint32_t>(std::atoi(e.c_str() + 7));
  if (e.rfind("MICROSOFTCP", 0) == 0) return static_cast<uint32_t>(std::atoi(e.c_str() + 11));
  if (e.rfind("CP", 0) == 0) return static_cast<uint32_t>(std::atoi(e.c_str() + 2));
  if (e == "KOI8R") return 20866;
  if (e == "KOI8U") return 21866;
  if (e == "TIS620") return 874;
  return 0;
}

std::string FormatWithPath(const char* format, const std::string& path) {
  std::string text(format);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

}  // namespace

IProofingDialogs* ProofingDialogs() { return ProofingDialogsSlot(); }

IProofingDialogs* SetProofingDialogs(IProofingDialogs* dialogs) {
  IProofingDialogs* previous = ProofingDialogsSlot();
  ProofingDialogsSlot() = dialogs;
  return previous;
}

bool IsPlainLexiconName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

TSpellchecker::TSpellchecker(TSpellcheckManager& manager, std::string packagePath)
    : manager_(manager), path_(std::move(packagePath)) {
  ChangeCount = manager.ChangeCounter;
  for (TStringList& cache : CorrectCaches) {
    cache.CaseSensitive = true;
    cache.OrdinalCompare = true;
    cache.SetSorted(true);
  }
  for (TStringList* list : {&HyphenatedWhole, &HyphenatedParts, &WordChars}) {
    list->CaseSensitive = true;
    list->OrdinalCompare = true;
    list->SetSorted(true);
  }
  SetupWordList(IgnoreAllLexicon, false);
  SetupWordList(ExceptionLexicon, false);
  SetupWordList(ReplacePairLexicon, false);
  SetupWordList(ChangeAllLexicon, true);
  ChangeAllLexicon.Replacements.Clear();
}

std::unique_ptr<TSpellchecker> TSpellchecker::ForSystemDictionary(TSpellcheckManager& manager,
                                                                  std::string packagePath, std::string dicPath,
                                                                  uint32_t language) {
  auto checker = std::make_unique<TSpellchecker>(manager, std::move(packagePath));
  checker->system_ = true;
  checker->systemDic_ = std::move(dicPath);
  checker->language_ = language;
  return checker;
}

TSpellchecker::~TSpellchecker() {
  Unload();
  if (changed_) SavePackage();
}

void TSpellchecker::SetupWordList(TSpellcheckLexicon& lexicon, bool caseSensitive) {
  lexicon.Kind = TSpellcheckLexicon::kWordList;
  lexicon.Words.Clear();
  lexicon.Words.CompareLocale = language_;
  lexicon.Words.CaseSensitive = caseSensitive;
  lexicon.Words.SetSorted(true);
}

std::string TSpellchecker::LexiconPath(const std::string& name) const {
  const std::string inFolder = manager_.SpellcheckFolder() + name;
  if (hunspell_ && !LexiconPathExists(inFolder) && !manager_.SystemFolder().empty() &&
      IsRegularLexiconFile(manager_.SystemFolder() + name))
    return manager_.SystemFolder() + name;
  return inFolder;
}

void TSpellchecker::FillWordChars() {
  WordChars.Clear();
  uint32_t codePage = LocaleAnsiCodePage(language_);
  auto add = [&](int from, int to) {
    for (int c = from; c <= to; ++c) WordChars.Add(std::string(1, static_cast<char>(c)));
  };
  add(' ', ' ');
  add('\'', '\'');
  add('-', '.');
  add('0', '9');
  add('A', 'Z');
  add('_', '_');
  add('a', 'z');
  if (codePage == 1250 || codePage == 1257) {
    add(192, 222);
    add(224, 246);
    add(248, 254);
  } else if (codePage == 1252) {
    add(192, 221);
    add(224, 246);
    add(248, 253);
    add(255, 255);
    if ((language_ & 0x3FF) == 7) add(223, 223);
  } else {
    add(128, 255);
  }
}

void TSpellchecker::FillDeterminers() {
  SingularDeterminers.Clear();
  PluralDeterminers.Clear();
  for (TStringList* list : {&SingularDeterminers, &PluralDeterminers}) {
    list->CompareLocale = language_;
    list->SetSorted(true);
  }
  const uint32_t primary = language_ & 0x3FF;
  if (primary == 9) {
    for (const char* w : kEnglishSingularDeterminers) SingularDeterminers.Add(w);
    for (const char* w : kEnglishPluralDeterminers) PluralDeterminers.Add(w);
  } else if (primary == 12) {
    for (const char* w : kFrenchSingularDeterminers) SingularDeterminers.Add(w);
    for (const char* w : kFrenchPluralDeterminers) PluralDeterminers.Add(w);
  }
}

bool TSpellchecker::LoadPackage() {
  WaitForCacheLoad();
  read_ = false;
  try {
    std::vector<std::string> fixed, editable;
    if (system_) {
      hunspell_ = true;
      collectsWords_ = true;
      fixed.push_back(systemDic_);
    } else {
      if (!IsRegularLexiconFile(path_)) throw Exception("no package file");
      TIniFile ini(path_, TIniFile::kRead);
      ini.OpenSection("General");
      language_ = static_cast<uint32_t>(ini.ReadInteger("Language", INT32_MIN, INT32_MAX, 0));
      hunspell_ = CompareTextFolded(ini.ReadString("Engine", ""), "hunspell") == 0;
      collectsWords_ = ini.ReadBool("PowerTypeCollectsWords", true);
      auto readNames = [&](const char* section, std::vector<std::string>& paths) {
        ini.OpenSection(section);
        const int32_t count = ini.ReadInteger("Count", 0, kMaxPackageLexicons, 0);
        for (int32_t i = 1; i <= count; ++i) {
          const std::string name = ini.ReadString("Lexicon" + std::to_string(i), "");
          if (!IsPlainLexiconName(name)) throw Exception("a lexicon name with a folder");
          paths.push_back(LexiconPath(name));
        }
      };
      readNames("Fixed Lexicons", fixed);
      // The English and French tables replace the listed ones when the whole set is there.
      std::vector<std::string> set;
      if (language_ == 1033) set = {"english.zlx", "us.zlx"};
      if (language_ == 1036) set = {"fran\xC3\xA7" "ais.zlx"};  // file names are UTF-8
      if (language_ == 2057) set = {"english.zlx", "uk.zlx"};
      if (!set.empty() && std::all_of(set.begin(), set.end(), [&](const std::string& n) {
            return IsRegularLexiconFile(manager_.SpellcheckFolder() + n);
          })) {
        fixed.clear();
        for (const std::string& n : set) fixed.push_back(manager_.SpellcheckFolder() + n);
      }
      readNames("Editable Lexicons", editable);
    }
    FixedLexicons.Clear();
    EditableLexicons.Clear();
    for (std::string& p : fixed) FixedLexicons.Add(std::move(p));
    for (std::string& p : editable) EditableLexicons.Add(std::move(p));
    FillWordChars();
    PriorityWords.Clear();
    PriorityWords.CompareLocale = language_;
    std::vector<std::string> priority;
    LoadTxtResourceList(priority, "PRIORITYWORDS_" + std::to_string(language_ & 0x3FF));
    UnpackPairListPrefixes(priority);
    PriorityWords.SetSorted(true);
    for (std::string& w : priority)
      if (!w.empty()) PriorityWords.Add(std::move(w));
    for (TStringList* list : {&CollectedWords, &CollectedPhrases}) {
      list->CompareLocale = language_;
      list->SetSorted(true);
    }
    for (TSpellcheckLexicon* lexicon : {&IgnoreAllLexicon, &ExceptionLexicon, &ReplacePairLexicon, &ChangeAllLexicon})
      lexicon->Words.CompareLocale = language_;
    cachePath_ = PathWithExtension(path_, ".cache");
    FillDeterminers();
    read_ = true;
    changed_ = false;
    StartCacheLoad();
  } catch (const std::exception&) {
    read_ = false;
  }
  return read_;
}

bool TSpellchecker::SavePackage() {
  try {
    TIniFile ini(path_, TIniFile::kWrite);
    ini.OpenSection("General");
    ini.WriteInteger("Language", static_cast<int32_t>(language_));
    if (hunspell_) ini.WriteString("Engine", "hunspell");
    ini.WriteBool("PowerTypeCollectsWords", collectsWords_);
    auto writeNames = [&](const char* section, const TStringList& list) {
      ini.OpenSection(section);
      ini.WriteInteger("Count", list.GetCount());
      for (int32_t i = 0; i < list.GetCount(); ++i)
        ini.WriteString("Lexicon" + std::to_string(i + 1), LexiconBaseName(list.Strings(i)));
    };
    writeNames("Fixed Lexicons", FixedLexicons);
    writeNames("Editable Lexicons", EditableLexicons);
    ini.Close();
    SaveCompletionCache();
  } catch (const std::exception&) {
    return false;
  }
  changed_ = false;
  system_ = false;
  return true;
}

void TSpellchecker::Unload() {
  WaitForCacheLoad();
  for (TStringList* list : {&FixedLexicons, &EditableLexicons})
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (auto* lexicon = static_cast<TSpellcheckLexicon*>(list->GetObject(i))) {
        list->PutObject(i, nullptr);
        ReleaseLexicon(lexicon);
      }
  if (!initialized_) return;
  Consulted.clear();
  ClearCaches();
  if (handle_) Hunspell_destroy(handle_);
  handle_ = nullptr;
  initialized_ = false;
}

bool TSpellchecker::Initialize() {
  Unload();
  IgnoreAllLexicon.Words.Clear();
  if (!read_ && !LoadPackage()) return false;
  if (hunspell_) {
    if (FixedLexicons.GetCount() != 1) return false;
    const std::string dic = FixedLexicons.Strings(0);
    const std::string aff = PathWithExtension(dic, ".aff");
    if (!IsRegularLexiconFile(dic) || !IsRegularLexiconFile(aff)) return false;
    handle_ = Hunspell_create(aff.c_str(), dic.c_str());
    if (!handle_) return false;
    const char* encoding = Hunspell_get_dic_encoding(handle_);
    dicEncoding_ = encoding ? encoding : "";
  }
  initialized_ = true;
  DerivationalSuffixes.Clear();
  DerivationalSuffixes.SetSorted(true);
  if ((language_ & 0x3FF) == 9)
    for (const char* s : kEnglishDerivationalSuffixes) DerivationalSuffixes.Add(s);
  for (int32_t i = FixedLexicons.GetCount() - 1; i >= 0; --i) LoadLexicon(false, i);
  for (int32_t i = EditableLexicons.GetCount() - 1; i >= 0; --i) LoadLexicon(true, i);
  Consulted.push_back(&IgnoreAllLexicon);
  Consulted.push_back(&ExceptionLexicon);
  FillExceptionLexicon();
  ChangeCount = manager_.ChangeCounter;
  return true;
}

void TSpellchecker::Reinitialize() {
  if (!initialized_) return;
  TStringList kept;
  kept.Assign(IgnoreAllLexicon.Words);
  Initialize();
  for (int32_t i = 0; i < kept.GetCount(); ++i) IgnoreAllLexicon.Words.Add(kept.Strings(i));
}

void TSpellchecker::FillExceptionLexicon() {
  ExceptionLexicon.Words.Clear();
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(language_));
  int32_t index = 0;
  for (const TStringList* list : {&data.CapSentExceptions, &data.OtherExceptions})
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const std::string& word = list->Strings(i);
      if (word.empty()) continue;
      const bool wordOnly = std::all_of(word.begin(), word.end(), [&](char c) {
        return c == '-' || c == '.' || (c != ' ' && WordChars.Find(std::string(1, c), index));
      });
      if (wordOnly && !ExceptionLexicon.Words.Find(word, index)) ExceptionLexicon.Words.Add(word);
    }
}

TSpellcheckLexicon* TSpellchecker::MakeLexicon(const std::string& path, bool editable, bool& created) {
  created = false;
  auto lexicon = std::make_unique<TSpellcheckLexicon>();
  lexicon->Path = path;
  lexicon->Editable = editable;
  SetupWordList(*lexicon, false);
  if (editable && !LexiconPathExists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    created = fd >= 0;
    return created ? manager_.AddSharedLexicon(std::move(lexicon)) : nullptr;
  }
  if (!editable && hunspell_) {
    if (!IsRegularLexiconFile(path)) return nullptr;
    lexicon->Kind = TSpellcheckLexicon::kFixedTable;  // hunspell reads the dictionary itself
    return manager_.AddSharedLexicon(std::move(lexicon));
  }
  std::string bytes;
  if (!ReadLexiconFile(path, bytes)) return nullptr;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::string error;
  const TFixedLexiconRead read = ReadFixedLexicon(data, bytes.size(), *lexicon, error);
  if (read == TFixedLexiconRead::Corrupt) return nullptr;
  if (read == TFixedLexiconRead::NotFixedTable) {
    ReadWordListText(bytes, *lexicon, language_);
    for (int32_t i = 0; i < lexicon->Words.GetCount(); ++i) NotePhraseLength(lexicon->Words.Strings(i));
  }
  return manager_.AddSharedLexicon(std::move(lexicon));
}

bool TSpellchecker::LoadLexicon(bool editable, int32_t index) {
  TStringList& list = editable ? EditableLexicons : FixedLexicons;
  if (index < 0 || index >= list.GetCount()) return false;
  const std::string path = list.Strings(index);
  TSpellcheckLexicon* lexicon = manager_.FindLexicon(path);
  if (!lexicon) {
    bool created = false;
    lexicon = MakeLexicon(path, editable, created);
    if (!lexicon) {
      const int32_t answer = ShowMessageBox(
          FormatWithPath("Error loading spellcheck dictionary \"%s\".\r\rDo you wish to retain this dictionary and "
                     "make another attempt later?",
                     path),
          mkWarning, kButtonsYesNo);
      if (answer != mrYes) {
        list.Delete(index);
        changed_ = true;
        return false;
      }
      if (!editable) return false;
      auto empty = std::make_unique<TSpellcheckLexicon>();
      empty->Path = path;
      empty->Editable = true;
      SetupWordList(*empty, false);
      lexicon = manager_.AddSharedLexicon(std::move(empty));
    }
  }
  ++lexicon->UseCount;
  Consulted.push_back(lexicon);
  list.PutObject(index, lexicon);
  return true;
}

void TSpellchecker::ReleaseLexicon(TSpellcheckLexicon* lexicon) {
  if (!lexicon) return;
  const auto it = std::find(Consulted.begin(), Consulted.end(), lexicon);
  if (it != Consulted.end()) Consulted.erase(it);
  if (lexicon->Path.empty()) return;  // the temporary lexicons belong to the package
  if (--lexicon->UseCount > 0) return;
  if (lexicon->Editable && lexicon->Changed && lexicon->Kind == TSpellcheckLexicon::kWordList) {
    const std::string text = WordListText(*lexicon);
    if (!SaveBytesAtomically(lexicon->Path, text.data(), text.size()))
      ShowError(FormatWithPath("Error writing file \"%s\".", lexicon->Path));
  }
  manager_.FreeSharedLexicon(lexicon);
}

void TSpellchecker::AddLexicon(const std::string& path, int kind) {
  if (FixedLexicons.IndexOf(path) >= 0 || EditableLexicons.IndexOf(path) >= 0) return;
  if (kind == kCreateEditableLexicon && !LexiconPathExists(path)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const bool editable = kind != kAddFixedLexicon;
  TStringList& list = editable ? EditableLexicons : FixedLexicons;
  list.Add(path);
  LoadLexicon(editable, list.GetCount() - 1);
  changed_ = true;
}

void TSpellchecker::RemoveLexicon(int32_t index, bool editable) {
  TStringList& list = editable ? EditableLexicons : FixedLexicons;
  if (index < 0 || index >= list.GetCount()) return;
  auto* lexicon = static_cast<TSpellcheckLexicon*>(list.GetObject(index));
  list.Delete(index);
  ReleaseLexicon(lexicon);
  changed_ = true;
}

void TSpellchecker::IgnoreAll(const std::string& word) {
  int32_t index = 0;
  if (!word.empty() && !IgnoreAllLexicon.Words.Find(word, index)) IgnoreAllLexicon.Words.Add(word);
  manager_.InvalidateChecks();
  if (manager_.RepaintCurrentDocument) manager_.RepaintCurrentDocument();
}

bool TSpellchecker::AddWordToLexicon(const std::string& word, int32_t index) {
  if (index < 0) {
    AddLexicon(NewUserLexiconFileName(manager_), kAddEditableLexicon);
    index = EditableLexicons.GetCount() - 1;  // the dictionary just made
  }
  if (index < 0 || index >= EditableLexicons.GetCount()) return false;
  std::string chosen = word;
  if (IProofingDialogs* dialogs = ProofingDialogs())
    if (!dialogs->ChooseWordCapitalization(chosen, language_)) return false;
  if (!EditableLexicons.GetObject(index) && !LoadLexicon(true, index)) return false;
  auto* lexicon = static_cast<TSpellcheckLexicon*>(EditableLexicons.GetObject(index));
  if (!lexicon) return false;
  if (lexicon->Words.IndexOf(chosen) < 0) lexicon->Words.Add(chosen);
  lexicon->Changed = true;
  NotePhraseLength(chosen);
  manager_.InvalidateChecks();
  if (manager_.RepaintCurrentDocument) manager_.RepaintCurrentDocument();
  return true;
}

bool TSpellchecker::EditLexicon(int32_t index) {
  if (index < 0) {
    AddLexicon(NewUserLexiconFileName(manager_), kAddEditableLexicon);
    index = EditableLexicons.GetCount() - 1;
  }
  if (index < 0 || index >= EditableLexicons.GetCount()) return false;
  if (!EditableLexicons.GetObject(index) && !LoadLexicon(true, index)) return false;
  auto* lexicon = static_cast<TSpellcheckLexicon*>(EditableLexicons.GetObject(index));
  IProofingDialogs* dialogs = ProofingDialogs();
  if (!lexicon || !dialogs) return false;
  TStringList words;
  words.Assign(lexicon->Words);
  const std::string caption = FormatWithPath("Dictionary \"%s\"", LexiconBaseName(lexicon->Path));
  if (!dialogs->EditStringList(caption, "&Words:", words, language_)) return false;
  lexicon->Words.Clear();
  for (int32_t i = 0; i < words.GetCount(); ++i) {
    if (words.Strings(i).empty()) continue;
    lexicon->Words.Add(words.Strings(i));
    NotePhraseLength(words.Strings(i));
  }
  lexicon->Changed = true;
  manager_.InvalidateChecks();
  if (manager_.RepaintCurrentDocument) manager_.RepaintCurrentDocument();
  return true;
}

void TSpellchecker::NotePhraseLength(const std::string& word) {
  const auto blanks = static_cast<int32_t>(std::count(word.begin(), word.end(), ' '));
  if (blanks > phraseLength_) phraseLength_ = std::min(blanks, kMaxPhraseLength);
}

void TSpellchecker::ClearCaches() {
  for (TStringList& cache : CorrectCaches) cache.Clear();
  HyphenatedWhole.Clear();
  HyphenatedParts.Clear();
}

bool TSpellchecker::EngineSpell(const std::string& word) const {
  if (!handle_ || word.empty()) return false;
  const std::u16string wide = AnsiToWideInCodePage(word, LocaleAnsiCodePage(language_) ? LocaleAnsiCodePage(language_) : 1252);
  const uint32_t page = DictionaryCodePage(dicEncoding_);
  const std::string text = page == 0 ? WideToUtf8(wide) : WideToAnsiInCodePage(wide, page);
  return Hunspell_spell(handle_, text.c_str()) != 0;
}

std::vector<std::string> TSpellchecker::EngineSuggest(const std::string& word) const {
  std::vector<std::string> out;
  if (!handle_ || word.empty()) return out;
  const uint32_t ownPage = LocaleAnsiCodePage(language_) ? LocaleAnsiCodePage(language_) : 1252;
  const std::u16string wide = AnsiToWideInCodePage(word, ownPage);
  const uint32_t page = DictionaryCodePage(dicEncoding_);
  const std::string text = page == 0 ? WideToUtf8(wide) : WideToAnsiInCodePage(wide, page);
  char** list = nullptr;
  const int n = Hunspell_suggest(handle_, &list, text.c_str());
  for (int i = 0; i < n; ++i) {
    const std::u16string s = page == 0 ? Utf8ToWide(list[i]) : AnsiToWideInCodePage(list[i], page);
    out.push_back(WideToAnsiInCodePage(s, ownPage));
  }
  if (list) Hunspell_free_list(handle_, &list, n);
  return out;
}

std::string NewUserLexiconFileName(const TSpellcheckManager& manager) {
  for (int n = 1; n < 100000; ++n) {
    const std::string path = manager.SpellcheckFolder() + "My Dictionary " + std::to_string(n) + ".tlx";
    if (!LexiconPathExists(path)) return path;
  }
  return manager.SpellcheckFolder() + "My Dictionary.tlx";
}

bool RequireUserLexicon(TSpellchecker& checker, uint32_t lcid) {
  if (checker.EditableLexicons.GetCount() > 0) return true;
  const std::string text = FormatText(kNoUserLexiconQuestion, {LocaleLanguageName(lcid)});
  if (ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return false;
  checker.AddLexicon(NewUserLexiconFileName(checker.Manager()), kCreateEditableLexicon);
  return checker.EditableLexicons.GetCount() > 0;
}

}  // namespace qv
