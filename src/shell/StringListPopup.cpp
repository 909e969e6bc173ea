// The pop-up list of strings.
#include "shell/StringListPopup.h"

#include <algorithm>
#include <memory>

#include "foundation/Canvas.h"
#include "formats/pictures/PNG.h"
#include "foundation/Bitmap.h"
#include "foundation/Picture.h"
#include "foundation/UiHelpers.h"
#include "foundation/ResourcePictures.h"

#include "foundation/StringLists.h"
#include "framework/MessageDialog.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessageBox.h"
#include "platform/window/WindowMetrics.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// System colours by index.
constexpr TColorRef kBtnShadow = 0x80000010, kDkShadow = 0x80000015, kHighlight = 0x8000000D,
                    kHighlightText = 0x8000000E, kBtnText = 0x80000012;
// Used for the drawn text and for the caret alike; the two would drift apart if one had its own
// value. The 34 pixels taken off the row width in Paint are this margin on both sides.
constexpr int32_t kTextLeft = 17;

// The lists that exist now.
int32_t& LiveBrowseListCount() {
  // Raised in the constructor and lowered in the destructor, so a list that is closed but not yet
  // destroyed still counts as open.
  static int32_t count = 0;
  return count;
}

// The six arrow glyphs side by side, the upper half for an available button, the lower for
// an unavailable one; read on first use and kept for the run (the process ends with it).
TBitmap* ListGlyphs() {
  static TPNGImage* glyphs = nullptr;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failed load is not repeated at each paint.
    tried = true;
    auto strip = std::make_unique<TPNGImage>();
    try {
      LoadPngResource("BROWSESTRLST", *strip);
      if (!strip->IsEmpty()) glyphs = strip.release();
    } catch (const Exception&) {
      // Without the strip the buttons are drawn without arrows.
    }
  }
  return glyphs;
}

// Compares bytes, so case matters. An empty prefix matches any text, and a text shorter than the
// prefix does not match.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// Works out the geometry from plain numbers, without touching a window. The list may take three
// quarters of the screen's height; if the rows and the two 3-pixel borders need more, it switches
// to scrolling with a button bar above and below.
TBrowseListLayout LayoutBrowseList(int32_t count, int32_t rowHeight, int32_t textWidth, int32_t screenHeight) {
  TBrowseListLayout layout;
  const int32_t h = std::max(1, rowHeight), w = std::max(0, textWidth);
  // The text plus 17 pixels of margin on each side and a 3-pixel border on each side.
  layout.Width = w + 40;
  const int32_t room = screenHeight * 3 / 4;
  if (room < count * h + 6) {
    layout.ScrollMode = true;
    // Two of these rows go to the button bars. On a screen 800 high with rows of 20, 29 items need
    // 586 of the 600 pixels and fit; 30 need 606, so 29 rows are laid out and 27 of them show
    // items.
    const int32_t rows = std::max(3, (room - 6) / h);  // a tiny screen still shows one row
    layout.VisibleRows = rows - 2;
    layout.Height = rows * h + 6;
    const int32_t right = w + 37, bottom = 3 + (rows - 1) * h;
    // The top bar has two square buttons and a wide one that takes the rest; the bottom bar
    // mirrors it. Buttons 0 to 2 scroll up and 3 to 5 down, an order that BrowseListScrollTop and
    // ButtonAvailable rely on.
    layout.Buttons[0] = {3, 3, 3 + h, 3 + h};
    layout.Buttons[1] = {3 + h, 3, 3 + 2 * h, 3 + h};
    layout.Buttons[2] = {3 + 2 * h, 3, right, 3 + h};
    layout.Buttons[3] = {3, bottom, right - 2 * h, bottom + h};
    layout.Buttons[4] = {right - 2 * h, bottom, right - h, bottom + h};
    layout.Buttons[5] = {right - h, bottom, right, bottom + h};
    layout.ItemArea = {3, h + 3, right, h + 3 + layout.VisibleRows * h};
  } else {
    layout.VisibleRows = count;
    layout.Height = count * h + 6;
    layout.ItemArea = {3, 3, w + 37, 3 + count * h};
  }
  return layout;
}

// Without a point the list is centred over the main window. With one, its corner goes there and is
// then moved so that the list stays on the work area.
TPoint PlaceBrowseList(TSize size, std::optional<TPoint> point, const TRect& workArea, const TRect& mainWindow) {
  if (!point)
    return {mainWindow.Left + (mainWindow.Width() - size.cx) / 2, mainWindow.Top + (mainWindow.Height() - size.cy) / 2};
  TPoint at = *point;
  if (at.X + size.cx > workArea.Right) at.X = workArea.Right - size.cx;
  at.X = std::max(at.X, 0);
  // If the list would run past the bottom it flips above the point when there is room. With a
  // height of 300 and a bottom of 760, a point at 700 gives 400, while one at 500 gives 200; a
  // point at 280 would fit below and stay.
  if (at.Y + size.cy > workArea.Bottom) at.Y = size.cy < point->Y ? point->Y - size.cy : workArea.Bottom - size.cy;
  // Applied last, so a list too tall for the area keeps its top edge visible and loses the bottom.
  at.Y = std::max(at.Y, 0);
  return at;
}

// Maps a button to the new first row: start, page up, row up, row down, page down, end. The result
// stays between 0 and the last top that still fills the view; an unknown button leaves top as it
// is.
int32_t BrowseListScrollTop(int32_t button, int32_t top, int32_t visible, int32_t count) {
  const int32_t last = std::max(0, count - visible);
  switch (button) {
    case 0: return 0;
    case 1: return std::max(0, top - visible + 1);
    case 2: return std::max(0, top - 1);
    case 3: return std::min(last, top + 1);
    // A page is one row less than the view, so one row stays visible for orientation: with 27 rows
    // shown, top 0 moves to 26.
    case 4: return std::min(last, top + visible - 1);
    case 5: return last;
    default: return top;
  }
}

// One memory serves all lists, which is why the texts are stored beside the indexes: they tell
// whether a new list is the same at those places.
TBrowseListMemory& BrowseListMemory() {
  static TBrowseListMemory memory;
  return memory;
}

// ---- TBrowseStrListForm ----

const TMessageTable& TBrowseStrListForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TBrowseStrListForm, WMEraseBkgnd),
      QV_MESSAGE(win::WM_SETFOCUS, TBrowseStrListForm, WMSetFocus),
      QV_MESSAGE(win::WM_KILLFOCUS, TBrowseStrListForm, WMKillFocus),
  };
  static const TMessageTable table = MessageTableOf<TPopupStayOnTopForm>(entries);
  return table;
}

// Measures the items, lays the list out, restores the remembered position and sets the bounds. The
// order matters, since each step uses the result of the one before.
TBrowseStrListForm::TBrowseStrListForm(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                                       std::optional<TPoint> screen)
    : TPopupStayOnTopForm(nullptr), items_(items), chosen_(std::move(chosen)) {
  ++LiveBrowseListCount();
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  TCanvas& canvas = Canvas();
  const TRect work = GetMainMonitorWorkArea();
  int32_t textHeight = 0;
  for (const std::string& item : items_) {
    // An empty item is measured as "A", so that a list of empty strings still gets rows of normal
    // height.
    textHeight = std::max(textHeight, canvas.MeasureTextHeight(item.empty() ? std::string_view("A") : item));
    textWidth_ = std::max(textWidth_, canvas.MeasureTextWidth(item));
  }
  if (items_.empty()) textHeight = canvas.MeasureTextHeight("A");
  // Three pixels above and below the text. Paint and CaretPoint add the same 3, and the caret's
  // height takes the 6 off again.
  rowHeight_ = textHeight + 6;
  // Very long items do not widen the list beyond two thirds of the work area; Paint shortens them
  // with dots.
  textWidth_ = std::min(textWidth_, work.Width() * 2 / 3);
  const int32_t count = static_cast<int32_t>(items_.size());
  layout_ = LayoutBrowseList(count, rowHeight_, textWidth_, win::GetSystemMetrics(win::SM_CYSCREEN));
  // The same list shows where it was left; a changed one starts at its first item.
  const TBrowseListMemory& memory = BrowseListMemory();
  top_ = 0;
  // The old top is taken over only if the same text stands there and a full view still fits below
  // it, so a shorter list does not open with blank rows.
  if (memory.Top >= 0 && memory.Top < count && items_[memory.Top] == memory.TopText &&
      memory.Top + layout_.VisibleRows <= count)
    top_ = memory.Top;
  // Checked separately from the top, so the selection can survive when the top does not; without a
  // match the first visible row is selected.
  sel_ = memory.Selected >= 0 && memory.Selected < count && items_[memory.Selected] == memory.SelectedText
             ? memory.Selected
             : top_;
  TRect main = work;
  if (TMainForm* form = GetMainForm()) main = form->GetBoundsRect();
  const TPoint at = PlaceBrowseList({layout_.Width, layout_.Height}, screen, work, main);
  SetBounds(at.X, at.Y, layout_.Width, layout_.Height);
  // Brings the restored selection into view if the restored top would leave it outside.
  if (count > 0) SelectIndex(sel_);
  // The button repeats run on the main window's 150 ms tick while the list is shown.
  if (TMainForm* form = GetMainForm()) form->Timer12Listener = [this](TMessageRecord&) { RepeatStep(); };
}

TBrowseStrListForm::~TBrowseStrListForm() {
  --LiveBrowseListCount();
  TBrowseListMemory& memory = BrowseListMemory();
  const int32_t count = static_cast<int32_t>(items_.size());
  // The bounds check skips an empty list, so the position remembered from an earlier list stays as
  // it was.
  if (top_ >= 0 && top_ < count) {
    memory.Top = top_;
    memory.TopText = items_[top_];
  }
  if (sel_ >= 0 && sel_ < count) {
    memory.Selected = sel_;
    memory.SelectedText = items_[sel_];
  }
  // The listener holds a pointer to this form, so it must be cleared before the form is gone; the
  // next tick would otherwise call into freed memory.
  if (TMainForm* form = GetMainForm()) form->Timer12Listener = nullptr;
  if (caret_) win::DestroyCaret();
}

// Upward buttons need rows above the view and downward ones rows below it. The answer picks the
// glyph; clicks are limited by SetTopIndex instead.
bool TBrowseStrListForm::ButtonAvailable(int32_t button) const {
  if (!layout_.ScrollMode) return false;
  if (button >= 0 && button <= 2) return top_ > 0;
  return top_ + layout_.VisibleRows < static_cast<int32_t>(items_.size());
}

// Scrolls without moving the selection, so the selected row may leave the view. An unchanged top
// returns early and causes no repaint.
void TBrowseStrListForm::SetTopIndex(int32_t top) {
  const int32_t last = std::max(0, static_cast<int32_t>(items_.size()) - layout_.VisibleRows);
  top = std::clamp(top, 0, last);
  if (top == top_) return;
  top_ = top;
  Invalidate();
  PlaceCaret();
}

void TBrowseStrListForm::SelectIndex(int32_t index) {
  const int32_t count = static_cast<int32_t>(items_.size());
  if (count == 0) return;
  sel_ = std::clamp(index, 0, count - 1);
  // Scrolls by the least amount that shows the selection: with 10 visible rows and top 0,
  // selecting row 14 moves the top to 5.
  if (sel_ < top_)
    top_ = sel_;
  else if (sel_ >= top_ + layout_.VisibleRows)
    top_ = sel_ - layout_.VisibleRows + 1;
  // The typed prefix lives on only while the selected item starts with it. This keeps the caret,
  // placed after that prefix, in line with the text shown.
  if (!StartsWith(items_[sel_], typed_)) typed_.clear();
  Invalidate();
  PlaceCaret();
}

// Returns true for the keys it handles, which tells KeyDown to swallow them. The page keys move by
// one row less than the view, like the page buttons.
bool TBrowseStrListForm::HandleKey(uint16_t key) {
  const int32_t count = static_cast<int32_t>(items_.size()), visible = layout_.VisibleRows;
  switch (key) {
    case VK_RETURN: Pick(); return true;
    case VK_ESCAPE: Close(); return true;
    case VK_PRIOR: SelectIndex(std::max(0, sel_ - visible + 1)); return true;
    case VK_NEXT: SelectIndex(std::min(count - 1, sel_ + visible - 1)); return true;
    case VK_END: SelectIndex(count - 1); return true;
    case VK_HOME: SelectIndex(0); return true;
    case VK_UP: SelectIndex(std::max(0, sel_ - 1)); return true;
    case VK_DOWN: SelectIndex(std::min(count - 1, sel_ + 1)); return true;
    default: return false;
  }
}

void TBrowseStrListForm::TypeChar(char c) {
  // The cast keeps characters above 127 from counting as negative and being dropped. The list must
  // hold an item because the selected one is read below.
  if (static_cast<unsigned char>(c) < 32 || items_.empty()) return;
  typed_ += c;
  TStringList list;
  for (const std::string& item : items_) list.Add(item);
  const int32_t found = FindStringsPrefix(list, typed_, false);
  if (found < 0) {
    // A character without a match discards the whole prefix, so the next one starts a new search;
    // the selection stays where it is.
    typed_.clear();
    win::MessageBeep(win::MB_SIMPLEBEEP);
    PlaceCaret();
    return;
  }
  // If the selected item already fits the longer prefix it is kept, even when an earlier item fits
  // too; only the caret moves on.
  if (StartsWith(items_[sel_], typed_))
    PlaceCaret();
  else
    SelectIndex(found);
}

void TBrowseStrListForm::RepeatStep() {
  if (held_ == kNoListButton) return;
  TPoint pointer;
  if (!win::GetCursorPos(pointer)) return;
  const TPoint p = ScreenToClient(pointer);
  // Leaving the held button pauses the repeat without resetting the count, so it goes on at once
  // when the pointer returns.
  if (ButtonAt(p.X, p.Y) != held_) return;
  // The first tick only counts and scrolling begins with the second, which leaves time for a
  // single click.
  if (++repeat_ >= 2) SetTopIndex(BrowseListScrollTop(held_, top_, layout_.VisibleRows, static_cast<int32_t>(items_.size())));
}

// Index and callback are copied to locals first, because Close releases the form and its members
// should not be needed after that. The callback thus runs with the list already hidden and may
// open another window.
void TBrowseStrListForm::Pick() {
  if (closed_ || items_.empty()) return;
  picked_ = true;
  const int32_t index = sel_;
  auto chosen = chosen_;
  Close();
  if (chosen) chosen(index);
}

void TBrowseStrListForm::Close() {
  if (closed_) return;
  // Set before hiding and releasing, so that a second call arriving during these steps returns at
  // once and the form is released just once.
  closed_ = true;
  if (MouseCapture()) SetMouseCapture(false);
  Hide();
  Release();
}

// Places the caret behind the typed part of the selected row. The row is negative or past the view
// when the selection is scrolled out.
TPoint TBrowseStrListForm::CaretPoint() {
  const int32_t row = sel_ - top_;
  return {layout_.ItemArea.Left + kTextLeft + Canvas().MeasureTextWidth(typed_),
          layout_.ItemArea.Top + row * rowHeight_ + 3};
}

void TBrowseStrListForm::PlaceCaret() {
  if (!caret_) return;
  const TPoint at = CaretPoint();
  win::SetCaretPos(at.X, at.Y);
}

int32_t TBrowseStrListForm::ButtonAt(int32_t x, int32_t y) const {
  if (!layout_.ScrollMode) return kNoListButton;
  for (int32_t i = 0; i < 6; ++i) {
    // Left and top belong to a button while right and bottom do not, so a point on a shared edge
    // hits one button.
    const TRect& r = layout_.Buttons[i];
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return i;
  }
  return kNoListButton;
}

int32_t TBrowseStrListForm::RowAt(int32_t x, int32_t y) const {
  const TRect& area = layout_.ItemArea;
  if (x < area.Left || x >= area.Right || y < area.Top || y >= area.Bottom) return -1;
  // With rows of 20, an area starting at 23 and top 5, y = 50 gives 27/20 = 1 and so item 6. The
  // row height is at least 6, so the division is defined.
  const int32_t index = top_ + (y - area.Top) / rowHeight_;
  return index < static_cast<int32_t>(items_.size()) ? index : -1;
}

void TBrowseStrListForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (HandleKey(key)) {
    // A zeroed key marks it as used, and the base class is not called for it.
    key = 0;
    return;
  }
  TPopupStayOnTopForm::KeyDown(key, shift);
}

void TBrowseStrListForm::KeyPress(char& key) {
  // Control characters go on to the base class; printable ones extend the search prefix.
  if (static_cast<unsigned char>(key) >= 32) {
    TypeChar(key);
    key = 0;
    return;
  }
  TPopupStayOnTopForm::KeyPress(key);
}

void TBrowseStrListForm::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TPopupStayOnTopForm::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  const int32_t pressed = ButtonAt(x, y);
  if (pressed != kNoListButton) {
    held_ = pressed;
    repeat_ = 0;
    // With the mouse captured, the release arrives here even when it happens outside the list, so
    // held_ cannot stay set.
    SetMouseCapture(true);
    Invalidate();
    return;
  }
  const int32_t row = RowAt(x, y);
  if (row >= 0) {
    // Notes that the press began on an item; MouseUp picks only in that case, so a button released
    // here after a press elsewhere chooses nothing.
    pressed_ = true;
    SelectIndex(row);
  }
}

void TBrowseStrListForm::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TPopupStayOnTopForm::MouseMove(shift, x, y);
  // While a scroll button is held the selection does not follow the pointer. Otherwise it does,
  // even with no mouse button down.
  if (held_ != kNoListButton) return;
  const int32_t row = RowAt(x, y);
  if (row >= 0 && row != sel_) SelectIndex(row);
}

void TBrowseStrListForm::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TPopupStayOnTopForm::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  if (held_ != kNoListButton) {
    const int32_t button6 = held_;
    const bool over = ButtonAt(x, y) == button6;
    // Cleared before the capture is given up, so that code run by that change no longer sees a
    // held button.
    held_ = kNoListButton;
    if (MouseCapture()) SetMouseCapture(false);
    // The single-row buttons 2 and 3 skip the step on release once the repeat has scrolled, so the
    // list stops where the user let go. The other four still act on release.
    const bool once = button6 == 0 || button6 == 1 || button6 == 4 || button6 == 5 || repeat_ < 2;
    if (over && once) SetTopIndex(BrowseListScrollTop(button6, top_, layout_.VisibleRows, static_cast<int32_t>(items_.size())));
    Invalidate();
    return;
  }
  // Takes sel_, which MouseMove has moved along with the pointer; a release outside the rows picks
  // nothing.
  if (pressed_ && RowAt(x, y) >= 0) Pick();
  pressed_ = false;
}

// Tells Windows that the background is done, which avoids a flash before Paint fills the area
// itself.
void TBrowseStrListForm::WMEraseBkgnd(TMessageRecord& message) { message.Result = 1; }

void TBrowseStrListForm::WMSetFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Created on gaining focus because the system caret is shared between windows. It is one pixel
  // wide and as tall as the text.
  if (!caret_ && win::CreateCaret(Handle(), gdi::HBITMAP{}, 1, std::max(1, rowHeight_ - 6))) {
    // Must be set before PlaceCaret, which does nothing without it. A new caret is hidden until
    // ShowCaret.
    caret_ = true;
    PlaceCaret();
    win::ShowCaret(Handle());
  }
}

void TBrowseStrListForm::WMKillFocus(TMessageRecord& message) {
  if (caret_) {
    // Giving the caret up here lets another window have its own, and the cleared flag keeps the
    // destructor from destroying that one.
    caret_ = false;
    win::DestroyCaret();
  }
  Inherited(ClassMessages(), message);
}

void TBrowseStrListForm::DrawButtons() {
  TCanvas& canvas = Canvas();
  const int32_t h = rowHeight_;
  const TRect client{0, 0, GetClientWidth(), GetClientHeight()};
  // The bars' whole strips in the button face colour, then each button's glyph.
  canvas.Brush().ApplyColor(clBtnFace);
  canvas.FillRectangle({3, 3, client.Right - 3, 3 + h});
  canvas.FillRectangle({3, layout_.Buttons[3].Top, client.Right - 3, layout_.Buttons[3].Bottom});
  TBitmap* glyphs = ListGlyphs();
  for (int32_t i = 0; i < 6; ++i) {
    const TRect& r = layout_.Buttons[i];
    // The held button gets a shadow frame, drawn before the glyph test so that it shows even
    // without the picture strip.
    if (held_ == i) {
      canvas.Brush().ApplyColor(kBtnShadow);
      canvas.FrameRectangle(r);
    }
    if (!glyphs) continue;
    const int32_t gw = glyphs->WidthValue() / 6, gh = glyphs->HeightValue() / 2;
    if (gw <= 0 || gh <= 0) continue;
    // Scaled for the dialog font, centred in the button.
    const int32_t w = ScaleForDpi(gw), hh = ScaleForDpi(gh);
    const int32_t x = r.Left + (r.Width() - w) / 2, y = r.Top + (r.Height() - hh) / 2;
    const int32_t sy = ButtonAvailable(i) ? 0 : gh;
    // The strip's bottom left pixel defines the transparent colour, so that pixel must remain
    // background in the picture.
    const TColorRef transparent = glyphs->Canvas().PixelAt(0, glyphs->HeightValue() - 1);
    canvas.CopyTransparent({x, y, x + w, y + hh}, glyphs, {i * gw, sy, (i + 1) * gw, sy + gh}, transparent);
  }
}

void TBrowseStrListForm::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client{0, 0, GetClientWidth(), GetClientHeight()};
  // The frame: button face outside, window, shadow and dark shadow within.
  const TColorRef frame[] = {clBtnFace, clWindow, kBtnShadow, kDkShadow};
  TRect r = client;
  for (TColorRef color : frame) {
    canvas.Brush().ApplyColor(color);
    canvas.FrameRectangle(r);
    // Each of the four frames lies one pixel further in; the loop ends early if the window is too
    // small to hold the next.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    if (r.Width() <= 0 || r.Height() <= 0) break;
  }
  if (layout_.ScrollMode) DrawButtons();
  const int32_t count = static_cast<int32_t>(items_.size());
  const TRect& area = layout_.ItemArea;
  for (int32_t row = 0; row < layout_.VisibleRows; ++row) {
    const int32_t index = top_ + row;
    const TRect rowRect{area.Left, area.Top + row * rowHeight_, area.Right, area.Top + (row + 1) * rowHeight_};
    const bool selected = index == sel_;
    canvas.Brush().ApplyColor(selected ? kHighlight : clBtnFace);
    canvas.FillRectangle(rowRect);
    // A row without an item is still filled, so nothing old shows through, but it gets no text.
    if (index >= count) continue;
    canvas.Font().ApplyColor(selected ? kHighlightText : kBtnText);
    std::string text = items_[index];
    const int32_t room = rowRect.Width() - 34;
    // Characters are cut from a copy until the rest and the dots fit, so the item itself stays
    // whole for searching and remembering. If nothing fits, just the dots are drawn.
    if (canvas.MeasureTextWidth(text) > room) {
      while (!text.empty() && canvas.MeasureTextWidth(text + "...") > room) text.pop_back();
      text += "...";
    }
    canvas.TextInRect(rowRect, rowRect.Left + kTextLeft, rowRect.Top + 3, text);
  }
}

// ---- The entry ----

bool StringListPopupOpen() { return LiveBrowseListCount() > 0; }

// Does nothing without a main form or with an empty list. The callback receives the zero-based
// index of the picked item and is not called when the list is closed with Escape.
void ShowStringListPopup(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                         std::optional<TPoint> screen) {
  TMainForm* form = GetMainForm();
  if (!form || items.empty()) return;
  // Not deleted here: the list outlives this call and releases itself in Close.
  auto* list = new TBrowseStrListForm(items, std::move(chosen), screen);
  list->Show();
  // Focus comes after Show; gaining it creates the caret and lets the keys reach the list.
  list->SetFocus();
}

}  // namespace qv
