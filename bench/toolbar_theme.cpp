// The first draw of the default toolbars' pictures with the desktop's icon theme: a fresh
// theme lookup and no pictures kept, then the strip built at the normal size (the theme's
// pictures read, decoded and copied in) and every default button's picture drawn. Against the
// same with no theme (our own art only), in the same run. Goal: under 30 ms with the theme.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "foundation/ThemePictures.h"
#include "formats/pictures/PNG.h"
#include "platform/desktop/IconTheme.h"
#include "platform/window/Window.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace {

using namespace qv;

struct TThemeBenchSetup {
  TThemeBenchSetup() {
    win::InstallHeadlessBackend();
    if (!FileFormats().FindByExtension("png")) FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    CreateToolbarManager();
    for (const TToolbarInfo& t : ToolbarTables().Toolbars)
      for (int32_t id : t.Commands)
        if (id != 150100 && id != 150101 && !IsToolbarComboCommand(id)) Buttons.push_back(id);
  }
  std::vector<int32_t> Buttons;
};

TThemeBenchSetup& ThemeBench() {
  static TThemeBenchSetup setup;
  return setup;
}

// A fresh lookup over the desktop's folders (with the theme the desktop would pick), or one
// that finds nothing.
void FreshThemes(bool withTheme) {
  auto themes = std::make_unique<desktop::TIconThemes>(withTheme ? desktop::DefaultIconBaseFolders()
                                                                 : std::vector<std::string>{});
  themes->ChooseTheme({});
  desktop::SetIconThemes(std::move(themes));
  ClearThemePictureCache();
}

void DrawAllButtons(const std::vector<int32_t>& buttons) {
  SetToolbarImageSize(false, 1);
  TBitmap image;
  for (int32_t id : buttons) DrawToolbarImage(id, image);
  benchmark::DoNotOptimize(image.WidthValue());
}

void BM_FirstToolbarDrawWithTheme(benchmark::State& state) {
  TThemeBenchSetup& setup = ThemeBench();
  FreshThemes(true);
  if (desktop::IconThemes().Theme() == "hicolor") {
    state.SkipWithError("no icon theme installed (tango-icon-theme)");
    desktop::SetIconThemes(nullptr);
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    FreshThemes(true);
    state.ResumeTiming();
    DrawAllButtons(setup.Buttons);
  }
  desktop::SetIconThemes(nullptr);
  ClearThemePictureCache();
}
BENCHMARK(BM_FirstToolbarDrawWithTheme)->Unit(benchmark::kMillisecond);

void BM_FirstToolbarDrawOwnArtBaseline(benchmark::State& state) {
  TThemeBenchSetup& setup = ThemeBench();
  for (auto _ : state) {
    state.PauseTiming();
    FreshThemes(false);
    state.ResumeTiming();
    DrawAllButtons(setup.Buttons);
  }
  desktop::SetIconThemes(nullptr);
  ClearThemePictureCache();
}
BENCHMARK(BM_FirstToolbarDrawOwnArtBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
