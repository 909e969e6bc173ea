// TControl: a control's data, geometry, text, colour and font, the message entry and
// dispatch, scaling, and the painting of a windowless control on its parent's window.
#include <algorithm>
#include <cstring>

#include "foundation/FormReader.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Gives controls their shared behaviour: setters store a value and announce it with a message, and
// the message's handler invalidates what must be redrawn. A message goes from Perform to the
// WindowProc member, then WndProc, then Dispatch, which searches the class tables upwards and ends
// in DefaultHandler. Position and size changes meet in SetBounds, which invalidates the old and
// the new place and asks the parent to align. Drawing borrows the parent's device context, shifted
// and clipped to the control. During loading, scalingFlags_ records which values were set, and
// ChangeScale uses and then clears it.
constexpr const char* kControlAlignNames[] = {"alNone", "alTop",   "alBottom",
                                              "alLeft", "alRight", "alClient"};
constexpr const char* kControlDragModeNames[] = {"dmManual", "dmAutomatic"};

// Relies on the four edge values being neighbours in TAlign, in the order of kControlAlignNames;
// alNone and alClient fall outside the range.
bool IsEdgeDocking(TAlign align) {
  return align >= alTop && align <= alRight;
}
bool IsHorizontalDocking(TAlign align) {
  return align == alTop || align == alBottom;
}

// Shared edges count, so a rectangle covers itself.
bool BoundsCover(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// The steps every mouse message takes before its handler: double clicks as plain presses
// for a control that takes none, the hint tracking, and the left button's state. A left press
// in a sizable edge's zone starts dragging the edge, and on a control with DragMode
// dmAutomatic it starts a drag: either ends the message (true).
bool PrepareMouseMessage(TControl& control, TMessageRecord& message) {
  // Each double-click number lies two above its press: WM_LBUTTONDBLCLK 0x0203 becomes
  // WM_LBUTTONDOWN 0x0201. The record itself is changed, so both the switch below and Dispatch see
  // a press.
  if (!(control.ControlStyle() & csDoubleClicks) &&
      (message.Msg == win::WM_LBUTTONDBLCLK || message.Msg == win::WM_RBUTTONDBLCLK ||
       message.Msg == win::WM_MBUTTONDBLCLK))
    message.Msg -= 2;
  switch (message.Msg) {
    case win::WM_MOUSEMOVE:
      if (TApp* app = Application()) app->HintMouseMessage(&control, message);
      break;
    case win::WM_LBUTTONDOWN:
      // The low word of LParam is x in client coordinates. It is signed, because a captured mouse
      // can be left of the control: 0xFFFB is -5.
      if (control.StartEdgeDrag(static_cast<int16_t>(message.LParam & 0xFFFF))) return true;
      // Like the edge drag above, this returns before csLButtonDown is set, and the press does not
      // reach its handler.
      if (control.DragMode() == dmAutomatic) {
        control.BeginDrag(true);
        return true;
      }
      control.SetControlState(control.ControlState() | csLButtonDown);
      break;
    case win::WM_LBUTTONUP:
      control.SetControlState(control.ControlState() & static_cast<uint16_t>(~csLButtonDown));
      break;
    case win::WM_LBUTTONDBLCLK:
      // A control with csDoubleClicks gets this message in place of the second press, so the
      // button's state has to be set here as well.
      control.SetControlState(control.ControlState() | csLButtonDown);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

// ---- Published table and message table ----

const TClassInfo& TControl::StaticClass() {
  // The geometry entries name their setters, so a value assigned through this table also marks its
  // bit in scalingFlags_.
  static const TPropInfo props[] = {
      Prop<&TControl::Left, &TControl::SetLeft>("Left"),
      Prop<&TControl::Top, &TControl::SetTop>("Top"),
      Prop<&TControl::Width, &TControl::SetWidth>("Width"),
      Prop<&TControl::Height, &TControl::SetHeight>("Height"),
      Prop<&TControl::Visible, &TControl::SetVisible>("Visible"),
      Prop<&TControl::Enabled, &TControl::SetEnabled>("Enabled"),
      Prop<&TControl::Color, &TControl::SetColor>("Color"),
      Prop<&TControl::ParentColor, &TControl::SetParentColor>("ParentColor"),
      Prop<&TControl::Hint, &TControl::SetHint>("Hint"),
      Prop<&TControl::Align, &TControl::SetAlign>("Align", kControlAlignNames),
      Prop<&TControl::Cursor, &TControl::SetCursor>("Cursor"),
      Prop<&TControl::DragCursor, &TControl::SetDragCursor>("DragCursor"),
      Prop<&TControl::DragMode, &TControl::SetDragMode>("DragMode", kControlDragModeNames),
      Prop<&TControl::OnClick>("OnClick"),
      Prop<&TControl::OnDblClick>("OnDblClick"),
      Prop<&TControl::OnMouseDown>("OnMouseDown"),
      Prop<&TControl::OnMouseMove>("OnMouseMove"),
      Prop<&TControl::OnMouseUp>("OnMouseUp"),
      Prop<&TControl::OnDragOver>("OnDragOver"),
      Prop<&TControl::OnDragDrop>("OnDragDrop"),
      Prop<&TControl::OnStartDrag>("OnStartDrag"),
      Prop<&TControl::OnEndDrag>("OnEndDrag"),
  };
  static const TClassInfo info = ClassInfoOf<TControl, TComponent>("TControl", props);
  return info;
}

const TMessageTable& TControl::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_PARENTCOLORCHANGED, TControl, CMParentColorChanged),
      QV_MESSAGE(CM_HITTEST, TControl, CMHitTest),
      QV_MESSAGE(CM_VISIBLECHANGED, TControl, CMVisibleChanged),
      QV_MESSAGE(CM_ENABLEDCHANGED, TControl, CMEnabledChanged),
      QV_MESSAGE(CM_COLORCHANGED, TControl, CMColorChanged),
      QV_MESSAGE(CM_FONTCHANGED, TControl, CMFontChanged),
      QV_MESSAGE(CM_MOUSEENTER, TControl, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TControl, CMMouseLeave),
      QV_MESSAGE(CM_HINTSHOW, TControl, CMHintShow),
      QV_MESSAGE(win::WM_CANCELMODE, TControl, WMCancelMode),
      QV_MESSAGE(win::WM_NCLBUTTONDOWN, TControl, WMNCLButtonDown),
      QV_MESSAGE(win::WM_MOUSEMOVE, TControl, WMMouseMove),
      QV_MESSAGE(win::WM_LBUTTONDOWN, TControl, WMLButtonDown),
      QV_MESSAGE(win::WM_LBUTTONUP, TControl, WMLButtonUp),
      QV_MESSAGE(win::WM_LBUTTONDBLCLK, TControl, WMLButtonDblClk),
      QV_MESSAGE(win::WM_RBUTTONDOWN, TControl, WMRButtonDown),
      QV_MESSAGE(win::WM_RBUTTONUP, TControl, WMRButtonUp),
      QV_MESSAGE(win::WM_RBUTTONDBLCLK, TControl, WMRButtonDblClk),
      QV_MESSAGE(win::WM_MBUTTONDOWN, TControl, WMMButtonDown),
      QV_MESSAGE(win::WM_MBUTTONUP, TControl, WMMButtonUp),
      QV_MESSAGE(win::WM_MBUTTONDBLCLK, TControl, WMMButtonDblClk),
      QV_MESSAGE(win::WM_MOUSEWHEEL, TControl, WMMouseWheel),
  };
  // The null parent ends the searches in Dispatch and Inherited; a message not found by then goes
  // to DefaultHandler.
  static const TMessageTable table(nullptr, entries);
  return table;
}

// ---- Life ----

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // Perform calls this member and not WndProc, so code that replaces it sees the control's
  // messages first. The lambda holds this object's address.
  WindowProc = [this](TMessageRecord& message) { WndProc(message); };
  font_.OnChange = [this](TGraphicsObject&) { FontChanged(); };
}

TControl::~TControl() {
  // Pointers to this control held elsewhere are dropped first, while the object is still whole.
  ForgetMouseControl(this);
  ForgetDragControl(this);
  if (TApp* app = Application()) app->ControlDestroyed(this);
  // Cut before the members are destroyed, since the callback would send CM_FONTCHANGED to a
  // control that is being taken apart.
  font_.OnChange = nullptr;
  SetParent(nullptr);
}

// ---- Messages ----

LRESULT TControl::Perform(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Result starts at 0, so a message without a handler answers 0.
  TMessageRecord message{msg, wParam, lParam, 0};
  WindowProc(message);
  return message.Result;
}

LRESULT TControl::Perform(TControl* control, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return control ? control->Perform(msg, wParam, lParam) : 0;
}

// Messages from WM_KEYDOWN to WM_KEYDOWN + 8 (0x0100 to 0x0108) are first offered to the form, and
// mouse messages go through PrepareMouseMessage. If either takes the message, it ends here without
// being dispatched.
void TControl::WndProc(TMessageRecord& message) {
  if (message.Msg >= win::WM_KEYDOWN && message.Msg <= win::WM_KEYDOWN + 8) {
    if (TForm* form = FindParentForm(this); form && form->WantsControlKey(this, message)) return;
  } else if (message.Msg >= win::WM_MOUSEFIRST && message.Msg <= win::WM_MOUSELAST) {
    if (PrepareMouseMessage(*this, message)) return;
  }
  Dispatch(message);
}

// The search starts at the table Messages() returns and climbs through its parents. The first
// handler found runs alone, so a derived handler has to call Inherited if the base's handler
// should run too.
void TControl::Dispatch(TMessageRecord& message) {
  for (const TMessageTable* table = &Messages(); table; table = table->Parent()) {
    if (TMessageHandler handler = table->Find(message.Msg)) {
      handler(*this, message);
      return;
    }
  }
  DefaultHandler(message);
}

// own is the table of the class whose handler is calling. Starting above it, and not at
// Messages(), keeps a handler from finding itself or a more derived one again, which would
// recurse.
void TControl::Inherited(const TMessageTable& own, TMessageRecord& message) {
  for (const TMessageTable* table = own.Parent(); table; table = table->Parent()) {
    if (TMessageHandler handler = table->Find(message.Msg)) {
      handler(*this, message);
      return;
    }
  }
  DefaultHandler(message);
}

void TControl::DefaultHandler(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(message.LParam);
      // A null pointer stores an empty text.
      text_ = text ? text : "";
      break;
    }
    case win::WM_GETTEXT: {
      // The text with its terminator, cut to the buffer: a short buffer gets no terminator.
      char* buffer = reinterpret_cast<char*>(message.LParam);
      // An empty text answers 0 and leaves the buffer untouched, without even a terminator.
      if (text_.empty() || !buffer) {
        message.Result = 0;
        break;
      }
      // The result counts the terminator when it fits: "abc" with room for 10 copies 4 bytes and
      // answers 4, with room for 2 it copies "ab" and answers 2.
      const size_t count = std::min<size_t>(message.WParam, text_.size() + 1);
      std::memcpy(buffer, text_.c_str(), count);
      message.Result = static_cast<LRESULT>(count);
      break;
    }
    case win::WM_GETTEXTLENGTH:
      message.Result = static_cast<LRESULT>(text_.size());
      break;
    default:
      break;
  }
}

// ---- Parent ----

void TControl::SetParent(TWinControl* parent) {
  // Without this test, setting the same parent would remove the control and insert it again. The
  // change itself is left to the two parents' RemoveControl and InsertControl.
  if (parent_ == parent) return;
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() {
  return parent_;
}

// A parent that is not a TWinControl is ignored, and the control keeps the one it has.
void TControl::SetParentComponent(TComponent* parent) {
  if (auto* windowed = dynamic_cast<TWinControl*>(parent)) SetParent(windowed);
}

// ---- Geometry ----

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Has to come before the fields change, because InvalidateControl reads the current bounds.
  // Opaque is false here since the place being left may show the parent's background again;
  // Invalidate below handles the new place.
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
  // Sent without a WINDOWPOS record, so handlers must not read through LParam.
  Perform(win::WM_WINDOWPOSCHANGED, 0, 0);
  RequestAlign();
}

void TControl::SetLeft(int32_t value) {
  SetBounds(value, top_, width_, height_);
  // Marked even when SetBounds returned early on an equal value; during loading ChangeScale then
  // still knows that this value was given. The three setters below do the same.
  scalingFlags_ |= sfLeft;
}

void TControl::SetTop(int32_t value) {
  SetBounds(left_, value, width_, height_);
  scalingFlags_ |= sfTop;
}

void TControl::SetWidth(int32_t value) {
  SetBounds(left_, top_, value, height_);
  scalingFlags_ |= sfWidth;
}

void TControl::SetHeight(int32_t value) {
  SetBounds(left_, top_, width_, value);
  scalingFlags_ |= sfHeight;
}

// Leaves scalingFlags_ alone, unlike SetLeft and SetTop.
void TControl::MoveTo(int32_t left, int32_t top) {
  SetBounds(left, top, width_, height_);
}

void TControl::SetBoundsRect(const TRect& rect) {
  SetBounds(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

TRect TControl::GetBoundsRect() const {
  return TRect{left_, top_, left_ + width_, top_ + height_};
}

TRect TControl::GetClientRect() {
  return TRect{0, 0, width_, height_};
}

int32_t TControl::GetClientWidth() {
  const TRect r = GetClientRect();
  return r.Right - r.Left;
}

int32_t TControl::GetClientHeight() {
  const TRect r = GetClientRect();
  return r.Bottom - r.Top;
}

void TControl::SetClientWidth(int32_t width) {
  SetClientSize(width, GetClientHeight());
}

void TControl::SetClientHeight(int32_t height) {
  SetClientSize(GetClientWidth(), height);
}

// Adds the wanted change of the client area to the outer size, which keeps a border as it is: an
// outer width of 110 with a client width of 100, asked for 150, becomes 160.
void TControl::SetClientSize(int32_t width, int32_t height) {
  const TRect client = GetClientRect();
  SetBounds(left_, top_, width_ + width - (client.Right - client.Left),
            height_ + height - (client.Bottom - client.Top));
}

// Climbs through the parents and adds each offset: with the parent's origin at (100, 50), a
// control at (10, 20) gives (110, 70). Without a parent the sum starts at zero.
TPoint TControl::GetClientOrigin() {
  TPoint origin = parent_ ? parent_->GetClientOrigin() : TPoint{};
  origin.X += left_;
  origin.Y += top_;
  return origin;
}

TPoint TControl::ClientToScreen(TPoint point) {
  const TPoint origin = GetClientOrigin();
  return TPoint{point.X + origin.X, point.Y + origin.Y};
}

TPoint TControl::ScreenToClient(TPoint point) {
  const TPoint origin = GetClientOrigin();
  return TPoint{point.X - origin.X, point.Y - origin.Y};
}

void TControl::SetAlign(TAlign value) {
  if (value != align_) {
    // The old value decides below whether the bar turns: going from alTop to alLeft, a bar of 300
    // by 20 becomes 20 by 300. Loading is left out, as it sets width and height itself.
    const TAlign old = align_;
    align_ = value;
    // Docking turns between a top or bottom bar and a left or right one: the bar's length
    // and thickness exchange.
    if (!(ComponentState() & csLoading) && !(controlState_ & csKeepBoundsOnAlign) &&
        IsEdgeDocking(old) && IsEdgeDocking(value) &&
        IsHorizontalDocking(old) != IsHorizontalDocking(value))
      SetBounds(left_, top_, height_, width_);
  }
  // Also runs for an unchanged value, so assigning the same alignment asks the parent to align
  // again.
  RequestAlign();
}

void TControl::RequestAlign() {
  if (parent_) parent_->AlignControl(this);
}

void TControl::ChangeScale(int32_t multiplier, int32_t divisor) {
  if (multiplier != divisor) {
    // While loading only the values that were read are scaled.
    const uint8_t flags = (ComponentState() & csLoading)
                              ? scalingFlags_
                              : static_cast<uint8_t>(sfLeft | sfTop | sfWidth | sfHeight | sfFont);
    const int32_t left = (flags & sfLeft) ? MulDiv(left_, multiplier, divisor) : left_;
    const int32_t top = (flags & sfTop) ? MulDiv(top_, multiplier, divisor) : top_;
    int32_t width = width_;
    // When Left is scaled too, the right edge is scaled and the new left taken off, so controls
    // that touched still touch after rounding. At 3/2, left 5 and width 5 give left 8, right edge
    // 15 and width 7, where scaling the width alone would give 8.
    if ((flags & sfWidth) && !(controlStyle_ & csFixedWidth))
      width = (flags & sfLeft) ? MulDiv(left_ + width_, multiplier, divisor) - left
                               : MulDiv(width_, multiplier, divisor);
    int32_t height = height_;
    if ((flags & sfHeight) && !(controlStyle_ & csFixedHeight))
      height = MulDiv(top_ + height_, multiplier, divisor) - top;
    SetBounds(left, top, width, height);
  }
  // Cleared for a ratio of one as well, so marks from loading do not reach a later scaling.
  scalingFlags_ = 0;
}

// ---- State and appearance ----

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  // Runs while visible_ still holds the old value; if it throws, the state is unchanged and no
  // message is sent.
  VisibleChanging();
  visible_ = value;
  Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
  RequestAlign();
}

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColorRef value) {
  if (color_ == value) return;
  color_ = value;
  // A colour of its own ends the control's following of the parent. CMParentColorChanged, which
  // also comes through here, sets the flag again afterwards.
  parentColor_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
  if (parentColor_ == value) return;
  parentColor_ = value;
  // WParam 0 tells the handler to fetch the parent's colour. When the flag was just turned off the
  // handler returns at once and the present colour stays.
  if (parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetFont(TFont& font) {
  font_.Assign(&font);
}

void TControl::SetCursor(int32_t index) {
  if (cursor_ == index) return;
  cursor_ = index;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  // Notification clears the pointer when the menu goes away.
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::FontChanged() {
  const int32_t height = font_.HeightValue();
  // A change of name or colour alone does not mark the font for scaling; only a new height does.
  // The message below is sent in both cases.
  if (height != fontHeight_) {
    scalingFlags_ |= sfFont;
    fontHeight_ = height;
  }
  Perform(CM_FONTCHANGED);
}

// ---- Text ----

int32_t TControl::GetTextLen() {
  return static_cast<int32_t>(Perform(win::WM_GETTEXTLENGTH));
}

int32_t TControl::GetTextBuf(char* buffer, int32_t size) {
  // A negative size becomes 0, since as an unsigned WPARAM it would turn into a huge buffer
  // length.
  return static_cast<int32_t>(Perform(win::WM_GETTEXT, static_cast<WPARAM>(std::max(size, 0)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

void TControl::SetTextBuf(const char* text) {
  // The text is stored first, so handlers of CM_TEXTCHANGED already read the new one.
  Perform(win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  Perform(CM_TEXTCHANGED);
}

std::string TControl::GetCaption() {
  const int32_t length = GetTextLen();
  if (length <= 0) return {};
  // One byte more than the length, because WM_GETTEXT copies the terminator too: "abc" takes 4
  // bytes and is cut back to 3 below.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  GetTextBuf(buffer.data(), length + 1);
  // The text may be shorter than its length said (a window's text changed meanwhile).
  buffer.resize(strnlen(buffer.data(), static_cast<size_t>(length)));
  return buffer;
}

void TControl::SetCaption(std::string_view text) {
  // An equal text sends neither WM_SETTEXT nor CM_TEXTCHANGED.
  if (GetCaption() == text) return;
  // A string_view need not end in NUL, so a terminated copy is passed; it lives until the call
  // returns.
  SetTextBuf(std::string(text).c_str());
}

void TControl::Changed() {
  Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

// ---- Painting on the parent's window ----

gdi::HDC TControl::GetDeviceContext(win::HWND& window) {
  // Without a parent both handles come back empty, and callers have to test the result before
  // drawing.
  if (!parent_) {
    window = win::HWND();
    return gdi::HDC();
  }
  // A windowless parent would pass the request further up. window receives the owner of the
  // context, which the caller needs for ReleaseDC.
  gdi::HDC dc = parent_->GetDeviceContext(window);
  if (!dc) return dc;
  // The origin moves first because the clip rectangle is given in logical coordinates: afterwards
  // (0, 0) is the control's corner, and the clip covers the control and not the parent's corner.
  gdi::SetViewportOrgEx(dc, left_, top_, nullptr);
  gdi::IntersectClipRect(dc, 0, 0, width_, height_);
  return dc;
}

void TControl::InvalidateControl(bool visible, bool opaque) {
  // visible is an argument and not read from visible_, so that CMVisibleChanged can have the area
  // of a control just hidden redrawn.
  if (!visible || !parent_ || !parent_->HandleAllocated()) return;
  const TRect bounds = GetBoundsRect();
  // The background needs no erase when something opaque lies under the whole control.
  bool covered = opaque || (parent_->ControlStyle() & csOpaque) != 0;
  if (TList* siblings = parent_->WindowlessChildren(); siblings && !covered) {
    for (int32_t i = 0; i < siblings->Count(); ++i) {
      const TControl* sibling = siblings->GetAs<TControl>(i);
      // The list runs from the bottom to the top, so siblings from here on lie above this control
      // and cannot serve as its background. One sibling must cover it whole; two that cover it
      // together do not count.
      if (sibling == this) break;
      if (sibling->Visible() && (sibling->ControlStyle() & csOpaque) &&
          BoundsCover(sibling->GetBoundsRect(), bounds)) {
        covered = true;
        break;
      }
    }
  }
  win::InvalidateRect(parent_->Handle(), &bounds, !covered);
}

void TControl::Invalidate() {
  InvalidateControl(visible_, (controlStyle_ & csOpaque) != 0);
}

void TControl::Repaint() {
  if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
  // What lies behind shows through, so the parent has to redraw the area, background included;
  // Update makes that happen at once.
  if (!(controlStyle_ & csOpaque)) {
    Invalidate();
    Update();
    return;
  }
  // An opaque control paints at once, with the controls above it, over its own rectangle.
  const win::HWND window = parent_->Handle();
  const gdi::HDC dc = win::GetDC(window);
  if (!dc) return;
  // Gives the context back even if painting throws.
  struct TRelease {
    win::HWND Window;
    gdi::HDC Dc;
    ~TRelease() { win::ReleaseDC(Window, Dc); }
  } release{window, dc};
  // The context belongs to the parent's window and is not shifted, so the rectangle is in the
  // parent's coordinates.
  gdi::IntersectClipRect(dc, left_, top_, left_ + width_, top_ + height_);
  parent_->PaintControls(dc, this);
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::SetZOrder(bool topmost) {
  if (!parent_) return;
  const int32_t count = parent_->WindowlessCount();
  // The last index is the top of the order and 0 the bottom.
  SetZOrderPosition(topmost ? count - 1 : 0);
}

void TControl::SetZOrderPosition(int32_t position) {
  if (!parent_) return;
  TList* list = parent_->WindowlessChildren();
  const int32_t current = list ? list->IndexOf(this) : -1;
  // A control that is not in the windowless list leaves here. Below, the list therefore exists and
  // holds at least this control, so the clamp's upper bound is not negative.
  if (current < 0) return;
  position = std::clamp(position, 0, list->Count() - 1);
  if (position != current) {
    list->Move(current, position);
    // Passed as opaque: only the order changed, so the background needs no erase.
    InvalidateControl(visible_, true);
  }
  // A form that realises a palette realises it again for the new order.
  if (TForm* form = FindParentForm(this); form && (form->ControlState() & csPalette))
    form->PaletteChanged(true);
}

bool TControl::PaletteChanged(bool foreground) {
  if (!visible_) return false;
  const gdi::HPALETTE palette = GetPalette();
  if (!palette) return false;
  win::HWND window;
  const gdi::HDC dc = GetDeviceContext(window);
  if (!dc) return false;
  // The last argument asks for a background palette, hence the negation.
  const gdi::HPALETTE old = gdi::SelectPalette(dc, palette, !foreground);
  // RealizePalette answers how many entries changed, and only then are the pixels drawn earlier
  // out of date. The old palette is selected again before the context is released. The method's
  // true means that the control has a palette, not that something changed.
  if (gdi::RealizePalette(dc) != 0) Invalidate();
  gdi::SelectPalette(dc, old, true);
  win::ReleaseDC(window, dc);
  return true;
}

void TControl::SendCancelMode(TControl* sender) {
  if (TForm* form = FindParentForm(this)) form->SendCancelMode(sender);
}

// ---- Components ----

void TControl::Notification(TComponent* component, TNotifyOperation operation) {
  TComponent::Notification(component, operation);
  // TPopupMenu is only declared here: the pointers compare as addresses of the component.
  if (operation == TNotifyOperation::opRemove && popupMenu_ &&
      static_cast<const void*>(component) == static_cast<const void*>(popupMenu_))
    popupMenu_ = nullptr;
}

void TControl::ReadState(TReader& reader) {
  controlState_ |= csReadingState;
  try {
    // The parent is set before the properties are read, so setters that ask the parent to align or
    // repaint already find it.
    if (auto* parent = dynamic_cast<TWinControl*>(reader.Parent())) SetParent(parent);
    TComponent::ReadState(reader);
  } catch (...) {
    controlState_ &= static_cast<uint16_t>(~csReadingState);
    throw;
  }
  controlState_ &= static_cast<uint16_t>(~csReadingState);
  // Waits until the properties are read, because only then is it settled whether ParentColor
  // holds; the handler does nothing if it does not.
  if (parent_) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

// ---- Events ----

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// ---- Message handlers ----

void TControl::CMParentColorChanged(TMessageRecord& message) {
  if (!parentColor_) return;
  if (message.WParam != 0)
    SetColor(static_cast<TColorRef>(message.LParam));
  else if (parent_)
    SetColor(parent_->Color());
  // SetColor has just cleared the flag; left so, the control would follow its parent only once.
  parentColor_ = true;
}

void TControl::CMHitTest(TMessageRecord& message) {
  message.Result = 1;
}

void TControl::CMVisibleChanged(TMessageRecord&) {
  // The area is invalidated for hiding as well as for showing. The control's own opacity counts
  // only while it is shown; once hidden, the background has to be erased.
  InvalidateControl(true, visible_ && (controlStyle_ & csOpaque));
}

void TControl::CMEnabledChanged(TMessageRecord&) {
  Invalidate();
}

void TControl::CMColorChanged(TMessageRecord&) {
  Invalidate();
}

void TControl::CMFontChanged(TMessageRecord&) {
  Invalidate();
}

void TControl::CMMouseEnter(TMessageRecord& message) {
  // LParam names the child the message came from. A parent using this same handler puts itself
  // there in turn, so the next level gets its direct child and not the control first entered;
  // WParam goes up unchanged.
  if (parent_) parent_->Perform(CM_MOUSEENTER, message.WParam, reinterpret_cast<LPARAM>(this));
}

void TControl::CMMouseLeave(TMessageRecord& message) {
  if (parent_) parent_->Perform(CM_MOUSELEAVE, message.WParam, reinterpret_cast<LPARAM>(this));
}

void TControl::CMHintShow(TMessageRecord& message) {
  if (OnHintShow) OnHintShow(message);
}

}  // namespace qv
