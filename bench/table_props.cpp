// Opening Table Properties on a table of 1,000 rows of 20 cells, the caret in the first cell:
// the form made with its six pages and filled once (derived values, columns, the border
// painter's summaries over the whole table's neighbours and its picture), on the headless
// window system. Reported: milliseconds per opening (the goal is under 100 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dialogs/TableProps.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;

std::vector<TRowFormat> TableOfRows(int32_t rows, int32_t cells) {
  std::vector<TRowFormat> result(static_cast<size_t>(rows));
  for (TRowFormat& row : result) {
    row.PaddingLeft = row.PaddingRight = 108;
    row.CellCount = cells;
    for (int32_t c = 0; c < cells; ++c) {
      row.Cells[static_cast<size_t>(c)].RightEdge = (c + 1) * 450;
      for (TTableBorder& b : row.Cells[static_cast<size_t>(c)].Borders) b = BorderOf(10, 1, kAutoColor);
    }
  }
  return result;
}

void BM_OpenTableProperties(benchmark::State& state) {
  static bench::TBenchWindowSystem* windows = new bench::TBenchWindowSystem;  // lives as long as the program
  (void)windows;
  const std::vector<TRowFormat> rows = TableOfRows(1000, 20);
  int32_t columns = 0;
  for (auto _ : state) {
    TTablePropsModel model(rows, rows);
    model.AvailableWidth = 9360;
    model.SelectCells({TCellRef{0, 0}});
    auto form = std::make_unique<TTablePropsForm>(nullptr, nullptr, std::move(model));
    form->UpdateControls(nullptr);
    columns = static_cast<int32_t>(form->Model.Columns().size());
    benchmark::DoNotOptimize(form->Summary);
  }
  state.counters["columns"] = columns;
  if (columns != 20) state.SkipWithError("the table's columns were not found");
}
BENCHMARK(BM_OpenTableProperties)->Unit(benchmark::kMillisecond);

}  // namespace
