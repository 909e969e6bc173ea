/*
 * Parses the text of the shared MIME files into one glob list and two icon maps, then answers
 * lookups from them: a scan over the globs for a file name, map finds for a type's icons. A line
 * that fails a check is dropped and parsing goes on with the next. Both constructors fill the
 * tables through Add, where entries already present win, so folders must come most important
 * first. After construction the tables no longer change. The process-wide instance is made on
 * first use under a mutex that guards the pointer, not the lookups made through it.
 */
#include "platform/desktop/MimeDatabase.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

namespace qv::desktop {

namespace {

// Lines of at most kMaxMimeLine bytes (longer ones are skipped), without "\r".
template <typename F>
void ForEachLine(std::string_view bytes, F&& f) {
  if (bytes.size() > kMaxMimeFileBytes) bytes = bytes.substr(0, kMaxMimeFileBytes);
  while (!bytes.empty()) {
    const size_t eol = bytes.find('\n');
    std::string_view line = bytes.substr(0, eol);
    // Without a final newline eol is npos: substr takes the whole rest and this empties bytes,
    // which ends the loop.
    bytes.remove_prefix(eol == std::string_view::npos ? bytes.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || line.size() > kMaxMimeLine) continue;
    f(line);
  }
}

// Needs exactly one "/" with text on both sides: "text/plain" passes, "text/", "/plain" and
// "a/b/c" do not. The unsigned cast keeps UTF-8 bytes from 0x80 up from turning negative and
// failing as control characters.
bool ValidType(std::string_view type) {
  const size_t slash = type.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == type.size() || type.size() > 255) return false;
  for (char c : type)
    if (static_cast<unsigned char>(c) <= ' ' || c == ':') return false;
  return type.find('/', slash + 1) == std::string_view::npos;
}

bool ValidIconName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/') return false;
  return true;
}

// Changes ASCII letters only and ignores the locale, so other UTF-8 letters still have to match in
// their own case.
std::string MimeLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsLiteral(const std::string& pattern) { return pattern.find_first_of("*?[") == std::string::npos; }

// A file that cannot be opened gives empty text, which parses to no entries. The buffer has the
// full limit from the start, and gcount cuts it to what was really read.
std::string ReadMimeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string out(kMaxMimeFileBytes, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

std::string MimeEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::vector<TMimeGlob> ParseMimeGlobs2(std::string_view bytes) {
  std::vector<TMimeGlob> globs;
  ForEachLine(bytes, [&](std::string_view line) {
    if (globs.size() >= kMaxMimeGlobs) return;
    // weight:type:glob[:flags[:...]]; a glob may not hold ":" here.
    const size_t a = line.find(':');
    // At most three digits are let through, so the sum below cannot overflow.
    if (a == std::string_view::npos || a == 0 || a > 3) return;
    const size_t b = line.find(':', a + 1);
    if (b == std::string_view::npos) return;
    TMimeGlob glob;
    // The struct's default of 50 must go first: "75" would otherwise build up to 5075 instead of
    // 75.
    glob.Weight = 0;
    for (char c : line.substr(0, a)) {
      if (c < '0' || c > '9') return;
      glob.Weight = glob.Weight * 10 + (c - '0');
    }
    if (glob.Weight > 100) return;
    const std::string_view type = line.substr(a + 1, b - a - 1);
    if (!ValidType(type)) return;
    std::string_view rest = line.substr(b + 1);
    const size_t c = rest.find(':');
    const std::string_view pattern = rest.substr(0, c);
    if (pattern.empty() || pattern == "__NOGLOBS__") return;
    if (c != std::string_view::npos) {
      std::string_view flags = rest.substr(c + 1);
      // Only the first field after the glob holds flags; anything after its next ":" is ignored.
      // "50:text/x-c++src:*.C:cs" thus gives a case-sensitive "*.C".
      flags = flags.substr(0, flags.find(':'));
      while (!flags.empty()) {
        const size_t comma = flags.find(',');
        if (flags.substr(0, comma) == "cs") glob.CaseSensitive = true;
        flags.remove_prefix(comma == std::string_view::npos ? flags.size() : comma + 1);
      }
    }
    glob.Type = std::string(type);
    // Lowered once here, because TypeOfFileName compares these patterns with a lowered file name.
    glob.Pattern = glob.CaseSensitive ? std::string(pattern) : MimeLower(pattern);
    globs.push_back(std::move(glob));
  });
  return globs;
}

std::map<std::string, std::string> ParseMimeIconList(std::string_view bytes) {
  std::map<std::string, std::string> icons;
  ForEachLine(bytes, [&](std::string_view line) {
    if (icons.size() >= kMaxMimeGlobs) return;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view type = line.substr(0, colon), icon = line.substr(colon + 1);
    if (!ValidType(type) || !ValidIconName(icon)) return;
    icons.emplace(std::string(type), std::string(icon));  // the first entry stands
  });
  return icons;
}

TMimeDatabase::TMimeDatabase(const std::vector<std::string>& mimeFolders) {
  // The three temporary strings live until the call ends, and Add copies what it keeps, so passing
  // them as views is fine.
  for (const std::string& folder : mimeFolders)
    Add(ReadMimeFile(folder + "/globs2"), ReadMimeFile(folder + "/icons"), ReadMimeFile(folder + "/generic-icons"));
}

TMimeDatabase::TMimeDatabase(std::string_view globs2, std::string_view icons, std::string_view genericIcons) {
  Add(globs2, icons, genericIcons);
}

void TMimeDatabase::Add(std::string_view globs2, std::string_view icons, std::string_view genericIcons) {
  std::vector<TMimeGlob> globs = ParseMimeGlobs2(globs2);
  // A type described by an earlier folder keeps its globs from there only.
  std::set<std::string> earlier;
  // Taken before the new globs go in, so that several globs of one type in the same file all stay.
  // Adding types during the loop would keep just the first of them.
  for (const TMimeGlob& g : globs_) earlier.insert(g.Type);
  for (TMimeGlob& g : globs)
    if (globs_.size() < kMaxMimeGlobs && !earlier.count(g.Type)) globs_.push_back(std::move(g));
  // emplace leaves an existing key alone, so an earlier folder's icon for a type stands.
  for (auto& [type, icon] : ParseMimeIconList(icons)) icons_.emplace(type, icon);
  for (auto& [type, icon] : ParseMimeIconList(genericIcons)) genericIcons_.emplace(type, icon);
}

std::string TMimeDatabase::TypeOfFileName(std::string_view path) const {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path ending in "/" has an empty last element and so gets no type.
  if (name.empty() || name.size() > 4096) return {};
  const std::string exact(name), lower = MimeLower(name);
  const TMimeGlob* best = nullptr;
  bool bestLiteral = false;
  for (const TMimeGlob& g : globs_) {
    const std::string& subject = g.CaseSensitive ? exact : lower;
    const bool literal = IsLiteral(g.Pattern);
    // FNM_PERIOD makes a leading dot match only a dot written in the pattern, so "*.txt" does not
    // take ".notes.txt".
    if (literal ? subject != g.Pattern : fnmatch(g.Pattern.c_str(), subject.c_str(), FNM_PERIOD) != 0) continue;
    if (best) {
      // Weight decides first, then literal over pattern, then length. For "a.tar.gz" with "*.gz"
      // (4 characters) and "*.tar.gz" (8), both of weight 50, the longer one wins in either order.
      // On a full tie the glob already held stays, which is the one from the earlier folder.
      if (g.Weight != best->Weight) {
        if (g.Weight < best->Weight) continue;
      } else if (literal != bestLiteral) {
        if (!literal) continue;
      } else if (g.Pattern.size() <= best->Pattern.size()) {
        continue;
      }
    }
    best = &g;
    bestLiteral = literal;
  }
  return best ? best->Type : std::string();
}

// Names come from most to least specific. With no entry in either map, "text/plain" gives
// "text-plain", then "text-x-generic"; a malformed type gives an empty list.
std::vector<std::string> TMimeDatabase::IconNames(const std::string& type) const {
  std::vector<std::string> names;
  if (!ValidType(type)) return names;
  if (auto it = icons_.find(type); it != icons_.end()) names.push_back(it->second);
  std::string dashed = type;
  std::replace(dashed.begin(), dashed.end(), '/', '-');
  names.push_back(dashed);
  if (auto it = genericIcons_.find(type); it != genericIcons_.end())
    names.push_back(it->second);
  else
    names.push_back(type.substr(0, type.find('/')) + "-x-generic");
  return names;
}

std::vector<std::string> DefaultMimeFolders() {
  std::vector<std::string> folders;
  std::string dataHome = MimeEnv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset; without HOME as well, the user's folder is left out.
  if (dataHome.empty() || dataHome.front() != '/') {
    const std::string home = MimeEnv("HOME");
    dataHome = home.empty() ? std::string() : home + "/.local/share";
  }
  if (!dataHome.empty()) folders.push_back(dataHome + "/mime");
  std::string dirs = MimeEnv("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  size_t p = 0;
  // The last part sets p to size + 1, which ends the loop: "/a:/b" has 5 characters and p goes 0,
  // 3, 6. Empty and relative parts are passed over.
  while (p <= dirs.size() && folders.size() < 64) {
    size_t q = dirs.find(':', p);
    if (q == std::string::npos) q = dirs.size();
    const std::string dir = dirs.substr(p, q - p);
    if (!dir.empty() && dir.front() == '/') folders.push_back(dir + "/mime");
    p = q + 1;
  }
  return folders;
}

namespace {

struct TProcessMime {
  std::mutex Mutex;
  std::unique_ptr<TMimeDatabase> Database;
};

// A function-local static is built on the first call, and the language makes that safe between
// threads.
TProcessMime& ProcessMime() {
  static TProcessMime state;
  return state;
}

}  // namespace

// The first caller reads the files with the lock held, so others wait for it. The reference
// outlives the lock and is valid only until SetMimeDatabase replaces the database.
const TMimeDatabase& MimeDatabase() {
  TProcessMime& p = ProcessMime();
  std::lock_guard<std::mutex> lock(p.Mutex);
  if (!p.Database) p.Database = std::make_unique<TMimeDatabase>(DefaultMimeFolders());
  return *p.Database;
}

void SetMimeDatabase(std::unique_ptr<TMimeDatabase> database) {
  TProcessMime& p = ProcessMime();
  std::lock_guard<std::mutex> lock(p.Mutex);
  p.Database = std::move(database);
}

}  // namespace qv::desktop
