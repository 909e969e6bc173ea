// Colour schemes of the document window and the process-wide colour manager.
//
// A colour scheme gives fourteen screen elements (automatic text colour, selection, page
// background, ruler parts ...) their colours; an element the scheme leaves unset takes a
// built-in default, which may be a system colour read at each use. The colour manager holds
// the palette of the user's scheme and a fixed palette for print preview and printing, and
// names colours for the interface. Colours are COLORREF values (0x00BBGGRR); 0xFF000000 is
// the automatic colour, which the model resolves before a colour reaches a canvas.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ConstTables.h"
#include "platform/gdi/Gdi.h"

namespace qv {

// Screen elements, in scheme order (their names: SchemeColorNames).
enum TColorElement : int {
  ceAutoText = 0,
  ceSelection = 1,
  ceSpecialSymbol = 2,
  cePageBackground = 3,
  cePageMarginBorder = 4,
  ceInterpageSpace = 5,
  cePageBorder = 6,
  ceRulerBackground = 7,
  ceRulerMargin = 8,
  ceRulerCore = 9,
  ceRulerText = 10,
  ceRulerTab = 11,
  ceRulerGrayedTab = 12,
  ceRulerNewTab = 13,
};
inline constexpr int kColorElementCount = kSchemeColorCount;  // 14

// A scheme colour that is not set (the element takes its default).
inline constexpr int32_t kUnsetSchemeColor = -1;

// The colour an element takes when a scheme leaves it unset: the system colour of its stored
// default, read now, or the default's low 24 bits.
TColorRef DefaultElementColor(int element);

class TColorScheme {
 public:
  TColorScheme() { Colors.fill(kUnsetSchemeColor); }

  // The scheme's own colour of the element, else its default.
  TColorRef GetColor(int element) const;
  void Assign(const TColorScheme& scheme) { Colors = scheme.Colors; }

  // Eight upper-case hexadecimal digits per colour in element order ("FFFFFFFF" for unset),
  // up to the last set colour; "" when none is set.
  static std::string ToText(const TColorScheme& scheme);
  // Unsets all fourteen colours, then reads length / 8 colours (at most 14). Either case of
  // hexadecimal digit is read; any other character counts as 255 and so sets the four bits
  // of its digit and the four above them.
  static void FromText(TColorScheme& scheme, std::string_view text);

  std::array<int32_t, kColorElementCount> Colors;  // COLORREF or kUnsetSchemeColor
};

// All fourteen colours are equal.
bool SameColorScheme(const TColorScheme& a, const TColorScheme& b);

// The fixed scheme of print preview and printing.
const TColorScheme& PrintColorScheme();

// A palette colour with a solid brush made on first use.
class TPaletteColor {
 public:
  TPaletteColor() = default;
  ~TPaletteColor();
  TPaletteColor(const TPaletteColor&) = delete;
  TPaletteColor& operator=(const TPaletteColor&) = delete;

  TColorRef Color() const { return color_; }
  // A new colour drops the brush of the old one.
  void SetColor(TColorRef color);
  gdi::HBRUSH Brush();

 private:
  TColorRef color_ = 0;
  gdi::HBRUSH brush_;
};

// The brush of a palette colour, made on first use.
inline gdi::HBRUSH PaletteColorBrush(TPaletteColor& color) {
  return color.Brush();
}

// One colour per screen element.
class TColorPalette {
 public:
  // Each colour := the scheme's colour of its element (its default when unset).
  void LoadScheme(const TColorScheme& scheme);
  TPaletteColor& operator[](int element) { return colors_[static_cast<size_t>(element)]; }
  TColorRef Color(int element) const { return colors_[static_cast<size_t>(element)].Color(); }

 private:
  std::array<TPaletteColor, kColorElementCount> colors_;
};

// The user's current scheme: the options' scheme text ("Colors2").
TColorScheme CurrentColorScheme();
// The shell installs what follows a reload of the palettes: every document window applies
// its view settings again. Returns the previous handler.
std::function<void()> SetColorSchemeAppliedHandler(std::function<void()> handler);

class TColorManager {
 public:
  // Makes the scheme palette from the current scheme and makes it active.
  TColorManager();
  TColorManager(const TColorManager&) = delete;
  TColorManager& operator=(const TColorManager&) = delete;

  // The print palette, made on first use.
  TColorPalette& DefaultPalette();
  TColorPalette& SchemePalette() { return *schemePalette_; }
  // The palette painting uses.
  TColorPalette& ActivePalette() { return *active_; }
  void UseSchemePalette() { active_ = schemePalette_.get(); }
  void UseDefaultPalette() { active_ = &DefaultPalette(); }

  // Reloads the scheme palette from the current scheme, makes the print palette anew when it
  // exists (so that system colours are read again) and calls the scheme-applied handler.
  void ApplyScheme();

  // "Auto" for the automatic colour, else the named colour's name, else "RGB(r,g,b)".
  static std::string ColorName(TColorRef color);

 private:
  std::unique_ptr<TColorPalette> schemePalette_;
  std::unique_ptr<TColorPalette> printPalette_;
  TColorPalette* active_;
};

// The process-wide colour manager, made on first use (start-up makes it after the font
// manager); FreeColorManager frees it at shut-down.
TColorManager& ColorManager();
void FreeColorManager();
// The colour manager has been made (and not freed since).
bool ColorManagerExists();

}  // namespace qv
