// Forms: construction and destruction, window parameters and creation, the window procedure,
// the system menu, showing and hiding, the window state, the menu bar, painting and the
// settings that re-create the window. The modal loop and closing live in FormModal.cpp,
// activation and focus in FormFocus.cpp, the MDI frame and children in FormMdi.cpp.
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/Draw.h"
#include "platform/window/Mdi.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// A hidden window leaves its place, size and the activation alone.
constexpr win::UINT kHideQuietly = win::SWP_HIDEWINDOW | win::SWP_NOACTIVATE | win::SWP_NOZORDER |
                                   win::SWP_NOMOVE | win::SWP_NOSIZE;
// SWP_NOZORDER is left out so that HWND_TOPMOST takes effect; a caller that must keep the order
// adds the flag itself.
constexpr win::UINT kKeepPlaceAndActivation =
    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;

// ShowWindow commands of the window states, when shown and when the state is set.
constexpr int kShowCommands[3] = {win::SW_SHOWNORMAL, win::SW_SHOWMINNOACTIVE,
                                  win::SW_SHOWMAXIMIZED};
// Indexed by the TWindowState value, so the order must stay normal, minimised, maximised.
constexpr int kStateCommands[3] = {win::SW_SHOWNORMAL, win::SW_MINIMIZE, win::SW_SHOWMAXIMIZED};
// A remembered ShowAction shown again when the owner comes back (index: 1 restore, 2
// minimise, 3 maximise).
constexpr int kShowActionCommands[4] = {win::SW_HIDE, win::SW_SHOWNOACTIVATE,
                                        win::SW_SHOWMINNOACTIVE, win::SW_SHOWMAXIMIZED};

}  // namespace

// ---- Message table ----

const TMessageTable& TForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ACTIVATE, TForm, WMActivate),
      QV_MESSAGE(win::WM_NCACTIVATE, TForm, WMNCActivate),
      QV_MESSAGE(win::WM_NCCREATE, TForm, WMNCCreate),
      QV_MESSAGE(win::WM_SIZE, TForm, WMSize),
      QV_MESSAGE(win::WM_SHOWWINDOW, TForm, WMShowWindow),
      QV_MESSAGE(win::WM_CLOSE, TForm, WMClose),
      QV_MESSAGE(win::WM_QUERYENDSESSION, TForm, WMQueryEndSession),
      QV_MESSAGE(win::WM_PAINT, TForm, WMPaint),
      QV_MESSAGE(win::WM_DESTROY, TForm, WMDestroy),
      QV_MESSAGE(win::WM_COMMAND, TForm, WMCommand),
      QV_MESSAGE(win::WM_INITMENUPOPUP, TForm, WMInitMenuPopup),
      QV_MESSAGE(win::WM_SYSCOMMAND, TForm, WMSysCommand),
      QV_MESSAGE(win::WM_ENTERMENULOOP, TForm, WMEnterMenuLoop),
      QV_MESSAGE(CM_ACTIVATE, TForm, CMActivate),
      QV_MESSAGE(CM_DEACTIVATE, TForm, CMDeactivate),
      QV_MESSAGE(CM_SHOWINGCHANGED, TForm, CMShowingChanged),
      QV_MESSAGE(CM_RELEASE, TForm, CMRelease),
      QV_MESSAGE(CM_COLORCHANGED, TForm, CMColorChanged),
      QV_MESSAGE(CM_FONTCHANGED, TForm, CMFontChanged),
      QV_MESSAGE(CM_DIALOGKEY, TForm, CMDialogKey),
      QV_MESSAGE(CM_APPSYSCOMMAND, TForm, CMAppSysCommand),
      QV_MESSAGE(CM_MENUCHANGED, TForm, CMMenuChanged),
  };
  // Built once, on the first call. The handlers below hand this same table to Inherited to reach
  // the base class's handling.
  static const TMessageTable table = MessageTableOf<TScrollingWinControl>(entries);
  return table;
}

// ---- Construction and destruction ----

TForm::TForm(TComponent* owner) : TScrollingWinControl(owner) {
  SetBounds(0, 0, 320, 240);
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks);
  SetVisible(false);
  SetParentColor(false);
  const TColorRef color = Color();
  // The background that is standard for the other kind of form is swapped for the button face
  // colour: the workspace colour on an MDI frame, the window colour elsewhere.
  if ((formStyle_ == fsMDIForm && color == clAppWorkSpace) ||
      (formStyle_ != fsMDIForm && color == clWindow))
    SetColor(clBtnFace);
  canvas_.SetControl(this);
  if (TApp* app = Application()) {
    app->Forms().Add(this);
    app->UpdateVisible();
  }
}

// The order matters. The form leaves the modal stack before it is hidden, and the window is
// destroyed while the menu pointer is still set, because WMDestroy needs it to detach the menu
// bar. The client thunk is released after the window has gone.
TForm::~TForm() {
  SetDestroyingFlag();
  TApp* app = Application();
  if (app) app->ModalStack().Remove(this);
  if (formStyle_ != fsMDIChild) SetVisible(false);
  if (HandleAllocated()) DestroyWindowHandle();
  if (app) {
    app->Forms().Remove(this);
    app->UpdateVisible();
    // The hint window's handle goes with the last form in the list.
    if (app->Forms().Count() == 0 && app->HintWindow()) app->HintWindow()->ReleaseHandle();
  }
  canvas_.SetControl(nullptr);
  // Icons are the window system's shared ones (nothing to free); the menu stays with its
  // owner, and the free notification tells it that the form is gone.
  icon_ = 0;
  menu_ = nullptr;
  if (clientThunk_) ReleaseMethodThunk(clientThunk_);
  clientThunk_ = win::WNDPROC();
}

void TForm::Notification(TComponent* component, TNotifyOperation operation) {
  TScrollingWinControl::Notification(component, operation);
  // Counterpart of the FreeNotification call in SetMenu: a menu freed before the form must not
  // leave a dangling pointer here.
  if (operation == TNotifyOperation::opRemove && menu_ &&
      static_cast<TComponent*>(menu_) == component)
    menu_ = nullptr;
}

// ---- Window parameters and creation ----

void TForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  // Without these two class styles a resize does not invalidate the whole client area.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
  const bool topLevel = !Parent() && !ParentWindow();
  if (topLevel) {
    TApp* app = Application();
    // Once WS_CHILD is cleared, Windows takes WndParent as the owner, so the application window
    // owns the form.
    params.WndParent = app ? app->Handle() : win::HWND();
    params.Style &= ~(win::WS_CHILD | win::WS_GROUP | win::WS_TABSTOP);
  }
  params.WindowClass.style |= win::CS_DBLCLKS;

  TFormBorderStyle style = borderStyle_;
  TBorderIcons icons = borderIcons_;
  // An MDI child cannot be borderless or a dialog, so it is built as sizeable. The local copy
  // changes and borderStyle_ keeps the value that was set.
  if (formStyle_ == fsMDIChild && (style == bsNone || style == bsDialog)) style = bsSizeable;
  switch (style) {
    case bsNone:
      if (topLevel) params.Style |= win::WS_POPUP;
      icons = 0;
      break;
    case bsSingle:
    case bsToolWindow:
      params.Style |= win::WS_CAPTION;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      params.Style |= win::WS_CAPTION | win::WS_THICKFRAME;
      break;
    case bsDialog:
      params.Style |= win::WS_POPUP | win::WS_CAPTION;
      params.ExStyle |= win::WS_EX_DLGMODALFRAME | win::WS_EX_WINDOWEDGE;
      // This assignment replaces the class style gathered so far, which is why CS_DBLCLKS is named
      // again.
      params.WindowClass.style = win::CS_DBLCLKS | win::CS_SAVEBITS | win::CS_BYTEALIGNWINDOW;
      icons &= biSystemMenu | biHelp;
      break;
  }
  if (style == bsToolWindow || style == bsSizeToolWin) {
    params.ExStyle |= win::WS_EX_TOOLWINDOW;
    icons &= biSystemMenu;
  }
  if (style == bsDialog || style == bsToolWindow || style == bsSizeToolWin) {
    // Dialogs and tool windows start in the normal state, and a minimised or maximised state set
    // earlier is dropped.
    windowState_ = wsNormal;
  } else {
    // An MDI child without a system menu gets no minimise or maximise box, even when its border
    // icons ask for them.
    if (formStyle_ != fsMDIChild || (icons & biSystemMenu)) {
      if (icons & biMinimize) params.Style |= win::WS_MINIMIZEBOX;
      if (icons & biMaximize) params.Style |= win::WS_MAXIMIZEBOX;
    }
    if (windowState_ == wsMinimized) params.Style |= win::WS_MINIMIZE;
    if (windowState_ == wsMaximized) params.Style |= win::WS_MAXIMIZE;
  }
  // Tests the reduced local set, not borderIcons_: bsNone has emptied it, and tool windows have
  // lost the help icon by now.
  if (icons & biSystemMenu) params.Style |= win::WS_SYSMENU;
  if (icons & biHelp) params.ExStyle |= win::WS_EX_CONTEXTHELP;
  // Windows requires MDI children to use this default procedure in place of DefWindowProc.
  if (formStyle_ == fsMDIChild) params.WindowClass.lpfnWndProc = &win::DefMDIChildProcA;
}

void TForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  if (borderStyle_ != bsDialog)
    win::SendMessageA(Handle(), win::WM_SETICON, win::ICON_BIG, static_cast<LPARAM>(GetIconHandle()));
  // Topmost is applied to the finished window; CreateParams sets no extended style for it.
  if (formStyle_ == fsStayOnTop)
    win::SetWindowPos(Handle(), win::HWND_TOPMOST, 0, 0, 0, 0, kKeepPlaceAndActivation);
  if (formStyle_ == fsMDIForm) CreateClientWindow();
}

void TForm::WMNCCreate(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Passing the menu already held detaches nothing and puts its bar on the new window, which is
  // how the menu survives a re-creation of the window.
  SetMenu(menu_);
  if (borderStyle_ == bsNone || !(borderIcons_ & biSystemMenu) || formStyle_ == fsMDIChild) return;
  const win::HMENU menu = win::GetSystemMenu(Handle(), false);
  if (!menu) return;
  if (borderStyle_ == bsDialog) {
    // A dialog keeps Move and Close.
    win::DeleteMenu(menu, static_cast<win::UINT>(win::SC_TASKLIST), win::MF_BYCOMMAND);
    // The higher position goes first: deleting item 5 before it would move item 7 down to 6. Both
    // must also precede the deletions by command below, which take out entries nearer the top and
    // would shift the positions.
    win::DeleteMenu(menu, 7, win::MF_BYPOSITION);
    win::DeleteMenu(menu, 5, win::MF_BYPOSITION);
    for (const WPARAM command : {win::SC_MAXIMIZE, win::SC_MINIMIZE, win::SC_SIZE, win::SC_RESTORE})
      win::DeleteMenu(menu, static_cast<win::UINT>(command), win::MF_BYCOMMAND);
  } else {
    // Other forms keep the full system menu; a command whose border icon is off is greyed rather
    // than removed.
    if (!(borderIcons_ & biMinimize))
      win::EnableMenuItem(menu, static_cast<win::UINT>(win::SC_MINIMIZE), win::MF_BYCOMMAND | win::MF_GRAYED);
    if (!(borderIcons_ & biMaximize))
      win::EnableMenuItem(menu, static_cast<win::UINT>(win::SC_MAXIMIZE), win::MF_BYCOMMAND | win::MF_GRAYED);
  }
}

void TForm::WMDestroy(TMessageRecord& message) {
  win::SendMessageA(Handle(), win::WM_SETICON, win::ICON_BIG, 0);
  // Windows destroys a menu still attached to a window along with that window. Detaching it first
  // keeps the handle alive for the menu object, which can then be attached to the next window.
  if (menu_ && formStyle_ != fsMDIChild) {
    win::SetMenu(Handle(), win::HMENU());
    menu_->SetWindowHandle(win::HWND());
  }
  Inherited(ClassMessages(), message);
}

// ---- The window procedure ----

void TForm::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_ACTIVATE:
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      // The application moves the focus for a keyboard menu: the form takes no notice.
      if (!FocusMessagesAllowed()) return;
      if (message.Msg == win::WM_SETFOCUS) {
        // An MDI frame passes the focus to its active child's window, and another form to its
        // active control. Both return at once, so the base class does not see this WM_SETFOCUS.
        // With no such target the message goes on as usual.
        if (formStyle_ == fsMDIForm) {
          if (TForm* child = GetActiveMDIChild(); child && child->HandleAllocated()) {
            win::SetFocus(child->Handle());
            return;
          }
        } else if (activeControl_ && activeControl_ != this) {
          win::SetFocus(activeControl_->GetHandle());
          return;
        }
      }
      break;
    default:
      break;
  }
  TScrollingWinControl::WndProc(message);
}

// ---- Showing and hiding ----

void TForm::Show() { SetVisible(true); }

void TForm::CMShowingChanged(TMessageRecord&) {
  if (TApp* app = Application()) app->UpdateVisible();
  formState_ |= fsShowing;
  // The destructor clears fsShowing on each way out of the method, early returns and exceptions
  // included.
  struct TShowingDone {
    uint8_t& State;
    ~TShowingDone() { State &= static_cast<uint8_t>(~fsShowing); }
  } done{formState_};
  const win::HWND window = Handle();
  if (Showing()) {
    if (formStyle_ == fsMDIChild) {
      // The MDI child procedure places a maximised child over the client area and activates
      // the child among its siblings.
      win::SetWindowPos(window, win::HWND(), 0, 0, 0, 0,
                        kKeepPlaceAndActivation | win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
      // Packed as WM_SIZE expects, width in the low word and height in the high word: 320 by 240
      // gives 0x00F00140.
      const LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(Width()) & 0xFFFF) |
                                              ((static_cast<uint32_t>(Height()) & 0xFFFF) << 16));
      // Calling the default procedure directly keeps this made-up WM_SIZE away from WMSize, so it
      // does not pass through the form's own size handling.
      win::CallWindowProcA(&win::DefMDIChildProcA, window, win::WM_SIZE,
                           windowState_ == wsMaximized ? win::SIZE_MAXIMIZED : win::SIZE_RESTORED, size);
      win::CallWindowProcA(&win::DefMDIChildProcA, window, win::WM_CHILDACTIVATE, 0, 0);
      return;
    }
    if (position_ == poScreenCenter) {
      // On a screen 1024 wide starting at 0, a form 320 wide gets (1024 - 320) / 2 = 352 as its
      // left edge.
      const TRect screen = MainScreenRect();
      // Halves toward zero: a form wider than the screen moves left of its edge by half.
      SetBounds(screen.Left + (screen.Width() - Width()) / 2,
                screen.Top + (screen.Height() - Height()) / 2, Width(), Height());
    }
    if (ShowWithoutActivation)
      win::SetWindowPos(window, win::HWND_TOPMOST, 0, 0, 0, 0,
                        kKeepPlaceAndActivation | win::SWP_SHOWWINDOW);
    else
      win::ShowWindow(window, kShowCommands[windowState_]);
    // Centring applies to the first showing, and later ones keep the place the form has. The field
    // is written directly because SetPosition would re-create the window.
    position_ = poDesigned;
    return;
  }
  // A modal form is hidden without activating another window here.
  if (formState_ & fsModal) {
    win::SetWindowPos(window, win::HWND(), 0, 0, 0, 0, kHideQuietly);
    return;
  }
  win::HWND next;
  // A successor is looked up when this form is the active window and not minimised; otherwise next
  // stays null and a plain SW_HIDE does.
  if (win::GetActiveWindow() == window && !win::IsIconic(window)) next = FirstNonTopmostWindow(window);
  if (next) {
    // Hiding without a change of activation first, then activating the chosen window, keeps
    // Windows from picking a successor itself.
    win::SetWindowPos(window, win::HWND(), 0, 0, 0, 0, kHideQuietly);
    win::SetActiveWindow(next);
  } else {
    win::ShowWindow(window, win::SW_HIDE);
  }
}

void TForm::SetWindowState(TWindowState state) {
  if (windowState_ == state) return;
  windowState_ = state;
  // Without a visible window the stored state is enough: CreateParams turns it into a style and
  // CMShowingChanged into a show command.
  if (HandleAllocated() && Showing()) win::ShowWindow(Handle(), kStateCommands[state]);
}

void TForm::WMSize(TMessageRecord& message) {
  // Keeps windowState_ in step when the user or Windows changes the size. It is set before the
  // inherited handling, so code run from there sees the new state. Other size codes leave it
  // alone.
  switch (message.WParam) {
    case win::SIZE_RESTORED: windowState_ = wsNormal; break;
    case win::SIZE_MINIMIZED: windowState_ = wsMinimized; break;
    case win::SIZE_MAXIMIZED: windowState_ = wsMaximized; break;
    default: break;
  }
  Inherited(ClassMessages(), message);
  if (AutoScroll()) ComputeAutoRanges();
}

void TForm::WMShowWindow(TMessageRecord& message) {
  switch (message.LParam) {
    case win::SW_PARENTCLOSING:
      // The owner is being minimised: the form notes how it looked, 3 for a maximised one, before
      // the inherited handling hides it.
      showAction_ = win::IsIconic(Handle()) ? 2 : win::IsZoomed(Handle()) ? 3 : 1;
      Inherited(ClassMessages(), message);
      break;
    case win::SW_PARENTOPENING:
      // Zero means that nothing was remembered and the form stays as it is. The inherited handling
      // is skipped here, so the remembered command decides how the form returns: 3 brings it back
      // maximised. Clearing the value afterwards makes each memory good for one return.
      if (showAction_ != 0) {
        win::ShowWindow(Handle(), kShowActionCommands[showAction_ & 3]);
        showAction_ = 0;
      }
      break;
    default:
      Inherited(ClassMessages(), message);
      break;
  }
}

// ---- Menus ----

void TForm::SetMenu(TMainMenu* menu) {
  if (menu_ && menu_ != menu) menu_->SetWindowHandle(win::HWND());
  // A form or menu under destruction counts as having no menu, so nothing is attached to an object
  // on its way out.
  if ((ComponentState() & csDestroying) || (menu && (menu->ComponentState() & csDestroying)))
    menu = nullptr;
  menu_ = menu;
  if (menu) menu->FreeNotification(this);
  if (HandleAllocated()) {
    if (menu) {
      // Dialogs and MDI children hold the menu without showing it as a bar of their own.
      if (borderStyle_ != bsDialog && formStyle_ != fsMDIChild) {
        const win::HMENU bar = menu->Handle();
        if (win::GetMenu(Handle()) != bar) win::SetMenu(Handle(), bar);
        menu->SetWindowHandle(Handle());
      }
    } else if (formStyle_ != fsMDIChild) {
      win::SetMenu(Handle(), win::HMENU());
    }
  }
  RefreshMDIMenu();
}

void TForm::CMMenuChanged(TMessageRecord&) {
  RefreshMDIMenu();
  // The pointer is the same, but the menu may have a new handle; SetMenu compares it with the
  // window's current bar and replaces the bar if they differ.
  SetMenu(menu_);
}

void TForm::WMCommand(TMessageRecord& message) {
  // LParam is zero for menu items and accelerators, while a control's notification carries its
  // window handle there. The low word of WParam is the command id. A command the menu does not
  // claim goes on to the inherited handling.
  if (message.LParam == 0 && menu_ &&
      menu_->DispatchCommand(static_cast<uint16_t>(message.WParam & 0xFFFF)))
    return;
  Inherited(ClassMessages(), message);
}

void TForm::WMInitMenuPopup(TMessageRecord& message) {
  if (menu_) menu_->DispatchPopup(win::HMENU(static_cast<uint32_t>(message.WParam)));
}

void TForm::WMEnterMenuLoop(TMessageRecord& message) {
  // Ends pending modes of the active control before the menu takes over mouse and keyboard.
  SendCancelMode(nullptr);
  Inherited(ClassMessages(), message);
}

// ---- Painting ----

void TForm::PaintWindow(gdi::HDC dc) {
  // The canvas draws on the caller's device context for the length of Paint. The guard takes it
  // back even when an OnPaint handler throws, so the canvas does not keep a context that is no
  // longer valid.
  canvas_.LendHandle(dc);
  struct TGiveBack {
    TControlCanvas& Canvas;
    ~TGiveBack() { Canvas.LendHandle(gdi::HDC()); }
  } giveBack{canvas_};
  Paint();
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::WMPaint(TMessageRecord& message) {
  // A minimised form draws its icon and skips OnPaint. BeginPaint and EndPaint are needed even so,
  // since they validate the area; without them Windows would go on sending WM_PAINT.
  if (HandleAllocated() && win::IsIconic(Handle())) {
    win::PAINTSTRUCT ps;
    const gdi::HDC dc = win::BeginPaint(Handle(), ps);
    win::DrawIcon(dc, 0, 0, GetIconHandle());
    win::EndPaint(Handle(), ps);
    return;
  }
  // A form paints itself (OnPaint) whether or not it has children.
  PaintHandler(message);
}

TRect TForm::GetClientRect() {
  if (!HandleAllocated() || !win::IsIconic(Handle())) return TScrollingWinControl::GetClientRect();
  // A minimised window has no useful client area, so it is worked out from the form's size.
  // Adjusting an empty rectangle yields the frame alone: if it becomes -4, -23, 4, 4, the frame
  // takes 8 by 27, and a form of 320 by 240 reports 312 by 213.
  TRect frame{0, 0, 0, 0};
  win::AdjustWindowRectEx(&frame, static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_STYLE)),
                          menu_ != nullptr,
                          static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_EXSTYLE)));
  return TRect{0, 0, Width() - frame.Width(), Height() - frame.Height()};
}

void TForm::CMColorChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Runs after the inherited handling so that the canvas brush follows the form's new colour.
  canvas_.Brush().ApplyColor(Color());
}

void TForm::CMFontChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  canvas_.AssignFont(&Font());
}

// ---- Icon, timers ----

void TForm::SetIcon(win::HICON icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  // Sends the result of GetIconHandle, not the argument: clearing the form's icon brings the
  // application's icon back.
  if (HandleAllocated() && borderStyle_ != bsDialog)
    win::SendMessageA(Handle(), win::WM_SETICON, win::ICON_BIG, static_cast<LPARAM>(GetIconHandle()));
}

win::HICON TForm::GetIconHandle() const {
  if (icon_) return icon_;
  const TApp* app = Application();
  return app ? app->Icon : 0;
}

void TForm::SetTimer(uintptr_t id, uint32_t milliseconds) {
  // With no callback given, the timer reports through WM_TIMER messages to this window.
  win::SetTimer(GetHandle(), id, milliseconds, nullptr);
}

void TForm::KillTimer(uintptr_t id) {
  // Timers belong to the window, so without one there is nothing to stop.
  if (HandleAllocated()) win::KillTimer(Handle(), id);
}

// ---- Settings that re-create the window ----

void TForm::SetBorderIcons(TBorderIcons value) {
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  // The icons become window styles in CreateParams, hence the new window.
  RecreateWnd();
}

void TForm::SetPosition(TPosition value) {
  if (position_ == value) return;
  position_ = value;
  RecreateWnd();
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // Sizeable borders turn automatic scrolling on and the others turn it off, replacing whatever
  // was set before.
  SetAutoScroll(value == bsSizeable || value == bsSizeToolWin);
  RecreateWnd();
}

void TForm::SetFormStyle(TFormStyle value) {
  if (formStyle_ == value) return;
  // The old window must go while formStyle_ still has its old value, because WMDestroy reads it to
  // decide whether a menu bar has to be detached.
  DestroyHandle();
  formStyle_ = value;
  UpdateControlState();
  // Becoming an MDI child also makes the form visible.
  if (value == fsMDIChild) SetVisible(true);
}

void TForm::SetParent(TWinControl* parent) {
  if (Parent() == parent) return;
  // A top-level window has an owner and lacks WS_CHILD, so it is destroyed before the form moves
  // into a parent, where CreateParams chooses other styles.
  if (!Parent() && HandleAllocated()) DestroyHandle();
  TScrollingWinControl::SetParent(parent);
  if (!Parent()) UpdateControlState();
}

bool TForm::WantsControlKey(TControl*, TMessageRecord&) { return false; }

}  // namespace qv
