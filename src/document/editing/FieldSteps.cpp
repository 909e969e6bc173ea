// Steps that put field marks into the text or take them out, and the steps that change a
// field's code and instruction.
#include <algorithm>

#include "document/editing/TextSteps.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Exceptions.h"
#include "foundation/NumUtils.h"

namespace qv {

namespace {

// The field index must be rebuilt as a whole: marks came or went.
void MarkFieldIndexStale(TDoc& doc) {
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
}

}  // namespace

void ForgetField(TDoc& doc, TField* field) {
  for (TList* list : {&doc.FieldEntries, &doc.IndexEntries, &doc.LockedEntries, &doc.SelCodeFields,
                      &doc.SelHyperlinks, &doc.SelFootnotes, &doc.SelEndnotes, &doc.SelNotes,
                      &doc.SelTOCFields, &doc.SelIndexFields})
    while (list->Contains(field)) list->Remove(field);
  for (TStringList* names : {&doc.BookmarkNames, &doc.SortedBookmarkNames})
    for (int32_t i = names->IndexOfObject(field); i >= 0; i = names->IndexOfObject(field))
      names->Delete(i);
  MarkFieldIndexStale(doc);
}

TInsDelFieldOperation::~TInsDelFieldOperation() {
  if (Inserted || Which != fmBoth || !Field) return;
  TDoc& doc = *Doc;
  if (doc.DeletedFields.Contains(Field) || doc.Fields.Contains(Field)) return;
  ForgetField(doc, Field);
  delete Field;
}

bool TInsDelFieldOperation::FindMark(bool end, int32_t& offset, int32_t& before) const {
  TDoc& doc = *Doc;
  const int32_t p = end ? EndParagraph : StartParagraph;
  const int32_t pos = end ? EndPosition : StartPosition;
  if (p < 0 || p >= doc.ParCount()) return false;
  TPar& par = *doc.Par(p);
  if (pos < 0 || pos > par.Length()) return false;
  par.Normalize();
  const uint8_t code = end ? tcFieldEnd : tcFieldStart;
  const uint32_t handle = Field->Handle();
  before = 0;
  for (offset = OffsetAfterPosition(par, pos); IsFieldMarkAt(par.Text, offset);
       offset += kTagSize) {
    const uint8_t* tag = par.Text.Data() + offset;
    if (tag[1] == code && TagValue(tag) == handle) return true;
    ++before;
  }
  return false;
}

void TInsDelFieldOperation::InsertMark(bool end) {
  TDoc& doc = *Doc;
  TPar& par = *doc.Par(end ? EndParagraph : StartParagraph);
  par.Normalize();
  const int32_t wanted = end ? EndMarksBefore : StartMarksBefore;
  int32_t at = OffsetAfterPosition(par, end ? EndPosition : StartPosition);
  for (int32_t passed = 0; passed < wanted && IsFieldMarkAt(par.Text, at); ++passed) at += kTagSize;
  InsertTag(par.Text, at, end ? tcFieldEnd : tcFieldStart, Field->Handle());
  par.RebuildLines(false, 0);
}

void TInsDelFieldOperation::Undo() {
  TDoc& doc = *Doc;
  if (!Field || Which < fmStart || Which > fmBoth) throw Exception("Damaged field step");
  const bool start = (Which & fmStart) != 0;
  const bool end = (Which & fmEnd) != 0;
  // Every position is checked before anything changes.
  for (bool isEnd : {false, true}) {
    if (isEnd ? !end : !start) continue;
    const int32_t p = isEnd ? EndParagraph : StartParagraph;
    const int32_t pos = isEnd ? EndPosition : StartPosition;
    if (p < 0 || p >= doc.ParCount() || pos < 0 || pos > doc.Par(p)->Length())
      throw Exception("Field mark outside the document");
  }
  doc.NoteRepaginationFrom(start ? StartParagraph : EndParagraph);
  if (Inserted) {
    int32_t endAt = 0, endBefore = 0, startAt = 0, startBefore = 0;
    if (end && !FindMark(true, endAt, endBefore)) throw Exception("Field mark not found");
    if (start && !FindMark(false, startAt, startBefore)) throw Exception("Field mark not found");
    if (end) {
      TPar& par = *doc.Par(EndParagraph);
      EndMarksBefore = endBefore;
      par.Text.DeleteBytes(endAt, kTagSize);
      par.RebuildLines(false, 0);
    }
    if (start) {
      // The end mark may have stood in front of the start mark in the same group.
      FindMark(false, startAt, startBefore);
      TPar& par = *doc.Par(StartParagraph);
      StartMarksBefore = startBefore;
      par.Text.DeleteBytes(startAt, kTagSize);
      par.RebuildLines(false, 0);
    }
    if (Which == fmBoth) doc.Fields.Remove(Field);
  } else {
    if (start) InsertMark(false);
    if (end) InsertMark(true);
    if (Which == fmBoth && !doc.Fields.Contains(Field)) doc.Fields.Add(Field);
  }
  Inserted = Inserted ? 0 : 1;
  const int32_t first = start ? StartParagraph : EndParagraph;
  const int32_t last = end ? EndParagraph : StartParagraph;
  for (int32_t p = first; p <= last && p < doc.ParCount(); ++p)
    if (TParProofingData* proofing = doc.Par(p)->ProofingDataIfMade()) proofing->SpellStamp = 0;
  doc.NotifyContentChanged();
  NoteFieldIndexEdit(doc, std::min(first, last), std::max(first, last), std::max(first, last));
  doc.LastFieldChangeTime = CurrentTickCount();
}

void TEditFieldOperation::Undo() {
  if (!Field) throw Exception("Damaged field step");
  std::swap(Field->Instruction, Instruction);
  // A bookmark's name may have changed: the name lists are rebuilt with the index.
  MarkFieldIndexStale(*Doc);
}

void TChangeFieldPropsOperation::Undo() {
  if (!Field) throw Exception("Damaged field step");
  const uint8_t code = static_cast<uint8_t>(Field->FieldCode);
  Field->FieldCode = Code;
  Code = code;
  std::swap(Field->Instruction, Instruction);
  // A bookmark renamed: the name lists are rebuilt with the index (the lists are read by
  // name, so they must follow; other entries keep their places and need nothing).
  if (Field->EntryType == etBookmark) MarkFieldIndexStale(*Doc);
}

}  // namespace qv
