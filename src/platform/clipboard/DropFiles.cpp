// CF_HDROP blocks and drop handles (DragDrop.h).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/clipboard/DragDrop.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::clip {

namespace {

// Builds and reads drop blocks: a header of little-endian words, then names that each end in a
// zero, with an empty name closing the list. MakeDropFiles writes the wide form, while
// ReadDropFiles takes wide and single-byte names. Handles are keys into one map shared under a
// lock: DropHandleFromBlock stores a block, the query functions parse it anew on each call through
// DropHandleNames, and DragFinish drops it.
void PutDropWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t DropWordAt(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Lock guards both Blocks and Next. Handles count up from 1, and finishing one does not give its
// number back for reuse.
struct TDropHandles {
  std::mutex Lock;
  std::map<HDROP, std::vector<uint8_t>> Blocks;
  HDROP Next = 1;
};

TDropHandles& DropHandles() {
  static TDropHandles handles;
  return handles;
}

// The names of the block behind a handle; false for a bad handle or block.
bool DropHandleNames(HDROP drop, std::vector<std::string>& names, TPoint* point, bool* nonClient) {
  TDropHandles& h = DropHandles();
  // Held through the parse as well as the lookup, because b refers into the map and a DragFinish
  // on another thread could erase it.
  std::lock_guard<std::mutex> guard(h.Lock);
  const auto it = h.Blocks.find(drop);
  if (it == h.Blocks.end()) return false;
  const std::vector<uint8_t>& b = it->second;
  if (!ReadDropFiles(b.data(), b.size(), names, point)) return false;
  // ReadDropFiles does not report the non-client flag, so it is read here from the word at byte
  // 12.
  if (nonClient) *nonClient = b.size() >= 16 && DropWordAt(b.data() + 12) != 0;
  return true;
}

}  // namespace

std::vector<uint8_t> MakeDropFiles(const std::vector<std::string>& names, TPoint point, bool nonClient) {
  std::vector<uint8_t> out(kDropFilesHeader, 0);
  // Header words: 0 is where the names start, 4 and 8 the point, 12 the non-client flag, 16 the
  // wide flag. A negative coordinate survives the casts: -5 is stored as 0xFFFFFFFB and read back
  // as -5.
  PutDropWord(out, 0, static_cast<uint32_t>(kDropFilesHeader));
  PutDropWord(out, 4, static_cast<uint32_t>(point.X));
  PutDropWord(out, 8, static_cast<uint32_t>(point.Y));
  PutDropWord(out, 12, nonClient ? 1 : 0);
  PutDropWord(out, 16, 1);
  for (const std::string& name : names) {
    // An empty name would be just a terminator, which ends the list for a reader and hides the
    // names after it.
    if (name.empty()) continue;
    for (const char16_t c : DecodeUtf8(name)) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
  }
  // The name "a" gives 61 00 00 00 and then 00 00 here. With no names this pair alone follows the
  // header, and ReadDropFiles accepts that as an empty list.
  out.insert(out.end(), {0, 0});
  return out;
}

// On false, names may hold those read before the bad one and point may be set, so callers go by
// the result first.
bool ReadDropFiles(const uint8_t* data, size_t size, std::vector<std::string>& names, TPoint* point) {
  names.clear();
  if (!data || size < kDropFilesHeader) return false;
  const uint32_t offset = DropWordAt(data);
  const bool wide = DropWordAt(data + 16) != 0;
  // An offset equal to size passes here, but then the loop finds no closing empty name and the
  // block is refused.
  if (offset < kDropFilesHeader || offset > size) return false;
  if (point) *point = {static_cast<int32_t>(DropWordAt(data + 4)), static_cast<int32_t>(DropWordAt(data + 8))};
  size_t at = offset;
  const size_t unit = wide ? 2 : 1;
  while (at + unit <= size) {
    // One name: up to its zero, which must lie inside the block.
    size_t end = at;
    bool terminated = false;
    while (end + unit <= size) {
      const uint32_t c = wide ? (uint32_t{data[end]} | (uint32_t{data[end + 1]} << 8)) : data[end];
      if (c == 0) {
        terminated = true;
        break;
      }
      end += unit;
    }
    if (!terminated) return false;
    if (end == at) return true;  // the empty name that ends the list
    // The limit counts characters, so that a name reads the same in either form.
    if ((end - at) / unit > kMaxDropPathChars || names.size() >= kMaxDropFiles) return false;
    if (wide) {
      std::u16string text;
      for (size_t i = at; i < end; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
      names.push_back(EncodeUtf8(text));
    } else {
      names.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    }
    at = end + unit;
  }
  // The list must end with its empty name inside the block.
  return false;
}

HDROP DropHandleFromBlock(std::vector<uint8_t> block) {
  TDropHandles& h = DropHandles();
  std::lock_guard<std::mutex> guard(h.Lock);
  const HDROP drop = h.Next++;
  h.Blocks[drop] = std::move(block);
  return drop;
}

// The pointer stays good while other handles come and go, and ends with DragFinish on this one.
// The lock covers only the lookup.
const std::vector<uint8_t>* DropBlock(HDROP drop) {
  TDropHandles& h = DropHandles();
  std::lock_guard<std::mutex> guard(h.Lock);
  const auto it = h.Blocks.find(drop);
  return it == h.Blocks.end() ? nullptr : &it->second;
}

win::UINT DragQueryFileA(HDROP drop, win::UINT index, char* buffer, win::UINT size) {
  std::vector<std::string> names;
  if (!DropHandleNames(drop, names, nullptr, nullptr)) return 0;
  // Asks for the number of names. It must precede the range check, which would refuse this index.
  if (index == 0xFFFFFFFF) return static_cast<win::UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::string& name = names[index];
  if (buffer && size > 0) {
    // One place is kept for the zero: "a.txt" into a buffer of 4 gives "a.t" and returns 3.
    // Without a buffer the full length comes back, not counting the zero.
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<win::UINT>(n);
  }
  return static_cast<win::UINT>(name.size());
}

win::UINT DragQueryFileW(HDROP drop, win::UINT index, char16_t* buffer, win::UINT size) {
  std::vector<std::string> names;
  if (!DropHandleNames(drop, names, nullptr, nullptr)) return 0;
  if (index == 0xFFFFFFFF) return static_cast<win::UINT>(names.size());
  if (index >= names.size()) return 0;
  // Decoded first, so that sizes and the returned length count UTF-16 units here, not bytes.
  const std::u16string name = DecodeUtf8(names[index]);
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(name.size(), size - 1);
    std::copy_n(name.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<win::UINT>(n);
  }
  return static_cast<win::UINT>(name.size());
}

bool DragQueryPoint(HDROP drop, TPoint& point) {
  std::vector<std::string> names;
  bool nonClient = false;
  if (!DropHandleNames(drop, names, &point, &nonClient)) return false;
  // The point is filled in for a non-client drop too; the result tells the two cases apart.
  return !nonClient;
}

void DragFinish(HDROP drop) {
  TDropHandles& h = DropHandles();
  std::lock_guard<std::mutex> guard(h.Lock);
  h.Blocks.erase(drop);
}

}  // namespace qv::clip
