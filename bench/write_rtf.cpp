// Writing RTF: the long benchmark document (paragraphs of words in runs of bold, italic,
// underline, colour, size and superscript, with tables of three cells every hundred
// paragraphs) built with the document builder, written to memory and to a file; with
// Arg(1) the file is an encrypted document. Bytes per second count the RTF produced. Arg(2)
// of the memory write and the read back is the smaller document with 20 native pictures of
// 64 KB each. BM_WriteRtfStyleChain writes a style sheet whose styles are each based on the
// one before (us_per_style must not grow with the chain).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"
#include "document/structure/Selection.h"
#include "foundation/MessageBoxes.h"

namespace {

using namespace qv;
using namespace qv::test;

// Paragraphs and tables of the document (the generator's "3000 30" and "12000 120").
std::unique_ptr<TDoc> LongDocument(int32_t paragraphs, int32_t tables, int32_t pictures = 0) {
  auto doc = std::make_unique<TDoc>(true);
  std::vector<TDocObject*> objects;
  for (int32_t i = 0; i < pictures; ++i) {
    std::string bytes(65536, '\0');
    bytes.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
    for (size_t b = 8; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + static_cast<size_t>(i)) & 0xFF);
    auto* object = new TDocObject;
    object->Image().StoreData("", bytes.data(), bytes.size());
    object->Image().Kind = ikPng;
    object->Format.Width = object->Format.Height = 1440;
    doc->Objects.Add(object);
    objects.push_back(object);
  }
  const int32_t pictureEvery = pictures > 0 ? std::max(1, paragraphs / pictures) : paragraphs + 1;
  std::vector<TStreamBuilder> pars;
  std::vector<bool> inTable;
  std::vector<TTableRow*> rows;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const int32_t tableEvery = tables > 0 ? std::max(1, paragraphs / tables) : paragraphs + 1;
  for (int32_t p = 0; p < paragraphs; ++p) {
    if (tables > 0 && p % tableEvery == tableEvery - 1) {
      auto* row = new TTableRow;
      row->CellCount = 3;
      for (int32_t c = 0; c < 3; ++c) {
        row->Cells[static_cast<size_t>(c)].RightEdge = 3000 * (c + 1);
        TStreamBuilder cell;
        cell.Run(TDocBuilder::Words(seed, 20)).Tag(tcCellEnd, 0, pcCellEnd);
        pars.push_back(cell);
        inTable.push_back(true);
      }
      TStreamBuilder end;
      end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
      pars.push_back(end);
      inTable.push_back(true);
      rows.push_back(row);
    }
    TStreamBuilder par;
    const int32_t runs = 4 + static_cast<int32_t>(next() % 8);
    for (int32_t r = 0; r < runs; ++r) {
      const std::string words = TDocBuilder::Words(seed, 10 + static_cast<int32_t>(next() % 60)) + " ";
      const uint32_t kind = next() % 100;
      int32_t attr = -1;
      int32_t value = 1;
      if (kind < 10) {
        attr = caBold;
      } else if (kind < 18) {
        attr = caItalic;
      } else if (kind < 22) {
        attr = caUnderline;
      } else if (kind < 30) {
        attr = caColor;
        value = 0x0000C0;
      } else if (kind < 35) {
        attr = caSize;
        value = 28;
      } else if (kind < 37) {
        attr = caScript;
      }
      if (attr < 0) {
        par.Run(words);
        continue;
      }
      par.Attr(attr, value).Run(words).Attr(attr, DefaultCharFormat()[static_cast<size_t>(attr)]);
    }
    if (p % pictureEvery == 0 && static_cast<size_t>(p / pictureEvery) < objects.size())
      par.Picture(*objects[static_cast<size_t>(p / pictureEvery)]);
    par.Mark();
    pars.push_back(par);
    inTable.push_back(false);
  }
  SetParagraphs(*doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  for (size_t i = 0; i < pars.size(); ++i)
    if (inTable[i]) doc->Par(static_cast<int32_t>(i))->Format[paTableNesting] = 1;
  for (TTableRow* row : rows) doc->TableRows.Add(row);
  return doc;
}

TDoc& Document(int32_t index) {
  static std::unique_ptr<TDoc> docs[3];
  if (!docs[index])
    docs[index] = index == 0 ? LongDocument(3000, 30) : index == 1 ? LongDocument(12000, 120) : LongDocument(3000, 30, 20);
  return *docs[index];
}

TDocRange Whole(const TDoc& doc) {
  TDocRange r;
  const int32_t last = doc.ParCount() - 1;
  MakeDocRange(0, 0, last, doc.ParLength(last), r);
  return r;
}

// Options that write range of the document as RTF into target.
TDocSavingOptions ToMemory(const TDocRange& range, TMemory& target) {
  TDocSavingOptions options;
  options.ToMemory = true;
  options.Range = range;
  options.Format = fcRtf;
  options.Target = &target;
  return options;
}

// Times writing range of the document to memory, again and again.
void TimeMemoryWrites(benchmark::State& state, TDoc& doc, const TDocRange& range) {
  TMemory target;
  const TDocSavingOptions options = ToMemory(range, target);
  int64_t bytes = 0;
  for (auto _ : state) {
    target.SetCount(1);
    if (Write(doc, options) != 0) state.SkipWithError("write failed");
    bytes += target.Count() - 1;
  }
  state.SetBytesProcessed(bytes);
  state.counters["rtf_bytes"] = static_cast<double>(target.Count() - 1);
}

void BM_WriteRtfMemory(benchmark::State& state) {
  TDoc& doc = Document(static_cast<int32_t>(state.range(0)));
  TimeMemoryWrites(state, doc, Whole(doc));
}
BENCHMARK(BM_WriteRtfMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WriteRtfFile(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TDoc& doc = Document(0);
  char name[] = "/tmp/qv-bench-rtfXXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  doc.FileName = name;
  const std::string password = "bench password";
  doc.Password = EncryptionManager().EncryptText(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
  TDocSavingOptions options;
  options.Range = Whole(doc);
  options.Format = state.range(0) == 1 ? fcEncrypted : fcRtf;
  options.Options = soCopy;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (Write(doc, options) != 0) state.SkipWithError("write failed");
    FILE* f = std::fopen(name, "rb");
    if (f) {
      std::fseek(f, 0, SEEK_END);
      bytes += std::ftell(f);
      std::fclose(f);
    }
  }
  state.SetBytesProcessed(bytes);
  unlink(name);
}
BENCHMARK(BM_WriteRtfFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading back what the writer made (the read is the round trip's other half).
void BM_ReadWrittenRtf(benchmark::State& state) {
  TDoc& doc = Document(static_cast<int32_t>(state.range(0)));
  TMemory target;
  if (Write(doc, ToMemory(Whole(doc), target)) != 0) state.SkipWithError("write failed");
  const std::string rtf(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  for (auto _ : state) {
    TDoc read(true);
    if (!LoadRtfFromMemory(read, rtf)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.ParCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ReadWrittenRtf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A document of n paragraph styles, each based on the one before, with one paragraph in
// each: the style sheet's cost must grow with n, not with n times the chain's depth. The
// style list is the holder's (the document frees none without the style manager).
struct TStyleChainDocument {
  explicit TStyleChainDocument(int32_t n) : Doc(std::make_unique<TDoc>(true)), Styles(std::make_unique<TStyleList>(Doc.get())) {
    std::vector<TStreamBuilder> pars(static_cast<size_t>(n));
    for (TStreamBuilder& par : pars) par.Run("text in a style").Mark();
    SetParagraphs(*Doc, pars, {n, 0, 0, 0});
    Doc->Styles = Styles.get();
    for (int32_t i = 0; i <= n; ++i) {
      auto style = std::make_unique<TStyle>(Styles.get());
      style->Name = i == 0 ? std::string("Normal") : "Chained " + std::to_string(i);
      style->CharDiff = MixedCharFormat();
      style->ParDiff = MixedParFormat();
      style->CharDiff[caSize] = 16 + i % 8;
      style->ParDiff[paLeftIndent] = (i % 5) * 20;
      const int32_t index = Styles->Add(std::move(style));
      (*Styles)[index].BasedOn = index - 1;
      (*Styles)[index].NextStyle = index;
      (*Styles)[index].ParDiff[paStyle] = index;
      if (index > 0) Doc->Par(index - 1)->Format[paStyle] = index;
    }
  }
  ~TStyleChainDocument() { Doc->Styles = nullptr; }
  std::unique_ptr<TDoc> Doc;
  std::unique_ptr<TStyleList> Styles;
};

// Writing the style-chain document; the time per style stays flat as the chain grows.
void BM_WriteRtfStyleChain(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  TStyleChainDocument chain(n);
  TimeMemoryWrites(state, *chain.Doc, Whole(*chain.Doc));
  state.counters["us_per_style"] = benchmark::Counter(
      static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteRtfStyleChain)->Arg(1500)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);

// The generator's documents (python3 tools/gen_rtf.py /tmp/long.rtf 3000 30, and
// /tmp/huge.rtf 12000 120), loaded once and written to memory.
void BM_WriteGeneratedRtf(benchmark::State& state) {
  const char* name = state.range(0) == 0 ? "/tmp/long.rtf" : "/tmp/huge.rtf";
  FILE* f = std::fopen(name, "rb");
  if (!f) {
    state.SkipWithError("generate the document first (see the comment)");
    return;
  }
  std::string rtf;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) rtf.append(chunk, n);
  std::fclose(f);
  TDoc doc(true);
  if (!LoadRtfFromMemory(doc, rtf)) {
    state.SkipWithError("read failed");
    return;
  }
  TimeMemoryWrites(state, doc, GetMainTextRange(doc));
}
BENCHMARK(BM_WriteGeneratedRtf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
