// Forms: the application object with the one message loop, the form base, and the small
// window helpers the whole framework shares.
//
// TApp owns a hidden top-level window (class "TApp", never shown on the screen: only its
// visibility flag is kept, which stands for the task-bar button) that owns every top-level
// form. It takes one message at a time (ProcessMessage: the UTF-16 peek that keeps the last
// WM_CHAR in LastWideCharMessage, the 8-bit removal, OnMessage and the hint check, the MDI
// accelerators, key messages reflected to their window as CN_BASE + the number while no
// window holds the capture, then translation and dispatch), tracks the control under the
// pointer when the queue is empty (CM_MOUSELEAVE, CM_MOUSEENTER), runs OnIdle once per empty
// queue and waits. It drives the hint timer (a thread timer: 500 ms before a hint, 50 ms when
// moving on from a shown one, 15000 ms before it hides), keeps the 57 cursors of the cursor
// table, lowers and raises the topmost windows it owns around deactivation (counted), and
// turns exceptions that reach the loop into error boxes.
//
// TForm here is what the application and the controls use of a form: its focus, key and
// close operations are pure, supplied by the form classes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "framework/Controls.h"

namespace qv {

// ---- Scrolling windows ----------------------------------------------------------------------

class TScrollingWinControl;

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// One scroll bar of a scrolling control: the content's extent (range), the position and the
// step of a line, shown as the window's own scroll bar when the range exceeds the view.
class TControlScrollBar : public TPersistent {
  QV_PUBLISHED(TControlScrollBar)

 public:
  TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind);

  TScrollingWinControl* Control() const { return control_; }
  TScrollBarKind Kind() const { return kind_; }
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t value);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t value);
  int32_t Range() const { return range_; }
  // Switches the control's auto-scroll off and stores the range (not below 0).
  void SetRange(int32_t value);
  int32_t MaxPosition() const { return maxPosition_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Scaled() const { return scaled_; }
  void SetScaled(bool value) { scaled_ = value; }
  // The client extent along the bar, corrected for the other bar: not in the own pass;
  // otherwise less its thickness when assuming it and the window does not show it, more when
  // not assuming it and the window shows it.
  int32_t ViewSize(bool ownPass, bool assumeOther);
  bool IsNeeded() { return range_ > ViewSize(false, false); }
  void UpdateScrollInfo(bool ownPass, bool assumeOther);
  // WM_HSCROLL or WM_VSCROLL of the window's own bar.
  void HandleScroll(TMessageRecord& message);
  // The range from the visible children (auto-scroll only).
  void ComputeAutoRange();
  void Assign(TPersistent* source) override;

 private:
  // Stores the range without touching auto-scroll, then updates the bars.
  void StoreRange(int32_t value);

  TScrollingWinControl* control_;
  int32_t increment_ = 8;
  int32_t position_ = 0;
  int32_t range_ = 0;
  int32_t maxPosition_ = 0;
  TScrollBarKind kind_;
  bool visible_ = true;
  bool scaled_ = false;
};

class TScrollingWinControl : public TWinControl {
  QV_PUBLISHED(TScrollingWinControl)
  QV_MESSAGES(TScrollingWinControl)

 public:
  explicit TScrollingWinControl(TComponent* owner);
  ~TScrollingWinControl() override;

  TControlScrollBar* HorzScrollBar() const { return horz_; }
  TControlScrollBar* VertScrollBar() const { return vert_; }
  void SetHorzScrollBar(TControlScrollBar* value);
  void SetVertScrollBar(TControlScrollBar* value);
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool on);
  // Scrolls the least that brings the rectangle into view; the rectangle is in content
  // coordinates (client coordinates plus the scroll positions).
  void ScrollInView(const TRect& rect);
  void UpdateScrollBars();
  void ComputeAutoRanges();
  void ScaleScrollBars(int32_t multiplier, int32_t divisor);
  void ChangeScale(int32_t multiplier, int32_t divisor) override;
  void AlignControls(TControl* control, TRect& rect) override;
  bool InSize() const { return inSize_ > 0; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WMSize(TMessageRecord& message);
  void WMHScroll(TMessageRecord& message);
  void WMVScroll(TMessageRecord& message);

 private:
  friend class TControlScrollBar;  // SetRange switches auto-scroll off without recomputing
  TControlScrollBar* horz_;
  TControlScrollBar* vert_;
  bool autoScroll_ = true;
  int32_t inSize_ = 0;
  bool updating_ = false;
};

// A scrolling control with a border (single by default).
class TScrollBox : public TScrollingWinControl {
  QV_PUBLISHED(TScrollBox)
  QV_MESSAGES(TScrollBox)

 public:
  explicit TScrollBox(TComponent* owner);
  uint8_t BorderStyle() const { return borderStyle_; }  // 0 none, 1 single
  void SetBorderStyle(uint8_t value);

 protected:
  void CreateParams(TCreateParams& params) override;
  void WMSize(TMessageRecord& message);
  void WMNCHitTest(TMessageRecord& message);
  void WMGetDlgCode(TMessageRecord& message);

 private:
  uint8_t borderStyle_ = 1;
};

// ---- Forms ----------------------------------------------------------------------------------

// A font as a form description sets it (the object property Font): Name, Height, Size,
// Style, Color and Charset pass to the font it stands for.
class TFontProperties : public TPersistent {
  QV_PUBLISHED(TFontProperties)

 public:
  explicit TFontProperties(TFont& font) : font_(font) {}
  TFont& Font() const { return font_; }
  std::string Name() const { return font_.FaceName(); }
  void SetName(std::string name) { font_.ApplyFaceName(name); }
  int32_t Height() const { return font_.HeightValue(); }
  void SetHeight(int32_t height) { font_.ApplyHeight(height); }
  int32_t Size() const { return font_.PointSize(); }
  void SetSize(int32_t size) { font_.ApplyPointSize(size); }
  uint8_t Style() const { return font_.StyleBits(); }
  void SetStyle(uint8_t style) { font_.ApplyStyleBits(style); }
  TColorRef Color() const { return font_.ColorValue(); }
  void SetColor(TColorRef color) { font_.ApplyColor(color); }
  uint8_t Charset() const { return font_.CharsetValue(); }
  void SetCharset(uint8_t charset) { font_.ApplyCharset(charset); }

 private:
  TFont& font_;
};

class TMainMenu;

enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle : uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter
};
// TBorderIcons bits.
inline constexpr uint8_t biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
using TBorderIcons = uint8_t;
// FormState bits.
inline constexpr uint8_t fsCreating = 1, fsVisibleRequested = 2, fsShowing = 4, fsModal = 8,
                         fsCreatedMDIChild = 0x10;
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
// The background colour of an MDI frame's client area.
inline constexpr TColorRef clAppWorkSpace = 0x8000000C;
using TCloseEvent = std::function<void(TControl* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TControl* sender, bool& canClose)>;

// The top-level (or MDI) window of the framework: built from the stored descriptions of its
// class chain (Create) or in code (the constructor alone), shown modelessly or modally, and
// closed through its close query and close action. It keeps the focus bookkeeping between
// its controls and the application object.
class TForm : public TScrollingWinControl {
  QV_PUBLISHED(TForm)
  QV_MESSAGES(TForm)

 public:
  // A form without stored description.
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Makes a form of class F and applies the stored descriptions of its class chain (base
  // first; a class without one is passed over), then shows it when the description asked
  // for it. A damaged description raises the reader's error; the form is freed then.
  template <class F, class... Args>
  static F* Create(TComponent* owner, Args&&... args) {
    F* form = new F(owner, std::forward<Args>(args)...);
    try {
      form->InitializeFromResources();
    } catch (...) {
      delete form;
      throw;
    }
    return form;
  }
  // The description-reading step of Create.
  void InitializeFromResources();

  // Showing and closing.
  void Show();
  TModalResult ShowModal();
  virtual void Close();
  bool CloseQuery();
  void CloseModal();
  // Frees the form later (CM_RELEASE).
  void Release();

  // Properties.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  TWinControl* EnteredControl() const { return enteredControl_; }
  // A window of another kind inside the form whose hosted controls (SetParentWindow) belong
  // to the form's keyboard: they follow its own controls in the tab cycle, and their dialog
  // keys (Tab, Enter, Esc) come to the form.
  void AddHostWindow(win::HWND window);
  bool HostsWindow(win::HWND window) const;
  // The form's tab order list, then that of the controls hosted in its host windows.
  void GetTabOrderList(TList& list) override;
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons value);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TWindowState WindowState() const { return windowState_; }
  virtual void SetWindowState(TWindowState state);
  uint8_t ShowAction() const { return showAction_; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }
  bool Active() const { return active_; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle value);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value);
  uint8_t FormState() const { return formState_; }
  TControlCanvas& Canvas() { return canvas_; }
  TControlCanvas& GetCanvas() { return canvas_; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }
  // The MDI client window of an MDI frame; 0 otherwise.
  win::HWND ClientHandle() const { return clientHandle_; }
  win::HICON Icon() const { return icon_; }
  void SetIcon(win::HICON icon);
  win::HICON GetIconHandle() const;
  bool ShowWithoutActivation = false;
  // A client size written while the form is read waits here until reading ends (0: none).
  int32_t PendingClientWidth() const { return pendingClientWidth_; }
  int32_t PendingClientHeight() const { return pendingClientHeight_; }
  void SetClientWidthProp(int32_t value);
  void SetClientHeightProp(int32_t value);
  int32_t ClientWidthProp() const { return const_cast<TForm*>(this)->GetClientWidth(); }
  int32_t ClientHeightProp() const { return const_cast<TForm*>(this)->GetClientHeight(); }
  // The other published values that need a form's own accessors: the caption, the font (an
  // object property), and Visible, which while the form is created only records the request
  // in FormState (fsVisibleRequested) for the end of Create.
  std::string CaptionProp() const { return const_cast<TForm*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);
  bool VisibleProp() const { return Visible(); }
  void SetVisibleProp(bool value);

  // Focus.
  void FocusControl(TWinControl* control);
  void SetFocus() override;
  void SetActive(bool value);
  void SetWindowFocus();
  // The form's focus moves to the control (the form itself: no active control); false when
  // another focus change intervened or the control is already in one.
  virtual bool SetFocusedControl(TWinControl* control);
  // The focus leaves the control (and, with removing, it is going away).
  virtual void DefocusControl(TWinControl* control, bool removing);
  virtual void SendCancelMode(TControl* sender);
  // Puts the pointer on the centre of the default button: the last control answering
  // CM_ISDEFAULTBUTTON found searching depth first from the last child to the first.
  void SnapCursorToDefaultButton();
  // True when the form takes the key message meant for the control.
  virtual bool WantsControlKey(TControl* control, TMessageRecord& message);

  // Timers on the form's window: WM_TIMER reaches the form.
  void SetTimer(uintptr_t id, uint32_t milliseconds);
  void KillTimer(uintptr_t id);

  // MDI.
  TForm* GetActiveMDIChild();
  int32_t GetMDIChildCount();
  TForm* GetMDIChild(int32_t index);
  void RefreshMDIMenu();

  TRect GetClientRect() override;
  void SetParent(TWinControl* parent) override;
  void WndProc(TMessageRecord& message) override;
  void DefaultHandler(TMessageRecord& message) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void PaintWindow(gdi::HDC dc) override;
  void ChangeScale(int32_t multiplier, int32_t divisor) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  bool PaletteChanged(bool foreground) override;
  void Loaded() override;
  void ReadState(TReader& reader) override;
  // Forgets the menu when it goes away.
  void Notification(TComponent* component, TNotifyOperation operation) override;

  // Events.
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();

  void WMActivate(TMessageRecord& message);
  void WMNCActivate(TMessageRecord& message);
  void WMNCCreate(TMessageRecord& message);
  void WMSize(TMessageRecord& message);
  void WMShowWindow(TMessageRecord& message);
  void WMClose(TMessageRecord& message);
  void WMQueryEndSession(TMessageRecord& message);
  void WMPaint(TMessageRecord& message);
  void WMDestroy(TMessageRecord& message);
  void WMCommand(TMessageRecord& message);
  void WMInitMenuPopup(TMessageRecord& message);
  void WMSysCommand(TMessageRecord& message);
  void WMEnterMenuLoop(TMessageRecord& message);
  void CMActivate(TMessageRecord& message);
  void CMDeactivate(TMessageRecord& message);
  void CMShowingChanged(TMessageRecord& message);
  void CMRelease(TMessageRecord& message);
  void CMColorChanged(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMDialogKey(TMessageRecord& message);
  void CMAppSysCommand(TMessageRecord& message);
  void CMMenuChanged(TMessageRecord& message);

  // The MDI client window's procedure (the form's brush behind it, transparent to hit tests).
  void ClientWndProc(TMessageRecord& message);
  // An MDI frame's client window of class "MDICLIENT", its procedure replaced by
  // ClientWndProc.
  void CreateClientWindow();

  TFormStyle formStyle_ = fsNormal;
  win::HWND clientHandle_;
  TWindowState windowState_ = wsNormal;

 private:
  TWinControl* activeControl_ = nullptr;
  TWinControl* enteredControl_ = nullptr;
  std::vector<win::HWND> hostWindows_;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TFormBorderStyle borderStyle_ = bsSizeable;
  uint8_t showAction_ = 0;
  bool keyPreview_ = false;
  bool active_ = false;
  TPosition position_ = poDesigned;
  uint8_t formState_ = 0;
  TControlCanvas canvas_;
  TMainMenu* menu_ = nullptr;
  TModalResult modalResult_ = mrNone;
  int32_t pendingClientWidth_ = 0;
  int32_t pendingClientHeight_ = 0;
  win::WNDPROC previousClientProc_;
  win::WNDPROC clientThunk_;
  win::HICON icon_ = 0;
  TFontProperties fontProperties_{Font()};
};

// The top of the control's parent chain when it is a form; nullptr otherwise.
TForm* FindParentForm(TControl* control);
// The parent form, or for a control hosted in a window another form hosts (AddHostWindow),
// that form; nullptr otherwise.
TForm* FindHostForm(TControl* control);

// Forms are designed for a 13-pixel line height of the form font. The height of "A" in the
// form font is measured when the process reads its first form and kept (it is also the
// dialog font height of SetDialogFontHeight); each form read scales by height/13 when it is
// not 13. 0 until measured.
int32_t FormScalingHeight();
// Sets the kept height as if measured (the dialog font height follows); 0 measures again at
// the next form read.
void ResetFormScaling(int32_t height);

// Set by the shell while its toolbar customisation form is open: no MDI accelerators then.
bool ToolbarCustomizing();
void SetToolbarCustomizing(bool on);
// Set by a toolbar drop-down around showing its drop-down form: forms then take a caption
// deactivation as an activation, so the owner's caption stays active.
bool KeepCaptionActive();
void SetKeepCaptionActive(bool on);

// Asked of the controls of a form by SnapCursorToDefaultButton: a push button marked as the
// form's default answers non-zero (the button classes answer it; nothing else does).
inline constexpr uint32_t CM_ISDEFAULTBUTTON = 0xB040;

// ---- The application object -----------------------------------------------------------------

// The record CM_HINTSHOW carries in lParam; the control's handler may change it.
struct THintInfo {
  TControl* HintControl = nullptr;
  uint8_t HintPlaceAbove = 0;
  uint8_t HintPlaceRight = 0;
  uint8_t HintKeepPosition = 0;
  const TClassInfo* HintWindowClass = nullptr;  // nullptr: THintWindow
  TPoint HintPos;                               // screen
  int32_t HintMaxWidth = 0;
  TPoint CursorPos;  // the control's client coordinates
  int32_t ReshowTimeout = 0;
  int32_t HideTimeout = 0;
  std::u16string HintStr;
  int32_t HintData = 0;  // identifies the hint, so the same one is not drawn again
};

// A window hook: a method that sees the hidden window's messages first (true: consumed).
// Hooks compare by function and object.
struct TWindowHook {
  bool (*Fn)(void* object, TMessageRecord& message) = nullptr;
  void* Object = nullptr;
  friend bool operator==(const TWindowHook&, const TWindowHook&) = default;
};

inline constexpr int32_t kCursorCount = 57;

class TApp {
 public:
  TApp();
  ~TApp();
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // The loop.
  bool ProcessMessage();
  void ProcessMessages();
  void HandleMessage();
  bool Terminated() const { return terminated_; }
  void SetTerminated(bool on) { terminated_ = on; }

  // The hidden window and the program's state.
  win::HWND Handle() const { return handle_; }
  bool Visible() const { return visible_; }  // the hidden window's visibility flag
  bool Active() const { return active_; }
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }
  std::string Title;
  TList& Forms() { return forms_; }
  TList& ModalStack() { return modalStack_; }
  TWinControl* FocusedControl = nullptr;
  TForm* FocusedForm = nullptr;
  TForm* ActiveForm = nullptr;
  TControl* MouseControl() const { return mouseControl_; }
  TControl* HintControl() const { return hintControl_; }
  bool HintActive() const { return hintActive_; }
  win::HICON Icon = 0;

  // Events of the main window.
  std::function<void()> OnIdle;
  std::function<void(void* sender, const std::exception& error)> OnException;
  std::function<void(win::MSG& message, bool& handled)> OnMessage;

  // Cursor of the cursor table (0: none; 1-7 system cursors, 8-56 the program's), loaded
  // once on first use.
  win::HCURSOR GetCursor(int32_t index);

  // Clears the application's references to a control being destroyed.
  void ControlDestroyed(TControl* control);
  // Reports the exception being handled (called inside a catch block).
  void HandleException(void* sender);
  // The hidden window's procedure (hooks first, then its own handling) inside an exception
  // frame that reports through HandleException.
  void MainWndProc(TMessageRecord& message);
  // How many cursors GetCursor has loaded (each index once).
  int32_t CursorLoadCount() const { return cursorLoads_; }
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

  void Minimize();
  void Restore();
  void BringToFront();
  void UpdateVisible();
  void LowerTopmostWindows(bool includeHidden);
  void RaiseTopmostWindows();
  int32_t TopmostLevel() const { return topmostLevel_; }

  // A second add of the same hook adds a second record; a removal takes the first match.
  void AddWindowHook(TWindowHook hook);
  void RemoveWindowHook(TWindowHook hook);
  int32_t WindowHookCount() const { return static_cast<int32_t>(hooks_.size()); }

  // Hints.
  int32_t HintPause = 500;
  int32_t HintShortPause = 50;
  int32_t HintHidePause = 15000;
  THintWindow* HintWindow() const { return hintWindow_; }
  void HintMouseMessage(TControl* control, const TMessageRecord& message);
  void ActivateHint(TPoint screen);
  void CancelHint();
  void HideHint();
  void StartHintTimer(int32_t milliseconds, uint8_t mode);
  void StopHintTimer();
  void HintTimerExpired();
  uint8_t HintTimerMode() const { return hintTimerMode_; }
  uintptr_t HintTimer() const { return hintTimer_; }

 private:
  void WndProc(TMessageRecord& message);
  bool TranslateMDIKeys(win::MSG& message);
  bool PreprocessKeyMessage(win::MSG& message);
  void IdleStep();
  void DefaultAppProc(TMessageRecord& message);
  // Sizes, places and shows the hint an accepted CM_HINTSHOW describes.
  void ShowHintOf(THintInfo& info);

  win::WNDPROC windowProcThunk_;
  win::HWND handle_;
  bool visible_ = false;
  bool active_ = true;
  bool terminated_ = false;
  bool hintActive_ = false;
  TControl* mouseControl_ = nullptr;
  TControl* hintControl_ = nullptr;
  TForm* mainForm_ = nullptr;
  THintWindow* hintWindow_ = nullptr;
  uint8_t hintTimerMode_ = 0;
  uintptr_t hintTimer_ = 0;
  TList topmostList_;
  int32_t topmostLevel_ = 0;
  std::vector<TWindowHook> hooks_;
  struct TDisabledWindows* disabledWindows_ = nullptr;
  win::HCURSOR cursors_[kCursorCount] = {};
  int32_t cursorLoads_ = 0;
  TList modalStack_;
  TList forms_;
};

// The one application object (made by ControlsStartup); nullptr outside start-up and
// shut-down. SetApplication gives the previous one.
TApp* Application();
TApp* SetApplication(TApp* app);

// The most recent WM_CHAR in its UTF-16 form.
const win::MSG& LastWideCharMessage();

// Ends the program at once (WM_ENDSESSION): the units shut down in reverse order
// (ControlsFinalization, FoundationFinalization) and the process exits with the code. A
// handler installed with SetHaltHandler runs instead (tests record the request; nothing ends).
void HaltProgram(int exitCode);
using THaltHandler = void (*)(int exitCode);
// Gives the previous handler; nullptr restores the real shut-down.
THaltHandler SetHaltHandler(THaltHandler handler);

// The window system's MDI accelerator translation for an MDI frame's client window: true when
// the message became an MDI command. The default is win::TranslateMDISysAccel; tests may
// install a recorder (nullptr restores the default). Gives the previous translator.
using TMDIAccelTranslator = bool (*)(win::HWND client, const win::MSG& message);
TMDIAccelTranslator SetMDIAccelTranslator(TMDIAccelTranslator translator);

// Off while the application moves the focus for CM_APPSYSCOMMAND: forms then ignore the focus
// messages they receive.
bool FocusMessagesAllowed();
void SetFocusMessagesAllowed(bool allowed);

// The names of the program's cursors 8 to 56, in order (resources of type "cursors");
// empty for other indexes.
std::string_view ProgramCursorName(int32_t index);
// Makes the window system's cursor from the program's cursor resource of that name; 0 when
// there is none or its data is damaged.
win::HCURSOR LoadProgramCursor(std::string_view name);

// ---- Window helpers -------------------------------------------------------------------------

// The windows DisableThreadWindows disabled, newest first.
struct TDisabledWindows {
  TDisabledWindows* Next = nullptr;
  win::HWND Window;
};
// Disables every visible, enabled top-level window of the thread except keep; nests.
TDisabledWindows* DisableThreadWindows(win::HWND keep);
// Enables those that still exist and frees the list.
void EnableThreadWindows(TDisabledWindows* list);
// The first visible, enabled, non-topmost window of the thread other than skip and the
// application's; else the first topmost one; 0 when none.
win::HWND FirstNonTopmostWindow(win::HWND skip);
// Sends the message; false when another focus change happened meanwhile.
bool SendFocusNotification(win::HWND window, uint32_t msg);
// The focus-change counter every form focus change raises.
uint32_t FocusChangeCount();
void NoteFocusChange();
// Puts the counter back (a modal loop restores the value it began with).
void SetFocusChangeCount(uint32_t count);
bool IsActiveWindowOfThread();
// A hidden tool window of class "TPUtilWindow" whose messages go to the method.
win::HWND CreateUtilityWindow(TMessageMethod method);
void DestroyUtilityWindow(win::HWND window);
TShiftState MouseKeysToShiftState(WPARAM keys);
TShiftState KeyFlagsToShiftState(LPARAM keyData);
// The caption has "&" before its last character followed by the key's character (case
// folded in the comparison locale).
bool HasAccelerator(char key, std::string_view caption);

// The screen rectangle of the monitor that holds the main form (the hidden window's without
// one): hints and tips stay inside it.
TRect MainScreenRect();

// Pointer helpers.
TPoint GetCursorPoint();
TPoint GetCursorPointInControl(TWinControl* control);
bool IsCursorOverControl(TControl* control);
// The rectangle moved by the window's current top-left minus its restored-position top-left.
TRect NormalPositionToWindowRect(win::HWND window, const TRect& rect);

}  // namespace qv
