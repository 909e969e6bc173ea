// What the Bookmarks and index-entry pages share: an owner-drawn list of the active
// document's fields with type-ahead (the typed beginning shown inverted), a hover preview of
// the field's place, and a cut-off row shown whole as a hint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ListBoxes.h"

namespace qv {

class TDoc;
class TField;
struct TDocRange;

class TFieldListPage : public TListBox {
 public:
  explicit TFieldListPage(TComponent* owner);
  // Leaving the page ends a running preview; a hint shows a cut-off row whole.
  void WndProc(TMessageRecord& message) override;

  TDoc* Doc = nullptr;
  std::u16string TypedPrefix;
  // Where the focus goes when the list empties (the board after a deletion by key, else the
  // document window); set by the board.
  std::function<void()> FocusControlBoard;
  std::function<void(TDoc&)> FocusDocument;

  // Type-ahead and its end.
  void TypeChar(char16_t c);
  void ClearPrefix();

 protected:
  // The rows type-ahead searches, a row's text (its first line is drawn) and its field
  // (nullptr for the placeholder).
  virtual int32_t RowCount() const = 0;
  virtual std::u16string RowText(int32_t index) const = 0;
  virtual TField* RowField(int32_t index) const = 0;
  // Type-ahead found a row: it alone is selected and highlighted.
  virtual void HighlightRow(int32_t index);
  // The document range a row's hover preview shows.
  virtual TDocRange PreviewRange(TField& field);

  // Fills the row and draws line at its left, the typed beginning inverted; the ink used.
  TColorRef DrawRowLine(const TRect& rect, TOwnerDrawState state, const std::u16string& line);
  // The navigation keys end the type-ahead.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;

  bool previewing_ = false;
};

}  // namespace qv
