#include "foundation/Canvas.h"

#include <algorithm>

#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// ROP3 that paints the brush where the (monochrome) source is white and keeps the
// destination elsewhere.
constexpr uint32_t kBrushWhereSourceSet = 0x00E20746;
// MaskBlt: keep the destination where the mask is 1, copy the source where it is 0.
constexpr uint32_t kSourceWhereMaskClear = 0xCCAA0029;

std::vector<TCanvas*>& CanvasList() {
  static auto* list = new std::vector<TCanvas*>();
  return *list;
}

std::vector<TBitmapCanvas*>& BitmapCanvasList() {
  static auto* list = new std::vector<TBitmapCanvas*>();
  return *list;
}

template <class T>
void RemoveFrom(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

const std::vector<TCanvas*>& AllCanvases() {
  return CanvasList();
}

const std::vector<TBitmapCanvas*>& BitmapCanvasesWithContext() {
  return BitmapCanvasList();
}

// ---- TCanvas ----

TCanvas::TCanvas() {
  auto handler = [this](TGraphicsObject& o) { ObjectChanged(o); };
  font_.OnChange = handler;
  pen_.OnChange = handler;
  brush_.OnChange = handler;
  CanvasList().push_back(this);
}

TCanvas::~TCanvas() {
  RemoveFrom(CanvasList(), this);
  AttachHandle(gdi::HDC());
}

void TCanvas::Changed() {
  if (OnChange) OnChange(*this);
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(*this);
}

void TCanvas::ObjectChanged(TGraphicsObject& object) {
  if (!handle_) return;
  if (&object == &font_ && (state_ & csFontValid)) {
    gdi::SelectObject(handle_, StockFont());
    state_ &= ~csFontValid;
  } else if (&object == &pen_ && (state_ & csPenValid)) {
    gdi::SelectObject(handle_, StockPen());
    state_ &= ~csPenValid;
  } else if (&object == &brush_ && (state_ & csBrushValid)) {
    gdi::SelectObject(handle_, StockBrush());
    state_ &= ~csBrushValid;
  }
}

void TCanvas::RequireState(uint8_t asked) {
  uint8_t needed = asked & ~state_;
  if (!needed) return;
  if (needed & csHandleValid) {
    CreateHandle();
    needed &= ~csHandleValid;
  }
  if (!handle_) return;  // a canvas without a context draws nothing
  if (needed & csFontValid) {
    gdi::SelectObject(handle_, font_.Handle());
    gdi::SetTextColor(handle_, ResolveSysColor(font_.ColorValue()));
  }
  if (needed & csPenValid) {
    gdi::SelectObject(handle_, pen_.Handle());
    gdi::SetROP2(handle_, gdi::R2_COPYPEN);
  }
  if (needed & csBrushValid) {
    const gdi::HBRUSH brush = brush_.Handle();
    gdi::UnrealizeObject(brush);
    gdi::SelectObject(handle_, brush);
    const TColorRef color = ResolveSysColor(brush_.ColorValue());
    if (brush_.StyleValue() == bsClear) {
      gdi::SetBkMode(handle_, gdi::TRANSPARENT);
      gdi::SetBkColor(handle_, ~color);
    } else {
      gdi::SetBkMode(handle_, gdi::OPAQUE);
      gdi::SetBkColor(handle_, color);
    }
  }
  state_ |= needed;
}

void TCanvas::DeselectObjects() {
  if (!handle_ || !(state_ & (csFontValid | csPenValid | csBrushValid))) return;
  gdi::SelectObject(handle_, StockPen());
  gdi::SelectObject(handle_, StockBrush());
  gdi::SelectObject(handle_, StockFont());
  state_ &= ~(csFontValid | csPenValid | csBrushValid);
}

void TCanvas::AttachHandle(gdi::HDC dc) {
  if (dc == handle_) return;
  if (handle_) {
    DeselectObjects();
    handle_ = gdi::HDC();
    state_ &= ~csHandleValid;
  }
  if (dc) {
    handle_ = dc;
    state_ |= csHandleValid;
  }
}

gdi::HDC TCanvas::ReadyHandle() {
  Changing();
  RequireState(csAllValid);
  return handle_;
}

void TCanvas::FillRectangle(const TRect& rect) {
  Changing();
  RequireState(csHandleValid | csBrushValid);
  gdi::FillRect(handle_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::FrameRectangle(const TRect& rect) {
  Changing();
  RequireState(csHandleValid | csBrushValid);
  gdi::FrameRect(handle_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::DrawFocusFrame(const TRect& rect) {
  Changing();
  RequireState(csHandleValid | csBrushValid);
  gdi::DrawFocusRect(handle_, &rect);
  Changed();
}

void TCanvas::MoveToPoint(int32_t x, int32_t y) {
  RequireState(csHandleValid);
  gdi::MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineToPoint(int32_t x, int32_t y) {
  Changing();
  RequireState(csHandleValid | csPenValid);
  gdi::LineTo(handle_, x, y);
  Changed();
}

void TCanvas::PolylineThrough(std::span<const TPoint> points) {
  Changing();
  RequireState(csHandleValid | csPenValid | csBrushValid);
  gdi::Polyline(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::TextOutAnsi(int32_t x, int32_t y, std::string_view text) {
  Changing();
  RequireState(csHandleValid | csFontValid | csBrushValid);
  gdi::TextOutA(handle_, x, y, text.data(), static_cast<int>(text.size()));
  Changed();
}

void TCanvas::TextOutWide(int32_t x, int32_t y, std::u16string_view text) {
  Changing();
  RequireState(csHandleValid | csFontValid | csBrushValid);
  gdi::TextOutW(handle_, x, y, text.data(), static_cast<int>(text.size()));
  Changed();
}

void TCanvas::TextInRect(const TRect& rect, int32_t x, int32_t y, std::string_view text) {
  Changing();
  RequireState(csHandleValid | csFontValid | csBrushValid);
  uint32_t options = gdi::ETO_CLIPPED;
  if (brush_.StyleValue() != bsClear) options |= gdi::ETO_OPAQUE;
  gdi::ExtTextOutA(handle_, x, y, options, &rect, text.data(), static_cast<uint32_t>(text.size()),
                   nullptr);
  Changed();
}

void TCanvas::TextInRectWide(const TRect& rect, int32_t x, int32_t y, std::u16string_view text) {
  Changing();
  RequireState(csHandleValid | csFontValid | csBrushValid);
  uint32_t options = gdi::ETO_CLIPPED;
  if (brush_.StyleValue() != bsClear) options |= gdi::ETO_OPAQUE;
  gdi::ExtTextOutW(handle_, x, y, options, &rect, text.data(), static_cast<uint32_t>(text.size()),
                   nullptr);
  Changed();
}

TSize TCanvas::MeasureText(std::string_view text) {
  if (text.empty()) return TSize{};
  RequireState(csHandleValid | csFontValid);
  TSize size;
  if (!gdi::GetTextExtentPointA(handle_, text.data(), static_cast<int>(text.size()), &size))
    return TSize{};
  return size;
}

int32_t TCanvas::MeasureTextWidth(std::string_view text) {
  return MeasureText(text).cx;
}

int32_t TCanvas::MeasureTextHeight(std::string_view text) {
  return MeasureText(text).cy;
}

int32_t TCanvas::MeasureWideTextWidth(std::u16string_view text) {
  const gdi::HDC dc = ReadyHandle();
  TSize size;
  if (text.empty() ||
      !gdi::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size))
    return 0;
  return size.cx;
}

int32_t TCanvas::LineHeight() {
  return MeasureTextHeight("A");
}

TColorRef TCanvas::PixelAt(int32_t x, int32_t y) {
  RequireState(csHandleValid);
  return gdi::GetPixel(handle_, x, y);
}

void TCanvas::PutPixel(int32_t x, int32_t y, TColorRef color) {
  Changing();
  RequireState(csHandleValid | csPenValid);
  gdi::SetPixelV(handle_, x, y, ResolveSysColor(color));
  Changed();
}

TRect TCanvas::ClipBox() {
  RequireState(csHandleValid);
  TRect box;
  gdi::GetClipBox(handle_, &box);
  return box;
}

void TCanvas::DrawGraphic(int32_t x, int32_t y, TGraphic* graphic) {
  if (!graphic || graphic->IsEmpty()) return;
  Changing();
  RequireState(csHandleValid);
  gdi::SetBkColor(handle_, ResolveSysColor(brush_.ColorValue()));
  gdi::SetTextColor(handle_, ResolveSysColor(font_.ColorValue()));
  graphic->Draw(*this, TRect{x, y, x + graphic->WidthValue(), y + graphic->HeightValue()});
  Changed();
}

void TCanvas::StretchGraphic(const TRect& rect, TGraphic* graphic) {
  if (!graphic) return;
  Changing();
  RequireState(csAllValid);
  graphic->Draw(*this, rect);
  Changed();
}

void TCanvas::CopyRectFrom(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  Changing();
  RequireState(csHandleValid | csFontValid | csBrushValid);
  source.RequireState(csHandleValid | csBrushValid);
  gdi::StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), source.handle_,
                  sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(),
                  gdi::SRCCOPY);
  Changed();
}

void TCanvas::CopyTransparent(const TRect& dest, TBitmapBase* bitmap, const TRect& sourceRect,
                              TColorRef color) {
  if (!bitmap) return;
  Changing();
  RequireState(csHandleValid | csBrushValid);

  // The mask: 1 where the picture has the colour. The bitmap's own mask when the colour is its
  // transparent colour, otherwise one made for the colour here.
  const gdi::HDC maskDc = gdi::CreateCompatibleDC(gdi::HDC());
  gdi::HBITMAP ownMask;
  gdi::HGDIOBJ oldMask;
  if (color == bitmap->TransparentColorValue()) {
    oldMask = gdi::SelectObject(maskDc, bitmap->MaskHandle());
  }
  TCanvas& bitmapCanvas = bitmap->Canvas();
  bitmapCanvas.RequireState(csHandleValid);
  const gdi::HDC source = bitmapCanvas.HandleValue();
  if (!oldMask) {
    const int32_t w = bitmap->WidthValue();
    const int32_t h = bitmap->HeightValue();
    ownMask = gdi::CreateBitmap(std::max(w, 1), std::max(h, 1), 1, 1, nullptr);
    oldMask = gdi::SelectObject(maskDc, ownMask);
    const TColorRef oldBk = gdi::SetBkColor(source, color);
    gdi::BitBlt(maskDc, 0, 0, w, h, source, 0, 0, gdi::SRCCOPY);
    gdi::SetBkColor(source, oldBk);
  }

  if (brush_.StyleValue() == bsClear) {
    TransparentStretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), source,
                          sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(),
                          maskDc, sourceRect.Left, sourceRect.Top);
  } else {
    gdi::StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), source,
                    sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(),
                    gdi::SRCCOPY);
    const TColorRef oldText = gdi::SetTextColor(handle_, 0);
    const TColorRef oldBk = gdi::SetBkColor(handle_, 0x00FFFFFF);
    gdi::StretchBlt(handle_, dest.Left, dest.Top, dest.Width(), dest.Height(), maskDc,
                    sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height(),
                    kBrushWhereSourceSet);
    gdi::SetTextColor(handle_, oldText);
    gdi::SetBkColor(handle_, oldBk);
  }

  gdi::SelectObject(maskDc, oldMask);
  gdi::DeleteDC(maskDc);
  if (ownMask) gdi::DeleteObject(ownMask);
  Changed();
}

void TransparentStretchBlt(gdi::HDC dest, int32_t x, int32_t y, int32_t width, int32_t height,
                           gdi::HDC source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                           int32_t sourceHeight, gdi::HDC mask, int32_t maskX, int32_t maskY) {
  if (width == sourceWidth && height == sourceHeight) {
    // The mask bitmap must not stay selected while it is used as the mask.
    const gdi::HBITMAP placeholder = gdi::CreateBitmap(1, 1, 1, 1, nullptr);
    const gdi::HBITMAP maskBitmap(gdi::SelectObject(mask, placeholder));
    gdi::MaskBlt(dest, x, y, width, height, source, sourceX, sourceY, maskBitmap, maskX, maskY,
                 kSourceWhereMaskClear);
    gdi::SelectObject(mask, maskBitmap);
    gdi::DeleteObject(placeholder);
    return;
  }
  // Source pixels with the transparent ones blacked out, then AND the mask and XOR those.
  const gdi::HDC memory = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HBITMAP picture = gdi::CreateCompatibleBitmap(source, sourceWidth, sourceHeight);
  const gdi::HGDIOBJ oldPicture = gdi::SelectObject(memory, picture);
  const gdi::HPALETTE palette(gdi::GetCurrentObject(source, gdi::OBJ_PAL));
  gdi::HPALETTE oldPalette;
  if (palette) {
    oldPalette = gdi::SelectPalette(memory, palette, true);
    gdi::RealizePalette(memory);
  }
  gdi::BitBlt(memory, 0, 0, sourceWidth, sourceHeight, mask, maskX, maskY, gdi::SRCCOPY);
  gdi::BitBlt(memory, 0, 0, sourceWidth, sourceHeight, source, sourceX, sourceY, gdi::SRCERASE);
  const TColorRef oldText = gdi::SetTextColor(dest, 0);
  const TColorRef oldBk = gdi::SetBkColor(dest, 0x00FFFFFF);
  gdi::StretchBlt(dest, x, y, width, height, mask, maskX, maskY, sourceWidth, sourceHeight,
                  gdi::SRCAND);
  gdi::StretchBlt(dest, x, y, width, height, memory, 0, 0, sourceWidth, sourceHeight,
                  gdi::SRCINVERT);
  gdi::SetTextColor(dest, oldText);
  gdi::SetBkColor(dest, oldBk);
  if (palette) gdi::SelectPalette(memory, oldPalette, true);
  gdi::SelectObject(memory, oldPicture);
  gdi::DeleteDC(memory);
  gdi::DeleteObject(picture);
}

// ---- TBitmapCanvas ----

TBitmapCanvas::TBitmapCanvas(TBitmapBase* bitmap) : bitmap_(bitmap) {}

TBitmapCanvas::~TBitmapCanvas() {
  FreeContext();
}

void TBitmapCanvas::CreateHandle() {
  if (!bitmap_) return;
  const gdi::HBITMAP bitmap = bitmap_->CanvasHandle();
  FreeBitmapCanvasesOf(bitmap);  // a bitmap can be selected into one context only
  const gdi::HPALETTE palette = bitmap_->Palette();
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  if (!dc) return;
  selected_ = bitmap;
  oldBitmap_ = gdi::SelectObject(dc, bitmap);
  if (palette) {
    oldPalette_ = gdi::SelectPalette(dc, palette, true);
    gdi::RealizePalette(dc);
  } else {
    oldPalette_ = gdi::HPALETTE();
  }
  AttachHandle(dc);
  BitmapCanvasList().push_back(this);
}

void TBitmapCanvas::FreeContext() {
  if (!handle_) return;
  const gdi::HDC dc = handle_;
  AttachHandle(gdi::HDC());
  if (oldBitmap_) gdi::SelectObject(dc, oldBitmap_);
  if (oldPalette_) gdi::SelectPalette(dc, oldPalette_, true);
  gdi::DeleteDC(dc);
  selected_ = gdi::HBITMAP();
  oldBitmap_ = gdi::HGDIOBJ();
  oldPalette_ = gdi::HPALETTE();
  RemoveFrom(BitmapCanvasList(), this);
}

void FreeAllBitmapCanvasHandles() {
  auto& list = BitmapCanvasList();
  while (!list.empty()) list.back()->FreeContext();
}

void FreeBitmapCanvasesOf(gdi::HBITMAP bitmap) {
  if (!bitmap) return;
  auto& list = BitmapCanvasList();
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;
    TBitmapCanvas* c = list[i];
    if ((c->Bitmap() && c->Bitmap()->CurrentHandle() == bitmap) ||
        gdi::GetCurrentObject(c->HandleValue(), gdi::OBJ_BITMAP) == gdi::HGDIOBJ(bitmap))
      c->FreeContext();
  }
}

// ---- TMetafileCanvas ----

TMetafileCanvas::TMetafileCanvas(IMetafileSink* metafile, gdi::HDC reference)
    : metafile_(metafile) {
  const gdi::HDC ref = reference ? reference : ScreenContext();
  const int horzMm = gdi::GetDeviceCaps(ref, gdi::HORZSIZE);
  const int vertMm = gdi::GetDeviceCaps(ref, gdi::VERTSIZE);
  int32_t width = metafile ? metafile->MMWidth() : 0;
  if (width == 0) {
    const int32_t pixels = metafile ? metafile->WidthValue() : 0;
    width = pixels != 0 ? MulDiv(pixels, horzMm * 100, gdi::GetDeviceCaps(ref, gdi::HORZRES))
                        : horzMm * 100;
  }
  int32_t height = metafile ? metafile->MMHeight() : 0;
  if (height == 0) {
    const int32_t pixels = metafile ? metafile->HeightValue() : 0;
    height = pixels != 0 ? MulDiv(pixels, vertMm * 100, gdi::GetDeviceCaps(ref, gdi::VERTRES))
                         : vertMm * 100;
  }
  const TRect frame{0, 0, width, height};
  AttachHandle(gdi::CreateEnhMetaFileA(ref, nullptr, &frame, nullptr));
}

TMetafileCanvas::~TMetafileCanvas() {
  const gdi::HDC dc = ReadyHandle();
  AttachHandle(gdi::HDC());
  const gdi::HENHMETAFILE recording = gdi::CloseEnhMetaFile(dc);
  if (!recording) return;
  if (!metafile_) {
    gdi::DeleteEnhMetaFile(recording);
    return;
  }
  try {
    metafile_->AttachHandle(recording);
  } catch (...) {
    // A destructor must not throw: a recording the metafile refuses is dropped.
    gdi::DeleteEnhMetaFile(recording);
  }
}

}  // namespace qv
