// Customising the toolbars by direct manipulation while the Customize Toolbars dialog is open:
// dragging buttons and combo boxes within the toolbar being customised, dropping commands from
// the dialog's palette, dragging a command off its toolbar to remove it, and dragging the
// bottom border of a toolbar docked at a side to change its number of rows. Every change edits
// the active toolbar settings and leaves the rebuild to the dialog's idle step.
#include <algorithm>
#include <memory>

#include "framework/Forms.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

constexpr int32_t kVerticalSizeCursor = 3;
// System colours (0x80000000 + the colour index): highlight and its text, window text.
constexpr TColorRef kHighlightColor = 0x8000000D, kHighlightTextColor = 0x8000000E, kWindowTextColor = 0x80000008;

TCommandBar* CustomizeBarOf(TControl* control) {
  return dynamic_cast<TCommandBar*>(control ? control->Parent() : nullptr);
}

TCommandBar* CustomizeOwnerOf(TCommandBar* bar) { return bar && bar->IsPopupBar && bar->OwnerBar ? bar->OwnerBar : bar; }

// The bar takes drags: the toolbar being customised (or its pop-up's inner bar).
bool TakesToolbarDrags(TCommandBar& bar) {
  TCommandBar* owner = CustomizeOwnerOf(&bar);
  return ToolbarsBeingCustomised() && owner->Customisable && !owner->HintBeside && owner->Tag == CustomisedToolbar() &&
         CustomisedToolbar() >= 0;
}

bool ScreenPointOver(TControl* control, TPoint p) {
  if (!control || !control->Visible()) return false;
  if (auto* win = dynamic_cast<TWinControl*>(control); win && !win->HandleAllocated()) return false;
  const TPoint origin = control->ClientToScreen({0, 0});
  return p.X >= origin.X && p.Y >= origin.Y && p.X < origin.X + control->Width() && p.Y < origin.Y + control->Height();
}

// The pointer is over the control's own bar, its pop-up's inner bar or its owner bar.
bool OverOwnToolbar(TCommandBar* bar, TPoint p) {
  if (!bar) return false;
  return ScreenPointOver(bar, p) || ScreenPointOver(bar->PopupBar, p) || ScreenPointOver(bar->OwnerBar, p);
}

int32_t ListIndexOf(TControl* control) {
  if (auto* button = dynamic_cast<TCommandBarButton*>(control)) return button->ListIndex;
  if (auto* combo = dynamic_cast<TCommandBarComboBox*>(control)) return combo->ListIndex;
  return -1;
}

TDropPoint BarDropPoint(TCommandBar& bar, int32_t x, int32_t y) {
  const TToolbarMetrics& m = ToolbarMetrics();
  TDropPointInput in;
  in.Client = {bar.Width(), bar.Height()};
  in.X = x;
  in.Y = y;
  in.RowCount = std::max(bar.RowCount, 1);
  in.Spacing = m.Spacing;
  in.ButtonSize = m.ButtonSize;
  for (int32_t k = 0; k < bar.GetControlCount(); ++k) {
    TControl* child = bar.GetControl(k);
    auto* button = dynamic_cast<TCommandBarButton*>(child);
    if (button && button->IsDropDownPart) continue;
    if (!button && !dynamic_cast<TCommandBarComboBox*>(child)) continue;
    TRect r = child->GetBoundsRect();
    if (button && button->Partner) r.Right += m.ArrowWidth;
    in.Candidates.push_back({r, ListIndexOf(child)});
  }
  std::stable_sort(in.Candidates.begin(), in.Candidates.end(),
                   [](const TDropCandidate& a, const TDropCandidate& b) { return a.ListIndex < b.ListIndex; });
  if (bar.PopupBar) {
    int32_t first = -1;
    for (int32_t k = 0; k < bar.PopupBar->GetControlCount(); ++k) {
      const int32_t entry = ListIndexOf(bar.PopupBar->GetControl(k));
      if (entry >= 0 && (first < 0 || entry < first)) first = entry;
    }
    in.PopupFirstEntry = first;
  }
  return ComputeDropPoint(in);
}

// The insertion mark: a 2-pixel column inverted on the bar (drawing it again erases it).
struct TBarInsertionMark {
  TCommandBar* Bar = nullptr;
  TPoint At{};
};
TBarInsertionMark gBarInsertionMark;

void InvertMark(TCommandBar& bar, TPoint at) {
  if (!bar.HandleAllocated()) return;
  const gdi::HDC dc = win::GetDC(bar.Handle());
  if (!dc) return;
  gdi::PatBlt(dc, at.X, at.Y, 2, ToolbarMetrics().ButtonSize, gdi::DSTINVERT);
  win::ReleaseDC(bar.Handle(), dc);
}

void EraseInsertionMark() {
  if (gBarInsertionMark.Bar) InvertMark(*gBarInsertionMark.Bar, gBarInsertionMark.At);
  gBarInsertionMark.Bar = nullptr;
}

void ShowInsertionMark(TCommandBar& bar, TPoint at) {
  if (gBarInsertionMark.Bar == &bar && gBarInsertionMark.At == at) return;
  EraseInsertionMark();
  InvertMark(bar, at);
  gBarInsertionMark = {&bar, at};
}

// Whether the drop of source at (x, y) would be taken, and where.
bool AcceptsToolbarDrop(TCommandBar& bar, TControl* source, int32_t x, int32_t y, TDropPoint& drop) {
  if (!TakesToolbarDrags(bar) || !source) return false;
  TCommandBar* from = CustomizeBarOf(source);
  bar.DragFromPalette = from && from == CustomizePaletteBar();
  bar.DragFromSelf = from && (from == &bar || from == bar.PopupBar || (bar.IsPopupBar && from == bar.OwnerBar));
  drop = BarDropPoint(bar, x, y);
  if (drop.Position < 0) return false;
  if (bar.DragFromPalette) return true;
  return bar.DragFromSelf && AcceptsMove(drop.Position, ListIndexOf(source));
}

void ToolbarDragOver(TCommandBar& bar, TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  TDropPoint drop;
  accept = AcceptsToolbarDrop(bar, dynamic_cast<TControl*>(source), x, y, drop);
  if (state == dsDragLeave || !accept) {
    EraseInsertionMark();
    return;
  }
  ShowInsertionMark(bar, {drop.MarkX, drop.MarkY});
}

void ToolbarDragDrop(TCommandBar& bar, TPersistent* source, int32_t x, int32_t y) {
  EraseInsertionMark();
  auto* control = dynamic_cast<TControl*>(source);
  TDropPoint drop;
  TToolbarManager* manager = ToolbarManager();
  if (!manager || !AcceptsToolbarDrop(bar, control, x, y, drop)) return;
  const int32_t toolbar = CustomisedToolbar();
  if (bar.DragFromPalette)
    DropPaletteCommand(*manager, toolbar, control->Tag, drop.Position);
  else
    MoveToolbarCommand(manager->ActiveSettings(), toolbar, ListIndexOf(control), drop.Position);
  ToolbarRebuildPending() = true;
}

// The drag of a command: its cursors follow where the pointer is.
class TCommandBarDragControlObject : public TDragControlObject {
 public:
  using TDragControlObject::TDragControlObject;
  int32_t GetDragCursor(bool accepted, int32_t x, int32_t y) override {
    return ToolbarDragCursor(*Control(), accepted, {x, y});
  }
};
// One at a time; kept until the next drag starts (its drag's end still runs inside it).
std::unique_ptr<TCommandBarDragControlObject>& ToolbarDragObject() {
  static std::unique_ptr<TCommandBarDragControlObject> object;
  return object;
}

void StartToolbarDrag(TControl& control, TDragObject*& dragObject) {
  if (!ToolbarsBeingCustomised()) return;
  ToolbarDragObject() = std::make_unique<TCommandBarDragControlObject>(&control);
  dragObject = ToolbarDragObject().get();
}

// The end of a command's drag: off its toolbar (not dropped, not from the palette, not ended
// with Escape) the command leaves the toolbar.
void EndToolbarDrag(TControl& control, TControl* target) {
  EraseInsertionMark();
  TCommandBar* bar = CustomizeBarOf(&control);
  if (!bar || target || !ToolbarsBeingCustomised() || DragEndedByEscape()) return;
  if (bar == CustomizePaletteBar() || !TakesToolbarDrags(*bar)) return;
  TPoint pointer{};
  win::GetCursorPos(pointer);
  if (OverOwnToolbar(bar, pointer)) return;
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  RemoveToolbarCommand(manager->ActiveSettings(), CustomisedToolbar(), ListIndexOf(&control));
  ToolbarRebuildPending() = true;
}

}  // namespace

bool& DragEndedByEscape() {
  static bool ended = false;
  return ended;
}

int32_t ToolbarDragCursor(TControl& control, bool accepted, TPoint p) {
  if (accepted) return kDragAcceptCursor;
  if (OverOwnToolbar(CustomizeBarOf(&control), p) || ScreenPointOver(CustomizePaletteBar(), p)) return kDragRefuseCursor;
  return kDragRemoveCursor;
}

// ---- The controls pass their drags to their bar ---------------------------------------------

void TCommandBarButton::DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  if (auto* bar = CustomizeBarOf(this))
    ToolbarDragOver(*bar, source, x + Left(), y + Top(), state, accept);
  else
    accept = false;
}

void TCommandBarButton::DragDrop(TPersistent* source, int32_t x, int32_t y) {
  if (auto* bar = CustomizeBarOf(this)) ToolbarDragDrop(*bar, source, x + Left(), y + Top());
}

void TCommandBarButton::DoStartDrag(TDragObject*& dragObject) {
  StartToolbarDrag(*this, dragObject);
  // The button and its drop-down part show the down state while dragged.
  SetState(1);
  if (Partner) Partner->SetState(1);
}

void TCommandBarButton::DoEndDrag(TControl* target, int32_t, int32_t) {
  SetState(0);
  if (Partner) Partner->SetState(0);
  EndToolbarDrag(*this, target);
}

void TCommandBarComboBox::DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  if (auto* bar = CustomizeBarOf(this))
    ToolbarDragOver(*bar, source, x + Left(), y + Top(), state, accept);
  else
    accept = false;
}

void TCommandBarComboBox::DragDrop(TPersistent* source, int32_t x, int32_t y) {
  if (auto* bar = CustomizeBarOf(this)) ToolbarDragDrop(*bar, source, x + Left(), y + Top());
}

void TCommandBarComboBox::DoStartDrag(TDragObject*& dragObject) {
  StartToolbarDrag(*this, dragObject);
  SetColor(kHighlightColor);
  Font().ApplyColor(kHighlightTextColor);
}

void TCommandBarComboBox::DoEndDrag(TControl* target, int32_t, int32_t) {
  SetColor(clWindow);
  Font().ApplyColor(kWindowTextColor);
  EndToolbarDrag(*this, target);
}

void TCommandBar::DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) {
  ToolbarDragOver(*this, source, x, y, state, accept);
}

void TCommandBar::DragDrop(TPersistent* source, int32_t x, int32_t y) { ToolbarDragDrop(*this, source, x, y); }

// ---- The row border of a side toolbar -------------------------------------------------------

namespace {

bool RowBorderApplies(TCommandBar& bar) {
  auto* band = dynamic_cast<TCommandBarBand*>(bar.Parent());
  return band && band->DockedAtSide() && !bar.IsPopupBar && TakesToolbarDrags(bar);
}

// The resize line: 2 pixels high across the bar, inverted on the screen.
void InvertRowLine(TCommandBar& bar, int32_t screenY) {
  const TPoint origin = bar.ClientToScreen({0, 0});
  const gdi::HDC dc = win::GetDC(win::HWND{});
  if (!dc) return;
  gdi::PatBlt(dc, origin.X, screenY, bar.Width(), 2, gdi::DSTINVERT);
  win::ReleaseDC(win::HWND{}, dc);
}

}  // namespace

bool TCommandBar::InRowBorder(int32_t x, int32_t y) {
  return RowBorderApplies(*this) && x >= 3 && x < Width() - 3 && y >= Height() - 3 && y < Height();
}

void TCommandBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !InRowBorder(x, y)) return;
  if (shift & ssDouble) {
    if (TCustomizeToolbarsForm* form = CustomizeToolbarsForm()) {
      form->Model().ResetSideRows(Tag);
      form->PrepareResizing();
    }
    return;
  }
  ResizeGrab = Height() - y - 3;
  ResizeLineY = ClientToScreen({0, Height() - 3}).Y;
  InvertRowLine(*this, ResizeLineY);
  SetMouseCapture(true);
  ResizingRows = true;
}

void TCommandBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  if (!ResizingRows) return;
  const TToolbarMetrics& m = ToolbarMetrics();
  const int32_t top = ClientToScreen({0, 0}).Y;
  const int32_t now = SideRowsAtLine(ResizeLineY, top, m.Spacing, m.ButtonSize);
  const int32_t wanted = SideRowsWanted(y, ResizeGrab, m.Spacing, m.ButtonSize);
  if (now == wanted) return;
  InvertRowLine(*this, ResizeLineY);
  ResizeLineY = SideRowsLineY(top, wanted, m.Spacing, m.ButtonSize);
  InvertRowLine(*this, ResizeLineY);
}

void TCommandBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (!ResizingRows) return;
  InvertRowLine(*this, ResizeLineY);
  ResizingRows = false;
  SetMouseCapture(false);
  const TToolbarMetrics& m = ToolbarMetrics();
  const int32_t rows = std::max(1, SideRowsAtLine(ResizeLineY, ClientToScreen({0, 0}).Y, m.Spacing, m.ButtonSize));
  if (TCustomizeToolbarsForm* form = CustomizeToolbarsForm()) {
    form->Model().SetSideRows(Tag, rows);
    form->PrepareResizing();
  }
}

void TCommandBar::WMSetCursor(TMessageRecord& message) {
  TPoint p{};
  win::GetCursorPos(p);
  const TPoint local = ScreenToClient(p);
  if (!win::GetCapture() && InRowBorder(local.X, local.Y)) {
    if (TApp* app = Application()) win::SetCursor(app->GetCursor(kVerticalSizeCursor));
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

void TCommandBar::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!ResizingRows) return;
  InvertRowLine(*this, ResizeLineY);
  ResizingRows = false;
  SetMouseCapture(false);
}

}  // namespace qv
