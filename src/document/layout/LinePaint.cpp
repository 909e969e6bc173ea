// TLine::Paint: the walk over a line's runs and tags, the text runs with their effects,
// strike-through, special positions, objects, list labels, tabs and note marks. The
// decorations and formatting marks are in LineDecorations.cpp.
#include "document/layout/LinePaint.h"

#include <algorithm>
#include <array>

#include "document/layout/Boxes.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/LinePainter.h"
#include "document/layout/Measuring.h"
#include "document/model/ColorManager.h"
#include "document/model/FieldInstructions.h"
#include "document/model/SharedResources.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/CompareText.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

QV_SERVICE_SLOT(TServiceBitmap*, InstalledPaintSurface)

constexpr TColorRef kAuto = static_cast<TColorRef>(kAutoColor);
// Handed to DrawRunAt in place of a colour: being negative, it cannot equal one of the literal
// colours passed there. With it the call leaves both format_[caColor] and the text colour of the
// device context as they stand.
constexpr int64_t kKeepColor = -1;

// Buffers by nesting depth: the owner's and its list label's.
TPaintBuffers& BuffersAt(int depth) {
  // Static, so the vectors keep their capacity from one line to the next. An owner needs a slot
  // apart from its label's, because the owner's CodeBackup must survive until its own destructor
  // runs while the label's painter fills a backup of its own. Depths above 3 share the last slot.
  static std::array<TPaintBuffers, 4> buffers;
  return buffers[static_cast<size_t>(std::clamp(depth, 0, 3))];
}
// Raised by the painter's constructor and put back by its destructor. Like the buffers it is a
// plain static, so lines are to be painted by one thread at a time.
int gPaintDepth = 0;

// Code units below 256 become one byte of the same value and the others '?', so the result has as
// many bytes as the name has code units.
std::string NarrowName(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

// An installed surface takes precedence; the shared service bitmap serves only while the slot is
// null.
TServiceBitmap* PaintSurface() {
  if (TServiceBitmap* installed = InstalledPaintSurface()) return installed;
  return SharedServiceBitmap();
}

TServiceBitmap* SetPaintSurface(TServiceBitmap* surface) {
  return SetInstalledPaintSurface(surface);
}

// The order of the labels is a contract with the walk: 0 is a page break, 1 a column break, and a
// section break uses 2 plus its break kind. An index outside the table gives an empty string
// rather than null, so the result can be used without a test.
const char* BreakLabel(int32_t index) {
  static constexpr const char* kLabels[kBreakLabelCount] = {
      "Page Break", "Column Break", "Section Break (Continuous)", "Section Break (Next Page)",
      "Section Break (Even Page)", "Section Break (Odd Page)"};
  return index >= 0 && index < kBreakLabelCount ? kLabels[index] : "";
}

// The painter lives on the stack, so its destructor undoes the temporary changes however Paint
// ends, early returns included.
void TLine::Paint(gdi::HDC dc, int32_t x, int32_t y) {
  TLinePainter painter(*this, dc, x, y);
  painter.Paint();
}

// The line must already have a paragraph, and that paragraph a document, because both are
// dereferenced here. The buffers and depth_ are taken from gPaintDepth before the body raises it:
// an outermost painter gets slot 0, and a label painter created while it lives gets slot 1.
TLinePainter::TLinePainter(TLine& line, gdi::HDC dc, int32_t x0, int32_t y0)
    : line_(line),
      par_(*line.Par),
      doc_(*line.Par->Document),
      dc_(dc),
      x0_(x0),
      y0_(y0),
      cellBackground_(kAuto),
      format_(MeasuringCharFormat()),
      buffers_(BuffersAt(gPaintDepth)),
      depth_(gPaintDepth) {
  ++gPaintDepth;
  line_.Flags |= lfPainting;
}

// Every way out puts back what the call changed for its length: the position bytes
// (translated marks, printable substitutes, note-mark characters, the optional hyphen), a
// SYMBOL field's font and the being-painted flag.
TLinePainter::~TLinePainter() {
  // codes_ is set only after the update-region test, so a line that was skipped there has nothing
  // to copy back. The backup holds exactly count_ bytes.
  if (codes_ && !buffers_.CodeBackup.empty())
    std::copy_n(buffers_.CodeBackup.data(), count_, codes_);
  // FlushRun normally restores this font. The override can still be standing here when a SYMBOL
  // field was followed by no drawn run.
  if (symbolOverride_) format_[caFont] = savedFont_;
  line_.Flags &= static_cast<uint8_t>(~lfPainting);
  gPaintDepth = depth_;
}

// The zoom is applied to the distance from the line's start, not to single widths, so rounding
// errors do not add up along the line. Passing the position after a run gives the run's right
// edge.
int32_t TLinePainter::XAt(int32_t k) {
  return Zoom(line_.CharX(k)) + x0_ + inset_;
}

void TLinePainter::Paint() {
  const int32_t h = line_.PixelHeight();
  printing_ = doc_.Flag(dfPreviewRender);
  if (!printing_) {
    if (IDocLayout* layout = DocLayout()) {
      const int32_t boxWidth = line_.Box ? line_.Box->PixelRect.Width() : 0;
      // The test rectangle is 5 pixels larger on each side, so a line is still painted when the
      // update region only touches that margin. Without a box the width counts as 0.
      const TRect r{x0_ - 5, y0_ - 5, x0_ + boxWidth + 5, y0_ + h + 5};
      if (!layout->RectInUpdateRegion(doc_, r)) return;
    }
    surface_ = PaintSurface();
  }
  inset_ = line_.Box ? line_.Box->PixelMargins.Left : 0;
  preview_ = doc_.PrintPreview != 0;
  specSymbols_ = Options().View.SpecSymbols && !preview_;
  markKinds_ = Options().View.SpecSymbTypesEx;
  isLabel_ = (par_.Flags & pfListLabel) != 0;
  specialAuto_ = CurrentColorScheme().Colors[ceSpecialSymbol] == kUnsetSchemeColor;

  // The line's bytes, addressed directly; a slice the paragraph does not hold is cut to it.
  const int32_t textCount = par_.Text.Count();
  const int32_t streamOffset = std::clamp(line_.StreamOffset, 0, textCount);
  streamLength_ = std::clamp(line_.StreamLength, 0, textCount - streamOffset);
  stream_ = par_.Text.Data() + streamOffset;
  const int32_t codeCount = par_.Codes.Count();
  const int32_t firstPos = std::clamp(line_.FirstPos, 0, codeCount);
  // Example: with 100 codes, FirstPos 90 and Count 20, count_ becomes 10. That is less than the
  // line's Count, so the check below leaves before anything is drawn.
  count_ = std::clamp(line_.Count, 0, codeCount - firstPos);
  codes_ = par_.Codes.Data() + firstPos;
  // Must come before anything writes to codes_: the end of the walk and the destructor both
  // restore the paragraph's bytes from this copy.
  buffers_.CodeBackup.assign(codes_, codes_ + count_);
  if (count_ < line_.Count) return;  // the line no longer matches its paragraph

  line_.UpdateScreenWidths();
  extraX_ = 0;
  wideCount_ = 0;
  objectRun_ = false;
  // A label takes its greyed state from the paragraph it belongs to. The index is trusted only if
  // the document really holds this very paragraph at that place; otherwise the line counts as not
  // greyed.
  const TPar& owner = isLabel_ && par_.OwnerPar ? *par_.OwnerPar : par_;
  greyed_ = owner.Index >= 0 && owner.Index < doc_.ParCount() && doc_.Par(owner.Index) == &owner &&
            doc_.IsInInactivePart(owner.Index);
  // kAuto stands for "no cell background". RunTextColor tests for it, and objects receive it when
  // they are painted.
  cellBackground_ = par_.Format[paTableNesting] > 0 && line_.Box ? line_.Box->CellShadingColor() : kAuto;

  // The label goes first because its nested painter works on the same measuring format; the
  // owner's format is loaded only afterwards.
  if (line_.CarriesListLabel()) PaintListLabel();

  GetInternedCharFormat(doc_, format_, line_.FormatIndex);
  if (line_.Flags & lfHighlight) PaintHighlights();

  // Setting 2 shades fields everywhere but in the preview, setting 1 only while special symbols
  // are shown. A stamp that differs from the document's last field change lets the pass run even
  // without lfFieldShading, since the flag may then be out of date.
  const int32_t shading = Options().View.FldShading;
  if (doc_.Fields.Count() > 0 &&
      ((line_.Flags & lfFieldShading) || line_.Extras().FieldShadingStamp != doc_.LastFieldChangeTime) &&
      !isLabel_ && (!printing_ || doc_.Flag(dfRenderAsScreen)) &&
      ((shading == 2 && !preview_) || (shading == 1 && specSymbols_)))
    PaintFieldShading();

  if (!printing_) {
    // Selection, in a second pass also the locked regions.
    const int32_t passes = ShowsLockedRegions(doc_) ? 2 : 1;
    // The second pass swaps the selection buffers, so the same code that marks the selection then
    // walks the locked regions. Tests tied to pass 0 concern the real selection only.
    for (int32_t pass = 0; pass < passes; ++pass) {
      if (pass == 1) SwapSelectionBuffers(doc_);
      // The loop body leaves through several continue statements; the destructor swaps the buffers
      // back on each of them, so the document never keeps the locked regions as its selection.
      struct TSwapBack {
        TDoc& Doc;
        bool On;
        ~TSwapBack() {
          if (On) SwapSelectionBuffers(Doc);
        }
      } swapBack{doc_, pass == 1};
      if (isLabel_ || (doc_.Flag(dfParagraphPick) && pass == 0) || !doc_.HasSelection()) continue;
      if (line_.HoldsSelectedObject() && pass == 0) continue;
      // The paragraph index alone does not tell on which page a header or footer line stands, so
      // the page of the box must also be the one being edited.
      if (line_.Box && line_.Box->AreaKind == akHeaderFooter) {
        const TDocRange hf = GetHeaderFooterRange(doc_);
        const bool inRange = DocPosInRange(TDocPos{par_.Index, 0, 0, 0}, hf);
        const int32_t page = line_.Box->Page ? line_.Box->Page->PageIndex : -1;
        if (!doc_.IsHeaderFooterEdited() || page != doc_.EditedHeaderFooterPage || !inRange) continue;
      }
      if (line_.Box && line_.Box->CellFullySelected()) continue;
      int32_t first = 0;
      int32_t last = -1;
      if (!FindSelectionRangesOnLine(*doc_.Selection, first, last)) continue;
      const TDocRange lineRange{{par_.Index, line_.FirstPos, 0, 0},
                                {par_.Index, line_.FirstPos + count_, 0, 0}};
      for (int32_t i = first; i <= last; ++i) {
        TDocRange cut;
        if (!IntersectDocRanges(&cut, doc_.Selection->Range(i), lineRange)) continue;
        // Turns paragraph offsets into positions on the line. With FirstPos 40 and a cut from 45
        // to 60, s is 5 and e is 20.
        const int32_t s = cut.Start.Par < par_.Index ? 0 : cut.Start.Offset - line_.FirstPos;
        const int32_t e = cut.End.Par > par_.Index ? count_ : cut.End.Offset - line_.FirstPos;
        const int32_t left = XAt(s);
        // At least two pixels wide, so that a cut of no width still shows.
        const int32_t right = std::max(left + 2, XAt(e));
        if (IDocLayout* layout = DocLayout()) layout->ClipToServiceArea(doc_, TRect{left, y0_, right, y0_ + h});
      }
    }

    // Pagination square before a paragraph that keeps with the next, keeps together or
    // starts a page.
    if (specSymbols_ && line_.LineIndex == 0 && !isLabel_ &&
        (par_.Format[paKeepNext] > 0 || par_.Format[paKeepTogether] > 0 ||
         par_.Format[paPageBreakBefore] > 0)) {
      const int32_t e = std::max(1, doc_.TwipsToPixelsX(60));
      // Where a list label precedes the text, the square is placed by the label's start instead of
      // the text's.
      int32_t f = line_.CharX(0);
      if (line_.CarriesListLabel() && par_.LabelPar && par_.LabelPar->LineCount() > 0)
        f = LineOf(*par_.LabelPar, 0)->CharX(0);
      const TColorRef color = greyed_ ? ResolveDrawColor(0xC0C0C0, kAuto)
                                      : ColorManager().ActivePalette().Color(ceSpecialSymbol);
      // The square stands two of its widths left of the text margin, but not nearer to x0_ than
      // max(2, e / 3). With e = 4 and f = 0, an inset of 20 puts it at 12, while an inset of 5
      // would give -3 and is raised to 2.
      const int32_t left = x0_ + std::max(std::max(2, e / 3), Zoom(std::min(0, f)) + inset_ - 2 * e);
      const int32_t top =
          y0_ + Zoom(line_.SpaceBefore()) + (Zoom(line_.Ascent + line_.Descent) - e) / 2;
      FillPixels(TRect{left, top, left + e, top + e}, color);
    }

    // Overwrites bytes of the paragraph itself, which is why marksTranslated_ and the backup
    // exist. It does not happen when printing.
    if (specSymbols_) TranslateMarkGlyphs();
  }

  // The walk applies format tags as changes to what came before, so it has to begin with the
  // line's starting format, whatever the passes above left in format_.
  GetInternedCharFormat(doc_, format_, line_.FormatIndex);
  gdi::SetTextColor(dc_, RunTextColor());
  fontDirty_ = true;
  runStart_ = runLength_ = skipped_ = objects_ = underlineCount_ = position_ = 0;
  symbolOverride_ = false;

  // Positions beyond the line's count (a stream slice that holds more) are never drawn.
  auto addToRun = [&] {
    if (position_ >= count_) return;
    if (runLength_ == 0) runStart_ = position_;
    ++runLength_;
  };
  // A position outside the line yields a scratch byte, reset to 0 at each call, so the cases that
  // swap in a substitute can write without a check of their own.
  auto code = [&](int32_t i) -> uint8_t& {
    static uint8_t none;
    none = 0;
    return i >= 0 && i < count_ ? codes_[i] : none;
  };
  // False when there is no font manager or the index lies outside its registrations.
  auto symbolFont = [&] {
    TFontManager* fonts = FontManager();
    const int32_t index = format_[caFont];
    return fonts && index >= 0 && index < fonts->RegistrationCount() &&
           fonts->Registration(index).FontCharSet == 2;
  };
  auto specialColorRun = [&] { return SchemeSpecialColor() && !greyed_; };
  // A character drawn alone as a mark: in a font that has its glyph and, with a scheme
  // colour, in the Special Symbol colour.
  auto drawAsMark = [&](uint8_t c) {
    // The characters gathered so far belong to the old font and colour and have to be drawn before
    // either changes. The second flush below draws the mark while its colour is selected; after it
    // the run's colour and font return for the text that follows.
    FlushRun();
    const int32_t font = format_[caFont];
    EnsureMarkGlyphFont(c);
    addToRun();
    const bool colored = specialColorRun();
    if (colored) gdi::SetTextColor(dc_, ColorManager().ActivePalette().Color(ceSpecialSymbol));
    FlushRun();
    gdi::SetTextColor(dc_, RunTextColor());
    format_[caFont] = font;
    fontDirty_ = true;
  };

  // o counts bytes of the stream and position_ counts positions of the line. A text byte moves
  // both by one, an attribute tag moves only o, and a special, object or wide-character tag moves
  // o by kTagSize and position_ by one.
  int32_t o = 0;
  while (o < streamLength_) {
    const uint8_t b = stream_[o];
    if (b != 0) {
      // A run is drawn either from buffers_.Wide or from the position bytes, never from both, so
      // wide characters gathered before must go out first.
      if (wideCount_ > 0) FlushRun();
      // When this holds, each space is drawn as a run of its own: "ab cd" then gives three runs,
      // not one.
      const bool spaceMark = symbolFont() || specialColorRun();
      if (b == ' ' && spaceMark) {
        drawAsMark(12);
        ++position_;
        ++o;
        continue;
      }
      // FlushRun does nothing on an empty run, so the first text after a SYMBOL field's start
      // still gets the field's font. At the next stretch the run is no longer empty: the flush
      // draws it and puts the old font back.
      if (symbolOverride_) FlushRun();  // the field's run ends before this one
      int32_t n = 0;
      while (o + n < streamLength_ && stream_[o + n] != 0 && !(stream_[o + n] == ' ' && spaceMark)) ++n;
      const int32_t take = std::min(n, std::max(0, count_ - position_));
      if (take > 0) {
        if (runLength_ == 0) runStart_ = position_;
        runLength_ += take;
      }
      // Moves by n and not by take, so that positions stay in step with the stream even where the
      // text exceeds the line's count.
      position_ += n;
      o += n;
      continue;
    }
    if (o + kTagSize > streamLength_) break;  // a tag cut short ends the line
    const uint8_t tag = stream_[o + 1];
    const uint8_t spare = stream_[o + 2];
    const uint32_t value = TagValue(stream_ + o);
    o += kTagSize;
    uint8_t special = 0;
    switch (tag) {
      // Attribute tags flush before they change format_, because FlushRun draws with format_ as it
      // stands at that moment. Flushing later would give the preceding characters the new
      // attribute.
      case caFont:
        FlushRun();
        // A SYMBOL field's font stays for its run; the tag's font comes after it.
        if (symbolOverride_)
          savedFont_ = static_cast<int32_t>(value);
        else
          format_[caFont] = static_cast<int32_t>(value);
        fontDirty_ = true;
        break;
      case caSize:
      case caBold:
      case caItalic:
      case caSmallCaps:
      case caAllCaps:
      case caScript:
      case caHorzScale:
        FlushRun();
        format_[tag] = static_cast<int32_t>(value);
        fontDirty_ = true;
        break;
      // These attributes change how a run is decorated, coloured or placed but not which font it
      // uses, so fontDirty_ stays as it is and the font need not be selected again.
      case caStrike:
      case caDoubleStrike:
      case caUnderline:
      case caUnderlineColor:
      case caShadow:
      case caOutline:
      case caEmboss:
      case caEngrave:
      case caVertOffset:
        FlushRun();
        format_[tag] = static_cast<int32_t>(value);
        break;
      case caColor:
        FlushRun();
        format_[caColor] = static_cast<int32_t>(value);
        gdi::SetTextColor(dc_, RunTextColor());
        break;
      // Matters only for greyed text, where RunTextColor picks its grey by the highlight. On other
      // lines the highlight does not affect how runs are drawn.
      case caHighlight:
        if (greyed_) {
          FlushRun();
          format_[caHighlight] = static_cast<int32_t>(value);
          gdi::SetTextColor(dc_, RunTextColor());
        }
        break;
      case tcSpecial:
        special = static_cast<uint8_t>(value & 0xFF);
        break;
      case tcSectionBreak:
        special = pcSectionBreak;
        break;
      case tcCellEnd:
        special = pcCellEnd;
        break;
      case tcRowEnd:
        special = pcRowEnd;
        break;
      case tcUtf16: {
        // The first wide character ends a pending run of bytes; the ones after it join the same
        // run until something flushes.
        if (wideCount_ == 0) FlushRun();
        char16_t ch = static_cast<char16_t>(value & 0xFFFF);
        if (ch == u' ' && specSymbols_ && (markKinds_ & 2)) ch = 0x00B7;
        if (static_cast<size_t>(wideCount_) >= buffers_.Wide.size()) buffers_.Wide.resize(wideCount_ + 16);
        buffers_.Wide[static_cast<size_t>(wideCount_++)] = ch;
        addToRun();
        ++position_;
        break;
      }
      case tcPicture:
      case tcObject: {
        FlushRun();
        // With no object behind the handle nothing is painted, but the position below is still
        // used up, so what follows keeps its place.
        TDocObject* object = HandleTo<TDocObject>(value);
        if (object) {
          // A picture bullet is scaled by the label paragraph's own percentages, other objects by
          // theirs.
          int sx = 100;
          int sy = 100;
          if (isLabel_) {
            sx = par_.BulletScaleX;
            sy = par_.BulletScaleY;
          } else {
            object->GetScale(sx, sy);
          }
          const TObjectLayoutInfo info = ObjectLayoutInfo(*object);
          const int32_t height = doc_.ScaledTwipsToPixelsX(info.Height, sy);
          const int32_t width = doc_.ScaledTwipsToPixelsY(info.Width, sx);
          const int32_t d = doc_.ScaledTwipsToPixels(info.Height, sy);
          // The object's bottom edge rests on the line's ascent: with no space before, an ascent
          // of 40 and d = 30, its top lies 10 units down before zooming. A raised or lowered run
          // then shifts it by ObjectVerticalOffset.
          const int32_t left = Zoom(line_.CharX(position_)) + inset_ + x0_;
          const int32_t top =
              Zoom(line_.SpaceBefore() + line_.Ascent - d) + ObjectVerticalOffset() + y0_;
          int flags = 0;
          if (!printing_ && line_.HoldsSelectedObject() && doc_.HasSelection()) {
            // The object is painted as selected only if the first selection range starts exactly
            // at its position. In a header or footer the page must also be the one being edited,
            // as for the text selection.
            const TDocPos& start = doc_.Selection->Range(0).Start;
            bool here = start.Par == par_.Index && start.Offset == line_.FirstPos + position_;
            if (here && line_.Box && line_.Box->AreaKind == akHeaderFooter) {
              const int32_t page = line_.Box->Page ? line_.Box->Page->PageIndex : -1;
              here = doc_.IsHeaderFooterEdited() && page == doc_.EditedHeaderFooterPage &&
                     DocPosInRange(TDocPos{par_.Index, 0, 0, 0}, GetHeaderFooterRange(doc_));
            }
            if (here) flags |= TDocObject::kPaintSelected;
          }
          if (greyed_) flags |= TDocObject::kPaintLightened;
          object->Paint(dc_, TRect{left, top, left + width, top + height}, cellBackground_, flags);
        }
        addToRun();
        // Makes FlushRun record an underline for this position without drawing the position's byte
        // as text.
        objectRun_ = true;
        FlushRun();
        objectRun_ = false;
        ++position_;
        ++objects_;
        break;
      }
      case tcFieldStart:
      case tcFieldEnd: {
        TField* field = HandleTo<TField>(value);
        if (!field) break;
        const bool marks = specSymbols_ && !printing_;
        if (field->EntryType == etBookmark) {
          if (marks && (markKinds_ & 0x10)) PaintBookmarkMark(tag == tcFieldStart, false);
        } else if (field->EntryType == etField && tag == tcFieldStart) {
          if (field->FieldCode == kFieldIndexEntry && marks && (markKinds_ & 0x40))
            PaintBookmarkMark(false, true);
          if (field->FieldCode == kFieldSymbol) {
            std::u16string name;
            ParseSymbolInstruction(field->Instruction, name);
            if (!name.empty()) {
              // The flush must come before the font changes. The override then lasts until the
              // next flush of a run that is not empty, which restores savedFont_.
              FlushRun();
              savedFont_ = format_[caFont];
              format_[caFont] = MeasuringFontManager().RegisterFont(NarrowName(name), kMixed, false);
              fontDirty_ = true;
              symbolOverride_ = true;
            }
          }
        }
        break;
      }
      default:
        break;  // character style, spacing, kerning, language and unknown codes
    }
    // Attribute, object and field tags are finished here; only tags that stand for a special
    // character go on to the second switch.
    if (tag != tcSpecial && tag != tcSectionBreak && tag != tcCellEnd && tag != tcRowEnd) continue;

    switch (special) {
      case pcParMark:
      case pcCellEnd:
      case pcRowEnd:
        if (specSymbols_ && (markKinds_ & 4) && !printing_) {
          // Without a scheme colour the mark joins the run before it and is drawn in the text's
          // colour, unless that run is wide or in a SYMBOL field's font. With one it needs a run
          // of its own, since one text colour applies to a whole run.
          if (!specialColorRun()) {
            if (wideCount_ > 0 || symbolOverride_) FlushRun();
            EnsureMarkGlyphFont(special);
            addToRun();
          } else {
            FlushRun();
            EnsureMarkGlyphFont(special);
            addToRun();
            gdi::SetTextColor(dc_, ColorManager().ActivePalette().Color(ceSpecialSymbol));
            FlushRun();
            gdi::SetTextColor(dc_, RunTextColor());
          }
        } else {
          FlushRun();
        }
        ++position_;
        break;
      case pcSectionBreak:
      case pcColumnBreak:
      case pcPageBreak:
        FlushRun();
        if (specSymbols_ && !printing_) {
          int32_t index = special == pcPageBreak ? 0 : 1;
          if (special == pcSectionBreak) {
            const TSection* section = par_.SectionBreak();
            // Section kinds 0 to 3 map to labels 2 to 5, and larger kinds are held at 5. Without a
            // section the kind counts as 1, which gives label 3, "Section Break (Next Page)".
            index = 2 + std::min<int32_t>(section ? section->Format.BreakKind : 1, 3);
          }
          PaintBreakLabel(index);
        }
        ++position_;
        ++skipped_;
        break;
      case pcLineBreak:
        FlushRun();
        if (specSymbols_ && !printing_) PaintLineBreakMark();
        ++position_;
        ++skipped_;
        break;
      case pcTab:
        FlushRun();
        runStart_ = position_;
        // The spare byte holds the tab's kind in its low half and its leader in the high half:
        // 0x21 means kind 1 with leader 2.
        PaintTab(spare & 0x0F, spare >> 4);
        // The length is 1 only while RecordUnderline reads the run, so the tab is underlined like
        // text. It goes back to 0 so that no later flush draws the tab's byte as a character.
        runLength_ = 1;
        if (IsOn(format_[caUnderline])) RecordUnderline();
        runLength_ = 0;
        ++position_;
        ++skipped_;
        break;
      case pcNbSpace:
      case pcNbHyphen:
      case pcEmDash:
      case pcEnDash:
      case pcEnSpace:
      case pcEmSpace:
      case pcQuarterEmSpace:
        if (!specSymbols_ || printing_) {
          FlushRun();
          addToRun();
          uint8_t& c = code(position_);
          const uint8_t original = c;
          // The position's byte is replaced only for the length of the flush. The measured width
          // of the position is used as the advance, so an em space drawn as a plain space still
          // takes up its full width.
          c = special == pcNbHyphen                                ? uint8_t{'-'}
              : special == pcEmDash || special == pcEnDash ? MarkGlyphs()[special]
                                                           : uint8_t{' '};
          FlushRun();
          c = original;
        } else {
          drawAsMark(special);
        }
        ++position_;
        break;
      case pcOptHyphen: {
        const bool mark = specSymbols_ && (markKinds_ & 8) && !printing_;
        const int32_t width = position_ < line_.Count ? line_.Extras().ScreenWidths[position_] : 0;
        FlushRun();
        // A width below 1 means the hyphen takes no room on this line: nothing is drawn but, if
        // wanted, its mark. Otherwise a real '-' is drawn, or the mark in its place.
        if (width < 1) {
          if (mark) PaintOptionalHyphenMark();
          ++skipped_;
        } else if (mark) {
          PaintOptionalHyphenMark();
          addToRun();
        } else {
          addToRun();
          uint8_t& c = code(position_);
          c = '-';
          FlushRun();
          c = pcOptHyphen;
        }
        ++position_;
        break;
      }
      case pcNoteMark:
        FlushRun();
        // PaintNoteMark switches underlining off for its single characters, so the underline is
        // recorded here once for the whole position.
        runStart_ = position_;
        PaintNoteMark();
        runLength_ = 1;
        if (IsOn(format_[caUnderline])) RecordUnderline();
        runLength_ = 0;
        ++position_;
        ++skipped_;
        break;
      default:
        FlushRun();
        ++position_;
        break;
    }
  }

  // Draws what is still pending at the end of the stream; the underline records are complete only
  // after this.
  FlushRun();
  if (par_.Format[paTabs] >= 0 && !isLabel_) PaintBarTabs();
  if (underlineCount_ > 0) DrawUnderlineRecords();
  if (!printing_) {
    // Done now rather than left to the destructor, so that the misspelling pass meets the
    // paragraph's own bytes and not the mark glyphs.
    if (marksTranslated_) {
      std::copy_n(buffers_.CodeBackup.data(), count_, codes_);
      marksTranslated_ = false;
    }
    if (!isLabel_ && NeedsMisspellingMarks()) PaintMisspellings();
  }
}

// ---- Colours, fonts and vertical positions ----

TColorRef TLinePainter::RunTextColor() const {
  // Greyed text ignores its own colour. It is light grey, or the darker 0x808080 where the
  // highlight is that same light grey and the text would vanish in it.
  TColorRef c = greyed_ ? (static_cast<TColorRef>(format_[caHighlight]) == 0xC0C0C0 ? 0x808080u : 0xC0C0C0u)
                        : static_cast<TColorRef>(format_[caColor]);
  // Automatic colour is the scheme's text colour on the page, but inside a shaded cell it is
  // resolved against the shading. An explicit colour in a shaded cell is used unchanged.
  if (c == kAuto) {
    if (cellBackground_ == kAuto) return ColorManager().ActivePalette().Color(ceAutoText);
    return ResolveDrawColor(0, cellBackground_);
  }
  return cellBackground_ == kAuto ? ResolveDrawColor(c, kAuto) : c;
}

void TLinePainter::SelectRunFont() {
  // Code that changes an attribute affecting the font must set fontDirty_, or the old font stays
  // in use here.
  if (!fontDirty_ && font_) return;
  // Small capitals take 80 percent, super- and subscript 65 percent, and both together 52 percent,
  // the product of the two. A size of 20 becomes 16, 13 and 10.
  int32_t size = format_[caSize];
  const bool smallCaps = IsOn(format_[caSmallCaps]);
  const bool script = format_[caScript] == 1 || format_[caScript] == 2;
  if (smallCaps && script)
    size = MulDiv(size, 5200, 10000);
  else if (smallCaps)
    size = size * 80 / 100;
  else if (script)
    size = ScalePercent(size, 65);
  // Underlines and strike-through are drawn here, never by the font.
  TCharFormat drawn = format_;
  drawn[caUnderline] = 0;
  drawn[caStrike] = 0;
  font_ = MeasuringFontManager().SelectFont(drawn, doc_.ZoomedFontHeight(size), printing_, true, dc_);
  fontDirty_ = false;
}

int32_t TLinePainter::BaselineOffset() const {
  // The offset counts points, 20 twips each, and a positive one raises the text.
  const int32_t v = IsOn(format_[caVertOffset]) ? format_[caVertOffset] : 0;
  const int32_t spacing = par_.Format[paLineSpacing];
  const int32_t multiple = par_.Format[paMultiple];
  const int32_t sb = line_.SpaceBefore();
  // Exact line spacing, stored as a negative number of twips: the baseline lies 80 percent down
  // that height whatever the fonts are. A spacing of -240 puts it 192 twips below the space
  // before, and an offset of 3 points raises it to 132.
  if (multiple == 0 && spacing < 0)
    return Zoom(sb) + doc_.TwipsToPixelsX(ScalePercent(-spacing, 80) - 20 * v);
  // Worked out in eighths of a pixel, the unit of RawAscent, and divided by 800 to take off the
  // eighths and the zoom percentage in one rounding. With RawAscent 100 and zoom 150 the result is
  // 19.
  int32_t r = MulDiv(8 * sb + line_.RawAscent - doc_.ScaledTwipsToPixels(20 * v, 800), doc_.Zoom, 800);
  // A multiple below single spacing, 240, draws the baseline up in proportion: spacing 200 with a
  // TextAscent of 12 takes off 12 * 40 / 240 = 2 pixels.
  if (multiple == 1 && spacing < 240) r -= MulDiv(line_.TextAscent, 240 - spacing, 240);
  return r;
}

int32_t TLinePainter::BaselineWithoutOffset() const {
  const int32_t spacing = par_.Format[paLineSpacing];
  const int32_t multiple = par_.Format[paMultiple];
  const int32_t sb = line_.SpaceBefore();
  if (multiple == 0 && spacing < 0) return Zoom(sb) + doc_.TwipsToPixelsX(ScalePercent(-spacing, 80));
  const int32_t t = sb + line_.Ascent;
  int32_t b = Zoom(t);
  const int64_t rest = (int64_t{t} * doc_.Zoom) % 100;
  // Settles which side of the baseline gets the rounded pixel when the ascent and the descent both
  // leave a fraction. At zoom 125, t = 6 leaves 50 and a descent of 3 leaves 75, so the baseline
  // moves up by one.
  if (rest >= 50 && rest < (int64_t{line_.Descent} * doc_.Zoom) % 100) --b;
  if (multiple == 1 && spacing < 240) b -= MulDiv(line_.TextAscent, 240 - spacing, 240);
  return b;
}

int32_t TLinePainter::TextTopY() const {
  // Relies on the metrics of the font last selected, so SelectRunFont has to run first; without a
  // font both values are 0.
  const int32_t a = font_ ? font_->Metrics.tmAscent : 0;
  const int32_t d = font_ ? font_->Metrics.tmDescent : 0;
  int32_t t = -a;
  if (format_[caScript] == 1) {
    // Superscript lines up with the top of full-size text by undoing the 65 percent: an ascent of
    // 13 gives a top 20 pixels above the baseline. With small capitals the 80 percent is undone
    // first, and the difference a2 - a keeps the smaller letters level with the larger ones.
    const int32_t a2 = IsOn(format_[caSmallCaps]) ? MulDiv(a, 100, 80) : a;
    t = -MulDiv(a2, 100, 65) + (a2 - a);
  } else if (format_[caScript] == 2) {
    // Subscript lines up with the bottom of full-size text. With a = 13 and d = 4 the full descent
    // is 6, so t = 6 - 13 - 4 = -11 and the cell ends 6 pixels below the baseline.
    t = MulDiv(d, 100, 65) - a - d;
  }
  return y0_ + BaselineOffset() + t;
}

int32_t TLinePainter::ObjectVerticalOffset() const {
  const int32_t v = IsOn(format_[caVertOffset]) ? format_[caVertOffset] : 0;
  if (v == 0) return 0;
  int32_t n = 100 * v;
  // A raise grows with the ratio of the line's ascent to its raw ascent, which counts in eighths.
  // For v = 3 and RawAscent 160, an Ascent of 20 leaves 300 hundredths of a point, and one of 25
  // makes it 375. Lowering is not scaled.
  if (v > 0 && line_.RawAscent > 0) n = MulDiv(n, 8 * line_.Ascent, line_.RawAscent);
  return -doc_.TwipsToPixelsX(Pt100ToTwips(n));
}

// ---- Runs ----

void TLinePainter::FlushRun() {
  // An empty run returns before the clean-up at the end, so a pending SYMBOL font outlives it.
  if (runLength_ == 0) return;
  SelectRunFont();
  // Only recorded here, while runStart_ and runLength_ still describe the run; the lines are drawn
  // together after the walk.
  if (IsOn(format_[caUnderline])) RecordUnderline();
  const int32_t a = font_->Metrics.tmAscent;
  const int32_t d = font_->Metrics.tmDescent;
  if (!objectRun_) {
    const int32_t outline = IsOn(format_[caOutline]) ? 1 : 0;
    // The shadow is drawn first so that the text lies over it. For a cell 50 pixels high it is
    // shifted by 2, or by 3 with an outline, which itself reaches one pixel further.
    if (IsOn(format_[caShadow])) {
      const int32_t s = std::max(1, ScalePercent(a + d, 4)) + outline;
      DrawRunAt(s, s, 0xC0C0C0);
    }
    if (outline) {
      // Eight copies in the text colour, one pixel off in each direction, with a copy in the page
      // colour on top, leave just the contour. The page colour is set directly on the device
      // context because a colour given to DrawRunAt would pass through RunTextColor.
      for (int32_t i = -1; i <= 1; ++i)
        for (int32_t j = -1; j <= 1; ++j)
          if (i != 0 || j != 0) DrawRunAt(i, j, kKeepColor);
      gdi::SetTextColor(dc_, ColorManager().ActivePalette().Color(cePageBackground));
      DrawRunAt(0, 0, kKeepColor);
      gdi::SetTextColor(dc_, RunTextColor());
    } else if (IsOn(format_[caEmboss]) || IsOn(format_[caEngrave])) {
      // A grey copy lies at the text's place and the coloured one over it, shifted up and left for
      // emboss or down and right for engrave.
      const int32_t e = std::max(1, ScalePercent(a + d, 2));
      const int32_t k = IsOn(format_[caEmboss]) ? -e : e;
      DrawRunAt(0, 0, 0x808080);
      DrawRunAt(k, k, kKeepColor);
    } else {
      DrawRunAt(0, 0, kKeepColor);
    }

    const bool single = IsOn(format_[caStrike]);
    const bool twice = IsOn(format_[caDoubleStrike]);
    if (single || twice) {
      const int32_t s = runStart_;
      const int32_t e = runStart_ + runLength_;
      // Leaves the paragraph's last position out of the bar. A run from 5 to 10 that ends the
      // paragraph is struck only up to 9, and a run that holds nothing but this position gets no
      // bar.
      const int32_t t = e == line_.Count && line_.IsLastOfParagraph() ? 1 : 0;
      if (s < e - t) {
        TColorRef color = gdi::GetTextColor(dc_);
        // White embossed or engraved text gets its bar in the automatic colour. RunTextColor reads
        // format_, so the colour is swapped there for the call and put back.
        if ((IsOn(format_[caEmboss]) || IsOn(format_[caEngrave])) &&
            static_cast<TColorRef>(format_[caColor]) == 0xFFFFFF) {
          const int32_t saved = format_[caColor];
          format_[caColor] = kAutoColor;
          color = RunTextColor();
          format_[caColor] = saved;
        }
        const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
        // For an ascent of 30 the bar is 2 pixels thick and 21 below the text's top. A double one
        // starts at 18 with its second bar at 22, leaving a gap as wide as a bar.
        const int32_t th = std::max(1, ScalePercent(a, 7));
        const int32_t left = XAt(s);
        const int32_t right = XAt(e - t);
        int32_t top = TextTopY() + ScalePercent(a, twice ? 60 : 70);
        TRect bar{left, top, right, top + th};
        gdi::FillRect(dc_, &bar, brush);
        if (twice) {
          top += 2 * th;
          bar = TRect{left, top, right, top + th};
          gdi::FillRect(dc_, &bar, brush);
        }
        gdi::DeleteObject(brush);
      }
    }
  }
  runStart_ += runLength_;
  runLength_ = 0;
  wideCount_ = 0;
  if (symbolOverride_) {
    format_[caFont] = savedFont_;
    fontDirty_ = true;
    symbolOverride_ = false;
  }
}

void TLinePainter::DrawRunAt(int32_t dx, int32_t dy, int64_t color) {
  if (runLength_ == 0) return;
  const int32_t previous = format_[caColor];
  if (color != kKeepColor) {
    // Set in format_ because RunTextColor reads it there. On a greyed line that function ignores
    // the value, so a shadow comes out in the line's grey too.
    format_[caColor] = static_cast<int32_t>(color);
    gdi::SetTextColor(dc_, RunTextColor());
  }
  SelectRunFont();
  if (wideCount_ > 0) {
    OutputRunText(nullptr, buffers_.Wide.data(), wideCount_, dx, dy);
  } else {
    const char* bytes = reinterpret_cast<const char*>(codes_ + runStart_);
    const bool smallCaps = IsOn(format_[caSmallCaps]);
    const bool caps = smallCaps || IsOn(format_[caAllCaps]);
    const auto language = static_cast<uint32_t>(IsOn(format_[caLanguage]) ? format_[caLanguage] : 1033);
    if (caps) {
      buffers_.Upper.resize(static_cast<size_t>(runLength_));
      // The capitals must have exactly one byte for each original byte, since widths and positions
      // are counted per byte. If the conversion fails or gives another length, the text is drawn
      // as it is.
      if (LCMapStringA(language, LCMAP_UPPERCASE, bytes, runLength_, buffers_.Upper.data(), runLength_) !=
          runLength_)
        buffers_.Upper.assign(bytes, static_cast<size_t>(runLength_));
    }
    if (!smallCaps) {
      OutputRunText(caps ? buffers_.Upper.data() : bytes, nullptr, runLength_, dx, dy);
    } else {
      // Lower-case stretches in the reduced font, the others at full size.
      const int32_t start = runStart_;
      const int32_t length = runLength_;
      // The loop narrows runStart_ and runLength_ to each stretch because OutputRunText finds its
      // x and widths through them. The hyphen test below and further copies of the run need the
      // whole run and the small-caps setting back.
      struct TRestoreRun {
        TLinePainter& P;
        int32_t Start, Length;
        ~TRestoreRun() {
          P.runStart_ = Start;
          P.runLength_ = Length;
          P.format_[caSmallCaps] = 1;
          P.fontDirty_ = true;
        }
      } restore{*this, start, length};
      TCompareLocaleScope locale(language);
      int32_t i = 0;
      while (i < length) {
        // Case is judged on the original bytes while the capitals are drawn: "Abc" gives "A" at
        // full size and "BC" at the reduced size.
        const bool lower = IsLowerChar(bytes[i]);
        int32_t j = i + 1;
        while (j < length && IsLowerChar(bytes[j]) == lower) ++j;
        const int32_t state = lower ? 1 : 0;
        if (format_[caSmallCaps] != state) {
          format_[caSmallCaps] = state;
          fontDirty_ = true;
        }
        SelectRunFont();
        runStart_ = start + i;
        runLength_ = j - i;
        OutputRunText(buffers_.Upper.data() + i, nullptr, j - i, dx, dy);
        i = j;
      }
    }
  }
  // The hyphen of a broken word is no position of the line, so it is added by whichever run
  // reaches the end. It is set back by its own width from the right edge, and dx and dy make
  // shadow and outline copies include it.
  if ((line_.Flags & lfHyphenated) && runStart_ + runLength_ == line_.Count) {
    SelectRunFont();
    const int32_t x = XAt(line_.Count) + dx - font_->Widths['-'];
    gdi::TextOutA(dc_, x, TextTopY() + dy, "-", 1);
  }
  if (color != kKeepColor) {
    format_[caColor] = previous;
    gdi::SetTextColor(dc_, RunTextColor());
  }
}

void TLinePainter::OutputRunText(const char* bytes, const char16_t* wide, int32_t n, int32_t dx, int32_t dy) {
  if (n <= 0) return;
  const int32_t x = XAt(runStart_) + dx + extraX_;
  const int32_t y = TextTopY() + dy;
  // The widths measured for the line serve as advances, so the drawn characters land where layout
  // put them. Positions beyond the count get 0: a run from 8 with n = 5 and a Count of 10 has two
  // widths and three zeros.
  const int32_t available = std::max(0, line_.Count - runStart_);
  buffers_.Advances.assign(line_.Extras().ScreenWidths + runStart_, line_.Extras().ScreenWidths + runStart_ + std::min(n, available));
  buffers_.Advances.resize(static_cast<size_t>(n), 0);
  const int32_t* advances = buffers_.Advances.data();
  if (wide) {
    gdi::ExtTextOutW(dc_, x, y, 0, nullptr, wide, static_cast<uint32_t>(n), advances);
    return;
  }
  if (NeedsWideMeasuring()) {  // reads the measuring format, which is the run's
    buffers_.Converted.resize(static_cast<size_t>(n));
    const int32_t codePage = RunCodePage(format_[caFont]);
    // A failed conversion returns 0, and then an empty string is drawn.
    const int got = MultiByteToWideChar(static_cast<uint32_t>(codePage), MB_PRECOMPOSED, bytes, n,
                                        buffers_.Converted.data(), n);
    gdi::ExtTextOutW(dc_, x, y, 0, nullptr, buffers_.Converted.data(), static_cast<uint32_t>(std::max(got, 0)),
                     advances);
    return;
  }
  gdi::ExtTextOutA(dc_, x, y, 0, nullptr, bytes, static_cast<uint32_t>(n), advances);
}

// ---- List labels, selection, tabs and note marks ----

void TLinePainter::PaintListLabel() {
  TPar* label = par_.LabelPar;
  if (!label || label->LineCount() == 0) return;
  // Baselines depend on the paragraph's line spacing, so the label takes over its owner's format,
  // apart from the alignment.
  label->Format = par_.Format;
  label->Format[paAlignment] = 0;
  TLine& l = *LineOf(*label, 0);
  // The label's line borrows the owner's box and heights to share its baseline. The guard returns
  // the three ascent and descent values and clears the box, so the label does not hold on to a box
  // that is not its own.
  struct TGiveBack {
    TLine& L;
    int32_t Ascent, Descent, TextAscent;
    ~TGiveBack() {
      L.Ascent = Ascent;
      L.Descent = Descent;
      L.TextAscent = TextAscent;
      L.Box = nullptr;
    }
  } giveBack{l, l.Ascent, l.Descent, l.TextAscent};
  l.Box = line_.Box;
  l.LineIndex = line_.LineIndex;
  l.BoxIndex = line_.BoxIndex;
  l.Ascent = line_.Ascent;
  l.Descent = line_.Descent;
  l.TextAscent = line_.TextAscent;
  l.Height = line_.Height;
  const int32_t labelWidth = l.CharX(l.Count) - l.CharX(0);
  // Shifts the label so that its end meets the start of the text: with the text at 40 and the
  // label's end at 30, it moves by 10.
  l.Paint(dc_, x0_ + Zoom(line_.CharX(0) - l.CharX(l.Count)), y0_);
  if (doc_.Flag(dfParagraphPick) && !printing_ &&
      DocPosInFragment(TDocPos{par_.Index, 0, 0, 0}, *doc_.Selection)) {
    const int32_t right = Zoom(line_.CharX(0)) + x0_ + inset_;
    if (IDocLayout* layout = DocLayout())
      layout->ClipToServiceArea(doc_, TRect{right - Zoom(labelWidth), y0_, right, y0_ + line_.PixelHeight()});
  }
}

// Gives the first and last index of the ranges that touch the line. The binary search needs the
// fragment sorted by paragraph and finds just one range holding the paragraph; as several may do
// so, the scans then go both ways from it. If the search finds none, first and last stay
// untouched, so the caller must heed the result.
bool TLinePainter::FindSelectionRangesOnLine(const TCompoundFragment& fragment, int32_t& first,
                                             int32_t& last) {
  const int32_t p = par_.Index;
  const TDocRange lineRange{{p, line_.FirstPos, 0, 0}, {p, line_.FirstPos + count_, 0, 0}};
  // A range whose paragraphs hold the line's paragraph.
  int32_t lo = 0;
  int32_t hi = fragment.Count() - 1;
  int32_t found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TDocRange& r = fragment.Range(mid);
    if (r.End.Par < p) {
      lo = mid + 1;
    } else if (r.Start.Par > p) {
      hi = mid - 1;
    } else {
      found = mid;
      break;
    }
  }
  if (found < 0) return false;
  first = fragment.Count();
  last = -1;
  TDocRange cut;
  for (int32_t i = found; i >= 0; --i) {
    const TDocRange& r = fragment.Range(i);
    if (r.End.Par < p) break;
    if (IntersectDocRanges(&cut, r, lineRange)) {
      first = std::min(first, i);
      last = std::max(last, i);
    }
  }
  for (int32_t i = found + 1; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    if (r.Start.Par > p) break;
    if (IntersectDocRanges(&cut, r, lineRange)) {
      first = std::min(first, i);
      last = std::max(last, i);
    }
  }
  return last >= 0;
}

void TLinePainter::PaintTab(int32_t kind, int32_t leader) {
  const int32_t p = position_;
  // Leader characters are drawn at the full size even inside small capitals; the setting is put
  // back at the end.
  const bool noSmallCaps = leader != 0 && IsOn(format_[caSmallCaps]);
  const int32_t smallCaps = format_[caSmallCaps];
  if (noSmallCaps) {
    format_[caSmallCaps] = 0;
    fontDirty_ = true;
  }
  SelectRunFont();
  const int32_t a = font_->Metrics.tmAscent;
  const int32_t d = font_->Metrics.tmDescent;
  const int32_t w = Zoom(line_.CharX(p + 1) - line_.CharX(p));
  const TRect box{XAt(p), TextTopY(), XAt(p) + w, TextTopY() + a};
  if (specSymbols_ && (markKinds_ & 1) && !printing_) {
    const int32_t l = box.Left + (w - 10) / 2;
    const int32_t t = box.Top + (a - 5) / 2;
    const TColorRef color = MarkColor();
    FillPixels(TRect{l, t + 2, l + 6, t + 3}, color);
    FillPixels(TRect{l + 6, t, l + 8, t + 5}, color);
    FillPixels(TRect{l + 8, t + 1, l + 10, t + 4}, color);
    FillPixels(TRect{l + 9, t + 2, l + 12, t + 3}, color);
  }
  if (leader >= 1 && leader <= 3) {
    const char c = kTabLeaders[leader];
    const int32_t cw = font_->Widths[static_cast<uint8_t>(c)];
    if (cw > 0 && w > 0) {
      // For a width of 100 and a character of 6, n is 16. Leader 3 adds a fifth, here 3 more, so
      // the row is sure to overrun the tab, and the clipping cuts it off.
      int32_t n = w / cw;
      if (leader == 3) n += std::max(1, ScalePercent(n, 20));
      if (n > 0) {
        // Shares out what whole characters leave over. With a remainder of 4, kind 1 starts 2
        // pixels in to centre the row, and the others 4 pixels in so that it ends at the tab's
        // right edge.
        const int32_t o = leader == 3 ? 0 : kind == 1 ? (w % cw) / 2 : w % cw;
        const std::string text(static_cast<size_t>(n), c);
        if (leader == 3) {
          const gdi::HRGN old = gdi::CreateRectRgn(0, 0, 0, 0);
          // GetClipRgn returns 1 only if a region was set; otherwise a null region is selected
          // afterwards, which removes the clipping again. SelectClipRgn works on a copy, so the
          // saved region can be deleted.
          const int had = gdi::GetClipRgn(dc_, old);
          gdi::IntersectClipRect(dc_, box.Left, box.Top, box.Right, box.Top + a + d);
          gdi::TextOutA(dc_, box.Left + o, box.Top, text.data(), n);
          gdi::SelectClipRgn(dc_, had == 1 ? old : gdi::HRGN());
          gdi::DeleteObject(old);
        } else {
          buffers_.Advances.assign(static_cast<size_t>(n), cw);
          gdi::ExtTextOutA(dc_, box.Left + o, TextTopY(), 0, nullptr, text.data(), static_cast<uint32_t>(n),
                           buffers_.Advances.data());
        }
      }
    }
  }
  if (noSmallCaps) {
    format_[caSmallCaps] = smallCaps;
    fontDirty_ = true;
  }
}

void TLinePainter::PaintNoteMark() {
  const int32_t p = position_;
  if (p >= count_) return;
  // The reference: the note-reference field whose start tag stands before the position, or
  // in a note area the note text holding it.
  TField* reference = nullptr;
  const bool noteArea =
      line_.Box && (line_.Box->AreaKind == akFootnotes || line_.Box->AreaKind == akEndnotes);
  if (!noteArea) {
    // Steps back over the tags that directly precede the position and stops at the first text
    // byte, so the nearest note-reference start wins and a reference further back is not picked
    // up.
    const uint8_t* text = par_.Text.Data();
    int32_t at = par_.StreamOffset(line_.FirstPos + p);
    while (TagEndsAt(text, at) && text[at - kTagSize] == 0) {
      at -= kTagSize;
      if (text[at + 1] == tcFieldStart) {
        TField* f = HandleTo<TField>(TagValue(text + at));
        if (f && f->EntryType == etNoteReference) {
          reference = f;
          break;
        }
      }
    }
  } else {
    // Within a note's own text the number comes from the reference mark the note belongs to, so
    // both places show the same number.
    TFieldCodeSet none;
    TField* body = FindInnermostField(doc_, TDocPos{par_.Index, line_.FirstPos + p, 0, 0}, nullptr, none,
                                      kAnyField, etNoteText);
    if (body) reference = body->RefMarkField();
  }
  const std::string text = reference && !reference->NumberText.empty() ? reference->NumberText : "?";

  SelectRunFont();
  const int32_t width = p < line_.Count ? line_.Extras().ScreenWidths[p] : 0;
  const int32_t a = font_->Metrics.tmAscent;
  const int32_t d = font_->Metrics.tmDescent;
  if (specSymbols_ && (markKinds_ & 0x20) && !printing_) {
    const int32_t x = XAt(p);
    const int32_t top = std::max(TextTopY(), Zoom(line_.SpaceBefore()) + y0_);
    const TRect r{x, top, x + width, top + a + d - 1};
    const TColorRef page = ColorManager().ActivePalette().Color(cePageBackground);
    // The colours are changed for the focus frame alone and have to be back before the number is
    // drawn.
    const TColorRef oldBk = gdi::SetBkColor(dc_, ~page & 0xFFFFFF);
    const TColorRef oldText = gdi::SetTextColor(dc_, ~gdi::GetTextColor(dc_) & 0xFFFFFF);
    gdi::DrawFocusRect(dc_, &r);
    gdi::SetBkColor(dc_, oldBk);
    gdi::SetTextColor(dc_, oldText);
  }
  // Advances: Chicago symbols share the position's width pixel by pixel.
  std::vector<int32_t> advances(text.size(), 0);
  const TSection* section = doc_.SectionOfParagraph(par_.Index);
  const bool endnote = line_.Box && line_.Box->AreaKind == akEndnotes;
  const int32_t numbering =
      section ? (endnote ? section->EndnoteSettings.NumberFormat : section->FootnoteSettings.NumberFormat) : 0;
  if (text.size() > 1 && numbering == 9) {
    // For a width of 10 and three characters the advances become 4, 3 and 3, which add up to the
    // width exactly.
    for (int32_t k = 0; k < width; ++k) ++advances[static_cast<size_t>(k) % text.size()];
  } else {
    // Measures with the font that SelectRunFont put into the device context above.
    for (size_t k = 0; k < text.size(); ++k) {
      TSize size{};
      gdi::GetTextExtentPoint32A(dc_, &text[k], 1, &size);
      advances[k] = size.cx;
    }
  }
  // The whole number hangs on a single position, and DrawRunAt reads its text from the position
  // bytes. Each character is therefore put into this one byte in turn and flushed as a run of
  // length 1, moved right by extraX_.
  uint8_t& code = codes_[p];
  const uint8_t original = code;
  int32_t sum = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    code = static_cast<uint8_t>(text[k]);
    extraX_ = sum;
    // Set anew for each character, because FlushRun moves runStart_ past the run it has drawn.
    runStart_ = p;
    runLength_ = 1;
    // The position's underline is the caller's: one record for the whole mark.
    const int32_t underline = format_[caUnderline];
    format_[caUnderline] = 0;
    FlushRun();
    format_[caUnderline] = underline;
    sum += advances[k];
  }
  code = original;
  // The caller records the underline from runStart_, so it must point at the mark again; a
  // leftover extraX_ would shift the text that follows.
  runStart_ = p;
  extraX_ = 0;
}

}  // namespace qv
