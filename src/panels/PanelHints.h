// The in-place hints of the pages' lists: an item whose text the page cuts off shows its whole
// text in a hint window laid exactly over the item, in the page's font, while the pointer rests
// on it. The page answers CM_HINTSHOW with AnswerItemHint; the application makes the window
// from its class and places it where the answer says.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Controls.h"

namespace qv {

class TListBox;
struct THintInfo;

// Where and how an item's hint shows.
struct TItemHint {
  TRect Screen{};        // the window, screen coordinates
  TPoint TextAt{};       // the text's origin in the window's client area
  std::u16string Text;
  std::string FontName = "Arial";
  int32_t PointSize = 9;
};

// The request is asked again this often while the pointer rests on the item.
inline constexpr int32_t kItemHintReshow = 100;

class TItemHintWindow : public THintWindow {
  QV_PUBLISHED(TItemHintWindow)

 public:
  explicit TItemHintWindow(TComponent* owner);
  // The hint the next window made or sized shows (the answer to the request sets it).
  static void Prepare(const TItemHint& hint);
  const TItemHint& Shown() const { return shown_; }

  // The hint's own size, whatever the width offered.
  TRect CalcHintRect(int32_t maxWidth, std::u16string& text) override;
  // At the rectangle, moved left (or right, or up) only to stay on the screen.
  void ActivateHint(TRect rect, const std::u16string& text) override;

 protected:
  void Paint() override;

 private:
  TItemHint shown_;
};

// Accepts the request (message result 0) with the hint: the window class above, its place,
// the text, an identity that keeps a shown hint from being drawn again, and the re-request.
void AnswerItemHint(TMessageRecord& message, const TItemHint& hint, int32_t identity);

// The hint of a list page's item at the client point: the item's text drawn 3 pixels in and 1
// down, shown when it is at least as wide as the list's client width less 6; the window 2
// pixels left of the item and 1 above it, as wide as the text plus the hint margins plus 2 and
// as high as the item plus 2. False without an item there or when its text fits.
bool ListItemHint(TListBox& list, TPoint point, const std::u16string& text, TItemHint& out);

}  // namespace qv
