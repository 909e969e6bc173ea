// The floating browse-object toolbar's layout, the full-list preview's place on the monitor
// and the Writing Target dialog's decision, as pure functions the windows apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace qv {

// The browse-object kinds in two rows of seven (0x80000000 starts a row, 0 ends the list).
extern const int32_t kBrowseObjectIds[15];
struct TFloatingToolbarLayout {
  std::vector<int32_t> Ids;
  int32_t ClientWidth = 0, ClientHeight = 0, Rows = 1;
};
TFloatingToolbarLayout LayoutFloatingToolbar(const int32_t* ids, int32_t count, int32_t buttonSize,
                                             int32_t spacing);

// The full preview's bounds kept inside the work area.
TRect FitFullPreview(TRect bounds, const TRect& work);

// A document's writing target and what the dialog's OK does to it.
struct TWritingTarget {
  int32_t Amount = 0;  // 0 none
  uint8_t Unit = 2;    // 0 characters without blanks, 1 with blanks, 2 words
  int32_t BaseCount = 0;
  int32_t Progress = 0;
};
// OK with the box ticked (or not): the new target; countOf gives the document's count of a unit.
template <class CountOf>
TWritingTarget ApplyWritingTarget(const TWritingTarget& old, bool ticked, int32_t amount, uint8_t unit,
                                  CountOf countOf) {
  TWritingTarget t = old;
  if (!ticked) {
    t.Amount = 0;
    return t;
  }
  if (old.Amount == 0 || old.Unit != unit) {
    t.Progress = 0;
    t.BaseCount = countOf(unit);
  }
  t.Amount = amount;
  t.Unit = unit;
  return t;
}
// The amount typed in the dialog: 10 to 1,000,000, else false (the edit shows its error).
bool ReadWritingTargetAmount(const std::string& text, int32_t& amount);
// The status-bar panel's text of a target ("   %d of %d words   ").
std::string WritingTargetPanelText(const TWritingTarget& target, int32_t currentCount);

}  // namespace qv
