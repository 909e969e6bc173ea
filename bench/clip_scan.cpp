// Rescanning the clip library, which the program does whenever it becomes active: 10,000
// clips in 100 folders (a top folder each, with a subfolder of half its clips), first with
// nothing changed (result 0, the old tree kept), then with one clip touched between scans
// (result 1, the clip lists moved into the old tree). The goal for the unchanged rescan is
// under 50 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "panels/ClipLibrary.h"

namespace {

class TClipTree {
 public:
  TClipTree() {
    std::string templ = "/tmp/qv-clip-scan-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    base_ = templ;
    library_ = base_ + "/Clip Library";
    ::mkdir(library_.c_str(), 0700);
    for (int f = 0; f < 100; ++f) {
      const std::string folder = library_ + "/Folder " + std::to_string(f);
      ::mkdir(folder.c_str(), 0700);
      ::mkdir((folder + "/Sub").c_str(), 0700);
      for (int c = 0; c < 100; ++c) {
        const std::string name = (c % 2 ? folder + "/Sub" : folder) + "/Clip " + std::to_string(c) + ".rtf";
        if (FILE* file = std::fopen(name.c_str(), "w")) std::fclose(file);
      }
    }
    touched_ = library_ + "/Folder 50/Clip 10.rtf";
  }
  ~TClipTree() {
    ::nftw(base_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p), 0; }, 32,
           FTW_DEPTH | FTW_PHYS);
  }
  const std::string& Library() const { return library_; }
  void TouchOne() {
    static int64_t seconds = 1700000000;
    seconds += 7;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, touched_.c_str(), times, 0);
  }

 private:
  std::string base_, library_, touched_;
};

void BM_ClipRescanUnchanged(benchmark::State& state) {
  TClipTree tree;
  qv::TClipLibrary library(tree.Library());
  library.Refresh();
  int result = 0;
  for (auto _ : state) result = library.Refresh();
  if (result != 0) state.SkipWithError("an unchanged library rescanned with a change");
  state.counters["clips"] = 10000;
}
BENCHMARK(BM_ClipRescanUnchanged)->Unit(benchmark::kMillisecond);

void BM_ClipRescanOneTouched(benchmark::State& state) {
  TClipTree tree;
  qv::TClipLibrary library(tree.Library());
  library.Refresh();
  int result = 1;
  for (auto _ : state) {
    state.PauseTiming();
    tree.TouchOne();
    state.ResumeTiming();
    result = library.Refresh();
    if (result != 1) break;
  }
  if (result != 1) state.SkipWithError("a touched clip was not seen");
}
BENCHMARK(BM_ClipRescanOneTouched)->Unit(benchmark::kMillisecond);

}  // namespace
