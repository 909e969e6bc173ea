// The toolbar banner: while a toolbar's overflow pop-up is open and banners are on, a small
// window under the pop-up names the toolbar ("\r" breaks its lines), for some context toolbars
// with the counts of what the selection holds ("Pictures (3)").
#pragma once

#include <cstdint>
#include <string>

#include "framework/Forms.h"
#include "platform/WinTypes.h"

namespace qv {

class TCommandBar;
class TDoc;

// What the selection of the active document holds, for the counts of the banner texts.
struct TBannerCounts {
  bool Customising = false;
  bool HasDocument = false;
  int32_t Hyperlinks = 0;
  bool OutlineList = false;  // the current paragraph's list is an outline list
  int32_t Pictures = 0, Lines = 0, Footnotes = 0, Endnotes = 0;
};
// The banner text of a toolbar with its name.
std::string BannerTextFor(int32_t toolbar, const std::string& name, const TBannerCounts& counts);
// The counts of the document's selection.
TBannerCounts BannerCountsOf(TDoc* doc, bool customising);
// The bar's banner text (its toolbar name, the active document's counts).
std::string BannerText(TCommandBar& bar);

// The banner's screen rectangle under the pop-up: the text's size (measured word-wrapped for the
// room from the pop-up's left to the work area's right edge) + 12 wide, at least the pop-up's
// width, + 8 high; shifted left to end inside the work area, never left of it.
TRect PlaceBannerRect(const TRect& popup, TSize text, const TRect& work);
// The background: 0xE0E0E0 on the grey toolbar background 0xC0C0C0, else 0xF0F0F0.
TColorRef BannerBackground(TColorRef toolbarBackground);

class TCommandBarCatHintWindow : public TForm {
  QV_MESSAGES(TCommandBarCatHintWindow)

 public:
  explicit TCommandBarCatHintWindow(TComponent* owner);
  std::string Text;
  TRect BannerBounds{};
  TCommandBar* Bar = nullptr;  // the toolbar it belongs to, nullptr while hidden
  // Sizes and places the banner under the pop-up's screen rectangle.
  void Place(const TRect& popup);
  // The size of the text as the banner draws it.
  TSize MeasureText(const std::string& text, int32_t room);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  void WMMouseActivate(TMessageRecord& message);
};

// The one banner, made on first use (owned by the main window or, without one, by nothing).
TCommandBarCatHintWindow* Banner(bool create);
void FreeBanner();
// Whether banners are on in the active toolbar settings.
bool BannersOn();

}  // namespace qv
