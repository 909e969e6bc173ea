// The runs of character formats, paragraph formats and special characters of a fragment,
// and the selection of text formatted like the current selection.
#include <algorithm>
#include <unordered_map>

#include "document/editing/DocPasses.h"
#include "document/model/FontIndexInfo.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"

namespace qv {

namespace {

// Values keeps each 64-bit key in a pointer-sized list item, so with narrower pointers different
// keys could be cut down to the same number.
static_assert(sizeof(intptr_t) >= sizeof(int64_t), "collection keys are kept in list items");

const char* const kNoSimilarFormatting =
    "The document contains no fragments formatted similarly to the current selection.";
const char* const kSimilarFound = "%d similarly formatted fragment(s) found.";

// Slot 0 of PreviewFragments holds the fragment that was last collected. Collect writes it as its
// last act, and CollectSimilarFormatting compares with it before scanning.
TCompoundFragment& RevealedFragment(TDoc& doc) {
  return *doc.PreviewFragments[0];
}

// Fragments, Values and Counts are parallel lists in which index i belongs to one key, so they
// have to be emptied together. The fragments came from GetFragment and go back through PutFragment
// before their pointers are dropped.
void EmptyCollection(TRevealedFormatting& c) {
  for (int32_t i = 0; i < c.Fragments.Count(); ++i)
    PutFragment(static_cast<TCompoundFragment*>(c.Fragments.Get(i)));
  c.Fragments.Clear();
  c.Values.Clear();
  c.Counts.Clear();
}

// Adds ranges to the three collections, extending the last range of a key where the new one
// follows it (in the same paragraph or across a paragraph mark).
class TCollector {
 public:
  explicit TCollector(TDoc& doc) : doc_(doc) {}

  // Ranges of one key must arrive in document order, because only the key's last range is
  // compared. For example, 0..5 and then 5..9 of a paragraph give one range 0..9 with count 1; a
  // later 12..14 adds a second range and makes the count 2.
  void Add(int32_t kind, int64_t key, const TDocRange& range) {
    TRevealedFormatting& c = doc_.RevealedFormatting[static_cast<size_t>(kind)];
    auto& index = index_[kind];
    const auto it = index.find(key);
    if (it == index.end()) {
      TCompoundFragment* f = GetFragment();
      f->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
      // Read before the lists grow, the count is the index the new entry is about to get in all
      // three lists.
      index.emplace(key, c.Values.Count());
      c.Values.AddInt(static_cast<intptr_t>(key));
      c.Counts.AddInt(1);
      c.Fragments.Add(f);
      return;
    }
    TCompoundFragment& f = *static_cast<TCompoundFragment*>(c.Fragments.Get(it->second));
    TDocRange& last = f.Last();
    if (Follows(last.End, range.Start)) {
      // A range that lies inside the last one must not shorten it, so the end only moves forward.
      if (CompareDocPos(range.End, last.End) > 0) last.End = range.End;
      return;
    }
    f.Insert(f.Count(), range);
    c.Counts.PutInt(it->second, c.Counts.GetInt(it->second) + 1);
  }

 private:
  // The new range touches or overlaps the last one, or starts the paragraph after the one
  // whose mark the last one covers.
  bool Follows(const TDocPos& end, const TDocPos& start) const {
    if (CompareDocPos(start, end) <= 0) return true;
    // With a paragraph 3 of length 10, an end at (3, 10) covers the mark and a start at (4, 0)
    // continues it. An end at (3, 9) stops before the mark, so the same start opens a new range.
    return start.Par == end.Par + 1 && start.Offset == 0 && end.Offset >= doc_.ParLength(end.Par);
  }

  TDoc& doc_;
  std::unordered_map<int64_t, int32_t> index_[3];
};

// Works on a copy of the paragraph's format, so taking out what the style supplies does not touch
// the paragraph. Attributes left at kMixed get no key.
void CollectParagraph(TDoc& doc, TCollector& c, int32_t p, const TDocRange& part,
                      bool styleDifferences) {
  TParFormat f = doc.Par(p)->Format;
  // The style index is checked against both ends of the table; when it is mixed or out of range,
  // the paragraph's own format is collected whole.
  if (styleDifferences && doc.Styles && f[paStyle] != kMixed && f[paStyle] >= 0 &&
      f[paStyle] < doc.Styles->Count()) {
    if (const TStyle* style = doc.Styles->Item(f[paStyle])) {
      TParFormat styleFormat = DefaultParFormat();
      ResolveStyleFormats(*style, nullptr, &styleFormat, 0);
      ClearParFormatDefaults(f, styleFormat);
    }
  }
  const auto set = [&f](int32_t a) { return f[static_cast<size_t>(a)] != kMixed; };
  // The left and first indents share one key, so paragraphs that agree in only one of them fall
  // into different runs. SelectSimilarFormatting has to build this key and the line spacing key in
  // the same way to find them.
  if (set(paLeftIndent))
    c.Add(rkParagraph, RevealedKey(paLeftIndent, f[paLeftIndent], f[paFirstIndent]), part);
  if (set(paLineSpacing))
    c.Add(rkParagraph, RevealedKey(paLineSpacing, f[paLineSpacing], f[paMultiple]), part);
  // The loop depends on the numbering of the attributes: those from paRightIndent to paTabs get a
  // key with a single value.
  for (int32_t a = paRightIndent; a <= paTabs; ++a)
    if (set(a)) c.Add(rkParagraph, RevealedKey(a, f[static_cast<size_t>(a)]), part);
}

// A font enters the key by its face id instead of its index, so indexes with the same face id
// share their runs. Collecting and searching both go through here, which keeps their keys
// comparable.
int64_t CharKey(int32_t attribute, int32_t value) {
  if (attribute == caFont && value != kMixed) value = FontIndexInfo().FaceId(value);
  return RevealedKey(attribute, value);
}

// Reads the stream from the paragraph's start even when s lies further on, because the format at s
// results from the default format and the attribute tags before it. i counts stream bytes and pos
// counts characters: attribute and field tags advance only i, while the remaining tags also take
// one character position.
void CollectCharacters(TDoc& doc, TCollector& c, int32_t p, int32_t s, int32_t e) {
  TPar& par = *doc.Par(p);
  TCharFormat f = doc.DefaultCharFormat;
  const uint8_t* data = par.Text.Data();
  const int32_t n = par.Text.Count();
  const uint8_t* codes = par.Codes.Data();
  int32_t runStart = s;
  TCharFormat runFormat = f;
  const auto flush = [&](int32_t end) {
    // A format change exactly at the run's start leaves an empty run, which must not become a
    // range.
    if (end <= runStart) return;
    TDocRange r;
    MakeDocRange(p, runStart, p, end, r);
    for (int32_t a = 0; a < kCharAttrCount; ++a) {
      if (a == caCharStyle || runFormat[static_cast<size_t>(a)] == kMixed) continue;
      c.Add(rkCharacter, CharKey(a, runFormat[static_cast<size_t>(a)]), r);
    }
  };
  const auto special = [&](int32_t pos, uint32_t objectHandle) {
    // Codes is indexed by character position, not by stream offset, so pos is the right index here
    // and i would not be.
    int32_t kind = codes[pos];
    switch (kind) {
      case pcSectionBreak: case pcColumnBreak: case pcLineBreak: case pcPageBreak: case pcTab:
      case pcPicture: case pcNbSpace: case pcNbHyphen: case pcEmDash: case pcEnDash:
      case pcOptHyphen: case pcEnSpace: case pcEmSpace: case pcQuarterEmSpace:
        break;
      case pcObject: {
        const TDocObject* object = HandleTo<TDocObject>(objectHandle);
        // A horizontal rule is filed under its own kind; other objects, and a handle that yields
        // no object, stay under pcObject.
        if (object && object->IsHorizontalRule()) kind = kRevealedRule;
        break;
      }
      default:
        return;
    }
    TDocRange r;
    MakeDocRange(p, pos, p, pos + 1, r);
    c.Add(rkSpecial, RevealedKey(kind, 0), r);
  };
  int32_t pos = 0;
  for (int32_t i = 0; i < n && pos < e;) {
    // A zero byte starts a tag only when the whole tag still fits, so the tag's value is not read
    // past the end of the stream.
    if (data[i] == 0 && i + kTagSize <= n) {
      const uint8_t code = data[i + 1];
      const uint32_t value = TagValue(data + i);
      i += kTagSize;
      if (IsAttributeTag(code)) {
        f[code] = static_cast<int32_t>(value);
        continue;
      }
      if (code >= tcFieldStart) continue;
      if (pos >= s) {
        // The run before this character is closed first, since attribute tags read since the last
        // character may have changed the format.
        if (f != runFormat) {
          flush(pos);
          runStart = pos;
          runFormat = f;
        }
        special(pos, value);
      }
      ++pos;
      continue;
    }
    ++i;
    if (pos >= s && f != runFormat) {
      flush(pos);
      runStart = pos;
      runFormat = f;
    }
    // Before s the format is only followed, so that the run starting at s begins with the format
    // reached there.
    if (pos < s) runFormat = f;
    ++pos;
  }
  // The last run has no format change behind it to close it.
  flush(std::min(pos, e));
}

void Collect(TDoc& doc, const TCompoundFragment& fragment, bool styleDifferences) {
  for (TRevealedFormatting& c : doc.RevealedFormatting) EmptyCollection(c);
  doc.CollectedRows.Reset();
  doc.CollectedFields.clear();
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  TCollector c(doc);
  bool rows = false;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    for (int32_t p = std::max(r.Start.Par, 0); p <= r.End.Par && p < doc.ParCount(); ++p) {
      const int32_t length = doc.ParLength(p);
      // Only the first and last paragraphs of a range are cut. A range from (2, 5) to (4, 3)
      // yields paragraph 2 from 5 to its end, all of paragraph 3, and 0..3 of paragraph 4.
      const int32_t s = p == r.Start.Par ? std::clamp(r.Start.Offset, 0, length) : 0;
      const int32_t e = p == r.End.Par ? std::clamp(r.End.Offset, 0, length) : length;
      TDocRange part;
      MakeDocRange(p, s, p, e, part);
      CollectParagraph(doc, c, p, part, styleDifferences);
      CollectCharacters(doc, c, p, s, e);
      if (IsTableParagraph(doc, p)) {
        TDocRange row;
        GetRowRange(doc, p, row);
        // Each paragraph of a row yields the same row range, so comparing with the last stored
        // range drops the repeats. The flag marks that there is a stored row to compare with.
        if (!rows) {
          doc.CollectedRows.SetSingle(row.Start.Par, row.Start.Offset, row.End.Par, row.End.Offset);
          rows = true;
        } else if (!DocRangesEqual(doc.CollectedRows.Last(), row)) {
          doc.CollectedRows.Insert(doc.CollectedRows.Count(), row);
        }
      }
    }
  }
  TList fields;
  CollectFieldsInFragment(doc, fragment, kAnyField, fields, kAnyField);
  for (int32_t i = 0; i < fields.Count(); ++i)
    doc.CollectedFields.push_back(static_cast<TField*>(fields.Get(i)));
  RevealedFragment(doc).Assign(fragment);
}

// The ranges both fragments cover.
void Intersect(TCompoundFragment& a, const TCompoundFragment& b) {
  // Walks both lists side by side, so both must be sorted and free of overlaps. Intersecting 0..10
  // and 20..30 with 5..25 gives 5..10 and 20..25. The result is gathered apart because x and y
  // refer into the fragments during the walk.
  std::vector<TDocRange> out;
  int32_t i = 0, j = 0;
  while (i < a.Count() && j < b.Count()) {
    const TDocRange& x = a.Range(i);
    const TDocRange& y = b.Range(j);
    const TDocPos& s = CompareDocPos(x.Start, y.Start) >= 0 ? x.Start : y.Start;
    const TDocPos& e = CompareDocPos(x.End, y.End) <= 0 ? x.End : y.End;
    if (CompareDocPos(s, e) < 0) out.push_back({s, e});
    // The range that ends first cannot meet anything further on, so its side advances.
    if (CompareDocPos(x.End, y.End) < 0)
      ++i;
    else
      ++j;
  }
  a.Reset();
  if (out.empty()) return;
  a.SetCount(static_cast<int32_t>(out.size()));
  for (size_t k = 0; k < out.size(); ++k) a.Range(static_cast<int32_t>(k)) = out[k];
}

// Intersects the result with the runs of the key; false when nothing is left.
bool NarrowToRuns(const TDoc& doc, TCompoundFragment& result, bool& started, int32_t kind, int64_t key) {
  const TCompoundFragment* runs = RevealedRuns(doc, kind, key);
  if (!runs) {
    result.Reset();
    return false;
  }
  // The first key copies its runs, as there is nothing to intersect with yet; started tells this
  // state from a result that has become empty.
  if (!started) {
    result.Assign(*runs);
    started = true;
  } else {
    Intersect(result, *runs);
  }
  return !result.IsCaretOnly();
}

}  // namespace

void CollectSimilarFormatting(TDoc& doc, const TCompoundFragment& fragment, bool styleDifferences) {
  if (fragment.Equals(RevealedFragment(doc))) return;
  Collect(doc, fragment, styleDifferences);
}

const TCompoundFragment* RevealedRuns(const TDoc& doc, int32_t kind, int64_t key) {
  if (kind < 0 || kind > 2) return nullptr;
  const TRevealedFormatting& c = doc.RevealedFormatting[static_cast<size_t>(kind)];
  // The index found in Values also applies to Fragments. The returned fragment still belongs to
  // the collection and must not be used after the next collecting has handed it back.
  const int32_t i = c.Values.IndexOfInt(static_cast<intptr_t>(key));
  return i < 0 ? nullptr : static_cast<const TCompoundFragment*>(c.Fragments.Get(i));
}

bool SelectSimilarFormatting(TDoc& doc, bool byFont, bool byParagraph) {
  // 1. The runs of the whole text (or of the edited header or footer).
  TCompoundFragment whole;
  if (doc.IsHeaderFooterEdited()) {
    const TDocRange r = GetHeaderFooterRange(doc);
    whole.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
  } else {
    const int32_t last = std::min(doc.StoryLastParagraph(stEndnotes), doc.ParCount() - 1);
    whole.SetSingle(0, 0, last, doc.ParLength(last));
  }
  // Scans afresh even for bounds collected before, since equal bounds do not prove that the
  // formats inside are unchanged. Style differences are off so that the keys hold full formats,
  // like the current format they are matched with.
  Collect(doc, whole, false);

  // 2. The runs that share each set attribute of the current formats.
  TCompoundFragment result;
  bool started = false;
  bool alive = true;
  if (byFont) {
    TCharFormat f;
    {
      TFlagScope flags(doc);
      // Collect reads the text under the same flag, so both sides of the comparison are taken
      // alike.
      flags.On(dfPlainCharFormat);
      f = doc.HasSelection() ? GetFragmentCharFormat(doc, *doc.Selection) : CharFormatAt(doc, doc.Caret);
    }
    // Each attribute narrows the result further: runs of 0..10 for one and 5..20 for the next
    // leave 5..10. The loop ends once nothing is left.
    for (int32_t a = 0; a < kCharAttrCount && alive; ++a) {
      if (a == caLanguage || a == caCharStyle || f[static_cast<size_t>(a)] == kMixed) continue;
      alive = NarrowToRuns(doc, result, started, rkCharacter, CharKey(a, f[static_cast<size_t>(a)]));
    }
  }
  if (byParagraph && alive) {
    TParFormat f = doc.HasSelection() ? GetFragmentParFormat(doc, *doc.Selection)
                                      : doc.Par(doc.Caret.Par)->Format;
    for (int32_t a = 0; a < kParAttrCount && alive; ++a) {
      if (f[static_cast<size_t>(a)] == kMixed) continue;
      switch (a) {
        // The first indent and the multiple are already part of the left indent and line spacing
        // keys; the other attributes listed here put no condition on the result.
        case paFirstIndent: case paMultiple: case paStyle: case paList: case paListLevel:
        case paTableNesting:
          continue;
        case paLeftIndent:
          alive = NarrowToRuns(doc, result, started, rkParagraph, RevealedKey(a, f[paLeftIndent], f[paFirstIndent]));
          break;
        case paLineSpacing:
          alive = NarrowToRuns(doc, result, started, rkParagraph, RevealedKey(a, f[paLineSpacing], f[paMultiple]));
          break;
        default:
          alive = NarrowToRuns(doc, result, started, rkParagraph, RevealedKey(a, f[static_cast<size_t>(a)]));
          break;
      }
    }
  }

  // 3. No range ends at a paragraph's start or starts at its end; none is empty.
  std::vector<TDocRange> ranges;
  if (started && alive) {
    for (int32_t i = 0; i < result.Count(); ++i) {
      TDocRange r = result.Range(i);
      // If paragraph 4 has length 8, an end at (5, 0) moves back to (4, 7), before the mark. A
      // start at (4, 7) moves on to (5, 0).
      if (r.End.Offset == 0 && r.End.Par > 0) MakeDocPos(r.End.Par - 1, doc.ParLength(r.End.Par - 1) - 1, r.End);
      if (r.Start.Offset >= doc.ParLength(r.Start.Par) - 1 && r.Start.Par + 1 < doc.ParCount())
        MakeDocPos(r.Start.Par + 1, 0, r.Start);
      // A range that covered only a paragraph mark is turned round by the two moves and is dropped
      // here.
      if (CompareDocPos(r.Start, r.End) < 0) ranges.push_back(r);
    }
  }
  result.Reset();
  if (!ranges.empty()) {
    result.SetCount(static_cast<int32_t>(ranges.size()));
    for (size_t k = 0; k < ranges.size(); ++k) result.Range(static_cast<int32_t>(k)) = ranges[k];
    result.Normalize();
  }

  // 4. Select them, or say that there are none.
  if (ranges.empty() || result.Equals(*doc.Selection)) {
    // A result equal to the selection means that no other text matches, so the selection and caret
    // stay as they are.
    ShowInformation(kNoSimilarFormatting);
    return false;
  }
  doc.Selection->Assign(result);
  {
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    MoveCaretToSelectionStart(doc);
  }
  // The caret has moved with dfKeepView on; the view is brought to the selection only when that
  // lies off screen.
  if (SelectionOffScreen(doc)) MakeSelectionVisible(doc);
  ShowInformation(FormatText(kSimilarFound, {result.Count()}));
  return true;
}

}  // namespace qv
