// The character, paragraph and tab formatting workers and the format brush.
#include "document/editing/Formatting.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/FormatSteps.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextSteps.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Both ends must name an existing paragraph and an offset from 0 up to and including that
// paragraph's length, and the start may not come after the end. An empty range passes. The workers
// below index paragraphs straight from the range, so they rely on this having thrown first.
void CheckFormatRange(const TDoc& doc, const TDocRange& r) {
  const auto inside = [&doc](const TDocPos& p) {
    return p.Par >= 0 && p.Par < doc.ParCount() && p.Offset >= 0 &&
           p.Offset <= doc.Par(p.Par)->Length();
  };
  if (!inside(r.Start) || !inside(r.End) || CompareDocPos(r.Start, r.End) > 0)
    throw Exception("The range lies outside the document.");
}

// The ranges to work on: the given range, else a normalised copy of the fragment (the
// document's selection when none is given). A bare caret gives the empty range at the caret.
std::vector<TDocRange> RangesOf(TDoc& doc, const TCompoundFragment* fragment,
                                const TDocRange* range) {
  std::vector<TDocRange> ranges;
  if (range) {
    ranges.push_back(*range);
  } else {
    // Normalising happens on a copy, so the fragment passed in, or the document's own selection,
    // is not reordered by a formatting call.
    TCompoundFragment copy;
    copy.Assign(fragment ? *fragment : *doc.Selection);
    copy.Normalize();
    if (copy.IsCaretOnly()) {
      // The position is the document's caret even when a fragment was given; a caret-only fragment
      // merely says that nothing is selected.
      ranges.push_back(TDocRange{doc.Caret, doc.Caret});
    } else {
      for (int32_t i = 0; i < copy.Count(); ++i) ranges.push_back(copy.Range(i));
    }
  }
  // All ranges are checked before the first one is handed out, so a bad range throws before the
  // caller has recorded a step for a good one.
  for (const TDocRange& r : ranges) CheckFormatRange(doc, r);
  return ranges;
}

// Exactly one range, and an empty one. Several ranges count as a selection even if some of them
// are empty.
bool IsCaretOnly(const std::vector<TDocRange>& ranges) {
  return ranges.size() == 1 && DocRangeIsEmpty(ranges[0]);
}

// The length test comes first because an empty paragraph has no first code to read.
bool IsRowEndParagraph(const TPar& par) {
  return par.Length() > 0 && par.Codes.Data()[0] == pcRowEnd;
}

// One format step over a non-empty range.
void ApplyCharFormat(TDoc& doc, const TDocRange& range, const TCharFormat& format) {
  // Nothing is recorded for an empty range or a request that sets nothing, so no step without
  // effect lands in the operation.
  if (DocRangeIsEmpty(range) || IsCharFormatAllMixed(format)) return;
  auto step = std::make_unique<TFormatFontOperation>(doc);
  step->StartParagraph = range.Start.Par;
  step->StartPosition = range.Start.Offset;
  step->EndParagraph = range.End.Par;
  step->EndPosition = range.End.Offset;
  step->Format = format;
  TPar& last = *doc.Par(range.End.Par);
  last.Normalize();
  // Only a position before the paragraph's end has a format to read. When the range runs to the
  // end of its last paragraph, EndFormat keeps the value the step was constructed with.
  if (range.End.Offset < last.Length())
    step->EndFormat = CharFormatAtPosition(last, range.End.Offset);
  RecordStep(doc, std::move(step));
}

// Switching one attribute on switches its rivals off; of two rivals the higher one wins.
void ApplyExclusiveAttributes(TCharFormat& f) {
  const auto on = [&f](int32_t i) {
    return f[static_cast<size_t>(i)] != kMixed && f[static_cast<size_t>(i)] >= 1;
  };
  const auto off = [&f](std::initializer_list<int32_t> list) {
    for (int32_t i : list) f[static_cast<size_t>(i)] = 0;
  };
  // The walk goes from the highest attribute down, and a winner zeroes its rivals before their
  // turn comes, so they are no longer on when reached. The zero also replaces kMixed: a request
  // holding only caStrike = 1 comes out with caDoubleStrike = 0 as well and so clears that
  // attribute in the text. Shadow and outline do not exclude each other.
  for (int32_t i = kCharAttrCount - 1; i >= 0; --i) {
    if (!on(i)) continue;
    switch (i) {
      case caStrike:
        off({caDoubleStrike});
        break;
      case caDoubleStrike:
        off({caStrike});
        break;
      case caSmallCaps:
        off({caAllCaps});
        break;
      case caAllCaps:
        off({caSmallCaps});
        break;
      case caShadow:
      case caOutline:
        off({caEmboss, caEngrave});
        break;
      case caEmboss:
        off({caShadow, caOutline, caEngrave});
        break;
      case caEngrave:
        off({caShadow, caOutline, caEmboss});
        break;
      default:
        break;
    }
  }
}

// The lower bound is INT32_MIN + 1 because INT32_MIN is the bit pattern of kMixed: a computed
// value that hit it would be read as "leave unchanged". For example, -3000000000 becomes
// -2147483647.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

// A run of equal value of one attribute within a paragraph.
struct TValueRun {
  TDocRange Range;
  int32_t Value;
};

// The runs of equal value of the attribute over the range, paragraph by paragraph.
std::vector<TValueRun> AttributeRuns(TDoc& doc, const TDocRange& range, int32_t attribute) {
  std::vector<TValueRun> runs;
  for (int32_t p = range.Start.Par; p <= range.End.Par; ++p) {
    TPar& par = *doc.Par(p);
    par.Normalize();
    const int32_t from = p == range.Start.Par ? range.Start.Offset : 0;
    const int32_t to = p == range.End.Par ? range.End.Offset : par.Length();
    // Nothing of this paragraph lies in the range, as when the range ends at offset 0 of its last
    // paragraph.
    if (from >= to) continue;
    const uint8_t* d = par.Text.Data();
    const int32_t n = par.Text.Count();
    // Each paragraph starts again from the default value, and the walk starts at its first byte
    // even when the range begins later, so that tags ahead of the range still set the value in
    // force inside it.
    int32_t value = DefaultCharFormat()[static_cast<size_t>(attribute)];
    int32_t pos = 0;
    // Takes one position with the value in force and either lengthens the last run or opens a new
    // one. Positions 3, 4 and 5 with values 20, 20 and 24 give the runs 3 to 5 with 20 and 5 to 6
    // with 24. Runs do not cross a paragraph boundary, because the paragraph is compared too.
    const auto at = [&](int32_t position) {
      if (position < from || position >= to) return;
      if (!runs.empty() && runs.back().Range.End.Par == p &&
          runs.back().Range.End.Offset == position && runs.back().Value == value) {
        ++runs.back().Range.End.Offset;
      } else {
        TValueRun run{};
        MakeDocRange(p, position, p, position + 1, run.Range);
        run.Value = value;
        runs.push_back(run);
      }
    };
    for (int32_t off = 0; off < n && pos < to;) {
      // A zero byte opens a tag of kTagSize bytes; other bytes are text, one position each.
      if (d[off] != 0) {
        const int32_t len = TextRunLength(d + off, n - off);
        for (int32_t i = 0; i < len; ++i) at(pos++);
        off += len;
      } else {
        // A tag cut off by the end of the buffer ends the walk, so neither its code nor its value
        // is read beyond the data.
        if (off + kTagSize > n) break;
        const uint8_t code = d[off + 1];
        if (code == attribute) value = static_cast<int32_t>(TagValue(d + off));
        // Zero-width tags change the value without taking up a position. The other tags stand for
        // one position in the paragraph, like a character, and must advance pos or all later
        // offsets would be off.
        if (!IsZeroWidthTag(code)) at(pos++);
        off += kTagSize;
      }
    }
  }
  return runs;
}

// The style's effective formats; the defaults when the document has no such style.
void StyleFormats(const TDoc& doc, int32_t style, TCharFormat& chars, TParFormat& pars) {
  const TStyle* s = doc.Styles ? doc.Styles->Item(style) : nullptr;
  if (s) {
    ResolveStyleFormats(*s, &chars, &pars, 0);
    return;
  }
  // The entries set to kMixed below are passed over when the formats are applied, so language,
  // style and table nesting survive in a document without the style.
  chars = DefaultCharFormat();
  chars[caLanguage] = kMixed;
  pars = DefaultParFormat();
  pars[paWidowControl] = 0;
  pars[paStyle] = kMixed;
  pars[paTableNesting] = kMixed;
}

}  // namespace

void KeepSelectionAndCaret(TDoc& doc) {
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(*doc.Selection);
  post.Caret = doc.Caret;
}

// ---- Paragraph formats ----

void FormatParagraphs(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                      const TParFormat& format) {
  // Leaves before the post-actions are touched, so an empty request has no effect on the open
  // operation.
  if (IsParFormatAllMixed(format)) return;
  for (const TDocRange& r : RangesOf(doc, fragment, range)) {
    auto step = std::make_unique<TFormatParsOperation>(doc);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      const TPar& par = *doc.Par(p);
      const TParFormat& current = par.Format;
      // A row-end paragraph gets the default cell format in place of the request, unless
      // dfRowEndFormatting is set. The swap is made per paragraph, so a range across a table can
      // mix both.
      const TParFormat& request =
          IsRowEndParagraph(par) && !doc.Flag(dfRowEndFormatting) ? DefaultCellParFormat() : format;
      step->BeginParagraph(p);
      // The first-line and left indents go together.
      const int32_t f0 = current[paFirstIndent];
      const int32_t l0 = current[paLeftIndent];
      int32_t f = f0, l = l0;
      const bool fSet = request[paFirstIndent] != kMixed;
      const bool lSet = request[paLeftIndent] != kMixed;
      // With both indents requested they are taken as they are. In the other two cases the stored
      // left indent is derived from the outer edge, which for a hanging first line (negative first
      // indent) is left plus first.
      if (fSet && lSet) {
        f = request[paFirstIndent];
        l = request[paLeftIndent];
      } else if (lSet) {
        // A left indent alone sets the outer edge and keeps the hang: with a first indent of -360,
        // a request of 720 stores 720 + 360 = 1080, so the first line begins at 720.
        l = f0 < 0 ? Saturate(int64_t{request[paLeftIndent]} - f0) : request[paLeftIndent];
      } else if (fSet) {
        f = request[paFirstIndent];
        // A first indent alone keeps the outer edge where it is. From first -360 and left 1080 the
        // edge is 720; a new first indent of -200 then gives left 920, and a new one of 0 or more
        // gives left 720.
        const int32_t edge = f0 < 0 ? Saturate(int64_t{l0} + f0) : l0;
        l = f < 0 ? Saturate(int64_t{edge} - f) : edge;
      }
      if (f != f0) step->AddChange(paFirstIndent, f);
      // The left indent can change although only the first indent was requested, so each is
      // compared with its stored value and not with the request.
      if (l != l0) step->AddChange(paLeftIndent, l);
      // The indents are settled above, so the loop begins after them. Values equal to the current
      // ones are left out, which keeps a paragraph that already matches out of the record.
      for (int32_t a = paLineSpacing; a < kParAttrCount; ++a) {
        const int32_t v = request[static_cast<size_t>(a)];
        if (v != kMixed && v != current[static_cast<size_t>(a)]) step->AddChange(a, v);
      }
    }
    if (step->HasEntries()) {
      RecordStep(doc, std::move(step));
    }
  }
  KeepSelectionAndCaret(doc);
}

// ---- Character formats ----

void FormatFont(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                const TCharFormat& format, uint8_t flags) {
  TCharFormat f = format;
  // kAnyHighlight is dropped before the test for an empty request, so a request holding nothing
  // else ends here.
  if (f[caHighlight] == kAnyHighlight) f[caHighlight] = kMixed;
  if (IsCharFormatAllMixed(f)) return;
  ApplyExclusiveAttributes(f);
  std::vector<TDocRange> ranges = RangesOf(doc, fragment, range);
  const bool overused = doc.Flag(dfOverusedFormat);
  // With only a caret, the range may be widened to the word around it. The document flag switches
  // this on even when the option is off.
  if (IsCaretOnly(ranges) && (EditOptions().FmtWithoutSel() || overused)) {
    const TDocPos caret = ranges[0].Start;
    TDocRange word{caret, caret};
    const bool language = f[caLanguage] != kMixed;
    if (!language) {
      DocRangeFromRun(doc.WordAt(caret), word);
    } else if (ISpellHooks* spell = SpellHooks()) {
      int32_t found = 0;
      word = spell->FindMisspelling(doc, found);
    }
    // The caret normally has to be strictly inside: for a word from 4 to 9, carets 5 to 8 format
    // it, while 4 and 9 do not. With dfOverusedFormat and a language, 4 and 9 count as well. A
    // stretch reaching into another paragraph is refused.
    const bool inWord =
        !DocRangeIsEmpty(word) && word.Start.Par == caret.Par && word.End.Par == caret.Par &&
        (overused && language ? word.Start.Offset <= caret.Offset && caret.Offset <= word.End.Offset
                              : word.Start.Offset < caret.Offset && caret.Offset < word.End.Offset);
    if (inWord) {
      CheckFormatRange(doc, word);
      ranges[0] = word;
    } else if (doc.Par(caret.Par)->Length() == 1) {
      // The paragraph's single position becomes the range, so the format is recorded as a step
      // below instead of only waiting at the caret.
      MakeDocRange(caret.Par, 0, caret.Par, 1, ranges[0]);
    }
  }
  // The range is tested again because it may have been widened above. This branch records no step
  // and leaves the post-actions alone.
  if (IsCaretOnly(ranges)) {
    // The format waits for the next typed text.
    for (int32_t i = 0; i < kCharAttrCount; ++i)
      if (f[static_cast<size_t>(i)] != kMixed)
        doc.CurrentCharFormat[static_cast<size_t>(i)] = f[static_cast<size_t>(i)];
    if (doc.Flag(dfRulersFollow)) doc.SetFlag(dfCaretLookChanged, true);
    doc.PreviewFragments[0]->Reset();
    return;
  }
  if (doc.Flag(dfCaretLookChanged)) FillUnsetCharFormat(f, doc.CurrentCharFormat);
  for (const TDocRange& r : ranges) ApplyCharFormat(doc, r, f);
  TPostActions& post = doc.CurrentPostActions();
  // Only the selection in the post-actions is emptied here; the document's own selection is not
  // touched at this point.
  if (flags & 1) {
    post.Selection->Reset();
  } else {
    post.Selection->Assign(*doc.Selection);
  }
  post.Caret = doc.Caret;
}

void RemoveDirectFormatting(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                            bool font) {
  for (const TDocRange& r : RangesOf(doc, fragment, range)) {
    // Pieces that each lie in paragraphs of one style.
    std::vector<TDocRange> pieces;
    // One format is applied per piece, taken from the style of its first paragraph, so a piece
    // must not mix styles. The first and last paragraphs always stand alone because the range may
    // cover them only in part. For paragraphs 2 to 7, with 3 and 4 in one style and 5 and 6 in
    // another, the pieces are 2, 3 to 4, 5 to 6 and 7.
    if (r.Start.Par == r.End.Par) {
      pieces.push_back(r);
    } else {
      TDocRange first;
      MakeDocRange(r.Start.Par, r.Start.Offset, r.Start.Par, doc.Par(r.Start.Par)->Length(), first);
      pieces.push_back(first);
      for (int32_t p = r.Start.Par + 1; p < r.End.Par;) {
        const int32_t style = doc.Par(p)->Format[paStyle];
        int32_t q = p;
        while (q + 1 < r.End.Par && doc.Par(q + 1)->Format[paStyle] == style) ++q;
        TDocRange run;
        MakeDocRange(p, 0, q, doc.Par(q)->Length(), run);
        pieces.push_back(run);
        p = q + 1;
      }
      TDocRange last;
      MakeDocRange(r.End.Par, 0, r.End.Par, r.End.Offset, last);
      pieces.push_back(last);
    }
    const bool caret = DocRangeIsEmpty(r);
    for (const TDocRange& piece : pieces) {
      TCharFormat chars;
      TParFormat pars;
      StyleFormats(doc, doc.Par(piece.Start.Par)->Format[paStyle], chars, pars);
      if (font) {
        // An empty piece at the start of the last paragraph holds no characters.
        if (DocRangeIsEmpty(piece) && !caret) continue;
        FormatFont(doc, nullptr, &piece, chars, 0);
      } else {
        // An empty last piece is not skipped here: FormatParagraphs goes by paragraphs and ignores
        // offsets, so the last paragraph is reset even when the range stops at its start.
        FormatParagraphs(doc, nullptr, &piece, pars);
      }
    }
  }
}

// ---- Tabs ----

void FormatTabs(TDoc& doc, int32_t defaultTabWidth, int32_t tabTable) {
  // A width equal to the document's present one counts as no change; without a tab table either,
  // no step is made.
  const bool width = defaultTabWidth != kMixed && defaultTabWidth != doc.DefaultTabWidth;
  if (!width && tabTable == kMixed) return;
  TCompoundFragment selection;
  if (doc.HasSelection()) {
    selection.Assign(*doc.Selection);
  } else {
    selection.SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
  }
  auto step = std::make_unique<TFormatTabsOperation>(doc, defaultTabWidth, tabTable, selection);
  RecordStep(doc, std::move(step));
  KeepSelectionAndCaret(doc);
}

// ---- Attribute steps ----

int32_t StepCharAttribute(int32_t attribute, int32_t x, int32_t step) {
  if (attribute == caSize) {
    if (step == -2000 || step == 2000) {
      const std::vector<int32_t> sizes = EditOptions().FontSizes();
      // Starting from x doubles as the mark for "none found yet". The list need not be sorted:
      // with 28, 16, 24, 20 and x = 22, step 2000 settles on 24 and step -2000 on 20.
      int32_t result = x;
      if (step < 0) {
        for (int32_t s : sizes)
          if (s < x && (result == x || s > result)) result = s;
      } else {
        for (int32_t s : sizes)
          if (s > x && (result == x || s < result)) result = s;
      }
      return result;
    }
    if (step >= -1999 && step <= 1999) return Saturate(int64_t{x} + step);
    // The arithmetic is 64-bit to avoid overflow, and halves round away from zero. Step 2110 means
    // 110 percent: 24 gives 2640, and (2640 + 50) / 100 = 26.
    const int64_t scaled = int64_t{x} * (int64_t{step} - 2000);
    return Saturate(scaled >= 0 ? (scaled + 50) / 100 : (scaled - 50) / 100);
  }
  // MulDiv rounds to the nearest whole number, so an odd x moves to an even one before the step is
  // added: 5 becomes 3 * 2 = 6, and a step of 20 gives 26.
  if (attribute == caSpacing) return Saturate(int64_t{MulDiv(x, 1, 2)} * 2 + step);
  return Saturate(int64_t{x} + step);
}

int32_t ClampCharAttribute(int32_t attribute, int32_t value) {
  switch (attribute) {
    case caSize:
      return std::clamp(value, 2, 2000);
    case caSpacing:
      return std::clamp(value, -20000, 20000);
    case caVertOffset:
      return std::clamp(value, -1000, 1000);
    default:
      return value;
  }
}

void ChangeCharAttributeStep(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                             int32_t attribute, int32_t step) {
  // The attribute is used as an array index from here on, so anything outside the table is refused
  // first.
  if (attribute < 0 || attribute >= kCharAttrCount)
    throw Exception("Unknown character attribute " + std::to_string(attribute) + ".");
  const auto a = static_cast<size_t>(attribute);
  const std::vector<TDocRange> ranges = RangesOf(doc, fragment, range);
  const int32_t current = doc.CurrentCharFormat[a];
  if (IsCaretOnly(ranges)) {
    // With a mixed current value there is no single number to step from.
    if (current == kMixed) return;
    TCharFormat request = MixedCharFormat();
    request[a] = ClampCharAttribute(attribute, StepCharAttribute(attribute, current, step));
    // Going through FormatFont gives a bare caret the same treatment as any other format: the word
    // around it, or the next typed text.
    FormatFont(doc, fragment, range, request, 0);
    return;
  }
  for (const TDocRange& r : ranges) {
    if (current == kMixed) {
      // Mixed values are stepped run by run, each from its own value, so differences are kept: 20
      // and 24 with step 2 become 22 and 26. The list of runs is complete before the first step is
      // recorded, so the walk never reads text that a step is changing.
      for (const TValueRun& run : AttributeRuns(doc, r, attribute)) {
        const int32_t v =
            ClampCharAttribute(attribute, StepCharAttribute(attribute, run.Value, step));
        // A run already at its limit stays as it is and gets no step.
        if (v == run.Value) continue;
        TCharFormat request = MixedCharFormat();
        request[a] = v;
        ApplyCharFormat(doc, run.Range, request);
      }
    } else {
      // A uniform value needs only one step per range. It is taken from CurrentCharFormat and not
      // read from the range, so that format must be up to date and describe the range;
      // ShrinkPageCount refreshes it before each call for this reason.
      TCharFormat request = MixedCharFormat();
      request[a] = ClampCharAttribute(attribute, StepCharAttribute(attribute, current, step));
      ClearCharFormatDefaults(request, doc.CurrentCharFormat);
      ApplyCharFormat(doc, r, request);
    }
  }
  KeepSelectionAndCaret(doc);
}

// ---- Format brush ----

TFormatBrush& FormatBrush() {
  // There is one brush, shared by all documents and created on the first call.
  static TFormatBrush brush;
  return brush;
}

void ApplyFormatBrush(TDoc& doc) {
  const TFormatBrush& brush = FormatBrush();
  // 1. The selected paragraphs, or the caret's.
  TPooledFragment held(GetSelectedParagraphs(doc));
  TCompoundFragment* paragraphs = held.get();
  // 2. A style, when the document has it, and nothing else.
  if (brush.HasStyle) {
    const int32_t style = doc.Styles ? doc.Styles->FindByAlias(brush.StyleName) : -1;
    if (style >= 0) ApplyStyle(doc, paragraphs, nullptr, style, true);
    return;
  }
  // 3. The character format to the selection, the paragraph format to the paragraphs.
  FormatFont(doc, nullptr, nullptr, brush.CharFormat, 0);
  if (!IsParFormatAllMixed(brush.ParFormat))
    FormatParagraphs(doc, paragraphs, nullptr, brush.ParFormat);
  // 4. Table-row formats.
  const TMemory* records = ParFormatClipboard().RowFormats.get();
  // At least one complete row record is required, which guarantees that brushRows is not empty
  // when its last index is computed below.
  if (!records || records->Count() < kRowBytes || !SelectionWithinOneTable(doc)) return;
  const bool wholeRows = brush.TableSelectionKind == 2 || brush.TableSelectionKind == 3;
  if (!wholeRows && IsAtRowEndOrPartialCells(doc)) return;
  std::vector<TRowFormat> brushRows;
  for (int32_t off = 0; off + kRowBytes <= records->Count(); off += kRowBytes) {
    TTableRow row;
    row.ReadBytes(records->Data() + off, kRowBytes);
    brushRows.push_back(row.Format());
  }
  TCompoundFragment cells;
  if (doc.HasSelection()) {
    cells.Assign(*doc.Selection);
  } else {
    cells.SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
  }
  SplitFragmentByCells(doc, cells);
  // The distinct rows of the selection in order, each with its selected cells in order.
  struct TRowCells {
    TTableRow* Row;
    std::vector<int32_t> Cells;
  };
  std::vector<TRowCells> rows;
  for (int32_t i = 0; i < cells.Count(); ++i) {
    const int32_t par = cells.Range(i).Start.Par;
    // Row-end paragraphs belong to no cell, so they take no part in the matching of cells.
    if (par < 0 || par >= doc.ParCount() || IsRowEndParagraph(*doc.Par(par))) continue;
    TTableRow* row = GetRowFormat(doc, par);
    if (!row) continue;
    // Comparing with the last entry alone is enough only while the ranges arrive row by row.
    if (rows.empty() || rows.back().Row != row) rows.push_back(TRowCells{row, {}});
    const int32_t cell = GetCellIndex(doc, par);
    std::vector<int32_t>& list = rows.back().Cells;
    // Several ranges can lie in one cell. Listing it twice would use up a brush cell and shift the
    // cells after it.
    if (std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(cell);
  }
  if (rows.empty()) return;
  TFormatRowsRequest request;
  TDocRange table;
  GetTableRange(doc, cells.Range(0).Start.Par, table);
  request.Paragraph = table.Start.Par;
  request.TargetPos = doc.Caret;
  for (size_t j = 0; j < rows.size(); ++j) {
    // When the selection has more rows than the brush, the brush's last row repeats: two brush
    // rows on five selected ones are used as 0, 1, 1, 1, 1.
    const TRowFormat& from = brushRows[std::min(j, brushRows.size() - 1)];
    // The changes go into a copy of the row's present format, so whatever is not overwritten
    // stays, and the row itself is left for FormatRows to change.
    TRowFormat image = rows[j].Row->Format();
    if (wholeRows) {
      image.KeepTogether = from.KeepTogether;
      image.HeaderRow = from.HeaderRow;
      image.RowAlignment = from.RowAlignment;
      image.Height = from.Height;
      image.PreferredWidth = from.PreferredWidth;
      image.PaddingLeft = from.PaddingLeft;
      image.PaddingTop = from.PaddingTop;
      image.PaddingRight = from.PaddingRight;
      image.PaddingBottom = from.PaddingBottom;
      image.Borders = from.Borders;
      image.BackColor = from.BackColor;
      image.PatternColor = from.PatternColor;
      image.Shading = from.Shading;
    }
    if (from.CellCount > 0) {
      for (size_t k = 0; k < rows[j].Cells.size(); ++k) {
        const int32_t target = rows[j].Cells[k];
        if (target < 0 || target >= image.CellCount) continue;
        // Brush cells are matched by their order among the selected cells, not by column: selected
        // cells 3 and 4 take brush cells 0 and 1. Further cells repeat the brush's last one.
        const TTableCell& source = from.Cells[std::min(k, static_cast<size_t>(from.CellCount - 1))];
        // k still advances, so the target cell keeps its own settings and the next one takes the
        // next brush cell.
        if (IsBrushCellSkipped(source)) continue;
        TTableCell& cell = image.Cells[static_cast<size_t>(target)];
        cell.Borders = source.Borders;
        cell.BackColor = source.BackColor;
        cell.PatternColor = source.PatternColor;
        cell.Shading = source.Shading;
        cell.VerticalAlignment = source.VerticalAlignment;
        cell.PaddingTop = source.PaddingTop;
        cell.PaddingLeft = source.PaddingLeft;
        cell.PaddingRight = source.PaddingRight;
        cell.PaddingBottom = source.PaddingBottom;
      }
    }
    request.Rows.push_back(rows[j].Row);
    request.Formats.push_back(image);
  }
  FormatRows(doc, request);
}

// ---- Shrinking ----

bool ShrinkPageCount(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  const auto paginate = [&] {
    if (layout) layout->PaginateToEnd(doc);
  };
  // Without a layout service the page count stored in the document is used.
  const auto pageCount = [&] { return layout ? layout->LaidOutPageCount(doc) : doc.PageCount; };
  // 1.
  paginate();
  TFlagScope flags(doc);
  flags.On(dfNoSelectionRepaint);
  flags.On(dfNoMeasure);
  flags.Off(dfRulersFollow);
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  const TDocPos savedCaret = doc.Caret;
  const TDocPos savedAnchor = doc.Anchor;
  TOperation* operation = doc.CurrentOperation;
  // Remembers how many steps the operation already held, so that giving up takes back only those
  // added here.
  const int32_t firstStep = operation ? operation->Count() : 0;
  // 2. Each round lowers every size above the smallest by one half-point, so the sizes reach
  // 2 within 2000 rounds.
  bool result = false;
  for (int32_t round = 0; round <= 2000; ++round) {
    const TDocRange main = GetMainTextRange(doc);
    SetSelection(doc, main.Start.Par, main.Start.Offset, main.End.Par, main.End.Offset,
                 ssNoCommandRefresh);
    // ChangeCharAttributeStep decides from CurrentCharFormat whether the sizes are mixed, so it
    // has to be refreshed after the selection is set and before each round.
    UpdateCurrentFormats(doc);
    // Gives up when the whole text has size 2, the lower limit of ClampCharAttribute, or when the
    // rounds are used up. The result then stays false.
    if (GetFragmentCharFormat(doc, main)[caSize] == 2 || round == 2000) {
      if (operation) {
        // Steps are undone from the newest back, since each one expects the document as it was
        // right after it ran. Counting down also keeps the remaining indices valid while entries
        // are deleted.
        for (int32_t i = operation->Count() - 1; i >= firstStep; --i) {
          TSubOperation* step = operation->Step(i);
          step->Undo();
          operation->SubOperations.Delete(i);
          delete step;
        }
      }
      paginate();
      break;
    }
    const int32_t before = pageCount();
    ChangeCharAttributeStep(doc, nullptr, nullptr, caSize, -1);
    paginate();
    // The first round that changes the page count ends the search, and its steps stay in the
    // operation.
    if (pageCount() != before) {
      result = true;
      break;
    }
  }
  // 3.
  doc.Selection->Assign(saved);
  doc.Caret = savedCaret;
  doc.Anchor = savedAnchor;
  UpdateCurrentFormats(doc);
  KeepSelectionAndCaret(doc);
  return result;
}

// ---- Registration ----

void RegisterFormattingWorkers() {
  // Arguments go by position. Those fetched with Find may be absent and arrive as null, which the
  // workers take as "not given"; those fetched with Get are required.
  SetActionWorker(1, TActionWorker([](TActionCall& call) {
                    FormatParagraphs(call.Doc, call.Args.Find<const TCompoundFragment>(0),
                                     call.Args.Find<const TDocRange>(1),
                                     call.Args.Get<const TParFormat>(2));
                    return true;
                  }));
  SetActionWorker(2, TActionWorker([](TActionCall& call) {
                    const uint8_t* flags = call.Args.Find<const uint8_t>(3);
                    FormatFont(call.Doc, call.Args.Find<const TCompoundFragment>(0),
                               call.Args.Find<const TDocRange>(1),
                               call.Args.Get<const TCharFormat>(2), flags ? *flags : 0);
                    return true;
                  }));
  SetActionWorker(3, TActionWorker([](TActionCall& call) {
                    ChangeCharAttributeStep(call.Doc, nullptr, nullptr,
                                            call.Args.Get<const int32_t>(0),
                                            call.Args.Get<const int32_t>(1));
                    return true;
                  }));
  SetActionWorker(4, TActionWorker([](TActionCall& call) {
                    ApplyFormatBrush(call.Doc);
                    return true;
                  }));
  // The only worker here whose result varies: it reports whether the page count changed.
  SetActionWorker(5, TActionWorker([](TActionCall& call) { return ShrinkPageCount(call.Doc); }));
  SetActionWorker(6, TActionWorker([](TActionCall& call) {
                    const TTabRequest& request = call.Args.Get<const TTabRequest>(0);
                    FormatTabs(call.Doc, request.DefaultTabWidth, request.TabTable);
                    return true;
                  }));
  SetActionWorker(7, TActionWorker([](TActionCall& call) {
                    // A missing flag counts as false, which resets the paragraph formats and not
                    // the characters.
                    const uint8_t* font = call.Args.Find<const uint8_t>(2);
                    RemoveDirectFormatting(call.Doc, call.Args.Find<const TCompoundFragment>(0),
                                           call.Args.Find<const TDocRange>(1), font && *font);
                    return true;
                  }));
}

}  // namespace qv
