/*
 * Stores settings as named values in sections, behind one interface with a registry store and an
 * ini file store, and saves the recent lists through it. A caller opens a section first, then
 * reads or writes names in it; wide strings, long strings and binary data are built on the plain
 * string and integer calls. The ini store works on the whole file: in read mode the constructor
 * loads and indexes it, in write mode lines gather in memory until Close replaces the file.
 */
#include "foundation/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "foundation/CompareText.h"
#include "foundation/Exceptions.h"
#include "foundation/HexText.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Streams.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

// Longest ini file read; a longer one reads as empty.
constexpr int32_t kMaxIniFileSize = 64 * 1024 * 1024;
// Most chunks a long string reads (32 MB), so that a damaged "Count" cannot hang a read.
constexpr int32_t kMaxLongStringChunks = 65536;
constexpr size_t kChunkLength = 512;
constexpr char kEsc = 27;

// CR, LF, a zero byte (it ends the text a reader takes) and ESC inside a name or value would
// break the line structure of the file: each is kept as ESC and a letter.
std::string EscapeLineBreaks(const std::string& s) {
  // The length is given because the set itself contains a zero byte, which would otherwise end it.
  static constexpr std::string_view kSpecial("\r\n\x1b\0", 4);
  if (s.find_first_of(kSpecial) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\r') {
      out += kEsc;
      out += 'r';
    } else if (c == '\n') {
      out += kEsc;
      out += 'n';
    } else if (c == '\0') {
      out += kEsc;
      out += '0';
    } else if (c == kEsc) {
      out += kEsc;
      out += kEsc;
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses EscapeLineBreaks, and also the ESC "[" that WriteString puts before a name. Pairs are
// consumed from the left, so ESC ESC r gives ESC and the letter r, not a CR. An ESC at the end or
// before another character stays as it is.
std::string UnescapeLineBreaks(const std::string& s) {
  if (s.find(kEsc) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == kEsc && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == 'r' || next == 'n' || next == '0' || next == kEsc || next == '[') {
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next == '0' ? '\0' : next;
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Decimal text: leading spaces, an optional sign and digits, nothing after them.
bool ParseInt32(const std::string& s, int32_t* value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // Empty text, spaces alone or a lone sign are not numbers; value is left untouched on every
  // failure.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // One more than INT32_MAX is let through here because "-2147483648" needs it; the range check
    // after the sign rejects the positive case. Stopping early also keeps v from overflowing on a
    // long run of digits.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

int32_t Clamp(int32_t v, int32_t minimum, int32_t maximum) {
  if (v < minimum) return minimum;
  if (v > maximum) return maximum;
  return v;
}

// A sorted list of names compared without case in the user's locale.
void MakeNameList(TStringList& list) {
  list.CompareLocale = kUserDefaultLocale;
  list.SetSorted(true);
}

// The lines of the file, split at CR, LF or CR LF (up to a zero byte); false when it cannot
// be read or is too long.
bool LoadFileLines(const std::string& fileName, TStringList& lines) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    const int32_t size = stream.TotalSize();
    if (size < 0 || size > kMaxIniFileSize) return false;
    lines.LoadFromStream(stream);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The file a name stands for: a symbolic link is followed (up to 40 links) to its target,
// which need not exist yet.
std::string LinkTargetOf(const std::string& fileName) {
  // Saving renames a new file over the old name, which would replace a link by a plain file;
  // resolving the link first keeps it in place.
  std::string path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // One byte more than the reported length, so that a result filling the buffer shows the target
    // was cut off, for instance because the link changed in between. The path found so far is then
    // used.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target[0] == '/') {
      path = target;
    } else {
      // A relative target counts from the link's own folder: /a/b/x.ini pointing to ../c.ini
      // becomes /a/b/../c.ini.
      const size_t slash = path.rfind('/');
      path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
  }
  return path;
}

// Writes text to a temporary file beside the file (the target of a link), flushes it and
// renames it over the file. An existing file's permission bits are kept.
bool SaveFileAtomically(const std::string& fileName, const std::string& text) {
  const std::string target = LinkTargetOf(fileName);
  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // The temporary file lies in the target's folder because rename cannot move a file between file
  // systems. A leftover of the same name is removed first, since O_EXCL refuses an existing file.
  std::string tmp = target + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  // The mode given to open is reduced by the umask, so the old permission bits are set explicitly.
  // If that fails, nothing is written and the old file stays.
  bool ok = !existed || ::fchmod(fd, old.st_mode & 07777) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    // A write may take only part of the text, so the loop goes on from done; an interrupted call
    // is simply repeated.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The content is flushed before the rename, so that the name does not come to point at data not
  // yet on disk.
  ok = ok && ::fsync(fd) == 0;
  // close is called first in the condition so that the descriptor is released even after an
  // earlier failure; its own error also fails the save.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

TFileListServices& Services() {
  static TFileListServices services;
  return services;
}

}  // namespace

// ---- Base store -------------------------------------------------------------------------

bool TSettingsStorage::SectionExists(const std::string&) {
  // The base store holds nothing: no section exists, reads give back the default without applying
  // the limits, and writes are dropped.
  return false;
}
void TSettingsStorage::OpenSection(const std::string&) {}
bool TSettingsStorage::ReadBool(const std::string&, bool defaultValue) {
  return defaultValue;
}
int32_t TSettingsStorage::ReadInteger(const std::string&, int32_t, int32_t, int32_t defaultValue) {
  return defaultValue;
}
std::string TSettingsStorage::ReadString(const std::string&, const std::string& defaultValue) {
  return defaultValue;
}
void TSettingsStorage::WriteBool(const std::string&, bool) {}
void TSettingsStorage::WriteInteger(const std::string&, int32_t) {}
void TSettingsStorage::WriteString(const std::string&, const std::string&) {}

std::u16string TSettingsStorage::ReadWideString(const std::string& name,
                                                const std::u16string& defaultValue) {
  // A lone zero byte as the default tells an absent name from a stored empty text, which must come
  // back empty and not as the default.
  const std::string probe(1, '\0');
  std::string value = ReadString(name, probe);
  if (value == probe) return defaultValue;
  return DecodeUtf8(value);
}

void TSettingsStorage::WriteWideString(const std::string& name, const std::u16string& text) {
  WriteString(name, EncodeUtf8(text));
}

std::string TSettingsStorage::ReadLongString(const std::string& name,
                                             const std::string& defaultValue) {
  // The string has a section of its own, with the chunks named "0", "1" and so on beside "Count".
  // This changes the open section, so a caller must open its own again before it reads on.
  OpenSection(name);
  int32_t count = ReadInteger("Count", -1, INT32_MAX, -1);
  // An absent "Count" gives the default, while a stored 0 gives an empty text. Negative values are
  // raised to -1 by the limits and so count as absent.
  if (count == -1) return defaultValue;
  count = std::min(count, kMaxLongStringChunks);
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += ReadString(std::to_string(i), std::string());
  return text;
}

void TSettingsStorage::WriteLongString(const std::string& name, const std::string& text) {
  OpenSection(name);
  auto low = [&](size_t i) { return static_cast<uint8_t>(text[i]) <= 32; };
  size_t pos = 0;
  int32_t count = 0;
  while (pos < text.size()) {
    // 512 is the usual length, not a maximum: the end moves on until the bytes on both sides of it
    // are above 32. A text made of spaces alone therefore becomes one chunk, whatever its length.
    size_t end = std::min(pos + kChunkLength, text.size());
    // No chunk begins or ends beside a space or control character.
    while (end < text.size() && (low(end - 1) || low(end))) ++end;
    WriteString(std::to_string(count), text.substr(pos, end - pos));
    ++count;
    pos = end;
  }
  // Reading stops at this number, so chunks left in the registry by an earlier, longer text are
  // ignored.
  WriteInteger("Count", count);
}

std::vector<uint8_t> TSettingsStorage::ReadBinary(const std::string& name) {
  std::string text = ReadLongString(name, std::string());
  if (text.empty()) return {};
  // Two digits make one byte, so an odd last digit gets no room; the vector is then cut to the
  // number RtfHexToBytes returns.
  std::vector<uint8_t> bytes(text.size() / 2);
  const char* cursor = text.c_str();
  bytes.resize(RtfHexToBytes(cursor, bytes.data(), bytes.size()));
  return bytes;
}

void TSettingsStorage::WriteBinary(const std::string& name, const uint8_t* bytes, size_t count) {
  // 300 bytes become 600 digits, stored as chunks of 512 and 88. Digits are all above 32, so the
  // chunk ends never shift.
  std::string text(count * 2, '\0');
  if (count) BytesToRtfHex(bytes, text.data(), count);
  WriteLongString(name, text);
}

// ---- Registry store ---------------------------------------------------------------------

bool TRegistryEx::SectionExists(const std::string& name) {
  return registry_.KeyExists(KeyPrefix() + name);
}

void TRegistryEx::OpenSection(const std::string& name) {
  registry_.OpenKey(KeyPrefix() + name);
}

bool TRegistryEx::ReadBool(const std::string& name, bool defaultValue) {
  return registry_.ValueExists(name) ? registry_.ReadBool(name) : defaultValue;
}

int32_t TRegistryEx::ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                                 int32_t defaultValue) {
  if (!registry_.ValueExists(name)) return defaultValue;
  // A stored value outside the limits is moved to the nearer one; the default is returned as
  // given.
  return Clamp(registry_.ReadInteger(name), minimum, maximum);
}

std::string TRegistryEx::ReadString(const std::string& name, const std::string& defaultValue) {
  return registry_.ValueExists(name) ? registry_.ReadString(name) : defaultValue;
}

void TRegistryEx::WriteBool(const std::string& name, bool value) {
  registry_.WriteBool(name, value);
}
void TRegistryEx::WriteInteger(const std::string& name, int32_t value) {
  registry_.WriteInteger(name, value);
}
void TRegistryEx::WriteString(const std::string& name, const std::string& value) {
  registry_.WriteString(name, value);
}

// ---- Ini store --------------------------------------------------------------------------

TIniFile::TIniFile(const std::string& fileName, uint8_t mode)
    : fileName_(fileName), mode_(mode == kWrite ? kWrite : kRead) {
  // Write mode does not read the existing file. Saving replaces it whole, so settings not written
  // again in this session are gone.
  if (mode_ == kRead) Load();
}

TIniFile::~TIniFile() {
  // A writer that was not closed still saves here, but only an explicit Close lets the caller
  // learn of a failure.
  if (mode_ == kWrite && !closed_) {
    try {
      Close();
    } catch (...) {
      // The settings of this save are lost; nothing is reported from a destructor.
    }
  }
}

void TIniFile::Close() {
  if (mode_ != kWrite || closed_) return;
  // Set before the save, so that the destructor does not try a failed one again.
  closed_ = true;
  if (!SaveFileAtomically(fileName_, OutputText())) AbortOperation();
}

void TIniFile::Load() {
  // Done before the file is read: when loading fails, look-ups still work on an empty sorted list
  // and every read gives its default.
  MakeNameList(sections_);
  TStringList lines;
  if (!LoadFileLines(fileName_, lines)) return;
  // The heads and name lines in file order; sorted once at the end, so that loading grows
  // with n log n and not with the square of the file.
  struct TRawSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries;  // name, value
  };
  std::vector<TRawSection> raw;
  for (int32_t i = 0; i < lines.GetCount(); ++i) {
    const std::string& line = lines.Strings(i);
    if (line.size() <= 2) continue;
    if (line[0] == '[') {
      // Drops the first and last character, the brackets, before undoing the escapes.
      raw.push_back({UnescapeLineBreaks(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    if (raw.empty()) continue;  // lines before the first head
    // The first "=" ends the name, so a value may contain further ones: "a=b=c" gives the name a
    // and the value b=c.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    raw.back().Entries.emplace_back(UnescapeLineBreaks(line.substr(0, eq)),
                                    UnescapeLineBreaks(line.substr(eq + 1)));
  }
  lines.Clear();

  // Orders indexes by their names in the list's comparison, equal names in file order.
  auto sortedOrder = [](const TStringList& list, size_t count, auto nameOf) {
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k) order[k] = k;
    TCompareLocaleScope scope(list.CompareLocale);
    // The sort must be stable: among equal names the first in the file has to stay first, because
    // merging and the choice of the first value both rely on it.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return list.CompareStrings(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
    });
    return order;
  };
  auto same = [](const TStringList& list, const std::string& a, const std::string& b) {
    TCompareLocaleScope scope(list.CompareLocale);
    return list.CompareStrings(a.c_str(), b.c_str()) == 0;
  };

  // Repeated heads (compared without case) merge into the first, their lines in file order.
  const std::vector<size_t> sectionOrder =
      sortedOrder(sections_, raw.size(), [&](size_t k) -> const std::string& { return raw[k].Name; });
  // Sorting is off while the heads are appended, since they already arrive in order.
  sections_.SetSorted(false);
  for (size_t k = 0; k < sectionOrder.size();) {
    TRawSection& first = raw[sectionOrder[k]];
    std::vector<std::pair<std::string, std::string>> entries = std::move(first.Entries);
    size_t next = k + 1;
    // Equal heads are neighbours after the sort. With [Main], [Tools] and [MAIN] in the file, the
    // lines of [MAIN] are appended to those of [Main], so on a repeated name the value under
    // [Main] wins.
    for (; next < sectionOrder.size() && same(sections_, first.Name, raw[sectionOrder[next]].Name);
         ++next) {
      auto& more = raw[sectionOrder[next]].Entries;
      entries.insert(entries.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
      more.clear();
    }
    groups_.push_back(std::make_unique<TIniFileGroup>());
    TIniFileGroup* group = groups_.back().get();
    MakeNameList(group->Names);
    group->Names.SetSorted(false);
    // A name that occurs again in the section (case ignored) keeps its first value.
    const std::vector<size_t> nameOrder = sortedOrder(
        group->Names, entries.size(), [&](size_t e) -> const std::string& { return entries[e].first; });
    group->Names.SetCapacity(static_cast<int32_t>(entries.size()));
    group->Values.SetCapacity(static_cast<int32_t>(entries.size()));
    // Values keep the order of entries while Names is sorted. The object of each name is its index
    // here, so both must be filled from the same numbering.
    for (auto& entry : entries) group->Values.Add(std::move(entry.second));
    for (size_t e = 0; e < nameOrder.size(); ++e) {
      const std::string& name = entries[nameOrder[e]].first;
      // Comparing with the direct predecessor is enough, as equal names are neighbours. The value
      // of a dropped repeat stays in Values, but no name leads to it.
      if (e > 0 && same(group->Names, entries[nameOrder[e - 1]].first, name)) continue;
      group->Names.AddObject(name, reinterpret_cast<void*>(static_cast<intptr_t>(nameOrder[e])));
    }
    group->Names.SetSorted(true);
    // The name is moved only now because the merge loop above still compares with it.
    sections_.AddObject(std::move(first.Name), group);
    k = next;
  }
  sections_.SetSorted(true);  // already in order: one more pass of comparisons
}

TIniFile::TIniFileGroup* TIniFile::FindGroup(const std::string& section) const {
  int32_t index;
  if (!sections_.Find(section, index)) return nullptr;
  return static_cast<TIniFileGroup*>(sections_.GetObject(index));
}

bool TIniFile::SectionExists(const std::string& name) {
  // A writer reports no sections, not even those it has written.
  return mode_ == kRead && FindGroup(KeyPrefix() + name) != nullptr;
}

void TIniFile::OpenSection(const std::string& name) {
  if (mode_ == kRead) {
    // An unknown section leaves current_ null, so the reads that follow give their defaults and
    // not values of the section opened before.
    current_ = FindGroup(KeyPrefix() + name);
    return;
  }
  if (closed_) return;
  // An empty line separates sections; none is put before the first head.
  if (lines_.GetCount() > 0) lines_.Add(std::string());
  lines_.Add("[" + EscapeLineBreaks(KeyPrefix() + name) + "]");
}

const std::string* TIniFile::Find(const std::string& name) const {
  int32_t index;
  if (!current_ || !current_->Names.Find(name, index)) return nullptr;
  const auto value = reinterpret_cast<intptr_t>(current_->Names.GetObject(index));
  // Points into the loaded values and belongs to the file object; callers copy the text when they
  // return it.
  return &current_->Values.Strings(static_cast<int32_t>(value));
}

bool TIniFile::ReadBool(const std::string& name, bool defaultValue) {
  const std::string* value = Find(name);
  // Only the exact text "1" is true; any other stored text is false, not the default.
  return value ? *value == "1" : defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                              int32_t defaultValue) {
  const std::string* text = Find(name);
  int32_t value;
  if (!text || !ParseInt32(*text, &value)) return defaultValue;
  // A stored value equal to the default is exempt from the limits, so a default outside them
  // survives saving and loading: with limits 0 to 10 and default -1, a stored -1 stays -1.
  if (value == defaultValue) return value;
  return Clamp(value, minimum, maximum);
}

std::string TIniFile::ReadString(const std::string& name, const std::string& defaultValue) {
  const std::string* value = Find(name);
  return value ? *value : defaultValue;
}

void TIniFile::WriteBool(const std::string& name, bool value) {
  WriteString(name, value ? "1" : "0");
}

void TIniFile::WriteInteger(const std::string& name, int32_t value) {
  WriteString(name, std::to_string(value));
}

void TIniFile::WriteString(const std::string& name, const std::string& value) {
  if (mode_ != kWrite || closed_) return;
  // A name beginning with "[" (the recent-list letter of code 91) would read as a section
  // head: it is kept as ESC "[".
  std::string key = EscapeLineBreaks(name);
  // Added after the escaping, which would otherwise double this ESC and lose its meaning.
  if (!key.empty() && key[0] == '[') key.insert(key.begin(), kEsc);
  lines_.Add(key + "=" + EscapeLineBreaks(value));
}

std::string TIniFile::OutputText() const {
  return lines_.GetText();
}

// ---- Recent lists -----------------------------------------------------------------------

void SetFileListServices(TFileListServices services) {
  // Replaces the whole set: a function left empty makes the recent lists use the program's own one
  // again.
  Services() = std::move(services);
}

namespace {

std::string RecentLetter(int32_t i) {
  // Index 0 is "A" and 25 is "Z"; index 26 is "[", the name that WriteString has to escape.
  return std::string(1, static_cast<char>(65 + i));
}

std::string ExpandMacros(const std::string& stored) {
  const auto& expand = Services().ExpandFolderMacros;
  return expand ? expand(stored) : ExpandFolderMacros(stored);
}

std::string ApplyMacros(const std::string& path) {
  const auto& apply = Services().ApplyFolderMacros;
  return apply ? apply(path) : ApplyFolderMacros(path);
}

bool OnRemovableDrive(const std::string& path) {
  const auto& removable = Services().IsOnRemovableDrive;
  return removable ? removable(path) : IsRemovableDrive(path);
}

}  // namespace

// The caller must have opened the list's section. Entries are read from last to first and each is
// put in front, which restores the saved order; empty ones are left out, so the list can be
// shorter than the count.
void TFileList::Load(TSettingsStorage& store) {
  names_.Clear();
  int32_t count = store.ReadInteger("Count", 0, kMaxEntries, 0);
  for (int32_t i = count - 1; i >= 0; --i) {
    std::string name = ExpandMacros(store.ReadString(RecentLetter(i), ""));
    if (!name.empty()) names_.Insert(0, std::move(name));
  }
  if (kind_ == 1) locked_ = store.ReadBool("Locked", false);
}

void TFileList::Save(TSettingsStorage& store) const {
  if (auto* registry = dynamic_cast<TRegistryEx*>(&store)) {
    // The registry keeps old values, so letters of a longer earlier list are removed first. An ini
    // file is written anew and needs no such step.
    for (int32_t i = 0; i < kMaxEntries; ++i) registry->Registry().DeleteValue(RecentLetter(i));
  }
  int32_t count = std::min(names_.GetCount(), kMaxEntries);
  store.WriteInteger("Count", count);
  for (int32_t i = 0; i < count; ++i)
    store.WriteString(RecentLetter(i), ApplyMacros(names_.Strings(i)));
  if (kind_ == 1) store.WriteBool("Locked", locked_);
}

void TFileList::AddRecent(const std::string& name, int32_t recentLength) {
  // A locked list ignores new names, and Truncate leaves it alone too.
  if (locked_) return;
  int32_t length = std::min(recentLength, kMaxEntries);
  // File names on this system differ by case, so an entry is the same name exactly.
  int32_t found = -1;
  for (int32_t i = 0; i < names_.GetCount() && found < 0; ++i)
    if (names_.Strings(i) == name) found = i;
  // A known name moves to the front without changing the length. A new one needs room: with a
  // length of 5 and five entries, the last is dropped before the insertion. A length of 0 empties
  // the list for a new name and adds nothing.
  if (found >= 0)
    names_.Delete(found);
  else
    Truncate(length - 1);
  if (length > 0) names_.Insert(0, name);
}

void TFileList::Truncate(int32_t count) {
  if (locked_) return;
  // AddRecent passes -1 for a length of 0, which must count as an empty list.
  const int32_t keep = std::max(count, 0);
  while (names_.GetCount() > keep) names_.Delete(names_.GetCount() - 1);
}

void TFileList::RemoveMissing() {
  // Runs backwards so that a deletion does not shift the entries still to be checked.
  for (int32_t i = names_.GetCount(); i-- > 0;) {
    const std::string& name = names_.Strings(i);
    struct stat st;
    const bool exists = ::stat(name.c_str(), &st) == 0;
    const bool isFolder = exists && S_ISDIR(st.st_mode);
    // Kind 0 keeps existing paths that are not folders. Other kinds keep folders, and also any
    // path on a removable drive, since its medium may just not be inserted now.
    const bool keep = kind_ == 0 ? exists && !isFolder : isFolder || OnRemovableDrive(name);
    if (!keep) names_.Delete(i);
  }
}

}  // namespace qv
