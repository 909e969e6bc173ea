#include "docwindow/Ruler.h"

#include "foundation/GdiCache.h"

namespace qv {

namespace {

constexpr TColorRef kRulerShadow = 0x80000010;  // clBtnShadow

}  // namespace

const TClassInfo& TRuler::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TRuler, TCustomControl>("TRuler");
  return info;
}

TRuler::TRuler(TComponent* owner) : TCustomControl(owner) {
  SetColor(clBtnFace);
}

void TRuler::SetVertical(bool value) {
  if (vertical_ == value) return;
  vertical_ = value;
  Invalidate();
}

void TRuler::RefreshFromDocument(TDoc& doc) {
  (void)doc;
}

void TRuler::Paint() {
  TControlCanvas& canvas = Canvas();
  const TRect r = GetClientRect();
  canvas.Brush().ApplyColor(ResolveSysColor(clBtnFace));
  canvas.FillRectangle(r);
  canvas.Pen().ApplyColor(ResolveSysColor(kRulerShadow));
  if (vertical_) {
    canvas.MoveToPoint(r.Right - 1, r.Top);
    canvas.LineToPoint(r.Right - 1, r.Bottom);
  } else {
    canvas.MoveToPoint(r.Left, r.Bottom - 1);
    canvas.LineToPoint(r.Right, r.Bottom - 1);
  }
}

std::span<const TClassInfo* const> RulerClasses() {
  static const TClassInfo* const classes[] = {&TRuler::StaticClass()};
  return classes;
}

}  // namespace qv
