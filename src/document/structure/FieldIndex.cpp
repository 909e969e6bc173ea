#include "document/structure/FieldIndex.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "document/model/FieldInstructions.h"
#include "document/model/TextOptions.h"
#include "foundation/CompareText.h"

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

// The marks met so far in one rebuild. A second start or end mark of an entry is damage and
// is passed over like an unmatched one: each entry is pushed at most once and leaves the
// stack at most once, so every link points to an entry pushed before it (at its start) or to
// one still open (at its end), and no chain of links can loop.
// WellFormed stays true while every end mark closes an entry that is open and no mark repeats.
// Untracked (Track false), the marks are only listed; a rebuild that finds a repeat among them
// afterwards (Repeats) is done again tracked.
struct TMarksSeen {
  std::unordered_set<const TField*> Started;
  std::unordered_set<const TField*> Ended;
  bool Track = true;
  std::vector<const TField*> StartList;
  std::vector<const TField*> EndList;
  bool WellFormed = true;

  bool FirstStart(const TField* field) {
    if (Track) return Started.insert(field).second;
    StartList.push_back(field);
    return true;
  }
  bool FirstEnd(const TField* field) {
    if (Track) return Ended.insert(field).second;
    EndList.push_back(field);
    return true;
  }
  // Some entry has two start or two end marks among the listed ones.
  bool Repeats() {
    for (auto* list : {&StartList, &EndList}) {
      std::sort(list->begin(), list->end());
      if (std::adjacent_find(list->begin(), list->end()) != list->end()) return true;
    }
    return false;
  }
};

// Takes the entry off the stack of open entries, wherever it stands; false when it is not open.
bool PopEntry(std::vector<TField*>& stack, const TField* field) {
  for (size_t s = stack.size(); s-- > 1;) {
    if (stack[s] == field) {
      stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(s));
      return true;
    }
  }
  return false;
}

void ScanParagraph(TDoc& doc, int32_t p, bool full, std::vector<TField*>& stack, int32_t& i,
                   int32_t& j, int32_t& k, bool& bookmarksChanged, TMarksSeen& seen) {
  TPar* par = doc.Par(p);
  par->Normalize();
  ForEachFieldMark(
      *par, 0, par->Text.Count(), 0, [&](TField* field, bool endMark, int32_t counter) {
        if (!endMark) {
          if (!seen.FirstStart(field)) {  // a repeated start mark
            seen.WellFormed = false;
            return true;
          }
          MakeDocPos(p, counter, field->Start);
          if (!full) return true;
          field->OuterAtStart = HandleOf(stack.back());
          field->OuterAtEnd = 0;
          StoreAt(doc.FieldEntries, i++, field);
          stack.push_back(field);
          if (field->EntryType == etBookmark) {
            std::string name = WideToSystem(field->Instruction);
            if (j < doc.BookmarkNames.GetCount()) {
              if (doc.BookmarkNames.Strings(j) != name || doc.BookmarkNames.GetObject(j) != field) {
                bookmarksChanged = true;
                doc.BookmarkNames.Put(j, std::move(name));
                doc.BookmarkNames.PutObject(j, field);
              }
            } else {
              doc.BookmarkNames.AddObject(std::move(name), field);
              bookmarksChanged = true;
            }
            ++j;
          } else if (field->EntryType == etLockedRegion) {
            StoreAt(doc.LockedEntries, k++, field);
          }
        } else {
          if (!seen.FirstEnd(field)) {  // a repeated end mark
            seen.WellFormed = false;
            return true;
          }
          MakeDocPos(p, counter, field->End);
          if (!full) return true;
          if (!PopEntry(stack, field)) seen.WellFormed = false;
          field->OuterAtEnd = HandleOf(stack.back());
        }
        return true;
      });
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

// The first index of the start-ordered entries whose Start lies in paragraph par or behind it.
int32_t FirstStartingFrom(const TList& entries, int32_t par) {
  int32_t lo = 0;
  int32_t hi = entries.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (EntryAt(entries, mid)->Start.Par < par) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The entry is listed between from and to (exclusive), found by its Start.
bool ListedIn(const TList& entries, const TField* field, int32_t from, int32_t to) {
  int32_t lo = from;
  int32_t hi = to;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (CompareDocPos(EntryAt(entries, mid)->Start, field->Start) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (; lo < to && CompareDocPos(EntryAt(entries, lo)->Start, field->Start) == 0; ++lo)
    if (EntryAt(entries, lo) == field) return true;
  return false;
}

// Replaces count items of the list from index at by the items.
void SpliceList(TList& list, int32_t at, int32_t count, const std::vector<TField*>& items) {
  const int32_t n = static_cast<int32_t>(items.size());
  const int32_t tail = list.Count() - at - count;
  if (n > count) {
    list.SetCount(list.Count() + n - count);
    std::copy_backward(list.Items() + at + count, list.Items() + at + count + tail,
                       list.Items() + at + n + tail);
  } else if (n < count) {
    std::copy(list.Items() + at + count, list.Items() + at + count + tail, list.Items() + at + n);
    list.SetCount(list.Count() - (count - n));
  }
  for (int32_t i = 0; i < n; ++i) list.Put(at + i, items[static_cast<size_t>(i)]);
}

// Brings the index up to date after edits that changed only the paragraphs lo .. hi (today's
// numbering; they were lo .. hi - shift at the last update) while the rest kept its text and
// moved by shift paragraphs. Entries starting in front of lo keep their place, those starting
// in the window are found again by a scan of its paragraphs (seeded with the entries open at
// lo), those behind it move by shift. The result equals a full rebuild when the last one was
// well formed and the window's marks fit what lies around it: no entry starts both inside and
// outside, every end mark closes an open entry, and the entries left open behind the window
// are the same, in the same order, as before the edits (so the links behind it still hold).
// False when they do not; entries may then have been touched, and the caller rebuilds whole.
bool UpdateEditedWindow(TDoc& doc, int32_t lo, int32_t hi, int32_t shift) {
  TList& entries = doc.FieldEntries;
  const int32_t n = entries.Count();
  const int32_t hiOld = hi - shift;
  if (lo < 0 || hi < lo || hiOld < lo - 1) return false;
  const int32_t aEnd = FirstStartingFrom(entries, lo);
  const int32_t bBegin = std::max(aEnd, FirstStartingFrom(entries, hiOld + 1));
  // 1. The entries open at lo (the stack as a full scan has it there), those that were open
  // behind the window, and where the window's bookmarks and locked entries stand in their lists.
  std::vector<TField*> stack{nullptr};
  std::vector<TField*> openBehind;
  int32_t bookmarksBefore = 0;
  int32_t bookmarksInside = 0;
  int32_t bookmarksBehind = 0;
  int32_t lockedBefore = 0;
  int32_t lockedInside = 0;
  int32_t lockedBehind = 0;
  for (int32_t i = 0; i < n; ++i) {
    TField* f = EntryAt(entries, i);
    int32_t& bookmarks = i < aEnd     ? bookmarksBefore
                         : i < bBegin ? bookmarksInside
                                      : bookmarksBehind;
    int32_t& locked = i < aEnd ? lockedBefore : i < bBegin ? lockedInside : lockedBehind;
    if (f->EntryType == etBookmark) ++bookmarks;
    if (f->EntryType == etLockedRegion) ++locked;
    if (i >= bBegin) continue;
    if (i < aEnd && f->End.Par >= lo) stack.push_back(f);
    if (f->End.Par > hiOld) openBehind.push_back(f);
  }
  if (doc.BookmarkNames.GetCount() != bookmarksBefore + bookmarksInside + bookmarksBehind ||
      doc.LockedEntries.Count() != lockedBefore + lockedInside + lockedBehind)
    return false;
  // 2. The window's marks.
  std::vector<TField*> found;
  std::vector<TField*> bookmarks;
  std::vector<TField*> locked;
  std::unordered_set<const TField*> started;
  for (int32_t p = lo; p <= hi; ++p) {
    TPar* par = doc.Par(p);
    par->Normalize();
    const bool fits = ForEachFieldMark(
        *par, 0, par->Text.Count(), 0, [&](TField* field, bool endMark, int32_t counter) {
          if (endMark) {
            if (!PopEntry(stack, field)) return false;
            MakeDocPos(p, counter, field->End);
            field->OuterAtEnd = HandleOf(stack.back());
            return true;
          }
          if (!started.insert(field).second) return false;
          // Still listed in front of or behind the window: a second start mark.
          if (field->Start.Par < lo
                  ? ListedIn(entries, field, 0, aEnd)
                  : field->Start.Par > hiOld && ListedIn(entries, field, bBegin, n))
            return false;
          // OuterAtEnd is set at the end mark; an entry still open behind the window keeps
          // the link it had (what surrounds its end mark did not change).
          MakeDocPos(p, counter, field->Start);
          field->OuterAtStart = HandleOf(stack.back());
          found.push_back(field);
          stack.push_back(field);
          if (field->EntryType == etBookmark) bookmarks.push_back(field);
          if (field->EntryType == etLockedRegion) locked.push_back(field);
          return true;
        });
    if (!fits) return false;
  }
  if (stack.size() != openBehind.size() + 1 ||
      !std::equal(openBehind.begin(), openBehind.end(), stack.begin() + 1))
    return false;
  // 3. The paragraphs behind the window moved.
  if (shift != 0) {
    for (size_t s = 1; s < stack.size(); ++s) stack[s]->End.Par += shift;
    for (int32_t i = bBegin; i < n; ++i) {
      TField* f = EntryAt(entries, i);
      f->Start.Par += shift;
      f->End.Par += shift;
    }
  }
  // 4. The lists.
  SpliceList(entries, aEnd, bBegin - aEnd, found);
  SpliceList(doc.LockedEntries, lockedBefore, lockedInside, locked);
  bool bookmarksChanged = static_cast<int32_t>(bookmarks.size()) != bookmarksInside;
  std::vector<std::string> names;
  names.reserve(bookmarks.size());
  for (size_t t = 0; t < bookmarks.size(); ++t) {
    names.push_back(WideToSystem(bookmarks[t]->Instruction));
    const int32_t at = bookmarksBefore + static_cast<int32_t>(t);
    if (!bookmarksChanged && (doc.BookmarkNames.Strings(at) != names.back() ||
                              doc.BookmarkNames.GetObject(at) != bookmarks[t]))
      bookmarksChanged = true;
  }
  if (bookmarksChanged) {
    for (int32_t t = bookmarksInside; t-- > 0;) doc.BookmarkNames.Delete(bookmarksBefore + t);
    for (size_t t = 0; t < bookmarks.size(); ++t)
      doc.BookmarkNames.InsertObject(bookmarksBefore + static_cast<int32_t>(t), std::move(names[t]),
                                     bookmarks[t]);
    doc.SortedBookmarkNames.SetSorted(false);
    doc.SortedBookmarkNames.Assign(doc.BookmarkNames);
    doc.SortedBookmarkNames.SetSorted(true);
  }
  return true;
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

void NoteFieldIndexEdit(TDoc& doc, int32_t first, int32_t oldLast, int32_t newLast) {
  TFieldIndexEdits& edits = doc.FieldIndexEdits;
  const bool stale = doc.Flag(dfFieldIndexStale);
  doc.SetFlag(dfFieldIndexStale, true);
  const bool whole = stale ? !edits.Active || doc.ScanFirstParagraph == kMixed : !edits.WellFormed;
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
  bool full = doc.ScanFirstParagraph == kMixed;
  if (!full && edits.Active) {
    edits.Active = false;
    // The edited paragraphs and any range a caller added; afterwards the range is what the
    // steps would have left for a full rebuild.
    const int32_t first = std::max(std::min(edits.First, doc.ScanFirstParagraph), 0);
    int32_t last = edits.Last == kNone || doc.ScanLastParagraph == kNone
                       ? lastPar
                       : std::max(edits.Last, doc.ScanLastParagraph);
    doc.ScanFirstParagraph = kMixed;
    doc.ScanLastParagraph = edits.SavedLast;
    if (edits.Last == kNone || edits.Last <= lastPar) {
      last = std::min(last, lastPar);
      if (UpdateEditedWindow(doc, first, last, edits.Shift)) {
        ++edits.WindowUpdates;
        FinishUpdate(doc);
        return;
      }
    }
    full = true;
  }
  edits.Active = false;
  const int32_t first = full ? 0 : std::max(doc.ScanFirstParagraph, 0);
  const int32_t last =
      full || doc.ScanLastParagraph == kNone ? lastPar : std::min(doc.ScanLastParagraph, lastPar);
  std::vector<TField*> stack{nullptr};
  int32_t i = 0;
  int32_t j = 0;
  int32_t k = 0;
  bool bookmarksChanged = false;
  TMarksSeen seen;
  // A full rebuild first lists the marks without tracking them one by one (no repeats is the
  // usual case) and is done again, tracked, when a repeat turns up. Whatever the first pass
  // wrote is overwritten by the second, whose own comparison of the bookmark names is joined
  // by the first's.
  seen.Track = !full;
  if (full) {
    seen.StartList.reserve(static_cast<size_t>(doc.FieldEntries.Count()) + 16);
    seen.EndList.reserve(static_cast<size_t>(doc.FieldEntries.Count()) + 16);
  }
  for (int32_t p = first; p <= last; ++p)
    ScanParagraph(doc, p, full, stack, i, j, k, bookmarksChanged, seen);
  if (full && seen.Repeats()) {
    stack.assign(1, nullptr);
    i = j = k = 0;
    seen = TMarksSeen();
    for (int32_t p = first; p <= last; ++p)
      ScanParagraph(doc, p, full, stack, i, j, k, bookmarksChanged, seen);
  }
  if (full) {
    CutTo(doc.FieldEntries, i);
    if (bookmarksChanged || doc.BookmarkNames.GetCount() != j) {
      while (doc.BookmarkNames.GetCount() > j)
        doc.BookmarkNames.Delete(doc.BookmarkNames.GetCount() - 1);
      doc.SortedBookmarkNames.SetSorted(false);
      doc.SortedBookmarkNames.Assign(doc.BookmarkNames);
      doc.SortedBookmarkNames.SetSorted(true);
    }
    CutTo(doc.LockedEntries, k);
    edits.WellFormed = seen.WellFormed && stack.size() == 1;
  }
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
