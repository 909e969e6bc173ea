// Scrolling windowed controls: the two scroll-bar descriptions, auto ranges, the scroll box.
#include "framework/Forms.h"

namespace qv {

// Placeholder bodies: replaced by the real ones.
const TClassInfo& TControlScrollBar::StaticClass() { static const TClassInfo info = ClassInfoOf<TControlScrollBar, TPersistent>("TControlScrollBar"); return info; }
const TClassInfo& TScrollingWinControl::StaticClass() { static const TClassInfo info = ClassInfoOf<TScrollingWinControl, TWinControl>("TScrollingWinControl"); return info; }
const TClassInfo& TScrollBox::StaticClass() { static const TClassInfo info = ClassInfoOf<TScrollBox, TScrollingWinControl>("TScrollBox"); return info; }
const TMessageTable& TScrollingWinControl::ClassMessages() { static const TMessageTable table = MessageTableOf<TWinControl>({}); return table; }
const TMessageTable& TScrollBox::ClassMessages() { static const TMessageTable table = MessageTableOf<TScrollingWinControl>({}); return table; }
TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : control_(control), kind_(kind) {}
void TControlScrollBar::SetIncrement(int32_t v) { increment_ = v; }
void TControlScrollBar::SetPosition(int32_t v) { position_ = v; }
void TControlScrollBar::SetRange(int32_t v) { range_ = v; }
void TControlScrollBar::SetVisible(bool v) { visible_ = v; }
int32_t TControlScrollBar::ViewSize(bool, bool) { return 0; }
void TControlScrollBar::UpdateScrollInfo(bool, bool) {}
void TControlScrollBar::HandleScroll(TMessageRecord&) {}
void TControlScrollBar::ComputeAutoRange() {}
void TControlScrollBar::Assign(TPersistent* source) { TPersistent::Assign(source); }
void TControlScrollBar::StoreRange(int32_t v) { range_ = v; }
TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner), horz_(new TControlScrollBar(this, sbHorizontal)), vert_(new TControlScrollBar(this, sbVertical)) {}
TScrollingWinControl::~TScrollingWinControl() { delete horz_; delete vert_; }
void TScrollingWinControl::SetHorzScrollBar(TControlScrollBar* v) { horz_->Assign(v); }
void TScrollingWinControl::SetVertScrollBar(TControlScrollBar* v) { vert_->Assign(v); }
void TScrollingWinControl::SetAutoScroll(bool on) { autoScroll_ = on; }
void TScrollingWinControl::ScrollInView(const TRect&) {}
void TScrollingWinControl::UpdateScrollBars() { (void)updating_; (void)inSize_; }
void TScrollingWinControl::ComputeAutoRanges() {}
void TScrollingWinControl::ScaleScrollBars(int32_t, int32_t) {}
void TScrollingWinControl::ChangeScale(int32_t m, int32_t d) { TWinControl::ChangeScale(m, d); }
void TScrollingWinControl::AlignControls(TControl* c, TRect& r) { TWinControl::AlignControls(c, r); }
void TScrollingWinControl::CreateParams(TCreateParams& p) { TWinControl::CreateParams(p); }
void TScrollingWinControl::CreateWnd() { TWinControl::CreateWnd(); }
void TScrollingWinControl::WMSize(TMessageRecord& m) { TWinControl::WMSize(m); }
void TScrollingWinControl::WMHScroll(TMessageRecord& m) { TWinControl::WMHScroll(m); }
void TScrollingWinControl::WMVScroll(TMessageRecord& m) { TWinControl::WMVScroll(m); }
TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {}
void TScrollBox::SetBorderStyle(uint8_t v) { borderStyle_ = v; }
void TScrollBox::CreateParams(TCreateParams& p) { TScrollingWinControl::CreateParams(p); }
void TScrollBox::WMSize(TMessageRecord& m) { TScrollingWinControl::WMSize(m); }
void TScrollBox::WMNCHitTest(TMessageRecord& m) { DefaultHandler(m); }
void TScrollBox::WMGetDlgCode(TMessageRecord& m) { DefaultHandler(m); }

}  // namespace qv
