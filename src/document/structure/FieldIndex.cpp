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
struct TMarksSeen {
  std::unordered_set<const TField*> Started;
  std::unordered_set<const TField*> Ended;
};

void ScanParagraph(TDoc& doc, int32_t p, bool full, std::vector<TField*>& stack, int32_t& i,
                   int32_t& j, int32_t& k, bool& bookmarksChanged, TMarksSeen& seen) {
  TPar* par = doc.Par(p);
  par->Normalize();
  const uint8_t* data = par->Text.Data();
  const int32_t count = par->Text.Count();
  int32_t counter = 0;
  int32_t off = 0;
  while (off < count) {
    if (data[off] != 0) {
      const int32_t run = TextRunLength(data + off, count - off);
      counter += run;
      off += run;
      continue;
    }
    if (count - off < kTagSize) break;  // a cut tag ends the walk
    const uint8_t code = data[off + 1];
    const uint32_t value = TagValue(data + off);
    off += kTagSize;
    if (code >= tcSpecial && code <= tcObject) {
      ++counter;
      continue;
    }
    if (code != tcFieldStart && code != tcFieldEnd) continue;
    TField* field = HandleTo<TField>(value);
    if (!field) continue;
    if (code == tcFieldStart) {
      if (!seen.Started.insert(field).second) continue;  // a repeated start mark
      MakeDocPos(p, counter, field->Start);
      if (!full) continue;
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
      if (!seen.Ended.insert(field).second) continue;  // a repeated end mark
      MakeDocPos(p, counter, field->End);
      if (!full) continue;
      for (size_t s = stack.size(); s-- > 1;) {
        if (stack[s] == field) {
          stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(s));
          break;
        }
      }
      field->OuterAtEnd = HandleOf(stack.back());
    }
  }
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

void UpdateFieldIndex(TDoc& doc) {
  if (!doc.Flag(dfFieldIndexStale)) return;
  const int32_t lastPar = doc.ParCount() - 1;
  const bool full = doc.ScanFirstParagraph == kMixed;
  const int32_t first = full ? 0 : std::max(doc.ScanFirstParagraph, 0);
  const int32_t last =
      full || doc.ScanLastParagraph == kNone ? lastPar : std::min(doc.ScanLastParagraph, lastPar);
  std::vector<TField*> stack{nullptr};
  int32_t i = 0;
  int32_t j = 0;
  int32_t k = 0;
  bool bookmarksChanged = false;
  TMarksSeen seen;
  for (int32_t p = first; p <= last; ++p)
    ScanParagraph(doc, p, full, stack, i, j, k, bookmarksChanged, seen);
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
  }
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

int32_t CompareIndexEntries(TDoc&, const TList& list, int32_t a, int32_t b) {
  const TField* fa = EntryAt(list, a);
  const TField* fb = EntryAt(list, b);
  const int c = CompareWidePCharLocale(fa->Instruction.c_str(), fb->Instruction.c_str());
  if (c == 0) return CompareDocPos(fa->Start, fb->Start);
  return c < 0 ? -1 : 1;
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
