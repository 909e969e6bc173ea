// Measuring and drawing owner-drawn menu items in the classic style.
//
// An item's rectangle, left to right: the glyph box (an image of the toolbar strip, a small
// glyph or our own check mark; raised when selected, sunken when checked), then the caption,
// with the hot-key text after a tab right-aligned 20 pixels from the item's right edge.
// There are no visual themes here: only the classic drawing is done.
#include <array>

#include "foundation/Bitmap.h"
#include "foundation/Resample.h"
#include "foundation/ResourcePictures.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "platform/window/Draw.h"

namespace qv {

namespace menudraw {
namespace {

// The system colours items are drawn with (0x80000000 + the colour index; clWindow and
// clBtnFace come with the controls).
inline constexpr TColorRef clMenu = 0x80000000 | gdi::COLOR_MENU;
inline constexpr TColorRef clMenuText = 0x80000000 | gdi::COLOR_MENUTEXT;
inline constexpr TColorRef clHighlight = 0x80000000 | gdi::COLOR_HIGHLIGHT;
inline constexpr TColorRef clHighlightText = 0x80000000 | gdi::COLOR_HIGHLIGHTTEXT;
inline constexpr TColorRef clBtnShadow = 0x80000000 | gdi::COLOR_BTNSHADOW;
inline constexpr TColorRef clBtnHighlight = 0x80000000 | gdi::COLOR_BTNHIGHLIGHT;
inline constexpr TColorRef clBtnText = 0x80000000 | gdi::COLOR_BTNTEXT;
inline constexpr TColorRef clWindowText = 0x80000000 | gdi::COLOR_WINDOWTEXT;

// The check mark of a checked item without image or glyph: 7 x 7 pixels.
inline constexpr int32_t kCheckSize = 7;
inline constexpr std::array<const char*, kCheckSize> kCheckRows = {
    "......#",  //
    ".....##",  //
    "#...###",  //
    "##.###.",  //
    "#####..",  //
    ".###...",  //
    "..#....",  //
};

int32_t MenuHeight() {
  win::NONCLIENTMETRICSA metrics;
  GetNonClientMetrics(metrics);
  return metrics.iMenuHeight;
}

// The cell of the toolbar image strip for the index, when the strip has it.
bool StripCell(int32_t index, TRect& cell) {
  // Any failed test here means "no image", and callers then fall back to the small glyph or the
  // check mark.
  const TMenuImageStrip& strip = ToolbarImageStrip();
  if (index < 0 || !strip.Strip || strip.CellSize <= 0) return false;
  // Computed in 64 bits so that a large index cannot overflow before the width test. With 16-pixel
  // cells, index 3 starts at 48 and needs a strip at least 64 pixels wide.
  const int64_t left = int64_t{index} * strip.CellSize;
  if (left + strip.CellSize > strip.Strip->WidthValue() ||
      strip.CellSize > strip.Strip->HeightValue())
    return false;
  cell = {static_cast<int32_t>(left), 0, static_cast<int32_t>(left) + strip.CellSize,
          strip.CellSize};
  return true;
}

// Adds bold to the present style bits and leaves it set; the TFontStyleKeeper in MeasureItem or
// AdvancedDrawItem takes it off again.
void AddBold(TCanvas& canvas) {
  canvas.Font().ApplyStyleBits(canvas.Font().StyleBits() | fsBold);
}

void PaintCheckMark(TCanvas& canvas, int32_t left, int32_t top, TColorRef color) {
  for (int32_t y = 0; y < kCheckSize; ++y)
    for (int32_t x = 0; x < kCheckSize; ++x)
      if (kCheckRows[static_cast<size_t>(y)][x] == '#') canvas.PutPixel(left + x, top + y, color);
}

// The check mark centred in the box: a halo in the window colour (six copies around the
// centre) under the mark in the button-text colour; disabled, one copy in the window-text
// colour.
void DrawCheckMark(TCanvas& canvas, const TRect& box, bool enabled) {
  // The extra 1 is taken off for the halo, which starts one pixel up and left of the mark. In a
  // box 17 wide the halo starts at 4 and the mark at 5, which is the true centre.
  const int32_t left = box.Left + (box.Width() - kCheckSize) / 2 - 1;
  const int32_t top = box.Top + (box.Height() - kCheckSize) / 2 - 1;
  if (!enabled) {
    PaintCheckMark(canvas, left + 1, top + 1, clWindowText);
    return;
  }
  for (int32_t dy : {0, 2})
    for (int32_t dx : {0, 1, 2}) PaintCheckMark(canvas, left + dx, top + dy, clWindow);
  // Painted last, since the halo copies overlap the mark's own pixels.
  PaintCheckMark(canvas, left + 1, top + 1, clBtnText);
}

// Restores the canvas font's style bits when it goes (a default item's bold stays local).
class TFontStyleKeeper {
 public:
  explicit TFontStyleKeeper(TCanvas& canvas) : canvas_(canvas), style_(canvas.Font().StyleBits()) {}
  ~TFontStyleKeeper() {
    // Touches the font only if the style really changed.
    if (canvas_.Font().StyleBits() != style_) canvas_.Font().ApplyStyleBits(style_);
  }
  TFontStyleKeeper(const TFontStyleKeeper&) = delete;
  TFontStyleKeeper& operator=(const TFontStyleKeeper&) = delete;

 private:
  // Held by reference, so the canvas must outlive the keeper.
  TCanvas& canvas_;
  uint8_t style_;
};

}  // namespace
}  // namespace menudraw

namespace {
TMenuImageStrip& StripSlot() {
  static TMenuImageStrip strip;
  return strip;
}
}  // namespace

const TMenuImageStrip& ToolbarImageStrip() { return StripSlot(); }

// Replaces strip, cell size and callback together. A null strip turns toolbar images off, as
// StripCell then refuses every index.
void SetToolbarImageStrip(TBitmap* strip, int32_t cellSize, void (*prepare)(int32_t, int32_t)) {
  StripSlot() = {strip, cellSize, prepare};
}

// Computes both sizes from scratch; the values passed in are overwritten. The width is the glyph
// area plus the text plus padding. Unscaled, a pop-up item without an image, with a caption of 40
// and a hot key of 30, gets 16 + 2 + 15 + 40 + 30 + 15 + 7 = 125.
void TMenuItem::MeasureItem(TCanvas& canvas, int32_t& width, bool topLevel, int32_t& height) {
  using namespace menudraw;
  TFontStyleKeeper keepStyle(canvas);
  const std::u16string text = DisplayText();
  TRect cell;
  const bool hasImage = StripCell(imageIndex_, cell);
  bool imageArea = false;
  if (text != u"-") {
    height = MenuHeight();
    if (default_) AddBold(canvas);
    if (topLevel && !hasImage && glyphIndex_ < 0) {
      // Cancels the padding of 7 added below, so unscaled a plain top-level item is exactly as
      // wide as its text.
      width = -7;
    } else {
      width = ScaleByScreenDpi(hasImage ? 24 : 16) + 2;
      imageArea = true;
    }
  } else {
    height = ScaleForDpi(8);
    width = -2;
  }
  if (imageArea && !topLevel) width += ScaleForDpi(15);

  const auto textWidth = [&](std::u16string piece) {
    TRect r;
    // Measures through DrawItemText, so the bold of a default item and the handling of empty text
    // match the later drawing.
    DrawItemText(canvas, std::move(piece), r, false, win::DT_SINGLELINE | win::DT_CALCRECT);
    return r.Width();
  };
  if (topLevel) {
    width += textWidth(text) + ScaleForDpi(7);
  } else {
    // The extra pixel makes the glyph box square: AdvancedDrawItem takes 3 off the item height and
    // 2 off the menu height for the two sides.
    ++height;
    const size_t tab = text.find(u'\t');
    if (tab != std::u16string::npos)
      width += textWidth(text.substr(0, tab)) + textWidth(text.substr(tab + 1)) + 15;
    else
      width += textWidth(text);
    width += ScaleForDpi(7);
  }
  // Called last, so a handler sees the computed size and has the final word on it.
  if (OnMeasureItem) OnMeasureItem(this, canvas, height, width);
}

// Sets the brush and font colours that AdvancedDrawItem starts from. A selected top-level item
// keeps the menu colours, because its selection is shown by a sunken edge instead.
void TMenuItem::DrawItem(TCanvas& canvas, const TRect& rect, bool topLevel, uint32_t state) {
  using namespace menudraw;
  if ((state & win::ODS_SELECTED) && !topLevel) {
    canvas.Brush().ApplyColor(clHighlight);
    canvas.Font().ApplyColor(clHighlightText);
  } else {
    canvas.Brush().ApplyColor(clMenu);
    canvas.Font().ApplyColor(clMenuText);
  }
  AdvancedDrawItem(canvas, rect, state, topLevel);
}

void TMenuItem::AdvancedDrawItem(TCanvas& canvas, const TRect& rect, uint32_t state,
                                 bool topLevel) {
  using namespace menudraw;
  const std::u16string text = DisplayText();
  const bool selected = (state & win::ODS_SELECTED) != 0;
  // A handler replaces the whole default drawing; it gets the canvas with the colours DrawItem has
  // set.
  if (OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, canvas, rect, selected);
    return;
  }
  TFontStyleKeeper keepStyle(canvas);
  // Remembered because the glyph part switches the brush to other colours; the text part needs
  // this one back.
  const TColorRef itemBrush = canvas.Brush().ColorValue();
  canvas.FillRectangle(rect);

  // The glyph box.
  const int32_t itemHeight = rect.Height();
  TRect box;
  box.Top = rect.Top + 1;
  box.Left = rect.Left + ScaleForDpi(2);
  // Unless a handler changed the height, a menu height of 19 gives an item of 20 and a box of 17
  // by 17.
  box.Right = box.Left + (text.empty() ? itemHeight - 3 : MenuHeight() - 2);
  box.Bottom = box.Top + itemHeight - 3;

  TRect cell;
  const bool hasImage = StripCell(imageIndex_, cell);
  // A checked item counts even without image or glyph, since the check mark is then drawn in the
  // box.
  const bool drawGlyph = hasImage || glyphIndex_ >= 0 || checked_;
  if (text != u"-") {
    if (drawGlyph) {
      canvas.FillRectangle({box.Right + ScaleForDpi(3), rect.Top, rect.Right, rect.Bottom});
      // The glyph side gets the menu colour even in a selected item, so the highlight begins only
      // beside the box.
      canvas.Brush().ApplyColor(clMenu);
      canvas.FillRectangle({rect.Left, rect.Top, box.Right + 3, rect.Bottom});
      // Images are centred in the unchanged box and moved by shift; the checked box itself grows
      // by one pixel to the right and bottom, so picture and frame both look pressed.
      const TRect plainBox = box;
      const int32_t shift = checked_ ? 1 : 0;
      if (checked_) {
        ++box.Right;
        ++box.Bottom;
        canvas.Brush().ApplyColor(clBtnFace);
        canvas.FillRectangle(box);
        // Every second pixel, counted from the box corner, takes the window colour, giving the
        // dithered face of a checked button. A selected enabled item keeps the plain face.
        if (!selected || !enabled_)
          for (int32_t y = box.Top; y < box.Bottom; ++y)
            for (int32_t x = box.Left; x < box.Right; ++x)
              if ((x - box.Left + y - box.Top) & 1) canvas.PutPixel(x, y, clWindow);
      }
      if (hasImage) {
        const int32_t size = cell.Width();
        // The callback gets the cell's left edge and size before the copy, so it can ready that
        // cell in the strip first.
        if (ToolbarImageStrip().Prepare) ToolbarImageStrip().Prepare(cell.Left, size);
        // In a box 20 wide a 16-pixel image starts 2 pixels in, or 3 when checked.
        const int32_t x = plainBox.Left + (plainBox.Width() - size) / 2 + shift;
        const int32_t y = plainBox.Top + (plainBox.Height() - size) / 2 + shift;
        canvas.CopyRectFrom({x, y, x + size, y + size}, ToolbarImageStrip().Strip->Canvas(), cell);
      } else if (glyphIndex_ < 0) {
        // Reached only for a checked item, as drawGlyph is true here with neither image nor glyph.
        DrawCheckMark(canvas, box, enabled_);
      } else {
        TBitmap glyph;
        // The brush is the button face for a checked item and the menu colour otherwise, so the
        // glyph receives the colour it will stand on.
        GlyphFromStrip(glyphIndex_, glyph, canvas.Brush().ColorValue());
        const int32_t x = plainBox.Left + (plainBox.Width() - glyph.WidthValue()) / 2 + shift;
        const int32_t y = plainBox.Top + (plainBox.Height() - glyph.HeightValue()) / 2 + shift;
        canvas.DrawGraphic(x, y, &glyph);
      }
      // Back to the unchecked size, so that the caption of a checked item starts where the others
      // do.
      box = plainBox;
      canvas.Brush().ApplyColor(itemBrush);
    } else {
      canvas.FillRectangle(rect);
      // An empty box at the left edge: the steps below then start the caption 4 pixels in, without
      // room for a glyph.
      if (topLevel) box = {rect.Left, rect.Top, rect.Left, rect.Top};
    }
  } else {
    canvas.FillRectangle(rect);
    // The negative width makes up for the offsets added below: in a pop-up menu the separator line
    // starts 2 pixels from the left edge.
    box = {rect.Left, rect.Top, rect.Left - 4, rect.Top};
  }

  // Widens the box for the edge around it. The text position is also reckoned from the new right
  // side, so this must run for items without a glyph too.
  box.Left -= 1;
  box.Top -= 1;
  box.Right += 2;
  box.Bottom += 2;
  // Disabled items get no edge. When an item is both checked and selected, the sunken edge wins.
  if ((checked_ || selected) && enabled_ && drawGlyph) {
    TRect edge = box;
    win::DrawEdge(canvas.ReadyHandle(), &edge,
                  checked_ ? win::BDR_SUNKENOUTER : win::BDR_RAISEDINNER, win::BF_RECT);
  }

  if (text.empty()) return;
  TRect textRect = rect;
  if (selected) {
    // Keeps the highlight off the glyph box; without a glyph it covers the full row.
    if (drawGlyph) textRect.Left = box.Right + 1;
    if (!topLevel) canvas.Brush().ApplyColor(clHighlight);
    canvas.FillRectangle(textRect);
  }
  if (topLevel) {
    if (selected) {
      TRect edge = textRect;
      win::DrawEdge(canvas.ReadyHandle(), &edge, win::BDR_SUNKENOUTER, win::BF_RECT);
    } else {
      // Unselected text sits one pixel higher, so a top-level caption seems to sink when it is
      // selected.
      textRect.Top -= 1;
      textRect.Bottom -= 1;
    }
  }
  // Pop-up captions line up with or without a glyph: unscaled, with a menu height of 19, the text
  // starts at 2 + 17 + 2 + 1 + 3 = 25.
  textRect.Left = box.Right + 1 + (topLevel ? 1 : 3);
  textRect.Right = rect.Right - 1;

  uint32_t format = win::DT_SINGLELINE;
  // Access-key underlines are hidden only when the draw request asks for it, the system is not
  // showing keyboard cues, and the item belongs to a main menu.
  if ((state & win::ODS_NOACCEL) && !win::KeyboardCuesShown() &&
      dynamic_cast<TMainMenu*>(GetParentMenu(this)))
    format |= win::DT_HIDEPREFIX;
  if (default_) AddBold(canvas);

  TRect measured = textRect;
  // This call only measures; the result is then moved down to centre the text. A text 13 high in a
  // row of 20 moves by 3.
  DrawItemText(canvas, text, measured, selected, format | win::DT_CALCRECT | win::DT_NOCLIP);
  const int32_t dy = (textRect.Height() - measured.Height()) / 2;
  measured.Top += dy;
  measured.Bottom += dy;
  const size_t tab = text.find(u'\t');
  if (tab == std::u16string::npos) {
    DrawItemText(canvas, text, measured, selected, format);
    return;
  }
  TRect left = measured;
  DrawItemText(canvas, text.substr(0, tab), left, selected, format);
  TRect right{measured.Left, measured.Top, rect.Right - 20, measured.Bottom};
  DrawItemText(canvas, text.substr(tab + 1), right, selected, format | win::DT_RIGHT);
}

// Serves both measuring and drawing: with DT_CALCRECT it only resizes rect, otherwise it paints.
// It may leave bold, the text colour and a clear brush on the canvas.
void TMenuItem::DrawItemText(TCanvas& canvas, std::u16string text, TRect& rect, bool selected,
                             uint32_t format) {
  using namespace menudraw;
  const bool measuring = (format & win::DT_CALCRECT) != 0;
  // Gives an item without visible text the height of a text line; drawing still uses the text
  // unchanged.
  if (measuring && (text.empty() || text == u"&")) text.push_back(u' ');
  if (text == u"-") {
    if (!measuring) {
      TRect line = rect;
      // Only the top side of the rectangle is etched, so this offset alone sets the height of the
      // line. When measuring, a separator leaves rect as it came.
      line.Top += ScaleForDpi(4);
      win::DrawEdge(canvas.ReadyHandle(), &line, win::EDGE_ETCHED, win::BF_TOP);
    }
    return;
  }
  if (default_) AddBold(canvas);
  // A clear brush keeps the text from painting a background over the highlight or over its own
  // shadow copy.
  if (!measuring) canvas.Brush().ApplyStyle(bsClear);
  const auto draw = [&](TRect& r) {
    win::DrawTextW(canvas.ReadyHandle(), text.c_str(), static_cast<int>(text.size()), &r, format);
  };
  if (!enabled_ && !measuring) {
    if (!selected) {
      // Disabled text is drawn twice: a light copy one pixel down and right, then the
      // shadow-coloured text over it, which looks engraved. On a selected item the light copy is
      // left out.
      canvas.Font().ApplyColor(clBtnHighlight);
      TRect shadow{rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1};
      draw(shadow);
    }
    const bool highlightIsShadow = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT) ==
                                   gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
    // Where highlight and shadow are the same system colour, shadow-coloured text would vanish on
    // a selected row, so the light colour is used.
    canvas.Font().ApplyColor(selected && highlightIsShadow ? clBtnHighlight : clBtnShadow);
  }
  draw(rect);
}

}  // namespace qv
