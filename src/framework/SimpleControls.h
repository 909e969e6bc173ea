// Panels, images, bevels and paint boxes, and SetControlFontName.
//
// TPanel is a windowed container that paints, from its client rectangle inwards, an outer
// bevel, a border of its own colour and an inner bevel (each a shaded frame BevelWidth or
// BorderWidth pixels wide), fills what is left with its colour and centres its caption there;
// its children are aligned inside those frames. TImage shows a TPicture (or an icon handle) at
// its natural size, centred, or stretched with a halftone stretch into a 24-bit bitmap, and
// is opaque only when its picture covers it without transparency. TBevel draws a lowered or
// raised box, an etched frame, a two-row top line or a plain frame rectangle. TPaintBox leaves
// all drawing to its OnPaint handler.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/Controls.h"
#include "framework/Forms.h"

namespace qv {

class TPicture;
class TGraphic;

// The two values of a panel's border: none, or a sunken client edge.
using TBorderStyle = TFormBorderStyle;

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsRect };

// Draws width nested one-pixel frames inside rect: each the left column and top row in
// topLeft, then the right column and the bottom row (bottom-left pixel included) in
// bottomRight. The rectangle comes back shrunk by width on every side.
void DrawShadedFrame(TCanvas& canvas, TRect& rect, TColorRef topLeft, int32_t width,
                     TColorRef bottomRight);

// ---- TPanel ---------------------------------------------------------------------------------

class TPanel : public TCustomControl {
  QV_PUBLISHED(TPanel)
  QV_MESSAGES(TPanel)

 public:
  explicit TPanel(TComponent* owner);

  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel value);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel value);
  int32_t BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int32_t value);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  // Stored and repainted; the caption is always drawn centred.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

  // Children are aligned inside the border and the bevels.
  void AlignControls(TControl* control, TRect& rect) override;

  // The published caption, font and tab order.
  std::string CaptionProp() const { return const_cast<TPanel*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);
  int32_t TabOrderProp() const { return GetTabOrder(); }
  void SetTabOrderProp(int32_t value) { SetTabOrder(value); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void CMTextChanged(TMessageRecord& message);
  void WMWindowPosChanged(TMessageRecord& message);

 private:
  void FramesChanged();

  TPanelBevel bevelInner_ = bvNone;
  TPanelBevel bevelOuter_ = bvRaised;
  int32_t bevelWidth_ = 1;
  int32_t borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TAlignment alignment_ = taCenter;
  TFontProperties fontProperties_{Font()};
};

// ---- TImage ---------------------------------------------------------------------------------

class TImage : public TGraphicControl {
  QV_PUBLISHED(TImage)

 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture& Picture() const { return *picture_; }
  // The picture takes a copy of the given one (nullptr: none).
  void SetPicture(TPicture* picture);
  TPicture* PictureProp() const { return picture_.get(); }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // Drawn instead of the picture's graphic at natural size; 0: none.
  win::HICON IconHandle() const { return iconHandle_; }
  void SetIconHandle(win::HICON icon) { iconHandle_ = icon; }
  // Set while Paint runs.
  bool Drawing() const { return drawing_; }

  gdi::HPALETTE GetPalette() override;
  // Where the picture goes in the client area.
  TRect DestRect();
  // Size, transparency, opacity and palette follow the picture; repaints outside Paint.
  void PictureChanged();
  // Asks the active parent form to realise the graphic's new palette; true when it did.
  bool DoPaletteChange();

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TPicture> picture_;
  bool autoSize_ = false;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool drawing_ = false;
  win::HICON iconHandle_ = 0;
};

// ---- TBevel ---------------------------------------------------------------------------------

class TBevel : public TGraphicControl {
  QV_PUBLISHED(TBevel)

 public:
  explicit TBevel(TComponent* owner);

  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle value);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape value);

 protected:
  void Paint() override;

 private:
  TBevelStyle style_ = bsLowered;
  TBevelShape shape_ = bsBox;
};

// ---- TPaintBox ------------------------------------------------------------------------------

class TPaintBox : public TGraphicControl {
  QV_PUBLISHED(TPaintBox)

 public:
  explicit TPaintBox(TComponent* owner) : TGraphicControl(owner) {}
  TNotifyEvent OnPaint;

 protected:
  // The canvas takes the font and the colour (as brush colour), then OnPaint draws.
  void Paint() override;
};

// ---- Fonts of a control tree ----------------------------------------------------------------

// The control's font and its canvas font get the face; each child control's font gets
// "Arial", except that a child custom control is treated like the control itself (so it and
// its canvas end with the face, its own children with "Arial").
void SetControlFontName(TCustomControl* control, std::string_view face);

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> SimpleControlClasses();

}  // namespace qv
