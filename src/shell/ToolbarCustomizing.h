// Customising the toolbars in place: the arithmetic of the advanced tooltip (its width and
// place), of dropping and dragging commands on a toolbar and of resizing a side toolbar's rows,
// and the rules of the Customize Toolbars dialog over the active toolbar settings
// (TCustomizeToolbarsModel). Everything here works without windows; the bars
// (CommandBarCustomize.cpp) and the dialog's form (CustomizeToolbars.h) apply the results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "shell/ToolbarSettings.h"

namespace qv {

// ---- The advanced tooltip -------------------------------------------------------------------

// Widths of the tooltip's text (scaled with the screen at start-up).
int32_t ExtHintStartWidth();  // 300 at 96 pixels per inch
int32_t ExtHintLeastWidth();  // 100
inline constexpr int32_t kExtHintStep = 5;
inline constexpr int32_t kExtHintMargin = 7;
// The hover time the pointer must exceed before the tooltip shows.
inline constexpr uint32_t kExtHintDelay = 3000;
// True when the hover that began at start shows the tooltip at now.
inline bool ExtHintDue(uint32_t start, uint32_t now) { return start > 0 && now - start > kExtHintDelay; }

// The narrowest width (stepping down by kExtHintStep from the start width, never below the
// least width) at which the text keeps the line count it has at the start width.
struct TExtHintSize {
  int32_t Width = 0;
  int32_t Lines = 0;
};
TExtHintSize NarrowExtHint(const std::function<int32_t(int32_t width)>& lineCount);

// Where the tooltip goes (screen coordinates).
struct TExtHintPlaceInput {
  TRect Bar{};        // the bar (for an inner pop-up bar: its owner bar)
  TSize Size{};       // the tooltip's outer size
  TPoint Pointer{};
  TRect Work{};       // the desktop work area
  bool DockedAtSide = false, DockedLeft = true;
  bool HasPopup = false, PopupOpen = false, PopupHasControls = false;
  TRect Popup{};
  bool Banners = false, BannerShown = false;
  TRect Banner{};
  bool Customising = false, IsCustomisedBar = false;
  bool ClassicToolbar = false;  // toolbar 7 in the classic style
  bool HintBeside = false;
};
TPoint PlaceExtHint(const TExtHintPlaceInput& in);

// ---- Dragging commands on a toolbar ---------------------------------------------------------

inline constexpr int32_t kDropAtEnd = 0x7FFFFFFF;

// A drop candidate of a bar: a combo box or a main button (a split button's rectangle widened
// by its drop-down part), in the bar's order, with its list entry.
struct TDropCandidate {
  TRect Bounds{};
  int32_t ListIndex = 0;
};
struct TDropPoint {
  int32_t Position = -1;  // the list entry to insert before; kDropAtEnd; -1 none
  int32_t MarkX = 0, MarkY = 0;
};
struct TDropPointInput {
  TSize Client{};
  int32_t X = 0, Y = 0;
  int32_t RowCount = 1;
  int32_t Spacing = 0;     // M
  int32_t ButtonSize = 0;  // B
  std::vector<TDropCandidate> Candidates;
  int32_t PopupFirstEntry = -1;  // the pop-up bar's first control's entry, -1 when it has none
};
TDropPoint ComputeDropPoint(const TDropPointInput& in);
// A move of the control at entry own to position is accepted unless it lands where it is.
inline bool AcceptsMove(int32_t position, int32_t own) { return position < own || position > own + 1; }

// The toolbar's own list, given a copy of its shown list first when it has none.
std::vector<int32_t>& OwnCommandList(TToolbarSettings& settings, int32_t toolbar);
// A command from the palette inserted before position (appended at kDropAtEnd); the stored
// width is raised to the toolbar's minimum width when smaller. Marks the settings modified.
void DropPaletteCommand(TToolbarManager& manager, int32_t toolbar, int32_t id, int32_t position);
// The entry at own moved before position.
void MoveToolbarCommand(TToolbarSettings& settings, int32_t toolbar, int32_t own, int32_t position);
// The entry at own taken off the toolbar.
void RemoveToolbarCommand(TToolbarSettings& settings, int32_t toolbar, int32_t own);

// ---- Rows of a toolbar docked at a side -----------------------------------------------------

// Rounding to the nearest integer, a half to the even neighbour.
int32_t RoundHalfEven(double value);
// The rows the resize line at lineY (screen) stands for, the bar's top at barTop.
int32_t SideRowsAtLine(int32_t lineY, int32_t barTop, int32_t spacing, int32_t buttonSize);
// The rows the pointer at y (bar coordinates) with the grab offset asks for: at least one.
int32_t SideRowsWanted(int32_t y, int32_t grab, int32_t spacing, int32_t buttonSize);
// The screen y of the resize line for rows.
inline int32_t SideRowsLineY(int32_t barTop, int32_t rows, int32_t spacing, int32_t buttonSize) {
  return barTop + spacing + rows * (buttonSize + spacing) - 2;
}

// ---- The Customize Toolbars dialog's rules --------------------------------------------------

// The customisation's shared state beyond CommandBar.h's: the toolbar the user clicked last
// while customising (-1 none) and the dialog's two pending flags.
int32_t ClickedToolbar();
void SetClickedToolbar(int32_t toolbar);
bool& ToolbarResizeSetupPending();
bool& ToolbarRebuildPending();

// What the dialog asks of the program around the settings.
class ICustomizeToolbarsHost {
 public:
  virtual ~ICustomizeToolbarsHost() = default;
  // Rebuilds the toolbars from the active settings (ApplyToolbarSettings).
  virtual void ApplyToolbarSettings() {}
  // The largest minimum width over the toolbars the band shows now.
  virtual int32_t WidestShownMinWidth() { return 0; }
  // Asks the band to bring a toolbar into view.
  virtual void BringToolbarIntoView(int32_t toolbar) { (void)toolbar; }
  // The confirmation of "Restore Default": true on Yes.
  virtual bool ConfirmRestoreDefault();
};

class TCustomizeToolbarsModel {
 public:
  // Opening: copies of both records, the style and the Document Bar as they are now; sets
  // ToolbarsBeingCustomised.
  TCustomizeToolbarsModel(TToolbarManager& manager, ICustomizeToolbarsHost& host);
  ~TCustomizeToolbarsModel();
  TCustomizeToolbarsModel(const TCustomizeToolbarsModel&) = delete;
  TCustomizeToolbarsModel& operator=(const TCustomizeToolbarsModel&) = delete;

  TToolbarSettings& Active();
  uint8_t Style() const;
  bool IsToolbarEnabled(int32_t index);
  // The toolbars the list offers, in index order.
  std::vector<int32_t> OfferedToolbars();
  // A line's text ("Classic toolbars" for toolbar 7 in the classic style).
  std::string LineName(int32_t index);
  // The toolbars of the category list (0 to 27 but 7 to 9).
  static std::vector<int32_t> CategoryToolbars();
  // The palette for a selected toolbar (category: the chosen one for 7 to 9).
  std::vector<int32_t> PaletteCommands(int32_t toolbar, int32_t category);

  // ControlChange's rules; each applies the settings afterwards.
  void SetStyle(uint8_t style);
  // The list's lines with their ticks; selected: the selected line's toolbar (-1 none).
  void ApplyListTicks(const std::vector<std::pair<int32_t, bool>>& lines, int32_t selected,
                      bool selectedVisible);
  void SetCustomiseContext(bool on);
  void SetButtonSize(int32_t item);
  void SetCompact(bool on);
  void SetBanners(bool on);
  void SetAdvancedTooltips(bool on);
  void SetCommandRows(int32_t rows);
  void SetBrightness(int32_t value);
  void SetColor(TColorRef color);
  // False when the user declined (nothing changed).
  bool RestoreDefault();

  // The bars' handlers. A bar of toolbar index at the top or at a side (side), its width now.
  void BarResized(int32_t toolbar, bool side, int32_t width, int32_t barWidth);
  void BarSizeReset(int32_t toolbar, bool side, int32_t barWidth);
  void ComboResized(int32_t toolbar, int32_t id, bool side, int32_t width);
  void SetSideRows(int32_t toolbar, int32_t rows);
  void ResetSideRows(int32_t toolbar);

  // Closing: OK keeps the changes; otherwise both records, the style and the Document Bar go
  // back. Clears ToolbarsBeingCustomised and applies the settings.
  void Close(bool ok);
  bool Closed() const { return closed_; }

  // At opening.
  uint8_t OpeningStyle() const { return style_; }
  bool OpeningDocBar() const { return docBar_; }
  uint8_t OpeningDocBarAlign() const { return docBarAlign_; }

 private:
  void Changed();
  TToolbarManager& manager_;
  ICustomizeToolbarsHost& host_;
  TToolbarSettings bandsCopy_, classicCopy_;
  uint8_t style_ = 0;
  bool docBar_ = false;
  uint8_t docBarAlign_ = 0;
  bool closed_ = false;
};

}  // namespace qv
