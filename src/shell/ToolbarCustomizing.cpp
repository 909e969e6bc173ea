/*
 * Works out where the advanced tooltip goes, where a dragged command lands and how many rows a
 * side toolbar gets, and keeps the rules of the customising dialog. A drag runs from
 * ComputeDropPoint, which turns the pointer into a list position, to the functions that edit the
 * toolbar's own command list and mark the settings modified. TCustomizeToolbarsModel copies the
 * settings when built, changes the live ones through its setters, and puts the copies back in
 * Close(false). The clicked toolbar and two pending flags sit in one static record, which the
 * model clears on opening and on closing.
 */
#include "shell/ToolbarCustomizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ScreenScaled.h"
#include "shell/CommandBar.h"
#include "shell/CommandTable.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

// Not const, because the TScreenScaled objects below are given these two variables. The accessors
// read them at each call, so callers should go through those rather than assume 300 and 100.
int32_t gExtHintStartWidth = 300;
int32_t gExtHintLeastWidth = 100;
const TScreenScaled gExtHintStartWidthScaled(gExtHintStartWidth);
const TScreenScaled gExtHintLeastWidthScaled(gExtHintLeastWidth);

struct TCustomiseExtra {
  int32_t Clicked = -1;
  bool ResizeSetupPending = false;
  bool RebuildPending = false;
};
TCustomiseExtra& CustomiseExtra() {
  static TCustomiseExtra extra;
  return extra;
}

// The entries of a list up to its end mark (0).
size_t ListLength(const std::vector<int32_t>& list) {
  // Entries behind the first 0 don't count, and a list without a 0 counts whole: {5, 9, 0, 7} has
  // length 2, {5, 9} also 2.
  const auto end = std::find(list.begin(), list.end(), 0);
  return static_cast<size_t>(end - list.begin());
}

// Negative positions go to the front and those past the end to the end, before the 0 mark if there
// is one. That is how kDropAtEnd appends without a case of its own.
void InsertEntry(std::vector<int32_t>& list, int32_t position, int32_t id) {
  const size_t length = ListLength(list);
  const size_t at = position < 0 ? 0 : std::min(static_cast<size_t>(position), length);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), id);
}

// The end mark and whatever follows it can't be erased, since the position is checked against
// ListLength and not against the vector's size.
bool EraseEntry(std::vector<int32_t>& list, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= ListLength(list)) return false;
  list.erase(list.begin() + position);
  return true;
}

bool ValidToolbar(int32_t toolbar) { return toolbar >= 0 && toolbar < kToolbarCount; }

}  // namespace

// ---- The advanced tooltip -------------------------------------------------------------------

int32_t ExtHintStartWidth() { return gExtHintStartWidth; }
int32_t ExtHintLeastWidth() { return gExtHintLeastWidth; }

// Tries one step narrower at a time and stops at the first width that needs more lines. A text of
// 2 lines at 300 that breaks into 3 at 215 ends with width 220. The loop condition asks for a
// whole step above the least width, so 105 may still become 100 but 104 stays.
TExtHintSize NarrowExtHint(const std::function<int32_t(int32_t width)>& lineCount) {
  TExtHintSize size{ExtHintStartWidth(), lineCount(ExtHintStartWidth())};
  while (size.Width >= ExtHintLeastWidth() + kExtHintStep) {
    if (lineCount(size.Width - kExtHintStep) > size.Lines) break;
    size.Width -= kExtHintStep;
  }
  return size;
}

TPoint PlaceExtHint(const TExtHintPlaceInput& in) {
  const int32_t w = in.Size.cx, h = in.Size.cy;
  const TRect& bar = in.Bar;
  TPoint p{};
  // A bar docked at a side puts the tooltip next to the bar, 3 pixels off, on the side away from
  // the docking edge.
  if (in.DockedAtSide && in.HasPopup && !in.HintBeside) {
    p.X = in.DockedLeft ? bar.Right + 3 : bar.Left - w - 3;
    const bool besidePopup = (in.Banners || in.PopupHasControls) && (!in.Customising || in.IsCustomisedBar);
    if (besidePopup) {
      p.Y = (in.Banners ? in.Banner.Bottom : in.Popup.Bottom) + 3;
      // Too near the bottom of the work area (30 pixels are kept free), the tooltip moves above
      // the pop-up, even when it was first placed under the banner.
      if (p.Y + h > in.Work.Bottom - 30) p.Y = in.Popup.Top - h - 3;
    } else {
      p.Y = std::min(in.Pointer.Y, in.Work.Bottom - h - 30);
    }
    return p;
  }
  const bool atPointer = in.ClassicToolbar || (in.HasPopup && !in.Banners && !in.PopupHasControls);
  if (atPointer) {
    p.X = in.Pointer.X;
  } else {
    int32_t width = bar.Width();
    // An open pop-up's banner may be wider than the bar. The wider of the two counts, so that the
    // tooltip starts to the right of both.
    if (in.PopupOpen && in.BannerShown) width = std::max(width, in.Banner.Width());
    p.X = bar.Left + 2 + width;
  }
  // The flip to the left comes before the clamp to the work area's left edge, so that edge wins
  // when neither side has room.
  if (p.X + w > in.Work.Right) p.X = bar.Left - w - 2;
  p.X = std::max(p.X, in.Work.Left);
  p.Y = (in.HintBeside ? bar.Top : bar.Bottom + 3);
  if (in.ClassicToolbar && in.PopupOpen) p.Y += in.Popup.Height();
  // With a bar from 900 to 930, a tooltip 100 high and a work area ending at 1040, Y starts at
  // 933. Since 1033 lies below 1010, it flips to 900 - 100 - 3 = 797.
  if (p.Y + h > in.Work.Bottom - 30) p.Y = bar.Top - h - 3;
  return p;
}

// ---- Dragging commands ----------------------------------------------------------------------

TDropPoint ComputeDropPoint(const TDropPointInput& in) {
  TDropPoint drop;
  // Outside the client area the default result goes back, whose Position of -1 means no drop.
  if (in.X < 0 || in.Y < 0 || in.X >= in.Client.cx || in.Y >= in.Client.cy) return drop;
  const int32_t m = in.Spacing, b = in.ButtonSize;
  const int32_t pitch = std::max(b + m, 1);
  // With spacing 3 and buttons of 22 the pitch is 25. Y = 60 gives (60 - 3) / 25 = 2, which a bar
  // of two rows clamps to row 1, reaching from 28 to 50.
  const int32_t row = std::clamp((in.Y - m) / pitch, 0, std::max(in.RowCount - 1, 0));
  const int32_t top = m + row * pitch, bottom = top + b;
  // These values stand when the row holds no candidate: the mark goes to the row's left end and
  // the command to the end of the list.
  drop.MarkY = top;
  drop.Position = kDropAtEnd;
  drop.MarkX = m;
  int32_t best = -1, bestDistance = 0;
  const auto count = static_cast<int32_t>(in.Candidates.size());
  for (int32_t i = count - 1; i >= 0; --i) {
    const TRect& r = in.Candidates[static_cast<size_t>(i)].Bounds;
    const int32_t centre = (r.Top + r.Bottom) / 2;
    // A control belongs to the row that contains its vertical centre, so a combo box of another
    // height than the buttons is still found.
    if (centre < top || centre > bottom) continue;
    const int32_t distance =
        in.X >= r.Left && in.X < r.Right ? 0 : std::min(std::abs(in.X - r.Left), std::abs(in.X - r.Right));
    // Walking back, an earlier control takes a tie.
    if (best < 0 || distance <= bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (best >= 0) {
    const TDropCandidate& c = in.Candidates[static_cast<size_t>(best)];
    // The nearer edge decides between before and after; a pointer exactly in the middle counts as
    // after.
    if (std::abs(in.X - c.Bounds.Left) < std::abs(c.Bounds.Right - in.X)) {
      drop.MarkX = c.Bounds.Left - m / 2;
      drop.Position = c.ListIndex;
    } else {
      drop.MarkX = c.Bounds.Right + m / 2;
      // Takes the next candidate's entry instead of adding 1, because entries that are no
      // candidates may lie between. With candidates at entries 4 and 6, a drop behind the first
      // gives 6.
      drop.Position = best + 1 < count ? in.Candidates[static_cast<size_t>(best + 1)].ListIndex : kDropAtEnd;
    }
  }
  // The end of the main bar is not the end of the list when a pop-up bar holds the rest. Inserting
  // before the pop-up's first entry keeps the command on the bar it was dropped on.
  if (drop.Position == kDropAtEnd && in.PopupFirstEntry >= 0) drop.Position = in.PopupFirstEntry;
  return drop;
}

std::vector<int32_t>& OwnCommandList(TToolbarSettings& settings, int32_t toolbar) {
  auto& slot = settings.CommandLists[static_cast<size_t>(std::clamp(toolbar, 0, kToolbarCount - 1))];
  if (!slot) {
    // The copy stops at the end mark, so an own list starts without one. It is built completely
    // before the slot is filled, as the shown list is looked up through the same settings.
    const std::vector<int32_t>& shown = settings.CommandListOf(toolbar);
    slot = std::make_unique<std::vector<int32_t>>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(ListLength(shown)));
  }
  return *slot;
}

void DropPaletteCommand(TToolbarManager& manager, int32_t toolbar, int32_t id, int32_t position) {
  if (!ValidToolbar(toolbar)) return;
  TToolbarSettings& settings = manager.ActiveSettings();
  // The insertion comes first, so that the minimum width below is asked for with the new command
  // already on the list.
  InsertEntry(OwnCommandList(settings, toolbar), position, id);
  int32_t& stored = settings.Widths[static_cast<size_t>(toolbar)];
  const int32_t least = manager.MinToolbarWidth(toolbar);
  // A stored width of 0 stands for the default. With a default of 200 and a minimum of 230, 230 is
  // stored; with a default of 250 the 0 stays.
  const int32_t width = stored != 0 ? stored : manager.DefaultToolbarWidth(toolbar);
  if (width < least) stored = least;
  settings.Modified = true;
}

void MoveToolbarCommand(TToolbarSettings& settings, int32_t toolbar, int32_t own, int32_t position) {
  if (!ValidToolbar(toolbar)) return;
  std::vector<int32_t>& list = OwnCommandList(settings, toolbar);
  if (own < 0 || static_cast<size_t>(own) >= ListLength(list)) return;
  const int32_t id = list[static_cast<size_t>(own)];
  EraseEntry(list, own);
  // The position was counted with the entry still in place, so removing an earlier entry shifts it
  // by one. Moving entry 1 of {A, B, C, D} before position 3 leaves {A, C, D}, and inserting at 2
  // gives {A, C, B, D}.
  InsertEntry(list, own < position && position != kDropAtEnd ? position - 1 : position, id);
  settings.Modified = true;
}

void RemoveToolbarCommand(TToolbarSettings& settings, int32_t toolbar, int32_t own) {
  if (!ValidToolbar(toolbar)) return;
  if (EraseEntry(OwnCommandList(settings, toolbar), own)) settings.Modified = true;
}

// ---- Rows of a side toolbar -----------------------------------------------------------------

int32_t RoundHalfEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// Undoes SideRowsLineY. With bar top 100, spacing 3 and buttons of 22, three rows put the line at
// 176, and (176 - 100 - 3) / 25 = 2.92 rounds back to 3. There is no lower limit here, unlike in
// SideRowsWanted.
int32_t SideRowsAtLine(int32_t lineY, int32_t barTop, int32_t spacing, int32_t buttonSize) {
  return RoundHalfEven(static_cast<double>(lineY - barTop - spacing) / std::max(buttonSize + spacing, 1));
}

int32_t SideRowsWanted(int32_t y, int32_t grab, int32_t spacing, int32_t buttonSize) {
  return std::max(1, RoundHalfEven(static_cast<double>(y + grab - spacing) / std::max(buttonSize + spacing, 1)));
}

// ---- The dialog's rules ---------------------------------------------------------------------

int32_t ClickedToolbar() { return CustomiseExtra().Clicked; }
void SetClickedToolbar(int32_t toolbar) { CustomiseExtra().Clicked = toolbar; }
bool& ToolbarResizeSetupPending() { return CustomiseExtra().ResizeSetupPending; }
bool& ToolbarRebuildPending() { return CustomiseExtra().RebuildPending; }

bool ICustomizeToolbarsHost::ConfirmRestoreDefault() {
  return ShowMessageBox("Do you want to restore the original toolbar settings of Quorvane?", 3, 3) == 6;
}

TCustomizeToolbarsModel::TCustomizeToolbarsModel(TToolbarManager& manager, ICustomizeToolbarsHost& host)
    : manager_(manager), host_(host) {
  // Both records are copied, not just the active one, because the style can change while the
  // dialog is open and Close(false) must restore either.
  bandsCopy_.Assign(manager.Settings(0));
  classicCopy_.Assign(manager.Settings(1));
  const TViewOptions& v = Options().View;
  style_ = v.ToolbarStyle;
  docBar_ = v.DocBar;
  docBarAlign_ = v.DocBarAlign;
  SetToolbarCustomisation(true, -1);
  SetClickedToolbar(-1);
  ToolbarResizeSetupPending() = ToolbarRebuildPending() = false;
}

// Without a Close the destructor only ends the customisation mode. The settings stay as they are
// then, and the host isn't called.
TCustomizeToolbarsModel::~TCustomizeToolbarsModel() {
  if (!closed_) SetToolbarCustomisation(false, -1);
}

TToolbarSettings& TCustomizeToolbarsModel::Active() { return manager_.ActiveSettings(); }
uint8_t TCustomizeToolbarsModel::Style() const { return Options().View.ToolbarStyle == 1 ? 1 : 0; }

bool TCustomizeToolbarsModel::IsToolbarEnabled(int32_t index) {
  const TViewOptions& v = Options().View;
  // The Document Bar's state lives in the view options, not in HiddenToolbars. It counts as a
  // toolbar only when aligned at 0.
  if (index == kDocumentBarToolbar) return v.DocBar && v.DocBarAlign == 0;
  if (index == kClassicToolbar && Style() == 1) return true;
  return !Active().IsHidden(index);
}

std::vector<int32_t> TCustomizeToolbarsModel::OfferedToolbars() {
  const bool context = Active().CustomiseContextToolbars;
  std::vector<int32_t> offered;
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    // kContextToolbarSet is a bit mask with bit i for toolbar i. Context toolbars depend on their
    // own setting in both styles; of the others the classic style offers just two.
    const bool isContext = (kContextToolbarSet >> i & 1) != 0;
    if (isContext ? context : (Style() == 0 || i == kClassicToolbar || i == kDocumentBarToolbar))
      offered.push_back(i);
  }
  return offered;
}

std::string TCustomizeToolbarsModel::LineName(int32_t index) {
  if (index == kClassicToolbar && Style() == 1) return "Classic toolbars";
  return ToolbarListName(index);
}

std::vector<int32_t> TCustomizeToolbarsModel::CategoryToolbars() {
  std::vector<int32_t> toolbars;
  for (int32_t i = 0; i <= kHelpToolbar; ++i)
    if (i < 7 || i > 9) toolbars.push_back(i);
  return toolbars;
}

std::vector<int32_t> TCustomizeToolbarsModel::PaletteCommands(int32_t toolbar, int32_t category) {
  std::vector<int32_t> palette;
  if (!ValidToolbar(toolbar)) return palette;
  // Toolbars 7 to 9 have no category of their own, so the chosen one supplies the commands.
  // CategoryToolbars leaves out the same three.
  const bool custom = toolbar >= 7 && toolbar <= 9;
  const std::vector<int32_t>& onBar = Active().CommandListOf(toolbar);
  for (int32_t id : CategoryCommands(custom ? category : toolbar)) {
    if (std::find(onBar.begin(), onBar.end(), id) != onBar.end()) continue;
    if (ToolbarImageIndex(id) < 0 && !IsToolbarComboCommand(id)) continue;
    palette.push_back(id);
  }
  // Added after the filter, so that both stay on offer however many the bar already holds.
  palette.push_back(kToolbarSeparator);
  palette.push_back(kToolbarRowBreak);
  return palette;
}

void TCustomizeToolbarsModel::Changed() {
  Active().Modified = true;
  host_.ApplyToolbarSettings();
}

void TCustomizeToolbarsModel::SetStyle(uint8_t style) {
  Options().View.ToolbarStyle = style == 1 ? 1 : 0;
  host_.ApplyToolbarSettings();
}

void TCustomizeToolbarsModel::ApplyListTicks(const std::vector<std::pair<int32_t, bool>>& lines, int32_t selected,
                                             bool selectedVisible) {
  TToolbarSettings& s = Active();
  TViewOptions& v = Options().View;
  bool modified = false;
  for (const auto& [toolbar, ticked] : lines) {
    auto& hidden = s.HiddenToolbars;
    // Read before the entry is erased. Erasing first and adding again when needed also keeps a
    // toolbar from being listed twice, and comparing with the old state marks only real changes as
    // modified.
    const bool wasHidden = s.IsHidden(toolbar);
    hidden.erase(std::remove(hidden.begin(), hidden.end(), toolbar), hidden.end());
    if (ticked || (toolbar == kClassicToolbar && Style() == 1)) {
      if (toolbar == kDocumentBarToolbar) {
        v.DocBar = true;
        v.DocBarAlign = 0;
      } else if (wasHidden) {
        modified = true;
      }
    } else if (toolbar == kDocumentBarToolbar) {
      // Unticking gives back the opening alignment if the bar was elsewhere then. Opened with
      // alignment 2, a tick sets 0 and clearing it returns to 2; opened with 0, the bar is
      // switched off.
      if (docBarAlign_ != 0)
        v.DocBarAlign = docBarAlign_;
      else
        v.DocBar = false;
    } else {
      hidden.push_back(toolbar);
      modified = modified || !wasHidden;
    }
  }
  if (modified) s.Modified = true;
  host_.ApplyToolbarSettings();
  if (selected >= 0 && !selectedVisible) host_.BringToolbarIntoView(selected);
}

void TCustomizeToolbarsModel::SetCustomiseContext(bool on) {
  Active().CustomiseContextToolbars = on;
  Changed();
}

void TCustomizeToolbarsModel::SetButtonSize(int32_t item) {
  Active().ButtonSize = static_cast<uint8_t>(std::clamp(item, 0, 2));
  Changed();
}

void TCustomizeToolbarsModel::SetCompact(bool on) {
  TToolbarSettings& s = Active();
  s.CompactSpacing = on;
  // A side width of 0 means no width was chosen and must stay 0; a chosen one only ever grows
  // here.
  if (s.SideWidth != 0) s.SideWidth = std::max(s.SideWidth, host_.WidestShownMinWidth());
  Changed();
}

void TCustomizeToolbarsModel::SetBanners(bool on) {
  Active().Banners = on;
  Changed();
}

void TCustomizeToolbarsModel::SetAdvancedTooltips(bool on) {
  Active().AdvancedTooltips = on;
  Changed();
}

void TCustomizeToolbarsModel::SetCommandRows(int32_t rows) {
  if (rows < 1 || rows > 5) return;
  Active().CommandRows = static_cast<uint8_t>(rows);
  Changed();
}

void TCustomizeToolbarsModel::SetBrightness(int32_t value) {
  Active().IconBrightness = static_cast<uint8_t>(std::clamp(value, 0, 4));
  Changed();
}

void TCustomizeToolbarsModel::SetColor(TColorRef color) {
  Active().BackgroundColor = color;
  Changed();
}

bool TCustomizeToolbarsModel::RestoreDefault() {
  if (!host_.ConfirmRestoreDefault()) return false;
  // Resets the active record alone and puts the Document Bar back to its opening state; the
  // toolbar style stays as chosen.
  Active().Reset();
  Options().View.DocBar = docBar_;
  Options().View.DocBarAlign = docBarAlign_;
  host_.ApplyToolbarSettings();
  return true;
}

void TCustomizeToolbarsModel::BarResized(int32_t toolbar, bool side, int32_t width, int32_t barWidth) {
  if (!ValidToolbar(toolbar)) return;
  TToolbarSettings& s = Active();
  if (side) {
    if (width == manager_.SideToolbarWidth()) return;
    s.SideWidth = width;
  } else {
    if (width == barWidth) return;
    // The default width is stored as 0, so the bar goes on following the default.
    s.Widths[static_cast<size_t>(toolbar)] = width == manager_.DefaultToolbarWidth(toolbar) ? 0 : width;
  }
  Changed();
}

void TCustomizeToolbarsModel::BarSizeReset(int32_t toolbar, bool side, int32_t barWidth) {
  if (!ValidToolbar(toolbar)) return;
  TToolbarSettings& s = Active();
  if (side) {
    if (s.SideWidth == 0) return;
    s.SideWidth = 0;
  } else {
    if (barWidth == manager_.DefaultToolbarWidth(toolbar)) return;
    s.Widths[static_cast<size_t>(toolbar)] = 0;
  }
  Changed();
}

void TCustomizeToolbarsModel::ComboResized(int32_t toolbar, int32_t id, bool side, int32_t width) {
  if (!ValidToolbar(toolbar)) return;
  TToolbarSettings& s = Active();
  // A width of 0 is let through even when nothing seems to change. The minimum below is asked for
  // after the combo's width is set, since the bar may have to grow with it.
  if (width != 0 && width == s.GetComboWidth(toolbar, id)) return;
  s.SetComboWidth(toolbar, id, width);
  if (!side && manager_.ToolbarWidth(toolbar) < manager_.MinToolbarWidth(toolbar))
    s.Widths[static_cast<size_t>(toolbar)] = manager_.MinToolbarWidth(toolbar);
  s.Modified = true;
  // Doesn't call the host as the other handlers do; the flag records that a rebuild is due.
  ToolbarRebuildPending() = true;
}

void TCustomizeToolbarsModel::SetSideRows(int32_t toolbar, int32_t rows) {
  if (!ValidToolbar(toolbar)) return;
  // At least 1, because 0 is what ResetSideRows stores for no chosen number.
  Active().SideRows[static_cast<size_t>(toolbar)] = std::max(rows, 1);
  Changed();
}

void TCustomizeToolbarsModel::ResetSideRows(int32_t toolbar) {
  if (!ValidToolbar(toolbar)) return;
  Active().SideRows[static_cast<size_t>(toolbar)] = 0;
  Changed();
}

void TCustomizeToolbarsModel::Close(bool ok) {
  if (closed_) return;
  // Set at the start, so that a second Close or the destructor finds the work done. The settings
  // are restored before the host applies them, and they are applied after OK as well.
  closed_ = true;
  SetToolbarCustomisation(false, -1);
  if (!ok) {
    manager_.Settings(0).Assign(bandsCopy_);
    manager_.Settings(1).Assign(classicCopy_);
    TViewOptions& v = Options().View;
    v.ToolbarStyle = style_;
    v.DocBar = docBar_;
    v.DocBarAlign = docBarAlign_;
  }
  SetClickedToolbar(-1);
  ToolbarResizeSetupPending() = ToolbarRebuildPending() = false;
  host_.ApplyToolbarSettings();
}

}  // namespace qv
