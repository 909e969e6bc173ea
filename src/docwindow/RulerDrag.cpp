// Editing by mouse on the rulers: the press grabs an element (or acts at once), the moves
// drag it within its limits with a live ruler, a tip and a dotted guide line across the
// document window, and the release applies the change to the document as one edit.
#include <algorithm>
#include <cstdio>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Formatting.h"
#include "document/editing/SectionActions.h"
#include "document/layout/Columns.h"
#include "document/layout/LayoutScale.h"
#include "document/model/TabManager.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/GdiCache.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

constexpr TColorRef kRulerTipColor = 0x80000018;  // clInfoBk

// The margin value a dragged edge changes, by edge (0 left, 1 right, 2 top, 3 bottom) and
// what is edited.
int32_t* DraggedMarginField(TPageSetup& s, int32_t which, uint8_t part) {
  // The result points into the setup passed in, so the same lookup serves the working copy during
  // the moves and the request built on release.
  switch (which) {
    case 0: return &s.MarginLeft;
    case 1: return &s.MarginRight;
    // A header's band runs from HeaderDistance down to MarginTop, and a footer's from MarginBottom
    // to FooterDistance. The top and bottom edges therefore stand for different fields, and some
    // are measured from the opposite page edge.
    case 2: return part == repHeader ? &s.HeaderDistance : part == repFooter ? &s.MarginBottom : &s.MarginTop;
    default: return part == repHeader ? &s.MarginTop : part == repFooter ? &s.FooterDistance : &s.MarginBottom;
  }
}

}  // namespace

// ---- Messages ----

void TRuler::WMLButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  TDoc* doc = Document();
  TDocForm* form = Form();
  if (!doc || !form || !state_.Valid) return;
  if (TApp* app = Application()) app->CancelHint();
  // Guide lines are drawn later by inverting pixels of the form, so pending painting is done and
  // the caret hidden first. A pixel that changed between drawing and erasing would leave stray
  // dots.
  form->UpdateWindow();
  form->HideCaret();
  RemovePreviewTab();
  const TPoint point = LParamToPoint(message.LParam);
  const TRulerHit hit = HitTestPart(point);
  BeginDrag(hit, point);
}

void TRuler::WMMouseMove(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!Dragging()) return;
  const TPoint point = LParamToPoint(message.LParam);
  DragTo(point, true);
  // The pointer is in ruler coordinates; adding the ruler's own Left and Top turns it into form
  // coordinates.
  if (TDocForm* form = Form()) form->CheckAutoScroll(point.X + Left(), point.Y + Top(), false);
}

void TRuler::WMLButtonUp(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (Dragging()) {
    ApplyDrag();
    return;
  }
  // A press that acted at once, such as placing a tab, leaves no drag to apply, but it did hide
  // the caret.
  if (TDocForm* form = Form()) form->UpdateCaretFlag();
}

void TRuler::WMLButtonDblClk(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!state_.Valid) return;
  const TRulerHit hit = HitTestPart(LParamToPoint(message.LParam));
  ICommandManager& commands = CommandManager();
  switch (hit.Part) {
    // The second press of a fast pair arrives as a double-click instead of a button-down, so the
    // kind must step here too or quick clicking would skip every other press.
    case rpTabSelector:
      SetRulerTabKind((RulerTabKind() + 1) % 5);
      RepaintAllRulers();
      return;
    case rpBand:
    case rpTabStop:
    case rpBandColumn:
      if (!vertical_) {
        // A hit on a stop passes its index; a hit on the bare band passes kMixed because no stop
        // is meant.
        const int32_t index = hit.Part == rpTabStop ? hit.Tab : kMixed;
        commands.ExecuteCommandWithParam(kCmdTabsAtStop, TCommandParam::FromInt32(index));
        return;
      }
      // On the vertical ruler the band has no tabs, so it goes on to the page settings below.
      break;
    case rpFirstLineMarker:
    case rpHangingMarker:
    case rpLeftBox:
    case rpRightMarker:
      commands.ExecuteCommand(cmd::ParagraphFormat);
      return;
    case rpColumnGap:
    case rpGapLeftEdge:
    case rpGapGrip:
    case rpGapRightEdge:
      commands.ExecuteCommand(cmd::Columns);
      return;
    case rpCellEdge:
      commands.ExecuteCommand(cmd::TableProperties);
      return;
    default:
      break;
  }
  commands.ExecuteCommand(cmd::PageSettings);
}

void TRuler::WMRButtonDown(TMessageRecord& message) {
  if (TDocForm* form = Form()) form->CancelMode();
  // The drag ends without ApplyDrag, so nothing dragged so far reaches the document.
  CancelDrag();
  Inherited(ClassMessages(), message);
}

void TRuler::WMCancelMode(TMessageRecord& message) {
  CancelDrag();
  Inherited(ClassMessages(), message);
}

// Ends a drag in whatever state it is and may be called when none is running. The changes live
// only in work_ and drag_, so dropping them takes no undo in the document.
void TRuler::CancelDrag() {
  RemovePreviewTab();
  const bool wasDragging = Dragging();
  if (wasDragging) {
    HideDragTip();
    delete tip_;
    tip_ = nullptr;
    drag_.Mode = 0;
    EraseGuideLines();
    // While a release is being applied the refresh is skipped, because ApplyDrag refreshes after
    // its edit; refreshing here would show the old values in between.
    if (!drag_.Applying) {
      state_.Valid = false;
      if (TDoc* doc = Document()) RefreshFromDocument(*doc);
      else if (HandleAllocated()) PaintRuler();
    }
  }
  // After a drag this finds guideCount_ already zero and draws nothing; it matters only for lines
  // left without an active drag.
  EraseGuideLines();
  if (MouseCapture()) SetMouseCapture(false);
}

// Gives, in pixels, the gap between the ruler's near or far end and the band. Without a drag it
// returns 0x7FFF, so callers must not take the result as a real distance then.
int32_t TRuler::MarginDistance(bool atEnd) const {
  if (!Dragging()) return 0x7FFF;
  const TRulerGeometry g = Geometry();
  const int32_t extent = vertical_ ? Height() : Width();
  const int32_t near = vertical_ ? g.Band.Top : g.Band.Left;
  const int32_t far = vertical_ ? g.Band.Bottom : g.Band.Right;
  return atEnd ? extent - far : near;
}

// ---- The press ----

void TRuler::BeginDrag(const TRulerHit& hit, TPoint point) {
  // Each draggable part fills drag_ with its values at the press and sets Mode last, after its
  // checks. Parts that act at once, and failed checks, return before the capture is taken, so the
  // release has nothing to apply.
  TDoc* doc = Document();
  if (!doc) return;
  drag_ = TDragState();
  drag_.GrabOffset = hit.Offset;
  // The moves change only this copy. state_ keeps the values from the press, which the release
  // compares against and looks tabs up in.
  work_ = state_;
  const TRulerGeometry g = Geometry();
  switch (hit.Part) {
    case rpTabSelector:
      SetRulerTabKind((RulerTabKind() + 1) % 5);
      RepaintAllRulers();
      return;
    case rpLeftMarginEdge:
    case rpRightMarginEdge:
    case rpTopMarginEdge:
    case rpBottomMarginEdge: {
      // These numbers are the edge codes DraggedMarginField expects.
      const int32_t which = hit.Part == rpLeftMarginEdge ? 0 : hit.Part == rpRightMarginEdge ? 1
                            : hit.Part == rpTopMarginEdge ? 2 : 3;
      drag_.Which = which;
      drag_.StartValue = drag_.Value = *DraggedMarginField(work_.Setup, which, work_.EditPart);
      // The press distance: from the page edge to the band's edge on the dragged side.
      switch (which) {
        case 0: drag_.PressDistance = g.Band.Left - g.Page.Left; break;
        case 1: drag_.PressDistance = g.Page.Right - g.Band.Right; break;
        case 2:
          // In a footer this edge is MarginBottom, which is measured from the page bottom. The
          // distance comes from the value itself, since the gap to the page top would run the
          // wrong way; the header's lower edge below is the mirror case.
          drag_.PressDistance = work_.EditPart == repFooter ? ToPixels(drag_.StartValue) : g.Band.Top - g.Page.Top;
          break;
        default:
          drag_.PressDistance = work_.EditPart == repHeader ? ToPixels(drag_.StartValue) : g.Page.Bottom - g.Band.Bottom;
          break;
      }
      drag_.Mode = 1;
      break;
    }
    case rpBand:
      if (!vertical_ && !state_.NoParagraphMarks) AddTabAt(point.X);
      return;
    case rpFirstLineMarker:
    case rpHangingMarker:
    case rpLeftBox:
    case rpRightMarker:
      // Relies on the four marker parts being consecutive: 0 is the first line, 1 hanging, 2 the
      // left box and 3 the right marker. DragIndent, DragTipPosition and ApplyDrag all test these
      // numbers.
      drag_.Which = hit.Part - rpFirstLineMarker;
      drag_.Indents = ShownIndents();
      drag_.Mode = 2;
      break;
    case rpTabStop: {
      const TTabTable* table = TabManager().Table(state_.TabTable);
      if (!table || hit.Tab < 0 || hit.Tab >= table->Count()) return;
      drag_.TabIndex = hit.Tab;
      drag_.TabStart = drag_.TabPos = TabStopPosition((*table)[hit.Tab]);
      drag_.Mode = 3;
      break;
    }
    case rpGapLeftEdge:
    case rpGapRightEdge:
    case rpGapGrip: {
      const int32_t i = hit.Column;
      // A gap lies between column i and i + 1, so the last column has none: with three columns
      // only 0 and 1 pass.
      if (i < 0 || i + 1 >= state_.Columns.ColumnCount) return;
      // The grip also gets 1 here, but mode 5 never reads Which.
      drag_.Which = hit.Part == rpGapLeftEdge ? 0 : 1;
      drag_.Column = i;
      TColumnRecord a{}, b{};
      ComputeSectionColumn(state_.Columns, state_.Setup, i, a);
      ComputeSectionColumn(state_.Columns, state_.Setup, i + 1, b);
      drag_.Width = drag_.NewWidth = a.Width;
      drag_.Spacing = drag_.NewSpacing = a.SpaceAfter;
      drag_.NextWidth = drag_.NewNextWidth = b.Width;
      drag_.Mode = hit.Part == rpGapGrip ? 5 : 4;
      break;
    }
    default:
      return;
  }
  // With the capture, moves and the release still arrive here when the pointer leaves the ruler,
  // which pulling a tab off depends on.
  SetMouseCapture(true);
  PaintRuler();
  ShowDragTip(DragTipPosition());
}

void TRuler::AddTabAt(int32_t x) {
  TDoc* doc = Document();
  if (!doc) return;
  TTabTable table;
  // The stops are copied into a local table and that copy is changed; the table held by TabManager
  // is only read. Without a table of its own the paragraph starts from an empty one.
  if (const TTabTable* own = TabManager().Table(state_.TabTable)) table.AssignFrom(*own);
  if (table.Count() >= kMaxTabStops) {
    PaintRuler();
    char text[128];
    std::snprintf(text, sizeof text, kTabLimitMessage, static_cast<int>(kMaxTabStops));
    ShowWarning(text);
    return;
  }
  const int32_t pos = SnapCoordinate(ToTwips(x - IndentOrigin()), 0, nullptr, false);
  // A stop must lie after the indent origin, at most at the indent width, and not on an existing
  // stop; otherwise the click does nothing.
  if (pos <= 0 || pos > IndentWidth() || table.HasPosition(pos)) return;
  table.Add(PackTabStop(pos, RulerTabKind(), 0));
  // Add is followed by a sort before the table is interned, so the stops are in order whatever
  // place was clicked.
  table.Sort();
  TTabRequest request;
  request.DefaultTabWidth = doc->DefaultTabWidth;
  request.TabTable = TabManager().Intern(table);
  doc->PerformAction(6, TActionArgs().Add(&request));
  PlayEventSound(kRulerSoundPlaceTab);
  state_.Valid = false;
  RefreshFromDocument(*doc);
}

// ---- The moves ----

void TRuler::DragTo(TPoint point, bool alt) {
  (void)alt;
  // Taking off the grab offset keeps the element at the same distance from the pointer as at the
  // press, so it doesn't jump on the first move.
  const int32_t p = (vertical_ ? point.Y : point.X) - drag_.GrabOffset;
  switch (drag_.Mode) {
    case 1: DragMargin(p); break;
    case 2: DragIndent(p); break;
    case 3: DragTab({point.X - drag_.GrabOffset, point.Y}); break;
    case 4:
    case 5: DragColumns(p); break;
    default: return;
  }
  PaintRuler();
  // A tab pulled off the ruler has had its tip and guide line removed by DragTab; showing the tip
  // again would bring them back.
  if (drag_.Mode == 3 && drag_.DraggedOff) return;
  ShowDragTip(DragTipPosition());
}

// Turns the pointer into a distance from the page edge the field is measured from, then snaps and
// limits it. Text width and columns are refitted in the working copy so the ruler shows the result
// live.
void TRuler::DragMargin(int32_t p) {
  const TRulerGeometry g = Geometry();
  TPageSetup& s = work_.Setup;
  const uint8_t part = work_.EditPart;
  int32_t distance;
  switch (drag_.Which) {
    case 0: distance = p - g.Page.Left; break;
    case 1: distance = g.Page.Right - p; break;
    case 2: distance = part == repFooter ? g.Page.Bottom - p : p - g.Page.Top; break;
    default: distance = part == repHeader ? p - g.Page.Top : g.Page.Bottom - p; break;
  }
  int32_t value;
  if (distance < 0) {
    value = 0;
  } else {
    // The change since the press is added to the starting value, so an unmoved pointer adds
    // nothing and pixel rounding can't shift the margin. If a pixel is 15 twips, a press at 96
    // pixels on 1440 and a move to 100 give 1440 + 60 = 1500 before snapping.
    value = drag_.PressDistance == 0 ? ToTwips(distance)
                                     : drag_.StartValue + ToTwips(distance - drag_.PressDistance);
    value = SnapCoordinate(value, drag_.StartValue, nullptr, true);
  }
  int32_t* field = DraggedMarginField(s, drag_.Which, part);
  int32_t limit;
  // Opposite margins must leave at least 180 twips between them. On a page 12240 wide with a right
  // margin of 1440, the left one stops at 10620. Header and footer distances are capped at 40
  // percent of the page height instead.
  if (field == &s.MarginLeft) limit = s.PageWidth - s.MarginRight - 180;
  else if (field == &s.MarginRight) limit = s.PageWidth - s.MarginLeft - 180;
  else if (field == &s.MarginTop) limit = s.PageHeight - s.MarginBottom - 180;
  else if (field == &s.MarginBottom) limit = s.PageHeight - s.MarginTop - 180;
  else limit = static_cast<int32_t>(int64_t{s.PageHeight} * 40 / 100);
  // The inner max keeps the upper bound from falling below zero, since std::clamp is undefined
  // when its bounds are reversed.
  value = std::clamp(value, 0, std::max(0, limit));
  // While a footer is edited the bottom margin keeps room for the footer.
  if (part == repFooter && field == &s.MarginBottom && value < work_.FooterHeight + s.FooterDistance)
    return;
  if (value == *field) return;
  *field = value;
  drag_.Value = value;
  // Must come before FitColumnWidths, which is handed this setup to fit the columns to.
  s.TextWidth = s.PageWidth - s.MarginLeft - s.MarginRight;
  FitColumnWidths(work_.Columns, s);
  PlayEventSound(kRulerSoundMargin);
}

void TRuler::DragIndent(int32_t p) {
  // Positions here are twips from the indent origin. Left counts from that origin, First counts
  // from Left, and Right counts inward from the far end.
  const int32_t pos = ToTwips(p - IndentOrigin());
  const int32_t width = IndentWidth();
  const int32_t leftMargin = work_.Setup.MarginLeft;
  const int32_t rightMargin = work_.Setup.MarginRight;
  TRulerIndents v = drag_.Indents;
  switch (drag_.Which) {
    case 0: {
      // Snapping works on the marker's absolute position, Left + First, and Left is taken off
      // again afterwards. The bounds keep the first line between the page's left edge and the
      // indent width: with Left 720 and a margin of 1440, First can't go below -2160.
      int32_t first = SnapCoordinate(pos, v.Left + v.First, nullptr, true) - v.Left;
      first = std::min(first, width - v.Left);
      first = std::max(first, -(v.Left + leftMargin));
      v.First = first;
      break;
    }
    case 1:
    case 2: {
      const int32_t left = std::clamp(SnapCoordinate(pos, v.Left, nullptr, true), -leftMargin, width);
      // The hanging marker leaves the first line where it stands. With Left 720 and First -360,
      // moving Left to 1080 makes First -720, so the line still starts at 360. The left box keeps
      // First, so both move together.
      if (drag_.Which == 1) v.First = drag_.Indents.Left + drag_.Indents.First - left;
      v.Left = left;
      break;
    }
    default:
      // A negative right indent reaches into the right margin, at most by that margin's width.
      v.Right = std::clamp(SnapCoordinate(width - pos, v.Right, nullptr, true), -rightMargin, width);
      break;
  }
  if (v == drag_.Indents) return;
  drag_.Indents = v;
  PlayEventSound(kRulerSoundDragBox);
}

void TRuler::DragTab(TPoint point) {
  const TRulerGeometry g = Geometry();
  const int32_t pos = SnapCoordinate(ToTwips(point.X - IndentOrigin()), drag_.TabStart, nullptr, true);
  const bool inZone = point.X >= g.TabZone.Left && point.X < g.TabZone.Right && point.Y >= 0 &&
                      point.Y < Height();
  // Leaving the tab zone, or going to the origin or before it, marks the tab for removal. Tip and
  // line are taken away once, on the first such move, and TabPos keeps its last value.
  if (!inZone || pos <= 0) {
    if (!drag_.DraggedOff) {
      drag_.DraggedOff = true;
      EraseGuideLines();
      HideDragTip();
    }
    return;
  }
  // A move onto another stop is ignored, because the release removes and adds stops by position
  // and two on one spot couldn't be told apart.
  const std::vector<int32_t> tabs = TabPositions();
  for (size_t i = 0; i < tabs.size(); ++i)
    if (static_cast<int32_t>(i) != drag_.TabIndex && tabs[i] == pos) return;
  drag_.DraggedOff = false;
  if (pos == drag_.TabPos) return;
  drag_.TabPos = pos;
  PlayEventSound(kRulerSoundDragTab);
}

// Works from the widths stored at the press, not from the last move, so rounding doesn't build up.
// Mode 4 moves one edge of the gap and changes the spacing; mode 5 moves the whole gap and trades
// width between its two columns.
void TRuler::DragColumns(int32_t p) {
  const TRulerGeometry g = Geometry();
  TSectFormat& f = work_.Columns;
  const int32_t i = drag_.Column;
  if (i < 0 || i + 1 >= f.ColumnCount) return;
  const int32_t oldSpacing = drag_.NewSpacing;
  const int32_t oldWidth = drag_.NewWidth;
  TColumnRecord a{};
  ComputeSectionColumn(f, work_.Setup, i, a);
  const int32_t columnStart = g.Band.Left + ToPixels(a.Left);
  if (drag_.Mode == 4 && f.EqualWidths) {
    // The multiple of the step that puts the dragged edge nearest the pointer.
    const int32_t step = RulerSpacingStep(work_.Unit);
    const int32_t textWidth = std::max(0, work_.Setup.TextWidth);
    int32_t best = f.ColumnSpacing;
    int32_t bestDistance = INT32_MAX;
    TSectFormat trial = f;
    // With equal widths a new spacing resizes all the columns, so each multiple of the step is
    // laid out in the trial copy and the edge it gives is compared with the pointer. A step of 180
    // and a text width of 9000 make 51 trials, from 9000 down to 0.
    for (int32_t k = textWidth / step; k >= 0; --k) {
      trial.ColumnSpacing = k * step;
      TColumnRecord x{}, y{};
      ComputeSectionColumn(trial, work_.Setup, i, x);
      ComputeSectionColumn(trial, work_.Setup, i + 1, y);
      const int32_t edge = g.Band.Left + (drag_.Which == 0 ? ToPixels(x.Left + x.Width) : ToPixels(y.Left));
      const int32_t d = std::abs(edge - p);
      // On a tie the spacing from the press wins, so a small movement doesn't change it
      // needlessly.
      if (d < bestDistance || (d == bestDistance && trial.ColumnSpacing == drag_.Spacing)) {
        best = trial.ColumnSpacing;
        bestDistance = d;
      }
    }
    f.ColumnSpacing = best;
    TColumnRecord x{};
    ComputeSectionColumn(f, work_.Setup, i, x);
    // Read back from the laid-out column, so the tip shows the spacing really in effect.
    drag_.NewSpacing = x.SpaceAfter;
    drag_.NewWidth = x.Width;
  } else if (drag_.Mode == 4) {
    int32_t spacing;
    if (drag_.Which == 1) {
      const int32_t columnEnd = columnStart + ToPixels(drag_.Width);
      spacing = SnapCoordinate(ToTwips(p - columnEnd), drag_.Spacing, nullptr, true);
      // Spacing and the next column share a fixed sum, and the gap may take four fifths of it at
      // most. With 720 and 4320 the sum is 5040, the spacing stops at 4032 and the column keeps
      // 1008.
      spacing = std::clamp(spacing, 0, (drag_.Spacing + drag_.NextWidth) * 4 / 5);
      drag_.NewNextWidth = drag_.Spacing + drag_.NextWidth - spacing;
      drag_.NewWidth = drag_.Width;
    } else {
      // For the left edge the next column's start is the fixed point, so the gap is measured back
      // from it and column i gives or takes the difference.
      const int32_t nextStart = columnStart + ToPixels(drag_.Width + drag_.Spacing);
      spacing = SnapCoordinate(ToTwips(nextStart - p), drag_.Spacing, nullptr, true);
      spacing = std::clamp(spacing, 0, (drag_.Width + drag_.Spacing) * 4 / 5);
      drag_.NewWidth = drag_.Width + drag_.Spacing - spacing;
      drag_.NewNextWidth = drag_.NextWidth;
    }
    drag_.NewSpacing = spacing;
    f.Columns[static_cast<size_t>(i)].Width = drag_.NewWidth;
    f.Columns[static_cast<size_t>(i)].SpaceAfter = spacing;
    f.Columns[static_cast<size_t>(i + 1)].Width = drag_.NewNextWidth;
  } else {
    // The pointer marks the middle of the gap, so half the spacing comes off to get the column's
    // end.
    int32_t width = SnapCoordinate(ToTwips(p - columnStart) - drag_.Spacing / 2, drag_.Width, nullptr, true);
    // Neither column may shrink below 720 twips, unless it was narrower at the press; then that
    // width is its floor. Widths of 500 and 3000 allow the first column 500 to 2780.
    width = std::max(width, std::min(720, drag_.Width));
    width = std::min(width, std::max(drag_.Width + drag_.NextWidth - 720, drag_.Width));
    drag_.NewWidth = width;
    drag_.NewNextWidth = drag_.Width + drag_.NextWidth - width;
    f.Columns[static_cast<size_t>(i)].Width = width;
    f.Columns[static_cast<size_t>(i + 1)].Width = drag_.NewNextWidth;
    if (width != oldWidth) PlayEventSound(kRulerSoundMargin);
    return;
  }
  if (drag_.NewSpacing != oldSpacing) PlayEventSound(kRulerSoundMargin);
}

// ---- The release ----

void TRuler::EndDocumentMouseMode() {
  // The flag makes CancelDrag clear tip, lines and capture without reading the document back,
  // whether it is reached through the form or by the direct call.
  drag_.Applying = true;
  if (TDocForm* form = Form()) form->CancelMode();
  CancelDrag();
  drag_.Applying = false;
}

void TRuler::ApplyDrag() {
  TDoc* doc = Document();
  // Copies are taken because ending the mouse mode clears drag_.Mode, and the values are still
  // needed for the edit afterwards.
  const TDragState d = drag_;
  const TRulerModeInfo w = work_;
  if (!doc) {
    EndDocumentMouseMode();
    return;
  }
  switch (d.Mode) {
    case 1: {
      if (d.Value == d.StartValue) break;
      TSectionsRequest request;
      request.Selector = sfPageSetup;
      TPageSetup& r = request.PageSetup;
      // Only the dragged field gets a real value below; the rest carry kMixed, so the request
      // doesn't impose the ruler's other measurements on the sections.
      for (int32_t* v : {&r.PageWidth, &r.PageHeight, &r.MarginLeft, &r.MarginRight, &r.MarginTop,
                         &r.MarginBottom, &r.HeaderDistance, &r.FooterDistance, &r.TextWidth})
        *v = kMixed;
      int32_t which = d.Which;
      // With swapped margins the edge shown on the left belongs to the stored right margin and the
      // reverse. Top and bottom keep their codes.
      if (w.MarginsSwapped && which <= 1) which = 1 - which;
      int32_t value = d.Value;
      int32_t* field = DraggedMarginField(r, which, w.EditPart);
      // The header's or footer's room stays free.
      if (w.EditPart == repFooter && field == &r.MarginBottom) {
        // A bottom margin too small for the footer falls back to the value at the press. With a
        // footer height of 500 and a distance of 720, 1200 is refused because 1220 is needed.
        const int32_t need = w.FooterHeight + state_.Setup.FooterDistance;
        if (value < need || (value > d.StartValue && value <= need)) value = d.StartValue;
      } else if (w.EditPart == repHeader && field == &r.MarginTop) {
        const int32_t need = w.FooterHeight + state_.Setup.HeaderDistance;
        if (value < need || (value > d.StartValue && value <= need)) value = d.StartValue;
      }
      *field = value;
      EndDocumentMouseMode();
      TDocRange caret{doc->Caret, doc->Caret};
      const TDocRange run = doc->ExpandToPageSetupRun(caret);
      FormatSections(*doc, atThisSection, &run, request);
      state_.Valid = false;
      RefreshFromDocument(*doc);
      return;
    }
    case 2: {
      EndDocumentMouseMode();
      TParFormat format = MixedParFormat();
      // The right marker sets the right indent alone. The others send First and Left together,
      // because the hanging marker changes both.
      if (d.Which == 3) {
        format[paRightIndent] = d.Indents.Right;
      } else {
        format[paFirstIndent] = d.Indents.First;
        format[paLeftIndent] = d.Indents.Left;
      }
      TPooledFragment fragment(GetSelectedParagraphs(*doc));
      doc->PerformAction(1, TActionArgs().Add(fragment.get()).AddNil().Add(&format));
      state_.Valid = false;
      RefreshFromDocument(*doc);
      return;
    }
    case 3: {
      if (!d.DraggedOff && d.TabPos == d.TabStart) break;
      const TTabTable* own = TabManager().Table(state_.TabTable);
      if (!own || d.TabIndex < 0 || d.TabIndex >= own->Count()) break;
      // Kind and leader are read before the stop is removed, so the moved stop keeps them.
      const TTabStop stop = UnpackTabStop((*own)[d.TabIndex]);
      TTabTable table;
      table.AssignFrom(*own);
      table.Remove(d.TabStart);
      // For a tab dragged off nothing is added back, which makes the move a deletion.
      if (!d.DraggedOff) table.Add(PackTabStop(d.TabPos, stop.Kind, stop.Leader));
      table.Sort();
      TTabRequest request;
      request.DefaultTabWidth = doc->DefaultTabWidth;
      request.TabTable = TabManager().Intern(table);
      doc->PerformAction(6, TActionArgs().Add(&request));
      PlayEventSound(kRulerSoundPlaceTab);
      EndDocumentMouseMode();
      state_.Valid = false;
      RefreshFromDocument(*doc);
      return;
    }
    case 4:
    case 5: {
      // state_ still holds the columns from the press, so a drag that ended where it began makes
      // no edit.
      if (ColumnSettingsEqual(w.Columns, state_.Columns)) break;
      EndDocumentMouseMode();
      TSectionsRequest request;
      request.Selector = sfSectionFormat;
      request.Format = w.Columns;
      // A selection counts only when the caret is in story 0; otherwise just the current section
      // is changed.
      const bool selected = doc->HasSelection() && doc->StoryOfParagraph(doc->Caret.Par) == 0;
      FormatSections(*doc, selected ? atSelectedSections : atThisSection, nullptr, request);
      state_.Valid = false;
      RefreshFromDocument(*doc);
      return;
    }
    default:
      break;
  }
  EndDocumentMouseMode();
}

// ---- Guide lines and the drag tip ----

void TRuler::ToggleGuideLine(int32_t position, bool light) {
  TDocForm* form = Form();
  if (!form || !form->HandleAllocated()) return;
  gdi::HDC dc = win::GetDC(form->Handle());
  if (!dc) return;
  const TRect client = form->GetClientRect();
  if (!vertical_) {
    const int32_t x = Left() + position;
    for (int32_t y = 0; y < client.Bottom; ++y) {
      const int32_t k = y % 8;
      // Of every eight pixels the main line inverts those at 0, 2 and 4, and a light line only the
      // one at 0.
      if (light ? k == 0 : (k == 0 || k == 2 || k == 4)) gdi::PatBlt(dc, x, y, 1, 1, gdi::DSTINVERT);
    }
  } else {
    const int32_t y = Top() + position;
    for (int32_t x = 0; x < client.Right; ++x) {
      const int32_t k = x % 8;
      if (light ? k == 0 : (k == 0 || k == 2 || k == 4)) gdi::PatBlt(dc, x, y, 1, 1, gdi::DSTINVERT);
    }
  }
  win::ReleaseDC(form->Handle(), dc);
}

// Repeats each recorded line with its own position and weight, then empties the list. A second
// call therefore can't draw the lines again.
void TRuler::EraseGuideLines() {
  for (int32_t i = guideCount_ - 1; i >= 0; --i)
    ToggleGuideLine(guides_[static_cast<size_t>(i)], guideLight_[static_cast<size_t>(i)]);
  guideCount_ = 0;
}

// Takes the place from the snapped and limited values, not from the pointer, so the guide line
// stands where the element will land. The result is in pixels along the ruler.
int32_t TRuler::DragTipPosition() const {
  const TRulerGeometry g = Geometry();
  switch (drag_.Mode) {
    case 1:
      switch (drag_.Which) {
        case 0: return g.Band.Left;
        case 1: return g.Band.Right;
        case 2: return g.Band.Top;
        default: return g.Band.Bottom;
      }
    case 2: {
      const int32_t origin = IndentOrigin();
      const TRulerIndents& v = drag_.Indents;
      if (drag_.Which == 0) return origin + ToPixels(v.Left + v.First);
      if (drag_.Which == 3) return origin + ToPixels(IndentWidth() - v.Right);
      return origin + ToPixels(v.Left);
    }
    case 3:
      return IndentOrigin() + ToPixels(drag_.TabPos);
    case 4:
    case 5: {
      TColumnRecord a{};
      ComputeSectionColumn(work_.Columns, work_.Setup, drag_.Column, a);
      const int32_t end = g.Band.Left + ToPixels(a.Left + a.Width);
      // The grip's line runs through the middle of the gap, matching the half spacing taken off in
      // DragColumns.
      if (drag_.Mode == 5) return end + ToPixels(a.SpaceAfter) / 2;
      return drag_.Which == 0 ? end : end + ToPixels(a.SpaceAfter);
    }
    default:
      return 0;
  }
}

std::string TRuler::DragValueText() const {
  const int32_t unit = work_.Unit;
  switch (drag_.Mode) {
    case 1: return TwipsToUnitText(drag_.Value, unit);
    case 2:
      switch (drag_.Which) {
        case 0: return TwipsToUnitText(drag_.Indents.First, unit);
        case 3: return TwipsToUnitText(drag_.Indents.Right, unit);
        default: return TwipsToUnitText(drag_.Indents.Left, unit);
      }
    case 3: return TwipsToUnitText(drag_.TabPos, unit);
    case 4: return TwipsToUnitText(drag_.NewSpacing, unit);
    // Moving the gap changes two columns, so both widths are shown, left one first.
    case 5: return TwipsToUnitText(drag_.NewWidth, unit) + "     " + TwipsToUnitText(drag_.NewNextWidth, unit);
    default: return {};
  }
}

void TRuler::HideDragTip() {
  if (tip_ && tip_->HandleAllocated()) win::ShowWindow(tip_->Handle(), win::SW_HIDE);
  tipShown_ = false;
  // Together with the cleared flag this makes the next ShowDragTip draw afresh, even at the same
  // place.
  tipPosition_ = INT32_MIN;
}

void TRuler::ShowDragTip(int32_t position) {
  const std::string text = DragValueText();
  // An unchanged tip is left alone, which avoids flicker when the pointer moves within one snap
  // step.
  if (tipShown_ && position == tipPosition_ && text == tipText_) return;
  // The old lines go while their positions are still on record; the new ones take over the same
  // slots.
  EraseGuideLines();
  if (!tip_) {
    tip_ = new THintWindow(nullptr);
    tip_->SetColor(kRulerTipColor);
  } else {
    HideDragTip();
  }
  tipText_ = text;
  tipPosition_ = position;
  // Widens byte by byte, which is right only for plain ASCII text.
  std::u16string wide(text.begin(), text.end());
  // The rectangle is used for its size only; the position is set below, 20 pixels beyond the ruler
  // on the document's side.
  TRect r = tip_->CalcHintRect(1000, wide);
  TPoint at = vertical_ ? ClientToScreen(TPoint{Width() + 20, position + 1})
                        : ClientToScreen(TPoint{position + 1, Height() + 20});
  // The two widths are centred on the line, so each stands on the side of its own column.
  if (drag_.Mode == 5 && !vertical_) at.X -= r.Width() / 2;
  r = {at.X, at.Y, at.X + r.Width(), at.Y + r.Height()};
  tip_->ActivateHint(r, wide);
  tipShown_ = true;
  // The main guide line, and in a column move two light lines at the gap's edges.
  auto add = [&](int32_t pos, bool light) {
    // There is room for three lines: the main one and the two at the gap's edges.
    if (guideCount_ >= 3) return;
    ToggleGuideLine(pos, light);
    guides_[static_cast<size_t>(guideCount_)] = pos;
    guideLight_[static_cast<size_t>(guideCount_)] = light;
    ++guideCount_;
  };
  add(position, false);
  if (drag_.Mode == 5) {
    const int32_t half = ToPixels(drag_.Spacing) / 2;
    // In a narrow gap the light lines would crowd the main one and are left out. A gap of 48
    // pixels puts them 24 to either side.
    if (half > 3) {
      add(position - half, true);
      add(position + half, true);
    }
  }
}

}  // namespace qv
