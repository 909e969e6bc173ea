// Window properties and the process's atom table.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/window/WindowInternal.h"

namespace qv::win {

using namespace detail;

namespace {

// Folds only ASCII A to Z, by adding 32, so "MyProp" and "MYPROP" both become "myprop"; other
// characters must match exactly. Window properties and string atoms both compare through this key.
std::u16string PropKey(std::u16string_view name) {
  std::u16string key(name);
  for (auto& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return key;
}

// Name keeps the spelling of the first add, which GlobalGetAtomNameW hands back; Key is the folded
// form used for matching. Count is the number of adds not yet deleted.
struct TAtomEntry {
  std::u16string Name;
  std::u16string Key;
  uint32_t Count = 0;
};

struct TAtomTable {
  std::mutex Lock;
  std::vector<TAtomEntry> Entries;  // index i is atom 0xC000 + i; freed entries keep Count 0
};

TAtomTable& Atoms() {
  static TAtomTable table;
  return table;
}

// "#123" names the integer atom 123 (1 to 0xBFFF); -1 when the name is no such form.
int32_t IntegerAtom(std::u16string_view name) {
  // Six characters leave at most five digits, so v stays within 99999 and cannot overflow.
  // "#49151" gives 0xBFFF, while "#0" and "#49152" give -1 and are then treated as ordinary string
  // names.
  if (name.size() < 2 || name[0] != u'#' || name.size() > 6) return -1;
  int32_t v = 0;
  for (char16_t c : name.substr(1)) {
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v >= 1 && v < 0xC000 ? v : -1;
}

ATOM AddAtom(std::u16string_view name) {
  if (name.empty() || name.size() > 255) return 0;
  if (const int32_t v = IntegerAtom(name); v >= 0) return static_cast<ATOM>(v);
  const std::u16string key = PropKey(name);
  TAtomTable& t = Atoms();
  std::lock_guard lock(t.Lock);
  // The current size stands for "no free slot yet". One pass looks for a live match and remembers
  // the first freed slot, which is used only if no match turns up.
  size_t free = t.Entries.size();
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    auto& e = t.Entries[i];
    if (e.Count > 0 && e.Key == key) {
      ++e.Count;
      return static_cast<ATOM>(0xC000 + i);
    }
    if (e.Count == 0 && free == t.Entries.size()) free = i;
  }
  if (free == t.Entries.size()) {
    // With 0x3FFF entries the last index is 0x3FFE, so the highest atom is 0xFFFE and the sum
    // always fits in 16 bits.
    if (t.Entries.size() >= 0x3FFF) return 0;
    t.Entries.emplace_back();
  }
  t.Entries[free] = {std::u16string(name), key, 1};
  return static_cast<ATOM>(0xC000 + free);
}

ATOM FindAtom(std::u16string_view name) {
  if (const int32_t v = IntegerAtom(name); v >= 0) return static_cast<ATOM>(v);
  const std::u16string key = PropKey(name);
  TAtomTable& t = Atoms();
  std::lock_guard lock(t.Lock);
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    // The Count test matters because freed entries have an empty Key, which an empty name would
    // otherwise match.
    if (t.Entries[i].Count > 0 && t.Entries[i].Key == key) return static_cast<ATOM>(0xC000 + i);
  }
  return 0;
}

}  // namespace

ATOM GlobalAddAtomA(const char* name) { return name ? AddAtom(FromAnsi(name)) : 0; }
ATOM GlobalAddAtomW(const char16_t* name) { return name ? AddAtom(name) : 0; }
ATOM GlobalFindAtomA(const char* name) { return name ? FindAtom(FromAnsi(name)) : 0; }
ATOM GlobalFindAtomW(const char16_t* name) { return name ? FindAtom(name) : 0; }

// Returns 0 on success and the atom itself on failure. Integer atoms have no entry or count, so
// deleting one does nothing and succeeds.
ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < 0xC000) return 0;
  TAtomTable& t = Atoms();
  std::lock_guard lock(t.Lock);
  const size_t i = atom - 0xC000u;
  if (i >= t.Entries.size() || t.Entries[i].Count == 0) return atom;
  // The slot is blanked, not erased from the vector: the index is part of the atom's value, and
  // removing it would renumber every later atom.
  if (--t.Entries[i].Count == 0) t.Entries[i] = TAtomEntry();
  return 0;
}

uint32_t GlobalGetAtomNameW(ATOM atom, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::u16string name;
  if (atom > 0 && atom < 0xC000) {
    std::string digits = "#" + std::to_string(atom);
    name.assign(digits.begin(), digits.end());
  } else {
    TAtomTable& t = Atoms();
    std::lock_guard lock(t.Lock);
    const size_t i = atom - 0xC000u;
    if (atom < 0xC000 || i >= t.Entries.size() || t.Entries[i].Count == 0) return 0;
    name = t.Entries[i].Name;
  }
  // One place is kept for the terminator. With size 4, "hello" is stored as "hel" and 3 is
  // returned.
  const size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size) - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<uint32_t>(n);
}

bool SetPropW(HWND wnd, const char16_t* name, HANDLE data) {
  auto w = Find(wnd);
  if (!w || !name || !*name) return false;
  w->Props[PropKey(name)] = data;
  return true;
}
bool SetPropA(HWND wnd, const char* name, HANDLE data) {
  return name && SetPropW(wnd, FromAnsi(name).c_str(), data);
}
HANDLE GetPropW(HWND wnd, const char16_t* name) {
  auto w = Find(wnd);
  if (!w || !name) return 0;
  auto it = w->Props.find(PropKey(name));
  return it == w->Props.end() ? 0 : it->second;
}
HANDLE GetPropA(HWND wnd, const char* name) { return name ? GetPropW(wnd, FromAnsi(name).c_str()) : 0; }
HANDLE RemovePropW(HWND wnd, const char16_t* name) {
  auto w = Find(wnd);
  if (!w || !name) return 0;
  auto it = w->Props.find(PropKey(name));
  if (it == w->Props.end()) return 0;
  // The value is read before the erase, which invalidates the iterator.
  const HANDLE data = it->second;
  w->Props.erase(it);
  return data;
}
HANDLE RemovePropA(HWND wnd, const char* name) {
  return name ? RemovePropW(wnd, FromAnsi(name).c_str()) : 0;
}

}  // namespace qv::win
