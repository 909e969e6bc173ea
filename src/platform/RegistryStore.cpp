/*
 * Keeps a registry-like tree of keys and values in memory, with one text file behind each of three
 * predefined roots. A call takes the process-wide mutex, resolves a handle to a root and a path,
 * and looks the node up by folded name. Changes go to the tree and to a journal. When a root's
 * last open key closes, or on an explicit flush, the journal is replayed onto the file's current
 * contents under a file lock and the file is replaced by rename. Opening or creating a key first
 * rereads a file that changed on disk, so several processes can share the files.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

// ---- File format ------------------------------------------------------------------------
// First line "QVREG1". Then, for every key in depth-first order, the line "K <path>" followed
// by one line "V <name> <kind> <data>" per value. Path, name and data are escaped: every byte
// below 33, 127, "%" and "\" is written as "%" and two hexadecimal digits, an empty text as
// a lone "%"; the names of a path are joined by "\". Lines end with LF.

constexpr const char* kHeader = "QVREG1";

// Folds ASCII letters only, so bytes of 128 and above compare exactly. The length never changes,
// and letters are never escaped, so two spellings with the same fold take equally many bytes in
// the file; the size accounting relies on that.
std::string Fold(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool NeedsEscape(unsigned char c) {
  return c <= 32 || c == 127 || c == '%' || c == '\\';
}

// Appends the file form of s: "a b" becomes "a%20b". The separators space, LF and "\" cannot
// appear raw in the result, which lets the parser split lines and fields before it decodes them.
void AppendEscaped(std::string& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  // An empty text still needs a visible field, since the parser refuses a field of no characters.
  // The lone "%" cannot be mistaken for an escape, which has two digits after it.
  if (s.empty()) {
    out += '%';
    return;
  }
  for (unsigned char c : s) {
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Takes capital digits too, although the writer produces small ones, so "%5C" and "%5c" both
// decode to a backslash.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of AppendEscaped. On false, out may hold the part decoded so far, so callers must
// drop it.
bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  if (s == "%") return true;
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      // A raw byte the writer would have escaped marks a damaged field, so the whole field is
      // refused.
      if (NeedsEscape(static_cast<unsigned char>(s[i]))) return false;
      *out += s[i];
      continue;
    }
    // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it is
    // refused, while "%41" has size 3 and passes.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// ---- The tree ---------------------------------------------------------------------------

struct TValue {
  // Keeps the spelling as given; the map that holds the value is keyed by the folded form.
  std::string Name;
  uint32_t Type = REG_NONE;
  std::string Data;
};

// A node owns its subkeys, so erasing or replacing an entry frees everything below it and leaves
// pointers into that part dangling. The maps are sorted by folded name, which fixes both the
// enumeration order and the order of lines in the file.
struct TNode {
  std::string Name;
  std::map<std::string, std::unique_ptr<TNode>> Keys;  // by folded name
  std::map<std::string, TValue> Values;                // by folded name
};

using TPath = std::vector<std::string>;

// An empty path gives the node itself. The pointer holds until the tree is changed or reloaded, so
// look it up again after a Refresh, Change or Flush.
TNode* FindNode(TNode* node, const TPath& path) {
  for (const std::string& name : path) {
    auto it = node->Keys.find(Fold(name));
    if (it == node->Keys.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Creates the missing keys along the path as well as the last one. A key that exists keeps its
// first spelling, because Name is set only on a new slot.
TNode* MakeNode(TNode* node, const TPath& path) {
  for (const std::string& name : path) {
    auto& slot = node->Keys[Fold(name)];
    if (!slot) {
      slot = std::make_unique<TNode>();
      slot->Name = name;
    }
    node = slot.get();
  }
  return node;
}

// The length is counted in raw bytes, before escaping. A backslash is refused because it separates
// the names of a path.
bool ValidKeyName(const std::string& name) {
  return !name.empty() && name.size() <= kRegMaxKeyNameLength &&
         name.find('\\') == std::string::npos;
}

// ---- Journal of changes not yet written -------------------------------------------------

struct TChange {
  // Type and Data matter for SetValue alone, and Name for the two value changes. The path is
  // stored as names, not as a node pointer, because the change is applied again to freshly read
  // trees.
  enum Kind { CreateKey, DeleteKey, DeleteTree, SetValue, DeleteValue } What;
  TPath Path;
  std::string Name;
  uint32_t Type = 0;
  std::string Data;
};

// Applies one change to a tree; false when it cannot apply (missing key, subkeys present).
bool Apply(TNode& tree, const TChange& c) {
  switch (c.What) {
    case TChange::CreateKey:
      MakeNode(&tree, c.Path);
      return true;
    case TChange::DeleteKey:
    case TChange::DeleteTree: {
      // The root itself has no parent to be erased from.
      if (c.Path.empty()) return false;
      TPath parentPath(c.Path.begin(), c.Path.end() - 1);
      TNode* parent = FindNode(&tree, parentPath);
      if (!parent) return false;
      auto it = parent->Keys.find(Fold(c.Path.back()));
      if (it == parent->Keys.end()) return false;
      // This also counts on replay: if another process has added a subkey in the meantime, the key
      // stays and that subkey is not lost.
      if (c.What == TChange::DeleteKey && !it->second->Keys.empty()) return false;
      parent->Keys.erase(it);
      return true;
    }
    case TChange::SetValue: {
      TNode* node = FindNode(&tree, c.Path);
      if (!node) return false;
      TValue& v = node->Values[Fold(c.Name)];
      // An existing value keeps its stored spelling: setting "RUN" over "Run" changes the type and
      // data and leaves the name "Run".
      if (v.Name.empty() || Fold(v.Name) != Fold(c.Name)) v.Name = c.Name;
      v.Type = c.Type;
      v.Data = c.Data;
      return true;
    }
    case TChange::DeleteValue: {
      TNode* node = FindNode(&tree, c.Path);
      if (!node) return false;
      return node->Values.erase(Fold(c.Name)) != 0;
    }
  }
  return false;
}

// ---- Reading and writing a root file ----------------------------------------------------

struct TFileSig {
  dev_t Dev = 0;
  ino_t Ino = 0;
  // A size of -1 stands for a file that could not be examined, so its signature differs from that
  // of an empty file, whose size is 0.
  off_t Size = -1;
  int64_t MTimeNs = 0;
  bool operator==(const TFileSig&) const = default;
};

TFileSig SigOf(const std::string& path) {
  TFileSig sig;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    sig.Dev = st.st_dev;
    sig.Ino = st.st_ino;
    sig.Size = st.st_size;
    // Seconds and nanoseconds go into one number: 5 s and 7 ns give 5000000007. This tells apart
    // two writes within the same second where the file system records such times.
    sig.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return sig;
}

enum class TReadResult { Missing, Read, Unreadable };

// Reads a root file whole. Missing: there is none (an empty file counts as none too: it holds
// nothing to lose); Unreadable: it exists but cannot be read as a root file.
TReadResult ReadRootFile(const std::string& path, std::string* text) {
  text->clear();
  // O_NONBLOCK keeps the open from waiting for a writer if the path turns out to be a FIFO; the
  // check for a regular file below then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Only a file that does not exist counts as Missing. Any other failure, such as denied
  // permission, is Unreadable, so that the file is not simply overwritten as if it held nothing.
  if (fd < 0) return errno == ENOENT ? TReadResult::Missing : TReadResult::Unreadable;
  struct stat st;
  // The cast turns a negative size into a huge number, which the limit refuses too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kRegMaxFileSize) {
    ::close(fd);
    return TReadResult::Unreadable;
  }
  char buf[65536];
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
    // The size was checked before reading, but the file may grow meanwhile, so the limit is
    // checked again on what was really read.
    if (text->size() > kRegMaxFileSize) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  if (failed) {
    text->clear();
    return TReadResult::Unreadable;
  }
  if (text->empty()) return TReadResult::Missing;
  // The first line must be the header, with LF or CR LF after it.
  const size_t end = text->find('\n');
  // Without any LF the whole text is the first line, so a file that holds just the header is still
  // accepted as an empty tree.
  std::string_view first(text->data(), end == std::string::npos ? text->size() : end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first != kHeader) {
    text->clear();
    return TReadResult::Unreadable;
  }
  return TReadResult::Read;
}

// Declared ahead because ParseTree needs it before its definition.
bool SplitPath(const std::string& text, TPath* path);

// Parses a root file's text into tree; lines that make no sense are passed over.
void ParseTree(const std::string& text, TNode& tree) {
  // Starting from a cleared tree means that an empty text, as left by a missing or unreadable
  // file, gives a root without keys or values.
  tree.Keys.clear();
  tree.Values.clear();
  size_t pos = 0;
  bool first = true;
  TNode* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line != kHeader) return;
      first = false;
      continue;
    }
    std::vector<std::string> fields;
    size_t p = 0;
    // The <= yields one more empty field after a trailing space. "V a 1 " therefore has four
    // fields, and the empty fourth one is refused by Unescape.
    while (p <= line.size()) {
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      fields.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    if (fields.size() == 2 && fields[0] == "K") {
      // Forget the previous key before decoding the new one. If the path is bad, the V lines after
      // it are then skipped instead of landing in the wrong key.
      current = nullptr;
      std::string pathText;
      TPath path;
      if (!Unescape(fields[1], &pathText) || !SplitPath(pathText, &path)) continue;
      // A key listed twice is merged into one node. The line "K %" decodes to an empty path, so
      // current becomes the root.
      current = MakeNode(&tree, path);
    } else if (fields.size() == 4 && fields[0] == "V" && current) {
      TValue v;
      if (!Unescape(fields[1], &v.Name) || v.Name.size() > kRegMaxValueNameLength) continue;
      const std::string& kind = fields[2];
      // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range
      // check after the loop is reliable.
      if (kind.empty() || kind.size() > 10) continue;
      uint64_t type = 0;
      bool ok = true;
      for (char c : kind) {
        if (c < '0' || c > '9') ok = false;
        type = type * 10 + static_cast<uint64_t>(c - '0');
      }
      if (!ok || type > 0xFFFFFFFFu) continue;
      v.Type = static_cast<uint32_t>(type);
      if (!Unescape(fields[3], &v.Data) || v.Data.size() > kRegMaxValueSize) continue;
      // When names repeat within a key, the later line wins, spelling included.
      current->Values[Fold(v.Name)] = std::move(v);
    }
  }
}

// Writes a key's own values before its subkeys, since the parser attaches each V line to the
// latest K line. path is one buffer shared by the whole recursion and is the same on return as on
// entry.
void WriteNode(std::string& out, const TNode& node, std::string& path) {
  out += "K ";
  AppendEscaped(out, path);
  out += '\n';
  for (const auto& [folded, v] : node.Values) {
    out += "V ";
    AppendEscaped(out, v.Name);
    out += ' ';
    out += std::to_string(v.Type);
    out += ' ';
    AppendEscaped(out, v.Data);
    out += '\n';
  }
  for (const auto& [folded, child] : node.Keys) {
    // The old length is enough to undo the append: "A" grows to "A\B" for the child and is cut
    // back to "A" for the next one.
    size_t len = path.size();
    if (!path.empty()) path += '\\';
    path += child->Name;
    WriteNode(out, *child, path);
    path.resize(len);
  }
}

std::string SerializeTree(const TNode& tree) {
  std::string out = kHeader;
  out += '\n';
  std::string path;
  WriteNode(out, tree, path);
  return out;
}

// A write may take just part of the data, so it goes on from where the last one stopped. False
// means the file may hold an incomplete text.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Splits at backslashes and drops empty pieces, so "\A\\B\" gives A and B, and an empty text gives
// an empty path, the key itself. On false, path may be partly filled.
bool SplitPath(const std::string& text, TPath* path) {
  path->clear();
  size_t p = 0;
  while (p <= text.size()) {
    size_t q = text.find('\\', p);
    if (q == std::string::npos) q = text.size();
    if (q > p) {
      std::string name = text.substr(p, q - p);
      if (!ValidKeyName(name)) return false;
      path->push_back(std::move(name));
      // The depth limit also bounds the functions that recurse through the tree.
      if (path->size() > kRegMaxKeyDepth) return false;
    }
    p = q + 1;
  }
  return true;
}

// The first usable variable wins. QV_REGISTRY_DIR is taken as it is, whereas XDG_CONFIG_HOME
// counts only when absolute; without HOME the folder is relative to the current directory.
std::string FolderFromEnvironment() {
  const char* dir = std::getenv("QV_REGISTRY_DIR");
  if (dir && *dir) return dir;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/quorvane";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/quorvane";
}

void MakeFolder(const std::string& folder) {
  // Creates the folder and its missing parents.
  for (size_t p = 1; p <= folder.size(); ++p) {
    if (p == folder.size() || folder[p] == '/') {
      std::string part = folder.substr(0, p);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

// ---- Sizes of the file's lines ------------------------------------------------------------

size_t EscapedSize(const std::string& s) {
  if (s.empty()) return 1;
  size_t n = 0;
  for (unsigned char c : s) n += NeedsEscape(c) ? 3 : 1;
  return n;
}

size_t DigitCount(uint32_t v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Mirrors the V line of WriteNode: name "Run", type 1 and empty data give "V Run 1 %" and LF,
// which is 2 + 3 + 1 + 1 + 1 + 1 + 1 = 10 bytes. Change one and the other must follow.
size_t ValueLineSize(const std::string& name, uint32_t type, const std::string& data) {
  return 2 + EscapedSize(name) + 1 + DigitCount(type) + 1 + EscapedSize(data) + 1;
}

// The bytes of a key's line, given the escaped size of its joined path (0 for the root).
size_t KeyLineSize(size_t escapedPath) {
  // The root's empty path is written as "%", hence 1 in place of 0: "K %" with its LF is 4 bytes.
  return 2 + (escapedPath ? escapedPath : 1) + 1;
}

size_t EscapedPathSize(const TPath& path) {
  size_t n = 0;
  // The 3 is for the separator, which is escaped to "%5c" in the file. The names "a b" and "c"
  // give 5 + 3 + 1 = 9, the length of "a%20b%5cc".
  for (const std::string& name : path) n += (n ? 3 : 0) + EscapedSize(name);
  return n;
}

// The bytes the node and everything below it take in the file.
size_t SubtreeSize(const TNode& node, size_t escapedPath) {
  size_t n = KeyLineSize(escapedPath);
  for (const auto& [folded, v] : node.Values) n += ValueLineSize(v.Name, v.Type, v.Data);
  for (const auto& [folded, child] : node.Keys)
    n += SubtreeSize(*child, escapedPath + (escapedPath ? 3 : 0) + EscapedSize(child->Name));
  return n;
}

size_t FileSizeOfTree(const TNode& tree) {
  // The header, its LF and the lines of the tree. An empty tree takes 6 + 1 + 4 = 11 bytes, the
  // same length SerializeTree produces.
  return std::char_traits<char>::length(kHeader) + 1 + SubtreeSize(tree, 0);
}

// How many bytes the file grows (or shrinks, negative) when the change applies to tree.
int64_t SizeChange(const TNode& tree, const TChange& c) {
  switch (c.What) {
    case TChange::CreateKey: {
      int64_t n = 0;
      const TNode* node = &tree;
      size_t escaped = 0;
      for (const std::string& name : c.Path) {
        escaped += (escaped ? 3 : 0) + EscapedSize(name);
        if (node) {
          auto it = node->Keys.find(Fold(name));
          node = it == node->Keys.end() ? nullptr : it->second.get();
        }
        // Once one name is missing, the rest are missing too, and each needs its own line.
        // Creating A\B below an existing A costs just "K A%5cB" and LF, 8 bytes.
        if (!node) n += static_cast<int64_t>(KeyLineSize(escaped));
      }
      return n;
    }
    case TChange::DeleteKey:
    case TChange::DeleteTree: {
      const TNode* node = FindNode(const_cast<TNode*>(&tree), c.Path);
      return node ? -static_cast<int64_t>(SubtreeSize(*node, EscapedPathSize(c.Path))) : 0;
    }
    case TChange::SetValue:
    case TChange::DeleteValue: {
      const TNode* node = FindNode(const_cast<TNode*>(&tree), c.Path);
      int64_t n = 0;
      if (node) {
        auto it = node->Values.find(Fold(c.Name));
        if (it != node->Values.end())
          n -= static_cast<int64_t>(ValueLineSize(it->second.Name, it->second.Type, it->second.Data));
      }
      // The old line was subtracted above, so replacing a value counts the difference. c.Name may
      // be spelled unlike the stored name, but its size is the same.
      if (c.What == TChange::SetValue) n += static_cast<int64_t>(ValueLineSize(c.Name, c.Type, c.Data));
      return n;
    }
  }
  return 0;
}

// ---- The process-wide state -------------------------------------------------------------

struct TRoot {
  HKEY Id = HKEY_NONE;
  const char* FileName = "";
  bool Loaded = false;
  TNode Tree;
  TFileSig Sig;
  // Changes made in memory but not yet in the file, in the order they were made; replay depends on
  // that order, for instance when a key is created and then given a value.
  std::vector<TChange> Journal;
  // Counts handles from NewHandle. The predefined roots are not counted, and reaching zero is what
  // triggers the write.
  int OpenKeys = 0;
  size_t Bytes = 0;      // the size of the file the tree would be written as
  bool Blocked = false;  // an unreadable file could not be kept aside: nothing is written
  bool Told = false;     // the user was told about an unreadable file of this root
};

struct THandle {
  // A handle holds a path rather than a node pointer, because a reload or flush replaces the
  // tree's nodes. It therefore survives both, and a key deleted meanwhile shows up as a failed
  // lookup.
  TRoot* Root = nullptr;
  TPath Path;
};

// Where the last enumeration of a key's subkeys or values stopped, so that walking the
// indexes one by one is linear.
template <typename Map>
struct TEnumCursor {
  uint32_t Key = 0;
  // Compared but not followed. At may be used only while Key, Node and Generation all still match,
  // since a change can invalidate the iterator.
  const TNode* Node = nullptr;
  uint64_t Generation = 0;
  uint32_t Index = 0;
  typename Map::const_iterator At;
};

std::function<void(const std::string&)>& NoticeHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

void DeliverNotice(const std::string& text) {
  if (NoticeHandler())
    NoticeHandler()(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The lock is a separate file because the root file is replaced by rename: a lock on the old file
// would not hold back a process that opens the new one. The call waits until the lock is free.
int OpenLock(const std::string& path) {
  int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

// Accepts -1, so a caller can pass on the result of a failed OpenLock.
void CloseLock(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

// Renames an unreadable root file to the first free "<file>.unreadable-<n>"; the new name,
// or empty when it could not be moved.
std::string KeepAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".unreadable-" + std::to_string(n);
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as a taken name.
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    // Another process took the name between the check and the rename; try the next number.
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::string();
    // A file system without the no-replace flag: the name was free a moment ago.
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return std::string();
  }
  return std::string();
}

class TRegistryState {
 public:
  TRegistryState() {
    roots_[0].Id = HKEY_CLASSES_ROOT;
    roots_[0].FileName = "classes.reg";
    roots_[1].Id = HKEY_CURRENT_USER;
    roots_[1].FileName = "user.reg";
    roots_[2].Id = HKEY_LOCAL_MACHINE;
    roots_[2].FileName = "machine.reg";
  }
  ~TRegistryState() {
    for (TRoot& root : roots_) Flush(root);
    // Goes straight to stderr: the notice handler is first created after this state, so at exit it
    // has already been destroyed when this runs.
    for (const std::string& text : Pending) std::fprintf(stderr, "%s\n", text.c_str());
  }

  std::mutex Mutex;
  // Notices to deliver once the mutex is released.
  std::vector<std::string> Pending;
  // Grows with every change of a loaded tree; enumeration cursors of an older one are stale.
  uint64_t Generation = 1;
  TEnumCursor<std::map<std::string, std::unique_ptr<TNode>>> KeyCursor;
  TEnumCursor<std::map<std::string, TValue>> ValueCursor;

  // The environment is read once and the result kept, so all three files stay in one folder until
  // UnloadAll clears it.
  std::string Folder() {
    if (folder_.empty()) folder_ = FolderFromEnvironment();
    return folder_;
  }
  std::string FilePath(const TRoot& root) { return Folder() + "/" + root.FileName; }

  // The root and path a handle stands for; nullptr for an unknown handle.
  TRoot* Resolve(HKEY key, TPath* path) {
    // The predefined roots are matched first and give an empty path. Either way the root is loaded
    // on first use, so the caller can search its tree at once.
    for (TRoot& root : roots_) {
      if (root.Id == key) {
        path->clear();
        Load(root);
        return &root;
      }
    }
    auto it = handles_.find(static_cast<uint32_t>(key));
    if (it == handles_.end()) return nullptr;
    *path = it->second.Path;
    Load(*it->second.Root);
    return it->second.Root;
  }

  void Load(TRoot& root) {
    if (root.Loaded) return;
    // Loaded is still false here, which makes Refresh read the file whatever its signature.
    Refresh(root);
    root.Loaded = true;
  }

  // Reads the root file into tree; an unreadable one is kept aside first (lockFd: the file
  // lock when the caller holds it, else -1).
  void ReadRoot(TRoot& root, TNode& tree, int lockFd) {
    const std::string path = FilePath(root);
    std::string text;
    if (ReadRootFile(path, &text) == TReadResult::Unreadable) {
      // A lock taken through a second open of the lock file would wait for the first, even within
      // this process. Flush therefore hands its own lock in.
      const int fd = lockFd >= 0 ? lockFd : OpenLock(path);
      // Under the lock, in case another instance has just replaced it.
      if (ReadRootFile(path, &text) == TReadResult::Unreadable) {
        const std::string aside = fd >= 0 ? KeepAside(path) : std::string();
        // Stays set until UnloadAll. Changes still work in memory, but Flush refuses to write, so
        // the file that could not be moved is not overwritten.
        if (aside.empty()) root.Blocked = true;
        // One notice per root until UnloadAll. It is queued, since the mutex is held here and the
        // handler is run after its release.
        if (!root.Told) {
          root.Told = true;
          Pending.push_back(
              aside.empty()
                  ? "The settings file \"" + path +
                        "\" cannot be read and could not be moved aside. The settings start "
                        "from their defaults, and changes to them are not saved."
                  : "The settings file \"" + path + "\" cannot be read. It was kept as \"" +
                        aside + "\", and the settings start from their defaults.");
        }
      }
      if (lockFd < 0) CloseLock(fd);
    }
    ParseTree(text, tree);
  }

  // Reads the file again when it changed since it was read, replaying pending changes.
  void Refresh(TRoot& root) {
    std::string path = FilePath(root);
    TFileSig sig = SigOf(path);
    if (root.Loaded && sig == root.Sig) return;
    ReadRoot(root, root.Tree, -1);
    // The file lacks the pending changes, so without the replay they would vanish from view. One
    // that no longer fits, such as a value of a key another process deleted, is passed over.
    for (const TChange& c : root.Journal) Apply(root.Tree, c);
    root.Sig = SigOf(path);
    // Measured from the tree, not taken from the file's size: the file may contain CR LF or lines
    // that were skipped, and those are not written back.
    root.Bytes = FileSizeOfTree(root.Tree);
    ++Generation;
  }

  // Makes a change in memory and records it: ERROR_SUCCESS, ERROR_NOT_ENOUGH_QUOTA when the
  // file would grow past its limit, ERROR_FILE_NOT_FOUND when it cannot apply.
  int32_t Change(TRoot& root, TChange change) {
    const int64_t grow = SizeChange(root.Tree, change);
    // Checked before the tree is touched, so a refused change leaves no trace. Changes that shrink
    // the file or keep its size pass even when the root is full.
    if (grow > 0 && root.Bytes + static_cast<uint64_t>(grow) > kRegMaxFileSize)
      return ERROR_NOT_ENOUGH_QUOTA;
    if (!Apply(root.Tree, change)) return ERROR_FILE_NOT_FOUND;
    root.Bytes = static_cast<size_t>(static_cast<int64_t>(root.Bytes) + grow);
    ++Generation;
    root.Journal.push_back(std::move(change));
    // With no key open, as when a value is set directly on a predefined root, no later Close would
    // write the change.
    if (root.OpenKeys == 0) Flush(root);
    return ERROR_SUCCESS;
  }

  // Ids run from 1 to 0x7FFFFFFF and then start again at 1, skipping those still in use. Each
  // handle adds one to OpenKeys, which Close takes back.
  HKEY NewHandle(TRoot* root, TPath path) {
    uint32_t id;
    do {
      id = nextHandle_++;
      if (nextHandle_ >= 0x80000000u) nextHandle_ = 1;
    } while (id == 0 || handles_.count(id));
    handles_[id] = THandle{root, std::move(path)};
    ++root->OpenKeys;
    return HKEY(id);
  }

  int32_t Close(HKEY key) {
    // Closing a predefined root succeeds and does nothing, as it was never counted in OpenKeys.
    for (TRoot& root : roots_)
      if (root.Id == key) return ERROR_SUCCESS;
    auto it = handles_.find(static_cast<uint32_t>(key));
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    TRoot* root = it->second.Root;
    handles_.erase(it);
    // The result of the write is not passed on. After a failure the journal remains, and a later
    // Flush tries again.
    if (--root->OpenKeys == 0) Flush(*root);
    return ERROR_SUCCESS;
  }

  // Writes the journal under the file lock onto the file's current contents.
  int32_t Flush(TRoot& root) {
    if (root.Journal.empty()) return ERROR_SUCCESS;
    if (root.Blocked) return ERROR_ACCESS_DENIED;
    std::string folder = Folder();
    MakeFolder(folder);
    std::string path = FilePath(root);
    int lockFd = OpenLock(path);
    if (lockFd < 0) return ERROR_ACCESS_DENIED;
    // What another instance wrote since we read the file, with our changes on top.
    TNode fresh;
    ReadRoot(root, fresh, lockFd);
    if (root.Blocked) {
      CloseLock(lockFd);
      return ERROR_ACCESS_DENIED;
    }
    // Replaying single changes, rather than writing our own tree, keeps what other processes
    // stored in the meantime. Where both set the same value, ours wins.
    for (const TChange& c : root.Journal) Apply(fresh, c);
    std::string out = SerializeTree(fresh);
    if (out.size() > kRegMaxFileSize) {
      // Another instance filled the root meanwhile; what is not written stays pending.
      CloseLock(lockFd);
      return ERROR_NOT_ENOUGH_QUOTA;
    }

    int32_t result = ERROR_ACCESS_DENIED;
    // The new text goes to a file beside the real one, since a rename replaces a file in one step
    // only within a file system. Readers see the old contents or the new, not a half-written file.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // The data must reach the disk before the rename; otherwise a crash could leave the final
      // name on an incomplete file.
      bool ok = WriteAll(fd, out) && ::fsync(fd) == 0;
      // close comes first in the expression so that it runs even when writing failed.
      ok = (::close(fd) == 0) && ok;
      if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
        // Syncing the folder makes the rename itself last through a crash. Its failure is not
        // reported, as the new file is already in place.
        int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
          ::fsync(dirFd);
          ::close(dirFd);
        }
        result = ERROR_SUCCESS;
      } else {
        ::unlink(tmp.c_str());
      }
    }
    if (result == ERROR_SUCCESS) {
      // Reached only after a successful write; on failure the tree and journal stay as they were.
      // Taking over fresh also brings in other processes' changes, and the new signature spares
      // Refresh from rereading our own write.
      root.Tree = std::move(fresh);
      root.Sig = SigOf(path);
      root.Journal.clear();
      root.Bytes = out.size();
      ++Generation;
    }
    CloseLock(lockFd);
    return result;
  }

  int32_t FlushKey(HKEY key) {
    TPath path;
    TRoot* root = Resolve(key, &path);
    if (!root) return ERROR_INVALID_HANDLE;
    return Flush(*root);
  }

  // Writes what is pending, then drops trees, handles and the cached folder, so the next call
  // reads the environment and files anew. Old handles become invalid; nextHandle_ is not reset, so
  // their numbers are not reused right away.
  void UnloadAll() {
    for (TRoot& root : roots_) {
      Flush(root);
      root.Loaded = false;
      root.Tree = TNode();
      root.Journal.clear();
      root.Sig = TFileSig();
      root.OpenKeys = 0;
      root.Bytes = 0;
      root.Blocked = false;
      root.Told = false;
    }
    handles_.clear();
    folder_.clear();
    ++Generation;
  }

 private:
  TRoot roots_[3];
  std::unordered_map<uint32_t, THandle> handles_;
  uint32_t nextHandle_ = 1;
  std::string folder_;
};

TRegistryState& State() {
  static TRegistryState state;
  return state;
}

// Holds the registry's mutex for one call and delivers the notices it produced afterwards.
class TApiLock {
 public:
  TApiLock() : lock_(State().Mutex) {}
  ~TApiLock() {
    std::vector<std::string> notices;
    // Take the notices while the mutex is still held, then release it before delivering them. A
    // handler that calls back into the registry would otherwise deadlock, since the mutex is not
    // recursive.
    notices.swap(State().Pending);
    lock_.unlock();
    for (const std::string& text : notices) DeliverNotice(text);
  }
  TApiLock(const TApiLock&) = delete;
  TApiLock& operator=(const TApiLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// The node of key's path plus subKey, or why there is none.
struct TTarget {
  TRoot* Root = nullptr;
  TPath Path;
  int32_t Error = ERROR_SUCCESS;
};

// Checks that key itself still exists, but not whether subKey does; callers look up the combined
// path. The depth limit applies to both parts together.
TTarget Target(HKEY key, const std::string& subKey) {
  TTarget t;
  t.Root = State().Resolve(key, &t.Path);
  if (!t.Root) {
    t.Error = ERROR_INVALID_HANDLE;
    return t;
  }
  // The handle is valid but its path is gone, deleted through another handle or by another
  // process.
  if (!FindNode(&t.Root->Tree, t.Path)) {
    t.Error = ERROR_KEY_DELETED;
    return t;
  }
  TPath more;
  if (!SplitPath(subKey, &more) || t.Path.size() + more.size() > kRegMaxKeyDepth) {
    t.Error = ERROR_INVALID_PARAMETER;
    return t;
  }
  t.Path.insert(t.Path.end(), more.begin(), more.end());
  return t;
}

// The node of an open key, or nullptr with the error set.
TNode* KeyNode(HKEY key, int32_t* error, TRoot** root = nullptr, TPath* path = nullptr) {
  // The empty subkey makes Target return the key's own path. The node pointer is good until the
  // next change of the tree.
  TTarget t = Target(key, std::string());
  *error = t.Error;
  if (t.Error != ERROR_SUCCESS) return nullptr;
  if (root) *root = t.Root;
  if (path) *path = t.Path;
  return FindNode(&t.Root->Tree, t.Path);
}

}  // namespace

int32_t RegCreateKey(HKEY parent, const std::string& subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY_NONE;
  TApiLock lock;
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  // Refresh may replace the tree, so the node is looked up after it, not before.
  State().Refresh(*t.Root);
  TNode* node = FindNode(&t.Root->Tree, t.Path);
  if (!node) {
    // Keep the case of names that exist already.
    TPath path = t.Path;
    TNode* n = &t.Root->Tree;
    for (std::string& name : path) {
      if (!n) break;
      auto it = n->Keys.find(Fold(name));
      n = it == n->Keys.end() ? nullptr : it->second.get();
      if (n) name = n->Name;
    }
    *result = State().NewHandle(t.Root, path);
    // The handle was taken first, so OpenKeys is above zero and Change does not write the file at
    // once; the write waits for the last close. If the change is refused, the handle is given
    // back.
    const int32_t r = State().Change(*t.Root, TChange{TChange::CreateKey, path, {}, 0, {}});
    if (r != ERROR_SUCCESS) {
      State().Close(*result);
      *result = HKEY_NONE;
    }
    return r;
  }
  *result = State().NewHandle(t.Root, t.Path);
  return ERROR_SUCCESS;
}

int32_t RegOpenKey(HKEY parent, const std::string& subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY_NONE;
  TApiLock lock;
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  State().Refresh(*t.Root);
  if (!FindNode(&t.Root->Tree, t.Path)) return ERROR_FILE_NOT_FOUND;
  *result = State().NewHandle(t.Root, t.Path);
  return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
  TApiLock lock;
  return State().Close(key);
}

int32_t RegFlushKey(HKEY key) {
  TApiLock lock;
  return State().FlushKey(key);
}

static int32_t DeleteKeyImpl(HKEY parent, const std::string& subKey, bool tree) {
  TApiLock lock;
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  TPath own;
  // Without a subkey name the path would be that of parent itself, which these calls do not
  // delete.
  if (!SplitPath(subKey, &own) || own.empty()) return ERROR_INVALID_PARAMETER;
  TNode* node = FindNode(&t.Root->Tree, t.Path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // Checked here to give a distinct error; Apply would report the same case as
  // ERROR_FILE_NOT_FOUND.
  if (!tree && !node->Keys.empty()) return ERROR_ACCESS_DENIED;
  State().Change(*t.Root,
                 TChange{tree ? TChange::DeleteTree : TChange::DeleteKey, t.Path, {}, 0, {}});
  return ERROR_SUCCESS;
}

int32_t RegDeleteKey(HKEY parent, const std::string& subKey) {
  return DeleteKeyImpl(parent, subKey, false);
}

int32_t RegDeleteTree(HKEY parent, const std::string& subKey) {
  return DeleteKeyImpl(parent, subKey, true);
}

namespace {

// The two overloads let EnumName read a name from either map, whose entries are a node pointer or
// a value.
const std::string& NameOf(const std::unique_ptr<TNode>& node) {
  return node->Name;
}
const std::string& NameOf(const TValue& value) {
  return value.Name;
}

// The name of the entry at index of the key's subkeys or values (chosen by entries). The
// cursor remembers where the last call stopped: the next or previous index is one step away.
template <typename Map, typename Entries>
int32_t EnumName(HKEY key, uint32_t index, std::string* name, Entries entries,
                 TEnumCursor<Map>& cursor) {
  TApiLock lock;
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  const Map& map = entries(*node);
  if (index >= map.size()) return ERROR_NO_MORE_ITEMS;
  const uint32_t keyId = static_cast<uint32_t>(key);
  typename Map::const_iterator it;
  // The last entry must come from the same key, node and generation and lie at most one index
  // away. index is below map.size() here, so adding 1 cannot overflow.
  if (cursor.Key == keyId && cursor.Node == node && cursor.Generation == State().Generation &&
      (index + 1 >= cursor.Index && index <= cursor.Index + 1)) {
    it = cursor.At;
    if (index > cursor.Index) ++it;
    if (index < cursor.Index) --it;
  } else if (index <= map.size() / 2) {
    it = std::next(map.begin(), index);
  } else {
    // Walk from the nearer end: with 10 entries, index 8 is two steps back from the end instead of
    // eight from the start.
    it = std::prev(map.end(), static_cast<ptrdiff_t>(map.size() - index));
  }
  cursor = TEnumCursor<Map>{keyId, node, State().Generation, index, it};
  if (name) *name = NameOf(it->second);
  return ERROR_SUCCESS;
}

}  // namespace

int32_t RegEnumKey(HKEY key, uint32_t index, std::string* name) {
  return EnumName(
      key, index, name, [](TNode & n) -> const auto& { return n.Keys; }, State().KeyCursor);
}

int32_t RegEnumValue(HKEY key, uint32_t index, std::string* name) {
  return EnumName(
      key, index, name, [](TNode & n) -> const auto& { return n.Values; }, State().ValueCursor);
}

int32_t RegQueryInfoKey(HKEY key, TRegKeyInfo* info) {
  if (!info) return ERROR_INVALID_PARAMETER;
  TApiLock lock;
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  *info = TRegKeyInfo();
  info->SubKeys = static_cast<uint32_t>(node->Keys.size());
  info->Values = static_cast<uint32_t>(node->Values.size());
  // Lengths are in raw bytes, without escaping or a terminator, and stay 0 when there are no
  // entries.
  for (const auto& [folded, child] : node->Keys)
    info->MaxSubKeyLength = std::max<uint32_t>(info->MaxSubKeyLength, child->Name.size());
  for (const auto& [folded, v] : node->Values) {
    info->MaxValueNameLength = std::max<uint32_t>(info->MaxValueNameLength, v.Name.size());
    info->MaxValueLength = std::max<uint32_t>(info->MaxValueLength, v.Data.size());
  }
  return ERROR_SUCCESS;
}

// type and data may each be null if not wanted. Neither is written unless the value is found.
int32_t RegQueryValue(HKEY key, const std::string& name, uint32_t* type, std::string* data) {
  TApiLock lock;
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  auto it = node->Values.find(Fold(name));
  if (it == node->Values.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = it->second.Type;
  if (data) *data = it->second.Data;
  return ERROR_SUCCESS;
}

// The limits are the ones ParseTree enforces, so a value accepted here is not dropped when the
// file is read back. The data is copied, so the caller's buffer is free afterwards.
int32_t RegSetValue(HKEY key, const std::string& name, uint32_t type, const void* data,
                    size_t size) {
  if ((size && !data) || size > kRegMaxValueSize || name.size() > kRegMaxValueNameLength)
    return ERROR_INVALID_PARAMETER;
  TApiLock lock;
  int32_t error;
  TRoot* root = nullptr;
  TPath path;
  TNode* node = KeyNode(key, &error, &root, &path);
  if (!node) return error;
  return State().Change(*root, TChange{TChange::SetValue, path, name, type,
                                       std::string(static_cast<const char*>(data), size)});
}

int32_t RegDeleteValue(HKEY key, const std::string& name) {
  TApiLock lock;
  int32_t error;
  TRoot* root = nullptr;
  TPath path;
  TNode* node = KeyNode(key, &error, &root, &path);
  if (!node) return error;
  // Tested first so that deleting a value that is not there adds nothing to the journal.
  if (!node->Values.count(Fold(name))) return ERROR_FILE_NOT_FOUND;
  State().Change(*root, TChange{TChange::DeleteValue, path, name, 0, {}});
  return ERROR_SUCCESS;
}

// The size is in bytes; -1 stands for any failure, so an empty value, which gives 0, can be told
// from a missing one.
int64_t RegValueSize(HKEY key, const std::string& name) {
  std::string data;
  if (RegQueryValue(key, name, nullptr, &data) != ERROR_SUCCESS) return -1;
  return static_cast<int64_t>(data.size());
}

// Cuts the data at the first NUL: "abc" followed by a NUL gives "abc", and data without one is
// taken whole. The value's type is not checked, and value is empty on failure.
bool RegReadStringAt(HKEY root, const std::string& path, const std::string& name,
                     std::string* value) {
  value->clear();
  HKEY key;
  // Going through RegOpenKey rather than a bare lookup also picks up what another process has
  // written to the file.
  if (RegOpenKey(root, path, &key) != ERROR_SUCCESS) return false;
  std::string data;
  bool ok = RegQueryValue(key, name, nullptr, &data) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!ok) return false;
  *value = data.substr(0, data.find('\0'));
  return true;
}

void RegUnloadAll() {
  TApiLock lock;
  State().UnloadAll();
}

// An empty function restores output to stderr. Notices already queued are delivered when this call
// ends, and so reach the new handler.
void SetRegistryNotice(std::function<void(const std::string&)> notice) {
  TApiLock lock;
  NoticeHandler() = std::move(notice);
}

std::string RegStoreFolder() {
  TApiLock lock;
  return State().Folder();
}

}  // namespace qv
