/*
 * Builds the text of a toolbar's banner and shows it in a borderless window directly below the
 * pop-up. The text starts from the document: its selection is counted first, then the counts and
 * the toolbar index choose between the plain category name and a special wording. The window draws
 * whatever its Text field holds, so Text has to be set before Place measures it. Measuring and
 * painting share one font and one set of format flags, which keeps the line breaks within the
 * measured height. A single window is shared through a file-level pointer until FreeBanner deletes
 * it.
 */
#include "shell/CommandBarBandBanner.h"

#include <algorithm>

#include "document/model/DocObject.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/UiHelpers.h"
#include "framework/MessageDialog.h"
#include "platform/window/Draw.h"
#include "platform/window/Window.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {

namespace {

TCommandBarCatHintWindow* gBanner = nullptr;
constexpr uint32_t kBannerTextFormat = win::DT_CENTER | win::DT_WORDBREAK | win::DT_NOPREFIX;

// Fills the "%d" marks from left to right, one value each: "Footnotes (%d) &\rEndnotes (%d)" with
// 2 and 0 gives "Footnotes (2) &\rEndnotes (0)". Values left over once the marks run out are
// ignored.
std::string BannerFormat(std::string text, std::initializer_list<int32_t> values) {
  for (int32_t v : values) {
    const size_t at = text.find("%d");
    if (at == std::string::npos) break;
    text.replace(at, 2, std::to_string(v));
  }
  return text;
}

}  // namespace

std::string BannerTextFor(int32_t toolbar, const std::string& name, const TBannerCounts& c) {
  // Without this test toolbar 24 would show zero counts, since it has no minimum of two as the
  // other counted toolbars do.
  if (c.Customising || !c.HasDocument) return name;
  switch (toolbar) {
    case 11: return c.Hyperlinks >= 2 ? BannerFormat("Hyperlinks (%d)", {c.Hyperlinks}) : name;
    case 16: return c.OutlineList ? "Bulleted\rOutline List" : name;
    case 17: return c.OutlineList ? "Numbered\rOutline List" : name;
    case 20: return c.Pictures >= 2 ? BannerFormat("Pictures (%d)", {c.Pictures}) : name;
    case 21: return c.Lines >= 2 ? BannerFormat("Horizontal\rLines (%d)", {c.Lines}) : name;
    case 22: return c.Footnotes >= 2 ? BannerFormat("Footnotes (%d)", {c.Footnotes}) : name;
    case 23: return c.Endnotes >= 2 ? BannerFormat("Endnotes (%d)", {c.Endnotes}) : name;
    case 24: return BannerFormat("Footnotes (%d) &\rEndnotes (%d)", {c.Footnotes, c.Endnotes});
    default: return name;
  }
}

TBannerCounts BannerCountsOf(TDoc* doc, bool customising) {
  TBannerCounts c;
  c.Customising = customising;
  c.HasDocument = doc != nullptr;
  if (!doc || customising) return c;
  // Has to run before the three counts below, which are read from the document's selection lists.
  CollectSelectionFields(*doc, kAnyField);
  c.Hyperlinks = doc->SelHyperlinks.Count();
  c.Footnotes = doc->SelFootnotes.Count();
  c.Endnotes = doc->SelEndnotes.Count();
  c.Pictures = ObjectsInSelection(*doc, nullptr, nullptr, okObjects);
  c.Lines = ObjectsInSelection(*doc, nullptr, nullptr, okRules);
  const int32_t list = doc->CurrentParFormat[paList];
  // Zero and kMixed are not list handles, so neither is looked up and OutlineList stays false.
  if (list != 0 && list != kMixed)
    if (const TAutoList* definition = HandleTo<TAutoList>(static_cast<uint32_t>(list)))
      c.OutlineList = definition->Kind() == lkOutline;
  return c;
}

std::string BannerText(TCommandBar& bar) {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  TDoc* doc = manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
  return BannerTextFor(bar.Tag, CategoryName(bar.Tag), BannerCountsOf(doc, ToolbarsBeingCustomised()));
}

TRect PlaceBannerRect(const TRect& popup, TSize text, const TRect& work) {
  const int32_t width = std::max(text.cx + 12, popup.Width());
  const int32_t height = text.cy + 8;
  int32_t left = popup.Left;
  // With a pop-up from 900 to 1000, text 150 wide and a work area ending at 1024, the width is 162
  // and left moves from 900 to 862. A banner wider than the work area keeps its left edge inside
  // and runs over on the right.
  if (left + width > work.Right) left = work.Right - width;
  left = std::max(left, work.Left);
  return {left, popup.Bottom, left + width, popup.Bottom + height};
}

TColorRef BannerBackground(TColorRef toolbarBackground) {
  return toolbarBackground == 0xC0C0C0 ? 0xE0E0E0 : 0xF0F0F0;
}

// ---- The banner window --------------------------------------------------------------------------

const TMessageTable& TCommandBarCatHintWindow::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TCommandBarCatHintWindow, WMMouseActivate),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

TCommandBarCatHintWindow::TCommandBarCatHintWindow(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  ShowWithoutActivation = true;
  Font().ApplyFaceName("Arial");
  Font().ApplyPointSize(10);
  Font().ApplyStyleBits(fsBold);
  Font().ApplyColor(0x800000);  // navy
  SetVisible(false);
}

void TCommandBarCatHintWindow::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Replaces the style set by TForm instead of adding to it, so the inherited call has to come
  // first.
  params.Style = win::WS_POPUP;
  params.ExStyle |= win::WS_EX_TOOLWINDOW;
}

// MA_NOACTIVATE keeps the active window as it is but still delivers the click, so MouseDown runs.
void TCommandBarCatHintWindow::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

TSize TCommandBarCatHintWindow::MeasureText(const std::string& text, int32_t room) {
  TCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  // The width is kept at 1 or more because a pop-up starting at or beyond the work area's right
  // edge leaves no room. DT_CALCRECT then sets the height and draws nothing.
  TRect r{0, 0, std::max(1, room), 0};
  win::DrawTextA(canvas.ReadyHandle(), text.c_str(), static_cast<int>(text.size()), &r,
                 kBannerTextFormat | win::DT_CALCRECT);
  return {r.Width(), r.Height()};
}

void TCommandBarCatHintWindow::Place(const TRect& popup) {
  const TRect work = GetMainMonitorWorkArea();
  BannerBounds = PlaceBannerRect(popup, MeasureText(Text, work.Right - popup.Left), work);
  SetBounds(BannerBounds.Left, BannerBounds.Top, BannerBounds.Width(), BannerBounds.Height());
  // Repaints even when the bounds stay the same, as the text may have changed.
  Invalidate();
}

void TCommandBarCatHintWindow::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = GetClientRect();
  const int32_t w = client.Width(), h = client.Height();
  canvas.Brush().ApplyColor(BannerBackground(ToolbarColors().BackColor));
  canvas.FillRectangle({0, 0, w, h});
  canvas.Brush().ApplyColor(0x808080);
  canvas.FillRectangle({0, 0, 1, h});
  canvas.FillRectangle({w - 1, 0, w, h});
  canvas.FillRectangle({0, h - 1, w, h});
  // Docked at a side with an empty pop-up the banner closes the pop-up's top as well.
  auto* band = Bar ? dynamic_cast<TCommandBarBand*>(Bar->Parent()) : nullptr;
  const bool emptyPopup = Bar && (!Bar->PopupBar || Bar->PopupBar->Height() == 0);
  if (band && band->Dock != kBandTop && emptyPopup) canvas.FillRectangle({0, 0, w, 1});
  canvas.AssignFont(&Font());
  canvas.Brush().ApplyStyle(bsClear);
  // The 4 pixels above the text are half of the 8 that PlaceBannerRect adds to its height.
  TRect r{0, 4, w, h};
  win::DrawTextA(canvas.ReadyHandle(), Text.c_str(), static_cast<int>(Text.size()), &r, kBannerTextFormat);
}

void TCommandBarCatHintWindow::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TForm::MouseDown(button, shift, x, y);
  // A click on the banner is its toolbar's click (which selects it while customising).
  if (button == mbLeft && Bar && Bar->OnClick) Bar->OnClick(Bar);
}

TCommandBarCatHintWindow* Banner(bool create) {
  // The window is created without an owner, so FreeBanner has to delete it. With create false the
  // result can be null.
  if (!gBanner && create) gBanner = new TCommandBarCatHintWindow(nullptr);
  return gBanner;
}

void FreeBanner() {
  delete gBanner;
  gBanner = nullptr;
}

bool BannersOn() {
  TToolbarManager* manager = ToolbarManager();
  return manager && manager->ActiveSettings().Banners;
}

}  // namespace qv
