// The caret's shape and point, the window's system caret, and setting the caret position.
#include "document/layout/Caret.h"

#include <algorithm>
#include <cstdint>

#include "document/editing/EditServices.h"
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"
#include "document/layout/Measuring.h"
#include "document/model/CaretBitmap.h"
#include "document/model/SharedResources.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// The caret's top-left in the window's client pixels.
TPoint CaretWindowPoint(const TDoc& doc) {
  // Without a window the view counts as a rectangle at 0, 0, so the result is the document point
  // less the scroll position.
  const TRect view = doc.Window ? doc.Window->ViewRect() : TRect{};
  return {view.Left + doc.CaretPoint.X - doc.ScrollX, view.Top + doc.CaretPoint.Y - doc.ScrollY};
}

bool Slanted(const TDoc& doc) {
  return doc.CaretFontItalic != 0;
}

bool HasFocus(const TDoc& doc) {
  return doc.Window && doc.Window->HasFocus();
}

// BackOffBreakMarks: the caret does not stay behind a mark or break (codes 2 to 8) at the end
// of its line. True when it moved.
bool BackOffBreakMarks(TDoc& doc) {
  // Only Caret.Offset moves here, so SetCaretPosition must locate the caret again when this
  // returns true. The walk stops at the line's first position: on a line starting at 4, with such
  // codes at 7 and 8 and a letter at 6, offset 9 becomes 7.
  const TLine* line = LineOfPosition(doc, doc.Caret);
  if (!line) return false;
  const TPar& par = *doc.Par(doc.Caret.Par);
  const int32_t start = doc.Caret.Offset;
  while (doc.Caret.Offset > line->FirstPos && doc.Caret.Offset - 1 < par.Codes.Count()) {
    const uint8_t code = par.Codes.Data()[doc.Caret.Offset - 1];
    if (code < 2 || code > 8) break;
    --doc.Caret.Offset;
  }
  return doc.Caret.Offset != start;
}

// SetCaretPosition backs off break marks without a selection anyway; a true result makes it do so
// with a selection too. The state may come from this document's window or from that of a different
// active document.
bool KeepsCaretAtBreakMarks(TDoc& doc) {
  if (doc.Window && (doc.Window->StateFlags() & dwsCaretAtBreakMarks)) return true;
  IDocShell* shell = DocShell();
  TDoc* active = shell ? shell->ActiveDocument() : nullptr;
  return active && active != &doc && active->Window && (active->Window->StateFlags() & dwsCaretAtBreakMarks);
}

}  // namespace

TCaretBitmap* CaretBitmap() {
  if (TCaretBitmap* shared = SharedCaretBitmap()) return shared;
  // Made on the first call that finds no shared bitmap. The shared one is asked for on each call,
  // so it takes over as soon as it exists.
  static TCaretBitmap* const own = new TCaretBitmap();  // lives as long as the process
  return own;
}

// Relies on the font metrics and CaretShiftX that UpdateCaretShape stored, so after a format
// change that must run first. Without a laid-out line the old CaretPoint stays.
void ComputeCaretPoint(TDoc& doc) {
  const TLine* line = LineOfPosition(doc, doc.Caret);
  if (!line || !line->Box) return;
  TLine& l = *const_cast<TLine*>(line);
  const TBox* box = line->Box;
  TPoint origin = BoxOrigin(box);
  origin.X += box->PixelMargins.Left;
  origin.Y += box->PixelMargins.Top;
  // An offset outside the line, as after a stale lookup, falls back to the line's nearer edge
  // instead of reading past its characters.
  const int32_t k = std::clamp(doc.Caret.Offset - line->FirstPos, 0, line->Count);
  const int32_t x = doc.ApplyZoomPercent(l.CharX(k)) + origin.X - doc.CaretShiftX;
  const TParFormat& format = doc.Par(doc.Caret.Par)->Format;
  const int32_t spacing = format[paLineSpacing];
  const int32_t multiple = format[paMultiple];
  int32_t y;
  // Up to the script step, y is the baseline and not the caret's top. With a negative spacing and
  // no multiple, the baseline lies at 80 % of the spacing: -240 puts it 192 twips below the line's
  // top plus the space before.
  if (multiple == 0 && spacing < 0) {
    y = doc.TwipsToPixelsX(ScalePercent(-spacing, 80) + line->Top) + origin.Y + doc.ApplyZoomPercent(line->SpaceBefore());
  } else {
    y = doc.TwipsToPixelsX(line->Top) + origin.Y + doc.ApplyZoomPercent(line->SpaceBefore() + line->Ascent);
    if (multiple != 0 && spacing < 240) y -= MulDiv(line->TextAscent, 240 - spacing, 240);
  }
  const TCharFormat& f = doc.CaretCharFormat;
  int32_t a = doc.CaretFontAscent;
  int32_t d = doc.CaretFontDescent;
  // The stored metrics are those of the reduced small-caps font; 100/80 brings them back to full
  // size, so an ascent of 12 counts as 15. UpdateCaretShape scales the height by the same ratio,
  // and the two must agree.
  if (f[caSmallCaps] > 0) {
    a = MulDiv(a, 100, 80);
    d = MulDiv(d, 100, 80);
  }
  // Script 1 puts the caret's top at the full-size ascent: 13 pixels become 20 above the baseline.
  // Script 2 puts its bottom at the full-size descent: with ascent 13 and descent 4 the bottom
  // lies 6 below the baseline and the top 11 above it.
  if (f[caScript] == 1)
    y -= MulDiv(a, 100, 65);
  else if (f[caScript] == 2)
    y += MulDiv(d, 100, 65) - a - d;
  else
    y -= a;
  const int32_t offset = f[caVertOffset];
  // A positive offset raises the caret. The mixed marker is no distance and is left out, and the
  // clamp bounds the value before it is multiplied.
  if (offset != 0 && offset != kMixed) y -= doc.TwipsToPixelsX(Pt100ToTwips(100 * std::clamp(offset, -1584, 1584)));
  doc.CaretPoint = {x, y};
}

void UpdateCaretShape(TDoc& doc) {
  // 1.
  if (doc.Caret.Par < 0 || doc.Caret.Par >= doc.ParCount()) return;
  // With a selection, or after a look change that no kept format overrides, the format is read
  // from the text at the caret. Otherwise CurrentCharFormat decides, so a format chosen for the
  // next typing already shows in the caret.
  const bool pending = doc.Flag(dfCaretLookChanged) && !doc.Flag(dfKeepCharFormat);
  doc.CaretCharFormat = doc.HasSelection() || pending ? CharFormatAt(doc, doc.Caret) : doc.CurrentCharFormat;
  // 2.
  const TSharedFont* font = SelectFormatFont(doc, doc.CaretCharFormat, sffZoomed | sffScript | sffSmallCaps);
  doc.CaretFontAscent = font->Metrics.tmAscent;
  doc.CaretFontDescent = font->Metrics.tmDescent;
  doc.CaretFontItalic = font->Metrics.tmItalic;
  // 3.
  int32_t h = doc.CaretFontAscent + doc.CaretFontDescent;
  if (doc.CaretCharFormat[caSmallCaps] > 0) h = MulDiv(h, 100, 80);
  // A height of at least 1 keeps the caret and its bitmap from having an empty size.
  h = std::max(h, 1);
  const int32_t upright = h < 16 ? 1 : 2;
  doc.CaretHeight = h;
  doc.CaretWidth = upright;
  doc.CaretShiftX = 1;
  if (!Slanted(doc)) return;
  // 4. An italic caret leans one pixel every four pixels up.
  const int32_t n = (h + 3) / 4;
  doc.CaretWidth = n + 1;
  // The slant starts at the caret's bottom, below the baseline. Shifting left by the lean over the
  // descent, plus the upright caret's 1 pixel, makes it cross the baseline close to the
  // character's edge: a descent of 8 gives 3.
  doc.CaretShiftX = (doc.CaretFontDescent + 3) / 4 + 1;
  // 5.
  IDocShell* shell = DocShell();
  // The bitmap is shared between documents, so an inactive one must not draw over it. Its width,
  // height and shift are already set by now.
  if (shell && !shell->IsActiveDocument(doc)) return;
  TCaretBitmap* bitmap = CaretBitmap();
  bitmap->SetSize(doc.CaretWidth, h);
  if (!bitmap->Context() || !bitmap->Bitmap()) return;
  const gdi::HGDIOBJ old = gdi::SelectObject(bitmap->Context(), bitmap->Bitmap());
  const TRect all{0, 0, doc.CaretWidth, h};
  // Black leaves the screen as it is and white inverts it under the SRCINVERT blit of InvertCaret,
  // so only the strokes show.
  gdi::FillRect(bitmap->Context(), &all, gdi::HBRUSH(gdi::GetStockObject(gdi::BLACK_BRUSH)));
  for (int32_t d = 0; d < n; ++d) {
    // Strokes run from the bottom up, each one pixel further right. The last may start above the
    // bitmap, as from -2 to 2 for h = 18, and is clipped there.
    const TRect stroke{d, h - 4 * (d + 1), d + upright, h - 4 * d};
    gdi::FillRect(bitmap->Context(), &stroke, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
  }
  // The bitmap must leave the context again, since GDI lets a bitmap be selected into only one
  // context at a time.
  gdi::SelectObject(bitmap->Context(), old);
}

// Inverting twice at the same point and shape restores the pixels, so one call draws the caret and
// the next removes it.
void InvertCaret(TDoc& doc) {
  if (!doc.Window) return;
  const gdi::HDC dc = doc.Window->GetDC();
  if (!dc) return;
  const TPoint p = CaretWindowPoint(doc);
  if (!Slanted(doc)) {
    const TRect r{p.X, p.Y, p.X + doc.CaretWidth, p.Y + doc.CaretHeight};
    gdi::InvertRect(dc, &r);
  } else if (TCaretBitmap* bitmap = CaretBitmap(); bitmap->Bitmap()) {
    const gdi::HGDIOBJ old = gdi::SelectObject(bitmap->Context(), bitmap->Bitmap());
    gdi::BitBlt(dc, p.X, p.Y, doc.CaretWidth, doc.CaretHeight, bitmap->Context(), 0, 0, gdi::SRCINVERT);
    gdi::SelectObject(bitmap->Context(), old);
  }
  doc.Window->ReleaseDC(dc);
}

void CreateCaret(TDoc& doc) {
  if (!doc.Window) return;
  // Slant and size are those the last UpdateCaretShape left; an upright caret passes a null
  // bitmap.
  TCaretBitmap* bitmap = Slanted(doc) ? CaretBitmap() : nullptr;
  doc.Window->CreateCaret(bitmap ? bitmap->Bitmap() : gdi::HBITMAP(), doc.CaretWidth, doc.CaretHeight);
}

void PlaceCaret(TDoc& doc) {
  if (!doc.Window) return;
  const TPoint p = CaretWindowPoint(doc);
  doc.Window->SetCaretPos(p.X, p.Y);
}

void SetCaretPosition(TDoc& doc, TDocPos pos, uint32_t flags) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  // The last valid offset is the one before the paragraph's final position; an empty paragraph
  // gives 0.
  pos.Offset = std::clamp(pos.Offset, 0, std::max(0, doc.ParLength(pos.Par) - 1));
  // 1.
  if (!doc.Flag(dfParagraphPicking)) doc.SetFlag(dfParagraphPick, false);
  if (!doc.Flag(dfKeepPanelItems)) {
    doc.CaretColumn = kNone;
    doc.ClearGoalColumn();
    doc.CompletionStart.Par = kMixed;
  }
  // 2.
  const TDocPos old = doc.Caret;
  doc.Caret = pos;
  // Without a selection there is nothing to collapse, and a leftover flag would block the
  // unchanged-caret shortcut in step 4.
  if (!doc.HasSelection()) flags &= ~uint32_t{scCollapse};
  if (flags & scCollapse) CollapseSelection(doc, 0);
  // 3.
  if (!(flags & scNoBackOff) && (!doc.HasSelection() || KeepsCaretAtBreakMarks(doc)))
    if (BackOffBreakMarks(doc)) LocatePosition(doc, doc.Caret, false);
  // A current format kept between edits (the text's own behind an inserted symbol) holds while
  // the caret stays where the edit left it; elsewhere the caret takes the format it finds.
  if (!doc.CurrentOperation && !doc.Flag(dfPostActionsRunning) &&
      (doc.HasSelection() || old.Par != doc.Caret.Par || old.Offset != doc.Caret.Offset))
    doc.SetFlag(dfKeepCharFormat, false);
  // 4. RefreshCaret.
  bool refresh = true;
  if ((flags & scKeepIfUnchanged) && !(flags & scCollapse) && !doc.Flag(dfCaretLookChanged) &&
      old.Par == doc.Caret.Par && old.Offset == doc.Caret.Offset && old.Line == doc.Caret.Line) {
    // The point is computed even for an unmoved caret, because the visibility test depends on it.
    // A caret out of view still gets the full refresh.
    ComputeCaretPoint(doc);
    refresh = !IsCaretVisible(doc);
  }
  if (refresh) {
    if (!doc.HasSelection()) {
      doc.CurrentParFormat = doc.Par(doc.Caret.Par)->Format;
      // Clearing dfCaretLookChanged after the format was read lets UpdateCaretShape below use
      // CurrentCharFormat, so this has to come first.
      if (!doc.Flag(dfKeepCharFormat)) {
        doc.CurrentCharFormat = CharFormatAtOffset(doc, doc.Caret.Par, doc.Caret.Offset);
        doc.SetFlag(dfCaretLookChanged, false);
      }
    }
    const bool focus = HasFocus(doc);
    // The system caret goes before UpdateCaretShape may resize and redraw the bitmap it shows, and
    // is created anew from the result.
    if (focus) {
      doc.Window->HideCaret();
      doc.Window->DestroyCaret();
    }
    if (!doc.Flag(dfApplyingPostActions)) UpdateCaretShape(doc);
    if (focus) CreateCaret(doc);
    // The point must be known before scrolling, and scrolling must be over before PlaceCaret,
    // which subtracts the scroll position.
    ComputeCaretPoint(doc);
    ScrollToCaret(doc, doc.Flag(dfTypingInsert) ? 3 : 0);
    const TPoint clamped = doc.ClampScrollPosition({doc.ScrollX, doc.ScrollY});
    if (clamped.X != doc.ScrollX) doc.ScrollTo(clamped);
    if (focus) {
      PlaceCaret(doc);
      doc.Window->UpdateCaretFlag();
    }
    if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  }
  // 5. The word being typed is checked once the caret has left it.
  if (doc.HasPendingWord &&
      (doc.HasSelection() || doc.Caret.Par != doc.PendingWord.Par || doc.Caret.Offset < doc.PendingWord.Offset ||
       doc.Caret.Offset > doc.PendingWord.Offset + doc.PendingWordLength))
    doc.SpellcheckLeftWord(true);
  // 6.
  doc.SetFlag(dfUntouched, false);
  if (!doc.Flag(dfFindSelecting)) doc.AutoScrollAnchor.Par = kMixed;
  // RememberedCell holds the first paragraph of a cell. It survives only while the caret is in a
  // table and its cell starts at that paragraph.
  if (doc.RememberedCell != kMixed) {
    bool keep = doc.Par(doc.Caret.Par)->Format[paTableNesting] > 0;
    if (keep) {
      TDocRange cell;
      GetCellRange(doc, doc.Caret.Par, cell);
      keep = cell.Start.Par == doc.RememberedCell;
    }
    if (!keep) doc.RememberedCell = kMixed;
  }
}

void MoveCaretTo(TDoc& doc, int32_t par, int32_t offset, uint32_t flags, int32_t line) {
  const int32_t count = doc.ParCount();
  if (count == 0) return;
  par = std::clamp(par, 0, count - 1);
  // The offset belonged to the paragraph asked for, so it restarts at 0 in the next one. The
  // search ends at the last paragraph even if that is a continuation too.
  while (par < count - 1 && IsMergedContinuationCell(doc, par)) {
    ++par;
    offset = 0;
  }
  TDocPos pos{par, std::clamp(offset, 0, std::max(0, doc.ParLength(par) - 1)), 0, line};
  // SetCaretPosition stores the position as given, so Page and Line are filled in beforehand.
  LocatePosition(doc, pos, false);
  SetCaretPosition(doc, pos, flags);
}

// Differs from InCancelableMouseMode only in the state mask; a ruler drag counts for both, and
// without a window both are false.
bool InMouseDragState(const TDoc& doc) {
  if (!doc.Window) return false;
  return (doc.Window->StateFlags() & dwsDragStates) != 0 || doc.Window->RulerDragging();
}

bool InCancelableMouseMode(const TDoc& doc) {
  if (!doc.Window) return false;
  return (doc.Window->StateFlags() & dwsCancelableStates) != 0 || doc.Window->RulerDragging();
}

}  // namespace qv
