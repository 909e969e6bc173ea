/*
 * Keeps keys and typed values for three predefined roots, each in its own text file with a copy in
 * memory. A call takes the one mutex, turns its handle into a root and a path, and walks that path
 * to the node. A change goes into the tree and the root's journal; the journal is written when the
 * root's last open key closes, on a flush or unload, or at once if no key is open. Writing replays
 * it onto the file's current contents, so that instances sharing the folder keep each other's
 * changes. Creating and opening keys check for a newer file; reads use the loaded tree.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
constexpr size_t kMaxFileSize = 64u * 1024 * 1024;

// Folds ASCII letters only, whatever the locale, so names with other letters that differ in case
// stay distinct. Both maps of a node are keyed by this form, so a lookup has to fold its name
// first.
std::string Fold(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Shared by both directions: AppendEscaped encodes these bytes and Unescape refuses them raw.
// Since space and LF are among them, ParseTree can cut lines and fields at those bytes without
// looking at escapes.
bool NeedsEscape(unsigned char c) {
  return c <= 32 || c == 127 || c == '%' || c == '\\';
}

// "a b" becomes "a%20b" and "%" becomes "%25". The lone "%" for an empty text keeps the field
// count of a line fixed, and cannot be confused with an escape, which has two digits after it.
void AppendEscaped(std::string& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  if (s.empty()) {
    out += '%';
    return;
  }
  // The byte must be unsigned: a negative char would pass the test for control bytes and index
  // kHex out of range. Bytes from 128 up are written as they are.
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns false for text AppendEscaped could not have written, such as an empty field, a cut-off
// escape or a raw control byte; out may then hold a partial result. Hexadecimal digits are
// accepted in either case.
bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  if (s == "%") return true;
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      if (NeedsEscape(static_cast<unsigned char>(s[i]))) return false;
      *out += s[i];
      continue;
    }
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
  std::string Name;
  uint32_t Type = REG_NONE;
  std::string Data;
};

// Name keeps the spelling to show and to write, while the maps hold the folded one. The root of a
// tree has an empty name, and a node owns its whole subtree, so erasing it removes everything
// below.
struct TNode {
  std::string Name;
  std::map<std::string, std::unique_ptr<TNode>> Keys;  // by folded name
  std::map<std::string, TValue> Values;                // by folded name
};

using TPath = std::vector<std::string>;

// An empty path gives the node itself, which is how a predefined root is reached.
TNode* FindNode(TNode* node, const TPath& path) {
  for (const std::string& name : path) {
    auto it = node->Keys.find(Fold(name));
    if (it == node->Keys.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Creates the missing nodes along the path. A node that exists keeps its first spelling: with
// "Software" present, the path "SOFTWARE\App" adds only "App".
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

bool ValidKeyName(const std::string& name) {
  return !name.empty() && name.size() <= kRegMaxKeyNameLength &&
         name.find('\\') == std::string::npos;
}

// ---- Journal of changes not yet written -------------------------------------------------

struct TChange {
  // DeleteKey and DeleteTree are separate kinds because the journal is replayed on newer file
  // contents: if another instance has added a subkey meanwhile, DeleteKey no longer applies and
  // the key stays, while DeleteTree removes it all the same.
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
      // The root itself cannot be deleted; it has no parent to erase it from.
      if (c.Path.empty()) return false;
      TPath parentPath(c.Path.begin(), c.Path.end() - 1);
      TNode* parent = FindNode(&tree, parentPath);
      if (!parent) return false;
      auto it = parent->Keys.find(Fold(c.Path.back()));
      if (it == parent->Keys.end()) return false;
      if (c.What == TChange::DeleteKey && !it->second->Keys.empty()) return false;
      parent->Keys.erase(it);
      return true;
    }
    case TChange::SetValue: {
      TNode* node = FindNode(&tree, c.Path);
      if (!node) return false;
      TValue& v = node->Values[Fold(c.Name)];
      // An existing value keeps its first spelling: setting "COLOR" over "Color" replaces type and
      // data, but the name stays "Color". An empty name means the entry was just inserted, or is
      // the value with the empty name.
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
  // The size of -1 stands for a file that could not be examined, so two looks at a missing file
  // compare equal and cause no new read.
  off_t Size = -1;
  int64_t MTimeNs = 0;
  bool operator==(const TFileSig&) const = default;
};

// The inode matters as well as size and time: Flush puts a new file in place by renaming, so a
// rewrite is noticed even if its length is the same.
TFileSig SigOf(const std::string& path) {
  TFileSig sig;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    sig.Dev = st.st_dev;
    sig.Ino = st.st_ino;
    sig.Size = st.st_size;
    sig.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return sig;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
    if (text->size() > kMaxFileSize) {
      text->clear();
      break;
    }
  }
  ::close(fd);
  return true;
}

bool SplitPath(const std::string& text, TPath* path);

// Parses a root file's text into tree; lines that make no sense are passed over.
void ParseTree(const std::string& text, TNode& tree) {
  // The tree is emptied before the header is checked, so an empty text or a wrong first line
  // leaves an empty tree, not the old contents.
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
    if (first) {
      if (line != kHeader) return;
      first = false;
      continue;
    }
    std::vector<std::string> fields;
    size_t p = 0;
    // The test is <= so that a trailing space yields a last, empty field. "K " thus has two
    // fields, and Unescape then refuses the empty one.
    while (p <= line.size()) {
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      fields.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    if (fields.size() == 2 && fields[0] == "K") {
      // Reset first, so that the values after an unusable key line are dropped and do not end up
      // under the previous key.
      current = nullptr;
      std::string pathText;
      TPath path;
      if (!Unescape(fields[1], &pathText) || !SplitPath(pathText, &path)) continue;
      current = MakeNode(&tree, path);
    } else if (fields.size() == 4 && fields[0] == "V" && current) {
      TValue v;
      if (!Unescape(fields[1], &v.Name) || v.Name.size() > kRegMaxValueNameLength) continue;
      const std::string& kind = fields[2];
      // Ten digits are enough for any 32-bit type, and they cannot overflow the 64-bit sum:
      // 9999999999 is computed exactly and then refused by the range check.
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
      // If a name occurs twice under a key, the last line wins.
      current->Values[Fold(v.Name)] = std::move(v);
    }
  }
}

// Writes a key before its subkeys. The joined path is escaped as a whole, so the separator is
// escaped too: subkey "My App" of "A" gives the line "K A%5cMy%20App". Values and subkeys come out
// in order of their folded names.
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
    // One path buffer serves the whole recursion: the child's name is appended and then cut off
    // again, so each sibling starts from the parent's path.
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
  // The top node is written with an empty path, as "K %", which ParseTree reads back as the root;
  // values set directly on a root survive that way.
  WriteNode(out, tree, path);
  return out;
}

// write may take only part of the data, so the loop goes on from where it stopped until all is
// out.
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

// Empty parts are skipped, so "\A\\B\" gives A and B, and an empty text gives an empty path with
// success. A name that is too long or a path that is too deep fails, with path partly filled.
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
      if (path->size() > kRegMaxKeyDepth) return false;
    }
    p = q + 1;
  }
  return true;
}

// QV_REGISTRY_DIR wins and is used as it stands. XDG_CONFIG_HOME counts only when absolute;
// otherwise the folder lies under HOME, or under the current directory if HOME is unset or empty.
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

// ---- The process-wide state -------------------------------------------------------------

struct TRoot {
  HKEY Id = HKEY_NONE;
  const char* FileName = "";
  bool Loaded = false;
  TNode Tree;
  TFileSig Sig;
  // Changes made in Tree but not yet written, oldest first. The order matters in a replay, since a
  // value can be set only after its key was created.
  std::vector<TChange> Journal;
  // The number of handles open under this root; while it is above zero, Change leaves the writing
  // to a later flush.
  int OpenKeys = 0;
};

// Holds a path, not a node pointer, because Refresh and Flush replace the tree. If the key is
// deleted the handle finds nothing, and it works again once the key is recreated.
struct THandle {
  TRoot* Root = nullptr;
  TPath Path;
};

// The methods do no locking themselves; a caller holds Mutex for as long as it uses a tree or a
// node pointer from it.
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
  // Writes what is still in the journals at normal process exit, for keys that were left open.
  ~TRegistryState() {
    for (TRoot& root : roots_) Flush(root);
  }

  std::mutex Mutex;

  std::string Folder() {
    // Read from the environment at first use and then kept, until UnloadAll clears it.
    if (folder_.empty()) folder_ = FolderFromEnvironment();
    return folder_;
  }
  std::string FilePath(const TRoot& root) { return Folder() + "/" + root.FileName; }

  // The root and path a handle stands for; nullptr for an unknown handle.
  TRoot* Resolve(HKEY key, TPath* path) {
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
    Refresh(root);
    root.Loaded = true;
  }

  // Reads the file again when it changed since it was read, replaying pending changes.
  void Refresh(TRoot& root) {
    std::string path = FilePath(root);
    // The signature is taken before the read. If the file is replaced in between, the stored
    // signature is the older one and the next Refresh reads again; taken afterwards, it would hide
    // that change.
    TFileSig sig = SigOf(path);
    if (root.Loaded && sig == root.Sig) return;
    std::string text;
    ReadWholeFile(path, &text);
    ParseTree(text, root.Tree);
    // Replaying keeps this process's unwritten changes visible on top of the new contents. A
    // change that no longer applies, such as a value for a key deleted elsewhere, is passed over.
    for (const TChange& c : root.Journal) Apply(root.Tree, c);
    root.Sig = sig;
  }

  // Makes a change in memory and records it; false when it cannot apply.
  bool Change(TRoot& root, TChange change) {
    // Applied first, so that a change that fails never enters the journal. The flush below may
    // replace the whole tree, so node pointers obtained earlier must not be used after this call.
    if (!Apply(root.Tree, change)) return false;
    root.Journal.push_back(std::move(change));
    if (root.OpenKeys == 0) Flush(root);
    return true;
  }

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
    // Predefined roots are always open: closing one succeeds and changes no count.
    for (TRoot& root : roots_)
      if (root.Id == key) return ERROR_SUCCESS;
    auto it = handles_.find(static_cast<uint32_t>(key));
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    TRoot* root = it->second.Root;
    handles_.erase(it);
    if (--root->OpenKeys == 0) Flush(*root);
    return ERROR_SUCCESS;
  }

  // Writes the journal under the file lock onto the file's current contents.
  int32_t Flush(TRoot& root) {
    if (root.Journal.empty()) return ERROR_SUCCESS;
    std::string folder = Folder();
    MakeFolder(folder);
    std::string path = FilePath(root);
    // The lock sits on a file of its own because the data file is replaced by rename; a lock on
    // the old data file would not hold off an instance that opens the new one.
    std::string lockPath = path + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return ERROR_ACCESS_DENIED;
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // What another instance wrote since we read the file, with our changes on top.
    TNode fresh;
    std::string text;
    ReadWholeFile(path, &text);
    ParseTree(text, fresh);
    for (const TChange& c : root.Journal) Apply(fresh, c);
    std::string out = SerializeTree(fresh);

    int32_t result = ERROR_ACCESS_DENIED;
    // The text goes to a temporary file in the same folder and is renamed over the real one, so a
    // reader sees either the old or the new contents, not a half-written file.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // The data is synced before the rename, so that after a crash the name does not point to a
      // file whose contents never reached the disk; syncing the folder afterwards makes the rename
      // itself last.
      bool ok = WriteAll(fd, out) && ::fsync(fd) == 0;
      ok = (::close(fd) == 0) && ok;
      if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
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
    // Only a finished write clears the journal; after a failure it stays, so a later flush can try
    // again. The merged tree becomes the one in memory, and the new signature spares the next
    // Refresh a read of our own file.
    if (result == ERROR_SUCCESS) {
      root.Tree = std::move(fresh);
      root.Sig = SigOf(path);
      root.Journal.clear();
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return result;
  }

  // Writes everything pending for the root the key belongs to, not just the changes under this
  // key.
  int32_t FlushKey(HKEY key) {
    TPath path;
    TRoot* root = Resolve(key, &path);
    if (!root) return ERROR_INVALID_HANDLE;
    return Flush(*root);
  }

  // Every handle becomes invalid here. nextHandle_ runs on, so that an old handle is not soon
  // mistaken for a new one. Later calls determine the folder and load the files afresh.
  void UnloadAll() {
    for (TRoot& root : roots_) {
      Flush(root);
      root.Loaded = false;
      root.Tree = TNode();
      root.Journal.clear();
      root.Sig = TFileSig();
      root.OpenKeys = 0;
    }
    handles_.clear();
    folder_.clear();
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

// The node of key's path plus subKey, or why there is none.
struct TTarget {
  TRoot* Root = nullptr;
  TPath Path;
  int32_t Error = ERROR_SUCCESS;
};

// Checks the handle's own key, which must still exist, but not the subkey: the caller decides
// whether a missing one is an error. The depth limit applies to the joined path.
TTarget Target(HKEY key, const std::string& subKey) {
  TTarget t;
  t.Root = State().Resolve(key, &t.Path);
  if (!t.Root) {
    t.Error = ERROR_INVALID_HANDLE;
    return t;
  }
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
  std::lock_guard<std::mutex> lock(State().Mutex);
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  // Refresh can replace the tree, so the node is looked up only after it.
  State().Refresh(*t.Root);
  TNode* node = FindNode(&t.Root->Tree, t.Path);
  if (!node) {
    // Keep the case of names that exist already.
    TPath path = t.Path;
    // Follows the path as far as it exists and takes over the stored spelling; from the first
    // missing name on, the caller's spelling stays. The corrected path goes into both the handle
    // and the journal.
    TNode* n = &t.Root->Tree;
    for (std::string& name : path) {
      if (!n) break;
      auto it = n->Keys.find(Fold(name));
      n = it == n->Keys.end() ? nullptr : it->second.get();
      if (n) name = n->Name;
    }
    *result = State().NewHandle(t.Root, path);
    // The handle is made first, so OpenKeys is above zero and Change does not write the file yet;
    // the new key and the values set through the handle can then go out in one write.
    State().Change(*t.Root, TChange{TChange::CreateKey, path, {}, 0, {}});
    return ERROR_SUCCESS;
  }
  *result = State().NewHandle(t.Root, t.Path);
  return ERROR_SUCCESS;
}

int32_t RegOpenKey(HKEY parent, const std::string& subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY_NONE;
  std::lock_guard<std::mutex> lock(State().Mutex);
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  State().Refresh(*t.Root);
  if (!FindNode(&t.Root->Tree, t.Path)) return ERROR_FILE_NOT_FOUND;
  *result = State().NewHandle(t.Root, t.Path);
  return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  return State().Close(key);
}

int32_t RegFlushKey(HKEY key) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  return State().FlushKey(key);
}

static int32_t DeleteKeyImpl(HKEY parent, const std::string& subKey, bool tree) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  TTarget t = Target(parent, subKey);
  if (t.Error != ERROR_SUCCESS) return t.Error;
  // Split again because t.Path already contains the parent's names: an empty subKey, or one of
  // only backslashes, would otherwise delete the parent itself.
  TPath own;
  if (!SplitPath(subKey, &own) || own.empty()) return ERROR_INVALID_PARAMETER;
  TNode* node = FindNode(&t.Root->Tree, t.Path);
  if (!node) return ERROR_FILE_NOT_FOUND;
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

const std::string& NameOf(const std::unique_ptr<TNode>& node) {
  return node->Name;
}
const std::string& NameOf(const TValue& value) {
  return value.Name;
}

// The name of the entry at index of the key's subkeys or values (chosen by entries).
template <typename Entries>
int32_t EnumName(HKEY key, uint32_t index, std::string* name, Entries entries) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  const auto& map = entries(*node);
  if (index >= map.size()) return ERROR_NO_MORE_ITEMS;
  auto it = map.begin();
  std::advance(it, index);
  if (name) *name = NameOf(it->second);
  return ERROR_SUCCESS;
}

}  // namespace

int32_t RegEnumKey(HKEY key, uint32_t index, std::string* name) {
  // The auto& return type hands the map over by reference; a plain auto would try to copy a map of
  // unique_ptr, which does not compile.
  return EnumName(
      key, index, name, [](TNode & n) -> auto& { return n.Keys; });
}

int32_t RegEnumValue(HKEY key, uint32_t index, std::string* name) {
  return EnumName(
      key, index, name, [](TNode & n) -> auto& { return n.Values; });
}

int32_t RegQueryInfoKey(HKEY key, TRegKeyInfo* info) {
  if (!info) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(State().Mutex);
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  *info = TRegKeyInfo();
  info->SubKeys = static_cast<uint32_t>(node->Keys.size());
  info->Values = static_cast<uint32_t>(node->Values.size());
  // Lengths are in bytes, without a terminating zero, and stay 0 when there is nothing to measure.
  for (const auto& [folded, child] : node->Keys)
    info->MaxSubKeyLength = std::max<uint32_t>(info->MaxSubKeyLength, child->Name.size());
  for (const auto& [folded, v] : node->Values) {
    info->MaxValueNameLength = std::max<uint32_t>(info->MaxValueNameLength, v.Name.size());
    info->MaxValueLength = std::max<uint32_t>(info->MaxValueLength, v.Data.size());
  }
  return ERROR_SUCCESS;
}

int32_t RegQueryValue(HKEY key, const std::string& name, uint32_t* type, std::string* data) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  int32_t error;
  TNode* node = KeyNode(key, &error);
  if (!node) return error;
  auto it = node->Values.find(Fold(name));
  if (it == node->Values.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = it->second.Type;
  if (data) *data = it->second.Data;
  return ERROR_SUCCESS;
}

int32_t RegSetValue(HKEY key, const std::string& name, uint32_t type, const void* data,
                    size_t size) {
  // Null data is accepted only with size 0. The limits are the ones ParseTree applies, so a value
  // accepted here is not dropped when the file is read back.
  if ((size && !data) || size > kRegMaxValueSize || name.size() > kRegMaxValueNameLength)
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(State().Mutex);
  int32_t error;
  TRoot* root = nullptr;
  TPath path;
  TNode* node = KeyNode(key, &error, &root, &path);
  if (!node) return error;
  State().Change(*root, TChange{TChange::SetValue, path, name, type,
                                std::string(static_cast<const char*>(data), size)});
  return ERROR_SUCCESS;
}

int32_t RegDeleteValue(HKEY key, const std::string& name) {
  std::lock_guard<std::mutex> lock(State().Mutex);
  int32_t error;
  TRoot* root = nullptr;
  TPath path;
  TNode* node = KeyNode(key, &error, &root, &path);
  if (!node) return error;
  // Checked here to give the caller an error code; under the same lock the Change below then finds
  // the value.
  if (!node->Values.count(Fold(name))) return ERROR_FILE_NOT_FOUND;
  State().Change(*root, TChange{TChange::DeleteValue, path, name, 0, {}});
  return ERROR_SUCCESS;
}

// An empty value gives 0, while -1 stands for any error. No lock is taken here, because
// RegQueryValue takes the mutex and locking it twice would deadlock.
int64_t RegValueSize(HKEY key, const std::string& name) {
  std::string data;
  if (RegQueryValue(key, name, nullptr, &data) != ERROR_SUCCESS) return -1;
  return static_cast<int64_t>(data.size());
}

// Returns the data up to its first zero byte, or all of it if there is none: the bytes "ab", 0,
// "c" give "ab". The value's type is not looked at, and value is left empty on failure.
bool RegReadStringAt(HKEY root, const std::string& path, const std::string& name,
                     std::string* value) {
  value->clear();
  HKEY key;
  if (RegOpenKey(root, path, &key) != ERROR_SUCCESS) return false;
  std::string data;
  bool ok = RegQueryValue(key, name, nullptr, &data) == ERROR_SUCCESS;
  // Closed before the result is tested, so the handle is released whether or not the value exists.
  RegCloseKey(key);
  if (!ok) return false;
  *value = data.substr(0, data.find('\0'));
  return true;
}

void RegUnloadAll() {
  std::lock_guard<std::mutex> lock(State().Mutex);
  State().UnloadAll();
}

std::string RegStoreFolder() {
  std::lock_guard<std::mutex> lock(State().Mutex);
  return State().Folder();
}

}  // namespace qv
