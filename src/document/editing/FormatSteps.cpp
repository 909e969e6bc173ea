/*
 * Applies and reverses formatting as undo steps: character formats over a text range, paragraph
 * attributes, tab settings and list formats. Character formatting rewrites the tag stream of each
 * paragraph through RewriteStream and keeps the displaced tags in the byte record Removed, which
 * Undo reads back in the same paragraph order. Paragraph and list steps instead exchange their
 * stored values with the current ones, so one method serves both directions. The tab step
 * exchanges the default width this way and leaves paragraph tabs to a nested operation.
 */
#include "document/editing/FormatSteps.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "document/editing/Formatting.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// The least significant byte comes first on any machine: 0x01020304 is stored as 04 03 02 01.
// Going through uint32_t keeps the shifts well defined for negative values such as kMixed might
// be.
void PutInt(TMemory& m, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  m.AppendBuffer(bytes, 4);
}

int32_t GetInt(const uint8_t* d) {
  return static_cast<int32_t>(uint32_t{d[0]} | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 |
                              uint32_t{d[3]} << 24);
}

// Overwrites four bytes that must already exist and never grows the block, which suits lengths and
// counts that are known only after the data behind them.
void SetInt(TMemory& m, int32_t offset, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  uint8_t* d = m.Data() + offset;
  d[0] = static_cast<uint8_t>(v);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v >> 16);
  d[3] = static_cast<uint8_t>(v >> 24);
}

// Reads records built by the steps themselves; a record that ends early is damaged.
class TRecordReader {
 public:
  // The reader keeps the raw data pointer, so the memory must not grow while it is in use;
  // patching values in place with SetInt is fine.
  TRecordReader(const TMemory& m, int32_t offset, int32_t end)
      : d_(m.Data()), offset_(offset), end_(end) {}
  bool AtEnd() const { return offset_ >= end_; }
  int32_t Offset() const { return offset_; }
  int32_t Int() {
    Need(4);
    const int32_t v = GetInt(d_ + offset_);
    offset_ += 4;
    return v;
  }
  uint8_t Byte() {
    Need(1);
    return d_[offset_++];
  }

 private:
  void Need(int32_t n) const {
    if (offset_ + n > end_) throw Exception("Damaged format record");
  }
  const uint8_t* d_;
  int32_t offset_;
  int32_t end_;
};

void AppendTagTo(TMemory& out, uint8_t code, int32_t value) {
  AppendTag(out, code, static_cast<uint32_t>(value));
}

bool IsRowEndOnly(const TPar& par) {
  return par.Length() == 1 && par.Codes.Data()[0] == pcRowEnd;
}

// Walks a paragraph's stream, copying it into a new stream through the callbacks:
// tag(out, code, value, position) returns whether the zero-width tag is kept (it may change the
// value); before(position) runs before the character at the position is copied.
template <class Tag, class Before>
void RewriteStream(TPar& par, Tag tag, Before before) {
  // Zero-width tags do not advance the position: with "ab", a tag and "c", the tag callback gets
  // position 2 and then before runs with 2 ahead of the "c". At the paragraph's end before does
  // not run, as no character follows. The result is built aside, so a damaged stream throws with
  // the paragraph's text unchanged.
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  TMemory out;
  out.SetCount(n + 64);
  out.SetCount(0);
  int32_t pos = 0;
  for (int32_t off = 0; off < n;) {
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, n - off);
      for (int32_t i = 0; i < run; ++i) {
        before(out, pos);
        out.AppendByte(d[off + i]);
        ++pos;
      }
      off += run;
      continue;
    }
    if (off + kTagSize > n || d[off + 7] != 1) throw Exception("Damaged paragraph text");
    const uint8_t code = d[off + 1];
    uint32_t value = TagValue(d + off);
    if (IsZeroWidthTag(code)) {
      if (tag(out, code, value, pos)) AppendTag(out, code, value);
    } else {
      // Any other tag stands for a character: it is copied whole and takes up one position.
      before(out, pos);
      out.AppendBuffer(d + off, kTagSize);
      ++pos;
    }
    off += kTagSize;
  }
  par.Text.SetContent(out.Data(), out.Count());
  par.Flags = static_cast<uint16_t>(par.Flags & ~pfNormalized);
  par.RebuildLines(false, 0);
}

}  // namespace

// The given font comes back when it already has the charset, and also when no variant can be
// found, so the result may still have another charset than asked for.
int32_t FontVariantWithCharset(int32_t font, int32_t charset) {
  const IFontIndexInfo& info = FontIndexInfo();
  if (info.CharSet(font) == charset) return font;
  if (TFontManager* manager = FontManager()) {
    if (font >= 0 && font < manager->RegistrationCount()) {
      const int32_t variant = manager->RegisteredFontWithCharset(info.FaceId(font), charset);
      if (variant >= 0) return variant;
    }
  }
  return font;
}

// ---- TFormatFontOperation ----

TFormatFontOperation::TFormatFontOperation(TDoc& doc)
    : TSubOperation(doc), Format(MixedCharFormat()), EndFormat(DefaultCharFormat()) {}

// Positions may equal the paragraph's length, and an empty range passes; Part then leaves it
// without work.
void TFormatFontOperation::CheckRange() const {
  const TDoc& doc = *Doc;
  if (StartParagraph < 0 || EndParagraph < StartParagraph || EndParagraph >= doc.ParCount() ||
      StartPosition < 0 || EndPosition < 0 || StartPosition > doc.Par(StartParagraph)->Length() ||
      EndPosition > doc.Par(EndParagraph)->Length() ||
      (StartParagraph == EndParagraph && EndPosition < StartPosition))
    throw Exception("Format step outside the document");
}

// Redo and Undo both decide by this, so they visit the same paragraphs and the records stay in
// step. A range from (2, 5) to (4, 3) gives 5 to the length, the whole of paragraph 3, and 0 to 3.
bool TFormatFontOperation::Part(int32_t p, int32_t& from, int32_t& to) const {
  const TPar& par = *Doc->Par(p);
  from = p == StartParagraph ? StartPosition : 0;
  to = p == EndParagraph ? EndPosition : par.Length();
  return from < to && !IsRowEndOnly(par);
}

void TFormatFontOperation::Prepare() {
  Doc->NoteRepaginationFrom(StartParagraph);
  for (int32_t p = StartParagraph; p <= EndParagraph; ++p) {
    TPar& par = *Doc->Par(p);
    par.RebuildLines(false, 0);
    par.Normalize();
    if (TParProofingData* proofing = par.ProofingDataIfMade()) {
      proofing->SpellFrom = proofing->SpellTo = 0;
      proofing->SpellMarkCount = 0;
      proofing->HasMarksOfKind1 = proofing->HasMarksOfKind2 = 0;
    }
  }
}

void TFormatFontOperation::ApplyPart(int32_t p, int32_t from, int32_t to) {
  TPar& par = *Doc->Par(p);
  const IFontIndexInfo& fonts = FontIndexInfo();
  const bool endTags = p == EndParagraph && to < par.Length();
  // Follows the old format up to the current position. It starts from the defaults in each
  // paragraph, as nothing is carried over from the one before.
  TCharFormat inForce = DefaultCharFormat();
  std::map<int32_t, std::vector<std::pair<uint8_t, int32_t>>> recorded;
  // A new face must not change a run's charset, so each old font is mapped to the variant of the
  // new face that has the old font's charset.
  const auto repoint = [&](int32_t font) {
    if (fonts.FaceId(font) == fonts.FaceId(Format[caFont])) return font;
    return FontVariantWithCharset(Format[caFont], fonts.CharSet(font));
  };
  RewriteStream(
      par,
      [&](TMemory&, uint8_t code, uint32_t& value, int32_t pos) {
        if (!IsAttributeTag(code)) return true;
        const auto v = static_cast<int32_t>(value);
        inForce[code] = v;
        // Tags from `from` up to but not including `to` are recorded with their old value if the
        // step sets their attribute. They are then removed, except font tags, which stay with a
        // re-pointed value because each may switch the charset.
        if (Format[code] == kMixed || pos < from || pos >= to) return true;
        recorded[pos].emplace_back(code, v);
        if (code != caFont) return false;
        value = static_cast<uint32_t>(repoint(v));
        return true;
      },
      [&](TMemory& out, int32_t pos) {
        // The new tags stand directly before the character, behind any tags kept at this place, so
        // they are the ones that take effect.
        if (pos == from) {
          for (int32_t i = 0; i < kCharAttrCount; ++i) {
            if (Format[i] == kMixed) continue;
            AppendTagTo(out, static_cast<uint8_t>(i),
                        i == caFont
                            ? FontVariantWithCharset(Format[caFont], fonts.CharSet(inForce[caFont]))
                            : Format[i]);
          }
        }
        // Tags that set the format of the character at `to` may just have been removed from the
        // range, so EndFormat is written out in front of it.
        if (endTags && pos == to)
          for (int32_t i = 0; i < kCharAttrCount; ++i)
            if (Format[i] != kMixed) AppendTagTo(out, static_cast<uint8_t>(i), EndFormat[i]);
      });
  // The paragraph's entry in the removed-tags record.
  PutInt(Removed, p);
  // An entry holds the paragraph, a byte length, and for each position the position, a count byte
  // and a code byte with a value per tag. The length is patched in at the end: one tag gives 4 + 1
  // + 1 + 4 = 10. An entry without tags is still written, with length 0.
  const int32_t lengthAt = Removed.Count();
  PutInt(Removed, 0);
  for (const auto& [pos, tags] : recorded) {
    PutInt(Removed, pos);
    Removed.AppendByte(static_cast<uint8_t>(tags.size()));
    for (const auto& [code, value] : tags) {
      Removed.AppendByte(code);
      PutInt(Removed, value);
    }
  }
  SetInt(Removed, lengthAt, Removed.Count() - lengthAt - 4);
}

void TFormatFontOperation::Redo() {
  CheckRange();
  Prepare();
  Removed.Clear();
  for (int32_t p = StartParagraph; p <= EndParagraph; ++p) {
    int32_t from = 0, to = 0;
    if (Part(p, from, to)) ApplyPart(p, from, to);
  }
  Doc->SetFlag(dfListsStale, true);
  Doc->SetFlag(dfMapStale, true);
}

int32_t TFormatFontOperation::RestorePart(int32_t p, int32_t from, int32_t to,
                                          int32_t recordOffset) {
  TPar& par = *Doc->Par(p);
  // The tags of the record's entry for this paragraph, by position.
  std::map<int32_t, std::vector<std::pair<uint8_t, int32_t>>> recorded;
  // The result is where the next paragraph's entry begins. If the entry found here belongs to
  // another paragraph, the offset is returned unchanged.
  int32_t next = recordOffset;
  TRecordReader head(Removed, recordOffset, Removed.Count());
  if (!head.AtEnd()) {
    const int32_t par0 = head.Int();
    const int32_t length = head.Int();
    if (par0 == p) {
      if (length < 0 || length > Removed.Count() - head.Offset())
        throw Exception("Damaged format record");
      TRecordReader r(Removed, head.Offset(), head.Offset() + length);
      while (!r.AtEnd()) {
        const int32_t pos = r.Int();
        const int32_t n = r.Byte();
        auto& tags = recorded[pos];
        for (int32_t i = 0; i < n; ++i) {
          const uint8_t code = r.Byte();
          const int32_t value = r.Int();
          if (!IsAttributeTag(code)) throw Exception("Damaged format record");
          tags.emplace_back(code, value);
        }
      }
      next = head.Offset() + length;
    }
  }
  const bool endTags = p == EndParagraph && to < par.Length();
  // Recorded tags go back among the attribute tags of their place in rising attribute order,
  // the order in which formats are written, so that a stream comes back byte for byte.
  size_t emitted = 0;
  int32_t emittedAt = -1;
  // Writes the recorded tags of a position whose code is below the limit and remembers how far it
  // got. With codes 2 and 5 recorded and a kept tag of code 4, 2 goes in front of the kept tag and
  // 5 follows when the character is reached.
  const auto emitBelow = [&](TMemory& out, int32_t pos, int32_t limit) {
    const auto it = recorded.find(pos);
    if (it == recorded.end()) return;
    if (emittedAt != pos) {
      emittedAt = pos;
      emitted = 0;
    }
    while (emitted < it->second.size() && it->second[emitted].first < limit) {
      AppendTagTo(out, it->second[emitted].first, it->second[emitted].second);
      ++emitted;
    }
  };
  // The sort is stable, so several tags of one attribute at one place keep their order and the
  // last still decides.
  for (auto& entry : recorded)
    std::stable_sort(entry.second.begin(), entry.second.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  RewriteStream(
      par,
      [&](TMemory& out, uint8_t code, uint32_t&, int32_t pos) {
        if (!IsAttributeTag(code)) return true;
        // The tags this step put at the start go; a tag that a recorded one replaces
        // (a re-pointed font) too.
        if (pos == from && Format[code] != kMixed) return false;
        const auto it = recorded.find(pos);
        if (it != recorded.end())
          for (const auto& t : it->second)
            if (t.first == code) return false;
        emitBelow(out, pos, code);
        return true;
      },
      [&](TMemory& out, int32_t pos) {
        emitBelow(out, pos, INT32_MAX);
        if (endTags && pos == to)
          for (int32_t i = 0; i < kCharAttrCount; ++i)
            if (Format[i] != kMixed) AppendTagTo(out, static_cast<uint8_t>(i), EndFormat[i]);
      });
  return next;
}

void TFormatFontOperation::Undo() {
  CheckRange();
  Prepare();
  int32_t offset = 0;
  for (int32_t p = StartParagraph; p <= EndParagraph; ++p) {
    int32_t from = 0, to = 0;
    if (Part(p, from, to)) offset = RestorePart(p, from, to, offset);
  }
  Removed.Clear();
  Doc->SetFlag(dfListsStale, true);
  Doc->SetFlag(dfMapStale, true);
}

// ---- TFormatParsOperation ----

void TFormatParsOperation::BeginParagraph(int32_t par) {
  // Nothing is written yet: the first AddChange writes the paragraph and its count, so a paragraph
  // without changes leaves no record. It must be called before AddChange.
  pending_ = par;
  countOffset_ = -1;
}

void TFormatParsOperation::AddChange(int32_t attribute, int32_t value) {
  if (countOffset_ < 0) {
    PutInt(Changes, pending_);
    countOffset_ = Changes.Count();
    PutInt(Changes, 0);
  }
  PutInt(Changes, attribute);
  PutInt(Changes, value);
  // The count sits in front of the pairs and is raised in place. Paragraph 3 with one change takes
  // 16 bytes: 3, 1, the attribute and the value.
  const int32_t n = GetInt(Changes.Data() + countOffset_);
  SetInt(Changes, countOffset_, n + 1);
}

void TFormatParsOperation::Undo() {
  TDoc& doc = *Doc;
  TRecordReader r(Changes, 0, Changes.Count());
  bool lists = false;
  while (!r.AtEnd()) {
    const int32_t p = r.Int();
    const int32_t n = r.Int();
    if (p < 0 || p >= doc.ParCount() || n < 0) throw Exception("Damaged format record");
    TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t attribute = r.Int();
      const int32_t offset = r.Offset();
      const int32_t value = r.Int();
      if (attribute < 0 || attribute >= kParAttrCount) throw Exception("Damaged format record");
      // The record takes the paragraph's current value as the paragraph takes the recorded one.
      // With 10 recorded and 4 in force, 4 is recorded afterwards, and the next call turns it
      // round again.
      SetInt(Changes, offset, par.Format[static_cast<size_t>(attribute)]);
      par.Format[static_cast<size_t>(attribute)] = value;
      if (attribute <= paLeftIndent || (attribute >= paTabs && attribute <= paListLevel))
        lists = true;
    }
    doc.NoteRepaginationFrom(p);
    par.RebuildLines(false, 0);
  }
  if (lists) doc.SetFlag(dfListsStale, true);
  doc.SetFlag(dfMapStale, true);
  ClearTableCache(doc);
}

// ---- TFormatTabsOperation ----

TFormatTabsOperation::TFormatTabsOperation(TDoc& doc, int32_t defaultTabWidth, int32_t tabTable,
                                           const TCompoundFragment& selection)
    : TSubOperation(doc),
      DefaultTabWidth(defaultTabWidth),
      TabTable(tabTable),
      Selection(GetFragment()) {
  // The step keeps its own copy of the selection; the destructor hands the fragment back through
  // PutFragment.
  Selection->Assign(selection);
}

TFormatTabsOperation::~TFormatTabsOperation() {
  PutFragment(Selection);
}

void TFormatTabsOperation::Undo() {
  TDoc& doc = *Doc;
  TabManager().ResetCache();
  if (DefaultTabWidth != kMixed && doc.DefaultTabWidth != DefaultTabWidth) {
    // The default width can matter to any paragraph, so layout is redone from the first one.
    doc.NoteRepaginationFrom(0);
    std::swap(doc.DefaultTabWidth, DefaultTabWidth);
    for (int32_t p = 0; p < doc.ParCount(); ++p) doc.Par(p)->RebuildLines(false, 0);
    doc.SetFlag(dfListsStale, true);
  }
  // The first call formats the paragraphs and keeps the resulting steps in Nested; later calls in
  // either direction go through Nested->Redo. With TabTable at kMixed no nested operation is made,
  // and only the default width is exchanged.
  if (!ExecutedOnce) {
    if (TabTable != kMixed) {
      auto nested = std::make_unique<TOperation>(doc, 0);
      doc.BeginOperation(nested.get());
      try {
        TParFormat format = MixedParFormat();
        format[paTabs] = TabTable;
        FormatParagraphs(doc, Selection, nullptr, format);
      } catch (...) {
        // If formatting fails, the nested operation is closed first and the steps it gathered are
        // undone, last one first. ExecutedOnce stays 0 and Nested stays empty.
        doc.EndOperation();
        for (int32_t i = nested->Count() - 1; i >= 0; --i) nested->Step(i)->Undo();
        throw;
      }
      doc.EndOperation();
      nested->SelectionAfter->Assign(*doc.Selection);
      nested->CaretAfter = doc.Caret;
      Nested = std::move(nested);
    }
    ExecutedOnce = 1;
  } else if (Nested) {
    Nested->Redo();
  }
}

// ---- Lists ----

void TFormatListLevelOperation::Undo() {
  if (!List || Level < 0 || Level >= kListLevelCount)
    throw Exception("List level outside the list");
  // The exchange leaves the former format in the step, ready for the opposite direction.
  std::swap(List->Levels[static_cast<size_t>(Level)].CharFormat, Format);
  Doc->SetFlag(dfListsStale, true);
}

void TFormatAutoListOperation::Undo() {
  if (!List) throw Exception("No list to format");
  // The contents are exchanged by way of a copy, while the list object itself stays the same, so
  // pointers to it remain valid.
  TAutoList temporary;
  temporary.Assign(*List);
  List->Assign(Stored);
  Stored.Assign(temporary);
  Doc->SetFlag(dfListsStale, true);
  Doc->SetFlag(dfMapStale, true);
}

}  // namespace qv
