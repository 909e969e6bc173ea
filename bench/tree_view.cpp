// A tree view with 10,000 nodes (100 top-level nodes of 99 children each): inserting them
// inside one BeginUpdate/EndUpdate, then one re-creation of the window with them (the nodes
// written to the memory stream and read back into the new window, as a style change does).
// Counters: insert_s (goal: under 0.2) and recreate_s (goal: under 0.5), seconds each.
// Items are nodes inserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "framework/TreeViews.h"
#include "platform/window/Window.h"

namespace {

namespace win = qv::win;

constexpr int kTreeBenchTops = 100;
constexpr int kTreeBenchChildren = 99;

qv::TTreeView& TreeBenchView() {
  static qv::TTreeView* view = [] {
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "BenchTreeViewHost";
    win::RegisterClassA(wc);
    const win::HWND host = win::CreateWindowExA(0, "BenchTreeViewHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                                400, 300, win::HWND(), 0, 0, nullptr);
    auto* v = new qv::TTreeView(nullptr);  // lives as long as the program
    v->SetBounds(0, 0, 200, 280);
    v->SetParentWindow(host);
    v->HandleNeeded();
    return v;
  }();
  return *view;
}

void BM_TreeViewInsertAndRecreate(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  qv::TTreeView& view = TreeBenchView();
  double insertSeconds = 0, recreateSeconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    view.Items()->Clear();
    const auto start = Clock::now();
    view.Items()->BeginUpdate();
    for (int t = 0; t < kTreeBenchTops; ++t) {
      qv::TTreeNode* top = view.Items()->AddChild(nullptr, "folder " + std::to_string(t));
      for (int c = 0; c < kTreeBenchChildren; ++c) view.Items()->AddChild(top, "item " + std::to_string(c));
    }
    view.Items()->EndUpdate();
    const auto inserted = Clock::now();
    view.RecreateWnd();
    const auto recreated = Clock::now();
    insertSeconds += std::chrono::duration<double>(inserted - start).count();
    recreateSeconds += std::chrono::duration<double>(recreated - inserted).count();
    ++rounds;
    if (view.Items()->GetCount() != kTreeBenchTops * (kTreeBenchChildren + 1)) state.SkipWithError("nodes lost");
  }
  if (rounds > 0) {
    state.counters["insert_s"] = insertSeconds / static_cast<double>(rounds);
    state.counters["recreate_s"] = recreateSeconds / static_cast<double>(rounds);
  }
  state.SetItemsProcessed(state.iterations() * kTreeBenchTops * (kTreeBenchChildren + 1));
}
BENCHMARK(BM_TreeViewInsertAndRecreate)->Unit(benchmark::kMillisecond);

}  // namespace
