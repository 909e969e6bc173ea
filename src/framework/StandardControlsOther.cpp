// The group box (its own frame and caption), the scroll bar over "SCROLLBAR" and the label
// over "STATIC".
#include <cstdint>
#include <string>

#include "foundation/GdiCache.h"
#include "foundation/TextUtils.h"
#include "framework/ComboBoxes.h"
#include "framework/StandardControls.h"
#include "platform/window/Draw.h"
#include "platform/window/ScrollBar.h"
#include "platform/window/StdControls.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

// Puts three controls on top of the window framework, each with its published properties and its
// message table. Setters store a value first and then bring an existing window up to date;
// CreateParams and CreateWnd build a new window from the same fields, so a change of window style
// goes through RecreateWnd. A scroll notification runs through DoScroll, the Scroll event,
// SetPosition and SetParams, and ends in Change only when the position moved. Caption and font
// changes reach the label's AdjustBounds, which sets its size. The group box measures the
// caption's line the same way for painting and for placing children, so the two have to stay in
// step.
constexpr TColorRef kGroupBoxHighlightColor = 0x80000014, kGroupBoxShadowColor = 0x80000010;
// The notification base plus the system's colour request gives the message number under which the
// bar itself is asked for its colours.
constexpr uint32_t kScrollBarCnCtlColor = CN_BASE + win::WM_CTLCOLORSCROLLBAR;

// The names stand in the order of the enum's values, because the property tables pair a name with
// a value by position.
constexpr const char* kStdScrollBarKindNames[] = {"sbHorizontal", "sbVertical"};
constexpr const char* kLabelAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};

// The value raised to min, then lowered to max (so an inverted range gives max), as an int32.
int32_t ScrollBarKeepInRange(int64_t value, int32_t min, int32_t max) {
  // The order matters for an inverted range: with min 10 and max 5, a value of 7 is raised to 10
  // and then lowered to 5.
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- Published tables ----

const TClassInfo& TGroupBox::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TGroupBox::CaptionProp, &TGroupBox::SetCaptionProp>("Caption"),
  };
  // Built on the first call and kept for the whole run, so the references handed out stay valid.
  // The properties of TCustomControl are reached through the parent class named here.
  static const TClassInfo info = ClassInfoOf<TGroupBox, TCustomControl>("TGroupBox", props);
  return info;
}

const TClassInfo& TScrollBar::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TScrollBar::Kind, &TScrollBar::SetKind>("Kind", kStdScrollBarKindNames),
      Prop<&TScrollBar::LargeChange, &TScrollBar::SetLargeChange>("LargeChange"),
      Prop<&TScrollBar::Max, &TScrollBar::SetMax>("Max"),
      Prop<&TScrollBar::Min, &TScrollBar::SetMin>("Min"),
      Prop<&TScrollBar::Position, &TScrollBar::SetPosition>("Position"),
      Prop<&TScrollBar::SmallChange, &TScrollBar::SetSmallChange>("SmallChange"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TScrollBar::OnChange>("OnChange"),
      Prop<&TScrollBar::OnScroll>("OnScroll"),
  };
  static const TClassInfo info = ClassInfoOf<TScrollBar, TWinControl>("TScrollBar", props);
  return info;
}

const TClassInfo& TLabel::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TLabel::Alignment, &TLabel::SetAlignment>("Alignment", kLabelAlignmentNames),
      Prop<&TLabel::AutoSize, &TLabel::SetAutoSize>("AutoSize"),
      Prop<&TLabel::CaptionProp, &TLabel::SetCaptionProp>("Caption"),
      Prop<&TLabel::FocusControl, &TLabel::SetFocusControl>("FocusControl"),
      Prop<&TLabel::FontProp, &TLabel::SetFontProp>("Font"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
  };
  static const TClassInfo info = ClassInfoOf<TLabel, TWinControl>("TLabel", props);
  return info;
}

// ---- Message tables ----

const TMessageTable& TGroupBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TGroupBox, WMSize),
      QV_MESSAGE(CM_TEXTCHANGED, TGroupBox, CMTextChanged),
  };
  // A message without an entry here is looked up in the table of TCustomControl.
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

const TMessageTable& TScrollBar::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TScrollBar, WMEraseBkgnd),
      QV_MESSAGE(CN_HSCROLL, TScrollBar, DoScroll),
      QV_MESSAGE(CN_VSCROLL, TScrollBar, DoScroll),
      QV_MESSAGE(kScrollBarCnCtlColor, TScrollBar, CNCtlColorScrollBar),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

const TMessageTable& TLabel::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_DIALOGCHAR, TLabel, CMDialogChar),
      QV_MESSAGE(CM_FONTCHANGED, TLabel, CMFontChanged),
      QV_MESSAGE(CM_TEXTCHANGED, TLabel, CMTextChanged),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks |
                  csParentBackground);
}

void TGroupBox::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Without these class styles Windows does not repaint the whole box on a size change; WMSize
  // invalidates it instead.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TGroupBox::AlignControls(TControl* control, TRect& rect) {
  TControlCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  // With a line height of 13, an area of (0, 0, 100, 80) first loses its top 13 pixels and then 2
  // on each side, leaving (2, 15, 98, 78) for the children.
  rect.Top += canvas.LineHeight();
  rect = TRect{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
  TCustomControl::AlignControls(control, rect);
}

void TGroupBox::Paint() {
  // An etched frame whose top runs through the middle of the caption's line, and the caption
  // on the box's colour 8 pixels from the left.
  TControlCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  const int32_t h = canvas.LineHeight();
  // With a line height of 13 and a box of 100 by 80, the highlight frame is (1, 6, 100, 80) and
  // the shadow frame, one pixel up and left, is (0, 5, 99, 79). The shadow goes on second and so
  // wins where the two cross.
  TRect r{1, h / 2, Width(), Height()};
  canvas.Brush().ApplyColor(kGroupBoxHighlightColor);
  canvas.FrameRectangle(r);
  r = TRect{r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1};
  canvas.Brush().ApplyColor(kGroupBoxShadowColor);
  canvas.FrameRectangle(r);
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  TRect text{8, 0, 0, h};
  // Set before ReadyHandle, so that the context comes back with this background and the caption
  // covers the frame line behind it.
  canvas.Brush().ApplyColor(Color());
  const gdi::HDC dc = canvas.ReadyHandle();
  if (!dc) return;
  const int length = static_cast<int>(caption.size());
  // This call only measures: it widens the rectangle from its zero width to fit the caption.
  // Without it the second call would clip the text away.
  win::DrawTextA(dc, caption.c_str(), length, &text, win::DT_SINGLELINE | win::DT_CALCRECT);
  win::DrawTextA(dc, caption.c_str(), length, &text, win::DT_SINGLELINE);
  canvas.Changed();
}

void TGroupBox::CMTextChanged(TMessageRecord&) {
  Invalidate();
  // The children are placed again along with the repaint, as their area is derived from the
  // caption's line.
  Realign();
}

void TGroupBox::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  Invalidate();
}

// ---- TScrollBar ----

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(csDoubleClicks);
}

void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kScrollBarClassName);
  // The direction is fixed when the window is made, which is why SetKind has to make it again.
  params.Style |= kind_ == sbVertical ? win::SBS_VERT : win::SBS_HORZ;
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  // The range goes in before the position, since the window holds a position within its current
  // range. Only the second call redraws.
  win::SetScrollRange(Handle(), win::SB_CTL, min_, max_, false);
  win::SetScrollPos(Handle(), win::SB_CTL, position_, true);
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (kind_ == value) return;
  kind_ = value;
  // Width and height trade places: a bar of 121 by 17 becomes 17 by 121. While loading, the size
  // being read already belongs to the new kind.
  if (!(ComponentState() & csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  // Clamped against the new range, not the stored one. With position 80 in 0 to 100, SetMax(50)
  // gives 50: the range is sent without a redraw, the position follows with one, and Change runs
  // once.
  position = ScrollBarKeepInRange(position, min, max);
  if (min != min_ || max != max_) {
    min_ = min;
    max_ = max;
    if (HandleAllocated())
      win::SetScrollRange(Handle(), win::SB_CTL, min, max, position_ == position);
  }
  if (position != position_) {
    // Stored before Change, so a handler reads the new position, and setting the same one again
    // from there ends at the comparison above.
    position_ = position;
    if (HandleAllocated()) win::SetScrollPos(Handle(), win::SB_CTL, position, true);
    Change();
  }
}

void TScrollBar::Change() {
  Changed();
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(int32_t scrollCode, int32_t& position) {
  if (OnScroll) OnScroll(this, scrollCode, position);
}

void TScrollBar::WheelStep(int32_t direction) {
  // The sum is made in 64 bits and cut to the 32-bit range, so a step at 2147483647 stays there
  // instead of wrapping. SetPosition then applies the bar's own range.
  SetPosition(ScrollBarKeepInRange(int64_t{position_} + int64_t{smallChange_} * direction, INT32_MIN,
                          INT32_MAX));
}

void TScrollBar::DoScroll(TMessageRecord& message) {
  const auto code = static_cast<int32_t>(message.WParam & 0xFFFF);
  // 64 bits: a step from a position near the ends of the 32-bit range must not wrap.
  int64_t value = position_;
  switch (static_cast<WPARAM>(code)) {
    case win::SB_LINEUP: value -= smallChange_; break;
    case win::SB_LINEDOWN: value += smallChange_; break;
    case win::SB_PAGEUP: value -= largeChange_; break;
    case win::SB_PAGEDOWN: value += largeChange_; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: {
      // The message carries only 16 bits of the thumb's position, so the full value is asked from
      // the window. If that fails, the current position stands.
      win::SCROLLINFO info;
      info.fMask = win::SIF_ALL;
      if (HandleAllocated() && win::GetScrollInfo(Handle(), win::SB_CTL, info))
        value = info.nTrackPos;
      break;
    }
    case win::SB_TOP: value = min_; break;
    case win::SB_BOTTOM: value = max_; break;
    // Other codes, such as the end of a scroll, keep the position but still reach OnScroll below.
    default: break;
  }
  int32_t position = ScrollBarKeepInRange(value, min_, max_);
  Scroll(code, position);
  // The handler may have changed the position, so it passes through the range check again; an
  // unchanged one fires no Change.
  SetPosition(position);
}

void TScrollBar::CNCtlColorScrollBar(TMessageRecord& message) {
  // The bar keeps the system's colours, not the control's.
  message.Result = win::CallWindowProcA(DefWndProc(), Handle(), message.Msg, message.WParam,
                                        message.LParam);
}

void TScrollBar::WMEraseBkgnd(TMessageRecord& message) { DefaultHandler(message); }

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
  SetControlStyle(csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks);
  AdjustBounds();
}

void TLabel::SetFontProp(TFontProperties* font) {
  // A null argument leaves the label's font as it is.
  if (font) Font().Assign(&font->Font());
}

void TLabel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kStaticClassName);
  params.Style |= win::SS_NOTIFY;
  params.Style |= alignment_ == taRightJustify ? win::SS_RIGHT
                  : alignment_ == taCenter     ? win::SS_CENTER
                                               : win::SS_LEFT;
}

void TLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  RecreateWnd();
}

void TLabel::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  if (value) AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* control) {
  focusControl_ = control;
  // The request makes Notification run when the control is freed. One arriving for an earlier
  // control does no harm, because Notification compares it with the current pointer.
  if (control) control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TNotifyOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TNotifyOperation::opRemove && focusControl_ &&
      component == static_cast<TComponent*>(focusControl_))
    focusControl_ = nullptr;
}

void TLabel::Loaded() {
  TWinControl::Loaded();
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  // Loaded sizes a label read from a form description once its font and caption are all set.
  if ((ComponentState() & csLoading) || !autoSize_) return;
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  // The caption as the label draws it: "&" marks the accelerator, "&&" shows one "&".
  std::string text;
  // "Save && E&xit" is measured as "Save & Exit": the pair yields one "&" and the single mark is
  // dropped.
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
      text += '&';
      ++i;
    } else if (caption[i] != '&') {
      text += caption[i];
    }
  }
  TSize size;
  const gdi::HDC dc = ScreenContext();
  if (dc) {
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, Font().Handle());
    if (!gdi::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size))
      size = TSize{};
    // The former font goes back into the context, so that the label's font is not left selected
    // there.
    gdi::SelectObject(dc, old);
  }
  // Four borders per direction are two on each side: with borders of 1 pixel, a text of 50 by 13
  // gives a label of 54 by 17.
  SetBounds(Left(), Top(), size.cx + 4 * win::GetSystemMetrics(win::SM_CXBORDER),
            size.cy + 4 * win::GetSystemMetrics(win::SM_CYBORDER));
}

void TLabel::CMDialogChar(TMessageRecord& message) {
  // The label never passes the character on.
  if (!focusControl_ || !Enabled()) return;
  // Each early return leaves Result alone, so the character does not count as taken.
  if (!HasAccelerator(static_cast<char>(message.WParam & 0xFF), GetCaption())) return;
  if (HotKeyEditActive(this) || !focusControl_->CanFocus()) return;
  focusControl_->SetFocus();
  // A combo box also opens its list.
  if (auto* combo = dynamic_cast<TComboBox*>(focusControl_)) combo->SetDroppedDown(true);
  message.Result = 1;
}

void TLabel::CMFontChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  AdjustBounds();
}

void TLabel::CMTextChanged(TMessageRecord& message) {
  // The inherited handling comes first, and the label is then measured with the new caption.
  Inherited(ClassMessages(), message);
  AdjustBounds();
}

}  // namespace qv
