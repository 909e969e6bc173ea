// Controls: the bases of every visual element of the framework.
//
// TControl holds a control's place in its parent (client coordinates), its visibility,
// enabled state, font, colour, cursor, hint and text, and defines how a message reaches it:
// every message, whether it came from the window system through a window or was sent by the
// framework itself (Perform), enters through WindowProc, passes WndProc and is dispatched by
// its number to the nearest class's handler, else to DefaultHandler.
//
// Dispatch. Each class with message handlers declares QV_MESSAGES(Class) in its body and
// defines ClassMessages() with its handlers:
//
//   const TMessageTable& TMyControl::ClassMessages() {
//     static const TMessageEntry entries[] = {QV_MESSAGE(WM_PAINT, TMyControl, WMPaint)};
//     static const TMessageTable table = MessageTableOf<TWinControl>(entries);
//     return table;
//   }
//
// Dispatch(m) searches the table of the object's class, then its ancestors' (the nearest
// handler wins); a handler that wants the inherited behaviour calls
// Inherited(ClassMessages(), m), which goes on above its own class and ends in
// DefaultHandler. Messages 0xB000 and up are the framework's own (CM_), 0xBC00 plus a
// window message number a notification reflected back to the child that caused it (CN_).
//
// TWinControl owns a window of the window system (created on first need and destroyed with
// the control), contains child controls (windowless ones painted on its window, windowed ones
// as child windows), binds its window to itself (the window property under ControlAtom, the
// procedure made by CreateMethodThunk) and docks aligned children. TGraphicControl and
// TCustomControl paint through a TControlCanvas, which takes a device context from its
// control on demand; at most four canvases hold one at a time and all give theirs back after
// every window message.
//
// Messages and results are pointer-sized: wParam and lParam carry pointers (THintInfo, the
// drag record) on 64-bit systems.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Canvas.h"
#include "foundation/Components.h"
#include "foundation/GdiCache.h"
#include "foundation/List.h"
#include "foundation/WinHelpers.h"
#include "platform/window/OwnerDraw.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/Window.h"

namespace qv {

class TControl;
class TWinControl;
class TForm;
class TPopupMenu;
class TApp;

// ---- Messages -------------------------------------------------------------------------------

struct TMessageRecord {
  uint32_t Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// The framework's control messages.
inline constexpr uint32_t CM_BASE = 0xB000;
inline constexpr uint32_t CM_ACTIVATE = 0xB000, CM_DEACTIVATE = 0xB001, CM_CANCELMODE = 0xB004,
                          CM_DIALOGKEY = 0xB005, CM_DIALOGCHAR = 0xB006,
                          CM_FOCUSCHANGED = 0xB007, CM_PARENTCOLORCHANGED = 0xB009,
                          CM_HITTEST = 0xB00A, CM_VISIBLECHANGED = 0xB00B,
                          CM_ENABLEDCHANGED = 0xB00C, CM_COLORCHANGED = 0xB00D,
                          CM_FONTCHANGED = 0xB00E, CM_CURSORCHANGED = 0xB00F,
                          CM_TEXTCHANGED = 0xB012, CM_MOUSEENTER = 0xB013,
                          CM_MOUSELEAVE = 0xB014, CM_MENUCHANGED = 0xB015,
                          CM_APPSYSCOMMAND = 0xB017, CM_SHOWINGCHANGED = 0xB019,
                          CM_ENTER = 0xB01A, CM_EXIT = 0xB01B, CM_WANTSPECIALKEY = 0xB01E,
                          CM_WINDOWHOOK = 0xB020, CM_RELEASE = 0xB021,
                          CM_SYSCOLORCHANGE = 0xB024, CM_FONTCHANGE = 0xB026,
                          CM_TABSTOPCHANGED = 0xB028, CM_WINDOWFOCUSED = 0xB029,
                          CM_CONTROLLISTCHANGE = 0xB02C, CM_CHILDKEY = 0xB02E,
                          CM_DRAG = 0xB02F, CM_HINTSHOW = 0xB030, CM_RECREATEWND = 0xB033,
                          CM_INVALIDATE = 0xB034, CM_CONTROLCHANGE = 0xB036,
                          CM_CHANGED = 0xB037;
// The hidden application window's deferred focus step (posted on WM_SETFOCUS); it shares its
// number with CM_ENTER, which only controls receive.
inline constexpr uint32_t CM_APPFOCUS = 0xB01A;

// Notifications reflected to the child control that sent them: CN_BASE + the message number.
inline constexpr uint32_t CN_BASE = 0xBC00;
inline constexpr uint32_t CN_DRAWITEM = CN_BASE + win::WM_DRAWITEM,
                          CN_MEASUREITEM = CN_BASE + win::WM_MEASUREITEM,
                          CN_DELETEITEM = CN_BASE + win::WM_DELETEITEM,
                          CN_VKEYTOITEM = CN_BASE + win::WM_VKEYTOITEM,
                          CN_CHARTOITEM = CN_BASE + win::WM_CHARTOITEM,
                          CN_COMPAREITEM = CN_BASE + win::WM_COMPAREITEM,
                          CN_NOTIFY = CN_BASE + win::WM_NOTIFY,
                          CN_KEYDOWN = CN_BASE + win::WM_KEYDOWN,
                          CN_KEYUP = CN_BASE + win::WM_KEYUP, CN_CHAR = CN_BASE + win::WM_CHAR,
                          CN_SYSKEYDOWN = CN_BASE + win::WM_SYSKEYDOWN,
                          CN_SYSCHAR = CN_BASE + win::WM_SYSCHAR,
                          CN_COMMAND = CN_BASE + win::WM_COMMAND,
                          CN_HSCROLL = CN_BASE + win::WM_HSCROLL,
                          CN_VSCROLL = CN_BASE + win::WM_VSCROLL,
                          CN_CTLCOLORMSGBOX = CN_BASE + win::WM_CTLCOLORMSGBOX,
                          CN_CTLCOLORSTATIC = CN_BASE + win::WM_CTLCOLORSTATIC,
                          CN_PARENTNOTIFY = CN_BASE + win::WM_PARENTNOTIFY;

using TMessageHandler = void (*)(TControl& control, TMessageRecord& message);

struct TMessageEntry {
  uint32_t Msg = 0;
  TMessageHandler Handler = nullptr;
};

// One class's handlers, sorted by message number, and the table of its nearest ancestor
// that has one.
class TMessageTable {
 public:
  TMessageTable(const TMessageTable* parent, std::span<const TMessageEntry> entries);
  const TMessageTable* Parent() const { return parent_; }
  // This class's own handler of the message; nullptr when it has none.
  TMessageHandler Find(uint32_t msg) const;

 private:
  const TMessageTable* parent_;
  std::vector<TMessageEntry> entries_;
};

template <class Parent>
TMessageTable MessageTableOf(std::span<const TMessageEntry> entries) {
  return TMessageTable(&Parent::ClassMessages(), entries);
}

#define QV_MESSAGES(Class)                                                  \
 public:                                                                    \
  static const ::qv::TMessageTable& ClassMessages();                        \
  const ::qv::TMessageTable& Messages() const override { return ClassMessages(); }

#define QV_MESSAGE(Msg, Class, Method)                                         \
  ::qv::TMessageEntry {                                                        \
    (Msg), [](::qv::TControl& c, ::qv::TMessageRecord& m) {                     \
      static_cast<Class&>(c).Method(m);                                        \
    }                                                                          \
  }

// A method bound to its object: what a window procedure made by CreateMethodThunk calls.
struct TMessageMethod {
  void (*Fn)(void* object, TMessageRecord& message) = nullptr;
  void* Object = nullptr;
};

// ---- Values ---------------------------------------------------------------------------------

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Horizontal placement of a control's text.
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// TShiftState bits.
inline constexpr uint8_t ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                         ssMiddle = 32, ssDouble = 64;
using TShiftState = uint8_t;

// ControlStyle bits.
inline constexpr uint16_t csAcceptsControls = 0x1, csCaptureMouse = 0x2, csClickEvents = 0x4,
                          csOpaque = 0x8, csDoubleClicks = 0x10, csFixedWidth = 0x20,
                          csFixedHeight = 0x40, csParentBackground = 0x80,
                          csPopupBoundary = 0x100;
// ControlState bits.
inline constexpr uint16_t csLButtonDown = 0x1, csClicked = 0x2, csPalette = 0x4,
                          csReadingState = 0x8, csAlignmentNeeded = 0x10, csFocusing = 0x20,
                          csNoAutoRange = 0x100, csKeepBoundsOnAlign = 0x200;
// ScalingFlags bits.
inline constexpr uint8_t sfLeft = 1, sfTop = 2, sfWidth = 4, sfHeight = 8, sfFont = 16;

// Colours of the window system: 0x80000000 + the system colour index.
inline constexpr TColorRef clWindow = 0x80000005, clBtnFace = 0x8000000F,
                           clInfoText = 0x80000017, clInfoBk = 0x80000018;

using TNotifyEvent = std::function<void(TControl* sender)>;
using TMouseEvent =
    std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>;
using TMouseMoveEvent =
    std::function<void(TControl* sender, TShiftState shift, int32_t x, int32_t y)>;
using TKeyEvent = std::function<void(TControl* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TControl* sender, char& key)>;
using THintShowEvent = std::function<void(TMessageRecord& message)>;
// The painted control and the device context: called after a control or one of its windowed
// descendants painted.
using TAfterPaintEvent = std::function<void(TControl* painted, gdi::HDC dc)>;

// ---- Dragging between controls (values) ----------------------------------------------------

class TDragObject;

// What CM_DRAG carries in lParam: the screen point, the drag object and the control the
// message is meant for (nullptr for the find-target request).
struct TDragRec {
  TPoint Pos;
  TDragObject* Source = nullptr;
  TControl* Target = nullptr;
};
// CM_DRAG's wParam.
enum TDragMessage : uint8_t {
  dmDragEnter = 0,   // the pointer reached a new target
  dmDragLeave = 1,   // it left the target; also sent at the end for the final answer
  dmDragMove = 2,    // it moved over the target: the answer decides the cursor
  dmDragDrop = 3,
  dmDragCancel = 4,  // sent to the last target when nothing is dropped
  dmFindTarget = 5,  // to the window under the pointer: answers the control under the point
};
// The state OnDragOver is told.
enum TDragState : uint8_t { dsDragEnter = 0, dsDragLeave = 1, dsDragMove = 2 };

// source: the drag object, or the dragged control when the framework made the object.
using TDragOverEvent = std::function<void(TControl* sender, TPersistent* source, int32_t x,
                                          int32_t y, TDragState state, bool& accept)>;
using TDragDropEvent =
    std::function<void(TControl* sender, TPersistent* source, int32_t x, int32_t y)>;
using TStartDragEvent = std::function<void(TControl* sender, TDragObject*& dragObject)>;
using TEndDragEvent =
    std::function<void(TControl* sender, TControl* target, int32_t x, int32_t y)>;

// ---- Sizable control edge (values) ----------------------------------------------------------

class THintWindow;

// The edge-sizing block of a control: a narrow zone along its right edge (side alLeft) or
// its left edge (side alRight) that drags the control's width between a minimum and a
// maximum, with an inverted line across the screen and an optional size tip.
struct TEdgeSizingBlock {
  bool EdgeSizing = false;       // the feature is on
  uint8_t EdgeSide = 0;          // alLeft: the right edge; alRight: the left edge; 0: Align
  bool EdgeDragging = false;     // a drag is in progress
  int32_t EdgeMinWidth = 0;
  int32_t EdgeMaxWidth = 0;
  int32_t EdgeStartX = 0;        // client x where the drag began
  int32_t EdgeOffset = 0;        // added to a pointer x to get the line's x
  int32_t EdgeLineX = 0;         // pointer x of the line last drawn
  int32_t EdgeLineTop = 0;       // screen; equal to EdgeLineBottom: the control's height
  int32_t EdgeLineBottom = 0;
  std::function<void(TControl* sender)> OnEdgeDblClick;
  bool EdgeThinLine = false;     // 1 pixel wide instead of 3
  int32_t EdgeGripWidth = 0;     // the zone: g + 2 pixels (g + 3 for double clicks)
  bool EdgeSizeTip = false;      // show the size tip while dragging (needs EdgeTipText)
  bool EdgeTipAtCursor = false;  // 10 px below the pointer instead of 2 px below the line
  THintWindow* EdgeTipWindow = nullptr;  // owned while dragging
  std::function<void(uint32_t data, int32_t width, std::string& text)> EdgeTipText;
  uint32_t EdgeTipData = 0;
  // Applies the new width; when not set, Width is set.
  std::function<void(TControl* sender, int32_t width)> OnEdgeResize;
};

// ---- TControl -------------------------------------------------------------------------------

class TControl : public TComponent {
  QV_PUBLISHED(TControl)

 public:
  static const TMessageTable& ClassMessages();
  virtual const TMessageTable& Messages() const { return ClassMessages(); }

  explicit TControl(TComponent* owner);
  ~TControl() override;

  // Receives every message of the control; the default calls WndProc. Replacing it lets
  // another object see every message first.
  std::function<void(TMessageRecord&)> WindowProc;

  // Builds a record with result 0, passes it to WindowProc and gives the result; 0 for nil.
  LRESULT Perform(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
  static LRESULT Perform(TControl* control, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void WndProc(TMessageRecord& message);
  // The nearest handler of the record's message, else DefaultHandler.
  void Dispatch(TMessageRecord& message);
  // The handler above own (a class's table), else DefaultHandler: a handler's inherited call.
  void Inherited(const TMessageTable& own, TMessageRecord& message);
  virtual void DefaultHandler(TMessageRecord& message);

  // Parent.
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const { return parent_ != nullptr; }
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* parent) override;

  // Geometry.
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t value);
  void SetTop(int32_t value);
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void MoveTo(int32_t left, int32_t top);
  void SetBoundsRect(const TRect& rect);
  TRect GetBoundsRect() const;
  virtual TRect GetClientRect();
  int32_t GetClientWidth();
  int32_t GetClientHeight();
  void SetClientWidth(int32_t width);
  void SetClientHeight(int32_t height);
  void SetClientSize(int32_t width, int32_t height);
  virtual TPoint GetClientOrigin();
  TPoint ClientToScreen(TPoint point);
  TPoint ScreenToClient(TPoint point);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  void RequestAlign();
  virtual void ChangeScale(int32_t multiplier, int32_t divisor);

  // State and appearance.
  uint16_t ControlStyle() const { return controlStyle_; }
  void SetControlStyle(uint16_t style) { controlStyle_ = style; }
  uint16_t ControlState() const { return controlState_; }
  void SetControlState(uint16_t state) { controlState_ = state; }
  uint8_t ScalingFlags() const { return scalingFlags_; }
  void SetScalingFlags(uint8_t flags) { scalingFlags_ = flags; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  virtual void VisibleChanging() {}
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TColorRef Color() const { return color_; }
  void SetColor(TColorRef value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TFont& Font() { return font_; }
  void SetFont(TFont& font);
  int32_t Cursor() const { return cursor_; }
  void SetCursor(int32_t index);
  int32_t DragCursor() const { return dragCursor_; }
  void SetDragCursor(int32_t index) { dragCursor_ = index; }
  TDragMode DragMode() const { return dragMode_; }
  virtual void SetDragMode(TDragMode mode) { dragMode_ = mode; }
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);
  virtual TPopupMenu* GetPopupMenu() { return popupMenu_; }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  TControl* WheelTarget() const { return wheelTarget_; }
  void SetWheelTarget(TControl* target) { wheelTarget_ = target; }

  // Text through the text messages: Caption and Text of the descendants.
  int32_t GetTextLen();
  int32_t GetTextBuf(char* buffer, int32_t size);
  void SetTextBuf(const char* text);
  std::string GetCaption();
  void SetCaption(std::string_view text);
  // The text field itself (a windowed control's text while it has no window).
  const std::string& TextField() const { return text_; }

  void Changed();
  virtual gdi::HPALETTE GetPalette() { return gdi::HPALETTE{}; }
  virtual bool PaletteChanged(bool foreground);

  // Painting as a windowless control.
  virtual gdi::HDC GetDeviceContext(win::HWND& window);
  virtual void Invalidate();
  void InvalidateControl(bool visible, bool opaque);
  virtual void Repaint();
  virtual void Update();
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
  virtual void SetZOrder(bool topmost);
  virtual void SetZOrderPosition(int32_t position);
  void SendCancelMode(TControl* sender);

  void Notification(TComponent* component, TNotifyOperation operation) override;
  void ReadState(TReader& reader) override;

  // Mouse events of the mouse-routing Part; called when assigned.
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  THintShowEvent OnHintShow;
  virtual void Click();
  virtual void DblClick();

  // Mouse input: the events fired with the message's shift state and client point.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void DoMouseDown(TMessageRecord& message, TMouseButton button, TShiftState extra);
  void DoMouseUp(TMessageRecord& message, TMouseButton button);
  // The capture: this control holds it (directly, or through its parent's window).
  bool MouseCapture();
  void SetMouseCapture(bool value);
  // Shows the pop-up menu of this control or of the nearest ancestor that has one, up to a
  // csPopupBoundary (position: a client point of this control, x low and y high); true when a
  // menu was shown.
  bool CheckMenuPopup(LPARAM position);

  // ---- Dragging ----
  // Starts dragging this control (one drag at a time; immediate: moving at once, else after
  // the pointer moved 5 pixels).
  void BeginDrag(bool immediate);
  // Ends the drag when this control is the one being dragged.
  void EndDrag(bool drop);
  // This control is being dragged.
  bool Dragging() const;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  // The events: DragOver presets accept to true and sets it false without a handler.
  virtual void DragOver(TPersistent* source, int32_t x, int32_t y, TDragState state, bool& accept);
  virtual void DragDrop(TPersistent* source, int32_t x, int32_t y);
  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DoEndDrag(TControl* target, int32_t x, int32_t y);
  // CM_DRAG kinds 0 to 3 for this control (the record's point made client).
  void DoDragMsg(TMessageRecord& message);

  // ---- Sizable edge ----
  TEdgeSizingBlock Edge;
  // The side in effect: EdgeSide, else Align; only alLeft and alRight give a zone.
  uint8_t EdgeSideInEffect() const;
  // A client x lies in the zone (doubleClick: the zone of g + 3).
  bool InEdgeZone(int32_t x, bool doubleClick) const;
  // A left press at client x: starts dragging the edge when the feature is on and x lies in
  // the zone (a windowed control only); true when it started.
  bool StartEdgeDrag(int32_t x);

 protected:
  void FontChanged();

  // Mouse message handlers.
  void WMLButtonDown(TMessageRecord& message);
  void WMLButtonDblClk(TMessageRecord& message);
  void WMLButtonUp(TMessageRecord& message);
  void WMRButtonDown(TMessageRecord& message);
  void WMRButtonDblClk(TMessageRecord& message);
  void WMRButtonUp(TMessageRecord& message);
  void WMMButtonDown(TMessageRecord& message);
  void WMMButtonDblClk(TMessageRecord& message);
  void WMMButtonUp(TMessageRecord& message);
  void WMMouseMove(TMessageRecord& message);
  void WMNCLButtonDown(TMessageRecord& message);
  void WMMouseWheel(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

  // Message handlers.
  void CMParentColorChanged(TMessageRecord& message);
  void CMHitTest(TMessageRecord& message);
  void CMVisibleChanged(TMessageRecord& message);
  void CMEnabledChanged(TMessageRecord& message);
  void CMColorChanged(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);

  // Fields other classes of the unit set directly (UpdateBounds, Insert, Remove).
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string text_;

 private:
  uint16_t controlStyle_ = csCaptureMouse | csClickEvents | csDoubleClicks;
  bool visible_ = true;
  bool enabled_ = true;
  bool parentColor_ = true;
  TAlign align_ = alNone;
  TDragMode dragMode_ = dmManual;
  TFont font_;
  TColorRef color_ = clWindow;
  int32_t cursor_ = 0;
  int32_t dragCursor_ = 8;
  TPopupMenu* popupMenu_ = nullptr;
  std::string hint_;
  int32_t fontHeight_ = 0;
  uint8_t scalingFlags_ = 0;
  uint16_t controlState_ = 0;
  TControl* wheelTarget_ = nullptr;
};

// ---- TWinControl ----------------------------------------------------------------------------

// What CreateParams fills and CreateWnd consumes.
struct TCreateParams {
  const char* Caption = nullptr;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  win::HWND WndParent;
  void* Param = nullptr;
  win::WNDCLASSA WindowClass;
  char WinClassName[64] = {};
};

class TWinControl : public TControl {
  QV_PUBLISHED(TWinControl)
  QV_MESSAGES(TWinControl)

 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window.
  win::HWND Handle() const { return handle_; }
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  void HandleNeeded();
  win::HWND GetHandle();
  void CreateHandle();
  void DestroyHandle();
  void RecreateWnd();
  void UpdateShowing();
  void UpdateControlState();
  win::HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(win::HWND window);
  bool Showing() const { return showing_; }
  const win::WNDPROC& DefWndProc() const { return defWndProc_; }
  // What the window procedure calls: WindowProc inside an exception frame, then every
  // control canvas gives back its device context.
  void MainWndProc(TMessageRecord& message);

  // Children.
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  TControl* GetControl(int32_t index) const;
  int32_t GetControlCount() const;
  int32_t WindowlessCount() const { return windowless_ ? windowless_->Count() : 0; }
  int32_t WindowedCount() const { return windowed_ ? windowed_->Count() : 0; }
  TList* WindowlessChildren() const { return windowless_; }
  TList* WindowedChildren() const { return windowed_; }
  TList* TabList() const { return tabList_; }
  bool ContainsControl(TControl* control) const;
  void Broadcast(TMessageRecord& message);
  void NotifyControls(uint32_t msg);
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
  // The windowless child under a client point (the topmost first; hidden ones never;
  // disabled ones only when allowDisabled), answering CM_HITTEST; nullptr when none.
  TControl* ControlAtPos(TPoint point, bool allowDisabled);
  // Performs a mouse message on the windowless child that holds the capture through this
  // window, else on the enabled one under the point (in its coordinates); true when one took it.
  bool IsControlMouseMsg(TMessageRecord& message);
  // Releases the capture when this control's window holds it, with the Escape hot key.
  void ReleaseCapture();
  // The cursor index over a client point: 1 (the arrow) unless a descendant knows better.
  virtual int32_t GetCursorAt(int32_t x, int32_t y);

  // Painting.
  void PaintHandler(TMessageRecord& message);
  virtual void PaintWindow(gdi::HDC dc);
  void PaintControls(gdi::HDC dc, TControl* first);
  void NotifyAfterPaint(TControl* painted, gdi::HDC dc);
  void Invalidate() override;
  void Repaint() override;
  void RepaintAll();
  void Update() override;
  gdi::HDC GetDeviceContext(win::HWND& window) override;
  bool GetParentBackground() const { return (ControlStyle() & csParentBackground) != 0; }
  virtual void SetParentBackground(bool value);
  bool NoBackgroundErase = false;
  bool ForwardHotKeys = false;
  TAfterPaintEvent OnAfterPaint;

  // Geometry.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void UpdateBounds();
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  void ScrollBy(int32_t dx, int32_t dy);
  void SetZOrder(bool topmost) override;
  void SetZOrderPosition(int32_t position) override;
  void ChangeScale(int32_t multiplier, int32_t divisor) override;
  void ScaleControls(int32_t multiplier, int32_t divisor);
  bool PaletteChanged(bool foreground) override;

  // Alignment.
  void AlignControl(TControl* control);
  virtual void AlignControls(TControl* control, TRect& rect);
  void DisableAlign();
  void EnableAlign();
  void Realign() { AlignControl(nullptr); }
  int16_t AlignLevel() const { return alignLevel_; }

  // Focus and tab order.
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  int16_t StoredTabOrder() const { return storedTabOrder_; }
  void SetStoredTabOrder(int16_t order) { storedTabOrder_ = order; }
  // The index in the parent's TabList; -1 without a parent. While the control is read the
  // value is stored and applied after reading.
  int32_t GetTabOrder() const;
  void SetTabOrder(int32_t value);
  void UpdateTabOrder(int32_t value);
  // The children in tab order, each followed by its own list (depth first).
  virtual void GetTabOrderList(TList& list);
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                               bool checkParent, bool inputOnly = false);
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
  void SelectFirst();
  // An input control for the input-only search (an edit that is not read-only, a list box, a
  // combo box with an edit field); the control classes answer for themselves.
  virtual bool IsInputControl() { return false; }
  bool CanFocus();
  virtual void SetFocus();
  bool Focused() const;
  // The form's focus leaves this control or a control inside it.
  void RemoveFocus(bool removing);

  // Keys after dispatch: true when the key was eaten (by the form's preview or the event).
  bool DoKeyDown(TMessageRecord& message);
  bool DoKeyUp(TMessageRecord& message);
  bool DoKeyPress(TMessageRecord& message);
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(char& key);
  // Shows the keyboard cues of the parent form after Tab, an arrow or Alt.
  void UpdateUIState(uint16_t key);

  TBrush& Brush() { return brush_; }
  LRESULT SendToAppWindow(uint32_t msg, WPARAM wParam, LPARAM lParam);

  void ReadState(TReader& reader) override;

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  void WndProc(TMessageRecord& message) override;
  void DefaultHandler(TMessageRecord& message) override;

  // Reads the system class's record into params for a control that wraps one (nothing for
  // nullptr): the class's procedure becomes the default procedure of the program's own class.
  static void InheritSystemClass(TCreateParams& params, const char* className);

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWindowHandle();
  virtual void DestroyWnd();
  // Reflects a message to the control of a child window; false when that window has none.
  bool DoControlMsg(win::HWND child, TMessageRecord& message);
  // Reflects the message to the child window's control, else the inherited handling.
  void ReflectOrInherit(win::HWND child, TMessageRecord& message);
  void Insert(TControl* control);
  void Remove(TControl* control);

  void WMDestroy(TMessageRecord& message);
  void WMMove(TMessageRecord& message);
  void WMSize(TMessageRecord& message);
  void WMPaint(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);
  void WMSysColorChange(TMessageRecord& message);
  void WMFontChange(TMessageRecord& message);
  void WMDrawItem(TMessageRecord& message);
  void WMMeasureItem(TMessageRecord& message);
  void WMDeleteItem(TMessageRecord& message);
  void WMVKeyToItem(TMessageRecord& message);
  void WMCharToItem(TMessageRecord& message);
  void WMCompareItem(TMessageRecord& message);
  void WMWindowPosChanged(TMessageRecord& message);
  void WMNotify(TMessageRecord& message);
  void WMNCDestroy(TMessageRecord& message);
  void WMCommand(TMessageRecord& message);
  void WMHScroll(TMessageRecord& message);
  void WMVScroll(TMessageRecord& message);
  void WMParentNotify(TMessageRecord& message);
  void WMQueryNewPalette(TMessageRecord& message);
  void WMPaletteChanged(TMessageRecord& message);
  void CMDialogKey(TMessageRecord& message);
  void CMDialogChar(TMessageRecord& message);
  void CMFocusChanged(TMessageRecord& message);
  void CMVisibleChanged(TMessageRecord& message);
  void CMEnabledChanged(TMessageRecord& message);
  void CMColorChanged(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMShowingChanged(TMessageRecord& message);
  void CMSysColorChange(TMessageRecord& message);
  void CMControlListChange(TMessageRecord& message);
  void CMChildKey(TMessageRecord& message);
  void CMRecreateWnd(TMessageRecord& message);
  void CMInvalidate(TMessageRecord& message);
  void CMChanged(TMessageRecord& message);
  void CMEnter(TMessageRecord& message);
  void CMExit(TMessageRecord& message);
  void CMCursorChanged(TMessageRecord& message);
  void WMSetCursor(TMessageRecord& message);
  // The keyboard: reflected keys before dispatch, window keys after it.
  void CNKeyDown(TMessageRecord& message);
  void CNKeyUp(TMessageRecord& message);
  void CNChar(TMessageRecord& message);
  void CNSysKeyDown(TMessageRecord& message);
  void CNSysChar(TMessageRecord& message);
  void WMKeyDown(TMessageRecord& message);
  void WMSysKeyDown(TMessageRecord& message);
  void WMKeyUp(TMessageRecord& message);
  void WMSysKeyUp(TMessageRecord& message);
  void WMChar(TMessageRecord& message);
  void WMSysCommand(TMessageRecord& message);
  // Dragging and the sizable edge.
  void CMDrag(TMessageRecord& message);
  void WMMouseMove(TMessageRecord& message);
  void WMLButtonUp(TMessageRecord& message);
  void WMLButtonDblClk(TMessageRecord& message);
  void WMRButtonDown(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

 public:
  // Draws (draw) or erases the edge line of control at a pointer x and updates the size tip.
  static void ResizeEdge(TWinControl* control, int32_t position, bool draw);
  // The width the edge drag asks for at client x, clamped to the minimum and maximum.
  int32_t EdgeAskedWidth(int32_t x) const;

 protected:

 private:
  friend LRESULT InitialWindowProc(win::HWND, win::UINT, WPARAM, LPARAM);
  void SetShowing(bool showing) { showing_ = showing; }

  win::WNDPROC windowProcThunk_;
  win::WNDPROC defWndProc_;
  TList* windowless_ = nullptr;
  TList* windowed_ = nullptr;
  TList* tabList_ = nullptr;
  TBrush brush_;
  win::HWND handle_;
  win::HWND parentWindow_;
  bool tabStop_ = false;
  bool showing_ = false;
  int16_t storedTabOrder_ = -1;
  int16_t alignLevel_ = 0;
};

// ---- Binding windows to controls ------------------------------------------------------------

// The window property's atom: "_%.8X" of the user-interface thread's id.
win::ATOM ControlAtom();
// The control of a window of the program; nullptr for no window or a foreign one.
TControl* ControlFromWindow(win::HWND window);
TWinControl* WinControlFromWindow(win::HWND window);
// The control whose window is being created (windows are made one at a time).
TWinControl* CreationControl();
void SetCreationControl(TWinControl* control);
// The property's name ("_" and eight upper-case hexadecimal digits), the atom's text.
const char* ControlAtomName();
// The procedure every control class is registered with: it binds a new window to the
// CreationControl and passes it the first message.
LRESULT InitialWindowProc(win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam);
// A window procedure that packs the message into a TMessageRecord with result 0, calls the
// method and answers the record's result. Entries are pooled; release gives one back.
win::WNDPROC CreateMethodThunk(TMessageMethod method);
void ReleaseMethodThunk(const win::WNDPROC& thunk);
int32_t MethodThunksInUse();

// ---- Mouse capture and the controls under points --------------------------------------------

// The control that holds the mouse: the windowless CaptureControl when its parent's window
// holds the capture, else the control of the capturing window; nullptr when none.
TControl* GetCaptureControl();
// Gives the capture to the control (a windowless one through its parent's window); nullptr
// releases it. Always releases the capture and the Escape hot key first.
void SetCaptureControl(TControl* control);
// Captures the mouse on the control's window (made when needed) and holds Escape as the
// hot key that cancels the capture.
void SetCaptureWithEscape(TWinControl* control);
// The windowless control that holds the capture through its parent's window, or nullptr.
TControl* CaptureControl();
// The control whose WM_LBUTTONUP is being handled; cleared when that control is destroyed.
TControl* ClickGuard();
// A control's destructor: clears the ClickGuard and, with the capture, the CaptureControl when
// they refer to it.
void ForgetMouseControl(TControl* control);
// The window under the screen point when it belongs to the program's thread; 0 otherwise.
win::HWND OwnWindowAtPoint(TPoint screen);
// The nearest control bound to the window under the point or one of its parents; else the
// main form's active MDI child when the point lies in its client area; else nullptr.
TWinControl* WindowControlAtPoint(TPoint screen);
// The windowless child under the point of that control, else (with allowDisabled) its last
// disabled windowed child there, else the windowed control itself.
TControl* ControlAtPoint(TPoint screen, bool allowDisabled);

// A scroll-bar control the mouse wheel steps: one step moves it by its small change in the
// direction (-1 up, +1 down). The scroll-bar classes implement it.
class TWheelScrollBar {
 public:
  virtual ~TWheelScrollBar() = default;
  virtual void WheelStep(int32_t direction) = 0;
};

// ---- Drag objects and the running drag ------------------------------------------------------

// A drag of the framework's own (between controls of the program). Only one runs at a time.
class TDragObject : public TPersistent {
 public:
  // The cursor index: accepted 8 (the drag-text cursor), refused 7 (no drop).
  virtual int32_t GetDragCursor(bool accepted, int32_t x, int32_t y);
  // Told the outcome; nothing here.
  virtual void Finished(TControl* target, int32_t x, int32_t y, bool accepted);
  // A hidden utility window that takes the mouse capture and passes its pointer moves and
  // release to the running drag; ReleaseMouse gives the capture back and destroys it.
  win::HWND CaptureMouse();
  void ReleaseMouse(win::HWND window);
};

// The drag object the framework makes for a control.
class TDragControlObject : public TDragObject {
 public:
  explicit TDragControlObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_; }
  // Accepted: the control's DragCursor; refused 7.
  int32_t GetDragCursor(bool accepted, int32_t x, int32_t y) override;
  // The control's DoEndDrag(accepted ? target : nullptr, x, y).
  void Finished(TControl* target, int32_t x, int32_t y, bool accepted) override;

 private:
  TControl* control_;
};

// The state of the running drag (process-wide).
struct TDragRun {
  TDragObject* DragObject = nullptr;  // nullptr when no drag runs
  TControl* DragControl = nullptr;    // set as soon as a drag is requested
  bool DragFreeObject = false;        // the framework made the object and frees it
  TPoint DragStartPos, DragPos;       // screen
  TControl* DragTarget = nullptr;
  win::HWND DragTargetWindow;
  bool DragMoved = false;
  win::HCURSOR DragSavedCursor = 0;  // the cursor shown before the drag
  win::HWND DragCaptureWindow;
};
const TDragRun& DragState();
// Moves the running drag to a screen point (the capture window's WM_MOUSEMOVE).
void DragMoveTo(TPoint screen);
// Ends the running drag: with drop, the target's final answer decides (see Drag.cpp).
void FinishDrag(bool drop);
// When a drag runs, FinishDrag(false); DragControl := nullptr. Modal forms call it first.
void CancelDrag();
// A control's destructor. A target being destroyed is forgotten (no message reaches it again;
// the next move finds a new one). The dragged control being destroyed ends the drag at once
// without a drop: the capture window goes, the cursor and Escape are given back, the target
// receives the cancel, and the drag object is never called again (neither the final leave
// question nor Finished, so no OnEndDrag reaches a control half destroyed; an own drag object
// may already be gone with its owner).
void ForgetDragControl(TControl* control);

// ---- The hot-key manager as the controls use it ---------------------------------------------

// The program's hot-key manager: Escape held as a system-wide hot key (id 50) while a control
// holds the capture or a drag runs, and the key handling of controls that forward their keys
// (ForwardHotKeys). The shell installs the real one; until then a stand-in registers Escape
// on the application's window, answers its WM_HOTKEY by ending a running drag without a drop
// (when the drag's window holds the capture) or with WM_CANCELMODE to the capturing window,
// and runs no hot keys (results stay 0).
class IHotKeyManager {
 public:
  virtual ~IHotKeyManager() = default;
  virtual void RegisterEscapeKey() = 0;
  virtual void UnregisterEscapeKey() = 0;
  virtual bool EscapeKeyRegistered() const = 0;
  // Each sets the record's result: non-zero when a hot key ran.
  virtual void CNKeyDown(TMessageRecord& message) = 0;
  virtual void WMSysKeyDown(TMessageRecord& message) = 0;
  virtual void WMSysChar(TMessageRecord& message) = 0;
  // The display text of a key code (byte 0 the shift state: Shift 1, Alt 2, Ctrl 4; byte 1
  // the virtual key; byte 2 the virtual key of a second stroke, 0 for one stroke): the first
  // stroke's short-cut text, and for two strokes that and the second key's name joined by
  // ", ". Until the shell installs its manager the short-cut texts of the menus serve.
  virtual std::string HotKeyToText(uint32_t code);
  // The code is the first stroke of a two-stroke key; none until the shell's manager serves.
  virtual bool IsChordPrefix(uint32_t code);
};
inline constexpr int kEscapeHotKeyId = 50;
IHotKeyManager& HotKeyManager();
// nullptr puts the stand-in back; gives the previous one (nullptr for the stand-in).
IHotKeyManager* SetHotKeyManager(IHotKeyManager* manager);

// ---- Control canvases, graphic and custom controls ------------------------------------------

class TControlCanvas : public TCanvas {
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  void CreateHandle() override;
  void FreeHandle();
  TControl* Control() const { return control_; }
  void SetControl(TControl* control);
  // Attaches a device context that the caller lent (a paint message's); it never enters the
  // canvas list and the caller detaches it.
  void LendHandle(gdi::HDC dc);

  static constexpr int32_t kMaxHeld = 4;
  static void ReleaseOldestCanvasDC();
  static void ReleaseAllCanvasDCs();
  // The canvases holding a context of their own, oldest first.
  static TList& CanvasList();

 private:
  TControl* control_ = nullptr;
  gdi::HDC dc_;
  win::HWND window_;
};

class TGraphicControl : public TControl {
  QV_PUBLISHED(TGraphicControl)
  QV_MESSAGES(TGraphicControl)

 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TControlCanvas& Canvas() { return canvas_; }

 protected:
  virtual void Paint() {}
  void WMPaint(TMessageRecord& message);

 private:
  TControlCanvas canvas_;
};

class TCustomControl : public TWinControl {
  QV_PUBLISHED(TCustomControl)
  QV_MESSAGES(TCustomControl)

 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TControlCanvas& Canvas() { return canvas_; }
  void PaintWindow(gdi::HDC dc) override;

 protected:
  virtual void Paint() {}
  void WMPaint(TMessageRecord& message);

 private:
  TControlCanvas canvas_;
};

// Moves the context's window origin by (-dx, -dy).
void ShiftWindowOrigin(gdi::HDC dc, int32_t dx, int32_t dy);
// Paints the parent's background under a windowless control that draws transparently.
void EraseWithParentBackground(TControl* control, gdi::HDC dc);

// ---- The hint window ------------------------------------------------------------------------

// The hint text's margin: 4 at 96 pixels per inch, scaled to the screen at start-up.
inline int32_t HintMargin = 4;

class THintWindow : public TCustomControl {
  QV_PUBLISHED(THintWindow)
  QV_MESSAGES(THintWindow)

 public:
  explicit THintWindow(TComponent* owner);
  const std::u16string& WideText() const { return wideText_; }

  // Shows the text at the rectangle (screen coordinates), kept on the screen.
  virtual void ActivateHint(TRect rect, const std::u16string& text);
  // The rectangle (origin 0, 0) the text needs at most maxWidth wide; a word wider than a
  // line is broken by inserted spaces, and that text is the one shown.
  virtual TRect CalcHintRect(int32_t maxWidth, std::u16string& text);
  // The message ends a shown hint (keys, buttons, the wheel, commands, activation).
  virtual bool EndsHint(const win::MSG& message);
  void ReleaseHandle() { DestroyHandle(); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void WMNCHitTest(TMessageRecord& message);

 private:
  std::u16string wideText_;
};

// ---- Start-up -------------------------------------------------------------------------------

// The window-property atom, the canvas list and the application object; the finalisation
// frees the application and deletes the atom. Runs once however often it is called.
void ControlsStartup();
void ControlsFinalization();

// The control classes that form descriptions name, for SetControlClasses (foundation/
// Startup.h): the scroll box and each control file's own list.
std::span<const TClassInfo* const> ControlClasses();

}  // namespace qv
