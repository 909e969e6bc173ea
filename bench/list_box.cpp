// Adding 10,000 items to a sorted list box (TListBox.Items.Add, in an order made by a fixed
// seed, through the window's binary search in the comparison locale), against the same items
// added to an unsorted list box in the same run. Counters: sorted_s and unsorted_s (seconds
// for the 10,000 adds) and ratio (sorted / unsorted). Goal: sorted_s under 0.5. Items are adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ListBoxes.h"
#include "platform/window/Window.h"

namespace {

namespace win = qv::win;

constexpr int kListBoxBenchItems = 10000;

// Words of 4 to 11 letters, mixed case, from a fixed seed.
const std::vector<std::string>& ListBoxBenchWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 16;
    };
    for (int i = 0; i < kListBoxBenchItems; ++i) {
      std::string w(4 + next() % 8, 'a');
      for (char& c : w) c = static_cast<char>((next() % 4 == 0 ? 'A' : 'a') + next() % 26);
      out.push_back(std::move(w));
    }
    return out;
  }();
  return words;
}

struct TListBoxBench {
  qv::TListBox* Sorted = nullptr;
  qv::TListBox* Unsorted = nullptr;
};

TListBoxBench& ListBoxBench() {
  static TListBoxBench bench = [] {
    TListBoxBench b;
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "BenchListBoxHost";
    win::RegisterClassA(wc);
    const win::HWND host = win::CreateWindowExA(0, "BenchListBoxHost", "", win::WS_POPUP | win::WS_VISIBLE, 0,
                                                0, 400, 300, win::HWND(), 0, 0, nullptr);
    for (qv::TListBox** list : {&b.Sorted, &b.Unsorted}) {
      *list = new qv::TListBox(nullptr);  // lives as long as the program
      (*list)->SetBounds(0, 0, 150, 200);
      (*list)->SetParentWindow(host);
      (*list)->HandleNeeded();
    }
    b.Sorted->SetSorted(true);
    return b;
  }();
  return bench;
}

double FillListBox(qv::TListBox* list) {
  using Clock = std::chrono::steady_clock;
  list->Items()->Clear();
  const auto start = Clock::now();
  for (const std::string& w : ListBoxBenchWords()) list->Items()->Add(w);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ListBoxSortedAdds(benchmark::State& state) {
  TListBoxBench& b = ListBoxBench();
  double sortedSeconds = 0, unsortedSeconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    sortedSeconds += FillListBox(b.Sorted);
    unsortedSeconds += FillListBox(b.Unsorted);
    ++rounds;
  }
  if (rounds > 0 && unsortedSeconds > 0) {
    state.counters["sorted_s"] = sortedSeconds / static_cast<double>(rounds);
    state.counters["unsorted_s"] = unsortedSeconds / static_cast<double>(rounds);
    state.counters["ratio"] = sortedSeconds / unsortedSeconds;
  }
  state.SetItemsProcessed(state.iterations() * kListBoxBenchItems * 2);
}
BENCHMARK(BM_ListBoxSortedAdds)->Unit(benchmark::kMillisecond);

}  // namespace
