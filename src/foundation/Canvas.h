// TCanvas: a device context with its own font, pen and brush, selected into the context only
// when an operation needs them. TBitmapCanvas draws on a bitmap through a memory context that
// exists only while needed; TMetafileCanvas records into a new metafile.
// User-interface thread only: the canvas lists take no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/GdiCache.h"
#include "foundation/Graphic.h"
#include "foundation/Persistent.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

// Canvas state bits: what is valid in the device context.
inline constexpr uint8_t csHandleValid = 1;
inline constexpr uint8_t csFontValid = 2;
inline constexpr uint8_t csPenValid = 4;
inline constexpr uint8_t csBrushValid = 8;
inline constexpr uint8_t csAllValid = 15;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  std::function<void(TCanvas&)> OnChange;    // after a drawing operation
  std::function<void(TCanvas&)> OnChanging;  // before a drawing operation

  virtual void Changed();
  virtual void Changing();
  virtual void CreateHandle() {}  // makes a device context on demand; the base makes none

  TFont& Font() { return font_; }
  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }
  gdi::HDC HandleValue() const { return handle_; }
  uint8_t StateValue() const { return state_; }

  void FillRectangle(const TRect& rect);
  void FrameRectangle(const TRect& rect);
  void DrawFocusFrame(const TRect& rect);
  void MoveToPoint(int32_t x, int32_t y);
  void LineToPoint(int32_t x, int32_t y);
  void PolylineThrough(std::span<const TPoint> points);
  void TextOutAnsi(int32_t x, int32_t y, std::string_view text);
  void TextOutWide(int32_t x, int32_t y, std::u16string_view text);
  // Clipped to rect; the rectangle is filled with the background unless the brush is clear.
  void TextInRect(const TRect& rect, int32_t x, int32_t y, std::string_view text);
  void TextInRectWide(const TRect& rect, int32_t x, int32_t y, std::u16string_view text);
  TSize MeasureText(std::string_view text);  // 0 x 0 for the empty text
  int32_t MeasureTextWidth(std::string_view text);
  int32_t MeasureTextHeight(std::string_view text);
  int32_t MeasureWideTextWidth(std::u16string_view text);
  int32_t LineHeight();  // height of "A"
  TColorRef PixelAt(int32_t x, int32_t y);
  void PutPixel(int32_t x, int32_t y, TColorRef color);
  TRect ClipBox();
  // Nothing (and no notification) for a nil or empty graphic.
  void DrawGraphic(int32_t x, int32_t y, TGraphic* graphic);
  void StretchGraphic(const TRect& rect, TGraphic* graphic);
  void CopyRectFrom(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  // Stretch-copies part of a bitmap leaving the colour out: with a clear brush the destination
  // shows through, otherwise the brush fills those pixels.
  void CopyTransparent(const TRect& dest, TBitmapBase* bitmap, const TRect& sourceRect,
                       TColorRef color);

  void AssignFont(TPersistent* font) { font_.Assign(font); }
  void AssignPen(TPersistent* pen) { pen_.Assign(pen); }
  void AssignBrush(TPersistent* brush) { brush_.Assign(brush); }

  // Changing, then everything selected: the context ready for direct drawing calls.
  gdi::HDC ReadyHandle();
  // Attaches a device context (or detaches with 0); the canvas never frees it.
  void AttachHandle(gdi::HDC dc);
  void RequireState(uint8_t state);
  // Puts the stock pen, brush and font back into the context.
  void DeselectObjects();

 protected:
  gdi::HDC handle_;
  uint8_t state_ = 0;

 private:
  void ObjectChanged(TGraphicsObject& object);

  TFont font_;
  TPen pen_;
  TBrush brush_;
};

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmapBase* bitmap);
  ~TBitmapCanvas() override;

  void CreateHandle() override;
  // Gives the memory context back (the next drawing operation makes a new one).
  void FreeContext();
  TBitmapBase* Bitmap() const { return bitmap_; }

 private:
  TBitmapBase* bitmap_;
  gdi::HBITMAP selected_;
  gdi::HGDIOBJ oldBitmap_;
  gdi::HPALETTE oldPalette_;
};

// What a recording canvas needs of its metafile (the metafile picture provides it).
class IMetafileSink {
 public:
  virtual ~IMetafileSink() = default;
  virtual int32_t MMWidth() = 0;  // 0.01 mm, 0 when not set
  virtual int32_t MMHeight() = 0;
  virtual int32_t WidthValue() const = 0;  // pixels, 0 when not set
  virtual int32_t HeightValue() const = 0;
  // Takes ownership of the finished recording.
  virtual void AttachHandle(gdi::HENHMETAFILE metafile) = 0;
};

class TMetafileCanvas : public TCanvas {
 public:
  // reference 0: the screen.
  TMetafileCanvas(IMetafileSink* metafile, gdi::HDC reference);
  // Closes the recording and hands it to the metafile.
  ~TMetafileCanvas() override;

 private:
  IMetafileSink* metafile_;
};

const std::vector<TCanvas*>& AllCanvases();
const std::vector<TBitmapCanvas*>& BitmapCanvasesWithContext();
void FreeAllBitmapCanvasHandles();
// Frees the context of every bitmap canvas that holds the bitmap handle.
void FreeBitmapCanvasesOf(gdi::HBITMAP bitmap);
// Copies the source where the mask is 0 and keeps the destination where it is 1; the
// destination's text and background colours are restored.
void TransparentStretchBlt(gdi::HDC dest, int32_t x, int32_t y, int32_t width, int32_t height,
                           gdi::HDC source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                           int32_t sourceHeight, gdi::HDC mask, int32_t maskX, int32_t maskY);

}  // namespace qv
