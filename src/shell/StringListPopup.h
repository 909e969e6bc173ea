// The pop-up list of strings: the document's bookmark names shown by command 4538 and by a
// click on the status bar's first panels; the item picked goes to a callback. A borderless
// stay-on-top window that scrolls with its own arrow buttons when the list is too long,
// takes type-ahead and remembers its scroll position and selection for the same list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "platform/WinTypes.h"

namespace qv {

class TBitmap;

// Shows the items at the screen point, or centred over the main window without one, and
// calls chosen with the index of the item picked. Nothing for an empty list or without a
// main window.
void ShowStringListPopup(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                         std::optional<TPoint> screen = std::nullopt);
// A pop-up string list exists (shown and not yet freed).
bool StringListPopupOpen();

// ---- The list's geometry ----

inline constexpr int32_t kNoListButton = 6;

struct TBrowseListLayout {
  bool ScrollMode = false;
  int32_t VisibleRows = 0;
  int32_t Width = 0, Height = 0;
  TRect Buttons[6]{};  // 0-2 in the top bar, 3-5 in the bottom bar (scroll mode only)
  TRect ItemArea{};
};
// The layout for count rows of rowHeight, the widest text textWidth, on a screen
// screenHeight high.
TBrowseListLayout LayoutBrowseList(int32_t count, int32_t rowHeight, int32_t textWidth, int32_t screenHeight);
// The window's top-left for its size: centred over mainWindow without a point; else at the
// point, kept inside the work area (and never left of or above 0), above the point when it
// would reach below the work area and fits there.
TPoint PlaceBrowseList(TSize size, std::optional<TPoint> point, const TRect& workArea, const TRect& mainWindow);
// The top row after scroll button 0-5.
int32_t BrowseListScrollTop(int32_t button, int32_t top, int32_t visible, int32_t count);

// What the pop-up keeps between showings for the run of the program.
struct TBrowseListMemory {
  int32_t Top = -1;
  std::string TopText;
  int32_t Selected = -1;
  std::string SelectedText;
};
TBrowseListMemory& BrowseListMemory();

class TBrowseStrListForm : public TPopupStayOnTopForm {
  QV_MESSAGES(TBrowseStrListForm)

 public:
  // Measures and lays out the list, restores the remembered top and selection and places
  // itself; Show shows it.
  TBrowseStrListForm(const std::vector<std::string>& items, std::function<void(int32_t)> chosen,
                     std::optional<TPoint> screen);
  ~TBrowseStrListForm() override;

  const std::vector<std::string>& Items() const { return items_; }
  const TBrowseListLayout& Layout() const { return layout_; }
  int32_t RowHeight() const { return rowHeight_; }
  int32_t TopIndex() const { return top_; }
  int32_t SelIndex() const { return sel_; }
  const std::string& TypedText() const { return typed_; }
  int32_t HeldButton() const { return held_; }
  bool Picked() const { return picked_; }
  // Available buttons: 0-2 while rows are hidden above, 3-5 while rows are hidden below.
  bool ButtonAvailable(int32_t button) const;

  // Selects the index (clamped), scrolling it into view.
  void SelectIndex(int32_t index);
  void SetTopIndex(int32_t top);
  // The keys (true when used) and type-ahead.
  bool HandleKey(uint16_t key);
  void TypeChar(char c);
  // The timer tick's repeat step of a held button.
  void RepeatStep();
  // Calls the callback with the selection and closes.
  void Pick();
  void Close();
  // The caret's place in the client area (the selected row, after the typed prefix).
  TPoint CaretPoint();

  void WMEraseBkgnd(TMessageRecord& message);
  void WMSetFocus(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);

 protected:
  void Paint() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  int32_t ButtonAt(int32_t x, int32_t y) const;
  int32_t RowAt(int32_t x, int32_t y) const;  // -1 outside the rows
  void PlaceCaret();
  void DrawButtons();

  std::vector<std::string> items_;
  std::function<void(int32_t)> chosen_;
  TBrowseListLayout layout_;
  int32_t rowHeight_ = 0;
  int32_t textWidth_ = 0;
  int32_t top_ = 0;
  int32_t sel_ = 0;
  int32_t held_ = kNoListButton;
  int32_t repeat_ = 0;
  bool pressed_ = false;
  bool picked_ = false;
  bool closed_ = false;
  bool caret_ = false;
  std::string typed_;
};

}  // namespace qv
