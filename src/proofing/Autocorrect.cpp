/*
 * Keeps the automatic correction settings of each language and answers the questions that depend
 * on them, about quotes, ordinals, ligatures and replacement pairs. The manager loads a language
 * on its first request: defaults come first, then stored values, then the built-in lists merged
 * with the user's additions and removals. Saving goes the other way and writes only the
 * differences from the built-in lists. Replacement pairs are sorted lines of text, tab and value,
 * so a change to them must be followed by a rebuild of the first-letter index, and searches must
 * run under the locale the list was sorted with.
 */
#include "proofing/Autocorrect.h"

#include <algorithm>
#include <set>

#include "document/model/Languages.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/NumberWords.h"
#include "foundation/Resources.h"
#include "foundation/TextUtils.h"

namespace qv {

// Each entry holds a language, the number of its flags and their captions, with null for unused
// places. SetDefaults reads the first two entries by position, so their order matters. The escapes
// are Windows-1252 bytes, such as \xE6 for the ae ligature.
const std::array<TLangSpecificFlags, 3> kLangSpecificFlags = {{
    {12, 3,
     {"Replace \"ae\" with \"\xE6\", \"oe\" with \"\x9C\"", "Separate thousands with spaces",
      "Accept unaccented UPPERCASE characters (EDITION)"}},
    {10, 1, {"Replace \"a\" and \"o\" in ordinals with \"\xAA\" and \"\xBA\" (\"1o\" >> \"1\xBA\")", nullptr, nullptr}},
    {12, 1, {"Accept unaccented uppercase words (EDITION) as correctly spelt", nullptr, nullptr}},
}};

namespace {

// Primary language numbers, the low ten bits of a Windows language identifier. French (Canada),
// 0x0C0C, masked with 0x3FF gives 12. Language is masked in the same way, so the two can be
// compared directly.
constexpr int32_t kFrench = 12;
constexpr int32_t kSpanish = 10;
constexpr int32_t kGerman = 7;
constexpr int32_t kEnglish = 9;
// The separator tables keep the two dashes at entries 14 and 15, while the stored text uses the
// Windows-1252 characters 0x97 and 0x96. TableSigns and TableFromSigns translate between them.
constexpr uint8_t kEmDashCode = 14;
constexpr uint8_t kEnDashCode = 15;
constexpr uint8_t kEmDash = 0x97;
constexpr uint8_t kEnDash = 0x96;
// Serves as the default when a sign list is read, so that a stored empty list, meaning no signs,
// can be told from a value that was never stored.
const char kAbsentValue[] = "\x01\x02<absent>";

// The French words in which a and e, or o and e, stay two letters.
const char16_t* const kFrenchWordsWithoutLigature[] = {
    u"boer", u"boers", u"coefficient", u"coefficients", u"coefficiente", u"coefficientes",
    u"coenzyme", u"coenzymes", u"coercible", u"coercibles", u"coercibilite", u"coercitif",
    u"coercitifs", u"coercition", u"coercitions", u"coercitive", u"coercitives", u"coexistant",
    u"coexistante", u"coexistantes", u"coexistants", u"coexistence", u"coexistences", u"coexister",
    u"coexiste", u"coexistent", u"coexistait", u"coexistaient", u"coentreprise", u"coentreprises",
    u"coemption", u"coemptions", u"coelacanthe", u"coelacanthes", u"coendou", u"coendous",
    u"incoercible", u"incoercibles", u"incoerciblement", u"incoercibilite", u"foehn", u"foehns",
    u"goethite", u"goethites", u"groenendael", u"groenendaels", u"oersted", u"oersteds",
    u"oerstite", u"oerstites", u"roentgen", u"roentgens", u"roentgenium", u"roentgenologie",
    u"roentgenotherapie", u"ploermelais", u"ploermelaise", u"ploermelaises", u"moere", u"moeres",
    u"poecilie", u"poecilies", u"poecilotherme", u"poecilothermes", u"pentecoenne", u"homoeomerie",
    u"reggae", u"reggaes", u"maestria", u"maestrias", u"maestro", u"maestros", u"maelstrom",
    u"maelstroms", u"paella", u"paellas", u"maerl", u"maerls", u"caennais", u"caennaise",
    u"caennaises", u"aerium", u"aeriums", u"aerer", u"aerien", u"aerienne", u"aeriennes",
    u"aeriens", u"aerobie", u"aerobies", u"aerodrome", u"aerodromes", u"aerogare", u"aerogares",
    u"aeronef", u"aeronefs", u"aeroport", u"aeroports", u"aerosol", u"aerosols", u"israelien",
    u"israelienne", u"israeliennes", u"israeliens", u"ismaelien", u"ismaelienne", u"ismaeliens",
    u"mae", u"kaempferia", u"groenlandais", u"groenlandaise", u"groenlandaises",
};
// Adding or removing a word stops the build until the count is changed with it, which catches
// accidental edits.
static_assert(std::size(kFrenchWordsWithoutLigature) == 112);

// RestoreLigatures keeps o and e apart when one of these letters stands doubled after them, as in
// "moelle".
bool IsLigatureDoubledLetter(char16_t c) {
  switch (c) {
    case u'l': case u'L': case u'f': case u'F': case u't': case u'T':
    case u's': case u'S': case u'n': case u'N': case u'm': case u'M':
      return true;
    default:
      return false;
  }
}

// The lines of a stored long string; empty lines are left out.
std::vector<std::string> SplitStoredLines(const std::string& stored) {
  std::vector<std::string> lines;
  // The bars of the stored form become line breaks first, so the loop below has one separator to
  // look for. JoinStoredLines is the reverse.
  const std::string text = BarsToLineBreaks(stored);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 2;
  }
  return lines;
}

std::string JoinStoredLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return LineBreaksToBars(text);
}

// The long strings get a key prefix of their own for each language, added to the one already in
// use: for French it ends in "Autocorrect\12\".
std::string ExtendedPrefix(const std::string& prefix, int32_t language) {
  return prefix + "Autocorrect\\" + std::to_string(language) + "\\";
}

std::string SectionName(int32_t language) { return "Autocorrect\\" + std::to_string(language); }

// The built-in list of a list name ("CapSentEx", "OtherEx", "RplcTxt") for the language,
// unpacked, pairs encoded.
std::vector<std::string> BuiltInList(const std::string& name, int32_t language, uint32_t codePage) {
  std::vector<std::string> lines;
  std::string resource = name + "_" + std::to_string(language);
  // Only the replacement list has a common fallback for languages without a resource of their own.
  // The exception lists simply stay empty.
  if (name == "RplcTxt" && ResourceData(resource, "TXT").Size == 0) resource = "RplcTxt_Def";
  LoadTxtResourceList(lines, resource);
  UnpackPairListPrefixes(lines);
  // Load and Save compare whole lines, so built-in pairs must have the same encoded form as the
  // pairs in the list; otherwise each of them would look like a change by the user.
  if (name == "RplcTxt")
    for (std::string& line : lines) line = EncodePairLine(line, codePage);
  return lines;
}

// The pointer to member lets Load and Save walk the same three lists in one loop. The name serves
// both as storage key and as the start of the resource name, so renaming one cuts the link to
// values already stored.
struct TStoredListRef {
  const char* Name;
  TStringList TAutocorrectLangOptions::*List;
};
constexpr TStoredListRef kStoredLists[] = {
    {"CapSentEx", &TAutocorrectLangOptions::CapSentExceptions},
    {"OtherEx", &TAutocorrectLangOptions::OtherExceptions},
    {"RplcTxt", &TAutocorrectLangOptions::ReplacePairs},
};

// Restores the store's key prefix when the scope ends.
class TKeyPrefixScope {
 public:
  TKeyPrefixScope(TSettingsStorage& store, const std::string& prefix)
      : store_(store), saved_(store.KeyPrefix()) {
    store.SetKeyPrefix(prefix);
  }
  ~TKeyPrefixScope() { store_.SetKeyPrefix(saved_); }
  TKeyPrefixScope(const TKeyPrefixScope&) = delete;
  TKeyPrefixScope& operator=(const TKeyPrefixScope&) = delete;

 private:
  TSettingsStorage& store_;
  std::string saved_;
};

// Entries 0 to 32 are not written, apart from the two dashes, which go out as their characters.
// TableFromSigns takes the rest of that range from the defaults.
std::string TableSigns(const TCharTable& table) {
  std::string signs;
  if (table[kEmDashCode]) signs.push_back(static_cast<char>(kEmDash));
  if (table[kEnDashCode]) signs.push_back(static_cast<char>(kEnDash));
  for (int c = 33; c < 256; ++c)
    if (table[c]) signs.push_back(static_cast<char>(c));
  return signs;
}

TCharTable TableFromSigns(const std::string& signs, const TCharTable& defaults) {
  TCharTable table{};
  // The position codes and the space are never listed: they keep their default entries.
  for (int c = 0; c <= 32; ++c) table[c] = defaults[c];
  // The dash codes lie inside the range just copied, but they are listed among the signs. They
  // start at 0 so that a dash missing from the text is really off.
  table[kEmDashCode] = table[kEnDashCode] = 0;
  const TCharTable& separators = CharClasses().WordSeparators;
  for (char ch : signs) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == kEmDash) {
      table[kEmDashCode] = 1;
    } else if (c == kEnDash) {
      table[kEnDashCode] = 1;
    } else if (c > 32 && separators[c]) {
      table[c] = 1;
    }
  }
  return table;
}

void SetSigns(TCharTable& table, const char* signs) {
  // The cast is needed because plain char may be signed: \x84 would otherwise become a negative
  // index.
  for (const char* p = signs; *p; ++p) table[static_cast<uint8_t>(*p)] = 1;
}

void SetPositionCodes(TCharTable& table) {
  for (int c = 2; c <= 9; ++c) table[c] = 1;
  table[12] = table[13] = 1;
  for (int c = 19; c <= 21; ++c) table[c] = 1;
  table[' '] = 1;
}

bool FrenchSpacing(int32_t language) {
  // A user whose locale is French (Canada) gets the general sign tables even for French text.
  return language == kFrench && UserDefaultLocaleId() != 0x0C0C;
}

const std::string& PairItemText(const std::string& item, std::string& scratch) {
  // The result refers either to the item itself or to scratch, so it holds only until the next
  // call with the same scratch. The buffer spares a binary search a new string at each step.
  const size_t tab = item.find('\t');
  if (tab == std::string::npos) return item;
  scratch.assign(item, 0, tab);
  return scratch;
}

}  // namespace

TCharTable DefaultSepL(int32_t language) {
  TCharTable table{};
  SetPositionCodes(table);
  // The French set leaves out the dollar sign, \x80 and the opening guillemet \xAB. The mask
  // allows callers to pass a full language identifier.
  if (FrenchSpacing(language & 0x3FF)) {
    SetSigns(table, "#(*+-/=@[^_{~\x84\x93");
  } else {
    SetSigns(table, "#$(*+-/=@[^_{~\x80\x84\x93\xAB");
    // This asks for the user's locale, not the language of the table, so a Spanish user gets the
    // inverted marks for other languages too.
    if ((UserDefaultLocaleId() & 0x3FF) == kSpanish) SetSigns(table, "\xA1\xBF");
  }
  return table;
}

TCharTable DefaultSepR(int32_t language) {
  TCharTable table{};
  SetPositionCodes(table);
  // Compared with the general set, French leaves out ! % : ? and the closing guillemet \xBB, and
  // adds the equals sign.
  if (FrenchSpacing(language & 0x3FF))
    SetSigns(table, ")*+,-./;=@]^_}~\x82\x94");
  else
    SetSigns(table, "!%)*+,-./:;?@]^_}~\x82\x94\xBB");
  // Entry 17 is set on the right side only. It is below 33, so it is never stored as a sign and
  // comes back from these defaults on loading.
  table[17] = 1;
  return table;
}

// ---- TAutocorrectLangOptions --------------------------------------------------------------

TAutocorrectLangOptions::TAutocorrectLangOptions(int32_t language) : Language(language & 0x3FF) {
  SetupLists();
  SetDefaults();
  BuildPairIndex();
}

TAutocorrectLangOptions::TAutocorrectLangOptions(int32_t language, TSettingsStorage& store)
    : Language(language & 0x3FF) {
  // The order matters: the lists need their locale and sorting before they receive items, and Load
  // uses the default values as fallbacks for whatever is not stored. Load also builds the pair
  // index at its end.
  SetupLists();
  SetDefaults();
  Load(store);
}

TAutocorrectLangOptions::TAutocorrectLangOptions(const TAutocorrectLangOptions& source)
    : IAutocorrectLangData(), Language(source.Language) {
  SetupLists();
  Assign(source);
}

void TAutocorrectLangOptions::SetupLists() {
  // The lists ignore case and are sorted in the language's locale. FindPair repeats that
  // comparison in its binary search and would miss entries if the two differed. Ordinals is left
  // out because FindOrdinalSuffix gives it an order of its own.
  for (TStringList* list : {&CapSentExceptions, &OtherExceptions, &ReplacePairs}) {
    list->CompareLocale = ListLocale();
    list->CaseSensitive = false;
    list->SetSorted(true);
  }
  PairChoices.CompareLocale = ListLocale();
  PairChoices.SetSorted(true);
}

void TAutocorrectLangOptions::SetDefaults() {
  std::array<TLangCount, 2> records = {{{kLangSpecificFlags[0].Language, kLangSpecificFlags[0].FlagCount},
                                        {kLangSpecificFlags[1].Language, kLangSpecificFlags[1].FlagCount}}};
  FlagRecord = TLangManager::IndexOfLanguage(records, 1, Language);
  // All 31 flags start on, except that French starts with bit 1 off, hence the D at the end. The
  // top bit stays clear so that the word fits a non-negative stored integer.
  FlagWord = Language == kFrench ? 0x7FFFFFFD : 0x7FFFFFFF;
  AllowQuotes = true;
  // German gets 2, French 1 and other languages 0. IsOpeningQuoteChar and IsClosingQuoteChar give
  // 2 and 3 a special meaning; 3 is never a default and comes only from a stored or assigned
  // value.
  Quotes = Language == kGerman ? 2 : Language == kFrench ? 1 : 0;
  SepL = DefaultSepL(Language);
  SepR = DefaultSepR(Language);
  TwoSentSpcs = true;
  NonbrSpcs = true;
}

uint32_t TAutocorrectLangOptions::CodePage() const {
  const uint32_t page = LocaleAnsiCodePage(ListLocale());
  // Some locales have no ANSI code page and report 0; Windows-1252 then serves for the
  // conversions.
  return page ? page : 1252;
}

void TAutocorrectLangOptions::Assign(const TAutocorrectLangOptions& source) {
  // Assigning an object to itself would set up and refill its lists from themselves, so it returns
  // at once.
  if (&source == this) return;
  OrdinalsSorted = source.OrdinalsSorted;
  Language = source.Language;
  SetupLists();
  CapSentExceptions.Assign(source.CapSentExceptions);
  OtherExceptions.Assign(source.OtherExceptions);
  ReplacePairs.Assign(source.ReplacePairs);
  PairChoices.Assign(source.PairChoices);
  Ordinals.Assign(source.Ordinals);
  OrdinalsStored = source.OrdinalsStored;
  FlagRecord = source.FlagRecord;
  FlagWord = source.FlagWord;
  AllowQuotes = source.AllowQuotes;
  Quotes = source.Quotes;
  SepL = source.SepL;
  SepR = source.SepR;
  TwoSentSpcs = source.TwoSentSpcs;
  NonbrSpcs = source.NonbrSpcs;
  // The index is rebuilt from the copied pairs, not copied, so it always fits the list in this
  // object.
  BuildPairIndex();
}

void TAutocorrectLangOptions::Load(TSettingsStorage& store) {
  const uint32_t codePage = CodePage();
  store.OpenSection(SectionName(Language));
  // The current value is the fallback for a missing entry, here and in the reads below. The
  // defaults must therefore have been set before the first load.
  FlagWord = static_cast<uint32_t>(store.ReadInteger("Flags", 0, 0x7FFFFFFF, static_cast<int32_t>(FlagWord)));
  AllowQuotes = store.ReadBool("AllowQuotes", AllowQuotes);
  Quotes = static_cast<uint8_t>(store.ReadInteger("Quotes", 0, 3, Quotes));
  const std::string absent(kAbsentValue);
  const std::string sepL = store.ReadString("SepL", absent);
  // Only a missing value keeps the table as it is. An empty stored text goes through
  // TableFromSigns and clears the listed signs.
  if (sepL != absent) SepL = TableFromSigns(sepL, DefaultSepL(Language));
  const std::string sepR = store.ReadString("SepR", absent);
  if (sepR != absent) SepR = TableFromSigns(sepR, DefaultSepR(Language));
  TwoSentSpcs = store.ReadBool("TwoSentSpcs", TwoSentSpcs);
  NonbrSpcs = store.ReadBool("NonbrSpcs", NonbrSpcs);

  // The longer prefix stays in force until the function returns, so it also covers the reading of
  // the ordinals below. The store gets its old prefix back even if an exception leaves the
  // function.
  TKeyPrefixScope prefix(store, ExtendedPrefix(store.KeyPrefix(), Language));
  for (const TStoredListRef& ref : kStoredLists) {
    TStringList& list = this->*ref.List;
    const bool pairs = ref.List == &TAutocorrectLangOptions::ReplacePairs;
    list.Clear();
    // The user's own lines come first. Pairs stored in plain form are encoded here, so that they
    // can be compared with the built-in ones.
    for (std::string& line : SplitStoredLines(store.ReadLongString(ref.Name, "")))
      list.Add(pairs ? EncodePairLine(line, codePage) : line);
    while (list.GetCount() > 0 && list.Strings(0).empty()) list.Delete(0);
    std::set<std::string> removed;
    for (std::string& line : SplitStoredLines(store.ReadLongString(std::string(ref.Name) + "_Rmv", "")))
      removed.insert(pairs ? EncodePairLine(line, codePage) : line);
    std::set<std::string> present;
    // A built-in item is added unless the user removed it or it is already present. With A and B
    // built in, C stored as added and B stored as removed, the list ends as A and C. Inserting
    // into the set also drops items that the resource holds twice.
    for (int32_t i = 0; i < list.GetCount(); ++i) present.insert(list.Strings(i));
    for (std::string& item : BuiltInList(ref.Name, Language, codePage))
      if (!item.empty() && !removed.count(item) && present.insert(item).second) list.Add(item);
  }
  Ordinals.Clear();
  const std::string ordinalsName = "Ordinals_" + std::to_string(Language);
  // A language with an ordinals resource takes its entries from there and ignores stored ones.
  // OrdinalsStored records which source was used, so that Save writes only a list that came from
  // the store.
  if (ResourceData(ordinalsName, "TXT").Size > 0) {
    std::vector<std::string> lines;
    LoadTxtResourceList(lines, ordinalsName);
    for (std::string& line : lines) Ordinals.Add(line);
    OrdinalsStored = false;
  } else {
    for (std::string& line : SplitStoredLines(store.ReadLongString("Ordinals", ""))) Ordinals.Add(line);
    OrdinalsStored = true;
  }
  if (Ordinals.GetCount() == 1 && Ordinals.Strings(0).empty()) Ordinals.Clear();
  // The new entries are in no useful order yet; FindOrdinalSuffix sorts them on first use.
  OrdinalsSorted = false;
  BuildPairIndex();
  PairChoices.Clear();
}

void TAutocorrectLangOptions::Save(TSettingsStorage& store) const {
  const uint32_t codePage = CodePage();
  store.OpenSection(SectionName(Language));
  store.WriteInteger("Flags", static_cast<int32_t>(FlagWord & 0x7FFFFFFF));
  store.WriteBool("AllowQuotes", AllowQuotes);
  store.WriteInteger("Quotes", Quotes);
  store.WriteString("SepL", TableSigns(SepL));
  store.WriteString("SepR", TableSigns(SepR));
  store.WriteBool("TwoSentSpcs", TwoSentSpcs);
  store.WriteBool("NonbrSpcs", NonbrSpcs);

  // Must match the prefix in Load. It also applies to the ordinals at the end.
  TKeyPrefixScope prefix(store, ExtendedPrefix(store.KeyPrefix(), Language));
  for (const TStoredListRef& ref : kStoredLists) {
    const TStringList& list = this->*ref.List;
    // The list is compared with the built-in one in both directions, line by line. A pair whose
    // replacement was changed counts twice: the new line as added and the built-in line as
    // removed, so Load does not bring the old one back beside it.
    const std::vector<std::string> builtIn = BuiltInList(ref.Name, Language, codePage);
    const std::set<std::string> builtInSet(builtIn.begin(), builtIn.end());
    std::set<std::string> current;
    std::vector<std::string> added;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      current.insert(list.Strings(i));
      if (!builtInSet.count(list.Strings(i))) added.push_back(list.Strings(i));
    }
    std::vector<std::string> removed;
    for (const std::string& item : builtIn)
      if (!item.empty() && !current.count(item)) removed.push_back(item);
    // Both texts are written even when they are empty, so that a difference the user has since
    // undone does not remain from an earlier save.
    store.WriteLongString(ref.Name, JoinStoredLines(added));
    store.WriteLongString(std::string(ref.Name) + "_Rmv", JoinStoredLines(removed));
  }
  if (OrdinalsStored) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < Ordinals.GetCount(); ++i) lines.push_back(Ordinals.Strings(i));
    store.WriteLongString("Ordinals", JoinStoredLines(lines));
  }
}

TReplaceTextPair TAutocorrectLangOptions::GetPair(int32_t index) const {
  TReplaceTextPair pair;
  // An index out of range gives an empty pair, so the -1 from FindPair can be passed in directly.
  if (index < 0 || index >= ReplacePairs.GetCount()) return pair;
  const std::string& item = ReplacePairs.Strings(index);
  const size_t tab = item.find('\t');
  if (tab == std::string::npos) {
    pair.Text = item;
    return pair;
  }
  pair.Text = item.substr(0, tab);
  pair.RawReplacement = item.substr(tab + 1);
  if (pair.RawReplacement.rfind(kPairHexMarker, 0) == 0) {
    try {
      // The 4 skips the marker, so it must stay equal to the length of kPairHexMarker.
      pair.Replacement = HexTextToWide(pair.RawReplacement.substr(4));
    } catch (const Exception&) {
      pair.Replacement.clear();  // a damaged stored value replaces with nothing
    }
  } else {
    // A value without the marker is plain text in the language's code page.
    pair.Replacement = AnsiToWideInCodePage(pair.RawReplacement, CodePage());
  }
  return pair;
}

int32_t TAutocorrectLangOptions::FindPair(const std::string& text) const {
  TCompareLocaleScope scope(ListLocale());
  // The list is sorted by whole lines, in which a tab follows the text. Ending both sides of the
  // comparison with that tab keeps the search in step with the sorting when one text is the
  // beginning of another, such as "ab" and "ab-c".
  const std::string key = text + '\t';
  std::string scratch;
  int32_t lo = 0;
  int32_t hi = ReplacePairs.GetCount() - 1;
  auto itemKey = [&](int32_t i) { return PairItemText(ReplacePairs.Strings(i), scratch) + '\t'; };
  auto exact = [&](int32_t i) {
    return i >= 0 && i < ReplacePairs.GetCount() && PairItemText(ReplacePairs.Strings(i), scratch) == text;
  };
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrLocaleNoCase(itemKey(mid), key);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      // The comparison ignores case, so neighbours that differ only in case count as equal. An
      // exact match at the hit or directly beside it is preferred; failing that the hit itself is
      // returned, so "usa" finds "USA". Callers that need the exact case must compare the text
      // themselves.
      if (exact(mid)) return mid;
      if (exact(mid - 1)) return mid - 1;
      if (exact(mid + 1)) return mid + 1;
      return mid;
    }
  }
  return -1;
}

void TAutocorrectLangOptions::SetPair(const std::string& text, const std::u16string& replacement) {
  std::string item = text + '\t' + kPairHexMarker + WideToHexText(replacement);
  const int32_t index = FindPair(text);
  if (index < 0) {
    ReplacePairs.Add(std::move(item));
  } else {
    // The new text may belong at another position, for instance when its case differs, so sorting
    // is switched off for the replacement and then on again. As FindPair ignores case, setting
    // "usa" replaces an existing "USA" and does not add a second pair.
    ReplacePairs.SetSorted(false);
    ReplacePairs.Put(index, std::move(item));
    ReplacePairs.SetSorted(true);
  }
  // An insertion or a new order shifts the positions of other pairs, so the whole index is
  // rebuilt.
  BuildPairIndex();
}

void TAutocorrectLangOptions::BuildPairIndex() {
  FirstIndex.fill(kNoPairIndex);
  LastIndex.fill(kNoPairIndex);
  LongestText = 0;
  TCompareLocaleScope scope(ListLocale());
  // Counting down leaves the lowest position in FirstIndex, which is overwritten each time, and
  // the highest in LastIndex, which is set once. For the pairs "ab", "Ac" and "b", the letter a
  // gets 0 and 1, and b gets 2 and 2.
  for (int32_t i = ReplacePairs.GetCount() - 1; i >= 0; --i) {
    const std::string& item = ReplacePairs.Strings(i);
    const size_t tab = item.find('\t');
    const size_t length = tab == std::string::npos ? item.size() : tab;
    // A line without text has no first letter to file it under: its first character would be the
    // tab, or nothing at all.
    if (length == 0) continue;
    const auto b = static_cast<uint8_t>(LowerCharLocale(item[0]));
    FirstIndex[b] = i;
    if (LastIndex[b] == kNoPairIndex) LastIndex[b] = i;
    // The length is in bytes and does not include the replacement.
    LongestText = std::max(LongestText, static_cast<int32_t>(length));
  }
}

// ---- Quotes, numbers, ordinals, ligatures -------------------------------------------------

bool IsOpeningQuoteChar(const TAutocorrectLangOptions& data, uint8_t c) {
  // 0x84 opens in each style. 0x93 opens except in style 2, the German one, where it closes. The
  // guillemets open with 0xAB, and in style 3, where they point inwards, with 0xBB.
  return c == 0x84 || (c == 0x93 && data.Quotes != 2) || (data.Quotes == 3 ? c == 0xBB : c == 0xAB);
}

bool IsClosingQuoteChar(const TAutocorrectLangOptions& data, uint8_t c) {
  // The mirror of IsOpeningQuoteChar: in each style, 0x93 and the two guillemets belong to exactly
  // one of the two functions. A change to one has to be made in the other.
  return c == 0x94 || (c == 0x93 && data.Quotes == 2) || (data.Quotes == 3 ? c == 0xAB : c == 0xBB);
}

bool IsOpeningQuoteOrBracket(const TAutocorrectLangOptions& data, uint8_t c) {
  return c == '(' || c == '[' || c == '{' || IsOpeningQuoteChar(data, c);
}

bool IsClosingQuoteOrBracket(const TAutocorrectLangOptions& data, uint8_t c) {
  return c == ')' || c == ']' || c == '}' || IsClosingQuoteChar(data, c);
}

TLeadingNumber SplitLeadingNumber(const std::string& text, bool allowRoman) {
  TLeadingNumber out;
  size_t n = 0;
  // Only capital letters count as Roman digits. "XVe" gives the number "15" in decimal form and
  // the rest "e", while "21st" gives "21" and "st". Letters that form no valid numeral return a
  // result that is not Ok, without trying anything else.
  if (allowRoman && !text.empty() && std::string_view("CDILMVX").find(text[0]) != std::string_view::npos) {
    while (n < text.size() && std::string_view("CDILMVX").find(text[n]) != std::string_view::npos) ++n;
    const int32_t value = ParseRomanNumeral(text.substr(0, n), -1);
    if (value <= 0) return out;
    out.IsRoman = true;
    out.Number = std::to_string(value);
  } else {
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    out.Number = text.substr(0, n);
  }
  out.Rest = text.substr(n);
  // A bare number is not Ok, as there is no suffix, but Number is still filled in; the sorting of
  // the ordinals reads it.
  out.Ok = !out.Number.empty() && !out.Rest.empty();
  return out;
}

TTextRange FindOrdinalSuffix(TAutocorrectLangOptions& data, const std::string& word) {
  TTextRange none;
  if (data.Ordinals.GetCount() == 0) return none;
  TCompareLocaleScope scope(data.ListLocale());
  // The list is sorted once, on first use, with the longest numbers first, because the search
  // below must meet "11th" before "1st". This changes data, which is why the parameter is not
  // const.
  if (!data.OrdinalsSorted) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < data.Ordinals.GetCount(); ++i) items.push_back(data.Ordinals.Strings(i));
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
      const size_t la = SplitLeadingNumber(a, true).Number.size();
      const size_t lb = SplitLeadingNumber(b, true).Number.size();
      if (la != lb) return la > lb;
      return CompareStrLocaleNoCase(a, b) < 0;
    });
    data.Ordinals.Clear();
    for (std::string& item : items) data.Ordinals.Add(std::move(item));
    data.OrdinalsSorted = true;
  }
  const bool french = data.Language == kFrench;
  // Roman numerals in the word are accepted for English and French only. The entries of the list
  // may use them in any language.
  const TLeadingNumber split = SplitLeadingNumber(word, data.Language == kEnglish || french);
  if (!split.Ok) return none;
  if (split.IsRoman) {
    // Many ordinary words begin with a capital that is also a Roman digit. The limit of 30 keeps
    // "XXIe", which is 21, and refuses "Ce", where C is 100.
    if (!IsAllLowerCase(std::string_view(split.Rest)) || std::stoi(split.Number) > 30) return none;
    if (french) {
      static const char* const kNotRoman[] = {"le", "les", "ce", "ces", "cet", "cette", "de", "des", "me", "mes"};
      const std::string lower = LowerCaseLocale(word);
      for (const char* w : kNotRoman)
        if (lower == w) return none;
    }
  }
  size_t best = 0;
  for (int32_t i = 0; i < data.Ordinals.GetCount(); ++i) {
    const TLeadingNumber entry = SplitLeadingNumber(data.Ordinals.Strings(i), true);
    const std::string& number = entry.Number;
    // An entry fits when the word's number ends with the entry's digits, so "1st" serves 1, 21 and
    // 101.
    const bool fits = !number.empty() && number.size() <= split.Number.size() &&
                      split.Number.compare(split.Number.size() - number.size(), number.size(), number) == 0;
    if (!fits) continue;
    // Once a longer number has fitted, shorter ones no longer count. With "11th" and "1st" in the
    // list, "11st" fits the first by number but not by suffix; "1st" then ends the search without
    // a result. "21st" does not fit "11th" and matches "1st".
    if (number.size() < best) break;
    int32_t index = 0;
    // French suffixes must also agree in case, other languages ignore it. A word listed in
    // OtherExceptions is never reported.
    if (CompareStrLocaleNoCase(entry.Rest, split.Rest) == 0 && (!french || entry.Rest == split.Rest) &&
        !data.OtherExceptions.Find(word, index)) {
      // Start and length of the suffix in bytes: for "21st" these are 2 and 2.
      return {static_cast<int32_t>(word.size() - split.Rest.size()), static_cast<int32_t>(split.Rest.size())};
    }
    best = number.size();
  }
  return none;
}

bool ExpandLigatures(std::u16string& word) {
  bool changed = false;
  // Runs from the end because each replacement makes the word one character longer; the positions
  // still to be visited stay valid.
  for (size_t k = word.size(); k-- > 0;) {
    const char16_t c = word[k];
    const char16_t* spelled = nullptr;
    bool capital = false;
    switch (c) {
      case 0x0152: spelled = u"OE"; capital = true; break;
      case 0x0153: spelled = u"oe"; break;
      case 0x00C6: spelled = u"AE"; capital = true; break;
      case 0x00E6: spelled = u"ae"; break;
      default: continue;
    }
    std::u16string out(spelled);
    // A capital ligature at the start of a word in lower case becomes a capital and a small
    // letter, while a word in capitals gets two capitals. Adding 32 turns the E into e.
    if (capital && k == 0 && IsAllLowerCase(std::u16string_view(word).substr(1))) out[1] = static_cast<char16_t>(out[1] + 32);
    word.replace(k, 1, out);
    changed = true;
  }
  return changed;
}

std::u16string RestoreLigatures(const TAutocorrectLangOptions& data, const std::u16string& text) {
  const bool french = data.Language == kFrench;
  // Only French has a switch for this. Other languages restore the ligatures whatever their flag
  // word holds.
  if (french && (data.FlagWord & kLigatureFlag) == 0) return text;
  std::u16string out;
  size_t start = 0;
  while (start <= text.size()) {
    // The text is cut at characters below 32, which are copied through unchanged. Spaces stay
    // inside a run, and the French word list is compared with the whole run.
    size_t end = start;
    while (end < text.size() && text[end] >= 32) ++end;
    std::u16string run = text.substr(start, end - start);
    bool keep = false;
    bool loess = false;
    if (french && !run.empty()) {
      const std::u16string upper = UpperCaseLocaleWide(run);
      // Comparing the lengths first avoids converting most list words. Both sides are put in
      // capitals, so the case of the text does not matter.
      for (const char16_t* w : kFrenchWordsWithoutLigature)
        if (upper.size() == std::char_traits<char16_t>::length(w) && upper == UpperCaseLocaleWide(w)) keep = true;
      loess = upper == u"LOESS" || upper == u"LOESSIQUE";
    }
    if (!keep) {
      // Goes backwards, so erasing a letter does not move those still to be checked. It stops at
      // index 1, because an e needs a letter before it.
      for (size_t k = run.size(); k-- > 1;) {
        if (run[k] != u'e' && run[k] != u'E') continue;
        const char16_t before = run[k - 1];
        if (before == u'a' || before == u'A') {
          // The ligature takes the case of its first letter, whatever the case of the e.
          run[k - 1] = before == u'A' ? char16_t(0x00C6) : char16_t(0x00E6);
          run.erase(k, 1);
          // Steps over the ligature just written, so the next letter examined is the one before
          // it.
          --k;
        } else if (before == u'o' || before == u'O') {
          // "moelle" has a doubled l after the e and keeps its two letters, while "coeur" gets the
          // ligature. The runs "loess" and "loessique" are let through although their s is
          // doubled.
          const bool doubled = k + 2 < run.size() && IsLigatureDoubledLetter(run[k + 1]) &&
                               LowerWideCharLocale(run[k + 1]) == LowerWideCharLocale(run[k + 2]);
          if (doubled && !loess) continue;
          run[k - 1] = before == u'O' ? char16_t(0x0152) : char16_t(0x0153);
          run.erase(k, 1);
          --k;
        }
      }
    }
    out += run;
    if (end == text.size()) break;
    out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}

std::vector<std::string> DefaultReplacePairs(int32_t language) {
  // The temporary options read no store; they only supply the masked language and its code page.
  const TAutocorrectLangOptions shape(language);
  return BuiltInList("RplcTxt", shape.Language, shape.CodePage());
}

void LoadTxtResourceList(std::vector<std::string>& lines, const std::string& name) {
  lines.clear();
  const TResourceBytes bytes = ResourceData(name, "TXT");
  if (bytes.Size <= 0) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size));
  size_t start = 0;
  while (start <= text.size()) {
    // Lines are cut at the line feed alone, and empty ones are kept: a text that ends with a line
    // feed gives an empty last line. Callers have to skip empty items themselves, as Load does.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
}

std::string EncodePairLine(const std::string& line, uint32_t codePage) {
  const size_t tab = line.find('\t');
  // A line without a tab is treated as a value alone and encoded whole.
  const std::string part = tab == std::string::npos ? line : line.substr(tab + 1);
  // An encoded line comes back unchanged, so encoding twice does no harm, and lists that mix both
  // forms can be passed through.
  if (part.rfind(kPairHexMarker, 0) == 0) return line;
  const std::string encoded = kPairHexMarker + WideToHexText(AnsiToWideInCodePage(part, codePage));
  return tab == std::string::npos ? encoded : line.substr(0, tab + 1) + encoded;
}

// ---- TAutocorrectManager ------------------------------------------------------------------

TAutocorrectManager::TAutocorrectManager() {
  // Both hooks are functions and are evaluated at the time of use, so a language loaded later
  // reads from the store that is current then.
  ReadStore = []() -> TSettingsStorage& { return OptionsHolder().ReadStorage(); };
  CarryOverStoredLanguages = [] {
    return (OptionsHolderExists() && (OptionsHolder().StateFlags() & TOptionsHolder::kWritingIniFile) != 0) ||
           SwitchPresent(swShutDown);
  };
}

TAutocorrectManager::~TAutocorrectManager() = default;

TAutocorrectLangOptions* TAutocorrectManager::FindLoaded(int32_t language) const {
  const int32_t key = language & 0x3FF;
  for (const auto& lang : langs_)
    if (lang->Language == key) return lang.get();
  return nullptr;
}

TAutocorrectLangOptions& TAutocorrectManager::GetLangOptions(int32_t language) {
  if (TAutocorrectLangOptions* loaded = FindLoaded(language)) return *loaded;
  // The elements are held by pointer, so references handed out earlier stay valid when the vector
  // grows. The masked number is the key, which lets all variants of a language share one object.
  langs_.push_back(std::make_unique<TAutocorrectLangOptions>(language & 0x3FF, ReadStore()));
  return *langs_.back();
}

void TAutocorrectManager::DisableForms() { PopupShown = false; }

void TAutocorrectManager::EnableForms() {
  for (const auto& lang : langs_) lang->PairChoices.Clear();
}

void TAutocorrectManager::Save(TSettingsStorage& store) {
  // A language that is stored but was never loaded would otherwise be missing from the output.
  // Loading it first puts it into langs_, so the loop below writes it with the others.
  if (CarryOverStoredLanguages && CarryOverStoredLanguages()) {
    for (int32_t n = 0; n <= kLastAutocorrectLanguage; ++n)
      if (!FindLoaded(n) && ReadStore().SectionExists(SectionName(n))) GetLangOptions(n);
  }
  for (const auto& lang : langs_) lang->Save(store);
}

namespace {
std::unique_ptr<TAutocorrectManager>& AutocorrectManagerSlot() {
  static std::unique_ptr<TAutocorrectManager> slot;
  return slot;
}
}  // namespace

TAutocorrectManager& AutocorrectManager() {
  auto& slot = AutocorrectManagerSlot();
  // Created on first use, and created anew if this is called after FreeAutocorrectManager.
  // AutocorrectManagerExists asks without creating one.
  if (!slot) slot = std::make_unique<TAutocorrectManager>();
  return *slot;
}

void FreeAutocorrectManager() {
  auto& slot = AutocorrectManagerSlot();
  // The manager is taken off the options holder's list before it is destroyed, so the holder
  // cannot call a writer that is gone. The test avoids asking for a holder that does not exist.
  if (slot && OptionsHolderExists()) OptionsHolder().UnregisterWriter(*slot);
  slot.reset();
}

bool AutocorrectManagerExists() { return AutocorrectManagerSlot() != nullptr; }

}  // namespace qv
