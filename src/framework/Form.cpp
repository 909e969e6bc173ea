// Forms: window parameters and creation, showing and hiding, the modal loop, closing,
// activation and focus, menus, painting and the MDI frame and children.
#include "framework/Forms.h"
#include "framework/Menus.h"

namespace qv {

// Placeholder bodies: replaced by the real ones.
const TMessageTable& TForm::ClassMessages() { static const TMessageTable table = MessageTableOf<TScrollingWinControl>({}); return table; }
TForm::TForm(TComponent* owner) : TScrollingWinControl(owner) { (void)previousClientProc_; (void)clientThunk_; (void)showAction_; (void)active_; (void)formState_; }
TForm::~TForm() = default;
void TForm::Show() { SetVisible(true); }
TModalResult TForm::ShowModal() { return modalResult_; }
void TForm::Close() {}
bool TForm::CloseQuery() { return true; }
void TForm::CloseModal() {}
void TForm::Release() {}
void TForm::SetActiveControl(TWinControl* c) { activeControl_ = c; (void)enteredControl_; }
void TForm::SetBorderIcons(TBorderIcons v) { borderIcons_ = v; }
void TForm::SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
void TForm::SetWindowState(TWindowState s) { windowState_ = s; }
void TForm::SetFormStyle(TFormStyle v) { formStyle_ = v; }
void TForm::SetPosition(TPosition v) { position_ = v; }
void TForm::SetMenu(TMainMenu* m) { menu_ = m; }
void TForm::SetIcon(win::HICON i) { icon_ = i; }
win::HICON TForm::GetIconHandle() const { return icon_; }
void TForm::FocusControl(TWinControl* c) { SetActiveControl(c); }
void TForm::SetFocus() {}
void TForm::SetActive(bool) {}
void TForm::SetWindowFocus() {}
bool TForm::SetFocusedControl(TWinControl*) { return true; }
void TForm::DefocusControl(TWinControl*, bool) {}
void TForm::SendCancelMode(TControl*) {}
void TForm::SnapCursorToDefaultButton() {}
bool TForm::WantsControlKey(TControl*, TMessageRecord&) { return false; }
void TForm::SetTimer(uintptr_t, uint32_t) {}
void TForm::KillTimer(uintptr_t) {}
TForm* TForm::GetActiveMDIChild() { return nullptr; }
int32_t TForm::GetMDIChildCount() { return 0; }
TForm* TForm::GetMDIChild(int32_t) { return nullptr; }
void TForm::RefreshMDIMenu() {}
TRect TForm::GetClientRect() { return TScrollingWinControl::GetClientRect(); }
void TForm::SetParent(TWinControl* p) { TScrollingWinControl::SetParent(p); }
void TForm::WndProc(TMessageRecord& m) { TScrollingWinControl::WndProc(m); }
void TForm::DefaultHandler(TMessageRecord& m) { TScrollingWinControl::DefaultHandler(m); }
void TForm::AlignControls(TControl* c, TRect& r) { TScrollingWinControl::AlignControls(c, r); }
void TForm::PaintWindow(gdi::HDC dc) { TScrollingWinControl::PaintWindow(dc); }
bool TForm::PaletteChanged(bool f) { return TScrollingWinControl::PaletteChanged(f); }
void TForm::CreateParams(TCreateParams& p) { TScrollingWinControl::CreateParams(p); }
void TForm::CreateWindowHandle(const TCreateParams& p) { TScrollingWinControl::CreateWindowHandle(p); }
void TForm::CreateWnd() { TScrollingWinControl::CreateWnd(); }
void TForm::DestroyWindowHandle() { TScrollingWinControl::DestroyWindowHandle(); }
void TForm::Activate() {}
void TForm::Deactivate() {}
void TForm::Paint() {}
void TForm::ClientWndProc(TMessageRecord&) {}

}  // namespace qv
