#include "dialogs/LevelTextEdit.h"

#include <algorithm>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/GdiCache.h"
#include "framework/Forms.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/SystemCaret.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessageBox.h"

namespace qv {

namespace {

constexpr int32_t kLteNormalCaretCursor = 9;  // "NormCar"

void LteBeep() { win::MessageBeep(win::MB_SIMPLEBEEP); }

}  // namespace

// ---- TLevelTextItems -------------------------------------------------------------------

void TLevelTextItems::Assign(std::u16string_view text) {
  Chars.assign(text.substr(0, static_cast<size_t>(kMaxItems)));
  Widths.assign(Chars.size(), 0);
  FirstVisible = 0;
  Caret = 0;
}

int32_t TLevelTextItems::VisibleCount(int32_t width) const {
  const int32_t count = Count();
  if (count == 0 || FirstVisible >= count) return 0;
  int32_t shown = 1;
  int32_t running = Widths[static_cast<size_t>(FirstVisible)];
  for (int32_t i = FirstVisible + 1; i < count; ++i) {
    running += Widths[static_cast<size_t>(i)];
    if (running > width - 6) break;
    ++shown;
  }
  return shown;
}

void TLevelTextItems::Scroll(int32_t first, int32_t width) {
  const int32_t count = Count();
  Caret = std::clamp(Caret, 0, count);
  FirstVisible = std::clamp(first, 0, std::max(0, count));
  while (FirstVisible > 0 && FirstVisible + VisibleCount(width) >= count) {
    // Stepping back while the one before still fits keeps the box filled.
    --FirstVisible;
    if (FirstVisible + VisibleCount(width) < count) {
      ++FirstVisible;
      break;
    }
  }
  while (Caret < FirstVisible) --FirstVisible;
  while (FirstVisible < count && Caret > FirstVisible + VisibleCount(width)) ++FirstVisible;
}

int32_t TLevelTextItems::CaretAtX(int32_t x, int32_t width) const {
  const int32_t shown = VisibleCount(width);
  int32_t left = kLeftMargin;
  for (int32_t i = FirstVisible; i < FirstVisible + shown; ++i) {
    const int32_t w = Widths[static_cast<size_t>(i)];
    if (left + w / 2 > x) return i;
    left += w;
  }
  return FirstVisible + shown;
}

int32_t TLevelTextItems::CaretX() const {
  int32_t x = kLeftMargin;
  for (int32_t i = FirstVisible; i < Caret && i < Count(); ++i) x += Widths[static_cast<size_t>(i)];
  return x;
}

bool TLevelTextItems::Backspace() {
  if (Chars.empty() || Caret <= 0) return false;
  Chars.erase(static_cast<size_t>(Caret - 1), 1);
  Widths.erase(Widths.begin() + (Caret - 1));
  --Caret;
  return true;
}

bool TLevelTextItems::DeleteAtCaret() {
  if (Chars.empty() || Caret >= Count()) return false;
  Chars.erase(static_cast<size_t>(Caret), 1);
  Widths.erase(Widths.begin() + Caret);
  return true;
}

bool TLevelTextItems::Insert(char16_t ch) {
  if (ch < 32 || Count() >= kMaxItems) return false;
  Caret = std::clamp(Caret, 0, Count());
  Chars.insert(Chars.begin() + Caret, ch);
  Widths.insert(Widths.begin() + Caret, 0);
  ++Caret;
  return true;
}

int32_t TLevelTextItems::Paste(std::u16string_view text) {
  int32_t inserted = 0;
  for (const char16_t ch : text.substr(0, static_cast<size_t>(kMaxItems))) {
    if (ch < 32 || !Insert(ch)) break;
    ++inserted;
  }
  return inserted;
}

// ---- TLevelTextEdit ---------------------------------------------------------------------

const TMessageTable& TLevelTextEdit::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SETFOCUS, TLevelTextEdit, WMSetFocus),
      QV_MESSAGE(win::WM_KILLFOCUS, TLevelTextEdit, WMKillFocus),
      QV_MESSAGE(win::WM_GETDLGCODE, TLevelTextEdit, WMGetDlgCode),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TLevelTextEdit::TLevelTextEdit(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetTabStop(true);
  Canvas().Font().ApplyFaceName("Arial Unicode MS");
  SetCursor(kLteNormalCaretCursor);
}

TLevelTextEdit::~TLevelTextEdit() {
  if (caretMade_) win::DestroyCaret();
}

std::u16string TLevelTextEdit::DisplayText(char16_t ch, TColorRef* color) const {
  if (ch >= 32) return std::u16string(1, ch);
  std::u16string text;
  TColorRef c = 0xC0C0C0;
  if (PlaceholderLookUp) PlaceholderLookUp(ch, c, text);
  if (color) *color = c;
  return text;
}

int32_t TLevelTextEdit::TextHeight() {
  TBitmap scratch;
  scratch.ApplySize(1, 1);
  scratch.Canvas().Font().Assign(&Canvas().Font());
  return scratch.Canvas().MeasureTextHeight("Wg");
}

void TLevelTextEdit::Relayout(int32_t firstVisible) {
  TBitmap scratch;
  scratch.ApplySize(1, 1);
  TCanvas& c = scratch.Canvas();
  c.Font().Assign(&Canvas().Font());
  for (int32_t i = 0; i < Items.Count(); ++i) {
    const std::u16string text = DisplayText(Items.Chars[static_cast<size_t>(i)], nullptr);
    Items.Widths[static_cast<size_t>(i)] = text.empty() ? 0 : c.MeasureWideTextWidth(text);
  }
  Items.Scroll(firstVisible, Width());
  Invalidate();
  PlaceCaret();
}

void TLevelTextEdit::PlaceCaret() {
  if (!caretMade_ || !HandleAllocated()) return;
  win::SetCaretPos(Items.CaretX(), (Height() - TextHeight()) / 2);
}

void TLevelTextEdit::Changed() {
  if (OnTextChange) OnTextChange(this);
}

void TLevelTextEdit::PasteFromClipboard() {
  clip::IClipboard& board = clip::Clipboard();
  const clip::TClipOwner owner = HandleAllocated() ? Handle().Value : 1;
  if (!board.Open(owner)) return;
  std::u16string text;
  if (const clip::TClipData* data = board.GetData(clip::CF_UNICODETEXT)) text = clip::ClipUnicodeText(*data);
  board.Close();
  if (text.size() > static_cast<size_t>(TLevelTextItems::kMaxItems)) text.resize(TLevelTextItems::kMaxItems);
  Items.Paste(text);
  Relayout(Items.FirstVisible);
  Changed();
}

void TLevelTextEdit::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_BACK:
      if (!Items.Backspace()) {
        LteBeep();
        break;
      }
      Relayout(Items.FirstVisible);
      Changed();
      break;
    case VK_DELETE:
      if (!Items.DeleteAtCaret()) {
        LteBeep();
        break;
      }
      Relayout(Items.FirstVisible);
      Changed();
      break;
    case VK_LEFT:
      if (Items.Caret > 0) --Items.Caret;
      Relayout(Items.FirstVisible);
      break;
    case VK_RIGHT:
      if (Items.Caret < Items.Count()) ++Items.Caret;
      Relayout(Items.FirstVisible);
      break;
    case VK_HOME:
      Items.Caret = 0;
      Relayout(Items.FirstVisible);
      break;
    case VK_END:
      Items.Caret = Items.Count();
      Relayout(Items.FirstVisible);
      break;
    case VK_INSERT:
      if (shift & ssShift) PasteFromClipboard();
      break;
    case 'V':
      if (shift & ssCtrl) PasteFromClipboard();
      break;
    default:
      return;
  }
  key = 0;
}

void TLevelTextEdit::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  const uint8_t ch = static_cast<uint8_t>(key);
  if (ch < 32) return;
  // The character as typed: the UTF-16 form of the last WM_CHAR when it is this key's.
  char16_t wide = static_cast<char16_t>(ch);
  const uint32_t queued = static_cast<uint32_t>(LastWideCharMessage().wParam) & 0xFFFF;
  if (queued >= 32 && (queued == ch || ch == '?' || ch >= 0x80)) wide = static_cast<char16_t>(queued);
  key = 0;
  if (!Items.Insert(wide)) {
    LteBeep();
    return;
  }
  Relayout(Items.FirstVisible);
  Changed();
}

void TLevelTextEdit::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  Items.Caret = Items.CaretAtX(x, Width());
  if (!Focused() && CanFocus()) SetFocus();
  PlaceCaret();
}

void TLevelTextEdit::MouseMove(TShiftState shift, int32_t x, int32_t y) { TCustomControl::MouseMove(shift, x, y); }

void TLevelTextEdit::WMGetDlgCode(TMessageRecord& message) {
  message.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
}

void TLevelTextEdit::WMSetFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!HandleAllocated()) return;
  caretMade_ = win::CreateCaret(Handle(), gdi::HBITMAP(), 1, TextHeight());
  PlaceCaret();
  win::ShowCaret(Handle());
}

void TLevelTextEdit::WMKillFocus(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (caretMade_) win::DestroyCaret();
  caretMade_ = false;
}

void TLevelTextEdit::Paint() {
  const int32_t w = Width();
  const int32_t h = Height();
  if (w <= 0 || h <= 0) return;
  const bool shown = caretMade_ && HandleAllocated();
  if (shown) win::HideCaret(Handle());
  TBitmap bitmap;
  bitmap.ApplySize(w, h);
  TCanvas& c = bitmap.Canvas();
  const TColorRef window = gdi::GetSysColor(gdi::COLOR_WINDOW) & 0xFFFFFF;
  c.Brush().ApplyColor(window);
  c.FillRectangle(TRect{0, 0, w, h});
  // The sunken frame: grey and white outside, dark grey and silver inside.
  auto frame = [&c](TRect r, TColorRef topLeft, TColorRef bottomRight) {
    c.Pen().ApplyColor(topLeft);
    c.MoveToPoint(r.Left, r.Bottom - 1);
    c.LineToPoint(r.Left, r.Top);
    c.LineToPoint(r.Right - 1, r.Top);
    c.Pen().ApplyColor(bottomRight);
    c.LineToPoint(r.Right - 1, r.Bottom - 1);
    c.LineToPoint(r.Left - 1, r.Bottom - 1);
  };
  frame(TRect{0, 0, w, h}, 0x808080, 0xFFFFFF);
  frame(TRect{1, 1, w - 1, h - 1}, 0x404040, 0xC0C0C0);
  c.Font().Assign(&Canvas().Font());
  c.Font().ApplyColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT) & 0xFFFFFF);
  const int32_t textHeight = c.MeasureTextHeight("Wg");
  const int32_t y = (h - textHeight) / 2;
  int32_t x = TLevelTextItems::kLeftMargin;
  for (int32_t i = Items.FirstVisible; i < Items.Count(); ++i) {
    const int32_t iw = Items.Widths[static_cast<size_t>(i)];
    if (x + iw > w - 3) break;
    const char16_t ch = Items.Chars[static_cast<size_t>(i)];
    TColorRef color = 0;
    const std::u16string text = DisplayText(ch, &color);
    if (ch < 32) {
      c.Brush().ApplyColor(ContrastColor(color, window));
      c.FillRectangle(TRect{x, y, x + iw, y + textHeight});
    }
    c.Brush().ApplyStyle(bsClear);
    c.TextOutWide(x, y, text);
    x += iw;
  }
  Canvas().CopyRectFrom(TRect{0, 0, w, h}, c, TRect{0, 0, w, h});
  if (shown) win::ShowCaret(Handle());
}

}  // namespace qv
