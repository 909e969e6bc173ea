// A line's vertical metrics and alignment, its screen widths at the document's zoom pair and
// the x lookups built on them, and the small tests on a line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "document/layout/LayoutObjects.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"
#include "document/layout/Measuring.h"
#include "document/model/TabManager.h"
#include "document/structure/Selection.h"
#include "foundation/Exceptions.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// The scratch arrays of UpdateScreenWidths: the positions the line is re-measured into and
// the layout and measured widths. One line at a time uses them.
struct TScreenScratch {
  // During a measurement the line being filled holds this buffer and the pointer here is null;
  // TZoomMeasure takes it out and puts it back.
  int32_t* Positions = nullptr;
  int32_t PositionBytes = 0;
  std::vector<int32_t> Layout;
  std::vector<int32_t> Measured;
  std::vector<uint8_t> Codes;
  ~TScreenScratch() { ReturnWidthBlock(Positions, PositionBytes); }
};

// One function-local instance serves every line, so its vectors and position buffer keep their
// capacity from one line to the next.
TScreenScratch& Scratch() {
  static TScreenScratch scratch;
  return scratch;
}

// The range test relies on the paragraph mark and the break codes being numbered consecutively,
// from pcParMark to pcPageBreak.
bool IsMarkOrBreak(uint8_t c) {
  return c >= pcParMark && c <= pcPageBreak;
}

// A format value of kMixed counts as not set and becomes 0, so the height rules can test for zero
// alone.
int32_t Unset0(int32_t v) {
  return v == kMixed ? 0 : v;
}

// The object of the line's first picture or object tag.
const TDocObject* FirstObjectOnLine(const TLine& line) {
  const TPar& par = *line.Par;
  const uint8_t* text = par.Text.Data();
  const int32_t end = std::min(line.StreamOffset + line.StreamLength, par.Text.Count());
  // In the stream a zero byte opens a tag of kTagSize bytes whose second byte is its kind; every
  // other byte is stepped over singly. Tags must be skipped whole, because their value bytes could
  // otherwise be read as text or as a new tag.
  for (int32_t at = std::max(line.StreamOffset, 0); at < end;) {
    if (text[at] != 0) {
      ++at;
      continue;
    }
    // A tag cut off by the end of the line's stretch ends the search, so TagValue is not read past
    // it.
    if (at + kTagSize > end) break;
    if (text[at + 1] == tcPicture || text[at + 1] == tcObject) return HandleTo<TDocObject>(TagValue(text + at));
    at += kTagSize;
  }
  return nullptr;
}

// The line fields that a fill at the zoom changes, kept while the line is re-measured.
struct TSavedLine {
  explicit TSavedLine(const TLine& l)
      : LeftEdge(l.LeftEdge), TextAscent(l.TextAscent), LabelAscent(l.Extras().LabelAscent),
        LabelTextAscent(l.Extras().LabelTextAscent), LabelRawAscent(l.Extras().LabelRawAscent),
        Ascent(l.Ascent), Descent(l.Descent), RawAscent(l.RawAscent), StreamLength(l.StreamLength),
        Height(l.Height), Count(l.Count), FootnoteRef(l.Extras().FootnoteRef),
        EndnoteRef(l.Extras().EndnoteRef), Flags(l.Flags), Positions(l.Positions) {}
  void Restore(TLine& l) const {
    l.LeftEdge = LeftEdge;
    l.TextAscent = TextAscent;
    // The extras are opened for editing only when the fill really changed a label value; otherwise
    // they are left untouched.
    if (LabelAscent != l.Extras().LabelAscent || LabelTextAscent != l.Extras().LabelTextAscent ||
        LabelRawAscent != l.Extras().LabelRawAscent) {
      TLineExtras& extras = l.EditExtras();
      extras.LabelAscent = LabelAscent;
      extras.LabelTextAscent = LabelTextAscent;
      extras.LabelRawAscent = LabelRawAscent;
    }
    l.Ascent = Ascent;
    l.Descent = Descent;
    l.RawAscent = RawAscent;
    l.StreamLength = StreamLength;
    l.Height = Height;
    l.Count = Count;
    l.SetNoteRefs(FootnoteRef, EndnoteRef);
    l.Flags = Flags;
    l.Positions = Positions;
  }
  int32_t LeftEdge, TextAscent, LabelAscent, LabelTextAscent, LabelRawAscent, Ascent, Descent,
      RawAscent, StreamLength, Height, Count;
  TField* FootnoteRef;
  TField* EndnoteRef;
  uint8_t Flags;
  TLinePositions Positions;
};

// Re-measures the line at the zoom into the scratch positions and copies the measured widths
// out; the line and the document's switches are restored also when the fill fails.
class TZoomMeasure {
 public:
  // The saved copy is taken in the initialiser list, before the body swaps in the scratch
  // positions. The scratch fields are then cleared, so the buffer has one owner at a time.
  explicit TZoomMeasure(TLine& line) : line_(line), doc_(*line.Par->Document), saved_(line) {
    TScreenScratch& s = Scratch();
    line_.Positions = TLinePositions::Wide(s.Positions, s.PositionBytes);
    s.Positions = nullptr;
    s.PositionBytes = 0;
  }
  // The buffer is fetched back from the line first, since the fill may have replaced it with a
  // larger one and Restore then overwrites Positions. Both switches go to 0 rather than to earlier
  // values, so a measurement must not run inside another one.
  ~TZoomMeasure() {
    TScreenScratch& s = Scratch();
    s.Positions = line_.Positions.Buffer();
    s.PositionBytes = line_.Positions.Bytes();
    doc_.MeasuringForScreen = 0;
    doc_.MeasureAtZoom = 0;
    saved_.Restore(line_);
  }
  TZoomMeasure(const TZoomMeasure&) = delete;
  TZoomMeasure& operator=(const TZoomMeasure&) = delete;

  // Fills the line again at the zoom; the measured widths go to out (one per character of
  // the original line; characters the fill did not reach get 0).
  void Measure(std::vector<int32_t>& out) {
    // The measuring format is shared, so it is loaded from the line's own format index before its
    // size and kerning are scaled. The switches are set before the scaling, and the font is
    // selected only once the format is final.
    TCharFormat& format = MeasuringCharFormat();
    GetInternedCharFormat(doc_, format, line_.FormatIndex);
    doc_.MeasuringForScreen = 1;
    doc_.MeasureAtZoom = 1;
    format[caSize] = TwipsToLayoutX(format[caSize], &doc_);
    if (format[caKerning] > 0) format[caKerning] = TwipsToLayoutX(format[caKerning], &doc_);
    SelectMeasuringFont(doc_);
    TabManager().PrepareParagraphTabs(*line_.Par);
    TPar& par = *line_.Par;
    const int32_t start = std::clamp(line_.StreamOffset, 0, par.Text.Count());
    uint8_t* slice = par.Text.Data() + start;
    // The length comes from the saved line and is clamped to the paragraph's text, because the
    // fill changes StreamLength itself.
    int32_t remaining = std::clamp(saved_.StreamLength, 0, par.Text.Count() - start);
    line_.FillFromText(slice, remaining);
    // Called for the alignment it performs on the positions: justified spaces must be as wide in
    // the measured widths as on the line. The heights it computes are discarded by the restore.
    line_.ComputeHeight();
    const int32_t n = saved_.Count;
    out.assign(static_cast<size_t>(std::max(n, 0)), 0);
    // At the zoom the fill may hold fewer or more characters than the original line, so only the
    // count common to both is converted.
    PositionsToWidths(line_.Positions.Buffer(), out.data(), std::min(n, line_.Count));
  }

 private:
  TLine& line_;
  TDoc& doc_;
  TSavedLine saved_;
};

// Makes room for at least one width and never shrinks the block. Old widths are not carried over,
// so the caller must write them all again. The new block is taken before the old one is returned,
// so a failed allocation leaves the line's extras as they were.
void GrowScreenWidths(TLine& line, int32_t count) {
  const int64_t need = int64_t{std::max(count, 1)} * 4;
  if (need <= line.Extras().ScreenWidthBytes) return;
  if (need > INT32_MAX) RaiseOutOfMemory();
  int32_t capacity = 0;
  int32_t* grown = TakeWidthBlock(static_cast<int32_t>(need), capacity);
  TLineExtras& extras = line.EditExtras();
  ReturnWidthBlock(extras.ScreenWidths, extras.ScreenWidthBytes);
  extras.ScreenWidths = grown;
  extras.ScreenWidthBytes = capacity;
}

// A sum of zoomed pixels as document pixels: exact at 100 %, else rounded up from a
// remainder of 50.
int32_t ZoomedToDocument(int64_t sum, int32_t zoom) {
  // The threshold is a fixed 50 whatever the zoom, not half of it. At 150, a sum of 100 gives
  // 10000 / 150 = 66 with remainder 100, so 67; at 50 or less the remainder never reaches 50 and
  // nothing is rounded up.
  if (zoom == 100 || zoom <= 0) return static_cast<int32_t>(sum);
  const int64_t p = sum * 100;
  int64_t q = p / zoom;
  if (p % zoom >= 50) ++q;
  return static_cast<int32_t>(q);
}

}  // namespace

// ---- Alignment and height ----

void TLine::AlignPositions() {
  const TDoc& doc = *Par->Document;
  int32_t alignment = Par->Format[paAlignment];
  // A horizontal rule takes its alignment from its object instead of the paragraph. Values outside
  // 0 to 2 fall back to 0, so a rule is never justified.
  if (Flags & lfHorizontalRule) {
    const TDocObject* rule = FirstObjectOnLine(*this);
    alignment = rule ? ObjectShapeProperty(*rule, "alignHR") : 0;
    if (alignment < 0 || alignment > 2) alignment = 0;
  }
  // 1 centres, 2 moves to the right edge and 3 justifies; for everything else the positions stay
  // as filled.
  if (alignment < 1 || alignment > 3 || Count <= 0) return;
  int32_t n = Count;
  // The closing mark or break and the spaces before it are left out of the line's width, so they
  // do not pull centred or right-aligned text to the left.
  if (IsMarkOrBreak(CodeAt(n - 1))) --n;
  while (n > 0 && CodeAt(n - 1) == 32) --n;
  const int32_t available = doc.MeasureAtZoom ? EighthsToWhole(AvailableWidth) : AvailableWidth;
  // Text wider than the available width gives a room of 0, so an overfull line is not shifted
  // left.
  const int32_t room = static_cast<int32_t>(std::max<int64_t>(0, int64_t{available} - Positions[n]));
  if (room == 0) return;
  if (alignment == 1 || alignment == 2) {
    const int32_t shift = alignment == 1 ? room / 2 : room;
    // The loop includes Positions[Count], the right edge of the last character, so the shift
    // leaves every width unchanged.
    for (int32_t i = 0; i <= Count; ++i) Positions[i] += shift;
    return;
  }
  // The last line of a paragraph keeps its natural spacing, as does a line of nothing but spaces.
  if (IsLastOfParagraph() || n <= 0) return;
  // The justified stretch starts after the leading spaces, or after the last tab before n.
  int32_t start = 0;
  while (start < n && CodeAt(start) == 32) ++start;
  for (int32_t i = n - 1; i >= 0; --i)
    if (CodeAt(i) == pcTab) {
      start = i + 1;
      break;
    }
  int32_t spaces = 0;
  for (int32_t i = start; i < n - 1; ++i)
    if (CodeAt(i) == 32) ++spaces;
  // Without a space to stretch there is nothing to do, and the division by spaces below would
  // fail.
  if (spaces == 0) return;
  const int32_t lastWidth = Positions[Count] - Positions[Count - 1];
  int32_t extra = 0;
  int32_t seen = 0;
  for (int32_t i = start; i < Count; ++i) {
    if (i < n - 1 && CodeAt(i) == 32) {
      ++seen;
      // The extra is computed from the running count of spaces rather than added up per space, so
      // rounding cannot accumulate. With a room of 10 and 3 spaces the totals are 3, 7 and 10, and
      // the last one is exactly the room.
      extra = MulDiv(seen, room, spaces);
    }
    Positions[i + 1] += extra;
  }
  Positions[Count] = Positions[Count - 1] + lastWidth;
}

// Turns the raw ascents and descent left by a fill into the line's height, converting the fields
// in place. It must run once per fill: a second call would convert converted values and align the
// positions again.
void TLine::ComputeHeight() {
  TDoc& doc = *Par->Document;
  AlignPositions();
  RawAscent = Ascent;
  const int32_t ascent = LayoutToTwipsX(Ascent, &doc);
  TextAscent = TextAscent == RawAscent ? ascent : LayoutToTwipsX(TextAscent, &doc);
  Ascent = ascent;
  Descent = LayoutToTwipsX(Descent, &doc);
  // A label line stores its own ascents apart, because the owner's line later overwrites the
  // label's Ascent fields with the shared maximum. Working from these copies, a repeated layout of
  // the owner does not build on an earlier maximum.
  if (Par->Flags & pfListLabel) {
    TLineExtras& own = EditExtras();
    own.LabelAscent = Ascent;
    own.LabelTextAscent = TextAscent;
    own.LabelRawAscent = RawAscent;
  }
  // Skipped while measuring for the screen: this step writes to the label's line, which TSavedLine
  // does not restore.
  if (!doc.MeasuringForScreen && CarriesListLabel() && Par->LabelPar->LineCount() > 0) {
    TLine& label = *LineOf(*Par->LabelPar, 0);
    const TLineExtras& own = label.Extras();
    // The owner's line and its label both get the larger ascent, so they share one baseline.
    Ascent = label.Ascent = std::max(Ascent, own.LabelAscent);
    TextAscent = label.TextAscent = std::max(TextAscent, own.LabelTextAscent);
    RawAscent = label.RawAscent = std::max(RawAscent, own.LabelRawAscent);
  }
  int64_t height = int64_t{Ascent} + Descent;
  const int32_t spacing = Unset0(Par->Format[paLineSpacing]);
  if (Unset0(Par->Format[paMultiple]) != 0) {
    // Multiple spacing counts in 240ths of the text height: with TextAscent + Descent = 200 and
    // spacing 360 it adds 200 * 120 / 240 = 100. Below 240 it takes height away, hence the floor
    // of 1.
    height += MulDiv(TextAscent + Descent, spacing - 240, 240);
    height = std::max<int64_t>(height, 1);
  } else if (spacing < 0) {
    // Negative spacing is an exact height that replaces the measured one, while positive spacing
    // is only a minimum. INT32_MIN is handled apart because it cannot be negated.
    height = doc.TwipsToPixels(spacing == INT32_MIN ? INT32_MAX : -spacing);
  } else if (spacing > 0) {
    height = std::max<int64_t>(height, doc.TwipsToPixels(spacing));
  }
  // Paragraph spacing is added after the line spacing rule, so it also comes on top of an exact
  // height.
  height += SpaceBefore();
  if (IsLastOfParagraph()) height += doc.TwipsToPixels(Par->LayoutValues[lvSpaceAfter]);
  Height = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

int32_t TLine::SpaceBefore() const {
  const TPar* par = Par;
  const TLine* line = this;
  if (par->Flags & pfListLabel) {
    // A label's line answers for its owner's line of the same index while it is painted.
    if (!(Flags & lfPainting) || !par->OwnerPar || LineIndex < 0 || LineIndex >= par->OwnerPar->LineCount())
      return 0;
    par = par->OwnerPar;
    line = LineOf(*par, LineIndex);
  }
  if (line->Count > 0) {
    // A line that opens with a section, column or page break gets no space before.
    const uint8_t c = line->CodeAt(0);
    if (c == pcSectionBreak || c == pcColumnBreak || c == pcPageBreak) return 0;
  }
  // When the first line is only a break, the second line counts as the first one with text and
  // gets the space.
  const bool first = LineIndex == 0 || (LineIndex == 1 && LineOf(*par, 0)->IsLoneBreak());
  return first ? par->Document->TwipsToPixels(par->LayoutValues[lvSpaceBefore]) : 0;
}

int32_t TLine::PixelHeight() const {
  const TDoc& doc = *Par->Document;
  int32_t h = doc.ApplyZoomPercent(Height);
  if (Box && BoxIndex >= 0 && BoxIndex + 1 < Box->Lines.Count()) {
    // The line is stretched to the next line's top, both rounded to pixels, so that separate
    // rounding of heights and tops leaves no gap between lines.
    if (const TLine* next = static_cast<const TLine*>(Box->Lines.Get(BoxIndex + 1)))
      h = std::max(h, doc.TwipsToPixelsX(next->Top) - doc.TwipsToPixelsX(Top));
  }
  return std::max(h, 1);
}

// ---- Screen widths ----

void PositionsToWidths(const int32_t* positions, int32_t* widths, int32_t count) {
  // Reads count + 1 positions, as each width is the distance to the following one.
  for (int32_t i = 0; i < count; ++i) widths[i] = positions[i + 1] - positions[i];
}

// Shares rounding among whole-pixel widths. Positions are eighths, so position * zoom / 800 gives
// pixels. Each width is cut down to whole pixels and the lost 800ths gather in e; once they make a
// pixel, a recent character gets it. Two characters of 45 eighths at 100 each give 5 with 500 left
// over; after the second, e is 1000, one of them grows to 6 and 200 remain.
void SpreadScreenWidths(const int32_t* positions, const int32_t* measured, const uint8_t* codes,
                        int32_t count, int32_t layoutZoom, int32_t zoom, int32_t* widths) {
  const int64_t lz = layoutZoom;
  // Which widths took a pixel; kept between calls (one call per painted line).
  static thread_local std::vector<uint8_t> gained;
  gained.assign(static_cast<size_t>(std::max(count, 0)), 0);
  int64_t run = int64_t{positions[0]} * lz / 800;
  // What a width given back to the measured one adds to the error (the same for every character).
  const int64_t givenBack = layoutZoom == zoom ? MulDiv(100, 800, layoutZoom) : 0;
  int64_t e = 0;
  int32_t lastTab = -1;
  auto remainder = [&](int32_t j) { return (int64_t{positions[j + 1]} - positions[j]) * lz % 800; };
  for (int32_t i = 0; i < count; ++i) {
    if (codes[i] == pcTab) {
      // A tab ends at its absolute position instead of adding a rounded width, so the text after
      // it starts where the layout puts it. Its error is dropped, and clamping keeps the width
      // from going negative.
      widths[i] = static_cast<int32_t>(std::max<int64_t>(0, int64_t{positions[i + 1]} * lz / 800 - run));
      e = 0;
      lastTab = i;
      run += widths[i];
      continue;
    }
    const int64_t q = (int64_t{positions[i + 1]} - positions[i]) * lz;
    int64_t width = q / 800;
    e += q % 800;
    // With equal zooms, a width clearly above the measured one loses a pixel if its own remainder
    // is under a fifth of a pixel. For a measured 8 and a width of 10, max(1, 0) < 2 holds, so it
    // becomes 9. At 100 the error then grows by 800, which offers that pixel to the characters
    // around it.
    if (q % 800 < 160 && layoutZoom == zoom &&
        std::max<int64_t>(1, int64_t{measured[i]} / 10) < width - measured[i]) {
      --width;
      e += givenBack;
    }
    widths[i] = static_cast<int32_t>(width);
    run += width;
    // At the last character more than half a pixel is enough, as no later character could use up
    // the rest.
    if (e >= 800 || (i == count - 1 && e > 400)) {
      int32_t best = -1;
      int64_t bestDiff = 0;
      // Candidates are this character and up to five before it, but none from before the last tab,
      // whose widths are already fixed by the tab's position.
      for (int32_t j = i; j >= std::max(i - 5, lastTab + 1); --j) {
        // The character furthest below its measured width wins. On a positive tie, one that has
        // not yet gained a pixel goes first if the current best has, or if it lost the larger
        // remainder.
        const int64_t d = int64_t{measured[j]} - widths[j];
        if (best < 0 || d > bestDiff) {
          best = j;
          bestDiff = d;
        } else if (d == bestDiff && d > 0 && !gained[static_cast<size_t>(j)] &&
                   (gained[static_cast<size_t>(best)] || remainder(j) > remainder(best))) {
          best = j;
        }
      }
      // If every candidate is already wider than measured, the pixel is held back until the error
      // reaches 1040, which is 1.3 pixels.
      if (best >= 0 && (bestDiff >= 0 || e >= 1040)) {
        ++widths[best];
        gained[static_cast<size_t>(best)] = 1;
        ++run;
        e -= 800;
      }
    }
  }
}

void TLine::UpdateScreenWidths() {
  TDoc& doc = *Par->Document;
  // Both zooms are packed into one key, the layout zoom in the upper 16 bits, and a matching key
  // returns at once with the stored widths.
  const uint32_t key = static_cast<uint32_t>(doc.LayoutZoom) << 16 | static_cast<uint32_t>(doc.Zoom & 0xFFFF);
  if (key == Extras().ZoomKey) return;
  TScreenScratch& s = Scratch();
  {
    // The block ends the measurement here: its destructor must give the line back its own
    // Positions and Count before the code below reads them.
    TZoomMeasure measure(*this);
    measure.Measure(s.Measured);
  }
  const int32_t lz = doc.LayoutZoom > 0 ? doc.LayoutZoom : 100;
  const int32_t z = doc.Zoom > 0 ? doc.Zoom : 100;
  // Set after the restore, which would otherwise put the old value back. With Positions[0] = 80,
  // layout zoom 150 and zoom 100 it is 120 / 8 = 15.
  LeftEdge = MulDiv(Positions[0], lz, z) / 8;
  GrowScreenWidths(*this, Count);
  std::vector<uint8_t>& codes = s.Codes;
  codes.resize(static_cast<size_t>(std::max(Count, 0)));
  for (int32_t i = 0; i < Count; ++i) codes[static_cast<size_t>(i)] = CodeAt(i);
  std::vector<int32_t>& positions = s.Layout;
  positions.resize(static_cast<size_t>(std::max(Count, 0)) + 1);
  Positions.CopyTo(positions.data(), std::max(Count, 0) + 1);
  TLineExtras& extras = EditExtras();
  SpreadScreenWidths(positions.data(), s.Measured.data(), codes.data(), Count, lz, z,
                     extras.ScreenWidths);
  // Stored last, so a failure on the way leaves the old key and the next call computes the widths
  // again.
  extras.ZoomKey = key;
}

int32_t TLine::CharX(int32_t n) {
  UpdateScreenWidths();
  n = std::clamp(n, 0, Count);
  int64_t sum = 0;
  const int32_t* widths = Extras().ScreenWidths;
  // The zoomed widths are summed first and converted once, so the rounding of single characters
  // does not add up along the line.
  for (int32_t i = 0; i < n; ++i) sum += widths[i];
  return LeftEdge + ZoomedToDocument(sum, Par->Document->Zoom);
}

int32_t TLine::CharIndexAtX(int32_t x) {
  UpdateScreenWidths();
  const int32_t zoom = Par->Document->Zoom;
  int32_t last = Count;
  // On the paragraph's last line the final character is not passed, so the result stays in front
  // of it.
  if (IsLastOfParagraph() && last > 0) --last;
  int64_t sum = 0;
  int32_t previous = 0;
  const int32_t* widths = Extras().ScreenWidths;
  for (int32_t n = 0; n <= last; ++n) {
    if (n > 0) sum += widths[n - 1];
    const int32_t cx = LeftEdge + ZoomedToDocument(sum, zoom);
    if (cx >= x) {
      // The nearer of the two edges wins, and a tie goes to the right one. Between edges 10 and
      // 20, x = 14 gives the left index and x = 15 the right. An x left of the line gives 0, one
      // beyond it gives last.
      if (n > 0 && int64_t{x} - previous < int64_t{cx} - x) return n - 1;
      return n;
    }
    previous = cx;
  }
  return last;
}

void TLine::CharsBetweenX(int32_t& first, int32_t& last) {
  first = last = 0;
  TDoc& doc = *Par->Document;
  int32_t low = 0;
  int32_t high = 0;
  if (doc.Window) doc.Window->BlockSelectionX(low, high);
  // Without a window, or with a block of no width, both results stay 0.
  if (low == high) return;
  if (low > high) std::swap(low, high);
  int32_t end = Count;
  if (IsLastOfParagraph() && end > 0) --end;
  std::vector<int32_t> xs(static_cast<size_t>(end + 1));
  for (int32_t n = 0; n <= end; ++n) xs[static_cast<size_t>(n)] = doc.ApplyZoomPercent(CharX(n));
  auto distance = [&](int32_t n, int32_t to) { return std::llabs(int64_t{xs[static_cast<size_t>(n)]} - to); };
  first = 0;
  // Equal distances move first to the right, while last below moves only for a strictly smaller
  // one. The search for last begins at first, so the range is never reversed.
  for (int32_t n = 1; n <= end; ++n)
    if (distance(n, low) <= distance(first, low)) first = n;
  last = first;
  for (int32_t n = first + 1; n <= end; ++n)
    if (distance(n, high) < distance(last, high)) last = n;
}

// ---- Line tests ----

bool TLine::IsLastOfParagraph() const {
  return LineIndex == Par->LineCount() - 1;
}

bool TLine::EndsWithPageOrColumnBreak() const {
  if (Count <= 0) return false;
  const uint8_t c = CodeAt(Count - 1);
  if (c == pcColumnBreak || c == pcPageBreak) return true;
  if (IsBreakBeforeMark()) return true;
  // A section break counts only as the paragraph's final character.
  if (c != pcSectionBreak || FirstPos + Count != Par->Length()) return false;
  const TSection* ended = Par->SectionBreak();
  if (!ended || !Par->Document) return false;
  const TDoc& doc = *Par->Document;
  // The section after the ended one decides whether a new page begins, since its format holds the
  // break kind. If there is none, the ended section's own kind is used.
  const TSection* next = ended;
  for (int32_t i = 0; i + 1 < doc.SectionCount(); ++i)
    if (doc.SectionAt(i) == ended) {
      next = doc.SectionAt(i + 1);
      break;
    }
  const uint8_t kind = next->Format.BreakKind;
  return kind >= sbNewPage && kind <= sbOddPage;
}

bool TLine::IsLoneBreak() const {
  // A break alone on the line qualifies, and so does a page or column break followed only by the
  // paragraph mark.
  return (Count == 1 && EndsWithPageOrColumnBreak()) || (Count == 2 && IsBreakBeforeMark());
}

bool TLine::IsBreakBeforeMark() const {
  // The mark must close the paragraph, and at least two characters are needed before CodeAt(Count
  // - 2) may be read.
  if (Count < 2 || FirstPos + Count != Par->Length() || CodeAt(Count - 1) != pcParMark) return false;
  const uint8_t c = CodeAt(Count - 2);
  return c == pcPageBreak || c == pcColumnBreak;
}

bool TLine::HoldsSelectedObject() const {
  const TDoc& doc = *Par->Document;
  if (!IsObjectSelected(doc)) return false;
  const TDocRange& range = doc.Selection->Range(0);
  // Only the start of the first range is tested, against a half-open span, so an object at the
  // next line's first position does not count for this line.
  return range.Start.Par == Par->Index && range.Start.Offset >= FirstPos && range.Start.Offset < FirstPos + Count;
}

// Gathers the text ranges of the notes referred to on this line, in stream order: footnotes for
// kind 0, endnotes for any other value.
void TLine::CollectNoteRanges(int32_t kind, TCompoundFragment& fragment) const {
  const TPar& par = *Par;
  const uint8_t* text = par.Text.Data();
  const int32_t end = std::min(StreamOffset + StreamLength, par.Text.Count());
  for (int32_t at = std::max(StreamOffset, 0); at < end;) {
    if (text[at] != 0) {
      ++at;
      continue;
    }
    if (at + kTagSize > end) break;
    // A reference is taken at its field end tag, so a field that runs over two lines is counted on
    // the line where it ends.
    if (text[at + 1] == tcFieldEnd) {
      const TField* ref = HandleTo<TField>(TagValue(text + at));
      const TField* note = ref && ref->EntryType == etNoteReference ? ref->NoteTextField() : nullptr;
      if (note && (note->IsEndnote != 0) == (kind != 0)) {
        const TDocRange range = note->Range();
        // A fragment holding only a caret is still empty, so the first range replaces it. A note
        // that starts in the paragraph right after the last range extends that range, and others
        // are appended.
        if (fragment.IsCaretOnly()) {
          fragment.Range(0) = range;
        } else if (range.Start.Par == fragment.Last().End.Par + 1) {
          fragment.Last().End = range.End;
        } else {
          fragment.Insert(fragment.Count(), range);
        }
      }
    }
    at += kTagSize;
  }
}

}  // namespace qv
