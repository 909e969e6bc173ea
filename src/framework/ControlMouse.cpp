// Mouse input: routing to windowless children, the mouse events, capture, pop-up menus, the
// wheel, the pointer shape and the controls under screen points.
#include "framework/Forms.h"
#include "framework/Menus.h"

namespace qv {

// Placeholder bodies: replaced by the real ones.
void TControl::MouseDown(TMouseButton, TShiftState, int32_t, int32_t) {}
void TControl::MouseMove(TShiftState, int32_t, int32_t) {}
void TControl::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) {}
void TControl::DoMouseDown(TMessageRecord&, TMouseButton, TShiftState) {}
void TControl::DoMouseUp(TMessageRecord&, TMouseButton) {}
bool TControl::MouseCapture() { return false; }
void TControl::SetMouseCapture(bool) {}
bool TControl::CheckMenuPopup(LPARAM) { return false; }
void TControl::WMLButtonDown(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMLButtonDblClk(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMLButtonUp(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMRButtonDown(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMRButtonDblClk(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMRButtonUp(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMMButtonDown(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMMButtonDblClk(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMMButtonUp(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMMouseMove(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMNCLButtonDown(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMMouseWheel(TMessageRecord& m) { DefaultHandler(m); }
void TControl::WMCancelMode(TMessageRecord& m) { DefaultHandler(m); }
bool TWinControl::IsControlMouseMsg(TMessageRecord&) { return false; }
void TWinControl::ReleaseCapture() {}
int32_t TWinControl::GetCursorAt(int32_t, int32_t) { return 1; }
void TWinControl::CMCursorChanged(TMessageRecord&) {}
void TWinControl::WMSetCursor(TMessageRecord& m) { DefaultHandler(m); }
TControl* GetCaptureControl() { return nullptr; }
void SetCaptureControl(TControl*) {}
void SetCaptureWithEscape(TWinControl*) {}
TControl* CaptureControl() { return nullptr; }
TControl* ClickGuard() { return nullptr; }
win::HWND OwnWindowAtPoint(TPoint) { return win::HWND(); }
TWinControl* WindowControlAtPoint(TPoint) { return nullptr; }
TControl* ControlAtPoint(TPoint, bool) { return nullptr; }
IHotKeyManager* SetHotKeyManager(IHotKeyManager*) { return nullptr; }
IHotKeyManager& HotKeyManager() {
  struct TNone : IHotKeyManager {
    void RegisterEscapeKey() override {}
    void UnregisterEscapeKey() override {}
    bool EscapeKeyRegistered() const override { return false; }
    void CNKeyDown(TMessageRecord&) override {}
    void WMSysKeyDown(TMessageRecord&) override {}
    void WMSysChar(TMessageRecord&) override {}
  };
  static TNone none;
  return none;
}

}  // namespace qv
