// The program's menu data ("_MENU" resources) read into a plain item tree, and the state
// helpers that the window layer and the shell share: key and mouse-button state, cursors,
// clipped edit hints and the active page of a form.
//
// Menu data is read from the start, one entry after another, on one level of a menu:
// - an item: one byte N (below 0xFE), N bytes of caption (8-bit text, "&" marks the
//   accelerator), then the 32-bit command id (little-endian), which becomes the item's tag;
// - 0xFE: the entries up to the matching 0xFF are sub-items of the item added last on the
//   current level;
// - 0xFF: ends the current level (and the whole data on the top level).
// Two command ids take their sub-items from other menu resources: 3370 ("Pa&ste Options",
// the items of "PASTEOPTIONS") and 16119 ("Cell Alignment", the items of "CELLALIGN"); the
// sub-items the data itself gives them are dropped once the whole menu is read.
//
// Limits (the data may be damaged): a caption or id that reaches past the end ends the
// level; a 0xFE with no item before it on its level is skipped; levels nest at most
// kMaxMenuDepth deep (a deeper 0xFE ends the level). A menu resource that is already being
// loaded on the way to an item (one that names itself, or two that name each other through
// the two special ids) adds no items there. One read makes at most kMaxMenuItems items,
// those of the resources it loads included (the rest of the data is not read), and reads at
// most kMaxMenuResourceBytes of menu resources in all (a load beyond that adds nothing). So
// damaged data or resources cannot make the work grow beyond what is kept. Every read stays
// inside the given bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int32_t kMaxMenuDepth = 16;
inline constexpr int32_t kMaxMenuItems = 16384;
inline constexpr int64_t kMaxMenuResourceBytes = int64_t{1} << 24;
inline constexpr std::string_view RT_MENU = "_MENU";

// One menu item: the framework's menu items are built over this tree.
struct TMenuDataItem {
  std::string Caption;
  int32_t Tag = 0;  // the command id
  std::vector<TMenuDataItem> Items;
};

// Reads one level of menu data into item's sub-items (appended). Returns the bytes
// consumed, not counting a closing 0xFF. depth is the level's nesting (0 the top).
int32_t ReadMenuItems(TMenuDataItem& item, const uint8_t* data, int32_t length,
                      int32_t depth = 0);
// Reads a whole menu into the root's sub-items and gives the two special items only the
// sub-items of their menu resources. True when sub-items given in the data were removed.
bool BuildMenuFromData(TMenuDataItem& menu, const uint8_t* data, int32_t length);
// Reads the "_MENU" resource of that name and appends its items, in order, to item's
// sub-items (depth: their nesting in the whole tree). A missing resource adds nothing.
void LoadMenuItemsInto(TMenuDataItem& item, std::string_view resourceName, int32_t depth = 0);
// ---- Key and mouse state ----
// Virtual keys of the state bit set.
inline constexpr int32_t kVkLButton = 0x01;
inline constexpr int32_t kVkRButton = 0x02;
inline constexpr int32_t kVkShift = 0x10;
inline constexpr int32_t kVkControl = 0x11;
enum TMouseKeyStateBit : int32_t {
  mkShift = 1,
  mkCtrl = 4,
  mkLeftButton = 8,
  mkRightButton = 16,
};
// The keys and buttons down at the moment of the call (the asynchronous key state).
int32_t MouseKeyStateBits();

// ---- Cursors, edit hints and form pages (the window framework installs these) ----
class IControlHelpers {
 public:
  virtual ~IControlHelpers() = default;
  // Sets the control's cursor and makes the screen show it at once.
  virtual void SetControlAndScreenCursor(void* control, int32_t cursor) = 0;
};
IControlHelpers* ControlHelpers();
IControlHelpers* SetControlHelpers(IControlHelpers* helpers);
// Nothing while no helpers are installed.
void SetControlAndScreenCursor(void* control, int32_t cursor);

// An edit box as EditHintWhenClipped sees it.
class IHintedEdit {
 public:
  virtual ~IHintedEdit() = default;
  virtual std::string Text() const = 0;
  // The box's width and the text's width in the main window's font, in pixels.
  virtual int32_t BoxWidth() const = 0;
  virtual int32_t TextWidth(const std::string& text) const = 0;
  virtual void SetHint(const std::string& hint) = 0;
};
// The hint becomes the text when the text is wider than the box, else it is cleared.
void EditHintWhenClipped(IHintedEdit& edit);

// A form's direct child controls as ActivePageIndexOf sees them.
class IFormControls {
 public:
  virtual ~IFormControls() = default;
  virtual int32_t ControlCount() const = 0;
  // The active page index of the child when it is a page control; -1 for any other control.
  virtual int32_t ActivePageOfControl(int32_t index) const = 0;
};
// The active page of the first page control among the children; 0 when there is none.
int32_t ActivePageIndexOf(const IFormControls& form);

}  // namespace qv
