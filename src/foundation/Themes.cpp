/*
 * Hands out theme data handles and draws elements with them. The constructor loads the library and
 * then reads whether themes are on; from then on ThemeHandle opens the data of an element class at
 * first need and keeps it in handles_ until CloseThemes. The element drawing methods all go
 * through ThemeHandle and draw nothing when it gives 0. UpdateThemes drops the old handles on a
 * theme change, so the next drawing call opens fresh ones.
 */
#include "foundation/Themes.h"

namespace qv {

namespace {

// Whether the theme library was loaded (process-wide, as its module handle).
bool& LibraryModuleLoaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

std::u16string_view ThemeClassName(int classIndex) {
  static constexpr std::u16string_view kNames[kThemeClassCount] = {u"button", u"edit", u"status",
                                                                   u"toolbar", u"window"};
  if (classIndex < 0 || classIndex >= kThemeClassCount) return {};
  return kNames[classIndex];
}

bool ThemesActive() {
  return LibraryModuleLoaded() && theme::ThemeLibrary().IsThemeActive();
}

TThemeServices::TThemeServices() {
  // Loading comes before UpdateThemes because ThemesActive reads the flag set here; in the other
  // order themes would be read as off.
  libraryLoaded_ = LoadThemeLibrary();
  // Values from 0x60000 up pass, which means major version 6 with the major number in the high 16
  // bits.
  commonControls6_ = theme::ThemeLibrary().CommonControlsVersion() > 0x5FFFF;
  UpdateThemes();
}

TThemeServices::~TThemeServices() {
  CloseThemes();
}

void TThemeServices::DoThemeChange() {
  if (OnThemeChange) OnThemeChange(*this);
}

bool TThemeServices::LoadThemeLibrary() {
  LibraryModuleLoaded() = theme::ThemeLibrary().Load();
  return LibraryModuleLoaded();
}

void TThemeServices::UpdateThemes() {
  // themesActive_ still holds the previous state here. Handles are opened only while it is true,
  // so when it is false there is nothing to close.
  if (themesActive_) CloseThemes();
  themesActive_ = ThemesActive();
}

void TThemeServices::ApplyThemeChange() {
  UpdateThemes();
  DoThemeChange();
}

bool TThemeServices::ThemesAvailable() {
  return libraryLoaded_ && themesActive_ && commonControls6_ && ThemeHandle(teButton) != 0;
}

theme::HTHEME TThemeServices::ThemeHandle(int classIndex) {
  if (classIndex < 0 || classIndex >= kThemeClassCount) return 0;
  // A failed open leaves 0 in the slot, so the next call tries again.
  if (themesActive_ && libraryLoaded_ && handles_[classIndex] == 0)
    handles_[classIndex] = theme::ThemeLibrary().OpenThemeData(0, ThemeClassName(classIndex));
  return handles_[classIndex];
}

void TThemeServices::CloseThemes() {
  for (theme::HTHEME& h : handles_) {
    if (h != 0) theme::ThemeLibrary().CloseThemeData(h);
    h = 0;
  }
}

void TThemeServices::DrawElement(gdi::HDC dc, const TThemedElementDetails& d, const TRect& rect,
                                 const TRect* clip) {
  if (const theme::HTHEME h = ThemeHandle(d.Element))
    theme::ThemeLibrary().DrawThemeBackground(h, dc, d.Part, d.State, rect, clip);
}

bool TThemeServices::ElementContentRect(gdi::HDC dc, const TThemedElementDetails& d,
                                        const TRect& bounds, TRect& content) {
  const theme::HTHEME h = ThemeHandle(d.Element);
  if (!h) return false;
  theme::ThemeLibrary().GetThemeBackgroundContentRect(h, dc, d.Part, d.State, bounds, content);
  return true;
}

void TThemeServices::DrawElementIcon(gdi::HDC dc, const TThemedElementDetails& d, const TRect& rect,
                                     theme::HIMAGELIST images, int index) {
  if (const theme::HTHEME h = ThemeHandle(d.Element))
    theme::ThemeLibrary().DrawThemeIcon(h, dc, d.Part, d.State, rect, images, index);
}

void TThemeServices::DrawElementText(gdi::HDC dc, const TThemedElementDetails& d,
                                     std::u16string_view text, const TRect& rect, uint32_t flags,
                                     uint32_t flags2) {
  if (const theme::HTHEME h = ThemeHandle(d.Element))
    theme::ThemeLibrary().DrawThemeText(h, dc, d.Part, d.State, text, flags, flags2, rect);
}

void TThemeServices::PaintParentBackground(theme::HWND window, gdi::HDC dc,
                                           const TThemedElementDetails* d, bool onlyIfTransparent,
                                           const TRect& rect) {
  if (!libraryLoaded_) return;
  // The element matters only for this test; without it, or without the flag, the parent is painted
  // even when themes are off.
  if (onlyIfTransparent && d) {
    const theme::HTHEME h = ThemeHandle(d->Element);
    if (!h || !theme::ThemeLibrary().IsThemeBackgroundPartiallyTransparent(h, d->Part, d->State))
      return;
  }
  theme::ThemeLibrary().DrawThemeParentBackground(window, dc, rect);
}

// One running number covers several parts, and each range is shifted so that its states start at
// 1: detail 8 becomes part 2, state 3. Numbers outside the ranges get part 0, with the addition
// done unsigned so that the largest int wraps instead of overflowing.
TThemedElementDetails TThemeServices::ButtonElement(int detail) {
  if (detail >= 1 && detail <= 5) return {teButton, 1, detail};
  if (detail >= 6 && detail <= 13) return {teButton, 2, detail - 5};
  if (detail >= 14 && detail <= 21) return {teButton, 3, detail - 13};
  if (detail >= 22 && detail <= 23) return {teButton, 4, detail - 21};
  return {teButton, 0, static_cast<int>(static_cast<unsigned>(detail) + 1u)};
}

TThemedElementDetails TThemeServices::ToolbarElement(int detail) {
  if (detail >= 1 && detail <= 4) return {teToolBar, 1, detail};
  return {teToolBar, 0, static_cast<int>(static_cast<unsigned>(detail) + 1u)};
}

TThemeServices& ThemeServices() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static TThemeServices* services = new TThemeServices();
  return *services;
}

}  // namespace qv
