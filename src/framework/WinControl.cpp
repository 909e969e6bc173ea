// TWinControl: construction and destruction, the lazy window, the window procedure and
// default handling, reflection of child notifications, children, z-order of windowed
// children, focus and the published table. Bounds and alignment live in WinControlAlign.cpp,
// painting in WinControlPaint.cpp.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Canvas.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The extended style of a window that holds controls for dialog navigation.
constexpr uint32_t kWsExControlParent = 0x10000;
// Class styles a program's copy of a system class drops.
constexpr win::UINT kCsClassDc = 0x40, kCsParentDc = 0x80;
// SetWindowPos flags of CM_SHOWINGCHANGED: no size, move, z-order or activation, and show
// or hide.
constexpr win::UINT kShowWindowFlags = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER |
                                       win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW;  // 0x57
constexpr win::UINT kHideWindowFlags = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER |
                                       win::SWP_NOACTIVATE | win::SWP_HIDEWINDOW;  // 0x97

// The entry the window procedure thunk calls. The constructor stored the object as a TWinControl
// pointer, so the cast back from void* must name that same type.
void WinControlMainWndProc(void* object, TMessageRecord& message) {
  static_cast<TWinControl*>(object)->MainWndProc(message);
}

// Only the low 32 bits of the parameter make the handle.
win::HWND ChildWindowOfParam(LPARAM lParam) {
  return win::HWND(static_cast<uint32_t>(static_cast<uintptr_t>(lParam)));
}

// The control window an owner-drawn item's record names (its control id is the window);
// none without a record.
template <class Item>
win::HWND ItemWindowOfParam(LPARAM lParam) {
  const auto* item = reinterpret_cast<const Item*>(lParam);
  return item ? win::HWND(item->CtlID) : win::HWND();
}

// A list exists only while it has members: it is acquired for the first child, so a null pointer
// means no children of that kind.
void AddChildToList(TList*& list, TControl* control) {
  if (!list) list = TList::Acquire();
  list->Add(control);
}

// The emptied list is released and the member set to null, so a loop that runs other code while
// walking a child list has to test the pointer again in each round.
void RemoveChildFromList(TList*& list, TControl* control) {
  if (!list) return;
  list->Remove(control);
  if (list->Count() == 0) {
    list->Release();
    list = nullptr;
  }
}

}  // namespace

// ---- Published table and message table ----

const TClassInfo& TWinControl::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop"),
      Prop<&TWinControl::OnEnter>("OnEnter"),
      Prop<&TWinControl::OnExit>("OnExit"),
      Prop<&TWinControl::OnKeyDown>("OnKeyDown"),
      Prop<&TWinControl::OnKeyPress>("OnKeyPress"),
      Prop<&TWinControl::OnKeyUp>("OnKeyUp"),
  };
  static const TClassInfo info = ClassInfoOf<TWinControl, TControl>("TWinControl", props);
  return info;
}

// Handlers below pass this same table to Inherited to hand a message on to the base class's
// handling.
const TMessageTable& TWinControl::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_DESTROY, TWinControl, WMDestroy),
      QV_MESSAGE(win::WM_MOVE, TWinControl, WMMove),
      QV_MESSAGE(win::WM_SIZE, TWinControl, WMSize),
      QV_MESSAGE(win::WM_PAINT, TWinControl, WMPaint),
      QV_MESSAGE(win::WM_ERASEBKGND, TWinControl, WMEraseBkgnd),
      QV_MESSAGE(win::WM_SYSCOLORCHANGE, TWinControl, WMSysColorChange),
      QV_MESSAGE(win::WM_FONTCHANGE, TWinControl, WMFontChange),
      QV_MESSAGE(win::WM_DRAWITEM, TWinControl, WMDrawItem),
      QV_MESSAGE(win::WM_MEASUREITEM, TWinControl, WMMeasureItem),
      QV_MESSAGE(win::WM_DELETEITEM, TWinControl, WMDeleteItem),
      QV_MESSAGE(win::WM_VKEYTOITEM, TWinControl, WMVKeyToItem),
      QV_MESSAGE(win::WM_CHARTOITEM, TWinControl, WMCharToItem),
      QV_MESSAGE(win::WM_COMPAREITEM, TWinControl, WMCompareItem),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TWinControl, WMWindowPosChanged),
      QV_MESSAGE(win::WM_NOTIFY, TWinControl, WMNotify),
      QV_MESSAGE(win::WM_NCDESTROY, TWinControl, WMNCDestroy),
      QV_MESSAGE(win::WM_COMMAND, TWinControl, WMCommand),
      QV_MESSAGE(win::WM_HSCROLL, TWinControl, WMHScroll),
      QV_MESSAGE(win::WM_VSCROLL, TWinControl, WMVScroll),
      QV_MESSAGE(win::WM_PARENTNOTIFY, TWinControl, WMParentNotify),
      QV_MESSAGE(win::WM_QUERYNEWPALETTE, TWinControl, WMQueryNewPalette),
      QV_MESSAGE(win::WM_PALETTECHANGED, TWinControl, WMPaletteChanged),
      QV_MESSAGE(CM_DIALOGKEY, TWinControl, CMDialogKey),
      QV_MESSAGE(CM_DIALOGCHAR, TWinControl, CMDialogChar),
      QV_MESSAGE(CM_FOCUSCHANGED, TWinControl, CMFocusChanged),
      QV_MESSAGE(CM_VISIBLECHANGED, TWinControl, CMVisibleChanged),
      QV_MESSAGE(CM_ENABLEDCHANGED, TWinControl, CMEnabledChanged),
      QV_MESSAGE(CM_COLORCHANGED, TWinControl, CMColorChanged),
      QV_MESSAGE(CM_FONTCHANGED, TWinControl, CMFontChanged),
      QV_MESSAGE(CM_SHOWINGCHANGED, TWinControl, CMShowingChanged),
      QV_MESSAGE(CM_SYSCOLORCHANGE, TWinControl, CMSysColorChange),
      QV_MESSAGE(CM_CONTROLLISTCHANGE, TWinControl, CMControlListChange),
      QV_MESSAGE(CM_CHILDKEY, TWinControl, CMChildKey),
      QV_MESSAGE(CM_ENTER, TWinControl, CMEnter),
      QV_MESSAGE(CM_EXIT, TWinControl, CMExit),
      QV_MESSAGE(CM_CURSORCHANGED, TWinControl, CMCursorChanged),
      QV_MESSAGE(win::WM_SETCURSOR, TWinControl, WMSetCursor),
      QV_MESSAGE(win::WM_KEYDOWN, TWinControl, WMKeyDown),
      QV_MESSAGE(win::WM_KEYUP, TWinControl, WMKeyUp),
      QV_MESSAGE(win::WM_CHAR, TWinControl, WMChar),
      QV_MESSAGE(win::WM_SYSKEYDOWN, TWinControl, WMSysKeyDown),
      QV_MESSAGE(win::WM_SYSKEYUP, TWinControl, WMSysKeyUp),
      QV_MESSAGE(win::WM_SYSCOMMAND, TWinControl, WMSysCommand),
      QV_MESSAGE(CN_KEYDOWN, TWinControl, CNKeyDown),
      QV_MESSAGE(CN_KEYUP, TWinControl, CNKeyUp),
      QV_MESSAGE(CN_CHAR, TWinControl, CNChar),
      QV_MESSAGE(CN_SYSKEYDOWN, TWinControl, CNSysKeyDown),
      QV_MESSAGE(CN_SYSCHAR, TWinControl, CNSysChar),
      QV_MESSAGE(CM_RECREATEWND, TWinControl, CMRecreateWnd),
      QV_MESSAGE(CM_INVALIDATE, TWinControl, CMInvalidate),
      QV_MESSAGE(CM_CHANGED, TWinControl, CMChanged),
      QV_MESSAGE(CM_DRAG, TWinControl, CMDrag),
      QV_MESSAGE(win::WM_MOUSEMOVE, TWinControl, WMMouseMove),
      QV_MESSAGE(win::WM_LBUTTONUP, TWinControl, WMLButtonUp),
      QV_MESSAGE(win::WM_LBUTTONDBLCLK, TWinControl, WMLButtonDblClk),
      QV_MESSAGE(win::WM_RBUTTONDOWN, TWinControl, WMRButtonDown),
      QV_MESSAGE(win::WM_CANCELMODE, TWinControl, WMCancelMode),
  };
  static const TMessageTable table = MessageTableOf<TControl>(entries);
  return table;
}

// ---- Construction and destruction ----

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // The thunk binds a plain window procedure to this object. It is made before the control can
  // have a window and is released only after the window is gone.
  windowProcThunk_ = CreateMethodThunk({&WinControlMainWndProc, this});
  // The brush follows Color() from the start; CMColorChanged keeps the two in step later.
  brush_.ApplyColor(Color());
}

TWinControl::~TWinControl() {
  SetDestroyingFlag();
  if (Parent()) RemoveFocus(true);
  // The window goes directly, not through DestroyHandle, because the text need not be saved for a
  // later window. The window system destroys the child windows along with it.
  if (handle_) DestroyWindowHandle();
  // The children go with their parent whatever their owner, the last first.
  while (const int32_t n = GetControlCount()) {
    // Windowed children have the higher indexes, so they go before the windowless ones. Remove
    // comes before delete: it clears the child's parent, so the child's own destructor skips
    // RemoveFocus and RemoveControl. The count is read again each round because a destructor may
    // take other children with it.
    TControl* child = GetControl(n - 1);
    Remove(child);
    delete child;
  }
  // While the window lived, the window system could still call through the thunk, so releasing it
  // any earlier would leave the window with a dead procedure.
  ReleaseMethodThunk(windowProcThunk_);
  windowProcThunk_ = win::WNDPROC();
  // Leaves the parent while still a windowed control (TControl's destructor would see only
  // a TControl).
  if (Parent()) Parent()->RemoveControl(this);
}

// ---- The window ----

void TWinControl::HandleNeeded() {
  // The chain is made from the outermost parent inwards, since a child window needs its parent's
  // handle at creation. CreateHandle tests handle_ once more, so a window made in the meantime is
  // not made twice.
  if (handle_) return;
  if (Parent()) Parent()->HandleNeeded();
  CreateHandle();
}

// Asking for the handle makes the window, and those of the parents, when there is none yet. The
// result is still null if creation failed.
win::HWND TWinControl::GetHandle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  if (!handle_) return;  // creation failed: the next HandleNeeded tries again
  // The property leads from a window back to its control. It holds a TControl pointer, so code
  // that reads it must cast to that type and no other. WMDestroy removes it.
  win::SetPropA(handle_, ControlAtomName(), reinterpret_cast<win::HANDLE>(static_cast<TControl*>(this)));
  if (Parent()) {
    // The new window takes its list place in the z-order: below the first later sibling
    // that has a window, else on top.
    win::HWND after = win::HWND_TOP;
    if (TList* list = Parent()->WindowedChildren()) {
      // A later place in the list is higher on the screen. With A, B, C, D in the list, B being
      // made and C still without a window, B goes directly below D. A control missing from the
      // list gives index -1, so i starts at 0 and the loop does not run.
      for (int32_t i = list->IndexOf(this) + 1; i > 0 && i < list->Count(); ++i) {
        auto* sibling = list->GetAs<TWinControl>(i);
        if (sibling->HandleAllocated()) {
          after = sibling->Handle();
          break;
        }
      }
    }
    win::SetWindowPos(handle_, after, 0, 0, 0, 0,
                      win::SWP_NOACTIVATE | win::SWP_NOMOVE | win::SWP_NOSIZE);
  }
}

void TWinControl::CreateParams(TCreateParams& params) {
  params = TCreateParams();
  // Points into the control's own text, which must therefore stay unchanged until the window
  // exists; CreateWnd clears it only after that.
  params.Caption = TextField().c_str();
  params.Style = win::WS_CHILD | win::WS_CLIPSIBLINGS;
  if (ControlStyle() & csAcceptsControls) {
    // Keeps this window's own painting from running over the windows of its children.
    params.Style |= win::WS_CLIPCHILDREN;
    params.ExStyle |= kWsExControlParent;
  }
  if (!Enabled()) params.Style |= win::WS_DISABLED;
  if (tabStop_) params.Style |= win::WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  // GetHandle makes the parent's window if needed. Without a Parent the window goes into the
  // foreign window given to SetParentWindow, if there is one.
  params.WndParent = Parent() ? Parent()->GetHandle() : parentWindow_;
  params.WindowClass.style = win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW;
  // CreateWnd takes this procedure as the one for unhandled messages, unless InheritSystemClass
  // puts a system class's in its place.
  params.WindowClass.lpfnWndProc = &win::DefWindowProcA;
  params.WindowClass.hCursor = win::LoadCursor(0, win::IDC_ARROW);
  params.WindowClass.hInstance = 0;  // the program's module
  const char* name = ClassType().Name ? ClassType().Name : "TWinControl";
  // A longer class name is cut. strncpy adds no terminator when the name fills the space, so the
  // last byte is left as the reset at the top made it.
  std::strncpy(params.WinClassName, name, sizeof params.WinClassName - 1);
}

// Makes the control's class a copy of a system class such as EDIT. The copied record brings the
// system procedure along, which CreateWnd keeps as defWndProc_, and so the control behaves like
// the original. An unknown class name leaves params as they were.
void TWinControl::InheritSystemClass(TCreateParams& params, const char* className) {
  if (!className) return;
  win::WNDCLASSA info;
  const win::HINSTANCE instance = params.WindowClass.hInstance;
  if (!win::GetClassInfoA(0, className, info) && !win::GetClassInfoA(instance, className, info))
    return;
  params.WindowClass = info;
  // The copied record names the module of the system class; the control's own class has to be
  // registered for the program's module.
  params.WindowClass.hInstance = instance;
  // Without the device context bits the window gets ordinary contexts clipped to itself, neither a
  // permanent one nor one with the parent's clipping.
  params.WindowClass.style &= ~(win::CS_OWNDC | win::CS_GLOBALCLASS | kCsClassDc | kCsParentDc);
  params.WindowClass.style |= win::CS_HREDRAW | win::CS_VREDRAW;
}

// Registers the window class if needed, creates the window and moves the control's state into it.
// On failure handle_ stays null and the text is kept, so a later attempt starts with the same
// caption.
void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // Has to be read before lpfnWndProc is replaced below; otherwise unhandled messages would go to
  // InitialWindowProc instead of the system class or DefWindowProcA.
  defWndProc_ = params.WindowClass.lpfnWndProc;
  win::WNDCLASSA existing;
  const bool registered =
      win::GetClassInfoA(params.WindowClass.hInstance, params.WinClassName, existing);
  // Controls of one class name share a registration. It is used again only if it starts with
  // InitialWindowProc; a class of the same name with another procedure is replaced first.
  if (!registered || existing.lpfnWndProc != win::WNDPROC(&InitialWindowProc)) {
    if (registered) win::UnregisterClassA(params.WinClassName, params.WindowClass.hInstance);
    params.WindowClass.lpfnWndProc = &InitialWindowProc;
    params.WindowClass.lpszClassName = params.WinClassName;
    win::RegisterClassA(params.WindowClass);  // a failure shows as a failed creation
  }
  // The class's start procedure is shared and is called with no more than a window handle, so the
  // object being created is named here, just before the creation.
  SetCreationControl(this);
  CreateWindowHandle(params);
  if (CreationControl() == this) SetCreationControl(nullptr);  // no message reached it
  if (!handle_) return;
  text_.clear();  // the window holds the caption now
  UpdateBounds();
  // A new window starts with the system font, so the control's font is sent each time one is made.
  // The 1 asks for an immediate redraw.
  Perform(win::WM_SETFONT, Font().Handle().Value, 1);
}

// The step to override for another kind of window, as the wide controls do. An override must leave
// the new window in handle_, or null on failure, because CreateWnd tests it.
void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  handle_ = win::CreateWindowExA(params.ExStyle, params.WinClassName, params.Caption,
                                 params.Style, params.X, params.Y, params.Width, params.Height,
                                 params.WndParent, 0, params.WindowClass.hInstance,
                                 params.Param);
}

// The children go first, so that each runs its own DestroyWnd and takes its text back. Destroying
// this window alone would also end theirs, but their captions, held only by the windows, would be
// lost.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  if (windowed_)
    for (int32_t i = windowed_->Count() - 1; i >= 0; --i) {
      // Destroying one child may remove others or release the whole list. If three children shrink
      // to one after i = 2, i = 1 is skipped and the loop goes on with 0.
      if (!windowed_ || i >= windowed_->Count()) continue;
      windowed_->GetAs<TWinControl>(i)->DestroyHandle();
    }
  DestroyWnd();
}

// The reverse of CreateWnd: the caption returns from the window to text_, where CreateParams finds
// it when the window is made again.
void TWinControl::DestroyWnd() {
  const int32_t length = GetTextLen();
  if (length < 1) {
    text_.clear();
  } else {
    // One more byte than the length, for the terminating null.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int32_t copied = GetTextBuf(text.data(), length + 1);
    // The reported length is an upper limit and the copy can be shorter. With a length of 5 and 3
    // characters copied, the text becomes 3 long, without trailing nulls.
    text.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
    text_ = std::move(text);
  }
  // The contexts are given back while the window they belong to still exists.
  TControlCanvas::ReleaseAllCanvasDCs();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  const win::HWND window = handle_;
  win::DestroyWindow(window);
  // WM_NCDESTROY cleared both unless something kept it from the control.
  handle_ = win::HWND();
  showing_ = false;
}

// Without a window there is nothing to do: the next creation calls CreateParams and picks up the
// changed settings.
void TWinControl::RecreateWnd() {
  if (handle_) Perform(CM_RECREATEWND);
}

// Focus is asked for first, as it is lost with the old window. UpdateControlState makes the new
// one only when the control and its parents are showing; otherwise it is made when next needed,
// and no focus is set.
void TWinControl::CMRecreateWnd(TMessageRecord&) {
  const bool wasFocused = Focused();
  DestroyHandle();
  UpdateControlState();
  if (wasFocused && handle_) win::SetFocus(handle_);
}

void TWinControl::WMDestroy(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (handle_) win::RemovePropA(handle_, ControlAtomName());
}

// The last message a window receives. handle_ is cleared after the inherited handling because
// DefaultHandler needs it to reach the system class's procedure.
void TWinControl::WMNCDestroy(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  handle_ = win::HWND();
  showing_ = false;
}

// ---- Showing ----

void TWinControl::UpdateShowing() {
  const bool show = Visible() && !(ControlState() & csReadingState);
  if (show) {
    // A hidden control without a window gets none here; its window waits until it is shown or its
    // handle is asked for.
    if (!handle_) CreateHandle();
    // The children are made and shown before this window, so they appear together with it. The
    // list is tested each round because showing a child can change it.
    for (int32_t i = 0; windowed_ && i < windowed_->Count(); ++i)
      windowed_->GetAs<TWinControl>(i)->UpdateShowing();
  }
  if (handle_ && showing_ != show) {
    // Set before the message, since CMShowingChanged reads it to choose between showing and
    // hiding. If a handler throws, the old value returns and the next call tries again.
    showing_ = show;
    try {
      Perform(CM_SHOWINGCHANGED);
    } catch (...) {
      showing_ = !show;
      throw;
    }
  }
}

// Climbs to the outermost parent and stops if one on the way is not showing: when that one is
// shown later, its UpdateShowing comes down to this control. The outermost must be a form or sit
// in a foreign window, so a tree not yet placed anywhere gets no windows.
void TWinControl::UpdateControlState() {
  TWinControl* top = this;
  while (top->Parent()) {
    top = top->Parent();
    if (!top->Showing()) return;
  }
  if (dynamic_cast<TForm*>(top) || top->ParentWindow()) UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessageRecord&) {
  win::SetWindowPos(handle_, win::HWND(), 0, 0, 0, 0,
                    showing_ ? kShowWindowFlags : kHideWindowFlags);
}

void TWinControl::CMVisibleChanged(TMessageRecord&) {
  // Focus is dealt with before the window is hidden.
  if (!Visible() && Parent()) RemoveFocus(false);
  UpdateControlState();
}

void TWinControl::CMEnabledChanged(TMessageRecord&) {
  if (!Enabled() && Parent()) RemoveFocus(false);
  // A control without a window needs no call, since CreateParams turns the disabled state into
  // WS_DISABLED.
  if (handle_) win::EnableWindow(handle_, Enabled());
}

// Has no effect on a control with a Parent. A window that moves from one foreign parent to another
// is kept; going to or from none destroys it, and UpdateControlState makes it again if there is a
// new parent window.
void TWinControl::SetParentWindow(win::HWND window) {
  if (Parent() || parentWindow_ == window) return;
  if (handle_ && parentWindow_ && window) {
    parentWindow_ = window;
    win::SetParent(handle_, window);
    // The focus and accelerator cues are set anew from the last input event, as the new parent may
    // show them differently. The action is in the low word and the flags in the high word: 3 and 1
    // | 2 give 0x30003.
    Perform(win::WM_CHANGEUISTATE,
            win::UIS_INITIALIZE | ((win::UISF_HIDEFOCUS | win::UISF_HIDEACCEL) << 16), 0);
  } else {
    DestroyHandle();
    parentWindow_ = window;
  }
  UpdateControlState();
}

// Returns 0 without an application or its window, which the caller cannot tell from a message
// answered with 0.
LRESULT TWinControl::SendToAppWindow(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TApp* app = Application();
  if (!app || !app->Handle()) return 0;
  return win::SendMessageA(app->Handle(), msg, wParam, lParam);
}

// ---- The window procedure ----

void TWinControl::MainWndProc(TMessageRecord& message) {
  // Device contexts of control and bitmap canvases never outlive the message.
  struct TReleaseContexts {
    ~TReleaseContexts() {
      TControlCanvas::ReleaseAllCanvasDCs();
      FreeAllBitmapCanvasHandles();
    }
  } release;
  try {
    // Goes through the replaceable WindowProc, not straight to WndProc, so that a trap hooked into
    // the control sees the message first.
    WindowProc(message);
  } catch (...) {
    // An exception should not pass through the window system's calls, so the application handles
    // it here. Only without an application does it travel on.
    TApp* app = Application();
    if (!app) throw;
    app->HandleException(this);
  }
}

// Looks at messages before they reach the message table: a return ends the message here, a break
// passes it on to TControl::WndProc.
void TWinControl::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_SETFOCUS:
      // When the host form turns the focus down, the control's own handling does not run. A
      // control outside a form goes on as usual.
      if (TForm* form = FindHostForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case win::WM_KILLFOCUS:
      if (ControlState() & csFocusing) return;
      break;
    case win::WM_NCHITTEST: {
      TControl::WndProc(message);
      if (message.Result == win::HTTRANSPARENT && handle_) {
        // Screen coordinates are signed 16-bit values, negative on a monitor left of or above the
        // main one: 0xFFF6 has to become -10, not 65526.
        TPoint p{static_cast<int16_t>(message.LParam & 0xFFFF),
                 static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)};
        win::ScreenToClient(handle_, p);
        // HTTRANSPARENT would send the mouse to the window behind. Over an enabled windowless
        // child this window must claim the point, as the child gets its mouse messages through it.
        if (ControlAtPos(p, false)) message.Result = win::HTCLIENT;
      }
      return;
    }
    case win::WM_CANCELMODE:
      // A windowless child holding the capture through this window is cancelled too.
      if (handle_ && win::GetCapture() == handle_)
        if (TControl* child = CaptureControl(); child && child->Parent() == this)
          child->Perform(win::WM_CANCELMODE, 0, 0);
      break;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_CHAR:
    case win::WM_SYSKEYDOWN:
    case win::WM_SYSKEYUP:
    case win::WM_SYSCHAR:
      // Keys never reach a control while it is being dragged.
      if (Dragging()) return;
      break;
    default:
      if (message.Msg >= win::WM_MOUSEFIRST && message.Msg <= win::WM_MOUSELAST) {
        // IsControlMouseMsg receives the record itself and may change it, while the default
        // procedure below needs the message as it came.
        const TMessageRecord original = message;
        if (IsControlMouseMsg(message)) {
          if (message.Result != 0) return;
          // A wheel turn the child left alone is this control's to handle.
          if (original.Msg == win::WM_MOUSEWHEEL) break;
          // What the child left goes to this window's default procedure (so a right click
          // still gives the window system's WM_CONTEXTMENU). The child may have taken the
          // window away (a parent changed in an event).
          if (handle_)
            message.Result = win::CallWindowProcA(defWndProc_, handle_, original.Msg,
                                                  original.WParam, original.LParam);
          return;
        }
      }
      break;
  }
  TControl::WndProc(message);
}

void TWinControl::DefaultHandler(TMessageRecord& message) {
  if (!handle_) {
    TControl::DefaultHandler(message);
    return;
  }
  const uint32_t msg = message.Msg;
  if (msg >= win::WM_CTLCOLORMSGBOX && msg <= win::WM_CTLCOLORSTATIC) {
    // The window system asks the parent for a child's colors. The question goes back to the child
    // as a CN_ message, and a framework control answers it in the branch below with its own font
    // and brush.
    message.Result = win::SendMessageA(ChildWindowOfParam(message.LParam), CN_BASE + msg,
                                       message.WParam, message.LParam);
    return;
  }
  if (msg >= CN_CTLCOLORMSGBOX && msg <= CN_CTLCOLORSTATIC) {
    const gdi::HDC dc(static_cast<uint32_t>(message.WParam));
    gdi::SetTextColor(dc, ResolveSysColor(Font().ColorValue()));
    gdi::SetBkColor(dc, ResolveSysColor(brush_.ColorValue()));
    // The window system paints with this brush after the call returns, so it has to be the
    // control's lasting brush; the control goes on owning it.
    message.Result = static_cast<LRESULT>(brush_.Handle().Value);
    return;
  }
  message.Result = win::CallWindowProcA(defWndProc_, handle_, msg, message.WParam, message.LParam);
}

// ---- Reflection ----

bool TWinControl::DoControlMsg(win::HWND child, TMessageRecord& message) {
  TControl* control = ControlFromWindow(child);
  if (!control) return false;
  message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
  return true;
}

void TWinControl::ReflectOrInherit(win::HWND child, TMessageRecord& message) {
  if (!DoControlMsg(child, message)) Inherited(ClassMessages(), message);
}

void TWinControl::WMCommand(TMessageRecord& message) {
  // Commands from menus and accelerators carry 0 here and so name no child window.
  ReflectOrInherit(ChildWindowOfParam(message.LParam), message);
}

void TWinControl::WMNotify(TMessageRecord& message) {
  const auto* header = reinterpret_cast<const win::NMHDR*>(message.LParam);
  ReflectOrInherit(header ? header->hwndFrom : win::HWND(), message);
}

void TWinControl::WMHScroll(TMessageRecord& message) {
  // The window's own scroll bars send 0 as the parameter; only a scroll bar control gives its
  // window.
  ReflectOrInherit(ChildWindowOfParam(message.LParam), message);
}

void TWinControl::WMVScroll(TMessageRecord& message) {
  ReflectOrInherit(ChildWindowOfParam(message.LParam), message);
}

void TWinControl::WMDrawItem(TMessageRecord& message) {
  ReflectOrInherit(ItemWindowOfParam<win::DRAWITEMSTRUCT>(message.LParam), message);
}

void TWinControl::WMMeasureItem(TMessageRecord& message) {
  ReflectOrInherit(ItemWindowOfParam<win::MEASUREITEMSTRUCT>(message.LParam), message);
}

void TWinControl::WMDeleteItem(TMessageRecord& message) {
  ReflectOrInherit(ItemWindowOfParam<win::DELETEITEMSTRUCT>(message.LParam), message);
}

void TWinControl::WMCompareItem(TMessageRecord& message) {
  ReflectOrInherit(ItemWindowOfParam<win::COMPAREITEMSTRUCT>(message.LParam), message);
}

void TWinControl::WMVKeyToItem(TMessageRecord& message) {
  ReflectOrInherit(ChildWindowOfParam(message.LParam), message);
}

void TWinControl::WMCharToItem(TMessageRecord& message) {
  ReflectOrInherit(ChildWindowOfParam(message.LParam), message);
}

void TWinControl::WMParentNotify(TMessageRecord& message) {
  const uint32_t event = static_cast<uint32_t>(message.WParam & 0xFFFF);
  // Only for these two events is the parameter a child window. For a mouse click it holds
  // coordinates, which must not be taken for a handle.
  if ((event != win::WM_CREATE && event != win::WM_DESTROY) ||
      !DoControlMsg(ChildWindowOfParam(message.LParam), message))
    Inherited(ClassMessages(), message);
}

// ---- Children ----

void TWinControl::Insert(TControl* control) {
  if (!control) return;
  // A windowed child is entered in two lists, since z-order and tab order change independently. It
  // starts last in both, which is the top of the z-order.
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    AddChildToList(windowed_, windowed);
    AddChildToList(tabList_, windowed);
  } else {
    AddChildToList(windowless_, control);
  }
  control->parent_ = this;
}

void TWinControl::Remove(TControl* control) {
  // By list membership: a windowed child on its way out is no TWinControl any more to a
  // dynamic cast once its TControl part runs.
  if (windowed_ && windowed_->Contains(control)) {
    RemoveChildFromList(tabList_, control);
    RemoveChildFromList(windowed_, control);
  } else {
    RemoveChildFromList(windowless_, control);
  }
  control->parent_ = nullptr;
}

// Listeners hear CM_CONTROLLISTCHANGE before the child is in the list and CM_CONTROLCHANGE once it
// is in place, both with 1. RemoveControl sends them with 0 in the reverse order.
void TWinControl::InsertControl(TControl* control) {
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 1);
  Insert(control);
  // While the child is still being read, its color, window and alignment are left alone here.
  if (!(control->ControlState() & csReadingState)) {
    control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (dynamic_cast<TWinControl*>(control))
      UpdateControlState();
    else if (handle_)
      control->Invalidate();
    AlignControl(control);
  }
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 1);
}

// The focus and the window go while the child still has its parent. DestroyHandle saves the text,
// so a control moved to another parent keeps its caption.
void TWinControl::RemoveControl(TControl* control) {
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 0);
  if (windowed_ && windowed_->Contains(control)) {
    auto* windowed = static_cast<TWinControl*>(control);
    windowed->RemoveFocus(true);
    windowed->DestroyHandle();
  } else if (handle_) {
    // A windowless child is painted on this window, so its area is marked for repainting before it
    // leaves.
    control->InvalidateControl(control->Visible(), false);
  }
  Remove(control);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 0);
  Realign();
}

// One numbering covers both lists, windowless children first: with 3 windowless and 2 windowed
// children, index 4 is the second windowed one. The index is not checked and must be from 0 to
// GetControlCount() - 1.
TControl* TWinControl::GetControl(int32_t index) const {
  const int32_t windowless = WindowlessCount();
  if (index < windowless) return windowless_->GetAs<TControl>(index);
  return windowed_->GetAs<TControl>(index - windowless);
}

int32_t TWinControl::GetControlCount() const { return WindowlessCount() + WindowedCount(); }

// The control counts as containing itself; null gives false.
bool TWinControl::ContainsControl(TControl* control) const {
  while (control && control != this) control = control->Parent();
  return control != nullptr;
}

// The first child that leaves a nonzero result ends the round. Children that broadcast the message
// in turn carry it down the whole tree. The count is read each time, as a handler may change the
// children.
void TWinControl::Broadcast(TMessageRecord& message) {
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    if (child->WindowProc) child->WindowProc(message);
    if (message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(uint32_t msg) {
  TMessageRecord message{msg, 0, 0, 0};
  Broadcast(message);
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    if (child->Owner() == root) proc(child);
  }
}

// Covers windowless children only, from the last, which is on top, to the first. A child answering
// 0 to CM_HITTEST lets the search go on below it.
TControl* TWinControl::ControlAtPos(TPoint point, bool allowDisabled) {
  for (int32_t i = WindowlessCount() - 1; i >= 0; --i) {
    TControl* child = windowless_->GetAs<TControl>(i);
    if (!child->Visible() || (!child->Enabled() && !allowDisabled)) continue;
    const TPoint p{point.X - child->Left(), point.Y - child->Top()};
    if (p.X < 0 || p.Y < 0 || p.X >= child->Width() || p.Y >= child->Height()) continue;
    // For the point (50, 30) and a child at (40, 10), p is (10, 20) and the packed value
    // 0x0014000A.
    const LPARAM packed = static_cast<LPARAM>((static_cast<uint32_t>(p.X) & 0xFFFF) |
                                              ((static_cast<uint32_t>(p.Y) & 0xFFFF) << 16));
    if (child->Perform(CM_HITTEST, 0, packed) != 0) return child;
  }
  return nullptr;
}

// The same record travels up, so an answer given by an outer parent comes back to the sender.
void TWinControl::CMChanged(TMessageRecord& message) {
  if (Parent() && Parent()->WindowProc) Parent()->WindowProc(message);
}

void TWinControl::CMChildKey(TMessageRecord& message) {
  if (Parent() && Parent()->WindowProc) Parent()->WindowProc(message);
}

void TWinControl::CMControlListChange(TMessageRecord& message) {
  if (Parent() && Parent()->WindowProc) Parent()->WindowProc(message);
}

void TWinControl::CMDialogKey(TMessageRecord& message) { Broadcast(message); }
void TWinControl::CMDialogChar(TMessageRecord& message) { Broadcast(message); }
void TWinControl::CMFocusChanged(TMessageRecord& message) { Broadcast(message); }
void TWinControl::CMSysColorChange(TMessageRecord& message) { Broadcast(message); }

void TWinControl::CMColorChanged(TMessageRecord& message) {
  TControl::CMColorChanged(message);
  // The brush is renewed before the children hear of the change, so this control already has its
  // new background when they react.
  brush_.ApplyColor(Color());
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMFontChanged(TMessageRecord& message) {
  TControl::CMFontChanged(message);
  // Without a window nothing is sent; CreateWnd sends the font later.
  if (handle_) Perform(win::WM_SETFONT, Font().Handle().Value, 0);
}

// The window system sends this to top-level windows only. The cached objects are renewed first,
// then CM_SYSCOLORCHANGE takes the news to the children.
void TWinControl::WMSysColorChange(TMessageRecord&) {
  RefreshSysColorObjects();
  Perform(CM_SYSCOLORCHANGE);
}

void TWinControl::WMFontChange(TMessageRecord&) { Perform(CM_FONTCHANGE); }

// ---- Z-order of windowed children ----

void TWinControl::SetZOrderPosition(int32_t position) {
  if (!Parent()) return;
  TList* list = Parent()->WindowedChildren();
  const int32_t old = list ? list->IndexOf(this) : -1;
  if (old < 0) return;
  // The position counts all children, windowless ones first: with 3 of those, position 5 becomes 2
  // in the windowed list. Values outside the list are moved to its nearest end.
  position -= Parent()->WindowlessCount();
  position = std::clamp(position, 0, list->Count() - 1);
  if (position == old) return;
  // Moving A to 2 in A, B, C, D gives B, C, A, D, and the window then goes directly below D.
  list->Move(old, position);
  if (!handle_) return;
  // Below the sibling that now follows it (the one that held the position before, or the
  // one after it when moving up); the ends go to the bottom and the top.
  win::HWND after;
  if (position == 0)
    after = win::HWND_BOTTOM;
  else if (position == list->Count() - 1)
    after = win::HWND_TOP;
  else
    after = list->GetAs<TWinControl>(position + 1)->Handle();
  win::SetWindowPos(handle_, after, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
}

void TWinControl::SetZOrder(bool topmost) {
  if (Parent()) {
    // With 3 windowless and 4 windowed children, the top is position 6 and the bottom position 3.
    SetZOrderPosition(Parent()->WindowlessCount() +
                      (topmost ? Parent()->WindowedCount() - 1 : 0));
  } else if (handle_) {
    win::SetWindowPos(handle_, topmost ? win::HWND_TOP : win::HWND_BOTTOM, 0, 0, 0, 0,
                      win::SWP_NOMOVE | win::SWP_NOSIZE);
  }
}

// ---- Palettes ----

bool TWinControl::PaletteChanged(bool foreground) {
  bool changed = TControl::PaletteChanged(foreground);
  if (!Visible()) return changed;
  for (int32_t i = GetControlCount() - 1; i >= 0; --i) {
    // In the foreground the first control that changes the palette ends the search; in the
    // background every child still gets its turn.
    if (foreground && changed) break;
    if (i >= GetControlCount()) continue;
    // The call stands left of the || so that it is made even when changed is already true.
    changed = GetControl(i)->PaletteChanged(foreground) || changed;
  }
  return changed;
}

void TWinControl::WMQueryNewPalette(TMessageRecord& message) {
  SetControlState(ControlState() | csPalette);
  message.Result = PaletteChanged(true) ? 1 : 0;
}

void TWinControl::WMPaletteChanged(TMessageRecord& message) {
  message.Result = PaletteChanged(false) ? 1 : 0;
}

}  // namespace qv
