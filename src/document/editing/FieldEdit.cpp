/*
 * Puts the start and end marks of fields into the text and takes them out again as undo steps, and
 * carries them across a text replacement. BeginFieldEdit collects the marks in the affected range
 * into doc.PendingFieldMarks, removes entries that lie inside it and lifts the remaining marks out
 * of the stream. After the text has changed, EndFieldEdit puts those marks back at one of the two
 * ends it is given. The pending positions refer to the text as it was before the replacement, so
 * the two calls must surround one and the same edit.
 */
#include "document/editing/FieldEdit.h"

#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// Larger than any group of marks: InsertMark stops passing marks when no further one follows, so
// the new mark lands behind the last.
constexpr int32_t kBehindAllMarks = 0x7FFFFFFF;

bool SamePos(const TPendingFieldMark& mark, const TDocPos& pos) {
  return mark.Par == pos.Par && mark.Offset == pos.Offset;
}

// Whether BeginFieldEdit lifts the mark.
bool Collects(TDoc& doc, const TField& field, bool endMark, int32_t mode,
              const std::vector<TPendingFieldMark>& marks) {
  const int32_t kind = field.EntryType;
  if (mode == 0) {
    if (!doc.Flag(dfNoteMarksOnly)) return true;
    return kind == etNoteText || kind == etHeaderFooterText;
  }
  const bool bookmarkLike = kind == etBookmark || field.IsIndexEntry();
  // An insertion lifts an end mark only if a break is being inserted and the start mark of the
  // same bookmark or index entry is already in the list. Marks are appended in stream order, so a
  // start in front of this one has been seen by now; an end mark whose start lies elsewhere stays
  // put.
  if (endMark) {
    if (!bookmarkLike || !doc.Flag(dfInsertingBreak)) return false;
    for (const TPendingFieldMark& m : marks)
      if (m.Field == &field && !m.EndMark) return true;
    return false;
  }
  if (bookmarkLike) return doc.Flag(dfInsertingBreak);
  if (kind == etField || kind == etNoteReference || kind == etNoteNumber) return true;
  if (kind == etNoteText || kind == etHeaderFooterText || kind == etLockedRegion)
    return doc.Flag(dfInsertingNoteText);
  return false;
}

// Collects the field marks of one paragraph between two positions: from right behind the
// character before `from` to the character at `to` (the stream's end at the length).
void CollectMarks(TDoc& doc, int32_t p, int32_t from, int32_t to, int32_t mode,
                  std::vector<TPendingFieldMark>& marks) {
  TPar& par = *doc.Par(p);
  // Normalizing comes first, because the offsets taken below would be wrong if the tags were
  // rearranged afterwards.
  par.Normalize();
  const int32_t length = par.Length();
  if (from > length) from = length;
  if (to > length) to = length;
  const int32_t limit = to >= length ? par.Text.Count() : par.StreamOffset(to);
  ForEachFieldMark(par, OffsetAfterPosition(par, from), limit, from,
                   [&](TField* field, bool endMark, int32_t counter) {
                     if (Collects(doc, *field, endMark, mode, marks))
                       marks.push_back({field, static_cast<uint8_t>(endMark ? 1 : 0), p, counter});
                     return true;
                   });
}

// A bookmark whose start mark stands among the marks in front of the paragraph's first
// character.
bool StartsAtParagraphStart(TDoc& doc, int32_t p, const TField& field) {
  TPar& par = *doc.Par(p);
  par.Normalize();
  for (int32_t off = 0; IsFieldMarkAt(par.Text, off); off += kTagSize)
    if (par.Text.Data()[off + 1] == tcFieldStart &&
        TagValue(par.Text.Data() + off) == field.Handle())
      return true;
  return false;
}

}  // namespace

// Only the side named by Which is filled in. Since that is not fmBoth, the step leaves the entry
// in doc.Fields and never frees it, so a field can lose a mark for a while and get it back.
void RecordFieldMarkStep(TDoc& doc, TField* field, int32_t par, int32_t slot, bool present,
                         bool endMark, int32_t offset) {
  auto* step = new TInsDelFieldOperation(doc, present, field);
  step->Which = endMark ? fmEnd : fmStart;
  if (endMark) {
    step->EndParagraph = par;
    step->EndPosition = offset;
    step->EndMarksBefore = slot;
  } else {
    step->StartParagraph = par;
    step->StartPosition = offset;
    step->StartMarksBefore = slot;
  }
  RecordStep(doc, step);
}

// The step inserts the start mark first. With both ends at a place that holds two marks, the start
// takes slot 0 and the end then passes three, so the entry encloses what was there.
void InsertFieldMarks(TDoc& doc, TField* field, int32_t startPar, int32_t startOffset,
                      int32_t endPar, int32_t endOffset) {
  auto* step = new TInsDelFieldOperation(doc, false, field);
  step->Which = fmBoth;
  step->StartParagraph = startPar;
  step->StartPosition = startOffset;
  step->StartMarksBefore = 0;
  step->EndParagraph = endPar;
  step->EndPosition = endOffset;
  step->EndMarksBefore = kBehindAllMarks;
  RecordStep(doc, step);
}

void InsertEmptyFieldMarks(TDoc& doc, TField* field, const TDocPos& at) {
  auto* step = new TInsDelFieldOperation(doc, false, field);
  step->Which = fmBoth;
  step->StartParagraph = at.Par;
  step->StartPosition = at.Offset;
  step->StartMarksBefore = kBehindAllMarks;
  step->EndParagraph = at.Par;
  step->EndPosition = at.Offset;
  step->EndMarksBefore = kBehindAllMarks;
  RecordStep(doc, step);
}

// The index is updated first so that the positions read from the field are current. The
// MarksBefore counts need no value: removal finds each mark by its handle and stores the count for
// the way back.
void RemoveField(TDoc& doc, TField* field) {
  if (!field || !doc.Fields.Contains(field)) return;
  UpdateFieldIndex(doc);
  auto* step = new TInsDelFieldOperation(doc, true, field);
  step->Which = fmBoth;
  step->StartParagraph = field->Start.Par;
  step->StartPosition = field->Start.Offset;
  step->EndParagraph = field->End.Par;
  step->EndPosition = field->End.Offset;
  RecordStep(doc, step);
}

void DeactivateHyperlink(TDoc& doc, TField* field) {
  if (!field || !doc.Fields.Contains(field)) return;
  // The range has to be read before RemoveField, which may free the field; the pointer is not used
  // after that call.
  TDocRange range;
  GetFieldRange(doc, *field, range);
  if (range.Start.Par < 0 || range.End.Par >= doc.ParCount() ||
      CompareDocPos(range.End, range.Start) < 0)
    return;
  RemoveField(doc, field);
  TCharFormat around;
  if (range.Start.Offset > 0) {
    around = CharFormatAtOffset(doc, range.Start.Par, range.Start.Offset);
  } else if (range.End.Offset < doc.ParLength(range.End.Par) - 1) {
    around = CharFormatAtOffset(doc, range.End.Par, range.End.Offset + 1);
  } else {
    around = DefaultCharFormat();
    const TPar& par = *doc.Par(range.Start.Par);
    if (const TStyle* style = doc.Styles ? doc.Styles->Item(par.Format[paStyle]) : nullptr)
      ResolveStyleFormats(*style, &around, nullptr, 0);
  }
  // Attributes left at kMixed are not changed by formatting, so only underline and colour are
  // touched.
  TCharFormat format = MixedCharFormat();
  format[caUnderline] = around[caUnderline];
  format[caColor] = around[caColor];
  if (!DocRangeIsEmpty(range)) FormatFont(doc, nullptr, &range, format);
  doc.CurrentPostActions().Selection->Reset();
}

void BeginFieldEdit(TDoc& doc, const TDocPos& start, const TDocPos& end, int32_t mode) {
  ++doc.FieldEditDepth;
  doc.PendingFieldMarks.clear();
  // The list of entries is only current after an index update; the walk itself reads the
  // marks in the text.
  UpdateFieldIndex(doc);
  if (doc.FieldEntries.Count() == 0) return;
  const int32_t count = doc.ParCount();
  if (start.Par < 0 || start.Par >= count || end.Par < start.Par || end.Par >= count)
    throw Exception("Field edit outside the document");
  TDocPos e = end;
  // The end of a paragraph is treated as the start of the next one: an end at the length of
  // paragraph 3 becomes (4, 0), and the marks in front of paragraph 4's first character are
  // collected too. In the last paragraph the end stays as it is.
  if (e.Par < count - 1 && e.Offset >= doc.Par(e.Par)->Length()) MakeDocPos(e.Par + 1, 0, e);
  std::vector<TPendingFieldMark>& marks = doc.PendingFieldMarks;
  for (int32_t p = start.Par; p <= e.Par; ++p) {
    const int32_t from = p == start.Par ? start.Offset : 0;
    const int32_t to = p == e.Par ? e.Offset : doc.Par(p)->Length();
    CollectMarks(doc, p, from < 0 ? 0 : from, to, mode, marks);
  }
  const int32_t story = doc.StoryOfParagraph(start.Par);
  const bool toNextStory = e.Offset == 0 && e.Par == doc.StoryLastParagraph(story) + 1;
  // Looks for entries with both marks in the list. A start mark without its end mark, or one
  // standing at the range's end, is passed over here and so gets lifted and put back.
  for (size_t i = 0; i < marks.size();) {
    const TPendingFieldMark m = marks[i];
    if (m.EndMark || SamePos(m, e)) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < marks.size() && !(marks[j].Field == m.Field && marks[j].EndMark)) ++j;
    if (j == marks.size()) {
      ++i;
      continue;
    }
    const TPendingFieldMark endMark = marks[j];
    const int32_t kind = m.Field->EntryType;
    bool drop = false;
    if (kind == etNoteReference || kind == etNoteNumber) {
      drop = true;  // the reference goes with the text
    } else if (doc.Flag(dfKeepSpanningField) && SamePos(m, start) && SamePos(endMark, e)) {
      // Both marks stay in the list, so that EndFieldEdit can set them around the new text.
      drop = false;
    } else if (SamePos(endMark, start) && !doc.Flag(dfReplaceWholeStory) && !toNextStory) {
      drop = false;
    } else {
      // The entry lies inside the replaced text: it goes with one step.
      auto* step = new TInsDelFieldOperation(doc, true, m.Field);
      step->Which = fmBoth;
      step->StartParagraph = m.Par;
      step->StartPosition = m.Offset;
      step->EndParagraph = endMark.Par;
      step->EndPosition = endMark.Offset;
      RecordStep(doc, step);
      drop = true;
    }
    if (drop) {
      // j is greater than i, so erasing it first keeps i valid. i is not advanced afterwards,
      // since the next mark has moved into its place.
      marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(j));
      marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Going backwards, each removal still finds the marks in front of it and stores their true count
  // for undo; that count replaces the slot passed here.
  for (size_t i = marks.size(); i-- > 0;) {
    const TPendingFieldMark& m = marks[i];
    RecordFieldMarkStep(doc, m.Field, m.Par, kBehindAllMarks, true, m.EndMark != 0, m.Offset);
  }
}

void EndFieldEdit(TDoc& doc, const TDocPos& a, const TDocPos& b) {
  std::vector<TPendingFieldMark> marks;
  marks.swap(doc.PendingFieldMarks);
  const int32_t count = doc.ParCount();
  for (const TPendingFieldMark& m : marks) {
    // If 5..9 was replaced and the new text covers 5..12, a mark from 5 returns to 5, while marks
    // from 7 or 9 go to 12.
    TDocPos target = SamePos(m, a) ? a : b;
    // An end mark must not pull its entry into the next paragraph, so (4, 0) becomes the end of
    // paragraph 3. Index entries and bookmarks that start at that same paragraph front keep the
    // place. A start mark collected earlier is already back in the text when this is tested.
    if (m.EndMark && target.Offset == 0 && target.Par > 0) {
      const bool exists = target.Par < count;
      const bool keep =
          exists &&
          (m.Field->IsIndexEntry() ||
           (m.Field->EntryType == etBookmark && StartsAtParagraphStart(doc, target.Par, *m.Field)));
      if (!keep) {
        const int32_t p = (exists ? target.Par : count) - 1;
        MakeDocPos(p, doc.Par(p)->Length(), target);
      }
    }
    if (target.Par >= count && count > 0)
      MakeDocPos(count - 1, doc.Par(count - 1)->Length(), target);
    // Each mark goes behind those already there, in list order, so marks that meet at one place
    // keep their order.
    RecordFieldMarkStep(doc, m.Field, target.Par, kBehindAllMarks, false, m.EndMark != 0,
                        target.Offset);
  }
  // The caret lands at the end of the new text.
  doc.CurrentPostActions().Caret = b;
  if (doc.FieldEditDepth > 0) --doc.FieldEditDepth;
  // Sorting note stories does nothing inside a bracket, nor without notes.
  if (doc.FieldEditDepth == 0 &&
      (doc.StoryCounts[stFootnotes] > 0 || doc.StoryCounts[stEndnotes] > 0))
    SortNoteStories(doc);
}

}  // namespace qv
