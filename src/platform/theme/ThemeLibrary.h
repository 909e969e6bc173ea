// The theme library that draws controls in the desktop's visual style, loaded at run time when
// present. No such library exists on Linux: the built-in library reports "not loaded", so
// themes are unavailable and controls draw the classic way. Tests install their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv::theme {

using HTHEME = uintptr_t;      // theme data of one class, 0 = none
using HWND = uint32_t;         // a window handle (0 = none)
using HIMAGELIST = uintptr_t;  // an image list

class IThemeLibrary {
 public:
  virtual ~IThemeLibrary() = default;
  // Loads the library and resolves its entry points; false when it is not there.
  virtual bool Load() = 0;
  // The version of the common controls, major in the high 16 bits, minor in the low.
  virtual uint32_t CommonControlsVersion() = 0;

  virtual bool IsThemeActive() = 0;
  virtual HTHEME OpenThemeData(HWND window, std::u16string_view classList) = 0;
  virtual void CloseThemeData(HTHEME theme) = 0;
  virtual void DrawThemeBackground(HTHEME theme, gdi::HDC dc, int part, int state,
                                   const TRect& rect, const TRect* clip) = 0;
  virtual void DrawThemeText(HTHEME theme, gdi::HDC dc, int part, int state,
                             std::u16string_view text, uint32_t flags, uint32_t flags2,
                             const TRect& rect) = 0;
  virtual void GetThemeBackgroundContentRect(HTHEME theme, gdi::HDC dc, int part, int state,
                                             const TRect& bounds, TRect& content) = 0;
  virtual void DrawThemeIcon(HTHEME theme, gdi::HDC dc, int part, int state, const TRect& rect,
                             HIMAGELIST images, int index) = 0;
  virtual bool IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state) = 0;
  virtual void DrawThemeParentBackground(HWND window, gdi::HDC dc, const TRect& rect) = 0;
};

// The process-wide library: the built-in one (never loads, common controls 6.0) unless a test
// installed another. SetThemeLibrary returns the previous one; nullptr restores the built-in.
IThemeLibrary& ThemeLibrary();
IThemeLibrary* SetThemeLibrary(IThemeLibrary* library);

}  // namespace qv::theme
