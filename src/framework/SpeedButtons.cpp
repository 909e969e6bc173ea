// Speed buttons and their glyphs.
#include "framework/SpeedButtons.h"

#include <algorithm>

#include "foundation/GdiCache.h"
#include "foundation/Themes.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"

namespace qv {

namespace {

constexpr TColorRef kSpeedBtnShadow = 0x80000010;
constexpr TColorRef kSpeedBtnText = 0x80000012;
constexpr TColorRef kSpeedBtnHighlight = 0x80000014;

// Down (held by the mouse) and exclusive (staying down) share the sunken look; only the checkered
// face and the glyph's slot tell them apart.
bool PressedLook(TButtonState state) { return state == bsDown || state == bsExclusive; }

// The 8 x 8 checkered face of an exclusive button, shared by all buttons; made again when
// the system colours it was made of changed.
struct TSpeedPattern {
  std::unique_ptr<TBitmap> Bitmap;
  TColorRef Face = 0;
  TColorRef Highlight = 0;
};

TBitmap& SpeedButtonPattern() {
  static TSpeedPattern pattern;
  // Comparing resolved colours on each call is enough to notice a change of the system colours, so
  // no message handler has to reset the pattern.
  const TColorRef face = ResolveSysColor(clBtnFace);
  const TColorRef highlight = ResolveSysColor(kSpeedBtnHighlight);
  if (!pattern.Bitmap || pattern.Face != face || pattern.Highlight != highlight) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->ApplyPixelFormat(pf24bit);
    bitmap->ApplySize(8, 8);
    const gdi::HDC dc = bitmap->Canvas().ReadyHandle();
    // The two colours alternate, (0,0) in the highlight and (1,0) in the face colour. As 8 is
    // even, neighbouring tiles join without a seam.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x)
        gdi::SetPixelV(dc, x, y, ((x + y) % 2 == 0) ? highlight : face);
    // The pixels were set through the raw device context, so the bitmap has to be told that its
    // content changed.
    bitmap->Changed();
    // Frees the previous bitmap. A reference from an earlier call is then dangling, so callers
    // fetch the pattern for each paint and do not keep it.
    pattern.Bitmap = std::move(bitmap);
    pattern.Face = face;
    pattern.Highlight = highlight;
  }
  return *pattern.Bitmap;
}

}  // namespace

// ---- TGlyphList and TGlyphCache -------------------------------------------------------------

TGlyphList::TGlyphList(int32_t width, int32_t height) : TCustomImageList(width, height) {}

int32_t TGlyphList::AllocSlot() {
  // The lowest freed slot is used again before the list grows: with slots used, free, used the
  // answer is 1. used_ runs parallel to the images, one entry for each.
  auto it = std::find(used_.begin(), used_.end(), false);
  int32_t index;
  if (it != used_.end()) {
    index = static_cast<int32_t>(it - used_.begin());
  } else {
    // Adds an image without content just to get an index; AddGlyph fills it with Replace. A
    // negative result means that the list could not grow, and used_ stays as it was.
    index = Add(nullptr, nullptr);
    if (index < 0) return -1;
    used_.resize(static_cast<size_t>(index) + 1, false);
  }
  used_[static_cast<size_t>(index)] = true;
  return index;
}

int32_t TGlyphList::AddGlyph(TBitmap* bitmap, TColorRef maskColor) {
  const int32_t index = AllocSlot();
  // A failed allocation is passed on as -1, which the drawing code takes as no image.
  if (index >= 0) Replace(index, bitmap, maskColor);
  return index;
}

void TGlyphList::FreeSlot(int32_t index) {
  // Only marks the slot as free. The old image stays in the list until AllocSlot hands the slot
  // out again and Replace overwrites it.
  if (index >= 0 && index < SlotCount()) used_[static_cast<size_t>(index)] = false;
}

int32_t TGlyphList::UsedSlots() const {
  return static_cast<int32_t>(std::count(used_.begin(), used_.end(), true));
}

TGlyphList* TGlyphCache::GetList(int32_t width, int32_t height) {
  // Glyphs of the same width and height share a list, whichever button they belong to. The newest
  // list is tried first.
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
    if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
  // The vector owns the lists through unique_ptr, so the pointers handed out stay valid while it
  // grows.
  lists_.push_back(std::make_unique<TGlyphList>(width, height));
  return lists_.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
  // A list goes only when its last slot has been freed, because other buttons may still draw from
  // it. After this call the caller must not use its pointer again.
  if (!list || list->UsedSlots() > 0) return;
  auto it = std::find_if(lists_.begin(), lists_.end(),
                         [&](const auto& owned) { return owned.get() == list; });
  if (it != lists_.end()) lists_.erase(it);
}

// Lives to the end of the process and is never destroyed: its lists' image lists belong to
// the window system's table, which is made on first use, so after the cache, and is therefore
// destroyed before it at exit.
TGlyphCache& GlyphCache() {
  static TGlyphCache* cache = new TGlyphCache;
  return *cache;
}

// ---- TButtonGlyph ---------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph() : bitmap_(std::make_unique<TBitmap>()) {
  // Any change to the bitmap, including drawing that reports itself with Changed, passes through
  // GlyphChanged and drops the images made from it.
  bitmap_->OnChange = [this](TGraphic& sender) { GlyphChanged(sender); };
}

TButtonGlyph::~TButtonGlyph() {
  // Unhooked before the bitmap goes, so that its destruction cannot call back. Invalidate comes
  // last and gives the slots back to the shared list; without it they would count as used for good
  // and the list could never be released.
  bitmap_->OnChange = nullptr;
  bitmap_.reset();
  Invalidate();
}

void TButtonGlyph::Invalidate() {
  // The slots are freed before the list is returned, since ReturnList keeps a list that still has
  // used slots. With the pointer cleared, the next CreateButtonGlyph picks a list by the bitmap's
  // current size, which may differ from the old one.
  for (int32_t& index : indexes_) {
    if (index != -1 && glyphList_) glyphList_->FreeSlot(index);
    index = -1;
  }
  if (glyphList_) GlyphCache().ReturnList(glyphList_);
  glyphList_ = nullptr;
}

void TButtonGlyph::GlyphChanged(TGraphic& sender) {
  if (&sender != bitmap_.get()) return;
  transparentColor_ = bitmap_->TransparentColorValue() & 0x00FFFFFF;
  // The stale images are dropped before the owner hears of the change, so a repaint it starts
  // builds new ones.
  Invalidate();
  if (OnChange) OnChange(*this);
}

int32_t TButtonGlyph::CreateButtonGlyph(TButtonState state) {
  // A pressed button shows the up image, only shifted by the offset from Paint. The exclusive
  // state keeps a slot of its own.
  if (state == bsDown) state = bsUp;
  // Images are made on first use and kept; -1 marks one not made yet. A failed attempt stores -1
  // again, so the next paint retries.
  if (indexes_[state] != -1) return indexes_[state];
  if (!bitmap_ || (bitmap_->WidthValue() == 0 && bitmap_->HeightValue() == 0)) return -1;
  const int32_t width = bitmap_->WidthValue(), height = bitmap_->HeightValue();
  if (!glyphList_) glyphList_ = GlyphCache().GetList(width, height);
  int32_t index = -1;
  if (state == bsDisabled) {
    index = MakeDisabledImage();
  } else {
    TBitmap image;
    image.Canvas().Brush().ApplyColor(clBtnFace);
    // The image gets a copy of the palette, so each bitmap owns its handle and neither frees the
    // other's.
    if (const gdi::HPALETTE palette = bitmap_->Palette())
      image.ApplyPalette(CopyPaletteHandle(palette));
    image.ApplySize(width, height);
    const TRect whole{0, 0, width, height};
    image.Canvas().CopyRectFrom(whole, bitmap_->Canvas(), whole);
    // An explicitly set transparent colour is the mask; otherwise the picture's own rule
    // (its bottom-left pixel).
    const TColorRef mask =
        bitmap_->TransparentColor() != kTransparentAuto ? transparentColor_ : clDefault;
    index = glyphList_->AddGlyph(&image, mask);
  }
  bitmap_->Dormant();
  indexes_[state] = index;
  return index;
}

// The up image's shape (every pixel not of the transparent colour) drawn in the highlight
// colour one pixel right and down, then in the shadow colour over it, on the button face,
// which is the image's transparent colour.
int32_t TButtonGlyph::MakeDisabledImage() {
  const int32_t width = bitmap_->WidthValue(), height = bitmap_->HeightValue();
  const TColorRef key = bitmap_->TransparentColorValue() & 0x00FFFFFF;
  // The shape is read completely before any drawing, as one flag per pixel at y * width + x.
  std::vector<bool> opaque(static_cast<size_t>(width) * height, false);
  TCanvas& source = bitmap_->Canvas();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      opaque[static_cast<size_t>(y) * width + x] = (source.PixelAt(x, y) & 0x00FFFFFF) != key;
  const TColorRef face = ResolveSysColor(clBtnFace) & 0x00FFFFFF;
  TBitmap image;
  image.ApplyPixelFormat(pf24bit);
  image.Canvas().Brush().ApplyColor(face);
  image.ApplySize(width, height);
  // The background has the same colour as the mask passed to AddGlyph, so every pixel not drawn on
  // below becomes transparent.
  image.Canvas().FillRectangle(TRect{0, 0, width, height});
  const gdi::HDC dc = image.Canvas().ReadyHandle();
  const TColorRef highlight = ResolveSysColor(kSpeedBtnHighlight);
  const TColorRef shadow = ResolveSysColor(kSpeedBtnShadow);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (opaque[static_cast<size_t>(y) * width + x] && x + 1 < width && y + 1 < height)
        gdi::SetPixelV(dc, x + 1, y + 1, highlight);
  // Needs a pass of its own, after all highlights. With shape pixels (2,2) and (3,3) the highlight
  // lands on (3,3) and (4,4), then the shadow covers (3,3) again, and only (4,4) keeps the light
  // edge. In one joint pass the highlight of (2,2) could overwrite shadow already drawn.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (opaque[static_cast<size_t>(y) * width + x]) gdi::SetPixelV(dc, x, y, shadow);
  image.Changed();
  // Relies on glyphList_ being set, which CreateButtonGlyph does before it calls here.
  return glyphList_->AddGlyph(&image, face);
}

void TButtonGlyph::DrawButtonGlyph(TCanvas& canvas, TPoint point, TButtonState state,
                                   bool transparent) {
  if (!bitmap_ || bitmap_->WidthValue() == 0) return;
  const int32_t index = CreateButtonGlyph(state);
  if (index < 0 || !glyphList_) return;
  const gdi::HDC dc = canvas.ReadyHandle();
  if (ThemesActive()) {
    // The same numbers as in TSpeedButton::Paint: 4 disabled, 3 pressed, 1 otherwise. The hover
    // value 2 is not told apart here, and the transparent argument plays no part in themed
    // drawing.
    const int detail = state == bsDisabled ? 4 : PressedLook(state) ? 3 : 1;
    const TRect rect{point.X, point.Y, point.X + bitmap_->WidthValue(),
                     point.Y + bitmap_->HeightValue()};
    ThemeServices().DrawElementIcon(dc, TThemeServices::ButtonElement(detail), rect,
                                    glyphList_->GetHandle(), index);
    return;
  }
  // An exclusive button is drawn transparently even when it is not flat, or the glyph's background
  // would cover the checkered face.
  if (transparent || state == bsExclusive) {
    win::ImageList_DrawEx(glyphList_->GetHandle(), index, dc, point.X, point.Y, 0, 0,
                          win::CLR_NONE, win::CLR_NONE, win::ILD_TRANSPARENT);
  } else {
    win::ImageList_DrawEx(glyphList_->GetHandle(), index, dc, point.X, point.Y, 0, 0,
                          ImageListColorOut(clBtnFace), win::CLR_NONE, win::ILD_NORMAL);
  }
}

void TButtonGlyph::DrawButtonText(TCanvas& canvas, const std::string& caption, const TRect& rect,
                                  TButtonState state) {
  canvas.Brush().ApplyStyle(bsClear);
  if (state == bsDisabled) {
    // The disabled look is embossed: a light copy one pixel right and down, then the shadow copy
    // on top. The font colour is saved because the canvas belongs to the caller, who would
    // otherwise go on drawing in the shadow colour.
    const TColorRef color = canvas.Font().ColorValue();
    canvas.Font().ApplyColor(kSpeedBtnHighlight);
    canvas.TextOutAnsi(rect.Left + 1, rect.Top + 1, caption);
    canvas.Font().ApplyColor(kSpeedBtnShadow);
    canvas.TextOutAnsi(rect.Left, rect.Top, caption);
    canvas.Font().ApplyColor(color);
  } else {
    canvas.TextOutAnsi(rect.Left, rect.Top, caption);
  }
}

void TButtonGlyph::CalcButtonLayout(TCanvas& canvas, const TRect& client, TPoint offset,
                                    const std::string& caption, TButtonLayout layout,
                                    int32_t margin, int32_t spacing, TPoint& glyphPos,
                                    TRect& textBounds) {
  const int32_t cw = client.Width(), ch = client.Height();
  int32_t gw = 0, gh = 0;
  if (bitmap_) {
    gw = bitmap_->WidthValue();
    gh = bitmap_->HeightValue();
  }
  int32_t tw = 0, th = 0;
  if (!caption.empty()) {
    // DT_CALCRECT measures without drawing, and captions with line breaks get their full height.
    // The result depends on the font in the canvas, so the caller has to assign it beforehand.
    TRect measure{0, 0, cw, 0};
    win::DrawTextA(canvas.ReadyHandle(), caption.c_str(), static_cast<int>(caption.size()),
                   &measure, win::DT_CALCRECT);
    tw = measure.Width();
    th = measure.Height();
  }
  const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  int32_t gx = 0, gy = 0, tx = 0, ty = 0;
  if (horizontal) {
    // Centres across the layout direction; the + 1 rounds an odd remainder up. Height 22 with a 16
    // pixel glyph gives (22 - 16 + 1) / 2 = 3, and height 21 also gives 3.
    gy = (ch - gh + 1) / 2;
    ty = (ch - th + 1) / 2;
  } else {
    gx = (cw - gw + 1) / 2;
    tx = (cw - tw + 1) / 2;
  }
  // The gap is only meant to part glyph and text, so with one of them absent it would push the
  // other off centre.
  if (tw == 0 || gw == 0) spacing = 0;
  // A margin of -1 centres glyph, gap and text as one block. For a width of 100, glyph 16, spacing
  // 4 and text 40 the block is 60 and the margin (100 - 60 + 1) / 2 = 20. With the glyph on the
  // left it starts at 20 and the text at 40; with the glyph on the right it starts at 64 and the
  // text at 20.
  if (margin == -1) {
    const int32_t block = horizontal ? gw + spacing + tw : gh + spacing + th;
    margin = ((horizontal ? cw : ch) - block + 1) / 2;
  }
  switch (layout) {
    case blGlyphLeft:
      gx = margin;
      tx = gx + gw + spacing;
      break;
    case blGlyphRight:
      gx = cw - margin - gw;
      tx = gx - spacing - tw;
      break;
    case blGlyphTop:
      gy = margin;
      ty = gy + gh + spacing;
      break;
    case blGlyphBottom:
      gy = ch - margin - gh;
      ty = gy - spacing - th;
      break;
  }
  // Up to here positions count from the client area's own corner. The offset is added to glyph and
  // text alike, so pressed content moves as one piece.
  glyphPos = TPoint{gx + client.Left + offset.X, gy + client.Top + offset.Y};
  const int32_t left = tx + client.Left + offset.X, top = ty + client.Top + offset.Y;
  textBounds = TRect{left, top, left + tw, top + th};
}

TRect TButtonGlyph::Draw(TCanvas& canvas, const TRect& client, TPoint offset,
                         const std::string& caption, TButtonLayout layout, int32_t margin,
                         int32_t spacing, TButtonState state, bool transparent) {
  TPoint glyphPos;
  TRect textBounds;
  // The layout has to come first, as both drawing calls take their positions from it. The returned
  // text rectangle already includes the offset.
  CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, glyphPos,
                   textBounds);
  DrawButtonGlyph(canvas, glyphPos, state, transparent);
  DrawButtonText(canvas, caption, textBounds, state);
  return textBounds;
}

// ---- TSpeedButton ---------------------------------------------------------------------------

const TClassInfo& TSpeedButton::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TSpeedButton::CaptionProp, &TSpeedButton::SetCaptionProp>("Caption"),
      Prop<&TSpeedButton::FontProp, &TSpeedButton::SetFontProp>("Font"),
  };
  static const TClassInfo info = ClassInfoOf<TSpeedButton, TGraphicControl>("TSpeedButton", props);
  return info;
}

const TMessageTable& TSpeedButton::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_ENABLEDCHANGED, TSpeedButton, CMEnabledChanged),
      QV_MESSAGE(CM_TEXTCHANGED, TSpeedButton, CMTextChanged),
      QV_MESSAGE(CM_SYSCOLORCHANGE, TSpeedButton, CMSysColorChange),
      QV_MESSAGE(CM_MOUSEENTER, TSpeedButton, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TSpeedButton, CMMouseLeave),
  };
  static const TMessageTable table = MessageTableOf<TGraphicControl>(entries);
  return table;
}

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner), glyph_(std::make_unique<TButtonGlyph>()) {
  SetBounds(0, 0, 23, 22);
  // Opaque fits the initial state, which is not flat; SetFlat switches the flag later.
  SetControlStyle(csCaptureMouse | csOpaque | csDoubleClicks);
  glyph_->OnChange = [this](TButtonGlyph&) { GlyphChanged(); };
  SetCursor(1);
}

TSpeedButton::~TSpeedButton() { glyph_.reset(); }

void TSpeedButton::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

void TSpeedButton::GlyphChanged() { Invalidate(); }

void TSpeedButton::SetDown(bool value) {
  if (value == down_) return;
  down_ = value;
  // Releasing repaints at once and returns before the loop over the siblings.
  if (!value) {
    state_ = bsUp;
    Repaint();
    return;
  }
  // Coming from bsUp the repaint is requested here. Coming from bsDown the caller is MouseUp,
  // which compares the state before and after and invalidates itself.
  if (state_ == bsUp) Invalidate();
  state_ = bsExclusive;
  // An ungrouped button neither releases its siblings nor is released by them, and without a
  // parent there are none.
  if (Ungrouped || !Parent()) return;
  TWinControl* parent = Parent();
  for (int32_t i = parent->GetControlCount() - 1; i >= 0; --i) {
    auto* sibling = dynamic_cast<TSpeedButton*>(parent->GetControl(i));
    // The nested call passes false and so never reaches this loop, which keeps the recursion one
    // level deep.
    if (sibling && sibling != this && !sibling->Ungrouped) sibling->SetDown(false);
  }
}

void TSpeedButton::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  // A flat button lets its parent show through wherever it draws no face, so the parent has to be
  // painted beneath it.
  if (value) SetControlStyle(ControlStyle() & static_cast<uint16_t>(~csOpaque));
  else SetControlStyle(ControlStyle() | csOpaque);
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
  if (value == layout_) return;
  layout_ = value;
  Invalidate();
}

void TSpeedButton::SetMargin(int32_t value) {
  if (value == margin_) return;
  margin_ = value;
  Invalidate();
}

void TSpeedButton::MakeArrowGlyph() {
  // Seven pixels at 96 dpi, scaled: 120 dpi gives 8.75, rounded to 9, and 192 dpi gives 14, raised
  // to 15. An odd size is needed for a single middle column, the tip of the arrow.
  int32_t size = MulDiv(7, ScreenPixelsPerInch(), 96);
  if (size % 2 == 0) ++size;
  TBitmap& glyph = GetGlyph();
  glyph.ApplyPixelFormat(pf24bit);
  glyph.ApplySize(size, size);
  TCanvas& canvas = glyph.Canvas();
  // White becomes the transparent colour through the bottom-left pixel, which the arrow never
  // touches.
  canvas.Brush().ApplyColor(0xFFFFFF);
  canvas.FillRectangle(TRect{0, 0, size, size});
  canvas.Brush().ApplyColor(ResolveSysColor(kSpeedBtnText));
  const int32_t half = size / 2;
  // Fills columns outwards from the middle, each one pixel shorter. For size 7 the middle column 3
  // covers rows 3..6, columns 2 and 4 rows 3..5, and columns 0 and 6 only row 3, which makes a
  // triangle pointing down.
  for (int32_t i = 0; i <= half; ++i) {
    const int32_t bottom = size - i;  // rows half .. size - 1 - i
    canvas.FillRectangle(TRect{half + i, half, half + i + 1, bottom});
    canvas.FillRectangle(TRect{half - i, half, half - i + 1, bottom});
  }
  glyph.Changed();
  SetLayout(blGlyphRight);
}

void TSpeedButton::UpdateTracking() {
  if (!flat_ || !Enabled()) return;
  TPoint cursor;
  win::GetCursorPos(cursor);
  if (ControlAtPoint(cursor, true) == this) {
    // The flag is set to the opposite of the truth on purpose: the enter and leave handlers act on
    // a flat button only when the flag changes, so this forces them to run and repaint.
    mouseInControl_ = false;
    Perform(CM_MOUSEENTER);
  } else {
    mouseInControl_ = true;
    Perform(CM_MOUSELEAVE);
  }
}

bool TSpeedButton::InsideForMouse(int32_t x, int32_t y) {
  return x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  // A button that is already down keeps its exclusive look but is tracked as well, so its release
  // still counts as a click.
  if (!down_) {
    state_ = bsDown;
    Invalidate();
  }
  tracking_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!tracking_) return;
  // While the mouse button is held, dragging out shows the resting look and dragging back in the
  // pressed one. A button that is down looks exclusive in both cases.
  TButtonState look = down_ ? bsExclusive : bsUp;
  if (InsideForMouse(x, y)) look = down_ ? bsExclusive : bsDown;
  if (look != state_) {
    state_ = look;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!tracking_) return;
  // Cleared before UpdateTracking below, because CMMouseLeave ignores a flat button that is still
  // being tracked.
  tracking_ = false;
  const bool inside = InsideForMouse(x, y);
  const TButtonState before = state_;
  // SetDown does nothing when the button is already down, so a second click does not release it;
  // that takes a grouped sibling or a call from outside.
  if (inside && StaysDown) SetDown(true);
  if (!down_) state_ = bsUp;
  mouseInControl_ = false;
  // A release outside without a move in between still drops the pressed look.
  if ((inside && !PressedLook(state_)) || state_ != before) Invalidate();
  UpdateTracking();
  // Last, so that the click handler finds the button in its final state and no member is touched
  // after it returns.
  if (inside) Click();
}

void TSpeedButton::Paint() {
  // Paint brings state_ in line with Enabled(), in both directions. A button disabled while
  // pressed also stops tracking, so the later release is no click.
  if (!Enabled()) {
    state_ = bsDisabled;
    tracking_ = false;
  } else if (state_ == bsDisabled) {
    state_ = down_ ? bsExclusive : bsUp;
  }
  TCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  const gdi::HDC dc = canvas.ReadyHandle();
  TRect rect{0, 0, Width(), Height()};
  const std::string caption = GetCaption();
  TPoint offset{0, 0};

  if (ThemesActive()) {
    // The order of the tests sets the priority: disabled before pressed, pressed before hover.
    int detail = 1;
    if (state_ == bsDisabled) detail = 4;
    else if (PressedLook(state_)) detail = 3;
    else if (mouseInControl_) detail = 2;
    const TThemedElementDetails details =
        flat_ ? TThemeServices::ToolbarElement(detail) : TThemeServices::ButtonElement(detail);
    // Painted before the element, whose themed shape may leave corners or, on a flat button, the
    // whole face uncovered.
    if (Parent() && Parent()->HandleAllocated())
      ThemeServices().PaintParentBackground(Parent()->Handle().Value, dc, &details, false, rect);
    ThemeServices().DrawElement(dc, details, rect, nullptr);
    TRect content = rect;
    ThemeServices().ElementContentRect(dc, details, rect, content);
    if (detail == 3 && !NoPressOffset) offset = TPoint{1, 0};
    glyph_->Draw(canvas, content, offset, caption, layout_, margin_, kSpacing, state_, true);
    return;
  }

  if (!flat_) {
    // DFCS_ADJUSTRECT makes the call shrink rect to the area inside the frame, where the pattern
    // and the content go.
    win::UINT flags = win::DFCS_BUTTONPUSH | win::DFCS_ADJUSTRECT;
    if (PressedLook(state_)) flags |= win::DFCS_PUSHED;
    win::DrawFrameControl(dc, &rect, win::DFC_BUTTON, flags);
  } else {
    if (PressedLook(state_) || (mouseInControl_ && state_ != bsDisabled)) {
      TRect edge = rect;
      win::DrawEdge(dc, &edge, PressedLook(state_) ? win::BDR_SUNKENOUTER : win::BDR_RAISEDINNER,
                    win::BF_RECT);
    }
    // Shrinks by one pixel whether or not an edge was drawn, so the content does not jump when the
    // mouse enters or leaves.
    rect = TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  }
  if (PressedLook(state_)) {
    // A flat button that stays down drops the checkered face while the mouse is over it and keeps
    // only its sunken edge.
    if (state_ == bsExclusive && (!flat_ || !mouseInControl_)) {
      canvas.Brush().ApplyBitmap(&SpeedButtonPattern());
      canvas.FillRectangle(rect);
      // Takes the shared pattern off the brush again: it may be replaced on a later call, and
      // nothing else should be filled with it.
      canvas.Brush().ApplyBitmap(nullptr);
    }
    if (!NoPressOffset) offset = TPoint{1, 1};
  }
  glyph_->Draw(canvas, rect, offset, caption, layout_, margin_, kSpacing, state_, flat_);
}

void TSpeedButton::CMEnabledChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  const TButtonState shown = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
  // Makes the image for the new state ahead of the repaint. state_ itself changes only when Paint
  // runs.
  glyph_->CreateButtonGlyph(shown);
  UpdateTracking();
  Repaint();
}

void TSpeedButton::CMTextChanged(TMessageRecord& message) {
  (void)message;
  Invalidate();
}

void TSpeedButton::CMSysColorChange(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The cached images contain the button face, highlight and shadow as they were resolved when
  // made, so they are thrown away and the one for the current state is built anew.
  glyph_->Invalidate();
  glyph_->CreateButtonGlyph(state_);
}

void TSpeedButton::CMMouseEnter(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (Cursor() != 0)
    if (TApp* app = Application()) win::SetCursor(app->GetCursor(Cursor()));
  // A flat button reacts only while no window holds the mouse capture, so dragging from elsewhere
  // does not light up the buttons it passes. With themes other buttons track the mouse too, as
  // they have a hover look.
  if ((flat_ && !mouseInControl_ && Enabled() && !win::GetCapture()) || ThemesActive()) {
    mouseInControl_ = true;
    if (Enabled()) Repaint();
  }
}

void TSpeedButton::CMMouseLeave(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // During a press a flat button without themes keeps the flag although the mouse has left;
  // MouseUp settles it through UpdateTracking.
  if ((flat_ && mouseInControl_ && Enabled() && !tracking_) || ThemesActive()) {
    mouseInControl_ = false;
    if (Enabled()) Repaint();
  }
}

// ---- The shell's button face ----------------------------------------------------------------

TRect DrawButtonFace(TCanvas& canvas, const TRect& rect, bool down) {
  canvas.Brush().ApplyColor(clBtnFace);
  canvas.Brush().ApplyStyle(bsSolid);
  const gdi::HDC dc = canvas.ReadyHandle();
  // DrawEdge is called without BF_ADJUST, so r is moved by hand between the rings and the caller's
  // rectangle stays untouched.
  TRect r = rect;
  if (down) {
    win::DrawEdge(dc, &r, win::BDR_SUNKENINNER, win::BF_TOPLEFT);
    win::DrawEdge(dc, &r, win::BDR_SUNKENOUTER, win::BF_BOTTOMRIGHT);
    // For 0,0,20,20 this gives 1,1,19,19, the same rectangle that the raised branch ends with, so
    // callers can place content alike in both states.
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    win::DrawEdge(dc, &r, win::BDR_SUNKENOUTER, win::BF_TOPLEFT | win::BF_MIDDLE);
  } else {
    // The outer ring is drawn first, right and bottom apart from left and top, because r shrinks
    // by one pixel between them. BF_MIDDLE comes with the last call, when r lies inside the
    // finished ring and the fill cannot cover it.
    win::DrawEdge(dc, &r, win::BDR_RAISEDOUTER, win::BF_BOTTOMRIGHT);
    r.Right -= 1;
    r.Bottom -= 1;
    win::DrawEdge(dc, &r, win::BDR_RAISEDINNER, win::BF_TOPLEFT);
    r.Left += 1;
    r.Top += 1;
    win::DrawEdge(dc, &r, win::BDR_RAISEDINNER, win::BF_BOTTOMRIGHT | win::BF_MIDDLE);
  }
  return r;
}

// ---- Registration ---------------------------------------------------------------------------

std::span<const TClassInfo* const> SpeedButtonClasses() {
  // Static, so the returned span stays valid after the call.
  static const TClassInfo* const classes[] = {&TSpeedButton::StaticClass()};
  return classes;
}

}  // namespace qv
