/*
 * Lets the user pick a colour from the program's palette and edit that palette. The combo box
 * draws the current colour in its field and, on dropping down, opens a borderless form holding the
 * palette control; a pick travels back through OnSelect, which hides the form and reports a
 * change. The palette lives in the options with the automatic colour as its first entry, and the
 * code showing it as cells or list items skips that entry. The palette control copies the colours
 * in Rebuild, so Rebuild must follow a change of the palette before layout, hit testing and
 * painting agree with it. The customizing dialog works on its own list and reaches the options on
 * OK.
 */
#include "dialogs/EditColPal.h"

#include <algorithm>
#include <utility>

#include "document/model/ColorManager.h"
#include "foundation/Canvas.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Themes.h"
#include "foundation/UiHelpers.h"
#include "framework/CommonDialogs.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "framework/MessageDialog.h"
#include "framework/SpeedButtons.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/Window.h"

namespace qv {

namespace {

constexpr TColorRef kBtnShadow = 0x80000010, kWindowText = 0x80000008, kDarkShadow = 0x80000015;

// Empty until SetColorHotKeyHook installs one, so HotKeyText tests it before calling.
TColorHotKeyHook gColorHotKey;

int32_t S(int32_t pixels) { return ScaleForDpi(pixels); }

// Returns the live palette in the options, not a copy. The automatic colour is put in front when
// it is missing, even in an empty palette, so callers may start at begin() + 1 without a check.
std::vector<uint32_t>& ProgramPalette() {
  std::vector<uint32_t>& palette = OptionsHolder().Data().Palette;
  if (palette.empty() || palette[0] != kAutomaticColor) palette.insert(palette.begin(), kAutomaticColor);
  return palette;
}

// Just these two command numbers are passed to the hook; for others the text is empty and the
// hints carry no key.
std::string HotKeyText(int32_t command, uint32_t color) {
  if ((command != 704 && command != 705) || !gColorHotKey) return {};
  return gColorHotKey(command, color);
}

// The colour goes in as the dialog's starting value and is overwritten on acceptance alone; after
// Cancel the caller's variable is unchanged.
bool RunColorDialog(uint32_t& color) {
  TColorDialog dialog(nullptr);
  dialog.SetColor(color);
  if (!dialog.Execute()) return false;
  color = dialog.Color();
  return true;
}

}  // namespace

// Hands back the hook it replaces, so that a caller can install its own for a while and then
// restore the earlier one.
TColorHotKeyHook SetColorHotKeyHook(TColorHotKeyHook hook) {
  TColorHotKeyHook previous = std::move(gColorHotKey);
  gColorHotKey = std::move(hook);
  return previous;
}

// ---- TColorPal ----

TColorPal::TColorPal(TComponent* owner) : TCustomControl(owner) {
  // Each special entry is the value chosen, the colour of its swatch and its caption. Value and
  // swatch differ here: the automatic entry yields kAutomaticColor but shows black, and the second
  // has no swatch at all.
  Specials[0] = {kAutomaticColor, 0, "Auto"};
  Specials[1] = {0xFE000000, kNoSwatchColor, "(Any)"};
  CustomBevel = new TBevel(this);
  CustomBevel->SetShape(bsTopLine);
  CustomBevel->SetParent(this);
  CustomLbl = new TLabel(this);
  CustomLbl->SetCaption("Custom color:");
  CustomLbl->SetParent(this);
  AddBtn = new TSpeedButton(this);
  AddBtn->SetHint("Permanently add the custom color to the color palette for later use");
  AddBtn->SetFlat(true);
  AddBtn->SetParent(this);
  {
    // A small black triangle pointing up, 7 by 9.
    TBitmap& glyph = AddBtn->GetGlyph();
    glyph.ApplyPixelFormat(pf24bit);
    glyph.ApplySize(7, 9);
    TCanvas& c = glyph.Canvas();
    c.Brush().ApplyColor(0x00FFFFFF);
    c.FillRectangle({0, 0, 7, 9});
    c.Brush().ApplyColor(0);
    // Each row is one pixel high and two pixels wider than the one above: row 0 fills x 3 to 3 at
    // y 3, row 3 fills x 0 to 6 at y 6.
    for (int32_t row = 0; row < 4; ++row) c.FillRectangle({3 - row, 3 + row, 4 + row, 4 + row});
  }
  AddBtn->OnClick = [this](TControl* s) { AddBtnClick(s); };
  MoreBtn = new TButton(this);
  MoreBtn->SetCaption("More Colors...");
  MoreBtn->SetParent(this);
  MoreBtn->OnClick = [this](TControl* s) { MoreBtnClick(s); };
  CustomizeBtn = new TButton(this);
  CustomizeBtn->SetCaption("Customize...");
  CustomizeBtn->SetParent(this);
  CustomizeBtn->OnClick = [this](TControl* s) { CustomizeBtnClick(s); };
}

int32_t TColorPal::Bars() const { return (ShowSpecial[0] ? 1 : 0) + (ShowSpecial[1] ? 1 : 0); }
int32_t TColorPal::BarCount() const { return Bars(); }

// Recomputes colours, size and child positions from the palette, CurrentColor and ShowSpecial.
// Call it after changing one of these from outside, since the hit test and painting use the
// colors_ and custom_ set here.
void TColorPal::Rebuild() {
  const std::vector<uint32_t>& palette = ProgramPalette();
  colors_.assign(palette.begin() + 1, palette.end());
  const uint32_t c = CurrentColor;
  // A colour is custom when it is set, is not in the palette and is not the value of a visible
  // bar. A special value whose bar is hidden therefore counts as custom too.
  custom_ = c != kNoColor && std::find(colors_.begin(), colors_.end(), c) == colors_.end() &&
            !(ShowSpecial[0] && c == Specials[0].Value) && !(ShowSpecial[1] && c == Specials[1].Value);
  // The custom colour is always the last cell, and CellRect relies on that. It is added to the
  // control's copy only; the palette itself gets it in AddBtnClick.
  if (custom_) colors_.push_back(c);
  const int32_t a = S(kCell);
  const int32_t width = a * 8 + S(14);
  // The sum is the bars, the colour rows, an extra row with a gap of two thirds of a cell for a
  // custom colour, and the button row. S(18) covers the 7 pixel margins above and below and the 4
  // pixels by which the buttons are taller than a cell.
  const int32_t height = Bars() * (a + S(4)) + (custom_ ? a * 2 / 3 : 0) + a * (Rows() + (custom_ ? 1 : 0) + 1) + S(18);
  SetBounds(Left(), Top(), width, height);
  const int32_t buttonWidth = (width - S(14)) / 2;
  MoreBtn->SetBounds(S(7), height - S(7) - (a + S(4)), buttonWidth, a + S(4));
  CustomizeBtn->SetBounds(S(7) + buttonWidth, height - S(7) - (a + S(4)), buttonWidth, a + S(4));
  CustomBevel->SetVisible(custom_);
  CustomLbl->SetVisible(custom_);
  AddBtn->SetVisible(custom_);
  if (custom_) {
    // The custom cell sits half a cell below the last colour row, and the bevel a third of a cell
    // above it falls inside that gap. Label and add button are then aligned to the same cell, the
    // button directly to its right.
    const TRect cell = CellRect(static_cast<int32_t>(colors_.size()) - 1);
    CustomBevel->SetBounds(S(7), cell.Top - a / 3, width - S(14), 2);
    CustomLbl->SetLeft(S(14));
    CustomLbl->SetTop(cell.Top + (a - CustomLbl->Height()) / 2);
    AddBtn->SetBounds(cell.Right, cell.Top, a, a);
  }
  Invalidate();
  // Comes last, when the new size is set: the popup form takes its client size from it.
  if (OnLayout) OnLayout(this);
}

// The bar number counts visible bars, not entries of Specials. With the automatic bar hidden, the
// second special entry is bar 0, so callers advance the number only for entries shown.
TRect TColorPal::BarRect(int32_t bar) const {
  const int32_t a = S(kCell);
  const int32_t top = S(7) + bar * (a + S(4));
  return {S(7), top, S(7) + a * 8, top + a + S(4)};
}

TRect TColorPal::CellRect(int32_t index) const {
  const int32_t a = S(kCell);
  const int32_t barsHeight = Bars() * (a + S(4));
  // The custom cell leaves the grid of eight. Its left edge is the label's width plus margin,
  // rounded up to whole cells so that it lines up with a column: with 20 pixel cells and 84 pixels
  // of label and margin, (84 + 19) / 20 * 20 gives 100. Its index equals the number of palette
  // colours, so (index - 1) / 8 + 1 counts their rows: 40 colours give 39 / 8 + 1 = 5.
  if (custom_ && index == static_cast<int32_t>(colors_.size()) - 1) {
    auto* self = const_cast<TColorPal*>(this);
    const int32_t label = self->CustomLbl->Width() + S(14);
    const int32_t left = S(7) + (label + a - 1) / a * a;
    const int32_t top = S(7) + barsHeight + ((index - 1) / 8 + 1) * a + a / 2;
    return {left, top, left + a, top + a};
  }
  const int32_t left = S(7) + (index % 8) * a, top = S(7) + barsHeight + (index / 8) * a;
  return {left, top, left + a, top + a};
}

// The colour's name, followed by its hot key in brackets when the hook supplies one; an index
// outside the cells gives an empty hint.
std::string TColorPal::CellHint(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(colors_.size())) return {};
  const uint32_t color = colors_[static_cast<size_t>(index)];
  std::string hint = TColorManager::ColorName(color);
  const std::string key = HotKeyText(CommandId, color);
  return key.empty() ? hint : hint + " (" + key + ")";
}

std::string TColorPal::BarHint(int32_t bar) const {
  // Bar 0 is the automatic entry only while that entry is shown; otherwise it is the second
  // special entry, which has no hint.
  return bar == 0 && ShowSpecial[0] ? HotKeyText(CommandId, Specials[0].Value) : std::string();
}

// Finds the value under a point by walking the same rectangles that Paint uses, bars first. In the
// margins, the gap or the label it returns false and leaves value untouched.
bool TColorPal::ValueAt(int32_t x, int32_t y, uint32_t& value) const {
  int32_t bar = 0;
  for (int32_t i = 0; i < 2; ++i) {
    if (!ShowSpecial[static_cast<size_t>(i)]) continue;
    const TRect r = BarRect(bar++);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      value = Specials[static_cast<size_t>(i)].Value;
      return true;
    }
  }
  for (int32_t i = 0; i < static_cast<int32_t>(colors_.size()); ++i) {
    const TRect r = CellRect(i);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      value = colors_[static_cast<size_t>(i)];
      return true;
    }
  }
  return false;
}

void TColorPal::Paint() {
  TCanvas& c = Canvas();
  const TRect client = GetClientRect();
  c.Brush().ApplyColor(clBtnFace);
  c.FillRectangle(client);
  c.Brush().ApplyColor(kDarkShadow);
  c.FrameRectangle(client);
  int32_t bar = 0;
  for (size_t i = 0; i < 2; ++i) {
    if (!ShowSpecial[i]) continue;
    const TRect r = BarRect(bar++);
    const bool down = IsDown(Specials[i].Value);
    c.Brush().ApplyColor(down ? 0x00FFFFFF : clBtnFace);
    c.FillRectangle(r);
    c.Brush().ApplyColor(kBtnShadow);
    c.FrameRectangle(r);
    const int32_t side = S(kCell) - 6;
    if (Specials[i].Display != kNoSwatchColor) {
      const TRect swatch{r.Left + 4, r.Top + 3, r.Left + 4 + side, r.Top + 3 + side};
      c.Brush().ApplyColor(Specials[i].Display);
      c.FillRectangle(swatch);
      c.Brush().ApplyColor(kBtnShadow);
      c.FrameRectangle(swatch);
    }
    // The clear brush lets the caption stand on the bar's own background. Solid must be restored
    // afterwards, because the following bars and cells are filled with the same brush.
    c.Brush().ApplyStyle(bsClear);
    c.Font().ApplyColor(kWindowText);
    const int32_t w = c.MeasureTextWidth(Specials[i].Caption), h = c.MeasureTextHeight(Specials[i].Caption);
    c.TextOutAnsi(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, Specials[i].Caption);
    c.Brush().ApplyStyle(bsSolid);
  }
  for (int32_t i = 0; i < static_cast<int32_t>(colors_.size()); ++i) {
    const TRect r = CellRect(i);
    const uint32_t color = colors_[static_cast<size_t>(i)];
    // The pressed look is drawn first and fills the whole cell; the swatch then goes on top, inset
    // by 2 pixels for its frame and 3 for its colour, which leaves the white ground visible around
    // it.
    if (IsDown(color)) {
      c.Brush().ApplyColor(0x00FFFFFF);
      c.FillRectangle(r);
      c.Brush().ApplyColor(kWindowText);
      c.FrameRectangle(r);
    }
    c.Brush().ApplyColor(kBtnShadow);
    c.FrameRectangle({r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2});
    // The automatic value is a marker rather than a paintable colour, so black stands in for it.
    c.Brush().ApplyColor(color == kAutomaticColor ? 0 : color);
    c.FillRectangle({r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3});
  }
}

// The choice is made on release and at the release point, so a press on one cell that ends on
// another picks the latter.
void TColorPal::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  uint32_t value = 0;
  if (button == mbLeft && ValueAt(x, y, value)) Choose(value);
}

// Recomputes the hint on each move. The loops stop at the first text found, and over a spot
// without one the hint is cleared, so no old hint lingers.
void TColorPal::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  std::string hint;
  int32_t bar = 0;
  for (int32_t i = 0; i < 2 && hint.empty(); ++i) {
    if (!ShowSpecial[static_cast<size_t>(i)]) continue;
    const TRect r = BarRect(bar);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) hint = bar == 0 ? BarHint(0) : std::string();
    ++bar;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(colors_.size()) && hint.empty(); ++i) {
    const TRect r = CellRect(i);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) hint = CellHint(i);
  }
  SetHint(hint);
}

// Repaints without a Rebuild, since the value came from a bar or cell already laid out; a custom
// cell on display stays until the next Rebuild. OnSelect is called last, when CurrentColor is
// already the new value for the handler to read.
void TColorPal::Choose(uint32_t value) {
  CurrentColor = value;
  Invalidate();
  if (OnSelect) OnSelect(this);
}

void TColorPal::AddBtnClick(TControl*) {
  if (!custom_) return;
  // Once in the palette the current colour is no longer custom, so the Rebuild that follows turns
  // it into an ordinary cell and hides the label, bevel and add button.
  ProgramPalette().push_back(CurrentColor);
  Rebuild();
  if (OnPaletteChange) OnPaletteChange(this);
}

// The dialog opens on the colour last accepted here, which is kept in the options. An accepted
// colour is selected at once, and the Rebuild shows it as a custom cell if the palette lacks it.
void TColorPal::MoreBtnClick(TControl*) {
  uint32_t color = static_cast<uint32_t>(Options().Colors.MoreCols);
  if (RunColorDialog(color)) {
    // Keeps the three colour bytes and drops the top one, where the special values carry their
    // marks.
    color &= 0xFFFFFF;
    Options().Colors.MoreCols = static_cast<int32_t>(color);
    CurrentColor = color;
    Rebuild();
    if (OnSelect) OnSelect(this);
  }
  // Called after Cancel as well, because the dialog took the focus either way and the popup form's
  // handler has to give it back.
  if (OnDialogDone) OnDialogDone(this);
}

// Rebuilds whatever the dialog's outcome. If the current colour was removed from the palette, it
// reappears as the custom cell. OnPaletteChange is also called after Cancel, so a handler must not
// take it as proof of a change.
void TColorPal::CustomizeBtnClick(TControl*) {
  CustomizePalette();
  Rebuild();
  if (OnDialogDone) OnDialogDone(this);
  if (OnPaletteChange) OnPaletteChange(this);
}

// ---- TColorPalForm ----

TColorPalForm::TColorPalForm(TComponent* owner, TWinControl* focusOwner) : TForm(owner), FocusOwner(focusOwner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  Pal = new TColorPal(this);
  Pal->SetParent(this);
  // The form has no size of its own: each Rebuild of the palette fits the client area to it.
  Pal->OnLayout = [this](TControl*) { SetClientSize(Pal->Width(), Pal->Height()); };
  Pal->OnDialogDone = [this](TControl*) {
    if (FocusOwner && FocusOwner->CanFocus()) FocusOwner->SetFocus();
  };
}

void TColorPalForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // No drop shadow: the X11 backend draws none.
  params.Style = win::WS_POPUP;
  // A tool window gets no taskbar button, and topmost keeps the popup above the window it belongs
  // to.
  params.ExStyle |= win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST;
}

void TColorPalForm::Popup(int32_t x, int32_t y) {
  Pal->Rebuild();
  SetLeft(x);
  SetTop(y);
  // The property below is set on the window handle, so the handle must exist before it, and the
  // property must be there before the form is shown.
  HandleNeeded();
  // The owner window keeps the focus while the palette is clicked.
  win::SetPropW(Handle(), u"NoActivate", 1);
  Show();
}

// Places the popup under the control, shifted left where it would pass the right edge of the work
// area; the left edge wins if it is too wide. Without room below it goes above: with a work area
// from 0 to 1000, a control from 900 to 921 and a height of 200, 921 + 200 is too low, so y
// becomes 900 - 200 = 700. If that is above the work area, its top is used.
TPoint ColorPalPopupPlace(const TRect& control, TSize size, const TRect& workArea, bool themes) {
  const int32_t left = control.Left + (themes ? 0 : 2);
  const int32_t x = std::max(workArea.Left, std::min(left, workArea.Right - size.cx));
  int32_t y = control.Bottom;
  if (y + size.cy > workArea.Bottom) y = std::max(workArea.Top, control.Top - size.cy);
  return {x, y};
}

void TColorPalForm::PopupFor(const TRect& control) {
  Pal->Rebuild();  // the form takes the palette's size
  const TPoint at = ColorPalPopupPlace(control, {Width(), Height()}, GetMainMonitorWorkArea(), ThemesActive());
  Popup(at.X, at.Y);
}

// Clearing the key marks Escape as used, so it closes just the palette and is not handled further.
void TColorPalForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    key = 0;
    Hide();
    return;
  }
  TForm::KeyDown(key, shift);
}

// The popup goes away when another window becomes active, as a drop-down list does.
void TColorPalForm::Deactivate() {
  TForm::Deactivate();
  Hide();
}

// ---- TColorPalComboBox ----

TColorPalComboBox::TColorPalComboBox(TComponent* owner) : TComboBox(owner) {
  SetStyle(csOwnerDrawFixed);
  DropDownMargin = 0;
  // The combo owns the form, so both are destroyed together. The cast gives null when the combo's
  // owner is not a windowed control, which the form accepts.
  PalForm = new TColorPalForm(this, dynamic_cast<TWinControl*>(owner));
  // The form is hidden before Change runs, so a change handler that opens a window of its own does
  // not find the palette still in front.
  PalForm->Pal->OnSelect = [this](TControl*) {
    PalForm->Hide();
    Invalidate();
    Change();
  };
}

const TMessageTable& TColorPalComboBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CN_DRAWITEM, TColorPalComboBox, CNDrawField),
  };
  static const TMessageTable table = MessageTableOf<TComboBox>(entries);
  return table;
}

// Paints the field when the system asks for it. The canvas borrows the message's device context,
// which is valid only during this message, so it must be taken back before returning. The result 1
// tells the system that the item was drawn.
void TColorPalComboBox::CNDrawField(TMessageRecord& message) {
  const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(message.LParam);
  if (!item) return;
  TControlCanvas& canvas = Canvas();
  canvas.LendHandle(item->hDC);
  canvas.AssignFont(&Font());
  canvas.AssignBrush(&Brush());
  DrawItem(static_cast<int32_t>(item->itemID), item->rcItem, item->itemState);
  canvas.LendHandle(gdi::HDC());
  message.Result = 1;
}

// Opens the palette in place of the list, passing the field's rectangle in screen coordinates. The
// closing message is posted rather than sent, so it is handled after the current drop-down
// notification has returned.
void TColorPalComboBox::DropDown() {
  TComboBox::DropDown();
  const TPoint at = Parent() ? Parent()->ClientToScreen({Left(), Top()}) : TPoint{Left(), Top()};
  PalForm->PopupFor({at.X, at.Y, at.X + Width(), at.Y + Height()});
  if (HandleAllocated()) win::PostMessageA(Handle(), win::CB_SHOWDROPDOWN, 0, 0);  // no native list
}

// Ignores the item index, since the field shows the palette's current colour and not a list entry.
// A special value gets a square swatch with its caption beside it; any other colour fills nearly
// the whole width.
void TColorPalComboBox::DrawItem(int32_t, const TRect& rect, TOwnerDrawState) {
  TCanvas& c = Canvas();
  c.Brush().ApplyColor(clWindow);
  c.FillRectangle(rect);
  const TColorPal& pal = Pal();
  const uint32_t color = pal.CurrentColor;
  int32_t special = -1;
  for (int32_t i = 0; i < 2; ++i)
    if (special < 0 && pal.Specials[static_cast<size_t>(i)].Value == color) special = i;
  // For kNoColor the field stays empty, unless that value is the one of the first special entry.
  if (color != kNoColor || special == 0) {
    const int32_t side = rect.Height() - 2;
    TRect swatch{rect.Left + 1, rect.Top + 1, rect.Left + 1 + side, rect.Top + 1 + side};
    uint32_t fill = color;
    if (special >= 0) {
      fill = pal.Specials[static_cast<size_t>(special)].Display;
    } else {
      swatch.Right = rect.Right - 2;
    }
    if (fill != kNoSwatchColor) {
      c.Brush().ApplyColor(fill);
      c.FillRectangle(swatch);
      c.Brush().ApplyColor(kBtnShadow);
      c.FrameRectangle(swatch);
    }
    if (special >= 0) {
      const std::string& caption = pal.Specials[static_cast<size_t>(special)].Caption;
      c.Brush().ApplyStyle(bsClear);
      c.Font().ApplyColor(kWindowText);
      c.TextOutAnsi(swatch.Right + 7, rect.Top + (rect.Height() - c.MeasureTextHeight(caption)) / 2, caption);
    }
  }
  // The focus frame stays while the palette is open, so the field still looks active then.
  if (HasFocus() || PalForm->Visible()) c.DrawFocusFrame(rect);
}

// ---- TEditColPalFrm ----

TEditColPalFrm::TEditColPalFrm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Customize Colors");
  SetClientSize(272, 250);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // The buttons' column is as wide as its widest caption needs; the list takes the rest.
  constexpr int32_t kColumnGap = 12;
  RestoreBtn = PlaceControl<TButton>(this, this, 0, 181, 84, 23, "&Restore Default");
  const int32_t column = std::max(84, CaptionNeedWidth(RestoreBtn));
  // The list as wide as its longest colour name after the swatch, with its scroll bar; the
  // dialog grows with it.
  int32_t widest = 0;
  for (uint32_t color : DefaultPaletteColors())
    widest = std::max<int32_t>(widest, CaptionTextSize(this, TColorManager::ColorName(color)).cx);
  constexpr int32_t kColorItemRoom = 1 + 16 + 7 + 3 + 17 + 4;  // swatch, gaps, scroll bar, edges
  // The dialog grows beyond 272 only if needed. With a widest name of 150 and a column of 84, 8 +
  // 150 + 48 + 12 + 84 + 8 makes 310; the buttons then start at 218 and the list is 198 wide,
  // exactly the name plus its 48 of room.
  SetClientSize(std::max(GetClientWidth(), 8 + widest + kColorItemRoom + kColumnGap + column + 8), GetClientHeight());
  const int32_t buttonsLeft = GetClientWidth() - 8 - column;
  RestoreBtn->SetBounds(buttonsLeft, 181, column, 23);
  LstBx = PlaceControl<TListBox>(this, this, 8, 24, buttonsLeft - kColumnGap - 8, 180);
  ColorsLbl = PlaceLabel(this, this, 8, 6, "&Colors:", LstBx);
  LstBx->SetStyle(lbOwnerDrawFixed);
  LstBx->SetItemHeight(18);
  // The item's object slot holds the colour itself as an integer, and its text is only the name.
  // The swatch is a square 2 pixels lower than the item, 16 for the item height of 18, as counted
  // in kColorItemRoom.
  LstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    TCanvas& c = LstBx->Canvas();
    c.FillRectangle(rect);
    const uint32_t color = static_cast<uint32_t>(TList::ToInt(LstBx->Items()->GetObject(index)));
    const int32_t side = rect.Height() - 2;
    const TRect swatch{rect.Left + 1, rect.Top + 1, rect.Left + 1 + side, rect.Top + 1 + side};
    c.Brush().ApplyColor(color == kAutomaticColor ? 0 : color);
    c.FillRectangle(swatch);
    c.Brush().ApplyColor(0);
    c.FrameRectangle(swatch);
    c.Brush().ApplyStyle(bsClear);
    const std::string name = LstBx->Items()->Get(index);
    c.TextOutAnsi(swatch.Right + 7, rect.Top + (rect.Height() - c.MeasureTextHeight(name)) / 2, name);
  };
  LstBx->OnClick = [this](TControl*) { UpdateButtons(); };
  LstBx->OnDblClick = [this](TControl* s) { EditBtnClick(s); };
  NewBtn = PlaceControl<TButton>(this, this, buttonsLeft, 24, column, 23, "&New...");
  EditBtn = PlaceControl<TButton>(this, this, buttonsLeft, 52, column, 23, "C&hange...");
  DelBtn = PlaceControl<TButton>(this, this, buttonsLeft, 80, column, 23, "&Delete");
  // The arrows are the Symbol font's up (173) and down (175) arrows.
  const int32_t arrow = (column - 4) / 2;
  UpBtn = PlaceControl<TButton>(this, this, buttonsLeft, 112, arrow, 23, "\xAD");
  DownBtn = PlaceControl<TButton>(this, this, buttonsLeft + column - arrow, 112, arrow, 23, "\xAF");
  for (TButton* b : {UpBtn, DownBtn}) {
    b->Font().ApplyFaceName("Symbol");
    b->Font().ApplyCharset(2);  // the symbol character set
  }
  RestoreBtn->SetTabOrder(DownBtn->GetTabOrder());  // made first to be measured, reached after the arrows
  NewBtn->OnClick = [this](TControl* s) { NewBtnClick(s); };
  EditBtn->OnClick = [this](TControl* s) { EditBtnClick(s); };
  DelBtn->OnClick = [this](TControl* s) { DelBtnClick(s); };
  UpBtn->OnClick = [this](TControl* s) { UpBtnClick(s); };
  DownBtn->OnClick = [this](TControl* s) { DownBtnClick(s); };
  RestoreBtn->OnClick = [this](TControl* s) { RestoreBtnClick(s); };
  // New and Change ask for a colour through this member, so another picker can be put in its
  // place; when it is empty they do nothing.
  PickColor = RunColorDialog;
  const std::vector<uint32_t>& palette = ProgramPalette();
  // The automatic entry is left out, so the user can neither move nor delete it; CustomizePalette
  // puts it back.
  SetListColors({palette.begin() + 1, palette.end()}, 0);
}

// The list box is the only store of the edited colours until OK. The button handlers take this
// copy, change it and give it back through SetListColors.
std::vector<uint32_t> TEditColPalFrm::ListColors() const {
  std::vector<uint32_t> colors;
  TStrings* items = LstBx->Items();
  for (int32_t i = 0; i < items->GetCount(); ++i) colors.push_back(static_cast<uint32_t>(TList::ToInt(items->GetObject(i))));
  return colors;
}

// Refills the list and limits the selection to the last item: index 4 with four colours left
// selects 3. An empty list has no selection, and passing a too large index is allowed. The buttons
// are updated here, so callers need not do it.
void TEditColPalFrm::SetListColors(const std::vector<uint32_t>& colors, int32_t selected) {
  TStrings* items = LstBx->Items();
  items->Clear();
  for (uint32_t c : colors) items->AddObject(TColorManager::ColorName(c), TList::FromInt(static_cast<intptr_t>(c)));
  LstBx->SetItemIndex(colors.empty() ? -1 : std::min<int32_t>(selected, static_cast<int32_t>(colors.size()) - 1));
  UpdateButtons();
}

void TEditColPalFrm::UpdateButtons() {
  const int32_t count = LstBx->Items()->GetCount(), index = LstBx->GetItemIndex();
  EditBtn->SetEnabled(count > 0);
  DelBtn->SetEnabled(count > 0);
  // The first item cannot go up nor the last one down; with no selection the index is -1 and both
  // arrows are disabled.
  UpBtn->SetEnabled(index > 0);
  DownBtn->SetEnabled(index >= 0 && index < count - 1);
}

void TEditColPalFrm::NewBtnClick(TControl*) {
  uint32_t color = 0;
  if (!PickColor || !PickColor(color)) return;
  std::vector<uint32_t> colors = ListColors();
  // A colour already in the list is not added twice; its existing item is selected instead.
  const auto it = std::find(colors.begin(), colors.end(), color);
  if (it != colors.end()) {
    LstBx->SetItemIndex(static_cast<int32_t>(it - colors.begin()));
    UpdateButtons();
    return;
  }
  colors.push_back(color);
  SetListColors(colors, static_cast<int32_t>(colors.size()) - 1);
}

// Also reached by a double click, which does not depend on the button being enabled, so the
// selection is checked here again.
void TEditColPalFrm::EditBtnClick(TControl*) {
  const int32_t index = LstBx->GetItemIndex();
  if (index < 0) return;
  std::vector<uint32_t> colors = ListColors();
  uint32_t color = colors[static_cast<size_t>(index)];
  if (!PickColor || !PickColor(color)) return;
  colors[static_cast<size_t>(index)] = color;
  SetListColors(colors, index);
}

void TEditColPalFrm::DelBtnClick(TControl*) {
  const int32_t index = LstBx->GetItemIndex();
  if (index < 0) return;
  std::vector<uint32_t> colors = ListColors();
  colors.erase(colors.begin() + index);
  SetListColors(colors, index);  // the next item, or the one before when the last went
}

void TEditColPalFrm::UpBtnClick(TControl*) {
  const int32_t index = LstBx->GetItemIndex();
  if (index <= 0) return;
  std::vector<uint32_t> colors = ListColors();
  std::swap(colors[static_cast<size_t>(index)], colors[static_cast<size_t>(index - 1)]);
  // The selection follows the moved colour, so repeated clicks carry the same one further.
  SetListColors(colors, index - 1);
}

void TEditColPalFrm::DownBtnClick(TControl*) {
  const int32_t index = LstBx->GetItemIndex();
  std::vector<uint32_t> colors = ListColors();
  if (index < 0 || index + 1 >= static_cast<int32_t>(colors.size())) return;
  std::swap(colors[static_cast<size_t>(index)], colors[static_cast<size_t>(index + 1)]);
  SetListColors(colors, index + 1);
}

// Replaces the list only; the program's palette keeps its colours until the dialog is closed with
// OK.
void TEditColPalFrm::RestoreBtnClick(TControl*) {
  const auto& defaults = DefaultPaletteColors();
  SetListColors({defaults.begin(), defaults.end()}, 0);
}

// Runs the dialog and returns false with the palette untouched unless it ends with OK. The new
// palette starts with the automatic colour, as ProgramPalette expects, followed by the list in its
// order. Open palette controls keep their old copy until their next Rebuild.
bool CustomizePalette() {
  TEditColPalFrm form(nullptr);
  if (form.ShowModal() != mrOk) return false;
  std::vector<uint32_t> palette{kAutomaticColor};
  for (uint32_t c : form.ListColors()) palette.push_back(c);
  OptionsHolder().Data().Palette = std::move(palette);
  return true;
}

}  // namespace qv
