/*
 * Draws the controls and carries out their property setters. Most setters store a value and then
 * invalidate the control, so the visible change comes later, when Paint reads the fields. In a
 * panel, the setters of the bevels and the border width also realign the children, because
 * AlignControls and Paint work out the same inner area from the same fields. An image sends
 * changes of its picture and of its layout properties through PictureChanged, where drawing_ tells
 * a call made during Paint from one made outside it. Helpers at the top move coordinates in 64
 * bits and clamp them to 32.
 */
#include "framework/SimpleControls.h"

#include <algorithm>
#include <limits>

#include "foundation/Bitmap.h"
#include "foundation/Picture.h"
#include "foundation/Themes.h"
#include "framework/Menus.h"
#include "platform/window/Draw.h"

namespace qv {

namespace {

constexpr TColorRef kSimpleBtnHighlight = 0x80000014;
constexpr TColorRef kSimpleBtnShadow = 0x80000010;

// The bevel, bevel style and bevel shape tables list their names in the order of the enumerators
// in the header (bvNone 0, bvLowered 1, bvRaised 2). An enumerator added or moved there needs the
// same change here.
constexpr const char* kPanelBevelNames[] = {"bvNone", "bvLowered", "bvRaised"};
constexpr const char* kPanelBorderStyleNames[] = {"bsNone", "bsSingle"};
constexpr const char* kPanelAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* kBevelStyleNames[] = {"bsLowered", "bsRaised"};
constexpr const char* kBevelShapeNames[] = {"bsBox", "bsFrame", "bsTopLine", "bsRect"};

// A coordinate moved by delta, kept inside the 32-bit range.
int32_t SimpleShifted(int32_t value, int64_t delta) {
  // Adding in 64 bits keeps the sum from wrapping before the clamp: 2147483647 moved by 10 stays
  // 2147483647 instead of turning negative.
  const int64_t v = static_cast<int64_t>(value) + delta;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Shifting 0 by each coordinate reuses the clamp, so a frame corner beyond the 32-bit range ends
// at its limit.
TPoint SimplePoint(int64_t x, int64_t y) {
  return TPoint{SimpleShifted(0, x), SimpleShifted(0, y)};
}

// Shrinks the rectangle by n on every side.
void SimpleShrink(TRect& rect, int64_t n) {
  // Nothing stops the sides from crossing: 0..4 shrunk by 3 becomes 3..1. Callers have to cope
  // with such an inverted rectangle.
  rect.Left = SimpleShifted(rect.Left, n);
  rect.Top = SimpleShifted(rect.Top, n);
  rect.Right = SimpleShifted(rect.Right, -n);
  rect.Bottom = SimpleShifted(rect.Bottom, -n);
}

// The top-left and bottom-right colours of a panel bevel: raised is light at the top left.
void AdjustBevelColors(TPanelBevel bevel, TColorRef& topLeft, TColorRef& bottomRight) {
  // Anything but bvLowered gets the raised colours, bvNone included, so callers test for bvNone
  // before they ask.
  topLeft = bevel == bvLowered ? kSimpleBtnShadow : kSimpleBtnHighlight;
  bottomRight = bevel == bvLowered ? kSimpleBtnHighlight : kSimpleBtnShadow;
}

bool SimpleThemesAvailable() { return ThemeServices().ThemesAvailable(); }

// While an image paints.
class TImageDrawingGuard {
 public:
  explicit TImageDrawingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  // The destructor clears the flag on every way out of the scope, early returns and exceptions
  // included. It sets false and does not restore an earlier value, so two guards on one flag must
  // not be nested.
  ~TImageDrawingGuard() { flag_ = false; }
  TImageDrawingGuard(const TImageDrawingGuard&) = delete;
  TImageDrawingGuard& operator=(const TImageDrawingGuard&) = delete;

 private:
  // Held by reference, so the flag has to outlive the guard.
  bool& flag_;
};

}  // namespace

// ---- Shaded frames ----

void DrawShadedFrame(TCanvas& canvas, TRect& rect, TColorRef topLeft, int32_t width,
                     TColorRef bottomRight) {
  canvas.Pen().ApplyWidth(1);
  // The sides are kept in 64 bits because a large width can step them past the 32-bit range before
  // the loop ends; SimplePoint clamps them only for drawing.
  int64_t left = rect.Left, top = rect.Top;
  // Right and Bottom lie just outside the rectangle, so the last column and row are one less.
  int64_t right = static_cast<int64_t>(rect.Right) - 1, bottom = static_cast<int64_t>(rect.Bottom) - 1;
  const TRect clip = width > 0 ? canvas.ClipBox() : TRect{};
  for (int32_t i = 0; i < width; ++i) {
    // Once every side has passed the visible area, no later frame reaches a visible pixel:
    // the rest only shrinks the rectangle.
    if (left >= clip.Right && top >= clip.Bottom && right < clip.Left && bottom < clip.Top)
      break;
    canvas.Pen().ApplyColor(topLeft);
    // For a rectangle 0,0,10,6 the first frame runs (0,5), (0,0), (9,0), and the second line
    // (9,0), (9,5), (-1,5). A GDI line leaves out its end point, so the top-right pixel falls to
    // the second line.
    const TPoint first[] = {SimplePoint(left, bottom), SimplePoint(left, top),
                            SimplePoint(right, top)};
    canvas.PolylineThrough(first);
    canvas.Pen().ApplyColor(bottomRight);
    // Ending one pixel left of the frame makes the line cover the bottom-left pixel too, over the
    // topLeft colour put there before.
    const TPoint second[] = {SimplePoint(right, top), SimplePoint(right, bottom),
                             SimplePoint(left - 1, bottom)};
    canvas.PolylineThrough(second);
    ++left;
    ++top;
    --right;
    --bottom;
  }
  // Shrinks by the full width even when the loop stopped early, so the caller's next frame starts
  // at the same place whatever the clip box is. A zero or negative width leaves the rectangle as
  // it was.
  if (width > 0) SimpleShrink(rect, width);
}

// ---- TPanel ----

const TClassInfo& TPanel::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TPanel::Alignment, &TPanel::SetAlignment>("Alignment", kPanelAlignmentNames),
      Prop<&TPanel::BevelInner, &TPanel::SetBevelInner>("BevelInner", kPanelBevelNames),
      Prop<&TPanel::BevelOuter, &TPanel::SetBevelOuter>("BevelOuter", kPanelBevelNames),
      Prop<&TPanel::BevelWidth, &TPanel::SetBevelWidth>("BevelWidth"),
      Prop<&TPanel::BorderStyle, &TPanel::SetBorderStyle>("BorderStyle", kPanelBorderStyleNames),
      Prop<&TPanel::BorderWidth, &TPanel::SetBorderWidth>("BorderWidth"),
      Prop<&TPanel::CaptionProp, &TPanel::SetCaptionProp>("Caption"),
      Prop<&TPanel::FontProp, &TPanel::SetFontProp>("Font"),
      Prop<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
  };
  static const TClassInfo info = ClassInfoOf<TPanel, TCustomControl>("TPanel", props);
  return info;
}

const TMessageTable& TPanel::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_TEXTCHANGED, TPanel, CMTextChanged),
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TPanel, WMWindowPosChanged),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  // With themes the panel does not fill its face (see Paint), so it asks for the parent's
  // background and must not claim to be opaque. Without them it covers its whole client area. The
  // choice is made once, at construction.
  SetControlStyle(SimpleThemesAvailable()
                      ? (csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks |
                         csParentBackground)
                      : (csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque |
                         csDoubleClicks));
  SetColor(clBtnFace);
}

void TPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // The sunken client edge replaces the plain window border. It lies outside the client rectangle,
  // so neither Paint nor AlignControls counts it.
  if (borderStyle_ == bsSingle) {
    params.Style &= ~win::WS_BORDER;
    params.ExStyle |= win::WS_EX_CLIENTEDGE;
  }
  // Stops the system from redrawing the whole window on each change of size; WMWindowPosChanged
  // invalidates the panel instead.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TPanel::AlignControls(TControl* control, TRect& rect) {
  // Has to add up to what Paint uses for its frames, or children would cover them. With
  // BorderWidth 2, BevelWidth 1 and both bevels shown the inset is 4, and a 100 x 50 area leaves
  // 4..96 by 4..46. The sum is 64-bit because three 32-bit widths can exceed 32 bits.
  int64_t inset = borderWidth_;
  if (bevelOuter_ != bvNone) inset += bevelWidth_;
  if (bevelInner_ != bvNone) inset += bevelWidth_;
  // Comes before the inherited call, which places the children in the rectangle it is handed.
  SimpleShrink(rect, inset);
  TCustomControl::AlignControls(control, rect);
}

void TPanel::FramesChanged() {
  // The frame widths decide both where the children go and what is painted, so a setter that
  // changes them needs both steps. The callers do not compare values first, so setting an equal
  // one realigns as well.
  Realign();
  Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel value) {
  bevelInner_ = value;
  FramesChanged();
}

void TPanel::SetBevelOuter(TPanelBevel value) {
  bevelOuter_ = value;
  FramesChanged();
}

void TPanel::SetBevelWidth(int32_t value) {
  bevelWidth_ = value;
  FramesChanged();
}

void TPanel::SetBorderWidth(int32_t value) {
  borderWidth_ = value;
  FramesChanged();
}

void TPanel::SetBorderStyle(TBorderStyle value) {
  // Leaving early on an equal value matters more here than elsewhere, since the change costs a new
  // window: the border is a window style that CreateParams hands over at creation.
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Invalidate();
}

void TPanel::SetFontProp(TFontProperties* font) {
  // The panel keeps its own Font() and takes over the values of the given one; nullptr changes
  // nothing.
  if (font) Font().Assign(&font->Font());
}

void TPanel::CMTextChanged(TMessageRecord& /*message*/) { Invalidate(); }

void TPanel::WMWindowPosChanged(TMessageRecord& message) {
  // The frames hug the edges and the caption is centred, so a new size spoils pixels well outside
  // the newly exposed strip. The message then goes on to the inherited handler, which still has to
  // see it.
  Invalidate();
  Inherited(ClassMessages(), message);
}

void TPanel::Paint() {
  TCanvas& canvas = Canvas();
  // Each DrawShadedFrame call shrinks this rectangle, so the order of the calls below decides the
  // nesting, and what is left at the end is the area for the face and the caption.
  TRect rect = GetClientRect();
  TColorRef topLeft = 0, bottomRight = 0;
  if (bevelOuter_ != bvNone) {
    AdjustBevelColors(bevelOuter_, topLeft, bottomRight);
    DrawShadedFrame(canvas, rect, topLeft, bevelWidth_, bottomRight);
  }
  // The border is a frame with the same colour on all sides. It is drawn with themes too, and a
  // width of 0 draws nothing.
  DrawShadedFrame(canvas, rect, Color(), borderWidth_, Color());
  if (bevelInner_ != bvNone) {
    AdjustBevelColors(bevelInner_, topLeft, bottomRight);
    DrawShadedFrame(canvas, rect, topLeft, bevelWidth_, bottomRight);
  }
  // With themes the face is left alone so that the parent's background stays visible; the
  // constructor picks the matching control style.
  if (!SimpleThemesAvailable()) {
    canvas.Brush().ApplyColor(Color());
    canvas.FillRectangle(rect);
  }
  const std::string caption = GetCaption();
  if (caption.empty()) return;
  // Without a clear brush the text would be drawn on blocks of the brush colour.
  canvas.Brush().ApplyStyle(bsClear);
  canvas.AssignFont(&Font());
  const int32_t lineHeight = canvas.LineHeight();
  // Places one line of text in the middle: with Top 2, Bottom 42 and a line height of 16 the text
  // starts at (2 + 42 - 16) / 2 = 14 and ends at 30. A line taller than the area starts above it.
  rect.Top = static_cast<int32_t>((static_cast<int64_t>(rect.Top) + rect.Bottom - lineHeight) / 2);
  rect.Bottom = SimpleShifted(rect.Top, lineHeight);
  win::DrawTextA(canvas.ReadyHandle(), caption.c_str(), static_cast<int>(caption.size()), &rect,
                 win::DT_EXPANDTABS | win::DT_VCENTER | win::DT_CENTER);
}

// ---- TImage ----

const TClassInfo& TImage::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TImage::AutoSize, &TImage::SetAutoSize>("AutoSize"),
      Prop<&TImage::Center, &TImage::SetCenter>("Center"),
      Prop<&TImage::PictureProp, &TImage::SetPicture>("Picture"),
      Prop<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu"),
      Prop<&TImage::Stretch, &TImage::SetStretch>("Stretch"),
      Prop<&TImage::Transparent, &TImage::SetTransparent>("Transparent"),
  };
  static const TClassInfo info = ClassInfoOf<TImage, TGraphicControl>("TImage", props);
  return info;
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  // The handler captures this, which is why the destructor takes it off again before the picture
  // goes.
  picture_->OnChange = [this](TPicture&) { PictureChanged(); };
}

TImage::~TImage() {
  // Unhooked first, so that nothing the picture reports while it is destroyed can reach a control
  // that is itself half destroyed.
  picture_->OnChange = nullptr;
}

// Only assigns: size, opacity and repaint follow through the picture's OnChange handler, not from
// here.
void TImage::SetPicture(TPicture* picture) { picture_->Assign(picture); }

void TImage::SetAutoSize(bool value) {
  // No test for an equal value, so setting true again fits the control to its picture once more,
  // for example after someone resized it.
  autoSize_ = value;
  PictureChanged();
}

void TImage::SetStretch(bool value) {
  if (stretch_ == value) return;
  stretch_ = value;
  PictureChanged();
}

void TImage::SetCenter(bool value) {
  if (center_ == value) return;
  center_ = value;
  PictureChanged();
}

void TImage::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  PictureChanged();
}

gdi::HPALETTE TImage::GetPalette() {
  TGraphic* graphic = picture_->Graphic();
  // An empty handle stands for no palette, whether the picture has no graphic or its graphic has
  // none.
  return graphic ? graphic->Palette() : gdi::HPALETTE();
}

TRect TImage::DestRect() {
  // Stretching outranks centring. When centred, a 40 pixel wide picture in a 100 pixel control
  // goes to 30..70, and one 105 wide to -2..103, cut off at both sides.
  if (stretch_) return GetClientRect();
  const int32_t w = picture_->WidthValue(), h = picture_->HeightValue();
  if (center_) {
    // Halves drop their fraction towards zero (a picture larger than the control too).
    const int32_t x = static_cast<int32_t>((static_cast<int64_t>(Width()) - w) / 2);
    const int32_t y = static_cast<int32_t>((static_cast<int64_t>(Height()) - h) / 2);
    return TRect{x, y, SimpleShifted(x, w), SimpleShifted(y, h)};
  }
  return TRect{0, 0, w, h};
}

void TImage::PictureChanged() {
  const int32_t w = picture_->WidthValue(), h = picture_->HeightValue();
  // Sizing comes first because the opacity test below compares the picture with the control's new
  // size. An empty picture leaves the control's size alone instead of shrinking it to nothing.
  if (autoSize_ && w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
  uint16_t style = ControlStyle();
  if (TGraphic* graphic = picture_->Graphic()) {
    // A transparency that changes reports a change of the picture, which runs this again.
    graphic->ApplyTransparent(transparent_);
    // Opaque means that no pixel of the parent can show through. A 50 x 50 picture in a 40 x 60
    // control fails, since 50 < 60 leaves a strip uncovered; stretching covers the control at any
    // size.
    const bool opaque = !graphic->TransparentValue() && (stretch_ || (w >= Width() && h >= Height()));
    style = opaque ? (style | csOpaque) : (style & ~csOpaque);
    SetControlStyle(style);
    // DoPaletteChange runs in either case; only the immediate Update is limited to a change that
    // arrives during painting.
    if (DoPaletteChange() && drawing_) Update();
  } else {
    SetControlStyle(style & ~csOpaque);
  }
  // Invalidating from within Paint would make each paint ask for the next one.
  if (!drawing_) Invalidate();
}

bool TImage::DoPaletteChange() {
  TGraphic* graphic = picture_->Graphic();
  if (!graphic || !Visible() || (ComponentState() & csLoading) || !graphic->PaletteModified)
    return false;
  // A graphic without a palette has nothing to realise, so its flag is cleared and the question
  // does not come up again.
  if (!graphic->Palette()) {
    graphic->PaletteModified = false;
    return false;
  }
  TForm* form = FindParentForm(this);
  // Returns with PaletteModified still set, so a later call can succeed once the form is active
  // and has a window.
  if (!form || !form->Active() || !form->HandleAllocated()) return false;
  // During painting the form has to handle the message before the pixels are drawn, so it is sent
  // directly. Otherwise it is posted, and true then means only that the request is on its way.
  if (drawing_)
    form->Perform(win::WM_QUERYNEWPALETTE, 0, 0);
  else
    win::PostMessageA(form->Handle(), win::WM_QUERYNEWPALETTE, 0, 0);
  graphic->PaletteModified = false;
  return true;
}

void TImage::Paint() {
  TGraphic* graphic = picture_->Graphic();
  // Without a graphic nothing is drawn, not even the icon.
  if (!graphic) return;
  TImageDrawingGuard guard(drawing_);
  TCanvas& canvas = Canvas();
  const TRect dest = DestRect();
  const bool resized = dest.Width() != graphic->WidthValue() || dest.Height() != graphic->HeightValue();
  // A target under two pixels in either direction skips the stretch and is drawn by the code
  // further down.
  if (resized && dest.Width() >= 2 && dest.Height() >= 2) {
    // The halftone stretch reads a 24-bit source. The shown bitmap itself is never converted:
    // painting must not change the picture, so a bitmap of another format is stretched from a
    // 24-bit copy that shares its pixels until converted.
    TBitmap source;
    source.ApplyPixelFormat(pf24bit);
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
      if (!bitmap->IsEmpty()) {
        source.Assign(bitmap);
        source.ApplyPixelFormat(pf24bit);
      }
    } else {
      // A graphic that is not a bitmap is first drawn at its own size into the 24-bit bitmap,
      // which then serves as the source.
      source.ApplySize(graphic->WidthValue(), graphic->HeightValue());
      source.Canvas().DrawGraphic(0, 0, graphic);
    }
    TBitmap stretched;
    stretched.ApplyPixelFormat(pf24bit);
    stretched.ApplySize(dest.Width(), dest.Height());
    source.StretchInto(stretched);
    canvas.DrawGraphic(dest.Left, dest.Top, &stretched);
    return;
  }
  // Reached only when no stretch was done, so the icon replaces a graphic shown at natural size
  // and not a stretched one.
  if (iconHandle_) {
    win::DrawIcon(canvas.ReadyHandle(), dest.Left, dest.Top, iconHandle_);
    return;
  }
  // A transparent graphic leaves out its transparent parts itself.
  canvas.DrawGraphic(dest.Left, dest.Top, graphic);
}

// ---- TBevel ----

const TClassInfo& TBevel::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TBevel::Shape, &TBevel::SetShape>("Shape", kBevelShapeNames),
      Prop<&TBevel::Style, &TBevel::SetStyle>("Style", kBevelStyleNames),
  };
  static const TClassInfo info = ClassInfoOf<TBevel, TGraphicControl>("TBevel", props);
  return info;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetCursor(1); }

void TBevel::SetStyle(TBevelStyle value) {
  if (style_ == value) return;
  style_ = value;
  Invalidate();
}

void TBevel::SetShape(TBevelShape value) {
  if (shape_ == value) return;
  shape_ = value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas& canvas = Canvas();
  const int32_t w = Width(), h = Height();
  // The plain rectangle ignores the style and uses none of the pen colours set up below, so it
  // leaves before them.
  if (shape_ == bsRect) {
    canvas.FrameRectangle(TRect{0, 0, w, h});
    return;
  }
  canvas.Pen().ApplyWidth(1);
  const TColorRef first = style_ == bsLowered ? kSimpleBtnShadow : kSimpleBtnHighlight;
  const TColorRef second = style_ == bsLowered ? kSimpleBtnHighlight : kSimpleBtnShadow;
  // Bottom left, top left, top right in one colour; top right, bottom right, bottom left in
  // the other.
  auto bevelRect = [&canvas](const TRect& r, TColorRef c1, TColorRef c2) {
    canvas.Pen().ApplyColor(c1);
    // The end point of a GDI line is not drawn: the top-right pixel comes from the lower line, and
    // the bottom-left one keeps c1. DrawShadedFrame gives that corner to the other colour.
    const TPoint upper[] = {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}};
    canvas.PolylineThrough(upper);
    canvas.Pen().ApplyColor(c2);
    const TPoint lower[] = {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
    canvas.PolylineThrough(lower);
  };
  auto bevelLine = [&canvas](TColorRef c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.Pen().ApplyColor(c);
    canvas.MoveToPoint(x1, y1);
    canvas.LineToPoint(x2, y2);
  };
  switch (shape_) {
    case bsBox:
      // The corners are drawn pixels, hence the -1: a 20 x 10 control gets its box from (0,0) to
      // (19,9).
      bevelRect(TRect{0, 0, w - 1, h - 1}, first, second);
      break;
    case bsFrame:
      // An etched frame: the second colour one pixel in, the first over it at the top left.
      bevelRect(TRect{1, 1, w - 1, h - 1}, second, second);
      bevelRect(TRect{0, 0, w - 2, h - 2}, first, first);
      break;
    case bsTopLine:
      // The end x may be w, since the line stops before it: the last pixel is w - 1.
      bevelLine(first, 0, 0, w, 0);
      bevelLine(second, 0, 1, w, 1);
      break;
    case bsRect:
      break;
  }
}

// ---- TPaintBox ----

const TClassInfo& TPaintBox::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TPaintBox::OnPaint>("OnPaint"),
      Prop<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu"),
  };
  static const TClassInfo info = ClassInfoOf<TPaintBox, TGraphicControl>("TPaintBox", props);
  return info;
}

void TPaintBox::Paint() {
  TCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  canvas.Brush().ApplyColor(Color());
  // The canvas is prepared before the handler runs, so it can draw text at once. Without a handler
  // nothing is painted, not even a background.
  if (OnPaint) OnPaint(this);
}

// ---- Fonts of a control tree ----

void SetControlFontName(TCustomControl* control, std::string_view face) {
  if (!control) return;
  control->Font().ApplyFaceName(face);
  // The canvas has a font of its own, so changing the control's font alone would leave direct
  // drawing with the old face.
  control->Canvas().Font().ApplyFaceName(face);
  for (int32_t i = 0; i < control->GetControlCount(); ++i) {
    TControl* child = control->GetControl(i);
    // The recursion carries the face through nested custom controls to any depth. With a label in
    // a panel in a panel, both panels get the face and the label gets Arial.
    if (auto* custom = dynamic_cast<TCustomControl*>(child))
      SetControlFontName(custom, face);
    else
      child->Font().ApplyFaceName("Arial");
  }
}

std::span<const TClassInfo* const> SimpleControlClasses() {
  // Static, because the returned span only points at the array.
  static const TClassInfo* const classes[] = {&TBevel::StaticClass(), &TImage::StaticClass(),
                                              &TPaintBox::StaticClass(), &TPanel::StaticClass()};
  return classes;
}

}  // namespace qv
