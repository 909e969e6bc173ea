// The line filler: measuring, tabs, objects and breaking of one line.
#include <algorithm>
#include <array>
#include <vector>

#include "document/layout/LayoutObjects.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Lines.h"
#include "document/layout/Measuring.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Proofing.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/Options.h"
#include "foundation/SysLocale.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// A break opportunity lies after these characters (not after 12 and 13, the non-breaking
// space and hyphen).
constexpr std::array<bool, 256> MakeBreakAfter() {
  std::array<bool, 256> t{};
  for (int c : {9, 14, 15, 16, 19, 20, 21, 32, 45}) t[static_cast<size_t>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kBreakAfter = MakeBreakAfter();

constexpr uint8_t kObjectCode = pcObject;  // objects are decided as code 11
constexpr int32_t kMarkWidthChar = 182;    // the paragraph mark is measured as this character
constexpr int32_t kCellMarkWidthChar = 164;

// Whether the rest of a paragraph's stream from the offset is its paragraph mark and no other
// position: attribute tags and field marks besides.
bool OnlyParagraphMarkFollows(const uint8_t* slice, int32_t offset, int32_t remaining) {
  bool mark = false;
  for (; offset + kTagSize <= remaining; offset += kTagSize) {
    if (slice[offset] != 0) return false;
    const uint8_t code = slice[offset + 1];
    if (!mark && code == tcSpecial && (TagValue(slice + offset) & 0xFF) == pcParMark)
      mark = true;
    else if (!IsZeroWidthTag(code))
      return false;
  }
  return mark && offset == remaining;
}

// A note reference ending on the line: the line keeps the last one of each kind, and the last
// automatically numbered one before any custom mark, since the page's next note number follows
// it (a custom mark has no number). A line with custom marks only keeps one of them, so that
// its notes are still placed.
void RecordNoteReference(TLine& line, TField* field) {
  if (!field || field->EntryType != etNoteReference) return;
  const TField* note = field->NoteTextField();
  const bool endnote = note && note->IsEndnote;
  TField* footnoteRef = line.Extras().FootnoteRef;
  TField* endnoteRef = line.Extras().EndnoteRef;
  const TField* slot = endnote ? endnoteRef : footnoteRef;
  if (field->Automatic || !slot || !slot->Automatic)
    line.SetNoteRefs(endnote ? footnoteRef : field, endnote ? field : endnoteRef);
}

bool IsBlank(int32_t c) {
  return c == pcTab || c == 32 || c == pcEnSpace || c == pcEmSpace || c == pcQuarterEmSpace;
}

// What one filling keeps besides the line: the measuring font, the break state and the
// snapshot of the measuring format and metrics at the break.
struct TFillState {
  TDoc* Doc = nullptr;
  TLine* Line = nullptr;
  TSharedFont* Font = nullptr;
  bool FontInContext = false;
  bool WideMeasuring = false;
  bool FormatChanged = false;
  // Filler flags.
  bool BlankOverflow = false;
  bool FirstCharOverflow = false;
  bool PendingTab = false;
  bool FittedObject = false;
  bool HorizontalRule = false;
  bool SnapshotTaken = false;
  bool SymbolOverride = false;
  int32_t KeptFont = 0;  // the font an active symbol override gives back
  // How far the selected font's characters reach above and below the baseline as they are
  // drawn: a superscript's reduced font is raised to the full-size ascent, a subscript's
  // lowered to the full-size descent.
  int32_t CharAscent = 0;
  int32_t CharDescent = 0;
  // The break opportunity: count, stream length and note references there.
  int32_t BreakIndex = 0;
  int32_t BreakLength = 0;
  TField* BreakFootnote = nullptr;
  TField* BreakEndnote = nullptr;
  // The pending (centre, right or decimal) tab.
  int32_t TabIndex = 0;
  int32_t TabWidth = 0;
  int32_t TabKind = 0;
  int32_t BlankAscent = 0;
  int32_t BlankDescent = 0;
  // The hyphenation pass: the word it walks (start position and length).
  bool HyphenationPass = false;
  int32_t WordStart = 0;
  int32_t WordLength = 0;
  // The snapshot.
  TCharFormat SavedFormat{};
  int32_t SavedAscent = 0;
  int32_t SavedDescent = 0;
  int32_t SavedTextAscent = 0;
};

TFillState gFill;

// The hyphen list (allowed hyphen positions of the word being hyphenated, each the number of
// word characters before the hyphen, optional hyphens not counted) and the optional-hyphen
// list (positions of the optional hyphens inside that word).
std::vector<int32_t> gHyphens;
std::vector<int32_t> gOptionalHyphens;

// Longer words are never hyphenated.
constexpr int32_t kMaxHyphenatedWord = 48;

// The reach of the characters of the font just selected for the format.
void TakeCharExtent(const TCharFormat& format) {
  TFillState& f = gFill;
  f.CharAscent = f.Font->Metrics.tmAscent;
  f.CharDescent = f.Font->Metrics.tmDescent;
  if (format[caScript] == 1)
    f.CharAscent = std::max(f.CharAscent, MeasuringFullAscent());
  else if (format[caScript] == 2)
    f.CharDescent = std::max(f.CharDescent, MeasuringFullDescent());
}

void ReselectMeasuringFont() {
  TFillState& f = gFill;
  f.Font = SelectFormatFont(*f.Doc, MeasuringCharFormat(), sffKerning | sffScript | sffSmallCaps);
  TakeCharExtent(MeasuringCharFormat());
  f.FormatChanged = false;
  f.FontInContext = false;
  f.WideMeasuring = NeedsWideMeasuring();
}

void ReselectIfChanged() {
  if (gFill.FormatChanged || !gFill.Font) ReselectMeasuringFont();
}

int32_t WidthOf(int32_t c) {
  return gFill.Font->Widths[static_cast<size_t>(c & 0xFF)];
}

// The advance of a character; one beyond the 16-bit range is a surrogate pair's code point.
int32_t WideWidth(char32_t ch) {
  TFillState& f = gFill;
  if (!f.FontInContext) {
    gdi::SelectObject(MeasuringContext(), f.Font->Handle);
    f.FontInContext = true;
  }
  return WideCharWidth(MeasuringContext(), ch);
}

constexpr bool IsHighSurrogate(int32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(int32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The UTF-16 unit of the tag starting at offset of the slice when it is a UTF-16 tag within
// the first end bytes; -1 otherwise.
int32_t Utf16UnitAt(const uint8_t* slice, int32_t offset, int32_t end) {
  if (offset < 0 || offset + kTagSize > end || slice[offset] != 0 || slice[offset + 1] != tcUtf16)
    return -1;
  return static_cast<int32_t>(TagValue(slice + offset) & 0xFFFF);
}

int32_t FontAscent() {
  return gFill.Font->Metrics.tmAscent;
}
int32_t FontDescent() {
  return gFill.Font->Metrics.tmDescent;
}

void SaveBreakSnapshot() {
  TFillState& f = gFill;
  if (f.Line->Count <= 0) return;
  f.SavedFormat = MeasuringCharFormat();
  f.SavedAscent = f.Line->Ascent;
  f.SavedDescent = f.Line->Descent;
  f.SavedTextAscent = f.Line->TextAscent;
  f.SnapshotTaken = true;
}

void RestoreBreakSnapshot() {
  TFillState& f = gFill;
  MeasuringCharFormat() = f.SavedFormat;
  f.Line->Ascent = f.SavedAscent;
  f.Line->Descent = f.SavedDescent;
  f.Line->TextAscent = f.SavedTextAscent;
  ReselectMeasuringFont();
}

// The symbol-font override ends: the kept font goes back into the format.
void EndSymbolOverride() {
  TFillState& f = gFill;
  if (!f.SymbolOverride) return;
  f.SymbolOverride = false;
  MeasuringCharFormat()[caFont] = f.KeptFont;
  f.FormatChanged = true;
}

int32_t SpacingWidth() {
  const int32_t s = MeasuringCharFormat()[caSpacing];
  return s == 0 || s == kMixed ? 0 : TwipsToLayoutUnits(*gFill.Doc, s);
}

void ApplyPendingTab() {
  TFillState& f = gFill;
  if (!f.PendingTab) return;
  f.PendingTab = false;
  TLine& line = *f.Line;
  if (f.TabIndex >= line.Count) return;
  const TLinePositions& pos = line.Positions;
  const int32_t seg = pos[line.Count] - pos[f.TabIndex];
  const int32_t w = f.TabWidth;
  int32_t shift = 0;
  auto rightShift = [&] { return seg < w ? w - seg : 0; };
  switch (f.TabKind) {
    case tkCenter:
      if (seg < 2 * w) shift = (2 * w - seg) / 2;
      break;
    case tkRight:
      shift = rightShift();
      break;
    case tkDecimal: {
      const uint8_t separator = static_cast<uint8_t>(SysLocale().DecimalSeparator);
      shift = rightShift();
      for (int32_t i = f.TabIndex + 1; i < line.Count; ++i)
        if (line.CodeAt(i) == separator) {
          shift = w - (pos[i] - pos[f.TabIndex]);
          break;
        }
      break;
    }
    default:
      break;
  }
  if (shift > 0)
    for (int32_t i = f.TabIndex + 1; i <= line.Count; ++i) line.Positions[i] += shift;
}

void ApplyEmptyLineMetrics() {
  TLine& line = *gFill.Line;
  if (line.Ascent == 0 && line.Descent == 0) {
    line.Ascent = line.TextAscent = gFill.BlankAscent;
    line.Descent = gFill.BlankDescent;
  }
}

// A manual hyphenation run looks at the line.
bool ManualRunTargets(const TLine& line) {
  return line.Par->Document->ManualHyph.Targets(line.Par->Index, line.LineIndex);
}

bool ManualCandidateOn(const TLine& line) {
  return line.Par->Document->ManualHyph.HasCandidateOn(line.Par->Index, line.LineIndex);
}

// Entries of the optional-hyphen list not beyond the position.
int32_t CountOptionalHyphensBefore(int32_t pos) {
  int32_t n = 0;
  for (int32_t at : gOptionalHyphens)
    if (at <= pos) ++n;
  return n;
}

// Optional hyphens (code 16) of the paragraph in [from, to).
int32_t OptionalHyphensIn(const TPar& par, int32_t from, int32_t to) {
  const uint8_t* codes = par.Codes.Data();
  int32_t n = 0;
  for (int32_t i = std::max(from, 0); i < std::min(to, par.Length()); ++i)
    if (codes[i] == pcOptHyphen) ++n;
  return n;
}

// The manual run's proposal: the candidate word's characters on the line, optional hyphens
// not counted; with atBreak, fewer than two drop the candidate.
void ProposeManualHyphen(const TLine& line, bool atBreak) {
  if (!ManualCandidateOn(line)) return;
  TManualHyphenation& m = line.Par->Document->ManualHyph;
  const int32_t end = std::min(line.FirstPos + line.Count, m.WordStart + m.WordLength);
  const int32_t onLine = end - m.WordStart - OptionalHyphensIn(*line.Par, m.WordStart, end);
  if (atBreak && onLine < 2) {
    m.HasCandidate = 0;
    return;
  }
  m.ProposedPos = std::max(onLine, 0);
}

// The gap a break at the break index would leave is wider than the document's zone.
bool ZoneAllows(const TLine& line) {
  const TDoc& doc = *line.Par->Document;
  if (doc.HyphenationZone <= 0) return true;
  const int32_t gap = line.AvailableWidth - line.Positions[gFill.BreakIndex];
  return LayoutUnitsToTwips(doc, gap) > doc.HyphenationZone;
}

void AddTrailingHyphen() {
  TLine& line = *gFill.Line;
  if (line.Count <= 0) return;
  if ((line.Flags & lfHyphenated) ||
      (line.CodeAt(line.Count - 1) == pcOptHyphen && !ManualRunTargets(line))) {
    ReselectIfChanged();
    line.Positions[line.Count] += WidthOf('-');
  }
}

// Rewound: a hyphenation pass starts, the walk goes on from the break.
enum class TDecision { Taken, Ended, Rewound };

// The object kinds that stand alone on their lines.
enum TLoneKind { lkNone = 0, lkFitted = 1, lkRule = 2 };

TDecision EndBefore(uint8_t*& slice, int32_t& remaining, int32_t offset) {
  TLine& line = *gFill.Line;
  ProposeManualHyphen(line, false);
  line.StreamLength = offset;
  slice += offset;
  remaining -= offset;
  return TDecision::Ended;
}

TDecision EndAtBreak(uint8_t*& slice, int32_t& remaining) {
  TFillState& f = gFill;
  TLine& line = *f.Line;
  line.Count = f.BreakIndex;
  line.SetNoteRefs(f.BreakFootnote, f.BreakEndnote);
  if (f.SnapshotTaken) RestoreBreakSnapshot();
  line.StreamLength = f.BreakLength;
  slice += f.BreakLength;
  remaining -= f.BreakLength;
  AddTrailingHyphen();
  ProposeManualHyphen(line, true);
  return TDecision::Ended;
}

// The word is walked again from the break as a hyphenation pass.
TDecision RewindToBreak(int32_t& offset) {
  TFillState& f = gFill;
  TLine& line = *f.Line;
  line.Count = f.BreakIndex;
  line.SetNoteRefs(f.BreakFootnote, f.BreakEndnote);
  line.Flags &= static_cast<uint8_t>(~lfHyphenated);
  if (f.BreakIndex == 0) {
    // Back to the line start: its interned format and no metrics yet.
    TCharFormat& format = MeasuringCharFormat();
    GetInternedCharFormat(*f.Doc, format, line.FormatIndex);
    format[caSize] = TwipsToLayoutX(format[caSize], f.Doc);
    if (format[caKerning] > 0) format[caKerning] = TwipsToLayoutX(format[caKerning], f.Doc);
    line.Ascent = line.Descent = line.TextAscent = 0;
    f.SymbolOverride = false;
    f.SnapshotTaken = false;
    ReselectMeasuringFont();
  } else if (f.SnapshotTaken) {
    RestoreBreakSnapshot();
  }
  f.BlankOverflow = f.FirstCharOverflow = false;
  offset = f.BreakLength;
  return TDecision::Rewound;
}

// Blanks do not count for a line's metrics.
constexpr bool IsMetricsBlank(int32_t c) {
  return c == pcTab || c == pcNbSpace || c == 32 || (c >= pcEnSpace && c <= pcQuarterEmSpace);
}

// A character raised or lowered by the format's vertical offset moves its ascent and descent
// (not under an exact line spacing).
void ShiftForVerticalOffset(const TLine& line, int32_t& a, int32_t& d) {
  const int32_t v = MeasuringCharFormat()[caVertOffset];
  if (line.Par->Format[paLineSpacing] >= 0 && v != 0 && v != kMixed) {
    const int32_t o = TwipsToLayoutUnits(*gFill.Doc, v * 20);
    a = std::max(0, a + o);
    d = std::max(0, d - o);
  }
}

// A character taken on the line (before Count counts it) raises the line's metrics; the first
// sets them.
void TakeCharMetrics(TLine& line, int32_t a, int32_t d, int32_t t) {
  const bool first = line.Count == 0;
  line.Ascent = first ? a : std::max(line.Ascent, a);
  line.Descent = first ? d : std::max(line.Descent, d);
  line.TextAscent = first ? t : std::max(line.TextAscent, t);
}

// Decides whether character c of width w (ascent a, text ascent t, descent d) goes on the
// line, with the pending kerning k; offset is c's byte in the slice.
TDecision DecideBreak(uint8_t*& slice, int32_t& remaining, int32_t& offset, int32_t c, int32_t w,
                      int32_t a, int32_t t, int32_t d, int32_t k, TLoneKind lone = lkNone) {
  TFillState& f = gFill;
  TLine& line = *f.Line;
  const int32_t x = line.Positions[line.Count];
  // A hyphenation point: the break after c, when the hyphen list holds the word's characters
  // up to and including c.
  bool hyphenPoint = false;
  const int32_t pos = line.FirstPos + line.Count;
  if (f.HyphenationPass && c != pcOptHyphen && pos >= f.WordStart && pos < f.WordStart + f.WordLength) {
    const int32_t n = pos - f.WordStart + 1 - CountOptionalHyphensBefore(pos);
    hyphenPoint = std::find(gHyphens.begin(), gHyphens.end(), n) != gHyphens.end() && ZoneAllows(line);
  }
  int32_t tested = w;
  if (hyphenPoint) {
    tested += WidthOf('-');
  } else if (ManualCandidateOn(line)) {
    const TManualHyphenation& m = f.Doc->ManualHyph;
    if (pos >= m.WordStart && pos < m.WordStart + m.WordLength - 1) tested += WidthOf('-');
  }
  if (line.Flags & lfHorizontalRule) return EndBefore(slice, remaining, offset);
  const bool fits = int64_t{x} + tested + k <= line.AvailableWidth || f.Doc->MeasuringForScreen;
  if (fits) {
    if (line.Count > 0 && (lone != lkNone || f.FittedObject || f.HorizontalRule))
      return EndBefore(slice, remaining, offset);
  } else if (IsBlank(c)) {
    if (c == pcTab && f.BlankOverflow) return EndBefore(slice, remaining, offset);
    f.BlankOverflow = true;
  } else if (!f.BlankOverflow && !f.FirstCharOverflow && (line.Count == 0 || f.BreakIndex > 0)) {
    if (line.Count > 0) {
      if (line.TryHyphenation(f.BreakIndex, offset)) return RewindToBreak(offset);
      return EndAtBreak(slice, remaining);
    }
    f.FirstCharOverflow = true;
  } else {
    if (f.BreakIndex == 0 && line.TryHyphenation(f.BreakIndex, offset)) return RewindToBreak(offset);
    return EndBefore(slice, remaining, offset);
  }
  // Take c. Blanks do not count for the line's metrics: a line of blanks alone takes the
  // remembered blank metrics when it ends.
  const bool blank = IsMetricsBlank(c);
  line.Positions[line.Count] += k;
  const int32_t advance = c == pcOptHyphen || w < 0 ? 0 : w;
  line.AppendPosition(line.Positions[line.Count] + advance);
  ShiftForVerticalOffset(line, a, d);
  if (!blank) TakeCharMetrics(line, a, d, t);
  ++line.Count;
  offset += c < 32 ? kTagSize : 1;
  bool opportunity = hyphenPoint || kBreakAfter[static_cast<size_t>(c)];
  if (c == pcOptHyphen && ManualRunTargets(line) && f.BreakIndex != line.Count - 1) opportunity = false;
  if (opportunity) {
    // The line's hyphen flag follows the kind of its latest break (a line re-measured for
    // the screen keeps the flag it has).
    if (hyphenPoint)
      line.Flags |= lfHyphenated;
    else if (!f.Doc->MeasuringForScreen)
      line.Flags &= static_cast<uint8_t>(~lfHyphenated);
    f.BreakIndex = line.Count;
    f.BreakFootnote = line.Extras().FootnoteRef;
    f.BreakEndnote = line.Extras().EndnoteRef;
    if (f.SnapshotTaken) SaveBreakSnapshot();
    f.BreakLength = offset;
  }
  return TDecision::Taken;
}

// The result text width of the note-number mark at the offset, '?' without a reference.
int32_t NoteMarkWidth(const uint8_t* slice, int32_t offset) {
  TFillState& f = gFill;
  TLine& line = *f.Line;
  TPar& par = *line.Par;
  TField* reference = nullptr;
  const int32_t story = f.Doc->StoryOfParagraph(par.Index);
  if (story == stFootnotes || story == stEndnotes) {
    if (par.Index >= 0 && par.Index < f.Doc->ParCount() && f.Doc->Par(par.Index) == &par) {
      const TDocPos pos{par.Index, line.FirstPos + line.Count};
      if (TField* note = FindInnermostField(*f.Doc, pos, nullptr, TFieldCodeSet{}, kAnyField, etNoteText))
        reference = note->RefMarkField();
    }
  } else {
    const uint8_t* text = par.Text.Data();
    int32_t at = static_cast<int32_t>(slice + offset - text);
    while (at >= kTagSize && TagEndsAt(text, at) && text[at - kTagSize] == 0 &&
           IsZeroWidthTag(text[at - kTagSize + 1])) {
      at -= kTagSize;
      if (text[at + 1] == tcFieldStart) {
        TField* field = HandleTo<TField>(TagValue(text + at));
        if (field && (field->EntryType == etNoteReference || field->EntryType == etNoteNumber)) {
          reference = field;
          break;
        }
      }
    }
  }
  if (reference && !reference->NumberText.empty()) return f.Font->TextWidth(reference->NumberText);
  return WidthOf('?');
}

// The object's width and height (layout units) and what kind of lone object it is.
void MeasureObject(TDocObject& object, int32_t& width, int32_t& height, TLoneKind& lone) {
  TFillState& f = gFill;
  TDoc& doc = *f.Doc;
  TLine& line = *f.Line;
  TPar& par = *line.Par;
  TObjectLayoutInfo info = ObjectLayoutInfo(object);
  int32_t w = info.Width;
  int32_t h = info.Height;
  int32_t sx = info.ScaleX;
  int32_t sy = info.ScaleY;
  lone = lkNone;
  if (par.Flags & pfListLabel) {
    sx = par.BulletScaleX;
    sy = par.BulletScaleY;
  } else if (object.IsHorizontalRule()) {
    lone = lkRule;
    if (!doc.MeasuringForScreen) {
      const int32_t available = LayoutUnitsToTwips(doc, line.AvailableWidth - line.Positions[0]);
      const int32_t percent = ObjectShapeProperty(object, "pctHR");
      if (percent >= 10 && percent <= 1000) {
        w = MulDiv(available, percent, 1000);
      } else {
        w = ObjectShapeProperty(object, "dxWidthHR");
        if (w == kMixed || w < MulDiv(available, 10, 1000) || w > available) w = available;
      }
      h = ObjectShapeProperty(object, "dxHeightHR");
      if (h < 2 || h > 31680) h = 30;
      h += 100;
      sx = sy = 100;
      // The line keeps its size: the screen widths, painting and the writers read it back.
      if (ILayoutObjects* objects = LayoutObjects()) objects->SetRuleSize(object, w, h);
    }
  } else if (info.FitToArea) {
    lone = lkFitted;
    int32_t availableHeight = 0;
    if (const TSection* section = doc.SectionOfParagraph(par.Index)) {
      const TPageSetup& ps = section->PageSetup;
      availableHeight = ps.PageHeight - ps.MarginTop - ps.MarginBottom;
      if (par.Format[paTableNesting] > 0 && par.Index >= 0 && par.Index < doc.ParCount() &&
          doc.Par(par.Index) == &par) {
        if (const TTableRow* row = GetRowFormat(doc, par.Index); row && row->Height < 0) {
          const int32_t cell = GetCellIndex(doc, par.Index);
          int32_t top = row->PaddingTop;
          int32_t bottom = row->PaddingBottom;
          if (cell >= 0 && cell < std::min(row->CellCount, kMaxCells)) {
            const TTableCell& c = row->Cells[static_cast<size_t>(cell)];
            if (c.PaddingTop != kMixed) top = c.PaddingTop;
            if (c.PaddingBottom != kMixed) bottom = c.PaddingBottom;
          }
          availableHeight = -row->Height - top - bottom;
        }
      }
      if (doc.StoryOfParagraph(par.Index) == stHeadersFooters)
        availableHeight = std::min(availableHeight, (ps.PageHeight - ps.HeaderDistance - ps.FooterDistance) / 3);
    }
    const int32_t availableWidth = LayoutUnitsToTwips(doc, line.AvailableWidth);
    const int32_t scale =
        std::max(0, std::min(MulDiv(availableWidth, 100, w), MulDiv(availableHeight, 100, h)));
    if (ILayoutObjects* objects = LayoutObjects()) objects->SetFitScale(object, scale);
    sx = sy = scale;
  }
  height = doc.ScaledTwipsToPixels(TwipsToLayoutX(h, &doc), sy);
  width = doc.ScaledTwipsToPixels(TwipsToLayoutY(w, &doc), sx);
}

// The width of a special character other than a mark, break or tab; -1 for codes that take
// a position without a width.
int32_t SpecialWidth(int32_t code, const uint8_t* slice, int32_t offset) {
  const gdi::TEXTMETRICA& tm = gFill.Font->Metrics;
  const int32_t em = tm.tmHeight - tm.tmInternalLeading;
  switch (code) {
    case pcNbSpace:
      return WidthOf(32);
    case pcNbHyphen:
    case pcOptHyphen:
      return WidthOf('-');
    case pcEmDash:
      return WidthOf(151);
    case pcEnDash:
      return WidthOf(150);
    case pcEmSpace:
      return em;
    case pcEnSpace:
      return MulDiv(em, 50, 100);
    case pcQuarterEmSpace:
      return MulDiv(em, 25, 100);
    case pcNoteMark:
      return NoteMarkWidth(slice, offset);
    default:
      return -1;
  }
}

// The character is upper case in the format's language.
uint8_t UpperInLanguage(uint8_t c) {
  const int32_t language = MeasuringCharFormat()[caLanguage];
  TCompareLocaleScope scope(language > 0 ? static_cast<uint32_t>(language) : 0);
  return static_cast<uint8_t>(UpperCharLocale(static_cast<char>(c)));
}

bool IsLowerInLanguage(uint8_t c) {
  const int32_t language = MeasuringCharFormat()[caLanguage];
  TCompareLocaleScope scope(language > 0 ? static_cast<uint32_t>(language) : 0);
  return IsLowerChar(static_cast<char>(c));
}

}  // namespace

namespace {

// The most characters one plain run reserves positions for at a time.
constexpr int32_t kPlainRunChunk = 512;

// Takes the plain 8-bit characters from offset on, as far as they fit, the way DecideBreak
// takes them one by one, when nothing but their widths can affect the line: one font without
// kerning, capitals, symbol override or wide measuring, no hyphenation pass or manual candidate
// on the line, and no lone object or rule on it. Stops before a tag, a byte below 32 (which
// only the full decision takes), the end of the slice or the first character that does not
// fit; that character then goes through the full decision. Gives the number taken.
int32_t TakePlainRun(TLine& line, const uint8_t* slice, int32_t offset, int32_t remaining) {
  TFillState& f = gFill;
  if (f.FormatChanged || !f.Font || f.WideMeasuring || f.SymbolOverride || f.HyphenationPass ||
      f.FittedObject || f.HorizontalRule || (line.Flags & lfHorizontalRule))
    return 0;
  const TCharFormat& format = MeasuringCharFormat();
  if (IsOn(format[caSmallCaps]) || IsOn(format[caAllCaps])) return 0;
  const int32_t threshold = format[caKerning];
  if (threshold >= 1 && threshold != kMixed && format[caSize] >= threshold) return 0;
  if (ManualCandidateOn(line)) return 0;
  const int32_t limit = std::min(remaining - offset, kPlainRunChunk);
  int32_t length = 0;
  while (length < limit && slice[offset + length] >= 32) ++length;
  if (length == 0) return 0;
  line.GrowWidthArray(static_cast<int32_t>(std::min<int64_t>((int64_t{line.Count} + length + 2) * 4, INT32_MAX)));
  int32_t* positions = line.Positions.Buffer();
  if (!positions) return 0;

  const TSharedFont& font = *f.Font;
  const int32_t s = SpacingWidth();
  int32_t a = f.CharAscent;
  int32_t d = f.CharDescent;
  const int32_t t = f.CharAscent;
  ShiftForVerticalOffset(line, a, d);
  const bool screen = f.Doc->MeasuringForScreen;
  const int64_t available = line.AvailableWidth;
  int32_t taken = 0;
  for (; taken < length; ++taken) {
    const uint8_t c = slice[offset + taken];
    const int32_t w = font.Widths[c] + s;
    const int32_t x = positions[line.Count];
    if (!screen && int64_t{x} + w > available) break;
    positions[line.Count + 1] = x + (w < 0 ? 0 : w);
    if (!IsMetricsBlank(c)) TakeCharMetrics(line, a, d, t);
    ++line.Count;
    if (kBreakAfter[c]) {
      if (!screen) line.Flags &= static_cast<uint8_t>(~lfHyphenated);
      f.BreakIndex = line.Count;
      f.BreakFootnote = line.Extras().FootnoteRef;
      f.BreakEndnote = line.Extras().EndnoteRef;
      if (f.SnapshotTaken) SaveBreakSnapshot();
      f.BreakLength = offset + taken + 1;
    }
  }
  return taken;
}

}  // namespace

bool NeedsWideMeasuring() {
  TFontManager* fonts = FontManager();
  if (!fonts) return false;
  const int32_t index = MeasuringCharFormat()[caFont];
  int32_t charset = kAnsiCharSet;
  if (index >= 0 && index < fonts->RegistrationCount()) charset = fonts->Registration(index).FontCharSet;
  if (charset == 128 || charset == 134 || charset == 136) return true;
  if (!SysLocale().DoubleByte) return false;
  return charset != kSymbolCharSet && charset != kAnsiCharSet;
}

void TLine::FillFromText(uint8_t*& slice, int32_t& remaining) {
  TFillState& f = gFill;
  f.Doc = Par->Document;
  f.Line = this;
  TDoc& doc = *f.Doc;
  TCharFormat& format = MeasuringCharFormat();
  Count = 0;
  StreamLength = 0;
  f.BreakIndex = 0;
  f.BreakLength = 0;
  f.BlankOverflow = f.FirstCharOverflow = f.PendingTab = f.FittedObject = false;
  f.HorizontalRule = f.SnapshotTaken = f.SymbolOverride = false;
  f.HyphenationPass = false;
  ReselectIfChanged();
  GrowWidthArray(kMinPositionBytes);
  Positions[0] = LineStartX();
  Ascent = Descent = TextAscent = 0;
  f.BlankAscent = FontAscent();
  f.BlankDescent = FontDescent();
  ForgetScreenWidths();
  if (format[caHighlight] != kAutoColor && format[caHighlight] != kMixed) Flags |= lfHighlight;
  f.BreakFootnote = Extras().FootnoteRef;
  f.BreakEndnote = Extras().EndnoteRef;
  const bool draft = doc.ViewMode != vmPrintLayout;

  int32_t offset = 0;
  for (;;) {
    if (offset >= remaining) {
      ApplyPendingTab();
      AddTrailingHyphen();
      ApplyEmptyLineMetrics();
      StreamLength = remaining;
      slice += remaining;
      remaining = 0;
      return;
    }
    const uint8_t byte = slice[offset];
    TDecision decision = TDecision::Taken;
    if (byte != 0) {
      // An 8-bit character.
      ReselectIfChanged();
      if (const int32_t taken = TakePlainRun(*this, slice, offset, remaining)) {
        offset += taken;
        continue;
      }
      uint8_t c = byte;
      const bool smallCaps = IsOn(format[caSmallCaps]);
      const bool caps = smallCaps || IsOn(format[caAllCaps]);
      if (smallCaps && !IsLowerInLanguage(byte)) {
        TCharFormat full = format;
        full[caSmallCaps] = 0;
        f.Font = SelectFormatFont(doc, full, sffKerning | sffScript | sffSmallCaps);
        TakeCharExtent(full);
        f.FontInContext = false;
        f.FormatChanged = true;
      }
      if (caps) c = UpperInLanguage(c);
      int32_t k = 0;
      const int32_t threshold = format[caKerning];
      if (Count >= 1 && threshold >= 1 && threshold != kMixed && format[caSize] >= threshold)
        if (TKerningPairs* pairs = KerningManager().Current()) {
          uint8_t previous = CodeAt(Count - 1);
          if (caps) previous = UpperInLanguage(previous);
          k = pairs->KernAmount(previous, c);
        }
      const int32_t s = SpacingWidth();
      TSharedFont* measuring = f.Font;
      EndSymbolOverride();
      int32_t w;
      if (f.WideMeasuring) {
        int32_t codePage = measuring->Metrics.tmCharSet == kSymbolCharSet
                               ? 1252
                               : static_cast<int32_t>(CharsetToCodePage(measuring->Metrics.tmCharSet));
        if (codePage < 1250) codePage = 1252;
        const std::u16string wide = AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(&c), 1),
                                                         static_cast<uint32_t>(codePage));
        w = wide.empty() ? 0 : WideWidth(wide[0]);
      } else {
        w = measuring->Widths[c];
      }
      decision = DecideBreak(slice, remaining, offset, byte, w + s, f.CharAscent, f.CharAscent, f.CharDescent, k);
    } else if (offset + kTagSize > remaining) {
      // A tag cut short by the end of the slice: the rest is taken without a position.
      offset = remaining;
      continue;
    } else {
      uint8_t* tag = slice + offset;
      const uint8_t code = tag[1];
      const uint32_t value = TagValue(tag);
      if (code <= tcLastAttr) {
        if (code == caCharStyle || code == caLanguage) {
          // not measured
        } else if (code == caFont && f.SymbolOverride) {
          f.KeptFont = static_cast<int32_t>(value);
        } else {
          if (!f.SnapshotTaken) SaveBreakSnapshot();
          int32_t v = static_cast<int32_t>(value);
          if (code == caSize || code == caKerning) v = TwipsToLayoutX(v, &doc);
          format[code] = v;
          if (code != caColor && code != caVertOffset) f.FormatChanged = true;
          if (code == caHighlight && v != kAutoColor) Flags |= lfHighlight;
        }
        offset += kTagSize;
      } else if (code == tcUtf16) {
        ReselectIfChanged();
        EndSymbolOverride();  // this character is still measured in the override's font
        const int32_t unit = static_cast<int32_t>(value & 0xFFFF);
        const int32_t previous = TagEndsAt(slice, offset) ? Utf16UnitAt(slice, offset - kTagSize, remaining) : -1;
        if (IsLowSurrogate(unit) && Count > 0 && IsHighSurrogate(previous)) {
          // The second half of a surrogate pair stays with the first, which took the pair's
          // whole advance: a position without a width, never a line end between the halves.
          AppendPosition(Positions[Count]);
          ++Count;
          offset += kTagSize;
          continue;
        }
        const int32_t next = Utf16UnitAt(slice, offset + kTagSize, remaining);
        int32_t w;
        if (IsHighSurrogate(unit) && IsLowSurrogate(next))
          w = WideWidth(static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
        else
          w = WideWidth(static_cast<char16_t>(unit));
        w += SpacingWidth();
        decision = DecideBreak(slice, remaining, offset, pcUtf16, w, f.CharAscent, f.CharAscent, f.CharDescent, 0);
      } else if (code == tcPicture || code == tcObject) {
        ReselectIfChanged();
        if (!f.SnapshotTaken) SaveBreakSnapshot();
        TDocObject* object = HandleTo<TDocObject>(value);
        int32_t width = 0;
        int32_t height = 0;
        TLoneKind lone = lkNone;
        if (object) MeasureObject(*object, width, height, lone);
        decision = DecideBreak(slice, remaining, offset, kObjectCode, width, height, FontAscent(), 0, 0, lone);
        if (decision == TDecision::Taken) {
          if (lone == lkFitted) {
            Flags |= lfFittedObject;
            f.FittedObject = true;
          } else if (lone == lkRule) {
            Ascent = TextAscent = height;
            Descent = 0;
            Flags |= lfHorizontalRule;
            f.HorizontalRule = true;
          }
        }
      } else if (code == tcFieldStart) {
        TField* field = HandleTo<TField>(value);
        if (field && field->IsSymbolField()) {
          std::u16string name;
          ParseSymbolInstruction(field->Instruction, name);
          if (!name.empty()) {
            if (!f.SnapshotTaken) SaveBreakSnapshot();
            if (!f.SymbolOverride) f.KeptFont = format[caFont];
            format[caFont] = MeasuringFontManager().RegisterFont(WideToAnsiInCodePage(name, 1252), kMixed, false);
            f.FormatChanged = true;
            f.SymbolOverride = true;
          }
        }
        offset += kTagSize;
      } else if (code == tcFieldEnd) {
        RecordNoteReference(*this, HandleTo<TField>(value));
        offset += kTagSize;
      } else if (code >= tcSpecial && code <= tcRowEnd) {
        int32_t special = code == tcSectionBreak ? pcSectionBreak
                          : code == tcCellEnd    ? pcCellEnd
                          : code == tcRowEnd     ? pcRowEnd
                                                 : static_cast<int32_t>(value & 0xFF);
        if (special == pcParMark || special == pcCellEnd || special == pcRowEnd) {
          ApplyPendingTab();
          ReselectIfChanged();
          AppendPosition(Positions[Count] + WidthOf(special == pcParMark ? kMarkWidthChar : kCellMarkWidthChar));
          ++Count;
          f.BlankAscent = FontAscent();
          f.BlankDescent = FontDescent();
          offset += kTagSize;
        } else if (special == pcSectionBreak || special == pcColumnBreak || special == pcLineBreak ||
                   special == pcPageBreak) {
          ApplyPendingTab();
          AddTrailingHyphen();
          if (draft && special != pcLineBreak && Count > 0) {
            decision = EndBefore(slice, remaining, offset);
          } else {
            int32_t w;
            if (special == pcLineBreak) {
              w = TwipsToLayoutY(11, &doc);
            } else {
              w = 150;
              const int32_t alignment = Par->Format[paAlignment];
              if (alignment == 0 || alignment == 3) w = std::max(150, AvailableWidth - Positions[Count]);
            }
            ReselectIfChanged();
            f.BlankAscent = FontAscent();
            f.BlankDescent = FontDescent();
            AppendPosition(Positions[Count] + w);
            ++Count;
            offset += kTagSize;
            // Field ends right behind the break stay on this line.
            while (offset + kTagSize <= remaining && slice[offset] == 0 && slice[offset + 1] == tcFieldEnd) {
              RecordNoteReference(*this, HandleTo<TField>(TagValue(slice + offset)));
              offset += kTagSize;
            }
            // So does the paragraph's mark when nothing else follows a page break: the next
            // page starts with the next paragraph, not with an empty line of this one.
            if (special == pcPageBreak && !draft && OnlyParagraphMarkFollows(slice, offset, remaining)) continue;
            StreamLength = offset;
            slice += offset;
            remaining -= offset;
            ApplyEmptyLineMetrics();
            return;
          }
        } else if (special == pcTab) {
          ApplyPendingTab();
          ReselectIfChanged();
          const int32_t x = Positions[Count];
          const int32_t xTwips = LayoutToTwipsY(doc.PixelsToTwips(x + 1), &doc);
          const bool inclusive = Count > 0 && CodeAt(Count - 1) != pcTab;
          const uint32_t stop = TabManager().WorkingTable().NextStop(xTwips, inclusive);
          TTabStop tab = UnpackTabStop(stop);
          const int32_t leftIndent = Par->Format[paLeftIndent];
          const TTabTable* own = TabManager().Table(Par->Format[paTabs]);
          if (LineIndex == 0 && Par->Format[paFirstIndent] < 0 && x < TwipsToLayoutUnits(doc, leftIndent) &&
              !(tab.Position <= leftIndent && own && own->HasPosition(tab.Position))) {
            tab = {leftIndent, tkLeft, 0};
          } else if (Par->Flags & pfListLabel) {
            tab.Kind = tkLeft;
          }
          tag[2] = static_cast<uint8_t>((tab.Kind & 0xF) | (tab.Leader & 0xF) << 4);
          const int32_t width = TwipsToLayoutUnits(doc, tab.Position) - x;
          const bool pending = tab.Kind == tkCenter || tab.Kind == tkRight || tab.Kind == tkDecimal;
          const int32_t index = Count;
          decision = DecideBreak(slice, remaining, offset, pcTab, pending ? 0 : width, FontAscent(),
                                 FontAscent(), FontDescent(), 0);
          if (decision == TDecision::Taken && pending) {
            f.PendingTab = true;
            f.TabIndex = index;
            f.TabWidth = width;
            f.TabKind = tab.Kind;
          }
        } else {
          ReselectIfChanged();
          const int32_t w = SpecialWidth(special, slice, offset);
          if (w < 0) {
            // A code without a width still takes its position.
            AppendPosition(Positions[Count]);
            ++Count;
            offset += kTagSize;
          } else {
            decision = DecideBreak(slice, remaining, offset, special, w + SpacingWidth(), f.CharAscent,
                                   f.CharAscent, f.CharDescent, 0);
          }
        }
      } else {
        offset += kTagSize;  // other tags are skipped
      }
    }
    if (decision == TDecision::Ended) {
      ApplyPendingTab();
      ApplyEmptyLineMetrics();
      return;
    }
  }
}


// ---- Hyphenation at line ends ----

namespace {

// Lines directly before the line in its paragraph that end at a hyphenation point.
int32_t CountPrecedingHyphenatedLines(const TLine& line) {
  int32_t n = 0;
  for (int32_t i = std::min(line.LineIndex, line.Par->LineCount()) - 1; i >= 0; --i) {
    if (!(LineOf(*line.Par, i)->Flags & lfHyphenated)) break;
    ++n;
  }
  return n;
}

// An optional hyphen lies in [from, to) of the paragraph.
bool WordHasOptionalHyphen(const TPar& par, int32_t from, int32_t to) {
  return OptionalHyphensIn(par, from, to) > 0;
}

bool IsApostrophe(uint8_t c) {
  return c == '\'' || c == '`' || c == 145 || c == 146;
}

// English words lose a final "'s", turn a final "n'" into "ng" and lose any other final
// apostrophe.
void TrimEnglishApostrophe(std::string& text) {
  const size_t n = text.size();
  auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  if (n >= 2 && IsApostrophe(static_cast<uint8_t>(text[n - 2])) && upper(text[n - 1]) == 'S') {
    text.resize(n - 2);
  } else if (n >= 1 && IsApostrophe(static_cast<uint8_t>(text[n - 1]))) {
    if (n >= 2 && upper(text[n - 2]) == 'N')
      text[n - 1] = 'g';
    else
      text.resize(n - 1);
  }
}

}  // namespace

bool TLine::TryHyphenation(int32_t breakIndex, int32_t offset) {
  (void)offset;
  TFillState& f = gFill;
  TDoc& doc = *Par->Document;
  TManualHyphenation& manual = doc.ManualHyph;
  const bool manualRun = manual.Targets(Par->Index, LineIndex);
  const int32_t noHyphenation = Par->Format[paNoHyphenate];
  // The word look-ups read a paragraph's text only once it is normalised (they would
  // normalise it, moving the bytes under the filler); a paragraph laid out before that is
  // not hyphenated.
  const bool inDocument = Par->Index >= 0 && Par->Index < doc.ParCount() && doc.Par(Par->Index) == Par &&
                          (Par->Flags & pfNormalized);
  // Automatic hyphenation needs the document's setting and the program's run-time switch
  // (off while the whole document is hyphenated by hand); a manual run asks regardless.
  const bool automatic = doc.AutoHyphenate && Options().RunTime.AutoHyphenation;
  if (!inDocument || (noHyphenation != 0 && noHyphenation != kMixed) || (!automatic && !manualRun) ||
      f.HyphenationPass || (!manualRun && !Proofing().MayHaveHyphenationData()) ||
      (doc.HyphenationLimit > 0 && CountPrecedingHyphenatedLines(*this) >= doc.HyphenationLimit)) {
    f.HyphenationPass = false;
    return false;
  }
  const int32_t lineEnd = FirstPos + Count;
  const int32_t breakPos = FirstPos + breakIndex;
  const uint8_t* codes = Par->Codes.Data();
  const TCharClasses& classes = CharClasses();
  int32_t at = lineEnd;
  for (int32_t guard = 0; guard <= Par->Length(); ++guard) {
    const TDocRun word = doc.WordAt(TDocPos{Par->Index, std::clamp(at, 0, std::max(Par->Length() - 1, 0))});
    const int32_t start = word.Pos.Offset;
    const int32_t end = start + word.Length;
    const bool candidate = word.Length > 1 && start < lineEnd && end > breakPos &&
                           doc.NumberOrPathAt(word.Pos).Length == 0 &&
                           (manualRun || !WordHasOptionalHyphen(*Par, std::max(FirstPos, start + 1), lineEnd));
    if (candidate) {
      const int32_t language = LanguageAt(doc, Par->Index, start + 1);
      if (language != 1024) {
        bool manualCandidate = manualRun && word.Length >= 4 && lineEnd - start >= 2 && ZoneAllows(*this);
        IProofing& proofing = Proofing();
        TDocRun textRun = word;
        if (proofing.IsApostropheWordBreakLanguage(language)) textRun = doc.WordWithApostrophesAt(word.Pos);
        std::string text = doc.RunText(textRun);
        if ((language & 0x3FF) == 9) TrimEnglishApostrophe(text);
        gHyphens.clear();
        gOptionalHyphens.clear();
        bool accepted = false;
        if (text.empty() || static_cast<int32_t>(text.size()) > kMaxHyphenatedWord) {
          manualCandidate = false;
        } else if (proofing.HasHyphenationData(language)) {
          proofing.Hyphenate(language, text, gHyphens);
          accepted = !gHyphens.empty() && (doc.HyphenateCaps || UpperCaseLocale(text) != text);
        }
        if (manualCandidate) {
          manual.HasCandidate = 1;
          manual.WordStart = start;
          manual.WordLength = word.Length;
          manual.Word = doc.RunTextW(word, 0);
          manual.Language = language;
        }
        if (accepted || manualCandidate) {
          for (int32_t i = start; i < end; ++i)
            if (codes[i] == pcOptHyphen) gOptionalHyphens.push_back(i);
          if (!accepted) gHyphens.clear();
          f.HyphenationPass = true;
          f.WordStart = start;
          f.WordLength = word.Length;
          return true;
        }
      }
    }
    if (manualRun || word.Length == 0 || start <= breakPos || start <= 0 ||
        !classes.WordSeparators[codes[start - 1]])
      return false;
    // Step back over the delimiters before the word and try the word before them.
    int32_t p = start;
    while (p > breakPos && classes.WordSeparators[codes[p - 1]]) --p;
    if (p <= breakPos) return false;
    at = p - 1;
  }
  return false;
}

namespace {

// Lines are filled in one positions buffer that every filling reuses (it grows by the
// positions array's rule and stays grown); a kept line then copies its positions once into a
// block of their size.
struct TFillBuffer {
  int32_t* Positions = nullptr;
  int32_t Bytes = 0;
  ~TFillBuffer() { ReturnWidthBlock(Positions, Bytes); }
};

TFillBuffer& FillBuffer() {
  static TFillBuffer buffer;
  return buffer;
}

// Lends the buffer to the line for one filling; the line keeps a copy of its positions, and
// the buffer comes back also when the filling fails.
class TFillInBuffer {
 public:
  explicit TFillInBuffer(TLine& line) : line_(line), buffer_(FillBuffer()) {
    line.Positions.Free();
    line.Positions = TLinePositions::Wide(buffer_.Positions, buffer_.Bytes);
    buffer_.Positions = nullptr;
    buffer_.Bytes = 0;
  }
  ~TFillInBuffer() {
    if (kept_) return;
    GiveBack(line_.Positions.Buffer(), line_.Positions.Bytes());
    line_.Positions = TLinePositions();
  }
  TFillInBuffer(const TFillInBuffer&) = delete;
  TFillInBuffer& operator=(const TFillInBuffer&) = delete;

  void Keep() {
    int32_t* positions = nullptr;
    int32_t bytes = 0;
    line_.KeepPositions(positions, bytes);
    kept_ = true;
    GiveBack(positions, bytes);
  }

 private:
  void GiveBack(int32_t* positions, int32_t bytes) {
    // A filling nested in this one has brought a buffer of its own back meanwhile.
    ReturnWidthBlock(buffer_.Positions, buffer_.Bytes);
    buffer_.Positions = positions;
    buffer_.Bytes = bytes;
  }

  TLine& line_;
  TFillBuffer& buffer_;
  bool kept_ = false;
};

}  // namespace

void SelectMeasuringFont(TDoc& doc) {
  gFill.Doc = &doc;
  ReselectMeasuringFont();
}

void BuildLines(TPar& par, int32_t firstLine, int32_t width) {
  if (!par.Document) return;
  TDoc& doc = *par.Document;
  const int32_t existing = par.LineCount();
  if (firstLine < 0 || firstLine >= existing) firstLine = 0;
  TCharFormat& format = MeasuringCharFormat();
  int32_t start = 0;
  if (firstLine == 0) {
    format = DefaultCharFormat();
  } else {
    const TLine& line = *LineOf(par, firstLine);
    GetInternedCharFormat(doc, format, line.FormatIndex);
    start = line.StreamOffset;
  }
  format[caSize] = TwipsToLayoutX(format[caSize], &doc);
  if (format[caKerning] > 0) format[caKerning] = TwipsToLayoutX(format[caKerning], &doc);
  TabManager().PrepareParagraphTabs(par);
  gFill.Doc = &doc;
  ReselectMeasuringFont();
  if (!par.Lines) par.Lines = new TList;
  for (int32_t i = existing - 1; i >= firstLine; --i) {
    PutLine(LineOf(par, i));
    par.Lines->Delete(i);
  }
  const int32_t firstNew = par.Lines->Count();
  start = std::clamp(start, 0, par.Text.Count());
  uint8_t* slice = par.Text.Data() + start;
  int32_t remaining = par.Text.Count() - start;
  while (remaining > 0) {
    TLine* line = GetLine(par);
    line->AvailableWidth = width;
    line->LineIndex = par.Lines->Count();
    par.Lines->Add(line);
    const int32_t before = remaining;
    {
      TFillInBuffer lent(*line);
      line->FillFromText(slice, remaining);
      lent.Keep();
    }
    if (remaining >= before) {
      // Nothing taken (damaged text): the rest goes onto this line.
      line->StreamLength += remaining;
      remaining = 0;
    }
  }
  for (int32_t i = par.Lines->Count() - 1; i >= firstNew; --i) LineOf(par, i)->ComputeHeight();
}

}  // namespace qv
