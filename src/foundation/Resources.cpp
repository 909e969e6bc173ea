/*
 * Finds resources by name and type, and reads texts by id from packed byte tables. ResourceData is
 * the lookup behind both SaveResourceToFile and TResourceStream; it asks the ExtraResources table
 * first, so an entry there hides a program resource of the same name and type. It hands out
 * pointers into the tables, not copies. The id table functions go through TableCount before they
 * read any id or text.
 */
#include "foundation/Resources.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/AtomicFile.h"
#include "foundation/CompareText.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Streams.h"
#include "foundation/StringLists.h"

namespace qv {

QV_SERVICE_SLOT(const TResourceTable*, ExtraResources)

namespace {

const TResourceEntry* FindIn(const TResourceTable* table, std::string_view name,
                             std::string_view type) {
  if (!table) return nullptr;
  for (int32_t i = 0; i < table->Count; ++i) {
    const TResourceEntry& e = table->Entries[i];
    if (CompareTextFolded(e.Name, name) == 0 && CompareTextFolded(e.Type, type) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

TResourceBytes ResourceData(std::string_view name, std::string_view type) {
  const TResourceEntry* e = FindIn(ExtraResources(), name, type);
  if (!e) e = FindIn(&kProgramResources, name, type);
  if (!e || e->Size > INT32_MAX) return {};
  return {e->Data, static_cast<int32_t>(e->Size)};
}

bool SaveResourceToFile(std::string_view name, std::string_view type, const std::string& fileName) {
  const TResourceBytes bytes = ResourceData(name, type);
  if (!bytes.Data || fileName.empty()) return false;
  return SaveBytesAtomically(fileName, bytes.Data, static_cast<size_t>(bytes.Size));
}

namespace {

uint32_t TableU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The number of ids when the count, ids and entries fit in the table; 0 otherwise.
uint32_t TableCount(TResourceBytes table) {
  if (!table.Data || table.Size < 4) return 0;
  const uint32_t n = TableU32(table.Data);
  // The layout is a count, n ids and n entries of four bytes each, so 3 ids need at least 28
  // bytes. The 64-bit product keeps a huge count from wrapping round and passing the test.
  if (uint64_t{n} * 8 + 4 > static_cast<uint64_t>(table.Size)) return 0;
  return n;
}

int32_t TableId(TResourceBytes table, uint32_t i) {
  return static_cast<int32_t>(TableU32(table.Data + 4 + 4 * size_t{i}));
}

// The text of entry i; empty when it reaches past the table.
std::string TableText(TResourceBytes table, uint32_t n, uint32_t i) {
  const uint32_t entry = TableU32(table.Data + 4 + 4 * size_t{n} + 4 * size_t{i});
  // The upper 22 bits are the offset from the start of the table and the lower 10 the length, at
  // most 1023: 102412 is 100 * 1024 + 12, so 12 bytes at offset 100.
  const uint32_t offset = entry >> 10;
  const uint32_t length = entry & 1023;
  if (uint64_t{offset} + length > static_cast<uint64_t>(table.Size)) return {};
  return std::string(reinterpret_cast<const char*>(table.Data) + offset, length);
}

}  // namespace

std::string IdStringTableLookup(TResourceBytes table, int32_t id) {
  const uint32_t n = TableCount(table);
  if (n == 0) return {};
  // The halving relies on ids in rising signed order.
  uint32_t low = 0, high = n - 1;
  while (low <= high) {
    const uint32_t middle = low + (high - low) / 2;
    const int32_t value = TableId(table, middle);
    if (value == id) return TableText(table, n, middle);
    if (value < id) {
      low = middle + 1;
    } else {
      // high is unsigned, so 0 - 1 would wrap to the largest value and the search would run past
      // the table.
      if (middle == 0) break;
      high = middle - 1;
    }
  }
  return {};
}

void IdStringTableToStrings(TResourceBytes table, TStrings& list) {
  // Cleared first, so a malformed table leaves an empty list. Each id is stored as the object
  // pointer's value and must not be dereferenced.
  list.Clear();
  const uint32_t n = TableCount(table);
  for (uint32_t i = 0; i < n; ++i)
    list.AddObject(TableText(table, n, i),
                   reinterpret_cast<void*>(static_cast<intptr_t>(TableId(table, i))));
}

TResourceStream::TResourceStream(std::string_view name, std::string_view type) {
  const TResourceBytes bytes = ResourceData(name, type);
  SetPointer(const_cast<uint8_t*>(bytes.Data), bytes.Size);
}

}  // namespace qv
