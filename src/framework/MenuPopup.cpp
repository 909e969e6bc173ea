// Pop-up menus: showing one at a screen point and the pop-up list's utility window, which
// receives the messages of every shown pop-up menu.
#include <algorithm>

#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

// Shows pop-up menus and routes their messages. Every TPopupMenu registers with the shared
// TPopupList while it lives, and the list keeps one utility window as long as it has menus. Popup
// prepares and measures the items, fits the position to the monitor and tracks the menu with that
// window as its owner. Drawing, measuring and command messages then reach TPopupList::WndProc,
// which finds the menu concerned by command id or handle. When the menu loop ends, the component
// that opened the menu is recorded and reported.
const TClassInfo& TPopupMenu::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPopupMenu, TMenu>("TPopupMenu");
  return info;
}

namespace {

// Returns a reference so that the end of a menu loop can write it; outside code only reads it
// through LastPopupComponent.
TComponent*& LastPopupComponentSlot() {
  static TComponent* component = nullptr;
  return component;
}

// The main window's monitor (the application window's without a main form): the whole
// monitor and its work area, in screen coordinates.
struct TPopupMonitor {
  TRect Monitor;
  TRect Work;
};

TPopupMonitor PopupMonitorOfMainWindow() {
  win::HWND window;
  if (TApp* app = Application()) {
    if (app->MainForm() && app->MainForm()->HandleAllocated()) window = app->MainForm()->Handle();
    else window = app->Handle();
  }
  win::HMONITOR monitor =
      window ? win::MonitorFromWindow(window, win::MONITOR_DEFAULTTONEAREST) : 0;
  // Without a window or a monitor for it, the primary monitor is used.
  if (!monitor) monitor = win::MonitorFromPoint(TPoint{0, 0}, win::MONITOR_DEFAULTTOPRIMARY);
  win::MONITORINFO info;
  if (!win::GetMonitorInfoA(monitor, &info)) {
    // If the monitor cannot be queried, the primary screen's full size serves as both rectangles,
    // so the taskbar is not spared.
    const TRect screen{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                       win::GetSystemMetrics(win::SM_CYSCREEN)};
    return {screen, screen};
  }
  return {info.rcMonitor, info.rcWork};
}

// The screen top of a control's bounds.
int32_t ScreenTopOfControl(TControl* control) {
  if (TWinControl* parent = control->Parent())
    return parent->ClientToScreen(TPoint{control->Left(), control->Top()}).Y;
  if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->HandleAllocated()) {
    TRect r;
    win::GetWindowRect(windowed->Handle(), r);
    return r.Top;
  }
  return control->Top();
}

// A canvas on a borrowed device context with the menu font; the context's objects are put
// back when it goes.
class TMenuFontCanvas {
 public:
  explicit TMenuFontCanvas(gdi::HDC dc) {
    canvas_.AttachHandle(dc);
    canvas_.Font().AssignHandle(CreateMenuFont());
  }
  ~TMenuFontCanvas() {
    // The objects go back while the context is still attached; after detaching there would be
    // nothing to put them back into.
    canvas_.DeselectObjects();
    canvas_.AttachHandle(gdi::HDC());
  }
  TMenuFontCanvas(const TMenuFontCanvas&) = delete;
  TMenuFontCanvas& operator=(const TMenuFontCanvas&) = delete;
  TCanvas& Canvas() { return canvas_; }

 private:
  TCanvas canvas_;
};

bool IsTopLevelItem(TMenuItem* item) {
  // Direct items of a main menu have the menu itself as parent component; deeper ones have another
  // item.
  return dynamic_cast<TMainMenu*>(item->GetParentComponent()) != nullptr;
}

}  // namespace

TComponent* LastPopupComponent() { return LastPopupComponentSlot(); }

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {
  // A click on the root item runs OnPopup, the same path Popup takes directly.
  items_->OnClick = [this](TComponent* sender) { DoPopup(sender); };
  if (TApp* app = Application()) SetWindowHandle(app->Handle());
  PopupList().Add(this);
}

TPopupMenu::~TPopupMenu() { PopupList().Remove(this); }

void TPopupMenu::DoPopup(TComponent*) {
  if (OnPopup) OnPopup(this);
}

// Adds up heights within a column and keeps its widest item; a break closes the column and starts
// the next. Unscaled, two items of 100 x 20 and 80 x 20 give a column of 112 x 40 and a menu of
// 122 x 46.
TSize TPopupMenu::MeasuredSize() {
  // The visible items measured into columns.
  int32_t totalWidth = 0, totalHeight = 0, columnWidth = 0, columnHeight = 0;
  {
    const win::HWND window = PopupList().Window();
    const gdi::HDC dc = win::GetDC(window);
    {
      TMenuFontCanvas canvas(dc);
      for (int32_t i = 0; i < items_->GetCount(); ++i) {
        TMenuItem* item = items_->GetItem(i);
        // Hidden items take no room.
        if (!item->Visible()) continue;
        int32_t width = 0, height = 0;
        item->MeasureItem(canvas.Canvas(), width, false, height);
        if (item->Break() == mbNone) {
          width += ScaleForDpi(12);
          columnWidth = std::max(columnWidth, width);
          columnHeight += height;
        } else {
          totalWidth += ScaleForDpi(6) + columnWidth;
          totalHeight = std::max(totalHeight, ScaleForDpi(6) + columnHeight);
          columnWidth = width;
          columnHeight = height;
        }
      }
    }
    // Released only after the canvas above has let go of the context.
    win::ReleaseDC(window, dc);
  }
  totalWidth += ScaleForDpi(10) + columnWidth;
  totalHeight = std::max(totalHeight, ScaleForDpi(6) + columnHeight);
  return TSize{totalWidth, totalHeight};
}

void TPopupMenu::Popup(int32_t x, int32_t y) {
  // Keeps the point as requested, not the one corrected below.
  PopupPoint = TPoint{x, y};
  // The hook and OnPopup may fill or change the menu, so both run before the empty test and the
  // measuring. A menu still empty afterwards is not shown.
  RunMenuShowHook(items_);
  DoPopup(this);
  if (items_->GetCount() == 0) return;
  lastSize_ = MeasuredSize();
  const int32_t totalWidth = lastSize_.cx, totalHeight = lastSize_.cy;

  // On the main window's monitor: not past its work area's right edge, and above the
  // component that opened it when it would pass the monitor's or the work area's bottom.
  const TPopupMonitor monitor = PopupMonitorOfMainWindow();
  // The left edge wins when the menu is too wide. In a work area from 0 to 1920, x = 1800 with a
  // width of 300 becomes 1620, while a width of 2000 gives 0.
  x = std::max(std::min(x, monitor.Work.Right - totalWidth), monitor.Work.Left);
  if (auto* control = dynamic_cast<TControl*>(PopupComponent)) {
    const int32_t top = ScreenTopOfControl(control);
    // Moves up only if there is room above the component. With its top at 900, a menu 200 high
    // asked for at 930 would end at 1130 on a 1080-pixel monitor, so it goes to 700.
    if (top - monitor.Monitor.Top > totalHeight &&
        (y + totalHeight > monitor.Monitor.Bottom || y + totalHeight > monitor.Work.Bottom))
      y = top - totalHeight;
  }
  // The call does not return the choice; it comes to the utility window as WM_COMMAND.
  win::TrackPopupMenu(GetHandle(), win::TPM_RIGHTBUTTON, x, y, 0, PopupList().Window(), nullptr);
}

// ---- The pop-up list ----

void TPopupList::Add(TMenu* menu) {
  if (!menu) return;
  menus_.push_back(menu);
  // The window is made with the first menu and lives until Remove takes out the last one.
  if (menus_.size() == 1 && !win::IsWindow(window_)) {
    window_ = CreateUtilityWindow(
        {[](void* self, TMessageRecord& message) { static_cast<TPopupList*>(self)->WndProc(message); },
         this});
  }
}

void TPopupList::Remove(TMenu* menu) {
  // Searches from the end, so the latest entry goes if a menu was added twice. An unknown menu is
  // ignored.
  const auto it = std::find(menus_.rbegin(), menus_.rend(), menu);
  if (it == menus_.rend()) return;
  // base() of a reverse iterator points one past its element, so it is advanced first to erase the
  // element found.
  menus_.erase(std::next(it).base());
  if (menus_.empty() && window_) {
    DestroyUtilityWindow(window_);
    window_ = win::HWND();
    // A destroyed window gets no WM_EXITMENULOOP, so the flag has to be cleared here.
    inMenuLoop_ = false;
  }
}

// Cases that settle a message set its result and return; those that break fall through to the
// default window procedure at the end.
void TPopupList::WndProc(TMessageRecord& message) {
  // The item of a command id, searching the menus from the last added.
  auto itemOfCommand = [this](win::UINT id) -> TMenuItem* {
    // Command ids are 16 bits wide, as in WM_COMMAND, so a larger value cannot name an item.
    if (id > 0xFFFF) return nullptr;
    for (auto it = menus_.rbegin(); it != menus_.rend(); ++it)
      if (TMenuItem* item = (*it)->FindItem(id, fkCommand)) return item;
    return nullptr;
  };
  switch (message.Msg) {
    case win::WM_DRAWITEM: {
      auto* draw = reinterpret_cast<win::DRAWITEMSTRUCT*>(message.LParam);
      if (!draw || draw->CtlType != win::ODT_MENU) break;
      TMenuItem* item = itemOfCommand(draw->itemID);
      if (!item) break;
      // The context belongs to the sender of the message, so its state is saved and put back
      // around the drawing.
      const int saved = gdi::SaveDC(draw->hDC);
      {
        TMenuFontCanvas canvas(draw->hDC);
        item->DrawItem(canvas.Canvas(), draw->rcItem, IsTopLevelItem(item), draw->itemState);
      }
      gdi::RestoreDC(draw->hDC, saved);
      message.Result = 1;
      return;
    }
    case win::WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<win::MEASUREITEMSTRUCT*>(message.LParam);
      if (!measure || measure->CtlType != win::ODT_MENU) break;
      TMenuItem* item = itemOfCommand(measure->itemID);
      if (!item) break;
      // A measure request brings no device context, so one is borrowed from the utility window.
      const gdi::HDC dc = win::GetDC(window_);
      {
        TMenuFontCanvas canvas(dc);
        int32_t width = static_cast<int32_t>(measure->itemWidth);
        int32_t height = static_cast<int32_t>(measure->itemHeight);
        item->MeasureItem(canvas.Canvas(), width, IsTopLevelItem(item), height);
        // Widths can come out negative, and -2 would turn into 4294967294 as an unsigned number.
        measure->itemWidth = static_cast<win::UINT>(std::max(width, 0));
        measure->itemHeight = static_cast<win::UINT>(std::max(height, 0));
      }
      win::ReleaseDC(window_, dc);
      message.Result = 1;
      return;
    }
    case win::WM_COMMAND: {
      const auto id = static_cast<uint16_t>(message.WParam & 0xFFFF);
      // Copied: a click may free a menu.
      const std::vector<TMenu*> menus = menus_;
      // Walks the copy but checks each pointer against the live list before using it, as an
      // earlier handler may have destroyed that menu. The first menu that accepts the id ends the
      // search.
      for (TMenu* menu : menus)
        if (std::find(menus_.begin(), menus_.end(), menu) != menus_.end() &&
            menu->DispatchCommand(id)) {
          message.Result = 0;
          return;
        }
      break;
    }
    case win::WM_INITMENUPOPUP: {
      const win::HMENU handle(static_cast<uint32_t>(message.WParam));
      // Copied for the same reason as with commands: a handler run here may add or free menus.
      const std::vector<TMenu*> menus = menus_;
      for (TMenu* menu : menus)
        if (std::find(menus_.begin(), menus_.end(), menu) != menus_.end() &&
            menu->DispatchPopup(handle)) {
          message.Result = 0;
          return;
        }
      break;
    }
    case win::WM_MENUCHAR: {
      const auto value = static_cast<uint32_t>(message.LParam);
      for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
        TMenu* menu = *it;
        // The handle may be the menu's own or that of a submenu. HandleAllocated comes first, so
        // Handle is asked only of menus that already have one.
        if ((menu->HandleAllocated() && menu->Handle().Value == value) ||
            menu->FindItem(value, fkHandle)) {
          menu->ProcessMenuChar(message);
          return;
        }
      }
      break;
    }
    case win::WM_ENTERMENULOOP: inMenuLoop_ = true; break;
    case win::WM_EXITMENULOOP: {
      const std::vector<TMenu*> menus = menus_;
      for (TMenu* menu : menus) {
        if (std::find(menus_.begin(), menus_.end(), menu) == menus_.end()) continue;
        auto* popup = dynamic_cast<TPopupMenu*>(menu);
        TComponent* component = popup ? popup->PopupComponent : nullptr;
        if (!component) continue;
        // The slot is set and PopupComponent cleared before the callback, so the handler already
        // finds the component through LastPopupComponent. The menu is not touched after the call,
        // so the handler may free it.
        LastPopupComponentSlot() = component;
        popup->PopupComponent = nullptr;
        if (OnPopupEnded) OnPopupEnded(component);
      }
      // Cleared only after all callbacks, so during them the list still counts as being in the
      // menu loop.
      inMenuLoop_ = false;
      break;
    }
    default: break;
  }
  message.Result = win::DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
}

TPopupList& PopupList() {
  static TPopupList list;
  return list;
}

}  // namespace qv
