// Pagination of the long benchmark document (../shared/tools/gen_rtf.py OUT.rtf 3000 30:
// about 500 Letter pages) and of its 2x and 4x versions (6000 60, 12000 120), from scratch,
// in Print Layout and in Draft View, with the tests' fake font and with the installed
// Liberation fonts. Until the RTF reader reads that file, the document builder makes the same
// kind of content in memory (chapters with page breaks, headings kept with the next
// paragraph, body, list and justified paragraphs of formatted runs, a header and a footer
// with a PAGE field); its tables and footnotes are left out until their layout lands. Each
// size runs in a process of its own, so that the peak resident memory (getrusage) is that of
// one build and pagination. Reported: build (in place of load) and pagination in ms, pages, ms
// per page, peak MB, and the 4x/1x pagination time ratio. A second case types one character
// into a paragraph on page 250 and runs the post-actions (repagination from the page before
// it) at every keystroke, against the re-break in place that keeps the line heights.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/structure/Selection.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace {

using namespace qv;
using namespace qv::test;
using Clock = std::chrono::steady_clock;

const char* const kWords[] = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua", "enim",
    "ad", "minim", "veniam", "quis", "nostrud", "exercitation", "ullamco", "laboris", "nisi",
    "aliquip", "ex", "ea", "commodo", "consequat", "duis", "aute", "irure", "in",
    "reprehenderit", "voluptate", "velit", "esse", "cillum", "fugiat", "nulla", "pariatur",
    "excepteur", "sint", "occaecat", "cupidatat", "non", "proident", "sunt", "culpa", "qui",
    "officia", "deserunt", "mollit", "anim", "id", "est", "laborum", "document", "paragraph",
    "section", "column", "footnote", "header", "footer", "style", "table"};

struct TRandom {
  uint32_t Seed = 12345;
  uint32_t Next() { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; }
  double Real() { return Next() / 32768.0; }
  int32_t Between(int32_t a, int32_t b) { return a + static_cast<int32_t>(Next() % (b - a + 1)); }
};

void AddRun(TStreamBuilder& p, TRandom& r, int32_t arial) {
  std::string words;
  for (int32_t n = r.Between(1, 12); n > 0; --n) {
    words += kWords[r.Next() % std::size(kWords)];
    words += ' ';
  }
  const double kind = r.Real();
  std::vector<int32_t> set;
  if (kind < .10) set.push_back(caBold);
  else if (kind < .18) set.push_back(caItalic);
  else if (kind < .22) set.push_back(caUnderline);
  else if (kind < .25) set = {caBold, caItalic};
  const bool font = r.Real() < .06;
  const bool size = r.Real() < .05;
  const bool super = r.Real() < .02;
  for (int32_t a : set) p.Attr(a, 1);
  if (font) p.Attr(caFont, arial);
  if (size) p.Attr(caSize, 18 + 2 * static_cast<int32_t>(r.Next() % 3));
  if (super) p.Attr(caScript, 1);
  p.Run(words);
  for (int32_t a : set) p.Attr(a, 0);
  if (font) p.Attr(caFont, DefaultCharFormat()[caFont]);
  if (size) p.Attr(caSize, 24);
  if (super) p.Attr(caScript, 0);
}

// The generator's content for the paragraph count, with a header and a footer.
std::unique_ptr<TDoc> MakeDocument(int32_t paragraphs, int32_t arial, TField& header,
                                   TField& footer, TField& page) {
  auto doc = std::make_unique<TDoc>(false);
  std::vector<TStreamBuilder> pars;
  std::vector<TParFormat> formats;
  TRandom r;
  const auto add = [&](TStreamBuilder& b, const TParFormat& f) {
    pars.push_back(b);
    formats.push_back(f);
  };
  TParFormat heading = DefaultParFormat();
  heading[paKeepNext] = 1;
  heading[paSpaceBefore] = 240;
  heading[paSpaceAfter] = 120;
  for (int32_t i = 0; i < paragraphs; ++i) {
    if (i % 100 == 0) {
      if (i) {
        TStreamBuilder br;
        br.Special(pcPageBreak).Mark();
        add(br, DefaultParFormat());
      }
      TStreamBuilder h;
      h.Attr(caBold, 1).Attr(caSize, 32).Run("Chapter " + std::to_string(i / 100 + 1) + " lorem").Mark();
      add(h, heading);
    } else if (i % 20 == 0) {
      TStreamBuilder h;
      h.Attr(caBold, 1).Attr(caItalic, 1).Attr(caSize, 28).Run("Section " + std::to_string(i / 20 % 5)).Mark();
      add(h, heading);
    }
    const double k = r.Real();
    TStreamBuilder p;
    TParFormat f = DefaultParFormat();
    f[paWidowControl] = 1;
    if (k < .08) {
      f[paLeftIndent] = 720;
      f[paFirstIndent] = -360;
      f[paSpaceAfter] = 60;
      p.Run("\x95").Special(pcTab);
      for (int32_t n = r.Between(2, 5); n > 0; --n) AddRun(p, r, arial);
    } else if (k < .12) {
      f[paLeftIndent] = 720;
      f[paRightIndent] = 720;
      f[paAlignment] = 3;
      f[paSpaceAfter] = 120;
      for (int32_t n = r.Between(6, 14); n > 0; --n) AddRun(p, r, arial);
    } else {
      f[paFirstIndent] = 360;
      f[paSpaceAfter] = 120;
      for (int32_t n = r.Between(7, 20); n > 0; --n) AddRun(p, r, arial);
    }
    p.Mark();
    add(p, f);
  }
  const int32_t main = static_cast<int32_t>(pars.size());
  TStreamBuilder h, ft;
  h.FieldStart(header).Attr(caSize, 18).Run("Benchmark document").FieldEnd(header).Mark();
  ft.FieldStart(footer).Attr(caSize, 18).Run("Page ").FieldStart(page).Run("1").FieldEnd(page)
      .FieldEnd(footer).Mark();
  add(h, DefaultParFormat());
  add(ft, DefaultParFormat());
  SetParagraphs(*doc, pars, {main, 0, 0, 2});
  for (size_t i = 0; i < formats.size(); ++i) doc->Par(static_cast<int32_t>(i))->Format = formats[i];
  TSection& s = *doc->SectionAt(0);
  s.PageSetup.MarginLeft = s.PageSetup.MarginRight = 1440;
  s.HeaderFooters[hfHeader] = header.Handle();
  s.HeaderFooters[hfFooter] = footer.Handle();
  doc->UpdateSectionPixelMetrics();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  return doc;
}

// Fonts for one run: the fake font of the tests, or the installed ones.
class TFonts {
 public:
  explicit TFonts(bool fake) {
    fonts::InstallFontRenderer();
    if (fake) {
      fake_ = std::make_unique<fonts::TFakeFontScope>();
      constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
      fake_->System().SetFamilies(
          {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
      fonts::TFakeFontSpec shape;
      shape.Advance = 64;
      shape.Ascent = 96;
      shape.Descent = 32;
      for (char32_t c : {U' ', U'.', U',', U'i', U'l'}) shape.Advances[c] = 32;
      fake_->System().DefaultSpec = shape;
    }
    manager_ = std::make_unique<TFontManager>();
    previous_ = FontManager();
    SetFontManager(manager_.get());
    layout_ = SetParLayout(&LineLayout());
    docLayout_ = SetDocLayout(&DocumentLayout());
  }
  ~TFonts() {
    SetDocLayout(docLayout_);
    SetParLayout(layout_);
    SetFontManager(previous_);
  }
  int32_t Arial() { return manager_->ArialIndex(); }

 private:
  std::unique_ptr<fonts::TFakeFontScope> fake_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previous_ = nullptr;
  IParLayout* layout_ = nullptr;
  IDocLayout* docLayout_ = nullptr;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct TResult {
  double BuildMs = 0;
  double PaginateMs = 0;
  double Pages = 0;
  double PeakMb = 0;
};

// Builds and paginates in a child process; the child's figures come back through a pipe.
TResult RunInChild(int32_t paragraphs, bool fake, uint8_t viewMode) {
  int fds[2];
  TResult result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    TResult r;
    {
      TFonts fonts(fake);
      TField header(etHeaderFooterText), footer(etHeaderFooterText), page(etField, 33);
      const auto t0 = Clock::now();
      std::unique_ptr<TDoc> doc = MakeDocument(paragraphs, fonts.Arial(), header, footer, page);
      doc->ViewMode = viewMode;
      const auto t1 = Clock::now();
      PaginateAll(*doc);
      const auto t2 = Clock::now();
      r.BuildMs = Ms(t1 - t0);
      r.PaginateMs = Ms(t2 - t1);
      r.Pages = LaidOutPages(*doc);
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      r.PeakMb = usage.ru_maxrss / 1024.0;
      ReleasePages(*doc);
    }
    const ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &result, sizeof result) != sizeof result) result = TResult{};
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return result;
}

std::map<std::string, double> gOneX;  // pagination ms of the 1x size, by font and view

void BM_Paginate(benchmark::State& state) {
  const int32_t paragraphs = static_cast<int32_t>(state.range(0));
  const bool fake = state.range(1) != 0;
  const uint8_t view = static_cast<uint8_t>(state.range(2));
  const std::string key = std::string(fake ? "fake" : "liberation") + (view ? "/draft" : "/print");
  TResult r;
  for (auto _ : state) {
    r = RunInChild(paragraphs, fake, view);
    state.SetIterationTime((r.BuildMs + r.PaginateMs) / 1000.0);
  }
  if (paragraphs == 3000) gOneX[key] = r.PaginateMs;
  state.SetLabel(key + ", builder content in place of gen_rtf.py " + std::to_string(paragraphs) +
                 " " + std::to_string(paragraphs / 100) + " (load not measured)");
  state.counters["build_ms"] = r.BuildMs;
  state.counters["paginate_ms"] = r.PaginateMs;
  state.counters["pages"] = r.Pages;
  state.counters["ms_per_page"] = r.Pages > 0 ? r.PaginateMs / r.Pages : 0;
  state.counters["peak_mb"] = r.PeakMb;
  if (paragraphs == 12000 && gOneX.count(key) && gOneX[key] > 0)
    state.counters["ratio_4x_1x"] = r.PaginateMs / gOneX[key];
}
BENCHMARK(BM_Paginate)
    ->ArgNames({"paragraphs", "fake", "view"})
    ->ArgsProduct({{3000, 6000, 12000}, {1, 0}, {vmPrintLayout, vmDraft}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One character typed into a paragraph on page 250 through the action entry, with the
// post-actions. The document layout re-breaks the paragraph in place while its lines keep
// their count and heights; the second case drops the lines at every keystroke, so that the
// post-actions repaginate from the page before it to five pages past the last visible one.
class TCountingLayout : public TDocumentLayout {
 public:
  explicit TCountingLayout(bool alwaysRepaginate) : always_(alwaysRepaginate) {}
  // False: the edit step drops the lines and notes the repagination.
  bool RebreakParagraph(TDoc& doc, int32_t par) override {
    return !always_ && TDocumentLayout::RebreakParagraph(doc, par);
  }
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override {
    ++Count;
    Pages += std::max(0, last - first + 1);
    TDocumentLayout::PaginatePages(doc, first, last);
  }
  int64_t Count = 0;
  int64_t Pages = 0;

 private:
  bool always_;
};

void BM_TypeOnPage250(benchmark::State& state) {
  const bool repaginate = state.range(0) != 0;
  TFonts fonts(true);
  TCountingLayout counting(repaginate);
  IDocLayout* installed = SetDocLayout(&counting);
  RegisterTextInputWorkers();
  TField header(etHeaderFooterText), footer(etHeaderFooterText), page(etField, 33);
  std::unique_ptr<TDoc> doc = MakeDocument(3000, fonts.Arial(), header, footer, page);
  PaginateAll(*doc);
  int32_t par = -1;
  for (int32_t p = 0; p < doc->MainLastParagraph() && par < 0; ++p) {
    const TPar& pr = *doc->Par(p);
    if (pr.LineCount() > 2 && LineOf(pr, 0)->Box && LineOf(pr, 0)->Box->Page->PageIndex == 250)
      par = p;
  }
  if (par < 0) {
    state.SkipWithError("no paragraph on page 250");
    SetDocLayout(installed);
    return;
  }
  doc->ScrollY = PageAt(*doc, 250)->PixelRect.Top;
  doc->TypingFormat = doc->FormatAfterCaret = doc->DefaultCharFormat;
  CollapseSelection(*doc, 0);
  MakeDocPos(par, 1, doc->Caret);
  std::string text("e");
  uint16_t flags = 0;
  TActionArgs args(text, flags);
  counting.Count = counting.Pages = 0;
  double total = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    doc->PerformAction(13, args);
    total += Ms(Clock::now() - t0);
    ++keys;
  }
  state.SetLabel(repaginate ? "every keystroke repaginated from the page before"
                            : "re-broken in place while the lines keep their heights");
  state.counters["ms_per_key"] = keys ? total / keys : 0;
  state.counters["repaginations_per_key"] = keys ? static_cast<double>(counting.Count) / keys : 0;
  state.counters["pages_asked_per_key"] = keys ? static_cast<double>(counting.Pages) / keys : 0;
  ReleasePages(*doc);
  doc.reset();
  SetDocLayout(installed);
}
BENCHMARK(BM_TypeOnPage250)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
