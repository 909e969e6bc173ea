// Menus of forms and controls: trees of TMenuItem objects shown as a form's menu bar
// (TMainMenu) or as a context menu at a screen point (TPopupMenu), over the window system's
// menus.
//
// Items. Every item is owner-drawn by the framework (the menu font of the non-client metrics,
// an image of the toolbar image strip, a small glyph or a check mark in the glyph box at the
// left, the caption with its accelerator, the hot-key text after a tab right-aligned, the
// default item bold, etched separators, disabled items embossed). An item with sub-items
// owns a sub-menu handle, made on first use (GetHandle) and rebuilt in place after structural
// changes. Each item holds a 16-bit command id, a slot of one process-wide id list; slot 0 is
// taken by the first item ever made and never released, so no later item's id is 0. With all
// 65536 ids in use, making another item raises EMenuError. WM_COMMAND and
// WM_INITMENUPOPUP find the item by its id or its sub-menu handle and click it.
//
// Changes. Caption, Visible, Default and Break changes rebuild the parent's handle (the item
// announces MenuChanged(true)); Checked and Enabled change the parent's entry in place. A
// change travels up the tree as MenuChanged(false); at the root of a TMainMenu it reaches the
// form (CM_MENUCHANGED), which redraws the menu bar only when the top-level texts or states
// changed (UpdateMenuBarText).
//
// Pop-up menus. Every TPopupMenu belongs to the process-wide pop-up list (PopupList()), whose
// hidden utility window owns the shown pop-ups and so receives their WM_MEASUREITEM,
// WM_DRAWITEM, WM_COMMAND, WM_INITMENUPOPUP, WM_MENUCHAR, WM_ENTERMENULOOP and
// WM_EXITMENULOOP. The window exists while at least one pop-up menu exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Canvas.h"
#include "foundation/Components.h"
#include "foundation/Exceptions.h"
#include "foundation/List.h"
#include "foundation/MenuData.h"
#include "framework/Controls.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

class TBitmap;
class TMenu;
class TMenuItem;
class TMainMenu;
class TPopupMenu;
class TControl;

QV_EXCEPTION_CLASS(EMenuError, Exception);

// ---- Short cuts ------------------------------------------------------------------------------

// A short cut: the virtual key in the low byte, plus scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// The short cut of a key and a shift state (ssShift, ssCtrl, ssAlt bits of Controls.h:
// Shift 1, Alt 2, Ctrl 4); 0 for a key above 255.
TShortCut MakeShortCut(uint32_t virtualKey, uint8_t shift);
// Its display text: "Ctrl+", "Shift+", "Alt+" in that order, then the key's name ("F5",
// "BkSp", "7 (NumPad)", ...). Empty when the key has no name.
std::string ShortCutToText(TShortCut shortCut);
// The keyboard layout's name of a key (from its scan code), else its own character; empty
// for key 0 and for a numeric-pad key whose name is empty or longer than one character.
std::string GetKeyNameForShortCut(uint32_t virtualKey);

// ---- Menu font and metrics ---------------------------------------------------------------------

// The system's non-client metrics (the record's size set first).
void GetNonClientMetrics(win::NONCLIENTMETRICSA& metrics);
// A font made from the non-client metrics' menu font (the caller owns it).
gdi::HFONT CreateMenuFont();

// ---- Items -------------------------------------------------------------------------------------

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };

// Events of items. OnChange (sender, rebuild) is set by the parent item, or by the menu for a
// root item.
using TMenuChangeEvent = std::function<void(TMenuItem* sender, bool rebuild)>;
using TMenuClickEvent = std::function<void(TComponent* sender)>;
// Replaces the framework's drawing when set: the item, the canvas (menu font and colours
// selected), the item's rectangle and whether it is selected.
using TAdvancedMenuDrawItemEvent =
    std::function<void(TMenuItem* item, TCanvas& canvas, const TRect& rect, bool selected)>;
// Adjusts the measured size when set.
using TMenuMeasureItemEvent =
    std::function<void(TMenuItem* item, TCanvas& canvas, int32_t& height, int32_t& width)>;

class TMenuItem : public TComponent {
  QV_PUBLISHED(TMenuItem)

 public:
  // Takes a command id from the process-wide list; Enabled and Visible start true.
  explicit TMenuItem(TComponent* owner);
  // Leaves its parent, destroys its sub-menu handle (the sub-items' handles go with it),
  // frees the sub-items from the last and gives its command id back.
  ~TMenuItem() override;

  // ---- The tree ----
  // Inserts item at index (clamped to the count): makes the sub-item list when needed, sets
  // the item's Parent and OnChange, rebuilds an existing handle, and announces
  // MenuChanged(true) when it is the first sub-item. An item that has a parent is taken out of
  // it first; inserting an item into itself or its own sub-tree is refused.
  void Insert(int32_t index, TMenuItem* item);
  void Add(TMenuItem* item) { Insert(GetCount(), item); }
  // Takes the sub-item out (not freed): clears its Parent and OnChange, rebuilds, and
  // announces MenuChanged(true) when none is left. An index out of range does nothing.
  void Delete(int32_t index);
  void Remove(TMenuItem* item);
  void Clear();  // frees every sub-item, last first
  int32_t IndexOf(const TMenuItem* item) const;  // -1 when absent
  int32_t GetCount() const;
  TMenuItem* GetItem(int32_t index) const;      // nullptr out of range
  TMenuItem* Parent() const { return parent_; }
  // Set on a menu's root item only.
  TMenu* Menu() const { return menu_; }
  void SetMenu(TMenu* menu) { menu_ = menu; }

  // ---- The sub-menu handle ----
  // Made on first use (CreatePopupMenu, or CreateMenu for a TMainMenu's root) and filled with
  // the visible sub-items.
  win::HMENU GetHandle();
  // As made so far (0 when none).
  win::HMENU Handle() const { return handle_; }
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  // Removes every entry of the handle (sub-menus kept) and appends the visible sub-items again,
  // then MenuChanged(false). Nothing without a handle.
  void RebuildHandle();

  // The key text of a command item's caption is put off until the item is first shown
  // (naming some keys compiles the keyboard layout); the menu show hook completes it.
  bool ShortCutPending = false;

  // ---- Properties ----
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const std::u16string& WideCaption() const { return wideCaption_; }
  void SetWideCaption(const std::u16string& caption);
  // The text measured and drawn: WideCaption when not empty, else Caption.
  std::u16string DisplayText() const;
  bool IsSeparator() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Default() const { return default_; }
  void SetDefault(bool value);  // clears it on the siblings
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  TMenuBreak Break() const { return break_; }
  void SetBreak(TMenuBreak value);
  uint16_t Command() const { return command_; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t index);
  int32_t GlyphIndex() const { return glyphIndex_; }
  void SetGlyphIndex(int32_t index);

  TMenuChangeEvent OnChange;
  TMenuClickEvent OnClick;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

  // Fires OnClick when the item is enabled.
  virtual void Click();
  // Fires OnChange(this, rebuild).
  virtual void MenuChanged(bool rebuild);
  // A sub-item's change: rebuilds the handle when asked and one exists, then passes the change
  // up with rebuild false (at a TMainMenu's root: TMainMenu::NotifyChanged).
  void SubItemChanged(TMenuItem* sender, bool rebuild);

  // ---- Measuring and drawing (owner-drawn items) ----
  // The item's size on a canvas with the menu font (topLevel: an item of a menu bar).
  void MeasureItem(TCanvas& canvas, int32_t& width, bool topLevel, int32_t& height);
  // WM_DRAWITEM: selected items below the top level get the highlight colours, others the
  // menu colours; then AdvancedDrawItem. state: the ODS_ bits.
  void DrawItem(TCanvas& canvas, const TRect& rect, bool topLevel, uint32_t state);
  virtual void AdvancedDrawItem(TCanvas& canvas, const TRect& rect, uint32_t state, bool topLevel);
  // One piece of text (DT_ format; DT_CALCRECT measures into rect).
  void DrawItemText(TCanvas& canvas, std::u16string text, TRect& rect, bool selected,
                    uint32_t format);

  // ---- Component ----
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  void SetParentComponent(TComponent* parent) override;
  TComponent* GetParentComponent() override;
  bool HasParent() const { return true; }

 private:
  friend class TMenu;
  void AppendTo(win::HMENU menu);  // the item's entry in its parent's handle
  void DestroyHandleTree();

  std::string caption_;
  win::HMENU handle_;
  bool checked_ = false;
  bool enabled_ = true;
  bool default_ = false;
  bool visible_ = true;
  TMenuBreak break_ = mbNone;
  uint16_t command_ = 0;
  TList* items_ = nullptr;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;
  std::u16string wideCaption_;
  int32_t imageIndex_ = -1;
  int32_t glyphIndex_ = -1;
};

// The menu of the item's root (nullptr when the root belongs to no menu).
TMenu* GetParentMenu(TMenuItem* item);
// Calls fn on each sub-item of item in order until one answers true; gives that answer.
bool IterateMenus(const std::function<bool(TMenuItem*)>& fn, TMenuItem* item);
// The number of command ids in use (slot 0 included): for tests.
int32_t MenuCommandsInUse();

// ---- Menus -------------------------------------------------------------------------------------

enum TFindItemKind : uint8_t { fkCommand = 0, fkHandle = 1 };

class TMenu : public TComponent {
  QV_PUBLISHED(TMenu)

 public:
  // The root item (owned by the menu) gets OnChange = MenuChanged and Menu = this.
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  TMenuItem* Items() const { return items_; }
  // The root item's handle (made on first use).
  virtual win::HMENU GetHandle();
  win::HMENU Handle() { return GetHandle(); }
  bool HandleAllocated() const { return items_ && items_->HandleAllocated(); }
  // The window the menu is shown on (a form's window for its menu bar; the application's
  // hidden window for a pop-up menu).
  win::HWND WindowHandle() const { return window_; }
  void SetWindowHandle(win::HWND window);

  // Depth first from the root: the item whose Command (kind 0) or sub-menu Handle (kind 1)
  // equals value; nullptr when none.
  TMenuItem* FindItem(uint32_t value, TFindItemKind kind);
  // WM_COMMAND id / WM_INITMENUPOPUP handle: clicks the item found; true when one was found.
  virtual bool DispatchCommand(uint16_t command);
  virtual bool DispatchPopup(win::HMENU menu);
  // WM_MENUCHAR for the menu whose handle is message.LParam: sets message.Result.
  void ProcessMenuChar(TMessageRecord& message);
  // Appends an item with caption "-" (owned by the application's main form).
  void AddSeparator();
  // The top-level entries' texts and states as one text; true when it differs from the one
  // stored (it is then stored). False while no window is set.
  bool UpdateMenuBarText();
  const std::string& MenuBarText() const { return menuBarText_; }

  // A change below the root (sender, rebuild); nothing in TMenu.
  virtual void MenuChanged(TMenuItem* sender, bool rebuild);

  // Reads TMenuItem entries of a form description as the root's sub-items.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

 protected:
  TMenuItem* items_ = nullptr;

 private:
  win::HWND window_;
  std::string menuBarText_;
  bool menuBarTextStored_ = false;
};

class TMainMenu : public TMenu {
  QV_PUBLISHED(TMainMenu)

 public:
  explicit TMainMenu(TComponent* owner);
  // The root's handle is a menu bar (CreateMenu).
  win::HMENU GetHandle() override;
  // DrawMenuBar on the window when the top-level text changed.
  void MenuChanged(TMenuItem* sender, bool rebuild) override;
  // MenuChanged, then CM_MENUCHANGED to the form window.
  void NotifyChanged();
};

class TPopupMenu : public TMenu {
  QV_PUBLISHED(TPopupMenu)

 public:
  // Joins the pop-up list; the root item's OnClick becomes DoPopup; the window is the
  // application's hidden window.
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;  // leaves the pop-up list

  // The component that opened the menu (a control, a command-bar button); cleared when the
  // menu loop ends.
  TComponent* PopupComponent = nullptr;
  // The screen point of the last showing.
  TPoint PopupPoint;
  // Fired before the menu shows.
  std::function<void(TPopupMenu* sender)> OnPopup;
  // Shows the menu at the screen point: measures the visible items into columns, keeps the
  // menu on the main window's monitor, opens it above PopupComponent when it would not fit
  // below, and runs the menu loop (TPM_RIGHTBUTTON, owned by the pop-up list window).
  virtual void Popup(int32_t x, int32_t y);
  // The root item's OnClick: fires OnPopup.
  void DoPopup(TComponent* sender);
  // The size the menu takes when shown: its visible items measured into columns.
  TSize MeasuredSize();
  // The size Popup computed last (for tests).
  TSize LastPopupSize() const { return lastSize_; }

 private:
  TSize lastSize_;
};

// The component of the last pop-up menu whose loop ended.
TComponent* LastPopupComponent();

// ---- The pop-up list ---------------------------------------------------------------------------

// Called with the component when a pop-up menu loop ends and the menu had a PopupComponent
// (the shell's command bar repaints its button and clears its record of the open drop-down).
using TPopupEndedHook = std::function<void(TComponent* component)>;

// Besides every TPopupMenu, the main window adds its TMainMenu, so that the list window also
// measures, draws and dispatches the menu bar's owner-drawn items that the main window hands
// it.
class TPopupList {
 public:
  // The first Add creates the hidden utility window; the last Remove destroys it.
  void Add(TMenu* menu);
  void Remove(TMenu* menu);
  int32_t Count() const { return static_cast<int32_t>(menus_.size()); }
  TMenu* Get(int32_t index) const { return menus_[static_cast<size_t>(index)]; }
  win::HWND Window() const { return window_; }
  bool InMenuLoop() const { return inMenuLoop_; }
  // The window's procedure (see the file's head).
  void WndProc(TMessageRecord& message);
  TPopupEndedHook OnPopupEnded;

 private:
  std::vector<TMenu*> menus_;
  win::HWND window_;
  bool inMenuLoop_ = false;
};

TPopupList& PopupList();

// ---- Images of menu items ----------------------------------------------------------------------

// The toolbar image strip (the shell's): square cells of CellSize pixels, cell i at
// x = i * CellSize. Until the shell installs one there is none and items draw no image.
// Prepare, when set, makes the strip's columns [left, left + width) ready before they are read
// (the shell makes its images when first drawn).
struct TMenuImageStrip {
  TBitmap* Strip = nullptr;
  int32_t CellSize = 0;
  void (*Prepare)(int32_t left, int32_t width) = nullptr;
};
const TMenuImageStrip& ToolbarImageStrip();
void SetToolbarImageStrip(TBitmap* strip, int32_t cellSize, void (*prepare)(int32_t, int32_t) = nullptr);

// Called with the item whose sub-items are about to show (a drop-down of a menu bar, a
// sub-menu, a pop-up menu's root) before its click or pop-up event: the program completes what
// it put off until the items are seen. One hook per program; an empty one does nothing.
using TMenuShowHook = std::function<void(TMenuItem* parent)>;
void SetMenuShowHook(TMenuShowHook hook);
void RunMenuShowHook(TMenuItem* parent);

// ---- Helpers over menu items (the shell's and the document window's) -------------------------

// Appends the items of a plain menu-data tree (foundation/MenuData.h) to item: captions, and
// each item's tag as its Tag; the new items are owned by owner.
void AppendMenuDataItems(TMenuItem* item, const TMenuDataItem& data, TComponent* owner);
// Loads the "_MENU" resource of that name and moves its items, in order, to the front of the
// item's sub-items (owned by the application's main form).
void LoadMenuItemsInto(TMenuItem* item, std::string_view resourceName);
// Appends to parent a new item (owned by the main form) with the source's caption, wide
// caption, checked, enabled, visible and default states, break, click handler, drawing
// handlers, image and glyph indexes and tag, and copies of all its sub-items.
TMenuItem* AppendMenuItemCopy(TMenuItem* parent, const TMenuItem* source);
// Frees the previous merged pop-up menu and shows a new one at the screen point: trailing
// empty sections are dropped; an empty section (nullptr) adds a separator, any other has its
// OnPopup fired and copies of its items appended; the command manager updates the new menu
// (ICommandManager::MenuItemUpdate); it is tracked with TPM_VERTICAL | TPM_RIGHTBUTTON and
// the given flags and exclusion rectangle, owned by the pop-up list window. lastIndex: the
// last section index to consider (sections beyond it are ignored; -1: all).
void ShowMergedPopupMenu(int32_t x, int32_t y, const std::vector<TPopupMenu*>& sections,
                         uint32_t flags, const win::TPMPARAMS* params, int32_t lastIndex = -1);
// The merged pop-up menu shown last (nullptr before the first).
TPopupMenu* MergedPopupMenu();
// Depth first from the root: an item's sub-items from the last to the first, each with its
// own sub-items before itself; the first item whose Tag equals the command id.
TMenuItem* FindMenuItemByTag(TMenu* menu, int32_t command);

}  // namespace qv
