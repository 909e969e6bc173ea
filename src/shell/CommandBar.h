// The command bar: a list of command ids shown as image buttons, drop-down parts, separators,
// row breaks and combo boxes laid out in rows.
//
// A list holds 32-bit entries: a command id; 0, which ends the list; 150100 a separator (a
// narrow button of width D); 150101 a row break (ends the row; shown only while toolbars are
// customised); -2, which starts a new row; -1, which leaves one button's width empty. The 28
// split commands get a separate drop-down part, the five toolbar combo ids become combo boxes.
// Metrics (S, B, M, D, G) and colours come from ToolbarImages.h. A button paints its image
// from the strip and then works on the pixels: lightening by the icon brightness, the down
// tint (a checker pattern for mixed), grey for a disabled look, the hot effect of unframed
// buttons and the blend into a dark toolbar background; then the colour bar of Highlight and
// Font color, the Format Brush frame and the hover and press frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/AdvComboBoxes.h"
#include "framework/Controls.h"
#include "shell/ToolbarImages.h"

namespace qv {

class TBitmap;
class TCommandBar;
class TPopupMenu;

// What the bars ask of the program. The default answers from the installed command manager
// and the options; tests install their own.
class ICommandBarHost {
 public:
  virtual ~ICommandBarHost() = default;
  virtual bool IsCommandEnabled(int32_t id);
  virtual uint8_t GetCommandState(int32_t id);  // 0 on, 1 off, 2 mixed
  virtual std::string CommandName(int32_t id, bool withHotKey);
  virtual void MenuItemClick(TComponent* sender);
  // A bar (or one of its combo boxes) was clicked: while customising, a toolbar of the band
  // becomes the clicked toolbar that the Customize Toolbars dialog selects at its idle step.
  virtual void NoteClickedCommandBar(TComponent* sender);
  virtual bool FormatBrushMode() { return false; }
  virtual bool IsFormatBrushCommand(int32_t id) { (void)id; return false; }
  virtual bool StartupPending() { return false; }
  virtual bool DockedAtSide();
  virtual bool StylesChanged() { return false; }
  // Highlight (704) and font colour (705) shown in the colour bar; 0x80000000 none.
  virtual TColorRef ButtonBarColor(int32_t id);
  // The operation Undo (or Redo) would take back, empty when none.
  virtual std::string UndoOperationName(bool redo) { (void)redo; return {}; }
  // The active document's state for the combo boxes; false without a document.
  virtual bool HasActiveDocument() { return false; }
  virtual int32_t ZoomPercent() { return 100; }
  virtual uint8_t ViewKind() { return 0; }  // 0 print layout, 1 draft, 2 draft wrapped
  virtual std::vector<std::pair<std::string, int32_t>> StyleNames() { return {}; }
  virtual std::string CurrentStyleName() { return {}; }
  virtual int32_t CurrentOutlineLevel() { return -1; }
  virtual std::vector<std::string> FontNames() { return {}; }
  virtual std::string CurrentFontName() { return {}; }
  virtual int32_t CurrentFontSize() { return -1; }  // half points, -1 mixed
  virtual std::vector<int32_t> FontSizes();
  virtual bool IsMenuActive() { return false; }
};
ICommandBarHost& CommandBarHost();
// Installs a host (nullptr: the default); returns the previous one.
ICommandBarHost* SetCommandBarHost(ICommandBarHost* host);
// The main window's host (CommandBarHost.cpp), answering from the active document, the mouse
// mode, the Format Brush and the menus; installed with the main window's bars.
void InstallMainCommandBarHost();
void UninstallMainCommandBarHost();
// All bars were refreshed: the styles-changed flag clears until the active document or its
// list of styles changes again.
void NoteCommandBarStylesRefreshed();

// Customisation state shared by the bars.
bool ToolbarsBeingCustomised();
int32_t CustomisedToolbar();
void SetToolbarCustomisation(bool customising, int32_t toolbar);

// The combo-box commands and the menu-button commands.
bool IsCommandBarCombo(int32_t id);
bool IsMenuButtonCommand(int32_t id);
inline constexpr int32_t kZoomCombo = 206100;
inline constexpr int32_t kStyleCombo = 209050;
inline constexpr int32_t kOutlineCombo = 209150;
inline constexpr int32_t kFontCombo = 212100;
inline constexpr int32_t kFontSizeCombo = 212200;

// Everything one button's picture depends on.
struct TCommandButtonLook {
  int32_t Width = 0, Height = 0;
  TBitmap* Strip = nullptr;  // 24-bit; the image at x = ImageLeft
  int32_t ImageLeft = 0, ImageWidth = 0, ImageHeight = 0;
  int32_t ImageSize = 24;  // S
  uint8_t State = 0;       // 0 up, 1 down, 2 mixed
  bool EnabledLook = true, Hot = false, Captured = false, AnyCapture = false;
  bool Framed = true, AlwaysFramed = false, Dragged = false;
  uint8_t IconBrightness = 1;
  TToolbarColors Colors;
  bool ColorBar = false;  // 704 and 705: the colour bar in BarColor
  TColorRef BarColor = 0;
  bool FormatBrushFrame = false;
};
// Paints the button into 32-bit pixels (red << 16 | green << 8 | blue), rows stride apart.
void PaintCommandButtonPixels(const TCommandButtonLook& look, uint32_t* bits, int32_t stride);

class TCommandBarButton : public TGraphicControl {
  QV_PUBLISHED(TCommandBarButton)
  QV_MESSAGES(TCommandBarButton)

 public:
  explicit TCommandBarButton(TComponent* owner);

  int32_t DesignLeft = 0;
  bool MouseInside = false;
  int32_t ListIndex = 0;
  int32_t ImageIndex = 0;
  uint8_t State = 0;
  bool Pressed = false;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  bool Framed = true;
  bool AlwaysFramed = false;
  std::function<void(TCommandBarButton& button, gdi::HDC dc)> OnPaintFace;
  TCommandBarButton* Partner = nullptr;
  bool HasDropDown = false;
  bool IsDropDownPart = false;
  TPopupMenu* DropDownMenu = nullptr;

  void SetState(uint8_t state);
  // The look this button paints with now.
  TCommandButtonLook Look();

  // Dragging while the toolbars are customised (CommandBarCustomize.cpp): the drag goes to
  // the bar under the pointer, a drag that ends off the toolbar removes the command.
  void DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) override;
  void DragDrop(TPersistent* source, int32_t x, int32_t y) override;
  void DoStartDrag(TDragObject*& dragObject) override;
  void DoEndDrag(TControl* target, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);
};

class TCommandBarComboBox : public TAdvComboBox {
  QV_PUBLISHED(TCommandBarComboBox)
  QV_MESSAGES(TCommandBarComboBox)

 public:
  explicit TCommandBarComboBox(TComponent* owner);
  int32_t ListIndex = 0;
  void DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) override;
  void DragDrop(TPersistent* source, int32_t x, int32_t y) override;
  void DoStartDrag(TDragObject*& dragObject) override;
  void DoEndDrag(TControl* target, int32_t x, int32_t y) override;

 private:
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);
};
// The cursors of a toolbar drag: accepted, refused over the toolbar or the palette, removal.
inline constexpr int32_t kDragAcceptCursor = 8;
inline constexpr int32_t kDragRefuseCursor = 7;
inline constexpr int32_t kDragRemoveCursor = 40;
// The cursor a drag of control shows with the pointer at screen point p.
int32_t ToolbarDragCursor(TControl& control, bool accepted, TPoint p);
// Set by the main window while Escape ends a drag: the dragged command stays.
bool& DragEndedByEscape();
// Mouse-leave of a bar's control: the hover timing of the advanced tooltip stops.
void StopBarHoverTiming(TWinControl* parent);

class TCommandBar : public TCustomControl {
  QV_PUBLISHED(TCommandBar)
  QV_MESSAGES(TCommandBar)

 public:
  static constexpr int32_t kUnlimitedRows = 0x7FFFFFFF;
  static constexpr uint32_t kKeepSize = 1;
  static constexpr uint32_t kPaletteMode = 2;

  explicit TCommandBar(TComponent* owner);
  ~TCommandBar() override;

  TControl* HintControl = nullptr;
  int32_t HintCommand = 0;
  uint32_t HoverStart = 0;
  int32_t RowCount = 0;
  bool DragFromPalette = false;
  bool DragFromSelf = false;
  bool ResizingRows = false;
  int32_t ResizeLineY = 0;
  int32_t ResizeGrab = 0;
  uint32_t PopupHoverStart = 0;
  uint32_t PopupLeaveStart = 0;
  bool HasPopup = false;
  bool PopupShown = false;
  bool IsPopupBar = false;
  uint8_t Edges = 0;  // 1 left, 2 right, 4 top, 8 bottom
  bool AdvancedHints = false;
  bool HintBeside = false;
  bool Accent = false;
  bool Customisable = false;
  TCommandBar* PopupBar = nullptr;  // the overflow pop-up's inner bar, when one exists
  TCommandBar* OwnerBar = nullptr;
  bool AtRightEnd = false;

  void BuildFromCommands(const std::vector<int32_t>& list, int32_t start, uint32_t flags,
                         int32_t index, int32_t maxRows, int32_t limit);
  void UpdateButtons();
  void RepaintBottomEdge();
  // The bar's background and borders into 32-bit pixels of the bar's size.
  void PaintBarPixels(uint32_t* bits, int32_t stride);
  // The overflow pop-up (CommandBarBand.cpp): opening, closing and the timer's check.
  void ShowPopup();
  void HidePopup();
  void CheckPopup();

  // Customising (CommandBarCustomize.cpp): drags over the bar, the drop, and the row border
  // of a toolbar docked at a side.
  void DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept) override;
  void DragDrop(TPersistent* source, int32_t x, int32_t y) override;
  // The pointer is over the row border strip (bar coordinates).
  bool InRowBorder(int32_t x, int32_t y);

 protected:
  void Paint() override;
  void WMEraseBkgnd(TMessageRecord& message);
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void WMSetCursor(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

 private:
  void ClearControls();
  void CreateButton(int32_t id, int32_t entry, int32_t x, int32_t y, bool split, bool customisingLook);
  void CreateComboBox(int32_t id, int32_t entry, int32_t x, int32_t y, uint32_t flags, int32_t index,
                      bool customisingLook);
  void RefreshCombo(TCommandBarComboBox& combo);
  bool CustomisingLook() const;
};

// True when the control or one of its child windows (a combo box's edit field or list) has
// the keyboard focus.
bool HasFocusWithin(TWinControl* control);
// True while a pop-up menu is tracked, the colour palette is visible or the menu bar has the
// keyboard (as the host reports them), or while the focused toolbar combo box's list is
// dropped down.
bool IsMenuActive();

}  // namespace qv
