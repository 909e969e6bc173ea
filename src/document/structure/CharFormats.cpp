/*
 * Works out formats by replaying the attribute tags in a paragraph's encoded text over the default
 * character format. For a single position the last tag before the character wins; over a
 * selection, attributes that differ become kMixed. UpdateCurrentFormats stores the outcome for the
 * selection or caret in the document, where the typing format code picks it up. Paragraph formats
 * need no replay, as each paragraph holds its own.
 */
#include "document/structure/CharFormats.h"

#include <algorithm>

#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "document/model/FontIndexInfo.h"

namespace qv {

namespace {

// Two font indexes can stand for the same face, so a change between them does not make the font
// mixed. kMixed is sorted out first because it is no font index.
bool SameFont(int32_t a, int32_t b) {
  if (a == b) return true;
  if (a == kMixed || b == kMixed) return false;
  const IFontIndexInfo& fonts = FontIndexInfo();
  return fonts.FaceId(a) == fonts.FaceId(b);
}

// Applies the attribute tags in Text[from, to) to the format; with mark, a tag that changes
// an attribute makes it mixed instead.
void ApplyTags(const TPar& par, int32_t from, int32_t to, TCharFormat& f, bool mark) {
  const uint8_t* data = par.Text.Data();
  to = std::min(to, par.Text.Count());
  for (int32_t i = from; i < to;) {
    // A byte other than zero is text; a zero byte opens a tag of kTagSize bytes with its code in
    // the second one.
    if (data[i] != 0) {
      ++i;
      continue;
    }
    // A tag cut off by the end of the text would be read past the buffer.
    if (i + kTagSize > par.Text.Count()) break;
    const uint8_t code = data[i + 1];
    if (IsAttributeTag(code)) {
      const auto value = static_cast<int32_t>(TagValue(data + i));
      int32_t& slot = f[code];
      if (!mark) {
        slot = value;
      } else if (slot != kMixed && slot != value && !(code == caFont && SameFont(slot, value))) {
        slot = kMixed;
      }
    }
    // Skips the whole tag, whatever its code, so that zero bytes in its value are not taken for
    // new tags.
    i += kTagSize;
  }
}

}  // namespace

TCharFormat CharFormatAt(TDoc& doc, const TDocPos& pos) {
  TCharFormat f = doc.DefaultCharFormat;
  TPar& par = *doc.Par(pos.Par);
  // An empty paragraph has no character to look at, and the clamp below would get an upper bound
  // of -1.
  if (par.Length() == 0) return f;
  // In a paragraph of length 6, offset 5 gives character 4, offset 0 gives character 0 and offset
  // 9 gives character 5.
  const int32_t target = std::clamp(pos.Offset - 1, 0, par.Length() - 1);
  ApplyTags(par, 0, par.StreamOffset(target), f, false);
  return f;
}

TParFormat GetFragmentParFormat(TDoc& doc, const TCompoundFragment& fragment) {
  TParFormat result = DefaultParFormat();
  bool found = false;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      if (IsRowEndParagraph(doc, p)) continue;
      const TParFormat& f = doc.Par(p)->Format;
      // The first paragraph supplies the start value; comparing it with the defaults would make
      // attributes mixed that are the same throughout the selection.
      if (!found) {
        result = f;
        found = true;
      } else {
        for (int32_t a = 0; a < kParAttrCount; ++a)
          if (result[static_cast<size_t>(a)] != f[static_cast<size_t>(a)])
            result[static_cast<size_t>(a)] = kMixed;
      }
    }
  }
  return result;
}

TParFormat GetFragmentParFormat(TDoc& doc, const TDocRange& range) {
  TCompoundFragment f;
  f.SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  return GetFragmentParFormat(doc, f);
}

TCharFormat GetFragmentCharFormat(TDoc& doc, const TCompoundFragment& fragment) {
  TCharFormat result = doc.DefaultCharFormat;
  bool found = false;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      TPar& par = *doc.Par(p);
      if (par.Length() <= 1 || IsRowEndParagraph(doc, p)) continue;
      const int32_t from = p == r.Start.Par ? std::clamp(r.Start.Offset, 0, par.Length()) : 0;
      const int32_t to = p == r.End.Par ? std::clamp(r.End.Offset, 0, par.Length()) : par.Length();
      // A selection from 2:3 to 3:0 takes nothing from paragraph 3, so its format must not mix in.
      // An empty range still counts, as it asks for the format at one spot.
      if (to <= from && !(DocRangeIsEmpty(r))) continue;  // the range only touches it
      // Comes before the byte offsets are taken, since normalising can reorder the encoded text.
      par.Normalize();
      TCharFormat f = doc.DefaultCharFormat;
      const int32_t startByte = from >= par.Length() ? par.Text.Count() : par.StreamOffset(from);
      ApplyTags(par, 0, startByte, f, false);
      // The first pass sets the format of the first selected character; this one marks what
      // changes up to the last. For 2..5 it reads the tags between characters 2 and 4, so a tag
      // behind character 4 has no effect.
      if (to > from) ApplyTags(par, startByte, par.StreamOffset(to - 1), f, true);
      if (!found) {
        result = f;
        found = true;
      } else {
        IntersectCharFormats(result, f);
      }
    }
  }
  return result;
}

TCharFormat GetFragmentCharFormat(TDoc& doc, const TDocRange& range) {
  TCompoundFragment f;
  f.SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  return GetFragmentCharFormat(doc, f);
}

// At a caret the character format is the one typing continues with: a field or note reference
// that ends at the caret keeps its own attributes (a reference's superscript, a link's
// underline) to itself.
void UpdateCurrentFormats(TDoc& doc) {
  if (doc.HasSelection()) {
    doc.CurrentParFormat = GetFragmentParFormat(doc, *doc.Selection);
    doc.CurrentCharFormat = GetFragmentCharFormat(doc, *doc.Selection);
  } else {
    doc.CurrentParFormat = doc.Par(doc.Caret.Par)->Format;
    if (!doc.Flag(dfKeepCharFormat)) doc.CurrentCharFormat = CharFormatAtOffset(doc, doc.Caret.Par, doc.Caret.Offset);
  }
  if (!doc.Flag(dfFindSelecting)) doc.FindProgressMark1 = doc.FindProgressMark2 = kMixed;
  doc.OverusedMatchSelected = 0;
  if (!doc.Flag(dfKeepPanelItems)) doc.PanelCurrentItem = nullptr;
  doc.PreviewFragments[0]->Reset();  // the revealed fragment: its runs are collected again
  doc.CaretColumn = kNone;
}

void CaptureRangeEdgeFormats(TDoc& doc, const TDocRange& range) {
  TFlagScope flags(doc);
  flags.On(dfNoWindowUpdate);
  TDocPos start = range.Start, end = range.End;
  // CharFormatAt looks one character back, hence the + 1: for a range 3..7 the formats are those
  // of character 3, the first inside, and character 7, the first behind it.
  start.Offset = std::min(start.Offset + 1, doc.Par(start.Par)->Length());
  end.Offset = std::min(end.Offset + 1, doc.Par(end.Par)->Length());
  doc.RangeStartFormat = CharFormatAt(doc, start);
  doc.RangeEndFormat = CharFormatAt(doc, end);
}

}  // namespace qv
