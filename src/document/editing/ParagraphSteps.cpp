// Steps that change the order of paragraphs, and the in-place replacements of characters.
#include <algorithm>
#include <vector>

#include "document/editing/FieldEdit.h"
#include "document/editing/TextSteps.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"
#include "foundation/List.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

// Lists, the document map, the section index and the whole field index are stale.
void MarkOrderChanged(TDoc& doc) {
  doc.SetFlag(dfListsStale, true);
  doc.SetFlag(dfMapStale, true);
  doc.SetFlag(dfSectionIndexStale, true);
  doc.OrderSections();  // a moved break moves its section
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
  ClearTableCache(doc);
}

// The byte offset of the paragraph's terminator tag (behind it only field marks), or -1.
int32_t TerminatorTag(const TPar& par) {
  const uint8_t* d = par.Text.Data();
  int32_t end = par.Text.Count();
  while (TagEndsAt(d, end)) {
    const int32_t at = end - kTagSize;
    if (d[at] != 0) return -1;
    const uint8_t code = d[at + 1];
    if (code != tcFieldStart && code != tcFieldEnd) return code >= tcSpecial ? at : -1;
    end = at;
  }
  return -1;
}

bool EndsWithCellEnd(const TPar& par) {
  return par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcCellEnd;
}

}  // namespace

void TMoveParsOperation::Undo() {
  TDoc& doc = *Doc;
  const int32_t a = First, n = Count, t = Target;
  if (n <= 0 || a < 0 || a + n > doc.ParCount() || t < 0 || t > doc.ParCount() ||
      (t > a && t < a + n) || SourceStory >= kStoryCount || TargetStory >= kStoryCount ||
      (StoryChange && doc.StoryCounts[SourceStory] < n))
    throw Exception("Paragraph move outside the document");
  const int32_t lower = std::min(a, t);
  doc.NoteRepaginationFrom(lower);
  if (a + n != t) {
    TDocPos edge;
    MakeDocPos(lower, 0, edge);
    if (FieldsCross) {
      // The bracket runs again on every call, so its own mark steps are not recorded; the
      // extra depth keeps its end from ordering the note stories, which is what moves them.
      doc.BeginOperation(nullptr);
      ++doc.FieldEditDepth;
      try {
        TFlagScope flags(doc);
        flags.On(dfNoteMarksOnly);
        BeginFieldEdit(doc, edge, edge, 0);
      } catch (...) {
        --doc.FieldEditDepth;
        doc.EndOperation();
        throw;
      }
    }
    std::vector<void*> block(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) block[static_cast<size_t>(i)] = doc.Paragraphs.Get(a + i);
    doc.Paragraphs.DeleteRange(a, n);
    const int32_t at = t < a ? t : t - n;
    doc.Paragraphs.InsertGap(at, n);
    for (int32_t i = 0; i < n; ++i) doc.Paragraphs.Put(at + i, block[static_cast<size_t>(i)]);
    Target = t < a ? a + n : a;
    First = at;
    RenumberParagraphs(doc, lower);
    if (FieldsCross) {
      try {
        EndFieldEdit(doc, edge, edge);
      } catch (...) {
        --doc.FieldEditDepth;
        doc.EndOperation();
        throw;
      }
      --doc.FieldEditDepth;
      doc.EndOperation();
    }
  }
  if (StoryChange) {
    doc.StoryCounts[SourceStory] -= n;
    doc.StoryCounts[TargetStory] += n;
    std::swap(SourceStory, TargetStory);
  }
  MarkOrderChanged(doc);
}

int32_t TSortParsOperation::Compare(int32_t i, int32_t j) const {
  const TPar& a = *Doc->Par(i);
  const TPar& b = *Doc->Par(j);
  int result =
      CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, reinterpret_cast<const char*>(a.Codes.Data()),
                     a.Length(), reinterpret_cast<const char*>(b.Codes.Data()), b.Length());
  result = result == CSTR_LESS_THAN ? -1 : result == CSTR_GREATER_THAN ? 1 : 0;
  if (Descending) result = -result;
  // Equal texts keep their old order, either way: the paragraphs keep the indexes they had
  // when the sort began until it ends.
  if (result == 0 && i != j) result = a.Index < b.Index ? -1 : 1;
  return result;
}

void TSortParsOperation::Exchange(int32_t i, int32_t j) {
  TDoc& doc = *Doc;
  TPar& a = *doc.Par(i);
  TPar& b = *doc.Par(j);
  if (EndsWithCellEnd(a) || EndsWithCellEnd(b)) {
    // The terminators trade places, so that the cell ends stay where they are.
    const int32_t ta = TerminatorTag(a);
    const int32_t tb = TerminatorTag(b);
    if (ta >= 0 && tb >= 0 && a.Length() > 0 && b.Length() > 0) {
      uint8_t* pa = a.Text.Data() + ta;
      uint8_t* pb = b.Text.Data() + tb;
      std::swap_ranges(pa + 1, pa + kTagSize - 1, pb + 1);
      std::swap(a.Codes.Data()[a.Length() - 1], b.Codes.Data()[b.Length() - 1]);
      a.RebuildLines(false, 0);
      b.RebuildLines(false, 0);
    }
  }
  doc.Paragraphs.Exchange(i, j);
}

void TSortParsOperation::Undo() {
  TDoc& doc = *Doc;
  if (First < 0 || Last >= doc.ParCount()) throw Exception("Sort outside the document");
  for (const auto& [i, j] : Exchanges)
    if (i < First || i > Last || j < First || j > Last) throw Exception("Damaged sort step");
  for (int32_t p = First; p <= Last; ++p) doc.Par(p)->Index = p;
  if (!Sorted) {
    auto compare = [this](int32_t i, int32_t j) { return Compare(i, j); };
    auto exchange = [this](int32_t i, int32_t j) {
      Exchange(i, j);
      Exchanges.emplace_back(i, j);
    };
    if (Last > First) SortIndexRange(First, Last, compare, exchange);
    Sorted = 1;
  } else {
    for (const auto& [i, j] : Exchanges) Exchange(i, j);
  }
  if (Exchanges.empty()) return;
  std::reverse(Exchanges.begin(), Exchanges.end());
  RenumberParagraphs(doc, First);
  doc.NoteRepaginationFrom(First);
  MarkOrderChanged(doc);
}

void TFastReplaceTextOperation::Undo() {
  TDoc& doc = *Doc;
  if (Paragraph < 0 || Paragraph >= doc.ParCount())
    throw Exception("Text step outside the document");
  for (char c : Bytes)
    if (static_cast<uint8_t>(c) < 32) throw Exception("Damaged text step");
  TPar& par = *doc.Par(Paragraph);
  if (Position < 0 || Position >= par.Length()) throw Exception("Text step outside the paragraph");
  par.Normalize();
  uint8_t* d = par.Text.Data();
  uint8_t* codes = par.Codes.Data();
  const int32_t count = par.Text.Count();
  int32_t pos = Position;
  size_t k = 0;
  for (int32_t off = par.StreamOffset(Position); off < count && k < Bytes.size();) {
    if (d[off] == 0) {
      if (off + kTagSize > count) break;
      if (!IsZeroWidthTag(d[off + 1])) ++pos;
      off += kTagSize;
      continue;
    }
    if (pos >= par.Length()) break;
    const uint8_t old = d[off];
    d[off] = static_cast<uint8_t>(Bytes[k]);
    codes[pos] = d[off];
    Bytes[k] = static_cast<char>(old);
    ++k;
    ++pos;
    ++off;
  }
  par.RebuildLines(false, 0);
  doc.NoteRepaginationFrom(Paragraph);
}

void TFastReplaceTextOperation2::Undo() {
  TDoc& doc = *Doc;
  if (Paragraph < 0 || Paragraph >= doc.ParCount())
    throw Exception("Text step outside the document");
  TPar& par = *doc.Par(Paragraph);
  if (Position < 0 || Position >= par.Length()) throw Exception("Text step outside the paragraph");
  // A cell end has a tag of its own; other codes that a special-character tag may carry
  // (breaks, marks, tabs, dashes, spaces) become one.
  const bool special = Code >= pcParMark && Code < 32 && Code != pcSectionBreak &&
                       Code != pcCellEnd && Code != pcRowEnd && Code != pcPicture &&
                       Code != pcObject && Code != pcUtf16;
  if (!special && Code != pcCellEnd) throw Exception("Damaged text step");
  par.Normalize();
  const int32_t off = par.StreamOffset(Position);
  uint8_t* tag = par.Text.Data() + off;
  if (off + kTagSize > par.Text.Count() || tag[0] != 0 ||
      (tag[1] != tcSpecial && tag[1] != tcCellEnd))
    throw Exception("No special character at the position");
  WriteTag(tag, special ? tcSpecial : tcCellEnd, special ? Code : 0);
  std::swap(par.Codes.Data()[Position], Code);
  par.RebuildLines(false, 0);
  doc.NoteRepaginationFrom(Paragraph);
  ClearTableCache(doc);
}

}  // namespace qv
