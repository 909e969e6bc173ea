// The selection queries that look at fields and notes.
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"

namespace qv {

namespace {

bool HasNotes(const TDoc& doc) {
  return doc.StoryCounts[stFootnotes] > 0 || doc.StoryCounts[stEndnotes] > 0;
}

bool InNoteStory(const TDoc& doc, int32_t par) {
  const int32_t s = doc.StoryOfParagraph(par);
  return s == stFootnotes || s == stEndnotes;
}

}  // namespace

// The list is emptied first and then receives pointers to the index's own entries, not copies; an
// entry belongs to the story of its start paragraph.
void ListNoteFields(TDoc& doc, std::vector<TField*>& list, int32_t story) {
  UpdateFieldIndex(doc);
  list.clear();
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    auto* f = doc.FieldEntries.GetAs<TField>(i);
    if (f->EntryType == etNoteText && doc.StoryOfParagraph(f->Start.Par) == story)
      list.push_back(f);
  }
}

bool IsNoteTextEndAt(TDoc& doc, const TDocPos& pos) {
  // Without footnotes or endnotes the field lookup is skipped.
  if (!HasNotes(doc)) return false;
  TDocRange range;
  if (!FindInnermostField(doc, pos, &range, TFieldCodeSet{}, kAnyField, etNoteText)) return false;
  // The end is exclusive: a note text ending at offset 12 has its last position at offset 11.
  return range.End.Par == pos.Par && range.End.Offset == pos.Offset + 1;
}

bool RangeTouchesNoteEnd(TDoc& doc, const TDocRange& range) {
  // One end in a note story is enough to go on.
  if (!InNoteStory(doc, range.Start.Par) && !InNoteStory(doc, range.End.Par)) return false;
  TList candidates;
  GetFieldsInRange(doc, range, candidates);
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    auto* f = candidates.GetAs<TField>(i);
    if (f->EntryType != etNoteText) continue;
    TDocPos last = f->End;
    // Steps back from the exclusive end to the last position; an end at offset 0 leads to the
    // previous paragraph, where a length of 8 gives offset 7.
    if (last.Offset > 0) {
      --last.Offset;
    } else if (last.Par > 0) {
      last.Par -= 1;
      last.Offset = doc.Par(last.Par)->Length() - 1;
    }
    if (DocPosInRange(last, range)) return true;
  }
  return false;
}

bool SelectionTouchesNoteEnd(TDoc& doc) {
  const TCompoundFragment& f = *doc.Selection;
  for (int32_t i = 0; i < f.Count(); ++i)
    if (RangeTouchesNoteEnd(doc, f.Range(i))) return true;
  return false;
}

bool RangeIntersectsField(TDoc& doc, const TDocRange& range) {
  UpdateFieldIndex(doc);
  for (int32_t i = doc.FieldEntries.Count() - 1; i >= 0; --i) {
    auto* f = doc.FieldEntries.GetAs<TField>(i);
    if (f->Start.Par == f->End.Par) continue;
    if (!IntersectDocRanges(nullptr, f->Range(), range)) continue;
    // For an entry over paragraphs 3 to 6, a range over 2 to 4 or 5 to 6 counts, but one over 4 to
    // 5 lies inside and does not.
    if (range.Start.Par <= f->Start.Par || range.End.Par >= f->End.Par) return true;
  }
  return false;
}

bool ShowsLockedRegions(TDoc& doc) {
  // Brings the index up to date before its entries are counted.
  UpdateFieldIndex(doc);
  return doc.LockedEntries.Count() > 0 && !doc.Flag(dfPreviewRender) && !doc.PrintPreview;
}

}  // namespace qv
