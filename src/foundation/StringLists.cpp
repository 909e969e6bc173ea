/*
 * Keeps ordered lists of strings, each with an untyped object pointer, and converts them to and
 * from line-separated text, files, streams and stored form data. TStrings builds nearly everything
 * on a few virtual calls such as Get, Insert and Delete, and brackets bulk changes with a nested
 * update count; TStringList and TWideStringList answer those needs from a shared kind of pair
 * storage and ignore indexes out of range. Sorting, binary search and type-ahead rely on the same
 * comparison methods, so a list must be ordered by the comparison that later searches it. The
 * locale for narrow comparisons is set by a scope object around the loop.
 */
#include "foundation/StringLists.h"

#include <algorithm>
#include <cstring>

#include "foundation/CompareText.h"
#include "foundation/FormReader.h"
#include "foundation/Streams.h"
#include "platform/locale/Collation.h"

namespace qv {
namespace {

// Calls `line` with each line of the text (read up to its first zero).
template <typename Char, typename Line>
void ForEachLine(std::basic_string_view<Char> text, Line line) {
  // A carriage return, a line feed or the pair counts as one break. "a\r\n\r\nb\n" gives "a", ""
  // and "b": the break at the very end starts no further line.
  const size_t zero = text.find(Char(0));
  if (zero != text.npos) text = text.substr(0, zero);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
    line(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == Char('\r')) ++pos;
    if (pos < text.size() && text[pos] == Char('\n')) ++pos;
  }
}

// The comparison routines take an int length, so larger sizes are cut to INT32_MAX rather than
// wrapping negative.
int ClampedLength(size_t n) {
  return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

}  // namespace

// ---- TStrings ------------------------------------------------------------------------

void TStrings::BeginUpdate() {
  // Calls nest: SetUpdateState(true) comes with the first BeginUpdate and SetUpdateState(false)
  // with the EndUpdate that brings the count back to 0. An unmatched EndUpdate is ignored.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

void* TStrings::GetObject(int32_t) const {
  return nullptr;
}
void TStrings::PutObject(int32_t, void*) {}
void TStrings::SetCapacity(int32_t) {}
void TStrings::SetUpdateState(bool) {}

std::string TStrings::GetText() const {
  std::string text;
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    // Breaks stand between items, with none after the last. A list of "a" and "" therefore gives
    // "a\r\n", which SetText reads back as the single line "a".
    if (i > 0) text += "\r\n";
    text += Get(i);
  }
  return text;
}

std::unique_ptr<char[]> TStrings::GetTextBuffer() const {
  const std::string text = GetText();
  // One extra byte holds the closing zero, which the copy from c_str() includes. The caller owns
  // the buffer.
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer;
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
  BeginUpdate();
  try {
    const int32_t position = stream.CurrentPosition();
    const int32_t size = stream.TotalSize();
    std::string text;
    // Loads from the current position to the end, not the whole stream. If fewer bytes arrive than
    // the size promised, the text shrinks to what was read, so no filler zeros enter it.
    if (position >= 0 && size > position) {
      text.resize(static_cast<size_t>(size - position));
      const int32_t got = stream.Read(text.data(), size - position);
      text.resize(static_cast<size_t>(std::max(got, 0)));
    }
    SetText(text);
  } catch (...) {
    // SetUpdateState(false) must still be reached when reading raises, or the list would stay in
    // its updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SaveToFile(const std::string& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TStrings::SaveToStream(TStream& stream) const {
  const std::string text = GetText();
  // Stream counts are signed 32-bit, so a longer text is refused before a byte is written.
  if (text.size() > static_cast<size_t>(INT32_MAX)) AbortOperation();
  stream.WriteExact(text.data(), static_cast<int32_t>(text.size()));
}

void TStrings::Put(int32_t index, std::string s) {
  if (index < 0 || index >= GetCount() || Get(index) == s) return;
  // The general replacement deletes and reinserts, so the object pointer is fetched first and
  // carried over. TStringList overrides this and changes the text in place.
  void* object = GetObject(index);
  Delete(index);
  InsertObject(index, std::move(s), object);
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  // The list is emptied before the text is read, so the view must not point into the list's own
  // strings.
  Clear();
  ForEachLine(text, [this](std::string_view line) { Add(std::string(line)); });
  EndUpdate();
}

int32_t TStrings::Add(std::string s) {
  const int32_t index = GetCount();
  Insert(index, std::move(s));
  return index;
}

int32_t TStrings::AddObject(std::string s, void* object) {
  // The object goes to the index Add reports, not to the last one, because a sorted TStringList
  // may have put the string in the middle.
  const int32_t index = Add(std::move(s));
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  // The count is taken once before adding, so a list added to itself does not chase its own
  // growing end.
  const int32_t count = other.GetCount();
  for (int32_t i = 0; i < count; ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

void TStrings::Assign(const TStrings& source) {
  // Without this test, assigning a list to itself would clear the source before copying it.
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
  if (auto* strings = dynamic_cast<TStrings*>(source)) {
    Assign(*strings);
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::DefineStoredData(TReader& reader) {
  reader.TakePropertyIfNamed("Strings", [this](TReader& r) { ReadStoredItems(r); });
}

void TStrings::ReadStoredItems(TReader& reader) {
  if (!reader.SkipUnless(vaList)) return;
  // Ends the update on leaving the function, also when the reader raises part-way. It is set up
  // after the value-type test, so a value that is not a list leaves the items and the update state
  // alone.
  struct TUpdate {
    explicit TUpdate(TStrings* s) : s(s) { s->BeginUpdate(); }
    ~TUpdate() { s->EndUpdate(); }
    TStrings* s;
  } update(this);
  Clear();
  while (!reader.EndOfList()) Add(reader.ReadString());
  reader.ReadListEnd();
}

const TClassInfo& TStrings::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TStrings, TPersistent>("TStrings");
  return info;
}

const TClassInfo& TStringList::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TStringList, TStrings>("TStringList");
  return info;
}

void TStrings::Exchange(int32_t index1, int32_t index2) {
  BeginUpdate();
  // The first pair is saved because the next two calls overwrite it. Objects are set separately
  // from texts, as Put keeps the object already at the index.
  std::string s1 = Get(index1);
  void* o1 = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, std::move(s1));
  PutObject(index2, o1);
  EndUpdate();
}

// Takes no locale of its own; IndexOf, Find and Sort open a TCompareLocaleScope with CompareLocale
// around their calls.
int TStrings::CompareStrings(const char* a, const char* b) const {
  return CaseSensitive ? ComparePCharLocale(a, b) : ComparePCharLocaleNoCase(a, b);
}

int TStrings::ComparePrefix(const char* a, const char* b, int n) const {
  return CaseSensitive ? ComparePCharLocaleCount(a, b, n) : ComparePCharLocaleCountNoCase(a, b, n);
}

int32_t TStrings::IndexOf(const std::string& s) const {
  // Equality is the locale's, so with CaseSensitive off a text differing just in case matches. The
  // first match wins.
  TCompareLocaleScope scope(CompareLocale);
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (CompareStrings(Get(i).c_str(), s.c_str()) == 0) return i;
  return -1;
}

int32_t TStrings::IndexOfObject(const void* object) const {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::InsertObject(int32_t index, std::string s, void* object) {
  Insert(index, std::move(s));
  PutObject(index, object);
}

void TStrings::Move(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex) return;
  const int32_t count = GetCount();
  if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) return;
  BeginUpdate();
  std::string s = Get(fromIndex);
  void* object = GetObject(fromIndex);
  Delete(fromIndex);
  // toIndex is the item's final index, counted after the removal. Moving 0 to 2 in A, B, C, D
  // first leaves B, C, D and then gives B, C, A, D.
  InsertObject(toIndex, std::move(s), object);
  EndUpdate();
}

// ---- TStringList ---------------------------------------------------------------------

std::string TStringList::Get(int32_t index) const {
  return Strings(index);
}

// A bad index yields a reference to one shared empty string, so callers get an empty text instead
// of an error.
const std::string& TStringList::Strings(int32_t index) const {
  static const std::string empty;
  return pairs_.Valid(index) ? pairs_.Text(index) : empty;
}

void* TStringList::GetObject(int32_t index) const {
  return pairs_.Valid(index) ? pairs_.Object(index) : nullptr;
}

// Neither this nor Insert checks the order, so whoever writes into a sorted list directly must
// keep it ordered, or Find will miss items.
void TStringList::Put(int32_t index, std::string s) {
  if (pairs_.Valid(index)) pairs_.SetText(index, std::move(s));
}

void TStringList::PutObject(int32_t index, void* object) {
  if (pairs_.Valid(index)) pairs_.SetObject(index, object);
}

void TStringList::SetCapacity(int32_t capacity) {
  pairs_.SetCapacity(capacity);
}

void TStringList::SetCount(int32_t count) {
  pairs_.SetCount(count);
}

int32_t TStringList::Add(std::string s) {
  int32_t index = pairs_.Count();
  // Find sets the index even when it returns false, so its result is not needed here. Duplicates
  // are accepted, and a new one goes in front of its equals.
  if (sorted_) Find(s, index);
  Insert(index, std::move(s));
  return index;
}

void TStringList::Clear() {
  pairs_.Clear();
}

void TStringList::Delete(int32_t index) {
  if (pairs_.Valid(index)) pairs_.Delete(index);
}

void TStringList::DeleteString(const std::string& s) {
  const int32_t index = IndexOf(s);
  if (index >= 0) Delete(index);
}

void TStringList::Exchange(int32_t index1, int32_t index2) {
  if (pairs_.Valid(index1) && pairs_.Valid(index2)) pairs_.Exchange(index1, index2);
}

int32_t TStringList::IndexOf(const std::string& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  // When nothing matches, Find leaves the insertion point in index, which must not reach the
  // caller as a hit.
  int32_t index = -1;
  return Find(s, index) ? index : -1;
}

void TStringList::Insert(int32_t index, std::string s) {
  if (index < 0 || index > pairs_.Count()) return;
  pairs_.Insert(index, std::move(s), nullptr);
}

// Binary search for the first item not less than s. It does not stop at a match but keeps
// narrowing to the left: in "a", "b", "b", "c", looking for "b" hits index 1, then tests 0 and
// ends with index 1. If s is greater than all items, index is the count.
bool TStringList::Find(const std::string& s, int32_t& index) const {
  TCompareLocaleScope scope(OrdinalCompare ? 0 : CompareLocale);
  int32_t lo = 0, hi = pairs_.Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const char* item = pairs_.Text(mid).c_str();
    const int r = OrdinalCompare ? ComparePChar(item, s.c_str()) : CompareStrings(item, s.c_str());
    if (r < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (r == 0) found = true;
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // A list already marked sorted is taken to be in order, which is why SetSorted sorts before it
  // sets the mark.
  if (sorted_ || pairs_.Count() < 2) return;
  TCompareLocaleScope scope(CompareLocale);
  // A comparison that fails (an invalid locale) orders nothing; leave the list as it is.
  if (CompareStrings("", "") != 0) return;
  BeginUpdate();
  // The texts' sort keys, made once, compare as the texts do: the same quick sort over them
  // makes the same comparisons with the same outcomes, and so the same order (ties included),
  // without a locale comparison of two texts at each step.
  std::vector<std::string> keys(static_cast<size_t>(pairs_.Count()));
  // One empty key drops the keyed way for the whole list, since a text without a usable key could
  // not be placed among the others; QuickSort then compares the texts themselves.
  bool keyed = true;
  for (int32_t i = 0; keyed && i < pairs_.Count(); ++i) {
    keys[static_cast<size_t>(i)] = PCharLocaleSortKey(pairs_.Text(i).c_str(), !CaseSensitive);
    keyed = !keys[static_cast<size_t>(i)].empty();
  }
  if (keyed)
    QuickSortByKeys(keys, 0, pairs_.Count() - 1);
  else
    QuickSort(0, pairs_.Count() - 1);
  EndUpdate();
}

// The keys must move in step with the items, so each Exchange is paired with a swap of the same
// two keys. Partition, pivot choice and bounds have to match QuickSort, or the two would order
// ties differently.
void TStringList::QuickSortByKeys(std::vector<std::string>& keys, int32_t left, int32_t right) {
  int32_t i, j;
  do {
    i = left;
    j = right;
    // A copy, because the exchanges below can move the pivot's own slot.
    const std::string pivot = keys[static_cast<size_t>(left + (right - left) / 2)];
    do {
      while (i < right && keys[static_cast<size_t>(i)] < pivot) ++i;
      while (j > left && keys[static_cast<size_t>(j)] > pivot) --j;
      if (i <= j) {
        Exchange(i, j);
        std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses into the left part and loops on for the right. Keys c, a, b with pivot a become a,
    // c, b; the left part is then done, and the next round over the last two gives a, b, c.
    if (left < j) QuickSortByKeys(keys, left, j);
    left = i;
  } while (i < right);
}

// The partition compares texts directly and is used when sort keys are not to be had. Equal texts
// may change their relative order.
void TStringList::QuickSort(int32_t left, int32_t right) {
  int32_t i, j;
  do {
    i = left;
    j = right;
    const std::string pivot = pairs_.Text(left + (right - left) / 2);
    do {
      while (i < right && CompareStrings(pairs_.Text(i).c_str(), pivot.c_str()) < 0) ++i;
      while (j > left && CompareStrings(pairs_.Text(j).c_str(), pivot.c_str()) > 0) --j;
      if (i <= j) {
        Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j);
    left = i;
  } while (i < right);
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Must come before the mark is set, because Sort returns at once on a marked list. Switching the
  // mark off leaves the order as it stands.
  if (sorted) Sort();
  sorted_ = sorted;
}

// ---- TWideStringList -----------------------------------------------------------------

int32_t TWideStringList::Add(std::u16string s) {
  // The result is the new count, unlike TStrings::Add, which gives the index: the first string
  // added returns 1. AddObject follows suit and so subtracts 1 to reach the item.
  pairs_.Insert(pairs_.Count(), std::move(s), nullptr);
  return pairs_.Count();
}

int32_t TWideStringList::AddObject(std::u16string s, void* object) {
  const int32_t count = Add(std::move(s));
  pairs_.SetObject(count - 1, object);
  return count;
}

void TWideStringList::Insert(int32_t index, std::u16string s) {
  if (index < 0 || index > pairs_.Count()) return;
  pairs_.Insert(index, std::move(s), nullptr);
}

void TWideStringList::Delete(int32_t index) {
  if (pairs_.Valid(index)) pairs_.Delete(index);
}

void TWideStringList::Move(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex || !pairs_.Valid(fromIndex) || !pairs_.Valid(toIndex)) return;
  // Text and object are copied out before the deletion; as in TStrings::Move, toIndex is the
  // position after removal.
  std::u16string s = pairs_.Text(fromIndex);
  void* object = pairs_.Object(fromIndex);
  pairs_.Delete(fromIndex);
  pairs_.Insert(toIndex, std::move(s), object);
}

void TWideStringList::Exchange(int32_t index1, int32_t index2) {
  if (pairs_.Valid(index1) && pairs_.Valid(index2)) pairs_.Exchange(index1, index2);
}

std::u16string TWideStringList::Get(int32_t index) const {
  return Strings(index);
}

const std::u16string& TWideStringList::Strings(int32_t index) const {
  static const std::u16string empty;
  return pairs_.Valid(index) ? pairs_.Text(index) : empty;
}

void TWideStringList::Put(int32_t index, std::u16string s) {
  if (pairs_.Valid(index)) pairs_.SetText(index, std::move(s));
}

void* TWideStringList::GetObject(int32_t index) const {
  return pairs_.Valid(index) ? pairs_.Object(index) : nullptr;
}

void TWideStringList::PutObject(int32_t index, void* object) {
  if (pairs_.Valid(index)) pairs_.SetObject(index, object);
}

void TWideStringList::Clear() {
  pairs_.Clear();
}

void TWideStringList::SetText(std::u16string_view text) {
  Clear();
  ForEachLine(text, [this](std::u16string_view line) { Add(std::u16string(line)); });
}

int32_t TWideStringList::IndexOf(const std::u16string& s) const {
  // CompareLocale is passed straight to the comparison, so no locale scope is opened here. The
  // lengths of -1 make both texts end at their first zero, and a comparison that fails counts as
  // no match.
  const uint32_t flags = SORT_STRINGSORT | (CaseSensitive ? 0 : NORM_IGNORECASE);
  for (int32_t i = 0; i < pairs_.Count(); ++i)
    if (CompareStringW(CompareLocale, flags, pairs_.Text(i).c_str(), -1, s.c_str(), -1) ==
        CSTR_EQUAL)
      return i;
  return -1;
}

int TWideStringList::CompareStrings(const char16_t* a, const char16_t* b) const {
  return CaseSensitive ? CompareWidePCharLocale(a, b) : CompareWidePCharLocaleNoCase(a, b);
}

int TWideStringList::ComparePrefix(const char16_t* a, const char16_t* b, int n) const {
  return CaseSensitive ? CompareWidePCharLocaleCount(a, b, n)
                       : CompareWidePCharLocaleCountNoCase(a, b, n);
}

// This list keeps no sorted mark, so each call sorts anew, and later additions go to the end.
void TWideStringList::Sort() {
  if (pairs_.Count() < 2) return;
  TCompareLocaleScope scope(CompareLocale);
  if (CompareStrings(u"", u"") != 0) return;  // the comparison fails: nothing to order by
  QuickSort(0, pairs_.Count() - 1);
}

void TWideStringList::QuickSort(int32_t left, int32_t right) {
  int32_t i, j;
  do {
    i = left;
    j = right;
    const std::u16string pivot = pairs_.Text(left + (right - left) / 2);
    do {
      while (i < right && CompareStrings(pairs_.Text(i).c_str(), pivot.c_str()) < 0) ++i;
      while (j > left && CompareStrings(pairs_.Text(j).c_str(), pivot.c_str()) > 0) --j;
      if (i <= j) {
        pairs_.Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j);
    left = i;
  } while (i < right);
}

void TWideStringList::SetCapacity(int32_t capacity) {
  pairs_.SetCapacity(capacity);
}

// ---- Type-ahead --------------------------------------------------------------------------

namespace {

// Access to the two list kinds for the shared type-ahead search.
struct TNarrowAccess {
  using String = std::string;
  const TStrings& list;
  int32_t Count() const { return list.GetCount(); }
  // Returns a copy, where the wide counterpart returns a reference. The search binds either to a
  // const reference, which keeps the copy alive for as long as it is used.
  String Item(int32_t i) const { return list.Get(i); }
  int Full(const String& a, const String& b) const {
    return list.CompareStrings(a.c_str(), b.c_str());
  }
  int Prefix(const String& a, const String& b, int n) const {
    return list.ComparePrefix(a.c_str(), b.c_str(), n);
  }
  bool Bytewise(const String& a, const String& b, int n) const {
    return ComparePCharMax(a.c_str(), b.c_str(), n) == 0;
  }
};

struct TWideAccess {
  using String = std::u16string;
  const TWideStringList& list;
  int32_t Count() const { return list.GetCount(); }
  const String& Item(int32_t i) const { return list.Strings(i); }
  int Full(const String& a, const String& b) const {
    return list.CompareStrings(a.c_str(), b.c_str());
  }
  int Prefix(const String& a, const String& b, int n) const {
    return list.ComparePrefix(a.c_str(), b.c_str(), n);
  }
  bool Bytewise(const String& a, const String& b, int n) const {
    return CompareWidePCharMax(a.c_str(), b.c_str(), n) == 0;
  }
};

// The item begins with the text (the item is at least as long).
template <typename Access>
bool BeginsWith(const Access& access, bool caseSensitive, const typename Access::String& item,
                const typename Access::String& text) {
  // The length test comes first because a shorter item cannot contain the whole text. With case
  // sensitivity the leading units must be identical; otherwise the list's own prefix comparison
  // decides.
  if (item.size() < text.size()) return false;
  const int n = ClampedLength(text.size());
  return caseSensitive ? access.Bytewise(item, text, n) : access.Prefix(item, text, n) == 0;
}

template <typename Access>
int32_t FirstBeginningWith(const Access& access, bool caseSensitive,
                           const typename Access::String& text) {
  for (int32_t i = 0; i < access.Count(); ++i)
    if (BeginsWith(access, caseSensitive, access.Item(i), text)) return i;
  return -1;
}

// Finds the first item not less than the text; the result can equal the count. If that item is
// long enough but does not begin with the text, a scan of the whole list looks for one that does,
// and without a hit the binary result stands.
template <typename Access>
int32_t SortedPrefixPosition(const Access& access, bool caseSensitive,
                             const typename Access::String& text) {
  int32_t lo = 0, hi = access.Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (access.Full(access.Item(mid), text) < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (lo < access.Count()) {
    const auto& item = access.Item(lo);
    if (item.size() >= text.size() && access.Prefix(item, text, ClampedLength(text.size())) != 0) {
      const int32_t first = FirstBeginningWith(access, caseSensitive, text);
      if (first >= 0) return first;
    }
  }
  return lo;
}

template <typename Access>
int32_t FindPrefix(const Access& access, bool caseSensitive, uint32_t locale,
                   typename Access::String text, bool sorted) {
  if (text.empty()) return -1;
  // An unsorted list needs an item that begins with the full text; the text is not shortened as it
  // is below.
  if (!sorted) return FirstBeginningWith(access, caseSensitive, text);
  TCompareLocaleScope scope(locale);
  while (!text.empty()) {
    const int32_t i = SortedPrefixPosition(access, caseSensitive, text);
    if (i >= 0 && i < access.Count()) {
      const auto& item = access.Item(i);
      // Compares over the shorter of the two lengths, so an item shorter than the typed text still
      // matches when the text begins with it.
      const int n = ClampedLength(std::min(item.size(), text.size()));
      if (access.Prefix(item, text, n) == 0) return i;
    }
    // Drops the last unit and searches again, so the nearest item is still found. In "apple",
    // "banana", "cherry", the text "bx" first lands on "cherry", which fails; then "b" finds
    // "banana" and returns 1.
    text.pop_back();
  }
  // When not even the first unit matches, the choice falls on the first item; -1 is left for an
  // empty list.
  return access.Count() > 0 ? 0 : -1;
}

}  // namespace

// The sorted argument is the caller's word that the list is ordered by CompareStrings under its
// CompareLocale; it is not checked against the list.
int32_t FindStringsPrefix(const TStrings& list, const std::string& text, bool sorted) {
  return FindPrefix(TNarrowAccess{list}, list.CaseSensitive, list.CompareLocale, text, sorted);
}

int32_t FindWideStringsPrefix(const TWideStringList& list, const std::u16string& text,
                              bool sorted) {
  return FindPrefix(TWideAccess{list}, list.CaseSensitive, list.CompareLocale, text, sorted);
}

}  // namespace qv
