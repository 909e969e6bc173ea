// What TLine::Paint draws around and between the text: underlines (collected per run, merged
// and drawn at the end), highlight, field shading, bar tabs, misspelling squiggles and the
// formatting marks of the "Special Symbols" mode.
#include <algorithm>
#include <array>

#include "document/editing/EditServices.h"
#include "document/layout/Boxes.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/LinePainter.h"
#include "document/layout/Measuring.h"
#include "document/model/ColorManager.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Lighten.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

constexpr TColorRef kAutoRef = static_cast<TColorRef>(kAutoColor);

// kMixed counts as not set, so an undetermined attribute never switches an effect on.
bool Set(int32_t value) {
  return value != 0 && value != kMixed;
}

// x mod m in 0 .. m - 1.
int32_t PositiveMod(int64_t x, int32_t m) {
  // The remainder in C++ takes the sign of x: -3 % 4 is -3, which becomes 1 here.
  const int64_t r = x % m;
  return static_cast<int32_t>(r < 0 ? r + m : r);
}

// The Unicode character a mark glyph byte shows in a 1252 font.
char32_t MarkGlyphChar(uint8_t glyph) {
  // These three bytes have other numbers in Unicode than in code page 1252. EnsureMarkGlyphFont
  // needs the Unicode number to look the glyph up among a font's covered characters.
  switch (glyph) {
    case 149:
      return 0x2022;
    case 150:
      return 0x2013;
    case 151:
      return 0x2014;
    default:
      return glyph;
  }
}

}  // namespace

const std::array<uint8_t, 256>& MarkGlyphs() {
  // Built once and shared. Zero means that the code has no mark; the glyphs for spaces depend on
  // the marks shown and are added by TranslateMarkGlyphs in the painter's own copy.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    t[pcParMark] = 182;
    t[pcCellEnd] = 164;
    t[pcRowEnd] = 164;
    t[pcNbSpace] = 176;
    t[pcNbHyphen] = 150;
    t[pcEmDash] = 151;
    t[pcEnDash] = 150;
    t[pcOptHyphen] = 45;
    return t;
  }();
  return table;
}

bool TLinePainter::SchemeSpecialColor() const {
  TColorManager& colors = ColorManager();
  // Compares the palette objects themselves, not their colours.
  return &colors.ActivePalette() == &colors.SchemePalette() && !specialAuto_;
}

TColorRef TLinePainter::MarkColor() const {
  if (greyed_ || specialAuto_) return RunTextColor();
  return ColorManager().ActivePalette().Color(ceSpecialSymbol);
}

void TLinePainter::FillPixels(const TRect& rect, TColorRef color) {
  // Printing draws through the device context, the screen through the surface. With neither,
  // nothing is drawn.
  if (printing_) {
    FillRectWithColor(dc_, rect, color);
  } else if (surface_) {
    surface_->FillRectColor(rect, color);
  }
}

// ---- Underlines ----

void TLinePainter::RecordUnderline() {
  const int32_t s = runStart_;
  const int32_t e = runStart_ + runLength_;
  // The paragraph mark at the end of the last line gets no underline: a run over 10 to 20 on a
  // line of 20 positions is recorded as 10 to 19, and a run holding only the mark is not recorded.
  const int32_t t = e == line_.Count && line_.IsLastOfParagraph() && !isLabel_ ? 1 : 0;
  if (s >= e - t) return;
  // The run's font must be selected before its metrics are read below.
  SelectRunFont();
  TUnderlineRecord record;
  record.First = s;
  record.End = e - t;
  record.TextTop = TextTopY();
  record.Ascent = font_->Metrics.tmAscent;
  record.Descent = font_->Metrics.tmDescent;
  record.Format = format_;
  std::vector<TUnderlineRecord>& records = buffers_.Underlines;
  // The buffer only grows and keeps its old entries; underlineCount_ tells how many belong to the
  // current line, so the vector's size must not be used for that.
  if (static_cast<size_t>(underlineCount_) >= records.size()) records.resize(records.size() + 1);
  records[static_cast<size_t>(underlineCount_++)] = record;
}

void TLinePainter::DrawUnderlineRecords() {
  // Each call takes at least one record and moves next past it, which ends the loop.
  size_t next = 0;
  while (next < static_cast<size_t>(underlineCount_)) DrawMergedUnderline(next);
  underlineCount_ = 0;
}

void TLinePainter::DrawMergedUnderline(size_t& next) {
  const std::vector<TUnderlineRecord>& records = buffers_.Underlines;
  // A copy, because joining the following records changes its end, metrics and format.
  TUnderlineRecord merged = records[next++];
  TCharFormat& m = merged.Format;
  while (next < static_cast<size_t>(underlineCount_)) {
    const TUnderlineRecord& r = records[next];
    const TCharFormat& f = r.Format;
    const int32_t va = Set(m[caVertOffset]) ? m[caVertOffset] : 0;
    const int32_t vb = Set(f[caVertOffset]) ? f[caVertOffset] : 0;
    // Lowered runs join whatever their depth, and text at offset 0 joins raised text, but two
    // raised runs need equal offsets: 0 with 6 and -6 with -12 join, 6 with 12 and -6 with 0 do
    // not. Each run is compared with the first one of the group.
    const bool sameOffset = (va < 0) == (vb < 0) && (va <= 0 || vb <= 0 || va == vb);
    if (r.First != merged.End || f[caUnderline] != m[caUnderline] || f[caColor] != m[caColor] ||
        f[caUnderlineColor] != m[caUnderlineColor] || (f[caScript] == 2) != (m[caScript] == 2) || !sameOffset)
      break;
    merged.End = r.End;
    // The run with the greatest ascent supplies the position and size, so the joined line runs at
    // one height.
    if (r.Ascent > merged.Ascent) {
      merged.TextTop = r.TextTop;
      merged.Ascent = r.Ascent;
      merged.Descent = r.Descent;
    }
    // The joined line is drawn bold only if every run in it is bold.
    if (!Set(f[caBold])) m[caBold] = 0;
    ++next;
  }
  if (m[caUnderline] != 2) {
    DrawUnderlineWithEffects(merged);
    return;
  }
  // Words only: single underline over each stretch of word positions.
  TUnderlineRecord part = merged;
  part.Format[caUnderline] = 1;
  int32_t i = merged.First;
  // Each round skips the gap and then takes the word after it: "ab cd" at 0 to 5 gives the parts 0
  // to 2 and 3 to 5. Trailing spaces leave j equal to i and draw nothing.
  while (i < merged.End) {
    while (i < merged.End && !IsWordPosition(i)) ++i;
    int32_t j = i;
    while (j < merged.End && IsWordPosition(j)) ++j;
    if (j > i) {
      part.First = i;
      part.End = j;
      DrawUnderlineWithEffects(part);
    }
    i = j;
  }
}

bool TLinePainter::IsWordPosition(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(buffers_.CodeBackup.size())) return false;
  // TranslateMarkGlyphs can turn a space in codes_ into glyph 183, which would count as part of a
  // word here, so the backup is read.
  const uint8_t c = buffers_.CodeBackup[static_cast<size_t>(position)];
  return c != ' ' && c >= 13;
}

void TLinePainter::DrawUnderlineWithEffects(const TUnderlineRecord& record) {
  const TCharFormat& f = record.Format;
  const int32_t a = record.Ascent;
  const int32_t d = record.Descent;
  // A mixed underline colour becomes automatic, which DrawUnderline replaces with the text's own
  // colour.
  const auto color = static_cast<TColorRef>(f[caUnderlineColor] == kMixed ? kAutoColor : f[caUnderlineColor]);
  if (Set(f[caShadow])) {
    // The shadow is drawn first, so that the real line covers it. Its offset is 4 % of the text
    // height, at least one pixel: a height of 50 gives 2, and 3 with an outline.
    const int32_t s = std::max(1, ScalePercent(a + d, 4)) + (Set(f[caOutline]) ? 1 : 0);
    DrawUnderline(record, s, s, 0xC0C0C0);
  }
  if (Set(f[caEmboss]) || Set(f[caEngrave])) {
    const int32_t e = std::max(1, ScalePercent(a + d, 2));
    // Embossed text gets its coloured line up and to the left of the grey one, engraved text down
    // and to the right. The grey line must come first, or it would cover the coloured one.
    const int32_t k = Set(f[caEmboss]) ? -e : e;
    DrawUnderline(record, 0, 0, 0x808080);
    DrawUnderline(record, k, k, color);
  } else {
    DrawUnderline(record, 0, 0, color);
  }
}

void TLinePainter::DrawUnderline(const TUnderlineRecord& record, int32_t dx, int32_t dy, TColorRef color) {
  const TCharFormat& f = record.Format;
  // The colour as the run would show it (automatic: the record's text colour).
  const int32_t savedColor = format_[caColor];
  const int32_t savedHighlight = format_[caHighlight];
  // RunTextColor works from format_, so the record's colours are lent to it for this one call.
  // They must go back before anything else uses format_, or the text that follows would change
  // colour.
  format_[caColor] = color == kAutoRef ? f[caColor] : static_cast<int32_t>(color);
  format_[caHighlight] = f[caHighlight];
  const TColorRef drawn = RunTextColor();
  format_[caColor] = savedColor;
  format_[caHighlight] = savedHighlight;
  const TColorRef previousText = gdi::SetTextColor(dc_, drawn);
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(drawn);
  // The function returns from several places; the destructor frees the brush and resets the text
  // colour on each of them.
  struct TRelease {
    TLinePainter& P;
    gdi::HBRUSH Brush;
    TColorRef Text;
    ~TRelease() {
      gdi::DeleteObject(Brush);
      gdi::SetTextColor(P.dc_, Text);
    }
  } release{*this, brush, previousText};

  const int32_t x1 = XAt(record.First) + dx;
  const int32_t x2 = XAt(record.End) + dx;
  if (x2 <= x1) return;
  const int32_t a = record.Ascent;
  const bool bold = Set(f[caBold]);
  // Gaps and thicknesses below are percentages of the ascent, mostly with a minimum in pixels so
  // that small text keeps a visible line.
  auto P = [a](int32_t n) { return ScalePercent(a, n); };
  const int32_t outline = Set(f[caOutline]) ? 1 : 0;
  // Effects reach below the plain glyphs, so the line moves down by the largest of their offsets.
  const int32_t e = std::max(outline, std::max(Set(f[caShadow]) ? P(4) : 0,
                                               Set(f[caEmboss]) || Set(f[caEngrave]) ? P(2) : 0));
  int32_t top = record.TextTop + a + e + dy;
  int32_t thickness = 0;
  // Cuts a piece to the underline's own range, so patterns may start before x1 and run past x2. It
  // reads top and thickness at the moment of the call, so both must be set first.
  auto segment = [&](int64_t from, int64_t to) {
    const int64_t l = std::max<int64_t>(from, x1);
    const int64_t r = std::min<int64_t>(to, x2);
    if (r <= l) return;
    const TRect rect{static_cast<int32_t>(l), top, static_cast<int32_t>(r), top + thickness};
    gdi::FillRect(dc_, &rect, brush);
  };
  const int32_t kind = f[caUnderline];
  const int64_t scroll = printing_ ? 0 : doc_.ScrollX;
  // On the screen the pattern is fixed to the document instead of the window, so dashes do not
  // crawl while scrolling. With scroll 100, x1 30 and step 8 the remainder is 2, so the pattern
  // starts at 28 and segment cuts it at 30.
  auto patternStart = [&](int32_t step) -> int64_t {
    return printing_ || step <= 0 ? x1 : x1 - PositiveMod(scroll + x1, step);
  };
  switch (kind) {
    case 1:
      // For an ascent of 100 the line lies 12 below the baseline and is 7 thick, or 11 when bold.
      top += std::max(1, P(12));
      thickness = std::max(1, P(bold ? 11 : 7));
      segment(x1, x2);
      return;
    case 3:
      top += std::max(1, MulDiv(a, 68, 1000));
      thickness = std::max(1, MulDiv(a, bold ? 53 : 33, 1000));
      segment(x1, x2);
      // Measured from the top of the first line, not from its bottom. The minimum of 2 leaves a
      // free pixel between two lines of thickness 1.
      top += std::max(2, MulDiv(a, bold ? 163 : 155, 1000));
      segment(x1, x2);
      return;
    case 6:
      top += std::max(1, P(7));
      thickness = std::max(2, P(12));
      segment(x1, x2);
      return;
    case 11:
    case 27:
    case 43: {
      const bool twice = kind == 43;
      const int32_t pen = kind == 27 ? std::max(2, P(bold ? 6 : 5)) : std::max(1, P(bold ? 4 : 3));
      const int32_t amplitude = std::max(1, P(twice ? 4 : 6));
      int32_t period = std::max(4, P(twice ? 20 : 18));
      // An even period lets half a wave be a whole number of pixels.
      if (period % 2) ++period;
      const int32_t y = top + P(twice ? 10 : 12);
      const int32_t phase = static_cast<int32_t>(scroll);
      // The second wave shares phase and period with the first, so the two run parallel.
      if (twice) DrawWavyLine(dc_, x1, x2, y + std::max(2, P(10)), phase, period, amplitude, pen, drawn);
      DrawWavyLine(dc_, x1, x2, y, phase, period, amplitude, pen, drawn);
      return;
    }
    default:
      break;
  }
  const bool heavy = kind == 20 || kind == 23 || kind == 25 || kind == 26 || kind == 55;
  const bool light = kind == 4 || kind == 7 || kind == 9 || kind == 10 || kind == 39;
  // A kind that no branch above or either list names draws nothing.
  if (!heavy && !light) return;
  if (heavy) {
    top += std::max(1, P(8));
    thickness = std::max(2, P(bold ? 13 : 11));
  } else {
    top += std::max(1, P(12));
    thickness = std::max(1, P(bold ? 9 : 7));
  }
  const bool dotDash = kind == 9 || kind == 10 || kind == 25 || kind == 26;
  // v is both the length of a dot and the gap beside it; the patterns that mix dashes and dots use
  // the larger size.
  const int32_t v = std::max(2, P(dotDash ? 12 : 4));
  const bool longDash = kind == 39 || kind == 55;
  // For an ascent of 100 the long dash is 130 with a gap of 35, the normal one 60 with a gap of
  // 15.
  const int32_t dash = longDash ? std::max(18, P(130)) : std::max(7, P(60));
  const int32_t gap = longDash ? std::max(5, P(35)) : std::max(2, P(15));
  switch (kind) {
    case 4:
    case 20:
      for (int64_t x = patternStart(2 * v); x < x2; x += 2 * v) segment(x, x + v);
      break;
    case 7:
    case 23:
    case 39:
    case 55:
      for (int64_t x = patternStart(dash + gap); x < x2; x += dash + gap) segment(x, x + dash);
      break;
    case 9:
    case 25:
      // Dash, gap, dot, gap: with a dash of 60 and v of 12 the period is 96, with the dash at 0 to
      // 60 and the dot at 72 to 84.
      for (int64_t x = patternStart(dash + 3 * v); x < x2; x += dash + 3 * v) {
        segment(x, x + dash);
        segment(x + dash + v, x + dash + 2 * v);
      }
      break;
    default:  // 10, 26
      // One more dot and gap than above: the same sizes give a period of 120 and dots at 72 to 84
      // and 96 to 108.
      for (int64_t x = patternStart(dash + 5 * v); x < x2; x += dash + 5 * v) {
        segment(x, x + dash);
        segment(x + dash + v, x + dash + 2 * v);
        segment(x + dash + 3 * v, x + dash + 4 * v);
      }
      break;
  }
}

// ---- Behind the text ----

void TLinePainter::PaintHighlights() {
  if (isLabel_) return;
  int32_t i = 0;
  int32_t start = 0;
  // The stretch at the start of the line takes the highlight of the format in force before the
  // stream is read.
  auto highlight = static_cast<TColorRef>(format_[caHighlight]);
  auto isColor = [](TColorRef c) {
    return c != kAutoRef && c != static_cast<TColorRef>(kMixed) && c != static_cast<TColorRef>(kAnyHighlight);
  };
  // o counts bytes in the stream while i counts positions in the line. They drift apart because a
  // tag takes kTagSize bytes but one position or none.
  int32_t o = 0;
  bool done = false;
  while (o < streamLength_ && !done) {
    if (stream_[o] != 0) {
      const int32_t n = TextRunLength(stream_ + o, streamLength_ - o);
      i += n;
      o += n;
      continue;
    }
    // A tag cut off by the end of the stream ends the walk; what was collected so far is still
    // filled below.
    if (o + kTagSize > streamLength_) break;
    const uint8_t code = stream_[o + 1];
    const uint32_t value = TagValue(stream_ + o);
    o += kTagSize;
    switch (code) {
      case tcUtf16:
      case tcPicture:
      case tcObject:
        ++i;
        break;
      case tcSpecial: {
        const uint32_t special = value & 0xFF;
        // The marks in this range end the line and are not highlighted. Other special characters
        // take one position like a letter.
        if (special >= pcParMark && special <= pcPageBreak)
          done = true;
        else
          ++i;
        break;
      }
      case tcSectionBreak:
      case tcCellEnd:
      case tcRowEnd:
        done = true;
        break;
      case caHighlight:
        // A change of highlight closes the stretch before it: after "abc", a tag and "de",
        // positions 0 to 3 are filled in the old colour and 3 to 5 in the new one. Empty stretches
        // and values that are not real colours are skipped.
        if (isColor(highlight) && i > start) FillHighlight(start, i, highlight);
        start = i;
        highlight = value;
        break;
      default:
        break;
    }
  }
  // The last stretch has no tag after it to close it.
  if (isColor(highlight) && i > start) FillHighlight(start, i, highlight);
}

void TLinePainter::FillHighlight(int32_t a, int32_t b, TColorRef color) {
  if (cellBackground_ == kAutoRef) color = ResolveDrawColor(color, kAutoRef);
  if (greyed_) color = LightenColor(color);
  FillPixels(HighlightRect(a, b), color);
}

// Highlight and shading take the text's own x conversion, so that they stay under their
// text on a device whose two zooms differ.
TRect TLinePainter::HighlightRect(int32_t a, int32_t b) {
  TRect r{XAt(a), y0_, XAt(b), y0_};
  const int32_t spacing = par_.Format[paLineSpacing];
  const int32_t multiple = par_.Format[paMultiple];
  const int32_t text = Zoom(line_.Ascent + line_.Descent);
  if (multiple == 0 && spacing < 0) {
    const int32_t exact = doc_.TwipsToPixelsX(-spacing);
    // With exact line spacing the room beyond the text lies above it, so the rectangle starts
    // lower: an exact height of 20 with text of 15 moves it down by 5.
    if (exact > text) r.Top += exact - text;
  }
  const int32_t sb = line_.SpaceBefore();
  const bool spaceBefore = line_.LineIndex == 0 && sb > 0;
  const bool spaceAfter = line_.IsLastOfParagraph() && par_.LayoutValues[lvSpaceAfter] > 0;
  int32_t height = line_.PixelHeight();
  // Only a single-spaced line without paragraph spacing is covered at full height. Elsewhere the
  // height stops at the text, so that wider spacing stays unpainted.
  if (!(multiple == 1 && spacing == 240) || spaceBefore || spaceAfter)
    height = std::min(Zoom(sb + line_.Ascent + line_.Descent), height);
  // The bottom must be set before the top moves down, since the height still includes the space
  // before. The result leaves that space uncovered.
  r.Bottom = r.Top + height;
  r.Top += Zoom(sb);
  return r;
}

void TLinePainter::PaintFieldShading() {
  // The flag is cleared first and set again only when a field is really shaded, so that it
  // describes this painting.
  line_.Flags &= static_cast<uint8_t>(~lfFieldShading);
  TPooledFragment fragment;
  const int32_t p = par_.Index;
  const int32_t first = line_.FirstPos;
  fragment->SetSingle(p, first, p, first + count_);
  TList fields;
  CollectFieldsInFragment(doc_, *fragment, etField, fields, kAnyField);
  TColorRef color = 0xC0C0C0;
  if (greyed_) color = LightenColor(color);
  color = ResolveDrawColor(color, cellBackground_);
  for (int32_t i = fields.Count() - 1; i >= 0; --i) {
    const auto* field = static_cast<const TField*>(fields.Get(i));
    if (!field || field->FieldCode == kFieldSymbol || field->FieldCode == kFieldHyperlink) continue;
    // A field that starts in an earlier paragraph or line is shaded from the line's first
    // position, and one that goes on beyond the line up to its last. With an offset of 95 on a
    // line starting at 100, a is 0.
    const int32_t a = field->Start.Par < p ? 0 : std::max(0, field->Start.Offset - first);
    const int32_t b = field->End.Par > p ? count_ : std::min(count_, field->End.Offset - first);
    if (b < a) continue;
    FillPixels(HighlightRect(a, b), color);
    line_.Flags |= lfFieldShading;
  }
  // Records which state of the fields this shading shows, even when no field was found.
  line_.EditExtras().FieldShadingStamp = doc_.LastFieldChangeTime;
}

void TLinePainter::PaintBarTabs() {
  const TTabTable* table = TabManager().Table(par_.Format[paTabs]);
  if (!table) return;
  // 20 twips are one point; the minimum keeps the bar visible at small zooms.
  const int32_t width = std::max(1, doc_.TwipsToPixelsY(20));
  const int32_t height = line_.PixelHeight();
  for (int32_t i = table->Count() - 1; i >= 0; --i) {
    const uint32_t stop = (*table)[i];
    if (TabStopKind(stop) != 4) continue;
    const int32_t x = doc_.TwipsToPixelsY(TabStopPosition(stop)) + x0_ + inset_;
    const TRect r{x, y0_, x + width, y0_ + height};
    // Inverting makes the bar show on any background, but inverting the same pixels a second time
    // would remove it.
    gdi::InvertRect(dc_, &r);
  }
}

// ---- Misspellings ----

bool TLinePainter::NeedsMisspellingMarks() {
  const uint16_t flags = Options().Spellcheck.Flags2;
  if (!(flags & 0x0100)) return false;  // underline misspellings
  ISpellHooks* spell = SpellHooks();
  if (!spell) return false;
  const bool checking = spell->IsChecking();
  // With checking while typing switched off, marks appear only while a check is running.
  if (!(flags & kSpellAsYouType) && !checking) return false;
  // A document whose check has not been started yet shows no misspellings.
  if (doc_.SpellCheckState == 1) return false;
  if (preview_ || greyed_) return false;
  const uint32_t generation = spell->Generation();
  // While a check runs, painting starts no check of its own and uses the results already there.
  if (!checking) {
    // Clearing the stamp makes a header or footer line fail the test below, so that it is checked
    // again at each painting.
    if (line_.Box && line_.Box->AreaKind == akHeaderFooter)
      if (TParProofingData* proofing = par_.ProofingDataIfMade()) proofing->SpellStamp = 0;
    const int32_t a = line_.FirstPos;
    const int32_t b = line_.FirstPos + count_;
    const TParProofingData& spelling = std::as_const(par_).ProofingData();
    // Earlier results count only if they are of the current generation and their range covers the
    // whole line.
    const bool checked =
        spelling.SpellStamp == generation && spelling.SpellFrom <= a && b <= spelling.SpellTo;
    if (!checked) {
      TFlagScope scope(doc_);
      // The check runs in the middle of painting, so further painting is held off for its
      // duration.
      scope.On(dfNoPainting);
      scope.On(dfSpellSlice);
      spell->CheckRange(doc_, TDocRange{{par_.Index, a, 0, 0}, {par_.Index, b, 0, 0}});
      if (spell->TakeSpellingChanged())
        if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
    }
  }
  // Fetched anew, and compared with a newly read generation, because the check above may have
  // changed both.
  const TParProofingData& spelling = std::as_const(par_).ProofingData();
  return spelling.SpellStamp == spell->Generation() && spelling.SpellMarkCount > 0;
}

void TLinePainter::PaintMisspellings() {
  const TParProofingData& spelling = std::as_const(par_).ProofingData();
  if (!spelling.SpellMarks) return;
  // Each mark takes 12 bytes: start, end and colour, each a 32-bit number with the lowest byte
  // first. The count is limited to what the list really holds, so that reading stays inside it.
  const int32_t available = spelling.SpellMarks->Count() / 12;
  const int32_t n = std::min(spelling.SpellMarkCount, available);
  const uint8_t* data = spelling.SpellMarks->Data();
  auto at = [data](int32_t k) {
    const uint8_t* b = data + k;
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  };
  const int32_t first = line_.FirstPos;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t start = at(12 * i);
    const int32_t end = at(12 * i + 4);
    const auto color = static_cast<TColorRef>(at(12 * i + 8));
    if (color == 0x800000) continue;  // a skipped word
    // Marks use paragraph offsets, and a word may be split between lines. On a line of 50
    // positions from 100, a mark from 145 to 155 starts inside and is drawn from 45 to 50.
    const bool startsInside = start >= first && start < first + count_;
    const bool covers = start <= first && end >= first + count_;
    const bool endsInside = end > first && end <= first + count_;
    if (startsInside || covers || endsInside)
      DrawSquiggle(std::max(start - first, 0), std::min(end - first, count_), color);
  }
}

void TLinePainter::DrawSquiggle(int32_t a, int32_t b, TColorRef color) {
  if (!surface_ || !surface_->Bits) return;
  // GDI may still hold drawing calls in its batch. They must reach the bitmap before pixels are
  // written to it directly, or they could land on top of the squiggle.
  gdi::GdiFlush();
  const TColorRef pixel = ResolveDrawColor(color, cellBackground_);
  const TRect& clip = surface_->ClipRect;
  const int32_t left = std::max({clip.Left, 0});
  // The right limit is the last pixel to be painted, whereas the bottom limit lies one past the
  // last row.
  const int32_t right = std::min(clip.Right, surface_->Width) - 1;
  const int32_t top = std::max(clip.Top, 0);
  const int32_t bottom = std::min(clip.Bottom, surface_->Height);
  const int32_t xa = std::clamp(XAt(a), left, right);
  const int32_t xb = std::clamp(XAt(b), left, right);
  int32_t m = 0;
  if (par_.Flags & pfRaisedText) {
    const TCharFormat saved = format_;
    // In a paragraph with raised text the baseline depends on the character, so the format of the
    // word's first one is lent to BaselineOffset and format_ is restored afterwards.
    format_ = CharFormatAtOffset(doc_, par_.Index, line_.FirstPos + a + 1);
    m = BaselineOffset();
    format_ = saved;
  } else {
    m = BaselineWithoutOffset();
  }
  for (int32_t x = xa; x <= xb; ++x) {
    const int32_t t = PositiveMod(int64_t{x} + doc_.ScrollX, 4);
    // The wave repeats every 4 pixels at heights 1, 2, 3, 2 below the baseline. Counting from the
    // scrolled position makes separately painted pieces meet without a jump.
    const int32_t y = y0_ + m + (t == 0 ? 1 : t == 2 ? 3 : 2);
    if (y >= top && y < bottom) surface_->PutPixel(x, y, pixel);
  }
}

// ---- Formatting marks ----

void TLinePainter::TranslateMarkGlyphs() {
  // Starts from the shared table in the painter's own copy, because the entries for spaces vary
  // with the marks shown.
  markGlyphs_ = MarkGlyphs();
  const bool spaces = (markKinds_ & 2) != 0;
  markGlyphs_[' '] = spaces ? 183 : 0;
  // Wide spaces get their own dot when spaces are shown. Otherwise they become plain spaces, so no
  // glyph is looked up for their codes.
  for (uint8_t c : {pcEnSpace, pcEmSpace, pcQuarterEmSpace}) markGlyphs_[c] = spaces ? 149 : ' ';
  // Replaces the codes in place; a zero entry leaves the code as it is.
  for (int32_t i = 0; i < count_; ++i)
    if (const uint8_t glyph = markGlyphs_[codes_[i]]) codes_[i] = glyph;
  // From here on EnsureMarkGlyphFont looks glyphs up in the copy instead of the shared table.
  marksTranslated_ = true;
}

void TLinePainter::EnsureMarkGlyphFont(uint8_t code) {
  TFontManager& fonts = MeasuringFontManager();
  const int32_t index = format_[caFont];
  // Character set 2 is the Windows symbol set, whose glyphs do not follow the usual numbering, so
  // such a font is not used for marks.
  const bool symbol =
      index >= 0 && index < fonts.RegistrationCount() && fonts.Registration(index).FontCharSet == 2;
  const uint8_t glyph = marksTranslated_ ? markGlyphs_[code] : MarkGlyphs()[code];
  if (!symbol && glyph != 0) {
    const std::vector<uint32_t>& covered = fonts.CoveredCharacters(index);
    if (std::find(covered.begin(), covered.end(), MarkGlyphChar(glyph)) != covered.end()) return;
  }
  // The text collected so far belongs to the old font and must be drawn before the font changes.
  FlushRun();
  TCharFormat style = doc_.DefaultCharFormat;
  if (doc_.Styles && doc_.Styles->Count() > 0) ResolveStyleFormats((*doc_.Styles)[0], &style, nullptr, 0);
  // Only the font is taken from the first style; size and effects stay those of the run.
  format_[caFont] = style[caFont];
  fontDirty_ = true;
}

void TLinePainter::PaintBreakLabel(int32_t index) {
  const int32_t p = position_;
  const TColorRef color = MarkColor();
  const std::string label = BreakLabel(index);
  // Kept between calls; only the font is set anew each time, as documents can differ in it.
  static TCharFormat labelFormat = DefaultCharFormat();
  labelFormat[caFont] = doc_.DefaultCharFormat[caFont];
  const TSharedFont* font =
      MeasuringFontManager().SelectFont(labelFormat, doc_.ZoomedFontHeight(16), printing_, true, dc_);
  fontDirty_ = true;  // the run's font is selected again before the next text
  TSize extent{};
  gdi::GetTextExtentPoint32A(dc_, label.data(), static_cast<int>(label.size()), &extent);
  const int32_t ascent = font->Metrics.tmAscent;
  // At least 15 pixels stay free on each side of the label. A label 40 wide on a position 20 wide
  // gives a width of 70, with the text from 15 to 55.
  const int32_t w = std::max(Zoom(line_.CharX(p + 1) - line_.CharX(p)), extent.cx + 30);
  const int32_t x = XAt(p);
  const int32_t tw = std::min(extent.cx, w);
  const int32_t baseline = y0_ + BaselineOffset();
  if (tw < w - 2) {
    const int32_t q = std::max(1, Zoom(1));
    const int32_t l = x + (w - tw) / 2 - 1;
    const int32_t r = l + tw + 2;
    // The dotted line runs at half the label's height: its top is the baseline less the ascent,
    // and half the text height is added to that.
    const int32_t ly = baseline + extent.cy / 2 - ascent - q / 2;
    const int kind = index == 0 ? 0 : 1;
    MarkDottedLine(kind, x, l, ly);
    MarkDottedLine(kind, r, x + w, ly);
    if (index >= 2) {
      MarkDottedLine(kind, x, l, ly + 2);
      MarkDottedLine(kind, r, x + w, ly + 2);
    }
  }
  const TColorRef previous = gdi::SetTextColor(dc_, color);
  gdi::TextOutA(dc_, x + (w - tw) / 2, baseline - ascent, label.data(), static_cast<int>(label.size()));
  gdi::SetTextColor(dc_, previous);
}

void TLinePainter::MarkDottedLine(int kind, int32_t x1, int32_t x2, int32_t y) {
  // The dots exist only on the surface, so without one the label stands alone.
  if (surface_) surface_->DottedLineH(x1, x2, y, MarkColor(), kind);
}

void TLinePainter::PaintLineBreakMark() {
  SelectRunFont();
  const int32_t a = font_->Metrics.tmAscent;
  const int32_t x = XAt(position_);
  const int32_t y = y0_ + BaselineOffset() - a;
  // The arrow keeps its pixel size at every zoom and is centred in the zoomed room: where Zoom(11)
  // gives 22, it moves 5 to the right.
  const int32_t l = x + (Zoom(11) - 11) / 2;
  const int32_t t = y + (a - 7) / 2;
  const TColorRef color = MarkColor();
  // The shaft comes first, then two steps of the head at its left end, then the stem that rises at
  // its right end.
  FillPixels(TRect{l, t + 4, l + 9, t + 5}, color);
  FillPixels(TRect{l + 1, t + 3, l + 3, t + 6}, color);
  FillPixels(TRect{l + 2, t + 2, l + 4, t + 7}, color);
  FillPixels(TRect{l + 9, t, l + 10, t + 4}, color);
}

void TLinePainter::PaintOptionalHyphenMark() {
  SelectRunFont();
  const int32_t a = font_->Metrics.tmAscent;
  const int32_t d = font_->Metrics.tmDescent;
  const int32_t p = position_;
  // The middle between the position's two edges, which also works when the position has no width.
  const int32_t x = Zoom(line_.CharX(p) + line_.CharX(p + 1)) / 2 + x0_ + inset_;
  const int32_t top = y0_ + BaselineOffset() - a + 2;
  const int32_t bottom = top + std::max(1, a + d - 4);
  const TColorRef color = MarkColor();
  // An upright bar with a short arm to the right at the top and one to the left at the bottom.
  FillPixels(TRect{x, top, x + 1, bottom}, color);
  FillPixels(TRect{x + 1, top - 1, x + 4, top}, color);
  FillPixels(TRect{x - 3, bottom - 1, x, bottom}, color);
}

void TLinePainter::PaintBookmarkMark(bool isStart, bool isIndexEntry) {
  const int32_t spacing = par_.Format[paLineSpacing];
  const int32_t multiple = par_.Format[paMultiple];
  // Moves the mark along with the text where the line spacing is tighter than single or exact. At
  // a spacing of 180 and a text ascent of 40, it moves up by 10.
  int32_t c = 0;
  if (multiple == 1 && spacing < 240)
    c = -MulDiv(line_.TextAscent, 240 - spacing, 240);
  else if (multiple == 0 && spacing < 0)
    c = doc_.TwipsToPixelsX(ScalePercent(-spacing, 80)) - Zoom(line_.Ascent);
  int32_t x = XAt(position_);
  const int32_t top = c + Zoom(line_.SpaceBefore()) + y0_;
  const int32_t bottom = top + Zoom(line_.Ascent + line_.Descent);
  const int32_t width = isIndexEntry ? 8 : 5;
  x += isIndexEntry || !isStart ? -4 : -1;
  const int32_t right = x + width;
  const TColorRef color = greyed_       ? RunTextColor()
                          : specialAuto_ ? ColorManager().ActivePalette().Color(ceAutoText)
                                         : ColorManager().ActivePalette().Color(ceSpecialSymbol);
  if (isIndexEntry) {
    // The two arms close in by one pixel per row and meet after four rows, where the stem takes
    // over. The bounds keep a very low line from being painted beyond its bottom.
    for (int32_t i = 0; i <= 3 && top + i < bottom; ++i) {
      FillPixels(TRect{x + i - 1, top + i, x + i + 1, top + i + 1}, color);
      FillPixels(TRect{right - i - 1, top + i, right - i + 1, top + i + 1}, color);
    }
    if (top + 4 < bottom - 2) FillPixels(TRect{x + 3, top + 4, x + 5, bottom - 2}, color);
  } else {
    FillPixels(TRect{x, top, right, top + 2}, color);
    // The upright stands on the left for a start and on the right for an end, so the two marks
    // open towards each other like brackets.
    const int32_t vx = isStart ? x : right - 2;
    FillPixels(TRect{vx, top + 2, vx + 2, top + 2 + (bottom - top - 4)}, color);
  }
  FillPixels(TRect{x, bottom - 2, right, bottom}, color);
}

}  // namespace qv
