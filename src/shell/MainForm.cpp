/*
 * Runs the program's main MDI window: its file dialogs, bars, pop-up menus, system messages,
 * closing and captions. The constructor makes the child objects and hooks the application's idle,
 * message and exception calls, and the destructor takes the hooks back. Whatever hangs on the
 * window handle, such as the timers and the clipboard listener, is set up in CreateWindowHandle
 * and undone in DestroyWindowHandle, because the handle can be replaced while the form lives on.
 * Handlers that change what the interface shows mark it stale and call InvalidateUI. Features
 * outside the window are reached through IMainWindowParts, the command shell and the document
 * host.
 */
#include "shell/MainForm.h"

#include "platform/clipboard/DragDrop.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "document/editing/Clipboard.h"
#include "document/editing/Paste.h"
#include "document/model/ColorManager.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "docwindow/DocForm.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/Constant.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FileUtils.h"
#include "foundation/GeneralOptions.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Resample.h"
#include "foundation/Resources.h"
#include "foundation/Startup.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/UiHelpers.h"
#include "foundation/FileNames.h"
#include "foundation/Version.h"
#include "document/model/SharedResources.h"
#include "document/model/DocFlags.h"
#include "framework/ComboBoxes.h"
#include "framework/WorkArea.h"
#include "framework/CommonDialogs.h"
#include "framework/Forms.h"
#include "framework/SimpleControls.h"
#include "framework/commdlg/CommDlg.h"
#include "generated/CommandIds.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/shell/Shell.h"
#include "platform/threads/TerminationSignals.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/FileDialogs.h"

namespace qv {

namespace {

TMainForm* gMainForm = nullptr;
IMainWindowParts* gMainParts = nullptr;

// Descriptions and patterns alternate between the bars. The "All Picture Types" row repeats the
// patterns of the rows above it, so a new type has to be added in both places.
constexpr const char* kPictureFilter =
    "Windows Bitmaps (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile "
    "(*.wmf)|*.wmf|JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServe GIF "
    "(*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|Tag Image File Format "
    "(*.tif;*.tiff)|*.tif;*.tiff|Kodak Photo CD (*.pcd)|*.pcd|Zsoft Paint Brush "
    "(*.pcx)|*.pcx|Truevision Targa (*.tga)|*.tga|All Picture Types|*.bmp;*.emf;*.wmf;*.jpg;"
    "*.jpeg;*.gif;*.png;*.tif;*.tiff;*.pcd;*.pcx;*.tga|All Files (*.*)|*.*";
// The first seven rows of the picture filter: the types pictures are saved as.
constexpr const char* kSavePictureFilter =
    "Windows Bitmaps (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile "
    "(*.wmf)|*.wmf|JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServe GIF "
    "(*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|Tag Image File Format "
    "(*.tif;*.tiff)|*.tif;*.tiff";
constexpr const char* kProjectFilter = "Quorvane Document Project (*.qvpj)|*.qvpj";
constexpr uint32_t kSaveOptions = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn;
constexpr uint32_t kOpenOptions = ofAllowMultiSelect | ofPathMustExist | ofFileMustExist;

// The bars' resources come first in the slot list; the others take free slots as asked.
constexpr std::array<const char*, 5> kNamedSlots{"TBAR", "DOCBAR", "STATBAR", "STATBAR_SPLCHCK",
                                                 "STATBAR_WRITINGDATA"};

constexpr const char* kFirstRunQuestion =
    "Thanks for installing Quorvane Word Processor.\r\rYou might want to set up Quorvane right "
    "away to suit your own tastes. This will take only a couple of minutes.\r";
constexpr const char* kFirstRunLater =
    "You can always personalize Quorvane to your liking through the \"View\" and \"Tools\" "
    "commands of the main menu at the top of the Quorvane window. You can also right-click "
    "various GUI elements for additional settings.";

// The dialog is made with the given owner and always gets kOpenOptions, so several files can be
// chosen at once, each of which must exist. The title and extension are the only differences
// between plain callers; picture selects the dialog class with the picture preview.
TOpenDialog* MakeOpenDialog(TComponent* owner, const char* ext, const std::string& filter,
                            const char* title, bool picture = false) {
  // The extended dialogs: the folder history row and the preview pane.
  TOpenDialog* dialog = picture ? new TOpenPictureDialog(owner) : new TExOpenDialog(owner);
  dialog->SetDefaultExt(ext);
  dialog->SetFilter(filter);
  dialog->SetTitle(title);
  dialog->SetOptions(kOpenOptions);
  return dialog;
}

TSaveDialog* MakeSaveDialog(TComponent* owner, const char* ext, const std::string& filter,
                            const char* title, bool picture = false) {
  TSaveDialog* dialog = picture ? new TSavePictureDialog(owner) : new TExSaveDialog(owner);
  dialog->SetDefaultExt(ext);
  dialog->SetFilter(filter);
  dialog->SetTitle(title);
  dialog->SetOptions(kSaveOptions);
  return dialog;
}

// Size is the height of a top or bottom bar and the width of a bar at a side, as the alignment
// sets the other dimension. A bar starts hidden, so GetDocumentAreaSize takes no room off for it
// until something shows it.
TPanel* MakeBar(TMainForm* form, TAlign align, int32_t size) {
  auto* bar = new TPanel(form);
  bar->SetParent(form);
  bar->SetAlign(align);
  if (align == alTop || align == alBottom)
    bar->SetHeight(size);
  else
    bar->SetWidth(size);
  bar->SetBevelOuter(bvNone);
  bar->SetVisible(false);
  return bar;
}

// A child window of the window (at any depth) with the control id; 0 when none.
win::HWND FindControlById(win::HWND parent, int id) {
  // Depth first: each child is tested before its own descendants and before its next sibling, and
  // the first match ends the search.
  for (win::HWND child = win::GetWindow(parent, win::GW_CHILD); child;
       child = win::GetWindow(child, win::GW_HWNDNEXT)) {
    if (win::GetDlgCtrlID(child) == id) return child;
    if (win::HWND inner = FindControlById(child, id)) return inner;
  }
  return win::HWND();
}

}  // namespace

// Never null: without installed parts the callers get a static object of the base interface, so
// they need no check of their own. The reference should not be kept, as SetMainWindowParts can
// change the answer.
IMainWindowParts& MainWindowParts() {
  static IMainWindowParts defaults;
  return gMainParts ? *gMainParts : defaults;
}
// Gives back the parts installed before, so that a caller can put them in place again. Only the
// pointer is held here: the object must outlive its installation.
IMainWindowParts* SetMainWindowParts(IMainWindowParts* parts) { return std::exchange(gMainParts, parts); }

// Null before the main window is constructed and again once its destructor has begun.
TMainForm* GetMainForm() { return gMainForm; }

// Built once, on the first call, and chained to the table of TCommandForm. Handlers here that pass
// a message to Inherited give this table, so that the lookup goes on with the parent class.
const TMessageTable& TMainForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_TIMER, TMainForm, WMTimer),
      QV_MESSAGE(WM_STARTUPWORK, TMainForm, WMStartupWork),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGING, TMainForm, WMWindowPosChanging),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TMainForm, WMWindowPosChanged),
      QV_MESSAGE(win::WM_GETMINMAXINFO, TMainForm, WMGetMinMaxInfo),
      QV_MESSAGE(win::WM_SYSCOLORCHANGE, TMainForm, WMSysColorChange),
      QV_MESSAGE(win::WM_FONTCHANGE, TMainForm, WMFontChange),
      QV_MESSAGE(win::WM_ACTIVATEAPP, TMainForm, WMActivateApp),
      QV_MESSAGE(win::WM_QUERYENDSESSION, TMainForm, WMQueryEndSession),
      QV_MESSAGE(WM_DROPFILES, TMainForm, WMDropFiles),
      QV_MESSAGE(win::WM_HOTKEY, TMainForm, WMHotKey),
  };
  static const TMessageTable table = MessageTableOf<TCommandForm>(entries);
  return table;
}

TMainForm::TMainForm(TComponent* owner) : TCommandForm(owner) {
  // The form: an MDI frame of 592 x 434 client pixels without scroll bars, captioned with
  // the application's title.
  SetFormStyle(fsMDIForm);
  SetClientWidth(592);
  SetClientHeight(434);
  HorzScrollBar()->SetVisible(false);
  VertScrollBar()->SetVisible(false);
  SetCaption(kProgramName);
  OnCloseQuery = [this](TControl* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  // Set before the dialogs and bars are made, so code they run during construction already finds
  // the window through GetMainForm.
  gMainForm = this;

  OpenDocDlg = MakeOpenDialog(this, "rtf", {}, "Open Document");
  OpenPicDlg = MakeOpenDialog(this, "", kPictureFilter, "Open Picture", true);
  SaveAsDlg = MakeSaveDialog(this, "rtf", {}, "");
  SaveAsDlg->OnTypeChange = [this](TCommonDialog* sender) { SaveAsDlgTypeChange(sender); };
  SavePictDlg = MakeSaveDialog(this, "bmp", kSavePictureFilter, "Save Picture As", true);
  SavePictDlg->OnTypeChange = [this](TCommonDialog* sender) { SavePictDlgTypeChange(sender); };
  SaveAsZipDlg = MakeSaveDialog(this, "zip", "Zip Files (*.zip)|*.zip|", "Save Document(s) As Zip...");
  SaveAsWebDlg = MakeSaveDialog(this, "htm", "Web Page (*.htm; *.html)|*.htm;*.html",
                                "Save Document As Web Page...");
  SaveAsEbookDlg = MakeSaveDialog(this, "epub", "eBook (*.epub)|*.epub", "Save Document As eBook...");
  OpenDocProjectDlg = MakeOpenDialog(this, "qvpj", kProjectFilter, "Open Document Project");
  SaveDocProjectDlg = MakeSaveDialog(this, "qvpj", kProjectFilter, "Save Document Project As...");
  // The dialogs that never show a document preview.
  for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(SaveAsZipDlg), static_cast<TOpenDialog*>(SaveAsWebDlg),
                              static_cast<TOpenDialog*>(SaveAsEbookDlg), OpenDocProjectDlg,
                              static_cast<TOpenDialog*>(SaveDocProjectDlg)})
    dialog->WithPreview = false;

  band_ = MakeBar(this, alTop, 28);
  docBar_ = MakeBar(this, alTop, 24);
  statusBar_ = MakeBar(this, alBottom, 22);
  // The panels belong to the status bar made just above, so this cannot come earlier.
  CreateStatusPanels();

  if (TApp* app = Application()) {
    app->OnIdle = [this] { IdleHandler(); };
    // An opener that ends (a folder or file handed to the desktop) wakes the loop, so that the
    // idle handler reports its result at once, not at the next key or pointer move.
    shell::Shell().SetResultNotice([wake = app->Handle()] { win::PostMessageA(wake, win::WM_NULL, 0, 0); });
    app->OnException = [this](void* sender, const std::exception& error) { ExceptionHandler(sender, error); };
    app->OnMessage = [this](win::MSG& message, bool& handled) { AppMessage(message, handled); };
  }
  // Automatic saving counts from the window's construction rather than from tick zero.
  lastAutoSaveTick_ = CurrentTickCount();
  ChooseFrameColor();
  // Reserves the first five slots by name; an empty name marks a slot as free for
  // ResourcePopupMenu. CreateMenus uses indexes 0 to 2 directly and so relies on the order of
  // kNamedSlots.
  for (size_t i = 0; i < kNamedSlots.size(); ++i) popupNames_[i] = kNamedSlots[i];
}

TMainForm::~TMainForm() {
  // The test keeps a window that is going away from clearing the pointer when another one has
  // already taken its place.
  if (gMainForm == this) gMainForm = nullptr;
  ForgetStatusPanels();
  // The window goes in the base destructor, where this class's DestroyWindowHandle no
  // longer runs: the clipboard watch is left here.
  LeaveClipboardChain();
  deferredMessages_.clear();
  if (TApp* app = Application()) {
    app->OnMessage = nullptr;
    app->OnIdle = nullptr;
    shell::Shell().SetResultNotice(nullptr);
    app->OnException = nullptr;
  }
  // The pop-up list and the command manager hold plain pointers to the menu. Both must let go
  // before the menu disappears with its owner; the manager is touched only if it still uses this
  // very menu.
  if (mainMenu_) {
    PopupList().Remove(mainMenu_);
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager()); manager && manager->MainMenu() == mainMenu_)
      manager->SetMainMenu(nullptr);
  }
}

void TMainForm::ChooseFrameColor() {
  // Without visual themes and with the newest common controls: the button face.
  SetColor(clBtnFace);
}

// Clearing commandBarsBuilt_ marks the bars as out of date, and InvalidateUI asks for the refresh,
// so nothing is rebuilt inside the theme notice itself.
void TMainForm::ThemeChanged() {
  ChooseFrameColor();
  commandBarsBuilt_ = false;
  InvalidateUI();
}

// One length, scaled for the screen's resolution, that WMWindowPosChanging applies to the width
// and the height alike.
int32_t TMainForm::MinimumWindowSize() {
  return ScaleByScreenDpi(kMinMainWindowSize);
}

// ---- Window handle ----------------------------------------------------------------------------

void TMainForm::CreateWindowHandle(const TCreateParams& params) {
  // The base class makes the handle, so everything below has to come after it. All of it is bound
  // to this one handle and is done again for each new one.
  TCommandForm::CreateWindowHandle(params);
  win::SetPropA(Handle(), kInstanceProperty, win::HANDLE(1));
  // Dropped files arrive as WM_DROPFILES while the "Drag&Drop" option is on.
  clip::DragAcceptFiles(Handle(), Options().Edit.DragDrop);
  // Only the timers not marked WhileWork start with the window. The others are started when there
  // is work, and workTimers_ begins at zero because a new handle has none of them running.
  workTimers_ = 0;
  for (const TMainTimer& timer : kMainTimers)
    if (!timer.WhileWork) SetTimer(timer.Id, timer.Interval);
  // A change notice that arrives while the listener is being added is no new clipboard content.
  // With the flag set, NoteClipboardChange records the sequence number but does not announce a
  // change.
  joiningChain_ = true;
  JoinClipboardChain();
  joiningChain_ = false;
  // A window made again (full screen changes the border style) takes over the termination
  // signals' close from the one it replaces, with a close already posted to that one.
  if (std::exchange(closesOnTermination_, false)) platform::SetTerminationWindow(Handle().Value);
  if (std::exchange(closePosted_, false)) win::PostMessageA(Handle(), win::WM_CLOSE, 0, 0);
}

void TMainForm::DestroyWindowHandle() {
  // Asked while the handle still exists. The answer is kept in the form, which outlives the
  // window, and CreateWindowHandle consumes it with std::exchange so that it holds for one
  // replacement only.
  closesOnTermination_ = platform::TerminationWindow() == Handle().Value;
  if (closesOnTermination_) {
    // A signal from now on waits for the new window; one that came before has posted its
    // close to this window, which would go with it.
    platform::BeginTerminationWindowChange();
    win::MSG posted{};
    closePosted_ = win::PeekMessageA(posted, Handle(), win::WM_CLOSE, win::WM_CLOSE, win::PM_REMOVE);
  }
  // Kills the WhileWork timers as well, whether or not they run. Timers, clipboard listener and
  // window property all go before the base call, after which the handle can no longer be used.
  for (const TMainTimer& timer : kMainTimers) KillTimer(timer.Id);
  workTimers_ = 0;
  LeaveClipboardChain();
  win::RemovePropA(Handle(), kInstanceProperty);
  TCommandForm::DestroyWindowHandle();
}

// The clipboard-viewer chain becomes a change listener of the platform's clipboard: a change
// arrives as the chain's notice would.
void TMainForm::JoinClipboardChain() {
  // A listener number below zero means not joined, so a second call adds no second listener.
  // LeaveClipboardChain restores -1, which lets both DestroyWindowHandle and the destructor call
  // it.
  if (clipboardListener_ >= 0) return;
  clipboardListener_ = clip::Clipboard().AddChangeListener([this] { NoteClipboardChange(); });
  clipboardSequence_ = clip::Clipboard().SequenceNumber();
}

void TMainForm::LeaveClipboardChain() {
  if (clipboardListener_ < 0) return;
  clip::Clipboard().RemoveChangeListener(clipboardListener_);
  clipboardListener_ = -1;
}

void TMainForm::NoteClipboardChange() {
  TApp* app = Application();
  // Nothing is announced while the program ends or the exception guard is up. Otherwise the
  // sequence number is noted first, then the command manager is told, the tick timer started and a
  // refresh requested; the clipboard's content is not read here.
  if (!(app && app->Terminated()) && !ExceptionGuard()) {
    clipboardSequence_ = clip::Clipboard().SequenceNumber();
    if (!joiningChain_) {
      CommandManager().AddFlags(cmfClipboardChanged);
      clipboardChanged_ = true;
      StartTickTimer();
      InvalidateUI();
    }
  }
  lastClipboardChange_ = 0;
}

// ---- Menus ----------------------------------------------------------------------------------

void TMainForm::CreateMenus() {
  // The main menu is made once, so a repeated call keeps the existing one. Items are loaded before
  // the menu is bound, since binding works on the items present, and the menu is attached to the
  // window last, when it is complete.
  if (!mainMenu_) {
    mainMenu_ = new TMainMenu(this);
    LoadMenuItemsInto(mainMenu_->Items(), "MAIN");
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->BindMenu(mainMenu_);
    PopupList().Add(mainMenu_);
    SetMenu(mainMenu_);
  }
  // Slots 0 to 2 carry these names in kNamedSlots. Filling a slot under another name would make
  // ResourcePopupMenu return the wrong menu for it.
  GetResourcePopupMenu(popups_[0], "TBAR");
  GetResourcePopupMenu(popups_[1], "DOCBAR");
  GetResourcePopupMenu(popups_[2], "STATBAR");
}

// Makes the menu on first use and keeps it in the caller's slot; a filled slot is returned as it
// is, without looking at the name. The form is the menu's owner, so callers must not delete the
// result.
TPopupMenu* TMainForm::GetResourcePopupMenu(TPopupMenu*& slot, const std::string& name) {
  if (slot) return slot;
  auto* menu = new TPopupMenu(this);
  LoadMenuItemsInto(menu->Items(), name);
  // The items are brought up to date each time the menu opens. The command manager is looked up at
  // that moment and not captured, so a manager replaced since the menu was made does no harm.
  menu->OnPopup = [](TPopupMenu* sender) {
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->UpdateMenu(sender);
  };
  if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->BindMenu(menu);
  slot = menu;
  return menu;
}

// Finds a menu by resource name, or gives it a slot. Null means that there is no such menu
// resource or that every slot is taken; a caller has to expect both.
TPopupMenu* TMainForm::ResourcePopupMenu(const std::string& name) {
  if (ResourceData(name, "_MENU").Size == 0) return nullptr;
  int32_t free = -1;
  for (int32_t i = 0; i < kPopupSlots; ++i) {
    if (popupNames_[static_cast<size_t>(i)] == name) return GetResourcePopupMenu(popups_[static_cast<size_t>(i)], name);
    // Only the first free slot is remembered and the search goes on, because the name may already
    // own a later slot. Stopping here could build the same menu twice.
    if (free < 0 && popupNames_[static_cast<size_t>(i)].empty()) free = i;
  }
  if (free < 0) return nullptr;
  popupNames_[static_cast<size_t>(free)] = name;
  return GetResourcePopupMenu(popups_[static_cast<size_t>(free)], name);
}

TPopupMenu* TMainForm::PopupSlot(int32_t index) const {
  return index >= 0 && index < kPopupSlots ? popups_[static_cast<size_t>(index)] : nullptr;
}

// The menus are bound to the manager present when they were made. This binds them to the current
// one, and does nothing when CommandManager() is not a TCommandManager.
void TMainForm::BindAllMenus() {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  if (!manager) return;
  manager->BindMenu(mainMenu_);
  for (TPopupMenu* menu : popups_) manager->BindMenu(menu);
}

// ---- Window procedure and the application's message hook -------------------------------------

void TMainForm::WndProc(TMessageRecord& message) {
  // Owner-drawn items of the menu bar and the menu loop's messages go to the pop-up list.
  const bool menuMessage =
      ((message.Msg == win::WM_DRAWITEM || message.Msg == win::WM_MEASUREITEM) && message.WParam == 0) ||
      message.Msg == win::WM_MENUSELECT || message.Msg == win::WM_MENUCHAR || message.Msg == 0xB015;
  // The pop-up list works on a copy. A non-zero result means it dealt with the message; otherwise
  // the original goes on to the base class unchanged by the attempt.
  if (menuMessage && mainMenu_ && PopupList().Window()) {
    TMessageRecord copy = message;
    PopupList().WndProc(copy);
    if (copy.Result != 0) {
      message.Result = copy.Result;
      return;
    }
  }
  TCommandForm::WndProc(message);
}

void TMainForm::AppMessage(win::MSG& message, bool& handled) {
  // Key and mouse input restarts the tick of the last user input.
  if ((message.message >= win::WM_KEYFIRST && message.message <= win::WM_KEYLAST) ||
      (message.message >= win::WM_MOUSEFIRST && message.message <= win::WM_MOUSELAST))
    NoteUserInput();
  // Handled is only ever raised here, never cleared, so a decision already made by the caller
  // stands.
  if (CommandManager().HandleClipboardMessage(message.message)) handled = true;
  // The user switched the keyboard layout: text typed next takes the new layout's language in
  // every open document, whatever the language at its caret.
  if (message.message == win::WM_INPUTLANGCHANGEREQUEST)
    for (TDoc* doc : CommandShell().Documents()) doc->SetFlag(dfUntouched, true);
}

// ---- Position messages ------------------------------------------------------------------------

void TMainForm::WMWindowPosChanging(TMessageRecord& message) {
  TApp* app = Application();
  if (!(app && app->Terminated()) && !ExceptionGuard()) {
    auto* pos = reinterpret_cast<win::WINDOWPOS*>(message.LParam);
    // With SWP_NOSIZE the cx and cy fields carry no valid size and must not be touched. Otherwise
    // the size is corrected in place, before the system applies it.
    if (pos && !(pos->flags & win::SWP_NOSIZE)) {
      const int32_t minimum = MinimumWindowSize();
      pos->cx = std::max(pos->cx, minimum);
      pos->cy = std::max(pos->cy, minimum);
      // The shared service bitmap grows with the window.
      if (TServiceBitmap* bitmap = SharedServiceBitmap();
          bitmap && (pos->cx > bitmap->Width || pos->cy > bitmap->Height)) {
        // The 32 spare pixels save a new surface at every small step while the window is being
        // enlarged, and the bitmap never shrinks. A bitmap of 800 x 600 and a window of 1000 x 500
        // give 1032 x 600; the next surface is due when the width passes 1032 or the height passes
        // 600.
        bitmap->Width = std::max(bitmap->Width, pos->cx + 32);
        bitmap->Height = std::max(bitmap->Height, pos->cy + 32);
        bitmap->CreateSurface();
      }
    }
  }
  Inherited(ClassMessages(), message);
}

void TMainForm::WMWindowPosChanged(TMessageRecord& message) {
  TApp* app = Application();
  if (!(app && app->Terminated()) && !ExceptionGuard()) {
    auto* pos = reinterpret_cast<win::WINDOWPOS*>(message.LParam);
    if (pos) {
      win::MONITORINFO info;
      win::HMONITOR monitor = win::MonitorFromWindow(Handle(), win::MONITOR_DEFAULTTOPRIMARY);
      if (win::GetMonitorInfoA(monitor, &info)) {
        // At least 1, as both values are divisors below.
        const int32_t width = std::max<int32_t>(1, info.rcMonitor.Width());
        const int32_t height = std::max<int32_t>(1, info.rcMonitor.Height());
        // Rounds down for negative coordinates too, where plain division would round towards zero.
        // On a monitor 1920 wide, a window at x = -1000 with width 800 has its centre at -600: the
        // result is -1, so the origin is -1920, while plain division would give 0.
        auto floorDiv = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        screenOrigin_ = {floorDiv(pos->x + pos->cx / 2, width) * width,
                         floorDiv(pos->y + pos->cy / 2, height) * height};
      }
    }
  }
  Inherited(ClassMessages(), message);
}

void TMainForm::WMGetMinMaxInfo(TMessageRecord& message) {
  // The base class runs first, because the steps below adjust the values it leaves in the record.
  // Outside a maximized full-screen window its answer stands.
  Inherited(ClassMessages(), message);
  if (!fullScreen_ || WindowState() != wsMaximized) return;
  auto* info = reinterpret_cast<win::MINMAXINFO*>(message.LParam);
  if (!info) return;
  // The finished answer is reused as long as maxInfoValid_ is set. A change of FS_GUI or of the
  // monitor takes effect here only after that flag has been cleared.
  if (maxInfoValid_) {
    *info = maxInfo_;
    return;
  }
  // Bit 7 replaces the whole monitor by its work area. The two tests further down are independent
  // of it and of each other: 0x80 alone takes all three steps, 0x02 only the menu step, and 0x01
  // none.
  const uint8_t gui = Options().View.FS_GUI;
  if (gui & 0x80) {
    win::MONITORINFO monitor;
    if (win::GetMonitorInfoA(win::MonitorFromWindow(Handle(), win::MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      info->ptMaxPosition = {screenOrigin_.X + monitor.rcWork.Left, screenOrigin_.Y + monitor.rcWork.Top};
      info->ptMaxSize = {monitor.rcWork.Width(), monitor.rcWork.Height()};
    }
  }
  // There is no task bar to ask: it never auto-hides.
  if ((gui & 0x7F) == 0) {
    const int32_t frameX = win::GetSystemMetrics(win::SM_CXFRAME);
    const int32_t frameY = win::GetSystemMetrics(win::SM_CYFRAME);
    info->ptMaxPosition.X -= frameX;
    info->ptMaxSize.X += frameX;
    info->ptMaxSize.X += frameX;
    info->ptMaxSize.Y += frameY;
  }
  if ((gui & 0x01) == 0) {
    // Moves the top edge up by the menu's height and adds the same to the height, so the menu
    // leaves the screen while the bottom edge stays. With a menu metric of 20 both change by 18.
    const int32_t menu = win::GetSystemMetrics(win::SM_CYMENU) - 2;
    info->ptMaxPosition.Y -= menu;
    info->ptMaxSize.Y += menu;
  }
  maxInfo_ = *info;
  maxInfoValid_ = true;
}

void TMainForm::MinimiseForPrintTo() {
  // The placement is read before the flag is set, since PlacementState answers from the stored
  // value afterwards. A second call must not read it again, or it would record the minimized state
  // made by the first.
  if (!printToRun_) printToState_ = PlacementState();
  printToRun_ = true;
  SetWindowState(wsMinimized);
}

// 2 is maximized, 1 minimized and 0 normal. During a print-to run it reports the state from before
// the window was minimized for it, so that the temporary state is not taken for the user's choice.
int32_t TMainForm::PlacementState() const {
  if (printToRun_) return printToState_;
  return WindowState() == wsMaximized ? 2 : WindowState() == wsMinimized ? 1 : 0;
}

void TMainForm::WMSysColorChange(TMessageRecord& message) {
  // The palettes read the system colours again; the shared surface is made anew.
  ColorManager().ApplyScheme();
  if (TServiceBitmap* bitmap = SharedServiceBitmap()) bitmap->CreateSurface();
  Inherited(ClassMessages(), message);
}

void TMainForm::WMFontChange(TMessageRecord& message) {
  // The font list is read again before the symbol window is told and the bars are marked for
  // rebuilding, so both find the new fonts.
  if (TFontManager* fonts = FontManager()) fonts->Refresh();
  if (SymbolWindowFontsChanged) SymbolWindowFontsChanged();
  commandBarsBuilt_ = false;
  InvalidateUI();
  Inherited(ClassMessages(), message);
}

void TMainForm::WMActivateApp(TMessageRecord& message) {
  // WParam is non-zero when the program becomes active. System hot keys are held only while it is,
  // because a registered key is taken from all other programs. Favourites and the clip library may
  // have changed on disk meanwhile, so both are marked for another look.
  if (message.WParam) {
    CommandManager().AddFlags(cmfFavouritesChanged);
    MainWindowParts().MarkClipLibraryForRescan();
    InvalidateUI();
    CommandShell().RegisterSystemHotKeys();
  } else if (TApp* app = Application(); !(app && app->Terminated())) {
    CommandShell().UnregisterSystemHotKeys();
    DocFormHost().CancelFragmentPreview();
  }
  Inherited(ClassMessages(), message);
}

void TMainForm::WMQueryEndSession(TMessageRecord& message) {
  // The session may end only if the close query agrees; a refusal leaves options and documents as
  // they are. Options are saved while the documents are still open.
  if (CloseQuery()) {
    OptionsHolder().SaveAll();
    // A copy of the list, as closing a document changes the shell's own. It is walked from the
    // last document to the first.
    std::vector<TDoc*> docs = CommandShell().Documents();
    for (auto it = docs.rbegin(); it != docs.rend(); ++it) DocFormHost().CloseDocument(**it);
    message.Result = 1;
  } else {
    message.Result = 0;
  }
}

// ---- Timers and the deferred start-up message -----------------------------------------------

// WMTimer: MainFormTimers.cpp.

void TMainForm::WMStartupWork(TMessageRecord& message) {
  (void)message;
  // Start-up ends here, before anything below can show a window or run a message loop.
  SetStartupFlag(false);
  if (SwitchPresent(swShutDown)) {
    Close();
    return;
  }
  if (docBar_) docBar_->Invalidate();
  if (band_) band_->Invalidate();
  TInternalOptions& internal = Options().Internal;
  if (internal.RunCount == 0 || internal.ForcePersonalization) {
    // Cleared before the question is asked, so a forced personalization is offered once, whatever
    // the answer.
    internal.ForcePersonalization = false;
    ++personalizationAsked_;
    int32_t answer;
    {
      // The two button texts and the double width hold for this one question.
      struct TRestore {
        std::string Yes, No;
        ~TRestore() {
          SetMsgButtonCaption(mbYes, Yes);
          SetMsgButtonCaption(mbNo, No);
          SetWideMessageButtons(false);
        }
      } restore{MsgButtonCaption(mbYes), MsgButtonCaption(mbNo)};
      SetMsgButtonCaption(mbYes, "Yes, let's do it right now");
      SetMsgButtonCaption(mbNo, "No, I will do it later");
      SetWideMessageButtons(true);
      answer = ShowMessageBox(kFirstRunQuestion, mkConfirmation, kButtonsYesNo);
    }
    // The program was closed while the question was up (a termination signal closes the main
    // window through its close query): nothing more is shown or started.
    if (TApp* app = Application(); app && app->Terminated()) return;
    if (answer == mrYes)
      MainWindowParts().StartQuickPersonalization();
    else
      ShowInformation(kFirstRunLater);
  }
}

// ---- Close query ------------------------------------------------------------------------------

void TMainForm::FormCloseQuery(TControl* sender, bool& canClose) {
  (void)sender;
  // Stays false on every early return and turns true only at the end, when all the questions have
  // been passed. CanClose is only ever set to false here, so the shut-down switch leaves the
  // caller's value as it came.
  closeAccepted_ = false;
  if (SwitchPresent(swShutDown)) return;
  if (ModalPopupShowing) {  // the pop-up's run goes on over the open documents
    canClose = false;
    return;
  }
  closeQueryRunning_ = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{closeQueryRunning_};
  IMainWindowParts& parts = MainWindowParts();
  TClipboardManager* clipboard = ClipboardManager();
  // The order matters, as each test runs only if those before it let the close go on: no clipboard
  // question while toolbars are being customized, and no project written after the user has
  // declined at the clipboard question.
  if (parts.CustomizingToolbars() || (clipboard && !clipboard->ConfirmExit()) ||
      (!parts.ProjectFileName().empty() && !parts.WriteProject())) {
    canClose = false;
    return;
  }
  if (!parts.RestartRequested()) parts.RunUpdateCheckWhenDue();
  // Full screen is left only once the close is certain; a refused close leaves the window as the
  // user had it.
  if (fullScreen_) CommandManager().ExecuteCommand(cmd::FullScreen);
  closeAccepted_ = true;
}

// ---- Captions ---------------------------------------------------------------------------------

void TMainForm::UpdateProjectCaption() {
  // The caption is always built from baseCaption_, so repeated calls do not pile up project names.
  // A project file Book.qvpj adds - [Project "Book"]; only the last dot and what follows it are
  // cut.
  const std::string project = MainWindowParts().ProjectFileName();
  if (project.empty()) {
    SetCaption(baseCaption_);
  } else {
    std::string name = ExtractFileNamePart(project);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    SetCaption(baseCaption_ + " - [Project \"" + name + "\"]");
  }
  // The title is drawn in the window's frame, so the frame is asked to paint at once; before the
  // handle exists there is nothing to paint.
  if (HandleAllocated()) win::SendMessageA(Handle(), win::WM_NCPAINT, 1, 0);
}

void TMainForm::UpdateDocCaptions() {
  const bool fullPaths = Options().General.FullPaths;
  for (TDoc* doc : CommandShell().Documents()) {
    if (!doc) continue;
    // The measuring function gives 0 and the limit is INT32_MAX, so no path is ever too wide here;
    // only the full-paths option shapes the name.
    std::string name = ShortDisplayPath(
        doc->FileName, [](const std::string&) { return 0; }, INT32_MAX, fullPaths);
    // The clip bank, which has no file of its own until it is saved, goes by its title.
    if (doc->Flag(dfInternal) && name.empty()) name = kClipBankTitle;
    // One suffix at most, the first that applies: a document opened from a copy shows "(copy)"
    // even if it is read-only as well.
    if (doc->Flag(dfOpenedFromCopy))
      name += " (copy)";
    else if (doc->Flag(dfReadOnlyOpen))
      name += " (read-only)";
    else if (doc->Flag(dfRestored))
      name += " (restored)";
    MainWindowParts().SetDocumentCaption(*doc, name);
  }
  // Menus that list recent or open documents show these names, so both lists are flagged as
  // changed along with the captions.
  CommandManager().AddFlags(static_cast<uint32_t>(cmfRecentListChanged) | static_cast<uint32_t>(cmfOpenDocumentsChanged));
  InvalidateUI();
}

// Widths are measured on this window's canvas, so the result fits text drawn in the same font.
std::string TMainForm::FitPathToWidth(const std::string& path) {
  TCanvas& canvas = GetCanvas();
  return ShortDisplayPath(
      path, [&canvas](const std::string& text) { return canvas.MeasureTextWidth(text); },
      MaxPathDisplayWidth() + 50, true);
}

TSize TMainForm::GetDocumentAreaSize() {
  // An installed hook that returns true decides the size. Otherwise, or when it returns false,
  // only the visible bars are subtracted: a client area of 592 x 434 with bars of 28, 24 and 22
  // leaves 592 x 360. The height never goes below 0.
  if (TSize size{}; DocumentAreaSize && DocumentAreaSize(size)) return size;
  const TRect client = GetClientRect();
  int32_t height = client.Height();
  for (TPanel* bar : {band_, docBar_, statusBar_})
    if (bar && bar->Visible()) height -= bar->Height();
  return {client.Width(), std::max(0, height)};
}

// Centres the form on the main window and leaves the given number of status-bar rows free below
// it. With the window's bottom at 600, rows of 22, two rows and a form 100 high, its top is at
// 456. A status bar without height counts as 22.
void TMainForm::PlaceFormAtBottom(TForm& form, int32_t rows) {
  rows = std::clamp(rows, 0, 127);
  const TRect bounds = GetBoundsRect();
  const int32_t rowHeight = statusBar_ && statusBar_->Height() > 0 ? statusBar_->Height() : 22;
  form.SetBounds(bounds.Left + (bounds.Width() - form.Width()) / 2,
                 bounds.Bottom - rows * rowHeight - form.Height(), form.Width(), form.Height());
  // A main window reaching past the screen's edge places no window there.
  KeepInsideWorkArea(form);
}

void TMainForm::HideFloatingForms() {
  // The floating windows (find and replace, Go To; overused words once it exists) hide with
  // the dispatcher's; Insert Symbol through its own hook.
  if (HideFloatingFormsHook) HideFloatingFormsHook();
  if (HideSymbolWindow) HideSymbolWindow();
  CommandShell().CloseCompletionPopups();
}

void TMainForm::DrawUnderlineStyleItem(TComboBox& combo, int32_t index, uint32_t state,
                                       const TRect& rect) {
  (void)state;
  TCanvas& canvas = combo.Canvas();
  // The background is filled with the combo's present brush, so this has to come before the brush
  // takes the font colour for the line sample.
  canvas.FillRectangle(rect);
  canvas.Brush().ApplyColor(canvas.Font().ColorValue());
  const int32_t inset = ScaleForDpi(4);
  TRect inner{rect.Left + inset, rect.Top + inset, rect.Right - inset, rect.Bottom - inset};
  if (index != -1 && combo.Items()) {
    // The item's object pointer is no address: it carries the number of the underline kind and
    // must not be dereferenced or freed. Index -1, no item, leaves just the background.
    const auto kind = static_cast<int>(reinterpret_cast<intptr_t>(combo.Items()->GetObject(index)));
    DrawUnderlinePreview(canvas, inner, kind, false);
  }
}

// ---- Save dialogs -----------------------------------------------------------------------------

void TMainForm::ChangeDialogExtension(TCommonDialog* sender, const std::string& extension) {
  // Tries the foreground window first, then the parent of the sender's handle, or the handle
  // itself when it has no parent. If no file name field is found, the name is left alone.
  win::HWND dialog = win::GetForegroundWindow();
  win::HWND edit = dialog ? FindControlById(dialog, commdlg::kIdFileNameEdit) : win::HWND();
  if (!edit && sender && sender->Handle()) {
    win::HWND parent = win::GetParent(sender->Handle());
    edit = FindControlById(parent ? parent : sender->Handle(), commdlg::kIdFileNameEdit);
  }
  if (edit && !extension.empty()) {
    char buffer[1024] = {};
    win::GetWindowTextA(edit, buffer, sizeof buffer);
    // Replaces what follows the last dot: "report.v2.rtf" with "htm" becomes "report.v2.htm", and
    // a name without a dot gets the extension added. An empty name stays empty, so no bare
    // extension appears in the field.
    std::string name = ExtractFileNamePart(buffer);
    if (!name.empty()) {
      const size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.resize(dot);
      name += "." + extension;
      win::SetWindowTextA(edit, name.c_str());
    }
  }
  TPoint mouse{};
  win::GetCursorPos(mouse);
  // Runs on every type change, even when the name was not touched. The sum is cut to its low byte:
  // 700 + 400 = 1100 gives 76.
  EncryptionManager().AddEntropy(static_cast<uint8_t>(mouse.X + mouse.Y));
}

void TMainForm::SaveAsDlgTypeChange(TCommonDialog* sender) {
  auto* dialog = dynamic_cast<TOpenDialog*>(sender);
  const int32_t format = FormatOfSaveFilterIndex(dialog ? dialog->GetFilterIndex() : 1);
  // A negative format has no extension; the empty string then passed on keeps
  // ChangeDialogExtension from altering the name.
  const char* ext = format >= 0 ? FormatExtension(static_cast<uint8_t>(format)) : nullptr;
  std::string extension = ext ? ext : "";
  // The cast to unsigned char is required, as std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ChangeDialogExtension(sender, extension);
}

void TMainForm::SavePictDlgTypeChange(TCommonDialog* sender) {
  // In the order of the rows of kSavePictureFilter; the two must change together. Filter rows
  // count from 1, so row 4, JPEG, takes kTypes[3], "jpg". A row outside 1 to 7 passes an empty
  // extension and leaves the name as typed.
  static constexpr const char* kTypes[] = {"bmp", "emf", "wmf", "jpg", "gif", "png", "tif"};
  auto* dialog = dynamic_cast<TOpenDialog*>(sender);
  const int32_t row = dialog ? dialog->GetFilterIndex() : 1;
  ChangeDialogExtension(sender, row >= 1 && row <= 7 ? kTypes[row - 1] : "");
}

}  // namespace qv
