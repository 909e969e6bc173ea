// The hot-key manager the controls reach through IHotKeyManager, and the stand-in that serves
// until the shell installs the real one.
//
// The stand-in holds Escape (no modifiers) as the system-wide hot key kEscapeHotKeyId on the
// application's hidden window while a control holds the capture. Its flag says whether this
// manager holds the key: when RegisterHotKey refuses (another part of the program holds Escape
// meanwhile), the flag stays off and the stand-in leaves that registration alone. While it
// holds the key, a window hook on the application sees the WM_HOTKEY: the window holding the
// capture receives WM_CANCELMODE and the key is given back; when that window is a running
// drag's capture window, the drag ends without a drop instead. It runs no other hot keys.
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv {

namespace {

class TStandInHotKeyManager final : public IHotKeyManager {
 public:
  void RegisterEscapeKey() override {
    if (EscapeKeyRegistered()) return;
    Forget();
    TApp* app = Application();
    if (!app || !app->Handle()) return;
    if (!win::RegisterHotKey(app->Handle(), kEscapeHotKeyId, 0, VK_ESCAPE)) return;
    window_ = app->Handle();
    app_ = app;
    registered_ = true;
    app->AddWindowHook(Hook());
  }

  void UnregisterEscapeKey() override { Forget(); }

  // The key counts as held only while the window it was registered on is still the
  // application's (an application object replaced meanwhile took the key with its window).
  bool EscapeKeyRegistered() const override {
    TApp* app = Application();
    return registered_ && app == app_ && app && app->Handle() == window_ && win::IsWindow(window_);
  }

  void CNKeyDown(TMessageRecord&) override {}
  void WMSysKeyDown(TMessageRecord&) override {}
  void WMSysChar(TMessageRecord&) override {}

 private:
  TWindowHook Hook() { return TWindowHook{&HookProc, this}; }

  // Gives the key back and drops the hook. The application's window lives exactly as long
  // as the application object, so while the window exists its application does too (even
  // when it is no longer the current one).
  void Forget() {
    if (registered_ && win::IsWindow(window_)) {
      win::UnregisterHotKey(window_, kEscapeHotKeyId);
      app_->RemoveWindowHook(Hook());
    }
    registered_ = false;
    app_ = nullptr;
    window_ = win::HWND();
  }

  static bool HookProc(void* object, TMessageRecord& message) {
    auto* self = static_cast<TStandInHotKeyManager*>(object);
    if (message.Msg != win::WM_HOTKEY || message.WParam != static_cast<WPARAM>(kEscapeHotKeyId) ||
        !self->registered_)
      return false;
    self->UnregisterEscapeKey();
    const win::HWND capture = win::GetCapture();
    const TDragRun& drag = DragState();
    if (capture && drag.DragControl && drag.DragObject && capture == drag.DragCaptureWindow)
      drag.DragControl->EndDrag(false);
    else if (capture)
      win::SendMessageA(capture, win::WM_CANCELMODE, 0, 0);
    return true;
  }

  bool registered_ = false;
  TApp* app_ = nullptr;
  win::HWND window_;
};

TStandInHotKeyManager& StandIn() {
  static TStandInHotKeyManager manager;
  return manager;
}

IHotKeyManager*& InstalledManager() {
  static IHotKeyManager* manager = nullptr;
  return manager;
}

}  // namespace

std::string IHotKeyManager::HotKeyToText(uint32_t code) {
  const uint8_t shift = code & 0xFF, key = (code >> 8) & 0xFF, second = (code >> 16) & 0xFF;
  std::string text = ShortCutToText(MakeShortCut(key, shift));
  if (second) text += ", " + ShortCutToText(MakeShortCut(second, 0));
  return text;
}

bool IHotKeyManager::IsChordPrefix(uint32_t) { return false; }

IHotKeyManager& HotKeyManager() {
  IHotKeyManager* installed = InstalledManager();
  return installed ? *installed : StandIn();
}

IHotKeyManager* SetHotKeyManager(IHotKeyManager* manager) {
  IHotKeyManager* previous = InstalledManager();
  InstalledManager() = manager;
  return previous;
}

}  // namespace qv
