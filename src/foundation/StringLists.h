// Lists of 8-bit strings (TStrings, TStringList) and UTF-16 strings (TWideStringList),
// each item with an attached object pointer, and the type-ahead search over them.
//
// Every comparison goes through the comparison locale (CompareText.h): a list compares
// with or without case (CaseSensitive, default off) and may carry its own locale
// (CompareLocale, 0 = the current comparison locale), pushed around each search and
// sort. Items compare as zero-terminated texts: an embedded zero ends the compared part.
//
// The lists own their strings but never the attached objects. Bad indexes are ignored
// (Get gives an empty string, GetObject nullptr).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Components.h"
#include "foundation/Exceptions.h"

namespace qv {

class TStream;

namespace detail {

// A block of Capacity (string, object) pairs of which the first Count are in use. A pair
// is two pointers, so inserting and deleting move plain memory; an empty string is held
// as nullptr.
template <typename String>
class TStringPairs {
 public:
  struct Pair {
    String* Text;
    void* Object;
  };

  TStringPairs() = default;
  ~TStringPairs() { SetCapacity(0); }
  TStringPairs(const TStringPairs&) = delete;
  TStringPairs& operator=(const TStringPairs&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool Valid(int32_t index) const { return index >= 0 && index < count_; }

  const String& Text(int32_t index) const {
    static const String empty;
    const String* s = pairs_[index].Text;
    return s ? *s : empty;
  }
  void* Object(int32_t index) const { return pairs_[index].Object; }
  void SetText(int32_t index, String text) { Assign(pairs_[index].Text, std::move(text)); }
  void SetObject(int32_t index, void* object) { pairs_[index].Object = object; }

  // Reallocates to `capacity` pairs (0 frees the block); pairs cut off lose their strings.
  void SetCapacity(int32_t capacity);
  // Capacity + 4 while Capacity <= 8, + 16 up to 64, + Capacity / 4 above.
  void Grow() {
    const int32_t step = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    SetCapacity(capacity_ + step);
  }
  // Sets Count, raising Capacity when needed; new pairs are empty, cut pairs released.
  void SetCount(int32_t count);
  // Inserts at 0 <= index <= Count, growing when full.
  void Insert(int32_t index, String text, void* object) {
    if (count_ == capacity_) Grow();
    std::memmove(static_cast<void*>(&pairs_[index + 1]), &pairs_[index],
                 sizeof(Pair) * (count_ - index));
    pairs_[index] = Pair{nullptr, object};
    ++count_;
    Assign(pairs_[index].Text, std::move(text));
  }
  void Delete(int32_t index) {
    delete pairs_[index].Text;
    --count_;
    std::memmove(static_cast<void*>(&pairs_[index]), &pairs_[index + 1],
                 sizeof(Pair) * (count_ - index));
  }
  void Exchange(int32_t a, int32_t b) { std::swap(pairs_[a], pairs_[b]); }
  void Clear() {
    if (count_ <= 0) return;
    SetCount(0);
    SetCapacity(0);
  }

 private:
  static void Assign(String*& slot, String text) {
    if (text.empty()) {
      delete slot;
      slot = nullptr;
    } else if (slot) {
      *slot = std::move(text);
    } else {
      slot = new String(std::move(text));
    }
  }

  std::unique_ptr<Pair[]> pairs_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

template <typename String>
void TStringPairs<String>::SetCapacity(int32_t capacity) {
  if (capacity < 0) return;
  std::unique_ptr<Pair[]> block;
  if (capacity > 0) {
    try {
      block.reset(new Pair[capacity]);
    } catch (const std::bad_alloc&) {
      RaiseOutOfMemory();
    }
  }
  for (int32_t i = capacity; i < count_; ++i) delete pairs_[i].Text;
  if (count_ > capacity) count_ = capacity;
  if (block && count_ > 0)
    std::memcpy(static_cast<void*>(block.get()), pairs_.get(), sizeof(Pair) * count_);
  pairs_ = std::move(block);
  capacity_ = capacity;
}

template <typename String>
void TStringPairs<String>::SetCount(int32_t count) {
  if (count < 0) return;
  if (count > capacity_) SetCapacity(count);
  for (int32_t i = count; i < count_; ++i) delete pairs_[i].Text;
  for (int32_t i = count_; i < count; ++i) pairs_[i] = Pair{nullptr, nullptr};
  count_ = count;
}

}  // namespace detail

// The abstract list of 8-bit strings with objects. The window framework's list controls
// implement it too.
class TStrings : public TPersistent {
  QV_PUBLISHED(TStrings)

 public:
  TStrings() = default;
  ~TStrings() override = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  bool CaseSensitive = false;   // comparisons respect case
  bool OrdinalCompare = false;  // TStringList::Find compares by byte value
  uint32_t CompareLocale = 0;   // 0: the current comparison locale; else pushed

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }

  virtual std::string Get(int32_t index) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual void* GetObject(int32_t index) const;
  // The strings joined by CR LF, none after the last.
  virtual std::string GetText() const;
  // Replaces the string when it differs (case counts), keeping the object.
  virtual void Put(int32_t index, std::string s);
  virtual void PutObject(int32_t index, void* object);
  virtual void SetCapacity(int32_t capacity);
  // Replaces the items by the lines of the text (up to its first zero): CR LF, a lone CR
  // and a lone LF end a line; LF CR ends a line and then an empty one; a final line
  // break adds no empty line.
  virtual void SetText(std::string_view text);
  // Result: the index of the new item.
  virtual int32_t Add(std::string s);
  virtual int32_t AddObject(std::string s, void* object);
  virtual void AddStrings(const TStrings& other);
  // Clears and adds the other list's strings and objects; the flags are not copied.
  virtual void Assign(const TStrings& source);
  // From a TStrings: the Assign above; from anything else: TPersistent::Assign.
  void Assign(TPersistent* source) override;
  // A form description stores the items as the property "Strings" (ReadStoredItems).
  void DefineStoredData(TReader& reader) override;
  // Reads a list of string values in place of the items, inside BeginUpdate/EndUpdate.
  // A value that is no list is skipped and the items stay.
  void ReadStoredItems(TReader& reader);
  virtual void Clear() = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Exchange(int32_t index1, int32_t index2);
  // GetText as a zero-terminated buffer that the caller owns.
  virtual std::unique_ptr<char[]> GetTextBuffer() const;
  // The first item equal to the string by the list's comparison; -1 if none.
  virtual int32_t IndexOf(const std::string& s) const;
  virtual void Insert(int32_t index, std::string s) = 0;
  // Opens the file for reading while others may read and write, then LoadFromStream. A
  // file that cannot be opened raises the silent abort.
  virtual void LoadFromFile(const std::string& fileName);
  // Replaces the items by the lines (SetText) of the bytes from the stream's position to
  // its end.
  virtual void LoadFromStream(TStream& stream);
  virtual void Move(int32_t fromIndex, int32_t toIndex);
  // Creates or truncates the file and writes SaveToStream into it; the silent abort when
  // it cannot be created or written.
  virtual void SaveToFile(const std::string& fileName) const;
  // Writes GetText (no final line break, no terminator); the silent abort when the stream
  // takes fewer bytes.
  virtual void SaveToStream(TStream& stream) const;

  int32_t IndexOfObject(const void* object) const;
  void InsertObject(int32_t index, std::string s, void* object);

  // The list's full comparison (locale, with or without case) of two items.
  int CompareStrings(const char* a, const char* b) const;
  // The list's prefix comparison of n characters.
  int ComparePrefix(const char* a, const char* b, int n) const;

 protected:
  // Called with true by the first BeginUpdate and with false by the last EndUpdate.
  virtual void SetUpdateState(bool updating);

 private:
  int32_t updateCount_ = 0;
};

// The array implementation of TStrings; may be kept sorted.
class TStringList : public TStrings {
  QV_PUBLISHED(TStringList)

 public:
  TStringList() = default;
  ~TStringList() override = default;

  std::string Get(int32_t index) const override;
  int32_t GetCount() const override { return pairs_.Count(); }
  void* GetObject(int32_t index) const override;
  void Put(int32_t index, std::string s) override;
  void PutObject(int32_t index, void* object) override;
  void SetCapacity(int32_t capacity) override;
  // Sorted: inserted at the position Find gives (before the first equal item);
  // unsorted: appended. Result: the index.
  int32_t Add(std::string s) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Exchange(int32_t index1, int32_t index2) override;
  int32_t IndexOf(const std::string& s) const override;
  // Inserts with a nil object at 0 <= index <= Count, sorted or not.
  void Insert(int32_t index, std::string s) override;

  // Binary search: true when found; `index` is the first item not less than the string
  // (the first equal item, or where the string would be inserted). Byte-value order
  // when OrdinalCompare is set, else the list's comparison.
  virtual bool Find(const std::string& s, int32_t& index) const;
  // Quick sort with the list's comparison; nothing when Sorted.
  virtual void Sort();

  // The string of an item without a copy (valid until the item changes).
  const std::string& Strings(int32_t index) const;
  void DeleteString(const std::string& s);
  bool Sorted() const { return sorted_; }
  // Switching on sorts the list first.
  void SetSorted(bool sorted);
  int32_t GetCapacity() const { return pairs_.Capacity(); }
  void Grow() { pairs_.Grow(); }
  // Sets Count (raising Capacity when needed); new items are empty with nil objects.
  void SetCount(int32_t count);

 private:
  void QuickSort(int32_t left, int32_t right);
  void QuickSortByKeys(std::vector<std::string>& keys, int32_t left, int32_t right);

  detail::TStringPairs<std::string> pairs_;
  bool sorted_ = false;
};

// A list of UTF-16 strings with objects.
class TWideStringList {
 public:
  TWideStringList() = default;
  virtual ~TWideStringList() = default;
  TWideStringList(const TWideStringList&) = delete;
  TWideStringList& operator=(const TWideStringList&) = delete;

  uint32_t CompareLocale = 0;  // see IndexOf and Sort
  bool CaseSensitive = false;

  int32_t GetCount() const { return pairs_.Count(); }
  int32_t GetCapacity() const { return pairs_.Capacity(); }
  // Appends with a nil object. Result: the new Count (not the index).
  int32_t Add(std::u16string s);
  int32_t AddObject(std::u16string s, void* object);
  void Insert(int32_t index, std::u16string s);
  void Delete(int32_t index);
  void Move(int32_t fromIndex, int32_t toIndex);
  void Exchange(int32_t index1, int32_t index2);
  std::u16string Get(int32_t index) const;
  const std::u16string& Strings(int32_t index) const;
  void Put(int32_t index, std::u16string s);
  void* GetObject(int32_t index) const;
  void PutObject(int32_t index, void* object);
  void Clear();
  // Clears, then adds the lines of the text with the line rules of TStrings::SetText.
  void SetText(std::u16string_view text);
  // The first item equal by string sort in the list's own CompareLocale (0: the user
  // default; the comparison locale is not used), case ignored unless CaseSensitive.
  int32_t IndexOf(const std::u16string& s) const;
  // Quick sort with the list's comparison in the comparison locale (CompareLocale pushed
  // when not 0).
  void Sort();
  void SetCapacity(int32_t capacity);
  void Grow() { pairs_.Grow(); }

  int CompareStrings(const char16_t* a, const char16_t* b) const;
  int ComparePrefix(const char16_t* a, const char16_t* b, int n) const;

 private:
  void QuickSort(int32_t left, int32_t right);

  detail::TStringPairs<std::u16string> pairs_;
};

// Type-ahead: the index of the item that best matches what the user has typed, or -1.
// Unsorted mode: the first item that begins with the text. Sorted mode (the list is
// sorted by its comparison): the item that matches the longest beginning of the text;
// when no beginning matches, 0.
int32_t FindStringsPrefix(const TStrings& list, const std::string& text, bool sorted);
int32_t FindWideStringsPrefix(const TWideStringList& list, const std::u16string& text, bool sorted);

}  // namespace qv
