// Speed buttons and their glyphs.
//
// TSpeedButton is a windowless button with a picture (its glyph) and an optional caption.
// It can be flat (framed only while hot or pressed), can stay pressed, and going down
// releases the other speed buttons of its parent unless either is Ungrouped, so a row of them
// acts as a set of choices.
//
// A glyph's images for the button states are made on first paint of a state and kept in
// shared glyph lists, one per image size (the process-wide glyph cache): a list's slots are
// marked free when a glyph lets go of its images and reused by the next one, and a list with
// no slot in use leaves the cache. The pressed state shows the up image; the disabled image
// is the up image's shape embossed in the button highlight and shadow colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/ImageLists.h"

namespace qv {

// The look a button shows.
enum TButtonState : uint8_t { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };
// Where the glyph stands beside the caption.
enum TButtonLayout : uint8_t { blGlyphLeft = 0, blGlyphRight = 1, blGlyphTop = 2, blGlyphBottom = 3 };

// An image list of one image size whose slots are handed out and given back.
class TGlyphList : public TCustomImageList {
 public:
  TGlyphList(int32_t width, int32_t height);
  // The first free slot, else a new (black) image appended; the slot is marked used.
  int32_t AllocSlot();
  // A slot whose image becomes the bitmap, transparent where it has the mask colour.
  int32_t AddGlyph(TBitmap* bitmap, TColorRef maskColor);
  // The image stays until the slot is used again.
  void FreeSlot(int32_t index);
  int32_t UsedSlots() const;
  int32_t SlotCount() const { return static_cast<int32_t>(used_.size()); }

 private:
  std::vector<bool> used_;
};

// The process-wide glyph lists, one per image size.
class TGlyphCache {
 public:
  // The list of that size (searched from the last), made and appended when missing.
  TGlyphList* GetList(int32_t width, int32_t height);
  // A list with no slot in use leaves the cache and is freed.
  void ReturnList(TGlyphList* list);
  int32_t Count() const { return static_cast<int32_t>(lists_.size()); }

 private:
  std::vector<std::unique_ptr<TGlyphList>> lists_;
};
TGlyphCache& GlyphCache();

// The glyph of one button: its picture and the list indexes of its state images.
class TButtonGlyph {
 public:
  TButtonGlyph();
  ~TButtonGlyph();
  TButtonGlyph(const TButtonGlyph&) = delete;
  TButtonGlyph& operator=(const TButtonGlyph&) = delete;

  TBitmap& Glyph() { return *bitmap_; }
  TColorRef TransparentColor() const { return transparentColor_; }
  TGlyphList* GlyphList() const { return glyphList_; }
  // The list index of the state's image; -1 when not made.
  int32_t ImageIndex(TButtonState state) const { return indexes_[state]; }

  // Gives the state images' slots back and the list to the cache.
  void Invalidate();
  // The state's image, made when needed (the down state uses the up image); -1 for an empty
  // picture.
  int32_t CreateButtonGlyph(TButtonState state);
  void DrawButtonGlyph(TCanvas& canvas, TPoint point, TButtonState state, bool transparent);
  void DrawButtonText(TCanvas& canvas, const std::string& caption, const TRect& rect,
                      TButtonState state);
  // The glyph's top-left and the caption's rectangle in the client rectangle, moved by offset.
  void CalcButtonLayout(TCanvas& canvas, const TRect& client, TPoint offset,
                        const std::string& caption, TButtonLayout layout, int32_t margin,
                        int32_t spacing, TPoint& glyphPos, TRect& textBounds);
  // Lays out, then draws the glyph and the caption; gives the caption's rectangle.
  TRect Draw(TCanvas& canvas, const TRect& client, TPoint offset, const std::string& caption,
             TButtonLayout layout, int32_t margin, int32_t spacing, TButtonState state,
             bool transparent);

  // Called after the picture changed.
  std::function<void(TButtonGlyph&)> OnChange;

 private:
  void GlyphChanged(TGraphic& sender);
  int32_t MakeDisabledImage();

  std::unique_ptr<TBitmap> bitmap_;
  TGlyphList* glyphList_ = nullptr;
  int32_t indexes_[4] = {-1, -1, -1, -1};
  TColorRef transparentColor_ = 0x008080;
};

class TSpeedButton : public TGraphicControl {
  QV_PUBLISHED(TSpeedButton)
  QV_MESSAGES(TSpeedButton)

 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;

  TBitmap& GetGlyph() { return glyph_->Glyph(); }
  TButtonGlyph& ButtonGlyph() { return *glyph_; }

  bool Down() const { return down_; }
  // Pressing releases the grouped speed buttons of the same parent.
  void SetDown(bool value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t value);
  TButtonState State() const { return state_; }
  bool MouseInControl() const { return mouseInControl_; }
  bool Tracking() const { return tracking_; }

  bool StaysDown = false;      // a click sets Down
  bool Ungrouped = false;      // neither releases nor is released by its siblings
  bool NoPressOffset = false;  // the content does not move when pressed
  static constexpr int32_t kSpacing = 4;

  // The glyph becomes a small downward triangle in the button-text colour (7 pixels at
  // 96 dpi, scaled and made odd) and stands right of the caption.
  void MakeArrowGlyph();
  // The hot look follows whether the pointer is over the button now (flat buttons).
  void UpdateTracking();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

  // Published forms of properties.
  std::string CaptionProp() const { return const_cast<TSpeedButton*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);

 protected:
  void Paint() override;
  void GlyphChanged();

  void CMEnabledChanged(TMessageRecord& message);
  void CMTextChanged(TMessageRecord& message);
  void CMSysColorChange(TMessageRecord& message);
  void CMMouseEnter(TMessageRecord& message);
  void CMMouseLeave(TMessageRecord& message);

 private:
  // The point lies inside for the mouse (the bottom edge counts).
  bool InsideForMouse(int32_t x, int32_t y);

  std::unique_ptr<TButtonGlyph> glyph_;
  bool down_ = false;
  TButtonLayout layout_ = blGlyphLeft;
  int32_t margin_ = -1;
  bool flat_ = false;
  TButtonState state_ = bsUp;
  bool tracking_ = false;
  bool mouseInControl_ = false;
  TFontProperties fontProperties_{Font()};
};

// The shell's own button face: raised, or sunken when down; gives the face rectangle.
TRect DrawButtonFace(TCanvas& canvas, const TRect& rect, bool down);

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> SpeedButtonClasses();

}  // namespace qv
