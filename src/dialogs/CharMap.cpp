/*
 * Implements a scrolling grid of a font's characters and the enlarged pop-up that floats over the
 * selected cell. RecreateFonts loads the codes and subsets, and mouse, keyboard and timer input
 * then meet in SelectChar, which updates the selection, scroll position, owner and pop-up
 * together. A grid works either on one font or, with Favourites set, on codes paired by index with
 * FontNames. The pop-up never takes the focus: it passes its clicks to the grid in the grid's own
 * coordinates. While focused, a grid lends its auto-scroll step to a shared tick hook.
 */
#include "dialogs/CharMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "document/model/FontManager.h"
#include "foundation/GdiCache.h"
#include "foundation/TrueType.h"
#include "foundation/UiHelpers.h"
#include "foundation/WinHelpers.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Shared by all grids: the focused grid hands in its AutoScrollTick, and an empty function takes
// it back.
TLendTickHook gLendTick;

constexpr int32_t kGridHalfPoints = 32;   // 16 points
constexpr int32_t kLargeHalfPoints = 54;  // 27 points

// 144 is 72 points per inch times two half-points, so 32 half-points at 96 pixels per inch give
// -21. The minus sign makes GDI read the value as character height, without internal leading.
int32_t FontHeightFor(int32_t halfPoints) { return -MulDiv(halfPoints, ScreenPixelsPerInch(), 144); }

// The height of "A" in a font.
int32_t TextHeightOf(gdi::HFONT font) {
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  if (!dc) return 0;
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
  TSize size{};
  gdi::GetTextExtentPoint32W(dc, u"A", 1, &size);
  // The font must be out of the DC before the DC goes, since the caller still owns it and will
  // delete it later.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  return size.cy;
}

}  // namespace

// Returns the hook it replaces, so a caller can put that one back when done.
TLendTickHook SetCharMapTickHook(TLendTickHook hook) {
  TLendTickHook previous = std::move(gLendTick);
  gLendTick = std::move(hook);
  return previous;
}

int32_t ICharMapOwner::FavouriteFontHeight(int32_t halfPoints) { return FontHeightFor(halfPoints); }

// ---- TCharMap ----------------------------------------------------------------------------

const TMessageTable& TCharMap::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SETFOCUS, TCharMap, WMSetFocus),
      QV_MESSAGE(win::WM_KILLFOCUS, TCharMap, WMKillFocus),
      QV_MESSAGE(win::WM_CANCELMODE, TCharMap, WMCancelMode),
      QV_MESSAGE(win::WM_GETDLGCODE, TCharMap, WMGetDlgCode),
      QV_MESSAGE(win::WM_MOUSEWHEEL, TCharMap, WMMouseWheel),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TCharMap::TCharMap(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csOpaque | csDoubleClicks);
  SetTabStop(true);
  ScrollBar = new TScrollBar95(this);
  ScrollBar->SetKind(sbVertical);
  ScrollBar->SetParent(this);
  ScrollBar->SetTabStop(false);
  ScrollBar->OnChange = [this](TControl* s) { ScrollBarChange(s); };
  // Must follow the scroll bar's creation, because it positions the bar as well as the grid.
  SetGridBounds();
}

TCharMap::~TCharMap() {
  // The lent function captures this grid, so it has to be withdrawn before the grid is gone.
  if (tickLent_ && gLendTick) gLendTick({});
  FreeFonts();
}

void TCharMap::FreeFonts() {
  if (gridFont_) gdi::DeleteObject(gridFont_);
  if (largeFont_) gdi::DeleteObject(largeFont_);
  // Cleared handles let RecreateFonts and the destructor both call this without deleting a font
  // twice.
  gridFont_ = gdi::HFONT();
  largeFont_ = gdi::HFONT();
}

void TCharMap::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.WindowClass.style |= win::CS_DBLCLKS;
}

void TCharMap::SetGridBounds() {
  CellWidth = ScaleForDpi(30);
  CellHeight = ScaleForDpi(32);
  const int32_t bar = win::GetSystemMetrics(win::SM_CXVSCROLL);
  // The cells need one extra pixel for the closing grid line. The other two are a gap before the
  // scroll bar and one pixel after it.
  const int32_t width = kColumns * CellWidth + bar + 3;
  const int32_t height = VisibleRows * CellHeight + 1;
  SetBounds(Left(), Top(), width, height);
  ScrollBar->SetBounds(width - bar - 1, 0, bar, height);
}

// The caller owns the returned font and must delete it. A name too long for lfFaceName is cut.
gdi::HFONT TCharMap::MakeFont(const std::string& name, int32_t height) {
  gdi::LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfCharSet = 1;  // the default set: the face decides
  std::strncpy(lf.lfFaceName, name.c_str(), sizeof(lf.lfFaceName) - 1);
  return gdi::CreateFontIndirectA(&lf);
}

// Call this after FontName, AllowedChars or the mode has changed. For favourites it renews only
// the fonts and their heights; otherwise it also rebuilds the codes, the scroll range, the subsets
// and the selection.
void TCharMap::RecreateFonts() {
  FreeFonts();
  if (TFontManager* fonts = FontManager(); fonts && !FontName.empty()) fonts->RegisterFont(FontName, kMixed, false);
  gridFont_ = MakeFont(FontName, FontHeightFor(kGridHalfPoints));
  largeFont_ = MakeFont(FontName, FontHeightFor(kLargeHalfPoints));
  if (!Favourites) {
    if (HasAllowedChars) {
      Codes = AllowedChars;
      HasCharMap = false;
    } else {
      gdi::LOGFONTA lf;
      lf.lfHeight = FontHeightFor(kGridHalfPoints);
      lf.lfCharSet = 1;
      std::strncpy(lf.lfFaceName, FontName.c_str(), sizeof(lf.lfFaceName) - 1);
      const std::shared_ptr<fonts::IFont> font = fonts::FontOfLogFont(lf);
      if (font) {
        FontCmapCharacters(*font, Codes, HasCharMap);
      } else {
        // Without a font, a reader that fails on each request stands in, so Codes and HasCharMap
        // are still set by the same routine.
        FontCmapCharacters([](uint32_t, void*, uint32_t) { return false; }, Codes, HasCharMap);
      }
    }
    // Has to come before SelectChar below, which clamps TopRow against RowCount.
    UpdateScrollRange();
    // The subsets: each block once as the codes meet it, "Specials" last.
    subsets_.clear();
    if (MapOwner) MapOwner->ClearSubsets();
    bool specials = false;
    // Starts at a value that is no block index, so the first real block is added. Only
    // neighbouring codes are compared, so a block is listed once as long as its codes are not
    // split by another block; codes without a block do not split it.
    uint32_t last = kSpecialsSubset;
    for (uint32_t code : Codes) {
      const uint32_t block = UnicodeBlockIndex(code);
      if (block == kNoUnicodeBlock) {
        specials = true;
        continue;
      }
      if (block == last) continue;
      last = block;
      subsets_.emplace_back(UnicodeBlocks()[block].Name, block);
      if (MapOwner) MapOwner->AddSubset(subsets_.back().first, block);
    }
    if (specials) {
      subsets_.emplace_back("Specials", kSpecialsSubset);
      if (MapOwner) MapOwner->AddSubset("Specials", kSpecialsSubset);
    }
    if (!Codes.empty()) {
      const uint32_t previous = SelectedCode;
      // The selection survives a font change if the new font has the same code; otherwise it moves
      // to the first one.
      const bool holds = std::find(Codes.begin(), Codes.end(), previous) != Codes.end();
      SelectedCode = ~previous;  // forces the owner's controls to follow
      SelectChar(holds ? previous : Codes[0], std::string(), kCharMapUnset, false);
    }
  }
  gridTextHeight_ = TextHeightOf(gridFont_);
  largeTextHeight_ = TextHeightOf(largeFont_);
  Invalidate();
}

void TCharMap::UpdateScrollRange() {
  // Rounds up, so a partly filled last row counts as a row.
  const int32_t rows = (CodeCount() + kColumns - 1) / kColumns;
  // Never fewer rows than are visible, which keeps RowCount - VisibleRows at zero or more wherever
  // it serves as a clamp limit.
  RowCount = std::max(VisibleRows, rows);
  TopRow = std::clamp(TopRow, 0, RowCount - VisibleRows);
  // While this is false, ScrollBarChange ignores the changes made here. Otherwise they would
  // overwrite TopRow and close the enlarged view.
  scrollSync_ = false;
  if (RowCount > VisibleRows) {
    ScrollBar->SetParams(TopRow, 0, RowCount - 1);
    ScrollBar->SetPageSize(VisibleRows);
    // One row less than a full page, so a row of the old view stays visible as a landmark.
    ScrollBar->SetLargeChange(static_cast<int16_t>(std::max(1, VisibleRows - 1)));
    ScrollBar->SetEnabled(true);
  } else {
    ScrollBar->SetParams(0, 0, 0);
    ScrollBar->SetEnabled(false);
  }
  scrollSync_ = true;
}

// In client coordinates: a row scrolled off above the grid gets a negative top.
TRect TCharMap::CellRect(int32_t index) const {
  const int32_t row = index / kColumns, column = index % kColumns;
  const int32_t left = CellWidth * column, top = (row - TopRow) * CellHeight;
  return {left, top, left + CellWidth, top + CellHeight};
}

// The single route for changing the selection. The code is looked up in Codes, with its font for
// favourites, and an unknown one falls back to the first cell. rowHint is a cell index whose row
// should be brought into view too, but the selected row has the last word. An empty grid is left
// alone.
void TCharMap::SelectChar(uint32_t code, const std::string& font, int32_t rowHint, bool enlarge) {
  if (Codes.empty()) return;
  std::string f = Favourites ? font : std::string();
  auto matches = [&](int32_t i) {
    return Codes[static_cast<size_t>(i)] == code &&
           (!Favourites || (static_cast<size_t>(i) < FontNames.size() && FontNames[static_cast<size_t>(i)] == f));
  };
  int32_t index = -1;
  // Searches from the end, so the last of several equal entries is selected.
  for (int32_t i = CodeCount() - 1; i >= 0; --i)
    if (matches(i)) {
      index = i;
      break;
    }
  if (index < 0) {
    index = 0;
    code = Codes[0];
    if (Favourites) f = FontNames.empty() ? std::string() : FontNames[0];
  }
  // A repeated selection ends here, which spares the owner and the screen needless updates during
  // a drag within one cell.
  if (code == SelectedCode && f == SelectedFont && enlarge == Enlarged && rowHint == kCharMapUnset) return;
  const bool changed = code != SelectedCode || f != SelectedFont;
  const int32_t oldRow = SelectedIndex / kColumns, oldTop = TopRow;
  SelectedIndex = index;
  int32_t top = TopRow;
  if (rowHint != kCharMapUnset) {
    const int32_t hintRow = rowHint / kColumns;
    if (hintRow < top)
      top = hintRow;
    else if (hintRow >= top + VisibleRows)
      top = hintRow + 1 - VisibleRows;
  }
  const int32_t row = index / kColumns;
  // Scrolls by the least amount that shows the row: with 7 visible rows from row 0, selecting row
  // 9 gives a top of 9 - 7 + 1 = 3.
  if (row < top)
    top = row;
  else if (row >= top + VisibleRows)
    top = row - VisibleRows + 1;
  TopRow = std::clamp(top, 0, RowCount - VisibleRows);
  scrollSync_ = false;
  ScrollBar->SetPosition(TopRow);
  scrollSync_ = true;
  Enlarged = enlarge;
  // Stored before the owner is told, because ShowCodeInOwner reads SelectedCode.
  SelectedCode = code;
  SelectedFont = f;
  if (changed) {
    ShowCodeInOwner();
    if (MapOwner) MapOwner->RefreshHotKeyControls();
  }
  // Without scrolling, only the rows that lost and gained the selection need painting.
  if (TopRow == oldTop) {
    RepaintRow(oldRow);
    if (row != oldRow) RepaintRow(row);
  } else {
    Invalidate();
  }
  UpdateLargePreview();
}

void TCharMap::ShowCodeInOwner() {
  if (!MapOwner) return;
  MapOwner->ShowCode(SelectedCode);
  // Favourites mix fonts and have no subset list of their own, so the owner's subset choice is
  // left as it is.
  if (!Favourites) {
    const uint32_t block = UnicodeBlockIndex(SelectedCode);
    MapOwner->SelectSubset(block == kNoUnicodeBlock ? kSpecialsSubset : block);
  }
}

void TCharMap::RepaintRow(int32_t row) {
  if (!HandleAllocated() || row < TopRow || row >= TopRow + VisibleRows) return;
  // The extra pixel to the right and below covers the grid lines shared with the neighbouring
  // cells.
  const TRect r{0, (row - TopRow) * CellHeight, kColumns * CellWidth + 1, (row - TopRow + 1) * CellHeight + 1};
  win::InvalidateRect(Handle(), &r, false);
}

void TCharMap::UpdateLargePreview() {
  TSymbolLargePreviewForm* preview = MapOwner ? MapOwner->LargePreview() : nullptr;
  if (!preview) return;
  if (!Enlarged || Codes.empty() || !HandleAllocated() || !win::IsWindowVisible(Handle())) {
    // The pop-up may be showing for another grid, so this one hides it only if it is the grid on
    // display.
    if (preview->Grid == this && preview->Visible()) preview->Hide();
    return;
  }
  preview->Grid = this;
  preview->FocusedGrid = this;
  preview->SizeFor(*this);
  const TPoint origin = ClientToScreen({0, 0});
  const int32_t column = SelectedIndex % kColumns, row = SelectedIndex / kColumns;
  // SizeFor makes the pop-up two thirds larger than a cell, so moving it back by one third centres
  // it. A cell 30 wide gets a pop-up 50 wide that starts 10 to its left.
  const int32_t x = origin.X + column * CellWidth - CellWidth / 3;
  const int32_t y = origin.Y + (row - TopRow) * CellHeight - CellHeight / 3;
  preview->SetBounds(x, y, preview->Width(), preview->Height());
  preview->SetVisible(true);
  preview->Invalidate();
  preview->Update();
}

// Besides being the owner's current grid, the owner's edit must hold the same code. If either
// fails, DrawCell shows the selection in the inactive caption colours.
bool TCharMap::IsCurrentForOwner() {
  return MapOwner && MapOwner->CurrentGrid() == this && MapOwner->EditCode() == static_cast<int32_t>(SelectedCode);
}

void TCharMap::DrawCell(gdi::HDC dc, int32_t row, int32_t column) {
  const int32_t index = row * kColumns + column;
  const bool has = index < CodeCount();
  const bool selected = has && index == SelectedIndex;
  int textColor = gdi::COLOR_WINDOWTEXT, backColor = gdi::COLOR_WINDOW;
  if (selected) {
    const bool current = IsCurrentForOwner();
    textColor = current ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_INACTIVECAPTIONTEXT;
    backColor = current ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_INACTIVECAPTION;
  }
  // Cells past the last code are drawn as a space, so the grid lines continue to the bottom.
  const char16_t ch = has ? static_cast<char16_t>(Codes[static_cast<size_t>(index)]) : u' ';
  gdi::HFONT own;
  if (Favourites && has && static_cast<size_t>(index) < FontNames.size()) {
    const int32_t height = MapOwner ? MapOwner->FavouriteFontHeight(kGridHalfPoints) : FontHeightFor(kGridHalfPoints);
    own = MakeFont(FontNames[static_cast<size_t>(index)], height);
  }
  const gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, own ? own : gridFont_);
  const TRect cell{CellWidth * column, (row - TopRow) * CellHeight, CellWidth * (column + 1),
                   (row - TopRow + 1) * CellHeight};
  // One pixel larger than the cell, so neighbours draw their common line in the same place: with a
  // width of 30, column 0 ends on pixel 30, where column 1 begins.
  const TRect frame{cell.Left, cell.Top, cell.Right + 1, cell.Bottom + 1};
  gdi::FrameRect(dc, &frame, gdi::HBRUSH(gdi::GetStockObject(gdi::BLACK_BRUSH)));
  gdi::SetTextColor(dc, gdi::GetSysColor(textColor));
  gdi::SetBkColor(dc, gdi::GetSysColor(backColor));
  TSize size{};
  gdi::GetTextExtentPoint32W(dc, &ch, 1, &size);
  const int32_t textHeight = own ? TextHeightOf(own) : gridTextHeight_;
  const int32_t x = cell.Left + (CellWidth - size.cx - 1) / 2;
  const int32_t y = cell.Top + (CellHeight - textHeight - 1) / 2;
  const TRect inner{cell.Left + 1, cell.Top + 1, cell.Right, cell.Bottom};
  // The opaque flag fills the cell's interior in the same call that draws the glyph, so no
  // separate erase is needed.
  gdi::ExtTextOutW(dc, x, y, gdi::ETO_CLIPPED | gdi::ETO_OPAQUE, &inner, &ch, 1, nullptr);
  // A font still selected into a DC cannot be deleted, so the old one goes back before the
  // favourite's own font is freed.
  gdi::SelectObject(dc, oldFont);
  if (own) gdi::DeleteObject(own);
  // The focus rectangle is left out while the enlarged view covers the cell or the mouse is
  // captured.
  if (selected && !Enlarged && Focused() && !win::GetCapture()) {
    const TRect focus{inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
    gdi::DrawFocusRect(dc, &focus);
  }
  if (selected && MapOwner)
    if (TSymbolLargePreviewForm* preview = MapOwner->LargePreview(); preview && preview->Grid == this)
      preview->Invalidate();
}

void TCharMap::Paint() {
  TCanvas& canvas = Canvas();
  const gdi::HDC dc = canvas.ReadyHandle();
  // The strip between the cells and the scroll bar.
  const TRect strip{kColumns * CellWidth + 1, 0, ScrollBar->Left(), Height()};
  gdi::FillRect(dc, &strip, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  for (int32_t row = TopRow; row < TopRow + VisibleRows; ++row)
    for (int32_t column = 0; column < kColumns; ++column) DrawCell(dc, row, column);
}

int32_t TCharMap::CellAtPoint(TPoint point, bool nearest) {
  // Points outside are pulled to the edge first, so a drag beyond the grid still maps to a row and
  // column in view.
  const int32_t x = std::clamp(point.X, 0, std::max(0, Width() - 2));
  const int32_t y = std::clamp(point.Y, 0, std::max(0, Height() - 2));
  const int32_t column = std::min(x / CellWidth, kColumns - 1);
  const int32_t row = y / CellHeight + TopRow;
  const int32_t index = column + kColumns * row;
  if (index < CodeCount()) return index;
  if (!nearest) return kCharMapUnset;
  // The point is on an empty cell, so the visible cell with the fewest column plus row steps is
  // taken. On a tie the first in reading order stays. If no visible cell has a code, the result
  // remains unset.
  int32_t best = kCharMapUnset, bestDistance = 0;
  for (int32_t r = TopRow; r < TopRow + VisibleRows; ++r)
    for (int32_t c = 0; c < kColumns; ++c) {
      const int32_t i = r * kColumns + c;
      if (i >= CodeCount()) continue;
      const int32_t distance = std::abs(c - column) + std::abs(r - row);
      if (best == kCharMapUnset || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
  return best;
}

void TCharMap::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  // The press of a double-click has done its work in DblClick (which runs first).
  if (button == mbLeft && !(shift & ssDouble)) {
    if (CanFocus()) SetFocus();
    if (!Codes.empty()) {
      const int32_t index = CellAtPoint({x, y}, true);
      if (index != kCharMapUnset) {
        // FontNames is indexed directly here, so a favourites grid must hold a font name for each
        // code.
        const std::string font = Favourites ? FontNames[static_cast<size_t>(index)] : std::string();
        SelectChar(Codes[static_cast<size_t>(index)], font, kCharMapUnset, true);
      }
      if (MapOwner) MapOwner->SetCurrentGrid(this);
      if (HandleAllocated()) {
        win::SetCapture(Handle());
        win::ShowCursor(false);
        const TPoint topLeft = ClientToScreen({0, 0});
        // The pointer is confined to the grid plus two pixels above and below. Those strips let
        // AutoScrollTick see that the user is pushing past an edge.
        const TRect area{topLeft.X, topLeft.Y - 2, topLeft.X + Width(), topLeft.Y + Height() + 2};
        win::ClipCursor(&area);
        Pressed = true;
      }
    }
  }
  // The pop-up compares this time with its own clicks to recognise a double-click that began on
  // the grid.
  PressTime = win::GetTickCount();
}

void TCharMap::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  if (Favourites) SetHint(CellHint(CellAtPoint({x, y}, false)));
  if (!Pressed || Codes.empty()) return;
  const int32_t index = CellAtPoint({x, y}, true);
  if (index == kCharMapUnset) return;
  const std::string font = Favourites ? FontNames[static_cast<size_t>(index)] : std::string();
  SelectChar(Codes[static_cast<size_t>(index)], font, kCharMapUnset, true);
}

void TCharMap::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  // Releasing the button takes the same path as a cancel from the system, so the cursor and
  // capture are restored in one place.
  Perform(win::WM_CANCELMODE, 0, 0);
}

void TCharMap::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Only a real press is undone, and only once. This keeps the ShowCursor calls paired, since
  // Windows counts them.
  if (!Pressed) return;
  Pressed = false;
  if (HandleAllocated() && win::GetCapture() == Handle()) win::ReleaseCapture();
  win::ClipCursor(nullptr);
  win::ShowCursor(true);
  RepaintRow(SelectedIndex / kColumns);
}

void TCharMap::DblClick() {
  // Closes the enlarged view before the owner acts on the double-click.
  if (!Codes.empty()) SelectChar(SelectedCode, SelectedFont, kCharMapUnset, false);
  TCustomControl::DblClick();
  if (MapOwner) MapOwner->GridDblClick(this);
}

// Moves the selection one row on each tick while the button is held and the pointer is past the
// top or bottom edge; SelectChar then does the scrolling.
void TCharMap::AutoScrollTick() {
  if (!Pressed || Codes.empty()) return;
  TPoint p{};
  if (!win::GetCursorPos(p)) return;
  p = ScreenToClient(p);
  int32_t index = -1;
  if (p.Y < 0 && TopRow > 0 && SelectedIndex >= kColumns)
    index = SelectedIndex - kColumns;
  else if (p.Y >= Height() && TopRow + VisibleRows < RowCount)
    index = std::min(SelectedIndex + kColumns, CodeCount() - 1);
  if (index < 0) return;
  const std::string font = Favourites ? FontNames[static_cast<size_t>(index)] : std::string();
  SelectChar(Codes[static_cast<size_t>(index)], font, kCharMapUnset, true);
}

void TCharMap::WheelStep(int32_t direction, bool page) {
  const int32_t large = ScrollBar->LargeChange(), small = ScrollBar->SmallChange();
  win::UINT setting = 3;
  if (!win::SystemParametersInfoA(win::SPI_GETWHEELSCROLLLINES, 0, &setting, 0)) setting = 3;
  const bool wholePages = setting == 0xFFFFFFFFu;  // a page per notch
  const int32_t lines = wholePages ? 0 : static_cast<int32_t>(setting);
  // A notch moves the set number of lines but no more than a page: with a small change of 1 and a
  // large change of 6, 3 lines move 3 rows and 10 lines move 6.
  const int32_t step = page || wholePages || lines * small >= large ? large : lines * small;
  const int32_t top = std::clamp(TopRow + direction * step, 0, RowCount - VisibleRows);
  if (top == TopRow) return;
  // TopRow is not set here: the bar's change event reaches ScrollBarChange, which stores it and
  // repaints.
  ScrollBar->SetPosition(top);
}

void TCharMap::WMMouseWheel(TMessageRecord& message) {
  const int32_t delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
  const bool shiftAlone = (message.WParam & 0xFFFF) == win::MK_SHIFT;
  // Only whole notches of 120 count: a delta of 300 makes two steps and the remaining 60 is
  // dropped. A positive delta scrolls up.
  for (int32_t remaining = std::abs(delta); remaining >= win::WHEEL_DELTA; remaining -= win::WHEEL_DELTA)
    WheelStep(delta > 0 ? -1 : 1, shiftAlone);
  message.Result = 0;
}

void TCharMap::ScrollBarChange(TControl*) {
  if (!scrollSync_) return;
  const int32_t limit = RowCount - VisibleRows;
  const int32_t position = ScrollBar->Position();
  if (position <= limit) {
    TopRow = std::max(0, position);
    // The selection stays on its cell while the rows move, so the enlarged view would no longer
    // sit over it and is closed.
    Enlarged = false;
    UpdateLargePreview();
    Invalidate();
  } else {
    // The bar's range ends at RowCount - 1, beyond the last valid top row. With 30 rows and 7
    // visible, a position of 29 is set back to 23.
    ScrollBar->SetPosition(limit);  // comes back here with the limit
  }
}

void TCharMap::WMGetDlgCode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Without this flag the dialog would use the arrow keys to move between controls, and KeyDown
  // would not see them.
  message.Result |= win::DLGC_WANTARROWS;
}

// Clamping lets callers step past either end, such as Left on the first cell. Codes must not be
// empty, which KeyDown checks first.
void TCharMap::KeySelect(int32_t index, int32_t rowHint) {
  index = std::clamp(index, 0, CodeCount() - 1);
  const std::string font = Favourites ? FontNames[static_cast<size_t>(index)] : std::string();
  SelectChar(Codes[static_cast<size_t>(index)], font, rowHint, true);
  if (MapOwner) MapOwner->SetCurrentGrid(this);
}

void TCharMap::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (Codes.empty()) return;
  const int32_t last = CodeCount() - 1, i = SelectedIndex;
  const int32_t page = std::max(1, VisibleRows - 1);
  switch (key) {
    case VK_HOME: KeySelect(0); break;
    case VK_END: KeySelect(last); break;
    case VK_LEFT: KeySelect(i - 1); break;
    case VK_RIGHT: KeySelect(i + 1); break;
    case VK_UP:
      if (i - kColumns >= 0) KeySelect(i - kColumns);
      break;
    case VK_DOWN:
      // Down works whenever a lower row exists, even if it is too short for this column; the last
      // code is then taken.
      if (i / kColumns < last / kColumns) KeySelect(std::min(i + kColumns, last));
      break;
    case VK_PRIOR: KeySelect(std::max(0, TopRow - page) * kColumns); break;
    case VK_NEXT:
      if (TopRow + VisibleRows < RowCount)
        KeySelect(std::min(std::max(0, RowCount - VisibleRows), TopRow + page) * kColumns, last);
      break;
    default: return;
  }
  // Zero marks the key as handled. Keys outside the switch return earlier and keep their value.
  key = 0;
}

void TCharMap::WMSetFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  Invalidate();
  if (gLendTick) {
    gLendTick([this] { AutoScrollTick(); });
    tickLent_ = true;
  }
  if (!Codes.empty() && MapOwner) {
    // The owner's current grid is set first, since IsCurrentForOwner depends on it when the
    // selection is painted.
    MapOwner->SetCurrentGrid(this);
    MapOwner->ShowCode(SelectedCode);
    MapOwner->RefreshHotKeyControls();
    MapOwner->RepaintOtherGrid(this);
  }
}

void TCharMap::WMKillFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Withdrawn only if this grid lent it, so a grid that never took part does not clear the hook.
  if (tickLent_ && gLendTick) gLendTick({});
  tickLent_ = false;
  Enlarged = false;
  UpdateLargePreview();
  Invalidate();
}

// Builds the tooltip of a favourite from its font name and code: code 169 ends in "(a9)" in
// hexadecimal display and "(169)" otherwise. An index outside the lists gives an empty hint.
std::string TCharMap::CellHint(int32_t index) {
  if (!Favourites || index < 0 || index >= CodeCount() || static_cast<size_t>(index) >= FontNames.size()) return {};
  const uint32_t code = Codes[static_cast<size_t>(index)];
  const bool hex = MapOwner && MapOwner->HexDisplay();
  char digits[16];
  std::snprintf(digits, sizeof digits, hex ? "%x" : "%u", code);
  return FontNames[static_cast<size_t>(index)] + " (" + digits + ")";
}

// Finds the first and last cell of a subset, or -1 for both if it has none. Cells in between may
// belong to other blocks, above all for the specials, which can lie scattered.
void TCharMap::SubsetRange(uint32_t block, int32_t& first, int32_t& last) const {
  first = last = -1;
  for (int32_t i = 0; i < CodeCount(); ++i) {
    const uint32_t b = UnicodeBlockIndex(Codes[static_cast<size_t>(i)]);
    const bool in = block == kSpecialsSubset ? b == kNoUnicodeBlock : b == block;
    if (!in) continue;
    if (first < 0) first = i;
    last = i;
  }
}

// ---- TSymbolLargePreviewForm --------------------------------------------------------------

const TMessageTable& TSymbolLargePreviewForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TSymbolLargePreviewForm, WMMouseActivate),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TSymbolLargePreviewForm, WMLButtonDown),
      QV_MESSAGE(win::WM_LBUTTONUP, TSymbolLargePreviewForm, WMLButtonUp),
      QV_MESSAGE(win::WM_LBUTTONDBLCLK, TSymbolLargePreviewForm, WMLButtonDblClk),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

TSymbolLargePreviewForm::TSymbolLargePreviewForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetColor(0x8000000D);  // the highlight colour
  // The grid must keep the focus while this window shows, because WMKillFocus would close it
  // again.
  ShowWithoutActivation = true;
}

void TSymbolLargePreviewForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.Style = win::WS_POPUP;
  params.ExStyle |= win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST;
  // Windows sends double-click messages only to window classes with this style, and
  // WMLButtonDblClk relies on them.
  params.WindowClass.style |= win::CS_DBLCLKS;
}

void TSymbolLargePreviewForm::SizeFor(const TCharMap& grid) {
  // Five thirds of a cell: 30 by 32 becomes 50 by 53. UpdateLargePreview counts on this ratio to
  // centre the window.
  const int32_t width = grid.CellWidth + grid.CellWidth * 2 / 3;
  const int32_t height = grid.CellHeight + grid.CellHeight * 2 / 3;
  if (width != Width() || height != Height()) SetBounds(Left(), Top(), width, height);
}

void TSymbolLargePreviewForm::Paint() {
  const gdi::HDC dc = Canvas().ReadyHandle();
  const TRect client = GetClientRect();
  gdi::FillRect(dc, &client, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
  gdi::FrameRect(dc, &client, gdi::HBRUSH(gdi::GetStockObject(gdi::BLACK_BRUSH)));
  if (!Grid || Grid->Codes.empty()) return;
  const char16_t ch = static_cast<char16_t>(Grid->SelectedCode);
  gdi::HFONT own;
  int32_t textHeight = Grid->LargeFontTextHeight();
  gdi::HFONT font = Grid->LargeFont();
  if (Grid->Favourites) {
    // A favourite may have any font, so its large font is made for this one drawing and deleted
    // below. Otherwise the grid's own large font is borrowed and must not be deleted.
    own = TCharMap::MakeFont(Grid->SelectedFont, FontHeightFor(kLargeHalfPoints));
    font = own;
    textHeight = TextHeightOf(own);
  }
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
  gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  TSize size{};
  gdi::GetTextExtentPoint32W(dc, &ch, 1, &size);
  const TRect inner{1, 1, client.Right - 1, client.Bottom - 1};
  gdi::ExtTextOutW(dc, (client.Right - size.cx) / 2, (client.Bottom - textHeight) / 2, gdi::ETO_CLIPPED, &inner,
                   &ch, 1, nullptr);
  gdi::SelectObject(dc, old);
  if (own) gdi::DeleteObject(own);
}

// The click is still delivered, but the window is not activated, so the grid keeps the focus.
void TSymbolLargePreviewForm::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

// Sends a press to the grid at the same screen position. For a cell of 30 by 32 in a window of 50
// by 53, the middle part starts at (10, 10). A quick press there becomes a double-click; one on
// the rim is a plain press that can select a neighbouring cell.
void TSymbolLargePreviewForm::PassPress(int32_t x, int32_t y, bool withinDoubleClickTime) {
  TCharMap* grid = FocusedGrid ? FocusedGrid : Grid;
  if (!grid) return;
  // Inside the centred cell-sized part and soon after the grid's last press: a double-click.
  const int32_t dx = (Width() - grid->CellWidth) / 2, dy = (Height() - grid->CellHeight) / 2;
  const bool inCell = x >= dx && x < dx + grid->CellWidth && y >= dy && y < dy + grid->CellHeight;
  const TPoint p = grid->ScreenToClient(ClientToScreen({x, y}));
  // The masks keep the low 16 bits of each coordinate, so a negative position survives being
  // packed into the message.
  const LPARAM at = static_cast<LPARAM>((static_cast<uint32_t>(p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF));
  grid->Perform(inCell && withinDoubleClickTime ? win::WM_LBUTTONDBLCLK : win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
}

void TSymbolLargePreviewForm::WMLButtonDown(TMessageRecord& message) {
  const int32_t x = static_cast<int16_t>(message.LParam & 0xFFFF), y = static_cast<int16_t>((message.LParam >> 16) & 0xFFFF);
  TCharMap* grid = FocusedGrid ? FocusedGrid : Grid;
  // The first click on a cell brings this window up under the pointer, so the second lands here
  // and Windows does not join the two. The time since the grid's press decides instead.
  const bool soon = grid && win::GetTickCount() - grid->PressTime <= win::GetDoubleClickTime();
  PassPress(x, y, soon);
  message.Result = 0;
}

void TSymbolLargePreviewForm::WMLButtonUp(TMessageRecord& message) {
  TCharMap* grid = FocusedGrid ? FocusedGrid : Grid;
  if (!grid) return;
  const TPoint p = grid->ScreenToClient(ClientToScreen(
      {static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)}));
  grid->Perform(win::WM_LBUTTONUP, message.WParam,
                static_cast<LPARAM>((static_cast<uint32_t>(p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)));
}

// Both clicks fell on this window, so Windows has already paired them and the message goes on
// without the position and time checks of PassPress.
void TSymbolLargePreviewForm::WMLButtonDblClk(TMessageRecord& message) {
  TCharMap* grid = FocusedGrid ? FocusedGrid : Grid;
  if (!grid) return;
  const TPoint p = grid->ScreenToClient(ClientToScreen(
      {static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)}));
  grid->Perform(win::WM_LBUTTONDBLCLK, message.WParam,
                static_cast<LPARAM>((static_cast<uint32_t>(p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)));
}

}  // namespace qv
