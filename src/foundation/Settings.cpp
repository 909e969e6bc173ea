#include "foundation/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>

#include "foundation/Exceptions.h"
#include "foundation/HexText.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

// Longest ini file read; a longer one reads as empty.
constexpr uint64_t kMaxIniFileSize = 64u * 1024 * 1024;
// Most chunks a long string reads (32 MB), so that a damaged "Count" cannot hang a read.
constexpr int32_t kMaxLongStringChunks = 65536;
constexpr size_t kChunkLength = 512;
constexpr char kEsc = 27;

// Case folding of 8-bit text for names: ASCII letters, and the letters of code page 1252.
uint8_t FoldChar(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  if (SysLocale().CodePage == 1252) {
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<uint8_t>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<uint8_t>(c + 16);
    if (c == 0x9F) return 0xFF;
  }
  return c;
}

// CR, LF and ESC inside a name or value would break the line structure of the file.
std::string EscapeLineBreaks(const std::string& s) {
  if (s.find_first_of("\r\n\x1b") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\r') {
      out += kEsc;
      out += 'r';
    } else if (c == '\n') {
      out += kEsc;
      out += 'n';
    } else if (c == kEsc) {
      out += kEsc;
      out += kEsc;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeLineBreaks(const std::string& s) {
  if (s.find(kEsc) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == kEsc && i + 1 < s.size()) {
      char next = s[i + 1];
      if (next == 'r' || next == 'n' || next == kEsc || next == '[') {
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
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
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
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

std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Standard UTF-8, and surrogates written as three bytes each; a malformed sequence gives
// U+FFFD for its first byte.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = 0;
    size_t n = 0;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      n = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      n = 3;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    bool ok = i + n < s.size();
    for (size_t k = 1; ok && k <= n; ++k) {
      uint8_t t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (ok && ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)))) ok = false;
    if (!ok) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += n + 1;
  }
  return out;
}

bool ReadFileText(const std::string& fileName, std::string* text) {
  text->clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxIniFileSize) return false;
  in.seekg(0, std::ios::beg);
  text->resize(static_cast<size_t>(size));
  in.read(text->data(), size);
  text->resize(static_cast<size_t>(in.gcount()));
  return true;
}

// Writes text to a temporary file beside fileName, flushes it and renames it over fileName.
bool SaveFileAtomically(const std::string& fileName, const std::string& text) {
  std::string tmp = fileName + ".tmp" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.c_str(), fileName.c_str()) == 0;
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
  const std::string probe(1, '\0');
  std::string value = ReadString(name, probe);
  if (value == probe) return defaultValue;
  return Utf8ToUtf16(value);
}

void TSettingsStorage::WriteWideString(const std::string& name, const std::u16string& text) {
  WriteString(name, Utf16ToUtf8(text));
}

std::string TSettingsStorage::ReadLongString(const std::string& name,
                                             const std::string& defaultValue) {
  OpenSection(name);
  int32_t count = ReadInteger("Count", -1, INT32_MAX, -1);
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
    size_t end = std::min(pos + kChunkLength, text.size());
    // No chunk begins or ends beside a space or control character.
    while (end < text.size() && (low(end - 1) || low(end))) ++end;
    WriteString(std::to_string(count), text.substr(pos, end - pos));
    ++count;
    pos = end;
  }
  WriteInteger("Count", count);
}

std::vector<uint8_t> TSettingsStorage::ReadBinary(const std::string& name) {
  std::string text = ReadLongString(name, std::string());
  if (text.empty()) return {};
  std::vector<uint8_t> bytes(text.size() / 2);
  const char* cursor = text.c_str();
  bytes.resize(RtfHexToBytes(cursor, bytes.data(), bytes.size()));
  return bytes;
}

void TSettingsStorage::WriteBinary(const std::string& name, const uint8_t* bytes, size_t count) {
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

bool TIniFile::TCaseLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = FoldChar(static_cast<uint8_t>(a[i])), y = FoldChar(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

TIniFile::TIniFile(const std::string& fileName, uint8_t mode)
    : fileName_(fileName), mode_(mode == kWrite ? kWrite : kRead) {
  if (mode_ == kRead) Load();
}

TIniFile::~TIniFile() {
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
  closed_ = true;
  if (!SaveFileAtomically(fileName_, OutputText())) AbortOperation();
}

void TIniFile::Load() {
  std::string text;
  if (!ReadFileText(fileName_, &text)) return;
  TIniFileGroup* group = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size())
      pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    if (line.size() <= 2) continue;
    if (line[0] == '[') {
      // Repeated heads (compared without case) go on in the same section.
      group = &sections_[UnescapeLineBreaks(line.substr(1, line.size() - 2))];
    } else if (group) {
      group->Lines.push_back(std::move(line));
    }
  }
  for (auto& [section, g] : sections_) {
    for (const std::string& raw : g.Lines) {
      size_t eq = raw.find('=');
      if (eq == std::string::npos) continue;
      g.Values.push_back(UnescapeLineBreaks(raw.substr(eq + 1)));
      g.Names.emplace(UnescapeLineBreaks(raw.substr(0, eq)), g.Values.size() - 1);
    }
    g.Lines.clear();
    g.Lines.shrink_to_fit();
  }
}

bool TIniFile::SectionExists(const std::string& name) {
  return mode_ == kRead && sections_.count(KeyPrefix() + name) != 0;
}

void TIniFile::OpenSection(const std::string& name) {
  if (mode_ == kRead) {
    auto it = sections_.find(KeyPrefix() + name);
    current_ = it == sections_.end() ? nullptr : &it->second;
    return;
  }
  if (closed_) return;
  if (!lines_.empty()) lines_.emplace_back();
  lines_.push_back("[" + EscapeLineBreaks(KeyPrefix() + name) + "]");
}

const std::string* TIniFile::Find(const std::string& name) const {
  if (!current_) return nullptr;
  auto it = current_->Names.find(name);
  if (it == current_->Names.end()) return nullptr;
  return &current_->Values[it->second];
}

bool TIniFile::ReadBool(const std::string& name, bool defaultValue) {
  const std::string* value = Find(name);
  return value ? *value == "1" : defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                              int32_t defaultValue) {
  const std::string* text = Find(name);
  int32_t value;
  if (!text || !ParseInt32(*text, &value)) return defaultValue;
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
  if (!key.empty() && key[0] == '[') key.insert(key.begin(), kEsc);
  lines_.push_back(key + "=" + EscapeLineBreaks(value));
}

std::string TIniFile::OutputText() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

// ---- Recent lists -----------------------------------------------------------------------

void SetFileListServices(TFileListServices services) {
  Services() = std::move(services);
}

void TFileList::Load(TSettingsStorage& store) {
  names_.clear();
  int32_t count = store.ReadInteger("Count", 0, kMaxEntries, 0);
  const auto& expand = Services().ExpandFolderMacros;
  for (int32_t i = count - 1; i >= 0; --i) {
    std::string name = store.ReadString(std::string(1, static_cast<char>(65 + i)), "");
    if (expand) name = expand(name);
    if (!name.empty()) names_.insert(names_.begin(), name);
  }
  if (kind_ == 1) locked_ = store.ReadBool("Locked", false);
}

void TFileList::Save(TSettingsStorage& store) const {
  if (auto* registry = dynamic_cast<TRegistryEx*>(&store)) {
    for (int i = 0; i < kMaxEntries; ++i)
      registry->Registry().DeleteValue(std::string(1, static_cast<char>(65 + i)));
  }
  int32_t count = static_cast<int32_t>(std::min<size_t>(names_.size(), kMaxEntries));
  store.WriteInteger("Count", count);
  const auto& apply = Services().ApplyFolderMacros;
  for (int32_t i = 0; i < count; ++i) {
    const std::string& name = names_[static_cast<size_t>(i)];
    store.WriteString(std::string(1, static_cast<char>(65 + i)), apply ? apply(name) : name);
  }
  if (kind_ == 1) store.WriteBool("Locked", locked_);
}

void TFileList::AddRecent(const std::string& name, int32_t recentLength) {
  if (locked_) return;
  int32_t length = std::min(recentLength, kMaxEntries);
  // File names on this system differ by case, so an entry is the same name exactly.
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it != names_.end())
    names_.erase(it);
  else
    Truncate(length - 1);
  if (length > 0) names_.insert(names_.begin(), name);
}

void TFileList::Truncate(int32_t count) {
  if (locked_) return;
  size_t keep = count < 0 ? 0 : static_cast<size_t>(count);
  if (names_.size() > keep) names_.resize(keep);
}

void TFileList::RemoveMissing() {
  const auto& removable = Services().IsOnRemovableDrive;
  std::erase_if(names_, [&](const std::string& name) {
    struct stat st;
    bool exists = ::stat(name.c_str(), &st) == 0;
    if (kind_ == 0) return !exists || S_ISDIR(st.st_mode);
    if (exists && S_ISDIR(st.st_mode)) return false;
    return !(removable && removable(name));
  });
}

}  // namespace qv
