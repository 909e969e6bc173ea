// Table-of-contents generation and the update of every field on a generated document of 1000
// pages: each page a heading (Heading 1 on every tenth page, Heading 2 on the others), three
// body paragraphs of formatted runs and a page break, laid out over the tests' fake font.
//   BM_GenerateToc     action 38 with page numbers at a right tab: 1000 entries copied from
//                      their headings through the RTF writer and reader, links, page
//                      references, then the follow-up's pagination and page-reference update
//                      (undone outside the timing after each run)
//   BM_UpdateAllFields every field of the document with its table of contents (1000 links,
//                      1000 page references and the TOC field) recomputed, with pagination
// Reported: ms per run, entries, pages; the label carries a digest of the document after the
// generation (text, formats, fields and bookmark lists), so that a change made for speed can
// be checked to give the same document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "../tests/document/model/DocStandIns.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Toc.h"
#include "document/editing/ActionEntry.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "support/BenchFonts.h"
#include "support/LoremRuns.h"

namespace {

using namespace qv;
using namespace qv::test;

constexpr int32_t kPages = 1000;

class TTocBenchEnvironment {
 public:
  TTocBenchEnvironment() {
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    RegisterFieldWorkers();
    RegisterTocWorkers();
  }
  ~TTocBenchEnvironment() {
    SetDocumentIO(previousIo_);
    SetDocStyles(previousStyles_);
  }
  int32_t Arial() { return fonts_.Arial(); }

  // The document: headings, body paragraphs and page breaks.
  std::unique_ptr<TDoc> MakeDocument() {
    auto doc = std::make_unique<TDoc>(false);
    StyleManagerDocStyles().AddBuiltinStyles(*doc);
    TStyleList& styles = *doc->Styles;
    for (int32_t id : {1, 2})
      styles.Add(std::make_unique<TStyle>(&styles, *StyleManager().TemplateStyle(id)));
    StyleManager().AssignStyleIds(styles);
    std::vector<TStreamBuilder> pars;
    std::vector<int32_t> levels;
    bench::TLoremRandom r;
    for (int32_t page = 0; page < kPages; ++page) {
      TStreamBuilder heading;
      heading.Run((page % 10 == 0 ? "Chapter " : "Section ") + std::to_string(page + 1) + " lorem ipsum").Mark();
      pars.push_back(heading);
      levels.push_back(page % 10 == 0 ? 1 : 2);
      for (int32_t k = 0; k < 3; ++k) {
        TStreamBuilder body;
        for (int32_t n = r.Between(4, 8); n > 0; --n) bench::AddLoremRun(body, r, Arial());
        body.Mark();
        pars.push_back(body);
        levels.push_back(0);
      }
      TStreamBuilder brk;
      brk.Special(pcPageBreak).Mark();
      pars.push_back(brk);
      levels.push_back(0);
    }
    SetParagraphs(*doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    for (size_t i = 0; i < levels.size(); ++i)
      doc->Par(static_cast<int32_t>(i))->Format[paStyle] = levels[i] ? styles.FindById(levels[i]) : 0;
    doc->UpdateSectionPixelMetrics();
    doc->SetFlag(dfFieldIndexStale, true);
    doc->ScanFirstParagraph = kMixed;
    MakeDocPos(0, 0, doc->Caret);
    doc->Selection->Reset();
    return doc;
  }

  static int32_t Generate(TDoc& doc) {
    TTocRequest request;
    request.Options.PageNumbers = true;
    request.Options.RightAlign = true;
    request.Options.TabLeader = 1;
    request.Options.Levels = 3;
    int32_t count = 0;
    TActionArgs args;
    args.Add(&request).Add(&count);
    MakeDocPos(0, 0, doc.Caret);
    doc.Selection->Reset();
    doc.PerformAction(kGenerateTocAction, args);
    return count;
  }

  static void Release(TDoc& doc) {
    ReleasePages(doc);
    StyleManagerDocStyles().FreeStyleList(doc);
  }

 private:
  TStandIns stand_;
  bench::TBenchFonts fonts_{{.Symbol = false, .Narrow = false}};
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  TSuppressMessageBoxes quiet_;
};

// FNV-1a over the document's paragraphs (normalised streams with field marks named by their
// place in the entry list, paragraph formats), its entries and its bookmark name lists.
std::string ResultDigest(TDoc& doc) {
  UpdateFieldIndex(doc);
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&hash](const void* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      hash ^= static_cast<const uint8_t*>(data)[i];
      hash *= 0x100000001b3ull;
    }
  };
  const auto addInt = [&add](int64_t v) { add(&v, sizeof v); };
  const auto addText = [&add](const std::u16string& t) { add(t.data(), t.size() * 2); };
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    par.Normalize();
    const uint8_t* text = par.Text.Data();
    const int32_t n = par.Text.Count();
    for (int32_t i = 0; i < n;) {
      if (text[i] != 0) {
        const int32_t run = std::max(1, TextRunLength(text + i, n - i));
        add(text + i, static_cast<size_t>(run));
        i += run;
        continue;
      }
      if (i + kTagSize > n) break;
      const uint8_t code = text[i + 1];
      int64_t value = TagValue(text + i);
      if (code == tcFieldStart || code == tcFieldEnd)
        value = doc.FieldEntries.IndexOf(HandleTo<TField>(static_cast<uint32_t>(value)));
      addInt(code);
      addInt(value);
      i += kTagSize;
    }
    add(par.Format.data(), sizeof(int32_t) * par.Format.size());
  }
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    const TField& f = *doc.FieldEntries.GetAs<TField>(i);
    for (int64_t v : {int64_t{f.EntryType}, int64_t{f.FieldCode}, int64_t{f.Start.Par},
                      int64_t{f.Start.Offset}, int64_t{f.End.Par}, int64_t{f.End.Offset}})
      addInt(v);
    addText(f.Instruction);
  }
  for (const TStringList* names : {&doc.BookmarkNames, &doc.SortedBookmarkNames})
    for (int32_t i = 0; i < names->GetCount(); ++i) add(names->Strings(i).data(), names->Strings(i).size() + 1);
  char out[32];
  std::snprintf(out, sizeof out, "digest %016llx", static_cast<unsigned long long>(hash));
  return out;
}

void BM_GenerateToc(benchmark::State& state) {
  TTocBenchEnvironment env;
  auto doc = env.MakeDocument();
  PaginateAll(*doc);
  int32_t entries = 0;
  for (auto _ : state) {
    entries = TTocBenchEnvironment::Generate(*doc);
    state.PauseTiming();
    doc->Undo(false);
    PaginateAll(*doc);
    state.ResumeTiming();
  }
  state.counters["entries"] = entries;
  state.counters["pages"] = doc->PageCount;
  TTocBenchEnvironment::Generate(*doc);
  state.SetLabel(ResultDigest(*doc));
  TTocBenchEnvironment::Release(*doc);
}
BENCHMARK(BM_GenerateToc)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateAllFields(benchmark::State& state) {
  TTocBenchEnvironment env;
  auto doc = env.MakeDocument();
  PaginateAll(*doc);
  const int32_t entries = TTocBenchEnvironment::Generate(*doc);
  for (auto _ : state) UpdateAllFields(*doc, nullptr, nullptr);
  state.counters["entries"] = entries;
  state.counters["pages"] = doc->PageCount;
  TTocBenchEnvironment::Release(*doc);
}
BENCHMARK(BM_UpdateAllFields)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
