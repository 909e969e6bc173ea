#pragma once
// The bookmarks one reading of an RTF stream has made, found by name. A document may hold
// a hundred thousand of them, so the table is one flat array of the marks themselves (the
// name is the mark's own), probed by the hash of the name as the system code page spells
// it: that spelling is what tells two bookmarks apart.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TField;

class TReaderBookmarks {
 public:
  // The mark whose name spells name8 in the system code page, or nullptr.
  TField* Find(std::string_view name8) const;
  // The mark named name exactly (name8: its system code page spelling), or nullptr.
  TField* FindExact(std::string_view name8, std::u16string_view name) const;
  // Adds a mark no other mark's name spells like (name8).
  void Add(TField* mark, std::string_view name8);
  int32_t Count() const { return count_; }

 private:
  struct TSlot {
    size_t Hash = 0;
    TField* Mark = nullptr;  // nullptr: the slot is free
  };
  template <typename TSame>
  TField* Probe(std::string_view name8, TSame same) const;
  void Grow();
  std::vector<TSlot> slots_;  // a power of two long, at most half full
  int32_t count_ = 0;
};

}  // namespace qv
