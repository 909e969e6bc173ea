// The colour dialog.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "foundation/WinHelpers.h"
#include "framework/EditControls.h"
#include "framework/Forms.h"
#include "framework/StandardControls.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/CommDlgInternal.h"
#include "platform/window/Draw.h"

namespace qv::commdlg {

namespace {

// 240 divides evenly by 6, 3 and 2, so the sixth (40), third (80) and half (120) of the hue circle
// used below are exact.
constexpr int32_t kHlsMax = 240, kRgbMax = 255;

// Swaps the red and blue bytes, because a TColorRef keeps red in its lowest byte: 0xFF8040 becomes
// 0x4080FF.
constexpr TColorRef ColorRgb(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// The basic colours, row by row as the grid shows them (8 columns, 6 rows).
constexpr std::array<TColorRef, 48> kBasicColors = {
    ColorRgb(0xFF8080), ColorRgb(0xFFFF80), ColorRgb(0x80FF80), ColorRgb(0x00FF80),
    ColorRgb(0x80FFFF), ColorRgb(0x0080FF), ColorRgb(0xFF80C0), ColorRgb(0xFF80FF),
    ColorRgb(0xFF0000), ColorRgb(0xFFFF00), ColorRgb(0x80FF00), ColorRgb(0x00FF40),
    ColorRgb(0x00FFFF), ColorRgb(0x0080C0), ColorRgb(0x8080C0), ColorRgb(0xFF00FF),
    ColorRgb(0x804040), ColorRgb(0xFF8040), ColorRgb(0x00FF00), ColorRgb(0x008080),
    ColorRgb(0x004080), ColorRgb(0x8080FF), ColorRgb(0x800040), ColorRgb(0xFF0080),
    ColorRgb(0x800000), ColorRgb(0xFF8000), ColorRgb(0x008000), ColorRgb(0x008040),
    ColorRgb(0x0000FF), ColorRgb(0x0000A0), ColorRgb(0x800080), ColorRgb(0x8000FF),
    ColorRgb(0x400000), ColorRgb(0x804000), ColorRgb(0x004000), ColorRgb(0x004040),
    ColorRgb(0x000080), ColorRgb(0x000040), ColorRgb(0x400040), ColorRgb(0x400080),
    ColorRgb(0x000000), ColorRgb(0x808000), ColorRgb(0x808040), ColorRgb(0x808080),
    ColorRgb(0x408080), ColorRgb(0xC0C0C0), ColorRgb(0x400040), ColorRgb(0xFFFFFF)};

// Gives one channel, on the 0..240 scale, from the low value n1, the high value n2 and a hue
// already shifted for that channel. Around the circle the channel rises over 0..40, stays at n2 up
// to 120, falls until 160 and then stays at n1. With n1 = 0, n2 = 240 and hue 20 the result is
// (240 * 20 + 20) / 40 = 120. One wrap each way is enough, since callers shift a hue of 0..240 by
// at most 80.
int32_t ColorHueToRgb(int32_t n1, int32_t n2, int32_t hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
  return n1;
}

uint8_t ColorRed(TColorRef c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t ColorGreen(TColorRef c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t ColorBlue(TColorRef c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
// Each part is clamped before it is shifted; a red of 256 would otherwise spill into the green
// byte.
TColorRef ColorFromParts(int32_t r, int32_t g, int32_t b) {
  return static_cast<TColorRef>(std::clamp(r, 0, 255)) | (static_cast<TColorRef>(std::clamp(g, 0, 255)) << 8) |
         (static_cast<TColorRef>(std::clamp(b, 0, 255)) << 16);
}

// A grid of colour cells, each framed; the chosen cell gets a black and white frame.
class TColorCellGrid : public TCustomControl {
 public:
  TColorCellGrid(TComponent* owner, int32_t columns, int32_t rows) : TCustomControl(owner), columns_(columns), rows_(rows) {}
  std::function<TColorRef(int32_t index)> CellColor;
  std::function<void(int32_t index)> OnCellClick;
  // Index of the framed cell, -1 for none. Assigning it repaints nothing, so whoever changes it
  // must also invalidate the grid.
  int32_t Chosen = -1;
  // Whole pixels only: a width that is no multiple of the column count leaves a strip at the right
  // that belongs to no cell. Build sizes the grids as exact multiples, 27 by 23 pixels a cell.
  int32_t CellWidth() const { return Width() / columns_; }
  int32_t CellHeight() const { return Height() / rows_; }
  // The client rectangle of a cell.
  TRect CellRect(int32_t index) const {
    const int32_t w = CellWidth(), h = CellHeight();
    const int32_t x = (index % columns_) * w, y = (index / columns_) * h;
    return TRect{x, y, x + w, y + h};
  }

 protected:
  void Paint() override {
    TCanvas& canvas = Canvas();
    canvas.Brush().ApplyColor(clBtnFace);
    canvas.FillRectangle(GetClientRect());
    for (int32_t i = 0; i < columns_ * rows_; ++i) {
      TRect r = CellRect(i);
      if (i == Chosen) {
        canvas.Brush().ApplyColor(0);
        canvas.FrameRectangle(r);
      }
      // The 3 pixel inset keeps the edge and the fill off the chosen cell's frame. A 27 by 23 cell
      // has 21 by 17 left for the sunken edge and, 2 pixels further in, 17 by 13 of colour.
      r = TRect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
      TRect edge = r;
      win::DrawEdge(canvas.ReadyHandle(), &edge, win::EDGE_SUNKEN, win::BF_RECT);
      canvas.Brush().ApplyColor(CellColor ? CellColor(i) : 0);
      canvas.FillRectangle(TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2});
    }
  }
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    TCustomControl::MouseDown(button, shift, x, y);
    // A grid narrower than its column count has a cell width of 0, which would be a division by
    // zero below.
    if (x < 0 || y < 0 || CellWidth() <= 0 || CellHeight() <= 0) return;
    const int32_t column = x / CellWidth(), row = y / CellHeight();
    // Presses in the strip left over by the integer cell size are dropped; without this a column
    // past the last would select a cell of the next row.
    if (column >= columns_ || row >= rows_) return;
    if (OnCellClick) OnCellClick(row * columns_ + column);
  }

 private:
  int32_t columns_, rows_;
};

// A control that paints through a function and reports presses and drags.
class TColorPaintArea : public TCustomControl {
 public:
  explicit TColorPaintArea(TComponent* owner) : TCustomControl(owner) {}
  std::function<void(TCanvas& canvas, const TRect& client)> OnPaintArea;
  // Receives client coordinates as the mouse message gave them, without clamping, so a handler has
  // to bound what it derives from them.
  std::function<void(int32_t x, int32_t y)> OnPoint;

 protected:
  void Paint() override {
    if (OnPaintArea) OnPaintArea(Canvas(), GetClientRect());
  }
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && OnPoint) OnPoint(x, y);
  }
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
    TCustomControl::MouseMove(shift, x, y);
    if ((shift & ssLeft) && OnPoint) OnPoint(x, y);
  }
};

// The dialog itself. Run copies the caller's colours in, calls Build, shows the form modally and
// copies the result back on OK. Cells, spectrum, luminosity bar and edits all report their changes
// through SetCurrent, which keeps current_, hls_, the edits and the preview in step.
class TColorDialogForm : public TForm {
 public:
  explicit TColorDialogForm(CHOOSECOLORA* cc) : TForm(nullptr), cc_(cc) {}
  bool Run();
  void WndProc(TMessageRecord& message) override;

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.WndParent = DialogOwnerWindow(cc_->hwndOwner);
  }

 private:
  void Build();
  void OpenFull();
  // The current colour changed (from: the edits that must not be rewritten; 0 none, 1 the
  // HLS edits, 2 the RGB edits).
  void SetCurrent(TColorRef color, int from, bool keepHls = false);
  void EditChanged(int group);
  TEdit* MakeEdit(const char* caption, int id, int32_t x, int32_t y);
  void PaintSpectrum(TCanvas& canvas, const TRect& client);
  void PaintLumBar(TCanvas& canvas, const TRect& client);

  // The caller's record, borrowed: it is read while the window is created and on each message, so
  // it must outlive the form.
  CHOOSECOLORA* cc_;
  // Working copy of the custom colours; the caller's array is written only after OK.
  std::array<TColorRef, 16> custom_{};
  TColorRef current_ = 0;
  // Kept beside current_ instead of being derived from it, because the way through RGB loses
  // information: any grey comes back with hue 160 and saturation 0.
  THls hls_;
  // The cell that the add button fills next, 0..15. It stays valid while a basic colour is chosen
  // and customGrid_->Chosen is -1.
  int32_t customTarget_ = 0;
  bool full_ = false;
  // Set while SetCurrent writes the edits, so that change events raised by those writes do not
  // come back as user input.
  bool updating_ = false;
  TColorCellGrid* basic_ = nullptr;
  TColorCellGrid* customGrid_ = nullptr;
  TButton* defineButton_ = nullptr;
  TColorPaintArea* spectrum_ = nullptr;
  TColorPaintArea* lumBar_ = nullptr;
  TColorPaintArea* preview_ = nullptr;
  TButton* addButton_ = nullptr;
  TLabel* solidLabel_ = nullptr;
  std::array<TEdit*, 6> edits_{};  // hue, sat, lum, red, green, blue
  std::array<TLabel*, 6> editLabels_{};
};

constexpr int32_t kColorLeftWidth = 232, kColorFullWidth = 232 + 236, kColorHeight = 318;

TEdit* TColorDialogForm::MakeEdit(const char* caption, int id, int32_t x, int32_t y) {
  TLabel* label = MakeDialogLabel(this, caption, 0);
  label->SetBounds(x, y + 3, 40, 16);
  label->SetAlignment(taRightJustify);
  auto* edit = new TEdit(this);
  edit->SetParent(this);
  edit->SetBounds(x + 44, y, 36, 22);
  edit->SetMaxLength(3);
  SetControlId(edit, id);
  // Relies on the ids from kIdHue to kIdBlue being consecutive and in the order of edits_: 703
  // gives 0 and 708 gives 5. Indexes 0..2 form the HLS group, 3..5 the RGB group.
  const int index = id - kIdHue;
  editLabels_[static_cast<size_t>(index)] = label;
  edit->OnChange = [this, index](TControl*) { EditChanged(index < 3 ? 1 : 2); };
  return edit;
}

void TColorDialogForm::Build() {
  SetCaption("Color");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetColor(clBtnFace);
  SetClientSize(kColorLeftWidth, kColorHeight);
  HandleNeeded();

  MakeDialogLabel(this, "&Basic colors:", 0)->SetBounds(8, 6, 200, 16);
  basic_ = new TColorCellGrid(this, 8, 6);
  basic_->SetParent(this);
  basic_->SetBounds(6, 24, 8 * 27, 6 * 23);
  SetControlId(basic_, kIdBasicColors);
  basic_->CellColor = [](int32_t i) { return kBasicColors[static_cast<size_t>(i)]; };
  // The two grids share one selection, so choosing a cell in either clears the other. The custom
  // grid's handler also makes its cell the target of the add button.
  basic_->OnCellClick = [this](int32_t i) {
    basic_->Chosen = i;
    customGrid_->Chosen = -1;
    basic_->Invalidate();
    customGrid_->Invalidate();
    SetCurrent(kBasicColors[static_cast<size_t>(i)], 0);
  };

  MakeDialogLabel(this, "&Custom colors:", 0)->SetBounds(8, 168, 200, 16);
  customGrid_ = new TColorCellGrid(this, 8, 2);
  customGrid_->SetParent(this);
  customGrid_->SetBounds(6, 186, 8 * 27, 2 * 23);
  SetControlId(customGrid_, kIdCustomColors);
  customGrid_->CellColor = [this](int32_t i) { return custom_[static_cast<size_t>(i)]; };
  customGrid_->OnCellClick = [this](int32_t i) {
    customGrid_->Chosen = i;
    customTarget_ = i;
    basic_->Chosen = -1;
    basic_->Invalidate();
    customGrid_->Invalidate();
    SetCurrent(custom_[static_cast<size_t>(i)], 0);
  };

  defineButton_ = MakeDialogButton(this, "&Define Custom Colors >>", kIdDefineCustom);
  defineButton_->SetBounds(8, 242, 216, 24);
  defineButton_->SetEnabled(!(cc_->Flags & CC_PREVENTFULLOPEN));
  defineButton_->OnClick = [this](TControl*) { OpenFull(); };
  TButton* ok = MakeDialogButton(this, "OK", kIdOk);
  ok->SetBounds(8, 282, 72, 24);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  TButton* cancel = MakeDialogButton(this, "Cancel", kIdCancel);
  cancel->SetBounds(88, 282, 72, 24);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);

  // The full area, hidden until opened.
  spectrum_ = new TColorPaintArea(this);
  spectrum_->SetParent(this);
  spectrum_->SetBounds(kColorLeftWidth + 4, 8, 176, 160);
  SetControlId(spectrum_, kIdSpectrum);
  spectrum_->OnPaintArea = [this](TCanvas& c, const TRect& r) { PaintSpectrum(c, r); };
  spectrum_->OnPoint = [this](int32_t x, int32_t y) {
    // The last pixel, not the width, maps to the end of the scale; the lower bound of 1 keeps
    // MulDiv from dividing by zero.
    const int32_t w = std::max(1, spectrum_->Width() - 1), h = std::max(1, spectrum_->Height() - 1);
    THls hls = hls_;
    // Hue stops at 239 because 240 is the same point of the circle as 0. In the 176 pixel wide
    // area x = 88 gives 88 * 239 / 175, rounded to 120, and x = 175 gives 239.
    hls.Hue = std::clamp(MulDiv(x, kHlsMax - 1, w), 0, kHlsMax - 1);
    hls.Sat = std::clamp(kHlsMax - MulDiv(y, kHlsMax, h), 0, kHlsMax);
    // At luminosity 0 or 240 every hue and saturation yields plain black or white, so the
    // luminosity moves to the middle to let the picked point show as a colour.
    if (hls.Lum == 0 || hls.Lum == kHlsMax) hls.Lum = kHlsMax / 2;
    hls_ = hls;
    // Keeps hls_ as picked. Deriving it again from the colour would make the hue jump to 160
    // whenever a point on the grey bottom row is chosen.
    SetCurrent(HlsToColor(hls), 0, true);
  };
  lumBar_ = new TColorPaintArea(this);
  lumBar_->SetParent(this);
  lumBar_->SetBounds(kColorLeftWidth + 188, 8, 14, 160);
  SetControlId(lumBar_, kIdLumBar);
  lumBar_->OnPaintArea = [this](TCanvas& c, const TRect& r) { PaintLumBar(c, r); };
  // Only the height counts, with full luminosity at the top: in the 160 pixel high bar y = 40
  // gives 240 - 60 = 180. Hue and saturation are kept, so dragging to black or white and back
  // restores the colour.
  lumBar_->OnPoint = [this](int32_t, int32_t y) {
    const int32_t h = std::max(1, lumBar_->Height() - 1);
    hls_.Lum = std::clamp(kHlsMax - MulDiv(y, kHlsMax, h), 0, kHlsMax);
    SetCurrent(HlsToColor(hls_), 0, true);
  };
  preview_ = new TColorPaintArea(this);
  preview_->SetParent(this);
  preview_->SetBounds(kColorLeftWidth + 4, 176, 64, 42);
  SetControlId(preview_, kIdPreview);
  preview_->OnPaintArea = [this](TCanvas& c, const TRect& r) {
    c.Brush().ApplyColor(current_);
    c.FillRectangle(r);
    c.Brush().ApplyColor(0);
    c.FrameRectangle(r);
  };
  // Under the preview, ending before the edits begin.
  solidLabel_ = MakeDialogLabel(this, "Color|Solid", 0);
  solidLabel_->SetBounds(kColorLeftWidth + 4, 220, 66, 16);
  // In the order of edits_ and of the control ids. They fill two columns of three: Green, i = 4,
  // has its label at x = 388, y = 205 and its edit from 432 to 468, exactly the right edge of the
  // full form.
  const char* captions[] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
  for (int i = 0; i < 6; ++i)
    edits_[static_cast<size_t>(i)] =
        MakeEdit(captions[i], kIdHue + i, kColorLeftWidth + 72 + (i / 3) * 84, 176 + (i % 3) * 26);
  addButton_ = MakeDialogButton(this, "&Add to Custom Colors", kIdAddCustom);
  addButton_->SetBounds(kColorLeftWidth + 4, 256, 224, 24);
  addButton_->OnClick = [this](TControl*) {
    // Into the custom cell chosen last; the next one is chosen for the next colour.
    custom_[static_cast<size_t>(customTarget_)] = current_;
    // Cell 15 is followed by cell 0, so repeated adding overwrites the oldest additions in turn.
    customTarget_ = (customTarget_ + 1) % 16;
    customGrid_->Chosen = customTarget_;
    basic_->Chosen = -1;
    basic_->Invalidate();
    customGrid_->Invalidate();
  };
  // The full area's controls exist from the start, since SetCurrent writes to the edits, the bar
  // and the preview even while they are hidden.
  for (TControl* c : std::initializer_list<TControl*>{spectrum_, lumBar_, preview_, solidLabel_, addButton_}) c->SetVisible(false);
  for (size_t i = 0; i < 6; ++i) {
    edits_[i]->SetVisible(false);
    editLabels_[i]->SetVisible(false);
  }
}

// Widens the form to the right and shows the controls placed there. It works once and there is no
// way back, which is why the button is disabled afterwards.
void TColorDialogForm::OpenFull() {
  if (full_) return;
  full_ = true;
  SetClientSize(kColorFullWidth, kColorHeight);
  for (TControl* c : std::initializer_list<TControl*>{spectrum_, lumBar_, preview_, solidLabel_, addButton_}) c->SetVisible(true);
  for (size_t i = 0; i < 6; ++i) {
    edits_[i]->SetVisible(true);
    editLabels_[i]->SetVisible(true);
  }
  defineButton_->SetEnabled(false);
  SetCurrent(current_, 0);
}

void TColorDialogForm::SetCurrent(TColorRef color, int from, bool keepHls) {
  // Drops the top byte, so that comparisons and the caller's result hold nothing but the three
  // channels.
  current_ = color & 0x00FFFFFF;
  // With from = 1 the caller has already set hls_ from the typed numbers; converting back would
  // change values the user has just entered.
  if (!keepHls && from != 1) hls_ = ColorToHls(current_);
  if (!updating_) {
    updating_ = true;
    // Follows the order of edits_ (hue, saturation, luminosity), which differs from the field
    // order of THls.
    const int32_t values[] = {hls_.Hue, hls_.Sat, hls_.Lum, ColorRed(current_), ColorGreen(current_), ColorBlue(current_)};
    for (int i = 0; i < 6; ++i) {
      if ((from == 1 && i < 3) || (from == 2 && i >= 3)) continue;
      edits_[static_cast<size_t>(i)]->SetCaption(std::to_string(values[i]));
    }
    updating_ = false;
  }
  // The bar is repainted as well because its stripes are drawn with the current hue and
  // saturation.
  preview_->Invalidate();
  lumBar_->Invalidate();
}

void TColorDialogForm::EditChanged(int group) {
  if (updating_) return;
  // Reads only the digits, so an empty edit counts as 0 and "12a" as 12. The cap of 999 rules out
  // overflow for long text, and the clamp then turns a hue of 300 into 240.
  auto value = [this](int i, int32_t max) {
    const std::string text = edits_[static_cast<size_t>(i)]->GetCaption();
    int32_t v = 0;
    for (char c : text)
      if (c >= '0' && c <= '9') v = std::min(v * 10 + (c - '0'), 999);
    return std::clamp(v, 0, max);
  };
  if (group == 1) {
    // THls takes hue, luminosity, saturation, while the edits run hue, saturation, luminosity;
    // hence the index order 0, 2, 1.
    hls_ = THls{value(0, kHlsMax), value(2, kHlsMax), value(1, kHlsMax)};
    SetCurrent(HlsToColor(hls_), 1);
  } else {
    SetCurrent(ColorFromParts(value(3, kRgbMax), value(4, kRgbMax), value(5, kRgbMax)), 2);
  }
}

void TColorDialogForm::PaintSpectrum(TCanvas& canvas, const TRect& client) {
  // Painting in 4 pixel blocks needs 44 * 40 = 1760 fills for the 176 by 160 area instead of one
  // for each pixel. The blocks at the right and bottom edges are trimmed to the area.
  constexpr int32_t step = 4;
  const int32_t w = std::max(1, client.Width()), h = std::max(1, client.Height());
  for (int32_t y = 0; y < h; y += step)
    for (int32_t x = 0; x < w; x += step) {
      // Luminosity is fixed at the middle, so the picture itself does not depend on the current
      // colour; only the cross does.
      const THls hls{MulDiv(x, kHlsMax - 1, w), kHlsMax / 2, kHlsMax - MulDiv(y, kHlsMax, h)};
      canvas.Brush().ApplyColor(HlsToColor(hls));
      canvas.FillRectangle(TRect{x, y, std::min(w, x + step), std::min(h, y + step)});
    }
  // The cross at the current hue and saturation.
  const int32_t cx = MulDiv(hls_.Hue, w - 1, kHlsMax - 1), cy = MulDiv(kHlsMax - hls_.Sat, h - 1, kHlsMax);
  canvas.Brush().ApplyColor(0);
  // Four arms, each 4 pixels long and 2 thick, start 2 pixels from the centre and leave the chosen
  // spot itself visible.
  canvas.FillRectangle(TRect{cx - 6, cy - 1, cx - 2, cy + 1});
  canvas.FillRectangle(TRect{cx + 2, cy - 1, cx + 6, cy + 1});
  canvas.FillRectangle(TRect{cx - 1, cy - 6, cx + 1, cy - 2});
  canvas.FillRectangle(TRect{cx - 1, cy + 2, cx + 1, cy + 6});
}

void TColorDialogForm::PaintLumBar(TCanvas& canvas, const TRect& client) {
  const int32_t h = std::max(1, client.Height());
  for (int32_t y = 0; y < h; y += 2) {
    // Stripes of 2 pixels from luminosity 240 at the top downwards, in the current hue and
    // saturation.
    canvas.Brush().ApplyColor(HlsToColor(THls{hls_.Hue, kHlsMax - MulDiv(y, kHlsMax, h), hls_.Sat}));
    canvas.FillRectangle(TRect{0, y, client.Width(), std::min(h, y + 2)});
  }
}

void TColorDialogForm::WndProc(TMessageRecord& message) {
  // Messages that arrive before the form has its handle go straight to TForm, as there is no
  // window yet to name to the hook. Afterwards a non-zero answer from the hook keeps the message
  // from the form.
  if ((cc_->Flags & CC_ENABLEHOOK) && cc_->lpfnHook && HandleAllocated()) {
    if (cc_->lpfnHook(Handle(), message.Msg, message.WParam, message.LParam)) return;
  }
  TForm::WndProc(message);
}

bool TColorDialogForm::Run() {
  // lpCustColors must point to 16 colours when it is set; without it the custom cells start black.
  if (cc_->lpCustColors) std::copy_n(cc_->lpCustColors, 16, custom_.begin());
  Build();
  TColorRef initial = (cc_->Flags & CC_RGBINIT) ? cc_->rgbResult & 0x00FFFFFF : 0;
  // The first match wins: 0x400040 stands in the table at 38 and 46, and cell 38 is framed.
  // Without CC_RGBINIT the start colour is black, cell 40.
  for (size_t i = 0; i < kBasicColors.size(); ++i)
    if (kBasicColors[i] == initial) {
      basic_->Chosen = static_cast<int32_t>(i);
      break;
    }
  SetCurrent(initial, 0);
  // Opened before the form is centred, so that the position is worked out from the full width.
  // CC_PREVENTFULLOPEN wins when both flags are set.
  if ((cc_->Flags & CC_FULLOPEN) && !(cc_->Flags & CC_PREVENTFULLOPEN)) OpenFull();
  const TRect screen = MainScreenRect();
  SetBounds(screen.Left + (screen.Width() - Width()) / 2, screen.Top + (screen.Height() - Height()) / 2, Width(),
            Height());
  // Sent once the controls exist and hold their first values, so the hook can find and change
  // them. It reaches the hook through WndProc.
  if (cc_->Flags & CC_ENABLEHOOK) win::SendMessageA(Handle(), WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(cc_));
  // Anything but OK leaves the caller's record and custom colours as they were, including colours
  // added in the dialog.
  if (ShowModal() != mrOk) return false;
  cc_->rgbResult = current_;
  if (cc_->lpCustColors) std::copy(custom_.begin(), custom_.end(), cc_->lpCustColors);
  return true;
}

}  // namespace

// Integer conversion in which half the divisor is added before each division to round. RGB 255,
// 128, 64 gives luminosity 76815 / 510 = 150, saturation 240 and hue 40 - 27 = 13.
THls ColorToHls(TColorRef color) {
  const int32_t r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
  const int32_t cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  THls hls;
  hls.Lum = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  // A grey has no hue, so a fixed 160 is reported. Returning here also keeps the divisions by
  // diff, sum and 510 - sum below from meeting a zero.
  if (cMax == cMin) {
    hls.Sat = 0;
    hls.Hue = kHlsMax * 2 / 3;
    return hls;
  }
  const int32_t sum = cMax + cMin, diff = cMax - cMin;
  if (hls.Lum <= kHlsMax / 2)
    hls.Sat = (diff * kHlsMax + sum / 2) / sum;
  else
    hls.Sat = (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  // Each delta is the channel's distance from the largest one, scaled to 0..40. The largest
  // channel picks the base hue, 0 for red, 80 for green and 160 for blue, and the other two shift
  // it by up to 40 either way.
  const int32_t rDelta = ((cMax - r) * (kHlsMax / 6) + diff / 2) / diff;
  const int32_t gDelta = ((cMax - g) * (kHlsMax / 6) + diff / 2) / diff;
  const int32_t bDelta = ((cMax - b) * (kHlsMax / 6) + diff / 2) / diff;
  if (r == cMax)
    hls.Hue = bDelta - gDelta;
  else if (g == cMax)
    hls.Hue = kHlsMax / 3 + rDelta - bDelta;
  else
    hls.Hue = 2 * kHlsMax / 3 + gDelta - rDelta;
  // Reds leaning to blue come out negative: RGB 255, 0, 128 gives 20 - 40 = -20, which becomes
  // 220.
  if (hls.Hue < 0) hls.Hue += kHlsMax;
  if (hls.Hue >= kHlsMax) hls.Hue -= kHlsMax;
  return hls;
}

// The inverse of ColorToHls, but only up to rounding: hue 13, luminosity 150, saturation 240 gives
// RGB 255, 126, 64, although ColorToHls gets these values from a green of 128. Out-of-range fields
// are clamped first.
TColorRef HlsToColor(THls hls) {
  const int32_t hue = std::clamp(hls.Hue, 0, kHlsMax), lum = std::clamp(hls.Lum, 0, kHlsMax),
                sat = std::clamp(hls.Sat, 0, kHlsMax);
  if (sat == 0) {
    const int32_t v = lum * kRgbMax / kHlsMax;
    return ColorFromParts(v, v, v);
  }
  // m2 is the highest and m1 the lowest channel value, placed evenly around the luminosity. For
  // luminosity 150 and saturation 240 they are 240 and 60. Red and blue read the same curve a
  // third of the circle ahead and behind.
  const int32_t m2 = lum <= kHlsMax / 2 ? (lum * (kHlsMax + sat) + kHlsMax / 2) / kHlsMax
                                        : lum + sat - (lum * sat + kHlsMax / 2) / kHlsMax;
  const int32_t m1 = 2 * lum - m2;
  const int32_t r = (ColorHueToRgb(m1, m2, hue + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  const int32_t g = (ColorHueToRgb(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax;
  const int32_t b = (ColorHueToRgb(m1, m2, hue - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
  return ColorFromParts(r, g, b);
}

bool ChooseColorA(CHOOSECOLORA* cc) {
  // Cleared first, so that after a false result an error code of 0 means the user cancelled.
  SetCommDlgError(0);
  // The size is compared with the fixed record size of 36, not with sizeof, so callers must leave
  // or set that value.
  if (!cc || cc->lStructSize != kChooseColorSize) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return false;
  }
  if (!Application()) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return false;
  }
  auto form = std::make_unique<TColorDialogForm>(cc);
  return form->Run();
}

}  // namespace qv::commdlg
