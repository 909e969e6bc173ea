// The one-line editor of a list level's text in the Bullets and Numbering dialog. Every
// character is one item, the placeholders (codes 0 to 8, the numbers of levels 1 to 9)
// included: they are shown as the number they stand for on their level's colour, are deleted
// and passed over as one unit, and can never be typed or pasted (control characters end a
// paste). At most 255 items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Controls.h"

namespace qv {

// The items, the caret and the scrolling, without a window.
class TLevelTextItems {
 public:
  static constexpr int32_t kMaxItems = 255;
  static constexpr int32_t kLeftMargin = 3;

  std::u16string Chars;         // one character per item
  std::vector<int32_t> Widths;  // display width of each item in pixels
  int32_t FirstVisible = 0;
  int32_t Caret = 0;

  int32_t Count() const { return static_cast<int32_t>(Chars.size()); }
  // Replaces the items (cut to 255); the caret at the start.
  void Assign(std::u16string_view text);
  // Items shown from the first visible one in a box of the width: the first always counts,
  // each following one while the running width stays within width - 6; 0 when empty.
  int32_t VisibleCount(int32_t width) const;
  // The first visible item := first, stepped back while the items do not fill the box and
  // while the caret is before it, forward while the caret is beyond the shown items.
  void Scroll(int32_t first, int32_t width);
  // The item boundary nearest to x: the first visible item whose middle lies right of x.
  int32_t CaretAtX(int32_t x, int32_t width) const;
  // The caret's x (3 plus the widths from the first visible item up to the caret).
  int32_t CaretX() const;
  // Edits: false when nothing could change (the caller beeps).
  bool Backspace();
  bool DeleteAtCaret();
  bool Insert(char16_t ch);
  // Inserts up to the first control character or the 255th item; the count inserted.
  int32_t Paste(std::u16string_view text);
};

class TLevelTextEdit : public TCustomControl {
  QV_MESSAGES(TLevelTextEdit)

 public:
  explicit TLevelTextEdit(TComponent* owner);
  ~TLevelTextEdit() override;

  TLevelTextItems Items;
  // A placeholder's colour and display text (the number it stands for).
  std::function<void(int32_t code, TColorRef& color, std::u16string& text)> PlaceholderLookUp;
  // After every change of the text.
  std::function<void(TLevelTextEdit* sender)> OnTextChange;

  std::u16string Text() const { return Items.Chars; }
  // Measures every item, scrolls from the first visible item, repaints and places the caret.
  void Relayout(int32_t firstVisible);
  // Reads the clipboard's text and pastes it (see TLevelTextItems::Paste).
  void PasteFromClipboard();

  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;

 private:
  void WMGetDlgCode(TMessageRecord& message);
  void WMSetFocus(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);
  void PlaceCaret();
  void Changed();
  std::u16string DisplayText(char16_t ch, TColorRef* color) const;
  int32_t TextHeight();
  bool caretMade_ = false;
};

}  // namespace qv
