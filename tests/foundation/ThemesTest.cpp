#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Themes.h"

namespace qv {
namespace {

// A theme library that records what is opened, closed and drawn.
class TFakeThemeLibrary : public theme::IThemeLibrary {
 public:
  // SetThemeLibrary hands back the library it replaces, and the destructor reinstalls it. Locals
  // are destroyed in reverse order, so a services object declared after the fake goes away while
  // the fake is still installed.
  TFakeThemeLibrary() { previous_ = theme::SetThemeLibrary(this); }
  ~TFakeThemeLibrary() override { theme::SetThemeLibrary(previous_); }

  bool Load() override { return present; }
  uint32_t CommonControlsVersion() override { return controlsVersion; }
  bool IsThemeActive() override { return active; }
  theme::HTHEME OpenThemeData(theme::HWND, std::u16string_view name) override {
    opened.emplace_back(name);
    // The name is stored first, so the first handle is 101 and the second 102. A handle thus tells
    // which open call it came from and is never 0, the value the services give for no theme.
    return static_cast<theme::HTHEME>(100 + opened.size());
  }
  void CloseThemeData(theme::HTHEME h) override { closed.push_back(h); }
  void DrawThemeBackground(theme::HTHEME h, gdi::HDC, int part, int state, const TRect&,
                           const TRect*) override {
    drawn.push_back({h, part, state});
  }
  void DrawThemeText(theme::HTHEME h, gdi::HDC, int part, int state, std::u16string_view, uint32_t,
                     uint32_t, const TRect&) override {
    drawn.push_back({h, part, state});
  }
  void GetThemeBackgroundContentRect(theme::HTHEME, gdi::HDC, int, int, const TRect& b,
                                     TRect& c) override {
    // The one-unit inset makes the result differ from the bounds, so a test can tell that this
    // answer was passed on: {0, 0, 4, 4} gives {1, 1, 3, 3}.
    c = TRect{b.Left + 1, b.Top + 1, b.Right - 1, b.Bottom - 1};
  }
  void DrawThemeIcon(theme::HTHEME, gdi::HDC, int, int, const TRect&, theme::HIMAGELIST,
                     int) override {}
  bool IsThemeBackgroundPartiallyTransparent(theme::HTHEME, int part, int) override {
    return part == 4;  // group boxes
  }
  void DrawThemeParentBackground(theme::HWND, gdi::HDC, const TRect&) override { ++parentPaints; }

  struct Draw {
    theme::HTHEME Theme;
    int Part, State;
    // Lets whole vectors of recorded draws be compared in a single expectation.
    friend bool operator==(const Draw&, const Draw&) = default;
  };
  bool present = true;
  bool active = true;
  uint32_t controlsVersion = 0x00060000;
  std::vector<std::u16string> opened;
  std::vector<theme::HTHEME> closed;
  std::vector<Draw> drawn;
  int parentPaints = 0;

 private:
  theme::IThemeLibrary* previous_ = nullptr;
};

TEST(ThemeServices, WithoutTheLibraryThemesAreUnavailable) {
  TThemeServices services;  // the built-in library: nothing loads
  EXPECT_FALSE(services.LibraryLoaded());
  EXPECT_FALSE(services.ThemesActiveValue());
  EXPECT_FALSE(services.ThemesAvailable());
  EXPECT_EQ(services.ThemeHandle(teButton), 0u);
  EXPECT_FALSE(ThemesActive());
  // The nines make it visible that a failed query leaves the caller's rectangle untouched.
  TRect content{9, 9, 9, 9};
  EXPECT_FALSE(services.ElementContentRect(gdi::HDC(), {teEdit, 1, 1}, TRect{0, 0, 4, 4}, content));
  EXPECT_EQ(content, (TRect{9, 9, 9, 9}));
}

TEST(ThemeServices, ThemeDataIsOpenedLazilyAndClosedOnAThemeChange) {
  TFakeThemeLibrary library;
  TThemeServices services;
  EXPECT_TRUE(library.opened.empty());
  EXPECT_TRUE(services.ThemesAvailable());
  // Constructing the services opened nothing. Asking for availability has to try a real theme
  // class, and the one it opens is "button".
  EXPECT_EQ(library.opened, std::vector<std::u16string>{u"button"});
  EXPECT_TRUE(services.ThemesAvailable());  // already open
  services.DrawElement(gdi::HDC(), TThemeServices::ToolbarElement(3), TRect{}, nullptr);
  services.DrawElementText(gdi::HDC(), TThemeServices::ButtonElement(2), u"OK", TRect{}, 0, 0);
  EXPECT_EQ(library.opened, (std::vector<std::u16string>{u"button", u"toolbar"}));
  // The toolbar was the second class opened, so its draw carries handle 102, while the button text
  // reuses 101 from the availability query.
  EXPECT_EQ(library.drawn, (std::vector<TFakeThemeLibrary::Draw>{{102, 1, 3}, {101, 1, 2}}));
  TRect content;
  EXPECT_TRUE(
      services.ElementContentRect(gdi::HDC(), {teButton, 1, 1}, TRect{0, 0, 4, 4}, content));
  EXPECT_EQ(content, (TRect{1, 1, 3, 3}));

  int changes = 0;
  services.OnThemeChange = [&](TThemeServices&) { ++changes; };
  // Changing the flag imitates the user switching styles off; ApplyThemeChange is what makes the
  // services take notice.
  library.active = false;
  services.ApplyThemeChange();
  EXPECT_EQ(changes, 1);
  // Both open handles are closed, in the order they were opened, so none from before the change
  // stays in use.
  EXPECT_EQ(library.closed, (std::vector<theme::HTHEME>{101, 102}));
  EXPECT_FALSE(services.ThemesAvailable());
  services.DrawElement(gdi::HDC(), TThemeServices::ButtonElement(1), TRect{}, nullptr);
  // With styles off, DrawElement neither opens a class nor reaches the library, so both counts
  // stay at 2.
  EXPECT_EQ(library.opened.size(), 2u);  // nothing opened while styles are off
  EXPECT_EQ(library.drawn.size(), 2u);

  library.active = true;
  services.ApplyThemeChange();
  EXPECT_TRUE(services.ThemesAvailable());
  // Only one class is opened again, although two had been open before the change; the other waits
  // until something asks for it.
  EXPECT_EQ(library.opened.size(), 3u);  // reopened on demand
}

TEST(ThemeServices, StylesOffOrOldCommonControlsMakeThemesUnavailable) {
  {
    // Each case has its own block, so one fake is uninstalled before the next one is installed.
    TFakeThemeLibrary library;
    library.active = false;
    TThemeServices services;
    EXPECT_FALSE(services.ThemesAvailable());
    EXPECT_EQ(services.ThemeHandle(teWindow), 0u);
    EXPECT_TRUE(library.opened.empty());
  }
  {
    TFakeThemeLibrary library;
    // This is one below the fake's default version. Styles still count as active, but themes are
    // unavailable, so the two answers must not be treated as the same.
    library.controlsVersion = 0x0005FFFF;
    TThemeServices services;
    EXPECT_TRUE(services.ThemesActiveValue());
    EXPECT_FALSE(services.CommonControls6());
    EXPECT_FALSE(services.ThemesAvailable());
  }
  {
    TFakeThemeLibrary library;
    TThemeServices services;
    // Valid classes run from 0 to kThemeClassCount - 1. An index just outside either end gives
    // handle 0 without asking the library for anything.
    EXPECT_EQ(services.ThemeHandle(-1), 0u);
    EXPECT_EQ(services.ThemeHandle(kThemeClassCount), 0u);
    EXPECT_TRUE(library.opened.empty());
  }
}

TEST(ThemeServices, ParentBackgroundOnlyBehindTransparentElementsWhenAsked) {
  TFakeThemeLibrary library;
  TThemeServices services;
  const TThemedElementDetails push = TThemeServices::ButtonElement(1);
  // Detail 22 maps to part 4, the part the fake calls partially transparent, whereas detail 1 maps
  // to part 1, which it calls opaque.
  const TThemedElementDetails group = TThemeServices::ButtonElement(22);
  services.PaintParentBackground(1, gdi::HDC(), &push, true, TRect{});
  EXPECT_EQ(library.parentPaints, 0);
  services.PaintParentBackground(1, gdi::HDC(), &group, true, TRect{});
  EXPECT_EQ(library.parentPaints, 1);
  // Transparency matters only when the flag is true and details are given. Without the flag, or
  // with null details, the parent is painted regardless, which takes the count from 1 to 3.
  services.PaintParentBackground(1, gdi::HDC(), &push, false, TRect{});
  services.PaintParentBackground(1, gdi::HDC(), nullptr, true, TRect{});
  EXPECT_EQ(library.parentPaints, 3);
}

TEST(ThemeServices, ElementTables) {
  struct Case {
    int Detail;
    TThemedElementDetails Button;
  };
  // The state is the detail's place within its part's run: 1 to 5 for part 1, 6 to 13 for part 2,
  // 14 to 21 for part 3, and 22 and 23 for part 4. So 13 gives 13 - 6 + 1 = 8. Outside these runs
  // the part is 0 and the state is the detail plus one: 24 gives 25 and -3 gives -2.
  const Case cases[] = {
      {1, {teButton, 1, 1}},   {5, {teButton, 1, 5}},   {6, {teButton, 2, 1}},
      {13, {teButton, 2, 8}},  {14, {teButton, 3, 1}},  {21, {teButton, 3, 8}},
      {22, {teButton, 4, 1}},  {23, {teButton, 4, 2}},  {0, {teButton, 0, 1}},
      {24, {teButton, 0, 25}}, {-3, {teButton, 0, -2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TThemeServices::ButtonElement(c.Detail), c.Button) << c.Detail;
  EXPECT_EQ(TThemeServices::ToolbarElement(1), (TThemedElementDetails{teToolBar, 1, 1}));
  EXPECT_EQ(TThemeServices::ToolbarElement(4), (TThemedElementDetails{teToolBar, 1, 4}));
  // Toolbar details 1 to 4 are states of part 1. The others follow the same rule as for buttons:
  // part 0 and the detail plus one.
  EXPECT_EQ(TThemeServices::ToolbarElement(5), (TThemedElementDetails{teToolBar, 0, 6}));
  EXPECT_EQ(TThemeServices::ToolbarElement(0), (TThemedElementDetails{teToolBar, 0, 1}));
  EXPECT_EQ(ThemeClassName(teStatus), u"status");
  EXPECT_TRUE(ThemeClassName(9).empty());
}

}  // namespace
}  // namespace qv
