/*
 * Lays out lists of command ids as toolbar rows of buttons and combo boxes, keeps them in step
 * with the application, and paints them. BuildFromCommands creates the child controls and hands
 * what does not fit to an inner pop-up bar; UpdateButtons later pulls enabled state, check state
 * and combo texts from the host. The host is one replaceable global object whose default methods
 * forward to the command manager. Clicks travel back the same way, from the controls to the host.
 * Painting composes pixels in static buffers shared by bars and buttons, so one paint has to
 * finish before the next begins.
 */
#include "shell/CommandBar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ConstTables.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "foundation/OptionsHolder.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/ComboBoxClass.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBarExtHint.h"
#include "shell/CommandManager.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

constexpr int32_t kBarScrollLeft = 151120;
constexpr int32_t kBarScrollRight = 151121;
constexpr int32_t kHighlightCommand = 704;
constexpr int32_t kFontColorCommand = 705;
constexpr int32_t kAddToFavorites = 1260;
constexpr int32_t kUndoCommand = 3840;
constexpr int32_t kRedoCommand = 3860;
// Has a bit set above the 24 colour bits, so it cannot equal a plain colour. The colour bar of a
// button shows it as diagonal stripes instead of a solid fill.
constexpr TColorRef kNoColor = 0x80000000;

// Returns a reference to the pointer itself, so that SetCommandBarHost can assign through it. Null
// means no host is installed and CommandBarHost uses its fallback. The pointer is borrowed:
// nothing here deletes the host.
ICommandBarHost*& InstalledBarHost() {
  static ICommandBarHost* host = nullptr;
  return host;
}

struct TCustomisationState {
  bool Customising = false;
  int32_t Toolbar = -1;
};
TCustomisationState& Customisation() {
  static TCustomisationState state;
  return state;
}

// The cast gives null when the installed manager is not a TCommandManager, so callers have to
// check the result before using it.
TCommandManager* InstalledCommandManager() { return dynamic_cast<TCommandManager*>(&CommandManager()); }

// Windows colour (0x00BBGGRR) to a surface pixel (red << 16 | green << 8 | blue).
uint32_t SurfacePixel(TColorRef c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Fills a half-open rectangle: Right and Bottom are not painted. The rectangle is clipped to w x h
// first, so callers may pass coordinates outside the bitmap, and an empty or inverted one paints
// nothing. The stride counts pixels, not bytes.
void FillPixels(uint32_t* bits, int32_t stride, int32_t w, int32_t h, TRect r, uint32_t pixel) {
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, w);
  r.Bottom = std::min(r.Bottom, h);
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) bits[y * stride + x] = pixel;
}

void FramePixels(uint32_t* bits, int32_t stride, int32_t w, int32_t h, TRect r, uint32_t pixel) {
  // Without this test an empty rectangle would still leave marks, because the strips below derive
  // their far side from Left + 1 or Top + 1. With Left and Right both 5, the left strip would
  // cover column 5.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  FillPixels(bits, stride, w, h, {r.Left, r.Top, r.Right, r.Top + 1}, pixel);
  FillPixels(bits, stride, w, h, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, pixel);
  FillPixels(bits, stride, w, h, {r.Left, r.Top, r.Left + 1, r.Bottom}, pixel);
  FillPixels(bits, stride, w, h, {r.Right - 1, r.Top, r.Right, r.Bottom}, pixel);
}

// Multiplies in double, so the product cannot overflow 32 bits, and rounds to nearest, halves away
// from zero. 22 * 16 / 24 is 14.67 and gives 15, where integer division gives 14. The divisor must
// not be zero.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(std::lround(static_cast<double>(a) * b / c));
}

// The surface the bars paint into before one copy to the window, and its pixels.
TBitmap& BarSurface(int32_t width, int32_t height) {
  static TBitmap surface;
  if (surface.PixelFormatValue() != pf32bit) surface.ApplyPixelFormat(pf32bit);
  // The shared surface grows in either direction but does not shrink. After requests for 100 x 60
  // and 300 x 30 it is 300 x 60, so users must restrict themselves to the top-left part they asked
  // for.
  if (surface.WidthValue() < width || surface.HeightValue() < height)
    surface.ApplySize(std::max(surface.WidthValue(), width), std::max(surface.HeightValue(), height));
  return surface;
}

std::vector<uint32_t>& BarPixels(int32_t width, int32_t height) {
  static std::vector<uint32_t> pixels;
  // Resizes the shared buffer to exactly width x height and turns it white, so its stride equals
  // the width. The next call overwrites it, so the returned reference must not be kept across
  // another paint.
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFF);
  return pixels;
}

// Copies width x height pixels into the surface's top-left corner and from there to canvas.
void PresentBarPixels(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, TCanvas& canvas) {
  TBitmap& surface = BarSurface(width, height);
  // Copies row by row because the source rows are packed at the bar's width, while the surface may
  // be wider and is addressed through its own scan lines.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(surface.ScanLine(y), pixels.data() + static_cast<size_t>(y) * width, 4 * static_cast<size_t>(width));
  surface.Changed();
  canvas.CopyRectFrom({0, 0, width, height}, surface.Canvas(), {0, 0, width, height});
}

const TToolbarSettings& BarSettings() {
  if (TToolbarManager* manager = ToolbarManager()) return manager->ActiveSettings();
  static TToolbarSettings defaults;
  // The comma expression runs Reset once, when the static is initialised on the first call without
  // a toolbar manager. Later calls reuse the same defaults.
  static const bool reset = (defaults.Reset(), true);
  (void)reset;
  return defaults;
}

// Sizes are kept in half points so that they stay whole numbers: 24 gives "12" and 21 gives
// "10.5".
std::string HalfPointText(int32_t halfPoints) {
  std::string text = std::to_string(halfPoints / 2);
  if (halfPoints % 2 != 0) text += ".5";
  return text;
}

}  // namespace

// Mouse-leave stops the hover timing of the bar (its owner bar for a pop-up's inner bar).
void StopBarHoverTiming(TWinControl* parent) {
  auto* bar = dynamic_cast<TCommandBar*>(parent);
  if (!bar) return;
  // The timing is kept on the outer bar. A pop-up bar whose OwnerBar has been cleared falls back
  // to itself, so the pointer is not followed when null.
  TCommandBar& owner = bar->IsPopupBar && bar->OwnerBar ? *bar->OwnerBar : *bar;
  owner.HoverStart = 0;
}

// ---- The host ----------------------------------------------------------------------------------

bool ICommandBarHost::IsCommandEnabled(int32_t id) {
  // With no command manager every command counts as disabled.
  TCommandManager* manager = InstalledCommandManager();
  return manager && manager->IsCommandEnabled(id);
}

uint8_t ICommandBarHost::GetCommandState(int32_t id) {
  TCommandManager* manager = InstalledCommandManager();
  // The value 1 without a manager is one that UpdateButtons turns into the plain button state 0.
  return manager ? manager->GetCommandState(id) : 1;
}

std::string ICommandBarHost::CommandName(int32_t id, bool withHotKey) {
  TCommandManager* manager = InstalledCommandManager();
  return manager ? manager->GetCommandName(id, withHotKey, false, true) : std::string();
}

void ICommandBarHost::MenuItemClick(TComponent* sender) {
  if (TCommandManager* manager = InstalledCommandManager()) manager->MenuItemClick(sender);
}

void ICommandBarHost::NoteClickedCommandBar(TComponent* sender) {
  if (!ToolbarsBeingCustomised()) return;
  // The sender may be the bar itself or one of its controls. For a control, the bar is found
  // through its parent.
  auto* bar = dynamic_cast<TCommandBar*>(sender);
  if (!bar)
    if (auto* control = dynamic_cast<TControl*>(sender)) bar = dynamic_cast<TCommandBar*>(control->Parent());
  // A click in the overflow pop-up counts for the toolbar it belongs to, so the inner bar is
  // replaced by its owner before the checks on Customisable and Tag.
  if (bar && bar->IsPopupBar && bar->OwnerBar) bar = bar->OwnerBar;
  // Only the band's toolbars count (not the dialog's palette).
  if (bar && bar->Customisable && !bar->HintBeside && bar->Tag >= 0 && bar->Tag < kToolbarCount)
    SetClickedToolbar(bar->Tag);
}

bool ICommandBarHost::DockedAtSide() { return EffectiveToolbarAlign(Options()) != 0; }

TColorRef ICommandBarHost::ButtonBarColor(int32_t id) {
  const auto color = static_cast<TColorRef>(id == kHighlightCommand ? Options().Internal.HiliteCol
                                                                   : Options().Internal.FontCol);
  // The automatic colour shows as automatic text (black) or the page (white, no highlight).
  if (color == kAutomaticColor) return id == kHighlightCommand ? 0xFFFFFF : 0x000000;
  return color;
}

std::vector<int32_t> ICommandBarHost::FontSizes() {
  // Without an options holder the list is empty, and the font size box is then built with no
  // entries.
  return OptionsHolderExists() ? OptionsHolder().Data().FontSizes : std::vector<int32_t>{};
}

// Gives a usable host even before one is installed. The result can change with SetCommandBarHost,
// so it is fetched again at each use instead of being stored in a control.
ICommandBarHost& CommandBarHost() {
  static ICommandBarHost fallback;
  ICommandBarHost* host = InstalledBarHost();
  return host ? *host : fallback;
}

// Returns the previous host so the caller can put it back. Passing null returns to the fallback. A
// host must be uninstalled before it is destroyed, since only its address is held here.
ICommandBarHost* SetCommandBarHost(ICommandBarHost* host) {
  ICommandBarHost* previous = InstalledBarHost();
  InstalledBarHost() = host;
  return previous;
}

bool ToolbarsBeingCustomised() { return Customisation().Customising; }
int32_t CustomisedToolbar() { return Customisation().Toolbar; }
void SetToolbarCustomisation(bool customising, int32_t toolbar) {
  // Keeps the rule that the toolbar is -1 whenever customising is off: (false, 5) stores -1. Only
  // the shared state changes here. Drag modes and fixed combo lists are chosen while a bar is
  // built, so existing bars keep theirs until they are rebuilt.
  Customisation() = {customising, customising ? toolbar : -1};
}

bool IsCommandBarCombo(int32_t id) {
  return id == kZoomCombo || id == kStyleCombo || id == kOutlineCombo || id == kFontCombo ||
         id == kFontSizeCombo;
}

bool IsMenuButtonCommand(int32_t id) {
  static constexpr int32_t kMenuButtons[] = {4040,  9235,  12150, 15049, 15640, 15670,
                                             15810, 15940, 15950, 16170, 16180};
  return std::find(std::begin(kMenuButtons), std::end(kMenuButtons), id) != std::end(kMenuButtons);
}

bool HasFocusWithin(TWinControl* control) {
  // A control without a window cannot contain the focus, so its handle is not asked for.
  if (!control || !control->HandleAllocated()) return false;
  const win::HWND focus = win::GetFocus();
  if (!focus) return false;
  // A combo box's edit field and list are children of its window.
  return focus == control->Handle() || win::IsChild(control->Handle(), focus);
}

bool IsMenuActive() {
  if (CommandBarHost().IsMenuActive()) return true;
  // A toolbar combo box with the focus and its list dropped down.
  const win::HWND focus = win::GetFocus();
  // Climbs from the focused window because a combo box's edit field is a child window that need
  // not be a framework control. The first framework control met decides: a toolbar combo box
  // answers with its list state, anything else ends the search with false. With no focus the loop
  // does not run.
  for (win::HWND window = focus; window; window = win::GetAncestorParent(window)) {
    TWinControl* control = WinControlFromWindow(window);
    if (auto* combo = dynamic_cast<TCommandBarComboBox*>(control)) return combo->GetDroppedDown();
    if (control) break;
  }
  return false;
}

// ---- Button pixels -----------------------------------------------------------------------------

void PaintCommandButtonPixels(const TCommandButtonLook& look, uint32_t* bits, int32_t stride) {
  const int32_t w = look.Width, h = look.Height;
  if (w <= 0 || h <= 0) return;
  FillPixels(bits, stride, w, h, {0, 0, w, h}, 0xFFFFFF);
  // The image, centred.
  const int32_t ox = (w - look.ImageWidth) / 2;
  // An image larger than the button makes these offsets negative. It is then cropped by the bounds
  // tests in the loops below.
  const int32_t oy = (h - look.ImageHeight) / 2;
  if (TBitmap* strip = look.Strip; strip && !strip->IsEmpty()) {
    for (int32_t y = 0; y < look.ImageHeight; ++y) {
      const int32_t ty = oy + y;
      // Skips rows outside the button and also rows the strip does not have, so ScanLine is not
      // called with an invalid row.
      if (ty < 0 || ty >= h || y >= strip->HeightValue()) continue;
      const uint8_t* row = strip->ScanLine(y);
      for (int32_t x = 0; x < look.ImageWidth; ++x) {
        const int32_t tx = ox + x, sx = look.ImageLeft + x;
        if (tx < 0 || tx >= w || sx < 0 || sx >= strip->WidthValue()) continue;
        // Three bytes per pixel are read, so the strip has to be a 24-bit bitmap, although the
        // target buffer has 32 bits per pixel.
        const uint8_t* p = row + 3 * sx;  // blue, green, red
        bits[ty * stride + tx] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      }
    }
  }
  // The pixel effects. They depend only on a pixel's colour and, in the mixed state, on whether
  // it lies on the pattern, and a face holds few colours (mostly its white ground): each colour
  // is worked out once, in a small table indexed by the colour.
  const int32_t lighten = 4 - std::min<int32_t>(look.IconBrightness, 4) + (look.EnabledLook ? 0 : 3);
  // The colour a white pixel takes when tinted, as red, green and blue. Darker pixels lie below it
  // by two thirds of their distance from white: on an enabled button white becomes 200, 223, 247
  // and black becomes 30, 53, 77.
  const int32_t tintBase[3] = {look.EnabledLook ? 200 : 180, look.EnabledLook ? 223 : 200,
                               look.EnabledLook ? 247 : 222};
  const int32_t back[3] = {look.Colors.R, look.Colors.G, look.Colors.B};
  // Only unframed buttons show hovering and pressing by a change of brightness. Framed ones show
  // it through the frame colour chosen at the end.
  const bool hotEffect = !look.Framed && look.EnabledLook && look.Hot;
  auto effect = [&](uint32_t pixel, bool tinted) {
    int32_t ch[3] = {static_cast<int32_t>(pixel >> 16 & 0xFF), static_cast<int32_t>(pixel >> 8 & 0xFF),
                     static_cast<int32_t>(pixel & 0xFF)};
    // Moves each channel towards white by tenths. An enabled button with IconBrightness 4 or more
    // stays unchanged. A disabled one with brightness 2 gets 4 - 2 + 3 = 5 tenths, so a channel of
    // 55 becomes 55 + 5 * 200 / 10 = 155.
    for (int32_t& c : ch) c += lighten * (255 - c) / 10;
    if (tinted)
      for (int k = 0; k < 3; ++k) ch[k] = std::max(0, tintBase[k] - (255 - ch[k]) * 2 / 3);
    const int32_t s = ch[0] + ch[1] + ch[2];
    // The weight of the bar's background in the final blend, growing with the pixel's lightness.
    // With a Darkness of 1 a white pixel gets weight 1 and takes the background colour, while a
    // black one gets 0 and stays black. So the white ground of an image merges into the bar. It is
    // measured before the grey and hover steps change the channels.
    const double l = static_cast<double>(s) / 765.0 * static_cast<double>(look.Colors.Darkness);
    if (!look.EnabledLook) {
      // Turns the pixel grey and lightens it. With an average of 105 and Darkness 1, l is about
      // 0.41, so 150 / 2.59 adds 57 and the grey is 162. The divisor stays positive as long as
      // Darkness is below 3.
      const int32_t grey = s / 3 + static_cast<int32_t>((255 - s / 3) / (3.0 - l));
      ch[0] = ch[1] = ch[2] = std::min(grey, 255);
    }
    // Pressing darkens by half the distance from white, so 155 becomes 105. Hovering brightens by
    // a ninth, so 180 becomes 200. White stays white in both cases and keeps blending into the
    // background.
    if (hotEffect)
      for (int32_t& c : ch) c = look.Captured ? std::max(0, c - (255 - c) / 2) : std::min(255, c * 10 / 9);
    for (int k = 0; k < 3; ++k)
      ch[k] = std::clamp(static_cast<int32_t>(back[k] * l + (1.0 - l) * ch[k]), 0, 255);
    return static_cast<uint32_t>(ch[0]) << 16 | static_cast<uint32_t>(ch[1]) << 8 | static_cast<uint32_t>(ch[2]);
  };
  struct TEffectEntry {
    uint32_t Key = UINT32_MAX;  // the colour (24 bits) with bit 24 for the pattern; never all ones
    uint32_t Value = 0;
  };
  std::array<TEffectEntry, 256> known{};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& pixel = bits[y * stride + x];
      // State 1 tints the whole face. State 2 tints diagonal stripes two pixels wide, repeating
      // every four: in row 0 columns 0 and 1 are tinted and 2 and 3 are not, and each following
      // row shifts this by one to the left.
      const bool tinted = look.State == 1 || (look.State == 2 && (y + x) % 4 < 2);
      const uint32_t key = (pixel & 0xFFFFFF) | (tinted ? 1u << 24 : 0u);
      // The top eight bits of the wrapping 32-bit product pick one of the 256 slots. Two colours
      // may share a slot, which is why the whole key is compared. The later one then replaces the
      // earlier, which costs a recalculation but does not change the result.
      TEffectEntry& entry = known[(key * 2654435761u) >> 24];
      if (entry.Key != key) entry = {key, effect(key & 0xFFFFFF, tinted)};
      pixel = entry.Value;
    }
  }
  // The colour bar of Highlight and Font color.
  if (look.ColorBar) {
    const int32_t s = look.ImageSize;
    // The bar is placed on a 24-unit grid and scaled to the image size. At size 24 it spans 2 to
    // 22 across and 18 to 22 down; at size 16 it spans 1 to 15 and 12 to 15, because left and top
    // are cut off while right and bottom are rounded.
    const TRect bar{ox + 2 * s / 24, oy + 18 * s / 24, ox + MulDivRound(22, s, 24), oy + MulDivRound(22, s, 24)};
    if (look.BarColor == kNoColor) {
      for (int32_t y = std::max(bar.Top, 0); y < std::min(bar.Bottom, h); ++y)
        for (int32_t x = std::max(bar.Left, 0); x < std::min(bar.Right, w); ++x)
          bits[y * stride + x] = (y + x) % 4 < 2 ? (200u << 16 | 223u << 8 | 247u) : 0xFFFFFFu;
    } else {
      FillPixels(bits, stride, w, h, bar, SurfacePixel(look.BarColor));
    }
    FramePixels(bits, stride, w, h, {bar.Left - 1, bar.Top - 1, bar.Right + 1, bar.Bottom + 1},
                SurfacePixel(0xE2E2E2));
  }
  // The Format Brush frame: two red frames at the edge.
  if (look.FormatBrushFrame) {
    FramePixels(bits, stride, w, h, {0, 0, w, h}, SurfacePixel(0x0000FF));
    FramePixels(bits, stride, w, h, {1, 1, w - 1, h - 1}, SurfacePixel(0x0000FF));
  }
  if (look.Framed) {
    bool draw = true;
    TColorRef frame = look.Colors.BackColor;
    // The first match wins. The outer red Format Brush frame survives only on a button that is not
    // pressed, dragged or hovered while enabled, as the other branches paint over it. When some
    // other control holds the mouse capture, a hovered button does not get the 0xFF8080 frame.
    if (look.Captured || look.Dragged)
      frame = 0x8B0000;
    else if (look.EnabledLook && look.Hot)
      frame = !look.AnyCapture ? 0xFF8080 : look.AlwaysFramed ? 0xB0B0B0 : look.Colors.BackColor;
    else if (look.FormatBrushFrame)
      draw = false;
    else if (look.AlwaysFramed)
      frame = 0xB0B0B0;
    if (draw) FramePixels(bits, stride, w, h, {0, 0, w, h}, SurfacePixel(frame));
    if (look.Captured && look.Hot) FramePixels(bits, stride, w, h, {1, 1, w - 1, h - 1}, SurfacePixel(0x808080));
  }
}

// ---- TCommandBarButton -------------------------------------------------------------------------

const TClassInfo& TCommandBarButton::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCommandBarButton, TGraphicControl>("TCommandBarButton");
  return info;
}

// Messages not listed here are left to TGraphicControl. The handlers pass this same table to
// Inherited to run that class's handling as well.
const TMessageTable& TCommandBarButton::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_MOUSEENTER, TCommandBarButton, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TCommandBarButton, CMMouseLeave),
      QV_MESSAGE(CM_HINTSHOW, TCommandBarButton, CMHintShow),
  };
  static const TMessageTable table = MessageTableOf<TGraphicControl>(entries);
  return table;
}

TCommandBarButton::TCommandBarButton(TComponent* owner) : TGraphicControl(owner) {}

// Repaints only on a real change. UpdateButtons does not go through here: it writes State
// directly, because it invalidates once for state and enabled together.
void TCommandBarButton::SetState(uint8_t state) {
  if (State == state) return;
  State = state;
  Invalidate();
}

// Collects what the pixel routine needs from the control, the host and the settings, so that the
// routine itself works on plain values. The strip pointer is borrowed from the toolbar images, so
// the result is meant for immediate use.
TCommandButtonLook TCommandBarButton::Look() {
  ICommandBarHost& host = CommandBarHost();
  const bool customising = ToolbarsBeingCustomised();
  TCommandButtonLook look;
  look.Width = Width();
  look.Height = Height();
  const int32_t s = ToolbarMetrics().ImageSize;
  // Images lie side by side in the strip, one every s pixels: index 3 at size 16 starts at column
  // 48. A separator or arrow uses a narrower ImageWidth but the same step.
  TBitmap& strip = ToolbarImagesAt(ImageIndex * s, ImageWidth);
  look.Strip = strip.IsEmpty() ? nullptr : &strip;
  look.ImageLeft = ImageIndex * s;
  look.ImageWidth = ImageWidth;
  look.ImageHeight = ImageHeight;
  look.ImageSize = s;
  look.State = State;
  // While toolbars are customised, commands look enabled whatever their real state, because they
  // are being arranged and not run. The two scroll buttons keep their real look.
  look.EnabledLook = Enabled() || host.StartupPending() ||
                     (customising && Tag != kBarScrollLeft && Tag != kBarScrollRight);
  TApp* app = Application();
  // A button does not light up while the application is in the background. Without an application
  // object it counts as active.
  look.Hot = MouseInside && (!app || app->Active());
  look.Captured = MouseCapture();
  look.AnyCapture = static_cast<bool>(win::GetCapture());
  look.Framed = Framed;
  look.AlwaysFramed = AlwaysFramed;
  // The two halves of a split button look dragged together, whichever of them is being dragged.
  look.Dragged = Dragging() || (Partner && Partner->Dragging());
  look.IconBrightness = BarSettings().IconBrightness;
  look.Colors = ToolbarColors();
  look.ColorBar = !IsDropDownPart && look.EnabledLook && !customising &&
                  (Tag == kHighlightCommand || Tag == kFontColorCommand);
  if (look.ColorBar) look.BarColor = host.ButtonBarColor(Tag);
  look.FormatBrushFrame = host.FormatBrushMode() && !customising && !IsDropDownPart && host.IsFormatBrushCommand(Tag);
  return look;
}

void TCommandBarButton::Paint() {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  if (OnPaintFace) {
    // The face comes from the handler, drawn on white.
    TBitmap& surface = BarSurface(w, h);
    surface.Canvas().Brush().ApplyColor(0xFFFFFF);
    surface.Canvas().FillRectangle({0, 0, w, h});
    // The handler draws straight into the shared surface, which may be larger than the button.
    // Only the top-left w x h pixels are copied out afterwards.
    OnPaintFace(*this, surface.Canvas().ReadyHandle());
    Canvas().CopyRectFrom({0, 0, w, h}, surface.Canvas(), {0, 0, w, h});
    return;
  }
  std::vector<uint32_t>& pixels = BarPixels(w, h);
  PaintCommandButtonPixels(Look(), pixels.data(), w);
  PresentBarPixels(pixels, w, h, Canvas());
}

void TCommandBarButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A press stops the hover timing of the advanced tooltip.
  if (auto* bar = dynamic_cast<TCommandBar*>(Parent())) HideCommandExtHint(*bar);
  TGraphicControl::MouseDown(button, shift, x, y);
  // The second press of a double click does not set Pressed, so its release does not open the
  // drop-down menu again.
  if (button == mbLeft && !(shift & ssDouble)) Pressed = true;
  Repaint();
}

void TCommandBarButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  Repaint();
  const bool over = x >= 0 && y >= 0 && x < Width() && y < Height();
  if (auto* bar = dynamic_cast<TCommandBar*>(Parent()); bar && over) StartHintTiming(*bar, this);
  // The menu opens on release, and only if the press began here and the mouse is still over the
  // button. While customising, the release is reported to the host as a click instead.
  if (Pressed && DropDownMenu && over) {
    if (ToolbarsBeingCustomised()) {
      CommandBarHost().MenuItemClick(this);
    } else {
      // Keeps the button highlighted under its open menu; CMMouseLeave leaves the flag alone while
      // a menu is active.
      MouseInside = true;
      DropDownMenu->PopupComponent = this;
      TPoint corner{0, Height()};
      // The button has no window of its own, so its bottom-left corner is given in the parent's
      // coordinates and converted to the screen through the parent's handle.
      if (Parent() && Parent()->HandleAllocated()) {
        corner = {Left(), Top() + Height()};
        win::ClientToScreen(Parent()->Handle(), corner);
      }
      DropDownMenu->Popup(corner.X, corner.Y);
    }
  }
  Pressed = false;
}

void TCommandBarButton::CMMouseEnter(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // While a menu is open, passing over other buttons neither highlights them nor starts their hint
  // timing.
  if (IsMenuActive()) return;
  if (auto* bar = dynamic_cast<TCommandBar*>(Parent())) StartHintTiming(*bar, this);
  MouseInside = true;
  Repaint();
}

void TCommandBarButton::CMMouseLeave(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // The timing stops even while a menu is open, but the highlight is kept then, so this call has
  // to come before the test.
  StopBarHoverTiming(Parent());
  if (IsMenuActive()) return;
  MouseInside = false;
  Repaint();
}

void TCommandBarButton::CMHintShow(TMessageRecord& message) {
  // No ordinary hint while the advanced tooltip shows.
  auto* bar = dynamic_cast<TCommandBar*>(Parent());
  if (bar && IsCommandExtHintShowing(*bar))
    message.Result = 1;
  else
    Inherited(ClassMessages(), message);
}

// ---- TCommandBarComboBox -----------------------------------------------------------------------

const TClassInfo& TCommandBarComboBox::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCommandBarComboBox, TAdvComboBox>("TCommandBarComboBox");
  return info;
}

const TMessageTable& TCommandBarComboBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_MOUSEENTER, TCommandBarComboBox, CMMouseEnter),
      QV_MESSAGE(CM_MOUSELEAVE, TCommandBarComboBox, CMMouseLeave),
  };
  static const TMessageTable table = MessageTableOf<TAdvComboBox>(entries);
  return table;
}

void TCommandBarComboBox::CMMouseEnter(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (auto* bar = dynamic_cast<TCommandBar*>(Parent()); bar && !IsMenuActive()) StartHintTiming(*bar, this);
}

void TCommandBarComboBox::CMMouseLeave(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  StopBarHoverTiming(Parent());
}

TCommandBarComboBox::TCommandBarComboBox(TComponent* owner) : TAdvComboBox(owner) {}

// ---- TCommandBar -------------------------------------------------------------------------------

const TClassInfo& TCommandBar::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCommandBar, TCustomControl>("TCommandBar");
  return info;
}

const TMessageTable& TCommandBar::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TCommandBar, WMEraseBkgnd),
      QV_MESSAGE(win::WM_SETCURSOR, TCommandBar, WMSetCursor),
      QV_MESSAGE(win::WM_CANCELMODE, TCommandBar, WMCancelMode),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TCommandBar::TCommandBar(TComponent* owner) : TCustomControl(owner) {
  // The host is looked up at the moment of the click, so a host installed after the bar was
  // created still receives it.
  OnClick = [](TControl* sender) { CommandBarHost().NoteClickedCommandBar(sender); };
}

TCommandBar::~TCommandBar() {
  // The overflow pop-up's inner bar is freed with this bar's owned components, after this
  // body: it must not reach back to this bar then.
  if (PopupBar && PopupBar->OwnerBar == this) PopupBar->OwnerBar = nullptr;
  // Besides freeing the bar's own controls, this detaches children with another owner, so that
  // they outlive the bar.
  ClearControls();
}

// A result of 1 tells Windows the background is done. Paint covers the whole client area in one
// copy, so erasing first would only cause flicker.
void TCommandBar::WMEraseBkgnd(TMessageRecord& message) { message.Result = 1; }

// A bar's Tag holds its toolbar index. Only the bar that matches the toolbar being customised gets
// the coloured frame.
bool TCommandBar::CustomisingLook() const {
  return Customisable && ToolbarsBeingCustomised() && CustomisedToolbar() == Tag;
}

void TCommandBar::ClearControls() {
  // Free what the bar owns; children it does not own are only taken off the bar.
  for (int32_t i = GetControlCount() - 1; i >= 0; --i) {
    TControl* child = GetControl(i);
    if (child->Owner() == this)
      delete child;
    else
      child->SetParent(nullptr);
  }
  // It may point to a control that was just freed.
  HintControl = nullptr;
  HideCommandExtHint(*this);
}

// Walks the list from start and places controls from left to right. An id of 0 ends the list, -2
// starts a new row, and -1 takes up width without creating a control. Existing children are freed
// first, so pointers to earlier buttons are invalid after this call. What exceeds maxRows goes to
// the inner pop-up bar.
void TCommandBar::BuildFromCommands(const std::vector<int32_t>& list, int32_t start, uint32_t flags,
                                    int32_t index, int32_t maxRows, int32_t limit) {
  ClearControls();
  const bool palette = (flags & kPaletteMode) != 0;
  const bool customisingLook =
      (Customisable && ToolbarsBeingCustomised() && index == CustomisedToolbar()) || palette;
  const TToolbarMetrics& m = ToolbarMetrics();
  const bool side = CommandBarHost().DockedAtSide();
  if (maxRows < 1) maxRows = 1;
  if (PopupBar) {
    // The inner bar's borders join it to this bar; its bottom edge stays open for a banner.
    const TToolbarSettings& settings = BarSettings();
    const bool mayShowBanner = !(settings.Style == 1 && index == kClassicToolbar);
    // The bits stand for left (1), right (2), top (4) and bottom (8), as PaintBarPixels reads
    // them. At a side the inner bar starts with left, right and top. Otherwise its top is open
    // towards the bar above it.
    uint8_t edges = side ? 7 : 3;
    if (!settings.Banners || !mayShowBanner) edges |= 8;
    PopupBar->Edges = edges;
    PopupBar->AdvancedHints = AdvancedHints;
    PopupBar->IsPopupBar = true;
    PopupBar->OwnerBar = this;
  }

  int32_t r = 0;
  int32_t x = 1;
  bool consumed = false;
  bool ranOut = true;
  const auto size = static_cast<int32_t>(list.size());
  int32_t i = std::max(start, 0);
  while (i < size) {
    const int32_t id = list[static_cast<size_t>(i)];
    if (id == 0) break;
    if (id == -2) {
      x = 1;
      ++r;
      ++i;
      continue;
    }
    const bool split = !palette && IsDropDownCommand(id);
    const bool combo = IsCommandBarCombo(id);
    int32_t w = m.ButtonSize + 2 * m.Spacing + (split ? m.ArrowWidth : 0);
    if (id == kToolbarSeparator) {
      w = m.ArrowWidth + 2 * m.Spacing;
    } else if (combo) {
      w = (palette ? Canvas().MeasureTextWidth(CommandBarHost().CommandName(id, false)) +
                         win::GetSystemMetrics(win::SM_CXVSCROLL) + 10
                   : BarSettings().GetComboWidth(index, id)) +
          2 * m.Spacing;
    }
    // A control at the start of a row fits even if it is wider than the limit, otherwise the loop
    // could go on forever with it. A single-row bar without a pop-up lets its controls run past
    // the limit. A row break is accepted on a customisable bar even when the row is full.
    const bool fits = x == 1 || x + w < limit || (!HasPopup && !IsPopupBar && maxRows == 1) ||
                      (Customisable && id == kToolbarRowBreak);
    bool endRow = false;
    if (fits) {
      // A pop-up bar below its owner starts at 0, because the owner's bottom spacing already
      // separates the rows. Other bars leave room for the border and one spacing.
      const int32_t y = r * (m.ButtonSize + m.Spacing) + (IsPopupBar && !side ? 0 : m.Spacing + 1);
      if (id != -1) {
        if (combo)
          CreateComboBox(id, i, x, y, flags, index, customisingLook);
        else
          CreateButton(id, i, x, y, split, customisingLook);
      }
      // The width includes spacing on both sides, and neighbours share one of them. With button
      // size 24 and spacing 2, w is 28: the first button starts at 3 and ends at 27, x becomes 27,
      // and the next button starts at 29.
      x += w - m.Spacing;
      consumed = true;
      ++i;
      // A row break falls through and ends the row as if it were full, with i already past it. For
      // a control that did not fit, i is unchanged, so that control is placed first in the next
      // row or in the pop-up.
      if (id != kToolbarRowBreak) continue;
      endRow = true;
    }
    // The row is full (or a row break ended it).
    if (r + 1 < maxRows) {
      x = 1;
      ++r;
      continue;
    }
    (void)endRow;
    if (HasPopup && PopupBar && i < size) {
      // At a side the bar itself is narrow, so the pop-up takes its width from the toolbar table
      // instead. The index is clamped to keep the lookup inside the table.
      const int32_t popupLimit =
          side ? ToolbarTables().Toolbars[static_cast<size_t>(std::clamp(index, 0, kToolbarCount - 1))]
                     .Widths[static_cast<size_t>(BarSettings().WidthColumn())]
               : limit;
      PopupBar->BuildFromCommands(list, i, 0, index, kUnlimitedRows, popupLimit);
      if (side) {
        // Docked at a side the inner bar is no wider than its controls need.
        int32_t right = 0;
        for (int32_t k = 0; k < PopupBar->GetControlCount(); ++k)
          right = std::max(right, PopupBar->GetControl(k)->Left() + PopupBar->GetControl(k)->Width());
        // The right edge of the furthest control plus one spacing and the border pixel. The bar is
        // narrowed to this but not widened.
        const int32_t needed = right + m.Spacing + 1;
        if (needed < PopupBar->Width()) PopupBar->SetWidth(needed);
      }
    }
    ranOut = false;
    break;
  }
  // Everything fitted, so controls left in the pop-up from an earlier build must go. Starting at
  // the end of the list clears it and gives it height 0, which PaintBarPixels takes as having no
  // pop-up to join.
  if (ranOut && PopupBar && PopupBar->GetControlCount() > 0 && index != kDocumentBarToolbar)
    PopupBar->BuildFromCommands(list, size, 0, index, kUnlimitedRows, PopupBar->Width());
  RowCount = r + (consumed ? 1 : 0);
  if (!(flags & kKeepSize)) {
    // A bar with a fixed number of rows keeps the height for all of them, even if fewer are used.
    // With button size 24, spacing 2 and one row this gives 26 + 3 + 1 = 30: border and spacing
    // above the button, spacing and border below.
    const int32_t rows = IsPopupBar || maxRows == kUnlimitedRows ? RowCount : maxRows;
    int32_t height = rows * (m.ButtonSize + m.Spacing);
    if (!IsPopupBar)
      height += m.Spacing + 1;
    else if (side && rows > 0)
      height += m.Spacing + 1;
    if (rows > 0) ++height;
    SetBounds(Left(), Top(), limit, height);
  }
}

void TCommandBar::CreateButton(int32_t id, int32_t entry, int32_t x, int32_t y, bool split,
                               bool customisingLook) {
  const TToolbarMetrics& m = ToolbarMetrics();
  ICommandBarHost& host = CommandBarHost();
  auto* button = new TCommandBarButton(this);
  button->DesignLeft = x + m.Spacing;
  const bool separator = id == kToolbarSeparator;
  button->SetBounds(x + m.Spacing, y, separator ? m.ArrowWidth : m.ButtonSize, m.ButtonSize);
  button->ImageWidth = separator ? m.ArrowGlyphWidth : m.ImageSize;
  button->ImageHeight = m.ImageSize;
  button->Tag = id;
  button->ListIndex = entry;
  // A command without an image would give a negative index, and with it a negative position in the
  // strip. It uses image 0 instead.
  button->ImageIndex = std::max(ToolbarImageIndex(id), 0);
  button->HasDropDown = split;
  // The shortcut is part of the hint only when advanced hints are off. A separator has a hint only
  // while toolbars are customised.
  if (!separator || ToolbarsBeingCustomised()) button->SetHint(host.CommandName(id, !AdvancedHints));
  button->SetDragMode(customisingLook ? dmAutomatic : dmManual);
  button->OnClick = [](TControl* sender) { CommandBarHost().MenuItemClick(sender); };
  if (id == kToolbarRowBreak) button->SetVisible(ToolbarsBeingCustomised());
  button->SetParent(this);
  if (!split) return;
  // The arrow half is a second button with the same command and list entry, touching the first
  // without a gap. It gets no OnClick: MouseUp opens its menu once a DropDownMenu has been
  // assigned. Both halves belong to the bar, so ClearControls frees them together.
  auto* part = new TCommandBarButton(this);
  part->SetBounds(x + m.Spacing + m.ButtonSize, y, m.ArrowWidth, m.ButtonSize);
  part->DesignLeft = x + m.Spacing + m.ButtonSize;
  part->Partner = button;
  button->Partner = part;
  part->Tag = id;
  part->ListIndex = entry;
  part->ImageIndex = std::max(ToolbarImageIndex(kToolbarDropDownArrow), 0);
  part->ImageWidth = m.ArrowGlyphWidth;
  part->ImageHeight = m.ImageSize;
  part->IsDropDownPart = true;
  part->SetHint(button->Hint());
  part->SetDragMode(button->DragMode());
  part->SetParent(this);
}

void TCommandBar::CreateComboBox(int32_t id, int32_t entry, int32_t x, int32_t y, uint32_t flags,
                                 int32_t index, bool customisingLook) {
  const TToolbarMetrics& m = ToolbarMetrics();
  ICommandBarHost& host = CommandBarHost();
  const bool palette = (flags & kPaletteMode) != 0;
  const bool fixedList = (Customisable && ToolbarsBeingCustomised()) || palette;
  auto* combo = new TCommandBarComboBox(this);
  const std::string name = host.CommandName(id, false);
  combo->SetHint(host.CommandName(id, !AdvancedHints));
  combo->SetColor(ToolbarColors().BackColor);
  combo->Font().ApplyColor(0);
  combo->SetStyle(fixedList || id == kOutlineCombo ? csDropDownList : csDropDown);
  const int32_t width = palette ? Canvas().MeasureTextWidth(name) + win::GetSystemMetrics(win::SM_CXVSCROLL) + 10
                                : BarSettings().GetComboWidth(index, id);
  combo->SetParent(this);
  // The height of a combo box follows from its font, so it is read back after font, style and
  // parent are set and then used to centre the box. With button size 24, spacing 2 and height 21
  // the box starts one pixel below y.
  const int32_t h = combo->Height();
  combo->SetBounds(x + m.Spacing, y - m.Spacing + (m.ButtonSize + 2 * m.Spacing - h) / 2, width, h);
  combo->Tag = id;
  combo->ListIndex = entry;
  combo->SetDragMode(customisingLook ? dmAutomatic : dmManual);
  if (Customisable) combo->OnEnter = [](TControl* sender) { CommandBarHost().NoteClickedCommandBar(sender); };
  TStrings& items = *combo->Items();
  if (fixedList) {
    items.Add(name);
    combo->SetItemIndex(0);
    return;
  }
  combo->SetDropDownCount(25);
  // Lets the open list be wider than the field. The message needs the window handle, so it comes
  // after SetParent.
  win::SendMessageA(combo->Handle(), win::CB_SETDROPPEDWIDTH,
                    static_cast<WPARAM>(width + ScaleForDpi(ToolbarComboListMargin())), 0);
  switch (id) {
    case kStyleCombo:
      if (host.HasActiveDocument()) {
        auto names = host.StyleNames();
        // RefreshCombo sorts the names in the same way and compares entry by entry, so the two
        // orders must stay the same. The style number is stored in the object pointer and is not
        // memory to be freed.
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [text, style] : names)
          items.AddObject(text, reinterpret_cast<void*>(static_cast<intptr_t>(style)));
      }
      break;
    case kOutlineCombo:
      // The stored values are the outline levels the host reports: Level 1 is 0, Level 9 is 8 and
      // body text is 9. RefreshCombo searches by these values and not by position.
      items.AddObject("Body text", reinterpret_cast<void*>(intptr_t{9}));
      for (int32_t level = 1; level <= 9; ++level)
        items.AddObject("Level " + std::to_string(level), reinterpret_cast<void*>(static_cast<intptr_t>(level - 1)));
      break;
    case kFontCombo:
      for (const std::string& font : host.FontNames()) items.Add(font);
      break;
    case kFontSizeCombo:
      for (int32_t size : host.FontSizes())
        items.AddObject(HalfPointText(size), reinterpret_cast<void*>(static_cast<intptr_t>(size)));
      break;
    // The zoom box stays empty here, because its entries depend on the view; RefreshCombo fills
    // it.
    default:
      break;
  }
}

void TCommandBar::RefreshCombo(TCommandBarComboBox& combo) {
  ICommandBarHost& host = CommandBarHost();
  const bool customising = ToolbarsBeingCustomised();
  combo.SetEnabled(customising || host.IsCommandEnabled(combo.Tag));
  // During customisation the box may hold just its command name, and that must not be replaced.
  if (customising) return;
  TStrings& items = *combo.Items();
  const bool document = host.HasActiveDocument();
  std::string text;
  switch (combo.Tag) {
    case kZoomCombo: {
      const uint8_t view = host.ViewKind();
      // The number of entries tells which view the list was built for: nine percentages plus four
      // extras make 13 in view 0, one extra makes 10 in view 1, and other views have 9. A change
      // to the entries has to keep these totals right and different.
      const int32_t wanted = 9 + (view == 0 ? 4 : view == 1 ? 1 : 0);
      if (document && items.GetCount() != wanted) {
        items.Clear();
        for (int32_t zoom : {500, 250, 200, 150, 100, 75, 50, 25, 10})
          items.AddObject(std::to_string(zoom) + "%", reinterpret_cast<void*>(static_cast<intptr_t>(zoom)));
        const char* special[] = {"Page Width", "Text Width", "Whole Pages", "Two Pages"};
        // The extra entries store 65536, 131072 and so on, far above the percentages, so a reader
        // can tell the two kinds apart. View 1 gets only the second of them.
        for (int32_t k = 0; k < 4; ++k)
          if (view == 0 || (view == 1 && k == 1))
            items.AddObject(special[k], reinterpret_cast<void*>(static_cast<intptr_t>((k + 1) << 16)));
      }
      if (document) text = std::to_string(host.ZoomPercent()) + "%";
      // The text is set directly instead of selecting an entry, so a zoom such as 130% that is not
      // in the list can be shown.
      combo.SetCaption(text);
      return;
    }
    case kStyleCombo: {
      if (combo.GetDroppedDown()) combo.SetDroppedDown(false);
      if (host.StylesChanged()) {
        if (document) {
          auto names = host.StyleNames();
          std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
          // Compares names and style numbers with the current entries and rebuilds the list only
          // if something differs. The count is checked first, which keeps the index into names
          // valid.
          bool same = items.GetCount() == static_cast<int32_t>(names.size());
          for (int32_t k = items.GetCount() - 1; same && k >= 0; --k)
            same = items.Get(k) == names[static_cast<size_t>(k)].first &&
                   reinterpret_cast<intptr_t>(items.GetObject(k)) == names[static_cast<size_t>(k)].second;
          if (!same) {
            items.Clear();
            for (const auto& [name, style] : names)
              items.AddObject(name, reinterpret_cast<void*>(static_cast<intptr_t>(style)));
          }
        } else {
          items.Clear();
        }
      }
      combo.SetCaption(document ? host.CurrentStyleName() : std::string());
      return;
    }
    case kOutlineCombo: {
      // Without a document the level is -1, the search does not run, and the item index of -1
      // leaves nothing selected.
      const int32_t level = document ? host.CurrentOutlineLevel() : -1;
      int32_t found = -1;
      for (int32_t k = 0; k < items.GetCount() && level >= 0; ++k)
        if (reinterpret_cast<intptr_t>(items.GetObject(k)) == level) found = k;
      combo.SetItemIndex(found);
      return;
    }
    case kFontCombo:
      combo.SetCaption(document ? host.CurrentFontName() : std::string());
      return;
    case kFontSizeCombo: {
      const int32_t size = document ? host.CurrentFontSize() : -1;
      combo.SetCaption(size > 0 ? HalfPointText(size) : std::string());
      return;
    }
    default:
      return;
  }
}

void TCommandBar::UpdateButtons() {
  ICommandBarHost& host = CommandBarHost();
  const bool customising = ToolbarsBeingCustomised();
  const TToolbarMetrics& m = ToolbarMetrics();
  for (int32_t i = 0; i < GetControlCount(); ++i) {
    TControl* child = GetControl(i);
    const int32_t id = child->Tag;
    if (auto* combo = dynamic_cast<TCommandBarComboBox*>(child)) {
      // A box that is open or has the focus is left alone, so that a choice or text the user is
      // entering is not overwritten.
      if (id >= 200000 && id <= 300000 && !combo->GetDroppedDown() && !combo->Focused()) RefreshCombo(*combo);
      continue;
    }
    auto* button = dynamic_cast<TCommandBarButton*>(child);
    if (!button) continue;
    bool enabled = customising || host.IsCommandEnabled(id);
    uint8_t state = 0;
    if (customising) {
      state = 0;
    } else if (button->IsDropDownPart) {
      // The arrow half keeps its own State instead of taking the command's. For kAddToFavorites it
      // stays enabled even when the command itself is not.
      state = button->State;
      if (id == kAddToFavorites) enabled = true;
    } else {
      const uint8_t command = host.GetCommandState(id);
      // The host's numbering differs from the button's: 0 becomes 1, the full tint, 2 stays 2, the
      // striped one, and anything else becomes 0, plain.
      state = command == 0 ? 1 : command == 2 ? 2 : 0;
    }
    if (enabled != button->Enabled() || state != button->State) {
      button->State = state;
      button->SetEnabled(enabled);
      button->Invalidate();
    }
    // The hint is set on each pass, outside the change test above, because the operation to undo
    // can change while the button's state stays the same.
    if ((id == kUndoCommand || id == kRedoCommand) && !button->IsDropDownPart) {
      std::string hint = host.CommandName(id, !AdvancedHints);
      const std::string operation = host.UndoOperationName(id == kRedoCommand);
      if (enabled && !customising && !operation.empty()) hint += " " + operation;
      button->SetHint(hint);
    }
    if (id == kToolbarRowBreak) {
      button->SetVisible(customising);
      // A row break is placed even when its row is full, so it is cut to the space left before the
      // right edge. In a bar 300 wide, one at 290 gets 300 - 290 - 3 = 7 pixels; with no space
      // left the width is 0.
      button->SetWidth(std::max(0, std::min(m.ButtonSize, Width() - button->Left() - 3)));
    }
  }
  Update();
  if (PopupBar) PopupBar->UpdateButtons();
}

void TCommandBar::RepaintBottomEdge() {
  if (!HandleAllocated()) return;
  // The border line and the two-pixel customising strip lie in these three rows. PaintBarPixels
  // draws them differently while the pop-up shows, so repainting them is enough when that changes.
  TRect rect{0, Height() - 3, Width(), Height()};
  win::InvalidateRect(Handle(), &rect, false);
  win::UpdateWindow(Handle());
}

void TCommandBar::PaintBarPixels(uint32_t* bits, int32_t stride) {
  ICommandBarHost& host = CommandBarHost();
  const int32_t w = Width(), h = Height();
  const bool customising = ToolbarsBeingCustomised();
  const bool side = host.DockedAtSide();
  const bool accent = Accent && !customising;
  const bool custom = CustomisingLook();
  const uint32_t grey = SurfacePixel(0x808080), blue = SurfacePixel(0xFF0000), red = SurfacePixel(0x0000FF);
  const uint32_t background = SurfacePixel(ToolbarColors().BackColor);
  // The bottom line is left out while a pop-up is open below the bar, so that the two look like
  // one. At a side the line stays.
  const bool bottom = (Edges & 8) != 0 && !(!side && PopupShown && PopupBar && PopupBar->Height() > 0);
  const int32_t b = bottom ? 1 : 0;
  const bool dockedLeft = side && !AtRightEnd;
  if (Edges & 1) FillPixels(bits, stride, w, h, {0, 0, 1, h}, grey);
  if (Edges & 2) FillPixels(bits, stride, w, h, {w - 1, 0, w, h}, grey);
  if (bottom) FillPixels(bits, stride, w, h, {0, h - 1, w, h}, grey);
  if (accent) {
    if (side && (Edges & 4)) FillPixels(bits, stride, w, h, {0, 0, w, 1}, grey);
    for (int32_t c = 0; c < 4; ++c) {
      // Four lines fading from the outer edge inwards: the first is 255, 128, 144 in red, green
      // and blue, the last 255, 247, 248. They come after the borders, so at a side they cover the
      // border on their edge.
      const uint32_t pixel = 255u << 16 | static_cast<uint32_t>(128 + 127 * 5 * c / 16) << 8 |
                             static_cast<uint32_t>(144 + 111 * 5 * c / 16);
      if (!side)
        FillPixels(bits, stride, w, h, {1, c, w - 1, c + 1}, pixel);
      else if (dockedLeft)
        FillPixels(bits, stride, w, h, {c, 1, c + 1, h - 1}, pixel);
      else
        FillPixels(bits, stride, w, h, {w - 1 - c, 1, w - c, h - 1}, pixel);
    }
  } else if (Edges & 4) {
    FillPixels(bits, stride, w, h, {0, 0, w, 1}, grey);
  }
  if (custom && side) {
    if (IsPopupBar) {
      FramePixels(bits, stride, w, h, {1, 1, w - 1, h - 1}, blue);
      FramePixels(bits, stride, w, h, {2, 2, w - 2, h - 2}, blue);
      FillPixels(bits, stride, w, h, {3, 3, w - 3, h - 3}, background);
    } else {
      FillPixels(bits, stride, w, h, {3, 1, w - 3, 3}, blue);
      FillPixels(bits, stride, w, h, {3, h - 3, w - 3, h - 1}, red);
      FillPixels(bits, stride, w, h, {1, 1, 3, h - 1}, dockedLeft ? blue : red);
      FillPixels(bits, stride, w, h, {w - 3, 1, w - 1, h - 1}, dockedLeft ? red : blue);
      FillPixels(bits, stride, w, h, {3, 3, w - 3, h - 3}, background);
    }
    // Nothing below is lost by returning here, since the accent and the Format Brush frames are
    // not drawn while customising.
    return;
  }
  bool bottomStrip = false;
  if (custom) {
    const int32_t t = (Edges & 4) ? 1 : 0;
    if (Edges & 1) FillPixels(bits, stride, w, h, {1, t, 3, h - b}, AtRightEnd ? red : blue);
    if (Edges & 2)
      FillPixels(bits, stride, w, h, {w - 3, t, w - 1, h - b}, AtRightEnd || Tag == kHelpToolbar ? blue : red);
    const int32_t l = (Edges & 1) ? 3 : 1, r = (Edges & 2) ? w - 3 : w - 1;
    if (Edges & 4) FillPixels(bits, stride, w, h, {l, 1, r, 3}, blue);
    // With the pop-up open the lower strip is left out, so the coloured frame is not closed
    // between the two bars.
    if (!(PopupShown && PopupBar && PopupBar->Height() > 0)) {
      FillPixels(bits, stride, w, h, {l, h - b - 2, r, h - b}, blue);
      bottomStrip = true;
    }
  }
  // What remains inside the strips drawn above. The offsets have to match them: 1 for a border, 3
  // for a border with the customising strip, 4 for the accent. Too small a value would paint over
  // a strip, too large a one would leave a white gap. The accent lines come later so that they
  // override the border offset.
  TRect inside{0, 0, w, h - b};
  if (Edges & 1) inside.Left = custom ? 3 : 1;
  if (accent && side && dockedLeft) inside.Left = 4;
  if (Edges & 4) inside.Top = custom ? 3 : 1;
  if (accent && !side) inside.Top = 4;
  if (Edges & 2) inside.Right = custom ? w - 3 : w - 1;
  if (accent && side && !dockedLeft) inside.Right = w - 4;
  if (bottomStrip) inside.Bottom -= 2;
  FillPixels(bits, stride, w, h, inside, background);
  // Format Brush frames around the combo boxes whose command it carries.
  if (host.FormatBrushMode() && !customising)
    for (int32_t i = 0; i < GetControlCount(); ++i) {
      TControl* child = GetControl(i);
      if (!dynamic_cast<TCommandBarComboBox*>(child) || !host.IsFormatBrushCommand(child->Tag)) continue;
      // The two frames lie one and two pixels outside the box, because the box is a window of its
      // own and would cover anything drawn beneath it.
      const TRect r = child->GetBoundsRect();
      FramePixels(bits, stride, w, h, {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1}, red);
      FramePixels(bits, stride, w, h, {r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2}, red);
    }
}

void TCommandBar::Paint() {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t>& pixels = BarPixels(w, h);
  PaintBarPixels(pixels.data(), w);
  PresentBarPixels(pixels, w, h, Canvas());
}

}  // namespace qv
