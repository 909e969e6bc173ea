// Copying and pasting a selection of about 200 pages: 4,000 paragraphs of some 60 words with
// bold and italic runs and a small table every 200 paragraphs, read from RTF. "Copy" renders
// the whole main text to the in-memory clipboard (the container, RTF and the two text
// formats); "Paste" pastes that clipboard into an empty document with a window, as one
// operation, and undoes it; "MoveParagraph" moves the first paragraph to the end and back.
// Bytes per second count the RTF on the clipboard.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/Deletion.h"
#include "document/editing/Paste.h"
#include "document/model/FontManager.h"
#include "formats/rtf/DocumentIO.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/fonts/FakeFonts.h"

namespace {

using namespace qv;

// The seed is fixed, so every call with the same count returns the same bytes and runs stay
// comparable.
std::string LongRtf(int32_t paragraphs) {
  static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                       "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}\\f0 ";
  uint32_t seed = 7;
  for (int32_t p = 0; p < paragraphs; ++p) {
    // Every 200th paragraph becomes a table row instead of text: p = 199, 399 and so on. For 4,000
    // that makes 20 tables and 3,980 text paragraphs, with a table last.
    if (p % 200 == 199) {
      rtf += "\\trowd\\cellx3000\\cellx6000\\cellx9000\\intbl one\\cell two\\cell three\\cell\\row\\pard ";
      continue;
    }
    for (int32_t w = 0; w < 60; ++w) {
      // Unsigned arithmetic wraps, which this generator relies on. The low bits of such a sequence
      // repeat quickly, so r takes 15 bits from the upper half.
      seed = seed * 1103515245u + 12345u;
      const uint32_t r = (seed >> 16) & 0x7FFF;
      // Both groups open and close around the same word, so the braces stay balanced. With r =
      // 391, a multiple of 17 and 23, the output is {\b {\i elit}}, as 391 % 12 is 7.
      if (r % 17 == 0) rtf += "{\\b ";
      if (r % 23 == 0) rtf += "{\\i ";
      rtf += kWords[r % 12];
      if (r % 23 == 0) rtf += "}";
      if (r % 17 == 0) rtf += "}";
      rtf += " ";
    }
    rtf += "\\par ";
  }
  return rtf + "}";
}

// Swaps process-wide services for its own while it lives and puts the previous ones back at the
// end, so instances must be nested, not interleaved.
class TPasteBench {
 public:
  TPasteBench() {
    // Each benchmark builds its own fixture, but the static initialiser registers the workers only
    // once per process.
    static bool registered = [] {
      RegisterPasteWorkers();
      RegisterDeletionWorkers();
      return true;
    }();
    (void)registered;
    constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fakeFonts_.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    previousFonts_ = FontManager();
    SetFontManager(fonts_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    previousBoard_ = clip::SetClipboard(&board_);
    previousManager_ = SetClipboardManager(&manager_);
    source_ = std::make_unique<TDoc>(false);
    LoadRtfFromMemory(*source_, LongRtf(4000));
    const int32_t last = source_->MainLastParagraph();
    source_->Selection->SetSingle(0, 0, last, source_->ParLength(last) - 1);
  }
  ~TPasteBench() {
    // The document goes first, while the services it was loaded under are still installed. Left to
    // member destruction, it would go after they had been swapped back.
    source_.reset();
    SetClipboardManager(previousManager_);
    clip::SetClipboard(previousBoard_);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
  }
  // Returns the size of the RTF, or 0 if the clipboard can't be opened or holds no RTF. The data
  // stays on board_ for later pastes.
  size_t Copy() {
    if (!manager_.Open(0)) return 0;
    manager_.CopySelection(*source_, 0, nullptr);
    const clip::TClipData* rtf = board_.GetData(manager_.RtfFormat());
    const size_t size = rtf ? rtf->Bytes.size() : 0;
    manager_.Close();
    return size;
  }
  TDoc& Source() { return *source_; }

 private:
  // Declared first, so it is destroyed last and covers the setup and teardown of the other
  // members.
  TSuppressMessageBoxes quiet_;
  fonts::TFakeFontScope fakeFonts_;
  std::unique_ptr<TFontManager> fonts_ = std::make_unique<TFontManager>();
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  clip::TMemoryClipboard board_;
  clip::IClipboard* previousBoard_ = nullptr;
  TClipboardManager manager_{1};
  TClipboardManager* previousManager_ = nullptr;
  std::unique_ptr<TDoc> source_;
};

void BM_Copy200Pages(benchmark::State& state) {
  TPasteBench bench;
  size_t bytes = 0;
  // The selection never changes, so the last size stands for every iteration.
  for (auto _ : state) bytes = bench.Copy();
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_Copy200Pages)->Unit(benchmark::kMillisecond);

void BM_Paste200Pages(benchmark::State& state) {
  TPasteBench bench;
  // One copy before the timed loop serves all the pastes.
  const size_t bytes = bench.Copy();
  for (auto _ : state) {
    TDoc target(false);
    target.InitNewDocument();
    TPasteData data;
    target.PerformAction(14, TActionArgs(data));
    benchmark::DoNotOptimize(target.ParCount());
    // Freeing the undo history is kept out of the measured time; destroying the target at the end
    // of the iteration is not.
    state.PauseTiming();
    target.FreeUndoHistory();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_Paste200Pages)->Unit(benchmark::kMillisecond);

void BM_MoveParagraph(benchmark::State& state) {
  TPasteBench bench;
  TDoc& doc = bench.Source();
  for (auto _ : state) {
    // From the start of paragraph 0 to the start of paragraph 1, so the range takes in the whole
    // first paragraph with its end.
    TDocPos start{0, 0}, end{1, 0};
    const int32_t last = doc.MainLastParagraph();
    TDocPos target{last, 0};
    uint16_t flags = mfMove;
    TActionArgs args;
    // The arguments are addresses of locals, which must stay alive until the action returns.
    args.AddNil().Add(&start).Add(&end).Add(&target).Add(&flags);
    doc.PerformAction(18, args);
    // Puts the paragraph back, so each iteration moves the same text; the undo is part of the
    // measured time.
    doc.Undo(false);
  }
}
BENCHMARK(BM_MoveParagraph)->Unit(benchmark::kMillisecond);

}  // namespace
