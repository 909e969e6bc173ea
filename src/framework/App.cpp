// TApp: creation of the hidden "TApp" window, the message loop, the hidden window's
// procedure, topmost windows around deactivation, minimising and restoring, exceptions that
// reach the loop, and the cursor table. Hints live in AppHints.cpp.
#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/Exceptions.h"
#include "foundation/Startup.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"
#include "platform/window/Mdi.h"
#include "platform/window/WindowMessageBox.h"

namespace qv {

namespace {

TApp*& AppSlot() {
  static TApp* app = nullptr;
  return app;
}

win::MSG& LastWideChar() {
  static win::MSG msg;
  return msg;
}

// While this is null, HaltProgram shuts the program down itself.
THaltHandler& HaltHandler() {
  static THaltHandler handler = nullptr;
  return handler;
}

TMDIAccelTranslator& MDIAccelTranslator() {
  static TMDIAccelTranslator translator = &win::TranslateMDISysAccel;
  return translator;
}

// WndProc turns this off while it lends the focus to the main form for a system command, so that
// the passing focus change can be told from a real one.
bool& FocusMessagesFlag() {
  static bool allowed = true;
  return allowed;
}

// The plain function the window thunk calls; object is the TApp given to CreateMethodThunk.
void AppMainWndProc(void* object, TMessageRecord& message) {
  static_cast<TApp*>(object)->MainWndProc(message);
}

// TList stores pointers, so a window handle travels through it as an integer and ItemHandle turns
// it back. Nothing is ever read through such a pointer.
void* HandleItem(win::HWND window) { return TList::FromInt(static_cast<intptr_t>(window.Value)); }
win::HWND ItemHandle(void* item) {
  return win::HWND(static_cast<uint32_t>(static_cast<uintptr_t>(TList::ToInt(item))));
}

bool IsTopmost(win::HWND window) {
  return (static_cast<uint32_t>(win::GetWindowLongA(window, win::GWL_EXSTYLE)) &
          win::WS_EX_TOPMOST) != 0;
}

// The class name an exception box shows for a raised object that is not an Exception.
class TForeignException final : public Exception {
 public:
  // Keeps its own copy of the name, because ClassName hands out a pointer that must last as long
  // as the object.
  explicit TForeignException(std::string className) : className_(std::move(className)) {}
  const char* ClassName() const noexcept override { return className_.c_str(); }

 private:
  std::string className_;
};

// The demangler allocates its result with malloc, hence std::free as the deleter. When it fails,
// the raw type name is used.
std::string DemangledName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The system cursors of indexes 1 to 7.
constexpr uintptr_t kSystemCursorIds[8] = {0,
                                           win::IDC_ARROW,
                                           win::IDC_SIZENESW,
                                           win::IDC_SIZENS,
                                           win::IDC_SIZENWSE,
                                           win::IDC_SIZEWE,
                                           win::IDC_WAIT,
                                           win::IDC_NO};

constexpr uint32_t kAppWindowStyle = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU |
                                     win::WS_MINIMIZEBOX | win::WS_CLIPSIBLINGS;
constexpr win::UINT kNoMoveNoSizeNoActivate =
    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;

}  // namespace

// ---- The global, the last character, the seams ----

TApp* Application() { return AppSlot(); }

// Returns the application it replaces, so that a caller can put it back. Ownership of either is
// not touched.
TApp* SetApplication(TApp* app) {
  TApp* previous = AppSlot();
  AppSlot() = app;
  return previous;
}

const win::MSG& LastWideCharMessage() { return LastWideChar(); }

void HaltProgram(int exitCode) {
  // With a handler set this function returns, so callers must be ready to go on after it. Without
  // one it ends the process, closing down the controls before the foundation.
  if (THaltHandler handler = HaltHandler()) {
    handler(exitCode);
    return;
  }
  ControlsFinalization();
  FoundationFinalization();
  std::exit(exitCode);
}

THaltHandler SetHaltHandler(THaltHandler handler) {
  THaltHandler previous = HaltHandler();
  HaltHandler() = handler;
  return previous;
}

TMDIAccelTranslator SetMDIAccelTranslator(TMDIAccelTranslator translator) {
  TMDIAccelTranslator previous = MDIAccelTranslator();
  // Null puts the standard translator back, so TranslateMDIKeys can call through the slot without
  // a check.
  MDIAccelTranslator() = translator ? translator : &win::TranslateMDISysAccel;
  return previous;
}

bool FocusMessagesAllowed() { return FocusMessagesFlag(); }
void SetFocusMessagesAllowed(bool allowed) { FocusMessagesFlag() = allowed; }

// ---- Creation and destruction ----

TApp::TApp() {
  // Has no owner component, so the destructor deletes it.
  hintWindow_ = new THintWindow(nullptr);
  hintWindow_->SetColor(clInfoBk);
  windowProcThunk_ = CreateMethodThunk({&AppMainWndProc, this});
  win::WNDCLASSA existing;
  // The window class outlives a TApp, so a second application in the same process finds it
  // registered and uses it again.
  if (!win::GetClassInfoA(0, "TApp", existing)) {
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "TApp";
    win::RegisterClassA(wc);  // a failure leaves the handle 0
  }
  // While the window is being created its messages go to DefWindowProcA. The thunk is put in only
  // afterwards, when handle_ is set, because WndProc passes messages on with that handle.
  handle_ = win::CreateWindowExA(0, "TApp", "", kAppWindowStyle, 0, 0, 0, 0, win::HWND(), 0, 0,
                                 nullptr);
  if (handle_)
    win::SetWindowLongPtrA(handle_, win::GWL_WNDPROC, win::WndProcToLong(windowProcThunk_));
}

TApp::~TApp() {
  active_ = false;
  CancelHint();
  StopHintTimer();
  delete hintWindow_;
  hintWindow_ = nullptr;
  forms_.Clear();
  modalStack_.Clear();
  if (handle_) {
    // Destroying the window still sends messages through the thunk, so the thunk is released only
    // after this. The hint window, forms list and modal stack are already gone by then.
    win::DestroyWindow(handle_);
    handle_ = win::HWND();
  }
  ReleaseMethodThunk(windowProcThunk_);
  windowProcThunk_ = win::WNDPROC();
  // The program's own cursors were made for this application (the system's stay).
  for (int32_t i = 8; i < kCursorCount; ++i)
    if (cursors_[i]) win::DestroyCursor(cursors_[i]);
  // Frees the records only; the windows they name are not enabled again.
  while (disabledWindows_) {
    TDisabledWindows* next = disabledWindows_->Next;
    delete disabledWindows_;
    disabledWindows_ = next;
  }
  hooks_.clear();
  topmostList_.Clear();
}

// ---- The loop ----

bool TApp::ProcessMessage() {
  win::MSG msg;
  // The wide peek leaves the message in the queue and so can note the character in UTF-16. The
  // ANSI call below removes it and gives it only in the code page, where some characters are lost.
  if (win::PeekMessageW(msg, win::HWND(), 0, 0, win::PM_NOREMOVE) && msg.message == win::WM_CHAR)
    LastWideChar() = msg;
  if (!win::PeekMessageA(msg, win::HWND(), 0, 0, win::PM_REMOVE)) return false;
  if (msg.message == win::WM_QUIT) {
    // Reports true, so that HandleMessage does not go on to the idle step and wait for a message
    // after the quit.
    terminated_ = true;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(msg, handled);
  // Checked even when OnMessage has handled the message, so a hint still goes away on it.
  if (hintWindow_ && hintWindow_->EndsHint(msg)) CancelHint();
  if (handled) return true;
  // A key taken by either step is not translated, so no character message follows from it.
  if (TranslateMDIKeys(msg) || PreprocessKeyMessage(msg)) return true;
  win::TranslateMessage(msg);
  win::DispatchMessageA(msg);
  return true;
}

void TApp::ProcessMessages() {
  // Empties the queue and returns without the idle step, so it never waits for a message.
  while (ProcessMessage()) {
  }
}

bool TApp::TranslateMDIKeys(win::MSG& message) {
  if (!mainForm_ || mainForm_->FormStyle() != fsMDIForm) return false;
  if (!FocusedForm || FocusedForm->FormStyle() != fsMDIChild || ToolbarCustomizing()) return false;
  if (message.message == win::WM_KEYDOWN && message.wParam == VK_TAB &&
      win::GetKeyState(VK_SHIFT) < 0 && win::GetKeyState(VK_CONTROL) < 0 &&
      win::GetKeyState(VK_MENU) >= 0)
    return false;  // Shift+Ctrl+Tab belongs to the form
  // Reached only with an MDI main form, a focused MDI child and no toolbar customizing going on;
  // otherwise the key takes the ordinary way.
  return MDIAccelTranslator()(mainForm_->ClientHandle(), message);
}

bool TApp::PreprocessKeyMessage(win::MSG& message) {
  // The nine messages from WM_KEYDOWN (0x100) to 0x108 take in key down, key up and characters,
  // with their system forms.
  if (message.message < win::WM_KEYDOWN || message.message > win::WM_KEYDOWN + 8) return false;
  // While a window holds the mouse, keys are not offered to the controls first and go straight to
  // dispatch.
  if (win::GetCapture()) return false;
  win::HWND target = message.hwnd;
  // Keys aimed at the MDI client window are offered to the main form in its place.
  if (mainForm_ && target && target == mainForm_->ClientHandle()) target = mainForm_->Handle();
  if (!target) return false;
  // The target sees the key as a CN_ message first; an answer other than 0 means it has used the
  // key up.
  return win::SendMessageA(target, CN_BASE + message.message, message.wParam, message.lParam) !=
         0;
}

void TApp::HandleMessage() {
  if (!ProcessMessage()) IdleStep();
}

void TApp::IdleStep() {
  TPoint pointer;
  win::GetCursorPos(pointer);
  TControl* control = ControlAtPoint(pointer, true);
  TControl* capture = ControlFromWindow(win::GetCapture());
  // The old control is told of the leave before the new one hears of the enter. During a mouse
  // capture only the capturing control gets these messages, though mouseControl_ follows the
  // pointer all the same.
  if (control != mouseControl_) {
    if (mouseControl_ && (!capture || capture == mouseControl_))
      mouseControl_->Perform(CM_MOUSELEAVE);
    mouseControl_ = control;
    if (mouseControl_ && (!capture || capture == mouseControl_))
      mouseControl_->Perform(CM_MOUSEENTER);
  }
  if (!mouseControl_) CancelHint();
  if (OnIdle) {
    try {
      OnIdle();
    } catch (const Exception&) {
      HandleException(this);
    }
  }
  // Sleeps until the next message comes in, so OnIdle runs once each time the queue runs empty and
  // not in a busy loop.
  win::WaitMessage();
}

// ---- The hidden window ----

void TApp::DefaultAppProc(TMessageRecord& message) {
  message.Result = win::DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
}

void TApp::MainWndProc(TMessageRecord& message) {
  // The system calls this procedure, and an exception must not travel back through its frames, so
  // whatever is raised ends here.
  try {
    WndProc(message);
  } catch (...) {
    HandleException(this);
  }
}

void TApp::WndProc(TMessageRecord& message) {
  message.Result = 0;
  // A hook may add or remove hooks while it runs. Going by index and calling through a copy keeps
  // the loop valid when the vector changes. The first hook to return true ends the handling.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    const TWindowHook hook = hooks_[i];
    if (hook.Fn && hook.Fn(hook.Object, message)) return;
  }
  const uint32_t msg = message.Msg;
  // The system asks a control's parent for its colours. The question goes back to the control
  // itself, whose window is in LParam, as the matching CN_ message.
  if (msg >= win::WM_CTLCOLORMSGBOX && msg <= win::WM_CTLCOLORSTATIC) {
    const win::HWND target(static_cast<uint32_t>(static_cast<uintptr_t>(message.LParam)));
    message.Result = win::SendMessageA(target, CN_BASE + msg, message.WParam, message.LParam);
    return;
  }
  switch (msg) {
    case win::WM_SETFOCUS:
      // Posted, not done here, so that the focus change under way is complete before CM_APPFOCUS
      // passes the focus on.
      win::PostMessageA(handle_, CM_APPFOCUS, 0, 0);
      DefaultAppProc(message);
      break;
    case win::WM_ENABLE:
      if (message.WParam) {
        RaiseTopmostWindows();
        if (TDisabledWindows* list = disabledWindows_) {
          // Cleared before the windows are enabled, so messages arriving during that call do not
          // find a list already being used up.
          disabledWindows_ = nullptr;
          EnableThreadWindows(list);
        }
        DefaultAppProc(message);
      } else {
        DefaultAppProc(message);
        // An existing list is kept; a second one would hold only the windows still enabled and
        // lose the first.
        if (!disabledWindows_) disabledWindows_ = DisableThreadWindows(handle_);
        // Counterpart of the raise in the enabling branch. Hidden windows and the main form's
        // window are included here, unlike on deactivation.
        LowerTopmostWindows(true);
      }
      break;
    case win::WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      break;
    case win::WM_ERASEBKGND:
      message.Result =
          win::DefWindowProcA(handle_, win::WM_ICONERASEBKGND, message.WParam, message.LParam);
      break;
    case win::WM_ENDSESSION:
      // WParam is 0 when the session is not ending after all, and the program then carries on.
      if (message.WParam) HaltProgram(0);
      break;
    case win::WM_ACTIVATEAPP:
      if (terminated_) break;
      DefaultAppProc(message);
      active_ = message.WParam != 0;
      if (active_) {
        RaiseTopmostWindows();
        win::PostMessageA(handle_, CM_ACTIVATE, 0, 0);
      } else {
        // Other programs' windows could not come in front of this program's topmost windows if
        // these kept their place.
        LowerTopmostWindows(false);
        win::PostMessageA(handle_, CM_DEACTIVATE, 0, 0);
      }
      break;
    case win::WM_FONTCHANGE:
      if (mainForm_) message.Result = mainForm_->Perform(msg, message.WParam, message.LParam);
      break;
    case win::WM_SYSCOMMAND:
      // The system uses the low four bits for itself: 0xF021 still has to count as SC_MINIMIZE,
      // 0xF020.
      switch (message.WParam & 0xFFF0) {
        case win::SC_MINIMIZE: Minimize(); break;
        case win::SC_RESTORE: Restore(); break;
        default: DefaultAppProc(message); break;
      }
      break;
    case win::WM_THEMECHANGED:
      break;  // themes are unavailable: there is nothing to re-read
    case CM_APPSYSCOMMAND:
      if (mainForm_ && mainForm_->HandleAllocated() &&
          win::IsWindowEnabled(mainForm_->Handle()) && win::IsWindowVisible(mainForm_->Handle())) {
        const win::HWND focus = win::GetFocus();
        SetFocusMessagesAllowed(false);
        // Runs on an exception as well. The focus goes back before the flag is set, so the return
        // move is covered by it too.
        struct TAllowAgain {
          win::HWND Focus;
          ~TAllowAgain() {
            win::SetFocus(Focus);
            SetFocusMessagesAllowed(true);
          }
        } restore{focus};
        win::SetFocus(mainForm_->Handle());
        mainForm_->Perform(win::WM_SYSCOMMAND, message.WParam, message.LParam);
        message.Result = 1;
      }
      break;
    case CM_APPFOCUS:
      // Time has passed since the message was posted, so the focus is moved only if it is still
      // here. While minimised, the hidden window keeps it.
      if (!win::IsIconic(handle_) && win::GetFocus() == handle_)
        if (const win::HWND next = FirstNonTopmostWindow(win::HWND())) win::SetFocus(next);
      break;
    case CM_WINDOWHOOK:
      // LParam points to the sender's hook, which is copied during the call, so it only has to
      // last that long.
      if (const auto* hook = reinterpret_cast<const TWindowHook*>(message.LParam)) {
        if (message.WParam == 0)
          AddWindowHook(*hook);
        else
          RemoveWindowHook(*hook);
      }
      break;
    default:
      DefaultAppProc(message);
      break;
  }
}

void TApp::AddWindowHook(TWindowHook hook) { hooks_.push_back(hook); }

void TApp::RemoveWindowHook(TWindowHook hook) {
  // Takes out the first equal entry only: a hook added twice needs two removals, and an unknown
  // one is ignored.
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it)
    if (*it == hook) {
      hooks_.erase(it);
      return;
    }
}

// ---- Topmost windows ----

void TApp::LowerTopmostWindows(bool includeHidden) {
  // Only the step from 0 to 1 does the work. The count rises even without a window, which keeps
  // calls paired with RaiseTopmostWindows.
  if (topmostLevel_++ != 0 || !handle_) return;
  const win::HWND mainWindow = mainForm_ ? mainForm_->Handle() : win::HWND();
  win::HWND stop = handle_;
  // Goes down from the top of the window order, where the topmost windows come first. Windows with
  // another owner are passed over, and the first owned one that does not qualify ends the walk and
  // marks the place to insert at.
  for (win::HWND w = win::GetTopWindow(win::HWND()); w; w = win::GetWindow(w, win::GW_HWNDNEXT)) {
    if (win::GetWindow(w, win::GW_OWNER) != handle_) continue;
    const bool listed =
        IsTopmost(w) && (includeHidden || (win::IsWindowVisible(w) && w != mainWindow));
    if (!listed) {
      stop = w;
      break;
    }
    topmostList_.Add(HandleItem(w));
  }
  if (topmostList_.Count() == 0) return;
  // Aims at the spot directly above the stopping window. If that one is itself topmost, the top of
  // the ordinary windows is used.
  const win::HWND after =
      IsTopmost(stop) ? win::HWND_NOTOPMOST : win::GetWindow(stop, win::GW_HWNDPREV);
  // Going backwards keeps the order. With A, B, C listed from the top, C is placed first, then B
  // and A at the same spot, each pushing the earlier ones down, which gives A, B, C again.
  for (int32_t i = topmostList_.Count() - 1; i >= 0; --i) {
    const win::HWND w = ItemHandle(topmostList_.Get(i));
    // Out of the topmost band first, then to its place among the others.
    if (after != win::HWND_NOTOPMOST)
      win::SetWindowPos(w, win::HWND_NOTOPMOST, 0, 0, 0, 0, kNoMoveNoSizeNoActivate);
    win::SetWindowPos(w, after, 0, 0, 0, 0, kNoMoveNoSizeNoActivate);
  }
}

void TApp::RaiseTopmostWindows() {
  if (topmostLevel_ <= 0) return;
  // Nested lowering is undone by the last raise only: from 2 to 1 nothing moves, from 1 to 0 the
  // windows come back.
  if (--topmostLevel_ != 0) return;
  // Each window goes to the very top, so the one listed first has to be placed last.
  for (int32_t i = topmostList_.Count() - 1; i >= 0; --i)
    win::SetWindowPos(ItemHandle(topmostList_.Get(i)), win::HWND_TOPMOST, 0, 0, 0, 0,
                      kNoMoveNoSizeNoActivate);
  topmostList_.Clear();
}

// ---- Minimising, restoring, the front window, the task-bar flag ----

void TApp::Minimize() {
  // The check matters for the count as well: lowering twice with a single Restore would leave the
  // windows down.
  if (!handle_ || win::IsIconic(handle_)) return;
  LowerTopmostWindows(false);
  win::SetActiveWindow(handle_);
  ShowWindowWithoutAnimation(handle_, win::SW_MINIMIZE);
}

void TApp::Restore() {
  if (!handle_ || !win::IsIconic(handle_)) return;
  win::SetActiveWindow(handle_);
  ShowWindowWithoutAnimation(handle_, win::SW_RESTORE);
  // Restored, the hidden window goes back off the screen (only its minimised form stands
  // for the program); the activation passes to the forms.
  win::SetWindowPos(handle_, win::HWND(), 0, 0, 0, 0,
                    win::SWP_HIDEWINDOW | win::SWP_NOACTIVATE | win::SWP_NOMOVE | win::SWP_NOSIZE |
                        win::SWP_NOZORDER);
  // A form that was minimised and hidden would stay out of sight after the program comes back, so
  // it is made normal and shown.
  if (mainForm_ && mainForm_->WindowState() == wsMinimized && !mainForm_->Visible()) {
    mainForm_->SetWindowState(wsNormal);
    mainForm_->Show();
  }
  // Gives back the level taken by Minimize. A level taken by deactivation is returned separately,
  // on WM_ACTIVATEAPP.
  RaiseTopmostWindows();
  if (FocusedControl && FocusedControl->HandleAllocated()) win::SetFocus(FocusedControl->Handle());
}

void TApp::BringToFront() {
  if (!handle_) return;
  const win::HWND popup = win::GetLastActivePopup(handle_);
  // The last active popup is the owner itself when there is none, and the hidden window is not to
  // be brought forward.
  if (popup && popup != handle_ && win::IsWindowVisible(popup) && win::IsWindowEnabled(popup))
    win::SetForegroundWindow(popup);
}

void TApp::UpdateVisible() {
  if (!handle_) return;
  bool any = false;
  for (int32_t i = 0; i < forms_.Count() && !any; ++i) any = forms_.GetAs<TForm>(i)->Visible();
  // The hidden window itself never appears: its flag stands for the task-bar button.
  if (any != visible_) visible_ = any;
}

// ---- Message boxes and exceptions ----

int TApp::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // The program's windows are disabled for as long as the box is open and must be enabled on both
  // ways out, or they would take no input afterwards.
  TDisabledWindows* disabled = DisableThreadWindows(win::HWND());
  int answer = 0;
  try {
    answer = win::MessageBoxA(handle_, text.c_str(), caption.c_str(), flags);
  } catch (...) {
    EnableThreadWindows(disabled);
    throw;
  }
  EnableThreadWindows(disabled);
  return answer;
}

void TApp::HandleException(void* sender) {
  // A control still holding the mouse would keep clicks from reaching the error box, so it is told
  // to let go first.
  if (const win::HWND capture = win::GetCapture())
    win::SendMessageA(capture, win::WM_CANCELMODE, 0, 0);
  // Works only from inside a catch handler; elsewhere there is no current exception and nothing is
  // shown. Raising it again lets the handlers below pick by type.
  const std::exception_ptr raised = std::current_exception();
  if (!raised) return;
  try {
    std::rethrow_exception(raised);
  } catch (const EAbort&) {
    // Silent.
  } catch (const Exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      MessageBox(e.Message(), Title, win::MB_ICONERROR);
  } catch (const std::exception& e) {
    // typeid on the reference gives the type actually raised, so a std::out_of_range is shown
    // under its own name and not as std::exception.
    ShowExceptionBox(TForeignException(DemangledName(typeid(e))));
  } catch (...) {
    ShowExceptionBox(TForeignException("unknown"));
  }
}

void TApp::ControlDestroyed(TControl* control) {
  // Clears the pointers listed here that still lead to the control. Only addresses are compared,
  // and nothing is called on the control.
  if (!control) return;
  if (mainForm_ && static_cast<TControl*>(mainForm_) == control) mainForm_ = nullptr;
  if (mouseControl_ == control) mouseControl_ = nullptr;
  if (FocusedControl && static_cast<TControl*>(FocusedControl) == control) FocusedControl = nullptr;
  if (FocusedForm && static_cast<TControl*>(FocusedForm) == control) FocusedForm = nullptr;
  if (ActiveForm && static_cast<TControl*>(ActiveForm) == control) ActiveForm = nullptr;
  if (hintControl_ == control) hintControl_ = nullptr;
}

// ---- Cursors ----

win::HCURSOR TApp::GetCursor(int32_t index) {
  if (index <= 0 || index >= kCursorCount) return 0;
  win::HCURSOR& slot = cursors_[index];
  if (!slot) {
    // Loaded on first use and kept. Indexes 1 to 7 are the system's cursors and 8 upwards the
    // program's own, the split the destructor relies on. A failed load leaves the slot 0, so the
    // next request tries again and is counted again.
    slot = index < 8 ? win::LoadCursor(0, kSystemCursorIds[index])
                     : LoadProgramCursor(ProgramCursorName(index));
    ++cursorLoads_;
  }
  return slot;
}

}  // namespace qv
