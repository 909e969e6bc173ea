// The toolbar manager's drop-down menus, the toolbar combo boxes' handlers and the preview
// window beside a dropped list: the decisions are pure functions (reading typed zoom and size
// values, the keyboard-layout conversion items, fitting a menu into columns, trimming the
// quick-table menu, placing a preview window); the handlers apply them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace qv {

class TComboBox;
class TCommandBar;
class TComponent;
class TMenuItem;
class TPopupMenu;

// A typed value of a toolbar combo box: ok with the value, or the warning to show.
struct TComboValue {
  bool Ok = false;
  int32_t Value = 0;
  std::string Warning;  // empty when ok
};
// The zoom box's text: trailing blanks and "%" removed; 10 to 500.
TComboValue ReadZoomText(const std::string& text);
// The size box's text in half points (one decimal, rounded tenths / 5); 2 to 2000.
TComboValue ReadFontSizeText(const std::string& text);

// One item of a built drop-down menu.
struct TDropItem {
  std::string Caption;  // "-" a separator
  int32_t Tag = 0;
  bool Default = false, Enabled = true, NewColumn = false;
};
// The conversion items between keyboard layouts (names in order; current c).
std::vector<TDropItem> KeyboardLayoutItems(const std::vector<std::string>& names, int32_t current);
// Rows per column of a menu fitted into columns; every index that is a multiple (but 0)
// starts a column.
int32_t FitMenuRows(int32_t items, int32_t itemHeight, int32_t room);
// The quick-table items kept on a screen of the width: the count of file items kept and
// whether "More..." replaces "Edit Quick Tables...".
struct TQuickTableFit {
  int32_t Files = 0;
  bool More = false;
  int32_t Rows = 1;
};
TQuickTableFit FitQuickTables(int32_t files, int32_t screenWidth, int32_t room);
// An empty general menu's filler: "(No history)" for 3620, else "(Empty)".
std::string EmptyMenuCaption(int32_t id);
// The general menu's items for ids filled from live data that needs no document: 3620 with
// the recent inserted files, 3360 with the clipboard history texts (after the PASTEOPTIONS
// resource's items, given as names).
std::vector<TDropItem> InsertFileItems(const std::vector<std::string>& recent);
std::vector<TDropItem> PasteItems(const std::vector<TDropItem>& pasteOptions,
                                  const std::vector<std::string>& history);
// The underline menu's kinds in order (eighteen), its command and the menu's fill (owner-drawn
// samples, the kind in force checked).
inline constexpr int32_t kUnderlineCommand = 212400;
std::vector<int32_t> UnderlineMenuKinds();
void FillUnderlineMenu(TMenuItem& root);
// The language menu: the language history (newest first, a click sets the language of the
// selection), then the LNGHIST items.
void FillLanguageMenu(TMenuItem& root);
// The date (or time) menu: captions (the current time in each picture), picture indexes and the
// language's default picture give items with command 4260 + index, the default one marked; the
// date menu starts a second column at half the items.
inline constexpr int32_t kInsertDateTimeFirst = 4260;
std::vector<TDropItem> DateTimeItems(const std::vector<std::string>& captions, const std::vector<int32_t>& indexes,
                                     int32_t defaultIndex, bool dates);
void FillDateTimeMenu(TMenuItem& root, bool dates, uint32_t language);
// Fills the menu from the items (captions, tags, default, enabled, column breaks).
void FillDropMenu(TMenuItem& menu, const std::vector<TDropItem>& items);

// The preview window beside a dropped list: its left edge for the window and list places.
int32_t PlaceComboPreview(const TRect& list, int32_t previewWidth, int32_t previewLeft, int32_t screenWidth);

// The resource menu of a drop-down id ("" when the id's menu is not a resource).
std::string DropMenuResource(int32_t id);

// The six drop-down menus of the toolbar buttons, owned by the main window, filled each time
// one opens. The colour palette, the list galleries, the Format Brush, columns, quick-table,
// underline, date and language menus wait for their services: until then they open with
// "(Empty)".
class TToolbarDropMenus {
 public:
  explicit TToolbarDropMenus(TComponent& owner);
  TPopupMenu* General = nullptr;
  TPopupMenu* FormatBrush = nullptr;  // 702
  TPopupMenu* Columns = nullptr;      // 15600
  TPopupMenu* QuickTable = nullptr;   // 15900
  TPopupMenu* Underline = nullptr;    // 12160
  TPopupMenu* Language = nullptr;     // 12440
  int32_t OpenerId = 0;
  // The menu a button of the command opens (nullptr when the command has none).
  TPopupMenu* MenuFor(int32_t id) const;
  void MenuPopup(TPopupMenu& menu);
};
// Gives the drop-down parts and the menu buttons of a bar (and of its pop-up bar) their menus.
void AssignDropMenus(TCommandBar& bar);
// The main window's menus (nullptr before CreateToolbarMenus).
TToolbarDropMenus* ToolbarDropMenus();
void CreateToolbarMenus(TComponent& owner);
void FreeToolbarMenus();

// The keyboard focus goes back to the active document's window (after a combo box's choice,
// on Esc in a combo box).
void FocusActiveDocumentWindow();
// A toolbar combo box's choice or Enter; Enter and Esc in its key handler.
void ToolbarComboClick(TComboBox& combo, int32_t id);
void ToolbarComboKeyPress(TComboBox& combo, int32_t id, char& key);

}  // namespace qv
