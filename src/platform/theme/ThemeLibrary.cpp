/*
 * Keeps the process-wide pointer to the theme library and answers with a do-nothing library while
 * none is installed. ThemeLibrary looks the pointer up at each call, so a reference taken earlier
 * still means the former library after a change. The pointer is not owned here: whoever installs a
 * library keeps it alive until it is replaced and no longer used.
 */
#include "platform/theme/ThemeLibrary.h"

namespace qv::theme {

namespace {

// No theme library on this platform: nothing loads, nothing is active, nothing opens.
class TAbsentThemeLibrary : public IThemeLibrary {
 public:
  bool Load() override { return false; }
  uint32_t CommonControlsVersion() override { return 0x00060000; }
  bool IsThemeActive() override { return false; }
  HTHEME OpenThemeData(HWND, std::u16string_view) override { return 0; }
  void CloseThemeData(HTHEME) override {}
  void DrawThemeBackground(HTHEME, gdi::HDC, int, int, const TRect&, const TRect*) override {}
  void DrawThemeText(HTHEME, gdi::HDC, int, int, std::u16string_view, uint32_t, uint32_t,
                     const TRect&) override {}
  void GetThemeBackgroundContentRect(HTHEME, gdi::HDC, int, int, const TRect& bounds,
                                     TRect& content) override {
    // The whole bounds count as content, so the caller's rectangle is always set.
    content = bounds;
  }
  void DrawThemeIcon(HTHEME, gdi::HDC, int, int, const TRect&, HIMAGELIST, int) override {}
  bool IsThemeBackgroundPartiallyTransparent(HTHEME, int, int) override { return false; }
  void DrawThemeParentBackground(HWND, gdi::HDC, const TRect&) override {}
};

TAbsentThemeLibrary& Absent() {
  static TAbsentThemeLibrary library;
  return library;
}

// Gives a reference to the pointer itself, through which SetThemeLibrary assigns.
IThemeLibrary*& Installed() {
  static IThemeLibrary* library = nullptr;
  return library;
}

}  // namespace

IThemeLibrary& ThemeLibrary() {
  IThemeLibrary* library = Installed();
  return library ? *library : Absent();
}

IThemeLibrary* SetThemeLibrary(IThemeLibrary* library) {
  IThemeLibrary* previous = Installed();
  Installed() = library;
  return previous;
}

}  // namespace qv::theme
