// The character grid of the Insert Symbol window: one font's characters in rows of 16 cells
// with a vertical scroll bar, selection by mouse and keys, an enlarged glyph over the
// selected cell while the button is held, and the Unicode subsets of the characters. The same
// class shows the favourite symbols, each cell with its own font. The grid talks back to the
// window that owns it through ICharMapOwner.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "platform/gdi/Gdi.h"

namespace qv {

class TCharMap;
class TSymbolLargePreviewForm;

inline constexpr int32_t kCharMapUnset = static_cast<int32_t>(0x80000000u);
inline constexpr uint32_t kSpecialsSubset = 0x80000000u;  // characters outside every block

// What the grid asks of its window. The defaults serve a grid without a window.
class ICharMapOwner {
 public:
  virtual ~ICharMapOwner() = default;
  // The grid the user touched last.
  virtual TCharMap* CurrentGrid() { return nullptr; }
  virtual void SetCurrentGrid(TCharMap*) {}
  // The code in the window's code edit (kCharMapUnset when it is not a number).
  virtual int32_t EditCode() { return kCharMapUnset; }
  // Writes a code into the code edit in the current base, its change handler suppressed.
  virtual void ShowCode(uint32_t) {}
  virtual bool HexDisplay() { return false; }
  // The subset box: cleared, filled with (name, block index), and one item chosen by block.
  virtual void ClearSubsets() {}
  virtual void AddSubset(const std::string&, uint32_t) {}
  virtual void SelectSubset(uint32_t) {}
  virtual void RefreshHotKeyControls() {}
  virtual void RepaintOtherGrid(TCharMap*) {}
  virtual TSymbolLargePreviewForm* LargePreview() { return nullptr; }
  // The favourites' cells are drawn at the active document's height for 16 points.
  virtual int32_t FavouriteFontHeight(int32_t halfPoints);
  // Double-click: the window inserts the current character.
  virtual void GridDblClick(TCharMap*) {}
};

// The main window's 150 ms tick, lent to the focused grid: start(tick) registers, start({})
// removes. Installed by the program; without one the grid does not scroll while dragging.
using TLendTickHook = std::function<void(std::function<void()> tick)>;
TLendTickHook SetCharMapTickHook(TLendTickHook hook);

class TCharMap : public TCustomControl {
  QV_MESSAGES(TCharMap)

 public:
  explicit TCharMap(TComponent* owner);
  ~TCharMap() override;

  ICharMapOwner* MapOwner = nullptr;
  // The favourites grid: one font per cell (FontNames parallel to Codes).
  bool Favourites = false;
  std::string FontName;
  std::vector<uint32_t> Codes;
  std::vector<std::string> FontNames;
  // When set, replaces the font's own characters (the chooser of fixed characters).
  bool HasAllowedChars = false;
  std::vector<uint32_t> AllowedChars;
  bool HasCharMap = false;

  static constexpr int32_t kColumns = 16;
  int32_t VisibleRows = 5;
  int32_t RowCount = 5;
  int32_t TopRow = 0;
  int32_t CellWidth = 30;
  int32_t CellHeight = 32;
  uint32_t SelectedCode = 0;
  std::string SelectedFont;
  int32_t SelectedIndex = 0;
  bool Enlarged = false;
  bool Pressed = false;
  uint32_t PressTime = 0;
  TScrollBar95* ScrollBar = nullptr;

  gdi::HFONT GridFont() const { return gridFont_; }
  gdi::HFONT LargeFont() const { return largeFont_; }
  int32_t GridFontTextHeight() const { return gridTextHeight_; }
  int32_t LargeFontTextHeight() const { return largeTextHeight_; }
  // The subsets of the characters: (block name, block index), "Specials" last.
  const std::vector<std::pair<std::string, uint32_t>>& Subsets() const { return subsets_; }

  int32_t CodeCount() const { return static_cast<int32_t>(Codes.size()); }
  // Cell sizes from the design size and the dialog scale; the bounds from them.
  void SetGridBounds();
  // Both fonts from FontName, then the characters, the subsets and the selection.
  void RecreateFonts();
  void UpdateScrollRange();
  // The one way the selection changes. font: the favourite's font (empty otherwise);
  // rowHint: a cell index whose row is to be kept in view, or kCharMapUnset.
  void SelectChar(uint32_t code, const std::string& font, int32_t rowHint, bool enlarge);
  // The cell index at a client point; kCharMapUnset beyond the characters unless nearest.
  int32_t CellAtPoint(TPoint point, bool nearest);
  // The lent tick while the button is held.
  void AutoScrollTick();
  // Scroll-bar position change (only while the grid does not move the bar itself).
  void ScrollBarChange(TControl* sender);
  // The favourites grid's hint over a cell; empty elsewhere.
  std::string CellHint(int32_t index);
  // Index of the first code of a subset and of its last (-1 when none).
  void SubsetRange(uint32_t block, int32_t& first, int32_t& last) const;
  // The cell rectangle of an index in client coordinates (rows relative to the top row).
  TRect CellRect(int32_t index) const;
  // The enlarged glyph: placed over the selected cell and shown, or hidden.
  void UpdateLargePreview();
  // The one place the favourites' fonts are made (height in device units).
  static gdi::HFONT MakeFont(const std::string& name, int32_t height);

  void KeyDown(uint16_t& key, TShiftState shift) override;
  void DblClick() override;
  // One wheel step up (-1) or down (+1); a page when whole.
  void WheelStep(int32_t direction, bool page);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void CreateParams(TCreateParams& params) override;

 private:
  void WMGetDlgCode(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);
  void WMSetFocus(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);
  void WMMouseWheel(TMessageRecord& message);
  void DrawCell(gdi::HDC dc, int32_t row, int32_t column);
  void RepaintRow(int32_t row);
  bool IsCurrentForOwner();
  void ShowCodeInOwner();
  void KeySelect(int32_t index, int32_t rowHint = kCharMapUnset);
  void FreeFonts();

  gdi::HFONT gridFont_;
  gdi::HFONT largeFont_;
  int32_t gridTextHeight_ = 0;
  int32_t largeTextHeight_ = 0;
  bool scrollSync_ = true;
  bool tickLent_ = false;
  std::vector<std::pair<std::string, uint32_t>> subsets_;
};

// The enlarged glyph over the selected cell: borderless, on top, never activated; presses
// on it reach the focused grid as presses or double-clicks.
class TSymbolLargePreviewForm : public TForm {
  QV_MESSAGES(TSymbolLargePreviewForm)

 public:
  explicit TSymbolLargePreviewForm(TComponent* owner);
  TCharMap* Grid = nullptr;       // the grid whose character it shows
  TCharMap* FocusedGrid = nullptr;  // where presses go
  // The size for a grid's cells: the cell plus two thirds of it each way.
  void SizeFor(const TCharMap& grid);
  // A press at a client point of this window, passed on to the focused grid.
  void PassPress(int32_t x, int32_t y, bool doubleClickTime);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

 private:
  void WMMouseActivate(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void WMLButtonUp(TMessageRecord& message);
  void WMLButtonDblClk(TMessageRecord& message);
};

}  // namespace qv
