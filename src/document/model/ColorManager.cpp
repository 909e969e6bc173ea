/*
 * Turns the scheme text of the options into the colours and brushes used for painting. The text is
 * parsed into a scheme, the scheme fills a palette in which unset elements take their defaults,
 * and each palette colour creates its brush when first asked for one. A single manager owns the
 * scheme palette and a print palette and points painting at one of them. Both are reloaded in
 * place, so that pointer stays valid when the scheme changes.
 */
#include "document/model/ColorManager.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Options.h"
#include "foundation/ResConst.h"

namespace qv {

namespace {

// Stored defaults: a value whose high byte is 0 is a system colour index, otherwise the low 24
// bits are the colour.
constexpr std::array<uint32_t, kColorElementCount> kElementDefaults = {
    gdi::COLOR_WINDOWTEXT,  // Auto Text
    0xFFF7DFC8,             // Selection
    gdi::COLOR_WINDOWTEXT,  // Special Symbol
    gdi::COLOR_WINDOW,      // Page Background
    0xFFB0B0B0,             // Page Margin Border
    0xFFF8F8F8,             // Interpage Space
    0xFFA0A0A0,             // Page Border
    0xFFF0F0F0,             // Ruler Background
    0xFFC0C0C0,             // Ruler Left/Right Margin
    gdi::COLOR_WINDOW,      // Ruler Core
    gdi::COLOR_WINDOWTEXT,  // Ruler Text
    gdi::COLOR_WINDOWTEXT,  // Ruler Tab Position
    0xFFA0A0A0,             // Ruler Grayed Tab Position
    0xFF0000FF,             // Ruler New Tab Position (red)
};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 255;
}

std::function<void()>& SchemeAppliedHandler() {
  static std::function<void()> handler;
  return handler;
}

// Freed explicitly at shut-down, never by a static destructor (the drawing layer's tables may
// be gone by then).
TColorManager* gColorManager = nullptr;

}  // namespace

TColorRef DefaultElementColor(int element) {
  // The index is not checked: element must lie between 0 and kColorElementCount - 1.
  const uint32_t stored = kElementDefaults[static_cast<size_t>(element)];
  // The high byte tells the two kinds of default apart: 0xFFF7DFC8 has 0xFF there and yields
  // 0x00F7DFC8, while a bare system index has 0 and is looked up anew on each call.
  if ((stored >> 24) == 0) return gdi::GetSysColor(static_cast<int>(stored));
  return stored & 0x00FFFFFF;
}

// ---- TColorScheme ------------------------------------------------------------------------

TColorRef TColorScheme::GetColor(int element) const {
  const int32_t own = Colors[static_cast<size_t>(element)];
  return own != kUnsetSchemeColor ? static_cast<TColorRef>(own) : DefaultElementColor(element);
}

std::string TColorScheme::ToText(const TColorScheme& scheme) {
  // Only trailing unset colours are dropped. A gap before a set colour is written out, because
  // position alone identifies the element: with just element 1 set to 0x0000FF the text is
  // FFFFFFFF000000FF.
  int last = kColorElementCount - 1;
  while (last >= 0 && scheme.Colors[static_cast<size_t>(last)] == kUnsetSchemeColor) --last;
  std::string text;
  text.reserve(static_cast<size_t>(last + 1) * 8);
  for (int i = 0; i <= last; ++i) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X",
                  static_cast<uint32_t>(scheme.Colors[static_cast<size_t>(i)]));
    text += digits;
  }
  return text;
}

void TColorScheme::FromText(TColorScheme& scheme, std::string_view text) {
  scheme.Colors.fill(kUnsetSchemeColor);
  // The division drops an incomplete last colour: 20 characters give two colours and the remaining
  // four are ignored.
  const size_t count = std::min<size_t>(text.size() / 8, kColorElementCount);
  for (size_t i = 0; i < count; ++i) {
    uint32_t color = 0;
    // Digits are read from the right: j = 0 takes the last character of the group as the lowest
    // four bits, j = 7 the first, shifted by 28.
    for (unsigned j = 0; j < 8; ++j)
      color |= static_cast<uint32_t>(HexDigitValue(text[8 * i + 7 - j])) << (4 * j);
    // FFFFFFFF becomes -1 here, which is kUnsetSchemeColor, so gaps written by ToText come back as
    // unset.
    scheme.Colors[i] = static_cast<int32_t>(color);
  }
}

bool SameColorScheme(const TColorScheme& a, const TColorScheme& b) {
  return a.Colors == b.Colors;
}

const TColorScheme& PrintColorScheme() {
  static const TColorScheme scheme = [] {
    TColorScheme s;
    // Seven colours for elements 0 to 6; the ruler elements from 7 on stay unset and so follow the
    // defaults, some of them system colours.
    const int32_t colors[] = {0x000000, 0xF1CDA8, 0x000000, 0xFFFFFF, 0xB0B0B0, 0x808080, 0x000000};
    std::copy(std::begin(colors), std::end(colors), s.Colors.begin());
    return s;
  }();
  return scheme;
}

// ---- Palettes --------------------------------------------------------------------------------

TPaletteColor::~TPaletteColor() {
  if (brush_) gdi::DeleteObject(brush_);
}

void TPaletteColor::SetColor(TColorRef color) {
  // An unchanged colour keeps its brush, so reloading the same scheme recreates nothing. After a
  // real change, handles returned earlier by Brush are no longer valid.
  if (color == color_) return;
  color_ = color;
  if (brush_) {
    gdi::DeleteObject(brush_);
    brush_ = gdi::HBRUSH();
  }
}

gdi::HBRUSH TPaletteColor::Brush() {
  if (!brush_) brush_ = gdi::CreateSolidBrush(color_);
  return brush_;
}

void TColorPalette::LoadScheme(const TColorScheme& scheme) {
  for (int i = 0; i < kColorElementCount; ++i)
    colors_[static_cast<size_t>(i)].SetColor(scheme.GetColor(i));
}

TColorScheme CurrentColorScheme() {
  TColorScheme scheme;
  TColorScheme::FromText(scheme, OptionsHolder().Data().ColorScheme);
  return scheme;
}

std::function<void()> SetColorSchemeAppliedHandler(std::function<void()> handler) {
  std::function<void()> previous = std::move(SchemeAppliedHandler());
  SchemeAppliedHandler() = std::move(handler);
  return previous;
}

// ---- TColorManager -------------------------------------------------------------------------

TColorManager::TColorManager() : schemePalette_(std::make_unique<TColorPalette>()) {
  schemePalette_->LoadScheme(CurrentColorScheme());
  // A plain pointer into a palette the manager owns; it holds because neither palette object is
  // replaced once made.
  active_ = schemePalette_.get();
}

TColorPalette& TColorManager::DefaultPalette() {
  if (!printPalette_) {
    printPalette_ = std::make_unique<TColorPalette>();
    printPalette_->LoadScheme(PrintColorScheme());
  }
  return *printPalette_;
}

void TColorManager::ApplyScheme() {
  schemePalette_->LoadScheme(CurrentColorScheme());
  // Reloading the print palette in place reads its system colours anew and keeps it active
  // when it is.
  if (printPalette_) printPalette_->LoadScheme(PrintColorScheme());
  // Called last, so that the handler already finds both palettes reloaded.
  if (SchemeAppliedHandler()) SchemeAppliedHandler()();
}

std::string TColorManager::ColorName(TColorRef color) {
  if (color == kAutomaticColor) return "Auto";
  // The binary search relies on PredefinedColors being sorted by ascending Color. Without an exact
  // match it stops at the next larger entry or at the end, hence the two checks below.
  const auto row = std::lower_bound(
      PredefinedColors.begin(), PredefinedColors.end(), color,
      [](const TPredefinedColor& entry, TColorRef value) { return entry.Color < value; });
  if (row != PredefinedColors.end() && row->Color == color) return row->Name;
  char text[48];
  // Red is the lowest byte: 0x00C08040 gives RGB(64,128,192).
  std::snprintf(text, sizeof text, "RGB(%u,%u,%u)", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return text;
}

TColorManager& ColorManager() {
  if (!gColorManager) gColorManager = new TColorManager();
  return *gColorManager;
}

bool ColorManagerExists() { return gColorManager != nullptr; }

void FreeColorManager() {
  delete gColorManager;
  // Reset so that ColorManagerExists reports false, a second call deletes nothing, and a later
  // ColorManager call makes a new manager.
  gColorManager = nullptr;
}

}  // namespace qv
