// Forms: the MDI frame (its client window and default procedure) and MDI children (made and
// destroyed through the frame's client window), the children of a frame, the frame's menu
// and palettes.
#include "foundation/Exceptions.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/Mdi.h"

namespace qv {

namespace {

// The first child window's id on the frame's client.
constexpr win::UINT kFirstMDIChildId = 0xFF00;
// MDIS_ALLCHILDSTYLES makes the system take a child's style from MDICREATESTRUCT as given, instead
// of limiting it to a few bits, so params.Style reaches the window whole.
constexpr uint32_t kMdiClientStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS |
                                  win::WS_CLIPCHILDREN | win::WS_HSCROLL | win::WS_VSCROLL |
                                  win::WS_GROUP | win::WS_TABSTOP | win::MDIS_ALLCHILDSTYLES;

}  // namespace

// ---- Making and destroying the windows ----

void TForm::CreateWindowHandle(const TCreateParams& params) {
  if (formStyle_ != fsMDIChild) {
    TScrollingWinControl::CreateWindowHandle(params);
    // The form may have been an MDI child in an earlier window. With the bit left set,
    // DestroyWindowHandle would send this ordinary window to the frame's client.
    formState_ &= static_cast<uint8_t>(~fsCreatedMDIChild);
    return;
  }
  TApp* app = Application();
  TForm* frame = app ? app->MainForm() : nullptr;
  // All three conditions are checked before anything is sent, because WM_MDICREATE needs a live
  // client window to answer it.
  if (!frame || frame->FormStyle() != fsMDIForm || !frame->ClientHandle())
    throw Exception("An MDI child form needs an MDI frame as the main form");
  win::MDICREATESTRUCTA create;
  create.szClass = params.WinClassName;
  create.szTitle = params.Caption;
  create.hOwner = params.WindowClass.hInstance;
  create.x = params.X;
  create.y = params.Y;
  create.cx = params.Width;
  create.cy = params.Height;
  create.style = params.Style;
  create.lParam = reinterpret_cast<LPARAM>(params.Param);
  // The new window binds itself to this form with its first message.
  win::SendMessageA(frame->ClientHandle(), win::WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create));
  // Records that the client made this window, which is what sends DestroyWindowHandle back through
  // the client.
  formState_ |= fsCreatedMDIChild;
}

// A window made by WM_MDICREATE has to go by WM_MDIDESTROY, so that the client can activate
// another child and update its window list. If the frame or its client is already gone, the base
// destroys the window directly.
void TForm::DestroyWindowHandle() {
  TApp* app = Application();
  TForm* frame = app ? app->MainForm() : nullptr;
  if ((formState_ & fsCreatedMDIChild) && frame && frame->ClientHandle() &&
      win::IsWindow(frame->ClientHandle())) {
    win::SendMessageA(frame->ClientHandle(), win::WM_MDIDESTROY, Handle().Value, 0);
    // WM_NCDESTROY has let go of the window; a window the client kept is destroyed here.
    if (HandleAllocated()) TScrollingWinControl::DestroyWindowHandle();
  } else {
    TScrollingWinControl::DestroyWindowHandle();
  }
  formState_ &= static_cast<uint8_t>(~fsCreatedMDIChild);
  // The client window of a frame is a child of the form's window and goes with it. Clearing the
  // handle puts DefaultHandler, AlignControls and RefreshMDIMenu back on their paths without a
  // client.
  clientHandle_ = win::HWND();
}

void TForm::CreateClientWindow() {
  // The thunk is bound to the form, not to a window, so one is made on first use and serves again
  // when the window is recreated.
  if (!clientThunk_)
    clientThunk_ = CreateMethodThunk(
        {[](void* object, TMessageRecord& message) { static_cast<TForm*>(object)->ClientWndProc(message); },
         this});
  win::CLIENTCREATESTRUCT create;
  create.idFirstChild = kFirstMDIChildId;
  // This is only a starting size; AlignControls gives the client its lasting place.
  const TRect client = GetClientRect();
  clientHandle_ = win::CreateWindowExA(win::WS_EX_CLIENTEDGE, "MDICLIENT", nullptr, kMdiClientStyle, 0, 0,
                                       client.Width(), client.Height(), Handle(), 0, 0, &create);
  if (!clientHandle_) return;
  // The class procedure must be fetched before the next line replaces it, since ClientWndProc
  // passes on to it whatever it does not handle itself.
  previousClientProc_ = win::GetWindowProc(clientHandle_);
  win::SetWindowLongPtrA(clientHandle_, win::GWL_WNDPROC, win::WndProcToLong(clientThunk_));
}

// Exceptions are caught here because they must not unwind through the window system that called
// the procedure.
void TForm::ClientWndProc(TMessageRecord& message) {
  try {
    if (message.Msg == win::WM_ERASEBKGND) {
      const TRect rect = TScrollingWinControl::GetClientRect();
      gdi::FillRect(gdi::HDC(static_cast<uint32_t>(message.WParam)), &rect, Brush().Handle());
      // A non-zero result tells the system that the background is done, so the class brush is not
      // painted over the form's.
      message.Result = 1;
      return;
    }
    message.Result = win::CallWindowProcA(previousClientProc_, clientHandle_, message.Msg,
                                          message.WParam, message.LParam);
    // HTTRANSPARENT passes the mouse on to the window beneath in the same thread, so clicks on the
    // empty area reach the frame. Hits on the scroll bars or the border keep their own codes and
    // still work.
    if (message.Msg == win::WM_NCHITTEST && message.Result == win::HTCLIENT)
      message.Result = win::HTTRANSPARENT;
  } catch (...) {
    if (TApp* app = Application()) app->HandleException(this);
  }
}

void TForm::AlignControls(TControl* control, TRect& rect) {
  // The rectangle goes in by reference, and what the base call leaves in it becomes the client's
  // place. HWND_BOTTOM keeps the form's own controls above the client.
  TScrollingWinControl::AlignControls(control, rect);
  if (clientHandle_)
    win::SetWindowPos(clientHandle_, win::HWND_BOTTOM, rect.Left, rect.Top, rect.Width(),
                      rect.Height(), win::SWP_NOCOPYBITS);
}

void TForm::DefaultHandler(TMessageRecord& message) {
  // DefFrameProcA needs both the frame and its client, so until both exist, and for forms that are
  // no frame, the base handler serves.
  if (!clientHandle_ || !HandleAllocated()) {
    TScrollingWinControl::DefaultHandler(message);
    return;
  }
  // The frame's own size goes to the default procedure; the MDI frame procedure would size
  // the client window over the aligned controls.
  if (message.Msg == win::WM_SIZE)
    message.Result = win::DefWindowProcA(Handle(), message.Msg, message.WParam, message.LParam);
  else
    message.Result =
        win::DefFrameProcA(Handle(), clientHandle_, message.Msg, message.WParam, message.LParam);
}

// ---- The children of a frame ----

TForm* TForm::GetActiveMDIChild() {
  if (formStyle_ != fsMDIForm || !clientHandle_) return nullptr;
  const win::HWND active(
      static_cast<uint32_t>(win::SendMessageA(clientHandle_, win::WM_MDIGETACTIVE, 0, 0)));
  // The cast also turns a missing control, or one of another class, into nullptr.
  return dynamic_cast<TForm*>(ControlFromWindow(active));
}

// Counts over the application's form list and does not ask whether this form is a frame, whereas
// GetMDIChild gives nullptr on any other form.
int32_t TForm::GetMDIChildCount() {
  TApp* app = Application();
  if (!app) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < app->Forms().Count(); ++i)
    if (app->Forms().GetAs<TForm>(i)->FormStyle() == fsMDIChild) ++count;
  return count;
}

TForm* TForm::GetMDIChild(int32_t index) {
  TApp* app = Application();
  if (formStyle_ != fsMDIForm || !app || index < 0) return nullptr;
  for (int32_t i = 0; i < app->Forms().Count(); ++i) {
    auto* form = app->Forms().GetAs<TForm>(i);
    // The index drops only at MDI children, because && skips the decrement for other forms. With a
    // normal form, child A and child B in the list, index 1 falls to 0 at A and matches at B.
    if (form->FormStyle() == fsMDIChild && index-- == 0) return form;
  }
  return nullptr;
}

void TForm::RefreshMDIMenu() {
  if (formStyle_ != fsMDIForm || !clientHandle_) return;
  const win::HMENU menu = menu_ ? menu_->Handle() : win::HMENU();
  const LRESULT previous = win::SendMessageA(clientHandle_, win::WM_MDISETMENU, menu.Value, 0);
  // WM_MDISETMENU answers with the menu that was set before and does not redraw the bar, so the
  // bar is drawn here, and only when the menu differs.
  if (HandleAllocated() && static_cast<uint32_t>(previous) != menu.Value) win::DrawMenuBar(Handle());
}

// The active child is asked first, then the other children, then the frame itself. In the
// foreground the first one that changes ends the search; in the background each gets its turn.
bool TForm::PaletteChanged(bool foreground) {
  bool changed = false;
  if (formStyle_ == fsMDIForm) {
    TForm* active = GetActiveMDIChild();
    if (active) changed = active->PaletteChanged(foreground);
    for (int32_t i = 0; i < GetMDIChildCount(); ++i) {
      if (foreground && changed) return true;
      TForm* child = GetMDIChild(i);
      if (!child || child == active) continue;
      // The call stands left of || so that it runs even when an earlier child has already changed;
      // the other way round it would be skipped.
      changed = child->PaletteChanged(foreground) || changed;
    }
  }
  if (foreground && changed) return true;
  return TScrollingWinControl::PaletteChanged(foreground) || changed;
}

}  // namespace qv
