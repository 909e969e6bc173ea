// The toolbar manager's drop-down menus, the toolbar combo boxes' handlers and the preview
// window beside a dropped list: the decisions are pure functions (reading typed zoom and size
// values, the keyboard-layout conversion items, fitting a menu into columns, trimming the
// quick-table menu, placing a preview window); the handlers apply them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/Formats.h"
#include "document/model/Sections.h"
#include "platform/WinTypes.h"

namespace qv {

class TComboBox;
class TDoc;
class TCommandBar;
class TComponent;
class TMenuItem;
class TPopupMenu;
class TPreviewBitmap;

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

// ---- The columns menu ----
inline constexpr int32_t kColumnMenuItems = 8;
// "1 column", "3 columns", "5 columns", "Left", then from a new column "2 columns",
// "4 columns", "6 columns", "Right"; tags 0 to 7.
std::vector<TDropItem> ColumnMenuItems();
// The preset of an item for a text width: equal columns, or two unequal ones (a third and two
// thirds of the text width less the spacing, the narrow one first for "Left"); spacing 720.
TSectFormat ColumnMenuPreset(int32_t index, int32_t textWidth);
// The miniature's size: 72 pixels (scaled) for the longer page side, the shorter in proportion.
TSize ColumnMenuMiniatureSize(const TPageSetup& setup);
// The print layout view, then the preset merged into the section format at the selection and
// applied with the document's default scope.
void ApplyColumnMenuPreset(TDoc& doc, int32_t index);
void FillColumnsMenu(TMenuItem& root);

// ---- The quick tables ----
inline constexpr int32_t kQuickTablePreviewWidth = 250;
inline constexpr int32_t kQuickTablePreviewHeight = 100;
inline constexpr int32_t kInsertClipCommand = 5200;
inline constexpr int32_t kEditQuickTablesCommand = 5260;
// A rendered first page (rows top-down, 0x00RRGGBB) cut to a quick-table preview of 250 x 100:
// the page without its uniform borders of the page colour (a 5-pixel margin kept, at least 10
// pixels each way), from 6 pixels below its top, the rest cut off; the bottom 40 rows fade into
// the page colour (row r: channel = (channel - page) x (99 - r) / 40 + page).
std::vector<uint32_t> QuickTablePreview(const uint32_t* bits, int32_t width, int32_t height, TColorRef page);
// One file of the "Tables" folder and its time of day of modification in milliseconds.
struct TQuickTableFile {
  std::string Path;
  int64_t Stamp = 0;
  bool operator==(const TQuickTableFile&) const = default;
};
// The "*.rtf", "*.doc" and "*.docx" files of the folder, sorted by name.
std::vector<TQuickTableFile> ListQuickTables(const std::string& folder);
// The files and their previews, made again when the names or stamps change. A file that cannot
// be rendered gets a preview of the page colour alone.
class TQuickTableCache {
 public:
  // Paints the file's first page into the bitmap; false when it cannot be opened. The
  // document previewer by default.
  std::function<bool(const std::string& path, TPreviewBitmap& bitmap)> Render;
  std::vector<TQuickTableFile> Files;
  std::vector<std::vector<uint32_t>> Previews;
  // True when the previews were made again.
  bool Refresh(const std::vector<TQuickTableFile>& files, TColorRef page, int32_t screenHeight);
  void Clear();
};
// The quick-table menu of the folder on a screen of the width with the room for the menu's
// height: one owner-drawn item per file (choosing it inserts that file as a clip), then "Edit
// Quick Tables..." or, when the columns do not fit the screen, "More..."; "(Empty)" without files.
void FillQuickTableMenu(TMenuItem& root, TQuickTableCache& cache, const std::string& folder, int32_t screenWidth,
                        int32_t screenHeight, int32_t room);

// ---- The list galleries (9320 bullets, 9321 numbering, 9322 outline) ----
class TAutoList;
class TCanvas;
// An item's size: 70 x 50, 90 x 120 or 120 x 200 (scaled).
TSize ListGalleryItemSize(int32_t id);
// One item: the entry's preview (nullptr: the "none" item) on the page colour inside a 3-pixel
// margin, an outer frame (0xFF0000 selected, else 0xC0C0C0) and two inner ones in 0xFFFF00 when
// the entry is the list at the caret (for bullets only on a bullet level; "none" when the
// caret is in no list), else in the page colour.
void DrawListGalleryItem(int32_t id, const TAutoList* entry, TDoc& doc, TCanvas& canvas, const TRect& rect,
                         bool selected);
// Runs the gallery's command with the entry (index in the kind's lists, -1 none) as the
// kind's choice and the command manager's list-gallery flag, both put back afterwards.
void ChooseListGalleryItem(int32_t id, int32_t index);
// "none" (tag -1) and one owner-drawn item per gallery list of the kind (tag its index),
// fitted into columns in the room; false when the gallery cannot be read.
bool FillListGalleryMenu(int32_t id, TMenuItem& menu, int32_t room);

// ---- The drop-downs of services that come later ----
// The colour palette, the list galleries and the Format Palette's items: until they are
// installed, a colour button's drop-down part runs its command and the gallery and Format
// Brush menus show "(Empty)".
class TCommandBarButton;
class IToolbarDropServices {
 public:
  virtual ~IToolbarDropServices() = default;
  // Shows the colour palette under the button for 704, 705, 12150 or 16180 and returns when it
  // closes; false when there is none.
  virtual bool ShowColorPalette(int32_t id, TCommandBarButton& button) {
    (void)id, (void)button;
    return false;
  }
  // Fills the list gallery of 9320, 9321 or 9322; false when there is none.
  virtual bool FillListGallery(int32_t id, TMenuItem& menu) {
    (void)id, (void)menu;
    return false;
  }
  // Fills the Format Brush menu from the format palette; false when there is none.
  virtual bool FillFormatBrushMenu(TMenuItem& menu) {
    (void)menu;
    return false;
  }
};
IToolbarDropServices& ToolbarDropServices();
// nullptr puts the stand-in back; gives the previous one (nullptr for the stand-in).
IToolbarDropServices* SetToolbarDropServices(IToolbarDropServices* services);
// The colour palette of a colour button's drop-down part: afterwards the button repaints, its
// bar checks its pop-up and the document window takes the focus back. False when no palette
// is installed.
bool OpenColorPalette(int32_t id, TCommandBarButton& button);
// The colour palette is open (hover effects and hints of the bars wait meanwhile).
bool ColorPaletteShown();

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
  TQuickTableCache QuickTables;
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
// ---- The preview beside a dropped Style, Font or Font size list ----
inline constexpr TColorRef kComboPreviewAutoColor = 0xFF000000;
// What the preview shows for the hot item: the Font box the font's name in that font at the
// current size (16 points below 17 or unset), the Size box the size in the current font at that
// size (at most 72 points), both with the current bold, italic, underline and colour (automatic:
// the scheme's text colour); the Style box the name in plain text.
struct TComboPreviewLook {
  std::string Text;
  std::string Face;  // "" the default font
  int32_t PointSize = 16;
  uint8_t Style = 0;
  TColorRef Color = kComboPreviewAutoColor;
};
TComboPreviewLook ComboPreviewLook(int32_t id, const std::string& item, const TCharFormat* current);
// What the preview knows beyond the hot item and the current format: the item's hot key as
// text ("" none), the Font box's sample (the selected text, or the word at the caret; "" the
// font's name), whether the hot font is a symbol font (its name then shows without the key),
// and for the Style box the style's effective character format (null: the name in plain
// text). The Style box shows "%s (%s)" with the key in the style's font, size (at most 72
// points), bold, italic, underline and colour; the Font box its sample or "%s (%s)"; the Size
// box "%s (%s)".
struct TComboPreviewContext {
  const TCharFormat* Current = nullptr;
  const TCharFormat* StyleFormat = nullptr;
  std::string HotKey;
  std::string Sample;
  bool SymbolFont = false;
};
TComboPreviewLook ComboPreviewLook(int32_t id, const std::string& item, const TComboPreviewContext& context);
// The preview's left edge once it has its width: past the screen's right edge with the list's
// middle in the screen's right half it goes to the left of the list; one that starts left of
// the list moves further left so that it does not cover the list.
int32_t ComboPreviewLeft(int32_t left, int32_t width, int32_t listLeft, int32_t listMiddle, const TRect& screen);
// The text cut (with "...") until it fits the room.
std::string FitComboPreviewText(const std::string& text, int32_t room,
                                const std::function<int32_t(const std::string&)>& measure);
// Paints the hint of a dropped box: nothing while the Style box waits for its refill or no
// item is hot; the hot item on the page colour, the window grown to fit.
class TComboBoxHint;
void DrawComboItemPreview(TComboBoxHint& hint, int32_t id);
// The bar's combo boxes (and its pop-up bar's) get the click and key handlers below and, for
// the Style, Font and Font size boxes, the preview hint.
void AttachComboHandlers(TCommandBar& bar);

// A toolbar combo box's choice or Enter; Enter and Esc in its key handler.
void ToolbarComboClick(TComboBox& combo, int32_t id);
void ToolbarComboKeyPress(TComboBox& combo, int32_t id, char& key);

}  // namespace qv
