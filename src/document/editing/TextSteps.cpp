#include "document/editing/TextSteps.h"

#include <string>

#include "foundation/Exceptions.h"

namespace qv {

namespace {

constexpr int32_t kFlagSectionIndex = 28;
constexpr int32_t kFlagFieldIndex = 91;
constexpr int32_t kFlagMapHeadings = 126;
constexpr int32_t kFlagLists = 152;

bool IsFieldMarkAt(const TMemory& text, int32_t offset) {
  const uint8_t* d = text.Data();
  return offset + kTagSize <= text.Count() && d[offset] == 0 &&
         (d[offset + 1] == tcFieldStart || d[offset + 1] == tcFieldEnd);
}

// The byte just after position pos - 1 (0 for position 0).
int32_t OffsetAfterPosition(const TPar& par, int32_t pos) {
  if (pos <= 0) return 0;
  const int32_t at = par.StreamOffset(pos - 1);
  return at + (par.Text.Data()[at] == 0 ? kTagSize : 1);
}

// Applies the attribute tags of the stream up to the byte offset.
TCharFormat FormatAtOffset(const TMemory& text, int32_t limit) {
  TCharFormat format = DefaultCharFormat();
  const uint8_t* d = text.Data();
  for (int32_t off = 0; off < limit;) {
    if (d[off] != 0) {
      off += TextRunLength(d + off, limit - off);
      continue;
    }
    if (off + kTagSize > text.Count()) break;
    if (IsAttributeTag(d[off + 1])) format[d[off + 1]] = static_cast<int32_t>(TagValue(d + off));
    off += kTagSize;
  }
  return format;
}

// Calls visit(code, value) for every tag of encoded content (byte 29 separators and byte 30
// format records skipped).
template <class F>
void ForEachContentTag(const TMemory& content, F visit) {
  const uint8_t* d = content.Data();
  const int32_t n = content.Count();
  for (int32_t off = 0; off < n;) {
    if (d[off] == 29) {
      ++off;
    } else if (d[off] == 30) {
      off += 1 + kParAttrCount * 4;
    } else if (d[off] == 0) {
      if (off + kTagSize > n) break;  // a cut tag carries nothing
      visit(d[off + 1], TagValue(d + off));
      off += kTagSize;
    } else {
      ++off;
    }
  }
}

// The byte after the zero-width tags that start at the offset.
int32_t GroupEnd(const TMemory& text, int32_t offset) {
  while (offset + kTagSize <= text.Count() && text.Data()[offset] == 0 &&
         IsZeroWidthTag(text.Data()[offset + 1]))
    offset += kTagSize;
  return offset;
}

}  // namespace

TCharFormat CharFormatAtPosition(const TPar& par, int32_t pos) {
  return FormatAtOffset(par.Text, par.StreamOffset(pos));
}

int32_t ContentTagPositionCode(uint8_t code, uint32_t value) {
  switch (code) {
    case tcSpecial:
      return static_cast<int32_t>(value & 0xFF);
    case tcUtf16:
      return pcUtf16;
    case tcSectionBreak:
      return pcSectionBreak;
    case tcCellEnd:
      return pcCellEnd;
    case tcRowEnd:
      return pcRowEnd;
    case tcPicture:
      return pcPicture;
    case tcObject:
      return pcObject;
    default:
      return -1;
  }
}

TInsDelOperation::TInsDelOperation(TDoc& doc, bool inserted)
    : TSubOperation(doc), Inserted(inserted ? 1 : 0) {}

TInsDelOperation::~TInsDelOperation() {
  if (!OwnsObjects || Inserted || Content.Count() == 0) return;
  TDoc& doc = *Doc;
  ForEachContentTag(Content, [&](uint8_t code, uint32_t value) {
    if (code == tcSectionBreak) {
      if (auto* s = HandleTo<TSection>(value); s && !doc.Sections.Contains(s)) delete s;
    } else if (code == tcRowEnd) {
      if (auto* r = HandleTo<TTableRow>(value); r && !doc.TableRows.Contains(r)) delete r;
    } else if (code == tcPicture || code == tcObject) {
      if (auto* o = HandleTo<TDocObject>(value); o && o->Deleted && doc.Objects.Contains(o)) {
        doc.Objects.Remove(o);
        delete o;
      }
    } else if (code == tcFieldStart) {
      if (auto* f = HandleTo<TField>(value);
          f && !doc.Fields.Contains(f) && !doc.DeletedFields.Contains(f))
        delete f;
    }
  });
}

void TInsDelOperation::InsertedEnd(int32_t& par, int32_t& offset) const {
  par = Inserted ? EndParagraph : StartParagraph;
  offset = Inserted ? EndOffset : StartOffset;
}

void TInsDelOperation::RegisterObjects(bool add) {
  if (!OwnsObjects) return;
  TDoc& doc = *Doc;
  bool sections = false;
  ForEachContentTag(Content, [&](uint8_t code, uint32_t value) {
    if (code == tcSectionBreak) {
      if (auto* s = HandleTo<TSection>(value)) {
        if (add && !doc.Sections.Contains(s)) doc.Sections.Insert(0, s);
        if (!add) {
          doc.Sections.Remove(s);
          doc.SectionIndex.Remove(s);
        }
        sections = true;
      }
    } else if (code == tcRowEnd) {
      if (auto* r = HandleTo<TTableRow>(value)) {
        if (add && !doc.TableRows.Contains(r)) doc.TableRows.Add(r);
        if (!add) doc.TableRows.Remove(r);
      }
    } else if (code == tcPicture || code == tcObject) {
      if (auto* o = HandleTo<TDocObject>(value)) o->Deleted = !add;
    } else if (code == tcFieldStart) {
      if (auto* f = HandleTo<TField>(value)) {
        if (add && !doc.Fields.Contains(f)) doc.Fields.Add(f);
        if (!add) doc.Fields.Remove(f);
      }
    }
  });
  if (sections) {
    doc.SetFlag(kFlagSectionIndex, true);
    if (add) doc.UpdateSectionPixelMetrics();
  }
}

void TInsDelOperation::SetListAndMapFlags(TPar& par, bool hadBreaks) {
  if (hadBreaks) Doc->SetFlag(kFlagLists, true);
  if (par.Format[paOutlineLevel] != 9) Doc->SetFlag(kFlagMapHeadings, true);
}

namespace {
bool ListParWithBreaks(const TPar& par, const uint8_t* codes, int32_t n) {
  if (par.Format[paList] == 0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (codes[i] >= pcColumnBreak && codes[i] <= pcPageBreak) return true;
  return false;
}
}  // namespace

void TInsDelOperation::Undo() {
  TDoc& doc = *Doc;
  if (ParagraphBreaks != 0) throw Exception("Text steps across paragraphs are not supported");
  if (StartParagraph < 0 || StartParagraph >= doc.ParCount())
    throw Exception("Text step outside the document");
  if (Inserted) {
    TPar& par = *doc.Par(StartParagraph);
    if (StartOffset < 0 || EndOffset < StartOffset || EndOffset >= par.Length())
      throw Exception("Text step outside the paragraph");
    par.Normalize();
    DeletedStartFormat = CharFormatAtPosition(par, StartOffset);
    DeletedEndFormat = CharFormatAtPosition(par, EndOffset);
    DeleteSingle();
  } else {
    InsertSingle();
  }
  Inserted = Inserted ? 0 : 1;
  // Field marks may have come or gone: the whole field index is rescanned.
  doc.SetFlag(kFlagFieldIndex, true);
  doc.ScanFirstParagraph = kMixed;
  doc.NotifyContentChanged();
}

void TInsDelOperation::InsertSingle() {
  TPar& par = *Doc->Par(StartParagraph);
  if (StartOffset < 0 || StartOffset >= par.Length())
    throw Exception("Text step outside the paragraph");
  // The position codes of the content, checked before anything changes.
  std::string codes;
  const uint8_t* d = Content.Data();
  const int32_t n = Content.Count();
  for (int32_t off = 0; off < n;) {
    if (d[off] == 0) {
      if (off + kTagSize > n || d[off + 7] != 1) throw Exception("Damaged text content");
      const int32_t code = ContentTagPositionCode(d[off + 1], TagValue(d + off));
      if (code >= 0) codes.push_back(static_cast<char>(code));
      off += kTagSize;
    } else if (d[off] < 32) {
      throw Exception("Damaged text content");
    } else {
      codes.push_back(static_cast<char>(d[off]));
      ++off;
    }
  }
  RegisterObjects(true);
  par.Normalize();
  int32_t at = OffsetAfterPosition(par, StartOffset);
  int32_t marks = 0;
  while (IsFieldMarkAt(par.Text, at)) {
    at += kTagSize;
    ++marks;
  }
  Count = marks;
  // The text after the insertion point keeps its formatting: attributes the content leaves
  // changed are set back behind it.
  const TCharFormat after = FormatAtOffset(par.Text, GroupEnd(par.Text, at));
  par.Text.InsertBytes(d, at, n);
  const TCharFormat now = FormatAtOffset(par.Text, GroupEnd(par.Text, at + n));
  for (int32_t i = kCharAttrCount - 1; i >= 0; --i)
    if (now[i] != after[i])
      InsertTag(par.Text, at + n, static_cast<uint8_t>(i), static_cast<uint32_t>(after[i]));
  par.Codes.InsertBytes(codes.data(), StartOffset, static_cast<int32_t>(codes.size()));
  Length = static_cast<int32_t>(codes.size());
  EndParagraph = StartParagraph;
  EndOffset = StartOffset + Length;
  par.Flags = static_cast<uint16_t>(par.Flags & ~pfNormalized);
  par.RebuildLines(false, 0);
  Doc->NoteRepaginationFrom(StartParagraph);
  Content.Clear();
  SetListAndMapFlags(
      par, ListParWithBreaks(par, reinterpret_cast<const uint8_t*>(codes.data()), Length));
}

void TInsDelOperation::DeleteSingle() {
  TPar& par = *Doc->Par(StartParagraph);
  const int32_t positions = EndOffset - StartOffset;
  const bool listBreaks = ListParWithBreaks(par, par.Codes.Data() + StartOffset, positions);
  int32_t a = OffsetAfterPosition(par, StartOffset);
  // Field marks that belong to the text before stay.
  for (int32_t kept = 0; Count != kMixed && kept < Count && IsFieldMarkAt(par.Text, a); ++kept)
    a += kTagSize;
  int32_t b = positions > 0 ? OffsetAfterPosition(par, EndOffset) : a;
  if (b < a) b = a;
  while (IsFieldMarkAt(par.Text, b)) b += kTagSize;

  Content.Clear();
  if (StartOffset == 0)
    for (int32_t i = 0; i < kCharAttrCount; ++i)
      if (DeletedStartFormat[i] != DeletedEndFormat[i])
        AppendTag(Content, static_cast<uint8_t>(i), static_cast<uint32_t>(DeletedStartFormat[i]));
  Content.AppendBuffer(par.Text.Data() + a, b - a);
  par.Text.DeleteBytes(a, b - a);
  par.Codes.DeleteBytes(StartOffset, positions);

  // The text after the range keeps its formatting: tags for what the removed text had set
  // go behind the attribute tags already in front of it.
  const int32_t groupEnd = GroupEnd(par.Text, a);
  const TCharFormat now = FormatAtOffset(par.Text, groupEnd);
  for (int32_t i = kCharAttrCount - 1; i >= 0; --i)
    if (now[i] != DeletedEndFormat[i])
      InsertTag(par.Text, groupEnd, static_cast<uint8_t>(i),
                static_cast<uint32_t>(DeletedEndFormat[i]));
  Length = positions;
  const bool hasNote = par.ContainsNoteMark();
  par.Flags = static_cast<uint16_t>(par.Flags & ~pfNormalized);
  (void)hasNote;
  par.RebuildLines(false, 0);
  Doc->NoteRepaginationFrom(StartParagraph);
  SetListAndMapFlags(par, listBreaks);
  RegisterObjects(false);
}

void TNullOperation::Undo() {
  TPostActions& post = Doc->CurrentPostActions();
  post.FirstPage = Page;
  post.RepaintRange = TDocRange{};
}

}  // namespace qv
