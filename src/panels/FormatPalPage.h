// TFormatPalManager: the Format Palette page of the Control Board. Its list shows every item
// drawn in its own formatting (sizes within 4 to 14 points, symbol fonts in the default font);
// with the Format Brush on, the item equal to the brush is framed in red, else the highlighted
// item in blue. A click highlights an item (or, with the brush on, loads it into the brush);
// a double click applies it to the selection, or loads the brush when nothing is selected.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Formats.h"
#include "framework/Controls.h"
#include "panels/ControlBoard.h"

namespace qv {

class TButton;
class TCanvas;
class TCheckBox;
class TLabel;
class TNonFlickListBox;

// The text an item is drawn with: its name, or "name (hot key)" when asked and it has one.
std::string PaletteItemText(int32_t styleIndex, bool withHotKey);
// The character format an item is drawn with: the default format in the default font at 11
// points, with every attribute the item sets; a symbol font becomes the default font; the
// size kept within 8 .. 28 half-points.
TCharFormat PaletteItemDrawFormat(int32_t styleIndex);
// Paints an item into the rectangle (frames: three red ones when current, a blue one at the
// inset when selected).
void DrawPaletteItem(TCanvas& canvas, int32_t styleIndex, const TRect& rect, int32_t inset, bool withHotKey,
                     bool current, bool selected);

// The pop-up description of an item: its formatting in words with the first letter upper-cased,
// and "%s (%s)" with the hot key's text when it has one; "" for an item that sets nothing.
std::string PaletteItemHint(int32_t styleIndex);

class TMenuItem;
// The sample width of an item (its text in its drawing format, plus 10).
int32_t MeasurePaletteItem(TCanvas& canvas, int32_t styleIndex, bool withHotKey);
// The Format Brush drop-down (702): one item per palette item, drawn as its sample, in columns
// of at most twelve; choosing one applies it to the selection while the brush is off and the
// document has one, else loads it into the brush. False when the palette has no items.
bool FillFormatBrushMenu(TMenuItem& root);

class TFormatPalManager : public TCustomControl {
 public:
  explicit TFormatPalManager(TComponent* owner);
  ~TFormatPalManager() override;

  TLabel* FormatsLabel = nullptr;
  TNonFlickListBox* ItemList = nullptr;
  TCheckBox* DescChkBx = nullptr;
  TButton* UpBtn = nullptr;
  TButton* DownBtn = nullptr;

  // One entry per item (refilled when the count changed), the remembered item selected, the
  // move buttons' states.
  void FillList();
  // The Control Board's refresh: items reloaded when marked changed (or never filled), the
  // list repainted when marked for it or the Format Brush was switched, the buttons set.
  void RefreshPalettePage();
  // The hint over the list ("" none: descriptions off, no item under the point).
  std::string HintAt(int32_t x, int32_t y) const;
  void ArrangeControls();
  void ItemClick();
  void ItemDblClick();
  void MoveClick(int32_t step);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 private:
  void SetMoveButtons();
  bool filling_ = false;
  bool filled_ = false;
  bool shownBrush_ = false;   // the Format Brush was on at the last refresh
  TCharFormat shownBrushChars_ = MixedCharFormat();  // and held these formats
  TParFormat shownBrushPars_ = MixedParFormat();
  std::string shownBrushName_;
  bool madePalette_ = false;  // the page made the palette: it goes with the page
};

TBoardPageHooks MakeFormatPalettePage(TControlBoard& board, TPanel& panel);
TFormatPalManager* FormatPalettePage();

}  // namespace qv
