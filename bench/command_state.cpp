// The interface refresh asks every visible command whether it is available and what its
// state is. Measured here over the commands of the main menu and of every command category
// (the toolbars' commands come from the categories until the toolbar table exists), on a
// 1,000-paragraph document with a selection of 50 ranges. The baseline walks the same ids
// and reads one attribute of the current format each, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "foundation/MenuData.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"

namespace {

using namespace qv;

class TBenchCommandShell : public ICommandShell {
 public:
  TDoc* ActiveDoc() override { return Doc; }
  std::vector<TDoc*> Documents() override { return {Doc}; }
  TDoc* Doc = nullptr;
};

void CollectMenuIds(const TMenuDataItem& item, std::vector<int32_t>& ids) {
  if (item.Tag > 0) ids.push_back(item.Tag);
  for (const TMenuDataItem& sub : item.Items) CollectMenuIds(sub, ids);
}

struct TBenchState {
  std::unique_ptr<TDoc> Doc;
  TBenchCommandShell Shell;
  std::unique_ptr<TCommandManager> Manager;
  std::vector<int32_t> Ids;
};

TBenchState& State() {
  static TBenchState s = [] {
    TBenchState s;
    s.Doc = std::make_unique<TDoc>(true);
    test::TDocBuilder b;
    for (int32_t p = 0; p < 1000; ++p)
      b.Par("Paragraph " + std::to_string(p) + " of the benchmark, with a few words in it.");
    b.Build(*s.Doc);
    TCompoundFragment& selection = *s.Doc->Selection;
    selection.SetCount(50);
    for (int32_t r = 0; r < 50; ++r) MakeDocRange(r * 20, 0, r * 20 + 2, 5, selection.Range(r));
    s.Shell.Doc = s.Doc.get();
    s.Manager = std::make_unique<TCommandManager>();
    TMenuDataItem main;
    LoadMenuItemsInto(main, "MAIN");
    CollectMenuIds(main, s.Ids);
    for (int32_t c = 0; c < CategoryCount(); ++c)
      for (int32_t id : CategoryCommands(c)) s.Ids.push_back(id);
    return s;
  }();
  return s;
}

void BM_IsCommandEnabledAll(benchmark::State& state) {
  TBenchState& s = State();
  ICommandShell* previous = SetCommandShell(&s.Shell);
  for (auto _ : state) {
    int32_t enabled = 0;
    for (int32_t id : s.Ids) enabled += s.Manager->IsCommandEnabled(id) ? 1 : 0;
    benchmark::DoNotOptimize(enabled);
  }
  SetCommandShell(previous);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.Ids.size()));
}
BENCHMARK(BM_IsCommandEnabledAll);

void BM_GetCommandStateAll(benchmark::State& state) {
  TBenchState& s = State();
  ICommandShell* previous = SetCommandShell(&s.Shell);
  for (auto _ : state) {
    int32_t on = 0;
    for (int32_t id : s.Ids) on += s.Manager->GetCommandState(id) == csOn ? 1 : 0;
    benchmark::DoNotOptimize(on);
  }
  SetCommandShell(previous);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.Ids.size()));
}
BENCHMARK(BM_GetCommandStateAll);

void BM_ReadFormatPerId_Baseline(benchmark::State& state) {
  TBenchState& s = State();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t id : s.Ids) sum += s.Doc->CurrentParFormat[static_cast<size_t>(id % kParAttrCount)];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.Ids.size()));
}
BENCHMARK(BM_ReadFormatPerId_Baseline);

}  // namespace
