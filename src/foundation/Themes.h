// TThemeServices: whether controls can draw in the desktop's visual style, and the themed
// drawing calls they use when they can. Where the theme library is missing (always on Linux)
// themes are unavailable and controls take their classic drawing paths.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/theme/ThemeLibrary.h"

namespace qv {

// Theme element classes.
inline constexpr int teButton = 0;
inline constexpr int teEdit = 1;
inline constexpr int teStatus = 2;
inline constexpr int teToolBar = 3;
inline constexpr int teWindow = 4;
inline constexpr int kThemeClassCount = 5;

// The class name of an element class ("button", "edit", ...), empty for an unknown index.
std::u16string_view ThemeClassName(int classIndex);

struct TThemedElementDetails {
  int Element = teButton;  // class index
  int Part = 0;
  int State = 0;
  friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

// The theme library is loaded and reports its styles switched on.
bool ThemesActive();

class TThemeServices {
 public:
  TThemeServices();
  virtual ~TThemeServices();
  TThemeServices(const TThemeServices&) = delete;
  TThemeServices& operator=(const TThemeServices&) = delete;

  std::function<void(TThemeServices&)> OnThemeChange;
  virtual void DoThemeChange();

  bool LoadThemeLibrary();
  // Closes the open theme data when themes were on, then reads whether they are on now.
  void UpdateThemes();
  // On the system's theme-change message: UpdateThemes, then DoThemeChange.
  void ApplyThemeChange();
  // Library loaded, themes active, common controls 6 and the "button" data opens.
  bool ThemesAvailable();
  bool ThemesActiveValue() const { return themesActive_; }
  bool CommonControls6() const { return commonControls6_; }
  bool LibraryLoaded() const { return libraryLoaded_; }
  // The class's theme data, opened when themes are active and it is not open yet; 0 if none.
  theme::HTHEME ThemeHandle(int classIndex);
  void CloseThemes();

  void DrawElement(gdi::HDC dc, const TThemedElementDetails& details, const TRect& rect,
                   const TRect* clip);
  // False (content untouched) without theme data for the element's class.
  bool ElementContentRect(gdi::HDC dc, const TThemedElementDetails& details, const TRect& bounds,
                          TRect& content);
  void DrawElementIcon(gdi::HDC dc, const TThemedElementDetails& details, const TRect& rect,
                       theme::HIMAGELIST images, int index);
  void DrawElementText(gdi::HDC dc, const TThemedElementDetails& details, std::u16string_view text,
                       const TRect& rect, uint32_t flags, uint32_t flags2);
  // With onlyIfTransparent and an element: only when that element is partly transparent.
  void PaintParentBackground(theme::HWND window, gdi::HDC dc, const TThemedElementDetails* details,
                             bool onlyIfTransparent, const TRect& rect);

  static TThemedElementDetails ButtonElement(int detail);
  static TThemedElementDetails ToolbarElement(int detail);

 private:
  bool commonControls6_ = false;
  bool themesActive_ = false;
  theme::HTHEME handles_[kThemeClassCount] = {};
  bool libraryLoaded_ = false;
};

// The process-wide instance, made on first use.
TThemeServices& ThemeServices();

}  // namespace qv
