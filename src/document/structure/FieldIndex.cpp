#include "document/structure/FieldIndex.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/model/FieldInstructions.h"
#include "document/model/TextOptions.h"
#include "foundation/CompareText.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

TField* EntryAt(const TList& list, int32_t i) {
  return static_cast<TField*>(list.Get(i));
}

// Stores the item at index i (overwriting) or appends it.
void StoreAt(TList& list, int32_t i, void* item) {
  if (i < list.Count()) {
    list.Put(i, item);
  } else {
    list.Add(item);
  }
}

void CutTo(TList& list, int32_t n) {
  if (list.Count() > n) list.SetCount(n);
}

// Start not after the range's end and End not before its start.
bool OverlapsOrTouches(const TField& f, const TDocRange& r) {
  return CompareDocPos(f.Start, r.End) <= 0 && CompareDocPos(f.End, r.Start) >= 0;
}

bool KindMatches(int32_t entryKind, int32_t kind) {
  if (kind == kAnyField)
    return entryKind != etBookmark && entryKind != etNoteText && entryKind != etHeaderFooterText &&
           entryKind != etLockedRegion;
  if (kind == etNoteReference) return entryKind == etNoteReference || entryKind == etNoteNumber;
  return entryKind == kind;
}

// The code is in the set.
bool CodeInSet(const TFieldCodeSet& excluded, int32_t code) {
  return code >= 0 && code < static_cast<int32_t>(excluded.size()) &&
         excluded.test(static_cast<size_t>(code));
}

// The innermost look-up at the caret, retried with the inclusive test when it finds nothing.
TField* FindAtCaret(TDoc& doc, int32_t code, int32_t kind) {
  const TFieldCodeSet none;
  TField* f = FindInnermostField(doc, doc.Caret, nullptr, none, code, kind);
  if (!f) {
    TFlagScope flags(doc);
    flags.On(dfFieldLookupInclusive);
    f = FindInnermostField(doc, doc.Caret, nullptr, none, code, kind);
  }
  return f;
}

void AddNote(TDoc& doc, TField* noteText, bool unique) {
  if (!noteText) return;
  TList& list = noteText->IsEndnote ? doc.SelEndnotes : doc.SelFootnotes;
  if (unique && list.Contains(noteText)) return;
  list.Add(noteText);
}

// Stable insertion sort by the position of the reference marks; notes without one stay.
void SortByReferenceMark(TList& list) {
  for (int32_t i = 1; i < list.Count(); ++i) {
    const TField* ref = EntryAt(list, i)->RefMarkField();
    if (!ref) continue;
    for (int32_t t = 0; t < i; ++t) {
      const TField* other = EntryAt(list, t)->RefMarkField();
      if (other && CompareDocPos(other->Start, ref->Start) > 0) {
        list.Move(i, t);
        break;
      }
    }
  }
}

}  // namespace

namespace {

// The pass number of the next relinking (process-wide, so that an entry moved to another
// document never sees a stale pass as its own).
uint32_t NextRelinkPass() {
  static uint32_t pass = 0;
  if (++pass == 0) pass = 1;  // 0 means never met
  return pass;
}

// The entries open at a point of the relinking walk, innermost last. An entry that closes
// below the top leaves a hole that is dropped once everything above it has closed, so
// closing costs constant time however the entries cross; the innermost open entry is
// always the last one.
class TOpenEntries {
 public:
  TOpenEntries() : stack_{nullptr} {}
  // The innermost open entry, or nullptr.
  TField* Innermost() const { return stack_.back(); }
  void Push(TField* field) {
    field->IndexStackSlot = static_cast<uint32_t>(stack_.size());
    stack_.push_back(field);
    ++open_;
  }
  // Takes the entry off, wherever it stands; false when it is not open in this pass.
  bool Pop(TField* field, uint32_t pass) {
    const size_t slot = field->IndexStackSlot;
    if (field->IndexStartPass != pass || slot == 0 || slot >= stack_.size() || stack_[slot] != field)
      return false;
    stack_[slot] = nullptr;
    --open_;
    while (stack_.size() > 1 && !stack_.back()) stack_.pop_back();
    return true;
  }
  bool Empty() const { return open_ == 0; }

 private:
  // Slot 0 stands for "no entry"; a closed entry below the top leaves nullptr.
  std::vector<TField*> stack_;
  size_t open_ = 0;
};

// Some byte of the text is a field mark's code (30 or 31): eight bytes at a time, the bytes
// xor 30 tested for one below 2. Text, values and codes alike count, so a hit may be false.
bool MayHoldFieldCode(const uint8_t* d, int32_t n) {
  static_assert(tcFieldStart == 30 && tcFieldEnd == 31);
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, d + i, 8);
    const uint64_t y = x ^ (kOnes * 30);
    if ((y - kOnes * 2) & ~y & kHigh) return true;
  }
  for (; i < n; ++i)
    if ((d[i] & 0xFE) == 30) return true;
  return false;
}

// The field marks of the paragraph's encoded text, counted up to `most`.
int32_t FieldMarksUpTo(const TPar& par, int32_t most) {
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  if (!MayHoldFieldCode(d, n)) return 0;
  int32_t count = 0;
  for (int32_t off = 0; off + kTagSize <= n && count < most;) {
    if (d[off] != 0) {
      off += TextRunLength(d + off, n - off);
      continue;
    }
    if (d[off + 1] == tcFieldStart || d[off + 1] == tcFieldEnd) ++count;
    off += kTagSize;
  }
  return count;
}

// The paragraph's encoded text holds a field mark.
bool HasFieldMark(const TPar& par) {
  return FieldMarksUpTo(par, 1) > 0;
}

// Appends the field marks of paragraph p to the list. A paragraph with marks is normalised
// first (that puts its marks in their canonical order); one without is left as it is.
void ReadParagraphMarks(TDoc& doc, int32_t p, std::vector<TFieldMarkAt>& marks) {
  TPar* par = doc.Par(p);
  if (!(par->Flags & pfNormalized)) {
    if (!HasFieldMark(*par)) return;
    par->Normalize();
  }
  ForEachFieldMark(*par, 0, par->Text.Count(), 0,
                   [&](TField* field, bool endMark, int32_t counter) {
                     marks.push_back({field->Handle(), p, counter, endMark, false});
                     return true;
                   });
}

// Reads the marks of the paragraphs a load noted (those still in paragraphs 0 .. lastPar) into
// the empty list; false when they are not all the marks the notes count (the list is left
// empty then, for a read of the whole text).
bool ReadNotedParagraphMarks(TDoc& doc, int32_t lastPar, std::vector<TFieldMarkAt>& marks) {
  std::vector<const TPar*>& noted = doc.FieldIndexEdits.NotedParagraphs;
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  // A filter of the noted addresses answers most paragraphs with one bit; the search only
  // confirms the ones it lets through.
  auto slot = [](const TPar* par) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(par) * 0x9E3779B97F4A7C15ull) >> 52);
  };
  std::bitset<4096> maybe;
  for (const TPar* par : noted) maybe.set(slot(par));
  for (int32_t p = 0; p <= lastPar && !noted.empty(); ++p) {
    const TPar* par = doc.Par(p);
    if (maybe.test(slot(par)) && std::binary_search(noted.begin(), noted.end(), par))
      ReadParagraphMarks(doc, p, marks);
  }
  if (static_cast<int64_t>(marks.size()) == doc.FieldIndexEdits.NotedMarks) {
    ++doc.FieldIndexEdits.NotedReads;
    return true;
  }
  marks.clear();
  return false;
}

// The index of the first mark of the list in paragraph par or behind it.
size_t FirstMarkFrom(const std::vector<TFieldMarkAt>& marks, int32_t par) {
  return static_cast<size_t>(
      std::lower_bound(marks.begin(), marks.end(), par,
                       [](const TFieldMarkAt& m, int32_t p) { return m.Par < p; }) -
      marks.begin());
}

// A bookmark name that a relinking took out of the document-order list, or put into it.
struct TNameChange {
  std::string Name;
  void* Object = nullptr;
};

// The comparison locale that the sorted name list compares in.
uint32_t SortedNamesLocale(const TStringList& names) {
  TCompareLocaleScope scope(names.CompareLocale);
  return CompareLocale();
}

// Sorts the name list whole from the document-order list, and notes whether every name differs
// from its neighbour.
void SortBookmarkNamesWhole(TDoc& doc) {
  TStringList& sorted = doc.SortedBookmarkNames;
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  sorted.SetSorted(false);
  sorted.Assign(doc.BookmarkNames);
  sorted.SetSorted(true);
  edits.SortedNamesLocale = SortedNamesLocale(sorted);
  edits.SortedNamesCodePage = GetACP();
  TCompareLocaleScope scope(sorted.CompareLocale);
  // A locale that cannot compare leaves the list unsorted: never changed in place then.
  bool distinct = sorted.CompareStrings("", "") == 0;
  for (int32_t i = 0; distinct && i + 1 < sorted.GetCount(); ++i)
    distinct = sorted.CompareStrings(sorted.Strings(i).c_str(), sorted.Strings(i + 1).c_str()) != 0;
  edits.SortedNamesDistinct = distinct;
}

// Puts the net change of the document-order list into the sorted one by binary search. Only
// when the list was sorted whole in today's comparison with no two names equal, and no name
// taken out or put in meets an equal one: the order is then the one sorting whole gives, ties
// being the only place where a quick sort's order depends on the list's history. False when
// that does not hold (the list may be half changed then: the caller sorts it whole).
bool ChangeSortedNamesInPlace(TDoc& doc, std::vector<TNameChange>& removed,
                              std::vector<TNameChange>& added, int32_t countBefore) {
  TStringList& sorted = doc.SortedBookmarkNames;
  const TFieldIndexEdits& edits = doc.FieldIndexEdits;
  if (!edits.SortedNamesDistinct || !sorted.Sorted() || sorted.GetCount() != countBefore ||
      edits.SortedNamesLocale != SortedNamesLocale(sorted) ||
      edits.SortedNamesCodePage != GetACP())
    return false;
  // A bookmark that only moved in the document-order list keeps its place in the sorted one.
  std::unordered_map<const void*, size_t> removedAt;
  for (size_t r = 0; r < removed.size(); ++r)
    if (!removedAt.emplace(removed[r].Object, r).second) return false;
  std::vector<bool> kept(removed.size(), false);
  size_t changes = removed.size() + added.size();
  for (TNameChange& a : added) {
    const auto found = removedAt.find(a.Object);
    if (found == removedAt.end() || kept[found->second] || removed[found->second].Name != a.Name)
      continue;
    kept[found->second] = true;
    a.Object = nullptr;
    changes -= 2;
  }
  // Past a few dozen changes one sort costs less than the searches and moves.
  if (changes > 64) return false;
  TCompareLocaleScope scope(sorted.CompareLocale);
  for (size_t r = 0; r < removed.size(); ++r) {
    if (kept[r]) continue;
    int32_t index = 0;
    if (!sorted.Find(removed[r].Name, index) || sorted.GetObject(index) != removed[r].Object)
      return false;
    if (index + 1 < sorted.GetCount() &&
        sorted.CompareStrings(removed[r].Name.c_str(), sorted.Strings(index + 1).c_str()) == 0)
      return false;
    sorted.Delete(index);
  }
  for (TNameChange& a : added) {
    if (!a.Object) continue;
    int32_t index = 0;
    if (sorted.Find(a.Name, index)) return false;
    sorted.InsertObject(index, std::move(a.Name), a.Object);
  }
  return sorted.GetCount() == doc.BookmarkNames.GetCount();
}

// Rebuilds the entry list, the links, the bookmark and locked lists and every entry's position
// from the mark list, as a walk over the text in document order would: each entry is listed at
// its first start mark and closed at its first end mark; a repeated mark, or an end mark whose
// entry is not open, is passed over (and the index is not well formed). So every link points to
// an entry met before, and no chain of links can loop. Bookmark names are compared with the
// list's for the marks of paragraphs namesFrom .. namesTo (an entry met elsewhere that still
// stands at its place in the list kept its name: renaming rebuilds the index whole).
void RelinkFromMarks(TDoc& doc, int32_t namesFrom, int32_t namesTo) {
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  const uint32_t pass = NextRelinkPass();
  TOpenEntries open;
  int32_t i = 0;
  int32_t j = 0;
  int32_t k = 0;
  bool bookmarksChanged = false;
  bool wellFormed = true;
  const int32_t namesBefore = doc.BookmarkNames.GetCount();
  std::vector<TNameChange> removedNames, addedNames;
  for (TFieldMarkAt& m : edits.Marks) {
    m.Counted = false;
    TField* field = HandleTo<TField>(m.Handle);
    if (!field) continue;
    if (m.End) {
      if (field->IndexEndPass == pass) {  // a repeated end mark
        wellFormed = false;
        continue;
      }
      field->IndexEndPass = pass;
      m.Counted = true;
      MakeDocPos(m.Par, m.Counter, field->End);
      if (!open.Pop(field, pass)) wellFormed = false;
      field->OuterAtEnd = HandleOf(open.Innermost());
      continue;
    }
    if (field->IndexStartPass == pass) {  // a repeated start mark
      wellFormed = false;
      continue;
    }
    field->IndexStartPass = pass;
    m.Counted = true;
    MakeDocPos(m.Par, m.Counter, field->Start);
    field->OuterAtStart = HandleOf(open.Innermost());
    field->OuterAtEnd = 0;
    StoreAt(doc.FieldEntries, i++, field);
    open.Push(field);
    if (field->EntryType == etBookmark) {
      const bool listed = j < doc.BookmarkNames.GetCount();
      if (listed && doc.BookmarkNames.GetObject(j) == field &&
          (m.Par < namesFrom || m.Par > namesTo)) {
        ++j;
      } else {
        std::string name = WideToSystem(field->Instruction);
        if (!listed) {
          addedNames.push_back({name, field});
          doc.BookmarkNames.AddObject(std::move(name), field);
          bookmarksChanged = true;
        } else if (doc.BookmarkNames.Strings(j) != name ||
                   doc.BookmarkNames.GetObject(j) != field) {
          bookmarksChanged = true;
          removedNames.push_back({doc.BookmarkNames.Strings(j), doc.BookmarkNames.GetObject(j)});
          addedNames.push_back({name, field});
          doc.BookmarkNames.Put(j, std::move(name));
          doc.BookmarkNames.PutObject(j, field);
        }
        ++j;
      }
    } else if (field->EntryType == etLockedRegion) {
      StoreAt(doc.LockedEntries, k++, field);
    }
  }
  CutTo(doc.FieldEntries, i);
  if (bookmarksChanged || doc.BookmarkNames.GetCount() != j) {
    while (doc.BookmarkNames.GetCount() > j) {
      const int32_t last = doc.BookmarkNames.GetCount() - 1;
      removedNames.push_back({doc.BookmarkNames.Strings(last), doc.BookmarkNames.GetObject(last)});
      doc.BookmarkNames.Delete(last);
    }
    if (!ChangeSortedNamesInPlace(doc, removedNames, addedNames, namesBefore))
      SortBookmarkNamesWhole(doc);
  }
  CutTo(doc.LockedEntries, k);
  edits.WellFormed = wellFormed && open.Empty();
}

// Replaces the marks of paragraphs lo .. hiOld (numbered as at the last update) by those read
// from today's paragraphs lo .. hi, and moves the marks behind them by hi - hiOld paragraphs.
// Answers whether the marks read are the same entries in the same order as those replaced
// (only their positions may differ).
bool ReplaceWindowMarks(TDoc& doc, int32_t lo, int32_t hiOld, int32_t hi) {
  std::vector<TFieldMarkAt>& marks = doc.FieldIndexEdits.Marks;
  const size_t from = FirstMarkFrom(marks, lo);
  const size_t to = std::max(from, FirstMarkFrom(marks, hiOld + 1));
  std::vector<TFieldMarkAt> window;
  for (int32_t p = lo; p <= hi; ++p) ReadParagraphMarks(doc, p, window);
  bool same = window.size() == to - from;
  for (size_t t = 0; same && t < window.size(); ++t) {
    const TFieldMarkAt& old = marks[from + t];
    same = old.Handle == window[t].Handle && old.End == window[t].End;
    window[t].Counted = old.Counted;
  }
  const int32_t shift = hi - hiOld;
  if (shift != 0)
    for (size_t t = to; t < marks.size(); ++t) marks[t].Par += shift;
  if (same) {
    std::copy(window.begin(), window.end(), marks.begin() + static_cast<std::ptrdiff_t>(from));
  } else {
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(from),
                marks.begin() + static_cast<std::ptrdiff_t>(to));
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(from), window.begin(), window.end());
  }
  return same;
}

// The same entries in the same order as before: only the positions of the marks that count
// are brought up to date (the links and lists hold).
void MovePositions(TDoc& doc, int32_t lo, int32_t hi) {
  const std::vector<TFieldMarkAt>& marks = doc.FieldIndexEdits.Marks;
  for (size_t t = FirstMarkFrom(marks, lo); t < marks.size() && marks[t].Par <= hi; ++t) {
    const TFieldMarkAt& m = marks[t];
    TField* field = m.Counted ? HandleTo<TField>(m.Handle) : nullptr;
    if (field) MakeDocPos(m.Par, m.Counter, m.End ? field->End : field->Start);
  }
}

// Steps 6 and 7 of every update: the locked ranges from the locked entries, the flags.
void FinishUpdate(TDoc& doc) {
  TCompoundFragment& ranges = *doc.LockedRanges;
  if (doc.LockedEntries.Count() == 0) {
    ranges.Reset();
  } else {
    ranges.SetCount(doc.LockedEntries.Count());
    for (int32_t n = 0; n < doc.LockedEntries.Count(); ++n)
      ranges.Range(n) = EntryAt(doc.LockedEntries, n)->Range();
  }
  doc.MergedLockedRanges->Assign(ranges);
  doc.MergedLockedRanges->Normalize();
  doc.SetFlag(dfFieldIndexStale, false);
  doc.SetFlag(dfIndexEntriesValid, false);
}

}  // namespace

void BeginFieldMarkNotes(TDoc& doc) {
  EndFieldMarkNotes(doc);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TPar& par = *doc.Par(p);
    if (MayHoldFieldCode(par.Text.Data(), par.Text.Count())) return;
  }
  doc.FieldIndexEdits.NotesKept = true;
}

int32_t CountFieldMarks(const TPar& par) {
  return FieldMarksUpTo(par, INT32_MAX);
}

void NoteFieldMarks(TDoc& doc, const TPar& par, int32_t written) {
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  if (!edits.NotesKept) return;
  edits.NotedMarks += written;
  if (edits.NotedParagraphs.empty() || edits.NotedParagraphs.back() != &par)
    edits.NotedParagraphs.push_back(&par);
}

void EndFieldMarkNotes(TDoc& doc) {
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  edits.NotesKept = false;
  edits.NotedMarks = 0;
  std::vector<const TPar*>().swap(edits.NotedParagraphs);
}

void NoteFieldIndexEdit(TDoc& doc, int32_t first, int32_t oldLast, int32_t newLast) {
  EndFieldMarkNotes(doc);
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  const bool stale = doc.Flag(dfFieldIndexStale);
  doc.SetFlag(dfFieldIndexStale, true);
  const bool whole = stale ? !edits.Active || doc.ScanFirstParagraph == kMixed : !edits.MarksValid;
  if (whole || first < 0 || oldLast < first || newLast < first) {
    edits.Active = false;
    doc.ScanFirstParagraph = kMixed;
    return;
  }
  const int32_t shift = newLast - oldLast;
  if (!stale) {
    edits.SavedLast = doc.ScanLastParagraph;
    edits.Active = true;
    edits.First = first;
    edits.Last = newLast;
    edits.Shift = shift;
  } else {
    // A range a caller asked to rescan meanwhile joins the window (it moved no paragraphs).
    edits.First = std::min(edits.First, std::max(doc.ScanFirstParagraph, 0));
    if (doc.ScanLastParagraph == kNone || edits.Last == kNone)
      edits.Last = kNone;
    else
      edits.Last = std::max(edits.Last, doc.ScanLastParagraph);
    // Then this edit: paragraphs first .. oldLast became first .. newLast.
    auto map = [&](int32_t p, int32_t inside) {
      return p < first ? p : p > oldLast ? p + shift : inside;
    };
    edits.First = std::min(map(edits.First, first), first);
    if (edits.Last != kNone) edits.Last = std::max(map(edits.Last, newLast), newLast);
    edits.Shift += shift;
  }
  doc.ScanFirstParagraph = edits.First;
  doc.ScanLastParagraph = edits.Last;
}

void UpdateFieldIndex(TDoc& doc) {
  if (!doc.Flag(dfFieldIndexStale)) return;
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  const int32_t lastPar = doc.ParCount() - 1;
  const bool window = edits.Active;
  edits.Active = false;
  // A window reported past today's last paragraph does not fit the document: read it whole.
  const bool fits = !window || edits.Last == kNone || edits.Last <= lastPar;
  if (doc.ScanFirstParagraph != kMixed && edits.MarksValid && fits) {
    EndFieldMarkNotes(doc);
    int32_t first = std::max(doc.ScanFirstParagraph, 0);
    int32_t last = doc.ScanLastParagraph == kNone ? lastPar : doc.ScanLastParagraph;
    int32_t shift = 0;
    if (window) {
      // The edited paragraphs and any range a caller added; afterwards the range is what the
      // steps would have left for a full rebuild.
      first = std::max(std::min(edits.First, doc.ScanFirstParagraph), 0);
      last = edits.Last == kNone ? lastPar : std::max(edits.Last, last);
      shift = edits.Shift;
      doc.ScanFirstParagraph = kMixed;
      doc.ScanLastParagraph = edits.SavedLast;
    }
    last = std::min(last, lastPar);
    if (first <= last + 1 && last - shift >= first - 1) {
      const bool same = ReplaceWindowMarks(doc, first, last - shift, last);
      if (same && shift == 0) {
        MovePositions(doc, first, last);
      } else {
        RelinkFromMarks(doc, first, last);
      }
      if (window) ++edits.WindowUpdates;
      FinishUpdate(doc);
      return;
    }
    doc.ScanFirstParagraph = kMixed;
  }
  // The whole text read again.
  doc.ScanFirstParagraph = kMixed;
  if (window) doc.ScanLastParagraph = edits.SavedLast;
  edits.Marks.clear();
  if (!edits.NotesKept || !ReadNotedParagraphMarks(doc, lastPar, edits.Marks))
    for (int32_t p = 0; p <= lastPar; ++p) ReadParagraphMarks(doc, p, edits.Marks);
  EndFieldMarkNotes(doc);
  edits.MarksValid = true;
  RelinkFromMarks(doc, 0, lastPar);
  FinishUpdate(doc);
}

int32_t CompareIndexEntries(TDoc&, const TList& list, int32_t a, int32_t b) {
  const TField* fa = EntryAt(list, a);
  const TField* fb = EntryAt(list, b);
  const int c = CompareWidePCharLocale(fa->Instruction.c_str(), fb->Instruction.c_str());
  if (c == 0) return CompareDocPos(fa->Start, fb->Start);
  return c < 0 ? -1 : 1;
}

bool BookmarkExists(TDoc& doc, const std::string& name, const TStrings* extra) {
  if (!doc.Flag(dfLoading)) UpdateFieldIndex(doc);
  int32_t index = 0;
  if (doc.SortedBookmarkNames.Find(name, index)) return true;
  return extra && extra->IndexOf(name) >= 0;
}

void BuildIndexEntryList(TDoc& doc) {
  if (doc.Flag(dfIndexEntriesValid)) return;
  UpdateFieldIndex(doc);
  TList& list = doc.IndexEntries;
  int32_t n = 0;
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    TField* f = EntryAt(doc.FieldEntries, i);
    if (f->IsIndexEntry()) StoreAt(list, n++, f);
  }
  CutTo(list, n);
  if (TextOptions().XESort() != 1) {
    auto compare = [&doc, &list](int32_t a, int32_t b) {
      return CompareIndexEntries(doc, list, a, b);
    };
    auto exchange = [&list](int32_t a, int32_t b) { list.Exchange(a, b); };
    SortIndexRange(0, list.Count() - 1, compare, exchange);
  }
  doc.SetFlag(dfIndexEntriesValid, true);
}

void GetFieldRange(TDoc& doc, const TField& field, TDocRange& range) {
  UpdateFieldIndex(doc);
  range = field.Range();
}

bool GetFieldParagraphs(TDoc& doc, const TField& field, TDocRange& range) {
  GetFieldRange(doc, field, range);
  if (range.Start.Par < 0 || range.End.Par >= doc.ParCount() || range.Start.Par > range.End.Par)
    return false;
  range.Start.Offset = 0;
  range.End.Offset = doc.ParLength(range.End.Par);
  return true;
}

void GetFieldsInRange(TDoc& doc, const TDocRange& range, TList& list) {
  list.Clear();
  UpdateFieldIndex(doc);
  const TList& entries = doc.FieldEntries;
  const int32_t n = entries.Count();
  if (n == 0) return;
  // First entry not before the start.
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t c = CompareDocPos(EntryAt(entries, mid)->Start, range.Start);
    if (c > 0) {
      hi = mid - 1;
    } else if (c < 0) {
      lo = mid + 1;
    } else {
      lo = mid;
      break;
    }
  }
  // Last entry not after the end.
  int32_t low = 0;
  hi = n - 1;
  while (low <= hi) {
    const int32_t mid = (low + hi) / 2;
    const int32_t c = CompareDocPos(EntryAt(entries, mid)->Start, range.End);
    if (c > 0) {
      hi = mid - 1;
    } else if (c < 0) {
      low = mid + 1;
    } else {
      hi = mid;
      break;
    }
  }
  if (lo > 0) --lo;
  while (lo > 0 && OverlapsOrTouches(*EntryAt(entries, lo - 1), range)) --lo;
  hi = std::min(std::max(hi, lo), n - 1);
  while (hi < n - 1 && OverlapsOrTouches(*EntryAt(entries, hi + 1), range)) ++hi;
  for (int32_t i = lo; i <= hi; ++i) list.Add(EntryAt(entries, i));
  if (list.Count() == 0) return;
  // Entries that enclose the first and the last candidate. A walk stops at an entry it has
  // passed already, so links that damage made into a loop cannot hold it.
  std::unordered_set<const TField*> passed;
  for (TField* f = EntryAt(list, 0)->OuterAtStartField(); f && passed.insert(f).second;
       f = f->OuterAtStartField())
    if (!list.Contains(f)) list.Insert(0, f);
  passed.clear();
  for (TField* f = EntryAt(list, list.Count() - 1)->OuterAtEndField(); f && passed.insert(f).second;
       f = f->OuterAtEndField())
    if (!list.Contains(f)) list.Add(f);
}

TField* FindInnermostField(TDoc& doc, const TDocPos& pos, TDocRange* range,
                           const TFieldCodeSet& excluded, int32_t code, int32_t kind) {
  TDocRange at{pos, pos};
  TList candidates;
  GetFieldsInRange(doc, at, candidates);
  const bool inclusive = doc.Flag(dfFieldLookupInclusive);
  TField* result = nullptr;
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    TField* f = EntryAt(candidates, i);
    if (!KindMatches(f->EntryType, kind)) continue;
    if (code != kAnyField && f->FieldCode != code) continue;
    if (CodeInSet(excluded, f->FieldCode)) continue;
    const TDocRange r = f->Range();
    if (!(inclusive ? DocPosInRangeInclusive(pos, r) : DocPosInRange(pos, r))) continue;
    if (result &&
        (CompareDocPos(r.Start, result->Start) < 0 || CompareDocPos(r.End, result->End) > 0))
      continue;
    result = f;
  }
  if (result && range) *range = result->Range();
  return result;
}

void CollectFieldsInFragment(TDoc& doc, const TCompoundFragment& fragment, int32_t kind,
                             TList& list, int32_t code) {
  TList candidates;
  for (int32_t r = 0; r < fragment.Count(); ++r) {
    const TDocRange& range = fragment.Range(r);
    GetFieldsInRange(doc, range, candidates);
    for (int32_t i = 0; i < candidates.Count(); ++i) {
      TField* f = EntryAt(candidates, i);
      if (!KindMatches(f->EntryType, kind)) continue;
      if (code != kAnyField && f->FieldCode != code) continue;
      if (!IntersectDocRanges(nullptr, f->Range(), range)) continue;
      if (!list.Contains(f)) list.Add(f);
    }
  }
}

bool PageStoryHasFields(TDoc& doc, const TFieldCodeSet& codes) {
  const int32_t first = doc.StoryFirstParagraph(stHeadersFooters);
  const int32_t last = doc.StoryLastParagraph(stHeadersFooters);
  if (last < first) return false;
  TDocRange range;
  MakeDocRange(first, 0, last, doc.Par(last)->Length(), range);
  TList candidates;
  GetFieldsInRange(doc, range, candidates);
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    const TField* f = EntryAt(candidates, i);
    if (f->EntryType == etField && CodeInSet(codes, f->FieldCode) && f->Start.Par >= first &&
        f->End.Par <= last)
      return true;
  }
  return false;
}

void CollectSelectionFields(TDoc& doc, int32_t code) {
  if (code == kAnyField && doc.Flag(dfSelectionListsValid)) return;
  if (code != kAnyField) doc.SelCodeFields.Clear();
  for (TList* list : {&doc.SelHyperlinks, &doc.SelFootnotes, &doc.SelEndnotes, &doc.SelNotes,
                      &doc.SelTOCFields, &doc.SelIndexFields})
    list->Clear();
  const TFieldCodeSet none;
  if (doc.HasSelection()) {
    TList candidates;
    const TCompoundFragment& selection = *doc.Selection;
    for (int32_t r = 0; r < selection.Count(); ++r) {
      const TDocRange& range = selection.Range(r);
      GetFieldsInRange(doc, range, candidates);
      for (int32_t i = 0; i < candidates.Count(); ++i) {
        TField* f = EntryAt(candidates, i);
        if (!IntersectDocRanges(nullptr, f->Range(), range)) continue;
        if (f->EntryType == etNoteText) {
          AddNote(doc, f, true);
        } else if (f->EntryType == etNoteReference || f->EntryType == etNoteNumber) {
          AddNote(doc, f->NoteTextField(), true);
        } else if (f->EntryType == etField) {
          if (f->FieldCode == kFieldHyperlink) doc.SelHyperlinks.Add(f);
          if (code != kAnyField && f->FieldCode == code) doc.SelCodeFields.Add(f);
        }
      }
    }
    const TDocPos& start = selection.Range(0).Start;
    if (TField* toc = FindInnermostField(doc, start, nullptr, none, kFieldToc, etField))
      doc.SelTOCFields.Add(toc);
    if (TField* index = FindInnermostField(doc, start, nullptr, none, kFieldIndex, etField))
      doc.SelIndexFields.Add(index);
  } else {
    if (code != kAnyField)
      if (TField* f = FindAtCaret(doc, code, etField)) doc.SelCodeFields.Add(f);
    if (TField* f = FindAtCaret(doc, kFieldHyperlink, etField)) doc.SelHyperlinks.Add(f);
    if (TField* ref = FindAtCaret(doc, kAnyField, etNoteReference)) {
      AddNote(doc, ref->NoteTextField(), false);
    } else if (TField* text = FindAtCaret(doc, kAnyField, etNoteText)) {
      AddNote(doc, text, false);
    }
    if (TField* f = FindAtCaret(doc, kFieldToc, etField)) doc.SelTOCFields.Add(f);
    if (TField* f = FindAtCaret(doc, kFieldIndex, etField)) doc.SelIndexFields.Add(f);
  }
  for (int32_t i = 0; i < doc.SelFootnotes.Count(); ++i) doc.SelNotes.Add(doc.SelFootnotes.Get(i));
  for (int32_t i = 0; i < doc.SelEndnotes.Count(); ++i) doc.SelNotes.Add(doc.SelEndnotes.Get(i));
  SortByReferenceMark(doc.SelFootnotes);
  SortByReferenceMark(doc.SelEndnotes);
  SortByReferenceMark(doc.SelNotes);
  doc.SetFlag(dfSelectionListsValid, true);
}

TField* FindNoteRefTarget(const TField& field, TDoc& doc) {
  UpdateFieldIndex(doc);
  bool noteFormatting = false;
  bool hyperlink = false;
  std::u16string bookmark;
  ParseNoteRefInstruction(field.Instruction, noteFormatting, hyperlink, bookmark);
  int32_t index = -1;
  if (bookmark.empty() || !doc.SortedBookmarkNames.Find(WideToSystem(bookmark), index))
    return nullptr;
  const auto* mark = static_cast<const TField*>(doc.SortedBookmarkNames.GetObject(index));
  if (!mark) return nullptr;
  const TFieldCodeSet none;
  TField* ref = FindInnermostField(doc, mark->Start, nullptr, none, kAnyField, etNoteReference);
  if (!ref && !DocRangeIsEmpty(mark->Range()) && mark->End.Offset > 0) {
    TDocPos before = mark->End;
    --before.Offset;
    ref = FindInnermostField(doc, before, nullptr, none, kAnyField, etNoteReference);
  }
  return ref;
}

}  // namespace qv
