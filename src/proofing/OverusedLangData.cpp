/*
 * Keeps the overused-words data of languages in a registry and answers whether two words share a
 * group of inflected forms or homophones. A request through GetOverusedWordsData first turns the
 * options holder's stored records into objects, then loads the built-in lists from resources, the
 * inflected forms through a compressed cache file. Groups are vectors of words, and look-ups are
 * sorted vectors whose entries name a group by its index, so a look-up must be rebuilt whenever
 * its groups change. User lists travel back to the holder through StoreOverusedWordsData, which
 * the registered writer calls when settings are saved.
 */
#include "proofing/OverusedLangData.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/AtomicFile.h"
#include "foundation/CompareText.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Resources.h"

namespace qv {

// ---- Look-ups ----

std::string FormKey(const std::string& form) { return LowerCaseLocale(form); }

// The order is the plain byte order of the keys, the same comparison that FormRange's binary
// search uses. The sort is stable, so where a form occurs several times, its entry added first
// stays first and decides what OlFirstGroup returns.
void SortFormLookup(TFormLookup& lookup) {
  std::stable_sort(lookup.begin(), lookup.end(), [](const TFormEntry& a, const TFormEntry& b) { return a.Key < b.Key; });
}

// Group receives the position in groups. With {go,went} and {see,saw}, "saw" gets group 1.
void FillFormLookup(TFormLookup& lookup, const std::vector<std::vector<std::string>>& groups) {
  lookup.clear();
  for (size_t g = 0; g < groups.size(); ++g)
    for (const std::string& w : groups[g]) lookup.push_back({FormKey(w), w, static_cast<int32_t>(g)});
  SortFormLookup(lookup);
}

// Returns a half-open range of indexes. With the keys go, saw, saw, see, the word "Saw" gives {1,
// 3}, while "run" gives {1, 1}: equal ends mean that the word is absent.
std::pair<size_t, size_t> FormRange(const TFormLookup& lookup, const std::string& word) {
  const std::string key = FormKey(word);
  const auto from = std::lower_bound(lookup.begin(), lookup.end(), key,
                                     [](const TFormEntry& e, const std::string& k) { return e.Key < k; });
  auto to = from;
  while (to != lookup.end() && to->Key == key) ++to;
  return {static_cast<size_t>(from - lookup.begin()), static_cast<size_t>(to - lookup.begin())};
}

// "a,,b" gives a and b, and a trailing comma adds nothing. An empty line gives an empty vector.
// Spaces are not trimmed, so they become part of the word.
std::vector<std::string> SplitGroupLine(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t comma = line.find(',', start);
    const size_t end = comma == std::string::npos ? line.size() : comma;
    if (end > start) out.push_back(line.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Undoes SplitGroupLine as long as no word is empty or holds a comma; a comma inside a word would
// split it in two when the line is read again.
std::string JoinGroupLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) line += (i ? "," : "") + words[i];
  return line;
}

// ---- The data object ----

std::vector<std::string> DefaultIgnorePairs(uint32_t language) { return DefaultOverusedIgnorePairs(language); }

// The mask keeps the primary language, so 0x409 and 0x809 both become 9. The qv:: qualifier below
// is needed because the member DefaultIgnorePairs hides the function of that name.
TOverusedWords_LangData::TOverusedWords_LangData(uint32_t language) : Language(language & 0x3FF) {
  IgnorePairs.SetSorted(true);
  Unwanted.SetSorted(true);
  DefaultIgnorePairs = qv::DefaultIgnorePairs(Language);
  for (const std::string& pair : DefaultIgnorePairs) IgnorePairs.Add(pair);
}

namespace {

// Gives one group for each line, even if a line splits into nothing, because look-up entries refer
// to groups by line index and a skipped line would shift the later ones.
std::vector<std::vector<std::string>> OlSplitGroups(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> groups;
  groups.reserve(lines.size());
  for (const std::string& line : lines) groups.push_back(SplitGroupLine(line));
  return groups;
}

}  // namespace

// The look-ups are filled by LoadInflectionList as it runs, while the groups come back as comma
// lines and are split here. CustomInflected and CustomHomophones must be set beforehand, since
// their look-ups are built at the end.
void TOverusedWords_LangData::LoadWordLists() {
  const std::string id = std::to_string(Language);
  const std::string cache = "infl" + id + ".tmp";
  InflectedGroups = OlSplitGroups(LoadInflectionList(InflectedLookup, "INFLECTEDFORMS_" + id, &cache));
  // The homophone groups are kept beside their look-up so that BuildLookups can rebuild it.
  HomophoneGroups = OlSplitGroups(LoadInflectionList(HomophoneLookup, "HOMOPHONES_" + id, nullptr));
  BuildCustomLookups();
  RelatedCache.clear();
}

// May shorten CustomInflected, so pointers from CustomInflectedGroupOf and indexes into that
// vector do not outlive a call. Example: {go,went}, {see,saw}, {went,gone} becomes
// {go,went,went,gone}, {see,saw}; the words are appended as they are, repeated ones included.
void TOverusedWords_LangData::BuildCustomLookups() {
  // Inflected: a line that shares a word with an earlier line joins that line's group.
  std::unordered_map<std::string, int32_t> groupOf;
  CustomInflectedLookup.clear();
  for (size_t i = 0; i < CustomInflected.size();) {
    std::vector<std::string>& line = CustomInflected[i];
    int32_t target = -1;
    // The first word already known from an earlier line decides the target. The line's own words
    // are not entered until this search is over, so a line cannot match itself.
    for (const std::string& w : line) {
      const auto at = groupOf.find(FormKey(w));
      if (at != groupOf.end()) {
        target = at->second;
        break;
      }
    }
    if (target >= 0) {
      // The words are moved out before the erase, because line is a reference to this slot and the
      // erase shifts the next line into it. The target index stays right, as it is below i.
      std::vector<std::string> words = std::move(line);
      CustomInflected.erase(CustomInflected.begin() + static_cast<std::ptrdiff_t>(i));
      std::vector<std::string>& group = CustomInflected[static_cast<size_t>(target)];
      for (const std::string& w : words) {
        group.push_back(w);
        groupOf.emplace(FormKey(w), target);
        CustomInflectedLookup.push_back({FormKey(w), w, target});
      }
      continue;  // the next line has moved into this place
    }
    for (const std::string& w : line) {
      groupOf.emplace(FormKey(w), static_cast<int32_t>(i));
      CustomInflectedLookup.push_back({FormKey(w), w, static_cast<int32_t>(i)});
    }
    ++i;
  }
  SortFormLookup(CustomInflectedLookup);
  FillFormLookup(CustomHomophoneLookup, CustomHomophones);
  // Remembered results for word pairs may rest on the groups as they were before.
  RelatedCache.clear();
}

// Needed after a direct change to the group vectors: entries hold positions, so an inserted or
// removed group would leave them pointing at the wrong one.
void TOverusedWords_LangData::BuildLookups() {
  FillFormLookup(InflectedLookup, InflectedGroups);
  FillFormLookup(HomophoneLookup, HomophoneGroups);
  BuildCustomLookups();
}

namespace {

// Matches by key alone, without the language comparison that SameGroup adds. The result points
// into groups and is valid until that vector changes. The bounds check covers a look-up built when
// there were more groups.
const std::vector<std::string>* OlFirstGroup(const TFormLookup& lookup, const std::vector<std::vector<std::string>>& groups,
                                             const std::string& word) {
  const auto [from, to] = FormRange(lookup, word);
  if (from == to) return nullptr;
  const size_t g = static_cast<size_t>(lookup[from].Group);
  return g < groups.size() ? &groups[g] : nullptr;
}

}  // namespace

const std::vector<std::string>* TOverusedWords_LangData::InflectedGroupOf(const std::string& word) const {
  return OlFirstGroup(InflectedLookup, InflectedGroups, word);
}

const std::vector<std::string>* TOverusedWords_LangData::CustomInflectedGroupOf(const std::string& word) const {
  return OlFirstGroup(CustomInflectedLookup, CustomInflected, word);
}

// Both words must be found in one group of one look-up. A built-in group holding a and a custom
// group holding b do not add up to a match.
bool TOverusedWords_LangData::SameInflectedGroup(const std::string& a, const std::string& b) const {
  return SameGroup(*this, a, b, InflectedLookup) || SameGroup(*this, a, b, CustomInflectedLookup);
}

bool TOverusedWords_LangData::SameHomophoneGroup(const std::string& a, const std::string& b) const {
  return SameGroup(*this, a, b, HomophoneLookup) || SameGroup(*this, a, b, CustomHomophoneLookup);
}

// The locale id is built from the primary language: for 9 it is 0x400 | 9 = 0x409.
bool EqualForLanguage(const TOverusedWords_LangData& data, const std::string& a, const std::string& b) {
  // The language's default sublanguage.
  TCompareLocaleScope locale((1u << 10) | (data.Language & 0x3FF));
  return CompareStrLocaleNoCase(a, b) == 0;
}

// The keys narrow the search to two short ranges; EqualForLanguage then confirms each form under
// the rules of the data's language. Both ranges are walked in full because a form can belong to
// several groups. A word missing from the look-up gives false, even when compared with itself.
bool SameGroup(const TOverusedWords_LangData& data, const std::string& word1, const std::string& word2,
               const TFormLookup& lookup) {
  const auto [from1, to1] = FormRange(lookup, word1);
  if (from1 == to1) return false;
  const auto [from2, to2] = FormRange(lookup, word2);
  for (size_t j = from2; j < to2; ++j) {
    if (!EqualForLanguage(data, lookup[j].Form, word2)) continue;
    for (size_t i = from1; i < to1; ++i)
      if (lookup[i].Group == lookup[j].Group && EqualForLanguage(data, lookup[i].Form, word1)) return true;
  }
  return false;
}

// Appends without clearing out, and the word itself is among those added. Only the first entry
// that passes the language comparison counts; later groups holding the word are not added.
void AddGroupWords(const TOverusedWords_LangData& data, const std::string& word, std::vector<std::string>& out,
                   const TFormLookup& lookup, const std::vector<std::vector<std::string>>& groups) {
  const auto [from, to] = FormRange(lookup, word);
  for (size_t i = from; i < to; ++i) {
    if (!EqualForLanguage(data, lookup[i].Form, word)) continue;
    const size_t g = static_cast<size_t>(lookup[i].Group);
    if (g < groups.size()) out.insert(out.end(), groups[g].begin(), groups[g].end());
    return;
  }
}

// ---- The objects by language ----

namespace {

// Positions in a record's Lists and Defaults. OlUnpack and StoreOverusedWordsData both index with
// them, so each list returns to the place it was read from.
constexpr size_t kOlCustomInflected = 0;
constexpr size_t kOlCustomHomophones = 1;
constexpr size_t kOlIgnorePairs = 2;
constexpr size_t kOlUnwanted = 3;

// Copies the objects' user lists into the holder's records before it writes them.
class TOlWriter : public ISettingsWriter {
 public:
  void Save(TSettingsStorage&) override { StoreOverusedWordsData(); }
};

// Items is keyed by primary language. The writer lives here because the same object must be handed
// to RegisterWriter and later to UnregisterWriter.
struct TOlRegistry {
  std::map<uint32_t, std::unique_ptr<TOverusedWords_LangData>> Items;
  bool Unpacked = false;
  TOlWriter Writer;
  bool WriterRegistered = false;
};

TOlRegistry& OlRegistry() {
  static TOlRegistry registry;
  return registry;
}

// Leaves empty groups out, so a saved line's position can differ from the group's index in memory;
// the indexes are made anew when the lines are loaded.
std::vector<std::string> OlLines(const std::vector<std::vector<std::string>>& groups) {
  std::vector<std::string> lines;
  for (const auto& g : groups)
    if (!g.empty()) lines.push_back(JoinGroupLine(g));
  return lines;
}

std::vector<std::string> OlItems(const TStringList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.Strings(i));
  return out;
}

// Clearing first matters for the ignore pairs: the constructor has put the defaults in, and the
// stored list has to replace them, or a default pair the user removed would return.
void OlFill(TStringList& list, const std::vector<std::string>& lines) {
  list.Clear();
  for (const std::string& line : lines)
    if (!line.empty()) list.Add(line);
}

// The stored records become data objects, once per registry.
void OlUnpack(TOlRegistry& registry) {
  registry.Unpacked = true;
  TOptionsHolder& holder = OptionsHolder();
  TOptionsHolderData& data = holder.Data();
  // The raw block is parsed once per holder. After FreeOverusedWordsData, a new unpacking finds
  // the flag set and starts from the records, which may have been updated by
  // StoreOverusedWordsData since.
  if (!data.LangCustomDataParsed) {
    std::vector<TOverusedLangData> parsed;
    // A damaged block gives no records; the data is in use, so the next save rebuilds it.
    if (!ParseLangCustomData(data.LangCustomData, parsed)) parsed.clear();
    data.OverusedLanguages = std::move(parsed);
    data.LangCustomDataParsed = true;
  }
  data.LangCustomData.clear();
  data.LangCustomData.shrink_to_fit();
  for (const TOverusedLangData& record : data.OverusedLanguages) {
    const uint32_t language = record.LangId & 0x3FF;
    // Records that differ only in sublanguage fall on one key, and the first one wins.
    // StoreOverusedWordsData also updates the first matching record.
    if (registry.Items.count(language)) continue;
    auto object = std::make_unique<TOverusedWords_LangData>(language);
    object->CustomInflected = OlSplitGroups(record.Lists[kOlCustomInflected]);
    object->CustomHomophones = OlSplitGroups(record.Lists[kOlCustomHomophones]);
    OlFill(object->IgnorePairs, record.Lists[kOlIgnorePairs]);
    OlFill(object->Unwanted, record.Lists[kOlUnwanted]);
    // Comes after the custom groups are filled, as it also merges them and builds their look-ups.
    object->LoadWordLists();
    registry.Items.emplace(language, std::move(object));
  }
  if (!registry.WriterRegistered) {
    holder.RegisterWriter(TSettingsWriterPoint::AfterAutocorrect, registry.Writer);
    registry.WriterRegistered = true;
  }
}

}  // namespace

// The reference stays valid until FreeOverusedWordsData, since later requests for other languages
// do not move the objects. All stored languages are unpacked on the first call, not just the
// requested one.
TOverusedWords_LangData& GetOverusedWordsData(uint32_t language) {
  TOlRegistry& registry = OlRegistry();
  if (!registry.Unpacked) OlUnpack(registry);
  auto& slot = registry.Items[language & 0x3FF];
  if (!slot) {
    slot = std::make_unique<TOverusedWords_LangData>(language);
    slot->LoadWordLists();
  }
  return *slot;
}

// Does not unpack anything itself, so it is false before the first request even when the holder
// has stored records.
bool OverusedWordsDataLoaded() { return !OlRegistry().Items.empty(); }

// Does not save: changes made to the objects since the last StoreOverusedWordsData are lost, so
// store first if they are to be kept. References from GetOverusedWordsData end here.
void FreeOverusedWordsData() {
  TOlRegistry& registry = OlRegistry();
  if (registry.WriterRegistered && OptionsHolderExists()) OptionsHolder().UnregisterWriter(registry.Writer);
  registry.WriterRegistered = false;
  registry.Items.clear();
  registry.Unpacked = false;
}

void StoreOverusedWordsData() {
  TOlRegistry& registry = OlRegistry();
  // Without unpacking there are no objects to copy, and the holder's raw block must stay as it is;
  // setting the parsed flag below would make a later unpacking ignore it.
  if (!registry.Unpacked || !OptionsHolderExists()) return;
  TOptionsHolderData& data = OptionsHolder().Data();
  for (const auto& item : registry.Items) {
    const uint32_t language = item.first;
    const TOverusedWords_LangData* object = item.second.get();
    auto at = std::find_if(data.OverusedLanguages.begin(), data.OverusedLanguages.end(),
                           [&](const TOverusedLangData& r) { return (r.LangId & 0x3FF) == language; });
    if (at == data.OverusedLanguages.end()) {
      data.OverusedLanguages.push_back(TOverusedLangData{language, {}, {}});
      // push_back may move the records, so the iterator is taken again.
      at = data.OverusedLanguages.end() - 1;
    }
    at->Lists[kOlCustomInflected] = OlLines(object->CustomInflected);
    at->Lists[kOlCustomHomophones] = OlLines(object->CustomHomophones);
    at->Lists[kOlIgnorePairs] = OlItems(object->IgnorePairs);
    at->Lists[kOlUnwanted] = OlItems(object->Unwanted);
    // Only the ignore pairs have built-in defaults; the other three slots are stored empty.
    at->Defaults = {};
    at->Defaults[kOlIgnorePairs] = object->DefaultIgnorePairs;
  }
  data.LangCustomDataParsed = true;
}

// ---- The inflected-forms cache ----

namespace {

std::string& OlCacheFolderOverride() {
  static std::string folder;
  return folder;
}

// Low byte first, whatever the machine's byte order: 01 02 00 00 reads as 513. OlPut32 writes the
// same layout.
uint32_t OlGet32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void OlPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An unset variable and an empty one look the same to the caller.
std::string OlEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The size limit is checked before the buffer is allocated. A missing, empty, oversized or partly
// read file gives false with out empty, which the caller treats as having no cache.
bool OlReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxInflectionCacheFile) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.resize(static_cast<size_t>(size));
  file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (file.gcount() != static_cast<std::streamsize>(out.size())) {
    out.clear();
    return false;
  }
  return true;
}

// An empty body is how BuildInflectionCache reports that the data cannot be kept, so nothing is
// written then. compress2 takes size as the room available and changes it to the bytes used, hence
// the second resize.
bool OlWriteCache(const std::string& path, const std::vector<uint8_t>& body) {
  if (body.empty()) return false;
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 6) != Z_OK) return false;
  packed.resize(size);
  TAtomicFile file;
  if (!file.Begin(path)) return false;
  if (!file.Write(packed.data(), packed.size())) return false;
  return file.Commit();
}

}  // namespace

void SetInflectionCacheFolder(const std::string& folder) { OlCacheFolderOverride() = folder; }

// The result ends in a slash, so a file name can be appended directly. The folder is looked up
// anew and created if missing on each call.
std::string InflectionCacheFolder() {
  std::string folder = OlCacheFolderOverride();
  if (folder.empty()) {
    if (PortableMode()) {
      folder = ProgramFolder(3);
    } else {
      // QV_HOME stands for the home folder and every XDG variable.
      const std::string xdg = OlEnv("QV_HOME").empty() ? OlEnv("XDG_CACHE_HOME") : std::string();
      // A relative XDG_CACHE_HOME is ignored in favour of .cache in the home folder; "/var/c"
      // leads to "/var/c/quorvane/".
      folder = (xdg.empty() || xdg[0] != '/' ? HomeFolder() + ".cache" : xdg);
      if (folder.back() != '/') folder += '/';
      folder += "quorvane";
    }
  }
  if (folder.back() != '/') folder += '/';
  std::error_code ec;
  // The owner-only mode is applied just when the folder was missing, leaving an existing folder's
  // permissions alone. Errors are not reported: reading or writing the cache then fails and the
  // list is built from the resource.
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
  }
  return folder;
}

// pos never passes size, so the checks subtract (size - pos) and cannot wrap, unlike a sum with a
// damaged length. checksum is set before the rest is verified and means something only when the
// result is true.
bool ParseInflectionCache(const uint8_t* data, size_t size, uint32_t& checksum, std::vector<std::string>& groups,
                          TFormLookup& lookup) {
  groups.clear();
  lookup.clear();
  auto fail = [&] {
    groups.clear();
    lookup.clear();
    return false;
  };
  // The smallest valid data is 12 bytes: the checksum, a group count of 0 and an entry count of 0.
  if (!data || size < 12) return fail();
  size_t pos = 0;
  checksum = OlGet32(data);
  const uint32_t g = OlGet32(data + 4);
  pos = 8;
  // Every group takes at least its 2-byte length.
  if (g > (size - pos) / 2) return fail();
  groups.reserve(g);
  for (uint32_t i = 0; i < g; ++i) {
    if (size - pos < 2) return fail();
    // Low byte first: 2C 01 is a length of 300.
    const size_t length = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (length > size - pos) return fail();
    groups.emplace_back(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
  }
  if (size - pos < 4) return fail();
  const uint32_t w = OlGet32(data + pos);
  pos += 4;
  // Every entry takes at least its length byte and its group.
  if (w > (size - pos) / 5) return fail();
  lookup.reserve(w);
  for (uint32_t i = 0; i < w; ++i) {
    if (size - pos < 1) return fail();
    const size_t length = data[pos++];
    // Covers the form and the four bytes of its group number in one check.
    if (size - pos < length + 4) return fail();
    std::string form(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
    const uint32_t group = OlGet32(data + pos);
    pos += 4;
    if (group >= g) return fail();
    std::string key = FormKey(form);
    // Keys are not stored but made again with FormKey, so a cache sorted under different
    // lower-casing rules may fail here. FormRange needs this order; equal keys are allowed.
    if (!lookup.empty() && key < lookup.back().Key) return fail();
    lookup.push_back({std::move(key), std::move(form), static_cast<int32_t>(group)});
  }
  if (pos != size) return fail();
  return true;
}

// Expects lookup sorted, as ParseInflectionCache rejects any other order. A group may have up to
// 65535 bytes and a form up to 255, the most their length fields can hold.
std::vector<uint8_t> BuildInflectionCache(uint32_t checksum, const std::vector<std::string>& groups,
                                          const TFormLookup& lookup) {
  std::vector<uint8_t> out;
  OlPut32(out, checksum);
  OlPut32(out, static_cast<uint32_t>(groups.size()));
  for (const std::string& group : groups) {
    if (group.size() > 0xFFFF) return {};
    out.push_back(static_cast<uint8_t>(group.size()));
    out.push_back(static_cast<uint8_t>(group.size() >> 8));
    out.insert(out.end(), group.begin(), group.end());
  }
  OlPut32(out, static_cast<uint32_t>(lookup.size()));
  for (const TFormEntry& e : lookup) {
    if (e.Form.size() > 0xFF) return {};
    out.push_back(static_cast<uint8_t>(e.Form.size()));
    out.insert(out.end(), e.Form.begin(), e.Form.end());
    OlPut32(out, static_cast<uint32_t>(e.Group));
  }
  return out;
}

std::vector<std::string> LoadInflectionList(TFormLookup& lookup, const std::string& resourceName,
                                            const std::string* cacheName) {
  lookup.clear();
  std::vector<std::string> groups;
  const TResourceBytes bytes = ResourceData(resourceName, "TXT");
  const uint8_t* resource = bytes.Size > 0 ? bytes.Data : nullptr;
  const size_t resourceSize = bytes.Size > 0 ? static_cast<size_t>(bytes.Size) : 0;
  // The cache records the checksum of the resource it was made from, so that a program with
  // grown lists does not keep reading an older cache.
  const uint32_t checksum =
      static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), resource, static_cast<uInt>(resourceSize)));
  std::string cachePath;
  bool cacheRead = false;
  if (cacheName && !cacheName->empty()) {
    cachePath = InflectionCacheFolder() + *cacheName;
    std::vector<uint8_t> file;
    std::vector<uint8_t> inflated;
    if (OlReadFile(cachePath, file) && InflateBytes(file, inflated, kMaxInflectionCacheData) && inflated.size() > 4) {
      uint32_t stored = 0;
      if (ParseInflectionCache(inflated.data(), inflated.size(), stored, groups, lookup) && stored == checksum) {
        cacheRead = true;
      } else {
        // Also reached when the cache is well formed but its checksum differs; both outputs are
        // then full of old data, and a filled look-up would keep the resource from being read
        // below.
        groups.clear();
        lookup.clear();
      }
    }
  }
  if (lookup.empty() && resource) {
    std::vector<std::string> lines;
    const std::string_view text(reinterpret_cast<const char*>(resource), resourceSize);
    size_t start = 0;
    // Accepts both line endings and a last line without one. Blank lines are dropped before
    // numbering: "go,went", a blank line and "see,saw" give two lines, with indexes 0 and 1.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(start, end - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(std::move(line));
      start = end + 1;
    }
    // Runs before the forms are split off and numbered. The cache stores the resulting lines, so a
    // start that reads the cache skips this step.
    UnpackCommaListPrefixes(lines);
    groups = std::move(lines);
    // Inside the braces the key is made before the form is moved away, because braced initialisers
    // are evaluated from left to right.
    for (size_t i = 0; i < groups.size(); ++i)
      for (std::string& form : SplitGroupLine(groups[i]))
        lookup.push_back({FormKey(form), std::move(form), static_cast<int32_t>(i)});
    SortFormLookup(lookup);
  }
  // A failure to write only costs the rebuild at the next start.
  if (!cachePath.empty() && !lookup.empty() && !cacheRead)
    OlWriteCache(cachePath, BuildInflectionCache(checksum, groups, lookup));
  return groups;
}

}  // namespace qv
