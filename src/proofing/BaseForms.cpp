/*
 * Derives possible base forms of a word by stripping prefixes and suffixes, and uses them to
 * decide whether two words are related. The derivation does not check that a form is a real word;
 * it offers many candidates and relies on two related words sharing one. Groups from the language
 * data come first, and the affix rules are used for a word that no group holds. Related words are
 * those whose form lists meet, and the answer is kept in the language data's cache. Prefix
 * stripping depends on one shared switch, which a scope object sets and restores.
 */
#include "proofing/BaseForms.h"

#include <algorithm>
#include <array>

#include "foundation/CompareText.h"
#include "proofing/OverusedLangData.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

namespace qv {

namespace {

constexpr uint32_t kBfEnglish = 9;
constexpr uint32_t kBfFrench = 12;

// English prefixes, sorted.
constexpr std::array<std::string_view, 34> kBfEnglishPrefixes = {
    "anti", "counter", "de",    "dis",   "dys",  "extra", "fore", "hyper", "im",   "in",    "inter", "ir",
    "mega", "micro",   "mid",   "mini",  "mis",  "mono",  "multi", "non",  "out",  "over",  "post",  "pre",
    "pro",  "re",      "semi",  "sub",   "super", "tele", "trans", "ultra", "un",  "under"};

// English suffixes, grouped by their last letter in byte order (the apostrophe first).
constexpr std::array<std::string_view, 441> kBfEnglishSuffixes = {
    "'", "ic", "istic", "'d", "ed", "anced", "enced", "ified", "ioned", "ered", "ised", "icised", "alised",
    "tionised", "erised", "atised", "itised", "ated", "icated", "erated", "ested", "ized", "icized",
    "alized", "tionized", "erized", "atized", "itized", "hood", "ee", "ance", "ence", "icide", "age", "like",
    "able", "ionable", "isable", "erisable", "izable", "erizable", "ible", "aire", "ure", "ture", "ature",
    "ise", "alise", "tionise", "erise", "atise", "itise", "ate", "icate", "erate", "ite", "ive", "ative",
    "ize", "alize", "tionize", "erize", "atize", "itize", "ing", "ancing", "encing", "ioning", "ering",
    "ising", "alising", "tionising", "erising", "atising", "itising", "ating", "icating", "erating",
    "esting", "ifying", "izing", "alizing", "tionizing", "erizing", "atizing", "itizing", "ish", "al",
    "ical", "istical", "ial", "atorial", "ential", "inal", "ional", "ational", "ational", "itional", "ental",
    "mental", "estal", "ual", "estual", "ival", "atival", "full", "ifull", "ful", "ism", "alism",
    "entialism", "inalism", "ationalism", "ionism", "tionism", "ationism", "atism", "ivism", "ativism",
    "ian", "ician", "arian", "itarian", "ion", "tion", "ation", "cation", "ification", "isation",
    "icisation", "alisation", "erisation", "atisation", "itisation", "ization", "alization", "atization",
    "itization", "ition", "erisazion", "ship", "anceship", "atorship", "antship", "er", "eer", "ancer",
    "ier", "ifier", "iser", "atiser", "izer", "atizer", "or", "ator", "icator", "s", "'s", "ics", "istics",
    "ereds", "hoods", "es", "ances", "ences", "icides", "ees", "ages", "cies", "acies", "eracies", "ancies",
    "encies", "ifies", "aries", "onaries", "ionaries", "eries", "ories", "atories", "ties", "ities",
    "icities", "alities", "entialities", "inalities", "abilities", "isabilities", "izabilities", "ibilities",
    "arities", "ivities", "alties", "ables", "isables", "izables", "ibles", "aires", "ures", "tures",
    "atures", "ises", "ises", "alises", "tionises", "erises", "atises", "itises", "enses", "nesses",
    "ednesses", "ienesses", "ablenesses", "iblenesses", "atenesses", "ivenesses", "ativenesses", "ingnesses",
    "alnesses", "ousnesses", "ates", "icates", "erates", "ites", "entes", "ives", "atives", "izes", "alizes",
    "tionizes", "erizes", "atizes", "itizes", "ings", "ancings", "erings", "isings", "alisings", "atings",
    "ifyings", "izings", "alizings", "als", "icals", "ials", "atorials", "entials", "inals", "ionals",
    "ationals", "ationals", "itionals", "mentals", "uals", "estuals", "ivals", "ativals", "fulls", "ifulls",
    "fuls", "isms", "alisms", "inalisms", "ationalisms", "ionisms", "tionisms", "ationisms", "atisms",
    "ivisms", "ians", "icians", "arians", "itarians", "ions", "tions", "ations", "cations", "ifications",
    "isations", "icisations", "alisations", "erisations", "atisations", "itisations", "izations",
    "alizations", "erizations", "atizations", "itizations", "itions", "ships", "anceships", "atorships",
    "antships", "ers", "ancers", "eers", "iers", "ifiers", "isers", "atisers", "izers", "atizers", "ors",
    "ators", "icators", "less", "ateless", "iveless", "ionless", "tionless", "ness", "edness", "ieness",
    "ableness", "ibleness", "ateness", "iveness", "ativeness", "ingness", "ishness", "iness", "liness",
    "ariness", "itariness", "alness", "entialness", "fullness", "fulness", "tionness", "lessness", "ousness",
    "uousness", "ants", "ents", "ients", "ments", "isements", "izements", "ests", "iests", "ists", "alists",
    "entialists", "ationalists", "ionists", "tionists", "ationists", "erists", "atists", "us", "ous", "ious",
    "itious", "uous", "ivous", "ant", "ent", "ient", "ment", "isement", "izement", "est", "iest", "ist",
    "alist", "entialist", "ationalist", "ionist", "tionist", "ationist", "erist", "atist", "cy", "acy",
    "eracy", "ancy", "ency", "ify", "ly", "ably", "isably", "izably", "ibly", "edly", "atedly", "ately",
    "ively", "atively", "ingly", "atingly", "ishly", "ily", "arily", "orily", "ally", "ically", "istically",
    "ially", "atorially", "entially", "ionally", "ationally", "ationally", "entally", "estally", "ually",
    "estually", "fully", "ifully", "arly", "lessly", "ionlessly", "ousnessly", "ously", "iously", "uously",
    "antly", "ently", "ary", "onary", "ionary", "tionary", "itary", "ery", "ory", "atory", "icatory", "ty",
    "ity", "icity", "ality", "entiality", "inality", "ability", "isability", "izability", "ibility", "arity",
    "ivity", "alty",
};

// Irregular endings: a word or stripped rest ending in the first gives it with the second.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBfIrregular = {{
    {"men", "man"}, {"phobia", "phobe"}, {"phobiac", "phobe"}, {"phobiacs", "phobe"}}};

const std::vector<TLangAffixes>& BfTable() {
  static const std::vector<TLangAffixes> table = [] {
    std::vector<TLangAffixes> t(2);
    t[0].Language = kBfEnglish;
    t[0].Prefixes.assign(kBfEnglishPrefixes.begin(), kBfEnglishPrefixes.end());
    // The search in BfStripSuffixes halves this list by last letter, so a new suffix must go into
    // the group of its last letter. Within a group the order affects just the order of the
    // results.
    t[0].Suffixes.assign(kBfEnglishSuffixes.begin(), kBfEnglishSuffixes.end());
    t[1].Language = kBfFrench;
    // French gets the plural ending alone and no prefixes.
    t[1].Suffixes = {"s"};
    return t;
  }();
  return table;
}

// Here y counts as a vowel, so the consonant repairs below do not apply to a stem that ends in y.
bool BfVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }
bool BfConsonant(char c) { return c >= 'a' && c <= 'z' && !BfVowel(c); }
bool BfEnds(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool& BfStripPrefixes() {
  static bool strip = true;
  return strip;
}

// A list that takes each text once.
void BfAdd(std::vector<std::string>& list, std::string text) {
  // The linear search keeps the order of first arrival, which a sorted set would lose.
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// The irregular endings applied to a text, into the list.
void BfIrregularForms(const std::string& text, std::vector<std::string>& list) {
  // "firemen" ends in "men" and gives "fireman"; "phobiacs" gives "phobe".
  for (const auto& [from, to] : kBfIrregular)
    if (BfEnds(text, from)) BfAdd(list, text.substr(0, text.size() - from.size()) + std::string(to));
}

// The stems of one item by its suffixes, and the English repairs of the item.
void BfStripSuffixes(const std::string& item, const TLangAffixes& affixes, bool english,
                     std::vector<std::string>& work) {
  if (item.empty()) return;
  const char last = item.back();
  // The comparison is called with the letter on either side, so it tests which argument is the
  // char. The result is the run of suffixes whose last letter equals the item's.
  const auto [from, to] = std::equal_range(
      affixes.Suffixes.begin(), affixes.Suffixes.end(), last,
      [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char>)
          return a < b.back();
        else
          return a.back() < b;
      });
  for (auto it = from; it != to; ++it) {
    const std::string_view suffix = *it;
    // At least three letters must remain: "used" keeps its "ed", while "added" gives "add".
    if (suffix.size() + 2 >= item.size() || !BfEnds(item, suffix)) continue;
    const std::string stem = item.substr(0, item.size() - suffix.size());
    BfAdd(work, stem);
    if (!english) continue;
    const char end = stem.back();
    // A suffix that begins with a vowel often changes the end of the stem, so the likely spellings
    // before the change are added beside the bare stem.
    if (BfVowel(suffix[0])) {
      const bool doubled = stem.size() >= 2 && BfConsonant(end) && stem[stem.size() - 2] == end;
      // Undoes doubling: "stopped" leaves "stopp" and gives "stop", and "panicking" leaves
      // "panick" and gives "panic".
      if (doubled || BfEnds(stem, "ck")) BfAdd(work, stem.substr(0, stem.size() - 1));
      // "carried" leaves "carri" and gives "carry".
      if (end == 'i') BfAdd(work, stem.substr(0, stem.size() - 1) + "y");
      // A dropped e or y cannot be seen in the stem, so both are tried: "making" leaves "mak" and
      // gives "make" and also "maky"; "summarise" leaves "summar" and gives "summary".
      if (BfConsonant(end)) {
        BfAdd(work, stem + "e");
        BfAdd(work, stem + "y");
      }
      // Here the e was shared by word and suffix: "agreed" leaves "agre" and gives "agree".
      if (suffix == "ed" && end == 'e') BfAdd(work, stem + "e");
      // Undoes the change from f to v: "wolves" leaves "wolv" and gives "wolf", and "knives"
      // leaves "kniv" and gives "knife".
      if (suffix == "es" && end == 'v') {
        BfAdd(work, stem.substr(0, stem.size() - 1) + "f");
        BfAdd(work, stem.substr(0, stem.size() - 1) + "fe");
      }
    }
    // "demolition" leaves "demoli" without "tion" and gives "demolish".
    if (suffix.substr(0, 4) == "tion" && end == 'i') BfAdd(work, stem + "sh");
  }
  if (!english) return;
  const size_t n = item.size();
  // From here on the item itself is repaired, whether or not a suffix matched. "risky" gives
  // "risk", and "noisy" gives "nois" and "noise".
  if (n > 4 && item[n - 1] == 'y' && BfConsonant(item[n - 2])) {
    BfAdd(work, item.substr(0, n - 1));
    BfAdd(work, item.substr(0, n - 1) + "e");
  }
  // "birdie" gives "bird", "birde" and "birdy".
  if (n > 5 && BfEnds(item, "ie") && BfConsonant(item[n - 3])) {
    BfAdd(work, item.substr(0, n - 2));
    BfAdd(work, item.substr(0, n - 2) + "e");
    BfAdd(work, item.substr(0, n - 2) + "y");
  }
  if (n > 6) {
    // "stories" gives "stor", "store" and "story". The length limit above keeps shorter words out
    // of this repair.
    if (BfEnds(item, "ies") && BfConsonant(item[n - 4])) {
      BfAdd(work, item.substr(0, n - 3));
      BfAdd(work, item.substr(0, n - 3) + "e");
      BfAdd(work, item.substr(0, n - 3) + "y");
    }
    // Dropping two letters keeps the t: "chemistry" gives "chemist".
    if (BfEnds(item, "try")) BfAdd(work, item.substr(0, n - 2));
    // Brings spelling variants together: "sulphur" gives "sulfur".
    if (item.find("ph") != std::string::npos) {
      std::string f = item;
      for (size_t at = 0; (at = f.find("ph", at)) != std::string::npos;) f.replace(at, 2, "f");
      BfAdd(work, f);
    }
  }
  // The plural of the same ending: "chemistries" loses four letters and gives "chemist".
  if (n > 8 && BfEnds(item, "tries")) BfAdd(work, item.substr(0, n - 4));
}

}  // namespace

// The low ten bits of the LCID are the primary language, so 0x409 and 0x809 both find the English
// entry. The result points into the static table and stays valid; null means that the language has
// no affix rules.
const TLangAffixes* FindLangAffixes(uint32_t lcid) {
  for (const TLangAffixes& entry : BfTable())
    if (entry.Language == (lcid & 0x3FF)) return &entry;
  return nullptr;
}

// The old value is saved before the new one is set, so nested scopes restore correctly when they
// end in reverse order.
TPrefixStrippingScope::TPrefixStrippingScope(bool strip) : saved_(BfStripPrefixes()) { BfStripPrefixes() = strip; }
TPrefixStrippingScope::~TPrefixStrippingScope() { BfStripPrefixes() = saved_; }
bool PrefixStrippingEnabled() { return BfStripPrefixes(); }

// Appends to the list without clearing it. The lower-case word goes in first, even for a language
// without affixes, and then come the derived forms of four letters or more, without duplicates.
void DeriveBaseForms(const std::string& word, uint32_t lcid, std::vector<std::string>& list,
                     const std::vector<std::string>* excluded) {
  std::string lower;
  {
    // A value below 1024 is a bare primary language without a sublanguage, so the comparison
    // locale falls back to 0.
    TCompareLocaleScope locale(lcid >= 1024 ? lcid : 0);
    lower = LowerCaseLocale(word);
  }
  const TLangAffixes* affixes = FindLangAffixes(lcid);
  const bool english = affixes && affixes->Language == kBfEnglish;
  std::vector<std::string> found;  // the derived forms, in order
  if (affixes && !lower.empty()) {
    // The first pass strips prefixes, the second suffixes, the third both. "unfolded" gives
    // "folded" in the first, "unfold" in the second and "fold" in the third, so forms closer to
    // the word come earlier in the list.
    for (int pass = 1; pass <= 3; ++pass) {
      std::vector<std::string> work{lower};
      // Without its final e the word is a further item to work on: "believe" adds "believ".
      if (english && lower.size() > 6 && lower.back() == 'e') BfAdd(work, lower.substr(0, lower.size() - 1));
      if ((pass == 1 || pass == 3) && BfStripPrefixes()) {
        const char first = lower[0];
        const auto [from, to] = std::equal_range(
            affixes->Prefixes.begin(), affixes->Prefixes.end(), first, [](const auto& a, const auto& b) {
              if constexpr (std::is_same_v<std::decay_t<decltype(a)>, char>)
                return a < b.front();
              else
                return a.front() < b;
            });
        for (auto it = from; it != to; ++it) {
          const std::string_view prefix = *it;
          // Four letters or more must remain after the prefix: "redo" is left whole, while
          // "rewrite" gives "write".
          if (prefix.size() + 3 >= lower.size() || lower.compare(0, prefix.size(), prefix) != 0) continue;
          const std::string rest = lower.substr(prefix.size());
          BfAdd(work, rest);
          if (!english) continue;
          if (rest.size() > 6 && rest.back() == 'e') BfAdd(work, rest.substr(0, rest.size() - 1));
          // These forms go straight into the result, so their suffixes are not stripped.
          BfIrregularForms(rest, found);
        }
      }
      if (pass >= 2) {
        // The items present when the pass starts stripping; their stems join the list.
        const size_t items = work.size();
        for (size_t i = 0; i < items; ++i) {
          // The copy is needed because adding stems can reallocate the list and would leave a
          // reference to the item dangling.
          const std::string item = work[i];
          BfStripSuffixes(item, *affixes, english, work);
        }
      }
      for (std::string& w : work) BfAdd(found, std::move(w));
    }
    if (english) BfIrregularForms(lower, found);
  }
  BfAdd(list, lower);
  for (std::string& f : found) {
    if (f.size() < 4 || f == lower) continue;
    // The binary search requires the excluded forms to be sorted. The word itself has already been
    // added above and is not subject to them.
    if (excluded && std::binary_search(excluded->begin(), excluded->end(), f)) continue;
    BfAdd(list, std::move(f));
  }
}

std::vector<std::string> DeriveBaseForms(const std::string& word, uint32_t lcid) {
  std::vector<std::string> out;
  DeriveBaseForms(word, lcid, out);
  return out;
}

// Adds to the list the keys of the forms that belong with the word, ending with the word's own
// key. Forms are compared by FormKey, so spellings with the same key count as one.
void AddRelatedForms(const std::string& word, std::vector<std::string>& list, const TOverusedWords_LangData& data) {
  const std::string key = FormKey(word);
  auto take = [&](const std::string& form) {
    std::string k = FormKey(form);
    // A false result means the word's own key or one already listed. The group walk below relies
    // on it to stop.
    if (k == key || std::find(list.begin(), list.end(), k) != list.end()) return false;
    list.push_back(std::move(k));
    return true;
  };
  // The inflected groups, followed through the first group of every member found.
  std::vector<std::string> queue;
  AddGroupWords(data, word, queue, data.InflectedLookup, data.InflectedGroups);
  bool grouped = !queue.empty();
  // The queue grows while it is walked, hence the index and the copied string. A form is followed
  // further just when its key is new, so groups that refer to each other do not loop endlessly.
  for (size_t i = 0; i < queue.size(); ++i) {
    const std::string form = queue[i];
    if (take(form)) AddGroupWords(data, form, queue, data.InflectedLookup, data.InflectedGroups);
  }
  std::vector<std::string> custom;
  AddGroupWords(data, word, custom, data.CustomInflectedLookup, data.CustomInflected);
  grouped = grouped || !custom.empty();
  // Custom groups are taken one level deep, and the forms found in them are not followed further.
  for (const std::string& form : custom) take(form);
  // The affix rules guess, so they are used when neither kind of group holds the word. A group
  // that gives nothing new still counts as holding it.
  if (!grouped) {
    std::vector<std::string> derived;
    // Bit 10 adds sublanguage 1 to the primary language: English, 9, becomes 1033. That lies above
    // 1024, so the language's own locale is used for the case.
    DeriveBaseForms(word, (1u << 10) | data.Language, derived, &data.ExcludedForms);
    for (const std::string& form : derived) take(form);
  }
  // The lambda refuses the word's own key, so it is added here. Without it a base word would not
  // meet its inflected forms: "walk" and "walks" share just "walk".
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

// Returns 0 for a word without capitals, 1 for a first capital alone, 2 for mixed case and 3 for
// all capitals: "paris", "Paris", "dB" and "NATO". The order of the tests settles the edge cases:
// an empty word or one of digits is 0, and a single capital is 3.
int32_t WordCaseClass(const std::string& word, uint32_t lcid) {
  TCompareLocaleScope locale(lcid >= 1024 ? lcid : 0);
  const std::string lower = LowerCaseLocale(word);
  if (lower == word) return 0;
  const std::string upper = UpperCaseLocale(word);
  if (upper == word) return 3;
  if (word.size() > 1 && UpperCaseLocale(word.substr(0, 1)) == word.substr(0, 1) &&
      LowerCaseLocale(word.substr(1)) == word.substr(1))
    return 1;
  return 2;
}

int32_t WordCaseClass(const std::string& word) { return WordCaseClass(word, 0); }

bool AreRelatedWords(const std::string& word1, const std::string& word2, const TOverusedWords_LangData& data) {
  const std::string key = word1 + "/" + word2;
  // The key keeps the order of the words, so the reversed pair has an entry of its own. A stored
  // answer is returned without looking at the groups again.
  if (const auto at = data.RelatedCache.find(key); at != data.RelatedCache.end()) return at->second;
  const uint32_t lcid = (1u << 10) | data.Language;
  // Words of one inflected group skip the case comparison, but their form lists must still meet
  // below.
  bool test = data.SameInflectedGroup(word1, word2);
  if (!test) {
    // Without a package for the language the case of the words does not matter; with one,
    // their lexicon forms must be of one case class (a name is no form of a common word).
    TSpellchecker* checker = SpellcheckManagerExists() ? SpellcheckManager().FindSpellchecker(lcid, true) : nullptr;
    // The missing package is tested first, which also keeps the null pointer from being used.
    test = !checker ||
           WordCaseClass(checker->LexiconCase(word1), lcid) == WordCaseClass(checker->LexiconCase(word2), lcid);
  }
  bool related = false;
  if (test) {
    std::vector<std::string> forms1;
    std::vector<std::string> forms2;
    AddRelatedForms(word1, forms1, data);
    AddRelatedForms(word2, forms2, data);
    // Just the first list is sorted, because it is the one searched. "walks" and "walking" meet in
    // "walk" when the affix rules derive their forms, although neither is the base of the other.
    std::sort(forms1.begin(), forms1.end());
    related = std::any_of(forms2.begin(), forms2.end(), [&](const std::string& f) {
      return !f.empty() && std::binary_search(forms1.begin(), forms1.end(), f);
    });
  }
  // Negative answers are stored too, so an unrelated pair is also worked out once.
  data.RelatedCache.emplace(key, related);
  return related;
}

bool AreRelatedWords(const std::string& word1, const std::string& word2, uint32_t lcid) {
  return AreRelatedWords(word1, word2, GetOverusedWordsData(lcid));
}

}  // namespace qv
