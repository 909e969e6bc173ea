// The common-dialog components.
#include "framework/CommonDialogs.h"

#include <algorithm>
#include <vector>

#include "foundation/GdiCache.h"
#include "foundation/LocaleInfo.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"

namespace qv {

namespace {

// Runs the system's open, save and colour dialogs for components and turns their callbacks into
// component calls. Execute fills the system's record; TaskModalDialog then puts the component in
// gExecutingDialog and calls the dialog function. The hook procedures are plain functions without
// an object argument, so they find the component through that global. At WM_INITDIALOG they
// subclass the dialog window, and its later messages pass through the thunk to WndProc and on to
// the previous procedure. The file dialog's first layout spreads over several messages and is
// tracked by gFirstLayout.
TCommonDialog* gExecutingDialog = nullptr;
// Set at the file dialog's WM_INITDIALOG, cleared once the remembered size was applied: every
// position change meanwhile centres the dialog.
bool gFirstLayout = false;
// Raised by the hook's deferred layout step and lowered by ClearStrayFileNameStep or when
// DoExecute's dialog ends.
bool gClearStrayFileName = false;

// The deferred step of the file dialog's first layout.
constexpr win::UINT kDeferredLayoutMessage = 0x0BD0;

// Target of the bound window procedure; object is the component the constructor gave to
// CreateMethodThunk. The callers above this frame are the system's window code, so an exception is
// handed to the application here and goes on only when there is no application object.
void CommonDialogThunkEntry(void* object, TMessageRecord& message) {
  auto* dialog = static_cast<TCommonDialog*>(object);
  try {
    dialog->WndProc(message);
  } catch (...) {
    if (TApp* app = Application())
      app->HandleException(dialog);
    else
      throw;
  }
}

bool CommonDialogMessageHookEntry(void* object, TMessageRecord& message) {
  return static_cast<TCommonDialog*>(object)->MessageHook(message);
}

// TaskModalDialog knows the record only as void*, so one routine serves all three functions. The
// cast must match the record the caller filled.
bool CommonDialogOpenFunction(void* data) {
  return commdlg::GetOpenFileNameA(static_cast<commdlg::OPENFILENAMEA*>(data));
}
bool CommonDialogSaveFunction(void* data) {
  return commdlg::GetSaveFileNameA(static_cast<commdlg::OPENFILENAMEA*>(data));
}
bool CommonDialogColorFunction(void* data) {
  return commdlg::ChooseColorA(static_cast<commdlg::CHOOSECOLORA*>(data));
}

// Both forms count: the code here appends '/', while paths from the system use '\'.
bool IsCommonDialogPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Option bits in the order of their flag bits (a gap where no option has that bit).
constexpr const char* kOpenOptionNames[] = {
    "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "", "", "", "",
    "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
    "ofFileMustExist", "", "ofShareAware", "ofNoReadOnlyReturn", "", "", "", "",
    "ofNoDereferenceLinks"};

}  // namespace

// ---- TCommonDialog ----

const TClassInfo& TCommonDialog::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCommonDialog, TComponent>("TCommonDialog");
  return info;
}

// The thunk carries this object's address, so it is made once per component and lasts until the
// destructor releases it.
TCommonDialog::TCommonDialog(TComponent* owner)
    : TComponent(owner), thunk_(CreateMethodThunk(TMessageMethod{&CommonDialogThunkEntry, this})) {}

// The previous procedure is put back only while the thunk is still the window's current procedure;
// writing over a later subclass would drop that one from the chain.
TCommonDialog::~TCommonDialog() {
  // A dialog still running keeps no pointer to a component that is gone.
  if (handle_ && win::IsWindow(handle_) && win::GetWindowProc(handle_) == thunk_)
    win::SetWindowLongPtrA(handle_, win::GWL_WNDPROC, win::WndProcToLong(previousProc_));
  if (gExecutingDialog == this) gExecutingDialog = nullptr;
  // Released last, because until the procedure is restored above the window may still call through
  // it.
  ReleaseMethodThunk(thunk_);
}

TCommonDialog* ExecutingDialog() { return gExecutingDialog; }

// The previous procedure is read before the thunk goes in. In the other order, or on a second call
// for the same window, previousProc_ would be the thunk itself and DefaultHandler would recurse
// without end.
void TCommonDialog::Subclass(win::HWND dialog) {
  handle_ = dialog;
  previousProc_ = win::GetWindowProc(dialog);
  win::SetWindowLongPtrA(dialog, win::GWL_WNDPROC, win::WndProcToLong(thunk_));
}

void TCommonDialog::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case commdlg::WM_INITDIALOG:
      // Reached by the hook's direct call, since the thunk is installed only while this message is
      // being handled. It is not passed on, because the dialog is already processing it.
      DoShow();
      message.Result = 0;
      break;
    case win::WM_NCDESTROY:
      // The previous procedure has to see this last message before the handle is dropped:
      // DefaultHandler does nothing once handle_ is empty.
      DefaultHandler(message);
      handle_ = win::HWND();
      break;
    default: DefaultHandler(message); break;
  }
}

// Without a handle or a previous procedure, message.Result stays as the caller left it.
void TCommonDialog::DefaultHandler(TMessageRecord& message) {
  if (handle_ && previousProc_)
    message.Result = win::CallWindowProcA(previousProc_, handle_, message.Msg, message.WParam, message.LParam);
}

bool TCommonDialog::MessageHook(TMessageRecord&) { return false; }

void TCommonDialog::DoShow() {}

bool TCommonDialog::TaskModalDialog(TDialogFunction function, void* data) {
  TApp* app = Application();
  // Noted before the windows are disabled, since disabling can move the activation.
  const win::HWND activeWindow = win::GetActiveWindow();
  TDisabledWindows* disabled = DisableThreadWindows(win::HWND());
  const TWindowHook hook{&CommonDialogMessageHookEntry, this};
  if (app) app->AddWindowHook(hook);
  // The former value is kept rather than assumed null, so a dialog started from within another one
  // gives the global back to the outer one.
  TCommonDialog* previous = std::exchange(gExecutingDialog, this);
  struct TRestore {
    TApp* App;
    TWindowHook Hook;
    TDisabledWindows* Disabled;
    win::HWND ActiveWindow;
    TCommonDialog* Previous;
    // Runs when the function returns and when it throws. The windows are enabled before the old
    // one is activated, because a disabled window takes no input.
    ~TRestore() {
      gExecutingDialog = Previous;
      if (App) App->RemoveWindowHook(Hook);
      EnableThreadWindows(Disabled);
      if (ActiveWindow && win::IsWindow(ActiveWindow)) win::SetActiveWindow(ActiveWindow);
    }
  } restore{app, hook, disabled, activeWindow, previous};
  return function(data);
}

// ---- TOpenDialog ----

const TClassInfo& TOpenDialog::StaticClass() {
  // FileName and FilterIndex are published through the Prop getters, which read the stored fields;
  // GetFileName and GetFilterIndex would answer from a running dialog.
  static const TPropInfo props[] = {
      Prop<&TOpenDialog::defaultExt_>("DefaultExt"),
      Prop<&TOpenDialog::FileNameProp, &TOpenDialog::SetFileName>("FileName"),
      Prop<&TOpenDialog::filter_>("Filter"),
      Prop<&TOpenDialog::FilterIndexProp, &TOpenDialog::SetFilterIndex>("FilterIndex"),
      Prop<&TOpenDialog::InitialDirProp, &TOpenDialog::SetInitialDirProp>("InitialDir"),
      SetProp<&TOpenDialog::options_>("Options", kOpenOptionNames),
      Prop<&TOpenDialog::title_>("Title"),
      Prop<&TOpenDialog::OnFolderChange>("OnFolderChange"),
      Prop<&TOpenDialog::OnSelectionChange>("OnSelectionChange"),
      Prop<&TOpenDialog::OnTypeChange>("OnTypeChange"),
  };
  static const TClassInfo info = ClassInfoOf<TOpenDialog, TCommonDialog>("TOpenDialog", props);
  return info;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

int32_t TOpenDialog::GetFilterIndex() const { return running_ ? currentFilterIndex_ : filterIndex_; }

void TOpenDialog::SetInitialDir(const std::string& path) {
  std::string value = path;
  const size_t n = value.size();
  // "C:\data\" becomes "C:\data", but "C:\" keeps its delimiter because a ':' stands before it:
  // "C:" alone would mean the drive's current folder. One delimiter at most is removed.
  if (n > 1 && IsCommonDialogPathDelimiter(value[n - 1]) && value[n - 2] != ':') value.pop_back();
  initialDir_ = std::move(value);
}

std::string TOpenDialog::GetFileName() const {
  if (running_ && Handle()) {
    // Zeroed first, so a message that writes nothing gives an empty string and not the stored
    // name. The message goes to the parent because Handle is the child dialog inside the explorer
    // window.
    char buffer[261] = {};
    win::SendMessageA(win::GetParent(Handle()), commdlg::CDM_GETFILEPATH, sizeof(buffer),
                      reinterpret_cast<LPARAM>(buffer));
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
  }
  return fileName_;
}

TRect TOpenDialog::GetStaticRect() {
  TRect rect;
  if (!Handle()) return rect;
  const win::HWND area = commdlg::DialogItem(Handle(), commdlg::kIdStaticArea);
  if (!area) return rect;
  win::GetWindowRect(area, rect);
  // GetWindowRect answers in screen coordinates, so both corners are mapped from the screen (the
  // null window) to the dialog.
  TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
  win::MapWindowPoints(win::HWND(), Handle(), corners, 2);
  return TRect{corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
}

bool TOpenDialog::Execute() { return DoExecute(&CommonDialogOpenFunction); }

bool TSaveDialog::Execute() { return DoExecute(&CommonDialogSaveFunction); }

// Fills the record from the properties, runs the function and, on success, copies the answer back
// to fileName_, files_, options_ and filterIndex_. After a cancel those fields keep their values,
// except that files_ is already empty. The record holds bare pointers, so filter, buffer and the
// member strings must stay alive and unchanged until the call returns.
bool TOpenDialog::DoExecute(TDialogFunction function) {
  using namespace commdlg;
  files_->Clear();
  OPENFILENAMEA ofn;
  ofn.lStructSize = kOpenFileNameSize;
  if (TApp* app = Application()) ofn.hwndOwner = app->Handle();
  const std::string filter = FilterToMultiString(filter_);
  if (!filter_.empty()) ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<uint32_t>(filterIndex_);
  // Starts equal to the stored index, so a CDN_TYPECHANGE that reports the same filter raises no
  // event.
  currentFilterIndex_ = filterIndex_;

  const bool multi = (options_ & ofAllowMultiSelect) != 0;
  // With multiple selection the folder and all chosen names share this one buffer, hence the
  // larger size.
  const size_t size = multi ? 16384 : 260 + 2;
  std::vector<char> buffer(size, 0);
  std::string initial = fileName_;
  // From Windows 7 on, the system may prefer its own remembered folder to lpstrInitialDir, so the
  // folder travels in the file name: "C:\data" gives "C:\data/.~". A stored file name rules this
  // out, since it must stay in the name box.
  const bool strayName = WindowsVersion().Win7OrLater && !initialDir_.empty() && fileName_.empty();
  if (strayName) {
    // The dialog opens in the folder of the file name; ".~" is cleared later.
    initial = initialDir_;
    if (!IsCommonDialogPathDelimiter(initial.back())) initial += '/';
    initial += ".~";
  } else if (!initialDir_.empty()) {
    ofn.lpstrInitialDir = initialDir_.c_str();
  }
  // At most size - 1 characters are copied, so the zero-filled buffer keeps its terminator; a
  // longer name is cut.
  std::copy_n(initial.begin(), std::min(initial.size(), size - 1), buffer.begin());
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<uint32_t>(size);

  if (!title_.empty()) ofn.lpstrTitle = title_.c_str();
  // OFN_HIDEREADONLY is set whatever options_ says. OFN_ENABLESIZING has to be asked for, because
  // a dialog with a hook is not resizable by default.
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING | options_;
  if (!defaultExt_.empty()) ofn.lpstrDefExt = defaultExt_.c_str();
  ofn.lpfnHook = &OpenDialogHookProc;
  if (!Template().empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = Template().c_str();
  }

  // Makes GetFileName and GetFilterIndex answer from the live dialog. Both ways out reset it, or
  // GetFilterIndex would go on returning currentFilterIndex_.
  running_ = true;
  bool ok;
  try {
    ok = TaskModalDialog(function, &ofn);
  } catch (...) {
    running_ = false;
    gClearStrayFileName = false;
    throw;
  }
  running_ = false;
  // The stray ".~" lived in this dialog's name box only: once the dialog is gone nothing is
  // left to clear (left set, the flag would keep the main window's 1 ms timer running and
  // could empty another window's text that happens to begin with ".~").
  gClearStrayFileName = false;
  if (!ok) return false;

  if (multi) {
    // "folder NUL name NUL ... NUL NUL", or one full path.
    std::vector<std::string> parts;
    // An empty part ends the list. "C:\a", "x", "y" and a closing NUL give three parts, and files_
    // receives "C:\a/x" and "C:\a/y".
    for (size_t i = 0; i < size && buffer[i];) {
      const size_t end = std::find(buffer.begin() + static_cast<std::ptrdiff_t>(i), buffer.end(), '\0') - buffer.begin();
      parts.emplace_back(buffer.data() + i, end - i);
      i = end + 1;
    }
    if (parts.size() == 1) {
      files_->Add(parts[0]);
    } else if (parts.size() > 1) {
      std::string folder = parts[0];
      if (!IsCommonDialogPathDelimiter(folder.back())) folder += '/';
      // parts[i][0] exists because empty parts are not collected. A name that begins with a
      // delimiter is taken as complete and is not joined to the folder.
      for (size_t i = 1; i < parts.size(); ++i)
        files_->Add(IsCommonDialogPathDelimiter(parts[i][0]) ? parts[i] : folder + parts[i]);
    }
    if (files_->GetCount() > 0) fileName_ = files_->Get(0);
  } else {
    fileName_ = std::string(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    files_->Add(fileName_);
  }
  // These two bits are replaced by the dialog's answer; the other options stay as they were set.
  options_ = (options_ & ~(ofExtensionDifferent | ofReadOnly)) |
             (ofn.Flags & OFN_EXTENSIONDIFFERENT ? ofExtensionDifferent : 0) |
             (ofn.Flags & OFN_READONLY ? ofReadOnly : 0);
  filterIndex_ = static_cast<int32_t>(ofn.nFilterIndex);
  return true;
}

// Events run before the message goes on to the previous procedure. DoShow is tied to CDN_INITDONE,
// when the system has finished arranging the controls, and not to WM_INITDIALOG.
void TOpenDialog::WndProc(TMessageRecord& message) {
  using namespace commdlg;
  message.Result = 0;
  // The hook did the work of WM_INITDIALOG.
  if (message.Msg == WM_INITDIALOG) return;
  if (message.Msg == win::WM_NOTIFY && message.LParam) {
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(message.LParam);
    switch (notify->hdr.code) {
      case CDN_TYPECHANGE:
        if (notify->lpOFN && static_cast<int32_t>(notify->lpOFN->nFilterIndex) != currentFilterIndex_) {
          // Stored before the event, so that a handler calling GetFilterIndex sees the new filter.
          currentFilterIndex_ = static_cast<int32_t>(notify->lpOFN->nFilterIndex);
          DoTypeChange();
        }
        break;
      case CDN_FOLDERCHANGE: DoFolderChange(); break;
      case CDN_SELCHANGE: DoSelectionChange(); break;
      case CDN_INITDONE: DoShow(); break;
      default: break;
    }
  }
  TCommonDialog::WndProc(message);
}

void TOpenDialog::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}
void TOpenDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(this);
}
void TOpenDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

const TClassInfo& TSaveDialog::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TSaveDialog, TOpenDialog>("TSaveDialog");
  return info;
}

// ---- The file dialog's hook ----

void CenterWindowInWorkArea(win::HWND window) {
  TRect rect;
  if (!win::GetWindowRect(window, rect)) return;
  const TRect screen = MainScreenRect();
  // A window 800 wide on a 1920 wide screen lands 560 from its left edge. The zero width and
  // height are ignored because of SWP_NOSIZE.
  win::SetWindowPos(window, win::HWND(), screen.Left + (screen.Width() - rect.Width()) / 2,
                    screen.Top + (screen.Height() - rect.Height()) / 2, 0, 0,
                    win::SWP_NOACTIVATE | win::SWP_NOSIZE | win::SWP_NOZORDER);
}

// Does nothing unless a file dialog is running and has its handle; a running colour dialog fails
// the cast.
void ApplyFileDialogSize() {
  auto* dialog = dynamic_cast<TOpenDialog*>(ExecutingDialog());
  if (!dialog || !dialog->Handle()) return;
  const win::HWND explorer = win::GetParent(dialog->Handle());
  if (!explorer) return;
  // Returning here also holds back DoSizeApplied until the remembered size has really been set.
  if (gFirstLayout) {
    CenterWindowInWorkArea(explorer);
    return;
  }
  // The high 16 bits are the width and the low 16 bits the height, in percent: 0x0032003C is 50 by
  // 60, which on a 1920 x 1080 screen gives 960 x 648.
  const uint32_t size = static_cast<uint32_t>(Options().Internal.OpenDlgSize);
  const TRect screen = MainScreenRect();
  const int32_t width = ScalePercent(screen.Width(), static_cast<int32_t>(size >> 16));
  const int32_t height = ScalePercent(screen.Height(), static_cast<int32_t>(size & 0xFFFF));
  win::SetWindowPos(explorer, win::HWND(), screen.Left + (screen.Width() - width) / 2,
                    screen.Top + (screen.Height() - height) / 2, width, height,
                    win::SWP_NOACTIVATE | win::SWP_NOZORDER);
  dialog->DoSizeApplied();
}

// Returns 0 for each message, which leaves it to the dialog's default processing. The layout runs
// from WM_INITDIALOG over CDN_INITDONE to the posted kDeferredLayoutMessage, and WM_DESTROY saves
// the size for the next run.
uintptr_t OpenDialogHookProc(win::HWND dialogWindow, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace commdlg;
  auto* dialog = dynamic_cast<TOpenDialog*>(ExecutingDialog());
  if (!dialog) return 0;
  switch (msg) {
    case WM_INITDIALOG: {
      dialog->ControlsPlaced = false;
      dialog->Subclass(dialogWindow);
      TMessageRecord message{msg, wParam, lParam, 0};
      dialog->WndProc(message);
      gFirstLayout = true;
      break;
    }
    case win::WM_NOTIFY: {
      const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
      if (header && header->code == CDN_INITDONE) {
        // Starts the clock read by both the 200 ms wait below and the 1000 ms limit in
        // ClearStrayFileNameStep.
        if (WindowsVersion().Win7OrLater) StartTickTimer();
        win::PostMessageA(dialogWindow, kDeferredLayoutMessage, 0, 0);
      }
      break;
    }
    case win::WM_WINDOWPOSCHANGED: {
      // A dialog being hidden (closed, or destroyed after its choice) places and previews
      // nothing more: a preview then would load the chosen file once more, asking again for
      // an encrypted file's password.
      const auto* pos = reinterpret_cast<const win::WINDOWPOS*>(lParam);
      if (pos && (pos->flags & win::SWP_HIDEWINDOW)) break;
      if (gFirstLayout) ApplyFileDialogSize();
      dialog->DoShow();
      break;
    }
    case kDeferredLayoutMessage:
      if (WindowsVersion().Win7OrLater) {
        // The same condition as strayName in DoExecute. FileNameProp gives the stored name,
        // whereas GetFileName would return the live path.
        if (!dialog->InitialDir().empty() && dialog->FileNameProp().empty()) gClearStrayFileName = true;
        // Posts itself again until the time is up, so the message loop keeps running while the
        // dialog settles.
        if (!TickTimerElapsed(200)) {
          win::PostMessageA(dialogWindow, kDeferredLayoutMessage, 0, 0);
          break;
        }
      }
      // Before the newest systems the list view's mode was restored here; the view here has
      // one mode.
      gFirstLayout = false;
      // Has to follow the clearing of gFirstLayout; with the flag still set it would only centre
      // the dialog.
      ApplyFileDialogSize();
      break;
    case win::WM_DESTROY: {
      TRect rect;
      const TRect screen = MainScreenRect();
      // Saved after a cancel as well as after a choice. Whole percentages lose a little: a width
      // of 1000 on a 1920 screen is stored as 52 and comes back as 998. The tests on the screen
      // size keep the divisors above zero.
      if (win::GetWindowRect(win::GetParent(dialogWindow), rect) && screen.Width() > 0 && screen.Height() > 0) {
        const int32_t width = MulDiv(rect.Width(), 100, screen.Width());
        const int32_t height = MulDiv(rect.Height(), 100, screen.Height());
        Options().Internal.OpenDlgSize = static_cast<int32_t>((static_cast<uint32_t>(width) << 16) +
                                                              static_cast<uint32_t>(height));
      }
      break;
    }
    default: break;
  }
  return 0;
}

bool ClearStrayFileName() { return gClearStrayFileName; }
void SetClearStrayFileName(bool on) { gClearStrayFileName = on; }

void ClearStrayFileNameStep() {
  if (!gClearStrayFileName) return;
  if (TickTimerElapsed(1000)) {
    gClearStrayFileName = false;
    return;
  }
  const win::HWND focus = win::GetFocus();
  if (!focus) return;
  // Room for two characters and the terminator, enough to test the prefix however long the text
  // is. With other text the flag stays set and the next tick tries again.
  char text[3] = {};
  win::GetWindowTextA(focus, text, sizeof(text));
  if (text[0] == '.' && text[1] == '~') {
    win::SetWindowTextA(focus, "");
    gClearStrayFileName = false;
  }
}

std::string FilterToMultiString(const std::string& filter) {
  std::string result = filter;
  std::replace(result.begin(), result.end(), '|', '\0');
  // "Text|*.txt" becomes "Text", NUL, "*.txt", NUL; the terminator that c_str() adds is the second
  // NUL that ends the list.
  result.push_back('\0');
  return result;
}

// ---- TColorDialog ----

const TClassInfo& TColorDialog::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TColorDialog::color_>("Color"),
  };
  static const TClassInfo info = ClassInfoOf<TColorDialog, TCommonDialog>("TColorDialog", props);
  return info;
}

std::array<TColorRef, 16>& CustomColors() {
  // The dialog gets a pointer to this array and writes the user's custom colours straight into it,
  // which is how they last from one run to the next.
  static std::array<TColorRef, 16> colors = [] {
    std::array<TColorRef, 16> c;
    c.fill(0x00FFFFFF);
    return c;
  }();
  return colors;
}

bool TColorDialog::Execute() {
  using namespace commdlg;
  CHOOSECOLORA cc;
  cc.lStructSize = kChooseColorSize;
  if (TApp* app = Application()) cc.hwndOwner = app->Handle();
  // CC_RGBINIT makes the dialog start from this value, so it must be a plain colour in the low
  // three bytes. After OK color_ holds such a plain value too; a cancel leaves it unchanged.
  cc.rgbResult = ResolveSysColor(color_) & 0x00FFFFFF;
  cc.lpCustColors = CustomColors().data();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  cc.lpfnHook = &ColorDialogHookProc;
  if (!TaskModalDialog(&CommonDialogColorFunction, &cc)) return false;
  color_ = cc.rgbResult;
  return true;
}

uintptr_t ColorDialogHookProc(win::HWND dialogWindow, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != commdlg::WM_INITDIALOG) return 0;
  TCommonDialog* dialog = ExecutingDialog();
  if (!dialog) return 0;
  // Moved before Subclass, so the messages of this move do not pass through the component's
  // WndProc.
  CenterWindowInWorkArea(dialogWindow);
  dialog->Subclass(dialogWindow);
  TMessageRecord message{msg, wParam, lParam, 0};
  dialog->WndProc(message);
  return 0;
}

// The span refers to a static array and so stays valid after the return. TOpenDialog is not
// listed; it appears only as the parent class of TSaveDialog.
std::span<const TClassInfo* const> CommonDialogClasses() {
  static const TClassInfo* const classes[] = {&TSaveDialog::StaticClass(), &TColorDialog::StaticClass()};
  return classes;
}

}  // namespace qv
