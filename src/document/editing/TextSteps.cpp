/*
 * Moves text in and out of paragraphs in reversible steps: a call to Undo either cuts a range into
 * Content or puts Content back, then flips Inserted so that the next call does the reverse. An
 * insertion splits Content at its separators and checks it before the document changes; direction
 * and ParagraphBreaks select the routine for one paragraph, several, or whole paragraphs up to the
 * last. The routines keep two parallel views of a paragraph in step, the byte stream Text and the
 * one-code-per-position Codes, and add attribute tags at the seams so that neighbouring text keeps
 * its look. Objects named by tags join or leave the document with the text. Field index, sections,
 * lists, map and pagination are then updated or marked stale.
 */
#include "document/editing/TextSteps.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// The layout re-breaks the edited paragraph (in place when it can); without one that does,
// its lines are dropped and the repagination noted.
void RebreakEditedParagraph(TDoc& doc, int32_t p) {
  IDocLayout* layout = DocLayout();
  if (layout && layout->RebreakParagraph(doc, p)) return;
  doc.Par(p)->RebuildLines(false, 0);
  doc.NoteRepaginationFrom(p);
}

}  // namespace

namespace {

// Applies the attribute tags of the stream up to the byte offset.
TCharFormat FormatAtOffset(const TMemory& text, int32_t limit) {
  // The stream stores changes of format, so the scan has to start at the paragraph's first byte
  // with the default format; a later tag for the same attribute replaces the earlier value.
  TCharFormat format = DefaultCharFormat();
  const uint8_t* d = text.Data();
  for (int32_t off = 0; off < limit;) {
    if (d[off] != 0) {
      off += TextRunLength(d + off, limit - off);
      continue;
    }
    // A tag that begins in front of the limit is applied whole; one that would run past the end of
    // the text ends the scan.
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
      // The record is jumped as a block because its 32-bit values contain zero bytes, which would
      // otherwise be read as the start of tags.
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
  // Stops at the first character, at a tag that takes a position, or at a tag cut short by the end
  // of the text, so the result may equal the offset passed in.
  while (offset + kTagSize <= text.Count() && text.Data()[offset] == 0 &&
         IsZeroWidthTag(text.Data()[offset + 1]))
    offset += kTagSize;
  return offset;
}

// One paragraph's part of multi-paragraph content: bytes Begin .. End, and the paragraph
// format its separator carries.
struct TContentChunk {
  int32_t Begin = 0;
  int32_t End = 0;
  bool HasFormat = false;
  TParFormat Format{};
};

int32_t ReadInt32(const uint8_t* p) {
  // Assembled byte by byte, so the record needs no alignment and reads the same on any byte order;
  // the shifts are done unsigned because the top byte may reach the sign bit.
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// Splits content at its separators and checks every piece with the model's gate for encoded
// text: each piece but the last ends with its one terminator, the last holds none; format
// records whole. The last chunk is the one after the last separator.
std::vector<TContentChunk> SplitContent(const TMemory& content) {
  const uint8_t* d = content.Data();
  const int32_t n = content.Count();
  std::vector<TContentChunk> chunks;
  TContentChunk current;
  for (int32_t off = 0; off < n;) {
    const uint8_t c = d[off];
    if (c == 0) {
      // Tags are stepped over whole because their value bytes may happen to be 29 or 30 and must
      // not be taken for a separator or a format record.
      if (n - off < kTagSize) throw Exception("Damaged text: a tag cut short");
      off += kTagSize;  // the piece check looks at the tag
    } else if (c == 29) {
      // End leaves the separator out and the next Begin lies behind the optional format record.
      // For the bytes "ab", 29, "cd" the chunks are 0..2 and 3..5; empty content gives one chunk,
      // 0..0.
      current.End = off++;
      if (off < n && d[off] == 30) {
        if (n - off < 1 + kParAttrCount * 4)
          throw Exception("Damaged text: a paragraph format cut short");
        for (int32_t i = 0; i < kParAttrCount; ++i)
          current.Format[static_cast<size_t>(i)] = ReadInt32(d + off + 1 + 4 * i);
        current.HasFormat = true;
        off += 1 + kParAttrCount * 4;
      }
      chunks.push_back(current);
      current = TContentChunk{};
      current.Begin = off;
    } else {
      ++off;  // the piece check refuses control bytes
    }
  }
  current.End = n;
  chunks.push_back(current);
  for (size_t k = 0; k < chunks.size(); ++k)
    if (const char* error = EncodedPieceError(d + chunks[k].Begin, chunks[k].End - chunks[k].Begin,
                                              k + 1 < chunks.size()))
      throw Exception(error);
  return chunks;
}

// The position codes of well-formed stream bytes.
std::string StreamCodes(const uint8_t* d, int32_t begin, int32_t end) {
  // One byte is produced for each position: a text byte stands for itself, a tag gives its
  // position code, and zero-width tags add nothing. The size of the result is therefore the number
  // of positions in the range.
  std::string codes;
  for (int32_t off = begin; off < end;) {
    if (d[off] == 0) {
      if (off + kTagSize > end) break;
      const int32_t code = ContentTagPositionCode(d[off + 1], TagValue(d + off));
      if (code >= 0) codes.push_back(static_cast<char>(code));
      off += kTagSize;
    } else {
      codes.push_back(static_cast<char>(d[off]));
      ++off;
    }
  }
  return codes;
}

// Content holds a field start or end tag.
bool HoldsFieldMarks(const TMemory& content) {
  bool found = false;
  ForEachContentTag(content, [&](uint8_t code, uint32_t) {
    found = found || code == tcFieldStart || code == tcFieldEnd;
  });
  return found;
}

}  // namespace

void CheckEncodedContent(const TMemory& content, int32_t parEnds) {
  if (parEnds < 0) throw Exception("Negative paragraph count in inserted text");
  // Compared in 64 bits so that adding 1 to the largest 32-bit count cannot overflow.
  if (static_cast<int64_t>(SplitContent(content).size()) != int64_t{parEnds} + 1)
    throw Exception("Damaged text: the paragraph count does not match the text");
}

bool IsFieldMarkAt(const TMemory& text, int32_t offset) {
  const uint8_t* d = text.Data();
  return offset >= 0 && offset + kTagSize <= text.Count() && d[offset] == 0 &&
         (d[offset + 1] == tcFieldStart || d[offset + 1] == tcFieldEnd);
}

int32_t OffsetAfterPosition(const TPar& par, int32_t pos) {
  // Measured from the end of the previous position, so the zero-width tags in front of pos lie
  // behind the returned offset. For pos 3 this is the offset of position 2 plus 1 for a plain
  // character, or plus kTagSize for a tag. A pos beyond the length is treated as the length.
  if (pos <= 0 || par.Length() == 0) return 0;
  if (pos > par.Length()) pos = par.Length();
  const int32_t at = par.StreamOffset(pos - 1);
  return at + (par.Text.Data()[at] == 0 ? kTagSize : 1);
}

TCharFormat CharFormatAtPosition(const TPar& par, int32_t pos) {
  return FormatAtOffset(par.Text, par.StreamOffset(pos));
}

int32_t ContentTagPositionCode(uint8_t code, uint32_t value) {
  switch (code) {
    case tcSpecial:
      // This tag carries its position code in the low byte of its value; the other positional tags
      // have a fixed code.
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

// Frees what the removed text carried, and does so only while the step holds that text, that is
// with Inserted 0 and Content filled. Membership in the document's lists decides ownership: a
// section, row or field that is back in its list belongs to the document and is left alone.
TInsDelOperation::~TInsDelOperation() {
  if (!OwnsObjects || Inserted || Content.Count() == 0) return;
  TDoc& doc = *Doc;
  ForEachContentTag(Content, [&](uint8_t code, uint32_t value) {
    if (code == tcSectionBreak) {
      if (auto* s = HandleTo<TSection>(value); s && !doc.Sections.Contains(s)) delete s;
    } else if (code == tcRowEnd) {
      if (auto* r = HandleTo<TTableRow>(value); r && !doc.TableRows.Contains(r)) delete r;
    } else if (code == tcPicture || code == tcObject) {
      // Unlike sections, rows and fields, a removed object stays in doc.Objects with Deleted set.
      // The test is therefore the other way round, and the list entry has to go before the object
      // is freed.
      if (auto* o = HandleTo<TDocObject>(value); o && o->Deleted && doc.Objects.Contains(o)) {
        doc.Objects.Remove(o);
        delete o;
      }
    } else if (code == tcFieldStart) {
      if (auto* f = HandleTo<TField>(value);
          f && !doc.Fields.Contains(f) && !doc.DeletedFields.Contains(f)) {
        // The field index may still refer to the field, so its references are dropped before the
        // memory goes.
        ForgetField(doc, f);
        delete f;
      }
    }
  });
}

void TInsDelOperation::InsertedEnd(int32_t& par, int32_t& offset) const {
  par = Inserted ? EndParagraph : StartParagraph;
  offset = Inserted ? EndOffset : StartOffset;
}

// Finds the objects through the handles in Content, so an insertion has to call it before Content
// is cleared and a deletion after Content is filled. The Contains tests keep an object that is
// already listed from being added twice.
void TInsDelOperation::RegisterObjects(bool add) {
  if (!OwnsObjects) return;
  TDoc& doc = *Doc;
  bool sections = false;
  ForEachContentTag(Content, [&](uint8_t code, uint32_t value) {
    if (code == tcSectionBreak) {
      if (auto* s = HandleTo<TSection>(value)) {
        // In front for now: the insertion that follows puts the list in document order
        // once the breaks are in the text (the last section stays last meanwhile).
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
    doc.SetFlag(dfSectionIndexStale, true);
    if (add) doc.UpdateSectionPixelMetrics();
  }
}

void TInsDelOperation::SetListAndMapFlags(TPar& par, bool hadBreaks) {
  if (hadBreaks) Doc->SetFlag(dfListsStale, true);
  if (par.Format[paOutlineLevel] != 9) Doc->SetFlag(dfMapStale, true);
}

namespace {
// Relies on the column, line and page break codes being neighbours in value, with pcColumnBreak
// lowest and pcPageBreak highest. A paragraph outside a list answers false whatever the codes are.
bool ListParWithBreaks(const TPar& par, const uint8_t* codes, int32_t n) {
  if (par.Format[paList] == 0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (codes[i] >= pcColumnBreak && codes[i] <= pcPageBreak) return true;
  return false;
}
}  // namespace

// Checks the stored range against the document as it is now, then hands over to one of five
// routines. Inserted is flipped after the routine returns, so an exception from a check leaves the
// step in its old direction.
void TInsDelOperation::Undo() {
  TDoc& doc = *Doc;
  if (ParagraphBreaks < 0 || Story >= kStoryCount) throw Exception("Damaged text step");
  const int32_t parCount = doc.ParCount();
  // Read before the edit, because the routines below may change the flag and the field count
  // themselves.
  const bool indexWasStale = doc.Flag(dfFieldIndexStale);
  const int32_t fieldsBefore = doc.Fields.Count();
  // The paragraphs this call changes, for the field index: the deleted range (with the
  // paragraph in front when it runs to the end), or the paragraph that receives the text.
  const bool deleting = Inserted != 0;
  // An append has StartParagraph equal to parCount, so it is clamped to the last existing
  // paragraph; the inner max keeps the upper bound at 0 for an empty document.
  int32_t editFirst = std::clamp(StartParagraph, 0, std::max(parCount - 1, 0));
  int32_t editLast = editFirst;
  if (deleting && ParagraphBreaks != 0) {
    // With 10 paragraphs, deleting 7 to the end gives editFirst 6 and editLast 9. Paragraph 6 is
    // included because nothing remains at index 7 to stand for the edited place.
    if (EndParagraph == parCount) {
      editFirst = std::max(StartParagraph - 1, 0);
      editLast = parCount - 1;
    } else {
      editLast = EndParagraph;
    }
  }
  // Inserted content is emptied by the insert: look at it now.
  bool marksMoved = ParagraphBreaks != 0 || (!Inserted && HoldsFieldMarks(Content));
  if (ParagraphBreaks == 0) {
    if (StartParagraph < 0 || StartParagraph >= parCount)
      throw Exception("Text step outside the document");
    if (Inserted) {
      TPar& par = *doc.Par(StartParagraph);
      // The end offset is exclusive and has to stay below the length, so the last position, the
      // terminator, cannot be removed here: with length 5, positions 0 to 3 can go.
      if (StartOffset < 0 || EndOffset < StartOffset || EndOffset >= par.Length())
        throw Exception("Text step outside the paragraph");
      par.Normalize();
      CaptureEdgeFormats(StartParagraph, StartOffset, StartParagraph, EndOffset);
      DeleteSingle();
    } else {
      InsertSingle();
    }
  } else if (Inserted) {
    if (StartParagraph < 0 || EndParagraph > parCount ||
        EndParagraph - StartParagraph != ParagraphBreaks)
      throw Exception("Text step outside the document");
    // Here the end paragraph does not exist, so the end format is taken at the end of the last
    // real paragraph instead.
    if (EndParagraph == parCount) {
      if (StartOffset != 0) throw Exception("Text step outside the paragraph");
      const TPar& last = *doc.Par(parCount - 1);
      CaptureEdgeFormats(StartParagraph, 0, parCount - 1, last.Length());
      DeleteWholeToEnd();
    } else {
      const TPar& first = *doc.Par(StartParagraph);
      const TPar& last = *doc.Par(EndParagraph);
      if (StartOffset < 0 || StartOffset >= first.Length() || EndOffset < 0 ||
          EndOffset >= last.Length())
        throw Exception("Text step outside the paragraph");
      doc.Par(StartParagraph)->Normalize();
      doc.Par(EndParagraph)->Normalize();
      CaptureEdgeFormats(StartParagraph, StartOffset, EndParagraph, EndOffset);
      DeleteMulti();
    }
  } else {
    if (StartParagraph < 0 || StartParagraph > parCount)
      throw Exception("Text step outside the document");
    InsertMulti();
  }
  Inserted = Inserted ? 0 : 1;
  // After a deletion Content has just been filled, so its field marks can be looked for now; after
  // an insertion it is empty and the answer was taken before the edit.
  marksMoved =
      marksMoved || (!Inserted && HoldsFieldMarks(Content)) || doc.Fields.Count() != fieldsBefore;
  // The last argument is where the edited range ends after the edit. Inserting 3 breaks in
  // paragraph 4 turns 4..4 into 4..7; deleting paragraphs 7 to 9 of 10 turns 6..9 into 6..6.
  if (marksMoved || indexWasStale) {
    // Field marks or paragraphs came or went (or a rescan was already due): the edited
    // paragraphs are rescanned at the next update and the entries behind them move.
    NoteFieldIndexEdit(doc, editFirst, editLast, editLast + doc.ParCount() - parCount);
  } else {
    // Text moved within one paragraph: only the positions of its marks change.
    const int32_t first = doc.ScanFirstParagraph;
    const int32_t last = doc.ScanLastParagraph;
    // The scan bounds are narrowed to the edited paragraph for this one update and put back
    // afterwards, so that the whole document is not scanned for a change inside one paragraph.
    doc.ScanFirstParagraph = doc.ScanLastParagraph = StartParagraph;
    doc.SetFlag(dfFieldIndexStale, true);
    UpdateFieldIndex(doc);
    doc.ScanFirstParagraph = first;
    doc.ScanLastParagraph = last;
  }
  doc.NotifyContentChanged();
  ClearTableCache(doc);
}

void TInsDelOperation::CaptureEdgeFormats(int32_t startPar, int32_t startOffset, int32_t endPar,
                                          int32_t endOffset) {
  TDoc& doc = *Doc;
  // Has to run before the range is removed: the delete routines use these two formats to write the
  // leading tags of Content and to restore the look of the text behind the range.
  DeletedStartFormat = CharFormatAtPosition(*doc.Par(startPar), startOffset);
  DeletedEndFormat = CharFormatAtPosition(*doc.Par(endPar), endOffset);
  TDocRange range;
  MakeDocRange(startPar, startOffset, endPar, endOffset, range);
  CaptureRangeEdgeFormats(doc, range);
}

void TInsDelOperation::InsertSingle() {
  TPar& par = *Doc->Par(StartParagraph);
  if (StartOffset < 0 || StartOffset >= par.Length())
    throw Exception("Text step outside the paragraph");
  // The content is checked before anything changes.
  const std::vector<TContentChunk> chunks = SplitContent(Content);
  if (chunks.size() != 1) throw Exception("Damaged text content");
  const uint8_t* d = Content.Data();
  const int32_t n = Content.Count();
  const std::string codes = StreamCodes(d, 0, n);
  RegisterObjects(true);
  par.Normalize();
  int32_t at = OffsetAfterPosition(par, StartOffset);
  int32_t marks = 0;
  // The text goes in behind the field marks already standing at this position. Their number is
  // kept in Count, so that DeleteSingle can step over the same marks and leave them in place.
  while (IsFieldMarkAt(par.Text, at)) {
    at += kTagSize;
    ++marks;
  }
  Count = marks;
  // The text after the insertion point keeps its formatting: attributes the content leaves
  // changed are set back behind it.
  const TCharFormat after = FormatAtOffset(par.Text, GroupEnd(par.Text, at));
  // d points into Content, which therefore must not be cleared until the last use of these bytes.
  par.Text.InsertBytes(d, at, n);
  const TCharFormat now = FormatAtOffset(par.Text, GroupEnd(par.Text, at + n));
  // These tags go in front of the group that follows. That is enough, because an attribute the
  // group sets itself is equal in both formats. Going downwards leaves the tags in ascending
  // order, since each one is put at the same offset: with attributes 2 and 5, tag 5 goes in first
  // and tag 2 then lands before it.
  for (int32_t i = kCharAttrCount - 1; i >= 0; --i)
    if (now[i] != after[i])
      InsertTag(par.Text, at + n, static_cast<uint8_t>(i), static_cast<uint32_t>(after[i]));
  // Text and Codes have to change together: the bytes went in at a stream offset, the codes go in
  // at the position.
  par.Codes.InsertBytes(codes.data(), StartOffset, static_cast<int32_t>(codes.size()));
  Length = static_cast<int32_t>(codes.size());
  EndParagraph = StartParagraph;
  // Describes the range the next call will delete: 3 positions inserted at offset 4 give an end of
  // 7.
  EndOffset = StartOffset + Length;
  par.Flags = static_cast<uint16_t>(par.Flags & ~pfNormalized);
  RebreakEditedParagraph(*Doc, StartParagraph);
  Content.Clear();
  SetListAndMapFlags(
      par, ListParWithBreaks(par, reinterpret_cast<const uint8_t*>(codes.data()), Length));
}

void TInsDelOperation::DeleteSingle() {
  TPar& par = *Doc->Par(StartParagraph);
  const int32_t positions = EndOffset - StartOffset;
  // Looked up now because the codes of the range are gone once the text is removed.
  const bool listBreaks = ListParWithBreaks(par, par.Codes.Data() + StartOffset, positions);
  int32_t a = OffsetAfterPosition(par, StartOffset);
  // Field marks that belong to the text before stay.
  for (int32_t kept = 0; Count != kMixed && kept < Count && IsFieldMarkAt(par.Text, a); ++kept)
    a += kTagSize;
  // A range without positions starts and ends at the same byte and takes in just the field marks
  // found there. In both cases the marks in front of the following character leave with the range.
  int32_t b = positions > 0 ? OffsetAfterPosition(par, EndOffset) : a;
  if (b < a) b = a;
  while (IsFieldMarkAt(par.Text, b)) b += kTagSize;

  Content.Clear();
  if (StartOffset == 0)
    for (int32_t i = 0; i < kCharAttrCount; ++i)
      if (DeletedStartFormat[i] != DeletedEndFormat[i])
        AppendTag(Content, static_cast<uint8_t>(i), static_cast<uint32_t>(DeletedStartFormat[i]));
  // The bytes are copied exactly as stored before they are deleted, including tags, so that
  // inserting them later gives back the same stream.
  Content.AppendBuffer(par.Text.Data() + a, b - a);
  par.Text.DeleteBytes(a, b - a);
  par.Codes.DeleteBytes(StartOffset, positions);

  // The text after the range keeps its formatting: tags for what the removed text had set
  // go behind the attribute tags already in front of it.
  const int32_t groupEnd = GroupEnd(par.Text, a);
  const TCharFormat now = FormatAtOffset(par.Text, groupEnd);
  // If the removed text had switched attribute 3 from 0 to 1, the remaining stream now yields 0
  // while DeletedEndFormat holds 1, so a tag setting 3 to 1 is added and the following text looks
  // as before.
  for (int32_t i = kCharAttrCount - 1; i >= 0; --i)
    if (now[i] != DeletedEndFormat[i])
      InsertTag(par.Text, groupEnd, static_cast<uint8_t>(i),
                static_cast<uint32_t>(DeletedEndFormat[i]));
  Length = positions;
  const bool hasNote = par.ContainsNoteMark();
  par.Flags = static_cast<uint16_t>(par.Flags & ~pfNormalized);
  (void)hasNote;
  RebreakEditedParagraph(*Doc, StartParagraph);
  SetListAndMapFlags(par, listBreaks);
  RegisterObjects(false);
}

namespace {

// A range test, so it depends on the terminator codes lying together between pcParMark and
// pcRowEnd.
bool IsParTerminatorCode(uint8_t code) {
  return code >= pcParMark && code <= pcRowEnd;
}

// Derives the codes afresh from the stream; used where text is joined or split across paragraphs
// and patching single positions would be awkward.
void RebuildCodes(TPar& par) {
  const std::string codes = StreamCodes(par.Text.Data(), 0, par.Text.Count());
  par.Codes.SetContent(codes.data(), static_cast<int32_t>(codes.size()));
}

// Marks the paragraph for normalising and layout and drops its spelling state.
void Touch(TPar& par) {
  if (TParProofingData* proofing = par.ProofingDataIfMade()) proofing->SpellStamp = 0;
  par.RebuildLines(false, 0);
}

// Only attribute tags (or nothing).
bool OnlyAttributeTags(const uint8_t* d, int32_t begin, int32_t end) {
  // An empty range counts as true. A text byte, a field mark or a cut tag makes the answer false.
  for (int32_t off = begin; off < end; off += kTagSize)
    if (d[off] != 0 || off + kTagSize > end || !IsAttributeTag(d[off + 1])) return false;
  return true;
}

// Tags that change the attributes of from into those of to, appended.
void AppendFormatChange(TMemory& text, const TCharFormat& from, const TCharFormat& to) {
  for (int32_t i = 0; i < kCharAttrCount; ++i)
    if (from[static_cast<size_t>(i)] != to[static_cast<size_t>(i)])
      AppendTag(text, static_cast<uint8_t>(i), static_cast<uint32_t>(to[static_cast<size_t>(i)]));
}

}  // namespace

void AppendParFormatRecord(TMemory& content, const TParFormat& format) {
  // With 20 values the record takes 81 bytes, the same length that SplitContent and
  // ForEachContentTag step over; the three have to agree.
  content.AppendByte(30);
  for (int32_t v : format) content.AppendDWord(static_cast<uint32_t>(v));
}

void RenumberParagraphs(TDoc& doc, int32_t from) {
  // Runs to the end of the document because an insertion or deletion shifts the index of every
  // paragraph behind it.
  for (int32_t i = from < 0 ? 0 : from; i < doc.ParCount(); ++i) {
    TPar* par = doc.Par(i);
    par->Index = i;
    if (par->LabelPar) par->LabelPar->Index = i;
  }
}

void TInsDelOperation::ReapplyZoom() {
  TFlagScope flags(*Doc);
  flags.Off(dfRulersFollow);
  flags.On(dfNoZoomRepaint);
  flags.On(dfNoWindowUpdate);
  Doc->SetZoom(Doc->Zoom);
}

// Needs n new paragraphs for n breaks. Inside the document the start paragraph is cut in two: with
// s = 4 and n = 2, paragraph 4 becomes its head plus piece 0, paragraph 5 is piece 1, and
// paragraph 6 is piece 2 plus the old tail. When appending, the n pieces become n whole
// paragraphs.
void TInsDelOperation::InsertMulti() {
  TDoc& doc = *Doc;
  const int32_t n = ParagraphBreaks;
  const int32_t s = StartParagraph;
  const bool append = s == doc.ParCount();
  // Everything is checked before anything changes.
  const std::vector<TContentChunk> chunks = SplitContent(Content);
  if (static_cast<int32_t>(chunks.size()) != n + 1) throw Exception("Damaged text content");
  const uint8_t* d = Content.Data();
  for (int32_t k = 0; k < n; ++k) {
    const std::string codes = StreamCodes(d, chunks[k].Begin, chunks[k].End);
    if (codes.empty() || !IsParTerminatorCode(static_cast<uint8_t>(codes.back())))
      throw Exception("Damaged text content");
  }
  // An append has no tail for the last piece to join, so that piece must be empty.
  if (append && chunks[n].End != chunks[n].Begin) throw Exception("Damaged text content");
  if (!append && (StartOffset < 0 || StartOffset >= doc.Par(s)->Length()))
    throw Exception("Text step outside the paragraph");
  // In an empty document there is no earlier paragraph whose format could be inherited, so the
  // first separator has to bring one.
  if (append && s == 0 && !chunks[0].HasFormat) throw Exception("Damaged text content");

  // Counted before RegisterObjects, which may add sections; the difference later tells whether the
  // section structure changed.
  const int32_t sectionsBefore = doc.SectionCount();
  RegisterObjects(true);
  TParFormat format =
      append ? (s > 0 ? doc.Par(s - 1)->Format : DefaultParFormat()) : doc.Par(s)->Format;
  // Kept apart because format moves on from piece to piece, while the tail takes the format the
  // start paragraph had before the split.
  const TParFormat startFormat = format;
  const uint8_t* last = d + chunks[n].Begin;
  const int32_t lastLength = chunks[n].End - chunks[n].Begin;
  std::vector<TPar*> added;
  added.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    TPar* par = GetPar(&doc);
    par->Format = DefaultParFormat();
    added.push_back(par);
  }
  if (append) {
    for (int32_t k = 0; k < n; ++k) {
      if (chunks[k].HasFormat) format = chunks[k].Format;
      TPar& par = *added[static_cast<size_t>(k)];
      par.Format = format;
      par.Text.SetContent(d + chunks[k].Begin, chunks[k].End - chunks[k].Begin);
    }
    doc.Paragraphs.InsertGap(s, n);
    for (int32_t k = 0; k < n; ++k) doc.Paragraphs.Put(s + k, added[static_cast<size_t>(k)]);
    Count = 0;
    // The same form a deletion to the end expects: appending 3 paragraphs to 10 gives
    // StartParagraph 10, EndParagraph 13 and offset 0.
    EndParagraph = doc.ParCount();
    EndOffset = 0;
  } else {
    doc.NoteRepaginationFrom(s);
    TPar& first = *doc.Par(s);
    first.Normalize();
    int32_t at = OffsetAfterPosition(first, StartOffset);
    int32_t marks = 0;
    while (IsFieldMarkAt(first.Text, at)) {
      at += kTagSize;
      ++marks;
    }
    Count = marks;
    // The tail keeps its look in its new paragraph, which starts from the default format.
    const TCharFormat tailFormat = FormatAtOffset(first.Text, GroupEnd(first.Text, at));
    TPar& tail = *added[static_cast<size_t>(n - 1)];
    tail.Format = startFormat;
    tail.Text.SetContent(last, lastLength);
    const TCharFormat lastFormat = FormatAtOffset(tail.Text, tail.Text.Count());
    AppendFormatChange(tail.Text, lastFormat, tailFormat);
    // The tail has to be copied out before the next line cuts the start paragraph at the same
    // offset.
    tail.Text.AppendBuffer(first.Text.Data() + at, first.Text.Count() - at);
    first.Text.SetCount(at);
    first.Text.AppendBuffer(d + chunks[0].Begin, chunks[0].End - chunks[0].Begin);
    if (chunks[0].HasFormat) format = chunks[0].Format;
    first.Format = format;
    for (int32_t k = 1; k < n; ++k) {
      if (chunks[k].HasFormat) format = chunks[k].Format;
      // Piece 0 went into the start paragraph, so piece k belongs to the new paragraph k - 1; the
      // last new paragraph is the tail, filled above.
      TPar& par = *added[static_cast<size_t>(k - 1)];
      par.Format = format;
      par.Text.SetContent(d + chunks[k].Begin, chunks[k].End - chunks[k].Begin);
    }
    doc.Paragraphs.InsertGap(s + 1, n);
    for (int32_t k = 0; k < n; ++k) doc.Paragraphs.Put(s + 1 + k, added[static_cast<size_t>(k)]);
    EndParagraph = s + n;
    EndOffset = static_cast<int32_t>(StreamCodes(last, 0, lastLength).size());
    // Without characters in the last piece EndOffset is 0 and the insertion ends at the very start
    // of the tail paragraph; the typing format then becomes the current one.
    if (!doc.Flag(dfUndoRedoAll) && OnlyAttributeTags(last, 0, lastLength)) {
      doc.CurrentCharFormat = doc.TypingFormat;
      doc.SetFlag(dfCaretLookChanged, true);
      doc.SetFlag(dfKeepCharFormat, true);
    }
  }
  const int32_t from = s;
  // With s = 4 and n = 2 an append touches paragraphs 4 and 5; a split touches 4 to 6, since the
  // start paragraph changed as well.
  const int32_t to = append ? s + n - 1 : s + n;
  for (int32_t p = from; p <= to; ++p) {
    TPar& par = *doc.Par(p);
    par.Document = &doc;
    RebuildCodes(par);
    Touch(par);
  }
  Length = 0;
  Content.Clear();
  doc.StoryCounts[Story] += n;
  RenumberParagraphs(doc, s);
  // New sections were put at the front of the list for the time being. They can be ordered now
  // that the codes are rebuilt and the paragraphs carry their final indexes.
  if (doc.SectionCount() != sectionsBefore) doc.OrderSections();
  if (append && s > 0) doc.NoteRepaginationFrom(s - 1);
  AfterStructureChange(s, s + n, sectionsBefore, true);
  bool lists = false;
  if (doc.Lists.Count() > 0)
    for (int32_t p = from; p <= to && !lists; ++p) lists = doc.Par(p)->Format[paList] != 0;
  if (lists) doc.SetFlag(dfListsStale, true);
  doc.SetFlag(dfMapStale, true);
}

// Sets flag 28 and, in the main text, repaginates from the start of the start paragraph's
// section and applies the zoom again when that section now ends within first .. limit - 1
// (and not at the end of the main text) or the number of sections changed.
void TInsDelOperation::AfterStructureChange(int32_t first, int32_t limit, int32_t sectionsBefore,
                                            bool checkEnd) {
  TDoc& doc = *Doc;
  doc.SetFlag(dfSectionIndexStale, true);
  if (Story != stMain) return;
  bool changed = doc.SectionCount() != sectionsBefore;
  // After a deletion up to the end, the start paragraph may no longer exist, so it is tested
  // before its section is looked up.
  if (first < doc.ParCount() && first <= doc.MainLastParagraph()) {
    TSection* section = doc.SectionOfParagraph(first);
    // With first 4 and limit 6, a section that now ends at paragraph 4 or 5 counts and one that
    // ends at 6 does not.
    const bool endsInside = checkEnd && section && section->LastPar >= first &&
                            section->LastPar < limit && section->LastPar != doc.MainLastParagraph();
    if (section && (endsInside || changed)) doc.NoteRepaginationFrom(section->FirstPar);
    changed = changed || endsInside;
  }
  doc.SetFlag(dfSectionIndexStale, true);
  if (changed) ReapplyZoom();
}

void TInsDelOperation::DeleteMulti() {
  TDoc& doc = *Doc;
  const int32_t s = StartParagraph;
  const int32_t e = EndParagraph;
  const int32_t n = ParagraphBreaks;
  // Has to come first, because it looks for section ends inside the range while the paragraphs are
  // still there.
  NoteMultiDeleteRepagination();
  const int32_t sectionsBefore = doc.SectionCount();
  bool lists = false;
  for (int32_t p = s; p <= e && !lists; ++p) lists = doc.Par(p)->Format[paList] != 0;

  TPar& first = *doc.Par(s);
  TPar& end = *doc.Par(e);
  int32_t a = OffsetAfterPosition(first, StartOffset);
  // Steps over the marks InsertMulti counted, so they stay with the head; with kMixed no count is
  // known and none are kept.
  for (int32_t kept = 0; Count != kMixed && kept < Count && IsFieldMarkAt(first.Text, a); ++kept)
    a += kTagSize;
  int32_t b = OffsetAfterPosition(end, EndOffset);
  while (IsFieldMarkAt(end.Text, b)) b += kTagSize;

  Content.Clear();
  if (StartOffset == 0)
    for (int32_t i = 0; i < kCharAttrCount; ++i)
      if (DeletedStartFormat[i] != DeletedEndFormat[i])
        AppendTag(Content, static_cast<uint8_t>(i), static_cast<uint32_t>(DeletedStartFormat[i]));
  Content.AppendBuffer(first.Text.Data() + a, first.Text.Count() - a);
  Content.AppendByte(29);
  AppendParFormatRecord(Content, first.Format);
  // Remembers the format last written, so that a run of equal formats is stored once: for
  // paragraphs with formats A, A, B in front of the end paragraph, the first and the third get a
  // record.
  TParFormat written = first.Format;
  for (int32_t p = s + 1; p < e; ++p) {
    TPar& par = *doc.Par(p);
    par.Normalize();
    Content.AppendMemory(par.Text);
    Content.AppendByte(29);
    if (par.Format != written) {
      AppendParFormatRecord(Content, par.Format);
      written = par.Format;
    }
  }
  // The last piece gets no separator or format record. The end paragraph's format is not lost: the
  // joined paragraph takes it below, and InsertMulti gives it back to the tail.
  Content.AppendBuffer(end.Text.Data(), b);

  // The start paragraph keeps its head and takes the end paragraph's tail and format.
  const TCharFormat headFormat = FormatAtOffset(first.Text, a);
  const TCharFormat tailFormat = FormatAtOffset(end.Text, b);
  first.Text.SetCount(a);
  // The tail was formatted by tags that are now in Content, so the difference between the format
  // at the cut and the tail's own is written at the seam.
  AppendFormatChange(first.Text, headFormat, tailFormat);
  first.Text.AppendBuffer(end.Text.Data() + b, end.Text.Count() - b);
  first.Format = end.Format;
  RebuildCodes(first);
  Touch(first);
  // The text of these paragraphs has been copied by now, so they can be given up; their n slots in
  // the list are removed afterwards. With s = 4 and e = 6 paragraphs 5 and 6 go.
  for (int32_t p = s + 1; p <= e; ++p) PutPar(doc.Par(p));
  doc.Paragraphs.DeleteRange(s + 1, n);
  Length = 0;
  FinishMultiDelete(sectionsBefore, lists);
}

// Stores whole paragraphs, each followed by a separator. Content thus ends with a separator and
// its last piece is empty, as InsertMulti requires when it appends them again.
void TInsDelOperation::DeleteWholeToEnd() {
  TDoc& doc = *Doc;
  const int32_t s = StartParagraph;
  const int32_t n = ParagraphBreaks;
  NoteMultiDeleteRepagination();
  const int32_t sectionsBefore = doc.SectionCount();
  bool lists = false;
  Content.Clear();
  TParFormat written{};
  for (int32_t p = s; p < s + n; ++p) {
    TPar& par = *doc.Par(p);
    par.Normalize();
    lists = lists || par.Format[paList] != 0;
    Content.AppendMemory(par.Text);
    Content.AppendByte(29);
    // The first paragraph is tested by index because written starts out zeroed and could equal a
    // real format; its record must be there for an insertion into an empty document.
    if (p == s || par.Format != written) {
      AppendParFormatRecord(Content, par.Format);
      written = par.Format;
    }
  }
  for (int32_t p = s; p < s + n; ++p) PutPar(doc.Par(p));
  doc.Paragraphs.DeleteRange(s, n);
  Count = 0;
  Length = 0;
  FinishMultiDelete(sectionsBefore, lists);
}

// If a section ends inside the deleted range, its paragraphs in front of the range are affected
// too, so repagination starts at the section's beginning. With a section 2..5 and a deletion from
// paragraph 4 into 6, it starts at 2 instead of 4.
void TInsDelOperation::NoteMultiDeleteRepagination() {
  TDoc& doc = *Doc;
  const int32_t s = StartParagraph;
  int32_t from = s;
  if (Story == stMain && s <= doc.MainLastParagraph()) {
    TSection* section = doc.SectionOfParagraph(s);
    if (section && section->LastPar >= s && section->LastPar < EndParagraph &&
        section->LastPar != doc.MainLastParagraph())
      from = section->FirstPar;
  }
  doc.NoteRepaginationFrom(from);
}

void TInsDelOperation::FinishMultiDelete(int32_t sectionsBefore, bool lists) {
  TDoc& doc = *Doc;
  doc.StoryCounts[Story] -= ParagraphBreaks;
  doc.SetFlag(dfSectionIndexStale, true);
  if (lists) doc.SetFlag(dfListsStale, true);
  RenumberParagraphs(doc, StartParagraph);
  // Content is complete at this point, so the carried objects can be found in it; the section
  // count below changes through this call.
  RegisterObjects(false);
  // Section ends are not tested here, since NoteMultiDeleteRepagination did that before the
  // paragraphs went; a changed number of sections is what matters now.
  if (doc.SectionCount() != sectionsBefore)
    AfterStructureChange(StartParagraph, StartParagraph, sectionsBefore, false);
  doc.SetFlag(dfMapStale, true);
}

void TNullOperation::Undo() {
  // Page is read and not exchanged, so repeated calls give the same result in both directions.
  TPostActions& post = Doc->CurrentPostActions();
  post.FirstPage = Page;
  post.RepaintRange = TDocRange{};
}

}  // namespace qv
