/*
 * Times how long the pointer rests on a command bar's control and then shows one shared tooltip
 * window with the command's hint. StartHintTiming stamps the control, command and start tick on
 * the bar, and CheckExtHint compares that stamp with the clock, fills and places the window, and
 * hides it once the pointer leaves the control. Stamps made for a pop-up bar are kept on its owner
 * bar. While the tooltip shows, the hot-key manager holds its help context, and hiding sets that
 * context back to 0.
 */
#include "shell/CommandBarExtHint.h"

#include <algorithm>

#include "foundation/LocaleInfo.h"
#include "foundation/NumUtils.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "framework/RichViewer.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarBandBanner.h"
#include "shell/CommandManager.h"
#include "shell/HotKeyManager.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

TCommandBarExtHintWindow* gExtHint = nullptr;

TCommandBar& HintOwner(TCommandBar& bar) { return bar.IsPopupBar && bar.OwnerBar ? *bar.OwnerBar : bar; }

TRect ExtHintScreenRect(TControl& control) {
  const TPoint origin = control.ClientToScreen({0, 0});
  return {origin.X, origin.Y, origin.X + control.Width(), origin.Y + control.Height()};
}

// The right and bottom edges are outside: with Left 10 and Right 30, X 29 is in and X 30 is not,
// so adjacent controls never both hold the pointer.
bool ExtHintPointIn(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool ExtHintShowsFor(const TCommandBar& bar) {
  return gExtHint && gExtHint->Bar == &bar && gExtHint->Visible();
}

// The tooltip's place beside the bar, its pop-up and banner.
TPoint ExtHintPlace(TCommandBar& bar, TSize size) {
  TExtHintPlaceInput in;
  in.Bar = ExtHintScreenRect(bar);
  in.Size = size;
  win::GetCursorPos(in.Pointer);
  in.Work = GetMainMonitorWorkArea();
  auto* band = dynamic_cast<TCommandBarBand*>(bar.Parent());
  in.DockedAtSide = band && band->DockedAtSide();
  // A bar without a band counts as docked left but not as docked at a side.
  in.DockedLeft = !band || band->Dock == kBandLeft;
  in.HasPopup = bar.HasPopup && bar.PopupBar;
  in.PopupOpen = bar.PopupShown;
  in.PopupHasControls = bar.PopupBar && bar.PopupBar->GetControlCount() > 0;
  if (TExtCommandBarForm* form = PopupFormOf(bar); form && bar.PopupShown) in.Popup = ExtHintScreenRect(*form);
  in.Banners = BannersOn();
  if (TCommandBarCatHintWindow* banner = Banner(false); banner && banner->Bar == &bar && banner->Visible()) {
    in.BannerShown = true;
    in.Banner = banner->BannerBounds;
  }
  in.Customising = ToolbarsBeingCustomised();
  in.IsCustomisedBar = CustomisedToolbar() == bar.Tag;
  TToolbarManager* manager = ToolbarManager();
  in.ClassicToolbar = band && manager && manager->ActiveSettings().Style == 1 && bar.Tag == kClassicToolbar;
  in.HintBeside = bar.HintBeside;
  return PlaceExtHint(in);
}

}  // namespace

const TMessageTable& TCommandBarExtHintWindow::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TCommandBarExtHintWindow, WMMouseActivate),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

TCommandBarExtHintWindow::TCommandBarExtHintWindow(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  ShowWithoutActivation = true;
  SetVisible(false);
  Viewer = new TRichViewer(this);
  Viewer->Margin = kExtHintMargin;
  Viewer->TextColor = clInfoText;
  Viewer->BackColor = clInfoBk;
  Viewer->FontSize = 9;
  Viewer->SetAlign(alClient);
  Viewer->SetParent(this);
}

void TCommandBarExtHintWindow::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Style is replaced outright, which drops whatever frame the base form asked for, while the
  // extended and class styles only gain bits.
  params.Style = win::WS_POPUP | win::WS_BORDER;
  params.ExStyle |= win::WS_EX_TOOLWINDOW;
  params.WindowClass.style |= win::CS_SAVEBITS;
  if (WindowsVersion().WinXPOrLater) params.WindowClass.style |= win::CS_DROPSHADOW;
}

void TCommandBarExtHintWindow::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

void TCommandBarExtHintWindow::SetHintText(const std::string& text) {
  // The border takes a pixel on each side around the viewer.
  const int32_t border = 2;
  const TExtHintSize size = NarrowExtHint([&](int32_t width) {
    // Client alignment would tie the viewer's width to the form, so it is off while NarrowExtHint
    // tries widths and is put back last.
    Viewer->SetAlign(alNone);
    Viewer->SetBounds(0, 0, width, Viewer->Height() > 0 ? Viewer->Height() : 100);
    Viewer->SetText(text);
    return Viewer->LineCount();
  });
  Viewer->SetWidth(size.Width);
  Viewer->SetText(text);
  // With 3 lines of 15 pixels the viewer is 45 plus two margins high, and the window 2 more for
  // its border.
  const int32_t height = 2 * kExtHintMargin + size.Lines * Viewer->LineHeight();
  SetBounds(Left(), Top(), size.Width + border, height + border);
  Viewer->SetBounds(0, 0, size.Width, height);
  Viewer->SetAlign(alClient);
}

TCommandBarExtHintWindow* ExtHintWindow(bool create) {
  if (!gExtHint && create) gExtHint = new TCommandBarExtHintWindow(nullptr);
  return gExtHint;
}

void FreeExtHintWindow() {
  if (gExtHint && gExtHint->Bar && ExtHintShowsFor(*gExtHint->Bar)) HotKeys().SetHelpContext(0);
  delete gExtHint;
  gExtHint = nullptr;
}

void StartHintTiming(TCommandBar& bar, TControl* control) {
  TCommandBar& owner = HintOwner(bar);
  // No hover starts while a window has the mouse captured, as during a drag.
  if (!owner.AdvancedHints || !control || win::GetCapture()) return;
  if (control->Tag == kToolbarSeparator && !ToolbarsBeingCustomised()) return;
  owner.HintControl = control;
  owner.HintCommand = control->Tag;
  // 0 is the value HideCommandExtHint stores to stop the timing, so a tick count of 0 is kept as
  // 1.
  owner.HoverStart = std::max<uint32_t>(CurrentTickCount(), 1);
}

void HideCommandExtHint(TCommandBar& bar) {
  TCommandBar& owner = HintOwner(bar);
  // The timing stops even when the window shows for another bar, whose tooltip is then left alone.
  owner.HoverStart = 0;
  if (!gExtHint || gExtHint->Bar != &owner) return;
  gExtHint->Hide();
  gExtHint->Bar = nullptr;
  HotKeys().SetHelpContext(0);
}

bool IsCommandExtHintShowing(TCommandBar& bar) { return ExtHintShowsFor(HintOwner(bar)); }

// Reads the bar as passed, without going to its owner, so it must get the bar that holds the
// stamp.
void CheckExtHint(TCommandBar& bar) {
  const bool shows = ExtHintShowsFor(bar);
  const bool captured = static_cast<bool>(win::GetCapture());
  if (ExtHintDue(bar.HoverStart, CurrentTickCount()) && win::GetActiveWindow() != win::HWND{} && !shows && !captured) {
    // Hiding also clears the start tick, so the tooltip does not jump up when the menu closes;
    // that takes a new StartHintTiming.
    if (IsMenuActive()) {
      HideCommandExtHint(bar);
      return;
    }
    if (TApp* app = Application()) app->CancelHint();
    TCommandBarExtHintWindow* window = ExtHintWindow(true);
    // This must come before Bar is set, because hiding clears Bar and the help context.
    if (window->Bar && window->Bar != &bar) HideCommandExtHint(*window->Bar);
    window->Bar = &bar;
    int32_t context = 0;
    std::string text;
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager()))
      text = manager->GetCommandHint(bar.HintCommand, context);
    HotKeys().SetHelpContext(static_cast<uint32_t>(std::max(context, 0)));
    // The text sets the window's size, which the placement below needs.
    window->SetHintText(text);
    const TPoint at = ExtHintPlace(bar, {window->Width(), window->Height()});
    window->SetBounds(at.X, at.Y, window->Width(), window->Height());
    window->Show();
    if (window->HandleAllocated())
      win::SetWindowPos(window->Handle(), win::HWND_TOPMOST, 0, 0, 0, 0,
                        win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    return;
  }
  if (!shows) return;
  TPoint pointer{};
  win::GetCursorPos(pointer);
  if (!bar.HintControl || !ExtHintPointIn(ExtHintScreenRect(*bar.HintControl), pointer)) HideCommandExtHint(bar);
}

}  // namespace qv
