// The idle program: the program's run (RunMainBlock) on the headless window system with the
// real clock, the main window with its bars, status bar and one empty document with its caret
// blinking, then the message loop left alone for 5 s. Reported: the
// process's CPU time over those 5 s (cpu_ms; the goal is under 10 ms, 0.2 % of a core), the
// loop's steps and the presents meanwhile (the caret's blinks).
// Settings live in a scratch folder that goes at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/content/ContentServices.h"
#include "document/editing/Editing.h"
#include "document/layout/DocLayout.h"
#include "document/layout/EditView.h"
#include "document/layout/Layout.h"
#include "document/layout/LayoutObjects.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "document/structure/DocTextUnits.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/pictures/PictureFormats.h"
#include "foundation/KeyState.h"
#include "foundation/MenuData.h"
#include "foundation/LocaleInfo.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/WindowBackend.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"
#include "shell/ProgramBlock.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace {

using namespace qv;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct TIdleFigures {
  double CpuMs = 0;
  int64_t Steps = 0;
  size_t Presents = 0;
};

// The run's parts: the toolbars, the dispatcher and its start-up document; the loop's idle
// stretch is measured where the run registers the system keys, right before its loop, and
// the main window closed after it.
class TIdleProgram : public IProgramParts {
 public:
  TIdleProgram(win::THeadlessBackend& backend, TIdleFigures& figures) : backend_(backend), figures_(figures) {}
  void CreateToolbarManager() override {
    InitToolbarUnit();
    qv::CreateToolbarManager();
  }
  void SetToolbarImageSize() override {
    LoadToolbarSettings();
    SetToolbarImageSizeFromSettings();
  }
  void FreeToolbarManager() override {
    DoneToolbarUnit();
    qv::FreeToolbarManager();
  }
  void CreateDispatcher() override { CreateDocDispatcher(); }
  void DispatcherStartUp() override { RunDispatcherStartUp(); }
  void FreeDispatcher() override { FreeDocDispatcher(); }
  void LoadOptions() override {
    IProgramParts::LoadOptions();
    Options().Internal.RunCount = 1;  // no first-run question
  }
  void SaveOptions() override {}
  void RegisterSystemKeys() override {
    TApp* app = Application();
    TMainForm* form = GetMainForm();
    if (!app || !form) return;
    // One document open (a new one when start-up opened none), then start-up's own work: the
    // deferred start-up message, the first paints and refreshes.
    if (TDocDispatcher* dispatcher = GetDocDispatcher(); dispatcher && !GetActiveDoc()) dispatcher->NewDefaultDocument();
    RunFor(*app, 1000);
    // The window manager of a desktop activates the main window, and the document window takes
    // the focus with its blinking caret: nobody does that on the headless window system.
    win::SetForegroundWindow(form->Handle());
    if (TDoc* doc = GetActiveDoc(); doc && doc->Window)
      if (auto* docForm = dynamic_cast<TDocForm*>(doc->Window); docForm && docForm->HandleAllocated()) {
        win::SetFocus(form->Handle());
        win::SetFocus(docForm->Handle());
      }
    RunFor(*app, 100);
    const double cpu = ProcessCpuMs();
    const size_t presents = backend_.Presents.size();
    figures_.Steps = RunFor(*app, 5000);
    figures_.CpuMs = ProcessCpuMs() - cpu;
    figures_.Presents = backend_.Presents.size() - presents;
    form->Close();
  }

 private:
  // Loop steps for ms of the real clock; gives their number. A thread timer of the stretch's
  // length ends the last wait (an idle program has nothing else due).
  static int64_t RunFor(TApp& app, int32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const uintptr_t timer = win::SetTimer(win::HWND(), 0, static_cast<win::UINT>(ms + 2), nullptr);
    int64_t steps = 0;
    for (; !app.Terminated() && std::chrono::steady_clock::now() < end; ++steps) app.HandleMessage();
    win::KillTimer(win::HWND(), timer);
    return steps;
  }
  win::THeadlessBackend& backend_;
  TIdleFigures& figures_;
};

void BM_IdleLoopCpu(benchmark::State& state) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qv-idle-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);

  auto owned = std::make_unique<win::THeadlessBackend>(TSize{1600, 1000}, true);
  win::THeadlessBackend& backend = *owned;
  win::SetWindowBackend(std::move(owned));
  TIdleFigures figures;
  for (auto _ : state) {
    // What the program's entry starts before its run, on the headless window system.
    SetScreenSizeSource([] { return win::WindowBackend().ScreenSize(); });
    const TSize screen = win::WindowBackend().ScreenSize();
    gdi::SetScreenMetrics(screen.cx, screen.cy, win::WindowBackend().PixelsPerInch());
    SetTickSource(&win::GetTickCount);
    static const std::vector<const TClassInfo*> formClasses = [] {
      std::vector<const TClassInfo*> all;
      for (auto list : {ControlClasses(), DocWindowClasses()}) all.insert(all.end(), list.begin(), list.end());
      return all;
    }();
    SetControlClasses(formClasses);
    FoundationInitialization();
    ControlsStartup();
    InstallMessageBoxHooks();
    RegisterEditingWorkers();
    SetParLayout(&LineLayout());
    SetDocLayout(&DocumentLayout());
    SetEditView(&LayoutEditView());
    SetLayoutObjects(&PictureLayoutObjects());
    SetEditContent(&ContentServices());
    SetPasteServices(&ContentPasteServices());
    RegisterPictureFormats();
    // The program's services that a document needs: reading its template, its styles and the
    // fonts of its text.
    fonts::InstallFontRenderer();
    IDocumentIO* previousIO = SetDocumentIO(&FormatsDocumentIO());
    IDocStyles* previousStyles = SetDocStyles(&StyleManagerDocStyles());
    IDocTextUnits* previousUnits = SetDocTextUnits(&StructureDocTextUnits());
    InstallHotKeyManager();
    auto manager = std::make_unique<TCommandManager>();
    InstallCommandManager(manager.get());
    TIdleProgram parts(backend, figures);
    RunMainBlock(parts);
    InstallCommandManager(nullptr);
    manager.reset();
    FreeHotKeys();
    SetDocTextUnits(previousUnits);
    SetDocStyles(previousStyles);
    SetDocumentIO(previousIO);
    SetControlHelpers(nullptr);
    SetKeyState(nullptr);
    ControlsFinalization();
    FoundationFinalization();
  }
  win::SetWindowBackend(nullptr);
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  state.counters["cpu_ms"] = figures.CpuMs;
  state.counters["loop_steps"] = static_cast<double>(figures.Steps);
  state.counters["presents"] = static_cast<double>(figures.Presents);
  state.SetLabel("5 s idle, goal under 10 ms of CPU");
}
BENCHMARK(BM_IdleLoopCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
